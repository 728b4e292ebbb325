/*
 * Declares how scripts and plugin code reach the file layer. Scripts go through the two install
 * functions, which offer the binding tables returned by the getters. Plugin code calls the static
 * methods of the two classes, which pass their arguments unchanged and in the same order to the
 * free functions with the matching prefix. The classes have no data members, so handles, requests
 * and buffers stay with the caller, and any state kept between calls lies behind the free
 * functions. A change to an operation's parameters has to be repeated in its wrapper here.
 */
#ifndef KQ_FILE_BIND_H
#define KQ_FILE_BIND_H

// The script bindings of the file layer, "tolvenarkq.kq_file" and
// "tolvenarkq.kq_filememory", and their wrapper classes for plugin code.

#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_filememorycard.h"

// Incomplete types are enough here because the header handles them through pointers. Code that
// indexes a returned table needs the full definition first, since stepping through an array
// requires the element size.
struct kq_tzovbinding;
struct kq_tbindheader;
struct kq_tbindconstant;

// The modules' answers to "kq_zov_importcb" (also "tolvenarkq" and "all",
// any case): 1 when the class matched, else 0.
int kq_file_ginstall();
int kq_filememory_ginstall();
// The tables behind them: 79 and 7 script functions in registration order.
const kq_tzovbinding *kq_file_getbinding(int *count);
// The length comes back through count because the returned pointer carries none.
const kq_tzovbinding *kq_filememory_getbinding(int *count);
// The save-slot result codes the kq_file header declares.
const kq_tbindconstant *kq_file_getconstants(int *count);

// The same operations for plugin code, one static method per script
// function with the operation's own parameters.
class kq_file {
public:
    // Unlike its neighbours, this forwards to a function declared in this header. It answers a
    // script import and performs no file operation.
    static int ginstall() { return kq_file_ginstall(); }
    static int getcachesize() { return kq_file_getcachesize(); }
    // The size is set without a handle, so it is not a per-file setting, whereas resetcache below
    // takes the handle it applies to.
    static void setcachesize(int size) { kq_file_setcachesize(size); }
    // Nothing is returned, so the handle can reach the caller only through the pointer. The later
    // calls take that number by value.
    static void open(const char *name, int *handle, int mode) { kq_file_open(name, handle, mode); }
    static int read(int handle, void *buffer, int n) { return kq_file_read(handle, buffer, n); }
    static int readcpu(int handle, void *buffer, int n) { return kq_file_readcpu(handle, buffer, n); }
    // The returned request is the only link to the transfer: asyncread and asyncstop take this
    // pointer and not the file handle. Keep it until asyncstop, as the class stores no copy.
    static kq_tfileasync *asyncstart(int handle, int total, void *buffer, int step)
    {
        return kq_file_asyncstart(handle, total, buffer, step);
    }
    static int asyncread(kq_tfileasync *request) { return kq_file_asyncread(request); }
    static void asyncstop(kq_tfileasync *request) { kq_file_asyncstop(request); }
    static int write(int handle, const void *buffer, int n) { return kq_file_write(handle, buffer, n); }
    static int writecpu(int handle, const void *buffer, int n) { return kq_file_writecpu(handle, buffer, n); }
    // The stored and unpacked sizes are neighbouring ints, so swapping them still compiles. With
    // 100 bytes in the file that expand to 400, the call is readdata(handle, 100, 400,
    // destination, level), and destination needs room for 400.
    static int readdata(int handle, int stored, int unpacked, void *destination, int level)
    {
        return kq_file_readdata(handle, stored, unpacked, destination, level);
    }
    static int writedata(int handle, int n, const void *source, int level)
    {
        return kq_file_writedata(handle, n, source, level);
    }
    static int readint8(int handle, int *value) { return kq_file_readint8(handle, value); }
    static int writeint8(int handle, int value) { return kq_file_writeint8(handle, value); }
    static int readuint8(int handle, int *value) { return kq_file_readuint8(handle, value); }
    static int readint16(int handle, int *value) { return kq_file_readint16(handle, value); }
    static int writeint16(int handle, int value) { return kq_file_writeint16(handle, value); }
    static int readuint16(int handle, int *value) { return kq_file_readuint16(handle, value); }
    static int readint32(int handle, int *value) { return kq_file_readint32(handle, value); }
    static int writeint32(int handle, int value) { return kq_file_writeint32(handle, value); }
    static int readuint32(int handle, int *value) { return kq_file_readuint32(handle, value); }
    // Whatever width the name gives, the value travels through an int, so the caller gets no more
    // range than int has.
    static int readint64(int handle, int *value) { return kq_file_readint64(handle, value); }
    // The argument becomes an int before the file layer sees it. With a 32-bit int, 4294967301
    // (2^32 + 5) arrives as 5.
    static int writeint64(int handle, int value) { return kq_file_writeint64(handle, value); }
    static int readuint64(int handle, int *value) { return kq_file_readuint64(handle, value); }
    static int readfloat32(int handle, float *value) { return kq_file_readfloat32(handle, value); }
    static int writefloat32(int handle, float value) { return kq_file_writefloat32(handle, value); }
    // The variable is a float, so precision ends at 24 significant bits on common platforms:
    // 16777217 can't be held and becomes 16777216.
    static int readfloat64(int handle, float *value) { return kq_file_readfloat64(handle, value); }
    static int writefloat64(int handle, float value) { return kq_file_writefloat64(handle, value); }
    static int readint(int handle, int *value) { return kq_file_readint(handle, value); }
    static int writeint(int handle, int value) { return kq_file_writeint(handle, value); }
    static int readfloat(int handle, float *value) { return kq_file_readfloat(handle, value); }
    static int writefloat(int handle, float value) { return kq_file_writefloat(handle, value); }
    // The width of long depends on the platform: 8 bytes on 64-bit Linux, 4 on 64-bit Windows.
    // Values that must survive on both have to fit the smaller one.
    static int readlong(int handle, long *value) { return kq_file_readlong(handle, value); }
    static int writelong(int handle, long value) { return kq_file_writelong(handle, value); }
    static int readvoid(int handle, void **value) { return kq_file_readvoid(handle, value); }
    // No byte count goes with this pointer, unlike in write. The reading counterpart needs the
    // address of a pointer variable.
    static int writevoid(int handle, const void *value) { return kq_file_writevoid(handle, value); }
    static int readstring(int handle, char *string) { return kq_file_readstring(handle, string); }
    static int writestring(int handle, const char *string) { return kq_file_writestring(handle, string); }
    static int readpackedstring(int handle, char *string) { return kq_file_readpackedstring(handle, string); }
    static int writepackedstring(int handle, const char *string) { return kq_file_writepackedstring(handle, string); }
    // Takes one size fewer than readdata: the caller gives just the unpacked size, so the stored
    // size must be found without its help.
    static int readpackeddata(int handle, int unpacked, void *destination, int level)
    {
        return kq_file_readpackeddata(handle, unpacked, destination, level);
    }
    static int writepackeddata(int handle, int n, const void *source, int level)
    {
        return kq_file_writepackeddata(handle, n, source, level);
    }
    // The offset is an int, so with 32 bits a single call moves at most 2147483647 bytes.
    static void seek(int handle, int offset, int origin) { kq_file_seek(handle, offset, origin); }
    static int getpos(int handle) { return kq_file_getpos(handle); }
    static void resetcache(int handle) { kq_file_resetcache(handle); }
    static void close(int handle) { kq_file_close(handle); }
    // Expects the address of a pointer variable, where read expects the destination memory itself.
    static int load(const char *name, void **buffer) { return kq_file_load(name, buffer); }
    static void save(const char *name, const void *data, int n) { kq_file_save(name, data, n); }
    static void openinmemory(const char *name, int *handle, int mode) { kq_file_openinmemory(name, handle, mode); }
    // Handles from openinmemory have their own closing call. Keep the pairs matched instead of
    // passing such a handle to close.
    static void closeinmemory(int handle) { kq_file_closeinmemory(handle); }
    static void kill(const char *name) { kq_file_kill(name); }
    static int getsize(const char *name) { return kq_file_getsize(name); }
    // The source comes first and the target second, here and in append and middle. Both are plain
    // strings, so the compiler won't notice a swap.
    static void copy(const char *source, const char *target) { kq_file_copy(source, target); }
    static void append(const char *source, const char *target) { kq_file_append(source, target); }
    static void middle(const char *source, const char *target, int offset, int length)
    {
        kq_file_middle(source, target, offset, length);
    }
    static void backup(const char *name) { kq_file_backup(name); }
    // A walk runs first, next, then closeget. No walk handle is passed and nothing is returned, so
    // the position stays hidden from the caller and the end can show only in the buffer.
    // Directories and volumes below follow the same pattern.
    static void getfirstfile(char *buffer) { kq_file_getfirstfile(buffer); }
    static void getnextfile(char *buffer) { kq_file_getnextfile(buffer); }
    static void closegetfile() { kq_file_closegetfile(); }
    static void getfirstdirectory(char *buffer) { kq_file_getfirstdirectory(buffer); }
    static void getnextdirectory(char *buffer) { kq_file_getnextdirectory(buffer); }
    static void closegetdirectory() { kq_file_closegetdirectory(); }
    static void getfirstvolume(char *buffer) { kq_file_getfirstvolume(buffer); }
    static void getnextvolume(char *buffer) { kq_file_getnextvolume(buffer); }
    static void closegetvolume() { kq_file_closegetvolume(); }
    static void getcurrentdirectory(char *buffer) { kq_file_getcurrentdirectory(buffer); }
    // The calls that change the current directory give a result, while the create and delete calls
    // below return nothing, so their outcome can't be read from the call.
    static int setcurrentdirectory(const char *name) { return kq_file_setcurrentdirectory(name); }
    static int setrootdirectory() { return kq_file_setrootdirectory(); }
    static int setparentdirectory() { return kq_file_setparentdirectory(); }
    static void createdirectory(const char *name) { kq_file_createdirectory(name); }
    static void deletedirectory(const char *name) { kq_file_deletedirectory(name); }
    static void createdirectoryrecursive(const char *name) { kq_file_createdirectoryrecursive(name); }
    static void deletedirectoryrecursive(const char *name) { kq_file_deletedirectoryrecursive(name); }
    static void getcurrentvolume(char *buffer) { kq_file_getcurrentvolume(buffer); }
    static int setcurrentvolume(const char *name) { return kq_file_setcurrentvolume(name); }
    // Both the data pointer and its size come back through parameters. The level is given when
    // saving and isn't asked for again here.
    static int memorycardload(const char *name, void **data, int *size) { return kq_file_memorycardload(name, data, size); }
    static int memorycardsave(const char *name, const void *data, int n, int level)
    {
        return kq_file_memorycardsave(name, data, n, level);
    }
    // The name is writable and nothing is returned, so the result can only land in the caller's
    // own array, which needs room for a longer name.
    static void convertenvvarname(char *name) { kq_file_convertenvvarname(name); }
};

// Memory files are addressed by name throughout, with no handle to keep, so the same name has to
// be used from installation to removal.
class kq_filememory {
public:
    static int ginstall() { return kq_filememory_ginstall(); }
    static int install(const char *name) { return kq_filememory_install(name); }
    // Takes the bytes and their count from the caller, where install has nothing but the name to
    // go by.
    static int directinstall(const char *name, const void *data, int n)
    {
        return kq_filememory_directinstall(name, data, n);
    }
    static kq_txarray *directcreate(const char *name) { return kq_filememory_directcreate(name); }
    static void getbuffer(const char *name, void **buffer, int *size) { kq_filememory_getbuffer(name, buffer, size); }
    static int isinstalled(const char *name) { return kq_filememory_isinstalled(name); }
    static void uninstall(const char *name) { kq_filememory_uninstall(name); }
};
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_file_getheader();
// The header as its documentation writes it, for the header tool.
const kq_tbindheader *kq_filememory_getheader();

#endif
