/*
 * Makes, shares, normalises, stores and loads texture materials, and steers their upload to one of
 * two back ends. Bitmaps set on a material, inserted into an array or about to be saved pass
 * through kq_material3d_check, which resizes and packs them, except in reference cells, whose
 * pixels belong to the caller. The field handle3d and the card flag together tell which back end
 * made a cell's texture, and the load and unload calls use them to return each handle to its
 * maker. The pipeline record keeps the current array by address, so that array must stay in place
 * until it is unloaded.
 */
#include "kq_material3d.h"

#include <algorithm>
#include <cstring>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_field.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_version.h"

namespace {

constexpr char kq_material3d_source[] = "kq_material3d";

kq_tmaterial3dpipeline *const kq_material3d_pipeline = &ptr_tmaterial3dpipeline;

void settype(kq_tmaterial3d *m, int type)
{
    if (m != nullptr)
        m->animationtype = type;
}

int istype(const kq_tmaterial3d *m, int type)
{
    return m != nullptr && m->animationtype == type ? 1 : 0;
}

// A non-zero flag clears the "no ..." bit.
void setnobit(kq_tmaterial3d *m, uint32_t bit, int flag)
{
    if (m == nullptr)
        return;
    // The bits say "no", so the sense is turned round here: flag 1 with bit 0x4 clears 0x4 and
    // compression is on, flag 0 sets it.
    if (flag != 0)
        m->flags &= ~bit;
    else
        m->flags |= bit;
}

// Answers 1 only when none of the given bits is set, so a caller can pass several reasons for
// "off" at once. A null material answers 0, the same as "off".
int allclear(const kq_tmaterial3d *m, uint32_t bits)
{
    return m != nullptr && (m->flags & bits) == 0 ? 1 : 0;
}

} // namespace

kq_tmaterial3dpipeline ptr_tmaterial3dpipeline;

kq_tmaterial3dpipeline *kq_material3d_getpipeline()
{
    return kq_material3d_pipeline;
}

// ---- record ----

kq_tmaterial3d *kq_material3d_new()
{
    // Cleared memory is a usable default: no animation, no parent, no extra holders, and mip maps,
    // compression and filtering all on, since their bits are stored as "no".
    return static_cast<kq_tmaterial3d *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tmaterial3d)), kq_material3d_source, __LINE__));
}

kq_tmaterial3d *kq_material3d_create(const char *filename)
{
    // The bitmap is loaded before the record is made, so a failed load leaves nothing to release.
    kq_tbitmap *bitmap = filename != nullptr ? kq_bitmap_load(filename) : nullptr;
    if (bitmap == nullptr)
        return nullptr;
    kq_tmaterial3d *m = kq_material3d_new();
    m->bitmap = bitmap;
    kq_material3d_check(m);
    return m;
}

kq_tmaterial3d *kq_material3d_copy(kq_tmaterial3d *material)
{
    if (material == nullptr)
        return nullptr;
    kq_tmaterial3d *m = kq_material3d_new();
    *m = *material;
    // The copy owns its pixels, even those of a reference cell.
    m->flags &= ~kq_material3d_flagreference;
    // The struct copy left both records pointing at one bitmap. Without a bitmap of its own, the
    // copy would free the source's pixels when it goes.
    m->bitmap = kq_bitmap_copy(material->bitmap);
    // Nobody holds the copy yet: the source's owner must not be told when
    // the copy goes, nor its holders counted.
    m->parentvalue = nullptr;
    m->parentcallback = nullptr;
    m->ref = 0;
    return m;
}

int kq_material3d_merge(kq_tmaterial3d *material, kq_tmaterial3d *source)
{
    if (material == nullptr || source == nullptr)
        return 0;
    // A reference cell keeps showing its caller's pixels.
    const uint32_t reference = material->flags & kq_material3d_flagreference;
    material->animationtype = source->animationtype;
    // The source's reference bit is dropped and the material's own is kept: 0x80000000 merged with
    // 0x5 gives 0x80000005. The card bit comes along with handle3d below, so the handle and the
    // mark of its maker stay a pair. The parent pair and the holder count are not touched.
    material->flags = (source->flags & ~kq_material3d_flagreference) | reference;
    material->handle3dindex = source->handle3dindex;
    material->handle3d = source->handle3d;
    material->animationspeed = source->animationspeed;
    material->sizex = source->sizex;
    material->sizey = source->sizey;
    material->nextframe = source->nextframe;
    // Past this point pixels would be written, and a reference cell's pixels are not the
    // material's to change.
    if (reference != 0)
        return 1;
    if (material->bitmap != nullptr) {
        // When both materials share one bitmap there is nothing to merge, and the record is not
        // merged into itself.
        if (source->bitmap != nullptr && source->bitmap != material->bitmap)
            kq_bitmap_merge(material->bitmap, source->bitmap);
    } else {
        material->bitmap = kq_bitmap_copy(source->bitmap);
    }
    return 1;
}

int kq_material3d_free(kq_tmaterial3d *material)
{
    if (material == nullptr)
        return 0;
    const int left = kq_parentclass_release(material);
    // Other holders remain, so nothing is torn down. With ref at 1 the first call returns 0 and
    // keeps the material; the second returns -1 and destroys it.
    if (left >= 0)
        return left;
    // The parent is told first, while the record and its bitmap are still whole; the memory goes
    // last.
    kq_parentclass_notify(material);
    material->parentvalue = nullptr;
    material->parentcallback = nullptr;
    kq_bitmap_free(material->bitmap);
    kq_mem_deallocdebug(material, kq_material3d_source, __LINE__);
    return left;
}

void kq_material3d_addref(kq_tmaterial3d *material)
{
    kq_parentclass_addref(material);
}

int kq_material3d_getref(kq_tmaterial3d *material)
{
    return kq_parentclass_getref(material);
}

void *kq_material3d_getparentclass(kq_tmaterial3d *material)
{
    return kq_parentclass_getparentclass(material);
}

void kq_material3d_setparentclass(kq_tmaterial3d *material, void *parentclass,
                                  kq_tdeleteparentclass deleteparentclass)
{
    kq_parentclass_setparentclass(material, parentclass, deleteparentclass);
}

kq_tbitmap *kq_material3d_getbitmap(kq_tmaterial3d *material)
{
    return material != nullptr ? material->bitmap : nullptr;
}

void kq_material3d_setbitmap(kq_tmaterial3d *material, kq_tbitmap *bitmap)
{
    if (material == nullptr)
        return;
    material->bitmap = bitmap;
    // The mark must go before the check below, which returns at once for a reference cell and
    // would leave the new bitmap as it came.
    material->flags &= ~kq_material3d_flagreference;
    kq_material3d_check(material);
}

int kq_material3d_gethandle3dindex(kq_tmaterial3d *material)
{
    return material != nullptr ? material->handle3dindex : 0;
}

void kq_material3d_sethandle3dindex(kq_tmaterial3d *material, int index)
{
    if (material != nullptr)
        material->handle3dindex = index;
}

void *kq_material3d_gethandle3d(kq_tmaterial3d *material)
{
    return material != nullptr ? material->handle3d : nullptr;
}

void kq_material3d_sethandle3d(kq_tmaterial3d *material, void *handle3d)
{
    // Only the pointer changes here; the card mark stays as it was. Code that stores a driver
    // handle goes through kq_material3d_setcardhandle3d, which keeps both in step.
    if (material != nullptr)
        material->handle3d = handle3d;
}

void *kq_material3d_getcardhandle3d(kq_tmaterial3d *material)
{
    // A handle made by the software renderer reads as null here, so the driver never takes it for
    // one of its own records.
    return material != nullptr && (material->flags & kq_material3d_flagcardhandle) != 0 ? material->handle3d
                                                                                       : nullptr;
}

void kq_material3d_setcardhandle3d(kq_tmaterial3d *material, void *handle3d)
{
    if (material == nullptr)
        return;
    material->handle3d = handle3d;
    if (handle3d != nullptr)
        material->flags |= kq_material3d_flagcardhandle;
    else
        material->flags &= ~kq_material3d_flagcardhandle;
}

// ---- animation ----

void kq_material3d_disableanimation(kq_tmaterial3d *material)
{
    settype(material, kq_material3d_animationnone);
}

void kq_material3d_setanimationtypeblock(kq_tmaterial3d *material)
{
    settype(material, kq_material3d_animationblock);
}

void kq_material3d_setanimationtypescroll(kq_tmaterial3d *material)
{
    settype(material, kq_material3d_animationscroll);
}

void kq_material3d_setanimationtypewave(kq_tmaterial3d *material)
{
    settype(material, kq_material3d_animationwave);
}

void kq_material3d_setanimationtypetexture(kq_tmaterial3d *material)
{
    settype(material, kq_material3d_animationtexture);
}

int kq_material3d_isanimationenabled(kq_tmaterial3d *material)
{
    return material != nullptr && material->animationtype != kq_material3d_animationnone ? 1 : 0;
}

int kq_material3d_isanimationtypeblock(kq_tmaterial3d *material)
{
    return istype(material, kq_material3d_animationblock);
}

int kq_material3d_isanimationtypescroll(kq_tmaterial3d *material)
{
    return istype(material, kq_material3d_animationscroll);
}

int kq_material3d_isanimationtypewave(kq_tmaterial3d *material)
{
    return istype(material, kq_material3d_animationwave);
}

int kq_material3d_isanimationtypetexture(kq_tmaterial3d *material)
{
    return istype(material, kq_material3d_animationtexture);
}

int kq_material3d_setanimationspeed(kq_tmaterial3d *material, int speed)
{
    if (material == nullptr)
        return 0;
    // The stored value is returned so that a caller can see the clamping: 70000 gives 65535 and -5
    // gives 0.
    material->animationspeed = std::clamp(speed, 0, kq_material3d_speedmax);
    return material->animationspeed;
}

int kq_material3d_getanimationspeed(kq_tmaterial3d *material)
{
    return material != nullptr ? material->animationspeed : 0;
}

void kq_material3d_setanimationsize(kq_tmaterial3d *material, int sizex, int sizey)
{
    if (material == nullptr)
        return;
    material->sizex = std::clamp(sizex, 0, kq_material3d_sizemax);
    material->sizey = std::clamp(sizey, 0, kq_material3d_sizemax);
}

void kq_material3d_getanimationsize(kq_tmaterial3d *material, int *sizex, int *sizey)
{
    // Either pointer may be null when only one size is wanted. A null material writes 0 rather
    // than leaving the caller's variable unset.
    if (sizex != nullptr)
        *sizex = material != nullptr ? material->sizex : 0;
    if (sizey != nullptr)
        *sizey = material != nullptr ? material->sizey : 0;
}

// ---- flags ----

int kq_material3d_getmipmap(kq_tmaterial3d *material)
{
    // Either bit is enough to turn mip maps off. With flags 0x2 the answer is 0 although the mip
    // map bit is clear, and the material's own choice shows again once it is no longer dynamic.
    return allclear(material, kq_material3d_flagnomipmap | kq_material3d_flagdynamic);
}

void kq_material3d_setmipmap(kq_tmaterial3d *material, int flag)
{
    setnobit(material, kq_material3d_flagnomipmap, flag);
}

int kq_material3d_getcompression(kq_tmaterial3d *material)
{
    return allclear(material, kq_material3d_flagnocompression | kq_material3d_flagdynamic);
}

void kq_material3d_setcompression(kq_tmaterial3d *material, int flag)
{
    setnobit(material, kq_material3d_flagnocompression, flag);
}

int kq_material3d_getfiltering(kq_tmaterial3d *material)
{
    return allclear(material, kq_material3d_flagnofiltering);
}

void kq_material3d_setfiltering(kq_tmaterial3d *material, int flag)
{
    setnobit(material, kq_material3d_flagnofiltering, flag);
}

int kq_material3d_isdynamic(kq_tmaterial3d *material)
{
    return material != nullptr && (material->flags & kq_material3d_flagdynamic) != 0 ? 1 : 0;
}

void kq_material3d_setdynamic(kq_tmaterial3d *material, int flag)
{
    // This bit says "yes", unlike those setnobit is written for, so the flag is inverted first:
    // flag 1 passes 0, which sets bit 0x2.
    setnobit(material, kq_material3d_flagdynamic, flag == 0 ? 1 : 0);
}

// ---- normalisation ----

namespace {

constexpr char kq_material3d_keycompression[] = "importer_texturecompression";
constexpr int kq_material3d_sidemin = 8;
constexpr int kq_material3d_sidemax = 2048;

// The largest power of two not above the side, within 8 .. 2048.
int powerside(int side)
{
    int target = kq_material3d_sidemin;
    // Doubles from 8 while the next step still fits: 300 stops at 256 because 512 is too large,
    // and 5000 stops at 2048. A side below 8, such as 5, gives 8, so a small bitmap is enlarged.
    while (target < kq_material3d_sidemax && target * 2 <= side)
        target *= 2;
    return target;
}

bool iscompression(const char *value, const char *name)
{
    // A missing key gives a null value, which matches no name at all.
    return value != nullptr && kq_str_cmpcase(value, name) == 0;
}

} // namespace

void kq_material3d_checkbitmap(kq_tbitmap *bitmap, int destructivecrunch)
{
    if (bitmap == nullptr)
        return;
    // The shorter side sets the square, so the longer one is reduced: 640 x 480 becomes 480 x 480
    // here and 256 x 256 below.
    const int side = std::min(bitmap->sizex, bitmap->sizey);
    if (bitmap->sizex != side || bitmap->sizey != side)
        kq_bitmap_changesize(bitmap, side, side);
    const int target = powerside(side);
    if (target != side)
        kq_bitmap_changesize(bitmap, target, target);
    const char *value = kq_field_getnamedkeyvalue(kq_sys_getfield(), kq_material3d_keycompression);
    // A bitmap that is already packed keeps its format and depth. This lets the check run again on
    // each save without converting or packing twice.
    if (kq_bitmap_getcrunch(bitmap) != kq_bitmap_crunchraw)
        return;
    // The value "rgb" takes the lossless branch below even when a destructive crunch is allowed.
    // Any value other than the three names, or none, leaves the bitmap resized but unpacked.
    if (destructivecrunch != 0 && !iscompression(value, "rgb")) {
        if (iscompression(value, "kqtc")) {
            kq_bitmap_crunch(bitmap, kq_bitmap_crunchbest);
            // The bitmap is now in its final packed form, so it must not reach the general crunch
            // at the end.
            return;
        }
        if (!iscompression(value, "paletted"))
            return;
        if (bitmap->bitpixel != 8) {
            // The conversion overwrites the pixels in place, so a copy is taken first to give the
            // dithering the colours from before the reduction to 8 bits.
            kq_tbitmap *copy = kq_bitmap_copy(bitmap);
            kq_bitmap_convert(bitmap, 8);
            kq_bitmap_dither(bitmap, copy);
            kq_bitmap_free(copy);
        }
    } else if (bitmap->bitpixel == 32 && kq_bitmap_isalphapresent(bitmap) == 0) {
        // With no alpha in use the fourth byte of each pixel carries nothing, and dropping it
        // saves a quarter of the size without changing a colour.
        kq_bitmap_convert(bitmap, 24);
    }
    kq_bitmap_crunch(bitmap, kq_sys_getpack());
}

void kq_material3d_check(kq_tmaterial3d *material)
{
    if (material == nullptr || (material->flags & kq_material3d_flagreference) != 0)
        return;
    // The compression bit is read directly, not through kq_material3d_getcompression, so a dynamic
    // material with flags 0x2 still allows the destructive crunch.
    kq_material3d_checkbitmap(material->bitmap,
                              (material->flags & kq_material3d_flagnocompression) == 0 ? 1 : 0);
}

// ---- material arrays ----

namespace {

constexpr int kq_material3d_cellsize = static_cast<int>(sizeof(kq_tmaterial3d));
constexpr int kq_material3d_referenceside = 256;
constexpr int kq_material3d_referencebits = 8;

void **asarray(kq_tmaterial3d **cells)
{
    return reinterpret_cast<void **>(cells);
}

// Before cells move or go: owners must not keep their addresses.
void releaseparents(int nb, kq_tmaterial3d *cells)
{
    if (cells == nullptr)
        return;
    for (int i = 0; i < nb; i++) {
        // The pair is cleared after the call, so the cell no longer names a parent that has
        // already been told.
        kq_parentclass_notify(&cells[i]);
        cells[i].parentvalue = nullptr;
        cells[i].parentcallback = nullptr;
    }
}

// Inserting at index *nb appends. The cell returned is valid until the next insertion, which may
// move the whole block, so callers fill it in at once and do not keep it.
kq_tmaterial3d *appendcell(int *nb, kq_tmaterial3d **cells)
{
    releaseparents(*nb, *cells);
    return static_cast<kq_tmaterial3d *>(
        kq_array_insertcelldebug(nb, asarray(cells), kq_material3d_cellsize, *nb, kq_material3d_source, __LINE__));
}

// A record over the caller's pixels with a palette of its own.
kq_tbitmap *referencebitmap(const char *name, const void *palette, void *picture)
{
    // The 1 x 1 bitmap is made only to get a complete record with its palette; its size and pixels
    // are replaced below.
    kq_tbitmap *b = kq_bitmap_create("", 1, 1, kq_material3d_referencebits);
    if (b == nullptr)
        return nullptr;
    // The single pixel that came with the record is released before the caller's address takes its
    // place, or it would leak.
    kq_mem_deallocdebug(b->picture, kq_material3d_source, __LINE__);
    kq_bitmap_setname(b, name);
    b->sizex = kq_material3d_referenceside;
    b->sizey = kq_material3d_referenceside;
    b->crunch = kq_bitmap_crunchraw;
    b->size = kq_material3d_referenceside * kq_material3d_referenceside;
    b->picture = static_cast<uint8_t *>(picture);
    // The entries are copied, so the caller's palette may go after the call. The picture is only
    // pointed at and must outlive the cell.
    std::memcpy(b->palette, palette, kq_bitmap_tablesize);
    kq_bitmap_updatepalette(b);
    return b;
}

} // namespace

kq_tmaterial3d *kq_material3d_arraygetmaterial(int nb, kq_tmaterial3d *cells, int index)
{
    return cells != nullptr && index >= 0 && index < nb ? &cells[index] : nullptr;
}

kq_tbitmap *kq_material3d_arraygetbitmap(int nb, kq_tmaterial3d *cells, int index)
{
    // An index outside the array gives a null material, and that in turn gives a null bitmap, so
    // no test is needed here.
    return kq_material3d_getbitmap(kq_material3d_arraygetmaterial(nb, cells, index));
}

int kq_material3d_arraygetmaterialindex(int nb, kq_tmaterial3d *cells, kq_tmaterial3d *material)
{
    if (cells == nullptr || material == nullptr)
        return -1;
    return kq_array_getcellindex(nb, cells, kq_material3d_cellsize, material);
}

void kq_material3d_arrayinsert(int *nb, kq_tmaterial3d **cells, kq_tbitmap *bitmap)
{
    if (nb == nullptr || cells == nullptr)
        return;
    kq_tmaterial3d *m = appendcell(nb, cells);
    if (m == nullptr)
        return;
    m->bitmap = bitmap;
    // Runs on a cell with no reference mark, so the caller's bitmap may be resized, converted and
    // packed in place.
    kq_material3d_check(m);
}

void kq_material3d_arrayinsertreference(int *nb, kq_tmaterial3d **cells, const char *name, const void *palette,
                                        void *picture)
{
    if (nb == nullptr || cells == nullptr || palette == nullptr || picture == nullptr)
        return;
    // The bitmap is made before the array grows, so a failure here leaves the array and its
    // parents untouched.
    kq_tbitmap *b = referencebitmap(name, palette, picture);
    if (b == nullptr)
        return;
    kq_tmaterial3d *m = appendcell(nb, cells);
    if (m == nullptr) {
        // The picture is detached first, since freeing the record with it would free the caller's
        // pixels.
        b->picture = nullptr;
        kq_bitmap_free(b);
        return;
    }
    m->bitmap = b;
    // From here on the mark keeps kq_material3d_check away from the caller's pixels and lets
    // kq_material3d_arrayfreereference find this cell.
    m->flags = kq_material3d_flagreference;
}

void kq_material3d_arrayfree(int *nb, kq_tmaterial3d **cells)
{
    if (nb == nullptr || cells == nullptr)
        return;
    releaseparents(*nb, *cells);
    kq_array_freedebug(nb, asarray(cells), kq_material3d_source, __LINE__);
}

void kq_material3d_arrayfreereference(int *nb, kq_tmaterial3d **cells)
{
    if (nb == nullptr || cells == nullptr)
        return;
    releaseparents(*nb, *cells);
    for (int i = 0; *cells != nullptr && i < *nb; i++) {
        kq_tmaterial3d &m = (*cells)[i];
        // Ordinary cells are passed over: their bitmaps are not freed here, and a caller who owns
        // them must keep its own pointers.
        if ((m.flags & kq_material3d_flagreference) == 0 || m.bitmap == nullptr)
            continue;
        // The pixels stay the caller's.
        m.bitmap->picture = nullptr;
        m.bitmap->size = 0;
        kq_bitmap_free(m.bitmap);
        m.bitmap = nullptr;
    }
    kq_array_freedebug(nb, asarray(cells), kq_material3d_source, __LINE__);
}

// ---- renderer ----

namespace {

const kq_tmaterial3drenderlend kq_material3d_norender = {
    [](int, kq_tmaterial3d *) { return 0; },
    [](int, kq_tmaterial3d *) { return 0; },
};
const kq_tmaterial3drenderlend *kq_material3d_render = &kq_material3d_norender;

constexpr uint32_t kq_material3d_pipelinehardware = 0x40;

bool ishardware()
{
    return (ptr_teng3dview.flags & kq_material3d_pipelinehardware) != 0;
}

// Which back ends hold textures of the array.
constexpr int kq_material3d_heldbysoftware = 1;
constexpr int kq_material3d_heldbycard = 2;

// Sums up who holds textures as two bits: one software and one card handle in the array give 3.
// Cells without a handle add nothing, and null cells give 0, so later loops that depend on a
// non-zero answer need no null test.
int holders(int nb, const kq_tmaterial3d *cells)
{
    int held = 0;
    for (int i = 0; cells != nullptr && i < nb; i++)
        if (cells[i].handle3d != nullptr)
            held |= (cells[i].flags & kq_material3d_flagcardhandle) != 0 ? kq_material3d_heldbycard
                                                                         : kq_material3d_heldbysoftware;
    return held;
}

// Each back end frees only what it made: the software renderer the records
// it still holds, the driver what its marked handles name.
int unloadby(int nb, kq_tmaterial3d *cells, bool software, bool card)
{
    int result = 0;
    if (software)
        result = kq_material3d_render->unloadmaterial(nb, cells);
    if (card)
        kq_driver_render3dunloadmaterial(nb, cells);
    // Only the software renderer reports a result; a call for the card alone returns 0.
    return result;
}

// The back end not current is called only for an array it holds textures of.
int unloadboth(int nb, kq_tmaterial3d *cells)
{
    const bool card = ishardware();
    const int held = holders(nb, cells);
    // The current back end is always called, even for an array it holds nothing of. On hardware
    // with one software texture left, held is 1 and both are called.
    return unloadby(nb, cells, !card || (held & kq_material3d_heldbysoftware) != 0,
                    card || (held & kq_material3d_heldbycard) != 0);
}

} // namespace

void kq_material3d_setrenderlend(const kq_tmaterial3drenderlend *lend)
{
    // The address is kept, not the contents, so the lent table must live as long as it is set.
    kq_material3d_render = lend != nullptr ? lend : &kq_material3d_norender;
}

const kq_tmaterial3drenderlend *kq_material3d_getrenderlend()
{
    return kq_material3d_render;
}

int kq_material3d_render3dloadmaterial(int nb, kq_tmaterial3d *cells)
{
    const bool card = ishardware();
    const int held = holders(nb, cells);
    // Looks for textures of the back end that is not current: software ones while rendering on the
    // card, card ones otherwise.
    if ((held & (card ? kq_material3d_heldbysoftware : kq_material3d_heldbycard)) != 0) {
        // The two arguments are crossed on purpose: with the card current the software renderer is
        // asked to unload, and the other way round. It must happen before the new load stores its
        // handles over the old ones.
        unloadby(nb, cells, card, !card);
        // What that one could not free (a stale copy, the card's context
        // gone) is no texture of this one.
        for (int i = 0; i < nb; i++)
            if (cells[i].handle3d != nullptr && ((cells[i].flags & kq_material3d_flagcardhandle) != 0) != card)
                kq_material3d_setcardhandle3d(&cells[i], nullptr);
    }
    kq_material3d_pipeline->nbmaterial = nb;
    kq_material3d_pipeline->material = cells;
    if (card) {
        kq_driver_render3dloadmaterial(nb, cells);
        return 0;
    }
    const int result = kq_material3d_render->loadmaterial(nb, cells);
    // Every handle is now the software renderer's, so a card mark left in a cell would send its
    // handle to the wrong back end at the next unload.
    for (int i = 0; cells != nullptr && i < nb; i++)
        cells[i].flags &= ~kq_material3d_flagcardhandle;
    return result;
}

int kq_material3d_render3dunloadmaterial(int nb, kq_tmaterial3d *cells)
{
    // The textures go while the table still names the array; the table is cleared afterwards.
    const int result = unloadboth(nb, cells);
    kq_material3d_pipeline->nbmaterial = 0;
    kq_material3d_pipeline->material = nullptr;
    return result;
}

int kq_material3d_render3dreleasematerial(int nb, kq_tmaterial3d *cells)
{
    // Returns before either back end is called, while kq_material3d_render3dunloadmaterial passes
    // a null array on to the current one.
    if (cells == nullptr)
        return 0;
    // The card's textures of that array go too; the back end deletes only
    // what each material's own handle names.
    return unloadboth(nb, cells);
}

int kq_material3d_render3dcheckmaterial(int nb, kq_tmaterial3d *cells)
{
    const int other = ishardware() ? kq_material3d_heldbysoftware : kq_material3d_heldbycard;
    if ((holders(nb, cells) & other) == 0)
        return 0;
    // Loading makes the given array the current table, so the record is saved by value and put
    // back afterwards. A scene in the background can be reloaded this way without replacing the
    // one being shown.
    const kq_tmaterial3dpipeline current = *kq_material3d_pipeline;
    kq_material3d_render3dloadmaterial(nb, cells);
    *kq_material3d_pipeline = current;
    return 1;
}

// ---- MATE chunk and file ----

namespace {

constexpr char kq_material3d_notfound[] = "kq_material3d_loadchunck() error: [MATE] not found!";
constexpr char kq_material3d_newer[] = "kq_material3d_loadchunck() warning: newer version found.";
constexpr char kq_material3d_nobitmap[] = "kq_material3d_loadchunck() error: [BVLD] not found in [MATE]!";
constexpr char kq_material3d_noproperties[] = "kq_material3d_loadchunck() warning: [PMAT] not found in [MATE]!";
// Bitmaps of older files were stored before they were normalised.
constexpr int kq_material3d_versionchecked = 1302;
constexpr int kq_material3d_nbproperty = 5;

void report(const char *text)
{
    kq_winbox_printcolorconsol(text, kq_winbox_warningcolor);
}

// VERS from the start of the open chunk; a chunk too short for its value
// counts as missing.
bool readversion(int file, int size, int *version)
{
    if (kq_filechunck_openread(file, size, "VERS", 0) < 0)
        return false;
    // One int takes 4 bytes. The chunk is closed whether or not the value was read, so the caller
    // is back inside MATE either way.
    const bool whole = kq_filechunck_getpayloadsize(file) >= 4;
    if (whole)
        kq_filechunck_readint(file, version);
    kq_filechunck_close(file);
    return whole;
}

// The five ints of the open PMAT, those past its end read as 0, each
// kept within what its setter allows.
void readproperties(int file, kq_tmaterial3d *m)
{
    int32_t v[kq_material3d_nbproperty] = {};
    // A payload of 12 bytes gives 3 ints and leaves both sizes at 0; ints beyond the fifth are not
    // read.
    const int n = std::min(kq_filechunck_getpayloadsize(file) / 4, kq_material3d_nbproperty);
    for (int i = 0; i < n; i++)
        kq_filechunck_readint(file, &v[i]);
    m->animationtype = v[0] >= kq_material3d_animationnone && v[0] <= kq_material3d_animationtexture
                           ? v[0]
                           : kq_material3d_animationnone;
    // The mask keeps the four stored bits, so no file can mark its material as a reference or its
    // handle as the card's.
    m->flags = static_cast<uint32_t>(v[1]) & kq_material3d_flagmask;
    kq_material3d_setanimationspeed(m, v[2]);
    kq_material3d_setanimationsize(m, v[3], v[4]);
}

} // namespace

int kq_material3d_savechunck(kq_tmaterial3d *material, int filenum)
{
    // A null material still opens and closes its chunk, which keeps the file's structure whole;
    // the loader refuses such an empty chunk for want of VERS.
    kq_filechunck_openwrite(filenum, "MATE");
    if (material != nullptr) {
        // The order VERS, bitmap, PMAT matters: the loader looks for PMAT only from the end of the
        // bitmap chunk on.
        kq_filechunck_writechildint(filenum, "VERS", kq_tolvenar_getversion());
        // Saving can change the material in memory, since the bitmap is normalised in place and
        // not in a copy.
        kq_material3d_check(material);
        kq_bitmap_savechunck(material->bitmap, filenum);
        kq_filechunck_openwrite(filenum, "PMAT");
        kq_filechunck_writeint(filenum, material->animationtype);
        kq_filechunck_writeint(filenum, static_cast<int>(material->flags & kq_material3d_flagmask));
        kq_filechunck_writeint(filenum, material->animationspeed);
        kq_filechunck_writeint(filenum, material->sizex);
        kq_filechunck_writeint(filenum, material->sizey);
        kq_filechunck_close(filenum);
    }
    return kq_filechunck_close(filenum);
}

int kq_material3d_save(kq_tmaterial3d *material, const char *filename)
{
    if (material == nullptr)
        return 0;
    if (filename == nullptr)
        return -1;
    return kq_filechunck_savefile(filename, material, kq_material3d_savechunck);
}

kq_tmaterial3d *kq_material3d_loadchunck(int filenum, int filelen, int offset)
{
    if (kq_filechunck_openread(filenum, filelen, "MATE", offset) < 0) {
        report(kq_material3d_notfound);
        return nullptr;
    }
    int version = 0;
    if (!readversion(filenum, filelen, &version)) {
        kq_filechunck_close(filenum);
        return nullptr;
    }
    // A material written by a later version is refused outright and not read in part.
    if (version > kq_tolvenar_getversion()) {
        kq_filechunck_close(filenum);
        report(kq_material3d_newer);
        return nullptr;
    }
    // The bitmap chunk is opened only to learn that it exists and where it ends; the bitmap loader
    // below opens it again for itself. Testing first means that no record has to be freed on
    // refusal.
    if (kq_filechunck_openread(filenum, filelen, "BVLD", 0) < 0) {
        report(kq_material3d_nobitmap);
        kq_filechunck_close(filenum);
        return nullptr;
    }
    // Closing gives the position after the bitmap, from which PMAT is searched.
    const int next = kq_filechunck_close(filenum);
    kq_tmaterial3d *m = kq_material3d_new();
    m->bitmap = kq_bitmap_loadchunck(filenum, filelen, 0);
    if (kq_filechunck_openread(filenum, filelen, "PMAT", next) < 0) {
        // Missing properties are not fatal: the material is returned with its bitmap and the zero
        // defaults.
        report(kq_material3d_noproperties);
    } else {
        readproperties(filenum, m);
        kq_filechunck_close(filenum);
        // This waits until the properties are read because the compression bit decides whether the
        // crunch may be destructive. Version 1301 is checked here, 1302 is taken as stored.
        if (version < kq_material3d_versionchecked)
            kq_material3d_check(m);
    }
    kq_filechunck_close(filenum);
    return m;
}

kq_tmaterial3d *kq_material3d_load(const char *filename)
{
    if (filename == nullptr)
        return nullptr;
    return kq_filechunck_loadfile(filename, kq_material3d_loadchunck);
}

// ---- import ----

namespace {

struct kq_tmaterial3dprefix {
    const char *prefix;
    int rendertype;
};

// Each prefix has its only underscore at the end, so none is the beginning of another and at most
// one matches a name. The order of the rows therefore does not matter.
constexpr kq_tmaterial3dprefix kq_material3d_prefixes[] = {
    {"nl_", 0},   {"wr_", 1},   {"f_", 2},    {"ft_", 3},   {"fa_", 4},   {"fs_", 5},   {"fu_", 6},
    {"g_", 7},    {"gt_", 8},   {"ga_", 9},   {"gs_", 10},  {"gu_", 11},  {"m_", 12},   {"mt_", 13},
    {"ma_", 14},  {"ms_", 15},  {"mu_", 16},  {"mb_", 17},  {"mh_", 18},  {"gm_", 19},  {"gmt_", 20},
    {"gma_", 21}, {"gms_", 22}, {"gmu_", 23}, {"gmb_", 24}, {"gmh_", 25},
};

char lower(char c)
{
    // Only the letters A to Z change, whatever the locale; other bytes pass through as they are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The name begins with the prefix, any case (a shorter name never does).
bool startswith(const char *name, const char *prefix)
{
    // The end of a short name differs from the prefix letter at that place, so the loop stops
    // there and reads nothing beyond it. Only the name is lowered, so the table must stay in lower
    // case.
    for (int i = 0; prefix[i] != 0; i++)
        if (lower(name[i]) != prefix[i])
            return false;
    return true;
}

} // namespace

void kq_material3d_detectimport(const char *name, int *rendertype)
{
    if (name == nullptr || rendertype == nullptr)
        return;
    // The loop needs no early exit, as one row at most can match. "GMT_wall" fails "gm_" at its
    // third letter, matches "gmt_" and gives 20.
    for (const kq_tmaterial3dprefix &p : kq_material3d_prefixes)
        if (startswith(name, p.prefix))
            *rendertype = p.rendertype;
}
