/*
 * Puts the C actor operations within reach of scripts. A script call lands in a table row, whose
 * thunk checks any leading handles, converts the arguments, runs the operation and writes changed
 * references back; a null handle ends the call early with an error and a failure value. Bit masks
 * say which arguments are handles and which are outputs, bit n standing for argument n. The table,
 * the named constants and the script header are shared as constant data. kq_actor_ginstall hands
 * the table to the importer, and the get functions lend the same data to other callers.
 */
#include "kq_actor_bind.h"

#include <cstdint>

#include "kq_actor.h"
#include "kq_bindrow.h"
#include "kq_zov.h"

namespace {

// Given as the source name in error reports. It is a named array because a template argument needs
// an object with static storage; a string literal could not be passed to the row templates
// directly.
constexpr char kq_actor_sourcename[] = "sources/kq_actor";

// A row taking the actor (or a message) first: a null one is reported with
// the row's line and gives failure without calling the operation; bits of
// out name the arguments written back, read first unless their bit is also
// in fresh.
template <auto F, int line, unsigned out = 0, unsigned fresh = 0, int failure = 0>
constexpr kq_tzovbinding kq_gactor(const char *name)
{
    // 0x1 marks argument 0 as the one handle to check. The line moves from second place to last
    // here, which lets rows leave out the defaults: getmodelindex passes 0, 0, -1, meaning no
    // outputs, none fresh and -1 on failure, while a row with just F and a line fails with 0.
    return kq_bind_outrow<kq_actor_sourcename, F, 0x1, out, fresh, failure, line>(name);
}
// A row whose references the operation only writes.
template <auto F, int line, unsigned out> constexpr kq_tzovbinding kq_gactorfresh(const char *name)
{
    // Passing out twice makes the outputs and the fresh ones the same set, so the values a script
    // holds are not fetched first. For getpos that is 0xe and 0xe. The transformvector rows must
    // not use this form, since their outputs are also the input vector.
    return kq_gactor<F, line, out, out>(name);
}

// Two handles (the level and the actor, or two actors): the second, when the
// first is there, is reported from a line of its own.
template <auto F, int line, int secondline, unsigned out>
typename kq_tzovarity<decltype(F)>::result kq_gactor_pairthunk()
{
    // The handles are looked at as plain pointers before the real conversion. Both start at null,
    // so one that the fetch leaves unset is treated as missing.
    void *first = nullptr;
    kq_zov_getargumentvoid(0, &first);
    void *second = nullptr;
    kq_zov_getargumentvoid(1, &second);
    // Catches just one case, a good first handle with a null second. If the first is null,
    // whatever the second is, the test fails and kq_bind_thunk reports the call under line; if
    // both are there, the same thunk goes on to run F.
    if (first != nullptr && second == nullptr) {
        // secondline is what tells the two reports apart. The table puts the two __LINE__ uses of
        // a pair row on separate source lines; joining them on one line would give both handles
        // the same number.
        kq_zov_error(kq_actor_sourcename, secondline);
        // F differs from row to row, with a char pointer from getmodelname and a float from
        // getactordistance2d, so the failure value is built from 0 in the result type of F itself.
        return kq_zov_failurevalue<typename kq_tzovarity<decltype(F)>::result>(0);
    }
    // Goes through the arguments afresh; the fetches above were by index and served the test
    // alone. 0x3 is bits 0 and 1, both handles, and out appears twice because these outputs are
    // written without being read first.
    return kq_bind_thunk<kq_actor_sourcename, F, 0x3, line, out, out>();
}
// Its row; the outputs of such operations are written only.
template <auto F, int line, int secondline, unsigned out = 0> constexpr kq_tzovbinding kq_gactorpair(const char *name)
{
    // The thunk takes no C++ parameters, so its own type does not show the arguments a script has
    // to pass. The row made here therefore needs its words replaced before it is returned.
    kq_tzovbinding row = kq_zov_bind(name, kq_gactor_pairthunk<F, line, secondline, out>);
    // The words come from F instead, with arguments 0 and 1 as handles and the bits of out as
    // references. They are a static member of the template, so the row can hold a bare pointer to
    // them.
    row.words = kq_tbindsignature<F, 0x3, out>::words.data();
    // Pointer and count must come from the same instantiation. If the masks here and in the line
    // above ever differed, the count could belong to another array.
    row.nbword = static_cast<int>(kq_tbindsignature<F, 0x3, out>::words.size());
    return row;
}

// These answer 0 to a script after a call, -1 for a null actor.
int kq_gactor_stopsound(kq_tactor *actor)
{
    // The operation's own answer is dropped. The row for this function sets -1 as its failure
    // value, so a script can tell a completed call, 0, from a null actor, -1.
    kq_actor_stopsound(actor);
    return 0;
}

// Sits in the table under the script name kq_actor_freemessage, so scripts reach the operation
// through here, while kq_actor::freemessage calls it directly and returns the real answer.
int kq_gactor_freemessage(kq_tactor *actor, int priority)
{
    kq_actor_freemessage(actor, priority);
    return 0;
}

// Bound as a pair row because the level comes before the actor. The thunk has dealt with null
// handles by the time this runs, so neither is tested again. A pair row has no failure setting of
// its own: for a null actor with a good level, the value is built from 0.
int kq_gactor_playsound(kq_tbase *level, kq_tactor *actor, const char *filename, int volume, int pitch,
                        float distance, int flag)
{
    kq_actor_playsound(level, actor, filename, volume, pitch, distance, flag);
    return 0;
}

// Bit 0 belongs to the actor, so outputs start at bit 1: 0xe is binary 1110, arguments 1, 2 and 3.
// The mask serves float positions and int angles alike, because it gives places and not types.
constexpr unsigned kq_gactor_outxyz = 0xe;         // at 1 .. 3
// Binary 110. The flat vector has no y, so z sits at argument 2 and not at 3.
constexpr unsigned kq_gactor_outxz = 0x6;          // at 1, 2
// The same bits as the x and z mask under a name of their own, so a change to one signature can
// leave the other alone.
constexpr unsigned kq_gactor_outcylinder = 0x6;    // size and radius
// Binary 11110, arguments 1 to 4. The three-value mask 0xe would leave out the radius at 4, and a
// script would not see it change.
constexpr unsigned kq_gactor_outsize = 0x1e;       // three sizes and the radius
// Argument 0 is the actor and 1 to 3 are the point, all of them inputs, so the outputs begin at
// bit 4.
constexpr unsigned kq_gactor_outdelta = 0xf0;      // after the target point, at 4 .. 7
// One target actor replaces the three coordinates, so the outputs sit two places lower: 0xf0
// shifted right by 2 is 0x3c. Swapping the two masks would treat inputs as outputs in one
// operation and miss outputs in the other.
constexpr unsigned kq_gactor_outactordelta = 0x3c; // after the target actor, at 2 .. 5
// Type, priority and id at 1 .. 3; the id is read first.
constexpr unsigned kq_gactor_outmessage = 0xe;
// Type and priority, bits 1 and 2. Taking 0x6 out of 0xe leaves 0x8, bit 3, so the id is fetched
// from the script before the call and written back after it. Adding that bit here would lose the
// id the script passes in.
constexpr unsigned kq_gactor_outmessagefresh = 0x6;

// The result word comes first and the argument words follow: nothing back, one untyped pointer in.
// They are spelled out because the C++ kq_actor_ginstall takes no argument and returns an int,
// while the script header declares one kq_tzov and no result.
constexpr const char *kq_actor_ginstallwords[] = {"nothing", "void"};

// Gives scripts the flag names for kq_actor_checkactorvisible. Each value is the C constant
// itself, so a change there reaches scripts without an edit here.
constexpr kq_tbindconstant kq_actor_constants[] = {
    {"kq_actor_checkactorvisible_cone", kq_actor_checkactorvisible_cone},
    {"kq_actor_checkactorvisible_ray", kq_actor_checkactorvisible_ray},
};

// The script header as the module's documentation writes it.
constexpr const char *kq_actor_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tbase", "kq_tmodel",
                                         "kq_tskin", "kq_tfield", "kq_tphysic", "kq_tautomat",
                                         "kq_tplayer", "kq_tmatrix", "kq_teventbox", "kq_tbasemessage",
                                         "kq_tactor"};
// One string per operation: result type, name, then a type and a name for each parameter; a lone
// nothing means no parameters, as in kq_actor_new. rint and rfloat mark references, and their
// places must agree with the row's mask: getcolcylinder has rfloat at 1 and 2, which is 0x6. Long
// entries are split into neighbouring literals with no comma outside the quotes, which C++ joins
// into one; a comma there would start a new entry.
constexpr const char *kq_actor_declaration[] = {
    "nothing,kq_actor_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_actor_setparentclass,kq_tactor,ptr_tactor,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "int,kq_actor_free,kq_tactor,ptr_tactor",
    "nothing,kq_actor_addref,kq_tactor,ptr_tactor",
    "int,kq_actor_getref,kq_tactor,ptr_tactor",
    "nothing,kq_actor_install,kq_tactor,ptr_tactor",
    "int,kq_actor_uninstall,kq_tactor,ptr_tactor",
    "nothing,kq_actor_setname,kq_tactor,ptr_tactor,string,name",
    "int,kq_actor_getmodelindex,kq_tactor,ptr_tactor",
    "nothing,kq_actor_setmodelindex,kq_tbase,ptr_tbase,kq_tactor,ptr_tactor,int,modelindex",
    "nothing,kq_actor_setnamedmodel,kq_tbase,ptr_tbase,kq_tactor,ptr_tactor,string,name",
    "nothing,kq_actor_setclass,kq_tactor,ptr_tactor,kq_tzov,ptr_tzov",
    "nothing,kq_actor_setclassname,kq_tactor,ptr_tactor,string,classname",
    "nothing,kq_actor_setfield,kq_tactor,ptr_tactor,kq_tfield,ptr_tfield",
    "nothing,kq_actor_setuserpointer,kq_tactor,ptr_tactor,void,userpointer",
    "nothing,kq_actor_insertcustommatrix,kq_tactor,ptr_tactor",
    "int,kq_actor_deletecustommatrix,kq_tactor,ptr_tactor",
    "int,kq_actor_getcurrentsector,kq_tactor,ptr_tactor",
    "int,kq_actor_getdisplaystate,kq_tactor,ptr_tactor",
    "nothing,kq_actor_setdisplayon,kq_tactor,ptr_tactor",
    "nothing,kq_actor_setdisplayoff,kq_tactor,ptr_tactor",
    "nothing,kq_actor_setloddistance,kq_tactor,ptr_tactor,float,loddistance",
    "int,kq_actor_getnbanim,kq_tactor,ptr_tactor",
    "int,kq_actor_getcurrentanim,kq_tactor,ptr_tactor",
    "int,kq_actor_getanimcount,kq_tactor,ptr_tactor",
    "nothing,kq_actor_setanimcount,kq_tactor,ptr_tactor,int,animcount",
    "int,kq_actor_resetanimcount,kq_tactor,ptr_tactor",
    "int,kq_actor_randomanimcount,kq_tactor,ptr_tactor",
    "int,kq_actor_setnextanim,kq_tactor,ptr_tactor,int,numanim",
    "nothing,kq_actor_pauseanim,kq_tactor,ptr_tactor",
    "nothing,kq_actor_resumeanim,kq_tactor,ptr_tactor",
    "int,kq_actor_isanimpaused,kq_tactor,ptr_tactor",
    "int,kq_actor_getlastcount,kq_tactor,ptr_tactor",
    "int,kq_actor_getblendanimcount,kq_tactor,ptr_tactor",
    "int,kq_actor_getblendanimnumber,kq_tactor,ptr_tactor",
    "int,kq_actor_gettimefactor,kq_tactor,ptr_tactor",
    "int,kq_actor_settimefactor,kq_tactor,ptr_tactor,int,timefactor",
    "int,kq_actor_getanimevent,kq_tactor,ptr_tactor",
    "nothing,kq_actor_resetanimevent,kq_tactor,ptr_tactor",
    "nothing,kq_actor_enableblendanim,kq_tactor,ptr_tactor",
    "nothing,kq_actor_disableblendanim,kq_tactor,ptr_tactor",
    "int,kq_actor_isblendanim,kq_tactor,ptr_tactor",
    "nothing,kq_actor_enableshadow,kq_tactor,ptr_tactor",
    "nothing,kq_actor_disableshadow,kq_tactor,ptr_tactor",
    "int,kq_actor_isshadowenabled,kq_tactor,ptr_tactor",
    "nothing,kq_actor_getfirstpos,kq_tactor,ptr_tactor,rfloat,posx,rfloat,posy,rfloat,posz",
    "nothing,kq_actor_setfirstpos,kq_tactor,ptr_tactor,float,posx,float,posy,float,posz",
    "nothing,kq_actor_getpos,kq_tactor,ptr_tactor,rfloat,posx,rfloat,posy,rfloat,posz",
    "nothing,kq_actor_setpos,kq_tactor,ptr_tactor,float,posx,float,posy,float,posz",
    "int,kq_actor_resetpos,kq_tactor,ptr_tactor",
    "nothing,kq_actor_move,kq_tactor,ptr_tactor,float,deltax,float,deltay,float,deltaz",
    "nothing,kq_actor_getfirstang,kq_tactor,ptr_tactor,rint,angx,rint,angy,rint,angz",
    "nothing,kq_actor_setfirstang,kq_tactor,ptr_tactor,int,angx,int,angy,int,angz",
    "nothing,kq_actor_getang,kq_tactor,ptr_tactor,rint,angx,rint,angy,rint,angz",
    "nothing,kq_actor_setang,kq_tactor,ptr_tactor,int,angx,int,angy,int,angz",
    "nothing,kq_actor_addang,kq_tactor,ptr_tactor,int,deltaangx,int,deltaangy,int,deltaangz",
    "int,kq_actor_interpolang,kq_tactor,ptr_tactor,int,angx,int,angy,int,angz,int,speedrot",
    "nothing,kq_actor_getheadang,kq_tactor,ptr_tactor,rint,angx,rint,angy,rint,angz",
    "nothing,kq_actor_setheadang,kq_tactor,ptr_tactor,int,angx,int,angy,int,angz",
    "nothing,kq_actor_setcameratarget,kq_tactor,ptr_tactor,float,srcposx,float,srcposy,float,srcposz,float,"
    "dstposx,float,dstposy,float,dstposz,int,angz",
    "nothing,kq_actor_setcamerafollow,kq_tactor,ptr_tactor,float,posx,float,posy,float,posz,int,angx,int,angy,"
    "int,angz,float,height,float,distance",
    "int,kq_actor_getrendersequence,kq_tactor,ptr_tactor",
    "nothing,kq_actor_setrendersequence,kq_tactor,ptr_tactor,int,rendersequence",
    "nothing,kq_actor_getcolcylinder,kq_tactor,ptr_tactor,rfloat,size,rfloat,radius",
    "nothing,kq_actor_setcolcylinder,kq_tactor,ptr_tactor,float,size,float,radius",
    "int,kq_actor_getcolcylinderid,kq_tactor,ptr_tactor",
    "nothing,kq_actor_setcolcylinderid,kq_tactor,ptr_tactor,int,id",
    "nothing,kq_actor_forcecollision,kq_tactor,ptr_tactor",
    "nothing,kq_actor_enablecollision2d,kq_tactor,ptr_tactor",
    "nothing,kq_actor_disablecollision2d,kq_tactor,ptr_tactor",
    "int,kq_actor_iscollision2d,kq_tactor,ptr_tactor",
    "nothing,kq_actor_enablecollision3d,kq_tactor,ptr_tactor",
    "nothing,kq_actor_disablecollision3d,kq_tactor,ptr_tactor",
    "int,kq_actor_iscollision3d,kq_tactor,ptr_tactor",
    "nothing,kq_actor_enablecollisionactor,kq_tactor,ptr_tactor",
    "nothing,kq_actor_disablecollisionactor,kq_tactor,ptr_tactor",
    "int,kq_actor_iscollisionactor,kq_tactor,ptr_tactor",
    "int,kq_actor_testcol2d,kq_tactor,ptr_tactor,int,id,float,height,float,cylinderradius,float,sphereradius",
    "int,kq_actor_testcol3d,kq_tactor,ptr_tactor,int,id,float,radius",
    "nothing,kq_actor_getcol3dnorm,kq_tactor,ptr_tactor,rfloat,normx,rfloat,normy,rfloat,normz",
    "int,kq_actor_getlastcollision,kq_tactor,ptr_tactor",
    "nothing,kq_actor_getcolpos,kq_tactor,ptr_tactor,rfloat,posx,rfloat,posy,rfloat,posz",
    "nothing,kq_actor_setcolpos,kq_tactor,ptr_tactor,float,posx,float,posy,float,posz",
    "nothing,kq_actor_getcolnorm,kq_tactor,ptr_tactor,rfloat,normx,rfloat,normy,rfloat,normz",
    "nothing,kq_actor_setcolnorm,kq_tactor,ptr_tactor,float,normx,float,normy,float,normz",
    "int,kq_actor_recalecol2dactor,kq_tactor,ptr_tactor,kq_tactor,dst_tactor",
    "int,kq_actor_testcol2dactor,kq_tactor,ptr_tactor,kq_tactor,dst_tactor",
    "int,kq_actor_testeventbox,kq_tactor,ptr_tactor,kq_teventbox,ptr_teventbox,float,radius",
    "nothing,kq_actor_getboundingsize,kq_tactor,ptr_tactor,rfloat,sizex,rfloat,sizey,rfloat,sizez,rfloat,radius",
    "nothing,kq_actor_setboundingsize,kq_tactor,ptr_tactor,float,sizex,float,sizey,float,sizez,float,radius",
    "nothing,kq_actor_clonevar,kq_tactor,ptr_tactor",
    "int,kq_actor_freeclonedvar,kq_tactor,ptr_tactor",
    "int,kq_actor_getnbmessage,kq_tactor,ptr_tactor",
    "int,kq_actor_readmessageint,kq_tbasemessage,ptr_tbasemessage,int,numparam",
    "int,kq_actor_writemessageint,kq_tbasemessage,ptr_tbasemessage,int,numparam,int,value",
    "int,kq_actor_writemessagefloat,kq_tbasemessage,ptr_tbasemessage,int,numparam,float,value",
    "int,kq_actor_writemessagelong,kq_tbasemessage,ptr_tbasemessage,int,numparam,long,value",
    "int,kq_actor_writemessagevoid,kq_tbasemessage,ptr_tbasemessage,int,numparam,void,value",
    "int,kq_actor_popmessage,kq_tactor,ptr_tactor,int,id",
    "int,kq_actor_freemessage,kq_tactor,ptr_tactor,int,priority",
    "int,kq_actor_playsound,kq_tbase,ptr_tbase,kq_tactor,ptr_tactor,string,filename,int,volume,int,pitch,float,"
    "distance,int,flag",
    "nothing,kq_actor_updatesound,kq_tactor,ptr_tactor,int,volume,int,pitch,float,distance",
    "int,kq_actor_stopsound,kq_tactor,ptr_tactor",
    "int,kq_actor_getsoundstate,kq_tactor,ptr_tactor",
    "nothing,kq_actor_getvector3d,kq_tactor,ptr_tactor,rfloat,x,rfloat,y,rfloat,z",
    "nothing,kq_actor_transformvector2d,kq_tactor,ptr_tactor,rfloat,x,rfloat,z",
    "nothing,kq_actor_transformvector3d,kq_tactor,ptr_tactor,rfloat,x,rfloat,y,rfloat,z",
    "int,kq_actor_getactorangdelta,kq_tactor,ptr_tactor,kq_tactor,dst_tactor,rint,angx,rint,deltaangx,rint,angy,"
    "rint,deltaangy",
    "int,kq_actor_getangdelta,kq_tactor,ptr_tactor,float,posx,float,posy,float,posz,rint,angx,rint,deltaangx,"
    "rint,angy,rint,deltaangy",
    "nothing,kq_actor_computevisibility,kq_tbase,ptr_tbase,kq_tactor,ptr_tactor",
    "int,kq_actor_isvisible,kq_tactor,ptr_tactor",
    "int,kq_actor_checkactorvisible,kq_tactor,ptr_tactor,kq_tactor,dst_tactor,float,distancemin,float,"
    "distancemax,int,anglemax,float,headheight,float,targetheadheight,float,collisionradius,int,collisionid,int,flag",
    "void,kq_actor_getparentclass,kq_tactor,ptr_tactor",
    "kq_tactor,kq_actor_new,nothing",
    "string,kq_actor_getname,kq_tactor,ptr_tactor",
    "string,kq_actor_getmodelname,kq_tbase,ptr_tbase,kq_tactor,ptr_tactor",
    "kq_tzov,kq_actor_getclass,kq_tactor,ptr_tactor",
    "string,kq_actor_getclassname,kq_tactor,ptr_tactor",
    "kq_tmodel,kq_actor_getmodel,kq_tactor,ptr_tactor",
    "kq_tskin,kq_actor_getskin,kq_tactor,ptr_tactor",
    "kq_tfield,kq_actor_getfield,kq_tactor,ptr_tactor",
    "kq_tautomat,kq_actor_createautomat,kq_tactor,ptr_tactor",
    "kq_tphysic,kq_actor_getphysic,kq_tactor,ptr_tactor",
    "kq_tautomat,kq_actor_getptrautomat,kq_tactor,ptr_tactor",
    "kq_tplayer,kq_actor_createplayer,kq_tactor,ptr_tactor",
    "void,kq_actor_getuserpointer,kq_tactor,ptr_tactor",
    "kq_tmatrix,kq_actor_getcustommatrix,kq_tactor,ptr_tactor",
    "void,kq_actor_getclonedvar,kq_tactor,ptr_tactor",
    "kq_tbasemessage,kq_actor_pushmessage,kq_tactor,ptr_tactor,int,type,int,priority,int,id",
    "kq_tbasemessage,kq_actor_getnextmessage,kq_tactor,ptr_tactor,rint,type,rint,priority,rint,id",
    "void,kq_actor_readmessagevoid,kq_tbasemessage,ptr_tbasemessage,int,numparam",
    "float,kq_actor_getloddistance,kq_tactor,ptr_tactor",
    "float,kq_actor_getblendanimfactor,kq_tactor,ptr_tactor",
    "float,kq_actor_readmessagefloat,kq_tbasemessage,ptr_tbasemessage,int,numparam",
    "float,kq_actor_getcameradistance,kq_tactor,ptr_tactor",
    "float,kq_actor_getactordistance2d,kq_tactor,ptr_tactor,kq_tactor,dst_tactor",
    "float,kq_actor_getactordistance3d,kq_tactor,ptr_tactor,kq_tactor,dst_tactor",
    "long,kq_actor_readmessagelong,kq_tbasemessage,ptr_tbasemessage,int,numparam",
};
// Brings the type names, the module name, the record name and the declarations together in one
// constant. A declaration that uses a new record type needs that type in kq_actor_type as well, as
// kq_teventbox is listed there for kq_actor_testeventbox.
constexpr kq_tbindheader kq_actor_header =
    kq_bind_header(kq_actor_type, "kq_actor", "kq_tactor", kq_actor_declaration);

} // namespace

// Weak, so the program links with or without a definition of this array. When there is none, its
// address is null, and that null is what kq_bind_import receives.
extern const uint8_t kq_actor_zhz[] __attribute__((weak));
// Test the address before the value: without a definition there is no int to read, and reading it
// would go through a null address.
extern const int kq_actor_zhzsize __attribute__((weak));

// Operations without a result, or handing back a record the script has,
// give 0.
const kq_tzovbinding kq_actor_binding[] = {
    kq_zov_bindwords("kq_actor_ginstall", kq_actor_ginstall, kq_actor_ginstallwords),
    kq_gactor<kq_bind_int<kq_actor_setparentclass>, __LINE__>("kq_actor_setparentclass"),
    kq_gactor<kq_actor_free, __LINE__>("kq_actor_free"),
    kq_gactor<kq_bind_int<kq_actor_addref>, __LINE__>("kq_actor_addref"),
    kq_gactor<kq_actor_getref, __LINE__>("kq_actor_getref"),
    kq_gactor<kq_actor_install, __LINE__>("kq_actor_install"),
    kq_gactor<kq_actor_uninstall, __LINE__>("kq_actor_uninstall"),
    kq_gactor<kq_actor_setname, __LINE__>("kq_actor_setname"),
    kq_gactor<kq_actor_getmodelindex, __LINE__, 0, 0, -1>("kq_actor_getmodelindex"),
    kq_gactorpair<kq_actor_setmodelindex, __LINE__,
                  __LINE__>("kq_actor_setmodelindex"),
    kq_gactorpair<kq_actor_setnamedmodel, __LINE__,
                  __LINE__>("kq_actor_setnamedmodel"),
    kq_gactor<kq_actor_setclass, __LINE__>("kq_actor_setclass"),
    kq_gactor<kq_actor_setclassname, __LINE__>("kq_actor_setclassname"),
    kq_gactor<kq_actor_setfield, __LINE__>("kq_actor_setfield"),
    kq_gactor<kq_actor_setuserpointer, __LINE__>("kq_actor_setuserpointer"),
    kq_gactor<kq_bind_int<kq_actor_insertcustommatrix>, __LINE__>("kq_actor_insertcustommatrix"),
    kq_gactor<kq_actor_deletecustommatrix, __LINE__>("kq_actor_deletecustommatrix"),
    kq_gactor<kq_actor_getcurrentsector, __LINE__>("kq_actor_getcurrentsector"),
    kq_gactor<kq_actor_getdisplaystate, __LINE__>("kq_actor_getdisplaystate"),
    kq_gactor<kq_actor_setdisplayon, __LINE__>("kq_actor_setdisplayon"),
    kq_gactor<kq_actor_setdisplayoff, __LINE__>("kq_actor_setdisplayoff"),
    kq_gactor<kq_actor_setloddistance, __LINE__>("kq_actor_setloddistance"),
    kq_gactor<kq_actor_getnbanim, __LINE__>("kq_actor_getnbanim"),
    kq_gactor<kq_actor_getcurrentanim, __LINE__>("kq_actor_getcurrentanim"),
    kq_gactor<kq_actor_getanimcount, __LINE__>("kq_actor_getanimcount"),
    kq_gactor<kq_actor_setanimcount, __LINE__>("kq_actor_setanimcount"),
    kq_gactor<kq_actor_resetanimcount, __LINE__>("kq_actor_resetanimcount"),
    kq_gactor<kq_actor_randomanimcount, __LINE__>("kq_actor_randomanimcount"),
    kq_gactor<kq_actor_setnextanim, __LINE__>("kq_actor_setnextanim"),
    kq_gactor<kq_actor_pauseanim, __LINE__>("kq_actor_pauseanim"),
    kq_gactor<kq_actor_resumeanim, __LINE__>("kq_actor_resumeanim"),
    kq_gactor<kq_actor_isanimpaused, __LINE__>("kq_actor_isanimpaused"),
    kq_gactor<kq_actor_getlastcount, __LINE__>("kq_actor_getlastcount"),
    kq_gactor<kq_actor_getblendanimcount, __LINE__>("kq_actor_getblendanimcount"),
    kq_gactor<kq_actor_getblendanimnumber, __LINE__>("kq_actor_getblendanimnumber"),
    kq_gactor<kq_actor_gettimefactor, __LINE__>("kq_actor_gettimefactor"),
    kq_gactor<kq_actor_settimefactor, __LINE__>("kq_actor_settimefactor"),
    kq_gactor<kq_actor_getanimevent, __LINE__>("kq_actor_getanimevent"),
    kq_gactor<kq_actor_resetanimevent, __LINE__>("kq_actor_resetanimevent"),
    kq_gactor<kq_actor_enableblendanim, __LINE__>("kq_actor_enableblendanim"),
    kq_gactor<kq_actor_disableblendanim, __LINE__>("kq_actor_disableblendanim"),
    kq_gactor<kq_actor_isblendanim, __LINE__>("kq_actor_isblendanim"),
    kq_gactor<kq_actor_enableshadow, __LINE__>("kq_actor_enableshadow"),
    kq_gactor<kq_actor_disableshadow, __LINE__>("kq_actor_disableshadow"),
    kq_gactor<kq_actor_isshadowenabled, __LINE__>("kq_actor_isshadowenabled"),
    kq_gactorfresh<kq_actor_getfirstpos, __LINE__, kq_gactor_outxyz>("kq_actor_getfirstpos"),
    kq_gactor<kq_actor_setfirstpos, __LINE__>("kq_actor_setfirstpos"),
    kq_gactorfresh<kq_actor_getpos, __LINE__, kq_gactor_outxyz>("kq_actor_getpos"),
    kq_gactor<kq_actor_setpos, __LINE__>("kq_actor_setpos"),
    kq_gactor<kq_actor_resetpos, __LINE__>("kq_actor_resetpos"),
    kq_gactor<kq_actor_move, __LINE__>("kq_actor_move"),
    kq_gactorfresh<kq_actor_getfirstang, __LINE__, kq_gactor_outxyz>("kq_actor_getfirstang"),
    kq_gactor<kq_actor_setfirstang, __LINE__>("kq_actor_setfirstang"),
    kq_gactorfresh<kq_actor_getang, __LINE__, kq_gactor_outxyz>("kq_actor_getang"),
    kq_gactor<kq_actor_setang, __LINE__>("kq_actor_setang"),
    kq_gactor<kq_actor_addang, __LINE__>("kq_actor_addang"),
    kq_gactor<kq_actor_interpolang, __LINE__>("kq_actor_interpolang"),
    kq_gactorfresh<kq_actor_getheadang, __LINE__, kq_gactor_outxyz>("kq_actor_getheadang"),
    kq_gactor<kq_actor_setheadang, __LINE__>("kq_actor_setheadang"),
    kq_gactor<kq_actor_setcameratarget, __LINE__>("kq_actor_setcameratarget"),
    kq_gactor<kq_actor_setcamerafollow, __LINE__>("kq_actor_setcamerafollow"),
    kq_gactor<kq_actor_getrendersequence, __LINE__>("kq_actor_getrendersequence"),
    kq_gactor<kq_actor_setrendersequence, __LINE__>("kq_actor_setrendersequence"),
    kq_gactorfresh<kq_actor_getcolcylinder, __LINE__, kq_gactor_outcylinder>("kq_actor_getcolcylinder"),
    kq_gactor<kq_actor_setcolcylinder, __LINE__>("kq_actor_setcolcylinder"),
    kq_gactor<kq_actor_getcolcylinderid, __LINE__>("kq_actor_getcolcylinderid"),
    kq_gactor<kq_actor_setcolcylinderid, __LINE__>("kq_actor_setcolcylinderid"),
    kq_gactor<kq_actor_forcecollision, __LINE__>("kq_actor_forcecollision"),
    kq_gactor<kq_actor_enablecollision2d, __LINE__>("kq_actor_enablecollision2d"),
    kq_gactor<kq_actor_disablecollision2d, __LINE__>("kq_actor_disablecollision2d"),
    kq_gactor<kq_actor_iscollision2d, __LINE__>("kq_actor_iscollision2d"),
    kq_gactor<kq_actor_enablecollision3d, __LINE__>("kq_actor_enablecollision3d"),
    kq_gactor<kq_actor_disablecollision3d, __LINE__>("kq_actor_disablecollision3d"),
    kq_gactor<kq_actor_iscollision3d, __LINE__>("kq_actor_iscollision3d"),
    kq_gactor<kq_actor_enablecollisionactor, __LINE__>("kq_actor_enablecollisionactor"),
    kq_gactor<kq_actor_disablecollisionactor, __LINE__>("kq_actor_disablecollisionactor"),
    kq_gactor<kq_actor_iscollisionactor, __LINE__>("kq_actor_iscollisionactor"),
    kq_gactor<kq_actor_testcol2d, __LINE__>("kq_actor_testcol2d"),
    kq_gactor<kq_actor_testcol3d, __LINE__>("kq_actor_testcol3d"),
    kq_gactorfresh<kq_actor_getcol3dnorm, __LINE__, kq_gactor_outxyz>("kq_actor_getcol3dnorm"),
    kq_gactor<kq_actor_getlastcollision, __LINE__>("kq_actor_getlastcollision"),
    kq_gactorfresh<kq_actor_getcolpos, __LINE__, kq_gactor_outxyz>("kq_actor_getcolpos"),
    kq_gactor<kq_actor_setcolpos, __LINE__>("kq_actor_setcolpos"),
    kq_gactorfresh<kq_actor_getcolnorm, __LINE__, kq_gactor_outxyz>("kq_actor_getcolnorm"),
    kq_gactor<kq_actor_setcolnorm, __LINE__>("kq_actor_setcolnorm"),
    kq_gactorpair<kq_actor_recalecol2dactor, __LINE__,
                  __LINE__>("kq_actor_recalecol2dactor"),
    kq_gactorpair<kq_actor_testcol2dactor, __LINE__,
                  __LINE__>("kq_actor_testcol2dactor"),
    kq_gactor<kq_actor_testeventbox, __LINE__>("kq_actor_testeventbox"),
    kq_gactorfresh<kq_actor_getboundingsize, __LINE__, kq_gactor_outsize>("kq_actor_getboundingsize"),
    kq_gactor<kq_actor_setboundingsize, __LINE__>("kq_actor_setboundingsize"),
    kq_gactor<kq_bind_int<kq_actor_clonevar>, __LINE__>("kq_actor_clonevar"),
    kq_gactor<kq_actor_freeclonedvar, __LINE__>("kq_actor_freeclonedvar"),
    kq_gactor<kq_actor_getnbmessage, __LINE__, 0, 0, -1>("kq_actor_getnbmessage"),
    kq_gactor<kq_actor_readmessageint, __LINE__>("kq_actor_readmessageint"),
    kq_gactor<kq_actor_writemessageint, __LINE__>("kq_actor_writemessageint"),
    kq_gactor<kq_actor_writemessagefloat, __LINE__>("kq_actor_writemessagefloat"),
    kq_gactor<kq_actor_writemessagelong, __LINE__>("kq_actor_writemessagelong"),
    kq_gactor<kq_actor_writemessagevoid, __LINE__>("kq_actor_writemessagevoid"),
    kq_gactor<kq_actor_popmessage, __LINE__, 0, 0, -1>("kq_actor_popmessage"),
    kq_gactor<kq_gactor_freemessage, __LINE__, 0, 0, -1>("kq_actor_freemessage"),
    kq_gactorpair<kq_gactor_playsound, __LINE__,
                  __LINE__>("kq_actor_playsound"),
    kq_gactor<kq_actor_updatesound, __LINE__>("kq_actor_updatesound"),
    kq_gactor<kq_gactor_stopsound, __LINE__, 0, 0, -1>("kq_actor_stopsound"),
    kq_gactor<kq_actor_getsoundstate, __LINE__, 0, 0, -1>("kq_actor_getsoundstate"),
    kq_gactorfresh<kq_actor_getvector3d, __LINE__, kq_gactor_outxyz>("kq_actor_getvector3d"),
    kq_gactor<kq_actor_transformvector2d, __LINE__, kq_gactor_outxz>("kq_actor_transformvector2d"),
    kq_gactor<kq_actor_transformvector3d, __LINE__, kq_gactor_outxyz>("kq_actor_transformvector3d"),
    kq_gactorpair<kq_actor_getactorangdelta, __LINE__,
                  __LINE__, kq_gactor_outactordelta>("kq_actor_getactorangdelta"),
    kq_gactorfresh<kq_actor_getangdelta, __LINE__, kq_gactor_outdelta>("kq_actor_getangdelta"),
    kq_gactorpair<kq_actor_computevisibility, __LINE__,
                  __LINE__>("kq_actor_computevisibility"),
    kq_gactor<kq_actor_isvisible, __LINE__>("kq_actor_isvisible"),
    kq_gactorpair<kq_actor_checkactorvisible, __LINE__,
                  __LINE__>("kq_actor_checkactorvisible"),
    kq_gactor<kq_actor_getparentclass, __LINE__>("kq_actor_getparentclass"),
    kq_bind_row<kq_actor_sourcename, kq_actor_new>("kq_actor_new"),
    kq_gactor<kq_actor_getname, __LINE__>("kq_actor_getname"),
    kq_gactorpair<kq_actor_getmodelname, __LINE__,
                  __LINE__>("kq_actor_getmodelname"),
    kq_gactor<kq_actor_getclass, __LINE__>("kq_actor_getclass"),
    kq_gactor<kq_actor_getclassname, __LINE__>("kq_actor_getclassname"),
    kq_gactor<kq_actor_getmodel, __LINE__>("kq_actor_getmodel"),
    kq_gactor<kq_actor_getskin, __LINE__>("kq_actor_getskin"),
    kq_gactor<kq_actor_getfield, __LINE__>("kq_actor_getfield"),
    kq_gactor<kq_actor_createautomat, __LINE__>("kq_actor_createautomat"),
    kq_gactor<kq_actor_getphysic, __LINE__>("kq_actor_getphysic"),
    kq_gactor<kq_actor_getptrautomat, __LINE__>("kq_actor_getptrautomat"),
    kq_gactor<kq_actor_createplayer, __LINE__>("kq_actor_createplayer"),
    kq_gactor<kq_actor_getuserpointer, __LINE__>("kq_actor_getuserpointer"),
    kq_gactor<kq_actor_getcustommatrix, __LINE__>("kq_actor_getcustommatrix"),
    kq_gactor<kq_actor_getclonedvar, __LINE__>("kq_actor_getclonedvar"),
    kq_gactor<kq_actor_pushmessage, __LINE__>("kq_actor_pushmessage"),
    kq_gactor<kq_actor_getnextmessage, __LINE__, kq_gactor_outmessage, kq_gactor_outmessagefresh>(
        "kq_actor_getnextmessage"),
    kq_gactor<kq_actor_readmessagevoid, __LINE__>("kq_actor_readmessagevoid"),
    kq_gactor<kq_actor_getloddistance, __LINE__>("kq_actor_getloddistance"),
    kq_gactor<kq_actor_getblendanimfactor, __LINE__>("kq_actor_getblendanimfactor"),
    kq_gactor<kq_actor_readmessagefloat, __LINE__>("kq_actor_readmessagefloat"),
    kq_gactor<kq_actor_getcameradistance, __LINE__>("kq_actor_getcameradistance"),
    kq_gactorpair<kq_actor_getactordistance2d, __LINE__,
                  __LINE__>("kq_actor_getactordistance2d"),
    kq_gactorpair<kq_actor_getactordistance3d, __LINE__,
                  __LINE__>("kq_actor_getactordistance3d"),
    kq_gactor<kq_actor_readmessagelong, __LINE__>("kq_actor_readmessagelong"),
};
// The size of the whole table divided by the size of one row gives the number of rows, so the
// count follows the table by itself. It has to stand after the table, whose length is known once
// the last row is written.
constexpr int kq_actor_nbbinding = static_cast<int>(sizeof kq_actor_binding / sizeof kq_actor_binding[0]);
// Catches a row added or lost by accident: 137 or 139 rows stop the build until the number is
// changed by hand.
static_assert(kq_actor_nbbinding == 138);
// Holds the script header to the same count, so a new operation needs both a row and a
// declaration. It compares counts and nothing else: a declaration of kq_actor_move with two deltas
// instead of three would still pass, so names, parameters and masks have to be matched by eye.
static_assert(sizeof kq_actor_declaration / sizeof kq_actor_declaration[0] == 138);

// This function is also bound in the first row of the table it imports, so a script can reach it
// under the same name.
int kq_actor_ginstall()
{
    // The size goes in by address and not by value, because reading it here would fail in a build
    // where the weak symbol has no definition. The row count is passed separately, since the table
    // turns into a plain pointer in the call.
    return kq_bind_import("tolvenarkq.kq_actor", kq_actor_binding, kq_actor_nbbinding, kq_actor_zhz,
                          &kq_actor_zhzsize);
}

// Lends the table itself and makes no copy. The rows are constant and last as long as the program,
// so the caller must neither change nor free them.
const kq_tzovbinding *kq_actor_getbinding(int *count)
{
    // count is optional: with null the store is skipped and the caller gets the rows alone.
    if (count != nullptr)
        *count = kq_actor_nbbinding;
    // The table has no end marker in its last row, so a loop over it has to stop by the count;
    // with 138 rows the valid indices run from 0 to 137.
    return kq_actor_binding;
}

// Works like kq_actor_getbinding, for the named constants. These are separate from the rows and
// are not passed to kq_bind_import in kq_actor_ginstall.
const kq_tbindconstant *kq_actor_getconstants(int *count)
{
    // Worked out from the array on the spot: the two entries give 2, and a third would make it 3
    // without a change here.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_actor_constants / sizeof kq_actor_constants[0]);
    // Returned even when count is null. A caller that skipped the count has no other way to find
    // where the array ends.
    return kq_actor_constants;
}

// There is a single header object and not an array, so no count is needed and repeated calls give
// the same address.
const kq_tbindheader *kq_actor_getheader()
{
    // The unnamed namespace hides the header's name from other sources but not the object itself,
    // which has static storage, so the pointer stays valid for the whole run.
    return &kq_actor_header;
}
