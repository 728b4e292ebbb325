// Direct debug drawing: points, lines, boxes, circles and text written
// straight into the frame buffer, no depth test, in call order.
#include "kq_render.h"
#include "kq_render_local.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_bitmaptheme.h"
#include "kq_eng3d.h"
#include "kq_math.h"
#include "kq_winbox.h"

namespace {

// Points 3D debug drawing still projects: beyond it the depth is no
// longer a useful float.
constexpr float kq_render_debugfar = 8388352.0f;
// The toolkit's font of the debug text.
constexpr int kq_render_debugfont = 2;
// Added to printline after each kq_render_fastprint call, in the same units as the y it is drawn
// at.
constexpr int kq_render_debuglinestep = 12;
// Tied to the angle step in kq_render_drawsphere2d: 32 steps of 256 make 8192, the range its mask
// 0x1fff keeps. Another count needs another step, or the circle no longer closes evenly.
constexpr int kq_render_debugnbcirclepoint = 32;
// Codes below the first glyph (and every byte from 128) print as '.'.
constexpr int kq_render_debugdot = '.';
constexpr int kq_render_debugdotglyph = kq_render_debugdot - kq_winbox_firstglyph;

// Takes absolute frame buffer positions; kq_render_drawpoint2d is the variant relative to the clip
// rectangle. The clip bounds are inclusive, and this test is what keeps a point's write inside the
// buffer.
void kq_render_drawpoint(int column, int row, int colour)
{
    uint16_t *screen = ptr_teng3d.screenbuffer;
    if (screen == nullptr || column < ptr_teng3dview.clipxmin || column > ptr_teng3dview.clipxmax ||
        row < ptr_teng3dview.clipymin || row > ptr_teng3dview.clipymax)
        return;
    // The row is widened before the multiplication, so the product cannot overflow an int. Only
    // the low 16 bits of the colour are stored.
    screen[static_cast<int64_t>(row) * ptr_teng3d.rowlength + column] = static_cast<uint16_t>(colour);
}

// Truncated towards zero; false for a value no int holds.
bool kq_render_toint(float f, int *out)
{
    // 2147483520 is the largest float below 2^31, and converting a float outside the int range is
    // undefined. Written as a negated range so that a NaN, which fails both comparisons, is
    // refused too.
    if (!(f > -2147483520.0f && f < 2147483520.0f))
        return false;
    *out = static_cast<int>(f);
    return true;
}

// The position is relative to clipleft and cliptop, which are added before truncation, so the
// fraction is dropped from the absolute position.
void kq_render_drawpoint2d(float x, float y, int colour)
{
    int column, row;
    if (kq_render_toint(x + ptr_teng3dview.clipleft, &column) && kq_render_toint(y + ptr_teng3dview.cliptop, &row))
        kq_render_drawpoint(column, row, colour);
}

void kq_render_drawline2d(float x1, float y1, float x2, float y2, int colour)
{
    kq_render_drawfastline(*kq_render_getslot(), x1, y1, x2, y2, colour);
}

// A circle of straight chords. The points are all computed first, so each chord can reach for the
// next one.
void kq_render_drawsphere2d(float x, float y, float radius, int colour)
{
    float px[kq_render_debugnbcirclepoint], py[kq_render_debugnbcirclepoint];
    for (int k = 0; k < kq_render_debugnbcirclepoint; k++) {
        const int angle = (k * 256) & 0x1fff;
        px[k] = x + radius * kq_math_fcos[angle];
        py[k] = y + radius * kq_math_fsin[angle];
    }
    for (int k = 0; k < kq_render_debugnbcirclepoint; k++) {
        // The last point, 31, joins back to point 0 and closes the circle.
        const int next = (k + 1) % kq_render_debugnbcirclepoint;
        kq_render_drawline2d(px[k], py[k], px[next], py[next], colour);
    }
}

// Text centred on x as if each character were 8 wide: the pen starts 4 per character to the left
// and the top lies 6 above y. The real advance comes from the font's cellsize, so the centring is
// exact only when the widths average 8.
void kq_render_drawprint2d(float x, float y, const int8_t *text, int colour)
{
    const kq_twinboxfont *font = kq_bitmap_getthemefont(kq_render_debugfont);
    if (text == nullptr || font == nullptr || font->bitmap == nullptr || font->sizex <= 0 || font->sizey <= 0)
        return;
    kq_tbitmap *sheet = font->bitmap;
    // Glyph cells in one row of the sheet. Zero would be a divisor below, hence the early return.
    const int perrow = sheet->sizex / font->sizex;
    if (perrow <= 0)
        return;
    int tx, ty;
    if (!kq_render_toint(x, &tx) || !kq_render_toint(y, &ty))
        return;
    const size_t length = std::strlen(reinterpret_cast<const char *>(text));
    // Spreads the 5-6-5 colour to 8-bit components with the low bits zero: 0xffff gives 248, 252,
    // 248.
    const int r8 = (colour >> 8) & 0xf8, g8 = (colour >> 3) & 0xfc, b8 = (colour << 3) & 0xf8;
    // Pen and tops in 64 bits: a long text starts far left of any int.
    int64_t pen = static_cast<int64_t>(tx) - 4 * static_cast<int64_t>(length);
    const int64_t top = static_cast<int64_t>(ty) - 6;
    // The clip bounds are absolute while the pen is relative to clipleft, so they are shifted to
    // the pen's origin before being compared.
    const int64_t left = ptr_teng3dview.clipxmin - static_cast<int64_t>(ptr_teng3dview.clipleft);
    const int64_t right = ptr_teng3dview.clipxmax - static_cast<int64_t>(ptr_teng3dview.clipleft);
    for (size_t i = 0; i < length && pen <= right; i++) {
        // The bytes are signed: those from 128 on become negative and so fall under the first
        // glyph as well.
        int code = text[i];
        int glyph = code - kq_winbox_firstglyph;
        // Both values are replaced because both are used: glyph finds the cell in the sheet, code
        // the advance in cellsize.
        if (code < kq_winbox_firstglyph) {
            code = kq_render_debugdot;
            glyph = kq_render_debugdotglyph;
        }
        // With 16 glyphs to a row, glyph 35 is in column 3 of row 2.
        const int cellx = (glyph % perrow) * font->sizex, celly = (glyph / perrow) * font->sizey;
        // A glyph beyond the sheet has no cell to read.
        if (celly + font->sizey <= sheet->sizey && pen + font->sizex > left) {
            for (int cy = 0; cy < font->sizey; cy++)
                for (int cx = 0; cx < font->sizex; cx++) {
                    int a = 0, r = 0, g = 0, b = 0;
                    kq_bitmap_getpixel(sheet, cellx + cx, celly + cy, &a, &r, &g, &b);
                    // Alpha is a plain threshold: a texel is either written whole or skipped, with
                    // no blending.
                    if (a <= 192)
                        continue;
                    // The texel scales the text colour: 248 with a texel of 255 gives 63240 >> 8 =
                    // 247, and the mask leaves 240 for the 5-bit field.
                    const int red = (r8 * r) >> 8, green = (g8 * g) >> 8, blue = (b8 * b) >> 8;
                    // Each pixel is clipped on its own, so a glyph straddling an edge shows its
                    // visible part.
                    kq_render_drawpoint2d(static_cast<float>(pen + cx), static_cast<float>(top + cy),
                                          ((red & 0xf8) << 8) | ((green & 0xfc) << 3) | (blue >> 3));
                }
        }
        // Done for skipped glyphs too, so the ones after them keep their place.
        pen += font->cellsize[code];
    }
}

struct kq_tdebugpoint {
    float x, y, z; // camera space
};

// In camera space through the 9 floats of the matrix; false without one.
bool kq_render_tocamera(float cx, float cy, float cz, const kq_tmatrix *matrix, float x, float y, float z,
                        kq_tdebugpoint *out)
{
    if (matrix == nullptr)
        return false;
    const float *m = matrix->cell;
    // The camera position is subtracted first; the matrix then only turns the offset, each row
    // giving one camera coordinate.
    const float dx = x - cx, dy = y - cy, dz = z - cz;
    out->x = dx * m[0] + dy * m[1] + dz * m[2];
    out->y = dx * m[3] + dy * m[4] + dz * m[5];
    out->z = dx * m[6] + dy * m[7] + dz * m[8];
    return true;
}

// Gives an absolute screen position, so callers of the 2D helpers subtract clipleft. The divisor z
// is separate from p.z so that a caller can pass a clamped depth; callers keep it at 1 or more.
inline float kq_render_projectx(const kq_tdebugpoint &p, float z)
{
    return p.x / (z * ptr_teng3dview.genericfov) + ptr_teng3dview.centrex;
}

inline float kq_render_projecty(const kq_tdebugpoint &p, float z)
{
    return p.y / (z * ptr_teng3dview.genericfov) + ptr_teng3dview.centrey;
}

void kq_render_drawline3d(float cx, float cy, float cz, const kq_tmatrix *matrix, float x1, float y1, float z1,
                          float x2, float y2, float z2, int colour)
{
    kq_tdebugpoint a, b;
    // A line is dropped only when both ends are nearer than depth 1. The order matters: a and b
    // are filled before their depths are read.
    if (!kq_render_tocamera(cx, cy, cz, matrix, x1, y1, z1, &a) ||
        !kq_render_tocamera(cx, cy, cz, matrix, x2, y2, z2, &b) || (a.z < 1.0f && b.z < 1.0f))
        return;
    // An end behind the near plane is projected as if at depth 1.
    const float za = a.z > 1.0f ? a.z : 1.0f, zb = b.z > 1.0f ? b.z : 1.0f;
    const float left = ptr_teng3dview.clipleft, top = ptr_teng3dview.cliptop;
    kq_render_drawline2d(kq_render_projectx(a, za) - left, kq_render_projecty(a, za) - top,
                         kq_render_projectx(b, zb) - left, kq_render_projecty(b, zb) - top, colour);
}

} // namespace

// Like the other public entries, it calls kq_render_sync before drawing. The helpers above do not,
// so a shape of many lines syncs once.
void kq_render_fastpoint2d(float x, float y, int colour)
{
    kq_render_sync();
    kq_render_drawpoint2d(x, y, colour);
}

void kq_render_fastbox2d(float x, float y, float halfwidth, float halfheight, int colour)
{
    kq_render_sync();
    const float x1 = x - halfwidth, x2 = x + halfwidth, y1 = y - halfheight, y2 = y + halfheight;
    kq_render_drawline2d(x1, y1, x2, y1, colour);
    kq_render_drawline2d(x2, y1, x2, y2, colour);
    kq_render_drawline2d(x2, y2, x1, y2, colour);
    kq_render_drawline2d(x1, y2, x1, y1, colour);
}

void kq_render_fastsphere2d(float x, float y, float radius, int colour)
{
    kq_render_sync();
    kq_render_drawsphere2d(x, y, radius, colour);
}

void kq_render_fastprint2d(float x, float y, const int8_t *text, int colour)
{
    kq_render_sync();
    kq_render_drawprint2d(x, y, text, colour);
}

// Prints at the left edge and moves down a line. The advance happens even if nothing was visible,
// but not for a null text.
void kq_render_fastprint(const int8_t *text, int colour)
{
    kq_render_sync();
    if (text == nullptr)
        return;
    const size_t length = std::strlen(reinterpret_cast<const char *>(text));
    // Cancels the centring in kq_render_drawprint2d: 10 characters give x = 42, and the pen starts
    // at 42 - 40 = 2.
    const float x = 4.0f * static_cast<float>(length) + 2.0f;
    kq_render_drawprint2d(x, static_cast<float>(ptr_teng3d.printline) + 8.0f, text, colour);
    if (ptr_teng3d.printline <= INT32_MAX - kq_render_debuglinestep)
        ptr_teng3d.printline += kq_render_debuglinestep;
}

void kq_render_fastpoint3d(float cx, float cy, float cz, const kq_tmatrix *matrix, float x, float y, float z,
                           int colour)
{
    kq_render_sync();
    kq_tdebugpoint p;
    // The negated range also rejects a NaN depth, and p is read only once the transform has filled
    // it.
    if (!kq_render_tocamera(cx, cy, cz, matrix, x, y, z, &p) || !(p.z >= 1.0f && p.z <= kq_render_debugfar))
        return;
    int column, row;
    // The projection is already absolute, so the point skips kq_render_drawpoint2d, which would
    // add clipleft again.
    if (kq_render_toint(kq_render_projectx(p, p.z), &column) && kq_render_toint(kq_render_projecty(p, p.z), &row))
        kq_render_drawpoint(column, row, colour);
}

void kq_render_fastline3d(float cx, float cy, float cz, const kq_tmatrix *matrix, float x1, float y1, float z1,
                          float x2, float y2, float z2, int colour)
{
    kq_render_sync();
    kq_render_drawline3d(cx, cy, cz, matrix, x1, y1, z1, x2, y2, z2, colour);
}

// The box is aligned to the axes of the input space, with half extents about its centre. Each edge
// goes through kq_render_drawline3d separately, so a box partly behind the camera keeps its other
// edges.
void kq_render_fastbox3d(float cx, float cy, float cz, const kq_tmatrix *matrix, float x, float y, float z,
                         float halfx, float halfy, float halfz, int colour)
{
    kq_render_sync();
    if (matrix == nullptr)
        return;
    // Corner k: bit 0 the x sign, bit 1 y, bit 2 z (set for +).
    const auto corner = [&](int k, float *px, float *py, float *pz) {
        *px = (k & 1) != 0 ? x + halfx : x - halfx;
        *py = (k & 2) != 0 ? y + halfy : y - halfy;
        *pz = (k & 4) != 0 ? z + halfz : z - halfz;
    };
    // The twelve edges, three of them twice, in the order they were always
    // drawn.
    static constexpr int edges[15][2] = {{6, 7}, {7, 5}, {5, 4}, {4, 6}, {3, 7}, {7, 5}, {5, 1}, {1, 3},
                                         {2, 6}, {6, 4}, {4, 0}, {0, 2}, {2, 3}, {3, 1}, {1, 0}};
    // The two corners of an edge differ in one bit, hence along one axis: 6 and 7 differ in bit 0,
    // an edge along x.
    for (const auto &e : edges) {
        float ax, ay, az, bx, by, bz;
        corner(e[0], &ax, &ay, &az);
        corner(e[1], &bx, &by, &bz);
        kq_render_drawline3d(cx, cy, cz, matrix, ax, ay, az, bx, by, bz, colour);
    }
}

// Drawn as a flat circle round the projected centre. Only the centre's depth is tested, against
// farzf here, so a sphere reaching across a limit is drawn whole or not at all.
void kq_render_fastsphere3d(float cx, float cy, float cz, const kq_tmatrix *matrix, float x, float y, float z,
                            float radius, int colour)
{
    kq_render_sync();
    kq_tdebugpoint p;
    if (!kq_render_tocamera(cx, cy, cz, matrix, x, y, z, &p) || !(p.z >= 1.0f && p.z <= ptr_teng3dview.farzf))
        return;
    // The radius shrinks with depth like a position: radius 2 at depth 4 with a genericfov of
    // 0.005 gives 2 / 0.02 = 100.
    kq_render_drawsphere2d(kq_render_projectx(p, p.z) - ptr_teng3dview.clipleft,
                           kq_render_projecty(p, p.z) - ptr_teng3dview.cliptop, radius / (p.z * ptr_teng3dview.genericfov),
                           colour);
}

// Only the anchor is projected; the glyphs keep their size at any depth. There is no far limit,
// and an anchor too large for an int is refused in kq_render_drawprint2d.
void kq_render_fastprint3d(float cx, float cy, float cz, const kq_tmatrix *matrix, float x, float y, float z,
                           const int8_t *text, int colour)
{
    kq_render_sync();
    kq_tdebugpoint p;
    if (!kq_render_tocamera(cx, cy, cz, matrix, x, y, z, &p) || !(p.z >= 1.0f))
        return;
    kq_render_drawprint2d(kq_render_projectx(p, p.z) - ptr_teng3dview.clipleft,
                          kq_render_projecty(p, p.z) - ptr_teng3dview.cliptop, text, colour);
}
