// Animated sprites: the frames stay packed, two decoded pictures show them.
// Frames after the first are coded against frame 0 in modes 1 to 3, so the
// reference picture is decoded again before any other frame.
#include "kq_animatedsprite.h"

#include <climits>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_crunch.h"
#include "kq_crunchpicture.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_version.h"
#include "kq_xarray.h"

namespace {

constexpr char kq_animatedsprite_source[] = "kq_animatedsprite";

constexpr char kq_animatedsprite_notfound[] = "kq_animatedsprite_loadchunck() error: [ASPR] not found!";
constexpr char kq_animatedsprite_newer[] = "kq_animatedsprite_loadchunck() warning: newer version found.";
constexpr char kq_animatedsprite_obsolete[] = "kq_animatedsprite_loadchunck() error: obsolete file found!";
constexpr char kq_animatedsprite_damaged[] = "kq_animatedsprite_loadchunck() error: damaged sprite.";

// Writer versions at which the chunk changed.
constexpr int kq_animatedsprite_versionobsolete = 0x2061; // up to here refused
// NAME has three stored forms, told apart by this limit and the next constant: up to 0x2150 a
// plain string, at exactly 0x2151 the older packing, above that the current one. readname tests
// them in that order.
constexpr int kq_animatedsprite_versionfixedname = 0x2150; // up to here NAME is 512 bytes
constexpr int kq_animatedsprite_versionnamev21 = 0x2151;   // NAME in the older packed form
constexpr int kq_animatedsprite_versiondepthmode = 0x2152; // up to here the mode follows frame 0's depth

constexpr int kq_animatedsprite_freqdefault = 1000;
constexpr int kq_animatedsprite_cellsize = static_cast<int>(sizeof(kq_tbitmap *));
// Alpha of 7 or less counts as fully transparent in cleartransparent; 8 is the first value kept.
constexpr int kq_animatedsprite_alphacut = 7;
// The crunch type 7 prefix: kqtc type, unpacked length, then level 6.
constexpr int kq_animatedsprite_tcprefix = 8;
constexpr int kq_animatedsprite_tclevel = kq_crunch_typemultiple;
// A frame stream spends a code byte at least per 8 x 8 block: a stored
// frame of more pixels than 64 per byte its packed size can unpack to
// cannot be genuine, and is refused before its pictures are allocated.
constexpr int64_t kq_animatedsprite_pixelsperbyte = 64;

using kq_tspritepacker = void (*)(const uint16_t *, const uint16_t *, uint8_t *, int, int, int *, int);

// Two fields decide how a mode is handled: a non-null pack marks the modes coded against a
// reference, a non-zero selector marks the wavelet ones, and mode 0 has neither. A new row has to
// keep the two exclusive, since decodeframe and insertbitmap test pack first.
struct kq_tspritemode {
    int depth;    // bits of the packed frames, 0: as inserted
    int crunch;   // crunch type of the frames
    int selector; // crunch-tc selector, 0 for none
    kq_tspritepacker pack;
};
// Indexed directly by the mode value, so the rows must stay in the order of
// kq_tanimatedspritemode. Mode 2, for example, reads the third row: 15 bits and kq_crunch_pack11.
constexpr kq_tspritemode kq_animatedsprite_modes[kq_animatedsprite_nbmode] = {
    {0, kq_bitmap_crunchraw, 0, nullptr},
    {16, kq_crunch_typevideolzsshuffman, 0, kq_crunch_pack9},
    {15, kq_crunch_typevideoalphabinlzsshuffman, 0, kq_crunch_pack11},
    {12, kq_crunch_typevideoalphaproglzsshuffman, 0, kq_crunch_pack13},
    {0, kq_bitmap_crunchkqtc, 10, nullptr},
    {0, kq_bitmap_crunchkqtc, 11, nullptr},
};

// Loaders before the CRUN child: the mode by frame 0's depth.
struct kq_tspritedepthmode {
    int bits;
    int mode;
};
// A depth without a row here, such as 8, leaves the mode that was read from CRUN as it is.
constexpr kq_tspritedepthmode kq_animatedsprite_depthmodes[] = {
    {12, kq_animatedsprite_mode4444}, {15, kq_animatedsprite_mode1555}, {16, kq_animatedsprite_mode565},
    {24, kq_animatedsprite_modetc10},  {32, kq_animatedsprite_modetc11}};

bool validmode(int mode)
{
    return mode >= kq_animatedsprite_moderaw && mode < kq_animatedsprite_nbmode;
}

// A crunch value outside the table reads as mode 0, so the index stays in bounds whatever the
// record holds.
const kq_tspritemode &modeof(const kq_tanimatedsprite *s)
{
    return kq_animatedsprite_modes[validmode(s->crunch) ? s->crunch : kq_animatedsprite_moderaw];
}

bool isvideomode(const kq_tspritemode &m)
{
    return m.pack != nullptr;
}

int nbframe(const kq_tanimatedsprite *s)
{
    return kq_xarray_getnbcell(s->bitmaparray);
}

kq_tbitmap *frameat(const kq_tanimatedsprite *s, int index)
{
    return static_cast<kq_tbitmap *>(kq_xarray_getcellvoid(s->bitmaparray, index, 0));
}

// The non-negative remainder: -1 is the last frame.
int wrapindex(int64_t index, int n)
{
    // The C++ remainder takes the sign of the dividend, hence the correction: with n = 5, -1 gives
    // -1 and then 4, -5 gives 0, and 7 gives 2. The count n must not be 0; setcurrentindex and
    // manage return early on an empty sprite for that reason.
    int64_t r = index % n;
    return static_cast<int>(r < 0 ? r + n : r);
}

int32_t readle(const uint8_t *p)
{
    // Built byte by byte, so neither the alignment of p nor the byte order of the host matters.
    // The casts to unsigned come before the shifts because a high byte of 128 or more shifted by
    // 24 would not fit a signed int.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

bool samesize(const kq_tbitmap *a, const kq_tbitmap *b)
{
    return a->sizex == b->sizex && a->sizey == b->sizey;
}

// A raw picture of the codec's depth that holds its whole frame.
bool holdsframe(const kq_tbitmap *b, int depth)
{
    // The null test has to stay first, and the size test last: it is what lets the callers hand
    // the picture to a codec that works on sizex * sizey pixels without passing a buffer length
    // for the reference.
    return b != nullptr && b->crunch == kq_bitmap_crunchraw && b->bitpixel == depth && b->picture != nullptr &&
           b->size >= kq_bitmap_calculatepixelsize(b->sizex, b->sizey, depth);
}

void clearpicture(kq_tbitmap *b)
{
    if (b->picture != nullptr && b->size > 0)
        std::memset(b->picture, 0, static_cast<size_t>(b->size));
}

// A frame of modes 1 to 3 into target against reference (null: zeros),
// bounded by the frame's stored size; a frame that does not fit leaves zeros.
void decodevideo(const kq_tspritemode &m, const kq_tbitmap *frame, kq_tbitmap *target, const kq_tbitmap *reference)
{
    if (target == nullptr)
        return;
    // The stored frame must agree with the mode in crunch type and depth and with the target in
    // size. The target is checked before the reference, whose size is then compared with it. A
    // failed test ends in a cleared target, so the picture never keeps the previous frame.
    bool ok = frame != nullptr && frame->crunch == m.crunch && frame->bitpixel == m.depth &&
              frame->picture != nullptr && frame->size > 0 && samesize(frame, target) && holdsframe(target, m.depth) &&
              (reference == nullptr || (holdsframe(reference, m.depth) && samesize(reference, target)));
    if (ok) {
        // Local copies of the pointers are passed by address, so the unpacker can move them while
        // frame->picture and target->picture keep their values.
        uint8_t *src = frame->picture;
        auto *dst = reinterpret_cast<uint16_t *>(target->picture);
        const uint16_t *ref = reference != nullptr ? reinterpret_cast<const uint16_t *>(reference->picture) : nullptr;
        // The end of the stored bytes bounds the input and the byte count bounds the output.
        // Depths 12, 15 and 16 all take two bytes per pixel, so a 64 x 32 target allows 4096
        // bytes. A result of 0 means success.
        ok = kq_crunch_unpackwrappedbounded(&src, frame->picture + frame->size, ref, &dst, target->sizex,
                                            target->sizey, target->sizex * target->sizey * 2, m.crunch) == 0;
    }
    if (!ok)
        clearpicture(target);
}

// A crunch type 7 frame of wavelet data into target: the level-6 stream
// unpacked into a scratch buffer, the wavelet decoded from as many bytes.
void decodetc(const kq_tbitmap *frame, kq_tbitmap *target)
{
    if (target == nullptr)
        return;
    // The size test guarantees the eight prefix bytes that readle takes below: the type at offset
    // 0 and the length at offset 4.
    bool ok = frame != nullptr && frame->crunch == kq_bitmap_crunchkqtc && frame->picture != nullptr &&
              frame->size >= kq_animatedsprite_tcprefix && samesize(frame, target) &&
              target->crunch == kq_bitmap_crunchraw && target->picture != nullptr;
    int type = 0, length = 0;
    if (ok) {
        type = readle(frame->picture);
        length = readle(frame->picture + 4);
        // The length comes from the stored data, so it is held to two limits before memory is
        // requested: the wavelet size possible for this target and type, and the most that the
        // bytes after the prefix can unpack to.
        ok = (type == kq_kqtc_wavelet || type == kq_kqtc_waveletalpha) && length >= 0 &&
             length <= kq_bitmap_getwaveletsize(target, type) &&
             length <= kq_crunch_getmaxunpacked(frame->size - kq_animatedsprite_tcprefix, kq_animatedsprite_tclevel);
    }
    uint8_t *data = nullptr;
    if (ok) {
        // A length of 0 still requests one byte, so that a null result can be read as a failed
        // allocation.
        data = static_cast<uint8_t *>(kq_scratchbuffer_alloc(length > 0 ? length : 1));
        uint8_t *src = frame->picture + kq_animatedsprite_tcprefix;
        uint8_t *dst = data;
        ok = data != nullptr && kq_crunch_unpackbounded(&src, frame->picture + frame->size, &dst, length,
                                                        kq_animatedsprite_tclevel) == 0;
    }
    // The target is written only after the whole stream has unpacked; a stream that breaks off
    // gives an empty picture instead of a partial one.
    if (ok)
        kq_bitmap_convertfromwavelet(target, data, length, type);
    else
        clearpicture(target);
    kq_scratchbuffer_dealloc(data);
}

// Frame index into its picture: frame 0 of modes 1 to 3 into the reference,
// any other frame into the decode picture; mode 0 shows the frames themselves.
void decodeframe(kq_tanimatedsprite *s, int index)
{
    const kq_tspritemode &m = modeof(s);
    if (isvideomode(m)) {
        // Frame 0 has no reference and decodes against zeros. The other frames read firstbitmap,
        // so frame 0 must have been decoded there before this is called for them; prepare sees to
        // that.
        if (index == 0)
            decodevideo(m, frameat(s, 0), s->firstbitmap, nullptr);
        else
            decodevideo(m, frameat(s, index), s->decodebitmap, s->firstbitmap);
    } else if (m.selector != 0) {
        decodetc(frameat(s, index), s->decodebitmap);
    }
}

// setcurrentindex without the unchanged-index shortcut.
void prepare(kq_tanimatedsprite *s, int index)
{
    // Both indices are set together, so the next manage finds nothing left to decode unless it
    // moves to another frame.
    s->currentindex = index;
    s->shownindex = index;
    const kq_tspritemode &m = modeof(s);
    if (isvideomode(m))
        decodeframe(s, 0);
    // In modes 1 to 3 the step above has already decoded index 0, so it is skipped here. The
    // wavelet modes have no such step and need index 0 decoded as well. In mode 0 decodeframe does
    // nothing.
    if (index != 0 || m.selector != 0)
        decodeframe(s, index);
}

// An explicit mode from 1 to 5 is taken as given. Otherwise the bitmap decides: a side that is not
// a multiple of 8 leads to the wavelet modes, so 100 x 64 gets mode 5 with alpha and mode 4
// without. The remaining sizes go by depth.
int choosemode(const kq_tanimatedsprite *s, kq_tbitmap *b, int mode)
{
    if (mode > kq_animatedsprite_moderaw && mode < kq_animatedsprite_nbmode)
        return mode;
    if (b->sizex % 8 != 0 || b->sizey % 8 != 0)
        return kq_bitmap_isalphapresent(b) ? kq_animatedsprite_modetc11 : kq_animatedsprite_modetc10;
    switch (b->bitpixel) {
    case 8:
        // An 8-bit picture with alpha goes on to the 32-bit case, where binary alpha selects mode
        // 2 and graded alpha mode 3.
        if (!kq_bitmap_isalphapresent(b))
            return kq_animatedsprite_mode565;
        [[fallthrough]];
    case 32: return kq_bitmap_isalphabinary(b) ? kq_animatedsprite_mode1555 : kq_animatedsprite_mode4444;
    case 16:
    case 24: return kq_animatedsprite_mode565;
    // Other depths keep the mode already in the record, which is 0 for a new sprite.
    default: return validmode(s->crunch) ? s->crunch : kq_animatedsprite_moderaw;
    }
}

// The old pair is released first, so a sprite owns one pair at a time. Both pictures share the
// size and depth of frame 0, which decodevideo requires of target and reference.
void createpictures(kq_tanimatedsprite *s, const kq_tbitmap *b, int depth)
{
    kq_bitmap_free(s->firstbitmap);
    kq_bitmap_free(s->decodebitmap);
    s->firstbitmap = kq_bitmap_create("firstanimatedsprite", b->sizex, b->sizey, depth);
    s->decodebitmap = kq_bitmap_create("animatedsprite", b->sizex, b->sizey, depth);
}

// Transparent pixels lose their hidden colour: alpha 5 with red 200 becomes four zeros, while
// alpha 8 with the same red is left alone. Pixels that are already zero are not written again.
void cleartransparent(kq_tbitmap *b)
{
    for (int y = 0; y < b->sizey; y++)
        for (int x = 0; x < b->sizex; x++) {
            int a = 0, r = 0, g = 0, bl = 0;
            kq_bitmap_getpixel(b, x, y, &a, &r, &g, &bl);
            if (a <= kq_animatedsprite_alphacut && (a | r | g | bl) != 0)
                kq_bitmap_setpixel(b, x, y, 0, 0, 0, 0);
        }
}

// Dithered to the codec's depth and coded against the decode picture: all
// zeros for the first frame, frame 0 decoded for the later ones.
void packframe(kq_tanimatedsprite *s, kq_tbitmap *b, const kq_tspritemode &m, bool later, int tolerance)
{
    // The copy is taken before the conversion because the dithering needs the original colours
    // next to the reduced picture.
    kq_tbitmap *copy = kq_bitmap_copy(b);
    kq_bitmap_convert(b, m.depth);
    kq_bitmap_dither(b, copy);
    kq_bitmap_free(copy);
    // The product is formed in 64 bits and limited before it is narrowed, so that the byte count 2
    // * pixels fits an int. On this early return the bitmap stays uncompressed; decodevideo then
    // sees a crunch type other than the mode's and clears the target.
    const int64_t pixels = static_cast<int64_t>(b->sizex) * b->sizey;
    if (!holdsframe(b, m.depth) || pixels > (INT32_MAX - kq_crunch_getsize(0)) / 4)
        return;
    int n = static_cast<int>(2 * pixels);
    // The reference is frame 0 as it decodes from its packed form, not as it was inserted, because
    // that is the picture decodeframe will have when it unpacks the later frames.
    if (later)
        decodevideo(m, frameat(s, 0), s->decodebitmap, nullptr);
    // A decode picture changed by its user is not a reference: zeros then.
    bool usable = holdsframe(s->decodebitmap, m.depth) && samesize(s->decodebitmap, b);
    // The buffer of zeros is allocated only when the decode picture cannot serve; otherwise the
    // pointer stays null and the picture itself is the reference.
    uint16_t *zeros = usable ? nullptr
                             : static_cast<uint16_t *>(kq_mem_clearallocdebug(n, kq_animatedsprite_source, __LINE__));
    const uint16_t *reference = usable ? reinterpret_cast<const uint16_t *>(s->decodebitmap->picture) : zeros;
    auto *out = static_cast<uint8_t *>(
        kq_mem_allocdebug(static_cast<unsigned>(kq_crunch_getsize(n)), kq_animatedsprite_source, __LINE__));
    // On entry n is the raw byte count, 8192 for a 64 x 64 frame; afterwards it is used as the
    // packed size. Frame 0 is packed with tolerance 0 because the later frames are coded against
    // it and would inherit its errors.
    m.pack(reinterpret_cast<const uint16_t *>(b->picture), reference, out, b->sizex, b->sizey, &n,
           later ? tolerance : 0);
    kq_mem_deallocdebug(zeros, kq_animatedsprite_source, __LINE__);
    // The output buffer was sized for the worst case and is cut to the packed length here. At
    // least one byte is requested, so the size passed is never 0.
    out = static_cast<uint8_t *>(
        kq_mem_reallocdebug(out, static_cast<unsigned>(n > 0 ? n : 1), kq_animatedsprite_source, __LINE__));
    // The raw picture can go only now, since the packer read from it. The bitmap then owns the
    // packed buffer, and picture, size and crunch have to change together because decodevideo
    // relies on all three.
    kq_mem_deallocdebug(b->picture, kq_animatedsprite_source, __LINE__);
    b->picture = out;
    b->size = n;
    b->crunch = m.crunch;
}

kq_tanimatedsprite *newrecord()
{
    // Cleared memory gives mode 0, index 0, a reference count of 0 and null pictures. The freq is
    // 0 too: kq_animatedsprite_new sets its default, and loading reads it from FREQ.
    auto *s = static_cast<kq_tanimatedsprite *>(
        kq_mem_clearallocdebug(sizeof(kq_tanimatedsprite), kq_animatedsprite_source, __LINE__));
    s->bitmaparray = kq_xarray_newarraydebug(kq_animatedsprite_cellsize, kq_animatedsprite_source, __LINE__);
    return s;
}

// The array holds pointers, so the frames are freed one by one before it. The parent callback is
// not run here: kq_animatedsprite_free does that first, and a sprite refused while loading has no
// parent yet.
void destroy(kq_tanimatedsprite *s)
{
    for (int i = 0; i < nbframe(s); i++)
        kq_bitmap_free(frameat(s, i));
    kq_bitmap_free(s->firstbitmap);
    kq_bitmap_free(s->decodebitmap);
    kq_xarray_freedebug(s->bitmaparray, kq_animatedsprite_source, __LINE__);
    kq_mem_deallocdebug(s, kq_animatedsprite_source, __LINE__);
}

// ---- reading ----

void readname(int file, int size, int version, char *name)
{
    // A chunk without NAME is accepted and leaves the name as the cleared record has it, empty.
    if (kq_filechunck_openread(file, size, "NAME", 0) < 0)
        return;
    if (version <= kq_animatedsprite_versionfixedname)
        kq_filechunck_readstring(file, name);
    else if (version == kq_animatedsprite_versionnamev21)
        kq_filechunck_readpackedstringv21(file, name);
    else
        kq_filechunck_readpackedstring(file, name);
    // The last of the 512 bytes is forced to 0, so the name is terminated whichever form was read.
    name[kq_animatedsprite_namesize - 1] = 0;
    kq_filechunck_close(file);
}

// A frame whose stored bytes can stand for its picture, of frame 0's kind.
bool framefits(const kq_tbitmap *frame, const kq_tbitmap *first)
{
    // For frame 0 both arguments are the same picture, so only the null test and the size test
    // below can refuse it. Null is tested first, which also covers a frame 0 that failed to load.
    if (frame == nullptr || !samesize(frame, first) || frame->bitpixel != first->bitpixel ||
        frame->crunch != first->crunch)
        return false;
    if (frame->crunch < kq_bitmap_crunchkqtc)
        return true;
    // If the packed size can unpack to at most 100 bytes, up to 6400 pixels are accepted: 80 x 80
    // passes and 88 x 80 does not. The products are 64-bit, so large dimensions do not wrap.
    int64_t pixels = static_cast<int64_t>(frame->sizex) * frame->sizey;
    return pixels <= kq_animatedsprite_pixelsperbyte * kq_crunch_getmaxunpacked(frame->size, kq_crunch_typemultiple);
}

// BITM: the count, then one BVLD per frame. False when a frame is missing
// or does not match frame 0, or the count is more than the chunk holds.
bool readframes(int file, int size, kq_tanimatedsprite *s)
{
    // A missing BITM counts as a sprite without frames, not as damage.
    if (kq_filechunck_openread(file, size, "BITM", 0) < 0)
        return true;
    int count = 0;
    kq_filechunck_readint(file, &count);
    // The four bytes of the count come off the payload, and every frame needs at least a chunk
    // header. With 80 bytes left and a header of 8, a count above 10 is refused before the array
    // grows.
    int room = kq_filechunck_getpayloadsize(file) - 4;
    bool ok = count >= 0 && room >= 0 && count <= room / kq_filechunck_headersize;
    if (ok && count > 0)
        ok = kq_xarray_insertblockdebug(s->bitmaparray, 0, count, kq_animatedsprite_source, __LINE__) != nullptr;
    int offset = 4;
    for (int i = 0; ok && i < count; i++) {
        // The chunk is opened and closed once just to learn where the next one starts;
        // kq_bitmap_loadchunck then opens it again at the same offset. Offsets start at 4, behind
        // the count.
        if (kq_filechunck_openread(file, size, "BVLD", offset) < 0) {
            ok = false;
            break;
        }
        int next = kq_filechunck_close(file);
        kq_tbitmap *frame = kq_bitmap_loadchunck(file, size, offset);
        // Stored before it is tested, so that destroy frees a refused frame with the others.
        kq_xarray_setcellvoid(s->bitmaparray, i, 0, frame);
        ok = framefits(frame, frameat(s, 0));
        offset = next;
    }
    kq_filechunck_close(file);
    return ok;
}

} // namespace

kq_tanimatedsprite *kq_animatedsprite_new()
{
    kq_tanimatedsprite *s = newrecord();
    s->freq = kq_animatedsprite_freqdefault;
    return s;
}

int kq_animatedsprite_free(kq_tanimatedsprite *sprite)
{
    if (sprite == nullptr)
        return 0;
    // The count runs one below the number of holders: a new sprite has 0. After one addref the
    // first free returns 0 and keeps the sprite, and the second returns -1 and destroys it.
    int left = kq_parentclass_release(sprite);
    if (left >= 0)
        return left;
    // The parent is told while the sprite is still whole, so its callback can read it.
    kq_parentclass_notify(sprite);
    destroy(sprite);
    return left;
}

kq_tanimatedsprite *kq_animatedsprite_copy(kq_tanimatedsprite *sprite)
{
    if (sprite == nullptr)
        return nullptr;
    auto *c = static_cast<kq_tanimatedsprite *>(
        kq_mem_allocdebug(sizeof(kq_tanimatedsprite), kq_animatedsprite_source, __LINE__));
    *c = *sprite;
    // The assignment above copied every field, pointers included. Parent, count, array and both
    // pictures are replaced below; otherwise the two sprites would share them and free them twice.
    // Name, mode, flags, index and counter carry over.
    c->parentvalue = nullptr;
    c->parentcallback = nullptr;
    c->ref = 0;
    c->bitmaparray = kq_xarray_newarraydebug(kq_animatedsprite_cellsize, kq_animatedsprite_source, __LINE__);
    int n = nbframe(sprite);
    if (n > 0)
        kq_xarray_insertblockdebug(c->bitmaparray, 0, n, kq_animatedsprite_source, __LINE__);
    for (int i = 0; i < n; i++)
        kq_xarray_setcellvoid(c->bitmaparray, i, 0, kq_bitmap_copy(frameat(sprite, i)));
    // The decoded pictures are copied along with the indices, so the copy shows the same frame
    // without decoding.
    c->firstbitmap = kq_bitmap_copy(sprite->firstbitmap);
    c->decodebitmap = kq_bitmap_copy(sprite->decodebitmap);
    return c;
}

kq_tanimatedsprite *kq_animatedsprite_addref(kq_tanimatedsprite *sprite)
{
    return kq_parentclass_addref(sprite);
}

int kq_animatedsprite_getref(kq_tanimatedsprite *sprite)
{
    return kq_parentclass_getref(sprite);
}

int kq_animatedsprite_getfreq(kq_tanimatedsprite *sprite)
{
    return sprite != nullptr ? sprite->freq : 0;
}

int kq_animatedsprite_getcurrentcounter(kq_tanimatedsprite *sprite)
{
    return sprite != nullptr ? sprite->currentcounter : 0;
}

int kq_animatedsprite_getcurrentindex(kq_tanimatedsprite *sprite)
{
    return sprite != nullptr ? sprite->currentindex : 0;
}

void *kq_animatedsprite_getparentclass(kq_tanimatedsprite *sprite)
{
    return kq_parentclass_getparentclass(sprite);
}

int kq_animatedsprite_isinverseanim(kq_tanimatedsprite *sprite)
{
    return sprite != nullptr && (sprite->flag & kq_animatedsprite_flaginverse) != 0 ? 1 : 0;
}

int kq_animatedsprite_islooped(kq_tanimatedsprite *sprite)
{
    return sprite != nullptr && (sprite->flag & kq_animatedsprite_flaglooped) != 0 ? 1 : 0;
}

kq_tanimatedsprite *kq_animatedsprite_setfreq(kq_tanimatedsprite *sprite, int freq)
{
    // Stored unchanged, even 0 or negative; manage applies the minimum of 1 when it divides.
    if (sprite != nullptr)
        sprite->freq = freq;
    return sprite;
}

kq_tanimatedsprite *kq_animatedsprite_setcurrentcounter(kq_tanimatedsprite *sprite, int counter)
{
    // A value beyond freq makes the next manage skip frames, and a negative one delays the next
    // step by that much longer.
    if (sprite != nullptr)
        sprite->currentcounter = counter;
    return sprite;
}

kq_tanimatedsprite *kq_animatedsprite_setinverseanim(kq_tanimatedsprite *sprite, int inverse)
{
    if (sprite != nullptr)
        sprite->flag = inverse != 0 ? sprite->flag | kq_animatedsprite_flaginverse
                                    : sprite->flag & ~kq_animatedsprite_flaginverse;
    return sprite;
}

kq_tanimatedsprite *kq_animatedsprite_setparentclass(kq_tanimatedsprite *sprite, void *value,
                                                     kq_tparentcallback callback)
{
    return kq_parentclass_setparentclass(sprite, value, callback);
}

char *kq_animatedsprite_getname(kq_tanimatedsprite *sprite)
{
    // The sprite's own buffer and not a copy, so writing through it renames the sprite.
    return sprite != nullptr ? sprite->name : nullptr;
}

void kq_animatedsprite_setname(kq_tanimatedsprite *sprite, const char *name)
{
    if (sprite != nullptr)
        kq_str_copy(sprite->name, name);
}

int kq_animatedsprite_getnbbitmap(kq_tanimatedsprite *sprite)
{
    return sprite != nullptr ? nbframe(sprite) : 0;
}

kq_tbitmap *kq_animatedsprite_getcurrentbitmap(kq_tanimatedsprite *sprite)
{
    if (sprite == nullptr)
        return nullptr;
    const kq_tspritemode &m = modeof(sprite);
    // In mode 0 the caller receives the stored frame itself. In the other modes the pointer can
    // stay the same from frame to frame while the content changes, so a caller that wants to keep
    // a frame has to copy it.
    if (m.crunch == kq_bitmap_crunchraw)
        return frameat(sprite, sprite->currentindex);
    if (isvideomode(m) && sprite->currentindex == 0)
        return sprite->firstbitmap;
    return sprite->decodebitmap;
}

int kq_animatedsprite_insertbitmap(kq_tanimatedsprite *sprite, kq_tbitmap *bitmap, int mode, int tolerance)
{
    if (sprite == nullptr || bitmap == nullptr)
        return -1;
    // Taken before the insertion, so 0 identifies the first frame in all the tests below.
    const int n = nbframe(sprite);
    if (n > 0) {
        const kq_tbitmap *first = frameat(sprite, 0);
        kq_bitmap_changesize(bitmap, first->sizex, first->sizey);
        kq_bitmap_convert(bitmap, first->bitpixel);
    } else {
        // The mode must be stored before modeof reads it, and it stays fixed for the frames that
        // follow.
        sprite->crunch = choosemode(sprite, bitmap, mode);
    }
    const kq_tspritemode &m = modeof(sprite);
    // A table depth of 0 means the pictures take the bitmap's own depth.
    if (n == 0)
        createpictures(sprite, bitmap, m.depth != 0 ? m.depth : bitmap->bitpixel);
    if (sprite->crunch != kq_animatedsprite_moderaw)
        cleartransparent(bitmap);
    // The packers read plain pixels, so a bitmap that arrives crunched is unpacked first.
    kq_bitmap_crunch(bitmap, kq_bitmap_crunchraw);
    if (isvideomode(m)) {
        packframe(sprite, bitmap, m, n > 0, tolerance);
    } else if (m.selector != 0) {
        // The selector is set by a call of its own and must be in place before the crunch that
        // uses it.
        kq_bitmap_setcrunchtc(m.selector);
        kq_bitmap_crunch(bitmap, kq_bitmap_crunchkqtc);
    }
    auto *cell = static_cast<kq_tbitmap **>(
        kq_xarray_insertcellenddebug(sprite->bitmaparray, kq_animatedsprite_source, __LINE__));
    *cell = bitmap;
    // This has to follow the insertion, because prepare fetches frame 0 from the array.
    if (n == 0)
        prepare(sprite, 0);
    return n + 1;
}

void kq_animatedsprite_setcurrentindex(kq_tanimatedsprite *sprite, int index)
{
    if (sprite == nullptr || nbframe(sprite) == 0)
        return;
    index = wrapindex(index, nbframe(sprite));
    // Cleared before the shortcut, so the looped bit goes even when the index does not change.
    sprite->flag &= ~kq_animatedsprite_flaglooped;
    if (index == sprite->currentindex)
        return;
    prepare(sprite, index);
}

void kq_animatedsprite_initiate(kq_tanimatedsprite *sprite)
{
    kq_animatedsprite_setcurrentindex(sprite, 0);
}

void kq_animatedsprite_manage(kq_tanimatedsprite *sprite)
{
    if (sprite == nullptr || nbframe(sprite) == 0)
        return;
    const int n = nbframe(sprite);
    sprite->flag &= ~kq_animatedsprite_flaglooped;
    const int64_t freq = sprite->freq < 1 ? 1 : sprite->freq;
    // Added in 64 bits so that a large counter plus the timer cannot overflow.
    int64_t counter = static_cast<int64_t>(sprite->currentcounter) + kq_sys_gettimer();
    if (counter >= freq) {
        // Several frames can pass in one call and the rest is kept: with freq 100, counter 30 and
        // a timer of 250, the sum 280 gives 2 steps and leaves 80. From index 4 of 5 that reaches
        // 6, which wraps to 1 and sets the looped bit; backwards from 1 it reaches -1, which wraps
        // to 4.
        const int64_t steps = counter / freq;
        int64_t index = sprite->currentindex;
        counter %= freq;
        if ((sprite->flag & kq_animatedsprite_flaginverse) != 0) {
            index -= steps;
            if (index < 0) {
                sprite->flag |= kq_animatedsprite_flaglooped;
                index = wrapindex(index, n);
            }
        } else {
            index += steps;
            if (index >= n) {
                sprite->flag |= kq_animatedsprite_flaglooped;
                index = wrapindex(index, n);
            }
        }
        sprite->currentindex = static_cast<int32_t>(index);
    }
    sprite->currentcounter = static_cast<int32_t>(counter);
    // A full turn can end on the frame already shown; the looped bit is then set but nothing is
    // decoded.
    if (sprite->currentindex == sprite->shownindex)
        return;
    sprite->shownindex = sprite->currentindex;
    // Frame 0 of modes 1 to 3 is still in firstbitmap, and getcurrentbitmap returns it from there,
    // so going back to it costs no decoding.
    if (sprite->currentindex != 0 || !isvideomode(modeof(sprite)))
        decodeframe(sprite, sprite->currentindex);
}

int kq_animatedsprite_savechunck(kq_tanimatedsprite *sprite, int file)
{
    // Opened even for a null sprite, which gives an empty ASPR chunk. The playing position, that
    // is index and counter, is not written.
    kq_filechunck_openwrite(file, "ASPR");
    if (sprite != nullptr) {
        kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
        kq_filechunck_openwrite(file, "NAME");
        kq_filechunck_writepackedstring(file, sprite->name);
        kq_filechunck_close(file);
        kq_filechunck_writechildint(file, "FLAG", sprite->flag);
        kq_filechunck_writechildint(file, "CRUN", sprite->crunch);
        kq_filechunck_writechildint(file, "FREQ", sprite->freq);
        kq_filechunck_openwrite(file, "BITM");
        // The count comes first and the frames follow in their packed form, the layout readframes
        // expects with its first offset of 4.
        kq_filechunck_writeint(file, nbframe(sprite));
        for (int i = 0; i < nbframe(sprite); i++)
            kq_bitmap_savechunck(frameat(sprite, i), file);
        kq_filechunck_close(file);
    }
    return kq_filechunck_close(file);
}

kq_tanimatedsprite *kq_animatedsprite_loadchunck(int file, int size, int position)
{
    if (kq_filechunck_openread(file, size, "ASPR", position) < 0) {
        kq_winbox_printcolorconsol(kq_animatedsprite_notfound, kq_winbox_warningcolor);
        return nullptr;
    }
    int version = 0;
    kq_filechunck_readchildint(file, size, "VERS", &version);
    // Both limits refuse the chunk: a version above the running one, and 0x2061 or lower. 0x2062
    // is the oldest that is read.
    const char *refused = kq_tolvenar_getversion() < version                ? kq_animatedsprite_newer
                          : version <= kq_animatedsprite_versionobsolete ? kq_animatedsprite_obsolete
                                                                          : nullptr;
    if (refused != nullptr) {
        kq_filechunck_close(file);
        kq_winbox_printcolorconsol(refused, kq_winbox_warningcolor);
        return nullptr;
    }
    kq_tanimatedsprite *s = newrecord();
    readname(file, size, version, s->name);
    kq_filechunck_readchildint(file, size, "FLAG", &s->flag);
    kq_filechunck_readchildint(file, size, "CRUN", &s->crunch);
    kq_filechunck_readchildint(file, size, "FREQ", &s->freq);
    bool ok = readframes(file, size, s);
    // Closed before the result is examined, so both outcomes leave the chunk closed.
    kq_filechunck_close(file);
    if (!ok) {
        destroy(s);
        kq_winbox_printcolorconsol(kq_animatedsprite_damaged, kq_winbox_warningcolor);
        return nullptr;
    }
    // An unknown mode is stored as 0, so the record agrees with what modeof would return.
    if (!validmode(s->crunch))
        s->crunch = kq_animatedsprite_moderaw;
    // Null for a sprite without frames, which is returned with no pictures created.
    kq_tbitmap *first = frameat(s, 0);
    if (first != nullptr) {
        // In these versions the depth overrides whatever CRUN gave: a first frame of 15 bits sets
        // mode 2.
        if (version <= kq_animatedsprite_versiondepthmode)
            for (const kq_tspritedepthmode &d : kq_animatedsprite_depthmodes)
                if (d.bits == first->bitpixel)
                    s->crunch = d.mode;
        // The mode must be settled before prepare, which picks the decoder by it, and the pictures
        // must exist by then too.
        createpictures(s, first, first->bitpixel);
        prepare(s, 0);
    }
    return s;
}

int kq_animatedsprite_save(kq_tanimatedsprite *sprite, const char *name)
{
    if (sprite == nullptr)
        return 0;
    // The chunk writer is handed over as a callback, so the file layer does the opening and
    // replacing while the sprite format stays in savechunck.
    return kq_filechunck_savefile(name, sprite, kq_animatedsprite_savechunck);
}

kq_tanimatedsprite *kq_animatedsprite_load(const char *name)
{
    return kq_filechunck_loadfile(name, kq_animatedsprite_loadchunck);
}
