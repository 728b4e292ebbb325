/*
 * Tests saving and loading of skins through whole files. A skin here is up to three levels of
 * detail, each a scene with welds that link points of two objects, plus animation clips. One group
 * of tests builds a live skin, saves it and loads it back. Another puts a file together chunk by
 * chunk, so that it can carry an older layout, a bad count or an index out of range. The fixture
 * holds the world the skins are loaded into and frees what its load() returned before it frees
 * that world. Console lines are compared as whole lists, so an extra message fails a test as
 * surely as a missing one.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"
#include "kq_testscn3d.h"
#include "kq_testscnwriter.h"

#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_version.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

using namespace kq_chunkbytes;
using bytes = std::string;

// The reader's messages are compared word for word with the captured console, so a change of
// wording in the reader has to be made here too.
const std::string newer = "kq_skin_loadchunck() warning: newer version found.";
const std::string damagedweld = "kq_skin_loadchunck() error: damaged [WELD]!";
const std::string damagedanim = "kq_skin_loadchunck() error: damaged [ANIM]!";
const std::string weldfixed = "kq_skin_loadchunck() warning: weld indexes fixed.";
const std::string startfixed = "kq_skin_loadchunck() warning: animation starts fixed.";

// Reads four bytes as a little-endian number by starting at the highest byte and shifting down to
// the lowest: 08 00 00 00 gives 8. The caller must make sure that at + 3 lies inside the string.
uint32_t rd32(const bytes &b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

// Lists the tags of the chunks directly inside a chunk. The walk starts at 8, behind the outer tag
// and size. A stored size counts its own 8-byte header, so a chunk with four bytes of payload says
// 12 and the next one starts 12 bytes on. A size below 8 or one past the end stops the walk, which
// also keeps a size of 0 from looping forever.
std::vector<std::string> childtags(const bytes &chunk)
{
    std::vector<std::string> r;
    for (size_t at = 8; at + 8 <= chunk.size();) {
        const uint32_t n = rd32(chunk, at + 4);
        if (n < 8 || at + n > chunk.size())
            break;
        r.push_back(chunk.substr(at, 4));
        at += n;
    }
    return r;
}

// One welded pair of points, source and destination. The defaulted comparison lets whole vectors
// of links be compared, so their order counts as well as their values.
struct link {
    int src, dst;
    bool operator==(const link &) const = default;
};

class kq_skinfiletest : public kq_chunkfilecapturetest {
protected:
    kq_tworld3d *world = nullptr;
    // Holds only what load() returned. A skin made with kq_skin_new() belongs to the test that
    // made it and has to be freed there.
    std::vector<kq_tskin *> loaded;
    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        // Pools off: the packers' cells would outlive the test.
        kq_mem_nofreelist();
        world = kq_world3d_new("world");
    }
    void TearDown() override
    {
        // The skins go first because kq_skin_free() still needs the world.
        for (kq_tskin *k : loaded)
            kq_skin_free(world, k);
        kq_world3d_free(world);
        // Undoes the kq_mem_nofreelist() of SetUp, so the setting does not carry over into other
        // tests.
        kq_mem_usefreelist();
        kq_chunkfilecapturetest::TearDown();
    }
    static kq_tscn3d *scene(std::initializer_list<const char *> names)
    {
        return kq_testscn3d_triangles(names);
    }
    // The SCEN chunk the scene writer stores for body and neck.
    bytes scen()
    {
        kq_tscn3d *s = scene({"body", "neck"});
        kq_scn3d_save(s, "level.scn");
        kq_scn3d_free(s);
        return readall("level.scn");
    }
    // The same with eight keys on each object.
    bytes keyedscen()
    {
        kq_tscn3d *s = scene({"body", "neck"});
        for (int i = 0; i < 2; i++)
            for (int key = 0; key < 8; key++) {
                const kq_tquatern q{static_cast<float>(key), 0, 0, 0, 0, 0, 1};
                kq_obj3d_insertquaternanim(&s->obj3d[i], key, &q);
            }
        kq_scn3d_updatenbmaxanim(s);
        kq_scn3d_save(s, "keyed.scn");
        kq_scn3d_free(s);
        return readall("keyed.scn");
    }
    // Sends the bytes through a real file, as kq_skin_load() takes a path. A refused file gives
    // null and is not recorded, so tests that expect a refusal have nothing to clean up.
    kq_tskin *load(const bytes &file)
    {
        writeall("in.skn", file);
        kq_tskin *k = kq_skin_load(world, "in.skn");
        if (k != nullptr)
            loaded.push_back(k);
        return k;
    }
    // Builds a weld by hand in the skin's own arrays. The insert gets the addresses of the level's
    // count and array pointer, so it can change both. The links go in at the end one by one and so
    // keep the order in which the test lists them.
    static void addweld(kq_tskin *k, int level, int src, int dst, const std::vector<link> &links)
    {
        auto *w = static_cast<kq_tskinweld *>(kq_array_insertcellenddebug(
            &k->nbweld[level], reinterpret_cast<void **>(&k->weld[level]), sizeof(kq_tskinweld), "test", __LINE__));
        w->srcobj3d = src;
        w->dstobj3d = dst;
        w->vertexlink = kq_xarray_newarray(sizeof(kq_tskinvertexlink));
        for (const link &l : links) {
            auto *c = static_cast<kq_tskinvertexlink *>(kq_xarray_insertcellend(w->vertexlink));
            *c = {l.src, l.dst};
        }
    }
    // Reads a weld back through the public getters, in stored order, to compare with the list
    // given to addweld() or written into a file.
    static std::vector<link> links(kq_tskin *k, int level, int weld)
    {
        std::vector<link> r;
        for (int i = 0; i < kq_skin_weldgetnbvertexlink(k, level, weld); i++)
            r.push_back({kq_skin_weldgetsrcvertexlink(k, level, weld, i), kq_skin_weldgetdstvertexlink(k, level, weld, i)});
        return r;
    }
    // A skin file of the version: levels, weld payloads and an ANIM payload.
    bytes skinfile(int version, const std::vector<bytes> &levels, const std::vector<bytes> &welds, const bytes &anim,
                   const char *tag = "SKIN")
    {
        // The order is that of a saved skin: VERS, PACK, the levels, the welds, then ANIM. The
        // first weld payload belongs to level 0, the second to level 1 and so on. ANIM is written
        // even without clips, so a caller passes le32(0) for none.
        bytes b = chunk("VERS", le32(version)) + chunk("PACK", le32(0));
        for (const bytes &l : levels)
            b += l;
        for (const bytes &w : welds)
            b += chunk("WELD", w);
        return chunk(tag, b + chunk("ANIM", anim));
    }
    // The skin reader's own lines (an empty GEOM of a level reports itself).
    std::vector<std::string> skinlines()
    {
        std::vector<std::string> r;
        // rfind() with position 0 can match only at the start of the line, so this drops lines
        // that begin with kq_geom_ and keeps those that merely contain it.
        for (const std::string &l : capture.console)
            if (l.rfind("kq_geom_", 0) != 0)
                r.push_back(l);
        return r;
    }
    static bytes ints(std::initializer_list<int> v)
    {
        bytes b;
        for (int i : v)
            b += le32(i);
        return b;
    }
};

TEST_F(kq_skinfiletest, RoundTripKeepsLevelsWeldsInLinkOrderAndClips)
{
    kq_tskin *k = kq_skin_new();
    // The prefix of the name chooses the level and is then dropped: lvod1_neck becomes object 1,
    // named neck, of level 1.
    kq_skin_setscn3d(world, k, scene({"lvod0_body", "lvod0_neck", "lvod1_body", "lvod1_neck"}));
    ASSERT_EQ(kq_skin_getnblod(k), 2);
    // The links are out of order on purpose. A writer or reader that sorted them would still give
    // the same set, but not the same list.
    addweld(k, 0, 0, 1, {{2, 0}, {0, 2}, {1, 1}});
    addweld(k, 1, 1, 0, {{0, 0}});
    kq_tscn3d *a = scene({"body", "neck"});
    for (int i = 0; i < 2; i++)
        for (int key = 0; key < 4; key++) {
            const kq_tquatern q{static_cast<float>(key), 0, 0, 0, 0, 0, 1};
            kq_obj3d_insertquaternanim(&a->obj3d[i], key, &q);
        }
    kq_scn3d_updatenbmaxanim(a);
    // The same four-key scene goes in twice, so level 0 ends up with 8 keys: walk has 0 to 3 and
    // run has 4 to 7. This is where the start of 4 expected for run after loading comes from.
    kq_skin_insertanim(k, a, "walk");
    kq_skin_insertanim(k, a, "run");
    kq_scn3d_free(a);
    kq_skin_setanimblend(k, 1, 2);
    kq_skin_setanimblendanim(k, 1, 0);
    kq_skin_setanimevent(k, 1, 3);
    // Level 1 borrows level 0's keys, as installed, and must not store them.
    kq_skin_clonelodanim(k);
    ASSERT_EQ(k->scn3d[1]->obj3d[0].nbquatern, 8);
    ASSERT_EQ(kq_skin_save(k, "a.skn"), 0);
    const bytes file = readall("a.skn");
    // Three SCEN and three WELD chunks are expected although the skin has two levels: a level that
    // is absent still takes its place in the file.
    EXPECT_EQ(childtags(file), (std::vector<std::string>{"VERS", "PACK", "SCEN", "SCEN", "SCEN", "WELD", "WELD",
                                                          "WELD", "ANIM"}));
    // Bytes 0 to 7 are the header of the outer chunk. The VERS chunk follows and takes 12 bytes, 8
    // of header and 4 of payload.
    EXPECT_EQ(file.substr(8, 12), chunk("VERS", le32(kq_tolvenar_version)));
    capture.console.clear();
    kq_tskin *b = load(file);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(skinlines(), std::vector<std::string>{});
    EXPECT_EQ(kq_skin_getnblod(b), 2);
    EXPECT_STREQ(b->scn3d[1]->obj3d[1].name, "neck");
    // The borrowed keys were left out of the file, so level 1 comes back with none while level 0
    // has all 8.
    EXPECT_EQ(b->scn3d[1]->obj3d[0].nbquatern, 0);
    EXPECT_EQ(b->scn3d[0]->obj3d[0].nbquatern, 8);
    EXPECT_EQ(kq_skin_getnbweld(b, 0), 1);
    EXPECT_EQ(kq_skin_weldgetsrcobj3d(b, 1, 0), 1);
    EXPECT_EQ(kq_skin_weldgetdstobj3d(b, 1, 0), 0);
    EXPECT_EQ(links(b, 0, 0), (std::vector<link>{{2, 0}, {0, 2}, {1, 1}}));
    EXPECT_EQ(links(b, 1, 0), (std::vector<link>{{0, 0}}));
    ASSERT_EQ(kq_skin_getnbanim(b), 2);
    EXPECT_STREQ(kq_skin_getanimname(b, 1), "run");
    EXPECT_EQ(kq_skin_getanimblend(b, 1), 2);
    EXPECT_EQ(kq_skin_getanimblendanim(b, 1), 0);
    // No blend clip was set for clip 0, and -1 stands for none.
    EXPECT_EQ(kq_skin_getanimblendanim(b, 0), -1);
    EXPECT_EQ(kq_skin_getanimstart(b, 1), 4);
    EXPECT_EQ(kq_skin_getanimsize(b, 1), 4);
    EXPECT_EQ(kq_skin_getanimevent(b, 1), 3);
    // The loaded skin installs, uninstalls and frees clean too.
    kq_skin_install(world, b);
    kq_skin_uninstall(world, b);
    // Installing and uninstalling the loaded skin must not disturb the first one, whose level 1
    // still shows the borrowed keys.
    EXPECT_EQ(k->scn3d[1]->obj3d[0].nbquatern, 8);
    kq_skin_free(world, k);
}

TEST_F(kq_skinfiletest, NullSkinIsAnEmptyChunkAndReadsAsNull)
{
    ASSERT_EQ(kq_skin_save(nullptr, "n.skn"), 0);
    const bytes file = readall("n.skn");
    // A size of 8 is the header alone, so the null skin is a chunk with no payload.
    EXPECT_EQ(file, bytes("SKIN") + le32(8));
    capture.console.clear();
    EXPECT_EQ(load(file), nullptr);
    EXPECT_EQ(load(chunk("MODL", "")), nullptr);
    EXPECT_EQ(skinlines(), std::vector<std::string>{});
    // This file is valid and has one level, so the null result on the next line comes from the
    // missing world and not from the data.
    writeall("n.skn", skinfile(kq_tolvenar_version, {scen()}, {}, le32(0)));
    EXPECT_EQ(kq_skin_load(nullptr, "n.skn"), nullptr);
    EXPECT_EQ(kq_skin_load(world, "missing.skn"), nullptr);
}

TEST_F(kq_skinfiletest, NewerVersionIsRefused)
{
    capture.console.clear();
    // One above the current version is the smallest number that has to be refused. The rest of the
    // file is well formed, so the version alone decides.
    EXPECT_EQ(load(skinfile(kq_tolvenar_version + 1, {scen()}, {}, le32(0))), nullptr);
    EXPECT_EQ(skinlines(), std::vector<std::string>{newer});
}

// What each older writer stored: its weld header and clip record.
TEST_F(kq_skinfiletest, OlderLayoutsRead)
{
    const bytes level = scen();
    const bytes empty = chunk("SCEN", "");
    // The rows all describe one weld from object 0 to object 1 with links 0-1 and 2-0. The current
    // layout stores link count, source, destination: 2, 0, 1. Version 6241 has one more word after
    // these, and 6239 and older store a word, source, link count, destination. The 99 stands in
    // the word the reader must skip. Clips shrink too: the current record ends in blend, blend
    // clip, start, size, event. Version 5640 has no blend clip, 5639 no blend either, and 2051 a
    // fixed name of 256 bytes.
    const struct {
        int version;
        const char *tag;
        bytes weld;
        bytes anim;
        int blend, blendanim;
    } rows[] = {
        {kq_tolvenar_version, "SKIN", ints({1, 2, 0, 1, 0, 1, 2, 0}),
         le32(1) + kq_testscnwriter::name("walk", kq_tolvenar_version) + ints({3, 0, 0, 4, 2}), 3, 0},
        {6241, "SKIN", ints({1, 2, 0, 1, 99, 0, 1, 2, 0}),
         le32(1) + kq_testscnwriter::name("walk", 6241) + ints({3, 0, 0, 4, 2}), 3, 0},
        {6239, "WMDL", ints({1, 99, 0, 2, 1, 0, 1, 2, 0}),
         le32(1) + kq_testscnwriter::name("walk", 6239) + ints({3, 0, 0, 4, 2}), 3, 0},
        {5640, "SKIN", ints({1, 99, 0, 2, 1, 0, 1, 2, 0}), le32(1) + kq_testscnwriter::name("walk", 5640) + ints({3, 0, 4, 2}),
         3, -1},
        {5639, "SKIN", ints({1, 99, 0, 2, 1, 0, 1, 2, 0}), le32(1) + kq_testscnwriter::name("walk", 5639) + ints({0, 4, 2}),
         0, -1},
        {2051, "SKIN", ints({1, 99, 0, 2, 1, 0, 1, 2, 0}), le32(1) + bytes("walk") + bytes(252, '\0') + ints({0, 4, 2}),
         0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.version);
        capture.console.clear();
        // The level comes from today's scene writer in every row, so only the weld and clip
        // layouts vary with the version. The two empty SCEN chunks fill the places of the absent
        // levels, and the skin must still count one level.
        kq_tskin *k = load(skinfile(r.version, {level, empty, empty}, {r.weld, le32(0), le32(0)}, r.anim, r.tag));
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(skinlines(), std::vector<std::string>{});
        EXPECT_EQ(kq_skin_getnblod(k), 1);
        EXPECT_EQ(kq_skin_weldgetsrcobj3d(k, 0, 0), 0);
        EXPECT_EQ(kq_skin_weldgetdstobj3d(k, 0, 0), 1);
        EXPECT_EQ(links(k, 0, 0), (std::vector<link>{{0, 1}, {2, 0}}));
        ASSERT_EQ(kq_skin_getnbanim(k), 1);
        EXPECT_STREQ(kq_skin_getanimname(k, 0), "walk");
        EXPECT_EQ(kq_skin_getanimblend(k, 0), r.blend);
        EXPECT_EQ(kq_skin_getanimblendanim(k, 0), r.blendanim);
        EXPECT_EQ(kq_skin_getanimstart(k, 0), 0);
        EXPECT_EQ(kq_skin_getanimsize(k, 0), 4);
        EXPECT_EQ(kq_skin_getanimevent(k, 0), 2);
    }
    // Without VERS the oldest layouts.
    kq_tskin *k = load(chunk("SKIN", level + chunk("WELD", ints({1, 99, 0, 2, 1, 0, 1, 2, 0})) +
                                         chunk("ANIM", le32(1) + bytes("old") + bytes(253, '\0') + ints({0, 4, 2}))));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(links(k, 0, 0), (std::vector<link>{{0, 1}, {2, 0}}));
    EXPECT_STREQ(kq_skin_getanimname(k, 0), "old");
}

// Counts beyond the payload would be read as welds applied every frame.
TEST_F(kq_skinfiletest, DamagedCountsAreRefused)
{
    const bytes level = scen();
    const int v = kq_tolvenar_version;
    // Each row breaks one number. Some counts are negative, others are so large that a product in
    // 32 bits would wrap: 0x20000000 links of 8 bytes make 0x100000000, which is 0 there. The row
    // starting with 2 promises two welds but ends after the first, and the clip count of 2 has one
    // record behind it. In the last row the sizes add up to 0x7fffffff + 1, one more than an int
    // holds.
    const struct {
        bytes weld;
        bytes anim;
        std::string message;
    } rows[] = {
        {ints({0x10000000, 2, 0, 1}), le32(0), damagedweld},
        {ints({-1}), le32(0), damagedweld},
        {ints({1, 0x20000000, 0, 1, 0, 1}), le32(0), damagedweld},
        {ints({1, -5, 0, 1}), le32(0), damagedweld},
        {ints({2, 1, 0, 1, 0, 1}), le32(0), damagedweld},
        {ints({0}), le32(0x7fffffff), damagedanim},
        {ints({0}), le32(-3), damagedanim},
        {ints({0}), le32(2) + kq_testscnwriter::name("a", v) + ints({0, 0, 0, 1, 0}), damagedanim},
        // Later starts would come before the keys, or past an int.
        {ints({0}), le32(1) + kq_testscnwriter::name("a", v) + ints({0, -1, 0, -4, 0}), damagedanim},
        {ints({0}),
         le32(2) + kq_testscnwriter::name("a", v) + ints({0, -1, 0, 0x7fffffff, 0}) + kq_testscnwriter::name("b", v) +
             ints({0, -1, 0, 1, 0}),
         damagedanim},
    };
    for (const auto &r : rows) {
        capture.console.clear();
        // A damaged part refuses the whole skin, with exactly one line on the console.
        EXPECT_EQ(load(skinfile(v, {level}, {r.weld}, r.anim)), nullptr);
        EXPECT_EQ(skinlines(), std::vector<std::string>{r.message});
    }
    // A 268-byte record's name fills its 256 bytes: it still ends.
    kq_tskin *k = load(skinfile(2051, {level}, {}, le32(1) + bytes(256, 'n') + ints({0, 4, 2})));
    ASSERT_NE(k, nullptr);
    // One of the 256 places goes to the terminator, so 255 letters are left.
    EXPECT_EQ(std::string(kq_skin_getanimname(k, 0)), std::string(255, 'n'));
}

// Halving a clip merges and deletes level 0's keys from its start on: a
// stored start is not trusted but made again from the sizes.
TEST_F(kq_skinfiletest, ClipStartsAreTheRunningSumOfTheSizes)
{
    const bytes level = keyedscen();
    const int v = kq_tolvenar_version;
    struct clip {
        int start, size;
    };
    // Each row gives the stored starts and sizes, the starts expected after loading, and whether
    // the reader warns. With sizes 4 and 4 the starts must come out as 0 and 4 whatever was
    // stored. Only the row that already says so loads without a warning.
    const struct {
        const char *what;
        std::vector<clip> stored;
        std::vector<int> starts;
        bool fixed;
    } rows[] = {
        {"before the keys", {{-6, 6}}, {0}, true},
        {"second before the keys", {{0, 4}, {-6, 4}}, {0, 4}, true},
        {"second past the keys", {{0, 4}, {7, 4}}, {0, 4}, true},
        {"first overlapping the second", {{3, 4}, {0, 4}}, {0, 4}, true},
        {"as saved", {{0, 4}, {4, 4}}, {0, 4}, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        bytes anim = le32(static_cast<int>(r.stored.size()));
        for (const clip &c : r.stored)
            anim += kq_testscnwriter::name("c", v) + ints({0, -1, c.start, c.size, 1});
        capture.console.clear();
        kq_tskin *k = load(skinfile(v, {level}, {}, anim));
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(skinlines(), r.fixed ? std::vector<std::string>{startfixed} : std::vector<std::string>{});
        std::vector<int> starts;
        for (int i = 0; i < kq_skin_getnbanim(k); i++)
            starts.push_back(kq_skin_getanimstart(k, i));
        EXPECT_EQ(starts, r.starts);
        // Each clip of 4 or more keeps half of its keys.
        int kept = 8;
        // The clips are halved from the last to the first, so a later clip's keys are gone before
        // an earlier one is touched. The size is read before the call that changes the clip. Two
        // clips of 4 take the count from 8 to 6 and then to 4. A single clip of 6 leaves 5, as the
        // two keys outside it stay.
        for (int i = kq_skin_getnbanim(k) - 1; i >= 0; i--) {
            kept -= kq_skin_getanimsize(k, i) / 2;
            kq_skin_optimizeanim(k, i);
        }
        EXPECT_EQ(k->scn3d[0]->obj3d[0].nbquatern, kept);
        EXPECT_EQ(k->scn3d[0]->obj3d[1].nbquatern, kept);
    }
}

TEST_F(kq_skinfiletest, WeldIndexesOutsideTheLevelsAreClampedOnce)
{
    const bytes level = scen();
    const int v = kq_tolvenar_version;
    // Level 0: objects 0 and 1 of three points; level 1 absent.
    const bytes weld0 = ints({2, 2, 5, -1, 99, -3, 1, 2, 1, 0, 1, 7, 7});
    const bytes weld1 = ints({1, 1, 0, 1, 0, 0});
    capture.console.clear();
    kq_tskin *k = load(skinfile(v, {level, chunk("SCEN", "")}, {weld0, weld1}, le32(0)));
    ASSERT_NE(k, nullptr);
    // Several indexes were out of range in this file, yet the warning comes once.
    EXPECT_EQ(skinlines(), std::vector<std::string>{weldfixed});
    ASSERT_EQ(kq_skin_getnbweld(k, 0), 2);
    EXPECT_EQ(kq_skin_weldgetsrcobj3d(k, 0, 0), 1);
    EXPECT_EQ(kq_skin_weldgetdstobj3d(k, 0, 0), 0);
    EXPECT_EQ(links(k, 0, 0), (std::vector<link>{{2, 0}, {1, 2}}));
    EXPECT_EQ(links(k, 0, 1), (std::vector<link>{{2, 2}}));
    // There is no object in level 1 to clamp to, so its weld is dropped altogether.
    EXPECT_EQ(kq_skin_getnbweld(k, 1), 0);
}

// The writer repairs what it writes, not the skin's live levels: welds name
// their objects by index and the world shares the levels' materials.
TEST_F(kq_skinfiletest, SavingLeavesTheLiveLevelsAlone)
{
    kq_tscn3d *s = kq_scn3d_new();
    for (const char *name : {"lvod0_body", "lvod0_empty", "lvod0_neck"}) {
        kq_scn3d_insertobj3d(s, name, 0, 0, 0);
        // The pointer is taken afresh after each insert, since the insert may have moved the
        // object array.
        kq_tobj3d *o = &s->obj3d[s->nbobj3d - 1];
        // Character 6 is the first one after lvod0_, so this skips the points and the face for
        // lvod0_empty alone and leaves an object without geometry between the other two.
        if (name[6] == 'e')
            continue;
        kq_obj3d_insertpoint(o, 0, 0, 0);
        kq_obj3d_insertpoint(o, 1, 0, 0);
        kq_obj3d_insertpoint(o, 0, 1, 0);
        kq_obj3d_insertface(o, 0, 1, 2);
    }
    kq_tskin *k = kq_skin_new();
    kq_skin_setscn3d(world, k, s);
    addweld(k, 0, 2, 0, {{1, 2}});
    ASSERT_EQ(kq_skin_save(k, "a.skn"), 0);
    // The file loses the empty object, but the live level must keep all three, with neck still at
    // index 2, because the weld above names it by that number.
    EXPECT_EQ(k->scn3d[0]->nbobj3d, 3);
    EXPECT_EQ(k->scn3d[0]->nbmaterial, 0);
    EXPECT_STREQ(k->scn3d[0]->obj3d[2].name, "neck");
    kq_skin_free(world, k);
    capture.console.clear();
    kq_tskin *b = load(readall("a.skn"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->scn3d[0]->nbobj3d, 2);
    // The weld was stored with source 2, but the file has only objects 0 and 1. The reader clamps
    // the index to 1, where neck now stands, and that is why a warning is expected.
    EXPECT_EQ(kq_skin_weldgetsrcobj3d(b, 0, 0), 1);
    EXPECT_EQ(skinlines(), std::vector<std::string>{weldfixed});
}

// Every prefix and a bit flipped in every word of a saved skin: no fault,
// and what loads frees clean.
TEST_F(kq_skinfiletest, TruncatedAndFlippedFilesFailCleanly)
{
    kq_tskin *k = kq_skin_new();
    kq_skin_setscn3d(world, k, scene({"lvod0_body", "lvod0_neck"}));
    addweld(k, 0, 0, 1, {{0, 1}, {2, 2}});
    k->scn3d[0]->quaternspeed = 256;
    kq_tscn3d *a = scene({"body"});
    for (int key = 0; key < 3; key++) {
        const kq_tquatern q{static_cast<float>(key), 0, 0, 0, 0, 0, 1};
        kq_obj3d_insertquaternanim(&a->obj3d[0], key, &q);
    }
    kq_scn3d_updatenbmaxanim(a);
    kq_skin_insertanim(k, a, "walk");
    kq_scn3d_free(a);
    kq_skin_save(k, "a.skn");
    kq_skin_free(world, k);
    const bytes file = readall("a.skn");
    // Loads, inspects and frees one file at a time. It does not go through load(), which would
    // hold every skin until TearDown. For a refused file the getters are not called at all, and
    // the free gets null.
    auto check = [this](const bytes &b) {
        writeall("in.skn", b);
        kq_tskin *s = kq_skin_load(world, "in.skn");
        for (int l = 0; s != nullptr && l < kq_skin_nblod; l++)
            for (int w = 0; w < kq_skin_getnbweld(s, l); w++) {
                kq_tobj3d &src = s->scn3d[l]->obj3d[kq_skin_weldgetsrcobj3d(s, l, w)];
                kq_tobj3d &dst = s->scn3d[l]->obj3d[kq_skin_weldgetdstobj3d(s, l, w)];
                // Whatever the damage was, the links of a skin that loads must name points that
                // exist in both objects, from 0 up to the point count less one.
                for (link q : links(s, l, w)) {
                    ASSERT_LT(q.src, src.nbpoint);
                    ASSERT_LT(q.dst, dst.nbpoint);
                    ASSERT_GE(q.src, 0);
                    ASSERT_GE(q.dst, 0);
                }
            }
        kq_skin_free(world, s);
    };
    // The step of 7 has no factor in common with 4, so the cuts fall at all four offsets within a
    // word and not only on word borders.
    for (size_t n = 0; n < file.size(); n += 7)
        check(file.substr(0, n));
    // A step of 3 reaches every 4-byte word. As 3 and 8 share no factor, the flipped bit runs
    // through all eight places: bit 0 at byte 0, bit 3 at byte 3, bit 6 at byte 6, bit 1 at byte
    // 9.
    for (size_t at = 0; at < file.size(); at += 3) {
        bytes b = file;
        b[at] = static_cast<char>(b[at] ^ (1 << (at % 8)));
        check(b);
        // The same byte is then set to 0xff, which turns the top byte of a count or size into a
        // negative or huge value.
        b[at] = static_cast<char>(0xff);
        check(b);
    }
}

} // namespace
