/*
 * Tests the pools of reusable scratch buffers, which are sorted into classes by length. Each
 * buffer has a header directly before it, and the tests read its capacity, class, in-use mark and
 * origin there. A released buffer stays in its pool cell until a later request takes it over, a
 * larger one replaces it, or a purge frees it. When a class is full, requests move to other
 * classes and at last to a block outside the pools.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstdint>
#include <vector>

#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"

namespace {

using ScratchbufferTest = kq_scratchbuffertest;

// Steps back from the buffer to its header. Reading it after a release works only while the pool
// still keeps the block, so not after a purge or a replacement.
kq_tscratchbuffer *header(void *buffer)
{
    return reinterpret_cast<kq_tscratchbuffer *>(static_cast<uint8_t *>(buffer) - kq_scratchbuffer_headersize);
}

struct kq_tclasscase {
    int len;
    int type;
};

TEST_F(ScratchbufferTest, SizeClasses)
{
    // Each limit is four times the one before, from 1024 to 4194304, and a length equal to a limit
    // belongs to the class above. Class 7 has no upper limit here.
    const kq_tclasscase cases[] = {{1, 0},       {1023, 0},    {1024, 1},    {4095, 1},     {4096, 2},
                                   {16384, 3},   {65535, 3},   {65536, 4},   {262144, 5},   {1048575, 5},
                                   {1048576, 6}, {4194303, 6}, {4194304, 7}, {1 << 30, 7}};
    for (const kq_tclasscase &c : cases)
        EXPECT_EQ(kq_scratchbuffer_getclass(c.len), c.type) << c.len;
}

TEST_F(ScratchbufferTest, EmptyRequestsAndNull)
{
    EXPECT_EQ(kq_scratchbuffer_alloc(0), nullptr);
    EXPECT_EQ(kq_scratchbuffer_alloc(-5), nullptr);
    EXPECT_EQ(kq_scratchbuffer_clearalloc(0), nullptr);
    kq_scratchbuffer_dealloc(nullptr);
    // Refused requests do not even create the pool.
    EXPECT_EQ(kq_scratchbuffer_getpool(0), nullptr);
}

TEST_F(ScratchbufferTest, AlignedAndCleared)
{
    auto *a = static_cast<uint8_t *>(kq_scratchbuffer_alloc(100));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % kq_lowmem_align, 0u);
    // A mark in the block that the clearing request below has to wipe, since it gets the same
    // block back.
    a[10] = 9;
    kq_scratchbuffer_dealloc(a);
    auto *b = static_cast<uint8_t *>(kq_scratchbuffer_clearalloc(100));
    EXPECT_EQ(b, a);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(b[i], 0) << i;
    kq_scratchbuffer_dealloc(b);
}

TEST_F(ScratchbufferTest, ReleasedBlockIsReusedWhenLargeEnough)
{
    void *a = kq_scratchbuffer_alloc(2000);
    EXPECT_EQ(header(a)->capacity, 2000);
    EXPECT_EQ(header(a)->type, 1);
    EXPECT_EQ(header(a)->inuse, 1);
    kq_scratchbuffer_dealloc(a);
    EXPECT_EQ(header(a)->inuse, 0);
    // 1500 and 2000 are both in class 1, so the released block fits. It keeps its capacity of 2000
    // and does not shrink to the new length.
    void *b = kq_scratchbuffer_alloc(1500);
    EXPECT_EQ(b, a);
    EXPECT_EQ(header(b)->capacity, 2000);
    kq_scratchbuffer_dealloc(b);
    // Too small for 3000 bytes: the block is replaced.
    void *c = kq_scratchbuffer_alloc(3000);
    EXPECT_EQ(header(c)->capacity, 3000);
    kq_scratchbuffer_dealloc(c);
}

TEST_F(ScratchbufferTest, FullClassesSpillUpThenDownThenUnpooled)
{
    std::vector<void *> held;
    for (int i = 0; i < kq_scratchbuffer_nbcell; i++)
        held.push_back(kq_scratchbuffer_alloc(10));
    void *spill = kq_scratchbuffer_alloc(10);
    // Class 0 is full, so the buffer takes a cell of class 1. Its capacity follows the requested
    // length, not the class it landed in.
    EXPECT_EQ(header(spill)->type, 1);
    EXPECT_EQ(header(spill)->capacity, 10);
    held.push_back(spill);
    // Starts at 1 because the spilled buffer already took one cell; afterwards every cell of every
    // class is in use.
    for (int i = 1; i < kq_scratchbuffer_nbcell * kq_scratchbuffer_nbclass - kq_scratchbuffer_nbcell; i++)
        held.push_back(kq_scratchbuffer_alloc(10));
    for (int c = 0; c < kq_scratchbuffer_nbclass; c++)
        EXPECT_EQ(kq_memarray_getnbfreecell(kq_scratchbuffer_getpool(c)), 0) << c;
    void *last = kq_scratchbuffer_alloc(10);
    ASSERT_NE(last, nullptr);
    // A buffer outside the pools has no cell but a stream, and it carries the class of its length.
    EXPECT_EQ(header(last)->cell, nullptr);
    EXPECT_NE(header(last)->stream, nullptr);
    EXPECT_EQ(header(last)->type, 0);
    kq_scratchbuffer_dealloc(last);
    // With class 6 full, a class-6 request looks above first, then below.
    void *two = held[kq_scratchbuffer_nbcell * 3 - 1];
    void *five = held[kq_scratchbuffer_nbcell * 6 - 1];
    ASSERT_EQ(header(two)->type, 2);
    ASSERT_EQ(header(five)->type, 5);
    kq_scratchbuffer_dealloc(two);
    kq_scratchbuffer_dealloc(five);
    void *down = kq_scratchbuffer_alloc(1048576);
    // 1048576 belongs to class 6. Nothing is free there or in class 7, so the search goes down and
    // meets class 5 before class 2. The 10-byte block in that cell is replaced by one of the
    // requested size.
    EXPECT_EQ(header(down)->type, 5);
    EXPECT_EQ(header(down)->capacity, 1048576);
    void *downer = kq_scratchbuffer_alloc(1048576);
    EXPECT_EQ(header(downer)->type, 2);
    kq_scratchbuffer_dealloc(down);
    kq_scratchbuffer_dealloc(downer);
    for (void *p : held)
        if (p != two && p != five)
            kq_scratchbuffer_dealloc(p);
}

TEST_F(ScratchbufferTest, PurgeFreesOnlyReleasedBuffers)
{
    void *kept = kq_scratchbuffer_alloc(500);
    void *gone = kq_scratchbuffer_alloc(500);
    void *big = kq_scratchbuffer_alloc(70000);
    // The first 70000-byte buffer is still held, so this one takes a second cell of class 4, which
    // the purge must empty.
    kq_scratchbuffer_dealloc(kq_scratchbuffer_alloc(70000));
    kq_scratchbuffer_dealloc(gone);
    kq_scratchbuffer_purge();
    EXPECT_NE(kq_scratchbuffer_getpool(0), nullptr);
    EXPECT_EQ(kq_memarray_getnbusedcell(kq_scratchbuffer_getpool(0)), 1);
    EXPECT_EQ(header(kept)->inuse, 1);
    static_cast<uint8_t *>(kept)[499] = 1; // still a live block
    kq_scratchbuffer_dealloc(kept);
    EXPECT_EQ(kq_memarray_getnbusedcell(kq_scratchbuffer_getpool(4)), 1);
    EXPECT_EQ(header(big)->inuse, 1);
    kq_scratchbuffer_dealloc(big);
    kq_scratchbuffer_purge();
    // Once no buffer is in use, the purge removes the pools themselves.
    for (int c = 0; c < kq_scratchbuffer_nbclass; c++)
        EXPECT_EQ(kq_scratchbuffer_getpool(c), nullptr) << c;
}

} // namespace

TEST_F(ScratchbufferTest, FramePurgeReleasesUnusedBuffers)
{
    kq_scratchbuffer_dealloc(kq_scratchbuffer_alloc(500));
    ASSERT_NE(kq_scratchbuffer_getpool(0), nullptr);
    kq_sys_purgeall();
    EXPECT_EQ(kq_scratchbuffer_getpool(0), nullptr);
}

// Lengths that no block holds with the buffer's header are refused before
// the header is added, in a pool or in the stream that stands in for one.
TEST_F(ScratchbufferTest, LengthsNoBlockHoldsAreRefused)
{
    for (int len : {0x7fffffff, 0x7ffffff0, static_cast<int>(kq_mem_sizemax), -1, INT32_MIN}) {
        SCOPED_TRACE(len);
        EXPECT_EQ(kq_scratchbuffer_alloc(len), nullptr);
        EXPECT_EQ(kq_scratchbuffer_clearalloc(len), nullptr);
    }
    for (int c = 0; c < kq_scratchbuffer_nbclass; c++)
        EXPECT_EQ(kq_memarray_getnbusedcell(kq_scratchbuffer_getpool(c)), 0) << c;
}
