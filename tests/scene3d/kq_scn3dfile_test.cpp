/*
 * Saves, loads and damages scene files made of nested tagged chunks, then checks both the bytes
 * and the scene in memory. Live scenes from makescene go through the real save, and the small
 * chunk reader below takes the result apart without the loader's help. Plain descriptions such as
 * cube and oldscene go through kq_testscnwriter instead, which lays them out for a chosen format
 * version, and loadbytes or expectrefused feeds them to the loader. Console lines and progress
 * texts pile up in shared state, so they are cleared just before the load they are compared with.
 * Block counts from settled are compared before and after a step to show that it left no memory
 * behind.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"
#include "kq_testscn3d.h"
#include "kq_testscnwriter.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_geom.h"
#include "kq_geombuild.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_version.h"

namespace {

using namespace kq_chunkbytes;
using bytes = std::string;

const std::string damagedmodel = "kq_scn3d_loadchunck() error: damaged [MODL]!";
const std::string damagedhierarchy = "kq_scn3d_loadchunck() error: damaged [HIER]!";
const std::string facefixed = "kq_scn3d_loadchunck() warning: face values fixed.";

// At file scope because the progress callback receives only a message and no context. SetUp and
// loadbytes empty it; a test that calls kq_scn3d_load directly and compares the texts has to clear
// it itself.
std::vector<std::string> texts;
int onprogress(const char *message)
{
    texts.push_back(message);
    return 0;
}

// A chunk tree read back from bytes: tag, payload and children where the
// payload parses as chunks after skip bytes.
struct node {
    std::string tag;
    // Holds the bytes after the 8-byte header, as an owned copy, so a node stays usable after the
    // string it was cut from is gone.
    bytes payload;
};

// Reads a little-endian value: the bytes 04 31 00 00 give 0x3104, which is 12548. There is no
// range check, so the caller must know that four bytes are present at that position.
uint32_t rd32(const bytes &b, size_t at)
{
    uint32_t v = 0;
    // Runs from the last byte down so that it ends in the top place. The cast to uint8_t keeps a
    // char above 127 from being widened as a negative number and filling the upper bits.
    for (int i = 3; i >= 0; i--)
        v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

// The stored size counts the header too, so the next chunk starts n bytes after this one. Parsing
// ends quietly at the first chunk that doesn't fit and returns those before it. skip passes a
// leading count, such as the four bytes in front of the models in OBJE.
std::vector<node> children(const bytes &payload, size_t skip = 0)
{
    std::vector<node> r;
    for (size_t at = skip; at + 8 <= payload.size();) {
        const uint32_t n = rd32(payload, at + 4);
        // A size of 0 would keep the loop in place for ever, and anything below 8 would make n - 8
        // wrap around.
        if (n < 8 || at + n > payload.size())
            break;
        r.push_back({payload.substr(at, 4), payload.substr(at + 8, n - 8)});
        at += n;
    }
    return r;
}

// Keeps order and duplicates, so that one comparison checks both which chunks are present and the
// order they were written in.
std::vector<std::string> tags(const std::vector<node> &list)
{
    std::vector<std::string> r;
    for (const node &n : list)
        r.push_back(n.tag);
    return r;
}

// Returns the first match as a pointer into the list, so the list has to outlive it. Where a
// temporary list is passed, the tests compare the result with null and nothing more; where the
// payload is used later, the list has a name of its own.
const node *find(const std::vector<node> &list, const std::string &tag)
{
    for (const node &n : list)
        if (n.tag == tag)
            return &n;
    return nullptr;
}

// Heap blocks of records: all but the pools' own (the allocator's, the
// scratch buffers', and the streams' once purged), which a load may leave
// filled. The allocator's pools are off in these tests, so that every block
// carries its caller.
int settled()
{
    // Runs on each count, so that the before and after figures are both taken without streams kept
    // for reuse.
    kq_stream_purgeall();
    int n = 0;
    for (int i = 0; i < kq_lowmem_getnbusedblock(); i++) {
        char f[kq_file_namesize];
        kq_lowmem_getfile(f, i);
        const std::string file = f;
        bool pool = false;
        // Compared with the end of the recorded name, so that a folder in front of it doesn't
        // matter. The length test has to come first: a 5-character name less the 10 of kq_mem.cpp
        // would wrap to a huge position, and compare would throw.
        for (const char *owner : {"kq_mem.cpp", "kq_memarray.cpp", "ratchbuffer.cpp"})
            pool |= file.size() >= std::strlen(owner) &&
                    file.compare(file.size() - std::strlen(owner), std::string::npos, owner) == 0;
        n += pool ? 0 : 1;
    }
    return n;
}

// Scene files over chunk files, the console and progress texts captured.
class Scn3dFile : public kq_chunkfilecapturetest {
protected:
    void SetUp() override
    {
        // The base set-up runs first and its tear-down last, so that this class does its own work
        // inside the environment the base provides.
        kq_chunkfilecapturetest::SetUp();
        kq_mem_nofreelist();
        texts.clear();
        kq_sys_setprogressbar(nullptr, 0, onprogress);
    }
    void TearDown() override
    {
        // Scenes go before the free lists are switched back on, so their blocks are returned under
        // the same allocator setting they were taken under.
        for (kq_tscn3d *s : scenes)
            kq_scn3d_free(s);
        kq_sys_setprogressbar(nullptr, 0, nullptr);
        kq_mem_usefreelist();
        kq_chunkfilecapturetest::TearDown();
    }
    // Hands the scene to TearDown for freeing and passes it through, so it can wrap a load
    // directly. Null is passed on but not stored. A kept scene must not be freed by the test, and
    // its blocks count in settled until the test ends.
    kq_tscn3d *keep(kq_tscn3d *s)
    {
        if (s != nullptr)
            scenes.push_back(s);
        return s;
    }
    // Clears both captures after writing the file and before loading it, so that afterwards they
    // hold the output of this load alone. Repeated calls overwrite in.scn, while the earlier
    // scenes stay alive until TearDown.
    kq_tscn3d *loadbytes(const bytes &file)
    {
        writeall("in.scn", file);
        capture.console.clear();
        texts.clear();
        return keep(kq_scn3d_load("in.scn"));
    }
    std::vector<kq_tscn3d *> scenes;
};

// A quad and a triangle over points of their own, coloured corners and
// texels, on an object at a position.
void addmesh(kq_tscn3d *s, int index, float shift)
{
    kq_tobj3d *o = &s->obj3d[index];
    // Both faces below are triangles, over points 0, 1, 2 and 0, 2, 4, so point 3 belongs to
    // neither. That makes five points, two faces and six corners per object, the numbers that the
    // chunk sizes in the tree test are worked out from.
    const float p[][3] = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}, {2, 3, 2}};
    for (const auto &q : p)
        kq_obj3d_insertpoint(o, q[0] + shift, q[1], q[2]);
    kq_obj3d_insertface(o, 0, 1, 2);
    kq_obj3d_insertface(o, 0, 2, 4);
    // The values depend on the corner index, so that swapped or shifted corners show up. Corner 2,
    // for example, gets color[1] 20, u[1] 0.75 and v[1] -2.
    for (int k = 0; k < o->nbpointface; k++) {
        kq_tobj3dpointface &c = o->pointface[k];
        c.color[0] = 255;
        c.color[1] = static_cast<uint8_t>(10 * k);
        c.colordst[2] = static_cast<uint8_t>(k + 1);
        for (int ch = 0; ch < 4; ch++) {
            c.u[ch] = 0.25f * static_cast<float>(k + ch);
            c.v[ch] = -1.5f * static_cast<float>(k) + static_cast<float>(ch);
        }
    }
    for (int f = 0; f < o->nbface; f++) {
        // Not zero, so that the 0 found after loading can't be taken for a value that was merely
        // carried through.
        o->face[f].depth = 1234 + f;
        // Face 1 gets shader type 8 here and smoothing group 4 below, which the tree test looks
        // for in the stored record.
        o->face[f].render[0] = static_cast<uint8_t>(7 + f);
        o->face[f].color[0][1] = 200;
        o->face[f].smoothinggroup = static_cast<uint16_t>(3 + f);
    }
    // Comes last, after the inserts that still change the object's arrays.
    kq_obj3d_makepointer(o, s);
}

// Three objects (2 under 0), keys, morph frames with normals on object 1,
// camera keys and two materials.
kq_tscn3d *makescene()
{
    // The caller owns the result and passes it either to keep or to kq_scn3d_free.
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_setname(s, "courtyard");
    kq_scn3d_insertobj3d(s, "root", 1, 2, 3);
    kq_scn3d_insertobj3d(s, "morph", -4, 0, 0);
    kq_scn3d_insertobj3d(s, "child", 0, 5, 0);
    for (int i = 0; i < 3; i++)
        addmesh(s, i, static_cast<float>(i));
    // Leaves objects 0 and 1 as the roots, so the scene's HIER chunk holds the count 2 followed by
    // 0 and 1.
    kq_scn3d_linkobj3d(s, 2, 0);
    // Pointers into obj3d are taken only after the last insertion, so that growth of the array
    // can't leave them pointing at old cells.
    kq_tobj3d *o = &s->obj3d[0];
    o->collisionid = 0x55;
    kq_obj3d_setzlimitmin(o, 40);
    kq_obj3d_setzlimitmax(o, 900);
    // Keys at times 0, 1 and 2 that differ in their x position only. Their rotation is the
    // identity, with the w part, stored last, at 1.
    for (int k = 0; k < 3; k++) {
        kq_tquatern q{1.0f * k, 2, 3, 0, 0, 0, 1};
        kq_obj3d_insertquaternanim(o, k, &q);
    }
    kq_tobj3d *m = &s->obj3d[1];
    // This flag is what brings the NPTS and MPHN chunks of the object: the tree test clears it,
    // saves again and finds neither.
    m->flags |= kq_obj3d_flagforcenormal;
    // Three frames over five points make 15 morph points. Each frame is inserted before its points
    // are set; point 4 of frame 2, for example, becomes (4, 1, -2).
    for (int f = 0; f < 3; f++) {
        kq_obj3d_insertmorphanim(m, f);
        for (int p = 0; p < m->nbpoint; p++)
            kq_obj3d_setindexedmorphanim(m, f, p, f + p * 0.5f, 1, -f);
    }
    // The count and the cells belong together and come from the array module, because the tree
    // test hands the same pair to kq_array_freedebug.
    kq_array_createdebug(&s->nbcamera, kq_testscn3d_cells(&s->camera), sizeof(kq_tquatern), 2, "test", __LINE__);
    s->camera[0] = {1, 2, 3, 100, 200, 300, 0};
    s->camera[1] = {4, 5, 6, 10, 20, 30, 0};
    // Three different speeds, so that one read into another's field is noticed.
    s->cameraspeed = 0x10000;
    s->quaternspeed = 0x8000;
    s->morphspeed = 0x4000;
    s->flags = 0x12;
    kq_tbitmap *a = kq_bitmap_create("stone", 8, 8, 24);
    kq_scn3d_insertmaterial3d(s, a, 1);
    kq_tbitmap *b = kq_bitmap_create("grass", 16, 8, 24);
    kq_scn3d_insertmaterial3d(s, b, 1);
    s->material[1].animationtype = 2;
    s->material[1].animationspeed = 77;
    // Index 1 is in range only because two materials were inserted above; the loader would replace
    // an index outside the list.
    s->obj3d[1].face[0].material[0] = 1;
    // Called once the keys and morph frames are in place, so that the stored maximum takes them
    // into account.
    kq_scn3d_updatenbmaxanim(s);
    return s;
}

// Compares raw bytes, so 0.0 and -0.0 count as different. With n at 0 neither pointer is touched,
// and null arrays count as equal. The counts of both arrays must have been found equal beforehand,
// since n cells are read from each.
template <typename T> bool samecells(const T *a, const T *b, int n)
{
    return n <= 0 || std::memcmp(a, b, sizeof(T) * static_cast<size_t>(n)) == 0;
}

// Faces equal byte for byte but the depth key, which reads back as 0.
void expectsamefaces(const kq_tobj3d &a, const kq_tobj3d &b)
{
    // A failed ASSERT returns from this helper only, and the calling test goes on. The counts are
    // checked ahead of the loops so that nothing is read past the end of b.
    ASSERT_EQ(a.nbface, b.nbface);
    for (int f = 0; f < a.nbface; f++) {
        // Works on a copy, so that clearing the depth leaves the scene under test as it was.
        kq_tobj3dface x = a.face[f];
        x.depth = 0;
        EXPECT_EQ(b.face[f].depth, 0);
        EXPECT_EQ(std::memcmp(&x, &b.face[f], sizeof x), 0) << a.name << " face " << f;
    }
    ASSERT_EQ(a.nbpointface, b.nbpointface);
    EXPECT_TRUE(samecells(a.pointface, b.pointface, a.nbpointface));
    ASSERT_EQ(a.nbpoint, b.nbpoint);
    EXPECT_TRUE(samecells(a.pointsrc3d, b.pointsrc3d, a.nbpoint));
}

class Scn3dFilePack : public Scn3dFile, public ::testing::WithParamInterface<int> {};

TEST_P(Scn3dFilePack, SaveLoadSaveGivesTheSameBytes)
{
    // The setting holds for both saves, so the second file is packed like the first and the two
    // can be compared byte for byte.
    kq_sys_setpack(GetParam());
    kq_tscn3d *a = keep(makescene());
    ASSERT_EQ(kq_scn3d_save(a, "a.scn"), 0);
    const bytes first = readall("a.scn");
    capture.console.clear();
    kq_tscn3d *b = keep(kq_scn3d_load("a.scn"));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(capture.console.empty()) << "an empty GEOM is no geometry, not an obsolete one";
    // An empty stack means that the load closed each chunk it had opened. The same check after
    // refused files shows that the error paths do so too.
    EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr);
    EXPECT_TRUE(kq_testscn3d_invariants(b, true));
    // Equal bytes show that whatever save writes was also read back. They say nothing of values
    // that save leaves out, and don't tell which field went wrong, so the fields are compared one
    // by one below.
    ASSERT_EQ(kq_scn3d_save(b, "b.scn"), 0);
    EXPECT_EQ(readall("b.scn"), first);

    EXPECT_STREQ(b->name, "courtyard");
    EXPECT_EQ(b->flags, a->flags);
    EXPECT_EQ(b->nbmaxanim, a->nbmaxanim);
    EXPECT_EQ(b->cameraspeed, 0x10000u);
    EXPECT_EQ(b->quaternspeed, 0x8000u);
    EXPECT_EQ(b->morphspeed, 0x4000u);
    ASSERT_EQ(b->nbmaterial, a->nbmaterial);
    EXPECT_STREQ(b->material[1].bitmap->name, "grass");
    EXPECT_EQ(b->material[1].animationtype, 2);
    EXPECT_EQ(b->material[1].animationspeed, 77);
    ASSERT_EQ(b->nbobj3d, 3);
    for (int i = 0; i < 3; i++) {
        const kq_tobj3d &x = a->obj3d[i], &y = b->obj3d[i];
        EXPECT_STREQ(x.name, y.name);
        EXPECT_EQ(x.flags, y.flags);
        EXPECT_EQ(x.parent, y.parent);
        EXPECT_EQ(x.nbchild, y.nbchild);
        EXPECT_EQ(x.posx, y.posx);
        EXPECT_EQ(x.sphere, y.sphere);
        EXPECT_EQ(x.sizez, y.sizez);
        // The back pointer has to name the new scene; one copied from the saved scene would dangle
        // once that is freed.
        EXPECT_EQ(y.scn3d, b);
        expectsamefaces(x, y);
        ASSERT_EQ(x.nbnormal, y.nbnormal);
        ASSERT_EQ(x.nbquatern, y.nbquatern);
        ASSERT_EQ(x.nbmorph, y.nbmorph);
        ASSERT_EQ(x.nbmorphpoint, y.nbmorphpoint);
        ASSERT_EQ(x.nbmorphnormal, y.nbmorphnormal);
        EXPECT_TRUE(samecells(x.quatern, y.quatern, x.nbquatern));
        EXPECT_TRUE(samecells(x.morphpoint, y.morphpoint, x.nbmorphpoint));
        EXPECT_TRUE(samecells(x.morphnormal, y.morphnormal, x.nbmorphnormal));
        EXPECT_TRUE(samecells(x.normalsrc, y.normalsrc, x.nbnormal));
    }
    EXPECT_EQ(b->obj3d[0].collisionid, 0x55u);
    EXPECT_EQ(b->obj3d[0].zlimitmin, 40);
    EXPECT_EQ(b->obj3d[0].zlimitmax, 900);
    // The comparisons in the loop would also hold for two empty arrays, so these lines make sure
    // that there were frames and normals to compare.
    EXPECT_EQ(b->obj3d[1].nbmorph, 3);
    EXPECT_GT(b->obj3d[1].nbnormal, 0);
    ASSERT_EQ(b->nbcamera, 2);
    EXPECT_EQ(std::memcmp(a->camera, b->camera, sizeof(kq_tquatern) * 2), 0);
    EXPECT_EQ(b->geom, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Levels, Scn3dFilePack, ::testing::Values(0, 6));

// The sizes and offsets below hold only for arrays stored unpacked. The test sets no pack level
// and relies on the one in force when it starts.
TEST_F(Scn3dFile, TheTreeInWritingOrderWithTheConditionalChunks)
{
    kq_tscn3d *s = keep(makescene());
    ASSERT_EQ(kq_scn3d_save(s, "a.scn"), 0);
    const bytes f = readall("a.scn");
    // The whole file is one SCEN chunk, so its payload is parsed again to reach the scene's own
    // chunks.
    const std::vector<node> top = children(f);
    ASSERT_EQ(tags(top), std::vector<std::string>{"SCEN"});
    const std::vector<node> scen = children(top[0].payload);
    EXPECT_EQ(tags(scen), (std::vector<std::string>{"VERS", "NAME", "PACK", "FLAG", "NANI", "CAMS", "QUTS", "MPHS",
                                                    "MATE", "OBJE", "HIER", "CANI", "GEOM"}));
    EXPECT_EQ(rd32(find(scen, "VERS")->payload, 0), 12548u);
    // An empty GEOM: the header alone.
    EXPECT_EQ(f.substr(f.size() - 8), bytes("GEOM\x08\0\0\0", 8));
    // OBJE opens with the number of objects, hence the 4 bytes to skip before the first model.
    const std::vector<node> objects = children(find(scen, "OBJE")->payload, 4);
    ASSERT_EQ(objects.size(), 3u);
    // No normals and no morph keys: no NPTS, MRPH, MPHN; keys give QUAT.
    EXPECT_EQ(tags(children(objects[0].payload)),
              (std::vector<std::string>{"NAME", "PACK", "FLAG", "HIER", "COLL", "ZLIM", "BARI", "CENT", "SPHE",
                                        "VERT", "FACE", "PFCS", "QUAT", "OTRE"}));
    EXPECT_EQ(tags(children(objects[1].payload)),
              (std::vector<std::string>{"NAME", "PACK", "FLAG", "HIER", "COLL", "ZLIM", "BARI", "CENT", "SPHE",
                                        "VERT", "NPTS", "FACE", "PFCS", "MRPH", "MPHN", "OTRE"}));
    const std::vector<node> m0 = children(objects[0].payload);
    const bytes &face = find(m0, "FACE")->payload;
    // A count of 4 bytes and two records of 52, so 108 bytes. The record of face 1 therefore
    // starts at 56.
    ASSERT_EQ(face.size(), 4u + 2 * 52);
    EXPECT_EQ(rd32(face, 0), 2u);
    // Face 1 field by field: points 3, one channel, effect 3, group 4,
    // shader 8, colour, zero, first corner 3, materials.
    const bytes f1 = face.substr(4 + 52, 52);
    EXPECT_EQ(static_cast<uint8_t>(f1[4]), 3);
    EXPECT_EQ(static_cast<uint8_t>(f1[6]), 1);
    EXPECT_EQ(static_cast<uint8_t>(f1[7]), 3);
    EXPECT_EQ(static_cast<uint8_t>(f1[8]), 4);
    EXPECT_EQ(static_cast<uint8_t>(f1[10]), 8);
    // The second value of the first colour, which so begins at 14. Four colours of four bytes end
    // at 29, right before the two zero bytes.
    EXPECT_EQ(static_cast<uint8_t>(f1[15]), 200);
    EXPECT_EQ(f1.substr(30, 2), bytes(2, '\0'));
    // Face 0 uses corners 0 to 2, so face 1 begins at corner 3.
    EXPECT_EQ(rd32(f1, 32), 3u);
    EXPECT_EQ(find(m0, "PFCS")->payload.size(), 4u + 6 * 44);
    EXPECT_EQ(find(m0, "QUAT")->payload.size(), 4u + 3 * 28);
    const std::vector<node> m1 = children(objects[1].payload);
    // Three frames of five points at 12 bytes, with a count in front: 184 bytes. MPHN carries no
    // count of its own and has just the 180.
    EXPECT_EQ(find(m1, "MRPH")->payload.size(), 4u + 3 * 5 * 12);
    EXPECT_EQ(find(m1, "MPHN")->payload.size(), 3u * 5 * 12);
    EXPECT_EQ(find(scen, "CANI")->payload.size(), 4u + 2 * 28);
    const bytes &hier = find(scen, "HIER")->payload;
    EXPECT_EQ(hier, le32(2) + le32(0) + le32(1));

    // Without camera keys, no CANI; an object with morph keys and no
    // normals has no MPHN.
    kq_array_freedebug(&s->nbcamera, kq_testscn3d_cells(&s->camera), "test", __LINE__);
    s->obj3d[1].flags &= ~kq_obj3d_flagforcenormal;
    ASSERT_EQ(kq_scn3d_save(s, "b.scn"), 0);
    const std::vector<node> scen2 = children(children(readall("b.scn"))[0].payload);
    EXPECT_EQ(find(scen2, "CANI"), nullptr);
    const std::vector<node> o2 = children(find(scen2, "OBJE")->payload, 4);
    EXPECT_NE(find(children(o2[1].payload), "MRPH"), nullptr);
    EXPECT_EQ(find(children(o2[1].payload), "MPHN"), nullptr);
    EXPECT_EQ(find(children(o2[1].payload), "NPTS"), nullptr);
}

// Render geometry goes with its scene: GEOM read back by the geometry
// module, its pointers null until it is pointed at the scene again.
TEST_F(Scn3dFile, TheRenderGeometryTravelsWithTheScene)
{
    kq_tscn3d *a = keep(makescene());
    for (int i = 0; i < a->nbobj3d; i++)
        a->obj3d[i].flags |= kq_obj3d_flagstaticgeom;
    // From here on the geometry is reached through the scene alone; the test keeps no pointer of
    // its own to it.
    kq_scn3d_setgeom(a, kq_geom_new(a, kq_geom_modestrip));
    ASSERT_NE(a->geom, nullptr);
    ASSERT_EQ(kq_scn3d_save(a, "g.scn"), 0);
    capture.console.clear();
    kq_tscn3d *b = keep(kq_scn3d_load("g.scn"));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(capture.console.empty());
    ASSERT_NE(b->geom, nullptr);
    ASSERT_EQ(kq_geom_getnbmesh(b->geom), kq_geom_getnbmesh(a->geom));
    EXPECT_EQ(kq_geom_getnbtriangle(b->geom), kq_geom_getnbtriangle(a->geom));
    // Fetched before the update and used again after it, which shows that the update fills the
    // mesh in place. Until then the mesh knows its object by number only.
    kq_tgeommesh *mesh = kq_geom_getindexedmesh(b->geom, 0);
    EXPECT_EQ(kq_geom_meshgetobj3d(mesh), nullptr);
    EXPECT_EQ(kq_geom_updatescn3d(b->geom, b), 1);
    EXPECT_EQ(kq_geom_meshgetobj3d(mesh), &b->obj3d[kq_geom_meshgetnumobj3d(mesh)]);
    // This save comes after the pointers were set, so equal bytes also show that no pointer value
    // gets into the file.
    ASSERT_EQ(kq_scn3d_save(b, "h.scn"), 0);
    EXPECT_EQ(readall("h.scn"), readall("g.scn"));
}

TEST_F(Scn3dFile, SavesKeepTheOldFileWhenNothingIsWritten)
{
    writeall("old.scn", "precious");
    // The null scene has to be turned away before the target is touched, or the eight old bytes
    // would be lost.
    EXPECT_EQ(kq_scn3d_save(nullptr, "old.scn"), -1);
    EXPECT_EQ(kq_scn3d_exportanim(nullptr, "old.scn"), -1);
    EXPECT_EQ(readall("old.scn"), "precious");
    kq_tscn3d *s = keep(makescene());
    EXPECT_EQ(kq_scn3d_save(s, "missing/dir/a.scn"), -1);
    EXPECT_EQ(kq_scn3d_save(s, nullptr), -1);
    // Written beside the target first, then renamed over it.
    EXPECT_EQ(kq_scn3d_save(s, "old.scn"), 0);
    EXPECT_EQ(readall("old.scn").substr(0, 4), "SCEN");
    EXPECT_FALSE(std::filesystem::exists("old.scn.tmp"));
    // A null scene inside a file of the caller's: an empty SCEN.
    int file = -1;
    // Mode 0 opens for writing; the refusal tests pass 1 to read.
    kq_file_open("n.bin", &file, 0);
    // The result is the number of bytes written with the header included, so an empty chunk gives
    // 8.
    EXPECT_EQ(kq_scn3d_savechunck(nullptr, file), 8);
    kq_file_close(file);
    EXPECT_EQ(readall("n.bin"), bytes("SCEN\x08\0\0\0", 8));
}

TEST_F(Scn3dFile, AnUnnamedSceneTakesTheFileName)
{
    kq_tscn3d *s = keep(makescene());
    kq_scn3d_setname(s, "");
    // The folder has to exist first, as a save into a missing one returns -1.
    std::filesystem::create_directories("levels");
    ASSERT_EQ(kq_scn3d_save(s, "levels/yard.scn"), 0);
    kq_tscn3d *b = keep(kq_scn3d_load("levels/yard.scn"));
    ASSERT_NE(b, nullptr);
    // Both the folder and the extension are dropped from levels/yard.scn.
    EXPECT_STREQ(b->name, "yard");
    EXPECT_EQ(kq_scn3d_load("nothing.scn"), nullptr);
    writeall("empty.scn", "");
    EXPECT_EQ(kq_scn3d_load("empty.scn"), nullptr);
    EXPECT_EQ(kq_scn3d_load(nullptr), nullptr);
}

TEST_F(Scn3dFile, ProgressTextsAtMostEightTimesEach)
{
    kq_tscn3d *s = keep(kq_scn3d_new());
    // Twenty objects go past the limit of eight texts, while the scene of three further down stays
    // under it and gets one text for each object.
    for (int i = 0; i < 20; i++) {
        kq_scn3d_insertobj3d(s, "o", 0, 0, 0);
        addmesh(s, i, 0);
    }
    ASSERT_EQ(kq_scn3d_save(s, "a.scn"), 0);
    texts.clear();
    keep(kq_scn3d_load("a.scn"));
    std::map<std::string, int> n;
    for (const std::string &t : texts)
        n[t]++;
    // Looking up a text that never came creates an entry of 0, so its absence fails the comparison
    // instead of going unseen.
    EXPECT_EQ(n["Loading obj3d..."], 8);
    // The material and geometry texts come once even here, where the scene has neither.
    EXPECT_EQ(n["Loading material3d..."], 1);
    EXPECT_EQ(n["Loading geom..."], 1);
    kq_tscn3d *t = keep(kq_scn3d_new());
    for (int i = 0; i < 3; i++) {
        kq_scn3d_insertobj3d(t, "o", 0, 0, 0);
        addmesh(t, i, 0);
    }
    ASSERT_EQ(kq_scn3d_save(t, "b.scn"), 0);
    texts.clear();
    keep(kq_scn3d_load("b.scn"));
    EXPECT_EQ(texts, (std::vector<std::string>{"Loading material3d...", "Loading obj3d...", "Loading obj3d...",
                                               "Loading obj3d...", "Loading geom..."}));
}

// ---- the animation file ----

TEST_F(Scn3dFile, AnAnimationFileHoldsPlaceholdersAndKeysAndLoadsBack)
{
    kq_tscn3d *s = keep(makescene());
    // Taken with the scene already built, so its blocks are in both counts and only something the
    // export left behind could change the second.
    const int blocks = settled();
    ASSERT_EQ(kq_scn3d_exportanim(s, "walk.anm"), 0);
    EXPECT_EQ(settled(), blocks);
    // The scene itself is left as it was.
    EXPECT_EQ(s->nbmaterial, 2);
    // The three frames of five points are still there, though the export writes none of them.
    EXPECT_EQ(s->obj3d[1].nbmorphpoint, 15);
    const bytes f = readall("walk.anm");
    const std::vector<node> scen = children(children(f)[0].payload);
    EXPECT_EQ(find(scen, "MATE"), nullptr);
    const std::vector<node> objects = children(find(scen, "OBJE")->payload, 4);
    ASSERT_EQ(objects.size(), 3u);
    for (const node &o : objects) {
        const std::vector<node> m = children(o.payload);
        // Each object is stored with four points and four faces, whatever its real mesh; here that
        // was five points and two faces.
        EXPECT_EQ(rd32(find(m, "VERT")->payload, 0), 4u);
        EXPECT_EQ(find(m, "VERT")->payload.size(), 4u + 4 * 12);
        EXPECT_EQ(rd32(find(m, "FACE")->payload, 0), 4u);
        EXPECT_EQ(find(m, "NPTS"), nullptr);
    }
    // The morph keys' count stays, without frames.
    const std::vector<node> m1 = children(objects[1].payload);
    EXPECT_EQ(find(m1, "MRPH")->payload, le32(3));

    capture.console.clear();
    kq_tscn3d *a = keep(kq_scn3d_load("walk.anm"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr);
    ASSERT_EQ(a->nbobj3d, 3);
    EXPECT_TRUE(kq_testscn3d_invariants(a, true));
    EXPECT_STREQ(a->obj3d[1].name, "morph");
    EXPECT_EQ(a->obj3d[2].parent, 0);
    EXPECT_EQ(a->obj3d[0].nbquatern, 3);
    EXPECT_EQ(a->nbcamera, 2);
    EXPECT_EQ(a->nbmaxanim, s->nbmaxanim);
    EXPECT_EQ(a->nbmaterial, 0);
    // Only whole frames are kept: none.
    EXPECT_EQ(a->obj3d[1].nbmorph, 0);
    EXPECT_EQ(a->obj3d[1].nbmorphpoint, 0);
    const kq_tobj3d &o = a->obj3d[0];
    ASSERT_EQ(o.nbpoint, 4);
    EXPECT_EQ(o.pointsrc3d[3].x, 0.5f);
    EXPECT_EQ(o.pointsrc3d[3].y, 1.0f);
    ASSERT_EQ(o.nbface, 4);
    // Compares the corners in order, so a face turned the other way round would fail as well.
    EXPECT_EQ(kq_testobj3d_cornerpoints(&o, 1), (std::vector<int>{0, 3, 1}));
    EXPECT_EQ(kq_testobj3d_cornerpoints(&o, 3), (std::vector<int>{0, 2, 3}));
}

// MRPH keeps the frames stored whole, at every level and record size.
TEST_F(Scn3dFile, MorphFramesStoredShortKeepTheWholeOnes)
{
    for (int version : {12548, 4869})
        for (int level : {0, 6}) {
            SCOPED_TRACE(std::to_string(version) + " level " + std::to_string(level));
            kq_testscn t;
            t.pack = level;
            kq_testscnobject o;
            o.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
            o.faces = {kq_testscnface{}};
            o.corners = {{0}, {1}, {2}};
            // Announces five frames, but the loop below stores 2 * 3 + 1 = 7 points. At three
            // points a frame that makes two whole frames and one point over, so the loader keeps 2
            // frames and 6 points. Since x is the running number, the last point kept has x 5.
            o.nbmorph = 5;
            for (int k = 0; k < 2 * 3 + 1; k++)
                o.morph.push_back({float(k), 1, 2});
            t.objects = {o};
            t.roots = {0};
            kq_tscn3d *s = loadbytes(kq_testscnwriter::scene(t, version));
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->obj3d[0].nbmorph, 2);
            ASSERT_EQ(s->obj3d[0].nbmorphpoint, 6);
            EXPECT_EQ(s->obj3d[0].morphpoint[5].x, 5.0f);
            EXPECT_EQ(s->obj3d[0].morphpoint[4].y, 1.0f);
            EXPECT_TRUE(kq_testobj3d_invariants(&s->obj3d[0]));
        }
}

// ---- older layouts ----

bytes bvld(const char *name)
{
    // Goes through the real bitmap module, so the bytes placed in MATE are what it writes itself.
    // The name given here is the one the loaded material's bitmap shows. b.bvf is overwritten by
    // each call.
    kq_tbitmap *b = kq_bitmap_create(name, 4, 4, 24);
    kq_bitmap_save(b, "b.bvf");
    kq_bitmap_free(b);
    return readall("b.bvf");
}

// One object with two one-channel triangles over three points, stored
// shader types 17 and 40, coloured channels, corners with texels, two keys
// and a material; each writer version stores them its own way.
kq_testscn oldscene()
{
    kq_testscn t;
    t.nbmaxanim = 2;
    t.quaternspeed = 0x20000;
    t.bitmaps = {bvld("wall")};
    // The first value is the animation type, the third the speed and the fourth sizex. Older
    // versions use only the type.
    t.properties = {{3, 0x5, 300, 2, 1}};
    kq_testscnobject o;
    o.name = "tower";
    // Adds up to 0xec5. The rows from 8274 on expect it unchanged, while the earlier ones expect
    // fewer bits.
    o.flags = 0x1 | 0x4 | 0x40 | 0x80 | 0x200 | 0x400 | 0x800;
    o.zmin = 30;
    o.zmax = 500;
    o.pos[0] = 7;
    o.radius = 3;
    o.box[0] = 1.5f;
    o.box[1] = 2.5f;
    o.box[2] = 3.5f;
    o.points = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    for (int n = 0; n < 2; n++) {
        kq_testscnface f;
        f.shader[0] = n == 0 ? 17 : 40;
        f.first = 3 * n;
        for (int c = 0; c < 4; c++)
            for (int k = 0; k < 4; k++)
                f.color[c][k] = static_cast<uint8_t>(16 * c + k + 1);
        o.faces.push_back(f);
    }
    // Corners 0 to 2 and 3 to 5 run over the same three points. Corner 2 gets u[0] 3.5 and v[1]
    // 1.0; the half is there to show where a layout loses the fraction, as the rows with 16-bit
    // texels read 3.0. The 100 in color[0] tells a stored alpha from one forced to 255.
    for (int k = 0; k < 6; k++) {
        kq_testscncorner c;
        c.point = k % 3;
        c.color[0] = 100;
        c.color[1] = static_cast<uint8_t>(k + 1);
        c.u[0] = 1.5f + (k % 3);
        c.u[1] = -2.0f;
        c.v[0] = 3.0f;
        c.v[1] = 0.5f * (k % 3);
        o.corners.push_back(c);
    }
    o.keys = {{1, 2, 3, 0, 0, 0, 1}, {4, 5, 6, 0, 1, 0, 0}};
    t.objects = {o};
    t.roots = {0};
    return t;
}

TEST_F(Scn3dFile, OlderLayoutsReadAndConvert)
{
    const struct {
        int version;
        // Type 17 turns into 19 or 20 through the older tables and stays 17 from 5976 on. Type 40
        // ends as 12 in each row, but only from 5976 on does that come with the warning line.
        int shader0, shader1; // faces 0 and 1, channel 0
        // 4 up to 6145, and 3 from 6230 on, where the faces have today's layout.
        int effect;
        uint8_t facealpha;   // channel-0 alpha of face 0
        uint8_t corneralpha; // static alpha of corner 0
        float u0, v1;        // corner 2
        uint32_t flags;
        // Stays 0 where the file holds the far limit only. The far limit itself is 500 in each
        // row.
        int zmin;
        int type, speed;     // the material's
        bool repaired;       // the repair pass ran (a placeholder material)
        bool fixed;          // type 40 is no old type: the face-fix line
    } rows[] = {
        // 44-byte faces, 28-byte corners of 16.16 texels, 16-byte points,
        // 32-byte keys, plain names, PMAT with a lead int, far limit only,
        // radius only; channel colours white; bits 2 and 7 cleared, 6 to 7.
        {4096, 19, 12, 4, 255, 100, 3.5f, 1.0f, 0x81, 0, 3, 0, true, false},
        // 68-byte faces, 44-byte corners; corner alpha 255; second table.
        {4869, 20, 12, 4, 1, 255, 3.5f, 1.0f, 0x85, 0, 3, 0, true, false},
        // 12-byte points, PMAT of five values (only the type counts).
        {4947, 20, 12, 4, 1, 255, 3.5f, 1.0f, 0x85, 0, 3, 0, true, false},
        // 48-byte faces, 28-byte corners of 16-bit texels; third table.
        {5500, 19, 12, 4, 1, 255, 3.0f, 1.0f, 0xc5, 0, 3, 0, true, false},
        // Today's shader types: 40 is fixed; every PMAT value counts.
        {5976, 17, 12, 4, 1, 255, 3.0f, 1.0f, 0xc5, 0, 3, 300, true, true},
        // Today's corners; still 48-byte faces.
        {6145, 17, 12, 4, 1, 255, 3.5f, 1.0f, 0xc5, 0, 3, 300, true, true},
        // Today's faces, older packed names, radius-only SPHE, repair pass.
        {6230, 17, 12, 3, 1, 255, 3.5f, 1.0f, 0xc5, 0, 3, 300, true, true},
        // 28-byte keys, the whole SPHE, corner alpha as stored; far limit only.
        {8274, 17, 12, 3, 1, 100, 3.5f, 1.0f, 0xec5, 0, 3, 300, false, true},
        // Both limits; the last version of the older packed names.
        {8529, 17, 12, 3, 1, 100, 3.5f, 1.0f, 0xec5, 30, 3, 300, false, true},
        {12548, 17, 12, 3, 1, 100, 3.5f, 1.0f, 0xec5, 30, 3, 300, false, true},
    };
    const kq_testscn t = oldscene();
    // One description serves for all the rows, so differences between them come from the version's
    // layout and the loader's conversion.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.version);
        kq_tscn3d *s = loadbytes(kq_testscnwriter::scene(t, row.version));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr);
        EXPECT_TRUE(kq_testscn3d_invariants(s, true));
        std::vector<std::string> want;
        if (row.fixed)
            want.push_back(facefixed);
        // Compares the whole console, so an older layout may not bring any further warning.
        EXPECT_EQ(capture.console, want);
        EXPECT_STREQ(s->name, "scene");
        EXPECT_EQ(s->nbmaxanim, 2u);
        EXPECT_EQ(s->quaternspeed, 0x20000u);
        ASSERT_EQ(s->nbmaterial, 1);
        EXPECT_STREQ(s->material[0].bitmap->name, "wall");
        EXPECT_EQ(s->material[0].animationtype, row.type);
        EXPECT_EQ(s->material[0].animationspeed, row.speed);
        // Where only the type is taken from PMAT, the size stays 0 along with the speed.
        EXPECT_EQ(s->material[0].sizex, row.speed != 0 ? 2 : 0);
        ASSERT_EQ(s->nbobj3d, 1);
        const kq_tobj3d &o = s->obj3d[0];
        EXPECT_STREQ(o.name, "tower");
        EXPECT_EQ(o.flags, row.flags);
        EXPECT_EQ(o.zlimitmin, row.zmin);
        EXPECT_EQ(o.zlimitmax, 500);
        EXPECT_EQ(o.posx, 7.0f);
        if (!row.repaired) {
            EXPECT_EQ(o.sphere, 3.0f);
            EXPECT_EQ(o.sizey, 2.5f);
        }
        // The repair pass gives the force-normal object its normals.
        EXPECT_EQ(o.nbnormal, row.repaired && (row.flags & 0x4) != 0 ? 3 : 0);
        ASSERT_EQ(o.nbpoint, 3);
        EXPECT_EQ(o.pointsrc3d[2].y, 2.0f);
        ASSERT_EQ(o.nbface, 2);
        EXPECT_EQ(o.face[0].render[0], row.shader0);
        EXPECT_EQ(o.face[1].render[0], row.shader1);
        EXPECT_EQ(o.face[0].nbpoint, 3);
        EXPECT_EQ(o.face[1].firstpointface, 3);
        EXPECT_EQ(o.face[0].nbchannel, 1);
        EXPECT_EQ(o.face[0].effectchannel, row.effect);
        EXPECT_EQ(o.face[0].smoothinggroup, 1);
        EXPECT_EQ(o.face[0].color[0][0], row.facealpha);
        EXPECT_EQ(o.face[0].depth, 0);
        ASSERT_EQ(o.nbpointface, 6);
        EXPECT_EQ(o.pointface[2].point, 2);
        EXPECT_EQ(o.pointface[0].color[0], row.corneralpha);
        EXPECT_EQ(o.pointface[1].color[1], 2);
        EXPECT_EQ(o.pointface[2].u[0], row.u0);
        EXPECT_EQ(o.pointface[2].v[1], row.v1);
        EXPECT_EQ(o.pointface[2].u[1], -2.0f);
        ASSERT_EQ(o.nbquatern, 2);
        EXPECT_EQ(o.quatern[1].posz, 6.0f);
        EXPECT_EQ(o.quatern[1].y, 1.0f);
        EXPECT_EQ(o.quatern[0].w, 1.0f);
    }
}

// ---- refusals ----

struct refusal {
    const char *what;
    bytes file;
    // The exact lines in order. An empty list stands for a refusal without a word, as for a scene
    // without VERS.
    std::vector<std::string> console;
};

// Every refusal: null, the chunks this read opened closed again (the
// caller's own chunk still the innermost, at its position), and no block
// left behind.
class Scn3dFileRefusal : public Scn3dFile {
protected:
    void expectrefused(const refusal &c)
    {
        SCOPED_TRACE(c.what);
        // The LEVL chunk stands for a caller that reads a scene from inside a file of its own. It
        // has to remain open and intact when the load gives up.
        const bytes wrapped = chunk("LEVL", c.file);
        writeall("in.bin", wrapped);
        // Counted before the file is opened and again after it is closed, so that neither the file
        // nor the LEVL chunk can enter the difference.
        const int blocks = settled();
        int file = -1;
        kq_file_open("in.bin", &file, 1);
        ASSERT_GE(file, 0);
        ASSERT_EQ(kq_filechunck_openread(file, int(wrapped.size()), "LEVL", 0), 0);
        capture.console.clear();
        EXPECT_EQ(kq_scn3d_loadchunck(file, int(wrapped.size()), 0), nullptr);
        EXPECT_EQ(capture.console, c.console);
        // LEVL starts at 0, so any other value would mean that a chunk of the scene is still the
        // innermost one.
        EXPECT_EQ(kq_filechunck_getcurrentstart(file), 0);
        // Closing LEVL gives the position of its end, wherever the load stopped, so the caller can
        // go on reading behind it.
        EXPECT_EQ(kq_filechunck_close(file), int(wrapped.size()));
        EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr);
        kq_file_close(file);
        EXPECT_EQ(settled(), blocks);
    }
};

kq_testscn cube()
{
    kq_testscn t;
    kq_testscnobject o;
    o.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    kq_testscnface a, b;
    b.first = 3;
    o.faces = {a, b};
    o.corners = {{0}, {1}, {2}, {0}, {2}, {3}};
    // Three equal objects with four points, two triangles and six corners each. Object 1 hangs
    // under 0, and that link is stated on both sides, as parent and as child; the tests spoil one
    // side at a time or a count by one.
    t.objects = {o, o, o};
    t.objects[1].parent = 0;
    t.objects[0].children = {1};
    t.roots = {0, 2};
    return t;
}

TEST_F(Scn3dFileRefusal, ErrorRowsGiveNoSceneAndLeaveTheCallerWhereItWas)
{
    const std::string e = "kq_scn3d_loadchunck() error: ";
    const kq_testscn good = cube();
    // The unchanged scene has to load first; only then can the refusals below be put down to the
    // one thing each row alters.
    ASSERT_NE(loadbytes(kq_testscnwriter::scene(good, 12548)), nullptr);
    auto without = [&good](const char *tag) {
        kq_testscn t = good;
        t.omit.insert(tag);
        return kq_testscnwriter::scene(t, 12548);
    };
    // Leaves the chunk out of object 1, so the load fails after object 0 is complete and has to
    // give that one back as well.
    auto objectwithout = [&good](const char *tag) {
        kq_testscn t = good;
        t.objects[1].omit.insert(tag);
        return kq_testscnwriter::scene(t, 12548);
    };
    // 4095 and 12549 lie just outside the accepted versions, since 4096 and 12548 both load in
    // other tests. The newer one is announced as a warning yet still gives null, and a scene
    // without NAME is reported as an obsolete version.
    std::vector<refusal> rows = {
        {"no SCEN", chunk("SCEX", ""), {e + "[SCEN] not found!"}},
        {"no VERS", without("VERS"), {}},
        {"4095", kq_testscnwriter::scene(good, 4095), {e + "obsolete version found!"}},
        {"12549", kq_testscnwriter::scene(good, 12549), {"kq_scn3d_loadchunck() warning: newer version found."}},
        {"no NAME", without("NAME"), {e + "obsolete version found!"}},
        {"object NAME", objectwithout("NAME"), {e + "[NAME] not found!"}},
        {"object FLAG", objectwithout("FLAG"), {e + "[FLAG] not found!"}},
        {"BARI", objectwithout("BARI"), {e + "[BARI] not found!"}},
        {"CENT", objectwithout("CENT"), {e + "[CENT] not found!"}},
        {"SPHE", objectwithout("SPHE"), {e + "[SPHE] not found!"}},
        {"FACE", objectwithout("FACE"), {e + "[FACE] not found!"}},
        {"PFCS", objectwithout("PFCS"), {e + "[PFCS] not found!"}},
    };
    // A count of MODL the OBJE does not hold, and a material without BVLD.
    {
        kq_testscn t = good;
        bytes b = kq_testscnwriter::scene(t, 12548);
        // Eight bytes past the tag lies the object count. Raising it from 3 to 4 makes the loader
        // look for a model that isn't there.
        const size_t at = b.find("OBJE") + 8;
        b.replace(at, 4, le32(4));
        rows.push_back({"MODL", b, {e + "[MODL] not found in [OBJE]!"}});
        // b was built before this change, so the MODL row doesn't contain the odd bitmap chunk.
        t.bitmaps = {chunk("BVLX", "")};
        rows.push_back({"BVLD", kq_testscnwriter::scene(t, 12548), {e + "[BVLD] not found in [MATE]!"}});
    }
    for (const refusal &r : rows)
        expectrefused(r);
}

TEST_F(Scn3dFileRefusal, DamagedModelsAndHierarchiesAreRefused)
{
    const kq_testscn good = cube();
    std::vector<refusal> rows;
    auto add = [&rows](const char *what, const kq_testscn &t, const std::string &line) {
        rows.push_back({what, kq_testscnwriter::scene(t, 12548), {line}});
    };
    // Spoils object 1 only and expects the model line. The edit is a plain function pointer, so
    // the lambdas passed in can't capture anything.
    auto modl = [&](const char *what, void (*edit)(kq_testscnobject &)) {
        kq_testscn t = good;
        edit(t.objects[1]);
        add(what, t, damagedmodel);
    };
    // The points are numbered 0 to 3, so 4 is the first number out of range.
    modl("corner names no point", [](kq_testscnobject &o) { o.corners[4].point = 4; });
    modl("negative corner point", [](kq_testscnobject &o) { o.corners[0].point = -1; });
    // Face 1 would use corners 4, 5 and 6, but the last of the six is number 5.
    modl("corners past the array", [](kq_testscnobject &o) { o.faces[1].first = 4; });
    modl("negative first corner", [](kq_testscnobject &o) { o.faces[1].first = -1; });
    // All 257 corners are really stored, so it is the size of the face that gets refused and not a
    // shortage of data.
    modl("257 corners", [](kq_testscnobject &o) {
        o.faces = {kq_testscnface{}};
        o.faces[0].nbpoint = 257;
        o.corners.assign(257, kq_testscncorner{});
    });
    modl("normals for other points", [](kq_testscnobject &o) { o.normals = {{0, 1, 0}}; });
    modl("morph keys negative", [](kq_testscnobject &o) { o.nbmorph = -2; });
    {
        // t is set back to the good scene before each case, so that the edits don't add up.
        kq_testscn t = good;
        t.roots = {0, 2, 7};
        add("root out of range", t, damagedhierarchy);
        t = good;
        t.objects[2].children = {1};
        add("child listed twice", t, damagedhierarchy);
        t = good;
        t.roots = {0, 2, 0};
        add("root listed twice", t, damagedhierarchy);
        t = good;
        // Objects 0 and 1 now name each other as both parent and child, and neither is a root.
        // Each link taken alone agrees with its counterpart, so the loop shows only when the tree
        // is followed from its roots.
        t.objects[1].children = {0};
        t.roots = {2};
        t.objects[0].parent = 1;
        add("a cycle", t, damagedhierarchy);
        t = good;
        t.objects[2].parent = 2;
        add("its own parent", t, damagedhierarchy);
        t = good;
        t.objects[0].children = {-1};
        add("negative child", t, damagedhierarchy);
    }
    // Counts the stored bytes cannot hold, per array of object 1: negative,
    // huge and one more than stored.
    const struct {
        const char *tag;
        int more;
    } counted[] = {{"VERT", 5}, {"FACE", 3}, {"PFCS", 7}};
    const bytes file = kq_testscnwriter::scene(good, 12548);
    // The search resumes behind the first tag and finds the model of object 1, so the edits below
    // fall in the middle object.
    const size_t second = file.find("MODL", file.find("MODL") + 4);
    for (const auto &c : counted)
        for (int count : {-1, 0x7fffffff, c.more}) {
            bytes b = file;
            b.replace(b.find(c.tag, second) + 8, 4, le32(count));
            rows.push_back({c.tag, b, {damagedmodel}});
        }
    {
        bytes b = file;
        // Twelve bytes pass the header and the first value, the parent, and lead to the child
        // count. At 4 bytes a child, 0x40000000 of them come to exactly 2 to the power of 32,
        // which is 0 in 32-bit arithmetic.
        b.replace(b.find("HIER", second) + 12, 4, le32(0x40000000));
        rows.push_back({"object child count past its chunk", b, {damagedhierarchy}});
        b = file;
        // The objects have HIER chunks too, but the scene's own is written after them, so the
        // search starts from the end.
        const size_t roots = b.rfind("HIER");
        b.replace(roots + 8, 4, le32(-3));
        rows.push_back({"negative root count", b, {damagedhierarchy}});
    }
    for (const refusal &r : rows)
        expectrefused(r);
}

TEST_F(Scn3dFile, FaceValuesOutOfRangeAreFixedWithOneWarning)
{
    kq_testscn t = cube();
    // Two materials make 1 the highest valid index, so 9 becomes 1 while -4 becomes 0.
    t.bitmaps = {bvld("a"), bvld("b")};
    t.properties = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
    t.objects[0].faces[0].shader[0] = 26;
    t.objects[0].faces[0].shader[3] = 255;
    t.objects[0].faces[1].material[2] = 9;
    t.objects[1].faces[0].material[0] = -4;
    t.objects[1].faces[1].nbchannel = 0;
    t.objects[2].faces[0].nbchannel = 7;
    // The highest type that is left alone, next to the 26 above that turns into 12. The other six
    // values set here are out of range, and yet there is a single warning for the whole file.
    t.objects[2].faces[1].shader[1] = 25;
    kq_tscn3d *s = loadbytes(kq_testscnwriter::scene(t, 12548));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(capture.console, std::vector<std::string>{facefixed});
    EXPECT_EQ(s->obj3d[0].face[0].render[0], 12);
    EXPECT_EQ(s->obj3d[0].face[0].render[3], 12);
    EXPECT_EQ(s->obj3d[0].face[1].material[2], 1);
    EXPECT_EQ(s->obj3d[1].face[0].material[0], 0);
    EXPECT_EQ(s->obj3d[1].face[1].nbchannel, 1);
    EXPECT_EQ(s->obj3d[2].face[0].nbchannel, 4);
    EXPECT_EQ(s->obj3d[2].face[1].render[1], 25);
    // Within range: nothing said.
    s = loadbytes(kq_testscnwriter::scene(cube(), 12548));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(Scn3dFile, MissingChunksWarnAndTakeTheirDefaults)
{
    kq_testscn t = cube();
    // This 5 doesn't reach the file, as NANI is left out, and the loaded scene has 0.
    t.nbmaxanim = 5;
    t.omit = {"PACK", "NANI", "CAMS", "QUTS", "MPHS", "HIER"};
    t.objects[0].omit = {"HIER", "COLL", "ZLIM"};
    // With its HIER gone, object 0 can't list a child. Object 1 must therefore give up its parent,
    // or the file would count as damaged.
    t.objects[0].children.clear();
    t.objects[1].parent = -1;
    t.pack = 2; // no PACK: the arrays are read at level 2
    kq_tscn3d *s = loadbytes(kq_testscnwriter::scene(t, 12548));
    ASSERT_NE(s, nullptr);
    const std::string w = "kq_scn3d_loadchunck() warning: ";
    // The lines follow the order of the file: the first HIER is that of object 0 and the last is
    // the scene's, which comes after the objects. The ZLIM left out of object 0 brings no line.
    EXPECT_EQ(capture.console,
              (std::vector<std::string>{w + "[PACK] not found!", w + "[NANI] not found!", w + "[CAMS] not found!",
                                        w + "[QUTS] not found!", w + "[MPHS] not found!", w + "[HIER] not found!",
                                        w + "[COLL] not found!", w + "[HIER] not found!"}));
    EXPECT_EQ(s->nbmaxanim, 0u);
    // No scene HIER: every object a root, in index order.
    ASSERT_EQ(s->nbparent, 3);
    EXPECT_EQ(std::vector<int>(s->parent, s->parent + 3), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(kq_testscn3d_invariants(s, true));
    EXPECT_EQ(s->obj3d[0].pointsrc3d[3].z, 1.0f);
    // No OBJE: a scene without objects.
    t = cube();
    t.omit = {"OBJE"};
    // Roots that name objects the file doesn't have would be damage and not a default.
    t.roots.clear();
    s = loadbytes(kq_testscnwriter::scene(t, 12548));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(capture.console, std::vector<std::string>{"kq_scn3d_loadchunck() warning: [OBJE] not found!"});
    EXPECT_EQ(s->nbobj3d, 0);
}

// Every cut and a flipped bit in every byte of a saved scene at levels 0
// and 6: a scene or null, never a chunk left open, and the blocks back.
TEST_F(Scn3dFile, TruncatedAndFlippedFilesNeverHarm)
{
    for (int level : {0, 6}) {
        kq_sys_setpack(level);
        // Freed by hand and not through keep, so that it is gone before the blocks are counted.
        kq_tscn3d *s = makescene();
        kq_scn3d_save(s, "t.scn");
        kq_scn3d_free(s);
        const bytes f = readall("t.scn");
        const int blocks = settled();
        // Goes byte by byte up to 600 and in steps of seven after that, to limit the number of
        // loads. Where the loop reaches the full size, the file is tried whole.
        for (size_t n = 0; n <= f.size(); n += (n < 600 ? 1 : 7)) {
            for (int flip = 0; flip < 2; flip++) {
                // Pass 0 cuts the file to n bytes. Pass 1 keeps its length and flips a single bit,
                // chosen by position: byte 10 has bit 2 flipped.
                bytes b = f;
                if (flip == 0)
                    b = f.substr(0, n);
                else if (n < f.size())
                    b[n] = static_cast<char>(b[n] ^ (1 << (n % 8)));
                writeall("c.scn", b);
                kq_tscn3d *c = kq_scn3d_load("c.scn");
                EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr) << n;
                if (c != nullptr) {
                    EXPECT_TRUE(kq_testscn3d_invariants(c, true)) << n;
                }
                // Also called with null when the load refused the file. The scenes aren't kept, as
                // they would fill the count taken below.
                kq_scn3d_free(c);
            }
        }
        EXPECT_EQ(settled(), blocks) << level;
    }
}

// Names as long as the forms hold: the scene's cut to 511, an object's to
// 63; a material without PMAT keeps its bitmap and the defaults.
TEST_F(Scn3dFile, LongNamesAreCutAndAMaterialWithoutPropertiesWarns)
{
    for (int version : {6000, 8000, 12548}) {
        kq_testscn t = cube();
        // Exactly as long as a scene name may be, so it has to come back whole, whereas the 200
        // letters of the object's name come back as 63.
        t.name = std::string(511, 's');
        t.objects[2].name = std::string(200, 'o');
        t.bitmaps = {bvld("plain"), bvld("second")};
        t.properties = {}; // neither has a PMAT
        kq_tscn3d *s = loadbytes(kq_testscnwriter::scene(t, version));
        ASSERT_NE(s, nullptr) << version;
        EXPECT_EQ(std::string(s->name), std::string(511, 's')) << version;
        EXPECT_EQ(std::string(s->obj3d[2].name), std::string(63, 'o')) << version;
        ASSERT_EQ(s->nbmaterial, 2) << version;
        EXPECT_STREQ(s->material[1].bitmap->name, "second") << version;
        const std::string noproperties = "kq_scn3d_loadchunck() warning: [PMAT] not found in [MATE]!";
        // One warning for each of the two materials, and both are kept all the same.
        EXPECT_EQ(capture.console, (std::vector<std::string>{noproperties, noproperties})) << version;
    }
}

// A pack setting the array packer has no level for (the video levels, or
// none at all) would store counts without their arrays: such saves store
// level 0.
TEST_F(Scn3dFile, APackSettingWithoutAByteLevelStoresLevelZero)
{
    for (int setting : {9, 13}) {
        kq_sys_setpack(setting);
        // Makes sure that the setting was really accepted, so that the 0 found in PACK is the
        // save's own choice.
        ASSERT_EQ(kq_sys_getpack(), setting);
        kq_tscn3d *a = keep(makescene());
        ASSERT_EQ(kq_scn3d_save(a, "p.scn"), 0);
        const std::vector<node> scen = children(children(readall("p.scn"))[0].payload);
        EXPECT_EQ(find(scen, "PACK")->payload, le32(0)) << setting;
        kq_tscn3d *b = keep(kq_scn3d_load("p.scn"));
        ASSERT_NE(b, nullptr) << setting;
        for (int i = 0; i < 3; i++)
            expectsamefaces(a->obj3d[i], b->obj3d[i]);
    }
}

// Writers before 4177 stored only the parent: the children are made from
// it. From 4177 on a parent that does not list its child is damage.
TEST_F(Scn3dFile, OldFilesGetTheirChildrenFromTheParents)
{
    kq_testscn t = cube();
    // Object 1 still names 0 as its parent. The same description is loaded as 4176, where the
    // child list gets built, and as 4177, where the disagreement is refused.
    t.objects[0].children.clear();
    kq_tscn3d *s = loadbytes(kq_testscnwriter::scene(t, 4176));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->obj3d[0].nbchild, 1);
    EXPECT_EQ(s->obj3d[0].child[0], 1);
    EXPECT_TRUE(kq_testscn3d_invariants(s, true));
    EXPECT_EQ(loadbytes(kq_testscnwriter::scene(t, 4177)), nullptr);
    EXPECT_EQ(capture.console, std::vector<std::string>{damagedhierarchy});
}

} // namespace
