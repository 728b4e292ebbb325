// The texture cache: every material picture converted once into the
// variants the renderers ask for, kept in a .txc file per bitmap name and,
// optionally, in a memory table while the program runs.
#include "kq_material3d.h"

#include <cstring>
#include <utility>

#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_version.h"

// Serves a material's picture as a square texture of an asked type and side. A request to
// kq_material3d_getcachedtexture tries the memory table, then the bitmap's .txc file, and
// otherwise converts the picture on the spot. For the file, the quality record decides which
// stored variant stands in for the asked type, and that variant is loaded and converted; a missing
// or broken file is first rewritten whole from the bitmap. Directory, type masks, mipmap switch
// and memory table live in this one global. Setting the directory resets the masks, so masks must
// be set after it.
kq_ttexturecache ptr_ttexturecache;

namespace {

constexpr const char *kq_material3d_source = "kq_material3d";
constexpr int kq_material3d_messagecolor = 0x8000;
constexpr int kq_material3d_intsize = 4;
constexpr int kq_material3d_sevenquality = 7;
constexpr const char kq_material3d_txcextension[] = ".txc";

kq_ttexturecache *const cache = &ptr_ttexturecache;

// Files already reported broken since the directory was set, one report
// each; the oldest name makes room when the ring is full.
constexpr int kq_material3d_nbreported = 16;
// A ring of names: nbreported stops at 16 while nextreported wraps from 15 to 0, so a seventeenth
// name overwrites the first.
char reported[kq_material3d_nbreported][kq_file_namesize];
int nbreported = 0;
int nextreported = 0;

// ---- names ----

bool isseparator(char c) { return c == '/' || c == '\\'; }


// filename must have room for kq_file_namesize characters. It is emptied first, so a false return
// leaves an empty string and not a half-built path. An empty directory is refused before its last
// character is looked at.
bool cachefilename(kq_tbitmap *bitmap, char *filename)
{
    filename[0] = 0;
    const char *dir = cache->directory;
    if (bitmap == nullptr || dir[0] == 0 || !kq_str_issafepath(bitmap->name))
        return false;
    size_t d = std::strlen(dir);
    bool slash = isseparator(dir[d - 1]);
    // The length without the closing zero, which is why a result equal to kq_file_namesize is
    // already too long. Directory "cache" and bitmap "wood" give 5 + 1 + 4 + 4 = 14; with "cache/"
    // the separator is already counted and the sum is again 14.
    size_t n = d + (slash ? 0 : 1) + std::strlen(bitmap->name) + sizeof kq_material3d_txcextension - 1;
    if (n >= kq_file_namesize)
        return false;
    std::strcpy(filename, dir);
    if (!slash)
        std::strcat(filename, "/");
    std::strcat(filename, bitmap->name);
    std::strcat(filename, kq_material3d_txcextension);
    return true;
}

// ---- messages ----

void report(const char *message, const char *filename)
{
    kq_winbox_printcolorconsol(message, kq_material3d_messagecolor);
    if (filename != nullptr)
        kq_winbox_printcolorconsol(filename, kq_material3d_messagecolor);
}

// ---- reading ----

// An open .txc file and its chunks, all closed on every path.
struct kq_ttxcreader {
    // -1 means that no file is open. depth counts the chunks entered and not yet left, and size is
    // the file's length, handed to the chunk search.
    int file = -1;
    int depth = 0;
    int size = 0;
    const char *name;

    explicit kq_ttxcreader(const char *filename) : name(filename)
    {
        // A null name or a size of zero or less opens nothing, so isopen() is the one test a
        // caller needs after construction.
        size = filename != nullptr ? kq_file_getsize(filename) : 0;
        if (size > 0)
            kq_file_open(filename, &file, 1);
    }
    ~kq_ttxcreader()
    {
        // Chunks still open are closed before the file, innermost first. This lets the functions
        // using a reader return from the middle of nested chunks.
        while (depth > 0)
            leave();
        if (file >= 0)
            kq_file_close(file);
    }
    // A copy would close the same handle a second time, so copying is ruled out.
    kq_ttxcreader(const kq_ttxcreader &) = delete;
    kq_ttxcreader &operator=(const kq_ttxcreader &) = delete;

    bool isopen() const { return file >= 0; }
    // The child of the tag from offset, holding at least n payload bytes.
    bool enter(const char *tag, int n, int offset = 0)
    {
        // A failed search opens no chunk, so depth must not be raised for it.
        if (kq_filechunck_openread(file, size, tag, offset) < 0)
            return false;
        depth++;
        // A chunk that is too short is left again at once. False therefore means that the reader
        // stands where it stood before the call.
        if (kq_filechunck_getpayloadsize(file) < n) {
            leave();
            return false;
        }
        return true;
    }
    // Hands back the result of the chunk close, which kq_material3d_loadtxc uses as the offset of
    // its next search.
    int leave()
    {
        depth--;
        return kq_filechunck_close(file);
    }
    // Enters and leaves the child in one go, so the position in the parent chunk is kept for the
    // next call. *value changes only after a full four-byte read; otherwise the caller's default
    // stays.
    bool readint(const char *tag, int *value)
    {
        if (!enter(tag, kq_material3d_intsize))
            return false;
        int v = 0;
        bool ok = kq_filechunck_readint32(file, &v) == kq_material3d_intsize;
        leave();
        if (ok)
            *value = v;
        return ok;
    }
};

// openheader runs the same checks for three callers; this carries the wording each of them
// reports.
struct kq_ttxcmessages {
    const char *notxch;
    const char *novers;
    const char *newer;
    const char *obsolete; // null: an obsolete file is refused silently
};

// TXCH entered and its version read and accepted: the version, else 0.
int openheader(kq_ttxcreader &r, const kq_ttxcmessages &m)
{
    // On success TXCH stays entered, since callers go on reading its children. The reader's
    // destructor closes it.
    if (!r.enter("TXCH", 0)) {
        report(m.notxch, r.name);
        return 0;
    }
    int version = 0;
    if (!r.readint("VERS", &version)) {
        report(m.novers, r.name);
        return 0;
    }
    // generatetxc stamps files with the running program's version, so a higher number means a file
    // written by a later one, whose layout can't be relied on.
    if (version > kq_tolvenar_getversion()) {
        report(m.newer, nullptr);
        return 0;
    }
    if (version < kq_material3d_txcversionseven) {
        if (m.obsolete != nullptr)
            report(m.obsolete, r.name);
        return 0;
    }
    return version;
}

const kq_ttxcmessages qualitymessages = {"kq_material3d_openqualitytxc() error: [TXCH] not found:",
                                         "kq_material3d_openqualitytxc() error: [VERS] not found in [TXCH]:",
                                         "kq_material3d_openqualitytxc() warning: newer version found.", nullptr};
const kq_ttxcmessages infomessages = {"kq_material3d_isalphatxc() error: [TXCH] not found:",
                                      "kq_material3d_isalphatxc() error: [VERS] not found in [TXCH]:",
                                      "kq_material3d_isalphatxc() warning: newer version found.",
                                      "kq_material3d_getinfotxc() error: obsolete version found:"};
const kq_ttxcmessages loadmessages = {
    "kq_material3d_loadtxc() error: [TXCH] not found:", "kq_material3d_loadtxc() error: [VERS] not found in [TXCH]:",
    "kq_material3d_loadtxc() warning: newer version found.", "kq_material3d_loadtxc() error: obsolete version found:"};

// The side a stored variant's bitmap has: the encoded bytes of a side x
// side picture for the block types, else the side itself.
int storedwidth(int type, int side)
{
    int kqtc = type == kq_material3d_texturetypepaletted4 ? kq_kqtc_4bit
               : type == kq_material3d_texturetypes3t1    ? kq_kqtc_dxt1
               : type == kq_material3d_texturetypes3t5    ? kq_kqtc_dxt5
                                                          : -1;
    if (kqtc < 0)
        return side;
    // No picture is needed here: only the sides and the bit depth are filled in for the size
    // calculation. The depth matches the one generate() encodes from, 24 for s3t1 and 32 for the
    // other two.
    kq_tbitmap shape{};
    shape.sizex = side;
    shape.sizey = side;
    shape.bitpixel = type == kq_material3d_texturetypes3t1 ? 24 : 32;
    return kq_bitmap_getkqtcsize(&shape, kqtc);
}

bool hasstoredsize(kq_tbitmap *b, int type, int side)
{
    int width = storedwidth(type, side);
    // encoded() lays its bytes out as a single row, so a width that differs from the side goes
    // with a height of 1. A plain variant must be side x side.
    int height = width != side ? 1 : side;
    return width > 0 && b->sizex == width && b->sizey == height;
}

// ---- generation ----

void tosize(kq_tbitmap *b, int bits, int size)
{
    // Depth comes before size, so the resize works on pixels of the target depth. Each step is
    // skipped when the picture already fits.
    if (b->bitpixel != bits)
        kq_bitmap_convert(b, bits);
    if (b->sizex != size || b->sizey != size)
        kq_bitmap_changesize(b, size, size);
}

// To bits through via, with error diffusion from the picture at via bits.
void dithered(kq_tbitmap *b, int bits, int via, int size)
{
    // A picture already in the asked form is left untouched, so it is not dithered a second time.
    if (b->bitpixel == bits && b->sizex == size && b->sizey == size)
        return;
    tosize(b, via, size);
    // The reference must be copied after the resize and before the conversion: dithering compares
    // the reduced picture with this one pixel for pixel, at the same size.
    kq_tbitmap *second = kq_bitmap_copy(b);
    kq_bitmap_convert(b, bits);
    kq_bitmap_dither(b, second);
    kq_bitmap_free(second);
}

// The kqtc bytes of the picture as an 8-bit (encoded size) x 1 bitmap; the
// copy is freed.
kq_tbitmap *encoded(kq_tbitmap *copy, int bits, int kqtc, int size)
{
    // Takes over copy and frees it whatever happens. A null result means that the encoded size was
    // not positive or the bitmap could not be created.
    tosize(copy, bits, size);
    int n = kq_bitmap_getkqtcsize(copy, kqtc);
    kq_tbitmap *r = n > 0 ? kq_bitmap_create(copy->name, n, 1, 8) : nullptr;
    if (r != nullptr) {
        kq_bitmap_setname(r, copy->name);
        kq_bitmap_converttokqtc(copy, r->picture, kqtc);
        // The palette is taken from the copy after the conversion and before the copy is freed;
        // for this encoding the bytes alone are not the whole picture.
        if (kqtc == kq_kqtc_4bit)
            std::memcpy(r->palette, copy->palette, kq_bitmap_palettesize);
    }
    kq_bitmap_free(copy);
    return r;
}

// Expects two bytes a pixel with no gap between rows, as 12, 15 and 16-bit pictures are handled
// here. Bytes 34 12 become 12 34. The pixel count is computed in 64 bits so that the product of
// the sides cannot overflow an int.
void swapbytes(kq_tbitmap *b)
{
    uint8_t *p = b->picture;
    int64_t n = static_cast<int64_t>(b->sizex) * b->sizey;
    for (int64_t i = 0; i < n; i++, p += 2)
        std::swap(p[0], p[1]);
}

// a, r, g, b becomes r, g, b, a.
void rotatebytes(kq_tbitmap *b)
{
    uint8_t *p = b->picture;
    int64_t n = static_cast<int64_t>(b->sizex) * b->sizey;
    for (int64_t i = 0; i < n; i++, p += 4) {
        uint8_t a = p[0];
        p[0] = p[1];
        p[1] = p[2];
        p[2] = p[3];
        p[3] = a;
    }
}

// Rotates each 16-bit pixel left by one, moving the top bit to the bottom: 0x8001 becomes 0x0003.
// The copy through w avoids reading the byte buffer through a pointer of another type.
void rotatewords(kq_tbitmap *b)
{
    uint8_t *p = b->picture;
    int64_t n = static_cast<int64_t>(b->sizex) * b->sizey;
    for (int64_t i = 0; i < n; i++, p += 2) {
        uint16_t w;
        std::memcpy(&w, p, 2);
        w = static_cast<uint16_t>((w << 1) | (w >> 15));
        std::memcpy(p, &w, 2);
    }
}

// The channels can be reordered as whole bytes only at 32 bits. The picture is therefore dithered
// down to 12 bits, widened, rotated and narrowed again; the dithering is done before that round
// trip.
void to12rgba(kq_tbitmap *b, int size)
{
    dithered(b, 12, 32, size);
    kq_bitmap_convert(b, 32);
    rotatebytes(b);
    kq_bitmap_convert(b, 12);
}

// Works on its own copy, so source stays as it was and the caller owns the result. The result is
// size x size whatever the shape of the source, except for the encoded types, which come back as
// one row of bytes. An unknown type gives null.
kq_tbitmap *generate(kq_tbitmap *source, int type, int size)
{
    kq_tbitmap *b = kq_bitmap_copy(source);
    if (b == nullptr)
        return nullptr;
    // The steps below work on the pixels directly, so the copy is unpacked first.
    kq_bitmap_crunch(b, 0);
    switch (type) {
    case kq_material3d_texturetypepaletted4: b = encoded(b, 32, kq_kqtc_4bit, size); break;
    case kq_material3d_texturetypepaletted8:
        if (b->bitpixel != 8 || b->sizex != size || b->sizey != size) {
            tosize(b, 32, size);
            // With a directory set the result may be kept in a file, and it gets the dithered
            // conversion. Without one no file can hold it, and the fast conversion is used.
            if (cache->directory[0] != 0) {
                kq_tbitmap *second = kq_bitmap_copy(b);
                kq_bitmap_convert(b, 8);
                kq_bitmap_dither(b, second);
                kq_bitmap_free(second);
            } else {
                kq_bitmap_fastconvert8(b);
            }
        }
        break;
    case kq_material3d_texturetypes3t1: b = encoded(b, 24, kq_kqtc_dxt1, size); break;
    case kq_material3d_texturetypes3t5: b = encoded(b, 32, kq_kqtc_dxt5, size); break;
    case kq_material3d_texturetype16bit: dithered(b, 16, 24, size); break;
    case kq_material3d_texturetype12bit: dithered(b, 12, 32, size); break;
    case kq_material3d_texturetype15bit: dithered(b, 15, 32, size); break;
    case kq_material3d_texturetype24bit: tosize(b, 24, size); break;
    case kq_material3d_texturetype32bit: tosize(b, 32, size); break;
    case kq_material3d_texturetype16bitswap:
        // Swapped and rotated forms are reordered only after dithering, because the conversion and
        // dithering calls expect the normal pixel layout.
        dithered(b, 16, 24, size);
        swapbytes(b);
        break;
    case kq_material3d_texturetype12bitrgba: to12rgba(b, size); break;
    case kq_material3d_texturetype12bitswap:
        dithered(b, 12, 32, size);
        swapbytes(b);
        break;
    case kq_material3d_texturetype12bitrgbaswap:
        to12rgba(b, size);
        swapbytes(b);
        break;
    case kq_material3d_texturetype15bitrotate:
        dithered(b, 15, 32, size);
        rotatewords(b);
        break;
    case kq_material3d_texturetype15bitswap:
        dithered(b, 15, 32, size);
        swapbytes(b);
        break;
    case kq_material3d_texturetype15bitrotateswap:
        dithered(b, 15, 32, size);
        rotatewords(b);
        swapbytes(b);
        break;
    case kq_material3d_texturetype32bitrgba:
        tosize(b, 32, size);
        rotatebytes(b);
        break;
    default: kq_bitmap_free(b); return nullptr;
    }
    kq_bitmap_crunch(b, 0);
    return b;
}

// Types 2, 4 and 7 are kept only without alpha, 3, 5, 6 and 8 only with it.
bool iswanted(int type, int alpha)
{
    // A mask of zero switches the type off whatever the alpha. type must be below
    // kq_material3d_nbstoredtype, the range the mask setter accepts.
    if (cache->mask[type] == 0)
        return false;
    switch (type) {
    case 2:
    case 4:
    case 7: return alpha == 0;
    case 3:
    case 5:
    case 6:
    case 8: return alpha != 0;
    default: return true;
    }
}

// ---- memory table ----

kq_tcachedtexture *findentry(const char *name)
{
    int n = kq_xarray_getnbcell(cache->memorylist);
    for (int i = 0; i < n; i++) {
        auto *e = static_cast<kq_tcachedtexture *>(kq_xarray_getcell(cache->memorylist, i, 0));
        if (kq_str_cmpcase(e->name, name) == 0)
            return e;
    }
    return nullptr;
}

// Each type's list holds at most one cell per side, since remember() looks here before adding one.
kq_tcachedtexturecell *findcell(kq_txarray *list, int size)
{
    int n = kq_xarray_getnbcell(list);
    for (int i = 0; i < n; i++) {
        auto *c = static_cast<kq_tcachedtexturecell *>(kq_xarray_getcell(list, i, 0));
        if (c->size == size)
            return c;
    }
    return nullptr;
}

void creatememorylist()
{
    if (cache->memorylist == nullptr)
        cache->memorylist = kq_xarray_newarraydebug(sizeof(kq_tcachedtexture), kq_material3d_source, __LINE__);
}

// Frees from the inside out: the bitmaps, the list of each type, then the table. The pointer is
// reset so that creatememorylist() can start a new table later.
void freememorylist()
{
    int n = kq_xarray_getnbcell(cache->memorylist);
    for (int i = 0; i < n; i++) {
        auto *e = static_cast<kq_tcachedtexture *>(kq_xarray_getcell(cache->memorylist, i, 0));
        for (kq_txarray *list : e->list) {
            int m = kq_xarray_getnbcell(list);
            for (int j = 0; j < m; j++)
                kq_bitmap_free(static_cast<kq_tcachedtexturecell *>(kq_xarray_getcell(list, j, 0))->bitmap);
            kq_xarray_freedebug(list, kq_material3d_source, __LINE__);
        }
    }
    kq_xarray_freedebug(cache->memorylist, kq_material3d_source, __LINE__);
    cache->memorylist = nullptr;
}

// Stores a copy of result, which stays the caller's. alpha and quality are set only when the name
// is new; later calls add sizes and types to the entry.
void remember(kq_tbitmap *bitmap, int alpha, int type, int size, const kq_ttexturequality *q, kq_tbitmap *result)
{
    creatememorylist();
    kq_tcachedtexture *e = findentry(bitmap->name);
    if (e == nullptr) {
        e = static_cast<kq_tcachedtexture *>(
            kq_xarray_insertcellenddebug(cache->memorylist, kq_material3d_source, __LINE__));
        if (e == nullptr)
            return;
        kq_str_copy(e->name, bitmap->name);
        e->alpha = alpha;
        e->size = size;
        for (int32_t &v : e->quality)
            v = kq_material3d_qualityabsent;
        // Without a file record only the type just made counts as present: asking for type 5
        // leaves quality[5] at 0 and the others absent. When there is a record, it replaces all of
        // these values.
        if (type < kq_material3d_nbstoredtype)
            e->quality[type] = 0;
        if (q != nullptr)
            std::memcpy(e->quality, q->value, sizeof e->quality);
    }
    // Holds the largest side remembered so far: 64 followed by 256 gives 256, and a later 128
    // changes nothing.
    if (e->size < size)
        e->size = size;
    if (e->list[type] == nullptr)
        e->list[type] = kq_xarray_newarraydebug(sizeof(kq_tcachedtexturecell), kq_material3d_source, __LINE__);
    if (findcell(e->list[type], size) != nullptr)
        return;
    // The copy is made before the cell exists, so it has to be freed here when no cell can be
    // added.
    kq_tbitmap *copy = kq_bitmap_copy(result);
    auto *c = static_cast<kq_tcachedtexturecell *>(
        kq_xarray_insertcellenddebug(e->list[type], kq_material3d_source, __LINE__));
    if (c == nullptr) {
        kq_bitmap_free(copy);
        return;
    }
    c->size = size;
    c->bitmap = copy;
}

// ---- the stored variant ----

// The variant to load for an asked type: the first the file stores of the
// types tried, else the last one named.
int choosestored(int type, const kq_ttexturequality *q)
{
    // Without a record nothing is known about the file, so the type itself is tried. Types below
    // 16bit have no substitutes and are returned unchanged.
    if (q == nullptr || type < kq_material3d_texturetype16bit)
        return type;
    struct kq_tfallback {
        int tried[4];
        int n;
        int last;
    };
    // Per asked type from 4 on: the types tried, their count, the last resort.
    static constexpr kq_tfallback table[] = {
        {{4, 7, 1}, 3, 4}, // 4
        {{5, 8, 6, 1}, 4, 5}, // 5
        {{6, 8, 5, 1}, 4, 6}, // 6
        {{4, 1}, 2, 7}, // 7
        {{5, 6, 1}, 3, 8}, // 8
        {{4, 7, 1}, 3, 4}, // 9
        {{5, 8, 6, 1}, 4, 5}, // 10
        {{5, 8, 6, 1}, 4, 5}, // 11
        {{5, 8, 6, 1}, 4, 5}, // 12
        {{6, 8, 5, 1}, 4, 6}, // 13
        {{6, 8, 5, 1}, 4, 6}, // 14
        {{6, 8, 5, 1}, 4, 6}, // 15
        {{8, 5, 6, 1}, 4, 8}, // 16
    };
    // The table is indexed by type minus kq_material3d_texturetype16bit, so a new texture type
    // needs its own row. This stops the build when one is left out.
    static_assert(sizeof table / sizeof table[0] == kq_material3d_nbtexturetype - kq_material3d_texturetype16bit);
    const kq_tfallback &f = table[type - kq_material3d_texturetype16bit];
    // The order in tried is the order of preference. For type 9 with 4 and 7 absent but 1 present,
    // the result is 1. If none is present, last comes back although the file doesn't store it;
    // loading then fails and fromfile() deals with that.
    for (int i = 0; i < f.n; i++)
        if (q->value[f.tried[i]] != kq_material3d_qualityabsent)
            return f.tried[i];
    return f.last;
}

// v & (v - 1) clears the lowest set bit: 64 & 63 is 0, while 96 & 95 leaves 64. Zero and negative
// values are refused first.
bool ispoweroftwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Whether the file should hold variant b at size: its quality record
// claims the type, and the writer stores that size.
bool isclaimed(const char *filename, const kq_ttexturequality *q, int b, int size)
{
    if (q == nullptr || b < 0 || b >= kq_material3d_nbstoredtype || q->value[b] == kq_material3d_qualityabsent)
        return false;
    int alpha = 0;
    int full = 0;
    if (kq_material3d_getinfotxc(filename, &alpha, &full) == 0)
        return true; // unreadable: rewriting mends it
    if (cache->nomipmap != 0)
        return size == full;
    // The writer halves the side from the full one down to 1. With a full side of 256, 64 is
    // expected in the file while 96 and 512 are not.
    return ispoweroftwo(size) && size <= full;
}

// Asking also records: the first call for a name returns false and stores it, and later calls
// return true until the ring drops the name or the directory is set again.
bool isreported(const char *filename)
{
    for (int i = 0; i < nbreported; i++)
        if (kq_str_cmpcase(reported[i], filename) == 0)
            return true;
    kq_str_copy(reported[nextreported], filename);
    nextreported = (nextreported + 1) % kq_material3d_nbreported;
    if (nbreported < kq_material3d_nbreported)
        nbreported++;
    return false;
}

// The loaded variant brought to the asked type.
kq_tbitmap *toasked(kq_tmaterial3d *material, kq_tbitmap *loaded, int type, int size)
{
    // Takes over loaded: it is either returned, perhaps converted in place, or freed. Types 0 to 3
    // need no work because choosestored() never replaces them by another.
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 3: return loaded;
    case 7: kq_bitmap_convert(loaded, 24); return loaded;
    case 8: kq_bitmap_convert(loaded, 32); return loaded;
    case 4:
    case 5:
    case 6:
        // Already in the asked form: generating would copy it unchanged.
        if (loaded->bitpixel == (type == 4   ? 16
                                 : type == 5 ? 12
                                             : 15) &&
            loaded->sizex == size && loaded->sizey == size)
            return loaded;
        // Reached when a substitute was loaded, such as the 8-bit type 1 for an asked type 4.
        [[fallthrough]];
    default: {
        // The generator works on a copy, so loaded is still ours and is freed afterwards.
        kq_tbitmap *r = kq_material3d_generatetexture(material, loaded, type, size);
        kq_bitmap_free(loaded);
        return r;
    }
    }
}

// From the cache file, rewriting it when it is missing, unreadable or short
// of a variant its quality record claims; else on the fly.
kq_tbitmap *fromfile(kq_tmaterial3d *material, const char *filename, int type, int b, int size, kq_ttexturequality **q)
{
    // q is both input and output: a rewrite closes the old record and puts the new one, or null,
    // in its place. The caller must close whatever it finds there afterwards.
    kq_tbitmap *loaded = kq_material3d_loadtxc(filename, b, size);
    if (loaded == nullptr) {
        // A variant the file was never meant to hold is no reason to write it again. Asking for
        // side 96 from a file of full side 256 would otherwise rewrite the file on each request.
        bool rewrite = *q == nullptr || isclaimed(filename, *q, b, size);
        if (!rewrite)
            return kq_material3d_generatetexture(material, nullptr, type, size);
        kq_winbox_printconsol("Saving TXC:");
        kq_winbox_printconsol(filename);
        kq_material3d_generatetxc(material->bitmap, filename);
        kq_material3d_closetexturequality(*q);
        *q = kq_material3d_openqualitytxc(filename);
        // The new file may store other types than the old one, so the choice is made again from
        // the new record.
        b = choosestored(type, *q);
        // isclaimed() must come first. If the record could not be reopened, b is the asked type
        // and may lie beyond the mask table; isclaimed() refuses a null record before mask[b] is
        // read.
        bool claimed = isclaimed(filename, *q, b, size) && cache->mask[b] != 0;
        if (claimed)
            loaded = kq_material3d_loadtxc(filename, b, size);
        if (loaded == nullptr) {
            // Only a variant that the fresh file claims and still can't deliver counts as an
            // error, and it interrupts once per remembered file name. The texture is generated in
            // either case.
            if (claimed && !isreported(filename)) {
                kq_winbox_printconsol("Error in TXC:");
                kq_winbox_printconsol(filename);
                kq_sys_interrupt("Error: unknown error in TXC!", kq_material3d_source, __LINE__);
            }
            return kq_material3d_generatetexture(material, nullptr, type, size);
        }
    }
    return toasked(material, loaded, type, size);
}

// The saver's check of its copy is the materials' non-destructive one.
void checkcopy(kq_tbitmap *b) { kq_material3d_checkbitmap(b, 0); }

int generatetxcpicture(kq_tbitmap *bitmap, const char *filename) { return kq_material3d_generatetxc(bitmap, filename); }

// The initializers go by position and must follow the field order of kq_tbitmaptxclend.
const kq_tbitmaptxclend txclend = {kq_material3d_getcachedtexturedirectorymask,
                                   kq_material3d_setcachedtexturedirectorymask,
                                   kq_material3d_setcachedtexturedirectorymipmap,
                                   checkcopy,
                                   generatetxcpicture,
                                   kq_material3d_getinfotxc,
                                   kq_material3d_loadtxc};

} // namespace

// The bitmap module's .txc picture goes through the cache's file.
[[maybe_unused]] const bool kq_material3d_lent = (kq_bitmap_settxclend(&txclend), true);

// ---- state ----


kq_ttexturecache *kq_material3d_gettexturecache() { return cache; }

// Null or an empty name turns the files off, since cachefilename() then refuses. The stored types
// up to 15bit are switched on and the later ones off, undoing earlier mask calls. Textures in the
// memory table stay, as they are found by bitmap name alone.
void kq_material3d_setcachedtexturedirectory(const char *dirname)
{
    kq_str_copy(cache->directory, dirname != nullptr ? dirname : "");
    for (int t = 0; t < kq_material3d_nbstoredtype; t++)
        cache->mask[t] = t <= kq_material3d_texturetype15bit ? 1 : 0;
    nbreported = 0;
    nextreported = 0;
}

char *kq_material3d_getcachedtexturedirectory() { return cache->directory; }

// Takes effect on files when they are next written. Meanwhile a variant switched off is no longer
// read from an existing file: getcachedtexture generates instead.
void kq_material3d_setcachedtexturedirectorymask(int type, int flag)
{
    if (type >= 0 && type < kq_material3d_nbstoredtype)
        cache->mask[type] = flag;
}

int kq_material3d_getcachedtexturedirectorymask(int type)
{
    return type >= 0 && type < kq_material3d_nbstoredtype ? cache->mask[type] : 0;
}

// The field holds the opposite of the flag, so zero in it means that mipmaps are on.
void kq_material3d_setcachedtexturedirectorymipmap(int flag) { cache->nomipmap = flag != 0 ? 0 : 1; }

int kq_material3d_getcachedtexturedirectorymipmap() { return cache->nomipmap == 0 ? 1 : 0; }

// Switching off frees the whole table at once. Switching on creates nothing yet; the table appears
// with its first use.
void kq_material3d_setcachedtexturememory(int flag)
{
    if (flag != 0) {
        cache->memory = 1;
        return;
    }
    cache->memory = 0;
    if (cache->memorylist != nullptr)
        freememorylist();
}

int kq_material3d_iscachedtexturememory() { return cache->memory; }

bool kq_material3d_getcachedtexturefile(kq_tmaterial3d *material, char *filename)
{
    return cachefilename(material != nullptr ? material->bitmap : nullptr, filename);
}

// ---- quality ----

kq_ttexturequality *kq_material3d_openqualitytxc(const char *filename)
{
    // Null means that there is no usable record, which fromfile() takes as a reason to write the
    // file. The caller owns the result and gives it back through
    // kq_material3d_closetexturequality.
    kq_ttxcreader r(filename);
    if (!r.isopen())
        return nullptr;
    int version = openheader(r, qualitymessages);
    if (version == 0)
        return nullptr;
    // Files of version kq_material3d_txcversionseven hold 7 values and later ones
    // kq_material3d_nbstoredtype. Types beyond those in the file are set to absent, so readers of
    // the record need not know the version.
    int n = version > kq_material3d_txcversionseven ? kq_material3d_nbstoredtype : kq_material3d_sevenquality;
    if (!r.enter("QUAL", n * kq_material3d_intsize)) {
        report("kq_material3d_openqualitytxc() error: [VERS] not found in [QUAL]:", filename);
        return nullptr;
    }
    auto *q = static_cast<kq_ttexturequality *>(
        kq_mem_allocdebug(sizeof(kq_ttexturequality), kq_material3d_source, __LINE__));
    for (int i = 0; i < kq_material3d_nbstoredtype; i++) {
        int v = kq_material3d_qualityabsent;
        if (i < n)
            kq_filechunck_readint32(r.file, &v);
        q->value[i] = v;
    }
    return q;
}

kq_ttexturequality *kq_material3d_opencachedtexturequality(kq_tmaterial3d *material)
{
    if (material == nullptr || material->bitmap == nullptr)
        return nullptr;
    if (cache->memory != 0) {
        if (kq_tcachedtexture *e = findentry(material->bitmap->name); e != nullptr) {
            // Callers close the handle, so they get an allocated copy and not a pointer into the
            // table.
            auto *q = static_cast<kq_ttexturequality *>(
                kq_mem_allocdebug(sizeof(kq_ttexturequality), kq_material3d_source, __LINE__));
            std::memcpy(q->value, e->quality, sizeof q->value);
            return q;
        }
    }
    char filename[kq_file_namesize];
    if (!cachefilename(material->bitmap, filename))
        return nullptr;
    return kq_material3d_openqualitytxc(filename);
}

int kq_material3d_readtexturequality(kq_ttexturequality *handle, int index)
{
    if (handle == nullptr || index < 0 || index >= kq_material3d_nbstoredtype)
        return kq_material3d_qualityabsent;
    return handle->value[index];
}

// Null is accepted, so callers can close a record that was never opened.
void kq_material3d_closetexturequality(kq_ttexturequality *handle)
{
    if (handle != nullptr)
        kq_mem_deallocdebug(handle, kq_material3d_source, __LINE__);
}

// ---- information ----

int kq_material3d_getinfotxc(const char *filename, int *alpha, int *size)
{
    int a = 0;
    int s = 0;
    // Both results are cleared before anything can fail and filled only when both values were
    // read. After a failure the caller finds zeros, not its earlier values.
    if (alpha != nullptr)
        *alpha = 0;
    if (size != nullptr)
        *size = 0;
    kq_ttxcreader r(filename);
    if (!r.isopen() || openheader(r, infomessages) == 0)
        return 0;
    // Only the first BTCH is looked at. The writer starts each type at the full side, so its SIZE
    // stands for the full side of the picture.
    if (!r.readint("ALPH", &a) || !r.enter("BTCH", 0))
        return 0;
    if (!r.readint("SIZE", &s)) {
        report("kq_material3d_getsizetxc() error: [SIZE] not found in [BTCH]:", filename);
        return 0;
    }
    if (alpha != nullptr)
        *alpha = a;
    if (size != nullptr)
        *size = s;
    return 1;
}

// The memory entry comes first, then the file, then the bitmap itself, whose width serves as the
// side.
void kq_material3d_getcachedtextureinfo(kq_tmaterial3d *material, int *alpha, int *size)
{
    int a = 0;
    int s = 0;
    if (material != nullptr && material->bitmap != nullptr) {
        kq_tbitmap *bitmap = material->bitmap;
        a = kq_bitmap_isalphapresentfast(bitmap);
        s = bitmap->sizex;
        bool found = false;
        if (cache->memory != 0) {
            creatememorylist();
            if (kq_tcachedtexture *e = findentry(bitmap->name); e != nullptr) {
                a = e->alpha;
                s = e->size;
                found = true;
            }
        }
        char filename[kq_file_namesize];
        if (!found && cachefilename(bitmap, filename) && kq_material3d_getinfotxc(filename, &a, &s) == 0) {
            // The failed call has set a and s to zero, so the bitmap's own values have to be
            // fetched again.
            a = kq_bitmap_isalphapresentfast(bitmap);
            s = bitmap->sizex;
        }
    }
    if (alpha != nullptr)
        *alpha = a;
    if (size != nullptr)
        *size = s;
}

// ---- variants ----

kq_tbitmap *kq_material3d_generatetexture(kq_tmaterial3d *material, kq_tbitmap *bitmap, int type, int size)
{
    // A given bitmap takes precedence over the material's. toasked() uses this to convert a loaded
    // variant instead of the original picture.
    kq_tbitmap *source = bitmap != nullptr ? bitmap : material != nullptr ? material->bitmap : nullptr;
    if (size <= 0 || source == nullptr)
        return nullptr;
    return generate(source, type, size);
}

// Returns -1 when an argument is null or the file can't be opened, else the result of the closing
// save. TXCH receives VERS, ALPH, QUAL and then one BTCH per type and side.
int kq_material3d_generatetxc(kq_tbitmap *bitmap, const char *filename)
{
    if (bitmap == nullptr || filename == nullptr)
        return -1;
    // Measured against the unpacked picture; the caller's stays as it is.
    kq_tbitmap *source = kq_bitmap_copy(bitmap);
    kq_bitmap_crunch(source, 0);
    char temporary[kq_file_namesize];
    int file = -1;
    kq_file_opensave(filename, &file, temporary);
    if (file < 0) {
        kq_bitmap_free(source);
        return -1;
    }
    int alpha = kq_bitmap_isalphapresent(source);
    kq_ttexturequality quality;
    kq_filechunck_openwrite(file, "TXCH");
    kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
    kq_filechunck_writechildint(file, "ALPH", alpha);
    kq_filechunck_openwrite(file, "QUAL");
    // The qualities are known only after the variants are made, but QUAL stands before them in the
    // file. Provisional values hold the place, and this position lets the end of the function
    // overwrite them.
    int qualpos = kq_file_getpos(file);
    for (int t = 0; t < kq_material3d_nbstoredtype; t++) {
        quality.value[t] = iswanted(t, alpha) ? 0 : kq_material3d_qualityabsent;
        kq_filechunck_writeint32(file, quality.value[t]);
    }
    kq_filechunck_close(file);
    int w = source->sizex;
    for (int t = 0; t < kq_material3d_nbstoredtype; t++) {
        if (!iswanted(t, alpha))
            continue;
        // A width of 256 gives 256, 128 and so on down to 1. Each side is generated from the full
        // source, not from the previous step, so losses don't add up.
        for (int s = w; s > 0; s /= 2) {
            kq_tbitmap *v = generate(source, t, s);
            // Quality is measured at full side only. Stored types above 15bit keep the provisional
            // 0, which still marks them as present.
            if (s == w && t <= kq_material3d_texturetype15bit)
                quality.value[t] = v != nullptr ? kq_bitmap_getquality(v, source, kq_material3d_qualityabsent)
                                                : kq_material3d_qualityabsent;
            if (v != nullptr) {
                kq_bitmap_crunch(v, t >= kq_material3d_texturetype24bit ? kq_bitmap_crunchbest : 6);
                kq_filechunck_openwrite(file, "BTCH");
                kq_filechunck_writechildint(file, "TYPE", t);
                kq_filechunck_writechildint(file, "SIZE", s);
                kq_bitmap_savechunck(v, file);
                kq_filechunck_close(file);
                kq_bitmap_free(v);
            }
            if (cache->nomipmap != 0)
                break;
        }
    }
    kq_filechunck_close(file);
    int end = kq_file_getpos(file);
    // The chunks are closed by now, so the values go in with the plain file writer, as many as
    // were reserved. The position then returns to the end before the file is closed.
    kq_file_seek(file, qualpos, 0);
    for (int32_t v : quality.value)
        kq_file_writeint32(file, v);
    kq_file_seek(file, end, 0);
    kq_bitmap_free(source);
    return kq_file_closesave(file, filename, temporary);
}

kq_tbitmap *kq_material3d_loadtxc(const char *filename, int type, int size)
{
    kq_ttxcreader r(filename);
    if (!r.isopen() || openheader(r, loadmessages) == 0)
        return nullptr;
    int alpha = 0;
    // The value itself is not used; a file without ALPH is refused as malformed.
    if (!r.readint("ALPH", &alpha)) {
        report("kq_material3d_loadtxc() error: [ALPH] not found in [TXCH]:", filename);
        return nullptr;
    }
    int offset = 0;
    // Each round searches from the end of the last chunk. The error returns inside may leave
    // chunks open, because the reader closes them.
    while (r.enter("BTCH", 0, offset)) {
        int t = 0;
        int s = 0;
        if (!r.readint("TYPE", &t)) {
            report("kq_material3d_loadtxc() error: [TYPE] not found in [BTCH]:", filename);
            return nullptr;
        }
        if (!r.readint("SIZE", &s)) {
            report("kq_material3d_loadtxc() error: [SIZE] not found in [BTCH]:", filename);
            return nullptr;
        }
        if (t == type && s == size) {
            // Only a test that the picture chunk is there. It is left again because
            // kq_bitmap_loadchunck is to find it from the BTCH level.
            if (!r.enter("BVLD", 0)) {
                report("kq_material3d_loadtxc() error: [BVLD] not found in [BTCH]!", filename);
                return nullptr;
            }
            r.leave();
            kq_tbitmap *b = kq_bitmap_loadchunck(r.file, r.size, 0);
            if (b == nullptr) {
                report("kq_material3d_loadtxc() error: [BVLD] not loaded in [BTCH]!", filename);
                return nullptr;
            }
            kq_bitmap_crunch(b, 0);
            // A variant without its size is not stored: the file gets rewritten.
            if (hasstoredsize(b, t, s)) {
                // A 12-bit picture can come back labelled as 16-bit. Only the label is corrected,
                // not the pixels; without this toasked() would not recognise it as already being
                // in the asked form.
                if (type == kq_material3d_texturetype12bit && b->bitpixel == 16)
                    b->bitpixel = 12;
                return b;
            }
            kq_bitmap_free(b);
        }
        // A chunk of another type or side, or one with a wrongly sized picture, is passed over and
        // the search goes on behind it.
        offset = r.leave();
    }
    return nullptr;
}

// The caller owns the returned bitmap, also on a memory hit, where it gets a copy and the table
// keeps its own.
kq_tbitmap *kq_material3d_getcachedtexture(kq_tmaterial3d *material, int type, int size)
{
    if (material == nullptr || material->bitmap == nullptr)
        return nullptr;
    // Nothing is made of these: no file is read or written for them.
    if (type < 0 || type >= kq_material3d_nbtexturetype || size <= 0)
        return nullptr;
    kq_tbitmap *bitmap = material->bitmap;
    int alpha = kq_bitmap_isalphapresentfast(bitmap);
    if (cache->memory != 0) {
        if (kq_tcachedtexture *e = findentry(bitmap->name); e != nullptr)
            if (kq_tcachedtexturecell *c = findcell(e->list[type], size); c != nullptr)
                return kq_bitmap_copy(c->bitmap);
    }
    char filename[kq_file_namesize];
    bool hasfile = cachefilename(bitmap, filename);
    kq_ttexturequality *q = hasfile ? kq_material3d_openqualitytxc(filename) : nullptr;
    int b = choosestored(type, q);
    kq_tbitmap *result = nullptr;
    // b must be checked against the stored range before it indexes the mask. Without a record a
    // type that is never stored stays itself, so it is generated here and no file gets written for
    // it.
    if (hasfile && b < kq_material3d_nbstoredtype && cache->mask[b] != 0)
        result = fromfile(material, filename, type, b, size, &q);
    else
        result = kq_material3d_generatetexture(material, nullptr, type, size);
    // Textures made on the fly are remembered too, with q null when there is no file record. This
    // must come before the record is closed.
    if (result != nullptr && cache->memory != 0)
        remember(bitmap, alpha, type, size, q, result);
    kq_material3d_closetexturequality(q);
    return result;
}
