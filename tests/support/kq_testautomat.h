#ifndef KQ_TESTAUTOMAT_H
#define KQ_TESTAUTOMAT_H

// The automat tests' level: installed as its start leaves it for the
// queues, the frame time forced and the generator seeded; models whose
// animation groups the test names, actors placed in them, all uninstalled
// (automats released) before the level goes.

#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_field.h"
#include "kq_model.h"
#include "kq_sys.h"
#include "kq_str.h"
#include "kq_testlevelframe.h"
#include "kq_xarray.h"

// Every slot's own group name, so that group index = slot.
inline const std::vector<std::string> kq_testautomat_slotgroups = {
    "wait",          "waitweapon",        "walk",           "walkdown",           "walkleft",
    "walkright",     "walkupleft",        "walkdownleft",   "walkupright",        "walkdownright",
    "walkweapon",    "walkdownweapon",    "walkleftweapon", "walkrightweapon",    "walkupleftweapon",
    "walkdownleftweapon", "walkuprightweapon", "walkdownrightweapon", "jumpstart", "jump",
    "jumpend",       "run",               "rundown",        "runleft",            "runright",
    "runupleft",     "rundownleft",       "runupright",     "rundownright",       "runweapon",
    "rundownweapon", "runleftweapon",     "runrightweapon", "runupleftweapon",    "rundownleftweapon",
    "runuprightweapon", "rundownrightweapon", "turnleft",  "turnright",          "turnleftweapon",
    "turnrightweapon", "fight",           "protect",        "hit",                "death",
    "dead"};

class kq_testautomat : public kq_testlevelframe {
protected:
    void SetUp() override
    {
        kq_testlevelframe::SetUp();
        level->message = kq_xarray_newfreelist(sizeof(kq_tbasemessage));
        ptr_tglobalbase.installedlevel = level;
        kq_sys_forcetimer(16);
        kq_sys_setrandomseed(1234);
    }
    void TearDown() override
    {
        for (int i = 0; i < kq_base_getnbactor(level); i++)
            kq_actor_uninstall(kq_base_getindexedactor(level, i));
        for (int i = 0; i < kq_base_getnbmodel(level); i++) {
            kq_tmodel *m = kq_base_getindexedmodel(level, i);
            m->nbgroupanim = 0;
            m->groupanim = nullptr;
        }
        kq_automat_freefamily();
        kq_automat_setmessageid(0);
        kq_sys_forcetimer(0);
        ptr_tglobalbase.installedlevel = nullptr;
        kq_testlevelframe::TearDown();
    }
    // A model of the level whose groups are these names, one clip each.
    int model(const char *name, const std::vector<std::string> &names)
    {
        const int index = kq_base_insertmodel(level, name);
        auto &g = groups.emplace_back(names.size());
        for (size_t i = 0; i < names.size(); i++) {
            kq_str_copysize(g[i].name, names[i].c_str(), kq_model_namesize);
            g[i].nbanim = 0;
            g[i].anim = nullptr;
        }
        kq_tmodel *m = kq_base_getindexedmodel(level, index);
        m->nbgroupanim = static_cast<int32_t>(names.size());
        m->groupanim = g.empty() ? nullptr : g.data();
        return index;
    }
    // An actor of the model standing at the place, installed; with a sheet
    // when sheet is true (empty: every key at its default).
    kq_tactor *actor(int modelindex, float x, float y, float z, bool sheet = false)
    {
        const int index = kq_base_insertactor(level, "a", modelindex, x, y, z, 0, 0, 0);
        kq_tactor *a = kq_base_getindexedactor(level, index);
        if (sheet)
            kq_actor_setfield(a, kq_field_new());
        kq_actor_install(a);
        return a;
    }
    // An actor with an automat bound, enabled and awake.
    kq_tautomat *automat(int modelindex, float x, float y, float z)
    {
        kq_tactor *a = actor(modelindex, x, y, z);
        kq_tautomat *au = kq_actor_createautomat(a);
        kq_automat_enable(au);
        kq_automat_setstate(au, kq_automat_statewait);
        return au;
    }
    std::vector<std::vector<kq_tmodelgroupanim>> groups;
};

#endif
