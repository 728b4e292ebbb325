/*
 * Forwards light operations to the C record functions, so callers work with an object while the
 * data stays in the record. Construction stores the record and names the object as its parent, and
 * that link leads getparentclass from a bare record back to the object. The factories and getfield
 * turn records into objects on the way out; setfield and merge turn objects into records on the
 * way in. Setters pass on the C result, which is a record pointer, so calls can't be chained on
 * the object. Lifetime follows the record's references: free may destroy the object it is called
 * on.
 */
#ifndef KQ_LIGHT_HPP
#define KQ_LIGHT_HPP

// The light as an object: one object per record, holding only the record
// pointer, the record's parent with deleteclass as the callback, so the
// light's last release frees the object.

#include "kq_field.hpp"
#include "kq_light.h"
#include "kq_light_bind.h"
#include "kq_parentclass.hpp"

// Release an object through free rather than by deleting it: the destructor leaves the record
// alone, which would then still name the dead object as its parent. A copy-constructed object
// would share the record, but the record would go on naming the first object.
class kq_light {
public:
    using record = kq_tlight;
    static constexpr const char *source = "kq_light_hpp";

    // Sets nothing: an object from cleared memory holds null.
    kq_light() {}
    // Adds no reference of its own, so the object stands on the one the caller already holds.
    explicit kq_light(kq_tlight *record) : light(record)
    {
        // The record calls deleteclass with this pointer at the last release, so the object must
        // be one that deleteclass can free, not a local variable or a member of something else.
        kq_light_setparentclass(record, this, kq_light::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_light() {}

    // The pointer is lent without a new reference, so it is good only while the light lives.
    kq_tlight *getbaseclass() { return light; }
    static kq_light *getparentclass(kq_tlight *record) { return wrapper::getparentclass(record); }
    // Static because the record takes a plain function pointer; the object arrives as the void
    // argument instead of as this.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_light_ginstall(); }

    // ---- factories: null when no record is made ----

    static kq_light *newlight() { return wrapper::bind(kq_light_new()); }
    // Like loadchunck and copy, this asks the finished record for its object; newlight is the
    // factory that goes through bind.
    static kq_light *load(const char *filename) { return getparentclass(kq_light_load(filename)); }
    static kq_light *loadchunck(int file, int end, int offset)
    {
        return getparentclass(kq_light_loadchunck(file, end, offset));
    }
    // This object stays on its own record.
    kq_light *copy() { return getparentclass(kq_light_copy(light)); }

    // ---- with other objects (their records in their place) ----

    kq_tfield *setfield(kq_field *field) { return kq_light_setfield(light, kq_parentwrapper<kq_field>::base(field)); }
    // The field comes back as its object, whereas setfield returns the raw record the C call
    // gives.
    kq_field *getfield() { return kq_field::getparentclass(kq_light_getfield(light)); }
    // 0 as the script row answers; nothing is called for no source.
    int merge(kq_light *other)
    {
        // The record is read out of other, so null has to be stopped before getbaseclass runs. The
        // result is 0 either way, so a caller can't tell a skipped merge from a done one.
        if (other != nullptr)
            kq_light_merge(light, other->getbaseclass());
        return 0;
    }

    // ---- the record ----

    kq_tlight *setlensflareangle(int anglex, int angley) { return kq_light_setlensflareangle(light, anglex, angley); }
    // The values come back through the pointers, which go to the C call as given. The colour and
    // position getters below work the same way with three.
    void getlensflareangle(int *anglex, int *angley) { kq_light_getlensflareangle(light, anglex, angley); }
    kq_tlight *setlensflareradius(float radius) { return kq_light_setlensflareradius(light, radius); }
    float getlensflareradius() { return kq_light_getlensflareradius(light); }
    kq_tlight *setlensflarematerial(int material) { return kq_light_setlensflarematerial(light, material); }
    int getlensflarematerial() { return kq_light_getlensflarematerial(light); }
    kq_tlight *setlensflarematerialname(const char *name) { return kq_light_setlensflarematerialname(light, name); }
    char *getlensflarematerialname() { return kq_light_getlensflarematerialname(light); }
    kq_tlight *sethalodistance(float distance) { return kq_light_sethalodistance(light, distance); }
    float gethalodistance() { return kq_light_gethalodistance(light); }
    kq_tlight *sethaloradius(float radius) { return kq_light_sethaloradius(light, radius); }
    float gethaloradius() { return kq_light_gethaloradius(light); }
    kq_tlight *sethalomaterial(int material) { return kq_light_sethalomaterial(light, material); }
    int gethalomaterial() { return kq_light_gethalomaterial(light); }
    kq_tlight *sethalomaterialname(const char *name) { return kq_light_sethalomaterialname(light, name); }
    char *gethalomaterialname() { return kq_light_gethalomaterialname(light); }
    kq_tlight *setanimfrequency(int frequency) { return kq_light_setanimfrequency(light, frequency); }
    int getanimfrequency() { return kq_light_getanimfrequency(light); }
    kq_tlight *setanimhighcolor(int red, int green, int blue)
    {
        return kq_light_setanimhighcolor(light, red, green, blue);
    }
    void getanimhighcolor(int *red, int *green, int *blue) { kq_light_getanimhighcolor(light, red, green, blue); }
    kq_tlight *setanimlowcolor(int red, int green, int blue)
    {
        return kq_light_setanimlowcolor(light, red, green, blue);
    }
    void getanimlowcolor(int *red, int *green, int *blue) { kq_light_getanimlowcolor(light, red, green, blue); }
    kq_tlight *setanimtype(int type) { return kq_light_setanimtype(light, type); }
    int getanimtype() { return kq_light_getanimtype(light); }
    kq_tlight *setcolor(int red, int green, int blue) { return kq_light_setcolor(light, red, green, blue); }
    void getcolor(int *red, int *green, int *blue) { kq_light_getcolor(light, red, green, blue); }
    kq_tlight *setradius(float radius) { return kq_light_setradius(light, radius); }
    float getradius() { return kq_light_getradius(light); }
    kq_tlight *setpos(float x, float y, float z) { return kq_light_setpos(light, x, y, z); }
    void getpos(float *x, float *y, float *z) { kq_light_getpos(light, x, y, z); }
    kq_tlight *setfirstpos(float x, float y, float z) { return kq_light_setfirstpos(light, x, y, z); }
    void getfirstpos(float *x, float *y, float *z) { kq_light_getfirstpos(light, x, y, z); }
    int isambient() { return kq_light_isambient(light); }
    kq_tlight *unsetambient() { return kq_light_unsetambient(light); }
    kq_tlight *setambient() { return kq_light_setambient(light); }
    int isshadow() { return kq_light_isshadow(light); }
    kq_tlight *unsetshadow() { return kq_light_unsetshadow(light); }
    kq_tlight *setshadow() { return kq_light_setshadow(light); }
    int isactor() { return kq_light_isactor(light); }
    kq_tlight *unsetactor() { return kq_light_unsetactor(light); }
    kq_tlight *setactor() { return kq_light_setactor(light); }
    int isworld() { return kq_light_isworld(light); }
    kq_tlight *unsetworld() { return kq_light_unsetworld(light); }
    kq_tlight *setworld() { return kq_light_setworld(light); }
    int isenabled() { return kq_light_isenabled(light); }
    kq_tlight *disable() { return kq_light_disable(light); }
    kq_tlight *enable() { return kq_light_enable(light); }
    int getcurrentsector() { return kq_light_getcurrentsector(light); }
    kq_tlight *setname(const char *name) { return kq_light_setname(light, name); }
    char *getname() { return kq_light_getname(light); }
    int getref() { return kq_light_getref(light); }
    // Balance it with a free; the object keeps no count of its own, only the record does.
    kq_tlight *addref() { return kq_light_addref(light); }
    // Below 0 the light goes, and with it this object.
    int free() { return kq_light_free(light); }
    int savechunck(int file) { return kq_light_savechunck(light, file); }
    int save(const char *filename) { return kq_light_save(light, filename); }
    // The constructor has already made this same call with this object and deleteclass. Giving
    // other values here affects both finding the object from its record and freeing it at the last
    // release.
    kq_tlight *setparentclass(void *value, kq_tdeleteparentclass callback)
    {
        return kq_light_setparentclass(light, value, callback);
    }

private:
    using wrapper = kq_parentwrapper<kq_light>;
    // Set by the constructor and not reassigned by any method, so an object stays with one record.
    // The methods pass it on without a null test.
    kq_tlight *light;
};

#endif
