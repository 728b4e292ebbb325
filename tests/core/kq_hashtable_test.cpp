/*
 * Checks a table of buckets whose cells keep insertion order and are reached by a key and a
 * position in the bucket. The key's low bits pick the bucket and the rest is ignored, so different
 * keys can reach the same cells. A cell can own a sub-table through a reference, which it gives up
 * when the cell is deleted, the sub-table replaced or the parent freed. The fixture compares live
 * heap blocks before and after, so a missed release fails the test.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstddef>

#include "kq_hashtable.h"
#include "kq_sys.h"

namespace {

class HashtableTest : public kq_heaptest {
protected:
    int baseline = 0;
    void SetUp() override
    {
        kq_heaptest::SetUp();
        // Taken after the base set-up, so that blocks made there do not count as leaks.
        baseline = liveblocks();
    }
    void TearDown() override
    {
        EXPECT_EQ(liveblocks(), baseline) << "blocks were left behind";
        kq_heaptest::TearDown();
    }
};

TEST_F(HashtableTest, CellsArePointerSizedBehindTwoInts)
{
    // Two 4-byte ints fill bytes 0 to 7, so 8-byte pointers follow with no padding.
    EXPECT_EQ(offsetof(kq_thashcell, id), 0u);
    EXPECT_EQ(offsetof(kq_thashcell, value), 4u);
    EXPECT_EQ(offsetof(kq_thashcell, pointer), 8u);
    EXPECT_EQ(offsetof(kq_thashcell, table), 16u);
}

TEST_F(HashtableTest, TheLowBitsPickTheBucket)
{
    // shared tells whether both keys fall in one bucket. A narrow table keeps the low 8 bits, so
    // 0x101 and 0x201 both give 1 while 0x100 gives 0; a wide one keeps 16, so 0x12345 joins
    // 0x2345. The -1 rows show that a negative key is masked too, to 0xff or 0xffff.
    const struct {
        bool wide;
        int first, second;
        bool shared;
    } cases[] = {{false, 0x101, 0x201, true}, {false, 0x1, 0x100, false}, {false, 0x7fffff01, 0x1, true},
                 {false, -1, 0xff, true},     {true, 0x10001, 0x1, true},  {true, 0x100, 0x1, false},
                 {true, -1, 0xffff, true},    {true, 0x12345, 0x2345, true}};
    for (const auto &c : cases) {
        kq_thashtable *t = c.wide ? kq_hashtable_new16() : kq_hashtable_new8();
        EXPECT_EQ(kq_hashtable_getnbcell(t, c.first), 0);
        kq_hashtable_insertcell(t, c.first, 10, 11, this);
        kq_hashtable_insertcell(t, c.second, 20, 21, nullptr);
        int n = c.shared ? 2 : 1;
        EXPECT_EQ(kq_hashtable_getnbcell(t, c.first), n) << c.first << " " << c.second;
        EXPECT_EQ(kq_hashtable_getnbcell(t, c.second), n) << c.first << " " << c.second;
        // In a shared bucket the second cell sits at position 1 behind the first; alone, it is at
        // position 0.
        EXPECT_EQ(kq_hashtable_getid(t, c.second, c.shared ? 1 : 0), 20);
        EXPECT_EQ(kq_hashtable_getvalue(t, c.first, 0), 11);
        EXPECT_EQ(kq_hashtable_getpointer(t, c.first, 0), this);
        kq_hashtable_free(t);
    }
}

TEST_F(HashtableTest, CellsKeepInsertionOrderAndMoveDownOnDelete)
{
    kq_thashtable *t = kq_hashtable_new8();
    kq_thashcell *first = kq_hashtable_insertcell(t, 7, 1, 100, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(first->table, nullptr);
    for (int id = 2; id <= 4; id++)
        kq_hashtable_insertcell(t, 7, id, 100 * id, nullptr);
    // Takes out id 2; ids 3 and 4 then move from positions 2 and 3 to 1 and 2.
    kq_hashtable_deletecell(t, 7, 1);
    const int ids[] = {1, 3, 4};
    ASSERT_EQ(kq_hashtable_getnbcell(t, 7), 3);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(kq_hashtable_getid(t, 7, i), ids[i]);
    EXPECT_EQ(kq_hashtable_getid(t, 7, 5), 0) << "a missing cell reads 0";
    EXPECT_EQ(kq_hashtable_getid(t, 7, -1), 0);
    kq_hashtable_setid(t, 7, 0, 9);
    kq_hashtable_setvalue(t, 7, 0, 99);
    kq_hashtable_setpointer(t, 7, 0, t);
    kq_hashtable_setid(t, 7, 5, 1);
    EXPECT_EQ(kq_hashtable_getid(t, 7, 0), 9);
    EXPECT_EQ(kq_hashtable_getvalue(t, 7, 0), 99);
    EXPECT_EQ(kq_hashtable_getpointer(t, 7, 0), t);
    // Position 0 each time, since the cells behind move down; counting up would miss the second
    // cell.
    for (int i = 0; i < 3; i++)
        kq_hashtable_deletecell(t, 7, 0);
    EXPECT_EQ(t->buckets[7], nullptr) << "the last cell takes the bucket's container";
    kq_hashtable_insertcell(t, 7, 5, 0, nullptr);
    EXPECT_EQ(kq_hashtable_getnbcell(t, 7), 1);
    kq_hashtable_deleteallcell(t);
    EXPECT_EQ(t->buckets[7], nullptr);
    EXPECT_EQ(kq_hashtable_getnbcell(t, 7), 0);
    kq_hashtable_free(t);
}

TEST_F(HashtableTest, GetidOfIndexFiveInATwoCellBucketIsZero)
{
    kq_thashtable *t = kq_hashtable_new16();
    kq_hashtable_insertcell(t, 3, 1, 1, nullptr);
    kq_hashtable_insertcell(t, 3, 2, 2, nullptr);
    EXPECT_EQ(kq_hashtable_getid(t, 3, 5), 0);
    EXPECT_EQ(kq_hashtable_getpointer(t, 3, 5), nullptr);
    EXPECT_EQ(kq_hashtable_gethashtable(t, 3, 5), nullptr);
    kq_hashtable_free(t);
}

TEST_F(HashtableTest, NullTablesAreIgnored)
{
    EXPECT_EQ(kq_hashtable_insertcell(nullptr, 1, 1, 1, nullptr), nullptr);
    EXPECT_EQ(kq_hashtable_getnbcell(nullptr, 1), 0);
    EXPECT_EQ(kq_hashtable_getid(nullptr, 1, 0), 0);
    EXPECT_EQ(kq_hashtable_inserthashtable(nullptr, 1, 0), nullptr);
    kq_hashtable_deletecell(nullptr, 1, 0);
    kq_hashtable_deleteallcell(nullptr);
    kq_hashtable_deletehashtable(nullptr, 1, 0);
    kq_hashtable_setid(nullptr, 1, 0, 1);
    EXPECT_EQ(kq_hashtable_free(nullptr), 0);
    EXPECT_EQ(kq_hashtable_getref(nullptr), 0);
    EXPECT_EQ(kq_hashtable_getparentclass(nullptr), nullptr);
}

TEST_F(HashtableTest, SubTablesOnlyOnWideTables)
{
    kq_thashtable *narrow = kq_hashtable_new8();
    kq_hashtable_insertcell(narrow, 1, 1, 1, nullptr);
    // The cell exists, so the refusal comes from the table's width alone.
    EXPECT_EQ(kq_hashtable_inserthashtable(narrow, 1, 0), nullptr);
    EXPECT_EQ(kq_hashtable_gethashtable(narrow, 1, 0), nullptr);
    kq_hashtable_free(narrow);
    kq_thashtable *t = kq_hashtable_new16();
    EXPECT_EQ(kq_hashtable_inserthashtable(t, 1, 0), nullptr) << "no cell";
    kq_hashtable_insertcell(t, 1, 1, 1, nullptr);
    kq_thashtable *sub = kq_hashtable_inserthashtable(t, 1, 0);
    ASSERT_NE(sub, nullptr);
    // A sub-table is itself wide, which is what lets the next lines hang another below it.
    EXPECT_EQ(sub->wide, 1);
    EXPECT_EQ(kq_hashtable_gethashtable(t, 1, 0), sub);
    kq_hashtable_insertcell(sub, 0x4242, 5, 6, nullptr);
    kq_thashtable *subsub = kq_hashtable_inserthashtable(sub, 0x4242, 0);
    kq_hashtable_insertcell(subsub, 9, 9, 9, nullptr);
    // Release goes down the whole tree (checked at tear-down).
    kq_hashtable_free(t);
}

TEST_F(HashtableTest, ReplacingASubTableReleasesTheOldOne)
{
    kq_thashtable *t = kq_hashtable_new16();
    kq_hashtable_insertcell(t, 2, 1, 1, nullptr);
    kq_thashtable *old = kq_hashtable_inserthashtable(t, 2, 0);
    kq_hashtable_insertcell(old, 5, 1, 1, nullptr);
    // This frees old along with its cell, so old must not be used from here on.
    kq_thashtable *kept = kq_hashtable_inserthashtable(t, 2, 0);
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(kq_hashtable_gethashtable(t, 2, 0), kept);
    // A held sub-table only loses the cell's reference.
    kq_hashtable_addref(kept);
    kq_thashtable *third = kq_hashtable_inserthashtable(t, 2, 0);
    // addref took kept from 0 to 1 and the replacement took that back, so one free is still owed,
    // at the end of the test.
    EXPECT_EQ(kq_hashtable_getref(kept), 0);
    EXPECT_EQ(kq_hashtable_gethashtable(t, 2, 0), third);
    kq_hashtable_deletehashtable(t, 2, 0);
    EXPECT_EQ(kq_hashtable_gethashtable(t, 2, 0), nullptr);
    kq_hashtable_free(kept);
    kq_hashtable_free(t);
}

// Each release adds the token's value, 4, so the sum divided by 4 is the number of tables
// destroyed.
int released = 0;
void onrelease(void *value)
{
    released += *static_cast<int *>(value);
}

TEST_F(HashtableTest, AHeldSubTableSurvivesItsParentWithCountZero)
{
    int token = 4;
    released = 0;
    kq_thashtable *t = kq_hashtable_new16();
    kq_hashtable_setparentclass(t, &token, onrelease);
    kq_hashtable_insertcell(t, 1, 1, 1, nullptr);
    kq_thashtable *sub = kq_hashtable_inserthashtable(t, 1, 0);
    kq_hashtable_setparentclass(sub, &token, onrelease);
    kq_hashtable_addref(sub);
    EXPECT_EQ(kq_hashtable_getref(sub), 1);
    EXPECT_EQ(kq_hashtable_getparentclass(t), &token);
    kq_hashtable_free(t);
    EXPECT_EQ(released, 4) << "only the parent went";
    EXPECT_EQ(kq_hashtable_getref(sub), 0);
    kq_hashtable_insertcell(sub, 1, 2, 3, nullptr);
    EXPECT_EQ(kq_hashtable_getvalue(sub, 1, 0), 3);
    kq_hashtable_free(sub);
    EXPECT_EQ(released, 8);
}

TEST_F(HashtableTest, DeletingACellReleasesItsSubTable)
{
    kq_thashtable *t = kq_hashtable_new16();
    kq_hashtable_insertcell(t, 1, 1, 1, nullptr);
    kq_hashtable_insertcell(t, 1, 2, 2, nullptr);
    kq_hashtable_inserthashtable(t, 1, 0);
    kq_hashtable_inserthashtable(t, 1, 1);
    // Releases the first sub-table; the second cell moves to position 0 and brings its own along.
    kq_hashtable_deletecell(t, 1, 0);
    EXPECT_NE(kq_hashtable_gethashtable(t, 1, 0), nullptr);
    kq_hashtable_deleteallcell(t);
    kq_hashtable_free(t);
}

TEST_F(HashtableTest, NestedReleasesHoldUnderFullHeapChecks)
{
    // At this level the heap calls check the block headers first, so damage done by one release
    // shows at the next call.
    kq_sys_setdebugmode(2);
    kq_thashtable *t = kq_hashtable_new16();
    // All eight keys have 3 in their low 16 bits, so they share bucket 3 at positions 0 to 7.
    for (int i = 0; i < 8; i++)
        kq_hashtable_insertcell(t, i * 0x10000 + 3, i, i, nullptr);
    kq_thashtable *sub = kq_hashtable_inserthashtable(t, 3, 2);
    kq_hashtable_insertcell(sub, 3, 1, 1, nullptr);
    kq_hashtable_inserthashtable(sub, 3, 0);
    kq_hashtable_inserthashtable(t, 3, 5);
    kq_hashtable_deletecell(t, 3, 0);
    EXPECT_EQ(kq_hashtable_gethashtable(t, 3, 1), sub);
    // Position 1 is sub after the delete above, so this releases sub and the table nested in it.
    kq_hashtable_inserthashtable(t, 3, 1);
    kq_hashtable_free(t);
    kq_sys_setdebugmode(kq_sys_debugdefault);
}

} // namespace
