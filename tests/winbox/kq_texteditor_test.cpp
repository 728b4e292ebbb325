/*
 * Checks the text document kq_twbtexteditor: line editing, attached bitmaps, packing, plain and
 * ETXT files, scrambling, and its life inside a field. A document may hold its lines in slots of
 * 512 bytes, as appended texts back to back, or packed, and reading a line brings it into the slot
 * form. Tests of the other forms therefore look at crunch and linesize before they read lines.
 * Many checks build two documents by different routes and require equal saved bytes. For stored
 * files, build assembles an ETXT by hand, so that its version and counts can be set freely.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_fieldtexteditor.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"

namespace {

class TextEditor : public kq_chunkfilecapturetest {};

using bytes = std::string;
using kq_chunkbytes::chunk;
using kq_chunkbytes::le16;
using kq_chunkbytes::le32;
using kq_chunkbytes::packed;

// Copies the texts out through the getter. The read is not neutral: it unpacks a packed document
// and lays out appended lines, so crunch and linesize must be checked first. The damage test also
// passes null documents, for which the line count must not be positive.
std::vector<std::string> lines(kq_twbtexteditor *doc)
{
    std::vector<std::string> out;
    for (int i = 0; i < kq_winbox_texteditorgetnbline(doc); i++) {
        char *text = nullptr;
        kq_winbox_texteditorgetline(doc, &text, nullptr, nullptr, i);
        out.push_back(text);
    }
    return out;
}

// One flat list: line i has its colour at 2 * i and its bitmap reference at 2 * i + 1.
std::vector<int> attributes(kq_twbtexteditor *doc)
{
    std::vector<int> out;
    for (int i = 0; i < kq_winbox_texteditorgetnbline(doc); i++) {
        int c = 0, b = 0;
        kq_winbox_texteditorgetline(doc, nullptr, &c, &b, i);
        out.push_back(c);
        out.push_back(b);
    }
    return out;
}

bytes savedchunk(kq_twbtexteditor *doc)
{
    // The file name is reused, so each save replaces the one before; the bytes are returned by
    // value and outlast it.
    EXPECT_EQ(kq_winbox_texteditorsave(doc, "doc.etx"), 0);
    return readall("doc.etx");
}

kq_twbtexteditor *loadbytes(const bytes &file)
{
    // The result is null when the loader rejects the bytes, which the damage tests count on. The
    // caller frees it.
    writeall("in.etx", file);
    return kq_winbox_texteditorload("in.etx");
}

kq_tbitmap *picture(const char *name, int seed)
{
    kq_tbitmap *b = kq_bitmap_create(name, 8, 4, 16);
    // A pattern that wraps at 256 and shifts with the seed, so pictures differ in content as well
    // as in name. A document takes over the picture once it is inserted.
    for (int i = 0; i < b->size; i++)
        b->picture[i] = static_cast<uint8_t>(i * 13 + seed);
    return b;
}

// The three lines, colours and references of the round trips, two bitmaps.
kq_twbtexteditor *sample()
{
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    kq_winbox_texteditorsetname(doc, "sample.zov");
    // The bitmaps go in before the lines, because a reference to a picture outside the list is
    // stored as -1. The last two lines refer to pictures 1 and 0.
    kq_winbox_texteditorinsertbitmap(doc, picture("one", 1));
    kq_winbox_texteditorinsertbitmap(doc, picture("two", 2));
    kq_winbox_texteditorinsertline(doc, "int a = 1;", -1, -1, -1);
    kq_winbox_texteditorinsertline(doc, "picture", 0x1234, 1, -1);
    kq_winbox_texteditorinsertline(doc, "  end", 7, 0, -1);
    return doc;
}

// An ETXT of a writer of that version, plain, the children given.
struct oldfile {
    int version;
    // Kept apart from lines so that a file can claim more lines than it stores.
    int textcount;    // TEXT count as stored
    int lines;        // slots actually stored
    bool xlinsize;    // XLIN starts with the block size
    // Number of pairs of colour and reference, eight bytes each. The loader rejects a count that
    // differs from the one in TEXT.
    int xlincount;
    int bitmapcount;
    bytes bitmapdata; // BITM after its count
};

bytes build(const oldfile &f)
{
    bytes name = bytes("old") + bytes(1, 0);
    bytes stream = packed(name, 6);
    // Before 6227 the name is a fixed field of 3 + 509 = 512 bytes. From 6227 on it is a 16-bit
    // length, here 4 with the terminator, then a 32-bit packed size and the packed bytes.
    bytes namebytes = f.version < 6227 ? bytes("old") + bytes(509, 0)
                                       : le16(static_cast<int>(name.size())) +
                                             le32(static_cast<int>(stream.size())) + stream;
    bytes text = le32(f.textcount);
    for (int i = 0; i < f.lines; i++) {
        bytes s = "line" + std::to_string(i);
        text += s + bytes(512 - s.size(), 0);
    }
    // The block size covers the pairs alone and not the count: two entries give 16.
    bytes xlin = f.xlinsize ? le32(f.xlincount * 8) : bytes();
    xlin += le32(f.xlincount);
    for (int i = 0; i < f.xlincount; i++)
        xlin += le32(7) + le32(i + 1);
    return chunk("ETXT", chunk("VERS", le32(f.version)) + chunk("PACK", le32(0)) + chunk("NAME", namebytes) +
                             chunk("TEXT", text) + chunk("XLIN", xlin) +
                             chunk("BITM", le32(f.bitmapcount) + f.bitmapdata));
}

TEST_F(TextEditor, BuffersBecomeLines)
{
    // A carriage return is dropped, and a newline at the end opens one more empty line. A zero
    // byte ends the text, so cd and q are lost although the size of 7 covers them. 600 characters
    // are cut to 511, which leaves room for the terminator in a slot of 512.
    struct {
        bytes buffer;
        std::vector<std::string> expected;
    } cases[] = {
        {bytes("a\r\nb\n"), {"a", "b", ""}},
        {bytes("x\ty"), {"x\ty"}},
        {bytes("ab\0cd\nq", 7), {"ab"}},
        {bytes(600, 'z'), {bytes(511, 'z')}},
        {bytes(""), {}},
    };
    for (const auto &c : cases) {
        kq_twbtexteditor *doc =
            kq_winbox_texteditorcreatefrombuffer(c.buffer.data(), static_cast<int>(c.buffer.size()));
        EXPECT_EQ(lines(doc), c.expected) << c.buffer;
        for (int i = 0; i < kq_winbox_texteditorgetnbline(doc); i++)
            EXPECT_EQ(attributes(doc)[2 * i], -1);
        kq_winbox_texteditorfree(doc);
    }
}

TEST_F(TextEditor, ConvertAndPlainFiles)
{
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    // Starting values that are neither null nor zero prove that both outputs are written even for
    // an empty document.
    char *buffer = reinterpret_cast<char *>(1);
    int size = 5;
    kq_winbox_texteditorconverttobuffer(doc, &buffer, &size);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);
    kq_winbox_texteditorsavetxt(doc, "empty.txt");
    EXPECT_EQ(readall("empty.txt"), "");
    kq_winbox_texteditorinsertline(doc, "a", -1, -1, -1);
    kq_winbox_texteditorinsertline(doc, "b", -1, -1, -1);
    kq_winbox_texteditorconverttobuffer(doc, &buffer, &size);
    // The buffer has a newline after each line, the last one included, whereas the text file saved
    // below has none at its end. The caller frees the buffer with kq_mem_dealloc.
    EXPECT_EQ(bytes(buffer, static_cast<size_t>(size)), "a\nb\n");
    kq_mem_dealloc(buffer);
    writeall("ab.txt", "old contents");
    kq_winbox_texteditorsavetxt(doc, "ab.txt");
    EXPECT_EQ(readall("ab.txt"), "a\nb");
    kq_winbox_texteditorfree(doc);

    // Loading a file differs from the buffer route in two points: a tab becomes two spaces, and
    // the zero byte after the newline is skipped, so the z behind it still forms a line.
    struct {
        bytes file;
        std::vector<std::string> expected;
    } cases[] = {
        {"a\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b", ""}},
        {bytes("x\ty\r\n\0z", 7), {"x  y", "z"}},
        {bytes(600, 'q'), {bytes(511, 'q')}},
    };
    for (const auto &c : cases) {
        writeall("in.txt", c.file);
        kq_twbtexteditor *d = kq_winbox_texteditorloadtxt("in.txt");
        EXPECT_EQ(lines(d), c.expected);
        EXPECT_STREQ(kq_winbox_texteditorgetname(d), "");
        kq_winbox_texteditorfree(d);
    }
    // A missing file gives an empty document, so a caller cannot detect it by a null result.
    kq_twbtexteditor *missing = kq_winbox_texteditorloadtxt("missing.txt");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(kq_winbox_texteditorgetnbline(missing), 0);
    kq_winbox_texteditorfree(missing);
}

TEST_F(TextEditor, LineOperations)
{
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    // Cleared lines have reference 0 even though the document has no bitmap. The -1 seen below
    // comes from setting a reference that is outside the list.
    kq_winbox_texteditorinsertblock(doc, 0, 3);
    EXPECT_EQ(lines(doc), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(attributes(doc), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    kq_winbox_texteditorsetline(doc, "mid", 5, 9, 1); // no bitmap 9
    kq_winbox_texteditorinsertline(doc, "first", 1, 0, 0);
    // With four lines, an insert at 9 and a set at 4 are out of range and change nothing. The
    // insert at 0 has already moved mid from index 1 to 2.
    kq_winbox_texteditorinsertline(doc, "never", 1, 0, 9);
    kq_winbox_texteditorsetline(doc, "never", 1, 0, 4);
    EXPECT_EQ(lines(doc), (std::vector<std::string>{"first", "", "mid", ""}));
    EXPECT_EQ(attributes(doc), (std::vector<int>{1, -1, 0, 0, 5, -1, 0, 0}));
    struct {
        int first, count;
        int left;
    } deletes[] = {{-1, 1, 4}, {0, 0, 4}, {2, 3, 4}, {1, 2, 2}};
    for (const auto &d : deletes) {
        kq_winbox_texteditordeleteblock(doc, d.first, d.count);
        EXPECT_EQ(kq_winbox_texteditorgetnbline(doc), d.left) << d.first << " " << d.count;
    }
    char *text = reinterpret_cast<char *>(1);
    int c = 3, b = 3;
    kq_winbox_texteditorgetline(doc, &text, &c, &b, 2);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(b, 0);
    // The count holds the extra references and starts at 0. The first free takes it from 1 to 0
    // and the document lives on; the second returns -1 and ends it.
    EXPECT_EQ(kq_winbox_texteditoraddref(doc), 1);
    EXPECT_EQ(kq_winbox_texteditorfree(doc), 0);
    EXPECT_EQ(kq_winbox_texteditorfree(doc), -1);
}

TEST_F(TextEditor, BitmapsReplaceAndRenumber)
{
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    kq_tbitmap *a = picture("a", 1);
    EXPECT_EQ(kq_winbox_texteditorinsertbitmap(doc, a), 0);
    EXPECT_EQ(kq_winbox_texteditorinsertbitmap(doc, picture("b", 2)), 1);
    EXPECT_EQ(kq_winbox_texteditorinsertbitmap(doc, picture("c", 3)), 2);
    // The very object again: kept, not freed.
    EXPECT_EQ(kq_winbox_texteditorinsertbitmap(doc, a), 0);
    EXPECT_EQ(kq_winbox_texteditorgetptrbitmap(doc, 0), a);
    // Names match without regard to case, so A takes slot 0 and the other indices stay. The
    // document disposes of the picture it replaces, so a must not be used after this.
    kq_tbitmap *upper = picture("A", 4);
    EXPECT_EQ(kq_winbox_texteditorinsertbitmap(doc, upper), 0);
    EXPECT_EQ(kq_winbox_texteditorgetptrbitmap(doc, 0), upper);
    for (int r : {0, 1, 2, -1})
        kq_winbox_texteditorinsertline(doc, "x", 0, r, -1);
    // Deleting takes the picture out of the list without freeing it, so the pointer is fetched
    // first and the test frees it afterwards.
    kq_tbitmap *one = kq_winbox_texteditorgetptrbitmap(doc, 1);
    kq_winbox_texteditordeletebitmap(doc, 1);
    EXPECT_EQ(kq_winbox_texteditorgetnbbitmap(doc), 2);
    // Reference 0 stays, the one to the deleted picture becomes -1, and 2 moves down to 1.
    EXPECT_EQ(attributes(doc), (std::vector<int>{0, 0, 0, -1, 0, 1, 0, -1}));
    kq_bitmap_free(one);
    EXPECT_EQ(kq_winbox_texteditorinsertbitmap(doc, nullptr), -1);
    EXPECT_EQ(kq_winbox_texteditorgetptrbitmap(doc, 2), nullptr);
    kq_winbox_texteditorfree(doc);
}

TEST_F(TextEditor, CopiesAndComparisons)
{
    kq_twbtexteditor *doc = sample();
    kq_str_copy(doc->password, "key");
    // The source gets two extra references to show that the copy starts with a count of its own at
    // 0. They are also why the source is freed three times below.
    kq_winbox_texteditoraddref(doc);
    kq_winbox_texteditoraddref(doc);
    doc->view.rows = 40;
    kq_winbox_texteditorcrunch(doc, 3);
    const std::string packed(doc->line, static_cast<size_t>(doc->linesize));
    kq_twbtexteditor *copy = kq_winbox_texteditorcopy(doc);
    EXPECT_EQ(doc->crunch, 3) << "the source is left packed";
    EXPECT_EQ(std::string(doc->line, static_cast<size_t>(doc->linesize)), packed);
    EXPECT_EQ(kq_winbox_texteditorgetref(copy), 0);
    EXPECT_EQ(copy->view.rows, 0);
    EXPECT_STREQ(copy->password, "key");
    EXPECT_EQ(copy->crunch, 0);
    EXPECT_EQ(kq_winbox_texteditorcmp(doc, copy), 0);
    EXPECT_NE(copy->bitmap[0], doc->bitmap[0]);
    EXPECT_EQ(kq_winbox_texteditorgetcrc(doc), kq_winbox_texteditorgetcrc(copy));

    // Only the case differs here: kq_winbox_texteditorcmp reports it, while
    // kq_winbox_texteditorcmpcase is the one that ignores it. A different colour or document name
    // still counts for the latter, as the next steps show.
    kq_winbox_texteditorsetline(copy, "INT A = 1;", -1, -1, 0);
    EXPECT_EQ(kq_winbox_texteditorcmp(doc, copy), -1);
    EXPECT_EQ(kq_winbox_texteditorcmpcase(doc, copy), 0);
    kq_winbox_texteditorsetline(copy, "int a = 1;", 3, -1, 0);
    EXPECT_EQ(kq_winbox_texteditorcmpcase(doc, copy), -1);
    kq_winbox_texteditorsetline(copy, "int a = 1;", -1, -1, 0);
    kq_winbox_texteditorsetname(copy, "other");
    EXPECT_EQ(kq_winbox_texteditorcmpcase(doc, copy), -1);
    EXPECT_EQ(kq_winbox_texteditorcmp(doc, nullptr), -1);
    kq_twbtexteditor *empty = kq_winbox_texteditornew();
    EXPECT_EQ(kq_winbox_texteditorgetcrc(empty), 0);
    kq_winbox_texteditorfree(empty);
    kq_winbox_texteditorfree(copy);
    for (int i = 0; i < 3; i++)
        kq_winbox_texteditorfree(doc);

    // The startup cursor belongs to no document, as its calls take none, so it is put back to 0, 0
    // for whatever runs next.
    kq_winbox_texteditorsetstartupcursor(4, 9);
    int x = 0, y = 0;
    kq_winbox_texteditorgetstartupcursor(&x, &y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 9);
    kq_winbox_texteditorsetstartupcursor(0, 0);
}

TEST_F(TextEditor, Packing)
{
    kq_twbtexteditor *doc = sample();
    std::vector<std::string> text = lines(doc);
    // These levels are not accepted, and the document stays plain.
    for (int level : {9, -1, 7}) {
        kq_winbox_texteditorcrunch(doc, level);
        EXPECT_EQ(doc->crunch, 0) << level;
    }
    kq_winbox_texteditorcrunch(doc, 3);
    EXPECT_EQ(doc->crunch, 3);
    // Counting lines leaves the document packed; reading them, further down, unpacks it to 3 * 512
    // = 1536 bytes.
    EXPECT_EQ(kq_winbox_texteditorgetnbline(doc), 3);
    EXPECT_EQ(doc->crunch, 3);
    EXPECT_EQ(doc->bitmap[0]->crunch, 3);
    EXPECT_LT(doc->linesize, 3 * 512);
    kq_winbox_texteditorcrunch(doc, 9);
    EXPECT_EQ(doc->crunch, 3);
    EXPECT_EQ(lines(doc), text);
    EXPECT_EQ(doc->crunch, 0);
    EXPECT_EQ(doc->linesize, 3 * 512);

    // Stale bytes after a terminator do not reach the packed form.
    kq_twbtexteditor *other = sample();
    // The first text has 10 characters and its terminator at offset 10, so the junk starts at 11
    // and ends inside the first slot.
    std::memset(other->line + 10 + 1, 'x', 100);
    kq_winbox_texteditorcrunch(doc, 5);
    kq_winbox_texteditorcrunch(other, 5);
    ASSERT_EQ(doc->linesize, other->linesize);
    EXPECT_EQ(std::memcmp(doc->line, other->line, static_cast<size_t>(doc->linesize)), 0);
    kq_winbox_texteditorfree(other);

    kq_twbtexteditor *empty = kq_winbox_texteditornew();
    kq_winbox_texteditorcrunch(empty, 4);
    EXPECT_EQ(empty->crunch, 0);
    kq_winbox_texteditorfree(empty);
    kq_winbox_texteditorfree(doc);
}

// Lines appended without their slots cleared, then set: whatever the slots
// held before reaches neither the texts, the comparisons, the packed form
// nor the saved chunk.
TEST_F(TextEditor, UnclearedBlockSetLineByLineStoresAsACleared)
{
    const std::vector<std::string> texts = {"mov $d1,1", "", "  add $d2,$d1 ; note", std::string(511, 'z'), "end"};
    kq_twbtexteditor *cleared = sample();
    kq_twbtexteditor *stale = sample();
    kq_winbox_texteditorinsertblock(cleared, 1, static_cast<int>(texts.size()));
    kq_winbox_texteditorinsertblocknz(stale, 1, static_cast<int>(texts.size()));
    ASSERT_EQ(kq_winbox_texteditorgetnbline(stale), 3 + static_cast<int>(texts.size()));
    // Skips slot 0, which holds the sample's first line, and fills the five new slots, 2560 bytes,
    // leaving no terminator in them. Such a line must not be read as a string until setline has
    // run on it.
    std::memset(stale->line + 512, 'x', 512 * texts.size()); // what a reused block may hold
    for (size_t k = 0; k < texts.size(); k++) {
        kq_winbox_texteditorsetline(cleared, texts[k].c_str(), 0, -1, 1 + static_cast<int>(k));
        kq_winbox_texteditorsetline(stale, texts[k].c_str(), 0, -1, 1 + static_cast<int>(k));
    }
    EXPECT_EQ(lines(stale), lines(cleared));
    EXPECT_EQ(attributes(stale), attributes(cleared));
    EXPECT_EQ(kq_winbox_texteditorcmp(stale, cleared), 0);
    EXPECT_EQ(kq_winbox_texteditorgetcrc(stale), kq_winbox_texteditorgetcrc(cleared));
    bytes want = savedchunk(cleared);
    EXPECT_EQ(savedchunk(stale), want);
    kq_winbox_texteditorcrunch(cleared, 5);
    kq_winbox_texteditorcrunch(stale, 5);
    ASSERT_EQ(stale->linesize, cleared->linesize);
    EXPECT_EQ(std::memcmp(stale->line, cleared->line, static_cast<size_t>(stale->linesize)), 0);
    // A null document, a start below zero or past the end, and a count of zero are ignored, so 3 +
    // 5 = 8 lines remain.
    kq_winbox_texteditorinsertblocknz(nullptr, 0, 1);
    kq_winbox_texteditorinsertblocknz(stale, -1, 1);
    kq_winbox_texteditorinsertblocknz(stale, 99, 1);
    kq_winbox_texteditorinsertblocknz(stale, 0, 0);
    EXPECT_EQ(kq_winbox_texteditorgetnbline(stale), 3 + static_cast<int>(texts.size()));
    kq_winbox_texteditorfree(cleared);
    kq_winbox_texteditorfree(stale);
}

// Lines appended one by one are held as texts back to back: every
// operation that reads or changes a line first finds the document that
// inserting them at the end makes, lines cut at 511 and attributes
// (0, -1) included, and so does a save without a read before it.
TEST_F(TextEditor, AppendedLinesActAsInsertedAtTheEnd)
{
    const std::vector<std::string> texts = {"mov $d1,1", "", std::string(600, 'q'), "  add $d2,$d1 ; note",
                                            std::string(511, 'z'), "end"};
    using op = std::function<std::string(kq_twbtexteditor *)>;
    auto text = [](kq_twbtexteditor *d, int i) {
        char *t = nullptr;
        kq_winbox_texteditorgetline(d, &t, nullptr, nullptr, i);
        return std::string(t != nullptr ? t : "(none)");
    };
    // Each entry is the first call that needs the lines of a document still in appended form. It
    // returns what it saw as a string, to be compared with the same call on the inserted document.
    // The pair is made anew for each entry, since the call changes its form.
    const std::pair<const char *, op> firsts[] = {
        {"getline", [&](kq_twbtexteditor *d) { return text(d, 2) + "|" + text(d, 5); }},
        {"save", [](kq_twbtexteditor *d) { return savedchunk(d); }}, // the chunk as it stands
        {"pack", [](kq_twbtexteditor *d) {
             kq_winbox_texteditorcrunch(d, 5);
             return std::string(d->line, static_cast<size_t>(d->linesize));
         }},
        {"copy", [](kq_twbtexteditor *d) {
             kq_twbtexteditor *c = kq_winbox_texteditorcopy(d);
             std::string r = savedchunk(c);
             kq_winbox_texteditorfree(c);
             return r;
         }},
        {"buffer", [](kq_twbtexteditor *d) {
             char *b = nullptr;
             int n = 0;
             kq_winbox_texteditorconverttobuffer(d, &b, &n);
             std::string r(b, static_cast<size_t>(n));
             kq_mem_dealloc(b);
             return r;
         }},
        {"crc", [](kq_twbtexteditor *d) { return std::to_string(kq_winbox_texteditorgetcrc(d)); }},
        {"setline", [&](kq_twbtexteditor *d) {
             kq_winbox_texteditorsetline(d, "set", 4, -1, 1);
             return text(d, 1);
         }},
        {"delete", [&](kq_twbtexteditor *d) {
             kq_winbox_texteditordeleteline(d, 0);
             return text(d, 0);
         }},
        {"insert", [&](kq_twbtexteditor *d) {
             kq_winbox_texteditorinsertline(d, "first", 2, -1, 0);
             return text(d, 0);
         }},
        {"block", [&](kq_twbtexteditor *d) {
             kq_winbox_texteditorinsertblock(d, 3, 2);
             return text(d, 3) + text(d, 6);
         }},
    };
    for (const auto &[name, first] : firsts) {
        kq_twbtexteditor *appended = kq_winbox_texteditornew();
        kq_twbtexteditor *inserted = kq_winbox_texteditornew();
        for (const std::string &t : texts) {
            kq_winbox_texteditorappendline(appended, t.c_str());
            kq_winbox_texteditorinsertline(inserted, t.c_str(), 0, -1, -1);
        }
        // The count without a layout of 512 bytes a line.
        EXPECT_EQ(kq_winbox_texteditorgetnbline(appended), static_cast<int>(texts.size())) << name;
        // The texts have 1143 characters before the cut, against 6 * 512 = 3072 bytes in slots, so
        // 2000 tells the two forms apart. This must be checked before first runs, as that lays the
        // lines out.
        EXPECT_LT(appended->linesize, 2000) << name;
        EXPECT_EQ(first(appended), first(inserted)) << name;
        EXPECT_EQ(lines(appended), lines(inserted)) << name;
        EXPECT_EQ(attributes(appended), attributes(inserted)) << name;
        EXPECT_EQ(kq_winbox_texteditorcmp(appended, inserted), 0) << name;
        EXPECT_EQ(savedchunk(appended), savedchunk(inserted)) << name;
        kq_winbox_texteditorfree(appended);
        kq_winbox_texteditorfree(inserted);
    }

    // Appends after a read, to a packed document, to one with lines and
    // pictures and to a null one: each as the insert at the end.
    kq_twbtexteditor *appended = kq_winbox_texteditornew();
    kq_twbtexteditor *inserted = kq_winbox_texteditornew();
    // A read before the third text turns the appended lines into slots, and both documents are
    // packed before the fifth, so the later appends start from each of those forms.
    for (size_t k = 0; k < texts.size(); k++) {
        if (k == 2)
            lines(appended);
        if (k == 4) {
            kq_winbox_texteditorcrunch(appended, 3);
            kq_winbox_texteditorcrunch(inserted, 3);
        }
        kq_winbox_texteditorappendline(appended, texts[k].c_str());
        kq_winbox_texteditorinsertline(inserted, texts[k].c_str(), 0, -1, -1);
    }
    EXPECT_EQ(savedchunk(appended), savedchunk(inserted));
    kq_winbox_texteditorfree(appended);
    kq_winbox_texteditorfree(inserted);
    appended = sample();
    inserted = sample();
    kq_winbox_texteditorappendline(appended, "more");
    kq_winbox_texteditorappendline(appended, nullptr);
    kq_winbox_texteditorinsertline(inserted, "more", 0, -1, -1);
    kq_winbox_texteditorinsertline(inserted, nullptr, 0, -1, -1);
    EXPECT_EQ(savedchunk(appended), savedchunk(inserted));
    kq_winbox_texteditorfree(appended);
    kq_winbox_texteditorfree(inserted);
    kq_winbox_texteditorappendline(nullptr, "x");

    // Many lines grow the held block; the layout keeps their order.
    appended = kq_winbox_texteditornew();
    for (int i = 0; i < 3000; i++)
        kq_winbox_texteditorappendline(appended, ("line " + std::to_string(i)).c_str());
    // With a terminator each, the texts come to 28890 bytes, below this bound of 48000. Reading a
    // single line then expands the whole document to 3000 * 512 = 1536000.
    EXPECT_LT(appended->linesize, 3000 * 16);
    char *t = nullptr;
    kq_winbox_texteditorgetline(appended, &t, nullptr, nullptr, 2999);
    EXPECT_STREQ(t, "line 2999");
    EXPECT_EQ(appended->linesize, 3000 * 512);
    kq_winbox_texteditorfree(appended);
}

TEST_F(TextEditor, ChunkRoundTrips)
{
    for (int level : {0, 3}) {
        kq_twbtexteditor *doc = sample();
        kq_winbox_texteditorcrunch(doc, level);
        bytes first = savedchunk(doc);
        ASSERT_EQ(first.substr(0, 4), "ETXT");
        kq_twbtexteditor *back = loadbytes(first);
        ASSERT_NE(back, nullptr) << level;
        // The level travels in the file and loading does not unpack. Both this check and the
        // second save come before attributes, which reads the lines.
        EXPECT_EQ(back->crunch, level);
        EXPECT_EQ(savedchunk(back), first) << level;
        EXPECT_EQ(kq_winbox_texteditorcmp(doc, back), 0);
        ASSERT_EQ(kq_winbox_texteditorgetnbbitmap(back), 2);
        for (int i = 0; i < 2; i++) {
            kq_bitmap_decrunch(doc->bitmap[i]);
            kq_bitmap_decrunch(back->bitmap[i]);
            ASSERT_EQ(back->bitmap[i]->size, doc->bitmap[i]->size);
            EXPECT_EQ(std::memcmp(back->bitmap[i]->picture, doc->bitmap[i]->picture,
                                  static_cast<size_t>(doc->bitmap[i]->size)),
                      0);
        }
        EXPECT_EQ(attributes(back), (std::vector<int>{-1, -1, 0x1234, 1, 7, 0}));
        kq_winbox_texteditorfree(back);
        kq_winbox_texteditorfree(doc);
    }
    kq_twbtexteditor *doc = kq_winbox_texteditorcreatefrombuffer("a\nb\nc", 5);
    kq_winbox_texteditorcrunch(doc, 6);
    bytes first = savedchunk(doc);
    kq_twbtexteditor *back = loadbytes(first);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->crunch, 6);
    EXPECT_EQ(savedchunk(back), first);
    EXPECT_EQ(back->crunch, 6);
    EXPECT_EQ(lines(back), (std::vector<std::string>{"a", "b", "c"}));
    kq_winbox_texteditorfree(back);
    kq_winbox_texteditorfree(doc);

    // A null document is an empty ETXT; a missing file a new document.
    int h = -1;
    char temporary[kq_file_namesize];
    kq_file_opensave("null.etx", &h, temporary);
    EXPECT_EQ(kq_winbox_texteditorsavechunck(nullptr, h), 8);
    kq_file_closesave(h, "null.etx", temporary);
    EXPECT_EQ(readall("null.etx"), chunk("ETXT", ""));
    kq_twbtexteditor *missing = kq_winbox_texteditorload("missing.etx");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(kq_winbox_texteditorgetnbline(missing), 0);
    kq_winbox_texteditorfree(missing);
}

TEST_F(TextEditor, StoredVersionsAndDamage)
{
    const bytes bvldmissing = bytes(8000, 0);
    // Version 5000 loads with the fixed name and no XLIN size, 12548 with the newer form of both;
    // 2000 is refused silently and 12549 with a message. Four cases then break a count: a huge
    // one, one line more than stored, XLIN at 3 against TEXT at 2, and 1000 bitmaps in 16 bytes.
    // In the last case a picture that cannot be read does not make the load fail.
    struct {
        const char *what;
        oldfile file;
        int lines; // -1: null
        const char *message;
    } cases[] = {
        {"5000", {5000, 2, 2, false, 2, 0, ""}, 2, nullptr},
        {"12548", {12548, 2, 2, true, 2, 0, ""}, 2, nullptr},
        {"2000", {2000, 2, 2, false, 2, 0, ""}, -1, nullptr},
        {"newer", {12549, 2, 2, true, 2, 0, ""}, -1, kq_texteditor_newer},
        {"count overflow", {12548, 0x7FFFFFFF, 2, true, 2, 0, ""}, -1, nullptr},
        {"count past payload", {12548, 3, 2, true, 3, 0, ""}, -1, nullptr},
        {"xlin off by one", {12548, 2, 2, true, 3, 0, ""}, -1, nullptr},
        {"bitm 1000 short", {12548, 2, 2, true, 2, 1000, bytes(16, 0)}, -1, nullptr},
        {"bitmap not found", {12548, 2, 2, true, 2, 1, bvldmissing.substr(0, 8)}, 2, nullptr},
    };
    for (const auto &c : cases) {
        // Cleared for each case, so that the check below counts the messages of this load alone.
        capture.console.clear();
        kq_twbtexteditor *doc = loadbytes(build(c.file));
        if (c.lines < 0) {
            EXPECT_EQ(doc, nullptr) << c.what;
        } else {
            ASSERT_NE(doc, nullptr) << c.what;
            EXPECT_EQ(kq_winbox_texteditorgetnbline(doc), c.lines) << c.what;
            EXPECT_STREQ(doc->name, "old");
            EXPECT_EQ(lines(doc)[1], "line1");
            // References 1 and 2 are outside the list: -1.
            EXPECT_EQ(attributes(doc), (std::vector<int>{7, -1, 7, -1})) << c.what;
        }
        if (c.message != nullptr) {
            ASSERT_EQ(capture.console.size(), 1u) << c.what;
            EXPECT_NE(capture.console[0].find(c.message), std::string::npos);
        } else {
            EXPECT_TRUE(capture.console.empty()) << c.what;
        }
        kq_winbox_texteditorfree(doc);
    }
    capture.console.clear();
    // A foreign tag is refused with a message, whereas the broken counts above are refused
    // silently.
    EXPECT_EQ(loadbytes(chunk("NOPE", le32(1))), nullptr);
    ASSERT_EQ(capture.console.size(), 1u);
    EXPECT_NE(capture.console[0].find(kq_texteditor_notfound), std::string::npos);

    // A slot whose byte 511 is set reads cut at 511.
    bytes file = build({12548, 1, 1, true, 1, 0, ""});
    // The first match is the start of the only text slot, so the replacement covers exactly that
    // slot and takes away its terminator.
    size_t slot = file.find("line0");
    file.replace(slot, 512, bytes(512, 'w'));
    kq_twbtexteditor *doc = loadbytes(file);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(lines(doc)[0], bytes(511, 'w'));
    kq_winbox_texteditorfree(doc);
}

TEST_F(TextEditor, TruncatedAndFlippedFilesNeverCrash)
{
    kq_twbtexteditor *plain = sample();
    bytes sources[2];
    sources[0] = savedchunk(plain);
    kq_winbox_texteditorcrunch(plain, 3);
    sources[1] = savedchunk(plain);
    kq_winbox_texteditorfree(plain);
    for (const bytes &source : sources) {
        // Cuts the file at every 37th length, starting from empty. Whatever comes back is also
        // read through lines, because reading is what unpacks data that loading left packed.
        for (size_t n = 0; n < source.size(); n += 37) {
            kq_twbtexteditor *doc = loadbytes(source.substr(0, n));
            lines(doc);
            kq_winbox_texteditorfree(doc);
        }
        for (size_t at = 0; at < source.size(); at += 29) {
            bytes flipped = source;
            // The bit follows from the offset: 0 flips bit 0, 29 flips bit 5, 58 flips bit 2. As
            // 29 and 8 share no factor, successive steps go through all eight bits.
            flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
            kq_twbtexteditor *doc = loadbytes(flipped);
            lines(doc);
            kq_winbox_texteditorfree(doc);
        }
    }
}

TEST_F(TextEditor, Scramble)
{
    // The second password has bytes above 127, which are negative where char is signed; the
    // scrambling must give printable text and be reversible for them too.
    const char *passwords[] = {"secret", "p\xc3\xa4ss\xe2\x82\xac"};
    for (const char *password : passwords) {
        kq_twbtexteditor *doc = kq_winbox_texteditorcreatefrombuffer("Hello, world!\n\tx\xe9y~\n", 21);
        std::vector<std::string> before = lines(doc);
        kq_winbox_texteditorencrypt(doc, password);
        std::vector<std::string> scrambled = lines(doc);
        EXPECT_NE(scrambled, before);
        // The 95 characters from 32 to 126 are mapped among themselves. The tab and the byte 0xe9
        // stay as they are and in place, as the two checks after the loop show.
        for (const std::string &l : scrambled)
            for (char c : l)
                EXPECT_TRUE((c >= 32 && c <= 126) || c == '\t' || c == '\xe9') << password;
        EXPECT_EQ(scrambled[1][0], '\t');
        EXPECT_EQ(scrambled[1][2], '\xe9');
        kq_winbox_texteditordecrypt(doc, password);
        EXPECT_EQ(lines(doc), before) << password;
        kq_winbox_texteditorencrypt(doc, "");
        EXPECT_EQ(lines(doc), before);
        kq_winbox_texteditorfree(doc);
    }
    // "ab" with key "AB": s = 65 then 131; 'a' -> (65 + 65) % 95 + 32, 'b' -> (66 + 36) % 95 + 32.
    kq_twbtexteditor *doc = kq_winbox_texteditorcreatefrombuffer("ab", 2);
    kq_winbox_texteditorencrypt(doc, "AB");
    // The first comes to 130 % 95 + 32 = 67, a C. For the second the sum 131 leaves 36, and 102 %
    // 95 + 32 = 39 is an apostrophe.
    const bytes vector = {static_cast<char>((65 + 65) % 95 + 32), static_cast<char>((66 + 36) % 95 + 32)};
    EXPECT_EQ(lines(doc)[0], vector);
    kq_winbox_texteditorfree(doc);
}

TEST_F(TextEditor, FieldsKeepTheirDocument)
{
    kq_tfield *field = kq_field_new();
    kq_field_insertkey(field, "level", "3", "int1limit(0,13)");
    kq_field_insertkey(field, "name", "hero", "string");
    kq_field_insertkey(field, "scale", "1.5", "float1");
    kq_twbtexteditor *doc = kq_winbox_texteditorcreatefrombuffer("first\nsecond", 12);
    kq_winbox_texteditorsetname(doc, "notes");
    // The field takes the document over: the test goes on comparing with doc but does not free it.
    kq_field_settexteditor(field, doc);
    ASSERT_EQ(kq_field_save(field, "f.fld") != 0, true);
    kq_tfield *back = kq_field_load("f.fld");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(kq_field_gettexteditor(back), nullptr);
    EXPECT_EQ(kq_winbox_texteditorcmp(kq_field_gettexteditor(back), doc), 0);
    // Copying a field copies its document too, giving another pointer with equal contents, so that
    // each field can be freed on its own.
    kq_tfield *copy = kq_field_copy(back);
    ASSERT_NE(kq_field_gettexteditor(copy), nullptr);
    EXPECT_NE(kq_field_gettexteditor(copy), kq_field_gettexteditor(back));
    EXPECT_EQ(kq_winbox_texteditorcmp(kq_field_gettexteditor(copy), doc), 0);
    kq_field_free(copy);
    kq_field_free(back);

    // Writes a line for each key, with value and control quoted in brackets after the name. The
    // 1.5 comes out with five decimals. The result is separate from the attached document, so the
    // test frees it.
    kq_twbtexteditor *keys = kq_field_exporttotexteditor(field);
    const std::vector<std::string> expected = {"level(\"3\",\"int1limit(0,13)\")", "name(\"hero\",\"string\")",
                                               "scale(\"1.50000\",\"float1\")"};
    EXPECT_EQ(lines(keys), expected);
    kq_tfield *imported = kq_field_new();
    // Importing must rebuild the same keys in the same order, which the loop checks by index.
    kq_field_importfromtexteditor(imported, keys);
    ASSERT_EQ(kq_field_getnbkey(imported), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(kq_field_getindexedkeyname(imported, i), kq_field_getindexedkeyname(field, i));
        EXPECT_STREQ(kq_field_getindexedkeyvalue(imported, i), kq_field_getindexedkeyvalue(field, i));
        EXPECT_STREQ(kq_field_getindexedkeycontrol(imported, i), kq_field_getindexedkeycontrol(field, i));
    }
    kq_winbox_texteditorfree(keys);
    kq_field_free(imported);
    // Emptying the field also drops its document, so doc must not be used from here on.
    kq_field_deleteall(field);
    EXPECT_EQ(kq_field_gettexteditor(field), nullptr);
    kq_field_free(field);
}

} // namespace
