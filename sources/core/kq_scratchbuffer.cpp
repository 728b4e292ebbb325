/*
 * Hands out temporary blocks from pools created on first use, one per size class, and leaves a
 * released block in its cell for a later request to take over. An allocation picks a class, takes
 * a cell, reuses or replaces the block found there and fills in the header; release steps back
 * from the data address to that header to learn where the block belongs. When no pool has a free
 * cell, a stream carries the buffer instead. Everything shares one global pool table, which
 * install clears, so running it while pools exist would lose track of them.
 */
#include "kq_scratchbuffer.h"

#include "kq_dsp.h"
#include "kq_mem.h"
#include "kq_stream.h"

namespace {

kq_tglobalscratchbuffer ptr_tglobalscratchbuffer;

// Lower bound of each class above 0.
constexpr int kq_scratchbuffer_bound[kq_scratchbuffer_nbclass - 1] = {1024,   4096,    16384,  65536,
                                                                      262144, 1048576, 4194304};

// Valid only for addresses made by kq_scratchbuffer_data, as it undoes the offset added there.
kq_tscratchbuffer *kq_scratchbuffer_header(void *buffer)
{
    return reinterpret_cast<kq_tscratchbuffer *>(static_cast<uint8_t *>(buffer) - kq_scratchbuffer_headersize);
}

void *kq_scratchbuffer_data(kq_tscratchbuffer *h)
{
    return reinterpret_cast<uint8_t *>(h) + kq_scratchbuffer_headersize;
}

// The capacity is the exact request, not the class limit: a 1500-byte block can serve 1200 bytes
// later but not 2000, though all three are class 1.
kq_tscratchbuffer *kq_scratchbuffer_newblock(int len)
{
    auto *h = static_cast<kq_tscratchbuffer *>(
        kq_mem_allocdebug(static_cast<unsigned>(len) + kq_scratchbuffer_headersize, __FILE__, __LINE__));
    if (h != nullptr)
        h->capacity = len;
    return h;
}

// A free cell of class c, else of the classes above, then below.
void **kq_scratchbuffer_takecell(int c, int *type)
{
    for (int k = 0; k < kq_scratchbuffer_nbclass; k++) {
        // With c = 5 the order is 5, 6, 7, then 4 down to 0.
        int t = k <= kq_scratchbuffer_nbclass - 1 - c ? c + k : kq_scratchbuffer_nbclass - 1 - k;
        kq_tmemarray *&pool = ptr_tglobalscratchbuffer.pool[t];
        if (pool == nullptr)
            pool = kq_memarray_new(static_cast<int>(sizeof(void *)), kq_scratchbuffer_nbcell);
        auto **cell = static_cast<void **>(kq_memarray_alloc(pool));
        if (cell != nullptr) {
            *type = t;
            return cell;
        }
    }
    return nullptr;
}

} // namespace

int kq_scratchbuffer_getclass(int len)
{
    // For 5000 the loop passes 1024 and 4096 and stops at 16384, giving class 2.
    int c = 0;
    while (c < kq_scratchbuffer_nbclass - 1 && len >= kq_scratchbuffer_bound[c])
        c++;
    return c;
}

void kq_scratchbuffer_install()
{
    ptr_tglobalscratchbuffer = kq_tglobalscratchbuffer{};
}

void kq_scratchbuffer_uninstall()
{
    kq_scratchbuffer_purge();
}

// A length that no block can hold with its header is refused before the
// header is added to it.
void *kq_scratchbuffer_alloc(int len)
{
    if (len <= 0 || static_cast<uint64_t>(len) + kq_scratchbuffer_headersize > kq_mem_sizemax)
        return nullptr;
    int c = kq_scratchbuffer_getclass(len);
    int type = c;
    void **cell = kq_scratchbuffer_takecell(c, &type);
    if (cell == nullptr) {
        // Every cell of every class is out: a byte stream holds the
        // buffer and its release gives the stream back.
        kq_tstream *stream = kq_stream_new();
        kq_stream_setsize(stream, len + static_cast<int>(kq_scratchbuffer_headersize));
        auto *h = static_cast<kq_tscratchbuffer *>(kq_stream_getbuffer(stream));
        if (h == nullptr || kq_stream_getsize(stream) < len) {
            kq_stream_free(stream);
            return nullptr;
        }
        *h = kq_tscratchbuffer{nullptr, stream, len, 1, c};
        return kq_scratchbuffer_data(h);
    }
    auto *h = static_cast<kq_tscratchbuffer *>(*cell);
    // The cell may still hold a block from an earlier use; one too small is freed rather than
    // grown, since its old content no longer matters.
    if (h != nullptr && h->capacity < len) {
        kq_mem_deallocdebug(h, __FILE__, __LINE__);
        h = nullptr;
    }
    if (h == nullptr)
        h = kq_scratchbuffer_newblock(len);
    *cell = h;
    // The cell already holds null here, so its next taker won't find the freed block.
    if (h == nullptr) {
        kq_memarray_dealloc(ptr_tglobalscratchbuffer.pool[type], cell);
        return nullptr;
    }
    h->cell = cell;
    h->stream = nullptr;
    h->inuse = 1;
    // This may differ from c, and release must return the cell to the pool it came from.
    h->type = type;
    return kq_scratchbuffer_data(h);
}

void *kq_scratchbuffer_clearalloc(int len)
{
    void *buffer = kq_scratchbuffer_alloc(len);
    if (buffer != nullptr)
        kq_dsp_fill(buffer, 0, len);
    return buffer;
}

void kq_scratchbuffer_dealloc(void *buffer)
{
    if (buffer == nullptr)
        return;
    kq_tscratchbuffer *h = kq_scratchbuffer_header(buffer);
    h->inuse = 0;
    // The header of an unpooled buffer lies in the stream's own memory, so h must not be read once
    // the stream is freed.
    if (h->cell == nullptr) {
        kq_stream_free(static_cast<kq_tstream *>(h->stream));
        return;
    }
    // Only the cell is released; its pointer to the block stays, which is what makes reuse
    // possible.
    kq_memarray_dealloc(ptr_tglobalscratchbuffer.pool[h->type], h->cell);
}

void kq_scratchbuffer_purge()
{
    for (kq_tmemarray *&pool : ptr_tglobalscratchbuffer.pool) {
        if (pool == nullptr)
            continue;
        // Visits free cells too, because idle blocks sit in exactly those.
        for (int i = 0; i < kq_scratchbuffer_nbcell; i++) {
            auto **cell = static_cast<void **>(kq_memarray_getcell(pool, i));
            auto *h = static_cast<kq_tscratchbuffer *>(*cell);
            if (h != nullptr && h->inuse == 0) {
                kq_mem_deallocdebug(h, __FILE__, __LINE__);
                *cell = nullptr;
            }
        }
        // With no cell taken, the loop above has freed every block, so the pool can go; the next
        // request recreates it.
        if (kq_memarray_getnbusedcell(pool) == 0) {
            kq_memarray_free(pool);
            pool = nullptr;
        }
    }
}

kq_tmemarray *kq_scratchbuffer_getpool(int type)
{
    if (type < 0 || type >= kq_scratchbuffer_nbclass)
        return nullptr;
    return ptr_tglobalscratchbuffer.pool[type];
}
