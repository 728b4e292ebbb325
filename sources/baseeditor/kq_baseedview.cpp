// The editor's 3D view: its accessors and camera presets, the brackets that
// install the edited level for one redraw, and the frame that lays out the
// views with their ground grid and axis graduations around the passes.

#include <cstdlib>
#include <cstring>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_bitmap.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_math.h"
#include "kq_model.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_winbox.h"
#include "kq_world3d.h"

// ---- accessors and presets ----

char *kq_baseed_getbasefilename()
{
    return ptr_tbaseed.basefilename;
}

// Whole-number arguments are stored as floats, because the reticle subtracts the camera's float
// position from them.
void kq_baseed_setcursorpos(int x, int y, int z)
{
    ptr_tbaseed.cursorpos[0] = static_cast<float>(x);
    ptr_tbaseed.cursorpos[1] = static_cast<float>(y);
    ptr_tbaseed.cursorpos[2] = static_cast<float>(z);
}

// The casts cut toward zero: a cursor at 12.75 reads back as 12 and one at -12.75 as -12. All
// three pointers are written without a test, so each must be valid.
void kq_baseed_getcursorpos(int *x, int *y, int *z)
{
    *x = static_cast<int>(ptr_tbaseed.cursorpos[0]);
    *y = static_cast<int>(ptr_tbaseed.cursorpos[1]);
    *z = static_cast<int>(ptr_tbaseed.cursorpos[2]);
}

void kq_baseed_scn3dprintstatus(kq_tscn3d *scene)
{
    // Without a scene neither the status nor the console call is made.
    if (scene == nullptr)
        return;
    kq_scn3d_printstatus(scene);
    kq_winbox_consol(-1, -1);
}

namespace {

// Angles are whole numbers in which 2048 is a quarter turn, so 8192 makes a full one.
void kq_baseed_setcameraang(int x, int y, int z)
{
    ptr_tbaseed.cameraang[0] = x;
    ptr_tbaseed.cameraang[1] = y;
    ptr_tbaseed.cameraang[2] = z;
}

} // namespace

// Camera and 3D cursor both go back to their start. This changes only the editor's stored copy:
// with a level installed, the uninstall overwrites that copy with the level's camera, so a preset
// has to be set outside the install bracket to last.
void kq_baseed_resetview()
{
    ptr_tbaseed.camerapos[0] = 0.0f;
    ptr_tbaseed.camerapos[1] = kq_baseed_cameray;
    ptr_tbaseed.camerapos[2] = kq_baseed_cameraz;
    kq_baseed_setcameraang(0, 0, 0);
    std::memset(ptr_tbaseed.cursorpos, 0, sizeof ptr_tbaseed.cursorpos);
}

// The three presets turn the camera and leave its position alone; only kq_baseed_resetview moves
// it.
void kq_baseed_setfrontview()
{
    kq_baseed_setcameraang(0, 0, 0);
}

// A quarter turn about y.
void kq_baseed_setleftview()
{
    kq_baseed_setcameraang(0, 2048, 0);
}

// A quarter turn about x, the same angles that the top quarter of the four-view layout uses.
void kq_baseed_settopview()
{
    kq_baseed_setcameraang(-2048, 0, 0);
}

// ---- the brackets of one redraw ----

namespace {

// The model the install put into the level, so that the uninstall removes
// that one: a level script run by the install may have changed the list,
// and an index would then name one of the user's models.
kq_tbase *kq_baseed_helperlevel = nullptr;
// Null whenever no helper is waiting to be removed; kq_baseed_deletehelper clears it on each call.
kq_tmodel *kq_baseed_helperinserted = nullptr;

constexpr char kq_baseed_helpername[] = "helpermodel";

// The helper becomes an ordinary model of the level, with one actor at the origin to show it. Its
// skin receives a copy of the editor's scene, so ptr_tbaseed.helpermodel itself is there to be
// copied again at the next redraw.
void kq_baseed_inserthelper(kq_tbase *base)
{
    const int index = kq_base_insertmodel(base, kq_baseed_helpername);
    kq_tmodel *model = kq_base_getindexedmodel(base, index);
    // A failed insert is noticed here, before anything is recorded, so the uninstall finds no
    // helper to delete.
    if (model == nullptr)
        return;
    ptr_tbaseed.helpermodelindex = index;
    kq_model_insertskin(base, model, kq_scn3d_copy(ptr_tbaseed.helpermodel));
    kq_base_insertactor(base, kq_baseed_helpername, index, 0.0f, 0.0f, 0.0f, 0, 0, 0);
    kq_baseed_helperlevel = base;
    kq_baseed_helperinserted = model;
}

// A model freed while installed may have left its address to a new one:
// the name must still be the helper's too.
void kq_baseed_deletehelper(kq_tbase *base)
{
    // Taken and cleared before the first return, so a pointer left from one redraw can never be
    // matched in a later one.
    kq_tmodel *inserted = kq_baseed_helperinserted;
    const bool same = kq_baseed_helperlevel == base;
    kq_baseed_helperlevel = nullptr;
    kq_baseed_helperinserted = nullptr;
    if (inserted == nullptr || !same)
        return;
    // The address is only compared until it is found in the list; the name is read after that,
    // when the pointer is known to be a model the level still holds.
    for (int i = kq_base_getnbmodel(base) - 1; i >= 0; i--)
        if (kq_base_getindexedmodel(base, i) == inserted) {
            if (kq_str_cmp(kq_model_getname(inserted), kq_baseed_helpername) == 0)
                kq_base_deletemodel(base, i);
            return;
        }
}

} // namespace

// Picks one subject: the level if given, else the world, else the single scene.
// kq_baseed_uninstalldisplay makes the same choice again from the same pointers, so base,
// ptrworld3d and ptrscn3d must not change between the two calls.
void kq_baseed_installdisplay(kq_tbase *base)
{
    ptr_tbaseed.editmode = 1;
    if (base != nullptr) {
        // Before kq_base_install, so that the install already covers the helper's model and actor.
        if (ptr_tbaseed.helpermodel != nullptr)
            kq_baseed_inserthelper(base);
        kq_base_install(base);
        // After the install, so the editor's camera wins over whatever the install left in the
        // level.
        kq_base_setcamerapos(base, ptr_tbaseed.camerapos[0], ptr_tbaseed.camerapos[1], ptr_tbaseed.camerapos[2]);
        kq_base_setcameraang(base, ptr_tbaseed.cameraang[0], ptr_tbaseed.cameraang[1], ptr_tbaseed.cameraang[2]);
        // The count is taken after the install and so includes the helper's actor.
        for (int i = 0; i < kq_base_getnbactor(base); i++)
            kq_actor_setdisplayon(kq_base_getindexedactor(base, i));
    } else if (ptr_tbaseed.ptrworld3d != nullptr) {
        kq_world3d_install(ptr_tbaseed.ptrworld3d);
        kq_world3d_installmaterial3d(ptr_tbaseed.ptrworld3d);
    } else if (ptr_tbaseed.ptrscn3d != nullptr) {
        kq_scn3d_install(ptr_tbaseed.ptrscn3d);
    }
}

// Undoes the install in reverse order. The camera is read first, which is how a move made in the
// level during the redraw reaches the editor and the next install.
void kq_baseed_uninstalldisplay(kq_tbase *base)
{
    if (base != nullptr) {
        kq_base_getcamerapos(base, &ptr_tbaseed.camerapos[0], &ptr_tbaseed.camerapos[1], &ptr_tbaseed.camerapos[2]);
        kq_base_getcameraang(base, &ptr_tbaseed.cameraang[0], &ptr_tbaseed.cameraang[1], &ptr_tbaseed.cameraang[2]);
        kq_base_uninstall(base);
        // Only once the level is uninstalled, mirroring the insert that came before the install.
        kq_baseed_deletehelper(base);
    } else if (ptr_tbaseed.ptrworld3d != nullptr) {
        kq_world3d_uninstallmaterial3d(ptr_tbaseed.ptrworld3d);
        kq_world3d_uninstall(ptr_tbaseed.ptrworld3d);
    } else if (ptr_tbaseed.ptrscn3d != nullptr) {
        kq_scn3d_uninstall(ptr_tbaseed.ptrscn3d);
    }
    ptr_tbaseed.editmode = 0;
}

// ---- the frame ----

namespace {

// Thickness of the bars. The bar tables below write it as a plain 3, so both must change together.
constexpr int kq_baseed_bar = 3;
constexpr int kq_baseed_fullscreentop = 19; // the IDE's menu bar stays
constexpr int kq_baseed_wide = 2048;        // field of view of the camera views
constexpr int kq_baseed_narrow = 256;       // of the near-parallel ones
constexpr float kq_baseed_far = 16384.0f;   // their distance
constexpr int kq_baseed_gridhalf = 32768;
constexpr int kq_baseed_unit = 256;

// 0 gives four views, 2 one view over the screen below the menu bar, and any other value one
// framed view between the margins.
int kq_baseed_layout()
{
    return kq_field_getindexedkeyint(kq_sys_getfield(), ptr_tbaseed.viewmodekey, 0);
}

struct kq_tbaseedrect {
    // w and h are sizes, not the far corner; the clip calls take edges instead.
    int x, y, w, h;
};

void kq_baseed_fill(const kq_tbaseedrect &r, int red, int green, int blue)
{
    kq_screen_drawbox(r.x, r.y, r.w, r.h, 255, red, green, blue, 0, 255, 255, 255, 255);
}

void kq_baseed_bars(const kq_tbaseedrect *bars, int count)
{
    for (int i = 0; i < count; i++)
        kq_baseed_fill(bars[i], 192, 192, 0);
}

// The view area between the margins.
struct kq_tbaseedarea {
    // t, b, l and r are margin widths, so the right edge is sx - r. A screen 800 wide with margins
    // 10 and 20 gives w = 770 and hw = 385.
    int sx, sy, t, b, l, r, w, h, hw, hh;
};

kq_tbaseedarea kq_baseed_area()
{
    kq_tbaseedarea a{};
    a.sx = kq_screen_getsizex();
    a.sy = kq_screen_getsizey();
    a.t = ptr_tbaseed.margintop;
    a.b = ptr_tbaseed.marginbottom;
    a.l = ptr_tbaseed.marginleft;
    a.r = ptr_tbaseed.marginright;
    a.w = a.sx - a.l - a.r;
    a.h = a.sy - a.t - a.b;
    a.hw = a.w >> 1;
    a.hh = a.h >> 1;
    return a;
}

// One of the four views: its clip, background, projection, mode and camera.
void kq_baseed_quarter(const kq_tbaseedarea &a, int index, kq_tbaseedview *view)
{
    // The bars belong to the whole frame, so only the first view draws them. With l = 10, w = 770
    // and hw = 385 the vertical ones cover 10 to 12, 394 to 396 and 777 to 779, which leaves 13 to
    // 393 for the left views and 397 to 776 for the right.
    if (index == 0) {
        const kq_tbaseedrect bars[] = {{a.l, a.t, a.w, 3},
                                       {a.l, a.t + a.hh - 1, a.w, 3},
                                       {a.l, a.sy - a.b - 3, a.w, 3},
                                       {a.l, a.t, 3, a.h},
                                       {a.l + a.hw - 1, a.t, 3, a.h},
                                       {a.sx - a.r - 3, a.t, 3, a.h}};
        kq_baseed_bars(bars, 6);
    }
    // Bit 0 of the index picks the column and bit 1 the row: view 2 is bottom left, view 3 bottom
    // right.
    const bool right = (index & 1) != 0, bottom = (index & 2) != 0;
    const int left = right ? a.l + a.hw + 2 : a.l + kq_baseed_bar;
    const int top = bottom ? a.t + a.hh + 2 : a.t + kq_baseed_bar;
    kq_eng3d_setclipping(left, right ? a.sx - a.r - 4 : a.l + a.hw - 2, top, bottom ? a.sy - a.b - 4 : a.t + a.hh - 3,
                         kq_baseed_option("render_farclipping"));
    // Only view 3 is solid, on black; the other three are wireframe on grey.
    const int grey = index == 3 ? 0 : 92;
    kq_baseed_fill({left, top, right ? a.hw - 5 : a.hw - 4, a.hh - 4}, grey, grey, grey);
    kq_eng3d_setfov(index == 1 || index == 2 ? kq_baseed_narrow : kq_baseed_wide);
    if (index == 3)
        kq_eng3d_switchtozbuffer();
    else
        kq_eng3d_switchtowireframe();
    // View 1 looks straight down. y grows downward, so subtracting the distance lifts the camera;
    // the narrow field of view makes up for the distance and flattens the perspective. Only this
    // view's copy is moved, not the level's camera.
    if (index == 1) {
        view->pos[1] -= kq_baseed_far;
        view->ang[0] = -2048;
        view->ang[1] = view->ang[2] = 0;
    } else if (index == 2) {
        view->pos[2] += kq_baseed_far;
        view->ang[0] = view->ang[1] = view->ang[2] = 0;
    }
}

// Layouts 1 and 2 keep the field of view and mode the engine's install set.
void kq_baseed_single(const kq_tbaseedarea &a, bool full)
{
    const int far = kq_baseed_option("render_farclipping");
    if (full) {
        kq_eng3d_setclipping(0, a.sx, kq_baseed_fullscreentop, a.sy, far);
        kq_baseed_fill({0, kq_baseed_fullscreentop, a.sx, a.sy}, 0, 0, 0);
        return;
    }
    const kq_tbaseedrect bars[] = {
        {a.l, a.t, a.w, 3}, {a.l, a.sy - a.b - 3, a.w, 3}, {a.l, a.t, 3, a.h}, {a.sx - a.r - 3, a.t, 3, a.h}};
    kq_baseed_bars(bars, 4);
    // The clip edges are inclusive and match the fill: with l = 10 and w = 770 both cover 13 to
    // 776, 764 pixels.
    kq_eng3d_setclipping(a.l + 3, a.sx - a.r - 4, a.t + 3, a.sy - a.b - 4, far);
    kq_baseed_fill({a.l + 3, a.t + 3, a.w - 6, a.h - 6}, 0, 0, 0);
}

// The plane y = 0 from -32768 to +32768 in pieces of one cell, after the
// vertical axis; every fifth 256-unit line stands out.
void kq_baseed_grid(const kq_tbaseedview *view, int cell)
{
    // The line calls project through the shared matrix, so it has to be this view's before the
    // first one.
    kq_baseed_viewmatrix(view);
    const int plain = kq_baseed_colour(64, 64, 64);
    const int alongx = kq_baseed_colour(64, 128, 64);
    const int alongz = kq_baseed_colour(128, 64, 64);
    // Cells of 256 give 256 pieces a side, cells of 512 give 128. The plane takes two lines a
    // cell, 131072 or 32768, so four views with the doubled cell draw as many as one view with the
    // plain cell.
    const int count = 2 * kq_baseed_gridhalf / cell;
    const int step = cell / kq_baseed_unit;
    // k counts 256-unit lines from the origin, so marks fall alike on both sides of it. With cells
    // of 512 k is always even, and only every tenth unit line is marked.
    const auto marked = [](int k) { return k % 5 == 0; };
    for (int i = 0; i < count; i++) {
        const int k = -kq_baseed_gridhalf / kq_baseed_unit + i * step;
        const float y = static_cast<float>(k * kq_baseed_unit);
        kq_baseed_markline3d(view, 0.0f, y, 0.0f, 0.0f, y + static_cast<float>(cell), 0.0f,
                             marked(k) ? alongz : plain);
    }
    for (int i = 0; i < count; i++) {
        const int kx = -kq_baseed_gridhalf / kq_baseed_unit + i * step;
        const float x = static_cast<float>(kx * kq_baseed_unit);
        // Depends on x alone, so it is settled once for the whole inner loop.
        const int linez = marked(kx) ? alongz : plain;
        for (int j = 0; j < count; j++) {
            const int kz = -kq_baseed_gridhalf / kq_baseed_unit + j * step;
            const float z = static_cast<float>(kz * kq_baseed_unit);
            kq_baseed_markline3d(view, x, 0.0f, z, x + static_cast<float>(cell), 0.0f, z,
                                 marked(kz) ? alongx : plain);
            kq_baseed_markline3d(view, x, 0.0f, z, x, 0.0f, z + static_cast<float>(cell), linez);
        }
    }
}

// Numbers along each axis near the camera: every 256 units from afar,
// every 32 when the camera is close to the axis; then the unit axes.
void kq_baseed_graduations(const kq_tbaseedview *view)
{
    kq_baseed_viewmatrix(view);
    const int grey = kq_baseed_colour(128, 128, 128);
    const float half = static_cast<float>(kq_baseed_gridhalf);
    for (int axis = 0; axis < 3; axis++) {
        float end[3] = {0.0f, 0.0f, 0.0f};
        end[axis] = half;
        const float d = kq_math_getdistpointsegment(view->pos[0], view->pos[1], view->pos[2], -end[0], -end[1],
                                                    -end[2], end[0], end[1], end[2]);
        // Each axis is judged by itself: beside the x axis its labels come every 32 units while
        // those of z may still come every 256.
        const bool far = d > 1024.0f;
        const int first = far ? -kq_baseed_gridhalf : -4 * kq_baseed_gridhalf;
        const int last = far ? kq_baseed_gridhalf - kq_baseed_unit : 4 * kq_baseed_gridhalf - 32;
        const int step = far ? kq_baseed_unit : 32;
        const float reach = far ? 4096.0f : 1024.0f;
        for (int n = first; n <= last; n += step) {
            // Keeps the labels to those around the camera. At coordinate 1000 the far case prints
            // -3072 to 4864, 32 labels, and the near case 0 to 2016, 64 labels.
            if (std::abs(view->pos[axis] - static_cast<float>(n)) > reach)
                continue;
            float at[3] = {0.0f, 0.0f, 0.0f};
            at[axis] = static_cast<float>(n);
            char text[kq_str_size];
            kq_str_inttodec(text, n);
            kq_baseed_markprint3d(view, at[0], at[1], at[2], text, grey);
        }
    }
    const int blue = kq_baseed_colour(0, 64, 255);
    const int white = kq_baseed_colour(255, 255, 255);
    static const char *const names[3] = {"X axis", "Y axis", "Z axis"};
    for (int axis = 0; axis < 3; axis++) {
        float end[3] = {0.0f, 0.0f, 0.0f};
        end[axis] = static_cast<float>(kq_baseed_unit);
        kq_baseed_markline3d(view, 0.0f, 0.0f, 0.0f, end[0], end[1], end[2], blue);
        kq_baseed_markprint3d(view, end[0], end[1], end[2], names[axis], white);
    }
}

} // namespace

// Needs the install bracket around it. Each view works on its own copy of the camera, and the
// order within a view is layout, grid, passes, graduations, markers, so that numbers and marks
// land over the picture.
void kq_baseed_display(kq_tbase *base)
{
    kq_tbaseedview level{};
    if (base != nullptr) {
        kq_base_getcamerapos(base, &level.pos[0], &level.pos[1], &level.pos[2]);
        kq_base_getcameraang(base, &level.ang[0], &level.ang[1], &level.ang[2]);
    } else {
        std::memcpy(level.pos, ptr_tbaseed.camerapos, sizeof level.pos);
        std::memcpy(level.ang, ptr_tbaseed.cameraang, sizeof level.ang);
    }
    const kq_tbaseedarea area = kq_baseed_area();
    for (int index = 0; index < 4; index++) {
        const int layout = kq_baseed_layout();
        if (layout != 0 && index > 0)
            break;
        kq_tbaseedview view = level;
        if (layout == 0)
            kq_baseed_quarter(area, index, &view);
        else
            kq_baseed_single(area, layout == 2);
        // Read once a view, so grid and graduations appear together or not at all.
        const bool grid = kq_baseed_option("baseeditor_displaygrid") != 0;
        if (grid)
            kq_baseed_grid(&view, layout == 0 ? 2 * kq_baseed_unit : kq_baseed_unit);
        const int world = kq_baseed_viewpasses(base, &view);
        if (grid)
            kq_baseed_graduations(&view);
        // Nonzero only for a level that has a world, so the markers can rely on base not being
        // null.
        if (world != 0)
            kq_baseed_viewmarkers(base, &view);
    }
    // The passes write each view's camera into the level, and the uninstall reads it from there.
    // View 3 uses the level's own camera, but the layout is read anew for each view, and a change
    // could end the loop on view 1 or 2.
    if (base != nullptr) {
        kq_base_setcamerapos(base, level.pos[0], level.pos[1], level.pos[2]);
        kq_base_setcameraang(base, level.ang[0], level.ang[1], level.ang[2]);
    }
}
