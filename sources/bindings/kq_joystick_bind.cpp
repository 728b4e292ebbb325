/*
 * Connects scripts to the joystick state through getters and setters for three deltas and the
 * buttons. Each native function gets a row in kq_joystick_binding, and kq_joystick_ginstall offers
 * all the rows to kq_bind_import under one class name. The constants travel separately, through
 * kq_joystick_getconstants, and give scripts the device, axis and button numbers.
 */
#include "kq_joystick_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_joystick.h"

namespace {

constexpr char kq_joystick_sourcename[] = "sources/bindings/kq_joystick_bind";

// One row: bit i of checked refuses a null argument i (the call then gives
// failure), bit i of out writes argument i back.
template <auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
constexpr kq_tzovbinding kq_gjoystick(const char *name)
{
    // F and the masks select a thunk at compile time; only the script name is an ordinary
    // argument. The rows below use the default masks, so they request no null check and no write
    // back.
    return kq_bind_row<kq_joystick_sourcename, F, checked, out, failure, line>(name);
}

constexpr const char *kq_joystick_ginstallwords[] = {"int"};

} // namespace

// The script constants the header declares.
const kq_tbindconstant kq_joystick_constant[] = {
    {"kq_joystick_nbdevice", 4}, {"kq_joystick_nbaxis", 4}, {"kq_joystick_button0", 0}, {"kq_joystick_button1", 1},
    {"kq_joystick_button2", 2}, {"kq_joystick_button3", 3}, {"kq_joystick_button4", 4}, {"kq_joystick_button5", 5},
    {"kq_joystick_button6", 6}, {"kq_joystick_button7", 7}, {"kq_joystick_button8", 8}, {"kq_joystick_button9", 9},
    {"kq_joystick_button10", 10}, {"kq_joystick_button11", 11}, {"kq_joystick_button12", 12},
    {"kq_joystick_button13", 13}, {"kq_joystick_button14", 14}, {"kq_joystick_button15", 15},
    {"kq_joystick_button16", 16}, {"kq_joystick_button17", 17}, {"kq_joystick_button18", 18},
    {"kq_joystick_button19", 19}, {"kq_joystick_button20", 20}, {"kq_joystick_button21", 21},
    {"kq_joystick_button22", 22}, {"kq_joystick_button23", 23}, {"kq_joystick_button24", 24},
    {"kq_joystick_button25", 25}, {"kq_joystick_button26", 26}, {"kq_joystick_button27", 27},
    {"kq_joystick_button28", 28}, {"kq_joystick_button29", 29}, {"kq_joystick_button30", 30},
    {"kq_joystick_button31", 31}, {"kq_joystick_button32", 32}, {"kq_joystick_button33", 33},
    {"kq_joystick_button34", 34}, {"kq_joystick_button35", 35}, {"kq_joystick_button36", 36},
    {"kq_joystick_button37", 37}, {"kq_joystick_button38", 38}, {"kq_joystick_button39", 39},
    {"kq_joystick_button40", 40}, {"kq_joystick_button41", 41}, {"kq_joystick_button42", 42},
    {"kq_joystick_button43", 43}, {"kq_joystick_button44", 44}, {"kq_joystick_button45", 45},
    {"kq_joystick_button46", 46}, {"kq_joystick_button47", 47}, {"kq_joystick_button48", 48},
    {"kq_joystick_button49", 49}, {"kq_joystick_button50", 50}, {"kq_joystick_button51", 51},
    {"kq_joystick_button52", 52}, {"kq_joystick_button53", 53}, {"kq_joystick_button54", 54},
    {"kq_joystick_button55", 55}, {"kq_joystick_button56", 56}, {"kq_joystick_button57", 57},
    {"kq_joystick_button58", 58}, {"kq_joystick_button59", 59}, {"kq_joystick_button60", 60},
    {"kq_joystick_button61", 61}, {"kq_joystick_button62", 62}, {"kq_joystick_button63", 63},
    {"kq_joystick_nbbutton", 64}, {"kq_joystick_buttondeltaup0", 64}, {"kq_joystick_buttondeltadown0", 65},
    {"kq_joystick_buttondeltaleft0", 66}, {"kq_joystick_buttondeltaright0", 67},
    {"kq_joystick_buttondeltatop0", 68}, {"kq_joystick_buttondeltabottom0", 69}, {"kq_joystick_buttondeltaup1", 70},
    {"kq_joystick_buttondeltadown1", 71}, {"kq_joystick_buttondeltaleft1", 72},
    {"kq_joystick_buttondeltaright1", 73}, {"kq_joystick_buttondeltatop1", 74},
    {"kq_joystick_buttondeltabottom1", 75}, {"kq_joystick_buttondeltaup2", 76},
    {"kq_joystick_buttondeltadown2", 77}, {"kq_joystick_buttondeltaleft2", 78},
    {"kq_joystick_buttondeltaright2", 79}, {"kq_joystick_buttondeltatop2", 80},
    {"kq_joystick_buttondeltabottom2", 81}, {"kq_joystick_buttondeltaup3", 82},
    {"kq_joystick_buttondeltadown3", 83}, {"kq_joystick_buttondeltaleft3", 84},
    {"kq_joystick_buttondeltaright3", 85}, {"kq_joystick_buttondeltatop3", 86},
    {"kq_joystick_buttondeltabottom3", 87}, {"kq_joystick_nbvirtualbutton", 88},
};

// A weak declaration lets the program link without this data. Its address must be tested before
// use, since it is null on ELF targets when nothing defines it.
extern const uint8_t kq_joystick_zhz[] __attribute__((weak));
extern const int kq_joystick_zhzsize __attribute__((weak));

// Getters and setters are separate rows, so a new delta or state needs two entries here and the
// count below raised by two.
const kq_tzovbinding kq_joystick_binding[] = {
    kq_zov_bindwords("kq_joystick_ginstall", kq_joystick_ginstall, kq_joystick_ginstallwords),
    kq_gjoystick<kq_joystick_getdeltax>("kq_joystick_getdeltax"),
    kq_gjoystick<kq_joystick_setdeltax>("kq_joystick_setdeltax"),
    kq_gjoystick<kq_joystick_getdeltay>("kq_joystick_getdeltay"),
    kq_gjoystick<kq_joystick_setdeltay>("kq_joystick_setdeltay"),
    kq_gjoystick<kq_joystick_getdeltaz>("kq_joystick_getdeltaz"),
    kq_gjoystick<kq_joystick_setdeltaz>("kq_joystick_setdeltaz"),
    kq_gjoystick<kq_joystick_getbutton>("kq_joystick_getbutton"),
    kq_gjoystick<kq_joystick_setbutton>("kq_joystick_setbutton"),
};
constexpr int kq_joystick_nbbinding = static_cast<int>(sizeof kq_joystick_binding / sizeof kq_joystick_binding[0]);
static_assert(kq_joystick_nbbinding == 9);

int kq_joystick_ginstall()
{
    // Passes the address of the size, because reading the int here would fail if the weak variable
    // were absent.
    return kq_bind_import("tolvenarkq.kq_joystick", kq_joystick_binding, kq_joystick_nbbinding, kq_joystick_zhz,
                          &kq_joystick_zhzsize);
}

const kq_tzovbinding *kq_joystick_getbinding(int *count)
{
    // Null means the caller does not want the count; the table is returned either way.
    if (count != nullptr)
        *count = kq_joystick_nbbinding;
    return kq_joystick_binding;
}

// Button values run from 0 to 63, and the delta buttons continue at 64 in sets of six: up, down,
// left, right, top, bottom. The value is 64 + 6 * suffix + position, so
// kq_joystick_buttondeltatop2 is 64 + 12 + 4 = 80. Four sets end at 87, which makes
// kq_joystick_nbvirtualbutton 88. kq_joystick_nbbutton and kq_joystick_buttondeltaup0 are both 64:
// one is a count, the other the first number after the real buttons.
const kq_tbindconstant *kq_joystick_getconstants(int *count)
{
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_joystick_constant / sizeof kq_joystick_constant[0]);
    return kq_joystick_constant;
}
