#ifndef KQ_OCTREE_HPP
#define KQ_OCTREE_HPP

// The octree as an object: one object per record, holding only the record
// pointer, the record's parent with deleteclass as the callback, so the
// record's last release frees the object. The include and exclude inserts
// and deletes stay plain operations.

#include "kq_octree.h"
#include "kq_octree_bind.h"
#include "kq_parentclass.hpp"

class kq_octree {
public:
    using record = kq_toctree;
    static constexpr const char *source = "kq_octree_hpp";

    kq_octree() : octree(nullptr) {}
    explicit kq_octree(kq_toctree *record) : octree(record)
    {
        kq_octree_setparentclass(record, this, kq_octree::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_octree() {}

    kq_toctree *getbaseclass() { return octree; }
    static kq_octree *getparentclass(kq_toctree *record) { return wrapper::getparentclass(record); }
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_octree_ginstall(); }

    // ---- factories: null when no record is made ----

    static kq_octree *newoctree(float posx, float posy, float posz, float sizex, float sizey, float sizez,
                                float sizemin, kq_toctreeinsertcallback callback, void *user)
    {
        return wrapper::bind(kq_octree_new(posx, posy, posz, sizex, sizey, sizez, sizemin, callback, user));
    }
    // A new object over a copy of count 0; this one keeps its record.
    kq_octree *copy() { return wrapper::bind(kq_octree_copy(octree)); }
    static kq_octree *loadchunck(int file, int end, int offset)
    {
        return wrapper::bind(kq_octree_loadchunck(file, end, offset));
    }
    static kq_octree *load(const char *filename) { return wrapper::bind(kq_octree_load(filename)); }

    // ---- the record ----

    void setparentclass(void *value, kq_tparentcallback callback) { kq_octree_setparentclass(octree, value, callback); }
    void nodesetinclude(int numnode, int numinclude, int index, void *pointer)
    {
        kq_octree_nodesetinclude(octree, numnode, numinclude, index, pointer);
    }
    void nodegetinclude(int numnode, int numinclude, int *index, void **pointer)
    {
        kq_octree_nodegetinclude(octree, numnode, numinclude, index, pointer);
    }
    int nodegetnbinclude(int numnode) { return kq_octree_nodegetnbinclude(octree, numnode); }
    void setexclude(int numexclude, int index, void *pointer)
    {
        kq_octree_setexclude(octree, numexclude, index, pointer);
    }
    void getexclude(int numexclude, int *index, void **pointer)
    {
        kq_octree_getexclude(octree, numexclude, index, pointer);
    }
    int getnbexclude() { return kq_octree_getnbexclude(octree); }
    float nodegetsphere(int numnode) { return kq_octree_nodegetsphere(octree, numnode); }
    void nodegetsize(int numnode, float *sizex, float *sizey, float *sizez)
    {
        kq_octree_nodegetsize(octree, numnode, sizex, sizey, sizez);
    }
    void nodegetpos(int numnode, float *posx, float *posy, float *posz)
    {
        kq_octree_nodegetpos(octree, numnode, posx, posy, posz);
    }
    int nodegetlevel(int numnode) { return kq_octree_nodegetlevel(octree, numnode); }
    int getnbnode() { return kq_octree_getnbnode(octree); }
    int getnblevel() { return kq_octree_getnblevel(octree); }
    int test(kq_toctreetestcallback callback, void *user) { return kq_octree_test(octree, callback, user); }
    void updatepointer(kq_toctreepointercallback callback, void *user)
    {
        kq_octree_updatepointer(octree, callback, user);
    }
    void optimize() { kq_octree_optimize(octree); }
    // Zeroes the whole record, its parent pair too: this object is then
    // no longer the record's.
    void deleteall() { kq_octree_deleteall(octree); }
    int getref() { return kq_octree_getref(octree); }
    void addref() { kq_octree_addref(octree); }
    // Below 0 the record goes and takes this object with it.
    int free() { return kq_octree_free(octree); }
    int savechunck(int file) { return kq_octree_savechunck(octree, file); }
    int save(const char *filename) { return kq_octree_save(octree, filename); }

private:
    using wrapper = kq_parentwrapper<kq_octree>;
    kq_toctree *octree;
};

#endif
