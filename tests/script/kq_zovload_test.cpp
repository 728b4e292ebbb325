/*
 * Tests loading compiled classes from files, packs and memory. Most tests build classes, write
 * them with kq_testzov_save, free them, load the file and compare what comes back, including
 * links, variables and console messages. Freeing before loading matters, because a class whose
 * name is already loaded is refused. Classes, variables, stack and link groups live in the shared
 * ptr_tzovcontainer, and several tests check its counts to see that a refused load leaves nothing
 * behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_mem.h"
#include "kq_packfile.h"
#include "kq_plugin.h"
#include "kq_stringarray.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzovclass.h"
#include "kq_texteditor.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"

namespace {

constexpr int idnop = 1;
constexpr int idend = 11;
constexpr int idmov = 20;
constexpr int idadd = 27;
constexpr int idcallc = 77;

// Gives each test a scratch heap and a captured console, plus helpers that build, save and free
// classes.
class kq_zovload : public kq_scratchheaptest {
protected:
    void SetUp() override
    {
        // The heap is set up before the hooks, and TearDown undoes the two in the opposite order.
        kq_scratchheaptest::SetUp();
        hooks = new kq_testhooks(capture);
    }
    void TearDown() override
    {
        // The captured lines are otherwise lost, so a failing test prints them before the cleanup
        // can add more.
        if (HasFailure())
            for (const std::string &l : capture.console)
                std::printf("console: %s\n", l.c_str());
        freeall();
        kq_plugin_callbackfree(); // the registry lives in this test's heap
        // The passphrase is set for the whole process; clearing it keeps one test's phrase out of
        // the next.
        kq_zov_setclasspassphrase(nullptr);
        delete hooks;
        kq_scratchheaptest::TearDown();
    }
    static void freeall()
    {
        // Frees from the end and asks for the count again each time, so it stays right if a call
        // removes more than one class.
        while (kq_zov_getnbclass() > 0)
            kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
    }
    bool printed(const std::string &line) const
    {
        for (const std::string &l : capture.console)
            if (l == line)
                return true;
        return false;
    }
    // Counts whole lines that are equal, for tests where a message must come exactly once or not
    // at all.
    int count(const std::string &line) const
    {
        int n = 0;
        for (const std::string &l : capture.console)
            n += l == line ? 1 : 0;
        return n;
    }
    // A small class with one of everything the file holds.
    static kq_tzov *sample(const char *name)
    {
        kq_ttestzovclass s;
        s.name = name;
        // The variable is declared with the class prefix while the code just says v, which finds
        // it as the class's own. Running the class gives 40 + 2 = 42 in place of the initial -5,
        // so a run can be told from a load.
        std::string v = std::string(name) + "::v";
        s.code = {{idmov, {"v", "40"}}, {idadd, {"v", "2"}}, {idnop, {"start"}}, {idend, {"0"}}};
        s.labels = {{"start", 0}};
        s.strings = {{"s", "text"}};
        s.data = {{"d", {1, -2}}};
        s.bytes = {{"b", "xyz"}};
        // One variable of each type 0, 1 and 2. In an empty container they get the indexes 384,
        // 385 and 386, which makes the total 387.
        s.variables = {{v, 0, -5}, {std::string(name) + "::f", 1, 3}, {std::string(name) + "::p", 2, -7}};
        kq_tzov *cls = kq_testzov_build(s);
        // Links the class before it is saved, so that the file holds resolved kinds.
        kq_zov_compilesetallreference();
        return cls;
    }
    // Writes one sample per name into a single file and frees them again, leaving only the file.
    // skip names a child chunk to leave out, and version is the number written for each class.
    static std::string save(const char *file, const std::vector<const char *> &names, int version = 12548,
                            const char *skip = nullptr)
    {
        std::vector<kq_tzov *> classes;
        for (const char *n : names)
            classes.push_back(sample(n));
        std::string path = kq_testzov_tmp(file);
        kq_testzov_save(path.c_str(), classes, version, skip);
        // Without this the following load would meet its own classes under the same names.
        freeall();
        return path;
    }
    // Copies the file into a vector and gives the loader's buffer back through kq_mem_dealloc, so
    // the caller owns nothing but the vector.
    static std::vector<uint8_t> bytesof(const std::string &path)
    {
        void *p = nullptr;
        int n = kq_file_load(path.c_str(), &p);
        std::vector<uint8_t> v(static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + n);
        kq_mem_dealloc(p);
        return v;
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

// Saves a class compiled from source, loads it and runs it. $d1 is variable 3 and must reach 40 +
// 2 = 42, and $f2 is variable 7.
TEST_F(kq_zovload, a_loaded_class_runs_like_its_compiled_twin)
{
    const std::string text = "mov $d1,40\nadd $d1,2\nmov $f2,1.5\n";
    const std::string source = kq_testzov_tmp("twin.zov");
    kq_file_save(source.c_str(), text.data(), static_cast<int>(text.size()));
    kq_tzov *compiled = kq_zov_compile(source.c_str());
    ASSERT_NE(compiled, nullptr);
    const std::string path = kq_testzov_tmp("twin.zoo");
    kq_testzov_save(path.c_str(), {compiled});
    // The ids are copied out because the compiled class is freed before the loaded one exists.
    std::vector<int> ids;
    for (int a = 0; a < compiled->nbinstruction; a++)
        ids.push_back(compiled->instructions[a].id);
    freeall();

    kq_tzov *cls = kq_zov_compile(path.c_str()); // a class file loads first
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->name, "undefinedclass");
    // Bits 1 and 2 mean linked and resolved. Bit 4 is set for a class from an encrypted pack and
    // has to be clear here.
    EXPECT_EQ(cls->flags & 7u, 3u);
    ASSERT_EQ(cls->nbinstruction, static_cast<int>(ids.size()));
    for (int a = 0; a < cls->nbinstruction; a++) {
        EXPECT_EQ(cls->instructions[a].id, ids[a]);
        EXPECT_NE(cls->instructions[a].handler, nullptr);
    }
    // The block of operands starts with those of the first instruction.
    EXPECT_EQ(cls->operandblock, cls->instructions[0].operand);
    ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
    EXPECT_EQ(kq_zov_getvariableint(3), 42);
    EXPECT_EQ(kq_zov_getvariablefloat(7), 1.5f);
}

TEST_F(kq_zovload, values_tables_and_variables_come_back)
{
    const std::string path = save("one.zoo", {"one"});
    kq_tzov *cls = kq_zov_load(path.c_str());
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->name, "one");
    ASSERT_EQ(cls->nbvariable, 3);
    kq_tzovcontainer &c = ptr_tzovcontainer;
    // 384 built-in variables and the three of the sample.
    EXPECT_EQ(c.nbvariable, 387);
    EXPECT_STREQ(kq_zov_getvariablename(384), "one::v");
    EXPECT_EQ(c.variables[384].value.l, -5); // sign-extended into the cell
    EXPECT_EQ(c.variables[385].value.f, 3.0f);
    EXPECT_EQ(c.variables[386].value.l, -7);
    ASSERT_EQ(cls->nbdatacell, 2);
    EXPECT_EQ(cls->datacells[1].l, -2);
    EXPECT_STREQ(cls->stringdata, "text");
    const kq_tzovoperand *op = cls->instructions[0].operand;
    EXPECT_EQ(op[0].kind, 384);
    // The address must be that of the cell in today's table, since the one from the time of saving
    // is worthless after a load.
    EXPECT_EQ(op[0].l, reinterpret_cast<long>(&c.variables[384].value));
    EXPECT_EQ(cls->instructions[2].operand[0].l, reinterpret_cast<long>(cls->instructions));
    ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
    EXPECT_EQ(kq_zov_getvariableint(384), 42);
    // The symbol's two user fields hold its place in the code: row 0, operand 1, the "40" of the
    // first mov.
    EXPECT_EQ(kq_stringarray_getuservalue(cls->symbols, op[1].symbol), 0);
    EXPECT_EQ(kq_stringarray_getuserid(cls->symbols, op[1].symbol), 1);
}

// The references run both ways, a to b and b to a, and also forward from b to c. They can be
// resolved only when all three classes are in memory, so neither building nor loading may link one
// class at a time.
TEST_F(kq_zovload, three_chunks_are_one_group_with_references_between_them)
{
    kq_ttestzovclass a, b, c;
    a.name = "a";
    a.code = {{idnop, {"b::lb"}}, {idend, {"0"}}};
    b.name = "b";
    b.code = {{idnop, {"a::la"}}, {idnop, {"c::lc"}}, {idend, {"0"}}};
    b.labels = {{"lb", 1}};
    c.name = "c";
    c.code = {{idend, {"0"}}};
    c.labels = {{"lc", 0}};
    a.labels = {{"la", 1}};
    // All three are built before the linking call, so that each finds the labels of the others.
    std::vector<kq_tzov *> all = {kq_testzov_build(a), kq_testzov_build(b), kq_testzov_build(c)};
    kq_zov_compilesetallreference();
    std::string path = kq_testzov_tmp("linked.zox");
    kq_testzov_save(path.c_str(), all);
    freeall();

    kq_tzov *first = kq_zov_load(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "a");
    ASSERT_EQ(kq_zov_getnbclass(), 3);
    EXPECT_EQ(ptr_tzovcontainer.nblinkgroup, 1);
    EXPECT_EQ(kq_zov_getnblink(first), 3);
    kq_tzov *lb = kq_zov_getlink(first, 1);
    kq_tzov *lc = kq_zov_getlink(first, 2);
    EXPECT_EQ(first->instructions[0].operand[0].kind, -11);
    // Label lb has address 1, so the operand points at the second instruction of class b as it was
    // loaded.
    EXPECT_EQ(first->instructions[0].operand[0].l, reinterpret_cast<long>(lb->instructions + 1));
    EXPECT_EQ(lb->instructions[0].operand[0].l, reinterpret_cast<long>(first->instructions + 1));
    EXPECT_EQ(lb->instructions[1].operand[0].l, reinterpret_cast<long>(lc->instructions));
    // Freeing the group through its first class takes the other two along.
    kq_zov_freelink(first);
    EXPECT_EQ(kq_zov_getnbclass(), 0);
}

// Three written versions load with the same result. Then a mixed file shows that a version that is
// too old is skipped, while one that is too new ends the load.
TEST_F(kq_zovload, versions_by_the_writer)
{
    for (int version : {6226, 8000, 12548}) {
        SCOPED_TRACE(version);
        std::string path = save("version.zoo", {"versioned"}, version);
        kq_tzov *cls = kq_zov_load(path.c_str());
        ASSERT_NE(cls, nullptr);
        EXPECT_STREQ(cls->name, "versioned");
        EXPECT_EQ(cls->nbinstruction, 4);
        freeall();
    }
    // Too old: refused, the search goes on.
    std::vector<kq_tzov *> pair = {sample("old"), sample("new")};
    std::string path = kq_testzov_tmp("mixed.zoo");
    int file = -1;
    kq_file_kill(path.c_str());
    kq_file_open(path.c_str(), &file, 0);
    kq_testzov_writeclass(file, pair[0], 6000);
    kq_testzov_writeclass(file, pair[1], 12548);
    kq_testzov_writeclass(file, pair[0], 12549);
    // This chunk has a good version, but it stands after the newer one and so must not be loaded.
    // A count of one class below proves that the load really stopped.
    kq_testzov_writeclass(file, pair[0], 12548);
    kq_file_close(file);
    // The pair was needed for writing only. Left alive, its names would get the loaded classes
    // refused.
    freeall();
    capture.console.clear();
    kq_tzov *cls = kq_zov_load(path.c_str());
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->name, "new");
    EXPECT_EQ(kq_zov_getnbclass(), 1); // the newer one stopped the load
    EXPECT_TRUE(printed("kq_zov_loadchunck() error: wrong version found, class: old"));
    EXPECT_TRUE(printed("kq_zov_loadchunck() error: newer version found:old"));
    freeall();
    path = save("newer.zoo", {"newer"}, 12549);
    EXPECT_EQ(kq_zov_load(path.c_str()), nullptr);
    // Even the built-in variables are gone, so a load that yields no class leaves the container as
    // empty as before it.
    EXPECT_EQ(ptr_tzovcontainer.nbvariable, 0);
    EXPECT_EQ(ptr_tzovcontainer.nblinkgroup, 0);
}

TEST_F(kq_zovload, a_missing_child_stops_and_keeps_the_earlier_classes)
{
    std::vector<kq_tzov *> pair = {sample("good"), sample("bad")};
    const std::string path = kq_testzov_tmp("missing.zoo");
    int file = -1;
    kq_file_kill(path.c_str());
    kq_file_open(path.c_str(), &file, 0);
    kq_testzov_writeclass(file, pair[0], 12548);
    // The second class is written without its NVAR child, after a complete first one in the same
    // file.
    kq_testzov_writeclass(file, pair[1], 12548, "NVAR");
    kq_file_close(file);
    freeall();
    kq_tzov *cls = kq_zov_load(path.c_str());
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->name, "good");
    EXPECT_EQ(kq_zov_getnbclass(), 1);
    // 384 + 3: the variables of the good class alone, with none left from the one that failed.
    EXPECT_EQ(ptr_tzovcontainer.nbvariable, 387);
    EXPECT_TRUE(printed("kq_zov_loadchunck() error: [NVAR] not found!"));
    EXPECT_TRUE(printed("Internal error"));
    freeall();

    // A file with just one class has nothing earlier to keep, so here the same kind of failure
    // returns null.
    for (const char *tag : {"NSTK", "LABE", "KYWD", "DATB"}) {
        SCOPED_TRACE(tag);
        capture.console.clear();
        std::string p = save("missing1.zoo", {"x"}, 12548, tag);
        EXPECT_EQ(kq_zov_load(p.c_str()), nullptr);
        // Leaving out NSTK is reported under the name NSTD; the other tags are reported as they
        // are.
        EXPECT_TRUE(printed(std::string("kq_zov_loadchunck() error: [") + (std::strcmp(tag, "NSTK") == 0 ? "NSTD" : tag) +
                            "] not found!"));
        EXPECT_EQ(ptr_tzovcontainer.nbvariable, 0);
    }
    // An old file gives the data stack in NSTK: its absence names NSTD too.
    capture.console.clear();
    std::string p = save("missing2.zoo", {"x"}, 8000, "NSTK");
    EXPECT_EQ(kq_zov_load(p.c_str()), nullptr);
    EXPECT_TRUE(printed("kq_zov_loadchunck() error: [NSTD] not found!"));
    // A new one without NSTD.
    capture.console.clear();
    p = save("missing3.zoo", {"x"}, 12548, "NSTD");
    EXPECT_EQ(kq_zov_load(p.c_str()), nullptr);
    EXPECT_TRUE(printed("kq_zov_loadchunck() error: [NSTD] not found!"));
}

// A source with two lines comes back with two lines. A source without lines comes back as a null
// pointer and not as an empty document, so code that reads source has to check for null.
TEST_F(kq_zovload, the_source_document_and_an_empty_one)
{
    kq_tzov *a = sample("withsource");
    a->source = kq_winbox_texteditornew();
    kq_winbox_texteditorinsertline(a->source, "mov v,40", 0, -1, -1);
    kq_winbox_texteditorinsertline(a->source, "add v,2", 0, -1, -1);
    kq_tzov *b = sample("emptysource");
    b->source = kq_winbox_texteditornew();
    const std::string path = kq_testzov_tmp("source.zoo");
    kq_testzov_save(path.c_str(), {a, b});
    freeall();
    kq_tzov *cls = kq_zov_load(path.c_str());
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(cls->source, nullptr);
    EXPECT_EQ(cls->source->nbline, 2);
    // Link 0 is the returned class itself, so index 1 is the second class of the file.
    kq_tzov *empty = kq_zov_getlink(cls, 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->source, nullptr);
}

// The second load meets its own class name and is refused. The first class, its link group and its
// variables must stay untouched.
TEST_F(kq_zovload, the_same_file_twice)
{
    const std::string path = save("twice.zoo", {"twice"});
    kq_tzov *cls = kq_zov_load(path.c_str());
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(kq_zov_load(path.c_str()), nullptr);
    EXPECT_TRUE(printed("kq_zov::loadchunck() error: an other class with same name allready exist:twice"));
    EXPECT_EQ(kq_zov_getnbclass(), 1);
    EXPECT_EQ(ptr_tzovcontainer.nblinkgroup, 1);
    EXPECT_EQ(ptr_tzovcontainer.nbvariable, 387);
}

// Each case spoils one value in a built class before it is saved, and the loader has to refuse the
// whole class and name the table at fault.
TEST_F(kq_zovload, values_outside_their_tables_refuse_the_class)
{
    struct damage {
        const char *report;
        void (*apply)(kq_tzov *);
    };
    // The sample has 4 rows, a 4 character string and 2 data cells, so label address 5, string
    // offset 6 and data offset 3 all lie outside. Id 78 has no handler, and kind -18 is one below
    // the -17 of a call's label.
    const damage cases[] = {
        {"[KYWD] damaged!", [](kq_tzov *c) { c->instructions[0].id = 78; }},
        {"[KYWD] damaged!", [](kq_tzov *c) { c->instructions[1].nboperand = 1; }},
        {"[KYWT] damaged!", [](kq_tzov *c) { c->instructions[0].operand[1].symbol = 999; }},
        {"[KYWD] damaged!", [](kq_tzov *c) { c->instructions[0].operand[1].kind = 3; }},
        {"[KYWD] damaged!", [](kq_tzov *c) { c->instructions[2].operand[0].i = 99; }},
        {"[KYWD] damaged!", [](kq_tzov *c) { c->instructions[2].operand[0].kind = -18; }},
        {"[LABE] damaged!", [](kq_tzov *c) { c->labels[0].address = 5; }},
        {"[TABS] damaged!", [](kq_tzov *c) { c->strings[0] = 6; }},
        {"[TABL] damaged!", [](kq_tzov *c) { c->data[0] = 3; }},
        {"[TABB] damaged!", [](kq_tzov *c) { c->bytes[0] = -1; }},
    };
    for (const damage &d : cases) {
        SCOPED_TRACE(d.report);
        kq_tzov *cls = sample("hurt");
        d.apply(cls);
        std::string path = kq_testzov_tmp("hurt.zoo");
        kq_testzov_save(path.c_str(), {cls});
        // One case lowers this count on the live class. It is put back to the built value before
        // the class is freed, which does no harm in the other cases.
        cls->instructions[1].nboperand = 2;
        freeall();
        capture.console.clear();
        EXPECT_EQ(kq_zov_load(path.c_str()), nullptr);
        EXPECT_TRUE(printed(std::string("kq_zov_loadchunck() error: ") + d.report));
        EXPECT_EQ(kq_zov_getnbclass(), 0);
    }
}

// Covers a class file inside a plain pack, inside an encrypted one and inside packs nested to
// different depths.
TEST_F(kq_zovload, plain_encrypted_and_nested_packs)
{
    const std::string path = save("packed.zoo", {"packed"});
    std::vector<uint8_t> raw = bytesof(path);
    const std::string phrase = "abcdefghijklmnopqrstuvwxyz0123456789abcdefgh";
    kq_zov_setclasspassphrase(phrase.c_str());
    const std::string plain = kq_testzov_tmp("packed.zoz");
    const std::string coded = kq_testzov_tmp("packed.zoc");
    kq_packfile_save(plain.c_str(), "packed.zoo", raw.data(), 2, static_cast<int>(raw.size()), "", 0);
    kq_packfile_save(coded.c_str(), "packed.zoo", raw.data(), 2, static_cast<int>(raw.size()), phrase.c_str(), 2);

    kq_tzov *cls = kq_zov_load(plain.c_str());
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->name, "packed");
    // The plain pack loads although a passphrase is set, and the class is not marked as encrypted.
    EXPECT_EQ(cls->flags & 4u, 0u);
    freeall();
    cls = kq_zov_load(coded.c_str());
    ASSERT_NE(cls, nullptr);
    // All three bits: linked, resolved and from an encrypted pack.
    EXPECT_EQ(cls->flags & 7u, 7u);
    freeall();
    // Another phrase must make the load fail cleanly, with no class left. The right one is put
    // back afterwards.
    kq_zov_setclasspassphrase("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz");
    EXPECT_EQ(kq_zov_load(coded.c_str()), nullptr);
    EXPECT_EQ(kq_zov_getnbclass(), 0);
    kq_zov_setclasspassphrase(phrase.c_str());

    // Packs inside packs: four deep load, five do not.
    std::string inner = plain;
    for (int depth = 2; depth <= 5; depth++) {
        std::vector<uint8_t> bytes = bytesof(inner);
        std::string outer = kq_testzov_tmp(("nested" + std::to_string(depth) + ".zoz").c_str());
        kq_packfile_save(outer.c_str(), "inner", bytes.data(), 1, static_cast<int>(bytes.size()), "", 0);
        // Each round wraps the pack of the round before. plain counts as depth 1, so the file
        // written in round 4 is four packs deep and still loads, and the one from round 5 does
        // not.
        inner = outer;
        SCOPED_TRACE(depth);
        cls = kq_zov_load(outer.c_str());
        if (depth <= kq_zov_maxpackdepth) {
            ASSERT_NE(cls, nullptr);
            EXPECT_STREQ(cls->name, "packed");
        } else {
            EXPECT_EQ(cls, nullptr);
        }
        freeall();
    }
    // A file that does not exist gives null as well.
    EXPECT_EQ(kq_zov_load(kq_testzov_tmp("none.zoo").c_str()), nullptr);
}

// The module of the import test.
kq_tzov *seenclass = nullptr;
std::string seenname;
// Starts at a value that is no phase, so the 1 expected later can come only from a call of
// testimport.
int seenphase = -1;
int bound()
{
    return 77;
}
// The cast gives kq_zov_bind the exact function type it has to bind.
const kq_tzovbinding testtable[] = {kq_zov_bind("kq_test_bound", static_cast<kq_tzovintfunction>(bound))};

// Stands in for a module's import callback. It notes the class, the module name and the phase it
// was asked for, then offers its one binding under its own module name. A later call overwrites
// the notes of an earlier one.
int testimport()
{
    seenclass = static_cast<kq_tzov *>(kq_plugin_callbackgetvoidparameter(0));
    // Copied into a string, so the test can still read it after the load has ended.
    seenname = static_cast<const char *>(kq_plugin_callbackgetvoidparameter(1));
    seenphase = kq_plugin_callbackgetintparameter(2);
    return kq_zov_importmodule("tolvenarkq.kq_test", testtable, 1);
}

// Loads the same file twice, first without and then with an import callback, to show that a
// missing module is only a warning while a present one fills in the native's address.
TEST_F(kq_zovload, import_phase_one_binds_the_natives)
{
    kq_ttestzovclass s;
    s.name = "importer";
    s.code = {{idcallc, {"kq_test_bound"}}, {idend, {"0"}}};
    s.imports = {"tolvenarkq.kq_test", "other.module"};
    kq_tzov *built = kq_testzov_build(s);
    kq_zov_compilesetallreference();
    const std::string path = kq_testzov_tmp("import.zoo");
    kq_testzov_save(path.c_str(), {built});
    freeall();

    // No callback at all: one warning per name.
    capture.console.clear();
    kq_tzov *cls = kq_zov_load(path.c_str());
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(count("kq_zov_processimport() warning: import not found:tolvenarkq.kq_test"), 1);
    EXPECT_EQ(count("kq_zov_processimport() warning: import not found:other.module"), 1);
    // The class loads all the same, but its native has no address, so this first copy is not
    // executed.
    EXPECT_EQ(cls->instructions[0].operand[0].l, 0);
    freeall();

    kq_tplugincallback *entry =
        kq_plugin_callbackinsert(kq_zov_importcbname, reinterpret_cast<kq_tpluginfunction>(testimport), 1);
    capture.console.clear();
    cls = kq_zov_load(path.c_str());
    // Deleted before the asserts, because a failing ASSERT leaves the function at once and would
    // keep the entry registered.
    kq_plugin_callbackdelete(entry);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(seenclass, cls);
    EXPECT_EQ(seenname, "other.module"); // the last name asked
    EXPECT_EQ(seenphase, 1);
    EXPECT_EQ(count("kq_zov_processimport() warning: import not found:other.module"), 0);
    const kq_tzovoperand &target = cls->instructions[0].operand[0];
    EXPECT_EQ(target.kind, -15);
    // The address is stored in the operand during the load, which is why the run below works with
    // the callback already deleted.
    EXPECT_EQ(target.l, reinterpret_cast<long>(&bound));
    ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
}

TEST_F(kq_zovload, truncated_and_flipped_files_never_crash_or_leak)
{
    const std::string path = save("fuzz.zoo", {"f1", "f2"});
    const std::vector<uint8_t> good = bytesof(path);
    // Loads one damaged input from memory and cleans up. The result is ignored, since a damaged
    // file may still load. The entry is uninstalled while the bytes it was made from are still
    // alive.
    auto attempt = [&](const std::vector<uint8_t> &bytes) {
        kq_filememory_directinstall("fuzzed.zoo", bytes.data(), static_cast<int>(bytes.size()));
        kq_zov_load("fuzzed.zoo");
        kq_filememory_uninstall("fuzzed.zoo");
        freeall();
    };
    auto everyinput = [&] {
        // Tries each prefix up to 16 bytes and then takes steps that grow with the length, about a
        // sixteenth each time. The start of the file is covered closely without loading every
        // possible length.
        for (size_t n = 0; n < good.size(); n += 1 + n / 16)
            attempt(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
        // Made anew in each pass with a fixed seed, so both passes flip the same bits. The block
        // counts can be compared only because of that.
        std::mt19937 random(12548);
        for (int round = 0; round < 300; round++) {
            std::vector<uint8_t> bytes = good;
            // One to four flips, depending on the round.
            for (int k = 0; k < 1 + round % 4; k++)
                bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            attempt(bytes);
        }
    };
    // The first pass grows the console's and the layers' own tables; a
    // second one over the same inputs must not keep a single block more.
    everyinput();
    int before = liveblocks();
    everyinput();
    // With no class left the variables, link groups and stack must be gone too, whichever input
    // came last.
    EXPECT_EQ(kq_zov_getnbclass(), 0);
    EXPECT_EQ(ptr_tzovcontainer.nbvariable, 0);
    EXPECT_EQ(ptr_tzovcontainer.nblinkgroup, 0);
    EXPECT_EQ(ptr_tzovcontainer.stack, nullptr);
    EXPECT_EQ(liveblocks(), before);
}

// Keeps the stored fuzz inputs valid: each must load, link and run. The path is built from
// KQ_TEST_SOURCE_DIR, so the test does not depend on the folder it is started from.
TEST_F(kq_zovload, the_fuzz_seeds_load)
{
    const std::string dir = std::string(KQ_TEST_SOURCE_DIR) + "/../fuzz/corpus/kq_zov_fuzz/";
    struct seedcase {
        const char *file;
        const char *name;
        int classes;
    };
    // File, name of the first class and size of its link group. The packed seed holds a class with
    // the same name as the plain one, so they are loaded one at a time.
    for (const seedcase &c : {seedcase{"seed-class", "seed", 1}, seedcase{"seed-linked", "first", 3},
                              seedcase{"seed-packed", "seed", 1}}) {
        SCOPED_TRACE(c.file);
        kq_tzov *cls = kq_zov_load((dir + c.file).c_str());
        ASSERT_NE(cls, nullptr);
        EXPECT_STREQ(cls->name, c.name);
        EXPECT_EQ(kq_zov_getnblink(cls), c.classes);
        // The second and third rows have to refer to a label and to a string of their own class,
        // so the seeds lead the loader through both tables.
        EXPECT_EQ(cls->instructions[1].operand[0].kind, -4);
        EXPECT_EQ(cls->instructions[2].operand[0].kind, -8);
        ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
        // Index 384 is the first variable after the built-in ones, and running the seed must leave
        // 40 in it.
        EXPECT_EQ(kq_zov_getvariableint(384), 40);
        freeall();
    }
}

} // namespace
