/*
 * Exercises a string table whose entries point into one buffer of packed texts, in two modes: with
 * hash slots and duplicate groups, or plain. Expected results come from hand-traced values, a
 * plain vector kept in step, a second table put through the same changes, or walklookup, which
 * follows the table's own heads and links. The file tests save and load tables, or write the
 * chunks of a SARR file by hand, and compare saved files byte for byte so that links and user
 * fields are covered along with the texts. No test depends on another, as each builds its own
 * tables and files, and the random sequences start from fixed seeds, so a failing run repeats
 * exactly.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kq_crunch.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_stringarray.h"
#include "kq_stringarraychunck.h"
#include "kq_sys.h"
#include "kq_testhooks.h"

namespace {

using StringarrayTest = kq_scratchdirtest;

// Copies the packed buffer by its cell count and not up to the first NUL, so the terminators
// between the texts stay in the result. Expected values must therefore be built with an explicit
// length too: "Abc\0abc\0" needs the 8, or the string would end after "Abc". A null cell pointer
// gives an empty string, since std::string must not be built from null.
std::string textbuffer(kq_tstringarray *t)
{
    auto *p = static_cast<char *>(kq_xarray_getptrcell(t->text));
    return p == nullptr ? std::string() : std::string(p, static_cast<size_t>(kq_xarray_getnbcell(t->text)));
}

std::vector<uint8_t> filebytes(const char *name)
{
    std::string b = readall(name);
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Every change gives the table a stamp no table held before; lookups and
// a purge keep it. A change back to the same contents is a new stamp too.
TEST_F(StringarrayTest, EveryChangeGivesANewStamp)
{
    kq_tstringarray *t = kq_stringarray_new();
    kq_tstringarray *u = kq_stringarray_copy(t);
    // The copy's stamp goes into the list as well, so no later change to t may arrive at a stamp
    // that u already holds.
    std::vector<uint32_t> seen = {kq_stringarray_getstamp(t), kq_stringarray_getstamp(u)};
    EXPECT_EQ(kq_stringarray_getstamp(nullptr), 0u);
    // The steps run in this order on one table and lean on each other. The two inserts provide the
    // entries 0 and 1 that replace and delete name. After the replace the table reads beta, alpha;
    // the delete leaves beta, and "insert back" makes it beta, alpha again. That is the step which
    // shows that equal contents still get a new stamp.
    const struct {
        const char *what;
        void (*change)(kq_tstringarray *);
    } changes[] = {
        {"insert", [](kq_tstringarray *a) { kq_stringarray_insertstring(a, "alpha"); }},
        {"insert again", [](kq_tstringarray *a) { kq_stringarray_insertstring(a, "alpha"); }},
        {"replace", [](kq_tstringarray *a) { kq_stringarray_replacestring(a, 0, "beta"); }},
        {"delete", [](kq_tstringarray *a) { kq_stringarray_deletestring(a, 1); }},
        {"insert back", [](kq_tstringarray *a) { kq_stringarray_insertstring(a, "alpha"); }},
        {"delete all", [](kq_tstringarray *a) { kq_stringarray_deleteall(a); }},
        {"plain mode", [](kq_tstringarray *a) { kq_stringarray_usehashlist(a, 0); }},
    };
    for (const auto &c : changes) {
        c.change(t);
        uint32_t stamp = kq_stringarray_getstamp(t);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), stamp), 0) << c.what;
        seen.push_back(stamp);
        // A lookup and a purge run after each change, and the stamp must survive both, because
        // neither alters the texts or their order.
        kq_stringarray_getstringindexcase(t, "alpha");
        kq_stringarray_purge(t);
        EXPECT_EQ(kq_stringarray_getstamp(t), stamp) << c.what;
    }
    kq_stringarray_free(u);
    kq_stringarray_free(t);
}

TEST_F(StringarrayTest, EqualTextsShareOneCopyAndFormAGroup)
{
    kq_tstringarray *t = kq_stringarray_new();
    EXPECT_EQ(kq_stringarray_insertstring(t, "Abc"), 0);
    EXPECT_EQ(kq_stringarray_insertstring(t, "abc"), 1);
    EXPECT_EQ(kq_stringarray_insertstring(t, "Abc"), 2);
    // Three entries but only two texts: the third insert finds "Abc" already stored and adds
    // nothing to the buffer, while "abc" differs in case and gets its own 4 bytes.
    EXPECT_EQ(textbuffer(t), std::string("Abc\0abc\0", 8));
    EXPECT_EQ(kq_stringarray_getstringindex(t, "Abc"), 0);
    EXPECT_EQ(kq_stringarray_getstringindex(t, "abc"), 1);
    // No entry reads "ABC", so the exact lookup on the next line gives -1 while the lookup that
    // ignores case settles on entry 0.
    EXPECT_EQ(kq_stringarray_getstringindexcase(t, "ABC"), 0);
    EXPECT_EQ(kq_stringarray_getstringindex(t, "ABC"), -1);
    EXPECT_EQ(kq_stringarray_getnextstringindex(t, 0), 2);
    EXPECT_EQ(kq_stringarray_getnextstringindex(t, 2), -1);
    // With the hash list in use, the step that ignores case also goes from 0 to 2 and passes over
    // "abc" at 1. Plain mode answers differently: PlainModeSharesTextsAndHasNoUserFields expects
    // the same call to reach an entry of other case.
    EXPECT_EQ(kq_stringarray_getnextstringindexcase(t, 0), 2);
    // The former entry 2 becomes entry 1 and the start of its group.
    kq_stringarray_deletestring(t, 0);
    EXPECT_EQ(kq_stringarray_getnbstring(t), 2);
    EXPECT_EQ(kq_stringarray_getstringindex(t, "Abc"), 1);
    EXPECT_STREQ(kq_stringarray_getstring(t, 1), "Abc");
    // The buffer is unchanged by the delete because the remaining "Abc" entry still uses that
    // text.
    EXPECT_EQ(textbuffer(t), std::string("Abc\0abc\0", 8));
    kq_stringarray_free(t);
}

TEST_F(StringarrayTest, DuplicateChainKeepsTheFirstInsertionAtItsStart)
{
    kq_tstringarray *t = kq_stringarray_new();
    for (int i = 0; i < 4; i++)
        kq_stringarray_insertstring(t, "a");
    std::vector<int> chain;
    for (int i = kq_stringarray_getstringindex(t, "a"); i >= 0; i = kq_stringarray_getnextstringindex(t, i))
        chain.push_back(i);
    // Each new duplicate is linked directly behind the first entry, so the group reads 0,1 after
    // two inserts, 0,2,1 after three and 0,3,2,1 after four. Code that walks a group must not
    // expect ascending indexes.
    EXPECT_EQ(chain, (std::vector<int>{0, 3, 2, 1}));
    kq_stringarray_deletestring(t, 0);
    // Entry 3 was next in the group and takes over its start. Deleting entry 0 moves every later
    // entry down by one, so it is now found at index 2.
    EXPECT_EQ(kq_stringarray_getstringindex(t, "a"), 2);
    kq_stringarray_free(t);
}

TEST_F(StringarrayTest, DeletingTheLastUserOfATextRemovesIt)
{
    kq_tstringarray *t = kq_stringarray_new();
    kq_stringarray_insertstring(t, "first");
    kq_stringarray_insertstring(t, "second");
    kq_stringarray_insertstring(t, "third");
    kq_stringarray_deletestring(t, 1);
    // "second" had one user, so its 7 bytes are cut out and "third" moves from offset 13 to offset
    // 6. The lookups that follow would fail if the entry kept its old offset or its old index.
    EXPECT_EQ(textbuffer(t), std::string("first\0third\0", 12));
    EXPECT_STREQ(kq_stringarray_getstring(t, 1), "third");
    EXPECT_EQ(kq_stringarray_getstringindex(t, "third"), 1);
    EXPECT_EQ(kq_stringarray_getstringindex(t, "second"), -1);
    // Two entries are left, so index 2 is just past the end and yields null.
    EXPECT_EQ(kq_stringarray_getstring(t, 2), nullptr);
    kq_stringarray_free(t);
}

TEST_F(StringarrayTest, ReplaceClearsTheUserFields)
{
    kq_tstringarray *t = kq_stringarray_new();
    kq_stringarray_insertstring(t, "one");
    kq_stringarray_insertstring(t, "two");
    int cell = 0;
    kq_stringarray_setuservalue(t, 0, 7);
    kq_stringarray_setuserid(t, 0, 9);
    kq_stringarray_setuserpointer(t, 0, &cell);
    EXPECT_EQ(kq_stringarray_getuserpointer(t, 0), &cell);
    // Entry 0 was the one user of "one", so that text leaves the buffer and the entry shares the
    // stored "two".
    kq_stringarray_replacestring(t, 0, "two");
    EXPECT_EQ(kq_stringarray_getuservalue(t, 0), 0);
    EXPECT_EQ(kq_stringarray_getuserid(t, 0), 0);
    EXPECT_EQ(kq_stringarray_getuserpointer(t, 0), nullptr);
    EXPECT_EQ(textbuffer(t), std::string("two\0", 4));
    // The replaced entry joins the group behind entry 1, which already held the text. The group
    // therefore starts at 1 and leads on to 0: a lookup returns the start of a group, which need
    // not be its lowest index.
    EXPECT_EQ(kq_stringarray_getstringindex(t, "two"), 1);
    EXPECT_EQ(kq_stringarray_getnextstringindex(t, 1), 0);
    kq_stringarray_setuservalue(t, 1, 5);
    // Replacing a text by the same text is not a no-op: the entry keeps its text but still loses
    // its user value.
    kq_stringarray_replacestring(t, 1, "two");
    EXPECT_STREQ(kq_stringarray_getstring(t, 1), "two");
    EXPECT_EQ(kq_stringarray_getuservalue(t, 1), 0);
    // Entry 1 was the start of the "two" group. When it leaves, entry 0 must become the new start,
    // or the lookup of "two" would no longer find it.
    kq_stringarray_replacestring(t, 1, "three");
    EXPECT_EQ(kq_stringarray_getstringindex(t, "three"), 1);
    EXPECT_EQ(kq_stringarray_getstringindex(t, "two"), 0);
    kq_stringarray_free(t);
}

TEST_F(StringarrayTest, PlainModeSharesTextsAndHasNoUserFields)
{
    kq_tstringarray *t = kq_stringarray_new();
    kq_stringarray_usehashlist(t, 0);
    EXPECT_EQ(kq_stringarray_ishashlistused(t), 0);
    // Plain mode keeps no slot heads. Code that reads heads directly, as walklookup does, needs a
    // table whose hash list is in use.
    EXPECT_EQ(t->heads, nullptr);
    kq_stringarray_insertstring(t, "x");
    kq_stringarray_insertstring(t, "x");
    kq_stringarray_insertstring(t, "X");
    // Leaves x, X. The text "x" must stay in the buffer, since entry 0 shared it with the deleted
    // entry.
    kq_stringarray_deletestring(t, 1);
    EXPECT_STREQ(kq_stringarray_getstring(t, 0), "x");
    EXPECT_EQ(kq_stringarray_getstringindexcase(t, "X"), 0);
    // Ignoring case, the entry after 0 is "X" at 1; the exact step on the next line finds no
    // further "x" and gives -1.
    EXPECT_EQ(kq_stringarray_getnextstringindexcase(t, 0), 1);
    EXPECT_EQ(kq_stringarray_getnextstringindex(t, 0), -1);
    // The set is dropped without an error, and the getter answers 0 for a plain table.
    kq_stringarray_setuservalue(t, 0, 3);
    EXPECT_EQ(kq_stringarray_getuservalue(t, 0), 0);
    kq_stringarray_replacestring(t, 0, "y");
    // "x" lost its last user and is cut out, which moves "X" to the front; "y" is then added at
    // the end.
    EXPECT_EQ(textbuffer(t), std::string("X\0y\0", 4));
    kq_stringarray_free(t);
}

TEST_F(StringarrayTest, SwitchingModesKeepsTextsAndOrder)
{
    kq_tstringarray *t = kq_stringarray_new();
    const char *words[] = {"b", "a", "b", "c"};
    for (const char *w : words)
        kq_stringarray_insertstring(t, w);
    // This value is there to be lost: plain entries carry no user fields, so the way through plain
    // mode and back leaves 0.
    kq_stringarray_setuservalue(t, 2, 44);
    kq_stringarray_usehashlist(t, 0);
    kq_stringarray_usehashlist(t, 1);
    EXPECT_EQ(kq_stringarray_ishashlistused(t), 1);
    for (int i = 0; i < 4; i++)
        EXPECT_STREQ(kq_stringarray_getstring(t, i), words[i]);
    EXPECT_EQ(kq_stringarray_getuservalue(t, 2), 0);
    // Links are not carried through plain mode either. Finding 2 after 0 shows that the groups
    // were built anew from the texts when the hash list was switched on again.
    EXPECT_EQ(kq_stringarray_getnextstringindex(t, 0), 2);
    kq_tstringarray *c = kq_stringarray_copy(t);
    EXPECT_EQ(kq_stringarray_getstringindex(c, "c"), 3);
    kq_stringarray_free(c);
    kq_stringarray_deleteall(t);
    EXPECT_EQ(kq_stringarray_getnbstring(t), 0);
    EXPECT_EQ(kq_stringarray_getstringindex(t, "b"), -1);
    kq_stringarray_free(t);
}

TEST_F(StringarrayTest, NullTablesAndBadIndexes)
{
    EXPECT_EQ(kq_stringarray_insertstring(nullptr, "a"), -1);
    EXPECT_EQ(kq_stringarray_getstringindex(nullptr, "a"), -1);
    EXPECT_EQ(kq_stringarray_getnbstring(nullptr), 0);
    EXPECT_EQ(kq_stringarray_copy(nullptr), nullptr);
    kq_tstringarray *t = kq_stringarray_new();
    EXPECT_EQ(kq_stringarray_insertstring(t, nullptr), -1);
    // Index 0 is already out of range in an empty table, and -1 is in any table. Both calls must
    // return without touching anything.
    kq_stringarray_deletestring(t, 0);
    kq_stringarray_replacestring(t, -1, "a");
    EXPECT_EQ(kq_stringarray_getnextstringindex(t, 5), -1);
    // A valid table also gives -1 here, so a caller cannot read this return value as a sign of
    // failure.
    EXPECT_EQ(kq_stringarray_free(t), -1);
}

// Random inserts, deletes and replaces keep every lookup equal to a scan.
TEST_F(StringarrayTest, ChainsStayConsistentUnderChurn)
{
    kq_tstringarray *t = kq_stringarray_new();
    std::vector<std::string> mirror;
    uint32_t x = 7;
    // A linear congruential generator on 32 bits, where unsigned overflow wraps by definition. The
    // result is the upper 16 bits, 0 to 65535, because the low bits of such a generator repeat
    // after short periods and would make the small remainders below follow a pattern.
    auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 16; };
    for (int step = 0; step < 3000; step++) {
        std::string w = "w" + std::to_string(next() % 40);
        // Two of four outcomes insert, one deletes and one replaces, so the table gains about one
        // entry in four steps. The 3000 steps end near 750 entries over 40 words, which gives
        // groups of many members. An empty mirror forces an insert, which also keeps the
        // remainders below from dividing by zero.
        int op = static_cast<int>(next() % 4);
        if (op < 2 || mirror.empty()) {
            kq_stringarray_insertstring(t, w.c_str());
            mirror.push_back(w);
        } else if (op == 2) {
            int i = static_cast<int>(next() % mirror.size());
            kq_stringarray_deletestring(t, i);
            mirror.erase(mirror.begin() + i);
        } else {
            int i = static_cast<int>(next() % mirror.size());
            kq_stringarray_replacestring(t, i, w.c_str());
            mirror[static_cast<size_t>(i)] = w;
        }
    }
    ASSERT_EQ(kq_stringarray_getnbstring(t), static_cast<int>(mirror.size()));
    for (int k = 0; k < 40; k++) {
        std::string w = "w" + std::to_string(k);
        std::vector<int> want;
        for (size_t i = 0; i < mirror.size(); i++)
            if (mirror[i] == w)
                want.push_back(static_cast<int>(i));
        std::vector<int> got;
        for (int i = kq_stringarray_getstringindex(t, w.c_str()); i >= 0; i = kq_stringarray_getnextstringindex(t, i))
            got.push_back(i);
        // The groups run in link order and the scan in index order, so the walk is sorted before
        // comparing. Equal vectors then also rule out an entry that is missing from its group or
        // visited twice.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << w;
    }
    kq_stringarray_free(t);
}

// An insert with its user fields is the insert and the two sets: the same
// entries, links, heads and texts, also across growths of the entry block
// and into the spare cells deletes leave; lookups agree with the walk.
int walklookup(kq_tstringarray *t, const char *text, bool fold);

TEST_F(StringarrayTest, InsertWithUserFieldsIsInsertThenSet)
{
    kq_tstringarray *a = kq_stringarray_new();
    kq_tstringarray *b = kq_stringarray_new();
    uint32_t x = 11;
    auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 16; };
    std::vector<std::string> texts;
    for (int step = 0; step < 4000; step++) {
        int n = kq_stringarray_getnbstring(a);
        // One step in five deletes, always the same index from both tables. The remaining steps
        // insert, so the tables gain about 0.6 entries a step and end near 2400, far enough to
        // grow their blocks several times between deletes.
        if (n > 0 && next() % 5 == 0) {
            int i = static_cast<int>(next() % static_cast<uint32_t>(n));
            kq_stringarray_deletestring(a, i);
            kq_stringarray_deletestring(b, i);
            continue;
        }
        // "Sym12" and "sYM12" are equal when case is ignored and so have the same hash and slot,
        // yet they are separate texts with separate groups. That makes slot chains hold near
        // matches which the lookups must tell apart.
        std::string w = (next() % 2 ? "Sym" : "sYM") + std::to_string(next() % 300);
        texts.push_back(w);
        int value = static_cast<int>(next());
        int id = static_cast<int>(next() % 7);
        int i = kq_stringarray_insertstringuser(a, w.c_str(), value, id);
        int j = kq_stringarray_insertstring(b, w.c_str());
        kq_stringarray_setuservalue(b, j, value);
        kq_stringarray_setuserid(b, j, id);
        ASSERT_EQ(i, j);
        ASSERT_EQ(i, n);
        // The cell count must follow the number of entries exactly. Spare cells that deletes leave
        // behind are reused and must not show up in the count.
        ASSERT_EQ(kq_xarray_getnbcell(a->entries), n + 1);
    }
    int n = kq_stringarray_getnbstring(a);
    ASSERT_EQ(n, kq_stringarray_getnbstring(b));
    for (int i = 0; i < n; i++) {
        const auto *ea = static_cast<kq_tstringarrayentry *>(kq_xarray_getcell(a->entries, i, 0));
        const auto *eb = static_cast<kq_tstringarrayentry *>(kq_xarray_getcell(b->entries, i, 0));
        // Compares whole entries as raw bytes, so offset, links, hash and user fields must all
        // agree, and so must any padding in the struct.
        ASSERT_EQ(std::memcmp(ea, eb, sizeof *ea), 0) << i;
        EXPECT_EQ(ea->userpointer, nullptr);
    }
    // Equal entries alone would not prove equal chains: the heads say where each slot's walk
    // begins, so they are compared as well.
    EXPECT_EQ(std::memcmp(a->heads, b->heads, kq_stringarray_nbhash * sizeof(int32_t)), 0);
    EXPECT_EQ(textbuffer(a), textbuffer(b));
    // texts still holds words whose entries were deleted later, so some of these lookups may have
    // to give -1, just as the walk does.
    for (const std::string &w : texts)
        for (bool fold : {false, true}) {
            int want = walklookup(a, w.c_str(), fold);
            EXPECT_EQ(fold ? kq_stringarray_getstringindexcase(a, w.c_str()) : kq_stringarray_getstringindex(a, w.c_str()),
                      want)
                << w;
        }
    kq_stringarray_free(a);
    kq_stringarray_free(b);
}

// The lookup as the chains give it, walked through the table's own
// record: the reference for the lookups of the public operations.
int walklookup(kq_tstringarray *t, const char *text, bool fold)
{
    // Folds only the first byte and only A to Z. The cast to unsigned char keeps bytes above 127
    // from turning negative.
    auto lower = [](const char *s) {
        int c = static_cast<unsigned char>(s[0]);
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    };
    auto at = [t](int i) { return static_cast<kq_tstringarrayentry *>(kq_xarray_getcell(t->entries, i, 0)); };
    // The hash ignores case, so all spellings of a word sit in one slot and one walk serves both
    // the exact and the folding lookup.
    int32_t h = kq_str_getcrccase(text);
    for (int i = t->heads[h & kq_stringarray_hashmask]; i >= 0; i = at(i)->nextslot) {
        const char *s = static_cast<char *>(kq_xarray_getptrcell(t->text)) + at(i)->offset;
        // Cheap tests before the full comparison. Texts that are equal, with or without case,
        // agree in first letter and hash, so skipping on a difference never drops a match.
        if (lower(s) != lower(text) || at(i)->hash != h)
            continue;
        if ((fold ? kq_str_cmpcase(s, text) : kq_str_cmp(s, text)) != 0)
            continue;
        // The slot chain may meet a later member of a group first. The walk goes back over prevdup
        // until it is -1, which marks the start of the group and is the index a lookup must
        // return. When folding, this is the group of whichever spelling the slot chain meets
        // first.
        while (at(i)->prevdup >= 0)
            i = at(i)->prevdup;
        return i;
    }
    return -1;
}

// Churn over texts that differ only in case, each followed by enough
// lookups of every text (and of absent ones) that the lookups run both
// through the chains and through the index built beside them; then the
// same on the table loaded back, whose file must not change.
TEST_F(StringarrayTest, LookupsAgreeWithTheChainWalkUnderChurn)
{
    // Gives 30 numbers in four forms, 120 probes, plus the empty text and "absent". Three forms of
    // a number differ only in case; the fourth ends in an underscore and so never equals them,
    // even with case ignored.
    std::vector<std::string> probes;
    for (int k = 0; k < 30; k++)
        for (const char *form : {"name%d", "Name%d", "NAME%d", "nAmE%d_"}) {
            char b[32];
            std::snprintf(b, sizeof b, form, k);
            probes.emplace_back(b);
        }
    probes.emplace_back("");
    probes.emplace_back("absent");
    kq_tstringarray *t = kq_stringarray_new();
    uint32_t x = 11;
    auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 16; };
    // The lambda returns void because ASSERT_EQ leaves the enclosing function with a plain return.
    // A failure ends that sweep only, and the test goes on after it.
    auto sweep = [&](kq_tstringarray *table, int times) {
        for (int r = 0; r < times; r++)
            for (const std::string &p : probes) {
                ASSERT_EQ(kq_stringarray_getstringindex(table, p.c_str()), walklookup(table, p.c_str(), false)) << p;
                ASSERT_EQ(kq_stringarray_getstringindexcase(table, p.c_str()), walklookup(table, p.c_str(), true))
                    << p;
            }
    };
    for (int burst = 0; burst < 40; burst++) {
        for (int step = 0; step < 25; step++) {
            // The remainder runs over all probes but the last, 0 to 120 of 122. The empty text at
            // 120 can thus be inserted, while "absent" never is and stays a sure miss.
            const std::string &w = probes[next() % (probes.size() - 1)];
            int nb = kq_stringarray_getnbstring(t);
            // Three of six outcomes insert, one deletes and two replace, so 1000 steps leave
            // roughly 333 entries. An empty table takes an insert, since the other branches divide
            // by nb.
            int op = static_cast<int>(next() % 6);
            if (op < 3 || nb == 0)
                kq_stringarray_insertstring(t, w.c_str());
            else if (op == 3)
                kq_stringarray_deletestring(t, static_cast<int>(next() % nb));
            else
                kq_stringarray_replacestring(t, static_cast<int>(next() % nb), w.c_str());
        }
        // Three rounds of 122 probes with two lookups each make 732 lookups without a change
        // between them. The next burst then changes the table, so an index that was not dropped or
        // updated would disagree with the walk.
        sweep(t, 3);
    }
    ASSERT_GE(kq_stringarray_getnbstring(t), 64);
    kq_stringarray_save(t, "a.sarr");
    sweep(t, 3);
    // The two saves enclose a sweep, so equal files show that lookups leave no trace in what is
    // stored.
    kq_stringarray_save(t, "b.sarr");
    EXPECT_EQ(filebytes("a.sarr"), filebytes("b.sarr"));
    kq_tstringarray *back = kq_stringarray_load("a.sarr");
    ASSERT_NE(back, nullptr);
    sweep(back, 3);
    kq_tstringarray *copy = kq_stringarray_copy(back);
    sweep(copy, 3);
    // An emptied table must forget all it had found before: each probe now has to give -1, as the
    // walk does over empty slots.
    kq_stringarray_deleteall(copy);
    sweep(copy, 1);
    kq_stringarray_free(copy);
    kq_stringarray_free(back);
    kq_stringarray_free(t);
}

void writeint(int h, int v)
{
    kq_filechunck_writeint32(h, v);
}

// Callers here pass mode 0 and then write chunks to the handle that comes back through h.
int openfile(const char *name, int mode)
{
    int h = -1;
    kq_file_open(name, &h, mode);
    return h;
}

TEST_F(StringarrayTest, SarrRoundTripsByteForByte)
{
    for (int plain : {0, 1}) {
        kq_tstringarray *t = kq_stringarray_new();
        kq_stringarray_setname(t, "constants");
        for (const char *w : {"alpha", "beta", "alpha", "Gamma"})
            kq_stringarray_insertstring(t, w);
        // Set before the switch to plain mode, which drops both fields. That is why they are only
        // checked after loading when the table kept its hash list.
        kq_stringarray_setuservalue(t, 1, 12);
        kq_stringarray_setuserid(t, 1, 34);
        if (plain)
            kq_stringarray_usehashlist(t, 0);
        kq_stringarray_save(t, "a.sarr");
        kq_tstringarray *back = kq_stringarray_load("a.sarr");
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(kq_stringarray_getname(back), "constants");
        EXPECT_EQ(kq_stringarray_ishashlistused(back), plain ? 0 : 1);
        EXPECT_EQ(kq_stringarray_getstringindex(back, "Gamma"), 3);
        EXPECT_EQ(kq_stringarray_getnextstringindex(back, 0), 2);
        if (!plain) {
            EXPECT_EQ(kq_stringarray_getuservalue(back, 1), 12);
            EXPECT_EQ(kq_stringarray_getuserid(back, 1), 34);
        }
        kq_stringarray_save(back, "b.sarr");
        // Saving the loaded table must give the same file, which also covers what the getters
        // above do not show, such as the stored links and heads.
        EXPECT_EQ(filebytes("a.sarr"), filebytes("b.sarr"));
        std::vector<uint8_t> f = filebytes("a.sarr");
        EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "SARR");
        kq_stringarray_free(back);
        kq_stringarray_free(t);
    }
}

// The entries are read into their own block and widened in place; the
// counts around the few last ones that overlap their records.
TEST_F(StringarrayTest, SarrRoundTripKeepsEveryEntryAtEachCount)
{
    for (int nb : {1, 4, 5, 6, 37}) {
        for (int plain : {0, 1}) {
            kq_tstringarray *t = kq_stringarray_new();
            // Seven different words, so the larger counts contain shared texts and groups while
            // counts up to 6 have one text per entry.
            for (int i = 0; i < nb; i++)
                kq_stringarray_insertstring(t, ("w" + std::to_string(i % 7)).c_str());
            for (int i = 0; i < nb && !plain; i++) {
                // Every entry gets values of its own, and negative ids, so an entry overwritten
                // while its neighbour is widened, or a lost sign, shows up at its index.
                kq_stringarray_setuservalue(t, i, 1000 + i);
                kq_stringarray_setuserid(t, i, -7 - i);
            }
            if (plain)
                kq_stringarray_usehashlist(t, 0);
            kq_stringarray_save(t, "a.sarr");
            kq_tstringarray *back = kq_stringarray_load("a.sarr");
            ASSERT_NE(back, nullptr) << nb;
            ASSERT_EQ(kq_stringarray_getnbstring(back), nb);
            for (int i = 0; i < nb; i++) {
                EXPECT_STREQ(kq_stringarray_getstring(back, i), kq_stringarray_getstring(t, i)) << nb << " " << i;
                EXPECT_EQ(kq_stringarray_getuservalue(back, i), plain ? 0 : 1000 + i) << nb << " " << i;
                EXPECT_EQ(kq_stringarray_getuserid(back, i), plain ? 0 : -7 - i) << nb << " " << i;
                EXPECT_EQ(kq_stringarray_getuserpointer(back, i), nullptr);
            }
            kq_stringarray_save(back, "b.sarr");
            EXPECT_EQ(filebytes("a.sarr"), filebytes("b.sarr")) << nb << " " << plain;
            kq_stringarray_free(back);
            kq_stringarray_free(t);
        }
    }
}

// A reserved table takes its inserts without moving its entries and ends
// as the same inserts into a table without a reserve: its stored bytes,
// lookups and user fields. A table that must grow takes twice its entries;
// a plain table has no entries to reserve.
TEST_F(StringarrayTest, AReservedTableTakesItsInsertsInPlaceAndStoresTheSame)
{
    kq_tstringarray *reserved = kq_stringarray_new();
    kq_tstringarray *grown = kq_stringarray_new();
    for (kq_tstringarray *t : {reserved, grown})
        kq_stringarray_insertstringuser(t, "first", 1, 2);
    // The table already holds "first", so a reserve of 500 leaves room for exactly the 499 inserts
    // below. The cell pointer is kept only to be compared: a move of the block would change it.
    kq_stringarray_reserve(reserved, 500);
    ASSERT_GE(reserved->entries->capacity, 500);
    const void *block = reserved->entries->cells;
    for (int i = 0; i < 499; i++)
        for (kq_tstringarray *t : {reserved, grown})
            kq_stringarray_insertstringuser(t, ("w" + std::to_string(i % 13)).c_str(), i, -i);
    EXPECT_EQ(reserved->entries->cells, block);
    kq_stringarray_save(reserved, "a.sarr");
    kq_stringarray_save(grown, "b.sarr");
    EXPECT_EQ(filebytes("a.sarr"), filebytes("b.sarr"));
    EXPECT_EQ(kq_stringarray_getstringindexcase(reserved, "W7"), kq_stringarray_getstringindexcase(grown, "W7"));
    // "first" occupies index 0, so entry 300 came from i = 299 and carries the id -299.
    EXPECT_EQ(kq_stringarray_getuserid(reserved, 300), -299);

    // The 500 entries fill the earlier reserve, so asking for 501 makes the block grow to at least
    // twice the entries, 1000, and not just by one. The purge then gives the spare room back, down
    // to the 500 in use.
    kq_stringarray_reserve(reserved, 501);
    EXPECT_GE(reserved->entries->capacity, 1000);
    kq_stringarray_purge(reserved);
    EXPECT_EQ(reserved->entries->capacity, 500);
    kq_stringarray_usehashlist(grown, 0);
    // Taken after the switch to plain mode, which may change the block itself; only the reserve
    // that follows must leave it alone.
    const int capacity = grown->entries->capacity;
    kq_stringarray_reserve(grown, 5000);
    EXPECT_EQ(grown->entries->capacity, capacity);
    kq_stringarray_reserve(nullptr, 5);
    kq_stringarray_free(reserved);
    kq_stringarray_free(grown);
}

// Deleting a set at once leaves the table (links, heads, text buffer: its
// stored bytes) as deleting the same entries one at a time does.
TEST_F(StringarrayTest, DeletingManyAtOnceEndsAsOneByOne)
{
    // Lists marked true are strictly ascending and within 0 to 39. The others break that rule by
    // descending, repeating an index, going below 0 or naming 40, one past the end. Such a list is
    // refused as a whole: {3, 40} must not delete entry 3 either.
    struct {
        std::vector<int32_t> indexes;
        bool changes;
    } cases[] = {
        {{0, 1, 2}, true},          {{3, 7, 8, 20, 39}, true}, {{39}, true},
        {{0, 5, 10, 15, 25, 35}, true}, {{4, 17, 26, 27, 28, 31}, true}, {{4, 2}, false}, {{1, 1}, false},
        {{-6, 3}, false},           {{3, 40}, false},
    };
    for (const auto &c : cases) {
        for (int plain : {0, 1}) {
            kq_tstringarray *t[2];
            for (auto &table : t) {
                table = kq_stringarray_new();
                // Texts shared by two entries, then texts of their own.
                for (int i = 0; i < 40; i++) {
                    // Entries 0 to 25 use n0 to n12 twice, 13 apart, and 26 to 39 have u26 to u39
                    // to themselves. The lists hit both kinds: deleting 0 leaves "n0" to entry 13,
                    // while 4 and 17 are both users of "n4", so that text has to go.
                    std::string name = i < 26 ? "n" + std::to_string(i % 13) : "u" + std::to_string(i);
                    kq_stringarray_insertstringuser(table, name.c_str(), i, -i);
                }
                if (plain)
                    kq_stringarray_usehashlist(table, 0);
            }
            kq_stringarray_save(t[0], "before.sarr");
            kq_stringarray_deletestrings(t[0], c.indexes.data(), static_cast<int>(c.indexes.size()));
            // The single deletes run from the highest index down, since each delete moves later
            // entries one place forward. Going up, {0, 1, 2} would remove the original entries 0,
            // 2 and 4. Testing r before lowering it lets the unsigned counter stop at 0 without
            // wrapping.
            if (c.changes)
                for (size_t r = c.indexes.size(); r-- > 0;)
                    kq_stringarray_deletestring(t[1], c.indexes[r]);
            kq_stringarray_save(t[0], "a.sarr");
            kq_stringarray_save(t[1], "b.sarr");
            EXPECT_EQ(filebytes("a.sarr"), filebytes("b.sarr")) << c.indexes.size() << " " << plain;
            if (!c.changes) {
                EXPECT_EQ(filebytes("a.sarr"), filebytes("before.sarr"));
            }
            EXPECT_EQ(kq_stringarray_getnbstring(t[0]), 40 - (c.changes ? static_cast<int>(c.indexes.size()) : 0));
            // Also asks for u13 to u25, which were never inserted, so both tables must agree on
            // misses as well.
            for (int w = 0; w < 40; w++) {
                std::string name = w < 13 ? "n" + std::to_string(w) : "u" + std::to_string(w);
                EXPECT_EQ(kq_stringarray_getstringindex(t[0], name.c_str()),
                          kq_stringarray_getstringindex(t[1], name.c_str()));
            }
            kq_stringarray_free(t[0]);
            kq_stringarray_free(t[1]);
        }
    }
}

TEST_F(StringarrayTest, NewerVersionGivesNullAndTheWarning)
{
    // The capture is declared before the hooks that use it, so it is destroyed after them.
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    int h = openfile("new.sarr", 0);
    kq_filechunck_openwrite(h, "SARR");
    kq_filechunck_openwrite(h, "VERS");
    // One above 12548, the version writesarr stores for files that load. The chunk is otherwise
    // well formed, so the version alone causes the refusal.
    writeint(h, 12549);
    kq_filechunck_close(h);
    // Chunks nest: the first close ends VERS and this one ends the enclosing SARR.
    kq_filechunck_close(h);
    kq_file_close(h);
    EXPECT_EQ(kq_stringarray_load("new.sarr"), nullptr);
    EXPECT_TRUE(std::find(capture.console.begin(), capture.console.end(),
                          "kq_stringarray_loadchunck() warning: newer version found.") != capture.console.end());
}

// A writer of version 5000: TEXT with 5-int entries and TBUF packed at
// level 5 behind its size; the chains are rebuilt.
TEST_F(StringarrayTest, OldFiveIntEntriesLoadWithRebuiltChains)
{
    const std::string text("red\0green\0", 10);
    int h = openfile("old.sarr", 0);
    kq_filechunck_openwrite(h, "SARR");
    kq_filechunck_openwrite(h, "VERS");
    writeint(h, 5000);
    kq_filechunck_close(h);
    kq_filechunck_openwrite(h, "NAME");
    char name[512] = "old table";
    kq_filechunck_writestring(h, name);
    kq_filechunck_close(h);
    kq_filechunck_openwrite(h, "TEXT");
    writeint(h, 3);
    // Each row starts with the text's offset, 0 for "red" and 4 for "green", and ends with user
    // value and user id. The two ints between them link entries 0 and 2, which share "red". No
    // hash or slot links are stored, so the lookups below work only if loading computes them.
    const int entries[3][5] = {{0, -1, 2, 5, 6}, {4, -1, -1, 0, 0}, {0, 0, -1, 8, 9}};
    for (const auto &e : entries)
        for (int v : e)
            writeint(h, v);
    kq_filechunck_close(h);
    kq_filechunck_openwrite(h, "TBUF");
    writeint(h, static_cast<int>(text.size()));
    kq_filechunck_writedata(h, static_cast<int>(text.size()), text.data(), kq_crunch_typelzsshuffman);
    kq_filechunck_close(h);
    kq_filechunck_close(h);
    kq_file_close(h);
    kq_tstringarray *t = kq_stringarray_load("old.sarr");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(kq_stringarray_getname(t), "old table");
    EXPECT_STREQ(kq_stringarray_getstring(t, 1), "green");
    EXPECT_EQ(kq_stringarray_getstringindex(t, "green"), 1);
    EXPECT_EQ(kq_stringarray_getstringindex(t, "red"), 0);
    EXPECT_EQ(kq_stringarray_getnextstringindex(t, 0), 2);
    EXPECT_EQ(kq_stringarray_getuservalue(t, 0), 5);
    EXPECT_EQ(kq_stringarray_getuserid(t, 2), 9);
    kq_stringarray_free(t);
}

TEST_F(StringarrayTest, DamagedFilesNeverCrashOrLeak)
{
    kq_tstringarray *t = kq_stringarray_new();
    for (int i = 0; i < 30; i++)
        kq_stringarray_insertstring(t, ("k" + std::to_string(i % 11)).c_str());
    kq_stringarray_save(t, "good.sarr");
    kq_stringarray_free(t);
    std::string good = readall("good.sarr");
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    // There is no expectation on the outcome: a damaged file may be refused or may load. What
    // counts is that a table which did load can be searched, extended and emptied, since wrong
    // links or offsets would first do harm there.
    auto attempt = [](const std::string &bytes) {
        writeall("bad.sarr", bytes);
        kq_tstringarray *u = kq_stringarray_load("bad.sarr");
        if (u == nullptr)
            return;
        // Whatever loaded stays usable.
        int n = kq_stringarray_getnbstring(u);
        for (int i = 0; i < n; i++)
            kq_stringarray_getstringindex(u, kq_stringarray_getstring(u, i));
        kq_stringarray_insertstring(u, "k3");
        // Deleting from the front renumbers all remaining entries each time, which works every
        // link of the loaded table until none is left.
        while (kq_stringarray_getnbstring(u) > 0)
            kq_stringarray_deletestring(u, 0);
        kq_stringarray_free(u);
    };
    for (size_t cut = 1; cut < good.size(); cut += 7)
        attempt(good.substr(0, cut));
    // Steps of 3 bits against 8 in a byte reach each byte two or three times and go through all
    // bit positions: 0, 3 and 6 in the first byte, 1, 4 and 7 in the second, 2 and 5 in the third.
    for (size_t bit = 0; bit < good.size() * 8; bit += 3) {
        std::string flipped = good;
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        attempt(flipped);
    }
}

using kq_tsarrentry = std::vector<int>; // the eight stored ints of an entry

// A hand-made current-version SARR of the given texts and entries; each
// slot's head is the first entry in it whose prevslot is -1.
void writesarr(const char *file, const std::string &text, const std::vector<kq_tsarrentry> &entries)
{
    int h = openfile(file, 0);
    kq_filechunck_openwrite(h, "SARR");
    kq_filechunck_openwrite(h, "VERS");
    writeint(h, 12548);
    kq_filechunck_close(h);
    kq_filechunck_openwrite(h, "HLST");
    writeint(h, static_cast<int>(entries.size()));
    // The eight ints are offset, previous and next in the duplicate group, hash, previous and next
    // in the slot, then the two user fields. They are written as given and unchecked, which is how
    // the tests below get broken tables into a file.
    for (const auto &e : entries)
        for (int v : e)
            writeint(h, v);
    kq_filechunck_close(h);
    kq_filechunck_openwrite(h, "TBUF");
    kq_filechunck_write(h, text.data(), static_cast<int>(text.size()));
    kq_filechunck_close(h);
    kq_filechunck_openwrite(h, "HCRC");
    // Writes one head for each slot, -1 where no entry qualifies. Only the hash and prevslot
    // decide, so a wrong nextslot in an entry does not change the heads.
    for (int s = 0; s < kq_stringarray_nbhash; s++) {
        int head = -1;
        for (size_t i = 0; i < entries.size() && head < 0; i++)
            if ((entries[i][3] & kq_stringarray_hashmask) == s && entries[i][4] == -1)
                head = static_cast<int>(i);
        writeint(h, head);
    }
    kq_filechunck_close(h);
    kq_filechunck_close(h);
    kq_file_close(h);
}

// Two entries "p" and "q" with the given offset of "q" and slot link of "p".
void writesarr(const char *file, int offset1, int nextslot0)
{
    // "q" begins at byte 2 of the texts, so an offset1 of 2 with a nextslot0 of -1 describes a
    // sound table and any other value damages one thing at a time.
    writesarr(file, std::string("p\0q\0", 4),
              {{0, -1, -1, kq_str_getcrccase("p"), -1, nextslot0, 0, 0},
               {offset1, -1, -1, kq_str_getcrccase("q"), -1, -1, 0, 0}});
}

TEST_F(StringarrayTest, LoadedOffsetsAndLinksAreChecked)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    writesarr("ok.sarr", 2, -1);
    kq_tstringarray *t = kq_stringarray_load("ok.sarr");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(kq_stringarray_getstringindex(t, "q"), 1);
    kq_stringarray_free(t);
    // A link to an entry that is not there: the chains are rebuilt.
    writesarr("link.sarr", 2, 7);
    // Only the links are wrong here, and they can be worked out again from the texts, so the table
    // loads. An insert afterwards must join the rebuilt group of "q".
    t = kq_stringarray_load("link.sarr");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(kq_stringarray_getstringindex(t, "p"), 0);
    EXPECT_EQ(kq_stringarray_getstringindex(t, "q"), 1);
    EXPECT_EQ(kq_stringarray_insertstring(t, "q"), 2);
    EXPECT_EQ(kq_stringarray_getnextstringindex(t, 1), 2);
    kq_stringarray_free(t);
    // Offsets outside the texts or inside a text are refused.
    for (int bad : {4, 1, -3}) {
        // The texts take 4 bytes, p NUL q NUL. Offset 4 is one past the last byte, 1 is the NUL
        // that ends "p", and -3 lies before the buffer. Unlike links, an offset cannot be worked
        // out again, so the load gives null.
        writesarr("bad.sarr", bad, -1);
        EXPECT_EQ(kq_stringarray_load("bad.sarr"), nullptr) << bad;
    }
    EXPECT_NE(std::find(capture.console.begin(), capture.console.end(),
                        "kq_stringarray_loadchunck() warning: damaged string table."),
              capture.console.end());
}

// A memory file's table is read where its bytes lie: each loads from it as
// from the same bytes on disk, texts, entries and chains alike, and a
// damaged one is refused alike: bad offsets, a text without its final NUL,
// truncations and flipped bits of a saved table.
TEST_F(StringarrayTest, AMemoryFileLoadsAsTheSameBytesOnDisk)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    int refused = 0;
    auto same = [&refused](const std::string &bytes, const std::string &what) {
        writeall("disk.sarr", bytes);
        kq_tstringarray *a = kq_stringarray_load("disk.sarr");
        ASSERT_GE(kq_filememory_directinstall("mem.sarr", bytes.data(), static_cast<int>(bytes.size())), 0) << what;
        kq_tstringarray *b = kq_stringarray_load("mem.sarr");
        // Uninstalled before the comparisons, so an assertion that leaves the lambda early does
        // not leave the name installed for the next call.
        kq_filememory_uninstall("mem.sarr");
        // Either both loads succeed or both refuse. Only refusals are counted, which lets the
        // caller see the outcome although the lambda returns nothing.
        ASSERT_EQ(a == nullptr, b == nullptr) << what;
        if (a == nullptr) {
            refused++;
            return;
        }
        EXPECT_EQ(textbuffer(a), textbuffer(b)) << what;
        const int n = kq_stringarray_getnbstring(a);
        ASSERT_EQ(n, kq_stringarray_getnbstring(b)) << what;
        for (int i = 0; i < n; i++) {
            const char *ta = kq_stringarray_getstring(a, i);
            const char *tb = kq_stringarray_getstring(b, i);
            ASSERT_EQ(ta == nullptr, tb == nullptr) << what << " entry " << i;
            if (ta != nullptr) {
                EXPECT_STREQ(ta, tb) << what << " entry " << i;
                EXPECT_EQ(kq_stringarray_getstringindex(a, ta), kq_stringarray_getstringindex(b, tb)) << what;
            }
            // Compares the groups link by link, so chains rebuilt for one source but kept for the
            // other would show where their order differs.
            EXPECT_EQ(kq_stringarray_getnextstringindex(a, i), kq_stringarray_getnextstringindex(b, i)) << what;
            EXPECT_EQ(kq_stringarray_getuservalue(a, i), kq_stringarray_getuservalue(b, i)) << what;
            EXPECT_EQ(kq_stringarray_getuserid(a, i), kq_stringarray_getuserid(b, i)) << what;
        }
        kq_stringarray_free(a);
        kq_stringarray_free(b);
    };
    // The offsets 4, 1 and -3 must be refused. The last case is expected to load: its final text
    // lacks the NUL, but its offset 2 is still the start of a text, and both sources must then
    // give equal texts.
    const struct {
        const char *what;
        std::string text;
        int offset1;
        bool loads;
    } cases[] = {
        {"good", std::string("p\0q\0", 4), 2, true},
        {"past the texts", std::string("p\0q\0", 4), 4, false},
        {"inside a text", std::string("p\0q\0", 4), 1, false},
        {"negative", std::string("p\0q\0", 4), -3, false},
        {"no final NUL", std::string("p\0q", 3), 2, true},
    };
    for (const auto &c : cases) {
        writesarr("case.sarr", c.text,
                  {{0, -1, -1, kq_str_getcrccase("p"), -1, -1, 5, 6},
                   {c.offset1, -1, -1, kq_str_getcrccase("q"), -1, -1, 7, 8}});
        const int before = refused;
        same(readall("case.sarr"), c.what);
        // same() raises refused by one when both loads give null, so an unchanged count means the
        // table loaded.
        EXPECT_EQ(refused == before, c.loads) << c.what;
    }
    kq_tstringarray *t = kq_stringarray_new();
    for (int i = 0; i < 40; i++) {
        int k = kq_stringarray_insertstring(t, ("s" + std::to_string(i % 13)).c_str());
        kq_stringarray_setuservalue(t, k, i);
        kq_stringarray_setuserid(t, k, 100 - i);
    }
    kq_stringarray_save(t, "good.sarr");
    kq_stringarray_free(t);
    const std::string good = readall("good.sarr");
    same(good, "saved");
    for (size_t cut = 1; cut < good.size(); cut += 5)
        same(good.substr(0, cut), "cut at " + std::to_string(cut));
    // Steps of 5 bits go through all eight bit positions within five bytes: 0 and 5, 2 and 7, 4, 1
    // and 6, then 3. Each byte of the file is damaged at least once.
    for (size_t bit = 0; bit < good.size() * 8; bit += 5) {
        std::string flipped = good;
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        same(flipped, "bit " + std::to_string(bit));
    }
    EXPECT_GT(refused, 0);
}

// Stored chains are kept when a walk from the heads follows them properly,
// whatever order they run in, and rebuilt (as inserts make them: the first
// entry, then the newest) when one loops or leaves an entry out. Three
// entries of "p", whose group order shows which happened.
TEST_F(StringarrayTest, StoredChainsAreKeptWhereTheirWalkHoldsElseRebuilt)
{
    const int h = kq_str_getcrccase("p");
    // Each after field holds the index that follows that entry in the group, or -1 at its end. A
    // rebuilt group of three runs 0, 2, 1 and so gives 2, -1, 1.
    struct kq_tcase {
        const char *what;
        std::vector<kq_tsarrentry> entries;
        int after0, after1, after2; // the group's order as loaded
    };
    // All three entries share one slot, and entry 0 is its head as the only one with prevslot -1.
    // "in index order" proves that sound links are kept, since a rebuild would not give 1, 2, -1.
    // In "a group loop" 1 and 2 follow each other. In "a slot loop" the walk ends at 0 and never
    // reaches 1 and 2. In "a group cut short" the slot chain is whole, but the group ends at 1
    // although entry 2 names 1 as its predecessor.
    const kq_tcase cases[] = {
        {"as inserted", {{0, -1, 2, h, -1, 2, 0, 0}, {0, 2, -1, h, 2, -1, 0, 0}, {0, 0, 1, h, 0, 1, 0, 0}}, 2, -1, 1},
        {"in index order", {{0, -1, 1, h, -1, 1, 0, 0}, {0, 0, 2, h, 0, 2, 0, 0}, {0, 1, -1, h, 1, -1, 0, 0}}, 1, 2, -1},
        {"a group loop", {{0, -1, -1, h, -1, 2, 0, 0}, {0, 2, 2, h, 2, -1, 0, 0}, {0, 1, 1, h, 0, 1, 0, 0}}, 2, -1, 1},
        {"a slot loop", {{0, -1, 1, h, -1, -1, 0, 0}, {0, 0, 2, h, 2, 2, 0, 0}, {0, 1, -1, h, 1, 1, 0, 0}}, 2, -1, 1},
        {"a group cut short", {{0, -1, 1, h, -1, 1, 0, 0}, {0, 0, -1, h, 0, 2, 0, 0}, {0, 1, -1, h, 1, -1, 0, 0}}, 2, -1, 1},
    };
    for (const kq_tcase &c : cases) {
        writesarr("chains.sarr", std::string("p\0", 2), c.entries);
        kq_tstringarray *t = kq_stringarray_load("chains.sarr");
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(kq_stringarray_getstringindex(t, "p"), 0) << c.what;
        EXPECT_EQ(kq_stringarray_getnextstringindex(t, 0), c.after0) << c.what;
        EXPECT_EQ(kq_stringarray_getnextstringindex(t, 1), c.after1) << c.what;
        EXPECT_EQ(kq_stringarray_getnextstringindex(t, 2), c.after2) << c.what;
        kq_stringarray_free(t);
    }
}

} // namespace
