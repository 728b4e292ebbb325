// Vector quantisation: tables of small pixel blocks, the codebook trainer
// and the kqtc types 6 and 7 built on it.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "kq_bitmap.h"
#include "kq_mem.h"
#include "kq_xarray.h"

namespace {

// Compresses pictures by replacing small square blocks with indices into a trained codebook of 256
// blocks. Encoding cuts the bitmap into a block table, trains a codebook on it, then writes the
// codebook as 16-bit words followed by one index byte per block; decoding reads the same order
// back. Blocks and codebook entries share one cell layout, pixels first and a 32-bit index after
// them. Training leaves each block's entry number in that index, so indices are read only after it
// has run. Blocks of one pixel take a separate trainer with the same steps.
constexpr char kq_bitmapvq_source[] = "kq_bitmapvq";
constexpr int kq_bitmapvq_nbentry = 256;
constexpr int kq_bitmapvq_maxside = 4;

uint8_t *kq_bitmapvq_cells(kq_tbitmapvqtable *t)
{
    return static_cast<uint8_t *>(kq_xarray_getptrcell(t->cells));
}

int32_t kq_bitmapvq_getindex(const uint8_t *cell)
{
    // The index lies behind the pixel area at the same offset for every block side, and memcpy
    // reads it without relying on alignment.
    int32_t v;
    std::memcpy(&v, cell + kq_bitmap_vqpixelsize, sizeof v);
    return v;
}

void kq_bitmapvq_setindex(uint8_t *cell, int32_t v)
{
    std::memcpy(cell + kq_bitmap_vqpixelsize, &v, sizeof v);
}

uint8_t *kq_bitmapvq_cell(kq_tbitmapvqtable *t, int block)
{
    if (t == nullptr)
        return nullptr;
    return static_cast<uint8_t *>(kq_xarray_getcell(t->cells, block, 0));
}

template <int S> int kq_bitmapvq_error(const uint8_t *a, const uint8_t *b)
{
    int e = 0;
    for (int y = 0; y < S; y++) {
        int d[4] = {0, 0, 0, 0};
        // Signed differences are added along a row before the absolute value is taken, so opposite
        // differences cancel: +10 and -10 in one row count as 0. An error of 0 therefore does not
        // prove that two blocks are equal, except for a side of 1.
        for (int x = 0; x < S; x++)
            for (int c = 0; c < 4; c++)
                d[c] += a[(y * S + x) * 4 + c] - b[(y * S + x) * 4 + c];
        e += std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2]) + std::abs(d[3]);
    }
    return e;
}

// Each block labelled with its nearest entry, the lowest on ties.
template <int S> void kq_bitmapvq_assign(uint8_t *blocks, int nb, const uint8_t *entries, int n)
{
    for (int i = 0; i < nb; i++) {
        uint8_t *block = blocks + static_cast<int64_t>(i) * kq_bitmap_vqcellsize;
        int best = 0;
        int beste = kq_bitmapvq_error<S>(block, entries);
        // An exact match ends the search, as nothing can beat it. The strict comparison below
        // keeps the earlier entry on a tie.
        for (int j = 1; j < n && beste != 0; j++) {
            int e = kq_bitmapvq_error<S>(block, entries + static_cast<int64_t>(j) * kq_bitmap_vqcellsize);
            if (e < beste) {
                beste = e;
                best = j;
            }
        }
        kq_bitmapvq_setindex(block, best);
    }
}

// Picks start entries from the blocks, labels the blocks, moves each entry to the mean of its
// blocks and labels again. Needs at least one block and one entry. The index field of a block
// serves twice: it holds the smallest error so far during the picking, and the entry number
// afterwards.
template <int S> void kq_bitmapvq_train(uint8_t *blocks, int nb, uint8_t *entries, int n)
{
    constexpr int pixelbytes = S * S * 4;
    auto blockat = [&](int i) { return blocks + static_cast<int64_t>(i) * kq_bitmap_vqcellsize; };
    auto entryat = [&](int j) { return entries + static_cast<int64_t>(j) * kq_bitmap_vqcellsize; };
    // The first block seeds the codebook, so the result depends on the order of the blocks.
    std::memcpy(entryat(0), blockat(0), kq_bitmap_vqpixelsize);
    for (int i = 0; i < nb; i++)
        kq_bitmapvq_setindex(blockat(i), kq_bitmapvq_error<S>(blockat(i), entryat(0)));
    // Farthest first: each round lowers the kept errors against the entry
    // added last and takes the first block of the largest one.
    for (int j = 1; j < n; j++) {
        const uint8_t *last = entryat(j - 1);
        int pick = -1;
        int picke = 0;
        for (int i = 0; i < nb; i++) {
            uint8_t *block = blockat(i);
            int e = kq_bitmapvq_getindex(block);
            // A block whose error is already 0 cannot improve, so the comparison is skipped.
            if (e != 0) {
                int d = kq_bitmapvq_error<S>(block, last);
                if (d < e) {
                    e = d;
                    kq_bitmapvq_setindex(block, e);
                }
            }
            // For one-pixel values 0, 10 and 200 in a single channel, entry 0 is 0 and the errors
            // are 0, 10 and 200, so 200 is taken next. The errors then become 0, 10 and 0, and 10
            // follows.
            if (e > picke) {
                picke = e;
                pick = i;
            }
        }
        // All blocks are matched with error 0, so the remaining entries are left as they were.
        if (pick < 0)
            break;
        std::memcpy(entryat(j), blockat(pick), kq_bitmap_vqpixelsize);
    }
    // Overwrites the kept errors with labels, so it can only run once the picking is over.
    kq_bitmapvq_assign<S>(blocks, nb, entries, n);
    // One update: each used entry becomes the mean of its blocks, rounded down.
    std::vector<int64_t> sums(static_cast<size_t>(n) * pixelbytes, 0);
    std::vector<int64_t> counts(static_cast<size_t>(n), 0);
    for (int i = 0; i < nb; i++) {
        const uint8_t *block = blockat(i);
        int32_t label = kq_bitmapvq_getindex(block);
        counts[static_cast<size_t>(label)]++;
        int64_t *sum = sums.data() + static_cast<size_t>(label) * pixelbytes;
        for (int k = 0; k < pixelbytes; k++)
            sum[k] += block[k];
    }
    for (int j = 0; j < n; j++) {
        // An entry without blocks has no mean. Skipping it keeps its pixels and avoids a division
        // by zero.
        if (counts[static_cast<size_t>(j)] == 0)
            continue;
        const int64_t *sum = sums.data() + static_cast<size_t>(j) * pixelbytes;
        uint8_t *entry = entryat(j);
        for (int k = 0; k < pixelbytes; k++)
            entry[k] = static_cast<uint8_t>(sum[k] / counts[static_cast<size_t>(j)]);
    }
    // The entries have moved, so the earlier labels may no longer name the nearest one. The
    // entries themselves are not changed again.
    kq_bitmapvq_assign<S>(blocks, nb, entries, n);
}

// One-pixel blocks (the palette training) with the channels in separate
// arrays, so that the scans over all blocks and over all entries
// vectorise: the steps and the results of the general trainer. An error
// is at most 4 * 255, so it fits 16 bits.

struct kq_tvqpixels {
    std::vector<int16_t> c[4];
    explicit kq_tvqpixels(size_t n)
    {
        for (auto &v : c)
            v.assign(n, 0);
    }
};

// Error and entry packed in one P: the smallest is the lowest entry of
// the smallest error (32 bits while the entries fit 16).
template <typename P>
void kq_bitmapvq_assignpixels(const kq_tvqpixels &p, int nb, const kq_tvqpixels &e, int n, std::vector<int32_t> &label)
{
    // The error sits above the entry number. Error 5 at entry 3 packs to 327683 and at entry 7 to
    // 327687, so the minimum picks entry 3. With 16 bits the largest error, 1020, still fits a
    // positive 32-bit value.
    constexpr int shift = sizeof(P) == 4 ? 16 : 32;
    const int16_t *ea = e.c[0].data(), *er = e.c[1].data(), *eg = e.c[2].data(), *eb = e.c[3].data();
    for (int i = 0; i < nb; i++) {
        const int32_t a = p.c[0][static_cast<size_t>(i)], r = p.c[1][static_cast<size_t>(i)];
        const int32_t g = p.c[2][static_cast<size_t>(i)], b = p.c[3][static_cast<size_t>(i)];
        P best = std::numeric_limits<P>::max();
        for (int k = 0; k < n; k++) {
            P d = std::abs(ea[k] - a) + std::abs(er[k] - r) + std::abs(eg[k] - g) + std::abs(eb[k] - b);
            P packed = (d << shift) | k;
            best = packed < best ? packed : best;
        }
        // The mask drops the error and leaves the entry number.
        label[static_cast<size_t>(i)] = static_cast<int32_t>(best & ((P{1} << shift) - 1));
    }
}

// Copies the blocks into channel arrays, trains there, and writes entries and labels back to the
// cells at the end. Needs at least one block and one entry.
void kq_bitmapvq_trainpixels(uint8_t *blocks, int nb, uint8_t *entries, int n)
{
    kq_tvqpixels p(static_cast<size_t>(nb));
    kq_tvqpixels e(static_cast<size_t>(n));
    for (int i = 0; i < nb; i++)
        for (int c = 0; c < 4; c++)
            p.c[c][static_cast<size_t>(i)] = blocks[static_cast<int64_t>(i) * kq_bitmap_vqcellsize + c];
    auto setentry = [&](int j, int i) {
        for (int c = 0; c < 4; c++)
            e.c[c][static_cast<size_t>(j)] = p.c[c][static_cast<size_t>(i)];
    };
    setentry(0, 0);
    // The start value is above the largest possible error of 1020, so the first pass replaces all
    // of them with real errors.
    std::vector<int16_t> error(static_cast<size_t>(nb), INT16_MAX);
    const int16_t *pa = p.c[0].data(), *pr = p.c[1].data(), *pg = p.c[2].data(), *pb = p.c[3].data();
    int16_t *err = error.data();
    // Each block keeps its smallest error against the entries so far; the
    // largest of them, the first such block, becomes the next entry.
    auto lower = [&](int last) {
        const int16_t la = e.c[0][static_cast<size_t>(last)], lr = e.c[1][static_cast<size_t>(last)];
        const int16_t lg = e.c[2][static_cast<size_t>(last)], lb = e.c[3][static_cast<size_t>(last)];
        int16_t top = 0;
        for (int i = 0; i < nb; i++) {
            auto d = static_cast<int16_t>(std::abs(pa[i] - la) + std::abs(pr[i] - lr) + std::abs(pg[i] - lg) +
                                          std::abs(pb[i] - lb));
            int16_t kept = d < err[i] ? d : err[i];
            err[i] = kept;
            top = kept > top ? kept : top;
        }
        return top;
    };
    int16_t top = lower(0);
    // A largest error of 0 means every block already has an exact entry; entries not reached keep
    // the zeros they were created with.
    for (int j = 1; j < n && top != 0; j++) {
        int pick = 0;
        // Ends without a bounds check because top was taken from this same array.
        while (err[pick] != top)
            pick++;
        setentry(j, pick);
        // After the last entry has been chosen there is no further pick, so the pass over the
        // blocks is saved.
        if (j + 1 < n)
            top = lower(j);
    }
    std::vector<int32_t> label(static_cast<size_t>(nb));
    // Up to 65536 entries the largest number is 65535 and fits the 16 low bits; beyond that the
    // 64-bit form is needed.
    auto assign = n <= 65536 ? kq_bitmapvq_assignpixels<int32_t> : kq_bitmapvq_assignpixels<int64_t>;
    assign(p, nb, e, n, label);
    std::vector<int64_t> sums(static_cast<size_t>(n) * 4, 0);
    std::vector<int64_t> counts(static_cast<size_t>(n), 0);
    for (int i = 0; i < nb; i++) {
        auto l = static_cast<size_t>(label[static_cast<size_t>(i)]);
        counts[l]++;
        for (int c = 0; c < 4; c++)
            sums[l * 4 + static_cast<size_t>(c)] += p.c[c][static_cast<size_t>(i)];
    }
    for (size_t j = 0; j < static_cast<size_t>(n); j++)
        if (counts[j] != 0)
            for (int c = 0; c < 4; c++)
                e.c[c][j] = static_cast<int16_t>(sums[j * 4 + static_cast<size_t>(c)] / counts[j]);
    assign(p, nb, e, n, label);
    for (int j = 0; j < n; j++)
        for (int c = 0; c < 4; c++)
            entries[static_cast<int64_t>(j) * kq_bitmap_vqcellsize + c] =
                static_cast<uint8_t>(e.c[c][static_cast<size_t>(j)]);
    for (int i = 0; i < nb; i++)
        kq_bitmapvq_setindex(blocks + static_cast<int64_t>(i) * kq_bitmap_vqcellsize, label[static_cast<size_t>(i)]);
}

// Block side of a type: 2 for type 6, 4 for type 7. The 0 for other types is what the public
// functions test to refuse them.
int kq_bitmapvq_side(int type)
{
    return type == 6 ? 2 : (type == 7 ? 4 : 0);
}

// Blocks across and down; none for a picture without pixels.
void kq_bitmapvq_blocks(const kq_tbitmap *b, int s, int *bx, int *by)
{
    // Sizes are rounded up, so a width of 5 with side 2 gives 3 blocks and the last one reaches
    // past the picture's edge.
    bool empty = b->sizex <= 0 || b->sizey <= 0;
    *bx = empty ? 0 : (b->sizex + s - 1) / s;
    *by = empty ? 0 : (b->sizey + s - 1) / s;
}

// Packs a, r, g, b bytes into 4 bits each with alpha, or into 5, 6 and 5 bits of colour without.
// The colour 200, 100, 50 becomes 0xCB26.
int kq_bitmapvq_word(const uint8_t *p, bool alpha)
{
    if (alpha)
        return ((p[0] & 0xf0) << 8) | ((p[1] & 0xf0) << 4) | (p[2] & 0xf0) | (p[3] >> 4);
    return ((p[1] & 0xf8) << 8) | ((p[2] & 0xfc) << 3) | (p[3] >> 3);
}

// Undoes the packing without refilling the lost low bits: 0xCB26 gives 200, 100, 48. The alpha
// flag must be the one used for packing, as the word does not tell.
void kq_bitmapvq_unword(int w, bool alpha, uint8_t *p)
{
    if (alpha) {
        int a = (w >> 8) & 0xf0;
        // Alpha above 0x80 gets its low bits filled, so that the top value 0xf0 becomes a full
        // 255. 0x80 itself stays 128.
        p[0] = static_cast<uint8_t>(a > 0x80 ? a + 15 : a);
        p[1] = static_cast<uint8_t>((w >> 4) & 0xf0);
        p[2] = static_cast<uint8_t>(w & 0xf0);
        p[3] = static_cast<uint8_t>((w << 4) & 0xf0);
    } else {
        p[0] = 255;
        p[1] = static_cast<uint8_t>((w >> 8) & 0xf8);
        p[2] = static_cast<uint8_t>((w >> 3) & 0xfc);
        p[3] = static_cast<uint8_t>((w << 3) & 0xf8);
    }
}

} // namespace

kq_tbitmapvqtable *kq_bitmap_newvqtable(int side)
{
    // Other sides fall back to 2, so callers must not assume that the table has the side they
    // asked for.
    if (side != 1 && side != 2 && side != 4)
        side = 2;
    auto *t = static_cast<kq_tbitmapvqtable *>(
        kq_mem_clearallocdebug(sizeof(kq_tbitmapvqtable), kq_bitmapvq_source, __LINE__));
    t->side = side;
    t->cells = kq_xarray_newfastarraydebug(kq_bitmap_vqcellsize, kq_bitmapvq_source, __LINE__);
    return t;
}

void kq_bitmap_freevqtable(kq_tbitmapvqtable *table)
{
    if (table == nullptr)
        return;
    // The cells are freed first, since their pointer is stored in the table.
    kq_xarray_freedebug(table->cells, kq_bitmapvq_source, __LINE__);
    kq_mem_deallocdebug(table, kq_bitmapvq_source, __LINE__);
}

uint8_t *kq_bitmap_addvqblock(kq_tbitmapvqtable *table, int count)
{
    if (table == nullptr || count <= 0)
        return nullptr;
    return static_cast<uint8_t *>(kq_xarray_insertblockdebug(table->cells, kq_xarray_getnbcell(table->cells),
                                                             count, kq_bitmapvq_source, __LINE__));
}

int kq_bitmap_getvqnbblock(kq_tbitmapvqtable *table)
{
    return table != nullptr ? kq_xarray_getnbcell(table->cells) : 0;
}

void kq_bitmap_setvqcolor(kq_tbitmapvqtable *table, int block, int x, int y, int a, int r, int g, int b)
{
    uint8_t *cell = kq_bitmapvq_cell(table, block);
    // Positions outside the block are ignored; without the test they would write into neighbouring
    // pixels or the index.
    if (cell == nullptr || x < 0 || y < 0 || x >= table->side || y >= table->side)
        return;
    uint8_t *p = cell + (y * table->side + x) * 4;
    p[0] = static_cast<uint8_t>(a);
    p[1] = static_cast<uint8_t>(r);
    p[2] = static_cast<uint8_t>(g);
    p[3] = static_cast<uint8_t>(b);
}

// A missing block or a position outside it reads as four zeros, and any output the caller does not
// want may be null.
void kq_bitmap_getvqcolor(kq_tbitmapvqtable *table, int block, int x, int y, int *a, int *r, int *g, int *b)
{
    uint8_t *cell = kq_bitmapvq_cell(table, block);
    int v[4] = {0, 0, 0, 0};
    if (cell != nullptr && x >= 0 && y >= 0 && x < table->side && y < table->side)
        for (int c = 0; c < 4; c++)
            v[c] = cell[(y * table->side + x) * 4 + c];
    int *out[4] = {a, r, g, b};
    for (int c = 0; c < 4; c++)
        if (out[c] != nullptr)
            *out[c] = v[c];
}

// Gives the entry number once the table has been through kq_bitmap_generatevq, and 0 for a missing
// block.
int kq_bitmap_getvqindex(kq_tbitmapvqtable *table, int block)
{
    uint8_t *cell = kq_bitmapvq_cell(table, block);
    return cell != nullptr ? kq_bitmapvq_getindex(cell) : 0;
}

int kq_bitmap_generatevqgeterror(const uint8_t *a, const uint8_t *b, int side)
{
    switch (side) {
    case 1: return kq_bitmapvq_error<1>(a, b);
    case 4: return kq_bitmapvq_error<4>(a, b);
    default: return kq_bitmapvq_error<2>(a, b);
    }
}

// Replaces the codebook with n entries and labels the blocks with them. The two must be different
// tables, since the codebook is emptied, and should share one side: only the side of the blocks is
// used here. Without blocks the old codebook is kept.
void kq_bitmap_generatevq(kq_tbitmapvqtable *blocks, kq_tbitmapvqtable *codebook, int n)
{
    if (blocks == nullptr || codebook == nullptr || n < 1)
        return;
    int nb = kq_xarray_getnbcell(blocks->cells);
    if (nb <= 0)
        return;
    kq_xarray_deletealldebug(codebook->cells, kq_bitmapvq_source, __LINE__);
    if (kq_bitmap_addvqblock(codebook, n) == nullptr)
        return;
    // The cell pointers are fetched after the insertion, so that they refer to the codebook as
    // filled.
    uint8_t *b = kq_bitmapvq_cells(blocks);
    uint8_t *e = kq_bitmapvq_cells(codebook);
    switch (blocks->side) {
    case 1: kq_bitmapvq_trainpixels(b, nb, e, n); break;
    case 4: kq_bitmapvq_train<4>(b, nb, e, n); break;
    default: kq_bitmapvq_train<2>(b, nb, e, n); break;
    }
}

int kq_bitmap_getvqsize(kq_tbitmap *bitmap, int type)
{
    int s = kq_bitmapvq_side(type);
    if (bitmap == nullptr || s == 0)
        return 0;
    int bx, by;
    kq_bitmapvq_blocks(bitmap, s, &bx, &by);
    // One byte per block plus 256 entries of two bytes per pixel. A 5 x 5 picture of type 6 has 9
    // blocks and needs 9 + 2048 = 2057 bytes.
    return bx * by + kq_bitmapvq_nbentry * s * s * 2;
}

// The buffer must have room for kq_bitmap_getvqsize bytes, as no length is passed. Returns that
// size, or 0 when the call is refused.
int kq_bitmap_converttovq(kq_tbitmap *bitmap, uint8_t *buffer, int type)
{
    int s = kq_bitmapvq_side(type);
    if (bitmap == nullptr || buffer == nullptr || s == 0)
        return 0;
    bool alpha = kq_bitmap_isalphapresent(bitmap) != 0;
    int bx, by;
    kq_bitmapvq_blocks(bitmap, s, &bx, &by);
    kq_tbitmapvqtable *list = kq_bitmap_newvqtable(s);
    kq_tbitmapvqtable *codebook = kq_bitmap_newvqtable(s);
    kq_bitmap_addvqblock(list, bx * by);
    for (int j = 0; j < by; j++)
        for (int i = 0; i < bx; i++)
            for (int y = 0; y < s; y++)
                for (int x = 0; x < s; x++) {
                    // Starting at zero gives defined values to any pixel of an edge block that is
                    // not filled in by the read.
                    int a = 0, r = 0, g = 0, b = 0;
                    kq_bitmap_getpixel(bitmap, i * s + x, j * s + y, &a, &r, &g, &b);
                    kq_bitmap_setvqcolor(list, j * bx + i, x, y, a, r, g, b);
                }
    kq_bitmap_generatevq(list, codebook, kq_bitmapvq_nbentry);
    uint8_t *out = buffer;
    for (int e = 0; e < kq_bitmapvq_nbentry; e++) {
        const uint8_t *cell = kq_bitmapvq_cell(codebook, e);
        for (int k = 0; k < s * s; k++) {
            // An absent entry is written as zero words, which keeps the codebook at its full
            // length and the indices at a fixed offset.
            int w = cell != nullptr ? kq_bitmapvq_word(cell + k * 4, alpha) : 0;
            *out++ = static_cast<uint8_t>(w >> 8);
            *out++ = static_cast<uint8_t>(w);
        }
    }
    for (int k = 0; k < bx * by; k++)
        *out++ = static_cast<uint8_t>(kq_bitmap_getvqindex(list, k));
    kq_bitmap_freevqtable(list);
    kq_bitmap_freevqtable(codebook);
    return kq_bitmap_getvqsize(bitmap, type);
}

void kq_bitmap_convertfromvq(kq_tbitmap *bitmap, const uint8_t *data, int type)
{
    int s = kq_bitmapvq_side(type);
    if (bitmap == nullptr || data == nullptr || s == 0)
        return;
    // The data does not record its word format, so the bitmap must be 32 bits deep exactly when
    // the picture was packed with alpha.
    bool alpha = bitmap->bitpixel == 32;
    // Sized for the larger block; with side 2 the first 16 bytes of each entry are used. An index
    // byte cannot exceed the 256 entries.
    uint8_t entries[kq_bitmapvq_nbentry][kq_bitmapvq_maxside * kq_bitmapvq_maxside * 4];
    const uint8_t *in = data;
    for (auto &entry : entries)
        for (int k = 0; k < s * s; k++, in += 2)
            kq_bitmapvq_unword((in[0] << 8) | in[1], alpha, entry + k * 4);
    int bx, by;
    kq_bitmapvq_blocks(bitmap, s, &bx, &by);
    // Reads the indices in the order they were written, row by row, directly behind the codebook.
    for (int j = 0; j < by; j++)
        for (int i = 0; i < bx; i++)
            kq_bitmap_putblock(bitmap, i * s, j * s, s, s, entries[*in++], s);
}
