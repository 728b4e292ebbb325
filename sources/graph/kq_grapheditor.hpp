/*
 * Wraps the C graph calls in a class whose methods mostly follow one path: objects are swapped for
 * records on the way in, the matching kq_grapheditor_ function is called, and records are swapped
 * for objects on the way out. The base helpers do the inward step, getparentclass or bind the
 * outward one. The graph's state stays in the record, so the object adds none of its own. Lifetime
 * follows the record too: the constructor ties the object to it, and free releases through it. The
 * two inline kq_field members come last because they need this class complete.
 */
#ifndef KQ_GRAPHEDITOR_HPP
#define KQ_GRAPHEDITOR_HPP

// The graph document as an object: one object per record, holding only the
// record pointer, the record's parent with deleteclass as the callback, so
// the record's last release frees the object. Elements (nodes, links,
// refs, events) stay records; bitmaps, fields, paths and worlds cross as
// their objects. Also the field's graph accessors, which the field's class
// declares over this one.

#include "kq_bitmap.hpp"
#include "kq_field.hpp"
#include "kq_grapheditor.h"
#include "kq_grapheditor_bind.h"
#include "kq_parentclass.hpp"
#include "kq_path.hpp"
#include "kq_world3d.hpp"

// Holds one pointer and keeps no count of its own. The implicit copy constructor and assignment
// would copy that pointer without calling setparentclass, so the duplicate is not the object the
// record knows as its parent; pass pointers around, and use copy for a second graph.
class kq_grapheditor {
public:
    using record = kq_tgrapheditor;
    static constexpr const char *source = "kq_grapheditor_hpp";

    // Sets nothing: an object from cleared memory holds null.
    kq_grapheditor() {}
    // The record learns this object's address and hands it to deleteclass at its last release, so
    // the object must live where deleteclass can free it, not on the stack. No addref is called
    // here: the object rides on the reference the record came with.
    explicit kq_grapheditor(kq_tgrapheditor *record) : graph(record)
    {
        kq_grapheditor_setparentclass(record, this, kq_grapheditor::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_grapheditor() {}

    // Hands out the record itself without adding a reference, so the pointer is good only while
    // the record is still held.
    kq_tgrapheditor *getbaseclass() { return graph; }
    // The way back from getbaseclass: a record that comes out of a C call is turned into its
    // object here. The field accessors at the end of the header rely on it too.
    static kq_grapheditor *getparentclass(kq_tgrapheditor *record) { return wrapper::getparentclass(record); }
    // Static, with a void pointer parameter, so that it fits kq_tdeleteparentclass, the callback
    // type the constructor gives to the record.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    // Needs no receiver: the C side knows which graph is current, and its record is turned into
    // the object here.
    static kq_grapheditor *getcurrentgrapheditor() { return getparentclass(kq_grapheditor_getcurrentgrapheditor()); }
    static int ginstall() { return kq_grapheditor_ginstall(); }

    // ---- factories: null when no record is made ----

    static kq_grapheditor *newgrapheditor() { return wrapper::bind(kq_grapheditor_new()); }
    // Takes the object through getparentclass, as loadchunck and editorload do, whereas
    // newgrapheditor, copy and launch go through bind.
    static kq_grapheditor *load(const char *path) { return getparentclass(kq_grapheditor_load(path)); }
    static kq_grapheditor *loadchunck(int file, int size, int offset)
    {
        // The three values are all ints and go on in the order file, size, offset, so the compiler
        // would not notice two of them being swapped.
        return getparentclass(kq_grapheditor_loadchunck(file, size, offset));
    }
    static kq_grapheditor *editorload() { return getparentclass(kq_grapheditor_editorload()); }
    kq_grapheditor *copy() { return wrapper::bind(kq_grapheditor_copy(graph)); }
    // The receiver is not used: the editor runs on other's record, and what
    // it returns is wrapped anew, the record passed in too.
    kq_grapheditor *launch(kq_grapheditor *other) { return wrapper::bind(kq_grapheditor_launch(wrapper::base(other))); }

    // The record's last release frees this object too: not to be used after.
    int free() { return kq_grapheditor_free(graph); }
    // The receiver is the target and other the source: its record goes second, in the place the
    // script declaration calls src_tgrapheditor.
    void merge(kq_grapheditor *other) { kq_grapheditor_merge(graph, wrapper::base(other)); }

    // ---- objects of other classes ----

    int getpathindex(kq_path *path) { return kq_grapheditor_getpathindex(graph, base(path)); }
    // The int is the C call's own answer, passed on as it is; insertbitmap, in contrast, reports
    // nothing.
    int insertpath(kq_path *path) { return kq_grapheditor_insertpath(graph, base(path)); }
    // The lookup yields a path record, so it is the path class and not this one that turns it into
    // an object.
    kq_path *getnamedpath(const char *name) { return kq_path::getparentclass(kq_grapheditor_getnamedpath(graph, name)); }
    kq_path *getindexedpath(int index) { return kq_path::getparentclass(kq_grapheditor_getindexedpath(graph, index)); }
    int getbitmapindex(kq_bitmap *bitmap) { return kq_grapheditor_getbitmapindex(graph, base(bitmap)); }
    void insertbitmap(kq_bitmap *bitmap) { kq_grapheditor_insertbitmap(graph, base(bitmap)); }
    kq_bitmap *getindexedbitmap(int index) { return bitmapobject(kq_grapheditor_getindexedbitmap(graph, index)); }
    kq_bitmap *getnamedbitmap(const char *name) { return bitmapobject(kq_grapheditor_getnamedbitmap(graph, name)); }
    void setfield(kq_field *field) { kq_grapheditor_setfield(graph, base(field)); }
    kq_field *getfield() { return kq_field::getparentclass(kq_grapheditor_getfield(graph)); }
    // The node alone picks what changes, as the receiver's graph is not passed on. The same holds
    // for the link, ref and event versions and for the matching getters, so this class does not
    // check that the element belongs to the receiver.
    void nodesetfield(kq_tgrapheditornode *node, kq_field *field) { kq_grapheditor_nodesetfield(node, base(field)); }
    void linksetfield(kq_tgrapheditorlink *link, kq_field *field) { kq_grapheditor_linksetfield(link, base(field)); }
    void refsetfield(kq_tgrapheditorref *ref, kq_field *field) { kq_grapheditor_refsetfield(ref, base(field)); }
    void eventsetfield(kq_tgrapheditorevent *event, kq_field *field)
    {
        kq_grapheditor_eventsetfield(event, base(field));
    }
    kq_field *nodegetfield(kq_tgrapheditornode *node) { return kq_field::getparentclass(kq_grapheditor_nodegetfield(node)); }
    kq_field *linkgetfield(kq_tgrapheditorlink *link) { return kq_field::getparentclass(kq_grapheditor_linkgetfield(link)); }
    kq_field *refgetfield(kq_tgrapheditorref *ref) { return kq_field::getparentclass(kq_grapheditor_refgetfield(ref)); }
    kq_field *eventgetfield(kq_tgrapheditorevent *event)
    {
        return kq_field::getparentclass(kq_grapheditor_eventgetfield(event));
    }
    void setworld3d(kq_world3d *world) { kq_grapheditor_setworld3d(graph, base(world)); }
    kq_world3d *getworld3d() { return kq_world3d::getparentclass(kq_grapheditor_getworld3d(graph)); }

    // ---- the plain operations, the record passed where they take the graph ----

    int getnbpath() { return kq_grapheditor_getnbpath(graph); }
    void deletepath(int index) { kq_grapheditor_deletepath(graph, index); }
    // The bitmap is given as an int, not as an object, and the graph goes along with the event.
    // The getter needs the event alone to read the int back.
    int eventsetbitmap(kq_tgrapheditorevent *event, int bitmap) { return kq_grapheditor_eventsetbitmap(graph, event, bitmap); }
    int eventgetbitmap(kq_tgrapheditorevent *event) { return kq_grapheditor_eventgetbitmap(event); }
    void eventsetcolor(kq_tgrapheditorevent *event, int alpha, int red, int green, int blue) { kq_grapheditor_eventsetcolor(event, alpha, red, green, blue); }
    // The four values come back through the pointers, in the order alpha, red, green, blue that
    // the setter takes.
    void eventgetcolor(kq_tgrapheditorevent *event, int *alpha, int *red, int *green, int *blue) { kq_grapheditor_eventgetcolor(event, alpha, red, green, blue); }
    void eventsetsize(kq_tgrapheditorevent *event, int sizex, int sizey) { kq_grapheditor_eventsetsize(event, sizex, sizey); }
    void eventgetsize(kq_tgrapheditorevent *event, int *sizex, int *sizey) { kq_grapheditor_eventgetsize(event, sizex, sizey); }
    void eventsetpos(kq_tgrapheditorevent *event, int posx, int posy) { kq_grapheditor_eventsetpos(event, posx, posy); }
    void eventgetpos(kq_tgrapheditorevent *event, int *posx, int *posy) { kq_grapheditor_eventgetpos(event, posx, posy); }
    void eventsetname(kq_tgrapheditorevent *event, const char *name) { kq_grapheditor_eventsetname(event, name); }
    char *eventgetname(kq_tgrapheditorevent *event) { return kq_grapheditor_eventgetname(event); }
    // Both arguments are indexes and not event records, so the graph has to be passed for them to
    // mean anything.
    void eventmovetopos(int index, int targetindex) { kq_grapheditor_eventmovetopos(graph, index, targetindex); }
    int geteventindex(kq_tgrapheditorevent *event) { return kq_grapheditor_geteventindex(graph, event); }
    // Elements are returned as bare records with no object around them, and go back into the event
    // methods in the same form.
    kq_tgrapheditorevent *getnamedevent(const char *name) { return kq_grapheditor_getnamedevent(graph, name); }
    kq_tgrapheditorevent *getindexedevent(int index) { return kq_grapheditor_getindexedevent(graph, index); }
    int getnbevent() { return kq_grapheditor_getnbevent(graph); }
    int eventproperty(int index) { return kq_grapheditor_eventproperty(graph, index); }
    void freeevent() { kq_grapheditor_freeevent(graph); }
    void deleteevent(int index) { kq_grapheditor_deleteevent(graph, index); }
    kq_tgrapheditorevent *insertevent() { return kq_grapheditor_insertevent(graph); }
    int getnbbitmap() { return kq_grapheditor_getnbbitmap(graph); }
    void freebitmap() { kq_grapheditor_freebitmap(graph); }
    void deletebitmap(int numbitmap) { kq_grapheditor_deletebitmap(graph, numbitmap); }
    void linksettargetnode(kq_tgrapheditorlink *link, int targetnode) { kq_grapheditor_linksettargetnode(link, targetnode); }
    int linkgettargetnode(kq_tgrapheditorlink *link) { return kq_grapheditor_linkgettargetnode(link); }
    void linksetcolor(kq_tgrapheditorlink *link, int alpha, int red, int green, int blue) { kq_grapheditor_linksetcolor(link, alpha, red, green, blue); }
    void linkgetcolor(kq_tgrapheditorlink *link, int *alpha, int *red, int *green, int *blue) { kq_grapheditor_linkgetcolor(link, alpha, red, green, blue); }
    void linksettype(kq_tgrapheditorlink *link, const char *type) { kq_grapheditor_linksettype(link, type); }
    char *linkgettype(kq_tgrapheditorlink *link) { return kq_grapheditor_linkgettype(link); }
    void linksetname(kq_tgrapheditorlink *link, const char *name) { kq_grapheditor_linksetname(link, name); }
    char *linkgetname(kq_tgrapheditorlink *link) { return kq_grapheditor_linkgetname(link); }
    // The order of the two nodes matters: the one tested as parent comes first, the child second.
    int nodeisparent(kq_tgrapheditornode *node, kq_tgrapheditornode *child) { return kq_grapheditor_nodeisparent(graph, node, child); }
    // The link's position is looked up within this one node, which is why no graph is passed.
    int nodegetlinkindex(kq_tgrapheditornode *node, kq_tgrapheditorlink *link) { return kq_grapheditor_nodegetlinkindex(node, link); }
    kq_tgrapheditorlink *nodegetnamedlink(kq_tgrapheditornode *node, const char *linkname) { return kq_grapheditor_nodegetnamedlink(node, linkname); }
    kq_tgrapheditorlink *nodegetindexedlink(kq_tgrapheditornode *node, int numlink) { return kq_grapheditor_nodegetindexedlink(node, numlink); }
    int nodegetnblink(kq_tgrapheditornode *node) { return kq_grapheditor_nodegetnblink(node); }
    void nodefreelink(kq_tgrapheditornode *node) { kq_grapheditor_nodefreelink(node); }
    void nodedeletelink(kq_tgrapheditornode *node, int numlink) { kq_grapheditor_nodedeletelink(node, numlink); }
    // The target is an int and not a node record, the same kind of value linkgettargetnode
    // returns. The graph is passed here, while linksettargetnode changes an existing link without
    // it.
    kq_tgrapheditorlink *nodeinsertlink(kq_tgrapheditornode *node, int nodetarget) { return kq_grapheditor_nodeinsertlink(graph, node, nodetarget); }
    int nodesetbitmap(kq_tgrapheditornode *node, int bitmap) { return kq_grapheditor_nodesetbitmap(graph, node, bitmap); }
    int nodegetbitmap(kq_tgrapheditornode *node) { return kq_grapheditor_nodegetbitmap(node); }
    void nodesetcolor(kq_tgrapheditornode *node, int alpha, int red, int green, int blue) { kq_grapheditor_nodesetcolor(node, alpha, red, green, blue); }
    void nodegetcolor(kq_tgrapheditornode *node, int *alpha, int *red, int *green, int *blue) { kq_grapheditor_nodegetcolor(node, alpha, red, green, blue); }
    void nodesetpos(kq_tgrapheditornode *node, int posx, int posy) { kq_grapheditor_nodesetpos(node, posx, posy); }
    void nodegetpos(kq_tgrapheditornode *node, int *posx, int *posy) { kq_grapheditor_nodegetpos(node, posx, posy); }
    void nodesettype(kq_tgrapheditornode *node, const char *type) { kq_grapheditor_nodesettype(node, type); }
    char *nodegettype(kq_tgrapheditornode *node) { return kq_grapheditor_nodegettype(node); }
    void nodesetname(kq_tgrapheditornode *node, const char *name) { kq_grapheditor_nodesetname(node, name); }
    char *nodegetname(kq_tgrapheditornode *node) { return kq_grapheditor_nodegetname(node); }
    int getnodeindex(kq_tgrapheditornode *node) { return kq_grapheditor_getnodeindex(graph, node); }
    kq_tgrapheditornode *getnamednode(const char *nodename) { return kq_grapheditor_getnamednode(graph, nodename); }
    kq_tgrapheditornode *getindexednode(int numnode) { return kq_grapheditor_getindexednode(graph, numnode); }
    int getnbnode() { return kq_grapheditor_getnbnode(graph); }
    int nodeproperty(int index) { return kq_grapheditor_nodeproperty(graph, index); }
    void freenode() { kq_grapheditor_freenode(graph); }
    void deletenode(int numnode) { kq_grapheditor_deletenode(graph, numnode); }
    // Returns the new node's record, ready for the node methods; the script declaration of the
    // same function shows no result.
    kq_tgrapheditornode *insertnode() { return kq_grapheditor_insertnode(graph); }
    int refsetbitmap(kq_tgrapheditorref *ref, int bitmap) { return kq_grapheditor_refsetbitmap(graph, ref, bitmap); }
    int refgetbitmap(kq_tgrapheditorref *ref) { return kq_grapheditor_refgetbitmap(ref); }
    void refsetcolor(kq_tgrapheditorref *ref, int alpha, int red, int green, int blue) { kq_grapheditor_refsetcolor(ref, alpha, red, green, blue); }
    void refgetcolor(kq_tgrapheditorref *ref, int *alpha, int *red, int *green, int *blue) { kq_grapheditor_refgetcolor(ref, alpha, red, green, blue); }
    void refsettype(kq_tgrapheditorref *ref, const char *type) { kq_grapheditor_refsettype(ref, type); }
    char *refgettype(kq_tgrapheditorref *ref) { return kq_grapheditor_refgettype(ref); }
    int getrefindex(kq_tgrapheditorref *ref) { return kq_grapheditor_getrefindex(graph, ref); }
    kq_tgrapheditorref *getnamedref(const char *refname) { return kq_grapheditor_getnamedref(graph, refname); }
    kq_tgrapheditorref *getindexedref(int numref) { return kq_grapheditor_getindexedref(graph, numref); }
    int getnbref() { return kq_grapheditor_getnbref(graph); }
    void freeref() { kq_grapheditor_freeref(graph); }
    void deleteref(int numref) { kq_grapheditor_deleteref(graph, numref); }
    kq_tgrapheditorref *insertref() { return kq_grapheditor_insertref(graph); }
    int setbackgroundbitmap(int bitmap) { return kq_grapheditor_setbackgroundbitmap(graph, bitmap); }
    int getbackgroundbitmap() { return kq_grapheditor_getbackgroundbitmap(graph); }
    void setbackgroundcolor(int alpha, int red, int green, int blue) { kq_grapheditor_setbackgroundcolor(graph, alpha, red, green, blue); }
    void getbackgroundcolor(int *alpha, int *red, int *green, int *blue) { kq_grapheditor_getbackgroundcolor(graph, alpha, red, green, blue); }
    void editorsaveascompressed() { kq_grapheditor_editorsaveascompressed(graph); }
    void editorsaveas() { kq_grapheditor_editorsaveas(graph); }
    void editorsave() { kq_grapheditor_editorsave(graph); }
    void settinynode(int flag) { kq_grapheditor_settinynode(graph, flag); }
    int istinynode() { return kq_grapheditor_istinynode(graph); }
    void setname(const char *name) { kq_grapheditor_setname(graph, name); }
    char *getname() { return kq_grapheditor_getname(graph); }
    int getref() { return kq_grapheditor_getref(graph); }
    // Gives the record, not the object. A reference added here needs its own free: with getref at
    // 2, one free leaves the graph and this object alive, and the next one ends both.
    kq_tgrapheditor *addref() { return kq_grapheditor_addref(graph); }
    void savehtm(const char *filename) { kq_grapheditor_savehtm(graph, filename); }
    int savechunck(int file) { return kq_grapheditor_savechunck(graph, file); }
    int save(const char *filename) { return kq_grapheditor_save(graph, filename); }
    // Replaces the tie the constructor made. From then on the record has value as its parent and
    // callback as the function for its last release, so this object is no longer freed along with
    // the record.
    void setparentclass(void *value, kq_tdeleteparentclass callback) { kq_grapheditor_setparentclass(graph, value, callback); }

private:
    using wrapper = kq_parentwrapper<kq_grapheditor>;
    // W is deduced from the argument, so base(path) or base(world) picks the right wrapper without
    // naming it. The class W has to declare a record type, as this one does above, because that
    // gives the return type.
    template <typename W> static typename W::record *base(W *object)
    {
        return kq_parentwrapper<W>::base(object);
    }
    // Shared by the indexed and the named lookup, so both turn a bitmap record into an object in
    // the same way.
    static kq_bitmap *bitmapobject(kq_tbitmap *bitmap) { return kq_bitmap::getparentclass(bitmap); }
    // Set by the constructor that takes a record and changed by no method afterwards. The methods
    // pass it to the C calls without testing it, so the object must have been built on a record
    // first.
    kq_tgrapheditor *graph;
};

// The field's graph as its object; declared with the field's class.
inline kq_grapheditor *kq_field::getgrapheditor()
{
    // Here field is the record pointer held by kq_field, not an object. Being inline lets several
    // source files include this header without a duplicate definition at link time.
    return kq_grapheditor::getparentclass(kq_field_getgrapheditor(field));
}

// A null document is accepted and goes on as a null record; the test is needed because
// getbaseclass would otherwise be called through a null pointer.
inline kq_grapheditor *kq_field::setgrapheditor(kq_grapheditor *document)
{
    // The result is the object of whatever record the C call returns, so use it rather than
    // assuming it is document.
    return kq_grapheditor::getparentclass(
        kq_field_setgrapheditor(field, document != nullptr ? document->getbaseclass() : nullptr));
}

#endif
