/*
 * Tests the packers and unpackers of levels 0 to 6, which are store, run-length, LZSS, Huffman,
 * their combinations and a best-of choice. The helpers at the top build inputs and drive the
 * packing and unpacking calls, where a length is passed in and out by pointer and cursors are
 * advanced past what was used. Fixed streams pin the format byte by byte, and plainly written
 * reference packers must agree with the fast ones on larger inputs. Round trips run streams back
 * to back through one cursor, and cut or altered streams go through the bounded unpacker, which
 * must stay inside both buffers. The last tests cover the watch callback, the scratch pools and
 * the upper bound on unpacked sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kq_crunch.h"
#include "kq_scratchbuffer.h"

namespace {

using bytes = std::vector<uint8_t>;

// Bytes before startsrc are history: they aren't packed, but matches may refer to them. The data
// is taken by value because the packer wants a writable pointer.
bytes pack(int level, bytes data, int startsrc = 0)
{
    int n = static_cast<int>(data.size()) - startsrc;
    bytes out(static_cast<size_t>(kq_crunch_getsize(n)), 0xEE);
    // An empty vector may have a null data pointer, so one byte is added. The length n was taken
    // before and stays 0.
    if (data.empty())
        data.push_back(0);
    // On the way in this is the number of bytes to pack, on the way out the length of the stream.
    int size = n;
    kq_crunch_pack(data.data(), nullptr, out.data(), startsrc, &size, level);
    out.resize(static_cast<size_t>(size));
    return out;
}

// Version-1 Huffman streams of levels 2, 4 and 5, built from the writer of
// that form as the older encoders stored them.
bytes packv1(int level, const bytes &data)
{
    int n = static_cast<int>(data.size());
    bytes mid(static_cast<size_t>(kq_crunch_getsize(n)));
    // Level 2 puts four bytes of length in front of the Huffman part, hence the extra room.
    bytes out(static_cast<size_t>(kq_crunch_getsize(n)) + 4);
    bytes src = data;
    int r = n;
    if (level == 4) {
        kq_crunch_pack4v1(src.data(), out.data(), &r);
        out.resize(static_cast<size_t>(r));
        return out;
    }
    // Levels 2 and 5 take two stages. The first packs into mid and sets r to its length, which is
    // the input length of the Huffman stage below.
    if (level == 2)
        kq_crunch_pack1(src.data(), mid.data(), &r);
    else
        kq_crunch_pack3(src.data(), mid.data(), 0, &r);
    int head = level == 2 ? 4 : 0;
    // The length of the run-length stage is stored low byte first, so 4 becomes 04 00 00 00. Level
    // 5 has no such header.
    if (level == 2)
        for (int i = 0; i < 4; i++)
            out[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(r) >> (8 * i));
    kq_crunch_pack4v1(mid.data(), out.data() + head, &r);
    out.resize(static_cast<size_t>(r + head));
    return out;
}

// Exact-size copies, so that any access outside shows under the sanitizer.
bytes unpack(int level, const bytes &stream, int n, size_t *used = nullptr)
{
    bytes src = stream;
    bytes dst(static_cast<size_t>(n));
    uint8_t *s = src.data();
    uint8_t *d = dst.data();
    kq_crunch_unpack(&s, &d, n, level);
    // Whatever the stream holds, the destination cursor must have moved by exactly the n bytes
    // asked for.
    EXPECT_EQ(d - dst.data(), n);
    if (used != nullptr)
        *used = static_cast<size_t>(s - src.data());
    return dst;
}

bytes hex(const std::string &text)
{
    bytes out;
    // The condition amounts to i < text.size(). Each value takes two digits and spaces are passed
    // over: in "80 05" the loop reads "80" at 0, skips the space at 2 and reads "05" at 3.
    for (size_t i = 0; i + 1 < text.size() + 1; i++) {
        if (text[i] == ' ')
            continue;
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i++;
    }
    return out;
}

bytes repeat(uint8_t v, size_t n)
{
    return bytes(n, v);
}

bytes concat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

bytes range(int from, int to) // from .. to - 1
{
    bytes out;
    for (int i = from; i < to; i++)
        out.push_back(static_cast<uint8_t>(i));
    return out;
}

bytes randombytes(size_t n, unsigned seed)
{
    // The standard fixes the output of mt19937 for a given seed, so the inputs and the expected
    // streams built on them are the same on every platform.
    std::mt19937 rng(seed);
    bytes out(n);
    for (uint8_t &b : out)
        b = static_cast<uint8_t>(rng());
    return out;
}

bytes text(size_t n)
{
    static const char *words[] = {"the ", "engine ", "reads ", "chunk ", "files ", "and ", "packs ",
                                  "every ", "record ", "with ", "level ", "six; ", "scripts\n", "a "};
    // The generator starts afresh on each call, so a shorter text is a prefix of a longer one.
    std::mt19937 rng(7);
    bytes out;
    while (out.size() < n) {
        const char *w = words[rng() % (sizeof(words) / sizeof(words[0]))];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(n);
    return out;
}

// Text, zeros, random bytes and 16-bit gradient pixels.
bytes mixed(size_t n)
{
    bytes out;
    unsigned seed = 1;
    while (out.size() < n) {
        bytes part;
        // The seed starts at 1, so the order is 5013 zeros, 3000 random bytes, 20000 bytes of
        // pixels, 20000 bytes of text, and then around again.
        switch (seed % 4) {
        case 0: part = text(20000); break;
        case 1: part = repeat(0, 5000 + seed * 13); break;
        case 2: part = randombytes(3000, seed); break;
        default:
            for (int i = 0; i < 10000; i++) {
                // Five, six and five bits, stored high byte first. For i = 70 the parts are 3, 1
                // and 6, which gives 0x1826 and the bytes 18 26.
                uint16_t px = static_cast<uint16_t>(((i % 64) >> 1) << 11 | ((i / 64) % 64) << 5 | (i % 32));
                part.push_back(static_cast<uint8_t>(px >> 8));
                part.push_back(static_cast<uint8_t>(px));
            }
        }
        out.insert(out.end(), part.begin(), part.end());
        seed++;
    }
    out.resize(n);
    return out;
}

// ---- golden streams ----

struct kq_tgolden {
    const char *name;
    int level;
    bytes input;
    // Used both ways: the packer must produce exactly these bytes, and the unpacker must turn them
    // back into input.
    bytes stream;
};

bytes literal(const bytes &data) // one literal token of level 1 (< 128 bytes)
{
    bytes out{static_cast<uint8_t>(0x80 + data.size() - 1)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<kq_tgolden> goldens()
{
    // Level 1 has two tokens. A byte from 0x80 up announces (c & 0x7F) + 1 literal bytes, and a
    // lower one repeats the next byte c + 1 times. Thus 80 41 08 41 is one literal and nine
    // repeats, ten bytes in all, and 300 sevens are 1 + 128 + 128 + 43.
    bytes d125 = range(1, 126), d124 = range(1, 125), tail = {0xF0, 0xF1, 0xF2};
    bytes lit125 = concat({{0xFC}, d125});
    // A run of only two normally stays inside the literal, since cutting it out gains nothing.
    // With 124 bytes waiting the pair is still absorbed and the token fills up to 128 (0xFF); with
    // 125 waiting it ends the literal and becomes 01 00.
    bytes lit128 = concat({{0xFF}, d124, {0, 0}, {0xF0, 0xF1}});
    // In level 3 a byte below 0x80 announces c + 1 literals. From 0xC0 up it is a near match with
    // one distance byte, and between them a far match with two; the length is (c & 0x3F) + 1 and
    // the distance is stored less one. So 02 61 62 63 C8 02 is three literals, then nine bytes
    // from three back. In the 600 zeros, the first candidate giving the full 64 bytes wins, so the
    // distances grow by 64: 1, 65, 129.
    return {
        {"rle one byte", 1, hex("05"), hex("80 05")},
        {"rle two bytes", 1, hex("05 05"), hex("81 05 05")},
        {"rle four bytes", 1, repeat(5, 4), hex("80 05 02 05")},
        {"rle ten bytes", 1, repeat(0x41, 10), hex("80 41 08 41")},
        {"rle 300 bytes", 1, repeat(7, 300), hex("80 07 7F 07 7F 07 2A 07")},
        {"rle run of 3 not 2", 1, hex("61 62 09 09 09 63 64 09 09"), hex("81 61 62 02 09 83 63 64 09 09")},
        {"rle pair after 125", 1, concat({d125, {0, 0}, tail}), concat({lit125, {0x01, 0x00}, literal(tail)})},
        {"rle pair after 124", 1, concat({d124, {0, 0}, tail}), concat({lit128, {0x80, 0xF2}})},
        {"lzss abc", 3, bytes{'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}, hex("02 61 62 63 C8 02")},
        {"lzss 600 zeros", 3, repeat(0, 600),
         hex("00 00 FF 00 FF 40 FF 80 FF C0 BF 01 00 BF 01 40 BF 01 80 BF 01 C0 BF 02 00 D6 00")},
        {"lzss pair after 124", 3, concat({range(0, 124), {5, 6, 200}}),
         concat({{0x7B}, range(0, 124), hex("C1 76 00 C8")})},
        {"lzss pair after 123", 3, concat({range(0, 123), {5, 6, 200}}), concat({{0x7D}, range(0, 123), {5, 6, 200}})},
        {"lzss four equal bytes", 3, repeat(5, 4), hex("00 05 C2 00")},
        {"best of four bytes", 6, repeat(5, 4), hex("01 80 05 02 05")},
        {"best of 300 bytes", 6, repeat(7, 300), hex("01 80 07 7F 07 7F 07 2A 07")},
    };
}

TEST(CrunchGolden, StreamsAreByteExactAndDecode)
{
    for (const kq_tgolden &g : goldens()) {
        SCOPED_TRACE(g.name);
        EXPECT_EQ(pack(g.level, g.input), g.stream);
        size_t used = 0;
        EXPECT_EQ(unpack(g.level, g.stream, static_cast<int>(g.input.size()), &used), g.input);
        // The source cursor must stop right behind the stream, because callers read the next one
        // from there.
        EXPECT_EQ(used, g.stream.size());
    }
}

TEST(CrunchGolden, Sizes)
{
    // Both values fit 65536 plus twice the input length.
    EXPECT_EQ(kq_crunch_getsize(0), 65536);
    EXPECT_EQ(kq_crunch_getsize(100), 65736);
}

TEST(CrunchGolden, LzssTokensOfTheCountingInput)
{
    bytes twice = concat({range(0, 256), range(0, 256)});
    bytes stream = pack(3, twice);
    // The 256 distinct bytes need two full literal tokens. The second half is four matches of 64
    // bytes at distance 256, the farthest that still fits the one distance byte (FF).
    bytes expect = concat({{0x7F}, range(0, 128), {0x7F}, range(128, 256), hex("FF FF FF FF FF FF FF FF")});
    EXPECT_EQ(stream, expect);
}

// Pairs that occur once only, so that the one repeat planted is the match.
bytes norepeat(int n)
{
    // The first 256 bytes hold the pairs (v, v + 1), the rest the pairs (1, 3), (3, 5) and so on.
    // No pair comes twice up to 384 bytes; after that the odd values begin again.
    bytes out = range(0, 256);
    for (int v = 1; static_cast<int>(out.size()) < n; v += 2)
        out.push_back(static_cast<uint8_t>(v));
    out.resize(static_cast<size_t>(n));
    return out;
}

TEST(CrunchGolden, LongMatchStoresTheDistanceHighByteFirst)
{
    bytes mark = {200, 150, 100, 50};
    // The two marks lie 4 + 310 = 314 apart. Less one that is 0x139, so the match of four bytes is
    // 83 01 39.
    bytes input = concat({mark, norepeat(310), mark});
    bytes stream = pack(3, input);
    ASSERT_GE(stream.size(), 3u);
    EXPECT_EQ(bytes(stream.end() - 3, stream.end()), hex("83 01 39"));
    // The 314 literals take three tokens of 128, 128 and 58 bytes, each with one leading byte, and
    // the match takes three more.
    EXPECT_EQ(stream.size(), 3 + 314 + 3u);
    // Three bytes at that distance stay literal.
    bytes three = concat({bytes{200, 150, 100}, {7}, norepeat(310), bytes{200, 150, 100}});
    bytes s3 = pack(3, three);
    // All 317 bytes are literal. The repeat begins with 58 literals waiting in the third token,
    // and a far match of three bytes is taken only from 125 on.
    EXPECT_EQ(s3.size(), 3 + three.size());
    EXPECT_EQ(unpack(3, s3, static_cast<int>(three.size())), three);
}

TEST(CrunchGolden, WindowEdge)
{
    bytes mark = range(240, 256);
    bytes filler = randombytes(65536 - 16, 3);
    // The marks are 16 + 65520 = 65536 apart, the largest distance two bytes can hold once one is
    // taken off. The single byte added to far puts the first mark just out of reach.
    bytes input = concat({mark, filler, mark});
    bytes stream = pack(3, input);
    EXPECT_EQ(bytes(stream.end() - 3, stream.end()), hex("8F FF FF"));
    EXPECT_EQ(unpack(3, stream, static_cast<int>(input.size())), input);
    bytes far = concat({mark, filler, {1}, mark});
    bytes sfar = pack(3, far);
    EXPECT_NE(bytes(sfar.end() - 3, sfar.end()), hex("8F FF FF"));
    EXPECT_EQ(unpack(3, sfar, static_cast<int>(far.size())), far);
}

TEST(CrunchGolden, HuffmanStreamLengths)
{
    // The marker byte and the tree take 1 byte and 4607 bits, and the codes follow. Ten zeros need
    // 580 bytes because their code has two bits, while ten 0xFF bytes have a code of one bit and
    // need 579.
    struct {
        bytes input;
        size_t length;
    } cases[] = {{hex("05"), 578}, {repeat(0, 10), 580}, {repeat(0xFF, 10), 579}, {range(0, 256), 843}};
    for (auto &c : cases) {
        bytes s = pack(4, c.input);
        EXPECT_EQ(s.size(), c.length);
        EXPECT_EQ(bytes(s.begin(), s.begin() + 3), hex("FF FF 7F"));
        EXPECT_EQ(unpack(4, s, static_cast<int>(c.input.size())), c.input);
    }
    // Four bytes of length go in front, giving the size of the run-length stage (80 41 08 41), not
    // that of the original ten bytes.
    bytes s2 = pack(2, repeat(0x41, 10));
    EXPECT_EQ(s2.size(), 583u);
    EXPECT_EQ(bytes(s2.begin(), s2.begin() + 7), hex("04 00 00 00 FF FF 7F"));
}

TEST(CrunchGolden, TreeOfNoFrequenciesIsTheLeafChain)
{
    // The vector is zeroed, so every leaf starts with frequency 0, and it gives raw storage for
    // the node array the tree points to.
    bytes nodes(sizeof(kq_tcrunchnode) * kq_crunch_nbnode);
    kq_tcrunchtree tree{0, reinterpret_cast<kq_tcrunchnode *>(nodes.data())};
    // 256 leaves need 255 merges, which take the numbers 256 to 510. The call returns the last of
    // them, the root.
    EXPECT_EQ(kq_crunch_pack4_buildtree(&tree), 510);
    EXPECT_EQ(tree.nbnode, 512 - 1);
    // Each new node takes the head's place and swallows the next leaf.
    EXPECT_EQ(tree.node[256].child0, 0);
    EXPECT_EQ(tree.node[256].child1, 1);
    EXPECT_EQ(tree.node[510].child0, 509);
    EXPECT_EQ(tree.node[510].child1, 255);
}

TEST(CrunchGolden, TreeBuildingIsNotTextbook)
{
    // Frequencies 5, 1, 1, 3 on the first four leaves, 0 elsewhere: the
    // 252 empty leaves are chained first, then b is the list head.
    bytes nodes(sizeof(kq_tcrunchnode) * kq_crunch_nbnode);
    kq_tcrunchtree tree{0, reinterpret_cast<kq_tcrunchnode *>(nodes.data())};
    int f[4] = {5, 1, 1, 3};
    for (int i = 0; i < kq_crunch_nbleaf; i++)
        tree.node[i].frequency = i < 4 ? f[i] : 0;
    // A textbook merge would join two of the empty leaves. Here leaf 0 is joined although its
    // frequency of 5 is the highest, because it stands at the head of the list.
    EXPECT_EQ(kq_crunch_pack4_buildtree(&tree), 510);
    // First merge: m = leaf 4 (first 0), b = leaf 0 (head), a = last below 5.
    EXPECT_EQ(tree.node[256].child0, 255);
    EXPECT_EQ(tree.node[256].child1, 0);
}

// The tree building written as the plain walk of its work list: m the
// first minimum, b the head (or the next one when the head is m), a the
// last node below b (else m); the new node takes a's place, b leaves.
std::vector<std::pair<int, int>> plaintree(const std::vector<int32_t> &leaf)
{
    // The index in f is the node number: leaves first, then one entry for each merge, so the pair
    // at children[i] belongs to node 256 + i.
    std::vector<int32_t> f(leaf);
    std::vector<int> list;
    for (int i = 0; i < kq_crunch_nbleaf; i++)
        list.push_back(i);
    std::vector<std::pair<int, int>> children;
    while (list.size() > 1) {
        // The strict comparison keeps the first of equal minima.
        size_t m = 0;
        for (size_t i = 1; i < list.size(); i++)
            if (f[static_cast<size_t>(list[i])] < f[static_cast<size_t>(list[m])])
                m = i;
        size_t b = m != 0 ? 0 : 1;
        size_t a = m;
        // Going from the end finds the last node below b. If there is none, b is itself a minimum
        // and a stays at m, which is never b.
        for (size_t i = list.size(); i-- > 0;)
            if (f[static_cast<size_t>(list[i])] < f[static_cast<size_t>(list[b])]) {
                a = i;
                break;
            }
        int p = static_cast<int>(f.size());
        children.emplace_back(list[a], list[b]);
        // Adding as unsigned makes a sum beyond 2^31 wrap to a negative value instead of being a
        // signed overflow, and the later comparisons then use that negative value.
        f.push_back(static_cast<int32_t>(static_cast<uint32_t>(f[static_cast<size_t>(list[a])]) +
                                         static_cast<uint32_t>(f[static_cast<size_t>(list[b])])));
        // Both positions refer to the list as it was, so the new node must be put in place before
        // the erase shifts what follows b.
        list[a] = p;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(b));
    }
    return children;
}

TEST(CrunchGolden, TreeBuildingMatchesThePlainListWalk)
{
    std::mt19937 rng(7);
    bytes nodes(sizeof(kq_tcrunchnode) * kq_crunch_nbnode);
    kq_tcrunchtree tree{0, reinterpret_cast<kq_tcrunchnode *>(nodes.data())};
    // Short texts (mostly empty leaves), ties among few values, whole
    // pictures, and sums that pass 2^31 and turn negative.
    const int32_t range[] = {1, 3, 40, 100000, 0x7FFFFFFF};
    for (int round = 0; round < 200; round++) {
        int32_t top = range[round % 5];
        // Every seventh round makes 256 draws; the others make at most 23, so most leaves stay
        // empty. A leaf can be drawn twice and keeps the later value.
        int used = round % 7 == 0 ? kq_crunch_nbleaf : static_cast<int>(rng() % 24);
        std::vector<int32_t> f(kq_crunch_nbleaf, 0);
        for (int k = 0; k < used; k++)
            f[rng() % kq_crunch_nbleaf] = static_cast<int32_t>(rng() % static_cast<uint32_t>(top)) + 1;
        // The node array is reused from round to round, so each leaf gets its frequency again
        // before the tree is built.
        for (int i = 0; i < kq_crunch_nbleaf; i++)
            tree.node[i].frequency = f[static_cast<size_t>(i)];
        std::vector<std::pair<int, int>> want = plaintree(f);
        ASSERT_EQ(kq_crunch_pack4_buildtree(&tree), kq_crunch_nbnode - 2) << round;
        for (size_t i = 0; i < want.size(); i++) {
            const kq_tcrunchnode &n = tree.node[kq_crunch_nbleaf + static_cast<int>(i)];
            ASSERT_EQ(std::make_pair(n.child0, n.child1), want[i]) << "round " << round << " node " << i;
        }
    }
}

TEST(CrunchGolden, BestOfPrefersStoreOnlyWhenSmaller)
{
    bytes input = randombytes(50, 11);
    bytes s = pack(6, input);
    // The best of levels 1 to 5 is no smaller than the 50 bytes themselves, so the input is kept
    // as it is behind a level byte of 0.
    ASSERT_EQ(s.size(), 51u);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(bytes(s.begin() + 1, s.end()), input);
    EXPECT_TRUE(pack(6, bytes{}).empty());
}

TEST(CrunchGolden, PictureLevelsDoNothingHere)
{
    bytes input = repeat(3, 10);
    // Neither packing nor unpacking does anything at these levels: the size stays 10, the output
    // keeps its fill and both cursors stay put.
    for (int level : {7, 8, 13, 14, -1}) {
        bytes out(static_cast<size_t>(kq_crunch_getsize(10)), 0xEE);
        int size = 10;
        kq_crunch_pack(input.data(), nullptr, out.data(), 0, &size, level);
        EXPECT_EQ(size, 10);
        EXPECT_EQ(out[0], 0xEE);
        uint8_t *s = input.data(), *d = out.data();
        kq_crunch_unpack(&s, &d, 10, level);
        EXPECT_EQ(s, input.data());
        EXPECT_EQ(d, out.data());
    }
}

TEST(CrunchGolden, StoreAdvancesBothCursorsAndLevelSixStopsAtAnUnknownLevel)
{
    bytes input = range(0, 10);
    bytes out(10);
    uint8_t *s = input.data(), *d = out.data();
    kq_crunch_unpack(&s, &d, 10, 0);
    EXPECT_EQ(s - input.data(), 10);
    EXPECT_EQ(d - out.data(), 10);
    EXPECT_EQ(out, input);
    // Level 6 reads its first byte as the level to use. It has consumed that byte by the time 9
    // turns out to be unknown, so the source moves by one and the output not at all.
    bytes bad = {9, 1, 2, 3};
    s = bad.data();
    d = out.data();
    kq_crunch_unpack(&s, &d, 3, 6);
    EXPECT_EQ(s - bad.data(), 1);
    EXPECT_EQ(d, out.data());
    EXPECT_EQ(out, input);
    s = bad.data();
    // With nothing to unpack, even the level byte is left unread.
    kq_crunch_unpack(&s, &d, 0, 6);
    EXPECT_EQ(s, bad.data());
}

// ---- round trips ----

struct kq_tinput {
    const char *name;
    bytes data;
};

std::vector<kq_tinput> inputs()
{
    // Several sizes lie just above 65536, the reach of a match, so the search has to let old
    // positions go.
    return {{"empty", {}},
            {"one byte", {0x42}},
            {"random 64 KiB + 1", randombytes(65537, 5)},
            {"text", text(30000)},
            {"zeros", repeat(0, 70000)},
            {"mixed 1 MiB", mixed(1 << 20)}};
}

using kq_tpacker = bytes (*)(int, const bytes &);

// pack has a third, defaulted parameter, which a function pointer of type kq_tpacker can't carry,
// hence this wrapper.
bytes packcurrent(int level, const bytes &data)
{
    return pack(level, data);
}

struct kq_tform {
    const char *name;
    int packlevel;
    int unpacklevel;
    kq_tpacker packer;
};

// The v1 rows differ in the packer only. The unpack level is the same as for the current form, so
// the unpacker must tell the two forms apart from the stream.
const kq_tform forms[] = {
    {"0", 0, 0, packcurrent},       {"1", 1, 1, packcurrent},       {"2", 2, 2, packcurrent},
    {"3", 3, 3, packcurrent},       {"4", 4, 4, packcurrent},       {"5", 5, 5, packcurrent},
    {"6", 6, 6, packcurrent},       {"2 v1", 2, 2, packv1},         {"4 v1", 4, 4, packv1},
    {"5 v1", 5, 5, packv1},
};

TEST(CrunchRoundTrip, EveryLevelBackToBack)
{
    std::vector<kq_tinput> all = inputs();
    for (const kq_tform &f : forms) {
        SCOPED_TRACE(f.name);
        bytes joined;
        std::vector<size_t> ends;
        for (const kq_tinput &in : all) {
            // An empty input adds no bytes to the joined stream, as unpacking zero bytes reads
            // nothing.
            bytes s = in.data.empty() ? bytes{} : f.packer(f.packlevel, in.data);
            if (f.packlevel == 0)
                s = in.data;
            joined.insert(joined.end(), s.begin(), s.end());
            ends.push_back(joined.size());
            std::string name = in.name;
            if (f.packlevel != 0 && (name == "zeros" || name == "mixed 1 MiB")) {
                EXPECT_LT(s.size(), in.data.size()) << in.name;
            }
        }
        bytes src = joined;
        // One cursor runs through all streams. If a level read a byte too few or too many, the
        // following inputs would fail too.
        uint8_t *s = src.data();
        for (size_t i = 0; i < all.size(); i++) {
            SCOPED_TRACE(all[i].name);
            int n = static_cast<int>(all[i].data.size());
            bytes dst(static_cast<size_t>(n));
            uint8_t *d = dst.data();
            kq_crunch_unpack(&s, &d, n, f.unpacklevel);
            EXPECT_EQ(static_cast<size_t>(s - src.data()), ends[i]);
            EXPECT_EQ(d - dst.data(), n);
            EXPECT_TRUE(dst == all[i].data);
        }
        // The bounded form reads the same.
        s = src.data();
        for (size_t i = 0; i < all.size(); i++) {
            int n = static_cast<int>(all[i].data.size());
            bytes dst(static_cast<size_t>(n));
            uint8_t *d = dst.data();
            EXPECT_EQ(kq_crunch_unpackbounded(&s, src.data() + src.size(), &d, n, f.unpacklevel), 0);
            EXPECT_EQ(static_cast<size_t>(s - src.data()), ends[i]);
            EXPECT_TRUE(dst == all[i].data);
        }
    }
}

TEST(CrunchRoundTrip, PerLevelEntryPointsMatchTheDispatcher)
{
    bytes data = text(5000);
    int n = static_cast<int>(data.size());
    using kq_tunpacker = void (*)(uint8_t **, uint8_t **, int);
    struct {
        int level;
        kq_tunpacker fn;
    } entries[] = {{1, kq_crunch_unpack1}, {2, kq_crunch_unpack2}, {3, kq_crunch_unpack3},
                   {4, kq_crunch_unpack4}, {5, kq_crunch_unpack5}, {6, kq_crunch_unpack6}};
    for (auto &e : entries) {
        bytes s = pack(e.level, data);
        bytes dst(data.size());
        uint8_t *sp = s.data(), *dp = dst.data();
        e.fn(&sp, &dp, n);
        EXPECT_EQ(dst, data) << e.level;
        EXPECT_EQ(static_cast<size_t>(sp - s.data()), s.size());
    }
    bytes s4 = packv1(4, data);
    bytes dst(data.size());
    uint8_t *sp = s4.data(), *dp = dst.data();
    kq_crunch_unpack4v1(&sp, &dp, n);
    EXPECT_EQ(dst, data);
    bytes s5 = packv1(5, data);
    sp = s5.data();
    dp = dst.data();
    kq_crunch_unpack5v1(&sp, &dp, n);
    EXPECT_EQ(dst, data);
    bytes s2 = pack(2, data);
    // The five bytes skipped are the four of the length and the 0xFF that marks the current
    // Huffman form. This entry point starts behind them.
    sp = s2.data() + 5;
    dp = dst.data();
    kq_crunch_unpack2v2(&sp, &dp, n);
    EXPECT_EQ(dst, data);
    EXPECT_EQ(static_cast<size_t>(sp - s2.data()), s2.size());
}

TEST(CrunchRoundTrip, HistoryInFrontOfTheData)
{
    bytes history = text(4000);
    // The first 800 bytes repeat a piece of the history, so they shrink to matches when the packer
    // may look back; the 100 random bytes don't.
    bytes data = concat({bytes(history.begin() + 100, history.begin() + 900), randombytes(100, 2)});
    bytes all = concat({history, data});
    int h = static_cast<int>(history.size());
    int n = static_cast<int>(data.size());
    for (int level : {3, 5}) {
        bytes s = pack(level, all, h);
        bytes plain = pack(level, data);
        EXPECT_LT(s.size(), plain.size()) << level;
        bytes dst = concat({history, bytes(data.size())});
        // The output begins right behind a copy of the history, because the matches read from the
        // bytes in front of it.
        uint8_t *sp = s.data(), *dp = dst.data() + h;
        kq_crunch_unpack(&sp, &dp, n, level);
        EXPECT_EQ(dst, all) << level;
        // The bounded form needs the history declared.
        bytes dst2 = concat({history, bytes(data.size())});
        sp = s.data();
        dp = dst2.data() + h;
        EXPECT_EQ(kq_crunch_unpackbounded(&sp, s.data() + s.size(), &dp, n, level, h), 0);
        EXPECT_EQ(dst2, all);
        sp = s.data();
        dp = dst2.data() + h;
        // With no history declared, a match reaching in front of the output counts as damage, even
        // though the bytes are there.
        EXPECT_EQ(kq_crunch_unpackbounded(&sp, s.data() + s.size(), &dp, n, level, 0), -1);
    }
}

// A match nearer than eight bytes repeats its source with that period,
// whatever its length; the bytes after the match stay as they were.
TEST(CrunchRoundTrip, NearMatchesRepeatTheirSource)
{
    // Distances on both sides of eight are combined with lengths around multiples of eight, where
    // a copy by whole words would go wrong if source and destination overlap.
    for (int d = 1; d <= 9; d++)
        for (int len : {1, 2, 7, 8, 9, 15, 16, 17, 24, 33, 63, 64}) {
            bytes stream = {static_cast<uint8_t>(d - 1)};
            bytes expect;
            for (int i = 0; i < d; i++)
                expect.push_back(static_cast<uint8_t>(0x30 + 7 * i));
            stream.insert(stream.end(), expect.begin(), expect.end());
            stream.push_back(static_cast<uint8_t>(0xC0 | (len - 1)));
            stream.push_back(static_cast<uint8_t>(d - 1));
            // Each byte comes from d positions back, including bytes this same match has just
            // written. With d = 2 and a length of 7, 30 37 grows to 30 37 30 37 30 37 30 37 30.
            for (int i = 0; i < len; i++)
                expect.push_back(expect[expect.size() - static_cast<size_t>(d)]);
            const int n = static_cast<int>(expect.size());
            EXPECT_EQ(unpack(3, stream, n), expect) << "d " << d << " len " << len;
            // Eight extra bytes behind the output keep their fill, which shows that a copy in
            // larger steps doesn't spill over the end.
            bytes bounded(static_cast<size_t>(n) + 8, 0xEE);
            uint8_t *sp = stream.data(), *dp = bounded.data();
            EXPECT_EQ(kq_crunch_unpackbounded(&sp, stream.data() + stream.size(), &dp, n, 3), 0);
            EXPECT_EQ(bytes(bounded.begin(), bounded.begin() + n), expect) << "d " << d << " len " << len;
            EXPECT_EQ(bytes(bounded.begin() + n, bounded.end()), bytes(8, 0xEE));
        }
}

TEST(CrunchRoundTrip, PackedSizeStaysWithinTheBuffer)
{
    std::mt19937 rng(99);
    for (int trial = 0; trial < 40; trial++) {
        // Skewed distributions give the tree its deepest codes.
        size_t n = 1 + rng() % 5000;
        bytes data(n);
        int spread = 1 + static_cast<int>(rng() % 256);
        for (uint8_t &b : data) {
            uint32_t r = rng();
            // About a third of the bytes spread over a random range and the rest fall on four
            // values, so a few codes get very frequent and others very rare.
            b = static_cast<uint8_t>((r % 3 == 0) ? r % static_cast<uint32_t>(spread) : (r >> 8) % 4);
        }
        for (int level = 1; level <= 6; level++) {
            bytes s = pack(level, data);
            EXPECT_LE(s.size(), static_cast<size_t>(kq_crunch_getsize(static_cast<int>(n))));
            ASSERT_EQ(unpack(level, s, static_cast<int>(n)), data) << level << " " << trial;
        }
        bytes v1 = packv1(4, data);
        ASSERT_EQ(unpack(4, v1, static_cast<int>(n)), data);
    }
}

// The token choice of level 3 written out plainly: walks every candidate
// of the pair chain. The packer's faster search must give the same bytes.
bytes referencelzss(const bytes &b, int h)
{
    int end = static_cast<int>(b.size());
    std::vector<int> head(65536, -1), link(b.size(), -1);
    // Filling from the end makes head hold the first position of each pair, and following link
    // leads to later ones.
    for (int i = end - 2; i >= 0; i--) {
        int pair = b[static_cast<size_t>(i)] << 8 | b[static_cast<size_t>(i) + 1];
        link[static_cast<size_t>(i)] = head[static_cast<size_t>(pair)];
        head[static_cast<size_t>(pair)] = i;
    }
    auto search = [&](int c, int &len, int &dist) {
        len = 0;
        dist = 0;
        // The last byte starts no pair, so no match can begin there.
        if (c >= end - 1)
            return;
        int low = c - 65536 > 0 ? c - 65536 : 0;
        int &hd = head[static_cast<size_t>(b[static_cast<size_t>(c)] << 8 | b[static_cast<size_t>(c) + 1])];
        // Positions more than 65536 back are dropped from the list for good. That is allowed
        // because c only grows from one search to the next.
        while (hd >= 0 && hd < low)
            hd = link[static_cast<size_t>(hd)];
        for (int d = hd; d >= 0 && d < c; d = link[static_cast<size_t>(d)]) {
            int k = 0;
            while (k < 64 && c + k < end && b[static_cast<size_t>(c + k)] == b[static_cast<size_t>(d + k)])
                k++;
            // Equal lengths replace the earlier find, so the nearest candidate wins. At 64, the
            // longest match, the walk stops at once, and there the farthest one wins.
            if (k >= len) {
                len = k;
                dist = c - d;
            }
            if (k == 64)
                break;
        }
    };
    bytes out;
    int pos = h;
    while (pos < end) {
        int j = 0, len = 0, dist = 0;
        bool match = false;
        for (;;) {
            int c = pos + j;
            if (c == end)
                break;
            search(c, len, dist);
            // A near match costs two bytes and a far one three, so they need lengths of three and
            // four. When the literal is nearly full, from 124 or 125 bytes on, one byte less is
            // enough.
            if (dist <= 256 ? (len >= 3 || (j >= 124 && len >= 2)) : (len >= 4 || (j >= 125 && len >= 3))) {
                match = true;
                break;
            }
            // A literal token holds 128 bytes at most, so it is written out here and the search
            // goes on in the next round.
            if (++j == 128)
                break;
        }
        if (j > 0) {
            out.push_back(static_cast<uint8_t>(j - 1));
            out.insert(out.end(), b.begin() + pos, b.begin() + pos + j);
            pos += j;
        }
        if (match) {
            if (dist <= 256) {
                out.push_back(static_cast<uint8_t>(0xC0 + len - 1));
            } else {
                out.push_back(static_cast<uint8_t>(0x80 + len - 1));
                // The distance goes out less one, high byte first for a far match: 314 becomes 01
                // 39. The low byte follows for both kinds.
                out.push_back(static_cast<uint8_t>((dist - 1) >> 8));
            }
            out.push_back(static_cast<uint8_t>(dist - 1));
            pos += len;
        }
    }
    return out;
}

// The fast search's chains are kept per block of 65536 positions: matches
// that reach across a block's end and from a block's last position, whose
// offset in the block is the one the chains end on, must still be found.
TEST(CrunchRoundTrip, LzssSearchMatchesThePlainWalkAcrossBlocks)
{
    constexpr int block = 65536;
    const bytes phrase = {'a', 'b', 'c', 'a', 'b', 'd', 'a', 'b'};
    const bytes mark = {'Q', 'z', '7', 'Q', 'z', '8', 'k', 'p', 'W', 'x', 'Q', 'z', '7', 'Q', 'z', '9', 'j', 'M', 'r', 'T'};
    std::vector<bytes> cases;
    for (int shift : {0, -1, 1, -3, 5}) {
        bytes b(3 * block + 100);
        for (size_t i = 0; i < b.size(); i++)
            b[i] = phrase[i % phrase.size()];
        // The same distinctive run at (or about) each block's last position,
        // once from there and once crossing into the next block.
        for (int k = 1; k <= 3; k++) {
            // With shift 0 the run starts on the last position of a block, 65535 for k = 1, and
            // crosses into the next one. The other shifts start a few bytes earlier or later.
            int at = k * block - 1 + shift;
            for (size_t j = 0; j < mark.size() && at + static_cast<int>(j) < static_cast<int>(b.size()); j++)
                b[static_cast<size_t>(at) + j] = mark[j];
        }
        // This copy lies in the middle of the first block and gives the run at that block's end
        // something earlier to match.
        for (size_t j = 0; j < mark.size(); j++)
            b[static_cast<size_t>(block / 2) + j] = mark[j];
        cases.push_back(b);
    }
    for (size_t i = 0; i < cases.size(); i++) {
        EXPECT_TRUE(pack(3, cases[i]) == referencelzss(cases[i], 0)) << i;
        // Packing starts on the last position of the first block, with everything before it as
        // history.
        EXPECT_TRUE(pack(3, cases[i], block - 1) == referencelzss(cases[i], block - 1)) << i;
    }
}

TEST(CrunchRoundTrip, LzssSearchMatchesThePlainWalk)
{
    std::mt19937 rng(5);
    // Both sides of the size from which the packer's search takes shortcuts.
    std::vector<bytes> cases = {text(70000), mixed(100000), repeat(0, 70000), norepeat(1000), text(5000),
                                text(32767), text(32768)};
    for (int alphabet : {2, 3, 5, 17, 64}) {
        bytes small(alphabet == 2 ? 20000 : 36000);
        for (uint8_t &v : small)
            v = static_cast<uint8_t>(rng() % static_cast<uint32_t>(alphabet));
        cases.push_back(small);
    }
    for (size_t i = 0; i < cases.size(); i++) {
        EXPECT_TRUE(pack(3, cases[i]) == referencelzss(cases[i], 0)) << i;
        // The first third serves as history, so the search must also find matches in front of the
        // packed part.
        int h = static_cast<int>(cases[i].size() / 3);
        EXPECT_TRUE(pack(3, cases[i], h) == referencelzss(cases[i], h)) << i;
    }
}

// The current Huffman form written out plainly: codes read off the tree
// from the root, one bit at a time.
bytes referencehuffman(const bytes &data)
{
    bytes nodes(sizeof(kq_tcrunchnode) * kq_crunch_nbnode);
    kq_tcrunchtree tree{0, reinterpret_cast<kq_tcrunchnode *>(nodes.data())};
    for (int i = 0; i < kq_crunch_nbleaf; i++)
        tree.node[i].frequency = 0;
    for (uint8_t v : data)
        tree.node[v].frequency++;
    int root = kq_crunch_pack4_buildtree(&tree);
    std::vector<std::vector<bool>> code(kq_crunch_nbleaf);
    // A stack of nodes still to visit, each with the bits that lead to it: 0 for child0, 1 for
    // child1. Where the path meets a leaf, it is that byte's code.
    std::vector<std::pair<int, std::vector<bool>>> todo = {{root, {}}};
    while (!todo.empty()) {
        auto [node, path] = todo.back();
        todo.pop_back();
        if (node < kq_crunch_nbleaf) {
            code[static_cast<size_t>(node)] = path;
            continue;
        }
        for (int side = 0; side < 2; side++) {
            std::vector<bool> next = path;
            next.push_back(side == 1);
            todo.push_back({side == 0 ? tree.node[node].child0 : tree.node[node].child1, next});
        }
    }
    std::vector<bool> bits;
    auto put = [&](int n, int v) {
        for (int i = n - 1; i >= 0; i--)
            bits.push_back(((v >> i) & 1) != 0);
    };
    // The tree comes first: nine bits for the root, eight for the number of inner nodes and
    // eighteen for each node. Root 510 and 255 nodes begin with the bits 11111111 01111111 1,
    // which is the FF 7F seen behind the marker.
    put(9, root);
    put(8, tree.nbnode - kq_crunch_nbleaf);
    for (int i = kq_crunch_nbleaf; i < tree.nbnode; i++) {
        put(9, tree.node[i].child0);
        put(9, tree.node[i].child1);
    }
    for (uint8_t v : data)
        bits.insert(bits.end(), code[v].begin(), code[v].end());
    // The marker that tells the current form from version 1.
    bytes out{0xFF};
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t byte = 0;
        // Bits fill a byte from the top, and the last byte is padded with zeros.
        for (size_t j = 0; j < 8; j++)
            byte = static_cast<uint8_t>(byte << 1 | (i + j < bits.size() && bits[i + j] ? 1 : 0));
        out.push_back(byte);
    }
    return out;
}

// Level 6 from the plain forms: the smallest of levels 1 to 5, the lowest
// level of equal sizes, stored when nothing is smaller than the input.
bytes referencebestof(const bytes &data)
{
    bytes rle = pack(1, data);
    bytes lzss = referencelzss(data, 0);
    // Level 2 needs the length of its run-length stage in front, low byte first; level 5 goes
    // without it.
    bytes rlehuffman = concat({{static_cast<uint8_t>(rle.size()), static_cast<uint8_t>(rle.size() >> 8),
                                static_cast<uint8_t>(rle.size() >> 16), static_cast<uint8_t>(rle.size() >> 24)},
                               referencehuffman(rle)});
    // The order matters, since index i stands for level i + 1 in the result.
    bytes trials[] = {rle, rlehuffman, lzss, referencehuffman(data), referencehuffman(lzss)};
    int best = 0;
    for (int i = 1; i < 5; i++)
        if (trials[i].size() < trials[best].size())
            best = i;
    // On a tie with the input the packed form is kept: four equal bytes take four bytes at level 1
    // and are still marked 01.
    if (data.size() < trials[best].size())
        return concat({{0}, data});
    return concat({{static_cast<uint8_t>(best + 1)}, trials[best]});
}

TEST(CrunchRoundTrip, RandomInputsMatchThePlainForms)
{
    std::mt19937 rng(2024);
    auto structured = [&](size_t n) {
        bytes out;
        while (out.size() < n) {
            bytes part;
            switch (rng() % 5) {
            case 0: part = randombytes(1 + rng() % 300, rng()); break;
            case 1: part = repeat(static_cast<uint8_t>(rng()), 1 + rng() % 200); break;
            case 2: { // an earlier piece again, near or far
                if (out.empty())
                    break;
                size_t from = rng() % out.size();
                size_t len = 1 + rng() % 150;
                // The index wraps at the end of what exists so far. With ten bytes, from = 8 and
                // len = 5 it reads 8, 9, 8, 9, 8, a short period repeated.
                for (size_t i = 0; i < len; i++)
                    part.push_back(out[from + i % (out.size() - from)]);
                break;
            }
            case 3: part = text(1 + rng() % 400); break;
            default: // few distinct values: many short equal candidates
                for (size_t i = 0, len = 1 + rng() % 500; i < len; i++)
                    part.push_back(static_cast<uint8_t>(rng() % 3));
            }
            out.insert(out.end(), part.begin(), part.end());
        }
        out.resize(n);
        return out;
    };
    std::vector<bytes> cases = {{}, {7}, {1, 2}, repeat(0, 3), repeat(9, 65), repeat(9, 200000),
                                randombytes(70000, 3), text(66000)};
    // The sizes sit around the longest match (64), the longest literal (128) and 577 bytes, the
    // least a Huffman stream takes and so the point below which it can't pay off.
    for (size_t n : {2, 3, 5, 17, 63, 64, 65, 100, 129, 576, 577, 578, 700, 4000, 20000, 66000, 140000})
        cases.push_back(structured(n));
    for (int trial = 0; trial < 30; trial++)
        cases.push_back(structured(1 + rng() % 3000));
    for (size_t i = 0; i < cases.size(); i++) {
        const bytes &data = cases[i];
        SCOPED_TRACE(i);
        bytes lzss = referencelzss(data, 0);
        bytes expect[] = {lzss, data.empty() ? bytes{} : referencehuffman(lzss),
                          data.empty() ? bytes{} : referencebestof(data)};
        int levels[] = {3, 5, 6};
        for (int l = 0; l < 3; l++) {
            bytes s = pack(levels[l], data);
            ASSERT_TRUE(s == expect[l]) << levels[l] << " size " << data.size();
            ASSERT_TRUE(unpack(levels[l], s, static_cast<int>(data.size())) == data) << levels[l];
        }
        // The history length h is below the data size, so at least one byte is left to pack.
        if (data.size() > 3) {
            int h = static_cast<int>(rng() % data.size());
            ASSERT_TRUE(pack(3, data, h) == referencelzss(data, h)) << h;
        }
    }
}

TEST(CrunchRoundTrip, BestOfEqualsItsChosenLevel)
{
    for (const bytes &data : {text(20000), repeat(7, 300), mixed(100000), randombytes(3000, 4)}) {
        bytes s = pack(6, data);
        ASSERT_FALSE(s.empty());
        int level = s[0];
        size_t best = data.size() + 1;
        int bestlevel = 0;
        for (int l = 1; l <= 5; l++) {
            size_t size = pack(l, data).size();
            // Level 1 is always taken first, whatever its size, and later levels must be strictly
            // smaller. Storing is weighed only after the loop.
            if (size < best || bestlevel == 0) {
                best = size;
                bestlevel = l;
            }
        }
        if (data.size() < best)
            bestlevel = 0;
        EXPECT_EQ(level, bestlevel);
        bytes chosen = level == 0 ? data : pack(level, data);
        EXPECT_TRUE(bytes(s.begin() + 1, s.end()) == chosen);
    }
}

// ---- damaged streams ----

TEST(CrunchDamaged, TruncatedAndFlippedStreamsStayInBounds)
{
    bytes data = concat({text(3000), randombytes(500, 8), repeat(9, 700)});
    int n = static_cast<int>(data.size());
    std::mt19937 rng(1234);
    for (const kq_tform &f : forms) {
        SCOPED_TRACE(f.name);
        bytes good = f.packer(f.packlevel, data);
        for (int trial = 0; trial < 60; trial++) {
            bytes s = good;
            // Even trials cut the stream at a random place; odd ones flip one to five random bits.
            if (trial % 2 == 0) {
                s.resize(rng() % s.size());
            } else {
                for (int k = 0; k < 1 + trial % 5; k++)
                    s[rng() % s.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            }
            bytes dst(static_cast<size_t>(n), 0xEE);
            uint8_t *sp = s.data(), *dp = dst.data();
            int res = kq_crunch_unpackbounded(&sp, s.data() + s.size(), &dp, n, f.unpacklevel);
            EXPECT_LE(sp, s.data() + s.size());
            EXPECT_GE(sp, s.data());
            // The output cursor moves by the full n even when decoding fails, so a caller working
            // block by block keeps its place.
            EXPECT_EQ(dp - dst.data(), n);
            // A cut stream can't supply all bytes and must give -1. Flipped bits may still form a
            // valid stream, so no result is expected there.
            if (trial % 2 == 0 && s.size() < good.size()) {
                EXPECT_EQ(res, -1);
            }
        }
    }
}

TEST(CrunchDamaged, RandomBytesAsStreams)
{
    std::mt19937 rng(77);
    for (int trial = 0; trial < 300; trial++) {
        bytes s = randombytes(1 + rng() % 700, static_cast<unsigned>(trial));
        if (trial % 3 == 0 && !s.empty())
            s[0] = 0xFF; // current Huffman form
        // The result isn't checked, since random bytes can happen to be valid. What counts is that
        // the source cursor stays in the buffer and the output cursor ends at n.
        int level = trial % 7;
        int n = 1 + static_cast<int>(rng() % 3000);
        bytes dst(static_cast<size_t>(n));
        uint8_t *sp = s.data(), *dp = dst.data();
        kq_crunch_unpackbounded(&sp, s.data() + s.size(), &dp, n, level);
        EXPECT_LE(sp, s.data() + s.size());
        EXPECT_EQ(dp - dst.data(), n);
    }
}

TEST(CrunchDamaged, TruncationZeroFillsTheRest)
{
    bytes data = repeat(0x41, 100);
    bytes s = pack(1, data); // 80 41 62 41
    // What remains is the literal token for one byte. The run of 99 that should follow is gone, so
    // the other bytes come out as zero.
    s.resize(2);
    bytes dst(100, 0xEE);
    uint8_t *sp = s.data(), *dp = dst.data();
    EXPECT_EQ(kq_crunch_unpackbounded(&sp, s.data() + s.size(), &dp, 100, 1), -1);
    EXPECT_EQ(dst[0], 0x41);
    for (int i = 1; i < 100; i++)
        ASSERT_EQ(dst[static_cast<size_t>(i)], 0) << i;
    EXPECT_EQ(sp, s.data() + 2);
}

// Run-length (level 1) or LZSS (level 3) tokens decoded one byte at a time,
// as far as each is whole; the rest of the n bytes cleared; whole tells
// whether the tokens gave them all.
bytes referencetokens(int level, const bytes &stream, int n, bool *whole)
{
    bytes out;
    size_t i = 0;
    while (static_cast<int>(out.size()) < n && i < stream.size()) {
        const int c = stream[i];
        // The high bit means opposite things: set, it marks a literal at level 1 and a run or
        // match at level 3.
        const bool literal = level == 1 ? (c & 0x80) != 0 : c < 0x80;
        const int length = level == 1 || literal ? (c & 0x7F) + 1 : (c & 0x3F) + 1;
        // The last token may ask for more than is left of the destination and is then cut to fit.
        const int k = std::min(length, n - static_cast<int>(out.size()));
        if (literal) {
            // A run cut by the end of the destination reads only what it gives.
            if (i + 1 + static_cast<size_t>(k) > stream.size())
                break;
            out.insert(out.end(), stream.begin() + static_cast<long>(i) + 1, stream.begin() + static_cast<long>(i) + 1 + k);
            i += 1 + static_cast<size_t>(k);
        } else if (level == 1) {
            if (i + 2 > stream.size())
                break;
            out.insert(out.end(), static_cast<size_t>(k), stream[i + 1]);
            i += 2;
        } else {
            const size_t used = c >= 0xC0 ? 2 : 3;
            if (i + used > stream.size())
                break;
            // The stored distance is one less than the real one, so 01 39 gives 256 + 57 + 1 =
            // 314. A distance beyond what has been written so far ends the decoding.
            const size_t d = used == 2 ? stream[i + 1] + 1u : stream[i + 1] * 256u + stream[i + 2] + 1u;
            if (d > out.size())
                break;
            for (int t = 0; t < k; t++)
                out.push_back(out[out.size() - d]);
            i += used;
        }
    }
    *whole = static_cast<int>(out.size()) == n;
    // The rest is cleared only after whole was set, because the resize brings the length to n in
    // any case.
    out.resize(static_cast<size_t>(n), 0);
    return out;
}

// Long streams of literal runs, fills and near and far matches cut
// anywhere, and their tokens asking for more than the destination holds:
// the bytes are those of the tokens that are whole, the rest zero, nothing
// written past the end.
TEST(CrunchDamaged, CutTokenStreamsKeepTheirWholeTokens)
{
    std::mt19937 rng(5);
    bytes data;
    while (data.size() < 6000) {
        const int k = std::uniform_int_distribution<int>(1, 200)(rng);
        const int kind = std::uniform_int_distribution<int>(0, 2)(rng);
        const size_t d = std::uniform_int_distribution<size_t>(1, 20)(rng);
        // The pieces are fills, random bytes or a repeat from d back. A repeat asking for more
        // than exists yet falls back to random bytes.
        for (int i = 0; i < k; i++)
            data.push_back(kind == 0   ? static_cast<uint8_t>(k)
                           : kind == 1 || data.size() < d ? static_cast<uint8_t>(rng())
                                                           : data[data.size() - d]);
    }
    const int n = static_cast<int>(data.size());
    for (int level : {1, 3}) {
        const bytes s = pack(level, data);
        // Each of the first 300 cuts is tried, then steps of 97 keep the run short.
        for (size_t cut = 1; cut <= s.size(); cut += cut < 300 ? 1 : 97) {
            // At half the length the tokens ask for more than the destination holds, and a cut
            // behind the last one needed still counts as success.
            for (int want : {n, n / 2}) {
                bytes src(s.begin(), s.begin() + static_cast<long>(cut));
                bytes dst(static_cast<size_t>(want) + 16, 0xEE);
                uint8_t *sp = src.data(), *dp = dst.data();
                const int r = kq_crunch_unpackbounded(&sp, src.data() + src.size(), &dp, want, level);
                bool whole = false;
                const bytes expect = referencetokens(level, src, want, &whole);
                ASSERT_EQ(bytes(dst.begin(), dst.begin() + want), expect) << level << " cut " << cut << " want " << want;
                ASSERT_EQ(bytes(dst.begin() + want, dst.end()), bytes(16, 0xEE)) << level << " cut " << cut;
                EXPECT_EQ(r, whole ? 0 : -1) << level << " cut " << cut;
            }
        }
        EXPECT_EQ(unpack(level, s, n), data) << level;
    }
}

TEST(CrunchDamaged, ShortStoreKeepsWhatThereIs)
{
    bytes s = hex("01 02 03");
    bytes dst(5, 0xEE);
    uint8_t *sp = s.data(), *dp = dst.data();
    EXPECT_EQ(kq_crunch_unpackbounded(&sp, s.data() + s.size(), &dp, 5, 0), -1);
    EXPECT_EQ(dst, hex("01 02 03 00 00"));
    EXPECT_EQ(sp, s.data() + 3);
    EXPECT_EQ(dp, dst.data() + 5);
}

TEST(CrunchDamaged, HostileTokensAreRefused)
{
    // The first case writes one literal and then wants four bytes from six back, the second from
    // 4097 back. In the third the nine root bits are 0, which is a leaf, so there is no tree to
    // walk.
    struct {
        const char *name;
        int level;
        bytes stream;
    } cases[] = {
        {"distance before the start", 3, hex("00 41 C3 05")},
        {"long distance before the start", 3, hex("00 41 83 10 00")},
        {"tree root a leaf", 4, hex("FF 00 00")},
        {"tree child not yet built", 4, concat({hex("FF FF 80 40"), bytes(600, 0xFF)})},
        {"unknown level byte", 6, hex("07 00 00")},
        {"level-2 size too large", 2, hex("FF FF FF 7F 00 00")},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        bytes dst(16, 0xEE);
        bytes s = c.stream;
        uint8_t *sp = s.data(), *dp = dst.data();
        EXPECT_EQ(kq_crunch_unpackbounded(&sp, s.data() + s.size(), &dp, 16, c.level), -1);
        EXPECT_LE(sp, s.data() + s.size());
        EXPECT_EQ(dp - dst.data(), 16);
        // None of the fill may be left, so the part that couldn't be decoded must have been
        // cleared.
        for (size_t i = 1; i < dst.size(); i++)
            ASSERT_NE(dst[i], 0xEE) << i;
    }
}

TEST(CrunchDamaged, NothingForEmptyLengthsAndBadLevels)
{
    bytes s = hex("80 05");
    bytes dst(4, 0xEE);
    uint8_t *sp = s.data(), *dp = dst.data();
    EXPECT_EQ(kq_crunch_unpackbounded(&sp, s.data() + s.size(), &dp, 0, 1), 0);
    // An unknown level is refused before anything is touched. Unlike with a damaged stream, both
    // cursors and the output stay as they were.
    EXPECT_EQ(kq_crunch_unpackbounded(&sp, s.data() + s.size(), &dp, 4, 9), -1);
    EXPECT_EQ(sp, s.data());
    EXPECT_EQ(dp, dst.data());
    EXPECT_EQ(dst[0], 0xEE);
    int size = 0;
    kq_crunch_pack(s.data(), nullptr, dst.data(), 0, &size, 6);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(dst[0], 0xEE);
}

// What a watch saw of one decoded block.
struct seenblock {
    bytes stored;
    int size;
    int level;
};
// The watch is a plain function without a context argument, so what it sees has to be collected in
// a global.
std::vector<seenblock> seen;

void keepseen(const uint8_t *packed, size_t n, int size, int level)
{
    // The bytes are copied, because the pointer leads into the stream of whoever is decoding.
    seen.push_back({bytes(packed, packed + n), size, level});
}

TEST(CrunchWatch, EachDecodedBlockIsShownWithItsStoredBytes)
{
    bytes data = text(3000);
    int n = static_cast<int>(data.size());
    bytes three = pack(3, data);
    bytes six = pack(6, data);
    bytes dst(data.size());
    seen.clear();
    kq_crunch_setunpackwatch(keepseen);
    uint8_t *sp = three.data(), *dp = dst.data();
    EXPECT_EQ(kq_crunch_unpackbounded(&sp, three.data() + three.size(), &dp, n, 3), 0);
    // Cut short: shown with the bytes there are.
    sp = six.data();
    dp = dst.data();
    EXPECT_EQ(kq_crunch_unpackbounded(&sp, six.data() + 40, &dp, n, 6), -1);
    // Nothing decoded: nothing shown.
    sp = six.data();
    dp = dst.data();
    kq_crunch_unpackbounded(&sp, six.data() + six.size(), &dp, 0, 6);
    kq_crunch_unpackbounded(&sp, six.data() + six.size(), &dp, n, 9);
    // A null pointer switches the watch off, and the decoding after it must add nothing.
    kq_crunch_setunpackwatch(nullptr);
    sp = three.data();
    dp = dst.data();
    kq_crunch_unpackbounded(&sp, three.data() + three.size(), &dp, n, 3);
    // Level 6 hands its content to another level, yet it shows as one block under 6, not as two.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].stored, three);
    EXPECT_EQ(seen[0].size, n);
    EXPECT_EQ(seen[0].level, 3);
    EXPECT_EQ(seen[1].stored, bytes(six.begin(), six.begin() + 40));
    EXPECT_EQ(seen[1].level, 6);
    seen.clear();
}

TEST(CrunchScratch, EveryBufferIsGivenBack)
{
    bytes data = text(20000);
    pack(6, data);
    unpack(2, packv1(2, data), static_cast<int>(data.size()));
    // Once the pools are purged, each size class must be empty; a buffer still held by a packer or
    // unpacker would be found here.
    kq_scratchbuffer_purge();
    for (int c = 0; c < kq_scratchbuffer_nbclass; c++)
        EXPECT_EQ(kq_scratchbuffer_getpool(c), nullptr) << c;
}

} // namespace

// The most a packed length can unpack to bounds every level's best case:
// a stream of the smallest tokens reaches it, one byte more cannot be.
TEST(kq_crunchmax, getmaxunpackedbyLevel)
{
    struct kq_tcase {
        int level;
        int64_t packed;
        int64_t most;
    };
    // The factors follow from the smallest tokens. Two bytes give 128 at level 1 and 64 at level
    // 3, and a Huffman code has at least one bit, which gives 8. Levels 2 and 5 multiply these to
    // 512 and 256, and level 6 takes the largest. Negative lengths and unknown levels give 0.
    for (const kq_tcase c : {kq_tcase{0, 100, 100}, kq_tcase{1, 100, 6400}, kq_tcase{2, 100, 51200},
                             kq_tcase{3, 100, 3200}, kq_tcase{4, 100, 800}, kq_tcase{5, 100, 25600},
                             kq_tcase{6, 100, 51200}, kq_tcase{6, 0, 0}, kq_tcase{3, -5, 0},
                             kq_tcase{7, 100, 0}, kq_tcase{-1, 100, 0},
                             kq_tcase{5, 1 << 30, int64_t{1} << 38}})
        EXPECT_EQ(kq_crunch_getmaxunpacked(c.packed, c.level), c.most) << c.level << " " << c.packed;
    // Runs of 128 from 2 bytes each: level 1 reaches its bound exactly.
    std::vector<uint8_t> runs;
    // Each token 7F i stands for 128 copies of i, so 50 of them turn 100 bytes into 6400.
    for (int i = 0; i < 50; i++)
        runs.insert(runs.end(), {0x7F, static_cast<uint8_t>(i)});
    std::vector<uint8_t> out(6400);
    uint8_t *src = runs.data();
    uint8_t *dst = out.data();
    EXPECT_EQ(kq_crunch_unpackbounded(&src, runs.data() + runs.size(), &dst, 6400, 1), 0);
    EXPECT_EQ(kq_crunch_getmaxunpacked(static_cast<int64_t>(runs.size()), 1), 6400);
}
