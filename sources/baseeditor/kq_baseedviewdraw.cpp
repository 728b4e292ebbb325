// The 3D view's direct marks: every line, point, circle, box and text the
// view draws over the frame goes through one call here, so a test can see
// them all.

#include <cstring>

#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_math.h"
#include "kq_render.h"

namespace {

kq_tbaseedmarkhook kq_baseed_hook = nullptr;
void *kq_baseed_hookuser = nullptr;

void kq_baseed_tellmark(kq_tbaseedmarkkind kind, const float a[3], const float b[3], float radius, const char *text,
                        int colour)
{
    if (kq_baseed_hook == nullptr)
        return;
    kq_tbaseedmark mark{};
    mark.kind = kind;
    std::memcpy(mark.a, a, sizeof(mark.a));
    if (b != nullptr)
        std::memcpy(mark.b, b, sizeof(mark.b));
    mark.radius = radius;
    mark.text = text;
    mark.colour = colour;
    kq_baseed_hook(kq_baseed_hookuser, &mark);
}

} // namespace

void kq_baseed_viewmatrix(const kq_tbaseedview *view)
{
    kq_math_angletomatrixxzy(ptr_tbaseed.viewmatrix, view->ang[0], view->ang[1], view->ang[2]);
}

void kq_baseed_setmarkhook(kq_tbaseedmarkhook hook, void *user)
{
    kq_baseed_hook = hook;
    kq_baseed_hookuser = user;
}

void kq_baseed_markline3d(const kq_tbaseedview *view, float x1, float y1, float z1, float x2, float y2, float z2,
                          int colour)
{
    const float a[3] = {x1, y1, z1};
    const float b[3] = {x2, y2, z2};
    kq_baseed_tellmark(kq_baseed_markkindline3d, a, b, 0.0f, nullptr, colour);
    kq_render_fastline3d(view->pos[0], view->pos[1], view->pos[2], ptr_tbaseed.viewmatrix, x1, y1, z1, x2, y2, z2,
                         colour);
}

void kq_baseed_markpoint3d(const kq_tbaseedview *view, float x, float y, float z, int colour)
{
    const float a[3] = {x, y, z};
    kq_baseed_tellmark(kq_baseed_markkindpoint3d, a, nullptr, 0.0f, nullptr, colour);
    kq_render_fastpoint3d(view->pos[0], view->pos[1], view->pos[2], ptr_tbaseed.viewmatrix, x, y, z, colour);
}

void kq_baseed_marksphere3d(const kq_tbaseedview *view, float x, float y, float z, float radius, int colour)
{
    const float a[3] = {x, y, z};
    kq_baseed_tellmark(kq_baseed_markkindsphere3d, a, nullptr, radius, nullptr, colour);
    kq_render_fastsphere3d(view->pos[0], view->pos[1], view->pos[2], ptr_tbaseed.viewmatrix, x, y, z, radius,
                           colour);
}

void kq_baseed_markbox3d(const kq_tbaseedview *view, float x, float y, float z, float halfx, float halfy, float halfz,
                         int colour)
{
    const float a[3] = {x, y, z};
    const float b[3] = {halfx, halfy, halfz};
    kq_baseed_tellmark(kq_baseed_markkindbox3d, a, b, 0.0f, nullptr, colour);
    kq_render_fastbox3d(view->pos[0], view->pos[1], view->pos[2], ptr_tbaseed.viewmatrix, x, y, z, halfx, halfy,
                        halfz, colour);
}

void kq_baseed_markprint3d(const kq_tbaseedview *view, float x, float y, float z, const char *text, int colour)
{
    char label[kq_str_size];
    std::strncpy(label, text != nullptr ? text : "", sizeof(label) - 1);
    label[sizeof(label) - 1] = 0;
    const float a[3] = {x, y, z};
    kq_baseed_tellmark(kq_baseed_markkindprint3d, a, nullptr, 0.0f, label, colour);
    kq_render_fastprint3d(view->pos[0], view->pos[1], view->pos[2], ptr_tbaseed.viewmatrix, x, y, z,
                          reinterpret_cast<const int8_t *>(label), colour);
}

void kq_baseed_markline2d(float x1, float y1, float x2, float y2, int colour)
{
    const float a[3] = {x1, y1, 0.0f};
    const float b[3] = {x2, y2, 0.0f};
    kq_baseed_tellmark(kq_baseed_markkindline2d, a, b, 0.0f, nullptr, colour);
    kq_render_fastline2d(x1, y1, x2, y2, colour);
}

void kq_baseed_markpoint2d(float x, float y, int colour)
{
    const float a[3] = {x, y, 0.0f};
    kq_baseed_tellmark(kq_baseed_markkindpoint2d, a, nullptr, 0.0f, nullptr, colour);
    kq_render_fastpoint2d(x, y, colour);
}

void kq_baseed_marksphere2d(float x, float y, float radius, int colour)
{
    const float a[3] = {x, y, 0.0f};
    kq_baseed_tellmark(kq_baseed_markkindsphere2d, a, nullptr, radius, nullptr, colour);
    kq_render_fastsphere2d(x, y, radius, colour);
}
