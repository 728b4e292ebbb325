/*
 * Drives the modal file selector with input scripted by frame number, then checks the returned
 * path, the current directory, the disk and the console. The fixture builds a fresh directory tree
 * for each test and measures where the dialogs will open. Helpers such as press, row and answer
 * queue events and return a later frame, so nested calls read from the inside out. A script has to
 * be complete, down to the click that closes the dialog, before run() opens it. Other tests call
 * the listing, sorting and row-building functions directly, without a dialog.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_xarray.h"

namespace fs = std::filesystem;

namespace {

constexpr int hostreturn = 40, hostbackspace = 42;
constexpr int left = 1, middle = 2;

// Client units of the dialog's controls.
struct kq_tunits {
    int x, y;
};
// A unit is two pixels, and press() aims 4 pixels further in: selectbutton is hit at 2 * 221 + 4 =
// 446 and 2 * 177 + 4 = 358 from the client's corner.
constexpr kq_tunits selectbutton{221, 177}, cancelbutton{272, 177}, parentbutton{264, 16},
    createdirbutton{264, 29}, createfilebutton{264, 42}, deletebutton{264, 55}, restorebox{259, 144},
    absolutebox{259, 151}, extensionlist{252, 161};
// The nested dialogs, centred: the text editor's input and "Ok", the request's "Ok" and "Cancel".
constexpr kq_tunits nameinput{2, 2}, nameok{2, 14}, requestok{2, 60}, requestcancel{256, 60};

// Takes ownership and frees the array, so it must not be used afterwards. A null list becomes
// "(null)", which keeps it distinct from an empty one.
std::vector<std::string> names(kq_txarray *a)
{
    if (a == nullptr)
        return {"(null)"};
    std::vector<std::string> v;
    for (int i = 0; i < kq_xarray_getnbcell(a); i++)
        v.emplace_back(static_cast<const char *>(kq_xarray_getcell(a, i, 0)));
    kq_xarray_free(a);
    return v;
}

// The caller owns the result; the tests hand it on to names(), which frees it.
kq_txarray *cells(const std::vector<std::string> &v)
{
    kq_txarray *a = kq_xarray_newarray(kq_winbox_filenamesize);
    for (const std::string &s : v)
        kq_str_copy(static_cast<char *>(kq_xarray_insertcellend(a)), s.c_str());
    return a;
}

// Gives the two-argument comparison the signature kq_xarray_sort calls; the context pointer is
// ignored.
int compare(const void *a, const void *b, void *)
{
    return kq_winbox_sortfileselect(static_cast<const char *>(a), static_cast<const char *>(b));
}

// Frame numbers count from 1 again for each run(), also for a second run in the same test. The
// pointer for a click in frame 1 is set in frame 0.
class kq_winboxfileselect : public kq_winboxtest {
protected:
    kq_winboxfileselect() : kq_winboxtest(1500) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        saved = fs::current_path();
        // TMPDIR has to be set. The test's name keeps the trees of different tests apart, and
        // remove_all clears what an earlier run left behind.
        root = fs::path(std::getenv("TMPDIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root / "volumes" / "disk");
        fs::create_directories(root / "tree");
        // The volumes directory stands in for the volume root, so its one entry "disk" is listed
        // as "disk:", next to "root:".
        kq_driver_setvolumeroot((root / "volumes").c_str());
        chdir("tree");
        // The skins the nested windows and pop-ups unpack at their first blit stay unpacked.
        kq_bitmap_decrunch(ptr_twinbox.mainmenu);
        kq_bitmap_decrunch(ptr_twinbox.submenuselect);
        // These sizes must match those of the real dialogs, or the centred positions and with them
        // the scripted clicks would be off.
        file = place(319, 190);
        text = place(264, 26);
        request = place(286, 72);
        kq_scratchbuffer_purge();
        // Counted last, so that what the unpacked skins and the probes leave allocated is already
        // part of the baseline.
        blocks = liveblocks();
    }
    void TearDown() override
    {
        // Leaves the tree before it is deleted further down.
        fs::current_path(saved);
        kq_driver_setvolumeroot(nullptr);
        std::error_code e;
        // A directory without read permission can't be emptied, so the rights come back before
        // remove_all. The error code keeps this from throwing in tests that have no "locked".
        fs::permissions(root / "tree" / "locked", fs::perms::owner_all, e);
        fs::remove_all(root, e);
        kq_winboxtest::TearDown();
    }
    void chdir(const char *sub)
    {
        // The path is passed with a closing slash, the form that cwd() and tree() are compared in.
        kq_file_setcurrentdirectory(((root / sub).string() + "/").c_str());
    }
    static void write(const fs::path &p, size_t bytes)
    {
        std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
    }
    std::string cwd()
    {
        char b[kq_winbox_pathsize];
        kq_file_getcurrentdirectory(b);
        return b;
    }
    std::string tree()
    {
        return (root / "tree").string() + "/";
    }
    // The client's top-left corner of a centred dialog of these units.
    kq_tunits place(int ux, int uy)
    {
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", ux, uy, nullptr, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Probe", b, nullptr, kq_wbwindow_flagnone, -1, -1);
        EXPECT_NE(w, nullptr);
        if (w == nullptr)
            return {};
        const kq_tunits at{w->posx + w->bordersize, w->posy + w->headsize};
        kq_winbox_windowkill(w);
        return at;
    }
    // Uses three frames: the pointer moves in n - 1, the button goes down in n and up in n + 1.
    void click(int n, int x, int y, int button = left)
    {
        host->pointer(n - 1, x, y);
        host->button(n, button, true);
        host->button(n + 1, button, false);
    }
    // A click on a control of a dialog; the next free frame.
    int press(int n, const kq_tunits &dialog, const kq_tunits &control)
    {
        click(n, dialog.x + 2 * control.x + 4, dialog.y + 2 * control.y + 4);
        // A press at 1 releases at 2 and returns 4. The next click then moves its pointer in frame
        // 3, after the release.
        return n + 3;
    }
    // "Select" reaches under "Cancel": a click on the part that is Cancel's alone.
    int cancel(int n)
    {
        const int bw = kq_winbox_picturesizex(ptr_twinbox.button) + 3;
        // "Select" ends at 442 + bw + 88 and "Cancel" at 544 + bw + 80, with 8 pixels to a
        // character. The middle of the free part is therefore 577 + bw.
        const int from = 2 * selectbutton.x + bw + 8 * static_cast<int>(std::strlen("  Select   ")) + 1;
        const int to = 2 * cancelbutton.x + bw + 8 * static_cast<int>(std::strlen("  Cancel  "));
        click(n, file.x + (from + to) / 2, file.y + 2 * cancelbutton.y + 4);
        return n + 3;
    }
    // A click on row r of the list.
    int row(int n, int r, int button = left)
    {
        // Rows are 12 pixels high and the first is hit 34 pixels below the client's top, so row 2
        // is hit at 58.
        click(n, file.x + 4 + 3 + 5, file.y + 26 + 3 + 12 * r + 5, button);
        return n + 3;
    }
    // A name typed into the text editor dialog, then its "Ok".
    int answer(int n, const std::string &name)
    {
        // press() returns n + 3; taking 2 off puts the first character in n + 1, the frame of the
        // release. For "new" the letters fall in n + 1 to n + 3, Return in n + 4 and the press on
        // "Ok" in n + 6.
        n = press(n, text, nameinput) - 2;
        for (char c : name)
            host->text(n++, std::string(1, c).c_str());
        host->key(n++, hostreturn, true);
        return press(n + 1, text, nameok);
    }
    // Returns when the script has closed the dialog. The clicks are worked out for a centred
    // window, although 7 and 9 are passed here.
    std::string run(const char *extensions, const char *typed = "")
    {
        char path[kq_winbox_pathsize];
        kq_str_copy(path, typed);
        kq_winbox_fileselect("Open", extensions, path, 7, 9);
        return path;
    }
    fs::path saved, root;
    kq_tunits file{}, text{}, request{};
};

TEST_F(kq_winboxfileselect, the_replacement_sort_gives_the_insertion_sort_order)
{
    const std::vector<std::vector<std::string>> cases = {
        {"b", "A", "a", "B", "c", "a"},
        {"zeta.zov", "Alpha.zov", "alpha.ZOV", "ALPHA.zov", "beta", "Beta", "be", "b_", "b0", "B"},
        {"x"},
        {},
        {"same", "SAME", "Same", "sAme", "samE"},
    };
    for (const auto &c : cases) {
        kq_txarray *insertion = cells(c);
        char scratch[kq_winbox_filenamesize];
        // The general array sort serves as the reference, using the same comparison as the
        // selector.
        kq_xarray_sort(insertion, compare, scratch, nullptr);
        kq_txarray *replacement = cells(c);
        kq_winbox_sortfilenames(replacement);
        EXPECT_EQ(names(replacement), names(insertion)) << (c.empty() ? "" : c[0]);
    }
    kq_txarray *a = cells({"b", "A", "a", "B", "c", "a2", "a"});
    kq_winbox_sortfilenames(a);
    // Case is ignored and equal names come out in reverse order of entry: "A", "a", "a" went in
    // and "a", "a", "A" come out; likewise "b", "B" gives "B", "b".
    EXPECT_EQ(names(a), (std::vector<std::string>{"a", "a", "A", "a2", "B", "b", "c"}));
}

TEST_F(kq_winboxfileselect, lists_are_null_for_nothing_and_empty_when_no_file_matches)
{
    // The tree is still empty here, so null means there are no entries at all. With files present
    // but none matching, as for "zoz" below, the list is an empty array instead.
    EXPECT_EQ(names(kq_winbox_getdir()), (std::vector<std::string>{"(null)"}));
    EXPECT_EQ(names(kq_winbox_getfile("*")), (std::vector<std::string>{"(null)"}));
    EXPECT_EQ(names(kq_winbox_getvol()), (std::vector<std::string>{"disk:", "root:"}));
    for (const char *f : {"b.zov", "a.ZOV", "c.zox", "noext", "d.zov.bak"})
        write(root / "tree" / f, 1);
    fs::create_directories(root / "tree" / "Sub");
    fs::create_directories(root / "tree" / "inner.zov");
    struct {
        const char *extension;
        // The extension is compared without case and is what follows the last dot, so "d.zov.bak"
        // is no "zov". An empty extension selects names without one, and the directory "inner.zov"
        // never counts as a file.
        std::vector<std::string> want;
    } cases[] = {
        {"zov", {"a.ZOV", "b.zov"}},
        {"ZoV", {"a.ZOV", "b.zov"}},
        {"zox", {"c.zox"}},
        {"zoz", {}},
        {"", {"noext"}},
        {"*", {"a.ZOV", "b.zov", "c.zox", "d.zov.bak", "noext"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(kq_winbox_getfile(c.extension)), c.want) << c.extension;
    EXPECT_EQ(names(kq_winbox_getdir()), (std::vector<std::string>{"inner.zov", "Sub"}));
    // Not installed: nothing at all.
    kq_tbitmap *logo = ptr_twinbox.logo;
    // A null logo is what these functions take as not installed. The pointer is put back before
    // the checks.
    ptr_twinbox.logo = nullptr;
    EXPECT_EQ(kq_winbox_getfile("*"), nullptr);
    EXPECT_EQ(kq_winbox_getdir(), nullptr);
    EXPECT_EQ(kq_winbox_getvol(), nullptr);
    char path[kq_winbox_pathsize] = "kept";
    kq_winbox_fileselect("Open", "*", path, 0, 0);
    ptr_twinbox.logo = logo;
    // The path is emptied even though no dialog was shown.
    EXPECT_STREQ(path, "");
    EXPECT_EQ(host->framesbegun, 0);
}

TEST_F(kq_winboxfileselect, rows_pad_names_to_column_51_and_show_sizes_in_whole_ko)
{
    const std::string n49(49, 'n'), n50(50, 'm'), n51(51, 'l'), n60(60, 'k');
    struct {
        // Sizes are divided by 1024 and rounded down: 1023 gives 0 Ko and 4095 gives 3 Ko.
        std::string name;
        size_t bytes;
    } files[] = {{"small", 1023}, {"two", 2048}, {"empty", 0}, {n49, 1024}, {n51, 4095}};
    for (const auto &f : files)
        write(root / "tree" / f.name, f.bytes);
    fs::create_directories(root / "tree" / n50);
    fs::create_directories(root / "tree" / n60);
    kq_txarray *dirs = kq_winbox_getdir();
    // Null lists are skipped. The directories are freed before the rows are read, so the rows must
    // hold their own text.
    kq_txarray *rows = kq_winbox_fileselectrows(dirs, nullptr, nullptr);
    kq_xarray_free(dirs);
    EXPECT_EQ(names(rows), (std::vector<std::string>{n60 + " Directory", n50 + " Directory"}));
    kq_txarray *d = kq_winbox_getdir(), *f = kq_winbox_getfile("*"), *v = kq_winbox_getvol();
    rows = kq_winbox_fileselectrows(d, f, v);
    // Directories come first, then files, then volumes. A name of 49 gets two blanks to reach
    // column 51, one of 50 gets one, and longer names still keep one blank before the detail.
    EXPECT_EQ(names(rows), (std::vector<std::string>{
                               n60 + " Directory",
                               n50 + " Directory",
                               "empty" + std::string(46, ' ') + "0 Ko",
                               n51 + " 3 Ko",
                               n49 + "  1 Ko",
                               "small" + std::string(46, ' ') + "0 Ko",
                               "two" + std::string(48, ' ') + "2 Ko",
                               "disk:" + std::string(46, ' ') + "Volume",
                               "root:" + std::string(46, ' ') + "Volume",
                           }));
    kq_xarray_free(d);
    kq_xarray_free(f);
    kq_xarray_free(v);
    char row[kq_winbox_pathsize];
    // A name of 511 characters comes out alone, without blank or detail, while an empty name still
    // gets its 51 blanks.
    kq_winbox_fileselectrow(row, std::string(511, 'z').c_str(), "Directory");
    EXPECT_EQ(std::string(row), std::string(511, 'z'));
    kq_winbox_fileselectrow(row, "", "Volume");
    EXPECT_EQ(std::string(row), std::string(51, ' ') + "Volume");
}

TEST_F(kq_winboxfileselect, the_filter_wins_over_a_typed_extension)
{
    // With no choice the first extension applies. The directory part is dropped and the name is
    // cut at its first dot, so "sub/deep/x.y.zox" becomes "x.zov". A matching extension keeps its
    // case, "*" leaves the name alone, and an empty name stays empty.
    struct {
        const char *extensions, *typed;
        int choice; // item of the drop list, 0 for none
        const char *want;
    } cases[] = {
        {"zov,zox,zoz,zoc", "name", 0, "name.zov"},
        {"zov,zox,zoz,zoc", "x.zox", 0, "x.zov"},
        {"zov,zox,zoz,zoc", "x.ZOV", 0, "x.ZOV"},
        {"zov,zox,zoz,zoc", "sub/deep/x.y.zox", 0, "x.zov"},
        {"zov,zox,zoz,zoc", "name", 3, "name.zoz"},
        {"zov,zox,zoz,zoc", "name.zov", 2, "name.zox"},
        {"*,pak", "name.txt", 0, "name.txt"},
        {"*,pak", "name.txt", 2, "name.pak"},
        {"zov", "", 0, ""},
    };
    for (const auto &c : cases) {
        int n = 1;
        if (c.choice > 0) {
            n = press(n, file, extensionlist);
            // The pop-up opens below the drop list; item k is one font row further down.
            const int px = file.x + 2 * extensionlist.x + 20;
            const int py = file.y + 2 * extensionlist.y + kq_winbox_picturesizey(ptr_twinbox.droplist) + 10 +
                           (c.choice - 1) * kq_winbox_getfontsizey(2) + 1;
            click(n + 1, px, py);
            // The item's click ends in n + 2, which leaves a frame free before the pointer moves
            // to "Select".
            n += 4;
        }
        press(n, file, selectbutton);
        EXPECT_EQ(run(c.extensions, c.typed), c.want) << c.typed << " " << c.choice;
        EXPECT_EQ(cwd(), tree());
    }
}

TEST_F(kq_winboxfileselect, cancel_empties_the_path_and_restore_dir_comes_back)
{
    fs::create_directories(root / "tree" / "a" / "b");
    // Into "a" by its row, then "Cancel".
    cancel(row(1, 0));
    EXPECT_EQ(run("*", "typed"), "");
    EXPECT_EQ(cwd(), tree() + "a/");
    // With "Restore dir" on the opening directory is current again.
    chdir("tree");
    // The box is ticked after "a" has been entered, yet the directory from the opening returns, so
    // it must be noted when the dialog opens. The next run shows that the tick does not carry
    // over.
    cancel(press(row(1, 0), file, restorebox));
    EXPECT_EQ(run("*", "typed"), "");
    EXPECT_EQ(cwd(), tree());
    // "Parent" and back down.
    chdir("tree/a/b");
    cancel(press(press(1, file, parentbutton), file, parentbutton));
    run("*");
    EXPECT_EQ(cwd(), tree());
}

TEST_F(kq_winboxfileselect, absolute_puts_the_current_directory_in_front_of_a_chosen_file)
{
    fs::create_directories(root / "tree" / "a" / "b");
    write(root / "tree" / "a" / "b" / "file", 10);
    // "Absolute", then "a", "b" and the file's row (row 0 in b: no directory there).
    row(row(row(press(1, file, absolutebox), 0), 0), 0);
    EXPECT_EQ(run("*"), tree() + "a/b/file");
    EXPECT_EQ(cwd(), tree() + "a/b/");
    // A plain choice gives the bare name.
    chdir("tree/a/b");
    row(1, 0);
    EXPECT_EQ(run("*"), "file");
}

TEST_F(kq_winboxfileselect, a_middle_click_copies_a_row_name_without_entering)
{
    fs::create_directories(root / "tree" / "dir");
    write(root / "tree" / "f.zov", 3);
    // Rows: dir, f.zov, disk:, root:.
    press(row(row(1, 0, middle), 2, middle), file, selectbutton);
    EXPECT_EQ(run("*"), "disk:");
    EXPECT_EQ(cwd(), tree());
    press(row(1, 0, middle), file, selectbutton);
    EXPECT_EQ(run("*"), "dir");
    EXPECT_EQ(cwd(), tree());
    // A volume's row changes volume: "disk:" lists the volume's directory.
    cancel(row(1, 2));
    run("*");
    EXPECT_EQ(cwd(), (root / "volumes" / "disk").string() + "/");
}

TEST_F(kq_winboxfileselect, create_writes_one_blank_and_never_overwrites)
{
    write(root / "tree" / "full", 5);
    // "Create file" on the existing file: the request, its "Ok", then "Cancel".
    int n = answer(press(1, file, createfilebutton), "full");
    // The extra frame gives the request time to open before its "Ok" is pressed.
    cancel(press(n + 1, request, requestok));
    EXPECT_EQ(run("*"), "");
    EXPECT_EQ(fs::file_size(root / "tree" / "full"), 5u);
    // Fatal, because the next checks index back from the end of the console.
    ASSERT_GE(capture.console.size(), 3u);
    EXPECT_EQ(capture.console[capture.console.size() - 2], "File allready exist.");
    EXPECT_EQ(capture.console.back(), "Ok.");
    // A new name: one byte, a blank; then a directory.
    n = answer(press(1, file, createfilebutton), "new");
    n = answer(press(n + 1, file, createdirbutton), "made");
    // "Select" with an empty path returns an empty one: creating an entry does not put its name in
    // the path.
    press(n + 1, file, selectbutton);
    EXPECT_EQ(run("*"), "");
    std::ifstream in(root / "tree" / "new", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), " ");
    EXPECT_TRUE(fs::is_directory(root / "tree" / "made"));
    // Under a directory that does not exist both fail quietly.
    n = answer(press(1, file, createfilebutton), "no/such/file");
    n = answer(press(n + 1, file, createdirbutton), "no/such/dir");
    cancel(n + 1);
    EXPECT_EQ(run("*"), "");
    EXPECT_FALSE(fs::exists(root / "tree" / "no"));
}

TEST_F(kq_winboxfileselect, delete_asks_and_removes_the_named_entry)
{
    fs::create_directories(root / "tree" / "dir");
    write(root / "tree" / "f", 3);
    struct {
        int row; // the middle click names it
        bool ok;
        const char *gone;
        bool removed;
    } cases[] = {{1, false, "f", false}, {1, true, "f", true}, {0, true, "dir", true}};
    for (const auto &c : cases) {
        const int n = press(row(1, c.row, middle), file, deletebutton);
        cancel(press(n + 1, request, c.ok ? requestok : requestcancel));
        run("*");
        EXPECT_EQ(fs::exists(root / "tree" / c.gone), !c.removed) << c.gone << " " << c.ok;
        EXPECT_EQ(capture.console[capture.console.size() - 2], std::string("Do you want to delete ") + c.gone + "?");
        EXPECT_EQ(capture.console.back(), c.ok ? "Ok." : "Cancel.");
    }
    // A name that is nowhere: asked, and nothing else.
    const int n = press(1, file, deletebutton);
    cancel(press(n + 1, request, requestok));
    run("*", "ghost");
    EXPECT_EQ(capture.console[capture.console.size() - 2], "Do you want to delete ghost?");
    // An empty path: "Delete" does nothing.
    const size_t lines = capture.console.size();
    cancel(press(1, file, deletebutton));
    run("*");
    EXPECT_EQ(capture.console.size(), lines);
}

TEST_F(kq_winboxfileselect, a_vanished_directory_lists_only_the_volumes)
{
    fs::create_directories(root / "tree" / "gone");
    chdir("tree/gone");
    // Removed only after it has become current, which leaves the process in a directory that no
    // longer has a name.
    fs::remove(root / "tree" / "gone");
    EXPECT_EQ(kq_winbox_getdir(), nullptr);
    EXPECT_EQ(kq_winbox_getfile("*"), nullptr);
    // Row 0 is the volume "disk:"; then up from it and out.
    cancel(press(row(1, 0), file, parentbutton));
    // Entering "disk:" and going up once ends in the volume root itself.
    EXPECT_EQ(run("*"), "");
    EXPECT_EQ(cwd(), (root / "volumes").string() + "/");
}

TEST_F(kq_winboxfileselect, an_unreadable_directory_lists_only_the_volumes)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    fs::create_directories(root / "tree" / "locked" / "inside");
    write(root / "tree" / "locked" / "f", 1);
    // Execute permission alone allows entering the directory but not listing it. It holds a file
    // and a directory, so the null lists below can't come from its being empty.
    fs::permissions(root / "tree" / "locked", fs::perms::owner_exec);
    chdir("tree/locked");
    EXPECT_EQ(kq_winbox_getdir(), nullptr);
    EXPECT_EQ(kq_winbox_getfile("*"), nullptr);
    EXPECT_EQ(names(kq_winbox_getvol()), (std::vector<std::string>{"disk:", "root:"}));
    // Rows 0 and 1 are the volumes: row 2 is empty and takes nothing.
    press(row(1, 2), file, selectbutton);
    EXPECT_EQ(run("*", "kept"), "kept");
}

TEST_F(kq_winboxfileselect, an_edited_current_directory_is_entered)
{
    fs::create_directories(root / "tree" / "a");
    const std::string target = tree() + "a/";
    // The click lands on the directory field. The first backspace goes into frame 2, and one per
    // character of the old path clears it before the new one is typed.
    int n = press(1, file, {2, 3}) - 2;
    for (size_t k = 0; k < tree().size(); k++)
        host->key(n++, hostbackspace, true);
    for (char c : target)
        host->text(n++, std::string(1, c).c_str());
    host->key(n++, hostreturn, true);
    cancel(n + 2);
    EXPECT_EQ(run("*"), "");
    EXPECT_EQ(cwd(), target);
}

} // namespace
