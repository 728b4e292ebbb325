/*
 * Gives C++ code an object view of the C actor record: the methods swap objects for their records,
 * call the matching C operation and hand its answer back. Where an operation yields another
 * record, such as a model or a field, the result passes through that class's getparentclass, so
 * callers stay among objects. The state here is one record pointer; position, animation, collision
 * and messages stay in the record. An actor comes from newactor or a level look-up and is given up
 * through free. The look-ups of kq_base are completed at the end, where kq_actor is a full type.
 */
#ifndef KQ_ACTOR_HPP
#define KQ_ACTOR_HPP

// The actor as an object: one object per record, holding only the record
// pointer, the record's parent with deleteclass as the callback, so the
// actor's last release frees the object. Message cells and matrices stay
// records; the automat's, player's and body's methods are defined after
// their classes.

#include "kq_actor.h"
#include "kq_actor_bind.h"
#include "kq_base.hpp"
#include "kq_eventbox.hpp"
#include "kq_field.hpp"
#include "kq_model.hpp"
#include "kq_parentclass.hpp"
#include "kq_skin.hpp"
#include "kq_zov.hpp"

// Names alone are enough for the pointer results below. A body that calls getparentclass on one of
// these needs the full class.
class kq_automat;
class kq_physic;
class kq_player;

// The link runs both ways: the object points at the record, and the record holds the object's
// address as its parent. Methods that use the stored record pass it on without a null test, so an
// object from the default constructor is not ready for them.
class kq_actor {
public:
    using record = kq_tactor;
    static constexpr const char *source = "kq_actor_hpp";

    // Sets nothing: an object from cleared memory holds null.
    kq_actor() {}
    // Claims the record by setting its parent entry to this object, so a record that already has
    // an object must not be given to a second one.
    explicit kq_actor(kq_tactor *record) : actor(record)
    {
        // The record keeps the plain address, so the object must stay where it was built: a copy
        // would hold the same record without being its parent. deleteclass is static because the C
        // side needs an ordinary function pointer that takes the object as a void pointer.
        kq_actor_setparentclass(record, this, kq_actor::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_actor() {}

    // Lends the record for a C call. No reference is added here, so the caller has nothing to
    // release afterwards.
    kq_tactor *getbaseclass() { return actor; }
    static kq_actor *getparentclass(kq_tactor *record) { return wrapper::getparentclass(record); }
    // Meant to be run by the record's last release. Calling it directly would free the object
    // while the record still points at it.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    // Needs no actor, hence static; it imports the script bindings and returns the result of that
    // import.
    static int ginstall() { return kq_actor_ginstall(); }

    // ---- factory: a fresh object, or null when no record is made ----

    static kq_actor *newactor() { return wrapper::bind(kq_actor_new()); }

    // ---- the records it points to, as objects ----

    kq_player *createplayer();
    kq_automat *createautomat();
    kq_automat *getptrautomat();
    kq_physic *getphysic();
    kq_model *getmodel() { return kq_model::getparentclass(kq_actor_getmodel(actor)); }
    kq_skin *getskin() { return kq_skin::getparentclass(kq_actor_getskin(actor)); }
    kq_zov *getclass() { return kq_zov::getparentclass(kq_actor_getclass(actor)); }
    kq_field *getfield() { return kq_field::getparentclass(kq_actor_getfield(actor)); }

    // ---- with other objects (valid ones; their records in their place) ----

    int checkactorvisible(kq_actor *other, float distancemin, float distancemax, int anglemax, float headheight,
                          float targetheadheight, float collisionradius, int collisionid, int flag)
    {
        // The record is read from other before the C operation starts, so other must not be null:
        // the script binding reports a null second actor, but this method has no such test.
        // Scripts know the flag values as kq_actor_checkactorvisible_cone and
        // kq_actor_checkactorvisible_ray.
        return kq_actor_checkactorvisible(actor, other->getbaseclass(), distancemin, distancemax, anglemax, headheight,
                                          targetheadheight, collisionradius, collisionid, flag);
    }
    // The outputs alternate: the x angle, its delta, then the y angle and its delta. All four are
    // int pointers, so a wrong order still compiles.
    int getactorangdelta(kq_actor *other, int *angx, int *deltaangx, int *angy, int *deltaangy)
    {
        return kq_actor_getactorangdelta(actor, other->getbaseclass(), angx, deltaangx, angy, deltaangy);
    }
    float getactordistance3d(kq_actor *other) { return kq_actor_getactordistance3d(actor, other->getbaseclass()); }
    float getactordistance2d(kq_actor *other) { return kq_actor_getactordistance2d(actor, other->getbaseclass()); }
    int testcol2dactor(kq_actor *other) { return kq_actor_testcol2dactor(actor, other->getbaseclass()); }
    int recalecol2dactor(kq_actor *other) { return kq_actor_recalecol2dactor(actor, other->getbaseclass()); }
    int testeventbox(kq_eventbox *box, float radius) { return kq_actor_testeventbox(actor, box->getbaseclass(),
                     radius); }
    // The class cannot be cleared by passing null here, because the record is read from the
    // argument; the same holds for setfield.
    void setclass(kq_zov *scriptclass) { kq_actor_setclass(actor, scriptclass->getbaseclass()); }
    void setfield(kq_field *field) { kq_actor_setfield(actor, field->getbaseclass()); }

    // ---- with the level first ----

    void computevisibility(kq_base *base) { kq_actor_computevisibility(base->getbaseclass(), actor); }
    // The C operation takes the level before the actor. Its own result reaches C++ callers, while
    // the script row drops it and answers 0.
    int playsound(kq_base *base, const char *file, int volume, int pitch, float distance, int flags)
    {
        return kq_actor_playsound(base->getbaseclass(), actor, file, volume, pitch, distance, flags);
    }
    void setnamedmodel(kq_base *base, const char *name) { kq_actor_setnamedmodel(base->getbaseclass(), actor, name); }
    // Hands on the C layer's char pointer without copying it, so the caller must not free it or
    // write to it on the strength of this call.
    char *getmodelname(kq_base *base) { return kq_actor_getmodelname(base->getbaseclass(), actor); }
    void setmodelindex(kq_base *base, int index) { kq_actor_setmodelindex(base->getbaseclass(), actor, index); }

    // ---- message cells: the cell alone, whatever actor is asked ----

    int writemessagevoid(kq_tbasemessage *message, int slot, void *value)
    {
        // The stored actor plays no part: the message pointer alone decides which cell is written.
        // It comes from pushmessage or getnextmessage, and slot is what the script header calls
        // numparam.
        return kq_actor_writemessagevoid(message, slot, value);
    }
    int writemessagelong(kq_tbasemessage *message, int slot, long value)
    {
        return kq_actor_writemessagelong(message, slot, value);
    }
    int writemessagefloat(kq_tbasemessage *message, int slot, float value)
    {
        return kq_actor_writemessagefloat(message, slot, value);
    }
    int writemessageint(kq_tbasemessage *message, int slot, int value)
    {
        return kq_actor_writemessageint(message, slot, value);
    }
    // The caller picks the reader by result type; nothing in these methods checks which writer
    // filled the slot.
    void *readmessagevoid(kq_tbasemessage *message, int slot) { return kq_actor_readmessagevoid(message, slot); }
    long readmessagelong(kq_tbasemessage *message, int slot) { return kq_actor_readmessagelong(message, slot); }
    float readmessagefloat(kq_tbasemessage *message, int slot) { return kq_actor_readmessagefloat(message, slot); }
    int readmessageint(kq_tbasemessage *message, int slot) { return kq_actor_readmessageint(message, slot); }

    // ---- the record ----

    int isvisible() { return kq_actor_isvisible(actor); }
    // Gives the same four outputs in the same order as getactorangdelta, with a point in place of
    // the second actor.
    int getangdelta(float posx, float posy, float posz, int *angx, int *deltaangx, int *angy, int *deltaangy)
    {
        return kq_actor_getangdelta(actor, posx, posy, posz, angx, deltaangx, angy, deltaangy);
    }
    float getcameradistance() { return kq_actor_getcameradistance(actor); }
    // Works in place: the three values are the input vector and are overwritten with the result,
    // so set them first and keep a copy if the original is still needed.
    void transformvector3d(float *x, float *y, float *z) { kq_actor_transformvector3d(actor, x, y, z); }
    void transformvector2d(float *x, float *z) { kq_actor_transformvector2d(actor, x, z); }
    // Output only, unlike transformvector3d: what the pointers hold before the call does not
    // matter.
    void getvector3d(float *x, float *y, float *z) { kq_actor_getvector3d(actor, x, y, z); }
    int getsoundstate() { return kq_actor_getsoundstate(actor); }
    // C++ callers get the operation's real result, where a script gets 0 after the same call;
    // freemessage differs in the same way.
    int stopsound() { return kq_actor_stopsound(actor); }
    void updatesound(int volume, int pitch, float distance) { kq_actor_updatesound(actor, volume, pitch, distance); }
    int freemessage(int priority) { return kq_actor_freemessage(actor, priority); }
    int popmessage(int id) { return kq_actor_popmessage(actor, id); }
    // type and priority are only written, but id is read before it is written, so the caller must
    // set it before the call.
    kq_tbasemessage *getnextmessage(int *type, int *priority, int *id)
    {
        return kq_actor_getnextmessage(actor, type, priority, id);
    }
    int getnbmessage() { return kq_actor_getnbmessage(actor); }
    // Push first, then fill the slots through the returned pointer with the writemessage methods.
    kq_tbasemessage *pushmessage(int type, int priority, int id)
    {
        return kq_actor_pushmessage(actor, type, priority, id);
    }
    int freeclonedvar() { return kq_actor_freeclonedvar(actor); }
    void *getclonedvar() { return kq_actor_getclonedvar(actor); }
    // Gives the pointer at once. A script receives 0 from this operation and fetches the pointer
    // with getclonedvar.
    void *clonevar() { return kq_actor_clonevar(actor); }
    void setboundingsize(float x, float y, float z, float radius) { kq_actor_setboundingsize(actor, x, y, z, radius); }
    void getboundingsize(float *x, float *y, float *z, float *radius)
    {
        kq_actor_getboundingsize(actor, x, y, z, radius);
    }
    void setcolnorm(float x, float y, float z) { kq_actor_setcolnorm(actor, x, y, z); }
    void getcolnorm(float *x, float *y, float *z) { kq_actor_getcolnorm(actor, x, y, z); }
    void setcolpos(float x, float y, float z) { kq_actor_setcolpos(actor, x, y, z); }
    void getcolpos(float *x, float *y, float *z) { kq_actor_getcolpos(actor, x, y, z); }
    int getlastcollision() { return kq_actor_getlastcollision(actor); }
    void getcol3dnorm(float *x, float *y, float *z) { kq_actor_getcol3dnorm(actor, x, y, z); }
    int testcol3d(int id, float radius) { return kq_actor_testcol3d(actor, id, radius); }
    int testcol2d(int id, float height, float cylinderradius, float sphereradius)
    {
        return kq_actor_testcol2d(actor, id, height, cylinderradius, sphereradius);
    }
    int iscollisionactor() { return kq_actor_iscollisionactor(actor); }
    void disablecollisionactor() { kq_actor_disablecollisionactor(actor); }
    void enablecollisionactor() { kq_actor_enablecollisionactor(actor); }
    int iscollision3d() { return kq_actor_iscollision3d(actor); }
    void disablecollision3d() { kq_actor_disablecollision3d(actor); }
    void enablecollision3d() { kq_actor_enablecollision3d(actor); }
    int iscollision2d() { return kq_actor_iscollision2d(actor); }
    void disablecollision2d() { kq_actor_disablecollision2d(actor); }
    void enablecollision2d() { kq_actor_enablecollision2d(actor); }
    void forcecollision() { kq_actor_forcecollision(actor); }
    void setcolcylinderid(int id) { kq_actor_setcolcylinderid(actor, id); }
    int getcolcylinderid() { return kq_actor_getcolcylinderid(actor); }
    void setcolcylinder(float height, float radius) { kq_actor_setcolcylinder(actor, height, radius); }
    void getcolcylinder(float *height, float *radius) { kq_actor_getcolcylinder(actor, height, radius); }
    void setrendersequence(int sequence) { kq_actor_setrendersequence(actor, sequence); }
    int getrendersequence() { return kq_actor_getrendersequence(actor); }
    // Floats and ints are mixed here and C++ converts between them silently, so a position and an
    // angle swapped by mistake may still compile.
    void setcamerafollow(float posx, float posy, float posz, int angx, int angy, int angz, float height, float distance)
    {
        kq_actor_setcamerafollow(actor, posx, posy, posz, angx, angy, angz, height, distance);
    }
    void setcameratarget(float srcposx, float srcposy, float srcposz, float dstposx, float dstposy, float dstposz,
                         int angz)
    {
        kq_actor_setcameratarget(actor, srcposx, srcposy, srcposz, dstposx, dstposy, dstposz, angz);
    }
    void setheadang(int x, int y, int z) { kq_actor_setheadang(actor, x, y, z); }
    void getheadang(int *x, int *y, int *z) { kq_actor_getheadang(actor, x, y, z); }
    int interpolang(int angx, int angy, int angz, int speedrot)
    {
        return kq_actor_interpolang(actor, angx, angy, angz, speedrot);
    }
    // Takes differences, where setang takes whole angles; move and setpos differ in the same way.
    void addang(int dx, int dy, int dz) { kq_actor_addang(actor, dx, dy, dz); }
    void setang(int x, int y, int z) { kq_actor_setang(actor, x, y, z); }
    void getang(int *x, int *y, int *z) { kq_actor_getang(actor, x, y, z); }
    void setfirstang(int x, int y, int z) { kq_actor_setfirstang(actor, x, y, z); }
    void getfirstang(int *x, int *y, int *z) { kq_actor_getfirstang(actor, x, y, z); }
    void move(float dx, float dy, float dz) { kq_actor_move(actor, dx, dy, dz); }
    int resetpos() { return kq_actor_resetpos(actor); }
    void setpos(float x, float y, float z) { kq_actor_setpos(actor, x, y, z); }
    void getpos(float *x, float *y, float *z) { kq_actor_getpos(actor, x, y, z); }
    void setfirstpos(float x, float y, float z) { kq_actor_setfirstpos(actor, x, y, z); }
    void getfirstpos(float *x, float *y, float *z) { kq_actor_getfirstpos(actor, x, y, z); }
    int isshadowenabled() { return kq_actor_isshadowenabled(actor); }
    void disableshadow() { kq_actor_disableshadow(actor); }
    void enableshadow() { kq_actor_enableshadow(actor); }
    int isblendanim() { return kq_actor_isblendanim(actor); }
    void disableblendanim() { kq_actor_disableblendanim(actor); }
    void enableblendanim() { kq_actor_enableblendanim(actor); }
    void resetanimevent() { kq_actor_resetanimevent(actor); }
    int getanimevent() { return kq_actor_getanimevent(actor); }
    int settimefactor(int factor) { return kq_actor_settimefactor(actor, factor); }
    int gettimefactor() { return kq_actor_gettimefactor(actor); }
    float getblendanimfactor() { return kq_actor_getblendanimfactor(actor); }
    int getblendanimnumber() { return kq_actor_getblendanimnumber(actor); }
    int getblendanimcount() { return kq_actor_getblendanimcount(actor); }
    int getlastcount() { return kq_actor_getlastcount(actor); }
    int isanimpaused() { return kq_actor_isanimpaused(actor); }
    void resumeanim() { kq_actor_resumeanim(actor); }
    void pauseanim() { kq_actor_pauseanim(actor); }
    int setnextanim(int clip) { return kq_actor_setnextanim(actor, clip); }
    int randomanimcount() { return kq_actor_randomanimcount(actor); }
    int resetanimcount() { return kq_actor_resetanimcount(actor); }
    void setanimcount(int count) { kq_actor_setanimcount(actor, count); }
    int getanimcount() { return kq_actor_getanimcount(actor); }
    int getcurrentanim() { return kq_actor_getcurrentanim(actor); }
    int getnbanim() { return kq_actor_getnbanim(actor); }
    void setloddistance(float distance) { kq_actor_setloddistance(actor, distance); }
    float getloddistance() { return kq_actor_getloddistance(actor); }
    void setdisplayoff() { kq_actor_setdisplayoff(actor); }
    void setdisplayon() { kq_actor_setdisplayon(actor); }
    int getdisplaystate() { return kq_actor_getdisplaystate(actor); }
    int getcurrentsector() { return kq_actor_getcurrentsector(actor); }
    kq_tmatrix *getcustommatrix() { return kq_actor_getcustommatrix(actor); }
    int deletecustommatrix() { return kq_actor_deletecustommatrix(actor); }
    // The matrix stays a record, so it is returned without a getparentclass step. Scripts get 0
    // here and ask getcustommatrix for it.
    kq_tmatrix *insertcustommatrix() { return kq_actor_insertcustommatrix(actor); }
    // Separate from the parent pointer, so a caller's own data can be attached without breaking
    // the link between record and object.
    void setuserpointer(void *pointer) { kq_actor_setuserpointer(actor, pointer); }
    void *getuserpointer() { return kq_actor_getuserpointer(actor); }
    void setclassname(const char *name) { kq_actor_setclassname(actor, name); }
    char *getclassname() { return kq_actor_getclassname(actor); }
    int getmodelindex() { return kq_actor_getmodelindex(actor); }
    void setname(const char *name) { kq_actor_setname(actor, name); }
    char *getname() { return kq_actor_getname(actor); }
    int uninstall() { return kq_actor_uninstall(actor); }
    void install() { kq_actor_install(actor); }
    int getref() { return kq_actor_getref(actor); }
    // Returns the record, not this object. Pair it with free: at a count of 0 a single free goes
    // below 0 and ends the actor, while one addref before it means a second free is needed.
    kq_tactor *addref() { return kq_actor_addref(actor); }
    // Below 0 the actor goes, and with it this object.
    int free() { return kq_actor_free(actor); }
    // Replaces the pair that the constructor registered. With another value or callback, the last
    // release no longer frees this object through deleteclass.
    kq_tactor *setparentclass(void *value, kq_tdeleteparentclass callback)
    {
        return kq_actor_setparentclass(actor, value, callback);
    }

private:
    using wrapper = kq_parentwrapper<kq_actor>;
    // Set by the constructor that takes a record and not changed by the methods above. The
    // destructor leaves it alone because the record's lifetime governs the object's, not the other
    // way round.
    kq_tactor *actor;
};

// The level's actor look-ups, now that actors are objects.
inline kq_actor *kq_base::getindexedactor(int index)
{
    // Defined outside kq_base because the body needs the full kq_actor class. It is inline so that
    // several sources can include this header without clashing definitions.
    return kq_actor::getparentclass(kq_base_getindexedactor(level, index));
}
inline kq_actor *kq_base::getnamedactor(const char *name)
{
    return kq_actor::getparentclass(kq_base_getnamedactor(level, name));
}
// Goes the other way, from object to index; the actor must not be null, since its record is read
// before the look-up.
inline int kq_base::getactorindex(kq_actor *actor) { return kq_base_getactorindex(level, actor->getbaseclass()); }

#endif
