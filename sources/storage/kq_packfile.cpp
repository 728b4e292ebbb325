/*
 * Turns a buffer into a pack file and back. Saving crunches first and enciphers the crunched
 * bytes, so loading has to decipher before it unpacks, from the same start seed. Reading starts in
 * kq_packfile_readheader, which fills a kq_tpackinfo and leaves the file open on success;
 * kq_packfile_loadopen then takes over that handle, closes it and produces the bytes.
 * kq_packfile_getinfo stops after the header, kq_packfile_view tries to avoid the copy, and
 * kq_packfile_decrunchfile and kq_packfile_readfile build on kq_packfile_load.
 */
#include "kq_packfile.h"

#include <cstdint>
#include <cstring>

#include "kq_consolprint.h"
#include "kq_crunch.h"
#include "kq_crypt.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_version.h"

namespace {

constexpr int kq_packfile_warningcolour = 0x8000;
// Used by both the save and the load; a change here would make the enciphered files already stored
// decipher to wrong bytes.
constexpr int kq_packfile_startseed = 0;
// The current packed name is stored from this writer version on.
constexpr int kq_packfile_versionname = 8530;

// Headerless layout: name at 8, level, P and N behind it, then the stream.
constexpr int kq_packfile_oldnameat = kq_filechunck_headersize;
// 8 + 16 + 12 = 36: three 32-bit values stand between the name and the stream.
constexpr int kq_packfile_olddataat = kq_packfile_oldnameat + kq_packfile_headerlessname + 3 * 4;

// What the header of either layout yields. It is zeroed before reading, so a field that was not
// asked for or not found stays 0 or empty; crypttype stays 0 for a headerless file.
struct kq_tpackinfo {
    int version; // -1: headerless
    int level;
    int crypttype;
    int packed;
    int unpacked;
    int dataat; // file position of the stream
    char name[kq_filechunck_stringsize];
};

// Brings a level into the range the reader accepts, so a save cannot produce a file that the load
// refuses for its level: -3 becomes 0, 9 becomes 6.
int kq_packfile_clamplevel(int level)
{
    return level < kq_crunch_typestore ? kq_crunch_typestore
                                       : (level > kq_crunch_typemultiple ? kq_crunch_typemultiple : level);
}

// Needs the parent chunk open for writing; the child is closed again here, so the next one becomes
// its sibling.
void kq_packfile_writeintchild(int handle, const char *tag, int value)
{
    kq_filechunck_openwrite(handle, tag);
    kq_filechunck_writeint(handle, value);
    kq_filechunck_close(handle);
}

// Opens child tag of the open PAKF from offset 0 and seeks to its payload;
// its length, or -1 when it is missing.
int kq_packfile_openchild(int handle, int filesize, const char *tag)
{
    // Each search restarts at 0, so the children need not be asked for in the order they were
    // written. On success the child stays open and the caller has to close it.
    const int at = kq_filechunck_openread(handle, filesize, tag, 0);
    if (at < 0)
        return -1;
    kq_filechunck_seek(handle, at + kq_filechunck_headersize, 0);
    // The chunk's end less its start and its 8-byte header: a child at 12 that ends at 24 has a
    // payload of 4 bytes.
    return kq_filechunck_getcurrentend(handle) - at - kq_filechunck_headersize;
}

// False for a missing child as well as for one whose value cannot be read; the child is closed
// again in the second case, so the parent is the current chunk either way.
bool kq_packfile_readintchild(int handle, int filesize, const char *tag, int *value)
{
    if (kq_packfile_openchild(handle, filesize, tag) < 0)
        return false;
    const bool read = kq_filechunck_readint(handle, value) != 0;
    kq_filechunck_close(handle);
    return read;
}

void kq_packfile_warnnewer(const char *function)
{
    char line[kq_filechunck_stringsize];
    kq_str_copy(line, function);
    kq_str_append(line, "() warning: newer version found.");
    kq_winbox_printcolorconsol(line, kq_packfile_warningcolour);
}

// Bits for the parts of the header a caller needs. The full set, 1 + 2 + 4 + 8 + 16 = 31, also
// turns on the strict checks; kq_packfile_getinfo reaches 15 at most and so reads leniently.
enum kq_tpackwant : unsigned {
    kq_packfile_wantlevel = 1,
    kq_packfile_wantcrypt = 2,
    kq_packfile_wantname = 4,
    kq_packfile_wantsizes = 8,
    kq_packfile_wantdata = 16,
    kq_packfile_wantall = 31
};

// Reads the header of either layout with the PAKF chunk balanced on every
// path; the file stays open (handle) on success. Refuses a newer version
// with the warning of function, and with all: missing children, negative
// sizes, a level outside 0 to 6 or a stream beyond the file.
bool kq_packfile_readheader(const char *filesrc, const char *function, unsigned want, int *handleout,
                            kq_tpackinfo *info)
{
    std::memset(info, 0, sizeof(*info));
    const int filesize = kq_file_getsize(filesrc);
    int handle = -1;
    kq_file_open(filesrc, &handle, 1);
    *handleout = handle;
    // On every failure the handle is already closed or was never opened, so a caller must not
    // close it after false.
    if (handle < 0)
        return false;
    if (kq_filechunck_openread(handle, filesize, "PAKF", 0) < 0) {
        kq_file_close(handle);
        return false;
    }
    const bool checked = want == kq_packfile_wantall;
    // A missing or unreadable version child is what marks the headerless layout; there is no other
    // sign of it.
    if (!kq_packfile_readintchild(handle, filesize, "VERS", &info->version)) {
        kq_filechunck_close(handle);
        info->version = -1;
        // Seeks after the chunk is closed, so the position left by the search and the close does
        // not matter. The reads that follow must keep the stored order: name, level, packed size,
        // unpacked size.
        kq_file_seek(handle, kq_packfile_oldnameat, 0);
        kq_file_read(handle, info->name, kq_packfile_headerlessname);
        // The stored 16 bytes need not end in a zero, so the last one is forced: 15 characters are
        // usable.
        info->name[kq_packfile_headerlessname - 1] = 0;
        kq_file_readint(handle, &info->level);
        kq_file_readint(handle, &info->packed);
        kq_file_readint(handle, &info->unpacked);
        info->dataat = kq_packfile_olddataat;
        // The stream has to fit behind the 36 header bytes: in a file of 100 bytes a packed size
        // of 64 passes and 65 is refused.
        if (checked && (info->packed < 0 || info->unpacked < 0 || info->level < kq_crunch_typestore ||
                        info->level > kq_crunch_typemultiple || info->packed > filesize - info->dataat)) {
            kq_file_close(handle);
            return false;
        }
        return true;
    }
    // Tested before any other child is read, since a later writer may have changed their meaning.
    // It applies to kq_packfile_getinfo too, whose outputs then stay cleared.
    if (info->version > kq_tolvenar_getversion()) {
        kq_filechunck_close(handle);
        kq_file_close(handle);
        kq_packfile_warnnewer(function);
        return false;
    }
    // Gathers missing or short children instead of returning at once, so the chunks are still
    // closed in order. It only counts under the strict checks.
    bool whole = true;
    if (want & kq_packfile_wantlevel)
        whole &= kq_packfile_readintchild(handle, filesize, "PACK", &info->level);
    if (want & kq_packfile_wantcrypt)
        whole &= kq_packfile_readintchild(handle, filesize, "CRYP", &info->crypttype);
    // A missing name is no failure even for a load; the name then stays empty. The version picks
    // the string reader because the stored form changed.
    if ((want & kq_packfile_wantname) && kq_packfile_openchild(handle, filesize, "NAME") >= 0) {
        if (info->version >= kq_packfile_versionname)
            kq_filechunck_readpackedstring(handle, info->name);
        else
            kq_filechunck_readpackedstringv21(handle, info->name);
        kq_filechunck_close(handle);
    }
    if ((want & kq_packfile_wantsizes) && kq_packfile_openchild(handle, filesize, "DSIZ") >= 0) {
        whole &= kq_filechunck_readint(handle, &info->packed) != 0;
        whole &= kq_filechunck_readint(handle, &info->unpacked) != 0;
        kq_filechunck_close(handle);
    } else if (want & kq_packfile_wantsizes) {
        whole = false;
    }
    int datalength = -1;
    if (want & kq_packfile_wantdata) {
        datalength = kq_packfile_openchild(handle, filesize, "DATA");
        if (datalength >= 0) {
            // Kept as a file position, so the stream can still be found once the chunks are
            // closed; only the file handle has to stay open.
            info->dataat = kq_filechunck_getcurrentstart(handle) + kq_filechunck_headersize;
            kq_filechunck_close(handle);
        }
    }
    kq_filechunck_close(handle);
    // The stream must lie inside its own chunk, not merely inside the file: with a DATA payload of
    // 100 bytes, a packed size of 120 is refused.
    if (checked && (!whole || datalength < 0 || info->packed < 0 || info->unpacked < 0 ||
                    info->packed > datalength || info->level < kq_crunch_typestore ||
                    info->level > kq_crunch_typemultiple || info->crypttype < 0 ||
                    info->crypttype >= kq_crypt_nbtype)) {
        kq_file_close(handle);
        return false;
    }
    return true;
}


} // namespace

void kq_packfile_save(const char *filetarget, const char *filename, const void *buffersrc, int pack, int size,
                      const char *password, int crypttype)
{
    // A cipher type no reader knows would be stored as if it had been applied.
    if (size < 0 || (!buffersrc && size > 0) || crypttype < 0 || crypttype >= kq_crypt_nbtype)
        return;
    pack = kq_packfile_clamplevel(pack);
    // Sized by kq_crunch_getsize from the source size, because the packed length is not known
    // before the packer has run.
    auto *packed = static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(kq_crunch_getsize(size))));
    if (!packed)
        return;
    // Goes in as the source length and comes out as the packed length, which the cipher, DSIZ and
    // DATA below all use.
    int p = size;
    // The packers only read the source.
    kq_crunch_pack(static_cast<uint8_t *>(const_cast<void *>(buffersrc)), nullptr, packed, 0, &p, pack);
    kq_crypt_setseed(kq_packfile_startseed);
    kq_crypt_encrypt(p, packed, password, crypttype);
    char temporary[kq_file_namesize];
    int handle = -1;
    kq_file_opensave(filetarget, &handle, temporary);
    if (handle >= 0) {
        kq_filechunck_openwrite(handle, "PAKF");
        kq_packfile_writeintchild(handle, "VERS", kq_tolvenar_getversion());
        kq_packfile_writeintchild(handle, "PACK", pack);
        kq_packfile_writeintchild(handle, "CRYP", crypttype);
        kq_filechunck_openwrite(handle, "NAME");
        kq_filechunck_writepackedstring(handle, filename ? filename : "");
        kq_filechunck_close(handle);
        kq_filechunck_openwrite(handle, "DSIZ");
        // Packed size first, then unpacked size; the header reader takes them in the same order.
        kq_filechunck_writeint(handle, p);
        kq_filechunck_writeint(handle, size);
        kq_filechunck_close(handle);
        kq_filechunck_openwrite(handle, "DATA");
        kq_filechunck_write(handle, packed, p);
        kq_filechunck_close(handle);
        kq_filechunck_close(handle);
        kq_file_closesave(handle, filetarget, temporary);
    }
    kq_mem_dealloc(packed);
}

void kq_packfile_crunchfile(const char *filedst, const char *filesrc, int pack, const char *password,
                            int crypttype)
{
    void *buffer = nullptr;
    const int size = kq_file_load(filesrc, &buffer);
    if (size <= 0)
        return;
    kq_packfile_save(filedst, filesrc, buffer, pack, size, password, crypttype);
    kq_mem_dealloc(buffer);
}

void kq_packfile_getinfo(const char *filesrc, char *filename, int *crunch, int *crypttype, int *size)
{
    if (filename)
        filename[0] = 0;
    if (crunch)
        *crunch = 0;
    if (crypttype)
        *crypttype = 0;
    if (size)
        *size = 0;
    // Asks only for what the caller wants, so a damaged or missing part leaves its output at 0 or
    // empty without spoiling the others.
    unsigned want = 0;
    want |= filename ? kq_packfile_wantname : 0u;
    want |= crunch ? kq_packfile_wantlevel : 0u;
    want |= crypttype ? kq_packfile_wantcrypt : 0u;
    want |= size ? kq_packfile_wantsizes : 0u;
    kq_tpackinfo info;
    int handle = -1;
    if (!kq_packfile_readheader(filesrc, "kq_packfile_getinfo", want, &handle, &info))
        return;
    kq_file_close(handle);
    if (filename)
        kq_str_copy(filename, info.name);
    if (crunch)
        *crunch = info.level;
    if (crypttype)
        *crypttype = info.crypttype;
    if (size)
        *size = info.unpacked;
}

namespace {

// The rest of a load once the header is read: the handle is closed.
void kq_packfile_loadopen(int handle, const kq_tpackinfo &info, char *filename, void **bufferdst, int *size,
                          const char *password)
{
    // Checked before the allocation: the size is the file's word alone.
    if (info.unpacked > kq_crunch_getmaxunpacked(info.packed, info.level)) {
        kq_file_close(handle);
        kq_winbox_printcolorconsol("kq_packfile_load() warning: unpacked size beyond what the data holds.",
                                   kq_packfile_warningcolour);
        return;
    }
    // At least one byte is asked for, so null means a failed allocation and an empty pack still
    // yields a block, with size 0.
    auto *packed = static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(info.packed > 0 ? info.packed : 1)));
    auto *result = static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(info.unpacked > 0 ? info.unpacked : 1)));
    if (!packed || !result) {
        kq_mem_dealloc(packed);
        kq_mem_dealloc(result);
        kq_file_close(handle);
        return;
    }
    kq_file_seek(handle, info.dataat, 0);
    const int got = kq_file_read(handle, packed, info.packed);
    kq_file_close(handle);
    // A short read ends the load before any output is set; the callers cleared the buffer and size
    // beforehand.
    if (got != info.packed) {
        kq_mem_dealloc(packed);
        kq_mem_dealloc(result);
        return;
    }
    // The old layout was never enciphered.
    if (info.version >= 0) {
        kq_crypt_setseed(kq_packfile_startseed);
        kq_crypt_decrypt(info.packed, packed, password, info.crypttype);
    }
    // Without a check of its own, a wrong key gives wrong bytes; the bounded
    // unpack keeps them inside the result.
    uint8_t *src = packed;
    // The unpacker gets the addresses of these cursors and may move them; packed and result keep
    // the block starts for freeing and for the caller.
    uint8_t *dst = result;
    kq_crunch_unpackbounded(&src, packed + info.packed, &dst, info.unpacked, info.level);
    kq_mem_dealloc(packed);
    if (filename)
        kq_str_copy(filename, info.name);
    // The block passes to the caller here. Without a place to put it, it is freed, and the call
    // serves only for the name and size.
    if (bufferdst)
        *bufferdst = result;
    else
        kq_mem_dealloc(result);
    if (size)
        *size = info.unpacked;
}

} // namespace

void kq_packfile_load(const char *filesrc, char *filename, void **bufferdst, int *size, const char *password)
{
    if (bufferdst)
        *bufferdst = nullptr;
    if (size)
        *size = 0;
    kq_tpackinfo info;
    int handle = -1;
    if (!kq_packfile_readheader(filesrc, "kq_packfile_load", kq_packfile_wantall, &handle, &info))
        return;
    kq_packfile_loadopen(handle, info, filename, bufferdst, size, password);
}

const void *kq_packfile_view(const char *filesrc, void **owned, int *size, const char *password)
{
    if (owned == nullptr || size == nullptr)
        return nullptr;
    *owned = nullptr;
    *size = 0;
    kq_tpackinfo info;
    int handle = -1;
    if (!kq_packfile_readheader(filesrc, "kq_packfile_load", kq_packfile_wantall, &handle, &info))
        return nullptr;
    // Stored as it is and not enciphered, in a memory file: the bytes are
    // the result already.
    if (info.level == kq_crunch_typestore && info.crypttype == kq_crypt_typenone && info.packed == info.unpacked &&
        info.unpacked > 0) {
        // The strict header checks have already placed all these bytes inside DATA, so the whole
        // unpacked size can be asked for in one piece.
        kq_file_seek(handle, info.dataat, 0);
        if (const void *p = kq_file_readinplace(handle, info.unpacked); p != nullptr) {
            kq_file_close(handle);
            *size = info.unpacked;
            return p;
        }
    }
    // Also reached when the in-place read gave null; the load seeks to the stream itself, so the
    // position left by that attempt does no harm.
    kq_packfile_loadopen(handle, info, nullptr, owned, size, password);
    return *owned;
}

void kq_packfile_decrunchfile(const char *filedst, const char *filesrc, const char *password)
{
    char name[kq_filechunck_stringsize];
    void *buffer = nullptr;
    int size = 0;
    kq_packfile_load(filesrc, name, &buffer, &size, password);
    // Must come before name is used, since a failed load does not fill it. An empty pack passes,
    // and its target is written with 0 bytes.
    if (!buffer)
        return;
    // A target given by the caller is used as it is; only a name that came out of the file goes
    // through the path check.
    if (filedst && filedst[0]) {
        kq_str_copy(name, filedst);
    } else if (!kq_str_issafepath(name)) {
        kq_winbox_printcolorconsol("kq_packfile_decrunchfile() warning: unsafe stored name refused.",
                                   kq_packfile_warningcolour);
        kq_mem_dealloc(buffer);
        return;
    }
    kq_file_save(name, buffer, size);
    kq_mem_dealloc(buffer);
}

void kq_packfile_readfile(const char *name, void (*read)(int handle, int size))
{
    if (name == nullptr)
        return;
    void *buffer = nullptr;
    int size = 0;
    // A null buffer stands for a plain file and for a pack that failed to load alike; both are
    // then read as they are stored.
    kq_packfile_load(name, nullptr, &buffer, &size, "");
    const bool packed = buffer != nullptr;
    if (packed) {
        kq_filememory_directinstall(name, buffer, size);
        kq_mem_dealloc(buffer);
    } else {
        size = kq_file_getsize(name);
    }
    if (size > 0) {
        int handle = 0;
        kq_file_open(name, &handle, 1);
        // The handle starts at 0 here, so the error variable, not the handle, tells whether the
        // open worked.
        if (kq_file_error == 0) {
            read(handle, size);
            kq_file_close(handle);
        }
    }
    // Runs whether or not the read took place, so the unpacked copy does not go on standing in for
    // the file of that name.
    if (packed)
        kq_filememory_uninstall(name);
}
