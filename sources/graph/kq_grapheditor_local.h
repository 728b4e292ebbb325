/*
 * Wraps the window library's selection lists, field editor and dialog windows into short inline
 * calls. The choosers fill a list from the document and answer an index, or -1 on cancel. A dialog
 * is created first, then given its buttons by name, and asked about clicks by the same names.
 */
#ifndef KQ_GRAPHEDITOR_LOCAL_H
#define KQ_GRAPHEDITOR_LOCAL_H

// The dialog pieces the graph document's property dialogs and its editor
// share.

#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_grapheditor.h"
#include "kq_winbox.h"
#include "kq_winboxfield.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"

inline void kq_grapheditor_copycolor(int32_t *to, const int32_t *from)
{
    for (int c = 0; c < 4; c++)
        to[c] = from[c];
}

// The chosen entry's id, -1 when cancelled; one entry per element.
template <typename N> int kq_grapheditor_choose(const char *title, int count, N name, int flags = 0)
{
    // The id is the loop index, so the answer can be used directly as an index into the caller's
    // list.
    for (int i = 0; i < count; i++)
        kq_winbox_addselect(i, name(i), 0);
    int id = -1;
    if (kq_winbox_select(title, &id, nullptr, -1, -1, flags) < 0)
        return -1;
    return id;
}

inline int kq_grapheditor_choosebitmap(kq_tgrapheditor *g, const char *title = "Select bitmap", int flags = 0)
{
    // An empty bitmap cell still gets an entry, with an empty name, so the ids stay equal to the
    // bitmap indices.
    return kq_grapheditor_choose(title, kq_grapheditor_getnbbitmap(g), [&](int i) -> const char * {
        kq_tbitmap *b = kq_grapheditor_getindexedbitmap(g, i);
        return b != nullptr ? kq_bitmap_getname(b) : "";
    }, flags);
}

inline int kq_grapheditor_chooseref(kq_tgrapheditor *g, int flags = 0)
{
    return kq_grapheditor_choose("Select reference", g->nbref,
                                 [&](int i) -> const char * { return g->refs[i].type; }, flags);
}

// The modal field editor; a field left with nothing in it is no field.
inline kq_tfield *kq_grapheditor_editfield(kq_tfield *field, const char *title = "Field")
{
    // Callers must go on with the returned pointer, since a field found empty is freed below.
    field = kq_winbox_field(field, title, nullptr, -1, -1);
    if (field != nullptr && kq_field_getnbkey(field) == 0 && kq_field_getgrapheditor(field) == nullptr &&
        kq_field_gettexteditor(field) == nullptr) {
        kq_field_free(field);
        return nullptr;
    }
    return field;
}

// A centred dialog window of sizex by sizey units.
inline kq_twbwindow *kq_grapheditor_dialog(const char *title, int sizex, int sizey)
{
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(title, sizex, sizey, nullptr, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate(title, b, nullptr, kq_wbwindow_flagnone, -1, -1);
    // When no window came about, the bitmap is still this function's to free.
    if (w == nullptr)
        kq_bitmap_free(b);
    return w;
}

inline void kq_grapheditor_button(kq_twbwindow *w, const char *name, int x, int y)
{
    // The name is also what kq_grapheditor_clicked asks for, so the buttons of one window need
    // different names.
    kq_winbox_windowcreatebuttonressource(w, name, name, nullptr, x, y, 0, 0, 0);
}

inline bool kq_grapheditor_clicked(kq_twbwindow *w, const char *name)
{
    return kq_winbox_windowtestressource(w, name) != 0;
}

#endif
