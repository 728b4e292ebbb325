/*
 * Checks that scripts can reach the skin functions, from the registered table and the compiled
 * header to calls through parameter slots and a running script. The thunk fixture builds a small
 * skin with two animation clips, and the tests lend it to the functions by putting its pointer in
 * slot 0 or 1. A call gives back a result and an error count, and the tests then look at the
 * slots, the skin or the memory files for side effects. The clock tests rely on the clip layout
 * made in SetUp, so a change to the key counts or the speed changes their expected numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_obj3d.h"
#include "kq_plugin.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_skin_bind.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_world3d.h"
#include "kq_zov.h"

namespace {

// The functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall"},
    {'p', "getparentclass"},
    {'i', "setparentclass"},
    {'p', "new load loadchunck"},
    {'i', "save savechunck free addref getref"},
    {'p', "copy"},
    {'i', "check install uninstall process"},
    {'p', "getscn3d"},
    {'i', "setscn3d freescn3d generatelod getnblod freelod makeweld deleteweld getnbweld weldgetsrcobj3d "
          "weldgetdstobj3d weldgetnbvertexlink weldgetsrcvertexlink weldgetdstvertexlink insertanim clonelodanim "
          "cloneanim uncloneanim replaceanim deleteanim optimizeanim initanim updateanim getnbanim getnamedanim"},
    {'p', "getanimname"},
    {'i', "setanimname getanimstart getanimsize getanimevent setanimevent getanimblend setanimblend"},
    {'f', "initanimblend"},
    {'i', "getanimblendanim setanimblendanim initanimblendanim"},
};

// The rows that test no handle: all-null slots do not make them report.
bool untested(const std::string &name)
{
    // ginstall and new take no handle at all, while save and savechunck accept a null skin and
    // write an empty chunk for it. Names are compared whole, so savechunck needs its own entry
    // beside save.
    for (const char *n : {"kq_skin_ginstall", "kq_skin_new", "kq_skin_save", "kq_skin_savechunck"})
        if (name == n)
            return true;
    return false;
}

using kq_skin_registry = kq_testbind;

// The seven void results are the pointer-returning functions of the 'p' groups: getparentclass,
// new, load, loadchunck, copy, getscn3d and getanimname. With initanimblend as the one float, 45
// integer results remain.
TEST_F(kq_skin_registry, importing_all_registers_the_53_names_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_skin", kGroups);
    ASSERT_EQ(want.size(), 53u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 7);
    kq_testbind_checkimportall(kq_skin_getbinding, kq_skin_ginstall, want);
}

TEST_F(kq_skin_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_skin", kq_skin_ginstall, 53,
                             {"tolvenarkq.kq_material3d", "tolvenarkq.kq_ski", "tolvenarkq.kq_skins", ""});
}

using kq_skin_header = kq_testbindheader;

TEST_F(kq_skin_header, a_fresh_compile_declares_the_written_header_and_the_twelve_definitions)
{
    int n = 0;
    const kq_tzovbinding *table = kq_skin_getbinding(&n);
    int nbconstant = 0;
    const kq_tbindconstant *constants = kq_skin_getconstants(&nbconstant);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"kq_skinanim_blendtypefull", "0"},         {"kq_skinanim_blendtypehalf", "1"},
        {"kq_skinanim_blendtypequarter", "2"},      {"kq_skinanim_blendtypenone", "3"},
        {"kq_skinanim_flagstart", "0x1"},           {"kq_skinanim_flagevent", "0x2"},
        {"kq_skinanim_flagloop", "0x4"},            {"kq_skinprocessmode_transform3d", "0"},
        {"kq_skinprocessmode_transform2d", "1"},    {"kq_skinprocessmode_display", "2"},
        {"kq_skinprocessmode_displaydynamic", "3"}, {"kq_skinprocessmode_displaytransform", "4"},
    };
    // The sizes must agree before the loop, since a longer constant table would index past the end
    // of want.
    ASSERT_EQ(nbconstant, static_cast<int>(want.size()));
    for (int i = 0; i < nbconstant; i++) {
        EXPECT_EQ(constants[i].name, want[i].first);
        // A constant's text wins over its number when it has one. The flags need it: a plain value
        // of 1 would print as "1" and not match "0x1", while the blend types and modes match
        // either way.
        EXPECT_EQ(constants[i].text != nullptr ? std::string(constants[i].text) : std::to_string(constants[i].value),
                  want[i].second)
            << want[i].first;
    }
    kq_tzovcompilestate &st = importheader("KQ_Skin", kq_skin_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_skin_getheader(), table, n, {}, constants, nbconstant,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tworld3d", "kq_tbase", "kq_tmatrix",
                             "kq_tobj3d", "kq_tscn3d", "kq_tskin"},
                            "kq_skin", "kq_tskin");
    // process and makeweld are declared as returning nothing although the table registers them
    // with an integer kind; run through a thunk, process gives 0. In updateanim just newpostrack
    // is rint, so it is the one argument written back.
    const char *const lines[] = {
        "declareexternfunction nothing,kq_skin_process,kq_tskin,ptr_tskin,kq_tbase,ptr_tbase,int,level,float,posx,"
        "float,posy,float,posz,int,angx,int,angy,int,angz,kq_tmatrix,ptr_tmatrix,int,posanim,int,blendanim,float,"
        "blendfactor,int,mode",
        "declareexternfunction int,kq_skin_updateanim,kq_tskin,ptr_tskin,int,numanim,int,lastpostrack,rint,"
        "newpostrack",
        "declareexternfunction float,kq_skin_initanimblend,kq_tskin,ptr_tskin,int,lastanim,int,nextanim",
        "declareexternfunction nothing,kq_skin_makeweld,kq_tskin,ptr_tskin,int,level,int,numobj,int,depth",
        "declareexternfunction string,kq_skin_getanimname,kq_tskin,ptr_tskin,int,index",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 5);
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kSource[] = "kq_skin";

// A skin in a world: level 0 holds body and arm, its clips "idle" (10
// keys) and "walk" (5 keys, event at key 2) play at speed 256.
class kq_skin_thunks : public kq_testbindrows<kq_skin_getbinding, kSource> {
protected:
    // The import has to be set before ginstall, and the level 0 scene has to be in the skin before
    // its speed is set and the clips are inserted. That scene is handed to the skin and not freed
    // here, whereas the scenes holding the clips are freed right after insertion.
    void SetUp() override
    {
        kq_testbindrows::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_skin_ginstall(), 1);
        world = kq_world3d_new("world");
        skin = kq_skin_new();
        kq_skin_setscn3d(world, skin, scene({"lvod0_body", "lvod0_arm"}, 0));
        ASSERT_NE(skin->scn3d[0], nullptr);
        skin->scn3d[0]->quaternspeed = 256;
        // Insertion order decides the clip numbers: idle becomes clip 0 with keys 0 to 9, and walk
        // becomes clip 1 with keys 10 to 14. The assertion below pins that start of 10.
        for (const auto &[name, nb] : {std::pair<const char *, int>{"idle", 10}, {"walk", 5}}) {
            kq_tscn3d *a = scene({"body", "arm"}, nb);
            kq_skin_insertanim(skin, a, name);
            kq_scn3d_free(a);
        }
        ASSERT_EQ(kq_skin_getanimstart(skin, 1), 10);
    }
    // The skin is released through its world, so the world has to go last.
    void TearDown() override
    {
        kq_skin_free(world, skin);
        kq_world3d_free(world);
        kq_testbindrows::TearDown();
    }
    // One triangle per object; nb position keys each.
    static kq_tscn3d *scene(const std::vector<std::string> &names, int nb)
    {
        // The caller gets a new scene and must free it or hand it on. With nb 0 the key loop does
        // not run, which gives the still scene used for level 0.
        kq_tscn3d *s = kq_scn3d_new();
        for (const std::string &name : names) {
            kq_scn3d_insertobj3d(s, name.c_str(), 0, 0, 0);
            // The object just inserted is the last in the array, so the pointer is taken after the
            // insert; before it, this index would name the previous object.
            kq_tobj3d *o = &s->obj3d[s->nbobj3d - 1];
            kq_obj3d_insertpoint(o, 0, 0, 0);
            kq_obj3d_insertpoint(o, 1, 0, 0);
            kq_obj3d_insertpoint(o, 0, 1, 0);
            kq_obj3d_insertface(o, 0, 1, 2);
            for (int k = 0; k < nb; k++) {
                // Key k carries k in its first component, so the keys of a clip differ from one
                // another.
                const kq_tquatern key{static_cast<float>(k), 0, 0, 0, 0, 0, 1};
                kq_obj3d_insertquaternanim(o, k, &key);
            }
        }
        kq_scn3d_updatenbmaxanim(s);
        return s;
    }
    // The bytes of a memory file.
    static std::string bytesof(const char *name)
    {
        // The string is built from pointer and size because chunk bytes may include zeros, at
        // which a plain C string would stop. A null buffer gives an empty string.
        void *p = nullptr;
        int size = 0;
        kq_filememory_getbuffer(name, &p, &size);
        return p != nullptr ? std::string(static_cast<const char *>(p), static_cast<size_t>(size)) : std::string();
    }
    kq_tworld3d *world = nullptr;
    kq_tskin *skin = nullptr;
};

TEST_F(kq_skin_thunks, a_null_handle_is_reported_with_the_module_and_gives_zero)
{
    kq_testhooks hooks(capture);
    // Of the 53 rows, the four named in untested are left out, so 49 must refuse a null handle.
    EXPECT_EQ(checknullrefused(untested), 53 - 4);
}

TEST_F(kq_skin_thunks, the_handles_after_the_first_are_tested_only_where_the_rows_say)
{
    kq_testhooks hooks(capture);
    kq_tskin *other = kq_skin_new();
    // Position in handles is the slot number. A row with several nulls still expects at most one
    // error. The free row has to stay last, because it releases other, which earlier rows use.
    const struct {
        const char *name;
        std::vector<void *> handles;
        int errors;
    } rows[] = {
        {"kq_skin_insertanim", {skin, nullptr}, 1},
        {"kq_skin_setscn3d", {world, skin, nullptr}, 1},
        {"kq_skin_setscn3d", {nullptr, other, nullptr}, 1},
        {"kq_skin_freescn3d", {nullptr, other}, 1},
        {"kq_skin_install", {nullptr, other}, 1},
        {"kq_skin_uninstall", {nullptr, other}, 1},
        {"kq_skin_load", {nullptr, const_cast<char *>("missing.skn")}, 1},
        {"kq_skin_loadchunck", {nullptr}, 1},
        // Handed on: the operations take null themselves.
        {"kq_skin_cloneanim", {skin, nullptr}, 0},
        {"kq_skin_generatelod", {other, nullptr, nullptr}, 0},
        {"kq_skin_process", {skin, nullptr}, 0},
        {"kq_skin_replaceanim", {skin, nullptr, nullptr, nullptr}, 0},
        {"kq_skin_freelod", {nullptr, other}, 0},
        {"kq_skin_free", {nullptr, other}, 0},
    };
    for (const auto &r : rows) {
        slots({});
        for (size_t k = 0; k < r.handles.size(); k++)
            kq_plugin_callbacksetvoidparameter(static_cast<int>(k), r.handles[k]);
        const kq_tbindoutcome o = call(r.name);
        EXPECT_EQ(o.result, 0) << r.name;
        EXPECT_EQ(o.errors, r.errors) << r.name;
    }
    // The fixture's two clips must survive both the refused insertanim and the replaceanim that
    // was handed nulls.
    EXPECT_EQ(kq_skin_getnbanim(skin), 2) << "nothing inserted or replaced";
}

TEST_F(kq_skin_thunks, save_and_savechunck_of_a_null_skin_write_an_empty_skin_chunk)
{
    kq_testhooks hooks(capture);
    // The memory file has to exist before it is opened by name, and the handle is closed again
    // before the bytes are read back.
    kq_filememory_directcreate("chunk.skn");
    int h = -1;
    kq_file_open("chunk.skn", &h, 0);
    ASSERT_GE(h, 0);
    slots({nullptr});
    ints({{1, h}});
    const kq_tbindoutcome o = call("kq_skin_savechunck");
    kq_file_close(h);
    EXPECT_EQ(o.errors, 0);
    // savechunck gives the number of bytes written, here a chunk with an empty body. save, further
    // down, gives 0 while writing the same bytes.
    EXPECT_EQ(o.result, 8) << "the chunk's length";
    EXPECT_EQ(bytesof("chunk.skn"), kq_chunkbytes::chunk("SKIN", ""));
    kq_filememory_directcreate("file.skn");
    slots({nullptr, const_cast<char *>("file.skn")});
    const kq_tbindoutcome saved = call("kq_skin_save");
    EXPECT_EQ(saved.result, 0);
    EXPECT_EQ(saved.errors, 0);
    EXPECT_EQ(bytesof("file.skn"), kq_chunkbytes::chunk("SKIN", ""));
    kq_filememory_uninstall("chunk.skn");
    kq_filememory_uninstall("file.skn");
}

TEST_F(kq_skin_thunks, updateanim_writes_newpostrack_back_and_gives_the_event_bits)
{
    kq_testhooks hooks(capture);
    // Positions are key number times the speed of 256. Clip 1 covers keys 10 to 14, so it runs
    // from 2560 to 3584, with its event at key 12, or 3072. Moving from 3500 to 3700 overshoots
    // the end by 116, and 2560 + 116 gives 2676. A position of 2000 lies before the clip and is
    // raised to 2560 with no bits set.
    const struct {
        int last, now;
        int bits, kept;
    } rows[] = {
        {2560, 3100, kq_skinanim_flagevent, 3100}, // past the event at 3072
        {3500, 3700, kq_skinanim_flagloop, 2676},  // past the last key at 3584
        {2560, 2000, 0, 2560},                     // before the clip
    };
    for (const auto &r : rows) {
        slots({skin});
        ints({{1, 1}, {2, r.last}, {3, r.now}});
        const kq_tbindoutcome o = call("kq_skin_updateanim");
        EXPECT_EQ(o.result, r.bits) << r.now;
        EXPECT_EQ(kq_plugin_callbackgetintparameter(3), r.kept) << r.now;
    }
    // These are the inputs of the looping row, which would turn 3700 into 2676. With a null skin
    // the slot must keep its value.
    slots({nullptr});
    ints({{1, 1}, {2, 3500}, {3, 3700}});
    const kq_tbindoutcome o = call("kq_skin_updateanim");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.errors, 1);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(3), 3700) << "a refused call writes nothing";
}

TEST_F(kq_skin_thunks, process_reads_the_position_as_floats)
{
    kq_testhooks hooks(capture);
    kq_tbase base{};
    slots({skin, &base});
    // The slot numbers follow the declared parameters: 3 to 5 are the position, 12 the blend
    // factor and 13 the mode. Slot 9, the matrix, is left unset and causes no error.
    ints({{2, 0}, {6, 0}, {7, 0}, {8, 0}, {10, 0}, {11, 0}, {13, kq_skinprocessmode_transform3d}});
    kq_plugin_callbacksetfloatparameter(3, 1.5f);
    kq_plugin_callbacksetfloatparameter(4, -2.25f);
    kq_plugin_callbacksetfloatparameter(5, 4.0f);
    kq_plugin_callbacksetfloatparameter(12, 1.0f);
    EXPECT_EQ(call("kq_skin_process").errors, 0);
    const kq_tscn3d *s = skin->scn3d[0];
    // With all angles at 0 the camera is the negated position. The fractions in 1.5 and -2.25
    // would be lost if the slots were read as integers.
    EXPECT_EQ(s->camerax, -1.5f);
    EXPECT_EQ(s->cameray, 2.25f);
    EXPECT_EQ(s->cameraz, -4.0f);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

TEST_F(kq_skin_thunks, rows_without_a_result_give_zero_and_the_blend_factor_is_a_float)
{
    kq_testhooks hooks(capture);
    slots({skin});
    EXPECT_EQ(call("kq_skin_addref").result, 0) << "not the holders";
    // The count leaves out the first holder: one addref makes it 1, and one free brings it back to
    // 0 with the skin still alive. The final release is left to TearDown.
    EXPECT_EQ(kq_skin_getref(skin), 1);
    slots({nullptr, skin});
    EXPECT_EQ(call("kq_skin_free").result, 0);
    EXPECT_EQ(kq_skin_getref(skin), 0);
    kq_skin_setanimblend(skin, 1, kq_skinanim_blendtypequarter);
    slots({skin});
    ints({{1, 0}, {2, 1}});
    capture.console.clear();
    // The quarter blend set on clip 1, the next clip here, gives 0.75, a value an integer result
    // could not carry.
    EXPECT_EQ(kq_plugin_callbackrunfloatfunction(fn("kq_skin_initanimblend")), 0.75f);
    slots({skin});
    ints({{1, 1}});
    EXPECT_STREQ(static_cast<const char *>(kq_plugin_callbackrunvoidfunction(fn("kq_skin_getanimname"))), "walk");
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

// ---- from a script ----

using kq_skin_script = kq_skin_thunks;

TEST_F(kq_skin_script, a_script_clock_variable_is_kept_inside_the_clip)
{
    kq_testhooks hooks(capture);
    kq_testscript s("skin_clock.zov");
    ASSERT_NE(s.cls, nullptr);
    // The script's skin variable must be filled before the run, since the script works on the
    // fixture's skin. The clock then ends at 2676, as in the looping row of the updateanim test.
    s.named("skin").value.p = skin;
    s.run();
    EXPECT_EQ(s.named("now").value.i, 2676) << "wrapped into clip 1";
    EXPECT_EQ(s.named("bits").value.i, kq_skinanim_flagloop);
    EXPECT_EQ(s.named("nbanim").value.i, 0);
    int reports = 0;
    // A report spans several console lines, so its heading is counted instead of the total number
    // of lines.
    for (const std::string &l : capture.console)
        reports += l == "Zov execution error detected:";
    EXPECT_EQ(reports, 1) << "the clip count of a null skin";
}

} // namespace
