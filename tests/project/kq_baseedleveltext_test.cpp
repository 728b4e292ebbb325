/*
 * Checks that a level written as text can be read back without loss, and that the reader copes
 * with nested, damaged or incomplete blocks. The fixture gives each test an empty working
 * directory, because export and import find their file by the level's name relative to the current
 * directory. The round-trip test fills a level with objects of many kinds and compares its text
 * after each import with the text first written. The other tests bypass the file: they hand a
 * short text straight to the reader and then look at the level's objects and, where a warning is
 * due, at the captured console.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseedleveltext.h"
#include "kq_bitmap.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_light.h"
#include "kq_material3d.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_testlevel.h"
#include "kq_texteditor.h"

namespace {

// A level named "lv" in a directory of its own.
class kq_baseedleveltexttest : public kq_testlevel {
protected:
    // The base set-up runs first, since the level named at the end must already exist. The old
    // working directory has to be stored before the switch, or there would be nothing to return
    // to.
    void SetUp() override
    {
        kq_testlevel::SetUp();
        saved = std::filesystem::current_path();
        // The running test's name becomes the directory's name, so tests do not share an lv.cfg.
        // Removing it before creating it drops what an earlier run left, which the test for an
        // empty directory relies on.
        dir = std::filesystem::path(std::getenv("TMPDIR")) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        // The name decides the file: a level called "lv" is exported to and imported from lv.cfg.
        kq_base_setname(level, "lv");
    }
    // The working directory belongs to the whole process, so it is put back here for the tests
    // that follow. The test's own directory stays on disk until the next run clears it.
    void TearDown() override
    {
        std::filesystem::current_path(saved);
        kq_testlevel::TearDown();
    }
    // The level's text as the file holds it.
    static std::string text(kq_tbase *base)
    {
        kq_twbtexteditor *doc = kq_baseed_leveltotext(base);
        char *buffer = nullptr;
        int size = 0;
        kq_winbox_texteditorconverttobuffer(doc, &buffer, &size);
        // The characters are copied into the string before the buffer and the document are
        // released, both of which are this function's to free. A null buffer counts as an empty
        // text.
        std::string t(buffer != nullptr ? buffer : "", static_cast<size_t>(size));
        kq_mem_dealloc(buffer);
        kq_winbox_texteditorfree(doc);
        return t;
    }
    // Runs the text through the level reader without a file. The document is only needed during
    // the call and is freed here, while the changes stay in the level.
    static void read(kq_tbase *base, const std::string &t)
    {
        kq_twbtexteditor *doc = kq_winbox_texteditorcreatefrombuffer(t.data(), static_cast<int>(t.size()));
        kq_baseed_levelfromtext(base, doc);
        kq_winbox_texteditorfree(doc);
    }
    // Builds a field with keys k0, k1 and so on, covering the cases of a field line: k0 has an
    // empty value and control, later values hold quotes and a comma, and only k1 has a control.
    // With two keys, k1 gets the control "string", the id 11 and the last colour part 5.
    static kq_tfield *sheet(const char *name, int keys)
    {
        kq_tfield *f = kq_field_new();
        kq_field_setname(f, name);
        for (int i = 0; i < keys; i++) {
            const std::string key = "k" + std::to_string(i);
            const int n = kq_field_insertkey(f, key.c_str(), i == 0 ? "" : "v \"q\", w", i == 1 ? "string" : "");
            kq_field_setindexedkeyid(f, n, 10 + i);
            kq_field_setindexedkeycolor(f, n, 1, 2, 3, 4 + i);
        }
        return f;
    }
    // One object of every kind, each with its field where it has one; a
    // name with a quote and a comma.
    void fill(kq_tbase *base)
    {
        kq_base_insertmodel(base, "hero");
        kq_tmodel *model = kq_base_getindexedmodel(base, 0);
        kq_model_setmass(model, 40);
        kq_model_setcolcylinder(model, 96.5f, 24.25f);
        kq_model_setdynamiclighttype(model, 2);
        kq_model_setflagdynamiccollision(model, 1);
        kq_model_setfield(model, sheet("modelsheet", 3));
        kq_base_insertmodel(base, "prop");

        // The 1 after the name is a model index and picks "prop", the second model, so both models
        // have to be in the level before the actor.
        kq_base_insertactor(base, "a \"b\", c", 1, 1.5f, -2.25f, 300.0f, 10, 20, 8191);
        kq_tactor *actor = kq_base_getindexedactor(base, 0);
        kq_actor_setclassname(actor, "walker");
        kq_actor_setfield(actor, sheet("", 2));

        kq_tlight *light = kq_base_getindexedlight(base, kq_base_insertlight(base, "sun"));
        kq_light_disable(light);
        kq_light_setshadow(light);
        kq_light_setfirstpos(light, 5.0f, 6.0f, 7.0f);
        kq_light_setradius(light, 512.0f);
        kq_light_setcolor(light, 255, 128, 1);
        kq_light_setfield(light, sheet("lightsheet", 1));

        // The insert returns an index, and every later setter reaches the shadow through it.
        const int shadow = kq_base_insertshadow(base, "sector1", "");
        kq_base_setshadowmaterialname(base, shadow, "shade");
        kq_base_setshadowrender(base, shadow, 3);
        kq_base_setshadowpos(base, shadow, 1.0f, 2.0f, 3.0f);
        kq_base_setshadowang(base, shadow, 4, 5, 6);
        kq_base_setshadowcolor(base, shadow, 200, 10, 20, 30);

        kq_tbitmap *bitmap = kq_bitmap_create("water", 32, 32, 16);
        kq_tmaterial3d *material = kq_base_getindexedbitmapmaterial3d(base, kq_base_insertbitmap(base, bitmap));
        kq_material3d_setanimationtypescroll(material);
        kq_material3d_setanimationspeed(material, 12);
        kq_material3d_setanimationsize(material, 4, 8);
        kq_material3d_setfiltering(material, 1);

        kq_tpath *path = kq_path_new();
        kq_path_setname(path, "round");
        kq_path_setanimationspeed(path, 3);
        // Each key is inserted before it is set, as setting addresses a key by its index. The x
        // values become 0, 10 and 20, and the second angle 0, 2 and 4.
        for (int k = 0; k < 3; k++) {
            kq_path_insertkey(path, k);
            kq_path_setkey(path, k, k * 10.0f, -1.5f, 0.0f, k, 2 * k, 100);
        }
        kq_base_insertpath(base, path);

        kq_tpathfind *pathfind = kq_pathfind_new();
        kq_pathfind_setname(pathfind, "graph");
        for (int n = 0; n < 3; n++) {
            kq_pathfind_insertnode(pathfind);
            kq_pathfind_setnodepos(pathfind, n, n * 100.0f, 0.0f, -50.0f);
            kq_pathfind_setnodeid(pathfind, n, 7 + n);
            kq_pathfind_setnoderadius(pathfind, n, 64.0f);
        }
        kq_pathfind_setnodename(pathfind, 2, "far \"end\"");
        // Node 1 ends with two links, to nodes 0 and 2; the round-trip test counts them again
        // after an import.
        kq_pathfind_linknode(pathfind, 0, 1, 32.0f);
        kq_pathfind_linknode(pathfind, 1, 0, 32.0f);
        kq_pathfind_linknode(pathfind, 1, 2, 16.0f);
        kq_base_insertpathfind(base, pathfind);

        kq_teventbox *box = kq_eventbox_new();
        kq_eventbox_setname(box, "door");
        kq_eventbox_disable(box);
        kq_eventbox_setfirstpos(box, 1.0f, 2.0f, 3.0f);
        kq_eventbox_settype(box, 1);
        kq_eventbox_setradius(box, 40.0f);
        kq_eventbox_setsize(box, 10.0f, 20.0f, 30.0f);
        kq_eventbox_setang(box, 1, 2, 3);
        kq_eventbox_setcollisionid(box, 5);
        kq_eventbox_setfield(box, sheet("boxsheet", 2));
        kq_base_inserteventbox(base, box);

        const int bundle = kq_base_insertbundle(base, "data");
        kq_base_setbundletype(base, bundle, "blob");
        kq_base_setbundlefield(base, bundle, sheet("bundlesheet", 1));
    }
    // dir is the running test's own directory, saved the working directory to go back to
    // afterwards.
    std::filesystem::path dir, saved;
};

// One string, the first text written, is the measure for everything: the exported file, the level
// after importing into itself, and a new level filled from the file alone. A value lost or doubled
// on the way would make the texts differ.
TEST_F(kq_baseedleveltexttest, a_level_of_every_kind_reads_back_unchanged_and_writes_again_byte_for_byte)
{
    fill(level);
    kq_baseed_exportlevel(level);
    std::ifstream in("lv.cfg", std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    const std::string first = text(level);
    // The file lacks only the line feed after its last line.
    EXPECT_EQ(file.str() + "\n", first);
    // A quote inside a quoted argument is written twice and a comma stays as it is. The leading
    // line feed in these searches ties the match to the start of a line.
    EXPECT_NE(first.find("\nbeginactor(\"a \"\"b\"\", c\")\nname(\"a \"\"b\"\", c\")\nmodelname(\"prop\")\n"),
              std::string::npos);
    // This is node 2 of the graph, at x = 2 * 100. Its first argument is written empty, which the
    // reader has to pass over.
    EXPECT_NE(first.find("\nnodepos(,200.00000,0.00000,-50.00000)\n"), std::string::npos);
    // The link from node 1 to node 2 names its target and carries the 16 given to it in fill().
    EXPECT_NE(first.find(",\"far \"\"end\"\"\",\"16.00000\")\n"), std::string::npos);
    EXPECT_NE(first.find("\nenabled(\"0\")\n"), std::string::npos);
    // The first key of a sheet: empty value and control, id 10 and the colour 1, 2, 3, 4.
    EXPECT_NE(first.find("\nfield(\"k0\",\"\",\"\",10,1,2,3,4)\n"), std::string::npos);

    // Into the same level: nothing changes, nothing is added.
    kq_baseed_importlevel(level);
    EXPECT_EQ(text(level), first);
    EXPECT_EQ(kq_base_getnbmodel(level), 2);
    EXPECT_EQ(kq_base_getnbactor(level), 1);
    EXPECT_EQ(kq_base_getnbshadow(level), 1);
    EXPECT_EQ(kq_base_getnbbundle(level), 1);
    // Links have no name to be matched by, so a reader that only appended them would leave four
    // here instead of two.
    EXPECT_EQ(kq_pathfind_getnodenblink(kq_base_getindexedpathfind(level, 0), 1), 2);

    // Into a level without objects: every one is made as it was.
    other = kq_base_new();
    // The name must be set before the import, since it leads to the lv.cfg that the first level
    // exported.
    kq_base_setname(other, "lv");
    kq_baseed_importlevel(other);
    EXPECT_EQ(text(other), first);
    // Only the import has worked on this level, so the ways must have been made by it.
    EXPECT_NE(kq_pathfind_getwaypresent(kq_base_getindexedpathfind(other, 0)), 0);
}

// The block states the whole path: keys 0 to 2 are overwritten and the old keys 3 and 4 are
// dropped. The level keeps the inserted path itself, so the result can be read through the same
// pointer.
TEST_F(kq_baseedleveltexttest, a_path_block_of_three_keys_leaves_a_path_of_five_with_three)
{
    kq_tpath *path = kq_path_new();
    kq_path_setname(path, "p");
    for (int k = 0; k < 5; k++)
        kq_path_insertkey(path, k);
    kq_base_insertpath(level, path);
    read(level, "beginpath(\"p\")\nkey(0,1.0,2.0,3.0,1,2,3)\nkey(1,0,0,0,0,0,0)\nkey(2,4.5,0,0,0,0,9)\nendpath\n");
    ASSERT_EQ(kq_path_getnbkey(path), 3);
    float x = 0, y = 0, z = 0;
    int ax = 0, ay = 0, az = 0;
    kq_path_getkey(path, 2, &x, &y, &z, &ax, &ay, &az);
    EXPECT_EQ(x, 4.5f);
    EXPECT_EQ(az, 9);
}

// Both key lines are refused, each with its own warning, and a block without an accepted key
// leaves the path's single key in place. The bound keeps one line from demanding billions of keys.
TEST_F(kq_baseedleveltexttest, a_path_key_index_above_65535_is_refused_with_a_warning)
{
    kq_tpath *path = kq_path_new();
    kq_path_setname(path, "p");
    kq_path_insertkey(path, 0);
    kq_base_insertpath(level, path);
    read(level, "beginpath(\"p\")\nkey(2147483647,1.0,2.0,3.0,1,2,3)\nkey(65536,1,1,1,1,1,1)\nendpath\n");
    EXPECT_EQ(kq_path_getnbkey(path), 1);
    ASSERT_EQ(capture.console.size(), 2u);
    EXPECT_EQ(capture.console[0], "kq_baseed_importlevel() warning: path key index out of range: 2147483647");
    capture.console.clear();
    // The highest index taken makes every key below it at once.
    read(level, "beginpath(\"p\")\nkey(65535,1.0,2.0,3.0,1,2,3)\nendpath\n");
    // Indices start at 0, so 65535 as the highest gives 65536 keys, the one already there
    // included.
    EXPECT_EQ(kq_path_getnbkey(path), 65536);
}

// The light's radius stays 10 although 77 follows it, because that line stands in the actor's
// block. After endactor the colour goes to the light again, and its parts 1, 2 and 3 add up to 6.
TEST_F(kq_baseedleveltexttest, an_actor_block_inside_a_light_block_is_the_actors_and_the_light_goes_on_after_it)
{
    kq_base_insertmodel(level, "m");
    kq_base_insertactor(level, "A", 0, 0, 0, 0, 0, 0, 0);
    kq_tlight *light = kq_base_getindexedlight(level, kq_base_insertlight(level, "L"));
    read(level, "beginlight(\"L\")\nradius(10.0)\nbeginactor(\"A\")\nname(\"A2\")\nradius(77.0)\nendactor\n"
                "color(1,2,3)\nendlight\n");
    EXPECT_STREQ(kq_actor_getname(kq_base_getindexedactor(level, 0)), "A2");
    EXPECT_EQ(kq_light_getradius(light), 10.0f);
    int r = 0, g = 0, b = 0;
    kq_light_getcolor(light, &r, &g, &b);
    EXPECT_EQ(r + g + b, 6);
    EXPECT_STREQ(kq_light_getname(light), "L");
}

// Nesting works in one direction only: a light cannot open inside an actor. The radius of 5 set
// beforehand would turn into 99 if the line reached the light, and the endlight left over at the
// end closes nothing.
TEST_F(kq_baseedleveltexttest, a_light_begin_inside_an_actor_block_is_ignored_and_its_lines_go_to_the_actor)
{
    kq_base_insertmodel(level, "m");
    kq_base_insertactor(level, "A", 0, 0, 0, 0, 0, 0, 0);
    kq_tlight *light = kq_base_getindexedlight(level, kq_base_insertlight(level, "L"));
    kq_light_setradius(light, 5.0f);
    read(level, "beginactor(\"A\")\nbeginlight(\"L\")\nname(\"B\")\nradius(99.0)\nendactor\nendlight\n");
    EXPECT_STREQ(kq_actor_getname(kq_base_getindexedactor(level, 0)), "B");
    EXPECT_EQ(kq_base_getnblight(level), 1);
    EXPECT_STREQ(kq_light_getname(light), "L");
    EXPECT_EQ(kq_light_getradius(light), 5.0f);
}

// Skipping runs up to endactor itself: endactorfield does not end it, and the light "inside" is
// not made. Reading resumes with the next block, so "after" is the only light, and the whole
// skipped block costs one warning.
TEST_F(kq_baseedleveltexttest, an_actor_block_in_a_level_without_models_is_skipped_to_its_end_with_a_warning)
{
    read(level, "beginactor(\"ghost\")\nname(\"x\")\nbeginactorfield(\"F\")\nfield(\"a\",\"1\",\"\",0,0,0,0,0)\n"
                "endactorfield\nbeginlight(\"inside\")\nendactor\nbeginlight(\"after\")\nradius(3.0)\nendlight\n");
    EXPECT_EQ(kq_base_getnbactor(level), 0);
    ASSERT_EQ(kq_base_getnblight(level), 1);
    EXPECT_STREQ(kq_light_getname(kq_base_getindexedlight(level, 0)), "after");
    EXPECT_EQ(kq_light_getradius(kq_base_getindexedlight(level, 0)), 3.0f);
    ASSERT_EQ(capture.console.size(), 1u);
    EXPECT_EQ(capture.console[0], "kq_baseed_importlevel() warning: no model for actor ghost, its block is skipped.");
    capture.console.clear();
}

// If the empty place counted as an argument, the coordinates would shift by one and x would not be
// 1. The enabled lines show that a quoted "0" is read as the number 0 and not as a text that is
// present.
TEST_F(kq_baseedleveltexttest, an_empty_first_argument_is_passed_over_and_quotes_around_a_number_do_not_matter)
{
    read(level, "beginpathfind(\"g\")\nnode(\"n\")\nnodepos(,1.0,2.0,3.0)\nendpathfind\n"
                "begineventbox(\"on\")\nenabled(\"1\")\nendeventbox\nbegineventbox(\"off\")\nenabled(\"0\")\n"
                "endeventbox\n");
    float x = 0, y = 0, z = 0;
    kq_pathfind_getnodepos(kq_base_getindexedpathfind(level, 0), 0, &x, &y, &z);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 2.0f);
    EXPECT_EQ(z, 3.0f);
    EXPECT_NE(kq_eventbox_isenabled(kq_base_getnamedeventbox(level, "on")), 0);
    EXPECT_EQ(kq_eventbox_isenabled(kq_base_getnamedeventbox(level, "off")), 0);
}

// The sheet is changed in place: it takes the new name, keeps k0 and gains b as its second key.
TEST_F(kq_baseedleveltexttest, a_field_line_adds_a_missing_key_and_keeps_the_others)
{
    kq_base_insertmodel(level, "m");
    kq_tmodel *model = kq_base_getindexedmodel(level, 0);
    kq_model_setfield(model, sheet("s", 1));
    read(level, "beginmodel(\"m\")\nbeginmodelfield(\"renamed\")\nfield(\"b\",\"on\",\"string\",7,1,2,3,4)\n"
                "endmodelfield\nendmodel\n");
    kq_tfield *f = kq_model_getfield(model);
    ASSERT_EQ(kq_field_getnbkey(f), 2);
    EXPECT_STREQ(kq_field_getname(f), "renamed");
    EXPECT_STREQ(kq_field_getindexedkeyname(f, 0), "k0");
    EXPECT_STREQ(kq_field_getnamedkeyvalue(f, "b"), "on");
    EXPECT_STREQ(kq_field_getnamedkeycontrol(f, "b"), "string");
    EXPECT_EQ(kq_field_getnamedkeyid(f, "b"), 7);
    int c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    kq_field_getnamedkeycolor(f, "b", &c1, &c2, &c3, &c4);
    // Packing the four parts into one number checks their order as well as their values; each fits
    // in 8 bits, so none overlaps another.
    EXPECT_EQ((c1 << 24) | (c2 << 16) | (c3 << 8) | c4, 0x01020304);
}

// The block gives no size or depth, so the reader has to choose them, and the bitmap's material is
// there to take the animation line.
TEST_F(kq_baseedleveltexttest, a_bitmap_block_for_a_missing_bitmap_makes_one_of_256_by_256_at_16_bits)
{
    read(level, "beginbitmap(\"new\")\nanimationtypewave(1)\nendbitmap\n");
    kq_tbitmap *bitmap = kq_base_getnamedbitmap(level, "new");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(kq_bitmap_getsizex(bitmap), 256);
    EXPECT_EQ(kq_bitmap_getsizey(bitmap), 256);
    EXPECT_EQ(kq_bitmap_getbitpixel(bitmap), 16);
    EXPECT_NE(kq_material3d_isanimationtypewave(kq_base_getnamedbitmapmaterial3d(level, "new")), 0);
}

TEST_F(kq_baseedleveltexttest, cut_and_bit_flipped_texts_read_into_a_small_level_without_harm)
{
    fill(level);
    const std::string whole = text(level);
    // The small level already has "hero" and "sun", so damaged blocks meet existing objects as
    // well as ones made anew. Writing the result out again walks through whatever the reading left
    // behind. Nothing is expected of the content, only that reading, writing and freeing come to
    // an end.
    auto once = [&](const std::string &t) {
        kq_tbase *small = kq_base_new();
        kq_base_insertmodel(small, "hero");
        kq_base_insertlight(small, "sun");
        read(small, t);
        kq_winbox_texteditorfree(kq_baseed_leveltotext(small));
        kq_base_free(small);
    };
    // Starts with the empty text and then cuts after 7, 14, 21 bytes and so on, so the end falls
    // inside names, numbers and open blocks.
    for (size_t n = 0; n < whole.size(); n += 7)
        once(whole.substr(0, n));
    // One bit is flipped per text. As 5 and 8 share no factor, the bit number runs through all
    // eight: 0, 5, 2, 7, 4, 1, 6, 3.
    for (size_t at = 0; at < whole.size(); at += 5) {
        std::string t = whole;
        t[at] = static_cast<char>(t[at] ^ (1 << (at % 8)));
        once(t);
    }
    // A flipped "beginactor" may name a model-less level's actor: warned.
    capture.console.clear();
}

TEST_F(kq_baseedleveltexttest, without_a_level_nothing_is_written_or_read)
{
    kq_baseed_exportlevel(nullptr);
    kq_baseed_importlevel(nullptr);
    EXPECT_EQ(kq_baseed_leveltotext(nullptr), nullptr);
    // The directory was empty at the start and is the current one, so a file written by the export
    // would be found here.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

} // namespace
