/*
 * Packs synthetic pictures and checks the result in two ways: the stream's block codes show which
 * coding was chosen, and unpacking shows whether the decoder reaches the encoder's own
 * reconstruction. Small cases are compared byte for byte with streams written out by hand.
 * Encoding and decoding must be given the same reference and size, since the stream carries
 * neither. Pictures are coded in 8 x 8 blocks in row order, and pixels right of or below the last
 * whole block get no data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kq_bitmap.h"
#include "kq_crunch.h"
#include "kq_crunchpictures.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"

namespace {

using namespace kq_crunchpictures;
using bytes = std::vector<uint8_t>;
using pixels = std::vector<uint16_t>;

struct kq_tencoded {
    bytes stream;
    pixels reconstruction;
};

// length goes in as the raw size, two bytes per pixel, and comes back as the packed size, so the
// buffer is allocated first and cut afterwards. The 0xA5 filling makes bytes left unwritten stand
// out.
kq_tencoded encode(const pixels &current, const pixels &reference, int w, int h, int q)
{
    const int raw = 2 * w * h;
    bytes out(static_cast<size_t>(kq_crunch_getsize(raw > 0 ? raw : 1)), 0xA5);
    pixels recon(current.size(), 0);
    int length = raw > 0 ? raw : 1;
    kq_crunch_packvideo(current.data(), reference.data(), out.data(), w, h, &length, q, kq_crunch_typevideo,
                        recon.empty() ? nullptr : recon.data());
    out.resize(static_cast<size_t>(length));
    return {out, recon};
}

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
    pixels d = current;
    uint8_t *src = const_cast<uint8_t *>(s.data());
    uint16_t *dst = d.data();
    kq_crunch_unpack8(&src, reference.data(), &dst, w, h, 2 * w * h);
    // src has moved past what was read; any other distance means that encoder and decoder disagree
    // on some block's data length.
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
        // Code 0x0 takes one nibble and its colour follows high byte first, so 0xF800 becomes
        // 0xF8, 0x00. Two blocks share the code byte, and the second adds only its two colour
        // bytes.
        EXPECT_EQ(pack8(pixels(64, 0xF800), zero, 8, 8, q), (bytes{0x00, 0xF8, 0x00})) << q;
        EXPECT_EQ(pack8(pixels(128, 0xF800), zero, 16, 8, q), (bytes{0x00, 0xF8, 0x00, 0xF8, 0x00})) << q;
        // Never a copy, even when the reference holds the same block.
        EXPECT_EQ(pack8(pixels(64, 0xF800), pixels(64, 0xF800), 8, 8, q), (bytes{0x00, 0xF8, 0x00})) << q;
    }
}

TEST_F(kq_crunchencode, NoiseEqualToItsReferenceIsStillBlocks)
{
    const pixels frame = noise(640, 480, 7);
    // 640 x 480 has 80 x 60 = 4800 blocks. Each is the still copy, code 0xC without data, and two
    // codes fill a byte: 2400 bytes of 0xCC.
    EXPECT_EQ(pack8(frame, frame, 640, 480, 4), bytes(2400, 0xCC));
}

TEST_F(kq_crunchencode, DisplacedNoiseIsCopiedWithItsVector)
{
    const int w = 640, h = 480;
    const pixels reference = noise(w, h, 11);
    pixels current = noise(w, h, 12);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (x + 3 < w && y - 2 >= 0)
                current[static_cast<size_t>(y * w + x)] = reference[static_cast<size_t>((y - 2) * w + x + 3)];
    kq_tencoded e = encode(current, reference, w, h, 4);
    std::vector<kq_tblockcode> codes = blockcodes(e.stream, (w / 8) * (h / 8));
    // The first block row and the last block column are left out: some of their pixels had no
    // displaced source and keep unrelated noise, so the vector does not fit them exactly.
    for (int by = 1; by < h / 8; by++)
        for (int bx = 0; bx + 1 < w / 8; bx++) {
            const kq_tblockcode &c = codes[static_cast<size_t>(by * (w / 8) + bx)];
            ASSERT_EQ(c.code, 0xD) << bx << "," << by;
            // Vector (3, -2) is entry (dy + 8) * 16 + dx + 8 = 6 * 16 + 11 = 107 of table 1.
            ASSERT_EQ(e.stream[c.data], 107) << bx << "," << by;
        }
    EXPECT_EQ(decode(e.stream, current, reference, w, h), e.reconstruction);
}

TEST_F(kq_crunchencode, SizesLengthsAndStrips)
{
    // Below 8 on a side: the single byte 0.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 100}, std::pair{100, 7}}) {
        const pixels p = noise(w, h, 3);
        EXPECT_EQ(pack8(p, p, w, h, 4), bytes{0x00}) << w << "x" << h;
    }
    // 20 x 12 codes two flat blocks; the strips give no data.
    pixels p(20 * 12, 0x1234);
    // The strips get varied pixels, so data coded for them by mistake would show up as extra
    // bytes.
    for (int y = 0; y < 12; y++)
        for (int x = 16; x < 20; x++)
            p[static_cast<size_t>(y * 20 + x)] = static_cast<uint16_t>(x * 977 + y);
    for (int y = 8; y < 12; y++)
        for (int x = 0; x < 20; x++)
            p[static_cast<size_t>(y * 20 + x)] = static_cast<uint16_t>(x * 31 + y * 4099);
    EXPECT_EQ(pack8(p, pixels(p.size(), 0), 20, 12, 4), (bytes{0x00, 0x12, 0x34, 0x12, 0x34}));
    // Length 0 or below on entry: nothing written, length kept.
    for (int length : {0, -3}) {
        bytes out(8, 0xA5);
        int n = length;
        // The picture itself is valid, so only the length can stop the call; the 0xA5 bytes show
        // that not even a code byte was written.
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
    // Columns 0 to 3 are the source and are not written, so each row can be filled in place.
    for (int y = 0; y < h; y++)
        for (int x = 4; x < w; x++)
            reference[static_cast<size_t>(y * w + x)] = reference[static_cast<size_t>(y * w + x % 4)];
    pixels current(reference.size());
    // current(x) equals reference(x + 1) inside the picture, and the noise differs from row to
    // row, so an exact vector needs dy 0 and a dx one above a multiple of 4.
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
    pixels current = noise(w, h, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 16; x < 24; x++)
            current[static_cast<size_t>(y * w + x)] = 0x1234;
    // From (8, 8) back to (20, 0) is the vector (12, -8); columns 24 to 27 of that source are the
    // strip.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            current[static_cast<size_t>((8 + y) * w + 8 + x)] = current[static_cast<size_t>(y * w + 20 + x)];
    // At quantization 0 the chain starts at the copies within the picture,
    // whose pre-test reads the reference's means: the same picture.
    const pixels reference = current;
    kq_tencoded e = encode(current, reference, w, h, 0);
    // Decoding over zeros instead of current makes the strip differ from what the encoder saw, so
    // a copy that reads it gives wrong pixels in block (1, 1). The strip itself is not compared.
    pixels d = decode(e.stream, pixels(current.size(), 0), reference, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < 24; x++)
            ASSERT_EQ(d[static_cast<size_t>(y * w + x)], e.reconstruction[static_cast<size_t>(y * w + x)])
                << x << "," << y;
}

// Kinds a stream may hold at quantization 0, and after grd1.
bool copyneedsq(int code)
{
    // The kinds listed are those expected to be absent from a stream at quantization 0; 0xF2 to
    // 0xF5, 0xFE and 0xFF fall to the default.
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
    // code is the index of the current code byte and used counts its taken nibbles. When both are
    // taken, a new code byte is appended before the block's data, which is the order the decoder
    // reads.
    bytes stream{0};
    size_t code = 0;
    int used = 0;
    auto word = [&](int r, int g, int b) {
        uint16_t v = rgb(r, g, b);
        stream.push_back(static_cast<uint8_t>(v >> 8));
        stream.push_back(static_cast<uint8_t>(v & 0xFF));
    };
    for (int by = 0; by < nby; by++)
        for (int bx = 0; bx < nbx; bx++) {
            // Block 0 has no neighbours and gives all four corners in 8 bytes. The others derive
            // three corners from pixels already drawn and store only the lower right one in 2
            // bytes.
            const int kind = bx == 0 && by == 0 ? 0x8 : 0x7;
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
            word(20 + 44 * bx, 20 + 50 * by, 230 - 24 * (bx + by));
        }
    const pixels zero(static_cast<size_t>(w * h), 0);
    const pixels current = decode(stream, zero, zero, w, h);
    pixels dimmer(current.size());
    for (size_t i = 0; i < current.size(); i++) {
        const uint16_t v = current[i];
        // Each field is widened to 8 bits, scaled and packed again: red 200, field 25, becomes
        // 160, field 20.
        dimmer[i] = rgb(((v >> 8) & 0xF8) * 4 / 5, ((v >> 3) & 0xFC) * 4 / 5, ((v << 3) & 0xF8) * 4 / 5);
    }
    kq_tencoded e = encode(current, dimmer, w, h, 40);
    std::vector<kq_tblockcode> codes = blockcodes(e.stream, nbx * nby);
    int grd1 = 0;
    // Starts at 1 because block 0 cannot use 0x7. The check after the loop makes sure that the
    // rule was exercised by at least one such block.
    for (size_t i = 1; i < codes.size(); i++) {
        const int c = codes[i].code;
        grd1 += c == 0x7;
        EXPECT_TRUE(c == 0x7 || c == 0xC || c == 0xD || c == 0xE || c == 0xF2 || c == 0xF3) << i << " code " << c;
    }
    EXPECT_GT(grd1, 0);
    EXPECT_EQ(decode(e.stream, current, dimmer, w, h), e.reconstruction);
}

// The acceptance measure of one decoded block against its source block.
int blockerror(const pixels &a, const pixels &b, int w, int bx, int by, int *meandistance)
{
    // Both blocks are spread into 8 x 8 bitmaps so that the bitmap functions do the measuring. The
    // return value is the quality error, and meandistance receives the summed absolute differences
    // of the four channel averages.
    kq_tbitmap *pa = kq_bitmap_create("a", 8, 8, 24);
    kq_tbitmap *pb = kq_bitmap_create("b", 8, 8, 24);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            uint16_t va = a[static_cast<size_t>((8 * by + y) * w + 8 * bx + x)];
            uint16_t vb = b[static_cast<size_t>((8 * by + y) * w + 8 * bx + x)];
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
    // With q 4 the limit is 32 for 0x9 and 0xA and 4 for the other tested kinds. -1 marks 0xB and
    // the copies, which the caller skips. At q 0 the limit is 0 and still applies, so such a block
    // must be exact.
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
            // Asserted rather than expected: the checks below measure the reconstruction, which
            // says something about the stream only while the decoder shows the same picture.
            ASSERT_EQ(decode(e.stream, c.current, c.reference, c.w, c.h), e.reconstruction);
            std::vector<kq_tblockcode> codes = blockcodes(e.stream, (c.w / 8) * (c.h / 8));
            bool grd1 = false;
            for (int by = 0; by < c.h / 8; by++)
                for (int bx = 0; bx < c.w / 8; bx++) {
                    const int code = codes[static_cast<size_t>(by * (c.w / 8) + bx)].code;
                    grd1 = grd1 || code == 0x7;
                    EXPECT_FALSE(bx == 0 && by == 0 && code == 0x7);
                    if (q == 0) {
                        EXPECT_FALSE(copyneedsq(code)) << code;
                    }
                    const int limit = colourlimit(code, q);
                    if (limit < 0)
                        continue;
                    int mean = 0;
                    int err = blockerror(e.reconstruction, c.current, c.w, bx, by, &mean);
                    EXPECT_LE(err, limit) << bx << "," << by << " code " << code;
                    EXPECT_LE(mean, limit) << bx << "," << by << " code " << code;
                }
            if (std::string(c.name) == "flat") {
                for (const kq_tblockcode &b : codes)
                    EXPECT_EQ(b.code, 0x0);
            }
        }
}

// ---- bad input, the write mask, the statistics line ----

TEST_F(kq_crunchencode, NegativeQuantizationGivesFourColourBlocks)
{
    const pixels s = scene(32, 24, 2);
    kq_tencoded e = encode(s, s, 32, 24, -5);
    for (const kq_tblockcode &b : blockcodes(e.stream, 12))
        EXPECT_EQ(b.code, 0xB);
    // 32 x 24 is 12 blocks: 12 codes in 6 bytes and 24 data bytes for each block, 294 in all.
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
    // The stream for an explicit reference of zeros is the expected one, so the null pointer is
    // the only difference between the two calls.
    const bytes zero = pack8(s, pixels(s.size(), 0), 32, 24, 8);
    bytes out(static_cast<size_t>(kq_crunch_getsize(2 * 32 * 24)));
    int length = 2 * 32 * 24;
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
    // Clearing the low four bits closes the mask. The stream must not change, and the flag must
    // read back as set here, not as saved. It is global, so the saved value goes back at the end
    // for other tests.
    kq_bitmap_setglobalflag(saved & ~0xF);
    EXPECT_EQ(pack8(s, r, 32, 24, 4), open);
    EXPECT_EQ(kq_bitmap_getglobalflag(), saved & ~0xF);
    kq_bitmap_setglobalflag(saved);
}

TEST_F(kq_crunchencode, DebugModePrintsOneLineOfCounts)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    const pixels flat(16 * 8, 0x1234);
    const pixels zero(16 * 8, 0);
    pack8(flat, zero, 16, 8, 4);
    EXPECT_TRUE(capture.console.empty());
    kq_sys_setdebugmode(1);
    pack8(flat, zero, 16, 8, 4);
    // 4 x 4 has no whole block, so this call counts nothing but must still print its line.
    pack8(flat, zero, 4, 4, 4);
    kq_sys_setdebugmode(0);
    const std::string counts = "cl11:2,cl24:0,cl42:0,cl44:0,cl28:0,cl82:0,grd1:0,grd4:0,cl48:0,cl84:0,cl88:0,"
                               "sk88:0,cp88a:0,cp88b:0,cp44a:0,cp44b:0,cpi88a:0,cpi88b:0,cpi44a:0,cpi44b:0,"
                               "cpli88a:0,cpli88b:0,cpcol88a:0,cpcol88b:0,cpicol88a:0,cpicol88b:0,2col88:0,"
                               "kqtc88:0,grd14:0,grd41:0";
    ASSERT_EQ(capture.console.size(), 2u);
    EXPECT_EQ(capture.console[0], counts);
    // A picture without a whole block still prints every label.
    std::string none = counts;
    none.replace(none.find("cl11:2"), 6, "cl11:0");
    EXPECT_EQ(capture.console[1], none);
}

} // namespace
