#include "kq_obj3d.h"

namespace {

const int32_t *renderflag = nullptr;
constexpr int rendershadermax = 25;

} // namespace

void kq_obj3d_setrenderflaglend(const int32_t *flags)
{
    renderflag = flags;
}

uint32_t kq_obj3d_getrenderblend(int shader)
{
    if (renderflag == nullptr || shader < 0 || shader > rendershadermax)
        return 0;
    return static_cast<uint32_t>(renderflag[shader]) & kq_obj3d_faceflagblend;
}
