/*
 * Publishes the kq_model functions to scripts as a table of names and thunks, which
 * kq_model_ginstall passes to the import. Most rows come from a template that tests the handles
 * before the call and reports a null one with the row's own line; the skin functions have
 * hand-written thunks, so that each handle gets a line of its own. Beside the table stand the
 * light type constants and a textual header, which other code fetches through the getters. The
 * declarations and the table list the same functions in the same order and have to be kept in
 * step.
 */
#include "kq_model_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_model.h"
#include "kq_zov.h"

namespace {

// Error reports name this source together with a line. It is an array because a template argument
// cannot be a string literal.
constexpr char kq_model_sourcename[] = "sources/kq_model";

// A row taking the model first: a null one (or another handle of checked)
// is reported with the row's line and gives failure without the call.
template <auto F, int line, unsigned checked = 0x1, int failure = 0> constexpr kq_tzovbinding kq_gmodel(const char *name)
{
    // The arguments change order on the way: kq_gmodel<F, L, 0x1, -1> becomes a row with checked
    // 0x1, nothing written back, failure -1 and line L. Bit i of checked tests argument i, so 0x3
    // in the insertanim row covers model and scene. Bit 0 means argument 0 whatever it is, which
    // for kq_model_load and kq_model_loadchunck is the level. The two group look-ups use -1 as
    // failure, to keep a refused call apart from a result of 0.
    return kq_bind_row<kq_model_sourcename, F, checked, 0, failure, line>(name);
}
// A row without a model to test.
template <auto F> constexpr kq_tzovbinding kq_gmodelfree(const char *name)
{
    return kq_bind_row<kq_model_sourcename, F>(name);
}

// Bits 1 and 2, so 2 + 4 = 6. The getcolcylinder row passes it twice, beside the 0x1 that tests
// the model.
constexpr unsigned kq_gmodel_outcylinder = 0x6; // size and radius at 1, 2

// The skin rows check each handle with its own line; the scene of a
// refused call stays the script's.
template <void (*F)(kq_tbase *, kq_tmodel *, kq_tscn3d *), int levelline, int modelline, int sceneline>
int kq_gmodel_skin()
{
    void *level = nullptr;
    void *model = nullptr;
    void *scene = nullptr;
    // The handles are fetched and tested one at a time, in argument order. The first null ends the
    // call, so a script that passes several nulls gets one report, for the leftmost.
    kq_zov_getargumentvoid(0, &level);
    if (level == nullptr) {
        kq_zov_error(kq_model_sourcename, levelline);
        return 0;
    }
    kq_zov_getargumentvoid(1, &model);
    if (model == nullptr) {
        kq_zov_error(kq_model_sourcename, modelline);
        return 0;
    }
    kq_zov_getargumentvoid(2, &scene);
    if (scene == nullptr) {
        kq_zov_error(kq_model_sourcename, sceneline);
        return 0;
    }
    // Script handles arrive as plain void pointers. The casts rely only on position: level at 0,
    // model at 1, scene at 2, as F takes them.
    F(static_cast<kq_tbase *>(level), static_cast<kq_tmodel *>(model), static_cast<kq_tscn3d *>(scene));
    // The same 0 as after a refusal; only the error report tells the two apart.
    return 0;
}

int kq_gmodel_insertskin()
{
    return kq_gmodel_skin<kq_model_insertskin, __LINE__, __LINE__ + 1, __LINE__ + 2>();
}

int kq_gmodel_insertskinlod()
{
    // This statement must stay at least three lines below the one in insertskin, otherwise the two
    // ranges overlap and a report fits both functions.
    return kq_gmodel_skin<kq_model_insertskinlod, __LINE__, __LINE__ + 1, __LINE__ + 2>();
}

int kq_gmodel_deleteskin()
{
    // Written out by hand because the shared template takes functions of three handles and this
    // one has two. Here __LINE__ stands inside each report, so the numbers differ by themselves.
    void *level = nullptr;
    void *model = nullptr;
    kq_zov_getargumentvoid(0, &level);
    if (level == nullptr) {
        kq_zov_error(kq_model_sourcename, __LINE__);
        return 0;
    }
    kq_zov_getargumentvoid(1, &model);
    if (model == nullptr) {
        kq_zov_error(kq_model_sourcename, __LINE__);
        return 0;
    }
    kq_model_deleteskin(static_cast<kq_tbase *>(level), static_cast<kq_tmodel *>(model));
    return 0;
}

constexpr const char *kq_model_ginstallwords[] = {"nothing", "void"};
// The first word is the result and each further word an argument: an int and three handles here,
// an int and two handles for deleteskin. They must match what the thunks fetch, since bindwords is
// given the words beside the thunk.
constexpr const char *kq_gmodel_skinwords[] = {"int", "void", "void", "void"};
constexpr const char *kq_gmodel_deleteskinwords[] = {"int", "void", "void"};

// The values are taken from the constants of the model code, so a changed number there reaches the
// scripts without an edit here.
constexpr kq_tbindconstant kq_model_constants[] = {
    {"kq_modeldynamiclighttype_none", kq_modeldynamiclighttype_none},
    {"kq_modeldynamiclighttype_envlight", kq_modeldynamiclighttype_envlight},
    {"kq_modeldynamiclighttype_mullight", kq_modeldynamiclighttype_mullight},
    {"kq_modeldynamiclighttype_parallellight", kq_modeldynamiclighttype_parallellight},
    {"kq_modeldynamiclighttype_fulllight", kq_modeldynamiclighttype_fulllight},
};

// The script header in the order of the registrations.
constexpr const char *kq_model_type[] = {"kq_tdeleteparentclass", "kq_tzov",  "kq_tbase", "kq_tworld3d",
                                         "kq_tfield",             "kq_tscn3d", "kq_tskin", "kq_tmodel"};
// Each entry reads result, script name, then a type and a name for each argument, split by commas;
// a lone "nothing" after the name means no arguments, as for kq_model_new. The setparentclass
// entry spans two literals that the compiler joins, which works because the first ends in a comma
// inside the quotes. Forgetting the comma between two entries would join them in the same way, and
// the count checked below would drop from 57 to 56.
constexpr const char *kq_model_declaration[] = {
    "nothing,kq_model_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_model_setparentclass,kq_tmodel,ptr_tmodel,void,parentclass,kq_tdeleteparentclass,"
    "deleteparentclass",
    "int,kq_model_save,kq_tmodel,ptr_tmodel,string,filename",
    "int,kq_model_savechunck,kq_tmodel,ptr_tmodel,int,filenum",
    "int,kq_model_free,kq_tmodel,ptr_tmodel,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_model_addref,kq_tmodel,ptr_tmodel",
    "int,kq_model_getref,kq_tmodel,ptr_tmodel",
    "nothing,kq_model_setfield,kq_tmodel,ptr_tmodel,kq_tfield,ptr_tfield",
    "nothing,kq_model_insertskin,kq_tbase,ptr_tbase,kq_tmodel,ptr_tmodel,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_model_insertskinlod,kq_tbase,ptr_tbase,kq_tmodel,ptr_tmodel,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_model_deleteskin,kq_tbase,ptr_tbase,kq_tmodel,ptr_tmodel",
    "nothing,kq_model_setcustomskin,kq_tmodel,ptr_tmodel,void,customskin",
    "nothing,kq_model_insertanim,kq_tmodel,ptr_tmodel,kq_tscn3d,ptr_tscn3d,string,name",
    "nothing,kq_model_cloneanim,kq_tmodel,ptr_tmodel,kq_tmodel,target_tmodel",
    "nothing,kq_model_uncloneanim,kq_tmodel,ptr_tmodel",
    "nothing,kq_model_replaceanim,kq_tmodel,ptr_tmodel,kq_tscn3d,ptr_tscn3d,int,numanim,string,name",
    "nothing,kq_model_deleteanim,kq_tmodel,ptr_tmodel,int,numanim",
    "nothing,kq_model_insertweld,kq_tmodel,ptr_tmodel",
    "nothing,kq_model_deleteweld,kq_tmodel,ptr_tmodel",
    "int,kq_model_getdynamiclighttype,kq_tmodel,ptr_tmodel",
    "nothing,kq_model_setdynamiclighttype,kq_tmodel,ptr_tmodel,int,type",
    "int,kq_model_getflagmirrorcolcylinder,kq_tmodel,ptr_tmodel",
    "nothing,kq_model_setflagmirrorcolcylinder,kq_tmodel,ptr_tmodel,int,flag",
    "int,kq_model_getflagdynamiccolcylinder,kq_tmodel,ptr_tmodel",
    "nothing,kq_model_setflagdynamiccolcylinder,kq_tmodel,ptr_tmodel,int,flag",
    "int,kq_model_getflagdynamiccollision,kq_tmodel,ptr_tmodel",
    "nothing,kq_model_setflagdynamiccollision,kq_tmodel,ptr_tmodel,int,flag",
    "int,kq_model_getflagdynamicgeom,kq_tmodel,ptr_tmodel",
    "nothing,kq_model_setflagdynamicgeom,kq_tmodel,ptr_tmodel,int,flag",
    "int,kq_model_getflagnostaticgeom,kq_tmodel,ptr_tmodel",
    "nothing,kq_model_setflagnostaticgeom,kq_tmodel,ptr_tmodel,int,flag",
    "int,kq_model_getmass,kq_tmodel,ptr_tmodel",
    "nothing,kq_model_setmass,kq_tmodel,ptr_tmodel,int,mass",
    "nothing,kq_model_setname,kq_tmodel,ptr_tmodel,string,name",
    "nothing,kq_model_autocol3dcylinder,kq_tmodel,ptr_tmodel,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_model_getcolcylinder,kq_tmodel,ptr_tmodel,rfloat,size,rfloat,radius",
    "nothing,kq_model_setcolcylinder,kq_tmodel,ptr_tmodel,float,size,float,radius",
    "nothing,kq_model_insertgroupanim,kq_tmodel,ptr_tmodel,string,group,int,numanim",
    "nothing,kq_model_deletegroupanim,kq_tmodel,ptr_tmodel,string,group,int,numanim",
    "nothing,kq_model_freegroupanim,kq_tmodel,ptr_tmodel",
    "int,kq_model_getnbgroupanim,kq_tmodel,ptr_tmodel",
    "int,kq_model_getnamedgroupanim,kq_tmodel,ptr_tmodel,string,group",
    "int,kq_model_getgroupanimindex,kq_tmodel,ptr_tmodel,string,group",
    "int,kq_model_getgroupanimnbanim,kq_tmodel,ptr_tmodel,int,numgroup",
    "int,kq_model_getgroupanimindexanim,kq_tmodel,ptr_tmodel,int,numgroup,int,index",
    "int,kq_model_getrandomgroupanim,kq_tmodel,ptr_tmodel,int,numgroup",
    "nothing,kq_model_checkgroupanim,kq_tmodel,ptr_tmodel",
    "void,kq_model_getparentclass,kq_tmodel,ptr_tmodel",
    "kq_tmodel,kq_model_new,nothing",
    "kq_tmodel,kq_model_load,kq_tbase,ptr_tbase,string,filename",
    "kq_tmodel,kq_model_loadchunck,kq_tbase,ptr_tbase,int,filenum,int,filelen,int,offset",
    "kq_tfield,kq_model_getfield,kq_tmodel,ptr_tmodel",
    "void,kq_model_getcustomskin,kq_tmodel,ptr_tmodel",
    "string,kq_model_getname,kq_tmodel,ptr_tmodel",
    "kq_tskin,kq_model_getskin,kq_tmodel,ptr_tmodel",
    "string,kq_model_getindexedgroupanim,kq_tmodel,ptr_tmodel,int,numgroupanim",
    "string,kq_model_getgroupanimname,kq_tmodel,ptr_tmodel,int,index",
};
// Ties the type names, the module name, the model's own type and the declarations into one
// constant for kq_model_getheader.
constexpr kq_tbindheader kq_model_header =
    kq_bind_header(kq_model_type, "kq_model", "kq_tmodel", kq_model_declaration);

} // namespace

extern const uint8_t kq_model_zhz[] __attribute__((weak));
// Weak like the data above: if the build supplies neither, both addresses are null and linking
// still succeeds. Take the address of the size only; its value may not exist.
extern const int kq_model_zhzsize __attribute__((weak));

// The operations whose result means nothing to a script (addref and
// setparentclass hand the model back) give 0.
const kq_tzovbinding kq_model_binding[] = {
    kq_zov_bindwords("kq_model_ginstall", kq_model_ginstall, kq_model_ginstallwords),
    kq_gmodel<kq_bind_int<kq_model_setparentclass>, __LINE__>("kq_model_setparentclass"),
    kq_gmodel<kq_model_save, __LINE__>("kq_model_save"),
    kq_gmodel<kq_model_savechunck, __LINE__>("kq_model_savechunck"),
    kq_gmodel<kq_model_free, __LINE__>("kq_model_free"),
    kq_gmodel<kq_bind_int<kq_model_addref>, __LINE__>("kq_model_addref"),
    kq_gmodel<kq_model_getref, __LINE__>("kq_model_getref"),
    kq_gmodel<kq_model_setfield, __LINE__>("kq_model_setfield"),
    kq_zov_bindwords("kq_model_insertskin", kq_gmodel_insertskin, kq_gmodel_skinwords),
    kq_zov_bindwords("kq_model_insertskinlod", kq_gmodel_insertskinlod, kq_gmodel_skinwords),
    kq_zov_bindwords("kq_model_deleteskin", kq_gmodel_deleteskin, kq_gmodel_deleteskinwords),
    kq_gmodel<kq_model_setcustomskin, __LINE__>("kq_model_setcustomskin"),
    kq_gmodel<kq_model_insertanim, __LINE__, 0x3>("kq_model_insertanim"),
    kq_gmodel<kq_model_cloneanim, __LINE__>("kq_model_cloneanim"),
    kq_gmodel<kq_model_uncloneanim, __LINE__>("kq_model_uncloneanim"),
    kq_gmodel<kq_model_replaceanim, __LINE__, 0x3>("kq_model_replaceanim"),
    kq_gmodel<kq_model_deleteanim, __LINE__>("kq_model_deleteanim"),
    kq_gmodel<kq_model_insertweld, __LINE__>("kq_model_insertweld"),
    kq_gmodel<kq_model_deleteweld, __LINE__>("kq_model_deleteweld"),
    kq_gmodel<kq_model_getdynamiclighttype, __LINE__>("kq_model_getdynamiclighttype"),
    kq_gmodel<kq_model_setdynamiclighttype, __LINE__>("kq_model_setdynamiclighttype"),
    kq_gmodel<kq_model_getflagmirrorcolcylinder, __LINE__>("kq_model_getflagmirrorcolcylinder"),
    kq_gmodel<kq_model_setflagmirrorcolcylinder, __LINE__>("kq_model_setflagmirrorcolcylinder"),
    kq_gmodel<kq_model_getflagdynamiccolcylinder, __LINE__>("kq_model_getflagdynamiccolcylinder"),
    kq_gmodel<kq_model_setflagdynamiccolcylinder, __LINE__>("kq_model_setflagdynamiccolcylinder"),
    kq_gmodel<kq_model_getflagdynamiccollision, __LINE__>("kq_model_getflagdynamiccollision"),
    kq_gmodel<kq_model_setflagdynamiccollision, __LINE__>("kq_model_setflagdynamiccollision"),
    kq_gmodel<kq_model_getflagdynamicgeom, __LINE__>("kq_model_getflagdynamicgeom"),
    kq_gmodel<kq_model_setflagdynamicgeom, __LINE__>("kq_model_setflagdynamicgeom"),
    kq_gmodel<kq_model_getflagnostaticgeom, __LINE__>("kq_model_getflagnostaticgeom"),
    kq_gmodel<kq_model_setflagnostaticgeom, __LINE__>("kq_model_setflagnostaticgeom"),
    kq_gmodel<kq_model_getmass, __LINE__>("kq_model_getmass"),
    kq_gmodel<kq_model_setmass, __LINE__>("kq_model_setmass"),
    kq_gmodel<kq_model_setname, __LINE__>("kq_model_setname"),
    kq_gmodel<kq_model_autocol3dcylinder, __LINE__>("kq_model_autocol3dcylinder"),
    kq_bind_outrow<kq_model_sourcename, kq_model_getcolcylinder, 0x1, kq_gmodel_outcylinder, kq_gmodel_outcylinder,
                   0, __LINE__>("kq_model_getcolcylinder"),
    kq_gmodel<kq_model_setcolcylinder, __LINE__>("kq_model_setcolcylinder"),
    kq_gmodel<kq_model_insertgroupanim, __LINE__>("kq_model_insertgroupanim"),
    kq_gmodel<kq_model_deletegroupanim, __LINE__>("kq_model_deletegroupanim"),
    kq_gmodel<kq_model_freegroupanim, __LINE__>("kq_model_freegroupanim"),
    kq_gmodel<kq_model_getnbgroupanim, __LINE__>("kq_model_getnbgroupanim"),
    kq_gmodel<kq_model_getnamedgroupanim, __LINE__, 0x1, -1>("kq_model_getnamedgroupanim"),
    kq_gmodel<kq_model_getgroupanimindex, __LINE__, 0x1, -1>("kq_model_getgroupanimindex"),
    kq_gmodel<kq_model_getgroupanimnbanim, __LINE__>("kq_model_getgroupanimnbanim"),
    kq_gmodel<kq_model_getgroupanimindexanim, __LINE__>("kq_model_getgroupanimindexanim"),
    kq_gmodel<kq_model_getrandomgroupanim, __LINE__>("kq_model_getrandomgroupanim"),
    kq_gmodel<kq_model_checkgroupanim, __LINE__>("kq_model_checkgroupanim"),
    kq_gmodel<kq_model_getparentclass, __LINE__>("kq_model_getparentclass"),
    kq_gmodelfree<kq_model_new>("kq_model_new"),
    kq_gmodel<kq_model_load, __LINE__>("kq_model_load"),
    kq_gmodel<kq_model_loadchunck, __LINE__>("kq_model_loadchunck"),
    kq_gmodel<kq_model_getfield, __LINE__>("kq_model_getfield"),
    kq_gmodel<kq_model_getcustomskin, __LINE__>("kq_model_getcustomskin"),
    kq_gmodel<kq_model_getname, __LINE__>("kq_model_getname"),
    kq_gmodel<kq_model_getskin, __LINE__>("kq_model_getskin"),
    kq_gmodel<kq_model_getindexedgroupanim, __LINE__>("kq_model_getindexedgroupanim"),
    kq_gmodel<kq_model_getgroupanimname, __LINE__>("kq_model_getgroupanimname"),
};
// Derived from the table, so a new row is counted without further work. The __LINE__ in a row is
// what its error reports show, so each row should keep a line to itself.
constexpr int kq_model_nbbinding = static_cast<int>(sizeof kq_model_binding / sizeof kq_model_binding[0]);
// Counts the declarations only, not the rows of the table. A new function needs an entry in both
// lists, at the same place, and a higher number here.
static_assert(sizeof kq_model_declaration / sizeof kq_model_declaration[0] == 57);

int kq_model_ginstall()
{
    // The size goes in as an address because it is a weak symbol and may be null.
    return kq_bind_import("tolvenarkq.kq_model", kq_model_binding, kq_model_nbbinding, kq_model_zhz,
                          &kq_model_zhzsize);
}

const kq_tzovbinding *kq_model_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_model_nbbinding;
    return kq_model_binding;
}

const kq_tbindconstant *kq_model_getconstants(int *count)
{
    // The array lies inside this source, so its length can only be learned here; a caller that
    // walks the constants needs the count.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_model_constants / sizeof kq_model_constants[0]);
    return kq_model_constants;
}

const kq_tbindheader *kq_model_getheader()
{
    // Points to a constant that lasts as long as the program, so the caller has nothing to free.
    return &kq_model_header;
}
