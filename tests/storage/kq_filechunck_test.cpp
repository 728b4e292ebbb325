// Chunk files: layout and lengths, the sibling search and its bounds, the
// one stack shared by all handles, typed values, packed data and the three
// string forms; the plain-file packed forms; damaged trees.
#include <gtest/gtest.h>

#include <cctype>

#include "kq_testfixtures.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kq_crunch.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_lowmem.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_sys.h"

namespace {

using bytes = std::vector<uint8_t>;

// Binary mode keeps every byte as stored. A file that can't be opened gives an empty vector, so
// callers that index the result check its size first or rely on having just written the file.
bytes readall(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the name held before. The stream is flushed and closed when it leaves scope,
// so the file is complete by the time openfile opens it for reading.
void writeall(const std::string &name, const bytes &b)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Writes the low byte first whatever the host's byte order. The cast to unsigned makes negative
// values well defined: -5 becomes FB FF FF FF.
void put32(bytes &b, int v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// Keeps only the low 16 bits, low byte first: 701 is 0x02BD and becomes BD 02.
void put16(bytes &b, int v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8));
}

// Copies exactly four bytes and doesn't stop at a zero, so a tag such as "VE\0S" goes in whole.
// The argument must have four readable bytes.
void puttag(bytes &b, const char *tag)
{
    b.insert(b.end(), tag, tag + 4);
}

// A chunk around a payload, built by hand.
bytes chunk(const char *tag, const bytes &payload)
{
    bytes b;
    puttag(b, tag);
    // The stored length counts the 8 header bytes too, so a 4-byte payload stores 12 and an empty
    // chunk stores 8.
    put32(b, static_cast<int>(payload.size()) + 8);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

bytes cat(std::initializer_list<bytes> parts)
{
    bytes b;
    for (const bytes &p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Gives the packed stream the tests compare against. The streams are computed here rather than
// written out, so the tests pin the layout around a stream and not its compressed bytes.
bytes crunch(int level, const bytes &data)
{
    // The data pointer of an empty vector may be null. One dummy byte gives the packer a real
    // address, while the size passed in n is still 0.
    bytes src = data.empty() ? bytes{0} : data;
    bytes out(static_cast<size_t>(kq_crunch_getsize(static_cast<int>(data.size()))));
    int n = static_cast<int>(data.size());
    // n goes in as the number of source bytes and comes back as the number of packed bytes, to
    // which the output is then cut.
    kq_crunch_pack(src.data(), nullptr, out.data(), 0, &n, level);
    out.resize(static_cast<size_t>(n));
    return out;
}

// The terminating zero belongs to the stored text, so "hello" is 6 bytes long and the empty string
// is 1.
bytes text(const std::string &s)
{
    bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// Clears the file error before each test and, after it, closes leftover handles and resets the
// scratch buffer and memory blocks, because this state is global and would carry over into the
// next test.
class kq_filechuncktest : public kq_scratchdirtest {
protected:
    void SetUp() override
    {
        kq_scratchdirtest::SetUp();
        kq_file_error = 0;
    }

    void TearDown() override
    {
        expectclosed();
        // The handle count is read once and the loop runs downwards, so every index from the count
        // at the start is visited even if closing a file lowers the count. The check for open
        // files has to come before this, or it would find nothing to report.
        for (int h = ptr_tfileglobal.nbhandle - 1; h >= 0; h--)
            kq_file_close(h);
        kq_scratchbuffer_uninstall();
        kq_lowmem_reset();
        kq_dirtest::TearDown();
    }

    // Mode 0 is used for files to be written and mode 1 for files to be read. The handle starts at
    // -1, so an open that sets nothing can't be taken for handle 0.
    static int open(const std::string &name, int mode)
    {
        int h = -1;
        kq_file_open(name.c_str(), &h, mode);
        return h;
    }

    static int openfile(const std::string &name, const bytes &b)
    {
        writeall(name, b);
        return open(name, 1);
    }
};

// Traces one small record through writing and reading: an 8-byte EVTB header, an 8-byte VERS
// header and a 4-byte value make 20 bytes. 12548 is 0x3104 and so is stored as 04 31 00 00.
TEST_F(kq_filechuncktest, WorkedRecordIsByteExactAndReadsBack)
{
    int h = open("evtb.bin", 0);
    kq_filechunck_openwrite(h, "EVTB");
    kq_filechunck_openwrite(h, "VERS");
    EXPECT_EQ(kq_filechunck_writeint(h, 12548), 4);
    // Closing a written chunk returns its full length, header included: 8 + 4 = 12 for the child,
    // then 8 + 12 = 20 for the parent.
    EXPECT_EQ(kq_filechunck_close(h), 12);
    EXPECT_EQ(kq_filechunck_close(h), 20);
    kq_file_close(h);
    const bytes want = {0x45, 0x56, 0x54, 0x42, 0x14, 0, 0, 0, 0x56, 0x45, 0x52, 0x53, 0x0C, 0, 0, 0, 0x04, 0x31, 0, 0};
    EXPECT_EQ(readall("evtb.bin"), want);

    int size = kq_file_getsize("evtb.bin");
    ASSERT_EQ(size, 20);
    h = open("evtb.bin", 1);
    EXPECT_EQ(kq_filechunck_openread(h, size, "EVTB", 0), 0);
    EXPECT_EQ(kq_file_getpos(h), 8);
    // With a parent open, the offset counts from the parent's payload, but the result is an
    // absolute file position: offset 0 inside EVTB is position 8.
    EXPECT_EQ(kq_filechunck_openread(h, size, "VERS", 0), 8);
    kq_filechunck_seek(h, 16, 0);
    int version = 0;
    EXPECT_EQ(kq_filechunck_readint(h, &version), 4);
    EXPECT_EQ(version, 12548);
    EXPECT_EQ(kq_filechunck_getcurrentstart(h), 8);
    EXPECT_EQ(kq_filechunck_getcurrentend(h), 20);
    // Closing a read chunk returns where it ends, counted from the parent's payload: 20 - 8 = 12.
    // That is the offset at which the search for the next sibling begins.
    EXPECT_EQ(kq_filechunck_close(h), 12);
    // Offset 12 is position 20, the end of the parent, so no header is left to examine and nothing
    // is opened.
    EXPECT_EQ(kq_filechunck_openread(h, size, "NAME", 12), -1);
    // This chunk has no parent, so its end is given as an absolute position.
    EXPECT_EQ(kq_filechunck_close(h), 20);
    EXPECT_EQ(kq_filechunck_close(h), 0) << "nothing open";
    kq_file_close(h);
}

// A chunk's length grows through the chunk write calls and through update, not through plain file
// writes. A child's full length, header included, is added to its parent: 8 + 4 + 12 = 24 in the
// third case.
TEST_F(kq_filechuncktest, LengthsCountHeadersAndGatedWritesOnly)
{
    struct sizecase {
        const char *what;
        int before;      // bytes written into the parent before its child (-1: no parent)
        int childvalue;  // 1: the child holds one int
        int plain;       // bytes written around the gate inside the child
        int update;      // 1: those bytes reported with update
        int childclose;
        int parentclose;
    } cases[] = {
        {"empty chunk", -1, 0, 0, 0, 8, 0},
        {"parent with a 4-byte child", 0, 1, 0, 0, 12, 20},
        {"a value before the child", 4, 1, 0, 0, 12, 24},
        {"plain bytes not counted", 0, 0, 4, 0, 8, 16},
        {"plain bytes reported", 0, 0, 4, 1, 12, 20},
    };
    for (const sizecase &c : cases) {
        SCOPED_TRACE(c.what);
        kq_file_kill("s.bin");
        int h = open("s.bin", 0);
        if (c.before >= 0)
            kq_filechunck_openwrite(h, "PRNT");
        if (c.before > 0)
            kq_filechunck_writeint(h, 7);
        kq_filechunck_openwrite(h, "CHLD");
        if (c.childvalue)
            kq_filechunck_writeint(h, 1);
        if (c.plain > 0) {
            // The plain write moves the file position but leaves the length alone, so without
            // update the child closes with 8 although 12 bytes of it are in the file. The count
            // may not exceed the bytes of the literal.
            kq_file_write(h, "abcd", c.plain);
            if (c.update)
                kq_filechunck_update(h, c.plain);
        }
        EXPECT_EQ(kq_filechunck_close(h), c.childclose);
        if (c.before >= 0) {
            EXPECT_EQ(kq_filechunck_close(h), c.parentclose);
        }
        kq_file_close(h);
        bytes b = readall("s.bin");
        // The child's header follows the parent's 8-byte header and any value written first: with
        // 4 bytes before it, the child is at 12 and its length at 16. Comparing the low byte is
        // enough because the lengths here are below 256.
        int at = c.before >= 0 ? 8 + c.before : 0;
        ASSERT_GE(b.size(), static_cast<size_t>(at + 8));
        EXPECT_EQ(b[static_cast<size_t>(at + 4)], c.childclose);
    }
}

// Until a chunk is closed, its length field holds a second copy of its tag. The file is closed
// with both chunks still open, so these copies can be seen on disk.
TEST_F(kq_filechuncktest, PlaceholderIsTheTagAndGetsizeReportsTheOutermost)
{
    int h = open("p.bin", 0);
    kq_filechunck_openwrite(h, "DATA");
    EXPECT_EQ(kq_filechunck_getsize(h), 8);
    kq_filechunck_writeint(h, 5);
    EXPECT_EQ(kq_filechunck_getsize(h), 12);
    kq_filechunck_openwrite(h, "ITEM");
    kq_filechunck_writeint8(h, 1);
    // The first 12 bytes of DATA are followed by the 8-byte ITEM header and one byte: 12 + 8 + 1 =
    // 21.
    EXPECT_EQ(kq_filechunck_getsize(h), 21) << "the outermost, nested header and byte included";
    kq_file_close(h);
    bytes b = readall("p.bin");
    ASSERT_EQ(b.size(), 21u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "DATADATA");
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 20), "ITEMITEM");

    h = openfile("r.bin", chunk("DATA", bytes(12, 0)));
    ASSERT_EQ(kq_filechunck_openread(h, 20, "DATA", 0), 0);
    EXPECT_EQ(kq_filechunck_getsize(h), 21);
    kq_filechunck_close(h);
    EXPECT_EQ(kq_filechunck_getsize(h), 0);
    kq_file_close(h);
}

// Shows the loop a loader uses: search from an offset, read, close, and search again from the
// close result. SKIP chunks lie between the wanted ones, so the search must step over them by
// their stored length.
TEST_F(kq_filechuncktest, SiblingsIterateWithTheCloseResult)
{
    int h = open("sib.bin", 0);
    kq_filechunck_openwrite(h, "EVTB");
    kq_filechunck_writeint(h, 3); // a count before the children
    for (int i = 1; i <= 3; i++) {
        kq_filechunck_openwrite(h, "NAME");
        kq_filechunck_writeint(h, i * 11);
        kq_filechunck_close(h);
        kq_filechunck_openwrite(h, "SKIP");
        kq_filechunck_writestring(h, std::string(512, 'q').c_str());
        kq_filechunck_close(h);
    }
    kq_filechunck_close(h);
    kq_file_close(h);

    int size = kq_file_getsize("sib.bin");
    h = open("sib.bin", 1);
    ASSERT_EQ(kq_filechunck_openread(h, size, "EVTB", 0), 0);
    std::vector<int> got;
    // The count lies in the payload ahead of the first child, so a search from 0 would take it for
    // a header. The first NAME is at position 12 and ends at 24, so its close gives 24 - 8 = 16 as
    // the next offset.
    int offset = 4; // behind the count
    // The guard ends the loop, and lets the comparison below fail, if the offset should ever stop
    // advancing.
    for (int guard = 0; guard < 10; guard++) {
        int p = kq_filechunck_openread(h, size, "name", offset);
        if (p < 0)
            break;
        kq_filechunck_seek(h, p + 8, 0);
        int v = 0;
        kq_filechunck_readint(h, &v);
        got.push_back(v);
        // The result follows from the chunk's stored length, not from how much of it was read.
        offset = kq_filechunck_close(h);
    }
    EXPECT_EQ(got, (std::vector<int>{11, 22, 33}));
    EXPECT_EQ(kq_filechunck_close(h), size) << "absolute end without a parent";
    kq_file_close(h);
}

TEST_F(kq_filechuncktest, TagsFoldCaseAndHoldAtMostFourCharacters)
{
    // The first chunk's tag has a zero as its third byte and reads as "VE", so it answers to that
    // tag at 0. The VERS chunk follows at 8, and the whole file is 20 bytes.
    bytes file = cat({chunk("VE\0S", {}), chunk("VERS", {1, 2, 3, 4})});
    struct tagcase {
        const char *tag;
        int want;
    } cases[] = {{"VERS", 8}, {"vers", 8}, {"VeRs", 8}, {"VERSX", -1}, {"VE", 0}, {"VER", -1}};
    // "VER" finds nothing because a prefix is no match, and "VERSX" finds nothing because five
    // characters can't equal a stored tag. Each chunk found is closed again, or the next search
    // would run inside it.
    int h = openfile("t.bin", file);
    for (const tagcase &c : cases) {
        SCOPED_TRACE(c.tag);
        int p = kq_filechunck_openread(h, 20, c.tag, 0);
        EXPECT_EQ(p, c.want);
        if (p >= 0)
            kq_filechunck_close(h);
    }
    kq_file_close(h);
}

// Each case is one way for a search to end without reading past its bound. The bound is the
// parent's end where a parent is open, otherwise the size passed in. A stored length of 0 must end
// the search, as stepping by it would examine the same header for ever.
TEST_F(kq_filechuncktest, SearchBoundsAndDamagedLengthsGiveNotFound)
{
    // The two cases with an 8-byte sibling at the bound differ only in their offset. Stepping from
    // 0 to 8 finds no chunk, because 8 + 8 merely reaches the bound of 16; starting at 8 examines
    // that header and finds it. With 20 bytes, as in the case of the skipped sibling, the step is
    // taken.
    struct boundcase {
        const char *what;
        bytes file;
        int size;
        const char *parent; // opened first at 0, or null
        const char *tag;
        int offset;
        int want;
    } cases[] = {
        {"offset at the size", chunk("VERS", {1, 2, 3, 4}), 12, nullptr, "VERS", 12, -1},
        {"parent past the size", chunk("EVTB", chunk("VERS", {})), 12, "EVTB", "VERS", 0, -1},
        {"negative offset", chunk("VERS", {}), 8, nullptr, "VERS", -4, -1},
        {"empty sibling skipped", cat({chunk("AAAA", {}), chunk("VERS", {1, 2, 3, 4})}), 20, nullptr, "VERS", 0, 8},
        {"stored 0 ends the search", cat({bytes{'A', 'A', 'A', 'A', 0, 0, 0, 0}, chunk("VERS", {})}), 16, nullptr,
         "VERS", 0, -1},
        {"matching length below 8", bytes{'V', 'E', 'R', 'S', 4, 0, 0, 0}, 8, nullptr, "VERS", 0, -1},
        {"matching length 0", bytes{'V', 'E', 'R', 'S', 0, 0, 0, 0}, 8, nullptr, "VERS", 0, -1},
        {"child past its parent", cat({bytes{'E', 'V', 'T', 'B', 16, 0, 0, 0, 'V', 'E', 'R', 'S', 12, 0, 0, 0},
                                       bytes{1, 2, 3, 4}}),
         20, "EVTB", "VERS", 0, -1},
        {"child past the file", bytes{'V', 'E', 'R', 'S', 40, 0, 0, 0}, 8, nullptr, "VERS", 0, -1},
        {"8-byte sibling at the bound not reached", cat({chunk("AAAA", {}), chunk("VERS", {})}), 16, nullptr, "VERS",
         0, -1},
        {"8-byte sibling at the bound examined first", cat({chunk("AAAA", {}), chunk("VERS", {})}), 16, nullptr,
         "VERS", 8, 8},
        {"truncated header", bytes{'V', 'E', 'R'}, 3, nullptr, "VERS", 0, -1},
    };
    for (const boundcase &c : cases) {
        SCOPED_TRACE(c.what);
        int h = openfile("b.bin", c.file);
        // The parent may itself be refused, as when its length of 16 exceeds a size of 12. The
        // search then runs at the top level, and there is no parent to close.
        int parent = c.parent != nullptr ? kq_filechunck_openread(h, c.size, c.parent, 0) : -1;
        int p = kq_filechunck_openread(h, c.size, c.tag, c.offset);
        EXPECT_EQ(p, c.want);
        if (p >= 0)
            kq_filechunck_close(h);
        if (parent >= 0)
            kq_filechunck_close(h);
        // A search that finds nothing must push nothing, otherwise the next open on this handle
        // would get a false parent.
        EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr);
        kq_file_close(h);
    }
}

// Read and write chunks are kept apart: searches and reads need an innermost chunk opened for
// reading, gated writes one opened for writing. A refused call returns 0, or -1 for a search.
TEST_F(kq_filechuncktest, SearchInsideAWriteChunkFails)
{
    int h = open("w.bin", 0);
    kq_filechunck_openwrite(h, "EVTB");
    EXPECT_EQ(kq_filechunck_openread(h, 100, "EVTB", 0), -1);
    int v = 99;
    EXPECT_EQ(kq_filechunck_readint(h, &v), 0);
    EXPECT_EQ(kq_filechunck_readint8(h, &v), 0);
    EXPECT_EQ(v, 99) << "destination untouched without a read chunk";
    // The failed search and reads changed nothing, so the write chunk is still innermost and still
    // only a header long.
    EXPECT_EQ(kq_filechunck_close(h), 8);
    EXPECT_EQ(kq_filechunck_writeint(h, 1), 0) << "no chunk open";
    EXPECT_EQ(kq_filechunck_writepackedstring(h, "abc"), 0);
    EXPECT_EQ(kq_filechunck_writepackeddata(h, 3, "abc", 6), 0);
    kq_file_close(h);
    // The writes made after the close returned 0 and also left no bytes in the file.
    EXPECT_EQ(readall("w.bin").size(), 8u);

    h = openfile("r.bin", chunk("VERS", {1, 2, 3, 4}));
    ASSERT_EQ(kq_filechunck_openread(h, 12, "VERS", 0), 0);
    EXPECT_EQ(kq_filechunck_write(h, "x", 1), 0) << "only a read chunk open";
    EXPECT_EQ(kq_filechunck_writeint(h, 1), 0);
    kq_filechunck_close(h);
    kq_file_close(h);
}

// Chunks of all handles share one stack, so each call must find the innermost entry of its own
// handle and not simply the top one. File a comes to 8 + 4 + 9 = 21 and file b to 8 + 512 + 10 =
// 530.
TEST_F(kq_filechuncktest, InterleavedHandlesKeepTheirOwnLengths)
{
    int a = open("a.bin", 0);
    int b = open("b.bin", 0);
    kq_filechunck_openwrite(a, "AAAA");
    kq_filechunck_openwrite(b, "BBBB");
    kq_filechunck_writeint(a, 1);
    kq_filechunck_openwrite(a, "CHLD");
    kq_filechunck_writestring(b, std::string(512, 'b').c_str());
    kq_filechunck_openwrite(b, "CHLD");
    kq_filechunck_writeint8(a, 2);
    EXPECT_EQ(kq_filechunck_close(a), 9) << "a's child, though b's is innermost in the stack";
    kq_filechunck_writeint16(b, 3);
    EXPECT_EQ(kq_filechunck_close(b), 10);
    EXPECT_EQ(kq_filechunck_close(a), 21);
    EXPECT_EQ(kq_filechunck_close(b), 530);
    kq_file_close(a);
    kq_file_close(b);
    EXPECT_EQ(readall("a.bin")[4], 21);
    bytes bb = readall("b.bin");
    // 530 doesn't fit one byte, so the two low bytes of the length are joined: 0x12 and 0x02 make
    // 0x0212.
    EXPECT_EQ(bb[4] | (bb[5] << 8), 530);
}

// Closing a file must drop its open chunks from the shared stack. Handle numbers are reused, so a
// leftover EVTB entry would become the parent of the next file's chunks, and the search would
// start at 8 instead of 0.
TEST_F(kq_filechuncktest, ClosingAFileWithOpenChunksLeavesNoPhantomParent)
{
    int h = openfile("x.bin", chunk("EVTB", chunk("VERS", {})));
    ASSERT_EQ(kq_filechunck_openread(h, 16, "EVTB", 0), 0);
    kq_file_close(h);
    EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr);
    int g = openfile("y.bin", chunk("VERS", {5, 0, 0, 0}));
    EXPECT_EQ(g, h) << "the number is reused";
    EXPECT_EQ(kq_filechunck_openread(g, 12, "VERS", 0), 0) << "searched from the file start";
    EXPECT_EQ(kq_filechunck_close(g), 12);
    kq_file_close(g);
}

// Widths on disk are fixed and don't follow the C++ types: the int64 and long calls store 4 bytes,
// and float64 stores 8 although the caller holds a float. The payload adds up to 42 bytes.
TEST_F(kq_filechuncktest, TypedValuesHaveTheirWidthsAndConversions)
{
    int h = open("v.bin", 0);
    kq_filechunck_openwrite(h, "VALS");
    // The initialisers make the calls themselves. A braced list is evaluated from left to right,
    // so the values reach the file in the order written here, which the expected bytes depend on.
    struct writecase {
        int width;
        int result;
    } writes[] = {
        {1, kq_filechunck_writeint8(h, 200)},       {2, kq_filechunck_writeint16(h, 70000)},
        {4, kq_filechunck_writeint32(h, -7)},       {4, kq_filechunck_writeint64(h, -2)},
        {4, kq_filechunck_writeint(h, 12548)},      {4, kq_filechunck_writelong(h, -5L)},
        {4, kq_filechunck_writefloat(h, 0.25f)},    {4, kq_filechunck_writefloat32(h, -3.0f)},
        {8, kq_filechunck_writefloat64(h, 1.5f)},   {1, kq_filechunck_writeint8(h, -1)},
        {2, kq_filechunck_writeint16(h, -1)},       {4, kq_filechunck_writevoid(h, reinterpret_cast<void *>(0x1234567890ull))},
    };
    for (const writecase &w : writes)
        EXPECT_EQ(w.result, w.width);
    EXPECT_EQ(kq_filechunck_close(h), 8 + 42);
    kq_file_close(h);

    bytes b = readall("v.bin");
    // Values too wide are cut to their low bytes: 70000 is 0x11170 and is stored as 70 11, which
    // reads back as 4464. Of the pointer, the low 32 bits remain, 90 78 56 34.
    const bytes payload = {0xC8, 0x70, 0x11, 0xF9, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x31, 0x00, 0x00,
                           0xFB, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x40, 0xC0, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0xF8, 0x3F, 0xFF, 0xFF, 0xFF, 0x90, 0x78, 0x56, 0x34};
    EXPECT_EQ(bytes(b.begin() + 8, b.end()), payload);

    h = open("v.bin", 1);
    ASSERT_EQ(kq_filechunck_openread(h, kq_file_getsize("v.bin"), "VALS", 0), 0);
    int i8 = 0, i16 = 0, i32 = 0, i64 = 0, iv = 0, n8 = 0, u8 = 0, n16 = 0, u16 = 0;
    long l = 0;
    // The floating values used are exact in binary, so they can be compared for equality after the
    // trip through the file, even the one that goes through 8 bytes.
    float f = 0, f32 = 0, f64 = 0;
    void *p = nullptr;
    kq_filechunck_readuint8(h, &i8);
    kq_filechunck_readint16(h, &i16);
    kq_filechunck_readint32(h, &i32);
    kq_filechunck_readint64(h, &i64);
    kq_filechunck_readint(h, &iv);
    kq_filechunck_readlong(h, &l);
    kq_filechunck_readfloat(h, &f);
    kq_filechunck_readfloat32(h, &f32);
    EXPECT_EQ(kq_filechunck_readfloat64(h, &f64), 8);
    // The same stored bytes are read twice, signed and then unsigned, by returning to the
    // remembered position: FF gives -1 and 255, and FF FF gives -1 and 65535.
    int at = kq_file_getpos(h);
    kq_filechunck_readint8(h, &n8);
    kq_filechunck_seek(h, at, 0);
    kq_filechunck_readuint8(h, &u8);
    at = kq_file_getpos(h);
    kq_filechunck_readint16(h, &n16);
    kq_filechunck_seek(h, at, 0);
    kq_filechunck_readuint16(h, &u16);
    kq_filechunck_readvoid(h, &p);
    kq_filechunck_close(h);
    kq_file_close(h);
    EXPECT_EQ(i8, 200);
    EXPECT_EQ(i16, 4464);
    EXPECT_EQ(i32, -7);
    EXPECT_EQ(i64, -2);
    EXPECT_EQ(iv, 12548);
    EXPECT_EQ(l, -5L);
    EXPECT_EQ(f, 0.25f);
    EXPECT_EQ(f32, -3.0f);
    EXPECT_EQ(f64, 1.5f);
    EXPECT_EQ(n8, -1);
    EXPECT_EQ(u8, 255);
    EXPECT_EQ(n16, -1);
    EXPECT_EQ(u16, 65535);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), 0x34567890u);
}

// Packed data is a 4-byte packed size and the stream, while plain data is the stream alone. A
// packed string has a 2-byte text length, a 4-byte packed size and the stream. Level 0 stores the
// bytes unchanged.
TEST_F(kq_filechuncktest, PackedDataLayouts)
{
    bytes ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    bytes big(5000);
    // The values repeat every 13 bytes, which gives the packer something to shorten and still
    // shows bytes that land in the wrong place.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = static_cast<uint8_t>((i * 7) % 13);
    bytes stream = crunch(6, big);

    int h = open("d.bin", 0);
    kq_filechunck_openwrite(h, "DATA");
    // The result is the packed size without its 4-byte prefix. The packed string likewise returns
    // 2 plus the stream size and leaves the prefix out, so the results can't be added up to a file
    // position.
    EXPECT_EQ(kq_filechunck_writepackeddata(h, 10, ten.data(), 0), 10);
    EXPECT_EQ(kq_filechunck_writepackeddata(h, 5000, big.data(), 6), static_cast<int>(stream.size()));
    EXPECT_EQ(kq_filechunck_writedata(h, 5000, big.data(), 6), static_cast<int>(stream.size()));
    EXPECT_EQ(kq_filechunck_writepackedstring(h, ""), 2 + static_cast<int>(crunch(6, {0}).size()));
    EXPECT_EQ(kq_filechunck_writedata(h, 3, "abc", 9), 0) << "a picture level is refused";
    int total = kq_filechunck_close(h);
    kq_file_close(h);

    bytes want = cat({bytes{10, 0, 0, 0}, ten, {}});
    put32(want, static_cast<int>(stream.size()));
    want = cat({want, stream, stream, bytes{1, 0}});
    put32(want, static_cast<int>(crunch(6, {0}).size()));
    want = cat({want, crunch(6, {0})});
    bytes b = readall("d.bin");
    // The chunk's own length does count the size prefixes, unlike the results of the single calls.
    EXPECT_EQ(total, static_cast<int>(want.size()) + 8);
    EXPECT_EQ(bytes(b.begin() + 8, b.end()), want);

    h = open("d.bin", 1);
    ASSERT_EQ(kq_filechunck_openread(h, static_cast<int>(b.size()), "DATA", 0), 0);
    bytes got10(10), gotbig(5000), gotdata(5000);
    kq_filechunck_readpackeddata(h, 10, got10.data(), 0);
    kq_filechunck_readpackeddata(h, 5000, gotbig.data(), 6);
    // Plain data has no stored size, so the caller must know the packed size as well as the
    // unpacked one.
    kq_filechunck_readdata(h, static_cast<int>(stream.size()), 5000, gotdata.data(), 6);
    char s[512];
    std::memset(s, 'z', sizeof s);
    // Reading returns 2 plus the unpacked text length, terminator included: 2 + 1 for the empty
    // string. The buffer was filled with 'z', so the string is empty only if a terminator was
    // written.
    EXPECT_EQ(kq_filechunck_readpackedstring(h, s), 3);
    kq_filechunck_close(h);
    kq_file_close(h);
    EXPECT_EQ(got10, ten);
    EXPECT_EQ(gotbig, big);
    EXPECT_EQ(gotdata, big);
    EXPECT_STREQ(s, "");
}

// A record of a given writer version whose NAME child holds "hello" in
// the form that version stored.
bytes namerecord(int version, const std::string &name)
{
    bytes vers;
    put32(vers, version);
    bytes payload;
    bytes t = text(name);
    // The oldest form is a fixed field of 512 bytes. Junk follows the text's own zero and the last
    // byte is no terminator, so the reader can't count on a clean field.
    if (version < kq_filechunck_versionpackedstring) {
        payload = t;
        payload.resize(512, 'x');
        payload[511] = 'y'; // the reader terminates it
    } else if (version < kq_filechunck_versionpackedstring6) {
        // The middle form uses level 3 and a 16-bit packed size, so 4 bytes precede the stream.
        bytes s = crunch(3, t);
        put16(payload, static_cast<int>(t.size()));
        put16(payload, static_cast<int>(s.size()));
        payload = cat({payload, s});
    } else {
        // The newest form uses level 6 and a 32-bit packed size, so 6 bytes precede the stream.
        // Reading it as the middle form would misplace the start of the stream.
        bytes s = crunch(6, t);
        put16(payload, static_cast<int>(t.size()));
        put32(payload, static_cast<int>(s.size()));
        payload = cat({payload, s});
    }
    return chunk("EVTB", cat({chunk("VERS", vers), chunk("NAME", payload)}));
}

TEST_F(kq_filechuncktest, StringFormFollowsTheWriterVersion)
{
    // The list has two pairs of neighbouring versions, so builder and reader are compared where a
    // single step may change the form.
    for (int version : {0, 6226, 6227, 8529, 8530, 12548}) {
        SCOPED_TRACE(version);
        bytes file = namerecord(version, "hello");
        int size = static_cast<int>(file.size());
        int h = openfile("n.bin", file);
        ASSERT_EQ(kq_filechunck_openread(h, size, "EVTB", 0), 0);
        int q = kq_filechunck_openread(h, size, "VERS", 0);
        kq_filechunck_seek(h, q + 8, 0);
        int v = -1;
        kq_filechunck_readint(h, &v);
        EXPECT_EQ(v, version);
        kq_filechunck_close(h);
        // Searching from 0 again passes over VERS by its length. NAME is therefore expected behind
        // it, at 8 + 12 = 20.
        q = kq_filechunck_openread(h, size, "NAME", 0);
        ASSERT_GT(q, 0);
        kq_filechunck_seek(h, q + 8, 0);
        char name[512];
        std::memset(name, 'z', sizeof name);
        kq_filechunck_readstringversion(h, v, name);
        EXPECT_STREQ(name, "hello");
        EXPECT_EQ(kq_file_getpos(h), kq_filechunck_getcurrentend(h)) << "the whole form consumed";
        kq_filechunck_close(h);
        kq_filechunck_close(h);
        kq_file_close(h);
    }
}

// Reads stored items that are larger than the destination or have impossible sizes. Each read may
// fill only the destination, yet must consume the whole stored item so that the next value is read
// from the right place.
TEST_F(kq_filechuncktest, PackedReadsClipToTheDestination)
{
    // With its terminator the text is 701 bytes, more than the 512 a string buffer holds.
    std::string longname(700, 'n');
    bytes t = text(longname);
    bytes s = crunch(6, t);
    bytes v21 = crunch(3, t);
    bytes payload;
    put16(payload, static_cast<int>(t.size()));
    put32(payload, static_cast<int>(s.size()));
    payload = cat({payload, s});
    put16(payload, static_cast<int>(t.size()));
    put16(payload, static_cast<int>(v21.size()));
    payload = cat({payload, v21});
    put32(payload, 20); // level-0 packed data larger than the destination
    for (int i = 0; i < 20; i++)
        payload.push_back(static_cast<uint8_t>(i));
    // A marker behind the oversized data: it reads back correctly only if the 12 bytes that didn't
    // fit were skipped as well.
    put32(payload, 0x5EED);
    put32(payload, -5); // negative size
    put32(payload, 1 << 30); // beyond the file
    bytes file = chunk("NAME", payload);
    int h = openfile("c.bin", file);
    ASSERT_EQ(kq_filechunck_openread(h, static_cast<int>(file.size()), "NAME", 0), 0);

    std::vector<char> name(512 + 16, 'z');
    // The result reports the full stored text, 2 + 701, although only 511 characters and a
    // terminator were kept. The 16 extra bytes of the vector show whether anything was written
    // past the buffer.
    EXPECT_EQ(kq_filechunck_readpackedstring(h, name.data()), 2 + 701);
    EXPECT_EQ(std::string(name.data()), longname.substr(0, 511));
    EXPECT_EQ(name[512], 'z') << "nothing past the 512-byte buffer";
    name.assign(name.size(), 'z');
    // This form returns its 4 prefix bytes plus the packed size, not the unpacked text length, so
    // the two readers' results aren't interchangeable.
    EXPECT_EQ(kq_filechunck_readpackedstringv21(h, name.data()), 4 + static_cast<int>(v21.size()));
    EXPECT_EQ(std::string(name.data()), longname.substr(0, 511));
    EXPECT_EQ(name[512], 'z');

    bytes small(8 + 4, 0xAA);
    kq_filechunck_readpackeddata(h, 8, small.data(), 0);
    EXPECT_EQ(bytes(small.begin(), small.begin() + 8), (bytes{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(small[8], 0xAA);
    int seed = 0;
    kq_filechunck_readint(h, &seed);
    EXPECT_EQ(seed, 0x5EED) << "the clipped bytes were consumed";

    bytes dst(16, 0xAA);
    // A refused size clears the destination to zeros instead of leaving its old content, so the
    // caller never sees leftovers.
    kq_filechunck_readpackeddata(h, 16, dst.data(), 6);
    EXPECT_EQ(dst, bytes(16, 0)) << "negative size refused";
    dst.assign(16, 0xAA);
    kq_filechunck_readpackeddata(h, 16, dst.data(), 6);
    EXPECT_EQ(dst, bytes(16, 0)) << "size beyond the file refused";
    kq_filechunck_close(h);
    kq_file_close(h);
}

// The plain-file calls use the same byte layout as the chunk calls but need no open chunk.
TEST_F(kq_filechuncktest, PlainFilePackedForms)
{
    bytes ten = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    int h = open("f.bin", 0);
    EXPECT_EQ(kq_file_writepackeddata(h, 10, ten.data(), 0), 10);
    EXPECT_EQ(kq_file_writepackedstring(h, ""), 2 + static_cast<int>(crunch(6, {0}).size()));
    EXPECT_EQ(kq_file_writepackedstring(h, "plain"), 2 + static_cast<int>(crunch(6, text("plain")).size()));
    EXPECT_EQ(kq_file_writedata(h, 10, ten.data(), 3), static_cast<int>(crunch(3, ten).size()));
    kq_file_close(h);

    bytes want = {10, 0, 0, 0};
    want = cat({want, ten, bytes{1, 0}});
    put32(want, static_cast<int>(crunch(6, {0}).size()));
    want = cat({want, crunch(6, {0}), bytes{6, 0}});
    put32(want, static_cast<int>(crunch(6, text("plain")).size()));
    want = cat({want, crunch(6, text("plain")), crunch(3, ten)});
    EXPECT_EQ(readall("f.bin"), want);

    h = open("f.bin", 1);
    bytes got(10);
    // Reading returns the unpacked size, and for strings 2 more for the length field: 3 for the
    // empty string and 2 + 6 = 8 for "plain".
    EXPECT_EQ(kq_file_readpackeddata(h, 10, got.data(), 0), 10);
    EXPECT_EQ(got, ten);
    char s[512];
    EXPECT_EQ(kq_file_readpackedstring(h, s), 3);
    EXPECT_STREQ(s, "");
    EXPECT_EQ(kq_file_readpackedstring(h, s), 8);
    EXPECT_STREQ(s, "plain");
    got.assign(10, 0);
    kq_file_readdata(h, static_cast<int>(crunch(3, ten).size()), 10, got.data(), 3);
    EXPECT_EQ(got, ten);
    kq_file_close(h);
}

// Reads every child of every known tag down to a depth, as loaders do.
int walk(int h, int size, int depth, int *visits)
{
    // Each tag gets its own pass from offset 0, so the order of different tags in the tree doesn't
    // matter.
    static const char *const tags[] = {"EVTB", "VERS", "NAME", "DATA", "LIST", "ITEM"};
    for (const char *tag : tags) {
        int offset = 0;
        for (int guard = 0; guard < 64; guard++) {
            int p = kq_filechunck_openread(h, size, tag, offset);
            if (p < 0)
                break;
            (*visits)++;
            kq_filechunck_seek(h, p + 8, 0);
            int v = 0;
            // The three reads run whatever the tag is, so in most chunks they meet bytes that were
            // never a string or packed data. The buffers are of the exact size the readers may
            // fill.
            char name[512];
            uint8_t data[64];
            kq_filechunck_readint(h, &v);
            kq_filechunck_readpackedstring(h, name);
            kq_filechunck_readpackeddata(h, static_cast<int>(sizeof data), data, 6);
            // Depths 0 to 3 are just enough for the sample tree, whose deepest path is EVTB, NAME,
            // EVTB and then VERS or NAME.
            if (depth < 3)
                walk(h, size, depth + 1, visits);
            int next = kq_filechunck_close(h);
            // Each chunk found must end beyond the offset its search began at, or a loader's loop
            // would never finish. The chunk is already closed here, so returning early leaves none
            // open at this level.
            if (next <= offset)
                return -1; // the search would not advance
            offset = next;
        }
    }
    return 0;
}

// Builds an intact tree. An ITEM holds an int, a packed string and packed data in the order in
// which walk reads them, and its 64 data bytes fill walk's buffer exactly. NAME holds a whole
// record, which adds a second level of nesting.
bytes sampletree()
{
    auto item = [](int i) {
        bytes p;
        put32(p, i);
        bytes t = text("item" + std::to_string(i));
        put16(p, static_cast<int>(t.size()));
        bytes s = crunch(6, t);
        put32(p, static_cast<int>(s.size()));
        p = cat({p, s});
        bytes d(64, static_cast<uint8_t>(i));
        bytes ds = crunch(6, d);
        put32(p, static_cast<int>(ds.size()));
        return chunk("ITEM", cat({p, ds}));
    };
    bytes vers;
    put32(vers, 12548);
    return chunk("EVTB", cat({chunk("VERS", vers), chunk("LIST", cat({item(1), item(2), item(3)})),
                              chunk("NAME", namerecord(9000, "inner"))}));
}

// Feeds cut and altered trees to walk from a file held in memory. The checks are that the walk
// ends, that no chunk stays on the stack, and that the number of used memory blocks returns to
// where it began.
TEST_F(kq_filechuncktest, DamagedTreesNeverCrashLoopOrLeak)
{
    bytes tree = sampletree();
    int size = static_cast<int>(tree.size());
    auto run = [&](const bytes &b) {
        kq_filememory_directinstall("fuzz.bin", b.data(), static_cast<int>(b.size()));
        int n = kq_file_getsize("fuzz.bin");
        int h = -1;
        kq_file_open("fuzz.bin", &h, 1);
        int visits = 0;
        int r = walk(h, n, 0, &visits);
        EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr);
        kq_file_close(h);
        kq_filememory_uninstall("fuzz.bin");
        // Gives the number of chunks opened, or -1 if the outermost search stopped advancing. A
        // damaged tree may give any count, so later calls ask only for 0 or more.
        return r == 0 ? visits : -1;
    };
    // EVTB; its VERS, NAME, LIST; the record inside NAME with its VERS and
    // NAME; the three ITEMs.
    EXPECT_EQ(run(tree), 1 + 3 + 1 + 2 + 3);
    std::vector<size_t> lengths; // positions of the length fields
    // Looks for tags at every byte, so one that turned up by chance inside packed data would be
    // counted too. The check below for ten entries, one for each chunk in the tree, rules that
    // out.
    for (size_t i = 0; i + 8 <= tree.size(); i++)
        for (const char *tag : {"EVTB", "VERS", "NAME", "LIST", "ITEM"})
            if (std::memcmp(&tree[i], tag, 4) == 0)
                lengths.push_back(i + 4);
    ASSERT_EQ(lengths.size(), 10u);
    // The scratch buffer is released before both counts. Otherwise a buffer that was created or
    // kept during the runs would look like a leak.
    kq_scratchbuffer_uninstall();
    int baseline = kq_lowmem_getnbusedblock();

    // Tries every shorter length, from the empty file to one byte less than the tree, so a cut
    // falls inside each header and each value.
    for (int cut = 0; cut < size; cut++)
        EXPECT_GE(run(bytes(tree.begin(), tree.begin() + cut)), 0) << "cut at " << cut;
    // The fixed seed gives the same damage on every run, so the round number in a failure message
    // is enough to repeat it.
    std::mt19937 rng(12548);
    for (int round = 0; round < 2000; round++) {
        bytes b = tree;
        int flips = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < flips; k++) {
            size_t at = rng() % b.size();
            b[at] = static_cast<uint8_t>(b[at] ^ (1u << (rng() % 8)));
        }
        if (round % 4 == 0) { // a length field set to something hostile
            static const int hostile[] = {0, 1, 7, -1, -8, 0x7FFFFFFF, static_cast<int>(0x80000000u), 1 << 20};
            size_t at = lengths[rng() % lengths.size()];
            int v = hostile[rng() % 8];
            // A length field can lie at any byte position, so the value is copied bytewise instead
            // of being stored through an int pointer.
            std::memcpy(&b[at], &v, 4);
        }
        EXPECT_GE(run(b), 0) << "round " << round;
    }
    kq_scratchbuffer_uninstall();
    EXPECT_EQ(kq_lowmem_getnbusedblock(), baseline);
}

// The search over held bytes finds what the file's search finds, on whole,
// cut, flipped and wrongly sized trees, for stored, folded, short, long and
// absent tags from every offset; held bytes that end early give a wrong
// answer never, at most -1.
TEST_F(kq_filechuncktest, HeldSearchFindsWhatTheFileSearchFinds)
{
    bytes tree = sampletree();
    std::mt19937 rng(771);
    const char *tags[] = {"VERS", "NAME", "LIST", "ITEM", "vers", "Name", "ITEMS", "IT", "EVTB", "ABCD"};
    int agreed = 0;
    int found = 0;
    for (int round = 0; round < 600; round++) {
        bytes b = tree;
        // Leaves between 8 bytes and one less than the full tree, so there is always room for the
        // outer header.
        if (round % 3 == 1)
            b.resize(8 + rng() % (b.size() - 8));
        for (int k = round % 3 == 2 ? 2 : 0; k > 0; k--) {
            size_t at = rng() % b.size();
            b[at] = static_cast<uint8_t>(b[at] ^ (1u << (rng() % 8)));
        }
        // Lowers letters from position 16 up to 39 in trees longer than 20 bytes. In the intact
        // tree that covers the LIST tag at 20 and the first ITEM tag at 28, so stored tags need
        // folding as well as wanted ones.
        if (round % 5 == 4)
            for (size_t at = b.size() > 20 ? 16 : 0; at + 4 < b.size() && at < 40; at++)
                b[at] = static_cast<uint8_t>(std::tolower(b[at]));
        int h = openfile("held.bin", b);
        int size = static_cast<int>(b.size());
        // Without the outer chunk there is no parent whose bounds could be handed to the held
        // search, so the round ends here.
        if (kq_filechunck_openread(h, size, "EVTB", 0) < 0) {
            kq_file_close(h);
            continue;
        }
        int64_t parentstart = kq_filechunck_getcurrentstart(h);
        int64_t parentend = kq_filechunck_getcurrentend(h);
        for (const char *tag : tags)
            for (int offset : {0, 4, 8, 12, 20, 33, -4, 1000}) {
                // The file's own search gives the reference answer. Its chunk is closed at once so
                // that the next search again has EVTB as its parent. The offsets include a
                // negative one, one far past the end and some that don't fall on a header.
                int at = kq_filechunck_openread(h, size, tag, offset);
                int64_t start = -1, end = -1;
                if (at >= 0) {
                    start = kq_filechunck_getcurrentstart(h);
                    end = kq_filechunck_getcurrentend(h);
                    kq_filechunck_close(h);
                }
                int64_t s = -1, e = -1;
                // Here the whole file is held, from position 0 to its size, so the answer has to
                // agree with the file's search in every case.
                int r = kq_filechunck_findheld(b.data(), 0, size, parentstart, parentend, size, tag, offset, &s, &e);
                EXPECT_EQ(r == 1, at >= 0) << round << " " << tag << " " << offset;
                if (r == 1 && at >= 0) {
                    EXPECT_EQ(s, start);
                    EXPECT_EQ(e, end);
                }
                found += at >= 0 ? 1 : 0;
                // Held from the parent's payload to a cut: right or -1.
                int64_t cut = parentstart + 8 + static_cast<int64_t>(rng() % 40);
                if (cut > size)
                    cut = size;
                int64_t s2 = -1, e2 = -1;
                // The pointer names the first held byte and the next argument is that byte's
                // position in the file; both move together by the parent's start plus 8. With only
                // part of the bytes held, -1 means they don't settle the question, while any other
                // answer must be right.
                int r2 = kq_filechunck_findheld(b.data() + parentstart + 8, parentstart + 8, cut, parentstart,
                                                parentend, size, tag, offset, &s2, &e2);
                EXPECT_TRUE(r2 == -1 || (r2 == 1) == (at >= 0)) << round << " " << tag << " " << offset;
                if (r2 == 1 && at >= 0) {
                    EXPECT_EQ(s2, start);
                }
                // The condition takes in everything before the question mark, so an undecided
                // answer counts as agreement too.
                agreed += r2 == -1 || (r2 == 1) == (at >= 0) ? 1 : 0;
            }
        kq_filechunck_close(h);
        kq_file_close(h);
    }
    // Shows that the comparisons above met many real chunks and didn't pass merely because both
    // searches found nothing.
    EXPECT_GT(found, 1000);
    EXPECT_GT(agreed, 0);
}

TEST_F(kq_filechuncktest, DamagedPlainPackedFormsStayInTheirBuffers)
{
    bytes good;
    bytes t = text(std::string(300, 'p'));
    bytes s = crunch(6, t);
    put16(good, static_cast<int>(t.size()));
    put32(good, static_cast<int>(s.size()));
    good = cat({good, s});
    bytes d = crunch(6, bytes(100, 3));
    put32(good, static_cast<int>(d.size()));
    good = cat({good, d});
    std::mt19937 rng(8530);
    for (int round = 0; round < 600; round++) {
        bytes b = good;
        // The first rounds cut the data to 0, 1, 2 bytes and so on up to one short of the whole;
        // the rounds after that keep the full length and flip one bit.
        if (round < static_cast<int>(good.size()))
            b.resize(static_cast<size_t>(round));
        else
            b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        kq_filememory_directinstall("plain.bin", b.data(), static_cast<int>(b.size()));
        int h = -1;
        kq_file_open("plain.bin", &h, 1);
        // Both buffers have 8 bytes more than the reader is told of or may use, filled with a
        // known value, so a write past the end shows up.
        std::vector<char> name(512 + 8, 'z');
        bytes data(100 + 8, 0xAA);
        kq_file_readpackedstring(h, name.data());
        kq_file_readpackeddata(h, 100, data.data(), 6);
        // The buffer held no zero beforehand, so a length of at most 511 means the reader wrote a
        // terminator even when the data was damaged or absent.
        EXPECT_LE(std::strlen(name.data()), 511u);
        EXPECT_EQ(name[512], 'z');
        EXPECT_EQ(data[100], 0xAA);
        kq_file_close(h);
        kq_filememory_uninstall("plain.bin");
    }
}

} // namespace

namespace {

// A stored tag is read as text up to its first zero and matched with A to Z
// folded, as kq_str_cmpcase matches; a wanted tag of more than 4 characters
// matches none. The search finds the same chunks through this test.
TEST(kq_filechunckistag, stored_tags_match_as_a_case_folded_text_compare)
{
    // The stored tag is four characters without a terminator, as in a file. A string literal of
    // four letters wouldn't fit the array, hence the separate characters.
    struct row {
        const char stored[4];
        const char *tag;
        bool same;
    };
    // The pairs '[' and '{', '@' and '`', and C9 and E9 differ only in the bit that separates
    // upper from lower case. Folding by that bit alone would match them; only A to Z may fold.
    const row rows[] = {
        {{'F', 'I', 'E', 'L'}, "FIEL", true},   {{'f', 'i', 'e', 'L'}, "FIEL", true},
        {{'F', 'I', 'E', 'L'}, "fiel", true},   {{'F', 'I', 'E', 'L'}, "FIE", false},
        {{'F', 'I', 'E', 0}, "FIE", true},      {{'F', 'I', 0, 'X'}, "FI", true},
        {{'F', 'I', 0, 'X'}, "FIX", false},     {{0, 'A', 'B', 'C'}, "", true},
        {{'F', 'I', 'E', 'L'}, "FIELD", false}, {{'[', 'I', 'E', 'L'}, "{IEL", false},
        {{'@', 'I', 'E', 'L'}, "`IEL", false},  {{'\xC9', 'I', 'E', 'L'}, "\xE9IEL", false},
        {{'D', 'A', 'T', 'A'}, "DATB", false},
    };
    for (const row &r : rows) {
        // The fifth byte stays zero and ends the text, so the general string compare can check the
        // same row and must give the same answer.
        char text[5] = {};
        std::memcpy(text, r.stored, 4);
        EXPECT_EQ(kq_filechunck_istag(r.stored, r.tag), r.same) << r.tag;
        EXPECT_EQ(kq_str_cmpcase(text, r.tag) == 0, r.same) << r.tag;
    }
    EXPECT_FALSE(kq_filechunck_istag("FIEL", nullptr));
}

} // namespace
