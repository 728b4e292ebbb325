// Picture files by name: the helpers every reader and writer shares, the
// .bvo file of the paint program, and the choice of reader or writer by
// extension, with plug-in formats through the callback registry.
#include <climits>
#include <cstdio>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_crunch.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_str.h"

namespace {

constexpr char kq_bitmapfile_source[] = "kq_bitmapfile";

// Names under which plug-ins register; eachcallback compares them with the registry entries. A
// load callback is asked for its extension in slot 1, a save callback in slot 2.
constexpr char kq_bitmap_callbackload[] = "kq_bitmap_extensionload";
constexpr char kq_bitmap_callbacksave[] = "kq_bitmap_extensionsave";

// .bvo layout: 50 header bytes, 768 palette bytes, the pixels, a trailer.
constexpr int kq_bvo_headersize = 50;
constexpr int kq_bvo_rgbsize = kq_bitmap_nbcolor * 3;
// With 256 colours the pixels start at 50 + 768 = 818.
constexpr int kq_bvo_datastart = kq_bvo_headersize + kq_bvo_rgbsize;
constexpr char kq_bvo_magic[] = "BVALE ";
// Follows the two sizes in the header. readbvo steps over the leading space, checks 00FF, steps
// over the next space and reads NC, which stands for raw pixels there.
constexpr char kq_bvo_field[] = " 00FF NC 00000000                 ";
constexpr char kq_bvo_trailer[] = "Q_Marbeck_Tova";
constexpr int kq_bvo_trailersize = sizeof kq_bvo_trailer - 1;
constexpr int kq_bvo_eof = 26;
// Sizes are stored less one in four hexadecimal digits, so ffff is the largest side, 65536.
constexpr int kq_bvo_maxside = 0x10000;

// The header adds up only with this length: 6 magic characters, 4 digits, the star, 4 digits and
// 34 here make 49, which leaves the last of the 50 bytes for the end mark.
static_assert(sizeof kq_bvo_field - 1 == 34, "the .bvo header field is 34 characters");

// Expects a raw 8-bit copy with one byte per pixel, as kq_bitmap_copyforsave and the size test in
// kq_bitmap_writefile arrange.
void writebvo(kq_tbitmap *copy, int file)
{
    char header[kq_bvo_headersize + 1] = {};
    // A width of 320 is written as 013f. The array has one byte more than the header so that the
    // text and its ending zero fit.
    std::snprintf(header, sizeof header, "%s%04x*%04x%s", kq_bvo_magic, (copy->sizex - 1) & 0xffff,
                  (copy->sizey - 1) & 0xffff, kq_bvo_field);
    // Replaces the zero that ended the text; from here on the header is bytes, not a string.
    header[kq_bvo_headersize - 1] = kq_bvo_eof;
    kq_file_write(file, header, kq_bvo_headersize);
    uint8_t rgb[kq_bvo_rgbsize];
    // Palette entries start with alpha, which the + 1 skips. The file has no place for it, and
    // readbvo sets it to 255.
    for (int i = 0; i < kq_bitmap_nbcolor; i++)
        std::memcpy(rgb + 3 * i, copy->palette + i * kq_bitmap_entrysize + 1, 3);
    kq_file_write(file, rgb, kq_bvo_rgbsize);
    kq_file_write(file, copy->picture, copy->sizex * copy->sizey);
    kq_file_write(file, kq_bvo_trailer, kq_bvo_trailersize);
}

bool readtext(int file, char *text, int n)
{
    // The buffer needs n + 1 bytes. A short read answers false, and the text must not be used
    // then.
    text[n] = 0;
    return kq_file_read(file, text, n) == n;
}

// Four hexadecimal digits plus one; 0 for anything else.
int readside(int file)
{
    char digits[5];
    if (!readtext(file, digits, 4))
        return 0;
    // The prefix makes the number parser take the digits as hexadecimal: 013F becomes 0x013f,
    // which is 319, and the side is 320.
    kq_tstr number = "0x";
    kq_str_append(number, digits);
    kq_str_lcase(number);
    int v = kq_str_dectoint(number);
    // A bad side is passed on as 0, and kq_bitmap_createfromfile later refuses it, so readbvo
    // needs no test of its own.
    return v >= 0 && v < kq_bvo_maxside ? v + 1 : 0;
}

kq_tbitmap *readbvo(int file, int size, const char *name)
{
    char text[8];
    if (!readtext(file, text, 6) || kq_str_cmpcase(text, kq_bvo_magic) != 0)
        return nullptr;
    int sizex = readside(file);
    // Steps over one byte, the star after the first side; the same step after the second side
    // skips a space.
    kq_file_seek(file, 1, 1);
    int sizey = readside(file);
    kq_file_seek(file, 1, 1);
    if (!readtext(file, text, 4) || kq_str_cmpcase(text, "00FF") != 0)
        return nullptr;
    kq_file_seek(file, 1, 1);
    if (!readtext(file, text, 2))
        return nullptr;
    int crunch = kq_str_cmpcase(text, "FC") == 0 ? 1 : kq_bitmap_crunchraw;
    // The stored bytes are the rest of the file, the trailer with them.
    int stored = size - kq_bvo_datastart;
    // Two sides of 65536 give 4294967296 pixels, too many for 32 bits.
    int64_t pixels = static_cast<int64_t>(sizex) * sizey;
    // Packed bytes that cannot unpack to the picture are refused before
    // the picture's block is taken.
    if (stored <= 0 || (crunch == kq_bitmap_crunchraw ? stored < pixels
                                                      : pixels > kq_crunch_getmaxunpacked(stored, crunch)))
        return nullptr;
    // Creating the picture provides the palette and the fields; its pixel block is only a
    // placeholder and is swapped for the file's bytes below.
    kq_tbitmap *b = kq_bitmap_createfromfile(name, sizex, sizey, 8);
    if (b == nullptr)
        return nullptr;
    kq_file_seek(file, kq_bvo_headersize, 0);
    uint8_t rgb[kq_bvo_rgbsize];
    if (kq_file_read(file, rgb, kq_bvo_rgbsize) != kq_bvo_rgbsize) {
        kq_bitmap_free(b);
        return nullptr;
    }
    for (int i = 0; i < kq_bitmap_nbcolor; i++)
        kq_bitmap_setpalette(b, i, 255, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    int got = 0;
    uint8_t *picture = kq_bitmap_readblock(file, stored, &got);
    // kq_bitmap_readblock returns a block even after a short read, so both the block and the
    // picture have to be freed here.
    if (got != stored) {
        kq_bitmap_freeblock(picture);
        kq_bitmap_free(b);
        return nullptr;
    }
    // The picture takes over the block that was read. Packed data stays packed until something
    // needs pixels, so size must be the stored byte count and crunch must match it.
    kq_bitmap_freeblock(b->picture);
    b->picture = picture;
    b->size = stored;
    b->crunch = crunch;
    return b;
}

bool callbacknamed(const char *found, const char *name)
{
    // The first characters are compared directly, so an entry with another initial never reaches
    // the string comparison.
    return found[0] == name[0] && kq_str_cmpcase(found, name) == 0;
}

// Each callback of the name in registry order whose query answers ext;
// the query's buffer goes into slot, the other two query slots are null.
// visit returns true to stop the walk.
template <typename Visit> void eachcallback(const char *name, int slot, const char *ext, Visit visit)
{
    char found[kq_plugin_namesize];
    kq_tpluginfunction function = nullptr;
    kq_tplugincallback *entry = kq_plugin_callbackgetindexedfunction(0, found, &function);
    // The count is taken once, which bounds the walk even if a callback registers more entries
    // while it runs.
    int n = kq_plugin_callbackgetnbfunction();
    for (int i = 0; i < n && entry != nullptr; i++) {
        if (callbacknamed(found, name)) {
            // Zeroed, so a query that writes nothing leaves an empty answer; the last byte is
            // cleared again afterwards in case the plug-in filled the buffer.
            char answer[kq_plugin_namesize] = {};
            // The slots are shared by all calls and may still hold the arguments of an earlier
            // visit, so they are cleared before each query.
            for (int s = 0; s <= 2; s++)
                kq_plugin_callbacksetvoidparameter(s, nullptr);
            // A buffer in this slot marks the call as a query. The visitors put null there when
            // they want the real load or save.
            kq_plugin_callbacksetvoidparameter(slot, answer);
            kq_plugin_callbackrunintfunction(entry);
            answer[kq_plugin_namesize - 1] = 0;
            if (kq_str_cmpcase(answer, ext) == 0 && visit(entry))
                return;
        }
        entry = kq_plugin_callbackgetnextfunction(entry, found, &function);
    }
}

using kq_tbitmaploader = kq_tbitmap *(*)(const char *name);
using kq_tbitmapsaver = int (*)(kq_tbitmap *bitmap, const char *name);

struct kq_tbitmapreader {
    const char *ext;
    kq_tbitmaploader load;
};

struct kq_tbitmapwriter {
    const char *ext;
    kq_tbitmapsaver save;
};

constexpr kq_tbitmapreader kq_bitmap_readers[] = {
    {"bvf", kq_bitmap_load},    {"bvo", kq_bitmap_loadbvo}, {"txc", kq_bitmap_loadtxc}, {"iff", kq_bitmap_loadiff},
    {"lbm", kq_bitmap_loadiff}, {"pcx", kq_bitmap_loadpcx}, {"tga", kq_bitmap_loadtga}, {"gif", kq_bitmap_loadgif},
    {"bmp", kq_bitmap_loadbmp}, {"dds", kq_bitmap_loaddds}};

// The formats iff, lbm, pcx, bmp and dds have a reader but no writer, so kq_bitmap_saveall hands
// them to the plug-ins.
constexpr kq_tbitmapwriter kq_bitmap_writers[] = {
    {"tga", kq_bitmap_savetga}, {"gif", kq_bitmap_savegif}, {"bvo", kq_bitmap_savebvo},
    {"txc", kq_bitmap_savetxc}, {"bvf", kq_bitmap_save}};

// The engine's own formats under another extension, in this order.
constexpr const char *kq_bitmap_fallback[] = {"bvf", "bvo", "txc", "iff", "lbm", "pcx", "tga", "gif", "bmp", "dds"};

// Null until kq_bitmap_settxclend is called; without it .txc files can be neither loaded nor
// saved. The pointer is borrowed.
const kq_tbitmaptxclend *txclend = nullptr;

// The variants a .txc picture is read as, by its alpha flag.
constexpr int kq_txc_alphaorder[] = {8, 6, 5, 3, 7, 4, 0, 1, 2};
// Both orders list the types 0 to 8 once each, and their length must stay equal to kq_txc_nbtype,
// which bounds the loop over them.
constexpr int kq_txc_opaqueorder[] = {7, 4, 0, 1, 2, 6, 8, 5, 3};
constexpr int kq_txc_s3t1 = 2;
constexpr int kq_txc_s3t5 = 3;
constexpr int kq_txc_nbtype = 9;
constexpr int kq_txc_firstoff = 7; // masks 7 and 8 stay off

kq_tbitmaploader findreader(const char *ext)
{
    for (const auto &r : kq_bitmap_readers)
        if (kq_str_cmpcase(r.ext, ext) == 0)
            return r.load;
    return nullptr;
}

} // namespace

kq_tbitmap *kq_bitmap_createfromfile(const char *name, int64_t sizex, int64_t sizey, int bits)
{
    // The sizes come in as 64 bits so that a large value from a file header is refused here rather
    // than wrapped into a small or negative one.
    if (sizex < 1 || sizey < 1 || sizex > INT32_MAX || sizey > INT32_MAX)
        return nullptr;
    // The byte count must fit an int too: 65536 x 32768 in 8 bits is one byte too many. The test
    // comes before any pixels are allocated.
    if (kq_bitmap_calculatepixelsize(static_cast<int>(sizex), static_cast<int>(sizey), bits) > INT32_MAX)
        return nullptr;
    return kq_bitmap_create(name, static_cast<int>(sizex), static_cast<int>(sizey), bits);
}

int kq_bitmap_openfile(const char *name, int *size)
{
    *size = name != nullptr ? kq_file_getsize(name) : 0;
    // An absent or empty file gives -1, the same answer as a failed open, so callers test only the
    // handle. A handle of 0 or more is theirs to close.
    if (*size <= 0)
        return -1;
    int file = -1;
    kq_file_open(name, &file, 1);
    return file;
}

uint8_t *kq_bitmap_readblock(int file, int n, int *got)
{
    // At least one byte is allocated, so n = 0 also gives a block to hand to kq_bitmap_freeblock.
    // The caller compares got with n to detect a short read.
    auto *block = static_cast<uint8_t *>(kq_mem_clearallocdebug(n > 0 ? n : 1, kq_bitmapfile_source, __LINE__));
    *got = n > 0 ? kq_file_read(file, block, n) : 0;
    return block;
}

void kq_bitmap_freeblock(void *block)
{
    if (block != nullptr)
        kq_mem_deallocdebug(block, kq_bitmapfile_source, __LINE__);
}

kq_tbitmap *kq_bitmap_copyforsave(kq_tbitmap *bitmap, int bits)
{
    // Unpacking and converting happen on the copy, so saving leaves the caller's picture alone.
    // With bits = 0 the format is kept.
    kq_tbitmap *copy = kq_bitmap_copy(bitmap);
    if (copy == nullptr)
        return nullptr;
    if (copy->crunch != kq_bitmap_crunchraw)
        kq_bitmap_decrunch(copy);
    if (bits != 0 && copy->bitpixel != bits)
        kq_bitmap_convert(copy, bits);
    return copy;
}

// Takes over the copy and frees it on every path, so callers can pass the result of
// kq_bitmap_copyforsave straight in, null included. Returns 0 only when the save was closed
// successfully.
int kq_bitmap_writefile(kq_tbitmap *copy, const char *name, const char *caller,
                        void (*write)(kq_tbitmap *copy, int file))
{
    char temporary[kq_file_namesize];
    int file = -1;
    int res = -1;
    if (copy != nullptr && copy->picture != nullptr &&
        copy->size >= kq_bitmap_calculatepixelsize(copy->sizex, copy->sizey, copy->bitpixel)) {
        // The data goes to a temporary file, and kq_file_closesave finishes the save under the
        // real name. Its result alone decides success, as write returns nothing.
        kq_file_opensave(name, &file, temporary);
        if (file >= 0) {
            write(copy, file);
            res = kq_file_closesave(file, name, temporary);
        }
    }
    kq_bitmap_free(copy);
    if (res != 0) {
        kq_tstr line;
        std::snprintf(line, sizeof line, "%s() error: cannot write %s, the old file is kept.", caller,
                      name != nullptr ? name : "");
        kq_winbox_printconsol(line);
    }
    return res;
}

int kq_bitmap_savebvo(kq_tbitmap *bitmap, const char *name)
{
    if (bitmap == nullptr)
        return 0;
    return kq_bitmap_writefile(kq_bitmap_copyforsave(bitmap, 8), name, "kq_bitmap_savebvo", writebvo);
}

kq_tbitmap *kq_bitmap_loadbvo(const char *name)
{
    int size = 0;
    int file = kq_bitmap_openfile(name, &size);
    if (file < 0)
        return nullptr;
    kq_tbitmap *b = readbvo(file, size, name);
    kq_file_close(file);
    return b;
}

void kq_bitmap_settxclend(const kq_tbitmaptxclend *lend) { txclend = lend; }

int kq_bitmap_savetxc(kq_tbitmap *bitmap, const char *name)
{
    if (bitmap == nullptr)
        return 0;
    if (txclend == nullptr || name == nullptr)
        return -1;
    int sum = 0;
    for (int t = 0; t < kq_txc_nbtype; t++)
        sum += txclend->getmask(t);
    // With no variant chosen, types 0 to 6 and the mipmaps are switched on. The choice stays in
    // the lender after this call.
    if (sum == 0) {
        for (int t = 0; t < kq_txc_nbtype; t++)
            txclend->setmask(t, t < kq_txc_firstoff ? 1 : 0);
        txclend->setmipmap(1);
    }
    kq_tbitmap *copy = kq_bitmap_copy(bitmap);
    // The check works on a copy, so whatever it changes does not reach the caller's picture.
    txclend->check(copy);
    int res = txclend->generatetxc(copy, name);
    kq_bitmap_free(copy);
    return res;
}

kq_tbitmap *kq_bitmap_loadtxc(const char *name)
{
    int alpha = 0;
    int size = 0;
    if (txclend == nullptr || txclend->getinfotxc(name, &alpha, &size) == 0 || size <= 0)
        return nullptr;
    // The alpha flag only changes which variant is tried first; the first one that loads is used.
    const int *order = alpha != 0 ? kq_txc_alphaorder : kq_txc_opaqueorder;
    for (int i = 0; i < kq_txc_nbtype; i++) {
        int type = order[i];
        kq_tbitmap *v = txclend->loadtxc(name, type, size);
        if (v == nullptr)
            continue;
        // Types 2 and 3 hold compressed blocks and are expanded into a new picture, 24 bits for
        // type 2 and 32 for type 3. If that picture cannot be created, the loaded one is still
        // freed and null is returned without trying further types.
        if (type != kq_txc_s3t1 && type != kq_txc_s3t5)
            return v;
        // The stored bytes are kqtc data; the loader checked their length.
        kq_tbitmap *b = kq_bitmap_create(v->name, size, size, type == kq_txc_s3t5 ? 32 : 24);
        if (b != nullptr) {
            kq_bitmap_setname(b, v->name);
            kq_bitmap_convertfromkqtc(b, v->picture, type == kq_txc_s3t5 ? kq_kqtc_dxt5 : kq_kqtc_dxt1);
        }
        kq_bitmap_free(v);
        return b;
    }
    return nullptr;
}

int kq_bitmap_saveall(kq_tbitmap *bitmap, const char *name)
{
    if (bitmap == nullptr || name == nullptr)
        return 0;
    kq_tstr ext;
    kq_str_getfileextension(ext, name);
    for (const auto &w : kq_bitmap_writers)
        if (kq_str_cmpcase(w.ext, ext) == 0)
            return w.save(bitmap, name);
    // A plug-in's failure reaches the caller: its writer kept the old file.
    bool saved = false;
    int res = 0;
    eachcallback(kq_bitmap_callbacksave, 2, ext, [&](kq_tplugincallback *entry) {
        kq_plugin_callbacksetvoidparameter(0, bitmap);
        kq_plugin_callbacksetvoidparameter(1, const_cast<char *>(name));
        kq_plugin_callbacksetvoidparameter(2, nullptr);
        res = kq_plugin_callbackrunintfunction(entry);
        saved = true;
        // Stops at the first plug-in that answers the extension, even if its save failed, so no
        // second writer touches the file.
        return true;
    });
    // With neither a built-in writer nor a plug-in, the bvf writer is used under the name as
    // given.
    return saved ? res : kq_bitmap_save(bitmap, name);
}

kq_tbitmap *kq_bitmap_loadall(const char *name)
{
    if (name == nullptr)
        return nullptr;
    kq_tstr ext;
    kq_str_getfileextension(ext, name);
    kq_tbitmap *b = nullptr;
    if (kq_tbitmaploader load = findreader(ext); load != nullptr) {
        b = load(name);
    } else {
        eachcallback(kq_bitmap_callbackload, 1, ext, [&](kq_tplugincallback *entry) {
            kq_plugin_callbacksetvoidparameter(0, const_cast<char *>(name));
            kq_plugin_callbacksetvoidparameter(1, nullptr);
            b = static_cast<kq_tbitmap *>(kq_plugin_callbackrunvoidfunction(entry));
            // A plug-in that returns null lets the walk go on to the next one with the same
            // extension.
            return b != nullptr;
        });
    }
    if (b != nullptr)
        return b;
    kq_tstr base;
    kq_tstr directory;
    kq_str_getfilename(base, name);
    kq_str_getfiledirectory(directory, name);
    // Tries the same base name with each built-in extension: pics/tree.abc leads to pics/tree.bvf,
    // then pics/tree.bvo and so on. The format adds no separator, so the directory has to end with
    // its own.
    for (const char *suffix : kq_bitmap_fallback) {
        char other[2 * sizeof(kq_tstr) + 8];
        std::snprintf(other, sizeof other, "%s%s.%s", directory, base, suffix);
        // Every suffix has three letters, so a path too long for one is too long for all and the
        // search can end.
        if (std::strlen(other) >= kq_file_namesize)
            return nullptr;
        bool bvf = std::strcmp(suffix, "bvf") == 0;
        if (bvf && kq_file_getsize(other) == 0)
            continue;
        // The reader is called without a null test, so each entry of kq_bitmap_fallback must also
        // be in kq_bitmap_readers.
        b = findreader(suffix)(other);
        if (b != nullptr) {
            // Pictures from the other formats are renamed to the bare base name; a bvf picture
            // keeps the name its loader gave it.
            if (!bvf)
                kq_bitmap_setname(b, base);
            return b;
        }
    }
    return nullptr;
}
