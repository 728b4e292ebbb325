#ifndef KQ_OVERLAY_H
#define KQ_OVERLAY_H

// What interface screens and menus share: the edge states of their
// navigation actions and the quads they draw in the renderer's 256-unit
// screen space.

#include <cstdint>

// 0 up, 1 pressed in this frame, 2 held, 3 released in this frame.
int kq_overlay_nextstate(int state, int down);
// Mode 0 acts in the frame of release, 1 in that of the press, 2 from the
// press to the release; any other mode never.
int kq_overlay_fires(int mode, int state);
// At most size - 1 code units of a UTF-16 text and its end; null copies
// as the empty text.
void kq_overlay_copytext(uint16_t *dst, const uint16_t *src, int size);
// The four components a, r, g, b into a record's colour.
void kq_overlay_setcolor(int32_t *color, int a, int r, int g, int b);
// One quad at depth, alpha 255; each corner's colour is rgb scaled by its
// shade (0 .. 255).
void kq_overlay_quad(const float (*corner)[2], const float *shade, float depth, const int *rgb);
// Twelve soft full-width bands, 8 units high, swaying up to 32 units about
// y with the clock; the caller sets the shader.
void kq_overlay_bands(float y, float depth, const int *rgb, int clock);
// Two white lines near the top and bottom (flattrans), then two halves
// fading from half rgb at the edges to rgb at the middle (gourtrans).
void kq_overlay_gradient(float depth, int alpha, const int *rgb);

#endif
