/*
 * Checks how the declarations of one compile are written to a precompiled header and read back
 * into another. A saved header is a ZPCH chunk holding one chunk per kind of declaration, and the
 * tests either save one from a small script or build one by hand, byte by byte. Loads go through
 * named memory files and add to the compile under way in ptr_tzovcontainer.compile, so a compile
 * has to be started before a header is loaded. Messages gather in capture.console, which tests
 * clear between steps to compare exact lines. The cases cover round trips, older layouts, damaged
 * images, imports, and the order and memory of what a load adds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_str_bind.h"
#include "kq_zovsource.h"
#include "kq_testzovcompile.h"
#include "kq_xarray.h"
#include "kq_zovheader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds header images by hand: chunks, ints and counted strings.
struct Image {
    Bytes b;
    // Start offsets of the chunks not yet closed, innermost last. It must be empty again before b
    // is used, because an open chunk still has 0 as its length.
    std::vector<size_t> open;
    Image &i32(int v)
    {
        // Least significant byte first. The value is shifted as unsigned, so -1 gives four 0xFF
        // bytes.
        for (int k = 0; k < 4; k++)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
        return *this;
    }
    Image &str(const std::string &s)
    {
        // The stored length counts the closing zero: "pos" is written as 4, then three letters and
        // a 0. An empty string would be stored with length 1.
        i32(static_cast<int>(s.size()) + 1);
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        return *this;
    }
    Image &chunk(const char *tag)
    {
        // The start is remembered before the tag goes in, so that end() can measure from the tag
        // and patch the zero written here as a placeholder.
        open.push_back(b.size());
        b.insert(b.end(), tag, tag + 4);
        return i32(0);
    }
    Image &end()
    {
        // Closes the innermost open chunk, so each chunk() needs one end(), in reverse order. The
        // length includes the eight bytes of tag and length: a VERS chunk with its one int gets
        // 12. A parent closed later therefore covers its children whole.
        size_t at = open.back();
        open.pop_back();
        uint32_t n = static_cast<uint32_t>(b.size() - at);
        for (int k = 0; k < 4; k++)
            b[at + 4 + k] = static_cast<uint8_t>(n >> (8 * k));
        return *this;
    }
};

int32_t le32(const Bytes &b, size_t at)
{
    // The top byte is shifted as unsigned because a value of 128 or more moved up by 24 would not
    // fit a signed int. FF FF FF FF reads back as -1. The caller must make sure that four bytes
    // are there.
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

// The first int of each inner chunk of a ZPCH image, by tag.
std::vector<std::pair<std::string, int>> counts(const Bytes &b)
{
    std::vector<std::pair<std::string, int>> r;
    size_t end = static_cast<size_t>(le32(b, 4));
    // The walk starts after the outer tag and length and steps by the stored chunk lengths. It
    // trusts the image: a chunk must be at least 12 bytes long, to hold the int read at its offset
    // 8 and to move the walk forward.
    for (size_t at = 8; at + 8 <= end;) {
        r.emplace_back(std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4),
                       le32(b, at + 8));
        at += static_cast<size_t>(le32(b, at + 4));
    }
    return r;
}

// Fixture on top of the script-compiling one, adding memory files and a scratch buffer. The
// scratch buffer goes in after the base is set up and comes out before the base is torn down. The
// helpers work on the shared compile state, so their effect depends on which compile is under way.
class kq_zovheader : public kq_testzovcompile {
protected:
    void SetUp() override
    {
        kq_testzovcompile::SetUp();
        kq_scratchbuffer_install();
    }
    void TearDown() override
    {
        kq_scratchbuffer_uninstall();
        // Removal is repeated until the name is gone, so a name installed more than once leaves
        // nothing for the next test. Tests that use other file names remove those themselves.
        for (const char *name : {"h.zph", "h.zhz", "bad.zph"})
            while (kq_filememory_isinstalled(name))
                kq_filememory_uninstall(name);
        kq_testzovcompile::TearDown();
    }
    static Bytes file(const char *name)
    {
        // Both start out empty so that a null buffer gives an empty vector. The bytes are copied,
        // which lets a test compare them after the file has been removed or rewritten.
        void *p = nullptr;
        int n = 0;
        kq_filememory_getbuffer(name, &p, &n);
        const auto *u = static_cast<const uint8_t *>(p);
        return u != nullptr ? Bytes(u, u + n) : Bytes{};
    }
    static void install(const char *name, const Bytes &b)
    {
        // Clears earlier files of the same name first, so that the next load reads these bytes and
        // not those of a previous round.
        while (kq_filememory_isinstalled(name))
            kq_filememory_uninstall(name);
        kq_filememory_directinstall(name, b.data(), static_cast<int>(b.size()));
    }
    // Ends the compile under way and starts the next one with a type of its own.
    void restart()
    {
        kq_zov_free(kq_zov_finishprecompilation());
        // The extra type takes index 0, which pushes types loaded from a header to index 1 and up.
        // That is how the tests see whether type indexes are renumbered. A failed assertion here
        // leaves this helper but not the test that called it.
        ASSERT_EQ(compile({"typedef first"}), 1);
    }
    std::string value(const char *symbol)
    {
        // The symbol is replaced in place by the text of its define, so the buffer needs room for
        // the result as well as the name. A symbol without a define would come back as it went in
        // and fail the comparison.
        char s[512];
        std::strcpy(s, symbol);
        kq_zov_compilecheckalldefine(cls(), s);
        return s;
    }
    static int nbdefine() { return kq_stringarray_getnbstring(ptr_tzovcontainer.compile.definenames); }
    static const Lines source;
};

// Small, but it fills three kinds of entry: a plain define, a type that brings defines of its own,
// and a function whose first parameter is of that type. The sizes are easy to check: a 4-byte
// float and a 1-byte int8 make sizeof::pos 5 and put tag at offset 4.
const kq_testzovcompile::Lines kq_zovheader::source = {
    "define WIDTH,640", "type pos,nothing", "dim x,float", "dim tag,int8", "endtype",
    "declareexternfunction int,kq_place,pos,p,int,n"};

TEST_F(kq_zovheader, a_header_holds_what_the_pass_added)
{
    ASSERT_EQ(compile(source), 1);
    kq_filememory_directcreate("h.zph");
    ASSERT_EQ(kq_zov_saveprecompiledheader("h.zph"), 1);
    Bytes b = file("h.zph");
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(std::memcmp(b.data(), "ZPCH", 4), 0);
    EXPECT_EQ(static_cast<size_t>(le32(b, 4)), b.size());
    using C = std::vector<std::pair<std::string, int>>;
    // Kinds without entries are still written, with a count of 0, and the order of the chunks is
    // checked too. The script has one define line, yet DEFI holds 24 because the type adds defines
    // such as sizeof::pos and tag.
    EXPECT_EQ(counts(b), (C{{"VERS", 12548}, {"DEFI", 24}, {"TMPL", 0}, {"CONS", 0}, {"TYPE", 1}, {"FUNC", 1},
                            {"CLST", 0}, {"CLSL", 0}}));

    // Into a compile that already has a type: the parameter's type index follows.
    restart();
    // Counted after the restart, since the new compile already has defines of its own and the load
    // must add to them.
    int before = nbdefine();
    ASSERT_EQ(kq_zov_loadprecompiledheader("h.zph"), 1);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    EXPECT_EQ(nbdefine(), before + 24);
    EXPECT_EQ(value("WIDTH"), "640");
    EXPECT_EQ(value("sizeof::pos"), "5");
    EXPECT_EQ(value("sizeof::tag"), "1");
    EXPECT_EQ(value("tag"), "4");
    EXPECT_EQ(kq_stringarray_getstringindexcase(st.typenames, "pos"), 1);
    ASSERT_EQ(st.nbfunction, 1);
    EXPECT_EQ(st.functions[0].calltype, 2);
    EXPECT_STREQ(st.functions[0].line, "declareexternfunction int,kq_place,pos,p,int,n");
    ASSERT_EQ(st.functions[0].nbparam, 2);
    EXPECT_EQ(st.functions[0].params[0].type, 3);
    // In the compile that saved the header pos was type 0. Here "first" holds 0, so the load has
    // to turn the stored index into 1. The int parameter has no type entry and stays at -1.
    EXPECT_EQ(st.functions[0].params[0].typeindex, 1);
    EXPECT_EQ(st.functions[0].params[1].typeindex, -1);
    // Asked for in capitals on purpose: the lookup of a loaded function ignores case.
    EXPECT_EQ(kq_zov_getfunctioncalltype(cls(), "KQ_PLACE"), 2);
    EXPECT_EQ(capture.console, Lines{});
}

TEST_F(kq_zovheader, a_compile_ends_as_a_header_with_its_reports)
{
    ASSERT_EQ(compile(source), 1);
    kq_filememory_directcreate("h.zph");
    kq_zov_precompilezph("h.zph");
    EXPECT_EQ(capture.console, Lines{"Precompiling h.zph..."});
    // Precompiling to a header also ends the compile, so no class is left and the next step must
    // start a new one.
    EXPECT_EQ(cls(), nullptr);
    Bytes b = file("h.zph");
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(std::memcmp(b.data(), "ZPCH", 4), 0);

    // A compile with errors still writes its header, then yields no class.
    capture.console.clear();
    compile({"nosuchstatement"});
    // Drops the messages of the bad statement itself, so that the comparison below sees just those
    // of the finishing step.
    capture.console.clear();
    kq_zov_precompilezph("h.zph");
    EXPECT_EQ(capture.console, (Lines{"Precompiling h.zph...", "Error found when finishing precompilation."}));
    EXPECT_EQ(cls(), nullptr);
}

TEST_F(kq_zovheader, packed_headers_read_back_the_same)
{
    ASSERT_EQ(compile(source), 1);
    kq_filememory_directcreate("h.zph");
    kq_filememory_directcreate("h.zhz");
    ASSERT_EQ(kq_zov_saveprecompiledheader("h.zph"), 1);
    char packed[] = "h.zhz";
    ASSERT_EQ(kq_zov_savecompressedprecompiledheader(packed), 1);
    EXPECT_NE(file("h.zhz"), file("h.zph"));
    restart();
    ASSERT_EQ(kq_zov_loadcompressedprecompiledheader(packed), 1);
    kq_filememory_directcreate("h2.zph");
    // The declarations now held are the plain header's ones, whatever the form read.
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    // A save writes what lies after these start marks. They are moved back over the 24 loaded
    // defines, past the one type of restart() and to the first function, so that the second save
    // writes the loaded declarations and leaves out the rest.
    st.nbdefinestart = nbdefine() - 24;
    st.nbtypestart = 1;
    st.nbfunctionstart = 0;
    ASSERT_EQ(kq_zov_saveprecompiledheader("h2.zph"), 1);
    Bytes plain = file("h.zph");
    Bytes again = file("h2.zph");
    // TearDown does not know this name, so it is removed here, once its bytes have been copied.
    kq_filememory_uninstall("h2.zph");
    // Only the parameter's type index differs: 0 in the first compile, 1 here.
    ASSERT_EQ(plain.size(), again.size());
    size_t differ = 0;
    for (size_t k = 0; k < plain.size(); k++)
        differ += plain[k] != again[k];
    EXPECT_EQ(differ, 1u);
    // No memory file is left behind by either form.
    EXPECT_EQ(kq_zov_loadcompressedprecompiledheader(packed), 1);
    char missing[] = "none.zhz";
    EXPECT_EQ(kq_zov_loadcompressedprecompiledheader(missing), 0);
}

// A hand-made header of version v: one type (the extra int before 5973),
// one member (the extra string before 5970) and one class type.
Bytes versioned(int v)
{
    Image m;
    m.chunk("ZPCH").chunk("VERS").i32(v).end();
    m.chunk("TYPE").i32(1).str("old").i32(12);
    // The 99 stands where newer layouts have the member count. A reader that failed to skip it
    // would look for 99 members and run past the chunk, so a wrong version test in the loader
    // shows up at once.
    if (v < 5973)
        m.i32(99);
    m.i32(1).str("oldmember");
    // This string comes before the member's type. If it were not skipped, its length, 8, would be
    // taken for the type and the checks of type, size and offset would fail.
    if (v < 5970)
        m.str("comment");
    m.i32(1).i32(4).i32(8).end();
    // Written whatever the version, so that the tests can tell a loader that ignores class types
    // from a header that has none.
    m.chunk("CLST").i32(1).str("oldclass").str("oldhandle").end();
    m.end();
    return m.b;
}

TEST_F(kq_zovheader, old_versions_read_their_own_layout)
{
    // Versions on both sides of each change of layout: the extra int ends at 5973, the extra
    // string at 5970, and class types are taken from 5971 on. 5715 and 12548 are the lowest and
    // highest versions that the tests see accepted.
    const struct {
        int version;
        int result;
        bool classtype;
    } cases[] = {{12548, 1, true}, {5973, 1, true}, {5972, 1, true}, {5971, 1, true},
                 {5970, 1, false}, {5969, 1, false}, {5715, 1, false}};
    for (const auto &c : cases) {
        ASSERT_EQ(compile({}), 1);
        install("h.zph", versioned(c.version));
        EXPECT_EQ(kq_zov_loadprecompiledheader("h.zph"), c.result) << c.version;
        kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
        ASSERT_EQ(kq_xarray_getnbcell(st.types), 1) << c.version;
        auto *t = static_cast<kq_tzovtype *>(kq_xarray_getcell(st.types, 0, 0));
        EXPECT_EQ(t->size, 12) << c.version;
        auto *m = static_cast<kq_tzovmember *>(kq_xarray_getcell(t->members, 0, 0));
        EXPECT_EQ(m->type, 1);
        EXPECT_EQ(m->size, 4);
        EXPECT_EQ(m->offset, 8) << c.version;
        EXPECT_STREQ(kq_stringarray_getstring(st.membernames, m->name), "oldmember");
        EXPECT_EQ(kq_stringarray_getnbstring(st.classtypenames) == 1, c.classtype) << c.version;
        EXPECT_EQ(capture.console, Lines{}) << c.version;
        // Each version needs a compile of its own, otherwise the type loaded before would still be
        // there and the count of one type would fail.
        kq_zov_free(kq_zov_finishprecompilation());
    }
}

TEST_F(kq_zovheader, refused_versions_add_nothing)
{
    ASSERT_EQ(compile({}), 1);
    int before = nbdefine();
    // One above the highest accepted version. It gets a message of its own with the file name,
    // while versions that are too old get the internal error below.
    install("h.zph", versioned(12549));
    EXPECT_EQ(kq_zov_loadprecompiledheader("h.zph"), 0);
    EXPECT_EQ(capture.console, (Lines{"kq_zov_loadprecompiledheader() error: newer version found:", "h.zph"}));
    for (int v : {5714, 0}) {
        capture.console.clear();
        install("h.zph", versioned(v));
        EXPECT_EQ(kq_zov_loadprecompiledheader("h.zph"), 0) << v;
        EXPECT_EQ(capture.console, (Lines{"Internal error", "Line:0",
                                          "kq_zov_loadprecompiledheader() error: wrong version found"}));
    }
    // Without VERS the version is 0.
    Image m;
    m.chunk("ZPCH").chunk("DEFI").i32(1).str("a").str("1").end().end();
    install("h.zph", m.b);
    capture.console.clear();
    EXPECT_EQ(kq_zov_loadprecompiledheader("h.zph"), 0);
    EXPECT_EQ(capture.console.size(), 3u);
    // No ZPCH chunk: 0 without a message.
    capture.console.clear();
    install("h.zph", Bytes{'P', 'A', 'K', 'F', 8, 0, 0, 0});
    EXPECT_EQ(kq_zov_loadprecompiledheader("h.zph"), 0);
    EXPECT_EQ(capture.console, Lines{});
    // Checked once, after the whole series of refusals, so it covers each of them: one entry
    // leaked by one of the loads would show here.
    EXPECT_EQ(nbdefine(), before);
    EXPECT_EQ(kq_xarray_getnbcell(ptr_tzovcontainer.compile.types), 0);
}

TEST_F(kq_zovheader, forged_lengths_and_counts_are_refused_whole)
{
    ASSERT_EQ(compile({}), 1);
    int before = nbdefine();
    // Expects a load to fail with the three lines of an internal error and to leave defines and
    // functions as they were. The checks do not stop the test, hence the guard before the first
    // line is read from a console that may be empty.
    auto refused = [&](const Bytes &b, const char *what) {
        capture.console.clear();
        install("bad.zph", b);
        EXPECT_EQ(kq_zov_loadprecompiledheader("bad.zph"), 0) << what;
        EXPECT_EQ(capture.console.size(), 3u) << what;
        if (!capture.console.empty()) {
            EXPECT_EQ(capture.console[0], "Internal error") << what;
        }
        EXPECT_EQ(nbdefine(), before) << what;
        EXPECT_EQ(ptr_tzovcontainer.compile.nbfunction, 0) << what;
    };
    // The image holds two defines whatever n claims. The first is well formed, so a loader that
    // added entries while still reading would leave "fine" behind and be caught by the count of
    // defines.
    auto defines = [](int n, const std::string &name) {
        Image m;
        m.chunk("ZPCH").chunk("VERS").i32(12548).end();
        m.chunk("DEFI").i32(n).str("fine").str("1").str(name).str("2").end();
        return m.end().b;
    };
    // 512 letters and the closing zero make 513 bytes. A line of 511 letters, 512 bytes with its
    // zero, is accepted in the last test, so the limit lies between the two.
    refused(defines(2, std::string(512, 'x')), "a 513-byte string");
    refused(defines(3, "y"), "a count past the chunk");
    // Large enough that a size worked out from it in 32 bits can wrap: 2^30 entries of 4 bytes
    // come to 2^32, which is 0.
    refused(defines(1 << 30, "y"), "a huge count");
    refused(defines(-1, "y"), "a negative count");
    Bytes cut = defines(2, "y");
    // The last string "2" takes six bytes, four of length and two of text. The fourth byte from
    // the end is therefore the third byte of that length, and 200 there raises it from 2 to
    // 13107202.
    cut[cut.size() - 4] = 200; // the last string claims more than the chunk
    refused(cut, "a string past the chunk");
    Bytes chunk = defines(2, "y");
    // ZPCH's tag and length take bytes 0 to 7 and VERS 8 to 19, so DEFI's length starts at byte
    // 24. Setting byte 25 makes it at least 65280.
    chunk[25] = 0xFF; // DEFI longer than ZPCH
    refused(chunk, "a chunk past its parent");
    // A damaged chunk after good ones keeps the good ones out too.
    Image late;
    late.chunk("ZPCH").chunk("VERS").i32(12548).end();
    late.chunk("DEFI").i32(1).str("a").str("1").end();
    // The function promises five parameters, but its chunk ends right after the count. The define
    // in front of it is sound and must still not be added.
    late.chunk("FUNC").i32(1).i32(2).str("f").str("declareexternfunction int,f").i32(5).end();
    refused(late.end().b, "a parameter count past the chunk");

    // Indexes the loading compile cannot name are made harmless.
    Image odd;
    odd.chunk("ZPCH").chunk("VERS").i32(12548).end();
    // The member's type is 64, and the check below expects the load to turn it into 3 rather than
    // refuse the file.
    odd.chunk("TYPE").i32(1).str("t").i32(8).i32(1).str("m").i32(14 + 50).i32(8).i32(0).end();
    // The parameter points at type 7 while the header holds one type, so there is nothing to map
    // it to and it becomes -1.
    odd.chunk("FUNC").i32(1).i32(2).str("f").str("declareexternfunction int,f,t,a").i32(1).i32(3).i32(7).end();
    odd.end();
    install("h.zph", odd.b);
    ASSERT_EQ(kq_zov_loadprecompiledheader("h.zph"), 1);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    auto *t = static_cast<kq_tzovtype *>(kq_xarray_getcell(st.types, 0, 0));
    EXPECT_EQ(static_cast<kq_tzovmember *>(kq_xarray_getcell(t->members, 0, 0))->type, 3);
    ASSERT_EQ(st.nbfunction, 1);
    EXPECT_EQ(st.functions[0].params[0].typeindex, -1);
}

// The build step sizes an import of all from these counts: they are what a
// load adds, and a damaged image counts nothing.
TEST_F(kq_zovheader, the_count_of_a_header_is_what_its_load_adds)
{
    ASSERT_EQ(compile(source), 1);
    kq_filememory_directcreate("h.zph");
    ASSERT_EQ(kq_zov_saveprecompiledheader("h.zph"), 1);
    Bytes b = file("h.zph");
    int64_t sizes[kq_zov_nbheadersize] = {};
    sizes[0] = 5; // counts are added to what the caller holds
    ASSERT_EQ(kq_zov_countprecompiledheader(b.data(), static_cast<int>(b.size()), sizes), 1);
    restart();
    int before = nbdefine();
    ASSERT_EQ(kq_zov_loadprecompiledheader("h.zph"), 1);
    // The 5 put in beforehand has to survive, which lets a caller sum several headers in one
    // array.
    EXPECT_EQ(sizes[0], 5 + nbdefine() - before) << "the defines' names";
    EXPECT_GT(sizes[1], 0) << "and their text";
    EXPECT_EQ(sizes[12], 1) << "one function";

    int64_t untouched[kq_zov_nbheadersize] = {};
    untouched[3] = 9;
    const int64_t expected[kq_zov_nbheadersize] = {0, 0, 0, 9};
    // Half the bytes are gone while the outer length still states the full size, so the image is
    // refused. The 9 set above must remain and the other cells stay 0: a failed count leaves the
    // caller's sums alone.
    Bytes cut(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2));
    EXPECT_EQ(kq_zov_countprecompiledheader(cut.data(), static_cast<int>(cut.size()), untouched), 0);
    EXPECT_EQ(kq_zov_countprecompiledheader(nullptr, 64, untouched), 0);
    EXPECT_EQ(std::memcmp(untouched, expected, sizeof untouched), 0);
}

TEST_F(kq_zovheader, random_damage_never_reads_past_the_file)
{
    ASSERT_EQ(compile(source), 1);
    kq_filememory_directcreate("h.zph");
    ASSERT_EQ(kq_zov_saveprecompiledheader("h.zph"), 1);
    Bytes good = file("h.zph");
    kq_zov_free(kq_zov_finishprecompilation());
    // A fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; round++) {
        ASSERT_EQ(compile({}), 1);
        Bytes b = good;
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; e++) {
            size_t at = rng() % b.size();
            // About one edit in three writes 0xFF, which in a length or count gives very large or
            // negative numbers more often than random bytes would.
            b[at] = static_cast<uint8_t>(rng() % 3 == 0 ? 0xFF : rng());
        }
        // A quarter of the rounds also cut the file short, possibly to nothing. The edits come
        // first because they need a size above 0 to pick a position.
        if (rng() % 4 == 0)
            b.resize(rng() % b.size());
        install("bad.zph", b);
        int r = kq_zov_loadprecompiledheader("bad.zph");
        // Either result is right: an edit inside a name leaves a valid header, one in a length
        // usually does not. What counts is that the load returns and the compile can still be
        // ended.
        EXPECT_TRUE(r == 0 || r == 1);
        kq_zov_free(kq_zov_finishprecompilation());
    }
}

TEST_F(kq_zovheader, include_reports_only_what_it_loads)
{
    ASSERT_EQ(compile(source), 1);
    kq_filememory_directcreate("h.zph");
    ASSERT_EQ(kq_zov_saveprecompiledheader("h.zph"), 1);
    restart();
    capture.console.clear();
    kq_zov_includezph("missing.zph");
    // A file that does not exist is announced but gives no error. The error line is kept for a
    // file that is there and cannot be loaded.
    EXPECT_EQ(capture.console, (Lines{"Including:\"missing.zph\"..."}));
    capture.console.clear();
    kq_zov_includezph("h.zph");
    EXPECT_EQ(capture.console, (Lines{"Including:\"h.zph\"..."}));
    EXPECT_EQ(value("WIDTH"), "640");
    install("bad.zph", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9});
    capture.console.clear();
    kq_zov_includezph("bad.zph");
    EXPECT_EQ(capture.console,
              (Lines{"Including:\"bad.zph\"...", "Error when loading precompiled header:\"bad.zph\""}));
}

TEST_F(kq_zovheader, an_import_no_module_answers_reads_the_header_of_its_name)
{
    ASSERT_EQ(compile(source), 1);
    // The dots of an import name become folders, so "import pkg.lib" finds this packed file. For
    // pkg.none there is neither module nor file, which gives the warning expected after loading.
    kq_filememory_directcreate("pkg/lib.zhz");
    char packed[] = "pkg/lib.zhz";
    ASSERT_EQ(kq_zov_savecompressedprecompiledheader(packed), 1);
    kq_zov_free(kq_zov_finishprecompilation());
    const std::string text = "import pkg.lib\nimport pkg.none\nmov $d1,WIDTH\n";
    kq_filememory_directinstall("m.zov", text.data(), static_cast<int>(text.size()));
    kq_twbtexteditor *doc = kq_zov_loadzov("m.zov", nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(capture.console, (Lines{"Warning, import module not found:", "pkg.none"}));
    EXPECT_EQ(kq_zov_precompile(doc), 1);
    kq_winbox_texteditorfree(doc);
    // The editor has just been freed, so the compile state must not keep pointing at it while the
    // checks go on and the fixture is torn down.
    ptr_tzovcontainer.compile.document = nullptr;
    EXPECT_EQ(kq_zov_getfunctioncalltype(cls(), "kq_place"), 2);
    // WIDTH is defined in the header alone. Seeing 640 in the code shows that the import took
    // effect before the line that uses it was compiled.
    EXPECT_EQ(code(), (Lines{"mov $d1,640"}));
    kq_filememory_uninstall("m.zov");
    kq_filememory_uninstall("pkg/lib.zhz");
}

TEST_F(kq_zovheader, importing_the_strings_module_declares_its_table)
{
    kq_plugin_install();
    kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(kq_str_ginstall), 1);
    int n = 0;
    const kq_tzovbinding *table = kq_str_getbinding(&n);
    ASSERT_EQ(n, 49);
    // Three ways to reach the same module: its full name, the part before the dot in capitals, and
    // "all". Each has to declare the whole table.
    for (const char *imported : {"tolvenarkq.kq_str", "TOLVENARKQ", "all"}) {
        std::string text = std::string("import ") + imported + "\nmov $d1,1\n";
        kq_filememory_directinstall("m.zov", text.data(), static_cast<int>(text.size()));
        // Counted after m.zov was installed, so a difference later can come only from loading the
        // script and its import.
        int files = ptr_tfileglobal.nbmemory;
        kq_twbtexteditor *doc = kq_zov_loadzov("m.zov", nullptr);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(ptr_tfileglobal.nbmemory, files) << "no memory file left behind";
        EXPECT_EQ(kq_zov_precompile(doc), 1) << imported;
        kq_winbox_texteditorfree(doc);
        ptr_tzovcontainer.compile.document = nullptr;
        kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
        // The header lists the table's names in its order, with their result kinds.
        ASSERT_EQ(st.nbfunction, n) << imported;
        for (int i = 0; i < n; i++) {
            EXPECT_STREQ(kq_stringarray_getstring(st.functionnames, i), table[i].name);
            EXPECT_EQ(kq_zov_getfunctioncalltype(cls(), table[i].name), 2) << table[i].name;
            // A function without a result is declared as returning a long, so its kind is changed
            // here before comparing. Other results are compared as they are.
            int kind = table[i].result == kq_zov_resultvoid ? kq_zov_typelong : table[i].result;
            EXPECT_EQ(kq_zov_getfunctiontype(cls(), table[i].name), kind) << table[i].name;
            // A row's word count is one more than its number of parameters, so a row of 3 words
            // gives 2 parameters.
            EXPECT_EQ(st.functions[i].nbparam, table[i].nbword - 1) << table[i].name;
        }
        EXPECT_EQ(kq_zov_getfunctionparamtype(cls(), "kq_str_dectoint", 0), kq_zov_typelong);
        EXPECT_STREQ(st.functions[1].line, "declareexternfunction int,kq_str_getchar,void,p1,int,p2");
        kq_zov_free(kq_zov_finishprecompilation());
        kq_filememory_uninstall("m.zov");
    }
    // Phase 1 registers the same rows.
    setimport("tolvenarkq.kq_str", 1);
    EXPECT_EQ(kq_plugin_callbackrunall("kq_zov_importcb"), 1);
    // The import callback inserted at the start is still registered, hence one more than the
    // table's rows.
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 1 + n);
    for (int i = 0; i < n; i++)
        EXPECT_NE(kq_plugin_callbackgetnamedfunction(table[i].name), nullptr) << table[i].name;
    kq_plugin_uninstall();
}

} // namespace

// Headers read one after another, each larger than the tables' room, as an
// "import all" reads the modules' headers: every table holds each file's
// entries in file order, a type that an earlier header declared keeps its
// first entry, and parameters point at the types as the compile numbers them.
TEST_F(kq_zovheader, headers_read_in_turn_keep_every_entry_in_order)
{
    // The counts go up and then down, so tables grow between files and a small header also follows
    // a big one. Their sum, 744, is checked at the end.
    const int sizes[] = {3, 40, 700, 1};
    auto header = [](int k, int n) {
        // Puts the file number and the position into each name, such as D2_5, so that an entry
        // from the wrong file or place cannot match by accident.
        auto tag = [k](const char *what, int i) { return std::string(what) + std::to_string(k) + "_" + std::to_string(i); };
        Image m;
        m.chunk("ZPCH").chunk("VERS").i32(12548).end();
        m.chunk("DEFI").i32(n);
        for (int i = 0; i < n; i++)
            m.str(tag("D", i)).str(tag("value", i));
        m.end();
        m.chunk("TMPL").i32(n);
        for (int i = 0; i < n; i++)
            m.str(tag("tp", i)).str(tag("head", i)).i32(i % 3).i32(2).str(tag("a", i)).str(tag("b", i));
        m.end();
        m.chunk("CONS").i32(n);
        for (int i = 0; i < n; i++)
            m.str(tag("C", i)).i32(k * 100000 + i);
        m.end();
        // The shared type first, then one of this file.
        m.chunk("TYPE").i32(2).str("shared").i32(8).i32(1).str("s").i32(1).i32(8).i32(0);
        m.str(tag("own", 0)).i32(4 * n).i32(n);
        for (int i = 0; i < n; i++)
            m.str(tag("m", i)).i32(1).i32(4).i32(4 * i);
        m.end();
        m.chunk("FUNC").i32(n);
        // Per function: call type, name, line, and two parameters. The first is of type 14 and
        // points at the file's type 0 or 1 in turn, the second is of type 1 and points at none.
        for (int i = 0; i < n; i++)
            m.i32(2).str(tag("f", i)).str(tag("declareexternfunction int,f", i)).i32(2).i32(14).i32(i % 2).i32(1).i32(-1);
        m.end();
        m.chunk("CLST").i32(n);
        for (int i = 0; i < n; i++)
            m.str(tag("cls", i)).str(tag("handle", i));
        m.end();
        m.chunk("CLSL").i32(n);
        for (int i = 0; i < n; i++)
            m.str(tag("use", i)).i32(i);
        m.end();
        m.end();
        return m.b;
    };
    ASSERT_EQ(compile({}), 1);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    // Starting counts are taken rather than assumed to be 0, since a new compile may already hold
    // entries.
    const int defines = nbdefine(), functions = st.nbfunction, templates = st.nbtemplate;
    const int types = kq_xarray_getnbcell(st.types);
    const int consts = kq_stringarray_getnbstring(st.constnames);
    for (size_t k = 0; k < std::size(sizes); k++) {
        install("h.zph", header(static_cast<int>(k), sizes[k]));
        ASSERT_EQ(kq_zov_loadprecompiledheader("h.zph"), 1) << k;
    }
    EXPECT_EQ(capture.console, Lines{});
    // These positions run on from file to file and are not reset, which is what proves file order
    // across the tables. Own types start one after the shared type, and each file adds just one.
    int d = defines, f = functions, t = templates, c = consts, y = types + 1;
    const int shared = types;
    for (size_t k = 0; k < std::size(sizes); k++) {
        SCOPED_TRACE("header " + std::to_string(k));
        auto tag = [k](const char *what, int i) { return std::string(what) + std::to_string(k) + "_" + std::to_string(i); };
        const int n = sizes[k];
        auto *own = static_cast<kq_tzovtype *>(kq_xarray_getcell(st.types, y, 0));
        ASSERT_NE(own, nullptr);
        EXPECT_STREQ(kq_stringarray_getstring(st.typenames, y), tag("own", 0).c_str());
        EXPECT_EQ(own->size, 4 * n);
        ASSERT_EQ(kq_xarray_getnbcell(own->members), n);
        for (int i = 0; i < n; i++) {
            EXPECT_STREQ(kq_stringarray_getstring(st.definenames, d), tag("D", i).c_str());
            EXPECT_STREQ(static_cast<const char *>(kq_xarray_getcell(st.definevalues, d, 0)), tag("value", i).c_str());
            d++;
            const auto *tp = static_cast<const kq_tzovtemplate *>(st.templates) + t;
            EXPECT_STREQ(kq_stringarray_getstring(st.templatenames, t), tag("tp", i).c_str());
            EXPECT_STREQ(tp->header, tag("head", i).c_str());
            EXPECT_EQ(tp->nbparam, i % 3);
            ASSERT_EQ(tp->nbline, 2);
            EXPECT_STREQ(tp->lines[1], tag("b", i).c_str());
            t++;
            EXPECT_STREQ(kq_stringarray_getstring(st.constnames, c), tag("C", i).c_str());
            EXPECT_EQ(kq_stringarray_getuservalue(st.constnames, c), static_cast<int>(k) * 100000 + i);
            c++;
            auto *m = static_cast<kq_tzovmember *>(kq_xarray_getcell(own->members, i, 0));
            EXPECT_STREQ(kq_stringarray_getstring(st.membernames, m->name), tag("m", i).c_str());
            EXPECT_EQ(m->offset, 4 * i);
            const kq_tzovfunction &fn = st.functions[f];
            EXPECT_STREQ(kq_stringarray_getstring(st.functionnames, f), tag("f", i).c_str());
            EXPECT_STREQ(fn.line, tag("declareexternfunction int,f", i).c_str());
            ASSERT_EQ(fn.nbparam, 2);
            // Position 0 of each file is the shared type, position 1 its own.
            EXPECT_EQ(fn.params[0].typeindex, i % 2 == 0 ? shared : y);
            EXPECT_EQ(fn.params[1].type, 1);
            EXPECT_EQ(fn.params[1].typeindex, -1);
            f++;
        }
        y++;
    }
    EXPECT_EQ(nbdefine(), d);
    EXPECT_EQ(st.nbfunction, f);
    EXPECT_EQ(st.nbtemplate, t);
    EXPECT_EQ(kq_xarray_getnbcell(st.types), y);
    // Four headers declared the shared type. One member means that the later ones did not append
    // to the first entry.
    EXPECT_EQ(kq_xarray_getnbcell(static_cast<kq_tzovtype *>(kq_xarray_getcell(st.types, shared, 0))->members), 1);
    EXPECT_EQ(kq_stringarray_getnbstring(st.classtypenames), 744);
    EXPECT_STREQ(kq_stringarray_getstring(st.classtypevalues, 743), "handle3_0");
    // Entry 5 of the third file comes after the 3 and 40 of the first two, at position 48, and its
    // value is its position within its own file.
    EXPECT_EQ(kq_stringarray_getuservalue(st.useclassnames, 3 + 40 + 5), 5);
    kq_zov_free(kq_zov_finishprecompilation());
}

namespace {

// The lines and parameters of a header's functions share one block; a
// function the script declared keeps its own. Lines as long as a header
// holds, and functions without parameters, fit the block.
TEST_F(kq_zovheader, a_headers_functions_share_one_block_and_go_with_it)
{
    // Compiles the source, reads a header of five functions and checks
    // where their lines and parameters went, then ends the compile.
    auto loadsharedfunctions = [&] {
        ASSERT_EQ(compile(source), 1);
        kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
        const int before = st.nbfunction;
        ASSERT_GE(before, 1);
        EXPECT_EQ(st.functions[before - 1].inblock, 0);
        // Functions without parameters stand at the start and in the middle, so a wrong step
        // through the shared block would give the wrong parameters to the functions after them.
        const int nbparams[] = {0, 1, 3, 0, 2};
        auto line = [](int i) {
            return i == 2 ? std::string(511, 'x') : "declareexternfunction int,g" + std::to_string(i);
        };
        Image m;
        m.chunk("ZPCH").chunk("VERS").i32(12548).end();
        m.chunk("FUNC").i32(static_cast<int>(std::size(nbparams)));
        for (int i = 0; i < static_cast<int>(std::size(nbparams)); i++) {
            m.i32(2).str("g" + std::to_string(i)).str(line(i)).i32(nbparams[i]);
            for (int k = 0; k < nbparams[i]; k++)
                m.i32(10 + k).i32(-1);
        }
        m.end().end();
        install("h.zph", m.b);
        const int blocks = st.nbfunctionblock;
        ASSERT_EQ(kq_zov_loadprecompiledheader("h.zph"), 1);
        EXPECT_EQ(capture.console, Lines{});
        EXPECT_EQ(st.nbfunctionblock, blocks + 1);
        ASSERT_EQ(st.nbfunction, before + static_cast<int>(std::size(nbparams)));
        for (int i = 0; i < static_cast<int>(std::size(nbparams)); i++) {
            SCOPED_TRACE(i);
            const kq_tzovfunction &f = st.functions[before + i];
            EXPECT_EQ(f.inblock, 1);
            EXPECT_EQ(f.calltype, 2);
            EXPECT_EQ(f.line, line(i));
            ASSERT_EQ(f.nbparam, nbparams[i]);
            for (int k = 0; k < nbparams[i]; k++) {
                EXPECT_EQ(f.params[k].type, 10 + k);
                EXPECT_EQ(f.params[k].typeindex, -1);
            }
        }
        // The script's own declaration is untouched by the header's block.
        EXPECT_STREQ(st.functions[before - 1].line, "declareexternfunction int,kq_place,pos,p,int,n");
        // Ending the compile must also give back the block, not just reset the count of functions.
        kq_zov_free(kq_zov_finishprecompilation());
        EXPECT_EQ(st.nbfunction, 0);
        EXPECT_EQ(st.nbfunctionblock, 0);
        EXPECT_EQ(st.functionblocks, nullptr);
    };
    // Twice: the second time, once the pools the first one made are there,
    // every heap block the compile and the header took is given back.
    int used = 0;
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        // The first round is left out of the measure because it may create pools that stay. From
        // here on, a block still in use after the second round would make the final counts differ.
        if (round == 1)
            used = kq_lowmem_getnbusedblock();
        loadsharedfunctions();
    }
    EXPECT_EQ(kq_lowmem_getnbusedblock(), used);
}

} // namespace
