#include "kq_crunch.h"
#include "kq_crunch_local.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include <emmintrin.h>

#include "kq_driver.h"
#include "kq_dsp.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"

namespace {

constexpr int kq_crunch_margin = 65536;
constexpr uint8_t kq_crunch_marker = 0xFF;
constexpr int kq_crunch_indexbits = 9;
constexpr int kq_crunch_countbits = 8;
constexpr int kq_crunch_sizebytes = 4;
constexpr int kq_crunch_maxlevel = 6;

// Run-length tokens.
constexpr int kq_crunch_rlemax = 128;
constexpr int kq_crunch_rleliteral = 0x80;

// LZSS tokens and window.
constexpr int kq_crunch_window = 65536;
constexpr int kq_crunch_matchmax = 64;
constexpr int kq_crunch_literalmax = 128;
constexpr int kq_crunch_shortmax = 256;
constexpr int kq_crunch_longtoken = 0x80;
constexpr int kq_crunch_shorttoken = 0xC0;
constexpr int kq_crunch_lengthmask = 0x3F;
constexpr int kq_crunch_nbpair = 65536;

// 2n + 65536 without signed overflow for any n.
size_t kq_crunch_getsizet(int n)
{
    return 2u * static_cast<size_t>(n > 0 ? n : 0) + kq_crunch_margin;
}

uint32_t kq_crunch_readle32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void kq_crunch_writele32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// ---- bounded input ----

// Everything the decoders read comes through here: left is what the
// caller knows of the source (SIZE_MAX for the trusting public forms).
struct kq_tcrunchin {
    const uint8_t *p;
    size_t left;
    int bit = 7; // next bit of *p; 7 = at a byte boundary
    bool bad = false;
    bool trusted = false; // left is no real bound: read no byte ahead


    int byte()
    {
        if (left == 0) {
            bad = true;
            return -1;
        }
        left--;
        return *p++;
    }
    bool bytes(uint8_t *out, size_t count)
    {
        if (count > left) {
            bad = true;
            return false;
        }
        std::memmove(out, p, count);
        p += count;
        left -= count;
        return true;
    }
    int readbit()
    {
        if (bit == 7 && left == 0) {
            bad = true;
            return 0;
        }
        int b = (*p >> bit) & 1;
        if (--bit < 0) {
            p++;
            left--;
            bit = 7;
        }
        return b;
    }
    uint32_t readbits(int width)
    {
        // A tree is hundreds of fields: with eight bytes known to be there,
        // one load takes a field whatever the bit it starts at.
        if (!trusted && left >= sizeof(uint64_t) && width > 0 && width <= 32) {
            uint64_t word;
            std::memcpy(&word, p, sizeof(word));
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            const int used = 7 - bit;
            const auto v = static_cast<uint32_t>((word << used) >> (64 - width));
            skipbits(used + width);
            return v;
        }
        uint32_t v = 0;
        for (int i = 0; i < width; i++)
            v = v << 1 | static_cast<uint32_t>(readbit());
        return v;
    }
    // From the start of the current byte to bit count of the stream, all
    // of it known to be there.
    void skipbits(int count)
    {
        p += count >> 3;
        left -= static_cast<size_t>(count >> 3);
        bit = 7 - (count & 7);
    }
    // A partly read byte counts as a whole one.
    void endbits()
    {
        if (bit != 7) {
            p++;
            left--;
            bit = 7;
        }
    }
};

// Children of the inner nodes, as the decoders walk them, and the walk
// from the root over the next lookbits bits looked up at once: the node
// reached and the bits used (fewer when a leaf comes first).
constexpr int kq_crunch_lookbits = 11;
constexpr int kq_crunch_lookentries = 1 << kq_crunch_lookbits;
constexpr int kq_crunch_peekentries = (1 << 9) - 2;
struct kq_tcrunchcodetable {
    int16_t child[kq_crunch_nbnode][2];
    int root;
    int16_t looknode[kq_crunch_lookentries];
    uint8_t looklength[kq_crunch_lookentries];
    int16_t peeknode[kq_crunch_peekentries];
    uint8_t peeklength[kq_crunch_peekentries];
};

// The same over the bits left in the current byte, for a stream of unknown
// end: for a bits left holding v, entry (1 << a) - 2 + v. It never reads
// past the byte that the next bit is in.
void kq_crunch_setpeek(kq_tcrunchcodetable &table)
{
    for (int a = 1; a <= 8; a++) {
        for (int v = 0; v < (1 << a); v++) {
            int node = table.root;
            int t = 0;
            while (node >= kq_crunch_nbleaf && t < a) {
                node = table.child[node][(v >> (a - 1 - t)) & 1];
                t++;
            }
            table.peeknode[(1 << a) - 2 + v] = static_cast<int16_t>(node);
            table.peeklength[(1 << a) - 2 + v] = static_cast<uint8_t>(t);
        }
    }
}

// Only for a tree whose children all precede their parent; nodes shared by
// several parents are walked once per path, at most lookbits deep.
void kq_crunch_setlookup(kq_tcrunchcodetable &table)
{
    struct kq_tcrunchstep {
        int node, depth, prefix;
    };
    kq_tcrunchstep todo[kq_crunch_lookbits + 2];
    int count = 0;
    todo[count++] = {table.root, 0, 0};
    while (count > 0) {
        kq_tcrunchstep t = todo[--count];
        if (t.node < kq_crunch_nbleaf || t.depth == kq_crunch_lookbits) {
            int spread = kq_crunch_lookbits - t.depth;
            for (int i = t.prefix << spread; i < (t.prefix + 1) << spread; i++) {
                table.looknode[i] = static_cast<int16_t>(t.node);
                table.looklength[i] = static_cast<uint8_t>(t.depth);
            }
            continue;
        }
        todo[count++] = {table.child[t.node][1], t.depth + 1, t.prefix << 1 | 1};
        todo[count++] = {table.child[t.node][0], t.depth + 1, t.prefix << 1};
    }
}

// Symbols straight from the bytes (levels 1 and 3).
struct kq_tcrunchbytes {
    kq_tcrunchin &in;
    int next() { return in.byte(); }
    bool take(uint8_t *out, int count) { return in.bytes(out, static_cast<size_t>(count)); }
};

// Symbols decoded from Huffman codes (levels 2, 4 and 5).
struct kq_tcrunchcodes {
    kq_tcrunchin &in;
    const kq_tcrunchcodetable &table;
    int next()
    {
        int node = table.root;
        // Eight bytes ahead hold the looked-up bits whatever the offset;
        // with no end known, the current byte's bits at once; near a known
        // end, the walk below reads them one by one to the same node.
        if (!in.trusted && in.left >= sizeof(uint64_t)) {
            uint64_t word;
            std::memcpy(&word, in.p, sizeof(word));
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            int used = 7 - in.bit;
            auto look = static_cast<uint32_t>((word << used) >> (64 - kq_crunch_lookbits));
            node = table.looknode[look];
            in.skipbits(used + table.looklength[look]);
        } else if (in.trusted) {
            int left = in.bit + 1;
            int entry = (1 << left) - 2 + (in.p[0] & ((1 << left) - 1));
            node = table.peeknode[entry];
            in.skipbits(8 - left + table.peeklength[entry]);
        }
        while (node >= kq_crunch_nbleaf) {
            int b = in.readbit();
            if (in.bad)
                return -1;
            node = table.child[node][b];
        }
        return node;
    }
    bool take(uint8_t *out, int count)
    {
        for (int i = 0; i < count; i++) {
            int s = next();
            if (s < 0)
                return false;
            out[i] = static_cast<uint8_t>(s);
        }
        return true;
    }
};

bool kq_crunch_zerorest(uint8_t *dst, int p, int n)
{
    if (p >= n)
        return true;
    kq_dsp_fill(dst + p, 0, n - p);
    return false;
}

// The tokens of a bounded byte stream while a whole token's bytes, with
// room for the longest, are there in the source and in dst: each copies or
// fills the longest length at once (what lies past its own length is
// written again by the next tokens, or cleared when the stream ends short).
int kq_crunch_rlefast(kq_tcrunchin &in, uint8_t *dst, int n)
{
    const uint8_t *q = in.p;
    size_t left = in.left;
    int p = 0;
    while (left > kq_crunch_rlemax && n - p >= kq_crunch_rlemax) {
        const int c = q[0];
        if (c & kq_crunch_rleliteral) {
            const int k = (c & 0x7F) + 1;
            std::memcpy(dst + p, q + 1, kq_crunch_rlemax);
            q += 1 + k;
            left -= static_cast<size_t>(1 + k);
            p += k;
        } else {
            std::memset(dst + p, q[1], kq_crunch_rlemax);
            q += 2;
            left -= 2;
            p += c + 1;
        }
    }
    in.p = q;
    in.left = left;
    return p;
}

template <typename S> bool kq_crunch_rledecode(S &s, uint8_t *dst, int n)
{
    int p = 0;
    if constexpr (std::is_same_v<S, kq_tcrunchbytes>) {
        if (!s.in.trusted)
            p = kq_crunch_rlefast(s.in, dst, n);
    }
    while (p < n) {
        int c = s.next();
        if (c < 0)
            break;
        if (c & kq_crunch_rleliteral) {
            int k = (c & 0x7F) + 1 < n - p ? (c & 0x7F) + 1 : n - p;
            if (!s.take(dst + p, k))
                break;
            p += k;
        } else {
            int v = s.next();
            if (v < 0)
                break;
            int k = c + 1 < n - p ? c + 1 : n - p;
            kq_dsp_fill(dst + p, v, k);
            p += k;
        }
    }
    return kq_crunch_zerorest(dst, p, n);
}

// k bytes from d back; eight at a time when the pieces cannot overlap. A
// nearer source repeats with period d: one byte back is a fill, and past
// the first multiple of d of eight bytes or more, the bytes that far back
// are already written and do not overlap the next eight.
void kq_crunch_copymatch(uint8_t *out, size_t d, int k)
{
    const uint8_t *from = out - d;
    int t = 0;
    if (d == 1 && k > 0) {
        std::memset(out, *from, static_cast<size_t>(k));
        return;
    }
    size_t period = d;
    if (d < sizeof(uint64_t)) {
        period = (sizeof(uint64_t) + d - 1) / d * d;
        for (; t < k && static_cast<size_t>(t) < period; t++)
            out[t] = from[t];
        from = out - period;
    }
    for (; t + 8 <= k; t += 8)
        std::memcpy(out + t, from + t, sizeof(uint64_t));
    for (; t < k; t++)
        out[t] = from[t];
}

// The LZSS tokens of a bounded byte stream while a whole token's bytes,
// with room for the longest literal run, are there in the source and in
// dst, as kq_crunch_rlefast does; a match from sixteen bytes back or more
// copies sixteen at a time. A distance the history cannot give is left to
// the token loop, which refuses it.
int kq_crunch_lzssfast(kq_tcrunchin &in, uint8_t *dst, int n, size_t history)
{
    const uint8_t *q = in.p;
    size_t left = in.left;
    int p = 0;
    while (left > kq_crunch_literalmax + 2 && n - p >= kq_crunch_literalmax) {
        const int c = q[0];
        if (c < kq_crunch_longtoken) {
            const int k = c + 1;
            std::memcpy(dst + p, q + 1, kq_crunch_literalmax);
            q += 1 + k;
            left -= static_cast<size_t>(1 + k);
            p += k;
            continue;
        }
        const bool near = c >= kq_crunch_shorttoken;
        const size_t d = near ? static_cast<size_t>(q[1]) + 1 : static_cast<size_t>(q[1]) * 256 + q[2] + 1;
        if (d > static_cast<size_t>(p) && d - static_cast<size_t>(p) > history)
            break;
        const int k = (c & kq_crunch_lengthmask) + 1;
        uint8_t *out = dst + p;
        if (d >= 16)
            for (int t = 0; t < k; t += 16)
                std::memcpy(out + t, out + t - d, 16);
        else
            kq_crunch_copymatch(out, d, k);
        q += near ? 2 : 3;
        left -= near ? 2 : 3;
        p += k;
    }
    in.p = q;
    in.left = left;
    return p;
}

// history: valid bytes in front of dst that a distance may reach.
template <typename S> bool kq_crunch_lzssdecode(S &s, uint8_t *dst, int n, size_t history)
{
    int p = 0;
    if constexpr (std::is_same_v<S, kq_tcrunchbytes>) {
        if (!s.in.trusted)
            p = kq_crunch_lzssfast(s.in, dst, n, history);
    }
    while (p < n) {
        int c = s.next();
        if (c < 0)
            break;
        if (c < kq_crunch_longtoken) {
            int k = c + 1 < n - p ? c + 1 : n - p;
            if (!s.take(dst + p, k))
                break;
            p += k;
            continue;
        }
        size_t d;
        if (c >= kq_crunch_shorttoken) {
            int x = s.next();
            if (x < 0)
                break;
            d = static_cast<size_t>(x) + 1;
        } else {
            int hi = s.next();
            int lo = hi < 0 ? -1 : s.next();
            if (lo < 0)
                break;
            d = static_cast<size_t>(hi) * 256 + static_cast<size_t>(lo) + 1;
        }
        if (d > static_cast<size_t>(p) && d - static_cast<size_t>(p) > history)
            break;
        int len = (c & kq_crunch_lengthmask) + 1;
        int k = len < n - p ? len : n - p;
        kq_crunch_copymatch(dst + p, d, k);
        p += k;
    }
    return kq_crunch_zerorest(dst, p, n);
}

// ---- Huffman tree ----

kq_tcrunchtree *kq_crunch_newtree()
{
    auto *tree = static_cast<kq_tcrunchtree *>(kq_scratchbuffer_alloc(static_cast<int>(sizeof(kq_tcrunchtree))));
    tree->nbnode = kq_crunch_nbleaf;
    tree->node = static_cast<kq_tcrunchnode *>(
        kq_scratchbuffer_clearalloc(static_cast<int>(sizeof(kq_tcrunchnode)) * kq_crunch_nbnode));
    return tree;
}

void kq_crunch_freetree(kq_tcrunchtree *tree)
{
    kq_scratchbuffer_dealloc(tree->node);
    kq_scratchbuffer_dealloc(tree);
}

int kq_crunch_index(const kq_tcrunchtree *tree, const kq_tcrunchnode *node)
{
    return static_cast<int>(node - tree->node);
}

// The code of a leaf is the branch path from the root: walk up, then turn
// the bits around into words, first branch in the top bit of code[0].
void kq_crunch_setcode(kq_tcrunchnode *leaf)
{
    uint8_t path[kq_crunch_nbnode];
    int depth = 0;
    for (kq_tcrunchnode *n = leaf; n->parent != nullptr && depth < kq_crunch_nbnode; n = n->parent)
        path[depth++] = n->parent->second == n ? 1 : 0;
    std::memset(leaf->code, 0, sizeof(leaf->code));
    leaf->codelength = depth;
    for (int i = 0; i < depth; i++)
        if (path[depth - 1 - i] != 0)
            leaf->code[i / 32] |= 0x80000000u >> (i % 32);
}

// Bits in the order the Huffman streams keep them: most significant bit of
// each byte first, the last byte padded with zeros. Whole 32-bit words go
// out at once.
struct kq_tcrunchbits {
    uint8_t *out;
    uint64_t pending = 0; // the low count bits are still to be written
    int count = 0;
    size_t bytes = 0;

    // The low n bits of v, bit n - 1 first; n is 1 to 32.
    void put(int n, uint32_t v)
    {
        pending = pending << n | (v & (0xFFFFFFFFu >> (32 - n)));
        count += n;
        if (count >= 32) {
            count -= 32;
            uint32_t word = static_cast<uint32_t>(pending >> count);
            out[bytes] = static_cast<uint8_t>(word >> 24);
            out[bytes + 1] = static_cast<uint8_t>(word >> 16);
            out[bytes + 2] = static_cast<uint8_t>(word >> 8);
            out[bytes + 3] = static_cast<uint8_t>(word);
            bytes += 4;
        }
    }
    int stop()
    {
        for (; count >= 8; count -= 8)
            out[bytes++] = static_cast<uint8_t>(pending >> (count - 8));
        if (count > 0)
            out[bytes++] = static_cast<uint8_t>(pending << (8 - count));
        count = 0;
        return static_cast<int>(bytes);
    }
};

void kq_crunch_writecode(kq_tcrunchbits &bits, const kq_tcrunchnode *leaf)
{
    int left = leaf->codelength;
    for (int w = 0; left > 0; w++) {
        int k = left < 32 ? left : 32;
        bits.put(k, leaf->code[w] >> (32 - k));
        left -= k;
    }
}

// Four tables by turns: runs of one byte do not wait on their own counts.
void kq_crunch_countfrequencies(kq_tcrunchtree *tree, const uint8_t *src, int n)
{
    uint32_t count[4][kq_crunch_nbleaf] = {};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        count[0][src[i]]++;
        count[1][src[i + 1]]++;
        count[2][src[i + 2]]++;
        count[3][src[i + 3]]++;
    }
    for (; i < n; i++)
        count[0][src[i]]++;
    for (int k = 0; k < kq_crunch_nbleaf; k++)
        tree->node[k].frequency = static_cast<int32_t>(count[0][k] + count[1][k] + count[2][k] + count[3][k]);
}

int kq_crunch_v1selector(uint32_t f)
{
    return f >= 0x1000000u ? 3 : (f & 0xFF0000u) != 0 ? 2 : (f & 0xFF00u) != 0 ? 1 : 0;
}

void kq_crunch_writev1frequency(kq_tcrunchbits &bits, uint32_t f)
{
    if (f == 0) {
        bits.put(1, 0);
        return;
    }
    int sel = kq_crunch_v1selector(f);
    bits.put(3, static_cast<uint32_t>(4 | sel));
    bits.put(8 * (sel + 1), f);
}

// The tree of src with the code of every leaf that occurs; *root is set.
kq_tcrunchtree *kq_crunch_codetree(const uint8_t *src, int n, int *root)
{
    kq_tcrunchtree *tree = kq_crunch_newtree();
    kq_crunch_countfrequencies(tree, src, n);
    *root = kq_crunch_pack4_buildtree(tree);
    for (int i = 0; i < kq_crunch_nbleaf; i++)
        if (tree->node[i].frequency != 0)
            kq_crunch_setcode(&tree->node[i]);
    return tree;
}

// Bits of the stored tree (current form) or frequencies (v1).
uint64_t kq_crunch_headbits(const kq_tcrunchtree *tree, bool v1)
{
    if (!v1)
        return kq_crunch_indexbits + kq_crunch_countbits +
               2u * kq_crunch_indexbits * static_cast<uint64_t>(tree->nbnode - kq_crunch_nbleaf);
    uint64_t bits = 0;
    for (int i = 0; i < kq_crunch_nbleaf; i++) {
        uint32_t f = static_cast<uint32_t>(tree->node[i].frequency);
        bits += f == 0 ? 1 : 3 + 8 * (kq_crunch_v1selector(f) + 1);
    }
    return bits;
}

// What kq_crunch_huffencode would return for the tree, without writing.
int kq_crunch_treesize(const kq_tcrunchtree *tree)
{
    uint64_t bits = kq_crunch_headbits(tree, false);
    for (int i = 0; i < kq_crunch_nbleaf; i++)
        bits += static_cast<uint64_t>(static_cast<uint32_t>(tree->node[i].frequency)) *
                static_cast<uint64_t>(tree->node[i].codelength);
    return 1 + static_cast<int>((bits + 7) / 8);
}

// Both stored forms: the tree itself (current) or the frequencies (v1).
int kq_crunch_treeencode(const kq_tcrunchtree *tree, int root, const uint8_t *src, int n, uint8_t *dst, bool v1)
{
    int head = 0;
    kq_tcrunchbits bits{dst};
    if (v1) {
        for (int i = 0; i < kq_crunch_nbleaf; i++)
            kq_crunch_writev1frequency(bits, static_cast<uint32_t>(tree->node[i].frequency));
    } else {
        dst[0] = kq_crunch_marker;
        head = 1;
        bits.out = dst + 1;
        bits.put(kq_crunch_indexbits, static_cast<uint32_t>(root));
        bits.put(kq_crunch_countbits, static_cast<uint32_t>(tree->nbnode - kq_crunch_nbleaf));
        for (int i = kq_crunch_nbleaf; i < tree->nbnode; i++) {
            bits.put(kq_crunch_indexbits, static_cast<uint32_t>(tree->node[i].child0));
            bits.put(kq_crunch_indexbits, static_cast<uint32_t>(tree->node[i].child1));
        }
    }
    // Codes up to 32 bits (all but the deepest) go out in one piece.
    uint8_t length[kq_crunch_nbleaf];
    uint32_t code[kq_crunch_nbleaf];
    for (int i = 0; i < kq_crunch_nbleaf; i++) {
        const kq_tcrunchnode &leaf = tree->node[i];
        length[i] = static_cast<uint8_t>(leaf.codelength <= 32 ? leaf.codelength : 0);
        code[i] = leaf.codelength > 0 && leaf.codelength <= 32 ? leaf.code[0] >> (32 - leaf.codelength) : 0;
    }
    for (int i = 0; i < n; i++) {
        int s = src[i];
        if (length[s] != 0)
            bits.put(length[s], code[s]);
        else
            kq_crunch_writecode(bits, &tree->node[s]);
    }
    return head + bits.stop();
}

int kq_crunch_huffencode(const uint8_t *src, int n, uint8_t *dst, bool v1)
{
    int root = 0;
    kq_tcrunchtree *tree = kq_crunch_codetree(src, n, &root);
    int bytes = kq_crunch_treeencode(tree, root, src, n, dst, v1);
    kq_crunch_freetree(tree);
    return bytes;
}

bool kq_crunch_readtree(kq_tcrunchin &in, kq_tcrunchcodetable &table)
{
    int root = static_cast<int>(in.readbits(kq_crunch_indexbits));
    int k = static_cast<int>(in.readbits(kq_crunch_countbits));
    for (int i = 0; i < k && !in.bad; i++) {
        int node = kq_crunch_nbleaf + i;
        int c0 = static_cast<int>(in.readbits(kq_crunch_indexbits));
        int c1 = static_cast<int>(in.readbits(kq_crunch_indexbits));
        // Every writer creates children before their parent; anything else
        // names a node not set up yet or makes a cycle.
        if (c0 >= node || c1 >= node)
            return false;
        table.child[node][0] = static_cast<int16_t>(c0);
        table.child[node][1] = static_cast<int16_t>(c1);
    }
    if (in.bad || root < kq_crunch_nbleaf || root >= kq_crunch_nbleaf + k)
        return false;
    table.root = root;
    return true;
}

bool kq_crunch_readv1tree(kq_tcrunchin &in, kq_tcrunchcodetable &table)
{
    kq_tcrunchtree *tree = kq_crunch_newtree();
    for (int i = 0; i < kq_crunch_nbleaf && !in.bad; i++) {
        uint32_t f = 0;
        if (in.readbit() != 0) {
            int sel = static_cast<int>(in.readbits(2));
            f = in.readbits(8 * (sel + 1));
        }
        tree->node[i].frequency = static_cast<int32_t>(f);
    }
    bool ok = !in.bad;
    if (ok) {
        table.root = kq_crunch_pack4_buildtree(tree);
        for (int i = kq_crunch_nbleaf; i < tree->nbnode; i++) {
            table.child[i][0] = static_cast<int16_t>(tree->node[i].child0);
            table.child[i][1] = static_cast<int16_t>(tree->node[i].child1);
        }
    }
    kq_crunch_freetree(tree);
    return ok;
}

// ---- decoders ----

enum kq_tcrunchdecoder {
    kq_crunch_dec0,
    kq_crunch_dec1,
    kq_crunch_dec2,
    kq_crunch_dec3,
    kq_crunch_dec4,
    kq_crunch_dec5,
    kq_crunch_dec6,
    kq_crunch_dec2v2,
    kq_crunch_dec4v1,
    kq_crunch_dec5v1
};

enum kq_tcrunchresult { kq_crunch_ok, kq_crunch_damaged, kq_crunch_nolevel };

kq_tcrunchresult kq_crunch_decode(int which, kq_tcrunchin &in, uint8_t *dst, int n, size_t history);

kq_tcrunchresult kq_crunch_result(bool ok)
{
    return ok ? kq_crunch_ok : kq_crunch_damaged;
}

kq_tcrunchresult kq_crunch_fail(uint8_t *dst, int n)
{
    kq_crunch_zerorest(dst, 0, n);
    return kq_crunch_damaged;
}

// The tree part of a Huffman stream, in the form its first byte names
// (the marker is consumed) or in the form the caller forces.
bool kq_crunch_readanytree(kq_tcrunchin &in, kq_tcrunchcodetable &table, int form)
{
    if (form == 0) {
        if (in.left == 0) {
            in.bad = true;
            return false;
        }
        form = *in.p == kq_crunch_marker ? 2 : 1;
        if (form == 2)
            in.byte();
    }
    return form == 2 ? kq_crunch_readtree(in, table) : kq_crunch_readv1tree(in, table);
}

// Huffman stages: kind 4 plain, 5 LZSS tokens, 2 run-length tokens.
kq_tcrunchresult kq_crunch_huffdecode(int kind, int form, kq_tcrunchin &in, uint8_t *dst, int n, size_t history)
{
    kq_tcrunchcodetable table;
    if (!kq_crunch_readanytree(in, table, form)) {
        in.endbits();
        return kq_crunch_fail(dst, n);
    }
    kq_crunch_setlookup(table);
    if (in.trusted)
        kq_crunch_setpeek(table);
    kq_tcrunchcodes s{in, table};
    bool ok;
    if (kind == 4) {
        ok = s.take(dst, n);
        if (!ok)
            kq_crunch_zerorest(dst, 0, n);
    } else if (kind == 5)
        ok = kq_crunch_lzssdecode(s, dst, n, history);
    else
        ok = kq_crunch_rledecode(s, dst, n);
    in.endbits();
    return kq_crunch_result(ok);
}

kq_tcrunchresult kq_crunch_decode2(kq_tcrunchin &in, uint8_t *dst, int n)
{
    uint8_t r[kq_crunch_sizebytes];
    if (!in.bytes(r, sizeof(r)))
        return kq_crunch_fail(dst, n);
    if (in.left > 0 && *in.p == kq_crunch_marker) {
        in.byte();
        return kq_crunch_huffdecode(2, 2, in, dst, n, 0);
    }
    // The older form goes through the whole intermediate stream.
    uint32_t rsize = kq_crunch_readle32(r);
    size_t cap = kq_crunch_getsizet(n);
    if (rsize == 0 || rsize > cap || cap > static_cast<size_t>(INT32_MAX))
        return kq_crunch_fail(dst, n);
    auto *tmp = static_cast<uint8_t *>(kq_scratchbuffer_alloc(static_cast<int>(cap)));
    kq_tcrunchresult res = kq_crunch_huffdecode(4, 1, in, tmp, static_cast<int>(rsize), 0);
    if (res == kq_crunch_ok) {
        kq_tcrunchin inner{tmp, rsize};
        kq_tcrunchbytes s{inner};
        res = kq_crunch_result(kq_crunch_rledecode(s, dst, n));
    } else {
        kq_crunch_zerorest(dst, 0, n);
    }
    kq_scratchbuffer_dealloc(tmp);
    return res;
}

kq_tcrunchresult kq_crunch_decode6(kq_tcrunchin &in, uint8_t *dst, int n, size_t history)
{
    int level = in.byte();
    if (level < 0)
        return kq_crunch_fail(dst, n);
    if (level > kq_crunch_maxlevel - 1)
        return kq_crunch_nolevel;
    return kq_crunch_decode(level, in, dst, n, history);
}

// n > 0.
kq_tcrunchresult kq_crunch_decode(int which, kq_tcrunchin &in, uint8_t *dst, int n, size_t history)
{
    switch (which) {
    case kq_crunch_dec0: {
        if (in.bytes(dst, static_cast<size_t>(n)))
            return kq_crunch_ok;
        // A short store keeps what there is.
        int have = static_cast<int>(in.left);
        in.bytes(dst, in.left);
        kq_crunch_zerorest(dst, have, n);
        return kq_crunch_damaged;
    }
    case kq_crunch_dec1: {
        kq_tcrunchbytes s{in};
        return kq_crunch_result(kq_crunch_rledecode(s, dst, n));
    }
    case kq_crunch_dec2:
        return kq_crunch_decode2(in, dst, n);
    case kq_crunch_dec3: {
        // A local reader: the byte stores to dst cannot alias it, so its
        // position stays in registers across the tokens.
        kq_tcrunchin local = in;
        kq_tcrunchbytes s{local};
        kq_tcrunchresult res = kq_crunch_result(kq_crunch_lzssdecode(s, dst, n, history));
        in = local;
        return res;
    }
    case kq_crunch_dec4:
        return kq_crunch_huffdecode(4, 0, in, dst, n, history);
    case kq_crunch_dec5:
        return kq_crunch_huffdecode(5, 0, in, dst, n, history);
    case kq_crunch_dec6:
        return kq_crunch_decode6(in, dst, n, history);
    case kq_crunch_dec2v2:
        return kq_crunch_huffdecode(2, 2, in, dst, n, history);
    case kq_crunch_dec4v1:
        return kq_crunch_huffdecode(4, 1, in, dst, n, history);
    case kq_crunch_dec5v1:
        return kq_crunch_huffdecode(5, 1, in, dst, n, history);
    default:
        return kq_crunch_nolevel;
    }
}

// The public decoders trust the stream and the history in front of the
// destination, as their callers always have.
void kq_crunch_trusted(int which, uint8_t **buffersrc, uint8_t **bufferdst, int n)
{
    if (n <= 0 || buffersrc == nullptr || bufferdst == nullptr || *buffersrc == nullptr || *bufferdst == nullptr)
        return;
    kq_tcrunchin in{*buffersrc, SIZE_MAX};
    in.trusted = true;
    kq_tcrunchresult res = kq_crunch_decode(which, in, *bufferdst, n, SIZE_MAX);
    *buffersrc = const_cast<uint8_t *>(in.p);
    if (res != kq_crunch_nolevel)
        *bufferdst += n;
}

// ---- LZSS search ----

// Leading bytes the fast search's chains are keyed by, longest first. A
// longer key's chains cost more in cache than its shorter walks save.
constexpr int kq_crunch_nbkey = 2;
constexpr int kq_crunch_keylength[kq_crunch_nbkey] = {8, 4};
constexpr int kq_crunch_keysets = 3;

struct kq_tcrunchlzss {
    const uint8_t *b;
    int end;
    int32_t *head; // per byte pair: oldest position still in the window
    int32_t *link; // per position: the next position of the same pair
    // Large inputs: the same answer from shorter walks (see kq_crunch_fastsearch).
    bool fast;
    int hashbits;
    int keybits; // hash bits of the key chains: about two positions of a block a hash
    // Per key and block of a window's positions: the positions' offsets in
    // the block in order of their key hash, ascending within one hash and
    // each hash closed by kq_crunch_keystop, so a chain is read in a row
    // instead of link by link; 16 bits halve what the walks pull into cache.
    // The block's last offset equals the stop: that position is kept apart.
    // A search reaches back into one block at most: two are searched, and a
    // third is sorted meanwhile; block k has set k % 3.
    uint16_t *keypos[kq_crunch_nbkey][kq_crunch_keysets];
    int keylast[kq_crunch_nbkey][kq_crunch_keysets];       // per key and block: its last position's hash, -1 without one
    int32_t *keyfirst[kq_crunch_nbkey][kq_crunch_keysets]; // per hash: index in keypos of its oldest position still in the window
    int32_t *keyfill;        // per hash: counts, then the next free index, while a block is sorted
    uint16_t *keyhash;       // per position of the block sorted: its key hash, counted then placed
    int built;               // blocks below this one are sorted or no longer needed
    int firstblock;          // the first block sorted: the one before the first search's
    int current;             // the block of the latest search
    // With a worker, blocks are sorted one ahead of the searches on another
    // core: sorted counts the blocks done, searching is the block the
    // searches are in (kq_crunch_searchdone once they are over).
    kq_tdriverthread *worker;
    std::atomic<int> sorted;
    std::atomic<int> searching;
    int32_t *last3;    // per 3-byte hash: newest position of the blocks chained so far
    int32_t *prev3;    // per position: the previous one of its 3-byte hash
    int32_t *lastpair; // per byte pair: the same
    int32_t *prevpair; // per position: the previous one of its byte pair
};

// Inputs from this size on take the fast search.
constexpr int kq_crunch_fastsize = 32768;
constexpr int kq_crunch_hashmaxbits = 17;
constexpr int kq_crunch_keymaxbits = 15;
// Inputs from this size on are sorted by a worker, when there is a second core.
constexpr int kq_crunch_workersize = 3 * kq_crunch_window;
constexpr int kq_crunch_searchdone = INT_MAX;
// Key chains are sorted a window's positions at a time.
constexpr int kq_crunch_keyblock = kq_crunch_window;
// Ends each chain in keypos: no lower than any offset, so walks stop on it.
constexpr int kq_crunch_keystop = kq_crunch_keyblock - 1;

int kq_crunch_pair(const uint8_t *b, int i)
{
    return b[i] << 8 | b[i + 1];
}

// Equal leading bytes of a and b, at most most; eight at a time.
int kq_crunch_matchlength(const uint8_t *a, const uint8_t *b, int most)
{
    int k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (k + 8 <= most) {
            uint64_t x, y;
            std::memcpy(&x, a + k, sizeof(x));
            std::memcpy(&y, b + k, sizeof(y));
            if (x != y)
                return k + (std::countr_zero(x ^ y) >> 3);
            k += 8;
        }
    }
    while (k < most && a[k] == b[k])
        k++;
    return k;
}

// The bytes equal to p[0] from p on, at most most (1 or more).
int kq_crunch_runlength(const uint8_t *p, int most)
{
    int k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t v = 0x0101010101010101u * p[0];
        while (k + 8 <= most) {
            uint64_t x;
            std::memcpy(&x, p + k, sizeof(x));
            if (x != v)
                return k + (std::countr_zero(x ^ v) >> 3);
            k += 8;
        }
    }
    while (k < most && p[k] == p[0])
        k++;
    return k;
}

// Longest match at c over the pair's chain, oldest candidate first; the
// later of equal lengths wins, the first to reach 64 ends the walk.
void kq_crunch_search(kq_tcrunchlzss &z, int c, int *length, int *distance)
{
    *length = 0;
    *distance = 0;
    if (c >= z.end - 1)
        return;
    int low = c - kq_crunch_window > 0 ? c - kq_crunch_window : 0;
    int32_t &head = z.head[kq_crunch_pair(z.b, c)];
    while (head >= 0 && head < low)
        head = z.link[head];
    int most = z.end - c < kq_crunch_matchmax ? z.end - c : kq_crunch_matchmax;
    const uint8_t *at = z.b + c;
    int best = 0;
    for (int d = head; d >= 0 && d < c; d = z.link[d]) {
        const uint8_t *from = z.b + d;
        // A candidate that differs at the best length's last byte cannot
        // reach it: skipping it changes nothing.
        if (best > 0 && from[best - 1] != at[best - 1])
            continue;
        int k = kq_crunch_matchlength(from, at, most);
        if (k >= best) {
            best = k;
            *distance = c - d;
        }
        if (k == kq_crunch_matchmax)
            break;
    }
    *length = best;
}

uint32_t kq_crunch_load32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

int kq_crunch_hash(const kq_tcrunchlzss &z, uint32_t key)
{
    return static_cast<int>((key * 2654435761u) >> (32 - z.hashbits));
}

uint64_t kq_crunch_load64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

int kq_crunch_hashkey(const kq_tcrunchlzss &z, int key, int i)
{
    constexpr uint64_t mix = 0x9E3779B97F4A7C15u;
    const uint8_t *p = z.b + i;
    uint64_t v = kq_crunch_keylength[key] == 4 ? kq_crunch_load32(p) : kq_crunch_load64(p);
    return static_cast<int>((v * mix) >> (64 - z.keybits));
}

bool kq_crunch_samekey(const uint8_t *a, const uint8_t *b, int length)
{
    if (length == 4)
        return kq_crunch_load32(a) == kq_crunch_load32(b);
    return kq_crunch_load64(a) == kq_crunch_load64(b);
}

// The walk over the candidates that share the key's leading bytes with c,
// oldest first like the pair chain; 0 when there is none in the window.
// Positions the window has passed are dropped from the front of the chain.
int kq_crunch_walkkey(kq_tcrunchlzss &z, int key, int h, int c, int low, int most, int *distance)
{
    const int length = kq_crunch_keylength[key];
    const uint8_t *at = z.b + c;
    const int block = c / kq_crunch_keyblock;
    // When c's key lies in a run of one byte that ends before the longest
    // match, a candidate whose run is longer matches exactly c's run, and
    // so does each position after it while its run stays longer: they are
    // the chain's next entries, and of equal lengths the walk keeps the last.
    const int runc = kq_crunch_runlength(at, most);
    const bool inrun = runc >= length && runc < most;
    int best = 0;
    // True once a candidate reaches the longest match: the walk ends.
    auto consider = [&](int d) {
        const uint8_t *from = z.b + d;
        if ((best > 0 && from[best - 1] != at[best - 1]) || !kq_crunch_samekey(from, at, length))
            return false;
        int n = length + kq_crunch_matchlength(from + length, at + length, most - length);
        if (n >= best) {
            best = n;
            *distance = c - d;
        }
        return n == kq_crunch_matchmax;
    };
    for (int k = block > 0 ? block - 1 : 0; k <= block; k++) {
        const int lo = k * kq_crunch_keyblock;
        const uint16_t *pos = z.keypos[key][k % kq_crunch_keysets];
        int32_t &first = z.keyfirst[key][k % kq_crunch_keysets][h];
        const int lowoffset = low - lo; // below the stop: low is at most a block behind c
        while (pos[first] < lowoffset)
            first++;
        const int stop = c - lo < kq_crunch_keystop ? c - lo : kq_crunch_keystop;
        for (int i = first; pos[i] < stop; i++) {
            const int d = lo + pos[i];
            if (consider(d))
                return best;
            if (inrun && best == runc && *distance == c - d) {
                // Past c's run by room at most: the positions left in the block.
                const int room = stop - 1 - pos[i];
                const int skip = kq_crunch_runlength(z.b + d, runc + 1 + room) - runc - 1;
                if (skip > 0) {
                    i += skip;
                    *distance = c - (d + skip);
                }
            }
        }
        // The last position of a block, newest of its chain, only before c's own block.
        if (k < block && z.keylast[key][k % kq_crunch_keysets] == h && consider(lo + kq_crunch_keystop))
            return best;
    }
    return best;
}

int kq_crunch_hash3(const kq_tcrunchlzss &z, int i)
{
    return kq_crunch_hash(z, static_cast<uint32_t>(z.b[i]) << 16 | static_cast<uint32_t>(z.b[i + 1]) << 8 | z.b[i + 2]);
}

// Sorts the key chains of the block's positions into its set's tables.
void kq_crunch_sortblock(kq_tcrunchlzss &z, int block)
{
    const int nbhash = 1 << z.keybits;
    const int lo = block * kq_crunch_keyblock;
    int32_t *fill = z.keyfill;
    for (int key = 0; key < kq_crunch_nbkey; key++) {
        // Counting sort by hash: sizes, then starts, then the positions.
        int hi = z.end - kq_crunch_keylength[key] + 1;
        if (hi > lo + kq_crunch_keyblock)
            hi = lo + kq_crunch_keyblock;
        const int set = block % kq_crunch_keysets;
        int32_t *first = z.keyfirst[key][set];
        uint16_t *pos = z.keypos[key][set];
        z.keylast[key][set] = -1;
        if (hi == lo + kq_crunch_keyblock) {
            hi--;
            z.keylast[key][set] = kq_crunch_hashkey(z, key, hi);
        }
        kq_dsp_fill(fill, 0, static_cast<int>(sizeof(int32_t)) * nbhash);
        uint16_t *hash = z.keyhash;
        for (int i = lo; i < hi; i++)
            fill[hash[i - lo] = static_cast<uint16_t>(kq_crunch_hashkey(z, key, i))]++;
        int32_t start = 0;
        for (int h = 0; h < nbhash; h++) {
            first[h] = start;
            start += fill[h];
            pos[start++] = kq_crunch_keystop;
            fill[h] = first[h];
        }
        for (int i = lo; i < hi; i++)
            pos[fill[hash[i - lo]]++] = static_cast<uint16_t>(i - lo);
    }
    // Each position's previous one of its 3-byte hash and of its pair: the
    // newest below a search at c is then c's own entry. Chains start empty
    // at the first block sorted, which is as old as any search reaches.
    int hi = z.end - 1 < lo + kq_crunch_keyblock ? z.end - 1 : lo + kq_crunch_keyblock;
    for (int i = lo; i < hi; i++) {
        if (i <= z.end - 3) {
            int32_t &last = z.last3[kq_crunch_hash3(z, i)];
            z.prev3[i] = last;
            last = i;
        }
        int32_t &pair = z.lastpair[kq_crunch_pair(z.b, i)];
        z.prevpair[i] = pair;
        pair = i;
    }
}

// The chain starts of the searches to come are far apart in memory, and
// each is reached through its hash's index: asking for the indexes two
// searches early and, once they are in, for the chains one search early
// hides both waits. Inlined before the compiler sees a function that only
// prefetches as free of effects and drops its calls.
[[gnu::always_inline]] inline void kq_crunch_prefetch(const kq_tcrunchlzss &z, int c)
{
    const int block = c / kq_crunch_keyblock;
    const int next = (c + 1) / kq_crunch_keyblock;
    for (int key = 0; key < kq_crunch_nbkey; key++) {
        if (c + 1 <= z.end - kq_crunch_keylength[key]) {
            int h = kq_crunch_hashkey(z, key, c + 1);
            __builtin_prefetch(&z.keyfirst[key][next % kq_crunch_keysets][h]);
            __builtin_prefetch(&z.keyfirst[key][(next + kq_crunch_keysets - 1) % kq_crunch_keysets][h]);
        }
        // Only sorted blocks have indexes to follow.
        if (c > z.end - kq_crunch_keylength[key] || block >= z.built)
            continue;
        int h = kq_crunch_hashkey(z, key, c);
        for (int k = block > 0 ? block - 1 : 0; k <= block; k++)
            __builtin_prefetch(&z.keypos[key][k % kq_crunch_keysets][z.keyfirst[key][k % kq_crunch_keysets][h]]);
    }
}


// The worker sorts every block from the first one on, each once the
// searches have left the block whose set it takes over.
void *kq_crunch_sortworker(void *argument)
{
    auto &z = *static_cast<kq_tcrunchlzss *>(argument);
    const int last = (z.end - 1) / kq_crunch_keyblock;
    for (int k = z.firstblock; k <= last; k++) {
        int at;
        while ((at = z.searching.load(std::memory_order_acquire)) < k - 1)
            kq_driver_threadswitch();
        if (at == kq_crunch_searchdone)
            break;
        kq_crunch_sortblock(z, k);
        z.sorted.store(k + 1, std::memory_order_release);
    }
    return nullptr;
}

// Called when the searches reach a new block, or one not sorted yet: the
// blocks it and its predecessor need are sorted by then.
void kq_crunch_enterblock(kq_tcrunchlzss &z, int block)
{
    if (z.current < 0) {
        z.firstblock = block > 0 ? block - 1 : 0;
        z.built = z.firstblock;
        if (z.end >= kq_crunch_workersize && kq_driver_threadgetnbcore() > 1) {
            z.searching.store(block, std::memory_order_relaxed);
            z.sorted.store(z.firstblock, std::memory_order_relaxed);
            z.worker = kq_driver_threadcreate(kq_crunch_sortworker, &z);
        }
    }
    z.current = block;
    if (z.worker == nullptr) {
        for (; z.built <= block; z.built++)
            kq_crunch_sortblock(z, z.built);
        return;
    }
    z.searching.store(block, std::memory_order_release);
    int done;
    while ((done = z.sorted.load(std::memory_order_acquire)) <= block)
        kq_driver_threadswitch();
    z.built = done;
}

// The pair-chain walk's answer without walking the pair chain. Candidates
// that share a key's bytes with c decide alone whenever one exists (the
// others reach fewer bytes and never stop the walk), longest key first.
// Otherwise every candidate reaches 3 or 2 bytes, and the walk's answer is
// the newest one with 3, else the newest pair. Searches come at increasing
// positions, so the newest-position tables are brought up to c as they go.
void kq_crunch_fastsearch(kq_tcrunchlzss &z, int c, int *length, int *distance)
{
    *length = 0;
    *distance = 0;
    if (c >= z.end - 1)
        return;
    int low = c - kq_crunch_window > 0 ? c - kq_crunch_window : 0;
    int most = z.end - c < kq_crunch_matchmax ? z.end - c : kq_crunch_matchmax;
    const uint8_t *at = z.b + c;
    // The block before c's one is the oldest a search reaches.
    const int block = c / kq_crunch_keyblock;
    if (block != z.current || block >= z.built)
        kq_crunch_enterblock(z, block);
    kq_crunch_prefetch(z, c + 1);
    for (int key = 0; key < kq_crunch_nbkey; key++) {
        if (most < kq_crunch_keylength[key])
            continue;
        int best = kq_crunch_walkkey(z, key, kq_crunch_hashkey(z, key, c), c, low, most, distance);
        if (best > 0) {
            *length = best;
            return;
        }
    }
    if (most >= 3) {
        for (int d = z.prev3[c]; d >= low; d = z.prev3[d]) {
            if (z.b[d] == at[0] && z.b[d + 1] == at[1] && z.b[d + 2] == at[2]) {
                *length = 3;
                *distance = c - d;
                return;
            }
        }
    }
    int d = z.prevpair[c];
    if (d >= low) {
        *length = 2;
        *distance = c - d;
    }
}

int32_t *kq_crunch_newtable(int count)
{
    auto *t = static_cast<int32_t *>(kq_scratchbuffer_alloc(static_cast<int>(sizeof(int32_t)) * count));
    kq_dsp_fill(t, 0xFF, static_cast<int>(sizeof(int32_t)) * count);
    return t;
}

void kq_crunch_startlzss(kq_tcrunchlzss &z)
{
    const uint8_t *b = z.b;
    z.fast = z.end >= kq_crunch_fastsize;
    if (!z.fast) {
        z.link = static_cast<int32_t *>(kq_scratchbuffer_alloc(static_cast<int>(sizeof(int32_t)) * z.end));
        z.link[z.end - 1] = -1;
        z.head = kq_crunch_newtable(kq_crunch_nbpair);
        for (int i = z.end - 2; i >= 0; i--) {
            int32_t &head = z.head[kq_crunch_pair(b, i)];
            z.link[i] = head;
            head = i;
        }
        return;
    }
    z.hashbits = std::bit_width(static_cast<uint32_t>(z.end));
    if (z.hashbits > kq_crunch_hashmaxbits)
        z.hashbits = kq_crunch_hashmaxbits;
    z.keybits = z.hashbits < kq_crunch_keymaxbits ? z.hashbits : kq_crunch_keymaxbits;
    z.last3 = kq_crunch_newtable(1 << z.hashbits);
    z.lastpair = kq_crunch_newtable(kq_crunch_nbpair);
    z.prev3 = static_cast<int32_t *>(kq_scratchbuffer_alloc(static_cast<int>(sizeof(int32_t)) * z.end));
    z.prevpair = static_cast<int32_t *>(kq_scratchbuffer_alloc(static_cast<int>(sizeof(int32_t)) * z.end));
    const int nbhash = 1 << z.keybits;
    z.keyfill = static_cast<int32_t *>(kq_scratchbuffer_alloc(static_cast<int>(sizeof(int32_t)) * nbhash));
    z.keyhash =
        static_cast<uint16_t *>(kq_scratchbuffer_alloc(static_cast<int>(sizeof(uint16_t)) * kq_crunch_keyblock));
    for (int key = 0; key < kq_crunch_nbkey; key++)
        for (int set = 0; set < kq_crunch_keysets; set++) {
            z.keyfirst[key][set] =
                static_cast<int32_t *>(kq_scratchbuffer_alloc(static_cast<int>(sizeof(int32_t)) * nbhash));
            z.keypos[key][set] = static_cast<uint16_t *>(
                kq_scratchbuffer_alloc(static_cast<int>(sizeof(uint16_t)) * (kq_crunch_keyblock + nbhash)));
        }
    z.built = 0;
    z.current = -1;
    z.worker = nullptr;
}

void kq_crunch_stoplzss(kq_tcrunchlzss &z)
{
    if (z.worker != nullptr) {
        z.searching.store(kq_crunch_searchdone, std::memory_order_release);
        kq_driver_threadrelease(z.worker);
        z.worker = nullptr;
    }
    kq_scratchbuffer_dealloc(z.link);
    kq_scratchbuffer_dealloc(z.head);
    kq_scratchbuffer_dealloc(z.keyfill);
    kq_scratchbuffer_dealloc(z.keyhash);
    for (int key = 0; key < kq_crunch_nbkey; key++)
        for (int set = 0; set < kq_crunch_keysets; set++) {
            kq_scratchbuffer_dealloc(z.keypos[key][set]);
            kq_scratchbuffer_dealloc(z.keyfirst[key][set]);
        }
    kq_scratchbuffer_dealloc(z.last3);
    kq_scratchbuffer_dealloc(z.prev3);
    kq_scratchbuffer_dealloc(z.lastpair);
    kq_scratchbuffer_dealloc(z.prevpair);
}

bool kq_crunch_accept(int j, int length, int distance)
{
    if (distance <= kq_crunch_shortmax)
        return length >= 3 || (j >= kq_crunch_literalmax - 4 && length >= 2);
    return length >= 4 || (j >= kq_crunch_literalmax - 3 && length >= 3);
}

} // namespace

int kq_crunch_getsize(int size)
{
    return static_cast<int>(2u * static_cast<uint32_t>(size) + static_cast<uint32_t>(kq_crunch_margin));
}

int64_t kq_crunch_getmaxunpacked(int64_t packed, int numcrunch)
{
    // Bytes out per byte in at best: a run of 128 from 2 bytes (1), a match
    // of 64 from 2 bytes (3), and every Huffman symbol takes 1 bit at least
    // (2, 4, 5); level 6 is one of 0 to 5 behind its level byte.
    constexpr int64_t expansion[kq_crunch_maxlevel + 1] = {
        1,
        kq_crunch_rlemax / 2,
        8 * kq_crunch_rlemax / 2,
        kq_crunch_matchmax / 2,
        8,
        8 * kq_crunch_matchmax / 2,
        8 * kq_crunch_rlemax / 2,
    };
    if (packed <= 0 || numcrunch < kq_crunch_typestore || numcrunch > kq_crunch_typemultiple)
        return 0;
    return packed * expansion[numcrunch];
}

void kq_crunch_pack1(uint8_t *buffersrc, uint8_t *bufferdst, int *size)
{
    if (size == nullptr || *size <= 0 || buffersrc == nullptr || bufferdst == nullptr)
        return;
    const int n = *size;
    const uint8_t *b = buffersrc;
    uint8_t *out = bufferdst;
    int pos = 0;
    while (pos < n) {
        int i = 0;
        int r = 0;
        int v = 0;
        bool run = false;
        for (;;) {
            int c = pos + i;
            if (c == n)
                break;
            v = b[c];
            r = 0;
            if (c > 0) {
                int most = n - c < kq_crunch_rlemax ? n - c : kq_crunch_rlemax;
                while (r < most && b[c + r] == v)
                    r++;
            }
            if (r >= 3 || (i >= kq_crunch_rlemax - 3 && r >= 2)) {
                run = true;
                break;
            }
            if (++i == kq_crunch_rlemax)
                break;
        }
        if (i > 0) {
            *out++ = static_cast<uint8_t>(kq_crunch_rleliteral + i - 1);
            kq_dsp_move(b + pos, out, i);
            out += i;
            pos += i;
        }
        if (run) {
            *out++ = static_cast<uint8_t>(r - 1);
            *out++ = static_cast<uint8_t>(v);
            pos += r;
        }
    }
    *size = static_cast<int>(out - bufferdst);
}

void kq_crunch_pack2(uint8_t *buffersrc, uint8_t *bufferdst, int *size)
{
    if (size == nullptr || *size <= 0 || buffersrc == nullptr || bufferdst == nullptr)
        return;
    auto *tmp = static_cast<uint8_t *>(kq_scratchbuffer_alloc(kq_crunch_getsize(*size)));
    int r = *size;
    kq_crunch_pack1(buffersrc, tmp, &r);
    kq_crunch_writele32(bufferdst, static_cast<uint32_t>(r));
    kq_crunch_pack4(tmp, bufferdst + kq_crunch_sizebytes, &r);
    *size = r + kq_crunch_sizebytes;
    kq_scratchbuffer_dealloc(tmp);
}

void kq_crunch_pack3(uint8_t *buffersrc, uint8_t *bufferdst, int startsrc, int *size)
{
    if (size == nullptr || *size <= 0 || buffersrc == nullptr || bufferdst == nullptr)
        return;
    const int h = startsrc > 0 ? startsrc : 0;
    const int end = h + *size;
    kq_tcrunchlzss z{};
    z.b = buffersrc;
    z.end = end;
    kq_crunch_startlzss(z);
    uint8_t *out = bufferdst;
    int pos = h;
    while (pos < end) {
        int j = 0;
        int length = 0;
        int distance = 0;
        bool match = false;
        for (;;) {
            int c = pos + j;
            if (c == end)
                break;
            if (z.fast)
                kq_crunch_fastsearch(z, c, &length, &distance);
            else
                kq_crunch_search(z, c, &length, &distance);
            if (kq_crunch_accept(j, length, distance)) {
                match = true;
                break;
            }
            if (++j == kq_crunch_literalmax)
                break;
        }
        if (j > 0) {
            *out++ = static_cast<uint8_t>(j - 1);
            kq_dsp_move(buffersrc + pos, out, j);
            out += j;
            pos += j;
        }
        if (match) {
            int d = distance - 1;
            if (distance <= kq_crunch_shortmax) {
                *out++ = static_cast<uint8_t>(kq_crunch_shorttoken + length - 1);
            } else {
                *out++ = static_cast<uint8_t>(kq_crunch_longtoken + length - 1);
                *out++ = static_cast<uint8_t>(d >> 8);
            }
            *out++ = static_cast<uint8_t>(d);
            pos += length;
            if (z.fast)
                kq_crunch_prefetch(z, pos);
        }
    }
    kq_crunch_stoplzss(z);
    *size = static_cast<int>(out - bufferdst);
}

void kq_crunch_pack4(uint8_t *buffersrc, uint8_t *bufferdst, int *size)
{
    if (size == nullptr || *size <= 0 || buffersrc == nullptr || bufferdst == nullptr)
        return;
    *size = kq_crunch_huffencode(buffersrc, *size, bufferdst, false);
}

void kq_crunch_pack4v1(uint8_t *buffersrc, uint8_t *bufferdst, int *size)
{
    if (size == nullptr || *size <= 0 || buffersrc == nullptr || bufferdst == nullptr)
        return;
    *size = kq_crunch_huffencode(buffersrc, *size, bufferdst, true);
}

void kq_crunch_pack5(uint8_t *buffersrc, uint8_t *bufferdst, int startsrc, int *size)
{
    if (size == nullptr || *size <= 0 || buffersrc == nullptr || bufferdst == nullptr)
        return;
    auto *tmp = static_cast<uint8_t *>(kq_scratchbuffer_alloc(kq_crunch_getsize(*size)));
    int r = *size;
    kq_crunch_pack3(buffersrc, tmp, startsrc, &r);
    kq_crunch_pack4(tmp, bufferdst, &r);
    *size = r;
    kq_scratchbuffer_dealloc(tmp);
}

// The trials share one run-length pass (levels 1 and 2) and one LZSS pass
// (3 and 5); the Huffman sizes follow from the code lengths, so only the
// chosen level is written, with the tree its trial built. The result is
// the same as packing each anew.
void kq_crunch_pack6(uint8_t *buffersrc, uint8_t *bufferdst, int startsrc, int *size)
{
    if (size == nullptr || *size <= 0 || buffersrc == nullptr || bufferdst == nullptr)
        return;
    const int n = *size;
    auto *rle = static_cast<uint8_t *>(kq_scratchbuffer_alloc(kq_crunch_getsize(n)));
    auto *lzss = static_cast<uint8_t *>(kq_scratchbuffer_alloc(kq_crunch_getsize(n)));
    int rlesize = n;
    kq_crunch_pack1(buffersrc, rle, &rlesize);
    int lzsssize = n;
    kq_crunch_pack3(buffersrc, lzss, startsrc, &lzsssize);
    // Only the LZSS levels take history; the others pack from buffersrc.
    const uint8_t *src = buffersrc;
    // Per level: the input its Huffman stage codes, and that stage's tree.
    const uint8_t *coded[kq_crunch_typelzsshuffman + 1] = {};
    int codedsize[kq_crunch_typelzsshuffman + 1] = {};
    kq_tcrunchtree *tree[kq_crunch_typelzsshuffman + 1] = {};
    int root[kq_crunch_typelzsshuffman + 1] = {};
    coded[kq_crunch_typerlehuffman] = rle;
    codedsize[kq_crunch_typerlehuffman] = rlesize;
    coded[kq_crunch_typehuffman] = src;
    codedsize[kq_crunch_typehuffman] = n;
    coded[kq_crunch_typelzsshuffman] = lzss;
    codedsize[kq_crunch_typelzsshuffman] = lzsssize;
    int trial[kq_crunch_typelzsshuffman + 1] = {};
    trial[kq_crunch_typerle] = rlesize;
    trial[kq_crunch_typelzss] = lzsssize;
    // A Huffman stream costs at least its stored tree: below that size the
    // choice falls to RLE, LZSS or storing whatever the trees would give.
    constexpr int leastcoded =
        1 + (kq_crunch_indexbits + kq_crunch_countbits + 2 * kq_crunch_indexbits * (kq_crunch_nbnode - 1 - kq_crunch_nbleaf) + 7) / 8;
    for (int level = kq_crunch_typerle; level <= kq_crunch_typelzsshuffman; level++) {
        if (coded[level] == nullptr)
            continue;
        if (n < leastcoded) {
            trial[level] = INT_MAX - kq_crunch_sizebytes;
            continue;
        }
        tree[level] = kq_crunch_codetree(coded[level], codedsize[level], &root[level]);
        trial[level] = kq_crunch_treesize(tree[level]);
    }
    trial[kq_crunch_typerlehuffman] += kq_crunch_sizebytes;
    int bestlevel = kq_crunch_typerle;
    for (int level = kq_crunch_typerle + 1; level <= kq_crunch_typelzsshuffman; level++)
        if (trial[level] < trial[bestlevel])
            bestlevel = level;
    if (n < trial[bestlevel])
        bestlevel = kq_crunch_typestore;
    bufferdst[0] = static_cast<uint8_t>(bestlevel);
    uint8_t *out = bufferdst + 1;
    int packed = n;
    switch (bestlevel) {
    case kq_crunch_typerle:
        kq_dsp_move(rle, out, rlesize);
        packed = rlesize;
        break;
    case kq_crunch_typerlehuffman:
        kq_crunch_writele32(out, static_cast<uint32_t>(rlesize));
        packed = kq_crunch_sizebytes + kq_crunch_treeencode(tree[bestlevel], root[bestlevel], rle, rlesize,
                                                            out + kq_crunch_sizebytes, false);
        break;
    case kq_crunch_typelzss:
        kq_dsp_move(lzss, out, lzsssize);
        packed = lzsssize;
        break;
    case kq_crunch_typehuffman:
    case kq_crunch_typelzsshuffman:
        packed = kq_crunch_treeencode(tree[bestlevel], root[bestlevel], coded[bestlevel], codedsize[bestlevel], out,
                                      false);
        break;
    default:
        kq_dsp_move(src, out, n);
        break;
    }
    for (kq_tcrunchtree *t : tree)
        if (t != nullptr)
            kq_crunch_freetree(t);
    kq_scratchbuffer_dealloc(lzss);
    kq_scratchbuffer_dealloc(rle);
    *size = packed + 1;
}

namespace {

// The work list of the tree building keeps its leaves' order, and a new
// node takes the place of its first child: so the list is always a subset
// of the 256 leaf slots in slot order. A minimum tree over the slots gives
// the list's first minimum and its last node below a frequency in a few
// steps instead of two walks of the whole list per node.
struct kq_crunch_slots {
    static constexpr int64_t gone = INT64_MAX;
    std::array<int64_t, 2 * kq_crunch_nbleaf> min{};
    std::array<uint64_t, kq_crunch_nbleaf / 64> alive{};

    void set(int slot, int64_t v)
    {
        int i = slot + kq_crunch_nbleaf;
        min[static_cast<size_t>(i)] = v;
        for (i >>= 1; i >= 1; i >>= 1)
            min[static_cast<size_t>(i)] = std::min(min[static_cast<size_t>(2 * i)], min[static_cast<size_t>(2 * i + 1)]);
    }
    // First live slot at or after slot, or -1.
    int nextalive(int slot) const
    {
        for (int w = slot >> 6; w < kq_crunch_nbleaf / 64; w++) {
            uint64_t bits = alive[static_cast<size_t>(w)];
            if (w == slot >> 6)
                bits &= ~uint64_t{0} << (slot & 63);
            if (bits != 0)
                return w * 64 + std::countr_zero(bits);
        }
        return -1;
    }
    int firstminimum() const
    {
        int i = 1;
        while (i < kq_crunch_nbleaf)
            i = min[static_cast<size_t>(2 * i)] <= min[static_cast<size_t>(2 * i + 1)] ? 2 * i : 2 * i + 1;
        return i - kq_crunch_nbleaf;
    }
    // Last live slot whose frequency is below v, or -1.
    int lastbelow(int64_t v) const
    {
        if (min[1] >= v)
            return -1;
        int i = 1;
        while (i < kq_crunch_nbleaf)
            i = min[static_cast<size_t>(2 * i + 1)] < v ? 2 * i + 1 : 2 * i;
        return i - kq_crunch_nbleaf;
    }
};

} // namespace

int kq_crunch_pack4_buildtree(kq_tcrunchtree *tree)
{
    kq_tcrunchnode *node = tree->node;
    kq_crunch_slots slots;
    std::array<kq_tcrunchnode *, kq_crunch_nbleaf> inslot{};
    for (int i = 0; i < kq_crunch_nbleaf; i++) {
        node[i].symbol = i;
        node[i].child0 = -1;
        node[i].child1 = -1;
        node[i].first = nullptr;
        node[i].second = nullptr;
        node[i].parent = nullptr;
        inslot[static_cast<size_t>(i)] = &node[i];
        slots.min[static_cast<size_t>(kq_crunch_nbleaf + i)] = node[i].frequency;
    }
    for (int i = kq_crunch_nbleaf - 1; i >= 1; i--)
        slots.min[static_cast<size_t>(i)] = std::min(slots.min[static_cast<size_t>(2 * i)], slots.min[static_cast<size_t>(2 * i + 1)]);
    slots.alive.fill(~uint64_t{0});
    tree->nbnode = kq_crunch_nbleaf;
    int head = 0;
    for (int left = kq_crunch_nbleaf; left > 1; left--) {
        int mslot = slots.firstminimum();
        int bslot = head != mslot ? head : slots.nextalive(head + 1);
        kq_tcrunchnode *b = inslot[static_cast<size_t>(bslot)];
        int aslot = slots.lastbelow(b->frequency);
        if (aslot < 0)
            aslot = mslot;
        kq_tcrunchnode *a = inslot[static_cast<size_t>(aslot)];
        kq_tcrunchnode *p = &node[tree->nbnode];
        p->symbol = -1;
        p->frequency = static_cast<int32_t>(static_cast<uint32_t>(a->frequency) + static_cast<uint32_t>(b->frequency));
        p->codelength = 0;
        p->child0 = kq_crunch_index(tree, a);
        p->child1 = kq_crunch_index(tree, b);
        p->first = a;
        p->second = b;
        p->parent = nullptr;
        a->parent = p;
        b->parent = p;
        tree->nbnode++;
        // p takes a's place, then b leaves the list.
        inslot[static_cast<size_t>(aslot)] = p;
        slots.set(aslot, p->frequency);
        slots.alive[static_cast<size_t>(bslot >> 6)] &= ~(uint64_t{1} << (bslot & 63));
        slots.set(bslot, kq_crunch_slots::gone);
        if (bslot == head)
            head = slots.nextalive(head + 1);
    }
    return kq_crunch_index(tree, inslot[static_cast<size_t>(head)]);
}

void kq_crunch_pack(uint8_t *buffersrc, uint8_t *buffercmp, uint8_t *bufferdst, int startsrc, int *size,
                    int numcrunch)
{
    (void)buffercmp;
    switch (numcrunch) {
    case kq_crunch_typestore:
        if (size != nullptr && *size > 0 && buffersrc != nullptr && bufferdst != nullptr)
            kq_dsp_move(buffersrc, bufferdst, *size);
        break;
    case kq_crunch_typerle:
        kq_crunch_pack1(buffersrc, bufferdst, size);
        break;
    case kq_crunch_typerlehuffman:
        kq_crunch_pack2(buffersrc, bufferdst, size);
        break;
    case kq_crunch_typelzss:
        kq_crunch_pack3(buffersrc, bufferdst, startsrc, size);
        break;
    case kq_crunch_typehuffman:
        kq_crunch_pack4(buffersrc, bufferdst, size);
        break;
    case kq_crunch_typelzsshuffman:
        kq_crunch_pack5(buffersrc, bufferdst, startsrc, size);
        break;
    case kq_crunch_typemultiple:
        kq_crunch_pack6(buffersrc, bufferdst, startsrc, size);
        break;
    default:
        break;
    }
}

void kq_crunch_unpack(uint8_t **buffersrc, uint8_t **bufferdst, int size, int numcrunch)
{
    if (numcrunch < kq_crunch_typestore || numcrunch > kq_crunch_typemultiple)
        return;
    kq_crunch_trusted(numcrunch, buffersrc, bufferdst, size);
}

namespace {

kq_tcrunchwatch kq_crunch_watch = nullptr;

} // namespace

void kq_crunch_setunpackwatch(kq_tcrunchwatch watch)
{
    kq_crunch_watch = watch;
}

int kq_crunch_unpackbounded(uint8_t **buffersrc, const uint8_t *srcend, uint8_t **bufferdst, int size,
                            int numcrunch, int history)
{
    if (numcrunch < kq_crunch_typestore || numcrunch > kq_crunch_typemultiple)
        return -1;
    if (size <= 0)
        return 0;
    if (buffersrc == nullptr || bufferdst == nullptr || *buffersrc == nullptr || *bufferdst == nullptr)
        return -1;
    size_t avail = srcend > *buffersrc ? static_cast<size_t>(srcend - *buffersrc) : 0;
    if (kq_crunch_watch != nullptr)
        kq_crunch_watch(*buffersrc, avail, size, numcrunch);
    kq_tcrunchin in{*buffersrc, avail};
    kq_tcrunchresult res =
        kq_crunch_decode(numcrunch, in, *bufferdst, size, static_cast<size_t>(history > 0 ? history : 0));
    if (res == kq_crunch_nolevel)
        kq_crunch_zerorest(*bufferdst, 0, size);
    *buffersrc = const_cast<uint8_t *>(in.p);
    *bufferdst += size;
    return res == kq_crunch_ok ? 0 : -1;
}

void kq_crunch_unpack1(uint8_t **s, uint8_t **d, int n) { kq_crunch_trusted(kq_crunch_dec1, s, d, n); }
void kq_crunch_unpack2(uint8_t **s, uint8_t **d, int n) { kq_crunch_trusted(kq_crunch_dec2, s, d, n); }
void kq_crunch_unpack2v2(uint8_t **s, uint8_t **d, int n) { kq_crunch_trusted(kq_crunch_dec2v2, s, d, n); }
void kq_crunch_unpack3(uint8_t **s, uint8_t **d, int n) { kq_crunch_trusted(kq_crunch_dec3, s, d, n); }
void kq_crunch_unpack4(uint8_t **s, uint8_t **d, int n) { kq_crunch_trusted(kq_crunch_dec4, s, d, n); }
void kq_crunch_unpack4v1(uint8_t **s, uint8_t **d, int n) { kq_crunch_trusted(kq_crunch_dec4v1, s, d, n); }
void kq_crunch_unpack5(uint8_t **s, uint8_t **d, int n) { kq_crunch_trusted(kq_crunch_dec5, s, d, n); }
void kq_crunch_unpack5v1(uint8_t **s, uint8_t **d, int n) { kq_crunch_trusted(kq_crunch_dec5v1, s, d, n); }
void kq_crunch_unpack6(uint8_t **s, uint8_t **d, int n) { kq_crunch_trusted(kq_crunch_dec6, s, d, n); }

// ---- motion-vector tables (built in kq_crunch_local.h) ----

const kq_tcrunchvector (&kq_crunch_motionvector1)[kq_crunch_nbvector] = kq_crunch_table1.v;
const kq_tcrunchvector (&kq_crunch_motionvector2)[kq_crunch_nbvector] = kq_crunch_table2.v;
const kq_tcrunchvector (&kq_crunch_motionvector3)[kq_crunch_nbvector] = kq_crunch_table3.v;
const kq_tcrunchvector (&kq_crunch_motionvector4)[kq_crunch_nbvector] = kq_crunch_table4.v;
const kq_tcrunchvector (&kq_crunch_motionvector5)[kq_crunch_nbvector] = kq_crunch_table2.v;
const kq_tcrunchvector (&kq_crunch_motionvector6)[kq_crunch_nbvector] = kq_crunch_table6.v;

// ---- frame decoder ----

namespace {

// ---- the fast block decoder ----
// The same pixels as kq_video_block, a row of kq_crunch_block pixels at a
// time in straight loops the compiler unrolls and vectorizes.

[[gnu::always_inline]] inline void kq_video_storerow(uint16_t *d, const uint16_t *row)
{
    std::memcpy(d, row, sizeof(uint16_t) * kq_crunch_block);
}

[[gnu::always_inline]] inline kq_tvideolanes kq_video_loadlanes(const uint16_t *row)
{
    kq_tvideolanes v;
    std::memcpy(&v, row, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void kq_video_storelanes(uint16_t *d, kq_tvideolanes v)
{
    std::memcpy(d, &v, sizeof v);
}

[[gnu::always_inline]] inline void kq_video_fillrows(uint16_t *b, size_t stride, uint16_t c)
{
    kq_tvideolanes row = kq_tvideolanes{} + c;
    for (int y = 0; y < kq_crunch_block; y++)
        kq_video_storelanes(b + static_cast<size_t>(y) * stride, row);
}

// kq_video_mix over eight pixels at once.
template <class F, class Op>
[[gnu::always_inline]] inline kq_tvideolanes kq_video_mixlanes(kq_tvideolanes a, kq_tvideolanes b, Op op)
{
    kq_tvideolanechannels x = F::widen(a);
    kq_tvideolanechannels y = F::widen(b);
    kq_tvideolanechannels r{};
    for (int i = 0; i < F::nbchannel; i++)
        r.c[i] = op(x.c[i], y.c[i]);
    return F::pack(r);
}

template <class F> [[gnu::always_inline]] inline void kq_video_avgrow(const uint16_t *a, const uint16_t *b, uint16_t *d)
{
    const kq_tvideolanes x = kq_video_loadlanes(a);
    const kq_tvideolanes y = kq_video_loadlanes(b);
    if constexpr (F::fieldlow != 0) { // every field halved in place, no carry between fields
        const uint16_t high = static_cast<uint16_t>(~F::fieldlow);
        kq_video_storelanes(d, (x & y) + (((x ^ y) & high) >> 1));
    } else {
        kq_video_storelanes(
            d, kq_video_mixlanes<F>(x, y, [](kq_tvideolanes p, kq_tvideolanes q) { return (p + q) >> 1; }));
    }
}

// Step 0 of a lerp gives a and step 7 gives b in every format, so a whole
// row of eight steps holds the two ends unchanged.
template <class F> [[gnu::always_inline]] inline void kq_video_lerprow(uint16_t a, uint16_t b, uint16_t *d)
{
    const kq_tvideolanes w = {0, 1, 2, 3, 5, 6, 7, 8}; // kq_crunch_lerpweight
    kq_video_storelanes(d, kq_video_mixlanes<F>(kq_tvideolanes{} + a, kq_tvideolanes{} + b,
                                                [w](kq_tvideolanes x, kq_tvideolanes y) {
                                                    return ((8 - w) * x + w * y + 7) >> 3;
                                                }));
}

// Lanes picked from a (0-7) and b (8-15).
template <int... I> kq_tvideolanes kq_video_shuffle(kq_tvideolanes a, kq_tvideolanes b)
{
    return __builtin_shufflevector(a, b, I...);
}

// Rows of an 8 x 8 block from its columns: three rounds of interleaving.
[[gnu::always_inline]] inline void kq_video_transpose(kq_tvideolanes v[kq_crunch_block])
{
    kq_tvideolanes a[kq_crunch_block];
    for (int i = 0; i < 4; i++) {
        a[2 * i] = kq_video_shuffle<0, 8, 1, 9, 2, 10, 3, 11>(v[2 * i], v[2 * i + 1]);
        a[2 * i + 1] = kq_video_shuffle<4, 12, 5, 13, 6, 14, 7, 15>(v[2 * i], v[2 * i + 1]);
    }
    kq_tvideolanes b[kq_crunch_block];
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++) {
            b[4 * i + 2 * j] = kq_video_shuffle<0, 1, 8, 9, 2, 3, 10, 11>(a[4 * i + j], a[4 * i + j + 2]);
            b[4 * i + 2 * j + 1] =
                kq_video_shuffle<4, 5, 12, 13, 6, 7, 14, 15>(a[4 * i + j], a[4 * i + j + 2]);
        }
    for (int j = 0; j < 4; j++) {
        v[2 * j] = kq_video_shuffle<0, 1, 2, 3, 8, 9, 10, 11>(b[j], b[j + 4]);
        v[2 * j + 1] = kq_video_shuffle<4, 5, 6, 7, 12, 13, 14, 15>(b[j], b[j + 4]);
    }
}

// The two edge columns as rows of eight steps, then every column at once
// from them, all rows together, turned into rows at the end.
template <class F>
[[gnu::always_inline]] inline void kq_video_fastgradient(uint16_t *b, size_t stride, uint16_t tl, uint16_t tr,
                                                         uint16_t bl, uint16_t br)
{
    uint16_t left[kq_crunch_block];
    uint16_t right[kq_crunch_block];
    kq_video_lerprow<F>(tl, bl, left);
    kq_video_lerprow<F>(tr, br, right);
    kq_tvideolanechannels l = F::widen(kq_video_loadlanes(left));
    kq_tvideolanechannels r = F::widen(kq_video_loadlanes(right));
    kq_tvideolanes column[kq_crunch_block];
    for (int i = 0; i < kq_crunch_block; i++) {
        const uint16_t w = static_cast<uint16_t>(kq_crunch_lerpweight[i]);
        const uint16_t rest = static_cast<uint16_t>(8 - w);
        kq_tvideolanechannels c{};
        for (int k = 0; k < F::nbchannel; k++)
            c.c[k] = (rest * l.c[k] + w * r.c[k] + 7) >> 3;
        column[i] = F::pack(c);
    }
    kq_video_transpose(column);
    for (size_t j = 0; j < kq_crunch_block; j++)
        kq_video_storelanes(b + j * stride, column[j]);
}

template <class F> [[gnu::always_inline]] inline void kq_video_fastsmoothdown(uint16_t *b, size_t stride)
{
    kq_video_storerow(b, b + stride);
    for (size_t y = 2; y < kq_crunch_block; y += 2)
        kq_video_avgrow<F>(b + (y - 1) * stride, b + (y + 1) * stride, b + y * stride);
}

// One row per row of cells, stored on each pixel row the cells cover.
template <int columns, int rows>
[[gnu::always_inline]] inline void kq_video_fastcells(kq_tvideoframe &f, uint16_t *b, size_t stride,
                                                      const uint16_t pal[4])
{
    constexpr int w = kq_crunch_block / columns;
    constexpr int h = kq_crunch_block / rows;
    uint8_t idx[columns * rows / 4];
    for (uint8_t &i : idx)
        i = kq_video_byte(f);
    // Eight cells a row: each half index byte picks two pixels at once.
    uint32_t pairs[16];
    if constexpr (columns == kq_crunch_block) {
        static_assert(std::endian::native == std::endian::little);
        for (int i = 0; i < 16; i++)
            pairs[i] = pal[i >> 2] | static_cast<uint32_t>(pal[i & 3]) << 16;
    }
    for (int r = 0; r < rows; r++) {
        uint16_t row[kq_crunch_block];
        if constexpr (columns == kq_crunch_block) {
            uint32_t quad[4] = {pairs[idx[2 * r] >> 4], pairs[idx[2 * r] & 15], pairs[idx[2 * r + 1] >> 4],
                                pairs[idx[2 * r + 1] & 15]};
            std::memcpy(row, quad, sizeof row);
        } else {
            for (int x = 0; x < kq_crunch_block; x++)
                row[x] = pal[kq_video_index(idx, r * columns + x / w)];
        }
        for (int y = 0; y < h; y++)
            kq_video_storerow(b + static_cast<size_t>(r * h + y) * stride, row);
    }
}

[[gnu::always_inline]] inline void kq_video_fastcellgrid(kq_tvideoframe &f, const kq_tvideokind &k, uint16_t *b,
                                                        size_t stride, const uint16_t pal[4])
{
    switch (k.columns << 4 | k.rows) {
    case 0x22:
        kq_video_fastcells<2, 2>(f, b, stride, pal);
        break;
    case 0x24:
        kq_video_fastcells<2, 4>(f, b, stride, pal);
        break;
    case 0x42:
        kq_video_fastcells<4, 2>(f, b, stride, pal);
        break;
    case 0x28:
        kq_video_fastcells<2, 8>(f, b, stride, pal);
        break;
    case 0x82:
        kq_video_fastcells<8, 2>(f, b, stride, pal);
        break;
    default:
        kq_video_fastcells<8, 8>(f, b, stride, pal);
        break;
    }
}

template <int size>
[[gnu::always_inline]] inline void kq_video_fastplaincopy(const kq_tvideoframe &f, const uint16_t *src, int x, int y,
                                                          kq_tcrunchvector v)
{
    const size_t stride = static_cast<size_t>(f.sizex);
    uint16_t *d = f.picture + static_cast<size_t>(y) * stride + static_cast<size_t>(x);
    if (src == nullptr) {
        for (int j = 0; j < size; j++, d += stride)
            std::memset(d, 0, sizeof(uint16_t) * size);
        return;
    }
    int sx = kq_video_clamp(x + v.dx, 0, f.sizex - size);
    int sy = kq_video_clamp(y + v.dy, 0, f.sizey - size);
    const uint16_t *s = src + static_cast<size_t>(sy) * stride + static_cast<size_t>(sx);
    for (int j = 0; j < size; j++, d += stride, s += stride)
        std::memmove(d, s, sizeof(uint16_t) * size);
}

[[gnu::always_inline]] inline void kq_video_fastquadrants(kq_tvideoframe &f, const uint16_t *src, int x0, int y0,
                                                          const kq_tcrunchvector *table)
{
    uint8_t idx[4];
    for (uint8_t &i : idx)
        i = kq_video_byte(f);
    for (int k = 0; k < 4; k++)
        kq_video_fastplaincopy<kq_crunch_quadrant>(f, src, x0 + kq_crunch_quadrant * (k & 1),
                                                   y0 + (k & 2) * (kq_crunch_quadrant / 2), table[idx[k]]);
}

// kq_video_copy a row at a time. The plain loop stores pixel by pixel, so a
// source row starting less than a row to the left of its destination row
// reads pixels stored just before: such a row keeps the pixel loop.
template <class Adjust, class AdjustLanes>
[[gnu::always_inline]] inline void kq_video_fastcopy(const kq_tvideoframe &f, const uint16_t *src, int x, int y,
                                                     kq_tcrunchvector v,
                       Adjust adjust, AdjustLanes adjustlanes)
{
    const size_t stride = static_cast<size_t>(f.sizex);
    uint16_t *d = f.picture + static_cast<size_t>(y) * stride + static_cast<size_t>(x);
    if (src == nullptr) { // every pixel reads zero
        kq_video_fillrows(d, stride, adjust(0));
        return;
    }
    int sx = kq_video_clamp(x + v.dx, 0, f.sizex - kq_crunch_block);
    int sy = kq_video_clamp(y + v.dy, 0, f.sizey - kq_crunch_block);
    const uint16_t *s = src + static_cast<size_t>(sy) * stride + static_cast<size_t>(sx);
    for (int j = 0; j < kq_crunch_block; j++, d += stride, s += stride) {
        uintptr_t behind = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
        if (behind != 0 && behind < sizeof(uint16_t) * kq_crunch_block) {
            for (int i = 0; i < kq_crunch_block; i++)
                d[i] = adjust(s[i]);
            continue;
        }
        kq_video_storelanes(d, adjustlanes(kq_video_loadlanes(s)));
    }
}

template <class F> [[gnu::always_inline]] inline void kq_video_fastoffsetcopy(kq_tvideoframe &f, int x0, int y0,
                                                                              const kq_tcrunchvector *table)
{
    kq_tcrunchvector v = table[kq_video_byte(f)];
    int o = static_cast<int8_t>(kq_video_byte(f));
    auto adjust = [o](uint16_t s) {
        return kq_video_mix<F>(s, 0, [o](int a, int) { return kq_video_clamp(a + o, 0, 255); });
    };
    // Sums from -128 to 382: exact in signed 16-bit lanes.
    const uint16_t offset = static_cast<uint16_t>(o);
    auto adjustlanes = [offset](kq_tvideolanes s) {
        return kq_video_mixlanes<F>(s, s, [offset](kq_tvideolanes a, kq_tvideolanes) {
            kq_tvideosignedlanes r = reinterpret_cast<kq_tvideosignedlanes>(a + offset);
            r = r > 0 ? r : kq_tvideosignedlanes{};
            r = r < 255 ? r : kq_tvideosignedlanes{} + 255;
            return reinterpret_cast<kq_tvideolanes>(r);
        });
    };
    kq_video_fastcopy(f, f.reference, x0, y0, v, adjust, adjustlanes);
}

template <class F>
[[gnu::always_inline]] inline void kq_video_fastgaincopy(kq_tvideoframe &f, const uint16_t *src, int x0, int y0,
                                                         const kq_tcrunchvector *table)
{
    kq_tcrunchvector v = table[kq_video_byte(f)];
    uint16_t g = kq_video_word(f);
    auto adjust = [g](uint16_t s) {
        return kq_video_mix<F>(s, g, [](int a, int b) {
            int r = (a * b) >> 7;
            return r < 255 ? r : 255;
        });
    };
    if constexpr (std::is_same_v<F, kq_tvideoformat<8>>) {
        // Fields widened by m: min(255, (x m g m) >> 7) >> log2 m is
        // min(field maximum, (x g m) >> 7) on the fields themselves.
        const __m128i red = _mm_set1_epi16(static_cast<int16_t>(g >> 11));
        const __m128i green = _mm_set1_epi16(static_cast<int16_t>((g >> 5) & 63));
        const __m128i blue = _mm_set1_epi16(static_cast<int16_t>(g & 31));
        auto adjustlanes = [red, green, blue](kq_tvideolanes s) {
            const __m128i w = reinterpret_cast<__m128i>(s);
            const __m128i r = _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(w, 11), red), 4),
                                            _mm_set1_epi16(31));
            const __m128i gr = _mm_min_epi16(
                _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(w, 5), _mm_set1_epi16(63)), green), 5),
                _mm_set1_epi16(63));
            const __m128i b = _mm_min_epi16(
                _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(w, _mm_set1_epi16(31)), blue), 4), _mm_set1_epi16(31));
            return reinterpret_cast<kq_tvideolanes>(
                _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(gr, 5)), b));
        };
        kq_video_fastcopy(f, src, x0, y0, v, adjust, adjustlanes);
    } else {
        // Products up to 255 * 255: exact in unsigned 16-bit lanes.
        const kq_tvideolanes gain = kq_tvideolanes{} + g;
        auto adjustlanes = [gain](kq_tvideolanes s) {
            return kq_video_mixlanes<F>(s, gain, [](kq_tvideolanes a, kq_tvideolanes b) {
                kq_tvideosignedlanes r = reinterpret_cast<kq_tvideosignedlanes>((a * b) >> 7);
                return reinterpret_cast<kq_tvideolanes>(r < 255 ? r : kq_tvideosignedlanes{} + 255);
            });
        };
        kq_video_fastcopy(f, src, x0, y0, v, adjust, adjustlanes);
    }
}

// Control lines pick the average of two neighbouring palette entries:
// the sixteen pairs are averaged once per block, two rows of eight.
template <class F> [[gnu::always_inline]] inline void kq_video_pairaverages(const uint16_t pal[4], uint16_t avg[16])
{
    uint16_t first[16];
    uint16_t second[16];
    for (int i = 0; i < 16; i++) {
        first[i] = pal[i >> 2];
        second[i] = pal[i & 3];
    }
    kq_video_avgrow<F>(first, second, avg);
    kq_video_avgrow<F>(first + kq_crunch_block, second + kq_crunch_block, avg + kq_crunch_block);
}

// kq_video_indexline from the pair averages.
[[gnu::always_inline]] inline void kq_video_fastindexline(const uint16_t pal[4], const uint16_t avg[16], uint8_t bits,
                                                          uint16_t *d)
{
    int i[4];
    for (int k = 0; k < 4; k++)
        i[k] = bits >> (6 - 2 * k) & 3;
    uint16_t row[kq_crunch_block];
    row[0] = pal[i[0]];
    row[1] = pal[i[0]];
    for (int k = 1; k < 4; k++) {
        row[2 * k] = avg[i[k - 1] << 2 | i[k]];
        row[2 * k + 1] = pal[i[k]];
    }
    kq_video_storerow(d, row);
}

// One decoder per kind, so that the kind's form, palette, grid and table
// are constants and a block costs one dispatch.
template <class F, size_t kind> [[gnu::always_inline]] inline void kq_video_fastblock(kq_tvideoframe &f, int bx, int by)
{
    static constexpr kq_tvideokind k = kq_crunch_kinds[kind];
    const size_t s = static_cast<size_t>(f.sizex);
    const int x0 = kq_crunch_block * bx;
    const int y0 = kq_crunch_block * by;
    uint16_t *b = f.picture + static_cast<size_t>(y0) * s + static_cast<size_t>(x0);
    const uint16_t *src = k.destination ? f.picture : f.reference;
    uint16_t pal[8];
    kq_video_palette<F>(f, k, pal);
    switch (k.form) {
    case kq_video_formflat:
        kq_video_fillrows(b, s, kq_video_word(f));
        break;
    case kq_video_formcells:
        kq_video_fastcellgrid(f, k, b, s, pal);
        break;
    case kq_video_formcontrol:
    case kq_video_formlines: {
        uint16_t avg[16];
        kq_video_pairaverages<F>(pal, avg);
        if (k.form == kq_video_formlines) {
            for (size_t y = 0; y < kq_crunch_block; y++)
                kq_video_fastindexline(pal, avg, kq_video_byte(f), b + y * s);
            break;
        }
        for (size_t r = 0; r < 4; r++)
            kq_video_fastindexline(pal, avg, kq_video_byte(f), b + (2 * r + 1) * s);
        kq_video_fastsmoothdown<F>(b, s);
        break;
    }
    case kq_video_formoddrows:
        for (size_t r = 0; r < 4; r++) {
            uint8_t idx[2] = {kq_video_byte(f), kq_video_byte(f)};
            uint16_t row[kq_crunch_block];
            for (int x = 0; x < kq_crunch_block; x++)
                row[x] = pal[kq_video_index(idx, x)];
            kq_video_storerow(b + (2 * r + 1) * s, row);
        }
        kq_video_fastsmoothdown<F>(b, s);
        break;
    case kq_video_formneighbour: {
        constexpr size_t last = kq_crunch_block - 1;
        uint16_t br = kq_video_word(f);
        uint16_t tl, tr, bl;
        if (bx == 0 && by == 0) {
            tl = tr = bl = br;
        } else if (bx == 0) {
            tl = *(b - s);
            tr = (b - s)[last];
            bl = kq_video_avg<F>(br, tl);
        } else if (by == 0) {
            tl = b[-1];
            bl = b[last * s - 1];
            tr = kq_video_avg<F>(br, tl);
        } else {
            tl = *(b - s - 1);
            tr = (b - s)[last];
            bl = b[last * s - 1];
        }
        kq_video_fastgradient<F>(b, s, tl, tr, bl, br);
        break;
    }
    case kq_video_formcorners: {
        uint16_t tl = kq_video_word(f);
        uint16_t tr = kq_video_word(f);
        uint16_t bl = kq_video_word(f);
        uint16_t br = kq_video_word(f);
        kq_video_fastgradient<F>(b, s, tl, tr, bl, br);
        break;
    }
    case kq_video_formrowramp:
        kq_video_ramp<F>(f, pal);
        for (size_t y = 0; y < kq_crunch_block; y++) {
            uint16_t row[kq_crunch_block];
            for (uint16_t &p : row)
                p = pal[y];
            kq_video_storerow(b + y * s, row);
        }
        break;
    case kq_video_formcolumnramp:
        kq_video_ramp<F>(f, pal);
        for (size_t y = 0; y < kq_crunch_block; y++)
            kq_video_storerow(b + y * s, pal);
        break;
    case kq_video_formbits: {
        uint16_t c0 = kq_video_word(f);
        uint16_t c1 = kq_video_word(f);
        const kq_tvideolanes bit = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
        const kq_tvideolanes one = kq_tvideolanes{} + c1;
        const kq_tvideolanes zero = kq_tvideolanes{} + c0;
        for (size_t y = 0; y < kq_crunch_block; y++)
            kq_video_storelanes(b + y * s, (bit & kq_video_byte(f)) != 0 ? one : zero);
        break;
    }
    case kq_video_formstill:
        kq_video_fastplaincopy<kq_crunch_block>(f, f.reference, x0, y0, {0, 0});
        break;
    case kq_video_formcopy:
        kq_video_fastplaincopy<kq_crunch_block>(f, src, x0, y0, k.table[kq_video_byte(f)]);
        break;
    case kq_video_formquadrants:
        kq_video_fastquadrants(f, src, x0, y0, k.table);
        break;
    case kq_video_formoffset:
        kq_video_fastoffsetcopy<F>(f, x0, y0, k.table);
        break;
    case kq_video_formgain:
        kq_video_fastgaincopy<F>(f, src, x0, y0, k.table);
        break;
    default:
        break;
    }
}

// Kinds whose block is eight rows read from one place: a flat colour, the
// still block and the whole-block copies. They share one decoder, so that
// the most frequent kinds of a frame are one target of the block dispatch
// instead of six.
constexpr bool kq_video_rowskind(const kq_tvideokind &k)
{
    return k.form == kq_video_formflat || k.form == kq_video_formstill || k.form == kq_video_formcopy;
}

constexpr kq_tcrunchvector kq_crunch_novector[1] = {{0, 0}};
constexpr uint8_t kq_crunch_nodata[2] = {0, 0};

// kq_video_fastblock of a kind for which kq_video_rowskind holds.
template <class F> void kq_video_rowsblock(kq_tvideoframe &f, int kind, int bx, int by)
{
    const kq_tvideokind &k = kq_crunch_kinds[kind];
    const size_t s = static_cast<size_t>(f.sizex);
    const int x0 = kq_crunch_block * bx;
    const int y0 = kq_crunch_block * by;
    uint16_t *d = f.picture + static_cast<size_t>(y0) * s + static_cast<size_t>(x0);
    const bool flat = k.form == kq_video_formflat;
    const uint8_t *word = flat ? f.p : kq_crunch_nodata;
    const uint8_t *index = k.table != nullptr ? f.p : kq_crunch_nodata;
    const kq_tcrunchvector *table = k.table != nullptr ? k.table : kq_crunch_novector;
    const kq_tcrunchvector v = table[*index];
    const uint16_t *base = k.destination ? f.picture : f.reference;
    // A flat block, and a copy from a missing reference, repeat one row.
    const bool repeat = flat || base == nullptr;
    uint16_t row[kq_crunch_block];
    kq_video_storelanes(row, kq_tvideolanes{} + static_cast<uint16_t>(word[0] << 8 | word[1]));
    int sx = kq_video_clamp(x0 + v.dx, 0, f.sizex - kq_crunch_block);
    int sy = kq_video_clamp(y0 + v.dy, 0, f.sizey - kq_crunch_block);
    const size_t offset = static_cast<size_t>(sy) * s + static_cast<size_t>(sx);
    const uint16_t *src = repeat ? row : base + offset;
    const size_t stride = repeat ? 0 : s;
    // Row by row: a window of the picture may overlap the block.
    for (int j = 0; j < kq_crunch_block; j++, d += s, src += stride)
        kq_video_storelanes(d, kq_video_loadlanes(src));
}

using kq_tvideofastblock = void (*)(kq_tvideoframe &, int, int, int);

template <class F, size_t kind> void kq_video_kindblock(kq_tvideoframe &f, int, int bx, int by)
{
    kq_video_fastblock<F, kind>(f, bx, by);
}

template <class F, size_t kind> constexpr kq_tvideofastblock kq_video_fastblockof()
{
    if constexpr (kq_video_rowskind(kq_crunch_kinds[kind]))
        return &kq_video_rowsblock<F>;
    else
        return &kq_video_kindblock<F, kind>;
}

template <class F, size_t... kind>
constexpr std::array<kq_tvideofastblock, sizeof...(kind)> kq_video_fastblocks(std::index_sequence<kind...>)
{
    return {kq_video_fastblockof<F, kind>()...};
}

// The next block's kind, -1 when the stream ends first.
int kq_video_kind(kq_tvideoframe &f)
{
    int kind = kq_video_nibble(f);
    if (kind == kq_crunch_escape) {
        int ext = kq_video_nibble(f);
        kind = ext < 0 ? -1 : kq_crunch_extended + ext;
    }
    return kind;
}

// Decodes every block the stream holds; false when it ends first.
template <class F> bool kq_video_plainframe(kq_tvideoframe &f)
{
    if (f.left == 0)
        return false;
    // The first code byte is read even when the picture holds no block.
    f.code = *f.p++;
    f.left--;
    f.nibbles = 2;
    const int nbx = f.sizex / kq_crunch_block;
    const int nby = f.sizey / kq_crunch_block;
    for (int by = 0; by < nby; by++)
        for (int bx = 0; bx < nbx; bx++) {
            int kind = kq_video_kind(f);
            if (kind < 0 || f.left < kq_crunch_kinds[kind].size)
                return false;
            kq_video_block<F>(f, kq_crunch_kinds[kind], bx, by);
        }
    return true;
}

// The same with the fast block decoders. Ahead, each block's data is
// stepped over and the next kind read before the block is decoded, so that
// the dispatch does not wait for the block; the codes come from a cursor
// the block decoders never see, kept in registers. Behind, for a stream
// lying in the picture, the next kind is read after the block, as the plain
// decoder reads it.
template <class F, bool ahead> bool kq_video_fastframe(kq_tvideoframe &frame)
{
    static constexpr std::array<kq_tvideofastblock, kq_crunch_nbkind> fastblocks =
        kq_video_fastblocks<F>(std::make_index_sequence<kq_crunch_nbkind>());
    if (frame.left == 0)
        return false;
    kq_tvideoframe codes = frame;
    codes.code = *codes.p++;
    codes.left--;
    codes.nibbles = 2;
    kq_tvideoframe f = frame;
    const int nbx = f.sizex / kq_crunch_block;
    const int nby = f.sizey / kq_crunch_block;
    bool whole = true;
    int kind = nbx > 0 && nby > 0 ? kq_video_kind(codes) : 0;
    for (int by = 0; by < nby && whole; by++)
        for (int bx = 0; bx < nbx; bx++) {
            if (kind < 0 || codes.left < kq_crunch_kinds[kind].size) {
                whole = false;
                break;
            }
            const int size = kq_crunch_kinds[kind].size;
            f.p = codes.p;
            f.left = static_cast<size_t>(size);
            codes.p += size;
            codes.left -= static_cast<size_t>(size);
            const int current = kind;
            const bool more = bx + 1 < nbx || by + 1 < nby;
            if (ahead && more)
                kind = kq_video_kind(codes);
            fastblocks[static_cast<size_t>(current)](f, current, bx, by);
            if (!ahead && more)
                kind = kq_video_kind(codes);
        }
    frame.p = codes.p;
    frame.left = codes.left;
    frame.code = codes.code;
    frame.nibbles = codes.nibbles;
    return whole;
}

using kq_tvideodecoder = bool (*)(kq_tvideoframe &);

// The plain decoder, the fast one, and the fast one for a stream lying in
// the picture it decodes.
enum kq_tvideopath { kq_video_pathplain, kq_video_pathahead, kq_video_pathbehind };

template <class F> kq_tvideodecoder kq_video_framedecoder(kq_tvideopath path)
{
    switch (path) {
    case kq_video_pathplain:
        return kq_video_plainframe<F>;
    case kq_video_pathahead:
        return kq_video_fastframe<F, true>;
    default:
        return kq_video_fastframe<F, false>;
    }
}

kq_tvideodecoder kq_video_decoder(int numcrunch, kq_tvideopath path)
{
    switch (numcrunch) {
    case kq_crunch_typevideo:
        return kq_video_framedecoder<kq_tvideoformat<8>>(path);
    case kq_crunch_typevideoalphabin:
        return kq_video_framedecoder<kq_tvideoformat<10>>(path);
    case kq_crunch_typevideoalphaprog:
        return kq_video_framedecoder<kq_tvideoformat<12>>(path);
    default:
        return nullptr;
    }
}

size_t kq_video_pixels(int sizex, int sizey)
{
    return sizex > 0 && sizey > 0 ? static_cast<size_t>(sizex) * static_cast<size_t>(sizey) : 0;
}

// Whether the asize bytes at a and the bsize bytes at b share one.
bool kq_video_overlap(const void *a, size_t asize, const void *b, size_t bsize)
{
    uintptr_t x = reinterpret_cast<uintptr_t>(a);
    uintptr_t y = reinterpret_cast<uintptr_t>(b);
    return asize != 0 && bsize != 0 && (x - y < bsize || y - x < asize);
}

// srcleft: bytes of the stream the caller vouches for; plain picks the
// pixel-by-pixel decoder.
int kq_video_unpack(int numcrunch, uint8_t **source, size_t srcleft, const uint16_t *reference,
                    uint16_t **destination, int sizex, int sizey, int length, bool plain = false)
{
    if (kq_video_decoder(numcrunch, kq_video_pathplain) == nullptr || source == nullptr || *source == nullptr ||
        destination == nullptr || *destination == nullptr)
        return -1;
    if (length <= 0)
        return 0;
    const size_t pixels = kq_video_pixels(sizex, sizey);
    kq_tvideopath path = kq_video_pathahead;
    if (plain)
        path = kq_video_pathplain;
    else if (kq_video_overlap(*destination, sizeof(uint16_t) * pixels, *source, srcleft))
        path = kq_video_pathbehind;
    kq_tvideodecoder decode = kq_video_decoder(numcrunch, path);
    kq_tvideoframe f{*source, srcleft, 0, 0, reference, *destination, sizex > 0 ? sizex : 0, sizey > 0 ? sizey : 0};
    bool whole = decode(f);
    *source = const_cast<uint8_t *>(f.p);
    *destination += pixels;
    return whole ? 0 : -1;
}

void kq_video_unpacktrusted(int numcrunch, uint8_t **source, const uint16_t *reference, uint16_t **destination,
                            int sizex, int sizey, int length)
{
    kq_video_unpack(numcrunch, source, static_cast<size_t>(kq_crunch_getvideosize(sizex, sizey)), reference,
                    destination, sizex, sizey, length);
}

// Levels 9, 11 and 13: the inner frame stream unpacked from level 6 into a
// scratch buffer, then decoded within the m bytes it has. srcend null: the
// trusting public forms.
int kq_video_unpackwrapped(int numcrunch, uint8_t **source, const uint8_t *srcend, const uint16_t *reference,
                           uint16_t **destination, int sizex, int sizey, int length)
{
    if (source == nullptr || *source == nullptr || destination == nullptr || *destination == nullptr)
        return -1;
    if (length <= 0)
        return 0;
    if (srcend != nullptr && (srcend < *source || srcend - *source < kq_crunch_sizebytes))
        return -1;
    int32_t m = static_cast<int32_t>(kq_crunch_readle32(*source));
    *source += kq_crunch_sizebytes;
    size_t raw = 2 * kq_video_pixels(sizex, sizey);
    size_t cap = kq_crunch_getsizet(raw <= static_cast<size_t>(INT32_MAX / 2) ? static_cast<int>(raw) : 0);
    bool damaged = false;
    if (srcend != nullptr && m > kq_crunch_getmaxunpacked(srcend - *source, kq_crunch_typemultiple))
        damaged = true;
    uint8_t *inner = nullptr;
    uint8_t *end = nullptr;
    if (!damaged && raw <= static_cast<size_t>(INT32_MAX / 2) && m > 0 && static_cast<size_t>(m) <= cap) {
        inner = static_cast<uint8_t *>(kq_scratchbuffer_alloc(static_cast<int>(cap)));
        end = inner;
        if (inner != nullptr && srcend == nullptr) {
            kq_crunch_unpack6(source, &end, m); // end stays put for a level byte above 5
        } else if (inner != nullptr && kq_crunch_unpackbounded(source, srcend, &end, m, kq_crunch_typemultiple) != 0) {
            end = inner;
            damaged = true;
        }
    }
    uint8_t *cursor = inner;
    uint8_t none = 0;
    if (cursor == nullptr)
        cursor = end = &none;
    int res = kq_video_unpack(numcrunch, &cursor, static_cast<size_t>(end - cursor), reference, destination, sizex,
                              sizey, length);
    kq_scratchbuffer_dealloc(inner);
    return damaged ? -1 : res;
}

} // namespace

int64_t kq_crunch_getmaxvideopixels(int64_t packed, int numcrunch)
{
    // Every whole 8 x 8 block takes one 4-bit code at least and a code byte
    // holds two; the wrapped levels hold a level-6 stream of the frame
    // stream behind its size, and the decoder refuses a size above what
    // that stream can unpack to.
    int64_t frame = 0;
    if (numcrunch == kq_crunch_typevideo || numcrunch == kq_crunch_typevideoalphabin ||
        numcrunch == kq_crunch_typevideoalphaprog)
        frame = packed;
    else if (numcrunch == kq_crunch_typevideolzsshuffman || numcrunch == kq_crunch_typevideoalphabinlzsshuffman ||
             numcrunch == kq_crunch_typevideoalphaproglzsshuffman)
        frame = kq_crunch_getmaxunpacked(packed - kq_crunch_sizebytes, kq_crunch_typemultiple);
    if (frame <= 0)
        return 0;
    // The columns and rows beside the whole blocks are never coded; they
    // are narrower than the blocks, so a picture whose sides are 8 or more
    // has fewer than four times its whole blocks' pixels.
    constexpr int64_t codesperbyte = 2;
    constexpr int64_t edges = 4;
    return edges * kq_crunch_blockpixels * codesperbyte * frame;
}

long kq_crunch_getvideosize(int sizex, int sizey)
{
    long blocks = static_cast<long>(sizex > 0 ? sizex / kq_crunch_block : 0) *
                  static_cast<long>(sizey > 0 ? sizey / kq_crunch_block : 0);
    return 1 + blocks * (1 + kq_crunch_maxblockdata);
}

void kq_crunch_unpack8(uint8_t **source, const uint16_t *reference, uint16_t **destination, int sizex, int sizey,
                       int length)
{
    kq_video_unpacktrusted(kq_crunch_typevideo, source, reference, destination, sizex, sizey, length);
}

void kq_crunch_unpack10(uint8_t **source, const uint16_t *reference, uint16_t **destination, int sizex, int sizey,
                        int length)
{
    kq_video_unpacktrusted(kq_crunch_typevideoalphabin, source, reference, destination, sizex, sizey, length);
}

void kq_crunch_unpack12(uint8_t **source, const uint16_t *reference, uint16_t **destination, int sizex, int sizey,
                        int length)
{
    kq_video_unpacktrusted(kq_crunch_typevideoalphaprog, source, reference, destination, sizex, sizey, length);
}

int kq_crunch_unpackvideobounded(uint8_t **source, const uint8_t *srcend, const uint16_t *reference,
                                 uint16_t **destination, int sizex, int sizey, int length, int numcrunch)
{
    if (source == nullptr || *source == nullptr || srcend == nullptr)
        return -1;
    size_t left = srcend > *source ? static_cast<size_t>(srcend - *source) : 0;
    return kq_video_unpack(numcrunch, source, left, reference, destination, sizex, sizey, length);
}

int kq_crunch_unpackvideoplain(uint8_t **source, const uint8_t *srcend, const uint16_t *reference,
                               uint16_t **destination, int sizex, int sizey, int length, int numcrunch)
{
    if (source == nullptr || *source == nullptr || srcend == nullptr)
        return -1;
    size_t left = srcend > *source ? static_cast<size_t>(srcend - *source) : 0;
    return kq_video_unpack(numcrunch, source, left, reference, destination, sizex, sizey, length, true);
}

void kq_crunch_unpack9(uint8_t **source, const uint16_t *reference, uint16_t **destination, int sizex, int sizey,
                       int length)
{
    kq_video_unpackwrapped(kq_crunch_typevideo, source, nullptr, reference, destination, sizex, sizey, length);
}

void kq_crunch_unpack11(uint8_t **source, const uint16_t *reference, uint16_t **destination, int sizex, int sizey,
                        int length)
{
    kq_video_unpackwrapped(kq_crunch_typevideoalphabin, source, nullptr, reference, destination, sizex, sizey, length);
}

void kq_crunch_unpack13(uint8_t **source, const uint16_t *reference, uint16_t **destination, int sizex, int sizey,
                        int length)
{
    kq_video_unpackwrapped(kq_crunch_typevideoalphaprog, source, nullptr, reference, destination, sizex, sizey, length);
}

int kq_crunch_unpackwrappedbounded(uint8_t **source, const uint8_t *srcend, const uint16_t *reference,
                                   uint16_t **destination, int sizex, int sizey, int length, int numcrunch)
{
    if (srcend == nullptr || numcrunch < kq_crunch_typevideolzsshuffman ||
        numcrunch > kq_crunch_typevideoalphaproglzsshuffman || numcrunch % 2 == 0)
        return -1;
    return kq_video_unpackwrapped(numcrunch - 1, source, srcend, reference, destination, sizex, sizey, length);
}
