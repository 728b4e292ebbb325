/*
 * Exercises a sub-allocator that divides an address range into pieces and keeps its records in
 * descriptors outside that range. The addresses are plain numbers that the tests compare but do
 * not read or write through. A typical test creates a heap, allocates and frees pieces in a chosen
 * order, then checks addresses and counters, and lets tiling() walk the physical links to prove
 * that the pieces still cover the range. Heaps are reference counted, and their descriptor pool
 * has a fixed size, which limits how often a piece can be split.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kq_lowmem.h"
#include "kq_memarray.h"
#include "kq_virtualmem.h"

namespace {

class VirtualmemTest : public kq_heaptest {};

// Not zero, because an allocation returns 0 on failure, and a multiple of 64, which keeps the
// alignment sums below simple.
constexpr uintptr_t base = 0x10000;

// The pieces from the lowest up: they must tile the range without gaps.
std::vector<uint32_t> tiling(kq_tvirtualmem *heap)
{
    // Either list may be empty, the free one when the range is full and the used one when nothing
    // is allocated. Any piece will do as a start, since the back links lead to the lowest.
    kq_tvirtualmemblock *b = heap->freelist != nullptr ? heap->freelist : heap->usedlist;
    while (b != nullptr && b->previousphysical != nullptr)
        b = b->previousphysical;
    std::vector<uint32_t> sizes;
    uintptr_t at = heap->base;
    for (; b != nullptr; b = b->nextphysical) {
        // The running address must meet the start of the next piece, so a gap or an overlap fails
        // here.
        EXPECT_EQ(b->address, at);
        if (b->nextphysical != nullptr) {
            EXPECT_EQ(b->nextphysical->previousphysical, b);
        }
        at += b->size;
        sizes.push_back(b->size);
    }
    EXPECT_EQ(at, heap->base + heap->size);
    return sizes;
}

TEST_F(VirtualmemTest, PiecesFollowEachOtherAndTheStatisticsAddUp)
{
    kq_tvirtualmem *heap = kq_virtualmem_new(base, 1024, 8);
    kq_tvirtualmemblock *a = nullptr, *b = nullptr, *c = nullptr;
    EXPECT_EQ(kq_virtualmem_alloc(heap, &a, 100), base);
    EXPECT_EQ(kq_virtualmem_alloc(heap, &b, 200), base + 100);
    EXPECT_EQ(kq_virtualmem_getfree(heap), 724u);
    EXPECT_EQ(kq_virtualmem_getlargest(heap), 724u);
    // This is the highest start address handed out, not the end of the used space, which would be
    // base + 300.
    EXPECT_EQ(kq_virtualmem_getmaxused(heap), base + 100);
    EXPECT_EQ(kq_virtualmem_getused(heap), 300u);
    // 3 bytes take 4.
    EXPECT_EQ(kq_virtualmem_alloc(heap, &c, 3), base + 300);
    EXPECT_EQ(c->size, 4u);
    // A refused request also sets the caller's pointer to null. The 4-byte piece stays allocated,
    // which is why three used blocks are counted below.
    EXPECT_EQ(kq_virtualmem_alloc(heap, &c, 0), 0u);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(kq_virtualmem_alloc(heap, &c, 721), 0u);
    EXPECT_EQ(tiling(heap), (std::vector<uint32_t>{100, 200, 4, 720}));
    EXPECT_EQ(kq_virtualmem_getnbusedblock(heap), 3);
    EXPECT_EQ(kq_virtualmem_getnbfreeblock(heap), 1);
    EXPECT_STREQ(a->file, std::string(__FILE__).substr(std::string(__FILE__).size() - 15).c_str());
    kq_virtualmem_free(heap);
}

TEST_F(VirtualmemTest, BestFitTakesTheSmallestHoleAndTheLowestOfEqualOnes)
{
    kq_tvirtualmem *heap = kq_virtualmem_new(base, 1024, 16);
    // The pieces that stay allocated keep the holes from merging with each other or with the 896
    // bytes left at +128.
    const unsigned sizes[] = {16, 16, 16, 32, 16, 16, 16};
    kq_tvirtualmemblock *p[7] = {};
    for (int i = 0; i < 7; i++)
        kq_virtualmem_alloc(heap, &p[i], sizes[i]);
    // Holes: 16 at +16, 32 at +48, 16 at +96.
    kq_virtualmem_dealloc(heap, p[1]);
    kq_virtualmem_dealloc(heap, p[3]);
    kq_virtualmem_dealloc(heap, p[5]);
    // The order matters, since a request works on what the earlier ones left. 16 fits two holes
    // and takes the lower; 12 takes +96 and leaves 4 at +108; 20 takes +48 and leaves 12 at +68.
    // Then 4 fits the rest at +108 exactly, and 8 goes to +68.
    struct {
        unsigned size;
        uintptr_t at;
    } const cases[] = {{16, base + 16}, {12, base + 96}, {20, base + 48}, {4, base + 108}, {8, base + 68}};
    for (const auto &t : cases) {
        kq_tvirtualmemblock *d = nullptr;
        EXPECT_EQ(kq_virtualmem_alloc(heap, &d, t.size), t.at) << t.size;
    }
    tiling(heap);
    kq_virtualmem_free(heap);
}

TEST_F(VirtualmemTest, EveryOrderOfFreesMergesBackToTheWholeRange)
{
    // Must start sorted, or next_permutation would stop before it has produced all 24 orders.
    std::vector<int> order = {0, 1, 2, 3};
    do {
        kq_tvirtualmem *heap = kq_virtualmem_new(base, 1024, 6);
        kq_tvirtualmemblock *p[4] = {};
        for (int i = 0; i < 4; i++)
            ASSERT_NE(kq_virtualmem_alloc(heap, &p[i], 64 * (i + 1)), 0u);
        for (int i : order) {
            kq_virtualmem_dealloc(heap, p[i]);
            tiling(heap);
        }
        EXPECT_EQ(kq_virtualmem_getnbfreeblock(heap), 1);
        EXPECT_EQ(kq_virtualmem_getnbusedblock(heap), 0);
        EXPECT_EQ(kq_virtualmem_getlargest(heap), 1024u);
        EXPECT_EQ(kq_memarray_getnbusedcell(heap->descriptors), 1) << "descriptors went back to the pool";
        kq_virtualmem_free(heap);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(VirtualmemTest, RepeatedAndForeignFreesChangeNothing)
{
    kq_tvirtualmem *heap = kq_virtualmem_new(base, 1024, 6);
    // Both heaps cover the same addresses, so foreign has the same address as a. The heap must
    // therefore recognise its own descriptors by something other than the address.
    kq_tvirtualmem *other = kq_virtualmem_new(base, 1024, 6);
    kq_tvirtualmemblock *a = nullptr, *b = nullptr, *c = nullptr, *foreign = nullptr;
    kq_virtualmem_alloc(heap, &a, 100);
    kq_virtualmem_alloc(heap, &b, 100);
    kq_virtualmem_alloc(heap, &c, 100);
    kq_virtualmem_alloc(other, &foreign, 100);
    kq_virtualmem_dealloc(heap, b);
    const std::vector<uint32_t> after = {100, 100, 100, 724};
    EXPECT_EQ(tiling(heap), after);
    kq_virtualmem_dealloc(heap, b);
    kq_virtualmem_dealloc(heap, foreign);
    kq_virtualmem_dealloc(heap, nullptr);
    EXPECT_EQ(tiling(heap), after);
    EXPECT_EQ(kq_virtualmem_getnbusedblock(heap), 2);
    EXPECT_EQ(kq_virtualmem_getnbfreeblock(heap), 2);
    EXPECT_EQ(kq_virtualmem_getnbusedblock(other), 1);
    kq_virtualmem_free(other);
    kq_virtualmem_free(heap);
}

TEST_F(VirtualmemTest, TheDescriptorPoolBoundsSplitsButNotExactFits)
{
    // The first allocation uses up both descriptors, one for the piece and one for the remainder.
    // Another 24 bytes would need a third and is refused, while 1000 bytes fit the remainder
    // exactly and reuse its descriptor.
    kq_tvirtualmem *heap = kq_virtualmem_new(base, 1024, 2);
    kq_tvirtualmemblock *a = nullptr, *b = nullptr;
    EXPECT_EQ(kq_virtualmem_alloc(heap, &a, 24), base);
    EXPECT_EQ(kq_virtualmem_alloc(heap, &b, 24), 0u);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(kq_virtualmem_getfree(heap), 1000u) << "a refused split changes nothing";
    EXPECT_EQ(kq_virtualmem_alloc(heap, &b, 1000), base + 24);
    EXPECT_EQ(kq_virtualmem_getfree(heap), 0u);
    EXPECT_EQ(kq_virtualmem_getlargest(heap), 0u);
    kq_virtualmem_free(heap);
}

TEST_F(VirtualmemTest, AlignedPiecesMoveUpToTheNextMultiple)
{
    kq_tvirtualmem *heap = kq_virtualmem_new(base, 1024, 8);
    kq_tvirtualmemblock *a = nullptr, *b = nullptr;
    kq_virtualmem_alloc(heap, &a, 4);
    // The piece takes the size plus the alignment, 10 + 64 = 74, rounded up to 76. It starts at
    // base + 4 and the call returns the first multiple of 64 inside it; the next piece begins at
    // base + 80.
    EXPECT_EQ(kq_virtualmem_allocaligndebug(heap, &b, 10, 64, __FILE__, __LINE__), base + 64);
    EXPECT_EQ(b->address, base + 4);
    EXPECT_EQ(b->size, 76u);
    EXPECT_EQ(kq_virtualmem_allocaligndebug(heap, &b, 8, 1, __FILE__, __LINE__), base + 80);
    kq_virtualmem_free(heap);
}

int released = 0;
void onrelease(void *value)
{
    // Adding the value, not just setting a flag, would show a second call as 10.
    released += *static_cast<int *>(value);
}

TEST_F(VirtualmemTest, TheRecordGoesOnlyBelowZeroAndTellsItsOwner)
{
    int token = 5;
    released = 0;
    kq_tvirtualmem *heap = kq_virtualmem_new(base, 64, 2);
    kq_virtualmem_setparentclass(heap, &token, onrelease);
    // A new heap counts 0 references, so this makes 1. The first free brings it back to 0 and the
    // record stays usable; the second goes below zero, destroys it and passes the token to
    // onrelease.
    kq_virtualmem_addref(heap);
    EXPECT_EQ(kq_virtualmem_getref(heap), 1);
    EXPECT_EQ(kq_virtualmem_free(heap), 0);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(kq_virtualmem_getparentclass(heap), &token);
    kq_virtualmem_free(heap);
    EXPECT_EQ(released, 5);
    EXPECT_EQ(kq_virtualmem_free(nullptr), 0);
}

TEST_F(VirtualmemTest, EveryOrderOfFreesOfFivePiecesLeavesOnePiece)
{
    std::vector<int> order = {0, 1, 2, 3, 4};
    do {
        kq_tvirtualmem *heap = kq_virtualmem_new(base, 1024, 8);
        kq_tvirtualmemblock *p[5] = {};
        for (int i = 0; i < 5; i++)
            ASSERT_NE(kq_virtualmem_alloc(heap, &p[i], 40 * (i + 1)), 0u);
        for (int i : order)
            kq_virtualmem_dealloc(heap, p[i]);
        EXPECT_EQ(tiling(heap), (std::vector<uint32_t>{1024}));
        EXPECT_EQ(kq_virtualmem_getnbfreeblock(heap), 1);
        EXPECT_EQ(kq_memarray_getnbusedcell(heap->descriptors), 1);
        kq_virtualmem_free(heap);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(VirtualmemTest, PositionQueriesGoNewestFirst)
{
    kq_tvirtualmem *heap = kq_virtualmem_new(base, 1024, 8);
    kq_tvirtualmemblock *a = nullptr, *b = nullptr;
    char file[kq_virtualmem_filesize] = "x";
    EXPECT_EQ(kq_virtualmem_getid(heap, 0), -1);
    EXPECT_EQ(kq_virtualmem_getline(heap, 0), -1);
    EXPECT_EQ(kq_virtualmem_getfile(heap, file, 0), -1);
    EXPECT_STREQ(file, "x");
    // Each split takes an id for the remainder and one for the piece.
    kq_virtualmem_allocdebug(heap, &a, 8, "sources/audio/kq_soundmixer.cpp", 11);
    kq_virtualmem_allocdebug(heap, &b, 8, "short.zov", 22);
    const struct {
        int n, id, line;
        const char *file;
    } cases[] = {{0, 3, 22, "short.zov"}, {1, 1, 11, "kq_soundmixer.cpp"}, {2, -1, -1, nullptr}, {-1, -1, -1, nullptr}};
    for (const auto &c : cases) {
        EXPECT_EQ(kq_virtualmem_getid(heap, c.n), c.id) << c.n;
        EXPECT_EQ(kq_virtualmem_getline(heap, c.n), c.line) << c.n;
        EXPECT_EQ(kq_virtualmem_getfile(heap, file, c.n), c.file != nullptr ? 0 : -1) << c.n;
        if (c.file != nullptr) {
            // The expected value is the last 15 characters, "_soundmixer.cpp" for the first piece.
            // The min keeps the pointer inside names shorter than that.
            EXPECT_STREQ(file, c.file + std::strlen(c.file) - std::min<size_t>(15, std::strlen(c.file))) << c.n;
        }
    }
    EXPECT_EQ(kq_virtualmem_getsize(heap, a), 0) << "an empty query";
    kq_virtualmem_dealloc(heap, b);
    EXPECT_EQ(kq_virtualmem_getid(heap, 0), 1);
    EXPECT_EQ(kq_virtualmem_getid(heap, 1), -1);
    kq_virtualmem_free(heap);
}

TEST_F(VirtualmemTest, TheFileTailKeepsTheLast15Characters)
{
    const struct {
        const char *file, *field;
    } cases[] = {{"", ""}, {"a.cpp", "a.cpp"}, {"123456789012345", "123456789012345"},
                 {"0123456789012345", "123456789012345"}, {"/long/path/to/kq_virtualmem.cpp", "_virtualmem.cpp"}};
    for (const auto &c : cases) {
        char field[kq_virtualmem_filesize];
        // Filled with nonzero bytes, so the terminator must come from assignfile itself.
        std::memset(field, 0x55, sizeof field);
        kq_virtualmem_assignfile(field, c.file);
        EXPECT_STREQ(field, c.field) << c.file;
    }
}

TEST_F(VirtualmemTest, ARangeAbove4GiBKeepsWholeAddresses)
{
    constexpr uintptr_t far = 0x0000123456789000u;
    kq_tvirtualmem *heap = kq_virtualmem_new(far, 1024, 8);
    kq_tvirtualmemblock *a = nullptr, *b = nullptr, *c = nullptr;
    EXPECT_EQ(kq_virtualmem_alloc(heap, &a, 100), far);
    EXPECT_EQ(kq_virtualmem_alloc(heap, &b, 200), far + 100);
    EXPECT_EQ(kq_virtualmem_getmaxused(heap), far + 100);
    // base + 300 is a multiple of 4 only: the aligned result moves to far + 320.
    EXPECT_EQ(kq_virtualmem_allocalign(heap, &c, 16, 64), far + 320);
    // The descriptor keeps the start of the piece, 20 bytes below the aligned address that was
    // returned, and is what deallocalign takes.
    EXPECT_EQ(c->address, far + 300);
    EXPECT_EQ(c->size, 80u);
    kq_virtualmem_deallocalign(heap, c);
    kq_virtualmem_dealloc(heap, a);
    kq_virtualmem_dealloc(heap, b);
    EXPECT_EQ(tiling(heap), (std::vector<uint32_t>{1024}));
    EXPECT_EQ(kq_virtualmem_getmaxused(heap), far + 300) << "the highest address handed out stays";
    kq_virtualmem_free(heap);
}

} // namespace

// A descriptor count whose pool no block holds gives no sub-allocator
// rather than one whose every allocation reads a null pool.
TEST_F(VirtualmemTest, DescriptorCountsNoBlockHoldsGiveNoHeap)
{
    for (int n : {0x20000001, 0x7fffffff}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(kq_virtualmem_new(base, 1024, n), nullptr);
        // A refused creation must not leave a block behind.
        EXPECT_EQ(liveblocks(), 0);
    }
}
