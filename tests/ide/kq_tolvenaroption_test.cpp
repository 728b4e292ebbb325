/*
 * Checks how the options are declared, stored in a slot file under HOME, loaded back, reset and
 * applied. The tests work on the field that kq_sys_getfield() returns, which install has filled
 * with the declared keys, and compare snapshots of it taken before and after a call. Saving writes
 * that current field and loading fills it again from the slot, so a test plants a slot by making
 * another field current for one save. The fixture must point HOME at the test's own directory
 * before install, because install already tries to load a slot.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_tolvenar.h"

namespace {

// The defaulted comparison covers all three strings, so two keys with the same name and value
// still differ when their controls do.
struct key {
    std::string name, value, control;
    bool operator==(const key &) const = default;
};

// The strings are copied out of the field, so a snapshot stays usable after a load or reset has
// changed or replaced the field it came from.
std::vector<key> keys_of(kq_tfield *field)
{
    std::vector<key> out;
    for (int i = 0; i < kq_field_getnbkey(field); i++)
        out.push_back({kq_field_getindexedkeyname(field, i), kq_field_getindexedkeyvalue(field, i),
                       kq_field_getindexedkeycontrol(field, i)});
    return out;
}

std::string value_of(const char *name)
{
    const char *v = kq_field_getnamedkeyvalue(kq_sys_getfield(), name);
    return v != nullptr ? v : "<none>";
}

// Each test in the console role with a HOME of its own, so that no slot is
// shared between tests.
class Options : public ::testing::Test {
protected:
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    std::filesystem::path home;
    std::string savedhome;

    void SetUp() override
    {
        savedhome = std::getenv("HOME");
        home = std::filesystem::path(savedhome) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(home);
        // HOME has to be changed before the install below, or the slot looked for would be the one
        // in the caller's own HOME.
        sethome(home.string());
        hooks = new kq_testhooks(capture);
        kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
        ASSERT_EQ(kq_tolvenar_install(kq_tolvenar_modeconsole), 1);
    }

    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the options first, then the driver, then the
        // hooks, and HOME last.
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        delete hooks;
        sethome(savedhome);
    }

    static void sethome(const std::string &path) { setenv("HOME", path.c_str(), 1); }

    // Built from the fixture's home and not from the HOME variable, so it still names the test's
    // own slot while a test has HOME pointing elsewhere.
    std::filesystem::path slot() const { return home / "tolvenarkq31.sav"; }

    // Stores a field of exactly these keys in the slot, as an older or
    // edited version would have left it.
    void store(const std::vector<key> &stored)
    {
        kq_tfield *field = kq_field_new();
        for (const key &k : stored)
            kq_field_insertkey(field, k.name.c_str(), k.value.c_str(), k.control.c_str());
        // The save takes whichever field is current, so the real options are set aside and the
        // prepared field stands in for them during the call.
        kq_tfield *options = kq_sys_getfield();
        kq_sys_setfield(field);
        ASSERT_EQ(kq_tolvenar_saveoption(), 0);
        // The real options are made current again before the prepared field is freed, so the
        // current field is not left pointing at released memory.
        kq_sys_setfield(options);
        kq_field_free(field);
    }
};

} // namespace

TEST_F(Options, fresh_start_declares_every_key_in_order_with_the_separators)
{
    kq_tfield *field = kq_sys_getfield();
    ASSERT_NE(field, nullptr);
    std::vector<key> k = keys_of(field);
    // Five separators and 55 options: the groups hold 7, 13, 9 and 26 keys, and the last separator
    // at index 59 is also the last key.
    ASSERT_EQ(k.size(), 60u);
    // Each group is closed by the next separator.
    const int separators[] = {0, 8, 22, 32, 59};
    for (int group = 0; group < 5; group++) {
        const key expected{"----------" + std::to_string(group) + "----------", "", "separator"};
        EXPECT_EQ(k[separators[group]], expected) << group;
    }
    const struct {
        int index;
        key k;
    } samples[] = {
        {1, {"tolvenar_startupscreen", "0,0,32,\"\"", "string"}},
        {5, {"tolvenar_viewmode", "0", "list(0,1,2)"}},
        {6, {"tolvenar_pack", "6", "int1limit(0,6)"}},
        {12, {"render_mode", "zbuffer", "list(zbuffer,wireframe,mixed,notexture)"}},
        {18, {"render_fov", "2048", "int1limit(256,3000)"}},
        {20, {"render_backgroundcolor", "255,0,0,0", "color"}},
        {23, {"baseeditor_fastrendering", "1", "bool"}},
        {33, {"importer_optimizationlevel", "2", "int1limit,0,2"}},
        {36, {"importer_weldingsize", "32", "int1limit,1,16777216"}},
        {58, {"importer_releasefirstframe", "0", "bool"}},
    };
    for (const auto &s : samples)
        EXPECT_EQ(k[s.index], s.k) << s.index;
    EXPECT_EQ(kq_sys_getdebugmode(), 1);
    EXPECT_EQ(kq_sys_islogenabled(), 0);
    // Nothing was stored by declaring.
    EXPECT_FALSE(std::filesystem::exists(slot()));
}

TEST_F(Options, save_then_load_keeps_names_values_controls_and_order)
{
    kq_tfield *field = kq_sys_getfield();
    kq_field_insertkey(field, "user_key", "hello", "string");
    kq_field_setnamedkeyvalue(field, "render_mode", "mixed");
    // Taken after both edits, so it holds 61 keys with the user's key last and "mixed" in place of
    // the default "zbuffer".
    const std::vector<key> before = keys_of(field);
    ASSERT_EQ(kq_tolvenar_saveoption(), 0);
    ASSERT_TRUE(std::filesystem::exists(slot()));
    ASSERT_EQ(kq_tolvenar_loadoption(), 0);
    EXPECT_NE(kq_sys_getfield(), nullptr);
    EXPECT_EQ(keys_of(kq_sys_getfield()), before);
    EXPECT_EQ(value_of("render_mode"), "mixed");
}

TEST_F(Options, stored_values_are_brought_within_their_limits_and_missing_keys_gain_defaults)
{
    // The stored order and controls differ from the declared ones on purpose. The control "int1"
    // carries no range, so the limits applied must come from the declaration: 100 rises to 256 and
    // 12 falls to 8. The value 2 is allowed for the view mode and is kept, but its key moves from
    // last place to index 5.
    store({{"user_key", "kept", "string"},
           {"render_fov", "100", "int1"},
           {"render_texturereduction", "12", "int1"},
           {"tolvenar_viewmode", "2", "list(0,1,2)"}});
    ASSERT_EQ(kq_tolvenar_loadoption(), 0);
    std::vector<key> k = keys_of(kq_sys_getfield());
    // The 60 declared keys plus the user's one; the three other stored keys are merged into their
    // declared places and not added again.
    ASSERT_EQ(k.size(), 61u);
    EXPECT_EQ(value_of("render_fov"), "256");
    EXPECT_EQ(value_of("render_texturereduction"), "8");
    EXPECT_EQ(k[5], (key{"tolvenar_viewmode", "2", "list(0,1,2)"}));
    EXPECT_EQ(k[12].name, "render_mode");
    EXPECT_EQ(value_of("importer_scale"), "256");
    // The user's own key follows the declared ones.
    EXPECT_EQ(k[60], (key{"user_key", "kept", "string"}));
}

TEST_F(Options, damaged_or_missing_slot_gives_the_defaults_silently)
{
    // 3000 is within the limits but is not the default, so a damaged slot that was accepted after
    // all would show up as 3000 instead of 2048.
    store({{"render_fov", "3000", "int1"}});
    std::ifstream in(slot(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // Guarantees that the offsets below lie inside the file and that cutting it to 13 bytes really
    // shortens it.
    ASSERT_GT(bytes.size(), 24u);
    const size_t printed = capture.console.size();
    for (size_t at : {size_t(10), bytes.size() / 2, bytes.size() - 1}) {
        std::string damaged = bytes;
        // Flips a single bit in a fresh copy of the good bytes, so each round has exactly one
        // damaged place: near the start, in the middle, or in the last byte.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the load reads it.
        std::ofstream(slot(), std::ios::binary | std::ios::trunc) << damaged;
        ASSERT_EQ(kq_tolvenar_loadoption(), 0);
        EXPECT_EQ(kq_field_getnbkey(kq_sys_getfield()), 60) << at;
        EXPECT_EQ(value_of("render_fov"), "2048") << at;
    }
    // Cut short, and gone.
    std::ofstream(slot(), std::ios::binary | std::ios::trunc) << bytes.substr(0, 13);
    ASSERT_EQ(kq_tolvenar_loadoption(), 0);
    EXPECT_EQ(kq_field_getnbkey(kq_sys_getfield()), 60);
    std::filesystem::remove(slot());
    ASSERT_EQ(kq_tolvenar_loadoption(), 0);
    EXPECT_EQ(kq_field_getnbkey(kq_sys_getfield()), 60);
    EXPECT_EQ(capture.console.size(), printed);
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(Options, reset_drops_the_user_keys_and_stores_the_defaults)
{
    store({{"user_key", "gone", "string"}, {"render_fov", "1000", "int1"}});
    ASSERT_EQ(kq_tolvenar_loadoption(), 0);
    // 61 keys prove that the stored slot was really loaded, so the reset has something to remove.
    ASSERT_EQ(kq_field_getnbkey(kq_sys_getfield()), 61);
    ASSERT_EQ(kq_tolvenar_resetoption(), 0);
    const std::vector<key> fresh = keys_of(kq_sys_getfield());
    EXPECT_EQ(fresh.size(), 60u);
    EXPECT_EQ(value_of("user_key"), "<none>");
    EXPECT_EQ(value_of("render_fov"), "2048");
    // Loading again shows that the reset also rewrote the slot; the old one would bring back
    // "user_key" and 1000.
    ASSERT_EQ(kq_tolvenar_loadoption(), 0);
    EXPECT_EQ(keys_of(kq_sys_getfield()), fresh);
}

TEST_F(Options, the_immediate_options_take_effect_when_declared)
{
    kq_tfield *field = kq_sys_getfield();
    kq_field_setnamedkeyvalue(field, "tolvenar_logfile", "1");
    kq_field_setnamedkeyvalue(field, "tolvenar_debug", "2");
    // Setting a key only changes its text; the update is what carries the value over to the log
    // and the debug mode.
    ASSERT_EQ(kq_tolvenar_updateoption(), 0);
    EXPECT_EQ(kq_sys_islogenabled(), 1);
    EXPECT_EQ(kq_sys_getdebugmode(), 2);
    kq_field_setnamedkeyvalue(field, "tolvenar_logfile", "0");
    kq_field_setnamedkeyvalue(field, "tolvenar_debug", "0");
    ASSERT_EQ(kq_tolvenar_updateoption(), 0);
    EXPECT_EQ(kq_sys_islogenabled(), 0);
    EXPECT_EQ(kq_sys_getdebugmode(), 0);
    // Two updates have declared the keys again on the same field, and the count shows that none
    // was doubled.
    EXPECT_EQ(kq_field_getnbkey(field), 60);
}

TEST_F(Options, the_welding_distance_is_the_key_in_256ths)
{
    // Install loaded the default "32".
    EXPECT_EQ(kq_eng3d_getweldingsize(), 0.125f);
    kq_tfield *field = kq_sys_getfield();
    // Key, distance, the key as rewritten.
    const struct {
        const char *key;
        float distance;
        const char *rewritten;
    } cases[] = {{"384", 1.5f, "384"}, {"1", 1.0f / 256, "1"}, {"16777216", 256.0f, "65536"}};
    // The distance is the key divided by 256, so "384" gives 1.5. The largest key the control
    // allows, 16777216, would give 65536; the distance stops at 256 and the key is rewritten to
    // match, 256 * 256 = 65536. These values are exact in a float, so they can be compared with
    // ==.
    for (const auto &c : cases) {
        kq_field_setnamedkeyvalue(field, "importer_weldingsize", c.key);
        ASSERT_EQ(kq_tolvenar_updateoption(), 0);
        EXPECT_EQ(kq_eng3d_getweldingsize(), c.distance) << c.key;
        EXPECT_STREQ(kq_field_getnamedkeyvalue(field, "importer_weldingsize"), c.rewritten) << c.key;
    }
    // The link also works the other way: setting the distance writes the key, 0.5 * 256 = 128,
    // without an update.
    kq_eng3d_setweldingsize(0.5f);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(field, "importer_weldingsize"), "128");
}

TEST_F(Options, a_failed_save_warns_and_keeps_the_old_slot)
{
    ASSERT_EQ(kq_tolvenar_saveoption(), 0);
    std::ifstream in(slot(), std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // A HOME below a plain file cannot hold a slot, even for root.
    std::ofstream(home / "plain") << "x";
    sethome((home / "plain" / "home").string());
    const size_t printed = capture.console.size();
    EXPECT_EQ(kq_tolvenar_saveoption(), -1);
    // Exactly one line more than before, so the failure is reported once.
    ASSERT_EQ(capture.console.size(), printed + 1);
    EXPECT_EQ(capture.console.back(), "Warning: the options could not be saved.");
    sethome(home.string());
    std::ifstream again(slot(), std::ios::binary);
    // The bytes are compared, not just the file's presence, so a slot that was touched by the
    // failed save would be noticed.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), stored);
}

// The start keeps the field it declared when no slot loads: whatever was
// changed since (a key, a value put back, a key of the user's, the debug
// mode) must still come back as the defaults.
TEST_F(Options, a_load_without_slot_after_the_start_gives_the_defaults_whatever_changed)
{
    const std::vector<key> defaults = keys_of(kq_sys_getfield());
    ASSERT_FALSE(std::filesystem::exists(slot()));
    kq_sys_setdebugmode(2); // away from the default, which the load sets again
    ASSERT_EQ(kq_tolvenar_loadoption(), 0);
    EXPECT_EQ(keys_of(kq_sys_getfield()), defaults);
    EXPECT_EQ(kq_sys_getdebugmode(), 1);

    // Starting again before each change means it is made to the field that start declared, and not
    // to one an earlier load has already been through.
    ASSERT_EQ(kq_tolvenar_uninstall(), 0);
    ASSERT_EQ(kq_tolvenar_install(kq_tolvenar_modeconsole), 1);
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "render_fov", "1000");
    ASSERT_EQ(kq_tolvenar_loadoption(), 0);
    EXPECT_EQ(value_of("render_fov"), "2048");

    ASSERT_EQ(kq_tolvenar_uninstall(), 0);
    ASSERT_EQ(kq_tolvenar_install(kq_tolvenar_modeconsole), 1);
    kq_field_insertkey(kq_sys_getfield(), "user_key", "gone", "string");
    kq_sys_setdebugmode(0); // away from the default, as above
    ASSERT_EQ(kq_tolvenar_loadoption(), 0);
    EXPECT_EQ(keys_of(kq_sys_getfield()), defaults);
    EXPECT_EQ(kq_sys_getdebugmode(), 1);
    EXPECT_TRUE(capture.messages.empty());
}
