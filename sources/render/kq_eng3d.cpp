#include "kq_eng3d.h"

#include "kq_math.h"
#include "kq_screen.h"

kq_teng3d ptr_teng3d;

// The texture cache keeps its settings in the pipeline's record.
[[maybe_unused]] const bool kq_eng3d_texturecachelent =
    (kq_material3d_settexturecachelend(&ptr_teng3d.texturecache), true);

namespace {

// A clip rectangle of zero or negative height (bottom above top) must not
// divide the factor by 0 or turn it over.
void kq_eng3d_setfactor(int halfangle)
{
    int height = ptr_teng3d.clipymax + 1 - ptr_teng3d.clipymin;
    if (height < 1)
        height = 1;
    ptr_teng3d.genericfov = 2.0f * kq_math_getftan(halfangle) / static_cast<float>(height);
}

const kq_tmathpipelinelend kq_eng3d_mathlend = {
    kq_eng3d_getgenericfov,
    [] { return ptr_teng3d.centrex; },
    [] { return ptr_teng3d.centrey; },
    kq_eng3d_getclippingxmin,
    kq_eng3d_getclippingxmax,
    kq_eng3d_getclippingymin,
    kq_eng3d_getclippingymax,
};

} // namespace

// The math module's projections read the factor, centre and clip rectangle.
[[maybe_unused]] const bool kq_eng3d_lent = (kq_math_setpipelinelend(&kq_eng3d_mathlend), true);
// The materials keep their table and cache settings in the record.
[[maybe_unused]] const bool kq_eng3d_materiallent = (kq_material3d_setpipelinelend(&ptr_teng3d.material), true);

int kq_eng3d_isinstalled()
{
    return ptr_teng3d.installed;
}

uint32_t kq_eng3d_getflag()
{
    return ptr_teng3d.flags;
}

void kq_eng3d_setclipping(int left, int right, int top, int bottom, int far)
{
    const int sizex = kq_screen_getsizex();
    const int sizey = kq_screen_getsizey();
    if (left < 0)
        left = 0;
    if (top < 0)
        top = 0;
    if (right >= sizex)
        right = sizex - 1;
    if (bottom >= sizey)
        bottom = sizey - 1;
    if (right < left || bottom < top)
        ptr_teng3d.flags &= ~kq_eng3d_flagoutput;
    else
        ptr_teng3d.flags |= kq_eng3d_flagoutput;
    if (right < 0)
        right = 0;
    if (bottom < 0)
        bottom = 0;
    if (left >= sizex)
        left = sizex - 1;
    if (top >= sizey)
        top = sizey - 1;

    ptr_teng3d.centrex = static_cast<float>((left + right) >> 1);
    ptr_teng3d.centrey = static_cast<float>((top + bottom) >> 1);
    ptr_teng3d.clipxmin = left;
    ptr_teng3d.clipleft = static_cast<float>(left);
    ptr_teng3d.clipxmax = right;
    ptr_teng3d.clipright = static_cast<float>(right + 1);
    ptr_teng3d.clipymin = top;
    ptr_teng3d.cliptop = static_cast<float>(top);
    ptr_teng3d.clipymax = bottom;
    ptr_teng3d.clipbottom = static_cast<float>(bottom + 1);
    kq_eng3d_setfactor((ptr_teng3d.fov + 1) >> 1);

    // Every depth below the far distance must fall into one of the 32767
    // buckets after the shift.
    float f = static_cast<float>(far);
    int shift = 0;
    if (f > static_cast<float>(kq_eng3d_farmax)) {
        far = kq_eng3d_farmax;
        shift = 8;
    } else if (f < 1.0f) {
        far = 1;
    } else {
        while (shift < 8 && far > (32767 << shift))
            shift++;
    }
    ptr_teng3d.farz = far;
    ptr_teng3d.farzf = static_cast<float>(far);
    ptr_teng3d.bucketshift = shift;
}

int kq_eng3d_getclippingxmin()
{
    return ptr_teng3d.clipxmin;
}

int kq_eng3d_getclippingxmax()
{
    return ptr_teng3d.clipxmax;
}

int kq_eng3d_getclippingymin()
{
    return ptr_teng3d.clipymin;
}

int kq_eng3d_getclippingymax()
{
    return ptr_teng3d.clipymax;
}

int kq_eng3d_getclippingzmax()
{
    return ptr_teng3d.farz;
}

void kq_eng3d_setfov(int fov)
{
    int half;
    if (fov > 3000) {
        fov = 3000;
        half = 1500;
    } else if (fov < 256) {
        fov = 256;
        half = 128;
    } else {
        half = (fov + 1) >> 1;
    }
    ptr_teng3d.fov = fov;
    kq_eng3d_setfactor(half);
}

int kq_eng3d_getfov()
{
    return ptr_teng3d.fov;
}

float kq_eng3d_getgenericfov()
{
    return ptr_teng3d.genericfov;
}
