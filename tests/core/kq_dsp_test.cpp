#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "kq_dsp.h"
#include "kq_sys.h"

namespace {

typedef int (*kq_tmover)(const void *, void *, int);

struct kq_tmovecase {
    const char *name;
    kq_tmover move;
};

const kq_tmovecase kq_movers[] = {
    {"move", kq_dsp_move},     {"move8", kq_dsp_move8},   {"move16", kq_dsp_move16},
    {"move32", kq_dsp_move32}, {"move64", kq_dsp_move64},
};

std::vector<unsigned char> kq_pattern(size_t n, unsigned seed)
{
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
    kq_dsp_fill(buf + 1, 0x1234, 5);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(buf[i], (i >= 1 && i <= 5) ? 0x34 : 0xAA) << i;
}

// Every offset and count through the head, word and tail paths, against a
// plain byte loop; the guard bytes around the range must stay untouched.
TEST(kq_dsp, FillAllAlignmentsAndCounts)
{
    for (auto fill : {kq_dsp_fill, kq_dsp_fill64}) {
        for (int off = 0; off < 16; off++)
            for (int count = -2; count < 150; count++) {
                unsigned char buf[192];
                unsigned char want[192];
                std::memset(buf, 0x11, sizeof buf);
                std::memset(want, 0x11, sizeof want);
                for (int i = 0; i < count; i++)
                    want[off + 8 + i] = 0xC7;
                fill(buf + off + 8, 0xFFC7, count);
                ASSERT_EQ(std::memcmp(buf, want, sizeof buf), 0) << off << " " << count;
            }
    }
}

TEST(kq_dsp, MoveAllAlignmentsMatchesByteCopy)
{
    const auto src = kq_pattern(256, 7);
    for (const auto &m : kq_movers)
        for (int so = 0; so < 9; so++)
            for (int doff = 0; doff < 9; doff++)
                for (int count : {0, 1, 2, 3, 7, 8, 9, 10, 31, 32, 33, 63, 64, 65, 130}) {
                    std::vector<unsigned char> dst(200, 0x5A), want(200, 0x5A);
                    std::memcpy(want.data() + doff + 4, src.data() + so, count);
                    m.move(src.data() + so, dst.data() + doff + 4, count);
                    ASSERT_EQ(dst, want) << m.name << " " << so << " " << doff << " " << count;
                }
}

TEST(kq_dsp, MoveNegativeCountCopiesNothing)
{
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
    const auto base = kq_pattern(160, 3);
    for (const auto &m : kq_movers)
        for (int gap = 1; gap <= 17; gap++)
            for (int start = 0; start < 8; start++) {
                std::vector<unsigned char> buf = base, want = base;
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
    const auto base = kq_pattern(400, 9);
    for (const auto &m : kq_movers)
        for (int gap : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 64, 99})
            for (int start = 0; start < 8; start++)
                for (int count : {gap + 1, 100, 250}) {
                    std::vector<unsigned char> buf = base, want = base;
                    for (int i = 0; i < count; i++)
                        want[start + gap + i] = want[start + i];
                    m.move(buf.data() + start, buf.data() + start + gap, count);
                    ASSERT_EQ(buf, want) << m.name << " gap " << gap << " start " << start << " count " << count;
                }
}

// Touching or disjoint ranges either way copy the source as it was.
TEST(kq_dsp, MoveAdjacentRangesCopyWhole)
{
    const auto base = kq_pattern(300, 13);
    for (const auto &m : kq_movers)
        for (int count : {1, 8, 100}) {
            std::vector<unsigned char> up = base, down = base, want = base;
            std::memcpy(want.data() + 100 + count, base.data() + 100, count);
            m.move(up.data() + 100, up.data() + 100 + count, count);
            ASSERT_EQ(up, want) << m.name << " " << count;
            want = base;
            std::memcpy(want.data() + 100 - count, base.data() + 100, count);
            m.move(down.data() + 100, down.data() + 100 - count, count);
            ASSERT_EQ(down, want) << m.name << " " << count;
        }
}

struct kq_tcmpcase {
    int count;
    int diffat; // -1: equal
    int expect;
};

class kq_dspcmp : public ::testing::TestWithParam<kq_tcmpcase> {};

TEST_P(kq_dspcmp, FirstDifferenceAnywhere)
{
    const kq_tcmpcase c = GetParam();
    auto a = kq_pattern(200, 11);
    for (int ao = 0; ao < 5; ao++)
        for (int bo = 0; bo < 5; bo++) {
            std::vector<unsigned char> b(200);
            std::memcpy(b.data() + bo, a.data() + ao, 150);
            if (c.diffat >= 0)
                b[bo + c.diffat] ^= 0x40;
            EXPECT_EQ(kq_dsp_cmp(a.data() + ao, b.data() + bo, c.count), c.expect)
                << ao << " " << bo << " " << c.count << " " << c.diffat;
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, kq_dspcmp,
                         ::testing::Values(kq_tcmpcase{0, 0, 0}, kq_tcmpcase{-1, 0, 0},
                                           kq_tcmpcase{1, -1, 0}, kq_tcmpcase{1, 0, 1},
                                           kq_tcmpcase{100, -1, 0}, kq_tcmpcase{100, 99, 1},
                                           kq_tcmpcase{100, 0, 1}, kq_tcmpcase{100, 37, 1},
                                           kq_tcmpcase{100, 100, 0}, kq_tcmpcase{3, 2, 1},
                                           kq_tcmpcase{35, 34, 1}));

TEST(kq_dsp, CrcSteps)
{
    EXPECT_EQ(kq_dsp_getcrc(0, "abc", 0), 0);
    EXPECT_EQ(kq_dsp_getcrc(1234, "abc", -1), 1234);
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
    for (int start : {0, -1, 0x12345678, static_cast<int>(0x89ABCDEFu)})
        for (int off = 0; off < 8; off++)
            for (int count = 0; count < 270; count++) {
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
    int half = kq_dsp_getcrc(0, data.data(), 377);
    EXPECT_EQ(kq_dsp_getcrc(half, data.data() + 377, 623), whole);
}

} // namespace
