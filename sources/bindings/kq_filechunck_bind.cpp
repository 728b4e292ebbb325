/*
 * Builds the script binding of the chunk file module from static tables. Rows pair a script name
 * with a thunk generated at compile time from the C++ function, with bit masks saying which
 * arguments are checked for null and which are written back. The install function hands the row
 * table and the packed header to the import helper, while the getters expose the same rows, the
 * constants and the written header to other code. The row table and the declaration strings
 * describe the same functions in the same order, so they have to be edited together.
 */
#include "kq_filechunck_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_filechunck.h"
#include "kq_storagebindrow.h"
#include "kq_zov.h"

// Ties the C++ pointer type to the type name used in the declaration strings below. It has to
// stand before the row table, because a specialization must be declared before anything
// instantiates the template for that type, and at global scope, outside the unnamed namespace.
template <> struct kq_tstoragehandle<kq_txml *> {
    static constexpr const char *name = "kq_txml";
};

namespace {

// A named array with static storage, because a string literal can't be used as a template
// argument. The rows and the kq_bind_room wrappers share it.
constexpr char kq_filechunck_sourcename[] = "sources/bindings/kq_filechunck_bind";

// One row: bit i of checked refuses a null argument i, bit i of out writes
// argument i back.
template <auto F, unsigned checked = 0, unsigned out = 0> constexpr kq_tzovbinding kq_gfilechunck(const char *name)
{
    // __LINE__ expands here, inside the template, so rows pass the line of this statement and not
    // their own. The kq_bind_room wrappers in the table expand it at the row itself. The function
    // is a template argument, so each operation gets its own thunk without a run-time lookup.
    return kq_storage_row<kq_filechunck_sourcename, F, checked, out, 0, __LINE__>(name);
}

// Value 1 is bit 0, which selects argument 0. The XML calls take their context there, except
// xmlopen, which returns the context and so has no such mask.
constexpr unsigned kq_gfilechunck_context = 1; // XML calls refuse a null context
// Value 2 is bit 1, which selects argument 1. In readint8(num, value) argument 0 is the file
// number and argument 1 the variable, so the variable alone is copied back to the script. Without
// the bit the script would not see the value read.
constexpr unsigned kq_gfilechunck_value = 2;   // typed reads write their variable back

// The install row is built from this word list instead of the template above. Its C++ function
// returns an int and takes no parameters, while its script declaration returns nothing and takes a
// kq_tzov.
constexpr const char *kq_filechunck_ginstallwords[] = {"int"};

// The two numbers in kq_bind_room are the positions of the buffer and of the size that measures
// it, counted from 0. For read(num, pointer, longu) they are 1 and 2. For readdata(filenum,
// packedsize, size, pointer, pack) they are 3 and 2: the unpacked size counts, so 100 packed bytes
// that expand to 400 need a buffer of 400. readpackeddata has no packed size, which moves the pair
// to 2 and 1. If an operation's parameters move, these positions and the masks must move with
// them.
const kq_tzovbinding kq_filechunck_binding[] = {
    kq_zov_bindwords("kq_filechunck_ginstall", kq_filechunck_ginstall, kq_filechunck_ginstallwords),
    kq_gfilechunck<kq_filechunck_openread>("kq_filechunck_openread"),
    kq_gfilechunck<kq_filechunck_openwrite>("kq_filechunck_openwrite"),
    kq_gfilechunck<kq_filechunck_seek>("kq_filechunck_seek"),
    kq_gfilechunck<kq_bind_room<kq_filechunck_sourcename, __LINE__, kq_filechunck_read, 1, 2>>("kq_filechunck_read"),
    kq_gfilechunck<kq_bind_room<kq_filechunck_sourcename, __LINE__, kq_filechunck_readcpu, 1, 2>>(
        "kq_filechunck_readcpu"),
    kq_gfilechunck<kq_bind_room<kq_filechunck_sourcename, __LINE__, kq_filechunck_readdata, 3, 2>>(
        "kq_filechunck_readdata"),
    kq_gfilechunck<kq_filechunck_write>("kq_filechunck_write"),
    kq_gfilechunck<kq_filechunck_writecpu>("kq_filechunck_writecpu"),
    kq_gfilechunck<kq_filechunck_writedata>("kq_filechunck_writedata"),
    kq_gfilechunck<kq_filechunck_readint8, 0, kq_gfilechunck_value>("kq_filechunck_readint8"),
    kq_gfilechunck<kq_filechunck_writeint8>("kq_filechunck_writeint8"),
    kq_gfilechunck<kq_filechunck_readuint8, 0, kq_gfilechunck_value>("kq_filechunck_readuint8"),
    kq_gfilechunck<kq_filechunck_readint16, 0, kq_gfilechunck_value>("kq_filechunck_readint16"),
    kq_gfilechunck<kq_filechunck_writeint16>("kq_filechunck_writeint16"),
    kq_gfilechunck<kq_filechunck_readuint16, 0, kq_gfilechunck_value>("kq_filechunck_readuint16"),
    kq_gfilechunck<kq_filechunck_readint32, 0, kq_gfilechunck_value>("kq_filechunck_readint32"),
    kq_gfilechunck<kq_filechunck_writeint32>("kq_filechunck_writeint32"),
    kq_gfilechunck<kq_filechunck_readuint32, 0, kq_gfilechunck_value>("kq_filechunck_readuint32"),
    kq_gfilechunck<kq_filechunck_readint64, 0, kq_gfilechunck_value>("kq_filechunck_readint64"),
    kq_gfilechunck<kq_filechunck_writeint64>("kq_filechunck_writeint64"),
    kq_gfilechunck<kq_filechunck_readuint64, 0, kq_gfilechunck_value>("kq_filechunck_readuint64"),
    kq_gfilechunck<kq_filechunck_readfloat32, 0, kq_gfilechunck_value>("kq_filechunck_readfloat32"),
    kq_gfilechunck<kq_filechunck_writefloat32>("kq_filechunck_writefloat32"),
    kq_gfilechunck<kq_filechunck_readfloat64, 0, kq_gfilechunck_value>("kq_filechunck_readfloat64"),
    kq_gfilechunck<kq_filechunck_writefloat64>("kq_filechunck_writefloat64"),
    kq_gfilechunck<kq_filechunck_readint, 0, kq_gfilechunck_value>("kq_filechunck_readint"),
    kq_gfilechunck<kq_filechunck_writeint>("kq_filechunck_writeint"),
    kq_gfilechunck<kq_filechunck_readfloat, 0, kq_gfilechunck_value>("kq_filechunck_readfloat"),
    kq_gfilechunck<kq_filechunck_writefloat>("kq_filechunck_writefloat"),
    kq_gfilechunck<kq_filechunck_readlong, 0, kq_gfilechunck_value>("kq_filechunck_readlong"),
    kq_gfilechunck<kq_filechunck_writelong>("kq_filechunck_writelong"),
    kq_gfilechunck<kq_filechunck_readvoid, 0, kq_gfilechunck_value>("kq_filechunck_readvoid"),
    kq_gfilechunck<kq_filechunck_writevoid>("kq_filechunck_writevoid"),
    kq_gfilechunck<kq_filechunck_readstring>("kq_filechunck_readstring"),
    kq_gfilechunck<kq_filechunck_writestring>("kq_filechunck_writestring"),
    kq_gfilechunck<kq_filechunck_readpackedstring>("kq_filechunck_readpackedstring"),
    kq_gfilechunck<kq_filechunck_writepackedstring>("kq_filechunck_writepackedstring"),
    kq_gfilechunck<kq_bind_room<kq_filechunck_sourcename, __LINE__, kq_filechunck_readpackeddata, 2, 1>>(
        "kq_filechunck_readpackeddata"),
    kq_gfilechunck<kq_filechunck_writepackeddata>("kq_filechunck_writepackeddata"),
    kq_gfilechunck<kq_filechunck_update>("kq_filechunck_update"),
    kq_gfilechunck<kq_filechunck_close>("kq_filechunck_close"),
    kq_gfilechunck<kq_filechunck_getcurrentstart>("kq_filechunck_getcurrentstart"),
    kq_gfilechunck<kq_filechunck_getcurrentend>("kq_filechunck_getcurrentend"),
    kq_gfilechunck<kq_filechunck_getsize>("kq_filechunck_getsize"),
    kq_gfilechunck<kq_filechunck_ifffindchunk>("kq_filechunck_ifffindchunk"),
    kq_gfilechunck<kq_filechunck_ifffindsubchunk>("kq_filechunck_ifffindsubchunk"),
    kq_gfilechunck<kq_filechunck_rifffindchunk>("kq_filechunck_rifffindchunk"),
    kq_gfilechunck<kq_filechunck_xmlopen>("kq_filechunck_xmlopen"),
    kq_gfilechunck<kq_filechunck_xmlclose, kq_gfilechunck_context>("kq_filechunck_xmlclose"),
    kq_gfilechunck<kq_filechunck_xmlreadelement, kq_gfilechunck_context, 2>("kq_filechunck_xmlreadelement"),
    kq_gfilechunck<kq_filechunck_xmlwriteelement, kq_gfilechunck_context>("kq_filechunck_xmlwriteelement"),
    kq_gfilechunck<kq_filechunck_xmlpushstate, kq_gfilechunck_context>("kq_filechunck_xmlpushstate"),
    kq_gfilechunck<kq_filechunck_xmlpopstate, kq_gfilechunck_context>("kq_filechunck_xmlpopstate"),
    kq_gfilechunck<kq_filechunck_xmlgetfilenum, kq_gfilechunck_context>("kq_filechunck_xmlgetfilenum"),
    kq_gfilechunck<kq_filechunck_xmlgetcurrenttag, kq_gfilechunck_context>("kq_filechunck_xmlgetcurrenttag"),
    kq_gfilechunck<kq_filechunck_xmlgetcurrentattribute, kq_gfilechunck_context>(
        "kq_filechunck_xmlgetcurrentattribute"),
    kq_gfilechunck<kq_filechunck_xmlfindtag, kq_gfilechunck_context>("kq_filechunck_xmlfindtag"),
    kq_gfilechunck<kq_filechunck_xmlfindendtag, kq_gfilechunck_context>("kq_filechunck_xmlfindendtag"),
    kq_gfilechunck<kq_filechunck_xmlfindattribute, kq_gfilechunck_context>("kq_filechunck_xmlfindattribute"),
    kq_gfilechunck<kq_filechunck_xmlfindtext, kq_gfilechunck_context>("kq_filechunck_xmlfindtext"),
};
// Derived from the array, so it follows the rows by itself. The cast is there because sizeof
// yields an unsigned size_t and the interface counts in int.
constexpr int kq_filechunck_nbbinding =
    static_cast<int>(sizeof kq_filechunck_binding / sizeof kq_filechunck_binding[0]);
// Stops the build when a row is added or lost by accident. A deliberate change means updating this
// number, the count in the header's comment and the declaration list, whose length is not measured
// here.
static_assert(kq_filechunck_nbbinding == 61);

// The values are taken from the C++ names instead of being typed as numbers, so scripts keep
// agreeing with the library if its values change. Scripts use them with the type argument of
// xmlreadelement and xmlwriteelement.
constexpr kq_tbindconstant kq_filechunck_constant[] = {
    {"kq_filechunck_xmltypenone", kq_filechunck_xmltypenone},
    {"kq_filechunck_xmltypetag", kq_filechunck_xmltypetag},
    {"kq_filechunck_xmltypeendtag", kq_filechunck_xmltypeendtag},
    {"kq_filechunck_xmltypeattribute", kq_filechunck_xmltypeattribute},
    {"kq_filechunck_xmltypeattributevalue", kq_filechunck_xmltypeattributevalue},
    {"kq_filechunck_xmltypetext", kq_filechunck_xmltypetext},
    {"kq_filechunck_xmltyperawtext", kq_filechunck_xmltyperawtext},
    {"kq_filechunck_xmltypecomment", kq_filechunck_xmltypecomment},
    {"kq_filechunck_xmltypecdata", kq_filechunck_xmltypecdata},
    {"kq_filechunck_xmltypeend", kq_filechunck_xmltypeend},
};

// The script header as the module's documentation writes it.
constexpr const char *kq_filechunck_type[] = {"kq_tzov", "kq_tfilechunck", "kq_txml"};
// Fields are separated by commas: result type, function name, then a type and a name for each
// parameter. The openread entry reads as an int result followed by four parameters: filenum,
// filesize, chunckname and offset. The types rint, rfloat, rlong and rvoid mark variables that are
// written back, and they must match the rows with an out mask. For xmlreadelement, rint is
// argument 1, hence the mask 2 in its row.
constexpr const char *kq_filechunck_declaration[] = {
    "nothing,kq_filechunck_ginstall,kq_tzov,ptr_tzov",
    "int,kq_filechunck_openread,int,filenum,int,filesize,string,chunckname,int,offset",
    "nothing,kq_filechunck_openwrite,int,filenum,string,chunckname",
    "nothing,kq_filechunck_seek,int,num,int,longu,int,mode",
    "int,kq_filechunck_read,int,num,void,pointer,int,longu",
    "int,kq_filechunck_readcpu,int,num,void,pointer,int,longu",
    "nothing,kq_filechunck_readdata,int,filenum,int,packedsize,int,size,void,pointer,int,pack",
    "int,kq_filechunck_write,int,num,void,pointer,int,longu",
    "int,kq_filechunck_writecpu,int,num,void,pointer,int,longu",
    "int,kq_filechunck_writedata,int,filenum,int,size,void,pointer,int,pack",
    "int,kq_filechunck_readint8,int,num,rint,value",
    "int,kq_filechunck_writeint8,int,num,int,value",
    "int,kq_filechunck_readuint8,int,num,rint,value",
    "int,kq_filechunck_readint16,int,num,rint,value",
    "int,kq_filechunck_writeint16,int,num,int,value",
    "int,kq_filechunck_readuint16,int,num,rint,value",
    "int,kq_filechunck_readint32,int,num,rint,value",
    "int,kq_filechunck_writeint32,int,num,int,value",
    "int,kq_filechunck_readuint32,int,num,rint,value",
    "int,kq_filechunck_readint64,int,num,rint,value",
    "int,kq_filechunck_writeint64,int,num,int,value",
    "int,kq_filechunck_readuint64,int,num,rint,value",
    "int,kq_filechunck_readfloat32,int,num,rfloat,value",
    "int,kq_filechunck_writefloat32,int,num,float,value",
    "int,kq_filechunck_readfloat64,int,num,rfloat,value",
    "int,kq_filechunck_writefloat64,int,num,float,value",
    "int,kq_filechunck_readint,int,num,rint,value",
    "int,kq_filechunck_writeint,int,num,int,value",
    "int,kq_filechunck_readfloat,int,num,rfloat,value",
    "int,kq_filechunck_writefloat,int,num,float,value",
    "int,kq_filechunck_readlong,int,num,rlong,value",
    "int,kq_filechunck_writelong,int,num,long,value",
    "int,kq_filechunck_readvoid,int,num,rvoid,value",
    "int,kq_filechunck_writevoid,int,num,void,value",
    "int,kq_filechunck_readstring,int,num,string,value",
    "int,kq_filechunck_writestring,int,num,string,value",
    "int,kq_filechunck_readpackedstring,int,num,string,value",
    "int,kq_filechunck_writepackedstring,int,num,string,value",
    "nothing,kq_filechunck_readpackeddata,int,filenum,int,size,void,pointer,int,pack",
    "int,kq_filechunck_writepackeddata,int,filenum,int,size,void,pointer,int,pack",
    "nothing,kq_filechunck_update,int,filenum,int,size",
    "int,kq_filechunck_close,int,filenum",
    "int,kq_filechunck_getcurrentstart,int,filenum",
    "int,kq_filechunck_getcurrentend,int,filenum",
    "int,kq_filechunck_getsize,int,filenum",
    "int,kq_filechunck_ifffindchunk,int,filenum,int,filesize,string,chunkname,int,offset",
    "int,kq_filechunck_ifffindsubchunk,int,filenum,int,filesize,string,chunkname,int,offset",
    "int,kq_filechunck_rifffindchunk,int,filenum,int,filesize,string,chunkname,int,offset",
    "kq_txml,kq_filechunck_xmlopen,string,filename,int,mode",
    "nothing,kq_filechunck_xmlclose,kq_txml,ptr_txml",
    "string,kq_filechunck_xmlreadelement,kq_txml,ptr_txml,rint,type",
    "nothing,kq_filechunck_xmlwriteelement,kq_txml,ptr_txml,int,type,string,value",
    "nothing,kq_filechunck_xmlpushstate,kq_txml,ptr_txml",
    "nothing,kq_filechunck_xmlpopstate,kq_txml,ptr_txml",
    "int,kq_filechunck_xmlgetfilenum,kq_txml,ptr_txml",
    "string,kq_filechunck_xmlgetcurrenttag,kq_txml,ptr_txml",
    "string,kq_filechunck_xmlgetcurrentattribute,kq_txml,ptr_txml",
    "int,kq_filechunck_xmlfindtag,kq_txml,ptr_txml,string,tag",
    "int,kq_filechunck_xmlfindendtag,kq_txml,ptr_txml",
    "string,kq_filechunck_xmlfindattribute,kq_txml,ptr_txml,string,attribute",
    "string,kq_filechunck_xmlfindtext,kq_txml,ptr_txml",
};
// No lengths are passed, so the helper takes them from the array types. Passing plain pointers
// instead would lose the number of entries.
constexpr kq_tbindheader kq_filechunck_header =
    kq_bind_header(kq_filechunck_type, "kq_filechunck", "kq_tfilechunck", kq_filechunck_declaration);

} // namespace

// The packed script header the build generates from the table.
extern const uint8_t kq_filechunck_zhz[] __attribute__((weak));
// Weak symbols let the program link without the generated header, and their addresses are then
// null. The declarations stay outside the unnamed namespace because a name inside it would have
// internal linkage and never meet the generated definition.
extern const int kq_filechunck_zhzsize __attribute__((weak));

int kq_filechunck_ginstall()
{
    // Passes the address of the size, not its value: with the weak symbol undefined, reading the
    // value here would dereference a null address before the helper could test for it. The
    // helper's answer is returned unchanged.
    return kq_bind_import("tolvenarkq.kq_filechunck", kq_filechunck_binding, kq_filechunck_nbbinding,
                          kq_filechunck_zhz, &kq_filechunck_zhzsize);
}

const kq_tzovbinding *kq_filechunck_getbinding(int *count)
{
    // A null count is allowed for callers that want just the table.
    if (count != nullptr)
        *count = kq_filechunck_nbbinding;
    // Points into static storage, so the table lives as long as the program and must not be freed.
    return kq_filechunck_binding;
}

const kq_tbindconstant *kq_filechunck_getconstants(int *count)
{
    // The constants have no named count, so it is worked out here: ten entries at present. Adding
    // an entry needs no other change in this function.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_filechunck_constant / sizeof kq_filechunck_constant[0]);
    return kq_filechunck_constant;
}

// Repeated calls give the same address, since the header is a static object built at compile time.
// The caller doesn't own it.
const kq_tbindheader *kq_filechunck_getheader()
{
    return &kq_filechunck_header;
}
