/*
 * Checks how the material module is reached from scripts: the functions it registers, the header a
 * compile sees, and the thunks that carry arguments between the plugin's callback slots and the
 * C++ operations. The registry and header tests compare the binding table with lists written out
 * here. The thunk tests fill the slots, call a row by its full name, then read the result, the
 * number of error reports and the slots, which stand for the script's variables. The last test
 * makes array calls from a script. A function added to the table changes the lists and the counts
 * derived from them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_material3d.h"
#include "kq_material3d_bind.h"
#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testbindrows.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// The functions in their registration order, by result kind.
const std::vector<Group> kGroups = {
    {'i', "ginstall"},
    {'p', "getparentclass"},
    {'i', "setparentclass"},
    {'p', "new create load loadchunck"},
    {'i', "save savechunck free addref getref"},
    {'p', "copy"},
    {'i', "merge check checkbitmap"},
    {'p', "getbitmap"},
    {'i', "setbitmap gethandle3dindex sethandle3dindex"},
    {'p', "gethandle3d"},
    {'i', "sethandle3d render3dloadmaterial render3dunloadmaterial"},
    {'p', "generatetexture"},
    {'i', "getcachedtextureinfo"},
    {'p', "opencachedtexturequality"},
    {'i', "readtexturequality closetexturequality"},
    {'p', "getcachedtexture getcachedtexturedirectory"},
    {'i', "setcachedtexturedirectory getcachedtexturedirectorymipmap setcachedtexturedirectorymipmap "
          "getcachedtexturedirectorymask setcachedtexturedirectorymask iscachedtexturememory "
          "setcachedtexturememory getinfotxc"},
    {'p', "openqualitytxc loadtxc"},
    {'i', "generatetxc disableanimation isanimationenabled setanimationtypeblock isanimationtypeblock "
          "setanimationtypescroll isanimationtypescroll setanimationtypewave isanimationtypewave "
          "setanimationtypetexture isanimationtypetexture getanimationspeed setanimationspeed getanimationsize "
          "setanimationsize getmipmap setmipmap getfiltering setfiltering getcompression setcompression isdynamic "
          "setdynamic edit"},
    {'p', "arraygetbitmap arraygetmaterial"},
    {'i', "arraygetmaterialindex arrayinsert arrayinsertreference arrayfree arrayfreereference"},
};

// The rows that test no handle in first position: all-null slots do not
// make them report.
bool untested(const std::string &name)
{
    // Split once, on the first call, and kept for the later ones. A function that accepts a null
    // first slot has to be named here, or the null-handle test would wait for a report that does
    // not come. The 29 words are the 29 subtracted in that test.
    static const std::vector<std::string> words = kq_testbind_words(
        "ginstall new create load loadchunck gethandle3dindex sethandle3dindex render3dloadmaterial "
        "render3dunloadmaterial readtexturequality closetexturequality getcachedtexturedirectory "
        "setcachedtexturedirectory getcachedtexturedirectorymipmap setcachedtexturedirectorymipmap "
        "getcachedtexturedirectorymask setcachedtexturedirectorymask iscachedtexturememory setcachedtexturememory "
        "getinfotxc openqualitytxc loadtxc arraygetbitmap arraygetmaterial arraygetmaterialindex arrayinsert "
        "arrayinsertreference arrayfree arrayfreereference");
    // Whole names are compared, not beginnings: load, loadchunck and loadtxc each need their own
    // entry.
    for (const std::string &w : words)
        if (name == "kq_material3d_" + w)
            return true;
    return false;
}

using kq_material3d_registry = kq_testbind;

TEST_F(kq_material3d_registry, importing_all_registers_the_72_names_in_order_with_their_kinds)
{
    // The words in reading order give the expected order of the table, and the letter of their
    // group gives the result kind. The words of the 'p' groups add up to the 16 pointer results
    // counted below.
    const std::vector<Expected> want = kq_testbind_expected("kq_material3d", kGroups);
    ASSERT_EQ(want.size(), 72u);
    EXPECT_EQ(kq_testbind_count(want, kq_zov_resultvoid), 16);
    kq_testbind_checkimportall(kq_material3d_getbinding, kq_material3d_ginstall, want);
}

TEST_F(kq_material3d_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    // Two of the refused names are the class cut short and the class with a letter added, so a
    // comparison of beginnings alone would fail here.
    kq_testbind_checkanswers("kq_material3d", kq_material3d_ginstall, 72,
                             {"tolvenarkq.kq_skin", "tolvenarkq.kq_material", "tolvenarkq.kq_material3dx", ""});
}

using kq_material3d_header = kq_testbindheader;

TEST_F(kq_material3d_header, a_fresh_compile_declares_the_written_header_and_the_cache_texture_types)
{
    int n = 0;
    const kq_tzovbinding *table = kq_material3d_getbinding(&n);
    int nbconstant = 0;
    const kq_tbindconstant *constants = kq_material3d_getconstants(&nbconstant);
    // Numbered as the texture cache's operations take them.
    const std::vector<std::pair<std::string, int>> want = {
        {"kq_material3d_texturetypepaletted4", 0}, {"kq_material3d_texturetypepaletted8", 1},
        {"kq_material3d_texturetypes3t1", 2},      {"kq_material3d_texturetypes3t5", 3},
        {"kq_material3d_texturetype16bit", 4},     {"kq_material3d_texturetype12bit", 5},
        {"kq_material3d_texturetype15bit", 6},     {"kq_material3d_texturetype24bit", 7},
        {"kq_material3d_texturetype32bit", 8},     {"kq_material3d_texturetype12bitrgba", 10},
        {"kq_material3d_texturetype32bitrgba", 16}, {"kq_material3d_nbtexturetype", 17},
        {"kq_material3d_nbcachedtexture", 9},
    };
    // Fatal on a mismatch, because the loop indexes want with the table's own count and a longer
    // table would run past the 13 pairs.
    ASSERT_EQ(nbconstant, static_cast<int>(want.size()));
    // Compared place by place, so a reordered table fails as well. The values are no running
    // numbers: 8 is followed by 10 and then 16, and kq_material3d_nbtexturetype is 17, one more
    // than the highest type number, although eleven types are named.
    for (int i = 0; i < nbconstant; i++) {
        EXPECT_EQ(constants[i].name, want[i].first);
        EXPECT_EQ(constants[i].value, want[i].second) << want[i].first;
    }
    // The class is asked for in mixed case, while the declared functions keep the lower-case
    // prefix.
    kq_tzovcompilestate &st = importheader("KQ_Material3d", kq_material3d_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_material3d_getheader(), table, n, {}, constants, nbconstant,
                            {"kq_tdeleteparentclass", "kq_tzov", "kq_tbitmap", "kq_tmaterial3d"}, "kq_material3d",
                            "kq_tmaterial3d");
    // Adjacent literals join, so the comma after a closing quote is what ends an entry; there are
    // five. An rint is an int taken by reference, such as the count the insert functions change,
    // and nothing stands for an empty argument list.
    const char *const lines[] = {
        "declareexternfunction kq_tmaterial3d,kq_material3d_new,nothing",
        "declareexternfunction nothing,kq_material3d_arrayinsert,rint,nb_tmaterial3d,kq_tmaterial3d,"
        "ptr_tmaterial3d,kq_tbitmap,ptr_tbitmap",
        "declareexternfunction nothing,kq_material3d_arrayinsertreference,rint,nb_tmaterial3d,kq_tmaterial3d,"
        "ptr_tmaterial3d,string,name,rvoid,palette,rvoid,picture",
        "declareexternfunction string,kq_material3d_getcachedtexturedirectory,nothing",
        "declareexternfunction nothing,kq_material3d_getcachedtextureinfo,kq_tmaterial3d,ptr_tmaterial3d,rint,"
        "alpha,rint,size",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 5);
    // A negative index is the answer for a name that is not in the list.
    EXPECT_LT(kq_stringarray_getstringindexcase(st.functionnames, "kq_material3d_detectimport"), 0)
        << "no script function";
    kq_filememory_uninstall("m.zov");
}

// ---- thunks through the callback slots ----

constexpr char kSource[] = "kq_material3d";

// One material over a 32 x 32 picture, and the registry answering.
class kq_material3d_thunks : public kq_testbindrows<kq_material3d_getbinding, kSource> {
protected:
    // The base fixture comes first, then the import request, which has to be in place when
    // kq_material3d_ginstall runs. A fatal failure here keeps the test body from running, so the
    // tests can use the material and its bitmap without checking them.
    void SetUp() override
    {
        kq_testbindrows::SetUp();
        setimport("all", 1);
        ASSERT_EQ(kq_material3d_ginstall(), 1);
        material = kq_material3d_new();
        material->bitmap = kq_bitmap_create("m", 32, 32, 32);
        ASSERT_NE(material->bitmap, nullptr);
    }
    // Undone in reverse: the material goes while the base fixture is still set up.
    void TearDown() override
    {
        kq_material3d_free(material);
        kq_testbindrows::TearDown();
    }
    // Slots count from 0 in argument order. For the array functions slot 0 is the count and slot 1
    // the cells.
    static int intat(int k) { return kq_plugin_callbackgetintparameter(k); }
    static void *voidat(int k) { return kq_plugin_callbackgetvoidparameter(k); }
    // Held by the fixture from SetUp to TearDown. A test that calls the free row on it has to add
    // a reference first, or TearDown would free it a second time.
    kq_tmaterial3d *material = nullptr;
};

TEST_F(kq_material3d_thunks, a_null_handle_first_is_reported_with_the_module_and_gives_zero)
{
    kq_testhooks hooks(capture);
    // 72 rows less the 29 that untested names leaves 43. The 43 include generatetexture, which
    // accepts a null first picture but reports when both are null.
    EXPECT_EQ(checknullrefused(untested), 72 - 29);
}

TEST_F(kq_material3d_thunks, the_null_table)
{
    kq_testhooks hooks(capture);
    kq_tbitmap *picture = kq_bitmap_create("p", 64, 64, 32);
    // merge tests its source too, with one report.
    slots({material, nullptr});
    EXPECT_EQ(call("kq_material3d_merge").errors, 1);
    slots({nullptr, material});
    EXPECT_EQ(call("kq_material3d_merge").errors, 1);
    // Two null handles still make one report: the row stops at the first one it finds.
    slots({nullptr, nullptr});
    EXPECT_EQ(call("kq_material3d_merge").errors, 1);
    // generatetexture needs one picture of the two.
    slots({nullptr, picture});
    ints({{2, kq_material3d_texturetype16bit}, {3, 64}});
    kq_tbindoutcome o = call("kq_material3d_generatetexture");
    EXPECT_EQ(o.errors, 0);
    // The outcome carries the result as an integer, so a pointer result is cast back before use.
    auto *made = reinterpret_cast<kq_tbitmap *>(o.result);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->sizex, 64);
    // The generated picture is the caller's to free, apart from the source picture, which is used
    // until the end of the test.
    kq_bitmap_free(made);
    slots({nullptr, nullptr});
    ints({{2, kq_material3d_texturetype16bit}, {3, 64}});
    o = call("kq_material3d_generatetexture");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.errors, 1);
    // A refused getcachedtextureinfo leaves the script's two variables.
    slots({nullptr});
    // 7 and 9 are marks that differ from what the accepted call further down delivers, so a write
    // by the refused call would show.
    ints({{1, 7}, {2, 9}});
    EXPECT_EQ(call("kq_material3d_getcachedtextureinfo").errors, 1);
    EXPECT_EQ(intat(1), 7);
    EXPECT_EQ(intat(2), 9);
    slots({material});
    ints({{1, 7}, {2, 9}});
    EXPECT_EQ(call("kq_material3d_getcachedtextureinfo").errors, 0);
    EXPECT_EQ(intat(1), kq_bitmap_isalphapresentfast(material->bitmap));
    EXPECT_EQ(intat(2), 32) << "the picture's side";
    // The handle3dindex pair and the quality records take null themselves.
    slots({nullptr});
    EXPECT_EQ(call("kq_material3d_gethandle3dindex").errors, 0);
    slots({nullptr});
    // Slot 1 holds the index to store; with no material to store it in, the call still passes
    // without a report.
    ints({{1, 5}});
    EXPECT_EQ(call("kq_material3d_sethandle3dindex").errors, 0);
    slots({nullptr});
    o = call("kq_material3d_readtexturequality");
    EXPECT_EQ(o.result, kq_material3d_qualityabsent);
    EXPECT_EQ(o.errors, 0);
    slots({nullptr});
    EXPECT_EQ(call("kq_material3d_closetexturequality").errors, 0);
    // The refusals were counted in the outcomes of their calls. The console must hold nothing
    // beyond them.
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
    kq_bitmap_free(picture);
}

TEST_F(kq_material3d_thunks, a_count_without_cells_is_refused_and_nothing_is_written)
{
    kq_testhooks hooks(capture);
    // A copy by value: kq_material3d_getpipeline points at the live state, and comparing that with
    // itself would prove nothing.
    const kq_tmaterial3dpipeline was = *kq_material3d_getpipeline();
    for (const char *name :
         {"kq_material3d_arraygetbitmap", "kq_material3d_arraygetmaterial", "kq_material3d_arraygetmaterialindex",
          "kq_material3d_render3dloadmaterial", "kq_material3d_render3dunloadmaterial", "kq_material3d_arrayinsert",
          "kq_material3d_arrayinsertreference", "kq_material3d_arrayfree", "kq_material3d_arrayfreereference"}) {
        // Slots 2 to 4 hold a valid material, so the null cells in slot 1 are the one thing the
        // row can object to.
        slots({nullptr, nullptr, material, material, material});
        // Has to follow slots, whose null for position 0 would otherwise replace the count of 3.
        ints({{0, 3}});
        const kq_tbindoutcome o = call(name);
        EXPECT_EQ(o.result, 0) << name;
        EXPECT_EQ(o.errors, 1) << name;
        EXPECT_EQ(intat(0), 3) << name;
        EXPECT_EQ(voidat(1), nullptr) << name;
    }
    // The renderer was not handed a table of three missing cells.
    EXPECT_EQ(kq_material3d_getpipeline()->nbmaterial, was.nbmaterial);
    EXPECT_EQ(kq_material3d_getpipeline()->material, was.material);
    // Without a count there is nothing to reach: an empty array answers.
    slots({nullptr, nullptr});
    // The null in slot 0 reads as a count of 0, and with that count null cells are a valid empty
    // array.
    EXPECT_EQ(call("kq_material3d_arraygetbitmap").errors, 0);
}

TEST_F(kq_material3d_thunks, the_array_changes_write_back_the_count_and_the_cells_that_moved)
{
    kq_testhooks hooks(capture);
    kq_tbitmap *first = kq_bitmap_create("a", 16, 16, 32);
    kq_tbitmap *second = kq_bitmap_create("b", 16, 16, 32);
    slots({nullptr, nullptr, first});
    ints({{0, 0}});
    // Starts from count 0 and null cells: the insert creates the block and writes count 1 and its
    // address back to slots 0 and 1.
    EXPECT_EQ(call("kq_material3d_arrayinsert").errors, 0);
    ASSERT_EQ(intat(0), 1);
    ASSERT_NE(voidat(1), nullptr);
    // Slot 2 alone is changed. Slots 0 and 1 keep what the first insert wrote back, so the second
    // insert extends that array from 1 to 2.
    kq_plugin_callbacksetvoidparameter(2, second);
    EXPECT_EQ(call("kq_material3d_arrayinsert").errors, 0);
    ASSERT_EQ(intat(0), 2);
    // What was written back is the live array (a stale block would be
    // reported by the sanitizers).
    auto *cells = static_cast<kq_tmaterial3d *>(voidat(1));
    EXPECT_EQ(kq_material3d_arraygetbitmap(2, cells, 0), first);
    EXPECT_EQ(kq_material3d_arraygetbitmap(2, cells, 1), second);
    slots({nullptr, cells});
    // Slot 2 is the index: cell 1 of 2 has to come back as the address of cells[1]. The next call
    // goes the other way, from that address to index 1.
    ints({{0, 2}, {2, 1}});
    kq_tbindoutcome o = call("kq_material3d_arraygetmaterial");
    EXPECT_EQ(o.result, reinterpret_cast<long>(&cells[1]));
    slots({nullptr, cells, &cells[1]});
    ints({{0, 2}});
    EXPECT_EQ(call("kq_material3d_arraygetmaterialindex").result, 1);
    // A reference cell over the caller's picture joins the same array.
    std::vector<uint8_t> palette(kq_bitmap_tablesize, 0x40);
    std::vector<uint8_t> pixels(65536, 3);
    slots({nullptr, cells, const_cast<char *>("ref"), palette.data(), pixels.data()});
    ints({{0, 2}});
    EXPECT_EQ(call("kq_material3d_arrayinsertreference").errors, 0);
    ASSERT_EQ(intat(0), 3);
    // Read again after the insert, since growing the array may move it and the old pointer must
    // not be used then.
    cells = static_cast<kq_tmaterial3d *>(voidat(1));
    ASSERT_NE(cells, nullptr);
    // Equal addresses, not equal contents: the cell points at the caller's pixels and holds no
    // copy.
    EXPECT_EQ(kq_material3d_arraygetbitmap(3, cells, 2)->picture, pixels.data());
    // Freed: the script keeps neither the count nor the old block.
    EXPECT_EQ(call("kq_material3d_arrayfreereference").errors, 0);
    EXPECT_EQ(intat(0), 0);
    EXPECT_EQ(voidat(1), nullptr);
    EXPECT_EQ(pixels[0], 3) << "the picture stays the caller's";
    // The same picture goes into a second array, which works because freeing the first array left
    // it alive.
    slots({nullptr, nullptr, first});
    ints({{0, 0}});
    call("kq_material3d_arrayinsert");
    ASSERT_EQ(intat(0), 1);
    EXPECT_EQ(call("kq_material3d_arrayfree").errors, 0);
    EXPECT_EQ(intat(0), 0);
    EXPECT_EQ(voidat(1), nullptr);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
    // The pictures outlast both arrays and are released last by the test that created them.
    kq_bitmap_free(first);
    kq_bitmap_free(second);
}

TEST_F(kq_material3d_thunks, rows_without_a_result_give_zero_and_the_size_outputs_are_fresh)
{
    kq_testhooks hooks(capture);
    slots({material});
    // 70000 is above the limit. The setter stores kq_material3d_speedmax, which the getter then
    // returns, while the row's own result stays 0.
    ints({{1, 70000}});
    EXPECT_EQ(call("kq_material3d_setanimationspeed").result, 0) << "not the speed stored";
    slots({material});
    EXPECT_EQ(call("kq_material3d_getanimationspeed").result, kq_material3d_speedmax);
    slots({material});
    EXPECT_EQ(call("kq_material3d_addref").result, 0);
    slots({material});
    // The addref before this call is what the free takes back: the count returns to 0 and the
    // material lives on for the calls below and for TearDown.
    EXPECT_EQ(call("kq_material3d_free").result, 0) << "not the holders left";
    EXPECT_EQ(kq_material3d_getref(material), 0);
    slots({material});
    // 3 is within the limit and is kept; 12 is above it and comes back as kq_material3d_sizemax.
    ints({{1, 3}, {2, 12}});
    call("kq_material3d_setanimationsize");
    slots({material});
    // The 9s are stale values that an accepted call has to replace in both slots.
    ints({{1, 9}, {2, 9}});
    EXPECT_EQ(call("kq_material3d_getanimationsize").errors, 0);
    EXPECT_EQ(intat(1), 3);
    EXPECT_EQ(intat(2), kq_material3d_sizemax);
    slots({nullptr});
    ints({{1, 9}, {2, 9}});
    EXPECT_EQ(call("kq_material3d_getanimationsize").errors, 1);
    EXPECT_EQ(intat(1), 9) << "a refused call writes nothing";
    slots({});
    // The result is the address of the module's own directory string, compared as a number.
    EXPECT_EQ(call("kq_material3d_getcachedtexturedirectory").result,
              reinterpret_cast<long>(kq_material3d_getcachedtexturedirectory()));
}

// ---- from a script ----

using kq_material3d_script = kq_testbind;

TEST_F(kq_material3d_script, a_script_array_variable_follows_the_cells_and_is_cleared_when_freed)
{
    kq_testhooks hooks(capture);
    kq_testscript s("material_array.zov");
    // Fatal, because nothing can be run or looked up without a compiled class.
    ASSERT_NE(s.cls, nullptr);
    s.run();
    // The plain handle argument is the script's own variable: the insert's
    // cells reached it, and the free's null.
    EXPECT_EQ(s.named("nbone").value.i, 1);
    EXPECT_NE(s.named("one").value.p, nullptr);
    EXPECT_EQ(s.named("nbtwo").value.i, 2);
    EXPECT_NE(s.named("two").value.p, nullptr);
    // Compared as integers, so the distance is in bytes: the cell at index 1 lies one
    // sizeof(kq_tmaterial3d) after the start of the array.
    EXPECT_EQ(s.named("second").value.l, s.named("two").value.l + static_cast<long>(sizeof(kq_tmaterial3d)));
    EXPECT_EQ(s.named("found").value.i, 1);
    EXPECT_EQ(s.named("nb").value.i, 0);
    EXPECT_EQ(s.named("arr").value.p, nullptr);
    EXPECT_EQ(s.named("missing").value.p, nullptr);
    // A report spans several console lines. Counting its heading line counts reports, not lines.
    int reports = 0;
    for (const std::string &l : capture.console)
        reports += l == "Zov execution error detected:";
    EXPECT_EQ(reports, 1) << "the lookup in three missing cells";
}

} // namespace
