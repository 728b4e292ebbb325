/*
 * Steps straight lines pixel by pixel into the 16-bit screen buffer, either in a flat colour or
 * tested against the depth buffer. A line is first turned into a walk (start, increments, step
 * count, colour), which is then drawn on the rows its slot owns. Keeping the two apart lets a
 * banded draw start partway: kq_render_linestepto finds the step that reaches a row, and
 * kq_render_drawlinewalk goes on from it. Both builders put the upper end first, and the early
 * stop at a band's end depends on that order.
 */
#include "kq_render.h"
#include "kq_render_local.h"

#include "kq_eng3d.h"
#include "kq_math.h"

namespace {

bool kq_render_isfiniteline(float x)
{
    // Infinity and NaN both give NaN here, which compares unequal to zero. Compiler options that
    // assume finite math would break the test.
    return x - x == 0.0f;
}

// Inside the integer clip rectangle, on a row of the slot.
bool kq_render_ownpixel(const kq_trenderslot &s, int x, int y)
{
    return x >= ptr_teng3dview.clipxmin && x <= ptr_teng3dview.clipxmax && y >= ptr_teng3dview.clipymin &&
           y <= ptr_teng3dview.clipymax && kq_render_ownsrow(&s, y);
}

// Steps 0 .. n over the longer axis from (x1, y1, z1) to (x2, y2, z2),
// each 1 / (n + 1) of the way; false when n is out of range.
bool kq_render_linesteps(float x1, float y1, float z1, float x2, float y2, float z2, kq_trenderlinewalk *w)
{
    const float dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    const float adx = dx < 0.0f ? -dx : dx, ady = dy < 0.0f ? -dy : dy;
    const int n = kq_math_floattoint(adx > ady ? adx : ady);
    // INT32_MAX is refused because n + 1 below would overflow.
    if (n < 0 || n == INT32_MAX)
        return false;
    // Dividing by n + 1 keeps a line of no length from dividing by zero. From x = 0 to 3, n is 3
    // and the steps fall on 0, 0.75, 1.5 and 2.25, short of the end.
    const float count = static_cast<float>(n + 1);
    w->x = x1;
    w->y = y1;
    w->z = z1;
    w->sx = dx / count;
    w->sy = dy / count;
    w->sz = dz / count;
    w->n = n;
    return true;
}

} // namespace

// The ends are relative to the clip rectangle's top left corner. The walk is usable only when this
// returns true.
bool kq_render_fastlinewalk(float x1, float y1, float x2, float y2, int colour, kq_trenderlinewalk *w)
{
    if (ptr_teng3d.screenbuffer == nullptr || !kq_render_isfiniteline(x1) || !kq_render_isfiniteline(y1) ||
        !kq_render_isfiniteline(x2) || !kq_render_isfiniteline(y2))
        return false;
    const float left = ptr_teng3dview.clipleft, right = ptr_teng3dview.clipright;
    const float top = ptr_teng3dview.cliptop, bottom = ptr_teng3dview.clipbottom;
    x1 += left;
    y1 += top;
    x2 += left;
    y2 += top;
    if (y2 < y1) {
        float t = x1;
        x1 = x2;
        x2 = t;
        t = y1;
        y1 = y2;
        y2 = t;
    }
    if (y2 < top || y1 > bottom - 1.0f)
        return false;
    // Ends moved along the line onto the rectangle, from the ends as given.
    if (y1 < top || y2 > bottom - 1.0f) {
        // Both cuts use the uncut line, so the first cannot bend the second. With rows 0 to 100,
        // (0, -50) to (200, 150) becomes (50, 0) to (150, 100). The rejection above leaves dy
        // above zero whenever a cut is needed.
        const float ax = x1, ay = y1, dx = x2 - x1, dy = y2 - y1;
        if (ay < top) {
            x1 = ax + dx * (top - ay) / dy;
            y1 = top;
        }
        if (y2 > bottom - 1.0f) {
            x2 = ax + dx * (bottom - 1.0f - ay) / dy;
            y2 = bottom - 1.0f;
        }
    }
    if ((x1 < left && x2 < left) || (x1 > right - 1.0f && x2 > right - 1.0f))
        return false;
    {
        // An end still outside has its other end not beyond the same side, so dx is not zero where
        // it divides.
        const float ax = x1, ay = y1, dx = x2 - x1, dy = y2 - y1;
        if (ax < left)
            y1 = ay + dy * (left - ax) / dx, x1 = left;
        else if (ax > right - 1.0f)
            y1 = ay + dy * (right - 1.0f - ax) / dx, x1 = right - 1.0f;
        if (x2 < left)
            y2 = ay + dy * (left - ax) / dx, x2 = left;
        else if (x2 > right - 1.0f)
            y2 = ay + dy * (right - 1.0f - ax) / dx, x2 = right - 1.0f;
    }
    w->colour = static_cast<uint16_t>(colour);
    w->depth = false;
    return kq_render_linesteps(x1, y1, 0.0f, x2, y2, 0.0f, w);
}

bool kq_render_wirewalk(float x1, float y1, float w1, float x2, float y2, float w2, int red, int green, int blue,
                        kq_trenderlinewalk *w)
{
    if (ptr_teng3d.screenbuffer == nullptr || kq_render_zbuffer == nullptr)
        return false;
    // Packs 5, 6 and 5 bits from each channel's low byte: 255, 128, 8 gives 0xfc01.
    w->colour = static_cast<uint16_t>((static_cast<uint32_t>(red) & 0xf8) << 8 |
                                      (static_cast<uint32_t>(green) & 0xfc) << 3 |
                                      (static_cast<uint32_t>(blue) & 0xff) >> 3);
    w->depth = true;
    // A larger w gives a smaller depth, which wins the test: w of 2 gives 65536, w of 4 gives
    // 32768.
    float z1 = 131072.0f / w1, z2 = 131072.0f / w2;
    const float right = ptr_teng3dview.clipright - 1.0f, bottom = ptr_teng3dview.clipbottom - 1.0f;
    // The right and bottom limits are exclusive, so an end on them moves to the last pixel: with a
    // limit of 640, x becomes 639.
    if (x1 >= ptr_teng3dview.clipright)
        x1 = right;
    if (x2 >= ptr_teng3dview.clipright)
        x2 = right;
    if (y1 >= ptr_teng3dview.clipbottom)
        y1 = bottom;
    if (y2 >= ptr_teng3dview.clipbottom)
        y2 = bottom;
    if (y2 < y1) {
        float t = x1;
        x1 = x2;
        x2 = t;
        t = y1;
        y1 = y2;
        y2 = t;
        t = z1;
        z1 = z2;
        z2 = t;
    }
    return kq_render_linesteps(x1, y1, z1, x2, y2, z2, w);
}

// Returns the first step at or below row, for a draw to resume from. An index of -1 means no
// resume point, and the draw then starts at the walk's beginning.
kq_trenderlinestep kq_render_linestepto(const kq_trenderlinewalk &w, const kq_trenderlinestep &from, int32_t row,
                                        int64_t *walked)
{
    // Rows only grow along the walk; one that goes up is walked from its
    // first step by every band.
    if (!(w.sy >= 0.0f) || from.i < 0)
        return {-1, w.x, w.y, w.z};
    kq_trenderlinestep c = from;
    // These are the same repeated additions the draw makes, so a resumed band gets the same
    // positions as a full walk. If the row is never reached, i ends at n + 1 and the draw loop
    // does nothing.
    for (; c.i <= w.n && kq_math_floattoint(c.y) < row; c.i++, c.x += w.sx, c.y += w.sy, c.z += w.sz)
        (*walked)++;
    return c;
}

void kq_render_drawlinewalk(kq_trenderslot &s, const kq_trenderlinewalk &w, const kq_trenderlinestep *from)
{
    uint16_t *screen = ptr_teng3d.screenbuffer;
    uint32_t *zbuffer = kq_render_zbuffer;
    if (screen == nullptr || (w.depth && zbuffer == nullptr))
        return;
    kq_trenderlinestep c = from != nullptr && from->i >= 0 ? *from : kq_trenderlinestep{0, w.x, w.y, w.z};
    const int rowlength = ptr_teng3d.rowlength;
    // Rows only grow along the walk: a band's walk ends below its last row.
    const int32_t stop = s.bandend != 0 && w.sy >= 0.0f ? s.bandend : INT32_MAX;
    for (; c.i <= w.n; c.i++, c.x += w.sx, c.y += w.sy, c.z += w.sz) {
        const int px = kq_math_floattoint(c.x), py = kq_math_floattoint(c.y);
        if (py >= stop)
            break;
        s.walkedrows++;
        // Pixels outside the rectangle are skipped: the ends of a direct
        // call need not come from a clipped polygon.
        if (!kq_render_ownpixel(s, px, py))
            continue;
        // Widened before multiplying, so the product cannot overflow an int.
        const int64_t index = static_cast<int64_t>(py) * rowlength + px;
        if (!w.depth) {
            screen[index] = w.colour;
            continue;
        }
        // Negative and NaN depths become 0 and large ones saturate, since converting an
        // out-of-range float to an integer is undefined.
        const float d = c.z > 0.0f ? c.z : 0.0f;
        const uint32_t depth = d >= 4294967296.0f ? 0xffffffffu : static_cast<uint32_t>(d);
        // Equal depth passes, so a later line replaces an earlier one at the same depth.
        if (depth <= zbuffer[index]) {
            zbuffer[index] = depth;
            screen[index] = w.colour;
        }
    }
}

void kq_render_drawfastline(kq_trenderslot &s, float x1, float y1, float x2, float y2, int colour)
{
    kq_trenderlinewalk w;
    if (kq_render_fastlinewalk(x1, y1, x2, y2, colour, &w))
        kq_render_drawlinewalk(s, w, nullptr);
}

void kq_render_drawwire(kq_trenderslot &s, float x1, float y1, float w1, float x2, float y2, float w2, int red,
                        int green, int blue)
{
    kq_trenderlinewalk w;
    if (kq_render_wirewalk(x1, y1, w1, x2, y2, w2, red, green, blue, &w))
        kq_render_drawlinewalk(s, w, nullptr);
}

void kq_render_fastline2d(float x1, float y1, float x2, float y2, int colour)
{
    // Queued records and pending clears are finished first; made later, they could paint over this
    // line.
    kq_render_sync();
    kq_render_drawfastline(*kq_render_getslot(), x1, y1, x2, y2, colour);
}

void kq_render_wire16(float x1, float y1, float w1, float x2, float y2, float w2, int red, int green, int blue)
{
    kq_render_sync();
    kq_render_drawwire(*kq_render_getslot(), x1, y1, w1, x2, y2, w2, red, green, blue);
}
