// The help browser over archives made as the help generator makes them:
// an image holding the packed class "help.zoz".
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_file.h"
#include "kq_filevirtual.h"
#include "kq_help.h"
#include "kq_packfile.h"
#include "kq_sys.h"
#include "kq_scratchbuffer.h"
#include "kq_testfixtures.h"
#include "kq_testhelp.h"
#include "kq_tolvenar.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovtools.h"

namespace fs = std::filesystem;

namespace {

// The tests write -1 to this register before a run and read back what the script left there, which
// is how they see whether it ran.
constexpr int d1 = 3; // $d1

class kq_help : public kq_testhelpconsole {
protected:
    void SetUp() override
    {
        kq_testhelpconsole::SetUp();
        // Keeps the registers past the help class.
        std::ofstream("keep.zov") << "class keep\nlabel main\nret\n";
        // Held from SetUp to TearDown, so the class outlives whatever a test makes the browser
        // compile and free.
        kept = kq_zov_compile("keep.zov");
        ASSERT_NE(kept, nullptr);
    }
    // Undoes SetUp in reverse: the kept class goes first, while the base fixture is still up.
    void TearDown() override
    {
        kq_zov_freelink(kept);
        kq_testhelpconsole::TearDown();
    }
    // An archive whose script sets $d1 to the size of the archive's
    // "page.txt" as the file layer sees it while the script runs.
    static void archive(const char *name)
    {
        // "twelve bytes" is 12 characters long, so $d1 becomes 12 when the script runs with its
        // archive mounted. A failed ASSERT here returns from this helper alone; the calling test
        // goes on.
        ASSERT_TRUE(kq_testhelp_archive(name,
                                        "class help\nimport tolvenarkq.kq_file\nlabel main\n"
                                        "$d1 = kq_file_getsize(string::\"page.txt\")\nret\n",
                                        {{"page.txt", "twelve bytes"}}));
    }
    // A file that cannot be opened gives an empty vector, not an error.
    static std::vector<char> bytes(const char *name)
    {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void put(const char *name, const std::vector<char> &b)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and a browse on the next line sees it whole.
        std::ofstream(name, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
    }
    kq_tzov *kept = nullptr;
};

TEST_F(kq_help, the_script_runs_with_its_archive_mounted_and_both_go_after)
{
    archive("doc.hlp");
    const int images = kq_filevirtual_getnbfilevirtual();
    const int classes = kq_zov_getnbclass();
    // The second pass runs on what the first one left: a class or an image still registered would
    // show in the counts or disturb the second mount.
    for (int pass = 0; pass < 2; pass++) {
        // -1 is neither the 12 of a mounted page nor the 0 that kq_file_getsize gives for a file
        // it cannot find, so the three outcomes stay apart.
        kq_zov_setvariableint(d1, -1);
        EXPECT_EQ(kq_help_browse("doc.hlp"), 0);
        EXPECT_EQ(kq_zov_getvariableint(d1), 12) << pass;
        EXPECT_EQ(kq_filevirtual_getnbfilevirtual(), images);
        EXPECT_EQ(kq_zov_getnbclass(), classes);
    }
    EXPECT_EQ(kq_file_getsize("page.txt"), 0) << "unmounted";
}

TEST_F(kq_help, a_missing_file_or_no_image_does_nothing)
{
    std::ofstream("plain.hlp") << "not an image at all";
    std::ofstream("empty.hlp") << "";
    archive("doc.hlp");
    std::vector<char> cut = bytes("doc.hlp");
    // Half an archive starts like a real image and then ends early, which takes the browser
    // further than the plain text file does.
    cut.resize(cut.size() / 2);
    put("cut.hlp", cut);
    const int images = kq_filevirtual_getnbfilevirtual();
    // Buffers cached by earlier calls would count as live blocks. Both purges run before this
    // count and again before the count in each round, so the numbers compare like with like.
    kq_sys_purgeall();
    kq_scratchbuffer_purge();
    const int blocks = liveblocks();
    for (const char *name : {"none.hlp", "empty.hlp", "plain.hlp", "", "cut.hlp"}) {
        capture.console.clear();
        kq_zov_setvariableint(d1, -1);
        EXPECT_EQ(kq_help_browse(name), 0);
        EXPECT_EQ(kq_filevirtual_getnbfilevirtual(), images) << name;
        EXPECT_EQ(kq_zov_getvariableint(d1), -1) << name;
        // The text file and the cut archive may put a message on the console; a missing file, an
        // empty file and an empty name must stay silent.
        if (std::string(name) != "plain.hlp" && std::string(name) != "cut.hlp") {
            EXPECT_TRUE(capture.console.empty()) << name;
        }
        kq_sys_purgeall();
        kq_scratchbuffer_purge();
        EXPECT_EQ(liveblocks(), blocks) << name;
    }
    EXPECT_EQ(kq_help_browse(nullptr), 0);
}

// The archive was taken as the newest image when the script ended: one the
// script mounted and left made the browser unmount that and keep the archive.
TEST_F(kq_help, the_browser_unmounts_its_archive_not_an_image_the_script_left_mounted)
{
    std::ofstream("own.txt") << "own";
    kq_filevirtual_createopen("own.img");
    ASSERT_EQ(kq_filevirtual_createaddfile("own.txt", "own.txt"), 0);
    kq_filevirtual_createclose("", 0);
    // With the source file gone, a size of 3 for own.txt at the end can come from the mounted
    // image and not from the directory.
    fs::remove("own.txt");
    ASSERT_TRUE(kq_testhelp_archive("doc.hlp",
                                    "class help\nimport tolvenarkq.kq_filevirtual\nlabel main\n"
                                    "kq_filevirtual_insert(string::\"own.img\",0,string::\"\",0)\nret\n",
                                    {{"page.txt", "twelve bytes"}}));
    const int images = kq_filevirtual_getnbfilevirtual();
    EXPECT_EQ(kq_help_browse("doc.hlp"), 0);
    // An ASSERT, because the delete below uses images as an index, which is valid only if one more
    // image than before is mounted.
    ASSERT_EQ(kq_filevirtual_getnbfilevirtual(), images + 1);
    EXPECT_EQ(kq_file_getsize("page.txt"), 0) << "the archive is gone";
    EXPECT_EQ(kq_file_getsize("own.txt"), 3) << "the script's image stays";
    // Indexes start at 0, so the image added after a count of images sits at that index: with 0
    // before, the script's image is number 0. The browser leaves it mounted, so the test removes
    // it.
    kq_filevirtual_delete(kq_filevirtual_getindexedfilevirtual(images));
}

// The IDE's "Browse help" reaches the browser through the lend.
TEST_F(kq_help, the_ide_browses_through_the_lent_browser)
{
    archive("doc.hlp");
    fs::create_directories(dir / ".." / "doc");
    // kq_tolvenar_browsehelp takes no name, so the archive is put where it looks: doc/tolvenar.hlp
    // beside the test's directory.
    fs::copy_file("doc.hlp", dir / ".." / "doc" / "tolvenar.hlp", fs::copy_options::overwrite_existing);
    kq_zov_setvariableint(d1, -1);
    EXPECT_EQ(kq_tolvenar_browsehelp(), 0);
    EXPECT_EQ(kq_zov_getvariableint(d1), 12);
    kq_filememory_uninstall("../doc/tolvenar.hlp");
    // This directory lies beside dir, not inside it, so the test clears it away itself.
    fs::remove_all(dir / ".." / "doc");
}

// The script functions of the generator, from a help script: document
// texts as written in the call (a variable gives its name), names and tags
// as string values.
TEST_F(kq_help, a_help_script_writes_its_document_through_the_script_functions)
{
    // The same variable goes through two kinds of parameter: textopen uses its value and creates
    // out.txt, while print writes the word "name". The comma and semicolon inside the quoted text
    // must not split the call's arguments.
    std::ofstream("doc.zov") << "class doc\nimport tolvenarkq.kq_help\nimport tolvenarkq.kq_str\ndim name,string\nlabel main\n"
                                "kq_str_copy(name,string::\"out.txt\")\n"
                                "kq_help_textopen(name)\n"
                                "kq_help_print(name,0,0,0,0)\n"
                                "kq_help_titl2(string::\"Setup\",255,0,0,0)\n"
                                "kq_help_print(string::\"a, b; c\",0,1,2,3)\n"
                                "kq_help_codes(string::\"x = 1\",255,0,0,0)\n"
                                "kq_help_pictr(string::\"p.png\")\n"
                                "kq_help_textclose()\nret\n";
    kq_tzov *cls = kq_zov_compile("doc.zov");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(kq_zov_execute(cls, kq_zov_getlabeladress(cls, "main"), 0, 0.0f, nullptr), 0);
    kq_zov_freelink(cls);
    const std::vector<char> out = bytes("out.txt");
    // The colours leave no trace in plain text. The index entry is 70 characters wide: 6 blanks,
    // "Setup", a blank, 56 dots, and " 1".
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "    name\n\nSetup\n=====\n    a, b; c\n    x = 1\n[Picture=p.png]\n==============\nDocument index\n"
              "==============\n      Setup " + std::string(56, '.') + " 1\n")
        << said();
}

// Cut and flipped archives: never a crash, a leak or an image left mounted.
TEST_F(kq_help, truncated_and_flipped_archives_leave_nothing_behind)
{
    archive("doc.hlp");
    const std::vector<char> whole = bytes("doc.hlp");
    // Past 64 bytes the seven cut lengths below are all different, shorter than the archive, and
    // free of underflow in the subtractions.
    ASSERT_GT(whole.size(), 64u);
    const int images = kq_filevirtual_getnbfilevirtual();
    const int classes = kq_zov_getnbclass();
    std::vector<std::vector<char>> inputs;
    for (size_t n : {size_t{1}, size_t{8}, size_t{16}, whole.size() / 3, whole.size() / 2, whole.size() - 5,
                     whole.size() - 1})
        inputs.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    // A fixed start value gives the same 24 flips on each run, so a failing index can be repeated.
    uint32_t seed = 12345;
    for (int k = 0; k < 24; k++) {
        std::vector<char> b = whole;
        seed = seed * 1664525u + 1013904223u;
        // Flips one bit: the remainder picks the byte, the top three bits of seed pick the bit, 0
        // to 7. The first step wraps at 32 bits to 87628868, whose top three bits are 0, so bit 0
        // of byte 87628868 % size changes.
        b[seed % b.size()] ^= static_cast<char>(1u << (seed >> 29));
        inputs.push_back(b);
    }
    for (size_t i = 0; i < inputs.size(); i++) {
        put("bad.hlp", inputs[i]);
        // A flipped bit may fall where the archive still runs, so neither the result nor $d1 is
        // checked, just what remains mounted or compiled.
        kq_help_browse("bad.hlp");
        EXPECT_EQ(kq_filevirtual_getnbfilevirtual(), images) << i;
        EXPECT_EQ(kq_zov_getnbclass(), classes) << i;
        kq_sys_purgeall();
    }
}

} // namespace
