/*
 * Checks the project field, a list of keys held in the global ptr_tbaseedproject.projectfield: how
 * it is filled with defaults, written to and read from project.cfg, edited, and used to launch
 * tools. The first fixture gives a test an empty field and a level, and its helpers compare the
 * field as key lines and the file as raw bytes. The second answers the tool list by script and
 * tells from the printed lines which tool ran. Both free whatever the global holds in TearDown, so
 * a test that frees the field itself must clear or replace the pointer.
 */
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kq_base.h"
#include "kq_baseedbasic.h"
#include "kq_baseedprojectfield.h"
#include "kq_field.h"
#include "kq_testbasic.h"
#include "kq_testidewindow.h"
#include "kq_texteditor.h"
#include "kq_zovcall.h"

namespace {

// An open project (its field) in a directory of its own, a level loaded.
class kq_baseedprojectfieldtest : public kq_testproject {
protected:
    void SetUp() override
    {
        kq_testproject::SetUp();
        base = kq_base_new();
        ptr_tbaseedproject.projectfield = kq_field_new();
    }
    // Undoes SetUp in reverse. The pointer is cleared right after the free, so the parent's
    // TearDown cannot meet a freed field in the global.
    void TearDown() override
    {
        kq_field_free(ptr_tbaseedproject.projectfield);
        ptr_tbaseedproject.projectfield = nullptr;
        kq_base_free(base);
        kq_testproject::TearDown();
    }
    // Reads the global on each call, so a test sees at once when the code under test has freed or
    // replaced the field.
    static kq_tfield *field() { return ptr_tbaseedproject.projectfield; }
    // Every key as name("value","control"), in order.
    static std::vector<std::string> keys(kq_tfield *f = field())
    {
        std::vector<std::string> out;
        // The buffer's size is not passed on, so the key lines used in these tests must stay below
        // 512 characters.
        char line[512];
        for (int i = 0; i < kq_field_getnbkey(f); i++) {
            kq_field_getkeyline(f, i, line);
            out.push_back(line);
        }
        return out;
    }
    // Reads in binary so that line ends are compared exactly as written. A file that cannot be
    // opened gives an empty string, not an error.
    static std::string file(const char *name)
    {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const char *name, const std::string &text)
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the import that follows opens the file.
        std::ofstream(name, std::ios::binary) << text;
    }
    kq_tbase *base = nullptr;
};

// The text of a freshly updated field, as "project.cfg" holds it.
const char *const kq_test_defaulttext = R"(assetfield
----------0----------("","separator")
tolvenardir("../..","string")
autoloadconfig("0","bool")
----------1----------("","separator")

cachedtexturedir("textures","string")
cachedtexturepaletted4mask("1","bool")
cachedtexturepaletted8mask("1","bool")
cachedtextures3t1mask("1","bool")
cachedtextures3t5mask("1","bool")
cachedtexture16bitmask("1","bool")
cachedtexture12bitmask("1","bool")
cachedtexture15bitmask("1","bool")
cachedtexture24bitmask("0","bool")
cachedtexture32bitmask("0","bool")
----------2----------("","separator")
tool("Convert_bitmap,basic/convertbitmap.zov","string")
tool("Optimize_grapheditor,basic/optimizegrapheditor.zov,[autoexec]","string")
tool("Convert_lowtexture,basic/convertlowtexture.zov","string")
----------3----------("","separator")
level1("levels/level1.bse","string")
----------4----------("","separator")

world("level1,resources/levels/level1.wld","string")
----------5----------("","separator")
texturedir("resources/textures/","string")
----------6----------("","separator")

bitmap("bitmapname,resources/bitmaps/bitmap.tga,[all;basename]","string")
----------7----------("","separator")

model("modelname,[all;basename]","string")
skin("resources/models/character.scn","string")
skinlod("resources/models/character.scn","string")
anim("resources/models/character_wait.anm,wait,wait,0,0","string")
----------8----------("","separator")

bundle("bundlename,bundletype,resources/datas/filename.bin,[all;basename]","string")
----------9----------("","separator")
endassetfield
)";

// The 34 keys are the 10 separators plus 24 others. Empty lines in the expected text are not keys:
// the export adds them, so they do not enter the count.
TEST_F(kq_baseedprojectfieldtest, update_of_an_empty_field_declares_the_defaults_between_ten_separators)
{
    kq_baseed_projectupdate();
    ASSERT_EQ(kq_field_getnbkey(field()), 34);
    EXPECT_STREQ(kq_field_getindexedkeyname(field(), 0), "----------0----------");
    EXPECT_STREQ(kq_field_getindexedkeycontrol(field(), 0), "separator");
    kq_baseed_exportprojectfield(base);
    EXPECT_EQ(file("project.cfg"), kq_test_defaulttext);
}

// 35 is the 34 defaults and the user's one key. The second update must match its defaults against
// those already there, separators included, or the list would grow.
TEST_F(kq_baseedprojectfieldtest, update_twice_adds_no_second_set_and_keeps_user_keys)
{
    kq_field_insertkey(field(), "mine", "a,b", "string");
    kq_baseed_projectupdate();
    const std::vector<std::string> once = keys();
    kq_baseed_projectupdate();
    EXPECT_EQ(keys(), once);
    EXPECT_EQ(once.size(), 35u);
    EXPECT_NE(kq_field_getkeyindex(field(), "mine"), -1);
}

// The key starts alone at index 0 with the wrong control. Afterwards it stands at 2, behind the
// first separator and tolvenardir, so update also moves an existing key to its place among the
// defaults.
TEST_F(kq_baseedprojectfieldtest, update_keeps_a_value_and_imposes_the_control)
{
    kq_field_insertkey(field(), "autoloadconfig", "1", "string");
    kq_baseed_projectupdate();
    EXPECT_STREQ(kq_field_getnamedkeyvalue(field(), "autoloadconfig"), "1");
    EXPECT_STREQ(kq_field_getnamedkeycontrol(field(), "autoloadconfig"), "bool");
    EXPECT_EQ(kq_field_getkeyindex(field(), "autoloadconfig"), 2);
}

// Several keys share the name tool, so a default tool counts as present only if its value matches
// too. Changing the first one's value makes the Convert_bitmap default absent, and the next update
// adds it again: 34 + 1 = 35 keys, of which 3 + 1 = 4 are tools.
TEST_F(kq_baseedprojectfieldtest, a_tool_changed_by_the_user_gets_the_default_back_beside_it)
{
    kq_baseed_projectupdate();
    const int first = kq_field_getkeyindex(field(), "tool");
    kq_field_setindexedkeyvalue(field(), first, "Mine,basic/mine.zov");
    kq_baseed_projectupdate();
    EXPECT_EQ(kq_field_getnbkey(field()), 35);
    int tools = 0, mine = 0, converts = 0;
    for (int i = 0; i < kq_field_getnbkey(field()); i++) {
        if (std::string(kq_field_getindexedkeyname(field(), i)) != "tool")
            continue;
        tools++;
        const std::string v = kq_field_getindexedkeyvalue(field(), i);
        mine += v == "Mine,basic/mine.zov";
        converts += v == "Convert_bitmap,basic/convertbitmap.zov";
    }
    EXPECT_EQ(tools, 4);
    EXPECT_EQ(mine, 1);
    EXPECT_EQ(converts, 1);
}

TEST_F(kq_baseedprojectfieldtest, without_a_project_field_update_import_and_tool_do_nothing)
{
    kq_field_free(ptr_tbaseedproject.projectfield);
    // Cleared by hand because TearDown frees whatever is here; the old pointer would be freed
    // twice.
    ptr_tbaseedproject.projectfield = nullptr;
    // A complete, closed section, so that nothing but the absent field can keep the import from
    // taking the key.
    write("project.cfg", "assetfield\nkey(\"v\",\"string\")\nendassetfield\n");
    kq_baseed_projectupdate();
    kq_baseed_importprojectfield(base);
    kq_baseed_projectlaunchtool();
    EXPECT_EQ(field(), nullptr);
    // Only the frame lines are written.
    kq_baseed_exportprojectfield(base);
    // The key written above is gone: without a field the export still replaces the whole file.
    EXPECT_EQ(file("project.cfg"), "assetfield\nendassetfield\n");
}

// The note's value holds quotes and a comma, the characters that also delimit a key line, so it
// shows that they survive the text form. The world and level0 keys are inserted after the update,
// so their positions must come back from the file and not from the order of the defaults.
TEST_F(kq_baseedprojectfieldtest, export_then_import_restores_keys_values_controls_order_and_separators)
{
    kq_field_insertkey(field(), "note", "say \"hi\", twice", "string");
    kq_baseed_projectupdate();
    kq_field_insertkey(field(), "world", "level2,resources/levels/level2.wld", "string");
    kq_field_insertkey(field(), "level0", "levels/level0.bse", "string");
    const std::vector<std::string> before = keys();
    kq_baseed_exportprojectfield(base);
    kq_field_deleteall(field());
    // Must be gone after the import, which replaces the field's content instead of adding to it.
    kq_field_insertkey(field(), "stale", "x", "");
    kq_baseed_importprojectfield(base);
    EXPECT_EQ(keys(), before);
}

// A null level stops both directions: the import leaves the field's key alone although the file
// has a closed section, and the export leaves the file's bytes as they were.
TEST_F(kq_baseedprojectfieldtest, without_a_level_nothing_is_written_or_read)
{
    kq_field_insertkey(field(), "kept", "1", "");
    write("project.cfg", "assetfield\nother(\"2\",\"\")\nendassetfield\n");
    kq_baseed_importprojectfield(nullptr);
    EXPECT_EQ(keys(), std::vector<std::string>{"kept(\"1\",\"\")"});
    kq_baseed_exportprojectfield(nullptr);
    EXPECT_EQ(file("project.cfg"), "assetfield\nother(\"2\",\"\")\nendassetfield\n");
}

// What the field holds after reading a "project.cfg" into a field holding
// one key "old".
struct kq_tsectioncase {
    const char *text;
    // Expected lines in the form that keys() returns.
    std::vector<std::string> keys;
};

// The rows show that a section counts once endassetfield closes it, that a later closed one
// replaces an earlier one, and that an unclosed one changes nothing: a closed section with a, then
// an open one with b, leaves a alone. Keys before the section, empty lines and lines starting with
// a semicolon add no key. An empty file has no closed section, so old stays.
TEST_F(kq_baseedprojectfieldtest, the_last_closed_section_replaces_the_field)
{
    const kq_tsectioncase cases[] = {
        {"assetfield\na(\"1\",\"\")\nendassetfield\nassetfield\nb(\"2\",\"int\")\nendassetfield\n",
         {"b(\"2\",\"int\")"}},
        {"assetfield\na(\"1\",\"\")\n", {"old(\"0\",\"\")"}},
        {"assetfield\na(\"1\",\"\")\nendassetfield\nassetfield\nb(\"2\",\"\")\n", {"a(\"1\",\"\")"}},
        {"stray(\"9\",\"\")\nassetfield\n\n; comment\na(\"1\",\"\")\nendassetfield\n", {"a(\"1\",\"\")"}},
        {"", {"old(\"0\",\"\")"}},
    };
    for (const kq_tsectioncase &c : cases) {
        // Each case starts again from the single key old, so the outcome of one row cannot pass
        // for that of the next.
        kq_field_deleteall(field());
        kq_field_insertkey(field(), "old", "0", "");
        write("project.cfg", c.text);
        kq_baseed_importprojectfield(base);
        EXPECT_EQ(keys(), c.keys) << c.text;
    }
}

// One empty line goes before a run of the same name, not before each key: the two bitmap keys
// share one, and so do the two bundle keys. It is written even when the run comes first in the
// section.
TEST_F(kq_baseedprojectfieldtest, a_first_bitmap_key_opens_with_an_empty_line_and_runs_share_one)
{
    for (const char *name : {"bitmap", "bitmap", "world", "bundle", "bundle", "model"})
        kq_field_insertkey(field(), name, "v", "");
    kq_baseed_exportprojectfield(base);
    EXPECT_EQ(file("project.cfg"), "assetfield\n\nbitmap(\"v\",\"\")\nbitmap(\"v\",\"\")\n\nworld(\"v\",\"\")\n\n"
                                   "bundle(\"v\",\"\")\nbundle(\"v\",\"\")\n\nmodel(\"v\",\"\")\nendassetfield\n");
}

// Has no expectations on the result, since a damaged text may give many different fields; the test
// passes if parsing, writing out and freeing run to the end.
TEST_F(kq_baseedprojectfieldtest, cut_and_bit_flipped_texts_read_without_harm)
{
    kq_field_insertkey(field(), "note", "say \"hi\", twice", "string");
    kq_baseed_projectupdate();
    kq_twbtexteditor *doc = kq_baseed_projectfieldtotext(field());
    char *buffer = nullptr;
    int size = 0;
    kq_winbox_texteditorconverttobuffer(doc, &buffer, &size);
    // Copied by its size, without relying on a closing zero, so that the buffer can be released
    // before the text is cut and changed.
    const std::string whole(buffer, static_cast<size_t>(size));
    kq_mem_dealloc(buffer);
    kq_winbox_texteditorfree(doc);
    // The input text is freed before the field is written out again, so a field that still pointed
    // into it would be caught here.
    auto once = [](const std::string &t) {
        kq_tfield *f = kq_field_new();
        kq_twbtexteditor *in = kq_winbox_texteditorcreatefrombuffer(t.data(), static_cast<int>(t.size()));
        kq_baseed_projectfieldfromtext(f, in);
        kq_winbox_texteditorfree(in);
        kq_winbox_texteditorfree(kq_baseed_projectfieldtotext(f));
        kq_field_free(f);
    };
    for (size_t n = 0; n < whole.size(); n += 3)
        once(whole.substr(0, n));
    // One bit is flipped in every second byte. As the index is even, the bit is 0, 2, 4 or 6: at
    // index 10 it is bit 2, a mask of 4.
    for (size_t at = 0; at < whole.size(); at += 2) {
        std::string t = whole;
        t[at] = static_cast<char>(t[at] ^ (1 << (at % 8)));
        once(t);
    }
}

TEST_F(kq_baseedprojectfieldtest, quick_help_prints_an_empty_line_and_the_24_key_lines)
{
    // Lines printed earlier would shift the fixed indices checked below.
    capture.console.clear();
    kq_baseed_projectfieldassethelp();
    ASSERT_EQ(capture.console.size(), 25u);
    EXPECT_EQ(capture.console[0], "");
    EXPECT_EQ(capture.console[1], "Field asset quick help.");
    EXPECT_EQ(capture.console[4], "- autoloadconfig(flag) -> Automatic load and save configurations files (relative "
                                  "to the project, flag=0 for off, flag=1 for on)");
    EXPECT_EQ(capture.console[24], "- bundle(bundlename,bundletype,bundlefile,forceflag[all;basename]) -> Bundle "
                                   "name and type, file location and forceflag");
}

// SetUp's field has no key, so the first edit frees it and clears the pointer. The second edit
// starts from no field and still leaves none. With one key inserted, the field outlives the edit.
TEST_F(kq_baseedprojectfieldtest, an_edit_that_leaves_no_key_frees_the_field)
{
    // The toolkit is not installed: the editor hands the field back as it was.
    kq_baseed_projecteditfield();
    EXPECT_EQ(field(), nullptr);
    kq_baseed_projecteditfield();
    EXPECT_EQ(field(), nullptr);
    ptr_tbaseedproject.projectfield = kq_field_new();
    kq_field_insertkey(field(), "kept", "1", "");
    kq_baseed_projecteditfield();
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(kq_field_getnbkey(field()), 1);
}

} // namespace

namespace {

// The tool launcher on the null present, the list selector answered.
class kq_baseedprojecttoolwindow : public kq_testidewindow {
protected:
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        ptr_tbaseedproject = {};
        ptr_tbaseedproject.projectfield = kq_field_new();
        script("first.zov", "first");
        script("second.zov", "second");
        // Listed sorted by name: "Alpha" then "Beta", whatever the field order.
        kq_field_insertkey(ptr_tbaseedproject.projectfield, "tool", "Beta,second.zov,[autoexec]", "string");
        // Shares the tool value's form but not its name. If it were listed, the selector would
        // offer a third entry.
        kq_field_insertkey(ptr_tbaseedproject.projectfield, "other", "Gamma,first.zov", "string");
        kq_field_insertkey(ptr_tbaseedproject.projectfield, "tool", "Alpha,first.zov", "string");
    }
    void TearDown() override
    {
        kq_field_free(ptr_tbaseedproject.projectfield);
        ptr_tbaseedproject = {};
        kq_testidewindow::TearDown();
    }
    // Prints its tag from "main".
    static void script(const char *file, const char *tag)
    {
        // The tag is both the class name and the printed word, so the two scripts are separate
        // classes and each run is known by its line.
        std::ofstream(file) << "class " << tag << "\nimport all\nlabel main\nkq_driver_printconsol(string::\"ran "
                            << tag << "\")\nret\n";
    }
};

// The second argument of listselect is the row in the sorted list: 1 is Beta, which runs
// second.zov, and 0 is Alpha, which runs first.zov. The class count must return to its starting
// value after each launch, or every tool run would leave a class loaded.
TEST_F(kq_baseedprojecttoolwindow, the_chosen_tool_s_script_runs_from_main_and_is_freed)
{
    const int classes = kq_zov_getnbclass();
    dialog.listselect(1, 1);
    kq_baseed_projectlaunchtool();
    EXPECT_EQ(capture.console, std::vector<std::string>{"ran second"});
    EXPECT_EQ(kq_zov_getnbclass(), classes);
    dialog.listselect(1, 0);
    kq_baseed_projectlaunchtool();
    EXPECT_EQ(capture.console, (std::vector<std::string>{"ran second", "ran first"}));
    EXPECT_EQ(kq_zov_getnbclass(), classes);
}

TEST_F(kq_baseedprojecttoolwindow, a_cancelled_list_runs_nothing)
{
    dialog.listcancel(1);
    kq_baseed_projectlaunchtool();
    EXPECT_TRUE(capture.console.empty());
}

} // namespace
