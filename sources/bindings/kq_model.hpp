/*
 * Wraps a kq_tmodel record in a class whose methods mostly forward to the kq_model_ functions with
 * the stored pointer. Objects passed in are turned into their records first, and records that come
 * back are turned into objects through their parent pointer. The link runs both ways: the object
 * holds the record, and the record holds the object with the callback that deletes it. A model is
 * therefore let go through free and not by deleting the object, which would leave the record
 * pointing at it.
 */
#ifndef KQ_MODEL_HPP
#define KQ_MODEL_HPP

// The model as an object: one object per record, holding only the record
// pointer, the record's parent with deleteclass as the callback, so the
// model's last release frees the object (and its skin's with the skin).

#include "kq_base.hpp"
#include "kq_field.hpp"
#include "kq_model.h"
#include "kq_model_bind.h"
#include "kq_parentclass.hpp"
#include "kq_scn3d.hpp"
#include "kq_skin.hpp"
#include "kq_world3d.hpp"

class kq_model {
public:
    using record = kq_tmodel;
    static constexpr const char *source = "kq_model_hpp";

    // Sets nothing: an object from cleared memory holds null.
    kq_model() {}
    explicit kq_model(kq_tmodel *record) : model(record)
    {
        // The record has to learn its parent here, before anyone looks the object up:
        // getparentclass finds the object through the record, and the last release passes it to
        // deleteclass.
        kq_model_setparentclass(record, this, kq_model::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_model() {}

    kq_tmodel *getbaseclass() { return model; }
    // wrapper is declared at the end of the class. This still compiles because method bodies
    // inside a class are read once the whole class is known.
    static kq_model *getparentclass(kq_tmodel *record) { return wrapper::getparentclass(record); }
    // Static and taking void *, so that its address fits the record's callback, which has no
    // object to call a method on.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_model_ginstall(); }

    // ---- factories: null when no record is made ----

    static kq_model *newmodel() { return wrapper::bind(kq_model_new()); }
    // Into the level's models: found there again by the level's look-ups.
    static kq_model *load(kq_base *base, const char *filename)
    {
        // Unlike newmodel, which binds the fresh record, this asks the loaded record for the
        // parent it already has; nothing is bound here.
        return getparentclass(kq_model_load(levelof(base), filename));
    }
    static kq_model *loadchunck(kq_base *base, int file, int end, int offset)
    {
        return getparentclass(kq_model_loadchunck(levelof(base), file, end, offset));
    }

    // ---- with other objects (their records in their place) ----

    // Below 0 the model goes, its skin's scenes out of the world (none for
    // a null world), and this object with it.
    int free(kq_world3d *world) { return kq_model_free(model, kq_parentwrapper<kq_world3d>::base(world)); }
    // Nothing is measured without a scene.
    void autocol3dcylinder(kq_scn3d *scene)
    {
        // The scene is dereferenced here to reach its record, so null has to be stopped first.
        if (scene != nullptr)
            kq_model_autocol3dcylinder(model, scene->getbaseclass());
    }
    kq_skin *getskin() { return kq_skin::getparentclass(kq_model_getskin(model)); }
    void replaceanim(kq_scn3d *scene, int numanim, const char *name)
    {
        kq_model_replaceanim(model, sceneof(scene), numanim, name);
    }
    void insertanim(kq_scn3d *scene, const char *name) { kq_model_insertanim(model, sceneof(scene), name); }
    void cloneanim(kq_model *target) { kq_model_cloneanim(model, wrapper::base(target)); }
    void setfield(kq_field *field) { kq_model_setfield(model, kq_parentwrapper<kq_field>::base(field)); }
    kq_field *getfield() { return kq_field::getparentclass(kq_model_getfield(model)); }
    // The level's world holds the skin's scenes: the level comes first.
    void deleteskin(kq_base *base) { kq_model_deleteskin(levelof(base), model); }
    // In the skin calls the level goes first and the model second, unlike insertanim, where the
    // model leads.
    void insertskin(kq_base *base, kq_scn3d *scene) { kq_model_insertskin(levelof(base), model, sceneof(scene)); }
    void insertskinlod(kq_base *base, kq_scn3d *scene) { kq_model_insertskinlod(levelof(base), model, sceneof(scene)); }

    // ---- the record ----

    void checkgroupanim() { kq_model_checkgroupanim(model); }
    int getrandomgroupanim(int numgroup) { return kq_model_getrandomgroupanim(model, numgroup); }
    int getgroupanimindexanim(int numgroup, int index)
    {
        return kq_model_getgroupanimindexanim(model, numgroup, index);
    }
    int getgroupanimnbanim(int numgroup) { return kq_model_getgroupanimnbanim(model, numgroup); }
    char *getgroupanimname(int index) { return kq_model_getgroupanimname(model, index); }
    int getgroupanimindex(const char *group) { return kq_model_getgroupanimindex(model, group); }
    int getnamedgroupanim(const char *name) { return kq_model_getnamedgroupanim(model, name); }
    char *getindexedgroupanim(int numgroupanim) { return kq_model_getindexedgroupanim(model, numgroupanim); }
    int getnbgroupanim() { return kq_model_getnbgroupanim(model); }
    void freegroupanim() { kq_model_freegroupanim(model); }
    void deletegroupanim(const char *group, int numanim) { kq_model_deletegroupanim(model, group, numanim); }
    void insertgroupanim(const char *group, int numanim) { kq_model_insertgroupanim(model, group, numanim); }
    void setcolcylinder(float size, float radius) { kq_model_setcolcylinder(model, size, radius); }
    // Both results come back through the pointers, in the same order in which setcolcylinder takes
    // the values.
    void getcolcylinder(float *size, float *radius) { kq_model_getcolcylinder(model, size, radius); }
    void setname(const char *name) { kq_model_setname(model, name); }
    char *getname() { return kq_model_getname(model); }
    void setmass(int mass) { kq_model_setmass(model, mass); }
    int getmass() { return kq_model_getmass(model); }
    void setflagdynamicgeom(int flag) { kq_model_setflagdynamicgeom(model, flag); }
    int getflagdynamicgeom() { return kq_model_getflagdynamicgeom(model); }
    void setflagnostaticgeom(int flag) { kq_model_setflagnostaticgeom(model, flag); }
    int getflagnostaticgeom() { return kq_model_getflagnostaticgeom(model); }
    void setflagdynamiccollision(int flag) { kq_model_setflagdynamiccollision(model, flag); }
    int getflagdynamiccollision() { return kq_model_getflagdynamiccollision(model); }
    void setflagdynamiccolcylinder(int flag) { kq_model_setflagdynamiccolcylinder(model, flag); }
    int getflagdynamiccolcylinder() { return kq_model_getflagdynamiccolcylinder(model); }
    int getflagmirrorcolcylinder() { return kq_model_getflagmirrorcolcylinder(model); }
    void setflagmirrorcolcylinder(int flag) { kq_model_setflagmirrorcolcylinder(model, flag); }
    void setdynamiclighttype(int type) { kq_model_setdynamiclighttype(model, type); }
    int getdynamiclighttype() { return kq_model_getdynamiclighttype(model); }
    void deleteweld() { kq_model_deleteweld(model); }
    void insertweld() { kq_model_insertweld(model); }
    void deleteanim(int numanim) { kq_model_deleteanim(model, numanim); }
    void uncloneanim() { kq_model_uncloneanim(model); }
    void *getcustomskin() { return kq_model_getcustomskin(model); }
    void setcustomskin(void *customskin) { kq_model_setcustomskin(model, customskin); }
    int getref() { return kq_model_getref(model); }
    // Gives the record and not this object; a caller who wants the object can go through
    // getparentclass.
    kq_tmodel *addref() { return kq_model_addref(model); }
    int savechunck(int file) { return kq_model_savechunck(model, file); }
    int save(const char *filename) { return kq_model_save(model, filename); }
    kq_tmodel *setparentclass(void *value, kq_tdeleteparentclass callback)
    {
        // The constructor made this same call with this object and deleteclass. Another value
        // takes their place: getparentclass then no longer leads here, and the last release runs
        // the new callback instead.
        return kq_model_setparentclass(model, value, callback);
    }

private:
    using wrapper = kq_parentwrapper<kq_model>;
    // The only data in the object. The default constructor leaves it alone, and the methods pass
    // it on without testing it.
    kq_tmodel *model;

    static kq_tbase *levelof(kq_base *base) { return kq_parentwrapper<kq_base>::base(base); }
    static kq_tscn3d *sceneof(kq_scn3d *scene) { return kq_parentwrapper<kq_scn3d>::base(scene); }
};

// The level's model look-ups, now that models are objects.
inline kq_model *kq_base::getindexedmodel(int index)
{
    // Defined after the class because getparentclass needs kq_model to be complete. Inline lets
    // several sources include this header without clashing definitions.
    return kq_model::getparentclass(kq_base_getindexedmodel(level, index));
}
inline kq_model *kq_base::getnamedmodel(const char *name)
{
    return kq_model::getparentclass(kq_base_getnamedmodel(level, name));
}
// The model must not be null: its record is read here before the level is asked.
inline int kq_base::getmodelindex(kq_model *model) { return kq_base_getmodelindex(level, model->getbaseclass()); }

#endif
