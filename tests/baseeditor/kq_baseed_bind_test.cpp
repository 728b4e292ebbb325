/*
 * Checks the script binding of the level editor, from the registered names to the thunks behind
 * them. The registry tests compare the import with the name groups and their result kinds. The
 * thunk tests fill the parameter slots, call a row by name, then look at its result, its error
 * count and the editor's state. That state is global and outlasts a call, so tests put back what
 * they set, partly through the fixture's teardown. The last test compiles the packed header and
 * compares its declarations with the binding table.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_baseed.h"
#include "kq_baseed_bind.h"
#include "kq_base.h"
#include "kq_baseedbasic.h"
#include "kq_baseedbindrows.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_mouse.h"
#include "kq_plugin.h"
#include "kq_scn3d.h"
#include "kq_stream.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_tolvenar_local.h"
#include "kq_zov.h"

namespace {

// The editor's script functions, in their order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall install uninstall exit"},
    {'p', "newbase loadbase safeloadbase"},
    {'i', "setbasename savebase saveasbase mergebase closebase update editbasefield insertworld3d setptrscn3d isselected getcurrentselected getnbselected "
          "getindexedselected getnballselected getallselectedindex getallselectedtype selectone unselect selectmore "
          "selectinvert selectnone selectall selectinvertall updateselection scn3dobj3dselectvisible "
          "scn3dobj3dselecthidden getindexedrendershortname getindexedrendername getrendershortnameindex "
          "selectshortnamedrender getrendernameindex selectnamedrender deleteactor actorselectcurrent "
          "actorselectmore deletelight lightselectcurrent lightselectmore convertworld3dtoscn3d"},
    {'p', "buildworld3d"},
    {'i', "scn3dobj3dselectcurrent scn3dobj3dselect scn3dobj3dselecthierarchy scn3dobj3dunselecthierarchy "
          "scn3dobj3drotate scn3dobj3doptimize scn3dobj3ddelete scn3dobj3dcopy scn3dobj3dlink "
          "scn3dobj3dproperty getnbbasic"},
    {'p', "getindexedbasic getnamedbasic"},
    {'i', "setindexedbasic basicsetflagcompile basicresetflagcompile basicgetflagcompile basicsetflagrecompile "
          "basicresetflagrecompile basicgetflagrecompile basicsetflagautosave basicresetflagautosave "
          "basicgetflagautosave basicsetflagprecompiledheader basicgetflagprecompiledheader"},
    {'p', "basicgetlevel"},
    {'i', "basicsetlevel"},
    {'p', "basicgetzoxname"},
    {'i', "basicsetzoxname"},
    {'p', "basicgetlocation"},
    {'i', "basicsetlocation basicgetpos basicsetpos basicgetobject basicsetobject basicfreeobject"},
    {'p', "getprojectfilename projectgetfield"},
    {'i', "projectsetfield"},
    {'p', "projectgetworkingdirectory"},
    {'i', "projectsetworkingdirectory projectselectworkingdirectory projectgotoworkingdirectory insertbasic "
          "newbasic deletebasic replacebasic editbasic basicproperty basicexport basicexportall basicimport "
          "basicimportall basicsetpassword basicencryptall basicdecryptall compilebasic recompileallbasic "
          "insertzoz"},
    {'p', "getbasefilename"},
    {'i', "getcursorpos setcursorpos seteditmode geteditmode"},
    {'p', "getptrscn3d getptrworld3d"},
    {'i', "setptrworld3d"},
    {'p', "getptrbase"},
    {'i', "setptrbase"},
    {'p', "gethelpermodel"},
    {'i', "sethelpermodel installdisplay display uninstalldisplay resetview setfrontview setleftview settopview "
          "scn3dprintstatus"},
    {'i', "projectupdate projecteditfield projectfieldassethelp projectlaunchtool exportprojectfield "
          "importprojectfield exportlevel importlevel"},
    {'i', "saveproject saveasprojectfile saveprojectfile"},
    {'p', "loadproject loadprojectfile"},
    {'i', "closeproject freeproject"},
    {'p', "loadscn3d"},
    {'i', "mergescn3d saveasscn3d savescn3d closescn3d"},
    {'p', "loadworld3d"},
    {'i', "saveasworld3d saveworld3d closeworld3d mergeworld3duserdata loadhelpermodel setbasefilename"},
    {'i', "scn3dtexturereplace scn3dtexturedelete scn3dtextureinsert scn3dtextureproperty "
          "scn3dobj3dcreatesphere scn3dobj3dcreatebox scn3dgenerategeom generateworld3dgeom scn3dngonify "
          "scn3dtrianglify scn3dweld scn3dscale scn3doptimizeface scn3dinsertoctree scn3ddeleteoctree "
          "scn3dclearlight scn3dsmoothlight scn3daddomni scn3dmulambient scn3daddambient scn3dinsertanim "
          "scn3dkillframe scn3ddeletecamera scn3dinsertcamera scn3dsetname updatecamera testscn3d testworld3d "
          "scn3drender scn3drecordcamera"},
    {'i', "pathdelete pathcopy pathload pathsave pathtessellate pathdeletekey eventboxdelete eventboxload "
          "eventboxsave loadlight savelight scalelight deleteshadow eventboxproperty eventboxinsert eventboxcopy "
          "lightproperty insertlight copylight shadowproperty insertshadow actorproperty copyactor insertactor "
          "pathkeyproperty pathinsertkey patheditor pathproperty pathimport pathinsert pathfindproperty "
          "pathfindnodeproperty pathfindinsertnode pathfindeditor pathfindtest insertbundle deletebundle bundleproperty "
          "copymultipleactor actoreditfield insertbitmap editbitmap deletebitmap printstatus aquirecamera "
          "changeview newmodel deletemodel modelproperty loadmodel savemodel exportmodel insertskin insertskinlod "
          "deleteskin deleteskinlod weldmodelobject unweldmodelobject insertmodelanim replacemodelanim "
          "deletemodelanim renamemodelanim modelanimproperty insertgroupanim deletegroupanim pathfindinsert "
          "pathfindrename pathfinddelete pathfindload pathfindsave pathfinddeletenode pathfindlinknode "
          "pathfindunlinknode pathfindunlinksinglenode pathfindunlinkall pathfindautolink pathfindtessellate "
          "pathfindcleanup pathfindbuildway projectimportasset importassetfromscn3d optimize textureeditor "
          "edittexture move test fastview updatecursorpos scn3dobj3dmove"},
};

using kq_baseed_registry = kq_plugin_registry;

TEST_F(kq_baseed_registry, importing_all_registers_the_bound_names_in_order_with_their_kinds)
{
    const std::vector<Expected> want = kq_testbind_expected("kq_baseed", kGroups);
    // The size is checked before the comparison, so a name lost from or added to the groups shows
    // up as a count. A new bound function needs its name in the right group and this number
    // raised, here and in the two tests below.
    ASSERT_EQ(want.size(), 272u);
    kq_testbind_checkimportall(kq_baseed_getbinding, kq_baseed_ginstall, want);
}

TEST_F(kq_baseed_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // The listed names are near misses: a shorter class, one with an extra letter, and the two
    // parts swapped. They catch a match made on a prefix or on one part alone.
    kq_testbind_checkanswers("kq_baseed", kq_baseed_ginstall, 272,
                             {"tolvenarkq.kq_base", "tolvenarkq.kq_baseeds", "kq_baseed.tolvenarkq", ""});
}

// The application's import list runs it from the editor's slot.
TEST_F(kq_baseed_registry, the_editor_lends_its_answer_to_the_import_lists_baseed_slot)
{
    EXPECT_EQ(kq_tolvenar_importlent[kq_tolvenar_slotbaseed], kq_baseed_ginstall);
    // The mixed case shows that the slot also compares names without regard to case.
    setimport("TolvenarKq.Kq_BaseEd", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    EXPECT_EQ(kq_tolvenar_importslot<kq_tolvenar_slotbaseed>(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 272);
}

// The thunks run as a plugin runs them: the arguments in the slots.
class kq_baseed_thunks : public kq_baseedbindrows {
protected:
    // The scene gets three objects, o0 to o2, so object indexes 0 to 2 exist and an index such as
    // 9 names nothing.
    void SetUp() override
    {
        kq_baseedbindrows::SetUp();
        scene = kq_scn3d_new();
        for (const char *name : {"o0", "o1", "o2"})
            kq_scn3d_insertobj3d(scene, name, 0, 0, 0);
    }
    void TearDown() override
    {
        // Entries left in the editor's global list would reach the next test. Deleting index 0
        // until the count is 0 works however many a test added.
        while (kq_baseed_getnbbasic() > 0)
            kq_baseed_deletebasic(0);
        // The editor lets go of the scene before it is freed, so it keeps no pointer to freed
        // memory.
        kq_baseed_setptrscn3d(nullptr);
        kq_scn3d_free(scene);
        kq_baseedbindrows::TearDown();
    }
    // Calls a row with a number in slot 0 and another in slot 1. Rows that take the kind first,
    // such as kq_baseed_getnbselected, get it through the index parameter.
    long selectrow(const char *name, int index, int kind)
    {
        slots({});
        ints({{0, index}, {1, kind}});
        return call(name).result;
    }
    kq_tscn3d *scene = nullptr;
};

TEST_F(kq_baseed_thunks, a_null_scene_is_reported_and_nothing_is_called)
{
    slots({scene});
    ASSERT_EQ(call("kq_baseed_setptrscn3d").errors, 0);
    // Kind 5 is a scene object, the last of the selection kinds that the header test lists. One
    // selected object gives the refused calls below something they could visibly change.
    EXPECT_EQ(selectrow("kq_baseed_selectmore", 2, 5), 0);
    for (const char *name : {"kq_baseed_scn3dobj3dselectvisible", "kq_baseed_scn3dobj3dselecthidden"}) {
        slots({nullptr});
        const kq_tbindoutcome o = call(name);
        EXPECT_EQ(o.result, 0) << name;
        EXPECT_EQ(o.errors, 1) << name;
        EXPECT_EQ(kq_baseed_getnballselected(), 1) << name << " changed the selection";
    }
    // Every tool given no level, scene or world: each row its own line.
    kq_baseed_selectone(0, 5);
    // The predicate answers true for a row to leave out of the null check and false for one that
    // must refuse null.
    const int refused = checknullrefused([](const std::string &name) {
        // The editor's scene, world and level, the view's level, a build's
        // level and the level given to the project's loaders and close may
        // be none; the rest take no handle.
        for (const char *none : {"setptrscn3d", "setptrworld3d", "setptrbase", "installdisplay", "display",
                                 "uninstalldisplay", "compilebasic", "recompileallbasic", "loadproject",
                                 "loadprojectfile", "closeproject", "newbase", "loadbase", "safeloadbase",
                                 "closebase", "update", "updatecursorpos"})
            if (name == std::string("kq_baseed_") + none)
                return true;
        // The other rows are judged by their declaration: field 1 is the function's name and field
        // 2 the type of its first argument. A type starting with kq_t is a handle, so
        // kq_baseed_scn3dobj3dselecthidden with kq_tscn3d is checked, while kq_baseed_selectmore
        // with int is left out.
        const kq_tbindheader &h = *kq_baseed_getheader();
        for (int i = 0; i < h.nbdeclaration; i++) {
            const std::vector<std::string> f = kq_testbind_fields(h.declarations[i]);
            if (f[1] == name)
                return f[2].rfind("kq_t", 0) != 0;
        }
        // A name with no declaration is left out too, as nothing tells what it takes.
        return true;
    });
    // The exact count guards the predicate itself: if a lookup or a type prefix stopped matching,
    // rows would drop out of the check unnoticed. A new row whose first argument is a handle
    // raises it.
    EXPECT_EQ(refused, 156);
    EXPECT_EQ(kq_baseed_getnballselected(), 1) << "nothing ran";
    // The editor's scene may be none.
    slots({nullptr});
    const kq_tbindoutcome o = call("kq_baseed_setptrscn3d");
    EXPECT_EQ(o.errors, 0);
    EXPECT_EQ(kq_baseed_getptrscn3d(), nullptr);
    // Setting the scene, even to none, also drops the selection that referred to it.
    EXPECT_EQ(kq_baseed_getnballselected(), 0);
}

// The selection keeps the order in which objects were added. After 2, 0 and 9 it holds 2 then 0,
// since 9 names no object of the scene. So position 1 gives object 0, the current one is 2, and a
// position outside the list gives -1.
TEST_F(kq_baseed_thunks, the_changes_give_0_and_the_queries_their_answer)
{
    slots({scene});
    call("kq_baseed_setptrscn3d");
    EXPECT_EQ(selectrow("kq_baseed_selectmore", 2, 5), 0) << "a change gives 0, not the count";
    EXPECT_EQ(selectrow("kq_baseed_selectmore", 0, 5), 0);
    EXPECT_EQ(selectrow("kq_baseed_selectmore", 9, 5), 0);
    const struct {
        const char *name;
        int a, b;
        long want;
    } cases[] = {
        {"kq_baseed_getnballselected", 0, 0, 2},     {"kq_baseed_getindexedselected", 1, 5, 0},
        {"kq_baseed_getindexedselected", 2, 5, -1},  {"kq_baseed_getcurrentselected", 5, 0, 2},
        {"kq_baseed_getnbselected", 5, 0, 2},        {"kq_baseed_isselected", 2, 5, 1},
        {"kq_baseed_isselected", 9, 5, 0},           {"kq_baseed_getallselectedtype", 1, 0, 5},
        {"kq_baseed_getallselectedindex", -6, 0, -1}, {"kq_baseed_getallselectedindex", 1, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(selectrow(c.name, c.a, c.b), c.want) << c.name << "(" << c.a << ", " << c.b << ")";
    slots({scene});
    EXPECT_EQ(call("kq_baseed_scn3dobj3dselectvisible").result, 0);
    EXPECT_EQ(kq_baseed_getnballselected(), 3);
    // Inverting kind 5 while all three objects are selected leaves none.
    EXPECT_EQ(selectrow("kq_baseed_selectinvertall", 5, 0), 0);
    EXPECT_EQ(kq_baseed_getnballselected(), 0);
}

// Types 26 and -1 both read as map, while the name map leads to type 12, so a name does not always
// lead back to the type it came from. A type with no name of its own falls back to a plain one, as
// 1000 does with m.
TEST_F(kq_baseed_thunks, the_shader_names_go_into_the_scripts_string_and_come_back_as_types)
{
    const struct {
        const char *name;
        int type;
        const char *want;
    } names[] = {
        {"kq_baseed_getindexedrendername", 26, "map"},  {"kq_baseed_getindexedrendername", -1, "map"},
        {"kq_baseed_getindexedrendername", 14, "mapadd"}, {"kq_baseed_getindexedrendershortname", 25, "gmh"},
        {"kq_baseed_getindexedrendershortname", 1000, "m"},
    };
    for (const auto &c : names) {
        // The buffer starts with a text longer than the expected names, so a result written
        // without its end would show the old tail.
        char text[512] = "stale text longer than any name";
        slots({nullptr, text});
        ints({{0, c.type}});
        const kq_tbindoutcome o = call(c.name);
        EXPECT_EQ(o.result, 0) << c.name;
        EXPECT_EQ(o.errors, 0) << c.name;
        EXPECT_STREQ(text, c.want) << c.name << "(" << c.type << ")";
    }
    const struct {
        const char *name, *text;
        long want;
    } types[] = {
        {"kq_baseed_getrendernameindex", "mapadd", 14},  {"kq_baseed_getrendernameindex", "MAP", 12},
        {"kq_baseed_getrendernameindex", "m", -1},       {"kq_baseed_getrendershortnameindex", "gmh", 25},
        {"kq_baseed_getrendershortnameindex", "map", -1}, {"kq_baseed_getrendershortnameindex", "", -1},
    };
    // Long and short names are looked up apart: m is no long name and map is no short one, so both
    // give -1. Case does not matter, as MAP gives 12.
    for (const auto &c : types) {
        slots({const_cast<char *>(c.text)});
        EXPECT_EQ(call(c.name).result, c.want) << c.name << "(" << c.text << ")";
    }
}

// ---- the 3D view ----

// A null helper model, project field or scene is refused and the state
// stays; each of them set through its row is taken.
TEST_F(kq_baseed_thunks, the_helper_model_project_field_and_status_refuse_null_and_keep_the_state)
{
    kq_tfield *field = kq_field_new();
    kq_baseed_sethelpermodel(scene);
    kq_baseed_projectsetfield(field);
    const char *const rows[] = {"kq_baseed_sethelpermodel", "kq_baseed_projectsetfield", "kq_baseed_scn3dprintstatus"};
    // Both states are checked after each of the three rows, so a refusal that clears the other
    // row's pointer is caught as well.
    for (const char *name : rows) {
        slots({nullptr});
        const kq_tbindoutcome o = call(name);
        EXPECT_EQ(o.result, 0) << name;
        EXPECT_EQ(o.errors, 1) << name;
        EXPECT_EQ(kq_baseed_gethelpermodel(), scene) << name;
        EXPECT_EQ(kq_baseed_projectgetfield(), field) << name;
    }
    kq_tscn3d *other = kq_scn3d_new();
    slots({other});
    EXPECT_EQ(call("kq_baseed_sethelpermodel").errors, 0);
    EXPECT_EQ(kq_baseed_gethelpermodel(), other) << "the old one is not freed: the test frees it";
    // The editor still points at the second scene, so the pointer is cleared before the scene is
    // freed. The first scene is left to the teardown.
    kq_baseed_sethelpermodel(nullptr);
    kq_scn3d_free(other);
    kq_baseed_projectsetfield(nullptr);
    kq_field_free(field);
}

// The script's three variables receive the cursor truncated toward zero,
// whatever they held.
TEST_F(kq_baseed_thunks, getcursorpos_writes_the_cursor_into_the_scripts_variables)
{
    // Truncation drops the fraction on both sides of zero: 2.9 gives 2, -2.9 gives -2 where
    // rounding down would give -3, and -0.5 gives 0. The -70000.7 shows that the value is not
    // squeezed into 16 bits.
    const struct {
        float cursor[3];
        int want[3];
    } cases[] = {{{1, -2, 3}, {1, -2, 3}}, {{2.9f, -2.9f, 0}, {2, -2, 0}}, {{-0.5f, 7.99f, -70000.7f}, {0, 7, -70000}}};
    for (const auto &c : cases) {
        std::memcpy(ptr_tbaseed.cursorpos, c.cursor, sizeof c.cursor);
        slots({});
        // The start values 77, 88 and 99 differ from the expected ones, so a variable the call
        // failed to write would show.
        ints({{0, 77}, {1, 88}, {2, 99}});
        EXPECT_EQ(call("kq_baseed_getcursorpos").result, 0);
        EXPECT_EQ(intsof(0, 3), (std::vector<int>{c.want[0], c.want[1], c.want[2]})) << c.cursor[0];
    }
    slots({});
    ints({{0, -4}, {1, 5}, {2, -6}});
    call("kq_baseed_setcursorpos");
    EXPECT_EQ(ptr_tbaseed.cursorpos[0], -4.0f);
    EXPECT_EQ(ptr_tbaseed.cursorpos[1], 5.0f);
    EXPECT_EQ(ptr_tbaseed.cursorpos[2], -6.0f);
}

// The level handle is a whole pointer: one above 4 GiB comes back as it went.
TEST_F(kq_baseed_thunks, getptrbase_gives_back_a_pointer_above_4_gib_whole)
{
    // The address is made up and must not be followed; the two rows just store it and hand it
    // back. Cut to 32 bits it would come back as 0x321fedc8.
    kq_tbase *far = reinterpret_cast<kq_tbase *>(uintptr_t{0x7654321fedc8});
    slots({far});
    EXPECT_EQ(call("kq_baseed_setptrbase").errors, 0);
    slots({});
    EXPECT_EQ(call("kq_baseed_getptrbase").result, static_cast<long>(reinterpret_cast<uintptr_t>(far)));
    // Cleared at once, so that no later call follows the made-up address.
    kq_baseed_setptrbase(nullptr);
}

// The mouse over the view takes no level (a scene alone); the scene tool
// refuses a null scene before it runs a frame.
TEST_F(kq_baseed_thunks, updatecursorpos_passes_a_null_level_and_scn3dobj3dmove_refuses_a_null_scene)
{
    ptr_tmouse[0] = kq_tmouse{};
    slots({nullptr});
    kq_tbindoutcome o = call("kq_baseed_updatecursorpos");
    EXPECT_EQ(o.errors, 0);
    EXPECT_EQ(o.result, 0) << "nothing pressed";
    // No screen here: a press lies outside the view.
    ptr_tmouse[0].leftbutton = 1;
    ptr_tbaseed.cursorflag = 0;
    o = call("kq_baseed_updatecursorpos");
    // The mouse state is global, so the press is taken back before the checks and cannot reach
    // another test.
    ptr_tmouse[0] = kq_tmouse{};
    EXPECT_EQ(o.errors, 0);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(ptr_tbaseed.cursorflag, 0);

    slots({nullptr});
    ints({{1, 0}});
    o = call("kq_baseed_scn3dobj3dmove");
    EXPECT_EQ(o.errors, 1);
    EXPECT_EQ(o.result, 0);
}

// ---- the project's script classes ----

TEST_F(kq_baseed_thunks, insertzoz_refuses_a_null_level)
{
    slots({nullptr});
    const kq_tbindoutcome o = call("kq_baseed_insertzoz");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.errors, 1);
    // An assertion, not an expectation: with an empty console the next line would read past the
    // end.
    ASSERT_FALSE(capture.console.empty());
    EXPECT_EQ(capture.console[0], "Zov execution error detected:");
}

// The scene import refuses either pointer null, and a given scene is not
// freed then; the asset import only forwards its name.
TEST_F(kq_baseed_thunks, the_scene_import_refuses_a_null_level_or_scene_and_the_asset_import_forwards)
{
    // The object's name starts with light_, and the import that succeeds turns it into one light
    // of the level. The counts after the two refusals show that neither the level nor the scene
    // was touched.
    kq_tbase *base = kq_base_new();
    kq_tscn3d *kept = kq_scn3d_new();
    kq_scn3d_insertobj3d(kept, "light_lamp", 0, 0, 0);
    for (const std::array<void *, 2> &pair : {std::array<void *, 2>{base, nullptr}, {nullptr, kept}}) {
        slots({pair[0], pair[1]});
        const kq_tbindoutcome o = call("kq_baseed_importassetfromscn3d");
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.errors, 1);
    }
    EXPECT_EQ(kq_base_getnblight(base), 0);
    EXPECT_EQ(kq_scn3d_getnbobj3d(kept), 1);
    // Once the import succeeds the test must not free the scene, so just the level is freed at the
    // end. After a refusal the scene still belongs to the caller, which is why the same one can be
    // used here.
    slots({base, kept});
    EXPECT_EQ(call("kq_baseed_importassetfromscn3d").errors, 0);
    EXPECT_EQ(kq_base_getnblight(base), 1) << "the scene is the import's now";
    slots({nullptr});
    const kq_tbindoutcome o = call("kq_baseed_projectimportasset");
    EXPECT_EQ(o.errors, 0) << "no project: nothing, and no error";
    EXPECT_EQ(o.result, 0);
    kq_base_free(base);
}

// A size needs bytes behind it and must not be negative. The cases are 5 with no bytes, -6 with
// none, and -6 with some.
TEST_F(kq_baseed_thunks, basicsetobject_refuses_bytes_that_are_not_there_and_keeps_the_entrys_code)
{
    const int n = kq_baseed_insertbasic();
    void *code = kq_mem_alloc(3);
    // The entry keeps this very pointer, as the comparison with code below shows, so the test does
    // not free the block itself.
    kq_baseed_basicsetobject(n, 3, code);
    const struct {
        int size;
        bool bytes;
    } cases[] = {{5, false}, {-6, false}, {-6, true}};
    char stack[8] = {};
    for (const auto &c : cases) {
        slots({nullptr, nullptr, c.bytes ? stack : nullptr});
        // The numbers go in after slots, which also fills cells 0 and 1 with null and would wipe
        // them the other way round.
        ints({{0, n}, {1, c.size}});
        const kq_tbindoutcome o = call("kq_baseed_basicsetobject");
        EXPECT_EQ(o.result, 0) << c.size;
        EXPECT_EQ(o.errors, 1) << c.size;
        int size = 0;
        void *bytes = nullptr;
        kq_baseed_basicgetobject(n, &size, &bytes);
        EXPECT_EQ(size, 3) << c.size;
        EXPECT_EQ(bytes, code) << c.size;
    }
}

TEST_F(kq_baseed_thunks, basicsetpassword_with_a_null_text_clears_the_password_without_a_window)
{
    // A password is set first, so the empty text below comes from the call and not from the
    // initial state.
    kq_baseed_basicsetpassword("pw");
    slots({nullptr});
    const kq_tbindoutcome o = call("kq_baseed_basicsetpassword");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.errors, 0);
    EXPECT_STREQ(ptr_tbaseedproject.basicpassword, "");
}

// The rows copy the script's values in, ask the editor, and write them back. An index one past the
// list or below 0 changes nothing, so the script finds its own 77 and 88 again, while the valid
// index gives the stored 3 and 4.
TEST_F(kq_baseed_thunks, getpos_and_getobject_write_the_scripts_values_back_for_an_index_outside_the_list)
{
    const int n = kq_baseed_insertbasic();
    kq_baseed_basicsetpos(n, 3, 4);
    // Just its address matters: it is a pointer the test can recognise when it comes back
    // unchanged.
    int mark = 0;
    const struct {
        int index;
        int column, line;
    } pos[] = {{n + 1, 77, 88}, {-6, 77, 88}, {n, 3, 4}};
    for (const auto &c : pos) {
        slots({});
        ints({{0, c.index}, {1, 77}, {2, 88}});
        call("kq_baseed_basicgetpos");
        EXPECT_EQ(intsof(1, 2), (std::vector<int>{c.column, c.line})) << c.index;
    }
    for (int index : {n + 1, -6}) {
        slots({nullptr, nullptr, &mark});
        ints({{0, index}, {1, 77}});
        call("kq_baseed_basicgetobject");
        EXPECT_EQ(kq_plugin_callbackgetintparameter(1), 77) << index;
        EXPECT_EQ(kq_plugin_callbackgetvoidparameter(2), &mark) << index;
    }
}

// The project field's rows act on the open project, the texts on the
// editor's level: without one nothing is written.
TEST_F(kq_baseed_thunks, the_project_field_rows_give_0_and_the_texts_need_the_editors_level)
{
    ptr_tbaseedproject.projectfield = kq_field_new();
    slots({});
    EXPECT_EQ(call("kq_baseed_projectupdate").result, 0);
    // The update fills an empty field with the project's 34 keys. The same count after the import
    // rows shows that they added none.
    EXPECT_EQ(kq_field_getnbkey(ptr_tbaseedproject.projectfield), 34);
    // A project.cfg left by an earlier run would look like an export, so it is removed before the
    // rows run.
    kq_file_kill("project.cfg");
    for (const char *name : {"kq_baseed_exportprojectfield", "kq_baseed_exportlevel", "kq_baseed_importprojectfield",
                             "kq_baseed_importlevel"})
        EXPECT_EQ(call(name).result, 0) << name;
    EXPECT_LE(kq_file_getsize("project.cfg"), 0);
    EXPECT_EQ(kq_field_getnbkey(ptr_tbaseedproject.projectfield), 34);
    kq_field_free(ptr_tbaseedproject.projectfield);
    // The project is global, so the freed field must not stay in it.
    ptr_tbaseedproject.projectfield = nullptr;
}

// ---- the level-object tools ----

// The box index is the second argument; indexes naming no box change
// nothing and ask nothing, and a deleted box's later cells step down.
TEST_F(kq_baseed_thunks, eventboxdelete_from_a_script_deletes_the_box_its_second_argument_names)
{
    kq_tbase *base = kq_base_new();
    for (const char *name : {"b0", "b1", "b2", "b3"}) {
        kq_teventbox *box = kq_eventbox_new();
        kq_eventbox_setname(box, name);
        kq_base_inserteventbox(base, box);
    }
    kq_baseed_setptrbase(base);
    kq_baseed_selectnone();
    // Box 3 is selected under kind 2, the event boxes, to follow what happens to a selected index
    // when a box before it goes.
    kq_baseed_selectmore(3, 2);
    const auto names = [&] {
        std::string r;
        for (int i = 0; i < kq_base_getnbeventbox(base); i++)
            r += std::string(i > 0 ? " " : "") + kq_eventbox_getname(kq_base_getindexedeventbox(base, i));
        return r;
    };
    // The three indexes that name no box come first, and 4 is just one past the last. The deletion
    // that works comes last, since it shifts the indexes and shortens the list the others expect.
    const struct {
        int index;
        const char *want;
    } cases[] = {{-2, "b0 b1 b2 b3"}, {4, "b0 b1 b2 b3"}, {9999, "b0 b1 b2 b3"}, {2, "b0 b1 b3"}};
    for (const auto &c : cases) {
        slots({base});
        ints({{1, c.index}});
        const kq_tbindoutcome o = call("kq_baseed_eventboxdelete");
        EXPECT_EQ(o.result, 0) << c.index;
        EXPECT_EQ(o.errors, 0) << c.index;
        EXPECT_EQ(names(), c.want) << c.index;
    }
    EXPECT_EQ(kq_baseed_getnballselected(), 1);
    EXPECT_EQ(kq_baseed_getallselectedindex(0), 2) << "box b3 moved down to 2";
    // The selection and the editor's level pointer are both dropped before the level is freed,
    // since both are global and refer to it.
    kq_baseed_selectnone();
    kq_baseed_setptrbase(nullptr);
    kq_base_free(base);
}

// ---- the packed header ----

using kq_baseed_header = kq_testbindheader;

TEST_F(kq_baseed_header, a_fresh_compile_declares_the_rows_the_selection_kinds_and_the_editors_class)
{
    int n = 0;
    const kq_tzovbinding *table = kq_baseed_getbinding(&n);
    int nbconstant = 0;
    const kq_tbindconstant *constants = kq_baseed_getconstants(&nbconstant);
    // The count must match before the loop, which reads kinds by the same index.
    ASSERT_EQ(nbconstant, 6);
    const char *const kinds[] = {"kq_baseed_selecttypeactor",    "kq_baseed_selecttypelight",
                                 "kq_baseed_selecttypeeventbox", "kq_baseed_selecttypepath",
                                 "kq_baseed_selecttypepathfind", "kq_baseed_selecttypeobj3d"};
    for (int i = 0; i < nbconstant; i++) {
        EXPECT_STREQ(constants[i].name, kinds[i]);
        // A kind's value is its place in this list, from 0 for actors to 5 for scene objects. The
        // tests above pass 2 and 5 as bare numbers, so reordering the constants would break them
        // and any script that does the same.
        EXPECT_EQ(constants[i].value, i) << kinds[i];
    }
    kq_tzovcompilestate &st = importheader("kq_baseed", kq_baseed_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_baseed_getheader(), table, n, {}, constants, nbconstant,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tbase", "kq_tscn3d", "kq_tworld3d", "kq_tfield",
                             "kq_twbtexteditor", "kq_tbaseed"},
                            "kq_baseed", "kq_tbaseed");
    // A sample of declarations, spelled out to pin the forms a script sees: nothing as the result
    // of a change, rint and rvoid for arguments written back, and handle types for levels and
    // scenes. The helper gives the number of lines it found, so a new line here also needs the 12
    // below raised.
    const char *const lines[] = {
        "declareexternfunction nothing,kq_baseed_setptrscn3d,kq_tscn3d,ptr_tscn3d",
        "declareexternfunction int,kq_baseed_getindexedselected,int,n,int,type",
        "declareexternfunction nothing,kq_baseed_selectmore,int,index,int,type",
        "declareexternfunction nothing,kq_baseed_scn3dobj3dselecthidden,kq_tscn3d,ptr_tscn3d",
        "declareexternfunction int,kq_baseed_basicgetobject,int,index,rint,size,rvoid,bytes",
        "declareexternfunction void,kq_baseed_basicgetlevel,int,index",
        "declareexternfunction int,kq_baseed_insertzoz,kq_tbase,ptr_tbase",
        "declareexternfunction nothing,kq_baseed_getcursorpos,rint,x,rint,y,rint,z",
        "declareexternfunction void,kq_baseed_getbasefilename,nothing",
        "declareexternfunction nothing,kq_baseed_display,kq_tbase,ptr_tbase",
        "declareexternfunction kq_tbase,kq_baseed_loadproject,kq_tbase,ptr_tbase,string,path",
        "declareexternfunction int,kq_baseed_closeproject,kq_tbase,ptr_tbase",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 12);
    // The file held in memory is removed again, so it does not stay behind for another test.
    kq_filememory_uninstall("m.zov");
}

} // namespace

