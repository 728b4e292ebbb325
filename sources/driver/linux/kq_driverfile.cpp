// Host files, directories, volumes and save slots on Linux. Every engine path
// is converted in a copy of its own before it reaches the host.
#include "kq_driver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "kq_driverhost.h"
#include "kq_mem.h"
#include "kq_str.h"

namespace {

constexpr int kq_driverfile_pathsize = kq_driver_pathsize;
constexpr int kq_driverfile_pathmax = kq_driverfile_pathsize - 1;
constexpr const char *kq_driverfile_defaultvolumeroot = "/mnt";
constexpr const char *kq_driverfile_defaulttmp = "/tmp/";
constexpr const char *kq_driverfile_rootvolume = "root:";
constexpr const char *kq_driverfile_slotextension = ".sav";
constexpr const char *kq_driverfile_tmpextension = ".tmp";
constexpr int kq_driverfile_slotreserve = sizeof(".sav.tmp") - 1;

char kq_driverfile_volumeroot[kq_driverfile_pathsize] = "/mnt";
int kq_driverfile_writelimit = -1;
kq_tdriverfiletrace kq_driverfile_trace = nullptr;
void *kq_driverfile_traceuser = nullptr;

int kq_driverfile_traced(int operation, int count, int result)
{
    if (kq_driverfile_trace != nullptr)
        kq_driverfile_trace(kq_driverfile_traceuser, operation, count, result);
    return result;
}

// The one conversion rule of both directions: backslashes become slashes and
// every run of separators collapses to one. dst may be src.
void kq_driverfile_convert(char *dst, const char *src)
{
    int o = 0;
    for (int i = 0; i < kq_driverfile_pathsize && src[i] != 0 && o < kq_driverfile_pathmax; i++) {
        char c = src[i];
        if (c == '\\')
            c = '/';
        if (c == '/' && o > 0 && dst[o - 1] == '/')
            continue;
        dst[o++] = c;
    }
    dst[o] = 0;
}

// Host form of an engine name. A name without a terminator inside its
// 512-byte buffer would be cut into another path, so it is refused.
bool kq_driverfile_hostpath(char *out, const char *name)
{
    if (name == nullptr || strnlen(name, kq_driverfile_pathsize) >= kq_driverfile_pathsize)
        return false;
    kq_driverfile_convert(out, name);
    return true;
}

// a + b into out (host form, no conversion); false when it does not fit.
bool kq_driverfile_join(char *out, const char *a, const char *b)
{
    size_t la = std::strlen(a);
    size_t lb = std::strlen(b);
    if (la + lb > static_cast<size_t>(kq_driverfile_pathmax))
        return false;
    std::memcpy(out, a, la);
    std::memcpy(out + la, b, lb + 1);
    return true;
}

void kq_driverfile_setempty(char *buffer)
{
    if (buffer != nullptr)
        buffer[0] = 0;
}

// The names of the last directory scanned for a case, in listing order, so
// that the probes of one start (six missing names in the same directory)
// read it once. It is trusted while the directory keeps its identity and
// times and its last change is older than the scan by more than the
// coarsest timestamp step: a change made after the scan then always moves
// the time. A listing that does not fit is not kept.
constexpr int kq_driverfile_listingsize = 16384;
constexpr time_t kq_driverfile_listingmargin = 2;

struct kq_tdriverfilelisting {
    bool valid;
    char dir[kq_driverfile_pathsize];
    dev_t dev;
    ino_t ino;
    timespec mtime;
    timespec ctime;
    int used;
    char names[kq_driverfile_listingsize];
};

kq_tdriverfilelisting kq_driverfile_listing;
std::mutex kq_driverfile_listinglock;

bool kq_driverfile_sametime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool kq_driverfile_listingholds(const char *dir, const struct stat &st)
{
    const kq_tdriverfilelisting &l = kq_driverfile_listing;
    return l.valid && l.dev == st.st_dev && l.ino == st.st_ino && kq_driverfile_sametime(l.mtime, st.st_mtim) &&
           kq_driverfile_sametime(l.ctime, st.st_ctim) && std::strcmp(l.dir, dir) == 0;
}

bool kq_driverfile_listingfind(const char *name, char *found)
{
    const kq_tdriverfilelisting &l = kq_driverfile_listing;
    for (int i = 0; i < l.used; i += static_cast<int>(std::strlen(l.names + i)) + 1) {
        if (kq_str_cmpcase(l.names + i, name) == 0) {
            kq_str_copy(found, l.names + i);
            return true;
        }
    }
    return false;
}

// Finds the entry of directory dir whose name equals name without regard to
// case (A to Z only), the first in listing order. An old enough directory's
// names are kept while they fit; a directory changed of late is read only up
// to the match, as every time.
bool kq_driverfile_findcase(const char *dir, const char *name, char *found)
{
    const char *path = dir[0] != 0 ? dir : ".";
    std::lock_guard<std::mutex> hold(kq_driverfile_listinglock);
    kq_tdriverfilelisting &l = kq_driverfile_listing;
    struct stat st;
    if (l.valid && stat(path, &st) == 0 && kq_driverfile_listingholds(path, st))
        return kq_driverfile_listingfind(name, found);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    DIR *d = opendir(path);
    if (d == nullptr)
        return false;
    bool keep = fstat(dirfd(d), &st) == 0 && st.st_mtim.tv_sec + kq_driverfile_listingmargin < now.tv_sec &&
                std::strlen(path) < sizeof l.dir;
    if (keep) {
        l.valid = false;
        l.used = 0;
    }
    bool ok = false;
    while (const dirent *e = readdir(d)) {
        if (!ok && kq_str_cmpcase(e->d_name, name) == 0) {
            kq_str_copy(found, e->d_name);
            ok = true;
        }
        int n = static_cast<int>(std::strlen(e->d_name)) + 1;
        if (keep && n > kq_driverfile_listingsize - l.used)
            keep = false;
        if (keep) {
            std::memcpy(l.names + l.used, e->d_name, static_cast<size_t>(n));
            l.used += n;
        } else if (ok) {
            break;
        }
    }
    closedir(d);
    if (keep) {
        std::strcpy(l.dir, path);
        l.dev = st.st_dev;
        l.ino = st.st_ino;
        l.mtime = st.st_mtim;
        l.ctime = st.st_ctim;
        l.valid = true;
    }
    return ok;
}

// Rewrites a host path that does not exist as written with the spelling of
// each component found on disk. Game data made on case-insensitive systems
// names its files in any case.
bool kq_driverfile_resolvecase(char *path)
{
    char result[kq_driverfile_pathsize];
    char part[kq_driverfile_pathsize];
    char probe[kq_driverfile_pathsize];
    int r = 0;
    const char *p = path;
    if (*p == '/') {
        result[r++] = '/';
        p++;
    }
    result[r] = 0;
    while (*p != 0) {
        const char *end = std::strchr(p, '/');
        size_t n = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        std::memcpy(part, p, n);
        part[n] = 0;
        p += n;
        if (*p == '/')
            p++;
        if (n == 0)
            continue;
        struct stat st;
        if (!kq_driverfile_join(probe, result, part))
            return false;
        if (lstat(probe, &st) != 0 && !kq_driverfile_findcase(result, part, part))
            return false;
        if (!kq_driverfile_join(probe, result, part))
            return false;
        r = static_cast<int>(std::strlen(probe));
        std::memcpy(result, probe, static_cast<size_t>(r) + 1);
        if (*p != 0) {
            if (r >= kq_driverfile_pathmax)
                return false;
            result[r++] = '/';
            result[r] = 0;
        }
    }
    std::memcpy(path, result, static_cast<size_t>(r) + 1);
    return true;
}

// Opens a host path already in host form. Directories are refused: the
// file layer would read garbage counts from them.
void *kq_driverfile_open(char *path, int mode, int *size, bool retrycase)
{
    int fd;
    if (mode == 0) {
        fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } else if (mode == 1) {
        fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0 && retrycase && (errno == ENOENT || errno == ENOTDIR) &&
            kq_driverfile_resolvecase(path))
            fd = open(path, O_RDONLY | O_CLOEXEC);
    } else {
        return nullptr;
    }
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE *f = fdopen(fd, mode == 0 ? "r+b" : "rb");
    if (f == nullptr) {
        close(fd);
        return nullptr;
    }
    // The engine addresses files with 32-bit sizes.
    off_t end = -1;
    if (fseeko(f, 0, SEEK_END) == 0)
        end = ftello(f);
    if (end < 0 || end > INT_MAX || fseeko(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    if (size != nullptr)
        *size = static_cast<int>(end);
    return f;
}

// ---- enumeration: one shared listing handle ----

DIR *kq_driverfile_enumhandle()
{
    return static_cast<DIR *>(ptr_tdriver.enumhandle);
}

int kq_driverfile_enumclose()
{
    if (DIR *d = kq_driverfile_enumhandle())
        closedir(d);
    ptr_tdriver.enumhandle = nullptr;
    return 0;
}

bool kq_driverfile_enumopen(const char *path)
{
    kq_driverfile_enumclose();
    ptr_tdriver.enumhandle = opendir(path);
    return ptr_tdriver.enumhandle != nullptr;
}

// The kinds of listing: directories and files of the current directory,
// volumes as directories of the volume root.
struct kq_tdriverfileenumkind {
    bool wantdirectory;
    bool inroot;
    const char *suffix;
};
constexpr kq_tdriverfileenumkind kq_driverfile_enumdirectory = {true, false, ""};
constexpr kq_tdriverfileenumkind kq_driverfile_enumfile = {false, false, ""};
constexpr kq_tdriverfileenumkind kq_driverfile_enumvolume = {true, true, ":"};

// Next entry of the open listing that matches the kind; entries whose
// status cannot be read are skipped.
int kq_driverfile_enumnext(char *buffer, const kq_tdriverfileenumkind &kind)
{
    if (buffer == nullptr)
        return -1;
    buffer[0] = 0;
    DIR *d = kq_driverfile_enumhandle();
    if (d == nullptr)
        return 0;
    char base[kq_driverfile_pathsize] = "";
    if (kind.inroot && !kq_driverfile_join(base, kq_driverfile_volumeroot, "/"))
        return 0;
    char full[kq_driverfile_pathsize];
    while (const dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st;
        if (!kq_driverfile_join(full, base, e->d_name) || stat(full, &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode) != kind.wantdirectory)
            continue;
        if (!kq_driverfile_join(full, e->d_name, kind.suffix))
            continue;
        kq_driverfile_convert(buffer, full);
        return 0;
    }
    return 0;
}

int kq_driverfile_enumfirst(char *buffer, const kq_tdriverfileenumkind &kind)
{
    if (buffer == nullptr)
        return -1;
    buffer[0] = 0;
    if (!kq_driverfile_enumopen("."))
        return 0;
    return kq_driverfile_enumnext(buffer, kind);
}

// ---- save slots ----

// Media that cannot sync (EINVAL) still hold what was written.
bool kq_driverfile_sync(const char *path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return synced;
}

// "<HOME>/<slot>.sav" in host form, with room left for ".tmp". A slot name
// that could leave the home directory is refused.
bool kq_driverfile_slotpath(char *out, const char *slot)
{
    if (slot == nullptr || std::strchr(slot, '/') != nullptr || std::strchr(slot, '\\') != nullptr ||
        std::strstr(slot, "..") != nullptr)
        return false;
    char path[kq_driverfile_pathsize] = "";
    const char *home = std::getenv("HOME");
    // An empty HOME would put the slot at the file-system root.
    if (home != nullptr && home[0] != 0) {
        size_t n = std::strlen(home);
        if (!kq_driverfile_join(path, home, home[n - 1] == '/' ? "" : "/"))
            return false;
    }
    if (std::strlen(path) + std::strlen(slot) + kq_driverfile_slotreserve >
        static_cast<size_t>(kq_driverfile_pathmax))
        return false;
    std::strcat(path, slot);
    std::strcat(path, kq_driverfile_slotextension);
    kq_driverfile_convert(out, path);
    return true;
}

void kq_driverfile_nokill(const char *) {}

void kq_driverfile_noopen(const char *, int *handle, int)
{
    if (handle != nullptr)
        *handle = -1;
}

void kq_driverfile_noclose(int) {}

int kq_driverfile_nosize(const char *)
{
    return -1;
}

int kq_driverfile_noread(int, void *, int)
{
    return -1;
}

int kq_driverfile_nowrite(int, const void *, int)
{
    return -1;
}

int kq_driverfile_noerror()
{
    return -1;
}

constexpr kq_tdriverfilelend kq_driverfile_none = {
    kq_driver_setcurrentdirectory, kq_driverfile_nokill,  kq_driverfile_noopen,   kq_driverfile_noclose,
    kq_driverfile_nosize,          kq_driverfile_noread,  kq_driverfile_nowrite,  kq_driverfile_noerror,
};

const kq_tdriverfilelend *kq_driverfile_lend = &kq_driverfile_none;

} // namespace

void kq_driver_setfilelend(const kq_tdriverfilelend *lend)
{
    kq_driverfile_lend = lend != nullptr ? lend : &kq_driverfile_none;
}

// ---- paths ----

int kq_driver_convertnametofilesystem(char *path)
{
    if (path == nullptr)
        return -1;
    kq_driverfile_convert(path, path);
    return 0;
}

int kq_driver_convertnamefromfilesystem(char *path)
{
    return kq_driver_convertnametofilesystem(path);
}

// ---- files ----

void *kq_driver_fileopen(const char *name, int mode, int *size)
{
    char path[kq_driverfile_pathsize];
    if (!kq_driverfile_hostpath(path, name))
        return nullptr;
    return kq_driverfile_open(path, mode, size, true);
}

int kq_driver_fileread(void *file, void *buffer, int n)
{
    if (file == nullptr || buffer == nullptr || n <= 0)
        return 0;
    return kq_driverfile_traced(
        0, n, static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(n), static_cast<FILE *>(file))));
}

int kq_driver_filewrite(void *file, const void *data, int n)
{
    if (file == nullptr || data == nullptr || n <= 0)
        return 0;
    if (kq_driverfile_writelimit >= 0 && n > kq_driverfile_writelimit)
        n = kq_driverfile_writelimit;
    FILE *f = static_cast<FILE *>(file);
    // A stream may only turn from reading to writing across a seek.
    if (fseeko(f, 0, SEEK_CUR) != 0)
        return 0;
    size_t w = std::fwrite(data, 1, static_cast<size_t>(n), f);
    // Bytes still in the stream's buffer are not stored.
    if (std::fflush(f) != 0)
        return kq_driverfile_traced(1, n, 0);
    return kq_driverfile_traced(1, n, static_cast<int>(w));
}

int kq_driver_fileseek(void *file, int offset, int origin)
{
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (file == nullptr || origin < 0 || origin > 2)
        return -1;
    return kq_driverfile_traced(2, offset, fseeko(static_cast<FILE *>(file), offset, whence[origin]) == 0 ? 0 : -1);
}

int kq_driver_filetell(void *file)
{
    if (file == nullptr)
        return -1;
    off_t p = ftello(static_cast<FILE *>(file));
    return p < 0 || p > INT_MAX ? -1 : static_cast<int>(p);
}

int kq_driver_fileclose(void *file)
{
    if (file == nullptr)
        return -1;
    return std::fclose(static_cast<FILE *>(file)) == 0 ? 0 : -1;
}

int kq_driver_filekill(const char *name)
{
    char path[kq_driverfile_pathsize];
    if (!kq_driverfile_hostpath(path, name))
        return 0;
    return unlink(path) == 0 ? 1 : 0;
}

int kq_driver_filerename(const char *from, const char *to)
{
    char source[kq_driverfile_pathsize];
    char target[kq_driverfile_pathsize];
    if (!kq_driverfile_hostpath(source, from) || !kq_driverfile_hostpath(target, to))
        return 0;
    return rename(source, target) == 0 ? 1 : 0;
}

int kq_driver_filereadasync(void *file, void *buffer, int n)
{
    return kq_driver_fileread(file, buffer, n);
}

int kq_driver_fileisasyncready()
{
    return -1;
}

int kq_driver_fileasyncstop()
{
    return 0;
}

// ---- directories ----

int kq_driver_setcurrentdirectory(const char *path)
{
    char host[kq_driverfile_pathsize];
    if (kq_driverfile_hostpath(host, path))
        (void)chdir(host);
    return 0;
}

int kq_driver_setparentdirectory()
{
    (void)chdir("..");
    return 0;
}

int kq_driver_setrootdirectory()
{
    (void)chdir("/");
    return 0;
}

int kq_driver_createdirectory(const char *path)
{
    char host[kq_driverfile_pathsize];
    if (kq_driverfile_hostpath(host, path))
        (void)mkdir(host, 0777);
    return 0;
}

int kq_driver_deletedirectory(const char *path)
{
    char host[kq_driverfile_pathsize];
    if (kq_driverfile_hostpath(host, path))
        (void)rmdir(host);
    return 0;
}

int kq_driver_getcurrentdirectory(char *buffer)
{
    if (buffer == nullptr)
        return -1;
    buffer[0] = 0;
    char cwd[kq_driverfile_pathsize];
    // A directory too long for the trailing slash is not returned cut.
    if (getcwd(cwd, sizeof cwd) == nullptr || !kq_driverfile_join(buffer, cwd, "/")) {
        buffer[0] = 0;
        return -1;
    }
    kq_driverfile_convert(buffer, buffer);
    return 0;
}

int kq_driver_getspecialdirectory(char *buffer, int kind)
{
    if (buffer == nullptr)
        return -1;
    buffer[0] = 0;
    const char *value = nullptr;
    if (kind == 0) {
        value = std::getenv("HOME");
    } else if (kind == 1) {
        value = std::getenv("TMPDIR");
        if (value == nullptr || value[0] == 0)
            value = kq_driverfile_defaulttmp;
    }
    if (value == nullptr || !kq_driverfile_hostpath(buffer, value))
        buffer[0] = 0;
    return 0;
}

int kq_driver_setstartupdirectory()
{
    char path[kq_driverfile_pathsize];
    kq_driver_getexecutablefilename(path);
    char *slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return 0;
    slash[1] = 0;
    kq_driverfile_lend->setcurrentdirectory(path);
    // Inside an application bundle the folder holding the bundle is the
    // program's directory.
    struct stat st;
    if (stat("../Info.plist", &st) == 0)
        kq_driverfile_lend->setcurrentdirectory("../../..");
    return 0;
}

// ---- volumes ----

int kq_driver_getcurrentvolume(char *buffer)
{
    kq_driverfile_setempty(buffer);
    return 0;
}

int kq_driver_setcurrentvolume(const char *name)
{
    if (name == nullptr)
        return -1;
    if (kq_str_cmpcase(name, kq_driverfile_rootvolume) == 0) {
        (void)chdir("/");
        return 0;
    }
    // A volume is one directory of the volume root, named with its colon.
    char volume[kq_driverfile_pathsize];
    if (strnlen(name, kq_driverfile_pathsize) >= kq_driverfile_pathsize ||
        std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr)
        return -1;
    kq_str_copy(volume, name);
    size_t n = std::strlen(volume);
    if (n > 0 && volume[n - 1] == ':')
        volume[--n] = 0;
    char path[kq_driverfile_pathsize];
    if (n == 0 || !kq_driverfile_join(path, kq_driverfile_volumeroot, "/") ||
        std::strlen(path) + n > static_cast<size_t>(kq_driverfile_pathmax))
        return -1;
    std::strcat(path, volume);
    kq_driverfile_convert(path, path);
    (void)chdir(path);
    return 0;
}

int kq_driver_getfirstvolume(char *buffer)
{
    if (buffer == nullptr)
        return -1;
    buffer[0] = 0;
    if (kq_driverfile_enumopen(kq_driverfile_volumeroot))
        kq_str_copy(buffer, kq_driverfile_rootvolume);
    return 0;
}

int kq_driver_getnextvolume(char *buffer)
{
    return kq_driverfile_enumnext(buffer, kq_driverfile_enumvolume);
}

int kq_driver_closegetvolume()
{
    return kq_driverfile_enumclose();
}

// ---- enumeration of the current directory ----

int kq_driver_getfirstdirectory(char *buffer)
{
    return kq_driverfile_enumfirst(buffer, kq_driverfile_enumdirectory);
}

int kq_driver_getnextdirectory(char *buffer)
{
    return kq_driverfile_enumnext(buffer, kq_driverfile_enumdirectory);
}

int kq_driver_closegetdirectory()
{
    return kq_driverfile_enumclose();
}

int kq_driver_getfirstfile(char *buffer)
{
    return kq_driverfile_enumfirst(buffer, kq_driverfile_enumfile);
}

int kq_driver_getnextfile(char *buffer)
{
    return kq_driverfile_enumnext(buffer, kq_driverfile_enumfile);
}

int kq_driver_closegetfile()
{
    return kq_driverfile_enumclose();
}

// ---- save slots ----

// The slot is written through the file layer beside its final name and
// renamed over it once complete and on the medium, so a failed save leaves
// the old slot intact.
int kq_driver_memorycardsave(const char *slot, const void *data, int size)
{
    char path[kq_driverfile_pathsize];
    char tmp[kq_driverfile_pathsize];
    if (data == nullptr || size <= 0 || !kq_driverfile_slotpath(path, slot) ||
        !kq_driverfile_join(tmp, path, kq_driverfile_tmpextension))
        return kq_driver_slotnothing;
    // A temporary file left by an interrupted save is replaced.
    kq_driverfile_lend->kill(tmp);
    int handle = -1;
    kq_driverfile_lend->open(tmp, &handle, 0);
    if (handle < 0)
        return kq_driver_slotsizefault;
    int written = kq_driverfile_lend->write(handle, data, size);
    kq_driverfile_lend->close(handle);
    bool whole = written == size && kq_driverfile_lend->geterror() == 0 && kq_driverfile_lend->getsize(tmp) == size && kq_driverfile_sync(tmp);
    if (!whole || rename(tmp, path) != 0) {
        unlink(tmp);
        return kq_driver_slotsizefault;
    }
    return kq_driver_slotstored;
}

int kq_driver_memorycardload(const char *slot, void **buffer, int *size)
{
    if (buffer != nullptr)
        *buffer = nullptr;
    if (size != nullptr)
        *size = 0;
    char path[kq_driverfile_pathsize];
    if (buffer == nullptr || size == nullptr || !kq_driverfile_slotpath(path, slot))
        return kq_driver_slotnothing;
    int n = kq_driverfile_lend->getsize(path);
    if (n <= 0)
        return kq_driver_slotnothing;
    void *data = kq_mem_alloc(static_cast<unsigned>(n));
    int handle = -1;
    if (data != nullptr)
        kq_driverfile_lend->open(path, &handle, 1);
    int got = kq_driverfile_lend->read(handle, data, n);
    kq_driverfile_lend->close(handle);
    if (data == nullptr || got != n) {
        kq_mem_dealloc(data);
        return kq_driver_slotreadfault;
    }
    *buffer = data;
    *size = n;
    return kq_driver_slotstored;
}

// ---- test seams ----

int kq_driver_setvolumeroot(const char *path)
{
    if (path == nullptr)
        path = kq_driverfile_defaultvolumeroot;
    char host[kq_driverfile_pathsize];
    if (!kq_driverfile_hostpath(host, path))
        return -1;
    kq_str_copy(kq_driverfile_volumeroot, host);
    return 0;
}

int kq_driver_setwritelimit(int limit)
{
    kq_driverfile_writelimit = limit < 0 ? -1 : limit;
    return 0;
}

int kq_driver_setfiletrace(kq_tdriverfiletrace trace, void *user)
{
    kq_driverfile_trace = trace;
    kq_driverfile_traceuser = user;
    return 0;
}
