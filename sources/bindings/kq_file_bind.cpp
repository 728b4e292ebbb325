/*
 * Offers scripts two modules, one for files and one for files held in memory, each with its own
 * binding table, written header and import callback. Rows are made by kq_gfile, whose masks say
 * which arguments must not be null and which are written back to the script; some functions are
 * wrapped first to suit the script side. The ginstall functions pass a table and its packed header
 * to kq_bind_import, and the getters lend the tables, constants and written headers to other code.
 * The written headers are separate text, not derived from the tables, so a change to a function
 * has to be made in both.
 */
#include "kq_file_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_storagebindrow.h"
#include "kq_zov.h"

// Must stand before the first row that uses this pointer type, because a template cannot be
// specialised after it has been instantiated for the same argument. It also has to stay outside
// the unnamed namespace, as a specialisation belongs to the namespace of its template.
template <> struct kq_tstoragehandle<kq_tfileasync *> {
    // The same spelling as in the type list and the declarations below, so that scripts meet one
    // name for the handle.
    static constexpr const char *name = "kq_tfileasync";
};

namespace {

// A named array, since a string literal cannot serve as a template argument.
constexpr char kq_file_sourcename[] = "sources/bindings/kq_file_bind";

// One row: bit i of checked refuses a null argument i (the call then gives
// failure), bit i of out writes argument i back.
template <auto F, unsigned checked = 0, unsigned out = 0, int failure = 0>
constexpr kq_tzovbinding kq_gfile(const char *name)
{
    // __LINE__ expands here, so every row made by this helper carries the same line. Rows that
    // need their own line, such as those with kq_bind_room, pass it in themselves.
    return kq_storage_row<kq_file_sourcename, F, checked, out, failure, __LINE__>(name);
}

// The handle variable is only written: whatever it held, the script gets
// the handle the open made.
int kq_gfile_open()
{
    // The read below is not told the buffer's size, so the buffer has to hold a whole string cell.
    // It is cleared first and so starts as an empty string.
    char name[kq_zov_stringcellsize] = {};
    int mode = 0;
    // Arguments 0 and 2 are read and 1 is left out, because 1 is the variable that receives the
    // handle.
    kq_zov_getargumentstring(0, name);
    kq_zov_getargumentint(2, &mode);
    // Starts at 0, so the script gets 0 if the open stores no handle.
    int handle = 0;
    kq_file_open(name, &handle, mode);
    // Runs whatever the open did; the script has to judge success by the handle, since the
    // function itself gives nothing back.
    kq_zov_setargumentint(1, handle);
    return 0;
}

// Bit 1 is argument 1, the pointer in (num, pointer, longu). This value belongs in the checked
// mask.
constexpr unsigned kq_gfile_buffer = 2; // raw transfers refuse a null buffer with -1
constexpr unsigned kq_gfile_record = 1; // async calls refuse a null record
// The same number as kq_gfile_buffer, but meant for the out mask, which is the next template
// argument. In the wrong slot it would refuse a null instead of writing the value back.
constexpr unsigned kq_gfile_value = 2;  // typed reads write their variable back
// 6 is 2 + 4, that is arguments 1 and 2, which follow the name in argument 0.
constexpr unsigned kq_gfile_pair = 6;   // buffer and size written back

constexpr const char *kq_file_ginstallwords[] = {"int"};
// The result type comes first, then the arguments in order: name, handle variable, mode. The words
// are written by hand because kq_gfile_open fetches its arguments itself and has no parameters to
// derive them from; rint marks the one that is written back.
constexpr const char *kq_file_openwords[] = {"nothing", "string", "rint", "int"};

// The first two numbers after the function in kq_bind_room match the places of the buffer and its
// size: 1 and 2 for kq_file_read, 3 and 2 for kq_file_readdata, where the size comes before the
// pointer, and 2 and 1 for kq_file_readpackeddata. Raw transfers refuse a null buffer with -1
// instead of the default 0. kq_storage_nothing wraps functions that are declared as giving nothing
// to the script. kq_file_asyncstart has no record to check, because it is the call that returns
// one. Numeric reads have the write-back bit; string reads do not.
const kq_tzovbinding kq_file_binding[] = {
    kq_zov_bindwords("kq_file_ginstall", kq_file_ginstall, kq_file_ginstallwords),
    kq_gfile<kq_file_getcachesize>("kq_file_getcachesize"),
    kq_gfile<kq_file_setcachesize>("kq_file_setcachesize"),
    kq_zov_bindwords("kq_file_open", kq_gfile_open, kq_file_openwords),
    kq_gfile<kq_bind_room<kq_file_sourcename, __LINE__, kq_file_read, 1, 2, 1, -1, -1>, kq_gfile_buffer, 0, -1>(
        "kq_file_read"),
    kq_gfile<kq_bind_room<kq_file_sourcename, __LINE__, kq_file_readcpu, 1, 2, 1, -1, -1>, kq_gfile_buffer, 0, -1>(
        "kq_file_readcpu"),
    kq_gfile<kq_file_asyncstart>("kq_file_asyncstart"),
    kq_gfile<kq_file_asyncread, kq_gfile_record>("kq_file_asyncread"),
    kq_gfile<kq_file_asyncstop, kq_gfile_record>("kq_file_asyncstop"),
    kq_gfile<kq_file_write, kq_gfile_buffer, 0, -1>("kq_file_write"),
    kq_gfile<kq_file_writecpu, kq_gfile_buffer, 0, -1>("kq_file_writecpu"),
    kq_gfile<kq_storage_nothing<kq_bind_room<kq_file_sourcename, __LINE__, kq_file_readdata, 3, 2>>>("kq_file_readdata"),
    kq_gfile<kq_file_writedata>("kq_file_writedata"),
    kq_gfile<kq_file_readint8, 0, kq_gfile_value>("kq_file_readint8"),
    kq_gfile<kq_file_writeint8>("kq_file_writeint8"),
    kq_gfile<kq_file_readuint8, 0, kq_gfile_value>("kq_file_readuint8"),
    kq_gfile<kq_file_readint16, 0, kq_gfile_value>("kq_file_readint16"),
    kq_gfile<kq_file_writeint16>("kq_file_writeint16"),
    kq_gfile<kq_file_readuint16, 0, kq_gfile_value>("kq_file_readuint16"),
    kq_gfile<kq_file_readint32, 0, kq_gfile_value>("kq_file_readint32"),
    kq_gfile<kq_file_writeint32>("kq_file_writeint32"),
    kq_gfile<kq_file_readuint32, 0, kq_gfile_value>("kq_file_readuint32"),
    kq_gfile<kq_file_readint64, 0, kq_gfile_value>("kq_file_readint64"),
    kq_gfile<kq_file_writeint64>("kq_file_writeint64"),
    kq_gfile<kq_file_readuint64, 0, kq_gfile_value>("kq_file_readuint64"),
    kq_gfile<kq_file_readfloat32, 0, kq_gfile_value>("kq_file_readfloat32"),
    kq_gfile<kq_file_writefloat32>("kq_file_writefloat32"),
    kq_gfile<kq_file_readfloat64, 0, kq_gfile_value>("kq_file_readfloat64"),
    kq_gfile<kq_file_writefloat64>("kq_file_writefloat64"),
    kq_gfile<kq_file_readint, 0, kq_gfile_value>("kq_file_readint"),
    kq_gfile<kq_file_writeint>("kq_file_writeint"),
    kq_gfile<kq_file_readfloat, 0, kq_gfile_value>("kq_file_readfloat"),
    kq_gfile<kq_file_writefloat>("kq_file_writefloat"),
    kq_gfile<kq_file_readlong, 0, kq_gfile_value>("kq_file_readlong"),
    kq_gfile<kq_file_writelong>("kq_file_writelong"),
    kq_gfile<kq_file_readvoid, 0, kq_gfile_value>("kq_file_readvoid"),
    kq_gfile<kq_file_writevoid>("kq_file_writevoid"),
    kq_gfile<kq_file_readstring>("kq_file_readstring"),
    kq_gfile<kq_file_writestring>("kq_file_writestring"),
    kq_gfile<kq_file_readpackedstring>("kq_file_readpackedstring"),
    kq_gfile<kq_file_writepackedstring>("kq_file_writepackedstring"),
    kq_gfile<kq_storage_nothing<kq_bind_room<kq_file_sourcename, __LINE__, kq_file_readpackeddata, 2, 1>>>(
        "kq_file_readpackeddata"),
    kq_gfile<kq_file_writepackeddata>("kq_file_writepackeddata"),
    kq_gfile<kq_file_seek>("kq_file_seek"),
    kq_gfile<kq_file_getpos>("kq_file_getpos"),
    kq_gfile<kq_file_resetcache>("kq_file_resetcache"),
    kq_gfile<kq_file_close>("kq_file_close"),
    kq_gfile<kq_file_load, 0, kq_gfile_value>("kq_file_load"),
    kq_gfile<kq_file_save>("kq_file_save"),
    kq_gfile<kq_file_openinmemory, 0, kq_gfile_value>("kq_file_openinmemory"),
    kq_gfile<kq_file_closeinmemory>("kq_file_closeinmemory"),
    kq_gfile<kq_file_kill>("kq_file_kill"),
    kq_gfile<kq_file_getsize>("kq_file_getsize"),
    kq_gfile<kq_file_copy>("kq_file_copy"),
    kq_gfile<kq_file_append>("kq_file_append"),
    kq_gfile<kq_file_middle>("kq_file_middle"),
    kq_gfile<kq_file_backup>("kq_file_backup"),
    kq_gfile<kq_file_getfirstfile>("kq_file_getfirstfile"),
    kq_gfile<kq_file_getnextfile>("kq_file_getnextfile"),
    kq_gfile<kq_file_closegetfile>("kq_file_closegetfile"),
    kq_gfile<kq_file_getfirstdirectory>("kq_file_getfirstdirectory"),
    kq_gfile<kq_file_getnextdirectory>("kq_file_getnextdirectory"),
    kq_gfile<kq_file_closegetdirectory>("kq_file_closegetdirectory"),
    kq_gfile<kq_file_getfirstvolume>("kq_file_getfirstvolume"),
    kq_gfile<kq_file_getnextvolume>("kq_file_getnextvolume"),
    kq_gfile<kq_file_closegetvolume>("kq_file_closegetvolume"),
    kq_gfile<kq_file_getcurrentdirectory>("kq_file_getcurrentdirectory"),
    kq_gfile<kq_file_setcurrentdirectory>("kq_file_setcurrentdirectory"),
    kq_gfile<kq_storage_nothing<kq_file_setrootdirectory>>("kq_file_setrootdirectory"),
    kq_gfile<kq_storage_nothing<kq_file_setparentdirectory>>("kq_file_setparentdirectory"),
    kq_gfile<kq_file_createdirectory>("kq_file_createdirectory"),
    kq_gfile<kq_file_deletedirectory>("kq_file_deletedirectory"),
    kq_gfile<kq_file_createdirectoryrecursive>("kq_file_createdirectoryrecursive"),
    kq_gfile<kq_file_deletedirectoryrecursive>("kq_file_deletedirectoryrecursive"),
    kq_gfile<kq_file_getcurrentvolume>("kq_file_getcurrentvolume"),
    kq_gfile<kq_file_setcurrentvolume>("kq_file_setcurrentvolume"),
    kq_gfile<kq_file_memorycardload, 0, kq_gfile_pair>("kq_file_memorycardload"),
    kq_gfile<kq_file_memorycardsave>("kq_file_memorycardsave"),
    kq_gfile<kq_file_convertenvvarname>("kq_file_convertenvvarname"),
};
constexpr int kq_file_nbbinding = static_cast<int>(sizeof kq_file_binding / sizeof kq_file_binding[0]);
// Guards against a row lost or added by accident. A new function needs its row, this number and a
// line in kq_file_declaration, which has 79 entries too.
static_assert(kq_file_nbbinding == 79);

constexpr const char *kq_filememory_ginstallwords[] = {"int"};

// Install, directinstall and directcreate are wrapped so that scripts see no result from them. To
// learn whether a name is present, a script calls kq_filememory_isinstalled. getbuffer returns its
// two values through arguments 1 and 2, hence the pair mask.
const kq_tzovbinding kq_filememory_binding[] = {
    kq_zov_bindwords("kq_filememory_ginstall", kq_filememory_ginstall, kq_filememory_ginstallwords),
    kq_gfile<kq_storage_nothing<kq_filememory_install>>("kq_filememory_install"),
    kq_gfile<kq_storage_nothing<kq_filememory_directinstall>>("kq_filememory_directinstall"),
    kq_gfile<kq_storage_nothing<kq_filememory_directcreate>>("kq_filememory_directcreate"),
    kq_gfile<kq_filememory_getbuffer, 0, kq_gfile_pair>("kq_filememory_getbuffer"),
    kq_gfile<kq_filememory_isinstalled>("kq_filememory_isinstalled"),
    kq_gfile<kq_filememory_uninstall>("kq_filememory_uninstall"),
};
constexpr int kq_filememory_nbbinding =
    static_cast<int>(sizeof kq_filememory_binding / sizeof kq_filememory_binding[0]);
// As for the file table: the row, this number and the entry in kq_filememory_declaration change
// together.
static_assert(kq_filememory_nbbinding == 7);

// Each entry takes its value from the constant of the same name, so a changed value reaches
// scripts without an edit here, while a renamed constant needs its string changed by hand.
constexpr kq_tbindconstant kq_file_constant[] = {
    {"kq_file_memorycard_success", kq_file_memorycard_success},
    {"kq_file_memorycard_emptyerror", kq_file_memorycard_emptyerror},
    {"kq_file_memorycard_inputerror", kq_file_memorycard_inputerror},
    {"kq_file_memorycard_corrupterror", kq_file_memorycard_corrupterror},
    {"kq_file_memorycard_fullerror", kq_file_memorycard_fullerror},
    {"kq_file_memorycard_outputerror", kq_file_memorycard_outputerror},
};

// The script header as the module's documentation writes it.
constexpr const char *kq_file_type[] = {"kq_tzov", "kq_tfileasync"};
// Each line gives the result type, the script name and then a type and a name for each argument; a
// lone "nothing" after the name means no arguments. So "int,kq_file_getpos,int,num" is an int
// result with one int argument called num. Types starting with r mark variables that are written
// back and have to agree with the row's out mask: kq_file_memorycardload has rvoid at 1 and rint
// at 2, which is kq_gfile_pair. The text is separate from the binding: the ginstall line names an
// argument that the table row does not have.
constexpr const char *kq_file_declaration[] = {
    "nothing,kq_file_ginstall,kq_tzov,ptr_tzov",
    "int,kq_file_getcachesize,nothing",
    "nothing,kq_file_setcachesize,int,size",
    "nothing,kq_file_open,string,filename,rint,filenum,int,mode",
    "int,kq_file_read,int,num,void,pointer,int,longu",
    "int,kq_file_readcpu,int,num,void,pointer,int,longu",
    "kq_tfileasync,kq_file_asyncstart,int,filenum,int,size,void,buffer,int,blocksize",
    "int,kq_file_asyncread,kq_tfileasync,ptr_tfileasync",
    "nothing,kq_file_asyncstop,kq_tfileasync,ptr_tfileasync",
    "int,kq_file_write,int,num,void,pointer,int,longu",
    "int,kq_file_writecpu,int,num,void,pointer,int,longu",
    "nothing,kq_file_readdata,int,filenum,int,packedsize,int,size,void,pointer,int,pack",
    "int,kq_file_writedata,int,filenum,int,size,void,pointer,int,pack",
    "int,kq_file_readint8,int,num,rint,value",
    "int,kq_file_writeint8,int,num,int,value",
    "int,kq_file_readuint8,int,num,rint,value",
    "int,kq_file_readint16,int,num,rint,value",
    "int,kq_file_writeint16,int,num,int,value",
    "int,kq_file_readuint16,int,num,rint,value",
    "int,kq_file_readint32,int,num,rint,value",
    "int,kq_file_writeint32,int,num,int,value",
    "int,kq_file_readuint32,int,num,rint,value",
    "int,kq_file_readint64,int,num,rint,value",
    "int,kq_file_writeint64,int,num,int,value",
    "int,kq_file_readuint64,int,num,rint,value",
    "int,kq_file_readfloat32,int,num,rfloat,value",
    "int,kq_file_writefloat32,int,num,float,value",
    "int,kq_file_readfloat64,int,num,rfloat,value",
    "int,kq_file_writefloat64,int,num,float,value",
    "int,kq_file_readint,int,num,rint,value",
    "int,kq_file_writeint,int,num,int,value",
    "int,kq_file_readfloat,int,num,rfloat,value",
    "int,kq_file_writefloat,int,num,float,value",
    "int,kq_file_readlong,int,num,rlong,value",
    "int,kq_file_writelong,int,num,long,value",
    "int,kq_file_readvoid,int,num,rvoid,value",
    "int,kq_file_writevoid,int,num,void,value",
    "int,kq_file_readstring,int,num,string,value",
    "int,kq_file_writestring,int,num,string,value",
    "int,kq_file_readpackedstring,int,num,string,value",
    "int,kq_file_writepackedstring,int,num,string,value",
    "nothing,kq_file_readpackeddata,int,filenum,int,size,void,pointer,int,pack",
    "int,kq_file_writepackeddata,int,filenum,int,size,void,pointer,int,pack",
    "nothing,kq_file_seek,int,num,int,longu,int,mode",
    "int,kq_file_getpos,int,num",
    "nothing,kq_file_resetcache,int,filenum",
    "nothing,kq_file_close,int,num",
    "int,kq_file_load,string,filename,rvoid,buffer",
    "nothing,kq_file_save,string,filename,void,buffer,int,size",
    "nothing,kq_file_openinmemory,string,filename,rint,filenum,int,mode",
    "nothing,kq_file_closeinmemory,int,num",
    "nothing,kq_file_kill,string,filename",
    "int,kq_file_getsize,string,filename",
    "nothing,kq_file_copy,string,filesrc,string,filedst",
    "nothing,kq_file_append,string,filesrc,string,filedst",
    "nothing,kq_file_middle,string,filesrc,string,filedst,int,start,int,size",
    "nothing,kq_file_backup,string,filename",
    "nothing,kq_file_getfirstfile,string,name",
    "nothing,kq_file_getnextfile,string,name",
    "nothing,kq_file_closegetfile,nothing",
    "nothing,kq_file_getfirstdirectory,string,name",
    "nothing,kq_file_getnextdirectory,string,name",
    "nothing,kq_file_closegetdirectory,nothing",
    "nothing,kq_file_getfirstvolume,string,name",
    "nothing,kq_file_getnextvolume,string,name",
    "nothing,kq_file_closegetvolume,nothing",
    "nothing,kq_file_getcurrentdirectory,string,dirname",
    "int,kq_file_setcurrentdirectory,string,dirname",
    "nothing,kq_file_setrootdirectory,nothing",
    "nothing,kq_file_setparentdirectory,nothing",
    "nothing,kq_file_createdirectory,string,dirname",
    "nothing,kq_file_deletedirectory,string,dirname",
    "nothing,kq_file_createdirectoryrecursive,string,dirname",
    "nothing,kq_file_deletedirectoryrecursive,string,dirname",
    "nothing,kq_file_getcurrentvolume,string,volname",
    "int,kq_file_setcurrentvolume,string,volname",
    "int,kq_file_memorycardload,string,name,rvoid,buffer,rint,size",
    "int,kq_file_memorycardsave,string,name,void,buffer,int,size,int,crunch",
    "nothing,kq_file_convertenvvarname,string,filename",
};
// The arrays are passed whole and without counts, so an added type or declaration needs no number
// changed here.
constexpr kq_tbindheader kq_file_header = kq_bind_header(kq_file_type, "kq_file", "kq_tfileasync", kq_file_declaration);

// The script header as the module's documentation writes it.
constexpr const char *kq_filememory_type[] = {"kq_tzov"};
// Same line format as the file declarations. The rvoid and rint of kq_filememory_getbuffer are the
// arguments 1 and 2 that its row writes back.
constexpr const char *kq_filememory_declaration[] = {
    "nothing,kq_filememory_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_filememory_install,string,filename",
    "nothing,kq_filememory_directinstall,string,filename,void,buffer,int,size",
    "nothing,kq_filememory_directcreate,string,filename",
    "nothing,kq_filememory_getbuffer,string,filename,rvoid,buffer,rint,size",
    "int,kq_filememory_isinstalled,string,filename",
    "nothing,kq_filememory_uninstall,string,filename",
};
// The two nulls stand where the file header names kq_file and kq_tfileasync; this module's type
// list has kq_tzov alone and no handle type of its own.
constexpr kq_tbindheader kq_filememory_header =
    kq_bind_header(kq_filememory_type, nullptr, nullptr, kq_filememory_declaration);

} // namespace

// The packed script headers the build generates from the tables.
extern const uint8_t kq_file_zhz[] __attribute__((weak));
// Weak, like the three declarations beside it: if the build supplies no packed header, the
// addresses are null and the program still links. That is why the callbacks below pass the sizes
// by address and never read them.
extern const int kq_file_zhzsize __attribute__((weak));
extern const uint8_t kq_filememory_zhz[] __attribute__((weak));
extern const int kq_filememory_zhzsize __attribute__((weak));

int kq_file_ginstall()
{
    // The class name, table, count and header must belong to the same module. The tables and
    // headers of both modules have the same types, so a mix-up would compile.
    return kq_bind_import("tolvenarkq.kq_file", kq_file_binding, kq_file_nbbinding, kq_file_zhz, &kq_file_zhzsize);
}

int kq_filememory_ginstall()
{
    // A separate callback with its own class name, so a script can import this module without the
    // file module.
    return kq_bind_import("tolvenarkq.kq_filememory", kq_filememory_binding, kq_filememory_nbbinding,
                          kq_filememory_zhz, &kq_filememory_zhzsize);
}

const kq_tzovbinding *kq_file_getbinding(int *count)
{
    // The count is optional; a null pointer skips it and the table is still returned.
    if (count != nullptr)
        *count = kq_file_nbbinding;
    return kq_file_binding;
}

const kq_tzovbinding *kq_filememory_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_filememory_nbbinding;
    // Points at static storage, valid for the whole run and not to be freed by the caller.
    return kq_filememory_binding;
}

const kq_tbindconstant *kq_file_getconstants(int *count)
{
    // The count is worked out on the spot from the array, so it follows when a constant is added.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_file_constant / sizeof kq_file_constant[0]);
    return kq_file_constant;
}

const kq_tbindheader *kq_file_getheader()
{
    // The header is a compile-time constant with static storage, so no call has to come first and
    // its address never changes.
    return &kq_file_header;
}

const kq_tbindheader *kq_filememory_getheader()
{
    // Holds the in-memory module's declarations only; the file module's are reached through
    // kq_file_getheader.
    return &kq_filememory_header;
}
