#ifndef KQ_LOWMEM_H
#define KQ_LOWMEM_H

// The lowest allocator of the engine: heaps taken from the driver, carved
// into blocks with a checksummed header each. Before kq_lowmem_init (and
// after kq_lowmem_reset) every allocation passes straight to the driver.

#include <cstddef>
#include <cstdint>
#include <source_location>

struct kq_tlowmemblock;

// Header in front of every block; the data follows at
// block + kq_lowmem_blockheadersize. The crc covers every field before it.
struct kq_tlowmemblock {
    kq_tlowmemblock *previous;         // list neighbours (used or free list)
    kq_tlowmemblock *next;
    kq_tlowmemblock *previousphysical; // adjacent blocks in the heap
    kq_tlowmemblock *nextphysical;
    uint32_t size;                     // header included
    int32_t used;                      // 1 used, 0 free
    int32_t id;
    char file[16];                     // last 15 characters of the caller's file
    int32_t line;
    uint32_t crc;
};

// Header at the start of every heap region; the first block follows at
// heap + kq_lowmem_heapheadersize.
struct kq_tlowmemheap {
    uint32_t flags;     // bit 0: custom heap, owned by the caller
    uint32_t size;      // whole region, this header included
    uint32_t highwater; // offset of the highest block end handed out
    uint32_t reserved;
    kq_tlowmemblock *usedlist; // newest first
    kq_tlowmemblock *freelist; // ascending addresses
};

constexpr uint32_t kq_lowmem_align = 16;
constexpr uint32_t kq_lowmem_roundup(size_t n)
{
    return static_cast<uint32_t>((n + kq_lowmem_align - 1) & ~size_t(kq_lowmem_align - 1));
}
// Header sizes rounded so that block data stays 16-byte aligned.
// The nearest free block below b in an address-ordered free list, found
// through physical neighbours (any block record with the physical links,
// the list's previous link and a used flag): walking outwards both ways,
// the first free block above gives its list predecessor, the first below
// is the answer itself. Null when there is none.
template <typename B> B *kq_lowmem_findfreebelow(B *b)
{
    B *up = b->nextphysical;
    B *down = b->previousphysical;
    while (up != nullptr || down != nullptr) {
        if (up != nullptr) {
            if (up->used == 0)
                return up->previous;
            up = up->nextphysical;
        }
        if (down != nullptr) {
            if (down->used == 0)
                return down;
            down = down->previousphysical;
        }
    }
    return nullptr;
}

constexpr uint32_t kq_lowmem_heapheadersize = kq_lowmem_roundup(sizeof(kq_tlowmemheap));
constexpr uint32_t kq_lowmem_blockheadersize = kq_lowmem_roundup(sizeof(kq_tlowmemblock));
// Bytes of a block header covered by its crc.
constexpr int kq_lowmem_crcsize = static_cast<int>(offsetof(kq_tlowmemblock, crc));
constexpr uint32_t kq_lowmem_flagcustom = 1;
// Fresh heaps are filled with this byte, and from debug level 1 on every
// block's data given out or freed; the heap graph counts the other bytes.
constexpr int kq_lowmem_fill = 0x88;

typedef void (*kq_tlowmemerrorcallback)(const char *message, kq_tlowmemblock *block);
typedef void (*kq_tlowmemidcallback)(kq_tlowmemblock *block);

// Life cycle and heaps.
int kq_lowmem_init(unsigned size);
int kq_lowmem_reset();
int kq_lowmem_addcustomheap(void *memory, int size);
kq_tlowmemheap *kq_lowmem_getprimaryheap();
int kq_lowmem_setprimaryheap(kq_tlowmemheap *heap);
int kq_lowmem_getnbheap();
int kq_lowmem_getheap(int n, kq_tlowmemheap **heap, int *size);

// Allocation; file and line are the caller's.
void *kq_lowmem_allocdebug(int size, const char *file, int line);
void *kq_lowmem_clearallocdebug(int size, const char *file, int line);
// The bytes from from up to size are zero, those before it hold the fill.
void *kq_lowmem_clearallocfromdebug(int size, int from, const char *file, int line);
// The bytes from from up to size are the caller's to write before any is
// read: the debug levels fill only those before it and the slack.
void *kq_lowmem_allocwrittendebug(int size, int from, const char *file, int line);
void *kq_lowmem_copyallocdebug(const void *source, int size, const char *file, int line);
void *kq_lowmem_reallocdebug(void *p, unsigned size, const char *file, int line);
int kq_lowmem_deallocdebug(void *p, const char *file, int line);
void *kq_lowmem_allocaligndebug(int size, int align, const char *file, int line);
void *kq_lowmem_clearallocaligndebug(int size, int align, const char *file, int line);
int kq_lowmem_deallocaligndebug(void *q, const char *file, int line);
int kq_lowmem_getsize(void *p);
// Bytes from p to the end of the used block that holds it, and that
// block's data in data when it is not null: 0 inside a header or a free
// block, -1 outside every heap or before init.
int64_t kq_lowmem_getroom(const void *p, const void **data = nullptr);
int kq_lowmem_getsizealign(void *q);

// Checks and callbacks.
int kq_lowmem_check(kq_tlowmemblock *block, const char *file, int line);
int kq_lowmem_checkalldebug(const char *file, int line);
void kq_lowmem_setcrccallback(kq_tlowmemerrorcallback callback);
void kq_lowmem_setidcallback(kq_tlowmemidcallback callback, int id);
void kq_lowmem_idcallback(kq_tlowmemblock *block);
void kq_lowmem_setcrc(char *buffer, const char *data, int length);
int kq_lowmem_checkcrc(const char *data, const char *buffer, int length);
void kq_lowmem_assignfile(char *field, const char *file);
// The fatal report: the error callback when one is set, else the built-in
// console report; then the process ends.
void kq_lowmem_error(const char *message, kq_tlowmemblock *block);

// Copies count bytes of heap memory at address into out, headers, free
// blocks and red zones included: in sanitizer builds those stay poisoned
// outside the manager, so the leak dump and the memory viewers read here.
void kq_lowmem_copyraw(void *out, const void *address, int count);

// Test seam: nonzero makes every best fit walk the whole free list, the
// reference for the size index that the allocations use otherwise.
void kq_lowmem_setwalkfit(int on);

// Used blocks by position n: heaps in table order, each used list newest first.
int kq_lowmem_getnbusedblock();
void *kq_lowmem_getblock(int n);
unsigned kq_lowmem_getblocksize(int n);
int kq_lowmem_getblockid(int n);
char *kq_lowmem_getblockfile(int n);
int kq_lowmem_getfile(char *out, int n);
int kq_lowmem_getblockline(int n);
int kq_lowmem_getline(int n);

// Statistics.
unsigned kq_lowmem_gettotal();
unsigned kq_lowmem_gettotalmax();
unsigned kq_lowmem_getmaxused();
unsigned kq_lowmem_getheapmaxused(int n);
unsigned kq_lowmem_getfree();
unsigned kq_lowmem_getlargest();
unsigned kq_lowmem_getused();
int kq_lowmem_getnbfreeblock();
unsigned kq_lowmem_getheapfree(int n);
unsigned kq_lowmem_getheaplargest(int n);
unsigned kq_lowmem_getheapused(int n);
int kq_lowmem_getheapnbusedblock(int n);
int kq_lowmem_getheapnbfreeblock(int n);

// Console reports and the memory viewer's clipping.
void kq_lowmem_printstatus();
void kq_lowmem_printblock(unsigned minimum, int mode);
void kq_lowmem_getvalidaddress(void *address, int *offset, int *length);
// The heap graph (kq_lowmem_drawheap) draws with the screen and the toolkit:
// it is declared in kq_lowmemgraph.h of the toolkit's folder.

// Plain forms recording the calling source location.
inline void *kq_lowmem_alloc(int size, std::source_location at = std::source_location::current())
{
    return kq_lowmem_allocdebug(size, at.file_name(), static_cast<int>(at.line()));
}
inline void *kq_lowmem_clearalloc(int size, std::source_location at = std::source_location::current())
{
    return kq_lowmem_clearallocdebug(size, at.file_name(), static_cast<int>(at.line()));
}
inline void *kq_lowmem_copyalloc(const void *source, int size,
                                 std::source_location at = std::source_location::current())
{
    return kq_lowmem_copyallocdebug(source, size, at.file_name(), static_cast<int>(at.line()));
}
inline void *kq_lowmem_realloc(void *p, unsigned size,
                               std::source_location at = std::source_location::current())
{
    return kq_lowmem_reallocdebug(p, size, at.file_name(), static_cast<int>(at.line()));
}
inline int kq_lowmem_dealloc(void *p, std::source_location at = std::source_location::current())
{
    return kq_lowmem_deallocdebug(p, at.file_name(), static_cast<int>(at.line()));
}
inline void *kq_lowmem_allocalign(int size, int align,
                                  std::source_location at = std::source_location::current())
{
    return kq_lowmem_allocaligndebug(size, align, at.file_name(), static_cast<int>(at.line()));
}
inline void *kq_lowmem_clearallocalign(int size, int align,
                                       std::source_location at = std::source_location::current())
{
    return kq_lowmem_clearallocaligndebug(size, align, at.file_name(), static_cast<int>(at.line()));
}
inline int kq_lowmem_deallocalign(void *q, std::source_location at = std::source_location::current())
{
    return kq_lowmem_deallocaligndebug(q, at.file_name(), static_cast<int>(at.line()));
}
inline int kq_lowmem_checkall(std::source_location at = std::source_location::current())
{
    return kq_lowmem_checkalldebug(at.file_name(), static_cast<int>(at.line()));
}

#endif
