/*
 * Checks the dsp routines for memory and pixels: fill, move, compare, checksum, colour conversion,
 * blur, byte swap and zoom. A test works out the wanted result by a plain loop, a library copy or
 * a hand-worked table, runs the routine and compares. Many buffers are larger than the range under
 * test and hold known bytes outside it, so a stray write shows in the comparison. The move tests
 * share one table of routines and hold them to the same results. The two-axis zooms use a scratch
 * buffer and so run on a fixture of their own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "kq_dsp.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"

namespace {

// The source comes first and the destination second, the reverse of memcpy; swapping them still
// compiles whenever both pointers are writable.
typedef int (*kq_tmover)(const void *, void *, int);

struct kq_tmovecase {
    // Goes into the failure message, since one test body runs through several routines.
    const char *name;
    kq_tmover move;
};

// A routine added here goes through every move test below, overlap cases included, so it must give
// the result of a forward byte loop.
const kq_tmovecase kq_movers[] = {
    {"move", kq_dsp_move},     {"move8", kq_dsp_move8},   {"move16", kq_dsp_move16},
    {"move32", kq_dsp_move32}, {"move64", kq_dsp_move64},
};

std::vector<unsigned char> kq_pattern(size_t n, unsigned seed)
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated; each byte is
    // the low eight bits of one draw.
    std::mt19937 rng(seed);
    std::vector<unsigned char> v(n);
    for (auto &c : v)
        c = static_cast<unsigned char>(rng());
    return v;
}

TEST(kq_dsp, FillWritesLowByteOnly)
{
    unsigned char buf[16];
    std::memset(buf, 0xAA, sizeof buf);
    // The value 0x1234 is cut to 0x34. Bytes 1 to 5 take it, while byte 0 and bytes 6 to 15 must
    // keep 0xAA.
    kq_dsp_fill(buf + 1, 0x1234, 5);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(buf[i], (i >= 1 && i <= 5) ? 0x34 : 0xAA) << i;
}

// Every offset and count through the head, word and tail paths, against a
// plain byte loop; the guard bytes around the range must stay untouched.
TEST(kq_dsp, FillAllAlignmentsAndCounts)
{
    // The braces deduce one element type, so both fills must have exactly the same signature.
    for (auto fill : {kq_dsp_fill, kq_dsp_fill64}) {
        for (int off = 0; off < 16; off++)
            for (int count = -2; count < 150; count++) {
                // Eight guard bytes lie in front of the range at least, and the furthest one ends
                // at 15 + 8 + 149 = 172, which leaves 20 behind it.
                unsigned char buf[192];
                unsigned char want[192];
                std::memset(buf, 0x11, sizeof buf);
                std::memset(want, 0x11, sizeof want);
                // For a count of 0 or below this loop does not run, so the wanted buffer stays all
                // 0x11: such a fill must write nothing.
                for (int i = 0; i < count; i++)
                    want[off + 8 + i] = 0xC7;
                // The high byte 0xFF is there to be dropped; a fill that spread the whole value
                // over a word would leave 0xFF among the 0xC7 bytes.
                fill(buf + off + 8, 0xFFC7, count);
                ASSERT_EQ(std::memcmp(buf, want, sizeof buf), 0) << off << " " << count;
            }
    }
}

TEST(kq_dsp, MoveAllAlignmentsMatchesByteCopy)
{
    // The furthest read ends at 8 + 130 = 138, well inside the 256 bytes.
    const auto src = kq_pattern(256, 7);
    for (const auto &m : kq_movers)
        for (int so = 0; so < 9; so++)
            for (int doff = 0; doff < 9; doff++)
                for (int count : {0, 1, 2, 3, 7, 8, 9, 10, 31, 32, 33, 63, 64, 65, 130}) {
                    // Comparing the whole vectors covers the guard bytes too; the furthest write
                    // ends at 8 + 4 + 130 = 142 of 200.
                    std::vector<unsigned char> dst(200, 0x5A), want(200, 0x5A);
                    std::memcpy(want.data() + doff + 4, src.data() + so, count);
                    m.move(src.data() + so, dst.data() + doff + 4, count);
                    ASSERT_EQ(dst, want) << m.name << " " << so << " " << doff << " " << count;
                }
}

TEST(kq_dsp, MoveNegativeCountCopiesNothing)
{
    // The source has no zero byte, so a single byte copied into the zeroed destination would be
    // seen.
    unsigned char a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {};
    for (const auto &m : kq_movers) {
        m.move(a, b, 0);
        m.move(a, b, -5);
    }
    for (unsigned char c : b)
        EXPECT_EQ(c, 0);
}

// A source above the destination copies forward correctly, for every gap:
// the range shifts down by the gap, as memmove would shift it.
TEST(kq_dsp, MoveOverlapFromBelowShiftsDown)
{
    // The furthest byte read lies below 7 + 17 + 100 = 124. The gaps run past 16, so they fall
    // below, on and above the widths of 2, 4, 8 and 16 bytes.
    const auto base = kq_pattern(160, 3);
    for (const auto &m : kq_movers)
        for (int gap = 1; gap <= 17; gap++)
            for (int start = 0; start < 8; start++) {
                std::vector<unsigned char> buf = base, want = base;
                // The count is larger than the widest gap of 17, so the two ranges overlap in each
                // round.
                const int count = 100;
                std::memmove(want.data() + start, want.data() + start + gap, count);
                m.move(buf.data() + start + gap, buf.data() + start, count);
                ASSERT_EQ(buf, want) << m.name << " gap " << gap << " start " << start;
            }
}

// A destination inside the source above it sees the bytes already copied:
// the first gap bytes repeat, exactly as a forward byte loop leaves them.
TEST(kq_dsp, MoveOverlapFromAboveRepeatsLikeByteLoop)
{
    // The furthest write ends at 7 + 99 + 250 = 356. The counts exceed the gap in each case, and
    // gap + 1 overlaps by a single byte.
    const auto base = kq_pattern(400, 9);
    for (const auto &m : kq_movers)
        for (int gap : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 64, 99})
            for (int start = 0; start < 8; start++)
                for (int count : {gap + 1, 100, 250}) {
                    std::vector<unsigned char> buf = base, want = base;
                    // The loop reads from want itself, not from base, so it meets bytes it has
                    // just written: with a gap of 2, a b c d e f becomes a b a b a b.
                    for (int i = 0; i < count; i++)
                        want[start + gap + i] = want[start + i];
                    m.move(buf.data() + start, buf.data() + start + gap, count);
                    ASSERT_EQ(buf, want) << m.name << " gap " << gap << " start " << start << " count " << count;
                }
}

// Touching or disjoint ranges either way copy the source as it was.
TEST(kq_dsp, MoveAdjacentRangesCopyWhole)
{
    // With a count of 100 the upward copy fills bytes 200 to 299 and the downward one bytes 0 to
    // 99, so the buffer is used to both ends.
    const auto base = kq_pattern(300, 13);
    for (const auto &m : kq_movers)
        for (int count : {1, 8, 100}) {
            std::vector<unsigned char> up = base, down = base, want = base;
            std::memcpy(want.data() + 100 + count, base.data() + 100, count);
            m.move(up.data() + 100, up.data() + 100 + count, count);
            ASSERT_EQ(up, want) << m.name << " " << count;
            // The upward copy changed want, so it starts again from the untouched pattern before
            // the downward case.
            want = base;
            std::memcpy(want.data() + 100 - count, base.data() + 100, count);
            m.move(down.data() + 100, down.data() + 100 - count, count);
            ASSERT_EQ(down, want) << m.name << " " << count;
        }
}

// One comparison: how many bytes are compared, which byte is made different, and the result, 1 for
// a difference and 0 for none.
struct kq_tcmpcase {
    int count;
    int diffat; // -1: equal
    int expect;
};

class kq_dspcmp : public ::testing::TestWithParam<kq_tcmpcase> {};

// Each case runs at 25 pairs of start offsets, so the two ranges are often aligned differently
// from each other.
TEST_P(kq_dspcmp, FirstDifferenceAnywhere)
{
    const kq_tcmpcase c = GetParam();
    auto a = kq_pattern(200, 11);
    for (int ao = 0; ao < 5; ao++)
        for (int bo = 0; bo < 5; bo++) {
            std::vector<unsigned char> b(200);
            std::memcpy(b.data() + bo, a.data() + ao, 150);
            // Flipping one bit always gives another value, whatever the pattern holds there. The
            // index may lie past the compared count but must stay below the 150 copied bytes.
            if (c.diffat >= 0)
                b[bo + c.diffat] ^= 0x40;
            EXPECT_EQ(kq_dsp_cmp(a.data() + ao, b.data() + bo, c.count), c.expect)
                << ao << " " << bo << " " << c.count << " " << c.diffat;
        }
}

// With counts of 0 and -1 byte 0 differs, yet the result is 0 because nothing is compared. In
// {100, 100, 0} the changed byte is the first one past the range. The cases 3/2 and 35/34 put the
// difference in the last byte of a short or odd length.
INSTANTIATE_TEST_SUITE_P(Cases, kq_dspcmp,
                         ::testing::Values(kq_tcmpcase{0, 0, 0}, kq_tcmpcase{-1, 0, 0},
                                           kq_tcmpcase{1, -1, 0}, kq_tcmpcase{1, 0, 1},
                                           kq_tcmpcase{100, -1, 0}, kq_tcmpcase{100, 99, 1},
                                           kq_tcmpcase{100, 0, 1}, kq_tcmpcase{100, 37, 1},
                                           kq_tcmpcase{100, 100, 0}, kq_tcmpcase{3, 2, 1},
                                           kq_tcmpcase{35, 34, 1}));

TEST(kq_dsp, CrcSteps)
{
    // With no bytes to take in, the start value comes back unchanged, for a negative count as
    // well.
    EXPECT_EQ(kq_dsp_getcrc(0, "abc", 0), 0);
    EXPECT_EQ(kq_dsp_getcrc(1234, "abc", -1), 1234);
    // From a start of 0 one step is table[0 ^ 0x61] ^ (0 >> 8), which leaves the table entry
    // itself.
    EXPECT_EQ(static_cast<uint32_t>(kq_dsp_getcrc(0, "a", 1)), kq_sys_crctable[0x61]);
    // Bytes are taken unsigned.
    const char high[1] = {static_cast<char>(0xF0)};
    EXPECT_EQ(static_cast<uint32_t>(kq_dsp_getcrc(0, high, 1)), kq_sys_crctable[0xF0]);
    // No inversion: the standard check value of "123456789" inverted at both ends.
    const char *digits = "123456789";
    uint32_t inverted = ~static_cast<uint32_t>(kq_dsp_getcrc(-1, digits, 9));
    EXPECT_EQ(inverted, 0xCBF43926u);
}

// The table steps against the one-byte step of the system table, for every
// length through the eight-byte steps and tail, at every start offset.
TEST(kq_dsp, CrcMatchesByteSteps)
{
    auto data = kq_pattern(300, 17);
    // The last start value has its top bit set and would be negative as an int, so a signed right
    // shift inside the routine would show here.
    for (int start : {0, -1, 0x12345678, static_cast<int>(0x89ABCDEFu)})
        for (int off = 0; off < 8; off++)
            for (int count = 0; count < 270; count++) {
                // Held unsigned, so that the shift by 8 brings in zeros from the left.
                uint32_t want = static_cast<uint32_t>(start);
                for (int i = 0; i < count; i++)
                    want = kq_sys_crctable[(want ^ data[off + i]) & 0xFF] ^ (want >> 8);
                ASSERT_EQ(static_cast<uint32_t>(kq_dsp_getcrc(start, data.data() + off, count)), want)
                    << start << " " << off << " " << count;
            }
}

TEST(kq_dsp, CrcContinuesOverHalves)
{
    auto data = kq_pattern(1000, 5);
    int whole = kq_dsp_getcrc(0, data.data(), 1000);
    // 377 is 47 * 8 + 1, so the split does not fall on a multiple of eight bytes. The first result
    // is the start value for the other 623.
    int half = kq_dsp_getcrc(0, data.data(), 377);
    EXPECT_EQ(kq_dsp_getcrc(half, data.data() + 377, 623), whole);
}

} // namespace

TEST(kq_dsp, PixelConversionsWithoutTable)
{
    // With a null table the colours come from the bits of the 565 pixel. 0x8421 has red 16, green
    // 33 and blue 1, which widen to 0x80, 0x84 and 0x08. The 15-bit form keeps the upper five bits
    // of green and sets the top bit: 0xC201.
    struct {
        uint16_t v;
        uint8_t b32[4];
        uint16_t v15;
        uint8_t b24[3];
    } const cases[] = {
        {0xFFFF, {0xFF, 0xF8, 0xFC, 0xF8}, 0xFFFF, {0xF8, 0xFC, 0xF8}},
        {0x0000, {0xFF, 0x00, 0x00, 0x00}, 0x8000, {0x00, 0x00, 0x00}},
        {0x0020, {0xFF, 0x00, 0x04, 0x00}, 0x8000, {0x00, 0x04, 0x00}}, // lowest green bit only
        {0xF800, {0xFF, 0xF8, 0x00, 0x00}, 0xFC00, {0xF8, 0x00, 0x00}},
        {0x07E0, {0xFF, 0x00, 0xFC, 0x00}, 0x83E0, {0x00, 0xFC, 0x00}},
        {0x001F, {0xFF, 0x00, 0x00, 0xF8}, 0x801F, {0x00, 0x00, 0xF8}},
        {0x8421, {0xFF, 0x80, 0x84, 0x08}, 0xC201, {0x80, 0x84, 0x08}},
    };
    for (const auto &c : cases) {
        uint32_t w = 0;
        uint16_t h = 0;
        uint8_t b[3] = {};
        kq_dsp_flush16to32(&c.v, &w, nullptr, 1);
        kq_dsp_flush16to15(&c.v, &h, nullptr, 1);
        kq_dsp_flush16to24(&c.v, b, nullptr, 1);
        // The 32-bit pixel is compared as bytes in memory, 0xFF first and then red, green and
        // blue, not as a number.
        EXPECT_EQ(std::memcmp(&w, c.b32, 4), 0) << std::hex << c.v;
        EXPECT_EQ(h, c.v15) << std::hex << c.v;
        EXPECT_EQ(std::memcmp(b, c.b24, 3), 0) << std::hex << c.v;
    }
}

TEST(kq_dsp, PixelConversionsThroughTables)
{
    std::vector<uint32_t> table(65536);
    // The product wraps modulo 2^32, which is well defined for unsigned values and gives entries
    // with varied bytes.
    for (uint32_t i = 0; i < table.size(); i++)
        table[i] = i * 0x01030507u;
    std::vector<uint16_t> palette(256);
    std::vector<uint8_t> bytes(65536);
    for (uint32_t i = 0; i < 256; i++)
        palette[i] = static_cast<uint16_t>(i * 0x0101u ^ 0x5A5Au);
    for (uint32_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<uint8_t>(i * 7u + (i >> 8));
    // 0x0000 and 0xFFFF reach both ends of the 65536 entries; 0x8001 and 0xFFFF would be negative
    // indexes if a pixel were read as signed.
    const uint16_t src[] = {0x0000, 0x1234, 0xFFFF, 0x8001};
    constexpr int n = 4;
    uint16_t d15[n];
    uint8_t d24[n * 3];
    uint32_t d32[n];
    uint8_t d8[n];
    kq_dsp_flush16to15(src, d15, table.data(), n);
    kq_dsp_flush16to24(src, d24, table.data(), n);
    kq_dsp_flush16to32(src, d32, table.data(), n);
    kq_dsp_flush16to8(src, d8, bytes.data(), n);
    for (int i = 0; i < n; i++) {
        // One entry serves three formats. For 0x01030507 the 15-bit output is 0x0507, the 24-bit
        // output is the bytes 03 05 07, and the 32-bit output is the whole entry.
        uint32_t e = table[src[i]];
        EXPECT_EQ(d15[i], static_cast<uint16_t>(e));
        EXPECT_EQ(d24[i * 3], static_cast<uint8_t>(e >> 16));
        EXPECT_EQ(d24[i * 3 + 1], static_cast<uint8_t>(e >> 8));
        EXPECT_EQ(d24[i * 3 + 2], static_cast<uint8_t>(e));
        EXPECT_EQ(d32[i], e);
        EXPECT_EQ(d8[i], bytes[src[i]]);
    }
    // 128 and 255 check that the index bytes are taken unsigned.
    const uint8_t idx[] = {0, 1, 128, 255};
    uint16_t d16[n];
    kq_dsp_flush8to16(idx, d16, palette.data(), n);
    for (int i = 0; i < n; i++)
        EXPECT_EQ(d16[i], palette[idx[i]]);
}

TEST(kq_dsp, BlurAndByteSwap)
{
    // Each output is half of the source plus half of the destination, with low channel bits
    // dropped first so that none slips into the channel below. 0x0842 loses its red bit, and the
    // remaining 0x0042 halves to 0x0021.
    struct {
        uint16_t src, dst, out;
    } const cases[] = {
        {0xFFFF, 0x0000, 0x7BEF},
        {0x0000, 0xFFFF, 0x7BEF},
        {0xF800, 0xF800, 0xF000}, // the lowest red bit is dropped before the blend
        {0x0821, 0x0000, 0x0000}, // only the blue bit is left, and halved away
        {0x0842, 0x0000, 0x0021},
    };
    for (const auto &c : cases) {
        // The destination is read and written, so it needs a fresh copy for each case.
        uint16_t d = c.dst;
        kq_dsp_flushblur16(&c.src, &d, 1);
        EXPECT_EQ(d, c.out) << std::hex << c.src << " over " << c.dst;
    }
    // An odd length of 5 gives two swapped pairs; the fifth output byte has no partner and keeps
    // its 9.
    const uint8_t in[] = {1, 2, 3, 4, 5};
    uint8_t out[] = {9, 9, 9, 9, 9};
    kq_dsp_invert16(in, out, 5);
    const uint8_t want[] = {2, 1, 4, 3, 9};
    EXPECT_EQ(std::memcmp(out, want, 5), 0);
}

TEST(kq_dsp, BoxZoom)
{
    // The value of a pixel names its place: row 2, column 2 is 0x1202, so a wrong pick tells where
    // it came from.
    std::vector<uint16_t> four(16);
    for (int i = 0; i < 16; i++)
        four[i] = static_cast<uint16_t>(0x0100 * (i / 4) + (i % 4) + 0x1000);
    std::vector<uint16_t> two(4);
    kq_dsp_boxzoom16(four.data(), 4, 4, two.data(), 2, 2);
    EXPECT_EQ(two, (std::vector<uint16_t>{four[0], four[2], four[8], four[10]}));
    std::vector<uint16_t> big(16);
    const std::vector<uint16_t> small = {0x1111, 0x2222, 0x3344, 0x5566};
    kq_dsp_boxzoom16(small.data(), 2, 2, big.data(), 4, 4);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(big[i], small[(i / 8) * 2 + (i % 4) / 2]) << i;
    kq_dsp_boxzoominvert16(small.data(), 2, 2, big.data(), 4, 4);
    // The same pick as above with the two bytes of the pixel swapped: 0x5566 becomes 0x6655.
    // 0x1111 looks the same either way.
    EXPECT_EQ(big[15], 0x6655);
    EXPECT_EQ(big[0], 0x1111);
    // 3 to 2 columns: steps of 1.5 pick columns 0 and 1.
    const std::vector<uint16_t> row = {0xA, 0xB, 0xC};
    std::vector<uint16_t> pick(2);
    kq_dsp_boxzoom16(row.data(), 3, 1, pick.data(), 2, 1);
    EXPECT_EQ(pick, (std::vector<uint16_t>{0xA, 0xB}));
}

TEST(kq_dsp, SeparableZoomAxes)
{
    // 565 pixels with channels red 0x10 / 0x50, green 0x20 / 0x60, blue 0x08 / 0x48.
    const uint16_t p0 = 0x1101, p1 = 0x5309;
    const uint16_t mid = 0x3205; // red 0x30, green 0x40, blue 0x28
    // s and d are the source and destination lengths along the zoomed axis; the other axis is one
    // pixel. Going from 2 to 4 samples at 0, 0.5, 1 and 1.5: p0, the average, p1, and p1 again
    // because nothing lies behind it.
    struct {
        const char *name;
        bool horizontal;
        bool twelve;
        std::vector<uint16_t> src;
        int s, d;
        std::vector<uint16_t> want;
    } const cases[] = {
        {"enlarge 2 to 4", true, false, {p0, p1}, 2, 4, {p0, mid, p1, p1}},
        {"enlarge rows 2 to 4", false, false, {p0, p1}, 2, 4, {p0, mid, p1, p1}},
        // r = 1.5: row 0 alone, then rows 1 and 2 averaged.
        {"shrink rows 3 to 2", false, false, {p1, p0, p1}, 3, 2, {p1, mid}},
        {"shrink 3 to 2", true, false, {p1, p0, p1}, 3, 2, {p1, mid}},
        // Alpha nibbles 8 and 10 widen to 0x80 and 0xAF and average to 9.
        {"halve 4444 alpha", true, true, {0x8000, 0xA000}, 2, 1, {0x9000}},
        {"halve 4444 channels", false, true, {0x1234, 0x3456}, 2, 1, {0x2345}},
        {"same size copies", true, false, {p0, p1, mid}, 3, 3, {p0, p1, mid}},
    };
    for (const auto &c : cases) {
        // The filler would remain in any pixel the zoom failed to write.
        std::vector<uint16_t> out(c.want.size(), 0xDEAD);
        // The horizontal calls give the length as width with height 1, the vertical ones the
        // length as height with width 1.
        if (c.horizontal)
            (c.twelve ? kq_dsp_bilinearzoomx12 : kq_dsp_bilinearzoomx16)(c.src.data(), c.s, 1, out.data(), c.d);
        else
            (c.twelve ? kq_dsp_bilinearzoomy12 : kq_dsp_bilinearzoomy16)(c.src.data(), 1, c.s, out.data(), c.d);
        EXPECT_EQ(out, c.want) << c.name;
    }
    // Nothing is written for an empty destination.
    uint16_t guard = 0xBEEF;
    kq_dsp_bilinearzoomx16(&p0, 1, 1, &guard, 0);
    kq_dsp_bilinearzoomy16(&p0, 1, 1, &guard, -1);
    EXPECT_EQ(guard, 0xBEEF);
}

// Base for the zooms that go through the scratch buffer; the one-axis tests above do without it.
class kq_dspzoom : public kq_scratchheaptest {};

TEST_F(kq_dspzoom, TwoAxesAndColumnsStayApart)
{
    const uint16_t p0 = 0x1101, p1 = 0x5309, mid = 0x3205;
    // Columns are zoomed on their own: column 0 enlarges p0 to p1, column 1 p1 to p0.
    const uint16_t columns[] = {p0, p1, p1, p0};
    uint16_t tall[8] = {};
    kq_dsp_bilinearzoomy16(columns, 2, 2, tall, 4);
    // Read it as four rows of two: column 0 runs p0, mid, p1, p1 and column 1 runs p1, mid, p0,
    // p0. Mixing neighbouring columns would break the first row at once.
    const uint16_t wanttall[] = {p0, p1, mid, mid, p1, p0, p1, p0};
    EXPECT_EQ(std::memcmp(tall, wanttall, sizeof tall), 0);
    // Both axes through the scratch buffer: 2 x 2 down to 1 x 1 averages all four.
    uint16_t one = 0;
    kq_dsp_bilinearzoom16(columns, 2, 2, &one, 1, 1);
    EXPECT_EQ(one, mid);
    // 2 x 1 up to 4 x 2: each row as the horizontal case, the second row repeated.
    const uint16_t row[] = {p0, p1};
    uint16_t big[8] = {};
    kq_dsp_bilinearzoom16(row, 2, 1, big, 4, 2);
    const uint16_t wantbig[] = {p0, mid, p1, p1, p0, mid, p1, p1};
    EXPECT_EQ(std::memcmp(big, wantbig, sizeof big), 0);
    uint16_t a = 0;
    const uint16_t alpha[] = {0x8000, 0xA000, 0x8000, 0xA000};
    kq_dsp_bilinearzoom12(alpha, 2, 2, &a, 1, 1);
    EXPECT_EQ(a, 0x9000);
}
