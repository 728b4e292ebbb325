/*
 * Queues fog as translucent faces: quads over the screen, planes across a box, or nested spherical
 * shells. The box and sphere calls set the camera first, then channel 0, then send each layer's
 * vertices. The three box entries share one routine and differ only in the axes they pass, while
 * the shells are produced by a grid callback. Camera and channel 0 are not restored afterwards.
 */
#include "kq_fog.h"

#include <cstdint>

#include "kq_render.h"

namespace {

constexpr int kq_fog_flattrans = 3;
constexpr float kq_fog_white = 255.0f;

void kq_fog_shader(int alpha, int red, int green, int blue)
{
    kq_render_shader(0, 0, alpha, red, green, blue, kq_fog_flattrans);
}

void kq_fog_vertex(float x, float y, float z)
{
    kq_render_vertex(x, y, z, kq_fog_white, kq_fog_white, kq_fog_white, kq_fog_white);
}

// Layers across the box along one axis: corner k takes the signs of
// corner[k] on the two other axes, first and second.
void kq_fog_box(int axis, int first, int second, const kq_tmatrix *camera, float camerax, float cameray,
                float cameraz, const float (&half)[3], int layers, int alpha, int red, int green, int blue)
{
    // Rejected before any state changes, so the camera and channel 0 stay as they were.
    if (camera == nullptr || layers <= 0 || alpha <= 0)
        return;
    kq_render_camera(camerax, cameray, cameraz, camera);
    kq_fog_shader(alpha, red, green, blue);
    static constexpr float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const float h = half[axis];
    // With half size 100 and 4 layers the step is 50, and the planes lie at -100, -50, 0 and 50.
    const float step = 2.0f * h / static_cast<float>(layers);
    for (int k = 0; k < layers; k++) {
        float p[3];
        // Computed from k rather than summed, so rounding does not build up over many layers.
        p[axis] = -h + static_cast<float>(k) * step;
        kq_render_begin(kq_render_modetwoside);
        for (const auto &s : corner) {
            // The values axis, first and second must be 0, 1 and 2 in some order; otherwise a
            // component of p would be sent without a value.
            p[first] = s[0] * half[first];
            p[second] = s[1] * half[second];
            kq_fog_vertex(p[0], p[1], p[2]);
        }
        kq_render_end();
    }
}

struct kq_tfogshell {
    float radius;
    int n;
};

void kq_fog_shellvertex(int i, int j, void *user)
{
    const auto &s = *static_cast<const kq_tfogshell *>(user);
    const uint32_t theta = kq_render_sphereangle(i, s.n, 4096);
    const uint32_t phi = kq_render_sphereangle(j, s.n, 8192);
    // Spherical coordinates with the poles on the y axis: theta runs from pole to pole and phi
    // turns round it.
    kq_fog_vertex(s.radius * kq_math_fsin[theta] * kq_math_fcos[phi], s.radius * kq_math_fcos[theta],
                  s.radius * kq_math_fsin[phi] * kq_math_fsin[theta]);
}

// The sphere's tessellation without texture coordinates, two-sided, and n
// as given (not raised).
void kq_fog_shell(float radius, int n)
{
    // The shell data lives on this stack frame, so the grid must make all its callbacks before it
    // returns.
    kq_tfogshell s = {radius, n};
    kq_render_spheregrid(kq_render_modetwoside, n, kq_fog_shellvertex, &s);
}

} // namespace

void kq_fog_display(int layers, int startalpha, int alphastep, int startdepth, int depthstep, int red, int green,
                    int blue)
{
    if (layers <= 0 || startalpha <= 0)
        return;
    // Accumulated as the sums wrap.
    uint32_t alpha = static_cast<uint32_t>(startalpha);
    // Unsigned because signed overflow is undefined in C++, while unsigned sums wrap.
    uint32_t depth = static_cast<uint32_t>(startdepth);
    for (int i = 0; i < layers; i++) {
        // The step is added before drawing, so the start alpha itself is not used: start 100 and
        // step 60 draw 160, 220 and then 255 in place of 280.
        alpha += static_cast<uint32_t>(alphastep);
        int a = static_cast<int>(alpha);
        const bool last = a > 255;
        if (last)
            a = 255;
        kq_fog_shader(a, red, green, blue);
        // Converted back to signed before the float, so a negative depth stays negative instead of
        // becoming a huge positive one.
        const auto z = static_cast<float>(static_cast<int>(depth));
        kq_render_begin(kq_render_modescreen);
        kq_fog_vertex(0.0f, 0.0f, z);
        kq_fog_vertex(0.0f, 256.0f, z);
        kq_fog_vertex(256.0f, 256.0f, z);
        kq_fog_vertex(256.0f, 0.0f, z);
        kq_render_end();
        if (last)
            return;
        depth += static_cast<uint32_t>(depthstep);
    }
}

void kq_fog_displayboxx(const kq_tmatrix *camera, float camerax, float cameray, float cameraz, float halfx,
                        float halfy, float halfz, int layers, int alpha, int red, int green, int blue)
{
    kq_fog_box(0, 1, 2, camera, camerax, cameray, cameraz, {halfx, halfy, halfz}, layers, alpha, red, green, blue);
}

void kq_fog_displayboxy(const kq_tmatrix *camera, float camerax, float cameray, float cameraz, float halfx,
                        float halfy, float halfz, int layers, int alpha, int red, int green, int blue)
{
    kq_fog_box(1, 0, 2, camera, camerax, cameray, cameraz, {halfx, halfy, halfz}, layers, alpha, red, green, blue);
}

void kq_fog_displayboxz(const kq_tmatrix *camera, float camerax, float cameray, float cameraz, float halfx,
                        float halfy, float halfz, int layers, int alpha, int red, int green, int blue)
{
    // The other two axes are passed with y first, so the corners are walked along y before x.
    kq_fog_box(2, 1, 0, camera, camerax, cameray, cameraz, {halfx, halfy, halfz}, layers, alpha, red, green, blue);
}

void kq_fog_displaysphere(const kq_tmatrix *camera, float camerax, float cameray, float cameraz, float radius,
                          int layers, int alpha, int segments, int red, int green, int blue)
{
    if (camera == nullptr || layers <= 0 || alpha <= 0)
        return;
    kq_render_camera(camerax, cameray, cameraz, camera);
    kq_fog_shader(alpha, red, green, blue);
    // Also stops a NaN radius. Camera and channel 0 have already been set at this point, even
    // though no shell follows.
    if (!(radius > 1.0f))
        return;
    const float step = radius / static_cast<float>(layers);
    float r = radius;
    // Radius 10 with 4 layers draws 10, 7.5, 5 and 2.5. Radius 3 with 6 layers draws 3, 2.5, 2 and
    // 1.5, then stops at 1.
    for (int drawn = 1;; drawn++) {
        kq_fog_shell(r, segments);
        // The count bounds the loop on its own, so rounding in the repeated subtraction cannot add
        // a shell.
        if (drawn >= layers)
            return;
        r -= step;
        if (!(r > 1.0f))
            return;
    }
}
