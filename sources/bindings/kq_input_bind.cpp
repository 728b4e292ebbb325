/*
 * Publishes the input functions and their named constants to scripts. Both tables are fixed data:
 * kq_input_binding joins a script name to a thunk for the native function, and kq_input_constant
 * joins a name to a number. kq_input_ginstall passes the first to kq_bind_import together with an
 * optional data block, while two getters lend the tables out to callers. The constants take no
 * part in the import call; they leave through kq_input_getconstants alone.
 */
#include "kq_input_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_input.h"

namespace {

// kq_ginput uses this as a template argument, which must name an object with static storage; a
// bare string literal is not accepted there.
constexpr char kq_input_sourcename[] = "sources/bindings/kq_input_bind";

// One row: bit i of checked refuses a null argument i (the call then gives
// failure), bit i of out writes argument i back.
template <auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
constexpr kq_tzovbinding kq_ginput(const char *name)
{
    // Bits count from argument 0: checked = 1u covers the first argument, 2u the second and 5u the
    // first and third. The rows below leave checked, out, failure and line at 0, so their thunks
    // are asked neither to refuse a null argument nor to write one back. A new function that needs
    // either service must have its bits given in its row.
    return kq_bind_row<kq_input_sourcename, F, checked, out, failure, line>(name);
}

// Type words for the kq_input_ginstall row, which is built by kq_zov_bindwords and not by
// kq_ginput. The single word fits a function that returns int and takes no parameters.
constexpr const char *kq_input_ginstallwords[] = {"int"};

} // namespace

// The script constants the header declares.
const kq_tbindconstant kq_input_constant[] = {
    {"kq_input_keyup", 0}, {"kq_input_keydown", 1}, {"kq_input_keyleft", 2}, {"kq_input_keyright", 3},
    {"kq_input_keyviewup", 4}, {"kq_input_keyviewdown", 5}, {"kq_input_keystrafleft", 6},
    {"kq_input_keystrafright", 7}, {"kq_input_keycamera", 8}, {"kq_input_keyrun", 9}, {"kq_input_keyjump", 10},
    {"kq_input_keyfire", 11}, {"kq_input_keyaction", 12}, {"kq_input_keymenu", 13}, {"kq_input_keyinventory", 14},
    {"kq_input_keyweaponlast", 15}, {"kq_input_keyweaponnext", 16}, {"kq_input_keyflashlight", 17},
    {"kq_input_keyup0", 18}, {"kq_input_keyup1", 19}, {"kq_input_keyup2", 20}, {"kq_input_keyup3", 21},
    {"kq_input_keyup4", 22}, {"kq_input_keyup5", 23}, {"kq_input_keyup6", 24}, {"kq_input_keyup7", 25},
    {"kq_input_keyup8", 26}, {"kq_input_keyup9", 27}, {"kq_input_keyup10", 28}, {"kq_input_keyup11", 29},
    {"kq_input_keyup12", 30}, {"kq_input_keyup13", 31}, {"kq_input_keyup14", 32}, {"kq_input_keyup15", 33},
    {"kq_input_keydown0", 34}, {"kq_input_keydown1", 35}, {"kq_input_keydown2", 36}, {"kq_input_keydown3", 37},
    {"kq_input_keydown4", 38}, {"kq_input_keydown5", 39}, {"kq_input_keydown6", 40}, {"kq_input_keydown7", 41},
    {"kq_input_keydown8", 42}, {"kq_input_keydown9", 43}, {"kq_input_keydown10", 44}, {"kq_input_keydown11", 45},
    {"kq_input_keydown12", 46}, {"kq_input_keydown13", 47}, {"kq_input_keydown14", 48}, {"kq_input_keydown15", 49},
    {"kq_input_keyleft0", 50}, {"kq_input_keyleft1", 51}, {"kq_input_keyleft2", 52}, {"kq_input_keyleft3", 53},
    {"kq_input_keyleft4", 54}, {"kq_input_keyleft5", 55}, {"kq_input_keyleft6", 56}, {"kq_input_keyleft7", 57},
    {"kq_input_keyleft8", 58}, {"kq_input_keyleft9", 59}, {"kq_input_keyleft10", 60}, {"kq_input_keyleft11", 61},
    {"kq_input_keyleft12", 62}, {"kq_input_keyleft13", 63}, {"kq_input_keyleft14", 64}, {"kq_input_keyleft15", 65},
    {"kq_input_keyright0", 66}, {"kq_input_keyright1", 67}, {"kq_input_keyright2", 68}, {"kq_input_keyright3", 69},
    {"kq_input_keyright4", 70}, {"kq_input_keyright5", 71}, {"kq_input_keyright6", 72}, {"kq_input_keyright7", 73},
    {"kq_input_keyright8", 74}, {"kq_input_keyright9", 75}, {"kq_input_keyright10", 76},
    {"kq_input_keyright11", 77}, {"kq_input_keyright12", 78}, {"kq_input_keyright13", 79},
    {"kq_input_keyright14", 80}, {"kq_input_keyright15", 81}, {"kq_input_keyviewup0", 82},
    {"kq_input_keyviewup1", 83}, {"kq_input_keyviewup2", 84}, {"kq_input_keyviewup3", 85},
    {"kq_input_keyviewup4", 86}, {"kq_input_keyviewup5", 87}, {"kq_input_keyviewup6", 88},
    {"kq_input_keyviewup7", 89}, {"kq_input_keyviewup8", 90}, {"kq_input_keyviewup9", 91},
    {"kq_input_keyviewup10", 92}, {"kq_input_keyviewup11", 93}, {"kq_input_keyviewup12", 94},
    {"kq_input_keyviewup13", 95}, {"kq_input_keyviewup14", 96}, {"kq_input_keyviewup15", 97},
    {"kq_input_keyviewdown0", 98}, {"kq_input_keyviewdown1", 99}, {"kq_input_keyviewdown2", 100},
    {"kq_input_keyviewdown3", 101}, {"kq_input_keyviewdown4", 102}, {"kq_input_keyviewdown5", 103},
    {"kq_input_keyviewdown6", 104}, {"kq_input_keyviewdown7", 105}, {"kq_input_keyviewdown8", 106},
    {"kq_input_keyviewdown9", 107}, {"kq_input_keyviewdown10", 108}, {"kq_input_keyviewdown11", 109},
    {"kq_input_keyviewdown12", 110}, {"kq_input_keyviewdown13", 111}, {"kq_input_keyviewdown14", 112},
    {"kq_input_keyviewdown15", 113}, {"kq_input_keystrafleft0", 114}, {"kq_input_keystrafleft1", 115},
    {"kq_input_keystrafleft2", 116}, {"kq_input_keystrafleft3", 117}, {"kq_input_keystrafleft4", 118},
    {"kq_input_keystrafleft5", 119}, {"kq_input_keystrafleft6", 120}, {"kq_input_keystrafleft7", 121},
    {"kq_input_keystrafleft8", 122}, {"kq_input_keystrafleft9", 123}, {"kq_input_keystrafleft10", 124},
    {"kq_input_keystrafleft11", 125}, {"kq_input_keystrafleft12", 126}, {"kq_input_keystrafleft13", 127},
    {"kq_input_keystrafleft14", 128}, {"kq_input_keystrafleft15", 129}, {"kq_input_keystrafright0", 130},
    {"kq_input_keystrafright1", 131}, {"kq_input_keystrafright2", 132}, {"kq_input_keystrafright3", 133},
    {"kq_input_keystrafright4", 134}, {"kq_input_keystrafright5", 135}, {"kq_input_keystrafright6", 136},
    {"kq_input_keystrafright7", 137}, {"kq_input_keystrafright8", 138}, {"kq_input_keystrafright9", 139},
    {"kq_input_keystrafright10", 140}, {"kq_input_keystrafright11", 141}, {"kq_input_keystrafright12", 142},
    {"kq_input_keystrafright13", 143}, {"kq_input_keystrafright14", 144}, {"kq_input_keystrafright15", 145},
    {"kq_input_keyaction0", 146}, {"kq_input_keyaction1", 147}, {"kq_input_keyaction2", 148},
    {"kq_input_keyaction3", 149}, {"kq_input_keyaction4", 150}, {"kq_input_keyaction5", 151},
    {"kq_input_keyaction6", 152}, {"kq_input_keyaction7", 153}, {"kq_input_keyaction8", 154},
    {"kq_input_keyaction9", 155}, {"kq_input_keyaction10", 156}, {"kq_input_keyaction11", 157},
    {"kq_input_keyaction12", 158}, {"kq_input_keyaction13", 159}, {"kq_input_keyaction14", 160},
    {"kq_input_keyaction15", 161}, {"kq_input_keybutton0", 162}, {"kq_input_keybutton1", 163},
    {"kq_input_keybutton2", 164}, {"kq_input_keybutton3", 165}, {"kq_input_keybutton4", 166},
    {"kq_input_keybutton5", 167}, {"kq_input_keybutton6", 168}, {"kq_input_keybutton7", 169},
    {"kq_input_keybutton8", 170}, {"kq_input_keybutton9", 171}, {"kq_input_keybutton10", 172},
    {"kq_input_keybutton11", 173}, {"kq_input_keybutton12", 174}, {"kq_input_keybutton13", 175},
    {"kq_input_keybutton14", 176}, {"kq_input_keybutton15", 177}, {"kq_input_keyswitch0", 178},
    {"kq_input_keyswitch1", 179}, {"kq_input_keyswitch2", 180}, {"kq_input_keyswitch3", 181},
    {"kq_input_keyswitch4", 182}, {"kq_input_keyswitch5", 183}, {"kq_input_keyswitch6", 184},
    {"kq_input_keyswitch7", 185}, {"kq_input_keyswitch8", 186}, {"kq_input_keyswitch9", 187},
    {"kq_input_keyswitch10", 188}, {"kq_input_keyswitch11", 189}, {"kq_input_keyswitch12", 190},
    {"kq_input_keyswitch13", 191}, {"kq_input_keyswitch14", 192}, {"kq_input_keyswitch15", 193},
    {"kq_input_keylast0", 194}, {"kq_input_keylast1", 195}, {"kq_input_keylast2", 196}, {"kq_input_keylast3", 197},
    {"kq_input_keylast4", 198}, {"kq_input_keylast5", 199}, {"kq_input_keylast6", 200}, {"kq_input_keylast7", 201},
    {"kq_input_keylast8", 202}, {"kq_input_keylast9", 203}, {"kq_input_keylast10", 204},
    {"kq_input_keylast11", 205}, {"kq_input_keylast12", 206}, {"kq_input_keylast13", 207},
    {"kq_input_keylast14", 208}, {"kq_input_keylast15", 209}, {"kq_input_keynext0", 210},
    {"kq_input_keynext1", 211}, {"kq_input_keynext2", 212}, {"kq_input_keynext3", 213}, {"kq_input_keynext4", 214},
    {"kq_input_keynext5", 215}, {"kq_input_keynext6", 216}, {"kq_input_keynext7", 217}, {"kq_input_keynext8", 218},
    {"kq_input_keynext9", 219}, {"kq_input_keynext10", 220}, {"kq_input_keynext11", 221},
    {"kq_input_keynext12", 222}, {"kq_input_keynext13", 223}, {"kq_input_keynext14", 224},
    {"kq_input_keynext15", 225}, {"kq_input_nbkey", 226}, {"kq_input_typecontinuous", 0}, {"kq_input_typepulse", 1},
    {"kq_input_typepulseinvert", 2}, {"kq_input_typeswitch", 3},
};

// Weak, so the program still links when no object defines this array; on ELF targets its address
// is then null. It must stay outside the unnamed namespace, because a weak symbol needs external
// linkage.
extern const uint8_t kq_input_zhz[] __attribute__((weak));
extern const int kq_input_zhzsize __attribute__((weak));

// Names and functions are paired by hand: a typing error in a string still compiles and only
// changes the name that scripts see. The first row binds the import callback, which itself reads
// this table; its earlier declaration makes the address available before the body appears below.
const kq_tzovbinding kq_input_binding[] = {
    kq_zov_bindwords("kq_input_ginstall", kq_input_ginstall, kq_input_ginstallwords),
    kq_ginput<kq_input_install>("kq_input_install"),
    kq_ginput<kq_input_manage>("kq_input_manage"),
    kq_ginput<kq_input_uninstall>("kq_input_uninstall"),
    kq_ginput<kq_input_getkeytype>("kq_input_getkeytype"),
    kq_ginput<kq_input_getkeykeyboard>("kq_input_getkeykeyboard"),
    kq_ginput<kq_input_getkeyjoystick>("kq_input_getkeyjoystick"),
    kq_ginput<kq_input_getkeymouse>("kq_input_getkeymouse"),
    kq_ginput<kq_input_configkey>("kq_input_configkey"),
    kq_ginput<kq_input_getkeyvalue>("kq_input_getkeyvalue"),
    kq_ginput<kq_input_getkeystate>("kq_input_getkeystate"),
    kq_ginput<kq_input_getkeyswitch>("kq_input_getkeyswitch"),
    kq_ginput<kq_input_setkeyvalue>("kq_input_setkeyvalue"),
    kq_ginput<kq_input_setkeystate>("kq_input_setkeystate"),
    kq_ginput<kq_input_usekey>("kq_input_usekey"),
};
constexpr int kq_input_nbbinding = static_cast<int>(sizeof kq_input_binding / sizeof kq_input_binding[0]);
// Counts 14 rows made by kq_ginput plus the one for kq_input_ginstall. A row added or lost by
// accident fails here at compile time.
static_assert(kq_input_nbbinding == 15);

int kq_input_ginstall()
{
    // The size goes over as an address, not as a value: if the weak variable is absent, this hands
    // on a null pointer, where loading the int would read through one.
    return kq_bind_import("tolvenarkq.kq_input", kq_input_binding, kq_input_nbbinding, kq_input_zhz,
                          &kq_input_zhzsize);
}

// Lends out the static table, which stays valid for the life of the program and must not be freed.
// It has no end marker row, so the count tells a caller where to stop; a null count just skips
// that store.
const kq_tzovbinding *kq_input_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_input_nbbinding;
    return kq_input_binding;
}

// The key values follow a pattern to keep when editing. Keys 0 to 17 stand alone, then come 13
// groups of 16, so entry i of group g is 18 + 16 * g + i. kq_input_keyleft3 is in group 2: 18 + 32
// + 3 = 53. kq_input_nbkey is 18 + 13 * 16 = 226, one past the last key. The four type constants
// restart at 0, so a value alone does not identify a name.
const kq_tbindconstant *kq_input_getconstants(int *count)
{
    // Taken from the array itself, so new constants need no other edit. It now gives 231: 226
    // keys, kq_input_nbkey and four types.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_input_constant / sizeof kq_input_constant[0]);
    return kq_input_constant;
}
