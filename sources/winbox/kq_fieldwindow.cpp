/*
 * Builds and runs an editing form for a field: a key's control text picks one rule, which decides
 * both the elements made for the key and the height they take. Building copies key values into an
 * edit buffer whose cells the elements are bound to. Each managing pass then asks the elements by
 * name whether they changed and writes changed cells back into the keys. Building must therefore
 * come first, and the buffer stays usable only while the field keeps its number of keys. The modal
 * editor runs the whole sequence itself until its window is closed.
 */
#include "kq_fieldwindow.h"

#include <climits>
#include <cstring>
#include <string>

#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_keyboard.h"
#include "kq_str.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"
#include "kq_xarray.h"
#include "kq_zovline.h"

namespace {

// Switched on in both kq_field_windowcreate and kq_field_windowmanage. Neither switch has a
// default, so a new kind needs a case in both, or its keys take up room without elements or edits.
enum kq_tfieldwindowkind {
    kq_fieldwindow_separator,
    kq_fieldwindow_bool,
    kq_fieldwindow_int,      // n components, full range
    kq_fieldwindow_intlimit, // n components, each within its two parameters
    kq_fieldwindow_list,
    kq_fieldwindow_color,
    kq_fieldwindow_id,
    kq_fieldwindow_button,
    kq_fieldwindow_label,
    kq_fieldwindow_text,
};

// For the int kinds n is the number of components, and advance must leave room for all of them:
// the last starts 10 * (n - 1) units down and takes 14, so int3 needs 20 + 14 = 34.
struct kq_tfieldwindowrule {
    const char *word;
    // When true, a control with parameters does not match: "bool(1)" misses the bool rule and
    // falls through to the text rule.
    bool whole; // the whole control, not only its first word
    kq_tfieldwindowkind kind;
    int n;
    int advance; // units the key takes
};

// Tried in order, the first match decides; layout and height share it.
constexpr kq_tfieldwindowrule kq_fieldwindow_rules[] = {
    {"separator", true, kq_fieldwindow_separator, 0, 8},
    {"bool", true, kq_fieldwindow_bool, 1, 10},
    {"int1", false, kq_fieldwindow_int, 1, 14},
    {"int2", false, kq_fieldwindow_int, 2, 24},
    {"int3", false, kq_fieldwindow_int, 3, 34},
    {"int4", false, kq_fieldwindow_int, 4, 44},
    {"int1limit", false, kq_fieldwindow_intlimit, 1, 14},
    {"int2limit", false, kq_fieldwindow_intlimit, 2, 24},
    {"int3limit", false, kq_fieldwindow_intlimit, 3, 34},
    {"int4limit", false, kq_fieldwindow_intlimit, 4, 44},
    {"list", false, kq_fieldwindow_list, 0, 14},
    {"color", false, kq_fieldwindow_color, 4, 14},
    {"id", false, kq_fieldwindow_id, 0, 14},
    {"button", false, kq_fieldwindow_button, 1, 14},
    {"label", false, kq_fieldwindow_label, 0, 14},
};
// A control that matches no rule, an empty one included, is edited as plain text, so a key always
// has a rule.
constexpr kq_tfieldwindowrule kq_fieldwindow_textrule{"", false, kq_fieldwindow_text, 0, 20};
// Lines between the components of a multi-int key.
constexpr int kq_fieldwindow_componentstep = 10;

const kq_tfieldwindowrule &kq_fieldwindow_rule(const char *control)
{
    char word[kq_str_size];
    if (kq_zov_getfield(word, control, 0) < 0)
        word[0] = 0;
    for (const kq_tfieldwindowrule &rule : kq_fieldwindow_rules)
        if (kq_str_cmpcase(rule.whole ? control : word, rule.word) == 0)
            return rule;
    return kq_fieldwindow_textrule;
}

// Parameters count from 1, since field 0 is the control's first word.
int kq_fieldwindow_parameter(const char *control, int n)
{
    char text[kq_str_size];
    if (kq_zov_getfield(text, control, n) < 0)
        text[0] = 0;
    return kq_str_dectoint(text);
}

// These names are the only link between an element made by kq_field_windowcreate and its test in
// kq_field_windowmanage, so both must pass the same prefix, key and component. Key 3 gives
// "fieldkeyvalue3", its component 1 gives "fieldkeyvalue3_1", and a k of -1 leaves the suffix out.
std::string kq_fieldwindow_name(const char *prefix, int i, int k = -1)
{
    std::string name = prefix + std::to_string(i);
    if (k >= 0)
        name += "_" + std::to_string(k);
    return name;
}

// Callers also cast this pointer to char: a key uses its cell either as ints or as text, depending
// on its kind, never as both.
int32_t *kq_fieldwindow_ints(kq_txarray *buffer, int i)
{
    return static_cast<int32_t *>(kq_xarray_getcell(buffer, i, 0));
}

// The components joined as the field writes them back.
void kq_fieldwindow_setints(kq_tfield *field, int i, const int32_t *ints, int n)
{
    char value[kq_str_size] = {};
    // The ints 255, 0 and 16 become "255,0,16". Four ints need at most 4 * 11 characters plus 3
    // commas, so 47 and the terminator.
    for (int k = 0; k < n; k++) {
        if (k > 0)
            kq_str_appendchar(value, ',');
        kq_str_appenddec(value, ints[k]);
    }
    kq_field_setindexedkeyvalue(field, i, value);
}

bool kq_fieldwindow_test(kq_twbwindow *window, const char *prefix, int i, int k = -1)
{
    return kq_winbox_windowtestressource(window, kq_fieldwindow_name(prefix, i, k).c_str()) != 0;
}

// The choices of a list key in a pop-up under its drop list.
void kq_fieldwindow_pickchoice(kq_tfield *field, kq_twbwindow *window, int i, char *cell)
{
    const char *control = kq_field_getindexedkeycontrol(field, i);
    const std::string name = kq_fieldwindow_name("fieldkeyvalue", i);
    kq_twinboxmenu *menu = kq_winbox_createmenu();
    char choice[kq_str_size];
    // Items are added in parameter order from 1, so the number the menu returns is used directly
    // as the index of the chosen parameter. The loop ends at the first missing parameter or at
    // kq_field_windowmaxchoice.
    for (int p = 1; p <= kq_field_windowmaxchoice && kq_zov_getfield(choice, control, p) >= 0; p++)
        kq_winbox_addmenu(menu, "Submenu", choice);
    const int x = kq_winbox_windowgetrealposxressource(window, name.c_str());
    const int y = kq_winbox_windowgetrealposyressource(window, name.c_str()) +
                  kq_winbox_windowgetsizeyressource(window, name.c_str());
    const int n = kq_winbox_rollmenu(menu, 0, x, y);
    kq_winbox_freemenu(menu);
    if (n <= 0 || kq_zov_getfield(choice, control, n) < 0)
        return;
    // The drop list is bound to the cell, so writing the key alone would leave the old choice
    // there.
    kq_str_copy(cell, choice);
    kq_field_setindexedkeyvalue(field, i, cell);
}

} // namespace

int kq_field_windowcalculatesizey(kq_tfield *field)
{
    int y = 0;
    for (int i = 0; i < kq_field_getnbkey(field); i++)
        y += kq_fieldwindow_rule(kq_field_getindexedkeycontrol(field, i)).advance;
    return y;
}

// Walks the keys once, fills the cells with their present values and binds elements to the cell
// addresses. The buffer has to outlive those elements, and adding or removing a key calls for a
// new build.
kq_txarray *kq_field_windowcreate(kq_tfield *field, kq_twbwindow *window, int y)
{
    if (field == nullptr || window == nullptr)
        return nullptr;
    kq_txarray *buffer = kq_xarray_newarray(kq_field_windowcellsize);
    if (buffer == nullptr)
        return nullptr;
    const int count = kq_field_getnbkey(field);
    if (count > 0)
        kq_xarray_setnbcell(buffer, count);
    const int iw = kq_winbox_windowgetsizex(window) / 2 - kq_winbox_windowgetheadsizex(window);
    const int in = (iw - 8) / 16, cn = (iw - 8) / 4;
    for (int i = 0; i < count; i++) {
        const char *control = kq_field_getindexedkeycontrol(field, i);
        const char *keyname = kq_field_getindexedkeyname(field, i);
        const kq_tfieldwindowrule &rule = kq_fieldwindow_rule(control);
        int32_t *ints = kq_fieldwindow_ints(buffer, i);
        char *text = reinterpret_cast<char *>(ints);
        const std::string value = kq_fieldwindow_name("fieldkeyvalue", i);
        const std::string label = kq_fieldwindow_name("fieldkeytext", i);
        switch (rule.kind) {
        case kq_fieldwindow_separator:
            kq_winbox_windowcreatelineressource(window, value.c_str(), "", 2, y, iw - 3, 0);
            break;
        case kq_fieldwindow_bool:
            // Component -1 reads the whole value as one int, where 0 and up pick one of its
            // comma-separated parts.
            ints[0] = kq_field_getindexedkeyint(field, i, -1);
            kq_winbox_windowcreatecheckboxressource(window, value.c_str(), keyname, 4, y, 0, 1, ints, 0);
            break;
        case kq_fieldwindow_int:
        case kq_fieldwindow_intlimit:
            for (int k = 0; k < rule.n; k++) {
                // A single int takes the whole value, and its element names no component.
                const int c = rule.n == 1 ? -1 : k;
                const bool limit = rule.kind == kq_fieldwindow_intlimit;
                // Component k has its limits at parameters 2k + 1 and 2k + 2: with the parameters
                // 0, 10, 5, 20, component 1 runs from 5 to 20.
                const int lo = limit ? kq_fieldwindow_parameter(control, 2 * k + 1) : INT_MIN;
                const int hi = limit ? kq_fieldwindow_parameter(control, 2 * k + 2) : INT_MAX;
                const int line = y + kq_fieldwindow_componentstep * k;
                ints[k] = kq_field_getindexedkeyint(field, i, c);
                // Spinner, input and, for a limit, slider are bound to the same int, so whichever
                // one is used changes the value behind the others.
                kq_winbox_windowcreatespinnerressource(window, kq_fieldwindow_name("fieldkeyspinner", i, c).c_str(),
                                                       "", 4, line, lo, hi, &ints[k], 0);
                // The one-int limit key leaves its label to the slider.
                const bool narrow = limit && rule.n == 1;
                kq_winbox_windowcreateintinputressource(window, kq_fieldwindow_name("fieldkeyvalue", i, c).c_str(),
                                                        narrow ? "" : keyname, 12, line, narrow ? 5 : in, lo, hi,
                                                        &ints[k], 0);
                if (limit)
                    kq_winbox_windowcreatesliderressource(window, kq_fieldwindow_name("fieldkeyslider", i, c).c_str(),
                                                          keyname, 39, line, lo, hi, &ints[k], 0);
            }
            break;
        case kq_fieldwindow_list:
            kq_str_copy(text, kq_field_getindexedkeyvalue(field, i));
            kq_winbox_windowcreatedroplistressource(window, value.c_str(), keyname, 4, y, text, 0);
            break;
        case kq_fieldwindow_color:
            for (int k = 0; k < 4; k++)
                ints[k] = kq_field_getindexedkeyint(field, i, k);
            kq_winbox_windowcreatecolorressource(window, value.c_str(), keyname, 4, y, &ints[0], &ints[1], &ints[2],
                                                 &ints[3], 0);
            break;
        case kq_fieldwindow_id:
            kq_winbox_windowcreatetextressource(window, label.c_str(), keyname, 20, y + 3, 0);
            kq_winbox_windowcreatebuttonressource(window, value.c_str(), "ID", nullptr, 4, y, 0, 0, 0);
            break;
        case kq_fieldwindow_button:
            // Presses are seen by the value until the next build.
            kq_field_setindexedkeyvalue(field, i, "0");
            ints[0] = 0;
            kq_winbox_windowcreatebuttonressource(window, value.c_str(), keyname, nullptr, 4, y, 0, 0, 0);
            break;
        case kq_fieldwindow_label: {
            kq_str_copy(text, kq_field_getindexedkeyvalue(field, i));
            const int width = kq_winbox_getfontsizex(1) * static_cast<int>(std::strlen(text));
            // Dividing by 4 does two things: one half centres the text, the other turns pixels
            // into units. A 400 pixel window with 100 pixels of text gives 300 / 4 = 75 units,
            // which is 150 pixels on either side.
            kq_winbox_windowcreatetextressource(window, label.c_str(), text,
                                                (kq_winbox_windowgetsizex(window) - width) / 4, y, 0);
            break;
        }
        case kq_fieldwindow_text:
            kq_str_copy(text, kq_field_getindexedkeyvalue(field, i));
            kq_winbox_windowcreatetextressource(window, label.c_str(), (std::string(keyname) + ":").c_str(), 4, y,
                                                0);
            kq_winbox_windowcreatecharinputressource(window, value.c_str(), "", 4, y + 6, cn, text, 0);
            break;
        }
        y += rule.advance;
    }
    return buffer;
}

// One pass over the keys, returning 0 whether or not anything changed. The rule is looked up again
// from the control, so a control must stay as it was at the build, or names and cell contents are
// taken for those of another kind.
int kq_field_windowmanage(kq_tfield *field, kq_twbwindow *window, kq_txarray *buffer)
{
    // A stale buffer has cells that no longer belong to their keys.
    if (field == nullptr || window == nullptr || kq_field_windowcheckvalidity(field, buffer) == 0)
        return 0;
    for (int i = 0; i < kq_field_getnbkey(field); i++) {
        const char *control = kq_field_getindexedkeycontrol(field, i);
        const kq_tfieldwindowrule &rule = kq_fieldwindow_rule(control);
        int32_t *ints = kq_fieldwindow_ints(buffer, i);
        char *text = reinterpret_cast<char *>(ints);
        switch (rule.kind) {
        case kq_fieldwindow_separator:
        case kq_fieldwindow_label:
            break;
        case kq_fieldwindow_bool:
            if (kq_fieldwindow_test(window, "fieldkeyvalue", i))
                kq_field_setindexedkeyint(field, i, ints[0]);
            break;
        case kq_fieldwindow_int:
        case kq_fieldwindow_intlimit: {
            const bool limit = rule.kind == kq_fieldwindow_intlimit;
            bool changed = false;
            for (int k = 0; k < rule.n; k++) {
                const int c = rule.n == 1 ? -1 : k;
                // Every element is asked, so that each one's mark is cleared.
                changed |= kq_fieldwindow_test(window, "fieldkeyspinner", i, c);
                changed |= kq_fieldwindow_test(window, "fieldkeyvalue", i, c);
                if (limit)
                    changed |= kq_fieldwindow_test(window, "fieldkeyslider", i, c);
            }
            // One write per key however many of its elements changed; a multi-int value is rebuilt
            // from all its components, changed or not.
            if (changed && rule.n == 1)
                kq_field_setindexedkeyint(field, i, ints[0]);
            else if (changed)
                kq_fieldwindow_setints(field, i, ints, rule.n);
            // The elements show the clamped value from the next frame on.
            if (limit && rule.n == 1)
                ints[0] = kq_field_getindexedkeyint(field, i, -1);
            break;
        }
        case kq_fieldwindow_list:
            if (kq_fieldwindow_test(window, "fieldkeyvalue", i))
                kq_fieldwindow_pickchoice(field, window, i, text);
            break;
        case kq_fieldwindow_color:
            if (kq_fieldwindow_test(window, "fieldkeyvalue", i))
                kq_fieldwindow_setints(field, i, ints, 4);
            break;
        case kq_fieldwindow_id:
            if (kq_fieldwindow_test(window, "fieldkeyvalue", i)) {
                int id = kq_field_getindexedkeyint(field, i, -1);
                // The dialog works on a local copy and its result is not looked at: the key is
                // rewritten in hexadecimal even when the id comes back the same.
                kq_winbox_idmodify("Select id", &id, -1, -1);
                char value[kq_str_size];
                kq_str_inttohex(value, id);
                kq_field_setindexedkeyvalue(field, i, value);
            }
            break;
        case kq_fieldwindow_button:
            // Only the bare word records presses; "button(x)" keeps "0".
            if (kq_fieldwindow_test(window, "fieldkeyvalue", i) && kq_str_cmpcase(control, "button") == 0) {
                ints[0] = 1;
                kq_field_setindexedkeyint(field, i, ints[0]);
            }
            break;
        case kq_fieldwindow_text:
            if (kq_fieldwindow_test(window, "fieldkeyvalue", i))
                kq_field_setindexedkeyvalue(field, i, text);
            break;
        }
    }
    return 0;
}

// Compares counts only: a key added or removed makes the buffer stale, a key whose value changed
// does not.
int kq_field_windowcheckvalidity(kq_tfield *field, kq_txarray *buffer)
{
    if (field == nullptr || buffer == nullptr)
        return 0;
    return kq_xarray_getnbcell(buffer) == kq_field_getnbkey(field) ? 1 : 0;
}

// Repeats manage, display and test until the window test gives -1. Changes reach the keys as they
// are made, so closing cannot undo them. The result is also 0 for a null field and when the
// picture or window cannot be made.
int kq_field_window(kq_tfield *field, const char *title)
{
    if (field == nullptr)
        return 0;
    const int c1 = kq_winbox_getcolor1(), c2 = kq_winbox_getcolor2(), c3 = kq_winbox_getcolor3();
    kq_tbitmap *picture = kq_winbox_windowcreatebitmap(title, kq_field_windowsizex,
                                                       kq_field_windowcalculatesizey(field), nullptr, c1, c2, c3);
    if (picture == nullptr)
        return 0;
    kq_twbwindow *window = kq_winbox_windowcreate(title, picture, nullptr, kq_wbwindow_flagnone, -1, -1);
    if (window == nullptr) {
        // No window has taken the picture on this path, so it is freed here.
        kq_bitmap_free(picture);
        return 0;
    }
    kq_txarray *buffer = kq_field_windowcreate(field, window, 4);
    for (;;) {
        kq_keyboard_inkey();
        kq_field_windowmanage(field, window, buffer);
        kq_winbox_windowdisplay(window);
        int x = -1, y = -1;
        if (kq_winbox_windowtest(window, &x, &y) == -1)
            break;
    }
    // The window goes first, since its elements hold addresses inside the buffer.
    kq_winbox_windowkill(window);
    kq_xarray_free(buffer);
    return 0;
}
