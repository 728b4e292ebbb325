/*
 * Gives a kq_tpathfind record an object interface: each method passes the stored pointer, and
 * where needed a world's record, to the matching kq_pathfind_ function. Objects come from the
 * static factories, which obtain a record and have it bound, or from the level methods at the end,
 * which find the object belonging to a record. The record owns the object through its parent link,
 * so after a free that returns below 0 the object must not be used again. The world arguments
 * follow two rules: the node searches accept null, while the methods that change the graph with a
 * world's help require one.
 */
#ifndef KQ_PATHFIND_HPP
#define KQ_PATHFIND_HPP

// The pathfinding graph as an object: one object per record, holding only
// the record pointer, the record's parent with deleteclass as the callback,
// so the graph's last release frees the object.

#include "kq_parentclass.hpp"
#include "kq_pathfind.h"
#include "kq_pathfind_bind.h"
#include "kq_world3d.hpp"

class kq_pathfind {
public:
    using record = kq_tpathfind;
    static constexpr const char *source = "kq_pathfind_hpp";

    // Sets nothing: an object from cleared memory holds null.
    kq_pathfind() {}
    // The pointer is stored first, then the record learns this object's address and how to delete
    // it. Building a second object on the same record would register that one in turn, so wrap a
    // record once and use getparentclass afterwards.
    explicit kq_pathfind(kq_tpathfind *record) : pathfind(record)
    {
        kq_pathfind_setparentclass(record, this, kq_pathfind::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_pathfind() {}

    // Lends the record without adding a reference, so the pointer is good only while the graph
    // itself lives.
    kq_tpathfind *getbaseclass() { return pathfind; }
    static kq_pathfind *getparentclass(kq_tpathfind *record) { return wrapper::getparentclass(record); }
    // Takes a void pointer to match the callback type; it must be the address of a kq_pathfind, as
    // the constructor supplies.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_pathfind_ginstall(); }

    // ---- factories: a fresh object, or null when no record is made ----

    static kq_pathfind *newpathfind() { return wrapper::bind(kq_pathfind_new()); }
    static kq_pathfind *load(const char *filename) { return wrapper::bind(kq_pathfind_load(filename)); }
    // The script declaration calls the second argument filelen where this one says end; the value
    // is passed on unchanged.
    static kq_pathfind *loadchunck(int file, int end, int offset)
    {
        return wrapper::bind(kq_pathfind_loadchunck(file, end, offset));
    }
    // Null exactly when the copy fails; this object stays on its own record.
    kq_pathfind *copy() { return wrapper::bind(kq_pathfind_copy(pathfind)); }

    // ---- with a world (its record in its place) ----

    // A null world searches the graph alone.
    int findnode2d(kq_world3d *world, float posx, float posy, float posz, int id, float *radius, float *distance)
    {
        // worldof is used instead of world->getbaseclass() so that a null world can be passed at
        // all. The script table treats radius and distance as outputs only, so they need no
        // starting value.
        return kq_pathfind_findnode2d(pathfind, worldof(world), posx, posy, posz, id, radius, distance);
    }
    int findnode3d(kq_world3d *world, float posx, float posy, float posz, int id, float *radius, float *distance)
    {
        return kq_pathfind_findnode3d(pathfind, worldof(world), posx, posy, posz, id, radius, distance);
    }
    // These need a world.
    int recaletofloor(kq_world3d *world, float radius, int collisionid)
    {
        // Reads the world object directly, so world must not be null; unlike
        // kq_path::recaletofloor, there is no test that turns the call into nothing.
        return kq_pathfind_recaletofloor(pathfind, world->getbaseclass(), radius, collisionid);
    }
    int tessellate(kq_world3d *world, int collisionid)
    {
        return kq_pathfind_tessellate(pathfind, world->getbaseclass(), collisionid);
    }
    int autolink(kq_world3d *world, float radius, int collisionid)
    {
        // The same rule holds here: the world's record is fetched before the graph function is
        // entered, so that function cannot catch a null world object.
        return kq_pathfind_autolink(pathfind, world->getbaseclass(), radius, collisionid);
    }

    // ---- the record ----

    int getnodeway(int numnode, int numtargetnode, int *next, float *radius, float *distance)
    {
        // next, radius and distance are results only; the script declaration names the two nodes
        // numsrcnode and numdstnode.
        return kq_pathfind_getnodeway(pathfind, numnode, numtargetnode, next, radius, distance);
    }
    int getwaypresent() { return kq_pathfind_getwaypresent(pathfind); }
    void deleteway() { kq_pathfind_deleteway(pathfind); }
    int buildway() { return kq_pathfind_buildway(pathfind); }
    int cleanup() { return kq_pathfind_cleanup(pathfind); }
    int move(float deltax, float deltay, float deltaz) { return kq_pathfind_move(pathfind, deltax, deltay, deltaz); }
    float getnodelinkradius(int numnode, int numlink)
    {
        return kq_pathfind_getnodelinkradius(pathfind, numnode, numlink);
    }
    int getnodelink(int numnode, int numlink) { return kq_pathfind_getnodelink(pathfind, numnode, numlink); }
    int getnodenblink(int numnode) { return kq_pathfind_getnodenblink(pathfind, numnode); }
    int unlinkall() { return kq_pathfind_unlinkall(pathfind); }
    int unlinknode(int numnode, int numtargetnode) { return kq_pathfind_unlinknode(pathfind, numnode, numtargetnode); }
    int linknode(int numnode, int numtargetnode, float radius)
    {
        return kq_pathfind_linknode(pathfind, numnode, numtargetnode, radius);
    }
    void setnodesector(int numnode, int sector) { kq_pathfind_setnodesector(pathfind, numnode, sector); }
    int getnodesector(int numnode) { return kq_pathfind_getnodesector(pathfind, numnode); }
    void setnoderadius(int numnode, float radius) { kq_pathfind_setnoderadius(pathfind, numnode, radius); }
    float getnoderadius(int numnode) { return kq_pathfind_getnoderadius(pathfind, numnode); }
    void setnodepos(int numnode, float posx, float posy, float posz)
    {
        kq_pathfind_setnodepos(pathfind, numnode, posx, posy, posz);
    }
    void getnodepos(int numnode, float *posx, float *posy, float *posz)
    {
        // The three positions are written, not read, so the caller may leave them unset.
        kq_pathfind_getnodepos(pathfind, numnode, posx, posy, posz);
    }
    void setnodeid(int numnode, int id) { kq_pathfind_setnodeid(pathfind, numnode, id); }
    int getnodeid(int numnode) { return kq_pathfind_getnodeid(pathfind, numnode); }
    void setnodename(int numnode, const char *name) { kq_pathfind_setnodename(pathfind, numnode, name); }
    char *getnodename(int numnode) { return kq_pathfind_getnodename(pathfind, numnode); }
    int getnamednode(const char *nodename) { return kq_pathfind_getnamednode(pathfind, nodename); }
    int deletenode(int numnode) { return kq_pathfind_deletenode(pathfind, numnode); }
    int insertnode() { return kq_pathfind_insertnode(pathfind); }
    int getnbnode() { return kq_pathfind_getnbnode(pathfind); }
    void setname(const char *name) { kq_pathfind_setname(pathfind, name); }
    char *getname() { return kq_pathfind_getname(pathfind); }
    int getref() { return kq_pathfind_getref(pathfind); }
    // The result is the bare record, not a new object; scripts get 0 from this function.
    kq_tpathfind *addref() { return kq_pathfind_addref(pathfind); }
    // Below 0 the graph goes, and with it this object.
    int free() { return kq_pathfind_free(pathfind); }
    // Works even when this object holds a null record: both savechunck and save take a null graph
    // and write an empty PATH.
    int savechunck(int file) { return kq_pathfind_savechunck(pathfind, file); }
    int save(const char *filename) { return kq_pathfind_save(pathfind, filename); }
    kq_tpathfind *setparentclass(void *value, kq_tdeleteparentclass callback)
    {
        // This is the call the constructor makes with the object and deleteclass. Passing other
        // values breaks the link by which the last release frees this object.
        return kq_pathfind_setparentclass(pathfind, value, callback);
    }

private:
    using wrapper = kq_parentwrapper<kq_pathfind>;
    // Left unset by the default constructor, so such an object may be used only if its memory was
    // cleared beforehand.
    kq_tpathfind *pathfind;

    // Kept apart from getbaseclass because a member call needs a real object, while this one can
    // be given null.
    static kq_tworld3d *worldof(kq_world3d *world) { return kq_parentwrapper<kq_world3d>::base(world); }
};

#include "kq_base.hpp"

// The level's methods on this class's objects.
inline kq_pathfind *kq_base::getindexedpathfind(int index)
{
    // The level returns a record, and its registered parent is taken to be a kq_pathfind; a record
    // given some other parent must not be looked up this way.
    return kq_pathfind::getparentclass(kq_base_getindexedpathfind(level, index));
}
inline kq_pathfind *kq_base::getnamedpathfind(const char *name)
{
    return kq_pathfind::getparentclass(kq_base_getnamedpathfind(level, name));
}
inline int kq_base::getpathfindindex(kq_pathfind *pathfind)
{
    // A null object gives 0 without the level being asked.
    return pathfind != nullptr ? kq_base_getpathfindindex(level, pathfind->getbaseclass()) : 0;
}
inline int kq_base::insertpathfind(kq_pathfind *pathfind)
{
    // Here null is not accepted: the object is read to get its record.
    return kq_base_insertpathfind(level, pathfind->getbaseclass());
}

#endif
