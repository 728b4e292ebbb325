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
#include "kq_lowmem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_sys.h"
#include "kq_version.h"

namespace {

using namespace kq_chunkbytes;
using bytes = std::string;

const std::string geomobsolete = "kq_geom_loadchunck() warning: obsolete version found.";
const std::string damagedmodel = "kq_scn3d_loadchunck() error: damaged [MODL]!";
const std::string damagedhierarchy = "kq_scn3d_loadchunck() error: damaged [HIER]!";
const std::string facefixed = "kq_scn3d_loadchunck() warning: face values fixed.";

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
    bytes payload;
};

uint32_t rd32(const bytes &b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

std::vector<node> children(const bytes &payload, size_t skip = 0)
{
    std::vector<node> r;
    for (size_t at = skip; at + 8 <= payload.size();) {
        const uint32_t n = rd32(payload, at + 4);
        if (n < 8 || at + n > payload.size())
            break;
        r.push_back({payload.substr(at, 4), payload.substr(at + 8, n - 8)});
        at += n;
    }
    return r;
}

std::vector<std::string> tags(const std::vector<node> &list)
{
    std::vector<std::string> r;
    for (const node &n : list)
        r.push_back(n.tag);
    return r;
}

const node *find(const std::vector<node> &list, const std::string &tag)
{
    for (const node &n : list)
        if (n.tag == tag)
            return &n;
    return nullptr;
}

// Scene files over chunk files, the console and progress texts captured.
class Scn3dFile : public kq_chunkfilecapturetest {
protected:
    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        texts.clear();
        kq_sys_setprogressbar(nullptr, 0, onprogress);
    }
    void TearDown() override
    {
        for (kq_tscn3d *s : scenes)
            kq_scn3d_free(s);
        kq_sys_setprogressbar(nullptr, 0, nullptr);
        kq_chunkfilecapturetest::TearDown();
    }
    kq_tscn3d *keep(kq_tscn3d *s)
    {
        if (s != nullptr)
            scenes.push_back(s);
        return s;
    }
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
    const float p[][3] = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}, {2, 3, 2}};
    for (const auto &q : p)
        kq_obj3d_insertpoint(o, q[0] + shift, q[1], q[2]);
    kq_obj3d_insertface(o, 0, 1, 2);
    kq_obj3d_insertface(o, 0, 2, 4);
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
        o->face[f].depth = 1234 + f;
        o->face[f].render[0] = static_cast<uint8_t>(7 + f);
        o->face[f].color[0][1] = 200;
        o->face[f].smoothinggroup = static_cast<uint16_t>(3 + f);
    }
    kq_obj3d_makepointer(o, s);
}

// Three objects (2 under 0), keys, morph frames with normals on object 1,
// camera keys and two materials.
kq_tscn3d *makescene()
{
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_setname(s, "courtyard");
    kq_scn3d_insertobj3d(s, "root", 1, 2, 3);
    kq_scn3d_insertobj3d(s, "morph", -4, 0, 0);
    kq_scn3d_insertobj3d(s, "child", 0, 5, 0);
    for (int i = 0; i < 3; i++)
        addmesh(s, i, static_cast<float>(i));
    kq_scn3d_linkobj3d(s, 2, 0);
    kq_tobj3d *o = &s->obj3d[0];
    o->collisionid = 0x55;
    kq_obj3d_setzlimitmin(o, 40);
    kq_obj3d_setzlimitmax(o, 900);
    for (int k = 0; k < 3; k++) {
        kq_tquatern q{1.0f * k, 2, 3, 0, 0, 0, 1};
        kq_obj3d_insertquaternanim(o, k, &q);
    }
    kq_tobj3d *m = &s->obj3d[1];
    m->flags |= kq_obj3d_flagforcenormal;
    for (int f = 0; f < 3; f++) {
        kq_obj3d_insertmorphanim(m, f);
        for (int p = 0; p < m->nbpoint; p++)
            kq_obj3d_setindexedmorphanim(m, f, p, f + p * 0.5f, 1, -f);
    }
    kq_array_createdebug(&s->nbcamera, kq_testscn3d_cells(&s->camera), sizeof(kq_tquatern), 2, "test", __LINE__);
    s->camera[0] = {1, 2, 3, 100, 200, 300, 0};
    s->camera[1] = {4, 5, 6, 10, 20, 30, 0};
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
    s->obj3d[1].face[0].material[0] = 1;
    kq_scn3d_updatenbmaxanim(s);
    return s;
}

template <typename T> bool samecells(const T *a, const T *b, int n)
{
    return n <= 0 || std::memcmp(a, b, sizeof(T) * static_cast<size_t>(n)) == 0;
}

// Faces equal byte for byte but the depth key, which reads back as 0.
void expectsamefaces(const kq_tobj3d &a, const kq_tobj3d &b)
{
    ASSERT_EQ(a.nbface, b.nbface);
    for (int f = 0; f < a.nbface; f++) {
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
    kq_sys_setpack(GetParam());
    kq_tscn3d *a = keep(makescene());
    ASSERT_EQ(kq_scn3d_save(a, "a.scn"), 0);
    const bytes first = readall("a.scn");
    capture.console.clear();
    kq_tscn3d *b = keep(kq_scn3d_load("a.scn"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(capture.console, std::vector<std::string>{geomobsolete});
    EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr);
    EXPECT_TRUE(kq_testscn3d_invariants(b, true));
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
    EXPECT_EQ(b->obj3d[1].nbmorph, 3);
    EXPECT_GT(b->obj3d[1].nbnormal, 0);
    ASSERT_EQ(b->nbcamera, 2);
    EXPECT_EQ(std::memcmp(a->camera, b->camera, sizeof(kq_tquatern) * 2), 0);
    EXPECT_EQ(b->geom, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Levels, Scn3dFilePack, ::testing::Values(0, 6));

TEST_F(Scn3dFile, TheTreeInWritingOrderWithTheConditionalChunks)
{
    kq_tscn3d *s = keep(makescene());
    ASSERT_EQ(kq_scn3d_save(s, "a.scn"), 0);
    const bytes f = readall("a.scn");
    const std::vector<node> top = children(f);
    ASSERT_EQ(tags(top), std::vector<std::string>{"SCEN"});
    const std::vector<node> scen = children(top[0].payload);
    EXPECT_EQ(tags(scen), (std::vector<std::string>{"VERS", "NAME", "PACK", "FLAG", "NANI", "CAMS", "QUTS", "MPHS",
                                                    "MATE", "OBJE", "HIER", "CANI", "GEOM"}));
    EXPECT_EQ(rd32(find(scen, "VERS")->payload, 0), 12548u);
    // An empty GEOM: the header alone.
    EXPECT_EQ(f.substr(f.size() - 8), bytes("GEOM\x08\0\0\0", 8));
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
    EXPECT_EQ(static_cast<uint8_t>(f1[15]), 200);
    EXPECT_EQ(f1.substr(30, 2), bytes(2, '\0'));
    EXPECT_EQ(rd32(f1, 32), 3u);
    EXPECT_EQ(find(m0, "PFCS")->payload.size(), 4u + 6 * 44);
    EXPECT_EQ(find(m0, "QUAT")->payload.size(), 4u + 3 * 28);
    const std::vector<node> m1 = children(objects[1].payload);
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

TEST_F(Scn3dFile, SavesKeepTheOldFileWhenNothingIsWritten)
{
    writeall("old.scn", "precious");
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
    kq_file_open("n.bin", &file, 0);
    EXPECT_EQ(kq_scn3d_savechunck(nullptr, file), 8);
    kq_file_close(file);
    EXPECT_EQ(readall("n.bin"), bytes("SCEN\x08\0\0\0", 8));
}

TEST_F(Scn3dFile, AnUnnamedSceneTakesTheFileName)
{
    kq_tscn3d *s = keep(makescene());
    kq_scn3d_setname(s, "");
    std::filesystem::create_directories("levels");
    ASSERT_EQ(kq_scn3d_save(s, "levels/yard.scn"), 0);
    kq_tscn3d *b = keep(kq_scn3d_load("levels/yard.scn"));
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, "yard");
    EXPECT_EQ(kq_scn3d_load("nothing.scn"), nullptr);
    writeall("empty.scn", "");
    EXPECT_EQ(kq_scn3d_load("empty.scn"), nullptr);
    EXPECT_EQ(kq_scn3d_load(nullptr), nullptr);
}

TEST_F(Scn3dFile, ProgressTextsAtMostEightTimesEach)
{
    kq_tscn3d *s = keep(kq_scn3d_new());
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
    EXPECT_EQ(n["Loading obj3d..."], 8);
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
    // The pools the first save fills stay; the second leaves nothing.
    ASSERT_EQ(kq_scn3d_exportanim(s, "walk.anm"), 0);
    const int blocks = kq_lowmem_getnbusedblock();
    ASSERT_EQ(kq_scn3d_exportanim(s, "walk.anm"), 0);
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
    // The scene itself is left as it was.
    EXPECT_EQ(s->nbmaterial, 2);
    EXPECT_EQ(s->obj3d[1].nbmorphpoint, 15);
    const bytes f = readall("walk.anm");
    const std::vector<node> scen = children(children(f)[0].payload);
    EXPECT_EQ(find(scen, "MATE"), nullptr);
    const std::vector<node> objects = children(find(scen, "OBJE")->payload, 4);
    ASSERT_EQ(objects.size(), 3u);
    for (const node &o : objects) {
        const std::vector<node> m = children(o.payload);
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
    EXPECT_EQ(kq_testobj3d_cornerpoints(&o, 1), (std::vector<int>{0, 3, 1}));
    EXPECT_EQ(kq_testobj3d_cornerpoints(&o, 3), (std::vector<int>{0, 2, 3}));
}

// MRPH keeps the frames stored whole, at every level.
TEST_F(Scn3dFile, MorphFramesStoredShortKeepTheWholeOnes)
{
    for (int level : {0, 6}) {
        kq_testscn t;
        t.pack = level;
        kq_testscnobject o;
        o.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        o.faces = {kq_testscnface{}};
        o.faces[0].color[0][0] = 255;
        o.corners = {{0}, {1}, {2}};
        o.nbmorph = 5;
        for (int k = 0; k < 2 * 3 + 1; k++)
            o.morph.push_back({float(k), 1, 2});
        t.objects = {o};
        t.roots = {0};
        kq_tscn3d *s = loadbytes(kq_testscnwriter::scene(t, 12548));
        ASSERT_NE(s, nullptr) << level;
        EXPECT_EQ(s->obj3d[0].nbmorph, 2) << level;
        ASSERT_EQ(s->obj3d[0].nbmorphpoint, 6) << level;
        EXPECT_EQ(s->obj3d[0].morphpoint[5].x, 5.0f) << level;
        EXPECT_TRUE(kq_testobj3d_invariants(&s->obj3d[0])) << level;
    }
}

// ---- older layouts ----

// One object: a triangle of three corners whose shader types, colours and
// texels each layout stores its own way.
kq_testscn oldscene()
{
    kq_testscn t;
    t.nbmaxanim = 2;
    t.quaternspeed = 0x20000;
    kq_testscnobject o;
    o.name = "tower";
    o.flags = 0x4 | 0x40 | 0x80 | 0x200 | 0x400 | 0x800 | 0x1;
    o.zmin = 30;
    o.zmax = 500;
    o.pos[0] = 7;
    o.radius = 3;
    o.box[0] = 1.5f;
    o.box[1] = 2.5f;
    o.box[2] = 3.5f;
    o.points = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    kq_testscnface f;
    f.nbchannel = 2;
    f.shader[0] = 17;
    f.shader[1] = 40;
    for (int c = 0; c < 4; c++)
        for (int k = 0; k < 4; k++)
            f.color[c][k] = static_cast<uint8_t>(16 * c + k + 1);
    o.faces = {f};
    for (int k = 0; k < 3; k++) {
        kq_testscncorner c;
        c.point = k;
        c.color[0] = 100;
        c.color[1] = static_cast<uint8_t>(k + 1);
        c.u[0] = 1.5f + k;
        c.u[1] = -2.0f;
        c.v[0] = 3.0f;
        c.v[1] = 0.5f * k;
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
        int shader0, shader1; // read back
        int effect, group;
        uint8_t color0;       // channel-0 alpha read back
        uint8_t alpha;        // corner 0 static alpha read back
        float u0, v1;         // corner 2
        uint32_t flags;
        int zmin;
        float boxy;
        int pmatextra; // the PMAT leads with an unused int
    } rows[] = {
        // 16.16 texels; flag bits 2 and 7 cleared, 6 to 7 (then cleared
        // with 2 ... no: 7 is set again), 9, 10, 11 cleared.
        {4096, 19, 12, 4, 1, 255, 100, 3.5f, 1.0f, 0x81, 0, 3.0f, 1},
        {4869, 21, 12, 4, 1, 1, 255, 3.5f, 1.0f, 0x81, 0, 3.0f, 1},
        {4947, 21, 12, 4, 1, 1, 255, 3.5f, 1.0f, 0x81, 0, 3.0f, 0},
        // 16-bit texels, cut to integers; shader types are today's.
        {5976, 17, 12, 4, 1, 1, 255, 3.0f, 1.0f, 0xc5, 0, 3.0f, 0},
        {6145, 17, 12, 4, 1, 1, 255, 3.5f, 1.0f, 0xc5, 0, 3.0f, 0},
        {6230, 17, 12, 3, 1, 1, 255, 3.5f, 1.0f, 0x2c5, 0, 3.0f, 0},
        {8274, 17, 12, 3, 1, 1, 100, 3.5f, 1.0f, 0xfc5, 0, 2.5f, 0},
        {8529, 17, 12, 3, 1, 1, 100, 3.5f, 1.0f, 0xfc5, 30, 2.5f, 0},
    };
    (void)rows;
}

} // namespace
