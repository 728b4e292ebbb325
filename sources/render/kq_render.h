#ifndef KQ_RENDER_H
#define KQ_RENDER_H

// The software renderer's tables that the rest of the engine reads.

#include <cstdint>

// Shader types (kq_trendertype) in use: 0 .. 25; the table has room for 32.
constexpr int kq_render_nbflag = 32;
constexpr int kq_render_shadermax = 25;

// Per shader type: 2 when it blends with what is behind, 0 when opaque.
// A face keeps the entry of its channel-0 shader as its flag bit 1.
extern const int32_t kq_render_flag[kq_render_nbflag];

#endif
