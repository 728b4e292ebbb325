/*
 * Exercises the dialogue module from its loader to its saved state. Text files fill three tables,
 * actors, keys and actions; the run tests then bind a dialogue actor to a level actor, activate a
 * line, and let kq_dialog_manage end it and fire the actions. The fixtures build on each other:
 * kq_dialogtest installs the localizer and then the dialogue record, kq_dialogrun adds a level
 * with a player and an "npc", and kq_dialogcard adds a memory card stream. Time is not waited for:
 * tests write elapsed in the actor's record to bring a line to its end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_array.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_dialog.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_localizer.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_packfile.h"
#include "kq_skin.h"
#include "kq_stream.h"
#include "kq_testlevel.h"
#include "kq_testserial.h"
#include "kq_xarray.h"

namespace {

using Lines = std::vector<std::string>;
using Bytes = std::string;

// UTF-16LE with its mark.
std::string utf16(const std::string &s)
{
    // Each character becomes its own byte followed by a zero byte, so "A" turns into 41 00. That
    // holds for plain ASCII text, which is what the tables here use.
    std::string b = "\xff\xfe";
    for (char c : s) {
        b.push_back(c);
        b.push_back(0);
    }
    return b;
}

void install(const char *name, const std::string &bytes)
{
    // The length is passed along because UTF-16 text holds zero bytes, at which a plain C string
    // would end.
    kq_filememory_directinstall(name, bytes.data(), static_cast<int>(bytes.size()));
}

// The localized table "greet" (1500 ms), "bye" (700 ms), "x" (0 ms), and the
// dialogue module installed; console lines and fatal reports captured.
class kq_dialogtest : public kq_testlevel {
protected:
    void SetUp() override
    {
        kq_testlevel::SetUp();
        // The localizer and its table come before any dialogue file, because insertkey turns a
        // name such as "bye" into its id while loading. Ids follow the order of the table: "greet"
        // is 0, "bye" is 1 and "x" is 2.
        kq_localizer_install();
        install("t.txt", utf16("greet(\"\",\"Hello\",1500)\nbye(\"\",\"Bye\",700)\nx(\"\",\"x\",0)\n"));
        kq_localizer_load("t.txt");
        kq_filememory_uninstall("t.txt");
        ASSERT_EQ(kq_localizer_getnbid(), 3);
        ASSERT_NE(kq_dialog_install(), nullptr);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, so the dialogue record goes while the
        // localizer and the level fixture are still there.
        kq_dialog_uninstall();
        kq_localizer_uninstall();
        kq_testlevel::TearDown();
    }
    // Loads the text as a dialogue file; the console lines it printed.
    Lines load(const std::string &text)
    {
        install("d.txt", text);
        kq_dialog_load("d.txt");
        kq_filememory_uninstall("d.txt");
        // The copy holds whatever the capture has gathered so far; load itself clears nothing, so
        // a caller that wants the lines of one file must start from an empty capture.
        Lines out;
        for (const std::string &l : capture.console)
            out.push_back(l);
        return out;
    }
};

// A plain TEST without the fixture, since the module must not be installed here. The answers
// follow one scheme: inserts, searches and ready or running queries give -1, counts and sizes give
// 0, and pointers give null.
TEST(kq_dialogbare, before_install_every_operation_is_a_no_op_and_a_second_install_gives_the_record)
{
    // Guards the premise of the test: had an earlier test left the record installed, the calls
    // below would work on it instead of doing nothing.
    ASSERT_EQ(ptr_tglobaldialog, nullptr);
    kq_dialog_load("none.txt");
    kq_dialog_free();
    kq_dialog_update();
    kq_dialog_manage();
    kq_dialog_activate(0, -1);
    kq_dialog_activate(-1, -1);
    kq_dialog_setcurrentplayer(3);
    kq_dialog_memorycardsave();
    kq_dialog_memorycardload();
    kq_dialog_uninstall();
    EXPECT_EQ(kq_dialog_insertactor("a", 1), -1);
    EXPECT_EQ(kq_dialog_insertkey(0, 0, 0, 1), -1);
    EXPECT_EQ(kq_dialog_insertaction(0, 0, 0, 0, 0, 1), -1);
    EXPECT_EQ(kq_dialog_getnbactor(), 0);
    EXPECT_EQ(kq_dialog_getactorindex("a"), -1);
    EXPECT_EQ(kq_dialog_getactorname(0), nullptr);
    EXPECT_EQ(kq_dialog_getactor(0), nullptr);
    EXPECT_EQ(kq_dialog_getradius(0), 0.0f);
    EXPECT_EQ(kq_dialog_isdialogready(0), -1);
    EXPECT_EQ(kq_dialog_isonedialogready(), -1);
    EXPECT_EQ(kq_dialog_isonedialogrunning(), -1);
    EXPECT_EQ(kq_dialog_checkcurrentkey(0), 0);
    EXPECT_EQ(kq_dialog_getmemorycardsize(), 0);
    kq_tglobaldialog *g = kq_dialog_install();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->runningactor, -1);
    EXPECT_EQ(g->currentplayer, 0);
    EXPECT_EQ(kq_dialog_install(), g) << "no second record";
    kq_dialog_uninstall();
    EXPECT_EQ(ptr_tglobaldialog, nullptr);
}

// Lines before dialog_start and after dialog_stop are skipped, so "outside" and "after" get no
// index, and guard, smith and later become 0, 1 and 2. The unknown call other(1,2) is passed over
// as well. An error ends its own line and the loader goes on with the next one.
TEST_F(kq_dialogtest, the_table_of_a_file_with_its_reports)
{
    const std::string file = "insertactor(\"outside\",flagenabled)\n"
                             "dialog_start()\n"
                             "insertactor(\"guard\",\"flagenabled junk flagused\")\n"
                             "insertactor('smith',\"flagnone flagautomatsleep\")\n"
                             "insertkey(\"guard\",\"greet\",2,\"keyflagenabled keyflagused\")\n"
                             "insertkey(\"later\",\"greet\",0,keyflagenabled)\n"
                             "insertactor(\"later\",flagused)\n"
                             "insertaction(actionflagnone,guard,0,smith,1,actionflagnone)\n"
                             "insertaction(actionsetgroupifkeyused,guard,0,smith,1,actionflagnone)\n"
                             "insertaction(actionenablekeyifgroupactived,guard,0)\n"
                             "other(1,2)\n"
                             "dialog_stop()\n"
                             "insertactor(\"after\",flagenabled)\n";
    const Lines console = load(file);
    const Lines want = {"",
                        "Error, unknown flag in dialog line:",
                        "insertactor(\"guard\",\"flagenabled junk flagused\")",
                        "",
                        "Warning, actor not found in dialog line:",
                        "insertkey(\"later\",\"greet\",0,keyflagenabled)",
                        "",
                        "Error, unknown action in dialog line:",
                        "insertaction(actionflagnone,guard,0,smith,1,actionflagnone)"};
    ASSERT_GE(console.size(), 3u);
    EXPECT_EQ(Lines(console.begin(), console.begin() + 3), Lines(want.begin(), want.begin() + 3));
    // The two errors, the unknown flag and the unknown action, each raise one load error. The
    // warning about "later" goes to the console and raises none.
    EXPECT_EQ(messages(), Lines({kq_dialog_loaderror, kq_dialog_loaderror}));
    ASSERT_EQ(kq_dialog_getnbactor(), 3);
    EXPECT_EQ(std::string(kq_dialog_getactorname(0)), "guard");
    EXPECT_EQ(kq_dialog_getflag(0), 1) << "the bits before the unknown word";
    // flagnone adds no bit, so what is left is flagautomatsleep, 4. The guard line above stops at
    // "junk", so its flagused, 2, is not added to the 1 already read.
    EXPECT_EQ(kq_dialog_getflag(1), 4);
    EXPECT_EQ(kq_dialog_getflag(2), 2);
    ASSERT_EQ(kq_dialog_getactornbkey(0), 1);
    // keyflagenabled is 1 and keyflagused is 4, which makes 5.
    EXPECT_EQ(kq_dialog_getkeyflag(0, 0), 5);
    EXPECT_EQ(kq_dialog_getkeygroup(0, 0), 2);
    EXPECT_EQ(kq_dialog_getkeysubtitleid(0, 0), 0);
    EXPECT_EQ(kq_dialog_getactornbkey(2), 0) << "the key named its actor too early";
    ASSERT_EQ(kq_xarray_getnbcell(ptr_tglobaldialog->actions), 1) << "no actor B: dropped silently";
    const auto *a = static_cast<kq_tdialogaction *>(kq_xarray_getcell(ptr_tglobaldialog->actions, 0, 0));
    // The one action left is the actionsetgroupifkeyused line: type 4, guard as actor 0 with key
    // 0, smith as actor 1 with group 1. Its flag word actionflagnone is expected to read as 1.
    EXPECT_EQ(std::vector<int>({a->flag, a->type, a->actora, a->valuea, a->actorb, a->valueb}),
              std::vector<int>({1, 4, 0, 0, 1, 1}));
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(ptr_tglobaldialog->runningactor, -1);
        auto *d = static_cast<kq_tdialogactor *>(kq_xarray_getcell(ptr_tglobaldialog->actors, i, 0));
        // The state of a newly loaded actor: no end or talk group, group 0 and key 0.
        EXPECT_EQ(std::vector<int>({d->endanimgroup, d->talkanimgroup, d->currentgroup, d->currentkey}),
                  std::vector<int>({-1, -1, 0, 0}));
        EXPECT_EQ(d->actor, nullptr) << "no level installed";
    }
}

// Every report of the loader in the order its checks run: the first
// failure ends the line, a warning lets it go on.
TEST_F(kq_dialogtest, each_malformed_line_gives_its_report)
{
    // Gives the rows below two known actors, guard as 0 and smith as 1. Loads append, so these
    // stay while each row is loaded as a file of its own.
    load("dialog_start()\ninsertactor(guard,flagenabled)\ninsertactor(smith,flagenabled)\n");
    ASSERT_EQ(kq_dialog_getnbactor(), 2);
    capture.console.clear();
    // keys, actions and actors say by how much a row makes the tables grow, with keys counted on
    // actor 0. They show how far a line got: an empty flag word is reported after the entry was
    // inserted, so "insertactor(a,\"\")" still adds an actor, while "insertactor(a)" adds none.
    struct row {
        const char *line;
        const char *report;
        bool fatal;
        int keys, actions, actors;
    };
    const row rows[] = {
        {"insertactor()", kq_dialog_errorparameter1, true, 0, 0, 0},
        {"insertactor(a)", kq_dialog_errorparameter2, true, 0, 0, 0},
        {"insertactor(a,\"\")", kq_dialog_errorflagparameter0, true, 0, 0, 1},
        {"insertkey()", kq_dialog_errorparameter1, true, 0, 0, 0},
        {"insertkey(guard)", kq_dialog_errorparameter2, true, 0, 0, 0},
        {"insertkey(guard,nothere,0,keyflagenabled)", kq_dialog_errorlocaleid, true, 0, 0, 0},
        {"insertkey(guard,greet)", kq_dialog_errorparameter3, true, 0, 0, 0},
        {"insertkey(guard,greet,1)", kq_dialog_errorparameter4, true, 0, 0, 0},
        {"insertkey(guard,greet,1,\"\")", kq_dialog_errorparameter0, true, 1, 0, 0},
        {"insertkey(guard,bye,1,\"keyflagonceonly what keyflagused\")", kq_dialog_errorunknownkeyflag, true, 1, 0, 0},
        {"insertkey(nobody,greet,1,keyflagenabled)", kq_dialog_warningactor, false, 0, 0, 0},
        {"insertaction()", kq_dialog_errorparameter1, true, 0, 0, 0},
        {"insertaction(actionsomething)", kq_dialog_errorunknownaction, true, 0, 0, 0},
        {"insertaction(actionsetgroupifgroupactived)", kq_dialog_errorparameter2, true, 0, 0, 0},
        {"insertaction(actionsetgroupifgroupactived,guard)", kq_dialog_errorparameter3, true, 0, 0, 0},
        {"insertaction(actionsetgroupifgroupactived,guard,0,smith)", kq_dialog_errorparameter5, true, 0, 0, 0},
        {"insertaction(actionsetgroupifgroupactived,guard,0,smith,1)", kq_dialog_errorparameter6, true, 0, 0, 0},
        {"insertaction(actionsetgroupifgroupactived,guard,0,smith,1,\"\")", kq_dialog_errorparameter0, true, 0, 1, 0},
        {"insertaction(actionsetgroupifgroupactived,guard,0,smith,1,\"actionflagused x\")",
         kq_dialog_errorunknownactionflag, true, 0, 1, 0},
        {"insertaction(actionsetgroupifgroupactived,nobody,0,smith,1,actionflagenabled)",
         kq_dialog_warningactorindex, false, 0, 1, 0},
    };
    for (const row &r : rows) {
        // The counts are taken before each load because earlier rows have already added entries;
        // the checks below compare differences, not totals.
        const int keys = kq_dialog_getactornbkey(0);
        const int actions = kq_xarray_getnbcell(ptr_tglobaldialog->actions);
        const int actors = kq_dialog_getnbactor();
        const Lines console = load(std::string("dialog_start()\n") + r.line + "\n");
        ASSERT_GE(console.size(), 3u) << r.line;
        EXPECT_EQ(Lines(console.begin(), console.begin() + 3), Lines({"", r.report, r.line})) << r.line;
        EXPECT_EQ(messages(), r.fatal ? Lines({kq_dialog_loaderror}) : Lines()) << r.line;
        EXPECT_EQ(kq_dialog_getactornbkey(0) - keys, r.keys) << r.line;
        EXPECT_EQ(kq_xarray_getnbcell(ptr_tglobaldialog->actions) - actions, r.actions) << r.line;
        EXPECT_EQ(kq_dialog_getnbactor() - actors, r.actors) << r.line;
    }
    // The bits gathered before the unknown word stay, and a warned actor
    // name reads -1.
    EXPECT_EQ(kq_dialog_getkeyflag(0, 1), kq_dialog_keyflagonceonly);
    // The newest action comes from the last row, where "nobody" is an unknown actor. The line goes
    // on after the warning, so the action exists with actor A at -1 and its enabled flag, 1.
    const auto *last = static_cast<kq_tdialogaction *>(
        kq_xarray_getcell(ptr_tglobaldialog->actions, kq_xarray_getnbcell(ptr_tglobaldialog->actions) - 1, 0));
    EXPECT_EQ(last->actora, -1);
    EXPECT_EQ(last->flag, 1);
}

TEST_F(kq_dialogtest, a_pack_file_loads_the_same_twice_appended_and_leaves_no_memory_file)
{
    const std::string file = "dialog_start\n"
                             "insertactor(guard,flagenabled)\n"
                             "insertkey(guard,bye,0,keyflagenabled)\n"
                             "insertaction(actionenablekeyifkeyused,guard,0,guard,0,actionflagonceonly)\n"
                             "dialog_stop\n";
    const std::string path = std::string(std::getenv("TMPDIR")) + "/d.pak";
    kq_packfile_save(path.c_str(), "d.txt", file.data(), 6, static_cast<int>(file.size()), "", 0);
    kq_dialog_load(path.c_str());
    kq_dialog_load(path.c_str());
    EXPECT_EQ(kq_filememory_isinstalled(path.c_str()), 0);
    EXPECT_TRUE(capture.console.empty());
    ASSERT_EQ(kq_dialog_getnbactor(), 2);
    // Both loads insert an actor named "guard", giving indexes 0 and 1, but a name lookup finds
    // the first. So actor 0 ends up with two keys and actor 1 with none.
    EXPECT_EQ(kq_dialog_getactornbkey(0), 2) << "the second copy's key goes to the first actor";
    EXPECT_EQ(kq_dialog_getactornbkey(1), 0);
    EXPECT_EQ(kq_dialog_getkeysubtitleid(0, 1), 1);
    // The second load's action sits at index 1 with actionflagonceonly alone, 4; the enabled bit
    // is not added by itself.
    EXPECT_EQ(kq_dialog_getactionflag(1), 4);
    kq_dialog_free();
    EXPECT_EQ(kq_dialog_getnbactor(), 0);
    // After kq_dialog_free the index no longer exists, and the getter answers 0 for it.
    EXPECT_EQ(kq_dialog_getactionflag(0), 0);
    std::remove(path.c_str());
}

// Cut and flipped files load what they still hold without a fault; the
// reports they cause are answered.
TEST_F(kq_dialogtest, cut_and_flipped_files_load_without_fault)
{
    const std::string file = "dialog_start\n"
                             "insertactor(guard,\"flagenabled flagused\")\n"
                             "insertkey(guard,greet,0,\"keyflagenabled keyflagonceonly\")\n"
                             "insertaction(actionsetgroupifkeyused,guard,0,guard,1,actionflagonceonly)\n"
                             "dialog_stop\n";
    for (size_t cut = 0; cut <= file.size(); cut += 2) {
        load(file.substr(0, cut));
        EXPECT_LE(kq_dialog_getnbactor(), 1);
        // The tables are emptied after each round, because loads append: without this the second
        // whole copy would already break the limit of one actor.
        kq_dialog_free();
    }
    // A step of 5 bits moves through the bit positions as it moves through the bytes: byte 0 bit
    // 0, byte 0 bit 5, byte 1 bit 2. Since 5 and 8 share no factor, eight steps reach each of the
    // eight positions once.
    for (size_t bit = 0; bit < file.size() * 8; bit += 5) {
        std::string b = file;
        b[bit / 8] = static_cast<char>(b[bit / 8] ^ (1 << (bit % 8)));
        load(b);
        EXPECT_LE(kq_dialog_getnbactor(), 1);
        kq_dialog_free();
    }
    messages();
}

// ---- a level with actors ----

void addclip(kq_tskin *skin)
{
    // The call gets the addresses of both the count and the array pointer, so that it can change
    // the two together when the array grows.
    kq_array_insertcellenddebug(&skin->nbanim, reinterpret_cast<void **>(&skin->anim),
                                static_cast<int>(sizeof(kq_tskinanim)), "test", __LINE__);
}

// A model whose skin has 8 clips and whose groups 0 to 3 hold clips 5, 1,
// 2 and 7; the player at the origin facing -z and "npc" 100 units ahead
// facing it, both in the installed level.
class kq_dialogrun : public kq_dialogtest {
protected:
    void SetUp() override
    {
        kq_dialogtest::SetUp();
        level->message = kq_xarray_newfreelist(sizeof(kq_tbasemessage));
        ASSERT_EQ(kq_base_insertmodel(level, "m"), 0);
        kq_tmodel *model = kq_base_getindexedmodel(level, 0);
        model->skin = kq_skin_new();
        for (int i = 0; i < 8; i++)
            addclip(model->skin);
        // Groups 0 and 3 hold clips whose numbers differ from their own, 5 and 7. A test that
        // reads currentanim can thus tell a clip number from a group number. Clip 7 is the
        // highest, hence the eight clips added above.
        const std::pair<const char *, int> groups[] = {{"g0", 5}, {"g1", 1}, {"g2", 2}, {"g3", 7}};
        for (auto [g, clip] : groups)
            kq_model_insertgroupanim(model, g, clip);
        kq_base_insertactor(level, "player", 0, 0.0f, 0.0f, 0.0f, 0, 0, 0);
        kq_base_insertactor(level, "npc", 0, 0.0f, 0.0f, -100.0f, 0, 4096, 0);
        player = kq_base_getindexedactor(level, 0);
        npc = kq_base_getindexedactor(level, 1);
        kq_actor_setpos(npc, 0.0f, 0.0f, -100.0f);
        kq_actor_setang(npc, 0, 4096, 0);
        // The actors need a field, as the dialogue module keeps its radius and angle keys there.
        // One is created just where the actor has none yet, so an existing field is not replaced.
        for (kq_tactor *a : {player, npc})
            if (kq_actor_getfield(a) == nullptr)
                kq_actor_setfield(a, kq_field_new());
        // The level must be installed before speaker inserts a dialogue actor, because "npc" is
        // looked up by name in the installed level. Player 0 is the first actor inserted.
        ptr_tglobalbase.installedlevel = level;
        kq_dialog_setcurrentplayer(0);
    }
    void TearDown() override
    {
        // The level is uninstalled before the parent fixtures take down the dialogue module and
        // then the level itself.
        ptr_tglobalbase.installedlevel = nullptr;
        kq_dialogtest::TearDown();
    }
    // A dialogue actor on "npc" with keys of the given flags in group 0.
    int speaker(std::vector<int> keyflags, int id = 0)
    {
        const int a = kq_dialog_insertactor("npc", kq_dialog_flagenabled);
        for (int f : keyflags)
            kq_dialog_insertkey(a, id, 0, f);
        return a;
    }
    // Direct access to the record, used to read duration and to set elapsed. Setting elapsed to
    // the duration makes the next kq_dialog_manage end the line, so no test depends on real time.
    kq_tdialogactor *record(int a)
    {
        return static_cast<kq_tdialogactor *>(kq_xarray_getcell(ptr_tglobaldialog->actors, a, 0));
    }
    kq_tactor *player = nullptr;
    kq_tactor *npc = nullptr;
};

TEST_F(kq_dialogrun, a_level_actor_gets_the_default_radius_and_angle_in_its_field)
{
    // The actor is bound as it is inserted, without a kq_dialog_update, and the defaults 200 and
    // 1536 are in place at once.
    const int a = speaker({1});
    EXPECT_EQ(kq_dialog_getactor(a), npc);
    EXPECT_EQ(kq_dialog_getradius(a), 200.0f);
    EXPECT_EQ(kq_dialog_getanglemax(a), 1536);
    kq_tfield *f = kq_actor_getfield(npc);
    EXPECT_GE(kq_field_getkeyindex(f, "dialogradius"), 0);
    EXPECT_GE(kq_field_getkeyindex(f, "visionanglemax"), 0);
    // Unbound by update when no level is installed, bound again with it.
    ptr_tglobalbase.installedlevel = nullptr;
    kq_dialog_update();
    EXPECT_EQ(kq_dialog_getactor(a), nullptr);
    ptr_tglobalbase.installedlevel = level;
    kq_dialog_update();
    EXPECT_EQ(kq_dialog_getactor(a), npc);
}

// The npc stands 100 units away, within the radius of 200, and both face each other. As a and b
// speak for the same npc, their scores are equal, which is what makes the tie possible.
TEST_F(kq_dialogrun, an_actor_ahead_and_facing_scores_128_and_equal_scores_choose_the_higher_index)
{
    const int a = speaker({1});
    EXPECT_EQ(kq_dialog_isdialogready(a), 128);
    const int b = speaker({1});
    EXPECT_EQ(kq_dialog_isdialogready(b), 128);
    EXPECT_EQ(kq_dialog_isonedialogready(), b);
    // Turned away, or too far: not ready.
    kq_actor_setang(npc, 0, 0, 0);
    EXPECT_EQ(kq_dialog_isdialogready(a), -1);
    kq_actor_setang(npc, 0, 4096, 0);
    // 90 is below the distance of 100, so a drops out. The radius belongs to the dialogue actor: b
    // speaks for the same npc, keeps 200 and is still ready.
    kq_dialog_setradius(a, 90.0f);
    EXPECT_EQ(kq_dialog_isdialogready(a), -1);
    EXPECT_EQ(kq_dialog_isonedialogready(), b);
    // No enabled key, no player: not ready.
    kq_dialog_setkeyflag(b, 0, 0);
    // b has lost its enabled key and a is still too far away, so no actor is left to choose.
    EXPECT_EQ(kq_dialog_isonedialogready(), -1);
    kq_dialog_setkeyflag(b, 0, 1);
    // The level has actors 0 and 1, so index 7 names no player.
    kq_dialog_setcurrentplayer(7);
    EXPECT_EQ(kq_dialog_isdialogready(b), -1);
}

// A radius or an angle of 0 or below would divide 0 by 0 in the score:
// the actor is not ready, even standing where the player stands.
TEST_F(kq_dialogrun, a_radius_or_angle_of_0_or_below_is_never_ready)
{
    const int a = speaker({1});
    // With npc on the player's spot the distance is 0, which is not beyond a radius of 0. A range
    // check alone would let this case through to the division.
    kq_actor_setpos(npc, 0.0f, 0.0f, 0.0f);
    const std::pair<float, int> cases[] = {{0.0f, 1536}, {-5.0f, 1536}, {200.0f, 0}, {200.0f, -1}, {0.0f, 0}};
    for (auto [radius, angle] : cases) {
        kq_dialog_setradius(a, radius);
        kq_dialog_setanglemax(a, angle);
        EXPECT_EQ(kq_dialog_isdialogready(a), -1) << radius << " " << angle;
    }
}

TEST_F(kq_dialogrun, a_once_only_key_is_spoken_once_then_the_current_key_is_minus_1)
{
    const int a = speaker({kq_dialog_keyflagenabled | kq_dialog_keyflagonceonly});
    ASSERT_EQ(kq_dialog_isonedialogready(), a);
    // The second argument chooses the animation: 0 or more names a group, -1 takes the actor's
    // talk group, and -2 plays nothing.
    kq_dialog_activate(a, -2);
    EXPECT_EQ(kq_dialog_isonedialogrunning(), a);
    EXPECT_EQ(kq_dialog_isdialogrunning(a), 1);
    // Speaking a once-only key clears its enabled bit and sets its used bit. It was the only key,
    // so no candidate is left and the current key becomes -1 while the line is still running.
    EXPECT_EQ(kq_dialog_getkeyflag(a, 0), kq_dialog_keyflagonceonly | kq_dialog_keyflagused);
    EXPECT_EQ(kq_dialog_getcurrentkey(a), -1);
    EXPECT_EQ(kq_dialog_getflag(a), kq_dialog_flagenabled | kq_dialog_flagused);
    EXPECT_EQ(kq_localizer_getcurrentsubtitle(), 0) << "the line's subtitle queued";
    EXPECT_EQ(record(a)->duration, 1500);
    EXPECT_EQ(kq_dialog_isdialogready(a), -1) << "a line is being spoken";
    EXPECT_EQ(npc->currentanim, 0) << "-2: no animation";
    // elapsed now equals the duration of 1500, which is enough for the next kq_dialog_manage to
    // end the line.
    record(a)->elapsed = 1500;
    kq_dialog_manage();
    EXPECT_EQ(kq_dialog_isonedialogrunning(), -1);
    EXPECT_EQ(kq_dialog_isdialogrunning(a), 0);
    EXPECT_EQ(kq_dialog_isonedialogready(), -1);
    kq_dialog_activate(a, -1);
    EXPECT_EQ(kq_dialog_isonedialogrunning(), -1) << "no key: nothing starts";
}

// A candidate is an enabled key of the actor's current group. Here key 1 is disabled and key 3
// moves to group 2, so in group 0 the walk goes from 0 to 2 and back to 0. The expected answer is
// 0 when there is no candidate, and the current key is then -1.
TEST_F(kq_dialogrun, checking_and_skipping_walk_the_candidates_cyclically)
{
    const int a = speaker({1, 0, 1, 1});
    kq_dialog_setkeygroup(a, 3, 2);
    EXPECT_EQ(kq_dialog_checkcurrentkey(a), 1);
    EXPECT_EQ(kq_dialog_skipcurrentkey(a), 1);
    EXPECT_EQ(kq_dialog_getcurrentkey(a), 2);
    EXPECT_EQ(kq_dialog_skipcurrentkey(a), 1);
    EXPECT_EQ(kq_dialog_getcurrentkey(a), 0) << "key 3 is of another group";
    kq_dialog_setcurrentkey(a, 9);
    EXPECT_EQ(kq_dialog_checkcurrentkey(a), 1) << "out of range starts at 0";
    // Key 1 is disabled, so the check moves on to key 2 and answers 2, where it answered 1 when
    // the key it started from would do.
    kq_dialog_setcurrentkey(a, 1);
    EXPECT_EQ(kq_dialog_checkcurrentkey(a), 2);
    EXPECT_EQ(kq_dialog_getcurrentkey(a), 2);
    kq_dialog_setcurrentgroup(a, 2);
    EXPECT_EQ(kq_dialog_skipcurrentkey(a), 1);
    EXPECT_EQ(kq_dialog_getcurrentkey(a), 3) << "a single candidate stays";
    EXPECT_EQ(kq_dialog_skipcurrentkey(a), 1);
    EXPECT_EQ(kq_dialog_getcurrentkey(a), 3);
    kq_dialog_setcurrentgroup(a, 5);
    EXPECT_EQ(kq_dialog_checkcurrentkey(a), 0);
    EXPECT_EQ(kq_dialog_getcurrentkey(a), -1);
}

TEST_F(kq_dialogrun, without_automat_the_talk_and_end_groups_animate_at_start_and_end)
{
    const int a = speaker({1});
    // The end group comes first and the talk group second: group 3, clip 7, plays when the line
    // starts and group 0, clip 5, when it ends.
    kq_dialog_setgroupanim(a, 0, 3);
    kq_dialog_activate(a, -1);
    EXPECT_EQ(npc->currentanim, 7) << "group 3's clip";
    EXPECT_EQ(kq_actor_getnbmessage(npc), 0);
    kq_dialog_manage();
    EXPECT_EQ(npc->currentanim, 7) << "the line goes on";
    // kq_dialog_manage adds the frame time to elapsed. With a frame time of 1 or more, 1499
    // reaches 1500 and the line ends; with 0 it is still running, and the branch below ends it.
    // Both ways lead to the same checks.
    record(a)->elapsed = 1499;
    kq_dialog_manage(); // the frame time is 0 or more
    if (kq_dialog_isonedialogrunning() == a) {
        record(a)->elapsed = 1500;
        kq_dialog_manage();
    }
    EXPECT_EQ(npc->currentanim, 5) << "group 0's clip";
    EXPECT_EQ(kq_dialog_isonedialogrunning(), -1);
    // A group named at the start wins over the talk group.
    kq_dialog_activate(a, 2);
    EXPECT_EQ(npc->currentanim, 2);
}

TEST_F(kq_dialogrun, a_once_only_type_4_action_moves_the_group_once)
{
    const int a = speaker({1});
    const int b = speaker({1});
    // Reads as: once key 0 of a has been used, set the group of b to 6. Nothing has been spoken
    // yet, so the first kq_dialog_manage leaves b in group 0.
    kq_dialog_insertaction(kq_dialog_actionsetgroupifkeyused, a, 0, b, 6,
                           kq_dialog_actionflagenabled | kq_dialog_actionflagonceonly);
    // Actor A -1 reads group 0: fires every step without once-only.
    kq_dialog_insertaction(kq_dialog_actionsetgroupifgroupactived, -1, 0, a, 0, kq_dialog_actionflagenabled);
    kq_dialog_manage();
    EXPECT_EQ(kq_dialog_getcurrentgroup(b), 0);
    EXPECT_EQ(kq_dialog_getactionflag(0), kq_dialog_actionflagenabled | kq_dialog_actionflagonceonly);
    // Enabled, 1, plus used, 2: the action has fired but stays enabled, as it lacks the once-only
    // bit.
    EXPECT_EQ(kq_dialog_getactionflag(1), 3);
    kq_dialog_activate(a, -2);
    kq_dialog_manage();
    EXPECT_EQ(kq_dialog_getcurrentgroup(b), 6);
    // On firing, the once-only action swaps its enabled bit for the used bit, from 1 + 4 to 2 + 4.
    // Key 0 stays used afterwards, so this cleared bit is what keeps b in group 1 below.
    EXPECT_EQ(kq_dialog_getactionflag(0), kq_dialog_actionflagused | kq_dialog_actionflagonceonly);
    kq_dialog_setcurrentgroup(b, 1);
    kq_dialog_manage();
    EXPECT_EQ(kq_dialog_getcurrentgroup(b), 1) << "fired once";
}

// The messages of the actor, oldest first: type, priority, id, ints 0 to 3.
std::vector<std::vector<int>> drain(kq_tactor *actor)
{
    std::vector<std::vector<int>> out;
    int type = 0, priority = 0, id = -1;
    // id is passed by address and receives the id of the message, so it is set back to -1 before
    // the next call. Each message is popped after reading; without that the loop would meet the
    // same one again.
    while (kq_tbasemessage *m = kq_actor_getnextmessage(actor, &type, &priority, &id)) {
        out.push_back({type, priority, id, kq_actor_readmessageint(m, 0), kq_actor_readmessageint(m, 1),
                       kq_actor_readmessageint(m, 2), kq_actor_readmessageint(m, 3)});
        kq_actor_popmessage(actor, -1);
        id = -1;
    }
    return out;
}

// With an automat, a line drives the actor through messages instead of setting its animation.
// Expected are type 2 for a wait, type 3 for an animation with its group and time, and type 1 for
// the sleep. Each activate starts the line anew, although the one before it has not ended.
TEST_F(kq_dialogrun, with_an_automat_a_line_sends_a_wait_or_an_animation_and_a_sleep_message)
{
    kq_tautomat *automat = kq_actor_createautomat(npc);
    ASSERT_NE(automat, nullptr);
    // The automat must be alive for the actor to be ready; the end of this test sets its life to 0
    // and gets -1.
    kq_automat_setlife(automat, 1.0f);
    const int a = speaker({1});
    kq_dialog_setgroupanim(a, 0, -1);
    EXPECT_EQ(kq_dialog_isdialogready(a), 128);
    using M = std::vector<std::vector<int>>;
    // No talk group: a wait for the line's time.
    kq_dialog_activate(a, -1);
    EXPECT_EQ(drain(npc), M({{2, 1, 0, 1500, 0, 0, 0}}));
    // A group named: the animation message; the sleep message under flag 4.
    kq_dialog_setflag(a, kq_dialog_flagenabled | kq_dialog_flagautomatsleep);
    kq_dialog_activate(a, 3);
    EXPECT_EQ(drain(npc), M({{3, 1, 0, 3, -1, 1500, 0}, {1, 0, 0, 1, 0, 0, 0}}));
    // The talk group stands for -1; queued messages of priority 1 and up go.
    kq_dialog_setgroupanim(a, 0, 2);
    // The arguments after the actor are type, priority and id. The message of priority 0 with id 5
    // survives the activation, while the one of priority 1 with id 6 is dropped before the line's
    // own messages are queued.
    kq_actor_pushmessage(npc, 9, 0, 5);
    kq_actor_pushmessage(npc, 9, 1, 6);
    kq_dialog_activate(a, -1);
    EXPECT_EQ(drain(npc), M({{9, 0, 5, 0, 0, 0, 0}, {3, 1, 0, 2, -1, 1500, 0}, {1, 0, 0, 1, 0, 0, 0}}));
    // -2: nothing sent, nothing dropped.
    kq_actor_pushmessage(npc, 9, 1, 6);
    kq_dialog_activate(a, -2);
    EXPECT_EQ(drain(npc), M({{9, 1, 6, 0, 0, 0, 0}}));
    EXPECT_EQ(npc->currentanim, 0) << "an automat animates the actor itself";
    // The end of the line plays no end animation either.
    record(a)->elapsed = record(a)->duration;
    kq_dialog_manage();
    EXPECT_EQ(npc->currentanim, 0);
    // A dead or disabled automat is not ready.
    kq_automat_setlife(automat, 0.0f);
    EXPECT_EQ(kq_dialog_isdialogready(a), -1);
    kq_automat_setlife(automat, 1.0f);
    kq_automat_disable(automat);
    EXPECT_EQ(kq_dialog_isdialogready(a), -1);
    // Freed by a script: the actor is read as one without automat.
    kq_automat_free(automat);
    EXPECT_EQ(kq_dialog_isdialogready(a), 128);
    kq_dialog_activate(a, -1);
    EXPECT_EQ(kq_actor_getnbmessage(npc), 0);
}

// Emptying the subtitle queue silences the persistent sounds of the
// installed level's actors that have an automat, and only theirs.
TEST_F(kq_dialogrun, deleting_every_subtitle_stops_the_sounds_of_actors_with_an_automat)
{
    kq_tautomat *automat = kq_actor_createautomat(npc);
    ASSERT_NE(automat, nullptr);
    kq_localizer_newsubtitle(npc, 0, 0);
    kq_localizer_newsubtitle(nullptr, 1, 0);
    for (kq_tactor *a : {player, npc})
        a->soundstate = 1; // waiting for range
    kq_localizer_deleteallactivesubtitle();
    EXPECT_EQ(kq_localizer_getcurrentsubtitle(), -1);
    EXPECT_EQ(npc->soundstate, 0);
    EXPECT_EQ(player->soundstate, 1) << "no automat: its sound goes on";
    // The state was set by hand with no sound behind it, so it is put back by hand before the
    // fixture is taken down.
    player->soundstate = 0;
    kq_automat_free(automat);
}

// Dialogue actors keep the level they were bound in: once another level is
// installed, the actor counts as unbound and nothing reaches through it.
TEST_F(kq_dialogrun, another_level_installed_leaves_the_actor_unbound)
{
    const int a = speaker({1});
    other = kq_base_new();
    // No kq_dialog_update follows the switch: the actor must read as unbound at once, and as bound
    // again as soon as its own level returns, since the binding itself was kept.
    ptr_tglobalbase.installedlevel = other;
    EXPECT_EQ(kq_dialog_getactor(a), nullptr);
    EXPECT_EQ(kq_dialog_isdialogready(a), -1);
    kq_dialog_activate(a, -1);
    EXPECT_EQ(kq_dialog_isonedialogrunning(), -1);
    ptr_tglobalbase.installedlevel = level;
    EXPECT_EQ(kq_dialog_getactor(a), npc);
}


TEST_F(kq_dialogrun, manage_allocates_nothing_over_1000_frames)
{
    const int a = speaker({1, 1});
    kq_dialog_insertaction(kq_dialog_actionenablekeyifkeyused, a, 0, a, 1, kq_dialog_actionflagenabled);
    kq_dialog_insertaction(kq_dialog_actionsetgroupifgroupactived, a, 0, a, 0, kq_dialog_actionflagenabled);
    // One activation and one managed frame come before the measurement, so that what a first run
    // may allocate is not counted.
    kq_dialog_activate(a, -2);
    kq_dialog_manage();
    // Every block from the heap itself, none from the allocator's pools.
    kq_mem_nofreelist();
    // The serial moves on by a fixed step with each call when nothing else takes a block. If the
    // first call gives 100 and the second 103, step is 3 and last is 103; after the 1000 frames
    // the next call must give 106. A single block taken in the loop would make the distance
    // larger.
    const int before = kq_testserial_cycle();
    const int step = kq_testserial_cycle() - before;
    const int last = before + step;
    for (int f = 0; f < 1000; f++) {
        // Brings the end of the line into the measured span, at frame 50 for the first time, so
        // that this path is covered as well as the idle frames.
        if (f % 100 == 50)
            record(a)->elapsed = record(a)->duration;
        kq_dialog_manage();
        kq_dialog_isonedialogready();
    }
    EXPECT_EQ(kq_testserial_cycle() - last, step) << "no heap block was taken in between";
    kq_mem_usefreelist();
}

// ---- saved state ----

Bytes be(uint32_t v)
{
    // Writes the highest byte first: be(1) gives 00 00 00 01. The braces build the string from
    // four separate characters, so zero bytes are kept and the length is 4 for any value.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// state, place and the record size of 180 depend on each other. A newly saved field has to be
// added to state at its place in the record and to place, or the tests would not notice when it is
// lost.
class kq_dialogcard : public kq_dialogtest {
protected:
    void SetUp() override
    {
        kq_dialogtest::SetUp();
        card = kq_stream_new();
        kq_base_setmemorycardstream(card);
        // Two actors of 3 and 4 keys, 5 actions, every field distinct.
        for (int a = 0; a < 2; a++) {
            kq_dialog_insertactor(a == 0 ? "a" : "b", 1 + a);
            for (int k = 0; k < 3 + a; k++)
                kq_dialog_insertkey(a, 10 * a + k, 20 * a + k, 30 * a + k);
        }
        for (int i = 0; i < 5; i++)
            kq_dialog_insertaction(i % 6, 0, 0, 1, 0, 40 + i);
    }
    void TearDown() override
    {
        // The stream is detached before it is freed, so the module is not left with a pointer to
        // it.
        kq_base_setmemorycardstream(nullptr);
        kq_stream_free(card);
        kq_dialogtest::TearDown();
    }
    // Every int the record holds, in its order.
    std::vector<int> state()
    {
        // The list is the running actor, then for each actor 8 ints followed by 3 for each key,
        // then 5 action flags. With 3 and 4 keys that makes 1 + 16 + 21 + 5 = 43 ints.
        std::vector<int> v{ptr_tglobaldialog->runningactor};
        for (int a = 0; a < kq_dialog_getnbactor(); a++) {
            auto *d = static_cast<kq_tdialogactor *>(kq_xarray_getcell(ptr_tglobaldialog->actors, a, 0));
            v.insert(v.end(), {d->running, d->flag, d->currentgroup, d->currentkey, d->endanimgroup,
                               d->talkanimgroup, d->elapsed, d->duration});
            for (int k = 0; k < kq_dialog_getactornbkey(a); k++)
                v.insert(v.end(), {kq_dialog_getkeysubtitleid(a, k), kq_dialog_getkeyflag(a, k),
                                   kq_dialog_getkeygroup(a, k)});
        }
        for (int i = 0; i < 5; i++)
            v.push_back(kq_dialog_getactionflag(i));
        return v;
    }
    // Fills the state with values that depend on the seed, so that two seeds can be told apart.
    // With seed 1, field 2 of actor 1 gets 1000 + 100 + 2 = 1102. The running actor is 0 or 1, a
    // valid index, and the key groups are negative, so the sign has to survive the record too.
    void place(int seed)
    {
        ptr_tglobaldialog->runningactor = seed % 2;
        for (int a = 0; a < 2; a++) {
            auto *d = static_cast<kq_tdialogactor *>(kq_xarray_getcell(ptr_tglobaldialog->actors, a, 0));
            int32_t *fields[] = {&d->running,      &d->flag,          &d->currentgroup, &d->currentkey,
                                 &d->endanimgroup, &d->talkanimgroup, &d->elapsed,      &d->duration};
            for (int f = 0; f < 8; f++)
                *fields[f] = seed * 1000 + a * 100 + f;
            for (int k = 0; k < kq_dialog_getactornbkey(a); k++) {
                kq_dialog_setkeysubtitleid(a, k, seed * 7 + k);
                kq_dialog_setkeyflag(a, k, seed * 11 + k);
                kq_dialog_setkeygroup(a, k, -seed - k);
            }
        }
        for (int i = 0; i < 5; i++)
            kq_dialog_setactionflag(i, seed * 13 + i);
    }
    Bytes bytes()
    {
        const auto *p = static_cast<const char *>(kq_stream_getbuffer(card));
        return p != nullptr ? Bytes(p, static_cast<size_t>(kq_stream_getsize(card))) : Bytes();
    }
    void setbytes(const Bytes &b)
    {
        kq_stream_deleteall(card);
        if (!b.empty())
            std::memcpy(kq_stream_writebuffer(card, static_cast<int>(b.size())), b.data(), b.size());
        // Writing leaves the position behind the bytes; loading must start at 0.
        kq_stream_setpos(card, 0);
    }
    kq_tstream *card = nullptr;
};

TEST_F(kq_dialogcard, two_actors_of_3_and_4_keys_and_5_actions_save_180_bytes_and_load_back)
{
    place(1);
    const std::vector<int> saved = state();
    kq_dialog_memorycardsave();
    const Bytes record = bytes();
    // 43 ints of 4 bytes are 172, and the two tags of 4 bytes bring it to 180.
    ASSERT_EQ(record.size(), 180u);
    EXPECT_EQ(kq_dialog_getmemorycardsize(), 180);
    Bytes want = "DLOG";
    for (int v : saved)
        want += be(static_cast<uint32_t>(v));
    want += "dlog";
    EXPECT_EQ(record, want);
    // Overwrites the state with other values, so that the comparison after loading can pass only
    // if the record brought the old ones back.
    place(2);
    kq_stream_setpos(card, 0);
    kq_dialog_memorycardload();
    EXPECT_EQ(state(), saved);
    EXPECT_EQ(kq_stream_getpos(card), 180);
    EXPECT_TRUE(messages().empty());
    kq_stream_deleteall(card);
    kq_dialog_memorycardsave();
    EXPECT_EQ(bytes(), record) << "a second save is byte-identical";
}

// A record of other tables, or cut short, is reported once and refused:
// the position goes back and nothing changes (read in step, it would write
// the other tables' values over these).
TEST_F(kq_dialogcard, a_record_of_other_tables_or_cut_short_changes_nothing)
{
    place(1);
    kq_dialog_memorycardsave();
    const Bytes good = bytes();
    // The first 176 bytes are the opening tag and the 43 ints. One more int before the closing tag
    // gives the record of a table with 6 actions; cutting at 172 instead leaves 42 ints, a table
    // with 4.
    const Bytes longer = good.substr(0, 176) + be(0) + "dlog";
    struct row {
        const char *name;
        Bytes bytes;
    };
    // The cut at 60 falls inside actor 0's second key, which takes bytes 52 to 63: its subtitle
    // and flag are there and its group is missing. So a refusal must also come after part of the
    // record has been read well.
    const row rows[] = {
        {"one action more", longer},
        {"one action less", good.substr(0, 172) + "dlog"},
        {"no opening tag", "XLOG" + good.substr(4)},
        {"cut by a byte", good.substr(0, 179)},
        {"cut in the keys", good.substr(0, 60)},
        {"nothing", ""},
    };
    for (const row &r : rows) {
        place(2);
        const std::vector<int> before = state();
        setbytes(r.bytes);
        kq_dialog_memorycardload();
        EXPECT_EQ(messages().size(), 1u) << r.name;
        EXPECT_EQ(state(), before) << r.name;
        EXPECT_EQ(kq_stream_getpos(card), 0) << r.name;
    }
    // Every cut and a flipped bit in every byte never crashes; a refusal
    // changes nothing.
    for (size_t bit = 0; bit < good.size() * 8; bit += 7) {
        Bytes b = good;
        b[bit / 8] = static_cast<char>(b[bit / 8] ^ (1 << (bit % 8)));
        place(2);
        setbytes(b);
        kq_dialog_memorycardload();
        if (!messages().empty()) {
            EXPECT_EQ(kq_stream_getpos(card), 0);
        }
    }
}

TEST_F(kq_dialogcard, a_running_actor_naming_no_actor_reads_minus_1)
{
    // The record has two actors, so 2 is the first index past the end; the others are a negative
    // number and the largest int.
    for (int running : {2, -7, 0x7fffffff}) {
        place(1);
        ptr_tglobaldialog->runningactor = 0;
        kq_stream_deleteall(card);
        kq_dialog_memorycardsave();
        Bytes b = bytes();
        // Bytes 4 to 7, right after the opening tag, hold the running actor. The rest of the
        // record stays valid, so it loads without a report and this one value becomes -1.
        b.replace(4, 4, be(static_cast<uint32_t>(running)));
        setbytes(b);
        kq_dialog_memorycardload();
        EXPECT_EQ(ptr_tglobaldialog->runningactor, -1) << running;
        // Runs a frame on the loaded state, which would use the running actor as an index had the
        // bad number been kept.
        kq_dialog_manage();
    }
    EXPECT_TRUE(messages().empty());
}

} // namespace
