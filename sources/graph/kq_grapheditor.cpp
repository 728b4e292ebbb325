// Graph documents: the record, its elements and every operation that does
// not touch a file.
#include "kq_grapheditor.h"

#include <cstring>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_grapheditor_bind.h"
#include "kq_mem.h"
#include "kq_path.h"
#include "kq_str.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

// Its graph member is the current document, read through current().
kq_tglobalgrapheditor ptr_tglobalgrapheditor;

namespace {

// The array functions handle untyped cells and learn their size from these values. A call must
// pass the size that belongs to its table, or the cells are cut at the wrong places.
constexpr int kq_grapheditor_refsize = static_cast<int>(sizeof(kq_tgrapheditorref));
constexpr int kq_grapheditor_nodesize = static_cast<int>(sizeof(kq_tgrapheditornode));
constexpr int kq_grapheditor_linksize = static_cast<int>(sizeof(kq_tgrapheditorlink));
constexpr int kq_grapheditor_eventsize = static_cast<int>(sizeof(kq_tgrapheditorevent));
// For tables whose cells are pointers: the bitmaps and the paths.
constexpr int kq_grapheditor_pointersize = static_cast<int>(sizeof(void *));

// Fills the name and type buffers of documents, refs, nodes, links and events. Each such buffer
// must hold kq_grapheditor_namesize characters, as that is the size given to the copy.
void puttext(char *buffer, const char *text)
{
    kq_str_copysize(buffer, text, kq_grapheditor_namesize);
}

// A null name matches nothing, not even another null, so a search by a null name finds no element.
bool samename(const char *a, const char *b)
{
    return a != nullptr && b != nullptr && kq_str_cmpcase(a, b) == 0;
}

// Fixes the storage order of a colour: alpha, red, green, blue. Values are stored as given; only
// the event setter limits them first.
void putcolor(int32_t *c, int a, int r, int g, int b)
{
    c[0] = a;
    c[1] = r;
    c[2] = g;
    c[3] = b;
}

// Any output pointer may be null and is then skipped. A null colour writes 0 to the others, so the
// caller never reads an unset value.
void getcolor(const int32_t *c, int *a, int *r, int *g, int *b)
{
    int *out[4] = {a, r, g, b};
    for (int i = 0; i < 4; i++)
        if (out[i] != nullptr)
            *out[i] = c != nullptr ? c[i] : 0;
}

// Same rules as getcolor, for the two values of a position or a size.
void getpair(const int32_t *v, int *x, int *y)
{
    if (x != nullptr)
        *x = v != nullptr ? v[0] : 0;
    if (y != nullptr)
        *y = v != nullptr ? v[1] : 0;
}

// Releases what the node owns; the node's cell stays.
void releasenode(kq_tgrapheditornode &n)
{
    // The link fields go first, because the cells that point to them are gone after kq_array_free.
    for (int k = 0; k < n.nblink; k++)
        kq_field_free(n.link[k].field);
    // The array functions take the address of a void pointer, so the typed table pointer passes
    // through a local. After a call that may move the table, the local must be written back.
    void *cells = n.link;
    kq_array_free(&n.nblink, &cells);
    // Leaves a valid empty table: kq_grapheditor_nodefreelink keeps using the node after this, and
    // new links may follow.
    n.link = nullptr;
    n.nblink = 0;
    kq_field_free(n.field);
    n.field = nullptr;
}

// The node's own link table and every field in it copied.
void copynode(kq_tgrapheditornode &n)
{
    // On entry the node is a plain byte copy and its pointers still belong to the source node.
    // They are replaced, never freed, here.
    n.field = kq_field_copy(n.field);
    if (n.nblink <= 0) {
        // Drops the source's table pointer as well, so that an empty copy does not share it.
        n.nblink = 0;
        n.link = nullptr;
        return;
    }
    const kq_tgrapheditorlink *source = n.link;
    int count = 0;
    void *cells = nullptr;
    // Copies the link cells into a table of the node's own; names, colours and targets come along
    // unchanged.
    kq_array_copy(&count, &cells, kq_grapheditor_linksize, n.nblink, source);
    n.link = static_cast<kq_tgrapheditorlink *>(cells);
    // Without a table the count must be 0, or later loops would read through null.
    n.nblink = n.link != nullptr ? count : 0;
    for (int k = 0; k < n.nblink; k++)
        n.link[k].field = kq_field_copy(n.link[k].field);
}

// Gives the address of the cell itself, without a range test, so callers check the index first. Do
// not keep it across an insertion or a deletion in the array.
kq_tgrapheditorevent *eventat(kq_tgrapheditor *g, int i)
{
    return static_cast<kq_tgrapheditorevent *>(kq_xarray_getcell(g->events, i, 0));
}

// A path cell holds a pointer, and this gives the stored pointer, where eventat gives the cell.
// The range is not tested here either.
kq_tpath *pathat(kq_tgrapheditor *g, int i)
{
    return static_cast<kq_tpath *>(kq_xarray_getcellvoid(g->paths, i, 0));
}

// Accepts -1 for no bitmap and any index in the table. With 3 bitmaps, -1 to 2 are stored, while 3
// is refused and leaves the slot as it was.
bool settablebitmap(kq_tgrapheditor *g, int32_t *slot, int bitmap)
{
    if (bitmap < -1 || bitmap >= g->nbbitmap)
        return false;
    *slot = bitmap;
    return true;
}

// Every bitmap index of the document: background, refs, nodes, events.
template <typename F> void eachbitmapindex(kq_tgrapheditor *g, F f)
{
    // f receives each index by reference and may rewrite it, which is how deleting bitmaps keeps
    // the document consistent. A new kind of element with a bitmap index must be added here.
    f(g->backgroundbitmap);
    for (int i = 0; i < g->nbref; i++)
        f(g->refs[i].bitmap);
    for (int i = 0; i < g->nbnode; i++)
        f(g->nodes[i].bitmap);
    for (int i = 0; i < kq_grapheditor_getnbevent(g); i++)
        f(eventat(g, i)->bitmap);
}

// The index in d of the bitmap that index names in s, by name; -1 for none.
int translatebitmap(kq_tgrapheditor *d, kq_tgrapheditor *s, int index)
{
    // An index of -1 or out of range gives null here and so -1 as the result. If index 0 is "sky"
    // in s and "sky" sits at 2 in d, the result is 2.
    kq_tbitmap *b = kq_grapheditor_getindexedbitmap(s, index);
    if (b == nullptr)
        return -1;
    kq_tbitmap *m = kq_grapheditor_getnamedbitmap(d, kq_bitmap_getname(b));
    return m != nullptr ? kq_grapheditor_getbitmapindex(d, m) : -1;
}

// No reference is added: a caller that keeps the document must add its own.
kq_tgrapheditor *current()
{
    return ptr_tglobalgrapheditor.graph;
}

// The release lent to fields, the counterpart of kq_grapheditor_copy.
int lentrelease(kq_tgrapheditor *graph)
{
    return kq_grapheditor_free(graph);
}

// Fields own their graphs and store them in their chunk through this
// module, which stands above them.
[[maybe_unused]] const bool kq_grapheditor_lent =
    (kq_field_setgrapheditorlend(kq_grapheditor_copy, lentrelease),
     kq_field_setgraphchunck(kq_grapheditor_savechunck, kq_grapheditor_loadchunckdepth),
     kq_tolvenar_lendimport("grapheditor", kq_grapheditor_ginstall), true);

int lentmenu()
{
    // Starts the editor without a document and releases the one it returns; a null result is
    // accepted by kq_grapheditor_free.
    kq_grapheditor_free(kq_grapheditor_launch(nullptr));
    return 0;
}

// The editor itself: the field editor's "Edit graph", the command line's
// ".grp" files and the IDE's "Tools" item and icon.
[[maybe_unused]] const bool kq_grapheditor_editorlent =
    (kq_winbox_setgraphedit(kq_grapheditor_editfieldgraph), kq_tolvenar_lendtool("grp", kq_grapheditor_tool),
     kq_tolvenar_lendmenu("Tools", "Graph editor", lentmenu), true);

} // namespace

// ---- lifecycle and document properties ----

kq_tgrapheditor *kq_grapheditor_new()
{
    // The record starts zeroed, so only the members whose default is not zero are set below.
    auto *g = static_cast<kq_tgrapheditor *>(kq_mem_clearalloc(static_cast<int>(sizeof(kq_tgrapheditor))));
    if (g == nullptr)
        return nullptr;
    // Opaque white.
    putcolor(g->backgroundcolor, 255, 255, 255, 255);
    // Zero would name the first bitmap, so "none" must be set explicitly.
    g->backgroundbitmap = -1;
    // The event array exists from the start, whereas the path list is made when the first path
    // comes in.
    g->events = kq_xarray_newarray(kq_grapheditor_eventsize);
    return g;
}

// Each added reference must be matched by one call to kq_grapheditor_free.
kq_tgrapheditor *kq_grapheditor_addref(kq_tgrapheditor *graph)
{
    return kq_parentclass_addref(graph);
}

int kq_grapheditor_getref(kq_tgrapheditor *graph)
{
    return kq_parentclass_getref(graph);
}

// Drops one reference and takes the document apart only when the count falls below 0. Until then
// the count left is returned. A result of 0 does not prove that the document is gone, as it is
// also the count of a single remaining holder and the answer for null.
int kq_grapheditor_free(kq_tgrapheditor *graph)
{
    if (graph == nullptr)
        return 0;
    int left = kq_parentclass_release(graph);
    if (left >= 0)
        return left;
    // From here on no holder is left. Each part gives up what its cells own before the table
    // itself goes.
    kq_field_free(graph->field);
    kq_grapheditor_freeref(graph);
    kq_grapheditor_freenode(graph);
    // The bitmap indexes need no reset here, unlike in kq_grapheditor_freebitmap, because nothing
    // reads them again.
    for (int i = 0; i < graph->nbbitmap; i++)
        kq_bitmap_free(graph->bitmaps[i]);
    void *cells = graph->bitmaps;
    kq_array_free(&graph->nbbitmap, &cells);
    // Frees the fields of the events and empties the array, which is then released as a whole.
    kq_grapheditor_freeevent(graph);
    kq_xarray_free(graph->events);
    // The array knows only pointer cells, so the paths are freed one by one before it.
    for (int i = 0; i < kq_grapheditor_getnbpath(graph); i++)
        kq_path_free(pathat(graph, i));
    if (graph->paths != nullptr)
        kq_xarray_free(graph->paths);
    // Gives back the document's one reference to the world; kq_grapheditor_copy adds one for each
    // copy.
    if (graph->world3d != nullptr)
        kq_world3d_free(graph->world3d);
    // The parent is told last, but before the record is freed, since value and callback are read
    // from it. Both must be set for the call to happen.
    if (graph->parentvalue != nullptr && graph->parentcallback != nullptr)
        graph->parentcallback(graph->parentvalue);
    kq_mem_dealloc(graph);
    return 0;
}

void *kq_grapheditor_getparentclass(kq_tgrapheditor *graph)
{
    return kq_parentclass_getparentclass(graph);
}

// The callback runs with this value when the last holder frees the document. A copy does not
// inherit the pair.
void kq_grapheditor_setparentclass(kq_tgrapheditor *graph, void *value, kq_tdeleteparentclass callback)
{
    kq_parentclass_setparentclass(graph, value, callback);
}

// Starts from a byte copy of the record, which brings the name, colours, flags and background
// index along, then replaces each pointer that the two documents must not share. The result is a
// new document with its own count.
kq_tgrapheditor *kq_grapheditor_copy(kq_tgrapheditor *graph)
{
    if (graph == nullptr)
        return nullptr;
    auto *c = static_cast<kq_tgrapheditor *>(kq_mem_copyalloc(graph, static_cast<int>(sizeof(kq_tgrapheditor))));
    if (c == nullptr)
        return nullptr;
    // Otherwise the parent's callback would run for the copy too, a second time for the same
    // value.
    c->parentvalue = nullptr;
    c->parentcallback = nullptr;
    // The copy has one holder, however many the source has.
    c->ref = 0;
    c->field = kq_field_copy(graph->field);
    // The world is shared and not duplicated, so the copy takes a reference of its own.
    if (c->world3d != nullptr)
        kq_world3d_addref(c->world3d);
    // The tables still belong to the source. They are cleared before copying, so an empty source
    // table leaves the copy with null and 0.
    c->refs = nullptr;
    c->nbref = 0;
    c->nodes = nullptr;
    c->nbnode = 0;
    c->bitmaps = nullptr;
    c->nbbitmap = 0;
    void *cells = nullptr;
    if (graph->nbref > 0) {
        kq_array_copy(&c->nbref, &cells, kq_grapheditor_refsize, graph->nbref, graph->refs);
        c->refs = static_cast<kq_tgrapheditorref *>(cells);
        // The copied cells still point to the source's fields; without this both documents would
        // free them.
        for (int i = 0; i < c->nbref; i++)
            c->refs[i].field = kq_field_copy(c->refs[i].field);
    }
    if (graph->nbnode > 0) {
        // The local still holds the ref table and must not be passed on as the node table.
        cells = nullptr;
        kq_array_copy(&c->nbnode, &cells, kq_grapheditor_nodesize, graph->nbnode, graph->nodes);
        c->nodes = static_cast<kq_tgrapheditornode *>(cells);
        // Links and fields get copies of their own. Targets are node numbers, so they stay right
        // in the copy.
        for (int i = 0; i < c->nbnode; i++)
            copynode(c->nodes[i]);
    }
    if (graph->nbbitmap > 0) {
        cells = nullptr;
        // Only the pointer table is made here. Each bitmap is copied into the same position, so
        // the bitmap indexes in refs, nodes and events remain valid.
        kq_array_create(&c->nbbitmap, &cells, kq_grapheditor_pointersize, graph->nbbitmap);
        c->bitmaps = static_cast<kq_tbitmap **>(cells);
        for (int i = 0; i < c->nbbitmap; i++)
            c->bitmaps[i] = kq_bitmap_copy(graph->bitmaps[i]);
    }
    c->events = kq_xarray_copy(graph->events);
    // As with the refs, the copied cells still hold the source's field pointers.
    for (int i = 0; i < kq_grapheditor_getnbevent(c); i++)
        eventat(c, i)->field = kq_field_copy(eventat(c, i)->field);
    // A source without a path list gives a copy without one, and the loop below then sees 0 paths.
    c->paths = graph->paths != nullptr ? kq_xarray_copy(graph->paths) : nullptr;
    // Each cell still holds the source's path pointer and is overwritten with a copy.
    for (int i = 0; i < kq_grapheditor_getnbpath(c); i++)
        kq_xarray_setcellvoid(c->paths, i, 0, kq_path_copy(pathat(graph, i)));
    return c;
}

// Appends copies of the source's refs, nodes, events and paths to the destination and joins the
// bitmaps by name. The destination keeps its own name, field, flags, background and world. Numbers
// inside the copied elements are then shifted or translated to fit.
void kq_grapheditor_merge(kq_tgrapheditor *destination, kq_tgrapheditor *source)
{
    if (destination == nullptr || source == nullptr)
        return;
    if (destination == source) {
        // Its tables grow while they are read: merge a copy.
        kq_tgrapheditor *copy = kq_grapheditor_copy(source);
        // Recurses once at most, as the copy is another document. If the copy failed, both calls
        // accept null.
        kq_grapheditor_merge(destination, copy);
        kq_grapheditor_free(copy);
        return;
    }
    kq_tgrapheditor *d = destination;
    kq_tgrapheditor *s = source;
    // Index of the first appended ref. Cells before it belong to the destination and must not be
    // touched by the later steps.
    const int firstref = d->nbref;
    if (s->nbref > 0) {
        void *cells = d->refs;
        kq_array_insertarray(&d->nbref, &cells, kq_grapheditor_refsize, d->nbref, s->nbref, s->refs);
        d->refs = static_cast<kq_tgrapheditorref *>(cells);
        // The inserted cells are byte copies, so their fields must be duplicated before either
        // document frees them.
        for (int i = firstref; i < d->nbref; i++)
            d->refs[i].field = kq_field_copy(d->refs[i].field);
    }
    const int firstnode = d->nbnode;
    if (s->nbnode > 0) {
        void *cells = d->nodes;
        kq_array_insertarray(&d->nbnode, &cells, kq_grapheditor_nodesize, d->nbnode, s->nbnode, s->nodes);
        d->nodes = static_cast<kq_tgrapheditornode *>(cells);
        for (int i = firstnode; i < d->nbnode; i++) {
            copynode(d->nodes[i]);
            // The appended nodes keep their order but start at firstnode, so targets move by that
            // much. With 3 nodes already in place, a source link to node 1 now points to node 4.
            for (int k = 0; k < d->nodes[i].nblink; k++)
                d->nodes[i].link[k].target += firstnode;
        }
    }
    for (int i = 0; i < s->nbbitmap; i++) {
        kq_tbitmap *b = s->bitmaps[i];
        if (b == nullptr)
            continue;
        // A bitmap whose name already exists is merged into that one and takes no new slot, so
        // positions can differ between the two documents.
        kq_tbitmap *same = kq_grapheditor_getnamedbitmap(d, kq_bitmap_getname(b));
        if (same != nullptr)
            kq_bitmap_merge(same, b);
        else
            kq_grapheditor_insertbitmap(d, kq_bitmap_copy(b));
    }
    // Same use as firstref, for the events.
    const int firstevent = kq_grapheditor_getnbevent(d);
    for (int i = 0; i < kq_grapheditor_getnbevent(s); i++) {
        auto *e = static_cast<kq_tgrapheditorevent *>(kq_xarray_insertcellend(d->events));
        if (e == nullptr)
            break;
        *e = *eventat(s, i);
        // The line above copied the whole cell, including the source's field pointer.
        e->field = kq_field_copy(e->field);
    }
    // The appended cells still carry bitmap indexes of the source. They can be translated only
    // now, when the bitmaps of the source have their place in the destination.
    for (int i = firstref; i < d->nbref; i++)
        d->refs[i].bitmap = translatebitmap(d, s, d->refs[i].bitmap);
    for (int i = firstnode; i < d->nbnode; i++)
        d->nodes[i].bitmap = translatebitmap(d, s, d->nodes[i].bitmap);
    for (int i = firstevent; i < kq_grapheditor_getnbevent(d); i++)
        eventat(d, i)->bitmap = translatebitmap(d, s, eventat(d, i)->bitmap);
    // Made even when the source has no path; the end of the function removes it again if it stays
    // empty.
    if (d->paths == nullptr)
        d->paths = kq_xarray_newarray(kq_grapheditor_pointersize);
    for (int i = 0; i < kq_grapheditor_getnbpath(s); i++) {
        void *cell = kq_xarray_insertcellend(d->paths);
        // The new cell is the last one, hence the count minus 1. A path whose name already exists
        // is still appended, and a search by name finds the earlier one.
        if (cell != nullptr)
            kq_xarray_setcellvoid(d->paths, kq_xarray_getnbcell(d->paths) - 1, 0, kq_path_copy(pathat(s, i)));
    }
    // A document without a path keeps no list.
    if (kq_xarray_getnbcell(d->paths) == 0) {
        kq_xarray_free(d->paths);
        d->paths = nullptr;
    }
}

kq_tgrapheditor *kq_grapheditor_getcurrentgrapheditor()
{
    return current();
}

// Gives the buffer inside the record, not a copy, so it lives only as long as the document. The
// name and type getters below work the same way.
char *kq_grapheditor_getname(kq_tgrapheditor *graph)
{
    return graph != nullptr ? graph->name : nullptr;
}

void kq_grapheditor_setname(kq_tgrapheditor *graph, const char *name)
{
    if (graph != nullptr)
        puttext(graph->name, name);
}

kq_tfield *kq_grapheditor_getfield(kq_tgrapheditor *graph)
{
    return graph != nullptr ? graph->field : nullptr;
}

// The document takes the field over and frees it at its end. No reference is added, and a field
// set before is not released here, so the caller must see to it.
void kq_grapheditor_setfield(kq_tgrapheditor *graph, kq_tfield *field)
{
    if (graph != nullptr)
        graph->field = field;
}

// Gives the flag bit itself, not 1, so test the result against 0.
int kq_grapheditor_istinynode(kq_tgrapheditor *graph)
{
    return graph != nullptr ? graph->flags & kq_grapheditor_flagtinynode : 0;
}

void kq_grapheditor_settinynode(kq_tgrapheditor *graph, int flag)
{
    if (graph == nullptr)
        return;
    if (flag != 0)
        graph->flags |= kq_grapheditor_flagtinynode;
    else
        graph->flags &= ~kq_grapheditor_flagtinynode;
}

// Nodes of one document share one size: 4 by 4 when tiny, else 128 by 32.
int kq_grapheditor_getglobalnodesizex(kq_tgrapheditor *graph)
{
    if (graph == nullptr)
        return 0;
    return kq_grapheditor_istinynode(graph) ? 4 : 128;
}

int kq_grapheditor_getglobalnodesizey(kq_tgrapheditor *graph)
{
    if (graph == nullptr)
        return 0;
    return kq_grapheditor_istinynode(graph) ? 4 : 32;
}

// A null document gives 0 for all four values, not the white of a new document.
void kq_grapheditor_getbackgroundcolor(kq_tgrapheditor *graph, int *alpha, int *red, int *green, int *blue)
{
    getcolor(graph != nullptr ? graph->backgroundcolor : nullptr, alpha, red, green, blue);
}

void kq_grapheditor_setbackgroundcolor(kq_tgrapheditor *graph, int alpha, int red, int green, int blue)
{
    if (graph != nullptr)
        putcolor(graph->backgroundcolor, alpha, red, green, blue);
}

int kq_grapheditor_getbackgroundbitmap(kq_tgrapheditor *graph)
{
    return graph != nullptr ? graph->backgroundbitmap : -1;
}

// Returns the requested index even when it was refused. With 2 bitmaps, asking for 5 returns 5 and
// leaves the old background; read it back to know what is set.
int kq_grapheditor_setbackgroundbitmap(kq_tgrapheditor *graph, int bitmap)
{
    if (graph != nullptr)
        settablebitmap(graph, &graph->backgroundbitmap, bitmap);
    return bitmap;
}

kq_tworld3d *kq_grapheditor_getworld3d(kq_tgrapheditor *graph)
{
    return graph != nullptr ? graph->world3d : nullptr;
}

// Stores the pointer without adding a reference, although the document releases one at its end.
// The caller hands its own reference over.
void kq_grapheditor_setworld3d(kq_tgrapheditor *graph, kq_tworld3d *world)
{
    if (graph != nullptr)
        graph->world3d = world;
}

// ---- refs ----

kq_tgrapheditorref *kq_grapheditor_insertref(kq_tgrapheditor *graph)
{
    if (graph == nullptr)
        return nullptr;
    void *cells = graph->refs;
    // Growing the table may move it, so pointers to refs obtained earlier must be fetched again
    // after an insertion.
    auto *r = static_cast<kq_tgrapheditorref *>(
        kq_array_insertcellend(&graph->nbref, &cells, kq_grapheditor_refsize));
    graph->refs = static_cast<kq_tgrapheditorref *>(cells);
    // A new ref shows no bitmap; 0 would name the first one.
    if (r != nullptr)
        r->bitmap = -1;
    return r;
}

// The refs behind the deleted one move down by one, so indexes and pointers kept by callers no
// longer fit.
void kq_grapheditor_deleteref(kq_tgrapheditor *graph, int numref)
{
    kq_tgrapheditorref *r = kq_grapheditor_getindexedref(graph, numref);
    if (r == nullptr)
        return;
    // The field must go while r still points to its own cell; after the deletion that address may
    // hold the next ref.
    kq_field_free(r->field);
    void *cells = graph->refs;
    kq_array_deletecell(&graph->nbref, &cells, kq_grapheditor_refsize, numref);
    graph->refs = static_cast<kq_tgrapheditorref *>(cells);
}

// Empties the table but leaves the document usable for new refs.
void kq_grapheditor_freeref(kq_tgrapheditor *graph)
{
    if (graph == nullptr)
        return;
    for (int i = 0; i < graph->nbref; i++)
        kq_field_free(graph->refs[i].field);
    void *cells = graph->refs;
    kq_array_free(&graph->nbref, &cells);
    graph->refs = nullptr;
    graph->nbref = 0;
}

int kq_grapheditor_getnbref(kq_tgrapheditor *graph)
{
    return graph != nullptr ? graph->nbref : 0;
}

// Null for an index outside the table. The pointer leads into the table and is good only until the
// next insertion or deletion.
kq_tgrapheditorref *kq_grapheditor_getindexedref(kq_tgrapheditor *graph, int numref)
{
    if (graph == nullptr || numref < 0 || numref >= graph->nbref)
        return nullptr;
    return &graph->refs[numref];
}

// Names need not be unique; the first match in table order wins. A null document has 0 refs and so
// finds nothing.
kq_tgrapheditorref *kq_grapheditor_getnamedref(kq_tgrapheditor *graph, const char *refname)
{
    for (int i = 0; i < kq_grapheditor_getnbref(graph); i++)
        if (samename(graph->refs[i].type, refname))
            return &graph->refs[i];
    return nullptr;
}

// Compares addresses, not contents: only a pointer into the present table of this document is
// found, else -1.
int kq_grapheditor_getrefindex(kq_tgrapheditor *graph, kq_tgrapheditorref *ref)
{
    for (int i = 0; ref != nullptr && i < kq_grapheditor_getnbref(graph); i++)
        if (&graph->refs[i] == ref)
            return i;
    return -1;
}

char *kq_grapheditor_refgettype(kq_tgrapheditorref *ref)
{
    return ref != nullptr ? ref->type : nullptr;
}

void kq_grapheditor_refsettype(kq_tgrapheditorref *ref, const char *type)
{
    if (ref != nullptr)
        puttext(ref->type, type);
}

void kq_grapheditor_refgetcolor(kq_tgrapheditorref *ref, int *alpha, int *red, int *green, int *blue)
{
    getcolor(ref != nullptr ? ref->color : nullptr, alpha, red, green, blue);
}

void kq_grapheditor_refsetcolor(kq_tgrapheditorref *ref, int alpha, int red, int green, int blue)
{
    if (ref != nullptr)
        putcolor(ref->color, alpha, red, green, blue);
}

int kq_grapheditor_refgetbitmap(kq_tgrapheditorref *ref)
{
    return ref != nullptr ? ref->bitmap : -1;
}

// As with the background, a refused index leaves the old bitmap but is still returned.
int kq_grapheditor_refsetbitmap(kq_tgrapheditor *graph, kq_tgrapheditorref *ref, int bitmap)
{
    if (graph != nullptr && ref != nullptr)
        settablebitmap(graph, &ref->bitmap, bitmap);
    return bitmap;
}

kq_tfield *kq_grapheditor_refgetfield(kq_tgrapheditorref *ref)
{
    return ref != nullptr ? ref->field : nullptr;
}

// The ref takes the field over and frees it when it is deleted. A field set before is left to the
// caller.
void kq_grapheditor_refsetfield(kq_tgrapheditorref *ref, kq_tfield *field)
{
    if (ref != nullptr)
        ref->field = field;
}

// ---- nodes ----

kq_tgrapheditornode *kq_grapheditor_insertnode(kq_tgrapheditor *graph)
{
    if (graph == nullptr)
        return nullptr;
    void *cells = graph->nodes;
    // Insertion may move all nodes, so node pointers obtained earlier must be fetched again. Links
    // are not affected, as they hold node numbers.
    auto *n = static_cast<kq_tgrapheditornode *>(
        kq_array_insertcellend(&graph->nbnode, &cells, kq_grapheditor_nodesize));
    graph->nodes = static_cast<kq_tgrapheditornode *>(cells);
    // No bitmap until one is set, as for a new ref.
    if (n != nullptr)
        n->bitmap = -1;
    return n;
}

// Links name their targets by number, so removing a node means repairing the links of all nodes
// before the table shrinks.
void kq_grapheditor_deletenode(kq_tgrapheditor *graph, int numnode)
{
    if (kq_grapheditor_getindexednode(graph, numnode) == nullptr)
        return;
    for (int i = 0; i < graph->nbnode; i++) {
        kq_tgrapheditornode &n = graph->nodes[i];
        // The step is in the body: after a deletion the next link has moved into place k and must
        // be looked at too.
        for (int k = 0; k < n.nblink;) {
            if (n.link[k].target == numnode) {
                kq_grapheditor_nodedeletelink(&n, k);
                continue;
            }
            // Deleting node 2 removes links to 2, turns a target of 4 into 3 and leaves a target
            // of 1 alone.
            if (n.link[k].target > numnode)
                n.link[k].target--;
            k++;
        }
    }
    // The node's own links and field must go before its cell does, as the array frees only the
    // cells.
    releasenode(graph->nodes[numnode]);
    void *cells = graph->nodes;
    kq_array_deletecell(&graph->nbnode, &cells, kq_grapheditor_nodesize, numnode);
    graph->nodes = static_cast<kq_tgrapheditornode *>(cells);
}

// Releases what each node owns before the table. No links need repair, since all nodes go
// together.
void kq_grapheditor_freenode(kq_tgrapheditor *graph)
{
    if (graph == nullptr)
        return;
    for (int i = 0; i < graph->nbnode; i++)
        releasenode(graph->nodes[i]);
    void *cells = graph->nodes;
    kq_array_free(&graph->nbnode, &cells);
    graph->nodes = nullptr;
    graph->nbnode = 0;
}

int kq_grapheditor_getnbnode(kq_tgrapheditor *graph)
{
    return graph != nullptr ? graph->nbnode : 0;
}

// The pointer leads into the node table, so fetch it again after a node is inserted or deleted.
kq_tgrapheditornode *kq_grapheditor_getindexednode(kq_tgrapheditor *graph, int numnode)
{
    if (graph == nullptr || numnode < 0 || numnode >= graph->nbnode)
        return nullptr;
    return &graph->nodes[numnode];
}

// Gives the first node with this name; later ones with the same name are reached by index only.
kq_tgrapheditornode *kq_grapheditor_getnamednode(kq_tgrapheditor *graph, const char *nodename)
{
    for (int i = 0; i < kq_grapheditor_getnbnode(graph); i++)
        if (samename(graph->nodes[i].name, nodename))
            return &graph->nodes[i];
    return nullptr;
}

// Found by address, so a node of another document gives -1.
int kq_grapheditor_getnodeindex(kq_tgrapheditor *graph, kq_tgrapheditornode *node)
{
    for (int i = 0; node != nullptr && i < kq_grapheditor_getnbnode(graph); i++)
        if (&graph->nodes[i] == node)
            return i;
    return -1;
}

char *kq_grapheditor_nodegetname(kq_tgrapheditornode *node)
{
    return node != nullptr ? node->name : nullptr;
}

void kq_grapheditor_nodesetname(kq_tgrapheditornode *node, const char *name)
{
    if (node != nullptr)
        puttext(node->name, name);
}

char *kq_grapheditor_nodegettype(kq_tgrapheditornode *node)
{
    return node != nullptr ? node->type : nullptr;
}

void kq_grapheditor_nodesettype(kq_tgrapheditornode *node, const char *type)
{
    if (node != nullptr)
        puttext(node->type, type);
}

// A null node gives 0 for both values.
void kq_grapheditor_nodegetpos(kq_tgrapheditornode *node, int *posx, int *posy)
{
    getpair(node != nullptr ? node->pos : nullptr, posx, posy);
}

void kq_grapheditor_nodesetpos(kq_tgrapheditornode *node, int posx, int posy)
{
    if (node != nullptr) {
        node->pos[0] = posx;
        node->pos[1] = posy;
    }
}

void kq_grapheditor_nodegetcolor(kq_tgrapheditornode *node, int *alpha, int *red, int *green, int *blue)
{
    getcolor(node != nullptr ? node->color : nullptr, alpha, red, green, blue);
}

// Values are stored without limits, unlike in the event setter.
void kq_grapheditor_nodesetcolor(kq_tgrapheditornode *node, int alpha, int red, int green, int blue)
{
    if (node != nullptr)
        putcolor(node->color, alpha, red, green, blue);
}

int kq_grapheditor_nodegetbitmap(kq_tgrapheditornode *node)
{
    return node != nullptr ? node->bitmap : -1;
}

// A refused index is returned all the same and changes nothing in the node.
int kq_grapheditor_nodesetbitmap(kq_tgrapheditor *graph, kq_tgrapheditornode *node, int bitmap)
{
    if (graph != nullptr && node != nullptr)
        settablebitmap(graph, &node->bitmap, bitmap);
    return bitmap;
}

kq_tfield *kq_grapheditor_nodegetfield(kq_tgrapheditornode *node)
{
    return node != nullptr ? node->field : nullptr;
}

// The node frees this field when it is released; the one it replaces is not freed here.
void kq_grapheditor_nodesetfield(kq_tgrapheditornode *node, kq_tfield *field)
{
    if (node != nullptr)
        node->field = field;
}

// Tells whether child can be reached from node by following links over any number of steps. With
// links 0 to 1 and 1 to 2, node 0 is a parent of 2, but 2 is not a parent of 0. A node is not its
// own parent, even inside a loop of links.
int kq_grapheditor_nodeisparent(kq_tgrapheditor *graph, kq_tgrapheditornode *node, kq_tgrapheditornode *child)
{
    const int a = kq_grapheditor_getnodeindex(graph, node);
    const int b = kq_grapheditor_getnodeindex(graph, child);
    // Both nodes must belong to this document, or the answer is 0.
    if (a < 0 || b < 0)
        return 0;
    // An explicit stack: a chain of many nodes would overflow recursion.
    // Each node is marked before its links are followed, so it never
    // reaches itself.
    std::vector<uint8_t> marked(static_cast<size_t>(graph->nbnode), 0);
    std::vector<int> stack;
    marked[static_cast<size_t>(a)] = 1;
    stack.push_back(a);
    while (!stack.empty()) {
        // The reference stays good after the pop, because it leads into the node table and not
        // into the stack.
        const kq_tgrapheditornode &n = graph->nodes[stack.back()];
        stack.pop_back();
        // Links are pushed from last to first, so the first link is popped and followed first.
        for (int k = n.nblink - 1; k >= 0; k--) {
            const int t = n.link[k].target;
            // Targets from files and scripts may name no node.
            if (t < 0 || t >= graph->nbnode || marked[static_cast<size_t>(t)])
                continue;
            // Tested before pushing, so the search stops as soon as a link to the child is seen.
            if (t == b)
                return 1;
            // Marking at the push, not at the pop, keeps a node with several incoming links from
            // entering the stack twice.
            marked[static_cast<size_t>(t)] = 1;
            stack.push_back(t);
        }
    }
    return 0;
}

// ---- links ----

kq_tgrapheditorlink *kq_grapheditor_nodeinsertlink(kq_tgrapheditor *graph, kq_tgrapheditornode *node,
                                                   int nodetarget)
{
    // Refuses a target outside the table and a link from a node to itself. The second test
    // compares addresses, so node must lie in this document's table. Several links to the same
    // target are allowed.
    if (graph == nullptr || node == nullptr || nodetarget < 0 || nodetarget >= graph->nbnode ||
        &graph->nodes[nodetarget] == node)
        return nullptr;
    void *cells = node->link;
    auto *l = static_cast<kq_tgrapheditorlink *>(
        kq_array_insertcellend(&node->nblink, &cells, kq_grapheditor_linksize));
    // Written back even when the insertion fails, so the node always holds the pointer the array
    // function left.
    node->link = static_cast<kq_tgrapheditorlink *>(cells);
    if (l != nullptr) {
        // New links are opaque dark green, the same default as for events.
        putcolor(l->color, 255, 0, 128, 0);
        l->target = nodetarget;
    }
    return l;
}

// The links behind the deleted one move down by one, which the loop in kq_grapheditor_deletenode
// relies on.
void kq_grapheditor_nodedeletelink(kq_tgrapheditornode *node, int numlink)
{
    kq_tgrapheditorlink *l = kq_grapheditor_nodegetindexedlink(node, numlink);
    if (l == nullptr)
        return;
    kq_field_free(l->field);
    void *cells = node->link;
    kq_array_deletecell(&node->nblink, &cells, kq_grapheditor_linksize, numlink);
    node->link = static_cast<kq_tgrapheditorlink *>(cells);
}

void kq_grapheditor_nodefreelink(kq_tgrapheditornode *node)
{
    if (node == nullptr)
        return;
    // releasenode would free the node's field along with the links, so the field is set aside and
    // put back afterwards.
    kq_tfield *keep = node->field;
    node->field = nullptr;
    releasenode(*node);
    node->field = keep;
}

int kq_grapheditor_nodegetnblink(kq_tgrapheditornode *node)
{
    return node != nullptr ? node->nblink : 0;
}

// The pointer leads into the node's link table and is good until a link is inserted or deleted
// there.
kq_tgrapheditorlink *kq_grapheditor_nodegetindexedlink(kq_tgrapheditornode *node, int numlink)
{
    if (node == nullptr || numlink < 0 || numlink >= node->nblink)
        return nullptr;
    return &node->link[numlink];
}

kq_tgrapheditorlink *kq_grapheditor_nodegetnamedlink(kq_tgrapheditornode *node, const char *linkname)
{
    for (int i = 0; i < kq_grapheditor_nodegetnblink(node); i++)
        if (samename(node->link[i].name, linkname))
            return &node->link[i];
    return nullptr;
}

// Looks in this node only; a link of another node gives -1.
int kq_grapheditor_nodegetlinkindex(kq_tgrapheditornode *node, kq_tgrapheditorlink *link)
{
    for (int i = 0; link != nullptr && i < kq_grapheditor_nodegetnblink(node); i++)
        if (&node->link[i] == link)
            return i;
    return -1;
}

char *kq_grapheditor_linkgetname(kq_tgrapheditorlink *link)
{
    return link != nullptr ? link->name : nullptr;
}

void kq_grapheditor_linksetname(kq_tgrapheditorlink *link, const char *name)
{
    if (link != nullptr)
        puttext(link->name, name);
}

char *kq_grapheditor_linkgettype(kq_tgrapheditorlink *link)
{
    return link != nullptr ? link->type : nullptr;
}

void kq_grapheditor_linksettype(kq_tgrapheditorlink *link, const char *type)
{
    if (link != nullptr)
        puttext(link->type, type);
}

void kq_grapheditor_linkgetcolor(kq_tgrapheditorlink *link, int *alpha, int *red, int *green, int *blue)
{
    getcolor(link != nullptr ? link->color : nullptr, alpha, red, green, blue);
}

void kq_grapheditor_linksetcolor(kq_tgrapheditorlink *link, int alpha, int red, int green, int blue)
{
    if (link != nullptr)
        putcolor(link->color, alpha, red, green, blue);
}

kq_tfield *kq_grapheditor_linkgetfield(kq_tgrapheditorlink *link)
{
    return link != nullptr ? link->field : nullptr;
}

// The link takes the field over; it is freed with the link or with the node that holds it.
void kq_grapheditor_linksetfield(kq_tgrapheditorlink *link, kq_tfield *field)
{
    if (link != nullptr)
        link->field = field;
}

// Gives the stored number unchecked, so test it against the node count before use. A null link
// gives -1.
int kq_grapheditor_linkgettargetnode(kq_tgrapheditorlink *link)
{
    return link != nullptr ? link->target : -1;
}

// There is no document here to check the number against, so any value is stored.
// kq_grapheditor_nodeisparent skips targets that name no node.
void kq_grapheditor_linksettargetnode(kq_tgrapheditorlink *link, int targetnode)
{
    if (link != nullptr)
        link->target = targetnode;
}

// ---- bitmaps ----

void kq_grapheditor_insertbitmap(kq_tgrapheditor *graph, kq_tbitmap *bitmap)
{
    // The document takes over the caller's reference in all cases below; the caller must not free
    // the bitmap afterwards.
    if (graph == nullptr || bitmap == nullptr)
        return;
    for (int i = 0; i < graph->nbbitmap; i++) {
        kq_tbitmap *old = graph->bitmaps[i];
        if (old == bitmap) {
            // Already in its slot: the caller's reference is the second
            // one; a bitmap with a single holder is kept as it is.
            if (kq_bitmap_getref(bitmap) > 0)
                kq_bitmap_free(bitmap);
            return;
        }
        // A bitmap of the same name is replaced in its slot, so elements that use this index show
        // the new one without any change.
        if (old != nullptr && samename(kq_bitmap_getname(old), kq_bitmap_getname(bitmap))) {
            // Only the document's reference to the old bitmap is dropped; other holders may keep
            // it.
            kq_bitmap_free(old);
            graph->bitmaps[i] = bitmap;
            return;
        }
    }
    void *cells = graph->bitmaps;
    // Appending leaves the positions of the others alone, so no index needs repair.
    auto *slot = static_cast<kq_tbitmap **>(
        kq_array_insertcellend(&graph->nbbitmap, &cells, kq_grapheditor_pointersize));
    graph->bitmaps = static_cast<kq_tbitmap **>(cells);
    if (slot != nullptr)
        *slot = bitmap;
}

void kq_grapheditor_deletebitmap(kq_tgrapheditor *graph, int numbitmap)
{
    if (graph == nullptr || numbitmap < 0 || numbitmap >= graph->nbbitmap)
        return;
    // Repairs each index for the coming gap. Deleting bitmap 1 turns 1 into -1 and 3 into 2, while
    // 0 and -1 stay.
    eachbitmapindex(graph, [numbitmap](int32_t &index) {
        if (index == numbitmap)
            index = -1;
        else if (index > numbitmap)
            index--;
    });
    // The table holds a reference, which must be dropped before the cell with the pointer is
    // removed.
    kq_bitmap_free(graph->bitmaps[numbitmap]);
    void *cells = graph->bitmaps;
    kq_array_deletecell(&graph->nbbitmap, &cells, kq_grapheditor_pointersize, numbitmap);
    graph->bitmaps = static_cast<kq_tbitmap **>(cells);
}

void kq_grapheditor_freebitmap(kq_tgrapheditor *graph)
{
    if (graph == nullptr)
        return;
    // With no bitmaps left, an index of 0 or more would point past the table, and even more so
    // once new bitmaps come in would name the wrong one.
    eachbitmapindex(graph, [](int32_t &index) { index = -1; });
    for (int i = 0; i < graph->nbbitmap; i++)
        kq_bitmap_free(graph->bitmaps[i]);
    void *cells = graph->bitmaps;
    kq_array_free(&graph->nbbitmap, &cells);
    graph->bitmaps = nullptr;
    graph->nbbitmap = 0;
}

int kq_grapheditor_getnbbitmap(kq_tgrapheditor *graph)
{
    return graph != nullptr ? graph->nbbitmap : 0;
}

// Gives the document's own pointer; no reference is added for the caller.
kq_tbitmap *kq_grapheditor_getindexedbitmap(kq_tgrapheditor *graph, int numbitmap)
{
    if (graph == nullptr || numbitmap < 0 || numbitmap >= graph->nbbitmap)
        return nullptr;
    return graph->bitmaps[numbitmap];
}

// Empty slots are skipped before their name is asked for.
kq_tbitmap *kq_grapheditor_getnamedbitmap(kq_tgrapheditor *graph, const char *bitmapname)
{
    for (int i = 0; i < kq_grapheditor_getnbbitmap(graph); i++)
        if (graph->bitmaps[i] != nullptr && samename(kq_bitmap_getname(graph->bitmaps[i]), bitmapname))
            return graph->bitmaps[i];
    return nullptr;
}

// Compares pointers, not names: a copy with the same name gives -1.
int kq_grapheditor_getbitmapindex(kq_tgrapheditor *graph, kq_tbitmap *bitmap)
{
    for (int i = 0; bitmap != nullptr && i < kq_grapheditor_getnbbitmap(graph); i++)
        if (graph->bitmaps[i] == bitmap)
            return i;
    return -1;
}

// ---- events ----

kq_tgrapheditorevent *kq_grapheditor_insertevent(kq_tgrapheditor *graph)
{
    if (graph == nullptr || graph->events == nullptr)
        return nullptr;
    // Pointers to events obtained earlier should be fetched again, since the array may move its
    // cells.
    auto *e = static_cast<kq_tgrapheditorevent *>(kq_xarray_insertcellend(graph->events));
    if (e != nullptr) {
        // A new event is 8 by 8, opaque dark green and without a bitmap.
        e->size[0] = 8;
        e->size[1] = 8;
        putcolor(e->color, 255, 0, 128, 0);
        e->bitmap = -1;
    }
    return e;
}

// The range test in kq_grapheditor_getindexedevent also covers a null document. Events behind the
// deleted one move down by one.
void kq_grapheditor_deleteevent(kq_tgrapheditor *graph, int index)
{
    kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(graph, index);
    if (e == nullptr)
        return;
    kq_field_free(e->field);
    kq_xarray_deletecell(graph->events, index);
}

// Removes the events but keeps the array, so kq_grapheditor_insertevent still works on the
// document.
void kq_grapheditor_freeevent(kq_tgrapheditor *graph)
{
    if (graph == nullptr || graph->events == nullptr)
        return;
    for (int i = 0; i < kq_grapheditor_getnbevent(graph); i++)
        kq_field_free(eventat(graph, i)->field);
    kq_xarray_deleteall(graph->events);
}

// Answers 0 for a null document or a missing array, so loops and range tests built on it need no
// null test of their own.
int kq_grapheditor_getnbevent(kq_tgrapheditor *graph)
{
    return graph != nullptr && graph->events != nullptr ? kq_xarray_getnbcell(graph->events) : 0;
}

kq_tgrapheditorevent *kq_grapheditor_getindexedevent(kq_tgrapheditor *graph, int index)
{
    // A null document has 0 events, so every index is refused before eventat reads it.
    if (index < 0 || index >= kq_grapheditor_getnbevent(graph))
        return nullptr;
    return eventat(graph, index);
}

kq_tgrapheditorevent *kq_grapheditor_getnamedevent(kq_tgrapheditor *graph, const char *name)
{
    for (int i = 0; i < kq_grapheditor_getnbevent(graph); i++)
        if (samename(eventat(graph, i)->name, name))
            return eventat(graph, i);
    return nullptr;
}

int kq_grapheditor_geteventindex(kq_tgrapheditor *graph, kq_tgrapheditorevent *event)
{
    // Calls eventat anew in each round and compares cell addresses; a pointer kept from before an
    // insertion may no longer match.
    for (int i = 0; event != nullptr && i < kq_grapheditor_getnbevent(graph); i++)
        if (eventat(graph, i) == event)
            return i;
    return -1;
}

// Moves an event to the place before targetindex, counted before the move; a target equal to the
// count means the end. Of A B C D, moving 0 to 3 gives B C A D, and moving 3 to 1 gives A D B C.
void kq_grapheditor_eventmovetopos(kq_tgrapheditor *graph, int index, int targetindex)
{
    const int n = kq_grapheditor_getnbevent(graph);
    if (index == targetindex || index < 0 || index >= n || targetindex < 0 || targetindex > n)
        return;
    // Opens a free cell at the target first, so the event can be copied whole. If that fails, the
    // order is unchanged.
    if (kq_xarray_insertcell(graph->events, targetindex) == nullptr)
        return;
    // The new cell pushed everything from the target onward up by one, the event to move included
    // if it stood behind the target.
    const int from = index > targetindex ? index + 1 : index;
    *eventat(graph, targetindex) = *eventat(graph, from);
    // Removes the cell alone. kq_grapheditor_deleteevent would also free the field, which now
    // belongs to the moved cell.
    kq_xarray_deletecell(graph->events, from);
}

char *kq_grapheditor_eventgetname(kq_tgrapheditorevent *event)
{
    return event != nullptr ? event->name : nullptr;
}

void kq_grapheditor_eventsetname(kq_tgrapheditorevent *event, const char *name)
{
    if (event != nullptr)
        puttext(event->name, name);
}

void kq_grapheditor_eventgetpos(kq_tgrapheditorevent *event, int *posx, int *posy)
{
    getpair(event != nullptr ? event->pos : nullptr, posx, posy);
}

void kq_grapheditor_eventsetpos(kq_tgrapheditorevent *event, int posx, int posy)
{
    if (event != nullptr) {
        event->pos[0] = posx;
        event->pos[1] = posy;
    }
}

// A null event gives 0 by 0, not the 8 by 8 of a new event.
void kq_grapheditor_eventgetsize(kq_tgrapheditorevent *event, int *sizex, int *sizey)
{
    getpair(event != nullptr ? event->size : nullptr, sizex, sizey);
}

void kq_grapheditor_eventsetsize(kq_tgrapheditorevent *event, int sizex, int sizey)
{
    if (event != nullptr) {
        event->size[0] = sizex;
        event->size[1] = sizey;
    }
}

void kq_grapheditor_eventgetcolor(kq_tgrapheditorevent *event, int *alpha, int *red, int *green, int *blue)
{
    getcolor(event != nullptr ? event->color : nullptr, alpha, red, green, blue);
}

void kq_grapheditor_eventsetcolor(kq_tgrapheditorevent *event, int alpha, int red, int green, int blue)
{
    // Events alone limit their colour values to 0 to 255: 300 is stored as 255 and -5 as 0.
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    if (event != nullptr)
        putcolor(event->color, clamp(alpha), clamp(red), clamp(green), clamp(blue));
}

int kq_grapheditor_eventgetbitmap(kq_tgrapheditorevent *event)
{
    return event != nullptr ? event->bitmap : -1;
}

// Unlike the setters for refs, nodes and the background, this one moves a bad index into range and
// returns what it stored. With 3 bitmaps, 7 becomes 2; with none, 0 becomes -1.
int kq_grapheditor_eventsetbitmap(kq_tgrapheditor *graph, kq_tgrapheditorevent *event, int bitmap)
{
    if (graph == nullptr || event == nullptr)
        return -1;
    if (bitmap < -1)
        bitmap = -1;
    if (bitmap >= graph->nbbitmap)
        bitmap = graph->nbbitmap - 1;
    event->bitmap = bitmap;
    return bitmap;
}

kq_tfield *kq_grapheditor_eventgetfield(kq_tgrapheditorevent *event)
{
    return event != nullptr ? event->field : nullptr;
}

// The event frees this field when it is deleted. A field set before is not released here.
void kq_grapheditor_eventsetfield(kq_tgrapheditorevent *event, kq_tfield *field)
{
    if (event != nullptr)
        event->field = field;
}

// ---- paths ----

int kq_grapheditor_insertpath(kq_tgrapheditor *graph, kq_tpath *path)
{
    // A result of 1 means the document now owns the path and will free it. With 0 nothing was
    // stored and the path stays with the caller.
    if (graph == nullptr || path == nullptr)
        return 0;
    // The list is made on first use, as a document without a path has none.
    if (graph->paths == nullptr)
        graph->paths = kq_xarray_newarray(kq_grapheditor_pointersize);
    if (graph->paths == nullptr || kq_xarray_insertcellend(graph->paths) == nullptr)
        return 0;
    // Insertion gives only an empty cell at the end; the pointer is put into it here.
    kq_xarray_setcellvoid(graph->paths, kq_xarray_getnbcell(graph->paths) - 1, 0, path);
    return 1;
}

// Frees the path before removing its cell, as the array would drop the pointer only. Later paths
// move down by one.
void kq_grapheditor_deletepath(kq_tgrapheditor *graph, int index)
{
    if (index < 0 || index >= kq_grapheditor_getnbpath(graph))
        return;
    kq_path_free(pathat(graph, index));
    kq_xarray_deletecell(graph->paths, index);
    // Keeps the rule that a document without a path has no list, as kq_grapheditor_merge does.
    if (kq_xarray_getnbcell(graph->paths) == 0) {
        kq_xarray_free(graph->paths);
        graph->paths = nullptr;
    }
}

// A missing list counts as 0 paths, which is the normal state of a document without one.
int kq_grapheditor_getnbpath(kq_tgrapheditor *graph)
{
    return graph != nullptr && graph->paths != nullptr ? kq_xarray_getnbcell(graph->paths) : 0;
}

// The path still belongs to the document, so the caller must not free it.
kq_tpath *kq_grapheditor_getindexedpath(kq_tgrapheditor *graph, int index)
{
    if (index < 0 || index >= kq_grapheditor_getnbpath(graph))
        return nullptr;
    return pathat(graph, index);
}

// Cells without a path are skipped; among equal names the first wins.
kq_tpath *kq_grapheditor_getnamedpath(kq_tgrapheditor *graph, const char *name)
{
    for (int i = 0; i < kq_grapheditor_getnbpath(graph); i++)
        if (pathat(graph, i) != nullptr && samename(kq_path_getname(pathat(graph, i)), name))
            return pathat(graph, i);
    return nullptr;
}

// Compares the stored pointers, so only the very path held by this document is found, not a copy
// of it.
int kq_grapheditor_getpathindex(kq_tgrapheditor *graph, kq_tpath *path)
{
    for (int i = 0; path != nullptr && i < kq_grapheditor_getnbpath(graph); i++)
        if (pathat(graph, i) == path)
            return i;
    return -1;
}
