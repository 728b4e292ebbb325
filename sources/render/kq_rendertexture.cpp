/*
 * Turns the cached pictures of materials into chains of mip levels for the span code, and writes
 * new pixels into the dynamic ones. Loading builds one record for each cell and stores it in the
 * cell's handle; the records also sit in a linked list, and a handle is looked up there before it
 * is followed, since it may point to a record already freed. Unloading frees what the list still
 * holds, while updates and screen copies write straight into the picture of the first level. The
 * entry points wait on kq_render_sync before they touch records or pixels.
 */
#include "kq_dsp.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_mem.h"
#include "kq_render.h"
#include "kq_render_local.h"
#include "kq_screen.h"
#include "kq_sys.h"

namespace {

constexpr char kq_render_texturesource[] = "kq_rendertexture";
constexpr char kq_render_uploading[] = "Uploading textures...";
constexpr char kq_render_keyreduction[] = "render_texturereduction";
// Caps the shift applied to a size: at 8, a size of 1024 comes down to 4.
constexpr int kq_render_reductionmax = 8;
constexpr int kq_render_nbprogress = 10;
// Either bit makes a load build nothing and leave null handles.
constexpr uint32_t kq_render_loadnone = kq_eng3d_flagwireframe | 0x4;
constexpr uint32_t kq_render_releasepicture = 0x10;
constexpr uint32_t kq_render_nomipmap = 0x20;
// Quality limits of the paletted formats.
constexpr int kq_render_palettequality = 64;
constexpr int kq_render_palette8quality = 48;

// The 4 x 4 ordered-dither order.
constexpr int32_t kq_render_ditherorder[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// The first half of the rows stays zero and the second half holds the dither offsets, so a level
// turns dithering on or off just by the row it points to.
struct kq_tjittertables {
    int32_t table[2 * kq_render_nbjittersize][16];
};

constexpr kq_tjittertables kq_render_makejitter()
{
    // Zeroing here supplies the whole first half and also column 0 of the second half, which the
    // loop below skips.
    kq_tjittertables t{};
    for (int k = 0; k < kq_render_nbjittersize; k++) {
        // The table of 1024 repeats that of 512.
        const int shift = k < kq_render_nbjittersize - 1 ? k : kq_render_nbjittersize - 2;
        // Order 8 gives 0x800000 + 0x88800 = 0x888800, and at shift 3 that becomes 0x111100. The
        // largest order, 15, stays below 1 << 24 before the shift, so with a shift equal to k the
        // offset is less than one texel of a level of size 2^k.
        for (int j = 1; j < 16; j++)
            t.table[kq_render_nbjittersize + k][j] = ((kq_render_ditherorder[j] << 20) + 0x88800) >> shift;
    }
    return t;
}

constexpr kq_tjittertables kq_render_jitter = kq_render_makejitter();

// The largest k with 2^k <= size (0 for sizes below 2).
int kq_render_log2(int size)
{
    int k = 0;
    // Size 5 passes 2 and 4 and stops at 8, giving 2. Callers pass sizes already capped at the
    // texture maximum, so the shift stays far from the sign bit.
    while ((1 << (k + 1)) <= size)
        k++;
    return k;
}

// The size a level chain starts at: the reduction, at least 1, at most
// 1024, and a power of two, so that no mask reaches past its level.
int kq_render_getlevelsize(int size, int reduction)
{
    // A negative shift count is undefined, so the value is clamped before it is used.
    if (reduction < 0)
        reduction = 0;
    if (reduction > kq_render_reductionmax)
        reduction = kq_render_reductionmax;
    // A size of 300 with reduction 1 gives 150 here and 128 after the final rounding down; zero or
    // a negative size ends as 1.
    size = size > 0 ? size >> reduction : 0;
    if (size < 1)
        size = 1;
    if (size > kq_render_texturesizemax)
        size = kq_render_texturesizemax;
    return 1 << kq_render_log2(size);
}

// Dynamic materials never get a paletted format, which the in-place writers rely on, as they
// accept only formats 16 and 12. For the others, with compression on, entry 1 at or below 64
// selects a palette, and entry 0 then picks format 8 above 48 and format 4 otherwise. Without a
// palette, alpha decides, and a tie between entries 5 and 6 goes to format 15.
int kq_render_getformat(kq_tmaterial3d *material, int alpha)
{
    kq_ttexturequality *q = kq_material3d_opencachedtexturequality(material);
    const int q0 = kq_material3d_readtexturequality(q, 0);
    const int q1 = kq_material3d_readtexturequality(q, 1);
    const int q5 = kq_material3d_readtexturequality(q, 5);
    const int q6 = kq_material3d_readtexturequality(q, 6);
    // The four values are copied out first, so nothing reads the quality object after it is
    // closed.
    kq_material3d_closetexturequality(q);
    if (kq_material3d_isdynamic(material) == 0 && kq_material3d_getcompression(material) != 0 &&
        q1 <= kq_render_palettequality)
        return q0 > kq_render_palette8quality ? kq_render_format8 : kq_render_format4;
    if (alpha == 0)
        return kq_render_format16;
    return q5 < q6 ? kq_render_format12 : kq_render_format15;
}

// Format 4 packs two texels in a byte: a 256 level takes 32768 bytes there, 65536 in format 8 and
// 131072 in the 16-bit formats.
int64_t kq_render_getlevelbytes(int format, int size)
{
    const int64_t texels = static_cast<int64_t>(size) * size;
    if (format == kq_render_format4)
        return texels / 2;
    if (format == kq_render_format8)
        return texels;
    return texels * 2;
}

// The sum is made in 64 bits and held at INT32_MAX, so a huge load saturates the counter instead
// of wrapping it negative.
void kq_render_addmemory(int64_t bytes)
{
    const int64_t n = static_cast<int64_t>(ptr_tglobalrender.texturememory) + bytes;
    ptr_tglobalrender.texturememory = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// Head of the doubly linked list of records, newest first; null when none is loaded.
kq_trendertexture *kq_render_livetexture;

bool kq_render_islive(const void *handle)
{
    // Only addresses are compared and the handle itself is never followed, so a stale pointer can
    // be asked about.
    if (handle == nullptr)
        return false;
    for (const kq_trendertexture *t = kq_render_livetexture; t != nullptr; t = t->next)
        if (t == handle)
            return true;
    return false;
}

void kq_render_freetexture(kq_trendertexture *texture)
{
    if (texture == nullptr)
        return;
    // A record that failed to build was never linked: it has no previous and is not the head, so
    // the list stays as it is.
    if (texture->previous != nullptr)
        texture->previous->next = texture->next;
    else if (kq_render_livetexture == texture)
        kq_render_livetexture = texture->next;
    if (texture->next != nullptr)
        texture->next->previous = texture->previous;
    const int n = kq_xarray_getnbcell(texture->levels);
    // The levels own their pictures, so these go before the array that holds the only pointers to
    // them.
    for (int i = 0; i < n; i++) {
        auto *level = static_cast<kq_trendermiplevel *>(kq_xarray_getcell(texture->levels, i, 0));
        if (level != nullptr && level->picture != nullptr)
            kq_bitmap_free(level->picture);
    }
    if (texture->levels != nullptr)
        kq_xarray_freedebug(texture->levels, kq_render_texturesource, __LINE__);
    kq_mem_deallocdebug(texture, kq_render_texturesource, __LINE__);
}

// The texture record of one material; null when not even its largest level
// could be made (no picture), so no span reads a missing level.
kq_trendertexture *kq_render_newtexture(kq_tmaterial3d *material, int reduction)
{
    int alpha = 0;
    int size = 0;
    kq_material3d_getcachedtextureinfo(material, &alpha, &size);
    size = kq_render_getlevelsize(size, reduction);
    // Cleared memory gives null links, which the unlinking in kq_render_freetexture depends on.
    auto *texture = static_cast<kq_trendertexture *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_trendertexture)), kq_render_texturesource, __LINE__));
    if (texture == nullptr)
        return nullptr;
    texture->format = kq_render_getformat(material, alpha);
    texture->levels = kq_xarray_newarraydebug(static_cast<int>(sizeof(kq_trendermiplevel)), kq_render_texturesource,
                                              __LINE__);
    const bool mipmap =
        kq_material3d_getmipmap(material) != 0 && (ptr_teng3dview.flags & kq_render_nomipmap) == 0;
    // Only the largest level of a filtered, mipmapped material uses the dither rows; the smaller
    // levels take the zero ones.
    const int jitterset = mipmap && kq_material3d_getfiltering(material) != 0 ? kq_render_nbjittersize : 0;
    // Each turn halves the size, so 256 gives nine levels down to 1. A failure part way keeps the
    // levels already made and simply ends the chain early.
    for (int s = size;; s >>= 1) {
        kq_tbitmap *picture = kq_material3d_getcachedtexture(material, texture->format, s);
        if (picture == nullptr)
            break;
        auto *level = static_cast<kq_trendermiplevel *>(
            kq_xarray_insertcellenddebug(texture->levels, kq_render_texturesource, __LINE__));
        if (level == nullptr) {
            // No level holds this picture yet, so it would be lost if it were not freed here.
            kq_bitmap_free(picture);
            break;
        }
        const int k = kq_render_log2(s);
        const int jitter = k < kq_render_nbjittersize - 1 ? k : kq_render_nbjittersize - 2;
        level->size = s;
        // For s = 256, k is 8: ushift 16 and umask 255 give the column, vshift 8 and vmask 65280
        // give the row already multiplied by 256. The two masked values therefore add up to a
        // texel index without a multiplication.
        level->ushift = 24 - k;
        level->umask = s - 1;
        level->vshift = 24 - 2 * k;
        level->vmask = (s - 1) * s;
        level->jitter = kq_render_bilinearmatrix[(s == size ? jitterset : 0) + jitter];
        level->picture = picture;
        kq_render_addmemory(kq_render_getlevelbytes(texture->format, s));
        if (!mipmap || s <= 1)
            break;
    }
    texture->nblevel = kq_xarray_getnbcell(texture->levels);
    if (texture->nblevel == 0) {
        kq_render_freetexture(texture);
        return nullptr;
    }
    // Fetched after the last insertion, so it does not depend on the array staying in place while
    // it grows.
    texture->firstlevel = static_cast<kq_trendermiplevel *>(kq_xarray_getcell(texture->levels, 0, 0));
    texture->owner = material;
    texture->next = kq_render_livetexture;
    if (kq_render_livetexture != nullptr)
        kq_render_livetexture->previous = texture;
    kq_render_livetexture = texture;
    return texture;
}

// A second load of the same cells (a scene installed again) gives back what
// the first one built; a copy's handle stays its source's.
void kq_render_freeown(kq_tmaterial3d *material)
{
    // The list test must come first, because reading the owner of a stale handle would touch freed
    // memory.
    if (kq_render_islive(material->handle3d) && static_cast<kq_trendertexture *>(material->handle3d)->owner == material)
        kq_render_freetexture(static_cast<kq_trendertexture *>(material->handle3d));
}

// Returns the level to write into, or null when the material is not dynamic, its handle is not
// live or its format differs from the one asked for.
kq_trendermiplevel *kq_render_getdynamiclevel(kq_tmaterial3d *material, int format)
{
    if (kq_material3d_isdynamic(material) == 0 || !kq_render_islive(material->handle3d))
        return nullptr;
    auto *texture = static_cast<kq_trendertexture *>(material->handle3d);
    if ( texture->format != format || texture->firstlevel == nullptr)
        return nullptr;
    kq_trendermiplevel *level = texture->firstlevel;
    kq_tbitmap *picture = level->picture;
    // Written in place as plain 16-bit words: a packed or short picture is left alone.
    if (picture == nullptr || picture->picture == nullptr || picture->crunch != 0 || picture->sizex <= 0 ||
        picture->sizey <= 0 || static_cast<int64_t>(picture->sizex) * picture->sizey * 2 > picture->size)
        return nullptr;
    return level;
}

} // namespace

const int32_t (&kq_render_bilinearmatrix)[2 * kq_render_nbjittersize][16] = kq_render_jitter.table;

int kq_render_loadmaterial(int nb, kq_tmaterial3d *cells)
{
    kq_render_sync();
    ptr_tglobalrender.flags = ptr_teng3dview.flags;
    if (nb <= 0 || cells == nullptr)
        return 0;
    if ((ptr_tglobalrender.flags & kq_render_loadnone) != 0) {
        // Records go before their handles are cleared; otherwise they would stay in the list with
        // no cell leading to them.
        for (int i = 0; i < nb; i++) {
            kq_render_freeown(&cells[i]);
            cells[i].handle3d = nullptr;
        }
        return 0;
    }
    const int reduction = kq_field_getnamedkeyint(kq_sys_getfield(), kq_render_keyreduction, 0);
    int shown = 0;
    for (int i = 0; i < nb; i++) {
        // The bar moves at most ten times, spread over the cells: with 20 cells it moves at every
        // second one, with 4 cells at each. The product is 64-bit so a large count cannot
        // overflow.
        if (shown < kq_render_nbprogress && static_cast<int64_t>(kq_render_nbprogress) * i / nb >= shown) {
            kq_sys_launchprogressbar(kq_render_uploading);
            shown++;
        }
        kq_tmaterial3d *material = &cells[i];
        kq_render_freeown(material);
        // A failed build leaves a null handle, and the test below then keeps the material's
        // bitmap.
        material->handle3d = kq_render_newtexture(material, reduction);
        // A reference cell's pixels are the caller's: never given back here.
        if ((ptr_teng3dview.flags & kq_render_releasepicture) != 0 && material->handle3d != nullptr &&
            (material->flags & kq_material3d_flagreference) == 0)
            kq_bitmap_setsize(material->bitmap, 1, 1);
    }
    return 0;
}

int kq_render_unloadmaterial(int nb, kq_tmaterial3d *cells)
{
    kq_render_sync();
    // Only records still held are freed: loads in wireframe or no-texture
    // mode left null handles, and a handle copied from a freed cell is stale.
    if (nb > 0 && cells != nullptr) {
        // When two cells share a handle, the first frees the record and the second no longer finds
        // it in the list, so nothing is freed twice.
        for (int i = 0; i < nb; i++) {
            if (kq_render_islive(cells[i].handle3d)) {
                kq_render_freetexture(static_cast<kq_trendertexture *>(cells[i].handle3d));
                cells[i].handle3d = nullptr;
            }
        }
    }
    ptr_tglobalrender.texturememory = kq_render_getscreenmemory();
    return 0;
}

// Returns 1 when pixels were written and 0 otherwise. The source is stretched to the size of the
// picture, so it may have other dimensions, and only the first level is written.
int kq_render_updatematerial(kq_tmaterial3d *material, const uint16_t *pixels, int width, int height)
{
    kq_render_sync();
    if (pixels == nullptr || width <= 0 || height <= 0)
        return 0;
    kq_trendermiplevel *level = kq_render_getdynamiclevel(material, kq_render_format16);
    if (level != nullptr) {
        kq_tbitmap *p = level->picture;
        kq_dsp_bilinearzoom16(pixels, width, height, reinterpret_cast<uint16_t *>(p->picture), p->sizex, p->sizey);
        return 1;
    }
    level = kq_render_getdynamiclevel(material, kq_render_format12);
    if (level != nullptr) {
        kq_tbitmap *p = level->picture;
        kq_dsp_bilinearzoom12(pixels, width, height, reinterpret_cast<uint16_t *>(p->picture), p->sizex, p->sizey);
        return 1;
    }
    return 0;
}

// Returns 1 when the destination holds the frame, scaled to the size asked for, and 0 when either
// side is missing or empty.
int kq_render_screencapture(uint16_t *pixels, int width, int height)
{
    kq_render_sync();
    const uint16_t *screen = kq_screen_getbuffer();
    const int sizex = kq_screen_getsizex();
    const int sizey = kq_screen_getsizey();
    if (pixels == nullptr || width <= 0 || height <= 0 || screen == nullptr || sizex <= 0 || sizey <= 0)
        return 0;
    // The frame buffer itself at its own size already holds the frame.
    if (pixels == screen && width == sizex && height == sizey)
        return 1;
    kq_dsp_bilinearzoom16(screen, sizex, sizey, pixels, width, height);
    return 1;
}

int kq_render_screentomaterial(kq_tmaterial3d *material)
{
    kq_render_sync();
    // Only format 16 is accepted, as the capture copies screen words without converting them to
    // another layout.
    kq_trendermiplevel *level = kq_render_getdynamiclevel(material, kq_render_format16);
    if (level == nullptr)
        return 0;
    kq_tbitmap *p = level->picture;
    return kq_render_screencapture(reinterpret_cast<uint16_t *>(p->picture), p->sizex, p->sizey);
}
