#include "kq_render.h"

#include "kq_obj3d.h"

// Opaque: 2, 7, 12, 17, 19 and 24; every other type in use blends.
const int32_t kq_render_flag[kq_render_nbflag] = {
    2, 2, 0, 2, 2, 2, 2, 0, 2, 2, //  0 ..  9
    2, 2, 0, 2, 2, 2, 2, 0, 2, 0, // 10 .. 19
    2, 2, 2, 2, 0, 2,             // 20 .. 25
    0, 0, 0, 0, 0, 0,             // not used
};

// The object module sits below the renderer and reads the table it lends.
[[maybe_unused]] const bool kq_render_lent = (kq_obj3d_setrenderflaglend(kq_render_flag), true);
