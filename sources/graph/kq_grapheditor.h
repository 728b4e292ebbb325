#ifndef KQ_GRAPHEDITOR_H
#define KQ_GRAPHEDITOR_H

// Graph documents: named node graphs with reference prototypes, links,
// rectangular events, bitmaps, paths, a world and a property field; the
// GRPH chunk and ".grp" files that store them and the HTML page of their
// events. Every operation accepts null and then changes nothing and gives
// its none value (0, -1 for indexes, null for elements, 0 to outputs).

#include <cstdint>

#include "kq_parentclass.h"

struct kq_tfield;
struct kq_tbitmap;
struct kq_tpath;
struct kq_tworld3d;
struct kq_txarray;
struct kq_twbwindow;
struct kq_tstringarray;
struct kq_twinboxtreeselect;

typedef kq_tparentcallback kq_tdeleteparentclass;

constexpr int kq_grapheditor_namesize = 512;

struct kq_tgrapheditorref {
    char type[kq_grapheditor_namesize];
    int32_t color[4]; // a, r, g, b
    int32_t bitmap;   // -1 none
    kq_tfield *field; // owned, may be null
};

struct kq_tgrapheditorlink {
    char name[kq_grapheditor_namesize];
    char type[kq_grapheditor_namesize];
    int32_t color[4];
    kq_tfield *field;
    int32_t target; // node index
};

struct kq_tgrapheditornode {
    char name[kq_grapheditor_namesize];
    char type[kq_grapheditor_namesize];
    int32_t pos[2];
    int32_t color[4];
    int32_t bitmap;
    kq_tfield *field;
    int32_t nblink;
    kq_tgrapheditorlink *link; // nblink cells, a caller-owned array
};

struct kq_tgrapheditorevent {
    char name[kq_grapheditor_namesize];
    int32_t pos[2];
    int32_t size[2];
    int32_t color[4];
    int32_t bitmap;
    kq_tfield *field;
};

struct kq_tgrapheditor {
    char name[kq_grapheditor_namesize];
    void *parentvalue;
    kq_tdeleteparentclass parentcallback;
    int32_t ref; // holders beyond the first
    int32_t flags; // bit 0: tiny nodes
    kq_tfield *field;
    int32_t backgroundcolor[4];
    int32_t backgroundbitmap;
    kq_tworld3d *world3d; // one reference held
    int32_t nbref;
    kq_tgrapheditorref *refs;
    int32_t nbnode;
    kq_tgrapheditornode *nodes;
    int32_t nbbitmap;
    kq_tbitmap **bitmaps; // one reference held to each
    kq_txarray *events;   // array kind, cells of kq_tgrapheditorevent; always there
    kq_txarray *paths;    // array kind, one kq_tpath* a cell; null without a path
};

// The graph editor's state, all zero before its first launch.
struct kq_tglobalgrapheditor {
    char filename[kq_grapheditor_namesize]; // what "Save" writes; empty for none
    kq_tgrapheditor *graph;                 // the graph being edited
    kq_twbwindow *leftwindow;
    int32_t scrollx, scrolly;
    int32_t viewanglex, viewangley;
    int32_t vscroller[4]; // minimum, maximum, position, further value
    int32_t hscroller[4];
    kq_tstringarray *treeline;
    kq_twinboxtreeselect *treeselect;
};
extern kq_tglobalgrapheditor ptr_tglobalgrapheditor;

constexpr int kq_grapheditor_flagtinynode = 1;

// ---- lifecycle and document properties ----
kq_tgrapheditor *kq_grapheditor_new();
kq_tgrapheditor *kq_grapheditor_addref(kq_tgrapheditor *graph);
int kq_grapheditor_getref(kq_tgrapheditor *graph);
// The count left; below zero everything owned is released, the parent
// callback runs last and 0 is returned.
int kq_grapheditor_free(kq_tgrapheditor *graph);
void *kq_grapheditor_getparentclass(kq_tgrapheditor *graph);
void kq_grapheditor_setparentclass(kq_tgrapheditor *graph, void *value, kq_tdeleteparentclass callback);
kq_tgrapheditor *kq_grapheditor_copy(kq_tgrapheditor *graph);
// Copies of the source's elements appended to the destination; a graph
// merged into itself merges a copy of itself.
void kq_grapheditor_merge(kq_tgrapheditor *destination, kq_tgrapheditor *source);
kq_tgrapheditor *kq_grapheditor_getcurrentgrapheditor();
char *kq_grapheditor_getname(kq_tgrapheditor *graph);
void kq_grapheditor_setname(kq_tgrapheditor *graph, const char *name);
kq_tfield *kq_grapheditor_getfield(kq_tgrapheditor *graph);
void kq_grapheditor_setfield(kq_tgrapheditor *graph, kq_tfield *field);
int kq_grapheditor_istinynode(kq_tgrapheditor *graph);
void kq_grapheditor_settinynode(kq_tgrapheditor *graph, int flag);
int kq_grapheditor_getglobalnodesizex(kq_tgrapheditor *graph);
int kq_grapheditor_getglobalnodesizey(kq_tgrapheditor *graph);
void kq_grapheditor_getbackgroundcolor(kq_tgrapheditor *graph, int *alpha, int *red, int *green, int *blue);
void kq_grapheditor_setbackgroundcolor(kq_tgrapheditor *graph, int alpha, int red, int green, int blue);
int kq_grapheditor_getbackgroundbitmap(kq_tgrapheditor *graph);
int kq_grapheditor_setbackgroundbitmap(kq_tgrapheditor *graph, int bitmap);
kq_tworld3d *kq_grapheditor_getworld3d(kq_tgrapheditor *graph);
void kq_grapheditor_setworld3d(kq_tgrapheditor *graph, kq_tworld3d *world);

// ---- refs ----
kq_tgrapheditorref *kq_grapheditor_insertref(kq_tgrapheditor *graph);
void kq_grapheditor_deleteref(kq_tgrapheditor *graph, int numref);
void kq_grapheditor_freeref(kq_tgrapheditor *graph);
int kq_grapheditor_getnbref(kq_tgrapheditor *graph);
kq_tgrapheditorref *kq_grapheditor_getindexedref(kq_tgrapheditor *graph, int numref);
kq_tgrapheditorref *kq_grapheditor_getnamedref(kq_tgrapheditor *graph, const char *refname);
int kq_grapheditor_getrefindex(kq_tgrapheditor *graph, kq_tgrapheditorref *ref);
char *kq_grapheditor_refgettype(kq_tgrapheditorref *ref);
void kq_grapheditor_refsettype(kq_tgrapheditorref *ref, const char *type);
void kq_grapheditor_refgetcolor(kq_tgrapheditorref *ref, int *alpha, int *red, int *green, int *blue);
void kq_grapheditor_refsetcolor(kq_tgrapheditorref *ref, int alpha, int red, int green, int blue);
int kq_grapheditor_refgetbitmap(kq_tgrapheditorref *ref);
int kq_grapheditor_refsetbitmap(kq_tgrapheditor *graph, kq_tgrapheditorref *ref, int bitmap);
kq_tfield *kq_grapheditor_refgetfield(kq_tgrapheditorref *ref);
void kq_grapheditor_refsetfield(kq_tgrapheditorref *ref, kq_tfield *field);

// ---- nodes ----
kq_tgrapheditornode *kq_grapheditor_insertnode(kq_tgrapheditor *graph);
void kq_grapheditor_deletenode(kq_tgrapheditor *graph, int numnode);
void kq_grapheditor_freenode(kq_tgrapheditor *graph);
int kq_grapheditor_getnbnode(kq_tgrapheditor *graph);
kq_tgrapheditornode *kq_grapheditor_getindexednode(kq_tgrapheditor *graph, int numnode);
kq_tgrapheditornode *kq_grapheditor_getnamednode(kq_tgrapheditor *graph, const char *nodename);
int kq_grapheditor_getnodeindex(kq_tgrapheditor *graph, kq_tgrapheditornode *node);
char *kq_grapheditor_nodegetname(kq_tgrapheditornode *node);
void kq_grapheditor_nodesetname(kq_tgrapheditornode *node, const char *name);
char *kq_grapheditor_nodegettype(kq_tgrapheditornode *node);
void kq_grapheditor_nodesettype(kq_tgrapheditornode *node, const char *type);
void kq_grapheditor_nodegetpos(kq_tgrapheditornode *node, int *posx, int *posy);
void kq_grapheditor_nodesetpos(kq_tgrapheditornode *node, int posx, int posy);
void kq_grapheditor_nodegetcolor(kq_tgrapheditornode *node, int *alpha, int *red, int *green, int *blue);
void kq_grapheditor_nodesetcolor(kq_tgrapheditornode *node, int alpha, int red, int green, int blue);
int kq_grapheditor_nodegetbitmap(kq_tgrapheditornode *node);
int kq_grapheditor_nodesetbitmap(kq_tgrapheditor *graph, kq_tgrapheditornode *node, int bitmap);
kq_tfield *kq_grapheditor_nodegetfield(kq_tgrapheditornode *node);
void kq_grapheditor_nodesetfield(kq_tgrapheditornode *node, kq_tfield *field);
// 1 when child is reached from node by following links; targets outside
// the node table lead nowhere.
int kq_grapheditor_nodeisparent(kq_tgrapheditor *graph, kq_tgrapheditornode *node, kq_tgrapheditornode *child);

// ---- links ----
kq_tgrapheditorlink *kq_grapheditor_nodeinsertlink(kq_tgrapheditor *graph, kq_tgrapheditornode *node,
                                                   int nodetarget);
void kq_grapheditor_nodedeletelink(kq_tgrapheditornode *node, int numlink);
void kq_grapheditor_nodefreelink(kq_tgrapheditornode *node);
int kq_grapheditor_nodegetnblink(kq_tgrapheditornode *node);
kq_tgrapheditorlink *kq_grapheditor_nodegetindexedlink(kq_tgrapheditornode *node, int numlink);
kq_tgrapheditorlink *kq_grapheditor_nodegetnamedlink(kq_tgrapheditornode *node, const char *linkname);
int kq_grapheditor_nodegetlinkindex(kq_tgrapheditornode *node, kq_tgrapheditorlink *link);
char *kq_grapheditor_linkgetname(kq_tgrapheditorlink *link);
void kq_grapheditor_linksetname(kq_tgrapheditorlink *link, const char *name);
char *kq_grapheditor_linkgettype(kq_tgrapheditorlink *link);
void kq_grapheditor_linksettype(kq_tgrapheditorlink *link, const char *type);
void kq_grapheditor_linkgetcolor(kq_tgrapheditorlink *link, int *alpha, int *red, int *green, int *blue);
void kq_grapheditor_linksetcolor(kq_tgrapheditorlink *link, int alpha, int red, int green, int blue);
kq_tfield *kq_grapheditor_linkgetfield(kq_tgrapheditorlink *link);
void kq_grapheditor_linksetfield(kq_tgrapheditorlink *link, kq_tfield *field);
int kq_grapheditor_linkgettargetnode(kq_tgrapheditorlink *link);
void kq_grapheditor_linksettargetnode(kq_tgrapheditorlink *link, int targetnode);

// ---- bitmaps ----
// Takes the caller's reference; a bitmap of the same name is replaced in
// its slot.
void kq_grapheditor_insertbitmap(kq_tgrapheditor *graph, kq_tbitmap *bitmap);
void kq_grapheditor_deletebitmap(kq_tgrapheditor *graph, int numbitmap);
void kq_grapheditor_freebitmap(kq_tgrapheditor *graph);
int kq_grapheditor_getnbbitmap(kq_tgrapheditor *graph);
kq_tbitmap *kq_grapheditor_getindexedbitmap(kq_tgrapheditor *graph, int numbitmap);
kq_tbitmap *kq_grapheditor_getnamedbitmap(kq_tgrapheditor *graph, const char *bitmapname);
int kq_grapheditor_getbitmapindex(kq_tgrapheditor *graph, kq_tbitmap *bitmap);

// ---- events ----
kq_tgrapheditorevent *kq_grapheditor_insertevent(kq_tgrapheditor *graph);
void kq_grapheditor_deleteevent(kq_tgrapheditor *graph, int index);
void kq_grapheditor_freeevent(kq_tgrapheditor *graph);
int kq_grapheditor_getnbevent(kq_tgrapheditor *graph);
kq_tgrapheditorevent *kq_grapheditor_getindexedevent(kq_tgrapheditor *graph, int index);
kq_tgrapheditorevent *kq_grapheditor_getnamedevent(kq_tgrapheditor *graph, const char *name);
int kq_grapheditor_geteventindex(kq_tgrapheditor *graph, kq_tgrapheditorevent *event);
// The event comes to stand before the one at targetindex (at the end for
// the count).
void kq_grapheditor_eventmovetopos(kq_tgrapheditor *graph, int index, int targetindex);
char *kq_grapheditor_eventgetname(kq_tgrapheditorevent *event);
void kq_grapheditor_eventsetname(kq_tgrapheditorevent *event, const char *name);
void kq_grapheditor_eventgetpos(kq_tgrapheditorevent *event, int *posx, int *posy);
void kq_grapheditor_eventsetpos(kq_tgrapheditorevent *event, int posx, int posy);
void kq_grapheditor_eventgetsize(kq_tgrapheditorevent *event, int *sizex, int *sizey);
void kq_grapheditor_eventsetsize(kq_tgrapheditorevent *event, int sizex, int sizey);
void kq_grapheditor_eventgetcolor(kq_tgrapheditorevent *event, int *alpha, int *red, int *green, int *blue);
// Each component clamped to 0..255.
void kq_grapheditor_eventsetcolor(kq_tgrapheditorevent *event, int alpha, int red, int green, int blue);
int kq_grapheditor_eventgetbitmap(kq_tgrapheditorevent *event);
// Clamped into -1..count-1.
int kq_grapheditor_eventsetbitmap(kq_tgrapheditor *graph, kq_tgrapheditorevent *event, int bitmap);
kq_tfield *kq_grapheditor_eventgetfield(kq_tgrapheditorevent *event);
void kq_grapheditor_eventsetfield(kq_tgrapheditorevent *event, kq_tfield *field);

// ---- paths ----
// Takes the caller's reference; non-zero when appended.
int kq_grapheditor_insertpath(kq_tgrapheditor *graph, kq_tpath *path);
void kq_grapheditor_deletepath(kq_tgrapheditor *graph, int index);
int kq_grapheditor_getnbpath(kq_tgrapheditor *graph);
kq_tpath *kq_grapheditor_getindexedpath(kq_tgrapheditor *graph, int index);
kq_tpath *kq_grapheditor_getnamedpath(kq_tgrapheditor *graph, const char *name);
int kq_grapheditor_getpathindex(kq_tgrapheditor *graph, kq_tpath *path);

// ---- GRPH chunk and ".grp" files ----
// The chunk's length; a null graph writes the 8-byte empty chunk.
int kq_grapheditor_savechunck(kq_tgrapheditor *graph, int file);
// The first GRPH from offset (inside the open chunk, else from the file
// position up to size); null when absent, empty or newer.
kq_tgrapheditor *kq_grapheditor_loadchunck(int file, int size, int offset);
// The same inside a field nested depth deep: past kq_field_maxdepth
// nothing is read.
kq_tgrapheditor *kq_grapheditor_loadchunckdepth(int file, int size, int offset, int depth);
// 0 when written; the old file stays whole when the write fails.
int kq_grapheditor_save(kq_tgrapheditor *graph, const char *filename);
kq_tgrapheditor *kq_grapheditor_load(const char *filename);
void kq_grapheditor_editorsave(kq_tgrapheditor *graph);
void kq_grapheditor_editorsaveas(kq_tgrapheditor *graph);
void kq_grapheditor_editorsaveascompressed(kq_tgrapheditor *graph);
kq_tgrapheditor *kq_grapheditor_editorload();

// ---- drawing ----
// Around every drawn frame: a graph with a world has the 3D engine, the
// world and its materials installed only while the frame is drawn.
void kq_grapheditor_startdisplay(kq_tgrapheditor *graph);
void kq_grapheditor_stopdisplay(kq_tgrapheditor *graph);
// One frame of the canvas into the software screen, the editor's left
// window on top; not presented.
void kq_grapheditor_display(kq_tgrapheditor *graph);
// The editor's tree select made anew from the graph: "Node", "Event" and
// "Path", opened, each element under its list (value its index, id 1, 2, 3).
void kq_grapheditor_updateleftwindowtree(kq_tgrapheditor *graph);

// ---- property dialogs and reference prototypes ----
// Modal dialogs on one element; -1 asks which first, and -1 comes back
// when that is cancelled or the index names no element. A null graph gives
// the index back untouched.
int kq_grapheditor_nodeproperty(kq_tgrapheditor *graph, int index);
int kq_grapheditor_eventproperty(kq_tgrapheditor *graph, int index);
// Every ref's colour, bitmap and field keys carried into the nodes and
// links of its type (any case), refs in list order.
void kq_grapheditor_updatereference(kq_tgrapheditor *graph);

// ---- HTML page of the events ----
void kq_grapheditor_savehtm(kq_tgrapheditor *graph, const char *filename);

// ---- the editor ----
// The modal editor on graph (a new one for null) until "Exit" is
// confirmed; the graph edited then, the caller's. A launch while the
// editor runs gives its argument back at once.
kq_tgrapheditor *kq_grapheditor_launch(kq_tgrapheditor *graph);
// Menu codes: the menu's index times 256 plus the item's number from 1.
// One command of the running editor's menu bar; 1 when "Exit" was
// confirmed.
int kq_grapheditor_menucommand(int code);
// Item number (from 1) of the context menu at graph position (x, y).
void kq_grapheditor_contextcommand(int item, int x, int y);
// The canvas left click at graph position (x, y): the first node, path
// key or event hit is dragged while the button is down, else the view pans.
void kq_grapheditor_canvasclick(int x, int y);
// The nearest multiple of 8, a half-way value going up.
inline int kq_grapheditor_snap(int v)
{
    return static_cast<int>((static_cast<uint32_t>(v) + 4u) & ~7u);
}
int kq_grapheditor_nodecontains(kq_tgrapheditor *graph, const kq_tgrapheditornode *node, int x, int y);
int kq_grapheditor_eventcontains(const kq_tgrapheditorevent *event, int x, int y);
int kq_grapheditor_keynear(kq_tpath *path, int key, int x, int y);
int kq_grapheditor_pathnear(kq_tpath *path, int x, int y);
// Every position scaled by fx and fy (256 is one).
void kq_grapheditor_stretch(kq_tgrapheditor *graph, int fx, int fy);
// The editor on the field's graph: the field keeps the graph it returns,
// unless that has no node, no bitmap and no ref, which is freed.
void kq_grapheditor_editfieldgraph(kq_tfield *field);
// The command line's ".grp" tool: 1 when the file loaded and was edited.
int kq_grapheditor_tool(const char *name);

#endif
