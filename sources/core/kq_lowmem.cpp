#include "kq_lowmem.h"

#include <climits>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
// The C library's feature header declares its answers as C's _Bool, which
// only GCC's C++ accepts.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#define KQ_LOWMEM_CPUFEATURES 1
#else
#include <cpuid.h>
#endif
#endif
#ifndef KQ_LOWMEM_CPUFEATURES
#define KQ_LOWMEM_CPUFEATURES 0
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KQ_LOWMEM_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KQ_LOWMEM_POISON 1
#endif
#endif
#ifndef KQ_LOWMEM_POISON
#define KQ_LOWMEM_POISON 0
#endif
#if KQ_LOWMEM_POISON
#include <sanitizer/asan_interface.h>
#endif

#include "kq_consolprint.h"
#include "kq_host.h"
#include "kq_dsp.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_sys.h"

namespace {

constexpr uint32_t kq_lowmem_hh = kq_lowmem_heapheadersize;
constexpr uint32_t kq_lowmem_bh = kq_lowmem_blockheadersize;
// Offset of the end of a fresh heap's first header: its initial high water.
constexpr uint32_t kq_lowmem_firstblockend = kq_lowmem_hh + kq_lowmem_bh;
// Blocks are cut in multiples of the data alignment.
constexpr uint32_t kq_lowmem_granule = kq_lowmem_align;
// A piece is worth a header of its own only when it also holds one granule
// of data; anything smaller stays inside the block it came from.
constexpr uint32_t kq_lowmem_cutthreshold = kq_lowmem_bh + kq_lowmem_granule - 1;
// Growth heaps for large requests: one and a half times the need plus this
// slack; the fallback when that is refused keeps a small slack only.
constexpr uint32_t kq_lowmem_growmargin = 65536 + kq_lowmem_hh;
constexpr uint32_t kq_lowmem_fallbackmargin = 4096 + kq_lowmem_hh;
// Init gives up below this size while shrinking its request.
constexpr uint32_t kq_lowmem_initfloor = 1024;
// The smallest region that holds a heap header and one block of one granule.
constexpr uint32_t kq_lowmem_minheapsize = kq_lowmem_firstblockend + kq_lowmem_granule;
constexpr int kq_lowmem_filetail = 15;
// Returned by the statistics of an uninitialised manager.
constexpr uint32_t kq_lowmem_uninitvalue = 8000000;

static_assert(kq_lowmem_bh % kq_lowmem_align == 0 && kq_lowmem_hh % kq_lowmem_align == 0);
static_assert(kq_lowmem_crcsize == 4 * sizeof(void *) + 3 * 4 + 16 + 4,
              "the crc covers the header fields without padding");
static_assert(sizeof(((kq_tlowmemblock *)nullptr)->file) == kq_lowmem_filetail + 1);

// The free blocks of each heap by (size, address) in a treap whose nodes
// live in driver memory, so that the heaps hold the same bytes as without
// it. The best fit is its first node of a size that holds the need: the
// smallest such size, and among equal sizes the lowest address, which is
// the free list's order.
struct kq_tlowmemnode {
    uint32_t size;
    uint32_t offset; // of the block in its heap
    uint32_t priority;
    uint32_t child[2]; // node numbers; 0 is none
};

// The node table starts with room for this many nodes and doubles.
constexpr uint32_t kq_lowmem_firstnodes = 256;

// Small free blocks sit in bins of one granule of sizes each, a treap per
// bin, with a bit per bin that is not empty: the best fit is then the first
// node of the first full bin at or above the need, found without a long
// descent. Larger blocks share one treap after the bins.
constexpr uint32_t kq_lowmem_nbbin = 512;
constexpr uint32_t kq_lowmem_binwords = kq_lowmem_nbbin / 64;
static_assert(kq_lowmem_nbbin % 64 == 0);

struct kq_tlowmemindex {
    uint64_t full[kq_lowmem_binwords];  // bit k set: bin k holds a node
    uint32_t root[kq_lowmem_nbbin + 1]; // the bins, then the larger sizes
    // Offset up to which the region holds its fill: a fresh region is
    // filled as the blocks reach into it, so that a short run does not
    // touch every page of its heap. Every header lies below it.
    uint32_t filled;
};

struct kq_tlowmem {
    uint32_t total;
    uint32_t totalmax;
    uint32_t maxused;
    uint32_t nextid;
    kq_tlowmemerrorcallback errorcallback;
    int32_t watchedid;
    kq_tlowmemidcallback idcallback;
    uint32_t initialsize;
    int nbheap;
    kq_tlowmemheap **heaps;
    kq_tlowmemheap *primary;
    kq_tlowmemindex *indexes; // of each heap, in table order
    kq_tlowmemnode *nodes;
    uint32_t nbnode;   // nodes in the table, node 0 included
    uint32_t roomnode; // nodes the table has room for
    uint32_t freenode; // chain of spare nodes through child[0]
};

kq_tlowmem ptr_tlowmem;

// Test seam: the best fit by walking the whole free list, the reference the
// index must agree with.
bool kq_lowmem_walkfit = false;

const char *const kq_lowmem_ownfile = __FILE__;

inline bool kq_lowmem_isinit()
{
    return ptr_tlowmem.total != 0;
}

inline unsigned char *kq_lowmem_bytes(void *p)
{
    return static_cast<unsigned char *>(p);
}

inline kq_tlowmemblock *kq_lowmem_at(void *base, uint32_t offset)
{
    return reinterpret_cast<kq_tlowmemblock *>(kq_lowmem_bytes(base) + offset);
}

inline kq_tlowmemblock *kq_lowmem_firstblock(kq_tlowmemheap *heap)
{
    return kq_lowmem_at(heap, kq_lowmem_hh);
}

inline void *kq_lowmem_data(kq_tlowmemblock *b)
{
    return kq_lowmem_bytes(b) + kq_lowmem_bh;
}

inline kq_tlowmemblock *kq_lowmem_header(void *p)
{
    return reinterpret_cast<kq_tlowmemblock *>(kq_lowmem_bytes(p) - kq_lowmem_bh);
}

inline uint32_t kq_lowmem_offset(const void *base, const void *p)
{
    return static_cast<uint32_t>(static_cast<const unsigned char *>(p) -
                                 static_cast<const unsigned char *>(base));
}

// ---- what the sanitizer may see ----
//
// In sanitizer builds the sanitizer knows the heap as the manager does:
// the data of a used block is addressable up to the size asked for, while
// the headers, the rest of each used block and every free block are
// poisoned, so that a write past a block or into a freed one is reported
// where it happens. The manager opens each header it works on and poisons
// the headers again when the call that opened them returns; the data of
// the blocks a call changed gets its state after that. Nothing changes in
// the layout or in any figure the manager reports.

// A header's file text stays readable: kq_lowmem_getblockfile hands it out.
constexpr uint32_t kq_lowmem_fileat = static_cast<uint32_t>(offsetof(kq_tlowmemblock, file));
constexpr uint32_t kq_lowmem_fileend = kq_lowmem_fileat + sizeof(((kq_tlowmemblock *)nullptr)->file);

#if KQ_LOWMEM_POISON
// Headers opened by the calls running now, innermost last; a header that
// finds no room stays open, which costs only the check on it.
constexpr int kq_lowmem_maxopen = 64;
kq_tlowmemblock *kq_lowmem_opened[kq_lowmem_maxopen];
int kq_lowmem_nbopened = 0;

inline bool kq_lowmem_ispoisoned(const void *p)
{
    return __asan_address_is_poisoned(p) != 0;
}
#endif

inline void kq_lowmem_poison(const void *p, size_t n)
{
#if KQ_LOWMEM_POISON
    ASAN_POISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

inline void kq_lowmem_unpoison(const void *p, size_t n)
{
#if KQ_LOWMEM_POISON
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

void kq_lowmem_closeheader(kq_tlowmemblock *b)
{
    kq_lowmem_poison(b, kq_lowmem_fileat);
    kq_lowmem_poison(kq_lowmem_bytes(b) + kq_lowmem_fileend, kq_lowmem_bh - kq_lowmem_fileend);
}

// A header the running call reads or writes; poisoned again when that call
// returns.
inline kq_tlowmemblock *kq_lowmem_open(kq_tlowmemblock *b)
{
#if KQ_LOWMEM_POISON
    if (b != nullptr) {
        kq_lowmem_unpoison(b, kq_lowmem_bh);
        if (kq_lowmem_nbopened < kq_lowmem_maxopen)
            kq_lowmem_opened[kq_lowmem_nbopened++] = b;
    }
#endif
    return b;
}

// The headers opened during a public call, poisoned again at its end (or
// earlier with close, before the data of the changed blocks gets its state).
class kq_tlowmemscope {
public:
#if KQ_LOWMEM_POISON
    kq_tlowmemscope() : first(kq_lowmem_nbopened) {}
    ~kq_tlowmemscope() { close(); }
    void close()
    {
        while (kq_lowmem_nbopened > first)
            kq_lowmem_closeheader(kq_lowmem_opened[--kq_lowmem_nbopened]);
    }

private:
    int first;
#else
    kq_tlowmemscope() {}
    ~kq_tlowmemscope() {}
    void close() {}
#endif
};

// A header read in a walk over many blocks: open for one step, and left as
// it was found (a header that the running call opened stays open).
class kq_tlowmempeek {
public:
#if KQ_LOWMEM_POISON
    explicit kq_tlowmempeek(const kq_tlowmemblock *block) : b(const_cast<kq_tlowmemblock *>(block))
    {
        was = kq_lowmem_ispoisoned(b);
        filewas = kq_lowmem_ispoisoned(b->file);
        if (was || filewas)
            kq_lowmem_unpoison(b, kq_lowmem_bh);
    }
    ~kq_tlowmempeek()
    {
        if (was)
            kq_lowmem_closeheader(b);
        if (filewas)
            kq_lowmem_poison(b->file, sizeof(b->file));
    }

private:
    kq_tlowmemblock *b;
    bool was;
    bool filewas;
#else
    explicit kq_tlowmempeek(const kq_tlowmemblock *) {}
#endif
    kq_tlowmempeek(const kq_tlowmempeek &) = delete;
    kq_tlowmempeek &operator=(const kq_tlowmempeek &) = delete;
};

// A header that moved is no header any more: closing its old place would
// poison part of the header that took it over.
void kq_lowmem_forgetheader(const kq_tlowmemblock *b)
{
#if KQ_LOWMEM_POISON
    int k = 0;
    for (int i = 0; i < kq_lowmem_nbopened; i++)
        if (kq_lowmem_opened[i] != b)
            kq_lowmem_opened[k++] = kq_lowmem_opened[i];
    kq_lowmem_nbopened = k;
#else
    (void)b;
#endif
}

// A given-back region leaves no open header behind and nothing poisoned.
void kq_lowmem_forgetregion(const void *region, uint32_t size)
{
#if KQ_LOWMEM_POISON
    auto from = reinterpret_cast<uintptr_t>(region);
    int k = 0;
    for (int i = 0; i < kq_lowmem_nbopened; i++) {
        auto a = reinterpret_cast<uintptr_t>(kq_lowmem_opened[i]);
        if (a < from || a >= from + size)
            kq_lowmem_opened[k++] = kq_lowmem_opened[i];
    }
    kq_lowmem_nbopened = k;
#endif
    kq_lowmem_unpoison(region, size);
}

// A used block's data: the size asked for is addressable, the rest of the
// usable bytes is its red zone.
void kq_lowmem_markused(void *p, uint32_t request, uint32_t usable)
{
    kq_lowmem_unpoison(p, request);
    kq_lowmem_poison(kq_lowmem_bytes(p) + request, usable - request);
}

void kq_lowmem_markfree(kq_tlowmemblock *b, uint32_t size)
{
    kq_lowmem_poison(kq_lowmem_bytes(b) + kq_lowmem_bh, size - kq_lowmem_bh);
}

#if defined(__x86_64__)
// The engine crc of a header by carry-less multiplication: the four 16-byte
// lanes fold into one by x^128 steps, then 128 bits reduce to 64 and a
// Barrett step to 32. Without the instructions, kq_dsp_getcrc gives it.
constexpr int kq_lowmem_foldsize = 64;
static_assert(kq_lowmem_crcsize == kq_lowmem_foldsize);

__attribute__((target("pclmul,sse4.1"))) uint32_t kq_lowmem_crcfold(const unsigned char *p)
{
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    for (int i = 16; i < kq_lowmem_foldsize; i += 16) {
        __m128i lo = _mm_clmulepi64_si128(x, k3k4, 0x00);
        __m128i hi = _mm_clmulepi64_si128(x, k3k4, 0x11);
        x = _mm_xor_si128(_mm_xor_si128(hi, lo), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)));
    }
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, k3k4, 0x10));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00), _mm_srli_si128(x, 4));
    __m128i q = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10), low32);
    x = _mm_xor_si128(x, _mm_clmulepi64_si128(q, poly, 0x00));
    return static_cast<uint32_t>(_mm_extract_epi32(x, 1));
}

// Both ways give the same crc, so a header sealed before this is set checks
// the same after. The C library has read the processor's features already:
// asking it runs no cpuid, which a virtual machine traps at microseconds
// each, at every start.
const bool kq_lowmem_hasfold = [] {
#if KQ_LOWMEM_CPUFEATURES
    return CPU_FEATURE_ACTIVE(PCLMULQDQ) && CPU_FEATURE_ACTIVE(SSE4_1);
#else
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_PCLMUL) != 0 && (c & bit_SSE4_1) != 0;
#endif
}();
#endif

uint32_t kq_lowmem_crc(const kq_tlowmemblock *b)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b);
#if defined(__x86_64__)
    if (kq_lowmem_hasfold)
        return kq_lowmem_crcfold(p);
#endif
    return static_cast<uint32_t>(kq_dsp_getcrc(0, p, kq_lowmem_crcsize));
}

inline void kq_lowmem_seal(kq_tlowmemblock *b)
{
    if (b != nullptr)
        b->crc = kq_lowmem_crc(b);
}

const char *kq_lowmem_tail(const char *file)
{
    if (file == nullptr)
        return "";
    int n = kq_str_getsize(file);
    return n > kq_lowmem_filetail ? file + n - kq_lowmem_filetail : file;
}

// Need of a request: data plus header, rounded up to the granule.
inline uint32_t kq_lowmem_need(uint32_t size)
{
    return (size + kq_lowmem_bh + kq_lowmem_granule - 1) & ~(kq_lowmem_granule - 1);
}

int kq_lowmem_level()
{
    return kq_sys_getdebugmode();
}

// "Not enough memory, file:<tail>, line:<line>" with ", needed:<n>" when
// needed is not negative.
void kq_lowmem_memerror(const char *file, int line, long needed)
{
    kq_tstr text;
    kq_str_copy(text, "Not enough memory, file:");
    kq_str_append(text, kq_lowmem_tail(file));
    kq_str_append(text, ", line:");
    kq_str_appenddec(text, line);
    if (needed >= 0) {
        kq_str_append(text, ", needed:");
        kq_str_appendlongdec(text, needed);
    }
    kq_lowmem_error(text, nullptr);
}

void kq_lowmem_addresserror(const char *message, const void *address, kq_tlowmemblock *block)
{
    kq_tstr text;
    kq_str_copy(text, message);
    kq_str_appendlonghex(text, static_cast<long>(reinterpret_cast<uintptr_t>(address)));
    kq_lowmem_error(text, block);
}

// Driver sizes are ints: larger requests are refused without asking.
void *kq_lowmem_driveralloc(uint64_t size)
{
    if (size == 0 || size > static_cast<uint64_t>(INT_MAX))
        return nullptr;
    return kq_driver_memalloc(static_cast<int>(size));
}

template <typename T>
bool kq_lowmem_resizearray(T *&table, size_t count)
{
    void *t = kq_driver_memrealloc(table, static_cast<int>(count * sizeof(T)));
    if (t == nullptr)
        return false;
    table = static_cast<T *>(t);
    return true;
}

// The heap table and the size indexes beside it.
bool kq_lowmem_resizetable(int count)
{
    return kq_lowmem_resizearray(ptr_tlowmem.heaps, static_cast<size_t>(count)) &&
           kq_lowmem_resizearray(ptr_tlowmem.indexes, static_cast<size_t>(count));
}

// ---- the size index ----

kq_tlowmemindex &kq_lowmem_indexof(kq_tlowmemheap *h)
{
    int i = 0;
    while (ptr_tlowmem.heaps[i] != h)
        i++;
    return ptr_tlowmem.indexes[i];
}

inline uint32_t kq_lowmem_bin(uint32_t size)
{
    uint32_t k = size / kq_lowmem_granule;
    return k < kq_lowmem_nbbin ? k : kq_lowmem_nbbin;
}

// Treap priorities hashed from the offset: balanced without any state.
uint32_t kq_lowmem_priority(uint32_t offset)
{
    uint32_t x = offset / kq_lowmem_granule;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x ^ (x >> 16);
}

inline bool kq_lowmem_before(const kq_tlowmemnode &a, uint32_t size, uint32_t offset)
{
    return a.size < size || (a.size == size && a.offset < offset);
}

// A node for a block; 0 after a report when the table cannot grow.
uint32_t kq_lowmem_newnode()
{
    kq_tlowmem &m = ptr_tlowmem;
    if (m.freenode != 0) {
        uint32_t n = m.freenode;
        m.freenode = m.nodes[n].child[0];
        return n;
    }
    if (m.nbnode == m.roomnode) {
        uint32_t room = m.roomnode == 0 ? kq_lowmem_firstnodes : 2 * m.roomnode;
        if (!kq_lowmem_resizearray(m.nodes, room)) {
            kq_lowmem_memerror(kq_lowmem_ownfile, __LINE__, static_cast<long>(room * sizeof(kq_tlowmemnode)));
            return 0;
        }
        m.roomnode = room;
        if (m.nbnode == 0)
            m.nbnode = 1;
    }
    return m.nbnode++;
}

void kq_lowmem_dropnode(uint32_t n)
{
    ptr_tlowmem.nodes[n].child[0] = ptr_tlowmem.freenode;
    ptr_tlowmem.freenode = n;
}

// Node x goes where its priority ranks it on its key's path; the subtree
// found there splits by x's key into x's two children.
void kq_lowmem_treeinsert(uint32_t *link, uint32_t x)
{
    kq_tlowmemnode *nd = ptr_tlowmem.nodes;
    const uint32_t size = nd[x].size, offset = nd[x].offset, priority = nd[x].priority;
    while (*link != 0 && nd[*link].priority > priority)
        link = &nd[*link].child[kq_lowmem_before(nd[*link], size, offset) ? 1 : 0];
    uint32_t t = *link;
    *link = x;
    uint32_t *less = &nd[x].child[0];
    uint32_t *more = &nd[x].child[1];
    while (t != 0) {
        if (kq_lowmem_before(nd[t], size, offset)) {
            *less = t;
            less = &nd[t].child[1];
            t = *less;
        } else {
            *more = t;
            more = &nd[t].child[0];
            t = *more;
        }
    }
    *less = 0;
    *more = 0;
}

// The node of a key leaves; its two subtrees merge in its place.
uint32_t kq_lowmem_treeremove(uint32_t *link, uint32_t size, uint32_t offset)
{
    kq_tlowmemnode *nd = ptr_tlowmem.nodes;
    while (*link != 0 && (nd[*link].size != size || nd[*link].offset != offset))
        link = &nd[*link].child[kq_lowmem_before(nd[*link], size, offset) ? 1 : 0];
    uint32_t found = *link;
    if (found == 0)
        return 0;
    uint32_t a = nd[found].child[0];
    uint32_t b = nd[found].child[1];
    while (a != 0 && b != 0) {
        if (nd[a].priority > nd[b].priority) {
            *link = a;
            link = &nd[a].child[1];
            a = *link;
        } else {
            *link = b;
            link = &nd[b].child[0];
            b = *link;
        }
    }
    *link = a != 0 ? a : b;
    return found;
}

// A free block enters the index with its present size, in node n when one
// was taken out just before.
void kq_lowmem_index(kq_tlowmemheap *h, kq_tlowmemblock *b, uint32_t n = 0)
{
    if (n == 0)
        n = kq_lowmem_newnode();
    if (n == 0)
        return;
    kq_tlowmemnode &x = ptr_tlowmem.nodes[n];
    x.size = b->size;
    x.offset = kq_lowmem_offset(h, b);
    x.priority = kq_lowmem_priority(x.offset);
    x.child[0] = x.child[1] = 0;
    kq_tlowmemindex &ix = kq_lowmem_indexof(h);
    uint32_t k = kq_lowmem_bin(x.size);
    kq_lowmem_treeinsert(&ix.root[k], n);
    if (k < kq_lowmem_nbbin)
        ix.full[k / 64] |= uint64_t(1) << (k % 64);
}

// A free block leaves the index while its size is still the one indexed;
// the node is handed back for reuse (0 when the block was not indexed).
uint32_t kq_lowmem_unindex(kq_tlowmemheap *h, kq_tlowmemblock *b)
{
    kq_tlowmemindex &ix = kq_lowmem_indexof(h);
    uint32_t k = kq_lowmem_bin(b->size);
    uint32_t n = kq_lowmem_treeremove(&ix.root[k], b->size, kq_lowmem_offset(h, b));
    if (k < kq_lowmem_nbbin && ix.root[k] == 0)
        ix.full[k / 64] &= ~(uint64_t(1) << (k % 64));
    return n;
}

void kq_lowmem_unindexdrop(kq_tlowmemheap *h, kq_tlowmemblock *b)
{
    uint32_t n = kq_lowmem_unindex(h, b);
    if (n != 0)
        kq_lowmem_dropnode(n);
}

void kq_lowmem_droptree(uint32_t t)
{
    while (t != 0) {
        kq_lowmem_droptree(ptr_tlowmem.nodes[t].child[1]);
        uint32_t left = ptr_tlowmem.nodes[t].child[0];
        kq_lowmem_dropnode(t);
        t = left;
    }
}

kq_tlowmemheap *kq_lowmem_heapof(const void *p)
{
    if (p == nullptr)
        return nullptr;
    auto a = reinterpret_cast<uintptr_t>(p);
    for (int i = 0; i < ptr_tlowmem.nbheap; i++) {
        kq_tlowmemheap *h = ptr_tlowmem.heaps[i];
        auto s = reinterpret_cast<uintptr_t>(h);
        if (a > s && a < s + h->size)
            return h;
    }
    return nullptr;
}

// A data address can belong to a block only when its header lies in the heap
// at a granule boundary; anything else is refused before it is read.
bool kq_lowmem_isblockdata(kq_tlowmemheap *h, const void *p)
{
    uint32_t off = kq_lowmem_offset(h, p);
    return off >= kq_lowmem_firstblockend && (off - kq_lowmem_firstblockend) % kq_lowmem_granule == 0;
}

uint32_t kq_lowmem_sumhighwater()
{
    uint32_t sum = 0;
    for (int i = 0; i < ptr_tlowmem.nbheap; i++)
        sum += ptr_tlowmem.heaps[i]->highwater;
    return sum;
}

void kq_lowmem_raisemaxused()
{
    uint32_t sum = kq_lowmem_sumhighwater();
    if (sum > ptr_tlowmem.maxused)
        ptr_tlowmem.maxused = sum;
}

void kq_lowmem_raisehighwater(kq_tlowmemheap *h, const void *end)
{
    uint32_t off = kq_lowmem_offset(h, end);
    if (off > h->highwater)
        h->highwater = off;
    kq_lowmem_raisemaxused();
}

inline bool kq_lowmem_verify(kq_tlowmemblock *b, const char *file, int line)
{
    return b == nullptr || kq_lowmem_check(b, file, line) == 0;
}

// A block and its list neighbours.
bool kq_lowmem_verifylist(kq_tlowmemblock *b, const char *file, int line)
{
    return kq_lowmem_verify(kq_lowmem_open(b), file, line) &&
           kq_lowmem_verify(kq_lowmem_open(b->previous), file, line) &&
           kq_lowmem_verify(kq_lowmem_open(b->next), file, line);
}

void kq_lowmem_writeblock(kq_tlowmemblock *b, uint32_t size, int used, const char *file, int line)
{
    b->size = size;
    b->used = used;
    b->id = static_cast<int32_t>(ptr_tlowmem.nextid++);
    kq_lowmem_assignfile(b->file, file);
    b->line = line;
}

// Header of a fresh region with one free block covering the rest; the
// region holds its fill up to filled.
void kq_lowmem_writeheap(kq_tlowmemheap *h, uint32_t size, uint32_t flags, uint32_t filled)
{
    h->flags = flags;
    h->size = size;
    h->highwater = kq_lowmem_firstblockend;
    h->reserved = 0;
    h->usedlist = nullptr;
    kq_tlowmemblock *b = kq_lowmem_firstblock(h);
    h->freelist = b;
    b->previous = b->next = b->previousphysical = b->nextphysical = nullptr;
    kq_lowmem_writeblock(b, size - kq_lowmem_hh, 0, kq_lowmem_ownfile, 0);
    kq_lowmem_seal(b);
    kq_tlowmemindex &index = kq_lowmem_indexof(h);
    index = kq_tlowmemindex{};
    index.filled = filled;
    kq_lowmem_index(h, b);
    kq_lowmem_closeheader(b);
    kq_lowmem_markfree(b, size - kq_lowmem_hh);
}

// Fills a fresh region's bytes from its mark up to end (capped at the
// region), before a block or a header reaches them; they keep the state
// the sanitizer gave them.
void kq_lowmem_reach(kq_tlowmemheap *h, uint32_t end)
{
    kq_tlowmemindex &index = kq_lowmem_indexof(h);
    if (end > h->size)
        end = h->size;
    if (end <= index.filled)
        return;
    unsigned char *from = kq_lowmem_bytes(h) + index.filled;
    const uint32_t n = end - index.filled;
    kq_lowmem_unpoison(from, n);
    kq_dsp_fill(from, kq_lowmem_fill, static_cast<int>(n));
    kq_lowmem_poison(from, n);
    index.filled = end;
}

// As reach, for a block whose bytes from up to to the caller writes next:
// they are passed over, not filled first.
void kq_lowmem_reachover(kq_tlowmemheap *h, uint32_t end, uint32_t from, uint32_t to)
{
    kq_tlowmemindex &index = kq_lowmem_indexof(h);
    if (from < to && to <= end && index.filled < to) {
        kq_lowmem_reach(h, from);
        index.filled = to;
    }
    kq_lowmem_reach(h, end);
}

// A fresh region: only its header is filled now.
void kq_lowmem_freshheap(void *region, uint32_t size)
{
    kq_dsp_fill(region, kq_lowmem_fill, static_cast<int>(kq_lowmem_firstblockend));
    kq_lowmem_writeheap(static_cast<kq_tlowmemheap *>(region), size, 0, kq_lowmem_firstblockend);
}

bool kq_lowmem_appendheap(kq_tlowmemheap *h)
{
    if (!kq_lowmem_resizetable(ptr_tlowmem.nbheap + 1))
        return false;
    ptr_tlowmem.heaps[ptr_tlowmem.nbheap++] = h;
    return true;
}

void kq_lowmem_addtotal(uint32_t size)
{
    ptr_tlowmem.total += size;
    if (ptr_tlowmem.total > ptr_tlowmem.totalmax)
        ptr_tlowmem.totalmax = ptr_tlowmem.total;
}

// List links: the free and used lists share previous/next.
void kq_lowmem_unlink(kq_tlowmemblock **head, kq_tlowmemblock *b)
{
    kq_lowmem_open(b->previous);
    kq_lowmem_open(b->next);
    if (b->previous != nullptr) {
        b->previous->next = b->next;
        kq_lowmem_seal(b->previous);
    } else {
        *head = b->next;
    }
    if (b->next != nullptr) {
        b->next->previous = b->previous;
        kq_lowmem_seal(b->next);
    }
}

// nb takes ob's place in a list.
void kq_lowmem_replace(kq_tlowmemblock **head, kq_tlowmemblock *ob, kq_tlowmemblock *nb)
{
    nb->previous = kq_lowmem_open(ob->previous);
    nb->next = kq_lowmem_open(ob->next);
    if (nb->previous != nullptr) {
        nb->previous->next = nb;
        kq_lowmem_seal(nb->previous);
    } else {
        *head = nb;
    }
    if (nb->next != nullptr) {
        nb->next->previous = nb;
        kq_lowmem_seal(nb->next);
    }
}

void kq_lowmem_linkafter(kq_tlowmemblock *p, kq_tlowmemblock *b)
{
    b->previous = p;
    b->next = kq_lowmem_open(p->next);
    if (b->next != nullptr) {
        b->next->previous = b;
        kq_lowmem_seal(b->next);
    }
    p->next = b;
    kq_lowmem_seal(p);
}

void kq_lowmem_linkhead(kq_tlowmemblock **head, kq_tlowmemblock *b)
{
    b->previous = nullptr;
    b->next = kq_lowmem_open(*head);
    if (b->next != nullptr) {
        b->next->previous = b;
        kq_lowmem_seal(b->next);
    }
    *head = b;
}

// Physical successor link of b set to n, and n's back link to b.
void kq_lowmem_linkphysical(kq_tlowmemblock *b, kq_tlowmemblock *n)
{
    b->nextphysical = kq_lowmem_open(n);
    if (n != nullptr) {
        n->previousphysical = b;
        kq_lowmem_seal(n);
    }
}

// Moves a free header to a new place inside the same free span; every link
// that pointed at it follows.
kq_tlowmemblock *kq_lowmem_movefree(kq_tlowmemheap *h, kq_tlowmemblock *from, kq_tlowmemblock *to,
                                    uint32_t size)
{
    uint32_t node = kq_lowmem_unindex(h, from);
    kq_lowmem_open(to);
    std::memmove(to, from, kq_lowmem_bh);
    // The bytes it leaves get the state of the block they join at the end
    // of the call.
    kq_lowmem_forgetheader(from);
    to->size = size;
    kq_lowmem_open(to->previous);
    kq_lowmem_open(to->next);
    kq_lowmem_open(to->nextphysical);
    kq_lowmem_open(to->previousphysical);
    if (to->previous != nullptr) {
        to->previous->next = to;
        kq_lowmem_seal(to->previous);
    } else {
        h->freelist = to;
    }
    if (to->next != nullptr) {
        to->next->previous = to;
        kq_lowmem_seal(to->next);
    }
    if (to->nextphysical != nullptr) {
        to->nextphysical->previousphysical = to;
        kq_lowmem_seal(to->nextphysical);
    }
    if (to->previousphysical != nullptr) {
        to->previousphysical->nextphysical = to;
        kq_lowmem_seal(to->previousphysical);
    }
    kq_lowmem_seal(to);
    kq_lowmem_index(h, to, node);
    return to;
}

kq_tlowmemblock *kq_lowmem_walkbestfit(kq_tlowmemheap *h, uint32_t need)
{
    kq_tlowmemblock *best = nullptr;
    uint32_t bestsize = 0;
    for (kq_tlowmemblock *b = h->freelist, *next = nullptr; b != nullptr; b = next) {
        kq_tlowmempeek view(b);
        next = b->next;
        if (b->size >= need && (best == nullptr || b->size < bestsize)) {
            best = b;
            bestsize = b->size;
            // Nothing later can be strictly smaller.
            if (b->size == need)
                break;
        }
    }
    return best;
}

// The first node of a tree whose size holds the need; 0 when none does.
uint32_t kq_lowmem_treefit(uint32_t t, uint32_t need)
{
    const kq_tlowmemnode *nd = ptr_tlowmem.nodes;
    uint32_t best = 0;
    while (t != 0) {
        if (nd[t].size >= need) {
            best = t;
            t = nd[t].child[0];
        } else {
            t = nd[t].child[1];
        }
    }
    return best;
}

kq_tlowmemblock *kq_lowmem_bestfit(kq_tlowmemheap *h, uint32_t need)
{
    if (kq_lowmem_walkfit)
        return kq_lowmem_walkbestfit(h, need);
    const kq_tlowmemnode *nd = ptr_tlowmem.nodes;
    const kq_tlowmemindex &ix = kq_lowmem_indexof(h);
    uint32_t k = kq_lowmem_bin(need);
    uint32_t best = kq_lowmem_treefit(ix.root[k], need);
    if (best == 0 && k < kq_lowmem_nbbin) {
        // Every size of a later bin holds the need: its first node wins.
        uint32_t j = k + 1;
        uint32_t w = j / 64;
        uint64_t bits = w < kq_lowmem_binwords ? ix.full[w] & (~uint64_t(0) << (j % 64)) : 0;
        while (bits == 0 && ++w < kq_lowmem_binwords)
            bits = ix.full[w];
        uint32_t t = bits != 0 ? ix.root[w * 64 + static_cast<uint32_t>(__builtin_ctzll(bits))]
                               : ix.root[kq_lowmem_nbbin];
        for (; t != 0; t = nd[t].child[0])
            best = t;
    }
    return best != 0 ? kq_lowmem_at(h, nd[best].offset) : nullptr;
}

// A new heap for a request no heap can hold; its first block is the
// candidate. Null after a report.
kq_tlowmemheap *kq_lowmem_grow(uint32_t need, const char *file, int line)
{
    int count = ptr_tlowmem.nbheap + 1;
    if (!kq_lowmem_resizetable(count)) {
        kq_lowmem_memerror(file, line, static_cast<long>(count * sizeof(kq_tlowmemheap *)));
        return nullptr;
    }
    uint64_t n = ptr_tlowmem.initialsize;
    if (n < uint64_t(need) + kq_lowmem_hh)
        n = uint64_t(need) + need / 2 + kq_lowmem_growmargin;
    void *region = kq_lowmem_driveralloc(n);
    if (region == nullptr) {
        n = uint64_t(need) + kq_lowmem_fallbackmargin;
        region = kq_lowmem_driveralloc(n);
    }
    if (region == nullptr) {
        kq_lowmem_memerror(file, line, static_cast<long>(n));
        return nullptr;
    }
    auto size = static_cast<uint32_t>(n);
    auto *h = static_cast<kq_tlowmemheap *>(region);
    ptr_tlowmem.heaps[ptr_tlowmem.nbheap++] = h;
    kq_lowmem_addtotal(size);
    kq_lowmem_freshheap(region, size);
    kq_lowmem_raisemaxused();
    return h;
}

// Gives a grown heap back once its last used block is gone.
void kq_lowmem_release(kq_tlowmemheap *h, const char *file, int line)
{
    if (ptr_tlowmem.nbheap == 0 || ptr_tlowmem.heaps[0] == h || h->usedlist != nullptr ||
        (h->flags & kq_lowmem_flagcustom) != 0)
        return;
    int i = 0;
    while (i < ptr_tlowmem.nbheap && ptr_tlowmem.heaps[i] != h)
        i++;
    if (i == ptr_tlowmem.nbheap)
        return;
    if (ptr_tlowmem.primary == h)
        ptr_tlowmem.primary = nullptr;
    ptr_tlowmem.total -= h->size;
    for (uint32_t t : ptr_tlowmem.indexes[i].root)
        kq_lowmem_droptree(t);
    kq_lowmem_forgetregion(h, h->size);
    kq_driver_memdealloc(h);
    for (; i + 1 < ptr_tlowmem.nbheap; i++) {
        ptr_tlowmem.heaps[i] = ptr_tlowmem.heaps[i + 1];
        ptr_tlowmem.indexes[i] = ptr_tlowmem.indexes[i + 1];
    }
    ptr_tlowmem.nbheap--;
    if (!kq_lowmem_resizetable(ptr_tlowmem.nbheap))
        kq_lowmem_memerror(file, line, -1);
}

// Whether freeing b, the heap's last used block, gives its heap back.
bool kq_lowmem_givesback(const kq_tlowmemheap *h, const kq_tlowmemblock *b)
{
    return ptr_tlowmem.nbheap > 0 && ptr_tlowmem.heaps[0] != h && (h->flags & kq_lowmem_flagcustom) == 0 &&
           h->usedlist == b && b->next == nullptr;
}

void kq_lowmem_fillfreed(void *p, uint32_t n)
{
    kq_lowmem_unpoison(p, n);
    kq_dsp_fill(p, kq_lowmem_fill, static_cast<int>(n));
}

void kq_lowmem_idcheck(kq_tlowmemblock *b)
{
    if (ptr_tlowmem.idcallback != nullptr && b->id == ptr_tlowmem.watchedid)
        ptr_tlowmem.idcallback(b);
}

kq_tlowmemblock *kq_lowmem_freebelowdown(kq_tlowmemblock *b)
{
    for (kq_tlowmemblock *d = b->previousphysical, *next = nullptr; d != nullptr; d = next) {
        kq_tlowmempeek view(d);
        if (d->used == 0)
            return d;
        next = d->previousphysical;
    }
    return nullptr;
}

// kq_lowmem_findfreebelow with each header opened for the step that reads it.
kq_tlowmemblock *kq_lowmem_freebelow(kq_tlowmemblock *b)
{
    kq_tlowmemblock *up = b->nextphysical;
    kq_tlowmemblock *down = b->previousphysical;
    while (up != nullptr || down != nullptr) {
        if (up != nullptr) {
            kq_tlowmempeek view(up);
            if (up->used == 0)
                return up->previous;
            up = up->nextphysical;
        }
        if (down != nullptr) {
            kq_tlowmempeek view(down);
            if (down->used == 0)
                return down;
            down = down->previousphysical;
        }
    }
    return nullptr;
}

bool kq_lowmem_onlist(kq_tlowmemblock *head, kq_tlowmemblock *b)
{
    for (kq_tlowmemblock *next = nullptr; head != nullptr; head = next) {
        if (head == b)
            return true;
        kq_tlowmempeek view(head);
        next = head->next;
    }
    return false;
}

// The same walk verifying each header on the way; false also after a report.
bool kq_lowmem_onlistchecked(kq_tlowmemblock *head, kq_tlowmemblock *b, const char *file, int line)
{
    for (kq_tlowmemblock *next = nullptr; head != nullptr; head = next) {
        kq_tlowmempeek view(head);
        if (kq_lowmem_check(head, file, line) != 0)
            return false;
        if (head == b)
            return true;
        next = head->next;
    }
    return false;
}

// Walks the used blocks by position, with the checks of the queries.
kq_tlowmemblock *kq_lowmem_usedat(int n)
{
    if (!kq_lowmem_isinit() || n < 0)
        return nullptr;
    int level = kq_lowmem_level();
    if (level >= 2 && kq_lowmem_checkalldebug(kq_lowmem_ownfile, __LINE__) != 0)
        return nullptr;
    int k = 0;
    for (int i = 0; i < ptr_tlowmem.nbheap; i++)
        for (kq_tlowmemblock *b = ptr_tlowmem.heaps[i]->usedlist, *next = nullptr; b != nullptr; b = next) {
            kq_tlowmempeek view(b);
            if (level == 1 && !kq_lowmem_verify(b, kq_lowmem_ownfile, __LINE__))
                return nullptr;
            if (k++ == n)
                return b;
            next = b->next;
        }
    return nullptr;
}

struct kq_tlowmemcount {
    uint32_t freebytes;
    uint32_t largest;
    uint32_t usedbytes;
    int nbused;
    int nbfree;
};

// Totals over one heap (or all with n < 0), with the checks of the queries.
kq_tlowmemcount kq_lowmem_count(int n)
{
    kq_tlowmemcount c{};
    int level = kq_lowmem_level();
    if (level >= 2)
        kq_lowmem_checkalldebug(kq_lowmem_ownfile, __LINE__);
    int first = n < 0 ? 0 : n;
    int last = n < 0 ? ptr_tlowmem.nbheap : n + 1;
    for (int i = first; i < last && i < ptr_tlowmem.nbheap; i++) {
        kq_tlowmemheap *h = ptr_tlowmem.heaps[i];
        for (kq_tlowmemblock *b = h->freelist, *next = nullptr; b != nullptr; b = next) {
            kq_tlowmempeek view(b);
            if (level == 1 && !kq_lowmem_verify(b, kq_lowmem_ownfile, __LINE__))
                return c;
            c.freebytes += b->size;
            if (b->size > c.largest)
                c.largest = b->size;
            c.nbfree++;
            next = b->next;
        }
        for (kq_tlowmemblock *b = h->usedlist, *next = nullptr; b != nullptr; b = next) {
            kq_tlowmempeek view(b);
            if (level == 1 && !kq_lowmem_verify(b, kq_lowmem_ownfile, __LINE__))
                return c;
            // The block size already holds its header; the header counts again.
            c.usedbytes += b->size + kq_lowmem_bh;
            c.nbused++;
            next = b->next;
        }
    }
    return c;
}

inline uint32_t kq_lowmem_allocatable(uint32_t largest)
{
    return largest > kq_lowmem_bh ? largest - kq_lowmem_bh : 0;
}

bool kq_lowmem_validheap(int n)
{
    return kq_lowmem_isinit() && n >= 0 && n < ptr_tlowmem.nbheap;
}

void kq_lowmem_println(const char *label, unsigned value)
{
    kq_tstr text;
    kq_str_copy(text, label);
    kq_str_appendlongdec(text, static_cast<long>(value));
    kq_winbox_printconsol(text);
}

void kq_lowmem_directline(const char *label, unsigned value)
{
    kq_tstr text;
    kq_str_copy(text, label);
    kq_str_appendlongdec(text, static_cast<long>(value));
    kq_winbox_printdirectconsol(text, 0);
}

} // namespace

// ---- life cycle and heaps ----

int kq_lowmem_init(unsigned size)
{
    // A second init would orphan the heaps of the first one.
    if (kq_lowmem_isinit())
        kq_lowmem_reset();
    ptr_tlowmem = kq_tlowmem{};
    if (size == 0)
        return 0;
    uint32_t n = size < kq_lowmem_minheapsize ? kq_lowmem_minheapsize : size;
    void *region = kq_lowmem_driveralloc(n);
    while (region == nullptr) {
        n -= n / 8;
        if (n <= kq_lowmem_initfloor) {
            kq_lowmem_memerror(kq_lowmem_ownfile, __LINE__, -1);
            return -1;
        }
        region = kq_lowmem_driveralloc(n);
    }
    auto *h = static_cast<kq_tlowmemheap *>(region);
    if (!kq_lowmem_appendheap(h)) {
        kq_driver_memdealloc(region);
        kq_lowmem_memerror(kq_lowmem_ownfile, __LINE__, -1);
        return -1;
    }
    ptr_tlowmem.initialsize = n;
    kq_lowmem_addtotal(n);
    kq_lowmem_freshheap(region, n);
    ptr_tlowmem.maxused = kq_lowmem_firstblockend;
    kq_mem_install();
    return 0;
}

int kq_lowmem_reset()
{
    kq_mem_uninstall();
    if (!kq_lowmem_isinit())
        return 0;
    for (int i = 0; i < ptr_tlowmem.nbheap; i++) {
        kq_tlowmemheap *h = ptr_tlowmem.heaps[i];
        // A custom region goes back to its owner as plain memory.
        kq_lowmem_forgetregion(h, h->size);
        if ((h->flags & kq_lowmem_flagcustom) == 0)
            kq_driver_memdealloc(h);
    }
    kq_driver_memdealloc(ptr_tlowmem.heaps);
    kq_driver_memdealloc(ptr_tlowmem.indexes);
    kq_driver_memdealloc(ptr_tlowmem.nodes);
    ptr_tlowmem = kq_tlowmem{};
    return 0;
}

int kq_lowmem_addcustomheap(void *memory, int size)
{
    if (!kq_lowmem_isinit() || memory == nullptr || size <= 0)
        return -1;
    // Headers need their natural alignment: a region that starts off a
    // granule boundary loses its first bytes.
    auto start = reinterpret_cast<uintptr_t>(memory);
    uintptr_t skip = (kq_lowmem_align - start % kq_lowmem_align) % kq_lowmem_align;
    if (static_cast<uint64_t>(size) < skip + kq_lowmem_minheapsize)
        return -1;
    auto n = static_cast<uint32_t>(size - skip);
    void *region = kq_lowmem_bytes(memory) + skip;
    if (!kq_lowmem_appendheap(static_cast<kq_tlowmemheap *>(region))) {
        kq_lowmem_memerror(kq_lowmem_ownfile, __LINE__,
                           static_cast<long>((ptr_tlowmem.nbheap + 1) * sizeof(kq_tlowmemheap *)));
        return -1;
    }
    kq_dsp_fill(memory, kq_lowmem_fill, size);
    kq_lowmem_addtotal(n);
    kq_lowmem_writeheap(static_cast<kq_tlowmemheap *>(region), n, kq_lowmem_flagcustom, n);
    kq_lowmem_raisemaxused();
    return 0;
}

kq_tlowmemheap *kq_lowmem_getprimaryheap()
{
    return ptr_tlowmem.primary;
}

int kq_lowmem_setprimaryheap(kq_tlowmemheap *heap)
{
    if (!kq_lowmem_isinit()) {
        kq_lowmem_error("Error found in kq_lowmem_setprimaryheap(), heap not initialized", nullptr);
        return -1;
    }
    if (heap != nullptr) {
        int i = 0;
        while (i < ptr_tlowmem.nbheap && ptr_tlowmem.heaps[i] != heap)
            i++;
        if (i == ptr_tlowmem.nbheap) {
            kq_lowmem_error("Error found in kq_lowmem_setprimaryheap(), unknow heap used", nullptr);
            return -1;
        }
    }
    ptr_tlowmem.primary = heap;
    return 0;
}

int kq_lowmem_getnbheap()
{
    return kq_lowmem_isinit() ? ptr_tlowmem.nbheap : 0;
}

int kq_lowmem_getheap(int n, kq_tlowmemheap **heap, int *size)
{
    bool ok = kq_lowmem_validheap(n);
    if (heap != nullptr)
        *heap = ok ? ptr_tlowmem.heaps[n] : nullptr;
    if (size != nullptr)
        *size = ok ? static_cast<int>(ptr_tlowmem.heaps[n]->size) : 0;
    return ok ? 0 : -1;
}

// ---- allocation ----

namespace {

// The block's data holds the fill, but zeros from clearfrom up to size
// (none when clearfrom is negative). Each byte is written once: a large
// cleared block (the frame buffer) is not filled first and cleared after,
// and the bytes from skip up to written of one not cleared, which the
// caller sets at once (a moved block's, a loaded record's), are not filled
// at the debug levels.
void *kq_lowmem_take(int size, const char *file, int line, int clearfrom, uint32_t written = 0, uint32_t skip = 0)
{
    if (!kq_lowmem_isinit()) {
        if (size <= 0)
            return nullptr;
        void *p = kq_driver_memalloc(size);
        if (p == nullptr) {
            kq_lowmem_memerror(file, line, size);
            return nullptr;
        }
        kq_dsp_fill(p, kq_lowmem_fill, clearfrom < 0 ? size : clearfrom);
        if (clearfrom >= 0)
            kq_dsp_fill(kq_lowmem_bytes(p) + clearfrom, 0, size - clearfrom);
        return p;
    }
    int level = kq_lowmem_level();
    if (level >= 2 && kq_lowmem_checkalldebug(file, line) != 0)
        return nullptr;
    if (size <= 0)
        return nullptr;
    uint32_t need = kq_lowmem_need(static_cast<uint32_t>(size));
    kq_tlowmemscope scope;

    kq_tlowmemheap *h = ptr_tlowmem.primary;
    kq_tlowmemblock *c = h != nullptr ? kq_lowmem_bestfit(h, need) : nullptr;
    for (int i = 0; c == nullptr && i < ptr_tlowmem.nbheap; i++) {
        h = ptr_tlowmem.heaps[i];
        if (h != ptr_tlowmem.primary)
            c = kq_lowmem_bestfit(h, need);
    }
    if (c == nullptr) {
        h = kq_lowmem_grow(need, file, line);
        if (h == nullptr)
            return nullptr;
        c = h->freelist;
    }
    kq_lowmem_open(c);
    if (level >= 1 &&
        (!kq_lowmem_verify(c, file, line) || !kq_lowmem_verify(kq_lowmem_open(h->usedlist), file, line)))
        return nullptr;
    // The block, and the header of what a split leaves, hold their fill;
    // the data written below is left for that write.
    {
        const uint32_t at = kq_lowmem_offset(h, c) + kq_lowmem_bh;
        const uint32_t blocksize = c->size > need + kq_lowmem_bh ? need : c->size;
        const uint32_t end = kq_lowmem_offset(h, c) + (c->size < need + kq_lowmem_bh ? c->size : need + kq_lowmem_bh);
        if (level >= 1)
            kq_lowmem_reachover(h, end, at, at + blocksize - kq_lowmem_bh);
        else if (clearfrom >= 0)
            kq_lowmem_reachover(h, end, at + static_cast<uint32_t>(clearfrom), at + static_cast<uint32_t>(size));
        else
            kq_lowmem_reach(h, end);
    }

    uint32_t node = kq_lowmem_unindex(h, c);
    if (c->size > need + kq_lowmem_bh) {
        kq_tlowmemblock *r = kq_lowmem_open(kq_lowmem_at(c, need));
        kq_lowmem_replace(&h->freelist, c, r);
        r->previousphysical = c;
        kq_lowmem_linkphysical(r, c->nextphysical);
        kq_lowmem_writeblock(r, c->size - need, 0, file, line);
        kq_lowmem_seal(r);
        kq_lowmem_index(h, r, node);
        c->size = need;
        c->nextphysical = r;
    } else {
        kq_lowmem_unlink(&h->freelist, c);
        if (node != 0)
            kq_lowmem_dropnode(node);
    }
    c->used = 1;
    kq_lowmem_linkhead(&h->usedlist, c);
    c->id = static_cast<int32_t>(ptr_tlowmem.nextid++);
    kq_lowmem_assignfile(c->file, file);
    c->line = line;
    kq_lowmem_seal(c);

    kq_lowmem_raisehighwater(h, kq_lowmem_bytes(c) + c->size);
    kq_lowmem_idcheck(c);
    void *p = kq_lowmem_data(c);
    const uint32_t usable = c->size - kq_lowmem_bh;
    if (level >= 1) {
        kq_lowmem_unpoison(p, usable);
        if (clearfrom < 0) {
            const uint32_t set = written < usable ? written : usable;
            kq_dsp_fill(p, kq_lowmem_fill, static_cast<int>(skip < set ? skip : set));
            kq_dsp_fill(kq_lowmem_bytes(p) + set, kq_lowmem_fill, static_cast<int>(usable - set));
        } else {
            kq_dsp_fill(p, kq_lowmem_fill, clearfrom);
            kq_dsp_fill(kq_lowmem_bytes(p) + size, kq_lowmem_fill, static_cast<int>(usable) - size);
        }
    }
    scope.close();
    kq_lowmem_markused(p, static_cast<uint32_t>(size), usable);
    if (clearfrom >= 0)
        kq_dsp_fill(kq_lowmem_bytes(p) + clearfrom, 0, size - clearfrom);
    return p;
}

} // namespace

void *kq_lowmem_allocdebug(int size, const char *file, int line)
{
    return kq_lowmem_take(size, file, line, -1);
}

void *kq_lowmem_allocwrittendebug(int size, int from, const char *file, int line)
{
    if (from < 0 || from > size)
        return nullptr;
    return kq_lowmem_take(size, file, line, -1, static_cast<uint32_t>(size), static_cast<uint32_t>(from));
}

void *kq_lowmem_clearallocdebug(int size, const char *file, int line)
{
    return kq_lowmem_take(size, file, line, 0);
}

void *kq_lowmem_clearallocfromdebug(int size, int from, const char *file, int line)
{
    if (from < 0 || from > size)
        return nullptr;
    return kq_lowmem_take(size, file, line, from);
}

void *kq_lowmem_copyallocdebug(const void *source, int size, const char *file, int line)
{
    void *p = kq_lowmem_allocdebug(size, file, line);
    if (p != nullptr && source != nullptr)
        kq_dsp_move(source, p, size);
    return p;
}

int kq_lowmem_deallocdebug(void *p, const char *file, int line)
{
    if (!kq_lowmem_isinit()) {
        kq_driver_memdealloc(p);
        return 0;
    }
    int level = kq_lowmem_level();
    if (level >= 2 && kq_lowmem_checkalldebug(file, line) != 0)
        return -1;
    if (p == nullptr)
        return 0;
    kq_tlowmemheap *h = kq_lowmem_heapof(p);
    if (h == nullptr || !kq_lowmem_isblockdata(h, p)) {
        kq_lowmem_addresserror("Could not deallocate unknow block: ", p, nullptr);
        return -1;
    }
    kq_tlowmemblock *b = kq_lowmem_header(p);
    if (level >= 2 && !kq_lowmem_onlist(h->usedlist, b)) {
        kq_lowmem_addresserror("Could not deallocate unknow block: ", b, b);
        return -1;
    }
    // An address that holds no header is refused before it is opened, so
    // that no data of a live block ends up poisoned.
    if (level >= 1 && !kq_lowmem_verify(b, file, line))
        return -1;
    kq_tlowmemscope scope;
    kq_lowmem_open(b);
    if (level >= 1 && !kq_lowmem_verifylist(b, file, line))
        return -1;
    // A block already free (freed twice) would tear both lists apart.
    if (b->used != 1) {
        kq_lowmem_addresserror("Could not deallocate unknow block: ", b, b);
        return -1;
    }
    // The freed data gets the fill at the debug levels, unless the heap goes
    // back to the driver with it, or the block joins the fresh tail: its
    // bytes are then left to the fill mark, which the next block to reach
    // them fills.
    const uint32_t freed = b->size - kq_lowmem_bh;
    const bool givenback = kq_lowmem_givesback(h, b);
    kq_lowmem_unlink(&h->usedlist, b);
    b->used = 0;
    kq_tlowmemblock *f = kq_lowmem_open(h->freelist);
    if (f == nullptr) {
        b->previous = b->next = nullptr;
        h->freelist = b;
    } else {
        if (level >= 1 && !kq_lowmem_verifylist(f, file, line))
            return -1;
        if (f > b) {
            kq_lowmem_linkhead(&h->freelist, b);
        } else {
            kq_tlowmemblock *below = kq_lowmem_open(kq_lowmem_freebelow(b));
            if (kq_lowmem_bytes(below) + below->size == kq_lowmem_bytes(b)) {
                kq_lowmem_unindexdrop(h, below);
                below->size += b->size;
                kq_lowmem_linkphysical(below, b->nextphysical);
                kq_lowmem_seal(b);
                b = below;
            } else {
                kq_lowmem_linkafter(below, b);
            }
        }
    }
    kq_tlowmemblock *n = kq_lowmem_open(b->next);
    if (n != nullptr && kq_lowmem_bytes(b) + b->size == kq_lowmem_bytes(n)) {
        kq_lowmem_unindexdrop(h, n);
        b->size += n->size;
        b->next = kq_lowmem_open(n->next);
        if (b->next != nullptr) {
            b->next->previous = b;
            kq_lowmem_seal(b->next);
        }
        kq_lowmem_linkphysical(b, n->nextphysical);
    }
    kq_lowmem_seal(b);
    kq_lowmem_index(h, b);
    if (level >= 1 && !givenback) {
        kq_tlowmemindex &index = kq_lowmem_indexof(h);
        const uint32_t at = kq_lowmem_offset(h, p);
        if (b->nextphysical == nullptr && (h->flags & kq_lowmem_flagcustom) == 0 && index.filled >= at)
            index.filled = at;
        else
            kq_lowmem_fillfreed(p, freed);
    }
    const uint32_t freesize = b->size;
    const int nbheap = ptr_tlowmem.nbheap;
    kq_lowmem_release(h, file, line);
    scope.close();
    // The whole free block, and the headers it swallowed, stay unreadable.
    if (ptr_tlowmem.nbheap == nbheap)
        kq_lowmem_markfree(b, freesize);
    return 0;
}

namespace {

// The in-place part of a reallocation: the block resized where it lies, or
// its usable size when it has to move (0 after a report).
enum class kq_tlowmemresize { done, move, failed };

kq_tlowmemresize kq_lowmem_resizeinplace(kq_tlowmemheap *h, void *p, unsigned size, const char *file, int line,
                                         uint32_t *keep)
{
    kq_tlowmemscope scope;
    kq_tlowmemblock *b = kq_lowmem_header(p);
    int level = kq_lowmem_level();
    if (level >= 2 && !kq_lowmem_onlistchecked(h->usedlist, b, file, line)) {
        kq_lowmem_addresserror("Could not reallocate unknow block: ", p, nullptr);
        return kq_tlowmemresize::failed;
    }
    if (level >= 1 && !kq_lowmem_verify(b, file, line))
        return kq_tlowmemresize::failed;
    kq_lowmem_open(b);
    if (b->used != 1) {
        kq_lowmem_addresserror("Could not reallocate unknow block: ", p, nullptr);
        return kq_tlowmemresize::failed;
    }
    *keep = b->size - kq_lowmem_bh;
    if (kq_mem_isreallocresizeenabled() == 0)
        return kq_tlowmemresize::move;

    uint32_t c = kq_lowmem_need(size);
    kq_tlowmemblock *n = kq_lowmem_open(b->nextphysical);
    bool nfree = n != nullptr && n->used == 0;
    if (nfree && level >= 1 && !kq_lowmem_verify(n, file, line))
        return kq_tlowmemresize::failed;
    // The free block that a shrink leaves after b, if any.
    kq_tlowmemblock *left = nullptr;
    if (c < b->size) {
        uint32_t d = b->size - c;
        if (nfree) {
            kq_tlowmemblock *m = kq_lowmem_at(b, c);
            kq_lowmem_movefree(h, n, m, n->size + d);
            // The bytes given up join the free block's data.
            kq_lowmem_unpoison(kq_lowmem_data(m), d);
            kq_dsp_fill(kq_lowmem_data(m), kq_lowmem_fill, static_cast<int>(d));
            b->size = c;
            b->nextphysical = m;
            kq_lowmem_seal(b);
            left = m;
        } else if (d > kq_lowmem_cutthreshold) {
            kq_tlowmemblock *t = kq_lowmem_open(kq_lowmem_at(b, c));
            b->size = c;
            t->previousphysical = b;
            kq_lowmem_linkphysical(t, b->nextphysical);
            b->nextphysical = t;
            kq_lowmem_seal(b);
            kq_lowmem_writeblock(t, d, 0, file, line);
            kq_lowmem_unpoison(kq_lowmem_data(t), d - kq_lowmem_bh);
            kq_dsp_fill(kq_lowmem_data(t), kq_lowmem_fill, static_cast<int>(d - kq_lowmem_bh));
            kq_tlowmemblock *below = kq_lowmem_open(kq_lowmem_freebelowdown(t));
            if (below != nullptr)
                kq_lowmem_linkafter(below, t);
            else
                kq_lowmem_linkhead(&h->freelist, t);
            kq_lowmem_seal(t);
            kq_lowmem_index(h, t);
            left = t;
        }
    } else if (c > b->size) {
        uint32_t e = c - b->size;
        if (!nfree || e >= n->size)
            return kq_tlowmemresize::move;
        const void *end;
        const uint32_t at = kq_lowmem_offset(h, n);
        if (n->size - e > kq_lowmem_cutthreshold)
            kq_lowmem_reachover(h, at + e + kq_lowmem_bh, at, at + e); // the e bytes get the fill below
        else
            kq_lowmem_reach(h, at + n->size);
        if (n->size - e > kq_lowmem_cutthreshold) {
            kq_tlowmemblock *m = kq_lowmem_movefree(h, n, kq_lowmem_at(n, e), n->size - e);
            kq_lowmem_unpoison(n, e);
            kq_dsp_fill(n, kq_lowmem_fill, static_cast<int>(e));
            b->nextphysical = m;
            b->size = c;
            end = kq_lowmem_data(m);
        } else {
            kq_lowmem_unindexdrop(h, n);
            kq_lowmem_unlink(&h->freelist, n);
            b->size += n->size;
            kq_lowmem_linkphysical(b, n->nextphysical);
            end = kq_lowmem_bytes(b) + b->size;
        }
        kq_lowmem_seal(b);
        kq_lowmem_raisehighwater(h, end);
        kq_lowmem_idcheck(b);
    }
    const uint32_t usable = b->size - kq_lowmem_bh;
    const uint32_t leftsize = left != nullptr ? left->size : 0;
    scope.close();
    kq_lowmem_markused(p, size, usable);
    if (left != nullptr)
        kq_lowmem_markfree(left, leftsize);
    return kq_tlowmemresize::done;
}

} // namespace

void *kq_lowmem_reallocdebug(void *p, unsigned size, const char *file, int line)
{
    if (size > static_cast<unsigned>(INT_MAX)) {
        kq_lowmem_memerror(file, line, static_cast<long>(size));
        return nullptr;
    }
    if (!kq_lowmem_isinit()) {
        if (size == 0) {
            kq_driver_memdealloc(p);
            return nullptr;
        }
        if (p == nullptr)
            return kq_lowmem_allocdebug(static_cast<int>(size), file, line);
        void *q = kq_driver_memrealloc(p, static_cast<int>(size));
        if (q == nullptr)
            kq_lowmem_memerror(file, line, -1);
        return q;
    }
    if (size == 0) {
        kq_lowmem_deallocdebug(p, file, line);
        return nullptr;
    }
    if (p == nullptr)
        return kq_lowmem_allocdebug(static_cast<int>(size), file, line);
    kq_tlowmemheap *h = kq_lowmem_heapof(p);
    if (h == nullptr || !kq_lowmem_isblockdata(h, p)) {
        kq_lowmem_addresserror("Could not reallocate unknow block: ", p, nullptr);
        return nullptr;
    }
    uint32_t keep = 0;
    kq_tlowmemresize r = kq_lowmem_resizeinplace(h, p, size, file, line, &keep);
    if (r == kq_tlowmemresize::failed)
        return nullptr;
    if (r == kq_tlowmemresize::done)
        return p;

    const uint32_t moved = size < keep ? size : keep;
    void *q = kq_lowmem_take(static_cast<int>(size), file, line, -1, moved);
    if (q == nullptr)
        return nullptr;
    // The whole usable size travels, as without the red zone.
    kq_lowmem_unpoison(p, keep);
    kq_dsp_move(p, q, static_cast<int>(moved));
    kq_lowmem_deallocdebug(p, file, line);
    return q;
}

void *kq_lowmem_allocaligndebug(int size, int align, const char *file, int line)
{
    if (align <= 0 || size < 0 || static_cast<int64_t>(size) + align > INT_MAX)
        return nullptr;
    auto *start = static_cast<unsigned char *>(kq_lowmem_allocdebug(size + align, file, line));
    if (start == nullptr)
        return nullptr;
    auto a = reinterpret_cast<uintptr_t>(start);
    uintptr_t pad = static_cast<uintptr_t>(align) - a % static_cast<uintptr_t>(align);
    start[0] = 0x00;
    for (uintptr_t i = 1; i < pad; i++)
        start[i] = 0xFF;
    // What the alignment leaves after the size asked for is red zone too.
    kq_lowmem_poison(start + pad + size, static_cast<size_t>(align) - pad);
    return start + pad;
}

void *kq_lowmem_clearallocaligndebug(int size, int align, const char *file, int line)
{
    void *q = kq_lowmem_allocaligndebug(size, align, file, line);
    if (q != nullptr)
        kq_dsp_fill(q, 0, size);
    return q;
}

namespace {

// Start of the block under an aligned address: back over the 0xFF padding to
// its 0x00. Inside a heap the walk stops at the heap's first data byte.
unsigned char *kq_lowmem_alignstart(void *q, kq_tlowmemheap *h)
{
    auto *s = static_cast<unsigned char *>(q) - 1;
    const unsigned char *floor = h != nullptr ? kq_lowmem_bytes(h) + kq_lowmem_firstblockend : nullptr;
    // Read raw: for an address that is no aligned block the walk may cross
    // a header or a red zone.
    auto byteat = [](const unsigned char *a) {
        unsigned char c = 0;
        kq_lowmem_copyraw(&c, a, 1);
        return c;
    };
    while ((h != nullptr ? byteat(s) : *s) == 0xFF) {
        if (floor != nullptr && s <= floor)
            return nullptr;
        s--;
    }
    return s;
}

} // namespace

int kq_lowmem_deallocaligndebug(void *q, const char *file, int line)
{
    if (q == nullptr)
        return 0;
    kq_tlowmemheap *h = nullptr;
    if (kq_lowmem_isinit()) {
        h = kq_lowmem_heapof(q);
        if (h == nullptr) {
            kq_lowmem_error("Could not deallocate unknow block!", static_cast<kq_tlowmemblock *>(q));
            return -1;
        }
    }
    unsigned char *s = kq_lowmem_alignstart(q, h);
    if (s == nullptr) {
        kq_lowmem_error("Could not deallocate unknow block!", static_cast<kq_tlowmemblock *>(q));
        return -1;
    }
    return kq_lowmem_deallocdebug(s, file, line);
}

int kq_lowmem_getsize(void *p)
{
    if (!kq_lowmem_isinit() || p == nullptr)
        return 0;
    // Addresses outside every heap give 0 at every level: the header in front
    // of them is not ours to read.
    kq_tlowmemheap *h = kq_lowmem_heapof(p);
    if (h == nullptr || !kq_lowmem_isblockdata(h, p))
        return 0;
    uint32_t usable;
    {
        kq_tlowmempeek view(kq_lowmem_header(p));
        usable = kq_lowmem_header(p)->size - kq_lowmem_bh;
    }
    // The usable size is the caller's to use, red zone included.
    kq_lowmem_unpoison(p, usable);
    return static_cast<int>(usable);
}

// Granules below an address searched for its header before the walk.
constexpr int kq_lowmem_roomsteps = 64;

// The physical walk finds the block whatever the address's offset in it;
// it is as long as the heap's block count, paid only by the callers that
// guard a write of many values at an address far inside its block.
int64_t kq_lowmem_getroom(const void *p, const void **data)
{
    if (data != nullptr)
        *data = nullptr;
    if (!kq_lowmem_isinit() || p == nullptr)
        return -1;
    kq_tlowmemheap *h = kq_lowmem_heapof(p);
    if (h == nullptr)
        return -1;
    const auto *a = static_cast<const unsigned char *>(p);
    // Most arrays begin at their block's data or a little after it: the
    // nearest sealed header below answers at once. Headers left inside
    // other blocks by merges are free ones, so only a used header that
    // covers the address is taken; anything else goes to the walk.
    const uint32_t off = kq_lowmem_offset(h, p);
    if (off >= kq_lowmem_firstblockend) {
        uint32_t at = kq_lowmem_hh + (off - kq_lowmem_firstblockend) / kq_lowmem_granule * kq_lowmem_granule;
        for (int k = 0; k < kq_lowmem_roomsteps; k++, at -= kq_lowmem_granule) {
            kq_tlowmemblock copy;
            kq_lowmem_copyraw(&copy, kq_lowmem_bytes(h) + at, static_cast<int>(sizeof copy));
            const bool sealed = copy.crc == kq_lowmem_crc(&copy);
            if (sealed && copy.used != 0 && copy.size <= h->size - at && at + copy.size > off) {
                if (data != nullptr)
                    *data = kq_lowmem_bytes(h) + at + kq_lowmem_bh;
                return static_cast<int64_t>(at + copy.size - off);
            }
            if (sealed || at < kq_lowmem_hh + kq_lowmem_granule)
                break;
        }
    }
    for (kq_tlowmemblock *b = kq_lowmem_firstblock(h); b != nullptr;) {
        uint32_t size = 0;
        int32_t used = 0;
        kq_tlowmemblock *next = nullptr;
        {
            kq_tlowmempeek view(b);
            size = b->size;
            used = b->used;
            next = b->nextphysical;
        }
        const unsigned char *start = kq_lowmem_bytes(b);
        if (a >= start && a < start + size) {
            const unsigned char *first = start + kq_lowmem_bh;
            if (used == 0 || a < first)
                return 0;
            if (data != nullptr)
                *data = first;
            return static_cast<int64_t>(start + size - a);
        }
        b = next;
    }
    return 0;
}

int kq_lowmem_getsizealign(void *q)
{
    if (q == nullptr || !kq_lowmem_isinit())
        return 0;
    kq_tlowmemheap *h = kq_lowmem_heapof(q);
    if (h == nullptr)
        return 0;
    unsigned char *s = kq_lowmem_alignstart(q, h);
    return s != nullptr ? kq_lowmem_getsize(s) : 0;
}

namespace {

// The bytes of a copy that lie past a region's fill mark read as the fill
// they will get.
void kq_lowmem_rawfill(void *out, const void *address, int count)
{
    auto a = reinterpret_cast<uintptr_t>(address);
    uintptr_t e = a + static_cast<uintptr_t>(count);
    for (int i = 0; i < ptr_tlowmem.nbheap; i++) {
        auto s = reinterpret_cast<uintptr_t>(ptr_tlowmem.heaps[i]);
        uintptr_t from = s + ptr_tlowmem.indexes[i].filled;
        uintptr_t to = s + ptr_tlowmem.heaps[i]->size;
        uintptr_t lo = a > from ? a : from;
        uintptr_t hi = e < to ? e : to;
        if (lo < hi)
            std::memset(static_cast<unsigned char *>(out) + (lo - a), kq_lowmem_fill, hi - lo);
    }
}

} // namespace

#if KQ_LOWMEM_POISON
// Byte by byte through volatile reads, so that no copy routine that the
// sanitizer checks stands in for the loop.
__attribute__((no_sanitize_address)) void kq_lowmem_copyraw(void *out, const void *address, int count)
{
    if (out == nullptr || address == nullptr)
        return;
    const volatile unsigned char *from = static_cast<const volatile unsigned char *>(address);
    auto *to = static_cast<unsigned char *>(out);
    for (int i = 0; i < count; i++)
        to[i] = from[i];
    if (count > 0)
        kq_lowmem_rawfill(out, address, count);
}
#else
void kq_lowmem_copyraw(void *out, const void *address, int count)
{
    if (out == nullptr || address == nullptr || count <= 0)
        return;
    std::memcpy(out, address, static_cast<size_t>(count));
    kq_lowmem_rawfill(out, address, count);
}
#endif

void kq_lowmem_setwalkfit(int on)
{
    kq_lowmem_walkfit = on != 0;
}

// ---- checks and callbacks ----

int kq_lowmem_check(kq_tlowmemblock *block, const char *file, int line)
{
    if (block == nullptr)
        return -1;
    {
        kq_tlowmempeek view(block);
        if (kq_lowmem_crc(block) == block->crc)
            return 0;
    }
    kq_tstr text;
    kq_str_copy(text, "Crc check failled, file:");
    kq_str_append(text, kq_lowmem_tail(file));
    kq_str_append(text, ", line:");
    kq_str_appenddec(text, line);
    kq_lowmem_error(text, block);
    return -1;
}

int kq_lowmem_checkalldebug(const char *file, int line)
{
    if (!kq_lowmem_isinit())
        return 0;
    for (int i = 0; i < ptr_tlowmem.nbheap; i++) {
        kq_tlowmemheap *h = ptr_tlowmem.heaps[i];
        // Each header is verified before its links are followed.
        for (kq_tlowmemblock *b = h->freelist, *next = nullptr; b != nullptr; b = next) {
            kq_tlowmempeek view(b);
            if (kq_lowmem_check(b, file, line) != 0)
                return -1;
            next = b->next;
        }
        for (kq_tlowmemblock *b = h->usedlist, *next = nullptr; b != nullptr; b = next) {
            kq_tlowmempeek view(b);
            if (kq_lowmem_check(b, file, line) != 0)
                return -1;
            next = b->next;
        }
    }
    return 0;
}

void kq_lowmem_setcrccallback(kq_tlowmemerrorcallback callback)
{
    ptr_tlowmem.errorcallback = callback;
}

void kq_lowmem_setidcallback(kq_tlowmemidcallback callback, int id)
{
    if (!kq_lowmem_isinit())
        return;
    ptr_tlowmem.idcallback = callback;
    ptr_tlowmem.watchedid = id;
}

void kq_lowmem_idcallback(kq_tlowmemblock *block)
{
    kq_tstr text;
    kq_winbox_printdirectconsol("Tolvenar Kq memory manager id callback:", 0);
    kq_str_copy(text, "Id address:");
    kq_str_appendlonghex(text, static_cast<long>(reinterpret_cast<uintptr_t>(block)));
    kq_str_append(text, " Block id:");
    kq_str_appenddec(text, block != nullptr ? block->id : -1);
    kq_winbox_printdirectconsol(text, 0);
    kq_winbox_printdirectconsol("Press OK to continue...", 0);
    kq_sys_directconsol();
}

void kq_lowmem_setcrc(char *buffer, const char *data, int length)
{
    if (buffer == nullptr || data == nullptr)
        return;
    for (int i = 0; i < length; i++)
        buffer[i] = static_cast<char>(~static_cast<unsigned char>(data[i]));
}

int kq_lowmem_checkcrc(const char *data, const char *buffer, int length)
{
    if (length <= 0)
        return 0;
    if (data == nullptr || buffer == nullptr)
        return -1;
    for (int i = 0; i < length; i++)
        if (static_cast<unsigned char>(buffer[i]) != static_cast<unsigned char>(~static_cast<unsigned char>(data[i])))
            return -1;
    return 0;
}

void kq_lowmem_assignfile(char *field, const char *file)
{
    if (field == nullptr)
        return;
    const char *t = kq_lowmem_tail(file);
    int i = 0;
    for (; i < kq_lowmem_filetail && t[i] != 0; i++)
        field[i] = t[i];
    field[i] = 0;
}

void kq_lowmem_error(const char *message, kq_tlowmemblock *block)
{
    if (ptr_tlowmem.errorcallback != nullptr) {
        ptr_tlowmem.errorcallback(message, block);
        kq_driver_exitstatus(1);
        return;
    }
    kq_tstr text;
    kq_winbox_printdirectconsol("Tolvenar Kq memory manager error:", 0);
    kq_winbox_printdirectconsol(message != nullptr ? message : "", 0);
    kq_str_copy(text, "Crash address:");
    kq_str_appendlonghex(text, static_cast<long>(reinterpret_cast<uintptr_t>(block)));
    // Details only from a header that lies inside a heap: the aligned free
    // reports an outside address as its block. The file text is copied, not
    // terminated in place, so the report writes nothing into memory.
    kq_tlowmemheap *h = kq_lowmem_heapof(block);
    if (block != nullptr && h != nullptr &&
        kq_lowmem_offset(h, block) + kq_lowmem_bh <= h->size) {
        kq_tlowmemblock copy;
        kq_lowmem_copyraw(&copy, block, sizeof(copy));
        char file[kq_lowmem_filetail + 1];
        std::memcpy(file, copy.file, kq_lowmem_filetail);
        file[kq_lowmem_filetail] = 0;
        kq_str_append(text, " Block id:");
        kq_str_appenddec(text, copy.id);
        kq_str_append(text, " File:");
        kq_str_append(text, file);
        kq_str_append(text, " Line:");
        kq_str_appenddec(text, copy.line);
    }
    kq_winbox_printdirectconsol(text, 0);
    kq_driver_messagebox(text);
    kq_winbox_printdirectconsol("Memory status:", 0);
    kq_lowmem_directline("Heap:    ", static_cast<unsigned>(ptr_tlowmem.nbheap));
    kq_lowmem_directline("Total: ", ptr_tlowmem.total);
    kq_lowmem_directline("Max used: ", ptr_tlowmem.maxused);
    if (kq_driver_isconsolemode() == 0) {
        kq_winbox_printdirectconsol("Click to quit program...", 0);
        kq_sys_directconsol();
    }
    kq_driver_exitstatus(1);
}

// ---- used blocks by position ----

int kq_lowmem_getnbusedblock()
{
    return kq_lowmem_isinit() ? kq_lowmem_count(-1).nbused : 0;
}

void *kq_lowmem_getblock(int n)
{
    kq_tlowmemblock *b = kq_lowmem_usedat(n);
    return b != nullptr ? kq_lowmem_data(b) : nullptr;
}

unsigned kq_lowmem_getblocksize(int n)
{
    kq_tlowmemscope scope;
    kq_tlowmemblock *b = kq_lowmem_open(kq_lowmem_usedat(n));
    return b != nullptr ? b->size : 0;
}

int kq_lowmem_getblockid(int n)
{
    kq_tlowmemscope scope;
    kq_tlowmemblock *b = kq_lowmem_open(kq_lowmem_usedat(n));
    return b != nullptr ? b->id : -1;
}

char *kq_lowmem_getblockfile(int n)
{
    kq_tlowmemscope scope;
    kq_tlowmemblock *b = kq_lowmem_open(kq_lowmem_usedat(n));
    return b != nullptr ? b->file : nullptr;
}

int kq_lowmem_getfile(char *out, int n)
{
    if (out == nullptr)
        return -1;
    out[0] = 0;
    kq_tlowmemscope scope;
    kq_tlowmemblock *b = kq_lowmem_open(kq_lowmem_usedat(n));
    if (b == nullptr)
        return -1;
    kq_lowmem_assignfile(out, b->file);
    return 0;
}

int kq_lowmem_getblockline(int n)
{
    kq_tlowmemscope scope;
    kq_tlowmemblock *b = kq_lowmem_open(kq_lowmem_usedat(n));
    return b != nullptr ? b->line : 0;
}

int kq_lowmem_getline(int n)
{
    kq_tlowmemscope scope;
    kq_tlowmemblock *b = kq_lowmem_open(kq_lowmem_usedat(n));
    return b != nullptr ? b->line : -1;
}

// ---- statistics ----

unsigned kq_lowmem_gettotal()
{
    return kq_lowmem_isinit() ? ptr_tlowmem.total : kq_lowmem_uninitvalue;
}

unsigned kq_lowmem_gettotalmax()
{
    return kq_lowmem_isinit() ? ptr_tlowmem.totalmax : kq_lowmem_uninitvalue;
}

unsigned kq_lowmem_getmaxused()
{
    return kq_lowmem_isinit() ? ptr_tlowmem.maxused : 0;
}

unsigned kq_lowmem_getheapmaxused(int n)
{
    return kq_lowmem_validheap(n) ? ptr_tlowmem.heaps[n]->highwater : 0;
}

unsigned kq_lowmem_getfree()
{
    return kq_lowmem_isinit() ? kq_lowmem_count(-1).freebytes : kq_lowmem_uninitvalue;
}

unsigned kq_lowmem_getlargest()
{
    return kq_lowmem_isinit() ? kq_lowmem_allocatable(kq_lowmem_count(-1).largest) : kq_lowmem_uninitvalue;
}

unsigned kq_lowmem_getused()
{
    return kq_lowmem_isinit() ? kq_lowmem_count(-1).usedbytes : 0;
}

int kq_lowmem_getnbfreeblock()
{
    return kq_lowmem_isinit() ? kq_lowmem_count(-1).nbfree : 0;
}

unsigned kq_lowmem_getheapfree(int n)
{
    return kq_lowmem_validheap(n) ? kq_lowmem_count(n).freebytes : 0;
}

unsigned kq_lowmem_getheaplargest(int n)
{
    if (!kq_lowmem_isinit())
        return kq_lowmem_uninitvalue;
    return kq_lowmem_validheap(n) ? kq_lowmem_allocatable(kq_lowmem_count(n).largest) : 0;
}

unsigned kq_lowmem_getheapused(int n)
{
    return kq_lowmem_validheap(n) ? kq_lowmem_count(n).usedbytes : 0;
}

int kq_lowmem_getheapnbusedblock(int n)
{
    return kq_lowmem_validheap(n) ? kq_lowmem_count(n).nbused : 0;
}

int kq_lowmem_getheapnbfreeblock(int n)
{
    return kq_lowmem_validheap(n) ? kq_lowmem_count(n).nbfree : 0;
}

// ---- reports ----

void kq_lowmem_printstatus()
{
    kq_winbox_printconsol("");
    kq_winbox_printconsol("Memory status");
    kq_winbox_printconsol("-------------");
    kq_lowmem_println("Nbheap:      ", static_cast<unsigned>(kq_lowmem_getnbheap()));
    kq_lowmem_println("Total:       ", kq_lowmem_gettotal());
    kq_lowmem_println("Current:     ", kq_lowmem_gettotal() - kq_lowmem_getfree());
    kq_lowmem_println("Max used:    ", kq_lowmem_getmaxused());
    kq_lowmem_println("Free:        ", kq_lowmem_getfree());
    kq_lowmem_println("Largest:     ", kq_lowmem_getlargest());
    kq_lowmem_println("Used blocks: ", static_cast<unsigned>(kq_lowmem_getnbusedblock()));
    kq_lowmem_println("Free blocks: ", static_cast<unsigned>(kq_lowmem_getnbfreeblock()));
}

namespace {

uint32_t kq_lowmem_groupkey(const kq_tlowmemblock *b, int mode)
{
    auto key = static_cast<uint32_t>(kq_dsp_getcrc(0, b->file, kq_str_getsize(b->file)));
    return mode == 2 ? key + static_cast<uint32_t>(b->line) : key;
}

void kq_lowmem_printone(int n, const kq_tlowmemblock *b)
{
    kq_tstr text;
    kq_str_copy(text, "Block number:");
    kq_str_appenddec(text, n);
    kq_str_append(text, " id:");
    kq_str_appenddec(text, b->id);
    kq_str_append(text, " size:");
    kq_str_appendlongdec(text, static_cast<long>(b->size));
    kq_str_append(text, " file:");
    kq_str_append(text, b->file);
    kq_str_append(text, " line:");
    kq_str_appenddec(text, b->line);
    kq_winbox_printconsol(text);
}

// Groups by file (mode 1) or file and line (mode 2). The keys live in driver
// memory so that the listing never lists its own table.
void kq_lowmem_printgroups(unsigned minimum, int mode, int level)
{
    int nbused = 0;
    for (int i = 0; i < ptr_tlowmem.nbheap; i++)
        for (kq_tlowmemblock *b = ptr_tlowmem.heaps[i]->usedlist, *next = nullptr; b != nullptr; b = next) {
            kq_tlowmempeek view(b);
            if (level == 1 && !kq_lowmem_verify(b, kq_lowmem_ownfile, __LINE__))
                return;
            nbused++;
            next = b->next;
        }
    if (nbused == 0)
        return;
    auto *keys = static_cast<uint32_t *>(
        kq_driver_memalloc(static_cast<int>(static_cast<size_t>(nbused) * sizeof(uint32_t))));
    if (keys == nullptr) {
        kq_lowmem_memerror(kq_lowmem_ownfile, __LINE__, static_cast<long>(nbused * sizeof(uint32_t)));
        return;
    }
    int nbkey = 0;
    for (int i = 0; i < ptr_tlowmem.nbheap; i++)
        for (kq_tlowmemblock *b = ptr_tlowmem.heaps[i]->usedlist, *next = nullptr; b != nullptr; b = next) {
            kq_tlowmempeek view(b);
            next = b->next;
            uint32_t key = kq_lowmem_groupkey(b, mode);
            int k = 0;
            while (k < nbkey && keys[k] != key)
                k++;
            if (k == nbkey)
                keys[nbkey++] = key;
        }
    for (int k = 0; k < nbkey; k++) {
        int count = 0;
        uint32_t sum = 0;
        const kq_tlowmemblock *last = nullptr;
        int lastline = 0;
        for (int i = 0; i < ptr_tlowmem.nbheap; i++)
            for (kq_tlowmemblock *b = ptr_tlowmem.heaps[i]->usedlist, *next = nullptr; b != nullptr; b = next) {
                kq_tlowmempeek view(b);
                next = b->next;
                if (kq_lowmem_groupkey(b, mode) == keys[k]) {
                    count++;
                    sum += b->size;
                    last = b;
                    lastline = b->line;
                }
            }
        if (sum < minimum)
            continue;
        kq_tstr text;
        kq_str_copy(text, "Block number:");
        kq_str_appenddec(text, count);
        kq_str_append(text, " size:");
        kq_str_appendlongdec(text, static_cast<long>(sum));
        kq_str_append(text, " file:");
        kq_str_append(text, last->file);
        if (mode == 2) {
            kq_str_append(text, " line:");
            kq_str_appenddec(text, lastline);
        }
        kq_winbox_printconsol(text);
    }
    kq_driver_memdealloc(keys);
}

} // namespace

void kq_lowmem_printblock(unsigned minimum, int mode)
{
    if (!kq_lowmem_isinit())
        return;
    kq_winbox_printconsol("");
    kq_winbox_printconsol("Tolvenar Kq memory manager used blocks:");
    int level = kq_lowmem_level();
    if (level >= 2 && kq_lowmem_checkalldebug(kq_lowmem_ownfile, __LINE__) != 0)
        return;
    if (mode == 1 || mode == 2) {
        kq_lowmem_printgroups(minimum, mode, level);
        return;
    }
    if (mode != 0)
        return;
    int n = 0;
    for (int i = 0; i < ptr_tlowmem.nbheap; i++)
        for (kq_tlowmemblock *b = ptr_tlowmem.heaps[i]->usedlist, *next = nullptr; b != nullptr; b = next, n++) {
            kq_tlowmempeek view(b);
            if (level == 1 && !kq_lowmem_verify(b, kq_lowmem_ownfile, __LINE__))
                return;
            if (b->size >= minimum)
                kq_lowmem_printone(n, b);
            next = b->next;
        }
}

void kq_lowmem_getvalidaddress(void *address, int *offset, int *length)
{
    if (offset == nullptr || length == nullptr)
        return;
    kq_tlowmemheap *h = nullptr;
    if (kq_lowmem_isinit() && address != nullptr) {
        auto a = reinterpret_cast<uintptr_t>(address);
        for (int i = 0; i < ptr_tlowmem.nbheap && h == nullptr; i++) {
            auto s = reinterpret_cast<uintptr_t>(ptr_tlowmem.heaps[i]);
            if (a >= s && a < s + ptr_tlowmem.heaps[i]->size)
                h = ptr_tlowmem.heaps[i];
        }
    }
    if (h == nullptr) {
        *offset = 0;
        *length = 0;
        return;
    }
    auto s = static_cast<int64_t>(h->size);
    if (*offset > s)
        *offset = static_cast<int>(s);
    if (static_cast<int64_t>(*offset) + *length > s)
        *length = static_cast<int>(s - *offset);
}
