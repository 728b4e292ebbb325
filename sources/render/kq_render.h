#ifndef KQ_RENDER_H
#define KQ_RENDER_H

// The software renderer's tables that the rest of the engine reads, and
// the texture channels of its immediate-mode drawing.

#include <cstdint>

#include "kq_scn3d.h"

// Shader types (kq_trendertype) in use: 0 .. 25; the table has room for 32.
constexpr int kq_render_nbflag = 32;
constexpr int kq_render_shadermax = 25;

// Per shader type: 2 when it blends with what is behind, 0 when opaque.
// A face keeps the entry of its channel-0 shader as its flag bit 1.
extern const int32_t kq_render_flag[kq_render_nbflag];

// ---- immediate-mode drawing ----

constexpr int kq_render_nbchannel = 4;

// The immediate-mode state; the channels persist across polygons and are
// all zero until set. (kq_trendershader is declared below the renderer, in
// kq_scn3d.h, for the shapes that read channel 0.)
struct kq_trenderdirect {
    kq_trendershader channel[kq_render_nbchannel];
};
extern kq_trenderdirect ptr_trenderdirect;

// Sets channel 0 .. 3. A negative material index leaves the whole channel
// as it is, and so does one not below the pipeline's material count while
// that count is not 0. Colours are kept as given. A channel outside 0 .. 3
// or a type outside 0 .. 31 (the entries of kq_render_flag) changes
// nothing: scripts reach it.
void kq_render_shader(int channel, int material, int alpha, int red, int green, int blue, int render);

#endif
