// The BVLD chunk and the .bvf file: the writer is one layout, the reader
// accepts every older one and checks what it is told before it allocates.
#include <climits>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_crunch.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_version.h"

namespace {

// Writes a picture as a BVLD chunk of tagged children and reads it back, from the current layout
// or an older one. Loading goes through the version, the fields, their check, the palette and the
// picture, and each step reports a kq_tbitmapread that stops the load when it is not readok. The
// picture is built in a zeroed structure, which kq_bitmap_loadchunck discards on failure. Data
// packed in an older layout is converted last, once the chunk is closed.
constexpr char kq_bitmap_source[] = "kq_bitmap";

// Writer versions at which the layout changed.
constexpr int kq_bitmap_versionnone = 0x500;       // a chunk without VERS
constexpr int kq_bitmap_versionhead = 0x501;       // up to here one HEAD child
constexpr int kq_bitmap_versionpalette = 0x506;    // from here the whole palette block
constexpr int kq_bitmap_versionlengthname = 0x1851; // from here NAME int length + bytes; PALE packed
constexpr int kq_bitmap_versionpackedname = 0x1853; // from here NAME a packed string
constexpr int kq_bitmap_versionv1 = 0x1954;         // up to here types above 5 are of the first layout
constexpr int kq_bitmap_versionobsolete = 0x1956;   // up to here types above 9 are refused
constexpr int kq_bitmap_versionv2055 = 0x2055;      // up to here types above 5 are of the older layout

constexpr int kq_bitmap_headname = 16;
// The oldest palettes hold three bytes per colour, without the first byte that an entry has in
// memory.
constexpr int kq_bitmap_rgbsize = kq_bitmap_nbcolor * 3;
constexpr int kq_bitmap_palettelevel = kq_crunch_typelzss;

constexpr char kq_bitmap_newer[] = "kq_bitmap_loadchunck() warning: newer version found.";
constexpr char kq_bitmap_obsolete[] = "kq_bitmap_loadchunck() error: obsolete file found!";
constexpr char kq_bitmap_damaged[] = "kq_bitmap_loadchunck() warning: damaged picture.";

// Each failure makes the load return null. readobsolete and readdamaged also print a message,
// while readmissing stays silent.
enum kq_tbitmapread { readok, readmissing, readobsolete, readdamaged };

// When this returns true the child is open, and the caller has to close it.
bool openchild(int file, int limit, const char *tag)
{
    return kq_filechunck_openread(file, limit, tag, 0) >= 0;
}

void readname(int file, int version, char *name)
{
    // Versions 0x1851 and 0x1852 alone store a length followed by the bytes; earlier and later
    // ones go through the version-aware reader.
    if (version < kq_bitmap_versionlengthname || version >= kq_bitmap_versionpackedname) {
        kq_filechunck_readstringversion(file, version, name);
        return;
    }
    kq_filechunck_readlengthstring(file, name);
}

// Reads the oldest layout, where one HEAD child holds the name and all the numbers one after
// another.
kq_tbitmapread readhead(int file, int limit, kq_tbitmap *b)
{
    if (!openchild(file, limit, "HEAD"))
        return readmissing;
    kq_filechunck_read(file, b->name, kq_bitmap_headname);
    // The name is a fixed field of 16 bytes that may come without a terminator, so the last byte
    // is forced to zero.
    b->name[kq_bitmap_headname - 1] = 0;
    // One number between the name and the sizes is read just to step over it.
    int skipped = 0;
    kq_filechunck_readint32(file, &skipped);
    // The order of this array is the order in the file and must not change.
    int32_t *fields[] = {&b->sizex, &b->sizey, &b->bitpixel, &b->crunch, &b->size};
    for (int32_t *f : fields) {
        int v = 0;
        kq_filechunck_readint32(file, &v);
        *f = v;
    }
    kq_filechunck_close(file);
    return readok;
}

kq_tbitmapread readfields(int file, int limit, int version, kq_tbitmap *b)
{
    if (version <= kq_bitmap_versionhead)
        return readhead(file, limit, b);
    if (!openchild(file, limit, "NAME"))
        return readmissing;
    readname(file, version, b->name);
    kq_filechunck_close(file);
    if (!kq_filechunck_readchildint(file, limit, "SIZX", &b->sizex) ||
        !kq_filechunck_readchildint(file, limit, "SIZY", &b->sizey) ||
        !kq_filechunck_readchildint(file, limit, "BITP", &b->bitpixel))
        return readmissing;
    // A missing PACK counts as an obsolete file, so unlike the other missing children it prints a
    // message.
    if (!kq_filechunck_readchildint(file, limit, "PACK", &b->crunch))
        return readobsolete;
    return kq_filechunck_readchildint(file, limit, "SIZE", &b->size) ? readok : readmissing;
}

// Types 8 to 13 of the current layout, and 10 to 13 of the older one (its
// types 8 and 9 are of the layout kq_bitmap_decrunchv2055 reads).
bool isframe(int crunch, int version)
{
    // In files up to 0x2055, types 8 and 9 are not frames, so the pixel limit in fieldsvalid does
    // not apply to them.
    return crunch >= kq_bitmap_crunchvideo && crunch <= kq_bitmap_crunchlast &&
           (version > kq_bitmap_versionv2055 || crunch >= kq_crunch_typevideoalphabin);
}

// What the picture may hold before anything of its size is allocated.
bool fieldsvalid(const kq_tbitmap *b, int version)
{
    // A depth without a byte size, an unknown type, an empty side or a negative size is refused
    // before the limits below are computed.
    if (kq_bitmap_getbytepixel(b->bitpixel) == 0 || b->crunch < kq_bitmap_crunchraw ||
        b->crunch > kq_bitmap_crunchlast || b->sizex < 1 || b->sizey < 1 || b->size < 0)
        return false;
    // Held in 64 bits so that a size beyond the 32-bit range can be recognised and refused.
    int64_t raw = kq_bitmap_calculatepixelsize(b->sizex, b->sizey, b->bitpixel);
    if (raw > INT32_MAX)
        return false;
    // A raw picture may carry a trailer; a packed one cannot unpack to more
    // than its level allows.
    if (b->crunch == kq_bitmap_crunchraw)
        return b->size >= raw;
    if (b->crunch <= kq_crunch_typemultiple)
        return raw <= kq_crunch_getmaxunpacked(b->size, b->crunch);
    // Frames are limited by their number of pixels rather than bytes. The cast makes the product
    // 64 bits wide before it is compared.
    if (isframe(b->crunch, version))
        return static_cast<int64_t>(b->sizex) * b->sizey <= kq_crunch_getmaxvideopixels(b->size, b->crunch);
    // Types without a limit above pass here; readbitmap checks the kqtc ones once their bytes have
    // been read.
    return true;
}

kq_tbitmapread readpalette(int file, int limit, int version, kq_tbitmap *b)
{
    // The palette block is allocated for every depth, but filled from the file for 8-bit pictures
    // alone.
    b->palette = static_cast<uint8_t *>(kq_mem_clearallocdebug(kq_bitmap_palettesize, kq_bitmap_source, __LINE__));
    if (b->bitpixel != 8)
        return readok;
    if (!openchild(file, limit, "PALE"))
        return readmissing;
    // Up to 0x505 the file holds plain colour triples. Each goes to bytes 1 to 3 of its entry, so
    // colour 2 is taken from rgb[6] to rgb[8].
    if (version < kq_bitmap_versionpalette) {
        uint8_t rgb[kq_bitmap_rgbsize] = {};
        kq_filechunck_read(file, rgb, kq_bitmap_rgbsize);
        for (int i = 0; i < kq_bitmap_nbcolor; i++)
            std::memcpy(b->palette + i * kq_bitmap_entrysize + 1, rgb + 3 * i, 3);
        kq_bitmap_updatepalette(b);
    } else if (version < kq_bitmap_versionlengthname) {
        kq_filechunck_read(file, b->palette, kq_bitmap_palettesize);
    } else {
        // Here the file holds the packed colour table of kq_bitmap_tablesize bytes, not the whole
        // block, so kq_bitmap_updatepalette has to run after the table is in place. Versions 0x506
        // to 0x1850 store the whole block and need no update.
        kq_filechunck_readdata(file, kq_filechunck_getpayloadsize(file), kq_bitmap_tablesize, b->palette,
                               kq_bitmap_palettelevel);
        kq_bitmap_updatepalette(b);
    }
    kq_filechunck_close(file);
    return readok;
}

kq_tbitmapread readpicture(int file, int limit, kq_tbitmap *b)
{
    if (!openchild(file, limit, "PICT"))
        return readmissing;
    // The stated size must fit in the chunk before that much memory is allocated. A longer chunk
    // is accepted, and the rest is not read.
    if (b->size > kq_filechunck_getpayloadsize(file)) {
        kq_filechunck_close(file);
        return readdamaged;
    }
    // At least one byte is allocated, so that a size of zero still asks for a real block.
    b->picture = static_cast<uint8_t *>(
        kq_mem_clearallocdebug(b->size > 0 ? b->size : 1, kq_bitmap_source, __LINE__));
    kq_filechunck_read(file, b->picture, b->size);
    kq_filechunck_close(file);
    return readok;
}

// Fills b step by step. On failure b may hold a palette and a picture already, which the caller
// must release.
kq_tbitmapread readbitmap(int file, int limit, int version, kq_tbitmap *b)
{
    kq_tbitmapread res = readfields(file, limit, version, b);
    if (res != readok)
        return res;
    // This has to come before the palette and picture, as it limits what they may allocate.
    if (!fieldsvalid(b, version))
        return readdamaged;
    if (b->name[0] == 0)
        kq_str_copy(b->name, "null_picture");
    res = readpalette(file, limit, version, b);
    if (res == readok)
        res = readpicture(file, limit, b);
    // kqtc data of the current layout must be able to stand for the picture.
    if (res == readok && version > kq_bitmap_versionv2055 && b->crunch == kq_bitmap_crunchkqtc &&
        !kq_bitmap_iscrunchtcwhole(b))
        return readdamaged;
    // The older layout has three types to check, starting at kqtc. This must happen before
    // kq_bitmap_loadchunck passes the data to kq_bitmap_decrunchv2055.
    if (res == readok && version <= kq_bitmap_versionv2055 && b->crunch >= kq_bitmap_crunchkqtc &&
        b->crunch <= kq_bitmap_crunchkqtc + 2 && !kq_bitmap_isv2055whole(b))
        return readdamaged;
    return res;
}

// Works for a load stopped at any step: the structure was zeroed when allocated, so blocks not
// reached yet are still null. b itself must not be null.
void discard(kq_tbitmap *b)
{
    if (b->picture != nullptr)
        kq_mem_deallocdebug(b->picture, kq_bitmap_source, __LINE__);
    if (b->palette != nullptr)
        kq_mem_deallocdebug(b->palette, kq_bitmap_source, __LINE__);
    kq_mem_deallocdebug(b, kq_bitmap_source, __LINE__);
}

} // namespace

// Writes the picture as it is held, packed or raw, with PACK telling which. For a null bitmap the
// chunk stays empty; without VERS it is read as 0x500, no HEAD is found, and the load quietly
// returns null.
int kq_bitmap_savechunck(kq_tbitmap *bitmap, int file)
{
    kq_filechunck_openwrite(file, "BVLD");
    if (bitmap != nullptr) {
        kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
        kq_filechunck_openwrite(file, "NAME");
        kq_filechunck_writepackedstring(file, bitmap->name);
        kq_filechunck_close(file);
        kq_filechunck_writechildint(file, "SIZX", bitmap->sizex);
        kq_filechunck_writechildint(file, "SIZY", bitmap->sizey);
        kq_filechunck_writechildint(file, "BITP", bitmap->bitpixel);
        kq_filechunck_writechildint(file, "PACK", bitmap->crunch);
        kq_filechunck_writechildint(file, "SIZE", bitmap->size);
        if (bitmap->bitpixel == 8) {
            // An 8-bit picture without a palette gets a table of zeros, because the reader rejects
            // an 8-bit picture that has no PALE child.
            uint8_t none[kq_bitmap_tablesize] = {};
            kq_filechunck_openwrite(file, "PALE");
            kq_filechunck_writedata(file, kq_bitmap_tablesize, bitmap->palette != nullptr ? bitmap->palette : none,
                                    kq_bitmap_palettelevel);
            kq_filechunck_close(file);
        }
        // PICT is opened even without pixels, since the reader requires the child to be there.
        kq_filechunck_openwrite(file, "PICT");
        if (bitmap->picture != nullptr)
            kq_filechunck_write(file, bitmap->picture, bitmap->size);
        kq_filechunck_close(file);
    }
    return kq_filechunck_close(file);
}

kq_tbitmap *kq_bitmap_loadchunck(int file, int limit, int offset)
{
    if (kq_filechunck_openread(file, limit, "BVLD", offset) < 0)
        return nullptr;
    // Stands for chunks without VERS and leads to the HEAD layout.
    int32_t version = kq_bitmap_versionnone;
    kq_filechunck_readchildint(file, limit, "VERS", &version);
    // A file written by a later version is refused, as its layout is not known here.
    if (kq_tolvenar_getversion() < version) {
        kq_filechunck_close(file);
        kq_winbox_printcolorconsol(kq_bitmap_newer, kq_winbox_warningcolor);
        return nullptr;
    }
    auto *b = static_cast<kq_tbitmap *>(kq_mem_clearallocdebug(sizeof(kq_tbitmap), kq_bitmap_source, __LINE__));
    kq_tbitmapread res = readbitmap(file, limit, version, b);
    // The chunk is closed before the result is looked at, so success and failure both leave it
    // closed.
    kq_filechunck_close(file);
    if (res != readok) {
        discard(b);
        if (res == readobsolete)
            kq_winbox_printconsol(kq_bitmap_obsolete);
        else if (res == readdamaged)
            kq_winbox_printcolorconsol(kq_bitmap_damaged, kq_winbox_warningcolor);
        return nullptr;
    }
    // The three steps run in this order, and each looks at b->crunch again, so a conversion that
    // changes the type decides whether the later ones apply. Version 0x1954 can meet all three,
    // 0x1955 the last two and 0x2000 the last alone.
    if (version <= kq_bitmap_versionv1 && b->crunch > kq_crunch_typelzsshuffman)
        kq_bitmap_decrunchv1(b);
    // What is still above type 9 at this point has no converter, so the picture is given up even
    // though it was read completely.
    if (version <= kq_bitmap_versionobsolete && b->crunch > kq_crunch_typevideolzsshuffman) {
        kq_winbox_printconsol(kq_bitmap_obsolete);
        discard(b);
        return nullptr;
    }
    if (version <= kq_bitmap_versionv2055 && b->crunch > kq_crunch_typelzsshuffman)
        kq_bitmap_decrunchv2055(b);
    return b;
}

// Returns 0 for a null bitmap without touching the file; otherwise the file helper gets
// kq_bitmap_savechunck as its writer.
int kq_bitmap_save(kq_tbitmap *bitmap, const char *name)
{
    if (bitmap == nullptr)
        return 0;
    return kq_filechunck_savefile(name, bitmap, kq_bitmap_savechunck);
}

// The caller owns the returned picture.
kq_tbitmap *kq_bitmap_load(const char *name)
{
    return kq_filechunck_loadfile(name, kq_bitmap_loadchunck);
}
