// Material textures in the card: a format chosen per material from its
// alpha, its compression, whether it changes at run time, what the texture
// cache stores and what the card accepted; the mip chain; the refresh of a
// dynamic material from a picture or from the rendered screen.
#include "kq_drivergl.h"

#include <climits>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_dsp.h"
#include "kq_field.h"
#include "kq_keyboard.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"

namespace {

// Upper bound on a texture side even when the card allows more; the smaller of the two limits
// applies.
constexpr int kq_drivergl_maxside = 2048;
// At most this many progress bar steps in one load, however many materials it has.
constexpr int kq_drivergl_nbprogress = 10;
// The reduction is a right shift of the side, so the largest one divides it by 256: 2048 becomes
// 8.
constexpr int kq_drivergl_reductionmax = 8;
constexpr char kq_drivergl_uploading[] = "Uploading textures...";
constexpr char kq_drivergl_keyreduction[] = "render_texturereduction";
constexpr GLenum kq_drivergl_gldxt1 = 0x83F1;
constexpr GLenum kq_drivergl_gldxt5 = 0x83F3;

// Texture types whose presence in the cache the choice reads.
constexpr int kq_drivergl_storeddxt1 = 2;
// The type numbers double as bit positions in the stored mask: types 2 and 5 present give 4 + 32 =
// 36.
constexpr int kq_drivergl_storeddxt5 = 3;
constexpr int kq_drivergl_stored4444 = 5;
constexpr int kq_drivergl_stored5551 = 6;

// Either flag is enough. Load, unload and refresh all ask this first, so without textures no
// handle is made or looked for.
bool kq_drivergl_notextures()
{
    return (kq_drivergl_pipeline().getflag() & (kq_drivergl_flagwireframe | kq_drivergl_flagnotexture)) != 0;
}

// Null and the no-material marker both answer null, so callers may pass the current material or an
// empty slot untested.
kq_tdriverglmaterialhandle *kq_drivergl_handle(kq_tmaterial3d *material)
{
    if (material == nullptr || material == kq_drivergl_nomaterial)
        return nullptr;
    return static_cast<kq_tdriverglmaterialhandle *>(kq_drivergl_pipeline().gethandle3d(material));
}

// Matches on the array's address alone, not on its count, so an array has one table at most.
kq_tdriverglhandletable *kq_drivergl_findtable(kq_tmaterial3d *array)
{
    for (kq_tdriverglhandletable *t = ptr_tdrivergl.handles; t != nullptr; t = t->next)
        if (t->array == array)
            return t;
    return nullptr;
}

void kq_drivergl_deletenames(kq_tdriverglhandletable *table)
{
    for (int i = 0; i < table->count; i++)
        if (table->entries[i].name != 0) {
            kq_drivergl.glDeleteTextures(1, &table->entries[i].name);
            // Zero marks an entry without a texture, which keeps a later pass from deleting the
            // same name twice.
            table->entries[i].name = 0;
        }
}

// Frees memory only. The card's textures must be deleted and the materials' handles cleared
// beforehand, because those handles point into the entries released here.
void kq_drivergl_freetable(kq_tdriverglhandletable *table)
{
    // Walks the links rather than the tables, so the head is unlinked the same way as any other.
    for (kq_tdriverglhandletable **at = &ptr_tdrivergl.handles; *at != nullptr; at = &(*at)->next)
        if (*at == table) {
            *at = table->next;
            break;
        }
    kq_mem_deallocdebug(table->entries, __FILE__, __LINE__);
    kq_mem_deallocdebug(table, __FILE__, __LINE__);
}

// The array's own table with room for count entries. Another array's
// table is never touched; a smaller one of this array is replaced.
kq_tdriverglhandletable *kq_drivergl_tablefor(kq_tmaterial3d *array, int count)
{
    kq_tdriverglhandletable *table = kq_drivergl_findtable(array);
    if (table != nullptr && table->count >= count) {
        // A second upload without an unload would lose the first textures.
        kq_drivergl_deletenames(table);
        // The count is the array's, which a context re-creation uploads again.
        table->count = count;
        return table;
    }
    // The table is too small: its textures and entries go, but the table itself keeps its place in
    // the list. Handles into the old entries dangle from here on, which is why the load clears
    // them before it calls this.
    if (table != nullptr) {
        kq_drivergl_deletenames(table);
        kq_mem_deallocdebug(table->entries, __FILE__, __LINE__);
    } else {
        table = static_cast<kq_tdriverglhandletable *>(
            kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tdriverglhandletable)), __FILE__, __LINE__));
        table->array = array;
        table->next = ptr_tdrivergl.handles;
        ptr_tdrivergl.handles = table;
    }
    // The entries come zeroed, so each starts with name 0, meaning no texture.
    table->entries = static_cast<kq_tdriverglmaterialhandle *>(kq_mem_clearallocdebug(
        static_cast<int>(static_cast<size_t>(count) * sizeof(kq_tdriverglmaterialhandle)), __FILE__, __LINE__));
    table->count = count;
    return table;
}

// Bytes of one square level of that format in the card.
int64_t kq_drivergl_levelbytes(int code, int side)
{
    // Taken in 64 bits to keep the square from overflowing. A side of 1024 is 1,048,576 texels:
    // 524,288 bytes in DXT1, 4,194,304 in 8-8-8-8.
    const int64_t texels = static_cast<int64_t>(side) * side;
    switch (code) {
    case kq_drivergl_formatdxt1:
        return texels / 2;
    case kq_drivergl_formatdxt5:
        return texels;
    case kq_drivergl_format888:
        return texels * 3;
    case kq_drivergl_format8888:
        return texels * 4;
    // The 16-bit formats, swapped or not, take two bytes a texel.
    default:
        return texels * 2;
    }
}

// The three format arguments of glTexImage2D that belong together for one format code.
struct kq_tdriverglformat {
    GLint internal;
    GLenum format, type;
};

// A swapped code gets the same arguments as its plain one, because the difference lies in the
// pixels and not in what OpenGL is told. The compressed codes have no entry here; the upload sends
// them another way.
kq_tdriverglformat kq_drivergl_glformat(int code)
{
    switch (code) {
    case kq_drivergl_format888:
        return {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE};
    case kq_drivergl_format4444:
    case kq_drivergl_format4444swap:
        return {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    case kq_drivergl_format5551:
    case kq_drivergl_format5551swap:
        return {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
    case kq_drivergl_format8888:
        return {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
    default:
        return {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    }
}

void kq_drivergl_addmemory(int64_t bytes)
{
    // Added in 64 bits and held at the 32-bit maximum, so a very large load can't wrap the
    // estimate to a negative number. 2,147,000,000 plus 4,194,304 stays at 2,147,483,647.
    const int64_t total = static_cast<int64_t>(ptr_tdrivergl.videomemory) + bytes;
    ptr_tdrivergl.videomemory = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

// One level of the bound texture from the cache; false when the cache has
// no picture for it (the chain ends there).
bool kq_drivergl_uploadlevel(kq_tmaterial3d *material, int code, int side, int level)
{
    const kq_tdriverrender3dlend &p = kq_drivergl_pipeline();
    void *picture = p.getcachedtexture(material, code, side);
    const void *pixels = picture != nullptr ? p.getpicture(picture) : nullptr;
    // Covers both a missing picture and a picture without pixels. The release is made in either
    // case, so it also receives null.
    if (pixels == nullptr) {
        p.releasepicture(picture);
        return false;
    }
    if (code == kq_drivergl_formatdxt1 || code == kq_drivergl_formatdxt5) {
        if (ptr_tdrivergl.compressedteximage != nullptr)
            ptr_tdrivergl.compressedteximage(GL_TEXTURE_2D, level,
                                             code == kq_drivergl_formatdxt1 ? kq_drivergl_gldxt1 : kq_drivergl_gldxt5,
                                             side, side, 0, p.getsize(picture), pixels);
    } else {
        const kq_tdriverglformat f = kq_drivergl_glformat(code);
        kq_drivergl.glTexImage2D(GL_TEXTURE_2D, level, f.internal, side, side, 0, f.format, f.type, pixels);
    }
    // An estimate worked out from the format code and side, not a size asked of the card.
    kq_drivergl_addmemory(kq_drivergl_levelbytes(code, side));
    // Released only now because the pixels belong to the picture; OpenGL has taken its own copy by
    // the time the upload returns.
    p.releasepicture(picture);
    return true;
}

// Builds a mask with one bit for each type of interest found in the cache. INT_MAX is the answer
// for a type that isn't there.
uint32_t kq_drivergl_storedtypes(kq_tmaterial3d *material)
{
    const kq_tdriverrender3dlend &p = kq_drivergl_pipeline();
    void *quality = p.opencachedtexturequality(material);
    uint32_t stored = 0;
    for (int t : {kq_drivergl_storeddxt1, kq_drivergl_storeddxt5, kq_drivergl_stored4444, kq_drivergl_stored5551})
        if (p.readtexturequality(quality, t) != INT_MAX)
            stored |= 1u << t;
    p.closetexturequality(quality);
    return stored;
}

// Entry i of the table from material i: false when nothing was uploaded.
bool kq_drivergl_uploadmaterial(kq_tmaterial3d *material, kq_tdriverglmaterialhandle *entry, int maxside,
                                int reduction)
{
    const kq_tdriverrender3dlend &p = kq_drivergl_pipeline();
    kq_drivergl.glGenTextures(1, &entry->name);
    // Binds directly, without updating the current material of the driver record. The load has
    // already reset that record, so the next draw binds afresh.
    kq_drivergl.glBindTexture(GL_TEXTURE_2D, entry->name);
    int alpha = 0, cached = 0;
    p.getcachedtextureinfo(material, &alpha, &cached);
    const uint32_t stored = kq_drivergl_storedtypes(material);
    // The shift comes first, then the limits. A cached side of 1024 with reduction 2 gives 256; a
    // side of 4 with reduction 3 shifts to 0 and is raised to 1. With nothing cached the side is 1
    // as well.
    int side = cached > 0 ? cached >> reduction : 0;
    side = side < 1 ? 1 : side > maxside ? maxside : side;
    // Dynamic materials are kept out of compression because their refresh writes plain pixels and
    // has no compressed case.
    const int compressible = p.getcompression(material) != 0 && p.isdynamic(material) == 0 ? 1 : 0;
    entry->side = side;
    // Side and code are kept in the entry: a later refresh must produce the same size and layout.
    entry->code = kq_drivergl_chooseformat(ptr_tdrivergl.capabilities, alpha != 0 ? 1 : 0, compressible, stored);
    // The material has to ask for mipmaps and the global flag must not forbid them.
    const bool mipmap = p.getmipmap(material) != 0 && (p.getflag() & kq_drivergl_flagnomipmap) == 0;
    if (!kq_drivergl_uploadlevel(material, entry->code, side, 0)) {
        // No picture at all: the material draws untextured.
        kq_drivergl.glDeleteTextures(1, &entry->name);
        // Back to zero so that the table doesn't count a deleted name as a live texture.
        entry->name = 0;
        return false;
    }
    // Halves down to a side of 1: from 256 the levels 1 to 8 have sides 128 to 1. The first level
    // missing from the cache ends the chain, but the material keeps the levels already uploaded.
    for (int s = side, level = 1; mipmap && s >= 2; level++) {
        s >>= 1;
        if (!kq_drivergl_uploadlevel(material, entry->code, s, level))
            break;
    }
    // Wrapping is a property of the texture and not of the context, so it is set while this one is
    // still bound.
    kq_drivergl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    kq_drivergl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return true;
}

int kq_drivergl_windowbytes()
{
    return kq_driver_screengetsizex() * kq_driver_screengetsizey() * 12;
}

} // namespace

// Depends on its arguments alone. A format that is already in the cache is preferred to one that
// isn't, and each format also needs its capability bit.
int kq_drivergl_chooseformat(uint32_t capabilities, int alpha, int compressible, uint32_t stored)
{
    auto has = [&](uint32_t cap) { return (capabilities & cap) != 0; };
    auto isstored = [&](int type) { return (stored & (1u << type)) != 0; };
    // With alpha, 4-4-4-4 is tried twice: first if stored, then, after 5-5-5-1, even if not
    // stored. Given both capabilities and no usable DXT5, a mask of 64 (type 6 only) picks
    // 5-5-5-1, while an empty mask picks 4-4-4-4. The fallback, 8-8-8-8, needs no capability.
    if (alpha != 0) {
        if (has(kq_drivergl_capdxt5) && compressible != 0 && isstored(kq_drivergl_storeddxt5))
            return kq_drivergl_formatdxt5;
        if (has(kq_drivergl_caprgba4444) && isstored(kq_drivergl_stored4444))
            return kq_drivergl_format4444;
        if (has(kq_drivergl_caprgba5551) && isstored(kq_drivergl_stored5551))
            return kq_drivergl_format5551;
        if (has(kq_drivergl_caprgba4444))
            return kq_drivergl_format4444;
        return kq_drivergl_format8888;
    }
    // Without alpha only DXT1 depends on the cache. 5-6-5 needs just its capability bit, and 8-8-8
    // is left when the card has neither.
    if (has(kq_drivergl_capdxt1) && compressible != 0 && isstored(kq_drivergl_storeddxt1))
        return kq_drivergl_formatdxt1;
    if (has(kq_drivergl_caprgb565))
        return kq_drivergl_format565;
    return kq_drivergl_format888;
}

void kq_drivergl_render3dloadmaterial(int count, kq_tmaterial3d *array)
{
    // Forgotten even when textures are off, since the uploads below change the binding behind the
    // record's back.
    ptr_tdrivergl.currenttype = -1;
    ptr_tdrivergl.currentmaterial = kq_drivergl_nomaterial;
    if (kq_drivergl_notextures())
        return;
    const kq_tdriverrender3dlend &p = kq_drivergl_pipeline();
    // Remembers whether the keyboard was installed here, so the end removes it only in that case
    // and leaves a caller's installation alone.
    const bool entered = kq_keyboard_isinstalled() == 0;
    if (entered)
        kq_keyboard_install();
    // Stays set for the whole upload and is cleared only after the new count and array are
    // recorded.
    ptr_tdriver.materialbusy = 1;
    // Starts at 0, so a query that fails leaves a limit of 0 and the upload below is skipped.
    GLint card = 0;
    kq_drivergl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &card);
    const int maxside = card < kq_drivergl_maxside ? card : kq_drivergl_maxside;
    if (count > 0 && array != nullptr) {
        // All handles are cleared before the table is prepared, because that step may free the
        // entries they point into. Materials whose upload fails then simply keep a null handle.
        for (int i = 0; i < count; i++)
            if (kq_tmaterial3d *m = p.arraygetmaterial(count, array, i); m != nullptr)
                p.sethandle3d(m, nullptr);
        kq_drivergl_tablefor(array, count);
    }
    kq_tdriverglhandletable *table = count > 0 && array != nullptr ? kq_drivergl_findtable(array) : nullptr;
    if (table != nullptr && maxside > 1) {
        int reduction = kq_field_getnamedkeyint(kq_sys_getfield(), kq_drivergl_keyreduction, 0);
        // A value from the settings outside 0 to 8 is pulled to the nearer end, so the shift is
        // never negative.
        reduction = reduction < 0 ? 0 : reduction > kq_drivergl_reductionmax ? kq_drivergl_reductionmax : reduction;
        int shown = 0;
        for (int i = 0; i < count; i++) {
            // Spreads the steps over the load. With 20 materials a step falls on every second one,
            // ten in all; with 4 materials each gets one step, four in all. The product is 64-bit,
            // so a large count can't overflow it.
            if (shown < kq_drivergl_nbprogress && static_cast<int64_t>(kq_drivergl_nbprogress) * i / count >= shown) {
                kq_sys_launchprogressbar(kq_drivergl_uploading);
                shown++;
            }
            kq_tmaterial3d *m = p.arraygetmaterial(count, array, i);
            // The handle is the entry's own address, so the table must stay where it is as long as
            // the material uses it.
            if (m != nullptr && kq_drivergl_uploadmaterial(m, &table->entries[i], maxside, reduction))
                p.sethandle3d(m, &table->entries[i]);
        }
    }
    // Recorded even when nothing was uploaded, so they describe the last array passed in.
    ptr_tdriver.nbmaterial = count;
    ptr_tdriver.materials = array;
    ptr_tdriver.materialbusy = 0;
    if (entered)
        kq_keyboard_uninstall();
}

void kq_drivergl_render3dunloadmaterial(int count, kq_tmaterial3d *array)
{
    if (kq_drivergl_notextures())
        return;
    const kq_tdriverrender3dlend &p = kq_drivergl_pipeline();
    // What each material's own handle names: never another array's textures.
    for (int i = count - 1; array != nullptr && i >= 0; i--) {
        // Slots without a material, and materials that never got a texture, come out as a null
        // handle and are passed over.
        kq_tmaterial3d *m = p.arraygetmaterial(count, array, i);
        kq_tdriverglmaterialhandle *h = kq_drivergl_handle(m);
        if (h == nullptr)
            continue;
        if (h->name != 0)
            kq_drivergl.glDeleteTextures(1, &h->name);
        // The handle lies inside the table, so this also empties the entry. If the table is kept
        // for a reopening, its next use doesn't delete a stale name.
        h->name = 0;
        p.sethandle3d(m, nullptr);
        // A material without a texture must not stay current, or a later bind could be taken as
        // already done.
        if (ptr_tdrivergl.currentmaterial == m)
            ptr_tdrivergl.currentmaterial = kq_drivergl_nomaterial;
    }
    // Set back to the window's buffers as a whole; nothing is subtracted texture by texture.
    ptr_tdrivergl.videomemory = kq_drivergl_windowbytes();
    // While the context is made again the screen is inactive: the table and
    // the remembered array stay for the reopening upload.
    if (ptr_tdriver.screenactive == 0)
        return;
    // Comes after the loop, which still reads and clears handles inside the table's entries.
    if (kq_tdriverglhandletable *table = array != nullptr ? kq_drivergl_findtable(array) : nullptr)
        kq_drivergl_freetable(table);
    // Forgotten only if it is the array being unloaded; another one loaded since stays recorded.
    if (ptr_tdriver.materials == array) {
        ptr_tdriver.nbmaterial = 0;
        ptr_tdriver.materials = nullptr;
    }
}

// Scales the picture to the texture's side, rearranges the texels into the format chosen at load,
// and replaces level 0. Static materials, materials without a texture and empty pictures are
// ignored.
void kq_drivergl_render3dupdatematerial(kq_tmaterial3d *material, const uint16_t *pixels, int width, int height)
{
    const kq_tdriverrender3dlend &p = kq_drivergl_pipeline();
    if (kq_drivergl_notextures() || material == nullptr || p.isdynamic(material) == 0)
        return;
    kq_tdriverglmaterialhandle *h = kq_drivergl_handle(material);
    if (h == nullptr || h->name == 0 || h->side <= 0 || pixels == nullptr || width <= 0 || height <= 0)
        return;
    const int s = h->side;
    const int texels = s * s;
    // Two bytes a texel, whatever the final format: a side of 256 needs 131,072 bytes. Nothing has
    // been flushed or bound yet, so a failure here leaves the draw state as it was.
    auto *scaled = static_cast<uint16_t *>(kq_scratchbuffer_alloc(texels * 2));
    if (scaled == nullptr)
        return;
    // The waiting faces were meant for the texture bound before.
    kq_drivergl_render3dflushbatch();
    // The upload at the end goes to whichever texture is bound, so this material's must be the
    // one.
    if (material != ptr_tdrivergl.currentmaterial)
        kq_drivergl_bindmaterial(material);
    const int code = h->code;
    // The format also decides how the source is read: as 5-6-5 for the formats without alpha,
    // otherwise as 4-4-4-4 with alpha in the top nibble.
    const bool rgb = code == kq_drivergl_format565 || code == kq_drivergl_format888 || code == kq_drivergl_format565swap;
    if (rgb)
        kq_dsp_bilinearzoom16(pixels, width, height, scaled, s, s);
    else
        kq_dsp_bilinearzoom12(pixels, width, height, scaled, s, s);
    void *wide = nullptr;
    const void *level = scaled;
    switch (code) {
    case kq_drivergl_format565:
        break;
    // The bytes of each texel are exchanged in place; the length is given in bytes, hence twice
    // the texels.
    case kq_drivergl_format565swap:
        kq_dsp_invert16(scaled, scaled, texels * 2);
        break;
    case kq_drivergl_format888:
        wide = kq_scratchbuffer_alloc(texels * 3);
        // If this buffer can't be had, level becomes null and the upload is skipped, leaving the
        // old picture in the texture.
        if (wide != nullptr)
            kq_dsp_flush16to24(scaled, static_cast<uint8_t *>(wide), nullptr, texels);
        level = wide;
        break;
    // For example 0xF123, alpha 15 and colours 1, 2, 3, becomes 0x123F. The cast drops the bits
    // shifted past 16.
    case kq_drivergl_format4444:
        // Alpha from the top nibble to the bottom one.
        for (int i = 0; i < texels; i++)
            scaled[i] = static_cast<uint16_t>(scaled[i] >> 12 | scaled[i] << 4);
        break;
    // The same rotation with its two bytes exchanged: 0xF123 becomes 0x3F12.
    case kq_drivergl_format4444swap:
        for (int i = 0; i < texels; i++)
            scaled[i] = static_cast<uint16_t>(scaled[i] << 12 | scaled[i] >> 4);
        break;
    case kq_drivergl_format8888:
        wide = kq_scratchbuffer_alloc(texels * 4);
        if (auto *out = static_cast<uint8_t *>(wide); out != nullptr)
            for (int i = 0; i < texels; i++, out += 4) {
                // Each nibble is multiplied by 16 and alpha moves to the end: 0xF123 gives the
                // bytes 16, 32, 48, 240.
                const uint16_t t = scaled[i];
                out[0] = static_cast<uint8_t>((t >> 8 & 15) * 16);
                out[1] = static_cast<uint8_t>((t >> 4 & 15) * 16);
                out[2] = static_cast<uint8_t>((t & 15) * 16);
                out[3] = static_cast<uint8_t>((t >> 12 & 15) * 16);
            }
        level = wide;
        break;
    default:
        // Compressed and 5-5-5-1 textures are not refreshed: a dynamic
        // material never gets them from a 4-4-4-4 picture.
        level = nullptr;
        break;
    }
    // Null stands for a failed allocation or a format that isn't refreshed. Side and format are
    // those of the first upload, so the memory estimate needs no change.
    if (level != nullptr) {
        const kq_tdriverglformat f = kq_drivergl_glformat(code);
        kq_drivergl.glTexImage2D(GL_TEXTURE_2D, 0, f.internal, s, s, 0, f.format, f.type, level);
    }
    // Null for the formats converted in place, which took no second buffer.
    kq_scratchbuffer_dealloc(wide);
    kq_scratchbuffer_dealloc(scaled);
}

// On the fixed path the screen is read into memory and goes through the ordinary refresh; on the
// shader path the card copies it straight into the texture.
void kq_drivergl_render3dscreentomaterial(kq_tmaterial3d *material)
{
    const kq_tdriverrender3dlend &p = kq_drivergl_pipeline();
    if (kq_drivergl_notextures() || material == nullptr || p.isdynamic(material) == 0)
        return;
    kq_tdriverglmaterialhandle *h = kq_drivergl_handle(material);
    if (h == nullptr || h->name == 0 || h->side <= 0)
        return;
    const int s = h->side;
    // The waiting faces belong to the picture copied.
    kq_drivergl_render3dflushbatch();
    if (!kq_drivergl_isshaderpath()) {
        auto *picture = static_cast<uint16_t *>(kq_scratchbuffer_alloc(s * s * 2));
        if (picture == nullptr)
            return;
        // Captured at the texture's own side, so the refresh that follows has the same source and
        // target size.
        kq_drivergl_render3dscreencapture(picture, s, s);
        kq_drivergl_render3dupdatematerial(material, picture, s, s);
        kq_scratchbuffer_dealloc(picture);
        return;
    }
    // Made on first use and kept in the driver record, so later copies share one framebuffer
    // object.
    if (ptr_tdrivergl.copyframebuffer == 0)
        kq_drivergl3.glGenFramebuffers(1, &ptr_tdrivergl.copyframebuffer);
    const int w = kq_driver_screengetsizex(), hgt = kq_driver_screengetsizey();
    // Reading is from the window, framebuffer 0, while drawing goes to the copy framebuffer with
    // this material's texture attached as its colour.
    kq_drivergl3.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    kq_drivergl3.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ptr_tdrivergl.copyframebuffer);
    kq_drivergl3.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, h->name, 0);
    // Upside down: the texture's first row is the top of the screen.
    kq_drivergl3.glBlitFramebuffer(0, hgt, w, 0, 0, 0, s, s, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Drawing returns to the window; otherwise the next faces would land in the material's
    // texture.
    kq_drivergl3.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

// The side actually uploaded, after reduction and limits, which may be smaller than the cached
// picture. Zero tells the caller there is no texture to refresh: textures off, a static material
// or no handle.
int kq_drivergl_render3dgettexturesize(kq_tmaterial3d *material)
{
    if (kq_drivergl_notextures() || material == nullptr || kq_drivergl_pipeline().isdynamic(material) == 0)
        return 0;
    const kq_tdriverglmaterialhandle *h = kq_drivergl_handle(material);
    return h != nullptr ? h->side : 0;
}
