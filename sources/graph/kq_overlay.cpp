/*
 * Shared helpers for navigation actions and for drawing over the screen. An action's state goes
 * through kq_overlay_nextstate once per frame, and kq_overlay_fires then decides from the stored
 * result whether the action acts. The drawing side builds on kq_overlay_quad, which leaves the
 * shader alone: kq_overlay_bands relies on its caller's, while kq_overlay_gradient sets its own.
 * No state is kept here between calls.
 */
#include "kq_overlay.h"

#include "kq_math.h"
#include "kq_render.h"

namespace {

constexpr int flattrans = 3;
constexpr int gourtrans = 8;

} // namespace

// A key down for three frames and then let go gives 1, 2, 2, 3 and then 0. A second call in the
// same frame would turn a press into a hold and lose the edge.
int kq_overlay_nextstate(int state, int down)
{
    switch (state) {
    case 0:
        return down != 0 ? 1 : 0;
    case 1:
    case 2:
        return down != 0 ? 2 : 3;
    // A release, or any unknown value, counts as up, so a new press right after a release gives 1
    // at once.
    default:
        return down != 0 ? 1 : 0;
    }
}

int kq_overlay_fires(int mode, int state)
{
    switch (mode) {
    case 0:
        return state == 3 ? 1 : 0;
    case 1:
        return state == 1 ? 1 : 0;
    case 2:
        // The release frame counts too: a one-frame tap, states 1 then 3, fires twice here but
        // once in modes 0 and 1.
        return state != 0 ? 1 : 0;
    default:
        return 0;
    }
}

// size includes the end mark and must be at least 1, since the mark is written even for a null
// text. With 512, up to 511 units are copied.
void kq_overlay_copytext(uint16_t *dst, const uint16_t *src, int size)
{
    int i = 0;
    for (; src != nullptr && i < size - 1 && src[i] != 0; i++)
        dst[i] = src[i];
    dst[i] = 0;
}

void kq_overlay_setcolor(int32_t *color, int a, int r, int g, int b)
{
    color[0] = a;
    color[1] = r;
    color[2] = g;
    color[3] = b;
}

void kq_overlay_quad(const float (*corner)[2], const float *shade, float depth, const int *rgb)
{
    kq_render_begin(kq_render_modescreen);
    for (int i = 0; i < 4; i++) {
        // Shade 255 keeps rgb as given and 0 gives black.
        const float s = shade[i] / 255.0f;
        kq_render_vertex(corner[i][0], corner[i][1], depth, 255.0f, s * static_cast<float>(rgb[0]),
                         s * static_cast<float>(rgb[1]), s * static_cast<float>(rgb[2]));
    }
    kq_render_end();
}

void kq_overlay_bands(float y, float depth, const int *rgb, int clock)
{
    const float dark[4] = {0.0f, 0.0f, 255.0f, 255.0f};
    const float lit[4] = {255.0f, 255.0f, 0.0f, 0.0f};
    for (int n = 11; n >= 0; n--) {
        const int s = n * 128 + clock;
        // Sine and cosine stay within 1, so the product moves the band at most 32 units. The 128
        // steps in s keep the bands apart.
        const float b = y + kq_math_getfcos(2 * s) * kq_math_getfsin(s >> 1) * 32.0f;
        const float upper[4][2] = {{0, b - 4}, {256, b - 4}, {256, b}, {0, b}};
        const float lower[4][2] = {{0, b}, {256, b}, {256, b + 4}, {0, b + 4}};
        // Both halves have full shade along b and black at the outer edges, so they meet without a
        // seam.
        kq_overlay_quad(upper, dark, depth, rgb);
        kq_overlay_quad(lower, lit, depth, rgb);
    }
}

void kq_overlay_gradient(float depth, int alpha, const int *rgb)
{
    const int white[3] = {255, 255, 255};
    const float full[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    kq_render_shader(0, 0, alpha, 255, 255, 255, flattrans);
    const float line1[4][2] = {{0, 31}, {256, 31}, {256, 32}, {0, 32}};
    const float line2[4][2] = {{0, 224}, {256, 224}, {256, 225}, {0, 225}};
    kq_overlay_quad(line1, full, depth, white);
    kq_overlay_quad(line2, full, depth, white);
    kq_render_shader(0, 0, alpha, 255, 255, 255, gourtrans);
    // Halved as integers: 255 becomes 127.
    const int half[3] = {rgb[0] >> 1, rgb[1] >> 1, rgb[2] >> 1};
    // Both halves use plain rgb at 128, where they join.
    for (int k = 0; k < 2; k++) {
        const float y0 = k == 0 ? 0.0f : 128.0f;
        const int *top = k == 0 ? half : rgb;
        const int *bottom = k == 0 ? rgb : half;
        const float corner[4][2] = {{0, y0}, {256, y0}, {256, y0 + 128}, {0, y0 + 128}};
        kq_render_begin(kq_render_modescreen);
        for (int i = 0; i < 4; i++) {
            const int *c = i < 2 ? top : bottom;
            kq_render_vertex(corner[i][0], corner[i][1], depth, 255.0f, static_cast<float>(c[0]),
                             static_cast<float>(c[1]), static_cast<float>(c[2]));
        }
        kq_render_end();
    }
}
