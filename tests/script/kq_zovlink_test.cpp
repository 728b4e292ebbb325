/*
 * Tests the pass that turns the operand texts of a class into kinds, numbers and addresses. A test
 * describes a class in a kq_ttestzovclass, builds it with kq_testzov_build, runs a linking call
 * and reads the outcome back from cls->instructions. Classes and variables land in the shared
 * ptr_tzovcontainer, so classes that others refer to are built before the pass, and expected
 * addresses are taken from the container's tables at the moment of the check. Numbers are compared
 * with the plain number readers, and const names with the string table's own search.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kq_file.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzovclass.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovexec.h"

namespace {

// Row ids are written out as numbers and must fit the handler table: a row with id 1 has to end up
// with kq_zov_execnop as its handler.
constexpr int idnop = 1;
constexpr int idcallzov = 5;
constexpr int idmov = 20;
constexpr int idcallc = 77;

class kq_zovlink : public kq_testzovclasses {};

// An operand keeps only the index of its text. The returned pointer leads into the class's own
// symbol list, so it can also be compared with an address stored in an operand.
const char *symbolof(kq_tzov *cls, const kq_tzovoperand &op)
{
    return kq_stringarray_getstring(cls->symbols, op.symbol);
}

// Operands store addresses in their long field l, so the tests need a long as wide as a pointer.
long addr(const void *p)
{
    return reinterpret_cast<long>(p);
}

// Each text becomes the single operand of one nop row, in order, so row k of the expected table
// describes instruction k. A new text needs its expected row at the same position.
TEST_F(kq_zovlink, every_operand_kind_from_its_text)
{
    // This class is there to be referred to from outside. It is built before the pass runs, so the
    // b:: texts find its label, string, data and byte tables.
    kq_ttestzovclass b;
    b.name = "b";
    b.code = {{idnop, {}}, {idnop, {}}};
    b.labels = {{"start", 1}};
    b.strings = {{"bs", "other"}};
    b.data = {{"bt", {7, 8}}};
    b.bytes = {{"bb", "xy"}};
    kq_tzov *clsb = kq_testzov_build(b);

    const std::vector<std::string> texts = {"12",     "2.5",   "2.0",      "-1.5",     "",         "string::hi",
                                            "this",   "s1",    "d1",       "b1",       "x",        "a::x",
                                            "class::b", "b::start", "b::bs", "b::bt",  "b::bb",    "sizeof::void",
                                            "sizeof::long", "start", "nothing", "y"};
    kq_ttestzovclass a;
    a.name = "a";
    for (const std::string &t : texts)
        a.code.push_back({idnop, {t}});
    // These two rows follow the 22 texts and sit at indexes 22 and 23. They show that the row's
    // id, and not just the text, decides how an operand is read.
    a.code.push_back({idcallc, {"kq_test_native"}});
    a.code.push_back({idcallzov, {"b", "b::start"}});
    a.labels = {{"start", 0}};
    a.strings = {{"s1", "hello"}};
    a.data = {{"d1", {5, 6}}};
    a.bytes = {{"b1", "zz"}};
    // The name x exists both bare and with the class prefix, to show which one wins. The third
    // variable is declared with type 3, above the largest type that is kept.
    a.variables = {{"x", 0, 1}, {"a::x", 0, 2}, {"y", 3, 0}};
    kq_tzov *cls = kq_testzov_build(a);
    ASSERT_EQ(kq_zov_compilesetreference(cls), 0);

    kq_tzovcontainer &c = ptr_tzovcontainer;
    // The first variable declared here has index 384, so the bare x is 384 and a::x is 385.
    // Getting 385 for "x" means the class's own variable goes before the global one.
    int ax = kq_zov_getnamedvariable(cls, "x");
    ASSERT_EQ(ax, 385);
    auto *ins = cls->instructions;
    struct expect {
        int kind;
        int i;
        float f;
        long l;
    };
    // For a variable the kind is its index, i is its type, f is the index as a float and l is the
    // address of its value. So y gives 386, 2 and 386.0. Negative kinds mark everything else.
    // "2.0" is a float (-2) while "-1.5" stays -1, although its f still holds -1.5.
    const expect rows[] = {
        {-1, 12, 12.0f, 12},
        {-2, 2, 2.5f, 2},
        {-2, 2, 2.0f, 2},
        {-1, -1, -1.5f, -1},
        {-1, 0, 0.0f, 0},
        {-5, 0, 0.0f, 0}, // addresses checked below
        {-6, 0, 0.0f, addr(cls)},
        {-8, 0, 0.0f, addr(cls->stringdata)},
        {-7, 0, 0.0f, addr(cls->datacells)},
        {-9, 0, 0.0f, addr(cls->bytedata)},
        {ax, 0, static_cast<float>(ax), addr(&c.variables[ax].value)},
        {ax, 0, static_cast<float>(ax), addr(&c.variables[ax].value)},
        {-10, 0, 0.0f, addr(clsb)},
        {-11, 1, 1.0f, addr(clsb->instructions + 1)},
        {-12, 0, 0.0f, addr(clsb->stringdata)},
        {-13, 0, 0.0f, addr(clsb->datacells)},
        {-14, 0, 0.0f, addr(clsb->bytedata)},
        {-1, 8, 8.0f, 8},
        {-1, 8, 8.0f, 8},
        {-4, 0, 0.0f, addr(cls->instructions)},
        {-1, 0, 0.0f, 0},
        {386, 2, 386.0f, addr(&c.variables[386].value)},
    };
    for (size_t k = 0; k < std::size(rows); k++) {
        const kq_tzovoperand &op = ins[k].operand[0];
        SCOPED_TRACE(texts[k]);
        EXPECT_EQ(op.kind, rows[k].kind);
        // The string:: row has no fixed address in the table, so l is compared with itself here
        // and checked properly after the loop.
        EXPECT_EQ(op.l, rows[k].l == 0 && rows[k].kind == -5 ? op.l : rows[k].l);
        // For string::, this and class:: operands i and f are left unchecked; their result is the
        // address in l.
        if (rows[k].kind != -6 && rows[k].kind != -10 && rows[k].kind != -5) {
            EXPECT_EQ(op.i, rows[k].i);
            EXPECT_EQ(op.f, rows[k].f);
        }
    }
    const kq_tzovoperand &hi = ins[5].operand[0];
    // The address points into the symbol text itself, just past the 8 characters of "string::", so
    // the symbol list has to stay in place as long as the operand is used.
    EXPECT_EQ(hi.l, addr(symbolof(cls, hi) + 8));
    EXPECT_STREQ(reinterpret_cast<const char *>(hi.l), "hi");
    EXPECT_EQ(c.variables[386].type, 2); // a type above 2 becomes 2
    EXPECT_EQ(ins[0].handler, &kq_zov_execnop);

    const kq_tzovoperand &native = ins[texts.size()].operand[0];
    // No binding exists for this name, so the operand is still marked as a native but carries -1
    // in i and f and a null address.
    EXPECT_EQ(native.kind, -15);
    EXPECT_EQ(native.i, -1);
    EXPECT_EQ(native.f, -1.0f);
    EXPECT_EQ(native.l, 0);
    const kq_tzovoperand *call = ins[texts.size() + 1].operand;
    // In a call row the class name gives -16 and the label -17, where a nop row gives -10 for
    // class::b and -11 for the same b::start. The addresses are the same in both.
    EXPECT_EQ(call[0].kind, -16);
    EXPECT_EQ(call[0].l, addr(clsb));
    EXPECT_EQ(call[1].kind, -17);
    EXPECT_EQ(call[1].i, 1);
    EXPECT_EQ(call[1].l, addr(clsb->instructions + 1));
}

// The pass reads a number text once; the readers are what it must agree
// with, in every notation the compiler takes and past their 511 characters.
const std::vector<std::string> &numbertexts()
{
    // The values sit on both sides of 2^31, 2^32 and 2^63, and 16777217 is the first whole number
    // a float cannot hold. The long texts have 510, 511, 520 and 512 characters; in the last one
    // the point is character 511 and the 5 falls just past it.
    static const std::vector<std::string> texts = {
        "0", "7", "007", "123", "2147483647", "2147483648", "4294967295", "4294967296", "4294967297",
        "9223372036854775807", "9223372036854775808", "18446744073709551617", "99999999999999999999999",
        "16777217", "16777216", "123456789", "2.5", "2.0", "0.1", "3.14159265", "1.", "1.2.3", "-1.5", "-7",
        "-0", "-", "-x", "-0x10", "-0b11", "0x1F", "0X1f", "0xffffffff", "0x100000000", "0b101", "0B11",
        "0b11e2", "0b1e-1", "0x", "0b", "1e3", "2.5e2", "1e-2", "1E40", "9e", "12abc", "12 ", "1.5x",
        "1.1234567891", "4294967296.5", "1e10", std::string(510, '9'), std::string(511, '7'),
        std::string(520, '3'), "1" + std::string(509, '0') + ".5"};
    return texts;
}

// Texts no name step answers (no global, label, table or class by the
// name): with the class marked resolved but not linked they keep the
// values they were read with.
const std::vector<std::string> &unnamedtexts()
{
    static const std::vector<std::string> texts = {"+7", "+1.5", "~7", "~0x10", "~1.5", ".5", ".", "+", "~",
                                                   "e5", "E2", "x9", "zz0x12", "q0b101", "w0x", "k.5",
                                                   "_1e3", "p+3", "@1"};
    return texts;
}

// The four operand fields a number text decides, in the order expectreaders compares them.
struct kq_tnumbercase {
    int kind;
    int i;
    float f;
    long l;
};

// Builds the expected operand from the single readers. A text that starts with a digit and has a
// point is a float whatever its value, so "2.0" gives -2 even though 2 would hold it.
kq_tnumbercase readersof(const std::string &t)
{
    const char *s = t.c_str();
    bool point = std::strchr(s, '.') != nullptr;
    kq_tnumbercase r{s[0] >= '0' && s[0] <= '9' && point ? -2 : -1, kq_str_dectoint(s), kq_str_dectofloat(s),
                     kq_str_dectolong(s)};
    // Without a leading digit the point alone is not enough: the kind becomes -2 only if the
    // float, cut to an int, differs from what the int reader gave. For "-1.5" both are -1, so it
    // stays -1.
    if (point && kq_zov_floattoint(r.f) != r.i)
        r.kind = -2;
    return r;
}

// Expects one instruction per text in the same order, with the text as operand 0.
void expectreaders(kq_tzov *cls, const std::vector<std::string> &texts)
{
    for (size_t k = 0; k < texts.size(); k++) {
        const kq_tzovoperand &op = cls->instructions[k].operand[0];
        kq_tnumbercase want = readersof(texts[k]);
        SCOPED_TRACE(texts[k].substr(0, 40) + " (" + std::to_string(texts[k].size()) + ")");
        EXPECT_EQ(op.kind, want.kind);
        EXPECT_EQ(op.i, want.i);
        // Comparing the bytes tells -0.0 from 0.0, which == would take as equal.
        EXPECT_EQ(std::memcmp(&op.f, &want.f, sizeof op.f), 0) << op.f << " " << want.f;
        EXPECT_EQ(op.l, want.l);
    }
}

TEST_F(kq_zovlink, numbers_hold_what_the_number_readers_read)
{
    kq_ttestzovclass a;
    a.name = "a";
    for (const std::string &t : numbertexts())
        a.code.push_back({idnop, {t}});
    kq_tzov *cls = kq_testzov_build(a);
    ASSERT_EQ(kq_zov_compilesetreference(cls), 0);
    expectreaders(cls, numbertexts());
}

// In an ordinary pass an unknown name ends as zeros, as "nothing" does in the first test. That
// would hide what was read from the text, so this test keeps the name steps from running.
TEST_F(kq_zovlink, an_unanswered_name_keeps_what_the_number_readers_read)
{
    kq_ttestzovclass a;
    a.name = "a";
    for (const std::string &t : unnamedtexts())
        a.code.push_back({idnop, {t}});
    kq_tzov *cls = kq_testzov_build(a);
    cls->flags = 2; // resolved, not linked: no name step resets the values
    ASSERT_EQ(kq_zov_compilesetreference(cls), 0);
    expectreaders(cls, unnamedtexts());
}

// Const names as the table itself finds them: case variants, texts in one
// hash slot and texts of one checksum.
TEST_F(kq_zovlink, const_names_found_as_the_table_finds_them)
{
    std::vector<std::string> names = {"kconst", "KConst", "kCONST", "other", "Other2"};
    // Two texts of one slot and two of one full checksum, found by search.
    std::vector<std::string> slot, full;
    {
        // Maps each full checksum to the first text that gave it, while slots keeps the latest
        // text of each hash slot.
        std::unordered_map<int32_t, std::string> seen;
        std::vector<std::string> slots(kq_stringarray_nbhash);
        uint32_t x = 5;
        // The start value is fixed, so each run draws the same texts. The search stops once both
        // pairs are found; the limit keeps a failed search from running on, and the asserts after
        // it report that.
        for (int n = 0; n < 1000000 && (slot.size() < 2 || full.size() < 2); n++) {
            std::string t(8, 'a');
            for (char &ch : t)
                ch = static_cast<char>('a' + ((x = x * 1103515245u + 12345u) >> 16) % 26);
            int32_t h = kq_str_getcrccase(t.c_str());
            // The checksum is signed, but masking it leaves only the slot bits, so it can serve as
            // an index.
            std::string &s0 = slots[static_cast<size_t>(h & kq_stringarray_hashmask)];
            if (slot.empty() && !s0.empty())
                slot = {s0, t};
            s0 = t;
            auto [it, added] = seen.emplace(h, t);
            if (!added && full.empty())
                full = {it->second, t};
        }
    }
    ASSERT_EQ(slot.size(), 2u);
    ASSERT_EQ(full.size(), 2u);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    st.constnames = kq_stringarray_new();
    kq_stringarray_usehashlist(st.constnames, 1);
    std::vector<std::string> entries = names;
    // One text of each pair goes into the table and its partner is only queried, so a lookup that
    // stops at the slot or the checksum would find the wrong entry. The second "kconst" tests
    // which duplicate is taken.
    entries.insert(entries.end(), {slot[0], full[1], "kconst"});
    int type = 0;
    for (const std::string &e : entries)
        kq_stringarray_setuservalue(st.constnames, kq_stringarray_insertstring(st.constnames, e.c_str()),
                                    type++ % 4);
    std::vector<std::string> queries = {"kconst", "KCONST", "Kconst", "other", "OTHER", "other2", "absent",
                                        slot[0],  slot[1],  full[0],  full[1]};
    // Upper case copies of the two inserted texts test that case is handled the same way for names
    // that share a slot or a checksum.
    for (std::string &q : std::vector<std::string>{slot[0], full[1]}) {
        for (char &ch : q)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        queries.push_back(q);
    }
    kq_ttestzovclass a;
    a.name = "a";
    for (const std::string &q : queries)
        a.code.push_back({idcallzov, {q, "nolabel"}});
    kq_tzov *cls = kq_testzov_build(a);
    kq_zov_compilesetreference(cls);
    for (size_t k = 0; k < queries.size(); k++) {
        SCOPED_TRACE(queries[k]);
        const kq_tzovoperand &op = cls->instructions[k].operand[0];
        // The table's own search decides what is expected, so no rule about case or duplicates is
        // written into the test.
        int entry = kq_stringarray_getstringindexcase(st.constnames, queries[k].c_str());
        // A name that is no const stays a class call, here to a class that does not exist: index
        // -1 and no address.
        if (entry < 0) {
            EXPECT_EQ(op.kind, -16);
            EXPECT_EQ(op.i, -1);
            EXPECT_EQ(op.l, 0);
            continue;
        }
        int t = kq_stringarray_getuservalue(st.constnames, entry);
        EXPECT_EQ(op.kind, 0);
        // Types 0 and 1 pass through and the rest become 2, so an entry stored with type 3 is
        // expected as 2.
        EXPECT_EQ(op.i, t == 0 || t == 1 ? t : 2);
        EXPECT_EQ(op.l, addr(&ptr_tzovcontainer.variables[0].value));
    }
    // The list is needed as the reference up to here. The pointer is cleared because the container
    // outlives this function's locals and would otherwise hold a freed list.
    kq_stringarray_free(st.constnames);
    st.constnames = nullptr;
}

// The same const name stands once as a call target and once as a mov source. Only the first may
// become variable 0 with the const's type.
TEST_F(kq_zovlink, const_names_only_for_call_targets)
{
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    st.constnames = kq_stringarray_new();
    kq_stringarray_usehashlist(st.constnames, 1);
    int k = kq_stringarray_insertstring(st.constnames, "kconst");
    kq_stringarray_setuservalue(st.constnames, k, 1);
    kq_ttestzovclass a;
    a.name = "a";
    a.code = {{idcallzov, {"kconst", "nolabel"}}, {idmov, {"$d1", "kconst"}}};
    kq_tzov *cls = kq_testzov_build(a);
    kq_zov_compilesetreference(cls);
    // The checks below can run after the list is gone, since the operands hold the address of a
    // variable and nothing from the list.
    kq_stringarray_free(st.constnames);
    st.constnames = nullptr;
    const kq_tzovoperand *call = cls->instructions[0].operand;
    EXPECT_EQ(call[0].kind, 0);
    EXPECT_EQ(call[0].i, 1);
    EXPECT_EQ(call[0].l, addr(&ptr_tzovcontainer.variables[0].value));
    EXPECT_EQ(call[1].kind, -17);
    EXPECT_EQ(call[1].i, -1);
    const kq_tzovoperand &mov = cls->instructions[1].operand[1];
    // As a mov source the const name counts as unknown and gives a zero number.
    EXPECT_EQ(mov.kind, -1);
    EXPECT_EQ(mov.i, 0);
    EXPECT_EQ(mov.l, 0);
    EXPECT_EQ(cls->instructions[1].operand[0].kind, 3); // $d1
}

// Ids 78 and 0 have no handler. The pass leaves null there, reports each such row and still goes
// on to the nop after them.
TEST_F(kq_zovlink, a_row_without_handler_is_reported)
{
    kq_ttestzovclass a;
    a.name = "a";
    a.code = {{78, {}}, {0, {}}, {idnop, {}}};
    kq_tzov *cls = kq_testzov_build(a);
    kq_zov_compilesetreference(cls);
    EXPECT_EQ(cls->instructions[0].handler, nullptr);
    EXPECT_EQ(cls->instructions[1].handler, nullptr);
    EXPECT_EQ(cls->instructions[2].handler, &kq_zov_execnop);
    int reports = 0;
    for (const std::string &l : capture.console)
        reports += l == "In function kq_zov_compilesetreference(), error #0" ? 1 : 0;
    EXPECT_EQ(reports, 2);
    EXPECT_TRUE(printed("Internal error"));
}

// Label names with an @ are the ones that may go. label@2 shares address 2 with label@1 and is
// merged into it, label@3 and Label@4 are dropped because no operand names them. user and mine
// stay, although one shares an address and the other is not referred to.
TEST_F(kq_zovlink, generated_labels_merged_or_dropped)
{
    kq_ttestzovclass a;
    a.name = "c";
    a.code = {{idnop, {}}, {idnop, {}}, {idmov, {"label@1", "LABEL@2"}}, {idmov, {"c::label@2", "user"}}};
    a.labels = {{"label@1", 2}, {"label@3", 0}, {"user", 2}, {"label@2", 2}, {"Label@4", 3}, {"mine", 1}};
    kq_tzov *cls = kq_testzov_build(a);
    kq_zov_optimize(cls);
    ASSERT_EQ(cls->nblabel, 3);
    const char *kept[] = {"label@1", "user", "mine"};
    const int at[] = {2, 2, 1};
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(kq_stringarray_getstring(cls->labelnames, i), kept[i]);
        EXPECT_EQ(cls->labels[i].address, at[i]);
    }
    // References to the merged label are rewritten whatever their case, and a class prefix is
    // kept: "LABEL@2" becomes "label@1" and "c::label@2" becomes "c::label@1". Each symbol still
    // records its row and operand position; s = 2 is row 3, operand 0.
    const char *symbols[] = {"label@1", "label@1", "c::label@1", "user"};
    for (int s = 0; s < 4; s++) {
        const kq_tzovoperand &op = cls->instructions[2 + s / 2].operand[s % 2];
        EXPECT_STREQ(symbolof(cls, op), symbols[s]);
        EXPECT_EQ(kq_stringarray_getuservalue(cls->symbols, op.symbol), 2 + s / 2);
        EXPECT_EQ(kq_stringarray_getuserid(cls->symbols, op.symbol), s % 2);
    }
    kq_zov_compilesetreference(cls);
    EXPECT_EQ(cls->instructions[2].operand[1].kind, -4);
    EXPECT_EQ(cls->instructions[2].operand[1].i, 2);
    // The prefix makes this the kind for another class's label, even though c is the class itself.
    EXPECT_EQ(cls->instructions[3].operand[0].kind, -11);
}

TEST_F(kq_zovlink, a_linked_class_keeps_its_kinds_and_recomputes_addresses)
{
    kq_ttestzovclass a;
    a.name = "a";
    a.code = {{idmov, {"$d1", "7"}}, {idnop, {"start"}}, {idnop, {"s1"}}, {idcallc, {"f"}}};
    a.labels = {{"start", 1}};
    a.strings = {{"s1", "hello"}};
    kq_tzov *cls = kq_testzov_build(a);
    kq_zov_compilesetreference(cls);
    // What a file holds: kinds and stale addresses.
    cls->instructions[0].operand[1].i = 9;
    cls->instructions[0].operand[0].l = 1234;
    cls->instructions[1].operand[0].l = 1234;
    cls->instructions[2].operand[0].l = 1234;
    // The symbol index is kept because a native is looked up by its name again; the rest is
    // overwritten with stale values.
    cls->instructions[3].operand[0] = {cls->instructions[3].operand[0].symbol, -15, 0, 0.0f, 1234, 0, 0};
    // Marks the class as already linked, so the pass trusts the stored kinds and numbers and
    // renews just the addresses.
    cls->flags = 1;
    kq_zov_compilesetreference(cls);
    EXPECT_EQ(cls->instructions[0].operand[1].i, 9); // numbers as stored
    EXPECT_EQ(cls->instructions[0].operand[0].l, addr(&ptr_tzovcontainer.variables[3].value));
    EXPECT_EQ(cls->instructions[1].operand[0].l, addr(cls->instructions + 1));
    EXPECT_EQ(cls->instructions[2].operand[0].l, addr(cls->stringdata));
    EXPECT_EQ(cls->instructions[3].operand[0].l, 0);
    EXPECT_EQ(cls->instructions[3].operand[0].i, -1);
}

TEST_F(kq_zovlink, an_include_points_the_loaded_classes_at_moved_variables)
{
    kq_ttestzovclass b;
    b.name = "b";
    b.code = {{idmov, {"v", "1"}}};
    b.variables = {{"b::v", 0, 5}};
    kq_tzov *cls = kq_testzov_build(b);
    // Sets the operand's address for the first time, while b::v sits at index 384 of a still small
    // table.
    kq_zov_compilesetallreference();
    // A compile under way declares many globals: the table moves.
    for (int i = 0; i < 4000; i++)
        kq_zov_compileaddint(("c::g" + std::to_string(i)).c_str());
    const std::string text = "mov $d1,2\n";
    const std::string path = kq_testzov_tmp("inc.zov");
    kq_file_save(path.c_str(), text.data(), static_cast<int>(text.size()));
    kq_zov_includezov(path.c_str());
    // The expected address is read from the table as it is now, so an operand still pointing into
    // the old memory fails here.
    EXPECT_EQ(cls->instructions[0].operand[0].l, addr(&ptr_tzovcontainer.variables[384].value));
    kq_zov_free(kq_zov_finishprecompilation());
    // Checked again because finishing the compile and freeing its class work on the same variable
    // table.
    EXPECT_EQ(cls->instructions[0].operand[0].l, addr(&ptr_tzovcontainer.variables[384].value));
}

} // namespace
