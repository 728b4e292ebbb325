/*
 * Wraps a kq_tpath record in a C++ object whose methods forward to the kq_path_ functions with the
 * stored pointer in front. The factories obtain a record first and hand it to wrapper::bind; the
 * constructor ties the two together by registering the object as the record's parent. From then on
 * the record's lifetime rules: its last release deletes the object, while destroying the object
 * leaves the record alone. The inline level methods at the end translate between the records a
 * level works with and these objects.
 */
#ifndef KQ_PATH_HPP
#define KQ_PATH_HPP

// The path as an object: one object per record, holding only the record
// pointer, the record's parent with deleteclass as the callback, so the
// path's last release frees the object.

#include "kq_parentclass.hpp"
#include "kq_path.h"
#include "kq_path_bind.h"
#include "kq_scn3d.hpp"
#include "kq_world3d.hpp"

class kq_path {
public:
    using record = kq_tpath;
    static constexpr const char *source = "kq_path_hpp";

    // Sets nothing: an object from cleared memory holds null.
    kq_path() {}
    // The record is given the address of this very object, so a copied kq_path shares the record
    // while the record's parent still points at the first one. The object must also be one that
    // deleteclass can free, which rules out a local variable.
    explicit kq_path(kq_tpath *record) : path(record) { kq_path_setparentclass(record, this, kq_path::deleteclass); }
    // Neither frees nor detaches the record.
    ~kq_path() {}

    kq_tpath *getbaseclass() { return path; }
    static kq_path *getparentclass(kq_tpath *record) { return wrapper::getparentclass(record); }
    // Static so that it fits a plain callback; the void pointer it receives is the object address
    // that the constructor registered.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_path_ginstall(); }

    // ---- factories: a fresh object, or null when no record is made ----

    static kq_path *newpath() { return wrapper::bind(kq_path_new()); }
    static kq_path *load(const char *filename) { return wrapper::bind(kq_path_load(filename)); }
    static kq_path *loadchunck(int file, int end, int offset)
    {
        return wrapper::bind(kq_path_loadchunck(file, end, offset));
    }
    // This object stays on its own record.
    kq_path *copy() { return wrapper::bind(kq_path_copy(path)); }

    // ---- with other objects (their records in their place) ----

    // Without a world there is no floor: the keys stay.
    void recaletofloor(kq_world3d *world, float radius, int collisionid)
    {
        // The test has to come before getbaseclass, which reads the record pointer out of the
        // world object.
        if (world != nullptr)
            kq_path_recaletofloor(path, world->getbaseclass(), radius, collisionid);
    }
    void importscn3d(kq_scn3d *scene) { kq_path_importscn3d(path, kq_parentwrapper<kq_scn3d>::base(scene)); }

    // ---- the record ----

    void property() { kq_path_property(path); }
    // The script table treats all six pointers as outputs here, so unlike in the cylinder test the
    // end is not read from the script first.
    int testcol3dsphere(int id, float startx, float starty, float startz, float radius, float *endx, float *endy,
                        float *endz, float *normx, float *normy, float *normz)
    {
        return kq_path_testcol3dsphere(path, id, startx, starty, startz, radius, endx, endy, endz, normx, normy, normz);
    }
    // The end is both input and output: the script table reads endx to endz before the call and
    // writes the corrected end back, while normx to normz are outputs only.
    int testcol3dcylinder(int id, float startx, float starty, float startz, float radius, float *endx, float *endy,
                          float *endz, float *normx, float *normy, float *normz)
    {
        return kq_path_testcol3dcylinder(path, id, startx, starty, startz, radius, endx, endy, endz, normx, normy,
                                         normz);
    }
    void setsector(int sector) { kq_path_setsector(path, sector); }
    int getsector() { return kq_path_getsector(path); }
    void setcollisionid(int collisionid) { kq_path_setcollisionid(path, collisionid); }
    int getcollisionid() { return kq_path_getcollisionid(path); }
    // Set the point before calling: the script table reads posx to posz first and writes them back
    // afterwards, while keysegment is only written.
    float getdistancefrompoint(float *posx, float *posy, float *posz, int *keysegment)
    {
        return kq_path_getdistancefrompoint(path, posx, posy, posz, keysegment);
    }
    void tessellate(float distancemax) { kq_path_tessellate(path, distancemax); }
    void getcurrentkey(float *posx, float *posy, float *posz, int *angx, int *angy, int *angz)
    {
        kq_path_getcurrentkey(path, posx, posy, posz, angx, angy, angz);
    }
    void setkey(int numkey, float posx, float posy, float posz, int angx, int angy, int angz)
    {
        kq_path_setkey(path, numkey, posx, posy, posz, angx, angy, angz);
    }
    void getkey(int numkey, float *posx, float *posy, float *posz, int *angx, int *angy, int *angz)
    {
        kq_path_getkey(path, numkey, posx, posy, posz, angx, angy, angz);
    }
    void setcount(float count) { kq_path_setcount(path, count); }
    float getcount() { return kq_path_getcount(path); }
    float getmaxcount(int flagloop) { return kq_path_getmaxcount(path, flagloop); }
    void setanimationspeed(uint32_t speed) { kq_path_setanimationspeed(path, speed); }
    uint32_t getanimationspeed() { return kq_path_getanimationspeed(path); }
    int getnbkey() { return kq_path_getnbkey(path); }
    void move(float deltax, float deltay, float deltaz) { kq_path_move(path, deltax, deltay, deltaz); }
    void deletekey(int numkey) { kq_path_deletekey(path, numkey); }
    kq_tquatern *insertkey(int numkey) { return kq_path_insertkey(path, numkey); }
    void setname(const char *name) { kq_path_setname(path, name); }
    char *getname() { return kq_path_getname(path); }
    void deleteall() { kq_path_deleteall(path); }
    int getref() { return kq_path_getref(path); }
    // Hands back the raw record rather than a kq_path; the script's row for this function gives 0
    // instead.
    kq_tpath *addref() { return kq_path_addref(path); }
    // Below 0 the path goes, and with it this object.
    int free() { return kq_path_free(path); }
    int savechunck(int file) { return kq_path_savechunck(path, file); }
    int save(const char *filename) { return kq_path_save(path, filename); }
    kq_tpath *setparentclass(void *value, kq_tdeleteparentclass callback)
    {
        return kq_path_setparentclass(path, value, callback);
    }

private:
    using wrapper = kq_parentwrapper<kq_path>;
    // The single data member, so a kq_path is no more than a typed handle on its record.
    kq_tpath *path;
};

#include "kq_base.hpp"

// The level's methods on this class's objects.
inline kq_path *kq_base::getindexedpath(int index)
{
    return kq_path::getparentclass(kq_base_getindexedpath(level, index));
}
inline kq_path *kq_base::getnamedpath(const char *name)
{
    return kq_path::getparentclass(kq_base_getnamedpath(level, name));
}
inline int kq_base::getpathindex(kq_path *path)
{
    // The record pointer is read out of the object, so path must not be null.
    return kq_base_getpathindex(level, path->getbaseclass());
}
inline int kq_base::insertpath(kq_path *path)
{
    return kq_base_insertpath(level, path->getbaseclass());
}

#endif
