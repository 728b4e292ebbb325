/*
 * Checks a block picture encoder against its decoder, against streams written out by hand and
 * against recorded checksums. Pictures are RGB565 pixel vectors unless a level of 10 or 12 is
 * asked for; encode and pack8 run the encoder, decode replays the stream, and blockcodes tells
 * which kind each 8 x 8 block got and where its data starts. The tests then compare the decoder's
 * picture with the reconstruction the encoder reports, or look at the kinds chosen. The recorded
 * checksums are matched by position, so the order in which goldenpictures and the test loops yield
 * their cases must stay that of the table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kq_bitmap.h"
#include "kq_crunch.h"
#include "kq_crunchpicture.h"
#include "../storage/kq_crunchpictures.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"

namespace {

using namespace kq_crunchpictures;
using bytes = std::vector<uint8_t>;
using pixels = std::vector<uint16_t>;

// One encoder run: the stream cut to its reported length, and the picture the encoder says a
// decoder will show. The tests hold the second against what decode makes of the first.
struct kq_tencoded {
    bytes stream;
    pixels reconstruction;
};

// Runs the encoder at the RGB565 level and also asks for its reconstruction. The length argument
// goes both ways: it enters as the raw picture size in bytes and comes back as the stream length,
// to which the buffer is then cut.
kq_tencoded encode(const pixels &current, const pixels &reference, int w, int h, int q)
{
    // Two bytes a pixel. An empty picture would give 0 here, and a length of 0 on entry makes the
    // encoder write nothing, so 1 is passed in its place below.
    const int raw = 2 * w * h;
    // The buffer is sized for the encoder's bound, not for the raw size, since a stream may need
    // more room. The 0xA5 filler makes a byte that the encoder counts but does not write stand out
    // from a real 0.
    bytes out(static_cast<size_t>(kq_crunch_getsize(raw > 0 ? raw : 1)), 0xA5);
    pixels recon(current.size(), 0);
    int length = raw > 0 ? raw : 1;
    kq_crunch_packvideo(current.data(), reference.data(), out.data(), w, h, &length, q, kq_crunch_typevideo,
                        recon.empty() ? nullptr : recon.data());
    out.resize(static_cast<size_t>(length));
    return {out, recon};
}

// Same in-and-out length as in encode, but through the entry point that takes no level and gives
// no reconstruction. Only the data pointers are passed on, so w and h must not claim more pixels
// than either vector holds.
bytes pack8(const pixels &current, const pixels &reference, int w, int h, int q)
{
    bytes out(static_cast<size_t>(kq_crunch_getsize(2 * w * h)), 0xA5);
    int length = 2 * w * h;
    kq_crunch_pack8(current.data(), reference.data(), out.data(), w, h, &length, q);
    out.resize(static_cast<size_t>(length));
    return out;
}

// The decoder's picture of a stream, outside the whole blocks current's.
pixels decode(const bytes &s, const pixels &current, const pixels &reference, int w, int h)
{
    // Starting from current leaves the right and bottom strips, which have no blocks, with its
    // pixels; a comparison with the reconstruction can then cover the whole picture.
    pixels d = current;
    // The decoder moves this pointer forward as it reads, which is why it needs a variable of its
    // own and the const taken off.
    uint8_t *src = const_cast<uint8_t *>(s.data());
    uint16_t *dst = d.data();
    kq_crunch_unpack8(&src, reference.data(), &dst, w, h, 2 * w * h);
    // The pointer must stop exactly at the end: a stream with spare bytes, or one read past its
    // end, fails here even when the picture looks right.
    EXPECT_EQ(static_cast<size_t>(src - s.data()), s.size());
    return d;
}

// Every scratch buffer and heap block the encoder takes is back afterwards.
class kq_crunchencode : public kq_scratchbuffertest {};

// ---- golden streams ----

TEST_F(kq_crunchencode, FlatBlocksAreOneColourWord)
{
    const pixels zero(16 * 8, 0);
    for (int q : {0, 4, 8}) {
        // The first byte holds two block codes of four bits, the left block in the high half. Code
        // 0 is a flat block, followed by its colour with the high byte first: 0xF800 gives F8 00.
        // A lone block leaves the low half 0.
        EXPECT_EQ(pack8(pixels(64, 0xF800), zero, 8, 8, q), (bytes{0x00, 0xF8, 0x00})) << q;
        // Two blocks share one code byte, and their colour words follow in block order.
        EXPECT_EQ(pack8(pixels(128, 0xF800), zero, 16, 8, q), (bytes{0x00, 0xF8, 0x00, 0xF8, 0x00})) << q;
        // Never a copy, even when the reference holds the same block.
        EXPECT_EQ(pack8(pixels(64, 0xF800), pixels(64, 0xF800), 8, 8, q), (bytes{0x00, 0xF8, 0x00})) << q;
    }
}

TEST_F(kq_crunchencode, NoiseEqualToItsReferenceIsStillBlocks)
{
    const pixels frame = noise(640, 480, 7);
    // 640 x 480 is 80 x 60 = 4800 blocks. Each takes the four-bit code 0xC without data, so two
    // fill a byte and 2400 bytes of 0xCC remain.
    EXPECT_EQ(pack8(frame, frame, 640, 480, 4), bytes(2400, 0xCC));
}

TEST_F(kq_crunchencode, DisplacedNoiseIsCopiedWithItsVector)
{
    const int w = 640, h = 480;
    const pixels reference = noise(w, h, 11);
    pixels current = noise(w, h, 12);
    // Pixel (x, y) comes from (x + 3, y - 2) of the reference. Where that lies outside the picture
    // the unrelated noise of seed 12 stays, so no vector fits there.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (x + 3 < w && y - 2 >= 0)
                current[static_cast<size_t>(y * w + x)] = reference[static_cast<size_t>((y - 2) * w + x + 3)];
    kq_tencoded e = encode(current, reference, w, h, 4);
    std::vector<kq_tblockcode> codes = blockcodes(e.stream, (w / 8) * (h / 8));
    // Row 0 and the last column are left out: their blocks contain the pixels without a source, in
    // the top two rows and the rightmost three columns.
    for (int by = 1; by < h / 8; by++)
        for (int bx = 0; bx + 1 < w / 8; bx++) {
            const kq_tblockcode &c = codes[static_cast<size_t>(by * (w / 8) + bx)];
            ASSERT_EQ(c.code, 0xD) << bx << "," << by;
            // The vector is one byte, 16 * (dy + 8) + dx + 8. For dx = 3 and dy = -2 that is 16 *
            // 6 + 11 = 107.
            ASSERT_EQ(e.stream[c.data], 107) << bx << "," << by;
        }
    // The reconstruction must also agree in the edge blocks that the loop above passes over.
    EXPECT_EQ(decode(e.stream, current, reference, w, h), e.reconstruction);
}

TEST_F(kq_crunchencode, SizesLengthsAndStrips)
{
    // Below 8 on a side: the single byte 0.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 100}, std::pair{100, 7}}) {
        // With no whole block to code, the picture's content cannot matter, so noise serves as
        // both current and reference.
        const pixels p = noise(w, h, 3);
        EXPECT_EQ(pack8(p, p, w, h, 4), bytes{0x00}) << w << "x" << h;
    }
    // 20 x 12 codes two flat blocks; the strips give no data.
    pixels p(20 * 12, 0x1234);
    // Columns 16 to 19 lie right of the two whole blocks. They get varied colours, so that coding
    // them by mistake would change the stream.
    for (int y = 0; y < 12; y++)
        for (int x = 16; x < 20; x++)
            p[static_cast<size_t>(y * 20 + x)] = static_cast<uint16_t>(x * 977 + y);
    // Rows 8 to 11 lie below the only block row and get varied colours for the same reason.
    for (int y = 8; y < 12; y++)
        for (int x = 0; x < 20; x++)
            p[static_cast<size_t>(y * 20 + x)] = static_cast<uint16_t>(x * 31 + y * 4099);
    // One code byte 0x00 for both blocks, then 0x1234 twice: five bytes, and nothing for the 112
    // pixels of the strips.
    EXPECT_EQ(pack8(p, pixels(p.size(), 0), 20, 12, 4), (bytes{0x00, 0x12, 0x34, 0x12, 0x34}));
    // Length 0 or below on entry: nothing written, length kept.
    for (int length : {0, -3}) {
        bytes out(8, 0xA5);
        int n = length;
        kq_crunch_pack8(p.data(), p.data(), out.data(), 20, 12, &n, 4);
        EXPECT_EQ(n, length);
        EXPECT_EQ(out, bytes(8, 0xA5));
    }
}

// ---- rules ----

TEST_F(kq_crunchencode, EqualErrorsKeepTheEarlierVector)
{
    // A reference repeating every 4 pixels across: dx = -7, -3, 1 and 5 all
    // copy the block exactly; the first of them in the table wins.
    const int w = 64, h = 32;
    pixels reference = noise(w, h, 5);
    // Works in place because columns 0 to 3 are only read: x % 4 never reaches a column that the
    // loop writes.
    for (int y = 0; y < h; y++)
        for (int x = 4; x < w; x++)
            reference[static_cast<size_t>(y * w + x)] = reference[static_cast<size_t>(y * w + x % 4)];
    pixels current(reference.size());
    // Current is the pattern moved by one, so every dx with remainder 1 modulo 4 matches. Rows
    // hold different noise, which leaves dy = 0 as the exact choice.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            current[static_cast<size_t>(y * w + x)] = reference[static_cast<size_t>(y * w + (x + 1) % 4)];
    kq_tencoded e = encode(current, reference, w, h, 4);
    std::vector<kq_tblockcode> codes = blockcodes(e.stream, (w / 8) * (h / 8));
    for (int by = 0; by < h / 8; by++)
        for (int bx = 0; bx < w / 8; bx++) {
            const kq_tblockcode &c = codes[static_cast<size_t>(by * (w / 8) + bx)];
            ASSERT_EQ(c.code, 0xD) << bx << "," << by;
            // (dx, 0) is entry 128 + dx + 8.
            EXPECT_EQ(e.stream[c.data], bx == 0 ? 137 : 129) << bx << "," << by;
        }
}

TEST_F(kq_crunchencode, CopiesWithinThePictureReadOnlyDecodedBlocks)
{
    // Block (1, 1) repeats the pixels at (20, 0): half of the flat block
    // (2, 0), half the right strip the decoder never writes, so the copy
    // from there would show whatever the decoder's picture holds there.
    const int w = 28, h = 16;
    // The width gives three block columns and a strip of four pixels, x = 24 to 27, that keeps its
    // noise.
    pixels current = noise(w, h, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 16; x < 24; x++)
            current[static_cast<size_t>(y * w + x)] = 0x1234;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            current[static_cast<size_t>((8 + y) * w + 8 + x)] = current[static_cast<size_t>(y * w + 20 + x)];
    // At quantization 0 the chain starts at the copies within the picture,
    // whose pre-test reads the reference's means: the same picture.
    const pixels reference = current;
    kq_tencoded e = encode(current, reference, w, h, 0);
    // The decoder starts from zeros instead of current, so its strip differs from the encoder's
    // source. A copy reading from the strip would bring those zeros into a block and show up
    // below.
    pixels d = decode(e.stream, pixels(current.size(), 0), reference, w, h);
    // Only the 24 columns of whole blocks are compared; the strip differs on purpose.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < 24; x++)
            ASSERT_EQ(d[static_cast<size_t>(y * w + x)], e.reconstruction[static_cast<size_t>(y * w + x)])
                << x << "," << y;
}

// Kinds a stream may hold at quantization 0, and after grd1.
bool copyneedsq(int code)
{
    // TheDecoderShowsTheEncodersPicture expects false here for every block coded at quantization
    // 0, so a kind listed here must not turn up in such a stream.
    switch (code) {
    case 0xC:
    case 0xD:
    case 0xE:
    case 0xF0:
    case 0xF1:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFD:
        return true;
    default:
        return false;
    }
}

TEST_F(kq_crunchencode, AfterTheNeighbourGradientOnlyPlainCopiesAreTried)
{
    // A picture the decoder draws from neighbour gradients (steep enough
    // that no flat colour passes), against a reference at 4/5 of its
    // brightness that the gain copies would match within the limit.
    const int w = 48, h = 40, nbx = w / 8, nby = h / 8;
    // The stream is put together by hand. It opens with an empty code byte, code is the index of
    // the code byte being filled, and used counts how many of its two halves are taken.
    bytes stream{0};
    size_t code = 0;
    int used = 0;
    // Appends a colour as RGB565 with the high byte first, the order the decoder reads.
    auto word = [&](int r, int g, int b) {
        uint16_t v = rgb(r, g, b);
        stream.push_back(static_cast<uint8_t>(v >> 8));
        stream.push_back(static_cast<uint8_t>(v & 0xFF));
    };
    for (int by = 0; by < nby; by++)
        for (int bx = 0; bx < nbx; bx++) {
            // The first block has no neighbour to take a gradient from, so it carries its own
            // colours as kind 0x8 with four words. The others are kind 0x7 with a single word.
            const int kind = bx == 0 && by == 0 ? 0x8 : 0x7;
            // A new code byte is opened only when a third code is due, after the data of the two
            // blocks before it. Opening it sooner would leave a spare byte at the end when the
            // number of blocks is even, as the 30 here are.
            if (used == 2) {
                code = stream.size();
                stream.push_back(0);
                used = 0;
            }
            stream[code] = static_cast<uint8_t>(stream[code] | (used == 0 ? kind << 4 : kind));
            used++;
            if (kind == 0x8) {
                word(20, 20, 230);
                word(60, 20, 210);
                word(20, 70, 210);
            }
            // The channels stay in range over the 6 x 5 blocks: red ends at 20 + 44 * 5 = 240,
            // green at 20 + 50 * 4 = 220, and blue falls to 230 - 24 * 9 = 14.
            word(20 + 44 * bx, 20 + 50 * by, 230 - 24 * (bx + by));
        }
    const pixels zero(static_cast<size_t>(w * h), 0);
    const pixels current = decode(stream, zero, zero, w, h);
    pixels dimmer(current.size());
    // Each channel is widened to 8 bits before scaling, so red 240 becomes 192. Scaling the packed
    // word as a whole would mix the channels.
    for (size_t i = 0; i < current.size(); i++) {
        const uint16_t v = current[i];
        dimmer[i] = rgb(((v >> 8) & 0xF8) * 4 / 5, ((v >> 3) & 0xFC) * 4 / 5, ((v << 3) & 0xF8) * 4 / 5);
    }
    kq_tencoded e = encode(current, dimmer, w, h, 40);
    std::vector<kq_tblockcode> codes = blockcodes(e.stream, nbx * nby);
    int grd1 = 0;
    // Starts at 1 because block 0 cannot be a neighbour gradient and may use another kind.
    for (size_t i = 1; i < codes.size(); i++) {
        const int c = codes[i].code;
        grd1 += c == 0x7;
        EXPECT_TRUE(c == 0x7 || c == 0xC || c == 0xD || c == 0xE || c == 0xF2 || c == 0xF3) << i << " code " << c;
    }
    // Without this the loop would also pass on a stream made of copies alone, which says nothing
    // about what follows a neighbour gradient.
    EXPECT_GT(grd1, 0);
    EXPECT_EQ(decode(e.stream, current, dimmer, w, h), e.reconstruction);
}

// The acceptance measure of one decoded block against its source block.
int blockerror(const pixels &a, const pixels &b, int w, int bx, int by, int *meandistance)
{
    kq_tbitmap *pa = kq_bitmap_create("a", 8, 8, 24);
    kq_tbitmap *pb = kq_bitmap_create("b", 8, 8, 24);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            uint16_t va = a[static_cast<size_t>((8 * by + y) * w + 8 * bx + x)];
            uint16_t vb = b[static_cast<size_t>((8 * by + y) * w + 8 * bx + x)];
            // RGB565 is widened with the low bits left 0: 0xF800 becomes (248, 0, 0). Both blocks
            // go through the same widening, so equal pixels stay equal.
            kq_bitmap_setpixel(pa, x, y, 255, (va >> 8) & 0xF8, (va >> 3) & 0xFC, (va << 3) & 0xF8);
            kq_bitmap_setpixel(pb, x, y, 255, (vb >> 8) & 0xF8, (vb >> 3) & 0xFC, (vb << 3) & 0xF8);
        }
    int ma[4], mb[4];
    kq_bitmap_getaveragecolor(pa, &ma[0], &ma[1], &ma[2], &ma[3]);
    kq_bitmap_getaveragecolor(pb, &mb[0], &mb[1], &mb[2], &mb[3]);
    *meandistance = 0;
    for (int c = 0; c < 4; c++)
        *meandistance += std::abs(ma[c] - mb[c]);
    int e = kq_bitmap_getquality(pa, pb, 1 << 20);
    kq_bitmap_free(pa);
    kq_bitmap_free(pb);
    return e;
}

// The colour kinds that pass a test, and their limit in quantizations.
int colourlimit(int code, int q)
{
    if (code == 0x9 || code == 0xA)
        return 8 * q;
    if (code <= 0x8 || code == 0xF6 || code == 0xF7 || code == 0xF8 || code == 0xF9)
        return q;
    return -1;
}

TEST_F(kq_crunchencode, TheDecoderShowsTheEncodersPicture)
{
    for (const kq_tpicturecase &c : picturecases())
        for (int q : {0, 4, 8}) {
            SCOPED_TRACE(std::string(c.name) + " q " + std::to_string(q));
            kq_tencoded e = encode(c.current, c.reference, c.w, c.h, q);
            // Asserted before the blocks are looked at, since the checks below rely on the
            // reconstruction being what a decoder shows.
            ASSERT_EQ(decode(e.stream, c.current, c.reference, c.w, c.h), e.reconstruction);
            std::vector<kq_tblockcode> codes = blockcodes(e.stream, (c.w / 8) * (c.h / 8));
            bool grd1 = false;
            for (int by = 0; by < c.h / 8; by++)
                for (int bx = 0; bx < c.w / 8; bx++) {
                    const int code = codes[static_cast<size_t>(by * (c.w / 8) + bx)].code;
                    grd1 = grd1 || code == 0x7;
                    // The neighbour gradient needs blocks already decoded beside it, and the first
                    // block has none.
                    EXPECT_FALSE(bx == 0 && by == 0 && code == 0x7);
                    if (q == 0) {
                        EXPECT_FALSE(copyneedsq(code)) << code;
                    }
                    const int limit = colourlimit(code, q);
                    if (limit < 0)
                        continue;
                    int mean = 0;
                    // Error and mean distance are checked apart, because a block can have the
                    // right average colour and still be wrong in its pixels.
                    int err = blockerror(e.reconstruction, c.current, c.w, bx, by, &mean);
                    EXPECT_LE(err, limit) << bx << "," << by << " code " << code;
                    EXPECT_LE(mean, limit) << bx << "," << by << " code " << code;
                }
            if (std::string(c.name) == "flat") {
                // A one-colour picture has to be coded as flat blocks throughout, even where a
                // copy would take less data.
                for (const kq_tblockcode &b : codes)
                    EXPECT_EQ(b.code, 0x0);
            }
        }
}

// ---- byte-exact streams ----

uint32_t crc32(const uint8_t *p, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        // 0u - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// An RGB565 picture in the level's format: level 10 with a transparent
// disc and corner whose colour bits stay set, level 12 with alpha rising
// across the picture and the same transparent corner.
pixels withalpha(const pixels &p, int w, int h, int level)
{
    if (level == 8)
        return p;
    pixels out(p.size());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint16_t v = p[static_cast<size_t>(y * w + x)];
            const int r = (v >> 8) & 0xF8, g = (v >> 3) & 0xFC, b = (v << 3) & 0xF8;
            const int dx = x - w / 3, dy = y - h / 2;
            // The disc has a radius of just under 7 around (w / 3, h / 2); the corner is 11 wide
            // and 9 high at the bottom left. Neither side is a multiple of 8, so the edge cuts
            // through blocks and gives some that are partly transparent.
            const bool clear = dx * dx + dy * dy < 49 || (x < 11 && y >= h - 9);
            if (level == 10) {
                const int a = clear ? 0 : 255;
                out[static_cast<size_t>(y * w + x)] =
                    static_cast<uint16_t>((a & 0x80) << 8 | (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3);
            } else {
                // The ramp ignores the disc. For a width of 48, x = 11 gives 11 * 255 / 47 = 59,
                // of which the high four bits, 3, are kept; x = 47 gives 255.
                const int a = x < 11 && y >= h - 9 ? 0 : x * 255 / (w - 1);
                out[static_cast<size_t>(y * w + x)] =
                    static_cast<uint16_t>((a & 0xF0) << 8 | (r & 0xF0) << 4 | (g & 0xF0) | b >> 4);
            }
        }
    return out;
}

// One expected encoder run. Rows are ordered by level, then picture, then quantization, as the
// loops of StreamsAreByteExactAtEveryLevel run: 15 pictures at 3 levels and 3 quantizations make
// 135 rows. A new picture needs its three rows at the same place in each level.
struct kq_tgoldencase {
    const char *name;
    int level;
    int q;
    uint32_t stream;        // CRC-32 of the stream
    // In bytes, for reading a mismatch more easily than from a checksum. The 48 x 40 picture "text
    // rows repeated" has 30 blocks; its length of 15 at level 8 and quantization 4 is the code
    // bytes alone, without block data.
    int length;
    uint32_t reconstruction; // CRC-32 of the decoder's picture
};

// Taken from the exhaustive search as first written: a faster search must
// choose the same block by block.
const kq_tgoldencase kq_goldenstreams[] = {
    {"flat", 8, 0, 0x3A2B3010u, 75, 0x3F85EB78u},
    {"flat", 8, 4, 0x3A2B3010u, 75, 0x3F85EB78u},
    {"flat", 8, 8, 0x3A2B3010u, 75, 0x3F85EB78u},
    {"gradient", 8, 0, 0x07E1ABFBu, 735, 0x526C2E86u},
    {"gradient", 8, 4, 0x8518B363u, 503, 0x29A626BBu},
    {"gradient", 8, 8, 0xEC44E59Au, 495, 0x566F0377u},
    {"noise", 8, 0, 0xF7197B30u, 735, 0x5F7A85DEu},
    {"noise", 8, 4, 0xF7197B30u, 735, 0x5F7A85DEu},
    {"noise", 8, 8, 0xF7197B30u, 735, 0x5F7A85DEu},
    {"text", 8, 0, 0x5154FA52u, 390, 0x3BD51B55u},
    {"text", 8, 4, 0x5154FA52u, 390, 0x3BD51B55u},
    {"text", 8, 8, 0x5154FA52u, 390, 0x3BD51B55u},
    {"scene", 8, 0, 0xA0F68C7Fu, 735, 0x26B41F48u},
    {"scene", 8, 4, 0xC49CD001u, 599, 0xE094ACF9u},
    {"scene", 8, 8, 0xD1436F20u, 527, 0xF376CD67u},
    {"scene moved", 8, 0, 0xEF8EE1F2u, 735, 0x0E713BCDu},
    {"scene moved", 8, 4, 0x7E3DD59Au, 227, 0xC1D13817u},
    {"scene moved", 8, 8, 0x6E995F22u, 138, 0x12F537B1u},
    {"scene brighter", 8, 0, 0x1924FBD7u, 735, 0x12AFA9C7u},
    {"scene brighter", 8, 4, 0xD2A5C849u, 599, 0xA98290D0u},
    {"scene brighter", 8, 8, 0x7059E609u, 495, 0x9CDF6916u},
    {"text repeated", 8, 0, 0x113BD827u, 382, 0x3BD51B55u},
    {"text repeated", 8, 4, 0x0AF77C57u, 103, 0x3BD51B55u},
    {"text repeated", 8, 8, 0x0AF77C57u, 103, 0x3BD51B55u},
    {"scene changed", 8, 0, 0x3F5B47B1u, 735, 0xBB442A40u},
    {"scene changed", 8, 4, 0x3C3073FEu, 492, 0x95E8E839u},
    {"scene changed", 8, 8, 0x488623F4u, 161, 0x6F1632B8u},
    {"odd size", 8, 0, 0x5863EDAAu, 467, 0xCDBAE6BCu},
    {"odd size", 8, 4, 0x76358AC4u, 129, 0x0E2996C2u},
    {"odd size", 8, 8, 0x76358AC4u, 129, 0x0E2996C2u},
    {"red darker", 8, 0, 0x01C49581u, 735, 0x8FA5E697u},
    {"red darker", 8, 4, 0x59AA2CFBu, 225, 0x0F199899u},
    {"red darker", 8, 8, 0xF18D67E2u, 225, 0xFF618FA7u},
    {"scene gains", 8, 0, 0xF4D1E6D5u, 735, 0x9426482Au},
    {"scene gains", 8, 4, 0x03DCA265u, 567, 0x2C14CDADu},
    {"scene gains", 8, 8, 0x07D750ACu, 503, 0xAE035F67u},
    {"text rows repeated", 8, 0, 0xFFFDF06Cu, 154, 0xD97EA727u},
    {"text rows repeated", 8, 4, 0x869DC438u, 15, 0xD97EA727u},
    {"text rows repeated", 8, 8, 0x869DC438u, 15, 0xD97EA727u},
    {"mosaic", 8, 0, 0x9C3A6ED2u, 1241, 0x0C831658u},
    {"mosaic", 8, 4, 0xEAF9940Cu, 994, 0x0672F475u},
    {"mosaic", 8, 8, 0x7891A66Eu, 840, 0x69EF11A8u},
    {"mosaic 2", 8, 0, 0x1B245944u, 1250, 0xB6BDDDEFu},
    {"mosaic 2", 8, 4, 0xAA8645CFu, 948, 0x1285FE7Du},
    {"mosaic 2", 8, 8, 0xC19B0D25u, 821, 0x6638B3A0u},
    {"flat", 10, 0, 0x090B3CC5u, 150, 0x28494F59u},
    {"flat", 10, 4, 0x090B3CC5u, 150, 0x28494F59u},
    {"flat", 10, 8, 0x090B3CC5u, 150, 0x28494F59u},
    {"gradient", 10, 0, 0x6F7CD647u, 713, 0xFC36F5D6u},
    {"gradient", 10, 4, 0x71E7DB17u, 537, 0xF043112Au},
    {"gradient", 10, 8, 0x53E8B171u, 529, 0x677A7F9Eu},
    {"noise", 10, 0, 0xF3ACE683u, 713, 0x6BADB78Du},
    {"noise", 10, 4, 0xF3ACE683u, 713, 0x6BADB78Du},
    {"noise", 10, 8, 0xF3ACE683u, 713, 0x6BADB78Du},
    {"text", 10, 0, 0xF13792ECu, 472, 0x33053E35u},
    {"text", 10, 4, 0xF13792ECu, 472, 0x33053E35u},
    {"text", 10, 8, 0xF13792ECu, 472, 0x33053E35u},
    {"scene", 10, 0, 0x043E1138u, 713, 0x5DD98076u},
    {"scene", 10, 4, 0xFB9E98F1u, 617, 0x88051989u},
    {"scene", 10, 8, 0x9F7B281Bu, 545, 0x8328A0E6u},
    {"scene moved", 10, 0, 0xA90D4A60u, 713, 0xD9F4DD1Au},
    {"scene moved", 10, 4, 0xB8C94BFAu, 404, 0x67D8DF4Fu},
    {"scene moved", 10, 8, 0x45580F54u, 315, 0x9583594Cu},
    {"scene brighter", 10, 0, 0x37393508u, 713, 0x425433BEu},
    {"scene brighter", 10, 4, 0xFF228700u, 617, 0x0E5F27E4u},
    {"scene brighter", 10, 8, 0xBCABF79Du, 529, 0x626C1261u},
    {"text repeated", 10, 0, 0x0BCF7B48u, 464, 0x33053E35u},
    {"text repeated", 10, 4, 0x460A8EBAu, 303, 0x33053E35u},
    {"text repeated", 10, 8, 0x460A8EBAu, 303, 0x33053E35u},
    {"scene changed", 10, 0, 0x5F20532Cu, 713, 0xD5B1C89Eu},
    {"scene changed", 10, 4, 0x28E84A49u, 553, 0xEAB9ED87u},
    {"scene changed", 10, 8, 0xC85AA82Eu, 377, 0x812E76FDu},
    {"odd size", 10, 0, 0x7DAA9ED8u, 467, 0x70437882u},
    {"odd size", 10, 4, 0x54A44733u, 297, 0xDAA4C54Fu},
    {"odd size", 10, 8, 0x27738DA3u, 289, 0x44F7EAEEu},
    {"red darker", 10, 0, 0x6D180688u, 713, 0xD2746FAAu},
    {"red darker", 10, 4, 0x8DADA271u, 545, 0x4A89B07Bu},
    {"red darker", 10, 8, 0xB9058E04u, 504, 0x5C45110Du},
    {"scene gains", 10, 0, 0xF380679Eu, 713, 0xFEBE58A8u},
    {"scene gains", 10, 4, 0x3E9850B2u, 593, 0x8A55957Cu},
    {"scene gains", 10, 8, 0x9BA616A9u, 529, 0x59005FA4u},
    {"text rows repeated", 10, 0, 0x339C1168u, 346, 0x778DB83Eu},
    {"text rows repeated", 10, 4, 0xE574EBACu, 209, 0x778DB83Eu},
    {"text rows repeated", 10, 8, 0xE574EBACu, 209, 0x778DB83Eu},
    {"mosaic", 10, 0, 0x33480D01u, 1082, 0xDE1C859Eu},
    {"mosaic", 10, 4, 0x65825759u, 866, 0x53894CAFu},
    {"mosaic", 10, 8, 0x4A40AEF6u, 807, 0x71834CCFu},
    {"mosaic 2", 10, 0, 0xC0A9F35Eu, 1144, 0xD0B3E678u},
    {"mosaic 2", 10, 4, 0xD22558FCu, 900, 0xE3E7EF9Bu},
    {"mosaic 2", 10, 8, 0xD1A08E4Eu, 825, 0xDD031161u},
    {"flat", 12, 0, 0xC1FC76F7u, 417, 0x7715A11Fu},
    {"flat", 12, 4, 0x6950C345u, 417, 0xF3387DA4u},
    {"flat", 12, 8, 0x9A78F8C7u, 353, 0x827FDF0Cu},
    {"gradient", 12, 0, 0x80E39DAAu, 713, 0x90575CEEu},
    {"gradient", 12, 4, 0x3510AE6Eu, 705, 0x50D26348u},
    {"gradient", 12, 8, 0x5B5B5942u, 497, 0xF6EAA7C0u},
    {"noise", 12, 0, 0x77BD7C92u, 713, 0x6677BAA7u},
    {"noise", 12, 4, 0x77BD7C92u, 713, 0x6677BAA7u},
    {"noise", 12, 8, 0x77BD7C92u, 713, 0x6677BAA7u},
    {"text", 12, 0, 0x2E26438Eu, 713, 0xCCFCE4A6u},
    {"text", 12, 4, 0x2E26438Eu, 713, 0xCCFCE4A6u},
    {"text", 12, 8, 0x2E26438Eu, 713, 0xCCFCE4A6u},
    {"scene", 12, 0, 0xCB2D07CAu, 713, 0x34E80344u},
    {"scene", 12, 4, 0xF4DFA112u, 689, 0xA12EDD79u},
    {"scene", 12, 8, 0xEF3EA50Fu, 545, 0x19C4679Cu},
    {"scene moved", 12, 0, 0xDC67211Bu, 713, 0xE837BACCu},
    {"scene moved", 12, 4, 0x15111830u, 681, 0x2D77B228u},
    {"scene moved", 12, 8, 0x982B70A3u, 487, 0xA6F5A4D0u},
    {"scene brighter", 12, 0, 0x6B7A09ECu, 713, 0x0E70448Eu},
    {"scene brighter", 12, 4, 0xE63D580Du, 673, 0x33B06126u},
    {"scene brighter", 12, 8, 0x505DA3EFu, 545, 0xD4FB1D39u},
    {"text repeated", 12, 0, 0x2E26438Eu, 713, 0xCCFCE4A6u},
    {"text repeated", 12, 4, 0xC525C832u, 611, 0x2AE7E9C4u},
    {"text repeated", 12, 8, 0xC525C832u, 611, 0x2AE7E9C4u},
    {"scene changed", 12, 0, 0xE002062Fu, 713, 0x00D3BF05u},
    {"scene changed", 12, 4, 0xF017A97Fu, 273, 0x4C84D0C9u},
    {"scene changed", 12, 8, 0xE12A6290u, 233, 0xA82A7E6Au},
    {"odd size", 12, 0, 0x49BEEF92u, 490, 0x8F748323u},
    {"odd size", 12, 4, 0xFE4AA434u, 474, 0x83CE93EBu},
    {"odd size", 12, 8, 0x3638AE3Eu, 403, 0x94F83AFDu},
    {"red darker", 12, 0, 0x3CF00E69u, 713, 0x59CCF61Eu},
    {"red darker", 12, 4, 0x8D8509FBu, 705, 0xA2BF7966u},
    {"red darker", 12, 8, 0xA87E5B86u, 481, 0xD8C0515Au},
    {"scene gains", 12, 0, 0x46FF9EE9u, 713, 0x6F939B43u},
    {"scene gains", 12, 4, 0x45217455u, 649, 0xF5F0D163u},
    {"scene gains", 12, 8, 0xD8BADDB7u, 505, 0x311F1DE1u},
    {"text rows repeated", 12, 0, 0x29BC55ADu, 713, 0xD85A1DA0u},
    {"text rows repeated", 12, 4, 0xF89514CAu, 161, 0x69BE325Bu},
    {"text rows repeated", 12, 8, 0xF89514CAu, 161, 0x69BE325Bu},
    {"mosaic", 12, 0, 0xFD6DD58Cu, 1188, 0xE86DC088u},
    {"mosaic", 12, 4, 0x9A9D8C8Fu, 988, 0x5ADC566Du},
    {"mosaic", 12, 8, 0x864C14F1u, 908, 0x5949FC0Au},
    {"mosaic 2", 12, 0, 0xDE79A15Bu, 1254, 0xAB05E115u},
    {"mosaic 2", 12, 4, 0xD69C3815u, 1014, 0xECA56F41u},
    {"mosaic 2", 12, 8, 0x181C47A7u, 922, 0x5C8CDB3Bu},
};

// A picture made by decoding blocks of every kind with random data, so
// that each kind has blocks it can code exactly.
pixels mosaic(const pixels &reference, int w, int h, int level, uint32_t seed)
{
    // The 31 kinds are the codes 0x0 to 0xE and the sixteen extended ones. A bare 0xF is missing
    // because it only introduces an extended code.
    static constexpr int kinds[] = {0x1,  0x2,  0x3,  0x4,  0x5,  0x6,  0x7,  0x8,  0x9,  0xA,  0xB,
                                    0xC,  0xD,  0xE,  0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
                                    0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0x0};
    // The generator's sequence is fixed by the C++ standard, and its raw output is used without a
    // library distribution, so a seed gives the same picture everywhere. Adding, dropping or
    // reordering a draw changes the picture and with it the recorded checksums.
    std::mt19937 rng(seed);
    bytes s{0};
    size_t code = 0;
    int used = 0;
    // Writes one half of a code byte, high half first, and opens a new byte at the end of the
    // stream when the current one is full.
    auto nibble = [&](int n) {
        if (used == 2) {
            code = s.size();
            s.push_back(0);
            used = 0;
        }
        s[code] = static_cast<uint8_t>(s[code] | (used == 0 ? n << 4 : n));
        used++;
    };
    for (int b = 0; b < (w / 8) * (h / 8); b++) {
        // 7 and 31 share no factor, so b * 7 alone would pass through all entries in 31 blocks;
        // the draw moves it on by 0 to 2. The first block thus gets entry 0, 1 or 2, never the
        // neighbour gradient.
        const int kind = kinds[(b * 7 + static_cast<int>(rng() % 3)) % std::size(kinds)];
        int size;
        // An extended kind takes two halves: 0xF and then its low four bits. They may fall into
        // different code bytes, in which case the second byte is opened before the block's data,
        // so both halves must be written before any data.
        if (kind >= 0xF0) {
            nibble(0xF);
            nibble(kind & 15);
            size = kq_extsize[kind & 15];
        } else {
            nibble(kind);
            size = kq_datasize[kind];
        }
        for (int i = 0; i < size; i++)
            s.push_back(static_cast<uint8_t>(rng()));
    }
    // Pixels that no block writes keep the reference's values.
    pixels d = reference;
    uint8_t *src = s.data();
    uint16_t *dst = d.data();
    kq_crunch_unpackvideobounded(&src, s.data() + s.size(), reference.data(), &dst, w, h, 2 * w * h, level);
    return d;
}

// The test pictures in the level's format.
std::vector<kq_tpicturecase> goldenpictures(int level)
{
    std::vector<kq_tpicturecase> t = picturecases();
    // A frame and its successor with a few pixels changed and a moved box.
    const int w = 48, h = 40;
    pixels previous = scene(w, h, 13);
    pixels next = previous;
    // 39 * 37 = 1443 is below the 1920 pixels, so 40 different pixels change. The mask touches
    // only the lowest bit of red and blue and the lowest two of green, which keeps the change
    // small.
    for (int i = 0; i < 40; i++)
        next[static_cast<size_t>((i * 37) % (w * h))] ^= 0x0861;
    // The box is read from previous, not from next, so it never picks up pixels already moved. It
    // lands 3 to the right and 2 down.
    for (int y = 20; y < 30; y++)
        for (int x = 6; x < 22; x++)
            next[static_cast<size_t>(y * w + x + 3)] = previous[static_cast<size_t>((y - 2) * w + x)];
    t.push_back({"scene changed", w, h, next, previous});
    // Strips on the right and at the bottom outside the whole blocks.
    const int ow = 44, oh = 34;
    pixels odd = scene(ow, oh, 17);
    for (int y = 4; y < 20; y++)
        for (int x = 20; x < 40; x++)
            odd[static_cast<size_t>(y * ow + x)] = text(ow, oh)[static_cast<size_t>(y * ow + x)];
    t.push_back({"odd size", ow, oh, odd, shifted(odd, ow, oh, -1, 2)});
    // Copies with a brightness offset (one channel: the offset is exact),
    // with gains, and within the picture.
    pixels red(static_cast<size_t>(w * h)), brighter(red.size()), darker(red.size());
    pixels gained = scene(w, h, 19);
    std::mt19937 rng(23);
    for (size_t i = 0; i < red.size(); i++)
        red[i] = rgb(60 + static_cast<int>(rng() % 160), 0, 0);
    const pixels redmoved = shifted(red, w, h, 2, 1), scenemoved = shifted(gained, w, h, -3, 2);
    for (size_t i = 0; i < red.size(); i++) {
        // Red has five bits, so its widened values go in steps of 8, and 16 is exactly two steps:
        // 200 becomes 184 without rounding.
        brighter[i] = rgb(((redmoved[i] >> 8) & 0xF8) - 16, 0, 0);
        const int r = (scenemoved[i] >> 8) & 0xF8, g = (scenemoved[i] >> 3) & 0xFC, b = (scenemoved[i] << 3) & 0xF8;
        // A different gain for each channel, so one common factor cannot match the picture.
        darker[i] = rgb(r * 3 / 4, g / 2, b * 7 / 8);
    }
    t.push_back({"red darker", w, h, brighter, red});
    t.push_back({"scene gains", w, h, darker, gained});
    pixels repeated = text(w, h);
    // Rows are filled from the top, so each reads a row that is already final and the shifts add
    // up: pixel (0, 16) ends as the original (2, 0). At the right edge the last column is
    // repeated.
    for (int y = 8; y < h; y++)
        for (int x = 0; x < w; x++)
            repeated[static_cast<size_t>(y * w + x)] =
                repeated[static_cast<size_t>((y - 8) * w + std::min(w - 1, x + 1))];
    t.push_back({"text rows repeated", w, h, repeated, repeated});
    // This has to come before the mosaics are added: those are already in the level's format and
    // would otherwise be converted twice.
    for (kq_tpicturecase &c : t) {
        c.current = withalpha(c.current, c.w, c.h, level);
        c.reference = withalpha(c.reference, c.w, c.h, level);
    }
    const int mw = 64, mh = 56;
    for (uint32_t seed : {31u, 32u}) {
        // The reference is converted first because the mosaic's blocks are decoded at this level
        // and copy from it.
        pixels reference = withalpha(scene(mw, mh, seed), mw, mh, level);
        t.push_back({seed == 31 ? "mosaic" : "mosaic 2", mw, mh, mosaic(reference, mw, mh, level, seed),
                     reference});
    }
    return t;
}

TEST_F(kq_crunchencode, StreamsAreByteExactAtEveryLevel)
{
    // Index of the next recorded row. It runs on over all three loops.
    size_t n = 0;
    for (int level : {8, 10, 12})
        for (const kq_tpicturecase &c : goldenpictures(level))
            for (int q : {0, 4, 8}) {
                SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level) + " q " + std::to_string(q));
                const pixels &current = c.current;
                const pixels &reference = c.reference;
                const int raw = 2 * c.w * c.h;
                bytes out(static_cast<size_t>(kq_crunch_getsize(raw)), 0xA5);
                pixels recon(current.size(), 0);
                int length = raw;
                kq_crunch_packvideo(current.data(), reference.data(), out.data(), c.w, c.h, &length, q, level,
                                    recon.data());
                const uint32_t s = crc32(out.data(), static_cast<size_t>(length));
                // The pixels are summed as they lie in memory, so the recorded values hold for one
                // byte order.
                const uint32_t r = crc32(reinterpret_cast<const uint8_t *>(recon.data()), 2 * recon.size());
                ASSERT_LT(n, std::size(kq_goldenstreams));
                const kq_tgoldencase &g = kq_goldenstreams[n++];
                // Name, level and quantization are asserted before the results are compared, so a
                // case out of step with the table stops the test instead of giving a run of
                // misleading checksum failures.
                ASSERT_STREQ(g.name, c.name);
                ASSERT_EQ(g.level, level);
                ASSERT_EQ(g.q, q);
                EXPECT_EQ(length, g.length);
                EXPECT_EQ(s, g.stream);
                EXPECT_EQ(r, g.reconstruction);
            }
    // Catches recorded rows that no case reached; the bound check in the loop catches the
    // opposite.
    EXPECT_EQ(n, std::size(kq_goldenstreams));
}

// ---- bad input, the write mask, the statistics line ----

TEST_F(kq_crunchencode, NegativeQuantizationGivesFourColourBlocks)
{
    const pixels s = scene(32, 24, 2);
    kq_tencoded e = encode(s, s, 32, 24, -5);
    // 0xB is a kind for which colourlimit gives no limit, so it remains usable when the
    // quantization is below 0, even though the reference here equals the picture.
    for (const kq_tblockcode &b : blockcodes(e.stream, 12))
        EXPECT_EQ(b.code, 0xB);
    // 32 x 24 is 12 blocks: 6 + 12 * 24 = 294 bytes.
    EXPECT_EQ(e.stream.size(), 6u + 12u * 24u); // six code bytes
    EXPECT_EQ(decode(e.stream, s, s, 32, 24), e.reconstruction);
}

TEST_F(kq_crunchencode, AMissingReferenceIsAPictureOfZeros)
{
    pixels s = scene(32, 24, 6);
    // Black blocks that only the still copy of a black reference matches.
    for (int y = 8; y < 16; y++)
        for (int x = 8; x < 16; x++)
            s[static_cast<size_t>(y * 32 + x)] = (x + y) % 3 == 0 ? 0x0841 : 0;
    const bytes zero = pack8(s, pixels(s.size(), 0), 32, 24, 8);
    bytes out(static_cast<size_t>(kq_crunch_getsize(2 * 32 * 24)));
    int length = 2 * 32 * 24;
    // Called directly, since pack8 takes its reference as a vector and could not be relied on to
    // hand over a null pointer.
    kq_crunch_pack8(s.data(), nullptr, out.data(), 32, 24, &length, 8);
    out.resize(static_cast<size_t>(length));
    EXPECT_EQ(out, zero);
}

TEST_F(kq_crunchencode, AClosedWriteMaskIsOpenedForTheCallAndRestored)
{
    const pixels s = scene(32, 24, 3);
    const pixels r = shifted(s, 32, 24, 1, 1);
    const bytes open = pack8(s, r, 32, 24, 4);
    const int saved = kq_bitmap_getglobalflag();
    // Clears the low four bits, the write mask, and leaves the other flags alone.
    kq_bitmap_setglobalflag(saved & ~0xF);
    // The stream must equal the one made with the mask open, so the caller's mask has no influence
    // on the result.
    EXPECT_EQ(pack8(s, r, 32, 24, 4), open);
    EXPECT_EQ(kq_bitmap_getglobalflag(), saved & ~0xF);
    // The flag is global, so it is put back for the tests that run later.
    kq_bitmap_setglobalflag(saved);
}

TEST_F(kq_crunchencode, DebugModePrintsOneLineOfCounts)
{
    kq_sys_setdebugmode(0); // level 0 prints no counts
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    const pixels flat(16 * 8, 0x1234);
    const pixels zero(16 * 8, 0);
    pack8(flat, zero, 16, 8, 4);
    EXPECT_TRUE(capture.console.empty());
    kq_sys_setdebugmode(1);
    pack8(flat, zero, 16, 8, 4);
    // 4 x 4 has no whole block, but the call must print its line all the same.
    pack8(flat, zero, 4, 4, 4);
    // Reset before the assertions, because a failing ASSERT leaves the test at once and would keep
    // the debug mode on for later tests.
    kq_sys_setdebugmode(kq_sys_debugdefault);
    const std::string counts = "cl11:2,cl24:0,cl42:0,cl44:0,cl28:0,cl82:0,grd1:0,grd4:0,cl48:0,cl84:0,cl88:0,"
                               "sk88:0,cp88a:0,cp88b:0,cp44a:0,cp44b:0,cpi88a:0,cpi88b:0,cpi44a:0,cpi44b:0,"
                               "cpli88a:0,cpli88b:0,cpcol88a:0,cpcol88b:0,cpicol88a:0,cpicol88b:0,2col88:0,"
                               "kqtc88:0,grd14:0,grd41:0";
    ASSERT_EQ(capture.console.size(), 2u);
    EXPECT_EQ(capture.console[0], counts);
    // A picture without a whole block still prints every label.
    std::string none = counts;
    // Only the flat count differs between the two lines; the 6 is the length of "cl11:2".
    none.replace(none.find("cl11:2"), 6, "cl11:0");
    EXPECT_EQ(capture.console[1], none);
}

} // namespace
