#ifndef KQ_BVALE_H
#define KQ_BVALE_H

// The paint tool: its one state record, the one-level undo, the zoomed and
// channel-filtered view, the picture files (the load dialog the other
// editors share, save with the bvf packings), the palette operations, the
// brushes and the picture size. Main thread only.
//
// A run of the tool is the time its picture is set. Outside a run every
// operation on the picture, its palette or the brush does nothing, since
// scripts and plug-ins may call them at any time; load, save and save as
// keep working for the other editors.

struct kq_tbitmap;
struct kq_twbwindow;
struct kq_twinboxmenu;

constexpr int kq_bvale_namesize = 512;

// Bits of flags.
constexpr int kq_bvale_flagdrawbar = 1;
constexpr int kq_bvale_flagcoordinate = 2;
constexpr int kq_bvale_flagchangepalette = 4;
constexpr int kq_bvale_flagalpha = 8;
constexpr int kq_bvale_flagred = 16;
constexpr int kq_bvale_flaggreen = 32;
constexpr int kq_bvale_flagblue = 64;
constexpr int kq_bvale_flagchannels = 0x78;
constexpr int kq_bvale_channelshift = 3;

constexpr int kq_bvale_nbdrawmode = 12;
constexpr int kq_bvale_maxzoom = 3;

struct kq_tbvale {
    kq_tbitmap *windowbitmap; // the window's client, released with it
    kq_twbwindow *window;
    kq_twinboxmenu *menu; // released with the window
    kq_tbitmap *picture;  // never null while the tool runs
    kq_tbitmap *brush;    // null: the tools draw with the brush colour
    kq_tbitmap *undopicture;
    char filename[kq_bvale_namesize]; // the remembered path; empty at the start
    char undofilename[kq_bvale_namesize];
    char name[kq_bvale_namesize];
    int sizex, sizey;
    int bitpixel;
    int zoom; // 0 to 3: a picture pixel is 2^zoom screen pixels
    int flags;
    int oldpalette, lastpalette, currentpalette;
    int a, r, g, b; // the brush colour
    int drawmode;
    char rendername[kq_bvale_namesize];
    int precision;
    int viewx, viewy; // screen pixels of the zoomed picture
};

extern kq_tbvale ptr_tbvale;

// "flat" ... "gouralpha", and the Mode selector's "drawflat" ...; null
// outside 0 to 11.
const char *kq_bvale_getrendername(int drawmode);
const char *kq_bvale_getmodename(int drawmode);
// (flags >> 3) & 15: the a, r, g, b write mask the drawing tools use.
int kq_bvale_getwritemask();

// ---- state and undo ----

kq_tbitmap *kq_bvale_getbitmap();
// Frees the current picture and takes the given one, without an undo step;
// the current one again, or null, changes nothing. Returns the picture.
kq_tbitmap *kq_bvale_setbitmap(kq_tbitmap *bitmap);
kq_tbitmap *kq_bvale_getbrush();
// Frees the current brush and takes the given one (null: no brush); the
// current one again changes nothing.
kq_tbitmap *kq_bvale_setbrush(kq_tbitmap *bitmap);
void kq_bvale_getbrushcolor(int *a, int *r, int *g, int *b);
void kq_bvale_setbrushcolor(int a, int r, int g, int b);
int kq_bvale_getprecision();
int kq_bvale_getoldpalette();
int kq_bvale_getlastpalette();
int kq_bvale_getcurrentpalette();
// The mouse in picture pixels: (position + view) >> zoom, not clamped.
int kq_bvale_getmousex();
int kq_bvale_getmousey();
// A full copy of the picture and its file name.
void kq_bvale_recordundo();
// Swaps picture and undo picture, and their names: a second undo redoes.
void kq_bvale_undo();
// A click on palette box k (0 to 255): the history moves on, the brush
// colour becomes entry k and the brush is released.
void kq_bvale_selectpalette(int k);

// ---- view ----

// The picture full-screen: zoomed, showing only the checked channels,
// scrolled, with cross-hair, brush and coordinates; presents nothing.
void kq_bvale_display();
// The window's fields from the picture, the view, the window, the picture
// and brush previews and the palette strip.
void kq_bvale_displaywindow();

// ---- files ----

// The file selector's filter for loading: the built-in extensions, then ","
// and the extension each "kq_bitmap_extensionload" plug-in writes (slot 0
// null, slot 1 a 512-byte buffer), in registry order; cut to fit size.
void kq_bvale_getloadextensions(char *list, int size);
// The same for saving: "kq_bitmap_extensionsave" plug-ins, slots 0 and 1
// null, slot 2 the buffer.
void kq_bvale_getsaveextensions(char *list, int size);
// Asks for a picture with "Load picture" and reads it with
// kq_bitmap_loadall: the caller's new picture, or null when cancelled or
// unreadable. A chosen path is remembered before it is read.
kq_tbitmap *kq_bvale_load();
// Asks for a path with "Save picture", remembers it and writes the bitmap;
// a bvf path asks for the packing of the file.
void kq_bvale_saveas(kq_tbitmap *bitmap);
// Writes to the remembered path after backing the file up; asks for a path
// when there is none or its file is missing or empty.
void kq_bvale_save(kq_tbitmap *bitmap);

// ---- palette ----

void kq_bvale_colorsimport();
void kq_bvale_colorsdefault();
void kq_bvale_colorscopy();
void kq_bvale_colorsgradient();
void kq_bvale_colorsscan();
void kq_bvale_colorsmonochrome();
void kq_bvale_colorscopyblock();
void kq_bvale_colorsreduce();
void kq_bvale_colorsorganize();
void kq_bvale_brushgetcolor();

// ---- brushes and picture size ----

void kq_bvale_brushcreate();
void kq_bvale_brushcreatesmooth();
void kq_bvale_brushmirrorh();
void kq_bvale_brushmirrorv();
void kq_bvale_brushrotate();
void kq_bvale_brushsetsize();
void kq_bvale_brushchangesize();
void kq_bvale_brushsettext();
void kq_bvale_brushsetsmalltext();
void kq_bvale_newpicture();
void kq_bvale_setsize();
void kq_bvale_changesize();

// ---- drawing tools ----
//
// Each runs its own frames over the view until a right click: one undo
// step at its start covers all it commits, and only the channels checked in
// flags are written (the bitmap module's mask is put back on every way
// out). Previews go to the frame buffer in screen positions, commits to the
// picture in picture positions, in the draw mode, with the brush when one
// is set. Outside a run they return at once.

void kq_bvale_drawpoint();
void kq_bvale_drawline();
void kq_bvale_drawsquare();
void kq_bvale_drawbox();
void kq_bvale_drawcurve();
void kq_bvale_drawcircle();
void kq_bvale_drawelipse();
void kq_bvale_drawfill();
void kq_bvale_drawfillh();
void kq_bvale_drawfillv();
// A fill's test of pixel (a, r, g, b) against the seed: the similarity of
// their distance, 155 to 255, at least precision.
bool kq_bvale_fillmatches(int a, int r, int g, int b, int a0, int r0, int g0, int b0, int precision);
// One Fill at picture position (x, y), as a click of the tool makes it.
void kq_bvale_fillat(int x, int y);
void kq_bvale_brushcopy();
void kq_bvale_brushmove();
// The colour under the mouse becomes the brush colour; no undo step.
int kq_bvale_brushgetpoint();

// ---- filters, colour adjust and shifts ----

// Rectangles picked by two clicks (the same pixel twice: the whole
// picture), each pixel rewritten through the draw mode and the mask.
void kq_bvale_filteralphatorgb();
void kq_bvale_filterrgbtoalpha();
void kq_bvale_filterreplacecolor();
void kq_bvale_filteraddcolor();
void kq_bvale_filtermonochrome();
void kq_bvale_filtersmooth();
// The palette range between the last and current entries brightened by the
// horizontal mouse movement until Escape (restores) or a right click.
int kq_bvale_colorsadjust();
// The picture rolled around its edges by the mouse movement while held.
int kq_bvale_shiftpicture();
// The view dragged by the mouse while held; no undo step.
int kq_bvale_shiftview();

// ---- the window ----

// Runs the tool on bitmap (null: a new 24-bit "Bvale" of the screen's size)
// until the quit question is answered Ok, and hands back the picture then
// current, which the caller owns. A call while a run is under way (a
// plug-in, a script) is refused with a console warning and gives bitmap.
kq_tbitmap *kq_bvale_main(kq_tbitmap *bitmap);
// Presents frames while Escape, Space, Return, logical keys 0, 4, 1,
// joystick 0 buttons 0, 1 or a mouse button are held or typed.
void kq_bvale_releasewait();

// ---- video ----

// "Select video", then the stream's name, frames, rate, size and sound on
// the console.
void kq_bvale_printvideoinfo();
// Those eight lines for the stream at path: 0, or -1 (nothing printed) when
// it does not open.
int kq_bvale_printstreaminfo(const char *path);
// Plays a stream with the player's flags; 0x40 through a 3D material of a
// temporary level when the screen has OpenGL, else zoomed in 2D.
void kq_bvale_viewvideo(const char *path, const char *soundtrack, int flags);
// The texture side for a frame: 256, 512 or 1024 by its larger side.
int kq_bvale_texturesize(int sizex, int sizey);
// "Ko max per frame" for a preset's rate in kilobytes per second (0:
// unlimited); a frame rate of 0 keeps current.
int kq_bvale_presetsize(int rate, int fps, int current);
// A sound rate down to 0, 8000, 11025, 16000, 22050 or 44100.
int kq_bvale_snapfrequency(int freq);

// One conversion of the "Create video" dialog.
struct kq_tbvalevideo {
    int crunch, quantization, fps, komax;
    int sizex, sizey, frequency;
    int start, end; // end above 0: frames start..end, else all
    const char *input;
    const char *output;
    bool draw;     // each written frame drawn at (0, 0)
    bool progress; // the progress window at the lower right
};
// Frames written; -1 when the input does not open, -2 when the output does
// not. escape (may be null) is asked after every frame: 27 stops.
int kq_bvale_convertvideo(const kq_tbvalevideo *video, int (*escape)());
// The "Create video" and "Media viewer" dialogs.
void kq_bvale_createvideo();
void kq_bvale_viewpict();

// Lends the load dialog and the render-type names to the editors below the
// tools (the text editor's "Bitmap" / "Insert", the particle editor), the
// tool itself on a copy of a picture (the text editor's "Bitmap" / "Edit",
// the material dialog's "Edit texture", the texture and graph editors), the
// player to the command line's ".vid" files, the help browser to the IDE's
// "Browse help", the outside 3D formats to the base editor's scene files, and
// the terrain generator's lifecycle and ".gnd" files.
void kq_bvale_lend();

#endif
