#ifndef KQ_WINBOXCOLOR_H
#define KQ_WINBOXCOLOR_H

// The colour picker and the rectangle handles that editors drag on the
// screen. Main thread only; input is polled from mouse 0.

// The picker panel inside the picker's client, inclusive: presses there
// belong to the sliders and inputs; anywhere else they sample the screen.
constexpr int kq_winbox_colorpanelx0 = 400;
constexpr int kq_winbox_colorpanely0 = 254;
constexpr int kq_winbox_colorpanelx1 = 698;
constexpr int kq_winbox_colorpanely1 = 418;
// The swatch of the current colour, client pixels.
constexpr int kq_winbox_colorswatchx = 498;
constexpr int kq_winbox_colorswatchy = 328;
constexpr int kq_winbox_colorswatchw = 28;
constexpr int kq_winbox_colorswatchh = 22;

// Edits the four components live (each clamped to 0..255 first) until the
// window is closed; 0, and nothing at all while the toolkit is not installed.
int kq_winbox_selectcolor(int *alpha, int *red, int *green, int *blue);

// Handle modes: 1..9 the handles top-left to bottom-right row by row
// (5 the centre), 0 none.
constexpr int kq_winbox_squarenone = 0;
constexpr int kq_winbox_squarecentre = 5;
constexpr int kq_winbox_squarelast = 9;
// A handle is picked within this many pixels on both axes.
constexpr int kq_winbox_squarepick = 4;
constexpr int kq_winbox_squaremin = 16;
constexpr int kq_winbox_squarehandle = 8;

// Once a frame: picks a handle on the press frame and drags it while the
// left button is held; the size never falls below 16 x 16.
void kq_winbox_squareeditormanage(int *x, int *y, int *sizex, int *sizey, int *mode);
// The outline and its nine handle squares in an RGB565 colour.
void kq_winbox_squareeditordisplay(int x, int y, int sizex, int sizey, int colour);

#endif
