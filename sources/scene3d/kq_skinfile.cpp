// SKIN chunks: a skin's three level scenes, their welds with the vertex
// links, and the clip table. The writer stores the current layout; the
// reader takes every older one (WMDL tags, three weld header forms, 268-byte
// clip records, three name forms). Welds are applied to the posed points
// every frame, so the reader holds every count against the bytes stored
// and every index against the levels it loaded.
#include "kq_skin.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "kq_array.h"
#include "kq_consolprint.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_version.h"
#include "kq_xarray.h"

namespace {

constexpr const char *source = "kq_skinfile";

constexpr char msg_newer[] = "kq_skin_loadchunck() warning: newer version found.";
constexpr char msg_damagedweld[] = "kq_skin_loadchunck() error: damaged [WELD]!";
constexpr char msg_damagedanim[] = "kq_skin_loadchunck() error: damaged [ANIM]!";
constexpr char msg_weldfixed[] = "kq_skin_loadchunck() warning: weld indexes fixed.";
constexpr char msg_startfixed[] = "kq_skin_loadchunck() warning: animation starts fixed.";

// Writer versions at which a stored layout changed.
constexpr int version_animrecord = 2052; // below: 268-byte clip records
constexpr int version_blend = 5640;      // above: the blend mode
constexpr int version_blendanim = 5641;  // from here: the blend-into clip
constexpr int version_weldpad = 6240;    // from here: link count first, a fourth int
constexpr int version_weld = 6244;       // from here: three ints

// The clip record of the oldest writers.
constexpr int oldnamesize = 256;
struct kq_tskinanimrecord {
    char name[oldnamesize];
    int32_t start;
    int32_t size;
    int32_t event;
};
static_assert(sizeof(kq_tskinanimrecord) == 268, "old clip records are stored as they are");

constexpr int intsize = 4;
constexpr int linksize = 2 * intsize;
// The smallest name forms: a 512-byte field, the older packed form's two
// words, the current form's word and int.
constexpr int minname(int version)
{
    return version < 6227 ? kq_filechunck_stringsize : version < 8530 ? 4 : 6;
}

template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

void report(const char *text)
{
    kq_winbox_printcolorconsol(text, kq_winbox_warningcolor);
}

int readint(int file)
{
    int v = 0;
    kq_filechunck_readint(file, &v);
    return v;
}

// Bytes left in the innermost open chunk.
int64_t left(int file)
{
    return static_cast<int64_t>(kq_filechunck_getcurrentend(file)) - kq_file_getpos(file);
}

// A level is saved from a copy: the writer's repair pass may delete empty
// objects (the welds name objects by index) or add a material the world
// does not share, and levels 1 and 2 leave out the keys they borrow from
// level 0, so that a loaded skin never holds them twice.
void savelevel(kq_tskin *skin, int level, int file)
{
    kq_tscn3d *s = skin->scn3d[level];
    kq_tscn3d *copy = kq_scn3d_copy(s);
    kq_tscn3d *s0 = skin->scn3d[0];
    for (int i = 0; level > 0 && copy != nullptr && s0 != nullptr && i < copy->nbobj3d && i < s->nbobj3d; i++) {
        const kq_tquatern *keys = s->obj3d[i].quatern;
        for (int j = 0; keys != nullptr && s0->obj3d != nullptr && j < s0->nbobj3d; j++)
            if (s0->obj3d[j].quatern == keys) {
                kq_array_freedebug(&copy->obj3d[i].nbquatern, cells(&copy->obj3d[i].quatern), source, __LINE__);
                break;
            }
    }
    kq_scn3d_updatenbmaxanim(copy);
    kq_scn3d_savechunck(copy, file);
    kq_scn3d_free(copy);
}

void saveweld(kq_tskin *skin, int level, int file)
{
    kq_filechunck_openwrite(file, "WELD");
    const int nb = skin != nullptr && skin->weld[level] != nullptr ? std::max(skin->nbweld[level], 0) : 0;
    kq_filechunck_writeint(file, nb);
    for (int w = 0; w < nb; w++) {
        const kq_tskinweld &weld = skin->weld[level][w];
        const int nblink = weld.vertexlink != nullptr ? kq_xarray_getnbcell(weld.vertexlink) : 0;
        kq_filechunck_writeint(file, nblink);
        kq_filechunck_writeint(file, weld.srcobj3d);
        kq_filechunck_writeint(file, weld.dstobj3d);
        for (int k = 0; k < nblink; k++) {
            const auto *link = static_cast<const kq_tskinvertexlink *>(kq_xarray_getcell(weld.vertexlink, k, 0));
            kq_filechunck_writeint(file, link->srcpoint);
            kq_filechunck_writeint(file, link->dstpoint);
        }
    }
    kq_filechunck_close(file);
}

void saveanim(kq_tskin *skin, int file)
{
    kq_filechunck_openwrite(file, "ANIM");
    const int nb = kq_skin_getnbanim(skin);
    kq_filechunck_writeint(file, nb);
    for (int i = 0; i < nb; i++) {
        const kq_tskinanim &c = skin->anim[i];
        kq_filechunck_writepackedstring(file, c.name);
        for (int v : {c.blend, c.blendanim, c.start, c.size, c.event})
            kq_filechunck_writeint(file, v);
    }
    kq_filechunck_close(file);
}

// ---- reading ----

struct kq_tskinreader {
    kq_tworld3d *world;
    int file;
    int end;
    int version = 0;
    kq_tskin *skin = nullptr;
    bool startfixed = false;
};

// A child of the tag from offset from of the open chunk: its offset there,
// or -1; *next is where the search for the following one starts.
int findchild(kq_tskinreader &r, const char *tag, int from, int *next)
{
    const int base = kq_filechunck_getcurrentstart(r.file) + kq_filechunck_headersize;
    const int at = kq_filechunck_openread(r.file, r.end, tag, from);
    if (at < 0)
        return -1;
    *next = kq_filechunck_close(r.file);
    return at - base;
}

void readlevels(kq_tskinreader &r)
{
    int from = 0;
    for (int l = 0; l < kq_skin_nblod; l++) {
        int next = 0;
        const int at = findchild(r, "SCEN", from, &next);
        if (at < 0)
            return;
        from = next;
        kq_tscn3d *s = kq_scn3d_loadchunck(r.file, r.end, at);
        if (s == nullptr)
            continue;
        r.skin->scn3d[l] = s;
        kq_skin_getworldlend()->insertscn3d(r.world, s);
    }
}

// The open WELD of one level; false when a count is more than the bytes hold.
bool readweld(kq_tskinreader &r, int level)
{
    const int header = r.version >= version_weld ? 3 * intsize : 4 * intsize;
    if (left(r.file) < intsize)
        return left(r.file) == 0;
    const int nb = readint(r.file);
    if (nb < 0 || static_cast<int64_t>(nb) * header > left(r.file))
        return false;
    if (nb == 0)
        return true;
    kq_array_createdebug(&r.skin->nbweld[level], cells(&r.skin->weld[level]), sizeof(kq_tskinweld), nb, source,
                         __LINE__);
    if (r.skin->weld[level] == nullptr)
        return false;
    for (int w = 0; w < nb; w++) {
        kq_tskinweld &weld = r.skin->weld[level][w];
        if (left(r.file) < header)
            return false;
        int nblink;
        if (r.version >= version_weldpad) {
            nblink = readint(r.file);
            weld.srcobj3d = readint(r.file);
            weld.dstobj3d = readint(r.file);
            if (r.version < version_weld)
                readint(r.file);
        } else {
            readint(r.file);
            weld.srcobj3d = readint(r.file);
            nblink = readint(r.file);
            weld.dstobj3d = readint(r.file);
        }
        if (nblink < 0 || static_cast<int64_t>(nblink) * linksize > left(r.file))
            return false;
        weld.vertexlink = kq_xarray_newarraydebug(static_cast<int>(sizeof(kq_tskinvertexlink)), source, __LINE__);
        if (weld.vertexlink == nullptr)
            return false;
        if (nblink > 0 && kq_xarray_insertblocknzdebug(weld.vertexlink, 0, nblink, source, __LINE__) == nullptr)
            return false;
        for (int k = 0; k < nblink; k++) {
            auto *link = static_cast<kq_tskinvertexlink *>(kq_xarray_getcell(weld.vertexlink, k, 0));
            link->srcpoint = readint(r.file);
            link->dstpoint = readint(r.file);
        }
    }
    return true;
}

bool readwelds(kq_tskinreader &r)
{
    int from = 0;
    for (int l = 0; l < kq_skin_nblod; l++) {
        if (kq_filechunck_openread(r.file, r.end, "WELD", from) < 0)
            return true;
        const bool ok = readweld(r, l);
        from = kq_filechunck_close(r.file);
        if (!ok)
            return false;
    }
    return true;
}

void readname(kq_tskinreader &r, char *name)
{
    char buffer[kq_filechunck_stringsize];
    kq_filechunck_readstringversion(r.file, r.version, buffer);
    buffer[kq_filechunck_stringsize - 1] = 0;
    kq_str_copy(name, buffer);
}

// Clips lie end to end in level 0's keys, and the edits index the keys
// from the starts: they are the running sum of the sizes whatever was
// stored. False for a negative size or a sum beyond an int.
bool fixstarts(kq_tskinreader &r)
{
    int64_t sum = 0;
    for (int i = 0; i < r.skin->nbanim; i++) {
        kq_tskinanim &c = r.skin->anim[i];
        if (c.size < 0 || sum + c.size > INT32_MAX)
            return false;
        r.startfixed |= c.start != sum;
        c.start = static_cast<int32_t>(sum);
        sum += c.size;
    }
    return true;
}

// The open ANIM; false when its count is more than the bytes hold or its
// clips cannot lie end to end.
bool readanim(kq_tskinreader &r)
{
    if (left(r.file) < intsize)
        return left(r.file) == 0;
    const int nb = readint(r.file);
    const bool old = r.version < version_animrecord;
    const int nbint = 3 + (r.version >= version_blend ? 1 : 0) + (r.version >= version_blendanim ? 1 : 0);
    const int64_t record = old ? static_cast<int64_t>(sizeof(kq_tskinanimrecord)) : minname(r.version) + nbint * intsize;
    if (nb < 0 || nb * record > left(r.file))
        return false;
    if (nb == 0)
        return true;
    kq_array_createdebug(&r.skin->nbanim, cells(&r.skin->anim), sizeof(kq_tskinanim), nb, source, __LINE__);
    if (r.skin->anim == nullptr)
        return false;
    for (int i = 0; i < nb; i++) {
        kq_tskinanim &c = r.skin->anim[i];
        if (old) {
            kq_tskinanimrecord rec{};
            kq_filechunck_read(r.file, &rec, static_cast<int>(sizeof rec));
            // A stored name may fill all 256 bytes.
            rec.name[oldnamesize - 1] = 0;
            kq_str_copy(c.name, rec.name);
            c.start = rec.start;
            c.size = rec.size;
            c.event = rec.event;
            continue;
        }
        if (left(r.file) < record)
            return false;
        readname(r, c.name);
        c.blend = r.version >= version_blend ? readint(r.file) : 0;
        c.blendanim = r.version >= version_blendanim ? readint(r.file) : -1;
        c.start = readint(r.file);
        c.size = readint(r.file);
        c.event = readint(r.file);
        if (left(r.file) < 0)
            return false;
    }
    return fixstarts(r);
}

// Weld and link indexes are used every frame: each is clamped into the
// level it belongs to, as kq_skin_check does; welds of an absent or empty
// level and links of objects without points go.
bool fixwelds(kq_tskin *skin)
{
    bool fixed = false;
    auto clamp = [&fixed](int32_t &v, int n) {
        const int32_t c = std::clamp(v, 0, n - 1);
        fixed |= c != v;
        v = c;
    };
    for (int l = 0; l < kq_skin_nblod; l++) {
        kq_tscn3d *s = skin->scn3d[l];
        const int nbobj = s != nullptr && s->obj3d != nullptr ? s->nbobj3d : 0;
        for (int w = skin->nbweld[l] - 1; skin->weld[l] != nullptr && w >= 0; w--) {
            kq_tskinweld &weld = skin->weld[l][w];
            if (nbobj > 0) {
                clamp(weld.srcobj3d, nbobj);
                clamp(weld.dstobj3d, nbobj);
            }
            const int np = nbobj > 0 ? s->obj3d[weld.srcobj3d].nbpoint : 0;
            const int nq = nbobj > 0 ? s->obj3d[weld.dstobj3d].nbpoint : 0;
            const int nblink = weld.vertexlink != nullptr ? kq_xarray_getnbcell(weld.vertexlink) : 0;
            if (nbobj == 0 || ((np <= 0 || nq <= 0) && nblink > 0)) {
                fixed = true;
                if (weld.vertexlink != nullptr)
                    kq_xarray_freedebug(weld.vertexlink, source, __LINE__);
                kq_array_deletecelldebug(&skin->nbweld[l], cells(&skin->weld[l]), sizeof(kq_tskinweld), w, source,
                                         __LINE__);
                continue;
            }
            for (int k = 0; k < nblink; k++) {
                auto *link = static_cast<kq_tskinvertexlink *>(kq_xarray_getcell(weld.vertexlink, k, 0));
                clamp(link->srcpoint, np);
                clamp(link->dstpoint, nq);
            }
        }
    }
    return fixed;
}

// The tree inside the open SKIN or WMDL; an error, or null.
const char *readskin(kq_tskinreader &r)
{
    r.skin = kq_skin_new();
    if (r.skin == nullptr)
        return msg_damagedweld;
    readlevels(r);
    if (!readwelds(r))
        return msg_damagedweld;
    if (kq_filechunck_openread(r.file, r.end, "ANIM", 0) >= 0) {
        const bool ok = readanim(r);
        kq_filechunck_close(r.file);
        if (!ok)
            return msg_damagedanim;
    }
    if (r.startfixed)
        report(msg_startfixed);
    if (fixwelds(r.skin))
        report(msg_weldfixed);
    return nullptr;
}

} // namespace

int kq_skin_savechunck(kq_tskin *skin, int file)
{
    kq_filechunck_openwrite(file, "SKIN");
    if (skin != nullptr) {
        kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
        kq_filechunck_writechildint(file, "PACK", 0);
        for (int l = 0; l < kq_skin_nblod; l++)
            savelevel(skin, l, file);
        for (int l = 0; l < kq_skin_nblod; l++)
            saveweld(skin, l, file);
        saveanim(skin, file);
    }
    return kq_filechunck_close(file);
}

int kq_skin_save(kq_tskin *skin, const char *filename)
{
    if (filename == nullptr)
        return -1;
    char temporary[kq_file_namesize];
    int file = -1;
    kq_file_opensave(filename, &file, temporary);
    if (file < 0)
        return -1;
    kq_skin_savechunck(skin, file);
    return kq_file_closesave(file, filename, temporary);
}

kq_tskin *kq_skin_loadchunck(kq_tworld3d *world, int file, int filelen, int offset)
{
    if (world == nullptr)
        return nullptr;
    if (kq_filechunck_openread(file, filelen, "SKIN", offset) < 0 &&
        kq_filechunck_openread(file, filelen, "WMDL", offset) < 0)
        return nullptr;
    kq_tskinreader r{world, file, filelen};
    const char *error = nullptr;
    bool quiet = kq_filechunck_getpayloadsize(file) <= 0;
    if (!quiet) {
        if (kq_filechunck_openread(file, filelen, "VERS", 0) >= 0) {
            if (kq_filechunck_getpayloadsize(file) >= intsize)
                r.version = readint(file);
            kq_filechunck_close(file);
        }
        if (r.version > kq_tolvenar_getversion()) {
            report(msg_newer);
            quiet = true;
        } else {
            error = readskin(r);
        }
    }
    kq_filechunck_close(file);
    if (error == nullptr && !quiet)
        return r.skin;
    if (error != nullptr)
        report(error);
    if (r.skin != nullptr) {
        // Added to the world above: the levels leave it again.
        r.skin->ref = 0;
        kq_skin_free(world, r.skin);
    }
    return nullptr;
}

kq_tskin *kq_skin_load(kq_tworld3d *world, const char *filename)
{
    if (world == nullptr || filename == nullptr)
        return nullptr;
    const int size = kq_file_getsize(filename);
    if (size <= 0)
        return nullptr;
    int file = -1;
    kq_file_open(filename, &file, 1);
    if (file < 0)
        return nullptr;
    kq_tskin *skin = kq_skin_loadchunck(world, file, size, 0);
    kq_file_close(file);
    return skin;
}
