/*
 * Gives scripts access to the players: reference counting, the driven actor, state and flags, the
 * head limit and a getter and setter for each key. The table rows are made at compile time from
 * the natives, and the rows that take a player put a null check in front of the call. The
 * constants and written declarations are separate hand-kept lists that must change along with the
 * table. An import reaches the rows through kq_player_ginstall, and the getters expose the same
 * static data without importing anything.
 */
#include "kq_player_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_player.h"
#include "kq_zov.h"

namespace {

// Has to be an array with a name of its own: the row templates take it as a template argument,
// where a string literal is not allowed.
constexpr char kq_player_sourcename[] = "sources/kq_player";

// A row taking the player first: a null one is reported with the row's
// line and gives 0 without calling the operation.
template <auto F, int line> constexpr kq_tzovbinding kq_gplayer(const char *name)
{
    // Only bit 0 of the mask is set, for the player in argument 0. Since the line is part of the
    // template arguments, each row gets its own wrapper and a null player is reported with the
    // line of the row that was called, not with this one.
    return kq_bind_outrow<kq_player_sourcename, F, 0x1, 0, 0, 0, line>(name);
}
// A row that reads no handle.
template <auto F> constexpr kq_tzovbinding kq_gplayerfree(const char *name)
{
    // Used for kq_player_new, which has no parameters, so there is no handle to test and no row
    // line to carry.
    return kq_bind_row<kq_player_sourcename, F>(name);
}

// The script side declares no result and one pointer argument, although the C++ function returns
// int and has no parameters, so the words cannot be taken from its signature.
constexpr const char *kq_player_ginstallwords[] = {"nothing", "void"};

// The flags carry a third field with their hexadecimal spelling; the states leave it out. As
// spelled, the flags are separate bits and can be combined, so 0x1 with 0x2 gives 0x3, whereas a
// state is compared as a whole number.
constexpr kq_tbindconstant kq_player_constants[] = {
    {"kq_player_statestandard", kq_player_statestandard},
    {"kq_player_statejumpstart", kq_player_statejumpstart},
    {"kq_player_statejump", kq_player_statejump},
    {"kq_player_statejumpend", kq_player_statejumpend},
    {"kq_player_statefight", kq_player_statefight},
    {"kq_player_statehit", kq_player_statehit},
    {"kq_player_statedeath", kq_player_statedeath},
    {"kq_player_statedead", kq_player_statedead},
    {"kq_player_numstate", kq_player_numstate},
    {"kq_player_flagmove", kq_player_flagmove, "0x1"},
    {"kq_player_flagrun", kq_player_flagrun, "0x2"},
    {"kq_player_flagjump", kq_player_flagjump, "0x4"},
};

// The script header as the module's documentation writes it; manage is
// declared without a native.
constexpr const char *kq_player_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tactor", "kq_tplayer"};
// The order inside an entry is result, function name, then type and name for each parameter. The
// entry for setheadangxlimit therefore ends in "int,min,int,max" after the player. The player
// class generates its key methods from a macro, but here each key is written out twice, for the
// getter and the setter, so a new key needs two entries here and two rows in the table.
constexpr const char *kq_player_declaration[] = {
    "nothing,kq_player_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_player_setparentclass,kq_tplayer,ptr_tplayer,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "int,kq_player_free,kq_tplayer,ptr_tplayer",
    "nothing,kq_player_addref,kq_tplayer,ptr_tplayer",
    "int,kq_player_getref,kq_tplayer,ptr_tplayer",
    "nothing,kq_player_setactor,kq_tplayer,ptr_tplayer,kq_tactor,ptr_tactor",
    "int,kq_player_getflag,kq_tplayer,ptr_tplayer",
    "int,kq_player_getstate,kq_tplayer,ptr_tplayer",
    "nothing,kq_player_setstate,kq_tplayer,ptr_tplayer,int,state",
    "nothing,kq_player_enable,kq_tplayer,ptr_tplayer",
    "nothing,kq_player_disable,kq_tplayer,ptr_tplayer",
    "int,kq_player_isenabled,kq_tplayer,ptr_tplayer",
    "nothing,kq_player_setheadangxlimit,kq_tplayer,ptr_tplayer,int,min,int,max",
    "int,kq_player_getkeyup,kq_tplayer,ptr_tplayer",
    "nothing,kq_player_setkeyup,kq_tplayer,ptr_tplayer,int,keyup",
    "int,kq_player_getkeydown,kq_tplayer,ptr_tplayer",
    "nothing,kq_player_setkeydown,kq_tplayer,ptr_tplayer,int,keydown",
    "int,kq_player_getkeyleft,kq_tplayer,ptr_tplayer",
    "nothing,kq_player_setkeyleft,kq_tplayer,ptr_tplayer,int,keyleft",
    "int,kq_player_getkeyright,kq_tplayer,ptr_tplayer",
    "nothing,kq_player_setkeyright,kq_tplayer,ptr_tplayer,int,keyright",
    "int,kq_player_getkeyturnx,kq_tplayer,ptr_tplayer",
    "nothing,kq_player_setkeyturnx,kq_tplayer,ptr_tplayer,int,keyturnx",
    "int,kq_player_getkeyturny,kq_tplayer,ptr_tplayer",
    "nothing,kq_player_setkeyturny,kq_tplayer,ptr_tplayer,int,keyturny",
    "int,kq_player_getkeyrun,kq_tplayer,ptr_tplayer",
    "nothing,kq_player_setkeyrun,kq_tplayer,ptr_tplayer,int,keyrun",
    "int,kq_player_getkeyjump,kq_tplayer,ptr_tplayer",
    "nothing,kq_player_setkeyjump,kq_tplayer,ptr_tplayer,int,keyjump",
    "int,kq_player_getkeyfire,kq_tplayer,ptr_tplayer",
    "nothing,kq_player_setkeyfire,kq_tplayer,ptr_tplayer,int,keyfire",
    "nothing,kq_player_ressurect,kq_tplayer,ptr_tplayer,float,life",
    "void,kq_player_getparentclass,kq_tplayer,ptr_tplayer",
    "kq_tplayer,kq_player_new,nothing",
    "kq_tactor,kq_player_getactor,kq_tplayer,ptr_tplayer",
    "nothing,kq_player_manage,kq_tplayer,ptr_tplayer",
};
// Built at compile time from the two lists above, so a change to either reaches the header without
// further work.
constexpr kq_tbindheader kq_player_header =
    kq_bind_header(kq_player_type, "kq_player", "kq_tplayer", kq_player_declaration);

} // namespace

// As weak symbols, these two may stay undefined without a link error and then have a null address.
// They must be outside the unnamed namespace, which would give them internal linkage and cut them
// off from their definition.
extern const uint8_t kq_player_zhz[] __attribute__((weak));
extern const int kq_player_zhzsize __attribute__((weak));

// The operations without a result, or handing the player back, give 0.
const kq_tzovbinding kq_player_binding[] = {
    kq_zov_bindwords("kq_player_ginstall", kq_player_ginstall, kq_player_ginstallwords),
    kq_gplayer<kq_bind_int<kq_player_setparentclass>, __LINE__>("kq_player_setparentclass"),
    kq_gplayer<kq_player_free, __LINE__>("kq_player_free"),
    kq_gplayer<kq_bind_int<kq_player_addref>, __LINE__>("kq_player_addref"),
    kq_gplayer<kq_player_getref, __LINE__>("kq_player_getref"),
    kq_gplayer<kq_player_setactor, __LINE__>("kq_player_setactor"),
    kq_gplayer<kq_player_getflag, __LINE__>("kq_player_getflag"),
    kq_gplayer<kq_player_getstate, __LINE__>("kq_player_getstate"),
    kq_gplayer<kq_player_setstate, __LINE__>("kq_player_setstate"),
    kq_gplayer<kq_player_enable, __LINE__>("kq_player_enable"),
    kq_gplayer<kq_player_disable, __LINE__>("kq_player_disable"),
    kq_gplayer<kq_player_isenabled, __LINE__>("kq_player_isenabled"),
    kq_gplayer<kq_player_setheadangxlimit, __LINE__>("kq_player_setheadangxlimit"),
    kq_gplayer<kq_player_getkeyup, __LINE__>("kq_player_getkeyup"),
    kq_gplayer<kq_player_setkeyup, __LINE__>("kq_player_setkeyup"),
    kq_gplayer<kq_player_getkeydown, __LINE__>("kq_player_getkeydown"),
    kq_gplayer<kq_player_setkeydown, __LINE__>("kq_player_setkeydown"),
    kq_gplayer<kq_player_getkeyleft, __LINE__>("kq_player_getkeyleft"),
    kq_gplayer<kq_player_setkeyleft, __LINE__>("kq_player_setkeyleft"),
    kq_gplayer<kq_player_getkeyright, __LINE__>("kq_player_getkeyright"),
    kq_gplayer<kq_player_setkeyright, __LINE__>("kq_player_setkeyright"),
    kq_gplayer<kq_player_getkeyturnx, __LINE__>("kq_player_getkeyturnx"),
    kq_gplayer<kq_player_setkeyturnx, __LINE__>("kq_player_setkeyturnx"),
    kq_gplayer<kq_player_getkeyturny, __LINE__>("kq_player_getkeyturny"),
    kq_gplayer<kq_player_setkeyturny, __LINE__>("kq_player_setkeyturny"),
    kq_gplayer<kq_player_getkeyrun, __LINE__>("kq_player_getkeyrun"),
    kq_gplayer<kq_player_setkeyrun, __LINE__>("kq_player_setkeyrun"),
    kq_gplayer<kq_player_getkeyjump, __LINE__>("kq_player_getkeyjump"),
    kq_gplayer<kq_player_setkeyjump, __LINE__>("kq_player_setkeyjump"),
    kq_gplayer<kq_player_getkeyfire, __LINE__>("kq_player_getkeyfire"),
    kq_gplayer<kq_player_setkeyfire, __LINE__>("kq_player_setkeyfire"),
    kq_gplayer<kq_player_ressurect, __LINE__>("kq_player_ressurect"),
    kq_gplayer<kq_player_getparentclass, __LINE__>("kq_player_getparentclass"),
    kq_gplayerfree<kq_player_new>("kq_player_new"),
    kq_gplayer<kq_player_getactor, __LINE__>("kq_player_getactor"),
};
// Counted from the array itself, so the number handed to the import cannot drift from the rows.
constexpr int kq_player_nbbinding = static_cast<int>(sizeof kq_player_binding / sizeof kq_player_binding[0]);
// 35 rows against 36 declarations: manage is the one declared without a row. Adding a getter and
// setter for one more key would make these 37 and 38.
static_assert(kq_player_nbbinding == 35);
static_assert(sizeof kq_player_declaration / sizeof kq_player_declaration[0] == 36);

int kq_player_ginstall()
{
    // Passes the address of the size and does not read it, because the weak symbol may have no
    // storage behind it.
    return kq_bind_import("tolvenarkq.kq_player", kq_player_binding, kq_player_nbbinding, kq_player_zhz,
                          &kq_player_zhzsize);
}

const kq_tzovbinding *kq_player_getbinding(int *count)
{
    // The count is optional; with null only the table is returned.
    if (count != nullptr)
        *count = kq_player_nbbinding;
    return kq_player_binding;
}

const kq_tbindconstant *kq_player_getconstants(int *count)
{
    // The number covers kq_player_numstate too, which is in the list as a constant of its own, so
    // it is not the number of states plus flags.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_player_constants / sizeof kq_player_constants[0]);
    return kq_player_constants;
}

const kq_tbindheader *kq_player_getheader()
{
    return &kq_player_header;
}
