// The interactive graph editor: its frame loop, the left window with the
// element tree, the mouse gestures on the canvas, the menu bar and the
// context menu.
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_field.h"
#include "kq_grapheditor.h"
#include "kq_grapheditor_local.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"
#include "kq_path.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxcolor.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxmenu.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_world3d.h"

namespace {

// Screen position of the graph's origin after a launch or "Reset view": one column right of
// kq_ge_leftedge, with the first 19 rows left to the menu bar. pass() also uses kq_ge_scrolly as
// the top row of the left window when it decides whether a press belongs to the tree.
constexpr int kq_ge_scrollx = 262, kq_ge_scrolly = 19;
constexpr int kq_ge_leftedge = 261; // the left window's last column
constexpr int kq_ge_keyescape = 27;
// Half the side of the square around a path key that counts as a hit. For a key at 100, the tests
// in kq_grapheditor_keynear accept 96 to 103.
constexpr int kq_ge_near = 4;
constexpr int kq_ge_labeldistance = 10;
// Keeps the low 13 bits, so a stored view angle lies in 0 to 8191. Negative angles wrap round as
// well: -4 & 0x1fff gives 8188.
constexpr int kq_ge_anglemask = 0x1fff;
// Angle units per pixel of mouse movement, applied by turnview().
constexpr int kq_ge_turn = 4;
// 128, 128, 128 as RGB565.
constexpr int kq_ge_squarecolour = ((128 >> 3) << 11) | ((128 >> 2) << 5) | (128 >> 3);

// The values must follow the order of the menus in kq_ge_bar, because kq_grapheditor_menucommand
// gets the menu number by dividing the code by kq_winbox_menucode and compares it with these
// names.
enum kq_tgemenu { menufile, menuedit, menuref, menubitmap, menuplugin };

// One menu and its items in display order. The command switches use an item's position counted
// from 1, and separators take a number too, so an item inserted in the middle shifts every case
// after it.
struct kq_tgemenuitems {
    const char *menu;
    std::vector<const char *> items;
};

// In "File" the separator is item 10 and "Exit" is item 11, which is why filecommand has no case
// 10. In "Edit" the separator is item 5, and the three entries that open a child menu are 6, 7 and
// 8.
const kq_tgemenuitems kq_ge_bar[] = {
    {"File",
     {"New", "Load", "Merge", "Save", "Save as", "Save as compress", "Save htm", "Insert world3d", "Property",
      kq_winbox_menuseparator, "Exit"}},
    {"Edit",
     {"Move view", "Rotate view", "Reset view", "Stretch all", kq_winbox_menuseparator, "Node         >",
      "Event        >", "Path         >"}},
    {"Refernc", {"Insert", "Delete", "Copy", "Free all", "Property"}},
    {"Bitmap", {"Insert", "Delete", "Edit"}},
    {"Plugin", {"Load", "Close", "Launch"}},
};

// Numbered like the bar's menus: "Create node" is 6, "Link" is 9 and "Property" is 28, with
// separators at 5, 8, 12, 18 and 21. The cases of kq_grapheditor_contextcommand depend on these
// positions. The first four items must match those of "Edit", since viewcommand serves both menus.
const kq_tgemenuitems kq_ge_context = {
    "Grapheditor",
    {"Move view",      "Rotate view",    "Reset view",    "Stretch all",   kq_winbox_menuseparator,
     "Create node",    "Copy ref",       kq_winbox_menuseparator,          "Link",
     "Unlink",         "Link property",  kq_winbox_menuseparator,          "Create event",
     "Edit event",     "Event to front", "Event to back", "Fill evt intrf", kq_winbox_menuseparator,
     "Create path",    "Insert key",     kq_winbox_menuseparator,          "Delete",
     "Select & delet", "Move",           "Select & move", "Copy",          "Select & copy",
     "Property"},
};

// Both menus exist only while kq_grapheditor_launch runs: it builds them before the first pass,
// then frees them and sets them back to null. frame() draws the bar, so the gesture loops need a
// running editor.
kq_twinboxmenu *kq_ge_menubar = nullptr;
kq_twinboxmenu *kq_ge_contextmenu = nullptr;

kq_twinboxmenu *makemenu(const kq_tgemenuitems *menus, int count)
{
    kq_twinboxmenu *set = kq_winbox_createmenu();
    for (int m = 0; m < count; m++)
        for (const char *item : menus[m].items)
            kq_winbox_addmenu(set, menus[m].menu, item);
    return set;
}

kq_tglobalgrapheditor &state()
{
    return ptr_tglobalgrapheditor;
}

// Read anew at each use, because "New" and "Load" put another graph in the global state and free
// the one before.
kq_tgrapheditor *graph()
{
    return ptr_tglobalgrapheditor.graph;
}

// The tree's lines carry element indices, which pass() hands straight to the property dialogs and
// the popup. Any command that adds, removes or renames elements has to call this before the next
// pass, or a line could lead to the wrong element.
void rebuild()
{
    kq_grapheditor_updateleftwindowtree(graph());
}

// One frame of an interactive loop: the graph, the bar, presented without
// waiting; what draws over it comes before the present.
template <typename O> void frame(O over)
{
    kq_tgrapheditor *g = graph();
    kq_grapheditor_startdisplay(g);
    kq_grapheditor_display(g);
    kq_grapheditor_stopdisplay(g);
    kq_winbox_drawmenu(kq_ge_menubar);
    over();
    kq_mouse_displaydynamic();
}

void frame()
{
    frame([] {});
}

int dx()
{
    return kq_mouse_getdeltax(0);
}

int dy()
{
    return kq_mouse_getdeltay(0);
}

// Only the value 1 counts as a press. The end of a held drag is a different test:
// kq_grapheditor_canvasclick waits for the value 0.
bool leftpressed()
{
    return kq_mouse_getleftbutton(0) == 1;
}

bool rightpressed()
{
    return kq_mouse_getrightbutton(0) == 1;
}

// Called after turnview() has used the frame's movement. Putting the pointer back in the middle
// each time leaves room to go on turning in any direction.
void centremouse()
{
    kq_mouse_setposx(0, kq_screen_getsizex() >> 1);
    kq_mouse_setposy(0, kq_screen_getsizey() >> 1);
}

// Screen to graph position; the way back is scrollx + position. With scrollx at 262, a click at
// screen column 300 is graph column 38. The hit tests and context commands take graph positions,
// while drawing and the mouse use screen positions.
int graphx(int screenx)
{
    return screenx - state().scrollx;
}

int graphy(int screeny)
{
    return screeny - state().scrolly;
}

// Run once after a gesture has ended, not in each frame: the movement adds up unrounded and only
// the final place is snapped. With tiny nodes the position stays as dragged.
void snapnode(kq_tgrapheditornode &n)
{
    if (kq_grapheditor_istinynode(graph()))
        return;
    n.pos[0] = kq_grapheditor_snap(n.pos[0]);
    n.pos[1] = kq_grapheditor_snap(n.pos[1]);
}

// Until the left button is pressed in a frame, step runs with the frame's
// movement.
template <typename S> void untilleft(S step)
{
    for (;;) {
        frame();
        // The test comes before step, so the movement of the frame with the press is dropped. No
        // button needs to be held: these gestures start from a menu choice, and the element
        // follows the pointer until the next left press.
        if (leftpressed())
            return;
        step(dx(), dy());
    }
}

// ---- hit tests ----

int nodeat(int x, int y, int skip = -1)
{
    // Where nodes overlap, the one with the lowest index wins. skip leaves one node out of the
    // search; contextlink uses it to keep a node from being its own target.
    kq_tgrapheditor *g = graph();
    for (int i = 0; i < g->nbnode; i++)
        if (i != skip && kq_grapheditor_nodecontains(g, &g->nodes[i], x, y))
            return i;
    return -1;
}

// kq_grapheditor_pathnear looks at a path's first key only, so a path is picked by its start and
// not by its later keys.
int pathat(int x, int y)
{
    const int count = kq_grapheditor_getnbpath(graph());
    for (int i = 0; i < count; i++)
        if (kq_grapheditor_pathnear(kq_grapheditor_getindexedpath(graph(), i), x, y))
            return i;
    return -1;
}

// The event at the pointer: the one event that contains (x, y), else the
// user's choice among them; -1 for none or a cancel.
int eventat(int x, int y)
{
    kq_tgrapheditor *g = graph();
    const int count = kq_grapheditor_getnbevent(g);
    int found = -1, hits = 0;
    for (int i = 0; i < count; i++) {
        kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(g, i);
        if (kq_grapheditor_eventcontains(e, x, y)) {
            // Each hit is queued for the selection list while it is counted, so the list is ready
            // if there turn out to be several. The queued number is the event's index, which is
            // what the list hands back in id.
            kq_winbox_addselect(i, e->name, 0);
            found = i;
            hits++;
        }
    }
    // With no hit or a single one no question is needed; found is then -1 or that event. The
    // queued entry must still be dropped, or it would turn up in the next list that is shown.
    if (hits <= 1) {
        kq_winbox_freeselect();
        return found;
    }
    int id = -1;
    if (kq_winbox_listselect(&id, nullptr, -1, -1, 0) < 0)
        return -1;
    return id;
}

// ---- element gestures ----

void movenode(int i)
{
    untilleft([&](int mx, int my) {
        // The node is looked up by index in every frame instead of being held by pointer, so the
        // step does not depend on the node table staying in one place.
        graph()->nodes[i].pos[0] += mx;
        graph()->nodes[i].pos[1] += my;
    });
    snapnode(graph()->nodes[i]);
}

void movepath(int i)
{
    // The canvas shows a path's x and z: vertical mouse movement goes into z, and y, the height,
    // gets no change.
    kq_tpath *p = kq_grapheditor_getindexedpath(graph(), i);
    untilleft([&](int mx, int my) {
        kq_path_move(p, static_cast<float>(mx), 0.0f, static_cast<float>(my));
    });
}

void moveevent(int i)
{
    untilleft([&](int mx, int my) {
        kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(graph(), i);
        e->pos[0] += mx;
        e->pos[1] += my;
    });
}

// A copy of node i at the end, without links; its index.
int copynodeat(int i)
{
    kq_tgrapheditor *g = graph();
    // The new node is taken to be the last in the table, so its index is nbnode - 1. The
    // references are made after the insertion, because growing the table may move it and would
    // leave an earlier reference to node i dangling.
    if (kq_grapheditor_insertnode(g) == nullptr)
        return -1;
    const int c = g->nbnode - 1;
    kq_tgrapheditornode &from = g->nodes[i], &to = g->nodes[c];
    kq_str_copysize(to.name, from.name, kq_grapheditor_namesize);
    kq_str_copysize(to.type, from.type, kq_grapheditor_namesize);
    to.pos[0] = from.pos[0];
    to.pos[1] = from.pos[1];
    kq_grapheditor_copycolor(to.color, from.color);
    to.bitmap = from.bitmap;
    // The bitmap is an index into the graph's table and can be shared, but the field is a pointer,
    // so the copy gets a field of its own.
    to.field = kq_field_copy(from.field);
    return c;
}

int copypathat(int i)
{
    // The graph receives the copy itself, and the result is the last index in its path table,
    // where copypath and contextselect look for it.
    kq_tpath *copy = kq_path_copy(kq_grapheditor_getindexedpath(graph(), i));
    if (copy == nullptr || !kq_grapheditor_insertpath(graph(), copy))
        return -1;
    return kq_grapheditor_getnbpath(graph()) - 1;
}

int copyeventat(int i)
{
    kq_tgrapheditor *g = graph();
    kq_tgrapheditorevent *to = kq_grapheditor_insertevent(g);
    if (to == nullptr)
        return -1;
    const int c = kq_grapheditor_getnbevent(g) - 1;
    // Both events are fetched by index after the insertion, so neither pointer dates from before
    // the table could have moved.
    to = kq_grapheditor_getindexedevent(g, c);
    kq_tgrapheditorevent *from = kq_grapheditor_getindexedevent(g, i);
    *to = *from;
    // The assignment above also copied the field pointer, so for a moment both events refer to one
    // field. This gives the copy its own; without it, editing or freeing one event's field would
    // affect the other's.
    to->field = kq_field_copy(from->field);
    return c;
}

// The copy, not node i, follows the mouse until a left press, and then its property dialog opens.
// The tree is not rebuilt here; the callers do that once this returns.
void copynode(int i)
{
    const int c = copynodeat(i);
    if (c < 0)
        return;
    movenode(c);
    kq_grapheditor_nodeproperty(graph(), c);
}

void copypath(int i)
{
    const int c = copypathat(i);
    if (c < 0)
        return;
    movepath(c);
    kq_path_property(kq_grapheditor_getindexedpath(graph(), c));
}

void copyevent(int i)
{
    const int c = copyeventat(i);
    if (c < 0)
        return;
    moveevent(c);
    kq_grapheditor_eventproperty(graph(), c);
}

// Vertical movement changes viewanglex and horizontal movement viewangley. Moving 10 pixels to the
// right lowers viewangley by 40. The angles are left unmasked here and are reduced with
// kq_ge_anglemask only when they are stored in an event.
void turnview()
{
    state().viewanglex -= kq_ge_turn * dy();
    state().viewangley -= kq_ge_turn * dx();
}

// Works in one of two ways. Without a world, the event is a rectangle on the canvas, dragged by
// its edges until a right press or Escape. With a world loaded, pos and size hold two view
// directions instead, set by turning the view between two left presses.
void sizeevent(int i)
{
    kq_tglobalgrapheditor &s = state();
    if (kq_grapheditor_getworld3d(graph()) == nullptr) {
        int mode = 0;
        for (;;) {
            kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(graph(), i);
            // The square editor works in screen positions, so the scroll is added before the call
            // and taken off again after it. The size needs no conversion and is edited in place.
            int x = s.scrollx + e->pos[0], y = s.scrolly + e->pos[1];
            kq_winbox_squareeditormanage(&x, &y, &e->size[0], &e->size[1], &mode);
            e->pos[0] = x - s.scrollx;
            e->pos[1] = y - s.scrolly;
            frame([&] {
                kq_winbox_squareeditordisplay(s.scrollx + e->pos[0], s.scrolly + e->pos[1], e->size[0], e->size[1],
                                              kq_ge_squarecolour);
            });
            if (rightpressed() || kq_keyboard_getkey(kq_keyboard_virtualkeyesc) != 0)
                break;
        }
        // Dragging an edge past its opposite side leaves a negative size. The rectangle is turned
        // round to cover the same area: pos 100 with size -30 becomes pos 70 with size 30.
        // kq_grapheditor_eventcontains finds no point in an event with a negative size, so it
        // could not be picked again.
        kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(graph(), i);
        for (int k = 0; k < 2; k++)
            if (e->size[k] < 0) {
                e->pos[k] += e->size[k];
                e->size[k] = -e->size[k];
            }
        return;
    }
    do {
        kq_winbox_drawmenu(kq_ge_menubar);
        kq_mouse_displaydynamic();
    } while (!leftpressed());
    kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(graph(), i);
    // The view direction at the first press becomes one corner. The loop below rewrites the other
    // corner in every frame until the second press.
    e->pos[0] = s.viewanglex & kq_ge_anglemask;
    e->pos[1] = s.viewangley & kq_ge_anglemask;
    for (;;) {
        e = kq_grapheditor_getindexedevent(graph(), i);
        // In a world, size is the second view direction and not an extent, so it is the masked
        // angle itself and not a difference from pos.
        e->size[0] = s.viewanglex & kq_ge_anglemask;
        e->size[1] = s.viewangley & kq_ge_anglemask;
        frame();
        turnview();
        centremouse();
        if (leftpressed())
            break;
    }
}

// ---- view commands ----

void moveview()
{
    // The movement is applied before the stop test, so the frame that ends the mode still scrolls
    // the view.
    for (;;) {
        frame();
        state().scrollx += dx();
        state().scrolly += dy();
        if (rightpressed() || kq_keyboard_inkey() == kq_ge_keyescape)
            return;
    }
}

void rotateview()
{
    for (;;) {
        frame();
        turnview();
        centremouse();
        if (rightpressed() || kq_keyboard_inkey() == kq_ge_keyescape)
            return;
    }
}

void resetview()
{
    // The same start values as in kq_grapheditor_launch. Only the view changes; no element is
    // touched.
    state().scrollx = kq_ge_scrollx;
    state().scrolly = kq_ge_scrolly;
    state().viewanglex = 0;
    state().viewangley = 0;
}

void stretchall()
{
    // Factors are in 1/256, so 256 keeps the size, 128 halves it and 65536 is 256 times as large.
    // Cancelling one question puts that axis back to 256, and the other axis is still stretched.
    int fx = 256, fy = 256;
    if (kq_winbox_modify("X stretch", &fx, 1, 65536, -1, -1) < 0)
        fx = 256;
    if (kq_winbox_modify("Y stretch", &fy, 1, 65536, -1, -1) < 0)
        fy = 256;
    kq_grapheditor_stretch(graph(), fx, fy);
}

// Items 1 to 4 of both the "Edit" menu and the context menu.
bool viewcommand(int item)
{
    // Returns true when the item was a view command, so that both callers go on to their own items
    // only on false.
    switch (item) {
    case 1: moveview(); return true;
    case 2: rotateview(); return true;
    case 3: resetview(); return true;
    case 4: stretchall(); return true;
    default: return false;
    }
}

// ---- "File" ----

// A file selector's choice; empty when cancelled.
bool askfile(const char *title, const char *extension, char *path)
{
    // Emptied first because an empty path is the sign of a cancel; the selector's return value is
    // not used. The callers pass buffers of kq_grapheditor_namesize characters.
    path[0] = 0;
    kq_winbox_fileselect(title, extension, path, -1, -1);
    return path[0] != 0;
}

void filenew()
{
    // The file name is cleared along with the graph, so the new graph does not carry the name of
    // the file that was open before.
    state().filename[0] = 0;
    kq_grapheditor_free(graph());
    state().graph = kq_grapheditor_new();
    rebuild();
}

// The graph is replaced only once another has loaded: a cancel or a file
// that does not load keeps the graph and its file name.
void fileload()
{
    char kept[kq_grapheditor_namesize];
    kq_str_copysize(kept, state().filename, kq_grapheditor_namesize);
    // The name is emptied for the load and put back from kept only if nothing was loaded. The
    // graph in use is freed only after that result is known, and the tree is rebuilt in either
    // case.
    state().filename[0] = 0;
    kq_tgrapheditor *loaded = kq_grapheditor_editorload();
    if (loaded == nullptr) {
        kq_str_copysize(state().filename, kept, kq_grapheditor_namesize);
    } else {
        kq_grapheditor_free(graph());
        state().graph = loaded;
    }
    rebuild();
}

void filemerge()
{
    char path[kq_grapheditor_namesize];
    if (askfile("Merge grapheditor", "grp", path)) {
        kq_tgrapheditor *loaded = kq_grapheditor_load(path);
        if (loaded != nullptr) {
            // After the merge the loaded graph is still this method's own and is freed here. The
            // edited graph keeps its identity and its file name.
            kq_grapheditor_merge(graph(), loaded);
            kq_grapheditor_free(loaded);
        }
    }
    rebuild();
}

void filesavehtm()
{
    char path[kq_grapheditor_namesize];
    if (askfile("Save as htm", "htm", path))
        kq_grapheditor_savehtm(graph(), path);
}

// The world is replaced only once another has loaded.
void fileworld()
{
    char path[kq_grapheditor_namesize];
    if (!askfile("Load world3d file", "wld", path))
        return;
    kq_tworld3d *w = kq_world3d_load(path, nullptr);
    if (w == nullptr)
        return;
    // The former world is freed just before the pointer is replaced, so the graph does not go on
    // holding a freed world.
    kq_world3d_free(kq_grapheditor_getworld3d(graph()));
    kq_grapheditor_setworld3d(graph(), w);
}

void fileproperty()
{
    kq_tgrapheditor *g = graph();
    kq_twbwindow *w = kq_grapheditor_dialog("Property", 152, 42);
    if (w == nullptr)
        return;
    // The inputs are given pointers into the graph itself, so a change takes effect at once and
    // "Close" has nothing to apply. The graph must stay alive until the window is killed.
    kq_winbox_windowcreatecolorressource(w, "Color", "Color", 2, 13, &g->backgroundcolor[0],
                                         &g->backgroundcolor[1], &g->backgroundcolor[2], &g->backgroundcolor[3], 0);
    kq_grapheditor_button(w, "Bitmap", 93, 12);
    kq_grapheditor_button(w, "Close", 125, 29);
    kq_winbox_windowcreatelineressource(w, "Line0", "", 2, 25, 149, 0);
    kq_winbox_windowcreatecharinputressource(w, "Grapheditorname", "Name", 2, 2, 32, g->name, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Tinynode", "Tinynode", 40, 13, 1, 0, &g->flags, 0);
    kq_grapheditor_button(w, "Field", 125, 12);
    int x = -1, y = -1;
    for (;;) {
        kq_keyboard_inkey();
        if (kq_grapheditor_clicked(w, "Bitmap"))
            g->backgroundbitmap = kq_grapheditor_choosebitmap(g);
        if (kq_grapheditor_clicked(w, "Field"))
            g->field = kq_grapheditor_editfield(g->field);
        if (kq_grapheditor_clicked(w, "Close"))
            break;
        kq_winbox_windowdisplay(w);
        if (kq_winbox_windowtest(w, &x, &y) == -1)
            break;
    }
    kq_winbox_windowkill(w);
}

// 1 once "Exit" is confirmed.
int filecommand(int item)
{
    // Only a confirmed "Exit" gives 1. That value passes through kq_grapheditor_menucommand and
    // pass() and ends the loop in kq_grapheditor_launch; all other items give 0 and the editor
    // goes on.
    switch (item) {
    case 1: filenew(); break;
    case 2: fileload(); break;
    case 3: filemerge(); break;
    case 4: kq_grapheditor_editorsave(graph()); break;
    case 5: kq_grapheditor_editorsaveas(graph()); break;
    case 6: kq_grapheditor_editorsaveascompressed(graph()); break;
    case 7: filesavehtm(); break;
    case 8: fileworld(); break;
    case 9: fileproperty(); break;
    case 11: return kq_winbox_request("Do you want to quit graph editor?", -1, -1) == kq_winbox_requestok;
    default: break;
    }
    return 0;
}

// ---- "Edit" child menus ----

int choosenode()
{
    // The list is shown sorted, but the result is used as an index into the node table. A negative
    // result means that nothing was chosen, and the callers test for it.
    kq_tgrapheditor *g = graph();
    return kq_grapheditor_choose("Select node", g->nbnode, [&](int i) -> const char * { return g->nodes[i].name; },
                                 kq_winbox_selectsort);
}

int chooseevent()
{
    kq_tgrapheditor *g = graph();
    return kq_grapheditor_choose("Select event", kq_grapheditor_getnbevent(g),
                                 [&](int i) -> const char * { return kq_grapheditor_getindexedevent(g, i)->name; },
                                 kq_winbox_selectsort);
}

int choosepath()
{
    kq_tgrapheditor *g = graph();
    return kq_grapheditor_choose("Select path", kq_grapheditor_getnbpath(g),
                                 [&](int i) { return kq_path_getname(kq_grapheditor_getindexedpath(g, i)); },
                                 kq_winbox_selectsort);
}

// The child menu "Submenu" rolled out beside "Edit": 1 "Delete", 2
// "Property", 0 none.
int childmenu(int editcode)
{
    // The child menu is built for a single use and freed as soon as the choice is known. editcode
    // tells the bar which of its menus the child belongs to.
    kq_twinboxmenu *child = kq_winbox_createmenu();
    kq_winbox_addmenu(child, "Submenu", "Delete");
    kq_winbox_addmenu(child, "Submenu", "Property");
    const int chosen = kq_winbox_rollchildmenu(kq_ge_menubar, editcode, child, 0);
    kq_winbox_freemenu(child);
    return chosen;
}

// item is the "Edit" entry: 6 for nodes, 7 for events, otherwise paths. "Delete" asks for the
// element here. "Property" passes -1 for nodes and events, while a path has to be chosen first
// because kq_path_property needs the path itself.
void editchild(int item, int code)
{
    const int chosen = childmenu(code);
    kq_tgrapheditor *g = graph();
    if (chosen == 1) {
        if (item == 6) {
            const int i = choosenode();
            if (i >= 0)
                kq_grapheditor_deletenode(g, i);
        } else if (item == 7) {
            const int i = chooseevent();
            if (i >= 0)
                kq_grapheditor_deleteevent(g, i);
        } else {
            const int i = choosepath();
            if (i >= 0)
                kq_grapheditor_deletepath(g, i);
        }
    } else if (chosen == 2) {
        if (item == 6)
            kq_grapheditor_nodeproperty(g, -1);
        else if (item == 7)
            kq_grapheditor_eventproperty(g, -1);
        else {
            const int i = choosepath();
            if (i >= 0)
                kq_path_property(kq_grapheditor_getindexedpath(g, i));
        }
    } else {
        // No choice was made in the child menu, so nothing changed and the tree need not be
        // rebuilt.
        return;
    }
    rebuild();
}

// ---- "Refernc" ----

void refdialog(int index)
{
    kq_tgrapheditor *g = graph();
    kq_twbwindow *w = kq_grapheditor_dialog("Property", 300, 26);
    if (w == nullptr)
        return;
    // r points into the reference table, and the inputs below write through it for as long as the
    // window is open. Nothing in the loop may insert or delete a reference, or r and the inputs
    // would point at the wrong memory.
    kq_tgrapheditorref *r = &g->refs[index];
    kq_grapheditor_button(w, "Edit field", 254, 14);
    kq_winbox_windowcreatecolorressource(w, "Color", "Color", 33, 14, &r->color[0], &r->color[1], &r->color[2],
                                         &r->color[3], 0);
    kq_winbox_windowcreatecharinputressource(w, "Type", "Type", 2, 2, 64, r->type, 0);
    kq_grapheditor_button(w, "Copy field", 207, 14);
    kq_grapheditor_button(w, "Bitmap", 2, 14);
    int x = -1, y = -1;
    for (;;) {
        kq_winbox_windowdisplay(w);
        if (kq_grapheditor_clicked(w, "Bitmap"))
            r->bitmap = kq_grapheditor_choosebitmap(g);
        if (kq_grapheditor_clicked(w, "Copy field")) {
            const int c = kq_grapheditor_chooseref(g, kq_winbox_selectsort);
            if (c >= 0 && c < g->nbref && c != index) {
                // The copy is made before the old field is freed, and the reference then owns a
                // field of its own. The test above leaves out a cancelled choice, an index outside
                // the table and the reference itself.
                kq_tfield *copy = kq_field_copy(g->refs[c].field);
                kq_field_free(r->field);
                r->field = copy;
            }
        }
        if (kq_grapheditor_clicked(w, "Edit field"))
            r->field = kq_grapheditor_editfield(r->field, "Edit field");
        if (kq_winbox_windowtest(w, &x, &y) == -1)
            break;
    }
    kq_winbox_windowkill(w);
    kq_grapheditor_updatereference(g);
}

void refcommand(int item)
{
    kq_tgrapheditor *g = graph();
    switch (item) {
    case 1:
        if (kq_grapheditor_insertref(g) != nullptr)
            refdialog(g->nbref - 1);
        break;
    case 2:
        // Deletes one reference after another until the choice is cancelled or none is left. The
        // list is built again each time, so it shows the indices as they are after the last
        // deletion.
        while (g->nbref > 0) {
            const int i = kq_grapheditor_chooseref(g, kq_winbox_selectsort);
            if (i < 0)
                break;
            kq_grapheditor_deleteref(g, i);
        }
        break;
    case 3: {
        const int i = kq_grapheditor_chooseref(g, kq_winbox_selectsort);
        if (i < 0 || kq_grapheditor_insertref(g) == nullptr)
            break;
        // Both references are taken after the insertion, which may move the table. Index i stays
        // valid because the new entry goes to the end.
        kq_tgrapheditorref &from = g->refs[i], &to = g->refs[g->nbref - 1];
        kq_str_copysize(to.type, from.type, kq_grapheditor_namesize);
        kq_grapheditor_copycolor(to.color, from.color);
        to.bitmap = from.bitmap;
        to.field = kq_field_copy(from.field);
        refdialog(g->nbref - 1);
        break;
    }
    case 4: kq_grapheditor_freeref(g); break;
    case 5:
        if (g->nbref > 0) {
            const int i = kq_grapheditor_chooseref(g, kq_winbox_selectsort);
            if (i >= 0)
                refdialog(i);
        }
        break;
    default: break;
    }
}

// ---- "Bitmap" ----

void bitmapcommand(int item)
{
    kq_tgrapheditor *g = graph();
    if (item == 1) {
        kq_tbitmap *b = kq_winbox_applicationloadpicture();
        if (b != nullptr)
            kq_grapheditor_insertbitmap(g, b);
    } else if (item == 2) {
        // Goes on asking, so several bitmaps can be deleted in one go; a cancel ends it.
        for (;;) {
            const int i = kq_grapheditor_choosebitmap(g, "Select bitmap to delete", kq_winbox_selectsort);
            if (i < 0)
                break;
            kq_grapheditor_deletebitmap(g, i);
        }
    } else if (item == 3) {
        for (;;) {
            const int i = kq_grapheditor_choosebitmap(g, "Select bitmap", kq_winbox_selectsort);
            if (i < 0)
                break;
            kq_tbitmap *b = kq_grapheditor_getindexedbitmap(g, i);
            // The picture editor works on a copy. Its result is merged into b, so the bitmap
            // object in the graph's table stays the same one, and without a result b is left
            // unchanged.
            kq_tbitmap *copy = kq_bitmap_copy(b);
            kq_tbitmap *edited = kq_winbox_applicationeditpicture(copy);
            if (edited != nullptr)
                kq_bitmap_merge(b, edited);
            // The editor may hand back the very bitmap it was given. This test keeps that one from
            // being freed twice, since copy is freed just below.
            if (edited != copy)
                kq_bitmap_free(edited);
            kq_bitmap_free(copy);
        }
    }
}

void plugincommand(int item)
{
    if (item == 1)
        kq_tolvenar_pluginload();
    else if (item == 2)
        kq_tolvenar_pluginclose();
    else if (item == 3)
        kq_tolvenar_pluginlaunch("", nullptr, nullptr, nullptr);
}

// ---- context commands ----

int linkcolour(int c)
{
    // Inverts one component of the background so that the line stands out: 0 gives 255 and 200
    // gives 55. rubberline asks for components 1 to 3 and passes a fixed 255 as the first.
    return 255 - graph()->backgroundcolor[c];
}

void rubberline(float x0, float y0, float x1, float y1)
{
    kq_screen_drawline(x0, y0, x1, y1, 255, linkcolour(1), linkcolour(2), linkcolour(3), 0, 0, 0, 0, 0);
}

int chooselink(kq_tgrapheditornode &n)
{
    return kq_grapheditor_choose("Select link", n.nblink, [&](int i) -> const char * { return n.link[i].name; },
                                 kq_winbox_selectsort);
}

// The link of node source at index link, found again each time the tables
// may have moved.
kq_tgrapheditorlink *linkof(int source, int link)
{
    // Both indices are checked, so a chooser's result can be passed in unchecked: a cancelled
    // choice arrives as a negative link and gives null.
    kq_tgrapheditor *g = graph();
    if (source < 0 || source >= g->nbnode || link < 0 || link >= g->nodes[source].nblink)
        return nullptr;
    return &g->nodes[source].link[link];
}

// Takes over type, colour and field; the link's name and target stay as they are. The field is
// copied before the old one is freed, so the source is still intact while it is read.
void takelink(kq_tgrapheditorlink *l, const char *type, const int32_t *color, kq_tfield *field)
{
    kq_str_copysize(l->type, type, kq_grapheditor_namesize);
    kq_grapheditor_copycolor(l->color, color);
    kq_tfield *copy = kq_field_copy(field);
    kq_field_free(l->field);
    l->field = copy;
}

void linkdialog(int source, int link)
{
    kq_tgrapheditor *g = graph();
    kq_tgrapheditorlink *l = linkof(source, link);
    // No window is made when the indices lead to no link, so one null test covers both failures.
    kq_twbwindow *w = l != nullptr ? kq_grapheditor_dialog("Property", 300, 38) : nullptr;
    if (w == nullptr)
        return;
    // The name, type and colour inputs write straight into the link through l, so the node and
    // link tables have to stay in place until the window is killed.
    kq_winbox_windowcreatecharinputressource(w, "Name", "Name", 2, 2, 64, l->name, 0);
    kq_grapheditor_button(w, "Field", 274, 26);
    kq_winbox_windowcreatecolorressource(w, "Color", "Color", 2, 26, &l->color[0], &l->color[1], &l->color[2],
                                         &l->color[3], 0);
    kq_winbox_windowcreatecharinputressource(w, "Type", "Type", 2, 14, 64, l->type, 0);
    kq_grapheditor_button(w, "Import", 220, 26);
    kq_grapheditor_button(w, "Copy", 251, 26);
    int x = -1, y = -1;
    for (;;) {
        kq_grapheditor_updatereference(g);
        kq_winbox_windowdisplay(w);
        if (kq_grapheditor_clicked(w, "Import")) {
            const int r = kq_grapheditor_chooseref(g, kq_winbox_selectsort);
            if (r >= 0 && r < g->nbref)
                takelink(l, g->refs[r].type, g->refs[r].color, g->refs[r].field);
        }
        if (kq_grapheditor_clicked(w, "Copy")) {
            const int n = choosenode();
            if (n >= 0 && n < g->nbnode) {
                // Copying takes two steps: first a node, then one of its links. linkof turns a
                // cancelled second choice into null, and the comparison with l keeps the link from
                // being copied onto itself.
                const int k = chooselink(g->nodes[n]);
                kq_tgrapheditorlink *from = linkof(n, k);
                if (from != nullptr && from != l)
                    takelink(l, from->type, from->color, from->field);
            }
        }
        if (kq_grapheditor_clicked(w, "Field"))
            l->field = kq_grapheditor_editfield(l->field);
        if (kq_winbox_windowtest(w, &x, &y) == -1)
            break;
    }
    kq_winbox_windowkill(w);
}

void contextlink(int x, int y)
{
    const int source = nodeat(x, y);
    if (source < 0)
        return;
    kq_tgrapheditor *g = graph();
    const int w = kq_grapheditor_getglobalnodesizex(g), h = kq_grapheditor_getglobalnodesizey(g);
    for (;;) {
        frame([&] {
            const kq_tgrapheditornode &n = graph()->nodes[source];
            // Half the node's size is added so that the line starts at the middle of the source
            // node. Graph positions need the scroll added; the mouse position is on the screen
            // already.
            rubberline(static_cast<float>(state().scrollx + n.pos[0] + (w >> 1)),
                       static_cast<float>(state().scrolly + n.pos[1] + (h >> 1)),
                       static_cast<float>(kq_mouse_getposx(0)), static_cast<float>(kq_mouse_getposy(0)));
        });
        if (leftpressed())
            break;
    }
    // The target is searched under the pointer with the source left out, so a press on the source
    // itself, or on empty canvas, makes no link.
    const int target = nodeat(graphx(kq_mouse_getposx(0)), graphy(kq_mouse_getposy(0)), source);
    if (target < 0)
        return;
    kq_tgrapheditorlink *l = kq_grapheditor_nodeinsertlink(g, &g->nodes[source], target);
    if (l == nullptr)
        return;
    kq_grapheditor_linksetcolor(l, 255, 0, 128, 0);
    // The new link is the last in the source node's list. The dialog opens with the default colour
    // already set, so the user sees and can change it there.
    linkdialog(source, g->nodes[source].nblink - 1);
}

void contextcreateevent(int x, int y)
{
    kq_tgrapheditor *g = graph();
    if (kq_grapheditor_insertevent(g) == nullptr)
        return;
    const int i = kq_grapheditor_getnbevent(g) - 1;
    kq_tglobalgrapheditor &s = state();
    if (kq_grapheditor_getworld3d(g) == nullptr) {
        // The click gives the first corner, and sizeevent lets the user drag the rectangle from
        // there.
        kq_grapheditor_eventsetpos(kq_grapheditor_getindexedevent(g, i), x, y);
        sizeevent(i);
    } else {
        kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(g, i);
        e->pos[0] = s.viewanglex & kq_ge_anglemask;
        e->pos[1] = s.viewangley & kq_ge_anglemask;
        for (;;) {
            e = kq_grapheditor_getindexedevent(g, i);
            e->size[0] = s.viewanglex & kq_ge_anglemask;
            e->size[1] = s.viewangley & kq_ge_anglemask;
            frame();
            // The press is tested before the view turns again, so the angles stored above are
            // those of the frame the user saw when pressing.
            if (leftpressed())
                break;
            turnview();
            centremouse();
        }
        e = kq_grapheditor_getindexedevent(g, i);
        // Orders the two directions on each axis so that pos holds the larger angle and size the
        // smaller. Angles 100 and 300 end up as pos 300 and size 100, whichever was aimed at
        // first.
        for (int k = 0; k < 2; k++)
            if (e->pos[k] < e->size[k]) {
                const int t = e->pos[k];
                e->pos[k] = e->size[k];
                e->size[k] = t;
            }
    }
    kq_grapheditor_eventproperty(g, i);
    rebuild();
}

// One key of an event's interface description: its name, default value and control string. A null
// value stands for the name of the event's bitmap, which is known only when the command runs.
struct kq_tgeinterfacekey {
    const char *key, *value, *control;
};

// The invisible button is listed too: interfaces read it, and a control
// without it would normalise the value away.
constexpr kq_tgeinterfacekey kq_ge_eventkeys[] = {
    {"type", "label", "list(label,picture,button,invisiblebutton)"},
    {"enabled", "1", "bool"},
    {"hidden", "0", "bool"},
    {"bitmap", nullptr, "string"},
    {"render", "mh", "string"},
    {"text", "", "string"},
    {"localeid", "", "string"},
    {"textalign", "left", "list(left,center,right,justified)"},
    {"font", "", "string"},
};

void contextfillinterface(int x, int y)
{
    const int i = eventat(x, y);
    if (i < 0)
        return;
    kq_tgrapheditor *g = graph();
    char out[kq_grapheditor_namesize];
    if (g->field == nullptr)
        g->field = kq_field_new();
    // The keys are handled between kq_field_startheader and kq_field_insertheader, for the graph
    // here and for the event below. out is needed by the calls but not read: they are made for
    // their effect on the field.
    kq_field_startheader(g->field);
    kq_field_forcegetnamedkeyvalue(g->field, "interfacetype", 0, "3d", "list(2d,3d)", out);
    kq_field_forcegetnamedkeyvalue(g->field, "interfacesize", 0, "512,512", "int2", out);
    kq_field_insertheader(g->field);
    kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(g, i);
    if (e->field == nullptr)
        e->field = kq_field_new();
    kq_tbitmap *b = kq_grapheditor_getindexedbitmap(g, e->bitmap);
    // Becomes the default of the "bitmap" key. An event without a bitmap, marked by a negative
    // index, gets an empty name.
    const char *bitmapname = e->bitmap >= 0 && b != nullptr ? kq_bitmap_getname(b) : "";
    kq_field_startheader(e->field);
    for (const kq_tgeinterfacekey &k : kq_ge_eventkeys)
        kq_field_forcegetnamedkeyvalue(e->field, k.key, 0, k.value != nullptr ? k.value : bitmapname, k.control,
                                       out);
    kq_field_insertheader(e->field);
}

void contextcreatepath(int x, int y)
{
    kq_tpath *p = kq_path_new();
    if (p == nullptr)
        return;
    kq_path_setname(p, "path");
    // The property dialog comes before the first key is set and before the graph knows the path,
    // so the tree built at the end already shows the name given there.
    kq_path_property(p);
    kq_path_insertkey(p, 0);
    kq_path_setkey(p, 0, static_cast<float>(x), 0.0f, static_cast<float>(y), 0, 0, 0);
    // When the graph refuses the path, it still belongs to this method and must be freed here.
    // Otherwise it is the graph's and must not be.
    if (!kq_grapheditor_insertpath(graph(), p))
        kq_path_free(p);
    rebuild();
}

void contextinsertkey(int x, int y)
{
    kq_tgrapheditor *g = graph();
    const int count = kq_grapheditor_getnbpath(g);
    if (count <= 0)
        return;
    // With a single path there is nothing to ask and index 0 is used. With more, the list writes
    // the chosen path's index into i, and a cancel leaves every path unchanged.
    int i = 0;
    if (count > 1) {
        for (int k = 0; k < count; k++)
            kq_winbox_addselect(k, kq_path_getname(kq_grapheditor_getindexedpath(g, k)), 0);
        if (kq_winbox_listselect(&i, nullptr, -1, -1, 0) < 0)
            return;
    }
    kq_tpath *p = kq_grapheditor_getindexedpath(g, i);
    // The number of keys is also the index just past the last one, so the new key goes to the
    // path's end. It lies at the click, with height 0.
    const int k = kq_path_getnbkey(p);
    if (kq_path_insertkey(p, k) != nullptr)
        kq_path_setkey(p, k, static_cast<float>(x), 0.0f, static_cast<float>(y), 0, 0, 0);
}

void contextdelete(int x, int y)
{
    kq_tgrapheditor *g = graph();
    // A node comes before an event, and an event before a path key; at most one element is deleted
    // per command. eventat can open a selection list, so it runs only when no node was hit.
    const int n = nodeat(x, y);
    if (n >= 0) {
        kq_grapheditor_deletenode(g, n);
    } else {
        const int e = eventat(x, y);
        if (e >= 0) {
            kq_grapheditor_deleteevent(g, e);
        } else {
            const int count = kq_grapheditor_getnbpath(g);
            bool done = false;
            for (int i = 0; !done && i < count; i++) {
                kq_tpath *p = kq_grapheditor_getindexedpath(g, i);
                for (int k = 0; !done && k < kq_path_getnbkey(p); k++)
                    if (kq_grapheditor_keynear(p, k, x, y)) {
                        // The first key stands for the whole path: deleting it removes the path,
                        // while any other key is removed alone. done then ends both loops, so the
                        // count taken before the deletion is not used any further.
                        if (k == 0)
                            kq_grapheditor_deletepath(g, i);
                        else
                            kq_path_deletekey(p, k);
                        done = true;
                    }
            }
        }
    }
    rebuild();
}

void contextproperty(int x, int y)
{
    kq_tgrapheditor *g = graph();
    for (int i = 0; i < g->nbnode; i++) {
        const kq_tgrapheditornode &n = g->nodes[i];
        if (kq_grapheditor_nodecontains(g, &n, x, y)) {
            kq_grapheditor_nodeproperty(g, i);
            rebuild();
            return;
        }
        // The links of a node are tested right after the node itself, so a link label of a node
        // with a low index is found before a later node that covers the same spot.
        for (int k = 0; k < n.nblink; k++) {
            const int t = n.link[k].target;
            if (t < 0 || t >= g->nbnode)
                continue;
            // The spot that counts as the link's label is the midpoint of the two node positions,
            // moved by 64 and 16. For nodes at (0, 0) and (200, 100) that is (164, 66), and a
            // click within 10 of it opens the link's dialog.
            const float lx = static_cast<float>(((n.pos[0] + g->nodes[t].pos[0]) >> 1) + 64);
            const float ly = static_cast<float>(((n.pos[1] + g->nodes[t].pos[1]) >> 1) + 16);
            const float ex = static_cast<float>(x) - lx, ey = static_cast<float>(y) - ly;
            if (kq_driver_sqrt(ex * ex + ey * ey) <= static_cast<float>(kq_ge_labeldistance)) {
                linkdialog(i, k);
                rebuild();
                return;
            }
        }
    }
    // Paths are tried before events, so a path key lying on an event can still be reached.
    const int p = pathat(x, y);
    if (p >= 0) {
        kq_path_property(kq_grapheditor_getindexedpath(g, p));
    } else {
        const int e = eventat(x, y);
        if (e >= 0)
            kq_grapheditor_eventproperty(g, e);
    }
    rebuild();
}

// The element order of "Move" and "Copy": a node, a path, an event.
template <typename N, typename P, typename E> void firsthit(int x, int y, N node, P path, E event)
{
    // The search stops at the first kind that is hit. eventat comes last because it can ask the
    // user to choose among several events, which must not happen when a node or a path was meant.
    const int n = nodeat(x, y);
    if (n >= 0) {
        node(n);
        return;
    }
    const int p = pathat(x, y);
    if (p >= 0) {
        path(p);
        return;
    }
    const int e = eventat(x, y);
    if (e >= 0)
        event(e);
}

// Two corners in graph positions. The tests below rely on x0 <= x1 and y0 <= y1, which dragrect
// provides.
struct kq_tgerect {
    int x0, y0, x1, y1;
};

// The rectangle dragged from the right click's corner until a left press,
// in graph positions, ordered.
kq_tgerect dragrect(int x, int y)
{
    // The first corner in screen positions. It can be worked out once because the loop below does
    // not scroll.
    const int cx = state().scrollx + x, cy = state().scrolly + y;
    for (;;) {
        frame([&] {
            const float ax = static_cast<float>(cx), ay = static_cast<float>(cy);
            const float bx = static_cast<float>(kq_mouse_getposx(0)), by = static_cast<float>(kq_mouse_getposy(0));
            rubberline(ax, ay, bx, ay);
            rubberline(bx, ay, bx, by);
            rubberline(bx, by, ax, by);
            rubberline(ax, by, ax, ay);
        });
        if (leftpressed())
            break;
    }
    const int ex = graphx(kq_mouse_getposx(0)), ey = graphy(kq_mouse_getposy(0));
    // Orders the corners, so the drag may go in any direction: from x 50 to x 20 gives x0 = 20 and
    // x1 = 50.
    return {x < ex ? x : ex, y < ey ? y : ey, x < ex ? ex : x, y < ey ? ey : y};
}

// The whole node has to lie within the rectangle, not just its position. Touching the left or top
// border is allowed; the right and bottom edges must stay strictly inside.
bool nodeinside(kq_tgrapheditor *g, const kq_tgrapheditornode &n, const kq_tgerect &r)
{
    return n.pos[0] >= r.x0 && n.pos[1] >= r.y0 && n.pos[0] + kq_grapheditor_getglobalnodesizex(g) < r.x1 &&
           n.pos[1] + kq_grapheditor_getglobalnodesizey(g) < r.y1;
}

bool eventinside(const kq_tgrapheditorevent &e, const kq_tgerect &r)
{
    return e.pos[0] >= r.x0 && e.pos[1] >= r.y0 && e.pos[0] + e.size[0] < r.x1 && e.pos[1] + e.size[1] < r.y1;
}

// Only the first key decides, with a margin of kq_ge_near on each side; later keys may lie
// outside. A path without keys is not selected. The rectangle's y is compared with the key's z.
bool pathinside(kq_tpath *p, const kq_tgerect &r)
{
    float kx = 0, ky = 0, kz = 0;
    int ax = 0, ay = 0, az = 0;
    if (kq_path_getnbkey(p) <= 0)
        return false;
    kq_path_getkey(p, 0, &kx, &ky, &kz, &ax, &ay, &az);
    return kx - kq_ge_near >= static_cast<float>(r.x0) && kz - kq_ge_near >= static_cast<float>(r.y0) &&
           kx + kq_ge_near < static_cast<float>(r.x1) && kz + kq_ge_near < static_cast<float>(r.y1);
}

enum kq_tgeselect { selectdelete, selectmove, selectcopy };

template <typename C> std::vector<int> collect(int count, C inside)
{
    // The indices come out in ascending order. The deletion in contextselect depends on that.
    std::vector<int> found;
    for (int i = 0; i < count; i++)
        if (inside(i))
            found.push_back(i);
    return found;
}

// The copies of the collected elements, made from the last to the first.
template <typename C> std::vector<int> copies(const std::vector<int> &from, C copy)
{
    std::vector<int> made;
    // Counting down with an unsigned index: the test reads k before it is lowered, so the body
    // sees size - 1 down to 0 and an empty list is skipped. A copy that failed is left out, so the
    // result can be shorter than the input.
    for (size_t k = from.size(); k-- > 0;) {
        const int c = copy(from[k]);
        if (c >= 0)
            made.push_back(c);
    }
    return made;
}

void contextselect(int x, int y, kq_tgeselect kind)
{
    kq_tgrapheditor *g = graph();
    const kq_tgerect r = dragrect(x, y);
    // All three lists are collected before anything changes, so their indices refer to the same
    // state of the graph.
    std::vector<int> nodes = collect(g->nbnode, [&](int i) { return nodeinside(g, g->nodes[i], r); });
    std::vector<int> events = collect(kq_grapheditor_getnbevent(g), [&](int i) {
        return eventinside(*kq_grapheditor_getindexedevent(g, i), r);
    });
    std::vector<int> paths = collect(kq_grapheditor_getnbpath(g), [&](int i) {
        return pathinside(kq_grapheditor_getindexedpath(g, i), r);
    });
    if (kind == selectdelete) {
        // Runs from the highest index to the lowest. With nodes 2 and 5 selected, deleting 2 first
        // would turn node 5 into node 4 and the next call would hit the wrong one.
        for (size_t k = nodes.size(); k-- > 0;)
            kq_grapheditor_deletenode(g, nodes[k]);
        for (size_t k = events.size(); k-- > 0;)
            kq_grapheditor_deleteevent(g, events[k]);
        for (size_t k = paths.size(); k-- > 0;)
            kq_grapheditor_deletepath(g, paths[k]);
        rebuild();
        return;
    }
    // Deletion takes nodes, events and paths together. Moving and copying handle a single kind:
    // the nodes if there are any, else the paths, else the events.
    const bool copy = kind == selectcopy;
    if (!nodes.empty()) {
        // The list now holds the copies' indices, so the mouse moves the copies and the selected
        // nodes stay where they are. Paths and events are treated the same way below.
        if (copy)
            nodes = copies(nodes, copynodeat);
        untilleft([&](int mx, int my) {
            for (int i : nodes) {
                graph()->nodes[i].pos[0] += mx;
                graph()->nodes[i].pos[1] += my;
            }
        });
        for (int i : nodes)
            snapnode(graph()->nodes[i]);
    } else if (!paths.empty()) {
        if (copy)
            paths = copies(paths, copypathat);
        untilleft([&](int mx, int my) {
            for (int i : paths)
                kq_path_move(kq_grapheditor_getindexedpath(graph(), i), static_cast<float>(mx), 0.0f,
                             static_cast<float>(my));
        });
    } else {
        if (copy)
            events = copies(events, copyeventat);
        untilleft([&](int mx, int my) {
            for (int i : events) {
                kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(graph(), i);
                e->pos[0] += mx;
                e->pos[1] += my;
            }
        });
    }
    // Moving changes positions only, so indices and names in the tree still fit. Copies are new
    // elements and need a new tree.
    if (copy)
        rebuild();
}

void contextcreatenode(int x, int y)
{
    kq_tgrapheditor *g = graph();
    kq_tgrapheditornode *n = kq_grapheditor_insertnode(g);
    if (n == nullptr)
        return;
    n->pos[0] = kq_grapheditor_snap(x);
    n->pos[1] = kq_grapheditor_snap(y);
    n->bitmap = -1;
    // The index is used from here on and not n, since the dialog works on the graph as a whole.
    // The tree is built after the dialog, when the name is settled.
    kq_grapheditor_nodeproperty(g, g->nbnode - 1);
    rebuild();
}

void contextcopyref(int x, int y)
{
    kq_tgrapheditor *g = graph();
    const int n = nodeat(x, y);
    if (n < 0 || g->nbref <= 0)
        return;
    const int r = kq_grapheditor_chooseref(g, kq_winbox_selectsort);
    if (r < 0 || r >= g->nbref)
        return;
    kq_tgrapheditornode &node = g->nodes[n];
    const kq_tgrapheditorref &ref = g->refs[r];
    kq_str_copysize(node.type, ref.type, kq_grapheditor_namesize);
    kq_grapheditor_copycolor(node.color, ref.color);
    node.bitmap = ref.bitmap;
    // The node gets its own copy of the reference's field, made before its old one is freed. Name,
    // position and links are kept; type, colour, bitmap and field are replaced.
    kq_tfield *copy = kq_field_copy(ref.field);
    kq_field_free(node.field);
    node.field = copy;
}

// Shared by "Unlink" with remove true and "Link property" with remove false. Both first find the
// node under the click and then ask which of its links is meant.
void contextunlink(int x, int y, bool remove)
{
    const int n = nodeat(x, y);
    if (n < 0)
        return;
    kq_tgrapheditornode &node = graph()->nodes[n];
    const int k = chooselink(node);
    if (k < 0 || k >= node.nblink)
        return;
    if (remove)
        kq_grapheditor_nodedeletelink(&node, k);
    else
        linkdialog(n, k);
}

// ---- the frame loop ----

void treeproperty(int kind, int i)
{
    // The kinds stored in the tree are 1 for a node, 2 for an event and 3 for a path. Lines of
    // another kind have no dialog, and nothing happens for them.
    kq_tgrapheditor *g = graph();
    if (kind == 1)
        kq_grapheditor_nodeproperty(g, i);
    else if (kind == 2)
        kq_grapheditor_eventproperty(g, i);
    else if (kind == 3)
        kq_path_property(kq_grapheditor_getindexedpath(g, i));
    else
        return;
    rebuild();
}

bool confirmdelete(const char *what)
{
    return kq_winbox_request(what, -1, -1) == kq_winbox_requestok;
}

void treepopup(int kind, int i)
{
    kq_twinboxmenu *popup = kq_winbox_createmenu();
    for (const char *item : {"Edit", "Move", "Copy", "Delete", "Property"})
        kq_winbox_addmenu(popup, "Submenu", item);
    // The popup opens on any line of the tree, but its choice is carried out only for kinds 1 to
    // 3, tested below after the menu has been freed.
    const int chosen = kq_winbox_rollmenu(popup, 0, kq_mouse_getposx(0), kq_mouse_getposy(0));
    kq_winbox_freemenu(popup);
    if (kind < 1 || kind > 3)
        return;
    kq_tgrapheditor *g = graph();
    switch (chosen) {
    case 1:
        // "Edit" has an effect on events alone, where it starts the same sizing as "Edit event" of
        // the context menu.
        if (kind == 2)
            sizeevent(i);
        break;
    case 2:
        kind == 1 ? movenode(i) : kind == 3 ? movepath(i) : moveevent(i);
        break;
    case 3:
        kind == 1 ? copynode(i) : kind == 3 ? copypath(i) : copyevent(i);
        rebuild();
        break;
    case 4:
        // The kind and the answer are tested together, so a refused question falls through to the
        // last branch and leaves without rebuilding the tree.
        if (kind == 1 && confirmdelete("Do you want delete node?"))
            kq_grapheditor_deletenode(g, i);
        else if (kind == 2 && confirmdelete("Do you want delete event?"))
            kq_grapheditor_deleteevent(g, i);
        else if (kind == 3 && confirmdelete("Do you want delete path?"))
            kq_grapheditor_deletepath(g, i);
        else
            break;
        rebuild();
        break;
    case 5: treeproperty(kind, i); break;
    default: break;
    }
}

void middlemode()
{
    // Asked once, as the loop offers no way to load or drop a world. With one the mouse turns the
    // view, without one it scrolls the canvas, until Escape.
    const bool world = kq_grapheditor_getworld3d(graph()) != nullptr;
    for (;;) {
        frame();
        if (kq_keyboard_inkey() == kq_ge_keyescape)
            return;
        if (world) {
            turnview();
            centremouse();
        } else {
            state().scrollx += dx();
            state().scrolly += dy();
        }
    }
}

void contextmenu()
{
    // The position is read before the menu opens, because the pointer moves away to choose an
    // item. The command then applies to the place that was clicked.
    const int mx = kq_mouse_getposx(0), my = kq_mouse_getposy(0);
    const int item = kq_winbox_rollmenu(kq_ge_contextmenu, 0, mx, my);
    if (item > 0)
        kq_grapheditor_contextcommand(item, graphx(mx), graphy(my));
}

void makeleftwindow()
{
    kq_tglobalgrapheditor &s = state();
    const int h = kq_screen_getsizey();
    // The window takes the upper half of the space below the 19 rows of the bar. For a screen 768
    // high that is (768 - 19) >> 1 = 374.
    const int half = (h - 19) >> 1;
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Leftwindow", 130, half, nullptr, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    s.leftwindow = kq_winbox_windowcreate("Leftwindow", b, nullptr, kq_wbwindow_flagnoheader | kq_wbwindow_flaglockposx,
                                          0, 19);
    // Without a window nothing has taken over the bitmap, so it is freed here.
    if (s.leftwindow == nullptr) {
        kq_bitmap_free(b);
        return;
    }
    // The scroller keeps its state in s.vscroller, and pass() gives element 2 of it, together with
    // the same element of s.hscroller, to the tree as its scroll position.
    kq_winbox_windowcreatevscrollerressource(s.leftwindow, "Vscroller", "", 118, 2, (h - 229) >> 3, &s.vscroller[0],
                                             &s.vscroller[1], 10, &s.vscroller[2], &s.vscroller[3], 0);
    kq_winbox_windowcreatehscrollerressource(s.leftwindow, "Hscroller", "", 1, half - 12, 0, &s.hscroller[0],
                                             &s.hscroller[1], 10, &s.hscroller[2], &s.hscroller[3], 0);
    kq_winbox_windowcreatewhiteboxressource(s.leftwindow, "Tree", "", 2, 2, 113, half - 18, 0);
}

// One pass; 1 once "Exit" is confirmed.
int pass()
{
    kq_tglobalgrapheditor &s = state();
    kq_tgrapheditor *g = graph();
    kq_grapheditor_startdisplay(g);
    kq_grapheditor_display(g);
    kq_grapheditor_stopdisplay(g);
    kq_winbox_drawmenu(kq_ge_menubar);
    int x = 0, y = 0;
    kq_winbox_windowtestdynamic(s.leftwindow, &x, &y);
    int code = kq_winbox_menu(kq_ge_menubar);
    // The part of the code below kq_winbox_menucode is the item number; 0 means that no item was
    // chosen.
    const bool chosen = code >= 0 && (code & (kq_winbox_menucode - 1)) != 0;
    // The press that chose an item of a menu dropped over the tree is the
    // menu's: the tree under it would take it and the command be lost.
    const int item = chosen ? -1
                            : kq_winbox_windowmanagetree(s.leftwindow, "Tree", s.treeselect, s.treeline,
                                                         s.hscroller[2], s.vscroller[2]);
    // A press on a tree line opens its dialog or popup, using the kind and index stored with that
    // line. The value -1 means that no line was hit or that the tree was not asked.
    if (item != -1) {
        code = -1;
        const int value = kq_winbox_gettreeselectindex(s.treeselect, item);
        const int kind = kq_winbox_gettreeselectid(s.treeselect, item);
        if (leftpressed())
            treeproperty(kind, value);
        else if (rightpressed())
            treepopup(kind, value);
    }
    // A press over the left window, below the bar, ends here, whether or not it hit a tree line.
    // Without clearing the buttons, the tests further down would also take it as a click on the
    // canvas hidden behind the window.
    if ((leftpressed() || rightpressed()) && kq_mouse_getposx(0) <= kq_ge_leftedge &&
        kq_mouse_getposy(0) >= kq_ge_scrolly) {
        kq_mouse_setleftbutton(0, 0);
        kq_mouse_setrightbutton(0, 0);
    }
    if (chosen)
        return kq_grapheditor_menucommand(code);
    // At most one gesture starts per pass, with the left button first, then the middle and then
    // the right. Each runs its own frame loop and returns when it is finished.
    if (leftpressed())
        kq_grapheditor_canvasclick(graphx(kq_mouse_getposx(0)), graphy(kq_mouse_getposy(0)));
    else if (kq_mouse_getmiddlebutton(0) == 1)
        middlemode();
    else if (rightpressed())
        contextmenu();
    return 0;
}

} // namespace

// The box is half open: the right and bottom edges no longer belong to it, so a point between two
// adjoining nodes belongs to one of them. The size is the same for all nodes of a graph.
int kq_grapheditor_nodecontains(kq_tgrapheditor *graph, const kq_tgrapheditornode *node, int x, int y)
{
    if (node == nullptr)
        return 0;
    const int w = kq_grapheditor_getglobalnodesizex(graph), h = kq_grapheditor_getglobalnodesizey(graph);
    return x >= node->pos[0] && x < node->pos[0] + w && y >= node->pos[1] && y < node->pos[1] + h;
}

// Half open like the node test. An event whose width or height is 0 or less contains no point.
int kq_grapheditor_eventcontains(const kq_tgrapheditorevent *event, int x, int y)
{
    if (event == nullptr)
        return 0;
    return x >= event->pos[0] && x < event->pos[0] + event->size[0] && y >= event->pos[1] &&
           y < event->pos[1] + event->size[1];
}

int kq_grapheditor_keynear(kq_tpath *path, int key, int x, int y)
{
    if (path == nullptr || key < 0 || key >= kq_path_getnbkey(path))
        return 0;
    float kx = 0, ky = 0, kz = 0;
    int ax = 0, ay = 0, az = 0;
    kq_path_getkey(path, key, &kx, &ky, &kz, &ax, &ay, &az);
    // The key is cut to whole numbers, which gives a square of 8 by 8 positions. The canvas y is
    // compared with the key's z, and the height plays no part.
    const int ix = static_cast<int>(kx), iz = static_cast<int>(kz);
    return x >= ix - kq_ge_near && x < ix + kq_ge_near && y >= iz - kq_ge_near && y < iz + kq_ge_near;
}

// Tests the first key only. The comparison is made in floats, so a key at 100.5 accepts the whole
// positions 97 to 104.
int kq_grapheditor_pathnear(kq_tpath *path, int x, int y)
{
    if (path == nullptr || kq_path_getnbkey(path) <= 0)
        return 0;
    float kx = 0, ky = 0, kz = 0;
    int ax = 0, ay = 0, az = 0;
    kq_path_getkey(path, 0, &kx, &ky, &kz, &ax, &ay, &az);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    return fx >= kx - kq_ge_near && fx < kx + kq_ge_near && fy >= kz - kq_ge_near && fy < kz + kq_ge_near;
}

void kq_grapheditor_stretch(kq_tgrapheditor *graph, int fx, int fy)
{
    if (graph == nullptr)
        return;
    // Fixed point with 8 fraction bits; the shift rounds towards minus
    // infinity, in 64 bits so that no product overflows.
    const auto scale = [](int v, int f) {
        return static_cast<int>((static_cast<int64_t>(v) * f) >> 8);
    };
    // Positions are scaled about the graph's origin: 300 with factor 128 becomes 150, and -3
    // becomes -2. Nodes keep their common size, while events are scaled in both position and size.
    for (int i = 0; i < graph->nbnode; i++) {
        graph->nodes[i].pos[0] = scale(graph->nodes[i].pos[0], fx);
        graph->nodes[i].pos[1] = scale(graph->nodes[i].pos[1], fy);
    }
    const int nbevent = kq_grapheditor_getnbevent(graph);
    for (int i = 0; i < nbevent; i++) {
        kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(graph, i);
        e->pos[0] = scale(e->pos[0], fx);
        e->size[0] = scale(e->size[0], fx);
        e->pos[1] = scale(e->pos[1], fy);
        e->size[1] = scale(e->size[1], fy);
    }
    // 0.00390625 is 1/256, so keys get the same factors as nodes and events but keep their
    // fractions. Height and angles go back unchanged.
    const float sx = static_cast<float>(fx) * 0.00390625f, sy = static_cast<float>(fy) * 0.00390625f;
    const int nbpath = kq_grapheditor_getnbpath(graph);
    for (int i = 0; i < nbpath; i++) {
        kq_tpath *p = kq_grapheditor_getindexedpath(graph, i);
        for (int k = 0; k < kq_path_getnbkey(p); k++) {
            float x = 0, y = 0, z = 0;
            int ax = 0, ay = 0, az = 0;
            kq_path_getkey(p, k, &x, &y, &z, &ax, &ay, &az);
            kq_path_setkey(p, k, x * sx, y, z * sy, ax, ay, az);
        }
    }
}

void kq_grapheditor_canvasclick(int x, int y)
{
    kq_tgrapheditor *g = graph();
    if (g == nullptr)
        return;
    // Moves while the button is down, the release frame's movement included.
    const auto drag = [](auto step) {
        for (;;) {
            frame();
            step(dx(), dy());
            if (kq_mouse_getleftbutton(0) == 0)
                return;
        }
    };
    // The order decides what a click grabs: a node, then a path key, then an event, and last the
    // canvas itself. Each branch drags while the button is held and then returns.
    const int n = nodeat(x, y);
    if (n >= 0) {
        drag([&](int mx, int my) {
            graph()->nodes[n].pos[0] += mx;
            graph()->nodes[n].pos[1] += my;
        });
        snapnode(graph()->nodes[n]);
        return;
    }
    const int nbpath = kq_grapheditor_getnbpath(g);
    for (int i = 0; i < nbpath; i++) {
        kq_tpath *p = kq_grapheditor_getindexedpath(g, i);
        // All keys of a path are tested, and only the key that was hit moves. This differs from
        // the "Move" command, which finds a path by its first key and moves it whole.
        for (int k = 0; k < kq_path_getnbkey(p); k++) {
            if (!kq_grapheditor_keynear(p, k, x, y))
                continue;
            drag([&](int mx, int my) {
                float kx = 0, ky = 0, kz = 0;
                int ax = 0, ay = 0, az = 0;
                kq_path_getkey(p, k, &kx, &ky, &kz, &ax, &ay, &az);
                kq_path_setkey(p, k, kx + static_cast<float>(mx), ky, kz + static_cast<float>(my), ax, ay, az);
            });
            return;
        }
    }
    const int nbevent = kq_grapheditor_getnbevent(g);
    for (int i = 0; i < nbevent; i++) {
        // The first event that contains the point is taken without asking; a selection list as in
        // eventat would get in the way of a drag with the button held down.
        if (!kq_grapheditor_eventcontains(kq_grapheditor_getindexedevent(g, i), x, y))
            continue;
        drag([&](int mx, int my) {
            kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(graph(), i);
            e->pos[0] += mx;
            e->pos[1] += my;
        });
        if (!kq_grapheditor_istinynode(graph())) {
            kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(graph(), i);
            e->pos[0] = kq_grapheditor_snap(e->pos[0]);
            e->pos[1] = kq_grapheditor_snap(e->pos[1]);
        }
        return;
    }
    drag([&](int mx, int my) {
        state().scrollx += mx;
        state().scrolly += my;
    });
}

int kq_grapheditor_menucommand(int code)
{
    if (graph() == nullptr || code < 0)
        return 0;
    // A code is menu * kq_winbox_menucode + item. The code kq_winbox_menucode + 6 gives menu 1 and
    // item 6, which is "Node" in "Edit".
    const int menu = code / kq_winbox_menucode, item = code % kq_winbox_menucode;
    switch (menu) {
    case menufile: return filecommand(item);
    case menuedit:
        // Items 1 to 4 are done by viewcommand. Only 6 to 8 open a child menu, which needs the
        // code of "Edit" itself, without an item.
        if (!viewcommand(item) && item >= 6 && item <= 8)
            editchild(item, menuedit * kq_winbox_menucode);
        break;
    case menuref: refcommand(item); break;
    case menubitmap: bitmapcommand(item); break;
    case menuplugin: plugincommand(item); break;
    default: break;
    }
    return 0;
}

void kq_grapheditor_contextcommand(int item, int x, int y)
{
    // x and y are graph positions of the right click. View commands do not need them and are
    // handled first, for they have the same numbers as in the "Edit" menu.
    if (graph() == nullptr || viewcommand(item))
        return;
    switch (item) {
    case 6: contextcreatenode(x, y); break;
    case 7: contextcopyref(x, y); break;
    case 9: contextlink(x, y); break;
    case 10: contextunlink(x, y, true); break;
    case 11: contextunlink(x, y, false); break;
    case 13: contextcreateevent(x, y); break;
    case 14: {
        const int e = eventat(x, y);
        if (e >= 0)
            sizeevent(e);
        break;
    }
    case 15:
    case 16: {
        const int e = eventat(x, y);
        // "Event to front" passes the number of events as the new position and "Event to back"
        // passes 0.
        if (e >= 0)
            kq_grapheditor_eventmovetopos(graph(), e, item == 15 ? kq_grapheditor_getnbevent(graph()) : 0);
        break;
    }
    case 17: contextfillinterface(x, y); break;
    case 19: contextcreatepath(x, y); break;
    case 20: contextinsertkey(x, y); break;
    case 22: contextdelete(x, y); break;
    case 23: contextselect(x, y, selectdelete); break;
    case 24: firsthit(x, y, movenode, movepath, moveevent); break;
    case 25: contextselect(x, y, selectmove); break;
    case 26:
        // The three copy gestures do not rebuild the tree themselves, so it is done here;
        // treepopup does the same for its own "Copy".
        firsthit(x, y, copynode, copypath, copyevent);
        rebuild();
        break;
    case 27: contextselect(x, y, selectcopy); break;
    case 28: contextproperty(x, y); break;
    default: break;
    }
}

// Takes over the graph and returns the one being edited at the end. That can be a different one,
// since "New" and "Load" free the graph they replace, so a caller must use the result and forget
// the pointer it passed in. A null argument starts an empty graph.
kq_tgrapheditor *kq_grapheditor_launch(kq_tgrapheditor *graph)
{
    kq_tglobalgrapheditor &s = state();
    // One editor at a time: a plugin's launch from inside it would share
    // the state.
    if (s.graph != nullptr)
        return graph;
    s.filename[0] = 0;
    s.graph = graph != nullptr ? graph : kq_grapheditor_new();
    if (s.graph == nullptr)
        return nullptr;
    s.scrollx = kq_ge_scrollx;
    s.scrolly = kq_ge_scrolly;
    s.viewanglex = s.viewangley = 0;
    for (int k = 0; k < 4; k++)
        s.vscroller[k] = s.hscroller[k] = 0;
    // The count must equal the number of menus in kq_ge_bar: a menu added there needs a higher
    // number here and a value in kq_tgemenu.
    kq_ge_menubar = makemenu(kq_ge_bar, 5);
    kq_ge_contextmenu = makemenu(&kq_ge_context, 1);
    // The window has to exist before the first pass, which reads the tree from it; the tree is
    // then filled by rebuild().
    makeleftwindow();
    rebuild();
    while (pass() == 0) {
    }
    // The tree, its lines, the window and the menus belong to this session and are released here.
    // The pointers are set to null so that the next launch starts afresh.
    if (s.treeselect != nullptr)
        kq_winbox_closetreeselect(s.treeselect);
    s.treeselect = nullptr;
    kq_stringarray_free(s.treeline);
    s.treeline = nullptr;
    kq_winbox_windowkill(s.leftwindow);
    s.leftwindow = nullptr;
    kq_winbox_freemenu(kq_ge_menubar);
    kq_winbox_freemenu(kq_ge_contextmenu);
    kq_ge_menubar = kq_ge_contextmenu = nullptr;
    kq_tgrapheditor *result = s.graph;
    // Clearing the graph marks the editor as closed, which lets a later launch run. From here on
    // the graph belongs to the caller.
    s.graph = nullptr;
    return result;
}

void kq_grapheditor_editfieldgraph(kq_tfield *field)
{
    if (field == nullptr)
        return;
    // Detached while edited: "New" and "Load" may free it.
    kq_tgrapheditor *g = kq_field_getgrapheditor(field);
    kq_field_setgrapheditor(field, nullptr);
    // The result replaces g because the graph that was detached may be gone by now. Whatever comes
    // back is attached to the field again at the end.
    g = kq_grapheditor_launch(g);
    if (g != nullptr && g->nbnode == 0 && g->nbbitmap == 0 && g->nbref == 0) {
        kq_grapheditor_free(g);
        g = nullptr;
    }
    kq_field_setgrapheditor(field, g);
}

int kq_grapheditor_tool(const char *name)
{
    kq_tgrapheditor *g = kq_grapheditor_load(name);
    if (g == nullptr)
        return 0;
    // Frees the graph that the editor returns and not g, which may have been freed during the
    // session. Nothing is saved here: changes reach a file only through the save commands. The
    // result 1 tells that the file was loaded.
    kq_grapheditor_free(kq_grapheditor_launch(g));
    return 1;
}
