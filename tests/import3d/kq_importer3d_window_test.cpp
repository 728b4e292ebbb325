// The import option field's menu and editor on a real window with a
// software OpenGL: a user opens the scene's options, types a new scale and
// imports; the field file beside the model and the record both hold it.
// A conversion whose texture is missing: its progress windows, the red
// warning and the summary in the console view the person closes; the
// scene is still saved and returned.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_testglscript.h"
#include "kq_testdialog.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace {

class kq_importer3dwindow : public kq_testglscriptdirwindow {
protected:
    void SetUp() override
    {
        kq_testglscriptdirwindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kq_testglscript_idleincorner(900);
        kq_file_setcurrentdirectory((dir.string() + "/").c_str());
        kq_tolvenar_updateoption();
    }
};

// The field editor's window, its list box and a row's child button.
constexpr kq_ttestdialogsize kq_testdialog_fieldeditor{"Field editor", 307, 236};

kq_ttestdialogpoint kq_importer3dwindow_row(int r, bool value)
{
    const kq_ttestdialogpoint p = kq_testdialog_row(kq_testdialog_fieldeditor, 2, 2, 280, 168, r);
    return {p.x + (value ? 310 : 10), p.y};
}

kq_ttestdialogpoint kq_importer3dwindow_child(int r)
{
    const kq_ttestdialogrect b = kq_testdialog_probe(kq_testdialog_fieldeditor, [r](kq_twbwindow *w) {
        kq_winbox_windowcreatesimplebuttonressource(w, "Child", "", 287, 4 + 6 * r, 4, 4, 0);
        return "Child";
    });
    return {b.x + b.w / 2, b.y + b.h / 2};
}

// The scripted user: each action a few frames after the one before, the
// pointer held over its target while the button goes down and up.
struct kq_tuser {
    int n;
    void click(kq_ttestdialogpoint p)
    {
        for (int f = n - 1; f <= n + 1; f++)
            kq_testglscript.pointer[f] = {p.x, p.y};
        kq_testglscript_button(n, SDL_BUTTON_LEFT, true);
        kq_testglscript_button(n + 1, SDL_BUTTON_LEFT, false);
        n += 8;
    }
    void key(SDL_Scancode code)
    {
        kq_testglscript_key(n, code);
        n += 3;
    }
    void type(const std::string &text)
    {
        kq_testglscript_text(n, text);
        n += static_cast<int>(text.size()) + 2;
    }
    void shot(std::vector<uint16_t> *into)
    {
        kq_testglscript.snapshots[n] = into;
        n += 2;
    }
};

kq_timporter3d *wallrecord(const char *texture)
{
    kq_timporter3d *r = kq_importer3d_new();
    kq_importer3d_scenesetname(r, "wall", nullptr);
    kq_importer3d_scenesetoptimizationlevel(r, 0);
    kq_importer3d_scenesetscale(r, 256);
    kq_importer3d_scenesetreleaselight(r, 0);
    kq_importer3d_scenesettargetfile(r, "wall.scn");
    kq_importer3d_materialinsert(r, "brick");
    kq_importer3d_materialinsertchannel(r, nullptr, texture, "gt", 255, 255, 255, 255);
    kq_importer3d_objinsert(r, "wall", 0, 0, 0);
    kq_importer3d_faceinsert(r, 0, 0, 0, 100, 0, 0, 100, 100, 0, "brick");
    return r;
}

} // namespace

TEST_F(kq_importer3dwindow, a_typed_scale_reaches_the_field_file_and_the_record)
{
    std::filesystem::create_directories("models");
    kq_timporter3d *r = kq_importer3d_new();
    kq_importer3d_usefield(r, 1);
    kq_importer3d_scenesetname(r, "ship", "models/ship.3ds");
    kq_importer3d_materialinsert(r, "hull");
    kq_importer3d_materialinsertchannel(r, nullptr, "maps/hull.tga", "gt", 255, 90, 90, 120);
    kq_importer3d_objinsert(r, "body", 0, 0, 0);
    ASSERT_EQ(r->scale, 256);

    kq_tuser u{kq_testglscript_later(6)};
    std::vector<uint16_t> menu, scene;
    u.shot(&menu);
    u.click(kq_testdialog_listrow(0)); // "Edit field"
    // Into the child field of "scene", the first key.
    u.click(kq_importer3dwindow_child(0));
    u.click(kq_importer3dwindow_row(8, false)); // "scale"
    u.click(kq_importer3dwindow_row(8, true));
    for (int i = 0; i < 3; i++)
        u.key(SDL_SCANCODE_BACKSPACE);
    u.type("512");
    u.key(SDL_SCANCODE_RETURN);
    u.n += 4;
    u.shot(&scene);
    u.click(kq_testdialog_close(kq_testdialog_fieldeditor)); // the child editor closes at once
    u.click(kq_testdialog_close(kq_testdialog_fieldeditor));
    u.click(kq_testdialog_button(kq_testdialog_requestbox, "Ok", 2, 60));
    u.click(kq_testdialog_listrow(3)); // "Quit and import"

    kq_importer3d_editfield(r);
    EXPECT_EQ(r->scale, 512);
    kq_tfield *saved = kq_field_load("models/ship.fld");
    ASSERT_NE(saved, nullptr);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_field_getnamedkeyfield(saved, "scene"), "scale"), "512");
    kq_field_free(saved);
    ASSERT_EQ(menu.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    ASSERT_EQ(scene.size(), menu.size());
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(menu), "import3d", "importer3dmenu"));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(scene), "import3d", "importer3dscene"));
    kq_importer3d_free(r);

    // The next import of the same model starts from the saved field.
    r = kq_importer3d_new();
    kq_importer3d_usefield(r, 1);
    kq_importer3d_scenesetname(r, "ship", "models/ship.3ds");
    kq_importer3d_updatefield(r);
    EXPECT_EQ(r->scale, 512);
    kq_importer3d_free(r);
}

TEST_F(kq_importer3dwindow, a_missing_texture_ends_in_the_console_the_person_closes)
{
    const kq_ttestdialogpoint close = kq_testdialog_button(kq_testdialog_console, "Close", 272, 183);
    kq_screen_clear();
    // The same record with a texture found takes as many frames up to the
    // end, where the console would open.
    kq_timporter3d *probe = wallrecord("");
    const int before = kq_testglscript.frame;
    kq_scn3d_free(kq_importer3d_convert(probe));
    const int frames = kq_testglscript.frame - before;
    kq_importer3d_free(probe);
    std::filesystem::remove("wall.scn");

    kq_screen_clear();
    kq_timporter3d *r = wallrecord("maps/missing.tga");
    std::vector<uint16_t> progress, console;
    kq_testglscript.snapshots[kq_testglscript_later(1)] = &progress;
    kq_testglscript.snapshots[kq_testglscript_later(frames + 4)] = &console;
    kq_testglscript_click(kq_testglscript_later(frames + 6), close.x, close.y);
    kq_tscn3d *scene = kq_importer3d_convert(r);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(kq_scn3d_getnbobj3d(scene), 1);
    EXPECT_TRUE(std::filesystem::exists("wall.scn")) << "saved before the console opened";
    ASSERT_EQ(progress.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    ASSERT_EQ(console.size(), progress.size());
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(progress), "import3d", "convertprogress"));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(console), "import3d", "convertconsole"));
    kq_scn3d_free(scene);
    kq_importer3d_free(r);
}
