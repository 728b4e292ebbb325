#ifndef KQ_EVENTBOX_HPP
#define KQ_EVENTBOX_HPP

// The trigger box as an object: one object per record, holding only the
// record pointer, the record's parent with deleteclass as the callback, so
// the box's last release frees the object. Boxes are only ever made from a
// record, so there is no constructor without one.

#include "kq_eventbox.h"
#include "kq_eventbox_bind.h"
#include "kq_field.hpp"
#include "kq_parentclass.hpp"

class kq_eventbox {
public:
    using record = kq_teventbox;
    static constexpr const char *source = "kq_eventbox_hpp";

    explicit kq_eventbox(kq_teventbox *record) : box(record)
    {
        kq_eventbox_setparentclass(record, this, kq_eventbox::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_eventbox() {}

    kq_teventbox *getbaseclass() { return box; }
    static kq_eventbox *getparentclass(kq_teventbox *record) { return wrapper::getparentclass(record); }
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_eventbox_ginstall(); }

    // ---- factories: a fresh object, or null when no record is made ----

    static kq_eventbox *neweventbox() { return wrapper::bind(kq_eventbox_new()); }
    static kq_eventbox *load(const char *name) { return wrapper::bind(kq_eventbox_load(name)); }
    static kq_eventbox *loadchunck(int file, int size, int offset)
    {
        return wrapper::bind(kq_eventbox_loadchunck(file, size, offset));
    }
    // This object stays on its own record.
    kq_eventbox *copy() { return wrapper::bind(kq_eventbox_copy(box)); }

    // ---- the property sheet as an object ----

    kq_teventbox *setfield(kq_field *field)
    {
        return kq_eventbox_setfield(box, kq_parentwrapper<kq_field>::base(field));
    }
    kq_field *getfield() { return kq_field::getparentclass(kq_eventbox_getfield(box)); }

    // ---- the record ----

    int testcol3dsphere(int mask, float x, float y, float z, float r, float *ox, float *oy, float *oz, float *nx,
                        float *ny, float *nz)
    {
        return kq_eventbox_testcol3dsphere(box, mask, x, y, z, r, ox, oy, oz, nx, ny, nz);
    }
    int testcol3dcylinder(int mask, float sx, float sy, float sz, float r, float *ex, float *ey, float *ez, float *nx,
                          float *ny, float *nz)
    {
        return kq_eventbox_testcol3dcylinder(box, mask, sx, sy, sz, r, ex, ey, ez, nx, ny, nz);
    }
    int test(float x1, float y1, float z1, float x2, float y2, float z2, float r)
    {
        return kq_eventbox_test(box, x1, y1, z1, x2, y2, z2, r);
    }
    void setcollisionid(int id) { kq_eventbox_setcollisionid(box, id); }
    int getcollisionid() { return kq_eventbox_getcollisionid(box); }
    kq_teventbox *setang(int x, int y, int z) { return kq_eventbox_setang(box, x, y, z); }
    void getang(int *x, int *y, int *z) { kq_eventbox_getang(box, x, y, z); }
    void setsize(float x, float y, float z) { kq_eventbox_setsize(box, x, y, z); }
    void getsize(float *x, float *y, float *z) { kq_eventbox_getsize(box, x, y, z); }
    void setradius(float radius) { kq_eventbox_setradius(box, radius); }
    float getradius() { return kq_eventbox_getradius(box); }
    void settype(int type) { kq_eventbox_settype(box, type); }
    int gettype() { return kq_eventbox_gettype(box); }
    kq_teventbox *setpos(float x, float y, float z) { return kq_eventbox_setpos(box, x, y, z); }
    void getpos(float *x, float *y, float *z) { kq_eventbox_getpos(box, x, y, z); }
    void setfirstpos(float x, float y, float z) { kq_eventbox_setfirstpos(box, x, y, z); }
    void getfirstpos(float *x, float *y, float *z) { kq_eventbox_getfirstpos(box, x, y, z); }
    int isenabled() { return kq_eventbox_isenabled(box); }
    kq_teventbox *disable() { return kq_eventbox_disable(box); }
    kq_teventbox *enable() { return kq_eventbox_enable(box); }
    int getcurrentsector() { return kq_eventbox_getcurrentsector(box); }
    void setname(const char *name) { kq_eventbox_setname(box, name); }
    char *getname() { return kq_eventbox_getname(box); }
    int getref() { return kq_eventbox_getref(box); }
    kq_teventbox *addref() { return kq_eventbox_addref(box); }
    // Below 0 the box goes, and with it this object.
    void free() { kq_eventbox_free(box); }
    int savechunck(int file) { return kq_eventbox_savechunck(box, file); }
    int save(const char *name) { return kq_eventbox_save(box, name); }
    kq_teventbox *setparentclass(void *value, kq_tparentcallback callback)
    {
        return kq_eventbox_setparentclass(box, value, callback);
    }

private:
    using wrapper = kq_parentwrapper<kq_eventbox>;
    kq_teventbox *box;
};

#endif
