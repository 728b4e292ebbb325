/*
 * Exercises kq_stream, a growable byte buffer whose typed writes append at the end while reads
 * advance a position of their own. The first group of tests works in memory and covers number and
 * text layout, bit fields, refused reads, packing, encryption and the pool of freed streams. The
 * second group saves and loads chunk files on disk, including older name forms and damaged bytes.
 * Small helpers turn a stream into a byte vector and back, so most layouts are compared as whole
 * vectors. The pool, the install count, the debug mode and the pack level outlive a single stream,
 * so tests that depend on them set, purge or restore them in a definite order.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kq_crunch.h"
#include "kq_crypt.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_streamchunck.h"
#include "kq_sys.h"
#include "kq_testhooks.h"

namespace {

using StreamTest = kq_streamtest;

// Copies the whole content, whatever the read position, and does not move that position, so a test
// can compare the bytes and then read the values back. A stream that has no buffer yet gives an
// empty vector, since building one from a null pointer plus a size would be invalid.
std::vector<uint8_t> bytesof(kq_tstream *s)
{
    auto *p = static_cast<uint8_t *>(kq_stream_getbuffer(s));
    return p == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(p, p + kq_stream_getsize(s));
}

// Replaces the content: the stream is emptied, kq_stream_writebuffer makes room for the bytes and
// returns where they go, and the copy fills that room. The position is left at the start, so tests
// read straight after it.
void fill(kq_tstream *s, const std::vector<uint8_t> &bytes)
{
    kq_stream_deleteall(s);
    auto *p = static_cast<uint8_t *>(kq_stream_writebuffer(s, static_cast<int>(bytes.size())));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(p, bytes.data(), bytes.size());
}

// Looks for a whole captured line, not a part of one. The "Message: " prefix belongs to the line,
// so callers pass only the text after it; output without that prefix has to be searched for
// directly, as the chunk loading tests do.
bool said(const kq_ttestcapture &capture, const std::string &message)
{
    for (const std::string &l : capture.console)
        if (l == "Message: " + message)
            return true;
    return false;
}

// Counts calls of countparent. It is shared by the whole program run, so a test that uses it sets
// it to 0 first.
int parentcalls = 0;
void countparent(void *)
{
    parentcalls++;
}

TEST_F(StreamTest, TypedWritesAreBigEndian)
{
    kq_tstream *s = kq_stream_new();
    kq_stream_writeint(s, 258);
    // Narrow writes keep only the low bytes: -2 becomes ff fe, and 0x1ff below becomes ff.
    kq_stream_writeint16(s, -2);
    kq_stream_writeint8(s, 0x1ff);
    // A long is stored in four bytes, so only the low half, 55 66 77 88, arrives in the stream and
    // the read further down gives 0x55667788.
    kq_stream_writelong(s, 0x1122334455667788L);
    kq_stream_writefloat(s, 1.0f);
    // A text is stored as a four-byte length that counts the NUL, then the characters and the NUL:
    // "abc" gives 0 0 0 4 a b c 0. A chunk tag is stored as its four bare characters.
    kq_stream_writestring(s, "abc");
    kq_stream_writestring(s, "");
    kq_stream_writechunck(s, "STRM");
    std::vector<uint8_t> want = {0, 0, 1, 2, 0xff, 0xfe, 0xff, 0x55, 0x66, 0x77, 0x88, 0x3f, 0x80, 0, 0,
                                 0, 0, 0, 4, 'a', 'b', 'c', 0, 0, 0, 0, 1, 0, 'S', 'T', 'R', 'M'};
    EXPECT_EQ(bytesof(s), want);
    // Writing has not moved the read position, so the reads below start at the first byte without
    // a rewind.
    EXPECT_EQ(kq_stream_getpos(s), 0);
    EXPECT_EQ(kq_stream_readint(s), 258);
    EXPECT_EQ(kq_stream_readint16(s), -2);
    EXPECT_EQ(kq_stream_readuint8(s), 255);
    EXPECT_EQ(kq_stream_readlong(s), 0x55667788L);
    EXPECT_EQ(kq_stream_readfloat(s), 1.0f);
    char text[kq_stream_namesize];
    EXPECT_EQ(kq_stream_readstring(s, text), 1);
    EXPECT_STREQ(text, "abc");
    kq_stream_readstring(s, text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(kq_stream_readchunck(s, "STRM"), 1);
    EXPECT_EQ(kq_stream_getpos(s), kq_stream_getsize(s));
    // The same two bytes ff fe are read once signed and once unsigned, giving -2 and 65534; the
    // last byte, 80, checks the sign of a single byte.
    fill(s, {0xff, 0xfe, 0xff, 0xfe, 0x80});
    EXPECT_EQ(kq_stream_readint16(s), -2);
    EXPECT_EQ(kq_stream_readuint16(s), 65534);
    EXPECT_EQ(kq_stream_readint8(s), -128);
    kq_stream_free(s);
}

// Mixed widths written across many growths and reserves, in both debug
// modes: the bytes, the reads back, and in debug mode the reserve bytes
// that a growth inside it uncovers (emptying refills them).
TEST_F(StreamTest, TypedValuesStayBigEndianAcrossGrowths)
{
    for (int debug : {0, 1}) {
        kq_sys_setdebugmode(debug);
        kq_tstream *s = kq_stream_new();
        std::vector<uint8_t> want;
        // The later rounds write into memory that earlier rounds already grew, so both growing and
        // reusing the block are covered. Each round writes 750 groups of 4 + 2 + 1 + 4 bytes, 8250
        // in all.
        for (int round = 0; round < 3; round++) {
            kq_stream_deleteall(s);
            want.clear();
            for (int i = 0; i < 3000; i++) {
                // The unsigned product wraps at 32 bits and spreads the values over all four
                // bytes. For i = 1 it is 0x9e3779b1, whose 16-bit write must give 79 b1. The read
                // loop below repeats the formula, so the two must stay the same.
                uint32_t v = static_cast<uint32_t>(i) * 2654435761u;
                switch (i % 4) {
                case 0:
                    kq_stream_writeint(s, static_cast<int>(v));
                    want.insert(want.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
                    break;
                case 1:
                    kq_stream_writeint16(s, static_cast<int>(v));
                    want.insert(want.end(), {uint8_t(v >> 8), uint8_t(v)});
                    break;
                case 2:
                    kq_stream_writeint8(s, static_cast<int>(v));
                    want.push_back(uint8_t(v));
                    break;
                default:
                    // Bit 40 lies above the four bytes that are stored. It has to vanish, so the
                    // expected bytes and the value read back do not include it.
                    kq_stream_writelong(s, static_cast<long>(v) | (1L << 40));
                    want.insert(want.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
                    break;
                }
            }
            ASSERT_EQ(bytesof(s), want);
            for (int i = 0; i < 3000; i++) {
                uint32_t v = static_cast<uint32_t>(i) * 2654435761u;
                switch (i % 4) {
                case 0:
                    ASSERT_EQ(kq_stream_readint(s), static_cast<int32_t>(v));
                    break;
                case 1:
                    ASSERT_EQ(kq_stream_readuint16(s), static_cast<int>(v & 0xFFFF));
                    break;
                case 2:
                    ASSERT_EQ(kq_stream_readint8(s), static_cast<int8_t>(v));
                    break;
                default:
                    // The four stored bytes come back sign-extended, so a value with its top bit
                    // set reads as a negative long; hence the cast to int32_t.
                    ASSERT_EQ(kq_stream_readlong(s), static_cast<int32_t>(v));
                    break;
                }
            }
            EXPECT_EQ(kq_stream_getpos(s), kq_stream_getsize(s));
        }
        // Growing the size by 8 without writing exposes bytes no write has touched. They are
        // checked only in debug mode, where they hold 0x88; in normal mode their content is not
        // fixed.
        kq_stream_setsize(s, static_cast<int>(want.size()) + 8);
        if (debug != 0) {
            std::vector<uint8_t> all = bytesof(s);
            std::vector<uint8_t> tail(all.end() - 8, all.end());
            EXPECT_EQ(tail, std::vector<uint8_t>(8, 0x88));
        }
        kq_stream_free(s);
    }
    // A write inside the reserve only raises the count, in debug mode too:
    // the bytes left there in normal mode stay.
    kq_sys_setdebugmode(0);
    kq_tstream *s = kq_stream_new();
    for (int i = 0; i < 64; i++)
        kq_stream_writeint(s, 0x01020304);
    // Emptying in normal mode leaves the old bytes in the block. Debug mode goes on only
    // afterwards, so neither the emptying nor the earlier growths have refilled them.
    kq_stream_deleteall(s);
    kq_sys_setdebugmode(1);
    kq_stream_writeint(s, 7);
    // The write of 7 covers the first four bytes, and raising the size to 12 uncovers two of the
    // old integers behind it, still 1 2 3 4 each.
    kq_stream_setsize(s, 12);
    EXPECT_EQ(bytesof(s), (std::vector<uint8_t>{0, 0, 0, 7, 1, 2, 3, 4, 1, 2, 3, 4}));
    kq_stream_free(s);
    // The mode belongs to no stream, so it is put back for the tests that follow.
    kq_sys_setdebugmode(kq_sys_debugdefault);
}

TEST_F(StreamTest, UnicodeAndHalfFloatsRoundTrip)
{
    kq_tstream *s = kq_stream_new();
    const uint16_t text[] = {0x41, 0x263a, 0x7a, 0};
    kq_stream_writeunicode(s, text);
    kq_stream_writefloat16(s, -1.5f);
    std::vector<uint8_t> b = bytesof(s);
    // Four bytes of length, four 16-bit units including the terminator, and two bytes for the half
    // float. The length is big-endian, which puts the count 4 in b[3], while the units themselves
    // are not swapped.
    ASSERT_EQ(b.size(), 4u + 8u + 2u);
    EXPECT_EQ(b[3], 4);
    EXPECT_EQ(b[4], 0x41); // host order, low byte first
    EXPECT_EQ(b[6], 0x3a);
    uint16_t back[kq_stream_unicodesize];
    kq_stream_readunicode(s, back);
    EXPECT_EQ(back[1], 0x263a);
    EXPECT_EQ(back[3], 0);
    // Comparing for equality is valid because -1.5 has an exact half-float form.
    EXPECT_EQ(kq_stream_readfloat16(s), -1.5f);
    kq_stream_free(s);
}

TEST_F(StreamTest, BitsPackMostSignificantFirst)
{
    kq_tstream *s = kq_stream_new();
    kq_stream_writebitstream(s, 1, 1);
    kq_stream_writebitstream(s, 1, 0);
    kq_stream_writebitstream(s, 1, 1);
    // A partly filled byte reaches the stream only when the bit stream is stopped, and its unused
    // low bits become 0: the bits 1, 0, 1 end up as 1010 0000, or a0.
    kq_stream_stopbitstream(s);
    EXPECT_EQ(bytesof(s), (std::vector<uint8_t>{0xa0}));
    kq_stream_deleteall(s);
    kq_stream_writebitstream(s, 12, 0xabc);
    kq_stream_stopbitstream(s);
    EXPECT_EQ(bytesof(s), (std::vector<uint8_t>{0xab, 0xc0}));
    EXPECT_EQ(kq_stream_readbitstream(s, 4), 0xa);
    // This read crosses a byte boundary: it takes b from the low half of the first byte and c from
    // the high half of the second. The last four bits are the padding, after which the position
    // stands behind both bytes.
    EXPECT_EQ(kq_stream_readbitstream(s, 8), 0xbc);
    EXPECT_EQ(kq_stream_readbitstream(s, 4), 0);
    EXPECT_EQ(kq_stream_getpos(s), 2);
    kq_stream_free(s);
}

TEST_F(StreamTest, BitReadPastTheEndReportsAndKeepsThePosition)
{
    kq_ttestcapture capture;
    // The hooks are built on the capture, so the capture is declared first; locals are destroyed
    // in reverse order and it therefore outlives them.
    kq_testhooks hooks(capture);
    kq_tstream *s = kq_stream_new();
    kq_stream_writeint8(s, 0xff);
    kq_stream_startbitstream(s);
    EXPECT_EQ(kq_stream_readbitstream(s, 4), 0xf);
    // Bits of the byte beyond the end read as 0 until it is used up.
    EXPECT_EQ(kq_stream_readbitstream(s, 6), 0x3c);
    EXPECT_TRUE(capture.console.empty());
    EXPECT_EQ(kq_stream_readbitstream(s, 8), 0);
    EXPECT_TRUE(said(capture, "kq_stream_readbitstream() error: read overflow!"));
    EXPECT_LE(kq_stream_getpos(s), kq_stream_getsize(s));
    kq_stream_free(s);
}

// One refused read: the message it must give, how many bytes are left behind the position, and the
// read itself. The reads return different types, so each is reduced to an int that is 0 for the
// failure value; lambdas without captures convert to the plain function pointer.
struct kq_toverflowcase {
    const char *message;
    int left;
    int (*read)(kq_tstream *);
};

TEST_F(StreamTest, ShortReadsReportYieldZeroAndKeepThePosition)
{
    // Each entry leaves too few bytes for its read, for instance 1 for a 16-bit value, 3 for an
    // int and 4 for a buffer of 5. The unsigned reads share the message of the signed ones, and
    // the half float shares that of the float.
    static const kq_toverflowcase cases[] = {
        {"kq_stream_readint8() error: read overflow!", 0, kq_stream_readint8},
        {"kq_stream_readint8() error: read overflow!", 0, kq_stream_readuint8},
        {"kq_stream_readint16() error: read overflow!", 1, kq_stream_readint16},
        {"kq_stream_readint16() error: read overflow!", 1, kq_stream_readuint16},
        {"kq_stream_readint() error: read overflow!", 3, kq_stream_readint},
        {"kq_stream_readlong() error: read overflow!", 3,
         [](kq_tstream *s) { return static_cast<int>(kq_stream_readlong(s)); }},
        {"kq_stream_readvoid() error: read overflow!", 2,
         [](kq_tstream *s) { return kq_stream_readvoid(s) == nullptr ? 0 : 1; }},
        {"kq_stream_readfloat() error: read overflow!", 3,
         [](kq_tstream *s) { return kq_stream_readfloat(s) == 0.0f ? 0 : 1; }},
        {"kq_stream_readfloat() error: read overflow!", 1,
         [](kq_tstream *s) { return kq_stream_readfloat16(s) == 0.0f ? 0 : 1; }},
        {"kq_stream_readbuffer() error: read overflow!", 4,
         [](kq_tstream *s) { return kq_stream_readbuffer(s, 5) == nullptr ? 0 : 1; }},
        {"kq_stream_readchunck() error: read overflow.", 3, [](kq_tstream *s) { return kq_stream_readchunck(s, "DATA"); }},
    };
    for (const kq_toverflowcase &c : cases) {
        // A new capture for each case keeps a message of an earlier case from satisfying this one,
        // which matters because several cases expect the same text.
        kq_ttestcapture capture;
        kq_testhooks hooks(capture);
        kq_tstream *s = kq_stream_new();
        // Two extra bytes let the position start at 2, so a read that wrongly rewound to 0 would
        // be noticed. The filler is not zero, so a read that went ahead would not look like the
        // failure value.
        fill(s, std::vector<uint8_t>(static_cast<size_t>(c.left) + 2, 0x5a));
        kq_stream_setpos(s, 2);
        EXPECT_EQ(c.read(s), 0) << c.message;
        EXPECT_EQ(kq_stream_getpos(s), 2) << c.message;
        EXPECT_TRUE(said(capture, c.message)) << c.message;
        kq_stream_free(s);
    }
}

TEST_F(StreamTest, StringLengthsAreCheckedBeforeUse)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    kq_tstream *s = kq_stream_new();
    char text[kq_stream_namesize] = "untouched";
    // Negative and huge lengths, and one longer than what is left.
    for (uint32_t n : {0xffffffffu, 0x80000000u, 0x7fffffffu, 6u}) {
        kq_stream_deleteall(s);
        kq_stream_writeint(s, static_cast<int>(n));
        // Only these four bytes follow the length, so even the smallest length tried, 6, asks for
        // too much. The huge ones also check that position plus length is not allowed to wrap
        // round.
        kq_stream_writeint(s, 0x41424344);
        EXPECT_EQ(kq_stream_readstring(s, text), 0);
        EXPECT_STREQ(text, "untouched");
        // The length itself has been consumed, but nothing after it, and the caller's text is left
        // as it was. The same holds for the 16-bit text read below, whose first unit stays 7.
        EXPECT_EQ(kq_stream_getpos(s), 4);
        uint16_t units[kq_stream_unicodesize] = {7, 0};
        kq_stream_setpos(s, 0);
        EXPECT_EQ(kq_stream_readunicode(s, units), 0);
        EXPECT_EQ(units[0], 7);
    }
    kq_stream_setpos(s, 0);
    EXPECT_EQ(kq_stream_readbuffer(s, -1), nullptr);
    EXPECT_EQ(kq_stream_getpos(s), 0);
    EXPECT_TRUE(said(capture, "kq_stream_readbuffer() error: read overflow!"));
    EXPECT_TRUE(said(capture, "kq_stream_readstring() error: read overflow!"));
    EXPECT_TRUE(said(capture, "kq_stream_readunicode() error: read overflow!"));
    // A text without its NUL and one of 600 characters come back terminated.
    kq_stream_deleteall(s);
    // The length 3 covers x, y and z only, so there is no NUL among the counted bytes and the
    // reader has to add one. The "!" lies outside the text and must not show up in it.
    kq_stream_writeint(s, 3);
    kq_stream_writechunck(s, "xyz!");
    kq_stream_readstring(s, text);
    EXPECT_STREQ(text, "xyz");
    kq_stream_deleteall(s);
    std::string longtext(600, 'q');
    kq_stream_writestring(s, longtext.c_str());
    kq_stream_readstring(s, text);
    EXPECT_EQ(std::strlen(text), 511u);
    // The copy is cut to fit the caller's array, but the position passes the whole stored text, 4
    // + 601 bytes, so a value stored after it would still be read from the right place.
    EXPECT_EQ(kq_stream_getpos(s), 605);
    kq_stream_free(s);
}

TEST_F(StreamTest, TagsNeedFourCharactersAndReportMismatches)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    kq_tstream *s = kq_stream_new();
    kq_stream_writechunck(s, "ABC");
    EXPECT_EQ(kq_stream_getsize(s), 0);
    EXPECT_TRUE(said(capture, "kq_stream_writechunck() error: Chuncks must have 4 characters!"));
    kq_stream_writechunck(s, "NAME");
    // A tag of the wrong length is refused before anything is read: the next call still finds NAME
    // at the start.
    EXPECT_EQ(kq_stream_readchunck(s, "NAMEX"), 0);
    EXPECT_TRUE(said(capture, "kq_stream_readchunck() error: Chuncks must have 4 characters!"));
    EXPECT_EQ(kq_stream_readchunck(s, "name"), 0);
    EXPECT_TRUE(said(capture, "Error, chunck not found in kq_stream_readchunck(), found: NAME, needed: name"));
    // A mismatch does consume the four bytes, unlike a short read or a malformed tag. Tags are
    // compared with regard to case.
    EXPECT_EQ(kq_stream_getpos(s), 4);
    kq_stream_free(s);
}

TEST_F(StreamTest, PositionAndSize)
{
    kq_tstream *s = kq_stream_new();
    EXPECT_EQ(kq_stream_getbuffer(s), nullptr);
    kq_stream_setsize(s, 10);
    // Positions are clamped to the range from 0 to the size, so -5 becomes 0 and 50 becomes 10.
    // Shrinking the stream below pulls the position back with it.
    kq_stream_setpos(s, -5);
    EXPECT_EQ(kq_stream_getpos(s), 0);
    kq_stream_setpos(s, 50);
    EXPECT_EQ(kq_stream_getpos(s), 10);
    kq_stream_setsize(s, 4);
    EXPECT_EQ(kq_stream_getpos(s), 4);
    kq_stream_stop(s);
    EXPECT_EQ(kq_stream_getpos(s), 0);
    kq_tstream *copy = kq_stream_copy(s);
    // Appending a stream to itself must use the size it had before growing: 4 bytes become 8, and
    // the append of s after it makes 12.
    kq_stream_appendstream(copy, copy);
    kq_stream_appendstream(copy, s);
    EXPECT_EQ(kq_stream_getsize(copy), 12);
    kq_stream_setname(s, std::string(700, 'n').c_str());
    EXPECT_EQ(std::strlen(kq_stream_getname(s)), 511u);
    kq_stream_free(copy);
    kq_stream_free(s);
}

TEST_F(StreamTest, NullStreamsDoNothing)
{
    char text[kq_stream_namesize] = "x";
    kq_stream_writeint(nullptr, 1);
    EXPECT_EQ(kq_stream_readint(nullptr), 0);
    EXPECT_EQ(kq_stream_readstring(nullptr, text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(kq_stream_getsize(nullptr), 0);
    EXPECT_EQ(kq_stream_getbuffer(nullptr), nullptr);
    EXPECT_EQ(kq_stream_copy(nullptr), nullptr);
    kq_stream_free(nullptr);
    kq_stream_crunch(nullptr, 6);
    // A null stream counts as success here, not as the -1 that refused content gives.
    EXPECT_EQ(kq_stream_decrunch(nullptr), 0);
}

TEST_F(StreamTest, PoolIsLastInFirstOutAndKeepsNameAndOwner)
{
    parentcalls = 0;
    int owner = 0;
    kq_tstream *a = kq_stream_new();
    kq_tstream *b = kq_stream_new();
    kq_stream_setname(a, "first");
    kq_stream_setparentclass(a, &owner, countparent);
    kq_stream_addref(a);
    kq_stream_writeint(a, 5);
    // b goes into the pool before a, so a is on top and is the first to be handed out again.
    kq_stream_free(b);
    kq_stream_free(a); // the count is not consulted
    kq_tstream *again = kq_stream_new();
    EXPECT_EQ(again, a);
    // Taking a stream from the pool empties its content but leaves name and owner from its
    // previous use. Code that takes a new stream must therefore not assume that these are blank.
    EXPECT_EQ(kq_stream_getsize(again), 0);
    EXPECT_STREQ(kq_stream_getname(again), "first");
    EXPECT_EQ(kq_stream_getparentclass(again), &owner);
    EXPECT_EQ(kq_stream_new(), b);
    EXPECT_EQ(parentcalls, 0);
    kq_stream_free(a);
    kq_stream_free(b);
    kq_stream_purgeall();
    // The owner's function runs when the purge releases the stream, not when the stream is freed
    // or reused. Only a has an owner, so releasing both streams gives one call.
    EXPECT_EQ(parentcalls, 1);
    EXPECT_EQ(ptr_tglobalstream->pool, nullptr);
    EXPECT_EQ(ptr_tglobalstream->live, nullptr);
    kq_tstream *kept = kq_stream_new();
    EXPECT_EQ(kq_xarray_getnbcell(ptr_tglobalstream->live), 1);
    // The general purge also leaves a stream that is in use alone; its entry stays in the live
    // array.
    kq_sys_purgeall();
    EXPECT_EQ(kq_xarray_getnbcell(ptr_tglobalstream->live), 1);
    kq_stream_free(kept);
}

TEST_F(StreamTest, APurgeReleasesThePooledStreamsAndKeepsTheOthersInOrder)
{
    kq_tstream *s[5];
    for (kq_tstream *&t : s) {
        t = kq_stream_new();
        kq_stream_writeint(t, 7);
    }
    // The freed streams lie between kept ones, so the purge has to close two gaps in the live
    // array without changing the order of the rest.
    kq_stream_free(s[3]);
    kq_stream_free(s[1]);
    kq_stream_purgeall();
    EXPECT_EQ(ptr_tglobalstream->pool, nullptr);
    ASSERT_EQ(kq_xarray_getnbcell(ptr_tglobalstream->live), 3);
    const int kept[] = {0, 2, 4};
    for (int i = 0; i < 3; i++) {
        // A cell of the live array holds a pointer to a stream, so the address of the cell is a
        // pointer to a pointer.
        EXPECT_EQ(*static_cast<kq_tstream **>(kq_xarray_getcell(ptr_tglobalstream->live, i, 0)), s[kept[i]]);
        EXPECT_EQ(kq_stream_getsize(s[kept[i]]), 4) << "the kept streams keep their bytes";
    }
    for (int i : kept)
        kq_stream_free(s[i]);
}

TEST_F(StreamTest, InstallsAreCounted)
{
    // This adds a second install to the one already in force, so the first uninstall leaves the
    // global in place and the next one clears it.
    kq_stream_install();
    kq_stream_uninstall();
    EXPECT_NE(ptr_tglobalstream, nullptr);
    kq_stream_free(kq_stream_new());
    kq_stream_uninstall();
    EXPECT_EQ(ptr_tglobalstream, nullptr);
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    kq_stream_uninstall();
    EXPECT_TRUE(said(capture, "kq_stream::uninstall() error: kq_stream::install() missing."));
    // Two installs now balance the two uninstalls that took effect, which leaves the count as the
    // test found it.
    kq_stream_install();
}

TEST_F(StreamTest, CrunchKeepsThePackedFormOnlyWhenItGains)
{
    kq_tstream *s = kq_stream_new();
    fill(s, {'a', 'b', 'c', 'd'});
    kq_stream_crunch(s, 6);
    // Packed content starts with the level in one byte and the original size in four. For four
    // bytes of input that cannot pay off, so they are stored as they are behind a level byte of 0.
    EXPECT_EQ(bytesof(s), (std::vector<uint8_t>{0, 'a', 'b', 'c', 'd'}));
    EXPECT_EQ(kq_stream_decrunch(s), 0);
    EXPECT_EQ(bytesof(s), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
    std::vector<uint8_t> text;
    for (int i = 0; i < 5000; i++)
        text.push_back(static_cast<uint8_t>("tolvenar stream aaaaaaaaaaaaaaaa"[i % 32]));
    // Levels 0 and 7 lie just outside the range that packs, and both must fall back to the stored
    // form, one byte longer than the input.
    for (int level = 0; level <= 7; level++) {
        fill(s, text);
        kq_stream_crunch(s, level);
        std::vector<uint8_t> packed = bytesof(s);
        if (level >= 1 && level <= 6) {
            EXPECT_EQ(packed[0], level);
            // The size is big-endian: 5000 is 0x1388, stored as 0 0 13 88 in hexadecimal.
            EXPECT_EQ(packed[1] << 24 | packed[2] << 16 | packed[3] << 8 | packed[4], 5000);
            EXPECT_LT(packed.size(), text.size());
        } else {
            EXPECT_EQ(packed[0], 0);
            EXPECT_EQ(packed.size(), text.size() + 1);
        }
        EXPECT_EQ(kq_stream_decrunch(s), 0) << level;
        EXPECT_EQ(bytesof(s), text) << level;
    }
    kq_stream_free(s);
}

TEST_F(StreamTest, DecrunchRefusesWhatCrunchCannotWrite)
{
    kq_tstream *s = kq_stream_new();
    const std::vector<uint8_t> bad[] = {
        {9, 0, 0, 0, 4, 1, 2},             // no such level
        {3, 0, 0},                         // header cut short
        {5, 0xff, 0xff, 0xff, 0xff, 1},    // negative size
        {6, 0x7f, 0xff, 0xff, 0xff, 1, 2}, // more than two bytes can give
    };
    for (const std::vector<uint8_t> &b : bad) {
        fill(s, b);
        // Refused content must stay exactly as it was, so a caller that gets -1 still has the
        // original bytes.
        EXPECT_EQ(kq_stream_decrunch(s), -1);
        EXPECT_EQ(bytesof(s), b);
    }
    kq_stream_free(s);
}

TEST_F(StreamTest, LongRunsComeBackWhole)
{
    kq_tstream *s = kq_stream_new();
    // Two mebibytes of one value pack extremely well. The check that refuses sizes the packed
    // bytes could not give, tested above, must still accept such a genuine ratio.
    const std::vector<uint8_t> zeros(1 << 21, 0);
    for (int level = 1; level <= 6; level++) {
        fill(s, zeros);
        kq_stream_crunch(s, level);
        EXPECT_EQ(kq_stream_decrunch(s), 0) << level;
        EXPECT_EQ(kq_stream_getsize(s), 1 << 21) << level;
    }
    kq_stream_free(s);
}

TEST_F(StreamTest, DamagedPackedContentNeverCrashes)
{
    kq_tstream *s = kq_stream_new();
    std::vector<uint8_t> text;
    for (int i = 0; i < 3000; i++)
        text.push_back(static_cast<uint8_t>((i * 7) % 13 + 'a'));
    for (int level = 1; level <= 6; level++) {
        fill(s, text);
        kq_stream_crunch(s, level);
        std::vector<uint8_t> packed = bytesof(s);
        for (size_t cut = 0; cut < packed.size(); cut += 1 + packed.size() / 40) {
            fill(s, std::vector<uint8_t>(packed.begin(), packed.begin() + static_cast<long>(cut)));
            // The result is ignored on purpose, since damaged content may be refused or may still
            // unpack to something. The test passes when every call returns.
            kq_stream_decrunch(s);
        }
        // Starting at bit 8 leaves the level byte intact, so the chosen unpacker really runs. The
        // step of 37 shares no factor with 8, so the flipped bit also moves within the byte: 8, 45
        // and 82 are bit 0 of byte 1, bit 5 of byte 5 and bit 2 of byte 10.
        for (size_t bit = 8; bit < packed.size() * 8; bit += 37) {
            std::vector<uint8_t> flipped = packed;
            flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            fill(s, flipped);
            kq_stream_decrunch(s);
        }
    }
    kq_stream_free(s);
}

TEST_F(StreamTest, ScratchBuffersFallBackToAStream)
{
    std::vector<void *> held;
    // Takes as many buffers as all classes have cells together, so the next request finds none
    // free, whatever its size.
    for (int i = 0; i < kq_scratchbuffer_nbcell * kq_scratchbuffer_nbclass; i++)
        held.push_back(kq_scratchbuffer_alloc(8));
    void *spill = kq_scratchbuffer_alloc(100);
    ASSERT_NE(spill, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(spill) % 16, 0u);
    // The header lies directly in front of the memory handed out. A null cell together with a
    // stream marks a buffer that was not taken from the fixed cells.
    auto *h = reinterpret_cast<kq_tscratchbuffer *>(static_cast<uint8_t *>(spill) - kq_scratchbuffer_headersize);
    EXPECT_EQ(h->cell, nullptr);
    ASSERT_NE(h->stream, nullptr);
    EXPECT_EQ(h->capacity, 100);
    std::memset(spill, 1, 100);
    // Read before the buffer is released, because the header belongs to the memory being given
    // back.
    auto *stream = static_cast<kq_tstream *>(h->stream);
    kq_scratchbuffer_dealloc(spill);
    // The stream went back to the pool and comes out first.
    kq_tstream *next = kq_stream_new();
    EXPECT_EQ(next, stream);
    kq_stream_free(next);
    for (void *p : held)
        kq_scratchbuffer_dealloc(p);
    kq_sys_purgeall();
    EXPECT_EQ(ptr_tglobalstream->pool, nullptr);
}

TEST_F(StreamTest, CipherRoundTripsInPlace)
{
    kq_tstream *s = kq_stream_new();
    std::vector<uint8_t> text(100);
    for (size_t i = 0; i < text.size(); i++)
        text[i] = static_cast<uint8_t>(i * 3);
    for (int type = kq_crypt_typepublickey; type <= kq_crypt_typeaes; type += 2) {
        fill(s, text);
        // The seed is set to the same value before encrypting and again before decrypting, so both
        // start from the same random state.
        kq_crypt_setseed(0);
        kq_stream_crypt(s, type, "pass phrase");
        EXPECT_NE(bytesof(s), text);
        EXPECT_EQ(kq_stream_getsize(s), 100);
        kq_crypt_setseed(0);
        kq_stream_decrypt(s, type, "pass phrase");
        EXPECT_EQ(bytesof(s), text) << type;
    }
    kq_stream_crypt(s, kq_crypt_typepublickey, "");
    EXPECT_EQ(bytesof(s), text);
    kq_stream_free(s);
}

// Chunk files on disk, with the settings field that holds the pack level.
class StreamFileTest : public kq_chunkfiletest {
protected:
    static int open(const char *name, int mode)
    {
        int h = -1;
        kq_file_open(name, &h, mode);
        return h;
    }
    // A STRM chunk of a given writer version with a name in that version's
    // form and the bytes stored at level 0.
    static void writeold(const char *file, int version, const char *name, const std::vector<uint8_t> &bytes)
    {
        // The same file name is written several times in one test, so the previous file is removed
        // first.
        kq_file_kill(file);
        int h = open(file, 0);
        // The chunks nest: STRM stays open while VERS, NAME, SIZE and DATA are each opened,
        // written and closed inside it. The last chunk close below is the one for STRM, and it has
        // to come before the file is closed.
        kq_filechunck_openwrite(h, "STRM");
        kq_filechunck_openwrite(h, "VERS");
        kq_filechunck_writeint32(h, version);
        kq_filechunck_close(h);
        kq_filechunck_openwrite(h, "NAME");
        // The version decides how the name is stored: plain text up to the first limit, the packed
        // string helper above the second, and in between a hand-built form with its two lengths in
        // front.
        if (version <= kq_stream_versionplainname) {
            char plain[kq_stream_namesize] = {};
            std::strcpy(plain, name);
            kq_filechunck_writestring(h, plain);
        } else if (version > kq_stream_versionpackedname21) {
            kq_filechunck_writepackedstring(h, name);
        } else {
            int n = static_cast<int>(std::strlen(name)) + 1;
            std::vector<uint8_t> src(name, name + n);
            std::vector<uint8_t> packed(static_cast<size_t>(kq_crunch_getsize(n)));
            // Goes in as the size of the source and comes back as the size of the packed bytes.
            // The file needs both, the original size first, so n is kept apart.
            int p = n;
            kq_crunch_pack(src.data(), nullptr, packed.data(), 0, &p, kq_crunch_typelzss);
            kq_filechunck_writeint16(h, n);
            kq_filechunck_writeint16(h, p);
            kq_filechunck_write(h, packed.data(), p);
        }
        kq_filechunck_close(h);
        kq_filechunck_openwrite(h, "SIZE");
        kq_filechunck_writeint32(h, static_cast<int>(bytes.size()));
        kq_filechunck_close(h);
        kq_filechunck_openwrite(h, "DATA");
        kq_filechunck_writepackeddata(h, static_cast<int>(bytes.size()), bytes.data(), 0);
        kq_filechunck_close(h);
        kq_filechunck_close(h);
        kq_file_close(h);
    }
};

// Gives the file as unsigned bytes, so values from 80 hexadecimal up compare and shift correctly
// even where char is signed.
std::vector<uint8_t> filebytes(const char *name)
{
    std::string b = readall(name);
    return std::vector<uint8_t>(b.begin(), b.end());
}

TEST_F(StreamFileTest, ChunkRoundTripsByteForByteAtLevelsZeroAndSix)
{
    for (int level : {0, 6}) {
        kq_sys_setpack(level);
        kq_tstream *s = kq_stream_new();
        kq_stream_setname(s, "savegame/state");
        for (int i = 0; i < 3000; i++)
            kq_stream_writeint(s, i % 97);
        kq_stream_save(s, "a.strm");
        kq_tstream *back = kq_stream_load("a.strm");
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(kq_stream_getname(back), "savegame/state");
        EXPECT_EQ(bytesof(back), bytesof(s));
        EXPECT_EQ(kq_stream_getpos(back), 0);
        kq_stream_save(back, "b.strm");
        // Saving what was just loaded must reproduce the file exactly, which shows that loading
        // lost nothing that saving writes.
        EXPECT_EQ(filebytes("a.strm"), filebytes("b.strm")) << level;
        std::vector<uint8_t> f = filebytes("a.strm");
        ASSERT_GT(f.size(), 8u);
        EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "STRM");
        EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 12), "VERS");
        // A chunk has a four-byte tag and a four-byte length, so VERS starts at 8 and its value at
        // 16. Chunk files are little-endian, unlike the values inside a stream: 12548 is 0x3104,
        // stored as 04 31.
        EXPECT_EQ(f[16] | f[17] << 8, 12548);
        if (level == 6) {
            // The 3000 integers alone take 12000 bytes, so a file below that size, headers
            // included, proves that the data was packed.
            EXPECT_LT(f.size(), 12000u);
        }
        kq_stream_free(back);
        kq_stream_free(s);
    }
}

TEST_F(StreamFileTest, NewerVersionAndMissingChunkGiveNull)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    // One above the version that saving writes, which is enough to be refused although the rest of
    // the chunk is well formed.
    writeold("new.strm", 12549, "x", {1, 2});
    EXPECT_EQ(kq_stream_load("new.strm"), nullptr);
    EXPECT_TRUE(std::find(capture.console.begin(), capture.console.end(),
                          "kq_stream_loadchunck() warning: newer version found.") != capture.console.end());
    // The length is given explicitly because the header contains NUL bytes, at which a plain
    // literal would end.
    writeall("other.bin", std::string("FIEL\x08\0\0\0", 8));
    EXPECT_EQ(kq_stream_load("other.bin"), nullptr);
    EXPECT_TRUE(std::find(capture.console.begin(), capture.console.end(),
                          "kq_stream_loadchunck() error: [STRM] not found!") != capture.console.end());
    EXPECT_EQ(kq_stream_load("missing.strm"), nullptr);
}

TEST_F(StreamFileTest, NullStreamChunkLoadsEmpty)
{
    int h = open("null.strm", 0);
    kq_stream_savechunck(nullptr, h);
    kq_file_close(h);
    // The length in a chunk header counts the header's own 8 bytes, so a chunk without content
    // says 8.
    EXPECT_EQ(filebytes("null.strm"), (std::vector<uint8_t>{'S', 'T', 'R', 'M', 8, 0, 0, 0}));
    kq_tstream *s = kq_stream_load("null.strm");
    // Saving no stream loads as an empty stream, not as null, so null from a load always stands
    // for failure in these tests.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(kq_stream_getsize(s), 0);
    EXPECT_STREQ(kq_stream_getname(s), "");
    kq_stream_free(s);
}

TEST_F(StreamFileTest, OlderNameFormsLoad)
{
    const std::vector<uint8_t> bytes = {9, 8, 7};
    // writeold picks the name form from the version; whichever it is, the same name and the same
    // bytes must come out.
    for (int version : {4000, 8528, 8529, 8530}) {
        writeold("old.strm", version, "older stream", bytes);
        kq_tstream *s = kq_stream_load("old.strm");
        ASSERT_NE(s, nullptr) << version;
        EXPECT_STREQ(kq_stream_getname(s), "older stream") << version;
        EXPECT_EQ(bytesof(s), bytes) << version;
        kq_stream_free(s);
    }
}

TEST_F(StreamFileTest, SizeThatDataCannotFillIsRefused)
{
    writeold("big.strm", 12548, "big", {1, 2, 3});
    std::vector<uint8_t> f = filebytes("big.strm");
    // The SIZE payload follows its "SIZE" tag and length.
    std::string text(f.begin(), f.end());
    // Skips the four characters of the tag and the four bytes of the length, which leads to the
    // lowest byte of the size. Setting it to 200 makes the chunk claim 200 bytes while DATA still
    // holds 3.
    size_t at = text.find("SIZE") + 8;
    f[at] = 200;
    writeall("big.strm", std::string(f.begin(), f.end()));
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    EXPECT_EQ(kq_stream_load("big.strm"), nullptr);
    EXPECT_NE(std::find(capture.console.begin(), capture.console.end(),
                        "kq_stream_loadchunck() warning: damaged stream."),
              capture.console.end());
}

TEST_F(StreamFileTest, DamagedChunksNeverCrash)
{
    kq_sys_setpack(6);
    kq_tstream *s = kq_stream_new();
    kq_stream_setname(s, "fuzzed");
    for (int i = 0; i < 400; i++)
        kq_stream_writeint16(s, i * 31);
    kq_stream_save(s, "good.strm");
    kq_stream_free(s);
    std::string good = readall("good.strm");
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    // Writes one damaged file and loads it. Both outcomes are accepted, but a stream that does
    // come back has to be freed, and the purge then empties the pool so that the next attempt does
    // not reuse its record.
    auto attempt = [](const std::string &bytes) {
        writeall("bad.strm", bytes);
        kq_tstream *t = kq_stream_load("bad.strm");
        if (t != nullptr)
            kq_stream_free(t);
        kq_stream_purgeall();
    };
    for (size_t cut = 1; cut < good.size(); cut += 3)
        attempt(good.substr(0, cut));
    // Here the flips start at bit 0, so tags, lengths and version are damaged as well as the data.
    // Steps of 5 also reach every bit position within a byte over time.
    for (size_t bit = 0; bit < good.size() * 8; bit += 5) {
        std::string flipped = good;
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        attempt(flipped);
    }
}

} // namespace

namespace {

// A loaded stream is the last freed one taken back fresh, its block kept,
// when nothing else holds it: a reader that frees each stream it loads
// allocates none. One with an owner, an extra holder or a shared block stays
// in the pool and the load gets a new record.
TEST_F(StreamFileTest, a_load_takes_back_the_last_freed_stream_that_nothing_else_holds)
{
    kq_tstream *saved = kq_stream_new();
    kq_stream_setname(saved, "kept");
    for (int i = 0; i < 300; i++)
        kq_stream_writeint(saved, i);
    kq_stream_save(saved, "s.strm");
    kq_stream_free(saved);
    // Empties the pool, so the first load below cannot pick up the stream that wrote the file.
    kq_stream_purgeall();
    int owner = 0;
    kq_txarray *shared = nullptr;
    struct row {
        const char *what;
        // Applied to the loaded stream just before it is freed, to set up the one condition the
        // row is about; takenback tells whether the next load must return that same record.
        void (*hold)(kq_tstream *, int *, kq_txarray **);
        bool takenback;
    };
    const row rows[] = {
        {"free", [](kq_tstream *, int *, kq_txarray **) {}, true},
        {"owner", [](kq_tstream *s, int *o, kq_txarray **) { kq_stream_setparentclass(s, o, nullptr); }, false},
        {"holder", [](kq_tstream *s, int *, kq_txarray **) { kq_stream_addref(s); }, false},
        {"shared block",
         [](kq_tstream *s, int *, kq_txarray **x) {
             *x = kq_stream_getxarray(s);
             // The extra reference keeps the block in use after the stream is freed. The pointer
             // goes back to the test, which gives the reference up at the end of the row.
             kq_xarray_addref(*x);
         },
         false},
    };
    for (const row &r : rows) {
        kq_tstream *first = kq_stream_load("s.strm");
        ASSERT_NE(first, nullptr) << r.what;
        // Noted before the stream is freed, so the next load can be shown to reuse the memory
        // block as well as the record.
        const void *block = kq_xarray_getptrcell(kq_stream_getxarray(first));
        // Bits half written and a read position: none of it comes back.
        kq_stream_setpos(first, 12);
        kq_stream_writebitstream(first, 3, 5);
        r.hold(first, &owner, &shared);
        kq_stream_free(first);
        kq_tstream *second = kq_stream_load("s.strm");
        ASSERT_NE(second, nullptr) << r.what;
        EXPECT_EQ(second == first, r.takenback) << r.what;
        if (r.takenback) {
            EXPECT_EQ(kq_xarray_getptrcell(kq_stream_getxarray(second)), block) << r.what;
        }
        EXPECT_STREQ(kq_stream_getname(second), "kept") << r.what;
        // 300 integers of four bytes each.
        EXPECT_EQ(kq_stream_getsize(second), 1200) << r.what;
        EXPECT_EQ(kq_stream_getpos(second), 0) << r.what;
        EXPECT_EQ(kq_stream_getparentclass(second), nullptr) << r.what;
        EXPECT_EQ(second->ref, 0) << r.what;
        // Three bits were left pending in the first stream. These fields show that a load starts
        // with clean bit state, whether the record was reused or not.
        EXPECT_EQ(second->bitindex, 7) << r.what;
        EXPECT_EQ(second->bitpending, 0) << r.what;
        EXPECT_EQ(second->bitaccumulator, 0u) << r.what;
        kq_stream_start(second);
        for (int i = 0; i < 300; i++)
            ASSERT_EQ(kq_stream_readint(second), i) << r.what;
        kq_stream_free(second);
        // A stream that was not taken back still sits in the pool, so its pointer is valid here.
        // Its owner and extra hold are cleared by hand before the purge releases it.
        if (!r.takenback) {
            first->parentvalue = nullptr;
            first->ref = 0;
        }
        kq_stream_purgeall();
        // Gives up the reference taken by the shared block row, after the purge has released the
        // stream that used the block. Setting the pointer to null keeps a later row from freeing
        // it again.
        if (shared != nullptr) {
            kq_xarray_free(shared);
            shared = nullptr;
        }
    }
}

} // namespace
