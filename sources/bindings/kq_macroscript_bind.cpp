/*
 * Publishes macro programs to scripts in two forms that have to agree. The first is a table of
 * callable rows, which kq_macroscript_ginstall offers to the importer and
 * kq_macroscript_getbinding returns. The second is a text description of the same functions, with
 * their types and parameter names, which kq_macroscript_getheader returns. Both are constant data,
 * so no call here changes any state. A new function needs a row in the table, a line in the
 * declarations and a new value in the count assertion.
 */
#include "kq_macroscript_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_macroscript.h"

namespace {

// Kept as a named array with static storage because kq_bind_row takes it as a template argument,
// which a string literal cannot be.
constexpr char kq_macroscript_sourcename[] = "sources/bindings/kq_macroscript_bind";

// Every thunk but new and load checks the program in argument 0.
template <auto F, unsigned checked = 1u> constexpr kq_tzovbinding kq_gmacroscript(const char *name)
{
    // Only the source name, the function and the null mask are given; the remaining template
    // parameters of kq_bind_row keep their defaults. With the default mask 1, bit 0 alone is set,
    // so a null program is refused, while a null name or value in a later argument still reaches
    // the function.
    return kq_bind_row<kq_macroscript_sourcename, F, checked>(name);
}

// One word is enough for kq_macroscript_ginstall: it returns int and takes no parameters, as its
// declaration "int,kq_macroscript_ginstall,nothing" also says.
constexpr const char *kq_macroscript_ginstallwords[] = {"int"};

} // namespace

// Weak declarations let the program link when nothing defines the two symbols. Their addresses are
// then null, so the code passes the array and the address of the size without reading either;
// reading the size here would fault in such a build.
extern const uint8_t kq_macroscript_zhz[] __attribute__((weak));
extern const int kq_macroscript_zhzsize __attribute__((weak));

// Each row joins a script name to the function of the same name, and the order follows
// kq_macroscript_declaration, which makes the two lists easy to compare. Passing 0u is needed for
// new, which has no argument to test, and for load, whose argument 0 is a filename and not a
// program. A row added for another function without a leading program needs its own mask as well.
const kq_tzovbinding kq_macroscript_binding[] = {
    kq_zov_bindwords("kq_macroscript_ginstall", kq_macroscript_ginstall, kq_macroscript_ginstallwords),
    kq_gmacroscript<kq_macroscript_getparentclass>("kq_macroscript_getparentclass"),
    kq_gmacroscript<kq_macroscript_setparentclass>("kq_macroscript_setparentclass"),
    kq_gmacroscript<kq_macroscript_new, 0u>("kq_macroscript_new"),
    kq_gmacroscript<kq_macroscript_load, 0u>("kq_macroscript_load"),
    kq_gmacroscript<kq_macroscript_free>("kq_macroscript_free"),
    kq_gmacroscript<kq_macroscript_addref>("kq_macroscript_addref"),
    kq_gmacroscript<kq_macroscript_getref>("kq_macroscript_getref"),
    kq_gmacroscript<kq_macroscript_copy>("kq_macroscript_copy"),
    kq_gmacroscript<kq_macroscript_optimize>("kq_macroscript_optimize"),
    kq_gmacroscript<kq_macroscript_setname>("kq_macroscript_setname"),
    kq_gmacroscript<kq_macroscript_getname>("kq_macroscript_getname"),
    kq_gmacroscript<kq_macroscript_getnbinstruction>("kq_macroscript_getnbinstruction"),
    kq_gmacroscript<kq_macroscript_insertinstruction>("kq_macroscript_insertinstruction"),
    kq_gmacroscript<kq_macroscript_deleteinstruction>("kq_macroscript_deleteinstruction"),
    kq_gmacroscript<kq_macroscript_getinstructionname>("kq_macroscript_getinstructionname"),
    kq_gmacroscript<kq_macroscript_setinstructionname>("kq_macroscript_setinstructionname"),
    kq_gmacroscript<kq_macroscript_getinstructionid>("kq_macroscript_getinstructionid"),
    kq_gmacroscript<kq_macroscript_setinstructionid>("kq_macroscript_setinstructionid"),
    kq_gmacroscript<kq_macroscript_getnbparameter>("kq_macroscript_getnbparameter"),
    kq_gmacroscript<kq_macroscript_getparameterid>("kq_macroscript_getparameterid"),
    kq_gmacroscript<kq_macroscript_setparameterid>("kq_macroscript_setparameterid"),
    kq_gmacroscript<kq_macroscript_getintparameter>("kq_macroscript_getintparameter"),
    kq_gmacroscript<kq_macroscript_setintparameter>("kq_macroscript_setintparameter"),
    kq_gmacroscript<kq_macroscript_getfloatparameter>("kq_macroscript_getfloatparameter"),
    kq_gmacroscript<kq_macroscript_setfloatparameter>("kq_macroscript_setfloatparameter"),
    kq_gmacroscript<kq_macroscript_getlongparameter>("kq_macroscript_getlongparameter"),
    kq_gmacroscript<kq_macroscript_setlongparameter>("kq_macroscript_setlongparameter"),
    kq_gmacroscript<kq_macroscript_getvoidparameter>("kq_macroscript_getvoidparameter"),
    kq_gmacroscript<kq_macroscript_setvoidparameter>("kq_macroscript_setvoidparameter"),
    kq_gmacroscript<kq_macroscript_getstringparameter>("kq_macroscript_getstringparameter"),
    kq_gmacroscript<kq_macroscript_setstringparameter>("kq_macroscript_setstringparameter"),
    kq_gmacroscript<kq_macroscript_getstacksize>("kq_macroscript_getstacksize"),
    kq_gmacroscript<kq_macroscript_pushint>("kq_macroscript_pushint"),
    kq_gmacroscript<kq_macroscript_popint>("kq_macroscript_popint"),
    kq_gmacroscript<kq_macroscript_pushfloat>("kq_macroscript_pushfloat"),
    kq_gmacroscript<kq_macroscript_popfloat>("kq_macroscript_popfloat"),
    kq_gmacroscript<kq_macroscript_pushlong>("kq_macroscript_pushlong"),
    kq_gmacroscript<kq_macroscript_poplong>("kq_macroscript_poplong"),
    kq_gmacroscript<kq_macroscript_pushvoid>("kq_macroscript_pushvoid"),
    kq_gmacroscript<kq_macroscript_popvoid>("kq_macroscript_popvoid"),
    kq_gmacroscript<kq_macroscript_getint>("kq_macroscript_getint"),
    kq_gmacroscript<kq_macroscript_setint>("kq_macroscript_setint"),
    kq_gmacroscript<kq_macroscript_getfloat>("kq_macroscript_getfloat"),
    kq_gmacroscript<kq_macroscript_setfloat>("kq_macroscript_setfloat"),
    kq_gmacroscript<kq_macroscript_getlong>("kq_macroscript_getlong"),
    kq_gmacroscript<kq_macroscript_setlong>("kq_macroscript_setlong"),
    kq_gmacroscript<kq_macroscript_getvoid>("kq_macroscript_getvoid"),
    kq_gmacroscript<kq_macroscript_setvoid>("kq_macroscript_setvoid"),
    kq_gmacroscript<kq_macroscript_getnbvar>("kq_macroscript_getnbvar"),
    kq_gmacroscript<kq_macroscript_insertvar>("kq_macroscript_insertvar"),
    kq_gmacroscript<kq_macroscript_getnamedvar>("kq_macroscript_getnamedvar"),
    kq_gmacroscript<kq_macroscript_getvarname>("kq_macroscript_getvarname"),
    kq_gmacroscript<kq_macroscript_getvarint>("kq_macroscript_getvarint"),
    kq_gmacroscript<kq_macroscript_setvarint>("kq_macroscript_setvarint"),
    kq_gmacroscript<kq_macroscript_getvarfloat>("kq_macroscript_getvarfloat"),
    kq_gmacroscript<kq_macroscript_setvarfloat>("kq_macroscript_setvarfloat"),
    kq_gmacroscript<kq_macroscript_getvarlong>("kq_macroscript_getvarlong"),
    kq_gmacroscript<kq_macroscript_setvarlong>("kq_macroscript_setvarlong"),
    kq_gmacroscript<kq_macroscript_getvarvoid>("kq_macroscript_getvarvoid"),
    kq_gmacroscript<kq_macroscript_setvarvoid>("kq_macroscript_setvarvoid"),
};
// Taken from the array itself, so the count given to the importer follows the rows. The cast turns
// the unsigned result of sizeof into the int that the count is kept in.
constexpr int kq_macroscript_nbbinding =
    static_cast<int>(sizeof kq_macroscript_binding / sizeof kq_macroscript_binding[0]);
// Guards the number of rows only. It does not look at the declarations below, so a row can be
// added there or here alone and still compile.
static_assert(kq_macroscript_nbbinding == 61);

int kq_macroscript_ginstall()
{
    // The class name given here is the one a script imports. The result of the import is returned
    // unchanged, so a caller can tell a matched class from one meant for another module.
    return kq_bind_import("tolvenarkq.kq_macroscript", kq_macroscript_binding, kq_macroscript_nbbinding,
                          kq_macroscript_zhz, &kq_macroscript_zhzsize);
}

const kq_tzovbinding *kq_macroscript_getbinding(int *count)
{
    // A null count is accepted for callers that want only the rows. The table has static storage,
    // so the returned pointer stays valid for the whole run and must not be freed.
    if (count != nullptr)
        *count = kq_macroscript_nbbinding;
    return kq_macroscript_binding;
}

namespace {

// The script header as the module's documentation writes it.
constexpr const char *kq_macroscript_type[] = {"kq_tdeleteparentclass", "kq_tmacroscript"};
// Each entry is a comma-separated list: result type, function name, then a type and a name for
// each parameter, or the single word nothing when there are none. For example
// "int,kq_macroscript_setvarint,kq_tmacroscript,ptr_tmacroscript,int,var,int,value" reads as an
// int result and three parameters: the program, var and value. The entry for setparentclass is two
// adjacent literals that the compiler joins into one; a comma between them would split it into two
// broken entries. As a parameter type, void stands for a pointer, as in "void,parentclass".
constexpr const char *kq_macroscript_declaration[] = {
    "int,kq_macroscript_ginstall,nothing",
    "void,kq_macroscript_getparentclass,kq_tmacroscript,ptr_tmacroscript",
    "int,kq_macroscript_setparentclass,kq_tmacroscript,ptr_tmacroscript,void,parentclass,kq_tdeleteparentclass,"
    "deleteparentclass",
    "kq_tmacroscript,kq_macroscript_new,nothing",
    "kq_tmacroscript,kq_macroscript_load,string,filename",
    "int,kq_macroscript_free,kq_tmacroscript,ptr_tmacroscript",
    "int,kq_macroscript_addref,kq_tmacroscript,ptr_tmacroscript",
    "int,kq_macroscript_getref,kq_tmacroscript,ptr_tmacroscript",
    "kq_tmacroscript,kq_macroscript_copy,kq_tmacroscript,ptr_tmacroscript",
    "int,kq_macroscript_optimize,kq_tmacroscript,ptr_tmacroscript",
    "int,kq_macroscript_setname,kq_tmacroscript,ptr_tmacroscript,string,name",
    "string,kq_macroscript_getname,kq_tmacroscript,ptr_tmacroscript",
    "int,kq_macroscript_getnbinstruction,kq_tmacroscript,ptr_tmacroscript",
    "int,kq_macroscript_insertinstruction,kq_tmacroscript,ptr_tmacroscript,string,line,int,index",
    "int,kq_macroscript_deleteinstruction,kq_tmacroscript,ptr_tmacroscript,int,index",
    "string,kq_macroscript_getinstructionname,kq_tmacroscript,ptr_tmacroscript,int,index",
    "int,kq_macroscript_setinstructionname,kq_tmacroscript,ptr_tmacroscript,int,index,string,name",
    "int,kq_macroscript_getinstructionid,kq_tmacroscript,ptr_tmacroscript,int,index",
    "int,kq_macroscript_setinstructionid,kq_tmacroscript,ptr_tmacroscript,int,index,int,id",
    "int,kq_macroscript_getnbparameter,kq_tmacroscript,ptr_tmacroscript,int,index",
    "int,kq_macroscript_getparameterid,kq_tmacroscript,ptr_tmacroscript,int,i,int,n",
    "int,kq_macroscript_setparameterid,kq_tmacroscript,ptr_tmacroscript,int,i,int,n,int,id",
    "int,kq_macroscript_getintparameter,kq_tmacroscript,ptr_tmacroscript,int,i,int,n",
    "int,kq_macroscript_setintparameter,kq_tmacroscript,ptr_tmacroscript,int,i,int,n,int,value",
    "float,kq_macroscript_getfloatparameter,kq_tmacroscript,ptr_tmacroscript,int,i,int,n",
    "int,kq_macroscript_setfloatparameter,kq_tmacroscript,ptr_tmacroscript,int,i,int,n,float,value",
    "long,kq_macroscript_getlongparameter,kq_tmacroscript,ptr_tmacroscript,int,i,int,n",
    "int,kq_macroscript_setlongparameter,kq_tmacroscript,ptr_tmacroscript,int,i,int,n,long,value",
    "void,kq_macroscript_getvoidparameter,kq_tmacroscript,ptr_tmacroscript,int,i,int,n",
    "int,kq_macroscript_setvoidparameter,kq_tmacroscript,ptr_tmacroscript,int,i,int,n,void,value",
    "string,kq_macroscript_getstringparameter,kq_tmacroscript,ptr_tmacroscript,int,i,int,n",
    "int,kq_macroscript_setstringparameter,kq_tmacroscript,ptr_tmacroscript,int,i,int,n,string,text",
    "int,kq_macroscript_getstacksize,kq_tmacroscript,ptr_tmacroscript",
    "int,kq_macroscript_pushint,kq_tmacroscript,ptr_tmacroscript,int,value",
    "int,kq_macroscript_popint,kq_tmacroscript,ptr_tmacroscript",
    "int,kq_macroscript_pushfloat,kq_tmacroscript,ptr_tmacroscript,float,value",
    "float,kq_macroscript_popfloat,kq_tmacroscript,ptr_tmacroscript",
    "int,kq_macroscript_pushlong,kq_tmacroscript,ptr_tmacroscript,long,value",
    "long,kq_macroscript_poplong,kq_tmacroscript,ptr_tmacroscript",
    "int,kq_macroscript_pushvoid,kq_tmacroscript,ptr_tmacroscript,void,value",
    "void,kq_macroscript_popvoid,kq_tmacroscript,ptr_tmacroscript",
    "int,kq_macroscript_getint,kq_tmacroscript,ptr_tmacroscript,int,position",
    "int,kq_macroscript_setint,kq_tmacroscript,ptr_tmacroscript,int,position,int,value",
    "float,kq_macroscript_getfloat,kq_tmacroscript,ptr_tmacroscript,int,position",
    "int,kq_macroscript_setfloat,kq_tmacroscript,ptr_tmacroscript,int,position,float,value",
    "long,kq_macroscript_getlong,kq_tmacroscript,ptr_tmacroscript,int,position",
    "int,kq_macroscript_setlong,kq_tmacroscript,ptr_tmacroscript,int,position,long,value",
    "void,kq_macroscript_getvoid,kq_tmacroscript,ptr_tmacroscript,int,position",
    "int,kq_macroscript_setvoid,kq_tmacroscript,ptr_tmacroscript,int,position,void,value",
    "int,kq_macroscript_getnbvar,kq_tmacroscript,ptr_tmacroscript",
    "int,kq_macroscript_insertvar,kq_tmacroscript,ptr_tmacroscript,string,name",
    "int,kq_macroscript_getnamedvar,kq_tmacroscript,ptr_tmacroscript,string,name",
    "string,kq_macroscript_getvarname,kq_tmacroscript,ptr_tmacroscript,int,var",
    "int,kq_macroscript_getvarint,kq_tmacroscript,ptr_tmacroscript,int,var",
    "int,kq_macroscript_setvarint,kq_tmacroscript,ptr_tmacroscript,int,var,int,value",
    "float,kq_macroscript_getvarfloat,kq_tmacroscript,ptr_tmacroscript,int,var",
    "int,kq_macroscript_setvarfloat,kq_tmacroscript,ptr_tmacroscript,int,var,float,value",
    "long,kq_macroscript_getvarlong,kq_tmacroscript,ptr_tmacroscript,int,var",
    "int,kq_macroscript_setvarlong,kq_tmacroscript,ptr_tmacroscript,int,var,long,value",
    "void,kq_macroscript_getvarvoid,kq_tmacroscript,ptr_tmacroscript,int,var",
    "int,kq_macroscript_setvarvoid,kq_tmacroscript,ptr_tmacroscript,int,var,void,value",
};
// Built at compile time from the two arrays above, which must keep static storage because the
// header can only refer to them by constant address. The two null arguments in the middle mean
// that only type names and declarations are supplied for this module.
constexpr kq_tbindheader kq_macroscript_header =
    kq_bind_header(kq_macroscript_type, nullptr, nullptr, kq_macroscript_declaration);

} // namespace

const kq_tbindheader *kq_macroscript_getheader()
{
    // Hands out the one constant header by address; the caller reads it in place and neither
    // changes nor frees it.
    return &kq_macroscript_header;
}
