/*
 * Follows a localized line from its UTF-16 file, plain or packed, through the table of entries and
 * the queue of timed subtitles to its voice and its pixels. All of it lives in the global
 * ptr_tlocalizer, so the fixtures install it before each test and uninstall it after. The subtitle
 * font outlives an uninstall and is therefore cleared by hand. Time advances only in the display
 * step, which adds the timer's value to elapsed; tests force that timer, or write elapsed
 * directly, to make subtitles expire at a known step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_bitmaptheme.h"
#include "kq_file.h"
#include "kq_font.h"
#include "kq_localizer.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_packfile.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_scrolltext.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testserial.h"
#include "kq_testsound.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_xarray.h"

namespace {

// Each byte becomes one unit, with no UTF-8 decoding. The cast to unsigned keeps a byte above 127
// from being sign-extended into a unit such as 0xffe9.
std::u16string u(const char *s)
{
    std::u16string w;
    for (; *s != 0; s++)
        w.push_back(static_cast<unsigned char>(*s));
    return w;
}

// A null text reads as an empty one, so comparisons with u("") hold for both; tests that care
// about the difference compare the pointer itself.
std::u16string text(const uint16_t *t)
{
    std::u16string w;
    for (; t != nullptr && *t != 0; t++)
        w.push_back(*t);
    return w;
}

// UTF-16LE bytes of the units, after the mark given (two bytes).
std::string utf16(const std::u16string &s, const std::string &mark = "\xff\xfe")
{
    // An empty mark gives a file that starts directly with its first unit. Units are written low
    // byte first, so h becomes the bytes 68 00.
    std::string b = mark;
    for (char16_t c : s) {
        b.push_back(static_cast<char>(c & 0xff));
        b.push_back(static_cast<char>(c >> 8));
    }
    return b;
}

// A comment, a quoted comma and doubled quotes, a tab, a carriage return
// that drops the rest, an id of 20 characters, empty values.
const std::u16string sample = u("; the greetings\n"
                                "hello(\"v1.wav\",\"Hi, \"\"you\"\"\",1500)\r dropped\n"
                                "\tspaced ( \"\" , \"a;b\" , 20 )\n"
                                "\n"
                                "abcdefghijklmnopqrst(\"\",'long',7)\n"
                                "empty(\"\",\"\",)\n");

// A row as the table must hold it after loading, that is with its id already cut and its quotes
// already resolved.
struct entryrow {
    std::string id, sound;
    std::u16string txt;
    int time;
};
// Four rows come from six lines, as the comment and the blank line give none. The doubled quotes
// shrink to one, the semicolon inside quotes starts no comment, single quotes delimit as double
// ones do, the 20 letters of the third id keep their first 15, and the missing time reads 0.
const entryrow sampletable[] = {{"hello", "v1.wav", u("Hi, \"you\""), 1500},
                                {"spaced", "", u("a;b"), 20},
                                {"abcdefghijklmno", "", u("long"), 7},
                                {"empty", "", u(""), 0}};

// Gives each test an installed, empty localizer and a scratch directory for its files.
class kq_localizertest : public kq_scratchdirtest {
protected:
    void SetUp() override
    {
        kq_scratchdirtest::SetUp();
        kq_localizer_install();
    }
    void TearDown() override
    {
        kq_localizer_uninstall();
        // Uninstalling keeps the font pointer, so it is cleared here lest the next test inherit a
        // font that has been freed.
        kq_localizer_setsubtitlefont(nullptr);
        kq_sys_forcetimer(0);
        kq_scratchdirtest::TearDown();
    }
    // The count is asserted first because the getters return null past the end, and a null
    // compared with a std::string is undefined. The assertion leaves only this helper, not the
    // calling test.
    void expecttable(const std::vector<entryrow> &want)
    {
        ASSERT_EQ(kq_localizer_getnbid(), static_cast<int>(want.size()));
        for (int i = 0; i < static_cast<int>(want.size()); i++) {
            EXPECT_EQ(kq_localizer_getidname(i), want[i].id) << i;
            EXPECT_EQ(kq_localizer_getsound(i), want[i].sound) << i;
            EXPECT_EQ(text(kq_localizer_getunicode(i)), want[i].txt) << i;
            EXPECT_EQ(kq_localizer_gettime(i), want[i].time) << i;
            // The cell is read directly to check that index equals the position, also after a
            // second load has appended rows, and that a loaded row belongs to no actor.
            auto *e = static_cast<kq_tlocalizerentry *>(kq_xarray_getcell(ptr_tlocalizer.entries, i, 0));
            EXPECT_EQ(e->index, i);
            EXPECT_EQ(e->actor, nullptr);
        }
    }
    // Repeats the sample table as many times as asked, so twice(1) is the table of a single load.
    std::vector<entryrow> twice(int times)
    {
        std::vector<entryrow> v;
        for (int t = 0; t < times; t++)
            v.insert(v.end(), std::begin(sampletable), std::end(sampletable));
        return v;
    }
};

TEST(kq_localizerbare, not_installed_every_answer_is_empty_and_nothing_is_queued)
{
    // The test relies on nothing being installed, so it stops here if an earlier test left a table
    // behind.
    ASSERT_EQ(ptr_tlocalizer.entries, nullptr);
    kq_localizer_load("none.txt");
    kq_localizer_free();
    kq_localizer_newsubtitle(nullptr, 0, 0);
    kq_localizer_newunicodesubtitle(reinterpret_cast<const uint16_t *>(u"x"), 5);
    kq_localizer_displaysubtitle();
    kq_localizer_deletecurrentsubtitle();
    kq_localizer_deleteallactivesubtitle();
    kq_localizer_setidname(0, "a");
    kq_localizer_settime(0, 5);
    EXPECT_EQ(kq_localizer_getnbid(), 0);
    EXPECT_EQ(kq_localizer_getnamedid("a"), -1);
    EXPECT_EQ(kq_localizer_getidname(0), nullptr);
    EXPECT_EQ(kq_localizer_getsound(0), nullptr);
    EXPECT_EQ(kq_localizer_getunicode(0), nullptr);
    EXPECT_EQ(kq_localizer_gettime(0), 0);
    EXPECT_EQ(kq_localizer_getcurrentsubtitle(), -1);
    EXPECT_EQ(kq_localizer_getcurrentunicodesubtitle(), nullptr);
    // The two queuing calls above must not have created the queue on their own.
    EXPECT_EQ(ptr_tlocalizer.slots, nullptr);
}

TEST_F(kq_localizertest, install_sets_its_defaults_keeps_prefix_and_font_and_uninstall_frees_all)
{
    // SetUp has already installed the localizer; it is removed first so that the count of blocks
    // is taken without it.
    kq_localizer_uninstall();
    const int before = liveblocks();
    // An address that is only stored and compared. It is replaced by null below, before a subtitle
    // is queued.
    auto *font = reinterpret_cast<kq_tfont *>(0x10);
    kq_localizer_setsubtitlefont(font);
    kq_localizer_setprefix("fr_");
    // Each setting gets a value other than its default, so the checks after the install tell a
    // reset from a value left alone.
    kq_localizer_setflag(0);
    kq_localizer_setsubtitlepos(1, 2);
    kq_localizer_setsubtitlecolor(1, 2, 3, 4);
    kq_localizer_setsubtitlealign(3);
    kq_localizer_setsubtitlemaxsize(9);
    kq_localizer_install();
    const kq_tlocalizer &l = ptr_tlocalizer;
    // 3 is both bits set: bit 0 draws the subtitles and bit 1 voices them in the display step.
    EXPECT_EQ(l.flag, 3);
    EXPECT_EQ(std::vector<float>({l.subtitlex, l.subtitley}), std::vector<float>({128.0f, 221.0f}));
    EXPECT_EQ(std::vector<int>({l.subtitlea, l.subtitler, l.subtitleg, l.subtitleb}),
              std::vector<int>({255, 255, 255, 255}));
    EXPECT_EQ(l.subtitlealign, 1);
    EXPECT_EQ(l.subtitlewidth, -1);
    EXPECT_EQ(std::vector<int>({l.currentslot, l.freeslot, l.elapsed}), std::vector<int>({0, 0, 0}));
    EXPECT_EQ(kq_localizer_getnbid(), 0);
    ASSERT_EQ(kq_xarray_getnbcell(l.slots), kq_localizer_nbslot);
    for (int i = 0; i < kq_localizer_nbslot; i++) {
        auto *s = static_cast<kq_tlocalizerentry *>(kq_xarray_getcell(l.slots, i, 0));
        ASSERT_NE(s->text, nullptr);
        // 1024 bytes hold 512 units of text. Each slot owns its buffer from the install on, which
        // lets subtitles be queued later without taking memory.
        EXPECT_GE(kq_mem_getsize(s->text), 1024) << i;
    }
    EXPECT_STREQ(kq_localizer_getprefix(), "fr_");
    EXPECT_EQ(kq_localizer_getsubtitlefont(), font);
    kq_localizer_setsubtitlefont(nullptr);
    writeall("t.txt", utf16(sample));
    kq_localizer_load("t.txt");
    // A loaded table and a waiting subtitle make the uninstall free entries, texts and slots
    // together. Entry 1 has no sound, so no voice disturbs the block count.
    kq_localizer_newsubtitle(nullptr, 1, 0);
    kq_localizer_uninstall();
    EXPECT_EQ(l.entries, nullptr);
    EXPECT_EQ(l.slots, nullptr);
    EXPECT_EQ(liveblocks(), before);
    // Installed again so that TearDown's uninstall finds the state SetUp left.
    kq_localizer_install();
}

TEST_F(kq_localizertest, a_utf16_file_gives_its_table_and_lookups_cut_ids_to_15_in_any_case)
{
    writeall("t.txt", utf16(sample));
    kq_localizer_load("t.txt");
    expecttable(twice(1));
    // Names are cut to 15 characters before they are compared, so the 18 letters ending in xyz
    // find entry 2. The 14-letter name finds nothing, as a mere prefix is no match.
    const std::pair<const char *, int> lookups[] = {
        {"hello", 0}, {"HeLLo", 0}, {"ABCDEFGHIJKLMNOxyz", 2}, {"abcdefghijklmno", 2}, {"abcdefghijklmn", -1},
        {"", -1},     {"missing", -1}, {nullptr, -1}};
    for (auto [name, index] : lookups)
        EXPECT_EQ(kq_localizer_getnamedid(name), index) << (name != nullptr ? name : "null");
}

TEST_F(kq_localizertest, its_pack_copy_gives_the_same_table_and_leaves_no_memory_file)
{
    const std::string bytes = utf16(sample);
    kq_packfile_save("t.pak", "t.txt", bytes.data(), 6, static_cast<int>(bytes.size()), "", 0);
    // Proves that the file is not simply the plain text, in which case the load below would never
    // go through the unpacking.
    ASSERT_NE(readall("t.pak").substr(0, 4), bytes.substr(0, 4));
    kq_localizer_load("t.pak");
    expecttable(twice(1));
    // The load unpacks through a memory file under the pack's own name, which would hide the file
    // on disk if it stayed.
    EXPECT_EQ(kq_filememory_isinstalled("t.pak"), 0);
}

TEST_F(kq_localizertest, loads_append_lookups_find_the_first_and_free_empties)
{
    writeall("t.txt", utf16(sample));
    kq_localizer_load("t.txt");
    kq_localizer_load("t.txt");
    expecttable(twice(2));
    // The id stands at 3 and again at 7; the lower index wins.
    EXPECT_EQ(kq_localizer_getnamedid("empty"), 3);
    kq_localizer_free();
    EXPECT_EQ(kq_localizer_getnbid(), 0);
    // Freeing empties the table but leaves the localizer installed, so a new load starts again at
    // index 0.
    kq_localizer_load("t.txt");
    expecttable(twice(1));
}

TEST_F(kq_localizertest, the_first_two_bytes_are_skipped_untested_and_missing_or_empty_files_load_nothing)
{
    // Without the mark the "a" of "ab" is skipped.
    writeall("nomark.txt", utf16(u("ab(\"\",\"x\",5)\n"), ""));
    writeall("empty.txt", "");
    // None of the four loads may add an entry; the single count after them covers them all.
    kq_localizer_load("missing.txt");
    kq_localizer_load("empty.txt");
    kq_localizer_load("");
    kq_localizer_load(nullptr);
    EXPECT_EQ(kq_localizer_getnbid(), 0);
    kq_localizer_load("nomark.txt");
    // The file's first two bytes are the unit of the letter a, taken for the mark, so the id that
    // remains is b.
    expecttable({{"b", "", u("x"), 5}});
}

TEST_F(kq_localizertest, setters_cut_to_their_sizes_and_do_nothing_out_of_range)
{
    writeall("t.txt", utf16(sample));
    kq_localizer_load("t.txt");
    // Twenty characters, of which 15 are kept; the lookup below finds the entry by the full name
    // because it cuts its argument in the same way.
    kq_localizer_setidname(0, "twentycharacterslong");
    kq_localizer_setsound(0, std::string(40, 's').c_str());
    std::u16string long16(600, u'\x263a');
    kq_localizer_setunicode(0, reinterpret_cast<const uint16_t *>(long16.c_str()));
    kq_localizer_settime(0, -4);
    EXPECT_STREQ(kq_localizer_getidname(0), "twentycharacter");
    // Lookups follow the renames, and still give the first of equal ids.
    EXPECT_EQ(kq_localizer_getnamedid("hello"), -1);
    EXPECT_EQ(kq_localizer_getnamedid("TWENTYCHARACTERSLONG"), 0);
    // Entries 1 and 3 now share an id that differs only in case. The lookup gives 1 until that
    // entry is renamed, and then 3, so a renamed entry must neither hide the other nor still be
    // found by its old id.
    kq_localizer_setidname(3, "Spaced");
    EXPECT_EQ(kq_localizer_getnamedid("spaced"), 1);
    kq_localizer_setidname(1, "x");
    EXPECT_EQ(kq_localizer_getnamedid("spaced"), 3);
    EXPECT_EQ(kq_localizer_getnamedid("empty"), -1);
    // Of 40 characters 31 are kept, and of the 600 units below 511, leaving room for the closing
    // zero in 32 and 512.
    EXPECT_EQ(kq_localizer_getsound(0), std::string(31, 's'));
    EXPECT_EQ(text(kq_localizer_getunicode(0)), long16.substr(0, 511));
    EXPECT_EQ(kq_mem_getsize(kq_localizer_getunicode(0)), 512 * 2);
    EXPECT_EQ(kq_localizer_gettime(0), -4);
    // Its own text given back, and a null one.
    kq_localizer_setunicode(1, kq_localizer_getunicode(1));
    // Source and target are the same buffer here, so the setter must not clear or release the old
    // text before it has read the new one.
    EXPECT_EQ(text(kq_localizer_getunicode(1)), u("a;b"));
    kq_localizer_setunicode(1, nullptr);
    EXPECT_EQ(text(kq_localizer_getunicode(1)), u(""));
    // One below the range, one past the last of the four entries, and the largest int, which would
    // overflow if a bound check added one to it.
    for (int bad : {-1, 4, 0x7fffffff}) {
        kq_localizer_setidname(bad, "x");
        kq_localizer_setsound(bad, "x");
        kq_localizer_setunicode(bad, reinterpret_cast<const uint16_t *>(u"x"));
        kq_localizer_settime(bad, 1);
        EXPECT_EQ(kq_localizer_getidname(bad), nullptr);
        EXPECT_EQ(kq_localizer_gettime(bad), 0);
    }
    EXPECT_EQ(kq_localizer_getnbid(), 4);
    kq_localizer_setprefix(std::string(600, 'p').c_str());
    EXPECT_EQ(std::string(kq_localizer_getprefix()), std::string(511, 'p'));
}

TEST_F(kq_localizertest, the_credits_print_a_loaded_entrys_text)
{
    writeall("t.txt", utf16(sample));
    kq_localizer_load("t.txt");
    kq_scrolltext_install();
    kq_scrolltext_inserttextlocaleid(0);
    // There is no entry 9. The credits still get a line for it, with an empty text, so the lines
    // after it keep their places.
    kq_scrolltext_inserttextlocaleid(9);
    auto *line = static_cast<kq_tscrolltextline *>(kq_xarray_getcell(ptr_tscrolltext->lines, 0, 0));
    EXPECT_EQ(text(line->text), u("Hi, \"you\""));
    line = static_cast<kq_tscrolltextline *>(kq_xarray_getcell(ptr_tscrolltext->lines, 1, 0));
    EXPECT_EQ(text(line->text), u(""));
    kq_scrolltext_uninstall();
}

// Truncated and bit-flipped files load whatever lines they still hold, and
// never more entries than lines.
TEST_F(kq_localizertest, cut_and_flipped_files_load_without_fault)
{
    const std::string whole = utf16(sample);
    // Cuts run from the empty file to the whole one, odd lengths included, which split a unit in
    // half. The table is freed after each load because loads append.
    for (size_t cut = 0; cut <= whole.size(); cut++) {
        writeall("c.txt", whole.substr(0, cut));
        kq_localizer_load("c.txt");
        EXPECT_LE(kq_localizer_getnbid(), 4) << cut;
        kq_localizer_free();
    }
    // A step of 3 shares no factor with 8, so within eight flips each bit position of a byte is
    // hit: 0, 3, 6, 1, 4, 7, 2, 5.
    for (size_t bit = 0; bit < whole.size() * 8; bit += 3) {
        std::string b = whole;
        b[bit / 8] = static_cast<char>(b[bit / 8] ^ (1 << (bit % 8)));
        writeall("f.txt", b);
        kq_localizer_load("f.txt");
        // The bound is the sample's six lines and not its four entries, since a flip can change
        // what a line holds.
        EXPECT_LE(kq_localizer_getnbid(), 6) << bit;
        for (int i = 0; i < kq_localizer_getnbid(); i++)
            EXPECT_LE(text(kq_localizer_getunicode(i)).size(), 511u);
        kq_localizer_free();
    }
}

// ---- the queue ----


// Subtitles drawn into a bitmap the test owns with a 4 x 4 fixed font.
class kq_localizerqueue : public kq_localizertest {
protected:
    void SetUp() override
    {
        kq_localizertest::SetUp();
        kq_bitmap_install();
        kq_font_install();
        // 16 by 96 pixels make 4 columns and 24 rows of 4 x 4 cells, the 96 glyphs from code 32
        // on. They are filled solid white, so a printed character leaves pixels that are not zero.
        kq_tbitmap *sheet = kq_bitmap_create("s", 16, 96, 32);
        for (int y = 0; y < 96; y++)
            for (int x = 0; x < 16; x++)
                kq_bitmap_setpixel(sheet, x, y, 255, 255, 255, 255);
        font = kq_font_new("sub", sheet, nullptr, nullptr, 32, 96, 4, 4, 0, 0, 4, kq_font_typefixed);
        ASSERT_NE(font, nullptr);
        // Large enough to contain the default subtitle position of 128, 221.
        target = kq_bitmap_create("t", 256, 256, 32);
        kq_font_settarget(target);
        kq_localizer_setsubtitlefont(font);
        writeall("t.txt", utf16(sample));
        kq_localizer_load("t.txt");
    }
    void TearDown() override
    {
        // The font module and the localizer let go of the target and the font before these are
        // freed.
        kq_font_settarget(nullptr);
        kq_localizer_setsubtitlefont(nullptr);
        kq_font_uninstall();
        kq_bitmap_free(target);
        kq_localizertest::TearDown();
    }
    // Whether the step drew anything.
    bool step()
    {
        // Cleared before each step, so a byte that is not zero afterwards was drawn by this step
        // and not by an earlier one.
        std::memset(target->picture, 0, target->size);
        kq_localizer_displaysubtitle();
        for (int i = 0; i < target->size; i++)
            if (target->picture[i] != 0)
                return true;
        return false;
    }
    kq_tfont *font = nullptr;
    kq_tbitmap *target = nullptr;
};

TEST_F(kq_localizerqueue, sixteen_subtitles_keep_fifteen_in_order)
{
    // The times 1 to 16 number the subtitles, which all show the same entry; the checks below tell
    // them apart by these times.
    for (int i = 0; i < 16; i++)
        kq_localizer_newsubtitle(nullptr, 1, i + 1);
    // The queue is empty when freeslot equals currentslot, as after the install. A full one must
    // therefore keep a slot unused, and the sixteenth subtitle is dropped instead of overwriting
    // the first.
    EXPECT_EQ(ptr_tlocalizer.freeslot, 15);
    EXPECT_EQ(ptr_tlocalizer.currentslot, 0);
    for (int i = 0; i < 15; i++) {
        EXPECT_EQ(kq_localizer_getcurrentsubtitle(), 1) << i;
        auto *s = static_cast<kq_tlocalizerentry *>(kq_xarray_getcell(ptr_tlocalizer.slots, i, 0));
        EXPECT_EQ(s->time, i + 1);
        kq_localizer_deletecurrentsubtitle();
    }
    // After fifteen deletions currentslot has caught up with freeslot, so the queue reads as
    // empty.
    EXPECT_EQ(kq_localizer_getcurrentsubtitle(), -1);
    kq_localizer_newsubtitle(nullptr, 4, 0);
    kq_localizer_newsubtitle(nullptr, -1, 0);
    EXPECT_EQ(ptr_tlocalizer.freeslot, 15) << "a bad index takes no slot";
}

TEST_F(kq_localizerqueue, time_0_is_drawn_once_a_negative_time_never_and_expiry_draws_the_next)
{
    // A step first drops the current subtitle if elapsed is greater than its time, starting
    // elapsed again at 0, then draws what is current and adds the forced 10. So "last" is drawn at
    // 0 and at 10, and is gone when elapsed stands at 20.
    kq_sys_forcetimer(10);
    const std::u16string neg = u("neg"), zero = u("zero"), last = u("last");
    kq_localizer_newunicodesubtitle(reinterpret_cast<const uint16_t *>(neg.c_str()), -1);
    kq_localizer_newunicodesubtitle(reinterpret_cast<const uint16_t *>(zero.c_str()), 0);
    kq_localizer_newunicodesubtitle(reinterpret_cast<const uint16_t *>(last.c_str()), 15);
    // Elapsed 0 > -1: expired at once, "zero" drawn in the same step.
    EXPECT_TRUE(step());
    EXPECT_EQ(text(kq_localizer_getcurrentunicodesubtitle()), zero);
    EXPECT_EQ(ptr_tlocalizer.elapsed, 10);
    EXPECT_TRUE(step()) << "10 > 0: \"last\" drawn";
    EXPECT_EQ(text(kq_localizer_getcurrentunicodesubtitle()), last);
    EXPECT_TRUE(step()) << "10 <= 15";
    EXPECT_EQ(ptr_tlocalizer.elapsed, 20);
    EXPECT_FALSE(step()) << "20 > 15: the queue is empty";
    EXPECT_EQ(ptr_tlocalizer.elapsed, 0);
    EXPECT_EQ(kq_localizer_getcurrentunicodesubtitle(), nullptr);
    EXPECT_FALSE(step());
    EXPECT_EQ(ptr_tlocalizer.elapsed, 0) << "an empty queue's time does not run";
    // A text subtitle reads -1, its text tells it apart.
    kq_localizer_newunicodesubtitle(reinterpret_cast<const uint16_t *>(zero.c_str()), 100);
    EXPECT_EQ(kq_localizer_getcurrentsubtitle(), -1);
    EXPECT_EQ(text(kq_localizer_getcurrentunicodesubtitle()), zero);
    // Bit 0 clear hides it, yet it expires on time.
    kq_localizer_setflag(0);
    // The first step finds 0 elapsed and leaves 101; the second finds 101 > 100 and removes the
    // subtitle, though neither draws it.
    kq_sys_forcetimer(101);
    EXPECT_FALSE(step());
    EXPECT_FALSE(step());
    EXPECT_EQ(kq_localizer_getcurrentunicodesubtitle(), nullptr);
}

TEST_F(kq_localizerqueue, without_a_font_nothing_runs_and_deleteall_restarts_the_time)
{
    kq_localizer_newsubtitle(nullptr, 1, 5);
    kq_localizer_newsubtitle(nullptr, 2, 5);
    kq_localizer_setsubtitlefont(nullptr);
    kq_sys_forcetimer(100);
    // Three steps of 100 would expire both subtitles, whose time is 5, if time ran without a font.
    for (int i = 0; i < 3; i++)
        kq_localizer_displaysubtitle();
    EXPECT_EQ(ptr_tlocalizer.elapsed, 0);
    EXPECT_EQ(kq_localizer_getcurrentsubtitle(), 1);
    kq_localizer_setsubtitlefont(font);
    kq_localizer_displaysubtitle();
    EXPECT_EQ(ptr_tlocalizer.elapsed, 100);
    // Dropping the queue has to reset elapsed too; the 100 left over would otherwise cut short the
    // next subtitle queued.
    kq_localizer_deleteallactivesubtitle();
    EXPECT_EQ(ptr_tlocalizer.elapsed, 0);
    EXPECT_EQ(kq_localizer_getcurrentsubtitle(), -1);
    kq_localizer_newsubtitle(nullptr, 2, 0);
    EXPECT_EQ(kq_localizer_getcurrentsubtitle(), 2);
    // The slot is found through currentslot, since emptying the queue need not bring it back to
    // slot 0.
    auto *s = static_cast<kq_tlocalizerentry *>(kq_xarray_getcell(ptr_tlocalizer.slots, ptr_tlocalizer.currentslot, 0));
    EXPECT_EQ(s->time, 7) << "time 0 takes the entry's";
}

TEST_F(kq_localizerqueue, width_minus_1_wraps_at_the_fonts_width_not_a_word_a_line)
{
    const std::u16string two = u("ab cd");
    kq_localizer_newunicodesubtitle(reinterpret_cast<const uint16_t *>(two.c_str()), 100);
    step();
    // Copied before the same bitmap is cleared and reused for the reference print.
    std::vector<uint8_t> shown(target->picture, target->picture + target->size);
    std::memset(target->picture, 0, target->size);
    // The reference is printed directly at the position and in the white that an install sets, so
    // the two pictures differ only if the subtitle's wrapping does.
    kq_font_unicodeprintwrap(font, reinterpret_cast<const uint16_t *>(two.c_str()), 128, 221, 255, 255, 255, 255, 0,
                             1);
    EXPECT_TRUE(shown == std::vector<uint8_t>(target->picture, target->picture + target->size));
}

TEST_F(kq_localizerqueue, display_allocates_nothing_over_1000_frames)
{
    // At 16 a step a subtitle of 1000 lasts 63 steps, as 63 x 16 = 1008 is the first sum above
    // 1000. The fifteen take 945 steps, so the 1000 frames below cover drawing, expiry and moving
    // on to the next, not just one subtitle standing still.
    kq_sys_forcetimer(16);
    for (int i = 0; i < 15; i++)
        kq_localizer_newsubtitle(nullptr, 1 + i % 3, 1000); // voiceless: a voice loads its sound
    kq_localizer_displaysubtitle(); // the font's first print may set itself up
    // Every block from the heap itself, none from the allocator's pools.
    kq_mem_nofreelist();
    // Two calls in a row show how far the serial moves by itself. If the loop took a block from
    // the heap, the call after it would be more than one such step further on.
    const int before = kq_testserial_cycle();
    const int step = kq_testserial_cycle() - before;
    const int last = before + step;
    for (int f = 0; f < 1000; f++) {
        kq_localizer_displaysubtitle();
        // Queuing is measured as well: the text goes into the buffer its slot already owns.
        if (f % 100 == 0)
            kq_localizer_newunicodesubtitle(reinterpret_cast<const uint16_t *>(u"x"), 50);
    }
    EXPECT_EQ(kq_testserial_cycle() - last, step) << "no heap block was taken in between";
    kq_mem_usefreelist();
}

// ---- voices ----

// The sound bench with two voices in the test's directory, made current so
// that their names fit the 31 characters of a sound name.
class kq_localizervoice : public kq_soundtest {
protected:
    void SetUp() override
    {
        kq_soundtest::SetUp();
        // The working directory belongs to the whole process, so it is remembered here and
        // restored in TearDown before the base fixture finishes.
        saved = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        writeall("v1.wav", wave(samples(4000, 500)));
        writeall("v2.wav", wave(samples(4000, 600)));
        writeall("t.txt", utf16(u("one(\"v1.wav\",\"1\",10)\ntwo(\"v2.wav\",\"2\",10)\n")));
        kq_localizer_install();
        kq_localizer_load("t.txt");
        ASSERT_EQ(kq_localizer_getnbid(), 2);
        // Any font: the steps below only expire and voice.
        kq_localizer_setsubtitlefont(reinterpret_cast<kq_tfont *>(&fontstandin));
        // With both bits clear nothing is drawn, so the pointer set above is never used as a font,
        // and no voice starts in the display step until a test sets bit 1.
        kq_localizer_setflag(0);
    }
    void TearDown() override
    {
        kq_localizer_uninstall();
        kq_localizer_setsubtitlefont(nullptr);
        // The installed level is cleared before the levels are freed, so the global does not point
        // at a freed one while the rest is taken down.
        ptr_tglobalbase.installedlevel = nullptr;
        for (kq_tbase *l : {levela, levelb})
            if (l != nullptr)
                kq_base_free(l);
        if (actor != nullptr)
            kq_actor_free(actor);
        // The levels' streams and scratch buffers.
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        std::filesystem::current_path(saved);
        kq_soundtest::TearDown();
    }
    // The voices playing, by volume.
    std::vector<int> volumes()
    {
        // Listed by voice number, so the last element is the playing voice with the highest number
        // and not necessarily the newest.
        std::vector<int> v;
        for (int i = 0; i < kq_sound_nbvoice; i++)
            if (kq_sound_voicegetstatus(i) != 0)
                v.push_back(kq_sound_voicegetvolume(i));
        return v;
    }
    bool cached(const char *name)
    {
        for (int i = 0; i < kq_xarray_getnbcell(ptr_tglobalsound.cache); i++) {
            auto *c = static_cast<kq_tsoundcache *>(kq_xarray_getcell(ptr_tglobalsound.cache, i, 0));
            // A cell without a sound counts as empty, whatever name it carries.
            if (c->sound != nullptr && std::string(c->name) == name)
                return true;
        }
        return false;
    }
    // Past the current subtitle's time: the next becomes current.
    void expire()
    {
        // Both entries last 10, so 11 is just past them, without the test having to run the timer.
        ptr_tlocalizer.elapsed = 11;
        kq_localizer_displaysubtitle();
    }
    std::filesystem::path saved;
    kq_tbase *levela = nullptr;
    kq_tbase *levelb = nullptr;
    kq_tactor *actor = nullptr;
    // The display step hands the font on only to draw, which flag 0 skips.
    int fontstandin = 0;
};

TEST_F(kq_localizervoice, the_first_voice_plays_at_once_whatever_the_flags_and_leaves_the_cache)
{
    // The queue is empty, so the subtitle becomes current at once and the queuing call itself
    // starts its voice, although the flags are 0.
    kq_localizer_newsubtitle(nullptr, 0, 0);
    EXPECT_EQ(volumes(), std::vector<int>({255}));
    EXPECT_EQ(kq_sound_voicegetpitch(0), 256);
    EXPECT_EQ(kq_sound_voicegetpanning(0), 0);
    EXPECT_FALSE(cached("v1.wav")) << "uncached after its play";
    kq_localizer_newsubtitle(nullptr, 1, 0);
    EXPECT_EQ(volumes().size(), 1u) << "the second waits its turn";
    expire();
    EXPECT_EQ(kq_localizer_getcurrentsubtitle(), 1);
    EXPECT_EQ(volumes().size(), 1u) << "bit 1 clear: no voice in the step";
    // With bit 1 the step voices it, and keeps it cached.
    kq_localizer_deleteallactivesubtitle();
    // A text subtitle is put in front so that entry 1 has to wait; its voice then comes from the
    // display step and not from the queuing call.
    kq_localizer_newunicodesubtitle(reinterpret_cast<const uint16_t *>(u"t"), 0);
    kq_localizer_newsubtitle(nullptr, 1, 0);
    kq_localizer_setflag(kq_localizer_flagvoice);
    expire();
    // Two voices, because the one started at the top of the test is still playing.
    EXPECT_EQ(volumes(), std::vector<int>({255, 255}));
    EXPECT_TRUE(cached("v2.wav"));
}

// The actor's level was replaced while its line waited: the voice plays in
// 2D instead of reaching through the actor of the level that is gone.
TEST_F(kq_localizervoice, an_actor_of_a_replaced_level_is_voiced_in_2d)
{
    levela = kq_base_new();
    levelb = kq_base_new();
    actor = kq_actor_new();
    kq_actor_setpos(actor, 1500.0f, 0.0f, 0.0f);
    ptr_tglobalbase.installedlevel = levela;
    kq_localizer_setflag(kq_localizer_flagvoice);
    kq_localizer_newsubtitle(actor, 0, 0);
    const std::vector<int> far = volumes();
    // Asserted before the element is read, as is the list further down.
    ASSERT_EQ(far.size(), 1u);
    EXPECT_LT(far[0], 255) << "positioned: quieter from afar";
    kq_localizer_newsubtitle(actor, 1, 0);
    // Stops the distant voice, so the volume read at the end is that of the second line.
    kq_actor_stopsound(actor);
    // The second line was queued under the first level and becomes current under this one. The
    // actor itself is still alive, so only the volume tells the two paths apart: through the actor
    // it would be below 255 again, like the first.
    ptr_tglobalbase.installedlevel = levelb;
    expire();
    const std::vector<int> flat = volumes();
    ASSERT_FALSE(flat.empty());
    EXPECT_EQ(flat.back(), 255);
}

// ---- on the screen ----

using kq_localizerscreen = kq_winboxtest;

// The toolkit's first font as a proportional font of its glyphs.
kq_tfont *themefont()
{
    const kq_twinboxfont *tf = kq_bitmap_getthemefont(0);
    if (tf == nullptr)
        return nullptr;
    // The bitmap belongs to the toolkit; the extra reference lets the new font hold it without
    // taking it away from its owner.
    kq_bitmap_addref(tf->bitmap);
    kq_tfont *f = kq_font_new("subtitle", tf->bitmap, nullptr, nullptr, kq_winbox_firstglyph, kq_winbox_nbglyph,
                              tf->sizex, tf->sizey,
                              static_cast<float>(tf->sizex), static_cast<float>(tf->sizey),
                              tf->bitmap->sizex / tf->sizex, kq_font_typeproportional);
    // Gives each character code its own width, as a proportional font advances by these and not by
    // the cell size. The loop does not run if the font could not be made.
    for (int c = kq_winbox_firstglyph; f != nullptr && c < kq_winbox_nbcode; c++)
        kq_font_setproportionnalsizex(f, c, tf->cellsize[c]);
    return f;
}

TEST_F(kq_localizerscreen, two_wrapped_lines_centred_at_128_221_equal_their_golden)
{
    // The font module may already be installed when the test starts; it is installed, and later
    // uninstalled, only if it was not.
    const bool fonts = ptr_tglobalfont.fonts != nullptr;
    if (!fonts)
        kq_font_install();
    kq_tfont *font = themefont();
    ASSERT_NE(font, nullptr);
    kq_font_settarget(reinterpret_cast<void *>(kq_font_targetscreen));
    kq_localizer_install();
    kq_localizer_setsubtitlefont(font);
    // 150 is narrower than the sentence printed on one line, which forces the break that the
    // golden picture shows.
    kq_localizer_setsubtitlemaxsize(150);
    const std::u16string line = u("The bridge is down, take the ford to the north");
    kq_localizer_newunicodesubtitle(reinterpret_cast<const uint16_t *>(line.c_str()), 1000);
    kq_screen_clear();
    kq_localizer_displaysubtitle();
    const kq_ttestframe &shown = present();
    EXPECT_TRUE(kq_testwinbox_checkgolden(shown, "graph", "subtitles"));
    // The localizer and its font pointer are let go before the font is freed, so nothing keeps
    // pointing at it.
    kq_localizer_uninstall();
    kq_localizer_setsubtitlefont(nullptr);
    kq_font_free(font);
    if (!fonts)
        kq_font_uninstall();
}

} // namespace
