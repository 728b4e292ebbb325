#include "kq_scn3d.h"

namespace {

constexpr uint32_t custommatrixmask = kq_scn3d_flagcustommatrixreplace | kq_scn3d_flagcustommatrixmultiply;

} // namespace

// ---- tracks ----

void kq_scn3d_gettrackkey(uint32_t count, uint32_t speed, int nbkey, int *key, int *next, float *fraction)
{
    int k = 0;
    int n = 0;
    float f = 0.0f;
    if (nbkey > 0) {
        const uint32_t p = count * speed;
        k = static_cast<int>((p >> 16) % static_cast<uint32_t>(nbkey));
        n = k + 1 < nbkey ? k + 1 : 0;
        f = static_cast<float>((p >> 8) & 255) / 256.0f;
    }
    if (key != nullptr)
        *key = k;
    if (next != nullptr)
        *next = n;
    if (fraction != nullptr)
        *fraction = f;
}

int kq_scn3d_gettrackcount(uint32_t count, uint32_t speed)
{
    return static_cast<int>((speed * count) >> 16);
}

uint32_t kq_scn3d_gettrackclock(int n, uint32_t speed)
{
    return speed != 0 ? (static_cast<uint32_t>(n) << 16) / speed : 0;
}

// ---- flags ----

uint32_t kq_scn3d_getflag(kq_tscn3d *scn3d)
{
    return scn3d != nullptr ? scn3d->flags : 0;
}

void kq_scn3d_setflag(kq_tscn3d *scn3d, uint32_t flags)
{
    if (scn3d != nullptr)
        scn3d->flags = (flags & ~kq_scn3d_flaghierarchyanim) | (scn3d->flags & kq_scn3d_flaghierarchyanim);
}

void kq_scn3d_forcehierarchyanim(kq_tscn3d *scn3d, int flag)
{
    if (scn3d == nullptr)
        return;
    if (flag != 0)
        scn3d->flags |= kq_scn3d_flaghierarchyanim;
    else
        scn3d->flags &= ~kq_scn3d_flaghierarchyanim;
}

int kq_scn3d_isanimhierarchised(kq_tscn3d *scn3d)
{
    return scn3d != nullptr && (scn3d->flags & kq_scn3d_flaghierarchyanim) != 0 ? 1 : 0;
}

void kq_scn3d_setcustommatrixtype(kq_tscn3d *scn3d, int type)
{
    if (scn3d == nullptr)
        return;
    scn3d->flags &= ~custommatrixmask;
    if (type == 32)
        scn3d->flags |= kq_scn3d_flagcustommatrixreplace;
    else if (type == 64)
        scn3d->flags |= kq_scn3d_flagcustommatrixmultiply;
}
