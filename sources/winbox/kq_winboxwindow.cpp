/*
 * Makes the client bitmap of a window, builds and frees the window around it, looks after the
 * screen pixels beneath it and answers questions about its geometry and named controls. A bitmap
 * is made first and handed to the window's creation, which measures the frame from the skin
 * pictures in ptr_twinbox and saves the screen under it. Moving and killing put those pixels back
 * before they change or free anything. The saved copy is laid out for the position, frame size and
 * screen size of that moment, so these must be the same when it is restored.
 */
#include "kq_winboxwindow.h"

#include <cstdint>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_dsp.h"
#include "kq_mem.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_winboxmenu.h"

// Indexed by control type, so the order must follow the enum: entry 13 is "Hscroller", as
// kq_wbressource_hscroller is 13. A type added without a label here would leave a null pointer at
// the end, and the compiler would not complain.
const char *const kq_wbressource_label[kq_wbressource_nbtype] = {
    "Text",     "Checkbox", "Invcheckbox", "Button",       "Invisiblebutton",   "Intinput",     "Charinput",
    "Line",     "Color",    "Box",         "Blackbox",     "Whitebox",          "Groupbox",     "Hscroller",
    "Vscroller", "Simplebutton", "Charinputpassword", "Togglebutton", "Invtogglebutton", "Slider", "Spinner",
    "Droplist", "Custombutton"};

namespace {

// Grey level of the first row, and how much is added to it by the middle row: 96 climbs to 128 and
// falls back.
constexpr float kq_wbwindow_gradienttop = 96.0f;
constexpr float kq_wbwindow_gradientrise = 32.0f;
constexpr int kq_wbwindow_crunch = 2;
// Rows of the menu bar's bevel: its bottom line, then the client's top line.
constexpr int kq_wbwindow_menubottom = 16;
constexpr int kq_wbwindow_menutop = 17;

// The logo picture stands for the whole skin: while it is null, windows are neither created,
// refreshed nor killed.
bool kq_wbwindow_installed()
{
    return ptr_twinbox.logo != nullptr;
}

// Widened before adding, so that large sizes cannot overflow the sum.
int64_t kq_wbwindow_framewidth(const kq_twbwindow *w)
{
    return 2 * int64_t(w->bordersize) + w->clientsizex;
}

int64_t kq_wbwindow_frameheight(const kq_twbwindow *w)
{
    return int64_t(w->headsize) + w->clientsizey + w->footsize;
}

// Screen position, visible width and rows of a frame; false when none of it
// is on screen or there is no frame buffer.
struct kq_twbvisible {
    // The position is already clamped to the screen; stride is the full frame width in pixels, not
    // the visible width.
    int64_t x, y, w, r, stride;
};

bool kq_wbwindow_visible(const kq_twbwindow *window, kq_twbvisible *v)
{
    if (window->background == nullptr || kq_screen_getbuffer() == nullptr)
        return false;
    const int64_t sw = kq_screen_getsizex(), sh = kq_screen_getsizey();
    const int64_t x = window->posx, y = window->posy;
    const int64_t fw = kq_wbwindow_framewidth(window), fh = kq_wbwindow_frameheight(window);
    // A frame that merely touches an edge from outside counts as hidden: x + fw equal to 0 leaves
    // no column on screen.
    if (x >= sw || y >= sh || x + fw <= 0 || y + fh <= 0)
        return false;
    // Each side that sticks out is cut separately. On a 640 wide screen, an 800 wide frame at x =
    // -50 first drops to 750, then loses the 110 columns past the right edge, which leaves 640.
    int64_t w = x < 0 ? x + fw : fw;
    if (x + fw >= sw)
        w -= x + fw - sw;
    int64_t r = y < 0 ? y + fh : fh;
    if (y + fh >= sh)
        r -= y + fh - sh;
    if (w <= 0 || r <= 0)
        return false;
    *v = {x > 0 ? x : 0, y > 0 ? y : 0, w, r, fw};
    return true;
}

// The one clip rule of saves and restores: row i of the visible part lies
// at i x frame width in the background.
void kq_wbwindow_copybackground(kq_twbwindow *window, bool save)
{
    // Clipping is worked out anew on each call from the window's current position, so a restore
    // matches its save only if the window has not moved in between.
    kq_twbvisible v;
    if (!kq_wbwindow_visible(window, &v))
        return;
    uint16_t *screen = kq_screen_getbuffer();
    const int64_t sw = kq_screen_getsizex();
    const int bytes = static_cast<int>(v.w * 2);
    for (int64_t i = 0; i < v.r; i++) {
        // Screen rows lie exactly one screen width apart, while background rows lie one frame
        // width apart even when fewer pixels are visible.
        uint16_t *s = screen + (v.y + i) * sw + v.x;
        uint16_t *b = window->background + i * v.stride;
        // kq_dsp_move takes the source first: a save goes from screen to background, a restore the
        // other way.
        if (save)
            kq_dsp_move(s, b, bytes);
        else
            kq_dsp_move(b, s, bytes);
    }
}

// A 16-bit colour in the byte order of stored pixels.
uint16_t kq_wbwindow_stored(int colour)
{
    uint16_t v = static_cast<uint16_t>(colour);
    kq_sys_invertdata(&v, 2);
    return v;
}

// Pixels x0 .. x1 of row y (inclusive), inside the picture only.
void kq_wbwindow_hline(uint16_t *p, int w, int h, int y, int x0, int x1, uint16_t v)
{
    if (y < 0 || y >= h)
        return;
    for (int x = x0 < 0 ? 0 : x0; x <= x1 && x < w; x++)
        p[static_cast<int64_t>(y) * w + x] = v;
}

// Colours the first and last pixel of rows y0 to y1 inclusive, cut to the picture's height.
void kq_wbwindow_sides(uint16_t *p, int w, int h, int y0, int y1, uint16_t left, uint16_t right)
{
    for (int y = y0 < 0 ? 0 : y0; y <= y1 && y < h; y++) {
        p[static_cast<int64_t>(y) * w] = left;
        p[static_cast<int64_t>(y) * w + w - 1] = right;
    }
}

// Scans in creation order, so the first of two equal names is found. The result points into the
// window's control array and goes stale when adding a control reallocates it.
kq_twbressource *kq_wbwindow_find(kq_twbwindow *window, const char *name)
{
    if (window == nullptr || name == nullptr)
        return nullptr;
    for (int i = 0; i < window->nbressource; i++)
        if (kq_str_cmpcase(window->ressource[i].name, name) == 0)
            return &window->ressource[i];
    return nullptr;
}

} // namespace

kq_tbitmap *kq_winbox_windowcreatebitmap(const char *title, int sizex, int sizey, kq_twinboxmenu *menu, int colora,
                                         int colorb, int colorc)
{
    (void)colorb;
    // Sizes from scripts may overflow 32 bits; such a picture does not exist.
    const int64_t w64 = 2 * int64_t(sizex) + 2;
    const int64_t h64 = 2 * int64_t(sizey) + 2 + (menu != nullptr ? kq_wbwindow_menuheight : 0);
    if (w64 > INT32_MAX || h64 > INT32_MAX)
        return nullptr;
    kq_tbitmap *b = kq_bitmap_create(title != nullptr ? title : "", static_cast<int>(w64), static_cast<int>(h64), 16);
    if (b == nullptr)
        return nullptr;
    const int w = b->sizex, h = b->sizey;
    const int half = h / 2;
    // With 102 rows, half is 51 and the step about 0.63: row 0 is 96, row 51 reaches 128 and the
    // last row is back near 96. The test avoids a division by zero for a picture of one row.
    const float step = half > 0 ? kq_wbwindow_gradientrise / static_cast<float>(half) : 0.0f;
    float v = kq_wbwindow_gradienttop;
    for (int y = 0; y < h; y++) {
        const int g = static_cast<int>(v);
        kq_bitmap_drawbox(b, 0, y, w, 1, 255, g, g, g, kq_drawmode_copy, 255, 255, 255, 255);
        v = y < half ? v + step : v - step;
    }
    uint16_t *p = reinterpret_cast<uint16_t *>(kq_bitmap_getpicture(b));
    const uint16_t a = kq_wbwindow_stored(colora), c = kq_wbwindow_stored(colorc);
    // The top line stops one pixel short of the right edge and the bottom line starts one pixel
    // in, so the top right and bottom left corners keep the gradient where the two bevel colours
    // meet.
    kq_wbwindow_hline(p, w, h, 0, 0, w - 2, c);
    if (menu == nullptr) {
        kq_wbwindow_sides(p, w, h, 1, h - 2, c, a);
    } else {
        // With a menu there are two bevels, one above the other: rows 0 to 16 frame the bar, and
        // rows 17 to h - 1 frame the client area.
        kq_wbwindow_sides(p, w, h, 1, kq_wbwindow_menubottom, c, a);
        kq_wbwindow_hline(p, w, h, kq_wbwindow_menubottom, 1, w - 1, a);
        kq_wbwindow_hline(p, w, h, kq_wbwindow_menutop, 0, w - 2, c);
        kq_wbwindow_sides(p, w, h, kq_wbwindow_menutop + 1, h - 2, c, a);
    }
    kq_wbwindow_hline(p, w, h, h - 1, 1, w - 1, a);
    // Without a skin picture for the bar, its rows keep the gradient and bevel.
    if (menu != nullptr && ptr_twinbox.mainmenu != nullptr) {
        // The whole bar drawn at every x leaves its first column repeated:
        // the same pixels, one column at a time.
        kq_tbitmap *bar = ptr_twinbox.mainmenu;
        for (int x = 0; x < w; x++)
            kq_bitmap_drawbitmapblock(b, x, 0, 0, 0, 1, bar->sizey, bar, kq_drawmode_copy, 255, 255, 255, 255);
    }
    // Packing comes last, because the steps above write pixels straight into the picture.
    kq_bitmap_crunch(b, kq_wbwindow_crunch);
    return b;
}

// Everything that can fail comes before the bitmap is touched, so after a null result the bitmap
// and the menu are still the caller's, unchanged.
kq_twbwindow *kq_winbox_windowcreate(const char *title, kq_tbitmap *bitmap, kq_twinboxmenu *menu, int flags, int x,
                                     int y)
{
    if (!kq_wbwindow_installed() || bitmap == nullptr)
        return nullptr;
    // Without a header all three frame sizes are 0, and the frame is exactly the client area.
    const bool bare = (flags & kq_wbwindow_flagnoheader) != 0;
    const int border = bare ? 0 : kq_winbox_picturesizex(ptr_twinbox.winborderleft);
    const int head = bare ? 0 : kq_winbox_picturesizey(ptr_twinbox.winbutton);
    const int foot = bare ? 0 : kq_winbox_picturesizey(ptr_twinbox.winborderbottom);
    const int64_t fw = 2 * int64_t(border) + bitmap->sizex;
    const int64_t fh = int64_t(head) + bitmap->sizey + foot;
    const int64_t bytes = fw * fh * 2;
    // Room for the whole frame at 2 bytes a pixel, though less may be visible now, since a later
    // move can uncover the rest. A 210 by 126 frame needs 52920 bytes.
    if (bytes <= 0 || bytes > INT32_MAX)
        return nullptr;
    auto *background = static_cast<uint16_t *>(kq_mem_alloc(static_cast<unsigned>(bytes)));
    if (background == nullptr)
        return nullptr;
    // Cleared memory gives the window zero controls, which windowkill relies on to know there is
    // no array to free.
    auto *window = static_cast<kq_twbwindow *>(kq_mem_clearalloc(sizeof(kq_twbwindow)));
    if (window == nullptr) {
        kq_mem_dealloc(background);
        return nullptr;
    }
    kq_str_copy(window->title, title);
    window->flags = flags;
    kq_bitmap_crunch(bitmap, kq_bitmap_crunchraw);
    window->headsize = head;
    window->footsize = foot;
    // Only the pair (-1, -1) centres; a single -1 is an ordinary coordinate. On a 640 by 480
    // screen, a 202 by 102 client with a 20 row title bar lands at (219, 179); borders and foot do
    // not enter the sum.
    if (x == -1 && y == -1) {
        x = (kq_screen_getsizex() - bitmap->sizex) >> 1;
        y = (kq_screen_getsizey() - bitmap->sizey - head) >> 1;
    }
    window->posx = x;
    window->posy = y;
    window->bordersize = border;
    window->clientsizex = bitmap->sizex;
    window->clientsizey = bitmap->sizey;
    window->menu = menu;
    window->bitmap = bitmap;
    window->background = background;
    // Must follow the assignments above, since clipping reads the position, the sizes and the
    // background pointer.
    kq_winbox_windowsavebackground(window);
    return window;
}

void kq_winbox_windowkill(kq_twbwindow *window)
{
    if (!kq_wbwindow_installed() || window == nullptr)
        return;
    // Needs the background buffer and the frame sizes, so it runs before anything is freed.
    kq_winbox_windowrestorebackground(window);
    if (window->nbressource > 0)
        kq_mem_dealloc(window->ressource);
    kq_bitmap_free(window->bitmap);
    kq_winbox_freemenu(window->menu);
    kq_mem_dealloc(window->background);
    kq_mem_dealloc(window);
}

void kq_winbox_windowsetpos(kq_twbwindow *window, int x, int y)
{
    if (window == nullptr)
        return;
    // Uses the old position, so it must come before posx and posy change; the save below then uses
    // the new one.
    kq_winbox_windowrestorebackground(window);
    window->posx = x;
    window->posy = y;
    kq_winbox_windowsavebackground(window);
}

// Takes the screen as it stands for the new background. Called while the window is displayed, it
// would save the window's own pixels and later restore those.
void kq_winbox_windowrefresh(kq_twbwindow *window)
{
    if (!kq_wbwindow_installed() || window == nullptr)
        return;
    kq_winbox_windowsavebackground(window);
}

void kq_winbox_windowsavebackground(kq_twbwindow *window)
{
    if (window != nullptr)
        kq_wbwindow_copybackground(window, true);
}

// The saved copy stays intact, so restoring twice gives the same pixels.
void kq_winbox_windowrestorebackground(kq_twbwindow *window)
{
    if (window != nullptr)
        kq_wbwindow_copybackground(window, false);
}

// ---- getters ----

kq_tbitmap *kq_winbox_windowgetbitmap(kq_twbwindow *window)
{
    return window != nullptr ? window->bitmap : nullptr;
}

// Full frame width with both borders, not the client width.
int kq_winbox_windowgetsizex(kq_twbwindow *window)
{
    return window != nullptr ? static_cast<int>(kq_wbwindow_framewidth(window)) : 0;
}

int kq_winbox_windowgetsizey(kq_twbwindow *window)
{
    return window != nullptr ? static_cast<int>(kq_wbwindow_frameheight(window)) : 0;
}

int kq_winbox_windowgetposx(kq_twbwindow *window)
{
    return window != nullptr ? window->posx : 0;
}

int kq_winbox_windowgetposy(kq_twbwindow *window)
{
    return window != nullptr ? window->posy : 0;
}

// The border width, which is also the client area's x offset inside the frame.
int kq_winbox_windowgetheadsizex(kq_twbwindow *window)
{
    return window != nullptr ? window->bordersize : 0;
}

int kq_winbox_windowgetheadsizey(kq_twbwindow *window)
{
    return window != nullptr ? window->headsize : 0;
}

// Screen x of the client area's left edge: a frame at 219 with a border of 4 gives 223.
int kq_winbox_windowgetuserposx(kq_twbwindow *window)
{
    return window != nullptr ? static_cast<int>(int64_t(window->posx) + window->bordersize) : 0;
}

int kq_winbox_windowgetuserposy(kq_twbwindow *window)
{
    return window != nullptr ? static_cast<int>(int64_t(window->posy) + window->headsize) : 0;
}

kq_twbressource *kq_winbox_windowgetressource(kq_twbwindow *window, const char *name)
{
    return kq_wbwindow_find(window, name);
}

// Reading consumes the click, so a second call before the next click gives 0; two readers of one
// control would take clicks from each other.
int kq_winbox_windowtestressource(kq_twbwindow *window, const char *name)
{
    kq_twbressource *r = kq_wbwindow_find(window, name);
    if (r == nullptr)
        return 0;
    const int state = r->state;
    r->state = 0;
    return state;
}

// Relative to the client area. A control at 0 and a missing one both give 0; windowgetressource
// tells them apart.
int kq_winbox_windowgetposxressource(kq_twbwindow *window, const char *name)
{
    const kq_twbressource *r = kq_wbwindow_find(window, name);
    return r != nullptr ? r->posx : 0;
}

int kq_winbox_windowgetposyressource(kq_twbwindow *window, const char *name)
{
    const kq_twbressource *r = kq_wbwindow_find(window, name);
    return r != nullptr ? r->posy : 0;
}

int kq_winbox_windowgetsizexressource(kq_twbwindow *window, const char *name)
{
    const kq_twbressource *r = kq_wbwindow_find(window, name);
    return r != nullptr ? r->sizex : 0;
}

int kq_winbox_windowgetsizeyressource(kq_twbwindow *window, const char *name)
{
    const kq_twbressource *r = kq_wbwindow_find(window, name);
    return r != nullptr ? r->sizey : 0;
}

// Client position turned into a screen position: a control at 10, a border of 4 and a frame at 219
// give 233. The window needs no null test of its own, because a null window finds no control.
int kq_winbox_windowgetrealposxressource(kq_twbwindow *window, const char *name)
{
    const kq_twbressource *r = kq_wbwindow_find(window, name);
    return r != nullptr ? static_cast<int>(int64_t(r->posx) + window->bordersize + window->posx) : 0;
}

// The vertical offset is the title bar height instead of the border: 30 + 20 + 179 gives 229.
int kq_winbox_windowgetrealposyressource(kq_twbwindow *window, const char *name)
{
    const kq_twbressource *r = kq_wbwindow_find(window, name);
    return r != nullptr ? static_cast<int>(int64_t(r->posy) + window->headsize + window->posy) : 0;
}
