#include "kq_render.h"

#include "kq_eng3d.h"
#include "kq_obj3d.h"

// Opaque: 2, 7, 12, 17, 19 and 24; every other type in use blends.
const int32_t kq_render_flag[kq_render_nbflag] = {
    2, 2, 0, 2, 2, 2, 2, 0, 2, 2, //  0 ..  9
    2, 2, 0, 2, 2, 2, 2, 0, 2, 0, // 10 .. 19
    2, 2, 2, 2, 0, 2,             // 20 .. 25
    0, 0, 0, 0, 0, 0,             // not used
};

constinit kq_trenderdirect ptr_trenderdirect{};

void kq_render_shader(int channel, int material, int alpha, int red, int green, int blue, int render)
{
    if (channel < 0 || channel >= kq_render_nbchannel || render < 0 || render >= kq_render_nbflag)
        return;
    const int nbmaterial = ptr_teng3d.material.nbmaterial;
    if (material < 0 || (nbmaterial != 0 && material >= nbmaterial))
        return;
    ptr_trenderdirect.channel[channel] = {material, alpha, red, green, blue, render};
}

namespace {

const kq_trendershader *kq_render_getchannel(int channel)
{
    return channel >= 0 && channel < kq_render_nbchannel ? &ptr_trenderdirect.channel[channel] : nullptr;
}

const kq_tscn3drenderlend kq_render_scn3dlend = {kq_render_shader, kq_render_getchannel};

} // namespace

// The object module sits below the renderer and reads the table it lends;
// the scenes' shapes set and read the immediate channels.
[[maybe_unused]] const bool kq_render_lent =
    (kq_obj3d_setrenderflaglend(kq_render_flag), kq_scn3d_setrenderlend(&kq_render_scn3dlend), true);
