/*
 * Supplies repeatable input for encoder tests and a way to look into a stream without unpacking
 * it. The pictures are computed from sizes and fixed seeds, row by row in 16-bit words, so each
 * run sees the same pixels. picturecases() pairs them with references that are zero, moved or
 * darker. blockcodes() walks a stream by data sizes alone, so its tables must agree with the
 * decoder.
 */
#ifndef KQ_CRUNCHPICTURES_H
#define KQ_CRUNCHPICTURES_H

// The frame coders' test pictures: RGB565 noise, scenes, text, gradients,
// the table of current and reference pairs built from them, and a reader
// of a stream's block codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace kq_crunchpictures {

using pixels = std::vector<uint16_t>;
using bytes = std::vector<uint8_t>;

// Data bytes of codes 0x0 to 0xE and of the extended codes 0xF0 to 0xFF.
constexpr int kq_datasize[16] = {2, 5, 6, 6, 8, 8, 8, 2, 8, 16, 16, 24, 0, 1, 1, 0};
// Indexed by the second nibble: 0xF7 has kq_extsize[7] = 20 bytes. The last entry of the table
// above is not used as a size, because nibble 0xF leads here.
constexpr int kq_extsize[16] = {4, 4, 1, 1, 4, 4, 12, 20, 8, 8, 2, 2, 3, 3, 3, 3};

struct kq_tblockcode {
    int code; // 0x0 to 0xE or 0xF0 to 0xFF
    size_t data; // offset of its data in the stream
};

// The blocks of a stream in decoding order, read as the decoder reads it.
inline std::vector<kq_tblockcode> blockcodes(const bytes &s, int nbblock)
{
    std::vector<kq_tblockcode> out;
    // The first byte is a code byte, so data can start at 1 at the earliest; at() throws on an
    // empty stream.
    size_t p = 1;
    uint8_t code = s.at(0);
    int left = 2;
    // High nibble first. The next code byte is fetched only when both nibbles are spent, so it
    // lies behind the data of the block before: in 0F 12 34 60 the escape F ends byte 0 and its 6
    // starts byte 3.
    auto nibble = [&]() {
        if (left == 0) {
            code = s.at(p++);
            left = 2;
        }
        left--;
        return left == 1 ? code >> 4 : code & 15;
    };
    for (int b = 0; b < nbblock; b++) {
        int c = nibble();
        int size;
        if (c == 0xF) {
            int x = nibble();
            c = 0xF0 | x;
            size = kq_extsize[x];
        } else {
            size = kq_datasize[c];
        }
        out.push_back({c, p});
        p += static_cast<size_t>(size);
    }
    EXPECT_EQ(p, s.size()) << "the stream ends after the last block's data";
    return out;
}

inline pixels noise(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    pixels p(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (uint16_t &v : p)
        v = static_cast<uint16_t>(rng());
    return p;
}

// Channels are masked, not limited: red 256 would become 0, so callers keep values within 0 to
// 255. rgb(100, 150, 200) is 0x64B9.
inline uint16_t rgb(int r, int g, int b)
{
    return static_cast<uint16_t>((r & 0xF8) << 8 | (g & 0xFC) << 3 | (b & 0xFF) >> 3);
}

struct kq_tpicturecase {
    const char *name;
    int w;
    int h;
    pixels current;
    pixels reference;
};

inline pixels scene(int w, int h, uint32_t seed)
{
    // Sky, a sun, hills and textured ground with a little sensor noise.
    std::mt19937 rng(seed);
    pixels p(static_cast<size_t>(w * h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int r, g, b;
            int hill = h / 2 + static_cast<int>(6.0 * std::sin(x * 0.15));
            int dx = x - w * 3 / 4, dy = y - h / 5;
            // The sun, tested first, covers whatever sky or hill lies behind it.
            if (dx * dx + dy * dy < 36) {
                r = 250, g = 230, b = 120;
            } else if (y < hill) {
                r = 90 + y * 2, g = 140 + y, b = 230 - y;
            } else {
                r = 60 + (x * 7 + y * 3) % 40, g = 120 + (x ^ y) % 50, b = 40 + y % 17;
            }
            int n = static_cast<int>(rng() % 9) - 4;
            p[static_cast<size_t>(y * w + x)] = rgb(std::clamp(r + n, 0, 255), std::clamp(g + n, 0, 255),
                                                    std::clamp(b + n, 0, 255));
        }
    return p;
}

inline pixels text(int w, int h)
{
    // Dark strokes of glyph-like cells on a light page.
    pixels p(static_cast<size_t>(w * h), rgb(240, 240, 230));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Column 5 and rows 0, 1 and 9 of each 6 x 10 cell stay blank. The cell's number picks
            // the strokes: glyph 7 has column 2, row 2 and, as bit 2 is set, the diagonal.
            int cx = x % 6, cy = y % 10, glyph = (x / 6) * 7 + (y / 10) * 3;
            bool ink = cy >= 2 && cy < 9 && cx < 5 &&
                       ((cx == glyph % 5) || (cy == 2 + glyph % 7) || ((glyph & 4) != 0 && cx == cy - 3));
            if (ink)
                p[static_cast<size_t>(y * w + x)] = rgb(20, 20, 60);
        }
    return p;
}

inline pixels gradient(int w, int h)
{
    pixels p(static_cast<size_t>(w * h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            p[static_cast<size_t>(y * w + x)] = rgb(x * 255 / w, y * 255 / h, (x + y) * 127 / (w + h));
    return p;
}

inline pixels shifted(const pixels &p, int w, int h, int dx, int dy)
{
    pixels s(p.size());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            s[static_cast<size_t>(y * w + x)] =
                p[static_cast<size_t>(std::clamp(y + dy, 0, h - 1) * w + std::clamp(x + dx, 0, w - 1))];
    return s;
}

inline std::vector<kq_tpicturecase> picturecases()
{
    const int w = 48, h = 40;
    std::vector<kq_tpicturecase> t;
    t.push_back({"flat", w, h, pixels(w * h, rgb(100, 150, 200)), pixels(w * h, 0)});
    t.push_back({"gradient", w, h, gradient(w, h), pixels(w * h, 0)});
    t.push_back({"noise", w, h, noise(w, h, 21), pixels(w * h, 0)});
    t.push_back({"text", w, h, text(w, h), pixels(w * h, 0)});
    t.push_back({"scene", w, h, scene(w, h, 4), pixels(w * h, 0)});
    pixels s = scene(w, h, 9);
    // Current at (x, y) is s at (x + 2, y - 1), so away from the border the vector (2, -1) copies
    // it exactly.
    t.push_back({"scene moved", w, h, shifted(s, w, h, 2, -1), s});
    pixels brighter = s;
    for (uint16_t &v : brighter) {
        int r = (v >> 8) & 0xF8, g = (v >> 3) & 0xFC, b = (v << 3) & 0xF8;
        v = rgb(std::min(255, r + 24), std::min(255, g + 24), std::min(255, b + 24));
    }
    t.push_back({"scene brighter", w, h, brighter, s});
    pixels tiled = text(w, h);
    // Six pixels are one text cell, so from x = 6 on current equals the reference at vector (-6,
    // 0).
    t.push_back({"text repeated", w, h, tiled, shifted(tiled, w, h, 6, 0)});
    return t;
}

} // namespace kq_crunchpictures

#endif
