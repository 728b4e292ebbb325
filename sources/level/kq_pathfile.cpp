// Paths: the PT3D chunk.
#include "kq_path.h"

#include <cstring>
#include <initializer_list>

#include "kq_array.h"
#include "kq_consolprint.h"
#include "kq_crunch.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_objectchunck.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_version.h"

namespace {

// Stores a path as a PT3D chunk of tagged children and builds a new path from one. Loading opens
// the chunk, checks the version, requires PACK, then fills name, collision mask, speed and keys.
// The version picks the string form and the key layout; PACK says how the key payload is unpacked.
// Damaged keys are refused or repaired with a console warning while the rest of the path is kept.
// Chunks opened here are closed again on the early returns too.
constexpr char kq_path_source[] = "kq_pathfile";
constexpr char kq_path_notfound[] = "kq_path_loadchunck() error: [PT3D] not found!";
constexpr char kq_path_newer[] = "kq_path_loadchunck() warning: newer version found.";
constexpr char kq_path_damagedcount[] = "kq_path_loadchunck() warning: damaged key count.";
constexpr char kq_path_anglefixed[] = "kq_path_loadchunck() warning: key angles fixed.";

// Writers up to this version stored 32-byte keys with a word after the
// position that later keys drop.
constexpr int kq_path_versionkey32 = 6245;
constexpr int kq_path_key32words = 8;
constexpr int kq_path_key32size = kq_path_key32words * 4;
constexpr int kq_path_keysize = static_cast<int>(sizeof(kq_tquatern));
constexpr int kq_path_key32dropped = 3;

// The 32-byte keys of old writers, unpacked whole and taken word by word.
void readoldkeys(int file, int packed, int pack, kq_tpath *path)
{
    const int bytes = path->nbkey * kq_path_key32size;
    auto *scratch = static_cast<uint32_t *>(kq_mem_clearallocdebug(bytes, kq_path_source, __LINE__));
    // The keys then stay as the array's creation left them.
    if (scratch == nullptr)
        return;
    kq_filechunck_readdata(file, packed, bytes, scratch, pack);
    for (int k = 0; k < path->nbkey; k++) {
        uint32_t words[kq_path_key32words - 1];
        // o advances only for kept words: words 0 to 2 keep their place and word 4 moves to index
        // 3, leaving seven words, 28 bytes.
        for (int w = 0, o = 0; w < kq_path_key32words; w++)
            if (w != kq_path_key32dropped)
                words[o++] = scratch[k * kq_path_key32words + w];
        std::memcpy(&path->key[k], words, sizeof words);
    }
    kq_mem_deallocdebug(scratch, kq_path_source, __LINE__);
}

// Key angles are played as ints: one that is not within a turn is made the
// whole table angle kq_path_setkey would keep (0 for a NaN or one beyond an
// int). True when any changed.
bool fixangles(kq_tpath *path)
{
    bool fixed = false;
    // The range test below is negated so that a NaN, which fails both comparisons, is fixed as
    // well.
    for (int k = 0; k < path->nbkey; k++)
        for (float *a : {&path->key[k].x, &path->key[k].y, &path->key[k].z})
            if (!(*a >= 0.0F && *a < static_cast<float>(kq_math_nbangle))) {
                *a = static_cast<float>(kq_math_floattoint(*a) & kq_math_anglemask);
                fixed = true;
            }
    return fixed;
}

// NQUT and QUAT: a key count the QUAT payload cannot unpack to is refused.
void readkeys(int file, int end, int version, int pack, kq_tpath *path)
{
    int32_t nb = 0;
    // nb starts at 0, so an NQUT too short for one value also ends here, with QUAT not yet opened.
    if (kq_objectchunck_readchildints(file, end, "NQUT", &nb, 1) < 0 || nb == 0)
        return;
    const bool old = version <= kq_path_versionkey32;
    const int keysize = old ? kq_path_key32size : kq_path_keysize;
    const bool quat = kq_filechunck_openread(file, end, "QUAT", 0) >= 0;
    // A missing QUAT counts as an empty payload, so the size check below covers it.
    const int packed = quat ? kq_filechunck_getpayloadsize(file) : 0;
    // The product needs 64 bits: 100000000 keys of 32 bytes are 3200000000, beyond an int.
    // Checking before the array is created keeps a damaged count from asking for a huge
    // allocation.
    if (nb < 0 || int64_t(nb) * keysize > kq_crunch_getmaxunpacked(packed, pack)) {
        if (quat)
            kq_filechunck_close(file);
        kq_winbox_printcolorconsol(kq_path_damagedcount, kq_winbox_warningcolor);
        return;
    }
    kq_array_createdebug(&path->nbkey, reinterpret_cast<void **>(&path->key), kq_path_keysize, nb, kq_path_source,
                         __LINE__);
    // The array may have failed to allocate; QUAT is still closed below.
    if (path->key != nullptr) {
        if (old)
            readoldkeys(file, packed, pack, path);
        else
            kq_filechunck_readdata(file, packed, nb * kq_path_keysize, path->key, pack);
    }
    kq_filechunck_close(file);
    if (path->key != nullptr && fixangles(path))
        kq_winbox_printcolorconsol(kq_path_anglefixed, kq_winbox_warningcolor);
}

} // namespace

int kq_path_savechunck(kq_tpath *path, int file)
{
    // The chunk is opened for a null path too. Such an empty PT3D has no PACK, so loading it gives
    // null.
    kq_filechunck_openwrite(file, "PT3D");
    if (path != nullptr) {
        const int pack = kq_sys_getpack();
        kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
        kq_filechunck_writechildint(file, "PACK", pack);
        kq_objectchunck_writechildstring(file, "NAME", path->name);
        kq_filechunck_writechildint(file, "CLID", path->collisionid);
        // The speed passes through a signed int with its bits kept, and the loader casts it back:
        // 4294967295 is stored as -1 and returns unchanged.
        kq_filechunck_writechildint(file, "SPED", static_cast<int>(path->animationspeed));
        kq_filechunck_writechildint(file, "NQUT", path->nbkey);
        kq_filechunck_openwrite(file, "QUAT");
        // Without keys QUAT is still written, with no payload.
        if (path->nbkey > 0)
            kq_filechunck_writedata(file, path->nbkey * kq_path_keysize, path->key, pack);
        kq_filechunck_close(file);
    }
    return kq_filechunck_close(file);
}

kq_tpath *kq_path_loadchunck(int file, int end, int offset)
{
    if (kq_filechunck_openread(file, end, "PT3D", offset) < 0) {
        kq_winbox_printcolorconsol(kq_path_notfound, kq_winbox_warningcolor);
        return nullptr;
    }
    int32_t version = 0;
    kq_objectchunck_readchildints(file, end, "VERS", &version, 1);
    // Refused before a path is allocated, so closing PT3D is the sole cleanup.
    if (kq_tolvenar_getversion() < version) {
        kq_filechunck_close(file);
        kq_winbox_printcolorconsol(kq_path_newer, kq_winbox_warningcolor);
        return nullptr;
    }
    int32_t pack = 0;
    kq_tpath *path = nullptr;
    // PACK is required: without it no path is made, and the function still closes PT3D and returns
    // null.
    if (kq_objectchunck_readchildints(file, end, "PACK", &pack, 1) >= 0)
        path = kq_path_new();
    if (path != nullptr) {
        char name[kq_filechunck_stringsize];
        if (kq_filechunck_openread(file, end, "NAME", 0) >= 0) {
            // The result can be ignored because a refused string leaves the buffer emptied, and
            // the path then gets an empty name.
            kq_objectchunck_readstring(file, kq_objectchunck_stringform(version), name);
            kq_path_setname(path, name);
            kq_filechunck_close(file);
        }
        // Read straight into the record; when the child is absent, the 0 from kq_path_new stays.
        kq_objectchunck_readchildints(file, end, "CLID", &path->collisionid, 1);
        int32_t speed = 0;
        kq_objectchunck_readchildints(file, end, "SPED", &speed, 1);
        path->animationspeed = static_cast<uint32_t>(speed);
        readkeys(file, end, version, pack, path);
    }
    kq_filechunck_close(file);
    return path;
}

int kq_path_save(kq_tpath *path, const char *filename)
{
    // Nothing is written for a null path, yet the result is 0, as for a save.
    if (path == nullptr)
        return 0;
    return kq_filechunck_savefile(filename, path, kq_path_savechunck);
}

kq_tpath *kq_path_load(const char *filename)
{
    return kq_filechunck_loadfile(filename, kq_path_loadchunck);
}
