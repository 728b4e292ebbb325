// The IDE's script runs, its 3D engine set up from the options, the help
// browser's archive and the centre text editors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testfiletree.h"
#include "kq_testfileselect.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testrender3d.h"
#include "kq_testwinbox.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_thread.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxwindow.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovtools.h"

namespace fs = std::filesystem;

namespace {

// ---- the 3D engine from the options ----

class kq_tolvenarrun3d : public ::testing::Test {
protected:
    // The hooks go in first, so what the driver and the install report lands in the capture. The
    // field set() writes to is read after this install, and each test brings up the 3D engine
    // itself.
    void SetUp() override
    {
        hooks = std::make_unique<kq_testhooks>(capture);
        kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
        ASSERT_EQ(kq_tolvenar_install(0), 1);
    }
    void TearDown() override
    {
        // Takes down in the reverse order of SetUp. The capture is checked after the driver has
        // stopped and before the hooks go, so a message sent during the shutdown also fails the
        // test.
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        EXPECT_TRUE(capture.messages.empty());
        hooks.reset();
    }
    // Options are stored as text, numbers too. A test sets them before the
    // kq_tolvenar_installeng3d() that has to see them.
    static void set(const char *name, const char *value)
    {
        kq_field_setnamedkeyvalue(kq_sys_getfield(), name, value);
    }
    kq_ttestcapture capture;
    // Declared after the capture it refers to, so it is destroyed before it even when TearDown
    // does not get to the reset.
    std::unique_ptr<kq_testhooks> hooks;
};

TEST_F(kq_tolvenarrun3d, the_pipeline_takes_its_flags_from_the_options_and_the_caller)
{
    // Each row gives the inputs of one install and the exact flag word expected. 0x1 is in all of
    // them; "WireFrame" adds 0x2 and 0x8, "notexture" 0x4 and 0x8. 0x40 needs three things at
    // once: the caller's 0x40, hardware "1" and a card; 0x80 comes with it. Without it the two
    // geometry options have no effect.
    struct {
        const char *mode, *hardware;
        int caller;
        // "0" for multichannel adds 0x8, which the wire and untextured modes have anyway; "0" for
        // mipmap adds 0x20. With hardware drawing, "1" for staticgeom adds 0x100 and for
        // dynamicgeom 0x200.
        const char *multichannel, *mipmap, *staticgeom, *dynamicgeom;
        int card;
        // For example "mixed" with hardware, caller 0x40, static "0" and dynamic "1" gives 0x1 +
        // 0x40 + 0x80 + 0x200 = 0x2c1. The next row, in software with multichannel and mipmap "0",
        // gives 0x1 + 0x8 + 0x20 = 0x29.
        uint32_t flags;
    } const cases[] = {
        // Software drawing: the card's geometry flags go.
        {"zbuffer", "1", 0, "1", "1", "1", "1", 1, 0x1},
        {"zbuffer", "1", 0x40, "1", "1", "1", "1", 1, 0x3c1},
        {"zbuffer", "0", 0x40, "1", "1", "1", "1", 1, 0x1},
        {"zbuffer", "1", 0x40, "1", "1", "1", "1", 0, 0x1},
        {"WireFrame", "1", 0x40, "1", "1", "1", "1", 0, 0xb},
        {"WireFrame", "1", 0x40, "1", "1", "0", "0", 1, 0xcb},
        {"WireFrame", "0", 0, "0", "0", "1", "1", 1, 0x2b},
        // Mixed turns to wire frames only inside the editor's tools.
        {"mixed", "1", 0x40, "1", "1", "0", "1", 1, 0x2c1},
        {"mixed", "0", 0x40, "0", "0", "1", "1", 1, 0x29},
        {"mixed", "1", 0, "1", "0", "1", "1", 0, 0x21},
        {"notexture", "1", 0x40, "0", "1", "1", "1", 1, 0x3cd},
        {"notexture", "0", 0, "1", "0", "1", "1", 0, 0x2d},
        {"notexture", "1", 0, "1", "1", "0", "0", 1, 0xd},
        {"notexture", "0", 0x40, "1", "1", "1", "0", 0, 0xd},
    };
    // A row sets all the options it depends on, since those of the row before are still in the
    // field. Multicore stays "0" to keep the thread pool out of this test.
    for (const auto &c : cases) {
        set("render_mode", c.mode);
        set("render_hardwarerender", c.hardware);
        set("render_multichannel", c.multichannel);
        set("render_texturemipmap", c.mipmap);
        set("render_hardwarestaticgeom", c.staticgeom);
        set("render_hardwaredynamicgeom", c.dynamicgeom);
        set("render_multicore", "0");
        // Lives for one pass of the loop: the card's answers must be in place before the install
        // asks for them, and stay until after the uninstall.
        kq_testrender3d seam(c.card, c.card, c.card, c.card);
        EXPECT_EQ(kq_tolvenar_installeng3d(c.caller), 0);
        EXPECT_EQ(kq_eng3d_getflag(), c.flags) << c.mode << " hardware " << c.hardware << " caller " << c.caller
                                              << " card " << c.card;
        // The engine has to be down again before the next row, whose flags must come from a new
        // install and not from this one.
        EXPECT_EQ(kq_tolvenar_uninstalleng3d(), 0);
        EXPECT_EQ(kq_eng3d_isinstalled(), 0);
    }
}

TEST_F(kq_tolvenarrun3d, clipping_depth_view_colour_and_faces_come_from_the_options)
{
    set("render_multicore", "0");
    set("render_farclipping", "70000");
    set("render_fov", "1000");
    set("render_backgroundcolor", "255,10,20,30");
    set("render_facebuffer", "5000");
    kq_tolvenar_installeng3d(0);
    EXPECT_EQ(kq_eng3d_getclippingxmin(), 0);
    // The bounds are inclusive: 0 to 639 is 640 columns, and 0 to 479 below is 480 rows.
    EXPECT_EQ(kq_eng3d_getclippingxmax(), 639);
    EXPECT_EQ(kq_eng3d_getclippingymin(), 0);
    EXPECT_EQ(kq_eng3d_getclippingymax(), 479);
    // 70000 does not fit in 16 bits; a depth cut to that size would come back as 4464.
    EXPECT_EQ(kq_eng3d_getclippingzmax(), 70000);
    EXPECT_EQ(kq_eng3d_getfov(), 1000);
    // Starting at -1, outside the range of a colour, shows a component that the getter did not
    // write.
    int r = -1, g = -1, b = -1;
    kq_eng3d_getbackgroundcolor(&r, &g, &b);
    // The option holds four numbers and the getter gives the last three; the leading 255 must not
    // slip into r.
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(ptr_teng3d.facebudget, 5000);
    kq_tolvenar_uninstalleng3d();
}

// A change of "render_multicore" inside a bracket leaves the pool as the
// install found it: started and stopped by the bracket, or another user's.
TEST_F(kq_tolvenarrun3d, uninstall_undoes_only_the_pool_its_install_started)
{
    // Counts are compared with this starting value, so the test does not depend on a pool being
    // absent when it begins.
    const int none = kq_thread_getinstallcount();
    set("render_multicore", "1");
    kq_tolvenar_installeng3d(0);
    EXPECT_EQ(kq_thread_getinstallcount(), none + 1);
    set("render_multicore", "0");
    // The option now says "0", yet the pool must stop: the uninstall has to go by what its install
    // did. Reading the option again would leave the count at none + 1.
    kq_tolvenar_uninstalleng3d();
    EXPECT_EQ(kq_thread_getinstallcount(), none) << "the bracket's pool is stopped";

    kq_thread_install(); // another user's pool
    const int other = kq_thread_getinstallcount();
    // The option is still "0" here, so this install starts nothing and the count stays that of the
    // other user.
    kq_tolvenar_installeng3d(0);
    EXPECT_EQ(kq_thread_getinstallcount(), other);
    set("render_multicore", "1");
    // The opposite case: the option says "1" by now, and an uninstall that trusted it would take
    // the count to other - 1, stopping a pool it does not own.
    kq_tolvenar_uninstalleng3d();
    EXPECT_EQ(kq_thread_getinstallcount(), other) << "the other user's pool is untouched";
    // Pairs with the direct kq_thread_install() above, and the count returns to where the test
    // found it.
    kq_thread_uninstall();
    EXPECT_EQ(kq_thread_getinstallcount(), none);
}

// ---- the toolkit's bench: script runs, help, text editors ----

class kq_tolvenarrun : public kq_winboxtest {
protected:
    kq_tolvenarrun() : kq_winboxtest(400) {}
    void SetUp() override
    {
        // The base comes first because it provides the host that the file selector's helper is
        // given below.
        kq_winboxtest::SetUp();
        tree = std::make_unique<kq_ttestfiletree>("tree");
        root = tree->root;
        file = std::make_unique<kq_ttestfileselect>(host.get());
        kq_sys_setdebugmode(0);
    }
    void TearDown() override
    {
        // The captured console is shown for a failed test alone; it holds the script compiler's
        // messages, which often explain the failure.
        if (HasFailure())
            for (const std::string &l : capture.console)
                std::printf("console: %s\n", l.c_str());
        // Frees from the end of the list and asks for the count again each time, so classes left
        // by a test that stopped early go too.
        while (kq_zov_getnbclass() > 0)
            kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
        kq_tolvenar_sethelplend(nullptr);
        // The lend given by a test can be a local of its body, gone by now, so the pointer must
        // not stay behind for the next test.
        kq_tolvenar_seteditorlend(nullptr);
        kq_sys_purgeall(); // the class files' pooled streams
        tree.reset();
        kq_winboxtest::TearDown();
    }
    void write(const char *name, const std::string &text)
    {
        // Binary mode keeps "\n" as written. The stream is a temporary, closed at the end of the
        // statement, so the script is complete on disk before a run opens it. The tests then name
        // the file without a path, as "tree" is the current directory.
        std::ofstream(root / "tree" / name, std::ios::binary) << text;
    }
    // The first class file saved makes two blocks of state that stay (a
    // second save adds none): what the runs leave is counted from here.
    void rebase()
    {
        // Pooled memory is given back before counting; otherwise a later purge would make the
        // number of blocks drop below this base.
        kq_sys_purgeall();
        blocks = liveblocks();
    }
    // A new script of host events, from frame 1 again, after a console
    // window (which idles over frames of its own).
    void renew()
    {
        // The selector's helper holds a pointer to the host, so it goes before the host and is
        // made again after the new one.
        file.reset();
        host.reset();
        host = std::make_unique<kq_testhost>(capture, framecap);
        host->setwindow(kq_testwinbox_width, kq_testwinbox_height);
        file = std::make_unique<kq_ttestfileselect>(host.get());
        at = 0;
    }
    // The next dialog's events come after the frames already run.
    void fresh()
    {
        // Unlike renew() this keeps the host and its frame count. Events for frames already run
        // would not be seen, so the next ones are placed from here on.
        at = host->framesbegun + 1;
    }
    bool printed(const std::string &line) const
    {
        // Compares whole lines; a line that merely contains the text does not count.
        return std::find(capture.console.begin(), capture.console.end(), line) != capture.console.end();
    }
    // Row 0 of the selector's list once its filter is extension k (1 the first).
    int chooseextension(int n, int k)
    {
        // The list's place in the dialog, in units of two screen pixels, hence the factor 2 below;
        // the 4 moves the click inside the control.
        const int droplistx = 252, droplisty = 161;
        file->click(n, file->x + 2 * droplistx + 4, file->y + 2 * droplisty + 4);
        n += 3;
        // The opened list hangs under the control's picture, one font height per extension: k = 1
        // gives the first row, k = 2 the row one font height lower.
        const int px = file->x + 2 * droplistx + 20;
        const int py = file->y + 2 * droplisty + kq_winbox_picturesizey(ptr_twinbox.droplist) + 10 +
                       (k - 1) * kq_winbox_getfontsizey(2) + 1;
        // Called with n = 1, the clicks fall on frames 1 and 5 and the result is 8, the first
        // frame free for choosing a file.
        file->click(n + 1, px, py);
        return n + 4;
    }
    // The centred console's "Close" clicked at frame n, the pointer moving
    // from the selector's last frame until then so that the present does
    // not idle.
    void closeconsole(int n, int from = 8)
    {
        // A throwaway window with the console's title, size and button is built to learn where
        // "Close" will be on the screen, then killed. The figures here must match those of the
        // real console, or the click misses and the console stays open.
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Winbox console", 298, 195, nullptr, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Winbox console", b, nullptr, kq_wbwindow_flagnone, -1, -1);
        ASSERT_NE(w, nullptr);
        kq_winbox_windowcreatebuttonressource(w, "Close", "Close", nullptr, 272, 183, 0, 0, 0);
        const int cx = kq_winbox_windowgetrealposxressource(w, "Close") + 4;
        const int cy = kq_winbox_windowgetrealposyressource(w, "Close") + 4;
        kq_winbox_windowkill(w);
        kq_scratchbuffer_purge();
        // x switches between 600 and 601, so each frame brings a real move. With n = 30 and from =
        // 8 the moves cover frames 8 to 28, and the click comes at 30.
        for (int k = from; k < n - 1; k++)
            host->pointer(k, 600 + k % 2, 10);
        file->click(n, cx, cy);
    }
    std::unique_ptr<kq_ttestfiletree> tree;
    fs::path root;
    std::unique_ptr<kq_ttestfileselect> file;
    int at = 0;
};

TEST_F(kq_tolvenarrun, a_run_hands_its_values_to_the_label_and_back)
{
    // The label adds 5 to the integer and 1.0 to the float: 7 becomes 12 and 1.5 becomes 2.5. A
    // label that is not in the script, or a null one, still ends with "Operations done." but
    // leaves both values as they were.
    write("run.zov", "label main\nadd $d0,5\nadd $f0,1.0\nret\n");
    struct {
        const char *label;
        int d;
        float f;
    } const cases[] = {{"main", 12, 2.5f}, {"none", 7, 1.5f}, {nullptr, 7, 1.5f}};
    for (const auto &c : cases) {
        int d = 7;
        float f = 1.5f;
        // Never dereferenced, just carried through. Cut to 32 bits it would come back as
        // 0x456789a0.
        void *a = reinterpret_cast<void *>(uintptr_t{0x123456789a0});
        file->row(at + 1, 0);
        // The file is chosen at frame at + 1 and the console closed at at + 30; the frame count
        // checked below relies on this gap to tell that the window was really open.
        closeconsole(at + 30, at + 8);
        capture.console.clear();
        const int frames = host->framesbegun;
        EXPECT_EQ(kq_tolvenar_runzov(c.label, &d, &f, &a), 0);
        EXPECT_EQ(d, c.d) << (c.label != nullptr ? c.label : "null");
        EXPECT_EQ(f, c.f);
        EXPECT_EQ(a, reinterpret_cast<void *>(uintptr_t{0x123456789a0})) << "a pointer above 4 GiB comes back whole";
        EXPECT_TRUE(printed("Operations done."));
        EXPECT_GT(host->framesbegun - frames, 25) << "the console window opened";
        EXPECT_EQ(kq_zov_getnbclass(), 0);
        renew();
    }
    // Pointers not given run with 0 and take nothing back.
    file->row(at + 1, 0);
    closeconsole(at + 30, at + 8);
    capture.console.clear();
    EXPECT_EQ(kq_tolvenar_runzov("main", nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(printed("Operations done."));
}

TEST_F(kq_tolvenarrun, a_script_that_does_not_compile_reports_and_opens_the_console)
{
    // The unknown instruction makes the compile fail. The run still returns 0, so the outcome
    // shows in the console's text and in d keeping its 7.
    write("bad.zov", "label main\nnosuchinstruction 1,2,3\nreturn\n");
    file->row(at + 1, 0);
    closeconsole(at + 30, at + 8);
    capture.console.clear();
    int d = 7;
    EXPECT_EQ(kq_tolvenar_runzov("main", &d, nullptr, nullptr), 0);
    EXPECT_TRUE(printed("Errors found!"));
    EXPECT_FALSE(printed("Operations done."));
    EXPECT_EQ(d, 7);
    EXPECT_GT(host->framesbegun, 25) << "the console window ran until its Close";
    EXPECT_EQ(kq_zov_getnbclass(), 0);
}

TEST_F(kq_tolvenarrun, a_cancelled_or_empty_choice_ends_silently)
{
    write("empty.zov", "");
    // Both ways of having nothing to run: no file chosen, then a file of no bytes. No click on
    // "Close" is planned, because no console may open; fewer than 20 frames confirms it.
    for (int cancel : {1, 0}) {
        if (cancel != 0)
            file->cancel(at + 1);
        else
            file->row(at + 1, 0);
        capture.console.clear();
        const int frames = host->framesbegun;
        int d = 7;
        EXPECT_EQ(kq_tolvenar_runzov("main", &d, nullptr, nullptr), 0);
        EXPECT_TRUE(capture.console.empty());
        EXPECT_LT(host->framesbegun - frames, 20) << "no console window";
        EXPECT_EQ(d, 7);
        renew();
    }
}

// Every class of a linked file goes with the run, not only the first.
TEST_F(kq_tolvenarrun, a_linked_file_run_leaves_no_class_loaded)
{
    write("a.zov", "class a\nlabel main\nmov $d0,3\nret\n");
    write("b.zov", "class b\nlabel other\nmov $d0,4\nret\n");
    kq_tzov *a = kq_zov_compile("a.zov");
    kq_tzov *b = kq_zov_compile("b.zov");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Writes both loaded classes into one file. They were compiled apart and so are freed as two
    // groups, but loading the file brings them back as one.
    ASSERT_EQ(kq_zov_saveall("ab.zox"), 0);
    kq_zov_freelink(a);
    kq_zov_freelink(b);
    ASSERT_EQ(kq_zov_getnbclass(), 0);
    // Loaded just to prove that the file holds a group of two; without that the final count of
    // classes would say nothing about the second one. It is freed before the run so that the count
    // starts from 0.
    kq_tzov *probe = kq_zov_load("ab.zox");
    ASSERT_NE(probe, nullptr);
    ASSERT_EQ(kq_zov_getnblink(probe), 2) << "one file, one group of two";
    kq_zov_freelink(probe);
    rebase();

    // The filter is moved to the second extension, which leaves "ab.zox" as row 0. The choice
    // takes until frame at + 8, so the pointer moves for the console start later than in the other
    // tests.
    file->row(chooseextension(at + 1, 2), 0);
    closeconsole(at + 40, at + 12);
    int d = 0;
    EXPECT_EQ(kq_tolvenar_runzov("main", &d, nullptr, nullptr), 0);
    // 3 comes from "main" in class a; the label of class b would have given 4.
    EXPECT_EQ(d, 3);
    EXPECT_EQ(kq_zov_getnbclass(), 0);
}

TEST_F(kq_tolvenarrun, load_compiles_a_source_and_loads_a_class_file)
{
    write("a.zov", "label main\nreturn\n");
    kq_tzov *a = kq_zov_compile("a.zov");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(kq_zov_save(a, "a.zox"), 0);
    kq_zov_freelink(a);
    write("bad.zov", "label main\nnosuchinstruction 1,2,3\n");
    // Placed after the save above, whose lasting blocks would otherwise be counted against the
    // loads below.
    rebase();

    file->row(at + 1, 0); // "a.zov"
    kq_tzov *cls = kq_tolvenar_loadzov();
    ASSERT_NE(cls, nullptr);
    // An address of 0 is valid for a label at the very start, so the check is for not negative.
    EXPECT_GE(kq_zov_getlabeladress(cls, "main"), 0);
    kq_zov_freelink(cls);

    fresh();
    file->row(chooseextension(at + 1, 2), 0); // "a.zox"
    cls = kq_tolvenar_loadzov();
    ASSERT_NE(cls, nullptr);
    kq_zov_freelink(cls);

    fresh();
    file->row(at + 1, 1); // "bad.zov"
    // A load that succeeds opens no console, so the two before this one plan no "Close"; the
    // failed compile does and needs it.
    closeconsole(at + 30, at + 8);
    const int frames = host->framesbegun;
    EXPECT_EQ(kq_tolvenar_loadzov(), nullptr);
    EXPECT_GT(host->framesbegun - frames, 25) << "the console shows the compiler's messages";
    EXPECT_EQ(kq_zov_getnbclass(), 0);
}

// At file level because the help lend is a plain function pointer and can carry no state. The test
// clears it before each part that checks it.
std::vector<std::string> browsed;
int browse(const char *path)
{
    browsed.emplace_back(path);
    return 0;
}

TEST_F(kq_tolvenarrun, help_reads_the_archive_beside_the_program_once_else_asks)
{
    kq_tolvenar_sethelplend(browse);
    browsed.clear();
    // No archive: the selector for "hlp"; cancelled, nothing is browsed.
    write("other.hlp", "x");
    file->cancel(at + 1);
    EXPECT_EQ(kq_tolvenar_browsehelp(), 0);
    EXPECT_TRUE(browsed.empty());
    fresh();
    file->row(at + 1, 0);
    EXPECT_EQ(kq_tolvenar_browsehelp(), 0);
    EXPECT_EQ(browsed, std::vector<std::string>{"other.hlp"});

    // An empty archive counts as none; a full one is kept in memory once.
    fs::create_directories(root / "doc");
    // "doc" lies next to "tree", the current directory, which is why the archive is known as
    // "../doc/tolvenar.hlp" below.
    std::ofstream(root / "doc" / "tolvenar.hlp", std::ios::binary) << "";
    fresh();
    file->cancel(at + 1);
    browsed.clear();
    EXPECT_EQ(kq_tolvenar_browsehelp(), 0);
    EXPECT_TRUE(browsed.empty());
    std::ofstream(root / "doc" / "tolvenar.hlp", std::ios::binary) << "archive";
    // Taken before both browses: an unchanged count at the end shows that neither of them ran a
    // dialog.
    const int frames = host->framesbegun;
    EXPECT_EQ(kq_tolvenar_browsehelp(), 0);
    void *first = nullptr;
    int size = 0;
    kq_filememory_getbuffer("../doc/tolvenar.hlp", &first, &size);
    // The seven bytes of "archive", so the copy in memory is the full file and not the empty one
    // written before it.
    EXPECT_EQ(size, 7);
    // With the file gone, the next browse can succeed only from memory, and the equal buffer
    // addresses show that no second copy was made.
    fs::remove(root / "doc" / "tolvenar.hlp");
    EXPECT_EQ(kq_tolvenar_browsehelp(), 0) << "the copy in memory stands for the file";
    void *second = nullptr;
    kq_filememory_getbuffer("../doc/tolvenar.hlp", &second, &size);
    EXPECT_EQ(second, first);
    EXPECT_EQ(host->framesbegun, frames) << "no selector";
    EXPECT_EQ(browsed, (std::vector<std::string>{"../doc/tolvenar.hlp", "../doc/tolvenar.hlp"}));
    // A single uninstall must be enough; an archive installed by both browses would still be there
    // afterwards.
    kq_filememory_uninstall("../doc/tolvenar.hlp");
    EXPECT_EQ(kq_filememory_isinstalled("../doc/tolvenar.hlp"), 0) << "one memory file";

    // Unlent, browsing does nothing.
    kq_tolvenar_sethelplend(nullptr);
    // The archive is there again, so nothing being browsed comes from the missing lend and not
    // from a missing file.
    std::ofstream(root / "doc" / "tolvenar.hlp", std::ios::binary) << "archive";
    browsed.clear();
    EXPECT_EQ(kq_tolvenar_browsehelp(), 0);
    EXPECT_TRUE(browsed.empty());
    kq_filememory_uninstall("../doc/tolvenar.hlp");
}

// On the 1024 by 768 screen used below these leave 1024 - 172 - 180 = 672 pixels across and 768 -
// 73 - 72 = 623 down, with the top left corner at 172, 73.
void margins(int *top, int *bottom, int *left, int *right)
{
    *top = 73, *bottom = 72, *left = 172, *right = 180;
}

TEST_F(kq_tolvenarrun, a_centre_editor_keeps_one_reference_and_fits_the_margins)
{
    kq_ttolvenareditorlend lend{};
    lend.getmargins = margins;
    kq_tolvenar_seteditorlend(&lend);
    // The screen mode and the host's window get the same size, as the expected columns and rows
    // follow from it.
    kq_screen_setmode(1024, 768, 32, -1, "opengl1");
    host->setwindow(1024, 768);
    kq_twbtexteditor *a = kq_winbox_texteditornew();
    kq_twbtexteditor *b = kq_winbox_texteditornew();
    kq_winbox_texteditorinsertline(a, "line", 0, -1, -1);
    struct {
        kq_twbtexteditor **slot;
        int (*set)(kq_twbtexteditor *);
        int centre;
    } const slots[] = {{&ptr_ttolvenar.maintexteditor, kq_tolvenar_setmaintexteditor, 2},
                       {&ptr_ttolvenar.doctexteditor, kq_tolvenar_setdoctexteditor, 4}};
    for (const auto &s : slots) {
        // 1 is neither of the expected modes, 2 and 4, so the setter itself must have made the
        // change.
        ptr_ttolvenar.centremode = 1;
        EXPECT_EQ(s.set(a), 0);
        EXPECT_EQ(*s.slot, a);
        EXPECT_EQ(ptr_ttolvenar.centremode, s.centre);
        EXPECT_EQ(kq_winbox_texteditorgetref(a), 1);
        // Setting the document that is already in the slot must neither add a reference nor lose
        // the one held.
        EXPECT_EQ(s.set(a), 0);
        EXPECT_EQ(kq_winbox_texteditorgetref(a), 1) << "the same document keeps its count";
        ASSERT_NE(a->view.window, nullptr);
        EXPECT_EQ(a->view.columns, 78);
        EXPECT_EQ(a->view.rows, 47);
        EXPECT_EQ(a->view.flags, 7);
        EXPECT_EQ(a->view.window->posx, 172);
        EXPECT_EQ(a->view.window->posy, 73);
        EXPECT_EQ(s.set(b), 0);
        EXPECT_EQ(*s.slot, b);
        EXPECT_EQ(kq_winbox_texteditorgetref(a), 0) << "the old one drops one reference";
        EXPECT_EQ(a->view.window, nullptr) << "and its view";
        EXPECT_EQ(a->crunch, 2);
        EXPECT_EQ(kq_winbox_texteditorgetref(b), 1);
        kq_winbox_texteditorrelease(b);
        kq_winbox_texteditorfree(b);
        *s.slot = nullptr;
    }
    kq_winbox_texteditorfree(a);
    kq_winbox_texteditorfree(b);
    // The slots and the centre mode are global state that this test wrote directly, so they go
    // back to their defaults for the next one.
    ptr_ttolvenar = kq_ttolvenar{};
}

TEST_F(kq_tolvenarrun, the_top_window_is_drawn_when_there_is_one)
{
    ptr_ttolvenar.topwindow = nullptr;
    // The same fill is used before both displays, so the two checksums can be compared.
    fillscreen(3);
    const uint32_t before = screencrc();
    kq_tolvenar_displaytopwindow();
    EXPECT_EQ(screencrc(), before) << "nothing without a top window";
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Top", 100, 20, nullptr, 0, 0, 0);
    ptr_ttolvenar.topwindow = kq_winbox_windowcreate("Top", b, nullptr, kq_wbwindow_flagnone, 0, 0);
    ASSERT_NE(ptr_ttolvenar.topwindow, nullptr);
    // Filled again once the window exists, so that a different checksum can come from the display
    // call alone.
    fillscreen(3);
    kq_tolvenar_displaytopwindow();
    EXPECT_NE(screencrc(), before);
    kq_winbox_windowkill(ptr_ttolvenar.topwindow);
    // The global must not keep pointing at the window just killed, since
    // kq_tolvenar_displaytopwindow() draws whatever is set here.
    ptr_ttolvenar.topwindow = nullptr;
    kq_scratchbuffer_purge();
}

} // namespace
