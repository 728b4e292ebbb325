/*
 * Turns the game camera's operations into a table of rows that scripts can call by name. Three
 * small templates build nearly all the rows and differ in what is done around the call: nothing, a
 * null test on the first argument, or writing three angles back. kq_camera_ginstall hands the
 * finished table, together with the packed script header when one is linked in, to the shared
 * import routine. The constants and the written-out header are separate data, reached through
 * their own accessors. All of it is constant, so the accessors can be called in any order.
 */
#include "kq_camera_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_camera.h"
#include "kq_zov.h"

namespace {

// A named array with static storage can be a template argument, which a string literal cannot, so
// the rows pass this name and not the text.
constexpr char kq_camera_sourcename[] = "sources/kq_camera";

// A row that calls its operation with the script's arguments as they come.
template <auto F> constexpr kq_tzovbinding kq_gcamera(const char *name)
{
    // The text in name is not compared with F, so the two must be kept alike by hand when a row is
    // added or renamed.
    return kq_bind_row<kq_camera_sourcename, F>(name);
}
// A row whose first argument must not be null: a null one is reported with
// the row's line and the operation is not called.
template <auto F, int line> constexpr kq_tzovbinding kq_gcamerachecked(const char *name)
{
    // 0x1 sets bit 0 alone, so just argument 0 is tested. Later arguments go through as given,
    // such as the actor of kq_camera_pushmessageactorpath. The line has to come from the row,
    // because a __LINE__ written here would be the same for all of them.
    return kq_bind_outrow<kq_camera_sourcename, F, 0x1, 0, 0, 0, line>(name);
}
// The three angles written back into arguments 0 .. 2, never read first.
template <auto F> constexpr kq_tzovbinding kq_gcameraang(const char *name)
{
    // 0x7 is 1 + 2 + 4, the bits of arguments 0, 1 and 2, which the declarations list as rint
    // angx, angy and angz.
    return kq_bind_outrow<kq_camera_sourcename, F, 0, 0x7, 0x7>(name);
}

// The result word comes first, then one word per argument. They are written by hand to go with the
// declaration, since the C++ function itself returns an int and takes no argument.
constexpr const char *kq_camera_ginstallwords[] = {"nothing", "void"};

// Each entry pairs a script name with the C++ constant of the same name, so a changed value
// follows by itself, but a new constant must be added here by hand.
constexpr kq_tbindconstant kq_camera_constants[] = {
    {"kq_camera_modefirst", kq_camera_modefirst},
    {"kq_camera_modethird", kq_camera_modethird},
    {"kq_camera_modeiso", kq_camera_modeiso},
    {"kq_camera_messagetypesetcurrent", kq_camera_messagetypesetcurrent},
    {"kq_camera_messagetyperotate", kq_camera_messagetyperotate},
    {"kq_camera_messagetypefreeinterpolate", kq_camera_messagetypefreeinterpolate},
    {"kq_camera_messagetypetargetinterpolate", kq_camera_messagetypetargetinterpolate},
    {"kq_camera_messagetypeactorinterpolate", kq_camera_messagetypeactorinterpolate},
    {"kq_camera_messagetyperotateinterpolate", kq_camera_messagetyperotateinterpolate},
    {"kq_camera_messagetypefreepath", kq_camera_messagetypefreepath},
    {"kq_camera_messagetypetargetpath", kq_camera_messagetypetargetpath},
    {"kq_camera_messagetypeactorpath", kq_camera_messagetypeactorpath},
    {"kq_camera_messagetypewait", kq_camera_messagetypewait},
    {"kq_camera_messagetypeshock", kq_camera_messagetypeshock},
    {"kq_camera_messagetypereturn", kq_camera_messagetypereturn},
    {"kq_camera_messagetypelockbase", kq_camera_messagetypelockbase},
    {"kq_camera_messagetypeunlockbase", kq_camera_messagetypeunlockbase},
};

// The script header as the module's documentation writes it, in the order
// of the registrations.
constexpr const char *kq_camera_type[] = {"kq_tzov", "kq_tbase", "kq_tactor", "kq_tpath", "kq_tcamera"};
// Each string holds the result type, the function name, then a type and a name per argument, or a
// lone nothing when there are none: kq_camera_setfov gives nothing and takes one argument, int
// fov. Two long entries are written as two literals with no comma between them. A comma there
// would split the entry and raise the count to 49, which the assertion on this list rejects.
constexpr const char *kq_camera_declaration[] = {
    "float,kq_camera_getheight,nothing",
    "float,kq_camera_getdistance,nothing",
    "float,kq_camera_getinertiapos,nothing",
    "float,kq_camera_getinertiaang,nothing",
    "float,kq_camera_getcolcylinder,nothing",
    "float,kq_camera_getcolsphere,nothing",
    "kq_tactor,kq_camera_getparentactor,nothing",
    "nothing,kq_camera_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_camera_install,kq_tbase,ptr_tbase",
    "nothing,kq_camera_uninstall,nothing",
    "nothing,kq_camera_manage,nothing",
    "nothing,kq_camera_enable,nothing",
    "nothing,kq_camera_disable,nothing",
    "int,kq_camera_isenabled,nothing",
    "int,kq_camera_getmode,nothing",
    "nothing,kq_camera_setmode,int,mode",
    "nothing,kq_camera_setparentactor,kq_tactor,ptr_tactor",
    "nothing,kq_camera_setheight,float,height",
    "nothing,kq_camera_setdistance,float,distance",
    "nothing,kq_camera_setinertiapos,float,inertiapos",
    "nothing,kq_camera_setinertiaang,float,inertiaang",
    "int,kq_camera_getfov,nothing",
    "nothing,kq_camera_setfov,int,fov",
    "nothing,kq_camera_setcolcylinder,float,radius",
    "nothing,kq_camera_setcolsphere,float,radius",
    "nothing,kq_camera_getcurrentang,rint,angx,rint,angy,rint,angz",
    "nothing,kq_camera_setcurrentang,int,angx,int,angy,int,angz",
    "nothing,kq_camera_getoffsetang,rint,angx,rint,angy,rint,angz",
    "nothing,kq_camera_setoffsetang,int,angx,int,angy,int,angz",
    "nothing,kq_camera_shock,int,power,float,attenuation,float,correction",
    "nothing,kq_camera_pushmessagesetcurrent,float,posx,float,posy,float,posz,int,angx,int,angy,int,angz",
    "nothing,kq_camera_pushmessagerotate,int,angx,int,angy,int,angz,int,time",
    "nothing,kq_camera_pushmessagefreeinterpolate,float,posx,float,posy,float,posz,int,time",
    "nothing,kq_camera_pushmessagetargetinterpolate,float,posx,float,posy,float,posz,float,targetx,float,targety,"
    "float,targetz,int,time",
    "nothing,kq_camera_pushmessageactorinterpolate,float,posx,float,posy,float,posz,kq_tactor,ptr_tactor,int,time",
    "nothing,kq_camera_pushmessagerotateinterpolate,float,posx,float,posy,float,posz,int,angx,int,angy,int,angz,"
    "int,time",
    "nothing,kq_camera_pushmessagefreepath,kq_tpath,ptr_tpath",
    "nothing,kq_camera_pushmessagetargetpath,kq_tpath,ptr_tpath,float,targetx,float,targety,float,targetz",
    "nothing,kq_camera_pushmessageactorpath,kq_tpath,ptr_tpath,kq_tactor,ptr_tactor",
    "nothing,kq_camera_pushmessagewait,int,time",
    "nothing,kq_camera_pushmessageshock,int,power,float,attenuation,float,correction",
    "nothing,kq_camera_pushmessagereturn,int,time",
    "nothing,kq_camera_pushmessagelockbase,nothing",
    "nothing,kq_camera_pushmessageunlockbase,nothing",
    "int,kq_camera_getnbmessage,nothing",
    "nothing,kq_camera_killnextmessage,nothing",
    "nothing,kq_camera_killallmessage,nothing",
    "int,kq_camera_getcurrentmessage,nothing",
};
// Being constexpr, the header is put together by the compiler, so a list that kq_bind_header
// cannot evaluate stops the build.
constexpr kq_tbindheader kq_camera_header =
    kq_bind_header(kq_camera_type, "kq_camera", "kq_tcamera", kq_camera_declaration);

} // namespace

// Weak, so the program links even when nothing defines the packed header; its address is then
// null.
extern const uint8_t kq_camera_zhz[] __attribute__((weak));
// Without a definition this address is null too, and reading the size would go through a null
// address. That is why the import gets the address and not the value.
extern const int kq_camera_zhzsize __attribute__((weak));

// Only the install, the parent actor and the path messages test their
// handle: a script cannot clear the parent actor, nor queue a path of none.
const kq_tzovbinding kq_camera_binding[] = {
    kq_gcamera<kq_camera_getheight>("kq_camera_getheight"),
    kq_gcamera<kq_camera_getdistance>("kq_camera_getdistance"),
    kq_gcamera<kq_camera_getinertiapos>("kq_camera_getinertiapos"),
    kq_gcamera<kq_camera_getinertiaang>("kq_camera_getinertiaang"),
    kq_gcamera<kq_camera_getcolcylinder>("kq_camera_getcolcylinder"),
    kq_gcamera<kq_camera_getcolsphere>("kq_camera_getcolsphere"),
    kq_gcamera<kq_camera_getparentactor>("kq_camera_getparentactor"),
    kq_zov_bindwords("kq_camera_ginstall", kq_camera_ginstall, kq_camera_ginstallwords),
    kq_gcamerachecked<kq_camera_install, __LINE__>("kq_camera_install"),
    kq_gcamera<kq_camera_uninstall>("kq_camera_uninstall"),
    kq_gcamera<kq_camera_manage>("kq_camera_manage"),
    kq_gcamera<kq_camera_enable>("kq_camera_enable"),
    kq_gcamera<kq_camera_disable>("kq_camera_disable"),
    kq_gcamera<kq_camera_isenabled>("kq_camera_isenabled"),
    kq_gcamera<kq_camera_getmode>("kq_camera_getmode"),
    kq_gcamera<kq_camera_setmode>("kq_camera_setmode"),
    kq_gcamerachecked<kq_camera_setparentactor, __LINE__>("kq_camera_setparentactor"),
    kq_gcamera<kq_camera_setheight>("kq_camera_setheight"),
    kq_gcamera<kq_camera_setdistance>("kq_camera_setdistance"),
    kq_gcamera<kq_camera_setinertiapos>("kq_camera_setinertiapos"),
    kq_gcamera<kq_camera_setinertiaang>("kq_camera_setinertiaang"),
    kq_gcamera<kq_camera_getfov>("kq_camera_getfov"),
    kq_gcamera<kq_camera_setfov>("kq_camera_setfov"),
    kq_gcamera<kq_camera_setcolcylinder>("kq_camera_setcolcylinder"),
    kq_gcamera<kq_camera_setcolsphere>("kq_camera_setcolsphere"),
    kq_gcameraang<kq_camera_getcurrentang>("kq_camera_getcurrentang"),
    kq_gcamera<kq_camera_setcurrentang>("kq_camera_setcurrentang"),
    kq_gcameraang<kq_camera_getoffsetang>("kq_camera_getoffsetang"),
    kq_gcamera<kq_camera_setoffsetang>("kq_camera_setoffsetang"),
    kq_gcamera<kq_camera_shock>("kq_camera_shock"),
    kq_gcamera<kq_camera_pushmessagesetcurrent>("kq_camera_pushmessagesetcurrent"),
    kq_gcamera<kq_camera_pushmessagerotate>("kq_camera_pushmessagerotate"),
    kq_gcamera<kq_camera_pushmessagefreeinterpolate>("kq_camera_pushmessagefreeinterpolate"),
    kq_gcamera<kq_camera_pushmessagetargetinterpolate>("kq_camera_pushmessagetargetinterpolate"),
    kq_gcamera<kq_camera_pushmessageactorinterpolate>("kq_camera_pushmessageactorinterpolate"),
    kq_gcamera<kq_camera_pushmessagerotateinterpolate>("kq_camera_pushmessagerotateinterpolate"),
    kq_gcamerachecked<kq_camera_pushmessagefreepath, __LINE__>("kq_camera_pushmessagefreepath"),
    kq_gcamerachecked<kq_camera_pushmessagetargetpath, __LINE__>("kq_camera_pushmessagetargetpath"),
    kq_gcamerachecked<kq_camera_pushmessageactorpath, __LINE__>("kq_camera_pushmessageactorpath"),
    kq_gcamera<kq_camera_pushmessagewait>("kq_camera_pushmessagewait"),
    kq_gcamera<kq_camera_pushmessageshock>("kq_camera_pushmessageshock"),
    kq_gcamera<kq_camera_pushmessagereturn>("kq_camera_pushmessagereturn"),
    kq_gcamera<kq_camera_pushmessagelockbase>("kq_camera_pushmessagelockbase"),
    kq_gcamera<kq_camera_pushmessageunlockbase>("kq_camera_pushmessageunlockbase"),
    kq_gcamera<kq_camera_getnbmessage>("kq_camera_getnbmessage"),
    kq_gcamera<kq_camera_killnextmessage>("kq_camera_killnextmessage"),
    kq_gcamera<kq_camera_killallmessage>("kq_camera_killallmessage"),
    kq_gcamera<kq_camera_getcurrentmessage>("kq_camera_getcurrentmessage"),
};
constexpr int kq_camera_nbbinding = static_cast<int>(sizeof kq_camera_binding / sizeof kq_camera_binding[0]);
// Adding a function means changing this number and the one below, along with both lists.
static_assert(kq_camera_nbbinding == 48);
// Only the counts are compared: 48 rows and 48 strings with a misspelt name or a swapped pair
// still compile.
static_assert(sizeof kq_camera_declaration / sizeof kq_camera_declaration[0] == 48);

// Returns the import routine's answer unchanged. The function is also one of the rows it passes
// on, which works because the header declares it before the table is defined.
int kq_camera_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_camera", kq_camera_binding, kq_camera_nbbinding, kq_camera_zhz,
                          &kq_camera_zhzsize);
}

// count may be null when the caller does not need the length. The rows are static, so the pointer
// stays valid for the whole run and must not be freed.
const kq_tzovbinding *kq_camera_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_camera_nbbinding;
    return kq_camera_binding;
}

// The length is worked out here from the array, so a new constant is counted without another edit.
const kq_tbindconstant *kq_camera_getconstants(int *count)
{
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_camera_constants / sizeof kq_camera_constants[0]);
    return kq_camera_constants;
}

// The result points to a static object, so it is never null and the caller does not own it.
const kq_tbindheader *kq_camera_getheader()
{
    return &kq_camera_header;
}
