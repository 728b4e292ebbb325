// Text documents in files: the ETXT chunk, document files, plain text and
// the keyed scramble.
#include <bit>
#include <climits>
#include <cstring>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_crunch.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_texteditor_local.h"
#include "kq_version.h"
#include "kq_winbox.h"

// Attribute cells are written and read as they lie in memory.
static_assert(std::endian::native == std::endian::little, "XLIN pairs are little-endian");

namespace {

// Byte sizes of one attribute cell and one bitmap pointer, held as int for the array calls and the
// size arithmetic below.
constexpr int kq_texteditor_attributesize = static_cast<int>(sizeof(kq_twbtexteditorattribute));
constexpr int kq_texteditor_pointersize = static_cast<int>(sizeof(kq_tbitmap *));
constexpr int kq_texteditor_countsize = 4;
constexpr int kq_texteditor_tabspaces = 2;
// The printable range the scramble maps onto itself.
constexpr int kq_texteditor_firstprint = 32;
constexpr int kq_texteditor_lastprint = 126;
// This comes to 126 - 32 + 1 = 95 characters, the modulus of the scramble.
constexpr int kq_texteditor_nbprint = kq_texteditor_lastprint - kq_texteditor_firstprint + 1;

// The array calls take the address of a block pointer as void **, whatever the type of the cells.
void **cells(void *p) { return static_cast<void **>(p); }

// Payload bytes of the child of the open chunk, opened; -1 when missing.
int openchild(int handle, int end, const char *tag)
{
    // When the result is not -1 the child stays open, and the caller has to close it.
    if (kq_filechunck_openread(handle, end, tag, 0) < 0)
        return -1;
    return kq_filechunck_getpayloadsize(handle);
}

bool validlevel(int level)
{
    return level >= 0 && level <= kq_texteditor_maxlevel;
}

// Can n bytes come out of a stream of packed bytes at level?
bool unpackable(int64_t n, int64_t packed, int level)
{
    // The INT32_MAX test comes first because callers cast n to int once this has passed. A
    // negative packed size is refused, and the last test keeps a damaged count from asking for far
    // more memory than the packed bytes could ever fill.
    return n <= INT32_MAX && packed >= 0 && n <= kq_crunch_getmaxunpacked(packed, level);
}

// Fills the line block in one of two forms: plain lines with doc->crunch left alone, or the packed
// bytes as stored with doc->crunch set to level. On false the document may be half filled, and the
// loader frees it whole.
bool readtext(kq_twbtexteditor *doc, int handle, int end, int version, int level)
{
    int payload = openchild(handle, end, "TEXT");
    if (payload < kq_texteditor_countsize) {
        if (payload >= 0)
            kq_filechunck_close(handle);
        return false;
    }
    int count = 0;
    kq_filechunck_readint32(handle, &count);
    int data = payload - kq_texteditor_countsize;
    // Widened before multiplying, so a huge count from the file cannot wrap round and pass the
    // size tests.
    int64_t bytes = static_cast<int64_t>(count) * kq_texteditor_linesize;
    // A negative count fails. A count of zero takes neither branch and succeeds with the
    // document's lines untouched.
    bool ok = count >= 0;
    if (ok && count > 0 && (level == 0 || version < kq_texteditor_versionxlinsize)) {
        // Plain in memory: stored plain, or packed by a writer whose
        // attributes were always plain.
        ok = level == 0 ? bytes <= data : unpackable(bytes, data, level);
        if (ok) {
            kq_array_create(&doc->nbline, cells(&doc->line), kq_texteditor_linesize, count);
            ok = doc->nbline == count;
        }
        if (ok && level == 0)
            kq_filechunck_read(handle, doc->line, static_cast<int>(bytes));
        else if (ok)
            kq_filechunck_readdata(handle, data, static_cast<int>(bytes), doc->line, level);
        // In plain form this is the line count times kq_texteditor_linesize; in packed form,
        // below, it is the number of packed bytes.
        doc->linesize = static_cast<int>(bytes);
    } else if (ok && count > 0) {
        ok = unpackable(bytes, data, level);
        if (ok) {
            // At least one byte is asked for, so that a null result can only mean that the
            // allocation failed.
            doc->line = static_cast<char *>(kq_mem_alloc(static_cast<unsigned>(data > 0 ? data : 1)));
            ok = doc->line != nullptr;
        }
        if (ok) {
            kq_filechunck_read(handle, doc->line, data);
            // This block is not made by the array calls, so its line count is set by hand. It
            // counts lines, not the packed bytes held.
            doc->nbline = count;
            doc->linesize = data;
            doc->crunch = level;
        }
    }
    kq_filechunck_close(handle);
    return ok;
}

// Must run after readtext: it compares its count with doc->nbline and picks plain or packed from
// doc->crunch. Newer files put a byte size before the count, 8 bytes of header in all; older ones
// have only the 4-byte count.
bool readattributes(kq_twbtexteditor *doc, int handle, int end, int version)
{
    int payload = openchild(handle, end, "XLIN");
    if (payload < 0)
        return false;
    bool sized = version >= kq_texteditor_versionxlinsize;
    int size = 0;
    // Stays -1 when the payload is too short for its header, so the comparison with nbline below
    // fails.
    int count = -1;
    if (payload >= (sized ? 2 : 1) * kq_texteditor_countsize) {
        if (sized)
            kq_filechunck_readint32(handle, &size);
        kq_filechunck_readint32(handle, &count);
    }
    int rest = payload - (sized ? 2 : 1) * kq_texteditor_countsize;
    int64_t bytes = static_cast<int64_t>(count) * kq_texteditor_attributesize;
    bool ok = count == doc->nbline;
    if (ok && count > 0 && doc->crunch == 0) {
        ok = bytes <= rest;
        if (ok) {
            kq_array_create(&doc->nbattribute, cells(&doc->attribute), kq_texteditor_attributesize, count);
            ok = doc->nbattribute == count;
        }
        if (ok)
            kq_filechunck_read(handle, doc->attribute, static_cast<int>(bytes));
        doc->attributesize = static_cast<int>(bytes);
    } else if (ok && count > 0) {
        // Packed cells are met only in files that carry the size, because readtext unpacks older
        // ones at once. The size is checked against what is left of the payload, and unpackable
        // refuses a negative one.
        ok = size <= rest && unpackable(bytes, size, doc->crunch);
        if (ok) {
            doc->attribute = static_cast<kq_twbtexteditorattribute *>(
                kq_mem_alloc(static_cast<unsigned>(size > 0 ? size : 1)));
            ok = doc->attribute != nullptr;
        }
        if (ok) {
            kq_filechunck_read(handle, doc->attribute, size);
            doc->nbattribute = count;
            doc->attributesize = size;
        }
    }
    kq_filechunck_close(handle);
    return ok;
}

// Reads a count and then that many BVLD chunks lying inside BITM. A count that the payload has no
// room for is refused before the pointer array is made.
bool readbitmaps(kq_twbtexteditor *doc, int handle, int end)
{
    int payload = openchild(handle, end, "BITM");
    if (payload < 0)
        return false;
    int count = -1;
    if (payload >= kq_texteditor_countsize)
        kq_filechunck_readint32(handle, &count);
    // Every bitmap is at least a chunk header.
    bool ok = count >= 0 && count <= (payload - kq_texteditor_countsize) / kq_filechunck_headersize;
    if (ok && count > 0) {
        kq_array_create(&doc->nbbitmap, cells(&doc->bitmap), kq_texteditor_pointersize, count);
        ok = doc->nbbitmap == count;
    }
    // Offset within the BITM payload where the next search begins, at first just past the count.
    int at = kq_texteditor_countsize;
    for (int i = 0; ok && i < count; i++) {
        // The next BVLD from here; a missing one leaves the rest null.
        if (kq_filechunck_openread(handle, end, "BVLD", at) < 0)
            break;
        // The chunk is opened here only to learn from the close where the following one starts;
        // kq_bitmap_loadchunck is then given the old offset and finds the same chunk itself.
        int next = kq_filechunck_close(handle);
        doc->bitmap[i] = kq_bitmap_loadchunck(handle, end, at);
        at = next;
    }
    kq_filechunck_close(handle);
    return ok;
}

// The order matters: PACK gives the level readtext needs, and readtext sets the line count and
// form that readattributes relies on.
bool readbody(kq_twbtexteditor *doc, int handle, int end, int version)
{
    int level = 0;
    if (!kq_filechunck_readchildint(handle, end, "PACK", &level) || !validlevel(level))
        return false;
    if (version >= kq_texteditor_versionname) {
        if (openchild(handle, end, "NAME") < 0)
            return false;
        kq_filechunck_readstringversion(handle, version, doc->name);
        kq_filechunck_close(handle);
    }
    if (version < kq_texteditor_versionoldest)
        return false;
    if (!readtext(doc, handle, end, version, level) || !readattributes(doc, handle, end, version) ||
        !readbitmaps(doc, handle, end))
        return false;
    // A document still packed has no plain lines to check yet, so it is only marked as unchecked.
    if (doc->crunch == 0)
        kq_texteditor_checklines(doc);
    else
        doc->unchecked = 1;
    return true;
}

// The running key sum is kept as s mod 95, never negative: password bytes
// from 128 make the signed sum negative, whose remainder would take a
// character below 32 (a NUL would cut the line). For sums that stay
// positive (ASCII passwords) the results are the same.
template <bool encrypt>
void scramble(kq_twbtexteditor *doc, const char *password)
{
    if (doc == nullptr || password == nullptr)
        return;
    int length = kq_str_getsize(password);
    // An empty password leaves the text as it is; it would also make the remainder by length below
    // a division by zero.
    if (length <= 0)
        return;
    // Characters are changed in place, so the lines have to be plain first. The document is left
    // unpacked.
    kq_texteditor_unpack(doc);
    // The sum s and the password position j run on from line to line, so the result for a
    // character depends on all the printable ones before it. Both directions must therefore start
    // at the first line and see the same lines in the same order.
    int s = 0;
    int j = 0;
    for (int i = 0; i < doc->nbline; i++) {
        char *text = doc->line + static_cast<int64_t>(i) * kq_texteditor_linesize;
        for (int k = 0; k < kq_texteditor_linemax && text[k] != 0; k++) {
            int c = static_cast<uint8_t>(text[k]);
            // Skipped characters move neither s nor j. Printable ones stay printable when
            // scrambled, so decryption skips the same places and keeps in step.
            if (c < kq_texteditor_firstprint || c > kq_texteditor_lastprint)
                continue;
            // The first remainder can be negative, and adding 95 mends that. With s = 10 and a
            // password byte of -23 the sum is -13, then 82, and the last remainder leaves 82.
            s = ((s + static_cast<int8_t>(password[j])) % kq_texteditor_nbprint + kq_texteditor_nbprint) %
                kq_texteditor_nbprint;
            j = (j + 1) % length;
            // With s = 10, 'z' (122) becomes 90 + 10 = 100, then 5, then 37, which is '%'. Going
            // back, 37 - 10 + 63 = 90, and adding 32 gives 122. The 63 keeps the decrypting sum
            // above zero even for c = 32 and s = 94.
            if (encrypt)
                c = ((c - kq_texteditor_firstprint) + s) % kq_texteditor_nbprint + kq_texteditor_firstprint;
            else
                c = ((c - s) + (kq_texteditor_nbprint - kq_texteditor_firstprint)) % kq_texteditor_nbprint +
                    kq_texteditor_firstprint;
            text[k] = static_cast<char>(c);
        }
    }
}

} // namespace

kq_twbtexteditor *kq_winbox_texteditorloadtxt(const char *path)
{
    // A file of no size, or one whose size cannot be read, gives a new document rather than null.
    if (kq_file_getsize(path) <= 0)
        return kq_winbox_texteditornew();
    void *buffer = nullptr;
    int n = kq_file_load(path, &buffer);
    kq_twbtexteditor *doc =
        kq_texteditor_frombytes(static_cast<const char *>(buffer), n, {false, kq_texteditor_tabspaces});
    kq_mem_dealloc(buffer);
    return doc;
}

void kq_winbox_texteditorsavetxt(kq_twbtexteditor *doc, const char *path)
{
    if (doc == nullptr)
        return;
    char *buffer = nullptr;
    int size = 0;
    kq_winbox_texteditorconverttobuffer(doc, &buffer, &size);
    // No line feed after the last line.
    if (size > 0)
        size--;
    char temporary[kq_file_namesize];
    int file = -1;
    kq_file_opensave(path, &file, temporary);
    // The file is opened and closed even when there is nothing to write, so saving an empty text
    // still replaces the old contents.
    if (file >= 0) {
        if (size > 0)
            kq_file_write(file, buffer, size);
        kq_file_closesave(file, path, temporary);
    }
    kq_mem_dealloc(buffer);
}

// Writes the children that readbody looks for. A null document gives an ETXT chunk with nothing in
// it, which the loader refuses for want of VERS.
int kq_winbox_texteditorsavechunck(kq_twbtexteditor *doc, int handle)
{
    kq_filechunck_openwrite(handle, "ETXT");
    // A document in this state is unpacked before anything is written, since its crunch value goes
    // out as PACK and its blocks go out as they lie.
    if (doc != nullptr && doc->crunch == kq_texteditor_heldtexts)
        kq_texteditor_unpack(doc);
    if (doc != nullptr) {
        kq_filechunck_writechildint(handle, "VERS", kq_tolvenar_getversion());
        kq_filechunck_writechildint(handle, "PACK", doc->crunch);
        kq_filechunck_openwrite(handle, "NAME");
        kq_filechunck_writepackedstring(handle, doc->name);
        kq_filechunck_close(handle);
        if (doc->crunch == 0) {
            // What lies after a terminator is nobody's: it is not written.
            kq_texteditor_fillslots(doc);
            // The writes below take their byte counts from these fields, so for plain cells they
            // are worked out afresh from the line count. A packed document already holds its
            // packed sizes here.
            doc->linesize = doc->nbline * kq_texteditor_linesize;
            doc->attributesize = doc->nbline * kq_texteditor_attributesize;
        }
        kq_filechunck_openwrite(handle, "TEXT");
        kq_filechunck_writeint32(handle, doc->nbline);
        kq_filechunck_write(handle, doc->line, doc->linesize);
        kq_filechunck_close(handle);
        kq_filechunck_openwrite(handle, "XLIN");
        // The size goes before the count, the order readattributes expects from
        // kq_texteditor_versionxlinsize on.
        kq_filechunck_writeint32(handle, doc->attributesize);
        kq_filechunck_writeint32(handle, doc->nbattribute);
        kq_filechunck_write(handle, doc->attribute, doc->attributesize);
        kq_filechunck_close(handle);
        kq_filechunck_openwrite(handle, "BITM");
        kq_filechunck_writeint32(handle, doc->nbbitmap);
        for (int i = 0; i < doc->nbbitmap; i++)
            kq_bitmap_savechunck(doc->bitmap[i], handle);
        kq_filechunck_close(handle);
    }
    return kq_filechunck_close(handle);
}

kq_twbtexteditor *kq_winbox_texteditorloadchunck(int handle, int end, int start)
{
    if (kq_filechunck_openread(handle, end, "ETXT", start) < 0) {
        kq_winbox_printcolorconsol(kq_texteditor_notfound, kq_winbox_warningcolor);
        return nullptr;
    }
    int version = 0;
    if (!kq_filechunck_readchildint(handle, end, "VERS", &version)) {
        kq_filechunck_close(handle);
        return nullptr;
    }
    // A document from a later version is refused with a warning, before any of its contents are
    // read.
    if (version > kq_tolvenar_getversion()) {
        kq_filechunck_close(handle);
        kq_winbox_printcolorconsol(kq_texteditor_newer, kq_winbox_warningcolor);
        return nullptr;
    }
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    bool ok = doc != nullptr && readbody(doc, handle, end, version);
    kq_filechunck_close(handle);
    if (!ok) {
        // A failure part way through gives up the whole document, so callers get either a complete
        // one or null.
        kq_winbox_texteditorfree(doc);
        return nullptr;
    }
    return doc;
}

int kq_winbox_texteditorsave(kq_twbtexteditor *doc, const char *path)
{
    if (doc == nullptr)
        return 0;
    return kq_filechunck_savefile(path, doc, kq_winbox_texteditorsavechunck);
}

// A missing or empty file gives a new document, but one that is there and does not hold a valid
// document can give null.
kq_twbtexteditor *kq_winbox_texteditorload(const char *path)
{
    if (kq_file_getsize(path) <= 0)
        return kq_winbox_texteditornew();
    return kq_filechunck_loadfile(path, kq_winbox_texteditorloadchunck);
}

// Changes the document in memory; a caller that saves it scrambled has to decrypt it afterwards to
// go on editing.
void kq_winbox_texteditorencrypt(kq_twbtexteditor *doc, const char *password)
{
    scramble<true>(doc, password);
}

// Undoes encrypt only with the same password and unchanged text. Another password gives no error,
// just other printable characters.
void kq_winbox_texteditordecrypt(kq_twbtexteditor *doc, const char *password)
{
    scramble<false>(doc, password);
}
