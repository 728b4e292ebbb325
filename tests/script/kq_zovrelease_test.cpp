/*
 * Checks what releasing a script class does to the classes that stay loaded. Hand-built classes
 * are linked with kq_zov_compilesetallreference() where their operands matter, then freed, and the
 * tests look at the shared container: the one global table, the operands holding an index and an
 * address into it, the link groups and the stacks. Linking has to come after the last build and
 * before a run, since it fills the operands. The largest test compares each partial release, in
 * text form, with a fresh load of the remaining classes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_file.h"
#include "kq_stringarray.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzovclass.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"

namespace {

constexpr int idnop = 1;
constexpr int idcallzov = 5;
constexpr int idend = 11;
constexpr int idmov = 20;
constexpr int idadd = 27;
constexpr int idcallc = 77;

class kq_zovrelease : public kq_testzovclasses {};

// Operands keep addresses in a long, so pointers are compared in that form; it needs a long as
// wide as a pointer.
long addr(const void *p)
{
    return reinterpret_cast<long>(p);
}

// Indices 0 to 383 are registers, so a gets 384 and 385 and b gets 386 to 388. Freeing a moves b's
// globals down by two. An operand keeps both the index (kind) and the address of the value (l),
// and both must follow the move or the code would go on using the old cells.
TEST_F(kq_zovrelease, later_variables_move_down_and_operands_follow)
{
    kq_ttestzovclass a;
    a.name = "a";
    a.code = {{idend, {"0"}}};
    a.variables = {{"a::p", 0, 11}, {"a::q", 0, 12}};
    kq_ttestzovclass b;
    b.name = "b";
    b.code = {{idmov, {"t", "s"}}, {idadd, {"t", "r"}}, {idend, {"0"}}};
    b.variables = {{"b::r", 0, 5}, {"b::s", 0, 6}, {"b::t", 0, 0}};
    kq_tzov *ca = kq_testzov_build(a);
    kq_tzov *cb = kq_testzov_build(b);
    kq_zov_compilesetallreference();
    ASSERT_EQ(cb->variables[0], 386);
    kq_zov_free(ca);
    kq_tzovcontainer &c = ptr_tzovcontainer;
    ASSERT_EQ(c.nbvariable, 387);
    ASSERT_EQ(cb->nbvariable, 3);
    const char *names[] = {"b::r", "b::s", "b::t"};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(cb->variables[k], 384 + k);
        EXPECT_STREQ(kq_zov_getvariablename(384 + k), names[k]);
    }
    EXPECT_EQ(kq_zov_getvariableint(384), 5);
    EXPECT_EQ(kq_zov_getvariableint(385), 6);
    const kq_tzovoperand *mov = cb->instructions[0].operand;
    EXPECT_EQ(mov[0].kind, 386);
    EXPECT_EQ(mov[0].l, addr(&c.variables[386].value));
    EXPECT_EQ(mov[1].kind, 385);
    EXPECT_EQ(mov[1].l, addr(&c.variables[385].value));
    EXPECT_EQ(cb->flags & 3u, 3u);
    ASSERT_EQ(kq_zov_execute(cb, 0, 0, 0.0f, nullptr), 0);
    // t becomes 6 from s, then 11 once r's 5 is added, with no new linking after the release.
    EXPECT_EQ(kq_zov_getvariableint(386), 11);
}

// The extra reference absorbs the first free; the second removes the class with its link group and
// the container's globals.
TEST_F(kq_zovrelease, a_reference_survives_one_free)
{
    kq_ttestzovclass a;
    a.name = "a";
    a.code = {{idend, {"0"}}};
    kq_tzov *cls = kq_testzov_build(a);
    kq_zov_addref(cls);
    kq_zov_free(cls);
    EXPECT_EQ(kq_zov_getnbclass(), 1);
    EXPECT_EQ(kq_zov_getnblink(cls), 1);
    kq_zov_free(cls);
    EXPECT_EQ(kq_zov_getnbclass(), 0);
    EXPECT_EQ(ptr_tzovcontainer.nbvariable, 0);
    EXPECT_EQ(ptr_tzovcontainer.nblinkgroup, 0);
}

// Three classes built outside any group are put into one by hand. kq_zov_freelink() frees each
// member, but second has an extra reference, so it loses only that and stays, now in no group,
// with its global moved from 385 to 384.
TEST_F(kq_zovrelease, freelink_keeps_a_referenced_member_without_group)
{
    kq_tzov *members[3];
    const char *names[] = {"first", "second", "third"};
    for (int i = 0; i < 3; i++) {
        kq_ttestzovclass s;
        s.name = names[i];
        s.code = {{idend, {"0"}}};
        s.variables = {{std::string(names[i]) + "::v", 0, i}};
        members[i] = kq_testzov_build(s, false);
    }
    kq_tzovcontainer &c = ptr_tzovcontainer;
    auto *g = static_cast<kq_tzovlinkgroup *>(kq_array_insertcellend(
        &c.nblinkgroup, reinterpret_cast<void **>(&c.linkgroups), static_cast<int>(sizeof(kq_tzovlinkgroup))));
    g->count = 0;
    g->classes = nullptr;
    kq_array_copy(&g->count, reinterpret_cast<void **>(&g->classes), sizeof(kq_tzov *), 3, members);
    kq_zov_addref(members[1]);
    kq_zov_freelink(members[1]);
    ASSERT_EQ(kq_zov_getnbclass(), 1);
    EXPECT_EQ(kq_zov_getindexedclass(0), members[1]);
    EXPECT_EQ(kq_zov_getnblink(members[1]), 0);
    EXPECT_EQ(c.nblinkgroup, 0);
    ASSERT_EQ(c.nbvariable, 385);
    EXPECT_STREQ(kq_zov_getvariablename(384), "second::v");
    EXPECT_EQ(members[1]->variables[0], 384);
    kq_zov_freelink(members[1]); // in no group: nothing
    EXPECT_EQ(kq_zov_getnbclass(), 1);
    kq_zov_free(members[1]);
    EXPECT_EQ(kq_zov_getnbclass(), 0);
    EXPECT_EQ(c.nbvariable, 0);
    EXPECT_EQ(c.variablenames, nullptr);
    EXPECT_EQ(c.stack, nullptr);
    EXPECT_EQ(c.stackdata, nullptr);

    // The next compile makes the registers again.
    const std::string text = "mov $d1,2\n";
    const std::string path = kq_testzov_tmp("again.zov");
    kq_file_save(path.c_str(), text.data(), static_cast<int>(text.size()));
    kq_tzov *cls = kq_zov_compile(path.c_str());
    ASSERT_NE(cls, nullptr);
    // Only the registers exist again, since this text declares no global; $d1 is index 3 among
    // them.
    EXPECT_EQ(c.nbvariable, 384);
    EXPECT_EQ(cls->instructions[0].operand[0].kind, 3);
    EXPECT_EQ(cls->instructions[0].operand[0].l, addr(&c.variables[3].value));
}

// b names a's label, string, class, call target and global. Once linked, they get the kinds -11,
// -12, -10, -16 with -17, and the global's index 384. After a is freed the plain references fall
// back to kind -1 while the call keeps -16 and -17; in all of them l becomes 0, so none points
// into the freed class.
TEST_F(kq_zovrelease, references_into_a_released_class_are_reset)
{
    kq_ttestzovclass a;
    a.name = "a";
    a.code = {{idend, {"0"}}};
    a.labels = {{"la", 0}};
    a.strings = {{"ta", "text"}};
    a.variables = {{"a::va", 0, 42}};
    kq_ttestzovclass b;
    b.name = "b";
    b.code = {{idnop, {"a::la"}},       {idnop, {"a::ta"}},   {idnop, {"class::a"}},
              {idcallzov, {"a", "a::la"}}, {idmov, {"$d1", "a::va"}}, {idend, {"0"}}};
    kq_tzov *ca = kq_testzov_build(a);
    kq_tzov *cb = kq_testzov_build(b);
    kq_zov_compilesetallreference();
    const kq_tzovinstruction *ins = cb->instructions;
    EXPECT_EQ(ins[0].operand[0].kind, -11);
    EXPECT_EQ(ins[1].operand[0].kind, -12);
    EXPECT_EQ(ins[2].operand[0].kind, -10);
    EXPECT_EQ(ins[3].operand[0].l, addr(ca));
    EXPECT_EQ(ins[4].operand[1].kind, 384);
    ASSERT_EQ(kq_zov_execute(cb, 0, 0, 0.0f, nullptr), 0);
    EXPECT_EQ(kq_zov_getvariableint(3), 42);

    kq_zov_free(ca);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(ins[k].operand[0].kind, -1);
        EXPECT_EQ(ins[k].operand[0].l, 0);
    }
    EXPECT_EQ(ins[3].operand[0].kind, -16);
    EXPECT_EQ(ins[3].operand[0].l, 0);
    EXPECT_EQ(ins[3].operand[1].kind, -17);
    EXPECT_EQ(ins[3].operand[1].l, 0);
    EXPECT_EQ(ins[4].operand[1].kind, -1);
    EXPECT_EQ(ins[4].operand[1].l, 0);
    // $d1 is set to 7 first, so the 0 read afterwards must come from the mov: with its reference
    // reset it stores zero instead of being skipped.
    kq_zov_setvariableint(3, 7);
    ASSERT_EQ(kq_zov_execute(cb, 0, 0, 0.0f, nullptr), 0);
    EXPECT_EQ(kq_zov_getvariableint(3), 0);
}

// Class c of the scrambled-release test: globals of its own (one to three),
// the next class's first global, and after its end the previous class's
// label, string, class and call target; odd classes also name a register
// and the previous class's first global.
kq_ttestzovclass releaseform(int c)
{
    auto name = [](int k) { return "r" + std::to_string(k); };
    kq_ttestzovclass f;
    f.name = name(c);
    // r0 has one global, r1 two, r2 three, r3 one again, so releases shift the later indices by
    // different amounts.
    int own = 1 + c % 3;
    for (int v = 0; v < own; v++)
        f.variables.push_back({f.name + "::v" + std::to_string(v), 0, 100 * c + v});
    std::string last = "v" + std::to_string(own - 1);
    // Only the part before end runs. For r1 with r2 loaded and fresh values, v0 becomes 11, r2::v0
    // (200) makes it 211, v1 goes from 101 to 312 and $d1 takes 312. What follows end is there for
    // its operands to be linked and reset. r0 names r-1 and r6 names r7, which are never built, so
    // unresolved names are covered too.
    f.code = {{idmov, {"v0", std::to_string(10 + c)}},
              {idadd, {"v0", name(c + 1) + "::v0"}},
              {idadd, {last, "v0"}},
              {idmov, {c % 2 == 1 ? "$d1" : last, last}},
              {idend, {"0"}},
              {idnop, {name(c - 1) + "::start"}},
              {idnop, {name(c - 1) + "::s"}},
              {idnop, {"class::" + name(c - 1)}},
              {idcallzov, {name(c - 1), name(c - 1) + "::start"}}};
    if (c % 2 == 1)
        f.code.push_back({idadd, {"v0", name(c - 1) + "::v0"}});
    f.labels = {{"start", 0}};
    f.strings = {{"s", "text"}};
    return f;
}

// An address as what it points at: a global, a class, or a place in a
// class's code or strings; else the number itself.
std::string placeof(long l, int kind)
{
    // Two loads put the same things at different addresses, so an address is turned into words
    // that can be compared. For a global, index and address must agree, else it reads stray.
    const kq_tzovcontainer &c = ptr_tzovcontainer;
    if (kind >= 0)
        return kind < c.nbvariable && l == addr(&c.variables[kind].value) ? "cell" : "stray";
    for (int k = 0; k < c.nbclass; k++) {
        const kq_tzov *q = c.classes[k];
        auto p = static_cast<uintptr_t>(l);
        // The end itself counts as inside, so an address one past the last instruction or byte
        // still gets its class's name. A null base matches nothing.
        auto in = [&](const void *base, size_t bytes) {
            return base != nullptr && p >= reinterpret_cast<uintptr_t>(base) &&
                   p <= reinterpret_cast<uintptr_t>(base) + bytes;
        };
        if (l == addr(q))
            return std::string("class ") + q->name;
        if (in(q->instructions, sizeof(kq_tzovinstruction) * static_cast<size_t>(q->nbinstruction)))
            return std::string("code ") + q->name + " " + std::to_string(p - reinterpret_cast<uintptr_t>(q->instructions));
        if (in(q->stringdata, static_cast<size_t>(q->nbstringdata)))
            return std::string("text ") + q->name + " " + std::to_string(p - reinterpret_cast<uintptr_t>(q->stringdata));
    }
    return std::to_string(l);
}

// Every loaded class's operands and globals as lines.
std::vector<std::string> releasestate()
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    std::vector<std::string> lines;
    lines.push_back("globals " + std::to_string(c.nbvariable));
    for (int v = 384; v < c.nbvariable; v++)
        lines.push_back(std::string(kq_zov_getvariablename(v)) + " = " + std::to_string(kq_zov_getvariableint(v)));
    for (int k = 0; k < c.nbclass; k++) {
        const kq_tzov *q = c.classes[k];
        std::string own = std::string(q->name) + " flags " + std::to_string(q->flags & 3u) + " own";
        for (int v = 0; v < q->nbvariable; v++)
            own += " " + std::to_string(q->variables[v]);
        lines.push_back(own);
        for (int a = 0; a < q->nbinstruction; a++)
            for (int n = 0; n < q->instructions[a].nboperand; n++) {
                const kq_tzovoperand &op = q->instructions[a].operand[n];
                // A pointer's i and f are its own bits.
                bool bits = op.l != 0 && op.i == static_cast<int>(op.l) && op.f == static_cast<float>(op.l);
                // The int and float forms of an address change from load to load, so only their
                // agreement with l is written.
                std::string values = bits ? "i f of l" : "i " + std::to_string(op.i) + " f " + std::to_string(op.f);
                lines.push_back(std::string(q->name) + " " + std::to_string(a) + "." + std::to_string(n) + " symbol " +
                                std::to_string(op.symbol) + " kind " + std::to_string(op.kind) + " " + values + " l " +
                                placeof(op.l, op.kind) +
                                " member " + std::to_string(op.membertype) + "/" + std::to_string(op.memberoffset));
            }
    }
    return lines;
}

// What each class leaves in the globals when run; the globals are put back.
std::vector<std::string> releaseruns()
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    std::vector<std::string> lines;
    // Running changes the globals, so the whole table is copied first and put back at the end.
    // Between classes it is not restored, so each run sees what the earlier ones left.
    std::vector<kq_tzovvariable> kept(c.variables, c.variables + c.nbvariable);
    for (int k = 0; k < c.nbclass; k++) {
        kq_tzov *q = c.classes[k];
        std::string run = std::string(q->name) + " runs " + std::to_string(kq_zov_execute(q, 0, 0, 0.0f, nullptr));
        for (int v = 384; v < c.nbvariable; v++)
            run += " " + std::to_string(kq_zov_getvariableint(v));
        run += " d1 " + std::to_string(kq_zov_getvariableint(3));
        lines.push_back(run);
    }
    std::memcpy(c.variables, kept.data(), sizeof(kq_tzovvariable) * kept.size());
    return lines;
}

// The count is read afresh each round, since a free shortens the list.
void freeclasses()
{
    while (kq_zov_getnbclass() > 0)
        kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
}

// All the classes are built before linking, so that references forward to the next one resolve;
// they are then saved in the given order into one file and freed.
std::string savereleaseforms(const char *file, const std::vector<int> &classes)
{
    std::vector<kq_tzov *> built;
    for (int c : classes)
        built.push_back(kq_testzov_build(releaseform(c)));
    kq_zov_compilesetallreference();
    std::string path = kq_testzov_tmp(file);
    kq_testzov_save(path.c_str(), built);
    freeclasses();
    return path;
}

// For each order, the classes left after every step are first built, saved and loaded fresh, and
// their state and runs are kept. Then the full set is loaded once and released one by one against
// those results. rest keeps the ascending order of all, so both ways number the globals alike.
TEST_F(kq_zovrelease, classes_released_in_any_order_leave_what_a_fresh_load_of_the_rest_gives)
{
    constexpr int nb = 7;
    const std::vector<int> orders[] = {{3, 0, 6, 1, 5, 2, 4}, {0, 1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1, 0},
                                       {5, 1, 3, 6, 0, 4, 2}};
    std::vector<int> all;
    for (int c = 0; c < nb; c++)
        all.push_back(c);
    const std::string whole = savereleaseforms("scrambled.zox", all);
    for (const std::vector<int> &order : orders) {
        // What a load of the classes still there gives, after each release.
        std::vector<std::vector<std::string>> expected, runs;
        std::vector<int> rest = all;
        // The last release is left out, as it leaves no class to load.
        for (size_t step = 0; step + 1 < order.size(); step++) {
            std::erase(rest, order[step]);
            std::string path = savereleaseforms("rest.zox", rest);
            ASSERT_NE(kq_zov_load(path.c_str()), nullptr);
            expected.push_back(releasestate());
            runs.push_back(releaseruns());
            freeclasses();
        }
        kq_tzov *first = kq_zov_load(whole.c_str());
        ASSERT_NE(first, nullptr);
        std::vector<kq_tzov *> loaded;
        for (int c = 0; c < nb; c++)
            loaded.push_back(kq_zov_getlink(first, c));
        for (size_t step = 0; step + 1 < order.size(); step++) {
            kq_zov_free(loaded[order[step]]);
            std::vector<std::string> now = releasestate();
            ASSERT_EQ(now.size(), expected[step].size()) << "after releasing r" << order[step];
            for (size_t n = 0; n < now.size(); n++)
                ASSERT_EQ(now[n], expected[step][n]) << "after releasing r" << order[step] << " (step " << step << ")";
            EXPECT_EQ(releaseruns(), runs[step]) << "after releasing r" << order[step];
        }
        freeclasses();
    }
}

kq_tzov *freed = nullptr;

// Called as a native function from the class's own code: it looks up the running class, tries to
// free it and notes it in freed for the test to compare.
int kq_test_freeself()
{
    kq_tzov *cls = nullptr;
    kq_zov_getcurrentclass(nullptr, &cls, nullptr, nullptr);
    freed = cls;
    kq_zov_free(cls);
    return 1;
}

// The refusal must leave the class in the list and let the execution finish with 0; the printed
// error tells of it.
TEST_F(kq_zovrelease, a_running_class_is_not_released)
{
    kq_ttestzovclass a;
    a.name = "selfish";
    a.code = {{idcallc, {"kq_test_freeself"}}, {idend, {"0"}}};
    kq_tzov *cls = kq_testzov_build(a);
    kq_zov_compilesetallreference();
    ASSERT_EQ(kq_zov_registerintfunction(cls, "kq_test_freeself", kq_test_freeself), 0);
    ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
    EXPECT_EQ(freed, cls);
    EXPECT_EQ(kq_zov_getnbclass(), 1);
    EXPECT_EQ(cls->ref, 0);
    EXPECT_TRUE(printed("Error: a running class cannot be released"));
    EXPECT_TRUE(printed("selfish"));
}

int released = 0;
int stackwhenreleased = -1;

// Ignores its argument and notes how many globals existed when the parent was told.
void countrelease(void *)
{
    released++;
    stackwhenreleased = ptr_tzovcontainer.nbvariable;
}

TEST_F(kq_zovrelease, the_last_class_reports_values_left_on_the_stacks)
{
    kq_ttestzovclass a;
    a.name = "a";
    a.code = {{idend, {"0"}}};
    kq_tzov *cls = kq_testzov_build(a);
    kq_zov_setparentclass(cls, &released, countrelease);
    kq_zov_pushint(3);
    // stackdepth is set by hand to look like an unfinished call, while the pushed 3 leaves a value
    // on the data stack; each must give its own message.
    ptr_tzovcontainer.stackdepth = 1;
    kq_zov_free(cls);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(stackwhenreleased, 384); // the parent hears before the globals go
    EXPECT_TRUE(printed("Error: kq_zov_deletecontainer() stackdata not empty"));
    EXPECT_TRUE(printed("Error: kq_zov_deletecontainer() stack not empty"));
    EXPECT_EQ(ptr_tzovcontainer.stackdata, nullptr);
    EXPECT_EQ(ptr_tzovcontainer.stackdatadepth, 0);
}

} // namespace
