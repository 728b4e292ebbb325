#ifndef KQ_RENDER_LOCAL_H
#define KQ_RENDER_LOCAL_H

// What the renderer's units share and nobody else reads.

#include <cstdint>

// Screen width x height x 8: the count of bytes the renderer holds without
// any texture, kept within the int range.
int32_t kq_render_getscreenmemory();

#endif
