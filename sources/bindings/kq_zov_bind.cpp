/*
 * Binds the native functions of the script language to script names through one constant table,
 * where a row joins a script name to a thunk that reads the script's arguments and calls the
 * native function. Templates build these thunks from a function's signature, and small wrappers
 * copy a string, cast a pointer or refuse the call where the native function does not suit scripts
 * directly. kq_zov_ginstall passes the table, its length and the weakly linked data to
 * kq_bind_import. The getters give out the same table, the constants and the declaration texts,
 * which are kept in step by hand.
 */
#include "kq_zov_bind.h"

#include <cstdint>
#include <cstring>

#include "kq_bindrow.h"
#include "kq_str.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovconvert.h"
#include "kq_zovexec.h"
#include "kq_zovfield.h"
#include "kq_zovheader.h"
#include "kq_zovline.h"
#include "kq_zovsource.h"
#include "kq_zovsymbol.h"
#include "kq_zovtools.h"

namespace {

// The array has static storage and a constant address, which lets the row templates take it as a
// template argument; a string literal could not be passed that way. It is also the source name
// given to kq_zov_error.
constexpr char kq_zov_sourcename[] = "sources/bindings/kq_zov_bind";

// One row: bit i of checked refuses a null argument i (the call then gives
// 0), bit i of out writes argument i back.
template <auto F, unsigned checked = 0, unsigned out = 0, int line = 0>
constexpr kq_tzovbinding kq_gzov(const char *name)
{
    // The masks count arguments from bit 0, so checked 0x1 guards argument 0 and out 0x8 writes
    // back argument 3. line stays 0 for rows that refuse nothing; rows with a checked bit pass
    // __LINE__.
    return kq_bind_row<kq_zov_sourcename, F, checked, out, 0, line>(name);
}

// The same row declared with words of its own (strings by address).
template <auto F, unsigned checked, unsigned out, int line, size_t N>
constexpr kq_tzovbinding kq_gzovwords(const char *name, const char *const (&words)[N])
{
    // kq_zov_thunk takes line before out, while kq_bind_row takes out before line, so the argument
    // lists must not be copied from one call to the other. words is bound by reference, hence the
    // array must outlive the row; those used here are constants at namespace scope.
    return kq_zov_bindwords(name, kq_zov_thunk<kq_zov_sourcename, F, checked, line, out, 0>, words);
}

// Operations that name a class member: the handle (refused when null and
// guarded), the name read as a string only, then the remaining arguments.
template <auto F, bool guarded, int line> struct kq_tgzovnamed;
// The primary template has no body, and this specialisation matches functions whose first two
// parameters are kq_tzov * and const char *, so a row for another signature fails to compile. A
// collects the parameter types after the name, such as the single void * of
// kq_gzov_registerintfunction.
template <typename R, typename... A, R (*F)(kq_tzov *, const char *, A...), bool guarded, int line>
struct kq_tgzovnamed<F, guarded, line> {
    using result = typename kq_tzovarity<R (*)(kq_tzov *, const char *, A...)>::result;
    template <size_t... I> static result call(std::index_sequence<I...>)
    {
        // Starting from null lets the guard below also refuse a call where the fetch stores no
        // handle.
        void *cls = nullptr;
        kq_zov_getargumentvoid(0, &cls);
        // The test comes before the name and the other arguments are read, so a refused call reads
        // nothing more and does not reach F. Rows with guarded false hand a null handle on to F,
        // as the four register rows do.
        if (guarded && cls == nullptr) {
            // The reported line is that of the table row, not of this template, so the error tells
            // which script function was given a null handle.
            kq_zov_error(kq_zov_sourcename, line);
            return result{};
        }
        // The name is fetched into a local cell, cleared first so that it reads as an empty string
        // if nothing is stored. F gets a pointer to this cell, which ends with the call, so F must
        // copy a name it wants to keep.
        char name[kq_zov_stringcellsize] = {};
        kq_zov_getargumentstringonly(1, name);
        // One holder for each remaining parameter. The fold on the next line fills them from left
        // to right, as the comma operator fixes the order, and all are filled before F is called;
        // with A empty it does nothing.
        std::tuple<kq_tzovarg<A>...> args;
        (std::get<I>(args).get(static_cast<int>(I + 2), false), ...);
        return static_cast<result>(F(static_cast<kq_tzov *>(cls), name, std::get<I>(args).value...));
    }
    static result thunk() { return call(std::make_index_sequence<sizeof...(A)>{}); }
};

// guarded is on by default, and a guarded row should pass its __LINE__, since the refusal reports
// it. F is used twice below: bare for kq_zov_bindsigned, and inside the thunk that makes the call.
template <auto F, bool guarded = true, int line = 0> constexpr kq_tzovbinding kq_gzovnamed(const char *name)
{
    return kq_zov_bindsigned<F, 0>(name, kq_tgzovnamed<F, guarded, line>::thunk);
}

// Started by the program, never under a running script: the call would
// clear the stacks and classes the script stands on.
int kq_gzov_install()
{
    // __LINE__ is taken here and not in the table row, so the error points at this refusal. The 0
    // that follows is an ordinary result for the script.
    kq_zov_error(kq_zov_sourcename, __LINE__);
    return 0;
}

// A script that calls kq_zov_uninstall gets 0 and leaves the language it is running in untouched;
// unlike the install wrapper, this one raises no error.
int kq_gzov_uninstall()
{
    return 0;
}

// The entry of the native debugger, whatever the script passed.
void *kq_gzov_debugger()
{
    // The address is given back and the debugger itself is not run. The function reads no argument
    // and stands in the table as its own thunk, so its words are written out by hand there.
    return reinterpret_cast<void *>(kq_zov_debugger);
}

// The header operations take the name by value from scripts.
int kq_gzov_loadcompressedprecompiledheader(const char *path)
{
    // path is copied into a local cell first, so the operation works on the copy and not on the
    // script's string. The size given to kq_str_copysize bounds the copy to the cell.
    char name[kq_zov_stringcellsize] = {};
    kq_str_copysize(name, path, static_cast<int>(sizeof name));
    return kq_zov_loadcompressedprecompiledheader(name);
}

// Works on a copy of the name as the loading wrapper does. The uncompressed pair needs no such
// wrapper and is bound directly in the table.
int kq_gzov_savecompressedprecompiledheader(const char *path)
{
    char name[kq_zov_stringcellsize] = {};
    kq_str_copysize(name, path, static_cast<int>(sizeof name));
    return kq_zov_savecompressedprecompiledheader(name);
}

// source is copied into a local line and the scan gets that copy, while out goes through unchanged
// and points into the script's own memory. The script must therefore provide enough room there for
// the symbol.
int kq_gzov_lexicalgetsymbol(char *out, const char *source, int n)
{
    char line[kq_zov_stringcellsize] = {};
    kq_str_copysize(line, source, static_cast<int>(sizeof line));
    return kq_zov_lexicalgetsymbol(out, line, n);
}

// Copies the source as the symbol wrapper does, so an expression is looked for within the length
// of one string cell, and n counts within that copy.
int kq_gzov_lexicalgetexpression(char *out, const char *source, int n)
{
    char line[kq_zov_stringcellsize] = {};
    kq_str_copysize(line, source, static_cast<int>(sizeof line));
    return kq_zov_lexicalgetexpression(out, line, n);
}

// The buffer read is the script's own string, taken by address.
int kq_gzov_readvirtualline(const void *buffer, int size, char *out, int *position)
{
    // Declaring buffer as const void * makes the thunk pass an address instead of fetching a
    // string, and the cast restores the type the reader wants. position goes back to the script
    // through mask 0x8 in the row, bit 3 being the fourth argument.
    return kq_zov_readvirtualline(static_cast<const char *>(buffer), size, out, position);
}

// Has the same parameters as the other virtual reader, so its row uses the same mask and word
// list; a change to one signature has to be followed in both.
int kq_gzov_readvirtualrawline(const void *buffer, int size, char *out, int *position)
{
    return kq_zov_readvirtualrawline(static_cast<const char *>(buffer), size, out, position);
}

// The raw 8-byte word of an argument, both ways.
int kq_gzov_getargument()
{
    // The script passes the number of an argument as argument 0 and gets that argument's word back
    // in argument 1. The function serves as its own thunk, so it fetches and stores these itself
    // and its row has no masks.
    int index = 0;
    kq_zov_getargumentint(0, &index);
    // Cleared first, so that argument 1 gets zeros and not stray bytes if the read stores nothing;
    // argument 1 is written below whatever r says.
    kq_uzovvar raw{};
    int r = kq_zov_getargument(index, &raw);
    // The two halves are passed on as they were read, so the word moves without conversion,
    // whether it holds an int, a float or an address.
    kq_zov_setargument(1, raw.w[0], raw.w[1]);
    return r;
}

// The mirror of kq_gzov_getargument: argument 0 holds the number of the target and argument 1 the
// word to store. With argument 0 equal to 2, the word of argument 1 goes to argument 2.
int kq_gzov_setargument()
{
    int index = 0;
    kq_zov_getargumentint(0, &index);
    kq_uzovvar raw{};
    // The result of this read is dropped; the script sees the result of the write that follows.
    kq_zov_getargument(1, &raw);
    return kq_zov_setargument(index, raw.w[0], raw.w[1]);
}

// Scripts carry a callback as a void address, and the cast gives it the type that
// kq_zov_registerintfunction expects. The script must pass the address of a function of that very
// type, because calling it through another type is undefined.
int kq_gzov_registerintfunction(kq_tzov *cls, const char *name, void *f)
{
    return kq_zov_registerintfunction(cls, name, reinterpret_cast<kq_tzovintfunction>(f));
}
// The four register wrappers differ in the callback type of the cast and in the registration they
// call. These two belong together, so they must be changed as a pair.
int kq_gzov_registerfloatfunction(kq_tzov *cls, const char *name, void *f)
{
    return kq_zov_registerfloatfunction(cls, name, reinterpret_cast<kq_tzovfloatfunction>(f));
}
int kq_gzov_registerlongfunction(kq_tzov *cls, const char *name, void *f)
{
    return kq_zov_registerlongfunction(cls, name, reinterpret_cast<kq_tzovlongfunction>(f));
}
int kq_gzov_registervoidfunction(kq_tzov *cls, const char *name, void *f)
{
    return kq_zov_registervoidfunction(cls, name, reinterpret_cast<kq_tzovvoidfunction>(f));
}

// As a checked mask this refuses a null in argument 0, the place where the rows that use it take
// their handle.
constexpr unsigned kq_gzov_handle = 0x1;

// In these lists the first word is the result and the others are the arguments in order. They
// serve the rows whose words are given by hand.
constexpr const char *kq_zov_ginstallwords[] = {"nothing", "void"};
constexpr const char *kq_zov_debuggerwords[] = {"int", "void", "int"};
// Arguments 0 to 3 are int, int, string and rint. The r form marks a value handed back, and its
// place agrees with mask 0x8 in the rows that use this list.
constexpr const char *kq_zov_readwords[] = {"int", "int", "int", "string", "rint"};
// The buffer is described as a string although the wrapper receives an address, so a script passes
// the string itself. The rint at argument 3 again goes with mask 0x8.
constexpr const char *kq_zov_readvirtualwords[] = {"int", "string", "int", "string", "rint"};
// Behind the result come a string and three r words at arguments 1, 2 and 3, which is what mask
// 0xe in the row selects: 2 + 4 + 8. The string has no bit because it is passed by address.
constexpr const char *kq_zov_currentclasswords[] = {"nothing", "string", "rvoid", "rint", "rint"};
// Argument 0 is the handle, which the row refuses when null. The four strings at the end are
// passed by address, so the row needs no out bit for them.
constexpr const char *kq_zov_disassemblewords[] = {"int", "void", "int", "string", "string", "string", "string"};
constexpr const char *kq_zov_argumentstringwords[] = {"int", "int", "string"};
// The rint has no out mask behind it, since kq_gzov_getargument stores argument 1 itself.
constexpr const char *kq_zov_getargumentwords[] = {"int", "int", "rint"};
// The value is a plain int because kq_gzov_setargument reads argument 1 and stores to the argument
// numbered by argument 0.
constexpr const char *kq_zov_setargumentwords[] = {"int", "int", "int"};

// Values repeat between the groups, so a number has a meaning only together with its prefix.
// Argument and variable codes differ by one for the same type: int is 1 as an argument and 0 as a
// variable, float 2 and 1, void 3 and 2. Each typemax is one above the last type of its group.
constexpr kq_tbindconstant kq_zov_constants[] = {
    {"kq_zov_tracestepinto", 0},      {"kq_zov_tracestepover", -1},      {"kq_zov_tracedisable", -2},
    {"kq_zov_traceterminate", -3},    {"kq_zov_importzph", 0},           {"kq_zov_importinstall", 1},
    {"kq_zovargument_typeerror", -1}, {"kq_zovargument_typeconst", 0},   {"kq_zovargument_typeint", 1},
    {"kq_zovargument_typefloat", 2},  {"kq_zovargument_typevoid", 3},    {"kq_zovargument_typemax", 4},
    {"kq_zovvar_typeint", 0},         {"kq_zovvar_typefloat", 1},        {"kq_zovvar_typevoid", 2},
    {"kq_zovvar_typemax", 3},         {"kq_zov_languagenone", 0},        {"kq_zov_languagezov", 1},
    {"kq_zov_languagec", 2},          {"kq_zov_languageckq", 3},         {"kq_zov_languagecpp", 4},
    {"kq_zov_languagejava", 5},       {"kq_zov_languagejavascript", 6},  {"kq_zov_languagecsharp", 7},
    {"kq_zov_languagepython", 8},
};

// The script header as the module's documentation writes it.
constexpr const char *kq_zov_type[] = {"kq_tdeleteparentclass", "kq_twbtexteditor", "kq_tzov"};
// An entry holds the result type, the script name and then pairs of type and parameter name, or a
// lone nothing when there are no parameters. So the kq_zov_getfield entry describes three
// parameters, dst, src and numfield, and an int result. There are 130 entries, as in
// kq_zov_binding, but the assertion below counts the table alone, so a new function must be added
// in both places.
constexpr const char *kq_zov_declaration[] = {
    "nothing,kq_zov_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_zov_install,nothing",
    "nothing,kq_zov_uninstall,nothing",
    "void,kq_zov_getparentclass,kq_tzov,ptr_tzov",
    "nothing,kq_zov_setparentclass,kq_tzov,ptr_tzov,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "int,kq_zov_readrawline,int,filenum,int,filesize,string,string,rint,seekline",
    "int,kq_zov_unicodereadrawline,int,filenum,int,filesize,rvoid,string,rint,seekline",
    "int,kq_zov_readvirtualrawline,string,buffer,int,size,string,string,rint,seekline",
    "int,kq_zov_unicodereadvirtualrawline,rvoid,buffer,int,size,rvoid,string,rint,seekline",
    "int,kq_zov_readwbtexteditorline,kq_twbtexteditor,ptr_twbtexteditor,void,string,rint,currentline",
    "int,kq_zov_readline,int,filenum,int,filesize,string,string,rint,seekline",
    "int,kq_zov_unicodereadline,int,filenum,int,filesize,rvoid,string,rint,seekline",
    "int,kq_zov_readvirtualline,string,buffer,int,size,string,string,rint,seekline",
    "int,kq_zov_unicodereadvirtualline,rvoid,buffer,int,size,rvoid,string,rint,seekline",
    "int,kq_zov_getfield,void,dst,string,src,int,numfield",
    "int,kq_zov_unicodegetfield,rvoid,dst,rvoid,src,int,numfield",
    "int,kq_zov_lexicalgetsymbol,void,target,string,source,int,index",
    "int,kq_zov_lexicalgetexpression,void,target,string,source,int,index",
    "int,kq_zov_precompile,kq_twbtexteditor,ptr_twbtexteditor",
    "int,kq_zov_loadprecompiledheader,string,filename",
    "int,kq_zov_saveprecompiledheader,string,filename",
    "int,kq_zov_loadcompressedprecompiledheader,string,filename",
    "int,kq_zov_savecompressedprecompiledheader,string,filename",
    "kq_tzov,kq_zov_finishprecompilation,nothing",
    "kq_tzov,kq_zov_compile,string,filename",
    "kq_tzov,kq_zov_load,string,filename",
    "kq_tzov,kq_zov_loadchunck,int,filenum,int,filelen,int,offset",
    "nothing,kq_zov_save,kq_tzov,ptr_tzov,string,filename",
    "int,kq_zov_savechunck,kq_tzov,ptr_tzov,int,filenum",
    "nothing,kq_zov_saveall,string,filename",
    "nothing,kq_zov_saveallchunck,int,filenum",
    "nothing,kq_zov_free,kq_tzov,ptr_tzov",
    "nothing,kq_zov_freelink,kq_tzov,ptr_tzov",
    "nothing,kq_zov_addref,kq_tzov,ptr_tzov",
    "int,kq_zov_getref,kq_tzov,ptr_tzov",
    "nothing,kq_zov_optimizememory,kq_tzov,ptr_tzov",
    "nothing,kq_zov_optimizememorylink,kq_tzov,ptr_tzov",
    "nothing,kq_zov_optimizememoryall,nothing",
    "int,kq_zov_getnbclass,nothing",
    "kq_tzov,kq_zov_getindexedclass,int,index",
    "kq_tzov,kq_zov_getnamedclass,string,classname",
    "string,kq_zov_getclassname,kq_tzov,ptr_tzov",
    "nothing,kq_zov_getcurrentclass,string,currentclass,kq_tzov,current_tzov,rint,currentadress,rint,currentline",
    "int,kq_zov_getnblink,kq_tzov,ptr_tzov",
    "kq_tzov,kq_zov_getlink,kq_tzov,ptr_tzov,int,index",
    "int,kq_zov_getnbadress,kq_tzov,ptr_tzov",
    "nothing,kq_zov_setuserbreakpoint,kq_tzov,ptr_tzov,int,address",
    "nothing,kq_zov_setbreakpoint,nothing",
    "nothing,kq_zov_resetnbexecutedinstruction,nothing",
    "int,kq_zov_getnbexecutedinstruction,nothing",
    "int,kq_zov_disassemble,kq_tzov,ptr_tzov,int,address,string,label,string,instruction,string,parameters,string,source",
    "nothing,kq_zov_disassembletofile,kq_tzov,ptr_tzov,string,filename",
    "int,kq_zov_getlabeladress,kq_tzov,ptr_tzov,string,label",
    "int,kq_zov_registerintfunction,kq_tzov,ptr_tzov,string,instruction,void,callback",
    "int,kq_zov_registerfloatfunction,kq_tzov,ptr_tzov,string,instruction,void,callback",
    "int,kq_zov_registerlongfunction,kq_tzov,ptr_tzov,string,instruction,void,callback",
    "int,kq_zov_registervoidfunction,kq_tzov,ptr_tzov,string,instruction,void,callback",
    "int,kq_zov_modifyconstint,kq_tzov,ptr_tzov,string,constant,int,value",
    "int,kq_zov_modifyconstfloat,kq_tzov,ptr_tzov,string,constant,float,value",
    "int,kq_zov_modifyconstlong,kq_tzov,ptr_tzov,string,constant,long,value",
    "int,kq_zov_modifyconstvoid,kq_tzov,ptr_tzov,string,constant,void,value",
    "int,kq_zov_getnbvariable,nothing",
    "int,kq_zov_getnamedvariable,kq_tzov,ptr_tzov,string,variable",
    "string,kq_zov_getvariablename,int,index",
    "int,kq_zov_getvariabletype,kq_tzov,ptr_tzov,string,variable",
    "int,kq_zov_getindexedvariabletype,int,index",
    "int,kq_zov_getvariableint,int,index",
    "float,kq_zov_getvariablefloat,int,index",
    "long,kq_zov_getvariablelong,int,index",
    "void,kq_zov_getvariablevoid,int,index",
    "int,kq_zov_setvariableint,int,index,int,value",
    "int,kq_zov_setvariablefloat,int,index,float,value",
    "int,kq_zov_setvariablelong,int,index,long,value",
    "int,kq_zov_setvariablevoid,int,index,void,value",
    "int,kq_zov_getvariabledresult,nothing",
    "float,kq_zov_getvariablefresult,nothing",
    "long,kq_zov_getvariablelresult,nothing",
    "void,kq_zov_getvariablearesult,nothing",
    "int,kq_zov_getargumenttype,int,index",
    "int,kq_zov_getargument,int,index,rint,value",
    "int,kq_zov_getargumentstringonly,int,index,string,string",
    "int,kq_zov_getargumentstring,int,index,string,string",
    "int,kq_zov_getargumentint,int,index,rint,value",
    "int,kq_zov_getargumentfloat,int,index,rfloat,value",
    "int,kq_zov_getargumentlong,int,index,rlong,value",
    "int,kq_zov_getargumentvoid,int,index,rvoid,value",
    "int,kq_zov_setargument,int,index,int,value",
    "int,kq_zov_setargumentint,int,index,int,value",
    "int,kq_zov_setargumentfloat,int,index,float,value",
    "int,kq_zov_setargumentlong,int,index,long,value",
    "int,kq_zov_setargumentvoid,int,index,void,value",
    "nothing,kq_zov_pluginargumentbegin,nothing",
    "nothing,kq_zov_pluginargumentend,nothing",
    "int,kq_zov_ispluginargument,nothing",
    "int,kq_zov_getsizeclonedvar,kq_tzov,ptr_tzov",
    "nothing,kq_zov_restoreclonedvar,kq_tzov,ptr_tzov,void,buffer",
    "nothing,kq_zov_restorenovoidclonedvar,kq_tzov,ptr_tzov,void,buffer",
    "nothing,kq_zov_clonevar,kq_tzov,ptr_tzov,void,buffer",
    "int,kq_zov_getnbclonedvar,kq_tzov,ptr_tzov",
    "int,kq_zov_getnamedclonedvar,kq_tzov,ptr_tzov,string,name",
    "int,kq_zov_getclonedvarint,kq_tzov,ptr_tzov,void,buffer,int,index",
    "nothing,kq_zov_setclonedvarint,kq_tzov,ptr_tzov,void,buffer,int,index,int,value",
    "float,kq_zov_getclonedvarfloat,kq_tzov,ptr_tzov,void,buffer,int,index",
    "nothing,kq_zov_setclonedvarfloat,kq_tzov,ptr_tzov,void,buffer,int,index,float,value",
    "long,kq_zov_getclonedvarlong,kq_tzov,ptr_tzov,void,buffer,int,index",
    "nothing,kq_zov_setclonedvarlong,kq_tzov,ptr_tzov,void,buffer,int,index,long,value",
    "void,kq_zov_getclonedvarvoid,kq_tzov,ptr_tzov,void,buffer,int,index",
    "nothing,kq_zov_setclonedvarvoid,kq_tzov,ptr_tzov,void,buffer,int,index,void,value",
    "int,kq_zov_pushint,int,value",
    "int,kq_zov_pushfloat,float,value",
    "int,kq_zov_pushlong,long,value",
    "int,kq_zov_pushvoid,void,value",
    "int,kq_zov_popint,rint,value",
    "int,kq_zov_popfloat,rfloat,value",
    "int,kq_zov_poplong,rlong,value",
    "int,kq_zov_popvoid,rvoid,value",
    "nothing,kq_zov_displaystatus,nothing",
    "int,kq_zov_execute,kq_tzov,ptr_tzov,int,address,int,dresult,float,fresult,void,aresult",
    "int,kq_zov_getnberrorfound,nothing",
    "nothing,kq_zov_clearerrorfound,nothing",
    "nothing,kq_zov_includezov,string,filename",
    "nothing,kq_zov_includezph,string,filename",
    "nothing,kq_zov_precompilezph,string,filename",
    "nothing,kq_zov_compilezov,string,filename",
    "nothing,kq_zov_linkzox,string,targetfilename,string,filename",
    "int,kq_zov_packzoz,string,target,string,source",
    "int,kq_zov_packzoc,string,target,string,source",
    "int,kq_zov_debugger,kq_tzov,ptr_tzov,int,address",
    "nothing,kq_zov_templatecompiler,kq_twbtexteditor,ptr_twbtexteditor",
    "nothing,kq_zov_convert,kq_twbtexteditor,ptr_twbtexteditor,int,type,int,flag",
};
// Built at compile time from the types, the prefix, the class type and the declarations. The
// arrays it is made from are constants that last as long as the program, so its address can be
// handed out freely.
constexpr kq_tbindheader kq_zov_header = kq_bind_header(kq_zov_type, "kq_zov", "kq_tzov", kq_zov_declaration);

} // namespace

// Weak symbols let the program link without this data, in which case the addresses of both are
// null. They must not be read before the address has been tested.
extern const uint8_t kq_zov_zhz[] __attribute__((weak));
extern const int kq_zov_zhzsize __attribute__((weak));

// Four kinds of row stand here. kq_gzov calls a native function or wrapper as it is, kq_gzovwords
// adds a word list, kq_gzovnamed serves operations that take a member name, and the four
// kq_zov_bindwords rows name functions that are their own thunks. A row that refuses null passes
// __LINE__, so that the error leads back to that row. The pop rows use mask 0x1, because the value
// handed back is argument 0.
const kq_tzovbinding kq_zov_binding[] = {
    kq_zov_bindwords("kq_zov_ginstall", kq_zov_ginstall, kq_zov_ginstallwords),
    kq_gzov<kq_gzov_install>("kq_zov_install"),
    kq_gzov<kq_gzov_uninstall>("kq_zov_uninstall"),
    kq_gzov<kq_zov_getparentclass, kq_gzov_handle, 0, __LINE__>("kq_zov_getparentclass"),
    kq_gzov<kq_bind_int<kq_zov_setparentclass>, kq_gzov_handle, 0, __LINE__>("kq_zov_setparentclass"),
    kq_gzovwords<kq_zov_readrawline, 0, 0x8, __LINE__>("kq_zov_readrawline", kq_zov_readwords),
    kq_gzov<kq_zov_unicodereadrawline, 0, 0x8, __LINE__>("kq_zov_unicodereadrawline"),
    kq_gzovwords<kq_gzov_readvirtualrawline, 0, 0x8, __LINE__>("kq_zov_readvirtualrawline",
                                                               kq_zov_readvirtualwords),
    kq_gzov<kq_zov_unicodereadvirtualrawline, 0, 0x8, __LINE__>("kq_zov_unicodereadvirtualrawline"),
    kq_gzov<kq_zov_readwbtexteditorline, 0, 0x4, __LINE__>("kq_zov_readwbtexteditorline"),
    kq_gzovwords<kq_zov_readline, 0, 0x8, __LINE__>("kq_zov_readline", kq_zov_readwords),
    kq_gzov<kq_zov_unicodereadline, 0, 0x8, __LINE__>("kq_zov_unicodereadline"),
    kq_gzovwords<kq_gzov_readvirtualline, 0, 0x8, __LINE__>("kq_zov_readvirtualline", kq_zov_readvirtualwords),
    kq_gzov<kq_zov_unicodereadvirtualline, 0, 0x8, __LINE__>("kq_zov_unicodereadvirtualline"),
    kq_gzov<kq_zov_getfield, 0, 0, __LINE__>("kq_zov_getfield"),
    kq_gzov<kq_zov_unicodegetfield, 0, 0, __LINE__>("kq_zov_unicodegetfield"),
    kq_gzov<kq_gzov_lexicalgetsymbol, 0, 0, __LINE__>("kq_zov_lexicalgetsymbol"),
    kq_gzov<kq_gzov_lexicalgetexpression, 0, 0, __LINE__>("kq_zov_lexicalgetexpression"),
    kq_gzov<kq_zov_precompile, 0, 0, __LINE__>("kq_zov_precompile"),
    kq_gzov<kq_zov_loadprecompiledheader>("kq_zov_loadprecompiledheader"),
    kq_gzov<kq_zov_saveprecompiledheader>("kq_zov_saveprecompiledheader"),
    kq_gzov<kq_gzov_loadcompressedprecompiledheader>("kq_zov_loadcompressedprecompiledheader"),
    kq_gzov<kq_gzov_savecompressedprecompiledheader>("kq_zov_savecompressedprecompiledheader"),
    kq_gzov<kq_zov_finishprecompilation>("kq_zov_finishprecompilation"),
    kq_gzov<kq_zov_compile>("kq_zov_compile"),
    kq_gzov<kq_zov_load>("kq_zov_load"),
    kq_gzov<kq_zov_loadchunck>("kq_zov_loadchunck"),
    kq_gzov<kq_zov_save, 0, 0, __LINE__>("kq_zov_save"),
    kq_gzov<kq_zov_savechunck>("kq_zov_savechunck"),
    kq_gzov<kq_zov_saveall>("kq_zov_saveall"),
    kq_gzov<kq_zov_saveallchunck>("kq_zov_saveallchunck"),
    kq_gzov<kq_zov_free, kq_gzov_handle, 0, __LINE__>("kq_zov_free"),
    kq_gzov<kq_zov_freelink, kq_gzov_handle, 0, __LINE__>("kq_zov_freelink"),
    kq_gzov<kq_bind_int<kq_zov_addref>, kq_gzov_handle, 0, __LINE__>("kq_zov_addref"),
    kq_gzov<kq_zov_getref, kq_gzov_handle, 0, __LINE__>("kq_zov_getref"),
    kq_gzov<kq_zov_optimizememory, kq_gzov_handle, 0, __LINE__>("kq_zov_optimizememory"),
    kq_gzov<kq_zov_optimizememorylink, kq_gzov_handle, 0, __LINE__>("kq_zov_optimizememorylink"),
    kq_gzov<kq_zov_optimizememoryall>("kq_zov_optimizememoryall"),
    kq_gzov<kq_zov_getnbclass>("kq_zov_getnbclass"),
    kq_gzov<kq_zov_getindexedclass>("kq_zov_getindexedclass"),
    kq_gzov<kq_zov_getnamedclass>("kq_zov_getnamedclass"),
    kq_gzov<kq_zov_getclassname, kq_gzov_handle, 0, __LINE__>("kq_zov_getclassname"),
    kq_gzovwords<kq_zov_getcurrentclass, 0, 0xe, __LINE__>("kq_zov_getcurrentclass", kq_zov_currentclasswords),
    kq_gzov<kq_zov_getnblink, kq_gzov_handle, 0, __LINE__>("kq_zov_getnblink"),
    kq_gzov<kq_zov_getlink, kq_gzov_handle, 0, __LINE__>("kq_zov_getlink"),
    kq_gzov<kq_zov_getnbadress, kq_gzov_handle, 0, __LINE__>("kq_zov_getnbadress"),
    kq_gzov<kq_zov_setuserbreakpoint, kq_gzov_handle, 0, __LINE__>("kq_zov_setuserbreakpoint"),
    kq_gzov<kq_zov_setbreakpoint>("kq_zov_setbreakpoint"),
    kq_gzov<kq_zov_resetnbexecutedinstruction>("kq_zov_resetnbexecutedinstruction"),
    kq_gzov<kq_zov_getnbexecutedinstruction>("kq_zov_getnbexecutedinstruction"),
    kq_gzovwords<kq_zov_disassemble, 0x1, 0, __LINE__>("kq_zov_disassemble", kq_zov_disassemblewords),
    kq_gzov<kq_zov_disassembletofile, kq_gzov_handle, 0, __LINE__>("kq_zov_disassembletofile"),
    kq_gzovnamed<kq_zov_getlabeladress, true, __LINE__>("kq_zov_getlabeladress"),
    kq_gzovnamed<kq_gzov_registerintfunction, false>("kq_zov_registerintfunction"),
    kq_gzovnamed<kq_gzov_registerfloatfunction, false>("kq_zov_registerfloatfunction"),
    kq_gzovnamed<kq_gzov_registerlongfunction, false>("kq_zov_registerlongfunction"),
    kq_gzovnamed<kq_gzov_registervoidfunction, false>("kq_zov_registervoidfunction"),
    kq_gzovnamed<kq_zov_modifyconstint, true, __LINE__>("kq_zov_modifyconstint"),
    kq_gzovnamed<kq_zov_modifyconstfloat, true, __LINE__>("kq_zov_modifyconstfloat"),
    kq_gzovnamed<kq_zov_modifyconstlong, true, __LINE__>("kq_zov_modifyconstlong"),
    kq_gzovnamed<kq_zov_modifyconstvoid, true, __LINE__>("kq_zov_modifyconstvoid"),
    kq_gzov<kq_zov_getnbvariable>("kq_zov_getnbvariable"),
    kq_gzovnamed<kq_zov_getnamedvariable, true, __LINE__>("kq_zov_getnamedvariable"),
    kq_gzov<kq_zov_getvariablename>("kq_zov_getvariablename"),
    kq_gzovnamed<kq_zov_getvariabletype, true, __LINE__>("kq_zov_getvariabletype"),
    kq_gzov<kq_zov_getindexedvariabletype>("kq_zov_getindexedvariabletype"),
    kq_gzov<kq_zov_getvariableint>("kq_zov_getvariableint"),
    kq_gzov<kq_zov_getvariablefloat>("kq_zov_getvariablefloat"),
    kq_gzov<kq_zov_getvariablelong>("kq_zov_getvariablelong"),
    kq_gzov<kq_zov_getvariablevoid>("kq_zov_getvariablevoid"),
    kq_gzov<kq_zov_setvariableint>("kq_zov_setvariableint"),
    kq_gzov<kq_zov_setvariablefloat>("kq_zov_setvariablefloat"),
    kq_gzov<kq_zov_setvariablelong>("kq_zov_setvariablelong"),
    kq_gzov<kq_zov_setvariablevoid>("kq_zov_setvariablevoid"),
    kq_gzov<kq_zov_getvariabledresult>("kq_zov_getvariabledresult"),
    kq_gzov<kq_zov_getvariablefresult>("kq_zov_getvariablefresult"),
    kq_gzov<kq_zov_getvariablelresult>("kq_zov_getvariablelresult"),
    kq_gzov<kq_zov_getvariablearesult>("kq_zov_getvariablearesult"),
    kq_gzov<kq_zov_getargumenttype>("kq_zov_getargumenttype"),
    kq_zov_bindwords("kq_zov_getargument", kq_gzov_getargument, kq_zov_getargumentwords),
    kq_gzovwords<kq_zov_getargumentstringonly, 0, 0, __LINE__>("kq_zov_getargumentstringonly",
                                                                kq_zov_argumentstringwords),
    kq_gzovwords<kq_zov_getargumentstring, 0, 0, __LINE__>("kq_zov_getargumentstring",
                                                            kq_zov_argumentstringwords),
    kq_gzov<kq_zov_getargumentint, 0, 0x2>("kq_zov_getargumentint"),
    kq_gzov<kq_zov_getargumentfloat, 0, 0x2>("kq_zov_getargumentfloat"),
    kq_gzov<kq_zov_getargumentlong, 0, 0x2>("kq_zov_getargumentlong"),
    kq_gzov<kq_zov_getargumentvoid, 0, 0x2>("kq_zov_getargumentvoid"),
    kq_zov_bindwords("kq_zov_setargument", kq_gzov_setargument, kq_zov_setargumentwords),
    kq_gzov<kq_zov_setargumentint>("kq_zov_setargumentint"),
    kq_gzov<kq_zov_setargumentfloat>("kq_zov_setargumentfloat"),
    kq_gzov<kq_zov_setargumentlong>("kq_zov_setargumentlong"),
    kq_gzov<kq_zov_setargumentvoid>("kq_zov_setargumentvoid"),
    kq_gzov<kq_zov_pluginargumentbegin>("kq_zov_pluginargumentbegin"),
    kq_gzov<kq_zov_pluginargumentend>("kq_zov_pluginargumentend"),
    kq_gzov<kq_zov_ispluginargument>("kq_zov_ispluginargument"),
    kq_gzov<kq_zov_getsizeclonedvar, kq_gzov_handle, 0, __LINE__>("kq_zov_getsizeclonedvar"),
    kq_gzov<kq_zov_restoreclonedvar, kq_gzov_handle, 0, __LINE__>("kq_zov_restoreclonedvar"),
    kq_gzov<kq_zov_restorenovoidclonedvar, kq_gzov_handle, 0, __LINE__>("kq_zov_restorenovoidclonedvar"),
    kq_gzov<kq_zov_clonevar, kq_gzov_handle, 0, __LINE__>("kq_zov_clonevar"),
    kq_gzov<kq_zov_getnbclonedvar, kq_gzov_handle, 0, __LINE__>("kq_zov_getnbclonedvar"),
    kq_gzov<kq_zov_getnamedclonedvar, kq_gzov_handle, 0, __LINE__>("kq_zov_getnamedclonedvar"),
    kq_gzov<kq_zov_getclonedvarint, kq_gzov_handle, 0, __LINE__>("kq_zov_getclonedvarint"),
    kq_gzov<kq_zov_setclonedvarint, kq_gzov_handle, 0, __LINE__>("kq_zov_setclonedvarint"),
    kq_gzov<kq_zov_getclonedvarfloat, kq_gzov_handle, 0, __LINE__>("kq_zov_getclonedvarfloat"),
    kq_gzov<kq_zov_setclonedvarfloat, kq_gzov_handle, 0, __LINE__>("kq_zov_setclonedvarfloat"),
    kq_gzov<kq_zov_getclonedvarlong, kq_gzov_handle, 0, __LINE__>("kq_zov_getclonedvarlong"),
    kq_gzov<kq_zov_setclonedvarlong, kq_gzov_handle, 0, __LINE__>("kq_zov_setclonedvarlong"),
    kq_gzov<kq_zov_getclonedvarvoid, kq_gzov_handle, 0, __LINE__>("kq_zov_getclonedvarvoid"),
    kq_gzov<kq_zov_setclonedvarvoid, kq_gzov_handle, 0, __LINE__>("kq_zov_setclonedvarvoid"),
    kq_gzov<kq_zov_pushint>("kq_zov_pushint"),
    kq_gzov<kq_zov_pushfloat>("kq_zov_pushfloat"),
    kq_gzov<kq_zov_pushlong>("kq_zov_pushlong"),
    kq_gzov<kq_zov_pushvoid>("kq_zov_pushvoid"),
    kq_gzov<kq_zov_popint, 0, 0x1>("kq_zov_popint"),
    kq_gzov<kq_zov_popfloat, 0, 0x1>("kq_zov_popfloat"),
    kq_gzov<kq_zov_poplong, 0, 0x1>("kq_zov_poplong"),
    kq_gzov<kq_zov_popvoid, 0, 0x1>("kq_zov_popvoid"),
    kq_gzov<kq_zov_displaystatus>("kq_zov_displaystatus"),
    kq_gzov<kq_zov_execute, kq_gzov_handle, 0, __LINE__>("kq_zov_execute"),
    kq_gzov<kq_zov_getnberrorfound>("kq_zov_getnberrorfound"),
    kq_gzov<kq_zov_clearerrorfound>("kq_zov_clearerrorfound"),
    kq_gzov<kq_zov_includezov>("kq_zov_includezov"),
    kq_gzov<kq_zov_includezph>("kq_zov_includezph"),
    kq_gzov<kq_zov_precompilezph>("kq_zov_precompilezph"),
    kq_gzov<kq_zov_compilezov>("kq_zov_compilezov"),
    kq_gzov<kq_zov_linkzox>("kq_zov_linkzox"),
    kq_gzov<kq_zov_packzoz>("kq_zov_packzoz"),
    kq_gzov<kq_zov_packzoc>("kq_zov_packzoc"),
    kq_zov_bindwords("kq_zov_debugger", kq_gzov_debugger, kq_zov_debuggerwords),
    kq_gzov<kq_zov_templatecompiler, kq_gzov_handle, 0, __LINE__>("kq_zov_templatecompiler"),
    kq_gzov<kq_zov_convert, kq_gzov_handle, 0, __LINE__>("kq_zov_convert"),
};
// Follows the rows by itself, so a changed table needs no edit here.
constexpr int kq_zov_nbbinding = static_cast<int>(sizeof kq_zov_binding / sizeof kq_zov_binding[0]);
// Stops the build when a row is added or lost by accident. Change the number together with the
// table and the declaration texts.
static_assert(kq_zov_nbbinding == 130);

// Also stands in the table as its own thunk, so a script can reach this same function under the
// name kq_zov_ginstall.
int kq_zov_ginstall()
{
    // The size goes by address because its symbol is weak: reading the value here would go through
    // a null address when the data is not linked in.
    return kq_bind_import("tolvenarkq.kq_zov", kq_zov_binding, kq_zov_nbbinding, kq_zov_zhz, &kq_zov_zhzsize);
}

// count may be null for a caller that wants just the rows. The table is static and constant, so
// the caller must neither free nor change it.
const kq_tzovbinding *kq_zov_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_zov_nbbinding;
    return kq_zov_binding;
}

// Treats count as kq_zov_getbinding does. The number comes from the size of the array, 25 entries
// as it stands, so a new constant needs no other edit.
const kq_tbindconstant *kq_zov_getconstants(int *count)
{
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_zov_constants / sizeof kq_zov_constants[0]);
    return kq_zov_constants;
}

// The header is a compile-time constant, so this can be called before kq_zov_ginstall and the
// pointer stays valid for the whole run.
const kq_tbindheader *kq_zov_getheader()
{
    return &kq_zov_header;
}
