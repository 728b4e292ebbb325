/*
 * Connects the video stream and stream player functions to scripts. Rows made by kq_gvideostream
 * test the handle in argument 0 before the C++ function runs, and the table of rows is what
 * kq_videostream_ginstall offers to an import. Beside the table stands a textual description of
 * the same functions, with type names and declarations, plus a list of player flags; accessors
 * hand these out for tools that write the script header. Table and declarations are separate lists
 * kept in the same order, so a change to one function has to be made in both.
 */
#include "kq_videostream_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_videostream.h"

namespace {

// Kept as a named array with static storage so that it can be a template argument of kq_bind_row;
// a string literal is not allowed there.
constexpr char kq_videostream_sourcename[] = "sources/bindings/kq_videostream_bind";

// One row: bit i of checked refuses a null argument i (the call then gives 0).
template <auto F, unsigned checked, int line = 0> constexpr kq_tzovbinding kq_gvideostream(const char *name)
{
    // The two zeros are the out mask and the failure value: no argument is written back, and a
    // refused call gives 0. For a getter such as kq_videostream_getcurrentframe, that 0 looks the
    // same as a genuine zero. The row passes its own __LINE__, since the macro used here would
    // give one line for the whole table.
    return kq_bind_row<kq_videostream_sourcename, F, checked, 0, 0, line>(name);
}

// Bit 0, so argument 0 alone is tested. That argument is the stream in the stream functions and in
// kq_videostream_newplayer, and the player in the other player functions. Later pointers are not
// covered: a null bitmap given to kq_videostream_setbitmap passes the row and reaches the
// function.
constexpr unsigned kq_gvideostream_handle = 0x1;

// Goes to kq_zov_bindwords with the ginstall row; the other 53 rows come from kq_gvideostream and
// take no word list. The first word is also the result that the declaration of
// kq_videostream_ginstall begins with, although the C++ function returns int.
constexpr const char *kq_videostream_ginstallwords[] = {"nothing", "void"};

// The player's flags, for scripts that build players.
constexpr kq_tbindconstant kq_videostream_constants[] = {
    {"kq_videostreamplayerflag_loop", 0x1, "0x1"},      {"kq_videostreamplayerflag_display", 0x2, "0x2"},
    {"kq_videostreamplayerflag_audio", 0x4, "0x4"},     {"kq_videostreamplayerflag_zoom", 0x8, "0x8"},
    {"kq_videostreamplayerflag_noskip", 0x10, "0x10"},   {"kq_videostreamplayerflag_waitskip", 0x20, "0x20"},
    {"kq_videostreamplayerflag_texturedisplay", 0x40, "0x40"},
};

// The script header as the module's documentation writes it.
constexpr const char *kq_videostream_type[] = {"kq_tvideostream", "kq_tvideostreamplayer", "kq_tbitmap",
                                               "kq_tsound",       "kq_tzov",               "kq_tdeleteparentclass"};
// Each string is one function, split by commas: result type, function name, then a type and a name
// for each parameter. The entry for kq_videostream_open thus reads as an int result with a stream,
// a string called filename and an int called mode. A function without parameters has the single
// word nothing in their place, as kq_videostream_new does. There are 54 entries in the order of
// the binding table, but no check ties the two lists together, so a new function needs its string
// here as well as its row.
constexpr const char *kq_videostream_declaration[] = {
    "nothing,kq_videostream_ginstall,kq_tzov,ptr_tzov",
    "void,kq_videostream_getparentclass,kq_tvideostream,ptr_tvideostream",
    "nothing,kq_videostream_setparentclass,kq_tvideostream,ptr_tvideostream,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "kq_tvideostream,kq_videostream_new,nothing",
    "nothing,kq_videostream_free,kq_tvideostream,ptr_tvideostream",
    "nothing,kq_videostream_addref,kq_tvideostream,ptr_tvideostream",
    "int,kq_videostream_getref,kq_tvideostream,ptr_tvideostream",
    "int,kq_videostream_open,kq_tvideostream,ptr_tvideostream,string,filename,int,mode",
    "nothing,kq_videostream_close,kq_tvideostream,ptr_tvideostream",
    "string,kq_videostream_getname,kq_tvideostream,ptr_tvideostream",
    "int,kq_videostream_getnbframe,kq_tvideostream,ptr_tvideostream",
    "int,kq_videostream_getframepersecond,kq_tvideostream,ptr_tvideostream",
    "kq_tbitmap,kq_videostream_getbitmap,kq_tvideostream,ptr_tvideostream",
    "kq_tsound,kq_videostream_getsound,kq_tvideostream,ptr_tvideostream",
    "int,kq_videostream_getsizex,kq_tvideostream,ptr_tvideostream",
    "int,kq_videostream_getsizey,kq_tvideostream,ptr_tvideostream",
    "int,kq_videostream_getvideocrunch,kq_tvideostream,ptr_tvideostream",
    "int,kq_videostream_getquantization,kq_tvideostream,ptr_tvideostream",
    "int,kq_videostream_getsoundfrequency,kq_tvideostream,ptr_tvideostream",
    "int,kq_videostream_getsoundstereo,kq_tvideostream,ptr_tvideostream",
    "int,kq_videostream_getcurrentframe,kq_tvideostream,ptr_tvideostream",
    "void,kq_videostream_getvideopointer,kq_tvideostream,ptr_tvideostream",
    "void,kq_videostream_getsoundpointer,kq_tvideostream,ptr_tvideostream",
    "int,kq_videostream_getsoundcrunch,kq_tvideostream,ptr_tvideostream",
    "int,kq_videostream_getsampleperframe,kq_tvideostream,ptr_tvideostream",
    "int,kq_videostream_getfilemode,kq_tvideostream,ptr_tvideostream",
    "int,kq_videostream_getmaxsizeperframe,kq_tvideostream,ptr_tvideostream",
    "int,kq_videostream_read,kq_tvideostream,ptr_tvideostream",
    "nothing,kq_videostream_setname,kq_tvideostream,ptr_tvideostream,string,name",
    "nothing,kq_videostream_setsizex,kq_tvideostream,ptr_tvideostream,int,sizex",
    "nothing,kq_videostream_setsizey,kq_tvideostream,ptr_tvideostream,int,sizey",
    "nothing,kq_videostream_setvideocrunch,kq_tvideostream,ptr_tvideostream,int,crunch",
    "nothing,kq_videostream_setquantization,kq_tvideostream,ptr_tvideostream,int,quantization",
    "nothing,kq_videostream_setmaxsizeperframe,kq_tvideostream,ptr_tvideostream,int,size",
    "nothing,kq_videostream_setframepersecond,kq_tvideostream,ptr_tvideostream,int,framepersecond",
    "nothing,kq_videostream_setsoundfrequency,kq_tvideostream,ptr_tvideostream,int,frequency",
    "nothing,kq_videostream_setsoundstereo,kq_tvideostream,ptr_tvideostream,int,stereo",
    "nothing,kq_videostream_setbitmap,kq_tvideostream,ptr_tvideostream,kq_tbitmap,ptr_tbitmap",
    "nothing,kq_videostream_setsound,kq_tvideostream,ptr_tvideostream,kq_tsound,ptr_tsound",
    "nothing,kq_videostream_setcurrentframe,kq_tvideostream,ptr_tvideostream,int,frame",
    "nothing,kq_videostream_setvideopointer,kq_tvideostream,ptr_tvideostream,void,pointer",
    "nothing,kq_videostream_setsoundpointer,kq_tvideostream,ptr_tvideostream,void,pointer",
    "nothing,kq_videostream_setsoundcrunch,kq_tvideostream,ptr_tvideostream,int,crunch",
    "nothing,kq_videostream_setsampleperframe,kq_tvideostream,ptr_tvideostream,int,nbsample",
    "nothing,kq_videostream_setnbframe,kq_tvideostream,ptr_tvideostream,int,frame",
    "int,kq_videostream_write,kq_tvideostream,ptr_tvideostream",
    "kq_tvideostreamplayer,kq_videostream_newplayer,kq_tvideostream,ptr_tvideostream,int,flag",
    "kq_tvideostream,kq_videostream_getplayervideostream,kq_tvideostreamplayer,ptr_tvideostreamplayer",
    "nothing,kq_videostream_setplayeraudiostream,kq_tvideostreamplayer,ptr_tvideostreamplayer,string,filename",
    "int,kq_videostream_streamplayer,kq_tvideostreamplayer,ptr_tvideostreamplayer",
    "int,kq_videostream_getplayermaterial,kq_tvideostreamplayer,ptr_tvideostreamplayer",
    "nothing,kq_videostream_setplayermaterial,kq_tvideostreamplayer,ptr_tvideostreamplayer,int,material",
    "nothing,kq_videostream_runplayer,kq_tvideostreamplayer,ptr_tvideostreamplayer",
    "nothing,kq_videostream_freeplayer,kq_tvideostreamplayer,ptr_tvideostreamplayer",
};
// Built at compile time from arrays at namespace scope, so the pointers it may keep stay valid for
// the whole run. The player flags are not passed in here; a tool that wants them has to ask
// kq_videostream_getconstants as well.
constexpr kq_tbindheader kq_videostream_header =
    kq_bind_header(kq_videostream_type, nullptr, nullptr, kq_videostream_declaration);

} // namespace

// A weak declaration lets the program link when no definition is supplied, in which case the
// address is null.
extern const uint8_t kq_videostream_zhz[] __attribute__((weak));
// Its address is what kq_videostream_ginstall passes on. Taking the address is fine without a
// definition, while reading the value would go through a null pointer.
extern const int kq_videostream_zhzsize __attribute__((weak));

// Most rows bind the library function directly under its own name. kq_videostream_addref goes
// through kq_bind_int, and kq_videostream_new has mask 0 and no line because it takes no handle
// that could be refused. Use the handle mask for a new function whose first argument is a stream
// or a player; with mask 0 a null handle would reach the C++ code.
const kq_tzovbinding kq_videostream_binding[] = {
    kq_zov_bindwords("kq_videostream_ginstall", kq_videostream_ginstall, kq_videostream_ginstallwords),
    kq_gvideostream<kq_videostream_getparentclass, kq_gvideostream_handle, __LINE__>("kq_videostream_getparentclass"),
    kq_gvideostream<kq_videostream_setparentclass, kq_gvideostream_handle, __LINE__>("kq_videostream_setparentclass"),
    kq_gvideostream<kq_videostream_new, 0>("kq_videostream_new"),
    kq_gvideostream<kq_videostream_free, kq_gvideostream_handle, __LINE__>("kq_videostream_free"),
    kq_gvideostream<kq_bind_int<kq_videostream_addref>, kq_gvideostream_handle, __LINE__>("kq_videostream_addref"),
    kq_gvideostream<kq_videostream_getref, kq_gvideostream_handle, __LINE__>("kq_videostream_getref"),
    kq_gvideostream<kq_videostream_open, kq_gvideostream_handle, __LINE__>("kq_videostream_open"),
    kq_gvideostream<kq_videostream_close, kq_gvideostream_handle, __LINE__>("kq_videostream_close"),
    kq_gvideostream<kq_videostream_getname, kq_gvideostream_handle, __LINE__>("kq_videostream_getname"),
    kq_gvideostream<kq_videostream_getnbframe, kq_gvideostream_handle, __LINE__>("kq_videostream_getnbframe"),
    kq_gvideostream<kq_videostream_getframepersecond, kq_gvideostream_handle, __LINE__>("kq_videostream_getframepersecond"),
    kq_gvideostream<kq_videostream_getbitmap, kq_gvideostream_handle, __LINE__>("kq_videostream_getbitmap"),
    kq_gvideostream<kq_videostream_getsound, kq_gvideostream_handle, __LINE__>("kq_videostream_getsound"),
    kq_gvideostream<kq_videostream_getsizex, kq_gvideostream_handle, __LINE__>("kq_videostream_getsizex"),
    kq_gvideostream<kq_videostream_getsizey, kq_gvideostream_handle, __LINE__>("kq_videostream_getsizey"),
    kq_gvideostream<kq_videostream_getvideocrunch, kq_gvideostream_handle, __LINE__>("kq_videostream_getvideocrunch"),
    kq_gvideostream<kq_videostream_getquantization, kq_gvideostream_handle, __LINE__>("kq_videostream_getquantization"),
    kq_gvideostream<kq_videostream_getsoundfrequency, kq_gvideostream_handle, __LINE__>("kq_videostream_getsoundfrequency"),
    kq_gvideostream<kq_videostream_getsoundstereo, kq_gvideostream_handle, __LINE__>("kq_videostream_getsoundstereo"),
    kq_gvideostream<kq_videostream_getcurrentframe, kq_gvideostream_handle, __LINE__>("kq_videostream_getcurrentframe"),
    kq_gvideostream<kq_videostream_getvideopointer, kq_gvideostream_handle, __LINE__>("kq_videostream_getvideopointer"),
    kq_gvideostream<kq_videostream_getsoundpointer, kq_gvideostream_handle, __LINE__>("kq_videostream_getsoundpointer"),
    kq_gvideostream<kq_videostream_getsoundcrunch, kq_gvideostream_handle, __LINE__>("kq_videostream_getsoundcrunch"),
    kq_gvideostream<kq_videostream_getsampleperframe, kq_gvideostream_handle, __LINE__>("kq_videostream_getsampleperframe"),
    kq_gvideostream<kq_videostream_getfilemode, kq_gvideostream_handle, __LINE__>("kq_videostream_getfilemode"),
    kq_gvideostream<kq_videostream_getmaxsizeperframe, kq_gvideostream_handle, __LINE__>("kq_videostream_getmaxsizeperframe"),
    kq_gvideostream<kq_videostream_read, kq_gvideostream_handle, __LINE__>("kq_videostream_read"),
    kq_gvideostream<kq_videostream_setname, kq_gvideostream_handle, __LINE__>("kq_videostream_setname"),
    kq_gvideostream<kq_videostream_setsizex, kq_gvideostream_handle, __LINE__>("kq_videostream_setsizex"),
    kq_gvideostream<kq_videostream_setsizey, kq_gvideostream_handle, __LINE__>("kq_videostream_setsizey"),
    kq_gvideostream<kq_videostream_setvideocrunch, kq_gvideostream_handle, __LINE__>("kq_videostream_setvideocrunch"),
    kq_gvideostream<kq_videostream_setquantization, kq_gvideostream_handle, __LINE__>("kq_videostream_setquantization"),
    kq_gvideostream<kq_videostream_setmaxsizeperframe, kq_gvideostream_handle, __LINE__>("kq_videostream_setmaxsizeperframe"),
    kq_gvideostream<kq_videostream_setframepersecond, kq_gvideostream_handle, __LINE__>("kq_videostream_setframepersecond"),
    kq_gvideostream<kq_videostream_setsoundfrequency, kq_gvideostream_handle, __LINE__>("kq_videostream_setsoundfrequency"),
    kq_gvideostream<kq_videostream_setsoundstereo, kq_gvideostream_handle, __LINE__>("kq_videostream_setsoundstereo"),
    kq_gvideostream<kq_videostream_setbitmap, kq_gvideostream_handle, __LINE__>("kq_videostream_setbitmap"),
    kq_gvideostream<kq_videostream_setsound, kq_gvideostream_handle, __LINE__>("kq_videostream_setsound"),
    kq_gvideostream<kq_videostream_setcurrentframe, kq_gvideostream_handle, __LINE__>("kq_videostream_setcurrentframe"),
    kq_gvideostream<kq_videostream_setvideopointer, kq_gvideostream_handle, __LINE__>("kq_videostream_setvideopointer"),
    kq_gvideostream<kq_videostream_setsoundpointer, kq_gvideostream_handle, __LINE__>("kq_videostream_setsoundpointer"),
    kq_gvideostream<kq_videostream_setsoundcrunch, kq_gvideostream_handle, __LINE__>("kq_videostream_setsoundcrunch"),
    kq_gvideostream<kq_videostream_setsampleperframe, kq_gvideostream_handle, __LINE__>("kq_videostream_setsampleperframe"),
    kq_gvideostream<kq_videostream_setnbframe, kq_gvideostream_handle, __LINE__>("kq_videostream_setnbframe"),
    kq_gvideostream<kq_videostream_write, kq_gvideostream_handle, __LINE__>("kq_videostream_write"),
    kq_gvideostream<kq_videostream_newplayer, kq_gvideostream_handle, __LINE__>("kq_videostream_newplayer"),
    kq_gvideostream<kq_videostream_getplayervideostream, kq_gvideostream_handle, __LINE__>(
        "kq_videostream_getplayervideostream"),
    kq_gvideostream<kq_videostream_setplayeraudiostream, kq_gvideostream_handle, __LINE__>(
        "kq_videostream_setplayeraudiostream"),
    kq_gvideostream<kq_videostream_streamplayer, kq_gvideostream_handle, __LINE__>("kq_videostream_streamplayer"),
    kq_gvideostream<kq_videostream_getplayermaterial, kq_gvideostream_handle, __LINE__>(
        "kq_videostream_getplayermaterial"),
    kq_gvideostream<kq_videostream_setplayermaterial, kq_gvideostream_handle, __LINE__>(
        "kq_videostream_setplayermaterial"),
    kq_gvideostream<kq_videostream_runplayer, kq_gvideostream_handle, __LINE__>("kq_videostream_runplayer"),
    kq_gvideostream<kq_videostream_freeplayer, kq_gvideostream_handle, __LINE__>("kq_videostream_freeplayer"),
};
// Counted from the array itself, so the number given to the importer and to callers cannot drift
// from the rows.
constexpr int kq_videostream_nbbinding =
    static_cast<int>(sizeof kq_videostream_binding / sizeof kq_videostream_binding[0]);
// 46 rows up to kq_videostream_write and 8 for the player. When this fails after an edit, update
// the number and check that the declarations above got the same change.
static_assert(kq_videostream_nbbinding == 54);

// Also bound as the first row of the table it offers, so a script can call it by name. The table
// can take its address before this definition because the function is declared earlier.
int kq_videostream_ginstall()
{
    // The weak array goes in as a plain pointer and its size as a pointer to int, so both arrive
    // as null when no definition is linked. The result of kq_bind_import is returned unchanged.
    return kq_bind_import("tolvenarkq.kq_videostream", kq_videostream_binding, kq_videostream_nbbinding,
                          kq_videostream_zhz, &kq_videostream_zhzsize);
}

// The table is constant and has static storage: the caller gets a pointer to the shared rows, must
// not free it, and may keep it for the whole run.
const kq_tzovbinding *kq_videostream_getbinding(int *count)
{
    // The count is optional, but a caller passing null has no other way here to learn where the
    // rows end, since the table has no closing entry.
    if (count != nullptr)
        *count = kq_videostream_nbbinding;
    return kq_videostream_binding;
}

// Gives the flags apart from the header, under the same terms as the table: a shared constant
// array with an optional count. Values are single bits, so a script combines them: loop 0x1 with
// audio 0x4 gives 0x5. Each entry carries its value twice, as a number and as text, and the two
// must be changed together.
const kq_tbindconstant *kq_videostream_getconstants(int *count)
{
    // Worked out from the array, 7 at present. No assertion guards this number, so a new flag
    // needs nothing but its own entry.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_videostream_constants / sizeof kq_videostream_constants[0]);
    return kq_videostream_constants;
}

// Returns the address of a constant with static storage, so the result is not null, needs no
// release and is the same on each call.
const kq_tbindheader *kq_videostream_getheader()
{
    return &kq_videostream_header;
}
