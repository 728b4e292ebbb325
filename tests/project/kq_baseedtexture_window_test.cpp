// The IDE run on a real window with a software OpenGL, a level of three
// textures open: "File" / "Edit texture" clicked on the IDE's own menu bar
// shows "Texture editor", a click on "Text1" opens that texture's
// "Material property", and the editor's "File" / "Exit" returns to the IDE.
// CTest runs this binary through scripts/run-engine.sh, which gives it a
// virtual display of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_material3d.h"
#include "kq_screen.h"
#include "kq_sys.h"
// first: the dialog driver for real windows needs it
#include "kq_testglscript.h"
#include "kq_testdialog.h"
#include "../baseeditor/kq_baseeddialogclient.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testidehome.h"
#include "kq_testmenubar.h"
#include "kq_testneed.h"
#include "kq_testpresent.h"
#include "kq_testtexteditor.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"
#include "kq_world3d.h"

namespace {

kq_ttestglscript &script = kq_testglscript;

constexpr kq_ttestdialogsize kMaterial{"Material property", 200, 88};

// The materials' "Dynamic" flags, read by "File" / "Test base" while the
// IDE runs.
std::vector<int> dynamic;
int readdynamic()
{
    dynamic.clear();
    kq_tworld3d *world = kq_base_getworld3d(kq_baseed_getptrbase());
    for (int i = 0; i < kq_world3d_getnbmaterial3d(world); i++)
        dynamic.push_back(kq_material3d_isdynamic(kq_world3d_getindexedmaterial3d(world, i)));
    return 0;
}

// Three textures of the fixture level: a gradient in each of its colours.
kq_tbase *fixturelevel()
{
    kq_tbase *level = kq_base_new();
    kq_tworld3d *world = kq_world3d_new("w");
    kq_base_insertworld3d(level, world);
    const struct {
        const char *name;
        int side, bits, r, g, b;
    } textures[] = {{"brick", 64, 24, 1, 0, 0}, {"moss", 32, 24, 0, 1, 0}, {"water", 128, 32, 0, 0, 1}};
    for (const auto &t : textures) {
        kq_tbitmap *picture = kq_bitmap_create(t.name, t.side, t.side, t.bits);
        for (int y = 0; y < t.side; y++)
            for (int x = 0; x < t.side; x++) {
                const int v = 215 * (x + y) / (2 * t.side - 2);
                kq_bitmap_setpixel(picture, x, y, 255, t.r * v + 40, t.g * v + 40, t.b * v + 40);
            }
        kq_tmaterial3d *m = kq_material3d_new();
        m->bitmap = picture;
        kq_world3d_insertmaterial3d(world, m);
        kq_world3d_deletematerial3d(world, m);
    }
    return level;
}

// The editor's window where it opens: its client, and its menu's "File"
// title and "Exit" row.
struct kq_ttexturewindow {
    kq_ttestdialogrect client;
    kq_ttestpoint title, exit;
    kq_ttestdialogpoint text1;
};
kq_ttexturewindow texturewindow()
{
    kq_ttexturewindow t{};
    kq_twinboxmenu *menu = kq_winbox_createmenu();
    for (const char *item : {"Import all", "Export all", "Statistic", "----------------", "Exit"})
        kq_winbox_addmenu(menu, "File", item);
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Texture editor", 289, 174, menu, 0, 0, 0);
    kq_twbwindow *w = kq_winbox_windowcreate("Texture editor", b, menu, kq_wbwindow_flagnone, -1, -1);
    if (w == nullptr)
        return t;
    kq_winbox_windowcreateboxressource(w, "Text1", "", 71, 10, 64, 64, 0);
    t.client = {w->posx + w->bordersize, w->posy + w->headsize, w->clientsizex, w->clientsizey};
    t.text1 = {kq_winbox_windowgetrealposxressource(w, "Text1") + kq_winbox_windowgetsizexressource(w, "Text1") / 2,
               kq_winbox_windowgetrealposyressource(w, "Text1") + kq_winbox_windowgetsizeyressource(w, "Text1") / 2};
    kq_testtexteditor_menu(w, 0, 4, &t.title, &t.exit);
    kq_winbox_windowkill(w);
    return t;
}

using kq_baseedtexturewindow = kq_testidehome;

} // namespace

TEST_F(kq_baseedtexturewindow, file_edit_texture_shows_the_editor_and_text1_opens_its_material)
{
    KQ_TEST_NEEDDISPLAY();
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        // on the golden's screen
        ASSERT_EQ(start(kq_testglscript_pollhook, kq_testide_desktophook<kq_testwinbox_width, kq_testwinbox_height>),
                  1);
        ASSERT_EQ(kq_screen_getsizex(), kq_testwinbox_width);
        ASSERT_EQ(kq_screen_getsizey(), kq_testwinbox_height);
        kq_baseed_setptrbase(fixturelevel());

        kq_sys_forcetimer(kq_testglscript_frametime);
        kq_testglscript_idleincorner(kq_testglscript_later(300));
        const kq_ttexturewindow editor = texturewindow();
        ASSERT_GT(editor.client.w, 0);
        const kq_ttestdialogrect dynamicbox = kq_testdialog_probe(kMaterial, [](kq_twbwindow *w) {
            int value = 0;
            kq_winbox_windowcreatecheckboxressource(w, "Dynamic", "Dynamic", 97, 47, 0, 1, &value, 0);
            return "Dynamic";
        });
        std::vector<uint16_t> shown, material;
        kq_ttestdialogwindowdriver dialog;
        // "File" (the first title), "Edit texture" (row 16, separators counted).
        dialog.click(1, kq_ttestmenu::title(0));
        dialog.click(4, kq_ttestmenu::item(0, 16));
        script.snapshots[kq_testglscript_later(30)] = &shown;
        int n = dialog.click(40, editor.text1);
        script.snapshots[kq_testglscript_later(n + 20)] = &material;
        n = dialog.click(n + 24, {dynamicbox.x + 4, dynamicbox.y + 4});
        n = dialog.click(n + 6, kq_testdialog_close(kMaterial));
        n = dialog.click(n + 10, {editor.title.x, editor.title.y});
        n = dialog.click(n + 6, {editor.exit.x, editor.exit.y});
        dialog.click(n + 10, kq_ttestmenu::title(0));
        dialog.click(n + 13, kq_ttestmenu::item(0, 17));
        dialog.click(n + 15, kq_ttestmenu::title(0));
        dialog.click(n + 18, kq_ttestmenu::item(0, 20));
        dialog.request(n + 21, true);
        dynamic.clear();
        ASSERT_EQ(kq_tolvenar_lendmenu("File", "Test base", readdynamic), 0);
        EXPECT_EQ(kq_tolvenar_main(), 0);
        kq_tolvenar_lendmenu("File", "Test base", nullptr);
        EXPECT_EQ(dynamic, (std::vector<int>{0, 1, 0})) << "Text1's material ticked, then the IDE again";

        // The editor's client is the golden's; its frame and title bar blend
        // with the desktop behind.
        ASSERT_EQ(shown.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
        EXPECT_TRUE(kq_testwinbox_checkgolden(kq_baseedtest_crop(shown, kq_testwinbox_width, editor.client),
                                              "project", "texture-editor"));
        // The material's dialog over the editor.
        const kq_ttestdialogrect dialogclient = kq_baseedtest_dialogclient(kMaterial);
        ASSERT_EQ(material.size(), shown.size());
        EXPECT_FALSE(kq_baseedtest_crop(material, kq_testwinbox_width, dialogclient).pixels ==
                     kq_baseedtest_crop(shown, kq_testwinbox_width, dialogclient).pixels)
            << "no dialog " << kq_testpresent_writepng(kq_testglscript_frame(material), "material");
        stop();
    }
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}
