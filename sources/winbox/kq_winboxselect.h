#ifndef KQ_WINBOXSELECT_H
#define KQ_WINBOXSELECT_H

// The global select list, the caller-owned tree selects and the dialogs
// and window widgets that show them. Main thread only; the dialogs present
// their own frames and return when answered or closed.

#include <cstdint>

#include "kq_winbox.h"

struct kq_twbwindow;
struct kq_tstringarray;

// One record for tree items and select-list entries. The number is the
// position at which the item was added; lists only grow at the end.
struct kq_twinboxtreeselectitem {
    int32_t number;
    int32_t index; // the caller's value (a select entry's id)
    int32_t level;
    int32_t state; // 1 open, 0 closed
    int32_t colour;
    int32_t id;
    char text[kq_winbox_textmax];
};

struct kq_twinboxtreeselect {
    int32_t nbitem;
    kq_twinboxtreeselectitem *item;
};

// Bit 0 of a dialog's flags sorts the list by text first.
constexpr int kq_winbox_selectsort = 1;

int kq_winbox_addselect(int id, const char *text, int colour);
int kq_winbox_getnbselect();
// Outside the list: id 0, colour 0 and "".
int kq_winbox_getselect(int n, int *id, char *text, int *colour);
int kq_winbox_freeselect();
// 1 when a's text is greater than or equal to b's, any case.
int kq_winbox_sortselect(const kq_twinboxtreeselectitem *a, const kq_twinboxtreeselectitem *b);
int kq_winbox_sortfileselect(const char *a, const char *b);

// The dialogs: the chosen entry's number or -1; every dialog that opens
// empties the list when it closes.
int kq_winbox_listselect(int *id, char *text, int x, int y, int flags);
int kq_winbox_select(const char *title, int *id, char *text, int x, int y, int flags);
// The chosen screen mode's index or -1.
int kq_winbox_screenselect(int x, int y);

kq_twinboxtreeselect *kq_winbox_createtreeselect();
int kq_winbox_closetreeselect(kq_twinboxtreeselect *tree);
// The new item's number; -1 while not installed, for a null tree or for a
// parent number no item has.
int kq_winbox_addtreeselect(kq_twinboxtreeselect *tree, int index, const char *text, int parent);
int kq_winbox_getnbtreeselect(kq_twinboxtreeselect *tree);
int kq_winbox_gettreeselectindex(kq_twinboxtreeselect *tree, int i);
int kq_winbox_gettreeselectlevel(kq_twinboxtreeselect *tree, int i);
int kq_winbox_gettreeselectstate(kq_twinboxtreeselect *tree, int i);
int kq_winbox_gettreeselectcolor(kq_twinboxtreeselect *tree, int i);
int kq_winbox_gettreeselectid(kq_twinboxtreeselect *tree, int i);
char *kq_winbox_gettreeselecttext(kq_twinboxtreeselect *tree, int i);
int kq_winbox_settreeselectstate(kq_twinboxtreeselect *tree, int i, int open);
int kq_winbox_settreeselectcolor(kq_twinboxtreeselect *tree, int i, int colour);
int kq_winbox_settreeselectid(kq_twinboxtreeselect *tree, int i, int id);
// Whether item i is shown, and its row text ("  " per level, the marker,
// a space, the text) into a buffer of kq_winbox_textmax bytes.
int kq_winbox_treeselectvisible(const kq_twinboxtreeselect *tree, int i);
void kq_winbox_treeselectrow(const kq_twinboxtreeselect *tree, int i, char *row);

// The tree selector: the list selector, centred; title and position unused.
int kq_winbox_treeselect(kq_twinboxtreeselect *tree, const char *title, int *index, char *text, int x, int y);

// Widgets over a named control of the caller's window, once a frame.
int kq_winbox_windowdisplaytextlist(kq_twbwindow *window, const char *name, kq_tstringarray *table, int column,
                                    int firstrow);
int kq_winbox_windowmanagetextlist(kq_twbwindow *window, const char *name, kq_tstringarray *table, int column,
                                   int firstrow);
int kq_winbox_windowdisplaytree(kq_twbwindow *window, const char *name, kq_twinboxtreeselect *tree,
                                kq_tstringarray *table, int column, int firstrow);
int kq_winbox_windowmanagetree(kq_twbwindow *window, const char *name, kq_twinboxtreeselect *tree,
                               kq_tstringarray *table, int column, int firstrow);

#endif
