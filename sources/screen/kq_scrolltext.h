#ifndef KQ_SCROLLTEXT_H
#define KQ_SCROLLTEXT_H

// The credits roll: one list of centred title and text lines rising up the
// 256 units of the 2D overlay at 1/64 unit a millisecond, starting again
// from the bottom once the last line has left the top. Every operation but
// install and uninstall does nothing (queries give 0) while not installed.

#include <cstdint>

#include "kq_unicode.h"

struct kq_tfont;
struct kq_txarray;

constexpr int kq_scrolltext_kindtitle = 0;
constexpr int kq_scrolltext_kindtext = 1;
// State bits.
constexpr int kq_scrolltext_stateenabled = 1;
constexpr int kq_scrolltext_statelooped = 2;
// The overlay's height; the text starts with its top at the bottom edge.
constexpr float kq_scrolltext_height = 256.0f;
constexpr float kq_scrolltext_speed = 0.015625f; // units a millisecond

struct kq_tscrolltextline {
    int32_t kind;
    kq_tunicode text;
};

struct kq_tscrolltext {
    int32_t installcount; // 0 after the first install, +1 for each further one
    kq_tfont *titlefont;  // not owned
    kq_tfont *textfont;
    float viewportx, viewporty, viewportw, viewporth;
    float centrex;
    int32_t type;    // stored for scripts only
    int32_t state;
    int32_t elapsed; // ms since the scroll started
    kq_txarray *lines; // kq_tscrolltextline in insertion order
};
extern kq_tscrolltext *ptr_tscrolltext;

void kq_scrolltext_install();
// Below a count of 0 frees the lines and the record; without an install a
// fatal report that changes nothing.
void kq_scrolltext_uninstall();
void kq_scrolltext_setfont(kq_tfont *titlefont, kq_tfont *textfont);
// Only x and w place the text: the lines centre on x + w / 2.
void kq_scrolltext_setviewport(float x, float y, float w, float h);
void kq_scrolltext_settype(int type);
// 8-bit texts widen byte by byte; 16-bit texts are copied.
void kq_scrolltext_inserttitlestr(const char *text);
void kq_scrolltext_inserttextstr(const char *text);
void kq_scrolltext_inserttitleunicode(const uint16_t *text);
void kq_scrolltext_inserttextunicode(const uint16_t *text);
// The localizer's text of that index; an empty line for one it lacks.
// The localized text of an id comes from the game's localizer, which lends
// its reader when the program loads; without it an id has no text.
void kq_scrolltext_setlocalizer(uint16_t *(*getunicode)(int index));
void kq_scrolltext_inserttitlelocaleid(int id);
void kq_scrolltext_inserttextlocaleid(int id);
void kq_scrolltext_enable();
void kq_scrolltext_disable();
int kq_scrolltext_isenabled();
// From the bottom again, the looped bit cleared.
void kq_scrolltext_restart();
// 1 from the display call in which the text started again until the next.
int kq_scrolltext_haslooped();
// Once a frame: prints the visible lines, then advances by the frame time.
void kq_scrolltext_display();

#endif
