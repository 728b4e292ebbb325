// Whole-picture measures and filters. Every pixel goes through getpixel and
// setpixel, so each works on every format; those that need the input as it
// was read it from a copy.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_math.h"

namespace {

struct kq_tfilterpixel {
    int v[4]; // a, r, g, b
};

bool kq_bitmapfilter_empty(const kq_tbitmap *b)
{
    return b->sizex <= 0 || b->sizey <= 0;
}

kq_tfilterpixel kq_bitmapfilter_get(kq_tbitmap *b, int x, int y)
{
    // kq_bitmap_getpixel leaves its outputs alone when it cannot read, so an unreadable picture
    // counts as all zero.
    kq_tfilterpixel p{{0, 0, 0, 0}};
    kq_bitmap_getpixel(b, x, y, &p.v[0], &p.v[1], &p.v[2], &p.v[3]);
    return p;
}

void kq_bitmapfilter_set(kq_tbitmap *b, int x, int y, const kq_tfilterpixel &p)
{
    kq_bitmap_setpixel(b, x, y, p.v[0], p.v[1], p.v[2], p.v[3]);
}

// Every pixel in row-major order.
std::vector<kq_tfilterpixel> kq_bitmapfilter_read(kq_tbitmap *b)
{
    std::vector<kq_tfilterpixel> out;
    // Must come before the reserve: a negative side cast to size_t would ask for an enormous
    // block.
    if (kq_bitmapfilter_empty(b))
        return out;
    out.reserve(static_cast<size_t>(b->sizex) * static_cast<size_t>(b->sizey));
    for (int y = 0; y < b->sizey; y++)
        for (int x = 0; x < b->sizex; x++)
            out.push_back(kq_bitmapfilter_get(b, x, y));
    return out;
}

int kq_bitmapfilter_clamp(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Grey (255, v, v, v) from a copy's pixel, in 24 bits, then back to the
// picture's own format.
template <typename F> void kq_bitmapfilter_grey(kq_tbitmap *b, F value)
{
    if (b == nullptr)
        return;
    int bits = b->bitpixel;
    // The copy is taken before the conversion, so value sees the colours in their first format
    // while the greys are written to b.
    kq_tbitmap *copy = kq_bitmap_copy(b);
    // In 24 bits each grey is stored as its own bytes and does not depend on the old palette.
    kq_bitmap_convert(b, 24);
    for (int y = 0; y < b->sizey; y++)
        for (int x = 0; x < b->sizex; x++) {
            int v = value(copy, x, y);
            kq_bitmap_setpixel(b, x, y, 255, v, v, v);
        }
    kq_bitmap_free(copy);
    kq_bitmap_convert(b, bits);
}

int kq_bitmapfilter_emboss(kq_tbitmap *copy, int x, int y)
{
    kq_tfilterpixel p = kq_bitmapfilter_get(copy, x, y);
    // The mean of the three colours, halved, lies between 0 and 127: white gives 255 >> 1 = 127.
    return ((p.v[1] + p.v[2] + p.v[3]) / 3) >> 1;
}

int kq_bitmapfilter_normalheight(int blue)
{
    // Blue up to 192 is height 0, 224 gives 128 and 255 gives 252, so the result also fits a
    // palette index.
    return kq_bitmapfilter_clamp((blue - 192) * 4);
}

// A weighted sum over points of the unchanged copy, edges repeated, each
// channel rounded by half the divisor and capped at 255.
struct kq_tfiltertap {
    int dx, dy, weight;
};

template <size_t N>
void kq_bitmapfilter_kernel(kq_tbitmap *b, const kq_tfiltertap (&taps)[N], int divisor)
{
    if (b == nullptr)
        return;
    kq_bitmap_decrunch(b);
    kq_tbitmap *copy = kq_bitmap_copy(b);
    // All input is read before the first write, since a pixel's neighbours would otherwise already
    // be smoothed. The copy can go as soon as the vector is filled.
    std::vector<kq_tfilterpixel> in = kq_bitmapfilter_read(copy);
    kq_bitmap_free(copy);
    if (in.empty())
        return;
    const int w = b->sizex, h = b->sizey;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int s[4] = {0, 0, 0, 0};
            for (const auto &t : taps) {
                // At x = 0 a tap with dx = -2 reads column 0 again, so the weights still add up to
                // the divisor at the edges.
                int px = std::clamp(x + t.dx, 0, w - 1);
                int py = std::clamp(y + t.dy, 0, h - 1);
                const kq_tfilterpixel &p = in[static_cast<size_t>(py) * static_cast<size_t>(w) + px];
                for (int c = 0; c < 4; c++)
                    s[c] += t.weight * p.v[c];
            }
            kq_tfilterpixel out;
            for (int c = 0; c < 4; c++) {
                int v = s[c];
                // Exactly half rounds down. With divisor 16, a sum of 2056 gives 128 and 2057
                // gives 129.
                if (v % divisor > divisor / 2)
                    v += divisor;
                v /= divisor;
                out.v[c] = v >= 256 ? 255 : v;
            }
            kq_bitmapfilter_set(b, x, y, out);
        }
}

// The centre weighs 8 and the eight neighbours 1 each, 16 together. That is the divisor
// kq_bitmap_smooth passes, so flat areas keep their value; change both together.
constexpr kq_tfiltertap kq_bitmapfilter_smooth3[] = {
    {0, 0, 8},  {-1, -1, 1}, {0, -1, 1}, {1, -1, 1}, {-1, 0, 1},
    {1, 0, 1},  {-1, 1, 1},  {0, 1, 1},  {1, 1, 1},
};

// The centre weighs 2, and the eight neighbours, four points two steps along the axes and four
// outer corners weigh 1 each. The sum is 18, the divisor in kq_bitmap_smoothmore.
constexpr kq_tfiltertap kq_bitmapfilter_smooth5[] = {
    {0, 0, 2},   {-1, -1, 1}, {0, -1, 1}, {1, -1, 1},  {-1, 0, 1}, {1, 0, 1},  {-1, 1, 1},
    {0, 1, 1},   {1, 1, 1},   {-2, 0, 1}, {2, 0, 1},   {0, -2, 1}, {0, 2, 1},  {-2, -2, 1},
    {2, -2, 1},  {-2, 2, 1},  {2, 2, 1},
};

} // namespace

void kq_bitmap_getaveragecolor(kq_tbitmap *bitmap, int *a, int *r, int *g, int *b)
{
    int64_t sum[4] = {0, 0, 0, 0};
    int64_t n = 0;
    if (bitmap != nullptr && !kq_bitmapfilter_empty(bitmap)) {
        // 64-bit sums: 32 bits overflow from about 8.4 million white pixels.
        for (int y = bitmap->sizey - 1; y >= 0; y--)
            for (int x = bitmap->sizex - 1; x >= 0; x--) {
                kq_tfilterpixel p = kq_bitmapfilter_get(bitmap, x, y);
                for (int c = 0; c < 4; c++)
                    sum[c] += p.v[c];
            }
        n = static_cast<int64_t>(bitmap->sizex) * bitmap->sizey;
    }
    int *out[4] = {a, r, g, b};
    // Null outputs are skipped. A null or empty picture leaves n at 0 and gives 0 for each channel
    // instead of dividing by zero.
    for (int c = 0; c < 4; c++)
        if (out[c] != nullptr)
            *out[c] = n > 0 ? static_cast<int>(sum[c] / n) : 0;
}

// The count of first occurrences equals the number of distinct colours.
int kq_bitmap_getnbcolor(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr)
        return 0;
    std::vector<kq_tfilterpixel> pixels = kq_bitmapfilter_read(bitmap);
    std::vector<uint32_t> colours;
    colours.reserve(pixels.size());
    // Alpha is part of the key, so equal colours with different alpha count separately. It is made
    // unsigned before the shift by 24, where 255 would overflow an int.
    for (const auto &p : pixels)
        colours.push_back((static_cast<uint32_t>(p.v[0] & 255) << 24) | ((p.v[1] & 255) << 16) |
                          ((p.v[2] & 255) << 8) | (p.v[3] & 255));
    // Sorting is needed because std::unique drops only neighbouring duplicates.
    std::sort(colours.begin(), colours.end());
    return static_cast<int>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

int kq_bitmap_isalphabinary(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr)
        return 0;
    int64_t low = 0, middle = 0, high = 0;
    for (int y = 0; y < bitmap->sizey; y++)
        for (int x = 0; x < bitmap->sizex; x++) {
            int a = kq_bitmapfilter_get(bitmap, x, y).v[0];
            if (a < 16)
                low++;
            else if (a < 240)
                middle++;
            else
                high++;
        }
    // The root takes an int, so larger counts are capped first.
    auto root = [](int64_t v) { return kq_math_isqrt(static_cast<int>(std::min<int64_t>(v, INT32_MAX))); };
    // Comparing roots with a shift of 4 allows roughly one middle pixel in 256. In a picture of
    // 65536 pixels, 224 middle values pass and 225 do not. With fewer than 256 clear or solid
    // pixels the right side is 0, so the answer is 0 even without any middle values.
    return root(middle) < (root(low + high) >> 4) ? 1 : 0;
}

void kq_bitmap_converttoyuv(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr)
        return;
    kq_bitmap_convert(bitmap, 32);
    for (int y = 0; y < bitmap->sizey; y++)
        for (int x = 0; x < bitmap->sizex; x++) {
            kq_tfilterpixel p = kq_bitmapfilter_get(bitmap, x, y);
            int Y, u, v;
            kq_bitmap_pixelconvertrgbtoyuv(p.v[1], p.v[2], p.v[3], &Y, &u, &v);
            // Stored with u in red, Y in green and v in blue; alpha is kept.
            // kq_bitmap_convertfromyuv reads the channels back in this order, so the two must
            // change together.
            kq_bitmap_setpixel(bitmap, x, y, p.v[0], u, Y, v);
        }
}

void kq_bitmap_convertfromyuv(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr)
        return;
    kq_bitmap_convert(bitmap, 32);
    for (int y = 0; y < bitmap->sizey; y++)
        for (int x = 0; x < bitmap->sizex; x++) {
            kq_tfilterpixel p = kq_bitmapfilter_get(bitmap, x, y);
            int r, g, b;
            // Y comes from green, u from red and v from blue, as kq_bitmap_converttoyuv stored
            // them.
            kq_bitmap_pixelconvertyuvtorgb(p.v[2], p.v[1], p.v[3], &r, &g, &b);
            kq_bitmap_setpixel(bitmap, x, y, p.v[0], r, g, b);
        }
}

namespace {

// right: (x, y) of the W x H copy goes to (H - 1 - y, x); left: (y, W - 1 - x).
void kq_bitmapfilter_turn(kq_tbitmap *b, bool right)
{
    if (b == nullptr)
        return;
    // Sizes swapped over pixels that cannot be written would spoil the picture.
    kq_bitmap_decrunch(b);
    if (!kq_bitmap_isaddressable(b))
        return;
    // The copy keeps the old sizes and is the source, since b is overwritten in another row
    // length. The pixel count stays w * h, so the same block is used again.
    kq_tbitmap *copy = kq_bitmap_copy(b);
    const int w = b->sizex, h = b->sizey;
    b->sizex = h;
    b->sizey = w;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            kq_tfilterpixel p = kq_bitmapfilter_get(copy, x, y);
            // For a 3 x 2 picture turned right, (0, 0) goes to (1, 0) and (2, 1) goes to (0, 2).
            if (right)
                kq_bitmapfilter_set(b, h - 1 - y, x, p);
            else
                kq_bitmapfilter_set(b, y, w - 1 - x, p);
        }
    kq_bitmap_free(copy);
}

} // namespace

void kq_bitmap_rotateright(kq_tbitmap *bitmap)
{
    kq_bitmapfilter_turn(bitmap, true);
}

void kq_bitmap_rotateleft(kq_tbitmap *bitmap)
{
    kq_bitmapfilter_turn(bitmap, false);
}

void kq_bitmap_heighttoembossbumpmap1(kq_tbitmap *bitmap)
{
    // Inverts the halved grey, so black becomes 127 and white 0; the second version leaves it
    // uninverted.
    kq_bitmapfilter_grey(bitmap,
                         [](kq_tbitmap *copy, int x, int y) { return 127 - kq_bitmapfilter_emboss(copy, x, y); });
}

void kq_bitmap_heighttoembossbumpmap2(kq_tbitmap *bitmap)
{
    kq_bitmapfilter_grey(bitmap, kq_bitmapfilter_emboss);
}

void kq_bitmap_heighttonormalmap(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr)
        return;
    int bits = bitmap->bitpixel;
    kq_tbitmap *copy = kq_bitmap_copy(bitmap);
    kq_bitmap_convert(bitmap, 24);
    auto height = [&](int x, int y) {
        kq_tfilterpixel p = kq_bitmapfilter_get(copy, x, y);
        // The height is the length of the colour vector, not its mean: white gives 441, so slopes
        // can go far beyond a byte.
        int n = p.v[1] * p.v[1] + p.v[2] * p.v[2] + p.v[3] * p.v[3];
        return static_cast<int>(kq_driver_sqrt(static_cast<float>(n)));
    };
    for (int y = 0; y < bitmap->sizey; y++)
        for (int x = 0; x < bitmap->sizex; x++) {
            int h = height(x, y);
            // Slopes are taken to the right and lower neighbours. Past the last column or row
            // kq_bitmap_getpixel repeats the edge, so the slope there is 0.
            int dx = height(x + 1, y) - h;
            int dy = height(x, y + 1) - h;
            // Flat ground gives (127, 127, 255). With dx = 100 and dy = 0, z is 70 and the pixel
            // is (227, 127, 185).
            int z = static_cast<int>(kq_driver_sqrt(static_cast<float>(dx * dx + dy * dy)) / 1.42f);
            // Steep slopes are clamped rather than wrapped by the 24-bit store.
            kq_bitmap_setpixel(bitmap, x, y, 255, kq_bitmapfilter_clamp(dx + 127), kq_bitmapfilter_clamp(dy + 127),
                               kq_bitmapfilter_clamp(255 - z));
        }
    kq_bitmap_free(copy);
    kq_bitmap_convert(bitmap, bits);
}

void kq_bitmap_normaltoheightmap(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr)
        return;
    if (bitmap->bitpixel != 8) {
        kq_bitmapfilter_grey(bitmap, [](kq_tbitmap *copy, int x, int y) {
            return kq_bitmapfilter_normalheight(kq_bitmapfilter_get(copy, x, y).v[3]);
        });
        return;
    }
    // Eight bits keep their format: a grey ramp and the heights as indices.
    kq_bitmap_decrunch(bitmap);
    if (!kq_bitmap_isaddressable(bitmap))
        return;
    // The copy must be taken before the palette is replaced, because the blue values are looked up
    // through the old colours.
    kq_tbitmap *copy = kq_bitmap_copy(bitmap);
    for (int i = 0; i < kq_bitmap_nbcolor; i++) {
        uint8_t *e = bitmap->palette + i * kq_bitmap_entrysize;
        e[0] = 255;
        e[1] = e[2] = e[3] = static_cast<uint8_t>(i);
    }
    // The entries were written directly, so the update has to follow once all of them are set.
    kq_bitmap_updatepalette(bitmap);
    // The height is written as the index itself, which the new ramp shows as that same grey.
    for (int y = 0; y < bitmap->sizey; y++)
        for (int x = 0; x < bitmap->sizex; x++)
            bitmap->picture[static_cast<int64_t>(y) * bitmap->sizex + x] =
                static_cast<uint8_t>(kq_bitmapfilter_normalheight(kq_bitmapfilter_get(copy, x, y).v[3]));
    kq_bitmap_free(copy);
}

void kq_bitmap_adjustgamma(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr)
        return;
    // Darkens shadows and brightens highlights: values up to 56 become 0, 96 becomes 64, 128
    // becomes 138, and 166 or more become 255. Each pixel depends on itself alone, so no copy is
    // needed.
    auto curve = [](int c) { return kq_bitmapfilter_clamp(c * c / 96 - 32); };
    for (int y = 0; y < bitmap->sizey; y++)
        for (int x = 0; x < bitmap->sizex; x++) {
            kq_tfilterpixel p = kq_bitmapfilter_get(bitmap, x, y);
            kq_bitmap_setpixel(bitmap, x, y, p.v[0], curve(p.v[1]), curve(p.v[2]), curve(p.v[3]));
        }
}

void kq_bitmap_smooth(kq_tbitmap *bitmap)
{
    kq_bitmapfilter_kernel(bitmap, kq_bitmapfilter_smooth3, 16);
}

void kq_bitmap_smoothmore(kq_tbitmap *bitmap)
{
    kq_bitmapfilter_kernel(bitmap, kq_bitmapfilter_smooth5, 18);
}
