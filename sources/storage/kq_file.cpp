// The file layer: the open-file table, the read-ahead window of disk
// handles, typed values, memory files, whole-file and directory operations
// and stepped asynchronous reads.
#include "kq_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "kq_array.h"
#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_dsp.h"
#include "kq_field.h"
#include "kq_filechunck.h"
#include "kq_filevirtual.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_sys.h"

// Holds the open-file table, the memory-file table and the default window size, reached below
// through the alias g. Both tables grow and shrink through the address of their pointer, so an
// element pointer taken before an insert or removal must not be used after it.
kq_tfileglobal ptr_tfileglobal;
// Outcome flag, 0 or -1, cleared and set again by the calls below. A transfer of zero bytes
// returns before touching it, so an earlier failure can still show.
int kq_file_error;

namespace {

constexpr int kq_file_namemax = kq_file_namesize - 1;
constexpr int kq_file_copyblock = 65536;
constexpr char kq_file_envcontrol[] = "envvar";
constexpr char kq_file_backupsuffix[] = ".bak";

// Lets one read path serve both the ordinary and the asynchronous driver read; kq_file_read and
// kq_file_asyncstart choose which one goes in.
typedef int (*kq_tfilehostread)(void *file, void *buffer, int n);

kq_tfileglobal &g = ptr_tfileglobal;

kq_tfilehandle *kq_file_slot(int h)
{
    return h >= 0 && h < g.nbhandle ? &g.handles[h] : nullptr;
}

// Gives null for a bad number and for a handle that has failed. A closed slot below an open one
// still exists and can pass, so read, write and seek rely on the default branch of their switch to
// do nothing with it.
kq_tfilehandle *kq_file_usable(int h)
{
    kq_tfilehandle *s = kq_file_slot(h);
    return s != nullptr && s->status == kq_file_statusok ? s : nullptr;
}

void kq_file_fail(kq_tfilehandle *s)
{
    s->status = kq_file_statusfailed;
    kq_file_error = -1;
}

// lo wins over hi: a range that closed (bytes gone under the handle) gives lo.
int kq_file_clamp(int64_t v, int64_t lo, int64_t hi)
{
    if (v > hi)
        v = hi;
    return static_cast<int>(v < lo ? lo : v);
}

// A name that does not end inside its 512-byte buffer would open a cut
// name, another file.
bool kq_file_namefits(const char *name)
{
    return name != nullptr && name[0] != 0 && strnlen(name, kq_file_namesize) < kq_file_namesize;
}

// The copy every path-taking operation works on.
bool kq_file_expand(char *path, const char *name)
{
    if (!kq_file_namefits(name))
        return false;
    // kq_str_copy takes the destination first, while kq_dsp_move takes the source first; both
    // occur side by side below. path must hold kq_file_namesize characters.
    kq_str_copy(path, name);
    kq_file_convertenvvarname(path);
    return true;
}

// ---- memory-file table ----

kq_txarray *kq_file_membytes(int e)
{
    return e >= 0 && e < g.nbmemory ? g.memories[e].bytes : nullptr;
}

int kq_file_memcount(int e)
{
    if (e >= 0 && e < g.nbmemory && g.memories[e].borrowed != nullptr)
        return g.memories[e].borrowedsize;
    return kq_xarray_getnbcell(kq_file_membytes(e));
}

const uint8_t *kq_file_memdata(int e)
{
    if (e >= 0 && e < g.nbmemory && g.memories[e].borrowed != nullptr)
        return g.memories[e].borrowed;
    return static_cast<const uint8_t *>(kq_xarray_getptrcell(kq_file_membytes(e)));
}

// The entry's own bytes, writable: borrowed bytes are copied in first.
kq_txarray *kq_file_ownbytes(int e)
{
    kq_txarray *bytes = kq_file_membytes(e);
    if (bytes == nullptr || g.memories[e].borrowed == nullptr)
        return bytes;
    // Pointer and count are saved and cleared before the array is filled, as kq_file_memcount
    // would otherwise go on reporting the lent bytes. The lender's memory is read here, not
    // written or freed.
    const uint8_t *from = g.memories[e].borrowed;
    const int n = g.memories[e].borrowedsize;
    g.memories[e].borrowed = nullptr;
    g.memories[e].borrowedsize = 0;
    kq_xarray_setnbcellnz(bytes, n);
    kq_dsp_move(from, kq_xarray_getptrcell(bytes), n);
    return bytes;
}

uint8_t *kq_file_ownmemdata(int e)
{
    return static_cast<uint8_t *>(kq_xarray_getptrcell(kq_file_ownbytes(e)));
}

// A name may occur more than once. Opening, killing and uninstalling use the entry added last, so
// a new one hides an older one of the same name until it is removed.
int kq_file_findnewest(const char *name)
{
    if (name == nullptr)
        return -1;
    for (int i = g.nbmemory - 1; i >= 0; i--)
        if (kq_str_cmpcase(name, g.memories[i].name) == 0)
            return i;
    return -1;
}

int kq_file_findoldest(const char *name)
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < g.nbmemory; i++)
        if (kq_str_cmpcase(name, g.memories[i].name) == 0)
            return i;
    return -1;
}

int kq_file_appendentry(const char *name)
{
    // Longer names are cut to fit kq_file_namesize with their terminator. The entry lands at the
    // end, so it is at once the newest, and the indices of existing entries do not move.
    size_t n = strnlen(name, kq_file_namemax);
    auto *e = static_cast<kq_tfilememoryentry *>(kq_array_insertcellenddebug(
        &g.nbmemory, reinterpret_cast<void **>(&g.memories), sizeof(kq_tfilememoryentry), __FILE__, __LINE__));
    e->name = static_cast<char *>(kq_mem_alloc(static_cast<unsigned>(n + 1)));
    kq_dsp_move(name, e->name, static_cast<int>(n));
    e->name[n] = 0;
    e->bytes = kq_xarray_newfastarray(1);
    e->borrowed = nullptr;
    e->borrowedsize = 0;
    return g.nbmemory - 1;
}

// Handles on the removed entry fail (their bytes are gone); handles on newer
// entries follow them down one position.
void kq_file_removeentry(int e)
{
    if (e < 0 || e >= g.nbmemory)
        return;
    kq_mem_dealloc(g.memories[e].name);
    kq_xarray_free(g.memories[e].bytes);
    kq_array_deletecelldebug(&g.nbmemory, reinterpret_cast<void **>(&g.memories), sizeof(kq_tfilememoryentry), e,
                             __FILE__, __LINE__);
    for (int i = 0; i < g.nbhandle; i++) {
        kq_tfilehandle &s = g.handles[i];
        if (s.kind != kq_file_kindmemory)
            continue;
        // Removing entry 2 leaves a handle on entry 1 as it is, fails one on 2 and moves one on 5
        // to 4.
        if (s.entry == e)
            s.status = kq_file_statusfailed;
        else if (s.entry > e)
            s.entry--;
    }
}

// ---- opening on an expanded path ----

void kq_file_removelast()
{
    kq_array_deletecellenddebug(&g.nbhandle, reinterpret_cast<void **>(&g.handles), sizeof(kq_tfilehandle),
                                __FILE__, __LINE__);
}

// Looks for the name in the memory files, then, for mode 1, in the mounted images, and last on
// disk; the first hit wins. The slot is appended before the search, and a failure takes it off
// again, which works because it is still the last one.
void kq_file_openpath(const char *path, int *handle, int mode)
{
    auto *s = static_cast<kq_tfilehandle *>(kq_array_insertcellenddebug(
        &g.nbhandle, reinterpret_cast<void **>(&g.handles), sizeof(kq_tfilehandle), __FILE__, __LINE__));
    int h = g.nbhandle - 1;
    s->mode = mode;
    s->cachesize = g.cachesize;
    // -1 means the window is empty and the host file stands at the handle's own position.
    // Otherwise cachecursor is the file offset of the next byte, and the host stands behind the
    // bytes already read into the window.
    s->cachecursor = -1;
    kq_file_error = 0;
    *handle = h;
    if (mode != 0 && mode != 1)
        return;
    int e = kq_file_findnewest(path);
    if (e >= 0) {
        s->kind = kq_file_kindmemory;
        s->entry = e;
        s->size = kq_file_memcount(e);
        return;
    }
    // Reads look into the mounted images, newest first; a name found there
    // opens as a window of its container.
    if (mode == 1) {
        int index = 0;
        kq_tfilevirtual *image = kq_filevirtual_findfile(path, &index);
        if (image != nullptr) {
            int container = kq_filevirtual_gethandle(image);
            // The container's number may have been closed and given to the slot just added.
            // Reading such a window would seek and read through itself.
            if (kq_file_usable(container) == nullptr || container == h) {
                kq_file_removelast();
                kq_file_error = -1;
                *handle = -1;
                return;
            }
            s->kind = kq_file_kindwindow;
            s->container = container;
            s->entry = index;
            s->windowoffset = kq_filevirtual_getfileoffset(image, index);
            s->size = kq_filevirtual_getfilesize(image, index);
            return;
        }
    }
    kq_driver_fileasyncstop();
    int size = 0;
    void *f = kq_driver_fileopen(path, mode, &size);
    if (f == nullptr) {
        kq_file_removelast();
        kq_file_error = -1;
        *handle = -1;
        return;
    }
    s->kind = kq_file_kinddisk;
    s->driverfile = f;
    s->size = size < 0 ? 0 : size;
}

int kq_file_getsizepath(const char *path)
{
    int e = kq_file_findoldest(path);
    if (e >= 0)
        return kq_file_memcount(e);
    int index = 0;
    if (kq_tfilevirtual *image = kq_filevirtual_findfile(path, &index))
        return kq_filevirtual_getfilesize(image, index);
    int h = -1;
    kq_file_openpath(path, &h, 1);
    if (h < 0)
        return 0;
    kq_file_seek(h, 0, 2);
    int n = kq_file_getpos(h);
    kq_file_close(h);
    return n;
}

void kq_file_killpath(const char *path)
{
    int e = kq_file_findnewest(path);
    // A memory file is emptied but stays installed, and a disk file of the same name is not
    // touched. Open handles keep their entry and find the bytes gone at the next read.
    if (e >= 0) {
        g.memories[e].borrowed = nullptr;
        g.memories[e].borrowedsize = 0;
        kq_xarray_deleteall(g.memories[e].bytes);
        return;
    }
    kq_driver_fileasyncstop();
    kq_driver_filekill(path);
}

// ---- the read-ahead window ----

// A host read that delivers less than the file should still hold means the
// file shrank under the handle: the handle's size follows it down.
int kq_file_hostread(kq_tfilehandle *s, kq_tfilehostread hostread, void *buffer, int n, int64_t at)
{
    if (n <= 0)
        return 0;
    // Bytes are expected only as far as size reaches. With size 1000 and a read of 200 at 900, 100
    // are expected; if 40 arrive, size drops to 940. The host must already stand at offset at,
    // since nothing here seeks.
    int got = kq_file_clamp(hostread(s->driverfile, buffer, n), 0, n);
    int expected = kq_file_clamp(s->size - at, 0, n);
    if (got < expected)
        s->size = static_cast<int>(at + got);
    return got;
}

void kq_file_shiftwindow(kq_tfilehandle *s, kq_tfilehostread hostread, int q)
{
    // Drops the first q bytes, moves the rest down and refills the top from the host, which stands
    // at the old window end. cachebase moves by q, while cachecursor, an absolute offset, needs no
    // change.
    int z = s->cachesize;
    kq_dsp_move(s->cachebuffer + q, s->cachebuffer, z - q);
    kq_file_hostread(s, hostread, s->cachebuffer + z - q, q, static_cast<int64_t>(s->cachebase) + z);
    s->cachebase += q;
}

int kq_file_directread(kq_tfilehandle *s, kq_tfilehostread hostread, uint8_t *out, int m)
{
    int got = kq_file_hostread(s, hostread, out, m, s->position);
    s->position += got;
    return got;
}

int kq_file_diskread(kq_tfilehandle *s, uint8_t *out, int m, kq_tfilehostread hostread)
{
    int z = s->cachesize;
    // With an empty window, reads of at least a quarter of its size go straight to the host: for z
    // = 4096 that is 1024 bytes and up. A size of 0 makes the limit 0, so such a handle never
    // fills a window.
    if (s->cachecursor < 0) {
        if (m >= z / 4)
            return kq_file_directread(s, hostread, out, m);
        if (s->cachebuffer == nullptr)
            s->cachebuffer = static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(z)));
        // Without a buffer the read goes to the host as a large one would.
        if (s->cachebuffer == nullptr)
            return kq_file_directread(s, hostread, out, m);
        s->cachebase = s->position;
        if (s->cachebase >= s->size)
            return 0;
        int want = s->size - s->cachebase < z ? s->size - s->cachebase : z;
        kq_file_hostread(s, hostread, s->cachebuffer, want, s->cachebase);
        // Bounded again because the host read just above may have lowered size.
        m = kq_file_clamp(m, 0, s->size - s->position);
        kq_dsp_move(s->cachebuffer, out, m);
        s->cachecursor = s->cachebase + m;
        s->position += m;
        return m;
    }
    int64_t end = static_cast<int64_t>(s->cachebase) + z;
    if (s->cachecursor + m < end) {
        // Mostly a chunk header or a value: a plain copy, the caller's
        // buffer never lies in the window.
        std::memcpy(out, s->cachebuffer + (s->cachecursor - s->cachebase), static_cast<size_t>(m));
        s->cachecursor += m;
        // Refilling starts halfway through. With z = 4096 an offset of 2100 shifts by 1024 and
        // leaves the cursor at 1076, and 3100 shifts by 2048 and leaves 1052, so bytes before the
        // cursor remain for short steps back.
        int d = s->cachecursor - s->cachebase;
        if (d >= 3 * (z / 4))
            kq_file_shiftwindow(s, hostread, z / 2);
        else if (d >= z / 2)
            kq_file_shiftwindow(s, hostread, z / 4);
        s->position += m;
        return m;
    }
    // The read reaches the window's end. With base 0, z = 4096, the cursor at 4000 and m = 500, k
    // = 96 bytes come from the window and 404 from the host. The window is then dropped, because
    // the host again stands at the handle's position.
    int k = static_cast<int>(end - s->cachecursor);
    kq_dsp_move(s->cachebuffer + (s->cachecursor - s->cachebase), out, k);
    int got = kq_file_hostread(s, hostread, out + k, m - k, end);
    s->cachecursor = -1;
    s->position += k + got;
    return k + got;
}

int kq_file_readwith(int h, void *buffer, int n, kq_tfilehostread hostread)
{
    if (n == 0)
        return 0;
    kq_file_error = 0;
    kq_tfilehandle *s = kq_file_usable(h);
    if (s == nullptr || buffer == nullptr) {
        kq_file_error = -1;
        return 0;
    }
    if (n < 0)
        return 0;
    int m = kq_file_clamp(n, 0, static_cast<int64_t>(s->size) - s->position);
    switch (s->kind) {
    case kq_file_kindwindow: {
        int got = 0;
        // Other windows of the container may have moved it since.
        if (m > 0 && s->container != h) {
            kq_file_seek(s->container, kq_file_clamp(static_cast<int64_t>(s->windowoffset) + s->position, 0, INT_MAX),
                         0);
            got = kq_file_readwith(s->container, buffer, m, hostread);
        }
        s = &g.handles[h];
        if (got <= 0) {
            kq_file_fail(s);
            return 0;
        }
        s->position += got;
        return got;
    }
    case kq_file_kindmemory: {
        // The bytes may have been emptied or cut since the open.
        m = kq_file_clamp(m, 0, static_cast<int64_t>(kq_file_memcount(s->entry)) - s->position);
        if (m > 0)
            kq_dsp_move(kq_file_memdata(s->entry) + s->position, buffer, m);
        s->position += m;
        return m;
    }
    case kq_file_kinddisk:
        kq_driver_fileasyncstop();
        return kq_file_diskread(s, static_cast<uint8_t *>(buffer), m, hostread);
    default:
        return 0;
    }
}

// ---- typed values ----

template <typename T>
int kq_file_writevalue(int h, T value)
{
    return kq_file_write(h, &value, static_cast<int>(sizeof value));
}

// The local stays 0 unless it arrives whole.
template <typename T>
int kq_file_readvalue(int h, T *value)
{
    *value = T{};
    T v{};
    int r = kq_file_read(h, &v, static_cast<int>(sizeof v));
    if (r == static_cast<int>(sizeof v))
        *value = v;
    return r;
}

// T fixes the stored width and sign, R the type the caller receives. The byte 0xFF read as int8_t
// gives -1 and as uint8_t 255. An incomplete read stores 0.
template <typename T, typename R>
int kq_file_readas(int h, R *out)
{
    if (out == nullptr) {
        kq_file_error = -1;
        return 0;
    }
    T v{};
    int r = kq_file_readvalue(h, &v);
    *out = static_cast<R>(v);
    return r;
}

// ---- block copy of the whole-file operations ----

// Only the bytes the source delivered are written: a source that shrank
// would otherwise put stale buffer bytes into the target.
void kq_file_blockcopy(int source, int target, int count)
{
    // Takes over both handles and closes them in any case, also when one failed to open, since
    // kq_file_close ignores negative numbers. A count of 150000 goes in pieces of 65536, 65536 and
    // 18928.
    if (source >= 0 && target >= 0) {
        void *buffer = kq_mem_alloc(kq_file_copyblock);
        for (int left = count; left > 0;) {
            int n = left < kq_file_copyblock ? left : kq_file_copyblock;
            int got = kq_file_read(source, buffer, n);
            if (got > 0)
                kq_file_write(target, buffer, got);
            // Counts down by what was asked for, so a source that delivers nothing cannot keep the
            // loop running.
            left -= n;
        }
        kq_mem_dealloc(buffer);
    }
    kq_file_close(source);
    kq_file_close(target);
}

// Two paths that the host would take for one file: the driver's separator
// rules, leading "./" parts and ASCII case (memory files and the host's
// case retry both fold it).
bool kq_file_samefile(const char *a, const char *b)
{
    char x[kq_file_namesize];
    char y[kq_file_namesize];
    kq_str_copy(x, a);
    kq_str_copy(y, b);
    kq_driver_convertnametofilesystem(x);
    kq_driver_convertnametofilesystem(y);
    const char *p = x;
    const char *q = y;
    while (p[0] == '.' && p[1] == '/')
        p += 2;
    while (q[0] == '.' && q[1] == '/')
        q += 2;
    return kq_str_cmpcase(p, q) == 0;
}

} // namespace

// ---- handles ----

void kq_file_open(const char *name, int *handle, int mode)
{
    if (handle == nullptr) {
        kq_file_error = -1;
        return;
    }
    char path[kq_file_namesize];
    if (!kq_file_expand(path, name)) {
        kq_file_error = -1;
        *handle = -1;
        return;
    }
    kq_file_openpath(path, handle, mode);
}

void kq_file_close(int handle)
{
    if (handle < 0)
        return;
    kq_file_error = 0;
    kq_tfilehandle *s = kq_file_slot(handle);
    if (s == nullptr)
        return;
    // A later file given the same number must not see these as parents.
    kq_filechunck_purge(handle);
    // A failure earlier in the handle's life shows here, after the reset above; kq_file_closesave
    // relies on it to find out whether the writes went through.
    if (s->status != kq_file_statusok)
        kq_file_error = -1;
    if (s->kind == kq_file_kinddisk) {
        kq_driver_fileasyncstop();
        kq_driver_fileclose(s->driverfile);
        s->driverfile = nullptr;
        kq_mem_dealloc(s->cachebuffer);
        s->cachebuffer = nullptr;
        s->cachecursor = -1;
    }
    s->kind = kq_file_kindclosed;
    // Handle numbers are table positions, so only closed slots at the end can go. With 0, 1 and 2
    // open, closing 1 keeps its slot, and closing 2 then removes both.
    while (g.nbhandle > 0 && g.handles[g.nbhandle - 1].kind == kq_file_kindclosed)
        kq_file_removelast();
}

int kq_file_getpos(int handle)
{
    kq_file_error = 0;
    kq_tfilehandle *s = kq_file_usable(handle);
    if (s == nullptr) {
        kq_file_error = -1;
        return 0;
    }
    return s->position;
}

int kq_file_getsize(const char *name)
{
    if (name == nullptr || name[0] == 0)
        return 0;
    char path[kq_file_namesize];
    if (!kq_file_expand(path, name)) {
        kq_file_error = -1;
        return 0;
    }
    return kq_file_getsizepath(path);
}

// Replaces $name$ by the value of each settings key whose control is envvar, in place in a buffer
// of kq_file_namesize characters. Keys are tried in index order on the result so far, so a value
// inserted by one key can hold a name that a later key replaces.
void kq_file_convertenvvarname(char *path)
{
    if (path == nullptr || std::memchr(path, '$', strnlen(path, kq_file_namesize)) == nullptr)
        return;
    kq_tfield *field = kq_sys_getfield();
    int nbkey = kq_field_getnbkey(field);
    for (int i = 0; i < nbkey; i++) {
        if (kq_str_cmpcase(kq_field_getindexedkeycontrol(field, i), kq_file_envcontrol) != 0)
            continue;
        char pattern[kq_file_namesize] = "$";
        kq_str_append(pattern, kq_field_getindexedkeyname(field, i));
        kq_str_append(pattern, "$");
        const char *value = kq_field_getindexedkeyvalue(field, i);
        int patternsize = kq_str_getsize(pattern);
        // Each occurrence once, left to right: the inserted value is not
        // searched again, so a value holding the pattern cannot loop.
        char out[kq_file_namesize] = "";
        char rest[kq_file_namesize];
        kq_str_copy(rest, path);
        const char *p = rest;
        bool found = false;
        // For $home$/a.txt and a value of /data, k is 0, so the head is empty, the value is
        // appended and p moves on by the 6 pattern characters; the rest, /a.txt, is appended after
        // the loop.
        for (int k; (k = kq_str_findcase(p, pattern)) >= 0; p += k + patternsize) {
            found = true;
            char head[kq_file_namesize];
            kq_dsp_move(p, head, k);
            head[k] = 0;
            kq_str_append(out, head);
            kq_str_append(out, value);
        }
        if (!found)
            continue;
        kq_str_append(out, p);
        kq_str_copy(path, out);
    }
}

// ---- bytes ----

int kq_file_read(int handle, void *buffer, int n)
{
    return kq_file_readwith(handle, buffer, n, kq_driver_fileread);
}

// Gives a pointer into a memory file's bytes and moves the position as a read would. It is all or
// nothing: too few bytes give null with the position unchanged, so the caller can still use
// kq_file_read. The pointer must not be used after the entry's bytes change or the entry is
// removed.
const void *kq_file_readinplace(int handle, int n)
{
    kq_tfilehandle *s = kq_file_usable(handle);
    if (s == nullptr || s->kind != kq_file_kindmemory || n <= 0)
        return nullptr;
    // The same bound a read meets: the handle's size and the bytes still there.
    int64_t left = std::min<int64_t>(s->size, kq_file_memcount(s->entry)) - s->position;
    if (n > left)
        return nullptr;
    kq_file_error = 0;
    const uint8_t *bytes = kq_file_memdata(s->entry) + s->position;
    s->position += n;
    return bytes;
}

int kq_file_write(int handle, const void *buffer, int n)
{
    if (n == 0)
        return 0;
    kq_file_error = 0;
    kq_tfilehandle *s = kq_file_usable(handle);
    if (s == nullptr || s->mode != 0 || buffer == nullptr || n < 0) {
        kq_file_error = -1;
        return 0;
    }
    switch (s->kind) {
    case kq_file_kindwindow:
        kq_file_error = -1;
        return 0;
    case kq_file_kindmemory: {
        // Computed in 64 bits, so a position near the int limit cannot wrap before the check
        // against INT_MAX.
        int64_t need = static_cast<int64_t>(s->position) + n;
        kq_txarray *bytes = kq_file_ownbytes(s->entry);
        if (need > INT_MAX || bytes == nullptr) {
            kq_file_error = -1;
            return 0;
        }
        // Grown to cover the write wherever it starts, also past bytes
        // emptied since the open.
        if (need > kq_xarray_getnbcell(bytes))
            kq_xarray_setnbcell(bytes, static_cast<int>(need));
        kq_dsp_move(buffer, kq_file_ownmemdata(s->entry) + s->position, n);
        s->position += n;
        if (s->position > s->size)
            s->size = s->position;
        return n;
    }
    case kq_file_kinddisk: {
        kq_driver_fileasyncstop();
        // The host stands at the end of the window, not where the caller is, so it goes back to
        // the cursor first. The window is dropped, as its bytes would no longer match the file.
        if (s->cachecursor >= 0) {
            if (kq_driver_fileseek(s->driverfile, s->cachecursor, 0) != 0) {
                kq_file_fail(s);
                return 0;
            }
            s->cachecursor = -1;
        }
        int w = kq_file_clamp(kq_driver_filewrite(s->driverfile, buffer, n), 0, n);
        s->position += w;
        if (w != n)
            kq_file_fail(s);
        if (s->position > s->size)
            s->size = s->position;
        return w;
    }
    default:
        return 0;
    }
}

// origin is 0 for the start, 1 for the current position and 2 for the end. Targets outside the
// file are pulled to its bounds without an error: at position 90 of 100, a step of 30 ends at 100
// and one of -200 at 0.
void kq_file_seek(int handle, int offset, int origin)
{
    kq_file_error = 0;
    kq_tfilehandle *s = kq_file_usable(handle);
    if (s == nullptr || origin < 0 || origin > 2) {
        kq_file_error = -1;
        return;
    }
    int64_t size = s->size;
    int64_t pos = s->position;
    int64_t off = offset;
    int64_t target;
    if (origin == 0) {
        target = off < 0 ? 0 : (off > size ? size : off);
    } else if (origin == 1) {
        if (pos + off > size)
            off = size - pos;
        if (pos + off < 0)
            off = -pos;
        target = pos + off;
    } else {
        off = off > 0 ? 0 : (off < -size ? -size : off);
        target = size + off;
    }
    switch (s->kind) {
    case kq_file_kindmemory:
        // The end is that of the bytes now held, which another handle may have changed since size
        // was taken.
        if (origin == 2)
            target = kq_file_memcount(s->entry) + off;
        s->position = kq_file_clamp(target, 0, INT_MAX);
        return;
    case kq_file_kindwindow: {
        s->position = kq_file_clamp(target, 0, size);
        if (s->container == handle) {
            kq_file_error = -1;
            return;
        }
        kq_file_seek(s->container, kq_file_clamp(static_cast<int64_t>(s->windowoffset) + s->position, 0, INT_MAX),
                     0);
        return;
    }
    case kq_file_kinddisk: {
        kq_driver_fileasyncstop();
        s->position = static_cast<int>(target);
        int64_t base = s->cachebase;
        int64_t end = base + s->cachesize;
        bool hostseek = true;
        // Inside the window only the cursor moves and the host stays where it is. With base 4096
        // and a window of 4096 bytes, targets 4096 to 8191 are inside; 8192 drops the window and
        // seeks the host.
        if (s->cachecursor >= 0) {
            if (target == s->cachecursor)
                return;
            // Its first byte included: readers step back to a chunk's
            // header at the window's start.
            if (target >= base && target < end) {
                s->cachecursor = static_cast<int>(target);
                hostseek = false;
            } else {
                s->cachecursor = -1;
            }
        }
        // Positioned from the start: the same place as the relative moves,
        // and right even when the host's end is not the handle's size.
        if (hostseek && kq_driver_fileseek(s->driverfile, static_cast<int>(target), 0) != 0)
            kq_file_fail(s);
        return;
    }
    default:
        return;
    }
}

// Puts the host file back in line with the handle's position and empties the window. The buffer is
// kept for later reads and freed by kq_file_close.
void kq_file_resetcache(int handle)
{
    kq_tfilehandle *s = kq_file_usable(handle);
    if (s == nullptr) {
        kq_file_error = -1;
        return;
    }
    if (s->kind != kq_file_kinddisk)
        return;
    kq_driver_fileasyncstop();
    if (s->cachecursor < 0)
        return;
    if (kq_driver_fileseek(s->driverfile, s->cachecursor, 0) != 0) {
        kq_file_fail(s);
        return;
    }
    s->cachecursor = -1;
}

void kq_file_setcachesize(int bytes)
{
    // Rounded down to a multiple of 4, so that half and quarter windows are exact: 4099 becomes
    // 4096. Handles already open keep the size they copied.
    g.cachesize = bytes < 0 ? 0 : (bytes & ~3);
}

int kq_file_getcachesize()
{
    return g.cachesize;
}

// ---- typed values ----

int kq_file_writeint8(int handle, int value)
{
    // Both signs share one stored form: 200 is written as 0xC8 and comes back as -56 from
    // kq_file_readint8 and as 200 from kq_file_readuint8.
    return kq_file_writevalue(handle, static_cast<int8_t>(static_cast<uint8_t>(value)));
}
int kq_file_readint8(int handle, int *value)
{
    return kq_file_readas<int8_t>(handle, value);
}
int kq_file_readuint8(int handle, int *value)
{
    return kq_file_readas<uint8_t>(handle, value);
}
int kq_file_writeint16(int handle, int value)
{
    return kq_file_writevalue(handle, static_cast<int16_t>(static_cast<uint16_t>(value)));
}
int kq_file_readint16(int handle, int *value)
{
    return kq_file_readas<int16_t>(handle, value);
}
int kq_file_readuint16(int handle, int *value)
{
    return kq_file_readas<uint16_t>(handle, value);
}
int kq_file_writeint32(int handle, int value)
{
    return kq_file_writevalue(handle, static_cast<int32_t>(value));
}
int kq_file_readint32(int handle, int *value)
{
    return kq_file_readas<int32_t>(handle, value);
}
int kq_file_readuint32(int handle, int *value)
{
    return kq_file_readas<int32_t>(handle, value);
}
int kq_file_writeint64(int handle, int value)
{
    // Stores four bytes, and both 64-bit readers take four, so the value occupies the same space
    // as an int32 in the stream.
    return kq_file_writeint32(handle, value);
}
int kq_file_readint64(int handle, int *value)
{
    return kq_file_readint32(handle, value);
}
int kq_file_readuint64(int handle, int *value)
{
    return kq_file_readint32(handle, value);
}
int kq_file_writeint(int handle, int value)
{
    return kq_file_writeint32(handle, value);
}
int kq_file_readint(int handle, int *value)
{
    return kq_file_readint32(handle, value);
}
int kq_file_writelong(int handle, long value)
{
    // Cut to 32 bits, so the stored size does not depend on how wide long is on the platform.
    return kq_file_writevalue(handle, static_cast<int32_t>(static_cast<uint32_t>(value)));
}
int kq_file_readlong(int handle, long *value)
{
    return kq_file_readas<int32_t>(handle, value);
}
int kq_file_writevoid(int handle, const void *value)
{
    return kq_file_writevalue(handle, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value)));
}
int kq_file_readvoid(int handle, void **value)
{
    if (value == nullptr) {
        kq_file_error = -1;
        return 0;
    }
    uintptr_t v = 0;
    int r = kq_file_readas<uint32_t>(handle, &v);
    *value = reinterpret_cast<void *>(v);
    return r;
}
int kq_file_writefloat32(int handle, float value)
{
    return kq_file_writevalue(handle, value);
}
int kq_file_readfloat32(int handle, float *value)
{
    return kq_file_readas<float>(handle, value);
}
int kq_file_writefloat(int handle, float value)
{
    return kq_file_writevalue(handle, value);
}
int kq_file_readfloat(int handle, float *value)
{
    return kq_file_readas<float>(handle, value);
}
int kq_file_writefloat64(int handle, float value)
{
    return kq_file_writevalue(handle, static_cast<double>(value));
}
int kq_file_readfloat64(int handle, float *value)
{
    return kq_file_readas<double>(handle, value);
}
int kq_file_writecpu(int handle, const void *buffer, int n)
{
    return kq_file_write(handle, buffer, n);
}
int kq_file_readcpu(int handle, void *buffer, int n)
{
    return kq_file_read(handle, buffer, n);
}
int kq_file_writestring(int handle, const char *string)
{
    // Writes the full kq_file_namesize bytes whatever the text length, so string must point to a
    // buffer of at least that size.
    return kq_file_write(handle, string, kq_file_namesize);
}
// A stored string without its terminator, or one cut short, would run past
// the buffer in every later string operation.
int kq_file_readstring(int handle, char *string)
{
    int r = kq_file_read(handle, string, kq_file_namesize);
    if (string != nullptr) {
        if (r < kq_file_namesize)
            string[r] = 0;
        string[kq_file_namemax] = 0;
    }
    return r;
}

// ---- memory files ----

kq_txarray *kq_filememory_directcreate(const char *name)
{
    if (name == nullptr)
        return nullptr;
    // The array stays owned by the entry and goes with it; the caller fills it through the
    // returned pointer. A name already in use gets a further entry that hides the earlier one.
    int e = kq_file_appendentry(name);
    return g.memories[e].bytes;
}

int kq_filememory_directinstall(const char *name, const void *data, int n)
{
    if (name == nullptr || n < 0 || (data == nullptr && n > 0))
        return -1;
    int e = kq_file_appendentry(name);
    if (n > 0) {
        kq_xarray_setnbcellnz(g.memories[e].bytes, n);
        kq_dsp_move(data, kq_file_ownmemdata(e), n);
    }
    return 0;
}

int kq_filememory_borrowinstall(const char *name, const void *data, int n)
{
    if (name == nullptr || n < 0 || (data == nullptr && n > 0))
        return -1;
    int e = kq_file_appendentry(name);
    if (n > 0) {
        // No copy is made, so the lender must keep the bytes in place until the entry is removed
        // or emptied, or a write has copied them into its own array.
        g.memories[e].borrowed = static_cast<const uint8_t *>(data);
        g.memories[e].borrowedsize = n;
    }
    return 0;
}

// Sized from the handle it reads, so the newest entry of a shared name is
// copied whole even when the oldest is smaller.
int kq_filememory_install(const char *name)
{
    if (name == nullptr || kq_file_getsize(name) == 0)
        return 0;
    int h = -1;
    kq_file_open(name, &h, 1);
    if (kq_file_error != 0)
        return -1;
    int n = g.handles[h].size;
    if (n <= 0) {
        kq_file_close(h);
        return 0;
    }
    // The source handle was opened before this entry exists, so it still reads the old bytes even
    // though the new entry has the same name.
    int e = kq_file_appendentry(name);
    kq_xarray_setnbcell(g.memories[e].bytes, n);
    int got = kq_file_read(h, kq_file_ownmemdata(e), n);
    if (got < n)
        kq_xarray_setnbcell(g.memories[e].bytes, got);
    kq_file_close(h);
    return 1;
}

void kq_filememory_getbuffer(const char *name, void **pointer, int *size)
{
    int e = kq_file_findnewest(name);
    // The caller gets a writable pointer, so lent bytes are copied into the entry first; asking
    // for the size alone leaves them lent.
    if (pointer != nullptr)
        *pointer = e >= 0 ? kq_file_ownmemdata(e) : nullptr;
    if (size != nullptr)
        *size = e >= 0 ? kq_file_memcount(e) : 0;
}

void kq_filememory_uninstall(const char *name)
{
    kq_file_removeentry(kq_file_findnewest(name));
}

int kq_filememory_isinstalled(const char *name)
{
    return kq_file_findnewest(name) >= 0 ? 1 : 0;
}

void kq_file_openinmemory(const char *name, int *handle, int mode)
{
    if (handle == nullptr)
        return;
    *handle = -1;
    char path[kq_file_namesize];
    if ((mode != 0 && mode != 1) || !kq_file_expand(path, name)) {
        kq_file_error = -1;
        return;
    }
    // The memory file carries the expanded name, the one kq_file_open
    // compares with.
    if (kq_file_getsizepath(path) != 0)
        kq_filememory_install(path);
    else if (mode != 0)
        return;
    else
        kq_filememory_directcreate(path);
    kq_file_openpath(path, handle, mode);
}

// Mode 0 replaces the whole content: a file that had more bytes than the
// memory file would otherwise keep its old tail.
void kq_file_closeinmemory(int handle)
{
    kq_tfilehandle *s = kq_file_slot(handle);
    if (s == nullptr)
        return;
    bool failed = s->status != kq_file_statusok;
    if (failed)
        kq_file_error = -1;
    if (s->kind != kq_file_kindmemory) {
        kq_file_error = -1;
        return;
    }
    int e = s->entry;
    int mode = s->mode;
    if (failed || e < 0 || e >= g.nbmemory) {
        // The entry went away while the handle was open.
        kq_file_close(handle);
        return;
    }
    char name[kq_file_namesize];
    // Copied out because removing the entry frees its name; the bytes are duplicated below for the
    // same reason.
    kq_str_copy(name, g.memories[e].name);
    if (mode != 0) {
        kq_file_close(handle);
        kq_file_removeentry(e);
        return;
    }
    int n = kq_file_memcount(e);
    void *copy = n > 0 ? kq_mem_copyalloc(kq_file_memdata(e), n) : nullptr;
    kq_file_close(handle);
    // The entry has to go before the write-back: while it is installed, kq_file_killpath and
    // kq_file_openpath would find it in place of the disk file.
    kq_file_removeentry(e);
    kq_file_killpath(name);
    int h = -1;
    kq_file_openpath(name, &h, 0);
    kq_file_write(h, copy, n);
    kq_file_close(h);
    kq_mem_dealloc(copy);
}

// ---- whole files ----

int kq_file_load(const char *name, void **buffer)
{
    if (buffer == nullptr)
        return 0;
    int n = kq_file_getsize(name);
    if (n == 0)
        return 0;
    // The block passes to the caller, who has to free it. When the result is 0, *buffer is left as
    // it was.
    void *block = kq_mem_clearalloc(n);
    int h = -1;
    kq_file_open(name, &h, 1);
    kq_file_read(h, block, n);
    kq_file_close(h);
    *buffer = block;
    return n;
}

void kq_file_save(const char *name, const void *data, int n)
{
    if (data == nullptr || n <= 0)
        return;
    char temporary[kq_file_namesize];
    int h = -1;
    kq_file_opensave(name, &h, temporary);
    kq_file_write(h, data, n);
    kq_file_closesave(h, name, temporary);
}

// Starts a save in which a disk file is replaced only at the end: the data goes to the name plus
// .tmp. A memory file is emptied and rewritten in place, and temporary is left empty to tell
// kq_file_closesave so. handle is -1 on failure.
void kq_file_opensave(const char *name, int *handle, char *temporary)
{
    if (handle == nullptr)
        return;
    *handle = -1;
    if (temporary == nullptr)
        return;
    temporary[0] = 0;
    char path[kq_file_namesize];
    if (!kq_file_expand(path, name))
        return;
    if (kq_file_findnewest(path) < 0) {
        kq_str_copy(temporary, path);
        kq_str_append(temporary, ".tmp");
        // A path of 507 characters becomes 511 with the suffix and is refused; 506 gives 510 and
        // goes on.
        if (strnlen(temporary, kq_file_namesize) >= kq_file_namemax) {
            temporary[0] = 0; // no room for the suffix: the name would be cut
            return;
        }
        // Opening with mode 0 does not empty a file, so a leftover of an earlier save would keep
        // its tail behind shorter new content.
        kq_file_killpath(temporary);
        kq_file_openpath(temporary, handle, 0);
    } else {
        kq_file_killpath(path);
        kq_file_openpath(path, handle, 0);
    }
    if (kq_file_error != 0) {
        kq_file_close(*handle);
        *handle = -1;
    }
}

int kq_file_closesave(int handle, const char *name, const char *temporary)
{
    if (handle < 0)
        return -1;
    kq_file_close(handle);
    // Only a save whose writes all went through replaces the file. A nonzero result of
    // kq_driver_filerename counts as success; after a failure the temporary is deleted and the old
    // file stays.
    bool whole = kq_file_error == 0;
    if (temporary == nullptr || temporary[0] == 0)
        return whole ? 0 : -1;
    char path[kq_file_namesize];
    if (whole && kq_file_expand(path, name) && kq_driver_filerename(temporary, path) != 0)
        return 0;
    kq_file_killpath(temporary);
    kq_file_error = -1;
    return -1;
}

namespace {

// The names of copy, append and middle expanded; false when either cannot
// name a file.
bool kq_file_expandpair(char *src, char *dst, const char *source, const char *target)
{
    return kq_file_expand(src, source) && kq_file_expand(dst, target);
}

} // namespace

void kq_file_copy(const char *source, const char *target)
{
    char src[kq_file_namesize];
    char dst[kq_file_namesize];
    // The target is deleted before the source is read.
    if (!kq_file_expandpair(src, dst, source, target) || kq_file_samefile(src, dst))
        return;
    int count = kq_file_getsizepath(src);
    if (count == 0)
        return;
    // Removed first, since opening with mode 0 keeps old bytes. The size was measured before this
    // point, so an empty or unreadable source leaves the target alone.
    kq_file_killpath(dst);
    int t = -1;
    int s = -1;
    kq_file_openpath(dst, &t, 0);
    kq_file_openpath(src, &s, 1);
    kq_file_blockcopy(s, t, count);
}

void kq_file_backup(const char *name)
{
    if (kq_file_getsize(name) == 0)
        return;
    char target[kq_file_namesize];
    kq_str_copy(target, name);
    kq_str_append(target, kq_file_backupsuffix);
    kq_file_copy(name, target);
}

void kq_file_append(const char *source, const char *target)
{
    char src[kq_file_namesize];
    char dst[kq_file_namesize];
    if (!kq_file_expandpair(src, dst, source, target))
        return;
    int count = kq_file_getsizepath(src);
    if (count == 0)
        return;
    int t = -1;
    int s = -1;
    kq_file_openpath(dst, &t, 0);
    kq_file_openpath(src, &s, 1);
    // The target is not deleted, and writing starts at its end. The count was taken before the
    // first write, so a target that grows does not lengthen the copy.
    kq_file_seek(t, 0, 2);
    kq_file_blockcopy(s, t, count);
}

void kq_file_middle(const char *source, const char *target, int offset, int length)
{
    char src[kq_file_namesize];
    char dst[kq_file_namesize];
    if (!kq_file_expandpair(src, dst, source, target) || kq_file_samefile(src, dst))
        return;
    int size = kq_file_getsizepath(src);
    // The range is checked before the target is deleted, in 64 bits so that offset plus length
    // cannot wrap. A length of 0 passes and leaves an empty target.
    if (size == 0 || offset < 0 || length < 0 || static_cast<int64_t>(offset) + length > size)
        return;
    kq_file_killpath(dst);
    int t = -1;
    int s = -1;
    kq_file_openpath(dst, &t, 0);
    kq_file_openpath(src, &s, 1);
    kq_file_seek(s, offset, 0);
    kq_file_blockcopy(s, t, length);
}

void kq_file_kill(const char *name)
{
    char path[kq_file_namesize];
    if (!kq_file_expand(path, name))
        return;
    kq_file_killpath(path);
}

// ---- directories and volumes ----

void kq_file_createdirectory(const char *name)
{
    char path[kq_file_namesize];
    if (kq_file_expand(path, name))
        kq_driver_createdirectory(path);
}

void kq_file_deletedirectory(const char *name)
{
    char path[kq_file_namesize];
    if (kq_file_expand(path, name))
        kq_driver_deletedirectory(path);
}

void kq_file_createdirectoryrecursive(const char *name)
{
    char path[kq_file_namesize];
    if (!kq_file_expand(path, name))
        return;
    int n = kq_str_getsize(path);
    char prefix[kq_file_namesize];
    for (int i = 1; i <= n; i++) {
        // Only parts closed by a slash are made, outer ones first: a/b/c gives a/ and a/b/, so a
        // file's full path can be passed to create its directories.
        if (path[i - 1] != '/')
            continue;
        kq_dsp_move(path, prefix, i);
        prefix[i] = 0;
        kq_driver_createdirectory(prefix);
    }
}

void kq_file_deletedirectoryrecursive(const char *name)
{
    char path[kq_file_namesize];
    if (!kq_file_expand(path, name))
        return;
    int n = kq_str_getsize(path);
    char prefix[kq_file_namesize];
    // Goes from the longest prefix back, because an outer directory still holds the inner one:
    // a/b/ first, then a/. A last part without a slash is left.
    for (int i = n; i >= 1; i--) {
        if (path[i - 1] != '/')
            continue;
        kq_dsp_move(path, prefix, i);
        prefix[i] = 0;
        kq_driver_deletedirectory(prefix);
    }
}

int kq_file_setcurrentdirectory(const char *name)
{
    char path[kq_file_namesize];
    if (!kq_file_expand(path, name))
        return 0;
    return kq_driver_setcurrentdirectory(path);
}

void kq_file_getcurrentdirectory(char *buffer)
{
    if (buffer != nullptr)
        kq_driver_getcurrentdirectory(buffer);
}

int kq_file_setparentdirectory()
{
    return kq_driver_setparentdirectory();
}

int kq_file_setrootdirectory()
{
    return kq_driver_setrootdirectory();
}

int kq_file_setcurrentvolume(const char *name)
{
    char path[kq_file_namesize];
    if (!kq_file_expand(path, name))
        return 0;
    return kq_driver_setcurrentvolume(path);
}

void kq_file_getcurrentvolume(char *buffer)
{
    if (buffer != nullptr)
        kq_driver_getcurrentvolume(buffer);
}

void kq_file_getfirstfile(char *buffer)
{
    // No scan handle is passed for files, directories or volumes, so the place in a listing is
    // kept by the driver and not here.
    kq_driver_getfirstfile(buffer);
}
void kq_file_getnextfile(char *buffer)
{
    kq_driver_getnextfile(buffer);
}
void kq_file_closegetfile()
{
    kq_driver_closegetfile();
}
void kq_file_getfirstdirectory(char *buffer)
{
    kq_driver_getfirstdirectory(buffer);
}
void kq_file_getnextdirectory(char *buffer)
{
    kq_driver_getnextdirectory(buffer);
}
void kq_file_closegetdirectory()
{
    kq_driver_closegetdirectory();
}
void kq_file_getfirstvolume(char *buffer)
{
    kq_driver_getfirstvolume(buffer);
}
void kq_file_getnextvolume(char *buffer)
{
    kq_driver_getnextvolume(buffer);
}
void kq_file_closegetvolume()
{
    kq_driver_closegetvolume();
}

// ---- asynchronous reads ----

kq_tfileasync *kq_file_asyncstart(int handle, int total, void *buffer, int step)
{
    // The caller gets a request on each path through here and has to end it with
    // kq_file_asyncstop, which frees it.
    auto *r = static_cast<kq_tfileasync *>(kq_mem_clearalloc(sizeof(kq_tfileasync)));
    r->handle = handle;
    r->total = total < 0 ? 0 : total;
    r->buffer = buffer;
    r->step = step;
    // When the driver answers -1, nothing is read yet; kq_file_asyncread then does the work in
    // steps.
    if (kq_driver_fileisasyncready() == -1 || r->total == 0)
        return r;
    kq_tfilehandle *s = kq_file_usable(handle);
    if (s != nullptr && s->kind == kq_file_kindwindow && s->container != handle) {
        // Passes the request on to the container, where the bytes are. The window's position is
        // moved on by n at once, as the new request knows only the container's handle.
        int n = kq_file_clamp(r->total, 0, static_cast<int64_t>(s->size) - s->position);
        int container = s->container;
        kq_file_seek(container, kq_file_clamp(static_cast<int64_t>(s->windowoffset) + s->position, 0, INT_MAX), 0);
        s = &g.handles[handle];
        s->position += n;
        kq_mem_dealloc(r);
        return kq_file_asyncstart(container, n, buffer, step);
    }
    kq_file_readwith(handle, buffer, r->total, kq_driver_filereadasync);
    return r;
}

int kq_file_asyncread(kq_tfileasync *request)
{
    if (request == nullptr)
        return 0;
    int ready = kq_driver_fileisasyncready();
    // An answer other than -1 decides alone: 1 means finished and gives 0, another value means
    // busy and gives 1.
    if (ready != -1)
        return ready == 1 ? 0 : 1;
    if (request->done < request->total) {
        // With total 100 and step 30 the calls bring done to 30, 60, 90 and 100 and return 1, 1, 1
        // and 0. A step of 0 or below takes all in one call. done grows by what was asked for, so
        // short reads still come to an end.
        int left = request->total - request->done;
        int n = request->step > 0 && request->step < left ? request->step : left;
        auto *at = request->buffer != nullptr ? static_cast<uint8_t *>(request->buffer) + request->done : nullptr;
        kq_file_read(request->handle, at, n);
        request->done += n;
    }
    return request->done != request->total ? 1 : 0;
}

void kq_file_asyncstop(kq_tfileasync *request)
{
    if (request == nullptr)
        return;
    // Stopping finishes the transfer and does not cancel it, so the buffer must stay valid until
    // this returns.
    while (kq_file_asyncread(request) == 1) {
    }
    kq_mem_dealloc(request);
}

namespace {

// The console's log: opened, appended to and closed for every line, so the
// log is complete even when the program stops abruptly. Through this layer,
// so that its name may use volumes and settings keys.
void kq_file_logappend(const char *text)
{
    const char *name = kq_sys_getlogfilename();
    if (name == nullptr || name[0] == 0)
        return;
    // Printing is a side effect: the caller's file outcome stays as it was.
    int error = kq_file_error;
    int handle = -1;
    kq_file_open(name, &handle, 0);
    if (handle >= 0) {
        // Mode 0 opens at the start with the old lines kept, so the seek is what makes this an
        // append.
        kq_file_seek(handle, 0, 2);
        kq_file_write(handle, text, static_cast<int>(std::strlen(text)));
        kq_file_write(handle, "\n", 1);
        kq_file_close(handle);
    }
    kq_file_error = error;
}

// Lent when the program loads, before any line can be printed: the settings
// that switch the log on stand on the streams, and those on this layer.
void kq_file_logkill(const char *name)
{
    kq_file_kill(name);
}

[[maybe_unused]] const bool kq_file_loglent = (kq_consolprint_setlog(kq_file_logappend, kq_file_logkill), true);

// The lambda reads kq_file_error at each call, where a value copied into the struct would go
// stale.
const kq_tdriverfilelend kq_file_driverlend = {
    kq_file_setcurrentdirectory, kq_file_kill, kq_file_open,  kq_file_close,
    kq_file_getsize,             kq_file_read, kq_file_write, [] { return kq_file_error; },
};

// The driver's save slots and start-up directory go through the file layer.
[[maybe_unused]] const bool kq_file_driverlent = (kq_driver_setfilelend(&kq_file_driverlend), true);

} // namespace
