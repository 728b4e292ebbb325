#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_sys.h"

namespace {

class MemTest : public kq_heaptest {};

int32_t classof(void *p)
{
    int32_t word;
    std::memcpy(&word, static_cast<char *>(p) - sizeof word, sizeof word);
    return word;
}

// Position of the used heap block whose data holds address, -1 when none.
int blockholding(const void *address)
{
    for (int n = 0; n < kq_lowmem_getnbusedblock(); n++) {
        auto *data = static_cast<const char *>(kq_lowmem_getblock(n));
        if (address >= data && address < data + kq_lowmem_getblocksize(n))
            return n;
    }
    return -1;
}

void pattern(void *p, int n)
{
    for (int i = 0; i < n; i++)
        static_cast<unsigned char *>(p)[i] = static_cast<unsigned char>(i * 7 + 1);
}

bool haspattern(const void *p, int n)
{
    for (int i = 0; i < n; i++)
        if (static_cast<const unsigned char *>(p)[i] != static_cast<unsigned char>(i * 7 + 1))
            return false;
    return true;
}

} // namespace

TEST_F(MemTest, ClassBoundaries)
{
    constexpr unsigned step = kq_mem_poolstep, word = kq_mem_headersize;
    struct boundary {
        unsigned size;
        int32_t word;
    } cases[] = {{1, 0},
                 {step - word, 0},
                 {step - word + 1, 1},
                 {2 * step - word, 1},
                 {2 * step - word + 1, 2},
                 {3 * step - word, 2},
                 {3 * step - word + 1, 3},
                 {kq_mem_poolsizemax, 3},
                 {kq_mem_poolsizemax + 1, kq_mem_classheap},
                 {5000, kq_mem_classheap}};
    for (const boundary &b : cases) {
        void *p = kq_mem_alloc(b.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(classof(p), b.word) << b.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kq_lowmem_align, 0u) << b.size;
        EXPECT_GE(kq_mem_getsize(p), static_cast<int>(b.size));
        if (b.word >= 0) {
            EXPECT_EQ(kq_mem_getsize(p), kq_mem_getclasssize(b.word));
            EXPECT_EQ(b.word, kq_mem_getclass(b.size));
        } else {
            EXPECT_EQ(kq_mem_getsize(p), kq_lowmem_getsize(static_cast<char *>(p) - word) - static_cast<int>(word));
        }
        pattern(p, static_cast<int>(b.size));
        kq_mem_dealloc(p);
    }
    EXPECT_EQ(kq_mem_poolsizemax, 512 - kq_mem_headersize);
}

TEST_F(MemTest, SizesOfSmallBlocks)
{
    void *one = kq_mem_alloc(1);
    void *three = kq_mem_alloc(300);
    EXPECT_EQ(kq_mem_getsize(one), 128 - static_cast<int>(kq_mem_headersize));
    EXPECT_EQ(kq_mem_getsize(three), 384 - static_cast<int>(kq_mem_headersize));
    EXPECT_EQ(kq_mem_getsize(nullptr), 0);
    kq_mem_dealloc(one);
    kq_mem_dealloc(three);
}

TEST_F(MemTest, ReallocAcrossPoolAndHeapKeepsBytes)
{
    auto *p = static_cast<char *>(kq_mem_alloc(100));
    pattern(p, 100);
    p = static_cast<char *>(kq_mem_realloc(p, 200));
    EXPECT_EQ(classof(p), 1);
    EXPECT_TRUE(haspattern(p, 100));
    pattern(p, 200);
    p = static_cast<char *>(kq_mem_realloc(p, 2000));
    EXPECT_EQ(classof(p), kq_mem_classheap);
    EXPECT_TRUE(haspattern(p, 200));
    // A heap block stays one when shrunk.
    p = static_cast<char *>(kq_mem_realloc(p, 10));
    EXPECT_EQ(classof(p), kq_mem_classheap);
    EXPECT_TRUE(haspattern(p, 10));
    // Growing a small cell moves it and keeps the whole cell's bytes.
    auto *q = static_cast<char *>(kq_mem_alloc(50));
    pattern(q, kq_mem_getsize(q));
    q = static_cast<char *>(kq_mem_realloc(q, 300));
    EXPECT_EQ(classof(q), 2);
    EXPECT_TRUE(haspattern(q, kq_mem_getclasssize(0)));
    EXPECT_EQ(kq_mem_realloc(q, 0), nullptr);
    kq_mem_dealloc(p);
    void *fresh = kq_mem_realloc(nullptr, 64);
    EXPECT_EQ(classof(fresh), 0);
    kq_mem_dealloc(fresh);
}

TEST_F(MemTest, HeapBlocksRecordTheCallerPoolCellsTheAllocator)
{
    void *small = kq_mem_allocdebug(10, "dir/kq_mem_test.cpp", 4242);
    int n = blockholding(small);
    ASSERT_GE(n, 0);
    EXPECT_STREQ(kq_lowmem_getblockfile(n), "core/kq_mem.cpp");

    kq_mem_nofreelist();
    EXPECT_EQ(kq_mem_isfreelistused(), 1);
    void *heap = kq_mem_allocdebug(10, "dir/kq_mem_test.cpp", 4242);
    EXPECT_EQ(classof(heap), kq_mem_classheap);
    n = blockholding(heap);
    ASSERT_GE(n, 0);
    EXPECT_EQ(kq_lowmem_getblock(n), static_cast<char *>(heap) - kq_mem_headersize);
    EXPECT_STREQ(kq_lowmem_getblockfile(n), "kq_mem_test.cpp");
    EXPECT_EQ(kq_lowmem_getblockline(n), 4242);
    // A cell taken while the pools were on still goes back to its pool.
    kq_mem_dealloc(small);
    kq_mem_dealloc(heap);
    kq_mem_usefreelist();
    EXPECT_EQ(kq_mem_isfreelistused(), 0);
}

TEST_F(MemTest, UninstallFreesOnlyEmptyPools)
{
    int before = kq_lowmem_getnbusedblock();
    void *a = kq_mem_alloc(10);
    void *b = kq_mem_alloc(200);
    kq_mem_dealloc(a);
    int withpools = kq_lowmem_getnbusedblock();
    kq_mem_uninstall();
    // Pool 0 (record, block header, cells) goes; pool 1 holds a cell and stays.
    EXPECT_EQ(kq_lowmem_getnbusedblock(), withpools - 3);
    EXPECT_EQ(classof(b), 1);
    kq_mem_dealloc(b);
    kq_mem_uninstall();
    EXPECT_EQ(kq_lowmem_getnbusedblock(), before);
}

TEST_F(MemTest, FlagsAndNullForms)
{
    EXPECT_EQ(kq_mem_isreallocresizeenabled(), 1);
    kq_mem_enablereallocresize(0);
    EXPECT_EQ(kq_mem_isreallocresizeenabled(), 0);
    kq_mem_enablereallocresize(5);
    EXPECT_EQ(kq_mem_isreallocresizeenabled(), 1);
    EXPECT_EQ(kq_mem_isfreelistused(), 0);

    char text[10] = "abcdefghi";
    EXPECT_EQ(kq_mem_copyalloc(nullptr, 10), nullptr);
    EXPECT_EQ(kq_mem_copyalloc(text, 0), nullptr);
    EXPECT_EQ(kq_mem_alloc(0), nullptr);
    EXPECT_EQ(kq_mem_clearalloc(-1), nullptr);
    kq_mem_dealloc(nullptr);
    void *copy = kq_mem_copyalloc(text, 10);
    EXPECT_EQ(std::memcmp(copy, text, 10), 0);
    kq_mem_dealloc(copy);
    auto *zero = static_cast<unsigned char *>(kq_mem_clearalloc(700));
    for (int i = 0; i < 700; i++)
        ASSERT_EQ(zero[i], 0);
    kq_mem_dealloc(zero);
}

TEST_F(MemTest, WithoutHeapManagerBlocksAreDriverMemory)
{
    kq_lowmem_reset();
    void *p = kq_mem_alloc(40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kq_mem_getsize(p), 0);
    p = kq_mem_realloc(p, 4000);
    kq_mem_dealloc(p);
    kq_lowmem_init(4u << 20);
}

// Requests above what one heap block can hold are refused by the allocator
// itself, before the class word is added to them.
TEST_F(MemTest, RequestsNoBlockHoldsGiveNull)
{
    const unsigned sizes[] = {kq_mem_sizemax + 1, 0x7fffffffu, 0x80000000u, 0xfffffff0u, 0xffffffffu};
    for (unsigned size : sizes) {
        SCOPED_TRACE(size);
        EXPECT_EQ(kq_mem_allocdebug(size, "t", 1), nullptr);
        EXPECT_EQ(kq_mem_clearallocdebug(static_cast<int>(size), "t", 1), nullptr);
    }
    void *p = kq_mem_allocdebug(1000, "t", 1);
    EXPECT_EQ(kq_mem_reallocdebug(p, kq_mem_sizemax + 1, "t", 1), nullptr);
    EXPECT_GE(kq_mem_getsize(p), 1000) << "a refused resize keeps the block";
    kq_mem_deallocdebug(p, "t", 1);
    EXPECT_EQ(liveblocks(), 0);
    // The bound is that of one region the driver can give, less its headers.
    EXPECT_LE(static_cast<uint64_t>(kq_mem_sizemax) + kq_mem_headersize + kq_lowmem_blockheadersize +
                  kq_lowmem_heapheadersize,
              static_cast<uint64_t>(INT32_MAX));
}

// The room after an address is what the block or pool cell that holds it
// has left: counted from inside as well as from the start (near it and far
// past the granules searched for the header), none in a header or a freed
// block, and unknown outside the heaps or with the heap manager off.
TEST_F(MemTest, RoomAfterAnAddressEndsWithItsBlockOrCell)
{
    auto *cell = static_cast<char *>(kq_mem_allocdebug(20, "t", 1));
    auto *next = static_cast<char *>(kq_mem_allocdebug(20, "t", 1));
    auto *block = static_cast<char *>(kq_mem_allocdebug(5000, "t", 1));
    const int cellsize = kq_mem_getsize(cell);
    const int blocksize = kq_mem_getsize(block);
    ASSERT_EQ(cellsize, kq_mem_getclasssize(0));
    ASSERT_GE(blocksize, 5000);
    struct row {
        const void *at;
        int64_t room;
    };
    int local = 0;
    for (const row &r : {row{cell, cellsize}, row{cell + 7, cellsize - 7}, row{cell + cellsize - 1, 1},
                         row{next, cellsize}, row{block, blocksize}, row{block + 100, blocksize - 100},
                         row{block + 4999, blocksize - 4999},
                         row{block - 1, 0}, row{&local, -1}, row{nullptr, -1}})
        EXPECT_EQ(kq_mem_getroom(r.at), r.room) << static_cast<const char *>(r.at) - block;
    kq_mem_deallocdebug(block, "t", 1);
    EXPECT_EQ(kq_mem_getroom(block), 0) << "a freed block has no room";
    kq_mem_deallocdebug(next, "t", 1);
    kq_mem_deallocdebug(cell, "t", 1);
    kq_mem_uninstall();
    kq_lowmem_reset();
    void *host = kq_mem_allocdebug(64, "t", 1);
    EXPECT_EQ(kq_mem_getroom(host), -1) << "the heap manager off places nothing";
    kq_mem_deallocdebug(host, "t", 1);
    kq_lowmem_init(4u << 20);
}

namespace {

// A block freed at level 0 keeps its bytes; taken again at level 1, a
// plain block is filled whole, and one its caller writes whole (a record
// read from a file) is filled only before its class word and past its size.
TEST_F(MemTest, AWrittenBlockIsFilledOnlyWhereItsCallerDoesNotWrite)
{
    constexpr unsigned size = 100003;
    struct kq_tcase {
        const char *what;
        bool written;
        int data; // what its size's bytes hold before the caller writes them
    };
    const kq_tcase cases[] = {{"plain", false, 0x88}, {"written", true, 0x11}};
    for (const kq_tcase &c : cases) {
        kq_sys_setdebugmode(0);
        void *p = kq_mem_alloc(size);
        ASSERT_NE(p, nullptr) << c.what;
        const int usable = kq_mem_getsize(p);
        ASSERT_GT(usable, static_cast<int>(size)) << c.what;
        std::memset(static_cast<char *>(p) - kq_mem_headersize, 0x11, kq_mem_headersize - sizeof(int32_t));
        std::memset(p, 0x11, static_cast<size_t>(usable));
        kq_mem_dealloc(p);
        kq_sys_setdebugmode(1);
        auto *q = static_cast<unsigned char *>(c.written ? kq_mem_allocwritten(size) : kq_mem_alloc(size));
        ASSERT_EQ(q, p) << c.what;
        EXPECT_EQ(classof(q), kq_mem_classheap) << c.what;
        unsigned char lead[kq_mem_headersize - sizeof(int32_t)];
        kq_lowmem_copyraw(lead, q - kq_mem_headersize, sizeof lead);
        for (unsigned char b : lead)
            EXPECT_EQ(b, 0x88) << c.what;
        for (unsigned i = 0; i < size; i += 997)
            ASSERT_EQ(q[i], c.data) << c.what << " byte " << i;
        EXPECT_EQ(q[size - 1], c.data) << c.what;
        std::string slack(static_cast<size_t>(usable) - size, '\0');
        kq_lowmem_copyraw(slack.data(), q + size, static_cast<int>(slack.size()));
        EXPECT_EQ(slack, std::string(slack.size(), '\x88')) << c.what;
        kq_mem_dealloc(q);
        kq_sys_setdebugmode(0);
    }
    EXPECT_EQ(kq_lowmem_allocwrittendebug(64, -6, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(kq_lowmem_allocwrittendebug(64, 65, __FILE__, __LINE__), nullptr);
}

} // namespace
