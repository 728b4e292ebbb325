// The draw modes: factors, weight, reductions, line clipping and the
// drivers that pick one inner loop per call.
#include "kq_drawmode.h"

#include "kq_driver.h"
#include "kq_math.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Factors and weights: 192 is the largest value kept, 193..255 gain one so
// that 255 means 256.
constexpr int kq_drawmode_keptbelow = 193;
// As a factor this returns a colour unchanged after the shift by 8: 256 * 200 >> 8 is 200, while
// 255 would give 199.
constexpr int kq_drawmode_full = 256;
constexpr int kq_drawmode_alphatestmin = 128;

// Skips 193 itself, so 192 stays 192, 193 becomes 194 and 255 becomes 256.
int kq_drawmode_raise(int v)
{
    return v >= kq_drawmode_keptbelow ? v + 1 : v;
}

} // namespace

int kq_drawmode_normfactor(int f)
{
    if (f < 0)
        return 0;
    if (f > 255)
        return kq_drawmode_full;
    return kq_drawmode_raise(f);
}

int kq_drawmode_clampcolor(int c)
{
    return c < 0 ? 0 : (c > 255 ? 255 : c);
}

// Expects fa already normalised. The product is raised once more so that full alpha reaches full
// weight: 256 * 255 >> 8 is 255, which becomes 256; with fa 128 the result is 127 and stays.
int kq_drawmode_weight(int ca, int fa)
{
    return kq_drawmode_raise(kq_drawmode_wrapmul(fa, ca) >> 8);
}

void kq_drawmode_prepare(kq_tdrawparam *p, int a, int r, int g, int b, int fa, int fr, int fg, int fb, bool clamp)
{
    const int c[4] = {a, r, g, b};
    const int f[4] = {fa, fr, fg, fb};
    for (int ch = 0; ch < 4; ch++) {
        p->c[ch] = clamp ? kq_drawmode_clampcolor(c[ch]) : c[ch];
        p->f[ch] = kq_drawmode_normfactor(f[ch]);
        // Uses the stored colour and factor, so any clamping is already included: factor 128 on
        // colour 200 gives 100.
        p->m[ch] = kq_drawmode_wrapmul(p->f[ch], p->c[ch]) >> 8;
    }
    // Must follow the loop, because it reads the alpha colour and alpha factor the loop has just
    // stored.
    p->k = kq_drawmode_weight(p->c[0], p->f[0]);
}

int kq_drawmode_reduce(int mode, const kq_tdrawparam &p)
{
    // Comes first because the parity test below would also accept a negative odd mode.
    if (mode < 0 || mode >= kq_drawmode_count)
        return kq_drawmode_none;
    if (mode == kq_drawmode_addmod && p.f[1] == 0 && p.f[2] == 0 && p.f[3] == 0)
        return kq_drawmode_none;
    if (mode == kq_drawmode_blendmod && p.f[0] == 0)
        return kq_drawmode_none;
    // Even modes ignore the colour factors, so full ones allow the cheaper twin, as 11 becomes 10.
    // An input of 254 normalises to 255 and counts as full too. The alpha factor need not be full,
    // since blending still applies it through k.
    if ((mode & 1) != 0 && p.f[1] >= 255 && p.f[2] >= 255 && p.f[3] >= 255)
        mode--;
    if ((mode == kq_drawmode_alphatest || mode == kq_drawmode_alphatestmod) && p.c[0] < kq_drawmode_alphatestmin)
        return kq_drawmode_none;
    return mode;
}

// Clears the whole struct first, which also invalidates the remembered palette search. Rows are
// taken as tightly packed, and the pixel and palette pointers are only borrowed, so both must
// outlive the target.
void kq_drawtarget_init(kq_tdrawtarget *t, uint8_t *pixels, int sizex, int sizey, int bytes, const uint8_t *palette)
{
    *t = kq_tdrawtarget{};
    t->pixels = pixels;
    t->sizex = sizex;
    t->sizey = sizey;
    t->pitch = sizex * bytes;
    t->palette = palette;
}

// Reads 256 entries of four bytes and sums squared differences, with alpha counting as much as a
// colour.
int kq_drawtarget_nearest(const uint8_t *palette, const int32_t v[4])
{
    int best = 0;
    int64_t bestd = INT64_MAX;
    for (int j = 0; j < 256; j++) {
        const uint8_t *e = palette + 4 * j;
        int64_t d = 0;
        for (int ch = 0; ch < 4; ch++) {
            int64_t x = int64_t(v[ch]) - e[ch];
            d += x * x;
        }
        // The strict comparison keeps the lowest index when several entries are equally near.
        if (d < bestd) {
            bestd = d;
            best = j;
        }
    }
    return best;
}

int32_t kq_drawline_trunc(float v)
{
    // Written as a negated range test so that NaN fails it as well; casting such a value to int
    // would be undefined.
    if (!(v > -2147483648.0f && v < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

bool kq_drawline_clipends(float *px1, float *py1, float *px2, float *py2, int sizex, int sizey)
{
    float x1 = *px1, y1 = *py1, x2 = *px2, y2 = *py2;
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) || sizex <= 0 ||
        sizey <= 0)
        return false;
    // Ordering by y means the top edge can only cut the first end and the bottom edge only the
    // second.
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const float right = static_cast<float>(sizex - 1);
    const float bottom = static_cast<float>(sizey - 1);
    // Once this passes, an end beyond the top or bottom edge implies y1 differs from y2, so the
    // divisions below never see a horizontal line.
    if (y2 < 0.0f || y1 > bottom)
        return false;
    if (y1 < 0.0f) {
        x1 = x1 + ((0.0f - y1) * (x2 - x1)) / (y2 - y1);
        y1 = 0.0f;
    }
    if (y2 > bottom) {
        x2 = x1 + ((x2 - x1) * (bottom - y1)) / (y2 - y1);
        y2 = bottom;
    }
    // The x ends are not ordered, so each side edge is tested against both. The new y is
    // interpolated before x is overwritten, as the formula needs the old x.
    if (x1 < 0.0f) {
        if (x2 < 0.0f)
            return false;
        y1 = y1 + ((0.0f - x1) * (y2 - y1)) / (x2 - x1);
        x1 = 0.0f;
    } else if (x2 < 0.0f) {
        y2 = y2 + ((0.0f - x2) * (y2 - y1)) / (x2 - x1);
        x2 = 0.0f;
    }
    if (x1 > right) {
        if (x2 > right)
            return false;
        y1 = y2 + ((y2 - y1) * (right - x2)) / (x2 - x1);
        x1 = right;
    } else if (x2 > right) {
        y2 = y1 + ((y2 - y1) * (right - x1)) / (x2 - x1);
        x2 = right;
    }
    *px1 = x1, *py1 = y1, *px2 = x2, *py2 = y2;
    return true;
}

bool kq_drawline_clip(kq_tdrawline *line, float x1, float y1, float x2, float y2, int sizex, int sizey)
{
    *line = kq_tdrawline{};
    if (!kq_drawline_clipends(&x1, &y1, &x2, &y2, sizex, sizey))
        return false;
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    // The longer axis sets the pixel count.
    const int32_t n = kq_drawline_trunc(std::fabs(dx) > std::fabs(dy) ? std::fabs(dx) : std::fabs(dy));
    // An overflowed truncation leaves no positive count.
    if (n < 0)
        return false;
    // Dividing by n + 1 keeps both steps below one pixel, so the line has no gaps; it also avoids
    // a division by zero when both ends coincide, which gives a count of 1.
    const float steps = static_cast<float>(n + 1);
    line->x = x1;
    line->y = y1;
    line->sx = dx / steps;
    line->sy = dy / steps;
    line->count = n + 1;
    return true;
}

bool kq_drawbox_clip(int x, int y, int w, int h, int sizex, int sizey, int *x0, int *y0, int *x1, int *y1)
{
    // The far edges are summed in 64 bits so that x + w cannot overflow. With x 10 and w -4 the
    // edges swap to 6 and 10, covering columns 6 to 9.
    int64_t l = x, r = int64_t(x) + w, t = y, b = int64_t(y) + h;
    if (r < l)
        std::swap(l, r);
    if (b < t)
        std::swap(t, b);
    l = l > 0 ? l : 0;
    t = t > 0 ? t : 0;
    r = r < sizex ? r : sizex;
    b = b < sizey ? b : sizey;
    // The outputs are written only for a box that is not empty.
    if (l >= r || t >= b)
        return false;
    *x0 = static_cast<int>(l);
    *y0 = static_cast<int>(t);
    *x1 = static_cast<int>(r);
    *y1 = static_cast<int>(b);
    return true;
}

void kq_drawmode_spanbox(kq_tdrawtarget &t, int format, int mode, const kq_tdrawparam &p, int x0, int y0, int x1,
                         int y1)
{
    // The box must already be clipped, as the inner loop does no bounds test. A mode of
    // kq_drawmode_none draws nothing because the dispatch refuses it.
    if (x0 >= x1 || y0 >= y1)
        return;
    kq_drawmode_dispatch(mode, format, [&]<int Mode, typename Format>() {
        kq_drawmode_box<Mode, kq_tdrawrulespan, Format>(t, p, x0, y0, x1, y1);
    });
}

void kq_drawmode_spanline(kq_tdrawtarget &t, int format, int mode, const kq_tdrawparam &p, const kq_tdrawline &line)
{
    kq_drawmode_dispatch(mode, format, [&]<int Mode, typename Format>() {
        kq_drawmode_line<Mode, kq_tdrawrulespan, Format>(t, p, line);
    });
}

bool kq_drawmode_pixelresult(int mode, const kq_tdrawparam &p, const int32_t d[4], int32_t out[4])
{
    // Here an unknown mode copies, whereas kq_drawmode_reduce makes it draw nothing.
    if (mode < 0 || mode >= kq_drawmode_count)
        mode = kq_drawmode_copy;
    if ((mode == kq_drawmode_alphatest || mode == kq_drawmode_alphatestmod) && p.c[0] < kq_drawmode_alphatestmin)
        return false;
    kq_drawmode_bymode(mode, [&]<int Mode>() { kq_drawmode_result<Mode, kq_tdrawrulepixel>(p, d, out); });
    return true;
}

// Differs from kq_drawmode_normfactor at the top: 254 and 255 both give 255, and 256 is never
// returned.
int kq_drawblit_normfactor(int f)
{
    if (f < 0)
        return 0;
    if (f >= 255)
        return 255;
    return kq_drawmode_raise(f);
}

// Expects normalised factors. There is no alpha test here, because the colour is the source pixel
// and its alpha is not known yet.
int kq_drawblit_reduce(int mode, const int32_t f[4], int invalid)
{
    if (mode < 0 || mode >= kq_drawmode_count)
        return invalid;
    if (mode == kq_drawmode_addmod && f[1] == 0 && f[2] == 0 && f[3] == 0)
        return kq_drawmode_none;
    if (mode == kq_drawmode_blendmod && f[0] == 0)
        return kq_drawmode_none;
    // The alpha factor is not part of the full-colour test.
    if ((mode & 1) != 0 && f[1] >= 255 && f[2] >= 255 && f[3] >= 255)
        mode--;
    return mode;
}

// Only the factors are filled in; colour, modulated colour and weight stay zero. The caller's mode
// is replaced by the reduced one.
bool kq_drawblit_prepare(kq_tdrawparam *p, int *mode, int a, int r, int g, int b, int invalid)
{
    *p = kq_tdrawparam{};
    const int f[4] = {a, r, g, b};
    for (int ch = 0; ch < 4; ch++)
        p->f[ch] = kq_drawblit_normfactor(f[ch]);
    *mode = kq_drawblit_reduce(*mode, p->f, invalid);
    return *mode != kq_drawmode_none;
}

bool kq_drawblit_zoomclip(int64_t *pos, int64_t *size, __int128 *src, int64_t step, int64_t limit)
{
    // The hidden part left of the target is skipped in the source as well: pos -3 with step 6144
    // gives -18432 >> 12, which is -5, so src moves on by 5 and size shrinks by 3.
    if (*pos < 0) {
        // srcx - floor(x * step / 4096), in a width no side can overflow.
        *src -= (__int128(*pos) * step) >> kq_drawblit_fixbits;
        *size += *pos;
        *pos = 0;
    }
    // A start at or beyond the limit makes size zero or negative, which the return value reports;
    // the arguments have been changed by then.
    if (*pos + *size > limit)
        *size = limit - *pos;
    return *size > 0;
}

bool kq_drawblit_rotatesetup(kq_tdrawrotate *g, int x, int y, int w, int h, int srcx, int srcy, int srcw, int srch,
                             int angle, int sizex, int sizey, int srcsizex, int srcsizey)
{
    *g = kq_tdrawrotate{};
    const int64_t sx0 = srcx > 0 ? srcx : 0;
    const int64_t sy0 = srcy > 0 ? srcy : 0;
    // An origin beyond the picture leaves a width of zero or less, which the test below turns
    // away.
    const int64_t sw = std::min<int64_t>(srcw, int64_t(srcsizex) - sx0);
    const int64_t sh = std::min<int64_t>(srch, int64_t(srcsizey) - sy0);
    if (sw <= 0 || sh <= 0)
        return false;
    // A quarter turn ahead: the sine and cosine swap into the source offset.
    const int t = static_cast<int>(static_cast<unsigned>(angle) + 2048u);
    const float cs = kq_math_getfcos(t);
    const float sn = kq_math_getfsin(t);
    const float kx = static_cast<float>(sw) / static_cast<float>(w);
    const float ky = static_cast<float>(sh) / static_cast<float>(h);
    const float one = static_cast<float>(1 << kq_drawblit_fixbits);
    const float c1 = cs * kx, s1 = kx * sn, c2 = cs * ky, s2 = ky * sn;
    // Steps are source pixels per target pixel in 20.12. For angle 0 the quarter turn leaves the
    // scale in s1 and s2: a 32-pixel source on a 64-pixel target gives s1 as 2048, half a pixel.
    g->c1 = kq_drawline_trunc(c1 * one);
    g->s1 = kq_drawline_trunc(s1 * one);
    g->c2 = kq_drawline_trunc(c2 * one);
    g->s2 = kq_drawline_trunc(s2 * one);
    g->cx = int64_t(x) + (w >> 1);
    g->cy = int64_t(y) + (h >> 1);
    const float hw = static_cast<float>(w >> 1), hh = static_cast<float>(h >> 1);
    // Half the diagonal reaches every corner at any angle: 6 by 8 gives 9 + 16 and a radius of 5.
    const float rr = hw * hw + hh * hh;
    const int64_t radius = kq_drawline_trunc(kq_driver_sqrt(rr));
    // The low ends are held inside the target and the high ends at most at its size, so the row
    // walk, which tests only source positions, cannot leave it.
    g->xlo = std::max<int64_t>(g->cx - radius, 0);
    if (g->xlo >= sizex)
        g->xlo = sizex - 1;
    g->xhi = std::min<int64_t>(std::max<int64_t>(g->cx + radius, 0), sizex);
    g->ylo = std::max<int64_t>(g->cy - radius, 0);
    if (g->ylo >= sizey)
        g->ylo = sizey - 1;
    g->yhi = std::min<int64_t>(std::max<int64_t>(g->cy + radius, 0), sizey);
    if (x >= g->xhi || y >= g->yhi)
        return false;
    // The target centre maps onto this source centre, and the turn runs around that pair.
    g->scx = sx0 + (sw >> 1);
    g->scy = sy0 + (sh >> 1);
    g->sx0 = sx0;
    // The upper bounds are exclusive, matching the test made for each pixel in
    // kq_drawblit_rotaterows.
    g->sx1 = sx0 + sw;
    g->sy0 = sy0;
    g->sy1 = sy0 + sh;
    return true;
}
