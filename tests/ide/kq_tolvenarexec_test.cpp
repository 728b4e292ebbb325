/*
 * Exercises the executable compiler's settings object without opening its window: defaults,
 * serialised form, saving and loading, and the helpers that build names and list lines. The
 * fixture gives each test an emptied directory as current directory and a new settings object, so
 * bare file names such as "a.xcm" do not collide. Comparisons of whole settings go through their
 * serialised bytes, so "unchanged" means that writing them gives the same bytes again. edit()
 * supplies settings that differ from the defaults for the round trips, while old_settings() writes
 * an older layout by hand for the reader's version handling.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_field.h"
#include "kq_str.h"
#include "kq_stream.h"
#include "kq_streamchunck.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_texteditor.h"
#include "kq_tolvenarexec.h"
#include "kq_version.h"

namespace {

using bytes = std::vector<uint8_t>;

// Takes over the stream: the bytes are copied out first because p points into the stream's own
// buffer, then the stream is freed. A caller must not use or free it afterwards.
bytes bytes_of(kq_tstream *stream)
{
    const auto *p = static_cast<const uint8_t *>(kq_stream_getbuffer(stream));
    bytes b(p, p + kq_stream_getsize(stream));
    kq_stream_free(stream);
    return b;
}

// Writes the settings to a new stream, which bytes_of frees. The result is a snapshot: it stays as
// it was when exec is edited or reloaded later, so it can serve as the "before" value.
bytes settings_of(const kq_ttolvenarexec *exec)
{
    return bytes_of(kq_tolvenar_execwrite(exec));
}

// The reverse of bytes_of. The caller frees the result. An empty vector skips the copy and yields
// a stream with no content, which the shortest cut in the truncation test relies on.
kq_tstream *stream_of(const bytes &b)
{
    kq_tstream *s = kq_stream_new();
    if (!b.empty())
        std::memcpy(kq_stream_writebuffer(s, static_cast<int>(b.size())), b.data(), b.size());
    // Writing has moved on from the beginning, so the stream is put back to its start before a
    // reader gets it.
    kq_stream_start(s);
    return s;
}

// Binary mode keeps line-end translation out of the byte comparisons. A file that cannot be opened
// gives an empty vector.
bytes file_of(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies the editor's lines in order, empty ones included, so a trailing empty line counts in
// comparisons. A null text is taken as an empty line.
std::vector<std::string> lines_of(kq_twbtexteditor *doc)
{
    std::vector<std::string> out;
    for (int i = 0; i < kq_winbox_texteditorgetnbline(doc); i++) {
        char *t = nullptr;
        kq_winbox_texteditorgetline(doc, &t, nullptr, nullptr, i);
        out.emplace_back(t != nullptr ? t : "");
    }
    return out;
}

// Streams and files in a directory of each test's own.
class kq_tolvenarexectest : public kq_streamtest {
protected:
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    std::filesystem::path dir, saved;
    kq_ttolvenarexec *exec = nullptr;

    // The base fixture comes first. TMPDIR must be set, because its value goes straight into the
    // path. Leftovers of an earlier run are removed, and the old current directory is remembered
    // before the switch. The hooks are in place before the settings object is created.
    void SetUp() override
    {
        kq_streamtest::SetUp();
        const char *test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = std::filesystem::path(std::getenv("TMPDIR")) / "exec" / test;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        saved = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        hooks = new kq_testhooks(capture);
        exec = kq_tolvenar_execnew();
    }
    // Undoes SetUp in reverse: the settings object goes while the hooks still exist, and the
    // current directory is restored before the base fixture ends. It frees whatever exec points to
    // by then, so a test may replace the object.
    void TearDown() override
    {
        kq_tolvenar_execfree(exec);
        std::filesystem::current_path(saved);
        delete hooks;
        kq_streamtest::TearDown();
    }

    // Every key of every field given a value of its kind that is not its
    // default, an expert key added, both lists and the strings set.
    static void edit(kq_ttolvenarexec *e)
    {
        kq_str_copy(e->name, "my_game");
        e->targets = kq_tolvenar_execlinuxx64 | kq_tolvenar_execios;
        kq_str_copy(e->initfile, "main.zov");
        kq_str_copy(e->splashfile, "splash.bvf");
        kq_str_copy(e->packagefile, "game.dsk");
        kq_winbox_texteditordeleteallline(e->filelist);
        kq_winbox_texteditorappendline(e->filelist, "file(\"a.txt\",\"a.txt\")");
        // An empty last line is part of the test data: a save or load that trimmed it would fail
        // the comparisons of the file lists.
        kq_winbox_texteditorappendline(e->filelist, "");
        kq_winbox_texteditorappendline(e->sourcelist, "extra.c");
        // The control string decides how a value is changed. A "bool" is flipped, a "string" value
        // "x" in field 3 becomes "v3_x", and a 0 to 100 number in field 3 becomes 6. Keys with
        // another control, such as "separator", keep their value.
        for (int f = 0; f < kq_tolvenar_nbexecfield; f++) {
            kq_tfield *field = e->field[f];
            for (int k = 0; k < kq_field_getnbkey(field); k++) {
                const std::string control = kq_field_getindexedkeycontrol(field, k);
                const std::string value = kq_field_getindexedkeyvalue(field, k);
                if (control == "bool")
                    kq_field_setindexedkeyvalue(field, k, value == "1" ? "0" : "1");
                else if (control == "string")
                    kq_field_setindexedkeyvalue(field, k, ("v" + std::to_string(f) + "_" + value).c_str());
                else if (control == "int1limit(0,100)")
                    kq_field_setindexedkeyvalue(field, k, std::to_string(f + 3).c_str());
            }
        }
        // Inserted after the loop, so its value stays "42" and does not get the "v" prefix.
        kq_field_insertkey(e->field[kq_tolvenar_execfieldandroidc], "Expertkey", "42", "string");
    }
};

// Pins the byte layout of the stream's head, so a change of order or integer width fails here.
TEST_F(kq_tolvenarexectest, a_default_window_s_stream_starts_with_the_version_an_empty_name_and_no_target)
{
    const bytes b = settings_of(exec);
    ASSERT_GE(b.size(), 13u);
    // Integers are four bytes, high byte first: 0, 0, 0x31, 0x04 is version 12548. The name is a
    // length of 1 followed by its terminating zero, so the length counts that zero. Four zero
    // bytes for the targets bring the total to 4 + 5 + 4 = 13. The outer parentheses keep the
    // commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(bytes(b.begin(), b.begin() + 13), (bytes{0, 0, 0x31, 0x04, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(lines_of(exec->filelist),
              (std::vector<std::string>{"file(\"source\",\"target\")", "dir(\"source\",\"target\",0,0)"}));
    EXPECT_EQ(lines_of(exec->sourcelist), std::vector<std::string>{"main.c"});
}

TEST_F(kq_tolvenarexectest, the_fields_hold_their_titles_and_the_processor_keys_of_their_target)
{
    struct row {
        int field;
        const char *title;
        std::vector<std::string> keys;
    };
    const std::vector<row> rows = {
        {kq_tolvenar_execfieldlinuxppc, "Linux ppc options",
         {"Createexecutable", "FPU", "Altivec (VMX)", "G3", "G4", "G5", "Optimization"}},
        {kq_tolvenar_execfieldmacosx, "MacOsX options", {"Createexecutable", "FPU", "MMX", "SSE", "Optimization"}},
        {kq_tolvenar_execfieldlinuxcell, "Linux cell options",
         {"Createexecutable", "FPU", "Altivec", "SPE", "Optimization"}},
        {kq_tolvenar_execfieldios, "iOS options",
         {"Createexecutable", "FPU", "Thumb mode", "NEON", "ARMv6", "ARMv7", "Optimization"}},
        {kq_tolvenar_execfieldandroidb, "Android options 2",
         {"Url0", "Url1", "Progressbarpage", "Progressbar", "Targetfilevirtual"}},
    };
    for (const row &r : rows) {
        kq_tfield *f = exec->field[r.field];
        EXPECT_STREQ(kq_field_getname(f), r.title);
        std::vector<std::string> keys;
        // Collected by index, so the comparison covers the order and the number of the keys as
        // well as their names.
        for (int k = 0; k < kq_field_getnbkey(f); k++)
            keys.emplace_back(kq_field_getindexedkeyname(f, k));
        EXPECT_EQ(keys, r.keys) << r.title;
    }
    kq_tfield *ppc = exec->field[kq_tolvenar_execfieldlinuxppc];
    EXPECT_STREQ(kq_field_getnamedkeyvalue(ppc, "G3"), "1");
    EXPECT_STREQ(kq_field_getnamedkeycontrol(ppc, "Optimization"), "int1limit(0,100)");
    EXPECT_STREQ(kq_field_getnamedkeyvalue(ppc, "Optimization"), "50");
    kq_tfield *cell2 = exec->field[kq_tolvenar_execfieldlinuxcellb];
    EXPECT_STREQ(kq_field_getnamedkeyvalue(cell2, "Menuname"), "Product cell");
    // A separator is stored as a key like the others and takes up an index, here 8, so code that
    // walks a field by index meets it too.
    EXPECT_EQ(kq_field_getkeyindex(cell2, "--------- 0 ---------"), 8);
    EXPECT_STREQ(kq_field_getnamedkeycontrol(cell2, "--------- 0 ---------"), "separator");
}

TEST_F(kq_tolvenarexectest, a_flag_is_on_when_its_first_word_is_a_non_zero_decimal)
{
    kq_tfield *f = kq_field_new();
    // Only the first word counts: "2 and more" is on, while "0 1" is off in spite of the later 1.
    // Leading blanks are skipped, and a text that is no number, or no text, is off.
    const std::vector<std::pair<const char *, int>> cases = {
        {"1", 1}, {"0", 0}, {"2 and more", 1}, {" 7", 1}, {"abc", 0}, {"", 0}, {"0 1", 0}};
    for (const auto &[value, on] : cases) {
        kq_field_deleteall(f);
        kq_field_insertkey(f, "Createexecutable", value, "string");
        // The key was inserted with a capital C, so this also shows that the lookup ignores case.
        EXPECT_EQ(kq_tolvenar_execflag(f, "createexecutable"), on) << '"' << value << '"';
    }
    kq_field_deleteall(f);
    // With the key gone altogether the flag reads as off, not as an error.
    EXPECT_EQ(kq_tolvenar_execflag(f, "Createexecutable"), 0);
    kq_field_free(f);
}

TEST_F(kq_tolvenarexectest, saved_then_loaded_into_a_fresh_window_restores_all_and_saves_byte_for_byte)
{
    edit(exec);
    // Taken before the save, so the loaded object is compared with what went in and not with
    // something the save may have altered.
    const bytes before = settings_of(exec);
    ASSERT_EQ(kq_tolvenar_execsave(exec, "a.xcm"), 0);
    kq_ttolvenarexec *fresh = kq_tolvenar_execnew();
    ASSERT_EQ(kq_tolvenar_execload(fresh, "a.xcm"), 0);
    EXPECT_STREQ(fresh->settingsfile, "a.xcm");
    EXPECT_EQ(settings_of(fresh), before);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(fresh->field[kq_tolvenar_execfieldandroidc], "expertkey"), "42");
    EXPECT_EQ(lines_of(fresh->filelist), lines_of(exec->filelist));
    ASSERT_EQ(kq_tolvenar_execsave(fresh, "b.xcm"), 0);
    // Compares the files on disk, so the packing has to be repeatable as well: equal settings must
    // give equal files.
    EXPECT_EQ(file_of(dir / "b.xcm"), file_of(dir / "a.xcm"));
    // A second save keeps the first file as ".bak".
    ASSERT_EQ(kq_tolvenar_execsave(fresh, "b.xcm"), 0);
    EXPECT_EQ(file_of(dir / "b.xcm.bak"), file_of(dir / "a.xcm"));
    kq_tolvenar_execfree(fresh);
}

// What a writer of that version stored: no source list up to 12287, the
// gated second fields left out; the Linux x86 field holds "SSE" on and a
// key of its own.
bytes old_settings(int version)
{
    // The order here is the format: version, name, targets, three file names, the file list's
    // count and lines, then the fields in index order. The reader is given no marks between the
    // parts, so one item too many or too few shifts all that follows.
    kq_tstream *s = kq_stream_new();
    kq_stream_writeint(s, version);
    kq_stream_writestring(s, "old");
    kq_stream_writeint(s, 6);
    for (const char *t : {"i.zox", "s.bvf", "p.dsk"})
        kq_stream_writestring(s, t);
    kq_stream_writeint(s, 1);
    kq_stream_writestring(s, "file(\"x\",\"y\")");
    for (int f = 0; f < kq_tolvenar_nbexecfield; f++) {
        const bool second = f == kq_tolvenar_execfieldlinuxx86b || f == kq_tolvenar_execfieldlinuxx64b ||
                            f == kq_tolvenar_execfieldlinuxppcb || f == kq_tolvenar_execfieldlinuxcellb ||
                            f == kq_tolvenar_execfieldwindowsx86b || f == kq_tolvenar_execfieldwindowsx64b ||
                            f == kq_tolvenar_execfieldmacosxb;
        // A skipped field writes nothing, not even a key count of 0, which is what a present but
        // empty field writes.
        if (second)
            continue;
        if (f == kq_tolvenar_execfieldlinuxx86) {
            // A field is its key count and then, for each key, name, value and control: 2 keys
            // make six strings. The lower-case "sse" is deliberate, since it has to merge with the
            // existing "SSE".
            kq_stream_writeint(s, 2);
            for (const char *t : {"sse", "1", "bool", "Oldkey", "abc", "string"})
                kq_stream_writestring(s, t);
        } else {
            kq_stream_writeint(s, 0);
        }
    }
    return bytes_of(s);
}

TEST_F(kq_tolvenarexectest, an_old_version_keeps_the_current_second_fields_and_empties_the_source_list)
{
    // A value unlike the default shows that the field was left alone; a reader that reset the
    // missing field would lose the 9.99.
    kq_field_setnamedkeyvalue(exec->field[kq_tolvenar_execfieldlinuxx64b], "Version", "9.99");
    kq_tstream *s = stream_of(old_settings(8785));
    ASSERT_EQ(kq_tolvenar_execread(exec, s), 0);
    kq_stream_free(s);
    EXPECT_STREQ(exec->name, "old");
    EXPECT_EQ(exec->targets, 6);
    EXPECT_STREQ(exec->packagefile, "p.dsk");
    EXPECT_EQ(lines_of(exec->filelist), std::vector<std::string>{"file(\"x\",\"y\")"});
    // The stream has no source list, yet the default "main.c" is gone: a missing list empties the
    // current one, whereas a missing second field keeps its keys.
    EXPECT_TRUE(lines_of(exec->sourcelist).empty());
    EXPECT_STREQ(kq_field_getnamedkeyvalue(exec->field[kq_tolvenar_execfieldlinuxx64b], "Version"), "9.99");
    kq_tfield *x86 = exec->field[kq_tolvenar_execfieldlinuxx86];
    EXPECT_STREQ(kq_field_getnamedkeyvalue(x86, "SSE"), "1");
    EXPECT_STREQ(kq_field_getindexedkeyname(x86, 4), "SSE"); // merged in place, name kept
    // A key the field did not know is added at the end, so the indexes of the existing keys do not
    // move.
    EXPECT_STREQ(kq_field_getindexedkeyname(x86, kq_field_getnbkey(x86) - 1), "Oldkey");
}

TEST_F(kq_tolvenarexectest, a_refused_version_changes_only_the_current_settings_file)
{
    const bytes before = settings_of(exec);
    // Both ends of the accepted range: the oldest constant is itself refused, and so is the first
    // number above the current version.
    for (int version : {kq_tolvenar_execoldest, kq_tolvenar_version + 1}) {
        kq_tstream *s = stream_of(old_settings(version));
        // Files are stored packed, so the hand-made stream is packed as well. Otherwise the load
        // might fail before it looked at the version.
        kq_stream_crunch(s, kq_tolvenar_execpack);
        kq_stream_save(s, "v.xcm");
        kq_stream_free(s);
        // Cleared in each round, so that finding "v.xcm" there proves that this load set it.
        kq_str_copy(exec->settingsfile, "");
        EXPECT_EQ(kq_tolvenar_execload(exec, "v.xcm"), 1) << version;
        EXPECT_STREQ(exec->settingsfile, "v.xcm");
        EXPECT_EQ(settings_of(exec), before) << version;
    }
    kq_str_copy(exec->settingsfile, "");
    // The results differ: 1 is a file that was read but refused for its version, and -1 here is a
    // file that is not there. In the second case the settings file's name is not taken over
    // either.
    EXPECT_EQ(kq_tolvenar_execload(exec, "missing.xcm"), -1);
    EXPECT_STREQ(exec->settingsfile, "");
}

TEST_F(kq_tolvenarexectest, cut_bit_flipped_and_overcounted_streams_change_nothing_when_refused)
{
    kq_ttolvenarexec *edited = kq_tolvenar_execnew();
    edit(edited);
    const bytes whole = settings_of(edited);
    kq_tolvenar_execfree(edited);
    const bytes before = settings_of(exec);
    // Reads one damaged stream into exec. On refusal the settings must be as before, so the reader
    // may not store parts as it goes. The result is returned for callers that expect a certain
    // code.
    auto once = [&](const bytes &b) {
        kq_tstream *s = stream_of(b);
        const int r = kq_tolvenar_execread(exec, s);
        kq_stream_free(s);
        if (r != 0) {
            EXPECT_EQ(settings_of(exec), before);
        }
        return r;
    };
    // n stays below the full size, so each of these streams really is cut, starting with the empty
    // one.
    for (size_t n = 0; n < whole.size(); n += 5)
        EXPECT_EQ(once(bytes(whole.begin(), whole.begin() + static_cast<long>(n))), -1) << n;
    // The file list's count, then a string's length, made huge or negative.
    const size_t count = 4 + 5 + 4 + 3 * 4 + std::strlen("my_game") + std::strlen("main.zov") +
                         std::strlen("splash.bvf") + std::strlen("game.dsk") + 3;
    // The file list's count is at offset 4 + 5 + 4 + 12 + 33 + 3 = 61: version, an empty name's 5
    // bytes, targets, three lengths, the characters of the four texts and three terminating zeros.
    // The first line's length follows at 65. As signed numbers the values are the largest int, the
    // smallest, and -6.
    for (uint32_t huge : {0x7fffffffu, 0x80000000u, 0xfffffffau}) {
        for (size_t at : {count, count + 4}) {
            bytes b = whole;
            b[at] = static_cast<uint8_t>(huge >> 24);
            b[at + 1] = static_cast<uint8_t>(huge >> 16);
            b[at + 2] = static_cast<uint8_t>(huge >> 8);
            b[at + 3] = static_cast<uint8_t>(huge);
            EXPECT_EQ(once(b), -1) << at << " " << huge;
        }
    }
    // Flips one bit in every third byte, for example bit 1 at offset 9. A flip inside a text can
    // leave a valid stream, so no result is demanded, only that a refusal changes nothing.
    for (size_t at = 0; at < whole.size(); at += 3) {
        bytes b = whole;
        b[at] = static_cast<uint8_t>(b[at] ^ (1u << (at % 8)));
        // An accepted stream alters exec, so each round starts from a new default object, which is
        // the state that "before" describes. TearDown frees the last one.
        kq_tolvenar_execfree(exec);
        exec = kq_tolvenar_execnew();
        once(b);
    }
}

TEST_F(kq_tolvenarexectest, the_executable_button_takes_the_stem_and_lower_cases_also_after_cancel)
{
    // The directory is dropped, the name is cut at its first dot, capitals become small and a
    // space becomes an underscore: "My Game.beta.exe" gives "my_game".
    const std::vector<std::pair<const char *, const char *>> chosen = {
        {"My Game.beta.exe", "my_game"}, {"/home/u/Games/Big Fun.tar.gz", "big_fun"}, {"PLAIN", "plain"}};
    for (const auto &[file, name] : chosen) {
        kq_str_copy(exec->name, "untouched");
        kq_tolvenar_execsetname(exec, file);
        EXPECT_STREQ(exec->name, name) << file;
    }
    kq_str_copy(exec->name, "AB C");
    // An empty choice stands for a cancelled dialog. The old name is kept but still normalised, so
    // "AB C" becomes "ab_c".
    kq_tolvenar_execsetname(exec, "");
    EXPECT_STREQ(exec->name, "ab_c");
}

TEST_F(kq_tolvenarexectest, an_added_line_fills_an_empty_last_line_else_it_is_appended)
{
    char line[512];
    // The target loses the directory and the middle part: "data/a.b.c" is stored as "a.c", the
    // text before the first dot plus the last extension.
    kq_tolvenar_execfileline("data/a.b.c", line);
    EXPECT_STREQ(line, "file(\"data/a.b.c\",\"a.c\")");
    kq_tolvenar_execfileline("noext", line);
    EXPECT_STREQ(line, "file(\"noext\",\"noext\")");
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    kq_tolvenar_execaddline(doc, "one");
    EXPECT_EQ(lines_of(doc), std::vector<std::string>{"one"});
    // The document now ends in an empty line, so the next addition fills it and the count stays at
    // 2. The addition after that finds a filled last line and makes it 3.
    kq_winbox_texteditorappendline(doc, "");
    kq_tolvenar_execdirline("/w/", line);
    kq_tolvenar_execaddline(doc, line);
    EXPECT_EQ(lines_of(doc), (std::vector<std::string>{"one", "dir(\"/w/\",\"/w/\",0,0)"}));
    kq_tolvenar_execaddline(doc, "three");
    EXPECT_EQ(lines_of(doc).size(), 3u);
    kq_winbox_texteditorfree(doc);
}

TEST_F(kq_tolvenarexectest, names_that_would_leave_the_directory_are_refused)
{
    // Both kinds of slash, a colon and ".." as the whole name are refused on whatever platform the
    // test runs. Two dots inside a name, as in "a..b", are harmless and pass.
    for (const char *bad : {"../x", "a/b", "a\\b", "c:game", ".."})
        EXPECT_FALSE(kq_tolvenar_execnameok(bad)) << bad;
    for (const char *good : {"", "my_game", "a..b", "."})
        EXPECT_TRUE(kq_tolvenar_execnameok(good)) << good;
}

TEST_F(kq_tolvenarexectest, load_and_save_act_by_the_extension_in_any_case)
{
    edit(exec);
    ASSERT_EQ(kq_tolvenar_execsavefile(exec, "list.FVT"), 0);
    ASSERT_EQ(kq_tolvenar_execsavefile(exec, "code.Cod"), 0);
    ASSERT_EQ(kq_tolvenar_execsavefile(exec, "all.XcM"), 0);
    // An unknown extension is refused before a file is created, as the next check confirms.
    EXPECT_EQ(kq_tolvenar_execsavefile(exec, "other.txt"), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "other.txt"));
    kq_ttolvenarexec *fresh = kq_tolvenar_execnew();
    ASSERT_EQ(kq_tolvenar_execloadfile(fresh, "list.FVT"), 0);
    EXPECT_EQ(lines_of(fresh->filelist), lines_of(exec->filelist));
    EXPECT_EQ(lines_of(fresh->sourcelist), std::vector<std::string>{"main.c"});
    ASSERT_EQ(kq_tolvenar_execloadfile(fresh, "code.Cod"), 0);
    // The loaded list replaces the old one. Appending would have left "main.c" in it twice.
    EXPECT_EQ(lines_of(fresh->sourcelist), (std::vector<std::string>{"main.c", "extra.c"}));
    // Neither list file touches the rest of the settings, so the name is still the default until
    // the full settings file is loaded.
    EXPECT_STREQ(fresh->name, "");
    ASSERT_EQ(kq_tolvenar_execloadfile(fresh, "all.XcM"), 0);
    EXPECT_EQ(settings_of(fresh), settings_of(exec));
    kq_tolvenar_execfree(fresh);
}

} // namespace
