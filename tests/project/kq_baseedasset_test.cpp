/*
 * Exercises the two ways assets get into a level: the objects of a 3D scene, sorted by what their
 * names spell, and the keys of the open project, each shown as a named entry. A test fills the
 * scene or the project field, runs the import and reads the outcome back through the level's
 * getters and the captured console lines. The level and the project field belong to the fixture
 * and are shared with the editor's global state, so a project import needs no level argument to
 * reach the same one. Keys and files must be in place, and dialog answers scheduled, before the
 * import is called.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseedasset.h"
#include "kq_baseedbasic.h"
#include "kq_baseedlevelasset.h"
#include "kq_bitmap.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_light.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_testidewindow.h"
#include "kq_testprinted.h"
#include "kq_testscn3d.h"
#include "kq_tolvenar_local.h"
#include "kq_winbox.h"

namespace {

// The colour that the warning and error lines are expected to carry. Packed as 5-6-5 bits, 0xF800
// has the five red bits set and the green and blue bits clear.
constexpr int kRed = 0xF800;

struct placed {
    // Borrowed, not copied: the text must live until scene() has built its boxes. String literals
    // satisfy that, and so copies of a placed may share the pointer.
    const char *name;
    float x, y, z;
    float size; // half extent of its box
    int red, green, blue;
};

// A window start with the editor's level "Level1" holding the model "Tree"
// and an open project whose field the test fills.
class kq_baseedasset : public kq_testidewindow {
protected:
    // The base fixture goes first because dir and the window come from it. The level's name
    // matters to the project tests, since a world key or a bundle's level field is matched against
    // "Level1". "Tree" is the first model inserted, which is why an actor of that model later
    // reports model index 0.
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        level = kq_base_new();
        std::strcpy(kq_base_getname(level), "Level1");
        kq_base_insertmodel(level, "Tree");
        kq_baseed_setptrbase(level);
        ptr_tbaseedproject.projectfield = kq_field_new();
        kq_baseed_projectsetworkingdirectory(dir.c_str());
    }
    // The field is freed and its pointer cleared before kq_baseed_exit, so the editor's shutdown
    // cannot meet a freed field. A test may already have freed and cleared it, in which case
    // kq_field_free is given null here.
    void TearDown() override
    {
        kq_field_free(ptr_tbaseedproject.projectfield);
        ptr_tbaseedproject.projectfield = nullptr;
        kq_baseed_exit();
        kq_testidewindow::TearDown();
    }
    // Call order is part of a test's input: a model's skin and clips are read from the keys that
    // follow its "model" key. A name may be repeated, as with two "anim" keys, and each call adds
    // a further key.
    static void key(const char *name, const char *value)
    {
        kq_field_insertkey(ptr_tbaseedproject.projectfield, name, value, "string");
    }
    // One size serves all three axes, so each box is a cube around its position, and the object's
    // index in the scene is its index in the vector. The caller owns the result until it is passed
    // to the import together with a level; the tests free a scene themselves only when that does
    // not happen.
    static kq_tscn3d *scene(const std::vector<placed> &objects)
    {
        kq_tscn3d *s = kq_scn3d_new();
        for (const placed &p : objects)
            kq_scn3d_createbox(s, p.name, p.x, p.y, p.z, p.size, p.size, p.size, 0, 0, 255, p.red, p.green, p.blue);
        return s;
    }
    // The radius the import reads: the bounding sphere of such a box.
    static float radius(const placed &p)
    {
        // The same box is built again at the same place, so the expected radius comes out of the
        // same arithmetic as the imported one and the floats can be compared exactly.
        kq_tscn3d *s = scene({p});
        const float r = kq_obj3d_getsphere(kq_scn3d_getindexedobj3d(s, 0));
        kq_scn3d_free(s);
        return r;
    }
    static void writefile(const char *name, const std::string &bytes)
    {
        // Binary mode keeps the bytes as given. The stream is a temporary that closes at the end
        // of the statement, so the file is complete before the next line of a test opens it.
        std::ofstream(name, std::ios::binary) << bytes;
    }
    // A one-level skin and clips of two keys, as files.
    static void modelfiles()
    {
        // An ASSERT that fails in this helper returns from the helper alone; the calling test
        // carries on and fails later for lack of the file.
        kq_tscn3d *skin = kq_testscn3d_triangles({"lvod0_body", "lvod0_neck"});
        ASSERT_EQ(kq_scn3d_save(skin, "tree.scn"), 0);
        kq_scn3d_free(skin);
        for (const char *name : {"walk1.anm", "walk2.anm"}) {
            kq_tscn3d *clip = kq_testscn3d_clip();
            ASSERT_EQ(kq_scn3d_save(clip, name), 0);
            kq_scn3d_free(clip);
        }
    }
    std::vector<std::string> entries()
    {
        std::vector<std::string> out;
        char text[512];
        // The first call is made for its return value, the number of entries; the text it leaves
        // behind is overwritten in the loop.
        const int n = kq_baseed_getassetentry(level, 0, text);
        for (int i = 0; i < n; i++) {
            kq_baseed_getassetentry(level, i, text);
            out.emplace_back(text);
        }
        return out;
    }
    bool printed(const std::string &line) const { return kq_testprinted(capture.console, line); }
    // The colour of the newest console line of that text; -1 when none.
    static int colourof(const std::string &line)
    {
        char text[128];
        // Walking down from the last line gives the newest match when a message was printed more
        // than once. The whole line has to be equal, so a message with a file name appended would
        // not be found by its beginning.
        for (int i = kq_winbox_getconsolnbline() - 1; i >= 0; i--) {
            int colour = 0;
            kq_winbox_getconsolline(i, text, &colour);
            if (line == text)
                return colour;
        }
        return -1;
    }
    // The same object the editor holds after SetUp, so what a project import or a menu item
    // changes is visible through this pointer.
    kq_tbase *level = nullptr;
};

// ---- the scene's objects ----

const std::vector<placed> kFirst = {
    {"light_lamp", 10, 20, 30, 5, 200, 100, 50},  {"light_ambient", 1, 2, 3, 2, 9, 8, 7},
    {"actor-bob-Tree", 100, 0, 50, 1, 0, 0, 0},   {"actor-x-None", 5, 5, 5, 1, 0, 0, 0},
    {"path-road-3", 70, 80, 90, 1, 0, 0, 0},      {"pathfind-nav-n1", -4, -5, -6, 3, 0, 0, 0},
    {"eventbox_door", 300, 400, 500, 25, 0, 0, 0}, {"misc", 0, 0, 0, 1, 0, 0, 0},
};

// The part before the first separator picks the kind: "light_lamp" and "eventbox_door" carry one
// name, while "actor-bob-Tree" carries a name and a model, "path-road-3" a path and a key index,
// "pathfind-nav-n1" a graph and a node. "misc" fits none of them and must leave no trace in the
// counts.
TEST_F(kq_baseedasset, a_scenes_named_objects_become_lights_actors_keys_nodes_and_boxes)
{
    kq_baseed_importassetfromscn3d(level, scene(kFirst));
    ASSERT_EQ(kq_base_getnblight(level), 2);
    kq_tlight *lamp = kq_base_getnamedlight(level, "lamp");
    kq_tlight *ambient = kq_base_getnamedlight(level, "ambient");
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(ambient, nullptr);
    float x = 0, y = 0, z = 0;
    int r = 0, g = 0, b = 0;
    kq_light_getpos(lamp, &x, &y, &z);
    kq_light_getcolor(lamp, &r, &g, &b);
    EXPECT_EQ((std::vector<float>{x, y, z, kq_light_getradius(lamp)}),
              (std::vector<float>{10, 20, 30, radius(kFirst[0])}));
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{200, 100, 50}));
    // The order is lamp's actor and ambient flags, then ambient's. Both new lights act on actors,
    // and only the one named "ambient" gets the ambient flag.
    EXPECT_EQ((std::vector<int>{kq_light_isactor(lamp), kq_light_isambient(lamp), kq_light_isactor(ambient),
                                kq_light_isambient(ambient)}),
              (std::vector<int>{1, 0, 1, 1}));
    // bob placed; x's model is missing, so no actor.
    ASSERT_EQ(kq_base_getnbactor(level), 1);
    kq_tactor *bob = kq_base_getnamedactor(level, "bob");
    ASSERT_NE(bob, nullptr);
    kq_actor_getfirstpos(bob, &x, &y, &z);
    EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{100, 0, 50}));
    EXPECT_EQ(kq_actor_getmodelindex(bob), 0);
    // road: keys 0 to 3, key 3 where the object is.
    kq_tpath *road = kq_base_getnamedpath(level, "road");
    ASSERT_NE(road, nullptr);
    ASSERT_EQ(kq_path_getnbkey(road), 4);
    // The angles start at 1 so that the zeros expected below prove the key was written rather than
    // left untouched.
    int ax = 1, ay = 1, az = 1;
    kq_path_getkey(road, 3, &x, &y, &z, &ax, &ay, &az);
    EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{70, 80, 90}));
    EXPECT_EQ((std::vector<int>{ax, ay, az}), (std::vector<int>{0, 0, 0}));
    kq_tpathfind *nav = kq_base_getnamedpathfind(level, "nav");
    ASSERT_NE(nav, nullptr);
    ASSERT_EQ(kq_pathfind_getnbnode(nav), 1);
    EXPECT_STREQ(kq_pathfind_getnodename(nav, 0), "n1");
    kq_pathfind_getnodepos(nav, 0, &x, &y, &z);
    EXPECT_EQ((std::vector<float>{x, y, z, kq_pathfind_getnoderadius(nav, 0)}),
              (std::vector<float>{-4, -5, -6, radius(kFirst[5])}));
    kq_teventbox *door = kq_base_getnamedeventbox(level, "door");
    ASSERT_NE(door, nullptr);
    float sx = 0, sy = 0, sz = 0;
    kq_eventbox_getfirstpos(door, &x, &y, &z);
    kq_eventbox_getsize(door, &sx, &sy, &sz);
    // An event box takes the half extent of 25 on each axis, unlike lights and nodes, which take
    // the bounding sphere's radius.
    EXPECT_EQ((std::vector<float>{x, y, z, sx, sy, sz}), (std::vector<float>{300, 400, 500, 25, 25, 25}));
    EXPECT_EQ(kq_base_getnbeventbox(level), 1);
    EXPECT_EQ(kq_base_getnbpath(level), 1);
    EXPECT_EQ(kq_base_getnbpathfind(level), 1);
}

// Run again with everything moved: the same objects, only their places,
// ranges and colours new; a light keeps its other settings.
TEST_F(kq_baseedasset, a_second_import_moves_what_the_first_made_and_adds_nothing)
{
    kq_baseed_importassetfromscn3d(level, scene(kFirst));
    // Import turns this flag on for a new light. Clearing it in between shows whether the second
    // run treats the lamp as new or as already there.
    kq_light_unsetactor(kq_base_getnamedlight(level, "lamp"));
    std::vector<placed> moved = kFirst;
    // Each expected value below follows from these changes: the lamp goes from x 10 to 1010, bob
    // from 100 to 1100, the road's key from 70 to 1070 and the door from 300 to 1300 with its half
    // extent going from 25 to 50.
    for (placed &p : moved) {
        p.x += 1000;
        p.size *= 2;
        p.red = 1;
    }
    kq_baseed_importassetfromscn3d(level, scene(moved));
    EXPECT_EQ((std::vector<int>{kq_base_getnblight(level), kq_base_getnbactor(level), kq_base_getnbpath(level),
                                kq_base_getnbpathfind(level), kq_base_getnbeventbox(level)}),
              (std::vector<int>{2, 1, 1, 1, 1}));
    kq_tlight *lamp = kq_base_getnamedlight(level, "lamp");
    float x = 0, y = 0, z = 0;
    int r = 0, g = 0, b = 0;
    kq_light_getpos(lamp, &x, &y, &z);
    kq_light_getcolor(lamp, &r, &g, &b);
    EXPECT_EQ((std::vector<float>{x, kq_light_getradius(lamp)}), (std::vector<float>{1010, radius(moved[0])}));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(kq_light_isactor(lamp), 0) << "an existing light keeps its settings";
    kq_actor_getfirstpos(kq_base_getnamedactor(level, "bob"), &x, &y, &z);
    EXPECT_EQ(x, 1100);
    kq_tpath *road = kq_base_getnamedpath(level, "road");
    EXPECT_EQ(kq_path_getnbkey(road), 4);
    int a = 0;
    // The three angles share one variable because they are not checked here.
    kq_path_getkey(road, 3, &x, &y, &z, &a, &a, &a);
    EXPECT_EQ(x, 1070);
    kq_tpathfind *nav = kq_base_getnamedpathfind(level, "nav");
    EXPECT_EQ(kq_pathfind_getnbnode(nav), 1);
    EXPECT_EQ(kq_pathfind_getnoderadius(nav, 0), radius(moved[5]));
    float sx = 0;
    kq_teventbox *door = kq_base_getnamedeventbox(level, "door");
    kq_eventbox_getfirstpos(door, &x, &y, &z);
    kq_eventbox_getsize(door, &sx, &y, &z);
    EXPECT_EQ((std::vector<float>{x, sx}), (std::vector<float>{1300, 50}));
}

// The key index would append that many keys first: above 65535 the object
// is skipped with a warning.
TEST_F(kq_baseedasset, a_path_key_index_above_65535_is_refused_with_a_warning)
{
    // The long number does not fit in 64 bits, so a parser that lets it wrap could end up with a
    // small index; it has to be refused all the same. 65535 is the largest index accepted and
    // gives 65536 keys, since keys count from 0.
    kq_baseed_importassetfromscn3d(
        level, scene({{"path-road-70000", 0, 0, 0, 1, 0, 0, 0},
                      {"path-road-99999999999999999999", 0, 0, 0, 1, 0, 0, 0},
                      {"path-lane-65535", 7, 0, 0, 1, 0, 0, 0}}));
    EXPECT_TRUE(printed("Warning, path key index too large: path-road-99999999999999999999"))
        << "a number that wraps is still too large";
    EXPECT_TRUE(printed("Warning, path key index too large: path-road-70000"));
    EXPECT_EQ(colourof("Warning, path key index too large: path-road-70000"), kRed);
    // The refusal comes before the path is made, so not even an empty "road" remains.
    EXPECT_EQ(kq_base_getnamedpath(level, "road"), nullptr);
    ASSERT_NE(kq_base_getnamedpath(level, "lane"), nullptr);
    EXPECT_EQ(kq_path_getnbkey(kq_base_getnamedpath(level, "lane")), 65536);
}

// Names that fit no form are skipped; a negative index names the path and
// places no key; an unreadable scene file or a cancelled selector does
// nothing.
TEST_F(kq_baseedasset, names_of_too_few_fields_and_unreadable_scenes_are_skipped)
{
    // Only three of these create anything. "pathfind--" gives a graph and a node with empty names,
    // "light_" a light with an empty name, and "ACTOR-Ann-tree-extra" an actor, because the kind
    // and the model match in any case. "-actor-a-Tree" has an empty first field and so is no
    // actor, and the path forms whose index is not plain digits make no path.
    kq_baseed_importassetfromscn3d(level, scene({{"actor-bob", 0, 0, 0, 1, 0, 0, 0},
                                                 {"path", 0, 0, 0, 1, 0, 0, 0},
                                                 {"pathfind--", 0, 0, 0, 1, 0, 0, 0},
                                                 {"path-neg--1", 0, 0, 0, 1, 0, 0, 0},
                                                 {"path-road-3x", 0, 0, 0, 1, 0, 0, 0},
                                                 {"path-road-", 0, 0, 0, 1, 0, 0, 0},
                                                 {"light_", 0, 0, 0, 1, 0, 0, 0},
                                                 {"-actor-a-Tree", 0, 0, 0, 1, 0, 0, 0},
                                                 {"ACTOR-Ann-tree-extra", 3, 0, 0, 1, 0, 0, 0}}));
    EXPECT_EQ(kq_base_getnbactor(level), 1) << "fields past the third are not read";
    EXPECT_NE(kq_base_getnamedactor(level, "Ann"), nullptr);
    EXPECT_EQ(kq_base_getnbpath(level), 0) << "an index of digits alone";
    ASSERT_EQ(kq_base_getnbpathfind(level), 1) << "an empty graph name and node are names";
    EXPECT_EQ(kq_base_getnblight(level), 1);
    writefile("bad.scn", "not a scene at all");
    // With a null scene the import asks for a file itself and returns only when the selector is
    // done, so the answer has to be scheduled before the call. The second answer is placed
    // relative to framesbegun because frames have passed by then.
    dialog.file(3, 0);
    kq_baseed_importassetfromscn3d(level, nullptr);
    dialog.click(host->framesbegun + 3, kq_testdialog_close(kq_testdialog_fileselector));
    kq_baseed_importassetfromscn3d(level, nullptr);
    // The one actor and one light are those of the first import; neither the unreadable file nor
    // the closed selector added to them.
    EXPECT_EQ(kq_base_getnbactor(level), 1);
    EXPECT_EQ(kq_base_getnblight(level), 1);
    // A null level leaves a given scene to its caller.
    kq_tscn3d *kept = scene({{"light_x", 0, 0, 0, 1, 0, 0, 0}});
    kq_baseed_importassetfromscn3d(nullptr, kept);
    EXPECT_EQ(kq_scn3d_getnbobj3d(kept), 1);
    kq_scn3d_free(kept);
}

// The names the import splits, cut and with bytes flipped, and the scene
// file cut and flipped: whatever loads is imported without a fault, and
// no path gets a key past the limit.
TEST_F(kq_baseedasset, cut_and_flipped_names_and_scene_files_import_without_a_fault)
{
    const std::string names[] = {"path-road-3", "actor-bob-Tree", "pathfind-nav-n1", "light_ambient_x",
                                 "eventbox_door", "path-x-65535"};
    std::vector<placed> objects;
    std::vector<std::string> kept;
    for (const std::string &n : names)
        for (size_t cut = 0; cut <= n.size(); cut++) {
            kept.push_back(n.substr(0, cut));
            std::string flipped = n;
            // The modulo brings the last round, where cut equals the length, back to the first
            // character. The shift stays within bits 0 to 6, so a flipped character remains 7-bit:
            // at cut 3 the 'h' of "path", 0x68, becomes 0x60.
            flipped[cut % n.size()] = static_cast<char>(flipped[cut % n.size()] ^ (1 << (cut % 7)));
            kept.push_back(flipped);
        }
    // Pointers into the strings are taken only now that kept has stopped growing. Taken in the
    // loop above, they would dangle whenever the vector moved its strings.
    for (const std::string &n : kept)
        objects.push_back({n.c_str(), 1, 2, 3, 1, 4, 5, 6});
    kq_tscn3d *s = scene(objects);
    // Saved before the import because the scene must not be used once it has been handed over.
    ASSERT_EQ(kq_scn3d_save(s, "names.scn"), 0);
    kq_baseed_importassetfromscn3d(level, s);
    // Indexes start at 0, so a path that reaches the highest allowed index holds one key more than
    // that index.
    for (int i = 0; i < kq_base_getnbpath(level); i++)
        EXPECT_LE(kq_path_getnbkey(kq_base_getindexedpath(level, i)), kq_baseed_pathkeymax + 1);
    std::ifstream in("names.scn", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Guarantees that the shortest cut below, one twenty-fourth of the file, is not empty: 65
    // bytes would still give 2. Otherwise the modulo by bytes.size() would divide by zero.
    ASSERT_GT(file.size(), 64U);
    // Odd rounds use the file cut to k/24 of its length, even rounds the whole file. In both, one
    // byte at a position scattered by the multiplier is changed; XOR with a non-zero value never
    // leaves it as it was.
    for (size_t k = 1; k < 24; k++) {
        std::string bytes = file.substr(0, file.size() * k / 24);
        if (k % 2 == 0)
            bytes = file;
        bytes[(k * 7919) % bytes.size()] = static_cast<char>(bytes[(k * 7919) % bytes.size()] ^ 0x55);
        writefile("bad.scn", bytes);
        if (kq_tscn3d *loaded = kq_scn3d_load("bad.scn"))
            kq_baseed_importassetfromscn3d(level, loaded);
    }
}

// ---- the project's asset keys ----

TEST_F(kq_baseedasset, a_model_takes_its_skin_and_clips_with_group_blend_and_blend_clip)
{
    modelfiles();
    key("model", "Tree,all");
    key("skin", "tree.scn");
    key("anim", "walk1.anm,step,walk,1,");
    key("anim", "walk2.anm,stride,walk,2,step");
    key("bitmap", "b,missing.tga");
    kq_baseed_projectimportasset("Model:Tree");
    kq_tmodel *tree = kq_base_getnamedmodel(level, "Tree");
    kq_tskin *skin = kq_model_getskin(tree);
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(kq_skin_getscn3d(skin, 0), nullptr);
    ASSERT_EQ(kq_skin_getnbanim(skin), 2);
    EXPECT_STREQ(kq_skin_getanimname(skin, 0), "step");
    EXPECT_STREQ(kq_skin_getanimname(skin, 1), "stride");
    ASSERT_EQ(kq_model_getnbgroupanim(tree), 1);
    EXPECT_STREQ(kq_model_getindexedgroupanim(tree, 0), "walk");
    EXPECT_EQ(kq_model_getgroupanimnbanim(tree, 0), 2);
    EXPECT_EQ((std::vector<int>{kq_skin_getanimblend(skin, 0), kq_skin_getanimblend(skin, 1),
                                kq_skin_getanimblendanim(skin, 0), kq_skin_getanimblendanim(skin, 1)}),
              (std::vector<int>{1, 2, -1, 0}));
    // The single entry prints the files it loads.
    EXPECT_TRUE(printed("Importing asset..."));
    EXPECT_TRUE(printed("tree.scn"));
    EXPECT_TRUE(printed("walk2.anm"));
    EXPECT_EQ(kq_base_getnamedbitmap(level, "b"), nullptr) << "nothing but the entry named";
}

// The defaults' order: "skin", "skinlod", then "anim": the clip is never
// met, so none is added.
TEST_F(kq_baseedasset, the_default_keys_order_adds_no_clip)
{
    modelfiles();
    key("model", "Tree,all");
    key("skin", "tree.scn");
    key("skinlod", "tree.scn");
    key("anim", "walk1.anm,wait,wait,0,0");
    kq_baseed_projectimportasset("model:tree");
    kq_tskin *skin = kq_model_getskin(kq_base_getnamedmodel(level, "Tree"));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(kq_skin_getnbanim(skin), 0);
}

// "model" then "bitmap": a field error that ends the whole import, the
// later keys untouched.
TEST_F(kq_baseedasset, a_model_without_its_skin_key_ends_the_import_with_a_field_error)
{
    writefile("pic.tga", "");
    kq_tbitmap *picture = kq_bitmap_create("pic", 4, 4, 24);
    ASSERT_EQ(kq_bitmap_saveall(picture, "pic.tga"), 0);
    kq_bitmap_free(picture);
    key("model", "Tree,none");
    key("bitmap", "pic,pic.tga");
    key("world", "Level1");
    // The level's own "pic" is 8 pixels wide and the one in the file 4, so a width of 8 after an
    // import shows that the bitmap key was never reached.
    kq_base_insertbitmap(level, kq_bitmap_create("pic", 8, 8, 16));
    // The world is handled before the models although its key was inserted last. Its value lacks
    // the file field, which stops the import before "Tree" is printed.
    kq_baseed_projectimportasset("All assets");
    EXPECT_TRUE(printed("Field error found."));
    EXPECT_EQ(colourof("Field error found."), kRed);
    EXPECT_FALSE(printed("Tree")) << "the world's field error came first";
    EXPECT_EQ(kq_bitmap_getsizex(kq_base_getnamedbitmap(level, "pic")), 8);
    // The world key fixed: now the model's error ends it before the bitmap.
    kq_field_setnamedkeyvalue(ptr_tbaseedproject.projectfield, "world", "Level1,nowhere.wld");
    // Lines of the first run would otherwise satisfy the checks of the second. This time the
    // missing world file is reported without ending the import; the model's error ends it.
    capture.console.clear();
    kq_baseed_projectimportasset("all assets");
    EXPECT_TRUE(printed("Error, file not found:"));
    EXPECT_TRUE(printed("nowhere.wld"));
    EXPECT_TRUE(printed("Tree"));
    EXPECT_TRUE(printed("Field error found."));
    EXPECT_FALSE(printed("pic"));
    EXPECT_EQ(kq_bitmap_getsizex(kq_base_getnamedbitmap(level, "pic")), 8);
    // The model key last with nothing after it: the same error.
    kq_field_deletekey(ptr_tbaseedproject.projectfield, 0);
    kq_field_insertkey(ptr_tbaseedproject.projectfield, "model", "Tree", "string");
    capture.console.clear();
    kq_baseed_projectimportasset("Model:Tree");
    EXPECT_TRUE(printed("Field error found."));
}

// The list: the fixed two, this base's world, models, bitmaps, bundles, a
// mark on those the level uses; a name in any case and without the mark
// takes its entry; "All assets" creates nothing.
TEST_F(kq_baseedasset, the_list_marks_what_the_level_holds_and_names_match_without_the_mark)
{
    modelfiles();
    key("bundle", "data,raw,data.bin,level1");
    key("world", "other,o.wld");
    key("model", "Tree");
    key("skin", "tree.scn");
    key("model", "Rock");
    key("skin", "tree.scn");
    key("bitmap", "b,b.tga,ALL");
    key("world", "LEVEL1,l.wld");
    key("bitmap", "c,c.tga");
    key("bundle", "other,raw,data.bin");
    kq_base_insertactor(level, "t", 0, 0, 0, 0, 0, 0, 0);
    writefile("data.bin", "0123456789");
    // A name that matches no entry imports nothing. The forced bitmap and bundle still exist once
    // the list has been read, as placeholders: 8 pixels wide at 16 bits, and 0 bytes.
    kq_baseed_importasset(level, "No such entry");
    EXPECT_EQ(entries(), (std::vector<std::string>{"All assets", "Textures", "World:Level1", "Model:Tree (*)",
                                                   "Model:Rock", "Bitmap:b (*)", "Bitmap:c", "Bundle:data (*)",
                                                   "Bundle:other"}))
        << "forced: bitmap b and bundle data, the model only by name";
    EXPECT_EQ(kq_bitmap_getsizex(kq_base_getnamedbitmap(level, "b")), 8);
    EXPECT_EQ(kq_bitmap_getbitpixel(kq_base_getnamedbitmap(level, "b")), 16);
    EXPECT_EQ(kq_base_getbundlesize(level, kq_base_getnamedbundle(level, "data")), 0);
    // Only what the level already holds is filled: "data" gets the 10 bytes of its file, while
    // "Rock", "c" and "other" stay absent. The missing l.wld is reported and the rest goes on.
    kq_baseed_projectimportasset("ALL ASSETS");
    EXPECT_EQ(kq_base_getnbmodel(level), 1) << "All assets never creates";
    EXPECT_EQ(kq_base_getnbbundle(level), 1);
    EXPECT_EQ(kq_base_getnbbitmap(level), 1);
    EXPECT_NE(kq_model_getskin(kq_base_getnamedmodel(level, "Tree")), nullptr);
    const int data = kq_base_getnamedbundle(level, "data");
    EXPECT_STREQ(kq_base_getbundletype(level, data), "raw");
    EXPECT_EQ(kq_base_getbundlesize(level, data), 10);
    // The length is given explicitly because the file's bytes bring no terminating zero with them.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(kq_base_getbundlepointer(level, data)), 10), "0123456789");
    EXPECT_TRUE(printed("Error, file not found:"));
    EXPECT_TRUE(printed("l.wld"));
    EXPECT_FALSE(printed("o.wld")) << "another base's world";
    kq_baseed_projectimportasset("model:TREE");
    EXPECT_EQ(kq_base_getnbmodel(level), 1);
    // The given text is compared as it stands, so with the mark appended it differs from the entry
    // "Model:Rock" and nothing is created. Callers must pass the name without it.
    kq_baseed_projectimportasset("Model:Rock (*)");
    EXPECT_EQ(kq_base_getnbmodel(level), 1) << "the mark is not part of the name";
    kq_baseed_projectimportasset("Model:Rock");
    EXPECT_EQ(kq_base_getnbmodel(level), 2) << "a single entry creates";
    kq_baseed_projectimportasset("Bundle:other");
    EXPECT_EQ(kq_base_getbundlesize(level, kq_base_getnamedbundle(level, "other")), 10);
}

// A bitmap entry creates its bitmap 64 x 64 x 8; its picture's file names
// the bitmap it becomes, so the next list shows the key's entry unmarked.
TEST_F(kq_baseedasset, a_bitmap_entry_leaves_the_bitmap_named_after_its_picture_file)
{
    kq_tbitmap *picture = kq_bitmap_create("photo", 16, 16, 24);
    ASSERT_EQ(kq_bitmap_saveall(picture, "photo.tga"), 0);
    kq_bitmap_free(picture);
    key("bitmap", "sky,photo.tga");
    key("bitmap", "gone,none.tga");
    kq_baseed_projectimportasset("Bitmap:sky");
    ASSERT_EQ(kq_base_getnbbitmap(level), 1);
    EXPECT_EQ(kq_base_getnamedbitmap(level, "sky"), nullptr);
    ASSERT_NE(kq_base_getnamedbitmap(level, "photo"), nullptr);
    EXPECT_EQ(kq_bitmap_getsizex(kq_base_getnamedbitmap(level, "photo")), 16);
    // Index 2 is the first entry after the two fixed ones, as this project has no world or model
    // key.
    EXPECT_EQ(entries()[2], "Bitmap:sky");
    kq_baseed_projectimportasset("Bitmap:gone");
    ASSERT_NE(kq_base_getnamedbitmap(level, "gone"), nullptr);
    EXPECT_EQ((std::vector<int>{kq_bitmap_getsizex(kq_base_getnamedbitmap(level, "gone")),
                                kq_bitmap_getbitpixel(kq_base_getnamedbitmap(level, "gone"))}),
              (std::vector<int>{64, 8}));
    EXPECT_EQ(colourof("Error, file not found:"), kRed);
    EXPECT_TRUE(printed("none.tga"));
}

// "Textures" reads the level's textures anew from "texturedir"; without
// the key nothing changes.
TEST_F(kq_baseedasset, the_textures_entry_reads_the_textures_from_the_texture_directory)
{
    kq_base_insertbitmap(level, kq_bitmap_create("stone", 8, 8, 24));
    std::filesystem::create_directory("tex");
    kq_tbitmap *picture = kq_bitmap_create("stone", 16, 16, 24);
    ASSERT_EQ(kq_bitmap_saveall(picture, "tex/stone.tga"), 0);
    kq_bitmap_free(picture);
    kq_baseed_projectimportasset("textures");
    EXPECT_EQ(kq_bitmap_getsizex(kq_base_getnamedbitmap(level, "stone")), 8);
    key("texturedir", "tex/");
    kq_baseed_projectimportasset("Textures");
    EXPECT_EQ(kq_bitmap_getsizex(kq_base_getnamedbitmap(level, "stone")), 16);
}

// The selector: unsorted, rebuilt each round; a choice imports and asks
// again; the close box ends it. Nothing without a project field.
TEST_F(kq_baseedasset, the_selector_asks_again_after_each_import_until_cancelled)
{
    modelfiles();
    key("model", "Tree");
    key("skin", "tree.scn");
    // Index 2 again follows the two fixed entries. The value returned places the cancel three
    // frames later, when the selector has opened for the second time; without it the loop would
    // keep waiting.
    int n = dialog.select(3, 2); // "Model:Tree"
    dialog.selectcancel(n + 3);
    kq_baseed_projectimportasset(nullptr);
    EXPECT_NE(kq_model_getskin(kq_base_getnamedmodel(level, "Tree")), nullptr);
    EXPECT_TRUE(printed("tree.scn"));
    kq_field_free(ptr_tbaseedproject.projectfield);
    ptr_tbaseedproject.projectfield = nullptr;
    // A selector would need several frames to be shown and answered, so fewer than two new frames
    // shows that the call returned at once.
    const int frames = host->framesbegun;
    kq_baseed_projectimportasset(nullptr);
    EXPECT_LT(host->framesbegun, frames + 2) << "no project: no selector";
}

// The IDE's items act on the editor's level: "Import base" through its
// file selector, "Import asset" through its selector, "Optimize base" and
// "Edit texture" lent as well.
TEST_F(kq_baseedasset, the_ides_items_are_lent_and_act_on_the_editors_level)
{
    for (const auto &r : {std::pair<const char *, const char *>{"File", "Import base"}, {"File", "Optimize base"},
                          {"File", "Edit texture"}, {"Project", "Import asset"}})
        ASSERT_NE(kq_tolvenar_getlentmenu(r.first, r.second), nullptr) << r.first << " " << r.second;
    kq_tscn3d *s = scene({{"light_lamp", 1, 2, 3, 4, 5, 6, 7}});
    ASSERT_EQ(kq_scn3d_save(s, "lamp.scn"), 0);
    // The scene was only saved, not imported, so it is still the test's to free.
    kq_scn3d_free(s);
    dialog.file(3, 0);
    kq_tolvenar_getlentmenu("File", "Import base")();
    EXPECT_NE(kq_base_getnamedlight(level, "lamp"), nullptr);
    // Written only after the file selector has been used, so that lamp.scn was the one scene file
    // this test had made when the selector opened.
    modelfiles();
    key("model", "Tree");
    key("skin", "tree.scn");
    const int n = dialog.select(host->framesbegun + 3, 2);
    dialog.selectcancel(n + 3);
    kq_tolvenar_getlentmenu("Project", "Import asset")();
    EXPECT_NE(kq_model_getskin(kq_base_getnamedmodel(level, "Tree")), nullptr);
}

} // namespace
