/*
 * Checks how the animated sprite module is exposed to scripts, from its binding table up to a
 * script that plays a sprite. The first tests compare the table from kq_animatedsprite_getbinding
 * with a written list of names and result kinds, and the header a compile declares with written
 * lines. The next ones fill the plugin callback slots and run rows of that table as a script
 * would, with a null sprite and with a live one. The last plays a sprite by direct calls, runs
 * sprite_play.zov, and compares state and pixels. The forced timer is state shared between tests,
 * so the fixtures that use it put it back to 0.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_animatedsprite.h"
#include "kq_animatedsprite_bind.h"
#include "kq_bindrow.h"
#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_stringarray.h"
#include "kq_sys.h"
#include "kq_testbindheader.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_xarray.h"
#include "kq_zov.h"

namespace {

// The sprite module's functions in their registration order.
const std::vector<Group> kGroups = {
    {'i', "ginstall"},
    {'p', "getparentclass"},
    {'i', "setparentclass"},
    {'p', "new load loadchunck"},
    {'i', "save savechunck free addref getref"},
    {'p', "copy getname"},
    {'i', "setname getfreq setfreq isinverseanim setinverseanim initiate manage getcurrentcounter "
          "setcurrentcounter getcurrentindex setcurrentindex islooped"},
    {'p', "getcurrentbitmap"},
    {'i', "insertbitmap getnbbitmap"},
};

// The rows that take no sprite first.
bool unchecked(const std::string &name)
{
    // The null-sprite test skips these four names and expects a refusal from every other row. A
    // new row that takes no sprite must be added here, and the 28 - 4 count there changed with it.
    for (const char *n : {"kq_animatedsprite_ginstall", "kq_animatedsprite_new", "kq_animatedsprite_load",
                          "kq_animatedsprite_loadchunck"})
        if (name == n)
            return true;
    return false;
}

using kq_animatedsprite_registry = kq_testbind;

// The order in kGroups matters as well as the names, because the expected rows are built from it
// group by group and compared with the table.
TEST_F(kq_animatedsprite_registry, importing_all_with_a_null_class_registers_exactly_the_listed_names_in_order)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_animatedsprite", kGroups);
    ASSERT_EQ(want.size(), 28u);
    int n = 0;
    const kq_tzovbinding *table = kq_animatedsprite_getbinding(&n);
    // Both sizes are asserted before any comparison, so a row added to the table but not to
    // kGroups, or the reverse, stops the test here.
    ASSERT_EQ(n, 28);
    setimport("all", 1);
    // Slot 0 is the class argument of ginstall, and a null there must still give 1 and a full
    // registration.
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    ASSERT_EQ(kq_animatedsprite_ginstall(), 1);
    kq_testbind_checkregistered(table, n, want);
    int kinds[4] = {};
    for (int i = 0; i < n; i++)
        kinds[table[i].result]++;
    // The 'i' groups hold 1 + 1 + 5 + 12 + 2 = 21 names and the 'p' groups 1 + 3 + 2 + 1 = 7.
    // Together they make 28, so no row has another result kind.
    EXPECT_EQ(kinds[kq_zov_resultint], 21);
    EXPECT_EQ(kinds[kq_zov_resultvoid], 7);
}

TEST_F(kq_animatedsprite_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // The listed names are near misses, such as another module's class and this module's own class
    // with an extra s.
    kq_testbind_checkanswers("kq_animatedsprite", kq_animatedsprite_ginstall, 28,
                             {"tolvenarkq.kq_bitmap", "tolvenarkq.kq_animatedsprites", ""});
}

// ---- the packed header ----

using kq_animatedsprite_header = kq_testbindheader;

TEST_F(kq_animatedsprite_header, a_fresh_compile_importing_the_sprites_declares_exactly_the_written_header)
{
    int n = 0;
    const kq_tzovbinding *table = kq_animatedsprite_getbinding(&n);
    kq_tzovcompilestate &st = importheader("KQ_AnimatedSprite", kq_animatedsprite_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_animatedsprite_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tbitmap", "kq_tanimatedsprite"},
                            "kq_animatedsprite", "kq_tanimatedsprite");
    // The table knows only int and pointer results, while the header gives the script type:
    // getname is a 'p' row declared as string, and getcurrentbitmap one declared as kq_tbitmap.
    // Where an entry spans two literals they join into one line, so a comma between them would
    // split the declaration.
    const char *const lines[] = {
        "declareexternfunction int,kq_animatedsprite_ginstall,kq_tzov,ptr_tzov",
        "declareexternfunction void,kq_animatedsprite_getparentclass,kq_tanimatedsprite,ptr_tanimatedsprite",
        "declareexternfunction int,kq_animatedsprite_setparentclass,kq_tanimatedsprite,ptr_tanimatedsprite,void,"
        "parentclass,kq_tdeleteparentclass,deleteparentclass",
        "declareexternfunction kq_tanimatedsprite,kq_animatedsprite_new,nothing",
        "declareexternfunction kq_tanimatedsprite,kq_animatedsprite_load,string,filename",
        "declareexternfunction kq_tanimatedsprite,kq_animatedsprite_loadchunck,int,filenum,int,filelen,int,offset",
        "declareexternfunction int,kq_animatedsprite_savechunck,kq_tanimatedsprite,ptr_tanimatedsprite,int,filenum",
        "declareexternfunction string,kq_animatedsprite_getname,kq_tanimatedsprite,ptr_tanimatedsprite",
        "declareexternfunction int,kq_animatedsprite_setname,kq_tanimatedsprite,ptr_tanimatedsprite,string,name",
        "declareexternfunction kq_tbitmap,kq_animatedsprite_getcurrentbitmap,kq_tanimatedsprite,ptr_tanimatedsprite",
        "declareexternfunction int,kq_animatedsprite_insertbitmap,kq_tanimatedsprite,ptr_tanimatedsprite,kq_tbitmap,"
        "ptr_tbitmap,int,crunch,int,tolerance",
        "declareexternfunction int,kq_animatedsprite_getnbbitmap,kq_tanimatedsprite,ptr_tanimatedsprite",
    };
    kq_testbind_checklines(st, lines);
    // The in-memory m.zov is removed here so that it does not outlive the test.
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

class kq_animatedsprite_thunks : public kq_testbind {
protected:
    // The import setting comes before ginstall, as in the registration test. If the assertion
    // fails, gtest does not run the test body, so no thunk is called without its registration.
    void SetUp() override
    {
        kq_testbind::SetUp();
        kq_scratchbuffer_install();
        kq_bitmap_install();
        setimport("all", 1);
        ASSERT_EQ(kq_animatedsprite_ginstall(), 1);
    }
    void TearDown() override
    {
        // A timer value left in force would also drive the manage calls of later tests.
        kq_sys_forcetimer(0);
        kq_scratchbuffer_uninstall();
        kq_testbind::TearDown();
    }
    // The seed sets both the box position and one colour value, so frames differ from each other:
    // seed 1 gives position 1 and value 40, seed 3 gives position 3 and value 120. The caller owns
    // the bitmap until a sprite takes it.
    static kq_tbitmap *frame(int seed)
    {
        kq_tbitmap *b = kq_bitmap_create("frame", 16, 8, 16);
        kq_bitmap_drawbox(b, seed, 1, 6, 4, 255, 40 * seed, 100, 50, 0, 256, 256, 256, 256);
        return b;
    }
};

// Every sprite-first row refuses a null sprite: one report naming the
// module with the row's own line, 0 (null), and a live sprite untouched.
TEST_F(kq_animatedsprite_thunks, a_null_sprite_is_reported_once_with_its_line_and_gives_zero)
{
    kq_tanimatedsprite *s = kq_animatedsprite_new();
    kq_animatedsprite_insertbitmap(s, frame(1), 0, 0);
    kq_tbitmap *spare = frame(2);
    int n = 0;
    const kq_tzovbinding *table = kq_animatedsprite_getbinding(&n);
    int refused = 0;
    std::vector<std::string> lines;
    for (int i = 0; i < n; i++) {
        if (unchecked(table[i].name))
            continue;
        // The hooks live for one row and the console is emptied first, so the five lines counted
        // below belong to this row alone.
        kq_testhooks hooks(capture);
        capture.console.clear();
        // Only the sprite is null. The other slots hold usable values, so a row that went on
        // regardless could take the spare bitmap or write null.spr, which the checks after the
        // loop would show.
        slots({nullptr, spare, const_cast<char *>("null.spr")});
        kq_plugin_callbacksetintparameter(2, 3);
        EXPECT_EQ(run(table[i]), 0) << table[i].name;
        ASSERT_EQ(capture.console.size(), 5u) << table[i].name << testing::PrintToString(capture.console);
        EXPECT_EQ(capture.console[0], "Zov execution error detected:");
        EXPECT_EQ(capture.console[3], "  Error C file:\"kq_animatedsprite\"") << table[i].name;
        EXPECT_NE(capture.console[4], "  Error C line:0") << table[i].name;
        lines.push_back(capture.console[4]);
        // The debug state goes back to 0 after each report, so the next row starts as this one
        // did.
        kq_zov_setdebugstate(0);
        refused++;
    }
    EXPECT_EQ(refused, 28 - 4);
    // The first refused row is getparentclass and the last getnbbitmap, by table order.
    EXPECT_NE(lines.front(), lines.back()) << "each row reports its own line";
    // One frame, no extra reference and the starting frequency of 1000 show that no refused
    // insertbitmap, addref or setfreq reached the live sprite.
    EXPECT_EQ(kq_animatedsprite_getnbbitmap(s), 1);
    EXPECT_EQ(kq_animatedsprite_getref(s), 0);
    EXPECT_EQ(kq_animatedsprite_getfreq(s), 1000);
    EXPECT_EQ(kq_bitmap_getsizex(spare), 16) << "the bitmap was not taken";
    EXPECT_EQ(kq_file_getsize("null.spr"), 0);
    // The refused insert left ownership here, unlike the first frame, which went to the sprite and
    // is not freed by the test.
    kq_bitmap_free(spare);
    kq_animatedsprite_free(s);
}

// Results as scripts read them: values and handles passed on, setters and
// the operations without a result 0, the sprite changed as the direct
// call changes it.
TEST_F(kq_animatedsprite_thunks, rows_give_the_operations_results_and_setters_give_zero)
{
    kq_testhooks hooks(capture);
    slots({});
    auto *s = static_cast<kq_tanimatedsprite *>(kq_plugin_callbackrunvoidfunction(fn("kq_animatedsprite_new")));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(kq_animatedsprite_getfreq(s), 1000);
    struct Case {
        const char *name;
        int arg1;   // the int of slot 1 (the frame's bitmap for insertbitmap)
        long want;  // the script's result
        int freq;   // getfreq afterwards
        int index;  // getcurrentindex afterwards
        int frames; // getnbbitmap afterwards
    };
    // The rows run in order on one sprite, each starting from the state the last one left, so they
    // cannot be reordered. With three frames, index 7 wraps to 7 % 3 = 1. With the timer forced to
    // 100 and the counter at 60, manage reaches 160, takes one step of 100 to index 2 and keeps
    // 60. The inverse manage again reaches 160 and steps back to 1. The addref lifts getref to 1,
    // so the free after it only drops that reference and the sprite stays usable.
    const Case cases[] = {
        {"kq_animatedsprite_insertbitmap", 0, 1, 1000, 0, 1},
        {"kq_animatedsprite_insertbitmap", 0, 2, 1000, 0, 2},
        {"kq_animatedsprite_insertbitmap", 0, 3, 1000, 0, 3},
        {"kq_animatedsprite_setfreq", 100, 0, 100, 0, 3},
        {"kq_animatedsprite_getfreq", 0, 100, 100, 0, 3},
        {"kq_animatedsprite_setcurrentindex", 7, 0, 100, 1, 3},
        {"kq_animatedsprite_getcurrentindex", 0, 1, 100, 1, 3},
        {"kq_animatedsprite_setcurrentcounter", 60, 0, 100, 1, 3},
        {"kq_animatedsprite_getcurrentcounter", 0, 60, 100, 1, 3},
        {"kq_animatedsprite_manage", 0, 0, 100, 2, 3},
        {"kq_animatedsprite_islooped", 0, 0, 100, 2, 3},
        {"kq_animatedsprite_setinverseanim", 1, 0, 100, 2, 3},
        {"kq_animatedsprite_isinverseanim", 0, 1, 100, 2, 3},
        {"kq_animatedsprite_manage", 0, 0, 100, 1, 3},
        {"kq_animatedsprite_initiate", 0, 0, 100, 0, 3},
        {"kq_animatedsprite_getnbbitmap", 0, 3, 100, 0, 3},
        {"kq_animatedsprite_addref", 0, 0, 100, 0, 3},
        {"kq_animatedsprite_getref", 0, 1, 100, 0, 3},
        {"kq_animatedsprite_free", 0, 0, 100, 0, 3},
        {"kq_animatedsprite_getref", 0, 0, 100, 0, 3},
    };
    kq_sys_forcetimer(100);
    int seed = 0;
    for (const Case &c : cases) {
        const bool insert = std::strcmp(c.name, "kq_animatedsprite_insertbitmap") == 0;
        // For insertbitmap slot 1 must hold a bitmap, so the int is written only for the other
        // rows. Each insert gets a new frame because the sprite keeps the one it is given.
        slots({s, insert ? frame(++seed) : nullptr});
        if (!insert)
            kq_plugin_callbacksetintparameter(1, c.arg1);
        int n = 0;
        const kq_tzovbinding *table = kq_animatedsprite_getbinding(&n);
        const kq_tzovbinding *r = nullptr;
        for (int i = 0; i < n; i++)
            if (std::string(table[i].name) == c.name)
                r = &table[i];
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(run(*r), c.want) << c.name;
        EXPECT_EQ(kq_animatedsprite_getfreq(s), c.freq) << c.name;
        EXPECT_EQ(kq_animatedsprite_getcurrentindex(s), c.index) << c.name;
        EXPECT_EQ(kq_animatedsprite_getnbbitmap(s), c.frames) << c.name;
    }
    // Handles and the name come back whole.
    slots({s});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_animatedsprite_getcurrentbitmap")),
              kq_animatedsprite_getcurrentbitmap(s));
    slots({s, const_cast<char *>("walk")});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_animatedsprite_setname")), 0);
    slots({s});
    // This compares addresses, so the thunk must return the sprite's own name and not a copy. The
    // text is checked on the next line.
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_animatedsprite_getname")), s->name);
    EXPECT_STREQ(s->name, "walk");
    slots({s});
    auto *c = static_cast<kq_tanimatedsprite *>(kq_plugin_callbackrunvoidfunction(fn("kq_animatedsprite_copy")));
    ASSERT_NE(c, nullptr);
    // The copy must be a separate sprite with its own three frames, and it is freed separately
    // below.
    EXPECT_NE(c, s);
    EXPECT_EQ(kq_animatedsprite_getnbbitmap(c), 3);
    // A null frame is the operation's own refusal, not the thunk's.
    slots({s, nullptr});
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_animatedsprite_insertbitmap")), -1);
    // The hooks have been active since the start of the test, so this covers every thunk call made
    // in it.
    for (const std::string &line : capture.console)
        EXPECT_NE(line, "Zov execution error detected:") << testing::PrintToString(capture.console);
    kq_animatedsprite_free(c);
    // The table's addref and free cancelled out, so no extra reference is left when this free
    // runs.
    kq_animatedsprite_free(s);
}

// ---- a compiled script ----

class kq_animatedsprite_script : public kq_scratchdirtest {
protected:
    kq_ttestcapture capture;
    // Unlike the thunk fixture, this one does not call the sprite module's ginstall.
    void SetUp() override
    {
        kq_scratchdirtest::SetUp();
        kq_plugin_install();
        kq_scratchbuffer_install();
        kq_bitmap_install();
        kq_zov_setdebugstate(0);
    }
    void TearDown() override
    {
        kq_sys_forcetimer(0);
        kq_scratchbuffer_uninstall();
        kq_plugin_uninstall();
        kq_zov_setdebugstate(0);
        kq_scratchdirtest::TearDown();
    }
    // Copies the whole picture buffer into a vector, so that == compares contents rather than
    // pointers. The bitmap must not be null.
    static std::vector<uint8_t> pixels(const kq_tbitmap *b)
    {
        return {b->picture, b->picture + b->size};
    }
};

TEST_F(kq_animatedsprite_script, a_sprite_played_from_a_script_shows_the_frames_the_direct_calls_show)
{
    // The console must hold exactly the five lines of one report at the end, so any other output
    // would fail the test.
    kq_sys_setdebugmode(0); // level 0: the frame coders print no counts
    kq_testhooks hooks(capture);
    // The same frames and calls from C++.
    kq_tanimatedsprite *d = kq_animatedsprite_new();
    kq_animatedsprite_setname(d, "walk");
    // Each row holds the four box values and then the three colour values, with the fixed 255
    // passed between them.
    const int boxes[3][7] = {{1, 1, 6, 4, 200, 100, 50}, {4, 2, 9, 5, 30, 220, 90}, {0, 3, 16, 2, 250, 250, 10}};
    int count = 0;
    for (const int *b : boxes) {
        kq_tbitmap *f = kq_bitmap_create("frame", 16, 8, 16);
        kq_bitmap_drawbox(f, b[0], b[1], b[2], b[3], 255, b[4], b[5], b[6], 0, 256, 256, 256, 256);
        // Insertbitmap returns the new number of frames, so count ends at 3 and is later compared
        // with the script's own.
        count = kq_animatedsprite_insertbitmap(d, f, 0, 0);
    }
    kq_animatedsprite_setfreq(d, 100);
    kq_sys_forcetimer(250);
    // 250 at a frequency of 100 makes two steps, from index 0 to 2, and leaves 50 in the counter.
    kq_animatedsprite_manage(d);
    // A copy keeps the shown frame whatever later calls do to the sprite. The three copies belong
    // to the test and are freed at the end.
    kq_tbitmap *first = kq_bitmap_copy(kq_animatedsprite_getcurrentbitmap(d));
    kq_animatedsprite_setcurrentindex(d, 1);
    kq_tbitmap *second = kq_bitmap_copy(kq_animatedsprite_getcurrentbitmap(d));
    kq_animatedsprite_setinverseanim(d, 1);
    kq_sys_forcetimer(180);
    // The 50 left over plus 180 makes 230: two steps backwards from index 1, to 0 and then round
    // to 2, with 30 left. These are the index 2, looped 1 and counter 30 expected from the script
    // below.
    kq_animatedsprite_manage(d);
    kq_tbitmap *third = kq_bitmap_copy(kq_animatedsprite_getcurrentbitmap(d));
    kq_sys_forcetimer(0);
    // The inserts passed 0 for crunch, so the sprite chose this mode itself.
    EXPECT_EQ(d->crunch, kq_animatedsprite_mode565) << "16-bit frames of sides of 8 are packed";
    // Guards against a comparison that would pass because every shown picture is the same. The
    // third is not compared here, since it shows index 2 again, like the first.
    EXPECT_NE(pixels(first), pixels(second));
    {
        // The inner block destroys the script object before the console is counted, so anything
        // printed while cleaning up is counted too.
        kq_testscript s("sprite_play.zov");
        ASSERT_EQ(s.run(), 0) << testing::PrintToString(capture.console);
        auto *sprite = static_cast<kq_tanimatedsprite *>(s.named("s").value.p);
        ASSERT_NE(sprite, nullptr);
        EXPECT_STREQ(sprite->name, "walk");
        EXPECT_EQ(sprite->crunch, d->crunch);
        EXPECT_EQ(s.named("count").value.i, count);
        EXPECT_EQ(s.named("index").value.i, 2);
        EXPECT_EQ(s.named("looped").value.i, 1);
        EXPECT_EQ(s.named("counter").value.i, 30);
        EXPECT_EQ(s.named("refused").value.i, 0);
        const char *shown[] = {"first", "second", "third"};
        const kq_tbitmap *want[] = {first, second, third};
        for (int k = 0; k < 3; k++) {
            auto *got = static_cast<kq_tbitmap *>(s.named(shown[k]).value.p);
            ASSERT_NE(got, nullptr) << shown[k];
            EXPECT_EQ(got->bitpixel, want[k]->bitpixel) << shown[k];
            EXPECT_EQ(pixels(got), pixels(want[k])) << shown[k];
            // The bitmaps and the sprite the script made are freed by the test, while the script
            // object is still alive.
            kq_bitmap_free(got);
        }
        // Compares the stored frames as well as the shown ones, so a difference in packing is
        // found even in frame 0, which is never among the three pictures.
        for (int i = 0; i < kq_animatedsprite_getnbbitmap(d); i++)
            EXPECT_EQ(pixels(static_cast<kq_tbitmap *>(kq_xarray_getcellvoid(sprite->bitmaparray, i, 0))),
                      pixels(static_cast<kq_tbitmap *>(kq_xarray_getcellvoid(d->bitmaparray, i, 0))))
                << "packed frame " << i;
        kq_animatedsprite_free(sprite);
    }
    // The null sprite was refused with the module's name.
    ASSERT_EQ(capture.console.size(), 5u) << testing::PrintToString(capture.console);
    EXPECT_EQ(capture.console[3], "  Error C file:\"kq_animatedsprite\"");
    kq_bitmap_free(first);
    kq_bitmap_free(second);
    kq_bitmap_free(third);
    kq_animatedsprite_free(d);
}

} // namespace
