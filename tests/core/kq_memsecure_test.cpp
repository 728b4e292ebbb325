/*
 * Exercises a stack of memory pools in which allocations belong to the current pool and are
 * released together when that pool is deleted. Inserting a pool makes it current, and deleting
 * removes the current one, so the tests follow the current index and the pool count through nested
 * inserts and deletes. Misuse reports a fatal error; hooks let the test continue past it while a
 * callback collects the messages in a shared list, which is compared in call order.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <string>
#include <vector>

#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_memsecure.h"
#include "kq_testhooks.h"

namespace {

using MemsecureTest = kq_memsecuretest;

std::vector<std::string> errors;
void recorderror(const char *message, kq_tlowmemblock *)
{
    errors.emplace_back(message != nullptr ? message : "");
}

TEST_F(MemsecureTest, NestedPoolsFreeTheirOwnBlocks)
{
    EXPECT_EQ(kq_memsecure_insertpool(), 0);
    void *outer = kq_memsecure_alloc(100);
    EXPECT_EQ(kq_memsecure_insertpool(), 1);
    EXPECT_EQ(kq_memsecure_getnbpool(), 2);
    void *inner = kq_memsecure_clearalloc(2000);
    EXPECT_EQ(static_cast<uint8_t *>(inner)[1999], 0);
    const char text[] = "import";
    // sizeof counts the terminator, so seven bytes are copied and the result can be read as a C
    // string.
    void *copy = kq_memsecure_copyalloc(text, sizeof text);
    EXPECT_STREQ(static_cast<char *>(copy), "import");
    void *grown = kq_memsecure_realloc(copy, 5000);
    EXPECT_STREQ(static_cast<char *>(grown), "import");
    // Taken while the inner pool still holds blocks, so deleting that pool must bring the number
    // down without a separate dealloc for each.
    int before = kq_lowmem_getnbusedblock();
    kq_memsecure_deletepool();
    EXPECT_LT(kq_lowmem_getnbusedblock(), before);
    EXPECT_EQ(kq_memsecure_getcurrentpool(), 0);
    EXPECT_EQ(kq_memsecure_getnbpool(), 1);
    // Writes the last of the 100 bytes. The outer block belongs to pool 0, so deleting pool 1 must
    // not have released it.
    static_cast<uint8_t *>(outer)[99] = 1; // still alive
    kq_memsecure_dealloc(outer);
    kq_memsecure_deletepool();
    EXPECT_EQ(kq_memsecure_getnbpool(), 0);
}

TEST_F(MemsecureTest, MisuseIsFatalWithTheOperationsName)
{
    kq_ttestcapture cap;
    kq_testhooks hooks(cap);
    errors.clear();
    kq_lowmem_setcrccallback(recorderror);
    // No pool exists yet, so each of these six calls reports its own name and the allocating forms
    // return null.
    EXPECT_EQ(kq_memsecure_alloc(10), nullptr);
    EXPECT_EQ(kq_memsecure_clearalloc(10), nullptr);
    EXPECT_EQ(kq_memsecure_copyalloc("a", 2), nullptr);
    EXPECT_EQ(kq_memsecure_realloc(nullptr, 2), nullptr);
    kq_memsecure_dealloc(nullptr);
    kq_memsecure_deletepool();
    // With a pool present the same operations get past the first check, and a pointer the pool
    // never gave out is reported as a block not allocated.
    kq_memsecure_insertpool();
    int stray = 0;
    kq_memsecure_dealloc(&stray);
    kq_memsecure_realloc(&stray, 8);
    // Only index 0 exists, so 1 is just past the end. The refusal leaves pool 0 current, and the
    // delete that follows adds no message.
    kq_memsecure_setcurrentpool(1);
    kq_memsecure_deletepool();
    kq_lowmem_setcrccallback(nullptr);
    const std::vector<std::string> want = {
        "kq_memsecure_allocdebug() error: No pool is present!",
        "kq_memsecure_clearallocdebug() error: No pool is present!",
        "kq_memsecure_copyallocdebug() error: No pool is present!",
        "kq_memsecure_reallocdebug() error: No pool is present!",
        "kq_memsecure_deallocdebug() error: No pool is present!",
        "kq_memsecure_deletepooldebug() error: No pool is present!",
        "kq_memsecure_deallocdebug() error: Block not allocated!",
        "kq_memsecure_reallocdebug() error: Block not allocated!",
        "kq_memsecure_setcurrentpool() error: Invalid pool index!",
    };
    EXPECT_EQ(errors, want);
}

TEST_F(MemsecureTest, DeletingTheBottomPoolLeavesNoCurrentPool)
{
    kq_ttestcapture cap;
    kq_testhooks hooks(cap);
    errors.clear();
    kq_lowmem_setcrccallback(recorderror);
    kq_memsecure_insertpool();
    kq_memsecure_insertpool();
    // Goes back to the lower of two pools, so the delete below removes index 0 while another pool
    // remains.
    kq_memsecure_setcurrentpool(0);
    kq_memsecure_alloc(10);
    kq_memsecure_deletepool();
    EXPECT_EQ(kq_memsecure_getcurrentpool(), -1);
    // Recorded work without a chosen pool is refused, never out of range.
    EXPECT_EQ(kq_memsecure_alloc(10), nullptr);
    // The message concerns the pool index, not a missing pool, because one pool is still there but
    // none is current.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "kq_memsecure_setcurrentpool() error: Invalid pool index!");
    // The remaining pool now answers to index 0 and has to be chosen before it can be deleted.
    kq_memsecure_setcurrentpool(0);
    kq_memsecure_deletepool();
    kq_lowmem_setcrccallback(nullptr);
}

} // namespace
