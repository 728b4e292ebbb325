// Scene files: the SCEN chunk tree of .scn and .anm files. The writer
// always stores the current layout; the reader takes every version from
// 4096 on and converts the older record layouts while it reads. Nothing a
// file says is trusted: counts are held against the bytes stored, indexes
// against their arrays, and the hierarchy is checked before it is used.
#include "kq_scn3d.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_crunch.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_geom.h"
#include "kq_mem.h"
#include "kq_octree.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_version.h"

namespace {

// Passed with __LINE__ to the kq_array and kq_mem debug calls, so each allocation and release
// names where it was made.
constexpr const char *source = "kq_scn3dfile";

constexpr char msg_notfound[] = "kq_scn3d_loadchunck() error: [SCEN] not found!";
constexpr char msg_obsolete[] = "kq_scn3d_loadchunck() error: obsolete version found!";
constexpr char msg_newer[] = "kq_scn3d_loadchunck() warning: newer version found.";
constexpr char msg_nopack[] = "kq_scn3d_loadchunck() warning: [PACK] not found!";
constexpr char msg_nobitmap[] = "kq_scn3d_loadchunck() error: [BVLD] not found in [MATE]!";
constexpr char msg_noproperties[] = "kq_scn3d_loadchunck() warning: [PMAT] not found in [MATE]!";
constexpr char msg_noobjects[] = "kq_scn3d_loadchunck() warning: [OBJE] not found!";
constexpr char msg_nomodel[] = "kq_scn3d_loadchunck() error: [MODL] not found in [OBJE]!";
constexpr char msg_nohierarchy[] = "kq_scn3d_loadchunck() warning: [HIER] not found!";
constexpr char msg_nocollision[] = "kq_scn3d_loadchunck() warning: [COLL] not found!";
constexpr char msg_damagedmodel[] = "kq_scn3d_loadchunck() error: damaged [MODL]!";
constexpr char msg_damagedhierarchy[] = "kq_scn3d_loadchunck() error: damaged [HIER]!";
constexpr char msg_facefixed[] = "kq_scn3d_loadchunck() warning: face values fixed.";
constexpr char msg_loadmaterial[] = "Loading material3d...";
constexpr char msg_loadobject[] = "Loading obj3d...";
constexpr char msg_loadgeom[] = "Loading geom...";

// Writer versions at which a stored layout changed.
constexpr int version_first = 4096;
constexpr int version_faceflagsclear = 4176;     // below: object flag bits 2 and 7 cleared
constexpr int version_childappend = 4177;        // below: children appended from the parents
// Writer versions 4096 to 4614 go through shadertable1, 4615 to 5455 through shadertable2 and 5456
// to 5975 through shadertable3; convertshader makes the choice.
constexpr int version_shadertable2 = 4615;       // tables of old shader types
constexpr int version_colorwhite = 4688;         // below: channel colours white
constexpr int version_pmatextra = 4870;          // below: PMAT leads with an unused int
constexpr int version_vector12 = 4945;           // below: 16-byte points and normals
constexpr int version_face4097 = 4097;
constexpr int version_face4948 = 4948;
constexpr int version_face6146 = 6146;
constexpr int version_flagmove6 = 5201;          // below: bit 6 moves to bit 7
constexpr int version_shadertable3 = 5456;
constexpr int version_pmatproperties = 5638;     // below: only the animation type counts
constexpr int version_shadercurrent = 5976;      // from here the shader types are today's
constexpr int version_corner5977 = 5977;
constexpr int version_sphere = 6231;             // below: radius only, and the repair pass
constexpr int version_flagclear9 = 6233;
constexpr int version_key28 = 6246;              // below: 32-byte keys
constexpr int version_flagclear11 = 6482;
constexpr int version_flagclear10 = 6483;
constexpr int version_alphaopaque = 8273;        // below (from 4688): corner alpha 255
constexpr int version_zlimit = 8275;             // below: ZLIM holds the far limit only

// Pack level assumed for the stored arrays when a scene has no PACK child.
constexpr int defaultpack = 2;
constexpr int nbprogress = 8;
// objectvalid refuses a face above this. It also makes the 0xffff that faceconvert stores for an
// impossible corner count fail the same test.
constexpr int maxcorner = 256; // corners of one face
// Highest shader type fixfaces lets through; 26 to 255 become shaderunknown.
constexpr int shaderlast = 25;
constexpr int shaderunknown = 12;

// Stored record sizes.
constexpr int facesize = 52;
// Point index 4, two colours of 4 bytes each, then four u and four v floats: 4 + 8 + 16 + 16 = 44.
constexpr int cornersize = 44;
constexpr int vectorsize = 12;
// Seven floats. Scene camera keys and object keys share this record.
constexpr int keysize = 28;

// readcells copies a record straight into its cell when both have the same size, and writecells
// stores cells without conversion. A change to one of these structs therefore changes the file
// format, and these asserts stop the build first.
static_assert(sizeof(kq_tvector3) == vectorsize, "points are stored as they are");
static_assert(sizeof(kq_tquatern) == keysize, "keys are stored as they are");
static_assert(sizeof(kq_tobj3dpointface) == cornersize && offsetof(kq_tobj3dpointface, color) == 4 &&
                  offsetof(kq_tobj3dpointface, colordst) == 8 && offsetof(kq_tobj3dpointface, u) == 12 &&
                  offsetof(kq_tobj3dpointface, v) == 28,
              "corners are stored as they are");
// A current face record must not outgrow its cell: readcells then either reads it directly or
// unpacks it at the front of the cells and spreads it out.
static_assert(sizeof(kq_tobj3dface) >= facesize, "faces convert in place from the end");

// Old shader types to today's, by writer version.
constexpr uint8_t shadertable1[] = {2, 3, 4, 7, 8, 9, 12, 13, 14, 18, 18, 19, 20, 21, 25, 25, 23, 19};
// Indexed by the stored type. Several old types may share one of today's: entries 2 and 3 both
// give 4.
constexpr uint8_t shadertable2[] = {2,  3,  4,  4,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                    16, 18, 19, 20, 21, 22, 23, 25, 19, 19, 21, 22, 23, 20};
// Type 0 stays 0 here and the following types move up by one, until stored type 16 becomes 18.
constexpr uint8_t shadertable3[] = {0,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 18, 19,
                                    20, 21, 22, 23, 25, 19, 20, 21, 22, 23, 20, 19, 20, 21, 22, 23, 20};
// convertshader takes its bounds from these sizes, so a lost or added entry would change which
// stored types count as known.
static_assert(sizeof shadertable1 == 18 && sizeof shadertable2 == 28 && sizeof shadertable3 == 35);

// Prints errors and warnings alike in the warning colour. It does not stop anything; a caller that
// gives up must return by itself.
void report(const char *text)
{
    kq_winbox_printcolorconsol(text, kq_winbox_warningcolor);
}

// The array helpers take the address of the caller's pointer as void **, so that they can replace
// it when the cells are allocated, moved or freed.
template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

// ---- little-endian fields of stored records ----

void put16(uint8_t *p, uint32_t v)
{
    // Low byte first whatever the machine's own order: 0x1234 is stored as 34 12. Bits above 16
    // are dropped, which put32 relies on when it passes the whole value for the lower half.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t *p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

uint32_t get16(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

uint32_t get32(const uint8_t *p)
{
    // The upper half is shifted as unsigned, so a set top bit does not overflow a signed int;
    // geti32 turns the result into a signed value afterwards.
    return get16(p) | get16(p + 2) << 16;
}

int32_t geti32(const uint8_t *p)
{
    return static_cast<int32_t>(get32(p));
}

float getf32(const uint8_t *p)
{
    // The bits are copied rather than converted: the stored integer is the float's bit pattern,
    // and memcpy reads it as a float without breaking the aliasing rules.
    const uint32_t bits = get32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// ---- writing ----

int packlevel()
{
    // A level the packer does not know would store nothing of the arrays.
    const int level = kq_sys_getpack();
    return level >= kq_crunch_typestore && level <= kq_crunch_typemultiple ? level : kq_crunch_typestore;
}

// Records produced n at a time into a buffer: level 0 writes it piece by
// piece, the packed levels pack the whole array as one stream.
template <typename F> void writerecords(int file, int count, int size, int level, F fill)
{
    // The caller has already written the count, so an empty array is a count of 0 with no data
    // behind it.
    if (count <= 0)
        return;
    // Caps the buffer at level 0. With 10000 records the loop writes 4096, 4096 and 1808; the
    // pieces join without a gap, so the reader sees one plain array.
    constexpr int piece = 4096;
    if (level == kq_crunch_typestore) {
        std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, piece)) * static_cast<size_t>(size));
        for (int first = 0; first < count; first += piece) {
            const int n = std::min(piece, count - first);
            for (int i = 0; i < n; i++)
                fill(first + i, buffer.data() + static_cast<size_t>(i) * static_cast<size_t>(size));
            kq_filechunck_write(file, buffer.data(), n * size);
        }
        return;
    }
    // The byte count is worked out in 64 bits and comes back negative when the array is too large
    // to allocate.
    const int64_t bytes = kq_mem_getcellbytes(count, size);
    if (bytes < 0)
        return;
    // A packed array is a single stream, so every record has to be in memory before
    // kq_filechunck_writedata is called; writing in pieces would give several streams that the
    // reader cannot decode as one.
    auto *buffer = static_cast<uint8_t *>(kq_mem_allocdebug(static_cast<unsigned>(bytes), source, __LINE__));
    if (buffer == nullptr)
        return;
    for (int i = 0; i < count; i++)
        fill(i, buffer + static_cast<size_t>(i) * static_cast<size_t>(size));
    kq_filechunck_writedata(file, static_cast<int>(bytes), buffer, level);
    kq_mem_deallocdebug(buffer, source, __LINE__);
}

// Cells stored as they are in memory (points, normals, keys).
void writecells(int file, int count, const void *data, int size, int level)
{
    if (count <= 0 || data == nullptr)
        return;
    const int64_t bytes = kq_mem_getcellbytes(count, size);
    if (bytes > 0)
        kq_filechunck_writedata(file, static_cast<int>(bytes), data, level);
}

void writecounted(int file, const char *tag, int count, const void *data, int size, int level)
{
    // The stored count must match the data behind it, so missing cells or a negative count become
    // 0 before either is written. readcounted reads the same shape: one int, then the array.
    if (data == nullptr || count < 0)
        count = 0;
    kq_filechunck_openwrite(file, tag);
    kq_filechunck_writeint(file, count);
    writecells(file, count, data, size, level);
    kq_filechunck_close(file);
}

// The offsets are those of the newest branch in faceconvert and add up to facesize. A field added
// or moved here needs the same change there, a new writer version and a case in facerecord.
void writeface(const kq_tobj3dface &f, uint8_t *p)
{
    put32(p + 0, f.flags);
    put16(p + 4, f.nbpoint);
    p[6] = f.nbchannel;
    p[7] = f.effectchannel;
    put16(p + 8, f.smoothinggroup);
    for (int c = 0; c < kq_obj3d_nbchannel; c++) {
        p[10 + c] = f.render[c];
        for (int k = 0; k < 4; k++)
            p[14 + c * 4 + k] = f.color[c][k];
    }
    // The two bytes are still written, so that the 32-bit fields that follow start at offset 32.
    put16(p + 30, 0); // the depth key is the renderer's, never stored
    put32(p + 32, static_cast<uint32_t>(f.firstpointface));
    for (int c = 0; c < kq_obj3d_nbchannel; c++)
        put32(p + 36 + c * 4, static_cast<uint32_t>(f.material[c]));
}

// The four u values lie together at 12 to 27 and the four v values at 28 to 43, not in pairs. This
// has to equal the memory layout of kq_tobj3dpointface, because the reader copies current corners
// directly.
void writecorner(const kq_tobj3dpointface &c, uint8_t *p)
{
    put32(p + 0, static_cast<uint32_t>(c.point));
    for (int k = 0; k < 4; k++) {
        p[4 + k] = c.color[k];
        p[8 + k] = c.colordst[k];
    }
    for (int k = 0; k < kq_obj3d_nbchannel; k++) {
        uint32_t u, v;
        // Coordinates go out as their exact bits, so a save and a load give back the same float.
        std::memcpy(&u, &c.u[k], sizeof u);
        std::memcpy(&v, &c.v[k], sizeof v);
        put32(p + 12 + k * 4, u);
        put32(p + 28 + k * 4, v);
    }
}

// Writes one MODL. The reader looks its children up by tag, and the counts it needs for later
// checks come from VERT, NPTS, FACE and PFCS. Parent and child numbers are indexes into the
// scene's obj3d array, so objects must be written in array order.
void writeobject(int file, const kq_tobj3d &o, int level)
{
    kq_filechunck_openwrite(file, "MODL");
    kq_filechunck_openwrite(file, "NAME");
    kq_filechunck_writepackedstring(file, o.name);
    kq_filechunck_close(file);
    // readobject does not read this value; it unpacks with the level from the scene's own PACK.
    // The two must stay equal, which holds because writescene passes one level to every object.
    kq_filechunck_writechildint(file, "PACK", level);
    kq_filechunck_writechildint(file, "FLAG", static_cast<int>(o.flags));
    kq_filechunck_openwrite(file, "HIER");
    // A missing child array counts as no children, so the count written always equals the indexes
    // that follow it.
    const int nbchild = o.child != nullptr ? std::max(o.nbchild, 0) : 0;
    kq_filechunck_writeint(file, o.parent);
    kq_filechunck_writeint(file, nbchild);
    for (int i = 0; i < nbchild; i++)
        kq_filechunck_writeint(file, o.child[i]);
    kq_filechunck_close(file);
    kq_filechunck_writechildint(file, "COLL", static_cast<int>(o.collisionid));
    kq_filechunck_openwrite(file, "ZLIM");
    kq_filechunck_writeint(file, o.zlimitmin);
    kq_filechunck_writeint(file, o.zlimitmax);
    kq_filechunck_close(file);
    // BARI and CENT hold three floats; SPHE holds four, the radius and then the three sizes. The
    // fourth value of the first two rows is padding that the loop below leaves out.
    const float vectors[3][4] = {{o.posx, o.posy, o.posz, 0.0f},
                                 {o.sphereposx, o.sphereposy, o.sphereposz, 0.0f},
                                 {o.sphere, o.sizex, o.sizey, o.sizez}};
    const char *tags[3] = {"BARI", "CENT", "SPHE"};
    for (int t = 0; t < 3; t++) {
        kq_filechunck_openwrite(file, tags[t]);
        for (int k = 0; k < (t == 2 ? 4 : 3); k++)
            kq_filechunck_writefloat(file, vectors[t][k]);
        kq_filechunck_close(file);
    }
    writecounted(file, "VERT", o.nbpoint, o.pointsrc3d, vectorsize, level);
    // NPTS is left out when there are no normals. On reading, the count then stays 0, which
    // objectvalid accepts.
    if (o.nbnormal > 0 && o.normalsrc != nullptr)
        writecounted(file, "NPTS", o.nbnormal, o.normalsrc, vectorsize, level);
    const int nbface = o.face != nullptr ? std::max(o.nbface, 0) : 0;
    kq_filechunck_openwrite(file, "FACE");
    kq_filechunck_writeint(file, nbface);
    // Faces go through writeface one by one because the struct in memory may be larger than the
    // stored record and holds a value that is not saved.
    writerecords(file, nbface, facesize, level, [&](int i, uint8_t *p) { writeface(o.face[i], p); });
    kq_filechunck_close(file);
    const int nbcorner = o.pointface != nullptr ? std::max(o.nbpointface, 0) : 0;
    kq_filechunck_openwrite(file, "PFCS");
    kq_filechunck_writeint(file, nbcorner);
    writerecords(file, nbcorner, cornersize, level, [&](int i, uint8_t *p) { writecorner(o.pointface[i], p); });
    kq_filechunck_close(file);
    if (o.nbquatern > 0 && o.quatern != nullptr)
        writecounted(file, "QUAT", o.nbquatern, o.quatern, keysize, level);
    if (o.nbmorph > 0) {
        // An .anm copy keeps its frame count without the frames.
        kq_filechunck_openwrite(file, "MRPH");
        // This int counts frames, not points. The points behind it number nbpoint times nbmorph:
        // 100 points and 5 frames make 500 vectors.
        kq_filechunck_writeint(file, o.nbmorph);
        writecells(file, o.morphpoint != nullptr ? o.nbmorphpoint : 0, o.morphpoint, vectorsize, level);
        kq_filechunck_close(file);
        // MPHN carries no count of its own; readmorph works it out from the number of normals and
        // the number of frames it kept.
        if (o.nbnormal > 0) {
            kq_filechunck_openwrite(file, "MPHN");
            writecells(file, o.morphnormal != nullptr ? o.nbmorphnormal : 0, o.morphnormal, vectorsize, level);
            kq_filechunck_close(file);
        }
    }
    // The cast is there because kq_octree_savechunck takes a pointer to non-const. readobject
    // looks for the result under the tag OTRE.
    kq_octree_savechunck(const_cast<kq_toctree *>(&o.octree), file);
    kq_filechunck_close(file);
}

// The tree of a scene as it is, without the repair pass.
int writescene(kq_tscn3d *s, int file)
{
    kq_filechunck_openwrite(file, "SCEN");
    // A null scene leaves a SCEN with nothing in it. kq_scn3d_loadchunck finds no VERS inside and
    // returns null without a message.
    if (s == nullptr)
        return kq_filechunck_close(file);
    // Asked for once, so that a single level holds for the whole tree.
    const int level = packlevel();
    // The reader picks every record layout by this number. Changing a stored layout without
    // raising the program's version would make files already saved read wrongly.
    kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
    kq_filechunck_openwrite(file, "NAME");
    kq_filechunck_writepackedstring(file, s->name);
    kq_filechunck_close(file);
    kq_filechunck_writechildint(file, "PACK", level);
    kq_filechunck_writechildint(file, "FLAG", static_cast<int>(s->flags));
    kq_filechunck_writechildint(file, "NANI", static_cast<int>(s->nbmaxanim));
    kq_filechunck_writechildint(file, "CAMS", static_cast<int>(s->cameraspeed));
    kq_filechunck_writechildint(file, "QUTS", static_cast<int>(s->quaternspeed));
    kq_filechunck_writechildint(file, "MPHS", static_cast<int>(s->morphspeed));
    // No MATE is written for a scene without materials, and readmaterials takes a missing one as
    // zero materials without a warning.
    if (s->nbmaterial > 0 && s->material != nullptr) {
        kq_filechunck_openwrite(file, "MATE");
        kq_filechunck_writeint(file, s->nbmaterial);
        for (int i = 0; i < s->nbmaterial; i++) {
            const kq_tmaterial3d &m = s->material[i];
            // Each bitmap is followed directly by its PMAT. The reader pairs them by position, so
            // this order must not change.
            kq_bitmap_savechunck(m.bitmap, file);
            kq_filechunck_openwrite(file, "PMAT");
            // Five ints in the order readmaterials expects: type, flags, speed, size x, size y.
            kq_filechunck_writeint(file, m.animationtype);
            kq_filechunck_writeint(file, static_cast<int>(m.flags & kq_material3d_flagmask));
            kq_filechunck_writeint(file, m.animationspeed);
            kq_filechunck_writeint(file, m.sizex);
            kq_filechunck_writeint(file, m.sizey);
            kq_filechunck_close(file);
        }
        kq_filechunck_close(file);
    }
    const int nbobj3d = s->obj3d != nullptr ? std::max(s->nbobj3d, 0) : 0;
    // Written even for zero objects, because a missing OBJE makes the reader print a warning.
    kq_filechunck_openwrite(file, "OBJE");
    kq_filechunck_writeint(file, nbobj3d);
    for (int i = 0; i < nbobj3d; i++)
        writeobject(file, s->obj3d[i], level);
    kq_filechunck_close(file);
    const int nbroot = s->parent != nullptr ? std::max(s->nbparent, 0) : 0;
    // The scene's own HIER lists the root objects; the array is called parent, but each entry is
    // the index of an object that has none. The HIER inside a MODL has a different layout.
    kq_filechunck_openwrite(file, "HIER");
    kq_filechunck_writeint(file, nbroot);
    for (int i = 0; i < nbroot; i++)
        kq_filechunck_writeint(file, s->parent[i]);
    kq_filechunck_close(file);
    if (s->nbcamera > 0 && s->camera != nullptr)
        writecounted(file, "CANI", s->nbcamera, s->camera, keysize, level);
    kq_geom_savechunck(s->geom, file);
    return kq_filechunck_close(file);
}

int savefile(kq_tscn3d *s, const char *path, bool repair)
{
    // Gives -1 without touching the disk when there is nothing to save or nowhere to save it.
    if (s == nullptr || path == nullptr)
        return -1;
    char temporary[kq_file_namesize];
    int file = -1;
    kq_file_opensave(path, &file, temporary);
    if (file < 0)
        return -1;
    // With repair, the check pass runs on the scene before it is written. kq_scn3d_exportanim
    // turns it off for its stripped copy.
    if (repair)
        kq_scn3d_savechunck(s, file);
    else
        writescene(s, file);
    return kq_file_closesave(file, path, temporary);
}

// ---- reading ----

enum class kq_tread { absent, read, damaged };

// The state of one load, passed by reference through every reading step. The version and level
// chosen at the start decide how later records are decoded. The opened count lets a step return
// from any depth on error, because kq_scn3d_loadchunck closes what is left open and frees the
// scene.
struct kq_treader {
    int file;
    int end;
    int version = 0;
    int level = defaultpack;
    int opened = 0;  // chunks this reader opened and has not closed
    int sibling = 0; // where the last child of SCEN read ended
    kq_tscn3d *s = nullptr;

    // The tag among the children of the innermost open chunk from offset.
    bool open(const char *tag, int offset = 0)
    {
        // A failed search leaves the count alone, so a caller must call close exactly when open
        // returned true.
        if (kq_filechunck_openread(file, end, tag, offset) < 0)
            return false;
        opened++;
        return true;
    }
    int close()
    {
        // The value returned is the offset of the next sibling, from which a loop over equal tags
        // continues its search. With SCEN open as number 1, closing OBJE brings the count down to
        // 1 and records the position; closing a MODL inside it only goes from 3 to 2 and does not.
        const int next = kq_filechunck_close(file);
        if (--opened == 1)
            sibling = next;
        return next;
    }
    // Present: true with the chunk closed again and its sibling offset.
    bool present(const char *tag, int offset = 0, int *position = nullptr)
    {
        // This opens and closes on its own, so neither the opened count nor the sibling position
        // changes. A probe can therefore be made anywhere without disturbing the walk.
        const int at = kq_filechunck_openread(file, end, tag, offset);
        if (at < 0)
            return false;
        if (position != nullptr)
            *position = at;
        kq_filechunck_close(file);
        return true;
    }
    int payload() { return kq_filechunck_getpayloadsize(file); }
    // A header-only chunk is what the writer leaves for nothing stored.
    int payloadat(const char *tag, int offset)
    {
        // Absent and empty chunks both give 0, so a caller that only wants data needs a single
        // test.
        if (kq_filechunck_openread(file, end, tag, offset) < 0)
            return 0;
        const int size = payload();
        kq_filechunck_close(file);
        return size;
    }
    int readint()
    {
        // Starts at 0, so a read that stores nothing yields 0 rather than an undefined value.
        int v = 0;
        kq_filechunck_readint(file, &v);
        return v;
    }
    float readfloat()
    {
        float v = 0.0f;
        kq_filechunck_readfloat(file, &v);
        return v;
    }
    // A child holding one int: 1 with the value, 0 when absent.
    bool childint(const char *tag, int *value)
    {
        // When the tag is missing, *value keeps what the caller put there, which acts as the
        // default.
        if (!open(tag))
            return false;
        *value = readint();
        close();
        return true;
    }
};

// The bytes a stored part of this size may hold once unpacked.
int64_t unpackable(int stored, int level)
{
    // The result is an upper bound, not the real size: at level 0 it is exact, while for packed
    // data it is the most the packer's format can expand to. A count can thus be refused before
    // any memory is taken.
    if (stored <= 0)
        return 0;
    return level == kq_crunch_typestore ? stored : kq_crunch_getmaxunpacked(stored, level);
}

// count records of recordsize into cells of cellsize, from the open chunk
// whose data (stored bytes) starts at the file position; convert(record,
// cell) maps a stored record that differs from the cell. False when the
// count cannot be what the bytes hold.
template <typename T, typename F>
bool readcells(kq_treader &r, int stored, int count, int recordsize, int32_t *nb, T **dst, F convert,
               bool direct = true)
{
    // Every check comes before the allocation. At level 0 with 120 stored bytes and 12-byte
    // records, a count of 10 passes and 11 is refused, as it would need 132. The cells are checked
    // apart from the records, since a cell may be larger than its record. Fewer records than the
    // bytes could hold is accepted.
    const int64_t bytes = kq_mem_getcellbytes(count, recordsize);
    if (count < 0 || stored < 0 || bytes < 0 || bytes > unpackable(stored, r.level) ||
        kq_mem_getcellbytes(count, sizeof(T)) < 0)
        return false;
    // Nothing is allocated for an empty array; *nb and *dst keep the zero and null they came with.
    if (count == 0)
        return true;
    // The array goes straight into the object or scene that will own it, so on a later failure it
    // is released with the scene and needs no cleanup here.
    kq_array_createdebug(nb, cells(dst), sizeof(T), count, source, __LINE__);
    if (*dst == nullptr)
        return false;
    // Equal size does not prove an equal layout, which is why direct exists: a caller passes false
    // when records of the cell's size still need conversion.
    if (direct && recordsize == static_cast<int>(sizeof(T))) {
        kq_filechunck_readdata(r.file, stored, static_cast<int>(bytes), *dst, r.level);
        return true;
    }
    // Records no larger than the cell unpack into the cells' front and
    // spread out from the last; larger ones go through a block of their own.
    uint8_t *records;
    // Safe to share the block only while the record is smaller than the cell, because the unpacked
    // records then fit in the cells' own memory.
    if (recordsize < static_cast<int>(sizeof(T)))
        records = reinterpret_cast<uint8_t *>(*dst);
    else if ((records = static_cast<uint8_t *>(kq_mem_allocdebug(static_cast<unsigned>(bytes), source,
                                                                  __LINE__))) == nullptr)
        return false;
    kq_filechunck_readdata(r.file, stored, static_cast<int>(bytes), records, r.level);
    uint8_t record[128];
    // Going backwards is what makes sharing work. Cell i starts at i times the cell size, at or
    // beyond the end of record i - 1, so writing it cannot destroy a record still to be read. It
    // may overlap record i itself, hence the copy into a local buffer, whose 128 bytes exceed the
    // largest stored record of 68.
    for (int i = count - 1; i >= 0; i--) {
        std::memcpy(record, records + static_cast<size_t>(i) * static_cast<size_t>(recordsize),
                    static_cast<size_t>(recordsize));
        // Cleared each time, so fields a conversion does not set are zero instead of leftovers of
        // unpacked records.
        T cell{};
        convert(record, cell);
        (*dst)[i] = cell;
    }
    // Frees the separate block, if there was one; otherwise records points at the cells, which
    // must stay.
    if (records != reinterpret_cast<uint8_t *>(*dst))
        kq_mem_deallocdebug(records, source, __LINE__);
    return true;
}

// Points and normals: 16-byte records before 4945.
int vectorrecord(int version)
{
    return version < version_vector12 ? 16 : vectorsize;
}

// Reached for the 16-byte records, whose last four bytes are not used. The 12-byte ones equal the
// cell and are copied directly.
void vectorconvert(const uint8_t *p, kq_tvector3 &v)
{
    v = {getf32(p), getf32(p + 4), getf32(p + 8)};
}

int keyrecord(int version)
{
    return version < version_key28 ? 32 : keysize;
}

// Needed for the 32-byte records alone, since a 28-byte key already has the cell's layout. Floats
// 0 to 2 and 4 to 7 of the eight are kept.
void keyconvert(const uint8_t *p, kq_tquatern &k)
{
    // The fourth float of the old record is dropped.
    k = {getf32(p), getf32(p + 4), getf32(p + 8), getf32(p + 16), getf32(p + 20), getf32(p + 24), getf32(p + 28)};
}

// A counted array child: absent, read, or damaged.
template <typename T, typename F>
kq_tread readcounted(kq_treader &r, const char *tag, int recordsize, int32_t *nb, T **dst, F convert,
                     bool direct = true)
{
    if (!r.open(tag))
        return kq_tread::absent;
    // The count takes the first four bytes. A payload shorter than that makes stored negative and
    // the count -1, and readcells refuses both. Reading the count also moves the file position to
    // the data, where readcells expects it.
    const int stored = r.payload() - 4;
    const int count = stored >= 0 ? r.readint() : -1;
    const bool ok = readcells(r, stored, count, recordsize, nb, dst, convert, direct);
    // Closed in the damaged case too, so the caller's next search starts in the parent chunk
    // again.
    r.close();
    return ok ? kq_tread::read : kq_tread::damaged;
}

// Maps a stored type to today's number. In version 4500, type 14 becomes 25, while type 18 lies
// past the table's 18 entries and becomes shaderunknown.
uint8_t convertshader(int version, int type)
{
    const uint8_t *table = nullptr;
    int n = 0;
    if (version < version_shadertable2) {
        table = shadertable1;
        n = static_cast<int>(sizeof shadertable1);
    } else if (version < version_shadertable3) {
        table = shadertable2;
        n = static_cast<int>(sizeof shadertable2);
    } else if (version < version_shadercurrent) {
        table = shadertable3;
        n = static_cast<int>(sizeof shadertable3);
    }
    // From 5976 on the number is kept. One that does not fit a byte becomes 255, which fixfaces
    // later replaces, rather than wrapping round to a type that looks valid.
    if (table == nullptr)
        return static_cast<uint8_t>(type >= 0 && type <= 255 ? type : 255);
    return type >= 0 && type < n ? table[type] : static_cast<uint8_t>(shaderunknown);
}

// Record sizes by version: 44 bytes for 4096, 68 for 4097 to 4947, 48 for 4948 to 6145 and 52 from
// 6146 on. Each must match the offsets read in faceconvert.
int facerecord(int version)
{
    if (version == version_first)
        return 44;
    if (version < version_face4948)
        return 68;
    if (version < version_face6146)
        return 48;
    return facesize;
}

// One stored face into the cell; nbpoint carries a corner count above 16
// bits as 0xffff so that the corner check refuses it.
void faceconvert(int version, const uint8_t *p, kq_tobj3dface &f)
{
    f = {};
    f.flags = get32(p);
    auto corners = [](int64_t n) { return static_cast<uint16_t>(n >= 0 && n <= 0xffff ? n : 0xffff); };
    // The current layout, field by field as writeface stores it. It is used when the cell is
    // larger than the record; with equal sizes readcells skips the conversion.
    if (version >= version_face6146) {
        f.nbpoint = static_cast<uint16_t>(get16(p + 4));
        f.nbchannel = p[6];
        f.effectchannel = p[7];
        f.smoothinggroup = static_cast<uint16_t>(get16(p + 8));
        for (int c = 0; c < kq_obj3d_nbchannel; c++) {
            f.render[c] = p[10 + c];
            std::memcpy(f.color[c], p + 14 + c * 4, 4);
        }
        f.firstpointface = geti32(p + 32);
        for (int c = 0; c < kq_obj3d_nbchannel; c++)
            f.material[c] = geti32(p + 36 + c * 4);
        return;
    }
    int nbchannel = 0, nbpoint = 0, shader[kq_obj3d_nbchannel] = {};
    // The first version has two channels. The 8 colour bytes fill the first two rows of f.color,
    // and the other two channels keep colour 0, material 0 and shader type 0, which the table then
    // turns into 2.
    if (version == version_first) {
        nbchannel = geti32(p + 8);
        shader[0] = geti32(p + 12);
        shader[1] = geti32(p + 16);
        std::memcpy(f.color[0], p + 20, 8);
        nbpoint = geti32(p + 28);
        f.firstpointface = geti32(p + 32);
        f.material[0] = geti32(p + 36);
        f.material[1] = geti32(p + 40);
    } else if (version < version_face4948) {
        nbchannel = geti32(p + 8);
        for (int c = 0; c < kq_obj3d_nbchannel; c++)
            shader[c] = geti32(p + 12 + c * 4);
        // Copies across all four rows of f.color at once, four bytes per channel.
        std::memcpy(f.color[0], p + 28, 16);
        nbpoint = geti32(p + 44);
        f.firstpointface = geti32(p + 48);
        for (int c = 0; c < kq_obj3d_nbchannel; c++)
            f.material[c] = geti32(p + 52 + c * 4);
    } else {
        // Here the counts have shrunk to 16 bits and the shader types to one byte each, so neither
        // can be negative.
        nbchannel = static_cast<int>(get16(p + 4));
        nbpoint = static_cast<int>(get16(p + 6));
        for (int c = 0; c < kq_obj3d_nbchannel; c++)
            shader[c] = p[8 + c];
        std::memcpy(f.color[0], p + 12, 16);
        f.firstpointface = geti32(p + 28);
        for (int c = 0; c < kq_obj3d_nbchannel; c++)
            f.material[c] = geti32(p + 32 + c * 4);
    }
    f.nbpoint = corners(nbpoint);
    // An impossible count becomes 255 instead of wrapping round; fixfaces then brings it down to
    // 4. A stored -1 therefore ends up as 4 channels.
    f.nbchannel = static_cast<uint8_t>(nbchannel >= 0 && nbchannel <= 255 ? nbchannel : 255);
    // The mapping effects read 4 as the last channel in use.
    f.effectchannel = 4;
    // No smoothing group is read from these records, so their faces all share group 1.
    f.smoothinggroup = 1;
    for (int c = 0; c < kq_obj3d_nbchannel; c++)
        f.render[c] = convertshader(version, shader[c]);
}

// The size does not identify the layout: versions 4096 and 4948 to 5976 both use 28 bytes, and
// 4097 to 4947 use 44 just as the current one does, each with its coordinates stored differently.
// cornerconvert has to go by the version.
int cornerrecord(int version)
{
    if (version == version_first)
        return 28;
    if (version < version_face4948)
        return cornersize;
    if (version < version_corner5977)
        return 28;
    return cornersize;
}

void cornerconvert(int version, const uint8_t *p, kq_tobj3dpointface &c)
{
    c = {};
    c.point = geti32(p);
    std::memcpy(c.color, p + 4, 4);
    // The current layout has float coordinates for four channels and a second colour. The older
    // branches below fill two channels and leave the rest, and colordst, at zero.
    if (version >= version_corner5977) {
        std::memcpy(c.colordst, p + 8, 4);
        for (int k = 0; k < kq_obj3d_nbchannel; k++) {
            c.u[k] = getf32(p + 12 + k * 4);
            c.v[k] = getf32(p + 28 + k * 4);
        }
        return;
    }
    // Versions below 4948 store coordinates as 16.16 fixed point: 98304 / 65536 gives 1.5.
    constexpr float fixed = 65536.0f;
    if (version == version_first) {
        c.u[0] = static_cast<float>(geti32(p + 12)) / fixed;
        c.u[1] = static_cast<float>(geti32(p + 16)) / fixed;
        c.v[0] = static_cast<float>(geti32(p + 20)) / fixed;
        c.v[1] = static_cast<float>(geti32(p + 24)) / fixed;
    } else if (version < version_face4948) {
        // Room for four values each of u and v, but the first two of each are taken: u from offset
        // 12, v from offset 28.
        c.u[0] = static_cast<float>(geti32(p + 12)) / fixed;
        c.u[1] = static_cast<float>(geti32(p + 16)) / fixed;
        c.v[0] = static_cast<float>(geti32(p + 28)) / fixed;
        c.v[1] = static_cast<float>(geti32(p + 32)) / fixed;
    } else {
        // Signed 16-bit values, used as whole numbers without scaling. The cast to int16_t keeps
        // the sign: 0xffff becomes -1 and not 65535.
        c.u[0] = static_cast<float>(static_cast<int16_t>(get16(p + 12)));
        c.u[1] = static_cast<float>(static_cast<int16_t>(get16(p + 14)));
        c.v[0] = static_cast<float>(static_cast<int16_t>(get16(p + 20)));
        c.v[1] = static_cast<float>(static_cast<int16_t>(get16(p + 22)));
    }
}

// Each test covers every version below its own, so an old file passes through several steps in a
// row, while one from version 6483 on comes out unchanged.
uint32_t convertflags(int version, uint32_t flags)
{
    if (version < version_faceflagsclear)
        flags &= ~(kq_obj3d_flagforcenormal | kq_obj3d_flagsmoothlight);
    // This must come after the step above. For version 4100 the old bit 7 is cleared first and
    // then set again if bit 6 was on; in the other order the moved bit would be wiped out.
    if (version < version_flagmove6 && (flags & kq_obj3d_flagabsmap) != 0)
        flags = (flags & ~kq_obj3d_flagabsmap) | kq_obj3d_flagsmoothlight;
    if (version < version_flagclear9)
        flags &= ~kq_obj3d_flaglod;
    if (version < version_flagclear11)
        flags &= ~kq_obj3d_flagembossbumpmap;
    if (version < version_flagclear10)
        flags &= ~kq_obj3d_flagdynamic;
    return flags;
}

// The most frames of framebytes each, at most count, that the stored bytes
// decode whole, decoded into dst (which holds count frames); the file
// position is left where it was.
int64_t decodeframes(kq_treader &r, int stored, int64_t count, int64_t framebytes, uint8_t *dst)
{
    // Remembered so that the caller can read the same bytes again through readcells.
    const int at = kq_file_getpos(r.file);
    auto *packed = static_cast<uint8_t *>(kq_scratchbuffer_alloc(stored));
    int64_t good = 0;
    if (packed != nullptr && kq_filechunck_read(r.file, packed, stored) == stored) {
        // Unpacking advances the pointers it is given, so each try starts from fresh copies.
        // Success means that n whole frames came out without running past the stored bytes or the
        // space for them.
        auto decodes = [&](int64_t n) {
            uint8_t *src = packed, *out = dst;
            return kq_crunch_unpackbounded(&src, packed + stored, &out, static_cast<int>(n * framebytes), r.level) ==
                   0;
        };
        // An intact file succeeds here and is decoded once; the search below is for streams that
        // break off.
        if (decodes(count)) {
            good = count;
        } else {
            // A stream that decodes n frames decodes every shorter prefix.
            int64_t lo = 0, hi = count;
            // lo is a count known to decode and hi one known to fail. With 10 frames stated and 6
            // whole, the tries are 5 (good), 7 (bad) and 6 (good), which ends with lo at 6.
            while (hi - lo > 1) {
                const int64_t mid = lo + (hi - lo) / 2;
                (decodes(mid) ? lo : hi) = mid;
            }
            good = lo;
            // The last try may have been a failing one that wrote part of a frame, so the good
            // frames are decoded once more to leave dst as promised.
            if (good > 0)
                decodes(good);
        }
    }
    if (packed != nullptr)
        kq_scratchbuffer_dealloc(packed);
    kq_filechunck_seek(r.file, at, 0);
    return good;
}

// The morph frames of the open MRPH after its count: only those stored
// whole are kept, so that the frame count always matches the points.
bool readframes(kq_treader &r, int stored, int count, kq_tobj3d &o)
{
    const int record = vectorrecord(r.version);
    // Without points a frame has no bytes to measure the count against, and the division below
    // would be by zero. The count is kept as stored.
    if (o.nbpoint <= 0 || count == 0) {
        o.nbmorph = count;
        return true;
    }
    // Widened to 64 bits before multiplying, since points times record size can exceed an int.
    const int64_t framebytes = static_cast<int64_t>(o.nbpoint) * record;
    const int64_t most = std::min<int64_t>(unpackable(stored, r.level), kq_mem_sizemax);
    // At level 0 this is the final answer. With 100 points a frame is 1200 bytes, so 5 stated
    // frames in 5000 stored bytes become 4.
    int64_t frames = std::min<int64_t>(count, most / framebytes);
    // For packed data the limit so far is only what the stream could expand to. How many frames it
    // really holds shows when it is decoded.
    if (frames > 0 && r.level != kq_crunch_typestore) {
        // Decoded once, into the frames' own cells when the records are.
        const int64_t bytes = frames * framebytes;
        uint8_t *block = nullptr;
        // 12-byte records equal the cells, so decoding goes right into the final array. The
        // 16-byte ones are decoded into a block that serves to count the whole frames and is then
        // dropped; readcells converts them afterwards.
        if (record == vectorsize) {
            kq_array_createdebug(&o.nbmorphpoint, cells(&o.morphpoint), vectorsize,
                                 static_cast<int>(frames * o.nbpoint), source, __LINE__);
            block = reinterpret_cast<uint8_t *>(o.morphpoint);
        } else {
            block = static_cast<uint8_t *>(kq_mem_allocdebug(static_cast<unsigned>(bytes), source, __LINE__));
        }
        const int64_t whole = block != nullptr ? decodeframes(r, stored, frames, framebytes, block) : 0;
        if (record != vectorsize)
            kq_mem_deallocdebug(block, source, __LINE__);
        // Everything decoded into the cells, so there is nothing left to read.
        if (record == vectorsize && whole == frames) {
            o.nbmorph = static_cast<int>(frames);
            return true;
        }
        // The array was sized for more frames than exist. It is dropped, and readcells makes one
        // of the exact size from the same file position.
        kq_array_freedebug(&o.nbmorphpoint, cells(&o.morphpoint), source, __LINE__);
        frames = whole;
    }
    if (!readcells(r, stored, static_cast<int>(frames * o.nbpoint), record, &o.nbmorphpoint, &o.morphpoint,
                   vectorconvert))
        return false;
    // Set last, so that nbmorphpoint equals nbmorph times nbpoint. The normals in readmorph are
    // counted from this figure and not from the stored one.
    o.nbmorph = static_cast<int>(frames);
    return true;
}

// Corner ranges, corner points and normal count: what every walk over the
// object indexes by.
bool objectvalid(const kq_tobj3d &o)
{
    // Normals are matched to points by index, so there must be either none or one for each point.
    if (o.nbnormal != 0 && o.nbnormal != o.nbpoint)
        return false;
    for (int f = 0; f < o.nbface; f++) {
        const kq_tobj3dface &face = o.face[f];
        // The sum is made in 64 bits, because a first corner near the top of the int range plus
        // the corner count would overflow and could pass the test.
        if (face.nbpoint > maxcorner || face.firstpointface < 0 ||
            static_cast<int64_t>(face.firstpointface) + face.nbpoint > o.nbpointface)
            return false;
    }
    // Every corner is checked, including those no face refers to. With 8 points the valid indexes
    // are 0 to 7.
    for (int k = 0; k < o.nbpointface; k++)
        if (o.pointface[k].point < 0 || o.pointface[k].point >= o.nbpoint)
            return false;
    return true;
}

// The object's morph frames: only those stored whole are kept.
kq_tread readmorph(kq_treader &r, kq_tobj3d &o)
{
    // Needs the point and normal counts, so readobject calls it after VERT and NPTS have been read
    // and checked. A missing MRPH is no error; the object then has no frames.
    if (r.open("MRPH")) {
        const int stored = r.payload() - 4;
        const int count = stored >= 0 ? r.readint() : -1;
        if (count < 0) {
            r.close();
            return kq_tread::damaged;
        }
        const bool ok = readframes(r, stored, count, o);
        r.close();
        if (!ok)
            return kq_tread::damaged;
    }
    // If MRPH was cut from 5 frames to 4, normals for 4 frames are read and the rest of the chunk
    // is ignored. Too few normals, in contrast, count as damage.
    if (o.nbnormal > 0 && o.nbmorph > 0 && r.open("MPHN")) {
        const int64_t count = static_cast<int64_t>(o.nbnormal) * o.nbmorph;
        // The range test comes first, so the cast to int happens on a product that fits.
        const bool ok = count <= INT32_MAX && readcells(r, r.payload(), static_cast<int>(count), vectorrecord(r.version),
                                                        &o.nbmorphnormal, &o.morphnormal, vectorconvert);
        r.close();
        if (!ok)
            return kq_tread::damaged;
    }
    return kq_tread::read;
}

// The per-object hierarchy: parent, children.
kq_tread readobjecthierarchy(kq_treader &r, kq_tobj3d &o)
{
    // Set before the search, so an object without a HIER is a root instead of a child of object 0.
    o.parent = -1;
    if (!r.open("HIER")) {
        report(msg_nohierarchy);
        return kq_tread::absent;
    }
    // Eight bytes go to the parent and the child count. A payload of 20 leaves 12, room for at
    // most 3 children. Whether the indexes name real objects is left to hierarchyvalid, which runs
    // when all objects are loaded.
    const int left = r.payload() - 8;
    o.parent = r.readint();
    const int nbchild = r.readint();
    bool ok = left >= 0 && nbchild >= 0 && nbchild <= left / 4;
    if (ok && nbchild > 0) {
        kq_array_createdebug(&o.nbchild, cells(&o.child), sizeof(int32_t), nbchild, source, __LINE__);
        ok = o.child != nullptr;
        for (int i = 0; ok && i < nbchild; i++)
            o.child[i] = r.readint();
    }
    r.close();
    return ok ? kq_tread::read : kq_tread::damaged;
}

// Reads MODL chunk contents into the zeroed cell; null message when read,
// else the message to print.
const char *readobject(kq_treader &r, kq_tobj3d &o)
{
    // Required children return their message at once and leave MODL open for kq_scn3d_loadchunck
    // to close; optional ones leave the zeros of the fresh cell. Later parts depend on earlier
    // ones: the corner check needs the points and faces, the morph frames need the point count.
    const int v = r.version;
    if (!r.open("NAME"))
        return "kq_scn3d_loadchunck() error: [NAME] not found!";
    char name[kq_filechunck_stringsize];
    // The version is passed on because the way strings are stored depends on it.
    kq_filechunck_readstringversion(r.file, v, name);
    r.close();
    kq_obj3d_setname(&o, name);
    int value = 0;
    if (!r.childint("FLAG", &value))
        return "kq_scn3d_loadchunck() error: [FLAG] not found!";
    o.flags = convertflags(v, static_cast<uint32_t>(value));
    if (readobjecthierarchy(r, o) == kq_tread::damaged)
        return msg_damagedhierarchy;
    // Cleared because value still holds the flags; a missing COLL would otherwise turn them into a
    // collision id.
    value = 0;
    if (!r.childint("COLL", &value))
        report(msg_nocollision);
    o.collisionid = static_cast<uint32_t>(value);
    if (r.open("ZLIM")) {
        // The single int of the older layout is the far limit, and the near limit stays 0.
        if (v < version_zlimit) {
            o.zlimitmax = r.readint();
        } else {
            o.zlimitmin = r.readint();
            o.zlimitmax = r.readint();
        }
        r.close();
    }
    if (!r.open("BARI"))
        return "kq_scn3d_loadchunck() error: [BARI] not found!";
    o.posx = r.readfloat();
    o.posy = r.readfloat();
    o.posz = r.readfloat();
    r.close();
    if (!r.open("CENT"))
        return "kq_scn3d_loadchunck() error: [CENT] not found!";
    o.sphereposx = r.readfloat();
    o.sphereposy = r.readfloat();
    o.sphereposz = r.readfloat();
    r.close();
    if (!r.open("SPHE"))
        return "kq_scn3d_loadchunck() error: [SPHE] not found!";
    o.sphere = r.readfloat();
    // These files hold the radius alone, so it stands in for all three sizes. readscene runs the
    // repair pass for exactly the same versions.
    if (v < version_sphere) {
        o.sizex = o.sizey = o.sizez = o.sphere;
    } else {
        o.sizex = r.readfloat();
        o.sizey = r.readfloat();
        o.sizez = r.readfloat();
    }
    r.close();
    const int vector = vectorrecord(v);
    // Both arrays may be absent, but damage in either ends the object. Once VERT has failed, NPTS
    // is not read.
    if (readcounted(r, "VERT", vector, &o.nbpoint, &o.pointsrc3d, vectorconvert) == kq_tread::damaged ||
        readcounted(r, "NPTS", vector, &o.nbnormal, &o.normalsrc, vectorconvert) == kq_tread::damaged)
        return msg_damagedmodel;
    kq_tread part = readcounted(r, "FACE", facerecord(v), &o.nbface, &o.face,
                                [v](const uint8_t *p, kq_tobj3dface &f) { faceconvert(v, p, f); });
    if (part == kq_tread::absent)
        return "kq_scn3d_loadchunck() error: [FACE] not found!";
    if (part == kq_tread::damaged)
        return msg_damagedmodel;
    // Direct copying is off below 5977: records of versions 4097 to 4947 are 44 bytes like the
    // cell but hold fixed-point coordinates, which would otherwise be taken for floats.
    part = readcounted(r, "PFCS", cornerrecord(v), &o.nbpointface, &o.pointface,
                       [v](const uint8_t *p, kq_tobj3dpointface &c) { cornerconvert(v, p, c); },
                       v >= version_corner5977);
    if (part == kq_tread::absent)
        return "kq_scn3d_loadchunck() error: [PFCS] not found!";
    // Checked as soon as points, normals, faces and corners are all in memory, before any later
    // step walks them.
    if (part == kq_tread::damaged || !objectvalid(o))
        return msg_damagedmodel;
    if (readcounted(r, "QUAT", keyrecord(v), &o.nbquatern, &o.quatern, keyconvert) == kq_tread::damaged ||
        readmorph(r, o) == kq_tread::damaged)
        return msg_damagedmodel;
    // The probe closes the chunk again, as kq_octree_loadchunck searches for it and opens it by
    // itself.
    if (r.present("OTRE")) {
        kq_toctree *octree = kq_octree_loadchunck(r.file, r.end, 0);
        if (octree != nullptr) {
            // A shallow copy moves the tree into the object, which owns its contents from here on.
            // Only the loaded outer cell is freed, and the two parent links start out null.
            o.octree = *octree;
            o.octree.parentvalue = nullptr;
            o.octree.parentcallback = nullptr;
            kq_mem_deallocdebug(octree, source, __LINE__);
        }
    }
    return nullptr;
}

// Shows text before element i of n when its eighth comes up.
void progress(const char *text, int i, int n, int *shown)
{
    // With n = 100 the text appears at elements 0, 13, 25 and so on, at most eight times. With
    // fewer than eight elements each one shows it once. n must not be 0, which holds because
    // callers are inside a loop over n elements.
    if (*shown < nbprogress && (static_cast<int64_t>(i) * nbprogress) / n >= *shown) {
        kq_sys_launchprogressbar(text);
        (*shown)++;
    }
}

// An error reading the materials, or null.
const char *readmaterials(kq_treader &r)
{
    if (!r.open("MATE"))
        return nullptr;
    // The count is held against the space left: each material needs at least one chunk header, so
    // a large count in a small chunk is refused before the array is made.
    const int left = r.payload() - 4;
    const int n = left >= 0 ? r.readint() : -1;
    // Each material is a BVLD chunk at least.
    if (n < 0 || n > left / kq_filechunck_headersize)
        return msg_nobitmap;
    kq_tscn3d *s = r.s;
    if (n > 0) {
        kq_array_createdebug(&s->nbmaterial, cells(&s->material), sizeof(kq_tmaterial3d), n, source, __LINE__);
        if (s->material == nullptr)
            return msg_nobitmap;
    }
    // Offsets count from the start of the MATE payload, so the first search begins behind the
    // 4-byte count.
    int next = 4;
    int shown = 0;
    for (int i = 0; i < n; i++) {
        progress(msg_loadmaterial, i, n, &shown);
        // Opened just to learn from close where the bitmap ends. kq_bitmap_loadchunck then starts
        // from the same offset and does the opening itself.
        if (!r.open("BVLD", next))
            return msg_nobitmap;
        const int afterbitmap = r.close();
        kq_tmaterial3d &m = s->material[i];
        m.bitmap = kq_bitmap_loadchunck(r.file, r.end, next);
        next = afterbitmap;
        // A PMAT behind the next bitmap is the next material's.
        int pmat = -1, bitmap = -1;
        const bool hasnext = r.present("BVLD", afterbitmap, &bitmap);
        // If the next bitmap starts at 900 and the PMAT found is at 940, this material has none.
        // It keeps its zeroed properties, and the loop goes on from the end of its own bitmap.
        if (!r.present("PMAT", afterbitmap, &pmat) || (hasnext && pmat > bitmap)) {
            report(msg_noproperties);
            continue;
        }
        r.open("PMAT", afterbitmap);
        const int nbvalue = r.payload() / 4;
        int values[6] = {};
        // Before 4870 one extra int comes first. Six values are then read and p starts at the
        // second, so the indexes below are the same for every version. Values a short chunk lacks
        // stay 0.
        const int extra = r.version < version_pmatextra ? 1 : 0;
        for (int k = 0; k < std::min(nbvalue, 5 + extra); k++)
            values[k] = r.readint();
        next = r.close();
        const int *p = values + extra;
        // An unknown type becomes "none" instead of being kept, so later code meets just the known
        // range.
        m.animationtype = p[0] >= kq_material3d_animationnone && p[0] <= kq_material3d_animationtexture
                              ? p[0]
                              : kq_material3d_animationnone;
        // From older files the animation type alone is taken; flags, speed and size stay as the
        // new cell has them.
        if (r.version >= version_pmatproperties) {
            m.flags = static_cast<uint32_t>(p[1]) & kq_material3d_flagmask;
            kq_material3d_setanimationspeed(&m, p[2]);
            kq_material3d_setanimationsize(&m, p[3], p[4]);
        }
    }
    r.close();
    return nullptr;
}

const char *readobjects(kq_treader &r)
{
    if (!r.open("OBJE")) {
        // A scene without objects is still a scene: the load goes on with a warning.
        report(msg_noobjects);
        return nullptr;
    }
    const int left = r.payload() - 4;
    const int n = left >= 0 ? r.readint() : -1;
    if (n < 0 || n > left / kq_filechunck_headersize)
        return msg_nomodel;
    kq_tscn3d *s = r.s;
    if (n > 0) {
        kq_array_createdebug(&s->nbobj3d, cells(&s->obj3d), sizeof(kq_tobj3d), n, source, __LINE__);
        if (s->obj3d == nullptr)
            return msg_nomodel;
    }
    // A zeroed parent would mean object 0. Setting -1 on every cell first keeps objects not yet
    // read from pointing there.
    for (int i = 0; i < n; i++)
        s->obj3d[i].parent = -1;
    int next = 4;
    int shown = 0;
    for (int i = 0; i < n; i++) {
        progress(msg_loadobject, i, n, &shown);
        if (!r.open("MODL", next))
            return msg_nomodel;
        kq_tobj3d &o = s->obj3d[i];
        // MODL and OBJE stay open on this path, and objects read so far stay in the scene; both
        // are dealt with in kq_scn3d_loadchunck.
        if (const char *error = readobject(r, o))
            return error;
        next = r.close();
        // Done once the cell is filled. The array was created at its full size, so the cells do
        // not move while the other objects are read.
        kq_obj3d_makepointer(&o, s);
    }
    r.close();
    return nullptr;
}

// What every walk of the hierarchy relies on: indexes in range, each object
// listed exactly once, as a root with no parent or as a child of its
// parent, and no chain of parents that loops.
bool hierarchyvalid(const kq_tscn3d *s)
{
    const int n = s->nbobj3d;
    // One mark per object. An index that turns up a second time, in the same list or another, is
    // refused.
    std::vector<char> listed(static_cast<size_t>(n), 0);
    auto list = [&](int i, int parent) {
        // The range test stands first because the two tests after it index by i. The last one
        // demands that both directions agree: the object must name as parent the very list it was
        // found in.
        if (i < 0 || i >= n || listed[static_cast<size_t>(i)] != 0 || s->obj3d[i].parent != parent)
            return false;
        listed[static_cast<size_t>(i)] = 1;
        return true;
    };
    for (int r = 0; r < s->nbparent; r++)
        if (!list(s->parent[r], -1))
            return false;
    for (int p = 0; p < n; p++)
        for (int c = 0; c < s->obj3d[p].nbchild; c++)
            if (!list(s->obj3d[p].child[c], p))
                return false;
    // The lists alone would let a loop through: objects 0 and 1 that are each other's parent and
    // child are both listed once. The walk up the parents finds it, as a chain without a loop ends
    // within n steps.
    for (int i = 0; i < n; i++) {
        if (listed[static_cast<size_t>(i)] == 0)
            return false;
        int up = s->obj3d[i].parent;
        for (int step = 0; up != -1; step++) {
            if (step >= n)
                return false;
            up = s->obj3d[up].parent;
        }
    }
    return true;
}

const char *readhierarchy(kq_treader &r)
{
    kq_tscn3d *s = r.s;
    if (!r.open("HIER")) {
        report(msg_nohierarchy);
        // Every object a root, in index order, and nobody's child.
        for (int i = 0; i < s->nbobj3d; i++) {
            kq_tobj3d &o = s->obj3d[i];
            // The objects' own links are wiped together with the child lists, because
            // hierarchyvalid wants every entry in the root list to have the parent -1.
            o.parent = -1;
            kq_array_freedebug(&o.nbchild, cells(&o.child), source, __LINE__);
        }
        if (s->nbobj3d > 0) {
            kq_array_createdebug(&s->nbparent, cells(&s->parent), sizeof(int32_t), s->nbobj3d, source, __LINE__);
            for (int i = 0; s->parent != nullptr && i < s->nbobj3d; i++)
                s->parent[i] = i;
        }
    } else {
        // One int holds the count and each root takes four bytes, so a payload of 16 has room for
        // at most 3 roots.
        const int left = r.payload() - 4;
        const int n = left >= 0 ? r.readint() : -1;
        if (n < 0 || n > left / 4)
            return msg_damagedhierarchy;
        if (n > 0) {
            kq_array_createdebug(&s->nbparent, cells(&s->parent), sizeof(int32_t), n, source, __LINE__);
            if (s->parent == nullptr)
                return msg_damagedhierarchy;
            for (int i = 0; i < n; i++)
                s->parent[i] = r.readint();
        }
        r.close();
    }
    if (r.version < version_childappend)
        for (int i = 0; i < s->nbobj3d; i++) {
            const int p = s->obj3d[i].parent;
            // Roots have nothing to append, and an index out of range is passed over here; the
            // check at the end refuses it.
            if (p < 0 || p >= s->nbobj3d)
                continue;
            kq_tobj3d &up = s->obj3d[p];
            // A child already listed must not be added again, since hierarchyvalid refuses an
            // object listed twice.
            if (std::find(up.child, up.child + up.nbchild, i) != up.child + up.nbchild)
                continue;
            auto *c = static_cast<int32_t *>(
                kq_array_insertcelldebug(&up.nbchild, cells(&up.child), sizeof(int32_t), up.nbchild, source, __LINE__));
            if (c != nullptr)
                *c = i;
        }
    // Runs after the append, so old files are judged by their completed lists.
    return hierarchyvalid(s) ? nullptr : msg_damagedhierarchy;
}

// Shader types the renderer has no entry for, material indexes outside the
// materials and channel counts outside 1 .. 4; true when any was fixed.
bool fixfaces(kq_tscn3d *s)
{
    bool fixed = false;
    // Stays at 0 when there are no materials, which keeps the clamp range valid and sets every
    // index to 0.
    const int lastmaterial = std::max(s->nbmaterial - 1, 0);
    for (int i = 0; i < s->nbobj3d; i++) {
        kq_tobj3d &o = s->obj3d[i];
        for (int f = 0; f < o.nbface; f++) {
            kq_tobj3dface &face = o.face[f];
            for (int c = 0; c < kq_obj3d_nbchannel; c++) {
                if (face.render[c] > shaderlast) {
                    face.render[c] = shaderunknown;
                    fixed = true;
                }
                // With 3 materials an index of 7 becomes 2 and -1 becomes 0.
                const int m = std::clamp(face.material[c], 0, lastmaterial);
                fixed |= m != face.material[c];
                face.material[c] = m;
            }
            // 0 becomes 1, and the 255 that faceconvert stores for an impossible count becomes 4.
            const int nbchannel = std::clamp<int>(face.nbchannel, 1, kq_obj3d_nbchannel);
            fixed |= nbchannel != face.nbchannel;
            face.nbchannel = static_cast<uint8_t>(nbchannel);
        }
    }
    return fixed;
}

void convertcolors(kq_tscn3d *s, int version)
{
    if (version >= version_alphaopaque)
        return;
    for (int i = 0; i < s->nbobj3d; i++) {
        kq_tobj3d &o = s->obj3d[i];
        // Below 4688 the face colours are set to white with all four bytes at 255, and corners are
        // left alone. From 4688 to 8272 it is the other way round: only the corners' alpha
        // changes.
        if (version < version_colorwhite) {
            for (int f = 0; f < o.nbface; f++)
                std::memset(o.face[f].color, 255, sizeof o.face[f].color);
        } else {
            for (int k = 0; k < o.nbpointface; k++)
                o.pointface[k].color[kq_obj3d_coloralpha] = 255;
        }
    }
}

// The whole tree inside the open SCEN; an error message, or null.
const char *readscene(kq_treader &r)
{
    // The scene is created after NAME is found, and both a missing NAME and a failed creation are
    // reported with the same message.
    if (!r.open("NAME"))
        return msg_obsolete;
    r.s = kq_scn3d_new();
    if (r.s == nullptr)
        return msg_obsolete;
    // From here the scene belongs to the reader state, so any early return below leaves it for
    // kq_scn3d_loadchunck to free.
    kq_tscn3d *s = r.s;
    char name[kq_filechunck_stringsize];
    kq_filechunck_readstringversion(r.file, r.version, name);
    r.close();
    kq_scn3d_setname(s, name);
    // Has to come before the first array is read, because materials, objects and camera keys all
    // follow it and the arrays among them are unpacked with this level.
    if (!r.childint("PACK", &r.level)) {
        report(msg_nopack);
        r.level = defaultpack;
    }
    int value = 0;
    if (r.childint("FLAG", &value))
        s->flags = static_cast<uint32_t>(value);
    const struct {
        const char *tag;
        const char *missing;
        uint32_t *field;
    } values[] = {
        {"NANI", "kq_scn3d_loadchunck() warning: [NANI] not found!", &s->nbmaxanim},
        {"CAMS", "kq_scn3d_loadchunck() warning: [CAMS] not found!", &s->cameraspeed},
        {"QUTS", "kq_scn3d_loadchunck() warning: [QUTS] not found!", &s->quaternspeed},
        {"MPHS", "kq_scn3d_loadchunck() warning: [MPHS] not found!", &s->morphspeed},
    };
    for (const auto &v : values) {
        // Reset for each tag, so a missing one is stored as 0 and does not repeat the value before
        // it.
        value = 0;
        if (!r.childint(v.tag, &value))
            report(v.missing);
        *v.field = static_cast<uint32_t>(value);
    }
    // The order matters: the hierarchy needs the objects, and fixfaces at the end needs the number
    // of materials.
    if (const char *error = readmaterials(r))
        return error;
    if (const char *error = readobjects(r))
        return error;
    if (const char *error = readhierarchy(r))
        return error;
    // Camera keys the bytes cannot hold are left out; the scene stands.
    readcounted(r, "CANI", keyrecord(r.version), &s->nbcamera, &s->camera, keyconvert);
    kq_sys_launchprogressbar(msg_loadgeom);
    // An empty GEOM closing the tree is found only where it starts.
    int geom = r.sibling;
    // The search starts where the last child of SCEN ended and, failing that, again from the
    // beginning. The assignment in the second call sets geom to 0, so the size test and the load
    // use the offset that matched. An empty GEOM leaves the scene without one.
    if ((r.present("GEOM", geom) || r.present("GEOM", geom = 0)) && r.payloadat("GEOM", geom) > 0)
        s->geom = kq_geom_loadchunck(r.file, r.end, geom);
    convertcolors(s, r.version);
    if (fixfaces(s))
        report(msg_facefixed);
    // Last, because the repair pass works on the finished scene. Newer files have their sizes
    // stored and skip it.
    if (r.version < version_sphere)
        kq_scn3d_check(s);
    return nullptr;
}

} // namespace

// The check pass works on the caller's own scene, so saving may change it. A null scene skips the
// check and still writes an empty SCEN.
int kq_scn3d_savechunck(kq_tscn3d *scn3d, int file)
{
    if (scn3d != nullptr)
        kq_scn3d_check(scn3d);
    return writescene(scn3d, file);
}

int kq_scn3d_save(kq_tscn3d *scn3d, const char *path)
{
    return savefile(scn3d, path, true);
}

// Returns a scene the caller owns, or null. The readers below it only hand back a message; closing
// chunks, printing the error and freeing a half-read scene all happen here, once for every way
// out.
kq_tscn3d *kq_scn3d_loadchunck(int file, int end, int offset)
{
    kq_treader r{file, end};
    if (!r.open("SCEN", offset)) {
        report(msg_notfound);
        return nullptr;
    }
    const char *error = nullptr;
    bool quiet = false;
    // A missing or too short VERS gives null without a message, which is what an empty SCEN
    // written for a null scene leads to. If VERS was opened, the closing loop below takes care of
    // it.
    if (!r.open("VERS") || r.payload() < 4) {
        quiet = true;
    } else {
        r.version = r.readint();
        r.close();
        // Versions from 4096 up to the running program's own are read. A newer file is not tried
        // at all, as its layouts are not known here.
        if (r.version < version_first)
            error = msg_obsolete;
        else if (r.version > kq_tolvenar_getversion())
            error = msg_newer;
        else
            error = readscene(r);
    }
    // Every chunk this read opened is closed, so the caller's position
    // among its own chunks is what it was.
    while (r.opened > 1)
        r.close();
    // The last close is that of SCEN itself, which was opened successfully at the top.
    r.close();
    if (error == nullptr && !quiet)
        return r.s;
    if (error != nullptr)
        report(error);
    // Releases whatever was read before the failure, including arrays already attached to objects.
    kq_scn3d_free(r.s);
    return nullptr;
}

kq_tscn3d *kq_scn3d_load(const char *path)
{
    if (path == nullptr)
        return nullptr;
    kq_tscn3d *s = kq_filechunck_loadfile(path, kq_scn3d_loadchunck);
    // A scene saved without a name takes one from its path; a stored name is kept.
    if (s != nullptr && s->name[0] == 0)
        kq_str_getfilename(s->name, path);
    return s;
}

int kq_scn3d_exportanim(kq_tscn3d *scn3d, const char *path)
{
    if (scn3d == nullptr || path == nullptr)
        return -1;
    // All the stripping below is done on a copy, so the caller's scene keeps its geometry and
    // materials.
    kq_tscn3d *copy = kq_scn3d_copy(scn3d);
    if (copy == nullptr)
        return -1;
    // A small closed tetrahedron that replaces each object's mesh: three points on the ground and
    // one above. In the faces each edge is used twice, once in each direction, so the winding is
    // consistent.
    constexpr kq_tvector3 points[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0.5f, 1, 0.5f}};
    constexpr int faces[][3] = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {0, 2, 3}};
    for (int i = 0; copy->obj3d != nullptr && i < copy->nbobj3d; i++) {
        kq_tobj3d &o = copy->obj3d[i];
        kq_obj3d_releaseoctree(&o);
        kq_octree_deleteall(&o.octree);
        // These arrays must be emptied before the new points go in: the face table refers to
        // points 0 to 3, which is right only if the count starts at 0.
        kq_array_freedebug(&o.nbface, cells(&o.face), source, __LINE__);
        kq_array_freedebug(&o.nbpointface, cells(&o.pointface), source, __LINE__);
        kq_array_freedebug(&o.nbpoint, cells(&o.pointsrc3d), source, __LINE__);
        kq_array_freedebug(&o.nbnormal, cells(&o.normalsrc), source, __LINE__);
        // The frame count stays: the keys it times are what the file is for.
        kq_array_freedebug(&o.nbmorphpoint, cells(&o.morphpoint), source, __LINE__);
        kq_array_freedebug(&o.nbmorphnormal, cells(&o.morphnormal), source, __LINE__);
        // These buffers belong to the old points and have no count of their own, so they are freed
        // and set to null by hand.
        for (kq_tvector3 **runtime : {&o.pointdst3d, &o.pointdst2d, &o.normaldst}) {
            kq_mem_deallocdebug(*runtime, source, __LINE__);
            *runtime = nullptr;
        }
        for (const kq_tvector3 &p : points)
            kq_obj3d_insertpoint(&o, p.x, p.y, p.z);
        for (const auto &f : faces)
            kq_obj3d_insertface(&o, f[0], f[1], f[2]);
    }
    kq_scn3d_releasematerial3downers(copy);
    for (int i = 0; copy->material != nullptr && i < copy->nbmaterial; i++) {
        kq_bitmap_free(copy->material[i].bitmap);
        // Cleared at once, so that freeing the material array afterwards does not meet a pointer
        // to a bitmap already gone.
        copy->material[i].bitmap = nullptr;
    }
    // With the count at 0, writescene leaves MATE out of the file.
    kq_material3d_arrayfree(&copy->nbmaterial, &copy->material);
    // The repair pass would put a placeholder material back: the stripped
    // copy is written as it is.
    const int result = savefile(copy, path, false);
    // The copy is freed whether or not the save worked, and the caller gets the result of the
    // save.
    kq_scn3d_free(copy);
    return result;
}
