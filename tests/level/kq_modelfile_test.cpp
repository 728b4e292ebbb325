/*
 * Checks how a model is written to and read from an MDEL chunk, passing through the files c.bin
 * and l.bin. The fixture owns a level that loaded models join, and its helpers build a full model,
 * save it to bytes, load bytes back and collect the printed lines. Some tests compare a save with
 * the save of its reloaded model; others feed the loader hand-made chunks with old versions,
 * missing children or damaged counts. The console capture is shared state, so lines() empties it
 * while reading.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscn3d.h"
#include "kq_testscnwriter.h"

#include <cstring>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_version.h"

namespace {

using bytes = std::string;
using namespace kq_chunkbytes;

// These texts are compared whole with the captured console lines, so both spellings, loadchunk and
// loadchunck, have to stay exactly as the loader prints them.
const std::string notfound = "kq_model_loadchunk() error: [MDEL] not found!";
const std::string newer = "kq_model_loadchunck() warning: newer version found.";
const std::string noname = "kq_base_loadchunk() error: [NAME] not found in [MDEL]!";
const std::string nogroup = "kq_base_loadchunk() error: [GANI] not found in [MDEL]!";
const std::string damaged = "kq_model_loadchunck() warning: damaged [GANI].";

using kq_testscnwriter::f32;

// The name in the form a writer of the version stored.
bytes name(int version, const std::string &text)
{
    return kq_testscnwriter::name(text, version);
}

// One group as GANI stores it: the name, a 32-bit count, then that many 32-bit clip indices. For
// {0, 2} the words after the name are 2, 0, 2.
bytes group(int version, const std::string &text, std::initializer_list<int> anims)
{
    bytes b = name(version, text) + le32(static_cast<int>(anims.size()));
    for (int a : anims)
        b += le32(a);
    return b;
}

// The version decides both the VERS word and the form of the name, so the two agree. The name is
// "m" in each such chunk, and the caller's children follow it.
bytes mdel(int version, const bytes &children)
{
    return chunk("MDEL", chunk("VERS", le32(version)) + chunk("NAME", name(version, "m")) + children);
}

// The plain fields of a model.
struct plain {
    // The defaulted comparison lets a test check all these fields in one EXPECT_EQ; a field added
    // here takes part in it without further code.
    std::string name;
    uint32_t flags;
    int dynamiclighttype;
    float size, radius;
    int mass;
    bool operator==(const plain &) const = default;
};

// The values are given by position and have to keep the order of the struct: size comes before
// radius, and swapping the two floats would still compile.
plain plainof(const kq_tmodel *m)
{
    return {m->name, m->flags, m->dynamiclighttype, m->colcylindersize, m->colcylinderradius, m->mass};
}

// Holds the level that load() fills by default. A test frees the models it builds itself, while
// loaded ones stay in the level's list and go with it in TearDown.
class kq_modelfiletest : public kq_chunkfilecapturetest {
protected:
    kq_tbase *level = nullptr;
    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        // Pools off: the packers' cells would outlive the test.
        kq_mem_nofreelist();
        level = kq_base_new();
    }
    // The installed flag is cleared before the level is freed because one test sets it and leaves
    // it set. Pools are turned on again only after the free, so the level is released in the mode
    // it was created in.
    void TearDown() override
    {
        level->flags &= ~kq_base_flaginstalled;
        kq_base_free(level);
        kq_mem_usefreelist();
        kq_chunkfilecapturetest::TearDown();
    }
    // A skin of one level and the clips "walk" and "run" of 3 keys each.
    kq_tskin *skin()
    {
        kq_tskin *k = kq_skin_new();
        kq_skin_setscn3d(level->world, k, kq_testscn3d_triangles({"lvod0_body", "lvod0_neck"}));
        // The clip scene names its objects "body" and "neck", while the skin's own scene has the
        // same names behind the prefix "lvod0_".
        kq_tscn3d *a = kq_testscn3d_triangles({"body", "neck"});
        for (int i = 0; i < 2; i++)
            for (int key = 0; key < 3; key++) {
                // The first value is the key number, so the three keys stand at 0, 1 and 2 along
                // the first axis and are not all alike.
                const kq_tquatern q{static_cast<float>(key), 0, 0, 0, 0, 0, 1};
                kq_obj3d_insertquaternanim(&a->obj3d[i], key, &q);
            }
        // Runs after the last key is inserted and before the scene is used as a clip, so that the
        // scene's maximum reflects the keys just added.
        kq_scn3d_updatenbmaxanim(a);
        kq_skin_insertanim(k, a, "walk");
        kq_skin_insertanim(k, a, "run");
        kq_scn3d_free(a);
        return k;
    }
    static void addgroup(kq_tmodel *m, const char *n, std::initializer_list<int> anims)
    {
        // The insert gets the addresses of both the count and the array pointer since it updates
        // the two together, and it returns the new cell. The name is then copied without a length
        // check, so test names have to fit the cell's field.
        auto *g = static_cast<kq_tmodelgroupanim *>(kq_array_insertcellenddebug(
            &m->nbgroupanim, reinterpret_cast<void **>(&m->groupanim), sizeof(kq_tmodelgroupanim), "test", __LINE__));
        std::strcpy(g->name, n);
        for (int a : anims)
            *static_cast<int32_t *>(kq_array_insertcellenddebug(&g->nbanim, reinterpret_cast<void **>(&g->anim),
                                                                 4, "test", __LINE__)) = a;
    }
    // Every field set, a skin, two groups and a sheet.
    kq_tmodel *full()
    {
        // The skin is assigned directly and belongs to the model from then on: the tests free the
        // model alone, with the level's world passed along.
        kq_tmodel *m = kq_model_new();
        kq_model_setname(m, "hero");
        m->flags = 0x1d;
        kq_model_setdynamiclighttype(m, kq_modeldynamiclighttype_parallellight);
        kq_model_setcolcylinder(m, 180.5f, 40.25f);
        kq_model_setmass(m, 77);
        m->skin = skin();
        addgroup(m, "Walk", {1, 0});
        addgroup(m, "run", {1});
        kq_tfield *f = kq_field_new();
        kq_field_insertkey(f, "speed", "12", "");
        kq_model_setfield(m, f);
        return m;
    }
    static std::vector<std::vector<int>> groups(kq_tmodel *m)
    {
        // Turns the raw arrays into vectors that compare by value. A group with no clips gives an
        // empty inner vector, so it still counts as a group.
        std::vector<std::vector<int>> r;
        for (int i = 0; i < m->nbgroupanim; i++)
            r.emplace_back(m->groupanim[i].anim, m->groupanim[i].anim + m->groupanim[i].nbanim);
        return r;
    }
    static bytes save(kq_tmodel *m)
    {
        int file = -1;
        // The old file is removed first, so the bytes read back come from this save alone. Saving
        // a null model therefore gives an empty string and not the previous content.
        kq_file_kill("c.bin");
        kq_file_open("c.bin", &file, 0);
        kq_model_savechunck(m, file);
        kq_file_close(file);
        return readall("c.bin");
    }
    kq_tmodel *load(const bytes &b, kq_tbase *into = nullptr)
    {
        writeall("l.bin", b);
        int file = -1;
        kq_file_open("l.bin", &file, 1);
        // The loader is told the real length of the bytes, so in a shortened input the sizes
        // stored inside the chunks can exceed what is there.
        kq_tmodel *m = kq_model_loadchunck(into != nullptr ? into : level, file, static_cast<int>(b.size()), 0);
        // Every chunk the reader opened is closed again, on every path.
        EXPECT_EQ(kq_filechunck_getsize(file), 0);
        kq_file_close(file);
        return m;
    }
    // The loader's own lines (an empty GEOM of a skin level reports itself).
    std::vector<std::string> lines()
    {
        // The search from position 0 matches only lines that begin with "kq_geom_". The console is
        // cleared afterwards, so a second call without new output returns an empty list.
        std::vector<std::string> r;
        for (const std::string &l : capture.console)
            if (l.rfind("kq_geom_", 0) != 0)
                r.push_back(l);
        capture.console.clear();
        return r;
    }
};

TEST_F(kq_modelfiletest, AModelWithSkinGroupsAndSheetSavesBackByteForByte)
{
    kq_tmodel *m = full();
    const bytes file = save(m);
    kq_model_free(m, level->world);
    // Throws away whatever was printed while building and saving, so the empty list expected below
    // speaks of the load alone.
    lines();

    kq_tmodel *l = load(file);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(lines(), std::vector<std::string>{});
    ASSERT_EQ(kq_base_getnbmodel(level), 1);
    EXPECT_EQ(level->model[0], l);
    // The order is size, then radius: 180.5 was the first argument of kq_model_setcolcylinder and
    // 40.25 the second.
    EXPECT_EQ(plainof(l), (plain{"hero", 0x1d, 3, 180.5f, 40.25f, 77}));
    ASSERT_NE(l->skin, nullptr);
    ASSERT_EQ(kq_skin_getnbanim(l->skin), 2);
    EXPECT_STREQ(kq_skin_getanimname(l->skin, 1), "run");
    ASSERT_EQ(l->nbgroupanim, 2);
    EXPECT_STREQ(l->groupanim[0].name, "Walk");
    // The clip order inside a group is kept: "Walk" was given {1, 0} and must not come back
    // sorted.
    EXPECT_EQ(groups(l), (std::vector<std::vector<int>>{{1, 0}, {1}}));
    ASSERT_NE(l->field, nullptr);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(l->field, "speed"), "12");
    EXPECT_EQ(save(l), file);
}

TEST_F(kq_modelfiletest, ABareModelWritesEveryChildWithEmptySkinAndSheet)
{
    kq_tmodel *m = kq_model_new();
    kq_model_setname(m, "bare");
    kq_model_setcolcylinder(m, 2.0f, 1.5f);
    const bytes file = save(m);
    kq_model_free(m, level->world);
    // Spells out the whole layout, so a changed order of children fails here even if the loader
    // would accept it. CYLD holds the radius before the size: the setter got 2.0 and 1.5, the file
    // has 1.5 and then 2.0, followed by the mass.
    const bytes want =
        chunk("MDEL", chunk("VERS", le32(kq_tolvenar_version)) + chunk("NAME", name(8530, "bare")) +
                          chunk("FLAG", le32(0)) + chunk("DYNL", le32(0)) +
                          chunk("CYLD", f32(1.5f) + f32(2.0f) + le32(0)) + chunk("SKIN", "") +
                          chunk("GANI", le32(0)) + chunk("FIEL", ""));
    EXPECT_EQ(file, want);
    kq_tmodel *l = load(file);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(lines(), std::vector<std::string>{});
    EXPECT_EQ(l->skin, nullptr);
    EXPECT_EQ(l->field, nullptr);
    EXPECT_EQ(l->groupanim, nullptr);
    EXPECT_EQ(save(l), file);
    // A null model writes no chunk at all, unlike a null skin or sheet inside a model, which still
    // writes an empty child.
    EXPECT_EQ(save(nullptr), "");
}

TEST_F(kq_modelfiletest, NamesAndTheMassFollowTheWriterVersion)
{
    struct row {
        int version;
        int mass;
    };
    // The rows sit on both sides of each change. Names change form at 6227 and at 8530; the mass
    // counts from 6232, so the stored 9 is ignored at 6231 and read at 6232.
    const row rows[] = {{0, 0}, {6226, 0}, {6227, 0}, {6231, 0}, {6232, 9}, {8529, 9}, {8530, 9}};
    for (const row &r : rows) {
        const bytes in = mdel(r.version, chunk("CYLD", f32(3.0f) + f32(4.0f) + le32(9)) +
                                             chunk("GANI", le32(2) + group(r.version, "idle", {0, 2}) +
                                                               group(r.version, "hit", {})));
        kq_tmodel *l = load(in);
        ASSERT_NE(l, nullptr) << r.version;
        EXPECT_STREQ(l->name, "m") << r.version;
        EXPECT_EQ(l->colcylinderradius, 3.0f) << r.version;
        EXPECT_EQ(l->colcylindersize, 4.0f) << r.version;
        EXPECT_EQ(l->mass, r.mass) << r.version;
        ASSERT_EQ(l->nbgroupanim, 2) << r.version;
        EXPECT_STREQ(l->groupanim[1].name, "hit") << r.version;
        EXPECT_EQ(groups(l), (std::vector<std::vector<int>>{{0, 2}, {}})) << r.version;
    }
    // All seven rows were loaded into the same level, and each load added one model to its list.
    EXPECT_EQ(kq_base_getnbmodel(level), 7);
    // The mass is clamped as the setter does.
    kq_tmodel *l = load(mdel(8530, chunk("CYLD", f32(0) + f32(0) + le32(300)) + chunk("GANI", le32(0))));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->mass, 255);
    EXPECT_EQ(lines(), std::vector<std::string>{});
}

TEST_F(kq_modelfiletest, MissingOptionalChildrenLeaveZeroedFields)
{
    // Without VERS the loader takes the oldest form, so the name is stored as version 0 has it.
    // NAME and GANI are the two children a model cannot do without.
    kq_tmodel *l = load(chunk("MDEL", chunk("NAME", name(0, "old")) + chunk("GANI", le32(0))));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(plainof(l), (plain{"old", 0, 0, 0.0f, 0.0f, 0}));
    EXPECT_EQ(l->skin, nullptr);
    EXPECT_EQ(l->field, nullptr);
    EXPECT_EQ(l->nbgroupanim, 0);
    EXPECT_EQ(l->ref, 0);
    EXPECT_EQ(lines(), std::vector<std::string>{});
}

TEST_F(kq_modelfiletest, RefusedChunksGiveNullAndLeaveTheListAsItWas)
{
    ASSERT_EQ(kq_base_insertmodel(level, "first"), 0);
    // This model is the witness: after a refusal the list must again hold it alone, at index 0,
    // with the same pointer.
    kq_tmodel *first = level->model[0];
    struct row {
        const char *what;
        bytes in;
        std::string line;
    };
    // The newer row has both needed children, so its version is the sole reason for the refusal.
    // The last row has other children but no GANI, which shows that they do not make up for it.
    const row rows[] = {
        {"no MDEL", chunk("MDEX", ""), notfound},
        {"newer", chunk("MDEL", chunk("VERS", le32(kq_tolvenar_version + 1)) + chunk("NAME", name(8530, "n")) +
                                    chunk("GANI", le32(0))),
         newer},
        {"no NAME", chunk("MDEL", chunk("VERS", le32(8530)) + chunk("GANI", le32(0))), noname},
        {"no GANI", mdel(8530, chunk("FLAG", le32(1)) + chunk("FIEL", "")), nogroup},
    };
    for (const row &r : rows) {
        EXPECT_EQ(load(r.in), nullptr) << r.what;
        EXPECT_EQ(lines(), std::vector<std::string>{r.line}) << r.what;
        ASSERT_EQ(kq_base_getnbmodel(level), 1) << r.what;
        EXPECT_EQ(level->model[0], first) << r.what;
    }
    // A skin read before GANI is found missing goes again (no leak).
    kq_tmodel *m = full();
    bytes in = save(m);
    kq_model_free(m, level->world);
    const size_t gani = in.find("GANI");
    ASSERT_NE(gani, bytes::npos);
    // The replacement tag has the same four letters' length, so the sizes around it stay right and
    // only the lookup of GANI fails, after SKIN has been read.
    in.replace(gani, 4, "GANX");
    EXPECT_EQ(load(in), nullptr);
    EXPECT_EQ(lines(), std::vector<std::string>{nogroup});
    EXPECT_EQ(kq_base_getnbmodel(level), 1);
    EXPECT_EQ(kq_model_loadchunck(nullptr, 0, 0, 0), nullptr);
}

TEST_F(kq_modelfiletest, DamagedGroupCountsLoadTheModelWithoutGroups)
{
    const bytes idle = group(8530, "idle", {1});
    // In turn: a negative group count, three groups counted but one stored, a second group with a
    // negative clip count, 1000 clips with one word present, a packed name size far beyond its
    // eight bytes, and a chunk too short for the count itself.
    const bytes rows[] = {
        le32(-1),
        le32(3) + idle,
        le32(2) + idle + name(8530, "cut") + le32(-1),
        le32(1) + name(8530, "big") + le32(1000) + le32(0),
        le32(1) + le16(4) + le32(0x7fffffff) + bytes(8, 'x'),
        bytes("\1\0", 2),
    };
    for (const bytes &g : rows) {
        kq_tmodel *l = load(mdel(8530, chunk("GANI", g)));
        ASSERT_NE(l, nullptr);
        // Damage drops the groups as a whole: in the third row the first group is sound, yet it is
        // not kept. The model itself still loads.
        EXPECT_EQ(l->nbgroupanim, 0);
        EXPECT_EQ(l->groupanim, nullptr);
        EXPECT_EQ(lines(), std::vector<std::string>{damaged});
    }
}

TEST_F(kq_modelfiletest, AnInstalledLevelIsReportedAndTheModelLoads)
{
    // The flag makes the loader print a message but does not stop it: the model is returned and
    // joins the list. TearDown takes the flag off again.
    level->flags |= kq_base_flaginstalled;
    kq_tmodel *l = load(mdel(8530, chunk("GANI", le32(0))));
    EXPECT_NE(l, nullptr);
    EXPECT_EQ(kq_testhooks_messages(capture), std::vector<std::string>{kq_base_installedmessage});
    capture.console.clear();
    EXPECT_EQ(kq_base_getnbmodel(level), 1);
}

// Every prefix and one bit flipped in every byte of a saved model: no fault,
// no leak, and whatever loads frees with its level.
TEST_F(kq_modelfiletest, TruncatedAndFlippedChunksNeverHarm)
{
    kq_tmodel *m = full();
    const bytes file = save(m);
    kq_model_free(m, level->world);
    auto check = [this](const bytes &in) {
        // Each input gets its own level, so a model left by one damaged input cannot affect the
        // count expected for the next.
        kq_tbase *fresh = kq_base_new();
        kq_tmodel *l = load(in, fresh);
        if (l != nullptr) {
            for (int i = 0; i < l->nbgroupanim; i++)
                ASSERT_GE(l->groupanim[i].nbanim, 0);
            ASSERT_EQ(kq_base_getnbmodel(fresh), 1);
        }
        kq_base_free(fresh);
    };
    // Lengths run from 0 to one less than the full size, so the whole, undamaged file is not among
    // them.
    for (size_t n = 0; n < file.size(); n++)
        check(file.substr(0, n));
    for (size_t at = 0; at < file.size(); at++) {
        bytes in = file;
        // The flipped bit moves with the position: byte 10 has bit 2 flipped, since 10 % 8 is 2,
        // so counts, tags and packed data are hit in different bits.
        in[at] = static_cast<char>(in[at] ^ (1 << (at % 8)));
        check(in);
    }
    capture.console.clear();
}

} // namespace
