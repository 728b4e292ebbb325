#ifndef KQ_FASTCOL3D_HPP
#define KQ_FASTCOL3D_HPP

// The collision mesh as an object: one object per record, holding only the
// record pointer, the record's parent with deleteclass as the callback, so
// the mesh's last release frees the object.

#include "kq_fastcol3d.h"
#include "kq_fastcol3d_bind.h"
#include "kq_fastcol3dbuild.h"
#include "kq_obj3d.hpp"
#include "kq_parentclass.hpp"
#include "kq_world3d.hpp"

class kq_fastcol3d {
public:
    using record = kq_tfastcol3d;
    static constexpr const char *source = "kq_fastcol3d_hpp";

    kq_fastcol3d() : fastcol3d(nullptr) {}
    explicit kq_fastcol3d(kq_tfastcol3d *record) : fastcol3d(record)
    {
        kq_fastcol3d_setparentclass(record, this, kq_fastcol3d::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_fastcol3d() {}

    kq_tfastcol3d *getbaseclass() { return fastcol3d; }
    static kq_fastcol3d *getparentclass(kq_tfastcol3d *record) { return wrapper::getparentclass(record); }
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_fastcol3d_ginstall(); }

    // ---- factories: null when no record is made ----

    static kq_fastcol3d *newfastcol3d(kq_obj3d *obj3d)
    {
        return getparentclass(kq_fastcol3d_new(kq_parentwrapper<kq_obj3d>::base(obj3d)));
    }
    static kq_fastcol3d *loadchunck(int filenum, int filelen, int offset)
    {
        return getparentclass(kq_fastcol3d_loadchunck(filenum, filelen, offset));
    }
    static kq_fastcol3d *load(const char *filename) { return getparentclass(kq_fastcol3d_load(filename)); }

    // ---- the record ----

    void setparentclass(void *value, kq_tparentcallback callback)
    {
        kq_fastcol3d_setparentclass(fastcol3d, value, callback);
    }
    kq_tfastcol3d *buildsector(kq_world3d *world)
    {
        return kq_fastcol3d_buildsector(fastcol3d, kq_parentwrapper<kq_world3d>::base(world));
    }
    // The walker's remembered face; no mesh is read.
    void resettest(int *lastface) { kq_fastcol3d_resettest(lastface); }
    void setfaceuserpointer(int numface, void *pointer)
    {
        kq_fastcol3d_setfaceuserpointer(fastcol3d, numface, pointer);
    }
    void *getfaceuserpointer(int numface) { return kq_fastcol3d_getfaceuserpointer(fastcol3d, numface); }
    void setfaceuserid(int numface, int id) { kq_fastcol3d_setfaceuserid(fastcol3d, numface, id); }
    int getfaceuserid(int numface) { return kq_fastcol3d_getfaceuserid(fastcol3d, numface); }
    void setfacesector(int numface, int sector) { kq_fastcol3d_setfacesector(fastcol3d, numface, sector); }
    int getfacesector(int numface) { return kq_fastcol3d_getfacesector(fastcol3d, numface); }
    void lockface(int numface, int numedge, int flag) { kq_fastcol3d_lockface(fastcol3d, numface, numedge, flag); }
    int isfacelocked(int numface, int numedge) { return kq_fastcol3d_isfacelocked(fastcol3d, numface, numedge); }
    void getfacepos(int numface, float *x0, float *y0, float *z0, float *x1, float *y1, float *z1, float *x2, float *y2,
                    float *z2)
    {
        kq_fastcol3d_getfacepos(fastcol3d, numface, x0, y0, z0, x1, y1, z1, x2, y2, z2);
    }
    int test(int *lastface, float startx, float starty, float startz, float *endx, float *endy, float *endz)
    {
        return kq_fastcol3d_test(fastcol3d, lastface, startx, starty, startz, endx, endy, endz);
    }
    int getref() { return kq_fastcol3d_getref(fastcol3d); }
    void addref() { kq_fastcol3d_addref(fastcol3d); }
    // Below 0 the record goes and takes this object with it.
    void free() { kq_fastcol3d_free(fastcol3d); }
    int savechunck(int filenum) { return kq_fastcol3d_savechunck(fastcol3d, filenum); }
    int save(const char *filename) { return kq_fastcol3d_save(fastcol3d, filename); }

private:
    using wrapper = kq_parentwrapper<kq_fastcol3d>;
    kq_tfastcol3d *fastcol3d;
};

// The world's members that take a collision mesh, now that its class is
// complete.
inline void kq_world3d::setfastcol3d(kq_fastcol3d *fastcol3d)
{
    kq_world3d_setfastcol3d(world, kq_parentwrapper<kq_fastcol3d>::base(fastcol3d));
}

inline kq_fastcol3d *kq_world3d::getfastcol3d()
{
    return kq_fastcol3d::getparentclass(kq_world3d_getfastcol3d(world));
}

#endif
