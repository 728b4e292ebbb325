#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <algorithm>
#include <vector>

#include "kq_memarray.h"
#include "kq_virtualmem.h"

namespace {

class VirtualmemTest : public kq_heaptest {};

constexpr uintptr_t base = 0x10000;

// The pieces from the lowest up: they must tile the range without gaps.
std::vector<uint32_t> tiling(kq_tvirtualmem *heap)
{
    kq_tvirtualmemblock *b = heap->freelist != nullptr ? heap->freelist : heap->usedlist;
    while (b != nullptr && b->previousphysical != nullptr)
        b = b->previousphysical;
    std::vector<uint32_t> sizes;
    uintptr_t at = heap->base;
    for (; b != nullptr; b = b->nextphysical) {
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
    EXPECT_EQ(kq_virtualmem_getmaxused(heap), base + 100);
    EXPECT_EQ(kq_virtualmem_getused(heap), 300u);
    // 3 bytes take 4.
    EXPECT_EQ(kq_virtualmem_alloc(heap, &c, 3), base + 300);
    EXPECT_EQ(c->size, 4u);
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
    const unsigned sizes[] = {16, 16, 16, 32, 16, 16, 16};
    kq_tvirtualmemblock *p[7] = {};
    for (int i = 0; i < 7; i++)
        kq_virtualmem_alloc(heap, &p[i], sizes[i]);
    // Holes: 16 at +16, 32 at +48, 16 at +96.
    kq_virtualmem_dealloc(heap, p[1]);
    kq_virtualmem_dealloc(heap, p[3]);
    kq_virtualmem_dealloc(heap, p[5]);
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
    EXPECT_EQ(kq_virtualmem_allocaligndebug(heap, &b, 10, 64, __FILE__, __LINE__), base + 64);
    EXPECT_EQ(b->address, base + 4);
    EXPECT_EQ(b->size, 76u);
    EXPECT_EQ(kq_virtualmem_allocaligndebug(heap, &b, 8, 1, __FILE__, __LINE__), base + 80);
    kq_virtualmem_free(heap);
}

int released = 0;
void onrelease(void *value)
{
    released += *static_cast<int *>(value);
}

TEST_F(VirtualmemTest, TheRecordGoesOnlyBelowZeroAndTellsItsOwner)
{
    int token = 5;
    released = 0;
    kq_tvirtualmem *heap = kq_virtualmem_new(base, 64, 2);
    kq_virtualmem_setparentclass(heap, &token, onrelease);
    kq_virtualmem_addref(heap);
    EXPECT_EQ(kq_virtualmem_getref(heap), 1);
    EXPECT_EQ(kq_virtualmem_free(heap), 0);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(kq_virtualmem_getparentclass(heap), &token);
    kq_virtualmem_free(heap);
    EXPECT_EQ(released, 5);
    EXPECT_EQ(kq_virtualmem_free(nullptr), 0);
}

} // namespace
