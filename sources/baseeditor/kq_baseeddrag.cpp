// Dragging objects in the level view: the whole selection along one axis
// while the left button stays down, and scene objects along the axis the
// keys choose, with the free-look camera, until Escape.
#include <cstdint>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_eventbox.h"
#include "kq_keyboard.h"
#include "kq_light.h"
#include "kq_mouse.h"
#include "kq_obj3d.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"

namespace {

constexpr int kq_baseeddrag_escape = 27;

void start(kq_tbase *base)
{
    ptr_tbaseed.cursorflag = 0;
    kq_baseed_redrawide();
    kq_keyboard_inkey(); // a key typed before does not count
    kq_baseed_loopbegin(base);
}

void finish(kq_tbase *base)
{
    kq_baseed_loopend(base);
    kq_baseed_redrawide();
}

void frameend(kq_tbase *base)
{
    const float *p = ptr_tbaseed.camerapos;
    const int32_t *a = ptr_tbaseed.cameraang;
    kq_base_setcamerapos(base, p[0], p[1], p[2]);
    kq_base_setcameraang(base, a[0], a[1], a[2]);
    kq_baseed_loopframe(base);
}

// An object's position read, moved by d along axis and written back;
// nothing for a missing object.
template <auto get, auto set, typename T> void shift(T *object, int axis, float d)
{
    if (object == nullptr)
        return;
    float p[3];
    get(object, &p[0], &p[1], &p[2]);
    p[axis] += d;
    set(object, p[0], p[1], p[2]);
}
constexpr auto shiftobj3d = shift<kq_obj3d_getpos, kq_obj3d_setpos, kq_tobj3d>;

// One selection cell moved by d along axis; paths and pathfinds by dx.
void movecell(int kind, int index, int axis, float d, float dx)
{
    kq_tbase *base = ptr_tbaseed.ptrbase;
    const float v[3] = {axis == 0 ? dx : 0, axis == 1 ? dx : 0, axis == 2 ? dx : 0};
    switch (kind) {
    case 0:
        shift<kq_actor_getfirstpos, kq_actor_setfirstpos>(kq_base_getindexedactor(base, index), axis, d);
        break;
    case 1:
        shift<kq_light_getfirstpos, kq_light_setfirstpos>(kq_base_getindexedlight(base, index), axis, d);
        break;
    case 2:
        shift<kq_eventbox_getfirstpos, kq_eventbox_setfirstpos>(kq_base_getindexedeventbox(base, index), axis, d);
        break;
    case 3:
        if (kq_tpath *path = kq_base_getindexedpath(base, index))
            kq_path_move(path, v[0], v[1], v[2]);
        break;
    case 4:
        if (kq_tpathfind *graph = kq_base_getindexedpathfind(base, index))
            kq_pathfind_move(graph, v[0], v[1], v[2]);
        break;
    case kq_baseed_selectkindobj3d:
        if (ptr_tbaseed.ptrscn3d != nullptr)
            shiftobj3d(kq_scn3d_getindexedobj3d(ptr_tbaseed.ptrscn3d, index), axis, d);
        break;
    default:
        break;
    }
}

bool leftdown()
{
    const int s = kq_mouse_getleftbutton(0);
    return s == kq_button_statetriggered || s == kq_button_statepressed;
}

// The scene tool's drag: the object at index, else every selected scene object.
struct kq_tbaseedscenedrag {
    kq_tscn3d *scene;
    int index;
};
void scenedrag(void *user, int axis, int delta)
{
    const auto *g = static_cast<const kq_tbaseedscenedrag *>(user);
    const float d = static_cast<float>(delta);
    if (kq_tobj3d *object = kq_scn3d_getindexedobj3d(g->scene, g->index)) {
        shiftobj3d(object, axis, d);
        return;
    }
    for (int n = 0; n < kq_baseed_getnbselected(kq_baseed_selectkindobj3d); n++)
        shiftobj3d(kq_scn3d_getindexedobj3d(g->scene, kq_baseed_getindexedselected(n, kq_baseed_selectkindobj3d)),
                   axis, d);
}

} // namespace

void kq_baseed_moveselected(int axis)
{
    kq_tbase *base = ptr_tbaseed.ptrbase;
    start(base);
    while (leftdown()) {
        const int key = kq_keyboard_inkey();
        const float dx = static_cast<float>(kq_mouse_getdeltax(0));
        const float d = dx + static_cast<float>(kq_mouse_getdeltay(0));
        for (int n = 0; n < kq_baseed_getnballselected(); n++)
            movecell(kq_baseed_getallselectedtype(n), kq_baseed_getallselectedindex(n), axis, d, dx);
        kq_baseed_viewerspeedkey(key);
        frameend(base);
    }
    finish(base);
}

int kq_baseed_scn3dobj3dmove(kq_tscn3d *scene, int index)
{
    if (scene == nullptr)
        return 0;
    if (index != -1 && kq_baseed_isselected(index, kq_baseed_selectkindobj3d) == 0)
        kq_baseed_selectone(index, kq_baseed_selectkindobj3d);
    kq_tbase *base = kq_baseed_getptrbase();
    start(base);
    kq_tbaseedscenedrag g{scene, index};
    kq_tbaseedlive v;
    v.state = 0;
    v.dragatonce = true;
    v.drag = scenedrag;
    v.user = &g;
    while (kq_keyboard_getlastkey() != kq_baseeddrag_escape) {
        kq_baseed_liveframe(&v);
        frameend(base);
    }
    finish(base);
    return 0;
}
