// Virtual-file images: the builder, attaching an image to another file, the
// mount table and its lookups, extraction and re-enciphering a directory.
#include "kq_filevirtual.h"

#include <climits>
#include <cstring>

#include "kq_crypt.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_packfile.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_version.h"
#include "kq_winbox.h"
#include "kq_xarray.h"

// Zeroed at start, which leaves the handle at 0, a number building() accepts; it is the null
// directory that marks the builder as idle until an image is opened.
kq_tfilevirtualmake ptr_tfilevirtualmake;

namespace {

constexpr int kq_filevirtual_startseed = 0;
constexpr char kq_filevirtual_packname[] = "compressed.dat";

// Null before install and after uninstall; mountcount() then gives 0, so lookups find nothing and
// inserts are refused.
kq_txarray *mounts; // free list of kq_tfilevirtual, oldest first

kq_tfilevirtualmake &make = ptr_tfilevirtualmake;

void warn(const char *text)
{
    kq_winbox_printcolorconsol(text, kq_winbox_warningcolor);
}

void warn2(const char *text, const char *subject)
{
    warn(text);
    warn(subject != nullptr ? subject : "");
}

void say(const char *text, const char *subject)
{
    kq_tstr line = {};
    kq_str_copy(line, text);
    kq_str_append(line, subject);
    kq_winbox_printconsol(line);
}

void showconsol()
{
    kq_winbox_showconsol(-1, -1);
}

int mountcount()
{
    return mounts != nullptr ? kq_xarray_getnbcell(mounts) : 0;
}

kq_tfilevirtual *mountat(int i)
{
    if (i < 0 || i >= mountcount())
        return nullptr;
    return static_cast<kq_tfilevirtual *>(kq_xarray_getcell(mounts, i, 0));
}

// The common guard of the per-file getters: they answer 0 or null for a null image or an index
// outside the directory.
bool inrange(kq_tfilevirtual *image, int index)
{
    return image != nullptr && index >= 0 && index < kq_stringarray_getnbstring(image->directory);
}

// Copies size bytes from the source handle at its position into out, through
// write; bytes the source no longer delivers are written as zeros so that
// the offsets recorded for later files stay true.
template <typename W> bool copybytes(int source, int size, uint8_t *buffer, W write)
{
    bool whole = true;
    for (int left = size; left > 0;) {
        int n = left < kq_filevirtual_copyblock ? left : kq_filevirtual_copyblock;
        int got = kq_file_read(source, buffer, n);
        if (got < n) {
            // A failed read may give a negative count, which is taken as 0. With n = 100 and got =
            // 40, bytes 40 to 99 are cleared; with got = -1 the whole block is.
            std::memset(buffer + (got > 0 ? got : 0), 0, static_cast<size_t>(n - (got > 0 ? got : 0)));
            whole = false;
        }
        write(buffer, n);
        left -= n;
    }
    return whole;
}

// ---- builder ----

bool building()
{
    return make.directory != nullptr && make.handle >= 0;
}

// One file's add step for adddirectory(), which hands user through untouched. A result other than
// 0 stops the run, but only a negative one makes it report -1.
typedef int (*kq_tfilevirtualadd)(const char *source, const char *stored, const void *user);

int sortcells(const void *a, const void *b, void *)
{
    return kq_filevirtual_createadddirectorysort(static_cast<const char *>(a), static_cast<const char *>(b));
}

void joinname(char *out, const char *prefix, const char *name)
{
    kq_str_copy(out, prefix);
    kq_str_appenddirseparator(out);
    kq_str_append(out, name);
}

// Collects the names in srcdir, sorts them and passes the chosen slice to add one by one. An
// nbfile of 0 or less means everything from startfile on. Files added before a failure stay in the
// image.
int adddirectory(const char *srcdir, const char *dstdir, int startfile, int nbfile, kq_tfilevirtualadd add,
                 const void *user)
{
    if (!building() || srcdir == nullptr)
        return -1;
    if (dstdir == nullptr)
        dstdir = "";
    int first = startfile < 0 ? 0 : startfile;
    // Subtracting first keeps first + count within int: for startfile 5 and nbfile 0, count starts
    // at INT_MAX - 5 and is cut to the list's length below.
    int count = nbfile <= 0 ? INT_MAX - first : nbfile;
    kq_tstr remembered = {};
    kq_tstr current = {};
    kq_file_getcurrentdirectory(remembered);
    kq_file_setcurrentdirectory(srcdir);
    kq_file_getcurrentdirectory(current);
    kq_txarray *names = kq_xarray_newarray(kq_file_namesize);
    // Whether the move worked is read from the current directory having changed, so a srcdir that
    // names the current directory is refused like a missing one.
    bool failed = kq_str_cmpcase(remembered, current) == 0;
    if (!failed) {
        kq_tstr name = {};
        kq_file_getfirstfile(name);
        failed = name[0] == 0;
        while (name[0] != 0) {
            auto *cell = static_cast<char *>(kq_xarray_insertcellend(names));
            if (cell != nullptr)
                kq_str_copy(cell, name);
            // Cleared first, so that a call which finds nothing more and leaves name alone ends
            // the loop.
            name[0] = 0;
            kq_file_getnextfile(name);
        }
    }
    kq_file_closegetfile();
    // Back before any file is added: source paths are joined from srcdir, and a relative one
    // resolves only from the directory the caller was in.
    kq_file_setcurrentdirectory(remembered);
    if (failed) {
        kq_xarray_free(names);
        warn2("Error: Directory error found!", srcdir);
        return -1;
    }
    kq_tstr scratch = {};
    // Sorted before the slice is cut, so startfile and nbfile count in sorted order, not in the
    // order the system lists the files.
    kq_xarray_sort(names, sortcells, scratch, nullptr);
    say("Adding ", srcdir);
    int n = kq_xarray_getnbcell(names);
    if (first >= n) {
        kq_xarray_free(names);
        return -1;
    }
    // Widened because a caller's nbfile may be near INT_MAX. With 12 names, startfile 5 and nbfile
    // 10, the sum 15 exceeds 12 and count becomes 7.
    if (static_cast<int64_t>(first) + count > n)
        count = n - first;
    int result = 0;
    for (int i = first; i < first + count && result == 0; i++) {
        const char *name = static_cast<const char *>(kq_xarray_getcell(names, i, 0));
        kq_tstr source = {};
        kq_tstr stored = {};
        joinname(source, srcdir, name);
        joinname(stored, dstdir, name);
        result = add(source, stored, user);
    }
    kq_xarray_free(names);
    return result < 0 ? -1 : 0;
}

// Carries the packing arguments through the user pointer to addpacked(). The password is borrowed
// and must outlast the directory run.
struct kq_tfilevirtualpack {
    int level;
    const char *password;
    int crypttype;
};

int addplain(const char *source, const char *stored, const void *)
{
    return kq_filevirtual_createaddfile(source, stored);
}

int addpacked(const char *source, const char *stored, const void *user)
{
    auto *p = static_cast<const kq_tfilevirtualpack *>(user);
    return kq_filevirtual_createaddpackfile(source, stored, p->level, p->password, p->crypttype);
}

// ---- mounting ----

// Windows still open on the container fail from now on: its handle number
// may be given to another file, whose bytes they would read.
void failwindows(int container)
{
    for (int i = 0; i < ptr_tfileglobal.nbhandle; i++) {
        kq_tfilehandle &s = ptr_tfileglobal.handles[i];
        if (s.kind == kq_file_kindwindow && s.container == container && i != container)
            s.status = kq_file_statusfailed;
    }
}

// Windows are failed while the handle number still belongs to this image, and the cell goes last
// because the other fields are read from it. kq_filevirtual_insert() also calls this on
// half-filled records, whose directory is still null.
void freerecord(kq_tfilevirtual *image)
{
    if (image->handle >= 0)
        failwindows(image->handle);
    kq_file_close(image->handle);
    kq_stringarray_free(image->directory);
    kq_mem_dealloc(image->name);
    kq_xarray_deletecurrentcell(mounts, image);
}

// The wrapped directory: the "SARR" payload deciphered and loaded as a
// string-table file of its own. The handle is inside "FVRT".
kq_tstringarray *loadwrapped(int h, int size, const char *password, int crypttype)
{
    if (kq_filechunck_openread(h, size, "SARR", 0) < 0)
        return nullptr;
    // The chunk's start lies before its header, hence the subtraction; 64 bits keep odd bounds
    // from wrapping ahead of the test for a positive length.
    int64_t stored = static_cast<int64_t>(kq_filechunck_getcurrentend(h)) - kq_filechunck_getcurrentstart(h) -
                     kq_filevirtual_headersize;
    kq_tstringarray *directory = nullptr;
    auto *buffer = stored > 0 ? static_cast<uint8_t *>(kq_scratchbuffer_alloc(static_cast<int>(stored))) : nullptr;
    // Both the byte count and the end position must fit, so a payload cut short by the end of the
    // file is not deciphered.
    if (buffer != nullptr && kq_filechunck_read(h, buffer, static_cast<int>(stored)) == stored &&
        kq_file_getpos(h) == kq_filechunck_getcurrentend(h)) {
        // The seed is state of the cipher module, so it is set again before each run, here as in
        // recipher() and kq_filevirtual_createclose(). A different start value on one side would
        // make the directory unreadable.
        kq_crypt_setseed(kq_filevirtual_startseed);
        kq_crypt_decrypt(static_cast<int>(stored), buffer, password, crypttype);
        // The string-table loader takes a file name, so the deciphered bytes get one as a memory
        // file just for the load.
        kq_tstr temporary = {};
        kq_sys_getfiletmp(temporary);
        kq_filememory_directinstall(temporary, buffer, static_cast<int>(stored));
        kq_scratchbuffer_dealloc(buffer);
        // Nulled so that the release shared with the failure paths does not free it again.
        buffer = nullptr;
        directory = kq_stringarray_load(temporary);
        kq_filememory_uninstall(temporary);
    }
    kq_scratchbuffer_dealloc(buffer);
    kq_filechunck_close(h);
    return directory;
}

// Entries that point outside the "FILE" payload would read another file's
// bytes, the directory or none; such a directory is refused whole. Offsets
// become absolute.
bool relocate(kq_tstringarray *directory, int offset, int64_t first, int64_t end)
{
    int n = kq_stringarray_getnbstring(directory);
    // Every entry is tested before one is changed. With offset 1000, an entry at 20 of 50 bytes
    // spans 1020 to 1070 and must lie between first and end. The sums are 64-bit because the
    // stored values can be anything.
    for (int i = 0; i < n; i++) {
        int64_t at = static_cast<int64_t>(offset) + kq_stringarray_getuserid(directory, i);
        int64_t length = kq_stringarray_getuservalue(directory, i);
        if (length < 0 || at < first || at + length > end)
            return false;
    }
    // These int sums cannot overflow: the first pass showed each to be no more than end, which
    // came from an int.
    for (int i = 0; i < n; i++)
        kq_stringarray_setuserid(directory, i, kq_stringarray_getuserid(directory, i) + offset);
    return true;
}

// The version inside the open "FVRT" of h: -1 when missing, -2 (warned)
// when the writer is newer than this engine.
int readversion(int h, int size)
{
    if (kq_filechunck_openread(h, size, "VERS", 0) < 0)
        return -1;
    int version = 0;
    kq_filechunck_seek(h, kq_filechunck_getcurrentstart(h) + kq_filevirtual_headersize, 0);
    int got = kq_filechunck_readint(h, &version);
    kq_filechunck_close(h);
    // A payload too short for the number counts as no version at all.
    if (got != static_cast<int>(sizeof version))
        return -1;
    if (kq_tolvenar_getversion() < version) {
        warn("kq_filevirtual_insert() warning: newer version found.");
        return -2;
    }
    return version;
}

// first and end (when given) receive the chunk's payload bounds.
bool haschunk(int h, int size, const char *tag, int64_t *first = nullptr, int64_t *end = nullptr)
{
    // The probe closes its chunk again, so the enclosing "FVRT" is the open one when the next
    // chunk is looked for.
    if (kq_filechunck_openread(h, size, tag, 0) < 0)
        return false;
    if (first != nullptr)
        *first = static_cast<int64_t>(kq_filechunck_getcurrentstart(h)) + kq_filevirtual_headersize;
    if (end != nullptr)
        *end = kq_filechunck_getcurrentend(h);
    kq_filechunck_close(h);
    return true;
}

// ---- extraction ----

bool issep(char c)
{
    return c == '/' || c == '\\';
}

// Only names that stay below the current directory are written.
bool safename(const char *name)
{
    if (name == nullptr || name[0] == 0 || issep(name[0]) || std::strchr(name, ':') != nullptr)
        return false;
    // Goes through the name component by component; only one of exactly two dots is refused here,
    // so "a/../b" fails while "a..b" passes.
    for (const char *p = name; *p != 0;) {
        const char *end = p;
        while (*end != 0 && !issep(*end))
            end++;
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p = *end != 0 ? end + 1 : end;
    }
    return true;
}

// Ciphers just the directory of an image that starts at offset 0, in place; the stored files'
// bytes stay as they are. The payload keeps its length, so no bound or offset changes. A missing
// chunk or a short read leaves the file unwritten.
void recipher(const char *filename, const char *password, int crypttype, bool encrypt)
{
    if (crypttype == 0 || filename == nullptr)
        return;
    int size = kq_file_getsize(filename);
    if (size <= 0)
        return;
    int h = -1;
    kq_file_open(filename, &h, 0);
    if (h < 0)
        return;
    if (kq_filechunck_openread(h, size, "FVRT", 0) >= 0) {
        // The first two tests close what they open; the last leaves "SARR" open for the block
        // below, which closes it. A version that is missing or too new keeps the directory from
        // being rewritten.
        if (readversion(h, size) >= 0 && haschunk(h, size, "FILE") &&
            kq_filechunck_openread(h, size, "SARR", 0) >= 0) {
            int content = kq_filechunck_getcurrentstart(h) + kq_filevirtual_headersize;
            int stored = kq_filechunck_getcurrentend(h) - content;
            auto *buffer = stored > 0 ? static_cast<uint8_t *>(kq_scratchbuffer_alloc(stored)) : nullptr;
            if (buffer != nullptr && kq_filechunck_read(h, buffer, stored) == stored &&
                kq_file_getpos(h) == content + stored) {
                kq_crypt_setseed(kq_filevirtual_startseed);
                if (encrypt)
                    kq_crypt_encrypt(stored, buffer, password, crypttype);
                else
                    kq_crypt_decrypt(stored, buffer, password, crypttype);
                // Reading moved the position to the payload's end; the write has to start at its
                // first byte again.
                kq_file_seek(h, content, 0);
                kq_file_write(h, buffer, stored);
            }
            kq_scratchbuffer_dealloc(buffer);
            kq_filechunck_close(h);
        }
        kq_filechunck_close(h);
    }
    kq_file_close(h);
}

} // namespace

// ---- builder ----

void kq_filevirtual_createopen(const char *filename)
{
    // One image at a time: an unfinished one is finished first.
    if (building())
        kq_filevirtual_createclose("", 0);
    std::memset(&make, 0, sizeof make);
    make.handle = -1;
    showconsol();
    if (filename == nullptr || filename[0] == 0)
        return;
    kq_str_copy(make.filename, filename);
    // Opens under a temporary name, which kq_filevirtual_createclose() needs again to finish the
    // save.
    kq_file_opensave(filename, &make.handle, make.temporary);
    if (make.handle < 0)
        return;
    make.directory = kq_stringarray_new();
    kq_filechunck_openwrite(make.handle, "FVRT");
    kq_filechunck_openwrite(make.handle, "VERS");
    kq_filechunck_writeint(make.handle, kq_tolvenar_getversion());
    kq_filechunck_close(make.handle);
    // Stays open: each added file is written into this chunk, inside the still open "FVRT", until
    // kq_filevirtual_createclose() ends both.
    kq_filechunck_openwrite(make.handle, "FILE");
    // Offsets count from the image's start, so this must be the position where the "FILE" payload
    // begins; otherwise relocate() would refuse or misplace entries at mounting.
    make.runningoffset = kq_filevirtual_firstoffset;
}

// Appends one file to the open "FILE" chunk and enters it in the directory. A missing, empty or
// unopenable source, or an offset that would pass INT_MAX, gives -1 with nothing written.
int kq_filevirtual_createaddfile(const char *filesrc, const char *filedst)
{
    if (!building() || filesrc == nullptr || filedst == nullptr)
        return -1;
    say("Adding ", filesrc);
    int size = kq_file_getsize(filesrc);
    if (size <= 0) {
        warn2("Error: File not found:", filesrc);
        return -1;
    }
    showconsol();
    if (static_cast<int64_t>(make.runningoffset) + size > INT_MAX)
        return -1;
    // Opened before the entry is made: an entry without its bytes would
    // shift every later file.
    int source = -1;
    kq_file_open(filesrc, &source, 1);
    if (source < 0)
        return -1;
    int index = kq_stringarray_insertstring(make.directory, filedst);
    // The user value holds the size and the user id the offset: after files of 100 and 50 bytes,
    // the next one starts 150 past the first.
    kq_stringarray_setuservalue(make.directory, index, size);
    kq_stringarray_setuserid(make.directory, index, make.runningoffset);
    make.runningoffset += size;
    auto *buffer = static_cast<uint8_t *>(kq_mem_alloc(kq_filevirtual_copyblock));
    int out = make.handle;
    // Writes exactly the size recorded above, padded if the source turns out shorter, which keeps
    // runningoffset in step with the chunk.
    copybytes(source, size, buffer, [out](const uint8_t *b, int n) { kq_filechunck_write(out, b, n); });
    kq_file_close(source);
    kq_mem_dealloc(buffer);
    return 0;
}

int kq_filevirtual_createadddirectory(const char *srcdir, const char *dstdir, int startfile, int nbfile)
{
    return adddirectory(srcdir, dstdir, startfile, nbfile, addplain, nullptr);
}

// Packs the source into a memory file and adds that by the ordinary route, so the directory
// records the packed size, not the original one.
int kq_filevirtual_createaddpackfile(const char *filesrc, const char *filedst, int level, const char *password,
                                     int crypttype)
{
    if (!building() || filesrc == nullptr || filedst == nullptr)
        return -1;
    int size = kq_file_getsize(filesrc);
    if (size <= 0) {
        warn2("Error: File not found!", filesrc);
        return -1;
    }
    showconsol();
    void *buffer = nullptr;
    // A length other than the one just measured means a failed or partial load, and nothing is
    // added.
    if (kq_file_load(filesrc, &buffer) != size) {
        kq_mem_dealloc(buffer);
        return -1;
    }
    // Has to exist before the save, as the save, the size query and the add all reach it by name
    // alone.
    kq_filememory_directcreate(kq_filevirtual_packname);
    kq_packfile_save(kq_filevirtual_packname, filesrc, buffer, level, size, password, crypttype);
    kq_mem_dealloc(buffer);
    int packed = kq_file_getsize(kq_filevirtual_packname);
    kq_tstr line = "Adding file ";
    kq_str_append(line, filesrc);
    kq_str_append(line, " - Compression: ");
    kq_str_appenddec(line, packed);
    kq_str_append(line, " / ");
    kq_str_appenddec(line, size);
    kq_str_append(line, " - ");
    // 250 packed bytes from 1000 print as 25.
    kq_str_appendfloat(line, static_cast<float>(packed) * 100.0f / static_cast<float>(size));
    kq_str_append(line, " per cent");
    kq_winbox_printconsol(line);
    showconsol();
    int result = kq_filevirtual_createaddfile(kq_filevirtual_packname, filedst);
    // Only after the add, which reads the packed bytes through this name.
    kq_filememory_uninstall(kq_filevirtual_packname);
    return result;
}

int kq_filevirtual_createaddpackdirectory(const char *srcdir, const char *dstdir, int level, const char *password,
                                          int crypttype, int startfile, int nbfile)
{
    // Can live on the stack because adddirectory() is done with it before returning.
    const kq_tfilevirtualpack pack = {level, password, crypttype};
    return adddirectory(srcdir, dstdir, startfile, nbfile, addpacked, &pack);
}

// Finishes the image: ends "FILE", writes the directory as "SARR" beside it, ends "FVRT" and
// completes the save. Without an open image it does nothing. Mounting needs the same password and
// type again.
void kq_filevirtual_createclose(const char *password, int crypttype)
{
    if (!building())
        return;
    int h = make.handle;
    kq_filechunck_close(h);
    kq_tstr temporary = {};
    kq_sys_getfiletmp(temporary);
    kq_filememory_directcreate(temporary);
    // Saved to a memory file first, so that the directory can be ciphered as one block of known
    // length.
    kq_stringarray_save(make.directory, temporary);
    void *buffer = nullptr;
    int size = 0;
    kq_filememory_getbuffer(temporary, &buffer, &size);
    kq_crypt_setseed(kq_filevirtual_startseed);
    // Works in the memory file's own buffer, so that file must stay installed until the chunk has
    // been written.
    kq_crypt_encrypt(size, buffer, password, crypttype);
    kq_filechunck_openwrite(h, "SARR");
    kq_filechunck_write(h, buffer, size);
    kq_filechunck_close(h);
    kq_filememory_uninstall(temporary);
    // This one ends "FVRT", opened first and so closed last.
    kq_filechunck_close(h);
    kq_file_closesave(h, make.filename, make.temporary);
    kq_stringarray_free(make.directory);
    std::memset(&make, 0, sizeof make);
    make.handle = -1;
    kq_winbox_printconsol("Filevirtual builder terminated.");
    showconsol();
}

// Answers 1 when a belongs after b and 0 otherwise, equal names included. sortcells() passes this
// on to the array sort, so a changed result changes which files a startfile picks.
int kq_filevirtual_createadddirectorysort(const char *a, const char *b)
{
    return kq_str_cmpcase(a, b) > 0 ? 1 : 0;
}

// Appends a whole image to filedst, followed by the target's old length, which
// kq_filevirtual_insert() reads back when given offset -1. For a 5000-byte target and a 300-byte
// image, the image fills bytes 5000 to 5299 and the number 5000 follows.
void kq_filevirtual_attach(const char *filesrc, const char *filedst)
{
    int s = kq_file_getsize(filesrc);
    int t = kq_file_getsize(filedst);
    if (s <= 0 || t <= 0)
        return;
    int source = -1;
    int target = -1;
    kq_file_open(filesrc, &source, 1);
    if (source < 0)
        return;
    kq_file_open(filedst, &target, 0);
    if (target >= 0) {
        kq_file_seek(target, t, 0);
        auto *buffer = static_cast<uint8_t *>(kq_mem_alloc(kq_filevirtual_copyblock));
        copybytes(source, s, buffer, [target](const uint8_t *b, int n) { kq_file_write(target, b, n); });
        kq_mem_dealloc(buffer);
        kq_file_writeint(target, t);
        kq_file_close(target);
    }
    kq_file_close(source);
}

// ---- mounting ----

// Every image unmounted as a delete does it, newest first, so no container,
// name or directory outlives the table and no window reads a closed handle.
static void unmountall()
{
    // Counting down keeps the lower indexes valid while cells are removed.
    for (int i = mountcount() - 1; i >= 0; i--)
        kq_filevirtual_delete(mountat(i));
}

void kq_filevirtual_install()
{
    // A repeated install unmounts everything but keeps the existing table.
    unmountall();
    if (mounts == nullptr)
        mounts = kq_xarray_newfreelist(static_cast<int>(sizeof(kq_tfilevirtual)));
}

void kq_filevirtual_uninstall()
{
    unmountall();
    kq_xarray_free(mounts);
    mounts = nullptr;
}

// Mounts the image found at offset, or where the trailer says for -1, and keeps the container open
// for reading its files. It reserves a record, opens "FVRT", checks the version, loads the
// directory and makes its offsets absolute. A failure undoes the half-made record and gives null.
kq_tfilevirtual *kq_filevirtual_insert(const char *filevirtualname, int offset, const char *password, int crypttype)
{
    if (mounts == nullptr || filevirtualname == nullptr)
        return nullptr;
    int size = kq_file_getsize(filevirtualname);
    if (size <= 0)
        return nullptr;
    int h = -1;
    kq_file_open(filevirtualname, &h, 1);
    if (h < 0)
        return nullptr;
    auto *image = static_cast<kq_tfilevirtual *>(kq_xarray_insertcellend(mounts));
    // No record holds the handle yet, so it is closed by hand; later failures go through
    // freerecord().
    if (image == nullptr) {
        kq_file_close(h);
        return nullptr;
    }
    std::memset(image, 0, sizeof *image);
    image->handle = h;
    size_t length = std::strlen(filevirtualname);
    image->name = static_cast<char *>(kq_mem_copyalloc(filevirtualname, static_cast<int>(length + 1)));
    bool found = true;
    // offset is overwritten with the start read from the container's end, which then has to pass
    // the same range test as a caller's value.
    if (offset == -1) {
        found = size >= kq_filevirtual_trailersize;
        kq_file_seek(h, size - kq_filevirtual_trailersize, 0);
        found = found && kq_file_readint(h, &offset) == kq_filevirtual_trailersize;
        kq_file_seek(h, 0, 0);
    }
    // A start that leaves no room for a header lies outside the image.
    if (!found || offset < 0 || static_cast<int64_t>(offset) + kq_filevirtual_headersize > size ||
        kq_filechunck_openread(h, size, "FVRT", offset) < 0) {
        freerecord(image);
        return nullptr;
    }
    int version = readversion(h, size);
    kq_tstringarray *directory = nullptr;
    int64_t first = 0;
    int64_t end = 0;
    if (version >= 0 && haschunk(h, size, "FILE", &first, &end)) {
        // Older images mounted without a cipher hold the directory directly as a string-table
        // chunk; newer ones wrap it even when crypttype is 0.
        if (version > kq_filevirtual_versionoldform || crypttype != 0) {
            directory = loadwrapped(h, size, password, crypttype);
            // Probing for "SARR" again tells a directory that would not load, which is warned
            // about, from one that is absent.
            if (directory == nullptr && haschunk(h, size, "SARR"))
                warn2("kq_filevirtual_insert() error: file allocation not found, wrong password:", filevirtualname);
        } else {
            directory = kq_stringarray_loadchunck(h, size, 0);
        }
    }
    // Reached on each path once "FVRT" is open, and before freerecord() may close the file itself.
    kq_filechunck_close(h);
    if (directory != nullptr && !relocate(directory, offset, first, end)) {
        kq_stringarray_free(directory);
        directory = nullptr;
    }
    if (directory == nullptr) {
        freerecord(image);
        return nullptr;
    }
    image->directory = directory;
    return image;
}

void kq_filevirtual_delete(kq_tfilevirtual *image)
{
    // The pointer is looked up before the record is touched, so one the table does not know is
    // ignored.
    if (image == nullptr || mounts == nullptr || kq_xarray_getcellindex(mounts, image) < 0)
        return;
    // The owner's cleanup runs while the record, its handle and its directory are still whole.
    if (image->parentclass != nullptr && image->deleteparentclass != nullptr)
        image->deleteparentclass(image->parentclass);
    freerecord(image);
}

// Searches from the newest mount to the oldest, so a later image hides files of the same name in
// earlier ones. A miss also sets index to 0, so only the returned pointer tells success.
kq_tfilevirtual *kq_filevirtual_findfile(const char *name, int *index)
{
    if (index != nullptr)
        *index = 0;
    for (int i = mountcount() - 1; i >= 0; i--) {
        kq_tfilevirtual *image = mountat(i);
        int e = kq_filevirtual_getnamedfile(image, name);
        if (e != -1) {
            if (index != nullptr)
                *index = e;
            return image;
        }
    }
    return nullptr;
}

int kq_filevirtual_getnamedfile(kq_tfilevirtual *image, const char *filename)
{
    if (image == nullptr || filename == nullptr)
        return -1;
    return kq_stringarray_getstringindexcase(image->directory, filename);
}

int kq_filevirtual_getfilesize(kq_tfilevirtual *image, int index)
{
    return inrange(image, index) ? kq_stringarray_getuservalue(image->directory, index) : 0;
}

// Counts from the start of the container, as relocate() has already added the image's own start;
// it can go straight into a seek on the image's handle.
int kq_filevirtual_getfileoffset(kq_tfilevirtual *image, int index)
{
    return inrange(image, index) ? kq_stringarray_getuserid(image->directory, index) : 0;
}

// The text belongs to the directory and lasts only until the image is unmounted.
char *kq_filevirtual_getfilename(kq_tfilevirtual *image, int index)
{
    return inrange(image, index) ? kq_stringarray_getstring(image->directory, index) : nullptr;
}

int kq_filevirtual_getnbfile(kq_tfilevirtual *image)
{
    return image != nullptr ? kq_stringarray_getnbstring(image->directory) : 0;
}

int kq_filevirtual_getnbfilevirtual()
{
    return mountcount();
}

// Index 0 is the oldest mount, the reverse of the order in which the lookups by name search.
kq_tfilevirtual *kq_filevirtual_getindexedfilevirtual(int index)
{
    return mountat(index);
}

// When one container is mounted more than once, the newest mount is returned.
kq_tfilevirtual *kq_filevirtual_getnamedfilevirtual(const char *filevirtualname)
{
    if (filevirtualname == nullptr)
        return nullptr;
    for (int i = mountcount() - 1; i >= 0; i--)
        if (kq_str_cmpcase(mountat(i)->name, filevirtualname) == 0)
            return mountat(i);
    return nullptr;
}

char *kq_filevirtual_getname(kq_tfilevirtual *image)
{
    return image != nullptr ? image->name : nullptr;
}

int kq_filevirtual_gethandle(kq_tfilevirtual *image)
{
    return image != nullptr ? image->handle : 0;
}

// Neither closes the old handle nor fails its windows; unmounting later closes whichever handle is
// set then.
void kq_filevirtual_sethandle(kq_tfilevirtual *image, int handle)
{
    if (image != nullptr)
        image->handle = handle;
}

void *kq_filevirtual_getparentclass(kq_tfilevirtual *image)
{
    return image != nullptr ? image->parentclass : nullptr;
}

// Replaces the pair without running an earlier cleanup function. At unmounting the function is
// called only when both pointers are set.
void kq_filevirtual_setparentclass(kq_tfilevirtual *image, void *parentclass,
                                   kq_tdeleteparentclass deleteparentclass)
{
    if (image == nullptr)
        return;
    image->parentclass = parentclass;
    image->deleteparentclass = deleteparentclass;
}

// ---- extraction and directory ciphers ----

void kq_filevirtual_extract(const char *filename)
{
    if (filename == nullptr || filename[0] == 0)
        return;
    kq_tstr extension = {};
    kq_str_getfileextension(extension, filename);
    // "dat" and "dsk" files are read as images from their first byte; others, such as "game.exe",
    // are expected to end in the trailer of an attached image.
    int offset = kq_str_cmpcase(extension, "dat") == 0 || kq_str_cmpcase(extension, "dsk") == 0 ? 0 : -1;
    // This is an ordinary mount, so lookups by name can find the image until the delete at the
    // end.
    kq_tfilevirtual *image = kq_filevirtual_insert(filename, offset, "", 0);
    if (image == nullptr)
        return;
    auto *buffer = static_cast<uint8_t *>(kq_mem_alloc(kq_filevirtual_copyblock));
    int n = kq_filevirtual_getnbfile(image);
    for (int i = 0; i < n; i++) {
        kq_tstr name = {};
        kq_str_copy(name, kq_filevirtual_getfilename(image, i));
        if (!safename(name)) {
            warn("kq_filevirtual_extract() warning: unsafe stored name refused.");
            continue;
        }
        // Read by index from this image: by name, a memory file or a newer
        // mount of the same name would be served instead.
        int size = kq_filevirtual_getfilesize(image, i);
        char temporary[kq_file_namesize];
        int out = -1;
        kq_file_opensave(name, &out, temporary);
        // A file that cannot be created is skipped and the rest still follow.
        if (out < 0)
            continue;
        say("Extracting ", name);
        showconsol();
        int h = image->handle;
        // Needed for each file, since skipped entries are never read and leave the position short
        // of the next one.
        kq_file_seek(h, kq_filevirtual_getfileoffset(image, i), 0);
        copybytes(h, size, buffer, [out](const uint8_t *b, int k) { kq_file_write(out, b, k); });
        kq_file_closesave(out, name, temporary);
    }
    kq_mem_dealloc(buffer);
    kq_filevirtual_delete(image);
}

// Nothing written to the image marks its directory as ciphered, so the caller has to keep track of
// the password and type and of how often this was applied.
void kq_filevirtual_encrypt(const char *filename, const char *password, int crypttype)
{
    recipher(filename, password, crypttype, true);
}

// Also fits a directory ciphered by kq_filevirtual_createclose(), as both start from the same
// seed. The password is not checked: a wrong one rewrites the directory with unusable bytes.
void kq_filevirtual_decrypt(const char *filename, const char *password, int crypttype)
{
    recipher(filename, password, crypttype, false);
}
