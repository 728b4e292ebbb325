#ifndef KQ_WINBOX_H
#define KQ_WINBOX_H

// The window toolkit. The console is where every module reports: a line goes
// to standard output, into the console buffer of the newest 500 lines (while
// the toolkit is installed) and to the log file (while logging is on). The
// print family is the core's (kq_consolprint.h); the buffer and the console
// views are the toolkit's.

#include <cstdint>

#include "kq_bitmaptheme.h"
#include "kq_consolprint.h"

struct kq_tbitmap;
struct kq_tfield;
struct kq_twinboxtreeselectitem;

// The glyphs of the toolkit's fonts (kq_twinboxfont in kq_bitmaptheme.h).
constexpr int kq_winbox_firstglyph = 32;
constexpr int kq_winbox_lastshown = 127;
constexpr int kq_winbox_nbglyph = kq_winbox_nbcode - kq_winbox_firstglyph;
constexpr int kq_winbox_fonttypefixed = 0;
constexpr int kq_winbox_fonttypeproportional = 1;
// Text measured per call, and the line cells of the text editors' copy buffer.
constexpr int kq_winbox_textmax = 512;
constexpr int kq_winbox_textlinesize = 512;

constexpr int kq_winbox_nbskin = 26;
constexpr int kq_winbox_titlesplit = 23;
constexpr int kq_winbox_menutitlesperpage = 2;
constexpr int kq_winbox_pathsize = 512;

// The toolkit's one record, read directly by other modules. The logo slot
// is the installed flag.
struct kq_twinbox {
    kq_twinboxcolor color[kq_winbox_nbcolor];
    int32_t nbfont; // the font table, read directly by picture text
    kq_twinboxfont *font;
    kq_tbitmap *logo;
    kq_tbitmap *mainmenu;
    kq_tbitmap *submenuselect;
    kq_tbitmap *iconbar;
    kq_tbitmap *icons;
    kq_tbitmap *winbutton;
    kq_tbitmap *winborderleft;
    kq_tbitmap *winborderright;
    kq_tbitmap *winborderbottom;
    kq_tbitmap *button;
    kq_tbitmap *togglebutton;
    kq_tbitmap *hscroller;
    kq_tbitmap *hcursor;
    kq_tbitmap *vscroller;
    kq_tbitmap *vcursor;
    kq_tbitmap *colorpck;
    kq_tbitmap *progressbar;
    kq_tbitmap *checkbox;
    kq_tbitmap *togglecheckbox;
    kq_tbitmap *slider;
    kq_tbitmap *spinner;
    kq_tbitmap *droplist;
    kq_tbitmap *buttonup;
    kq_tbitmap *buttondown;
    kq_tbitmap *buttonleft;
    kq_tbitmap *buttonright;
    int32_t titlesplit;        // title-bar column from which the middle stretches
    int32_t menupage;          // first page of menu titles in the menu bar
    int32_t menutitlesperpage;
    char *consoltext;          // 500 lines of 70 bytes, oldest first
    uint16_t *consolcolor;     // RGB565 colour of each line
    int32_t consolfirstline;   // first line shown by the console views
    int32_t printcounter;      // print-family lines since the last refresh
    char savedvolume[kq_winbox_pathsize];
    char saveddirectory[kq_winbox_pathsize];
    int32_t nbselect;          // the global select list
    kq_twinboxtreeselectitem *select;
    int32_t nbtextline;        // the text editors' copy buffer, 512-byte lines
    char *textline;
    int32_t texteditorcursorx; // the live view of the text editor shown
    int32_t texteditorcursory;
    int32_t texteditorfirstx;
    int32_t texteditorfirsty;
    int32_t fieldeditordepth;
};

extern kq_twinbox ptr_twinbox;

// The pictures install reads, in the order it loads them; the data tool
// draws the same files.
struct kq_twinboxskin {
    kq_tbitmap *kq_twinbox::*slot;
    const char *file;
    int32_t unpacked; // unpacked at install: blitted on every window frame
};
extern const kq_twinboxskin kq_winbox_skin[kq_winbox_nbskin];
constexpr const char *kq_winbox_cursorfile = "winbox/cursor.bvf";

constexpr int kq_winbox_nbinstalledfont = 3;
struct kq_twinboxfontfile {
    const char *file;
    int32_t sizex;
    int32_t sizey;
    int32_t type;
};
extern const kq_twinboxfontfile kq_winbox_fontfile[kq_winbox_nbinstalledfont];

// The application's commands that the toolkit's menus and console reach
// (the options dialog, a console command line): lent by the application
// when the program loads; unset, they do nothing and give 0.
void kq_winbox_setapplication(int (*option)(), int (*command)(const char *line));
int kq_winbox_applicationoption();
int kq_winbox_applicationcommand(const char *line);
// The IDE's plugin commands that the editors' "Plugin" menus reach: load a
// plugin, the close dialog, a launch of a plugin's "main", the help
// browser. Lent by the application when the program loads; unset, they do
// nothing and give 0.
void kq_winbox_setplugin(int (*load)(), int (*close)(), int (*launch)(), int (*browsehelp)());
int kq_winbox_applicationpluginload();
int kq_winbox_applicationpluginclose();
int kq_winbox_applicationpluginlaunch();
int kq_winbox_applicationbrowsehelp();
// The picture file dialog of the paint tool, lent by it: the loaded picture
// (the caller's) or null; unset, null.
void kq_winbox_setpictureload(kq_tbitmap *(*load)());
kq_tbitmap *kq_winbox_applicationloadpicture();
// The paint tool over a picture, lent by it: the edited picture (the
// caller's; it may be the one given, which stays the caller's too) or null
// when nothing came of it; unset, null.
void kq_winbox_setpictureedit(kq_tbitmap *(*edit)(kq_tbitmap *));
kq_tbitmap *kq_winbox_applicationeditpicture(kq_tbitmap *bitmap);
// The graph editor on a field's graph (the field editor's "Edit graph"),
// lent by it: the field keeps what it edited; unset, nothing happens.
void kq_winbox_setgraphedit(void (*edit)(kq_tfield *field));
void kq_winbox_applicationeditgraph(kq_tfield *field);

// Loads the pictures through the file layer (the caller mounts their
// image); 0, or -1 without the logo, which leaves the toolkit uninstalled.
int kq_winbox_install();
// Only when installed.
int kq_winbox_uninstall();

// RGB565 words of theme colours 0 to 4; the theme has no setter.
int kq_winbox_getcolor0();
int kq_winbox_getcolor1();
int kq_winbox_getcolor2();
int kq_winbox_getcolor3();
int kq_winbox_getcolor4();

// Fonts. Insert takes the bitmap (converted to 8 bits, unpacked) and gives
// its index; a null bitmap, or a cell of 0 or larger than the sheet, gives
// -1 (the bitmap freed). Replace always consumes the bitmap: kept, or freed
// for a bad index, type or cell. Out-of-range indexes give 0, null or -1.
int kq_winbox_insertfont(kq_tbitmap *bitmap, int cellwidth, int cellheight, int type);
int kq_winbox_replacefont(kq_tbitmap *bitmap, int cellwidth, int cellheight, int index, int type);
int kq_winbox_freefont();
char *kq_winbox_getfontname(int index);
// Any case; -1 when no font's bitmap has the name.
int kq_winbox_getnamedfont(const char *name);
int kq_winbox_getfontsizex(int index);
int kq_winbox_getfontsizey(int index);
int kq_winbox_getfonttype(int index);
// Codes outside 32..127 measure as '.'.
int kq_winbox_getfontcellsize(int index, int code);
// At most 512 characters; codes up to 31 and from 128 measure as '.'.
int kq_winbox_getfonttextsize(int index, const char *text);

int kq_winbox_getconsolnbline();
// Copies the 70 bytes of a line into buffer (at least 71 bytes), terminated.
int kq_winbox_getconsolline(int line, char *buffer, int *colour);
int kq_winbox_setconsolline(int line, const char *text, int colour);
int kq_winbox_clearconsol();

// Console views. The window views need the toolkit installed; the direct
// console only a frame buffer (its lines need the fonts).
int kq_winbox_showconsol(int x, int y);
// The interactive console with its command line; nothing in console mode.
int kq_winbox_consol(int x, int y);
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
