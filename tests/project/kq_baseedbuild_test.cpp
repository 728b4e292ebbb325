#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseedbasic.h"
#include "kq_baseedbuild.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testbasic.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testidewindow.h"
#include "kq_texteditor.h"
#include "kq_zov.h"
#include "kq_zovcall.h"
#include "kq_zovcompile.h"
#include "kq_zovtools.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

constexpr int32_t compileflag = kq_baseed_basicflagcompile;
constexpr int32_t headerflag = kq_baseed_basicflagprecompiledheader;

// The classes of the incremental fixture: a header with a define, B
// including C, C, and D of another level. No variable is named like a
// define: a define replaces its name in any case, so a "cv" beside CV
// would be the number 3.
const char *const headertext = "define HV,7\n";
const char *const ctext = "define CV,3\n"
                          "dim ctotal,int\n"
                          "label cmain\n"
                          "  add ctotal,HV\n"
                          "  end 0\n";
const char *const btext = "class b\n"
                          "include c.zov\n"
                          "dim bv,int\n"
                          "label bmain\n"
                          "  add bv,CV\n"
                          "  end 0\n";
const char *const dtext = "class d\n"
                          "label dmain\n"
                          "  end 0\n";

class kq_baseedbuildtest : public kq_testproject {
protected:
    void SetUp() override
    {
        kq_testproject::SetUp();
        level = kq_base_new();
        kq_base_setname(level, "Level1");
    }
    void TearDown() override
    {
        while (kq_baseed_getnbbasic() > 0)
            kq_baseed_deletebasic(0);
        if (ptr_tbaseedproject.precompiledheadersize != 0)
            kq_mem_dealloc(ptr_tbaseedproject.precompiledheader);
        kq_base_free(level);
        while (kq_zov_getnbclass() > 0)
            kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
        kq_testproject::TearDown();
    }
    // A class entry with the text and flags; its index.
    int add(const char *name, const char *text, int32_t flags, const char *lvl = "")
    {
        const int n = kq_baseed_insertbasic();
        settext(n, text);
        kq_winbox_texteditorsetname(kq_baseed_getindexedbasic(n), name);
        ptr_tbaseedproject.basic[n].flags = flags;
        kq_baseed_basicsetlevel(n, lvl);
        return n;
    }
    // The stored text replaced the way an edit leaves it: marked.
    static void settext(int n, const std::string &text) { kq_testbasic_settext(n, text); }
    // The classes compiled by one build, by the compiler's save lines.
    int build(kq_tbase *l)
    {
        capture.console.clear();
        kq_baseed_compilebasic(l);
        int saves = 0;
        for (const std::string &line : capture.console)
            saves += line.rfind("Saving executable:", 0) == 0 ? 1 : 0;
        return saves;
    }
    Bytes package() const
    {
        int size = 0;
        uint8_t *bytes = nullptr;
        kq_base_getzoz(level, &size, &bytes);
        return bytes != nullptr ? Bytes(bytes, bytes + size) : Bytes{};
    }
    bool printed(const std::string &line) const
    {
        for (const std::string &l : capture.console)
            if (l == line)
                return true;
        return false;
    }
    int flags(int n) const { return ptr_tbaseedproject.basic[n].flags; }
    static Bytes storedheader()
    {
        const auto *p = static_cast<const uint8_t *>(ptr_tbaseedproject.precompiledheader);
        return Bytes(p, p + ptr_tbaseedproject.precompiledheadersize);
    }
    // The fixture: H, B, C, D in this order.
    void fixture()
    {
        h = add("h.zoh", headertext, headerflag);
        b = add("b.zov", btext, compileflag);
        c = add("c.zov", ctext, compileflag);
        d = add("d.zov", dtext, compileflag, "other");
    }

    kq_tbase *level = nullptr;
    int h = -1, b = -1, c = -1, d = -1;
};

TEST_F(kq_baseedbuildtest, only_what_changed_or_includes_a_change_is_compiled_and_the_rest_is_linked)
{
    fixture();
    EXPECT_EQ(build(level), 2) << "B and C";
    ASSERT_TRUE(printed("Operations done."));
    EXPECT_GT(ptr_tbaseedproject.precompiledheadersize, 0) << "the header is made";
    const Bytes first = package();
    ASSERT_FALSE(first.empty());
    for (int n : {h, b, c, d})
        EXPECT_EQ(flags(n) & kq_baseed_basicflagrecompile, 0) << n;
    EXPECT_EQ(ptr_tbaseedproject.basic[d].objectsize, 0) << "another level's class is not compiled";

    EXPECT_EQ(build(level), 0) << "nothing changed";
    EXPECT_EQ(package(), first) << "the same classes linked give the same package";

    settext(c, std::string(ctext) + "label cmore\n  end 0\n");
    EXPECT_EQ(build(level), 2) << "C and B, which includes it";

    const Bytes header = storedheader();
    settext(h, "define HV,8\n");
    EXPECT_EQ(build(level), 2) << "every class of the build";
    EXPECT_NE(storedheader(), header) << "a new header";
    EXPECT_FALSE(storedheader().empty());
}

TEST_F(kq_baseedbuildtest, the_package_holds_b_and_c_with_their_labels_and_no_d)
{
    fixture();
    build(level);
    const Bytes zoz = package();
    ASSERT_FALSE(zoz.empty());

    kq_filememory_directinstall("level.zoz", zoz.data(), static_cast<int>(zoz.size()));
    kq_tzov *first = kq_zov_load("level.zoz");
    kq_filememory_uninstall("level.zoz");
    ASSERT_NE(first, nullptr);
    // C has no class line of its own: alone it is the unnamed class.
    kq_tzov *cb = kq_zov_getnamedclass("b");
    kq_tzov *cc = kq_zov_getnamedclass("undefinedclass");
    ASSERT_NE(cb, nullptr);
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(kq_zov_getnamedclass("d"), nullptr);
    EXPECT_EQ(kq_zov_getnbclass(), 2);
    // B's label adds the define of C, which it includes; C's label is in
    // both classes.
    kq_zov_execute(cb, kq_zov_getlabeladress(cb, "bmain"), 0, 0.0f, nullptr);
    EXPECT_EQ(kq_zov_getvariableint(kq_zov_getnamedvariable(cb, "bv")), 3);
    EXPECT_GE(kq_zov_getlabeladress(cb, "cmain"), 0);
    EXPECT_GE(kq_zov_getlabeladress(cc, "cmain"), 0);
    EXPECT_LT(kq_zov_getlabeladress(cc, "bmain"), 0);
    kq_zov_freelink(first);
}

// The writer's version word of a package zeroed: the bytes a build stores
// apart from the version that wrote them.
Bytes unversioned(Bytes zoz)
{
    const std::string text(zoz.begin(), zoz.end());
    const size_t at = text.find("VERS");
    if (at != std::string::npos && at + kq_filechunck_headersize + 4 <= zoz.size())
        std::fill_n(zoz.begin() + static_cast<long>(at + kq_filechunck_headersize), 4, 0);
    return zoz;
}

// An incremental build stores the package byte for byte as it always has
// (tests/golden/project/package.zoz), packed at 6 as in the IDE: with the
// options' pack key and outside debug mode.
// Its classes hold no variable: a variable's operand keeps the low word of
// its address, which differs from process to process. inc.zov changed: the
// even classes, which include it, are compiled, the odd ones linked.
TEST_F(kq_baseedbuildtest, an_incremental_build_stores_the_golden_package)
{
    const int inc = add("inc.zov", "define K,3\nlabel shared\n  end K\n", 0);
    for (int i = 0; i < 12; i++) {
        const std::string n = std::to_string(i);
        add(("k" + n + ".zov").c_str(),
            ("class k" + n + "\n" + (i % 2 == 0 ? "include inc.zov\n" : "") + "label k" + n + "main\n  end " + n +
             "\nlabel k" + n + "more\n  end " + (i % 2 == 0 ? "K" : n) + "\n")
                .c_str(),
            compileflag);
    }
    kq_tfield *options = kq_field_new();
    kq_field_insertkey(options, "tolvenar_pack", "0", "int1limit(0,13)");
    kq_sys_setfield(options);
    kq_sys_setdebugmode(0);
    build(level);
    settext(inc, "define K,4\nlabel shared\n  end K\n");
    const int compiled = build(level);
    kq_sys_setdebugmode(kq_sys_debugdefault);
    EXPECT_EQ(kq_sys_getpack(), 0) << "restored";
    kq_sys_setfield(nullptr);
    kq_field_free(options);
    ASSERT_EQ(compiled, 6);
    const Bytes zoz = unversioned(package());
    const std::string path = std::string(KQ_TEST_SOURCE_DIR) + "/golden/project/package.zoz";
    if (std::getenv("KQ_GOLDEN_UPDATE") != nullptr)
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(zoz.data()), static_cast<long>(zoz.size()));
    std::ifstream golden(path, std::ios::binary);
    EXPECT_EQ(zoz, Bytes(std::istreambuf_iterator<char>(golden), {}));
}

// The header's define is in the code of every class built after it: C's
// label adds it, also once H changed and only the classes were rebuilt.
TEST_F(kq_baseedbuildtest, the_headers_define_reaches_the_classes_at_run_time)
{
    fixture();
    for (const char *define : {"7", "8"}) {
        settext(h, std::string("define HV,") + define + "\n");
        build(level);
        ASSERT_TRUE(printed("Operations done.")) << define;
        const Bytes zoz = package();
        kq_filememory_directinstall("level.zoz", zoz.data(), static_cast<int>(zoz.size()));
        kq_tzov *first = kq_zov_load("level.zoz");
        kq_filememory_uninstall("level.zoz");
        ASSERT_NE(first, nullptr) << define;
        kq_tzov *cc = kq_zov_getnamedclass("undefinedclass");
        ASSERT_NE(cc, nullptr) << define;
        const int total = kq_zov_getnamedvariable(cc, "ctotal");
        ASSERT_GE(total, 0) << define;
        kq_zov_execute(cc, kq_zov_getlabeladress(cc, "cmain"), 0, 0.0f, nullptr);
        EXPECT_EQ(kq_zov_getvariableint(total), std::atoi(define));
        kq_zov_freelink(first);
    }
}

TEST_F(kq_baseedbuildtest, a_null_level_builds_only_classes_without_a_level_and_stores_no_package)
{
    fixture();
    kq_baseed_basicsetlevel(c, "level1");
    const int built = build(nullptr);
    EXPECT_EQ(built, 1) << "B alone";
    EXPECT_GT(ptr_tbaseedproject.basic[b].objectsize, 0);
    EXPECT_EQ(ptr_tbaseedproject.basic[c].objectsize, 0);
    EXPECT_TRUE(package().empty());
    // The level's name in any case takes C in.
    EXPECT_EQ(build(level), 1) << "C now";
    EXPECT_GT(ptr_tbaseedproject.basic[c].objectsize, 0);
}

TEST_F(kq_baseedbuildtest, a_syntax_error_stops_the_build_and_keeps_the_package_and_later_flags)
{
    fixture();
    build(level);
    const Bytes before = package();
    settext(b, "class b\nlabel bmain\n  this is no statement\n  end 0\n");
    settext(c, std::string(ctext) + "label cmore\n  end 0\n");
    build(level);
    EXPECT_TRUE(printed("Errors found."));
    EXPECT_FALSE(printed("Operations done."));
    EXPECT_EQ(package(), before);
    EXPECT_NE(flags(b) & kq_baseed_basicflagrecompile, 0);
    EXPECT_NE(flags(c) & kq_baseed_basicflagrecompile, 0) << "after the failed class";
    for (const char *name : {"b.zov", "c.zov", "h.zoh"})
        EXPECT_EQ(kq_filememory_isinstalled(name), 0) << name;
}

TEST_F(kq_baseedbuildtest, include_cycles_end_the_marking_with_a_warning_and_the_build_runs_on)
{
    add("a.zov", "include b.zov\nclass a\nlabel amain\n  end 0\n", compileflag);
    add("b.zov", "include a.zov\nclass b2\nlabel b2main\n  end 0\n", 0);
    add("self.zov", "include SELF.ZOV\nclass s\nlabel smain\n  end 0\n", 0);
    for (int n = 0; n < 3; n++)
        kq_baseed_basicresetflagrecompile(n);
    capture.console.clear();
    EXPECT_EQ(kq_baseed_compilebasicdependency("a.zov"), 0);
    EXPECT_TRUE(printed("kq_baseed_compilebasicdependency() warning: include cycle found: a.zov"));
    EXPECT_EQ(kq_baseed_compilebasicdependency("self.zov"), 0);
    EXPECT_TRUE(printed("kq_baseed_compilebasicdependency() warning: include cycle found: SELF.ZOV"));
    EXPECT_EQ(kq_baseed_compilebasicdependency("none.zov"), 0);
    // A change at the far end of the cycle reaches the class.
    kq_baseed_basicsetflagrecompile(1);
    EXPECT_EQ(kq_baseed_compilebasicdependency("A.ZOV"), 1);
    // The build's own marking stops the same way; what the compiler makes of
    // the cycle is its own report.
    build(level);
    EXPECT_TRUE(printed("kq_baseed_compilebasicdependency() warning: include cycle found: a.zov"));
    EXPECT_TRUE(printed("Errors found.") || printed("Operations done."));
}

TEST_F(kq_baseedbuildtest, under_a_password_the_compiler_reads_plain_text_and_the_store_stays_scrambled)
{
    fixture();
    kq_str_copy(ptr_tbaseedproject.basicpassword, "pw");
    for (int n : {h, b, c, d})
        kq_winbox_texteditorencrypt(kq_baseed_getindexedbasic(n), "pw");
    char *line = nullptr;
    kq_winbox_texteditorgetline(kq_baseed_getindexedbasic(b), &line, nullptr, nullptr, 0);
    const std::string scrambled = line;
    ASSERT_NE(scrambled, "include c.zov");
    EXPECT_EQ(build(level), 2);
    EXPECT_TRUE(printed("Operations done."));
    EXPECT_FALSE(package().empty());
    kq_winbox_texteditorgetline(kq_baseed_getindexedbasic(b), &line, nullptr, nullptr, 0);
    EXPECT_EQ(std::string(line), scrambled);
    // C's change still reaches B through its scrambled include line.
    settext(c, std::string(ctext) + "label cmore\n  end 0\n");
    kq_winbox_texteditorencrypt(kq_baseed_getindexedbasic(c), "pw");
    EXPECT_EQ(build(level), 2);
}

TEST_F(kq_baseedbuildtest, a_zox_class_is_linked_never_compiled_and_recompile_all_compiles_everything)
{
    fixture();
    build(level);
    void *code = kq_mem_copyalloc(ptr_tbaseedproject.basic[c].object, ptr_tbaseedproject.basic[c].objectsize);
    const int size = ptr_tbaseedproject.basic[c].objectsize;
    const int z = add("z.zov", "class z\nthis is no statement\n", compileflag);
    kq_baseed_basicsetzoxname(z, "z.zox");
    kq_baseed_basicsetobject(z, size, code);
    EXPECT_EQ(build(level), 0) << "linked from its object code";
    EXPECT_TRUE(printed("Operations done."));
    EXPECT_EQ(kq_baseed_recompileallbasic(level), 0);
    int saves = 0;
    for (const std::string &l : capture.console)
        saves += l.rfind("Saving executable:", 0) == 0 ? 1 : 0;
    EXPECT_EQ(saves, 2) << "B and C; the zox class has no code left to link";
    EXPECT_EQ(ptr_tbaseedproject.basic[z].objectsize, 0);
}

TEST_F(kq_baseedbuildtest, the_autosave_import_replaces_a_changed_text_before_the_build)
{
    fixture();
    build(level);
    kq_baseed_basicsetflagautosave(c);
    {
        std::ofstream f(dir / "c.zov", std::ios::binary);
        f << ctext << "label cmore\n  end 0";
    }
    EXPECT_EQ(build(level), 2) << "C read anew, and B";
    EXPECT_TRUE(printed("Importing c.zov..."));
    kq_baseed_basicsetflagautosave(b);
    fs::remove(dir / "b.zov");
    build(level);
    EXPECT_TRUE(printed("Warning, file not found!"));
}

} // namespace

namespace {

// Stored object code and a stored header, cut short or with one bit turned,
// go through the build without a fault and leave no block behind.
TEST_F(kq_baseedbuildtest, damaged_stored_object_code_and_header_build_without_a_fault)
{
    fixture();
    build(level);
    const Bytes header = storedheader();
    const auto *c0 = static_cast<const uint8_t *>(ptr_tbaseedproject.basic[c].object);
    const Bytes code(c0, c0 + ptr_tbaseedproject.basic[c].objectsize);
    const int z = add("z.zov", "", compileflag);
    kq_baseed_basicsetzoxname(z, "z.zox");
    // H is unchanged from here, so every build reads the stored header.
    std::vector<std::pair<Bytes, Bytes>> inputs;
    for (size_t cut : {size_t(1), header.size() / 2, header.size() - 1})
        inputs.emplace_back(Bytes(header.begin(), header.begin() + static_cast<long>(cut)), code);
    for (size_t cut : {size_t(1), code.size() / 3, code.size() - 1})
        inputs.emplace_back(header, Bytes(code.begin(), code.begin() + static_cast<long>(cut)));
    for (size_t at = 0; at < 64; at += 3) {
        Bytes h = header, k = code;
        h[at % h.size()] ^= static_cast<uint8_t>(1u << (at % 8));
        k[(at * 7) % k.size()] ^= static_cast<uint8_t>(1u << (at % 8));
        inputs.emplace_back(h, k);
    }
    for (const auto &[h, k] : inputs) {
        kq_mem_dealloc(ptr_tbaseedproject.precompiledheader);
        ptr_tbaseedproject.precompiledheader = kq_mem_copyalloc(h.data(), static_cast<int>(h.size()));
        ptr_tbaseedproject.precompiledheadersize = static_cast<int>(h.size());
        kq_baseed_basicfreeobject(z);
        kq_baseed_basicsetobject(z, static_cast<int>(k.size()), kq_mem_copyalloc(k.data(), static_cast<int>(k.size())));
        kq_baseed_basicsetflagrecompile(b);
        build(level);
        EXPECT_TRUE(printed("Errors found.") || printed("Operations done."));
        while (kq_zov_getnbclass() > 0)
            kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
    }
}

} // namespace

namespace {

// "Insert zoz" answered in the file selector on the null present.
class kq_baseedinsertzozwindow : public kq_testidewindow {
protected:
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        level = kq_base_new();
        kq_base_setzoz(level, 3, static_cast<uint8_t *>(kq_mem_copyalloc("old", 3)));
        std::ofstream(dir / "p.zoz", std::ios::binary) << "PAKFnew";
    }
    void TearDown() override
    {
        kq_base_free(level);
        kq_testidewindow::TearDown();
    }
    std::string package() const
    {
        int size = 0;
        uint8_t *bytes = nullptr;
        kq_base_getzoz(level, &size, &bytes);
        return bytes != nullptr ? std::string(reinterpret_cast<char *>(bytes), static_cast<size_t>(size)) : "";
    }
    kq_tbase *level = nullptr;
};

TEST_F(kq_baseedinsertzozwindow, cancel_keeps_the_package_and_a_chosen_file_replaces_it)
{
    dialog.click(3, kq_testdialog_close(kq_testdialog_fileselector));
    EXPECT_EQ(kq_baseed_insertzoz(level), 0);
    EXPECT_EQ(package(), "old");
    dialog.file(host->framesbegun + 3, 0);
    EXPECT_EQ(kq_baseed_insertzoz(level), 0);
    EXPECT_EQ(package(), "PAKFnew");
    EXPECT_EQ(kq_baseed_insertzoz(nullptr), 0);
}

} // namespace
