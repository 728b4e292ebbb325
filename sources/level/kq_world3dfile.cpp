// Worlds: the WRLD chunk, its older layouts and the user chunk protocol.
#include "kq_world3d.h"
#include "kq_world3d_local.h"

#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_consolprint.h"
#include "kq_fastcol3d.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_version.h"

using namespace kq_world3dlocal;

namespace {

// Writes a world as nested chunks under WRLD and rebuilds it from them, for the current layout and
// older ones. Saving stores the version and name, then each sector's scene, octree, portals and
// occluders, then the fastcol3d data and the user bytes. Loading searches inside whichever chunk
// is open, so opens and closes must stay paired on each path, early exits included. The stored
// version picks the occluder layout and the repairs. Links are dropped and octrees rebuilt or
// bound only once the sectors are in memory.
constexpr const char *source = "kq_world3dfile";
constexpr char msg_nowrld[] = "kq_world3d_loadchunck() error: [WRLD] not found!";
constexpr char msg_newer[] = "kq_world3d_loadchunck() warning: newer version found.";
constexpr char msg_noname[] = "kq_world3d_loadchunck() error: [NAME] not found in [WRLD]!";
constexpr char msg_nosect[] = "kq_world3d_loadchunck() warning: [sector] not found!";
constexpr char msg_noscen[] = "kq_world3d_loadchunck() error: [SCEN] not found in [SECT]!";
constexpr char msg_noport[] = "kq_world3d_loadchunck() warning: [PORT] not found in [SECT]!";
constexpr char msg_badsect[] = "kq_world3d_loadchunck() warning: damaged [SECT] count!";
constexpr char msg_badport[] = "kq_world3d_loadchunck() warning: damaged [PORT] count!";
constexpr char msg_badocdr[] = "kq_world3d_loadchunck() warning: damaged [OCDR] count!";

// Writers up to this version stored no octrees and unsorted objects.
constexpr int version_nooctree = 5967;
// Up to this version the stored octrees are rebuilt.
constexpr int version_oldoctree = 6223;
// From this version an occluder entry holds its type and half sizes.
constexpr int version_boxoccluder = 6228;

constexpr int sectorcellsize = static_cast<int>(sizeof(kq_tworld3dsector));
constexpr int portalcellsize = static_cast<int>(sizeof(kq_tworld3dportal));
// Two int32 per portal, target and portalobj3d, as writesector stores them.
constexpr int storedportal = 8;
// An int32 type and seven floats: 4 + 7 * 4 = 32 bytes, matching writeoccluders.
constexpr int storedoccluder = 32;
// The older entry holds only the position and the radius: 4 * 4 = 16 bytes.
constexpr int storedsphere = 16;
// A sector is at least an empty SCEN chunk.
constexpr int storedsector = kq_filechunck_headersize;
constexpr int namedbyfile = 15;

void warn(const char *text)
{
    kq_winbox_printcolorconsol(text, kq_winbox_warningcolor);
}

// The count opening the open chunk, when the rest of the payload holds that
// many entries of the size; else a warning and 0.
int readcount(int file, int entrysize, const char *damaged)
{
    int32_t count = 0;
    // The count itself takes 4 bytes. A payload of 84 bytes leaves 80, and with 32-byte entries 80
    // / 32 = 2, so a stored count of 3 is refused.
    const int room = kq_filechunck_getpayloadsize(file) - 4;
    // A failed read or a payload too short for the count becomes -1, so that the test below
    // reports it as damaged.
    if (kq_filechunck_readint32(file, &count) == 0 || room < 0)
        count = -1;
    // Dividing the room, rather than multiplying the count, keeps a huge stored count from
    // overflowing.
    if (count < 0 || count > room / entrysize) {
        warn(damaged);
        return 0;
    }
    return count;
}

// The field order is a contract with readoccluders; changing it needs a new version threshold
// there.
void writeoccluders(int file, kq_txarray *occluders)
{
    const int n = kq_xarray_getnbcell(occluders);
    kq_filechunck_writeint32(file, n);
    for (int i = 0; i < n; i++) {
        const auto *o = static_cast<const kq_tworld3doccluder *>(kq_xarray_getcell(occluders, i, 0));
        kq_filechunck_writeint32(file, o->type);
        for (float v : {o->posx, o->posy, o->posz, o->radius, o->sizex, o->sizey, o->sizez})
            kq_filechunck_writefloat32(file, v);
    }
}

// SCEN has to come first, because the reader looks for the sector's other chunks from behind it.
// PORT is written even with no entries, so that the forward search meets this sector's own chunk.
void writesector(int file, kq_tworld3dsector &s)
{
    kq_scn3d_savechunck(s.scn3d, file);
    kq_octree_savechunck(&s.octree, file);
    kq_filechunck_openwrite(file, "PORT");
    // A null array counts as 0 whatever nbportal says, so the stored count and the pairs that
    // follow agree.
    const int n = s.portal != nullptr ? s.nbportal : 0;
    kq_filechunck_writeint32(file, n);
    for (int j = 0; j < n; j++) {
        kq_filechunck_writeint32(file, s.portal[j].target);
        kq_filechunck_writeint32(file, s.portal[j].portalobj3d);
    }
    kq_filechunck_close(file);
    kq_filechunck_openwrite(file, "OCDR");
    writeoccluders(file, s.occluder);
    kq_filechunck_close(file);
}

// The octree stored behind the sector's scene.
void readoctree(int file, int end, int behind, kq_tworld3dsector &s)
{
    // A missing tree is no news: probe before the reader would say so.
    if (kq_filechunck_openread(file, end, "OTRE", behind) < 0)
        return;
    // The probe has to be closed again: kq_octree_loadchunck starts from the same offset and opens
    // the chunk itself.
    kq_filechunck_close(file);
    kq_toctree *t = kq_octree_loadchunck(file, end, behind);
    if (t != nullptr)
        adoptoctree(s, t, source, __LINE__);
}

// PORT from behind the scene; the offset the next search starts from.
int readportals(int file, int end, int behind, kq_tworld3dsector &s)
{
    if (kq_filechunck_openread(file, end, "PORT", behind) < 0) {
        warn(msg_noport);
        return behind;
    }
    const int n = readcount(file, storedportal, msg_badport);
    if (n > 0)
        kq_array_createdebug(&s.nbportal, asarray(&s.portal), portalcellsize, n, source, __LINE__);
    for (int j = 0; s.portal != nullptr && j < s.nbportal; j++) {
        kq_filechunck_readint32(file, &s.portal[j].target);
        kq_filechunck_readint32(file, &s.portal[j].portalobj3d);
    }
    // Closing gives the offset behind the chunk even when entries were left unread, for instance
    // because the count was damaged.
    return kq_filechunck_close(file);
}

// Reads both occluder layouts and returns the offset where the search for the next sector's SCEN
// starts. Without an OCDR chunk the offset passes through unchanged.
int readoccluders(int file, int end, int offset, int version, kq_tworld3dsector &s)
{
    if (kq_filechunck_openread(file, end, "OCDR", offset) < 0)
        return offset;
    const bool full = version >= version_boxoccluder;
    // The limit on the count depends on the layout: 64 bytes of entries hold two full occluders
    // but four spheres.
    const int n = readcount(file, full ? storedoccluder : storedsphere, msg_badocdr);
    if (n > 0)
        s.occluder = newoccluders(source, __LINE__);
    for (int i = 0; i < n && s.occluder != nullptr; i++) {
        auto *o = static_cast<kq_tworld3doccluder *>(kq_xarray_insertcellenddebug(s.occluder, source, __LINE__));
        if (o == nullptr)
            break;
        if (full)
            kq_filechunck_readint32(file, &o->type);
        for (float *v : {&o->posx, &o->posy, &o->posz, &o->radius})
            kq_filechunck_readfloat32(file, v);
        if (full) {
            for (float *v : {&o->sizex, &o->sizey, &o->sizez})
                kq_filechunck_readfloat32(file, v);
        } else {
            // An old entry is a sphere, so the missing half sizes come from it: a radius of 5
            // gives 5, 5, 5.
            o->type = kq_world3doccludertype_sphere;
            o->sizex = o->sizey = o->sizez = o->radius;
        }
    }
    return kq_filechunck_close(file);
}

// The sectors of the open SECT; false when one has no scene.
bool readsectors(kq_tworld3d *w, int file, int end, int version)
{
    const int n = readcount(file, storedsector, msg_badsect);
    // A zero or damaged count is no failure; the world then loads without sectors.
    if (n <= 0)
        return true;
    kq_array_createdebug(&w->nbsector, asarray(&w->sector), sectorcellsize, n, source, __LINE__);
    // Skips the count; from here on this is where the next search inside SECT begins.
    int offset = 4;
    for (int i = 0; w->sector != nullptr && i < w->nbsector; i++) {
        kq_tworld3dsector &s = w->sector[i];
        kq_sys_launchprogressbar("Loading sector...");
        if (kq_filechunck_openread(file, end, "SCEN", offset) < 0) {
            warn(msg_noscen);
            kq_consolprint_show(-1, -1);
            return false;
        }
        // SCEN is opened only to learn where it ends; the scene reader opens it again from the
        // same offset. Octree and portals are both searched from behind it, so a sector without an
        // octree still finds its portals.
        const int behind = kq_filechunck_close(file);
        s.scn3d = kq_scn3d_loadchunck(file, end, offset);
        // The scene's reader has said why.
        if (s.scn3d == nullptr)
            return false;
        kq_world3d_insertscn3d(w, s.scn3d);
        if (version > version_nooctree)
            readoctree(file, end, behind, s);
        offset = readportals(file, end, behind, s);
        offset = readoccluders(file, end, offset, version, s);
    }
    return true;
}

// A given reader parses the chunk itself, with USER open and offset 0, and must leave it open for
// the close below. Without one the payload is kept as raw bytes, which kq_world3d_savechunck
// writes when it gets no writer.
void readuser(kq_tworld3d *w, int file, int end, kq_tworld3duserload reader)
{
    if (kq_filechunck_openread(file, end, "USER", 0) < 0)
        return;
    if (reader != nullptr) {
        reader(w, file, end, 0);
    } else {
        const int size = kq_filechunck_getpayloadsize(file);
        void *bytes = size > 0 ? kq_mem_allocdebug(static_cast<unsigned>(size), source, __LINE__) : nullptr;
        if (bytes != nullptr) {
            kq_filechunck_read(file, bytes, size);
            // The block is handed to the world here and not freed in this function.
            kq_world3d_setuserdata(w, size, bytes);
        }
    }
    kq_filechunck_close(file);
}

// Objects of the oldest files were stored unsorted: the links follow their
// portal objects by name through the sort.
void resortobjects(kq_tworld3dsector &s)
{
    kq_tscn3d *scn = s.scn3d;
    if (scn == nullptr)
        return;
    auto named = [scn](int i) -> const char * {
        return scn->obj3d != nullptr && i >= 0 && i < scn->nbobj3d ? scn->obj3d[i].name : nullptr;
    };
    // Names are copied rather than pointed to, because the sort rearranges the cells they are read
    // from. A link without a valid object gets an empty string and keeps its index.
    std::vector<std::string> names;
    for (int j = 0; s.portal != nullptr && j < s.nbportal; j++) {
        const char *name = named(s.portal[j].portalobj3d);
        names.emplace_back(name != nullptr ? name : "");
    }
    kq_scn3d_sortobj3d(scn);
    for (int j = 0; j < static_cast<int>(names.size()); j++) {
        const char *now = named(s.portal[j].portalobj3d);
        // Say a link holds index 3, "door". If 3 is "wall" after the sort, the lookup below finds
        // "door" at, say, 1 and stores 1. If 3 still reads "door", the link is left alone.
        if (names[j].empty() || (now != nullptr && kq_str_cmp(now, names[j].c_str()) == 0))
            continue;
        kq_tobj3d *o = kq_scn3d_getnamedobj3d(scn, names[j].c_str());
        if (o != nullptr)
            s.portal[j].portalobj3d = kq_scn3d_getobj3dindex(scn, o);
    }
}

// Whether every item and child of the tree was found again.
bool bound(const kq_toctree &t)
{
    // The update callback gives null for an index outside the scene, and that null is what the
    // loops look for. A tree without nodes and excludes counts as bound.
    for (int n = 0; t.node != nullptr && n < t.nbnode; n++) {
        const kq_toctreenode &node = t.node[n];
        for (int k = 0; node.include != nullptr && k < node.nbinclude; k++)
            if (node.include[k].pointer == nullptr)
                return false;
        for (int k = 0; node.child != nullptr && k < node.nbchild; k++)
            if (node.child[k].node == nullptr)
                return false;
    }
    for (int k = 0; t.exclude != nullptr && k < t.nbexclude; k++)
        if (t.exclude[k].pointer == nullptr)
            return false;
    return true;
}

// Points the trees at their scenes' objects; false when one names an object
// or a node that is not there.
bool bindoctrees(kq_tworld3d *w)
{
    bool all = true;
    for (int i = 0; w->sector != nullptr && i < w->nbsector; i++) {
        kq_tworld3dsector &s = w->sector[i];
        kq_octree_updatepointer(&s.octree, kq_world3d_updateoctreecallback, s.scn3d);
        // A failure does not end the loop, so the trees of later sectors are bound as well.
        all = bound(s.octree) && all;
    }
    return all;
}

// The order matters: octree items are object indices, so objects are sorted before a tree is built
// over them. Version 5000 gets the sort and the rebuild, 6000 only the rebuild, and 6300 just the
// binding.
void repair(kq_tworld3d *w, int version)
{
    if (version <= version_nooctree)
        for (int i = 0; w->sector != nullptr && i < w->nbsector; i++)
            resortobjects(w->sector[i]);
    if (version <= version_oldoctree)
        kq_world3d_insertoctree(w);
    // One tree that cannot be bound causes a rebuild for the whole world; the new trees are then
    // bound in turn.
    if (!bindoctrees(w)) {
        kq_world3d_insertoctree(w);
        bindoctrees(w);
    }
}

// The world and its writer as the whole-file saver takes one record.
struct saving {
    kq_tworld3d *world;
    kq_tworld3dusersave writer;
};

// Callback for kq_filechunck_savefile: unpacks the record so that the world and the writer both
// reach the chunk writer.
int savewith(saving *with, int file)
{
    return kq_world3d_savechunck(with->world, file, with->writer);
}

} // namespace

// The loader searches for each chunk directly under WRLD from offset 0, so their order here is
// free, unlike the order inside SECT. A null world gives 0, otherwise the result is that of
// closing WRLD.
int kq_world3d_savechunck(kq_tworld3d *world, int file, kq_tworld3dusersave writer)
{
    if (world == nullptr)
        return 0;
    kq_filechunck_openwrite(file, "WRLD");
    kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
    kq_filechunck_openwrite(file, "NAME");
    kq_filechunck_writepackedstring(file, world->name);
    kq_filechunck_close(file);
    if (world->sector != nullptr && world->nbsector > 0) {
        kq_filechunck_openwrite(file, "SECT");
        kq_filechunck_writeint32(file, world->nbsector);
        for (int i = 0; i < world->nbsector; i++)
            writesector(file, world->sector[i]);
        kq_filechunck_close(file);
    }
    kq_fastcol3d_savechunck(world->fastcol3d, file);
    // USER is written even when it stays empty. A writer takes precedence over the raw bytes and
    // runs with the chunk open.
    kq_filechunck_openwrite(file, "USER");
    if (writer != nullptr)
        writer(world, file);
    else if (world->userdata != nullptr && world->userdatasize > 0)
        kq_filechunck_write(file, world->userdata, world->userdatasize);
    kq_filechunck_close(file);
    return kq_filechunck_close(file);
}

int kq_world3d_save(kq_tworld3d *world, const char *name, kq_tworld3dusersave writer)
{
    if (world == nullptr)
        return -1;
    saving with = {world, writer};
    return kq_filechunck_savefile(name, &with, savewith);
}

// Returns a new world, which the caller owns, or null after closing the chunks opened here.
kq_tworld3d *kq_world3d_loadchunck(int file, int end, int start, kq_tworld3duserload reader)
{
    kq_sys_setprogressbarsequence(0);
    kq_sys_launchprogressbar("Loading world3d...");
    if (kq_filechunck_openread(file, end, "WRLD", start) < 0) {
        warn(msg_nowrld);
        return nullptr;
    }
    // Without a VERS chunk the version stays 0 and the file is treated as the oldest layout:
    // sphere occluders, no octrees, unsorted objects.
    int32_t version = 0;
    if (kq_filechunck_openread(file, end, "VERS", 0) >= 0) {
        if (kq_filechunck_getpayloadsize(file) >= 4)
            kq_filechunck_readint32(file, &version);
        kq_filechunck_close(file);
    }
    // A newer file is refused, although the text printed calls it a warning.
    if (version > kq_tolvenar_getversion()) {
        kq_filechunck_close(file);
        warn(msg_newer);
        return nullptr;
    }
    if (kq_filechunck_openread(file, end, "NAME", 0) < 0) {
        warn(msg_noname);
        kq_filechunck_close(file);
        return nullptr;
    }
    // The world is created only after the header checks, so the exits above have nothing to free.
    kq_tworld3d *w = kq_world3d_new("");
    if (w == nullptr) {
        // Two chunks are open at this point, NAME inside WRLD, hence two closes.
        kq_filechunck_close(file);
        kq_filechunck_close(file);
        return nullptr;
    }
    kq_filechunck_readstringversion(file, version, w->name);
    w->name[kq_world3d_namesize - 1] = 0;
    kq_filechunck_close(file);
    if (kq_filechunck_openread(file, end, "SECT", 0) < 0) {
        warn(msg_nosect);
    } else {
        const bool read = readsectors(w, file, end, version);
        // SECT is closed either way; a failure also closes WRLD and frees the world with the
        // sectors read so far.
        kq_filechunck_close(file);
        if (!read) {
            kq_filechunck_close(file);
            kq_world3d_free(w);
            return nullptr;
        }
    }
    w->fastcol3d = kq_fastcol3d_loadchunck(file, end, 0);
    readuser(w, file, end, reader);
    kq_filechunck_close(file);
    // The display follows every link: none may name a missing sector or object.
    for (int i = 0; w->sector != nullptr && i < w->nbsector; i++)
        droplinks(w, i);
    repair(w, version);
    return w;
}

kq_tworld3d *kq_world3d_load(const char *name, kq_tworld3duserload reader)
{
    // The size also serves as the end bound of the chunk search.
    const int size = kq_file_getsize(name);
    if (size <= 0)
        return nullptr;
    // A value still below 0 after the call is how a failed open is noticed, since the call's
    // result is not used.
    int file = -1;
    kq_file_open(name, &file, 1);
    if (file < 0)
        return nullptr;
    kq_tworld3d *w = kq_world3d_loadchunck(file, size, 0, reader);
    kq_file_close(file);
    if (w != nullptr && w->name[0] == 0) {
        kq_str_copy(w->name, name);
        if (kq_str_getsize(w->name) > namedbyfile)
            w->name[namedbyfile] = 0;
    }
    return w;
}
