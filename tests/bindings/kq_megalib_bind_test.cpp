/*
 * Checks how the library's functions reach scripts: which names enter the plugin registry, what
 * the packed header declares to a compile, and how the registered calls behave when run. A
 * request, made of a class name and a phase, is set first; an install callback without arguments
 * then answers it, and the tests read the registry or the compile state back. Script calls follow
 * the same pattern, with arguments put in numbered slots before the run and written-back values
 * read from those slots after it. The registry, the slots and the debug state are shared by all
 * callers, so the tests reset them and set them again in a fixed order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_megalib.h"
#include "kq_megalib.hpp"
#include "kq_megalib_bind.h"
#include "kq_plugin.h"
#include "kq_stringarray.h"
#include "kq_testbindheader.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_zov.h"
#include "kq_zovsource.h"

namespace {

// What the module registers, in its order: its own two, then the PNG, JPEG,
// zlib and tokamak groups.
const std::vector<Group> kGroups = {
    {'i', "install uninstall pnginstall pnguninstall"},
    {'p', "pngloadbitmap pngloadchunckbitmap"},
    {'i', "pngsavebitmap pngsavechunckbitmap jpeginstall jpeguninstall"},
    {'p', "jpegloadbitmap jpegloadchunckbitmap"},
    {'i', "jpegsavebitmap jpegsavechunckbitmap zlibinstall zlibuninstall zlibpack zlibunpack tokamakinstall "
          "tokamakuninstall"},
};

// The registry's entries, in order, as name and function.
using Entry = std::pair<std::string, kq_tpluginfunction>;
// Follows the entries from index 0 until a step returns null, so an empty registry gives an empty
// vector. Order and repeated names are kept, which the comparisons by position below depend on.
std::vector<Entry> listing()
{
    std::vector<Entry> out;
    // The lookups write each name into this one buffer, so the loop copies it into a std::string
    // before the next step overwrites it.
    char name[kq_plugin_namesize];
    kq_tpluginfunction f = nullptr;
    for (kq_tplugincallback *e = kq_plugin_callbackgetindexedfunction(0, name, &f); e != nullptr;
         e = kq_plugin_callbackgetnextfunction(e, name, &f))
        out.emplace_back(name, f);
    return out;
}

// Brings callbacks of different signatures to the registry's one pointer type so that they can be
// compared. A pointer cast this way must be cast back to its real type before it is called.
template <typename F> Entry entry(const char *name, F f)
{
    return {name, reinterpret_cast<kq_tpluginfunction>(f)};
}

using kq_megalib_registry = kq_plugin_registry;

TEST_F(kq_megalib_registry, importing_all_with_a_null_class_registers_exactly_the_listed_names)
{
    // The words in kGroups come to 4 + 2 + 4 + 2 + 8 = 20 names, the number the binding table must
    // report too.
    const std::vector<Expected> want = kq_testbind_expected("kq_megalib", kGroups);
    ASSERT_EQ(want.size(), 20u);
    int n = 0;
    const kq_tzovbinding *table = kq_megalib_getbinding(&n);
    ASSERT_EQ(n, 20);
    setimport("all", 1);
    ASSERT_EQ(kq_megalib_ginstall(), 1);
    kq_testbind_checkregistered(table, n, want);
}

TEST_F(kq_megalib_registry, install_appends_the_binding_then_each_group_before_its_picture_callbacks)
{
    // This step adds only callback entries; the twenty script names come later, when the install
    // entries are run.
    kq_megalib_install();
    const std::vector<Entry> want = {
        entry("kq_externplugin_ginstallcb", kq_megalib_ginstall),
        entry("kq_externplugin_gimportprecompiledheadercb", kq_megalib_loadprecompiledheader),
        entry("kq_externplugin_ginstallcb", kq_megalib_jpegginstall),
        entry("kq_bitmap_extensionload", kq_megalib_jpegextensionload),
        entry("kq_bitmap_extensionsave", kq_megalib_jpegextensionsave),
        entry("kq_externplugin_ginstallcb", kq_megalib_pngginstall),
        entry("kq_bitmap_extensionload", kq_megalib_pngextensionload),
        entry("kq_bitmap_extensionsave", kq_megalib_pngextensionsave),
        entry("kq_externplugin_ginstallcb", kq_megalib_zlipginstall),
        entry("kq_externplugin_ginstallcb", kq_megalib_tokamakginstall),
    };
    // The vectors are compared pair by pair, so a wrong function under a right name fails, as does
    // a swapped order.
    EXPECT_EQ(listing(), want);
    // Running the install entries binds every name once, in the table's order.
    std::vector<kq_tpluginfunction> installs;
    // Five of the ten entries share this name, so a lookup by name could not tell them apart; they
    // are picked out of the list by position instead.
    for (const Entry &e : want)
        if (e.first == "kq_externplugin_ginstallcb")
            installs.push_back(e.second);
    // The first callback binds all 20 names. The four group callbacks after it still answer 1 but
    // add nothing, as their names are already there: appending them again would give 10 + 20 + 18
    // = 48 entries instead of 30.
    for (kq_tpluginfunction f : installs) {
        setimport("all", 1);
        // Cast back to the signature the callback was defined with, since a call through another
        // function pointer type is undefined.
        EXPECT_EQ(reinterpret_cast<int (*)()>(f)(), 1);
    }
    int n = 0;
    const kq_tzovbinding *table = kq_megalib_getbinding(&n);
    const std::vector<Entry> after = listing();
    // Stops the test unless there are 10 + 20 = 30 entries, which keeps the indexing below in
    // range: row i of the table sits at 10 + i.
    ASSERT_EQ(after.size(), want.size() + 20);
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(after[want.size() + static_cast<size_t>(i)].first, table[i].name) << i;
        EXPECT_EQ(after[want.size() + static_cast<size_t>(i)].second, table[i].function) << table[i].name;
    }
}

TEST_F(kq_megalib_registry, the_groups_register_whatever_class_is_asked_for)
{
    // Neither this class nor phase 7 suits the main install callback, which answers 0 and
    // registers nothing. The same request stays set for the group callbacks below, which register
    // regardless.
    setimport("tolvenarkq.kq_bitmap", 7);
    EXPECT_EQ(kq_megalib_ginstall(), 0);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0);
    const std::pair<int (*)(), const char *> groups[] = {
        {kq_megalib_tokamakginstall, "tokamakinstall tokamakuninstall"},
        {kq_megalib_zlipginstall, "zlibinstall zlibuninstall zlibpack zlibunpack"},
        {kq_megalib_jpegginstall, "jpeginstall jpeguninstall jpegloadbitmap jpegloadchunckbitmap jpegsavebitmap "
                                  "jpegsavechunckbitmap"},
        {kq_megalib_pngginstall, "pnginstall pnguninstall pngloadbitmap pngloadchunckbitmap pngsavebitmap "
                                 "pngsavechunckbitmap"},
    };
    // Counts on across the groups, so the expected index follows the order of the calls and not
    // that of the table: tokamak takes 0 to 1, zlib 2 to 5, JPEG 6 to 11 and PNG 12 to 17.
    int total = 0;
    for (const auto &[group, words] : groups) {
        const std::vector<Expected> names = kq_testbind_expected("kq_megalib", {{'i', words}});
        EXPECT_EQ(group(), 1);
        for (const Expected &e : names)
            EXPECT_EQ(kq_plugin_callbackgetindex(kq_plugin_callbackgetnamedfunction(e.name.c_str())), total++)
                << e.name;
    }
    // 2 + 4 + 6 + 6 names; the library's own install and uninstall belong to no group, which is
    // why this is 18 and not 20.
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 18);
}

TEST_F(kq_megalib_registry, answers_its_class_and_the_header_callback_only_its_full_name)
{
    // Three forms are accepted: the full name in any case, the part before the dot alone, and
    // "all".
    for (const char *name : {"TOLVENARKQ.KQ_MEGALIB", "TolvenarKQ", "all"}) {
        // Starts from an empty registry for every name; otherwise the 20 entries of an earlier
        // pass would satisfy the count even if this one registered nothing.
        kq_plugin_uninstall();
        kq_plugin_install();
        setimport(name, 1);
        EXPECT_EQ(kq_megalib_ginstall(), 1) << name;
        EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 20) << name;
    }
    kq_plugin_uninstall();
    kq_plugin_install();
    // Another class, a longer name that merely begins with the right one, and the class without
    // its prefix are all refused.
    for (const char *name : {"tolvenarkq.kq_bitmap", "tolvenarkq.kq_megalibs", "kq_megalib"}) {
        setimport(name, 1);
        EXPECT_EQ(kq_megalib_ginstall(), 0) << name;
    }
    // Taken before the call so that the comparison below shows phase 2 left no additional file in
    // memory.
    const int files = ptr_tfileglobal.nbmemory;
    setimport("tolvenarkq.kq_megalib", 2);
    // The answer is still 1, because it tells that the class was recognised and not that something
    // was registered.
    EXPECT_EQ(kq_megalib_ginstall(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0) << "phase 2 does nothing";
    EXPECT_EQ(ptr_tfileglobal.nbmemory, files);
    // The first two names satisfy the install callback above but not this one, which wants the
    // full class name.
    for (const char *name : {"tolvenarkq", "all", "tolvenarkq.kq_bitmap", "kq_megalib"}) {
        setimport(name, 0);
        EXPECT_EQ(kq_megalib_loadprecompiledheader(), 0) << name;
    }
    EXPECT_EQ(ptr_tzovcontainer.compile.functionnames, nullptr) << "no header loaded";
}

// ---- the packed header, through either callback ----

// The header callback as an import answer: it loads in phase 0 only.
int kq_megalib_headerimport()
{
    // Slot 2 carries the phase. Answering 0 in the other phases lets the header callback take the
    // same place as kq_megalib_ginstall in the parameterised tests.
    if (kq_plugin_callbackgetintparameter(2) != 0)
        return 0;
    return kq_megalib_loadprecompiledheader();
}

// The parameter is the callback that answers the import, so each test body runs once per callback
// and both must lead to the same declarations.
class kq_megalib_header : public kq_testbindheader, public ::testing::WithParamInterface<int (*)()> {};

TEST_P(kq_megalib_header, a_fresh_compile_declares_exactly_the_table)
{
    int n = 0;
    const kq_tzovbinding *table = kq_megalib_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_megalib", GetParam());
    // Must hold before the loop, which uses one index for the compile's arrays and the table
    // alike.
    ASSERT_EQ(st.nbfunction, n);
    for (int i = 0; i < n; i++) {
        EXPECT_STREQ(kq_stringarray_getstring(st.functionnames, i), table[i].name);
        EXPECT_EQ(kq_zov_getfunctioncalltype(cls(), table[i].name), 2) << table[i].name;
        // The first word of a row is the result type, so it is not counted as a parameter: int,
        // void, string is three words and two parameters.
        EXPECT_EQ(st.functions[i].nbparam, table[i].nbword - 1) << table[i].name;
    }
    kq_filememory_uninstall("m.zov");
}

// The header as written out: its handle types in order, its class, every
// row declared once in the table's order, and these lines as they read.
TEST_P(kq_megalib_header, the_written_header_declares_the_bitmap_type_and_named_parameters)
{
    int n = 0;
    const kq_tzovbinding *table = kq_megalib_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_megalib", GetParam());
    kq_testbind_checkheader(st, cls(), *kq_megalib_getheader(), table, n, {}, nullptr, 0,
                            {"kq_tbitmap"}, nullptr, nullptr);
    // A line gives the result type and the name, then a type and a name for each parameter, or
    // "nothing" where there is none. The header says kq_tbitmap where the table's row only says
    // void, so a script sees a distinct handle type.
    const char *const lines[] = {
        "declareexternfunction int,kq_megalib_install,nothing",
        "declareexternfunction kq_tbitmap,kq_megalib_pngloadbitmap,string,filename",
        "declareexternfunction kq_tbitmap,kq_megalib_jpegloadchunckbitmap,int,filenum",
        "declareexternfunction int,kq_megalib_pngsavebitmap,kq_tbitmap,ptr_tbitmap,string,filename",
        "declareexternfunction int,kq_megalib_jpegsavechunckbitmap,kq_tbitmap,ptr_tbitmap,int,filenum",
        "declareexternfunction int,kq_megalib_zlibpack,void,source,void,destination,rint,size",
        "declareexternfunction int,kq_megalib_zlibunpack,rvoid,source,rvoid,destination,int,size",
    };
    kq_testbind_checklines(st, lines);
    kq_filememory_uninstall("m.zov");
}

// Runs the suite through the install callback and through the header callback, two runs of each
// test.
INSTANTIATE_TEST_SUITE_P(callbacks, kq_megalib_header,
                         ::testing::Values(kq_megalib_ginstall, kq_megalib_headerimport));

// Compares rows with the types written here by hand. The r prefix marks what a call writes back:
// zlibpack has it on the size, zlibunpack on both buffers, whose cursors move.
TEST(kq_megalib_words, rows_carry_the_declarations_of_the_table)
{
    struct Case {
        const char *name;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"kq_megalib_install", {"int"}},
        {"kq_megalib_pngloadbitmap", {"void", "string"}},
        {"kq_megalib_jpegloadchunckbitmap", {"void", "int"}},
        {"kq_megalib_pngsavebitmap", {"int", "void", "string"}},
        {"kq_megalib_jpegsavechunckbitmap", {"int", "void", "int"}},
        {"kq_megalib_zlibpack", {"int", "void", "void", "rint"}},
        {"kq_megalib_zlibunpack", {"int", "rvoid", "rvoid", "int"}},
    };
    int n = 0;
    const kq_tzovbinding *table = kq_megalib_getbinding(&n);
    for (const Case &c : cases) {
        // Reset for each case, so a name absent from the table stops at the assertion and does not
        // reuse the row found before.
        const kq_tzovbinding *r = nullptr;
        for (int i = 0; i < n; i++)
            if (std::string(table[i].name) == c.name)
                r = &table[i];
        ASSERT_NE(r, nullptr) << c.name;
        // Only the first nbword words belong to the row. Building strings from them compares the
        // text and not the addresses.
        EXPECT_EQ(std::vector<std::string>(r->words, r->words + r->nbword), c.words) << c.name;
    }
}

// ---- thunks through the callback slots ----

class kq_megalib_thunks : public kq_scratchdirtest {
protected:
    // Passed to a local kq_testhooks by the tests that look at reports. As a fixture member it
    // outlives that local.
    kq_ttestcapture capture;
    void SetUp() override
    {
        kq_scratchdirtest::SetUp();
        // The registry has to exist before the install callback can add the thunks to it, and the
        // request must be set before that callback reads it.
        kq_plugin_install();
        kq_bitmap_install();
        setimport("all", 1);
        ASSERT_EQ(kq_megalib_ginstall(), 1);
    }
    void TearDown() override
    {
        kq_plugin_uninstall();
        // Clears the state an execution error leaves behind, so that a report in one test does not
        // reach the next.
        kq_zov_setdebugstate(0);
        kq_scratchdirtest::TearDown();
    }
    static kq_tplugincallback *fn(const char *name) { return kq_plugin_callbackgetnamedfunction(name); }
    // Makes a 7 by 5 picture in which no two pixels are equal, so a swapped row or column shows
    // up. The values stay within a byte: 36 * x ends at 216, 50 * y at 200, and 200 - 20 * x falls
    // from 200 to 80. The caller must free the result.
    static kq_tbitmap *pattern()
    {
        kq_tbitmap *b = kq_bitmap_create("p", 7, 5, 24);
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 7; x++)
                kq_bitmap_setpixel(b, x, y, 255, 36 * x, 50 * y, 200 - 20 * x);
        return b;
    }
    // Copies the whole picture buffer, so comparing two results checks their sizes as well as
    // their bytes. The bitmap must not be null.
    static std::vector<uint8_t> pixels(const kq_tbitmap *b)
    {
        auto *p = static_cast<const uint8_t *>(b->picture);
        return std::vector<uint8_t>(p, p + b->size);
    }
};

TEST_F(kq_megalib_thunks, a_null_bitmap_given_to_a_save_is_reported_and_gives_zero)
{
    kq_testhooks hooks(capture);
    int h = -1;
    // Opened for writing, so that the chunk saves get a valid handle and the null bitmap is the
    // only thing wrong with the call.
    kq_file_open("chunk.bin", &h, 0);
    ASSERT_GE(h, 0);
    for (const char *name : {"kq_megalib_pngsavebitmap", "kq_megalib_jpegsavebitmap", "kq_megalib_pngsavechunckbitmap",
                             "kq_megalib_jpegsavechunckbitmap"}) {
        // Emptied on every pass so that the five lines counted below come from this one call.
        capture.console.clear();
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        // The chunk forms take an open file handle in slot 1, the others a file name.
        if (std::strstr(name, "chunck") != nullptr)
            kq_plugin_callbacksetintparameter(1, h);
        else
            kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("null.png"));
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(name)), 0) << name;
        // An assertion and not an expectation, because the lines are indexed right after it.
        ASSERT_EQ(capture.console.size(), 5u) << name;
        EXPECT_EQ(capture.console[0], "Zov execution error detected:");
        EXPECT_EQ(capture.console[3], "  Error C file:\"kq_megalib_cpp\"") << name;
        kq_zov_setdebugstate(0);
    }
    EXPECT_EQ(kq_file_getpos(h), 0) << "nothing written";
    kq_file_close(h);
    EXPECT_EQ(kq_file_getsize("null.png"), 0) << "no file made";
    // Loads of a missing file give null unreported.
    capture.console.clear();
    // Unlike a null bitmap, a missing file is an ordinary outcome: the caller learns of it from
    // the null result alone.
    for (const char *name : {"kq_megalib_pngloadbitmap", "kq_megalib_jpegloadbitmap"}) {
        kq_plugin_callbacksetvoidparameter(0, const_cast<char *>("missing.png"));
        EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn(name)), nullptr) << name;
    }
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(kq_megalib_thunks, a_picture_saved_and_loaded_by_script_calls_keeps_its_pixels)
{
    kq_tbitmap *b = pattern();
    kq_plugin_callbacksetvoidparameter(0, b);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("s.png"));
    // A refused save gives 0 as well, so this result proves little; the picture loaded back below
    // is the real evidence.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_megalib_pngsavebitmap")), 0);
    kq_plugin_callbacksetvoidparameter(0, const_cast<char *>("s.png"));
    auto *back = static_cast<kq_tbitmap *>(kq_plugin_callbackrunvoidfunction(fn("kq_megalib_pngloadbitmap")));
    ASSERT_NE(back, nullptr);
    // The name comes from the file name without its extension.
    EXPECT_STREQ(back->name, "s");
    // PNG is lossless, so the bytes must match exactly.
    EXPECT_EQ(pixels(back), pixels(b));
    kq_bitmap_free(back);
    kq_bitmap_free(b);
}

TEST_F(kq_megalib_thunks, the_class_saves_objects_and_loads_the_new_records_objects)
{
    // The object wraps the record made by pattern(), and freeing the object at the end releases
    // that record too.
    kq_bitmap *b = kq_bitmap::getparentclass(pattern());
    ASSERT_EQ(kq_megalib::pngsavebitmap(b, "c.png"), 0);
    ASSERT_EQ(kq_megalib::jpegsavebitmap(b, "c.jpg"), 0);
    kq_bitmap *png = kq_megalib::pngloadbitmap("c.png");
    ASSERT_NE(png, nullptr);
    EXPECT_NE(png, b);
    EXPECT_EQ(kq_bitmap::getparentclass(png->getbaseclass()), png) << "the record's own object";
    EXPECT_STREQ(png->getbaseclass()->name, "c");
    EXPECT_EQ(pixels(png->getbaseclass()), pixels(b->getbaseclass()));
    kq_bitmap *jpeg = kq_megalib::jpegloadbitmap("c.jpg");
    ASSERT_NE(jpeg, nullptr);
    // JPEG is lossy, so only the dimensions and the depth are compared, not the pixels.
    EXPECT_EQ(jpeg->getbaseclass()->sizex, 7);
    EXPECT_EQ(jpeg->getbaseclass()->bitpixel, 24);
    // Through open handles as well.
    int h = -1;
    kq_file_open("c.png", &h, 1);
    ASSERT_GE(h, 0);
    kq_bitmap *chunk = kq_megalib::pngloadchunckbitmap(h);
    // The load leaves the handle open, and closing it stays with the caller.
    kq_file_close(h);
    ASSERT_NE(chunk, nullptr);
    // A handle brings no file name to derive a name from, so the record is called "png" where the
    // load by name gave "c".
    EXPECT_STREQ(chunk->getbaseclass()->name, "png");
    EXPECT_EQ(pixels(chunk->getbaseclass()), pixels(b->getbaseclass()));
    // Nothing read, no object; no object, nothing saved.
    EXPECT_EQ(kq_megalib::pngloadbitmap("missing.png"), nullptr);
    EXPECT_EQ(kq_megalib::jpegloadbitmap("missing.jpg"), nullptr);
    EXPECT_EQ(kq_megalib::pngsavebitmap(nullptr, "none.png"), 0);
    // Saving a null object returns 0 just as a good save does, so the absence of the file is what
    // shows that nothing was written.
    EXPECT_EQ(kq_file_getsize("none.png"), 0);
    // Each object goes with its record's last release.
    for (kq_bitmap *o : {chunk, jpeg, png, b})
        EXPECT_EQ(o->free(), -1);
}

TEST_F(kq_megalib_thunks, zlib_rows_write_the_packed_length_and_the_moved_cursors_back)
{
    // Mostly zeros, with every seventh byte set to the low eight bits of its index, for example 3
    // at index 259. Such data packs well within the 1100 bytes given below.
    std::vector<uint8_t> source(1000, 0);
    for (size_t i = 0; i < source.size(); i += 7)
        source[i] = static_cast<uint8_t>(i);
    // Both buffers start with the same filler, so comparing them whole also shows that the two
    // calls wrote the same number of bytes.
    std::vector<uint8_t> want(1100, 0xee), packed(1100, 0xee);
    int size = 1000;
    const int length = kq_megalib_zlibpack(source.data(), want.data(), &size);
    ASSERT_GT(length, 4);
    kq_plugin_callbacksetvoidparameter(0, source.data());
    kq_plugin_callbacksetvoidparameter(1, packed.data());
    kq_plugin_callbacksetintparameter(2, 1000);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_megalib_zlibpack")), 0);
    // The slot held 1000 before the call; the thunk puts the packed length there, while its own
    // result is 0.
    EXPECT_EQ(kq_plugin_callbackgetintparameter(2), length);
    EXPECT_EQ(packed, want);
    // The unpacked size comes first, lowest byte first: 0xe8 + 0x03 * 256 = 232 + 768 = 1000.
    EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 4), (std::vector<uint8_t>{0xe8, 0x03, 0, 0}));
    // Unpacking moves both cursors: the source past size and stream.
    std::vector<uint8_t> out(1000, 0x11);
    kq_plugin_callbacksetvoidparameter(0, packed.data());
    kq_plugin_callbacksetvoidparameter(1, out.data());
    // The size passed is 0, yet 1000 bytes come out, because the count is taken from the first
    // four bytes of the packed data.
    kq_plugin_callbacksetintparameter(2, 0);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_megalib_zlibunpack")), 0);
    EXPECT_EQ(kq_plugin_callbackgetvoidparameter(0), packed.data() + length);
    EXPECT_EQ(kq_plugin_callbackgetvoidparameter(1), out.data() + 1000);
    EXPECT_EQ(out, source);
    // The class form of the same round trip.
    std::vector<char> again(1000, 0);
    // Separate cursor variables are needed because the call advances them; the vectors' own
    // pointers remain the fixed base for the checks.
    char *in = reinterpret_cast<char *>(packed.data());
    char *to = again.data();
    // The class form returns the unpacked count directly, where the script call above gave 0.
    EXPECT_EQ(kq_megalib::zlibunpack(&in, &to, 0), 1000);
    EXPECT_EQ(in, reinterpret_cast<char *>(packed.data()) + length);
    EXPECT_EQ(to, again.data() + 1000);
    EXPECT_EQ(std::memcmp(again.data(), source.data(), 1000), 0);
    int classsize = 1000;
    std::vector<char> classpacked(1100, static_cast<char>(0xee));
    EXPECT_EQ(kq_megalib::zlibpack(reinterpret_cast<const char *>(source.data()), classpacked.data(), &classsize),
              length);
    EXPECT_EQ(classsize, length);
    EXPECT_EQ(std::memcmp(classpacked.data(), want.data(), 1100), 0);
}

// Every row but the installs with its arguments 0 or null: refused saves
// are reported, the rest meet them without a crash.
TEST_F(kq_megalib_thunks, no_row_crashes_on_null_arguments)
{
    kq_testhooks hooks(capture);
    int n = 0;
    const kq_tzovbinding *table = kq_megalib_getbinding(&n);
    int calls = 0;
    for (int i = 0; i < n; i++) {
        // Matches "uninstall" too, so it skips 10 of the 20 rows and leaves four loads, four saves
        // and the two zlib calls.
        if (std::strstr(table[i].name, "install") != nullptr)
            continue;
        // Cleared again for every row, since a thunk may write its results back into the slots.
        for (int k = 0; k < kq_plugin_nbparameter; k++)
            kq_plugin_callbacksetlongparameter(k, 0);
        // The row's result kind decides which runner fits; the rows that return a pointer here are
        // the bitmap loads.
        if (table[i].result == kq_zov_resultvoid)
            EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn(table[i].name)), nullptr) << table[i].name;
        else
            EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(table[i].name)), 0) << table[i].name;
        kq_zov_setdebugstate(0);
        calls++;
    }
    EXPECT_EQ(calls, 10);
    // One heading per report, and only the four saves report; the loads and the zlib calls stay
    // silent on null.
    EXPECT_EQ(std::count(capture.console.begin(), capture.console.end(), "Zov execution error detected:"), 4);
}

} // namespace
