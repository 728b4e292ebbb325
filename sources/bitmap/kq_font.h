#ifndef KQ_FONT_H
#define KQ_FONT_H

// Fonts: grids of glyph cells in a bitmap (types 0 fixed, 1 proportional)
// or in a world material's texture (2 fixed, 3 proportional), kept in one
// list, with fallback fonts, a per-character effect table and the module's
// print target. Text is measured in sheet pixels and printed in screen
// units; every operation has an 8-bit and a 16-bit (unicode) twin.
// Main thread only; the module state is an unlocked global.

#include <cstdint>

#include "kq_parentclass.h"

struct kq_tbitmap;
struct kq_txarray;
struct kq_tworld3d;

constexpr int kq_font_namesize = 512;
constexpr int kq_font_typefixed = 0;
constexpr int kq_font_typeproportional = 1;
constexpr int kq_font_typematerialfixed = 2;
constexpr int kq_font_typematerialproportional = 3;
// Print targets besides a kq_tbitmap pointer.
constexpr uintptr_t kq_font_targetscreen = 0;
constexpr uintptr_t kq_font_targetpoints = 1;
constexpr int kq_font_defaultseparator = 92;
// Characters measured and wrapped, and effect cells at most.
constexpr int kq_font_maxchar = 512;
constexpr int kq_font_maxeffect = 512;
// Draw mode of the glyph blits: the alpha blend modulated by a, r, g, b.
constexpr int kq_font_drawmode = 11;
// A material's texture seen as a sheet of 256 x 256 texels, cut from the
// cache's 32-bit variant.
constexpr int kq_font_materialsheetsize = 256;
constexpr int kq_font_materialtexturetype = 8;
// Shader types of material glyphs and of the point target's pixels.
constexpr int kq_font_materialshader = 25;
constexpr int kq_font_pointshader = 2;
// Sheet pixels of the point target show from this alpha up.
constexpr int kq_font_pointalpha = 128;

struct kq_tfontglyph {
    int32_t startx; // first column inside the cell
    int32_t width;  // columns used
};

struct kq_tfonteffect {
    float yoffset; // screen units
    int32_t a, r, g, b;
    float italicoffset;
};

struct kq_tfont {
    kq_tparentclass parent;
    char name[kq_font_namesize];
    kq_tbitmap *bitmap; // glyph sheet of types 0 and 1, one reference owned
    int32_t materialindex;
    int32_t startchar;
    int32_t nbchar;
    int32_t type;
    int32_t charsizex; // sheet pixels
    int32_t charsizey;
    float screensizex; // screen units of one cell
    float screensizey;
    int32_t nbcharx;        // cells per row
    kq_txarray *glyphs;     // nbchar kq_tfontglyph, in character order
    int32_t spacesizex;     // advance of a space and of a missing character
    int32_t spacesizey;     // line height of wrapped text
    int32_t separator;      // forced line break of wrapped text
    int32_t symbolspacing;  // pixels after every character
    kq_txarray *linkedfonts; // kq_tfont pointers, null until the first link
};

struct kq_tglobalfont {
    kq_txarray *fonts;  // free list of kq_tfont: cells never move
    void *target;       // kq_font_targetscreen, kq_font_targetpoints or a kq_tbitmap
    float italicoffset;
    int32_t effecttableenabled;
    kq_txarray *effecttable; // null or up to kq_font_maxeffect kq_tfonteffect
    float depth;
};
extern kq_tglobalfont ptr_tglobalfont;

// ---- module ----

void kq_font_install();
// Releases every font with its bitmap reference, glyph table and links.
void kq_font_uninstall();

// ---- record and list ----

// Null, changing nothing, without a bitmap (types 0, 1), for material types
// whose world holds no such material or whose cached texture cannot be
// had, and for geometry that cannot place a glyph: cells per row 0, char
// sizes or count of 0 or less, a sheet narrower than one cell (a material's
// is 256 texels). A bitmap font takes over one reference of the bitmap.
kq_tfont *kq_font_new(const char *name, kq_tbitmap *bitmap, kq_tworld3d *world, const char *materialname,
                      int startchar, int nbchar, int charsizex, int charsizey, float screensizex, float screensizey,
                      int nbcharx, int type);
// Width scan of the proportional types over a sheet (the bitmap, or the
// material's texture copy): the visible columns of each cell, alpha above
// 15; an empty cell takes the space size. Nothing for fixed fonts or a
// sheet narrower than one cell.
void kq_font_scanwidths(kq_tfont *font, kq_tbitmap *sheet);
// Drops one holder and returns the count left; below 0 the font leaves the
// link lists of every font, releases its bitmap and goes. 0 for null.
int kq_font_free(kq_tfont *font);
kq_tfont *kq_font_addref(kq_tfont *font);
int kq_font_getref(kq_tfont *font);
void *kq_font_getparentclass(kq_tfont *font);
kq_tfont *kq_font_setparentclass(kq_tfont *font, void *value, kq_tparentcallback callback);
int kq_font_getnbfont();
// The first font for index 0 or below; null past the end.
kq_tfont *kq_font_getindexedfont(int index);
kq_tfont *kq_font_getnextfont(kq_tfont *font);
// Without regard to case.
kq_tfont *kq_font_getnamedfont(const char *name);

// ---- links ----

// Nothing for null, the font itself or a font already linked.
void kq_font_linkfont(kq_tfont *font, kq_tfont *other);
// Removes the first link to other; an emptied list is freed.
void kq_font_unlinkfont(kq_tfont *font, kq_tfont *other);
int kq_font_getnblinkedfont(kq_tfont *font);
kq_tfont *kq_font_getlinkedfont(kq_tfont *font, int index);

// ---- accessors (null font: 0, 0.0 or null, setters do nothing) ----

char *kq_font_getfontname(kq_tfont *font);
void kq_font_setfontname(kq_tfont *font, const char *name);
int kq_font_gettype(kq_tfont *font);
kq_tbitmap *kq_font_getbitmap(kq_tfont *font);
// Takes and releases no reference.
void kq_font_setbitmap(kq_tfont *font, kq_tbitmap *bitmap);
int kq_font_getmaterial(kq_tfont *font);
int kq_font_getmaterialindex(kq_tfont *font);
void kq_font_setmaterial(kq_tfont *font, int index);
int kq_font_getstartchar(kq_tfont *font);
int kq_font_getnbchar(kq_tfont *font);
int kq_font_getcharsizex(kq_tfont *font);
int kq_font_getcharsizey(kq_tfont *font);
float kq_font_getscreensizex(kq_tfont *font);
float kq_font_getscreensizey(kq_tfont *font);
// Material fonts only: bitmap fonts keep screen size = char size.
void kq_font_setscreensize(kq_tfont *font, float x, float y);
int kq_font_getnbcharx(kq_tfont *font);
int kq_font_getspacesizex(kq_tfont *font);
// Clamped to 0 .. char size x; returns the stored value.
int kq_font_setspacesizex(kq_tfont *font, int size);
int kq_font_getspacesizey(kq_tfont *font);
// Negative values store 0; returns the stored value.
int kq_font_setspacesizey(kq_tfont *font, int size);
int kq_font_getseparator(kq_tfont *font);
void kq_font_setseparator(kq_tfont *font, int c);
int kq_font_getsymbolspacing(kq_tfont *font);
void kq_font_setsymbolspacing(kq_tfont *font, int spacing);
// 32 and codes outside the range read the space: start 0, width space size x.
int kq_font_getproportionnalstartx(kq_tfont *font, int c);
int kq_font_getproportionnalsizex(kq_tfont *font, int c);
// Codes in the range: the start clamped into the cell, the width cut to it.
void kq_font_setproportionnalstartx(kq_tfont *font, int c, int x);
// 32 sets the space size first; codes in the range store the width cut to
// the cell and raised to 0.
void kq_font_setproportionnalsizex(kq_tfont *font, int c, int width);
float kq_font_pixeltoscreenx(kq_tfont *font, float p);
float kq_font_pixeltoscreeny(kq_tfont *font, float p);
float kq_font_screentopixelx(kq_tfont *font, float s);
float kq_font_screentopixely(kq_tfont *font, float s);

// ---- module settings ----

void *kq_font_gettarget();
void kq_font_settarget(void *target);
// The screen target's blit (the screen module's kq_screen_drawbitmapblock),
// lent by the screen module when the program loads; without it text aimed
// at the screen draws nothing.
using kq_tfontscreenblit = void (*)(int x, int y, int srcx, int srcy, int w, int h, kq_tbitmap *bitmap, int mode,
                                    int a, int r, int g, int b);
void kq_font_setscreenblit(kq_tfontscreenblit blit);
// The material fonts' sheet, lent by the world module: the world's material
// of that name, its index and a copy of its cached texture (the caller frees
// it), or null when the world holds no such material or its texture cannot
// be had. Unset, no material font is made.
struct kq_tfontmateriallend {
    kq_tbitmap *(*sheet)(kq_tworld3d *world, const char *name, int *index);
};
void kq_font_setmateriallend(const kq_tfontmateriallend *lend);
// The lent table, or the defaults; never null.
const kq_tfontmateriallend *kq_font_getmateriallend();
// The immediate-mode calls of material glyphs and of the point target, lent
// by the renderer; unset, neither draws anything.
struct kq_tfontrenderlend {
    void (*shader)(int channel, int material, int alpha, int red, int green, int blue, int render);
    void (*begin)(int mode);
    void (*vertex)(float x, float y, float z, float a, float r, float g, float b);
    void (*mapchannel)(float u, float v);
    void (*end)();
    void (*point)(float x, float y, float z);
};
void kq_font_setrenderlend(const kq_tfontrenderlend *lend);
const kq_tfontrenderlend *kq_font_getrenderlend();
float kq_font_getdepth();
void kq_font_setdepth(float depth);
float kq_font_getitalicoffset();
void kq_font_setitalicoffset(float offset);
// Turns the table off, clamps n to 0 .. kq_font_maxeffect and makes n
// zeroed cells (none for 0).
void kq_font_seteffecttablesize(int n);
int kq_font_geteffecttablesize();
// Only with a table.
void kq_font_enableeffecttable();
void kq_font_disableeffecttable();
// Ignored without a table or with n outside it.
void kq_font_seteffecttablecell(int n, float yoffset, int a, int r, int g, int b, float italicoffset);

// ---- measuring and printing ----

// Width in pixels of the first kq_font_maxchar characters; 0 for null.
int kq_font_strgettextsize(kq_tfont *font, const char *text);
int kq_font_unicodegettextsize(kq_tfont *font, const uint16_t *text);
// Lines of the text wrapped to width pixels (0: char size x times
// kq_font_maxchar); a word wider than the width stands alone, unbroken.
int kq_font_strgetwrapnbline(kq_tfont *font, const char *text, int width);
int kq_font_unicodegetwrapnbline(kq_tfont *font, const uint16_t *text, int width);
// One line from (x, y), the top-left of the first cell, in screen units,
// into the module's target; a, r, g, b modulate the glyphs.
void kq_font_strprint(kq_tfont *font, const char *text, float x, float y, int a, int r, int g, int b);
void kq_font_unicodeprint(kq_tfont *font, const uint16_t *text, float x, float y, int a, int r, int g, int b);
// Wrapped lines one space size y apart; align 0 left, 1 centred on x, 2
// ending at x, 3 justified; other values print nothing.
void kq_font_strprintwrap(kq_tfont *font, const char *text, float x, float y, int a, int r, int g, int b, int width,
                          int align);
void kq_font_unicodeprintwrap(kq_tfont *font, const uint16_t *text, float x, float y, int a, int r, int g, int b,
                              int width, int align);

#endif
