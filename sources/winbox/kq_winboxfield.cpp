/*
 * Lets the user edit the keys of a field record in a modal window and hands the same record back.
 * After building the window, a loop displays it, draws the key list, answers clicks in the list,
 * runs button actions and refreshes, until the window reports its closing. One state record serves
 * all these steps, and the inputs, scroller and colour control are bound to addresses inside it,
 * so it must stay in place while the window lives. A change must reach the field within its frame,
 * because the refresh copies the selected key back over the inputs. Child fields are edited by a
 * recursive call.
 */
#include "kq_winboxfield.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_fieldtexteditor.h"
#include "kq_file.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxcolor.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxprint.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_zovline.h"

namespace {

constexpr const char *kq_wbfield_title = "Field editor";
constexpr int kq_wbfield_sizex = 307, kq_wbfield_sizey = 236;
constexpr int kq_wbfield_inputwidth = 32;
// Pixels from the list's left edge: the row text, the value column, the
// decorations and the ends of the row's hit and highlight.
constexpr int kq_wbfield_textx = 3, kq_wbfield_valuex = 283, kq_wbfield_hitend = 561, kq_wbfield_hoverend = 573;
// Starting at 3, a width of 558 ends at 561, which is kq_wbfield_hitend: the highlight covers
// exactly the pixels that take a press.
constexpr int kq_wbfield_highlightwidth = 558, kq_wbfield_highlightheight = 11;
constexpr int kq_wbfield_markx = 551, kq_wbfield_buttonx = 541;
// Pixels from the list's left edge to the divider. A press left of it edits the key's name, one
// from it onwards edits the value.
constexpr int kq_wbfield_namecolumn = 280;

// State of one open editor; a nested editor has its own. key, value and control mirror the
// selected key and are empty while selected is -1. path is the file last chosen, while choice is
// the scratch buffer of the file selector, kept apart so that a cancel leaves path as it was.
struct kq_twbfieldeditor {
    kq_tfield *field;
    const char *title;
    kq_twinboxtreeselect *tree;
    int x, y;
    kq_twbwindow *window;
    int selected;
    int first, target, zero, count;
    char key[kq_winbox_textmax];
    char value[kq_winbox_textmax];
    char control[kq_winbox_textmax];
    int alpha, red, green, blue;
    char path[kq_winbox_pathsize];
    char choice[kq_winbox_pathsize];
};

int kq_wbfield_colour(int k)
{
    return ptr_twinbox.color[k].value;
}

// Field n of a line, "" when absent.
std::string kq_wbfield_part(const char *line, int n)
{
    // The field is extracted into a local buffer, so the result has to be a std::string copy and
    // not a pointer. A negative return means the line has no field n.
    char text[kq_str_size];
    return kq_zov_getfield(text, line, n) >= 0 ? std::string(text) : std::string();
}

bool kq_wbfield_is(kq_tfield *field, int index, const char *word)
{
    // The kind of a key is field 0 of its control line, and the following fields are parameters:
    // "list,on,off" is a "list" whose choices are "on" and "off". A key without a control matches
    // no word.
    const char *control = kq_field_getindexedkeycontrol(field, index);
    return control != nullptr && kq_str_cmpcase(kq_wbfield_part(control, 0).c_str(), word) == 0;
}

// Frees a child left with nothing in it; what the key is to hold.
kq_tfield *kq_wbfield_keepchild(kq_tfield *child)
{
    // A name alone does not keep a child: it needs a key, a text document or a graph. After the
    // free the caller must store the returned null, since its own pointer is dead.
    if (child != nullptr && kq_field_getnbkey(child) == 0 && kq_field_gettexteditor(child) == nullptr &&
        kq_field_getgrapheditor(child) == nullptr) {
        kq_field_free(child);
        return nullptr;
    }
    return child;
}

void kq_wbfield_child(kq_twbfieldeditor &e, int index)
{
    // A key without a child gets a fresh record to edit, and kq_wbfield_keepchild drops it again
    // if the user leaves it empty, so merely opening the child editor adds nothing. The nested
    // call raises the editor depth above 1, which is why it closes without a question.
    kq_tfield *child = kq_field_getindexedkeyfield(e.field, index);
    child = kq_winbox_field(child != nullptr ? child : kq_field_new(), e.title, e.tree, e.x, e.y);
    kq_field_setindexedkeyfield(e.field, index, kq_wbfield_keepchild(child));
}

// Callers keep the record they passed in: the loaded content moves into it
// and the loaded record, left with the old content, is freed.
void kq_wbfield_replace(kq_tfield *field, kq_tfield *loaded)
{
    // Each member that holds content has to be swapped here. One left out would keep its old value
    // in the caller's record, while the loaded one would be lost with the record freed below.
    std::swap(field->name, loaded->name);
    std::swap(field->nbkey, loaded->nbkey);
    std::swap(field->key, loaded->key);
    std::swap(field->texteditor, loaded->texteditor);
    std::swap(field->grapheditor, loaded->grapheditor);
    std::swap(field->storeddocument, loaded->storeddocument);
    std::swap(field->storeddocumentsize, loaded->storeddocumentsize);
    kq_field_free(loaded);
}

void kq_wbfield_build(kq_twbfieldeditor &e)
{
    // The resource names given here are the keys by which kq_wbfield_buttons, the position queries
    // and the tests find the controls again, so a renamed control must be renamed there too. The
    // text after the name is just what is shown.
    kq_twbwindow *w = e.window;
    auto button = [w](const char *name, const char *text, int x, int y) {
        kq_winbox_windowcreatebuttonressource(w, name, text, nullptr, x, y, 0, 0, 0);
    };
    kq_winbox_windowcreatewhiteboxressource(w, "Field", "", 2, 2, 280, 168, 0);
    button("Clear all", "Clear all", 112, 224);
    button("Insert new", "Insert new", 2, 224);
    // The scroller works on the state through pointers: the range from zero to count, the first
    // row shown and the target. kq_wbfield_refresh keeps count and target in step with the field.
    kq_winbox_windowcreatevscrollerressource(w, "Scroller", "", 295, 2, 21, &e.zero, &e.count, 8, &e.first, &e.target,
                                             0);
    kq_winbox_windowcreatecharinputressource(w, "Key", "Key", 2, 175, kq_wbfield_inputwidth, e.key, 0);
    button("Delete current", "Delete current", 49, 224);
    kq_winbox_windowcreatecharinputressource(w, "Value", "Value", 2, 187, kq_wbfield_inputwidth, e.value, 0);
    button("Move up", " Move up ", 242, 176);
    button("Move down", "Move down", 242, 189);
    button("Tree selection", "Tree selection", 245, 215);
    kq_winbox_windowcreatecharinputressource(w, "Control", "Control", 2, 199, kq_wbfield_inputwidth, e.control, 0);
    button("Edit graph", " Edit graph", 191, 215);
    button("Edit text", " Edit text ", 191, 202);
    button("Child field", "Child field", 191, 176);
    button("Load", "Load", 285, 176);
    button("Save", "Save", 285, 189);
    // One small button per visible row, not per key: "Child3" belongs to the fourth row, whatever
    // key is scrolled there. The step of 6 in creation units matches the 12 pixels of a row, just
    // as the box height of 168 matches 28 * 12 = 336 pixels.
    for (int k = 0; k < kq_winbox_fieldrows; k++)
        kq_winbox_windowcreatesimplebuttonressource(w, ("Child" + std::to_string(k)).c_str(), "", 287, 4 + 6 * k, 4,
                                                    4, 0);
    for (int k = 0; k < kq_winbox_fieldrows; k++)
        kq_winbox_windowcreatetextressource(w, ("Childtext" + std::to_string(k)).c_str(), ">", 289, 4 + 6 * k, 0);
    button("Save as", "Save as", 273, 202);
    button("Id", "Id", 191, 189);
    kq_winbox_windowcreatecolorressource(w, "Color", "Col", 206, 189, &e.alpha, &e.red, &e.green, &e.blue, 0);
    button("Text edition", "Text edition", 2, 211);

    // The grid, once, into the client bitmap.
    const int fx = kq_winbox_windowgetposxressource(w, "Field"), fy = kq_winbox_windowgetposyressource(w, "Field");
    const kq_twinboxcolor &c = ptr_twinbox.color[3];
    kq_tbitmap *b = kq_winbox_windowgetbitmap(w);
    // Starts at 1 because a line separates two rows: 28 rows need 27 lines. They go into the
    // window's bitmap, so the per-frame drawing does not have to repeat them.
    for (int k = 1; k < kq_winbox_fieldrows; k++)
        kq_bitmap_drawbox(b, fx + 2, fy + kq_winbox_fieldrowheight * k + 1, 560, 1, 255, c.r, c.g, c.b, 0, 255, 255,
                          255, 255);
    kq_bitmap_drawbox(b, fx + kq_wbfield_namecolumn, fy + 2, 1, 336, 255, c.r, c.g, c.b, 0, 255, 255, 255, 255);
}

void kq_wbfield_rows(kq_twbfieldeditor &e)
{
    kq_twbwindow *w = e.window;
    // Two origins are needed: fx, fy are relative to the window and serve kq_winbox_windowprint,
    // while sx, sy are screen positions for the kq_screen calls and the mouse comparison. Mixing
    // them shifts the drawing by the window's position.
    const int fx = kq_winbox_windowgetposxressource(w, "Field"), fy = kq_winbox_windowgetposyressource(w, "Field");
    const int sx = kq_winbox_windowgetrealposxressource(w, "Field"), sy = kq_winbox_windowgetrealposyressource(w, "Field");
    const int mx = kq_mouse_getposx(0), my = kq_mouse_getposy(0);
    const bool pressed = kq_mouse_getleftbutton(0) == kq_button_statetriggered;
    const kq_twinboxcolor &light = ptr_twinbox.color[3], &middle = ptr_twinbox.color[2];
    char row[kq_winbox_textmax];
    // Stops at the last key as well as at the last visible row, so a short list or one scrolled
    // near its end leaves the remaining rows blank.
    for (int r = 0; r < kq_winbox_fieldrows && e.first + r < kq_field_getnbkey(e.field); r++) {
        const int k = e.first + r;
        // Row r covers 12 pixels from here: with r = 2 it starts 26 pixels below the top of the
        // box. kq_wbfield_clicks uses the same formula, and the two must change together or
        // presses land on the wrong row.
        const int top = sy + kq_winbox_fieldrowheight * r + 2;
        kq_winbox_fieldrow(e.field, k, row);
        const bool under = sx + kq_wbfield_textx <= mx && mx < sx + kq_wbfield_hoverend && top <= my &&
                           my < top + kq_winbox_fieldrowheight;
        const bool separator = kq_wbfield_is(e.field, k, "separator");
        int font = 1;
        // On the frame of the press the row gets no background, neither the highlight nor the
        // selection box, so the press shows as a short blink.
        if (under && pressed) {
        } else if (under || separator) {
            // Separators use the same strip as the row under the mouse, but with other values and
            // font 2, so they stand out as headings at all times. The strip is drawn column by
            // column across the 558 pixels.
            for (int x = sx + kq_wbfield_textx; x < sx + kq_wbfield_textx + kq_wbfield_highlightwidth; x++)
                kq_screen_drawbitmap(x, top, ptr_twinbox.submenuselect, separator ? 0 : 10, separator ? 255 : 128,
                                     255, 255, 255);
            font = separator ? 2 : 1;
        } else if (k == e.selected) {
            kq_screen_drawbox(sx + kq_wbfield_textx, top, kq_wbfield_highlightwidth, kq_wbfield_highlightheight, 255,
                              light.r, light.g, light.b, 0, 255, 255, 255, 255);
        }
        // The text is printed after the background, which would otherwise cover it.
        kq_winbox_windowprint(w, row, fx + kq_wbfield_textx, fy + kq_winbox_fieldrowheight * r + 2, font,
                              kq_wbfield_colour(0));
        const char *value = kq_field_getindexedkeyvalue(e.field, k);
        if (kq_wbfield_is(e.field, k, "color")) {
            // The value holds four numbers, alpha first, as kq_wbfield_editrow writes them. The
            // swatch takes fields 1 to 3 and is drawn opaque: "128,255,0,0" shows as full red.
            kq_screen_drawbox(sx + kq_wbfield_markx, top, 10, 11, 255, kq_str_dectoint(kq_wbfield_part(value, 1).c_str()),
                              kq_str_dectoint(kq_wbfield_part(value, 2).c_str()),
                              kq_str_dectoint(kq_wbfield_part(value, 3).c_str()), 0, 255, 255, 255, 255);
        } else if (kq_wbfield_is(e.field, k, "bool")) {
            kq_screen_drawsquare(sx + kq_wbfield_markx, top, 10, 11, 255, 255, 255, 255, -2, 255, 255, 255, 255);
            if (kq_field_getindexedkeyint(e.field, k, -1) != 0)
                kq_winbox_windowprint(w, "X", fx + kq_wbfield_markx + 2, fy + kq_winbox_fieldrowheight * r + 3, 1,
                                      kq_wbfield_colour(0));
        } else if (kq_wbfield_is(e.field, k, "button")) {
            kq_screen_drawbox(sx + kq_wbfield_buttonx, top, 20, 11, 255, middle.r, middle.g, middle.b, 0, 255, 255,
                              255, 255);
            kq_screen_drawsquare(sx + kq_wbfield_buttonx, top, 20, 11, 255, 255, 255, 255, -1, 255, 255, 255, 255);
        }
    }
}

// A second click on the selected row edits it by its control; false when
// the edit was abandoned.
bool kq_wbfield_editrow(kq_twbfieldeditor &e, int k, int top, bool namecolumn)
{
    // kq_winbox_inputfont is placed in screen pixels, so the input opens exactly over the printed
    // text of the row.
    const int sx = kq_winbox_windowgetrealposxressource(e.window, "Field");
    if (namecolumn) {
        // Each branch edits the state's copy of the text, not the field. The caller stores key,
        // value and control together when this returns true.
        kq_winbox_inputfont(e.key, kq_wbfield_inputwidth, sx + kq_wbfield_textx, top, kq_wbfield_colour(4), 1,
                            kq_wbfield_colour(0));
        return true;
    }
    const char *control = kq_field_getindexedkeycontrol(e.field, k);
    if (kq_wbfield_is(e.field, k, "bool")) {
        // Whatever is not exactly "0" counts as set and becomes "0", and "0" becomes "1".
        kq_str_copy(e.value, std::strcmp(e.value, "0") != 0 ? "0" : "1");
    } else if (kq_wbfield_is(e.field, k, "button")) {
        // A press leaves "1" in the key. kq_winbox_field sets such keys to 0 when it opens, so
        // after it returns a 1 tells the caller which buttons were pressed in this session.
        kq_str_copy(e.value, "1");
    } else if (kq_wbfield_is(e.field, k, "list")) {
        char text[kq_str_size];
        // True for exactly two choices, that is when field 2 exists and field 3 does not:
        // "list,on,off" qualifies, "list,a,b,c" does not.
        const bool two = kq_zov_getfield(text, control, 2) >= 0 && kq_zov_getfield(text, control, 3) < 0;
        if (two) {
            const std::string a = kq_wbfield_part(control, 1), b = kq_wbfield_part(control, 2);
            // Two choices toggle without a selection window. A value that matches neither of them
            // becomes the first.
            kq_str_copy(e.value, kq_str_cmpcase(e.value, a.c_str()) == 0 ? b.c_str() : a.c_str());
        } else {
            // Choices start at field 1, as field 0 is the word "list".
            for (int p = 1; kq_zov_getfield(text, control, p) >= 0; p++)
                kq_winbox_addselect(0, text, 0);
            const int answer = kq_winbox_select("Select", nullptr, nullptr, -1, -1, 0);
            // No choice was made: returning false keeps the caller from storing anything.
            if (answer < 0)
                return false;
            // The answer counts from 0 and the choices from field 1, so answer 2 on "list,a,b,c"
            // takes field 3, "c".
            kq_str_copy(e.value, kq_wbfield_part(control, answer + 1).c_str());
        }
    } else if (kq_wbfield_is(e.field, k, "color")) {
        int c[4];
        // Splits the text into alpha, red, green and blue; the four numbers are joined again with
        // commas in the same order, which is the form kq_wbfield_rows reads for the swatch.
        for (int i = 0; i < 4; i++)
            c[i] = kq_str_dectoint(kq_wbfield_part(e.value, i).c_str());
        kq_winbox_selectcolor(&c[0], &c[1], &c[2], &c[3]);
        const std::string text = std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) +
                                 "," + std::to_string(c[3]);
        kq_str_copy(e.value, text.c_str());
    } else if (kq_wbfield_is(e.field, k, "id")) {
        int id = kq_str_dectoint(e.value);
        kq_winbox_idmodify(kq_field_getindexedkeyname(e.field, k), &id, -1, -1);
        kq_str_inttohex(e.value, id);
    } else {
        kq_winbox_inputfont(e.value, kq_wbfield_inputwidth, sx + kq_wbfield_valuex, top, kq_wbfield_colour(4), 1,
                            kq_wbfield_colour(0));
    }
    return true;
}

void kq_wbfield_clicks(kq_twbfieldeditor &e)
{
    // Acts on the frame where the button goes down, not while it is held, so one press cannot
    // first select a row and then edit it at once.
    if (kq_mouse_getleftbutton(0) != kq_button_statetriggered)
        return;
    const int sx = kq_winbox_windowgetrealposxressource(e.window, "Field"),
              sy = kq_winbox_windowgetrealposyressource(e.window, "Field");
    const int mx = kq_mouse_getposx(0), my = kq_mouse_getposy(0);
    for (int r = 0; r < kq_winbox_fieldrows && e.first + r < kq_field_getnbkey(e.field); r++) {
        const int top = sy + kq_winbox_fieldrowheight * r + 2;
        if (mx < sx + kq_wbfield_textx || mx >= sx + kq_wbfield_hitend || my < top ||
            my >= top + kq_winbox_fieldrowheight)
            continue;
        const int k = e.first + r;
        // The first press only selects. It must return here, because key, value and control still
        // hold the previously selected key until kq_wbfield_refresh runs; editing now would write
        // that key's text into this one.
        if (k != e.selected) {
            e.selected = k;
            return;
        }
        // The row was already selected, so the last refresh filled the three buffers from this
        // key. The column edited has changed and the other texts are written back as they were.
        if (kq_wbfield_editrow(e, k, top, mx < sx + kq_wbfield_namecolumn))
            kq_field_renamekey(e.field, k, e.key, e.value, e.control);
        return;
    }
}

void kq_wbfield_rename(kq_twbfieldeditor &e)
{
    // Serves the three inputs alike: whichever reported a change, the whole triple is written.
    // With no selection the typed text goes nowhere, and the refresh clears it.
    if (e.selected >= 0)
        kq_field_renamekey(e.field, e.selected, e.key, e.value, e.control);
}

void kq_wbfield_insert(kq_twbfieldeditor &e)
{
    // The new key is appended and then moved to the selected position. With 5 keys and key 2
    // selected it is created at index 5 and moved to 2, so selected now names the new key. Without
    // a selection it stays last and becomes selected.
    kq_field_insertkey(e.field, "null", "", "");
    const int last = kq_field_getnbkey(e.field) - 1;
    if (e.selected < 0)
        e.selected = last;
    else
        kq_field_moveindexedkeytopos(e.field, last, e.selected);
}

void kq_wbfield_delete(kq_twbfieldeditor &e)
{
    if (e.selected >= 0) {
        kq_field_deletekey(e.field, e.selected);
        // The selection moves to the key before. Deleting key 0 gives -1, which means no
        // selection.
        e.selected--;
    }
}

void kq_wbfield_clear(kq_twbfieldeditor &e)
{
    kq_field_deleteall(e.field);
    e.selected = -1;
}

// The file selector from an empty path; false when cancelled.
bool kq_wbfield_choosepath(kq_twbfieldeditor &e, const char *title)
{
    // Cancelling leaves choice empty, which is how it is told from a chosen name. path is
    // overwritten only after that test, so "Save" still has its earlier target after a cancel.
    e.choice[0] = 0;
    kq_winbox_fileselect(title, "fld", e.choice, -1, -1);
    if (e.choice[0] == 0)
        return false;
    kq_str_copy(e.path, e.choice);
    return true;
}

void kq_wbfield_load(kq_twbfieldeditor &e)
{
    if (!kq_wbfield_choosepath(e, "Load field"))
        return;
    if (kq_tfield *loaded = kq_field_load(e.path)) {
        // The content goes into the record being edited, so pointers to it held by the caller or a
        // parent field stay valid. The old selection and scroll position mean nothing for the new
        // keys and are reset.
        kq_wbfield_replace(e.field, loaded);
        e.selected = -1;
        e.first = e.target = 0;
    }
}

void kq_wbfield_saveas(kq_twbfieldeditor &e)
{
    if (kq_wbfield_choosepath(e, "Save field"))
        kq_field_save(e.field, e.path);
}

void kq_wbfield_save(kq_twbfieldeditor &e)
{
    // Writes without asking when a file was chosen before and still exists with content; otherwise
    // it behaves like "Save as".
    if (e.path[0] != 0 && kq_file_getsize(e.path) > 0)
        kq_field_save(e.field, e.path);
    else
        kq_wbfield_saveas(e);
}

void kq_wbfield_textedition(kq_twbfieldeditor &e)
{
    // The exported document is a temporary owned here. The editor receives the address of the
    // pointer, so the import and the free must use doc as it stands after the call.
    kq_twbtexteditor *doc = kq_field_exporttotexteditor(e.field);
    kq_winbox_texteditor("Field text edition", &doc, -1, -1, -1, -1, 0, 0);
    kq_field_importfromtexteditor(e.field, doc);
    kq_winbox_texteditorfree(doc);
}

void kq_wbfield_moveup(kq_twbfieldeditor &e)
{
    // The selection follows the moved key. The first key has nothing above it, and -1 is excluded
    // by the same test.
    if (e.selected > 0) {
        kq_field_moveindexedkeyup(e.field, e.selected);
        e.selected--;
    }
}

void kq_wbfield_movedown(kq_twbfieldeditor &e)
{
    // With no selection nothing moves and the first key is selected.
    if (e.selected < kq_field_getnbkey(e.field) - 1) {
        kq_field_moveindexedkeydown(e.field, e.selected);
        e.selected++;
    }
}

void kq_wbfield_childfield(kq_twbfieldeditor &e)
{
    if (e.selected >= 0)
        kq_wbfield_child(e, e.selected);
}

void kq_wbfield_id(kq_twbfieldeditor &e)
{
    if (e.selected < 0)
        return;
    // Edits a copy of the id and stores it back, whether or not the dialog changed it.
    int id = kq_field_getindexedkeyid(e.field, e.selected);
    kq_winbox_idmodify("Select id", &id, -1, -1);
    kq_field_setindexedkeyid(e.field, e.selected, id);
}

void kq_wbfield_color(kq_twbfieldeditor &e)
{
    // The colour control has already changed the four numbers in the state through their
    // addresses; here they are stored in the key before the refresh reads them back.
    if (e.selected >= 0)
        kq_field_setindexedkeycolor(e.field, e.selected, e.alpha, e.red, e.green, e.blue);
}

void kq_wbfield_edittext(kq_twbfieldeditor &e)
{
    kq_twbtexteditor *doc = kq_field_gettexteditor(e.field);
    if (doc == nullptr)
        doc = kq_winbox_texteditornew();
    kq_winbox_texteditor("Text", &doc, -1, -1, -1, -1, 0, 0);
    // A document with neither lines nor bitmaps is not kept: the field gets null instead. For a
    // child field this matters to kq_wbfield_keepchild, which would otherwise see a document and
    // keep an empty child.
    if (doc != nullptr && kq_winbox_texteditorgetnbline(doc) == 0 && kq_winbox_texteditorgetnbbitmap(doc) == 0) {
        kq_winbox_texteditorfree(doc);
        doc = nullptr;
    }
    kq_field_settexteditor(e.field, doc);
}

// The graph editor stands above the toolkit: it is lent.
void kq_wbfield_editgraph(kq_twbfieldeditor &e)
{
    kq_winbox_applicationeditgraph(e.field);
}

void kq_wbfield_treeselection(kq_twbfieldeditor &e)
{
    // Needs both a key to receive the text and a tree to choose from. An answer of -1 leaves the
    // value untouched.
    if (e.selected < 0 || e.tree == nullptr)
        return;
    char text[kq_winbox_textmax] = {};
    if (kq_winbox_treeselect(e.tree, "Tree selection", nullptr, text, -1, -1) != -1)
        kq_field_setindexedkeyvalue(e.field, e.selected, text);
}

// Links a resource name from kq_wbfield_build to what it does. A new button needs an entry here
// and a control of the same name there.
struct kq_twbfieldbutton {
    const char *name;
    void (*action)(kq_twbfieldeditor &);
};

// Tried in this order; one report is handled per frame.
constexpr kq_twbfieldbutton kq_wbfield_buttons[] = {
    {"Key", kq_wbfield_rename},
    {"Value", kq_wbfield_rename},
    {"Control", kq_wbfield_rename},
    {"Insert new", kq_wbfield_insert},
    {"Delete current", kq_wbfield_delete},
    {"Clear all", kq_wbfield_clear},
    {"Load", kq_wbfield_load},
    {"Save", kq_wbfield_save},
    {"Text edition", kq_wbfield_textedition},
    {"Save as", kq_wbfield_saveas},
    {"Move up", kq_wbfield_moveup},
    {"Move down", kq_wbfield_movedown},
    {"Child field", kq_wbfield_childfield},
    {"Id", kq_wbfield_id},
    {"Color", kq_wbfield_color},
    {"Edit text", kq_wbfield_edittext},
    {"Edit graph", kq_wbfield_editgraph},
    {"Tree selection", kq_wbfield_treeselection},
};

void kq_wbfield_buttonsstep(kq_twbfieldeditor &e)
{
    for (const kq_twbfieldbutton &b : kq_wbfield_buttons)
        if (kq_winbox_windowtestressource(e.window, b.name) != 0) {
            b.action(e);
            // One action per frame, because an action can change the selection or replace the keys
            // that a second one would rely on.
            break;
        }
    for (int k = 0; k < kq_winbox_fieldrows; k++)
        if (kq_winbox_windowtestressource(e.window, ("Child" + std::to_string(k)).c_str()) != 0) {
            // The button number is a visible row, so the scroll position is added: with first at
            // 10, "Child3" opens key 13. Buttons beside blank rows have no key and do nothing.
            if (e.first + k < kq_field_getnbkey(e.field))
                kq_wbfield_child(e, e.first + k);
            break;
        }
}

void kq_wbfield_refresh(kq_twbfieldeditor &e)
{
    // Loads and imports can leave a selection past the last key.
    if (e.selected >= kq_field_getnbkey(e.field))
        e.selected = -1;
    // Must run after the clicks and buttons, since it overwrites the buffers they store from. With
    // no selection the inputs are blank and the colour is opaque black.
    if (e.selected < 0) {
        e.key[0] = e.value[0] = e.control[0] = 0;
        e.alpha = 255;
        e.red = e.green = e.blue = 0;
    } else {
        kq_str_copy(e.key, kq_field_getindexedkeyname(e.field, e.selected));
        kq_str_copy(e.value, kq_field_getindexedkeyvalue(e.field, e.selected));
        kq_str_copy(e.control, kq_field_getindexedkeycontrol(e.field, e.selected));
        kq_field_getindexedkeycolor(e.field, e.selected, &e.alpha, &e.red, &e.green, &e.blue);
    }
    e.count = kq_field_getnbkey(e.field);
    // The wheel moves the target and not the first row itself: a delta of 1 lowers it by 4 keys.
    e.target -= kq_winbox_fieldwheelstep * kq_mouse_getdeltaz(0);
    // With 10 keys the target stays within 0 and 9. In an empty field count - 1 is -1, and the
    // outer max brings that back to 0.
    e.target = std::max(0, std::min(e.target, e.count - 1));
}

} // namespace

void kq_winbox_fieldrow(kq_tfield *field, int index, char *row)
{
    row[0] = 0;
    // The row is emptied first, so an index without a name gives an empty text.
    const char *name = kq_field_getindexedkeyname(field, index);
    if (name == nullptr)
        return;
    // A name of 40 characters is cut to 34 and padded to 35, one of 5 gets 30 spaces. At least one
    // space thus stands before the value, which starts at character 35, and the cut at 69 leaves
    // room for 34 characters of it.
    std::string text(name, std::min<size_t>(std::strlen(name), kq_winbox_fieldnamecut));
    text.resize(kq_winbox_fieldnamewidth, ' ');
    text += kq_field_getindexedkeyvalue(field, index);
    text.resize(std::min<size_t>(text.size(), kq_winbox_fieldrowcut));
    kq_str_copy(row, text.c_str());
}

kq_tfield *kq_winbox_field(kq_tfield *field, const char *title, kq_twinboxtreeselect *tree, int x, int y)
{
    if (ptr_twinbox.logo == nullptr)
        return field;
    if (field == nullptr)
        field = kq_field_new();
    // Counts the editors open inside one another. Each way out from here on must lower it again,
    // or a later outermost editor would take itself for a nested one and close without asking.
    ptr_twinbox.fieldeditordepth++;
    // Clears the button keys left at 1 by an earlier session, so that those found set afterwards
    // were pressed in this one.
    for (int i = 0; i < kq_field_getnbkey(field); i++)
        if (kq_str_cmpcase(kq_field_getindexedkeycontrol(field, i), "button") == 0)
            kq_field_setindexedkeyint(field, i, 0);

    kq_twbfieldeditor e{};
    e.field = field;
    e.title = title;
    e.tree = tree;
    e.x = x;
    e.y = y;
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(kq_wbfield_title, kq_wbfield_sizex, kq_wbfield_sizey, nullptr,
                                                 kq_winbox_getcolor1(), kq_winbox_getcolor2(), kq_winbox_getcolor3());
    e.window = kq_winbox_windowcreate(kq_wbfield_title, b, nullptr, kq_wbwindow_flagnone, x, y);
    if (e.window == nullptr) {
        // Without a window nothing has taken over the bitmap, so it is freed here.
        if (b != nullptr)
            kq_bitmap_free(b);
        ptr_twinbox.fieldeditordepth--;
        return field;
    }
    kq_wbfield_build(e);
    e.alpha = 255;
    e.selected = -1;
    e.count = kq_field_getnbkey(field);
    // The press that opened this editor may still be down. Marked as pressed instead of triggered,
    // it does not count as a click on the row beneath it.
    kq_mouse_setleftbutton(0, kq_button_statepressed);

    // The order matters: clicks and buttons work on the buffers filled by the previous refresh,
    // and the new refresh comes after them so that their changes show in the next frame.
    for (;;) {
        kq_winbox_windowdisplay(e.window);
        kq_wbfield_rows(e);
        kq_wbfield_clicks(e);
        kq_wbfield_buttonsstep(e);
        kq_wbfield_refresh(e);
        kq_mouse_displaydynamic();
        int cx = 0, cy = 0;
        if (kq_winbox_windowtestdynamic(e.window, &cx, &cy) == -1) {
            // A nested editor closes at once. The outermost asks first, and any answer other than
            // OK resumes the loop.
            if (ptr_twinbox.fieldeditordepth != 1 ||
                kq_winbox_request("Do you want to quit field editor?", -1, -1) == kq_winbox_requestok)
                break;
        }
    }
    // The window goes first, while the state its controls point to still exists.
    kq_winbox_windowkill(e.window);
    ptr_twinbox.fieldeditordepth--;
    return e.field;
}
