/*
 * Checks the level editor's shared state in ptr_tbaseed and the two name columns of its shader
 * types. The first tests run without installing anything and cover the getters and name lookups.
 * The installed fixture starts a console driver, installs the editor on top of it, and undoes both
 * in reverse order before looking for leaked memory blocks. Its tests call the editor's setters
 * and the functions lent to the application, then read ptr_tbaseed directly to see what changed.
 * The chooser test runs on an IDE window instead, with its clicks scripted before each call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_driver.h"
#include "kq_field.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_testidewindow.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar_local.h"
#include "kq_winboxselect.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

TEST(kq_baseed, without_a_level_there_is_no_base)
{
    EXPECT_EQ(kq_baseed_getptrbase(), nullptr);
}

TEST(kq_baseed, no_editor_runs_so_the_edit_mode_is_0)
{
    EXPECT_EQ(kq_baseed_geteditmode(), 0);
}

TEST(kq_baseed, names_to_shader_types_any_case_and_each_column_alone)
{
    // Both lookups get the same text, and each must answer from its own column: "map" is long name
    // 12 but no short name, so the pair is -1 and 12. Case is ignored, yet the text must match
    // whole: "mapadd " with its trailing blank finds nothing.
    const struct {
        const char *text;
        int shortindex, longindex;
    } cases[] = {{"f", 2, -1},    {"ga", 9, -1},   {"GA", 9, -1},      {"zz", -1, -1},       {"m", 12, -1},
                 {"map", -1, 12}, {"MAP", -1, 12}, {"Map", -1, 12},    {"GMH", 25, -1},      {"ma", 14, -1},
                 {"mh", 18, -1},  {"", -1, -1},    {"mapadd ", -1, -1}, {"gourmapalpha", -1, 25}, {"nl", 0, -1}};
    for (const auto &c : cases) {
        EXPECT_EQ(kq_baseed_getrendershortnameindex(c.text), c.shortindex) << c.text;
        EXPECT_EQ(kq_baseed_getrendernameindex(c.text), c.longindex) << c.text;
    }
    // A null name counts as not found, like the empty one, so callers need no check of their own.
    EXPECT_EQ(kq_baseed_getrendershortnameindex(nullptr), -1);
    EXPECT_EQ(kq_baseed_getrendernameindex(nullptr), -1);
}

TEST(kq_baseed, every_name_maps_back_to_its_type_and_outside_types_read_map)
{
    char name[512];
    // The round trip also proves the names unique within a column: if two types shared one, at
    // least one of them would come back as the other's number.
    for (uint32_t i = 0; i < kq_baseed_nbrender; i++) {
        EXPECT_EQ(kq_baseed_getindexedrendername(i, name), 0);
        EXPECT_EQ(kq_baseed_getrendernameindex(name), static_cast<int>(i)) << name;
        EXPECT_EQ(kq_baseed_getindexedrendershortname(i, name), 0);
        EXPECT_EQ(kq_baseed_getrendershortnameindex(name), static_cast<int>(i)) << name;
    }
    // 12 is the type that really is "map"; 26 is the first number past the table, and 0xffffffff
    // is what a failed lookup's -1 becomes as unsigned. All read as "map" and "m".
    for (uint32_t type : {12u, 26u, 1000u, 0xffffffffu}) {
        // Filling the buffer first keeps text from an earlier call from passing as the answer. The
        // short name needs no refill, since "map" left in the buffer differs from the expected
        // "m".
        std::string(511, 'x').copy(name, 511);
        name[511] = 0;
        kq_baseed_getindexedrendername(type, name);
        EXPECT_STREQ(name, "map") << type;
        kq_baseed_getindexedrendershortname(type, name);
        EXPECT_STREQ(name, "m") << type;
    }
    kq_baseed_getindexedrendername(25, name);
    EXPECT_STREQ(name, "gourmapalpha");
    kq_baseed_getindexedrendershortname(20, name);
    EXPECT_STREQ(name, "gmt");
}

// The application's start installs the editor once the options exist.
class kq_baseedinstalled : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hooks go in before the driver starts and come out last in the tear-down, so the
        // capture covers the driver's whole life.
        hooks = std::make_unique<kq_testhooks>(capture);
        kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
        // Values the install must overwrite: the install test expects speed 16 and an empty file
        // name, which leftovers of 3 and "x" would fail.
        ptr_tbaseed.speed = 3.0f;
        ptr_tbaseed.basefilename[0] = 'x';
        ASSERT_EQ(kq_tolvenar_install(0), 1);
    }
    void TearDown() override
    {
        // The editor goes before the driver it was installed on. The leak checks wait until the
        // driver has stopped, when nothing should be held any more, and run while the hooks still
        // feed the capture.
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        EXPECT_TRUE(capture.messages.empty()) << "blocks left behind";
        for (const std::string &l : capture.console)
            EXPECT_EQ(l.find("Memory block"), std::string::npos) << l;
        hooks.reset();
    }
    kq_ttestcapture capture;
    std::unique_ptr<kq_testhooks> hooks;
};

TEST_F(kq_baseedinstalled, install_sets_the_camera_speed_and_the_option_key_places)
{
    EXPECT_EQ(ptr_tbaseed.speed, 16.0f);
    EXPECT_EQ(ptr_tbaseed.camerapos[0], 0.0f);
    EXPECT_EQ(ptr_tbaseed.camerapos[1], -1000.0f);
    EXPECT_EQ(ptr_tbaseed.camerapos[2], 2000.0f);
    for (int a : ptr_tbaseed.cameraang)
        EXPECT_EQ(a, 0);
    ASSERT_NE(ptr_tbaseed.selection, nullptr);
    EXPECT_EQ(kq_xarray_getnbcell(ptr_tbaseed.selection), 0);
    EXPECT_NE(ptr_tbaseed.viewmatrix, nullptr);
    EXPECT_NE(ptr_tbaseed.markermatrix, nullptr);
    EXPECT_NE(ptr_tbaseed.viewmatrix, ptr_tbaseed.markermatrix);
    // Positions of two keys among the options, found at install and kept. They are indexes, not
    // the options' values.
    EXPECT_EQ(ptr_tbaseed.rendermodekey, 12);
    EXPECT_EQ(ptr_tbaseed.viewmodekey, 5);
    EXPECT_STREQ(ptr_tbaseed.basefilename, "");
    EXPECT_EQ(kq_baseed_geteditmode(), 0);
    // Uninstalling early shows that the state is cleared, not just released: null pointers and
    // speed 0. The tear-down uninstalls again, hence the second install at the end.
    kq_tolvenar_uninstall();
    EXPECT_EQ(ptr_tbaseed.selection, nullptr);
    EXPECT_EQ(ptr_tbaseed.viewmatrix, nullptr);
    EXPECT_EQ(ptr_tbaseed.speed, 0.0f);
    ASSERT_EQ(kq_tolvenar_install(0), 1); // for the tear-down
}

TEST_F(kq_baseedinstalled, the_accessors_store_only_and_a_new_scene_empties_the_selection)
{
    // One cell gives the selection something to lose. Its content doesn't matter, as only the
    // count is read.
    kq_xarray_insertcellenddebug(ptr_tbaseed.selection, __FILE__, __LINE__);
    // Made-up addresses with no object behind them, each different. The setters may store them but
    // not follow them, and a getter returning the wrong member would show.
    auto *base = reinterpret_cast<kq_tbase *>(0x10);
    auto *world = reinterpret_cast<kq_tworld3d *>(0x20);
    auto *scene = reinterpret_cast<kq_tscn3d *>(0x30);
    kq_baseed_setptrbase(base);
    kq_baseed_setptrworld3d(world);
    kq_baseed_sethelpermodel(scene);
    kq_baseed_seteditmode(2);
    EXPECT_EQ(kq_xarray_getnbcell(ptr_tbaseed.selection), 1) << "only a scene changes the selection";
    EXPECT_EQ(kq_baseed_getptrbase(), base);
    EXPECT_EQ(kq_baseed_getptrworld3d(), world);
    EXPECT_EQ(kq_baseed_gethelpermodel(), scene);
    EXPECT_EQ(kq_baseed_geteditmode(), 2);
    kq_baseed_setptrscn3d(scene);
    EXPECT_EQ(kq_baseed_getptrscn3d(), scene);
    EXPECT_EQ(kq_xarray_getnbcell(ptr_tbaseed.selection), 0);
    // Takes the made-up addresses out again, so that nothing in the tear-down tries to free or
    // read them.
    kq_baseed_setptrbase(nullptr);
    kq_baseed_setptrworld3d(nullptr);
    kq_baseed_setptrscn3d(nullptr);
    kq_baseed_sethelpermodel(nullptr);
    kq_baseed_seteditmode(0);
}

TEST_F(kq_baseedinstalled, exit_frees_the_helper_model_the_level_the_world_and_the_scene)
{
    // The editor owns what these setters are given, so the test frees nothing itself. The null
    // getters below show that the pointers were dropped; that the memory went too is shown by the
    // leak check in the tear-down.
    kq_baseed_sethelpermodel(kq_scn3d_new());
    kq_baseed_setptrbase(kq_base_new());
    kq_baseed_setptrworld3d(kq_world3d_createemptyworld3d());
    kq_baseed_setptrscn3d(kq_scn3d_new());
    kq_str_copy(ptr_tbaseed.basefilename, "a.bse");
    kq_str_copy(ptr_tbaseed.world3dfilename, "a.wld");
    kq_str_copy(ptr_tbaseed.scn3dfilename, "a.scn");
    EXPECT_EQ(kq_baseed_exit(), 0);
    EXPECT_EQ(kq_baseed_gethelpermodel(), nullptr);
    EXPECT_EQ(kq_baseed_getptrbase(), nullptr);
    EXPECT_EQ(kq_baseed_getptrworld3d(), nullptr);
    EXPECT_EQ(kq_baseed_getptrscn3d(), nullptr);
    EXPECT_STREQ(ptr_tbaseed.basefilename, "");
    EXPECT_STREQ(ptr_tbaseed.world3dfilename, "");
    EXPECT_STREQ(ptr_tbaseed.scn3dfilename, "");
    // With nothing held it frees nothing; the tear-down finds no block left.
    EXPECT_EQ(kq_baseed_exit(), 0);
}

} // namespace

// The desktop sets the view margins and reads the layout option through
// what the editor lends the application.
TEST_F(kq_baseedinstalled, the_lent_margins_are_the_editors_and_the_layout_is_the_cached_options_first_field)
{
    // Four different numbers in the order top, bottom, left, right, so that two swapped margins
    // would fail.
    kq_tolvenar_seteditormargins(73, 72, 308, 180);
    EXPECT_EQ(std::vector<int>({ptr_tbaseed.margintop, ptr_tbaseed.marginbottom, ptr_tbaseed.marginleft,
                                ptr_tbaseed.marginright}),
              (std::vector<int>{73, 72, 308, 180}));
    int m[4] = {};
    kq_tolvenar_geteditormargins(&m[0], &m[1], &m[2], &m[3]);
    EXPECT_EQ(std::vector<int>(m, m + 4), (std::vector<int>{73, 72, 308, 180}));
    // Each value differs from the one before, so a layout remembered from the previous round would
    // fail.
    for (const char *value : {"2", "0", "1"}) {
        kq_field_setnamedkeyvalue(kq_sys_getfield(), "tolvenar_viewmode", value);
        EXPECT_EQ(kq_tolvenar_editorviewmode(), value[0] - '0') << value;
    }
    // No such key: the ordinary layout.
    ptr_tbaseed.viewmodekey = -1;
    // The loop left the option itself at "1", so the 0 can only come from the index -1.
    EXPECT_EQ(kq_tolvenar_editorviewmode(), 0);
}

// The shader choosers list the 26 names unsorted, so a row is its type.
using kq_baseedchooser = kq_testidewindow;

TEST_F(kq_baseedchooser, a_row_of_the_shader_chooser_is_its_type_and_a_cancel_is_0)
{
    const struct {
        int (*chooser)();
        int row, want;
    } cases[] = {
        {kq_baseed_selectnamedrender, 0, 0},       // "null" first
        {kq_baseed_selectnamedrender, 14, 14},     // "mapadd", not its sorted place
        {kq_baseed_selectnamedrender, 25, 25},     // "gourmapalpha" last
        {kq_baseed_selectshortnamedrender, 25, 25}, // "gmh", sorted it would come first of the g's
        {kq_baseed_selectshortnamedrender, 2, 2},  // "f"
    };
    for (const auto &c : cases) {
        // The click has to be scripted first: the chooser runs its dialog inside the call and
        // returns only with a result.
        dialog.select(1, c.row);
        EXPECT_EQ(c.chooser(), c.want) << c.row;
        EXPECT_EQ(kq_winbox_getnbselect(), 0);
    }
    // Row 26 holds nothing: the list ends at 26 entries; then the close box.
    for (int (*chooser)() : {kq_baseed_selectnamedrender, kq_baseed_selectshortnamedrender}) {
        const int n = dialog.select(1, 26);
        dialog.selectcancel(n + 3);
        // A click on the empty row must not end the dialog, which is why the cancel is scripted
        // after it. The 0 of a cancel equals the type of the first row, "null", so a caller can't
        // tell the two apart.
        EXPECT_EQ(chooser(), 0);
    }
}
