/*
 * Checks how classes are read from and written to files in the project directory, looking at the
 * files, the stored texts and object code, the recompile flags and the console lines. A class
 * without a zox name uses a text file under its own name. With a zox name it uses that file for
 * object code, and a text file only if it also has a location. Tests clear the captured console
 * just before a call whose output they compare line by line.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_baseedbasic.h"
#include "kq_baseedbuild.h"
#include "kq_base.h"
#include "kq_mem.h"
#include "kq_testbasic.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_texteditor.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

class kq_baseedbasicfiletest : public kq_testproject {
protected:
    static int add(const char *name, const std::string &text) { return kq_testbasic_add(name, text); }
    static void write(const fs::path &p, const std::string &text)
    {
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string read(const fs::path &p)
    {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    static std::string text(int n) { return kq_testbasic_text(n); }
    // Hands the class a heap copy of its own, since the string passed in may be gone as soon as
    // the call returns.
    void code(int n, const std::string &bytes)
    {
        kq_baseed_basicsetobject(n, static_cast<int>(bytes.size()),
                                 kq_mem_copyalloc(bytes.data(), static_cast<int>(bytes.size())));
    }
    // The string is built from the stored size, so zero bytes inside the code do not cut it short.
    // A class without object code reads as an empty string.
    std::string code(int n)
    {
        int size = 0;
        void *bytes = nullptr;
        kq_baseed_basicgetobject(n, &size, &bytes);
        return bytes != nullptr ? std::string(static_cast<char *>(bytes), static_cast<size_t>(size)) : "";
    }
};

TEST_F(kq_baseedbasicfiletest, import_all_flags_only_changed_texts_and_warns_of_missing_files)
{
    const int same = add("same.zov", "label a\nend 0");
    const int changed = add("changed.zov", "label a\nend 0");
    const int missing = add("missing.zov", "keep me");
    const int both = add("both.zov", "old");
    kq_baseed_basicsetzoxname(both, "both.zox");
    kq_baseed_basicsetlocation(both, "src/both.txt");
    fs::create_directories(dir / "src");
    // The file has no final newline, yet it must count as equal to the stored text; only the 0
    // turned into 1 in changed.zov may set the flag.
    write(dir / "same.zov", "label a\nend 0");
    write(dir / "changed.zov", "label a\nend 1");
    write(dir / "both.zox", "ZOVXcode");
    write(dir / "src" / "both.txt", "new");
    capture.console.clear();
    EXPECT_EQ(kq_baseed_basicimportall(), 0);
    // The object code is read before the text. The text line names the class, both.zov, although
    // the bytes come from src/both.txt.
    EXPECT_EQ(capture.console, (Lines{"", "Importing all basic...", "Importing same.zov...", "Importing changed.zov...",
                                      "Importing missing.zov...", "Warning, file not found!", "Importing both.zox...",
                                      "Importing both.zov..."}));
    EXPECT_EQ(kq_baseed_basicgetflagrecompile(same), 0);
    EXPECT_EQ(kq_baseed_basicgetflagrecompile(changed), 1);
    EXPECT_EQ(text(changed), "label a\nend 1\n");
    EXPECT_EQ(kq_baseed_basicgetflagrecompile(missing), 0);
    // A missing file gives a warning but neither empties the text nor marks the class, and the
    // import goes on with the next one.
    EXPECT_EQ(text(missing), "keep me\n");
    EXPECT_EQ(code(both), "ZOVXcode");
    EXPECT_EQ(text(both), "new\n");
    EXPECT_STREQ(kq_winbox_texteditorgetname(kq_baseed_getindexedbasic(both)), "both.zov") << "the old name kept";
    EXPECT_EQ(kq_baseed_basicgetflagrecompile(both), 1);
}

TEST_F(kq_baseedbasicfiletest, a_missing_zox_file_keeps_the_object_code)
{
    const int n = add("a.zov", "x");
    kq_baseed_basicsetzoxname(n, "gone.zox");
    code(n, "OLD");
    capture.console.clear();
    kq_baseed_basicimport(n);
    // The class has a zox name but no location, so no import of a.zov is tried. A single import
    // also prints no heading, unlike the import of all.
    EXPECT_EQ(capture.console, (Lines{"Importing gone.zox...", "Warning, file not found!"}));
    EXPECT_EQ(code(n), "OLD");
}

TEST_F(kq_baseedbasicfiletest, export_writes_text_and_object_code_by_the_zox_name_and_location)
{
    // The four classes cover the cases in turn: no zox name writes the text; a zox name alone
    // writes only the code; a zox name with a location writes both; a zox name without object code
    // or location writes nothing and prints no line.
    add("text.zov", "plain");
    const int zoxonly = add("zoxonly.zov", "not written");
    kq_baseed_basicsetzoxname(zoxonly, "zoxonly.zox");
    code(zoxonly, "CODE1");
    const int both = add("both.zov", "both text");
    kq_baseed_basicsetzoxname(both, "both.zox");
    kq_baseed_basicsetlocation(both, "both.txt");
    code(both, "CODE2");
    const int nocode = add("nocode.zov", "none");
    kq_baseed_basicsetzoxname(nocode, "nocode.zox");
    capture.console.clear();
    EXPECT_EQ(kq_baseed_basicexportall(), 0);
    EXPECT_EQ(capture.console, (Lines{"", "Exporting all basic...", "Exporting text.zov...", "Exporting zoxonly.zox...",
                                      "Exporting both.zov...", "Exporting both.zox..."}));
    EXPECT_EQ(read(dir / "text.zov"), "plain");
    EXPECT_FALSE(fs::exists(dir / "zoxonly.zov"));
    EXPECT_EQ(read(dir / "zoxonly.zox"), "CODE1");
    EXPECT_EQ(read(dir / "both.txt"), "both text");
    // The location replaces the class name as the file name, so the text must not turn up under
    // both.zov as well.
    EXPECT_FALSE(fs::exists(dir / "both.zov"));
    EXPECT_EQ(read(dir / "both.zox"), "CODE2");
    EXPECT_FALSE(fs::exists(dir / "nocode.zox"));
    EXPECT_FALSE(fs::exists(dir / "nocode.zov"));
}

TEST_F(kq_baseedbasicfiletest, a_zox_export_that_cannot_be_written_keeps_the_old_file)
{
    const int n = add("a.zov", "x");
    write(dir / "a.zox", "OLDCODE");
    // The save's temporary file cannot be made: a directory stands there.
    fs::create_directories(dir / "a.zox.tmp");
    kq_baseed_basicsetzoxname(n, "a.zox");
    kq_baseed_basicsetlocation(n, "a.txt");
    code(n, "NEWCODE");
    kq_baseed_basicexport(n);
    // The old content must survive whole, so a.zox may not be opened for writing before the
    // temporary file is complete.
    EXPECT_EQ(read(dir / "a.zox"), "OLDCODE");
}

TEST_F(kq_baseedbasicfiletest, an_exported_text_read_back_is_equal_and_sets_no_flag)
{
    const int n = add("a.zov", "label a\n  end 0");
    kq_winbox_texteditorencrypt(kq_baseed_getindexedbasic(n), "pw");
    // Taken after the encryption, so the comparisons below are between scrambled texts.
    const std::string stored = text(n);
    kq_baseed_basicexport(n);
    // The file lacks the final newline that text() adds, so one is appended before comparing. The
    // export does not decrypt, which is why the import can find the text unchanged without a
    // password.
    EXPECT_EQ(read(dir / "a.zov") + "\n", stored) << "the text as stored, scrambled";
    kq_baseed_basicimport(n);
    EXPECT_EQ(kq_baseed_basicgetflagrecompile(n), 0);
    EXPECT_EQ(text(n), stored);
}

} // namespace
