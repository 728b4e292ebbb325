/*
 * Gives each block one of two homes, a swap file or heap memory, and hands out its bytes through
 * map and unmap. Creation tries the file first, and from then on a handle of 0 or more sends every
 * map, unmap and free down the file path. Mapping a swap-backed block copies the whole file into a
 * scratch buffer, and unmapping copies it back unless the mode was read only. A write-back that
 * fails can move the block to the heap, and it never returns to a file. The swap counter and block
 * count are shared without a lock.
 */
#include "kq_cachedmem.h"

#include "kq_driver.h"
#include "kq_dsp.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_sys.h"

kq_tglobalcachedmem ptr_tglobalcachedmem;

namespace {

constexpr const char *kq_cachedmem_swapprefix = "tkqcachedmem";
constexpr int kq_cachedmem_debugfill = 0x88;
// Names taken by blocks still alive after the counter wrapped are skipped.
constexpr int kq_cachedmem_nametries = 16;

// The open file tells, not the memory field: a block of 0 bytes may hold null.
bool kq_cachedmem_isswapped(const kq_tcachedmem *b)
{
    return b->handle >= 0;
}

void kq_cachedmem_debugclear(void *bytes, int size)
{
    // Bytes that a write-only mapper leaves unset show this fill in debug mode instead of
    // plausible old content.
    if (kq_sys_getdebugmode() != 0 && bytes != nullptr && size > 0)
        kq_dsp_fill(bytes, kq_cachedmem_debugfill, size);
}

void kq_cachedmem_takenumber(kq_tcachedmem *b)
{
    b->swapnumber = ptr_tglobalcachedmem.nextswap;
    // The sum is unsigned because 0x7fffffff + 1 would overflow an int32_t; the mask turns the
    // resulting 0x80000000 into 0.
    ptr_tglobalcachedmem.nextswap =
        static_cast<int32_t>((static_cast<uint32_t>(ptr_tglobalcachedmem.nextswap) + 1) & kq_cachedmem_swapmask);
}

// The path is rebuilt from swapnumber, so that number must not change while the file exists.
// Resetting the handle also makes the block count as heap-kept from here on.
void kq_cachedmem_dropfile(kq_tcachedmem *b)
{
    char path[kq_file_namesize];
    kq_file_close(b->handle);
    b->handle = -1;
    kq_cachedmem_getswapname(path, b->swapnumber);
    if (path[0] != 0)
        kq_file_kill(path);
}

// Opens the swap file and fills it with size zero bytes; false leaves no file.
bool kq_cachedmem_makefile(kq_tcachedmem *b)
{
    char path[kq_file_namesize];
    for (int tries = 0;; tries++) {
        // At most 16 numbers are tried, each used up even when its name is taken; after that the
        // caller falls back to the heap.
        if (tries == kq_cachedmem_nametries)
            return false;
        kq_cachedmem_takenumber(b);
        kq_cachedmem_getswapname(path, b->swapnumber);
        if (path[0] == 0)
            return false;
        if (kq_file_getsize(path) == 0)
            break;
    }
    b->handle = -1;
    kq_file_open(path, &b->handle, 0);
    if (b->handle < 0 || kq_file_error != 0) {
        kq_file_close(b->handle);
        b->handle = -1;
        return false;
    }
    bool ok = true;
    // The file needs its full length from the start, since a reading map refuses anything shorter
    // than size.
    if (b->size > 0) {
        void *zeros = kq_scratchbuffer_clearalloc(b->size);
        ok = zeros != nullptr && kq_file_write(b->handle, zeros, b->size) == b->size && kq_file_error == 0;
        kq_scratchbuffer_dealloc(zeros);
    }
    if (!ok)
        kq_cachedmem_dropfile(b);
    return ok;
}

} // namespace

void kq_cachedmem_getswapname(char *path, int number)
{
    kq_driver_getswapdirectory(path);
    if (path[0] == 0)
        return;
    kq_str_appenddirseparator(path);
    kq_str_append(path, kq_cachedmem_swapprefix);
    kq_str_appenddec(path, number);
}

// A block is mapped into one scratch buffer or kept in one heap block, so a
// size that no block holds is refused.
kq_tcachedmem *kq_cachedmem_new(int size)
{
    // Added in 64 bits, as a size near the int limit plus the header would overflow.
    if (size < 0 || static_cast<uint64_t>(size) + kq_scratchbuffer_headersize > kq_mem_sizemax)
        return nullptr;
    auto *b = static_cast<kq_tcachedmem *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tcachedmem)), __FILE__, __LINE__));
    if (b == nullptr)
        return nullptr;
    b->size = size;
    // The cleared allocation left 0 here, which would pass for an open file.
    b->handle = -1;
    if (!kq_cachedmem_makefile(b))
        b->memory = kq_mem_clearallocdebug(size, __FILE__, __LINE__);
    ptr_tglobalcachedmem.nbblock++;
    return b;
}

int kq_cachedmem_free(kq_tcachedmem *block)
{
    if (block == nullptr)
        return 0;
    int left = kq_parentclass_release(block);
    if (left >= 0)
        return left;
    // The owner hears of it while buffer, file and block still exist; nothing may use the block
    // after the last deallocation below.
    kq_parentclass_notify(block);
    // Set only when a swap-backed block is freed while mapped; its changes are dropped along with
    // the file.
    if (block->buffer != nullptr)
        kq_scratchbuffer_dealloc(block->buffer);
    if (kq_cachedmem_isswapped(block))
        kq_cachedmem_dropfile(block);
    else
        kq_mem_deallocdebug(block->memory, __FILE__, __LINE__);
    kq_mem_deallocdebug(block, __FILE__, __LINE__);
    ptr_tglobalcachedmem.nbblock--;
    return left;
}

kq_tcachedmem *kq_cachedmem_addref(kq_tcachedmem *block)
{
    return kq_parentclass_addref(block);
}

int kq_cachedmem_getref(kq_tcachedmem *block)
{
    return kq_parentclass_getref(block);
}

void *kq_cachedmem_getparentclass(kq_tcachedmem *block)
{
    return kq_parentclass_getparentclass(block);
}

void kq_cachedmem_setparentclass(kq_tcachedmem *block, void *value, kq_tparentcallback callback)
{
    kq_parentclass_setparentclass(block, value, callback);
}

void *kq_cachedmem_mappointer(kq_tcachedmem *block, int mode)
{
    if (block == nullptr || mode == 0)
        return nullptr;
    // A second mapping would overwrite buffer and lose the first scratch buffer.
    if (block->mapmode != 0) {
        kq_sys_interrupt("kq_cachedmem_mappointer() error, memory allready mapped", __FILE__, __LINE__);
        return nullptr;
    }
    if (!kq_cachedmem_isswapped(block)) {
        if (mode == kq_cachedmem_mapwrite)
            kq_cachedmem_debugclear(block->memory, block->size);
        // No copy is made here, so changes made under a read-only map stay, whereas a swap-backed
        // block loses them.
        block->mapmode = mode;
        return block->memory;
    }
    void *buffer = kq_scratchbuffer_alloc(block->size);
    if (buffer == nullptr)
        return nullptr;
    if (mode != kq_cachedmem_mapwrite) {
        // The previous transfer left the file position at its end.
        kq_file_seek(block->handle, 0, 0);
        // A short read would hand out bytes that are not the block's.
        if (kq_file_read(block->handle, buffer, block->size) != block->size) {
            kq_scratchbuffer_dealloc(buffer);
            return nullptr;
        }
    } else {
        kq_cachedmem_debugclear(buffer, block->size);
    }
    // Recorded only after success, so a failed map leaves the block unmapped and it can be tried
    // again.
    block->buffer = buffer;
    block->mapmode = mode;
    return buffer;
}

void kq_cachedmem_unmappointer(kq_tcachedmem *block)
{
    if (block == nullptr)
        return;
    if (block->mapmode == 0) {
        kq_sys_interrupt("kq_cachedmem_unmappointer() error, memory not mapped", __FILE__, __LINE__);
        return;
    }
    if (kq_cachedmem_isswapped(block)) {
        // The whole buffer is written, including bytes a write-only mapper never set.
        if (block->mapmode != kq_cachedmem_mapread) {
            kq_file_seek(block->handle, 0, 0);
            bool ok = kq_file_error == 0 && kq_file_write(block->handle, block->buffer, block->size) == block->size &&
                      kq_file_error == 0;
            // The content stays whole: the block goes on in memory, or in its
            // file when no memory is left for it.
            void *memory = ok ? nullptr : kq_mem_allocdebug(static_cast<unsigned>(block->size), __FILE__, __LINE__);
            if (memory != nullptr) {
                block->memory = memory;
                // Copy first: dropping the file deletes the other copy and switches the block to
                // its heap memory.
                kq_dsp_move(block->buffer, block->memory, block->size);
                kq_cachedmem_dropfile(block);
            }
        }
        kq_scratchbuffer_dealloc(block->buffer);
        // Freeing the block releases any buffer still set, so a stale pointer would be released
        // twice.
        block->buffer = nullptr;
    }
    block->mapmode = 0;
}

int kq_cachedmem_getsize(kq_tcachedmem *)
{
    return 0;
}
