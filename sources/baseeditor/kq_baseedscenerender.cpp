/*
 * Flies the editor camera through a scene, either saving each drawn frame as a numbered bitmap or
 * sampling the flight and turning it into camera keys. Both loops move the shared camera in
 * ptr_tbaseed through fly(), show it with draw(), and run until Escape. Rendering advances the
 * scene by a fixed count per frame, while recording follows the timer and converts its samples
 * only after the loop. The engine is installed before the scene and the two are removed in reverse
 * order.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_eng3d.h"
#include "kq_keyboard.h"
#include "kq_math.h"
#include "kq_mouse.h"
#include "kq_render.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfileselect.h"

namespace {

constexpr int kq_baseedrender_escape = 27;
constexpr int kq_baseedrender_lastframe = 9999;
constexpr int kq_baseedrender_suffix = 8; // "0000.bvf"

// The flight of both tools: forward on the left button, back on the right,
// the speed keys and the damped turn.
void fly(kq_tbaseedviewer *v, int key, float step)
{
    // The left button wins when both are held. With neither held the step is 0, but the speed key
    // and the turn below still apply.
    if (kq_mouse_getbutton(0, kq_mouse_buttonleft) == kq_button_stateunpressed) {
        if (kq_mouse_getbutton(0, kq_mouse_buttonright) == kq_button_stateunpressed)
            step = 0;
        else
            step = -step;
    }
    float *p = ptr_tbaseed.camerapos;
    int32_t *a = ptr_tbaseed.cameraang;
    p[0] += kq_math_getfcos(a[0]) * kq_math_getfsin(a[1]) * step;
    p[1] -= kq_math_getfsin(a[0]) * step;
    p[2] += kq_math_getfcos(a[0]) * kq_math_getfcos(a[1]) * step;
    kq_baseed_viewerspeedkey(key);
    v->pitchrate = kq_baseed_viewerdamp(v->pitchrate - kq_mouse_getdeltay(0));
    v->yawrate = kq_baseed_viewerdamp(v->yawrate - kq_mouse_getdeltax(0));
    a[0] += v->pitchrate;
    a[1] += v->yawrate;
}

void draw(kq_tscn3d *scene)
{
    const float *p = ptr_tbaseed.camerapos;
    const int32_t *a = ptr_tbaseed.cameraang;
    kq_scn3d_setcamera(scene, p[0], p[1], p[2], a[0], a[1], a[2]);
    kq_eng3d_begin3d();
    kq_scn3d_display(scene);
    kq_eng3d_end3d();
}

int ask(const char *title, int preset, int min, int max)
{
    int value = preset;
    kq_winbox_modify(title, &value, min, max, -1, -1);
    return value;
}

} // namespace

void kq_baseed_saverenderframe(kq_tbitmap *frame, const char *base, int number)
{
    // The workers finish the frame before it is read.
    kq_render_sync();
    // The crunch with 0 comes before the raw 16-bit copy, the one with 2 before the save. The copy
    // is one block, so the frame must have the screen's width and height.
    kq_bitmap_crunch(frame, 0);
    const uint16_t *screen = kq_screen_getbuffer();
    if (screen != nullptr && frame->picture != nullptr)
        std::memcpy(frame->picture, screen,
                    static_cast<size_t>(frame->sizex) * static_cast<size_t>(frame->sizey) * sizeof(uint16_t));
    kq_bitmap_crunch(frame, 2);
    char digits[kq_str_size];
    kq_str_inttodec(digits, number);
    // Pads to four digits: 7 gets three zeros and becomes "0007". The min keeps the unsigned
    // subtraction from wrapping when the number has more than four digits.
    std::string name = std::string(base) + std::string(4 - std::min<size_t>(4, std::strlen(digits)), '0') + digits + ".bvf";
    kq_bitmap_save(frame, name.c_str());
}

namespace {

std::string fpstext(int t)
{
    char text[kq_str_size];
    // t is the frame time in milliseconds, so 20 gives 50; a time of 0 shows 0 instead of dividing
    // by it.
    kq_str_floattodec(text, t > 0 ? 1000.0f / static_cast<float>(t) : 0.0f);
    return std::string("Fps: ") + text;
}

} // namespace

int kq_baseed_scn3drender(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    char path[kq_str_size] = {};
    kq_winbox_fileselect("Select target render", "bvf", path, -1, -1);
    if (path[0] == 0)
        return 0;
    int number = ask("Start frame", 0, 1, kq_baseedrender_lastframe);
    const int fps = ask("Frames per second", 10, 1, 100);
    const size_t length = std::strlen(path);
    // Drops the number and extension of the chosen name, so "shot0012.bvf" leaves "shot". A path
    // of eight characters or fewer leaves an empty base.
    const std::string base(path, length > kq_baseedrender_suffix ? length - kq_baseedrender_suffix : 0);
    kq_tbitmap *frame = kq_bitmap_create(base.c_str(), kq_screen_getsizex(), kq_screen_getsizey(), 16);
    kq_tolvenar_installeng3d(0);
    kq_scn3d_install(scene);
    kq_eng3d_clearscreen();
    kq_tbaseedviewer v;
    for (int counter = 0;; counter++) {
        const int key = kq_keyboard_inkey();
        // Movement is tied to the entered value, not to the clock, so time spent saving does not
        // alter the flight: 10 with a speed of 16 gives a step of 10.
        fly(&v, key, static_cast<float>(fps) * ptr_tbaseed.speed / 16.0f);
        kq_scn3d_setcount(scene, static_cast<uint32_t>(counter * fps));
        draw(scene);
        if (frame != nullptr)
            kq_baseed_saverenderframe(frame, base.c_str(), number);
        kq_eng3d_flush();
        kq_eng3d_clearscreen();
        // Tested after the save, so the frame on which Escape is pressed is still written.
        // Stopping past 9999 keeps the file numbers within four digits.
        if (++number > kq_baseedrender_lastframe || key == kq_baseedrender_escape)
            break;
    }
    kq_scn3d_uninstall(scene);
    kq_tolvenar_uninstalleng3d();
    if (frame != nullptr)
        kq_bitmap_free(frame);
    return 0;
}

void kq_baseed_recordkeys(kq_tscn3d *scene, const kq_tbaseedrecording *r, int nbkey)
{
    const int n = static_cast<int>(r->time.size());
    if (scene == nullptr || n == 0 || nbkey <= 0)
        return;
    std::vector<float> pos[3];
    const std::vector<float> *values[3] = {&r->x, &r->y, &r->z};
    for (int c = 0; c < 3; c++) {
        pos[c].resize(static_cast<size_t>(nbkey));
        kq_math_getspline(n, r->time.data(), values[c]->data(), nbkey, pos[c].data());
    }
    const std::vector<int> *angles[3] = {&r->ax, &r->ay, &r->az};
    int i = 0;
    for (int k = 0; k < nbkey; k++) {
        int ang[3];
        const size_t si = static_cast<size_t>(i);
        // Holds the current sample's angles before its time and once no later sample exists, so i
        // + 1 is never read past the end.
        if (k < r->time[si] || i + 1 >= n) {
            for (int c = 0; c < 3; c++)
                ang[c] = (*angles[c])[si];
        } else if (r->time[si + 1] == r->time[si]) {
            // Two samples in one key step: no span to weigh across.
            for (int c = 0; c < 3; c++)
                ang[c] = (*angles[c])[si + 1];
        } else {
            // Weights the two samples by the key's place between them: times 0 and 4 at key 1 give
            // w = 0.25, so prepared angles of 0 and 100 blend to 25.
            const float w = static_cast<float>(k - r->time[si]) / static_cast<float>(r->time[si + 1] - r->time[si]);
            for (int c = 0; c < 3; c++) {
                int a = (*angles[c])[si], b = (*angles[c])[si + 1];
                kq_math_prepinterpolang(&a, &b);
                ang[c] = static_cast<int>(static_cast<float>(b) * w + static_cast<float>(a) * (1.0f - w));
            }
        }
        kq_scn3d_insertcameraanimangle(scene, k, pos[0][static_cast<size_t>(k)], pos[1][static_cast<size_t>(k)],
                                       pos[2][static_cast<size_t>(k)], ang[0], ang[1], ang[2]);
        // i moves on only after the key is inserted, so a key that falls on the later sample's
        // time is still built from this span, with w = 1.
        if (i + 1 < n && k >= r->time[si + 1])
            i++;
    }
}

int kq_baseed_scn3drecordcamera(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    kq_scn3d_freecameraanim(scene);
    kq_tbaseedrecording r;
    kq_tolvenar_installeng3d(0x40);
    kq_scn3d_install(scene);
    kq_tbaseedviewer v;
    int clock = 0, t = 0;
    for (;;) {
        t = kq_sys_gettimer();
        clock += t;
        r.grow();
        const int key = kq_keyboard_inkey();
        fly(&v, key, static_cast<float>(t) * ptr_tbaseed.speed / 16.0f);
        draw(scene);
        const float *p = ptr_tbaseed.camerapos;
        const int32_t *a = ptr_tbaseed.cameraang;
        // Sample times are in key units of 8 timer ticks: a clock of 1000 is key 125.
        r.add(clock >> 3, p, a);
        kq_winbox_printfont(fpstext(t).c_str(), 2, 2, 0, kq_winbox_getcolor4());
        kq_eng3d_flush();
        kq_eng3d_clearscreen();
        if (key == kq_baseedrender_escape)
            break;
    }
    kq_scn3d_uninstall(scene);
    kq_tolvenar_uninstalleng3d();
    kq_winbox_printconsol(fpstext(t).c_str());
    // The key count equals the last sample's time, so keys run from 0 to one below it. A flight
    // shorter than 8 ticks inserts none, and the old keys are already gone.
    kq_baseed_recordkeys(scene, &r, clock >> 3);
    kq_scn3d_purgematerial3d(scene);
    kq_scn3d_check(scene);
    return 0;
}

namespace {

[[maybe_unused]] const bool kq_baseedrender_lent =
    (kq_tolvenar_lendmenu("Scene/Edit", "Render", kq_baseed_oneditorscene<kq_baseed_scn3drender>),
     kq_tolvenar_lendmenu("Scene/Edit", "Record camera", kq_baseed_oneditorscene<kq_baseed_scn3drecordcamera>), true);

} // namespace
