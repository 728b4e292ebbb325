#ifndef KQ_WINBOX_H
#define KQ_WINBOX_H

// The window toolkit. The console is where every module reports: a line goes
// to standard output, into the console buffer of the newest 500 lines (while
// the buffer exists) and to the log file (while logging is on).

#include <cstdint>

constexpr int kq_winbox_consolnbline = 500;
constexpr int kq_winbox_consollinesize = 70;
constexpr int kq_winbox_consolfirstshown = 473;
// Loaders print their warnings in this colour.
constexpr int kq_winbox_warningcolor = 0x8000;

// A theme colour: its RGB565 word for the calls that take one, and its
// components 0..255 for those that take a, r, g, b.
struct kq_twinboxcolor {
    int32_t value;
    int32_t a;
    int32_t r;
    int32_t g;
    int32_t b;
};

// Theme colours 0 black, 1 dark grey, 2 grey, 3 light grey, 4 white; the
// bevels of the square drawings read colours 1 to 3 at every call.
constexpr int kq_winbox_nbcolor = 5;

struct kq_tbitmap;

// A font of the toolkit: a sheet of glyphs in a grid, rows of sheet width
// div glyph width, and the advance of every code.
constexpr int kq_winbox_nbcode = 256;
struct kq_twinboxfont {
    kq_tbitmap *bitmap; // the glyph sheet, owned by the toolkit
    int32_t sizex;      // glyph width
    int32_t sizey;      // glyph height
    int32_t type;
    uint8_t cellsize[kq_winbox_nbcode];
};

// The toolkit's theme and console state (the rest of the record comes with
// the windows, fonts and skins). Other modules read the colours directly.
struct kq_twinbox {
    kq_twinboxcolor color[kq_winbox_nbcolor];
    char *consoltext;         // 500 lines of 70 bytes, oldest first
    uint16_t *consolcolor;    // RGB565 colour of each line
    int32_t consolfirstline;  // first line shown by the console views
    int32_t printcounter;     // print-family lines since the last refresh
    int32_t nbfont;           // the font table, read directly by picture text
    kq_twinboxfont *font;
};

extern kq_twinbox ptr_twinbox;

int kq_winbox_install();
int kq_winbox_uninstall();

// RGB565 words of theme colours 1 to 4.
int kq_winbox_getcolor1();
int kq_winbox_getcolor2();
int kq_winbox_getcolor3();
int kq_winbox_getcolor4();

// Standard output and the buffer; never logged (the fatal report uses it).
int kq_winbox_printdirectconsol(const char *text, int colour);
// As above, then the text and "\n" appended to the log while logging is on.
int kq_winbox_printcolorconsol(const char *text, int colour);
int kq_winbox_printconsol(const char *text);

// Quick traces: text, ":" and the value; every eighth shows the console.
int kq_winbox_print(const char *text);
int kq_winbox_printint(const char *text, int value);
int kq_winbox_printhex(const char *text, int value);
int kq_winbox_printvoid(const char *text, const void *value);
int kq_winbox_printfloat(const char *text, float value);

int kq_winbox_getconsolnbline();
// Copies the 70 bytes of a line into buffer (at least 71 bytes), terminated.
int kq_winbox_getconsolline(int line, char *buffer, int *colour);
int kq_winbox_setconsolline(int line, const char *text, int colour);
int kq_winbox_clearconsol();

// Console views. Without a screen they draw nothing.
int kq_winbox_showconsol(int x, int y);
int kq_winbox_showdirectconsol();
// Mouse buttons answered by the direct console.
constexpr int kq_winbox_buttonnone = 0;
constexpr int kq_winbox_buttonleft = 1;
constexpr int kq_winbox_buttonright = 2;
constexpr int kq_winbox_buttonmiddle = 3;

// Shows the direct console and waits for a mouse button; returns it
// (kq_winbox_buttonnone when nothing could be shown or waited for).
int kq_winbox_directconsol();

#endif
