/*
 * Publishes the mouse functions and their constants to scripts. Each row of the table joins a
 * script name to a thunk built at compile time, kq_mouse_ginstall passes the whole table with the
 * packed script header to the import, and two getters give the table and the constants to other
 * code.
 */
#include "kq_mouse_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_mouse.h"

namespace {

constexpr char kq_mouse_sourcename[] = "sources/bindings/kq_mouse_bind";

// One row: bit i of checked refuses a null argument i (the call then gives
// failure), bit i of out writes argument i back.
template <auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
constexpr kq_tzovbinding kq_gmouse(const char *name)
{
    // The rows below leave checked at 0, so no argument is refused and failure and line keep their
    // defaults. Only getcursoroffset sets out: 3 is bit 0 plus bit 1, so both of its arguments are
    // written back to the script.
    return kq_bind_row<kq_mouse_sourcename, F, checked, out, failure, line>(name);
}

// A result and no arguments, which is the signature of kq_mouse_ginstall.
constexpr const char *kq_mouse_ginstallwords[] = {"int"};

} // namespace

// The script constants the header declares.
const kq_tbindconstant kq_mouse_constant[] = {
    {"kq_mouse_buttondeltaup", 0}, {"kq_mouse_buttondeltadown", 1}, {"kq_mouse_buttondeltaleft", 2},
    {"kq_mouse_buttondeltaright", 3}, {"kq_mouse_buttondeltatop", 4}, {"kq_mouse_buttondeltabottom", 5},
    {"kq_mouse_buttonleft", 6}, {"kq_mouse_buttonmiddle", 7}, {"kq_mouse_buttonright", 8}, {"kq_mouse_nbbutton", 9},
    {"kq_mouse_nbdevice", 4}, {"kq_button_stateunpressed", 0}, {"kq_button_statetriggered", 1},
    {"kq_button_statepressed", 2}, {"kq_button_statereleased", 3},
};

extern const uint8_t kq_mouse_zhz[] __attribute__((weak));
// Weak: when the generated header is not linked in, this symbol and the data above have null
// addresses instead of stopping the link.
extern const int kq_mouse_zhzsize __attribute__((weak));

const kq_tzovbinding kq_mouse_binding[] = {
    kq_zov_bindwords("kq_mouse_ginstall", kq_mouse_ginstall, kq_mouse_ginstallwords),
    kq_gmouse<kq_mouse_install>("kq_mouse_install"),
    kq_gmouse<kq_mouse_uninstall>("kq_mouse_uninstall"),
    kq_gmouse<kq_mouse_setclipping>("kq_mouse_setclipping"),
    kq_gmouse<kq_mouse_resetclipping>("kq_mouse_resetclipping"),
    kq_gmouse<kq_mouse_getclippingxmin>("kq_mouse_getclippingxmin"),
    kq_gmouse<kq_mouse_getclippingxmax>("kq_mouse_getclippingxmax"),
    kq_gmouse<kq_mouse_getclippingymin>("kq_mouse_getclippingymin"),
    kq_gmouse<kq_mouse_getclippingymax>("kq_mouse_getclippingymax"),
    kq_gmouse<kq_mouse_getclippingzmin>("kq_mouse_getclippingzmin"),
    kq_gmouse<kq_mouse_getclippingzmax>("kq_mouse_getclippingzmax"),
    kq_gmouse<kq_mouse_getposx>("kq_mouse_getposx"),
    kq_gmouse<kq_mouse_setposx>("kq_mouse_setposx"),
    kq_gmouse<kq_mouse_getposy>("kq_mouse_getposy"),
    kq_gmouse<kq_mouse_setposy>("kq_mouse_setposy"),
    kq_gmouse<kq_mouse_getposz>("kq_mouse_getposz"),
    kq_gmouse<kq_mouse_setposz>("kq_mouse_setposz"),
    kq_gmouse<kq_mouse_getdeltax>("kq_mouse_getdeltax"),
    kq_gmouse<kq_mouse_setdeltax>("kq_mouse_setdeltax"),
    kq_gmouse<kq_mouse_getdeltay>("kq_mouse_getdeltay"),
    kq_gmouse<kq_mouse_setdeltay>("kq_mouse_setdeltay"),
    kq_gmouse<kq_mouse_getdeltaz>("kq_mouse_getdeltaz"),
    kq_gmouse<kq_mouse_setdeltaz>("kq_mouse_setdeltaz"),
    kq_gmouse<kq_mouse_getleftbutton>("kq_mouse_getleftbutton"),
    kq_gmouse<kq_mouse_setleftbutton>("kq_mouse_setleftbutton"),
    kq_gmouse<kq_mouse_getmiddlebutton>("kq_mouse_getmiddlebutton"),
    kq_gmouse<kq_mouse_setmiddlebutton>("kq_mouse_setmiddlebutton"),
    kq_gmouse<kq_mouse_getrightbutton>("kq_mouse_getrightbutton"),
    kq_gmouse<kq_mouse_setrightbutton>("kq_mouse_setrightbutton"),
    kq_gmouse<kq_mouse_getbutton>("kq_mouse_getbutton"),
    kq_gmouse<kq_mouse_setbutton>("kq_mouse_setbutton"),
    kq_gmouse<kq_mouse_display>("kq_mouse_display"),
    kq_gmouse<kq_mouse_displaydynamic>("kq_mouse_displaydynamic"),
    kq_gmouse<kq_mouse_resetpower>("kq_mouse_resetpower"),
    kq_gmouse<kq_mouse_setcursorbitmap>("kq_mouse_setcursorbitmap"),
    kq_gmouse<kq_mouse_getcursordrawtype>("kq_mouse_getcursordrawtype"),
    kq_gmouse<kq_mouse_getcursoroffset, 0, 3>("kq_mouse_getcursoroffset"),
    kq_gmouse<kq_mouse_setcursoroffset>("kq_mouse_setcursoroffset"),
    kq_gmouse<kq_mouse_deviceemulation>("kq_mouse_deviceemulation"),
    kq_gmouse<kq_mouse_getcursorbitmap>("kq_mouse_getcursorbitmap"),
};
constexpr int kq_mouse_nbbinding = static_cast<int>(sizeof kq_mouse_binding / sizeof kq_mouse_binding[0]);
// Guards against a row lost or added by accident: a wanted change to the table has to change this
// number too.
static_assert(kq_mouse_nbbinding == 40);

int kq_mouse_ginstall()
{
    // Passes the address of the size and not its value, which could not be read if the weak symbol
    // were absent.
    return kq_bind_import("tolvenarkq.kq_mouse", kq_mouse_binding, kq_mouse_nbbinding, kq_mouse_zhz,
                          &kq_mouse_zhzsize);
}

const kq_tzovbinding *kq_mouse_getbinding(int *count)
{
    // A null count is allowed and simply skipped.
    if (count != nullptr)
        *count = kq_mouse_nbbinding;
    return kq_mouse_binding;
}

const kq_tbindconstant *kq_mouse_getconstants(int *count)
{
    // Gives 15. The buttons among them run from 0 to 8, so kq_mouse_nbbutton is 9; a new button
    // would take 9 and move that count to 10.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_mouse_constant / sizeof kq_mouse_constant[0]);
    return kq_mouse_constant;
}
