/*
 * Checks the actor functions that scripts can call, from the registration table inward: the rows
 * and their result kinds, the header a fresh compile declares, rows run through the plugin
 * callback slots, and at last a compiled script. A slot test puts handles and arguments into
 * numbered slots, runs a row by name, then reads the answers back from the same slots or from the
 * actor itself. The slot and script fixtures each build a level, hang a message pool on it and
 * make it the installed one, and they take these down in a fixed order. Refused null handles are
 * judged by the row's result and by its console report.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_actor_bind.h"
#include "kq_base.h"
#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_model.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testbindscript.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_xarray.h"
#include "kq_zov.h"

namespace {

// The functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall setparentclass free addref getref install uninstall setname getmodelindex setmodelindex "
          "setnamedmodel setclass setclassname setfield setuserpointer insertcustommatrix deletecustommatrix "
          "getcurrentsector getdisplaystate setdisplayon setdisplayoff setloddistance getnbanim getcurrentanim "
          "getanimcount setanimcount resetanimcount randomanimcount setnextanim pauseanim resumeanim isanimpaused "
          "getlastcount getblendanimcount getblendanimnumber gettimefactor settimefactor getanimevent "
          "resetanimevent enableblendanim disableblendanim isblendanim enableshadow disableshadow isshadowenabled "
          "getfirstpos setfirstpos getpos setpos resetpos move getfirstang setfirstang getang setang addang "
          "interpolang getheadang setheadang setcameratarget setcamerafollow getrendersequence setrendersequence "
          "getcolcylinder setcolcylinder getcolcylinderid setcolcylinderid forcecollision enablecollision2d "
          "disablecollision2d iscollision2d enablecollision3d disablecollision3d iscollision3d "
          "enablecollisionactor disablecollisionactor iscollisionactor testcol2d testcol3d getcol3dnorm "
          "getlastcollision getcolpos setcolpos getcolnorm setcolnorm recalecol2dactor testcol2dactor testeventbox "
          "getboundingsize setboundingsize clonevar freeclonedvar getnbmessage readmessageint writemessageint "
          "writemessagefloat writemessagelong writemessagevoid popmessage freemessage playsound updatesound "
          "stopsound getsoundstate getvector3d transformvector2d transformvector3d getactorangdelta getangdelta "
          "computevisibility isvisible checkactorvisible"},
    {'p', "getparentclass new getname getmodelname getclass getclassname getmodel getskin getfield createautomat "
          "getphysic getptrautomat createplayer getuserpointer getcustommatrix getclonedvar pushmessage "
          "getnextmessage readmessagevoid"},
    {'f', "getloddistance getblendanimfactor readmessagefloat getcameradistance getactordistance2d "
          "getactordistance3d"},
    {'l', "readmessagelong"},
};

// Rows that read no handle.
bool unguarded(const std::string &name)
{
    // Neither takes an argument, so there is no handle to refuse. These 2 rows are why the null
    // handle test expects 136 refusals out of 138 rows; a new row without a handle belongs here
    // too.
    return name == "kq_actor_ginstall" || name == "kq_actor_new";
}

// What a refused call gives a script: -1 for these, else 0.
bool failsminusone(const std::string &name)
{
    // For these rows 0 is already a good answer: model index 0 is the first model, a stopped sound
    // has state 0, and freemessage and stopsound give 0 when they succeed. A refusal therefore has
    // to be -1 to be told apart.
    static const std::set<std::string> names = {"kq_actor_getsoundstate", "kq_actor_getnbmessage",
                                                "kq_actor_getmodelindex", "kq_actor_stopsound",
                                                "kq_actor_freemessage",   "kq_actor_popmessage"};
    return names.count(name) != 0;
}

// Rows taking a level and an actor, or two actors.
const char *const kPairs[] = {
    "kq_actor_setmodelindex",      "kq_actor_setnamedmodel",     "kq_actor_recalecol2dactor",
    "kq_actor_testcol2dactor",     "kq_actor_playsound",         "kq_actor_getactorangdelta",
    "kq_actor_computevisibility",  "kq_actor_checkactorvisible", "kq_actor_getmodelname",
    "kq_actor_getactordistance2d", "kq_actor_getactordistance3d",
};

using kq_actor_registry = kq_testbind;

// The four kinds add up to the whole table, 112 + 19 + 6 + 1 = 138, so no row can carry some other
// kind unnoticed. Adding a function means changing its group, its kind's count and the total.
TEST_F(kq_actor_registry, importing_all_registers_the_138_bound_names_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_actor", kGroups);
    ASSERT_EQ(want.size(), 138u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultint), 112);
    // The void kind stands for a pointer result, not for no result: these are the 19 names of the
    // 'p' group, and the tests below run such rows with kq_plugin_callbackrunvoidfunction.
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 19);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultfloat), 6);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultlong), 1);
    kq_testbind_checkimportall(kq_actor_getbinding, kq_actor_ginstall, want);
}

TEST_F(kq_actor_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // The first two names that must be refused are one letter short of the class and one letter
    // over, so a comparison by prefix in either direction would fail here. The third is a whole
    // name of another class.
    kq_testbind_checkanswers("kq_actor", kq_actor_ginstall, 138,
                             {"tolvenarkq.kq_acto", "tolvenarkq.kq_actors", "tolvenarkq.kq_base", ""});
}

using kq_actor_header = kq_testbindheader;

TEST_F(kq_actor_header, a_fresh_compile_declares_the_written_header_and_the_perception_flags)
{
    int n = 0;
    const kq_tzovbinding *table = kq_actor_getbinding(&n);
    int nbconstant = 0;
    const kq_tbindconstant *constants = kq_actor_getconstants(&nbconstant);
    // An ASSERT, because the lines below index both entries and would read past a shorter table.
    // The values 1 and 2 are separate bits, so the two flags can be combined in one int.
    ASSERT_EQ(nbconstant, 2);
    EXPECT_STREQ(constants[0].name, "kq_actor_checkactorvisible_cone");
    EXPECT_EQ(constants[0].value, 1);
    EXPECT_EQ(constants[1].value, 2);
    kq_tzovcompilestate &st = importheader("KQ_Actor", kq_actor_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_actor_getheader(), table, n,
                            {}, constants, nbconstant,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tbase", "kq_tmodel", "kq_tskin", "kq_tfield",
                             "kq_tphysic", "kq_tautomat", "kq_tplayer", "kq_tmatrix", "kq_teventbox",
                             "kq_tbasemessage", "kq_tactor"},
                            "kq_actor", "kq_tactor");
    // Three declarations spelt out in full, one for each form that is easy to get wrong: a
    // function without parameters, written as "nothing"; one with outputs, declared rint after its
    // plain float inputs; and one with a long result that takes a message, not an actor, as its
    // handle.
    const char *const lines[] = {
        "declareexternfunction kq_tactor,kq_actor_new,nothing",
        "declareexternfunction int,kq_actor_getangdelta,kq_tactor,ptr_tactor,float,posx,float,posy,float,posz,"
        "rint,angx,rint,deltaangx,rint,angy,rint,deltaangy",
        "declareexternfunction long,kq_actor_readmessagelong,kq_tbasemessage,ptr_tbasemessage,int,numparam",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 3);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kq_actor_source[] = "sources/kq_actor";

// Two actors of one model in an installed level with a message pool.
class kq_actor_thunks : public kq_testbindrows<kq_actor_getbinding, kq_actor_source> {
protected:
    void SetUp() override
    {
        kq_testbind::SetUp();
        // The install answers to the import asked for, and "all" is one of the names it takes, so
        // this has to come before kq_actor_ginstall for that to return 1.
        setimport("all", 1);
        ASSERT_EQ(kq_actor_ginstall(), 1);
        kq_scratchbuffer_install();
        kq_stream_install();
        level = kq_base_new();
        // kq_actor_pushmessage is given an actor and no level, so the pool has to hang on the
        // level that ptr_tglobalbase.installedlevel names. Cells are the size of one
        // kq_tbasemessage.
        level->message = kq_xarray_newfreelist(sizeof(kq_tbasemessage));
        kq_base_insertmodel(level, "guard");
        kq_model_setcolcylinder(level->model[0], 40.0f, 10.0f);
        ptr_tglobalbase.installedlevel = level;
        // The loop variable is a reference to the pointer, so each new actor lands in the array
        // itself. Model 0 is the "guard" inserted above, which has to exist before an actor is
        // given its index.
        for (kq_tactor *&x : actors) {
            x = kq_actor_new();
            kq_actor_setmodelindex(level, x, 0);
            kq_actor_setcolcylinder(x, 40.0f, 10.0f);
        }
    }
    void TearDown() override
    {
        // Queued messages live in the level's pool, so they are let go first, while the level is
        // still installed and the pool exists. The actors follow, then the pool, then the level.
        for (kq_tactor *x : actors) {
            kq_actor_freemessage(x, -1);
            kq_actor_free(x);
        }
        ptr_tglobalbase.installedlevel = nullptr;
        kq_xarray_free(level->message);
        // The pool was freed on the line before; clearing the field keeps kq_base_free from
        // meeting a pointer to freed memory.
        level->message = nullptr;
        kq_base_free(level);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_testbind::TearDown();
    }
    kq_tbase *level = nullptr;
    kq_tactor *actors[2] = {};
    // References to the array's elements, not copies of them: they are bound while both pointers
    // are still null and show the actors once SetUp has filled the array.
    kq_tactor *&a = actors[0];
    kq_tactor *&b = actors[1];
};

TEST_F(kq_actor_thunks, a_null_handle_is_reported_with_the_module_and_its_own_line)
{
    kq_testhooks hooks(capture);
    // A real second actor: only the first handle is missing.
    const refusals r = refusedrows(unguarded, {nullptr, b, b},
                                   [](const std::string &name) { return failsminusone(name) ? -1L : 0L; });
    // 138 rows less the 2 unguarded ones. The next check wants as many different report lines as
    // refusals, so two rows sharing one reporting place would bring its count below 136.
    EXPECT_EQ(r.refused, 136);
    EXPECT_EQ(r.lines, 136u) << "each row reports its own line";
    EXPECT_EQ(kq_actor_getname(b)[0], 0) << "the actor in the later slots is left alone";
}

TEST_F(kq_actor_thunks, a_null_second_handle_is_reported_from_a_line_of_its_own)
{
    kq_testhooks hooks(capture);
    std::set<std::string> lines;
    // Each row is called twice, first without its first handle and then without its second. The
    // fifth console line is what tells the two reports apart, so it is kept from the first call
    // and compared after the second.
    for (const char *name : kPairs) {
        slots({nullptr, a});
        ASSERT_EQ(call(name).errors, 1) << name;
        const std::string first = capture.console[4];
        // The rows of two actors name the second in their own name.
        const bool twoactors = std::string(name).find("actor", 9) != std::string::npos;
        // The search starts at 9, the length of "kq_actor_", since the prefix itself would
        // otherwise match in every row. So checkactorvisible gets an actor in slot 0, while
        // playsound has no further "actor" in its name and gets the level.
        void *handle = twoactors ? static_cast<void *>(a) : static_cast<void *>(level);
        slots({handle, nullptr});
        const kq_tbindoutcome o = call(name);
        ASSERT_EQ(o.errors, 1) << name;
        // None of the paired rows is among those that fail with -1, so 0 is right for all of them.
        EXPECT_EQ(o.result, 0) << name;
        EXPECT_NE(capture.console[4], first) << name;
        lines.insert(first);
        lines.insert(capture.console[4]);
    }
    // The set drops duplicates, so 2 x 11 = 22 entries mean that no two refusals, within a row or
    // between rows, report from the same place.
    EXPECT_EQ(lines.size(), 2 * std::size(kPairs));
    EXPECT_EQ(a->modelindex, 0);
}

TEST_F(kq_actor_thunks, out_parameters_are_written_from_argument_1_and_vectors_turn_in_place)
{
    kq_testhooks hooks(capture);
    kq_actor_setpos(a, 1.0f, 2.0f, 3.0f);
    kq_actor_setang(a, 4, 5, 6);
    kq_actor_setcolcylinder(a, 30.0f, 7.0f);
    kq_actor_setboundingsize(a, 1.0f, 2.0f, 3.0f, 4.0f);
    slots({a});
    // The 9s differ from the position set above, so a coordinate that the row failed to write
    // would show.
    setfloats(1, {9, 9, 9});
    call("kq_actor_getpos");
    EXPECT_EQ(floats(1, 3), (std::vector<float>{1, 2, 3}));
    slots({a});
    call("kq_actor_getang");
    EXPECT_EQ(intsof(1, 3), (std::vector<int>{4, 5, 6}));
    slots({a});
    call("kq_actor_getcolcylinder");
    EXPECT_EQ(floats(1, 2), (std::vector<float>{30, 7}));
    slots({a});
    call("kq_actor_getboundingsize");
    EXPECT_EQ(floats(1, 4), (std::vector<float>{1, 2, 3, 4}));

    // A quarter turn of yaw: (0, 1) ahead becomes +x.
    kq_actor_setang(a, 0, 2048, 0);
    slots({a});
    setfloats(1, {0, 1});
    call("kq_actor_transformvector2d");
    EXPECT_NEAR(kq_plugin_callbackgetfloatparameter(1), 1.0f, 1e-4f);
    EXPECT_NEAR(kq_plugin_callbackgetfloatparameter(2), 0.0f, 1e-4f);
    slots({a});
    setfloats(1, {1, 2, 3});
    // The same vector goes through the direct C call first, with the actor still at its quarter
    // turn. Its result is the expected value, and the row has to match it exactly, not just
    // nearly.
    float x = 1, y = 2, z = 3;
    kq_actor_transformvector3d(a, &x, &y, &z);
    call("kq_actor_transformvector3d");
    EXPECT_EQ(floats(1, 3), (std::vector<float>{x, y, z}));

    // getangdelta: the point at 1 .. 3, the four answers at 4 .. 7.
    kq_actor_setpos(a, 0.0f, 0.0f, 0.0f);
    // A whole turn is 8192, so 9000 is one turn and 808 more; the last check of this block finds
    // 808 in the actor.
    kq_actor_setang(a, 9000, 0, 0);
    slots({a});
    setfloats(1, {100, -15, 0});
    // 77 is none of the expected answers. It matters most for slot 4, whose right answer is 0 and
    // could otherwise pass without being written.
    ints({{4, 77}, {5, 77}, {6, 77}, {7, 77}});
    const int dyaw = static_cast<int>(call("kq_actor_getangdelta").result);
    // The order is angle and delta for x, then angle and delta for y. The x angle wanted is 0 and
    // the actor stands at 808, so the delta is 0 - 808 = -808. The point lies towards +x, a
    // quarter turn of yaw or 2048, and from yaw 0 the delta is 2048 as well. The call's own result
    // repeats that last delta.
    EXPECT_EQ(intsof(4, 4), (std::vector<int>{0, -808, 2048, 2048}));
    EXPECT_EQ(dyaw, 2048);
    EXPECT_EQ(a->ang[0], 808);

    // getactorangdelta: the answers at 2 .. 5.
    kq_actor_setpos(b, 0.0f, 0.0f, 100.0f);
    int expected[4];
    kq_actor_getactorangdelta(a, b, &expected[0], &expected[1], &expected[2], &expected[3]);
    slots({a, b});
    ints({{2, 77}, {3, 77}, {4, 77}, {5, 77}});
    EXPECT_EQ(call("kq_actor_getactorangdelta").result, expected[3]);
    EXPECT_EQ(intsof(2, 4), std::vector<int>(expected, expected + 4));
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_actor_thunks, stopsound_and_freemessage_give_0_and_the_queue_is_reached_by_id)
{
    kq_testhooks hooks(capture);
    a->soundstate = 1;
    slots({a});
    EXPECT_EQ(call("kq_actor_stopsound").result, 0);
    EXPECT_EQ(a->soundstate, 0);
    // The arguments after the actor are type, priority and id, the same order in which
    // getnextmessage writes them back.
    kq_tbasemessage *m1 = kq_actor_pushmessage(a, 3, 0, 7);
    kq_tbasemessage *m2 = kq_actor_pushmessage(a, 4, 1, 8);
    ASSERT_NE(m2, nullptr);
    // getnextmessage reads the id at 3 and writes type, priority and id.
    slots({a});
    // Slot 3 is both input and output: it goes in as the id to look for and comes back as the id
    // found. Asking for 8 passes over the message pushed first.
    ints({{1, 99}, {2, 99}, {3, 8}});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_actor_getnextmessage")), m2);
    EXPECT_EQ(intsof(1, 3), (std::vector<int>{4, 1, 8}));
    slots({a});
    // An id of -1 asks for no message in particular, and slot 3 comes back as 7, the id of the one
    // found.
    ints({{3, -1}});
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_actor_getnextmessage")), m1);
    EXPECT_EQ(intsof(1, 3), (std::vector<int>{3, 0, 7}));
    slots({a});
    ints({{1, 1}});
    EXPECT_EQ(call("kq_actor_freemessage").result, 0);
    EXPECT_EQ(kq_actor_getnbmessage(a), 1);
    slots({a});
    ints({{1, 5}});
    EXPECT_EQ(call("kq_actor_popmessage").result, -1) << "no message of that id";
    slots({a});
    EXPECT_EQ(call("kq_actor_getnbmessage").result, 1);

    // A 64-bit value through the long slot.
    slots({m1});
    ints({{1, 2}});
    // The value needs more than 32 bits: cut to an int it would come back as 0x56789abc. It is
    // written through the row and read directly, then read again through the row, so both
    // directions are covered.
    kq_plugin_callbacksetlongparameter(2, 0x123456789abcL);
    call("kq_actor_writemessagelong");
    EXPECT_EQ(kq_actor_readmessagelong(m1, 2), 0x123456789abcL);
    slots({m1});
    ints({{1, 2}});
    EXPECT_EQ(kq_plugin_callbackrunlongfunction(fn("kq_actor_readmessagelong")), 0x123456789abcL);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_actor_thunks, createautomat_makes_the_actor_s_automat_once_and_uninstall_releases_it)
{
    kq_testhooks hooks(capture);
    slots({a});
    void *made = kq_plugin_callbackrunvoidfunction(fn("kq_actor_createautomat"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, kq_actor_getptrautomat(a));
    slots({a});
    // The second call has to return the pointer of the first; a new automat here would leave the
    // earlier one without an owner.
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_actor_createautomat")), made);
    kq_actor_uninstall(a);
    EXPECT_EQ(kq_actor_getptrautomat(a), nullptr);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_actor_thunks, texts_are_read_into_512_byte_buffers)
{
    kq_testhooks hooks(capture);
    const std::string name(700, 'g');
    slots({a});
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>(name.c_str()));
    call("kq_actor_setname");
    // 700 letters go in and 511 come out: a 512 byte buffer less its closing zero.
    EXPECT_EQ(std::string(kq_actor_getname(a)), std::string(511, 'g'));
    // Inserted second, after "guard", so its index is 1 while the actor still has 0. The lookup
    // below asks for "door" in lower case, so it has to ignore case to find it.
    kq_base_insertmodel(level, "Door");
    slots({level, a});
    kq_plugin_callbacksetvoidparameter(2, const_cast<char *>("door"));
    call("kq_actor_setnamedmodel");
    EXPECT_EQ(kq_actor_getmodelindex(a), 1);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

// ---- from a script ----

class kq_actor_script : public kq_testbindscript {
protected:
    void SetUp() override
    {
        kq_testbindscript::SetUp();
        kq_scratchbuffer_install();
        kq_stream_install();
        level = kq_base_new();
        level->message = kq_xarray_newfreelist(sizeof(kq_tbasemessage));
        ptr_tglobalbase.installedlevel = level;
        actor = kq_actor_new();
    }
    void TearDown() override
    {
        kq_actor_freemessage(actor, -1);
        kq_actor_free(actor);
        ptr_tglobalbase.installedlevel = nullptr;
        kq_xarray_free(level->message);
        level->message = nullptr;
        kq_base_free(level);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_testbindscript::TearDown();
    }
    kq_tbase *level = nullptr;
    kq_tactor *actor = nullptr;
};

// A null actor's sound state, a distance to a null second actor, the
// position and angle deltas written back, and a far pointer through a
// message.
TEST_F(kq_actor_script, a_script_reads_back_outputs_and_is_told_of_null_handles)
{
    kq_testscript s("actor_script.zov");
    ASSERT_NE(s.cls, nullptr);
    // An address wider than 32 bits: kept in an int it would shrink to 0x321fedc8. The test
    // compares it and never reads through it.
    void *far = reinterpret_cast<void *>(uintptr_t{0x7654321fedc8});
    s.named("a").value.p = actor;
    s.named("far").value.p = far;
    // Halves are exact in a float, so the values read back below can be compared with plain
    // equality.
    kq_actor_setpos(actor, 1.5f, 2.5f, 3.5f);
    s.run();
    EXPECT_EQ(s.named("state").value.i, -1);
    EXPECT_EQ(s.named("distance").value.f, 0.0f);
    EXPECT_EQ(s.named("px").value.f, 1.5f);
    EXPECT_EQ(s.named("pz").value.f, 3.5f);
    EXPECT_EQ(s.named("tx").value.f, -1.0f) << "turned in place";
    EXPECT_EQ(s.named("dyaw").value.i, s.named("delta").value.i);
    EXPECT_EQ(s.named("back").value.p, far);
    EXPECT_EQ(s.named("slot").value.i, 3);
    const std::vector<std::vector<std::string>> r = reports();
    // One report for the null actor's sound state, which gives -1, and one for the distance to a
    // null second actor, which gives 0. The working calls in the script must add none.
    ASSERT_EQ(r.size(), 2u) << testing::PrintToString(capture.console);
    for (const std::vector<std::string> &lines : r) {
        ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
        EXPECT_EQ(lines[3], "  Error C file:\"sources/kq_actor\"");
    }
    // The fourth line names the same module in both reports, so the fifth is what has to lead a
    // script writer to the right call.
    EXPECT_NE(r[0][4], r[1][4]);
}

} // namespace
