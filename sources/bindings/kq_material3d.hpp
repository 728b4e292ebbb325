/*
 * Wraps the C functions for materials in a class whose methods pass the held record straight on.
 * Records and objects point at each other: the object keeps the record, and the record keeps the
 * object as its parent. Methods therefore translate at their edges, turning object arguments into
 * records before the call and returned records into objects after it, with kq_parentwrapper doing
 * the work for materials and bitmaps. The static methods work on arrays of records, on files or on
 * the texture cache and need no object.
 */
#ifndef KQ_MATERIAL3D_HPP
#define KQ_MATERIAL3D_HPP

// The material as an object: one object per record, holding only the
// record pointer, the record's parent with deleteclass as the callback, so
// the material's last release (or its cell's move) frees the object. The
// default constructor is the exception: it holds a new record of its own
// without becoming its parent.

#include "kq_bitmap.hpp"
#include "kq_material3d.h"
#include "kq_material3d_bind.h"
#include "kq_parentclass.hpp"

class kq_material3d {
public:
    using record = kq_tmaterial3d;
    static constexpr const char *source = "kq_material3d_hpp";

    // The new record gets no parent here, so releasing it does not delete this object. This is the
    // form that can live on the stack; call free() before it goes out of scope to give the record
    // back, as the destructor leaves it alone.
    kq_material3d() : material(kq_material3d_new()) {}
    explicit kq_material3d(kq_tmaterial3d *record) : material(record)
    {
        // From here on the record can delete this object through the callback, so an object built
        // this way must come from new and must not be deleted by hand while the record still names
        // it as parent.
        kq_material3d_setparentclass(record, this, kq_material3d::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_material3d() {}

    kq_tmaterial3d *getbaseclass() { return material; }
    // wrapper is declared further down in the private part; that works because member function
    // bodies are compiled only once the class is complete.
    static kq_material3d *getparentclass(kq_tmaterial3d *record) { return wrapper::getparentclass(record); }
    // Static because the record stores it as a plain function pointer taking void *, which a
    // non-static member function could not be.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_material3d_ginstall(); }

    // ---- factories: null when no record is made ----

    static kq_material3d *newmaterial3d() { return wrapper::bind(kq_material3d_new()); }
    // Uses bind, as newmaterial3d does, to put an object around the record just made, whereas
    // copy, load and loadchunck get theirs through getparentclass.
    static kq_material3d *create(const char *filename) { return wrapper::bind(kq_material3d_create(filename)); }
    kq_material3d *copy() { return getparentclass(kq_material3d_copy(material)); }
    static kq_material3d *loadchunck(int filenum, int filelen, int offset)
    {
        return getparentclass(kq_material3d_loadchunck(filenum, filelen, offset));
    }
    static kq_material3d *load(const char *filename) { return getparentclass(kq_material3d_load(filename)); }

    // ---- material arrays, the renderer and the texture cache ----

    static void arrayfreereference(int *nb, kq_tmaterial3d **cells) { kq_material3d_arrayfreereference(nb, cells); }
    // The count and the array go by address because the call may change both. The cells are
    // records stored side by side, not objects, and moving a cell frees its object, so fetch
    // objects again with arraygetmaterial after the array has changed.
    static void arrayfree(int *nb, kq_tmaterial3d **cells) { kq_material3d_arrayfree(nb, cells); }
    static void arrayinsertreference(int *nb, kq_tmaterial3d **cells, const char *name, const void *palette,
                                     void *picture)
    {
        kq_material3d_arrayinsertreference(nb, cells, name, palette, picture);
    }
    // Takes the bitmap as a record, unlike setbitmap or generatetxc; a caller holding a kq_bitmap
    // has to pass its record.
    static void arrayinsert(int *nb, kq_tmaterial3d **cells, kq_tbitmap *bitmap)
    {
        kq_material3d_arrayinsert(nb, cells, bitmap);
    }
    static int render3dunloadmaterial(int nb, kq_tmaterial3d *cells)
    {
        return kq_material3d_render3dunloadmaterial(nb, cells);
    }
    static int render3dloadmaterial(int nb, kq_tmaterial3d *cells)
    {
        return kq_material3d_render3dloadmaterial(nb, cells);
    }
    // The handle returned here, or by opencachedtexturequality, is what readtexturequality reads
    // by index and closetexturequality ends; this class keeps no copy, so the caller must hold on
    // to it.
    static kq_ttexturequality *openqualitytxc(const char *filename) { return kq_material3d_openqualitytxc(filename); }
    static int getinfotxc(const char *filename, int *alpha, int *size)
    {
        return kq_material3d_getinfotxc(filename, alpha, size);
    }
    // This and the other cache settings take no material: they apply to the texture cache as a
    // whole, so a change made for one material affects the others.
    static void setcachedtexturememory(int flag) { kq_material3d_setcachedtexturememory(flag); }
    static int iscachedtexturememory() { return kq_material3d_iscachedtexturememory(); }
    static void setcachedtexturedirectorymask(int type, int flag)
    {
        kq_material3d_setcachedtexturedirectorymask(type, flag);
    }
    static int getcachedtexturedirectorymask(int type) { return kq_material3d_getcachedtexturedirectorymask(type); }
    static void setcachedtexturedirectorymipmap(int flag) { kq_material3d_setcachedtexturedirectorymipmap(flag); }
    static int getcachedtexturedirectorymipmap() { return kq_material3d_getcachedtexturedirectorymipmap(); }
    static void setcachedtexturedirectory(const char *dirname) { kq_material3d_setcachedtexturedirectory(dirname); }
    static char *getcachedtexturedirectory() { return kq_material3d_getcachedtexturedirectory(); }
    static void closetexturequality(kq_ttexturequality *handle) { kq_material3d_closetexturequality(handle); }
    static int readtexturequality(kq_ttexturequality *handle, int index)
    {
        return kq_material3d_readtexturequality(handle, index);
    }
    // 0 for a null material, without asking the array.
    static int arraygetmaterialindex(int nb, kq_tmaterial3d *cells, kq_material3d *object)
    {
        // The test has to come first, since getbaseclass() on a null object would read through a
        // null pointer.
        return object != nullptr ? kq_material3d_arraygetmaterialindex(nb, cells, object->getbaseclass()) : 0;
    }
    static kq_material3d *arraygetmaterial(int nb, kq_tmaterial3d *cells, int index)
    {
        return getparentclass(kq_material3d_arraygetmaterial(nb, cells, index));
    }
    static kq_bitmap *arraygetbitmap(int nb, kq_tmaterial3d *cells, int index)
    {
        return kq_bitmap::getparentclass(kq_material3d_arraygetbitmap(nb, cells, index));
    }
    static int generatetxc(kq_bitmap *bitmap, const char *filename)
    {
        return kq_material3d_generatetxc(bitmapof(bitmap), filename);
    }
    static kq_bitmap *loadtxc(const char *filename, int type, int size)
    {
        return kq_bitmap::getparentclass(kq_material3d_loadtxc(filename, type, size));
    }

    // ---- the record ----

    void setparentclass(void *value, kq_tdeleteparentclass callback)
    {
        // Replaces the link made by the constructor. Unless value is this object and callback is
        // deleteclass, the record's release no longer frees this object, and the caller takes over
        // that duty.
        kq_material3d_setparentclass(material, value, callback);
    }
    // Normalises the bitmap; the material is not read.
    void checkbitmap(kq_bitmap *bitmap, int destructivecrunch)
    {
        kq_material3d_checkbitmap(bitmapof(bitmap), destructivecrunch);
    }
    void setbitmap(kq_bitmap *bitmap) { kq_material3d_setbitmap(material, bitmapof(bitmap)); }
    kq_bitmap *getbitmap() { return kq_bitmap::getparentclass(kq_material3d_getbitmap(material)); }
    // Only the other object's record is passed on, so both objects remain separate wrappers after
    // the call.
    int merge(kq_material3d *other) { return kq_material3d_merge(material, wrapper::base(other)); }
    kq_bitmap *getcachedtexture(int type, int size)
    {
        return kq_bitmap::getparentclass(kq_material3d_getcachedtexture(material, type, size));
    }
    kq_bitmap *generatetexture(kq_bitmap *bitmap, int type, int size)
    {
        return kq_bitmap::getparentclass(kq_material3d_generatetexture(material, bitmapof(bitmap), type, size));
    }
    int edit() { return kq_material3d_edit(material); }
    void setdynamic(int flag) { kq_material3d_setdynamic(material, flag); }
    int isdynamic() { return kq_material3d_isdynamic(material); }
    void setcompression(int flag) { kq_material3d_setcompression(material, flag); }
    int getcompression() { return kq_material3d_getcompression(material); }
    void setfiltering(int flag) { kq_material3d_setfiltering(material, flag); }
    int getfiltering() { return kq_material3d_getfiltering(material); }
    void setmipmap(int flag) { kq_material3d_setmipmap(material, flag); }
    int getmipmap() { return kq_material3d_getmipmap(material); }
    void setanimationsize(int sizex, int sizey) { kq_material3d_setanimationsize(material, sizex, sizey); }
    void getanimationsize(int *sizex, int *sizey) { kq_material3d_getanimationsize(material, sizex, sizey); }
    int setanimationspeed(int speed) { return kq_material3d_setanimationspeed(material, speed); }
    int getanimationspeed() { return kq_material3d_getanimationspeed(material); }
    // The type setters below take no flag, unlike setdynamic or setmipmap, so a type cannot be
    // switched off by passing 0; disableanimation is the call for that.
    int isanimationtypetexture() { return kq_material3d_isanimationtypetexture(material); }
    void setanimationtypetexture() { kq_material3d_setanimationtypetexture(material); }
    int isanimationtypewave() { return kq_material3d_isanimationtypewave(material); }
    void setanimationtypewave() { kq_material3d_setanimationtypewave(material); }
    int isanimationtypescroll() { return kq_material3d_isanimationtypescroll(material); }
    void setanimationtypescroll() { kq_material3d_setanimationtypescroll(material); }
    int isanimationtypeblock() { return kq_material3d_isanimationtypeblock(material); }
    void setanimationtypeblock() { kq_material3d_setanimationtypeblock(material); }
    int isanimationenabled() { return kq_material3d_isanimationenabled(material); }
    void disableanimation() { kq_material3d_disableanimation(material); }
    kq_ttexturequality *opencachedtexturequality() { return kq_material3d_opencachedtexturequality(material); }
    void getcachedtextureinfo(int *alpha, int *size) { kq_material3d_getcachedtextureinfo(material, alpha, size); }
    void sethandle3d(void *handle3d) { kq_material3d_sethandle3d(material, handle3d); }
    void *gethandle3d() { return kq_material3d_gethandle3d(material); }
    void sethandle3dindex(int index) { kq_material3d_sethandle3dindex(material, index); }
    int gethandle3dindex() { return kq_material3d_gethandle3dindex(material); }
    void check() { kq_material3d_check(material); }
    int getref() { return kq_material3d_getref(material); }
    // Each reference taken here needs its own free() before the record, and with it a bound
    // object, can go.
    void addref() { kq_material3d_addref(material); }
    // Below 0 the record goes and takes this object with it.
    int free() { return kq_material3d_free(material); }
    int savechunck(int filenum) { return kq_material3d_savechunck(material, filenum); }
    int save(const char *filename) { return kq_material3d_save(material, filename); }

private:
    using wrapper = kq_parentwrapper<kq_material3d>;
    // Not owned in the C++ sense. The implicit copy constructor copies just this pointer, giving
    // two objects on one record with only the first as its parent; use copy() to get a separate
    // material.
    kq_tmaterial3d *material;

    // Used wherever a method takes a kq_bitmap, so that the conversion to a record is written
    // once.
    static kq_tbitmap *bitmapof(kq_bitmap *bitmap) { return kq_parentwrapper<kq_bitmap>::base(bitmap); }
};

#endif
