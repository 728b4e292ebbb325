// New sizes in place (nearest neighbour, canvas, box and linear rescale)
// and the generated light and environment textures.
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kq_bitmap.h"
#include "kq_math.h"
#include "kq_mem.h"

namespace {

// Rescales bitmaps in place in three ways and builds 512 x 512 grey textures from a distance
// function. The resizers share one path: refuse bad or unchanged sizes, unpack the picture, then
// compute into separate memory before the old pixels are given up, so an early return leaves the
// old size standing. The nearest neighbour and canvas versions copy raw pixels and swap the buffer
// themselves. The quality version works on unpacked channel values and goes through a temporary
// 32-bit bitmap. The texture makers differ only in the function that maps distance to brightness.
constexpr char kq_bitmapresize_source[] = "kq_bitmapresize";
constexpr int kq_bitmapresize_textureside = 512;
constexpr int kq_bitmapresize_centre = 256;
// Interpolation weights below this take the left pixel as it is.
constexpr float kq_bitmapresize_minweight = 0.00390625f;

// Unpacked, with every pixel the size promises.
bool kq_bitmapresize_ready(kq_tbitmap *b)
{
    // Unpacking has to come first, because the check and the callers' direct reads of the picture
    // need plain pixels.
    kq_bitmap_decrunch(b);
    return kq_bitmap_isaddressable(b);
}

// Frees the old pixels and takes ownership of the new ones, so callers must have finished reading
// the old picture. Size, width and height change together with the buffer they describe.
void kq_bitmapresize_replace(kq_tbitmap *b, uint8_t *picture, int size, int sizex, int sizey)
{
    kq_mem_deallocdebug(b->picture, kq_bitmapresize_source, __LINE__);
    b->picture = picture;
    b->size = size;
    b->sizex = sizex;
    b->sizey = sizey;
}

// A zero-filled picture of the new size, null when it cannot be held.
uint8_t *kq_bitmapresize_newpicture(const kq_tbitmap *b, int sizex, int sizey, int *size)
{
    int64_t n = kq_bitmap_calculatepixelsize(sizex, sizey, b->bitpixel);
    // The bitmap stores its byte size in an int, so the 64-bit result is range-checked before it
    // is narrowed. The caller's size is not written when this test fails.
    if (n <= 0 || n > INT32_MAX)
        return nullptr;
    *size = static_cast<int>(n);
    return static_cast<uint8_t *>(kq_mem_clearallocdebug(*size, kq_bitmapresize_source, __LINE__));
}

// One pixel as alpha, red, green and blue. Ints leave room for the box sums and for the signed
// differences of the linear case.
struct kq_tresizepixel {
    int v[4];
};

// One direction of the quality rescale over lines of n pixels: each output
// pixel from `from` pixels at a stride, into `to` pixels.
void kq_bitmapresize_line(const kq_tresizepixel *in, int from, int stride, kq_tresizepixel *out, int to,
                          int outstride)
{
    const float ratio = static_cast<float>(from) / static_cast<float>(to);
    auto at = [&](int i) -> const kq_tresizepixel & {
        // The index is held at the last pixel, so the right-hand neighbour of the final pixel is
        // that pixel itself.
        return in[static_cast<int64_t>(i < from ? i : from - 1) * stride];
    };
    for (int c = 0; c < to; c++) {
        kq_tresizepixel &o = out[static_cast<int64_t>(c) * outstride];
        // Shrinking averages a run of source pixels, with neighbouring runs meeting end to end.
        // From 10 to 4 the ratio is 2.5 and the runs are 0-1, 2-4, 5-6 and 7-9.
        if (to < from) {
            int s = static_cast<int>(static_cast<float>(c) * ratio);
            int e = static_cast<int>(static_cast<float>(c + 1) * ratio) - 1;
            int k = e - s + 1;
            // Every output pixel needs at least one source pixel, otherwise its sum would stay 0.
            if (k <= 0)
                k = 1;
            for (int ch = 0; ch < 4; ch++) {
                int sum = 0;
                for (int i = 0; i < k; i++)
                    sum += at(s + i).v[ch];
                o.v[ch] = k > 1 ? sum / k : sum;
            }
        } else {
            // Enlarging blends the two source pixels around the mapped position. The values 10 and
            // 20 stretched to four pixels sit at 0, 0.5, 1 and 1.5 and give 10, 15, 20, 20, the
            // last one repeating because of the clamp in at().
            float p = static_cast<float>(c) * ratio;
            int i = static_cast<int>(p);
            float f = p - static_cast<float>(i);
            const kq_tresizepixel &p0 = at(i);
            const kq_tresizepixel &p1 = at(i + 1);
            for (int ch = 0; ch < 4; ch++)
                o.v[ch] = f >= kq_bitmapresize_minweight
                              ? static_cast<int>(static_cast<float>(p1.v[ch] - p0.v[ch]) * f +
                                                 static_cast<float>(p0.v[ch]))
                              : p0.v[ch];
        }
    }
}

// A 512 x 512 grey picture from the distance of each pixel to the centre.
template <typename F> kq_tbitmap *kq_bitmapresize_radial(const char *name, F value)
{
    kq_tbitmap *b = kq_bitmap_create(name, kq_bitmapresize_textureside, kq_bitmapresize_textureside, 24);
    if (b == nullptr)
        return nullptr;
    for (int y = 0; y < kq_bitmapresize_textureside; y++)
        for (int x = 0; x < kq_bitmapresize_textureside; x++) {
            // Pixel (256, 256) has distance 0. The centre is therefore half a pixel off the true
            // middle: the left edge is 256 away, the right edge 255 and the corner (0, 0) about
            // 362.
            float d = kq_math_getvectorsize(static_cast<float>(kq_bitmapresize_centre - x),
                                            static_cast<float>(kq_bitmapresize_centre - y), 0.0f);
            int v = value(d);
            kq_bitmap_setpixel(b, x, y, 255, v, v, v);
        }
    return b;
}

int kq_bitmapresize_clamp(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The disc with its cosine rim, 0 to 255.
int kq_bitmapresize_envmap(float d)
{
    // Inside the circle the angle is 8 units per pixel, so a distance of 100 gives 800. Beyond it
    // the angle is fixed, which gives the whole outside one value.
    int angle = d > static_cast<float>(kq_bitmapresize_centre)
                    ? kq_math_nbangle / 4
                    : static_cast<int>(d * 2048.0f * 0.00390625f);
    // Scaling by 320 and clamping makes the flat disc: the value stays at 255 while the cosine is
    // at least 255 / 320, about 0.797, and falls off after that.
    return kq_bitmapresize_clamp(static_cast<int>(kq_math_getfcos(angle) * 320.0f));
}

} // namespace

// Returns the pointer it was given on success and failure alike, so a caller that must know
// whether it worked has to look at the size afterwards.
kq_tbitmap *kq_bitmap_fastchangesize(kq_tbitmap *bitmap, int sizex, int sizey)
{
    if (bitmap == nullptr || sizex <= 0 || sizey <= 0 || (sizex == bitmap->sizex && sizey == bitmap->sizey))
        return bitmap;
    if (!kq_bitmapresize_ready(bitmap))
        return bitmap;
    int size;
    uint8_t *picture = kq_bitmapresize_newpicture(bitmap, sizex, sizey, &size);
    if (picture == nullptr)
        return bitmap;
    const int bytes = kq_bitmap_getbytepixel(bitmap->bitpixel);
    // Source steps are in 1/256 pixel and rounded down, so the index cannot pass the last source
    // pixel. From 100 to 30 the step is 853, and x = 29 reads pixel 24737 >> 8 = 96.
    const int64_t sx = static_cast<int64_t>(bitmap->sizex) * 256 / sizex;
    const int64_t sy = static_cast<int64_t>(bitmap->sizey) * 256 / sizey;
    for (int y = 0; y < sizey; y++) {
        const uint8_t *row = bitmap->picture + ((y * sy) >> 8) * bitmap->sizex * bytes;
        uint8_t *out = picture + static_cast<int64_t>(y) * sizex * bytes;
        for (int x = 0; x < sizex; x++)
            std::memcpy(out + static_cast<int64_t>(x) * bytes, row + ((x * sx) >> 8) * bytes,
                        static_cast<size_t>(bytes));
    }
    kq_bitmapresize_replace(bitmap, picture, size, sizex, sizey);
    return bitmap;
}

// Changes the canvas without scaling. The top left part common to both sizes is kept, the rest is
// cut off, and added area stays zero from the cleared allocation.
void kq_bitmap_setsize(kq_tbitmap *bitmap, int sizex, int sizey)
{
    if (bitmap == nullptr || sizex <= 0 || sizey <= 0 || (sizex == bitmap->sizex && sizey == bitmap->sizey))
        return;
    if (!kq_bitmapresize_ready(bitmap))
        return;
    int size;
    uint8_t *picture = kq_bitmapresize_newpicture(bitmap, sizex, sizey, &size);
    if (picture == nullptr)
        return;
    const int bytes = kq_bitmap_getbytepixel(bitmap->bitpixel);
    const int w = sizex < bitmap->sizex ? sizex : bitmap->sizex;
    const int h = sizey < bitmap->sizey ? sizey : bitmap->sizey;
    // Rows are copied one by one because the two pictures have different row lengths. From 4 x 4
    // to 6 x 2, two rows of 4 pixels are copied, each followed by 2 zero pixels.
    for (int y = 0; y < h; y++)
        std::memcpy(picture + static_cast<int64_t>(y) * sizex * bytes,
                    bitmap->picture + static_cast<int64_t>(y) * bitmap->sizex * bytes,
                    static_cast<size_t>(w) * bytes);
    kq_bitmapresize_replace(bitmap, picture, size, sizex, sizey);
}

// Horizontal pass, then vertical, each box or linear, on 32-bit channel
// values; the result comes back in the picture's own format.
void kq_bitmap_changesize(kq_tbitmap *bitmap, int sizex, int sizey)
{
    if (bitmap == nullptr || sizex <= 0 || sizey <= 0 || (sizex == bitmap->sizex && sizey == bitmap->sizey))
        return;
    // A picture whose pixels cannot be read keeps its data.
    if (!kq_bitmapresize_ready(bitmap))
        return;
    const int w0 = bitmap->sizex, h0 = bitmap->sizey;
    kq_tbitmap *result = kq_bitmap_create(bitmap->name, sizex, sizey, 32);
    // Both intermediate grids are limited to sizes a 32-bit picture could hold in an int, before
    // the vectors are sized from them.
    if (result == nullptr || kq_bitmap_calculatepixelsize(sizex, h0, 32) > INT32_MAX ||
        kq_bitmap_calculatepixelsize(w0, h0, 32) > INT32_MAX) {
        kq_bitmap_free(result);
        return;
    }
    std::vector<kq_tresizepixel> in(static_cast<size_t>(w0) * static_cast<size_t>(h0));
    for (int y = 0; y < h0; y++)
        for (int x = 0; x < w0; x++) {
            kq_tresizepixel &p = in[static_cast<size_t>(y) * static_cast<size_t>(w0) + x];
            p = {{0, 0, 0, 0}};
            kq_bitmap_getpixel(bitmap, x, y, &p.v[0], &p.v[1], &p.v[2], &p.v[3]);
        }
    std::vector<kq_tresizepixel> across;
    // Points at the newest grid, so a direction that does not change costs no pass and the next
    // step reads from the right place.
    const std::vector<kq_tresizepixel> *t = &in;
    if (sizex != w0) {
        across.resize(static_cast<size_t>(sizex) * static_cast<size_t>(h0));
        for (int y = 0; y < h0; y++)
            kq_bitmapresize_line(&in[static_cast<size_t>(y) * w0], w0, 1, &across[static_cast<size_t>(y) * sizex],
                                 sizex, 1);
        t = &across;
    }
    std::vector<kq_tresizepixel> down;
    if (sizey != h0) {
        down.resize(static_cast<size_t>(sizex) * static_cast<size_t>(sizey));
        // Columns are lines with a stride of sizex. That also holds when the horizontal pass was
        // skipped, since the width is then the same.
        for (int x = 0; x < sizex; x++)
            kq_bitmapresize_line(&(*t)[static_cast<size_t>(x)], h0, sizex, &down[static_cast<size_t>(x)], sizey,
                                 sizex);
        t = &down;
    }
    for (int y = 0; y < sizey; y++)
        for (int x = 0; x < sizex; x++) {
            const kq_tresizepixel &p = (*t)[static_cast<size_t>(y) * sizex + x];
            kq_bitmap_setpixel(result, x, y, p.v[0], p.v[1], p.v[2], p.v[3]);
        }
    // Converted before the merge, while the bitmap still tells its own depth.
    kq_bitmap_convert(result, bitmap->bitpixel);
    kq_bitmap_merge(bitmap, result);
    kq_bitmap_free(result);
}

kq_tbitmap *kq_bitmap_createlightmaptexture()
{
    return kq_bitmapresize_radial("lightmap", [](float d) {
        if (d > static_cast<float>(kq_bitmapresize_centre))
            return 0;
        float c = static_cast<float>(kq_bitmapresize_centre) - d;
        float q = c / 127.0f;
        float q2 = q * q;
        float q4 = q2 * q2;
        // The eighth power makes a bright core over a faint linear slope. Distance 0 gives about
        // 336, clamped to 255; distance 129 gives 1 + 31.75, so 32; distance 192 gives 16.
        return kq_bitmapresize_clamp(static_cast<int>(q4 * q4 + c * 0.25f));
    });
}

kq_tbitmap *kq_bitmap_createenvmaptexture()
{
    return kq_bitmapresize_radial("envmap", kq_bitmapresize_envmap);
}

kq_tbitmap *kq_bitmap_createsubmaptexture()
{
    // The inverse of the environment disc: 0 where that one is 255.
    return kq_bitmapresize_radial("envmap", [](float d) { return 255 - kq_bitmapresize_envmap(d); });
}

kq_tbitmap *kq_bitmap_createmulmaptexture()
{
    // The environment disc at half brightness, so at most 127.
    return kq_bitmapresize_radial("envmap", [](float d) { return kq_bitmapresize_envmap(d) >> 1; });
}
