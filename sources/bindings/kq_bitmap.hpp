/*
 * Lets C++ code treat a picture record as an object: a method hands the held record, and for
 * two-picture work the other object's record too, to a kq_bitmap_ function and passes its result
 * up. The create, copy and load factories meet in bind, while the texture factories and records
 * that come from elsewhere go by getparentclass. Converters, block coder calls and
 * vector-quantisation tables are static because they need no picture. Picture state stays in the
 * record, so methods and direct record calls can be mixed.
 */
#ifndef KQ_BITMAP_HPP
#define KQ_BITMAP_HPP

// The bitmap as an object: one object per record, holding only the record
// pointer. The object registers itself as the record's parent, so that the
// record's last release releases the object (kq_bitmap::deleteclass). Objects
// live in tracked memory; only the factories and getparentclass make them.

#include <cstdint>
#include <new>

#include "kq_bitmap.h"
#include "kq_bitmap_bind.h"
#include "kq_mem.h"
#include "kq_parentclass.hpp"

// Make none on the stack or with plain new: the address goes to the record as its parent, and the
// record's last release hands that address to kq_mem_deallocdebug, which takes memory of the
// tracked allocator. A member that needs a destructor would not get one either, since deleteclass
// gives back raw memory. A C++ copy of an object would share the record pointer without being the
// registered parent.
class kq_bitmap {
public:
    using record = kq_tbitmap;
    // Handed to the tracked allocator together with __LINE__, both in bind and in deleteclass, to
    // name the place of the call.
    static constexpr const char *source = "kq_bitmap_hpp";

    // Leaves the record pointer as the allocation made it.
    kq_bitmap() {}
    explicit kq_bitmap(kq_tbitmap *record) : bitmap(record)
    {
        // Registers the address of this very object, so it must not move afterwards. No reference
        // is added: the object lives on the count the record already has.
        kq_bitmap_setparentclass(record, this, kq_bitmap::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_bitmap() {}

    // Lends the plain record, as the two-picture methods below need it. The count is left alone,
    // so a caller that keeps the pointer needs an addref of its own.
    kq_tbitmap *getbaseclass() { return bitmap; }

    // The record's own object, else a new one bound to it; null for null
    // and for a record whose parent pair is someone else's.
    static kq_bitmap *getparentclass(kq_tbitmap *record)
    {
        return kq_parentwrapper<kq_bitmap>::getparentclass(record);
    }
    // The record's parent callback: gives the object's memory back.
    static void deleteclass(void *object)
    {
        // The record is already being released here, so only memory is given back; calling
        // kq_bitmap_free would release the record a second time. The destructor is empty, which is
        // why its call can be left out.
        if (object != nullptr)
            kq_mem_deallocdebug(object, source, __LINE__);
    }

    // ---- factories ----

    static kq_bitmap *create(const char *name, int sizex, int sizey, int bits)
    {
        return bind(kq_bitmap_create(name, sizex, sizey, bits));
    }
    // The copied record gets an object of its own, so the two pictures are released separately.
    kq_bitmap *copy() { return bind(kq_bitmap_copy(bitmap)); }
    // The loaders share one path: the record goes through loaded, which gives null when none came
    // back. Callers test the object pointer to learn whether a picture was read.
    static kq_bitmap *load(const char *name) { return loaded(kq_bitmap_load(name)); }
    static kq_bitmap *loadall(const char *name) { return loaded(kq_bitmap_loadall(name)); }
    static kq_bitmap *loadbvo(const char *name) { return loaded(kq_bitmap_loadbvo(name)); }
    static kq_bitmap *loadtxc(const char *name) { return loaded(kq_bitmap_loadtxc(name)); }
    static kq_bitmap *loadiff(const char *name) { return loaded(kq_bitmap_loadiff(name)); }
    static kq_bitmap *loadpcx(const char *name) { return loaded(kq_bitmap_loadpcx(name)); }
    static kq_bitmap *loadgif(const char *name) { return loaded(kq_bitmap_loadgif(name)); }
    static kq_bitmap *loadtga(const char *name) { return loaded(kq_bitmap_loadtga(name)); }
    static kq_bitmap *loadbmp(const char *name) { return loaded(kq_bitmap_loadbmp(name)); }
    static kq_bitmap *loaddds(const char *name) { return loaded(kq_bitmap_loaddds(name)); }
    static kq_bitmap *loadchunck(int file, int limit, int offset)
    {
        // Takes a file number where the loaders above take a name; limit and offset are what the
        // script header calls filelen and offset.
        return loaded(kq_bitmap_loadchunck(file, limit, offset));
    }
    // Goes by getparentclass and not bind, as do the four after it: a record that already has its
    // object gets that one back, where bind would register a second object over the first.
    static kq_bitmap *createdummytexture() { return getparentclass(kq_bitmap_createdummytexture()); }
    static kq_bitmap *createenvmaptexture() { return getparentclass(kq_bitmap_createenvmaptexture()); }
    static kq_bitmap *createmulmaptexture() { return getparentclass(kq_bitmap_createmulmaptexture()); }
    static kq_bitmap *createsubmaptexture() { return getparentclass(kq_bitmap_createsubmaptexture()); }
    static kq_bitmap *createlightmaptexture() { return getparentclass(kq_bitmap_createlightmaptexture()); }

    // ---- module state ----

    static kq_tglobalbitmap *install() { return kq_bitmap_install(); }
    // Runs the script import callback of the binding unit, which offers the function table and the
    // packed header. It is separate from install, which returns the module's global record.
    static int ginstall() { return kq_bitmap_ginstall(); }
    static int getglobalflag() { return kq_bitmap_getglobalflag(); }
    static kq_tglobalbitmap *setglobalflag(int flags) { return kq_bitmap_setglobalflag(flags); }
    static kq_tglobalbitmap *setcrunchtc(int selector) { return kq_bitmap_setcrunchtc(selector); }

    // ---- single-pixel converters ----

    static int64_t calculatepixelsize(int sizex, int sizey, int bits)
    {
        // The result stays 64 bits wide here, while the script row of the same name narrows it to
        // an int.
        return kq_bitmap_calculatepixelsize(sizex, sizey, bits);
    }
    // Converters towards a packed colour take the components one by one and return a single int;
    // those that go back take the packed int first and write each component through a pointer. The
    // pointers are passed on as given, so a caller supplies a place for each.
    static int pixelconvert24to8(int r, int g, int b) { return kq_bitmap_pixelconvert24to8(r, g, b); }
    static int pixelconvert24to16(int r, int g, int b) { return kq_bitmap_pixelconvert24to16(r, g, b); }
    static int pixelconvert24to15(int r, int g, int b) { return kq_bitmap_pixelconvert24to15(r, g, b); }
    static int pixelconvertyuv24to8(int y, int u, int v) { return kq_bitmap_pixelconvertyuv24to8(y, u, v); }
    static int pixelconvertyuv24to16(int y, int u, int v) { return kq_bitmap_pixelconvertyuv24to16(y, u, v); }
    static int pixelconvert24to16cpu(int r, int g, int b) { return kq_bitmap_pixelconvert24to16cpu(r, g, b); }
    static int pixelconvert24to15cpu(int r, int g, int b) { return kq_bitmap_pixelconvert24to15cpu(r, g, b); }
    static int pixelconvertyuv24to16cpu(int y, int u, int v) { return kq_bitmap_pixelconvertyuv24to16cpu(y, u, v); }
    // With alpha, a stands before r, g and b, both among the inputs here and among the outputs of
    // the converters back to 32 bits. All are plain ints, so a swapped order compiles without
    // complaint.
    static int pixelconvert32to12(int a, int r, int g, int b) { return kq_bitmap_pixelconvert32to12(a, r, g, b); }
    static int pixelconvert32to15(int a, int r, int g, int b) { return kq_bitmap_pixelconvert32to15(a, r, g, b); }
    static int pixelconvert32to12cpu(int a, int r, int g, int b) { return kq_bitmap_pixelconvert32to12cpu(a, r, g, b); }
    static int pixelconvert32to15cpu(int a, int r, int g, int b) { return kq_bitmap_pixelconvert32to15cpu(a, r, g, b); }
    static int pixelconvert16to15(int v) { return kq_bitmap_pixelconvert16to15(v); }
    static int pixelconvert15to16(int v) { return kq_bitmap_pixelconvert15to16(v); }
    static void pixelconvert8to24(int v, int *r, int *g, int *b) { kq_bitmap_pixelconvert8to24(v, r, g, b); }
    static void pixelconvert16to24(int v, int *r, int *g, int *b) { kq_bitmap_pixelconvert16to24(v, r, g, b); }
    static void pixelconvert15to24(int v, int *r, int *g, int *b) { kq_bitmap_pixelconvert15to24(v, r, g, b); }
    // The third output is called w since v already names the packed input; it is passed in the
    // place of the v component.
    static void pixelconvertyuv8to24(int v, int *y, int *u, int *w) { kq_bitmap_pixelconvertyuv8to24(v, y, u, w); }
    static void pixelconvertyuv16to24(int v, int *y, int *u, int *w) { kq_bitmap_pixelconvertyuv16to24(v, y, u, w); }
    static void pixelconvert16to24cpu(int v, int *r, int *g, int *b) { kq_bitmap_pixelconvert16to24cpu(v, r, g, b); }
    static void pixelconvert15to24cpu(int v, int *r, int *g, int *b) { kq_bitmap_pixelconvert15to24cpu(v, r, g, b); }
    static void pixelconvertyuv16to24cpu(int v, int *y, int *u, int *w)
    {
        kq_bitmap_pixelconvertyuv16to24cpu(v, y, u, w);
    }
    static void pixelconvert12to32(int v, int *a, int *r, int *g, int *b)
    {
        kq_bitmap_pixelconvert12to32(v, a, r, g, b);
    }
    static void pixelconvert15to32(int v, int *a, int *r, int *g, int *b)
    {
        kq_bitmap_pixelconvert15to32(v, a, r, g, b);
    }
    static void pixelconvert12to32cpu(int v, int *a, int *r, int *g, int *b)
    {
        kq_bitmap_pixelconvert12to32cpu(v, a, r, g, b);
    }
    static void pixelconvert15to32cpu(int v, int *a, int *r, int *g, int *b)
    {
        kq_bitmap_pixelconvert15to32cpu(v, a, r, g, b);
    }
    static void pixelconvertrgbtoyuv(int r, int g, int b, int *y, int *u, int *v)
    {
        // Works on loose components with no packed value: three ints in, three results out through
        // pointers, the same shape as pixelconvertyuvtorgb in the other direction.
        kq_bitmap_pixelconvertrgbtoyuv(r, g, b, y, u, v);
    }
    static void pixelconvertyuvtorgb(int y, int u, int v, int *r, int *g, int *b)
    {
        kq_bitmap_pixelconvertyuvtorgb(y, u, v, r, g, b);
    }

    // ---- block coder state ----

    static int readdctblock(int x, int y) { return kq_bitmap_readdctblock(x, y); }
    // The block calls name no picture and no buffer, so they work on block state held by the
    // module: write the cells, run a conversion, then read them back. Two users must not
    // interleave these steps, or one finds the other's values.
    static void writedctblock(int x, int y, int value) { kq_bitmap_writedctblock(x, y, value); }
    static int32_t *getdctbuffer() { return kq_bitmap_getdctbuffer(); }
    static void blockconverttodct() { kq_bitmap_blockconverttodct(); }
    static void blockconvertfromdct() { kq_bitmap_blockconvertfromdct(); }
    static int initwavelet(int side, int step) { return kq_bitmap_initwavelet(side, step); }
    static void resetwavelet() { kq_bitmap_resetwavelet(); }
    static int readwaveletblock(int x, int y) { return kq_bitmap_readwaveletblock(x, y); }
    static void writewaveletblock(int x, int y, int value) { kq_bitmap_writewaveletblock(x, y, value); }
    static uint8_t *getwaveletbuffer() { return kq_bitmap_getwaveletbuffer(); }
    static void blockconverttowavelet() { kq_bitmap_blockconverttowavelet(); }
    static void blockconvertfromwavelet() { kq_bitmap_blockconvertfromwavelet(); }

    // ---- vector-quantisation tables ----

    static kq_tbitmapvqtable *newvqtable(int side) { return kq_bitmap_newvqtable(side); }
    // Tables are not tied to a bitmap object and this class keeps no trace of them: whoever calls
    // newvqtable keeps the pointer and hands it back here.
    static void freevqtable(kq_tbitmapvqtable *table) { kq_bitmap_freevqtable(table); }
    static uint8_t *addvqblock(kq_tbitmapvqtable *table, int count) { return kq_bitmap_addvqblock(table, count); }
    static int getvqnbblock(kq_tbitmapvqtable *table) { return kq_bitmap_getvqnbblock(table); }
    static void getvqcolor(kq_tbitmapvqtable *table, int block, int x, int y, int *a, int *r, int *g, int *b)
    {
        kq_bitmap_getvqcolor(table, block, x, y, a, r, g, b);
    }
    static void setvqcolor(kq_tbitmapvqtable *table, int block, int x, int y, int a, int r, int g, int b)
    {
        kq_bitmap_setvqcolor(table, block, x, y, a, r, g, b);
    }
    static int getvqindex(kq_tbitmapvqtable *table, int block) { return kq_bitmap_getvqindex(table, block); }
    static void generatevq(kq_tbitmapvqtable *blocks, kq_tbitmapvqtable *codebook, int n)
    {
        // codebook goes second, in the place the script header calls dst_tbitmapvqtable. Both
        // tables have the same type, so swapping them would still compile.
        kq_bitmap_generatevq(blocks, codebook, n);
    }

    // ---- record ----

    int getsizex() { return kq_bitmap_getsizex(bitmap); }
    int getsizey() { return kq_bitmap_getsizey(bitmap); }
    int getsize() { return kq_bitmap_getsize(bitmap); }
    void setsize(int sizex, int sizey) { kq_bitmap_setsize(bitmap, sizex, sizey); }
    void changesize(int sizex, int sizey) { kq_bitmap_changesize(bitmap, sizex, sizey); }
    // Returns the plain record, as addref does, and not an object; getparentclass turns a record
    // back into its object.
    kq_tbitmap *fastchangesize(int sizex, int sizey) { return kq_bitmap_fastchangesize(bitmap, sizex, sizey); }
    char *getname() { return kq_bitmap_getname(bitmap); }
    void setname(const char *name) { kq_bitmap_setname(bitmap, name); }
    int getcrunch() { return kq_bitmap_getcrunch(bitmap); }
    void crunch(int type) { kq_bitmap_crunch(bitmap, type); }
    int getref() { return kq_bitmap_getref(bitmap); }
    kq_tbitmap *addref() { return kq_bitmap_addref(bitmap); }
    // Below 0 the record goes and takes this object with it.
    int free() { return kq_bitmap_free(bitmap); }
    int getbitpixel() { return kq_bitmap_getbitpixel(bitmap); }
    uint8_t *getpicture() { return kq_bitmap_getpicture(bitmap); }
    kq_tbitmap *setparentclass(void *value, kq_tparentcallback callback)
    {
        // Puts another parent in the place the constructor filled with this object. With a foreign
        // pair, the record's last release calls that callback instead of deleteclass, and
        // getparentclass gives null for the record.
        return kq_bitmap_setparentclass(bitmap, value, callback);
    }

    // ---- palette ----

    uint8_t *getptrpalette() { return kq_bitmap_getptrpalette(bitmap); }
    void getpalette(int index, int *a, int *r, int *g, int *b) { kq_bitmap_getpalette(bitmap, index, a, r, g, b); }
    void setpalette(int index, int a, int r, int g, int b) { kq_bitmap_setpalette(bitmap, index, a, r, g, b); }
    void updatepalette() { kq_bitmap_updatepalette(bitmap); }
    // table comes without a length, so it has to hold as much as the record function reads; the
    // same goes for changeallpalette.
    void setallpalette(const uint8_t *table) { kq_bitmap_setallpalette(bitmap, table); }
    void changepalette(int index, int a, int r, int g, int b) { kq_bitmap_changepalette(bitmap, index, a, r, g, b); }
    void changeallpalette(const uint8_t *table) { kq_bitmap_changeallpalette(bitmap, table); }

    // ---- colour analysis and conversion ----

    int isalphapresent() { return kq_bitmap_isalphapresent(bitmap); }
    int isalphapresentfast() { return kq_bitmap_isalphapresentfast(bitmap); }
    int isalphabinary() { return kq_bitmap_isalphabinary(bitmap); }
    void fastconvert8() { kq_bitmap_fastconvert8(bitmap); }
    void convert(int bits) { kq_bitmap_convert(bitmap, bits); }
    void limitcolor(int n) { kq_bitmap_limitcolor(bitmap, n); }
    int getnbcolor() { return kq_bitmap_getnbcolor(bitmap); }
    void getaveragecolor(int *a, int *r, int *g, int *b) { kq_bitmap_getaveragecolor(bitmap, a, r, g, b); }
    void converttoyuv() { kq_bitmap_converttoyuv(bitmap); }
    void convertfromyuv() { kq_bitmap_convertfromyuv(bitmap); }

    // ---- codecs ----

    int getkqtcsize(int type) { return kq_bitmap_getkqtcsize(bitmap, type); }
    // buffer needs at least getkqtcsize(type) bytes for the same type, because the encoder writes
    // its whole size: ask for the size, allocate, then convert. The DCT, wavelet and VQ encoders
    // below pair with their own size functions in the same way.
    int converttokqtc(void *buffer, int type) { return kq_bitmap_converttokqtc(bitmap, bytes(buffer), type); }
    // No length goes along, unlike in the DCT and wavelet decoders, so data has to be a complete
    // coding of the given type.
    void convertfromkqtc(const void *data, int type) { kq_bitmap_convertfromkqtc(bitmap, bytes(data), type); }
    int getdctsize(int type) { return kq_bitmap_getdctsize(bitmap, type); }
    int converttodct(void *buffer, int type) { return kq_bitmap_converttodct(bitmap, bytes(buffer), type); }
    // Read within the room the encoder of the type needs.
    void convertfromdct(const void *data, int type)
    {
        // The limit is computed from the receiving record, so that record needs the coded
        // picture's dimensions before decoding.
        kq_bitmap_convertfromdct(bitmap, bytes(data), kq_bitmap_getdctsize(bitmap, type), type);
    }
    int getwaveletsize(int type) { return kq_bitmap_getwaveletsize(bitmap, type); }
    int converttowavelet(void *buffer, int type) { return kq_bitmap_converttowavelet(bitmap, bytes(buffer), type); }
    void convertfromwavelet(const void *data, int type)
    {
        // Only two sizes are told apart: kq_kqtc_wavelet is measured as itself, any other type as
        // kq_kqtc_waveletalpha. The decoder still receives the caller's type, so coded affects the
        // length alone.
        const int coded = type == kq_kqtc_wavelet ? kq_kqtc_wavelet : kq_kqtc_waveletalpha;
        kq_bitmap_convertfromwavelet(bitmap, bytes(data), kq_bitmap_getwaveletsize(bitmap, coded), type);
    }
    int getvqsize(int type) { return kq_bitmap_getvqsize(bitmap, type); }
    int converttovq(void *buffer, int type) { return kq_bitmap_converttovq(bitmap, bytes(buffer), type); }
    void convertfromvq(const void *data, int type) { kq_bitmap_convertfromvq(bitmap, bytes(data), type); }

    // ---- filters and transforms ----

    void smooth() { kq_bitmap_smooth(bitmap); }
    void smoothmore() { kq_bitmap_smoothmore(bitmap); }
    void adjustgamma() { kq_bitmap_adjustgamma(bitmap); }
    void heighttonormalmap() { kq_bitmap_heighttonormalmap(bitmap); }
    void normaltoheightmap() { kq_bitmap_normaltoheightmap(bitmap); }
    void heighttoembossbumpmap1() { kq_bitmap_heighttoembossbumpmap1(bitmap); }
    void heighttoembossbumpmap2() { kq_bitmap_heighttoembossbumpmap2(bitmap); }
    void shift(int dx, int dy) { kq_bitmap_shift(bitmap, dx, dy); }
    void hflip() { kq_bitmap_hflip(bitmap); }
    void vflip() { kq_bitmap_vflip(bitmap); }
    void rotateleft() { kq_bitmap_rotateleft(bitmap); }
    void rotateright() { kq_bitmap_rotateright(bitmap); }

    // ---- pixels and drawing ----

    void getpixel(int x, int y, int *a, int *r, int *g, int *b) { kq_bitmap_getpixel(bitmap, x, y, a, r, g, b); }
    void setpixel(int x, int y, int a, int r, int g, int b) { kq_bitmap_setpixel(bitmap, x, y, a, r, g, b); }
    int getrawpixel(int x, int y) { return kq_bitmap_getrawpixel(bitmap, x, y); }
    void setrawpixel(int x, int y, int value) { kq_bitmap_setrawpixel(bitmap, x, y, value); }
    void drawpixel(int x, int y, int a, int r, int g, int b, int mode, int fa, int fr, int fg, int fb)
    {
        // The first a, r, g, b is what the script header calls alpha to blue, mode is its
        // drawtype, and fa, fr, fg, fb are its drawalpha to drawblue. The line, square and box
        // methods keep that order after their coordinates.
        kq_bitmap_drawpixel(bitmap, x, y, a, r, g, b, mode, fa, fr, fg, fb);
    }
    void drawline(float x1, float y1, float x2, float y2, int a, int r, int g, int b, int mode, int fa, int fr,
                  int fg, int fb)
    {
        kq_bitmap_drawline(bitmap, x1, y1, x2, y2, a, r, g, b, mode, fa, fr, fg, fb);
    }
    void drawsquare(int x, int y, int w, int h, int a, int r, int g, int b, int mode, int fa, int fr, int fg, int fb)
    {
        kq_bitmap_drawsquare(bitmap, x, y, w, h, a, r, g, b, mode, fa, fr, fg, fb);
    }
    void drawbox(int x, int y, int w, int h, int a, int r, int g, int b, int mode, int fa, int fr, int fg, int fb)
    {
        kq_bitmap_drawbox(bitmap, x, y, w, h, a, r, g, b, mode, fa, fr, fg, fb);
    }
    void drawtext(int x, int y, const char *text, int font, int mode, int a, int r, int g, int b)
    {
        // Takes one colour only, after font and mode, where the shape methods have a colour on
        // each side of mode.
        kq_bitmap_drawtext(bitmap, x, y, text, font, mode, a, r, g, b);
    }

    // ---- files ----

    int save(const char *name) { return kq_bitmap_save(bitmap, name); }
    int saveall(const char *name) { return kq_bitmap_saveall(bitmap, name); }
    int savebvo(const char *name) { return kq_bitmap_savebvo(bitmap, name); }
    int savetxc(const char *name) { return kq_bitmap_savetxc(bitmap, name); }
    int savegif(const char *name) { return kq_bitmap_savegif(bitmap, name); }
    int savetga(const char *name) { return kq_bitmap_savetga(bitmap, name); }
    // Takes a file number like loadchunck, where the other savers take a name.
    int savechunck(int file) { return kq_bitmap_savechunck(bitmap, file); }

    // ---- with a second object (its record in its place) ----

    void merge(kq_bitmap *other) { kq_bitmap_merge(bitmap, other->getbaseclass()); }
    // In this group other has to be a live object: its record is fetched through getbaseclass
    // before the record function runs.
    void dither(kq_bitmap *other) { kq_bitmap_dither(bitmap, other->getbaseclass()); }
    void ditherwithalpha(kq_bitmap *other) { kq_bitmap_ditherwithalpha(bitmap, other->getbaseclass()); }
    int getquality(kq_bitmap *other, int limit) { return kq_bitmap_getquality(bitmap, other->getbaseclass(), limit); }
    // The fast variants take their source from other, with this object's record in the
    // destination's place, where hflip, vflip and shift work on one picture.
    void fasthflip(kq_bitmap *other) { kq_bitmap_fasthflip(bitmap, other->getbaseclass()); }
    void fastvflip(kq_bitmap *other) { kq_bitmap_fastvflip(bitmap, other->getbaseclass()); }
    void fastshift(kq_bitmap *other, int dx, int dy) { kq_bitmap_fastshift(bitmap, other->getbaseclass(), dx, dy); }
    void drawbitmap(int x, int y, kq_bitmap *other, int mode, int a, int r, int g, int b)
    {
        kq_bitmap_drawbitmap(bitmap, x, y, other->getbaseclass(), mode, a, r, g, b);
    }
    void drawbitmapblock(int x, int y, int srcx, int srcy, int w, int h, kq_bitmap *other, int mode, int a, int r,
                         int g, int b)
    {
        // A single w and h serve both pictures; the zoom methods below have one size for the
        // destination and another for the source.
        kq_bitmap_drawbitmapblock(bitmap, x, y, srcx, srcy, w, h, other->getbaseclass(), mode, a, r, g, b);
    }
    void drawbitmapzoom(int x, int y, int w, int h, int srcx, int srcy, int srcw, int srch, kq_bitmap *other,
                        int mode, int a, int r, int g, int b)
    {
        kq_bitmap_drawbitmapzoom(bitmap, x, y, w, h, srcx, srcy, srcw, srch, other->getbaseclass(), mode, a, r, g, b);
    }
    void drawbitmaprotozoom(int x, int y, int w, int h, int srcx, int srcy, int srcw, int srch, int angle,
                            kq_bitmap *other, int mode, int a, int r, int g, int b)
    {
        kq_bitmap_drawbitmaprotozoom(bitmap, x, y, w, h, srcx, srcy, srcw, srch, angle, other->getbaseclass(), mode,
                                     a, r, g, b);
    }
    void drawbitmapline(float x1, float y1, float x2, float y2, kq_bitmap *other, int mode, int a, int r, int g,
                        int b)
    {
        kq_bitmap_drawbitmapline(bitmap, x1, y1, x2, y2, other->getbaseclass(), mode, a, r, g, b);
    }

private:
    // Set by the constructor and changed by no method here. It stays valid until the record's last
    // release, which takes the object away too.
    kq_tbitmap *bitmap;

    // A zero-filled object in tracked memory, constructed with the record.
    static kq_bitmap *bind(kq_tbitmap *record)
    {
        // The allocator takes its size as an int, hence the cast. It has to be the tracked one,
        // since deleteclass gives the block back with kq_mem_deallocdebug.
        void *memory = kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_bitmap)), source, __LINE__);
        // Placement new runs the constructor in that block, and the constructor is what registers
        // the object with the record.
        return new (memory) kq_bitmap(record);
    }
    // Keeps a failed load from getting an object that is bound to nothing.
    static kq_bitmap *loaded(kq_tbitmap *record) { return record != nullptr ? bind(record) : nullptr; }
    // Lets the codec methods take any buffer as void * while the record functions want bytes. The
    // const overload below is picked for the decoders' data, so their const is not cast away.
    static uint8_t *bytes(void *p) { return static_cast<uint8_t *>(p); }
    static const uint8_t *bytes(const void *p) { return static_cast<const uint8_t *>(p); }
};

#endif
