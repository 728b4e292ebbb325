#ifndef KQ_WINBOXWINDOW_H
#define KQ_WINBOXWINDOW_H

// Toolkit windows: a frame of skin pictures around a 16-bit client bitmap
// holding the static look of its controls, drawn straight into the frame
// buffer over a saved copy of what lay beneath. Creators take positions and
// sizes in units of 2 pixels; everything stored and returned is in pixels.
// Main thread only.

#include <algorithm>
#include <cstdint>

#include "kq_bitmap.h"
#include "kq_winbox.h"

struct kq_twinboxmenu;

constexpr int kq_wbwindow_flagnone = 0;
constexpr int kq_wbwindow_flagnoheader = 1; // no title bar, borders nor bottom border
constexpr int kq_wbwindow_flaglockposx = 2; // dragging keeps x
constexpr int kq_wbwindow_flaglockposy = 4; // dragging keeps y

// Control types.
enum kq_twbressourcetype : int {
    kq_wbressource_text = 0,
    kq_wbressource_checkbox = 1,
    kq_wbressource_invcheckbox = 2,
    kq_wbressource_button = 3,
    kq_wbressource_invisiblebutton = 4,
    kq_wbressource_intinput = 5,
    kq_wbressource_charinput = 6,
    kq_wbressource_line = 7,
    kq_wbressource_color = 8,
    kq_wbressource_box = 9,
    kq_wbressource_blackbox = 10,
    kq_wbressource_whitebox = 11,
    kq_wbressource_groupbox = 12,
    kq_wbressource_hscroller = 13,
    kq_wbressource_vscroller = 14,
    kq_wbressource_simplebutton = 15,
    kq_wbressource_charinputpassword = 16,
    kq_wbressource_togglebutton = 17,
    kq_wbressource_invtogglebutton = 18,
    kq_wbressource_slider = 19,
    kq_wbressource_spinner = 20,
    kq_wbressource_droplist = 21,
    kq_wbressource_custombutton = 22,
};
constexpr int kq_wbressource_nbtype = 23;
// The names the window editor lists the types under.
extern const char *const kq_wbressource_label[kq_wbressource_nbtype];

// Rows of the client bitmap taken by a menu bar.
constexpr int kq_wbwindow_menuheight = 18;

// One control. Bound values (ptrmin to blue) belong to the caller.
struct kq_twbressource {
    int32_t type;
    int32_t state; // 1 after a left click, cleared when read
    char name[kq_winbox_textmax];
    char text[kq_winbox_textmax];
    kq_tbitmap *bitmap; // the caller's picture of a (invisible) button, never read again
    int32_t posx;       // client pixels
    int32_t posy;
    int32_t sizex;
    int32_t sizey;
    int32_t min;
    int32_t max;
    int32_t *ptrmin;
    int32_t *ptrmax;
    int32_t mask;
    int32_t comp;
    int32_t *ptrlong;
    char *ptrchar;
    int32_t *inertia;
    int32_t *alpha;
    int32_t *red;
    int32_t *green;
    int32_t *blue;
    int32_t shortcut; // kept for the resource files only
};

struct kq_twbwindow {
    char title[kq_winbox_textmax];
    int32_t flags;
    int32_t posx; // screen position of the frame's top-left corner
    int32_t posy;
    int32_t bordersize; // left and right border width
    int32_t headsize;   // title bar height
    int32_t footsize;   // bottom border height
    int32_t clientsizex;
    int32_t clientsizey;
    kq_twinboxmenu *menu; // owned
    int32_t nbressource;
    kq_twbressource *ressource; // in creation order, reallocated per control
    kq_tbitmap *bitmap;         // the client bitmap, owned
    uint16_t *background;       // frame width x frame height pixels, visible part packed top left
};

// ---- windows ----

// A packed (level 2) client bitmap of 2 sx + 2 by 2 sy + 2 pixels (18 rows
// more with a menu): a grey gradient in a bevel of colours a and c (colour b
// is not used). Null when the size does not fit a picture.
kq_tbitmap *kq_winbox_windowcreatebitmap(const char *title, int sizex, int sizey, kq_twinboxmenu *menu, int colora,
                                         int colorb, int colorc);
// Takes the bitmap and the menu; (-1, -1) centres. Null (the bitmap left to
// the caller) when not installed, for a null bitmap, or when the saved
// background cannot be allocated.
kq_twbwindow *kq_winbox_windowcreate(const char *title, kq_tbitmap *bitmap, kq_twinboxmenu *menu, int flags, int x,
                                     int y);
// A dialog's window: the client bitmap of the given units in the theme's
// colours, no menu, no flags; (-1, -1) centres. Null when it cannot be made.
kq_twbwindow *kq_winbox_windowcreatedialog(const char *title, int sizex, int sizey, int x, int y);
// Frees the window with its bitmap and menu, the screen under it restored.
void kq_winbox_windowkill(kq_twbwindow *window);
// Restores the background, moves, saves it anew; draws nothing.
void kq_winbox_windowsetpos(kq_twbwindow *window, int x, int y);
void kq_winbox_windowrefresh(kq_twbwindow *window);
// The background copies every window operation uses: the visible part of
// the frame, clipped to the screen; nothing without a frame buffer.
void kq_winbox_windowsavebackground(kq_twbwindow *window);
void kq_winbox_windowrestorebackground(kq_twbwindow *window);

kq_tbitmap *kq_winbox_windowgetbitmap(kq_twbwindow *window);
int kq_winbox_windowgetsizex(kq_twbwindow *window);
int kq_winbox_windowgetsizey(kq_twbwindow *window);
int kq_winbox_windowgetposx(kq_twbwindow *window);
int kq_winbox_windowgetposy(kq_twbwindow *window);
int kq_winbox_windowgetheadsizex(kq_twbwindow *window);
int kq_winbox_windowgetheadsizey(kq_twbwindow *window);
int kq_winbox_windowgetuserposx(kq_twbwindow *window);
int kq_winbox_windowgetuserposy(kq_twbwindow *window);

// Controls by name, any case, the first created wins; 0 when absent.
kq_twbressource *kq_winbox_windowgetressource(kq_twbwindow *window, const char *name);
// The click state, cleared by the read.
int kq_winbox_windowtestressource(kq_twbwindow *window, const char *name);
int kq_winbox_windowgetposxressource(kq_twbwindow *window, const char *name);
int kq_winbox_windowgetposyressource(kq_twbwindow *window, const char *name);
int kq_winbox_windowgetsizexressource(kq_twbwindow *window, const char *name);
int kq_winbox_windowgetsizeyressource(kq_twbwindow *window, const char *name);
int kq_winbox_windowgetrealposxressource(kq_twbwindow *window, const char *name);
int kq_winbox_windowgetrealposyressource(kq_twbwindow *window, const char *name);

// ---- control creators: append a control and paint its static look ----

int kq_winbox_windowcreatetextressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                        int shortcut);
int kq_winbox_windowcreatecheckboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                            int mask, int comp, int *value, int shortcut);
int kq_winbox_windowcreateinvcheckboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                               int mask, int comp, int *value, int shortcut);
int kq_winbox_windowcreatebuttonressource(kq_twbwindow *window, const char *name, const char *text, kq_tbitmap *bitmap,
                                          int x, int y, int sizex, int sizey, int shortcut);
int kq_winbox_windowcreateinvisiblebuttonressource(kq_twbwindow *window, const char *name, const char *text,
                                                   kq_tbitmap *bitmap, int x, int y, int sizex, int sizey,
                                                   int shortcut);
int kq_winbox_windowcreateintinputressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                            int length, int min, int max, int *value, int shortcut);
int kq_winbox_windowcreatecharinputressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                             int length, char *value, int shortcut);
int kq_winbox_windowcreatelineressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                        int length, int shortcut);
int kq_winbox_windowcreatecolorressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                         int *alpha, int *red, int *green, int *blue, int shortcut);
int kq_winbox_windowcreateboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                       int sizex, int sizey, int shortcut);
int kq_winbox_windowcreateblackboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                            int sizex, int sizey, int shortcut);
int kq_winbox_windowcreatewhiteboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                            int sizex, int sizey, int shortcut);
int kq_winbox_windowcreategroupboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                            int sizex, int sizey, int shortcut);
int kq_winbox_windowcreatehscrollerressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                             int length, int *ptrmin, int *ptrmax, int comp, int *value, int *inertia,
                                             int shortcut);
int kq_winbox_windowcreatevscrollerressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                             int length, int *ptrmin, int *ptrmax, int comp, int *value, int *inertia,
                                             int shortcut);
int kq_winbox_windowcreatesimplebuttonressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                                int sizex, int sizey, int shortcut);
int kq_winbox_windowcreatecharpasswordinputressource(kq_twbwindow *window, const char *name, const char *text, int x,
                                                     int y, int length, char *value, int shortcut);
int kq_winbox_windowcreatetogglebuttonressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                                int mask, int comp, int *value, int shortcut);
int kq_winbox_windowcreateinvtogglebuttonressource(kq_twbwindow *window, const char *name, const char *text, int x,
                                                   int y, int mask, int comp, int *value, int shortcut);
int kq_winbox_windowcreatesliderressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                          int min, int max, int *value, int shortcut);
int kq_winbox_windowcreatespinnerressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                           int min, int max, int *value, int shortcut);
int kq_winbox_windowcreatedroplistressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                            char *value, int shortcut);
int kq_winbox_windowcreatecustombuttonressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                                int index, int shortcut);

// The three-sliced face of a (toggle) button of width w at client (x, y);
// the display repaints toggle buttons with it.
void kq_winbox_drawthreeslice(kq_tbitmap *target, kq_tbitmap *picture, int x, int y, int w);
// Whether a check or toggle control is on for its bound value.
int kq_winbox_ressourceison(const kq_twbressource *ressource);

// ---- drawing onto the screen in client pixels ----

void kq_winbox_windowdrawline(kq_twbwindow *window, float x1, float y1, float x2, float y2, int a, int r, int g, int b,
                              int mode, int ma, int mr, int mg, int mb);
// Clipped to stop one pixel short of the client's right and bottom edges.
void kq_winbox_windowdrawbox(kq_twbwindow *window, int x, int y, int sizex, int sizey, int a, int r, int g, int b,
                             int mode, int ma, int mr, int mg, int mb);
// Modes -1 and -2: raised and sunken bevels in theme colours 1 to 3.
void kq_winbox_windowdrawsquare(kq_twbwindow *window, int x, int y, int sizex, int sizey, int a, int r, int g, int b,
                                int mode, int ma, int mr, int mg, int mb);
// Inside the client only, while installed.
void kq_winbox_windowdrawpixel(kq_twbwindow *window, int x, int y, int a, int r, int g, int b, int mode, int ma,
                               int mr, int mg, int mb);
// 0, 0, 0 where drawpixel would draw nothing.
void kq_winbox_windowgetpixel(kq_twbwindow *window, int x, int y, int *red, int *green, int *blue);
// Blits with modulation 255: a bitmap left of or above the client starts
// at its edge (shifted, not cropped); zooms squeeze into the visible part.
void kq_winbox_windowdrawbitmapblock(kq_twbwindow *window, int x, int y, int srcx, int srcy, int sizex, int sizey,
                                     kq_tbitmap *bitmap, int mode, int a, int r, int g, int b);
void kq_winbox_windowdrawbitmap(kq_twbwindow *window, int x, int y, kq_tbitmap *bitmap, int mode, int a, int r, int g,
                                int b);
void kq_winbox_windowdrawbitmapzoom(kq_twbwindow *window, int x, int y, int sizex, int sizey, int srcx, int srcy,
                                    int srcw, int srch, kq_tbitmap *bitmap, int mode, int a, int r, int g, int b);
void kq_winbox_windowdrawbitmaprotozoom(kq_twbwindow *window, int x, int y, int sizex, int sizey, int srcx, int srcy,
                                        int srcw, int srch, int angle, kq_tbitmap *bitmap, int mode, int a, int r,
                                        int g, int b);

// The columns at the right end of the drop list picture that its arrow
// takes: the value shown is cut to what fits left of them.
constexpr int kq_winbox_droplistarrow = 14;

// Icon index of the 20-a-row sheet as a new 24 x 24 bitmap "icon<index>";
// null while not installed. Indexes off the sheet keep what the blit clips.
constexpr int kq_winbox_iconside = 24;
constexpr int kq_winbox_iconsperrow = 20;
kq_tbitmap *kq_winbox_createicon(int index);

// ---- display and events ----

// Puts the window on the screen over its saved background: frame, client
// bitmap, menu titles and the controls' live parts. Draws only; the caller
// presents. Scrollers ease their value toward their target on each call.
void kq_winbox_windowdisplay(kq_twbwindow *window);
// The blocking step: waits for a press and handles it. -1 for the close
// box, "Close" or a null window; a menu code with (-1, -1); else 0 with the
// client position, (-1, -1) for a press nothing took, (-2, -2) after a drag.
int kq_winbox_windowtest(kq_twbwindow *window, int *x, int *y);
// The same for one frame without waiting.
int kq_winbox_windowtestdynamic(kq_twbwindow *window, int *x, int *y);

// A 64-bit client or screen sum brought back into int range.
inline int kq_winbox_saturate(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
// A skin picture's width and height, 0 for a missing one.
inline int kq_winbox_picturesizex(const kq_tbitmap *b)
{
    return b != nullptr ? b->sizex : 0;
}
inline int kq_winbox_picturesizey(const kq_tbitmap *b)
{
    return b != nullptr ? b->sizey : 0;
}

#endif
