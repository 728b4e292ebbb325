// The node and event property dialogs, and the reference prototypes
// carried into the nodes and links of their type.
#include "kq_grapheditor.h"
#include "kq_grapheditor_local.h"

#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_keyboard.h"
#include "kq_str.h"
#include "kq_winbox.h"
#include "kq_winboxfield.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"

namespace {

// Two dialogs edit a node or an event through controls that point straight at the record's own
// members, so there is no separate apply step. The public property calls settle the index first,
// asking the user when it is -1, and then run the matching dialog loop until its window goes away.
// Alongside them, the reference pass walks the nodes and their links and copies colour and keys
// from each reference of the same type. The node dialog runs that pass on each turn of its loop,
// so a type that matches a reference pulls in its look at once.
constexpr int kq_grapheditor_dialogsizex = 300;
constexpr int kq_grapheditor_dialogsizey = 38;
constexpr int kq_grapheditor_inputlength = 64;
constexpr int kq_grapheditor_numberlength = 5;
// Positions may be negative, while the size inputs start at 0; both share the upper bound below.
constexpr int kq_grapheditor_posmin = -65536;
constexpr int kq_grapheditor_valuemax = 65535;

bool sametype(const char *a, const char *b)
{
    return kq_str_cmpcase(a, b) == 0;
}

// A key whose name comes back null matches nothing, not even another null, so align treats it as
// missing.
bool samekey(kq_tfield *a, int i, kq_tfield *b, int k)
{
    const char *x = kq_field_getindexedkeyname(a, i), *y = kq_field_getindexedkeyname(b, k);
    return x != nullptr && y != nullptr && kq_str_cmpcase(x, y) == 0;
}

// The target's keys brought to the ref's names and order: a key already
// in place takes the ref's control and keeps its value, one further down
// moves up by deleting what stands before it, a missing one is inserted.
void align(kq_tfield *target, kq_tfield *ref)
{
    // A node or link without a field stays without one, even when the ref has keys.
    if (target == nullptr || target == ref)
        return;
    const int count = kq_field_getnbkey(ref);
    // With ref keys A, B, C and target keys B, X, A, the first pass finds A at 2 and deletes B and
    // X. B and C are then inserted with the ref's values, so the target's old value for B is gone.
    for (int k = 0; k < count; k++) {
        if (k < kq_field_getnbkey(target) && samekey(target, k, ref, k)) {
            kq_field_setindexedkeycontrol(target, k, kq_field_getindexedkeycontrol(ref, k));
            continue;
        }
        int later = -1;
        for (int j = k + 1; j < kq_field_getnbkey(target) && later < 0; j++)
            if (samekey(target, j, ref, k))
                later = j;
        if (later >= 0) {
            // The index stays at k because each deletion brings the next key down into that place.
            for (int j = k; j < later; j++)
                kq_field_deletekey(target, k);
            continue;
        }
        kq_field_insertindexedkey(target, k, kq_field_getindexedkeyname(ref, k), kq_field_getindexedkeyvalue(ref, k),
                                  kq_field_getindexedkeycontrol(ref, k));
    }
    // The first count keys now follow the ref, so what is left beyond them is unknown to it and
    // goes.
    while (kq_field_getnbkey(target) > count)
        kq_field_deletekey(target, count);
}

void copycolor(int32_t *to, const int32_t *from)
{
    kq_grapheditor_copycolor(to, from);
}

int choosebitmap(kq_tgrapheditor *g)
{
    return kq_grapheditor_choosebitmap(g);
}

// The callers check the returned index against the node count before they use it.
int choosenode(kq_tgrapheditor *g)
{
    return kq_grapheditor_choose("Select node", g->nbnode, [&](int i) -> const char * { return g->nodes[i].name; });
}

int chooseevent(kq_tgrapheditor *g)
{
    return kq_grapheditor_choose("Select event", kq_grapheditor_getnbevent(g),
                                 [&](int i) -> const char * { return kq_grapheditor_getindexedevent(g, i)->name; });
}

kq_tfield *editfield(kq_tfield *field)
{
    return kq_grapheditor_editfield(field);
}

// What "Import" and "Copy" carry over: type, colour, bitmap and a copy of
// the field.
void takeprototype(kq_tgrapheditornode &n, const char *type, const int32_t *color, int bitmap, kq_tfield *field)
{
    kq_str_copysize(n.type, type, kq_grapheditor_namesize);
    copycolor(n.color, color);
    n.bitmap = bitmap;
    // The copy is made before the old field is freed, so the source may even be the node's own
    // field. The source keeps its field; the node owns the copy.
    kq_tfield *copy = kq_field_copy(field);
    kq_field_free(n.field);
    n.field = copy;
}

kq_twbwindow *dialog(const char *title)
{
    return kq_grapheditor_dialog(title, kq_grapheditor_dialogsizex, kq_grapheditor_dialogsizey);
}

void button(kq_twbwindow *w, const char *name, int x, int y)
{
    kq_grapheditor_button(w, name, x, y);
}

bool clicked(kq_twbwindow *w, const char *name)
{
    return kq_grapheditor_clicked(w, name);
}

// Holds a reference into the node array for as long as the window is open, so nothing called from
// the loop may move or resize that array.
void nodedialog(kq_tgrapheditor *g, int index)
{
    kq_twbwindow *w = dialog("Property");
    if (w == nullptr)
        return;
    kq_tgrapheditornode &n = g->nodes[index];
    kq_winbox_windowcreatecharinputressource(w, "Name", "Name", 2, 2, kq_grapheditor_inputlength, n.name, 0);
    button(w, "Field", 274, 26);
    kq_winbox_windowcreatecolorressource(w, "Color", "Color", 33, 26, &n.color[0], &n.color[1], &n.color[2],
                                         &n.color[3], 0);
    kq_winbox_windowcreatecharinputressource(w, "Type", "Type", 2, 14, kq_grapheditor_inputlength, n.type, 0);
    button(w, "Import", 220, 26);
    button(w, "Copy", 251, 26);
    button(w, "Bitmap", 2, 26);
    int x = -1, y = -1;
    for (;;) {
        // Runs before the display so the window shows the values that hold. When the node's type
        // has a reference, a colour or bitmap set by hand is overwritten here on the next turn.
        kq_grapheditor_updatereference(g);
        kq_winbox_windowdisplay(w);
        if (clicked(w, "Bitmap"))
            n.bitmap = choosebitmap(g);
        if (clicked(w, "Import")) {
            const int r = kq_grapheditor_chooseref(g);
            if (r >= 0 && r < g->nbref) {
                const kq_tgrapheditorref &ref = g->refs[r];
                takeprototype(n, ref.type, ref.color, ref.bitmap, ref.field);
            }
        }
        if (clicked(w, "Copy")) {
            const int c = choosenode(g);
            // Copying a node onto itself is left out: its type would be source and destination of
            // the same string copy.
            if (c >= 0 && c < g->nbnode && c != index) {
                const kq_tgrapheditornode &from = g->nodes[c];
                takeprototype(n, from.type, from.color, from.bitmap, from.field);
            }
        }
        if (clicked(w, "Field"))
            n.field = editfield(n.field);
        if (kq_winbox_windowtest(w, &x, &y) == -1)
            break;
    }
    kq_winbox_windowkill(w);
}

// Has no reference pass, since references act on nodes and links only. The loop ends on the Close
// button as well as on the window test.
void eventdialog(kq_tgrapheditor *g, int index)
{
    kq_twbwindow *w = dialog("Event property");
    if (w == nullptr)
        return;
    // Dereferenced without a test: the caller has already checked the index against the event
    // count.
    kq_tgrapheditorevent &e = *kq_grapheditor_getindexedevent(g, index);
    kq_winbox_windowcreatecharinputressource(w, "Name", "Name", 2, 2, kq_grapheditor_inputlength, e.name, 0);
    button(w, "Field", 34, 25);
    kq_winbox_windowcreatecolorressource(w, "Color", "Color", 2, 11, &e.color[0], &e.color[1], &e.color[2],
                                         &e.color[3], 0);
    button(w, "Bitmap", 2, 25);
    kq_winbox_windowcreateintinputressource(w, "Posx", "Posx", 53, 11, kq_grapheditor_numberlength,
                                            kq_grapheditor_posmin, kq_grapheditor_valuemax, &e.pos[0], 0);
    kq_winbox_windowcreateintinputressource(w, "Posy", "Posy", 114, 11, kq_grapheditor_numberlength,
                                            kq_grapheditor_posmin, kq_grapheditor_valuemax, &e.pos[1], 0);
    kq_winbox_windowcreateintinputressource(w, "Sizex", "Sizex", 178, 11, kq_grapheditor_numberlength, 0,
                                            kq_grapheditor_valuemax, &e.size[0], 0);
    kq_winbox_windowcreateintinputressource(w, "Sizey", "Sizey", 238, 11, kq_grapheditor_numberlength, 0,
                                            kq_grapheditor_valuemax, &e.size[1], 0);
    button(w, "Close", 274, 25);
    kq_winbox_windowcreatelineressource(w, "Line0", "", 2, 20, 297, 0);
    button(w, "Set bitmap size", 61, 25);
    int x = -1, y = -1;
    for (;;) {
        kq_keyboard_inkey();
        if (clicked(w, "Bitmap"))
            e.bitmap = choosebitmap(g);
        if (clicked(w, "Field"))
            e.field = editfield(e.field);
        if (clicked(w, "Set bitmap size")) {
            kq_tbitmap *b = kq_grapheditor_getindexedbitmap(g, e.bitmap);
            // Without a bitmap at that index the size stays as typed; with one of 64 by 32 the
            // event becomes 64 by 32.
            if (b != nullptr) {
                e.size[0] = kq_bitmap_getsizex(b);
                e.size[1] = kq_bitmap_getsizey(b);
            }
        }
        if (clicked(w, "Close"))
            break;
        kq_winbox_windowdisplay(w);
        if (kq_winbox_windowtest(w, &x, &y) == -1)
            break;
    }
    kq_winbox_windowkill(w);
}

} // namespace

// An index of -1 asks the user to pick. The result is the index that was edited, or -1 when none
// was; without a graph the index comes back as it was given.
int kq_grapheditor_nodeproperty(kq_tgrapheditor *graph, int index)
{
    if (graph == nullptr)
        return index;
    if (index == -1)
        index = choosenode(graph);
    // Scripts pass any index: one that names no node opens nothing.
    if (index < 0 || index >= graph->nbnode)
        return -1;
    nodedialog(graph, index);
    return index;
}

int kq_grapheditor_eventproperty(kq_tgrapheditor *graph, int index)
{
    if (graph == nullptr)
        return index;
    if (index == -1)
        index = chooseevent(graph);
    // Also covers a pick that chose nothing, and lets the dialog use the event without a null
    // test.
    if (index < 0 || index >= kq_grapheditor_getnbevent(graph))
        return -1;
    eventdialog(graph, index);
    return index;
}

void kq_grapheditor_updatereference(kq_tgrapheditor *graph)
{
    if (graph == nullptr)
        return;
    for (int i = 0; i < graph->nbnode; i++) {
        kq_tgrapheditornode &n = graph->nodes[i];
        // The loop does not stop at the first match: when two references share a type, the later
        // one decides the colour, bitmap and final key set.
        for (int r = 0; r < graph->nbref; r++) {
            const kq_tgrapheditorref &ref = graph->refs[r];
            if (!sametype(ref.type, n.type))
                continue;
            copycolor(n.color, ref.color);
            n.bitmap = ref.bitmap;
            // Only names, order and controls follow the reference; a value already set under a key
            // that is in place survives.
            align(n.field, ref.field);
        }
        // Links are matched by their own type, whether or not their node matched. They take colour
        // and keys but no bitmap.
        for (int k = 0; k < n.nblink; k++) {
            kq_tgrapheditorlink &l = n.link[k];
            for (int r = 0; r < graph->nbref; r++) {
                const kq_tgrapheditorref &ref = graph->refs[r];
                if (!sametype(ref.type, l.type))
                    continue;
                copycolor(l.color, ref.color);
                align(l.field, ref.field);
            }
        }
    }
}
