/*
 * Holds the 16-bit text functions against the 8-bit ones. ASCII texts go through both modules,
 * with u16 widening the inputs and units() bringing edited texts to one comparable string type;
 * the searches also meet a plain reference loop on random buffers. Where units above 0xFF make the
 * results differ, fixed expectations take over. The last tests look at buffer limits, with guard
 * units right behind the text or heap buffers that hold no terminator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>

#include "kq_str.h"
#include "kq_testsearch.h"
#include "kq_unicode.h"

namespace {

// A 16-bit text built from units, or widened from an 8-bit text.
struct u16 {
    kq_tunicode s;
    explicit u16(const char *text) { kq_str_convertunicode(s, text); }
    // There is no length check: the list must stay below kq_unicode_size units so that the zero
    // still fits. Empty braces, as in u16{}, also come here and give an empty text.
    u16(std::initializer_list<uint16_t> units)
    {
        size_t n = 0;
        for (uint16_t c : units)
            s[n++] = c;
        s[n] = 0;
    }
    // Lets a u16 go straight into a uint16_t * parameter. A temporary such as u16("cat") lives
    // until the full expression ends, so its buffer is valid during the call.
    operator uint16_t *() { return s; }
};

// Stops at kq_unicode_size as well as at a zero, so a buffer that lost its terminator gives an
// overlong string and a failed comparison.
std::u16string units(const uint16_t *s)
{
    std::u16string r;
    for (int i = 0; i < kq_unicode_size && s[i]; i++)
        r += static_cast<char16_t>(s[i]);
    return r;
}

std::u16string units(const char *text)
{
    std::u16string r;
    for (; *text; text++)
        r += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return r;
}

// The guard follows s directly, so a write up to 32 units past the text buffer lands in it and
// shows.
struct guarded {
    kq_tunicode s;
    uint16_t guard[32];
};

constexpr uint16_t guardunit = 0xA5A5;

// Count may be at most kq_unicode_size, and that value leaves no terminator. Units behind the
// terminator stay at guardunit, which is not zero, so a lost terminator shows as a longer text.
void initguard(guarded &g, uint16_t fill, int count)
{
    for (uint16_t &c : g.s)
        c = guardunit;
    for (uint16_t &c : g.guard)
        c = guardunit;
    for (int i = 0; i < count; i++)
        g.s[i] = fill;
    if (count < kq_unicode_size)
        g.s[count] = 0;
}

bool guardintact(const guarded &g)
{
    for (uint16_t c : g.guard)
        if (c != guardunit)
            return false;
    return true;
}

// ---- the twin gives the 8-bit results on ASCII texts ----

const char *const texts[] = {
    "",        "42",           "-0x10",       "~0b1",         "0b11e2",  "1.5E-1",  "-.25",
    "1e3",     "12.7",         "4294967297",  "0X1F",         " 7",      "abc",     "ABD",
    "Ab",      "cat concat",   "a.cat",       "data/maps/a.b.lvl",       "vol:a",   "old.dir/rd",
    " \t x  ", "1.1234567e3",  "~",           "0xffffffff",   "_x_",     "A_",      "a  b",
};

const char *const patterns[] = {"", "a", "cat", "A", "x", "0", "."};

TEST(kq_unicode, reads_numbers_as_the_8bit_module)
{
    for (const char *t : texts) {
        u16 w(t);
        EXPECT_EQ(kq_unicode_dectoint(w), kq_str_dectoint(t)) << t;
        EXPECT_EQ(kq_unicode_dectolong(w), kq_str_dectolong(t)) << t;
        float a = kq_unicode_dectofloat(w), b = kq_str_dectofloat(t);
        // Comparing the bytes tells -0.0 from 0.0, which == would treat as equal.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << t;
    }
    EXPECT_EQ(kq_unicode_dectoint(nullptr), 0);
    EXPECT_EQ(kq_unicode_dectofloat(nullptr), 0.0f);
}

TEST(kq_unicode, compares_and_searches_as_the_8bit_module)
{
    for (const char *t : texts) {
        u16 w(t);
        EXPECT_EQ(kq_unicode_getsize(w), kq_str_getsize(t));
        EXPECT_EQ(kq_unicode_getcrc(w), kq_str_getcrc(t)) << t;
        EXPECT_EQ(kq_unicode_getcrccase(w), kq_str_getcrccase(t)) << t;
        for (const char *o : texts) {
            u16 v(o);
            EXPECT_EQ(kq_unicode_cmp(w, v), kq_str_cmp(t, o)) << t << " / " << o;
            EXPECT_EQ(kq_unicode_cmpcase(w, v), kq_str_cmpcase(t, o)) << t << " / " << o;
        }
        for (const char *p : patterns) {
            u16 q(p);
            EXPECT_EQ(kq_unicode_find(w, q), kq_str_find(t, p)) << t << " / " << p;
            EXPECT_EQ(kq_unicode_findcase(w, q), kq_str_findcase(t, p)) << t << " / " << p;
            EXPECT_EQ(kq_unicode_findwordonly(w, q), kq_str_findwordonly(t, p)) << t << p;
            EXPECT_EQ(kq_unicode_findcasewordonly(w, q), kq_str_findcasewordonly(t, p)) << t;
        }
    }
}

using refsearch = kq_refsearch<uint16_t, kq_unicode_maxlength>;

// Random texts over a few letters in both cases, the neighbours of the
// letter ranges and units whose low byte is a letter (they never fold);
// lengths up to and past the 511-unit cut, some buffers unterminated.
TEST(kq_unicode, searches_agree_with_the_plain_loop)
{
    // The letters a and b take 8 of the 19 entries, which makes near matches more likely. 0x4100
    // has a zero low byte and 'A' as its high byte, so a bytewise reader would end the text or see
    // a letter.
    static const uint16_t alphabet[] = {'a', 'A', 'b', 'B', 'a', 'A', 'b', 'B', '_', ' ', '@', '[', '`', '{',
                                        0x0141, 0x0161, 0xFF41, 0x4100, 0x00E9};
    constexpr int alphabetsize = static_cast<int>(sizeof alphabet / sizeof alphabet[0]);
    // The last argument of the reference says whether case is ignored: false for find, true for
    // findcase. A failing ASSERT_EQ leaves only the lambda, skipping the remaining searches on
    // that pair.
    kq_searchrounds(alphabet, alphabetsize, 20240612, [](uint16_t *s, uint16_t *p) {
        ASSERT_EQ(kq_unicode_find(s, p), refsearch::find(s, p, false));
        ASSERT_EQ(kq_unicode_findcase(s, p), refsearch::find(s, p, true));
        ASSERT_EQ(kq_unicode_findwordonly(s, p), refsearch::findwordonly(s, p, false));
        ASSERT_EQ(kq_unicode_findcasewordonly(s, p),
                  refsearch::findwordonly(s, p, true));
    });
}

TEST(kq_unicode, edits_as_the_8bit_module)
{
    // Each row holds one edit for both widths. The lambdas capture nothing, which lets them
    // convert to plain function pointers. The path functions get s as source and destination, so
    // they must also work in place.
    static const struct {
        void (*narrow)(char *);
        void (*wide)(uint16_t *);
    } ops[] = {
        {kq_str_ucase, kq_unicode_ucase},
        {kq_str_lcase, kq_unicode_lcase},
        {kq_str_rtrim, kq_unicode_rtrim},
        {kq_str_appendcr, kq_unicode_appendcr},
        {kq_str_appendtab, kq_unicode_appendtab},
        {kq_str_appenddirseparator, kq_unicode_appenddirseparator},
        {[](char *s) { kq_str_appendchar(s, '#'); }, [](uint16_t *s) { kq_unicode_appendchar(s, '#'); }},
        {[](char *s) { kq_str_middle(s, "abcdef", 1, 3); },
         [](uint16_t *s) { kq_unicode_middle(s, u16("abcdef"), 1, 3); }},
        {[](char *s) { kq_str_replace(s, "a", "[a]"); },
         [](uint16_t *s) { kq_unicode_replace(s, u16("a"), u16("[a]")); }},
        {[](char *s) { kq_str_replacecase(s, "A", "-"); },
         [](uint16_t *s) { kq_unicode_replacecase(s, u16("A"), u16("-")); }},
        {[](char *s) { kq_str_replacewordonly(s, "cat", "dog"); },
         [](uint16_t *s) { kq_unicode_replacewordonly(s, u16("cat"), u16("dog")); }},
        {[](char *s) { kq_str_replacecasewordonly(s, "CAT", "dog"); },
         [](uint16_t *s) { kq_unicode_replacecasewordonly(s, u16("CAT"), u16("dog")); }},
        {[](char *s) { kq_str_getfiledirectory(s, s); },
         [](uint16_t *s) { kq_unicode_getfiledirectory(s, s); }},
        {[](char *s) { kq_str_getfilename(s, s); }, [](uint16_t *s) { kq_unicode_getfilename(s, s); }},
        {[](char *s) { kq_str_getfileextension(s, s); },
         [](uint16_t *s) { kq_unicode_getfileextension(s, s); }},
        {[](char *s) { kq_str_append(s, "+tail"); },
         [](uint16_t *s) { kq_unicode_append(s, u16("+tail")); }},
    };
    for (const char *t : texts) {
        for (const auto &op : ops) {
            kq_tstr a;
            kq_str_copy(a, t);
            u16 w(t);
            op.narrow(a);
            op.wide(w);
            EXPECT_EQ(units(w.s), units(a)) << t;
        }
    }
}

TEST(kq_unicode, formats_as_the_8bit_module)
{
    // 0x00007f1234abcdef needs a 64-bit long. The int calls see just its low 32 bits, 0x34abcdef,
    // while the long calls take it whole.
    static const long values[] = {0, -7, 255, -2147483647L - 1, 0x00007f1234abcdefL, -1};
    for (long v : values) {
        kq_tstr a;
        kq_tunicode w;
        kq_str_inttodec(a, static_cast<int>(v));
        kq_unicode_inttodec(w, static_cast<int>(v));
        EXPECT_EQ(units(w), units(a));
        kq_str_inttohex(a, static_cast<int>(v));
        kq_unicode_inttohex(w, static_cast<int>(v));
        EXPECT_EQ(units(w), units(a));
        kq_str_inttobin(a, static_cast<int>(v));
        kq_unicode_inttobin(w, static_cast<int>(v));
        EXPECT_EQ(units(w), units(a));
        kq_str_longtodec(a, v);
        kq_unicode_longtodec(w, v);
        EXPECT_EQ(units(w), units(a));
        kq_str_longtohex(a, v);
        kq_unicode_longtohex(w, v);
        EXPECT_EQ(units(w), units(a));
        kq_str_longtobin(a, v);
        kq_unicode_longtobin(w, v);
        EXPECT_EQ(units(w), units(a));
    }
    static const float floats[] = {0.0f, -0.25f, 65535.0f, 123.456f, 2e10f, NAN};
    for (float x : floats) {
        kq_tstr a;
        kq_tunicode w;
        kq_str_floattodec(a, x);
        kq_unicode_floattodec(w, x);
        EXPECT_EQ(units(w), units(a));
    }
    // The appends build on one another, so an error in one shifts the rest. Hex and binary have a
    // fixed width, 8 and 32 digits for int, 16 and 64 for long; decimals are not padded.
    u16 w("v=");
    kq_unicode_appenddec(w, -3);
    kq_unicode_appendhex(w, 255);
    kq_unicode_appendbin(w, 0);
    kq_unicode_appendlongdec(w, 4294967296L);
    kq_unicode_appendlonghex(w, 0);
    kq_unicode_appendlongbin(w, 0);
    kq_unicode_appendfloat(w, 1.5f);
    EXPECT_EQ(units(w.s), units(("v=-30x000000ff0b" + std::string(32, '0') + "4294967296" + "0x" +
                                 std::string(16, '0') + "0b" + std::string(64, '0') + "1.50000")
                                    .c_str()));
    kq_unicode_floattodec(nullptr, 1.0f);
    kq_unicode_inttodec(nullptr, 1);
}

// ---- where the 16-bit module differs ----

TEST(kq_unicode, characters_are_whole_units)
{
    u16 w("abc");
    kq_unicode_setchar(w, 1, 0x12345);
    EXPECT_EQ(kq_unicode_getchar(w, 1), 0x2345);
    kq_unicode_setchar(w, 2, 0xFFFF);
    EXPECT_EQ(kq_unicode_getchar(w, 2), 0xFFFF);
    EXPECT_EQ(kq_unicode_getchar(w, 512), 0);
    EXPECT_EQ(kq_unicode_getchar(w, -1), 0);
    kq_unicode_appendchar(w, 0x263A);
    EXPECT_EQ(w.s[3], 0x263A);
    EXPECT_EQ(w.s[4], 0);
}

TEST(kq_unicode, crc_takes_the_low_byte_of_each_unit)
{
    EXPECT_EQ(kq_unicode_getcrc(u16("Abc")), kq_str_getcrc("Abc"));
    EXPECT_EQ(kq_unicode_getcrc(u16{0x141, 'b'}), kq_str_getcrc("Ab"));
    // 0x141 is no letter: its low byte enters unfolded.
    EXPECT_EQ(kq_unicode_getcrccase(u16{0x141}), kq_str_getcrc("A"));
    // Folding changes the real letter 'A' before it is hashed, so its value differs from that of
    // the raw byte 0x41.
    EXPECT_NE(kq_unicode_getcrccase(u16{0x141}), kq_str_getcrccase("A"));
    // A unit with a zero low byte does not end the text.
    EXPECT_NE(kq_unicode_getcrc(u16{'a', 0x100, 'b'}), kq_str_getcrc("a"));
    EXPECT_EQ(kq_unicode_getcrc(u16{}), 0);
    EXPECT_EQ(kq_unicode_getcrc(nullptr), 0);
}

TEST(kq_unicode, convertstr_keeps_low_bytes_up_to_a_zero_byte)
{
    // Unused places in the arrays are zero and act as terminators. 0x263A shrinks to 0x3A, a
    // colon; 0x100 shrinks to 0, which ends the 8-bit text although a 'b' follows in the source.
    static const struct {
        uint16_t in[4];
        const char *out;
    } cases[] = {
        {{'a', 0x263A, 'b'}, "a:b"},
        {{'a', 0x100, 'b'}, "a"},
        {{0xE9, 0x1FF}, "\xE9\xFF"},
        {{}, ""},
    };
    for (const auto &c : cases) {
        kq_tstr d = "junk";
        kq_unicode_convertstr(d, c.in);
        EXPECT_STREQ(d, c.out);
    }
    kq_unicode_convertstr(nullptr, u16("a"));
}

TEST(kq_unicode, trims_only_on_the_right)
{
    u16 w("a b  ");
    kq_unicode_rtrim(w);
    EXPECT_EQ(units(w.s), u"a b");
    u16 v("  a");
    kq_unicode_ltrim(v);
    EXPECT_EQ(units(v.s), u"  a");
    kq_unicode_ltrim(nullptr);
    kq_unicode_rtrim(nullptr);
}

TEST(kq_unicode, cmpcase_orders_unsigned_units)
{
    // As a unit, 0xE9 is 233 and sorts after 'z', 122. The 8-bit result is the opposite, which
    // fits a signed byte of value -23.
    EXPECT_EQ(kq_unicode_cmpcase(u16{0xE9}, u16("z")), 1);
    EXPECT_EQ(kq_str_cmpcase("\xE9", "z"), -1);
    EXPECT_EQ(kq_unicode_cmpcase(u16{0x141}, u16("a")), 1);
    // 'Z' folds to 122 while 0x17A is 378. Their low bytes agree after folding, so a result of 0
    // would mean the high byte was dropped.
    EXPECT_EQ(kq_unicode_cmpcase(u16("Z"), u16{0x17A}), -1);
    EXPECT_EQ(kq_unicode_cmpcase(nullptr, nullptr), 0);
    // The left unit is the larger one and the result is still -1: unlike cmpcase, cmp reports a
    // mismatch and not an order.
    EXPECT_EQ(kq_unicode_cmp(u16{0x141}, u16("A")), -1);
}

TEST(kq_unicode, classes_need_the_whole_unit)
{
    // Units whose low byte is an ASCII letter, digit, sign, dot or separator
    // are none of these.
    EXPECT_EQ(kq_unicode_findwordonly(u16{'x', ' ', 'c', 'a', 't', 0x141}, u16("cat")), 2);
    EXPECT_EQ(kq_unicode_findwordonly(u16{0x161, 'c', 'a', 't'}, u16("cat")), 1);
    EXPECT_EQ(kq_unicode_find(u16("a cat"), u16("CAT")), -1);
    EXPECT_EQ(kq_unicode_findcase(u16("a cat"), u16("CAT")), 2);
    EXPECT_EQ(kq_unicode_findcase(u16{0x143}, u16("c")), -1);
    // By low bytes alone these five inputs would read as "12", "-5", "1.5", "0x1" and "2e2". The
    // number has to end at the wide unit, so the last gives 2 and not 200.
    EXPECT_EQ(kq_unicode_dectoint(u16{'1', 0x132}), 1);
    EXPECT_EQ(kq_unicode_dectoint(u16{0x12D, '5'}), 0);
    EXPECT_EQ(kq_unicode_dectoint(u16{'1', 0x12E, '5'}), 1);
    EXPECT_EQ(kq_unicode_dectoint(u16{'0', 0x178, '1'}), 0);
    EXPECT_EQ(kq_unicode_dectofloat(u16{'2', 0x165, '2'}), 2.0f);

    u16 w{0x161, 'Z'};
    kq_unicode_ucase(w);
    EXPECT_EQ(units(w.s), (std::u16string{0x161, 'Z'}));
    kq_unicode_lcase(w);
    EXPECT_EQ(units(w.s), (std::u16string{0x161, 'z'}));

    kq_tunicode d;
    kq_unicode_getfiledirectory(d, u16{'a', 0x12F, 'b', '/', 'c'});
    EXPECT_EQ(units(d), (std::u16string{'a', 0x12F, 'b', '/'}));
    kq_unicode_getfileextension(d, u16{'a', 0x12E, 'b'});
    EXPECT_EQ(units(d), u"");
    kq_unicode_getfilename(d, u16{'n', 0x12E, 'b', '.', 'c'});
    EXPECT_EQ(units(d), (std::u16string{'n', 0x12E, 'b'}));
}

TEST(kq_unicode, copy_of_null_leaves_the_destination)
{
    u16 w("keep");
    kq_unicode_copy(w, nullptr);
    EXPECT_EQ(units(w.s), u"keep");
    kq_unicode_copy(nullptr, w);
}

// ---- bounds ----

TEST(kq_unicode, copy_and_append_stop_at_511_units)
{
    uint16_t src[600];
    for (uint16_t &c : src)
        c = 0x263A;
    guarded g;
    initguard(g, 0, 0);
    kq_unicode_copy(g.s, src);
    EXPECT_EQ(units(g.s), std::u16string(511, 0x263A));
    EXPECT_TRUE(guardintact(g));

    // Room for one more unit: of "xyz" only x fits, and the calls after that must change nothing.
    initguard(g, 'a', 510);
    kq_unicode_append(g.s, u16("xyz"));
    EXPECT_EQ(units(g.s), std::u16string(510, 'a') + u"x");
    kq_unicode_append(g.s, u16("xyz"));
    kq_unicode_appendchar(g.s, 'q');
    kq_unicode_appenddirseparator(g.s);
    kq_unicode_appenddec(g.s, 7);
    EXPECT_EQ(units(g.s), std::u16string(510, 'a') + u"x");
    EXPECT_TRUE(guardintact(g));

    initguard(g, 'a', 509);
    kq_unicode_appendfloat(g.s, 12.0f);
    EXPECT_EQ(units(g.s), std::u16string(509, 'a') + u"12");
    EXPECT_TRUE(guardintact(g));

    // With 512 units filled, s has no terminator. Index 512 would be the first guard unit, so
    // setchar must refuse it.
    initguard(g, 0x263A, 512);
    kq_unicode_setchar(g.s, 512, 'x');
    kq_unicode_ucase(g.s);
    EXPECT_EQ(g.s[511], 0);
    EXPECT_TRUE(guardintact(g));
}

TEST(kq_unicode, unterminated_buffers_stay_in_bounds)
{
    // The block ends right after its last unit, which is not zero, so a memory checker such as
    // AddressSanitizer can report a read past it. The dot and the slash give the path functions
    // something to find.
    auto fresh = [] {
        std::unique_ptr<uint16_t[]> b(new uint16_t[kq_unicode_size]);
        for (int i = 0; i < kq_unicode_size; i++)
            b[i] = 'a';
        b[100] = '.';
        b[200] = '/';
        return b;
    };
    auto b = fresh();
    std::unique_ptr<uint16_t[]> d(new uint16_t[kq_unicode_size]);
    std::unique_ptr<char[]> n(new char[kq_str_size]);
    EXPECT_EQ(kq_unicode_getsize(b.get()), 511);
    EXPECT_EQ(kq_unicode_dectoint(b.get()), 0);
    // Even a buffer compared with itself counts as a mismatch when no terminator turns up within
    // the limit.
    EXPECT_EQ(kq_unicode_cmp(b.get(), b.get()), -1);
    EXPECT_EQ(kq_unicode_cmpcase(b.get(), b.get()), -1);
    EXPECT_EQ(kq_unicode_findcase(b.get(), u16("A/")), 199);
    EXPECT_EQ(kq_unicode_findwordonly(b.get(), u16("a")), -1);
    EXPECT_EQ(kq_unicode_middle(d.get(), b.get(), 500, 50), 10);
    kq_unicode_copy(d.get(), b.get());
    EXPECT_EQ(kq_unicode_getsize(d.get()), 511);
    EXPECT_EQ(d[511], 0);
    kq_unicode_getfiledirectory(d.get(), b.get());
    EXPECT_EQ(kq_unicode_getsize(d.get()), 201);
    // The extension starts behind the dot at 100 and runs through unit 510, which makes 410 units;
    // the slash at 200 does not end it.
    kq_unicode_getfileextension(d.get(), b.get());
    EXPECT_EQ(kq_unicode_getsize(d.get()), 410);
    kq_unicode_convertstr(n.get(), b.get());
    EXPECT_EQ(n[511], 0);

    // A writer may cut the text but must leave a zero inside the buffer. The replace makes it
    // grow: "a." matches at 99 and becomes four units, so the tail moves by two and its end has to
    // go.
    static void (*const writers[])(uint16_t *) = {
        kq_unicode_ucase,
        kq_unicode_rtrim,
        kq_unicode_appendtab,
        [](uint16_t *s) { kq_unicode_append(s, u16("x")); },
        [](uint16_t *s) { kq_unicode_replace(s, u16("a."), u16("bbbb")); },
    };
    for (auto write : writers) {
        b = fresh();
        write(b.get());
        bool terminated = false;
        for (int i = 0; i < kq_unicode_size; i++)
            terminated = terminated || b[i] == 0;
        EXPECT_TRUE(terminated);
    }
}

} // namespace
