#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KQ_TESTPOISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KQ_TESTPOISON 1
#endif
#endif
#ifndef KQ_TESTPOISON
#define KQ_TESTPOISON 0
#endif
#if KQ_TESTPOISON
#include <sanitizer/asan_interface.h>
#endif

#include "kq_driver.h"
#include "kq_dsp.h"
#include "kq_filevirtual.h"
#include "kq_lowmem.h"
#include "kq_lowmemgraph.h"
#include "kq_mem.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"
#include "kq_teststart.h"

namespace {

constexpr uint32_t HH = kq_lowmem_heapheadersize;
constexpr uint32_t BH = kq_lowmem_blockheadersize;
constexpr uint32_t GR = kq_lowmem_align;
constexpr uint32_t kq_heapsize = 1u << 20;

constexpr uint32_t kq_need(uint32_t size)
{
    return (size + BH + GR - 1) / GR * GR;
}

// What the fatal path and the consoles produced during a test.
struct kq_tcapture {
    std::vector<std::string> errors;
    std::vector<kq_tlowmemblock *> blocks;
    std::vector<std::string> lines;
    std::vector<std::string> boxes;
    int exits = 0;
    int exitstatus = -1;
};

kq_tcapture *kq_cap = nullptr;

void kq_errorcb(const char *message, kq_tlowmemblock *block)
{
    kq_cap->errors.push_back(message);
    kq_cap->blocks.push_back(block);
}

int kq_hookprint(void *, const char *text)
{
    kq_cap->lines.push_back(text);
    return 0;
}

int kq_hookbox(void *, const char *text)
{
    kq_cap->boxes.push_back(text);
    return 0;
}

void kq_hookexit(void *, int status)
{
    kq_cap->exits++;
    kq_cap->exitstatus = status;
}

int kq_hookdirect(void *)
{
    return 1;
}

std::string kq_hex(const void *p)
{
    kq_tstr t;
    kq_str_longtohex(t, static_cast<long>(reinterpret_cast<uintptr_t>(p)));
    return t;
}

std::string kq_tailof(const char *file)
{
    std::string f = file;
    return f.size() > 15 ? f.substr(f.size() - 15) : f;
}

// The layout tests read headers and free blocks, which the sanitizer build
// keeps poisoned outside the manager: a look inside opens every heap. The
// manager poisons the headers it touches again.
void kq_expose()
{
#if KQ_TESTPOISON
    for (int i = 0; i < kq_lowmem_getnbheap(); i++) {
        kq_tlowmemheap *h = nullptr;
        int size = 0;
        kq_lowmem_getheap(i, &h, &size);
        ASAN_UNPOISON_MEMORY_REGION(h, static_cast<size_t>(size));
    }
#endif
}

// A case's name as a test name.
template <typename T> std::string kq_casename(const ::testing::TestParamInfo<T> &i)
{
    std::string n = i.param.name;
    std::replace(n.begin(), n.end(), ' ', '_');
    std::replace(n.begin(), n.end(), ',', '_');
    return n;
}

kq_tlowmemblock *kq_hdr(void *p)
{
    kq_expose();
    return reinterpret_cast<kq_tlowmemblock *>(static_cast<unsigned char *>(p) - BH);
}

// Test-side audit of every heap: tiling through the physical links, crcs,
// the free list in address order matching the free blocks, no two free
// neighbours, used list matching the used blocks.
::testing::AssertionResult kq_audit()
{
    kq_expose();
    for (int i = 0; i < kq_lowmem_getnbheap(); i++) {
        kq_tlowmemheap *h = nullptr;
        int size = 0;
        kq_lowmem_getheap(i, &h, &size);
        auto *base = reinterpret_cast<unsigned char *>(h);
        std::vector<kq_tlowmemblock *> freeblocks, usedblocks;
        kq_tlowmemblock *prev = nullptr;
        uint32_t sum = 0;
        for (auto *b = reinterpret_cast<kq_tlowmemblock *>(base + HH); b != nullptr; b = b->nextphysical) {
            if (b->previousphysical != prev)
                return ::testing::AssertionFailure() << "heap " << i << " back link";
            if (static_cast<uint32_t>(kq_dsp_getcrc(0, b, kq_lowmem_crcsize)) != b->crc)
                return ::testing::AssertionFailure() << "heap " << i << " crc";
            if ((reinterpret_cast<unsigned char *>(b) - base - HH) % GR != 0)
                return ::testing::AssertionFailure() << "heap " << i << " block alignment";
            if (b->nextphysical != nullptr &&
                reinterpret_cast<unsigned char *>(b) + b->size != reinterpret_cast<unsigned char *>(b->nextphysical))
                return ::testing::AssertionFailure() << "heap " << i << " gap";
            if (b->used == 0 && prev != nullptr && prev->used == 0)
                return ::testing::AssertionFailure() << "heap " << i << " adjacent free blocks";
            (b->used ? usedblocks : freeblocks).push_back(b);
            sum += b->size;
            prev = b;
        }
        if (sum != h->size - HH || h->size != static_cast<uint32_t>(size))
            return ::testing::AssertionFailure() << "heap " << i << " sizes";
        std::vector<kq_tlowmemblock *> fl;
        kq_tlowmemblock *back = nullptr;
        for (auto *b = h->freelist; b != nullptr; b = b->next) {
            if (b->previous != back)
                return ::testing::AssertionFailure() << "heap " << i << " free list back link";
            fl.push_back(b);
            back = b;
        }
        if (fl != freeblocks)
            return ::testing::AssertionFailure() << "heap " << i << " free list";
        std::vector<kq_tlowmemblock *> ul;
        back = nullptr;
        for (auto *b = h->usedlist; b != nullptr; b = b->next) {
            if (b->previous != back)
                return ::testing::AssertionFailure() << "heap " << i << " used list back link";
            ul.push_back(b);
            back = b;
        }
        std::sort(ul.begin(), ul.end());
        if (ul != usedblocks)
            return ::testing::AssertionFailure() << "heap " << i << " used list";
        if (h->highwater < HH + BH || h->highwater > h->size)
            return ::testing::AssertionFailure() << "heap " << i << " high water";
    }
    return ::testing::AssertionSuccess();
}

class kq_lowmemtest : public ::testing::Test {
protected:
    kq_tcapture cap;
    kq_tdriverhooks hooks{};

    void SetUp() override
    {
        kq_cap = &cap;
        hooks.printconsol = kq_hookprint;
        hooks.messagebox = kq_hookbox;
        hooks.exit = kq_hookexit;
        hooks.directconsol = kq_hookdirect;
        kq_driver_sethooks(&hooks);
        kq_sys_setdebugmode(1);
        start(kq_heapsize);
    }

    void TearDown() override
    {
        kq_lowmem_reset();
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_driver_sethooks(nullptr);
        kq_cap = nullptr;
    }

    void start(unsigned size)
    {
        kq_lowmem_reset();
        kq_lowmem_init(size);
        kq_lowmem_setcrccallback(kq_errorcb);
    }

    void *alloc(int size) { return kq_lowmem_allocdebug(size, "tests/core/kq_lowmem_test.cpp", 7); }
    void dealloc(void *p) { kq_lowmem_deallocdebug(p, "tests/core/kq_lowmem_test.cpp", 8); }
    void *resize(void *p, unsigned size) { return kq_lowmem_reallocdebug(p, size, "t.cpp", 9); }
    kq_tlowmemheap *heap(int n)
    {
        kq_tlowmemheap *h = nullptr;
        int size = 0;
        kq_lowmem_getheap(n, &h, &size);
        kq_expose();
        return h;
    }
    // The next block cut reads the fill, and the heaps are whole.
    void expectsoundwithfillnext(const char *name)
    {
        std::vector<unsigned char> next(64);
        kq_lowmem_copyraw(next.data(), alloc(64), 64);
        EXPECT_EQ(next, std::vector<unsigned char>(64, 0x88)) << name;
        EXPECT_TRUE(kq_audit()) << name;
        EXPECT_EQ(kq_lowmem_checkalldebug("t.cpp", 1), 0) << name;
        EXPECT_TRUE(cap.errors.empty()) << name;
    }
    // Lines printed since the last call.
    std::vector<std::string> takelines()
    {
        std::vector<std::string> l;
        l.swap(cap.lines);
        return l;
    }
};

// ---- the allocator's rules ----

TEST_F(kq_lowmemtest, FreshHeapLayout)
{
    ASSERT_EQ(kq_lowmem_getnbheap(), 1);
    EXPECT_EQ(kq_lowmem_gettotal(), kq_heapsize);
    EXPECT_EQ(kq_lowmem_getfree(), kq_heapsize - HH);
    EXPECT_EQ(kq_lowmem_getlargest(), kq_heapsize - HH - BH);
    EXPECT_EQ(kq_lowmem_getmaxused(), HH + BH);
    EXPECT_EQ(kq_lowmem_getnbusedblock(), 0);
    EXPECT_EQ(kq_lowmem_getnbfreeblock(), 1);
    kq_tlowmemheap *h = heap(0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->flags, 0u);
    EXPECT_EQ(h->freelist->id, 0);
    EXPECT_EQ(h->freelist->line, 0);
    // The manager's own file tail.
    const std::string own = h->freelist->file;
    EXPECT_LE(own.size(), 15u);
    EXPECT_EQ(own.substr(own.size() - 13), "kq_lowmem.cpp");
    EXPECT_TRUE(kq_audit());
}

TEST_F(kq_lowmemtest, DataIsSixteenByteAligned)
{
    for (int size : {1, 3, 15, 16, 17, 100, 1000})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(alloc(size)) % 16, 0u) << size;
    EXPECT_TRUE(kq_audit());
}

// A hole of a given block size sits at the bottom of the heap, followed by a
// used barrier and the large tail.
struct kq_tfitcase {
    const char *name;
    uint32_t hole;    // block size of the hole, 0 for none
    int request;
    bool inhole;      // expected to land in the hole
    uint32_t blocksize;
    int newfree;      // free blocks added by the allocation (split remainder)
};

const kq_tfitcase kq_fitcases[] = {
    {"one byte", 0, 1, false, BH + GR, 0},
    {"exact", kq_need(100), 100, true, kq_need(100), 0},
    {"whole at threshold", kq_need(100) + BH, 100, true, kq_need(100) + BH, 0},
    {"split past threshold", kq_need(100) + BH + GR, 100, true, kq_need(100), 1},
    {"hole too small", kq_need(100) - GR, 100, false, kq_need(100), 0},
    {"rounded request", kq_need(97), 97, true, kq_need(100), 0},
};

class kq_lowmemfit : public kq_lowmemtest, public ::testing::WithParamInterface<kq_tfitcase> {};

TEST_P(kq_lowmemfit, BestFit)
{
    const kq_tfitcase c = GetParam();
    void *hole = nullptr;
    if (c.hole != 0) {
        hole = alloc(static_cast<int>(c.hole - BH));
        ASSERT_EQ(kq_hdr(hole)->size, c.hole);
        alloc(10); // barrier
        dealloc(hole);
    }
    int nbfree = kq_lowmem_getnbfreeblock();
    void *p = alloc(c.request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p == hole, c.inhole);
    EXPECT_EQ(kq_hdr(p)->size, c.blocksize);
    EXPECT_EQ(kq_lowmem_getsize(p), static_cast<int>(c.blocksize - BH));
    EXPECT_GE(kq_lowmem_getsize(p), c.request);
    if (c.inhole) {
        EXPECT_EQ(kq_lowmem_getnbfreeblock(), nbfree - 1 + c.newfree);
    }
    EXPECT_TRUE(kq_audit());
    EXPECT_TRUE(cap.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Rules, kq_lowmemfit, ::testing::ValuesIn(kq_fitcases),
                         [](const ::testing::TestParamInfo<kq_tfitcase> &i) {
                             std::string n = i.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST_F(kq_lowmemtest, SplitRemainderIsMinimalFreeBlock)
{
    void *hole = alloc(static_cast<int>(kq_need(100) + BH + GR - BH));
    alloc(10);
    dealloc(hole);
    void *p = alloc(100);
    ASSERT_EQ(p, hole);
    kq_tlowmemblock *r = kq_hdr(p)->nextphysical;
    EXPECT_EQ(r->used, 0);
    EXPECT_EQ(r->size, BH + GR);
    EXPECT_EQ(heap(0)->freelist, r);
}

TEST_F(kq_lowmemtest, EqualSizesLowerAddressWins)
{
    void *a = alloc(200);
    alloc(10);
    void *b = alloc(200);
    alloc(10);
    dealloc(b);
    dealloc(a);
    EXPECT_EQ(alloc(200), a);
    EXPECT_EQ(alloc(200), b);
    EXPECT_TRUE(kq_audit());
}

TEST_F(kq_lowmemtest, ZeroAndNullRequests)
{
    uint32_t id = heap(0)->freelist->id;
    EXPECT_EQ(alloc(0), nullptr);
    EXPECT_EQ(alloc(-5), nullptr);
    EXPECT_EQ(heap(0)->freelist->id, static_cast<int32_t>(id));
    void *p = resize(nullptr, 40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kq_lowmem_getnbusedblock(), 1);
    EXPECT_EQ(resize(p, 0), nullptr);
    EXPECT_EQ(kq_lowmem_getnbusedblock(), 0);
    dealloc(nullptr);
    EXPECT_TRUE(cap.errors.empty());
    EXPECT_TRUE(kq_audit());
}

TEST_F(kq_lowmemtest, FirstHeapWithAFitWinsOverTighterFit)
{
    start(64 * 1024);
    // Fill heap 0 so that the next request grows heap 1.
    void *big = alloc(static_cast<int>(kq_lowmem_getlargest()));
    ASSERT_EQ(kq_lowmem_getnbheap(), 1);
    void *h1hole = alloc(300);
    ASSERT_EQ(kq_lowmem_getnbheap(), 2);
    alloc(10); // keeps heap 1 alive and bounds the hole
    dealloc(h1hole);
    dealloc(big);
    // Heap 0 has a loose fit, heap 1 an exact one: heap 0 is taken.
    void *p = alloc(300);
    auto inheap = [&](void *q, int n) {
        auto *s = reinterpret_cast<unsigned char *>(heap(n));
        return q > static_cast<void *>(s) && q < static_cast<void *>(s + heap(n)->size);
    };
    EXPECT_TRUE(inheap(p, 0));
    dealloc(p);
    // With heap 1 primary, it is searched first.
    kq_lowmem_setprimaryheap(heap(1));
    EXPECT_EQ(kq_lowmem_getprimaryheap(), heap(1));
    void *q = alloc(300);
    EXPECT_EQ(q, h1hole);
    EXPECT_TRUE(kq_audit());
    EXPECT_TRUE(cap.errors.empty());
}

TEST_F(kq_lowmemtest, GrowthHeapSizesAndGiveBack)
{
    start(64 * 1024);
    const uint32_t initial = kq_lowmem_gettotal();
    // Too large for the initial size: need + need / 2 + margin.
    const int large = 100000;
    void *p = alloc(large);
    ASSERT_EQ(kq_lowmem_getnbheap(), 2);
    int size = 0;
    kq_tlowmemheap *h = nullptr;
    kq_lowmem_getheap(1, &h, &size);
    const uint32_t need = kq_need(large);
    EXPECT_EQ(static_cast<uint32_t>(size), need + need / 2 + 65536 + HH);
    EXPECT_EQ(kq_hdr(p)->size, need);
    EXPECT_EQ(kq_lowmem_gettotal(), initial + size);
    EXPECT_EQ(kq_lowmem_getheapmaxused(1), HH + need);
    // Freeing its last block gives the heap back; the maximum stays.
    dealloc(p);
    EXPECT_EQ(kq_lowmem_getnbheap(), 1);
    EXPECT_EQ(kq_lowmem_gettotal(), initial);
    EXPECT_EQ(kq_lowmem_gettotalmax(), initial + size);
    // A small request that does not fit takes a heap of the initial size.
    void *fill = alloc(static_cast<int>(kq_lowmem_getlargest()));
    void *small = alloc(100);
    ASSERT_EQ(kq_lowmem_getnbheap(), 2);
    kq_lowmem_getheap(1, &h, &size);
    EXPECT_EQ(static_cast<uint32_t>(size), initial);
    // Growth takes a fresh id for the new heap's first block, then the
    // remainder, then the block.
    EXPECT_EQ(kq_hdr(small)->nextphysical->id + 1, kq_hdr(small)->id);
    dealloc(small);
    dealloc(fill);
    // The first heap is never given back, even empty.
    EXPECT_EQ(kq_lowmem_getnbheap(), 1);
    EXPECT_EQ(kq_lowmem_getnbfreeblock(), 1);
    EXPECT_EQ(kq_lowmem_getfree(), initial - HH);
    EXPECT_TRUE(cap.errors.empty());
}

TEST_F(kq_lowmemtest, FreeInAnyOrderLeavesOneBlock)
{
    std::mt19937 rng(42);
    for (int round = 0; round < 20; round++) {
        std::vector<void *> v;
        for (int i = 0; i < 40; i++)
            v.push_back(alloc(1 + static_cast<int>(rng() % 700)));
        std::shuffle(v.begin(), v.end(), rng);
        for (void *p : v) {
            dealloc(p);
            ASSERT_TRUE(kq_audit());
        }
        ASSERT_EQ(kq_lowmem_getnbfreeblock(), 1);
        ASSERT_EQ(kq_lowmem_getfree(), kq_heapsize - HH);
    }
}

// ---- block ids and the id callback ----

std::vector<int> kq_watched;

void kq_idcb(kq_tlowmemblock *b)
{
    kq_watched.push_back(b->id);
}

TEST_F(kq_lowmemtest, BlockIds)
{
    // Init took id 0 for the first block; an allocation that splits numbers
    // the remainder before the block.
    void *a = alloc(100);
    EXPECT_EQ(kq_hdr(a)->nextphysical->id, 1);
    EXPECT_EQ(kq_hdr(a)->id, 2);
    void *b = alloc(100);
    EXPECT_EQ(kq_hdr(b)->nextphysical->id, 3);
    EXPECT_EQ(kq_hdr(b)->id, 4);
    alloc(10); // ids 5 and 6
    dealloc(b);
    // Freeing takes no id; handing the same block out again gives a new one.
    void *c = alloc(100);
    EXPECT_EQ(c, b);
    EXPECT_EQ(kq_hdr(c)->id, 7);
    // A free header that only moves keeps its id.
    dealloc(a);
    kq_lowmem_setidcallback(kq_idcb, 8);
    kq_watched.clear();
    void *d = alloc(10); // splits a's hole: remainder 8, block 9
    EXPECT_EQ(kq_hdr(d)->nextphysical->id, 8);
    EXPECT_EQ(kq_hdr(d)->id, 9);
    // The callback watches handed-out blocks only, not the remainder.
    EXPECT_TRUE(kq_watched.empty());
    kq_lowmem_setidcallback(kq_idcb, 10);
    void *e = alloc(10); // the remainder fits exactly: taken whole as id 10
    EXPECT_EQ(kq_hdr(e)->id, 10);
    EXPECT_EQ(kq_watched, std::vector<int>{10});
    kq_lowmem_setidcallback(kq_idcb, 12);
    void *f = alloc(10); // from the tail: remainder 11, block 12
    ASSERT_EQ(kq_hdr(f)->id, 12);
    EXPECT_EQ(kq_watched, (std::vector<int>{10, 12}));
    // In-place growth keeps the id and runs the callback again.
    void *g = resize(f, 60);
    EXPECT_EQ(g, f);
    EXPECT_EQ(kq_hdr(g)->id, 12);
    EXPECT_EQ(kq_watched, (std::vector<int>{10, 12, 12}));
    EXPECT_TRUE(kq_audit());
}

TEST_F(kq_lowmemtest, ReadyMadeIdCallbackLines)
{
    void *p = alloc(10);
    takelines();
    kq_lowmem_idcallback(kq_hdr(p));
    std::vector<std::string> want = {"Tolvenar Kq memory manager id callback:",
                                     "Id address:" + kq_hex(kq_hdr(p)) + " Block id:" + std::to_string(kq_hdr(p)->id),
                                     "Press OK to continue..."};
    EXPECT_EQ(takelines(), want);
}

// Fresh and freed data read 0x88 from level 1 on; level 0 leaves them alone.
TEST_F(kq_lowmemtest, FillAtDebugLevels)
{
    for (int level : {0, 1, 2}) {
        kq_sys_setdebugmode(level);
        auto *p = static_cast<unsigned char *>(alloc(300));
        alloc(10); // keeps the freed block apart from the tail
        const int n = kq_lowmem_getsize(p);
        if (level > 0) {
            for (int i = 0; i < n; i++)
                ASSERT_EQ(p[i], 0x88) << level << " fresh " << i;
        }
        std::memset(p, 0x11, n);
        dealloc(p);
        // The freed data lies beyond the free header, which stays in place;
        // read raw, past the poisoning of a sanitizer build.
        std::vector<unsigned char> freed(static_cast<size_t>(n));
        kq_lowmem_copyraw(freed.data(), p, n);
        int same = 0;
        for (int i = 0; i < n; i++)
            same += freed[static_cast<size_t>(i)] == (level > 0 ? 0x88 : 0x11);
        EXPECT_EQ(same, n) << level;
        EXPECT_EQ(alloc(300), p);
    }
}

// A cleared block reads zeros and its slack the fill; a block that moves
// on growth keeps its bytes and reads the fill past them, at every level
// (the fill where it would be written over at once is left out).
TEST_F(kq_lowmemtest, ClearedAndMovedBlocksHoldTheirBytesAndTheFill)
{
    for (int level : {0, 1, 2}) {
        kq_sys_setdebugmode(level);
        auto *z = static_cast<unsigned char *>(kq_lowmem_clearallocdebug(301, "f", 5));
        std::vector<unsigned char> raw(static_cast<size_t>(kq_lowmem_getsize(z)));
        kq_lowmem_copyraw(raw.data(), z, static_cast<int>(raw.size()));
        const size_t checked = level > 0 ? raw.size() : 301;
        for (size_t i = 0; i < checked; i++)
            ASSERT_EQ(raw[i], i < 301 ? 0 : 0x88) << level << " cleared " << i;
        auto *p = static_cast<unsigned char *>(alloc(200));
        void *wall = alloc(10); // no room to grow in place
        for (int i = 0; i < 200; i++)
            p[i] = static_cast<unsigned char>(i + 1);
        auto *q = static_cast<unsigned char *>(resize(p, 5000));
        ASSERT_NE(q, p) << level;
        for (int i = 0; i < 200; i++)
            ASSERT_EQ(q[i], i + 1) << level << " moved " << i;
        for (int i = 200; level > 0 && i < kq_lowmem_getsize(q); i++)
            ASSERT_EQ(q[i], 0x88) << level << " tail " << i;
        dealloc(q);
        dealloc(wall);
        dealloc(z);
        EXPECT_TRUE(kq_audit()) << level;
    }
}

// A fresh region is filled as blocks reach into it: at every level its
// bytes read 0x88 raw to its last one, in a block carved deep into it, and
// in a block grown in place over bytes no block had reached.
TEST_F(kq_lowmemtest, FreshRegionsReadTheirFillToTheEnd)
{
    constexpr int tailsize = 4096;
    for (int level : {0, 1}) {
        kq_sys_setdebugmode(level);
        start(kq_heapsize);
        auto rawtail = [](int n) {
            kq_tlowmemheap *h = nullptr;
            int size = 0;
            kq_lowmem_getheap(n, &h, &size);
            std::vector<unsigned char> tail(tailsize);
            kq_lowmem_copyraw(tail.data(), reinterpret_cast<unsigned char *>(h) + size - tailsize, tailsize);
            return tail;
        };
        const std::vector<unsigned char> fill(tailsize, 0x88);
        EXPECT_EQ(rawtail(0), fill) << level;
        auto isfilled = [](const void *p, int n) {
            std::vector<unsigned char> b(static_cast<size_t>(n));
            kq_lowmem_copyraw(b.data(), p, n);
            return b == std::vector<unsigned char>(static_cast<size_t>(n), 0x88);
        };
        alloc(static_cast<int>(kq_heapsize / 2));
        void *deep = alloc(1000);
        EXPECT_TRUE(isfilled(deep, 1000)) << level;
        void *grown = resize(deep, 64 * 1024);
        EXPECT_EQ(grown, deep) << level;
        EXPECT_TRUE(isfilled(static_cast<unsigned char *>(grown) + 1000, 63 * 1024)) << level;
        // A request the heap cannot hold grows a heap of its own.
        void *big = alloc(static_cast<int>(kq_heapsize * 2));
        ASSERT_EQ(kq_lowmem_getnbheap(), 2);
        EXPECT_TRUE(isfilled(big, static_cast<int>(kq_heapsize * 2))) << level;
        EXPECT_EQ(rawtail(1), fill) << level;
        EXPECT_EQ(kq_lowmem_checkalldebug("t.cpp", 1), 0);
    }
}

// A block freed at a debug level into the heap's untouched tail reads 0x88
// as any freed block does, and so does every later block over its bytes: one
// taken again at level 0 (which fills nothing of its own), one that another
// block grows into in place, and the bytes past the block a merge with a
// free neighbour below leaves.
struct kq_ttailfreecase {
    const char *name;
    int freelevel;
    int reuselevel;
    bool mergebelow; // the block below is freed first and joins it
    bool growinto;   // the block below grows in place over it instead
};

const kq_ttailfreecase kq_tailfreecases[] = {
    {"level 1 then level 0", 1, 0, false, false},
    {"level 1 then level 1", 1, 1, false, false},
    {"level 2 then level 0", 2, 0, false, false},
    {"merged below then level 0", 1, 0, true, false},
    {"merged below then level 1", 1, 1, true, false},
    {"grown into at level 0", 1, 0, false, true},
    {"grown into at level 1", 1, 1, false, true},
};

class kq_lowmemtailfree : public kq_lowmemtest, public ::testing::WithParamInterface<kq_ttailfreecase> {};

TEST_P(kq_lowmemtailfree, FreedTailBytesReadTheFillAfterAnyReuse)
{
    const kq_ttailfreecase c = GetParam();
    constexpr int topsize = 30000;
    constexpr int belowsize = 2000;
    kq_sys_setdebugmode(c.freelevel);
    start(kq_heapsize);
    alloc(100);
    auto *below = static_cast<unsigned char *>(alloc(belowsize));
    auto *top = static_cast<unsigned char *>(alloc(topsize));
    const int belowusable = kq_lowmem_getsize(below);
    const int topusable = kq_lowmem_getsize(top);
    std::memset(below, 0x11, static_cast<size_t>(belowusable));
    std::memset(top, 0x22, static_cast<size_t>(topusable));
    const unsigned freebefore = kq_lowmem_getfree();
    if (c.mergebelow)
        dealloc(below);
    dealloc(top);
    std::vector<unsigned char> raw(static_cast<size_t>(topusable));
    kq_lowmem_copyraw(raw.data(), top, topusable);
    EXPECT_EQ(raw, std::vector<unsigned char>(raw.size(), 0x88)) << c.name;
    EXPECT_EQ(kq_lowmem_getfree(), freebefore + kq_need(topsize) + (c.mergebelow ? kq_need(belowsize) : 0))
        << c.name;
    EXPECT_EQ(kq_lowmem_getnbfreeblock(), 1) << c.name;
    kq_sys_setdebugmode(c.reuselevel);
    unsigned char *q = nullptr;
    int from = 0; // the first byte of q that must read 0x88
    if (c.growinto) {
        q = static_cast<unsigned char *>(resize(below, belowsize + topsize));
        ASSERT_EQ(q, below) << c.name;
        from = belowusable;
    } else {
        q = static_cast<unsigned char *>(alloc(topsize + (c.mergebelow ? belowsize : 0)));
        ASSERT_EQ(q, c.mergebelow ? below : top) << c.name;
    }
    const int n = kq_lowmem_getsize(q);
    for (int i = from; i < n; i++) {
        if (c.mergebelow && c.reuselevel == 0 && i >= belowusable && i < belowusable + static_cast<int>(BH))
            continue; // the header the merge swallowed keeps its bytes at level 0
        ASSERT_EQ(q[i], 0x88) << c.name << " byte " << i;
    }
    expectsoundwithfillnext(c.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, kq_lowmemtailfree, ::testing::ValuesIn(kq_tailfreecases),
                         kq_casename<kq_ttailfreecase>);

// A grown heap's last block is given back with its heap: what the heap
// holds then is the driver's, and the next heap grown for the same request
// reads the fill again.
TEST_F(kq_lowmemtest, GivenBackHeapsLastBlockAndTheNextGrowth)
{
    start(64 * 1024);
    const uint32_t initial = kq_lowmem_gettotal();
    for (int round = 0; round < 2; round++) {
        auto *p = static_cast<unsigned char *>(alloc(100000));
        ASSERT_EQ(kq_lowmem_getnbheap(), 2) << round;
        const int n = kq_lowmem_getsize(p);
        for (int i = 0; i < n; i++)
            ASSERT_EQ(p[i], 0x88) << round << " byte " << i;
        std::memset(p, 0x33, static_cast<size_t>(n));
        dealloc(p);
        EXPECT_EQ(kq_lowmem_getnbheap(), 1) << round;
        EXPECT_EQ(kq_lowmem_gettotal(), initial) << round;
    }
    EXPECT_TRUE(kq_audit());
    EXPECT_TRUE(cap.errors.empty());
}

// A cleared block is written in one pass, not filled first and cleared
// after: its bytes from the clear's start read 0, those before it and its
// red zone read as a plain block's would, and the fresh bytes past it hold
// the fill, so that a block cut after it at level 0 still reads 0x88. The
// block comes from the heap's fresh tail or takes the place of a freed one
// that held other bytes; through kq_mem the class word's area is not
// cleared either.
struct kq_tclearcase {
    const char *name;
    int level;
    bool reused; // takes the place of a freed block that held 0x11
    bool viamem; // kq_mem_clearallocdebug: cleared from its class word on
    int size;
    int from; // first cleared byte of the lowmem block
};

const kq_tclearcase kq_clearcases[] = {
    {"fresh level 0", 0, false, false, 1000, 0},
    {"fresh level 0 from 24", 0, false, false, 1000, 24},
    {"reused level 0 from 24", 0, true, false, 1000, 24},
    {"fresh level 1", 1, false, false, 1000, 0},
    {"reused level 1 from 40", 1, true, false, 1000, 40},
    {"fresh level 2 nothing cleared", 2, false, false, 999, 999},
    {"reused level 2 odd size", 2, true, false, 777, 5},
    {"large fresh level 0", 0, false, false, 300000, 16},
    {"large fresh level 1", 1, false, false, 300000, 16},
    {"kq_mem level 1", 1, false, true, 300000, static_cast<int>(kq_mem_headersize)},
    {"kq_mem reused level 0", 0, true, true, 5000, static_cast<int>(kq_mem_headersize)},
};

class kq_lowmemclear : public kq_lowmemtest, public ::testing::WithParamInterface<kq_tclearcase> {};

TEST_P(kq_lowmemclear, OnePassLeavesTheBytesOfAFillThenAClear)
{
    const kq_tclearcase c = GetParam();
    kq_sys_setdebugmode(c.level);
    start(kq_heapsize);
    const int usable = static_cast<int>(kq_need(static_cast<uint32_t>(c.size)) - BH);
    auto *old = static_cast<unsigned char *>(alloc(c.size));
    ASSERT_NE(old, nullptr);
    std::memset(old, 0x11, static_cast<size_t>(c.size));
    alloc(10); // keeps the next blocks off the freed one
    if (c.reused)
        dealloc(old);
    unsigned char *block = nullptr;
    if (c.viamem) {
        auto *p = static_cast<unsigned char *>(
            kq_mem_clearallocdebug(c.size - c.from, "tests/core/kq_lowmem_test.cpp", 11));
        ASSERT_NE(p, nullptr);
        block = p - c.from;
    } else {
        block = static_cast<unsigned char *>(
            kq_lowmem_clearallocfromdebug(c.size, c.from, "tests/core/kq_lowmem_test.cpp", 11));
    }
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block == old, c.reused);
    std::vector<unsigned char> raw(static_cast<size_t>(usable));
    kq_lowmem_copyraw(raw.data(), block, usable);
    // What a plain block of this level holds: the fill, or at level 0 the
    // bytes the freed block left.
    const unsigned char plain = c.level == 0 && c.reused ? 0x11 : 0x88;
    const int words = c.viamem ? c.from - static_cast<int>(sizeof(int32_t)) : c.from;
    for (int i = 0; i < usable; i++) {
        if (i >= words && i < c.from)
            continue; // kq_mem's class word
        unsigned char want = i >= c.from && i < c.size ? 0 : plain;
        if (c.level == 0 && c.reused && i >= c.size)
            want = 0x88; // the old block held 0x11 up to its size only
        ASSERT_EQ(raw[static_cast<size_t>(i)], want) << c.name << " byte " << i;
    }
    expectsoundwithfillnext(c.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, kq_lowmemclear, ::testing::ValuesIn(kq_clearcases),
                         kq_casename<kq_tclearcase>);

// A clear start outside the block is refused.
TEST_F(kq_lowmemtest, ClearStartOutsideTheBlockIsRefused)
{
    for (int from : {-6, 101, 0x7fffffff})
        EXPECT_EQ(kq_lowmem_clearallocfromdebug(100, from, "t.cpp", 1), nullptr) << from;
    EXPECT_EQ(kq_lowmem_getnbusedblock(), 0);
}

// ---- reallocation ----

struct kq_tresizecase {
    const char *name;
    int size;          // first request
    bool nextfree;     // the following block is free
    uint32_t nextsize; // size of that free block (0: the heap tail)
    int newsize;
    bool same;         // same address
    uint32_t blocksize;
    int freedelta;     // change in the number of free blocks
};

const kq_tresizecase kq_resizecases[] = {
    {"same need", 100, false, 0, 97, true, kq_need(100), 0},
    {"shrink by a header, next used", 500, false, 0, 500 - static_cast<int>(BH), true, kq_need(500), 0},
    {"shrink cuts past threshold", 500, false, 0, 500 - static_cast<int>(BH + GR), true,
     kq_need(500) - BH - GR, 1},
    {"shrink next free grows it", 500, true, 0, 500 - static_cast<int>(GR), true, kq_need(500) - GR, 0},
    {"grow moves next free header", 500, true, 0, 600, true, kq_need(600), 0},
    // Grows by all of the next block but one header: the rest is absorbed.
    {"grow absorbs small remainder", 500, true, kq_need(100) + BH,
     static_cast<int>(kq_need(500) + kq_need(100) - BH), true, kq_need(500) + kq_need(100) + BH, -1},
    {"grow moves when next too small", 500, true, kq_need(100), 500 + 100 + static_cast<int>(BH + GR), false,
     kq_need(500 + 100 + BH + GR), 0},
    {"grow moves when next used", 500, false, 0, 600, false, kq_need(600), 1},
};

class kq_lowmemresize : public kq_lowmemtest, public ::testing::WithParamInterface<kq_tresizecase> {};

TEST_P(kq_lowmemresize, InPlaceRules)
{
    const kq_tresizecase c = GetParam();
    auto *p = static_cast<unsigned char *>(alloc(c.size));
    for (int i = 0; i < c.size; i++)
        p[i] = static_cast<unsigned char>(i * 7);
    if (!c.nextfree) {
        alloc(10);
    } else if (c.nextsize != 0) {
        void *n = alloc(static_cast<int>(c.nextsize - BH));
        alloc(10);
        dealloc(n);
    }
    ASSERT_TRUE(kq_audit());
    int nbfree = kq_lowmem_getnbfreeblock();
    int id = kq_hdr(p)->id;
    auto *q = static_cast<unsigned char *>(resize(p, static_cast<unsigned>(c.newsize)));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q == p, c.same);
    EXPECT_EQ(kq_hdr(q)->size, c.blocksize);
    EXPECT_EQ(kq_lowmem_getnbfreeblock(), nbfree + c.freedelta);
    if (c.same) {
        EXPECT_EQ(kq_hdr(q)->id, id);
    }
    for (int i = 0; i < std::min(c.size, c.newsize); i++)
        ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7)) << i;
    EXPECT_TRUE(kq_audit());
    EXPECT_TRUE(cap.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Rules, kq_lowmemresize, ::testing::ValuesIn(kq_resizecases),
                         kq_casename<kq_tresizecase>);

TEST_F(kq_lowmemtest, ShrinkMovedHeaderKeepsIdAndFill)
{
    auto *p = static_cast<unsigned char *>(alloc(500));
    kq_tlowmemblock *n = kq_hdr(p)->nextphysical;
    int id = n->id;
    resize(p, 100);
    kq_tlowmemblock *m = kq_hdr(p)->nextphysical;
    EXPECT_EQ(m->id, id);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(m), p - BH + kq_need(100));
    // The bytes given up read 0x88 at debug level 1.
    auto *data = reinterpret_cast<unsigned char *>(m) + BH;
    for (uint32_t i = 0; i < kq_need(500) - kq_need(100); i++)
        ASSERT_EQ(data[i], 0x88) << i;
}

TEST_F(kq_lowmemtest, ResizeWithInPlaceOff)
{
    void *p = alloc(500);
    kq_mem_enablereallocresize(0);
    void *q = resize(p, 100);
    kq_mem_enablereallocresize(1);
    EXPECT_NE(q, p);
    EXPECT_EQ(kq_lowmem_getsize(q), static_cast<int>(kq_need(100) - BH));
    EXPECT_TRUE(kq_audit());
}

// ---- aligned blocks ----

TEST_F(kq_lowmemtest, AlignedBlocks)
{
    EXPECT_EQ(kq_lowmem_allocaligndebug(10, 0, "f", 1), nullptr);
    EXPECT_EQ(kq_lowmem_allocaligndebug(10, -4, "f", 1), nullptr);
    for (int align : {1, 2, 16, 64, 100, 4096}) {
        int nbused = kq_lowmem_getnbusedblock();
        auto *q = static_cast<unsigned char *>(kq_lowmem_allocaligndebug(50, align, "f", 1));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % align, 0u) << align;
        auto *start = static_cast<unsigned char *>(kq_lowmem_getblock(0));
        ASSERT_GT(q, start);
        EXPECT_LE(q, start + align);
        EXPECT_EQ(start[0], 0x00);
        for (unsigned char *s = start + 1; s < q; s++)
            EXPECT_EQ(*s, 0xFF);
        EXPECT_EQ(kq_lowmem_getsizealign(q), kq_lowmem_getsize(start));
        if (align == 1) {
            EXPECT_EQ(q, start + 1);
        }
        kq_lowmem_deallocaligndebug(q, "f", 2);
        EXPECT_EQ(kq_lowmem_getnbusedblock(), nbused);
    }
    auto *z = static_cast<unsigned char *>(kq_lowmem_clearallocaligndebug(40, 16, "f", 3));
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(z[i], 0);
    EXPECT_EQ(kq_lowmem_getsizealign(nullptr), 0);
    EXPECT_TRUE(cap.errors.empty());
}

TEST_F(kq_lowmemtest, AlignedFreeOutsideHeaps)
{
    char outside[32];
    kq_lowmem_deallocaligndebug(outside + 16, "f", 1);
    ASSERT_EQ(cap.errors.size(), 1u);
    EXPECT_EQ(cap.errors[0], "Could not deallocate unknow block!");
    EXPECT_EQ(static_cast<void *>(cap.blocks[0]), static_cast<void *>(outside + 16));
}

// ---- checks and the fatal path ----

TEST_F(kq_lowmemtest, FlippedHeaderByteReachesCallback)
{
    for (int level : {1, 2}) {
        kq_sys_setdebugmode(level);
        cap.errors.clear();
        cap.blocks.clear();
        void *p = alloc(64);
        kq_tlowmemblock *b = kq_hdr(p);
        reinterpret_cast<unsigned char *>(b)[offsetof(kq_tlowmemblock, line)] ^= 0x10;
        kq_lowmem_deallocdebug(p, "sources/some/longname_file.cpp", 321);
        ASSERT_FALSE(cap.errors.empty()) << level;
        EXPECT_EQ(cap.errors[0], "Crc check failled, file:" + kq_tailof("sources/some/longname_file.cpp") +
                                     ", line:321");
        EXPECT_EQ(cap.blocks[0], b);
        EXPECT_GE(cap.exits, 1);
        reinterpret_cast<unsigned char *>(b)[offsetof(kq_tlowmemblock, line)] ^= 0x10;
        dealloc(p);
    }
    EXPECT_TRUE(kq_audit());
}

// Headers of random bytes (runs of zeros and of 0xFF among them) sealed by
// the engine crc pass the check; one flipped bit of the crc fails it.
TEST_F(kq_lowmemtest, CheckAgreesWithEngineCrcOnAnyHeader)
{
    std::mt19937 rng(99);
    alignas(16) unsigned char raw[BH];
    auto *b = reinterpret_cast<kq_tlowmemblock *>(raw);
    for (int t = 0; t < 20000; t++) {
        for (unsigned char &c : raw) {
            uint32_t r = rng() % 8;
            c = r == 0 ? 0x00 : r == 1 ? 0xFF : static_cast<unsigned char>(rng());
        }
        if (t < kq_lowmem_crcsize * 8) {
            std::memset(raw, 0, sizeof raw);
            raw[t / 8] = static_cast<unsigned char>(1u << (t % 8));
        }
        b->crc = static_cast<uint32_t>(kq_dsp_getcrc(0, raw, kq_lowmem_crcsize));
        ASSERT_EQ(kq_lowmem_check(b, "x.cpp", 1), 0) << t;
        ASSERT_TRUE(cap.errors.empty()) << t;
        b->crc ^= 1u << (t % 32);
        ASSERT_EQ(kq_lowmem_check(b, "x.cpp", 2), -1) << t;
        ASSERT_EQ(cap.errors.size(), 1u) << t;
        cap.errors.clear();
        cap.blocks.clear();
    }
}

TEST_F(kq_lowmemtest, CheckAllFindsDamageAnywhere)
{
    kq_sys_setdebugmode(2);
    void *a = alloc(64);
    alloc(64);
    EXPECT_EQ(kq_lowmem_checkalldebug("x.cpp", 5), 0);
    EXPECT_TRUE(cap.errors.empty());
    kq_tlowmemblock *r = heap(0)->freelist;
    r->size ^= 0x100;
    EXPECT_EQ(kq_lowmem_checkalldebug("x.cpp", 5), -1);
    ASSERT_EQ(cap.errors.size(), 1u);
    EXPECT_EQ(cap.errors[0], "Crc check failled, file:x.cpp, line:5");
    EXPECT_EQ(cap.blocks[0], r);
    // At level 2 every call checks first, even one on another block.
    EXPECT_EQ(alloc(10), nullptr);
    EXPECT_EQ(cap.errors.size(), 2u);
    r->size ^= 0x100;
    dealloc(a);
    EXPECT_TRUE(kq_audit());
}

struct kq_tbadfreecase {
    int level;
    bool twice; // double free, else an address outside every heap
};

class kq_lowmembadfree : public kq_lowmemtest, public ::testing::WithParamInterface<kq_tbadfreecase> {};

TEST_P(kq_lowmembadfree, UnknownBlock)
{
    const kq_tbadfreecase c = GetParam();
    kq_sys_setdebugmode(c.level);
    void *keep = alloc(100);
    void *p = alloc(100);
    alloc(100);
    char outside[64];
    void *target = outside + 32;
    const void *reported = target;
    if (c.twice) {
        dealloc(p);
        target = p;
        reported = kq_hdr(p);
    }
    ASSERT_TRUE(cap.errors.empty());
    kq_lowmem_deallocdebug(target, "f.cpp", 1);
    ASSERT_EQ(cap.errors.size(), 1u);
    EXPECT_EQ(cap.errors[0], "Could not deallocate unknow block: " + kq_hex(reported));
    // Nothing was damaged by the refused free.
    cap.errors.clear();
    EXPECT_TRUE(kq_audit());
    dealloc(keep);
    EXPECT_TRUE(cap.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Levels, kq_lowmembadfree,
                         ::testing::Values(kq_tbadfreecase{0, false}, kq_tbadfreecase{1, false},
                                           kq_tbadfreecase{2, false}, kq_tbadfreecase{0, true},
                                           kq_tbadfreecase{1, true}, kq_tbadfreecase{2, true}));

TEST_F(kq_lowmemtest, ReallocUnknownBlock)
{
    char outside[64];
    EXPECT_EQ(resize(outside + 16, 10), nullptr);
    ASSERT_EQ(cap.errors.size(), 1u);
    EXPECT_EQ(cap.errors[0], "Could not reallocate unknow block: " + kq_hex(outside + 16));
    // A misaligned address inside a heap is no block either.
    auto *p = static_cast<char *>(alloc(100));
    EXPECT_EQ(resize(p + 4, 10), nullptr);
    EXPECT_EQ(cap.errors.back(), "Could not reallocate unknow block: " + kq_hex(p + 4));
    EXPECT_EQ(kq_lowmem_getsize(p + 4), 0);
    EXPECT_EQ(kq_lowmem_getsize(outside), 0);
    EXPECT_TRUE(kq_audit());
}

TEST_F(kq_lowmemtest, PrimaryHeapErrors)
{
    kq_tlowmemheap fake{};
    kq_lowmem_setprimaryheap(&fake);
    ASSERT_EQ(cap.errors.size(), 1u);
    EXPECT_EQ(cap.errors[0], "Error found in kq_lowmem_setprimaryheap(), unknow heap used");
    EXPECT_EQ(kq_lowmem_getprimaryheap(), nullptr);
    EXPECT_EQ(kq_lowmem_setprimaryheap(nullptr), 0);
    kq_lowmem_reset();
    // Init cleared the callback; set it again for the uninitialised manager.
    kq_lowmem_setcrccallback(kq_errorcb);
    kq_lowmem_setprimaryheap(nullptr);
    ASSERT_EQ(cap.errors.size(), 2u);
    EXPECT_EQ(cap.errors[1], "Error found in kq_lowmem_setprimaryheap(), heap not initialized");
    kq_lowmem_setcrccallback(nullptr);
}

TEST_F(kq_lowmemtest, BuiltInReportLines)
{
    void *p = alloc(100);
    kq_tlowmemblock *b = kq_hdr(p);
    kq_lowmem_setcrccallback(nullptr);
    takelines();
    reinterpret_cast<unsigned char *>(b)[offsetof(kq_tlowmemblock, id)] ^= 1;
    kq_lowmem_check(b, "dir/report.cpp", 77);
    reinterpret_cast<unsigned char *>(b)[offsetof(kq_tlowmemblock, id)] ^= 1;
    std::string crash = "Crash address:" + kq_hex(b) + " Block id:" + std::to_string(b->id ^ 1) +
                        " File:" + kq_tailof("tests/core/kq_lowmem_test.cpp") + " Line:7";
    std::vector<std::string> want = {"Tolvenar Kq memory manager error:",
                                     "Crc check failled, file:dir/report.cpp, line:77",
                                     crash,
                                     "Memory status:",
                                     "Heap:    1",
                                     "Total: " + std::to_string(kq_heapsize),
                                     "Max used: " + std::to_string(kq_lowmem_getmaxused())};
    if (kq_driver_isconsolemode() == 0)
        want.push_back("Click to quit program...");
    std::vector<std::string> got = takelines();
    // The message box may echo its text on the console too.
    got.erase(std::remove(got.begin() + 3, got.end(), crash), got.end());
    EXPECT_EQ(got, want);
    ASSERT_EQ(cap.boxes.size(), 1u);
    EXPECT_EQ(cap.boxes[0], crash);
    EXPECT_EQ(cap.exits, 1);
}

TEST_F(kq_lowmemtest, ReportWithoutBlock)
{
    kq_lowmem_setcrccallback(nullptr);
    takelines();
    kq_lowmem_error("Some message", nullptr);
    std::vector<std::string> got = takelines();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[1], "Some message");
    EXPECT_EQ(got[2], "Crash address:" + kq_hex(nullptr));
    EXPECT_EQ(cap.exits, 1);
    EXPECT_EQ(cap.exitstatus, 1) << "a fatal report never ends as a success";
}

// ---- the uninitialised manager ----

TEST(kq_lowmemuninit, PassThroughAndStatistics)
{
    kq_lowmem_reset();
    kq_sys_setdebugmode(1);
    EXPECT_EQ(kq_lowmem_gettotal(), 8000000u);
    EXPECT_EQ(kq_lowmem_gettotalmax(), 8000000u);
    EXPECT_EQ(kq_lowmem_getfree(), 8000000u);
    EXPECT_EQ(kq_lowmem_getlargest(), 8000000u);
    EXPECT_EQ(kq_lowmem_getheaplargest(0), 8000000u);
    EXPECT_EQ(kq_lowmem_getmaxused(), 0u);
    EXPECT_EQ(kq_lowmem_getused(), 0u);
    EXPECT_EQ(kq_lowmem_getnbfreeblock(), 0);
    EXPECT_EQ(kq_lowmem_getnbusedblock(), 0);
    EXPECT_EQ(kq_lowmem_getheapfree(0), 0u);
    EXPECT_EQ(kq_lowmem_getheapused(0), 0u);
    EXPECT_EQ(kq_lowmem_getnbheap(), 0);
    EXPECT_EQ(kq_lowmem_getblockid(0), -1);
    EXPECT_EQ(kq_lowmem_getline(0), -1);
    EXPECT_EQ(kq_lowmem_getblock(0), nullptr);
    char file[32] = "junk";
    EXPECT_EQ(kq_lowmem_getfile(file, 0), -1);
    EXPECT_EQ(file[0], 0);
    int offset = 5, length = 5;
    kq_lowmem_getvalidaddress(&offset, &offset, &length);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(length, 0);

    auto *p = static_cast<unsigned char *>(kq_lowmem_allocdebug(33, "f", 1));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 33; i++)
        ASSERT_EQ(p[i], 0x88);
    EXPECT_EQ(kq_lowmem_getsize(p), 0);
    p[0] = 5;
    p = static_cast<unsigned char *>(kq_lowmem_reallocdebug(p, 1000, "f", 2));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(kq_lowmem_reallocdebug(p, 0, "f", 3), nullptr);
    auto *z = static_cast<unsigned char *>(kq_lowmem_clearallocdebug(20, "f", 4));
    for (int i = 0; i < 20; i++)
        ASSERT_EQ(z[i], 0);
    kq_lowmem_deallocdebug(z, "f", 5);
    auto *q = static_cast<unsigned char *>(kq_lowmem_allocaligndebug(20, 16, "f", 6));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 16, 0u);
    kq_lowmem_deallocaligndebug(q, "f", 7);
    EXPECT_EQ(kq_lowmem_allocdebug(0, "f", 8), nullptr);
    kq_sys_setdebugmode(kq_sys_debugdefault);
}

// ---- statistics ----

TEST_F(kq_lowmemtest, StatisticsQuirks)
{
    void *p = alloc(100);
    EXPECT_EQ(kq_lowmem_getused(), kq_need(100) + BH);
    EXPECT_EQ(kq_lowmem_getheapused(0), kq_need(100) + BH);
    EXPECT_EQ(kq_lowmem_getnbusedblock(), 1);
    EXPECT_EQ(kq_lowmem_getheapnbusedblock(0), 1);
    EXPECT_EQ(kq_lowmem_getheapnbfreeblock(0), 1);
    EXPECT_EQ(kq_lowmem_getfree(), kq_heapsize - HH - kq_need(100));
    EXPECT_EQ(kq_lowmem_getheapfree(0), kq_lowmem_getfree());
    EXPECT_EQ(kq_lowmem_getheaplargest(0), kq_lowmem_getlargest());
    EXPECT_EQ(kq_lowmem_getmaxused(), HH + kq_need(100));
    EXPECT_EQ(kq_lowmem_getheapmaxused(0), HH + kq_need(100));
    // Outside the table.
    for (int n : {-1, 1, 1000}) {
        EXPECT_EQ(kq_lowmem_getheapfree(n), 0u);
        EXPECT_EQ(kq_lowmem_getheaplargest(n), 0u);
        EXPECT_EQ(kq_lowmem_getheapused(n), 0u);
        EXPECT_EQ(kq_lowmem_getheapnbusedblock(n), 0);
        EXPECT_EQ(kq_lowmem_getheapnbfreeblock(n), 0);
        EXPECT_EQ(kq_lowmem_getheapmaxused(n), 0u);
        kq_tlowmemheap *h = heap(0);
        int size = 7;
        kq_lowmem_getheap(n, &h, &size);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(size, 0);
    }
    // Block queries, newest first.
    void *q = kq_lowmem_allocdebug(200, "a/b/c/some_long_file_name.cpp", 55);
    EXPECT_EQ(kq_lowmem_getblock(0), q);
    EXPECT_EQ(kq_lowmem_getblock(1), p);
    EXPECT_EQ(kq_lowmem_getblock(2), nullptr);
    EXPECT_EQ(kq_lowmem_getblocksize(0), kq_need(200));
    EXPECT_EQ(kq_lowmem_getblocksize(2), 0u);
    EXPECT_EQ(kq_lowmem_getblockid(0), kq_hdr(q)->id);
    EXPECT_EQ(kq_lowmem_getblockid(2), -1);
    EXPECT_EQ(std::string(kq_lowmem_getblockfile(0)), "g_file_name.cpp");
    EXPECT_EQ(kq_lowmem_getblockfile(2), nullptr);
    char file[32];
    EXPECT_EQ(kq_lowmem_getfile(file, 0), 0);
    EXPECT_STREQ(file, "g_file_name.cpp");
    EXPECT_EQ(kq_lowmem_getblockline(0), 55);
    EXPECT_EQ(kq_lowmem_getblockline(2), 0);
    EXPECT_EQ(kq_lowmem_getline(0), 55);
    EXPECT_EQ(kq_lowmem_getline(2), -1);
}

TEST_F(kq_lowmemtest, ValidAddressClipsToHeap)
{
    start(4194304);
    kq_tlowmemheap *h = heap(0);
    int offset = 100, length = 4194304;
    kq_lowmem_getvalidaddress(h, &offset, &length);
    EXPECT_EQ(offset, 100);
    EXPECT_EQ(length, 4194204);
    offset = 5000000;
    length = 10;
    kq_lowmem_getvalidaddress(h, &offset, &length);
    EXPECT_EQ(offset, 4194304);
    EXPECT_EQ(length, 0);
    char outside[8];
    offset = 1;
    length = 1;
    kq_lowmem_getvalidaddress(outside, &offset, &length);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(length, 0);
}

TEST_F(kq_lowmemtest, PrintStatusLines)
{
    alloc(100);
    takelines();
    kq_lowmem_printstatus();
    const unsigned freebytes = kq_heapsize - HH - kq_need(100);
    std::vector<std::string> want = {
        "",
        "Memory status",
        "-------------",
        "Nbheap:      1",
        "Total:       " + std::to_string(kq_heapsize),
        "Current:     " + std::to_string(kq_heapsize - freebytes),
        "Max used:    " + std::to_string(HH + kq_need(100)),
        "Free:        " + std::to_string(freebytes),
        "Largest:     " + std::to_string(freebytes - BH),
        "Used blocks: 1",
        "Free blocks: 1",
    };
    EXPECT_EQ(takelines(), want);
}

TEST_F(kq_lowmemtest, PrintBlockModes)
{
    void *a = kq_lowmem_allocdebug(100, "game/actor.cpp", 10);
    void *b = kq_lowmem_allocdebug(600, "game/actor.cpp", 10);
    void *c = kq_lowmem_allocdebug(100, "game/actor.cpp", 20);
    void *d = kq_lowmem_allocdebug(40, "other.cpp", 3);
    const int ida = kq_hdr(a)->id, idb = kq_hdr(b)->id, idc = kq_hdr(c)->id, idd = kq_hdr(d)->id;
    const std::string sa = std::to_string(kq_need(100)), sb = std::to_string(kq_need(600)),
                      sd = std::to_string(kq_need(40));
    const std::string head1 = "", head2 = "Tolvenar Kq memory manager used blocks:";
    takelines();

    kq_lowmem_printblock(0, 0);
    std::vector<std::string> want0 = {
        head1, head2,
        "Block number:0 id:" + std::to_string(idd) + " size:" + sd + " file:other.cpp line:3",
        "Block number:1 id:" + std::to_string(idc) + " size:" + sa + " file:game/actor.cpp line:20",
        "Block number:2 id:" + std::to_string(idb) + " size:" + sb + " file:game/actor.cpp line:10",
        "Block number:3 id:" + std::to_string(ida) + " size:" + sa + " file:game/actor.cpp line:10",
    };
    EXPECT_EQ(takelines(), want0);

    // The minimum counts the header; positions keep counting skipped blocks.
    kq_lowmem_printblock(kq_need(600), 0);
    std::vector<std::string> wantmin = {head1, head2, want0[4]};
    EXPECT_EQ(takelines(), wantmin);

    const std::string sum3 = std::to_string(2 * kq_need(100) + kq_need(600));
    kq_lowmem_printblock(0, 1);
    std::vector<std::string> want1 = {head1, head2, "Block number:1 size:" + sd + " file:other.cpp",
                                      "Block number:3 size:" + sum3 + " file:game/actor.cpp"};
    EXPECT_EQ(takelines(), want1);

    kq_lowmem_printblock(0, 2);
    std::vector<std::string> want2 = {
        head1, head2, "Block number:1 size:" + sd + " file:other.cpp line:3",
        "Block number:1 size:" + sa + " file:game/actor.cpp line:20",
        "Block number:2 size:" + std::to_string(kq_need(100) + kq_need(600)) + " file:game/actor.cpp line:10"};
    EXPECT_EQ(takelines(), want2);

    kq_lowmem_printblock(kq_need(100) + 1, 2);
    std::vector<std::string> want2min = {head1, head2, want2[4]};
    EXPECT_EQ(takelines(), want2min);

    kq_lowmem_printblock(0, 7);
    std::vector<std::string> wanthead = {head1, head2};
    EXPECT_EQ(takelines(), wanthead);
    // The listing allocates nothing the heap would show.
    EXPECT_EQ(kq_lowmem_getnbusedblock(), 4);
}

// ---- custom heaps and reset ----

TEST_F(kq_lowmemtest, CustomHeap)
{
    alignas(16) static unsigned char region[64 * 1024 + 16];
    const uint32_t total = kq_lowmem_gettotal();
    EXPECT_EQ(kq_lowmem_addcustomheap(nullptr, 1000), -1);
    EXPECT_EQ(kq_lowmem_addcustomheap(region, 0), -1);
    EXPECT_EQ(kq_lowmem_addcustomheap(region, static_cast<int>(HH + BH)), -1);
    // A region off the granule loses its first bytes.
    ASSERT_EQ(kq_lowmem_addcustomheap(region + 4, 64 * 1024), 0);
    ASSERT_EQ(kq_lowmem_getnbheap(), 2);
    kq_tlowmemheap *h = heap(1);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(h), region + 16);
    EXPECT_EQ(h->flags & 1u, 1u);
    EXPECT_EQ(h->size, 64u * 1024 - 12);
    EXPECT_EQ(kq_lowmem_gettotal(), total + h->size);
    EXPECT_EQ(h->highwater, HH + BH);
    kq_lowmem_setprimaryheap(h);
    void *p = alloc(100);
    EXPECT_GT(p, static_cast<void *>(region));
    EXPECT_LT(p, static_cast<void *>(region + sizeof region));
    dealloc(p);
    // A custom heap stays after its last block is freed.
    EXPECT_EQ(kq_lowmem_getnbheap(), 2);
    EXPECT_TRUE(kq_audit());
    EXPECT_TRUE(cap.errors.empty());
}

TEST_F(kq_lowmemtest, SecondInitReplacesHeaps)
{
    alloc(100);
    kq_lowmem_init(128 * 1024);
    kq_lowmem_setcrccallback(kq_errorcb);
    EXPECT_EQ(kq_lowmem_getnbheap(), 1);
    EXPECT_EQ(kq_lowmem_gettotal(), 128u * 1024);
    EXPECT_EQ(kq_lowmem_getnbusedblock(), 0);
    kq_lowmem_init(0);
    EXPECT_EQ(kq_lowmem_getnbheap(), 0);
}

TEST_F(kq_lowmemtest, SetCrcAndCheckCrc)
{
    const char data[5] = {0, 1, 'a', static_cast<char>(0xFF), 7};
    char buffer[5];
    kq_lowmem_setcrc(buffer, data, 5);
    EXPECT_EQ(static_cast<unsigned char>(buffer[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(buffer[3]), 0x00);
    EXPECT_EQ(kq_lowmem_checkcrc(data, buffer, 5), 0);
    EXPECT_EQ(kq_lowmem_checkcrc(data, buffer, 0), 0);
    buffer[4] ^= 1;
    EXPECT_EQ(kq_lowmem_checkcrc(data, buffer, 5), -1);
    char field[16];
    kq_lowmem_assignfile(field, "0123456789abcdefXYZ");
    EXPECT_STREQ(field, "456789abcdefXYZ");
    kq_lowmem_assignfile(field, "short.cpp");
    EXPECT_STREQ(field, "short.cpp");
}

// ---- a long random run against a shadow model ----

struct kq_tshadow {
    unsigned char *p;
    uint32_t size;
    unsigned char seed;
};

bool kq_intact(const kq_tshadow &s)
{
    for (uint32_t i = 0; i < s.size; i++)
        if (s.p[i] != static_cast<unsigned char>(s.seed + i * 31))
            return false;
    return true;
}

void kq_paint(kq_tshadow &s, uint32_t from)
{
    for (uint32_t i = from; i < s.size; i++)
        s.p[i] = static_cast<unsigned char>(s.seed + i * 31);
}

TEST_F(kq_lowmemtest, RandomRunAgainstShadow)
{
    start(256 * 1024);
    kq_sys_setdebugmode(2); // every header checked on every call of the run
    std::mt19937 rng(20240611);
    std::vector<kq_tshadow> live;
    auto pick = [&]() -> uint32_t {
        uint32_t r = rng() % 1000;
        if (r < 600)
            return 1 + rng() % 128;
        if (r < 950)
            return 1 + rng() % 4000;
        if (r < 998)
            return 1 + rng() % 40000;
        return 200000 + rng() % 200000; // beyond the initial heap: growth
    };
    const int steps = 100000;
    for (int step = 0; step < steps; step++) {
        uint32_t op = rng() % 100;
        if (live.size() < 8 || (op < 45 && live.size() < 48)) {
            kq_tshadow s{nullptr, pick(), static_cast<unsigned char>(rng())};
            s.p = static_cast<unsigned char *>(alloc(static_cast<int>(s.size)));
            ASSERT_NE(s.p, nullptr);
            ASSERT_GE(kq_lowmem_getsize(s.p), static_cast<int>(s.size));
            kq_paint(s, 0);
            live.push_back(s);
        } else if (op < 75) {
            size_t k = rng() % live.size();
            kq_tshadow &s = live[k];
            int64_t nudged = static_cast<int64_t>(s.size) + static_cast<int64_t>(rng() % 257) - 128;
            uint32_t size = (rng() % 2) ? pick() : static_cast<uint32_t>(std::max<int64_t>(1, nudged));
            ASSERT_TRUE(kq_intact(s)) << step;
            auto *q = static_cast<unsigned char *>(resize(s.p, size));
            ASSERT_NE(q, nullptr) << step << " " << (cap.errors.empty() ? "" : cap.errors[0]);
            uint32_t kept = std::min(size, s.size);
            s.p = q;
            s.size = kept;
            ASSERT_TRUE(kq_intact(s)) << "step " << step << " resize lost data";
            s.size = size;
            kq_paint(s, kept);
        } else {
            size_t k = rng() % live.size();
            ASSERT_TRUE(kq_intact(live[k])) << step;
            dealloc(live[k].p);
            live[k] = live.back();
            live.pop_back();
        }
        ASSERT_EQ(kq_lowmem_checkalldebug("run", step), 0);
        ASSERT_TRUE(cap.errors.empty()) << step << " " << cap.errors[0];
        if (step % 1000 == 0) {
            ASSERT_TRUE(kq_audit()) << step;
        }
        ASSERT_EQ(kq_lowmem_getnbusedblock(), static_cast<int>(live.size()));
    }
    ASSERT_TRUE(kq_audit());
    EXPECT_GT(kq_lowmem_gettotalmax(), 256u * 1024);
    for (auto &s : live) {
        ASSERT_TRUE(kq_intact(s));
        dealloc(s.p);
    }
    EXPECT_EQ(kq_lowmem_getnbheap(), 1);
    EXPECT_EQ(kq_lowmem_getnbfreeblock(), 1);
    EXPECT_EQ(kq_lowmem_getfree(), 256u * 1024 - HH);
    EXPECT_EQ(kq_lowmem_gettotal(), 256u * 1024);
    EXPECT_TRUE(kq_audit());
}

// ---- the size index against the whole-free-list walk ----

// What a run left: every address handed out, each heap's bytes, the
// console lines and the errors, as one record of text lines and raw bytes.
struct kq_tfitrun {
    std::vector<uintptr_t> places;
    std::vector<std::vector<unsigned char>> image;
    std::vector<std::string> report;
    std::vector<std::string> errors;
};

constexpr int kq_fitops = 100000;
constexpr int kq_fitslots = 700;
alignas(16) unsigned char kq_fitcustom[96 * 1024];

// The same seeded run of allocations, frees, resizes, aligned blocks, heap
// switches and growth heaps, with the best fit from the index or from the walk.
kq_tfitrun kq_fitrun(int level, bool walk)
{
    kq_tfitrun run;
    kq_lowmem_reset();
    kq_lowmem_setwalkfit(walk ? 1 : 0);
    kq_sys_setdebugmode(level);
    kq_mem_enablereallocresize(1);
    kq_lowmem_init(192 * 1024);
    kq_lowmem_setcrccallback(kq_errorcb);
    std::memset(kq_fitcustom, 0x3C, sizeof kq_fitcustom);
    kq_lowmem_addcustomheap(kq_fitcustom + 5, static_cast<int>(sizeof kq_fitcustom - 5));
    std::mt19937 rng(20260515u + static_cast<unsigned>(level));
    auto size = [&]() -> uint32_t {
        uint32_t r = rng() % 100;
        if (r < 65)
            return 1 + rng() % 256;
        if (r < 95)
            return 257 + rng() % 3840;
        return 4097 + rng() % 36000;
    };
    struct kq_tslot {
        void *p = nullptr;
        bool aligned = false;
    };
    std::vector<kq_tslot> slot(kq_fitslots);
    auto record = [&](void *p, int tag) {
        run.places.push_back(reinterpret_cast<uintptr_t>(p));
        if (p != nullptr)
            static_cast<unsigned char *>(p)[0] = static_cast<unsigned char>(tag);
    };
    int maxheaps = 0;
    for (int op = 0; op < kq_fitops; op++) {
        maxheaps = std::max(maxheaps, kq_lowmem_getnbheap());
        kq_tslot &s = slot[rng() % kq_fitslots];
        uint32_t r = rng() % 100;
        if (r == 0) {
            // The search starts in another heap, or in none first.
            int n = kq_lowmem_getnbheap();
            int k = static_cast<int>(rng() % static_cast<uint32_t>(n + 1));
            kq_tlowmemheap *h = nullptr;
            if (k < n)
                kq_lowmem_getheap(k, &h, nullptr);
            kq_lowmem_setprimaryheap(h);
        } else if (r == 1) {
            kq_mem_enablereallocresize(static_cast<int>(rng() % 4 != 0));
        } else if (s.p == nullptr) {
            if (r < 10) {
                // Alignments that divide the granule: the padding then does
                // not depend on where the driver put a heap.
                int align = 1 << (rng() % 5);
                s.p = rng() % 2 ? kq_lowmem_allocaligndebug(static_cast<int>(size()), align, "fit.cpp", op)
                                : kq_lowmem_clearallocaligndebug(static_cast<int>(size()), align, "fit.cpp", op);
                s.aligned = true;
            } else {
                s.p = rng() % 8 ? kq_lowmem_allocdebug(static_cast<int>(size()), "fit.cpp", op)
                                : kq_lowmem_clearallocdebug(static_cast<int>(size()), "fit.cpp", op);
                s.aligned = false;
            }
            record(s.p, op);
        } else if (r < 45) {
            if (s.aligned)
                kq_lowmem_deallocaligndebug(s.p, "fit.cpp", op);
            else
                kq_lowmem_deallocdebug(s.p, "fit.cpp", op);
            s.p = nullptr;
        } else if (!s.aligned) {
            int have = kq_lowmem_getsize(s.p);
            uint32_t want = r < 65 ? size() : r < 80 ? static_cast<uint32_t>(have / 2 + 1)
                                                     : static_cast<uint32_t>(have + 1 + rng() % 300);
            s.p = kq_lowmem_reallocdebug(s.p, want, "fit.cpp", op);
            record(s.p, op);
        }
    }
    kq_winbox_printconsol("--");
    kq_lowmem_printstatus();
    kq_lowmem_printblock(0, 0);
    kq_lowmem_printblock(0, 2);
    for (int i = 0; i < kq_lowmem_getnbheap(); i++) {
        kq_tlowmemheap *h = nullptr;
        int n = 0;
        kq_lowmem_getheap(i, &h, &n);
        std::vector<unsigned char> image(static_cast<size_t>(n));
        kq_lowmem_copyraw(image.data(), h, n);
        run.image.push_back(std::move(image));
    }
    for (auto &s : slot)
        if (s.p != nullptr) {
            if (s.aligned)
                kq_lowmem_deallocaligndebug(s.p, "fit.cpp", 1);
            else
                kq_lowmem_deallocdebug(s.p, "fit.cpp", 1);
        }
    kq_lowmem_printstatus();
    run.report.swap(kq_cap->lines);
    run.report.push_back("heaps at most: " + std::to_string(maxheaps));
    run.errors = kq_cap->errors;
    kq_lowmem_setwalkfit(0);
    kq_mem_enablereallocresize(1);
    kq_lowmem_reset();
    return run;
}

// Both runs start from the same process state in children of the test, so
// the driver hands out the same heaps and the bytes compare as they are.
// A child's run written to path; the child ends with it.
void kq_fitchild(int level, bool walk, const std::string &path)
{
    {
        kq_tfitrun run = kq_fitrun(level, walk);
        FILE *f = std::fopen(path.c_str(), "wb");
        auto put = [&](const void *p, uint64_t n) {
            std::fwrite(&n, sizeof n, 1, f);
            std::fwrite(p, 1, n, f);
        };
        put(run.places.data(), run.places.size() * sizeof(uintptr_t));
        uint64_t heaps = run.image.size();
        std::fwrite(&heaps, sizeof heaps, 1, f);
        for (auto &h : run.image)
            put(h.data(), h.size());
        for (auto *lines : {&run.report, &run.errors}) {
            uint64_t count = lines->size();
            std::fwrite(&count, sizeof count, 1, f);
            for (auto &l : *lines)
                put(l.data(), l.size());
        }
        std::fclose(f);
    }
    _exit(0);
}

kq_tfitrun kq_fitread(pid_t child, const std::string &path)
{
    int status = -1;
    waitpid(child, &status, 0);
    kq_tfitrun run;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || f == nullptr) {
        run.errors.push_back("the run did not finish");
        if (f != nullptr)
            std::fclose(f);
        return run;
    }
    auto get = [&]() {
        uint64_t n = 0;
        std::vector<unsigned char> v;
        if (std::fread(&n, sizeof n, 1, f) == 1) {
            v.resize(n);
            if (n != 0 && std::fread(v.data(), 1, n, f) != n)
                v.clear();
        }
        return v;
    };
    auto count = [&]() {
        uint64_t n = 0;
        return std::fread(&n, sizeof n, 1, f) == 1 ? n : 0;
    };
    std::vector<unsigned char> places = get();
    run.places.resize(places.size() / sizeof(uintptr_t));
    std::memcpy(run.places.data(), places.data(), run.places.size() * sizeof(uintptr_t));
    for (uint64_t n = count(); n > 0; n--)
        run.image.push_back(get());
    for (auto *lines : {&run.report, &run.errors})
        for (uint64_t n = count(); n > 0; n--) {
            std::vector<unsigned char> l = get();
            lines->emplace_back(l.begin(), l.end());
        }
    std::fclose(f);
    std::remove(path.c_str());
    return run;
}

// Index and walk from one state: nothing is allocated between the forks.
void kq_fitboth(int level, kq_tfitrun &fast, kq_tfitrun &walk)
{
    const std::string dir = std::getenv("TMPDIR");
    const std::string fastpath = dir + "/fitindex", walkpath = dir + "/fitwalk";
    pid_t a = fork();
    if (a == 0)
        kq_fitchild(level, false, fastpath);
    pid_t b = fork();
    if (b == 0)
        kq_fitchild(level, true, walkpath);
    fast = kq_fitread(a, fastpath);
    walk = kq_fitread(b, walkpath);
}

class kq_lowmemindex : public kq_lowmemtest, public ::testing::WithParamInterface<int> {};

// Every address, the final heaps byte for byte and the reports are those of
// the whole-free-list walk.
TEST_P(kq_lowmemindex, IndexChoosesTheWalksBlocks)
{
    const int level = GetParam();
    kq_tfitrun fast, walk;
    kq_fitboth(level, fast, walk);
    ASSERT_TRUE(fast.errors.empty()) << fast.errors[0];
    ASSERT_TRUE(walk.errors.empty()) << walk.errors[0];
    ASSERT_EQ(fast.places.size(), walk.places.size());
    EXPECT_GT(walk.places.size(), static_cast<size_t>(kq_fitops / 3));
    for (size_t i = 0; i < fast.places.size(); i++)
        ASSERT_EQ(fast.places[i], walk.places[i]) << "result " << i;
    // The run went through several growth heaps at once.
    ASSERT_GT(walk.report.size(), 20u);
    EXPECT_GE(std::stoi(walk.report.back().substr(15)), 4) << walk.report.back();
    ASSERT_EQ(fast.image.size(), walk.image.size());
    EXPECT_GE(walk.image.size(), 2u);
    for (size_t i = 0; i < fast.image.size(); i++) {
        ASSERT_EQ(fast.image[i].size(), walk.image[i].size()) << "heap " << i;
        auto d = std::mismatch(fast.image[i].begin(), fast.image[i].end(), walk.image[i].begin());
        ASSERT_TRUE(d.first == fast.image[i].end()) << "heap " << i << " byte " << (d.first - fast.image[i].begin());
    }
    EXPECT_EQ(fast.report, walk.report);
}

INSTANTIATE_TEST_SUITE_P(Levels, kq_lowmemindex, ::testing::Values(0, 1));

} // namespace

// The heap graph of one 4 MiB heap with the toolkit installed: the caption
// in white over the shaded panel, green columns for the used bytes.
TEST(kq_lowmemgraph, CaptionAndColumns)
{
    kq_tcapture cap;
    kq_cap = &cap;
    kq_tdriverhooks hooks{};
    hooks.printconsol = kq_hookprint;
    kq_driver_sethooks(&hooks);
    kq_teststartmodules(4 * 1024 * 1024);
    ASSERT_EQ(kq_lowmem_getnbheap(), 1);
    ASSERT_EQ(kq_lowmem_gettotal(), 4u * 1024 * 1024);
    ASSERT_EQ(kq_tolvenar_installwinbox(), 0);
    constexpr int W = 640, Y = 480;
    ptr_tscreenbase.currentmode.sizex = W;
    ptr_tscreenbase.currentmode.sizey = Y;
    kq_screen_allocbuffer();
    uint16_t *buffer = kq_screen_getbuffer();
    ASSERT_NE(buffer, nullptr);
    void *p = kq_lowmem_clearalloc(300000);
    ASSERT_NE(p, nullptr);
    kq_lowmem_drawheap();
    const std::vector<uint16_t> graph(buffer, buffer + W * Y);
    // The panel rows, each filled with its own colour, then the caption
    // printed over them give the graph's rows; the caption has ink.
    int inkcount = 0;
    for (int row = Y - 274; row <= Y - 257; row++) {
        const uint16_t panel = graph[row * W + W - 2];
        for (int x = 0; x < W - 1; x++) {
            inkcount += graph[row * W + x] != panel ? 1 : 0;
            buffer[row * W + x] = panel;
        }
    }
    EXPECT_GT(inkcount, 100);
    EXPECT_GT(kq_winbox_printfont("Memory heap graph", 4, Y - 270, 2, 0xffff), 0);
    for (int row = Y - 274; row <= Y - 257; row++)
        for (int x = 0; x < W - 1; x++)
            ASSERT_EQ(graph[row * W + x], buffer[row * W + x]) << x << "," << row;
    // The white and black lines of the panel; nothing left of x = 4.
    EXPECT_EQ(graph[(Y - 274) * W + 300], 0xffff);
    EXPECT_EQ(graph[(Y - 257) * W + 300], 0);
    EXPECT_EQ(graph[(Y - 270) * W + 3], graph[(Y - 270) * W + 300]);
    // The zeroed block's columns are green over 255 rows (a line stops one
    // row short of its lower end); the free bytes at the end count nothing.
    kq_tlowmemheap *heap = nullptr;
    int heapsize = 0;
    kq_lowmem_getheap(0, &heap, &heapsize);
    const uint16_t green = (128 >> 2) << 5;
    const uint32_t f = 4u * 1024 * 1024 / W;
    const auto offset = static_cast<uint32_t>(static_cast<unsigned char *>(p) - reinterpret_cast<unsigned char *>(heap));
    const int c0 = static_cast<int>((offset + f - 1) / f), c1 = static_cast<int>((offset + 300000) / f);
    ASSERT_GT(c1 - c0, 40);
    for (int x = c0; x < c1; x++) {
        EXPECT_EQ(graph[(Y - 2) * W + x], green) << x;
        EXPECT_EQ(graph[(Y - 256) * W + x], green) << x;
        EXPECT_EQ(graph[(Y - 257) * W + x], 0) << x;
    }
    EXPECT_EQ(graph[(Y - 1) * W + W - 2], green);
    EXPECT_EQ(graph[(Y - 2) * W + W - 2], 0x4208);
    kq_lowmem_dealloc(p);
    kq_screen_deallocbuffer();
    ptr_tscreenbase = kq_tscreenbase{};
    kq_teststopmodules();
    kq_driver_sethooks(nullptr);
    kq_cap = nullptr;
}

// ---- what the sanitizer build sees of the heap ----

// A stray write inside the engine's heap is reported by the sanitizer where
// it happens: past the size asked for, before the data, into a freed block.
struct kq_tstraycase {
    const char *name;
    int request;
    int offset; // of the stray byte from the data start; the request itself when past
    enum { plain, freed, aligned, shrunk, whole } kind;
};

const kq_tstraycase kq_straycases[] = {
    {"past an odd size", 100, 100, kq_tstraycase::plain},
    {"past a granule multiple", 64, 64, kq_tstraycase::plain},
    {"past one byte", 1, 1, kq_tstraycase::plain},
    {"far past into the next header", 16, 16 + 8, kq_tstraycase::plain},
    {"before the data", 100, -1, kq_tstraycase::plain},
    {"into a freed block", 100, 0, kq_tstraycase::freed},
    {"past an aligned block", 100, 100, kq_tstraycase::aligned},
    {"past a shrunk block", 100, 100, kq_tstraycase::shrunk},
    {"past the last block of the heap", 0, 0, kq_tstraycase::whole},
};

class kq_lowmemstray : public kq_lowmemtest, public ::testing::WithParamInterface<kq_tstraycase> {};

TEST_P(kq_lowmemstray, WriteIsReported)
{
#if !KQ_TESTPOISON
    GTEST_SKIP() << "the poisoning exists in sanitizer builds only";
#else
    const kq_tstraycase c = GetParam();
    // Every level once; the other cases at the level the tests run at.
    const std::vector<int> levels = c.kind == kq_tstraycase::plain && c.request == 100 && c.offset == 100
                                        ? std::vector<int>{0, 1, 2}
                                        : std::vector<int>{1};
    for (int level : levels) {
        kq_sys_setdebugmode(level);
        auto stray = [&] {
            void *barrier = alloc(32);
            auto *p = static_cast<unsigned char *>(nullptr);
            int offset = c.offset;
            switch (c.kind) {
            case kq_tstraycase::plain:
                p = static_cast<unsigned char *>(alloc(c.request));
                break;
            case kq_tstraycase::freed:
                p = static_cast<unsigned char *>(alloc(c.request));
                alloc(32);
                dealloc(p);
                break;
            case kq_tstraycase::aligned:
                p = static_cast<unsigned char *>(kq_lowmem_allocalign(c.request, 64));
                break;
            case kq_tstraycase::shrunk:
                p = static_cast<unsigned char *>(alloc(c.request + 300));
                alloc(32);
                p = static_cast<unsigned char *>(resize(p, static_cast<unsigned>(c.request)));
                break;
            case kq_tstraycase::whole:
                // The rest of the heap in one block: the byte after it is
                // past the heap's region.
                offset = static_cast<int>(kq_lowmem_getlargest());
                p = static_cast<unsigned char *>(alloc(offset));
                break;
            }
            (void)barrier;
            std::fprintf(stderr, "stray write at %d\n", offset);
            static_cast<volatile unsigned char *>(p)[offset] = 0x5A;
            std::fprintf(stderr, "not reported\n");
            std::_Exit(0);
        };
        EXPECT_DEATH(stray(), "stray write at(.|\n)*ERROR: AddressSanitizer: (use-after-poison|heap-buffer-overflow)"
                              "(.|\n)*WRITE of size 1")
            << c.name << " at level " << level;
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Poison, kq_lowmemstray, ::testing::ValuesIn(kq_straycases),
                         [](const ::testing::TestParamInfo<kq_tstraycase> &i) {
                             std::string n = i.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

#if KQ_TESTPOISON
// Byte for byte what the sanitizer may touch in every heap: the heap
// headers, each header's file text, and the data of each live block up to
// the size it was asked with; nothing else.
::testing::AssertionResult kq_poisonmap(const std::vector<kq_tshadow> &live)
{
    // The sanitizer poisons in steps of 8 bytes: the step that holds the
    // start of the file text stays open with it.
    constexpr uint32_t fileat = offsetof(kq_tlowmemblock, file) / 8 * 8;
    constexpr uint32_t fileend = offsetof(kq_tlowmemblock, file) + 16;
    for (int i = 0; i < kq_lowmem_getnbheap(); i++) {
        kq_tlowmemheap *h = nullptr;
        int size = 0;
        kq_lowmem_getheap(i, &h, &size);
        auto *base = reinterpret_cast<unsigned char *>(h);
        for (uint32_t k = 0; k < HH; k++)
            if (__asan_address_is_poisoned(base + k))
                return ::testing::AssertionFailure() << "heap " << i << " header byte " << k;
        for (auto *b = reinterpret_cast<unsigned char *>(base + HH); b != nullptr;) {
            kq_tlowmemblock copy;
            kq_lowmem_copyraw(&copy, b, sizeof(copy));
            const kq_tshadow *owner = nullptr;
            for (const kq_tshadow &s : live)
                if (s.p == b + BH)
                    owner = &s;
            if ((owner != nullptr) != (copy.used == 1))
                return ::testing::AssertionFailure() << "heap " << i << " block use at " << (b - base);
            for (uint32_t k = 0; k < copy.size; k++) {
                bool open = (k >= fileat && k < fileend) || (owner != nullptr && k >= BH && k < BH + owner->size);
                if ((__asan_address_is_poisoned(b + k) != 0) == open)
                    return ::testing::AssertionFailure()
                           << "heap " << i << " block at " << (b - base) << " size " << copy.size
                           << (copy.used ? " used" : " free") << " byte " << k << (open ? " poisoned" : " open");
            }
            b = reinterpret_cast<unsigned char *>(copy.nextphysical);
        }
    }
    return ::testing::AssertionSuccess();
}
#endif

// The manager's own work never trips the poisoning, and leaves exactly the
// live data open, whatever the debug level and the resize mode.
TEST_F(kq_lowmemtest, RandomRunKeepsOnlyLiveDataOpen)
{
#if !KQ_TESTPOISON
    GTEST_SKIP() << "the poisoning exists in sanitizer builds only";
#else
    for (int pass = 0; pass < 4; pass++) {
        start(128 * 1024);
        kq_sys_setdebugmode(pass % 3);
        kq_mem_enablereallocresize(pass == 3 ? 0 : 1);
        std::mt19937 rng(7 + pass);
        std::vector<kq_tshadow> live;
        auto pick = [&]() -> uint32_t {
            uint32_t r = rng() % 100;
            return r < 60 ? 1 + rng() % 100 : r < 97 ? 1 + rng() % 3000 : 100000 + rng() % 100000;
        };
        for (int step = 0; step < 3000; step++) {
            uint32_t op = rng() % 100;
            if (live.size() < 6 || (op < 40 && live.size() < 40)) {
                kq_tshadow s{nullptr, pick(), static_cast<unsigned char>(rng())};
                if (op % 4 == 0) {
                    s.p = static_cast<unsigned char *>(kq_lowmem_clearalloc(static_cast<int>(s.size)));
                    for (uint32_t i = 0; i < s.size; i++)
                        ASSERT_EQ(s.p[i], 0) << step;
                } else {
                    s.p = static_cast<unsigned char *>(alloc(static_cast<int>(s.size)));
                }
                ASSERT_NE(s.p, nullptr);
                kq_paint(s, 0);
                live.push_back(s);
            } else if (op < 75) {
                kq_tshadow &s = live[rng() % live.size()];
                uint32_t size = (rng() % 2) ? pick() : static_cast<uint32_t>(std::max<int64_t>(1, int64_t(s.size) + rng() % 64 - 32));
                auto *q = static_cast<unsigned char *>(resize(s.p, size));
                ASSERT_NE(q, nullptr) << step;
                s.p = q;
                s.size = std::min(size, s.size);
                ASSERT_TRUE(kq_intact(s)) << step;
                uint32_t kept = s.size;
                s.size = size;
                kq_paint(s, kept);
            } else {
                size_t k = rng() % live.size();
                ASSERT_TRUE(kq_intact(live[k])) << step;
                dealloc(live[k].p);
                live[k] = live.back();
                live.pop_back();
            }
            ASSERT_TRUE(cap.errors.empty()) << step << " " << cap.errors[0];
            for (const kq_tshadow &s : live) {
                ASSERT_EQ(__asan_region_is_poisoned(s.p, s.size), nullptr) << "pass " << pass << " step " << step;
                ASSERT_TRUE(__asan_address_is_poisoned(s.p + s.size)) << "pass " << pass << " step " << step;
                ASSERT_TRUE(__asan_address_is_poisoned(s.p - 1)) << "pass " << pass << " step " << step;
            }
            if (step % 100 == 0) {
                ASSERT_TRUE(kq_poisonmap(live)) << "pass " << pass << " step " << step;
            }
        }
        ASSERT_TRUE(kq_poisonmap(live)) << "pass " << pass;
        for (const kq_tshadow &s : live)
            dealloc(s.p);
        ASSERT_TRUE(kq_poisonmap({})) << "pass " << pass;
        kq_mem_enablereallocresize(1);
    }
#endif
}

// A custom region goes back to its owner readable, and the usable size of a
// block is the caller's to write.
TEST_F(kq_lowmemtest, UsableSizeAndCustomRegionsAreWritable)
{
    auto *p = static_cast<unsigned char *>(alloc(5));
    const int n = kq_lowmem_getsize(p);
    ASSERT_EQ(n, static_cast<int>(kq_need(5) - BH));
    std::memset(p, 0x42, static_cast<size_t>(n));
    std::vector<unsigned char> region(64 * 1024);
    ASSERT_EQ(kq_lowmem_addcustomheap(region.data(), static_cast<int>(region.size())), 0);
    kq_tlowmemheap *custom = nullptr;
    int size = 0;
    kq_lowmem_getheap(1, &custom, &size);
    ASSERT_NE(custom, nullptr);
    ASSERT_EQ(kq_lowmem_setprimaryheap(custom), 0);
    auto *q = static_cast<unsigned char *>(alloc(1000));
    EXPECT_GE(q, region.data());
    EXPECT_LT(q, region.data() + region.size());
    kq_lowmem_reset();
    // Plain memory again: every byte of it.
    std::memset(region.data(), 0, region.size());
    EXPECT_EQ(region[region.size() - 1], 0);
    start(kq_heapsize);
}
