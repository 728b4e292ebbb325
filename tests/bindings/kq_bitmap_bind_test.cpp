/*
 * Checks the bitmap module's script binding against lists and direct calls written out by hand.
 * The table from kq_bitmap_getbinding is compared first with the names that kq_bitmap_ginstall
 * registers, then with the header that a compile imports. After that the thunks are run as a
 * script would run them: arguments go into numbered callback slots, the callback is looked up by
 * name, and results and outputs are read back. The slots are shared state that outlives a call, so
 * the thunk tests depend on clearing or refilling them. A compiled script closes the chain by
 * saving a picture that must match, byte for byte, one drawn directly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_bitmap.h"
#include "kq_bitmap_bind.h"
#include "kq_file.h"
#include "kq_plugin.h"
#include "kq_stringarray.h"
#include "kq_testbindheader.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_xarray.h"
#include "kq_zov.h"

namespace {

// ---- the table as the module's documentation lists it ----

const std::vector<Group> kGroups = {
    {'i', "install ginstall"},
    {'p', "getparentclass"},
    {'i', "setparentclass getglobalflag setglobalflag"},
    {'p', "load loadchunck loadall loadbvo loadtxc loadiff loadpcx loadgif loadtga loadbmp loaddds"},
    {'i', "save savechunck saveall savebvo savetxc savegif savetga free addref getref"},
    {'p', "create copy"},
    {'i', "merge setcrunchtc crunch getcrunch"},
    {'p', "getname"},
    {'i', "setname getsizex getsizey getsize setsize changesize fastchangesize getrawpixel setrawpixel getpixel "
          "setpixel drawpixel drawline drawsquare drawbox drawbitmap drawbitmapblock drawbitmapzoom "
          "drawbitmaprotozoom drawbitmapline drawtext smooth smoothmore adjustgamma heighttonormalmap "
          "normaltoheightmap heighttoembossbumpmap1 heighttoembossbumpmap2 fastshift shift fasthflip hflip "
          "fastvflip vflip rotateleft rotateright"},
    {'p', "getpicture getptrpalette"},
    {'i', "getpalette updatepalette setpalette setallpalette changepalette changeallpalette isalphapresent "
          "isalphapresentfast isalphabinary getbitpixel fastconvert8 convert limitcolor dither ditherwithalpha "
          "getnbcolor pixelconvert24to8 pixelconvert24to16 pixelconvert24to15 pixelconvert8to24 pixelconvert16to24 "
          "pixelconvert15to24 pixelconvert16to15 pixelconvert15to16 pixelconvert32to12 pixelconvert12to32 "
          "pixelconvert32to15 pixelconvert15to32 pixelconvertrgbtoyuv pixelconvertyuvtorgb pixelconvertyuv24to8 "
          "pixelconvertyuv8to24 pixelconvertyuv24to16 pixelconvertyuv16to24 pixelconvert24to16cpu "
          "pixelconvert16to24cpu pixelconvert24to15cpu pixelconvert15to24cpu pixelconvert32to12cpu "
          "pixelconvert12to32cpu pixelconvert32to15cpu pixelconvert15to32cpu pixelconvertyuv24to16cpu "
          "pixelconvertyuv16to24cpu calculatepixelsize getaveragecolor getquality converttoyuv convertfromyuv "
          "getkqtcsize converttokqtc convertfromkqtc readdctblock writedctblock"},
    {'p', "getdctbuffer"},
    {'i', "blockconverttodct blockconvertfromdct getdctsize converttodct convertfromdct initwavelet resetwavelet "
          "readwaveletblock writewaveletblock"},
    {'p', "getwaveletbuffer"},
    {'i', "blockconverttowavelet blockconvertfromwavelet getwaveletsize converttowavelet convertfromwavelet getvqsize "
          "converttovq convertfromvq"},
    {'p', "newvqtable"},
    {'i', "freevqtable addvqblock getvqnbblock getvqcolor setvqcolor getvqindex generatevq"},
    {'p', "createdummytexture createenvmaptexture createmulmaptexture createsubmaptexture createlightmaptexture"},
};

class kq_bitmap_registry : public kq_testbind {};

TEST_F(kq_bitmap_registry, importing_all_with_a_null_class_registers_exactly_the_listed_names_in_order)
{
    // The expected list is built from kGroups and not from the table, so a row added, dropped or
    // moved in the module shows up here until the groups are changed with it.
    const std::vector<Expected> want = kq_testbind_expected("kq_bitmap", kGroups);
    ASSERT_EQ(want.size(), 158u);
    int n = 0;
    const kq_tzovbinding *table = kq_bitmap_getbinding(&n);
    ASSERT_EQ(n, static_cast<int>(want.size()));
    setimport("all", 1);
    // kq_bitmap_ginstall takes no C arguments. Its input is put in place beforehand, the import
    // name by setimport and the class in slot 0, so both must be set before the call.
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    ASSERT_EQ(kq_bitmap_ginstall(), 1);
    kq_testbind_checkregistered(table, n, want);
    // The groups marked 'p' hold 1 + 11 + 2 + 1 + 2 + 1 + 1 + 1 + 5 names, which makes the 25 rows
    // with a pointer result. A row that changes its kind of result breaks this count even when its
    // name stays.
    EXPECT_EQ(std::count_if(want.begin(), want.end(), [](const Expected &e) { return e.result == kq_zov_resultvoid; }),
              25);
}

TEST_F(kq_bitmap_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    int n = 0;
    kq_bitmap_getbinding(&n);
    // The three names must be refused. The second is this module's own name with one letter added,
    // so a match on the beginning of the name would be caught.
    kq_testbind_checkanswers("kq_bitmap", kq_bitmap_ginstall, n,
                             {"tolvenarkq.kq_font", "tolvenarkq.kq_bitmapx", "tolvenarkq.kq_screen"});
}

// ---- the packed header ----

class kq_bitmap_header : public kq_testbindheader {};

TEST_F(kq_bitmap_header, a_fresh_compile_importing_the_module_declares_exactly_its_table)
{
    int n = 0;
    const kq_tzovbinding *table = kq_bitmap_getbinding(&n);
    // The import is spelled in mixed case on purpose: the class must still be found, and the
    // checks below expect its type name in lower case.
    kq_tzovcompilestate &st = importheader("KQ_Bitmap", kq_bitmap_ginstall);
    ASSERT_EQ(st.nbfunction, n);
    for (int i = 0; i < n; i++) {
        EXPECT_STREQ(kq_stringarray_getstring(st.functionnames, i), table[i].name);
        EXPECT_EQ(kq_zov_getfunctioncalltype(cls(), table[i].name), 2) << table[i].name;
        // The first word of a row is its result, so the parameters are one fewer than the words.
        // kq_bitmap_create has five words, the handle it returns and then string, int, int, int,
        // and so four parameters.
        EXPECT_EQ(st.functions[i].nbparam, table[i].nbword - 1) << table[i].name;
    }
    int t = kq_stringarray_getstringindexcase(st.typenames, "kq_tbitmap");
    // Stops the test when the type is absent, before the index is used to fetch the cell on the
    // next line.
    ASSERT_GE(t, 0);
    EXPECT_EQ(static_cast<kq_tzovtype *>(kq_xarray_getcell(st.types, t, 0))->size, 8);
    ASSERT_EQ(kq_stringarray_getnbstring(st.classtypenames), 1);
    EXPECT_STREQ(kq_stringarray_getstring(st.classtypenames, 0), "kq_bitmap");
    EXPECT_STREQ(kq_stringarray_getstring(st.classtypevalues, 0), "kq_tbitmap");
    kq_filememory_uninstall("m.zov");
}

// The header as written out: its handle types in order, its class, every
// row declared once in the table's order, and these lines as they read.
TEST_F(kq_bitmap_header, the_written_header_declares_its_types_its_class_and_named_parameters)
{
    int n = 0;
    const kq_tzovbinding *table = kq_bitmap_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_bitmap", kq_bitmap_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_bitmap_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tdeleteparentclass", "kq_tbitmap", "kq_tbitmapvqtable"}, "kq_bitmap", "kq_tbitmap");
    // A line gives the result, the function and then pairs of type and parameter name; "nothing"
    // stands where there are no parameters, and rint marks an int that is written back. The header
    // can be more exact than the words in the table: kq_bitmap_getname returns string here but
    // void in its row, and the first parameter of kq_bitmap_getvqcolor is kq_tbitmapvqtable here
    // but void there.
    const char *const lines[] = {
        "declareexternfunction int,kq_bitmap_ginstall,nothing",
        "declareexternfunction int,kq_bitmap_setparentclass,kq_tbitmap,ptr_tbitmap,void,parentclass,"
        "kq_tdeleteparentclass,deleteparentclass",
        "declareexternfunction kq_tbitmap,kq_bitmap_load,string,filename",
        "declareexternfunction kq_tbitmap,kq_bitmap_loadchunck,int,filenum,int,filelen,int,offset",
        "declareexternfunction int,kq_bitmap_savechunck,kq_tbitmap,ptr_tbitmap,int,filenum",
        "declareexternfunction kq_tbitmap,kq_bitmap_create,string,name,int,sizex,int,sizey,int,bits",
        "declareexternfunction int,kq_bitmap_merge,kq_tbitmap,ptr_tbitmap,kq_tbitmap,src_tbitmap",
        "declareexternfunction string,kq_bitmap_getname,kq_tbitmap,ptr_tbitmap",
        "declareexternfunction int,kq_bitmap_getpixel,kq_tbitmap,ptr_tbitmap,int,x,int,y,rint,a,rint,r,rint,g,rint,b",
        "declareexternfunction int,kq_bitmap_drawline,kq_tbitmap,ptr_tbitmap,float,x1,float,y1,float,x2,float,y2,"
        "int,alpha,int,red,int,green,int,blue,int,drawtype,int,drawalpha,int,drawred,int,drawgreen,int,drawblue",
        "declareexternfunction int,kq_bitmap_drawbitmaprotozoom,kq_tbitmap,ptr_tbitmap,int,startx,int,starty,int,"
        "sizex,int,sizey,int,blockstartx,int,blockstarty,int,blocksizex,int,blocksizey,int,angle,kq_tbitmap,"
        "src_tbitmap,int,drawtype,int,drawalpha,int,drawred,int,drawgreen,int,drawblue",
        "declareexternfunction int,kq_bitmap_drawtext,kq_tbitmap,ptr_tbitmap,int,x,int,y,string,text,int,font,"
        "int,mode,int,a,int,r,int,g,int,b",
        "declareexternfunction int,kq_bitmap_setallpalette,kq_tbitmap,ptr_tbitmap,void,palette",
        "declareexternfunction int,kq_bitmap_pixelconvert16to24,int,color,rint,r,rint,g,rint,b",
        "declareexternfunction int,kq_bitmap_pixelconvertrgbtoyuv,int,r,int,g,int,b,rint,y,rint,u,rint,v",
        "declareexternfunction int,kq_bitmap_getquality,kq_tbitmap,ptr_tbitmap,kq_tbitmap,other_tbitmap,int,limit",
        "declareexternfunction int,kq_bitmap_convertfromdct,kq_tbitmap,ptr_tbitmap,void,data,int,type",
        "declareexternfunction void,kq_bitmap_getdctbuffer,nothing",
        "declareexternfunction kq_tbitmapvqtable,kq_bitmap_newvqtable,int,side",
        "declareexternfunction int,kq_bitmap_getvqcolor,kq_tbitmapvqtable,ptr_tbitmapvqtable,int,block,int,x,int,"
        "y,rint,a,rint,r,rint,g,rint,b",
        "declareexternfunction int,kq_bitmap_generatevq,kq_tbitmapvqtable,ptr_tbitmapvqtable,kq_tbitmapvqtable,"
        "dst_tbitmapvqtable,int,n",
        "declareexternfunction kq_tbitmap,kq_bitmap_createlightmaptexture,nothing",
    };
    kq_testbind_checklines(st, lines);
    kq_filememory_uninstall("m.zov");
}

// The declarations of a few rows: the picture by its handle type, other
// pointers void, outputs written back, floats and strings as such.
TEST(kq_bitmap_words, rows_carry_the_declarations_of_the_table)
{
    struct Case {
        const char *name;
        std::vector<std::string> words;
    };
    // The words start with the result and go on with the parameters in slot order. For
    // kq_bitmap_getpixel that is int, the picture, two ints for the position and four rint
    // outputs, eight words in all; a function without parameters has its result as its one word.
    const Case cases[] = {
        {"kq_bitmap_ginstall", {"int"}},
        {"kq_bitmap_install", {"int"}},
        {"kq_bitmap_create", {"kq_tbitmap", "string", "int", "int", "int"}},
        {"kq_bitmap_getname", {"void", "kq_tbitmap"}},
        {"kq_bitmap_setparentclass", {"int", "kq_tbitmap", "void", "void"}},
        {"kq_bitmap_getpixel", {"int", "kq_tbitmap", "int", "int", "rint", "rint", "rint", "rint"}},
        {"kq_bitmap_getpalette", {"int", "kq_tbitmap", "int", "rint", "rint", "rint", "rint"}},
        {"kq_bitmap_setallpalette", {"int", "kq_tbitmap", "void"}},
        {"kq_bitmap_pixelconvert16to24", {"int", "int", "rint", "rint", "rint"}},
        {"kq_bitmap_pixelconvertrgbtoyuv", {"int", "int", "int", "int", "rint", "rint", "rint"}},
        {"kq_bitmap_calculatepixelsize", {"int", "int", "int", "int"}},
        {"kq_bitmap_drawbitmapline",
         {"int", "kq_tbitmap", "float", "float", "float", "float", "kq_tbitmap", "int", "int", "int", "int", "int"}},
        {"kq_bitmap_drawtext",
         {"int", "kq_tbitmap", "int", "int", "string", "int", "int", "int", "int", "int", "int"}},
        {"kq_bitmap_convertfromdct", {"int", "kq_tbitmap", "void", "int"}},
        {"kq_bitmap_getdctbuffer", {"void"}},
        {"kq_bitmap_getvqcolor", {"int", "void", "int", "int", "int", "rint", "rint", "rint", "rint"}},
        {"kq_bitmap_loadchunck", {"kq_tbitmap", "int", "int", "int"}},
    };
    int n = 0;
    const kq_tzovbinding *table = kq_bitmap_getbinding(&n);
    for (const Case &c : cases) {
        const kq_tzovbinding *row = nullptr;
        for (int i = 0; i < n; i++)
            if (std::string(table[i].name) == c.name)
                row = &table[i];
        // A name missing from the table leaves row null, so the test has to stop here before the
        // words are read through it.
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(std::vector<std::string>(row->words, row->words + row->nbword), c.words) << c.name;
    }
}

// ---- thunks through the callback slots ----

class kq_bitmap_thunks : public kq_testbind {
protected:
    // The order matters: the base fixture comes first, and the import name and the null class must
    // be in place when kq_bitmap_ginstall runs, since run finds its callbacks by name among those
    // registered. The slots are cleared last so that a test starts from zeros.
    void SetUp() override
    {
        kq_testbind::SetUp();
        kq_bitmap_install();
        setimport("all", 1);
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        ASSERT_EQ(kq_bitmap_ginstall(), 1);
        clear();
    }
    // Zero is written as a long so that a slot reads as null when it is taken for a pointer and as
    // 0 when it is taken for an int. Tests call this between thunks because arguments left by one
    // call would be seen by the next.
    static void clear()
    {
        for (int k = 0; k < kq_plugin_nbparameter; k++)
            kq_plugin_callbacksetlongparameter(k, 0);
    }
    // Runs the registered callback on whatever the slots hold. The flag must agree with the row's
    // kind of result, as it picks the pointer or the int runner; a pointer comes back as a long,
    // which needs a platform where long is as wide as a pointer. An unknown name fails the test
    // and gives -12345, a value that no case here expects.
    static long run(const char *name, bool pointer)
    {
        kq_tplugincallback *e = fn(name);
        EXPECT_NE(e, nullptr) << name;
        if (e == nullptr)
            return -12345;
        return pointer ? reinterpret_cast<long>(kq_plugin_callbackrunvoidfunction(e))
                       : kq_plugin_callbackrunintfunction(e);
    }
    // Copies the bytes out, so a later comparison sees changes made to the picture's own memory in
    // between. The picture must not be null.
    static std::vector<uint8_t> pixels(kq_tbitmap *b)
    {
        return std::vector<uint8_t>(b->picture, b->picture + b->size);
    }
};

// Slots: 'b' the picture, 'o' a second one, 'n' a file name, 'x' 10, a
// digit that int, anything else 0 (a null handle or buffer).
struct NullRow {
    const char *name;
    // The position of a character is the number of its slot. Slots past the end of the string keep
    // the 0 from SetUp, so a trailing null argument may be left out.
    const char *slots;
    bool pointer;
    // The value that run must give, with a null pointer counted as 0.
    long result;
    // How many error reports the call makes; one report is five console lines.
    int reports;
};

// Lets GoogleTest name the failing row by its function and slots instead of printing the bytes of
// the struct.
std::ostream &operator<<(std::ostream &os, const NullRow &r)
{
    return os << r.name << "(" << r.slots << ")";
}

// The failure value belongs to the row and follows no single rule: kq_bitmap_getpixel gives -1 for
// a null picture and kq_bitmap_setpixel gives 0. As an example of the slots, "b114499990" for
// kq_bitmap_drawbitmaprotozoom sets the target, start 1,1, size 4,4, block values 9,9,9,9 and
// angle 0; the source belongs in slot 10, past the end of the string, and is therefore null.
const NullRow kNullRows[] = {
    {"kq_bitmap_getsizex", "0", false, -1, 1},
    {"kq_bitmap_getname", "0", true, 0, 1},
    {"kq_bitmap_getparentclass", "0", true, 0, 1},
    {"kq_bitmap_copy", "0", true, 0, 1},
    {"kq_bitmap_setpixel", "0", false, 0, 1},
    {"kq_bitmap_getpixel", "0", false, -1, 1},
    {"kq_bitmap_drawpixel", "0", false, -1, 1},
    {"kq_bitmap_getpalette", "0", false, -1, 1},
    {"kq_bitmap_fastchangesize", "044", false, -1, 1},
    {"kq_bitmap_save", "0n", false, -1, 1},
    {"kq_bitmap_savetga", "0n", false, -1, 1},
    {"kq_bitmap_savetxc", "0n", false, -1, 1},
    {"kq_bitmap_getref", "0", false, 0, 1},
    {"kq_bitmap_isalphapresent", "0", false, -1, 1},
    {"kq_bitmap_isalphabinary", "0", false, 0, 1},
    {"kq_bitmap_merge", "b0", false, 0, 1},
    {"kq_bitmap_merge", "0b", false, 0, 1},
    {"kq_bitmap_merge", "00", false, 0, 1},
    {"kq_bitmap_dither", "b0", false, 0, 1},
    {"kq_bitmap_fastshift", "b011", false, 0, 1},
    {"kq_bitmap_drawbitmap", "b11", false, 0, 1},
    {"kq_bitmap_drawbitmapblock", "b1100330", false, 0, 1},
    {"kq_bitmap_getquality", "b09", false, 0, 1},
    {"kq_bitmap_setallpalette", "b0", false, 0, 1},
    {"kq_bitmap_changeallpalette", "b0", false, 0, 1},
    {"kq_bitmap_converttokqtc", "b00", false, 0, 1},
    {"kq_bitmap_convertfromkqtc", "b03", false, 0, 1},
    {"kq_bitmap_converttodct", "b08", false, 0, 1},
    {"kq_bitmap_convertfromdct", "b09", false, 0, 1},
    {"kq_bitmap_converttowavelet", "b0x", false, 0, 1},
    {"kq_bitmap_convertfromwavelet", "b0x", false, 0, 1},
    {"kq_bitmap_converttovq", "b06", false, 0, 1},
    {"kq_bitmap_convertfromvq", "b07", false, 0, 1},
    {"kq_bitmap_getvqcolor", "0", false, 0, 1},
    {"kq_bitmap_freevqtable", "0", false, 0, 1},
    {"kq_bitmap_generatevq", "004", false, 0, 1},
    // Unchecked: the operations take null themselves.
    {"kq_bitmap_free", "0", false, 0, 0},
    {"kq_bitmap_saveall", "0n", false, 0, 0},
    {"kq_bitmap_drawbitmapzoom", "b11449900", false, 0, 0},
    {"kq_bitmap_drawbitmaprotozoom", "b114499990", false, 0, 0},
    {"kq_bitmap_drawbitmapline", "b12340", false, 0, 0},
};

class kq_bitmap_nullrow : public kq_bitmap_thunks, public ::testing::WithParamInterface<NullRow> {};

TEST_P(kq_bitmap_nullrow, gives_its_failure_value_reports_once_and_leaves_the_picture)
{
    const NullRow &r = GetParam();
    kq_testhooks hooks(capture);
    kq_tbitmap *b = kq_bitmap_create("b", 8, 8, 16);
    kq_tbitmap *o = kq_bitmap_create("o", 8, 8, 32);
    // Gives the picture some content of its own, so that the comparison at the end does not rest
    // on a freshly created picture alone.
    kq_bitmap_drawbox(b, 2, 2, 3, 3, 255, 200, 100, 50, 0, 256, 256, 256, 256);
    const std::vector<uint8_t> before = pixels(b);
    static const char file[] = "null.tga";
    // A '0' matches none of the branches and needs none, because SetUp has already cleared the
    // slot.
    for (int k = 0; r.slots[k] != 0; k++) {
        const char c = r.slots[k];
        if (c == 'b')
            kq_plugin_callbacksetvoidparameter(k, b);
        else if (c == 'o')
            kq_plugin_callbacksetvoidparameter(k, o);
        else if (c == 'n')
            kq_plugin_callbacksetvoidparameter(k, const_cast<char *>(file));
        else if (c == 'x')
            kq_plugin_callbacksetintparameter(k, 10);
        else if (c >= '1' && c <= '9')
            kq_plugin_callbacksetintparameter(k, c - '0');
    }
    EXPECT_EQ(run(r.name, r.pointer), r.result);
    // Has to be an ASSERT, since the lines below index into the console. A row with reports set to
    // 0 must leave it empty, which shows that the call was passed on without a complaint.
    ASSERT_EQ(capture.console.size(), 5u * static_cast<unsigned>(r.reports)) << testing::PrintToString(capture.console);
    if (r.reports != 0) {
        EXPECT_EQ(capture.console[0], "Zov execution error detected:");
        EXPECT_EQ(capture.console[3], "  Error C file:\"kq_bitmap\"");
        EXPECT_NE(capture.console[4], "  Error C line:0") << "the row's own line";
    }
    EXPECT_EQ(kq_bitmap_getsizex(b), 8);
    EXPECT_EQ(kq_bitmap_getbitpixel(b), 16);
    EXPECT_EQ(pixels(b), before) << "the picture is left as it was";
    // The rows that save are given this name together with a null picture, so a size of 0 shows
    // that the refusal came before anything was written.
    EXPECT_EQ(kq_file_getsize(file), 0) << "nothing saved";
    kq_bitmap_free(o);
    kq_bitmap_free(b);
}

INSTANTIATE_TEST_SUITE_P(rules, kq_bitmap_nullrow, ::testing::ValuesIn(kNullRows));

// Outputs come back in argument order, from the operation's own call;
// a refused call writes nothing.
TEST_F(kq_bitmap_thunks, outputs_are_written_back_after_the_call_and_not_on_a_refusal)
{
    kq_testhooks hooks(capture);
    kq_tbitmap *b = kq_bitmap_create("p", 4, 4, 32);
    // The channels get four different values here and in the two calls below, so outputs written
    // back in the wrong order cannot pass.
    kq_bitmap_setpixel(b, 1, 2, 200, 10, 20, 30);
    kq_bitmap_setpalette(b, 7, 1, 2, 3, 4);
    kq_tbitmapvqtable *t = kq_bitmap_newvqtable(2);
    kq_bitmap_addvqblock(t, 1);
    kq_bitmap_setvqcolor(t, 0, 1, 1, 9, 8, 7, 6);
    struct Case {
        const char *name;
        std::vector<long> in; // slot values before the call (-1 a preset 77)
        long result;
        // Outputs follow the inputs. kq_bitmap_getpixel takes the picture, x and y in slots 0 to
        // 2, so its outputs begin at 3; kq_bitmap_getvqcolor has a block number as well and begins
        // at 4.
        int first; // first output slot
        std::vector<int> want;
    };
    const long pb = reinterpret_cast<long>(b);
    const long pt = reinterpret_cast<long>(t);
    int r = 0, g = 0, bl = 0, a = 0, y = 0, u = 0, v = 0;
    // For the conversions and the average, the expected values come from direct calls. The test
    // therefore compares the thunk with its operation and does not fix the arithmetic of the
    // conversion.
    kq_bitmap_pixelconvert16to24(0xf81f, &r, &g, &bl);
    const std::vector<int> p16 = {r, g, bl};
    kq_bitmap_pixelconvert12to32(0x8f3c, &a, &r, &g, &bl);
    const std::vector<int> p12 = {a, r, g, bl};
    kq_bitmap_pixelconvertrgbtoyuv(250, 40, 90, &y, &u, &v);
    const std::vector<int> yuv = {y, u, v};
    kq_bitmap_getaveragecolor(b, &a, &r, &g, &bl);
    const std::vector<int> average = {a, r, g, bl};
    const Case cases[] = {
        {"kq_bitmap_getpixel", {pb, 1, 2, -1, -1, -1, -1}, 0, 3, {200, 10, 20, 30}},
        {"kq_bitmap_getpalette", {pb, 7, -1, -1, -1, -1}, 0, 2, {1, 2, 3, 4}},
        {"kq_bitmap_getvqcolor", {pt, 0, 1, 1, -1, -1, -1, -1}, 0, 4, {9, 8, 7, 6}},
        {"kq_bitmap_getaveragecolor", {pb, -1, -1, -1, -1}, 0, 1, average},
        {"kq_bitmap_pixelconvert16to24", {0xf81f, -1, -1, -1}, 0, 1, p16},
        {"kq_bitmap_pixelconvert12to32", {0x8f3c, -1, -1, -1, -1}, 0, 1, p12},
        {"kq_bitmap_pixelconvertrgbtoyuv", {250, 40, 90, -1, -1, -1}, 0, 3, yuv},
        // A null picture or table: the outputs keep what they held.
        {"kq_bitmap_getpixel", {0, 1, 2, -1, -1, -1, -1}, -1, 3, {77, 77, 77, 77}},
        {"kq_bitmap_getpalette", {0, 7, -1, -1, -1, -1}, -1, 2, {77, 77, 77, 77}},
        {"kq_bitmap_getvqcolor", {0, 0, 1, 1, -1, -1, -1, -1}, 0, 4, {77, 77, 77, 77}},
    };
    for (const Case &c : cases) {
        clear();
        // Because -1 is replaced by 77, a case cannot pass a real -1 as an input. The preset makes
        // an untouched output visible, which a cleared slot would not do for an output of 0.
        for (size_t k = 0; k < c.in.size(); k++)
            kq_plugin_callbacksetlongparameter(static_cast<int>(k), c.in[k] == -1 ? 77 : c.in[k]);
        EXPECT_EQ(run(c.name, false), c.result) << c.name;
        // For kq_bitmap_getvqcolor the return value cannot tell success from refusal, as both give
        // 0. There the outputs decide: 9, 8, 7, 6 after a real call and four times 77 after a
        // refused one.
        for (size_t k = 0; k < c.want.size(); k++)
            EXPECT_EQ(kq_plugin_callbackgetintparameter(c.first + static_cast<int>(k)), c.want[k])
                << c.name << " " << k;
    }
    // The last three cases are the refused ones, so 15 lines are expected; one more would mean
    // that a valid call had reported something.
    EXPECT_EQ(capture.console.size(), 3u * 5u) << "each refusal reported once";
    kq_zov_setdebugstate(0);
    kq_bitmap_freevqtable(t);
    kq_bitmap_free(b);
}

TEST_F(kq_bitmap_thunks, merge_of_a_valid_source_copies_it_and_pointer_results_are_whole)
{
    kq_tbitmap *target = kq_bitmap_create("t", 2, 2, 16);
    kq_tbitmap *source = kq_bitmap_create("s", 5, 3, 32);
    // The pixel at 4,2 is the last one of the 5 by 3 source and lies outside the 2 by 2 target, so
    // it can be found there later only if the merge also took over the size.
    kq_bitmap_setpixel(source, 4, 2, 1, 2, 3, 4);
    kq_plugin_callbacksetvoidparameter(0, target);
    kq_plugin_callbacksetvoidparameter(1, source);
    EXPECT_EQ(run("kq_bitmap_merge", false), 0);
    EXPECT_EQ(kq_bitmap_getsizex(target), 5);
    EXPECT_EQ(kq_bitmap_getbitpixel(target), 32);
    EXPECT_EQ(kq_bitmap_getrawpixel(target, 4, 2), kq_bitmap_getrawpixel(source, 4, 2));
    // Slot 1 still holds the source from the merge, and the calls below are meant to see the
    // target alone.
    clear();
    kq_plugin_callbacksetvoidparameter(0, target);
    // Compared with the direct result at full width, so a pointer cut down to an int on its way
    // through the callback would show.
    EXPECT_EQ(run("kq_bitmap_getname", true), reinterpret_cast<long>(kq_bitmap_getname(target)));
    EXPECT_EQ(run("kq_bitmap_getpicture", true), reinterpret_cast<long>(target->picture));
    EXPECT_EQ(run("kq_bitmap_getsize", false), 5 * 3 * 4);
    clear();
    kq_plugin_callbacksetintparameter(0, 300);
    kq_plugin_callbacksetintparameter(1, 200);
    kq_plugin_callbacksetintparameter(2, 24);
    // 24 bits are 3 bytes per pixel, so 300 by 200 gives 180000.
    EXPECT_EQ(run("kq_bitmap_calculatepixelsize", false), 300 * 200 * 3);
    kq_bitmap_free(source);
    kq_bitmap_free(target);
}

// A coder's round trip through the thunks, the decoder bounded by the
// encoder's room.
TEST_F(kq_bitmap_thunks, a_dct_stream_made_and_read_through_the_thunks_gives_the_direct_result)
{
    kq_scratchbuffer_install();
    kq_tbitmap *b = kq_bitmap_create("d", 16, 16, 24);
    // A gradient that differs in each channel. At the far corner x * 16 and y * 16 reach 240 and
    // (x + y) * 8 reaches 30 * 8 = 240, so the values stay within a byte.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            kq_bitmap_setpixel(b, x, y, 255, x * 16, y * 16, (x + y) * 8);
    const int size = kq_bitmap_getdctsize(b, 8);
    ASSERT_GT(size, 0);
    // Holds exactly the size that kq_bitmap_getdctsize reported for the same last argument, 8. The
    // two must agree, since the encoding thunk is given no length for the buffer.
    std::vector<uint8_t> stream(static_cast<size_t>(size));
    kq_plugin_callbacksetvoidparameter(0, b);
    kq_plugin_callbacksetvoidparameter(1, stream.data());
    kq_plugin_callbacksetintparameter(2, 8);
    const long written = run("kq_bitmap_converttodct", false);
    EXPECT_GT(written, 0);
    EXPECT_LE(written, size);
    kq_tbitmap *viascript = kq_bitmap_create("s", 16, 16, 24);
    kq_tbitmap *direct = kq_bitmap_create("s", 16, 16, 24);
    // Only the picture is replaced: slots 1 and 2 still hold the stream and the 8 from the
    // encoding call, and the decoder needs the same two.
    kq_plugin_callbacksetvoidparameter(0, viascript);
    EXPECT_EQ(run("kq_bitmap_convertfromdct", false), 0);
    // The direct call also takes the number of bytes written, for which the script's declaration
    // has no parameter. The two decoded pictures are compared with each other and not with b, so
    // the coding need not be exact.
    kq_bitmap_convertfromdct(direct, stream.data(), static_cast<int>(written), 8);
    EXPECT_EQ(pixels(viascript), pixels(direct));
    kq_bitmap_free(direct);
    kq_bitmap_free(viascript);
    kq_bitmap_free(b);
    kq_scratchbuffer_uninstall();
}

// Names that would make records from nothing or change the module state.
bool kq_bitmap_skipnull(const std::string &name)
{
    // The words match anywhere in the name. "install" also covers kq_bitmap_ginstall, and
    // "_create" covers the five texture makers besides kq_bitmap_create. A new function that makes
    // a record or sets module state needs a word here if none of these fits it.
    for (const char *w : {"install", "_create", "_load", "newvqtable", "initwavelet", "setglobalflag", "setcrunchtc"})
        if (name.find(w) != std::string::npos)
            return true;
    return false;
}

TEST_F(kq_bitmap_thunks, no_thunk_crashes_on_null_arguments)
{
    kq_testhooks hooks(capture);
    kq_scratchbuffer_install();
    int n = 0;
    const kq_tzovbinding *table = kq_bitmap_getbinding(&n);
    int calls = 0;
    for (int i = 0; i < n; i++) {
        if (kq_bitmap_skipnull(table[i].name))
            continue;
        // Needed before every call, because a thunk with outputs may have written into slots that
        // the next one would read as a handle.
        clear();
        // The result is ignored; what counts is that the call returns. The runner is chosen from
        // the row, as pointer and int results go through different callbacks.
        run(table[i].name, table[i].result == kq_zov_resultvoid);
        calls++;
    }
    // The skip list takes out 2 installs, 6 creates, 11 loads and 4 single names, 23 of the 158,
    // which leaves 135 calls. The bound catches a skip word that matches too much.
    EXPECT_GT(calls, 130);
    kq_scratchbuffer_uninstall();
}

// ---- a compiled script ----

class kq_bitmap_script : public kq_scratchdirtest {
protected:
    kq_ttestcapture capture;
    void SetUp() override
    {
        kq_scratchdirtest::SetUp();
        kq_plugin_install();
        kq_bitmap_install();
        kq_zov_setdebugstate(0);
        // Registers the module's install under the name kq_zov_importcb, with the plugin layer
        // already installed, so that an import in the script has a callback to reach.
        kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(kq_bitmap_ginstall), 1);
    }
    void TearDown() override
    {
        kq_plugin_uninstall();
        kq_zov_setdebugstate(0);
        kq_scratchdirtest::TearDown();
    }
    // A file that cannot be opened gives an empty vector and no error, so callers must check for
    // emptiness themselves.
    static std::vector<char> read(const char *name)
    {
        std::ifstream in(name, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(kq_bitmap_script, a_box_drawn_into_a_16_bit_picture_saves_the_tga_the_direct_calls_save)
{
    kq_testhooks hooks(capture);
    {
        // The script object lives in an inner scope, so it is destroyed before the files are
        // compared and before the console is checked for being empty.
        kq_testscript s("bitmap_box.zov");
        ASSERT_EQ(s.run(), 0) << testing::PrintToString(capture.console);
        EXPECT_EQ(s.named("sx").value.i, 8);
        EXPECT_EQ(s.named("bits").value.i, 16);
        EXPECT_EQ(s.named("saved").value.i, 0);
        // 16 bits keep 5, 6 and 5 bits of red, green and blue.
        int r = 0, g = 0, b = 0, a = 0;
        kq_tbitmap *d = kq_bitmap_create("box", 8, 6, 16);
        kq_bitmap_drawbox(d, 1, 1, 5, 3, 255, 200, 100, 50, 0, 256, 256, 256, 256);
        kq_bitmap_getpixel(d, 2, 2, &a, &r, &g, &b);
        EXPECT_EQ(kq_bitmap_savetga(d, "want.tga"), 0);
        kq_bitmap_free(d);
        EXPECT_EQ(s.named("a").value.i, a);
        EXPECT_EQ(s.named("r").value.i, r);
        EXPECT_EQ(s.named("g").value.i, g);
        EXPECT_EQ(s.named("bl").value.i, b);
        // 200 is 11001000 in binary and its low three bits are already 0, so five bits of red keep
        // it whole and the result is 200.
        EXPECT_EQ(r, 200 & 0xf8);
        // In 0xf81f the five red and five blue bits are all set and the six green bits are 0. Only
        // red and blue are compared with the script, which passes a constant where green would be
        // returned.
        kq_bitmap_pixelconvert16to24(0xf81f, &r, &g, &b);
        EXPECT_EQ(s.named("r2").value.i, r);
        EXPECT_EQ(s.named("b2").value.i, b);
        // The constant given for green is still the call's operand.
        int constants = 0;
        for (int i = 0; i < s.cls->nbinstruction; i++)
            for (int k = 0; k < s.cls->instructions[i].nboperand; k++) {
                const kq_tzovoperand &op = s.cls->instructions[i].operand[k];
                // Both the int and the long value of the operand must still be 4321. Had the call
                // written its green output back into the constant, the count would be 0.
                constants += op.kind == kq_zov_codeint && op.i == 4321 && op.l == 4321 ? 1 : 0;
            }
        EXPECT_EQ(constants, 1) << "the constant argument stays";
    }
    const std::vector<char> got = read("box.tga");
    const std::vector<char> want = read("want.tga");
    // Without this, two files that were both missing would read as two empty vectors and compare
    // as equal.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(got, want);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

} // namespace
