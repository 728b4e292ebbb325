#ifndef KQ_BITMAP_H
#define KQ_BITMAP_H

// Pictures: one record in six pixel formats with a palette block, packing
// with the crunch levels, and the BVLD chunk. Packing is explicit, unpacking
// implicit: every operation that reads or writes pixels unpacks first, the
// accessors, copy and the chunk writer carry the stored form as it is.
// Main thread only; the module state is an unlocked global.

#include <cstdint>

#include "kq_parentclass.h"

constexpr int kq_bitmap_namesize = 512;
constexpr int kq_bitmap_nbcolor = 256;
// 256 entries of a, r, g, b, then their 256 RGB565 shadow words.
constexpr int kq_bitmap_entrysize = 4;
constexpr int kq_bitmap_tablesize = kq_bitmap_nbcolor * kq_bitmap_entrysize;
constexpr int kq_bitmap_palettesize = kq_bitmap_tablesize + kq_bitmap_nbcolor * 2;

// Values of crunch and of the chunk's PACK.
enum kq_tbitmapcrunch : int {
    kq_bitmap_crunchraw = 0,
    kq_bitmap_crunchkqtc = 7,
    kq_bitmap_crunchvideo = 8,
    kq_bitmap_crunchlast = 13,
    kq_bitmap_crunchbest = 14 // an argument of kq_bitmap_crunch only
};

struct kq_tbitmap {
    char name[kq_bitmap_namesize]; // first: a record pointer is a name pointer
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    int32_t sizex;
    int32_t sizey;
    int32_t bitpixel; // 8, 12, 15, 16, 24 or 32
    int32_t crunch;   // kq_tbitmapcrunch of the stored picture
    int32_t size;     // bytes of the stored picture (the packed length when packed)
    uint8_t *palette; // kq_bitmap_palettesize bytes
    uint8_t *picture;
};

struct kq_tglobalbitmap {
    int32_t flag;     // bits 0 to 3: drawing writes a, r, g, b
    int32_t crunchtc; // kqtc choice of the next crunch to type 7
};
extern kq_tglobalbitmap ptr_tglobalbitmap;

kq_tglobalbitmap *kq_bitmap_install();
int kq_bitmap_getglobalflag();
kq_tglobalbitmap *kq_bitmap_setglobalflag(int flags);
kq_tglobalbitmap *kq_bitmap_setcrunchtc(int selector);

// ---- record ----

// Bits rounded up to a format, sizes below 1 made 1, the name the file part
// of path; the default colour cube. Null for a picture over INT32_MAX bytes.
kq_tbitmap *kq_bitmap_create(const char *path, int sizex, int sizey, int bits);
kq_tbitmap *kq_bitmap_createdummytexture();
// Packed data stays packed; one owner, no parent.
kq_tbitmap *kq_bitmap_copy(kq_tbitmap *bitmap);
// Target takes the content of source, keeping its count and parent.
void kq_bitmap_merge(kq_tbitmap *target, kq_tbitmap *source);
// Drops one holder and returns the count left; below 0 the parent callback
// runs and the record goes. 0 for null.
int kq_bitmap_free(kq_tbitmap *bitmap);
kq_tbitmap *kq_bitmap_addref(kq_tbitmap *bitmap);
int kq_bitmap_getref(kq_tbitmap *bitmap);
void *kq_bitmap_getparentclass(kq_tbitmap *bitmap);
kq_tbitmap *kq_bitmap_setparentclass(kq_tbitmap *bitmap, void *value, kq_tparentcallback callback);
void kq_bitmap_setname(kq_tbitmap *bitmap, const char *name);
char *kq_bitmap_getname(kq_tbitmap *bitmap);
int kq_bitmap_getsizex(kq_tbitmap *bitmap);
int kq_bitmap_getsizey(kq_tbitmap *bitmap);
int kq_bitmap_getsize(kq_tbitmap *bitmap);
int kq_bitmap_getbitpixel(kq_tbitmap *bitmap);
int kq_bitmap_getcrunch(kq_tbitmap *bitmap);
uint8_t *kq_bitmap_getpicture(kq_tbitmap *bitmap);
uint8_t *kq_bitmap_getptrpalette(kq_tbitmap *bitmap);

// ---- palette (index errors ignored) ----

void kq_bitmap_getpalette(kq_tbitmap *bitmap, int index, int *a, int *r, int *g, int *b);
void kq_bitmap_setpalette(kq_tbitmap *bitmap, int index, int a, int r, int g, int b);
void kq_bitmap_updatepalette(kq_tbitmap *bitmap);
// setpalette that moves an 8-bit picture's pixels of index to the entry
// nearest their old colour.
void kq_bitmap_changepalette(kq_tbitmap *bitmap, int index, int a, int r, int g, int b);
void kq_bitmap_setallpalette(kq_tbitmap *bitmap, const uint8_t *table);
void kq_bitmap_changeallpalette(kq_tbitmap *bitmap, const uint8_t *table);
// Without reading pixels.
int kq_bitmap_isalphapresentfast(kq_tbitmap *bitmap);

// ---- pixel formats ----

// The packing forms do not mask their last component (nor the Y of
// yuv24to16): a value above 255 spills into the next field.
int kq_bitmap_pixelconvert24to8(int r, int g, int b);
void kq_bitmap_pixelconvert8to24(int v, int *r, int *g, int *b);
int kq_bitmap_pixelconvert24to16(int r, int g, int b);
void kq_bitmap_pixelconvert16to24(int v, int *r, int *g, int *b);
int kq_bitmap_pixelconvert24to15(int r, int g, int b);
void kq_bitmap_pixelconvert15to24(int v, int *r, int *g, int *b);
int kq_bitmap_pixelconvert16to15(int v);
int kq_bitmap_pixelconvert15to16(int v);
int kq_bitmap_pixelconvert32to12(int a, int r, int g, int b);
void kq_bitmap_pixelconvert12to32(int v, int *a, int *r, int *g, int *b);
int kq_bitmap_pixelconvert32to15(int a, int r, int g, int b);
void kq_bitmap_pixelconvert15to32(int v, int *a, int *r, int *g, int *b);
void kq_bitmap_pixelconvertrgbtoyuv(int r, int g, int b, int *y, int *u, int *v);
void kq_bitmap_pixelconvertyuvtorgb(int y, int u, int v, int *r, int *g, int *b);
int kq_bitmap_pixelconvertyuv24to8(int y, int u, int v);
void kq_bitmap_pixelconvertyuv8to24(int x, int *y, int *u, int *v);
int kq_bitmap_pixelconvertyuv24to16(int y, int u, int v);
void kq_bitmap_pixelconvertyuv16to24(int x, int *y, int *u, int *v);

int kq_bitmap_pixelconvert24to16cpu(int r, int g, int b);
void kq_bitmap_pixelconvert16to24cpu(int v, int *r, int *g, int *b);
int kq_bitmap_pixelconvert24to15cpu(int r, int g, int b);
void kq_bitmap_pixelconvert15to24cpu(int v, int *r, int *g, int *b);
int kq_bitmap_pixelconvert32to12cpu(int a, int r, int g, int b);
void kq_bitmap_pixelconvert12to32cpu(int v, int *a, int *r, int *g, int *b);
int kq_bitmap_pixelconvert32to15cpu(int a, int r, int g, int b);
void kq_bitmap_pixelconvert15to32cpu(int v, int *a, int *r, int *g, int *b);
int kq_bitmap_pixelconvertyuv24to16cpu(int y, int u, int v);
void kq_bitmap_pixelconvertyuv16to24cpu(int x, int *y, int *u, int *v);

// sizex * sizey * bytes per pixel of bits, in 64 bits; 0 for other bits.
int64_t kq_bitmap_calculatepixelsize(int sizex, int sizey, int bits);
// Bytes per pixel of a format, 0 for others.
int kq_bitmap_getbytepixel(int bits);

// Whole picture in place; nothing at the target depth or from a depth
// without a rule. Two-byte pairs rewrite the words in place.
void kq_bitmap_convert32(kq_tbitmap *bitmap);
void kq_bitmap_convert24(kq_tbitmap *bitmap);
void kq_bitmap_convert16(kq_tbitmap *bitmap);
void kq_bitmap_convert15(kq_tbitmap *bitmap);
void kq_bitmap_convert12(kq_tbitmap *bitmap);
// 8 (a trained palette, see kq_bitmap_convert8) and 12 to 32 bits; an
// 8-bit target keeps an 8-bit picture as it is.
void kq_bitmap_convert(kq_tbitmap *bitmap, int bits);
// Reads the pixels: 1 when alpha matters (both extremes seen, or any other value).
int kq_bitmap_isalphapresent(kq_tbitmap *bitmap);

// ---- packing ----

// Types 0 (unpack) and 1 to 6 (the general levels); the same type again
// is a no-op, another unpacks first.
void kq_bitmap_crunch(kq_tbitmap *bitmap, int type);
// Types 1 to 6 and 8 to 13, bounded by the stored size: damaged data leave
// a zero-filled raw picture.
void kq_bitmap_decrunch(kq_tbitmap *bitmap);
// Readers of older data: types 1 to 6 as kq_bitmap_decrunch.
void kq_bitmap_decrunchv1(kq_tbitmap *bitmap);
void kq_bitmap_decrunchv2055(kq_tbitmap *bitmap);
// Crunch type 7 (kqtc data of the selector's type behind an 8-byte prefix,
// at level 6) packed and unpacked, and type 14 (the smallest candidate,
// merged in); both set the selector back to 8.
void kq_bitmap_crunchtc(kq_tbitmap *bitmap);
void kq_bitmap_decrunchtc(kq_tbitmap *bitmap);
// Whether the stored picture of a crunch type 7 record can be what the
// packer wrote for its size and depth: a kqtc type of that depth, an
// unpacked length that level 6 can make of the stored bytes and that is
// not shorter than a whole stream of the type for the picture.
bool kq_bitmap_iscrunchtcwhole(const kq_tbitmap *bitmap);
// The same for the old types 7 to 9 that kq_bitmap_decrunchv2055 reads: a
// stored picture that level 6 can unpack to the type's whole length.
bool kq_bitmap_isv2055whole(const kq_tbitmap *bitmap);
void kq_bitmap_crunchsmallest(kq_tbitmap *bitmap);

// ---- pixels and drawing ----

// Channel values a, r, g, b. getpixel clamps the position to the picture;
// setpixel ignores a position outside it and stores by truncation (8 bits:
// the first nearest palette entry). Both do nothing for null.
void kq_bitmap_getpixel(kq_tbitmap *bitmap, int x, int y, int *a, int *r, int *g, int *b);
void kq_bitmap_setpixel(kq_tbitmap *bitmap, int x, int y, int a, int r, int g, int b);
// A decoded block of w x h pixels, bytes a, r, g, b, pitch pixels a row,
// stored at (x, y) as setpixel would store each one; straight into a raw
// 24- or 32-bit picture, the part outside the picture dropped.
void kq_bitmap_putblock(kq_tbitmap *bitmap, int x, int y, int w, int h, const uint8_t *argb, int pitch);
// The stored value (24 bits: bytes 0 to 2, bits 24 to 31 set when read);
// 0 and nothing outside the picture.
int kq_bitmap_getrawpixel(kq_tbitmap *bitmap, int x, int y);
void kq_bitmap_setrawpixel(kq_tbitmap *bitmap, int x, int y, int value);
// One pixel in a draw mode (invalid modes copy), honouring the write mask
// of the global flag word.
void kq_bitmap_drawpixel(kq_tbitmap *bitmap, int x, int y, int a, int r, int g, int b, int mode, int fa, int fr,
                         int fg, int fb);
// Line, box and outline in a draw mode with the screen's geometry; the
// colour is taken as given, invalid modes draw nothing, the mask is not
// honoured. Modes -1 and -2 of the outline draw a raised or sunken bevel in
// theme colours 1 to 3.
void kq_bitmap_drawline(kq_tbitmap *bitmap, float x1, float y1, float x2, float y2, int a, int r, int g, int b,
                        int mode, int fa, int fr, int fg, int fb);
void kq_bitmap_drawbox(kq_tbitmap *bitmap, int x, int y, int w, int h, int a, int r, int g, int b, int mode, int fa,
                       int fr, int fg, int fb);
void kq_bitmap_drawsquare(kq_tbitmap *bitmap, int x, int y, int w, int h, int a, int r, int g, int b, int mode,
                          int fa, int fr, int fg, int fb);

// ---- blits ----

// Raw pixels of a format that the picture holds in full (with a palette
// for 8 bits).
bool kq_bitmap_isaddressable(const kq_tbitmap *bitmap);

// Source pixels drawn through the draw modes with factors capped at 255.
// The block takes source (srcx + i, srcy + j) to (x + i, y + j) for the
// pixels inside both pictures; an invalid mode copies. The zoom scales the
// srcw x srch rectangle to w x h by nearest neighbour in 20.12 steps, its
// source positions clamped to the picture.
void kq_bitmap_drawbitmapblock(kq_tbitmap *target, int x, int y, int srcx, int srcy, int w, int h,
                               kq_tbitmap *source, int mode, int a, int r, int g, int b);
void kq_bitmap_drawbitmap(kq_tbitmap *target, int x, int y, kq_tbitmap *source, int mode, int a, int r, int g,
                          int b);
void kq_bitmap_drawbitmapzoom(kq_tbitmap *target, int x, int y, int w, int h, int srcx, int srcy, int srcw,
                              int srch, kq_tbitmap *source, int mode, int a, int r, int g, int b);
// The zoom turned by angle (8192 a turn, counter-clockwise with y down)
// about the centre of the target rectangle; angle 0 is the zoom.
void kq_bitmap_drawbitmaprotozoom(kq_tbitmap *target, int x, int y, int w, int h, int srcx, int srcy, int srcw,
                                  int srch, int angle, kq_tbitmap *source, int mode, int a, int r, int g, int b);
// The brush stamped, centred, along the line about a quarter of its smaller
// side apart; ends that are not finite draw nothing.
void kq_bitmap_drawbitmapline(kq_tbitmap *target, float x1, float y1, float x2, float y2, kq_tbitmap *brush, int mode,
                              int a, int r, int g, int b);
// One line in a toolkit font from (x, y), the top-left of the first glyph;
// codes outside 32..127 (a line feed too) print as '.'.
void kq_bitmap_drawtext(kq_tbitmap *target, int x, int y, const char *text, int font, int mode, int a, int r, int g,
                        int b);
// Mirrors left to right (v) and top to bottom (h), and the cyclic shift
// (positive dx right, dy down); the fast forms take the caller's copy of
// the target's size.
void kq_bitmap_fastvflip(kq_tbitmap *target, kq_tbitmap *source);
void kq_bitmap_vflip(kq_tbitmap *bitmap);
void kq_bitmap_fasthflip(kq_tbitmap *target, kq_tbitmap *source);
void kq_bitmap_hflip(kq_tbitmap *bitmap);
void kq_bitmap_fastshift(kq_tbitmap *target, kq_tbitmap *source, int dx, int dy);
void kq_bitmap_shift(kq_tbitmap *bitmap, int dx, int dy);

// ---- BVLD chunk and .bvf file ----

// Returns the chunk's length (8 for null).
int kq_bitmap_savechunck(kq_tbitmap *bitmap, int file);
// Every older layout; a refused chunk is reported on the console and
// gives null, the caller's chunks and handle stay open.
kq_tbitmap *kq_bitmap_loadchunck(int file, int limit, int offset);
// 0 when saved (and for null, the file untouched); -1 when the old file was kept.
int kq_bitmap_save(kq_tbitmap *bitmap, const char *name);
kq_tbitmap *kq_bitmap_load(const char *name);

// ---- vector quantisation ----

struct kq_txarray;

// Blocks of side x side pixels (1, 2 or 4) in one contiguous array of
// cells: 16 pixels of a, r, g, b (pixel (x, y) at y * side + x), then an
// int32 index, the block's codebook entry after training.
constexpr int kq_bitmap_vqpixelsize = 64;
constexpr int kq_bitmap_vqcellsize = kq_bitmap_vqpixelsize + 4;

struct kq_tbitmapvqtable {
    int32_t side;
    kq_txarray *cells;
};

// Other sides become 2.
kq_tbitmapvqtable *kq_bitmap_newvqtable(int side);
void kq_bitmap_freevqtable(kq_tbitmapvqtable *table);
// Appends count zero-filled cells; the first of them, null for count <= 0.
uint8_t *kq_bitmap_addvqblock(kq_tbitmapvqtable *table, int count);
int kq_bitmap_getvqnbblock(kq_tbitmapvqtable *table);
void kq_bitmap_setvqcolor(kq_tbitmapvqtable *table, int block, int x, int y, int a, int r, int g, int b);
// All four 0 for a missing cell or a position outside the block.
void kq_bitmap_getvqcolor(kq_tbitmapvqtable *table, int block, int x, int y, int *a, int *r, int *g, int *b);
int kq_bitmap_getvqindex(kq_tbitmapvqtable *table, int block);
// Per row the signed per-channel sums of the differences, their absolute
// values added over the rows: differences that cancel in a row cost nothing.
int kq_bitmap_generatevqgeterror(const uint8_t *a, const uint8_t *b, int side);
// n entries by farthest-first selection, one mean update and a second
// labelling; nothing for null tables, n < 1 or no blocks.
void kq_bitmap_generatevq(kq_tbitmapvqtable *blocks, kq_tbitmapvqtable *codebook, int n);
// kqtc types 6 (2 x 2) and 7 (4 x 4): 256 big-endian codebook words of
// 4444 (with alpha) or 565, then one index byte per block; 0 for others.
int kq_bitmap_getvqsize(kq_tbitmap *bitmap, int type);
int kq_bitmap_converttovq(kq_tbitmap *bitmap, uint8_t *buffer, int type);
// 4444 words into a 32-bit picture, 565 into any other.
void kq_bitmap_convertfromvq(kq_tbitmap *bitmap, const uint8_t *data, int type);

// ---- colour reduction and dithering ----

// A palette of n trained entries repeated up to 256 (n < 2 is 2; above
// 256 nothing; 256 is kq_bitmap_convert(bitmap, 8)).
void kq_bitmap_limitcolor(kq_tbitmap *bitmap, int n);
// To 8 bits with 256 trained entries; nothing for an 8-bit picture.
void kq_bitmap_convert8(kq_tbitmap *bitmap);
// To 8 bits by one pass of clustering in alpha, Y, Cb, Cr.
void kq_bitmap_fastconvert8(kq_tbitmap *bitmap);
// Source into the target's format with error diffusion of red, green and
// blue (and alpha); the source stays as it is.
void kq_bitmap_dither(kq_tbitmap *target, kq_tbitmap *source);
void kq_bitmap_ditherwithalpha(kq_tbitmap *target, kq_tbitmap *source);

// ---- colour analysis and filters ----

// Means of the channels (0 for a picture without pixels).
void kq_bitmap_getaveragecolor(kq_tbitmap *bitmap, int *a, int *r, int *g, int *b);
int kq_bitmap_getnbcolor(kq_tbitmap *bitmap);
int kq_bitmap_isalphabinary(kq_tbitmap *bitmap);
// In 32 bits: red holds Cb, green Y and blue Cr.
void kq_bitmap_converttoyuv(kq_tbitmap *bitmap);
void kq_bitmap_convertfromyuv(kq_tbitmap *bitmap);
void kq_bitmap_rotateright(kq_tbitmap *bitmap);
void kq_bitmap_rotateleft(kq_tbitmap *bitmap);
void kq_bitmap_heighttoembossbumpmap1(kq_tbitmap *bitmap);
void kq_bitmap_heighttoembossbumpmap2(kq_tbitmap *bitmap);
// Every channel clamped to 0..255, steep slopes too.
void kq_bitmap_heighttonormalmap(kq_tbitmap *bitmap);
void kq_bitmap_normaltoheightmap(kq_tbitmap *bitmap);
void kq_bitmap_adjustgamma(kq_tbitmap *bitmap);
void kq_bitmap_smooth(kq_tbitmap *bitmap);
void kq_bitmap_smoothmore(kq_tbitmap *bitmap);

// ---- resizing and generated textures ----

// Nearest neighbour in 8.8 steps, whole pixels copied, palette kept.
kq_tbitmap *kq_bitmap_fastchangesize(kq_tbitmap *bitmap, int sizex, int sizey);
// The top-left overlap kept, new area zero; nothing for a size <= 0.
void kq_bitmap_setsize(kq_tbitmap *bitmap, int sizex, int sizey);
// Box averages when shrinking and linear steps when enlarging, each
// direction on its own, through 32 bits; the name re-formed by create.
void kq_bitmap_changesize(kq_tbitmap *bitmap, int sizex, int sizey);
kq_tbitmap *kq_bitmap_createlightmaptexture();
kq_tbitmap *kq_bitmap_createenvmaptexture();
kq_tbitmap *kq_bitmap_createsubmaptexture();
kq_tbitmap *kq_bitmap_createmulmaptexture();

// ---- DCT and wavelet coding ----

// Working state of the two block coders. The DCT block holds samples in
// natural order (x + 8y) before the forward and after the inverse
// transform, quantised coefficients in zig-zag order between them. The
// wavelet buffers exist while at least one initwavelet is open: one
// scratch buffer of 6 x side x side bytes, the block first.
struct kq_tbitmapcodec {
    int32_t dct[64];
    int32_t waveletcount;    // open initwavelet calls
    int32_t waveletstep;     // quantiser step of the finest level
    int32_t waveletexponent; // side = 1 << exponent
    uint8_t *waveletblock;   // side x side bytes, x + (y << exponent)
    uint8_t *waveletscratch;
};
extern kq_tbitmapcodec ptr_tbitmapcodec;

constexpr int kq_bitmap_waveletmaxside = 4096;

// Zig-zag sequence: entry k is the natural index of the k-th coefficient.
extern const int32_t kq_bitmap_dctsort[64];
// Quantiser of luma and chroma blocks, natural order.
extern const float kq_bitmap_dctluminancequantizer[64];

// Block entries outside 0..7 (or the wavelet side) read 0, writes there
// are ignored; wavelet reads give 0 and writes and transforms do nothing
// while the state is closed.
int kq_bitmap_readdctblock(int x, int y);
void kq_bitmap_writedctblock(int x, int y, int value);
int32_t *kq_bitmap_getdctbuffer();
void kq_bitmap_blockconverttodct();
void kq_bitmap_blockconvertfromdct();
// Opens one level: the first rounds side up to a power of two and takes
// the buffers, a nested one of the same side replaces only the step. A
// different side is reported and a side above 4096 refused, the state kept
// as it was: 0 then (and no resetwavelet is owed), else 1.
int kq_bitmap_initwavelet(int side, int step);
void kq_bitmap_resetwavelet();
int kq_bitmap_readwaveletblock(int x, int y);
void kq_bitmap_writewaveletblock(int x, int y, int value);
uint8_t *kq_bitmap_getwaveletbuffer();
// Steps below 1 quantise as 1; a detail that would code as 256 is kept as 255.
void kq_bitmap_blockconverttowavelet();
void kq_bitmap_blockconvertfromwavelet();

// kqtc types 8 and 9 (DCT macroblocks without and with alpha) and 10 and
// 11 (wavelet tiles). The sizes are the room the encoders need (0 for
// other types and for a picture whose room passes INT32_MAX); the
// encoders return the bytes written, 0 and nothing written for other
// types or when the wavelet state is open at another side. The decoders
// read at most length bytes, past them the DCT stream reads 0 (empty
// blocks) and the wavelet one 128 (no detail); the DCT one ignores other
// types, the wavelet one decodes every type but 10 as 11.
int kq_bitmap_getdctsize(kq_tbitmap *bitmap, int type);
int kq_bitmap_getwaveletsize(kq_tbitmap *bitmap, int type);
int kq_bitmap_converttodct(kq_tbitmap *bitmap, uint8_t *out, int type);
void kq_bitmap_convertfromdct(kq_tbitmap *bitmap, const uint8_t *data, int length, int type);
int kq_bitmap_converttowavelet(kq_tbitmap *bitmap, uint8_t *out, int type);
void kq_bitmap_convertfromwavelet(kq_tbitmap *bitmap, const uint8_t *data, int length, int type);
// The bytes of a whole stream for the picture: the DCT one walks the block
// counts of data and answers -1 when length bytes end before the last
// macroblock (or for another type), and with null data gives the fewest
// bytes a whole stream takes (a count byte a block); the wavelet one is
// what the encoder writes (0 for another type).
int kq_bitmap_getdctstreamsize(kq_tbitmap *bitmap, const uint8_t *data, int length, int type);
int kq_bitmap_getwaveletstreamsize(kq_tbitmap *bitmap, int type);
// Largest per-pixel sum over a, r, g, b of the differences of the 4-2-1
// smoothed channels of b against a, over the size of a, each picture
// clamped to its own edges; 2147483647 as soon as one is above limit (and
// for a null b).
int kq_bitmap_getquality(kq_tbitmap *a, kq_tbitmap *b, int limit);
// ---- texture compression (kqtc) ----

// The encodings carry no header: the caller keeps the type and gives the
// decoder a target of the picture's size.
enum kq_tkqtctype : int {
    kq_kqtc_dxt1 = 0,
    kq_kqtc_dxt3 = 1,
    kq_kqtc_dxt5 = 2,
    kq_kqtc_color8x8 = 3,      // four RGB565 colours per 8 x 8 block
    kq_kqtc_color8x8alpha = 4, // four alpha and RGB565 entries per 8 x 8 block
    kq_kqtc_4bit = 5,          // 16 colours, the palette in the record
    kq_kqtc_vq2x2 = 6,
    kq_kqtc_vq4x4 = 7,
    kq_kqtc_dct = 8,
    kq_kqtc_dctalpha = 9,
    kq_kqtc_wavelet = 10,
    kq_kqtc_waveletalpha = 11
};

// Bytes of the encoding; 0 for other types (and beyond INT32_MAX).
int kq_bitmap_getkqtcsize(kq_tbitmap *bitmap, int type);
// Into a buffer of getkqtcsize bytes; returns that size (types 6 and 7
// the VQ coder's result), 0 for other types. Type 5 replaces the
// bitmap's palette with its 16 colours.
int kq_bitmap_converttokqtc(kq_tbitmap *bitmap, uint8_t *buffer, int type);
// Unpacks the bitmap, sets its format (24 bits for types 0 and 3, 32 for
// 1, 2 and 4, 8 for type 5) and decodes; edge pixels beyond the picture
// are dropped. The data are not checked against a length.
void kq_bitmap_convertfromkqtc(kq_tbitmap *bitmap, const uint8_t *data, int type);

// ---- picture files ----

// Readers: a new record named by the file's base name ("kqtc" for DDS), or
// null without a message, everything freed and the file closed. Palette
// entries taken from a file get alpha 255. A side below 1 or a picture
// over INT32_MAX bytes is refused; data cut short refuse where the format
// stores the picture raw and leave zeros where it packs it.
kq_tbitmap *kq_bitmap_loadtga(const char *name);
kq_tbitmap *kq_bitmap_loadbmp(const char *name);
kq_tbitmap *kq_bitmap_loadpcx(const char *name);
kq_tbitmap *kq_bitmap_loadiff(const char *name);
kq_tbitmap *kq_bitmap_loaddds(const char *name);
kq_tbitmap *kq_bitmap_loadgif(const char *name);
kq_tbitmap *kq_bitmap_loadbvo(const char *name);
// Writers work on an unpacked, converted copy and replace the file only
// when every byte went through: 0 when saved (and for null), -1 with a
// console line when the old file was kept.
int kq_bitmap_savetga(kq_tbitmap *bitmap, const char *name);
int kq_bitmap_savegif(kq_tbitmap *bitmap, const char *name);
int kq_bitmap_savebvo(kq_tbitmap *bitmap, const char *name);
// By the extension after the last '.', any case; other extensions go to
// the "kq_bitmap_extensionsave" and "kq_bitmap_extensionload" callbacks,
// then to the .bvf file (save) or the engine's own formats under the same
// directory and base name (load).
int kq_bitmap_saveall(kq_tbitmap *bitmap, const char *name);
kq_tbitmap *kq_bitmap_loadall(const char *name);

// The .txc picture is the texture cache's file: the material module lends
// its calls when the program loads. Unset, nothing is written (-1) and
// nothing read (null).
struct kq_tbitmaptxclend {
    int (*getmask)(int type);
    void (*setmask)(int type, int flag);
    void (*setmipmap)(int flag);
    // Square, a power of two, packed; alpha kept.
    void (*check)(kq_tbitmap *copy);
    int (*generatetxc)(kq_tbitmap *bitmap, const char *name);
    int (*getinfotxc)(const char *name, int *alpha, int *size);
    kq_tbitmap *(*loadtxc)(const char *name, int type, int size);
};
void kq_bitmap_settxclend(const kq_tbitmaptxclend *lend);
// All masks 0: masks 0 to 6 and mip maps on, and so they stay. Writes a
// checked copy; 0 when saved (and for null), -1 when the old file was kept.
int kq_bitmap_savetxc(kq_tbitmap *bitmap, const char *name);
// The first variant found in the alpha flag's order of types; kqtc
// variants (types 2 and 3) decoded to 24 and 32 bits.
kq_tbitmap *kq_bitmap_loadtxc(const char *name);

// Unpackers of the formats: the cursors are advanced past what was read
// and written; each stops after size bytes, in the middle of a run too,
// or where the source ends.
void kq_bitmap_tgadecrunch(const uint8_t **src, const uint8_t *end, uint8_t **dst, int bytepixel, int size);
void kq_bitmap_pcxdecrunch(const uint8_t **src, const uint8_t *end, uint8_t **dst, int size);
void kq_bitmap_iffdecrunch(const uint8_t **src, const uint8_t *end, uint8_t **dst, int size);
// The LZW image data (code size byte, sub-blocks) into sizex x sizey bytes,
// rows in the four passes when flags bit 6 is set; rows not reached keep
// what they held.
void kq_bitmap_gifdecrunch(const uint8_t **src, const uint8_t *end, uint8_t **dst, int sizex, int sizey, int flags);
// Entry n is 2^n - 1.
extern const int kq_gif_mask[16];

// Shared by the readers and writers. A record for a file's picture, null
// for a side below 1 or over the picture cap.
kq_tbitmap *kq_bitmap_createfromfile(const char *name, int64_t sizex, int64_t sizey, int bits);
// A file opened for reading with its size; -1 for a missing or empty one.
int kq_bitmap_openfile(const char *name, int *size);
// The next n bytes of the file in a new block (zeros past what was
// delivered, whose count goes to *got); freed with kq_bitmap_freeblock.
uint8_t *kq_bitmap_readblock(int file, int n, int *got);
void kq_bitmap_freeblock(void *block);
// An unpacked copy converted to bits (0 keeps its depth).
kq_tbitmap *kq_bitmap_copyforsave(kq_tbitmap *bitmap, int bits);
// Runs write on the copy into a file replacing name, then frees the copy;
// 0 when saved, -1 with a console line naming caller when the old file was kept.
int kq_bitmap_writefile(kq_tbitmap *copy, const char *name, const char *caller,
                        void (*write)(kq_tbitmap *copy, int file));

#endif
