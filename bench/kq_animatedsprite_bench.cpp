// Playback of 256 x 256 sprites of 8 frames, one frame decoded per call of
// manage: mode 1 (the 565 frame codec against frame 0, from a 24-bit
// picture) and mode 5 (wavelet frames, from a 32-bit picture with alpha).
// Peers in the same run: memcpy of the decoded frame and zlib's inflate of
// the raw frame (deflated at level 6), for 16 and 32 bits per pixel.
// Counters report frames per second.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kq_animatedsprite.h"
#include "kq_bitmap.h"
#include "kq_lowmem.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"

namespace {

constexpr int side = 256;
constexpr int nbframe = 8;
constexpr int freq = 40;

void setup()
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(160u << 20);
    kq_scratchbuffer_install();
}

void finish()
{
    kq_scratchbuffer_uninstall();
    kq_lowmem_reset();
}

int clamp(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// A disc moving over a gradient with a little noise; alpha a ramp and the
// disc opaque.
kq_tbitmap *picture(int bits, int f)
{
    kq_tbitmap *b = kq_bitmap_create("bench", side, side, bits);
    uint32_t seed = 11 + f;
    const int cx = 64 + f * 16, cy = 128;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) % 9) - 4;
            const bool disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) < 40 * 40;
            if (disc)
                kq_bitmap_setpixel(b, x, y, 255, 240, 200, clamp(40 + noise));
            else
                kq_bitmap_setpixel(b, x, y, clamp(32 + x * 7 / 8), clamp(x + noise), clamp(y + noise),
                                   clamp(128 + (x - y) / 2));
        }
    return b;
}

kq_tanimatedsprite *sprite(int mode)
{
    kq_tanimatedsprite *s = kq_animatedsprite_new();
    for (int f = 0; f < nbframe; f++)
        kq_animatedsprite_insertbitmap(s, picture(mode == 5 ? 32 : 24, f), mode, 4);
    kq_animatedsprite_setfreq(s, freq);
    return s;
}

// Frame 1 of the sprite as decoded, in bytes.
std::vector<uint8_t> decodedframe(int mode)
{
    kq_tanimatedsprite *s = sprite(mode);
    kq_animatedsprite_setcurrentindex(s, 1);
    kq_tbitmap *b = kq_animatedsprite_getcurrentbitmap(s);
    std::vector<uint8_t> out(b->picture, b->picture + b->size);
    kq_animatedsprite_free(s);
    return out;
}

void rate(benchmark::State &state)
{
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_manage(benchmark::State &state)
{
    setup();
    const int mode = static_cast<int>(state.range(0));
    kq_tanimatedsprite *s = sprite(mode);
    kq_sys_forcetimer(freq);
    for (auto _ : state) {
        kq_animatedsprite_manage(s);
        benchmark::DoNotOptimize(kq_animatedsprite_getcurrentbitmap(s));
    }
    kq_sys_forcetimer(0);
    rate(state);
    kq_animatedsprite_free(s);
    finish();
}

void BM_memcpy(benchmark::State &state)
{
    setup();
    std::vector<uint8_t> frame = decodedframe(static_cast<int>(state.range(0)));
    std::vector<uint8_t> to(frame.size());
    for (auto _ : state) {
        std::memcpy(to.data(), frame.data(), frame.size());
        benchmark::ClobberMemory();
    }
    rate(state);
    finish();
}

void BM_inflate(benchmark::State &state)
{
    setup();
    std::vector<uint8_t> frame = decodedframe(static_cast<int>(state.range(0)));
    uLongf packedsize = compressBound(frame.size());
    std::vector<uint8_t> packed(packedsize);
    compress2(packed.data(), &packedsize, frame.data(), frame.size(), 6);
    std::vector<uint8_t> to(frame.size());
    for (auto _ : state) {
        uLongf n = to.size();
        uncompress(to.data(), &n, packed.data(), packedsize);
        benchmark::DoNotOptimize(to.data());
    }
    rate(state);
    state.counters["packed"] = static_cast<double>(packedsize);
    finish();
}

} // namespace

BENCHMARK(BM_manage)->Arg(1)->Arg(5)->ArgName("mode")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_memcpy)->Arg(1)->Arg(5)->ArgName("mode")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_inflate)->Arg(1)->Arg(5)->ArgName("mode")->Unit(benchmark::kMicrosecond);
