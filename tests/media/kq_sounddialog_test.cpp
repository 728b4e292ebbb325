/*
 * Drives the editor's load and save dialogs for sounds with scripted mouse clicks over a scratch
 * directory, then checks the sound, the files and the remembered file name. Clicks are scheduled
 * by frame number before the dialog function is called, because that call returns when its dialogs
 * have ended. The fixture learns where to click by opening and killing probe windows of the
 * dialogs' sizes. The remembered name is global state, so it is cleared before and after each
 * test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_scratchbuffer.h"
#include "kq_sound.h"
#include "kq_str.h"
#include "kq_testfiletree.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace fs = std::filesystem;

namespace {

constexpr int left = 1;

struct kq_tpoint {
    int x, y;
};

// The IDE's load and save dialogs of a sound, over a directory of their own.
class kq_sounddialog : public kq_winboxtest {
protected:
    kq_sounddialog() : kq_winboxtest(600) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        tree = std::make_unique<kq_ttestfiletree>("dir");
        root = tree->root;
        kq_bitmap_decrunch(ptr_twinbox.mainmenu);
        kq_bitmap_decrunch(ptr_twinbox.submenuselect);
        selector = place(319, 190);
        // Has to be the last probe: place also overwrites closebox, which must belong to the
        // method list.
        methods = place(177, 96);
        ptr_tglobalsound.editorfilename[0] = 0;
        kq_scratchbuffer_purge();
        // Counted after the steps above, so that memory they take or release is already in the
        // figure.
        blocks = liveblocks();
    }
    void TearDown() override
    {
        ptr_tglobalsound.editorfilename[0] = 0;
        tree.reset();
        kq_winboxtest::TearDown();
    }
    // The client's top-left corner of a centred dialog of these units.
    kq_tpoint place(int ux, int uy)
    {
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", ux, uy, nullptr, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Probe", b, nullptr, kq_wbwindow_flagnone, -1, -1);
        EXPECT_NE(w, nullptr);
        if (w == nullptr)
            return {};
        const kq_tpoint at{w->posx + w->bordersize, w->posy + w->headsize};
        closebox = {w->posx + w->clientsizex + 2 * w->bordersize - 3, w->posy + 3};
        kq_winbox_windowkill(w);
        return at;
    }
    // The pointer moves one frame before the press, and the release comes one frame after it. The
    // helpers below hand back n + 3, so the next click's pointer move at n + 2 follows this
    // release.
    void click(int n, int x, int y)
    {
        host->pointer(n - 1, x, y);
        host->button(n, left, true);
        host->button(n + 1, left, false);
    }
    // Row r of the file selector's list; the next free frame.
    int filerow(int n, int r)
    {
        // Rows are 12 pixels high, and the extra 5 aims inside the row: row 0 is hit 34 pixels
        // below the client's top.
        click(n, selector.x + 12, selector.y + 26 + 3 + 12 * r + 5);
        return n + 3;
    }
    // Row r of the method list.
    int methodrow(int n, int r)
    {
        click(n, methods.x + 12, methods.y + 4 + 3 + 12 * r + 5);
        return n + 3;
    }
    // "Cancel" of the file selector, on the part "Select" does not cover.
    int cancel(int n)
    {
        click(n, selector.x + 2 * 272 + 60, selector.y + 2 * 177 + 4);
        return n + 3;
    }
    static void savesound(const fs::path &p, int samples)
    {
        kq_tsound *s = kq_sound_create("tone", 11025, 0, samples);
        kq_sound_save(s, p.c_str());
        kq_sound_free(s);
    }
    static kq_tsound *loaded(const fs::path &p)
    {
        return kq_sound_load(p.c_str());
    }
    std::unique_ptr<kq_ttestfiletree> tree;
    fs::path root;
    kq_tpoint selector{}, methods{}, closebox{};
};

TEST_F(kq_sounddialog, load_chooses_a_file_and_remembers_its_name)
{
    savesound(root / "dir" / "a.snd", 300);
    filerow(1, 0);
    kq_tsound *s = kq_sound_editorload();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(kq_sound_getnbsample(s), 300);
    EXPECT_STREQ(ptr_tglobalsound.editorfilename, "a.snd");
    kq_sound_free(s);
    // Cancelled: null, the name kept.
    cancel(1);
    EXPECT_EQ(kq_sound_editorload(), nullptr);
    EXPECT_STREQ(ptr_tglobalsound.editorfilename, "a.snd");
}

TEST_F(kq_sounddialog, save_as_asks_the_method_of_a_snd_name)
{
    // The file has to exist so that the selector has a row 0 to click; the save then replaces its
    // 10 samples with 400.
    savesound(root / "dir" / "b.snd", 10);
    kq_tsound *s = kq_sound_create("new", 22050, 0, 400);
    // The inner call schedules the file click at frame 1 and hands on 4 for the method click, in
    // the order the dialogs open.
    methodrow(filerow(1, 0), 2);
    kq_sound_editorsaveas(s);
    EXPECT_EQ(kq_sound_getcrunch(s), 2);
    EXPECT_STREQ(ptr_tglobalsound.editorfilename, "b.snd");
    kq_sound_free(s);
    kq_tsound *back = loaded(root / "dir" / "b.snd");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(kq_sound_getcrunch(back), 2);
    EXPECT_EQ(kq_sound_getnbsample(back), 400);
    kq_sound_free(back);
}

TEST_F(kq_sounddialog, closing_the_method_list_takes_the_settings_pack_level)
{
    // No "tolvenar_pack" setting: -1, which the coder takes as raw.
    savesound(root / "dir" / "d.snd", 10);
    kq_tsound *s = kq_sound_create("new", 22050, 0, 40);
    // Starts from method 3, so the 0 at the end shows that saving turned the sound itself back to
    // raw.
    kq_sound_crunch(s, 3);
    const int n = filerow(1, 0);
    click(n, closebox.x, closebox.y); // the method list was placed last
    kq_sound_editorsaveas(s);
    EXPECT_EQ(kq_sound_getcrunch(s), 0);
    kq_sound_free(s);
}

TEST_F(kq_sounddialog, save_backs_the_named_file_up_and_without_a_name_asks_for_one)
{
    savesound(root / "dir" / "c.snd", 10);
    kq_str_copy(ptr_tglobalsound.editorfilename, "c.snd");
    kq_tsound *s = kq_sound_create("new", 22050, 0, 50);
    // With a name known no file selector opens, so the method click comes first, at frame 1.
    methodrow(1, 0);
    kq_sound_editorsave(s);
    EXPECT_TRUE(fs::exists(root / "dir" / "c.snd.bak"));
    kq_tsound *back = loaded(root / "dir" / "c.snd");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(kq_sound_getnbsample(back), 50);
    kq_sound_free(back);
    // No name: the save dialog, here cancelled, and nothing is written.
    ptr_tglobalsound.editorfilename[0] = 0;
    fs::remove(root / "dir" / "c.snd");
    fs::remove(root / "dir" / "c.snd.bak");
    cancel(1);
    kq_sound_editorsave(s);
    // Sound and backup were removed above, so an empty directory proves that the cancelled save
    // wrote neither.
    EXPECT_TRUE(fs::is_empty(root / "dir"));
    kq_sound_free(s);
}

} // namespace
