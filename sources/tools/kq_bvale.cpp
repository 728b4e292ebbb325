/*
 * Runs the editing commands of a paint tool over one shared state: the picture, an optional brush,
 * one undo copy, the brush colour and three remembered palette positions. Editing commands return
 * at once without a picture and generally record undo before they change it. Interactive tools
 * loop over frames that redraw the view and poll the mouse, previewing in screen coordinates and
 * committing in picture coordinates, which differ by scroll and zoom. The state owns its bitmaps,
 * so replacing the picture or brush frees the old one. While a masked tool runs, the global bitmap
 * flag holds its write mask, and drawing the view lifts that mask for the duration.
 */
#include "kq_bvale.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_bvale_bind.h"
#include "kq_consolprint.h"
#include "kq_converter3d.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_groundgenerator.h"
#include "kq_help.h"
#include "kq_keyboard.h"
#include "kq_math.h"
#include "kq_mouse.h"
#include "kq_particle.h"
#include "kq_plugin.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxcolor.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxprint.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"

kq_tbvale ptr_tbvale = {};

namespace {

// A short name for the shared state; both names refer to the same object.
kq_tbvale &s = ptr_tbvale;

constexpr char kq_bvale_loadlist[] = "bvf,bvo,tga,bmp,dds,gif,iff,lbm,pcx,txc";
constexpr char kq_bvale_savelist[] = "bvf,bvo,txc,tga,gif";
constexpr char kq_bvale_loadcallback[] = "kq_bitmap_extensionload";
constexpr char kq_bvale_savecallback[] = "kq_bitmap_extensionsave";
constexpr char kq_bvale_loadtitle[] = "Load picture";
constexpr char kq_bvale_savetitle[] = "Save picture";
constexpr char kq_bvale_packedextension[] = "bvf";
constexpr char kq_bvale_brushname[] = "Brush";
constexpr char kq_bvale_picturename[] = "Bvale";
constexpr int kq_bvale_listsize = 4096;
constexpr int kq_bvale_maxside = 8192;
constexpr int kq_bvale_maxradius = 1024;
// A quarter turn of the engine's 8192 angle units.
constexpr int kq_bvale_quarter = kq_math_nbangle / 4;
constexpr int kq_bvale_pictureview = 256;
constexpr int kq_bvale_brushview = 128;
constexpr int kq_bvale_paletteside = 8;
constexpr int kq_bvale_coordinatefont = 2;
constexpr int kq_bvale_white565 = 0xffff;

// Indexed by draw mode, as is the table below, so the order of both is tied to the mode numbers.
constexpr const char *kq_bvale_rendernames[kq_bvale_nbdrawmode] = {
    "flat",    "gour",    "flatadd",    "gouradd",    "flatsub",   "goursub",
    "flatmul", "gourmul", "flatbinary", "gourbinary", "flatalpha", "gouralpha"};
constexpr const char *kq_bvale_modenames[kq_bvale_nbdrawmode] = {
    "drawflat",    "drawgour",    "drawflatadd",    "drawgouradd",    "drawflatsub",   "drawgoursub",
    "drawflatmul", "drawgourmul", "drawflatbinary", "drawgourbinary", "drawflatalpha", "drawgouralpha"};

// The position of a text is the level handed to kq_bitmap_crunch, so entries cannot be reordered
// or left out.
constexpr const char *kq_bvale_crunchtexts[] = {"Crunch level 0 (store)",
                                                "Crunch level 1 (rle)",
                                                "Crunch level 2 (rle huffman)",
                                                "Crunch level 3 (lzss)",
                                                "Crunch level 4 (huffman)",
                                                "Crunch level 5 (lzss huffman)",
                                                "Crunch level 6 (best from [0;5], default)",
                                                "Crunch level 7 (kqtc)",
                                                "Crunch level 8 (video)",
                                                "Crunch level 9 (video lzss huffman)",
                                                "Crunch level 10 (video alpha binary)",
                                                "Crunch level 11 (video alpha binary lzss huffman)",
                                                "Crunch level 12 (video alpha progressive)",
                                                "Crunch level 13 (video alpha progressive lzss huffman)",
                                                "Crunch level 14 (best)"};
// The position of a text is the value handed to kq_bitmap_setcrunchtc.
constexpr const char *kq_bvale_tctexts[] = {"s3t1",  "s3t3", "s3t5", "kqtc1",    "kqtc2",    "paletted4", "vq2",
                                            "vq4",   "dct1", "dct2", "wavelet1", "wavelet2", "best"};

// A held picture is what marks the editor as active; the commands use this as their guard.
bool running()
{
    return s.picture != nullptr;
}

// Limits the stored zoom to 0 up to the maximum where it is used as a shift count, since a
// negative or oversized shift is undefined.
int zoomshift()
{
    return s.zoom < 0 ? 0 : (s.zoom > kq_bvale_maxzoom ? kq_bvale_maxzoom : s.zoom);
}

int clampbyte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Appends as much as fits and keeps the terminator: with size 10 and 7 characters used, at most 2
// more are taken.
void append(char *list, int size, const char *text)
{
    const size_t used = std::strlen(list);
    if (used + 1 < static_cast<size_t>(size))
        std::strncat(list, text, static_cast<size_t>(size) - used - 1);
}

// The built-in list, then "," and each plug-in's extension, written into
// parameter slot `slot` with the slots before it null.
void extensions(char *list, int size, const char *builtin, const char *callback, int slot)
{
    // Nothing can be written without a buffer, not even the terminator set below.
    if (list == nullptr || size <= 0)
        return;
    list[0] = 0;
    append(list, size, builtin);
    const int n = kq_plugin_callbackgetnbfunction();
    for (int i = 0; i < n; i++) {
        kq_tplugincallback *entry = kq_plugin_callbackgetindexedfunction(i, nullptr, nullptr);
        const char *name = entry != nullptr ? kq_plugin_callbackgetname(entry) : nullptr;
        // The callback list mixes purposes, so entries are selected by name, ignoring those
        // without one.
        if (name == nullptr || kq_str_cmpcase(name, callback) != 0)
            continue;
        // The plug-in writes its extension into this buffer through the parameter slot. It is
        // cleared for each entry, so one that writes nothing cannot repeat the previous extension.
        char extension[kq_bvale_namesize] = {};
        for (int k = 0; k < slot; k++)
            kq_plugin_callbacksetvoidparameter(k, nullptr);
        kq_plugin_callbacksetvoidparameter(slot, extension);
        kq_plugin_callbackrunintfunction(entry);
        // Ends the text even if the plug-in filled the whole buffer.
        extension[kq_bvale_namesize - 1] = 0;
        append(list, size, ",");
        append(list, size, extension);
    }
}

// The fifteen levels, then for level 7 the texture family; a cancelled
// level list takes the options' pack level.
int asklevel()
{
    // The list is filled first and then shown; the index given here is what the selection returns.
    for (int i = 0; i < static_cast<int>(std::size(kq_bvale_crunchtexts)); i++)
        kq_winbox_addselect(i, kq_bvale_crunchtexts[i], 0);
    int level = kq_winbox_listselect(nullptr, nullptr, -1, -1, 0);
    if (level < 0)
        level = kq_sys_getpack();
    // Tested after the fallback, so a pack level from the options that names this coder also asks
    // for the texture family.
    if (level == kq_bitmap_crunchkqtc) {
        for (int i = 0; i < static_cast<int>(std::size(kq_bvale_tctexts)); i++)
            kq_winbox_addselect(i, kq_bvale_tctexts[i], 0);
        kq_bitmap_setcrunchtc(kq_winbox_listselect(nullptr, nullptr, -1, -1, 0));
    }
    return level;
}

// A packed copy goes to a bvf path, so the caller's bitmap stays raw.
void write(kq_tbitmap *bitmap, const char *path)
{
    // The extension decides the path: other formats are saved as they are, while the packed one
    // asks for a level first.
    char extension[kq_bvale_namesize];
    kq_str_getfileextension(extension, path);
    if (kq_str_cmpcase(extension, kq_bvale_packedextension) != 0) {
        kq_bitmap_saveall(bitmap, path);
        return;
    }
    kq_tbitmap *copy = kq_bitmap_copy(bitmap);
    if (copy == nullptr)
        return;
    kq_bitmap_crunch(copy, asklevel());
    kq_bitmap_saveall(copy, path);
    kq_bitmap_free(copy);
}

// ---- palette entries by "Change palette" ----

void writeentry(int k, int a, int r, int g, int b)
{
    // Picks between two ways of storing a palette entry according to the flag. Commands that
    // compute new entries go through here, so the option applies to them alike.
    if ((s.flags & kq_bvale_flagchangepalette) != 0)
        kq_bitmap_changepalette(s.picture, k, a, r, g, b);
    else
        kq_bitmap_setpalette(s.picture, k, a, r, g, b);
}

// The whole-table form of the choice above; table holds 256 entries of four bytes in the order a,
// r, g, b.
void writepalette(const uint8_t *table)
{
    if ((s.flags & kq_bvale_flagchangepalette) != 0)
        kq_bitmap_changeallpalette(s.picture, table);
    else
        kq_bitmap_setallpalette(s.picture, table);
}

// The picture's 256 entries of a, r, g, b.
std::vector<uint8_t> palettecopy()
{
    // A picture without a palette gives a table of zeros, so callers can index it without a test.
    const uint8_t *p = kq_bitmap_getptrpalette(s.picture);
    return p != nullptr ? std::vector<uint8_t>(p, p + kq_bitmap_tablesize)
                        : std::vector<uint8_t>(kq_bitmap_tablesize, 0);
}

// The squared length of the entry as a vector, alpha included. It serves just for ordering, so no
// root is needed; the largest value is 4 * 255 * 255 = 260100.
int entrykey(const uint8_t *e)
{
    return e[0] * e[0] + e[1] * e[1] + e[2] * e[2] + e[3] * e[3];
}

// ---- view ----

// The channel filter on a, r, g, b bytes: "Alpha" alone shows alpha as
// grey, otherwise the unchecked colours read 0.
void filterpixels(uint8_t *p, int64_t n, int flags)
{
    // With red alone checked, the pixel 40, 200, 100, 50 becomes 40, 200, 0, 0; with alpha alone
    // it becomes 40, 40, 40, 40. The alpha byte itself is left as it was in both cases.
    const int channels = flags & kq_bvale_flagchannels;
    for (int64_t i = 0; i < n; i++, p += 4) {
        if (channels == kq_bvale_flagalpha) {
            p[1] = p[2] = p[3] = p[0];
            continue;
        }
        if ((channels & kq_bvale_flagred) == 0)
            p[1] = 0;
        if ((channels & kq_bvale_flaggreen) == 0)
            p[2] = 0;
        if ((channels & kq_bvale_flagblue) == 0)
            p[3] = 0;
    }
}

// Columns (or rows) from..to of the source that the enlarged pixels at
// first..first + n - 1 read: each reads i = v >> zoom and the one after,
// the last held at the edge.
void sourcerange(int first, int n, int zoom, int side, int *from, int *to)
{
    *from = first >> zoom;
    // At zoom 2, ten pixels from 5 end at pixel 14, which reads source 3 and its neighbour 4, so
    // the range is 1 to 4. With a side of 4 the end is held at 3.
    const int last = ((first + n - 1) >> zoom) + (zoom > 0 ? 1 : 0);
    *to = last < side ? last : side - 1;
}

// One enlarged value between p0 and p1 at k / 2^zoom: the linear rescale's
// float steps are exact here, and it truncates a non-negative value.
inline int lerp(int p0, int p1, int k, int zoom)
{
    // At zoom 2 and k = 1, the values 100 and 200 give (100 * 3 + 200 * 1) >> 2 = 125. k runs from
    // 0 to 2^zoom - 1, so p1 itself is not reached before the next source pixel starts.
    return (p0 * ((1 << zoom) - k) + p1 * k) >> zoom;
}

// The w x h pixels at (x0, y0) of the view picture: the picture converted
// to 32 bits, channel-filtered when `filter`, enlarged by 2^zoom with
// kq_bitmap_changesize; only the part shown is computed, pixel for pixel
// the same. Null when the picture's pixels cannot be read.
kq_tbitmap *viewblock(kq_tbitmap *picture, int zoom, bool filter, int flags, int x0, int y0, int w, int h)
{
    kq_tbitmap *source = picture;
    // Packed or unreadable pixels are expanded in a private copy, so the picture being edited
    // keeps its form. From here source is either the caller's picture or that copy, and only the
    // copy may be freed.
    if (picture->crunch != kq_bitmap_crunchraw || !kq_bitmap_isaddressable(picture)) {
        source = kq_bitmap_copy(picture);
        kq_bitmap_decrunch(source);
    }
    if (source == nullptr || !kq_bitmap_isaddressable(source)) {
        if (source != picture)
            kq_bitmap_free(source);
        return nullptr;
    }
    int sx0, sx1, sy0, sy1;
    sourcerange(x0, w, zoom, source->sizex, &sx0, &sx1);
    sourcerange(y0, h, zoom, source->sizey, &sy0, &sy1);
    // Both ends of the range are included, hence the + 1.
    const int bw = sx1 - sx0 + 1, bh = sy1 - sy0 + 1;
    // The source block in its own format, converted as the whole would be.
    kq_tbitmap *block = kq_bitmap_create(source->name, bw, bh, source->bitpixel);
    if (block != nullptr) {
        // A paletted block needs the colours before it is converted to 32 bits, or its indices
        // would resolve against the wrong entries.
        if (block->palette != nullptr && source->palette != nullptr)
            std::memcpy(block->palette, source->palette, kq_bitmap_palettesize);
        const int bytes = kq_bitmap_getbytepixel(source->bitpixel);
        for (int y = 0; y < bh; y++)
            std::memcpy(block->picture + static_cast<int64_t>(y) * bw * bytes,
                        source->picture + ((static_cast<int64_t>(sy0) + y) * source->sizex + sx0) * bytes,
                        static_cast<size_t>(bw) * bytes);
        kq_bitmap_convert(block, 32);
    }
    // The block now has its own pixels, so the private copy can go before the result is checked.
    if (source != picture)
        kq_bitmap_free(source);
    if (block == nullptr || block->bitpixel != 32 || !kq_bitmap_isaddressable(block)) {
        kq_bitmap_free(block);
        return nullptr;
    }
    // Filtering before the enlargement touches each source pixel once rather than each of its
    // enlarged copies.
    if (filter)
        filterpixels(block->picture, static_cast<int64_t>(bw) * bh, flags);
    // At zoom 0 the block already has the requested pixels, so it is returned itself. In either
    // case the caller frees the result.
    if (zoom == 0)
        return block;
    kq_tbitmap *view = kq_bitmap_create(picture->name, w, h, 32);
    if (view == nullptr || !kq_bitmap_isaddressable(view)) {
        kq_bitmap_free(block);
        kq_bitmap_free(view);
        return nullptr;
    }
    // Across, then down, as the rescale's two passes; the two rows across
    // that a row down reads are kept by parity.
    const int mask = (1 << zoom) - 1;
    std::vector<int> rows(static_cast<size_t>(2) * w * 4);
    int cached[2] = {-1, -1};
    // Enlarges source row j across, or returns it if it is still held. Rows j and j + 1 differ in
    // parity and so use different slots: moving from rows 3 and 4 to rows 4 and 5 reuses 4 and
    // overwrites 3.
    auto across = [&](int j) -> const int * {
        int *out = &rows[static_cast<size_t>(j & 1) * w * 4];
        if (cached[j & 1] == j)
            return out;
        cached[j & 1] = j;
        // Row and column numbers refer to the whole picture, so the block's own start, sy0 and
        // sx0, is subtracted before its pixels are addressed.
        const uint8_t *row = block->picture + static_cast<int64_t>(j - sy0) * bw * 4;
        for (int x = 0; x < w; x++) {
            const int i = (x0 + x) >> zoom;
            // The last column has no right neighbour and is blended with itself, which repeats the
            // edge colour.
            const int i1 = i + 1 < picture->sizex ? i + 1 : picture->sizex - 1;
            const uint8_t *p0 = row + (i - sx0) * 4, *p1 = row + (i1 - sx0) * 4;
            const int k = (x0 + x) & mask;
            for (int c = 0; c < 4; c++)
                out[x * 4 + c] = lerp(p0[c], p1[c], k, zoom);
        }
        return out;
    };
    for (int y = 0; y < h; y++) {
        const int j = (y0 + y) >> zoom;
        // On the last row j1 equals j, so both calls return the same slot and the edge row is
        // held.
        const int j1 = j + 1 < picture->sizey ? j + 1 : picture->sizey - 1;
        const int *r0 = across(j);
        const int *r1 = across(j1);
        const int k = (y0 + y) & mask;
        uint8_t *out = view->picture + static_cast<int64_t>(y) * w * 4;
        for (int x = 0; x < w * 4; x++)
            out[x] = static_cast<uint8_t>(lerp(r0[x], r1[x], k, zoom));
    }
    kq_bitmap_free(block);
    return view;
}

// Upper bound first, so a picture smaller than the screen shows from 0.
int clampview(int view, int side, int screen)
{
    // A picture 2000 wide on a screen 800 wide scrolls to 1200 at most. One 640 wide gives -160
    // here, and the lower bound then brings it to 0.
    if (view > side - screen)
        view = side - screen;
    return view < 0 ? 0 : view;
}

void drawscaled(kq_tbitmap *bitmap, int x, int y, int w, int h)
{
    // Resizing rewrites a bitmap in place, so it is done on a copy and the picture or brush keeps
    // its size.
    kq_tbitmap *copy = kq_bitmap_copy(bitmap);
    kq_bitmap_changesize(copy, w, h);
    kq_screen_drawbitmap(x, y, copy, 0, 255, 255, 255, 255);
    kq_bitmap_free(copy);
}

void drawcoordinates()
{
    char text[kq_bvale_namesize] = "X=";
    char number[kq_bvale_namesize];
    kq_str_inttodec(number, kq_bvale_getmousex());
    kq_str_append(text, number);
    kq_str_append(text, " Y=");
    kq_str_inttodec(number, kq_bvale_getmousey());
    kq_str_append(text, number);
    const int fh = kq_winbox_getfontsizey(kq_bvale_coordinatefont);
    // The text goes to the top when the pointer is in the lower half and to the bottom otherwise,
    // so that it stays away from the pointer.
    const int y = kq_mouse_getposy(0) > kq_screen_getsizey() / 2 ? 0 : kq_screen_getsizey() - fh;
    // The box is as wide as the text and is drawn first, giving the text a plain background over
    // any picture.
    kq_screen_drawbox(0, y, kq_str_getsize(text) * kq_winbox_getfontsizex(kq_bvale_coordinatefont), fh, 255, 0, 0, 0,
                      0, 255, 255, 255, 255);
    kq_winbox_printfont(text, 0, y, kq_bvale_coordinatefont, kq_bvale_white565);
}

// ---- dialogs ----

int askradius()
{
    // The radius is offered as 1 and limited to 1024; the brushes made from it are twice as wide
    // and high.
    int n = 1;
    kq_winbox_modify("Brush radius", &n, 1, kq_bvale_maxradius, -1, -1);
    return n;
}

struct kq_tbvalesizetitles {
    const char *x, *y, *bits;
};
constexpr kq_tbvalesizetitles kq_bvale_brushtitles{"Brush size x", "Brush size y", "Brush bit per pixel"};
constexpr kq_tbvalesizetitles kq_bvale_bitmaptitles{"Bitmap size x", "Bitmap size y", "Bitmap bit per pixel"};

// The three values serve as the initial offer and as the result, so callers fill them in
// beforehand.
void asksize(const kq_tbvalesizetitles &t, int *x, int *y, int *bits)
{
    kq_winbox_modify(t.x, x, 1, kq_bvale_maxside, -1, -1);
    kq_winbox_modify(t.y, y, 1, kq_bvale_maxside, -1, -1);
    kq_winbox_modify(t.bits, bits, 8, 32, -1, -1);
}

// The size dialogs from the bitmap's own values, then its new canvas or
// scale and depth.
void resize(kq_tbitmap *bitmap, const kq_tbvalesizetitles &t, void (*apply)(kq_tbitmap *, int, int))
{
    // apply is either kq_bitmap_setsize or kq_bitmap_changesize. The depth is converted
    // afterwards, on the bitmap in its new size.
    int x = kq_bitmap_getsizex(bitmap), y = kq_bitmap_getsizey(bitmap), bits = kq_bitmap_getbitpixel(bitmap);
    asksize(t, &x, &y, &bits);
    apply(bitmap, x, y);
    kq_bitmap_convert(bitmap, bits);
}

void resizepicture(void (*apply)(kq_tbitmap *, int, int))
{
    if (!running())
        return;
    // Recorded before the dialogs open, since the resize that follows works directly on the
    // picture.
    kq_bvale_recordundo();
    resize(s.picture, kq_bvale_bitmaptitles, apply);
}

kq_tbitmap *newbrush(int w, int h)
{
    // The old brush is freed before the new one is made, so pointers to it must not be kept across
    // this call. The returned brush stays owned by the editor.
    kq_bitmap_free(s.brush);
    s.brush = kq_bitmap_create(kq_bvale_brushname, w, h, 32);
    return s.brush;
}

// Every pixel of the brush from a copy, at the place `to` gives.
template <typename F> void mirror(F to)
{
    if (!running() || s.brush == nullptr)
        return;
    // Reading from a copy is required: writing in place would overwrite pixels that the second
    // half of the loop still has to read.
    kq_tbitmap *copy = kq_bitmap_copy(s.brush);
    const int w = kq_bitmap_getsizex(copy), h = kq_bitmap_getsizey(copy);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int a = 0, r = 0, g = 0, b = 0;
            kq_bitmap_getpixel(copy, x, y, &a, &r, &g, &b);
            // The target starts as the pixel's own place, so the callback need only change the
            // axis it mirrors.
            int tx = x, ty = y;
            to(w, h, &tx, &ty);
            kq_bitmap_setpixel(s.brush, tx, ty, a, r, g, b);
        }
    kq_bitmap_free(copy);
}

void textbrush(int font)
{
    char text[kq_bvale_namesize] = {};
    kq_winbox_stringmodify("Enter text", text, -1, -1);
    // The brush is sized to the text, one font cell per character: 5 characters in a font 8 wide
    // would make it 40 wide.
    kq_tbitmap *b = newbrush(kq_str_getsize(text) * kq_winbox_getfontsizex(font), kq_winbox_getfontsizey(font));
    kq_bitmap_drawtext(b, 0, 0, text, font, 11, s.a, s.r, s.g, s.b);
}

} // namespace

// An unknown mode gives null, which the window refresh tests before copying the name.
const char *kq_bvale_getrendername(int drawmode)
{
    return drawmode >= 0 && drawmode < kq_bvale_nbdrawmode ? kq_bvale_rendernames[drawmode] : nullptr;
}

const char *kq_bvale_getmodename(int drawmode)
{
    return drawmode >= 0 && drawmode < kq_bvale_nbdrawmode ? kq_bvale_modenames[drawmode] : nullptr;
}

int kq_bvale_getwritemask()
{
    // Extracts the four channel bits from the option flags; the tools install the result as the
    // global bitmap flag.
    return (s.flags >> kq_bvale_channelshift) & 15;
}

// ---- state and undo ----

kq_tbitmap *kq_bvale_getbitmap()
{
    return s.picture;
}

// Takes ownership of the bitmap and frees the picture it replaces. When the call is refused, the
// current picture is returned and the caller still owns what it passed.
kq_tbitmap *kq_bvale_setbitmap(kq_tbitmap *bitmap)
{
    // Freeing the current picture before taking it again would keep a freed one.
    if (!running() || bitmap == nullptr || bitmap == s.picture)
        return s.picture;
    kq_bitmap_free(s.picture);
    s.picture = bitmap;
    return bitmap;
}

kq_tbitmap *kq_bvale_getbrush()
{
    return s.brush;
}

// Takes ownership as the picture setter does, but accepts null, which removes the brush so that
// drawing goes back to plain colour. Passing the current brush is a no-op, as freeing it first
// would leave a dangling pointer.
kq_tbitmap *kq_bvale_setbrush(kq_tbitmap *bitmap)
{
    if (!running() || bitmap == s.brush)
        return s.brush;
    kq_bitmap_free(s.brush);
    s.brush = bitmap;
    return bitmap;
}

// Each output is optional; a null pointer skips that component.
void kq_bvale_getbrushcolor(int *a, int *r, int *g, int *b)
{
    if (a != nullptr)
        *a = s.a;
    if (r != nullptr)
        *r = s.r;
    if (g != nullptr)
        *g = s.g;
    if (b != nullptr)
        *b = s.b;
}

// The values are stored as given, without a range check.
void kq_bvale_setbrushcolor(int a, int r, int g, int b)
{
    s.a = a;
    s.r = r;
    s.g = g;
    s.b = b;
}

int kq_bvale_getprecision()
{
    return s.precision;
}

int kq_bvale_getoldpalette()
{
    return s.oldpalette;
}

int kq_bvale_getlastpalette()
{
    return s.lastpalette;
}

int kq_bvale_getcurrentpalette()
{
    return s.currentpalette;
}

// Arithmetic shifts of the signed sum, as the view scrolls.
int kq_bvale_getmousex()
{
    // With the mouse at 100, a scroll of 60 and zoom 2, the picture column is 160 >> 2 = 40. The
    // scroll is counted in enlarged pixels, so it is added before the shift. The result may lie
    // outside the picture.
    return (kq_mouse_getposx(0) + s.viewx) >> zoomshift();
}

int kq_bvale_getmousey()
{
    return (kq_mouse_getposy(0) + s.viewy) >> zoomshift();
}

// Keeps one step: the previous copy is replaced, so a command calls this once before its first
// change. The file name is saved with the picture so that both go back together.
void kq_bvale_recordundo()
{
    if (!running())
        return;
    kq_bitmap_free(s.undopicture);
    s.undopicture = kq_bitmap_copy(s.picture);
    kq_str_copy(s.undofilename, s.filename);
}

void kq_bvale_undo()
{
    if (!running() || s.undopicture == nullptr)
        return;
    // Picture and undo copy trade places without being copied, so a second undo restores what the
    // first one took away. The file names are exchanged in the same way.
    kq_tbitmap *b = s.picture;
    s.picture = s.undopicture;
    s.undopicture = b;
    char name[kq_bvale_namesize];
    kq_str_copy(name, s.filename);
    kq_str_copy(s.filename, s.undofilename);
    kq_str_copy(s.undofilename, name);
}

void kq_bvale_selectpalette(int k)
{
    if (!running() || k < 0 || k >= kq_bitmap_nbcolor)
        return;
    // The three positions shift along: after choosing 3, 7 and 12 they are old 3, last 7 and
    // current 12. The block copy reads old to last as its source and current as its target, so the
    // order of these lines matters.
    s.oldpalette = s.lastpalette;
    s.lastpalette = s.currentpalette;
    s.currentpalette = k;
    // The chosen entry becomes the drawing colour, and the brush is dropped so that strokes use
    // that colour instead of a bitmap.
    kq_bitmap_getpalette(s.picture, k, &s.a, &s.r, &s.g, &s.b);
    kq_bvale_setbrush(nullptr);
}

// ---- view ----

void kq_bvale_display()
{
    if (!running())
        return;
    // A running tool may have narrowed the global flag to its write mask. The view is drawn with
    // all four bits set, and the saved value is put back at the end, so no return may be added in
    // between.
    const int saved = kq_bitmap_getglobalflag();
    kq_bitmap_setglobalflag(15);
    const int zoom = zoomshift();
    const int sw = kq_screen_getsizex(), sh = kq_screen_getsizey();
    const int vw = kq_bitmap_getsizex(s.picture) << zoom, vh = kq_bitmap_getsizey(s.picture) << zoom;
    // The clamped scroll is stored back, which keeps the mouse-to-picture conversion in step with
    // what is on screen and lets the scrolling tool move without limits of its own.
    s.viewx = clampview(s.viewx, vw, sw);
    s.viewy = clampview(s.viewy, vh, sh);
    kq_screen_clear();
    // True as soon as one of the channel options is unchecked.
    const bool filter = (s.flags & kq_bvale_flagchannels) != kq_bvale_flagchannels;
    if (zoom == 0 && !filter) {
        // With nothing to enlarge or filter, the picture is drawn directly at the negated scroll
        // and no temporary view is built.
        kq_screen_drawbitmap(-s.viewx, -s.viewy, s.picture, 0, 255, 255, 255, 255);
    } else {
        // The visible part is whichever is smaller, the screen or what remains of the enlarged
        // picture: a width of 500 on a screen of 800 gives 500.
        const int w = vw - s.viewx < sw ? vw - s.viewx : sw, h = vh - s.viewy < sh ? vh - s.viewy : sh;
        if (w > 0 && h > 0) {
            kq_tbitmap *view = viewblock(s.picture, zoom, filter, s.flags, s.viewx, s.viewy, w, h);
            kq_screen_drawbitmap(0, 0, view, 0, 255, 255, 255, 255);
            kq_bitmap_free(view);
        }
    }
    const int mx = kq_mouse_getposx(0), my = kq_mouse_getposy(0);
    // Two lines in the brush colour cross at the mouse, spanning the full width and height of the
    // screen.
    if ((s.flags & kq_bvale_flagdrawbar) != 0) {
        kq_screen_drawline(0.0f, static_cast<float>(my), static_cast<float>(sw), static_cast<float>(my), 255, s.r,
                           s.g, s.b, 0, 255, 255, 255, 255);
        kq_screen_drawline(static_cast<float>(mx), 0.0f, static_cast<float>(mx), static_cast<float>(sh), 255, s.r,
                           s.g, s.b, 0, 255, 255, 255, 255);
    }
    if (s.brush != nullptr) {
        // The brush preview is enlarged like the picture and centred on the mouse, showing the
        // size it will have when stamped.
        const int bw = kq_bitmap_getsizex(s.brush) << zoom, bh = kq_bitmap_getsizey(s.brush) << zoom;
        if (zoom == 0)
            kq_screen_drawbitmap(mx - bw / 2, my - bh / 2, s.brush, 0, 255, 255, 255, 255);
        else
            drawscaled(s.brush, mx - bw / 2, my - bh / 2, bw, bh);
    }
    if ((s.flags & kq_bvale_flagcoordinate) != 0)
        drawcoordinates();
    kq_bitmap_setglobalflag(saved);
}

void kq_bvale_displaywindow()
{
    if (!running())
        return;
    // Copies the picture's properties into the shared state before the window is displayed, so
    // those fields follow any change made since the last frame.
    kq_str_copy(s.name, kq_bitmap_getname(s.picture));
    s.sizex = kq_bitmap_getsizex(s.picture);
    s.sizey = kq_bitmap_getsizey(s.picture);
    s.bitpixel = kq_bitmap_getbitpixel(s.picture);
    if (const char *render = kq_bvale_getrendername(s.drawmode))
        kq_str_copy(s.rendername, render);
    kq_bvale_display();
    // Without a window the picture view above is still drawn; just the panel parts are skipped.
    if (s.window == nullptr)
        return;
    kq_winbox_windowdisplay(s.window);
    // The positions are looked up by resource name on each refresh, so the previews follow the
    // window when it moves.
    drawscaled(s.picture, kq_winbox_windowgetrealposxressource(s.window, "Picture") + 2,
               kq_winbox_windowgetrealposyressource(s.window, "Picture") + 2, kq_bvale_pictureview,
               kq_bvale_pictureview);
    if (s.brush != nullptr)
        drawscaled(s.brush, kq_winbox_windowgetrealposxressource(s.window, "Brush") + 2,
                   kq_winbox_windowgetrealposyressource(s.window, "Brush") + 2, kq_bvale_brushview,
                   kq_bvale_brushview);
    // Each palette square finds its place through a resource name built from its index, from
    // Color0 to Color255.
    for (int i = 0; i < kq_bitmap_nbcolor; i++) {
        char box[kq_bvale_namesize] = "Color";
        char number[kq_bvale_namesize];
        kq_str_inttodec(number, i);
        kq_str_append(box, number);
        const int x = kq_winbox_windowgetrealposxressource(s.window, box);
        const int y = kq_winbox_windowgetrealposyressource(s.window, box);
        int a = 0, r = 0, g = 0, b = 0;
        kq_bitmap_getpalette(s.picture, i, &a, &r, &g, &b);
        // The current entry is drawn as a white 8 by 8 square with a 4 by 4 square of its colour
        // at offset 2, which leaves a white border 2 pixels wide.
        if (i == s.currentpalette) {
            kq_screen_drawbox(x, y, kq_bvale_paletteside, kq_bvale_paletteside, 255, 255, 255, 255, 0, 255, 255, 255,
                              255);
            kq_screen_drawbox(x + 2, y + 2, kq_bvale_paletteside / 2, kq_bvale_paletteside / 2, 255, r, g, b, 0, 255,
                              255, 255, 255);
        } else {
            kq_screen_drawbox(x, y, kq_bvale_paletteside, kq_bvale_paletteside, 255, r, g, b, 0, 255, 255, 255, 255);
        }
    }
}

// ---- files ----

void kq_bvale_getloadextensions(char *list, int size)
{
    // Load plug-ins receive the extension buffer in parameter 1, save plug-ins in parameter 2; the
    // earlier slots are set to null.
    extensions(list, size, kq_bvale_loadlist, kq_bvale_loadcallback, 1);
}

void kq_bvale_getsaveextensions(char *list, int size)
{
    extensions(list, size, kq_bvale_savelist, kq_bvale_savecallback, 2);
}

// Returns a bitmap that the caller owns, or null when no file was chosen. It does not install the
// picture itself, which lets the palette import and the lent hooks use it too.
kq_tbitmap *kq_bvale_load()
{
    char list[kq_bvale_listsize];
    kq_bvale_getloadextensions(list, kq_bvale_listsize);
    char path[kq_winbox_pathsize] = {};
    kq_winbox_fileselect(kq_bvale_loadtitle, list, path, -1, -1);
    if (path[0] == 0)
        return nullptr;
    kq_str_copy(ptr_tbvale.filename, path);
    return kq_bitmap_loadall(path);
}

void kq_bvale_saveas(kq_tbitmap *bitmap)
{
    // An empty path after the dialog means that nothing was chosen, and the remembered file name
    // then stays as it was.
    if (bitmap == nullptr)
        return;
    char list[kq_bvale_listsize];
    kq_bvale_getsaveextensions(list, kq_bvale_listsize);
    char path[kq_winbox_pathsize] = {};
    kq_winbox_fileselect(kq_bvale_savetitle, list, path, -1, -1);
    if (path[0] == 0)
        return;
    kq_str_copy(s.filename, path);
    write(bitmap, path);
}

void kq_bvale_save(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr)
        return;
    // Without a remembered name, or when that file's size reads as 0, there is nothing to
    // overwrite and the user is asked for a path.
    if (s.filename[0] == 0 || kq_file_getsize(s.filename) == 0) {
        kq_bvale_saveas(bitmap);
        return;
    }
    char path[kq_bvale_namesize];
    kq_str_copy(path, s.filename);
    // The backup has to come before the write, while the earlier file is still there.
    kq_file_backup(path);
    write(bitmap, path);
}

// ---- palette ----

void kq_bvale_colorsimport()
{
    if (!running())
        return;
    kq_bvale_recordundo();
    kq_tbitmap *b = kq_bvale_load();
    if (b == nullptr)
        return;
    // The loaded picture is brought to level 0, the stored form, before its palette is read. A
    // picture without a palette leaves the current colours unchanged.
    kq_bitmap_crunch(b, 0);
    if (const uint8_t *table = kq_bitmap_getptrpalette(b))
        writepalette(table);
    kq_bitmap_free(b);
}

void kq_bvale_colorsdefault()
{
    if (!running())
        return;
    kq_bvale_recordundo();
    for (int i = 0; i < kq_bitmap_nbcolor; i++) {
        // The index is split into brightness (high four bits), v (bits 0 and 1) and u (bits 2 and
        // 3), then converted from YUV to RGB with integer factors scaled by 256. Index 0x8A has y
        // = 128 and u = v = 0, giving the grey 130.
        const int y = i & 0xF0, v = ((i & 3) << 6) - 128, u = ((i & 0xC) << 4) - 128, d = y - 16;
        const int r = (298 * d + 409 * v + 128) >> 8;
        const int g = (298 * d - 100 * u - 208 * v + 128) >> 8;
        const int b = (298 * d + 516 * u + 128) >> 8;
        // Clamping is needed because strong colours leave the byte range: index 255 gives 363,
        // 184, 390 and is stored as 255, 184, 255.
        writeentry(i, 255, clampbyte(r), clampbyte(g), clampbyte(b));
    }
}

void kq_bvale_colorscopy()
{
    if (!running())
        return;
    kq_bvale_recordundo();
    int a = 0, r = 0, g = 0, b = 0;
    // Copies from the previously selected entry to the current one, so the source is selected
    // first and the target second.
    kq_bitmap_getpalette(s.picture, s.lastpalette, &a, &r, &g, &b);
    writeentry(s.currentpalette, a, r, g, b);
}

void kq_bvale_colorsgradient()
{
    if (!running())
        return;
    kq_bvale_recordundo();
    const int last = s.lastpalette, current = s.currentpalette;
    // Equal or neighbouring entries have nothing between them to blend, which also keeps the
    // division below away from zero.
    if (current - last < 2 && last - current < 2)
        return;
    int from[4] = {}, to[4] = {};
    kq_bitmap_getpalette(s.picture, last, &from[0], &from[1], &from[2], &from[3]);
    kq_bitmap_getpalette(s.picture, current, &to[0], &to[1], &to[2], &to[3]);
    // The distance is signed. With red 0 at entry 10 and 100 at 14 the step is 25, giving 0, 25,
    // 50, 75. Selected the other way round, the step is again 25 and is subtracted while the index
    // falls.
    const float n = static_cast<float>(current - last);
    float v[4], step[4];
    for (int c = 0; c < 4; c++) {
        v[c] = static_cast<float>(from[c]);
        step[c] = (static_cast<float>(to[c]) - v[c]) / n;
    }
    const int dir = last < current ? 1 : -1;
    // The loop stops before the current entry, which already holds the final colour.
    for (int i = last; i != current; i += dir) {
        writeentry(i, static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
        for (int c = 0; c < 4; c++)
            v[c] = dir > 0 ? v[c] + step[c] : v[c] - step[c];
    }
}

void kq_bvale_colorsscan()
{
    if (!running())
        return;
    char text[kq_bvale_namesize] = "Number of colors in picture:";
    char number[kq_bvale_namesize];
    // The count is shown in the console and the picture is not changed, so no undo step is taken.
    kq_str_inttodec(number, kq_bitmap_getnbcolor(s.picture));
    kq_str_append(text, number);
    kq_winbox_printconsol(text);
    kq_winbox_consol(-1, -1);
}

void kq_bvale_colorsmonochrome()
{
    if (!running())
        return;
    kq_bvale_recordundo();
    const float full = kq_driver_sqrt(130050.0f);
    for (int i = 0; i < kq_bitmap_nbcolor; i++) {
        int a = 0, r = 0, g = 0, b = 0;
        kq_bitmap_getpalette(s.picture, i, &a, &r, &g, &b);
        const float length = kq_driver_sqrt(static_cast<float>(r * r + g * g + b * b));
        // Pure red has length 255 and becomes 255 * 255 / 360.6 = 180. The clamp holds long
        // vectors in range: white has length 441.7, which gives 312 before it.
        const int v = clampbyte(static_cast<int>(255.0f * length / full));
        writeentry(i, a, v, v, v);
    }
}

void kq_bvale_colorscopyblock()
{
    if (!running())
        return;
    kq_bvale_recordundo();
    // Read from a copy: overlapping blocks copy as they were.
    const std::vector<uint8_t> old = palettecopy();
    // The ends may have been selected in either order, so they are sorted first; both are part of
    // the block.
    const int from = s.oldpalette < s.lastpalette ? s.oldpalette : s.lastpalette;
    const int to = s.oldpalette < s.lastpalette ? s.lastpalette : s.oldpalette;
    int t = s.currentpalette;
    // With a source of 10 to 13 and target 254, entries 10 and 11 are copied and the loop stops at
    // the end of the palette.
    for (int k = from; k <= to && t < kq_bitmap_nbcolor; k++, t++) {
        if (k < 0 || k >= kq_bitmap_nbcolor || t < 0)
            continue;
        const uint8_t *e = &old[static_cast<size_t>(k) * kq_bitmap_entrysize];
        writeentry(t, e[0], e[1], e[2], e[3]);
    }
}

void kq_bvale_colorsreduce()
{
    if (!running())
        return;
    kq_bvale_recordundo();
    int n = kq_bitmap_nbcolor;
    kq_winbox_modify("Number of colors", &n, 2, kq_bitmap_nbcolor, -1, -1);
    // The copy keeps the original pixels, which the dithering needs as its reference once the
    // colours have been limited.
    kq_tbitmap *copy = kq_bitmap_copy(s.picture);
    kq_bitmap_limitcolor(s.picture, n);
    kq_bitmap_dither(s.picture, copy);
    kq_bitmap_free(copy);
}

void kq_bvale_colorsorganize()
{
    if (!running())
        return;
    kq_bvale_recordundo();
    std::vector<uint8_t> table = palettecopy();
    uint8_t *e = table.data();
    // Each exchange scans again from the first entry.
    for (int k = 1; k < kq_bitmap_nbcolor; k++) {
        // Brings entry k into the part before it, so that entries 0 to k rise by key when the
        // inner loop ends. Equal keys are not exchanged, so the restarts come to an end.
        for (int j = 0; j < k; j++) {
            if (entrykey(e + j * 4) <= entrykey(e + k * 4))
                continue;
            uint8_t swap[4];
            std::memcpy(swap, e + j * 4, 4);
            std::memcpy(e + j * 4, e + k * 4, 4);
            std::memcpy(e + k * 4, swap, 4);
            // The loop's increment turns this into 0. The entry just moved into k is a different
            // one and must be compared from the start.
            j = -1;
        }
    }
    writepalette(table.data());
}

void kq_bvale_brushgetcolor()
{
    if (!running())
        return;
    // The dialog edits the brush colour directly, and the result is then stored in the current
    // palette entry so that both stay equal.
    kq_winbox_selectcolor(&s.a, &s.r, &s.g, &s.b);
    kq_bitmap_setpalette(s.picture, s.currentpalette, s.a, s.r, s.g, s.b);
}

// ---- brushes and picture size ----

void kq_bvale_brushcreate()
{
    if (!running())
        return;
    const int n = askradius();
    // The brush is a square of twice the radius, and the loops below are centred on (n, n).
    kq_tbitmap *b = newbrush(2 * n, 2 * n);
    const float f = static_cast<float>(n);
    // Each angle of the quarter turn gives a half width c and a height sn, drawn as two horizontal
    // lines mirrored about the centre. With radius 10, angle 0 draws row 10 from 20 to 0, and
    // later angles move outwards while narrowing.
    for (int t = 0; t < kq_bvale_quarter; t++) {
        const float c = f * kq_math_getfcos(t), sn = f * kq_math_getfsin(t);
        kq_bitmap_drawline(b, f + c, f + sn, f - c, f + sn, s.a, s.r, s.g, s.b, 0, 255, 255, 255, 255);
        kq_bitmap_drawline(b, f + c, f - sn, f - c, f - sn, s.a, s.r, s.g, s.b, 0, 255, 255, 255, 255);
    }
}

void kq_bvale_brushcreatesmooth()
{
    if (!running())
        return;
    const int n = askradius();
    kq_tbitmap *b = newbrush(2 * n, 2 * n);
    const float f = static_cast<float>(n);
    // The first pass covers the centre row and those below it, the second mirrors them upwards.
    for (int pass = 0; pass < 2; pass++)
        for (int t = 0; t < kq_bvale_quarter; t++) {
            const int dy = static_cast<int>(f * kq_math_getfsin(t));
            const int dx = static_cast<int>(f * kq_math_getfcos(t));
            const int y = pass == 0 ? n + dy : n - dy;
            for (int x = n - dx; x <= n + dx; x++) {
                const float d = kq_driver_sqrt(static_cast<float>((x - n) * (x - n) + (y - n) * (y - n)));
                // Opacity falls linearly from the centre to the rim: with radius 10, distance 5
                // gives 127. The brush alpha then scales it, so an alpha of 255 stores (127 * 255)
                // >> 8 = 126. Neighbouring angles may hit a row twice, which is harmless because
                // the value depends on position alone.
                const int v = clampbyte(static_cast<int>((f - d) * 255.0f / f));
                kq_bitmap_setpixel(b, x, y, (v * s.a) >> 8, s.r, s.g, s.b);
            }
        }
}

void kq_bvale_brushmirrorh()
{
    mirror([](int w, int, int *x, int *) { *x = w - 1 - *x; });
}

void kq_bvale_brushmirrorv()
{
    mirror([](int, int h, int *, int *y) { *y = h - 1 - *y; });
}

void kq_bvale_brushrotate()
{
    if (!running() || s.brush == nullptr)
        return;
    // The sides are exchanged for the new bitmap, as a brush 3 wide and 2 high becomes 2 wide and
    // 3 high.
    const int w = kq_bitmap_getsizex(s.brush), h = kq_bitmap_getsizey(s.brush);
    kq_tbitmap *turned = kq_bitmap_create(kq_bvale_brushname, h, w, kq_bitmap_getbitpixel(s.brush));
    // The old brush is still in place here, so a failed creation changes nothing.
    if (turned == nullptr)
        return;
    // An 8-bit brush keeps its colours.
    if (const uint8_t *table = kq_bitmap_getptrpalette(s.brush))
        kq_bitmap_setallpalette(turned, table);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int a = 0, r = 0, g = 0, b = 0;
            kq_bitmap_getpixel(s.brush, x, y, &a, &r, &g, &b);
            // A clockwise quarter turn: the top left pixel (0, 0) lands at (h - 1, 0), the top
            // right. Source and target are separate bitmaps, so reading and writing cannot
            // interfere.
            kq_bitmap_setpixel(turned, h - 1 - y, x, a, r, g, b);
        }
    kq_bitmap_free(s.brush);
    s.brush = turned;
}

void kq_bvale_brushsetsize()
{
    // Unlike the picture's size commands this takes no undo step, since undo holds the picture and
    // not the brush.
    if (running() && s.brush != nullptr)
        resize(s.brush, kq_bvale_brushtitles, kq_bitmap_setsize);
}

void kq_bvale_brushchangesize()
{
    if (running() && s.brush != nullptr)
        resize(s.brush, kq_bvale_brushtitles, kq_bitmap_changesize);
}

void kq_bvale_brushsettext()
{
    if (running())
        textbrush(1);
}

void kq_bvale_brushsetsmalltext()
{
    if (!running())
        return;
    kq_bvale_recordundo();
    textbrush(0);
}

void kq_bvale_newpicture()
{
    if (!running())
        return;
    kq_bvale_recordundo();
    // Cleared after the undo step has saved it, so undo brings the name back. With the name empty,
    // the next save asks for a path.
    kq_str_clear(s.filename);
    // The new picture is created before the old one is freed, so a failure keeps the editor
    // running with its picture.
    kq_tbitmap *b = kq_bitmap_create(kq_bvale_picturename, kq_screen_getsizex(), kq_screen_getsizey(), 24);
    if (b == nullptr)
        return;
    kq_bitmap_free(s.picture);
    s.picture = b;
    // The new picture is already installed when the dialogs open, and they start from its
    // screen-sized default.
    resize(b, kq_bvale_bitmaptitles, kq_bitmap_setsize);
}

void kq_bvale_setsize()
{
    resizepicture(kq_bitmap_setsize);
}

void kq_bvale_changesize()
{
    resizepicture(kq_bitmap_changesize);
}

namespace {

// The lent editor keeps to the hook's word: the picture given stays the
// caller's, so the run gets a copy of its own to free or replace.
kq_tbitmap *editcopy(kq_tbitmap *bitmap)
{
    // The editor may free or replace the picture it is given, so handing over the caller's own
    // would leave the caller with a dead pointer. A null picture is passed on as null.
    return kq_bvale_main(bitmap != nullptr ? kq_bitmap_copy(bitmap) : nullptr);
}

int playvideo(const char *name)
{
    kq_bvale_viewvideo(name, "", 15);
    return 1;
}

// The IDE's import list reaches this module's script functions through it.
[[maybe_unused]] const bool kq_bvale_importlent = (kq_tolvenar_lendimport("bvale", kq_bvale_ginstall), true);

} // namespace

void kq_bvale_lend()
{
    // These calls hand this module's functions to other modules as hooks, so those modules can
    // load, edit and play through function pointers.
    kq_winbox_setpictureload(kq_bvale_load);
    kq_winbox_setpictureedit(editcopy);
    kq_tolvenar_lendtool("vid", playvideo);
    const kq_tparticleeditorlend lend = {kq_baseed_getindexedrendername, kq_bvale_load};
    kq_particle_editorsetlend(&lend);
    kq_tolvenar_sethelplend(kq_help_browse);
    kq_converter3d_lend();
    kq_groundgenerator_lend();
}

// ---- drawing tools ----

namespace {

constexpr char kq_bvale_cutname[] = "brush";
constexpr int kq_bvale_nbpolygon = 32;
// 8192 angle units divided by 32 sides give a step of 256.
constexpr int kq_bvale_polygonstep = kq_math_nbangle / kq_bvale_nbpolygon;
constexpr int kq_bvale_nbcurvekey = 3;
constexpr int kq_bvale_nbcurvesample = 10;
// The sample numbers at which the curve's three keys sit, out of samples 0 to 9.
constexpr int kq_bvale_curvekeys[kq_bvale_nbcurvekey] = {0, 5, 9};

// One mouse position in both coordinate systems. Previews are drawn on the screen pair, results on
// the picture pair.
struct kq_tbvalepoint {
    int sx, sy; // screen
    int px, py; // picture
};

kq_tbvalepoint mousepoint()
{
    return {kq_mouse_getposx(0), kq_mouse_getposy(0), kq_bvale_getmousex(), kq_bvale_getmousey()};
}

bool leftup()
{
    return kq_mouse_getleftbutton(0) == 0;
}

bool rightclick()
{
    // Tests for the value 1 alone, whereas the left button is considered down for any value other
    // than 0.
    return kq_mouse_getrightbutton(0) == 1;
}

// Undo step and write mask at the start; the saved mask back however the
// tool ends.
class kq_tbvaletool {
public:
    // The flag is saved by the initialiser before the body replaces it. One object covers the
    // whole run of a tool, so all shapes drawn until the right click form a single undo step.
    explicit kq_tbvaletool(bool mask = true) : saved(kq_bitmap_getglobalflag()), mask(mask)
    {
        kq_bvale_recordundo();
        if (mask)
            kq_bitmap_setglobalflag(kq_bvale_getwritemask());
    }
    ~kq_tbvaletool()
    {
        if (mask)
            kq_bitmap_setglobalflag(saved);
    }
    // Copying is ruled out because each copy would restore the saved flag when it ends, possibly
    // in the middle of a tool.
    kq_tbvaletool(const kq_tbvaletool &) = delete;
    kq_tbvaletool &operator=(const kq_tbvaletool &) = delete;

private:
    int saved;
    bool mask;
};

// A temporary picture freed on every way out.
struct kq_tbvalework {
    explicit kq_tbvalework(kq_tbitmap *b) : bitmap(b) {}
    ~kq_tbvalework() { kq_bitmap_free(bitmap); }
    // Copying is ruled out because two owners would free the same bitmap.
    kq_tbvalework(const kq_tbvalework &) = delete;
    kq_tbvalework &operator=(const kq_tbvalework &) = delete;
    kq_tbitmap *bitmap;
};

void nopreview() {}

template <typename P> void frame(P preview)
{
    // The order matters: the view covers the screen, so the preview must be drawn after it, and
    // the mouse call comes last.
    kq_bvale_display();
    preview();
    kq_mouse_displaydynamic();
}

// The view stays as it is while the button is held.
void releasewait()
{
    // The mouse call belongs in the loop, as the button state has to advance for the wait to end.
    while (!leftup())
        kq_mouse_displaydynamic();
}

// True at the click, false when a right click ends the tool.
template <typename P> bool clickwait(P preview)
{
    for (;;) {
        // The frame comes before the test, so at least one is shown and the buttons are read after
        // it. When both are down, the left click wins. It returns with the button still held, so
        // the next step has to wait for the release.
        frame(preview);
        if (!leftup())
            return true;
        if (rightclick())
            return false;
    }
}

// After the release wait, frames that call `held` while the left button is
// down, until a right click with it up.
template <typename H> void heldframes(H held)
{
    // Without this wait, the click that chose the tool would already count as its first use.
    releasewait();
    for (;;) {
        frame(nopreview);
        if (!leftup())
            held();
        else if (rightclick())
            return;
    }
}

// Preview lines go to the screen and leave the picture untouched; the signature matches that of
// stroke, so a shape routine can take either.
void previewline(float x0, float y0, float x1, float y1)
{
    kq_screen_drawline(x0, y0, x1, y1, 255, s.r, s.g, s.b, 0, 255, 255, 255, 255);
}

struct kq_tbvalerect {
    int left, top, right, bottom;
};

// Accepts two corners in any order: (9, 2) and (4, 7) give left 4, top 2, right 9, bottom 7.
kq_tbvalerect span(int x0, int y0, int x1, int y1)
{
    return {x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0};
}

// Left edge down, bottom, right edge up, top.
template <typename L> void rectangle(const kq_tbvalerect &q, L line)
{
    const float l = static_cast<float>(q.left), t = static_cast<float>(q.top);
    const float r = static_cast<float>(q.right), b = static_cast<float>(q.bottom);
    line(l, t, l, b);
    line(l, b, r, b);
    line(r, b, r, t);
    line(r, t, l, t);
}

void previewrectangle(const kq_tbvalepoint &first)
{
    rectangle(span(first.sx, first.sy, kq_mouse_getposx(0), kq_mouse_getposy(0)), previewline);
}

void stroke(float x0, float y0, float x1, float y1)
{
    // Without a brush the stroke is a line in the brush colour; with one, the brush bitmap is
    // drawn along the line. Both use the current draw mode.
    if (s.brush == nullptr)
        kq_bitmap_drawline(s.picture, x0, y0, x1, y1, s.a, s.r, s.g, s.b, s.drawmode, 255, 255, 255, 255);
    else
        kq_bitmap_drawbitmapline(s.picture, x0, y0, x1, y1, s.brush, s.drawmode, s.a, s.r, s.g, s.b);
}

void stamp(int x, int y)
{
    // Centres the brush on the point, rounding down for odd sizes: a brush 5 wide starts 2 pixels
    // to the left. Callers make sure that a brush exists.
    kq_bitmap_drawbitmap(s.picture, x - (kq_bitmap_getsizex(s.brush) >> 1), y - (kq_bitmap_getsizey(s.brush) >> 1),
                         s.brush, s.drawmode, s.a, s.r, s.g, s.b);
}

// Both points of a pick; false when a right click ended the tool. The
// preview gets the first point every frame of the second wait.
template <typename P> bool pick(kq_tbvalepoint *first, kq_tbvalepoint *second, P preview)
{
    releasewait();
    if (!clickwait(nopreview))
        return false;
    *first = mousepoint();
    // The button is still down from the first click; without this wait, the second point would be
    // taken at the same place.
    releasewait();
    if (!clickwait([&] { preview(*first); }))
        return false;
    *second = mousepoint();
    return true;
}

// Two-point picks until a right click, each committed.
template <typename P, typename C> void picks(P preview, C commit)
{
    if (!running())
        return;
    // Created once before the loop, so the mask holds for all picks and is restored when a right
    // click ends them.
    kq_tbvaletool tool;
    kq_tbvalepoint first{}, second{};
    while (pick(&first, &second, preview))
        commit(first, second);
}

// The 32-sided polygon of radii (rx, ry) about (cx, cy), closed.
template <typename L> void polygon(float cx, float cy, float rx, float ry, L line)
{
    float px[kq_bvale_nbpolygon], py[kq_bvale_nbpolygon];
    for (int k = 0; k < kq_bvale_nbpolygon; k++) {
        // Corner 8 has angle 2048, a quarter turn, and so lies at (cx, cy + ry) on screen, below
        // the centre.
        px[k] = cx + rx * kq_math_getfcos(k * kq_bvale_polygonstep);
        py[k] = cy + ry * kq_math_getfsin(k * kq_bvale_polygonstep);
    }
    for (int k = 0; k < kq_bvale_nbpolygon; k++) {
        // The remainder joins corner 31 back to corner 0.
        const int n = (k + 1) % kq_bvale_nbpolygon;
        line(px[k], py[k], px[n], py[n]);
    }
}

float distance(int x0, int y0, int x1, int y1)
{
    const float dx = static_cast<float>(x0 - x1), dy = static_cast<float>(y0 - y1);
    return kq_driver_sqrt(dx * dx + dy * dy);
}

void centreline(const kq_tbvalepoint &c)
{
    previewline(static_cast<float>(c.sx), static_cast<float>(c.sy), static_cast<float>(kq_mouse_getposx(0)),
                static_cast<float>(kq_mouse_getposy(0)));
}

// The ellipse's radii between the centre and a point, per axis.
void ellipse(int cx, int cy, int x, int y, void (*line)(float, float, float, float))
{
    // The radii are the distances along each axis: a point 30 to the right and 10 below the centre
    // gives 30 and 10. Taking absolute values allows any direction of drag.
    polygon(static_cast<float>(cx), static_cast<float>(cy), kq_math_fabsolute(static_cast<float>(cx - x)),
            kq_math_fabsolute(static_cast<float>(cy - y)), line);
}

// Samples 0 to 8 of the spline through the three keys, joined.
void curve(const float *x, const float *y, void (*line)(float, float, float, float))
{
    float sx[kq_bvale_nbcurvesample], sy[kq_bvale_nbcurvesample];
    // The two coordinates are interpolated separately over the same key times, so sample i of both
    // arrays forms one point.
    kq_math_getspline(kq_bvale_nbcurvekey, kq_bvale_curvekeys, x, kq_bvale_nbcurvesample, sx);
    kq_math_getspline(kq_bvale_nbcurvekey, kq_bvale_curvekeys, y, kq_bvale_nbcurvesample, sy);
    for (int i = 0; i + 2 < kq_bvale_nbcurvesample; i++)
        line(sx[i], sy[i], sx[i + 1], sy[i + 1]);
}

// ---- fills ----

struct kq_tbvaleseed {
    int a, r, g, b;
};

// Reads from the picture as it is now, so the result changes once a fill has painted there.
kq_tbvaleseed seedat(int x, int y)
{
    kq_tbvaleseed c{};
    kq_bitmap_getpixel(s.picture, x, y, &c.a, &c.r, &c.g, &c.b);
    return c;
}

bool matches(const kq_tbvaleseed &seed, int x, int y)
{
    const kq_tbvaleseed p = seedat(x, y);
    return kq_bvale_fillmatches(p.a, p.r, p.g, p.b, seed.a, seed.r, seed.g, seed.b, s.precision);
}

void paint(int x, int y)
{
    // Uses the draw mode, so the stored colour may be a blend of the old pixel and the brush
    // colour.
    kq_bitmap_drawpixel(s.picture, x, y, s.a, s.r, s.g, s.b, s.drawmode, 255, 255, 255, 255);
}

// Paints the run of matches from `from` by `step` (1 or -1) towards `end`,
// excluded, up to the first that does not match; `at` turns the run's
// index into a position.
template <typename A> void run(const kq_tbvaleseed &seed, int from, int step, int end, A at)
{
    for (int i = from; step > 0 ? i < end : i > end; i += step) {
        int x = 0, y = 0;
        at(i, &x, &y);
        // The match has to be tested before painting, which can change the very colour being
        // compared. The seed is kept as a separate value for the same reason.
        if (!matches(seed, x, y))
            return;
        paint(x, y);
    }
}

void fillrow(const kq_tbvaleseed &seed, int x, int y)
{
    const auto at = [y](int i, int *px, int *py) {
        *px = i;
        *py = y;
    };
    // The first run includes x itself and the second starts beside it, so the starting pixel is
    // not painted twice.
    run(seed, x, 1, kq_bitmap_getsizex(s.picture), at);
    run(seed, x - 1, -1, -1, at);
}

void fillcolumn(const kq_tbvaleseed &seed, int x, int y)
{
    const auto at = [x](int i, int *px, int *py) {
        *px = x;
        *py = i;
    };
    // The same split as in the row fill, along the column: down from y, then up from y - 1.
    run(seed, y, 1, kq_bitmap_getsizey(s.picture), at);
    run(seed, y - 1, -1, -1, at);
}

// The row runs through column x within its vertical run of matches.
void fillarea(const kq_tbvaleseed &seed, int x, int y)
{
    const int h = kq_bitmap_getsizey(s.picture);
    // The loop condition reads column x of row v before fillrow paints that row, so painted pixels
    // do not stop the descent. The upward loop starts at y - 1 because row y is done.
    for (int v = y; v < h && matches(seed, x, v); v++)
        fillrow(seed, x, v);
    for (int v = y - 1; v >= 0 && matches(seed, x, v); v--)
        fillrow(seed, x, v);
}

// Fills at the mouse every frame the button is down.
void filltool(void (*fill)(const kq_tbvaleseed &, int, int))
{
    if (!running())
        return;
    kq_tbvaletool tool;
    heldframes([fill] {
        const int x = kq_bvale_getmousex(), y = kq_bvale_getmousey();
        // The seed is read again each frame. While the button stays down, the next fill therefore
        // starts from the colour the previous one left.
        fill(seedat(x, y), x, y);
    });
}

// A new 32-bit brush of the rectangle between the points, zero outside
// the picture.
void cut(const kq_tbvalepoint &p0, const kq_tbvalepoint &p1)
{
    const kq_tbvalerect q = span(p0.px, p0.py, p1.px, p1.py);
    // Both corners belong to the cut, so columns 10 to 14 make a brush 5 wide.
    const int w = q.right - q.left + 1, h = q.bottom - q.top + 1;
    kq_tbitmap *b = kq_bitmap_create(kq_bvale_cutname, w, h, 32);
    kq_bitmap_drawbitmapblock(b, 0, 0, q.left, q.top, w, h, s.picture, 0, s.a, s.r, s.g, s.b);
    // Ownership passes to the editor, which frees the brush that was there.
    kq_bvale_setbrush(b);
}

// ---- filters ----

struct kq_tbvalepixel {
    int a, r, g, b;
};

// Each pixel of the rectangle, rows top to bottom: `f` rewrites it and
// returns whether it is written.
template <typename F> void eachpixel(const kq_tbvalerect &q, F f)
{
    for (int y = q.top; y <= q.bottom; y++)
        for (int x = q.left; x <= q.right; x++) {
            kq_tbvalepixel p{};
            kq_bitmap_getpixel(s.picture, x, y, &p.a, &p.r, &p.g, &p.b);
            // The callback's answer keeps rejected pixels out of the drawing call; accepted ones
            // pass through the current draw mode and are not simply stored.
            if (f(x, y, &p))
                kq_bitmap_drawpixel(s.picture, x, y, p.a, p.r, p.g, p.b, s.drawmode, 255, 255, 255, 255);
        }
}

// Rectangles until a right click; `colour` first picks the colour under a
// click. `apply` gets the rectangle and the picked colour.
template <typename A> void filter(bool colour, A apply)
{
    if (!running())
        return;
    kq_tbvaletool tool;
    for (;;) {
        // Without the colour step, picked stays zero and the filters that do not ask for it ignore
        // it.
        kq_tbvalepixel picked{};
        if (colour) {
            releasewait();
            if (!clickwait(nopreview))
                return;
            kq_bitmap_getpixel(s.picture, kq_bvale_getmousex(), kq_bvale_getmousey(), &picked.a, &picked.r,
                               &picked.g, &picked.b);
        }
        kq_tbvalepoint first{}, second{};
        if (!pick(&first, &second, previewrectangle))
            return;
        kq_tbvalerect q = span(first.px, first.py, second.px, second.py);
        // Two clicks on the same pixel stand for the whole picture. The bounds are inclusive, so
        // they end at side - 1.
        if (q.left == q.right && q.top == q.bottom)
            q = {0, 0, kq_bitmap_getsizex(s.picture) - 1, kq_bitmap_getsizey(s.picture) - 1};
        apply(q, picked);
    }
}

// A pixel-wise filter.
template <typename F> void pixelfilter(F f)
{
    // Adapts a function that changes one pixel to the rectangle loop and accepts each result.
    filter(false, [&](const kq_tbvalerect &q, const kq_tbvalepixel &) {
        eachpixel(q, [&](int, int, kq_tbvalepixel *p) {
            f(p);
            return true;
        });
    });
}

int clampoffset(int v)
{
    // Beyond 255 in either direction each colour byte is already at its limit, and capping the sum
    // lets the mouse take effect at once when it turns back.
    return v < -255 ? -255 : (v > 255 ? 255 : v);
}

// The picture rolled by d columns (or rows) of its side: both blocks into
// the work copy, which is then drawn back.
void shiftaxis(kq_tbitmap *work, int d, int side, bool columns)
{
    const int w = kq_bitmap_getsizex(s.picture), h = kq_bitmap_getsizey(s.picture);
    const auto block = [&](int to, int from, int n) {
        if (columns)
            kq_bitmap_drawbitmapblock(work, to, 0, from, 0, n, h, s.picture, 0, 255, 255, 255, 255);
        else
            kq_bitmap_drawbitmapblock(work, 0, to, 0, from, w, n, s.picture, 0, 255, 255, 255, 255);
    };
    // With a side of 100 and d = -30, columns 30 to 99 move to 0 and columns 0 to 29 to 70. With d
    // = 30, columns 0 to 69 move to 30 and columns 70 to 99 to 0. The size of d must stay below
    // the side, which clampshift ensures.
    if (d < 0) {
        block(0, -d, side + d);
        block(side + d, 0, -d);
    } else {
        block(d, 0, side - d);
        block(0, side - d, d);
    }
    // The picture is the source of both blocks, so it can be overwritten only after both are in
    // the work copy.
    kq_bitmap_drawbitmap(s.picture, 0, 0, work, 0, 255, 255, 255, 255);
}

int clampshift(int d, int side)
{
    // With a side of 100, a movement of 250 becomes 99 and one of -250 becomes -99, so both blocks
    // keep a positive size.
    if (d <= -side)
        return 1 - side;
    if (d >= side)
        return side - 1;
    return d;
}

} // namespace

void kq_bvale_drawpoint()
{
    if (!running())
        return;
    kq_tbvaletool tool;
    releasewait();
    int x = 0, y = 0;
    for (;;) {
        frame(nopreview);
        const int left = kq_mouse_getleftbutton(0);
        // State 1 starts a stroke with a single dot and remembers its place; state 2 continues it
        // from there.
        if (left == 1) {
            x = kq_bvale_getmousex();
            y = kq_bvale_getmousey();
            if (s.brush != nullptr)
                stamp(x, y);
            else
                paint(x, y);
        } else if (left == 2) {
            const int nx = kq_bvale_getmousex(), ny = kq_bvale_getmousey();
            // Joining the last point to the new one leaves no gaps when the mouse travels several
            // pixels between frames.
            stroke(static_cast<float>(x), static_cast<float>(y), static_cast<float>(nx), static_cast<float>(ny));
            x = nx;
            y = ny;
        } else if (rightclick()) {
            return;
        }
    }
}

void kq_bvale_drawline()
{
    picks(centreline, [](const kq_tbvalepoint &p0, const kq_tbvalepoint &p1) {
        stroke(static_cast<float>(p0.px), static_cast<float>(p0.py), static_cast<float>(p1.px),
               static_cast<float>(p1.py));
    });
}

void kq_bvale_drawsquare()
{
    picks(previewrectangle, [](const kq_tbvalepoint &p0, const kq_tbvalepoint &p1) {
        // The outline goes through stroke, so a brush is drawn along its sides; the filled box
        // below uses the plain colour.
        rectangle(span(p0.px, p0.py, p1.px, p1.py), stroke);
    });
}

void kq_bvale_drawbox()
{
    picks(previewrectangle, [](const kq_tbvalepoint &p0, const kq_tbvalepoint &p1) {
        const kq_tbvalerect q = span(p0.px, p0.py, p1.px, p1.py);
        // The corner pixels are included, so the width and height each need one more than the
        // difference.
        kq_bitmap_drawbox(s.picture, q.left, q.top, q.right - q.left + 1, q.bottom - q.top + 1, s.a, s.r, s.g, s.b,
                          s.drawmode, 255, 255, 255, 255);
    });
}

void kq_bvale_drawcircle()
{
    picks(
        [](const kq_tbvalepoint &c) {
            centreline(c);
            // The radius is measured on the screen here and in the picture at the commit, because
            // zoom makes the two lengths differ.
            const float r = distance(c.sx, c.sy, kq_mouse_getposx(0), kq_mouse_getposy(0));
            polygon(static_cast<float>(c.sx), static_cast<float>(c.sy), r, r, previewline);
        },
        [](const kq_tbvalepoint &c, const kq_tbvalepoint &p) {
            const float r = distance(c.px, c.py, p.px, p.py);
            polygon(static_cast<float>(c.px), static_cast<float>(c.py), r, r, stroke);
        });
}

void kq_bvale_drawelipse()
{
    picks(
        [](const kq_tbvalepoint &c) {
            centreline(c);
            ellipse(c.sx, c.sy, kq_mouse_getposx(0), kq_mouse_getposy(0), previewline);
        },
        [](const kq_tbvalepoint &c, const kq_tbvalepoint &p) { ellipse(c.px, c.py, p.px, p.py, stroke); });
}

void kq_bvale_drawcurve()
{
    if (!running())
        return;
    kq_tbvaletool tool;
    kq_tbvalepoint p0{}, p2{};
    // The first two clicks set the ends of the curve, and a third sets the point it bends through.
    while (pick(&p0, &p2, centreline)) {
        releasewait();
        // Key values at times 0, 5 and 9: P0, the mouse, P2.
        const auto keys = [](int x0, int y0, int x1, int y1, int x2, int y2, float *x, float *y) {
            const int kx[kq_bvale_nbcurvekey] = {x0, x1, x2}, ky[kq_bvale_nbcurvekey] = {y0, y1, y2};
            for (int k = 0; k < kq_bvale_nbcurvekey; k++) {
                x[k] = static_cast<float>(kx[k]);
                y[k] = static_cast<float>(ky[k]);
            }
        };
        float x[kq_bvale_nbcurvekey], y[kq_bvale_nbcurvekey];
        if (!clickwait([&] {
                // The arrays are refilled each frame with the current mouse as the middle key, so
                // the preview bends as the mouse moves.
                keys(p0.sx, p0.sy, kq_mouse_getposx(0), kq_mouse_getposy(0), p2.sx, p2.sy, x, y);
                curve(x, y, previewline);
            }))
            return;
        // The arrays still hold screen positions from the preview and have to be filled again in
        // picture coordinates before the curve is committed.
        keys(p0.px, p0.py, kq_bvale_getmousex(), kq_bvale_getmousey(), p2.px, p2.py, x, y);
        curve(x, y, stroke);
    }
}

bool kq_bvale_fillmatches(int a, int r, int g, int b, int a0, int r0, int g0, int b0, int precision)
{
    const float square = static_cast<float>((r - r0) * (r - r0) + (a - a0) * (a - a0) + (b - b0) * (b - b0) +
                                            (g - g0) * (g - g0));
    // Scales the distance so that 510, the largest between two byte colours (the root of 4 * 255 *
    // 255), becomes 100. A difference of 51 in one channel gives 10 and thus a similarity of 245.
    const int d = static_cast<int>(kq_driver_sqrt(square) * 100.0f / 510.0f);
    const int similarity = d > 255 ? 0 : (d < 0 ? 255 : 255 - d);
    // Byte colours score from 155 to 255, so a precision of 155 or less accepts any of them, while
    // 255 accepts distances below about 5.1.
    return similarity >= precision;
}

void kq_bvale_fillat(int x, int y)
{
    // Takes no undo step and sets no write mask, unlike the interactive fill, so a caller that
    // wants them has to arrange them.
    if (running())
        fillarea(seedat(x, y), x, y);
}

void kq_bvale_drawfill()
{
    filltool(fillarea);
}

void kq_bvale_drawfillh()
{
    filltool(fillrow);
}

void kq_bvale_drawfillv()
{
    filltool(fillcolumn);
}

void kq_bvale_brushcopy()
{
    if (!running())
        return;
    kq_tbvaletool tool;
    // Removes the old brush so that it does not hang at the pointer and hide the area being
    // selected.
    kq_bvale_setbrush(nullptr);
    kq_tbvalepoint p0{}, p1{};
    if (!pick(&p0, &p1, previewrectangle))
        return;
    cut(p0, p1);
    // Stamps on each frame while the button is down, so dragging leaves a trail of copies.
    heldframes([] { stamp(kq_bvale_getmousex(), kq_bvale_getmousey()); });
}

void kq_bvale_brushmove()
{
    if (!running())
        return;
    kq_tbvaletool tool;
    for (;;) {
        // Each round starts without a brush and cuts a new one. A right click at any of the three
        // clicks ends the tool, and what was stamped before it stays.
        kq_bvale_setbrush(nullptr);
        kq_tbvalepoint p0{}, p1{};
        if (!pick(&p0, &p1, previewrectangle))
            return;
        cut(p0, p1);
        // The second corner's click is still held here; without the wait it would stamp the piece
        // at once.
        releasewait();
        if (!clickwait(nopreview))
            return;
        stamp(kq_bvale_getmousex(), kq_bvale_getmousey());
    }
}

int kq_bvale_brushgetpoint()
{
    if (!running())
        return 0;
    heldframes([] {
        const int x = kq_bvale_getmousex(), y = kq_bvale_getmousey();
        kq_bitmap_getpixel(s.picture, x, y, &s.a, &s.r, &s.g, &s.b);
        kq_bvale_setbrush(nullptr);
        // In an 8-bit picture the pixel names a palette entry, so that entry is selected and the
        // earlier positions shift along. At other depths the picked colour is stored in the
        // current entry instead.
        if (kq_bitmap_getbitpixel(s.picture) == 8) {
            s.oldpalette = s.lastpalette;
            s.lastpalette = s.currentpalette;
            s.currentpalette = kq_bitmap_getrawpixel(s.picture, x, y);
        } else {
            kq_bitmap_setpalette(s.picture, s.currentpalette, s.a, s.r, s.g, s.b);
        }
    });
    return 0;
}

// ---- filters, colour adjust and shifts ----

void kq_bvale_filteralphatorgb()
{
    pixelfilter([](kq_tbvalepixel *p) { p->r = p->g = p->b = p->a; });
}

void kq_bvale_filterrgbtoalpha()
{
    // The plain average, rounded down: 10, 20 and 40 give 23. The colours stay as they were.
    pixelfilter([](kq_tbvalepixel *p) { p->a = (p->r + p->g + p->b) / 3; });
}

void kq_bvale_filteraddcolor()
{
    pixelfilter([](kq_tbvalepixel *p) {
        // The sum is held in the byte range, so 200 plus 100 stores 255. Alpha is not changed.
        p->r = clampbyte(p->r + s.r);
        p->g = clampbyte(p->g + s.g);
        p->b = clampbyte(p->b + s.b);
    });
}

void kq_bvale_filtermonochrome()
{
    filter(false, [](const kq_tbvalerect &q, const kq_tbvalepixel &) {
        // The length of white, the root of 3 * 255 * 255, so white maps to 255 and pure red to
        // 147.
        const float white = kq_driver_sqrt(195075.0f);
        eachpixel(q, [white](int, int, kq_tbvalepixel *p) {
            const float length = kq_driver_sqrt(static_cast<float>(p->r * p->r + p->g * p->g + p->b * p->b));
            p->r = p->g = p->b = static_cast<int>(length * 255.0f / white);
            return true;
        });
    });
}

void kq_bvale_filterreplacecolor()
{
    filter(true, [](const kq_tbvalerect &q, const kq_tbvalepixel &c) {
        eachpixel(q, [&c](int, int, kq_tbvalepixel *p) {
            // Alpha is left out of the comparison, so pixels of the picked colour are replaced
            // whatever their opacity.
            if (p->r != c.r || p->g != c.g || p->b != c.b)
                return false;
            *p = {s.a, s.r, s.g, s.b};
            return true;
        });
    });
}

void kq_bvale_filtersmooth()
{
    filter(false, [](const kq_tbvalerect &q, const kq_tbvalepixel &) {
        // Neighbours are read from a copy, since pixels above and to the left have already been
        // smoothed in the picture. It is taken anew for each rectangle, so repeated passes build
        // on one another.
        const kq_tbvalework copy(kq_bitmap_copy(s.picture));
        eachpixel(q, [&copy](int x, int y, kq_tbvalepixel *p) {
            kq_tbvalepixel sum{};
            for (int j = -1; j <= 1; j++)
                for (int i = -1; i <= 1; i++) {
                    // The centre weighs 8 and its eight neighbours 1 each, 16 in total, which the
                    // shift by 4 divides out. A centre of 160 among zeros becomes 80.
                    const int weight = i == 0 && j == 0 ? 8 : 1;
                    kq_tbvalepixel n{};
                    kq_bitmap_getpixel(copy.bitmap, x + i, y + j, &n.a, &n.r, &n.g, &n.b);
                    sum = {sum.a + weight * n.a, sum.r + weight * n.r, sum.g + weight * n.g, sum.b + weight * n.b};
                }
            *p = {sum.a >> 4, sum.r >> 4, sum.g >> 4, sum.b >> 4};
            return true;
        });
    });
}

int kq_bvale_colorsadjust()
{
    if (!running())
        return 0;
    kq_bvale_recordundo();
    const int first = s.lastpalette < s.currentpalette ? s.lastpalette : s.currentpalette;
    const int last = s.lastpalette < s.currentpalette ? s.currentpalette : s.lastpalette;
    // The starting colours stay here while the picture's palette shows the preview. Working from
    // them keeps clamping from adding up: an entry of 250 raised by 20 and lowered again returns
    // to 250.
    const kq_tbvalework copy(kq_bitmap_copy(s.picture));
    int offset = 0;
    // The range's entries as they were, plus the offset.
    const auto adjust = [&](void (*store)(int, int, int, int, int)) {
        for (int k = first; k <= last; k++) {
            int a = 0, r = 0, g = 0, b = 0;
            kq_bitmap_getpalette(copy.bitmap, k, &a, &r, &g, &b);
            store(k, a, clampbyte(r + offset), clampbyte(g + offset), clampbyte(b + offset));
        }
    };
    // The preview sets the entries directly, whatever the palette option says; writeentry applies
    // that option once at the end.
    const auto set = [](int k, int a, int r, int g, int b) { kq_bitmap_setpalette(s.picture, k, a, r, g, b); };
    do {
        kq_keyboard_inkey();
        // The offset gathers horizontal mouse movement over the frames, so moving right brightens
        // and moving left darkens.
        offset = clampoffset(offset + kq_mouse_getdeltax(0));
        adjust(set);
        kq_bvale_displaywindow();
        kq_screen_flush();
    } while (kq_keyboard_getlastkey() != kq_keyboard_keyesc && !rightclick());
    if (kq_keyboard_getlastkey() == kq_keyboard_keyesc) {
        // Escape cancels by writing the starting colours back with no offset; a right click keeps
        // the adjustment.
        offset = 0;
        adjust(set);
    } else {
        adjust(writeentry);
    }
    return 0;
}

int kq_bvale_shiftpicture()
{
    if (!running())
        return 0;
    kq_bvale_recordundo();
    // Allocated once as a buffer for the rolled picture and reused each frame. It has the
    // picture's size, which the two blocks of a shift fill completely.
    const kq_tbvalework work(kq_bitmap_copy(s.picture));
    heldframes([&work] {
        const int w = kq_bitmap_getsizex(s.picture), h = kq_bitmap_getsizey(s.picture);
        int dx = kq_mouse_getdeltax(0);
        if (dx != 0) {
            dx = clampshift(dx, w);
            // The limited movement is handed back to the mouse, so its stored delta matches the
            // shift applied.
            kq_mouse_setdeltax(0, dx);
            shiftaxis(work.bitmap, dx, w, true);
        }
        int dy = kq_mouse_getdeltay(0);
        if (dy != 0) {
            dy = clampshift(dy, h);
            kq_mouse_setdeltay(0, dy);
            // The vertical roll reads the picture after the horizontal one has been drawn back, so
            // a diagonal drag combines both.
            shiftaxis(work.bitmap, dy, h, false);
        }
    });
    return 0;
}

int kq_bvale_shiftview()
{
    if (!running())
        return 0;
    heldframes([] {
        // Subtracting makes the picture follow the mouse: a drag to the right lowers the scroll
        // and reveals what lies to the left. No limit is needed, as the next frame clamps both
        // values before drawing.
        s.viewx -= kq_mouse_getdeltax(0);
        s.viewy -= kq_mouse_getdeltay(0);
    });
    return 0;
}
