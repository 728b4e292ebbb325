// Text documents: the line model, packing, copies and comparisons.
#include "kq_texteditor.h"

#include <bit>
#include <climits>
#include <cstring>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_crunch.h"
#include "kq_field.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_texteditor_local.h"
#include "kq_winbox.h"

namespace {

constexpr int kq_texteditor_attributesize = static_cast<int>(sizeof(kq_twbtexteditorattribute));
constexpr int kq_texteditor_pointersize = static_cast<int>(sizeof(kq_tbitmap *));
// Level 6 packs bitmaps with the texture coder of this family.
constexpr int kq_texteditor_crunchtc = 8;

// The array functions update the caller's pointer through a void **, so these overloads give them
// the address of the document's own field instead of a copy that would go stale when the block
// moves.
void **cells(char **p) { return reinterpret_cast<void **>(p); }
void **cells(kq_twbtexteditorattribute **p) { return reinterpret_cast<void **>(p); }
void **cells(kq_tbitmap ***p) { return reinterpret_cast<void **>(p); }

// Valid only on a plain document, since a packed or held line block has no fixed slots. The index
// is widened before the multiplication so that the byte offset cannot overflow an int; index 3 is
// byte 1536.
char *slot(kq_twbtexteditor *doc, int index)
{
    return doc->line + static_cast<int64_t>(index) * kq_texteditor_linesize;
}

// Cuts the text at 511 bytes and always terminates it; null gives an empty line. The move allows a
// text that overlaps the slot. Bytes after the terminator keep their old content, which
// kq_texteditor_fillslots clears when it matters.
void copyline(char *slot, const char *text)
{
    int n = 0;
    if (text != nullptr)
        while (n < kq_texteditor_linemax && text[n] != 0)
            n++;
    std::memmove(slot, text != nullptr ? text : "", static_cast<size_t>(n));
    slot[n] = 0;
}

// With 3 bitmaps the indexes 0 to 2 pass, while 3 or -5 become kq_texteditor_nobitmap.
int validbitmap(const kq_twbtexteditor *doc, int bitmap)
{
    return bitmap >= 0 && bitmap < doc->nbbitmap ? bitmap : kq_texteditor_nobitmap;
}

// Drops the lines and attributes in whichever form they are held and leaves the document plain and
// empty. Name, password and bitmaps are not touched, so the document stays usable afterwards.
void freeblocks(kq_twbtexteditor *doc)
{
    // In a packed or held document nbline counts lines, not cells of the block, so the blocks go
    // straight back to the allocator and the fields are reset by hand.
    if (doc->crunch != 0) {
        kq_mem_dealloc(doc->line);
        kq_mem_dealloc(doc->attribute);
        doc->line = nullptr;
        doc->attribute = nullptr;
        doc->nbline = 0;
        doc->nbattribute = 0;
        doc->crunch = 0;
    } else {
        kq_array_free(&doc->nbline, cells(&doc->line));
        kq_array_free(&doc->nbattribute, cells(&doc->attribute));
    }
    doc->linesize = 0;
    doc->attributesize = 0;
    doc->unchecked = 0;
}

// A packed block into a cleared plain block of n bytes: a damaged stream
// leaves the rest zero.
void *unpackblock(void *packed, int packedsize, int64_t n, int level)
{
    // The allocator and the coder take int sizes, so a total that does not fit is refused before
    // it is narrowed.
    if (n <= 0 || n > INT32_MAX)
        return nullptr;
    auto *plain = static_cast<uint8_t *>(kq_mem_clearalloc(static_cast<int>(n)));
    if (plain == nullptr)
        return nullptr;
    // The coder gets the addresses of these two pointers, so the start of the block is kept in
    // plain for the return.
    auto *src = static_cast<uint8_t *>(packed);
    uint8_t *dst = plain;
    if (src != nullptr && packedsize > 0)
        kq_crunch_unpackbounded(&src, src + packedsize, &dst, static_cast<int>(n), level);
    return plain;
}

// The packed form of n bytes at level, shrunk; null when it cannot be made.
void *packblock(void *plain, int64_t n, int level, int *packedsize)
{
    // Keeps n below half the int range, less what the coder asks for an empty input, before the
    // size is narrowed and the output buffer is sized from it.
    if (n <= 0 || n > (INT32_MAX - kq_crunch_getsize(0)) / 2)
        return nullptr;
    int size = static_cast<int>(n);
    auto *packed = static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(kq_crunch_getsize(size))));
    if (packed == nullptr)
        return nullptr;
    // size goes in as the plain byte count and comes back as the packed one, which is what the
    // block is then shrunk to.
    kq_crunch_pack(static_cast<uint8_t *>(plain), nullptr, packed, 0, &size, level);
    *packedsize = size;
    // At least one byte is asked for, so the shrink is never a request for zero bytes.
    return kq_mem_realloc(packed, static_cast<unsigned>(size > 0 ? size : 1));
}

// Held texts sit in a block of heldroom(linesize) bytes: it doubles as
// they grow, so the block needs no size of its own.
constexpr int64_t kq_texteditor_heldfirst = 4096;

// The room follows from the used bytes alone: up to 4096 give 4096, 4097 gives 8192 and 8193 gives
// 16384. An append can therefore work out the size of the present block from linesize.
int64_t heldroom(int64_t used)
{
    return used <= kq_texteditor_heldfirst ? kq_texteditor_heldfirst
                                           : static_cast<int64_t>(std::bit_ceil(static_cast<uint64_t>(used)));
}

// Held texts into cleared slots, each line of colour 0 and no bitmap: the
// document its appends would have made line by line. A failed allocation
// leaves it empty, as a failed unpack does.
void layoutheld(kq_twbtexteditor *doc)
{
    // The text block and its line count are taken out first, so that the array calls below start
    // from null pointers and zero counts and the document already reads as plain if one of them
    // fails.
    char *texts = doc->line;
    int n = doc->nbline;
    doc->line = nullptr;
    doc->attribute = nullptr;
    doc->nbline = doc->nbattribute = 0;
    doc->crunch = 0;
    doc->linesize = doc->attributesize = doc->unchecked = 0;
    kq_array_create(&doc->nbline, cells(&doc->line), kq_texteditor_linesize, n);
    kq_array_create(&doc->nbattribute, cells(&doc->attribute), kq_texteditor_attributesize, n);
    // Success is judged by the counts: both arrays must have reached n lines, otherwise neither is
    // kept.
    if (doc->nbline != n || doc->nbattribute != n) {
        freeblocks(doc);
        kq_mem_dealloc(texts);
        return;
    }
    const char *p = texts;
    // The texts lie back to back, each with its terminator: for "ab" and "c" the pointer moves on
    // by 3, then by 2. Only the characters are copied, since the cleared slot supplies the
    // terminator.
    for (int i = 0; i < n; i++) {
        size_t k = std::strlen(p);
        std::memcpy(slot(doc, i), p, k);
        doc->attribute[i] = {0, kq_texteditor_nobitmap};
        p += k + 1;
    }
    doc->linesize = n * kq_texteditor_linesize;
    doc->attributesize = n * kq_texteditor_attributesize;
    kq_mem_dealloc(texts);
}

// The gate in front of all access to lines. Afterwards crunch is 0 and the line and attribute
// arrays can be indexed, or the document is empty because memory ran out. Callers must test an
// index against nbline after this call, not before, as the count can drop to 0.
void unpack(kq_twbtexteditor *doc)
{
    if (doc->crunch == 0)
        return;
    if (doc->crunch == kq_texteditor_heldtexts) {
        layoutheld(doc);
        return;
    }
    int n = doc->nbline;
    int level = doc->crunch;
    // Both blocks are unpacked before either packed one is released, as the sizes and pointers of
    // the packed form are still needed here. The plain sizes come from the line count: 100 lines
    // make 51200 bytes of slots and 800 of attributes.
    void *line = unpackblock(doc->line, doc->linesize, static_cast<int64_t>(n) * kq_texteditor_linesize, level);
    void *attribute =
        unpackblock(doc->attribute, doc->attributesize, static_cast<int64_t>(n) * kq_texteditor_attributesize, level);
    kq_mem_dealloc(doc->line);
    kq_mem_dealloc(doc->attribute);
    doc->crunch = 0;
    // Lines without attributes, or the reverse, would break the rule that both arrays have nbline
    // cells, so one failure discards both.
    if (line == nullptr || attribute == nullptr) {
        kq_mem_dealloc(line);
        kq_mem_dealloc(attribute);
        doc->line = nullptr;
        doc->attribute = nullptr;
        doc->nbline = doc->nbattribute = 0;
        doc->linesize = doc->attributesize = doc->unchecked = 0;
        return;
    }
    doc->line = static_cast<char *>(line);
    doc->attribute = static_cast<kq_twbtexteditorattribute *>(attribute);
    doc->nbattribute = n;
    doc->linesize = n * kq_texteditor_linesize;
    doc->attributesize = n * kq_texteditor_attributesize;
    // Has to wait until the plain pointers are in place and crunch is 0, because the check walks
    // slots and attribute cells by index.
    if (doc->unchecked != 0)
        kq_texteditor_checklines(doc);
    doc->unchecked = 0;
}

// Levels below the highest are handed to the bitmaps as their crunch type unchanged. The highest
// selects the texture coder, whose family has to be set before the first bitmap is crunched.
void crunchbitmaps(kq_twbtexteditor *doc, int level)
{
    int type = level;
    if (level == kq_texteditor_maxlevel) {
        kq_bitmap_setcrunchtc(kq_texteditor_crunchtc);
        type = kq_bitmap_crunchkqtc;
    }
    for (int i = 0; i < doc->nbbitmap; i++)
        kq_bitmap_crunch(doc->bitmap[i], type);
}

// One body for both comparisons: the string function is a template argument and is applied to the
// name as well as to each line. Both documents are left unpacked. Bitmaps are compared by their
// number and by the indexes the lines hold, not by their pixels. A null document counts as
// different, even from another null.
template <int (*compare)(const char *, const char *)>
int comparedocs(kq_twbtexteditor *doc, kq_twbtexteditor *other)
{
    if (doc == nullptr || other == nullptr)
        return -1;
    unpack(doc);
    unpack(other);
    if (compare(doc->name, other->name) != 0 || doc->nbline != other->nbline || doc->nbbitmap != other->nbbitmap)
        return -1;
    for (int i = 0; i < doc->nbline; i++) {
        const kq_twbtexteditorattribute &a = doc->attribute[i];
        const kq_twbtexteditorattribute &b = other->attribute[i];
        if (compare(slot(doc, i), slot(other, i)) != 0 || a.color != b.color || a.bitmap != b.bitmap)
            return -1;
    }
    return 0;
}

} // namespace

// ---- shared with the file half ----

void kq_texteditor_fillslots(kq_twbtexteditor *doc)
{
    // Expects a plain document. A line of 5 characters has its remaining 507 bytes zeroed, so two
    // documents with the same texts also have the same bytes, whatever longer lines the slots held
    // before.
    for (int i = 0; i < doc->nbline; i++) {
        char *s = slot(doc, i);
        int n = static_cast<int>(strnlen(s, kq_texteditor_linesize));
        std::memset(s + n, 0, static_cast<size_t>(kq_texteditor_linesize - n));
    }
}


// Makes stored lines fit the rules the other functions rely on: each slot ends in a terminator and
// each bitmap index is inside the list or -1. It needs a plain document whose bitmap count is
// already set.
void kq_texteditor_checklines(kq_twbtexteditor *doc)
{
    for (int i = 0; i < doc->nbline; i++) {
        slot(doc, i)[kq_texteditor_linemax] = 0;
        doc->attribute[i].bitmap = validbitmap(doc, doc->attribute[i].bitmap);
    }
}

// Works in two passes over the bytes, the first counting lines and the second filling slots. There
// is one line more than there are line feeds, so "a\nb\n" gives three lines, the last one empty.
// Null or empty input gives a document without lines, not one with an empty line.
kq_twbtexteditor *kq_texteditor_frombytes(const char *text, int length, const kq_ttexteditorreader &reader)
{
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    if (doc == nullptr || text == nullptr || length <= 0)
        return doc;
    int end = length;
    int nbline = 1;
    for (int i = 0; i < length; i++) {
        // With nulends the text stops at the first zero byte, and the second pass must use the
        // same end, or it would meet line feeds that were never counted and write past the last
        // slot.
        if (text[i] == 0 && reader.nulends) {
            end = i;
            break;
        }
        if (text[i] == '\n')
            nbline++;
    }
    // Counted first: one allocation for a document of any size.
    kq_array_create(&doc->nbline, cells(&doc->line), kq_texteditor_linesize, nbline);
    kq_array_create(&doc->nbattribute, cells(&doc->attribute), kq_texteditor_attributesize, nbline);
    if (doc->nbline != nbline || doc->nbattribute != nbline) {
        freeblocks(doc);
        return doc;
    }
    for (int i = 0; i < nbline; i++)
        doc->attribute[i] = {kq_texteditor_colorsyntax, kq_texteditor_nobitmap};
    int line = 0;
    int n = 0;
    // Characters past 511 are dropped until the next line feed resets n. No terminator is written,
    // as the slots start out cleared and the last byte is never reached.
    auto put = [&](char c) {
        if (n < kq_texteditor_linemax)
            slot(doc, line)[n++] = c;
    };
    for (int i = 0; i < end; i++) {
        char c = text[i];
        if (c == '\n') {
            line++;
            n = 0;
        } else if (c == '\r' || c == 0) {
            // A zero byte gets here only when the reader does not end at it; it is then skipped
            // like a carriage return.
            continue;
        } else if (c == '\t' && reader.tabspaces > 0) {
            // A reader with tabspaces 0 falls through to the last branch and keeps the tab itself.
            for (int k = 0; k < reader.tabspaces; k++)
                put(' ');
        } else {
            put(c);
        }
    }
    doc->linesize = nbline * kq_texteditor_linesize;
    doc->attributesize = nbline * kq_texteditor_attributesize;
    return doc;
}

// The count is read after unpacking, so the caller sees 0 when the blocks could not be made.
int kq_texteditor_unpack(kq_twbtexteditor *doc)
{
    unpack(doc);
    return doc->nbline;
}

// ---- model ----

kq_twbtexteditor *kq_winbox_texteditornew()
{
    // Cleared memory is a valid empty document: ref 0 means one owner, crunch 0 means plain, and
    // there are no lines, bitmaps or view. The result is null when the allocation fails.
    return static_cast<kq_twbtexteditor *>(kq_mem_clearalloc(static_cast<int>(sizeof(kq_twbtexteditor))));
}

kq_twbtexteditor *kq_winbox_texteditorcreatefrombuffer(const char *text, int length)
{
    return kq_texteditor_frombytes(text, length, {true, 0});
}

// The count holds the owners beyond the first. After one addref the first free returns 0 and keeps
// the record, and the second returns -1 and releases it. Null also returns 0, so only -1 tells
// that a document is gone.
int kq_winbox_texteditorfree(kq_twbtexteditor *doc)
{
    if (doc == nullptr)
        return 0;
    doc->ref--;
    if (doc->ref >= 0)
        return doc->ref;
    freeblocks(doc);
    for (int i = 0; i < doc->nbbitmap; i++)
        kq_bitmap_free(doc->bitmap[i]);
    kq_array_free(&doc->nbbitmap, cells(&doc->bitmap));
    kq_mem_dealloc(doc);
    return -1;
}

int kq_winbox_texteditoraddref(kq_twbtexteditor *doc)
{
    return doc != nullptr ? ++doc->ref : 0;
}

int kq_winbox_texteditorgetref(kq_twbtexteditor *doc)
{
    return doc != nullptr ? doc->ref : 0;
}

// Points into the record itself, so it is valid only as long as the document is.
char *kq_winbox_texteditorgetname(kq_twbtexteditor *doc)
{
    return doc != nullptr ? doc->name : nullptr;
}

void kq_winbox_texteditorsetname(kq_twbtexteditor *doc, const char *name)
{
    // The name field is as large as a line slot, which is why the line copy and its cut at 511 fit
    // it.
    if (doc != nullptr)
        copyline(doc->name, name);
}

int kq_winbox_texteditorgetnbline(kq_twbtexteditor *doc)
{
    // Right in all forms, since packing and holding leave nbline as the number of lines; no
    // unpacking is needed.
    return doc != nullptr ? doc->nbline : 0;
}

// The text returned is the slot itself, not a copy. Inserting or deleting lines, packing or
// releasing the document can move or free it, so it should not be kept across such calls.
int kq_winbox_texteditorgetline(kq_twbtexteditor *doc, char **text, int *color, int *bitmap, int index)
{
    if (doc != nullptr)
        unpack(doc);
    // Tested after unpacking, because a failed unpack leaves no lines and the index is then
    // outside.
    bool inside = doc != nullptr && index >= 0 && index < doc->nbline;
    if (text != nullptr)
        *text = inside ? slot(doc, index) : nullptr;
    if (color != nullptr)
        *color = inside ? doc->attribute[index].color : 0;
    if (bitmap != nullptr)
        *bitmap = inside ? doc->attribute[index].bitmap : 0;
    return inside ? 1 : 0;
}

void kq_winbox_texteditorsetline(kq_twbtexteditor *doc, const char *text, int color, int bitmap, int index)
{
    if (doc == nullptr)
        return;
    unpack(doc);
    if (index < 0 || index >= doc->nbline)
        return;
    copyline(slot(doc, index), text);
    doc->attribute[index] = {color, validbitmap(doc, bitmap)};
}

// Building a document line by line would take 512 bytes for each line; here only the characters
// and a terminator are stored until something needs slots. The held form can start only on a
// document with no line block at all; any other goes through the ordinary insert.
void kq_winbox_texteditorappendline(kq_twbtexteditor *doc, const char *text)
{
    if (doc == nullptr)
        return;
    bool held = doc->crunch == kq_texteditor_heldtexts;
    bool empty = doc->crunch == 0 && doc->nbline == 0 && doc->line == nullptr && doc->attribute == nullptr;
    int n = 0;
    if (text != nullptr)
        while (n < kq_texteditor_linemax && text[n] != 0)
            n++;
    // linesize counts the bytes in use here, terminators included: after "abc" it is 4, and adding
    // "de" makes it 7.
    int64_t used = held ? doc->linesize : 0;
    int64_t need = used + n + 1;
    // Held only while the laid-out document could be made.
    bool fits = (held || empty) && heldroom(need) <= static_cast<int64_t>(kq_mem_sizemax) &&
                kq_mem_getcellbytes(static_cast<int64_t>(doc->nbline) + 1, kq_texteditor_linesize) >= 0;
    if (!fits) {
        // On a held document the insert lays out the texts first, so the lines gathered so far are
        // kept and later appends take this path too.
        kq_winbox_texteditorinsertline(doc, text, 0, kq_texteditor_nobitmap, -1);
        return;
    }
    // The block is replaced only when the new text crosses its room: with 4090 bytes used, a text
    // of 10 needs 4101, more than 4096, so the block grows to 8192.
    if (!held || need > heldroom(used)) {
        auto size = static_cast<unsigned>(heldroom(need));
        void *block = held ? kq_mem_realloc(doc->line, size) : kq_mem_alloc(size);
        // Nothing in the document has changed yet, so a failed allocation only loses the new line.
        if (block == nullptr)
            return;
        doc->line = static_cast<char *>(block);
    }
    std::memcpy(doc->line + used, text != nullptr ? text : "", static_cast<size_t>(n));
    doc->line[used + n] = 0;
    doc->linesize = static_cast<int>(need);
    doc->nbline++;
    doc->nbattribute = doc->nbline;
    // Marks the block as texts rather than slots, and is set only once the text and the counts are
    // in place.
    doc->crunch = kq_texteditor_heldtexts;
}

void kq_winbox_texteditorinsertline(kq_twbtexteditor *doc, const char *text, int color, int bitmap, int index)
{
    if (doc == nullptr)
        return;
    unpack(doc);
    // Resolved after unpacking so that it names the end of the lines as they now stand. An index
    // equal to nbline is accepted as well and also appends.
    if (index == -1)
        index = doc->nbline;
    if (index < 0 || index > doc->nbline)
        return;
    // A cell is inserted at the same index in both arrays, since a line and its attribute are
    // matched by index alone.
    char *s = static_cast<char *>(kq_array_insertcell(&doc->nbline, cells(&doc->line), kq_texteditor_linesize, index));
    auto *a = static_cast<kq_twbtexteditorattribute *>(
        kq_array_insertcell(&doc->nbattribute, cells(&doc->attribute), kq_texteditor_attributesize, index));
    if (s != nullptr)
        copyline(s, text);
    if (a != nullptr)
        *a = {color, validbitmap(doc, bitmap)};
}

// Range checks and unpacking are left to the block form.
void kq_winbox_texteditordeleteline(kq_twbtexteditor *doc, int index)
{
    kq_winbox_texteditordeleteblock(doc, index, 1);
}

void kq_winbox_texteditorinsertblock(kq_twbtexteditor *doc, int index, int count)
{
    if (doc == nullptr)
        return;
    unpack(doc);
    if (index < 0 || index > doc->nbline || count <= 0)
        return;
    kq_array_insertblock(&doc->nbline, cells(&doc->line), kq_texteditor_linesize, index, count);
    kq_array_insertblock(&doc->nbattribute, cells(&doc->attribute), kq_texteditor_attributesize, index, count);
}

void kq_winbox_texteditorinsertblocknz(kq_twbtexteditor *doc, int index, int count)
{
    if (doc == nullptr)
        return;
    unpack(doc);
    if (index < 0 || index > doc->nbline || count <= 0)
        return;
    // Only the text slots skip the clearing; the attribute cells are still inserted cleared.
    kq_array_insertblocknz(&doc->nbline, cells(&doc->line), kq_texteditor_linesize, index, count);
    kq_array_insertblock(&doc->nbattribute, cells(&doc->attribute), kq_texteditor_attributesize, index, count);
}

void kq_winbox_texteditordeleteblock(kq_twbtexteditor *doc, int first, int count)
{
    if (doc == nullptr)
        return;
    unpack(doc);
    if (first < 0 || count <= 0 || static_cast<int64_t>(first) + count > doc->nbline)
        return;
    kq_array_deleteblock(&doc->nbline, cells(&doc->line), kq_texteditor_linesize, first, count);
    kq_array_deleteblock(&doc->nbattribute, cells(&doc->attribute), kq_texteditor_attributesize, first, count);
}

void kq_winbox_texteditordeleteallline(kq_twbtexteditor *doc)
{
    if (doc == nullptr)
        return;
    unpack(doc);
    // Only the lines go; the bitmaps stay with the document and keep their indexes.
    freeblocks(doc);
}

int kq_winbox_texteditorgetnbbitmap(kq_twbtexteditor *doc)
{
    return doc != nullptr ? doc->nbbitmap : 0;
}

// The document still owns the bitmap returned, so the caller must not free it.
kq_tbitmap *kq_winbox_texteditorgetptrbitmap(kq_twbtexteditor *doc, int index)
{
    if (doc == nullptr || index < 0 || index >= doc->nbbitmap)
        return nullptr;
    return doc->bitmap[index];
}

// On success the document owns the bitmap and will free it; on -1 it stays with the caller.
int kq_winbox_texteditorinsertbitmap(kq_twbtexteditor *doc, kq_tbitmap *bitmap)
{
    if (doc == nullptr || bitmap == nullptr)
        return -1;
    // The very object already held stays where it is: freeing it would
    // leave the list pointing at released memory.
    for (int i = 0; i < doc->nbbitmap; i++)
        if (doc->bitmap[i] == bitmap)
            return i;
    // A replacement takes over the index of the bitmap it frees, so lines that refer to it show
    // the new one without being renumbered.
    for (int i = 0; i < doc->nbbitmap; i++) {
        if (doc->bitmap[i] != nullptr && kq_str_cmpcase(doc->bitmap[i]->name, bitmap->name) == 0) {
            kq_bitmap_free(doc->bitmap[i]);
            doc->bitmap[i] = bitmap;
            return i;
        }
    }
    auto *cell = static_cast<kq_tbitmap **>(
        kq_array_insertcellend(&doc->nbbitmap, cells(&doc->bitmap), kq_texteditor_pointersize));
    if (cell == nullptr)
        return -1;
    *cell = bitmap;
    return doc->nbbitmap - 1;
}

int kq_winbox_texteditorinsertpicture(kq_twbtexteditor *doc)
{
    if (doc == nullptr)
        return -1;
    kq_tbitmap *picture = kq_winbox_applicationloadpicture();
    if (picture == nullptr)
        return -1;
    const int at = kq_winbox_texteditorinsertbitmap(doc, picture);
    // Not taken: the picture would be nobody's.
    if (at < 0)
        kq_bitmap_free(picture);
    return at;
}

// Since the bitmap is only taken off the list, a caller that wants to free it has to fetch its
// pointer before this call.
void kq_winbox_texteditordeletebitmap(kq_twbtexteditor *doc, int index)
{
    if (doc == nullptr || index < 0 || index >= doc->nbbitmap)
        return;
    // Must come before the list shrinks: unpacking can check the indexes against the bitmap count,
    // and they still use the old numbering.
    unpack(doc);
    kq_array_deletecell(&doc->nbbitmap, cells(&doc->bitmap), kq_texteditor_pointersize, index);
    // Deleting index 1 leaves references to 0 alone, turns 1 into -1 and 2 into 1.
    for (int i = 0; i < doc->nbline; i++) {
        int32_t &b = doc->attribute[i].bitmap;
        if (b == index)
            b = kq_texteditor_nobitmap;
        else if (b > index)
            b--;
    }
}

kq_twbtexteditor *kq_winbox_texteditorcopy(kq_twbtexteditor *doc)
{
    if (doc == nullptr)
        return nullptr;
    // A packed source stays packed: the copy unpacks bytes of its own, so
    // the source need not be packed again after it is read.
    if (doc->crunch <= 0)
        unpack(doc);
    kq_twbtexteditor *copy = kq_winbox_texteditornew();
    if (copy == nullptr)
        return nullptr;
    // A copy is a new owner without a view: sharing the count would keep a
    // shared source's copy from ever being released, sharing the view would
    // give two records one window and its buffers.
    std::memcpy(copy->name, doc->name, sizeof copy->name);
    std::memcpy(copy->password, doc->password, sizeof copy->password);
    if (doc->crunch > 0) {
        copy->line = static_cast<char *>(kq_mem_copyalloc(doc->line, doc->linesize));
        copy->attribute =
            static_cast<kq_twbtexteditorattribute *>(kq_mem_copyalloc(doc->attribute, doc->attributesize));
        copy->nbline = copy->nbattribute = doc->nbline;
        copy->linesize = doc->linesize;
        copy->attributesize = doc->attributesize;
        copy->crunch = doc->crunch;
        copy->unchecked = doc->unchecked;
        // crunch is already set on the copy, so a half-made pair of blocks is released as packed
        // memory and the unpack that follows finds nothing to do.
        if (copy->line == nullptr || copy->attribute == nullptr)
            freeblocks(copy);
        unpack(copy);
    } else {
        kq_array_copy(&copy->nbline, cells(&copy->line), kq_texteditor_linesize, doc->nbline, doc->line);
        kq_array_copy(&copy->nbattribute, cells(&copy->attribute), kq_texteditor_attributesize, doc->nbattribute,
                      doc->attribute);
        // Unequal counts mean that one of the two copies failed; the copy then has no lines and
        // both sizes come out as 0.
        if (copy->nbline != copy->nbattribute)
            freeblocks(copy);
        copy->linesize = copy->nbline * kq_texteditor_linesize;
        copy->attributesize = copy->nbline * kq_texteditor_attributesize;
    }
    kq_array_create(&copy->nbbitmap, cells(&copy->bitmap), kq_texteditor_pointersize, doc->nbbitmap);
    // Bounded by the copy's own count, so no cell is written that its list does not have.
    for (int i = 0; i < copy->nbbitmap; i++)
        copy->bitmap[i] = kq_bitmap_copy(doc->bitmap[i]);
    return copy;
}

// Going from one level to another passes through the plain form. If packing fails, the document
// remains plain and complete, so the caller can tell from crunch whether the level was reached.
void kq_winbox_texteditorcrunch(kq_twbtexteditor *doc, int level)
{
    if (doc == nullptr || level < 0 || level > kq_texteditor_maxlevel)
        return;
    // There is nothing to pack without lines, so an empty document is treated as a request for
    // level 0.
    if (doc->nbline == 0)
        level = 0;
    if (level == doc->crunch)
        return;
    unpack(doc);
    // Packed forms depend on the texts alone.
    kq_texteditor_fillslots(doc);
    if (level == 0 || doc->nbline == 0)
        return;
    int64_t linebytes = static_cast<int64_t>(doc->nbline) * kq_texteditor_linesize;
    int64_t attributebytes = static_cast<int64_t>(doc->nbline) * kq_texteditor_attributesize;
    int linesize = 0;
    int attributesize = 0;
    // Both streams are made beside the plain blocks, and the document is changed only when both
    // exist.
    void *line = packblock(doc->line, linebytes, level, &linesize);
    void *attribute = line != nullptr ? packblock(doc->attribute, attributebytes, level, &attributesize) : nullptr;
    if (line == nullptr || attribute == nullptr) {
        // The attributes are tried only after the lines succeeded, so the line stream is the only
        // one that can be left over here.
        kq_mem_dealloc(line);
        return;
    }
    // Done only once the streams are certain. Unpacking the document later does not touch the
    // bitmaps, so they stay as crunched here.
    crunchbitmaps(doc, level);
    kq_mem_dealloc(doc->line);
    kq_mem_dealloc(doc->attribute);
    doc->line = static_cast<char *>(line);
    doc->attribute = static_cast<kq_twbtexteditorattribute *>(attribute);
    doc->linesize = linesize;
    doc->attributesize = attributesize;
    doc->crunch = level;
}

// The outputs are reset before anything else, so each early return leaves null and 0. For the
// lines "ab" and "" the result is "ab\n\n" with size 4.
void kq_winbox_texteditorconverttobuffer(kq_twbtexteditor *doc, char **buffer, int *size)
{
    if (buffer != nullptr)
        *buffer = nullptr;
    if (size != nullptr)
        *size = 0;
    if (doc == nullptr || buffer == nullptr)
        return;
    unpack(doc);
    // The slots' total size is always enough: a line gives at most 511 characters and its line
    // feed takes the place of the terminator.
    int64_t most = static_cast<int64_t>(doc->nbline) * kq_texteditor_linesize;
    if (doc->nbline <= 0 || most > INT32_MAX)
        return;
    auto *out = static_cast<char *>(kq_mem_alloc(static_cast<unsigned>(most)));
    if (out == nullptr)
        return;
    int n = 0;
    for (int i = 0; i < doc->nbline; i++) {
        const char *s = slot(doc, i);
        int k = static_cast<int>(strnlen(s, kq_texteditor_linemax));
        std::memcpy(out + n, s, static_cast<size_t>(k));
        n += k;
        out[n++] = '\n';
    }
    *buffer = static_cast<char *>(kq_mem_realloc(out, static_cast<unsigned>(n)));
    if (size != nullptr)
        *size = n;
}

// The lines' checksums are joined by exclusive or, so the order of the lines does not affect the
// result. Name, colours and bitmaps are not part of it.
int kq_winbox_texteditorgetcrc(kq_twbtexteditor *doc)
{
    if (doc == nullptr)
        return 0;
    unpack(doc);
    uint32_t crc = 0;
    for (int i = 0; i < doc->nbline; i++)
        crc ^= static_cast<uint32_t>(kq_str_getcrc(slot(doc, i)));
    return static_cast<int>(crc);
}

int kq_winbox_texteditorcmp(kq_twbtexteditor *doc, kq_twbtexteditor *other)
{
    return comparedocs<kq_str_cmp>(doc, other);
}

int kq_winbox_texteditorcmpcase(kq_twbtexteditor *doc, kq_twbtexteditor *other)
{
    return comparedocs<kq_str_cmpcase>(doc, other);
}

// The position is kept in the toolkit's shared record, not in a document, so one pair serves all
// documents. Either output may be null.
void kq_winbox_texteditorgetstartupcursor(int *column, int *line)
{
    if (column != nullptr)
        *column = ptr_twinbox.texteditorcursorx;
    if (line != nullptr)
        *line = ptr_twinbox.texteditorcursory;
}

void kq_winbox_texteditorsetstartupcursor(int column, int line)
{
    ptr_twinbox.texteditorcursorx = column;
    ptr_twinbox.texteditorcursory = line;
}

namespace {

// Fields copy and release their document through the editor: lent by the
// unit that makes every document, so whoever holds one has the lend.
[[maybe_unused]] const bool kq_texteditor_fieldlent =
    (kq_field_settexteditorlend(kq_winbox_texteditorcopy, kq_winbox_texteditorfree), true);

} // namespace
