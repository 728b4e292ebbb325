/*
 * Checks the functions for fixed 512-byte strings, which hold up to 511 characters and a
 * terminator: number reading and printing, checksums, search and replace, trimming, paths and
 * conversion. Most tests run a table of inputs and expected results through one or more functions.
 * Bounds are checked with guard bytes behind the buffer and with heap buffers that have no
 * terminator. The checksums and the searches are also compared with simple reference loops on
 * seeded random texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testsearch.h"
#include "kq_unicode.h"

namespace {

// A 512-byte buffer followed by a guard area that must never be written.
struct guarded {
    kq_tstr s;
    unsigned char guard[64];
};

constexpr unsigned char guardbyte = 0xA5;

// Fills buffer and guard with the same byte, then places the text. strcpy does not check, so the
// text must be at most 511 characters long.
void initguard(guarded &g, const char *text)
{
    std::memset(&g, guardbyte, sizeof g);
    std::strcpy(g.s, text);
}

bool guardintact(const guarded &g)
{
    for (unsigned char c : g.guard)
        if (c != guardbyte)
            return false;
    return true;
}

std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// ---- number texts ----

struct intcase {
    const char *text;
    int32_t i;
    long l;
};

class kq_str_dectoint_test : public testing::TestWithParam<intcase> {};

TEST_P(kq_str_dectoint_test, reads_the_grammar)
{
    const intcase &c = GetParam();
    EXPECT_EQ(kq_str_dectoint(c.text), c.i) << c.text;
    EXPECT_EQ(kq_str_dectolong(c.text), c.l) << c.text;
}

// Whole numbers wrap: 4294967297 is 2^32 + 1, so it reads as 1 in 32 bits and in full in 64. ~
// inverts what follows, so ~0b1 is -2. The prefixes 0x and 0b count only in lower case and at the
// start, after at most one sign. A decimal text with a point goes through the float reader, which
// is why 1.5e3 gives 1500 while 1e3 stops at the e and gives 1. The expected values assume a
// 64-bit long.
INSTANTIATE_TEST_SUITE_P(
    cases, kq_str_dectoint_test,
    testing::Values(intcase{"42", 42, 42}, intcase{"-42", -42, -42}, intcase{"+42", 42, 42},
                    intcase{"~0", -1, -1}, intcase{"~", -1, -1}, intcase{"0x1F", 31, 31},
                    intcase{"0X1F", 0, 0}, intcase{"-0x10", -16, -16}, intcase{"~0x0", -1, -1},
                    intcase{"+0x10", 16, 16}, intcase{"0xffffffff", -1, 4294967295L},
                    intcase{"0b101", 5, 5}, intcase{"-0b101", -5, -5}, intcase{"~0b1", -2, -2},
                    intcase{"0B101", 0, 0}, intcase{"0x", 0, 0}, intcase{"-0x", 0, 0},
                    intcase{"0b", 0, 0}, intcase{"10x5", 0, 0}, intcase{"10b1", 0, 0},
                    intcase{" 7", 0, 0}, intcase{"12abc", 12, 12},
                    intcase{"4294967297", 1, 4294967297L}, intcase{"2147483648", -2147483647 - 1,
                                                                   2147483648L},
                    intcase{"18446744073709551617", 1, 1}, intcase{"12.7", 12, 12},
                    intcase{"-12.7", -12, -12}, intcase{"1.5e3", 1500, 1500},
                    intcase{"1e3", 1, 1}, intcase{"0x1e3", 0x1e3, 0x1e3},
                    intcase{"0xAbC", 0xabc, 0xabc}, intcase{"0x12g4", 0x12, 0x12},
                    intcase{"", 0, 0}, intcase{"-", 0, 0}, intcase{"7-", 7, 7},
                    intcase{"--5", 0, 0}, intcase{"0x1.5", 1, 1},
                    intcase{"0x7fffffffffffffff", -1, 0x7fffffffffffffffL},
                    // Out of range through the float reader: clamped, never undefined.
                    intcase{"1e20.0", 2147483647, 9223372036854775807L},
                    intcase{"-1e20.0", -2147483647 - 1, -9223372036854775807L - 1},
                    intcase{"3000000000.5", 2147483647, 3000000000L}));

TEST(kq_str, dectoint_of_null_is_zero)
{
    EXPECT_EQ(kq_str_dectoint(nullptr), 0);
    EXPECT_EQ(kq_str_dectolong(nullptr), 0);
    EXPECT_EQ(kq_str_dectofloat(nullptr), 0.0f);
}

struct floatcase {
    const char *text;
    float value;
    float tolerance; // 0: bit-exact
};

class kq_str_dectofloat_test : public testing::TestWithParam<floatcase> {};

TEST_P(kq_str_dectofloat_test, reads_the_grammar)
{
    const floatcase &c = GetParam();
    float v = kq_str_dectofloat(c.text);
    if (c.tolerance == 0.0f) {
        EXPECT_EQ(v, c.value) << c.text;
        // 0.0 and -0.0 compare equal, so the sign is checked separately; "-" must read as -0.0.
        // Infinities also belong in this exact branch, because the difference of two equal
        // infinities is not a number.
        EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
    } else {
        EXPECT_NEAR(v, c.value, c.tolerance) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, kq_str_dectofloat_test,
    testing::Values(
        floatcase{"1.5", 1.5f, 0}, floatcase{"-.25", -0.25f, 0}, floatcase{"1e3", 1000.0f, 0},
        floatcase{"1.5E-1", 0.15f, 0}, floatcase{"0x10", 16.0f, 0},
        floatcase{"0x1e3", 483.0f, 0}, floatcase{"-0x10", -16.0f, 0},
        floatcase{"0xffffffff", -1.0f, 0}, floatcase{"0b11e2", 300.0f, 0},
        floatcase{"0b1111e-1", 1.0f, 0}, floatcase{"-0b11E1", -30.0f, 0},
        floatcase{"1.1234567e3", 1.123456f, 1e-6f}, floatcase{"1.123456e3", 1.123456f, 1e-6f},
        floatcase{"1.12345e3", 1123.45f, 1e-3f}, floatcase{".5", 0.5f, 0},
        floatcase{"5.", 5.0f, 0}, floatcase{"-", -0.0f, 0}, floatcase{"~", -1.0f, 0},
        floatcase{"~2.5", -3.0f, 0}, floatcase{"+7", 7.0f, 0}, floatcase{"0X1F", 0.0f, 0},
        floatcase{"10x5", 0.0f, 0}, floatcase{" 1", 0.0f, 0}, floatcase{"2.5xyz", 2.5f, 0},
        floatcase{"1e", 1.0f, 0}, floatcase{"1e+2", 100.0f, 0}, floatcase{"4e-2", 0.04f, 1e-9f},
        floatcase{"1e2.9", 100.0f, 0}, floatcase{"1e40", INFINITY, 0},
        floatcase{"-1e40", -INFINITY, 0}, floatcase{"1e-60", 0.0f, 0},
        floatcase{"1e999999999", INFINITY, 0}, floatcase{"1e-2147483648", 0.0f, 0},
        floatcase{"0b1e99999999", 0.0f, 0}, floatcase{"", 0.0f, 0}));

struct formatcase {
    float x;
    const char *text;
};

class kq_str_floattodec_test : public testing::TestWithParam<formatcase> {};

TEST_P(kq_str_floattodec_test, prints_five_truncated_fraction_digits)
{
    kq_tstr s;
    kq_str_floattodec(s, GetParam().x);
    EXPECT_STREQ(s, GetParam().text);
}

// Magnitudes from 1e10 up, infinities included, print as 10000000000.0 with their sign and a
// single fraction digit. Not-a-number and negative zero print like plain zero.
INSTANTIATE_TEST_SUITE_P(
    cases, kq_str_floattodec_test,
    testing::Values(formatcase{0.0f, "0.00000"}, formatcase{-0.0f, "0.00000"},
                    formatcase{-0.25f, "-0.25000"}, formatcase{1.5f, "1.50000"},
                    formatcase{0.1f, "0.10000"}, formatcase{123.456f, "123.45601"},
                    formatcase{65535.0f, "65535.00160"}, formatcase{1e9f, "1000000000.00000"},
                    formatcase{2e10f, "10000000000.0"}, formatcase{NAN, "0.00000"},
                    formatcase{0.000001f, "0.00000"}, formatcase{-3.0f, "-3.00000"},
                    formatcase{1e10f, "10000000000.0"}, formatcase{-1e10f, "-10000000000.0"},
                    formatcase{INFINITY, "10000000000.0"},
                    formatcase{-INFINITY, "-10000000000.0"}, formatcase{10.0f, "10.00000"}));

TEST(kq_str, integer_formatters)
{
    // Hex and binary are padded to the full width, 8 and 32 digits, and show negative numbers in
    // two's complement. The lowest int is spelled -2147483647 - 1 because 2147483648 alone does
    // not fit an int.
    static const struct {
        void (*format)(char *, int);
        int v;
        const char *text;
    } cases[] = {
        {kq_str_inttodec, 0, "0"},
        {kq_str_inttodec, -7, "-7"},
        {kq_str_inttodec, 2147483647, "2147483647"},
        {kq_str_inttodec, -2147483647 - 1, "-2147483648"},
        {kq_str_inttohex, 255, "0x000000ff"},
        {kq_str_inttohex, -1, "0xffffffff"},
        {kq_str_inttohex, 0x12ABCDEF, "0x12abcdef"},
        {kq_str_inttobin, 5, "0b00000000000000000000000000000101"},
        {kq_str_inttobin, -2147483647 - 1, "0b10000000000000000000000000000000"},
    };
    for (const auto &c : cases) {
        kq_tstr s;
        c.format(s, c.v);
        EXPECT_STREQ(s, c.text);
    }
}

TEST(kq_str, long_formatters_keep_all_64_bits)
{
    // Widths double to 16 hex and 64 binary digits. Values such as 4294967297 would lose their
    // upper half if a formatter passed them through an int.
    static const struct {
        void (*format)(char *, long);
        long v;
        const char *text;
    } cases[] = {
        {kq_str_longtodec, 0, "0"},
        {kq_str_longtodec, -9223372036854775807L - 1, "-9223372036854775808"},
        {kq_str_longtodec, 4294967297L, "4294967297"},
        {kq_str_longtohex, 0x00007f1234abcdefL, "0x00007f1234abcdef"},
        {kq_str_longtohex, -1, "0xffffffffffffffff"},
        {kq_str_longtobin, 5, "0b0000000000000000000000000000000000000000000000000000000000000101"},
        {kq_str_longtobin, -1, "0b1111111111111111111111111111111111111111111111111111111111111111"},
    };
    for (const auto &c : cases) {
        kq_tstr s;
        c.format(s, c.v);
        EXPECT_STREQ(s, c.text);
    }
}

TEST(kq_str, formatted_texts_read_back)
{
    // Includes both ends of the range. Negative values survive hex and binary because the reader
    // wraps at 64 bits: -1 is written as sixteen f digits and read back as -1.
    static const long values[] = {0, 1, -1, 255, -2147483647L - 1, 9223372036854775807L};
    for (long v : values) {
        kq_tstr s;
        kq_str_longtodec(s, v);
        EXPECT_EQ(kq_str_dectolong(s), v) << s;
        kq_str_longtohex(s, v);
        EXPECT_EQ(kq_str_dectolong(s), v) << s;
        kq_str_longtobin(s, v);
        EXPECT_EQ(kq_str_dectolong(s), v) << s;
    }
}

TEST(kq_str, append_forms_cut_at_511)
{
    guarded g;
    initguard(g, repeat('a', 509).c_str());
    kq_str_appenddec(g.s, 12345);
    // 509 characters leave room for two more, so only "12" of "12345" fits.
    EXPECT_EQ(std::string(g.s), repeat('a', 509) + "12");
    EXPECT_TRUE(guardintact(g));

    kq_tstr s = "n=";
    kq_str_appenddec(s, -5);
    kq_str_appendhex(s, 16);
    kq_str_appendbin(s, 1);
    kq_str_appendfloat(s, 0.5f);
    // The append forms add no separator, so the parts run together: "-5", "0x00000010", the 32
    // binary digits behind "0b", and "0.50000".
    EXPECT_EQ(std::string(s), "n=-50x000000100b" + repeat('0', 31) + "10.50000");
    kq_str_clear(s);
    kq_str_appendlongdec(s, -4294967296L);
    kq_str_appendlonghex(s, 1);
    EXPECT_STREQ(s, "-42949672960x0000000000000001");
    kq_str_clear(s);
    kq_str_appendlongbin(s, 2);
    EXPECT_EQ(std::string(s), "0b" + repeat('0', 62) + "10");
}

// A null destination must simply be ignored; the test has no expectation because a failure would
// be a crash.
TEST(kq_str, formatters_ignore_null)
{
    kq_str_inttodec(nullptr, 1);
    kq_str_longtohex(nullptr, 1);
    kq_str_floattodec(nullptr, 1.0f);
    kq_str_appenddec(nullptr, 1);
    kq_str_appendfloat(nullptr, 1.0f);
}

// ---- checksums ----

TEST(kq_str, crc_vectors)
{
    EXPECT_EQ(static_cast<uint32_t>(kq_str_getcrc("123456789")), 0x2DFD2D88u);
    EXPECT_EQ(static_cast<uint32_t>(kq_str_getcrccase("ABC")), 0xCA6598D0u);
    // The case form turns A to Z into a to z before the checksum, so it equals the plain checksum
    // of the lower-case text.
    EXPECT_EQ(kq_str_getcrccase("ABC"), kq_str_getcrccase("abc"));
    EXPECT_EQ(kq_str_getcrccase("abc"), kq_str_getcrc("abc"));
    EXPECT_EQ(kq_str_getcrccase("Data/A.LVL"), kq_str_getcrc("data/a.lvl"));
    EXPECT_NE(kq_str_getcrc("ABC"), kq_str_getcrc("abc"));
    // The sum starts at 0 and is not inverted at the end, so an empty text gives 0, the same
    // answer as null.
    EXPECT_EQ(kq_str_getcrc(""), 0);
    EXPECT_EQ(kq_str_getcrccase(""), 0);
    EXPECT_EQ(kq_str_getcrc(nullptr), 0);
    // Bytes above 127 are not folded.
    EXPECT_NE(kq_str_getcrccase("\xC9"), kq_str_getcrccase("\xE9"));
}

// Today's checksum byte by byte, the reference for the eight-byte steps,
// on random texts of every byte value (letters and their neighbours most
// often) and of every length up to 700.
TEST(kq_str, crc_agrees_with_the_bytewise_loop)
{
    // Reference loop: one table step per byte, with A to Z lowered first when folding is asked
    // for. Bytes are taken as unsigned so that values above 127 index the table correctly.
    auto plain = [](const char *s, bool folded) {
        uint32_t r = 0;
        for (; *s; s++) {
            uint32_t u = static_cast<unsigned char>(*s);
            if (folded && u >= 'A' && u <= 'Z')
                u += 'a' - 'A';
            r = (r >> 8) ^ kq_sys_crctable[(r ^ u) & 0xFF];
        }
        return static_cast<int>(r);
    };
    // Holds the ends of both letter ranges, the characters just outside them, and letters with the
    // top bit set, such as 0xC1 for 'A'. A fold that works on several bytes at once could confuse
    // these.
    static const char often[] = "AZaz@[`{Mm09_\xC1\xDA\xE1\xFA\xC0\xDB";
    std::mt19937 rng(7);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::string text;
    for (int round = 0; round < 4000; round++) {
        // The first 700 rounds use the round number as length, so each length from 0 to 699
        // occurs; later rounds repeat short texts.
        int n = round < 700 ? round : pick(0, 40);
        text.clear();
        // Bytes run from 1 because a 0 would end the text early. The last index into often is its
        // size minus 2, which leaves out the terminator.
        for (int i = 0; i < n; i++)
            text += pick(0, 1) == 0 ? often[pick(0, sizeof often - 2)] : static_cast<char>(pick(1, 255));
        ASSERT_EQ(kq_str_getcrc(text.c_str()), plain(text.c_str(), false)) << round;
        ASSERT_EQ(kq_str_getcrccase(text.c_str()), plain(text.c_str(), true)) << round;
    }
}

TEST(kq_str, crc_runs_past_511_characters)
{
    std::string long1 = repeat('a', 600), long2 = repeat('a', 600);
    // The texts differ only at index 599, far behind the 511-character cut of the buffer
    // functions, so the checksum has to read to the real end.
    long2[599] = 'b';
    EXPECT_NE(kq_str_getcrc(long1.c_str()), kq_str_getcrc(long2.c_str()));
}

// ---- bounds ----

TEST(kq_str, copy_of_unterminated_600_bytes_keeps_511)
{
    char src[600];
    // The source has no terminator, so the copy must stop by count.
    std::memset(src, 'q', sizeof src);
    guarded g;
    initguard(g, "");
    kq_str_copy(g.s, src);
    EXPECT_EQ(std::string(g.s), repeat('q', 511));
    EXPECT_TRUE(guardintact(g));
}

TEST(kq_str, copy_of_null_empties)
{
    kq_tstr s = "abc";
    kq_str_copy(s, nullptr);
    EXPECT_STREQ(s, "");
}

TEST(kq_str, append_cuts_at_511)
{
    guarded g;
    initguard(g, repeat('a', 510).c_str());
    kq_str_append(g.s, "xyz");
    // One place is free after 510 characters, so one character fits; the second append finds the
    // buffer full and changes nothing.
    EXPECT_EQ(std::string(g.s), repeat('a', 510) + "x");
    kq_str_append(g.s, "xyz");
    EXPECT_EQ(std::string(g.s), repeat('a', 510) + "x");
    EXPECT_TRUE(guardintact(g));

    kq_tstr s = "ab";
    // Source and destination are the same buffer. Writing the first character overwrites the
    // terminator, so the source length must be known before that.
    kq_str_append(s, s);
    EXPECT_STREQ(s, "abab");
    kq_str_append(s, nullptr);
    EXPECT_STREQ(s, "abab");
}

TEST(kq_str, single_character_appends_respect_the_limit)
{
    static void (*const appends[])(char *) = {
        kq_str_appendcr, kq_str_appendtab, kq_str_appenddirseparator,
        [](char *s) { kq_str_appendchar(s, 'z'); }};
    for (auto append : appends) {
        guarded g;
        initguard(g, repeat('a', 511).c_str());
        append(g.s);
        EXPECT_EQ(std::string(g.s), repeat('a', 511));
        EXPECT_TRUE(guardintact(g));
    }
    kq_tstr s = "a";
    kq_str_appendcr(s);
    kq_str_appendtab(s);
    // Only the low byte of the character code is used: 0x141 becomes 0x41, which is 'A'.
    kq_str_appendchar(s, 0x141);
    EXPECT_STREQ(s, "a\n\tA");
}

TEST(kq_str, appenddirseparator_cases)
{
    static const struct {
        // An empty text and one that already ends in '/' stay as they are. A final ':' or
        // backslash does not count as a separator here, so '/' is still added.
        const char *in, *out;
    } cases[] = {{"", ""}, {"dir/", "dir/"}, {"dir", "dir/"}, {"vol:", "vol:/"}, {"a\\", "a\\/"}};
    for (const auto &c : cases) {
        kq_tstr s;
        std::strcpy(s, c.in);
        kq_str_appenddirseparator(s);
        EXPECT_STREQ(s, c.out) << c.in;
    }
}

// Every operation meets a 512-byte buffer with no terminator: nothing is
// read or written outside it (the heap buffer lets the sanitizer see both).
TEST(kq_str, unterminated_buffers_stay_in_bounds)
{
    // The '.' at 100 and the '/' at 200 give the path functions something to split; the dot lies
    // before the slash, hence in the directory part.
    auto fresh = [] {
        std::unique_ptr<char[]> b(new char[kq_str_size]);
        std::memset(b.get(), 'a', kq_str_size);
        b[100] = '.';
        b[200] = '/';
        return b;
    };
    auto b = fresh();
    std::unique_ptr<char[]> d(new char[kq_str_size]);
    EXPECT_EQ(kq_str_getsize(b.get()), 511);
    EXPECT_EQ(kq_str_dectoint(b.get()), 0);
    EXPECT_EQ(kq_str_dectolong(b.get()), 0);
    kq_str_dectofloat(b.get());
    // A buffer without a terminator does not compare equal even to itself.
    EXPECT_EQ(kq_str_cmp(b.get(), b.get()), -1);
    EXPECT_EQ(kq_str_cmpcase(b.get(), b.get()), -1);
    EXPECT_EQ(kq_str_find(b.get(), "zz"), -1);
    // The match is the 'a' at 199 together with the '/' at 200.
    EXPECT_EQ(kq_str_findcase(b.get(), "A/"), 199);
    EXPECT_EQ(kq_str_findwordonly(b.get(), "a"), -1);
    EXPECT_EQ(kq_str_findcasewordonly(b.get(), "aaa"), -1);
    // Characters 500 to 510 are copied, 11 in all, and the result is the index of the last one,
    // 10.
    EXPECT_EQ(kq_str_middle(d.get(), b.get(), 500, 50), 10);
    kq_str_copy(d.get(), b.get());
    EXPECT_EQ(std::strlen(d.get()), 511u);
    kq_str_getfiledirectory(d.get(), b.get());
    // Directory is 0 to 200 with the slash, 201 characters. The name is everything after it, as
    // its part has no dot. The extension starts behind the dot at 100 and runs from 101 to 510,
    // 410 characters, slash included.
    EXPECT_EQ(std::strlen(d.get()), 201u);
    kq_str_getfilename(d.get(), b.get());
    EXPECT_EQ(std::strlen(d.get()), 511u - 201u);
    kq_str_getfileextension(d.get(), b.get());
    EXPECT_EQ(std::strlen(d.get()), 410u);
    kq_tunicode u;
    kq_str_convertunicode(u, b.get());
    EXPECT_EQ(kq_unicode_getsize(u), 511);
    EXPECT_EQ(u[511], 0);

    // These repair the buffer: it ends up terminated within its 512 bytes.
    static void (*const writers[])(char *) = {
        kq_str_ucase,
        kq_str_lcase,
        kq_str_ltrim,
        kq_str_rtrim,
        kq_str_appendcr,
        kq_str_appenddirseparator,
        [](char *s) { kq_str_append(s, "x"); },
        [](char *s) { kq_str_appenddec(s, 1); },
        [](char *s) { kq_str_replace(s, "a.", "bbbb"); },
        [](char *s) { kq_str_replacecase(s, "A", "bb"); },
    };
    for (auto write : writers) {
        b = fresh();
        write(b.get());
        EXPECT_NE(std::memchr(b.get(), 0, kq_str_size), nullptr);
    }
    // No occurrence: the buffer is left as it was.
    b = fresh();
    EXPECT_EQ(kq_str_replacewordonly(b.get(), "a", ""), -1);
    EXPECT_EQ(kq_str_replacecasewordonly(b.get(), "a", ""), -1);
    // memchr finding no 0 shows that the failed replacements did not write a terminator either.
    EXPECT_EQ(std::memchr(b.get(), 0, kq_str_size), nullptr);
    b = fresh();
    kq_str_replace(b.get(), "a.", "bbbb");
    EXPECT_EQ(std::strlen(b.get()), 511u);
    // The match covers 99 and 100, and four 'b' take its place, with an 'a' left on each side. The
    // text would grow by two, so its end is cut to keep 511.
    EXPECT_EQ(std::string(b.get()).substr(98, 6), "abbbba");
}

// ---- characters and comparison ----

TEST(kq_str, getchar_and_setchar_bounds)
{
    guarded g;
    initguard(g, "abc");
    EXPECT_EQ(kq_str_getchar(g.s, 0), 'a');
    EXPECT_EQ(kq_str_getchar(g.s, 3), 0);
    EXPECT_EQ(kq_str_getchar(g.s, 512), 0);
    EXPECT_EQ(kq_str_getchar(g.s, -1), 0);
    g.s[10] = '\xE9';
    // The character comes back as an unsigned value, 0xE9, and not as a negative number.
    EXPECT_EQ(kq_str_getchar(g.s, 10), 0xE9);
    kq_str_setchar(g.s, 600, 'x');
    // Index 512 is the first guard byte, so an off-by-one in the range check would show in
    // guardintact.
    kq_str_setchar(g.s, 512, 'x');
    kq_str_setchar(g.s, -1, 'x');
    EXPECT_TRUE(guardintact(g));
    kq_str_setchar(g.s, 1, 0x178);
    EXPECT_STREQ(g.s, "axc");
    // Writing 0 cuts the text at that place.
    kq_str_setchar(g.s, 1, 0);
    EXPECT_STREQ(g.s, "a");
    // 511 is the last valid index, so the write takes place although this byte normally belongs to
    // the terminator.
    kq_str_setchar(g.s, 511, 'z');
    EXPECT_EQ(g.s[511], 'z');
    EXPECT_EQ(kq_str_getchar(nullptr, 0), 0);
    kq_str_setchar(nullptr, 0, 'x');
}

struct cmpcase_t {
    const char *a, *b;
    int cmp, cmpcase;
};

TEST(kq_str, comparisons)
{
    // kq_str_cmp only tells equal, 0, from different, -1, whereas kq_str_cmpcase also gives an
    // order. Folding goes to lower case: "_" is 95 and sorts before "a" at 97, though "A" is 65.
    // 0xE9 sorts before "z", as a signed byte does.
    static const cmpcase_t cases[] = {
        {"abc", "abc", 0, 0},   {"abc", "abd", -1, -1}, {"abd", "abc", -1, 1},
        {"abd", "ABC", -1, 1},  {"ab", "abc", -1, -1},  {"abc", "ab", -1, 1},
        {"ABC", "abc", -1, 0},  {"", "", 0, 0},         {"\xE9", "z", -1, -1},
        {"_", "A", -1, -1},     {"A", "_", -1, 1},      {"a", "", -1, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kq_str_cmp(c.a, c.b), c.cmp) << c.a << " / " << c.b;
        EXPECT_EQ(kq_str_cmpcase(c.a, c.b), c.cmpcase) << c.a << " / " << c.b;
    }
    EXPECT_EQ(kq_str_cmp(nullptr, nullptr), -1);
    EXPECT_EQ(kq_str_cmp("a", nullptr), -1);
    // Two nulls count as equal here, but not in kq_str_cmp, so the two functions cannot be swapped
    // where null may occur.
    EXPECT_EQ(kq_str_cmpcase(nullptr, nullptr), 0);
    EXPECT_EQ(kq_str_cmpcase(nullptr, "a"), -1);
    EXPECT_EQ(kq_str_cmpcase("a", nullptr), -1);
}

// ---- substrings, search, replace ----

TEST(kq_str, middle_cases)
{
    // The result is the index of the last character copied: "cdef" gives 3. One copied character
    // and none both give 0, so only the text tells them apart. A start or count out of range
    // empties the destination.
    static const struct {
        const char *src;
        int start, count, result;
        const char *out;
    } cases[] = {
        {"abcdef", 2, 10, 3, "cdef"}, {"abcdef", 2, 4, 3, "cdef"}, {"abcdef", 0, 1, 0, "a"},
        {"abcdef", 6, 1, 0, ""},      {"abcdef", 2, 0, 0, ""},     {"abcdef", -1, 2, 0, ""},
        {"abcdef", 1, -3, 0, ""},     {"", 0, 1, 0, ""},           {"abcdef", 1, 2, 1, "bc"},
    };
    for (const auto &c : cases) {
        kq_tstr d = "junk";
        EXPECT_EQ(kq_str_middle(d, c.src, c.start, c.count), c.result) << c.src << c.start;
        EXPECT_STREQ(d, c.out);
    }
    kq_tstr d = "junk";
    EXPECT_EQ(kq_str_middle(d, nullptr, 0, 1), 0);
    EXPECT_STREQ(d, "");
    EXPECT_EQ(kq_str_middle(nullptr, "abc", 0, 1), 0);
    kq_tstr s = "abcdef";
    // Source and destination may be the same buffer.
    EXPECT_EQ(kq_str_middle(s, s, 2, 3), 2);
    EXPECT_STREQ(s, "cde");
}

struct findcase_t {
    const char *s, *pattern;
    int find, findcase, wordonly, casewordonly;
};

TEST(kq_str, search_cases)
{
    // A word match needs a non-word character or the end of the text on both sides. '_' counts as
    // part of a word, so cat_x is rejected; '.', '-' and 0xE9 do not. An empty pattern is found at
    // 0 in a text that is not empty and nowhere in an empty one.
    static const findcase_t cases[] = {
        {"hello", "", 0, 0, -1, -1},
        {"", "", -1, -1, -1, -1},
        {"a  b", "", 0, 0, 2, 2},
        {"Hello World", "WORLD", -1, 6, -1, 6},
        {"Hello World", "World", 6, 6, 6, 6},
        {"cat concat cat_x cat", "cat", 0, 0, 0, 0},
        {"concat cat_x cat", "cat", 3, 3, 13, 13},
        {"a.cat", "cat", 2, 2, 2, 2},
        {"cat\xE9", "cat", 0, 0, 0, 0},
        {"xcat", "cat", 1, 1, -1, -1},
        {"ab", "abc", -1, -1, -1, -1},
        {"abcabc", "cab", 2, 2, -1, -1},
        {"aaa", "aa", 0, 0, -1, -1},
        {"AAB", "ab", -1, 1, -1, -1},
        {"x-Y", "y", -1, 2, -1, 2},
        // A rejected occurrence restarts one position later, so overlaps count.
        {"a... ", "..", 1, 1, 2, 2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kq_str_find(c.s, c.pattern), c.find) << c.s << " / " << c.pattern;
        EXPECT_EQ(kq_str_findcase(c.s, c.pattern), c.findcase) << c.s << " / " << c.pattern;
        EXPECT_EQ(kq_str_findwordonly(c.s, c.pattern), c.wordonly) << c.s << " / " << c.pattern;
        EXPECT_EQ(kq_str_findcasewordonly(c.s, c.pattern), c.casewordonly)
            << c.s << " / " << c.pattern;
    }
    EXPECT_EQ(kq_str_find(nullptr, "a"), -1);
    EXPECT_EQ(kq_str_find("a", nullptr), -1);
    EXPECT_EQ(kq_str_findcasewordonly(nullptr, "a"), -1);
}

using refsearch = kq_refsearch<char, kq_str_maxlength>;

// Random texts over a few letters in both cases, the neighbours of the
// letter ranges and two accented bytes the engine does not fold; lengths
// up to and past the 511-character cut, some buffers unterminated.
TEST(kq_str, searches_agree_with_the_plain_loop)
{
    static const char alphabet[] = "aAbBaAbBaAbB_ .@[`{\xE9\xC9";
    // Leaves out the literal's terminator, so that no random text gets a 0 from the alphabet.
    constexpr int alphabetsize = sizeof alphabet - 1;
    kq_searchrounds(alphabet, alphabetsize, 20240611, [](char *s, char *p) {
        ASSERT_EQ(kq_str_find(s, p), refsearch::find(s, p, false));
        ASSERT_EQ(kq_str_findcase(s, p), refsearch::find(s, p, true));
        ASSERT_EQ(kq_str_findwordonly(s, p), refsearch::findwordonly(s, p, false));
        ASSERT_EQ(kq_str_findcasewordonly(s, p), refsearch::findwordonly(s, p, true));
        ASSERT_EQ(kq_str_getsize(s), refsearch::length(s));
        ASSERT_EQ(kq_str_cmp(s, p), refsearch::cmp(s, p));
        // Comparing a text with itself covers the buffers without a terminator, for which the
        // answer is -1 although all bytes agree.
        ASSERT_EQ(kq_str_cmp(s, s), refsearch::cmp(s, s));
    });
}

TEST(kq_str, replace_cases)
{
    // Only the first occurrence is replaced, and its position is returned, or -1 with the text
    // unchanged. A replacement that contains the pattern is not searched again: "abc" with b to
    // xbx gives "axbxc".
    static const struct {
        int (*replace)(char *, const char *, const char *);
        const char *s, *pattern, *replacement;
        int result;
        const char *out;
    } cases[] = {
        {kq_str_replace, "aaa", "a", "bb", 0, "bbaa"},
        {kq_str_replace, "one two", "two", "three", 4, "one three"},
        {kq_str_replace, "one two", "TWO", "x", -1, "one two"},
        {kq_str_replacecase, "one two", "TWO", "x", 4, "one x"},
        {kq_str_replace, "abc", "b", "", 1, "ac"},
        {kq_str_replace, "abc", "b", "xbx", 1, "axbxc"},
        {kq_str_replacewordonly, "concat cat", "cat", "dog", 7, "concat dog"},
        {kq_str_replacewordonly, "concat", "cat", "dog", -1, "concat"},
        {kq_str_replacecasewordonly, "concat CAT", "cat", "dog", 7, "concat dog"},
        {kq_str_replace, "abc", "c", "", 2, "ab"},
    };
    for (const auto &c : cases) {
        kq_tstr s;
        std::strcpy(s, c.s);
        EXPECT_EQ(c.replace(s, c.pattern, c.replacement), c.result) << c.s;
        EXPECT_STREQ(s, c.out);
    }
}

TEST(kq_str, replace_is_cut_at_511)
{
    guarded g;
    initguard(g, ("x" + repeat('a', 500) + "y").c_str());
    std::string big = repeat('b', 20);
    EXPECT_EQ(kq_str_replace(g.s, "x", big.c_str()), 0);
    // 20 + 500 + 1 characters would be 521. The cut keeps the 20 'b' and 491 of the 'a', and the
    // final 'y' is lost.
    EXPECT_EQ(std::string(g.s), big + repeat('a', 491));
    EXPECT_TRUE(guardintact(g));
    kq_tstr s = "ab";
    // The replacement is the buffer being changed, so it has to be read as it was before the call:
    // "ab" takes the place of the "a" and the old "b" follows.
    EXPECT_EQ(kq_str_replace(s, "a", s), 0);
    EXPECT_STREQ(s, "abb");
}

// ---- case and blanks ----

TEST(kq_str, case_and_trim)
{
    // Only the plain letters change case; bytes such as 0xE9 pass through. Trimming removes blanks
    // and tabs on one side and leaves those inside the text alone.
    static const struct {
        void (*op)(char *);
        const char *in, *out;
    } cases[] = {
        {kq_str_ucase, "aZ\xE9z1_", "AZ\xE9Z1_"},
        {kq_str_lcase, "Az\xC9Z1_", "az\xC9z1_"},
        {kq_str_ltrim, " \t a b ", "a b "},
        {kq_str_ltrim, " \t ", ""},
        {kq_str_ltrim, "a ", "a "},
        {kq_str_rtrim, " a b \t ", " a b"},
        {kq_str_rtrim, " \t ", ""},
        {kq_str_rtrim, "", ""},
    };
    for (const auto &c : cases) {
        kq_tstr s;
        std::strcpy(s, c.in);
        c.op(s);
        EXPECT_STREQ(s, c.out) << c.in;
        c.op(nullptr);
    }
}

TEST(kq_str, ltrim_of_512_blanks_changes_nothing)
{
    guarded g;
    std::memset(&g, guardbyte, sizeof g);
    // All 512 bytes are blanks, so there is neither a first character to move forward nor a
    // terminator to find, and the buffer must stay as it is.
    std::memset(g.s, ' ', sizeof g.s);
    kq_str_ltrim(g.s);
    for (char c : g.s)
        EXPECT_EQ(c, ' ');
    EXPECT_TRUE(guardintact(g));
}

// ---- paths ----

TEST(kq_str, path_cases)
{
    // The directory runs through the last '/', backslash or ':'. The name goes from there to its
    // first dot, and the extension starts after the last dot of the whole path, even one in a
    // directory: "old.dir/readme" has the extension "dir/readme". The parts need not add up to the
    // path, as the "b" of "a.b.lvl" is in none of them.
    static const struct {
        const char *path, *directory, *name, *extension;
    } cases[] = {
        {"data/maps/a.lvl", "data/maps/", "a", "lvl"},
        {"vol:a.lvl", "vol:", "a", "lvl"},
        {"a.lvl", "", "a", "lvl"},
        {"data/maps/a.b.lvl", "data/maps/", "a", "lvl"},
        {"data/.hidden", "data/", "", "hidden"},
        {"data/", "data/", "", ""},
        {"a.b.lvl", "", "a", "lvl"},
        {"old.dir/readme", "old.dir/", "readme", "dir/readme"},
        {"readme", "", "readme", ""},
        {"c:\\x\\y.z", "c:\\x\\", "y", "z"},
        {"", "", "", ""},
    };
    for (const auto &c : cases) {
        kq_tstr d = "junk";
        kq_str_getfiledirectory(d, c.path);
        EXPECT_STREQ(d, c.directory) << c.path;
        kq_str_getfilename(d, c.path);
        EXPECT_STREQ(d, c.name) << c.path;
        kq_str_getfileextension(d, c.path);
        EXPECT_STREQ(d, c.extension) << c.path;

        // The destination may be the path itself.
        kq_tstr s;
        std::strcpy(s, c.path);
        kq_str_getfiledirectory(s, s);
        EXPECT_STREQ(s, c.directory);
        std::strcpy(s, c.path);
        kq_str_getfilename(s, s);
        EXPECT_STREQ(s, c.name);
        std::strcpy(s, c.path);
        kq_str_getfileextension(s, s);
        EXPECT_STREQ(s, c.extension);
    }
    kq_tstr d = "keep";
    // A null path leaves the destination alone here, while kq_str_getfiledirectory empties it.
    kq_str_getfileextension(d, nullptr);
    EXPECT_STREQ(d, "keep");
    kq_str_getfileextension(nullptr, "a.b");
    kq_str_getfiledirectory(d, nullptr);
    EXPECT_STREQ(d, "");
}

TEST(kq_str, getfilename_terminates_byte_511)
{
    kq_tstr d;
    std::memset(d, 'x', sizeof d);
    kq_str_getfilename(d, "a/b");
    EXPECT_STREQ(d, "b");
    // The buffer was filled with 'x', so this 0 was written by the call, although the name itself
    // ends at byte 1.
    EXPECT_EQ(d[511], 0);
}

// ---- conversion ----

TEST(kq_str, convertunicode_widens_each_byte)
{
    kq_tunicode u;
    // The filler makes sure that the terminator checked at u[3] was written by the conversion.
    std::memset(u, 0xFF, sizeof u);
    kq_str_convertunicode(u, "a\xE9\xFF");
    EXPECT_EQ(u[0], 'a');
    // Bytes are widened as unsigned; sign extension would give 0xFFE9.
    EXPECT_EQ(u[1], 0xE9);
    EXPECT_EQ(u[2], 0xFF);
    EXPECT_EQ(u[3], 0);
    kq_str_convertunicode(nullptr, "a");
}

} // namespace

TEST(kq_str, copysize_keeps_what_the_buffer_holds)
{
    char buffer[8] = "xxxxxxx";
    // The size includes the terminator, so 4 keeps three characters, and byte 4 must still hold
    // its old 'x'.
    kq_str_copysize(buffer, "abcdefghij", 4);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'x') << "nothing past the size";
    kq_str_copysize(buffer, nullptr, 8);
    EXPECT_STREQ(buffer, "");
    kq_str_copysize(buffer, "ab", 8);
    EXPECT_STREQ(buffer, "ab");
    kq_str_copysize(buffer, "zz", 0);
    EXPECT_STREQ(buffer, "ab") << "size 0 writes nothing";
    kq_str_copysize(nullptr, "zz", 8);
}

TEST(kq_str, issafepath_keeps_stored_paths_below_their_directory)
{
    // Refused are an empty path, a leading slash or backslash, a ':' anywhere, and ".." as a whole
    // part between separators of either kind. Names that merely begin or end with two dots pass,
    // as does a leading "./".
    const struct {
        const char *path;
        bool safe;
    } cases[] = {
        {"wall.tga", true},      {"textures/wall.tga", true}, {"a\\b.tga", true},   {"..x/y", true},
        {"x../y", true},         {"./wall.tga", true},        {"", false},          {"/etc/passwd", false},
        {"\\root", false},       {"c:wall.tga", false},       {"a/b:c", false},     {"..", false},
        {"../wall.tga", false},  {"a/../../b", false},        {"a\\..\\b", false},  {"a/..", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kq_str_issafepath(c.path), c.safe) << c.path;
    EXPECT_FALSE(kq_str_issafepath(nullptr));
}
