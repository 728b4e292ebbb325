#ifndef KQ_RENDER_LOCAL_H
#define KQ_RENDER_LOCAL_H

// What the renderer's units share and nobody else reads.

#include <cstdint>

#include "kq_render.h"

// Screen width x height x 8: the count of bytes the renderer holds without
// any texture, kept within the int range.
int32_t kq_render_getscreenmemory();

// The frame list and the slots' tables, from install to uninstall.
void kq_render_scaninstall();
void kq_render_scanuninstall();

// The lines as one slot draws them: only its own rows, only pixels inside
// the clip rectangle.
void kq_render_drawfastline(const kq_trenderslot &slot, float x1, float y1, float x2, float y2, int colour);
void kq_render_drawwire(const kq_trenderslot &slot, float x1, float y1, float w1, float x2, float y2, float w2,
                        int red, int green, int blue);

#endif
