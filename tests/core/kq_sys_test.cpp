/*
 * Pins the behaviour of the kq_sys library, and of the kq_dsp checksum forms, with GoogleTest
 * cases that compare results against fixed literals. The library keeps its settings, random seed,
 * lent function pointers and open bit stream between calls, so many tests call kq_sys_install
 * before or after their checks to drop what an earlier step left. Tests that print, exit or wait
 * for a button build a kq_ttestcapture first and a kq_testhooks on it second; the hooks route
 * those effects into the capture, which must outlive them. The number checks at the end run from a
 * table of small lambdas, with helpers that pack a bit stream result into one int.
 */
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_dsp.h"
#include "kq_field.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_winbox.h"

namespace {

// Entry 128 shows the reflected form: seven right shifts bring its single set bit down to bit 0,
// and the eighth shifts it out and leaves the polynomial itself.
TEST(kq_sys, crctable_is_the_reflected_edb88320_table)
{
    EXPECT_EQ(kq_sys_crctable[0], 0u);
    EXPECT_EQ(kq_sys_crctable[1], 0x77073096u);
    EXPECT_EQ(kq_sys_crctable[128], 0xEDB88320u);
    EXPECT_EQ(kq_sys_crctable[255], 0x2D02EF8Du);
}

// ---- record, command line, settings ----

TEST(kq_sys, install_keeps_the_command_line_and_sets_defaults)
{
    // Every setting is moved off its default before the install, so a default seen afterwards must
    // have been written by it. The command line is the one value that has to survive.
    kq_sys_setcommandline("game.zov -fast");
    kq_sys_setdebugmode(0); // away from the default, which the install sets again
    kq_sys_enablelog();
    kq_sys_forcetimer(33);
    kq_sys_extsetvarint(3, 7);
    kq_sys_install();
    EXPECT_STREQ(kq_sys_getcommandline(), "game.zov -fast");
    EXPECT_STREQ(kq_sys_getlogfilename(), "tolvenarkq.log");
    EXPECT_EQ(kq_sys_islogenabled(), 0);
    EXPECT_EQ(kq_sys_getdebugmode(), 1);
    EXPECT_EQ(kq_sys_gettimer(), kq_driver_gettimer()); // the forced time is gone
    EXPECT_EQ(kq_sys_extgetvarint(3), 0);
    EXPECT_EQ(kq_sys_getfield(), nullptr);
}

TEST(kq_sys, command_line_and_log_name_are_cut_at_511)
{
    // The 700 characters come back as 511, which leaves room for a terminator in 512 bytes. A null
    // command line reads back as an empty string, not as a null pointer.
    std::string longtext(700, 'c');
    kq_sys_setcommandline(longtext.c_str());
    EXPECT_EQ(std::strlen(kq_sys_getcommandline()), 511u);
    kq_sys_setcommandline(nullptr);
    EXPECT_STREQ(kq_sys_getcommandline(), "");
    kq_sys_setlogfilename(longtext.c_str());
    EXPECT_EQ(std::strlen(kq_sys_getlogfilename()), 511u);
    // The install puts the default log name back, so later tests don't log to the long one.
    kq_sys_install();
}

TEST(kq_sys, settings_keys_reach_the_field)
{
    // With no field attached the pack reads as 0 and writes to it are dropped, while the log
    // switch still works from the library's own state. Once a field is attached, both go through
    // its keys.
    kq_sys_install();
    EXPECT_EQ(kq_sys_getpack(), 0);
    kq_sys_setpack(5); // no field: nothing happens
    kq_sys_enablelog();
    EXPECT_EQ(kq_sys_islogenabled(), 1);

    kq_tfield *options = kq_field_new();
    kq_sys_setfield(options);
    kq_sys_setpack(4); // no key yet: dropped
    EXPECT_EQ(kq_sys_getpack(), 0);
    kq_field_insertkey(options, "tolvenar_pack", "6", "int1limit(0,13)");
    kq_field_insertkey(options, "tolvenar_logfile", "0", "bool");
    // The stored text "6" is read as a number. Writing 99 then comes back as 13, the upper end of
    // the key's int1limit(0,13).
    EXPECT_EQ(kq_sys_getpack(), 6);
    kq_sys_setpack(99);
    EXPECT_EQ(kq_sys_getpack(), 13);
    kq_sys_enablelog();
    EXPECT_STREQ(kq_field_getnamedkeyvalue(options, "tolvenar_logfile"), "1");
    kq_sys_disablelog();
    EXPECT_STREQ(kq_field_getnamedkeyvalue(options, "tolvenar_logfile"), "0");
    EXPECT_EQ(kq_sys_islogenabled(), 0);
    // Detach before freeing: the library would otherwise go on holding a pointer to a freed field,
    // and the next settings call would use it.
    kq_sys_setfield(nullptr);
    kq_field_free(options);
}

TEST(kq_sys, clearlog_deletes_the_log_file)
{
    std::string name = std::string(std::getenv("TMPDIR")) + "kqlog.txt";
    // The stream is a temporary, destroyed at the end of the statement, so the file is written and
    // closed before the log is cleared.
    std::ofstream(name) << "line\n";
    kq_sys_setlogfilename(name.c_str());
    kq_sys_clearlog();
    EXPECT_FALSE(std::ifstream(name).good());
    kq_sys_clearlog(); // a missing log is fine
    kq_sys_install();
}

TEST(kq_sys, console_lines_reach_the_log_only_while_it_is_on)
{
    std::string name = std::string(std::getenv("TMPDIR")) + "kqappend.log";
    // The line already in the file must still be there at the end, which shows that logging
    // appends and doesn't truncate.
    std::ofstream(name) << "kept\n";
    kq_sys_install();
    // Set the name after the install, since the install resets it to the default.
    kq_sys_setlogfilename(name.c_str());
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        kq_winbox_printconsol("before");
        kq_sys_enablelog();
        kq_winbox_printconsol("one");
        // Direct console output stays out of the file even while the log is on, so "direct" is
        // absent from the expected text. The coloured line that follows is logged as plain text.
        kq_winbox_printdirectconsol("direct", 0);
        kq_winbox_printcolorconsol("two", kq_winbox_warningcolor);
        kq_sys_disablelog();
        kq_winbox_printconsol("after");
    }
    std::ifstream f(name);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(text.str(), "kept\none\ntwo\n");
    kq_sys_clearlog();
    kq_sys_install();
}

// ---- byte order ----

TEST(kq_sys, byte_order_helpers)
{
    // An odd length leaves the middle byte in place. A length of 1 changes nothing, and a null
    // buffer is ignored.
    unsigned char b[3] = {1, 2, 3};
    kq_sys_forceinvertdata(b, 3);
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(b[2], 1);
    kq_sys_forceinvertdata(b, 1);
    EXPECT_EQ(b[0], 3);
    kq_sys_forceinvertdata(nullptr, 4);
    kq_sys_invertdata(b, 3); // little-endian host: unchanged
    EXPECT_EQ(b[0], 3);

    char x[4] = "abc", y[4] = "xyz", scratch[4];
    // The scratch buffer is as large as the swapped blocks. The size 4 includes the terminators,
    // so both arrays are still valid strings afterwards.
    kq_sys_swapdata(x, y, scratch, 4);
    EXPECT_STREQ(x, "xyz");
    EXPECT_STREQ(y, "abc");
}

// ---- random ----

TEST(kq_sys, permutation_tables_hold_each_value_once)
{
    const int *tables[4] = {kq_sys_randomtable0, kq_sys_randomtable1, kq_sys_randomtable2,
                            kq_sys_randomtable3};
    for (const int *t : tables) {
        // Each table is checked as a permutation of 0 to 255 by counting its values. The range
        // asserts come before the count because a value outside the range would index past seen.
        int seen[256] = {};
        for (int i = 0; i < 256; i++) {
            ASSERT_GE(t[i], 0);
            ASSERT_LT(t[i], 256);
            seen[t[i]]++;
        }
        for (int v = 0; v < 256; v++)
            EXPECT_EQ(seen[v], 1) << v;
    }
    EXPECT_NE(std::memcmp(kq_sys_randomtable0, kq_sys_randomtable1, sizeof kq_sys_randomtable0), 0);
}

TEST(kq_sys, same_seed_gives_the_same_frozen_sequence)
{
    // Values of the frozen tables; they must never change.
    const uint32_t expected[5] = {0x05f7c077u, 0x835649bau, 0x59678dd5u, 0x85b95682u, 0x12dd2917u};
    // The second run shows that setting the seed restarts the sequence completely, with no other
    // state carried over. Each number returned is also the new seed, so the sequence can be
    // resumed from its last value.
    for (int run = 0; run < 2; run++) {
        kq_sys_setrandomseed(12345);
        for (uint32_t e : expected) {
            int r = kq_sys_getrandom();
            EXPECT_EQ(static_cast<uint32_t>(r), e);
            EXPECT_EQ(kq_sys_getrandomseed(), r);
        }
    }
}

TEST(kq_sys, segment_random_stays_within_bounds)
{
    // With a fixed seed the 2000 draws are the same on every run, so the check that both ends
    // occur gives a stable answer.
    kq_sys_setrandomseed(1);
    bool low = false, high = false;
    for (int i = 0; i < 2000; i++) {
        // The bounds may come in either order and both are included: (10, 3) yields 3 to 10. Equal
        // bounds return that value, and negative ranges work the same way.
        int r = kq_sys_getsegmentrandom(10, 3);
        ASSERT_GE(r, 3);
        ASSERT_LE(r, 10);
        low |= r == 3;
        high |= r == 10;
        EXPECT_EQ(kq_sys_getsegmentrandom(5, 5), 5);
        // This span holds 2^32 values, one more than a 32-bit unsigned count can express, so a
        // plain high - low + 1 would overflow. Only completing the call matters here, so the
        // result is dropped.
        int w = kq_sys_getsegmentrandom(INT_MIN, INT_MAX);
        (void)w; // defined for the widest span too
        int n = kq_sys_getsegmentrandom(-4, -2);
        ASSERT_GE(n, -4);
        ASSERT_LE(n, -2);
    }
    EXPECT_TRUE(low && high);
}

// ---- checksums ----

TEST(kq_sys, crc_step_and_wide_steps)
{
    // From a checksum of 0 one step reduces to the table entry of the byte, which shows that the
    // step applies no inversion before or after.
    EXPECT_EQ(static_cast<uint32_t>(kq_sys_getcrc(0, 'a')), kq_sys_crctable[0x61]);
    EXPECT_EQ(kq_sys_getcrc(0, 0x161), kq_sys_getcrc(0, 0x61)); // only the low byte counts

    const char text[] = "Tolvenar";
    int crc = 0;
    int w[8] = {};
    int v[4] = {};
    int u[2] = {};
    for (const char *p = text; *p; p++) {
        crc = kq_sys_getcrc(crc, *p);
        // EXPECT_EQ takes its arguments by reference, so u[0] is compared after the call has
        // updated it.
        EXPECT_EQ(kq_sys_getcrc64(&u[0], &u[1], *p), u[0]);
        kq_sys_getcrc128(&v[0], &v[1], &v[2], &v[3], *p);
        kq_sys_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], *p);
        // The first word of the 64-bit form follows the plain 32-bit checksum after every byte,
        // not just at the end of the text.
        EXPECT_EQ(u[0], crc);
    }
    // One list serves all three widths: the 64-bit form must give its first two words, the 128-bit
    // form its first four and the 256-bit form all eight. Changing how a wider form computes its
    // leading words breaks that prefix rule.
    const uint32_t golden[8] = {0x296ab093u, 0x5dfb0e0bu, 0x9a9d8d11u, 0x278dc356u,
                                0x207e5cafu, 0x456bbb8cu, 0x1c91bbd8u, 0xce920b8bu};
    for (int k = 0; k < 2; k++)
        EXPECT_EQ(static_cast<uint32_t>(u[k]), golden[k]) << k;
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(static_cast<uint32_t>(v[k]), golden[k]) << k;
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(static_cast<uint32_t>(w[k]), golden[k]) << k;
    EXPECT_EQ(kq_sys_getcrc64(nullptr, &u[1], 1), 0);
}

TEST(kq_sys, buffer_forms_of_the_wide_checksums)
{
    const char text[] = "Tolvenar";
    const uint32_t golden[8] = {0x296ab093u, 0x5dfb0e0bu, 0x9a9d8d11u, 0x278dc356u,
                                0x207e5cafu, 0x456bbb8cu, 0x1c91bbd8u, 0xce920b8bu};
    // The words carry the running state between calls, so they start at zero and aren't cleared
    // between the pieces of 3 and 5 bytes. The result must equal the byte-by-byte sums over all 8.
    int w[8] = {};
    // Two halves continue like the whole buffer.
    kq_dsp_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], text, 3);
    int r = kq_dsp_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], text + 3, 5);
    EXPECT_EQ(r, w[0]);
    EXPECT_EQ(w[0], kq_dsp_getcrc(0, text, 8));
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(static_cast<uint32_t>(w[k]), golden[k]) << k;
    int v[4] = {};
    EXPECT_EQ(static_cast<uint32_t>(kq_dsp_getcrc128(&v[0], &v[1], &v[2], &v[3], text, 8)), golden[0]);
    EXPECT_EQ(static_cast<uint32_t>(v[3]), golden[3]);
    int u[2] = {};
    EXPECT_EQ(static_cast<uint32_t>(kq_dsp_getcrc64(&u[0], &u[1], text, 8)), golden[0]);
    EXPECT_EQ(static_cast<uint32_t>(u[1]), golden[1]);
    // An empty or null buffer returns 0, not the running checksum, although u[0] holds a nonzero
    // value here. Don't read the return value as the current sum for empty input.
    EXPECT_EQ(kq_dsp_getcrc64(&u[0], &u[1], text, 0), 0);
    EXPECT_EQ(kq_dsp_getcrc64(&u[0], &u[1], nullptr, 8), 0);
}

// ---- base16 and base64 ----

TEST(kq_sys, base16_vectors)
{
    const unsigned char bytes[3] = {0x00, 0xAB, 0x7F};
    // Three bytes need six digits. The array starts zeroed with one spare place, so the string
    // comparison holds whether or not the converter writes a terminator.
    char text[7] = {};
    kq_sys_convertbuffertobase16(bytes, 3, text);
    EXPECT_STREQ(text, "00AB7F");
    unsigned char back[3] = {};
    kq_sys_convertbufferfrombase16(text, back, 3);
    EXPECT_EQ(std::memcmp(back, bytes, 3), 0);
}

// One encoding example. The input length is taken with strlen, so the bytes of a case can't
// include a zero.
struct Base64Case {
    const char *bytes;
    const char *text;
};

// Short groups are filled with zero bits and written as 'A', not '='. "M" is 0x4D, or 01001101:
// its first six bits are 19, 'T', the last two with four zeros are 16, 'Q', and two empty digits
// make "TQAA". The text therefore doesn't tell how long the input was, and the decoder must be
// given the byte count.
TEST(kq_sys, base64_vectors_and_sizes)
{
    const Base64Case cases[] = {
        {"M", "TQAA"}, {"Ma", "TWEA"}, {"Man", "TWFu"}, {"Many", "TWFueQAA"}, {"\xff\xfe\xfd", "//79"},
    };
    for (const Base64Case &c : cases) {
        int n = static_cast<int>(std::strlen(c.bytes));
        ASSERT_EQ(kq_sys_getbase64size(n), static_cast<int>(std::strlen(c.text)));
        char text[16];
        // The '#' fill marks untouched places, so a write even one past the expected end shows up.
        std::memset(text, '#', sizeof text);
        kq_sys_convertbuffertobase64(c.bytes, n, text);
        EXPECT_EQ(std::string(text, std::strlen(c.text)), c.text);
        EXPECT_EQ(text[std::strlen(c.text)], '#'); // no terminator written
        char back[16];
        std::memset(back, '#', sizeof back);
        kq_sys_convertbufferfrombase64(c.text, back, n);
        EXPECT_EQ(std::string(back, n), c.bytes);
        EXPECT_EQ(back[n], '#'); // exactly n bytes
    }
    // The size is four characters for each started group of three bytes, so 3 bytes need 4 and 4
    // bytes need 8. A negative count gives 0.
    EXPECT_EQ(kq_sys_getbase64size(0), 0);
    EXPECT_EQ(kq_sys_getbase64size(1), 4);
    EXPECT_EQ(kq_sys_getbase64size(3), 4);
    EXPECT_EQ(kq_sys_getbase64size(4), 8);
    EXPECT_EQ(kq_sys_getbase64size(-7), 0);

    char back[2] = {};
    kq_sys_convertbufferfrombase64("TWE=", back, 2); // '=' counts as 0
    EXPECT_EQ(std::string(back, 2), "Ma");
    EXPECT_EQ(kq_sys_base64dectable['='], 0);
    EXPECT_EQ(kq_sys_base64dectable['/'], 63);
    EXPECT_EQ(kq_sys_base64enctable[62], '+');
}

// ---- typed access and external variables ----

TEST(kq_sys, typed_access_at_offsets)
{
    unsigned char m[24] = {};
    m[0] = 0xFF;
    m[1] = 0xFF;
    // The same two 0xFF bytes read as -1 signed and 65535 unsigned, so the signed getters must
    // extend the sign. Null memory reads as 0, and a setter given null returns null.
    EXPECT_EQ(kq_sys_getint16(m, 0), -1);
    EXPECT_EQ(kq_sys_getuint16(m, 0), 65535);
    EXPECT_EQ(kq_sys_getint8(m, 1), -1);
    EXPECT_EQ(kq_sys_getuint8(m, 1), 255);
    EXPECT_EQ(kq_sys_getint8(nullptr, 0), 0);
    EXPECT_EQ(kq_sys_getfloat64(nullptr, 0), 0.0f);
    EXPECT_EQ(kq_sys_setint32(nullptr, 0, 5), nullptr);

    EXPECT_EQ(kq_sys_setint32(m, 3, -2), m); // unaligned
    EXPECT_EQ(kq_sys_getint32(m, 3), -2);
    EXPECT_EQ(kq_sys_getuint32(m, 3), 0xFFFFFFFEu);
    kq_sys_setint64(m, 9, -3L);
    EXPECT_EQ(kq_sys_getint64(m, 9), -3L);
    EXPECT_EQ(kq_sys_getlong(m, 9), -3L);
    // The setter takes a float but stores an eight-byte double, here at bytes 1 to 8. The memcpy
    // reads it back without an unaligned access of its own.
    kq_sys_setfloat64(m, 1, 1.5f);
    double d;
    std::memcpy(&d, m + 1, sizeof d);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(kq_sys_getfloat64(m, 1), 1.5f);
    // The pointer covers bytes from 8 on and so overwrites the last byte of the double and most of
    // the integer at 9. The checks on those two have to come first.
    kq_sys_setvoid(m, 8, m);
    EXPECT_EQ(kq_sys_getvoid(m, 8), m);
    EXPECT_EQ(kq_sys_getaddress(m, 5), m + 5);
    // Only the low byte is stored: 0x180 becomes 0x80.
    kq_sys_setint8(m, 0, 0x180);
    EXPECT_EQ(m[0], 0x80);
}

// The slots run from 0 to 15. A write outside that range is ignored and a read there gives 0 or
// null.
TEST(kq_sys, external_variables)
{
    EXPECT_EQ(kq_sys_extgetvarint(16), 0);
    kq_sys_extsetvarint(16, 1);
    kq_sys_extsetvarint(-1, 1);
    EXPECT_EQ(kq_sys_extgetvarint(-1), 0);
    kq_sys_extsetvarfloat(2, 1.0f);
    // The float is kept as its bit pattern, not converted: 1.0f is 0x3F800000, which is 1065353216
    // as an int.
    EXPECT_EQ(kq_sys_extgetvarint(2), 1065353216);
    int target = 0;
    kq_sys_extsetvarvoid(0, &target);
    EXPECT_EQ(kq_sys_extgetvarvoid(0), &target); // a full pointer survives
    // The value needs more than 32 bits, so a slot narrowed to an int would lose its top part. It
    // also proves that slot 15 is in range.
    kq_sys_extsetvarlong(15, 0x123456789AL);
    EXPECT_EQ(kq_sys_extgetvarlong(15), 0x123456789AL);
    EXPECT_EQ(kq_sys_extgetvarvoid(16), nullptr);
    EXPECT_EQ(kq_sys_extgetvarlong(1000), 0);
}

// ---- fatal report ----

TEST(kq_sys, interrupt_at_debug_0_prints_four_lines_and_returns)
{
    kq_sys_install();
    kq_sys_setdebugmode(0); // level 0: the report prints and returns
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        kq_sys_interrupt("bad", "kq_file", 12);
    }
    const std::vector<std::string> expected = {"Interrupted process", "-------------------", "Message: bad",
                                               "File: kq_file, line 12"};
    EXPECT_EQ(capture.console, expected);
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(capture.exits, 0);
    // Debug mode 0 would carry over into the next tests, so the install sets it back to 1.
    kq_sys_install();
}

TEST(kq_sys, interrupt_in_console_mode_with_debug_ends_the_program)
{
    // The install leaves debug mode at 1, which makes the report one joined message followed by an
    // exit with status 1. The hooks record the exit and don't perform it, so control comes back
    // here for the checks.
    kq_sys_install();
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        kq_sys_interrupt("lost", "kq_x.cpp", -3);
    }
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0], "Interrupted process: Message: lost File: kq_x.cpp, line -3");
    EXPECT_EQ(capture.exits, 1);
    EXPECT_EQ(capture.exitstatus, 1);
    EXPECT_EQ(capture.directconsols, 0);
}

// ---- progress, temporary names, timer ----

int answer_progress(const char *message)
{
    // An answer of 42 proves that the callback received the message unchanged, since any other
    // text gives -1.
    return std::strcmp(message, "Installing base...") == 0 ? 42 : -1;
}

TEST(kq_sys, progress_reports)
{
    kq_sys_install();
    EXPECT_EQ(kq_sys_launchprogressbar("Installing base..."), 0);
    kq_sys_setprogressbar(nullptr, 0, answer_progress);
    EXPECT_EQ(kq_sys_launchprogressbar("Installing base..."), 42);
    kq_sys_setprogressbarsequence(3);
    EXPECT_EQ(kq_sys_getprogressbarsequence(), 3);
    // The install must drop the callback as well as the sequence number: the next launch answers 0
    // again.
    kq_sys_install();
    EXPECT_EQ(kq_sys_launchprogressbar("Installing base..."), 0);
    EXPECT_EQ(kq_sys_getprogressbarsequence(), 0);
}

// The script module lends the label run when the program loads; without it
// no label runs and the callback alone answers.
TEST(kq_sys, progress_label_runs_through_the_lent_runner_only)
{
    struct kq_tprogressrun {
        kq_tzov *cls;
        int label;
        std::string message;
        int runs;
    };
    // The runner is passed as a plain function pointer, so its lambda can't capture anything and
    // needs a static object to record into. It is reset on entry because statics keep their
    // values.
    static kq_tprogressrun seen;
    seen = {};
    kq_sys_install();
    // The setter returns the runner that was lent before. It is kept so that the end of the test
    // can put it back.
    const kq_tsysprogressrun script = kq_sys_setprogressrun([](kq_tzov *c, int label, const char *message) {
        // The braces are evaluated before the assignment, so runs + 1 uses the old count.
        seen = {c, label, message, seen.runs + 1};
        return 7;
    });
    // Never dereferenced: the runner stands in for the script module.
    auto *cls = reinterpret_cast<kq_tzov *>(&seen);
    // With no callback the launch returns the runner's own answer, 7. When both are set, both run
    // and the callback's answer wins.
    kq_sys_setprogressbar(cls, 4, nullptr);
    EXPECT_EQ(kq_sys_launchprogressbar("Loading..."), 7);
    EXPECT_EQ(seen.cls, cls);
    EXPECT_EQ(seen.label, 4);
    EXPECT_EQ(seen.message, "Loading...");
    kq_sys_setprogressbar(cls, 4, answer_progress);
    EXPECT_EQ(kq_sys_launchprogressbar("Installing base..."), 42) << "the callback gives the answer";
    EXPECT_EQ(seen.runs, 2) << "the label still runs";
    // With the runner withdrawn, the label stays set but is skipped. The launch then gives the
    // callback's answer, or 0 when there is no callback, and the run count stays at 2.
    kq_sys_setprogressrun(nullptr);
    EXPECT_EQ(kq_sys_launchprogressbar("Installing base..."), 42);
    kq_sys_setprogressbar(cls, 4, nullptr);
    EXPECT_EQ(kq_sys_launchprogressbar("Loading..."), 0);
    EXPECT_EQ(seen.runs, 2) << "no label runs without the script module";
    // The null return confirms that no runner was lent at this point, while the call itself
    // restores the saved one.
    EXPECT_EQ(kq_sys_setprogressrun(script), nullptr);
    kq_sys_install();
}

// The toolkit lends its direct console when the program loads; unlent, the
// driver's test hook answers, and with no hook either no button.
TEST(kq_sys, direct_console_wait_goes_to_the_lent_wait_else_the_driver_hook)
{
    // Lending null removes the current wait and returns it, which both checks the default and
    // saves it for the end of the test.
    const kq_tsysdirectconsol toolkit = kq_sys_setdirectconsol(nullptr);
    EXPECT_EQ(toolkit, &kq_winbox_directconsol) << "lent when the program loads";
    kq_ttestcapture capture;
    capture.directconsolbutton = 2;
    {
        kq_testhooks hooks(capture);
        EXPECT_EQ(kq_sys_directconsol(), 2);
        EXPECT_EQ(capture.directconsols, 1);
        kq_sys_setdirectconsol([] { return 3; });
        EXPECT_EQ(kq_sys_directconsol(), 3);
        EXPECT_EQ(capture.directconsols, 1) << "a lent wait answers alone";
        kq_sys_setdirectconsol(nullptr);
    }
    // An all-null hook table leaves nothing to answer the wait, so the result is 0, meaning no
    // button. The table is taken out again before the toolkit's wait goes back.
    kq_tdriverhooks none{};
    kq_driver_sethooks(&none);
    EXPECT_EQ(kq_sys_directconsol(), 0);
    kq_driver_sethooks(nullptr);
    EXPECT_EQ(kq_sys_setdirectconsol(toolkit), nullptr);
}

TEST(kq_sys, temporary_names_share_one_counter)
{
    // Both kinds of name draw from the same counter, so they can't repeat a number: f0.tmp, then
    // n1, then f2.tmp. The literal numbers need the counter to stand at 0 on entry. A null target
    // is ignored.
    char a[512], b[512], c[512];
    kq_sys_getfiletmp(a);
    kq_sys_getnametmp(b);
    kq_sys_getfiletmp(c);
    EXPECT_STREQ(a, "f0.tmp");
    EXPECT_STREQ(b, "n1");
    EXPECT_STREQ(c, "f2.tmp");
    kq_sys_getfiletmp(nullptr);
}

TEST(kq_sys, forced_timer)
{
    kq_sys_forcetimer(20);
    EXPECT_EQ(kq_sys_gettimer(), 20);
    // The forced time outlives the test, so 20 is replaced before leaving.
    kq_sys_forcetimer(0);
}

// ---- binary to source ----

std::string tmpfile(const char *name)
{
    return std::string(std::getenv("TMPDIR")) + name;
}

// Reads in binary mode so that line ends compare byte for byte. A file that can't be opened gives
// an empty string.
std::string slurp(const std::string &name)
{
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Builds the expected list for bytes from up to but not including to of the test pattern. The
// index is the position in the whole file, so hexbytes(32, 33) is byte 32: 32 * 37 is 1184, whose
// low byte is 0xa0. Only the first item lacks a leading comma, which lets callers join lines
// themselves.
std::string hexbytes(int from, int to)
{
    std::string s;
    char b[8];
    for (int i = from; i < to; i++) {
        std::snprintf(b, sizeof b, i == from ? "0x%02x" : ",0x%02x", (i * 37) & 255);
        s += b;
    }
    return s;
}

// 33 bytes is one more than a zov line holds, so that output breaks after 32 and starts a second
// databyte line. The C output takes 64 a line and keeps all 33 together.
TEST(kq_sys, converting_33_bytes)
{
    std::string source = tmpfile("bin33.dat");
    {
        // The inner block closes the file, which flushes the bytes to disk before the converters
        // open it. As 37 is odd, the pattern has no repeat within 256 bytes, so a lost or shifted
        // byte shows.
        std::ofstream f(source, std::ios::binary);
        for (int i = 0; i < 33; i++)
            f.put(static_cast<char>((i * 37) & 255));
    }
    std::string zov = tmpfile("out.zov");
    std::string c = tmpfile("out.c");
    std::ofstream(zov) << "old content that must go away, longer than the new text ............"
                          "..................................................................."
                          "...................................................................";
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        kq_sys_convertbintozov(source.c_str(), zov.c_str(), "kq_data");
        kq_sys_convertbintoc(source.c_str(), c.c_str(), "kq_data");
    }
    EXPECT_EQ(slurp(zov), "labeldatabyte kq_data\ndatabyte " + hexbytes(0, 32) + "\ndatabyte " +
                              hexbytes(32, 33) + "\n");
    EXPECT_EQ(slurp(c), "kq_uint8 kq_data[]=\n{\n  " + hexbytes(0, 33) + "\n};\n");
    ASSERT_FALSE(capture.console.empty());
    EXPECT_EQ(capture.console[0], "Converting:\"" + source + "\" to \"" + zov + "\" named \"kq_data\"...");
}

TEST(kq_sys, converting_full_c_lines_and_missing_sources)
{
    std::string source = tmpfile("bin128.dat");
    {
        std::ofstream f(source, std::ios::binary);
        // 128 bytes fill exactly two C lines of 64. This is the edge where a trailing comma or an
        // empty third line could appear: the comma belongs after the first line only.
        for (int i = 0; i < 128; i++)
            f.put(static_cast<char>((i * 37) & 255));
    }
    std::string c = tmpfile("full.c");
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    kq_sys_convertbintoc(source.c_str(), c.c_str(), "t");
    EXPECT_EQ(slurp(c), "kq_uint8 t[]=\n{\n  " + hexbytes(0, 64) + ",\n  " + hexbytes(64, 128) + "\n};\n");

    std::string missing = tmpfile("none.dat");
    // A missing source still rewrites the target, leaving an array with no items in place of the
    // earlier data. The zov form likewise keeps just its label line.
    kq_sys_convertbintoc(missing.c_str(), c.c_str(), "t");
    EXPECT_EQ(slurp(c), "kq_uint8 t[]=\n{\n};\n");
    std::string zov = tmpfile("none.zov");
    kq_sys_convertbintozov(missing.c_str(), zov.c_str(), "t");
    EXPECT_EQ(slurp(zov), "labeldatabyte t\n");
    kq_sys_convertbintozov(nullptr, nullptr, nullptr);
}

// ---- bit stream, fixed point, half floats ----

int fbits(float f)
{
    // Floats are compared by their bits because a NaN is unequal to itself and -0 equals 0. The
    // half conversion also takes its input in this form, as an int holding the bits of a float.
    return std::bit_cast<int>(f);
}

// One row of the number table: a label printed on failure, the call to run, and its result as an
// int. Float results go through fbits to fit.
struct NumberCase {
    const char *what;
    std::function<int()> run;
    int expected;
};

// Writes with one call, stops, and gives the first byte and the count.
int writeone(int n, int value, bool invert)
{
    // For 3 bits of 5 the stream holds 101 at the top of the byte, 0xA0, and one byte is used,
    // giving 0xA001. The inverted write of 6 sends 110 as 011, giving 0x60.
    unsigned char buffer[8] = {};
    kq_sys_bitstreamstart(buffer);
    invert ? kq_sys_bitstreamwriteinvert(n, value) : kq_sys_bitstreamwrite(n, value);
    int used = kq_sys_bitstreamstop();
    return buffer[0] << 8 | used;
}

// Plain reads start at the high end: the first four bits of 0xB4 are 1011, or 11. The inverted
// read counts from the low end and makes the first bit taken the highest, so the bits 0, 0, 1, 0
// give 2. Counts outside 1 to 32 read as 0.
int readone(unsigned char byte, int n, bool invert)
{
    unsigned char buffer[2] = {byte, 0};
    kq_sys_bitstreamstart(buffer);
    return invert ? kq_sys_bitstreamreadinvert(n) : kq_sys_bitstreamread(n);
}

const NumberCase kNumberCases[] = {
    {"write 3 bits of 5", [] { return writeone(3, 5, false); }, 0xA001},
    {"writeinvert 3 bits of 6", [] { return writeone(3, 6, true); }, 0x6001},
    {"write 0 bits", [] { return writeone(0, 5, false); }, 0x0000},
    {"write 33 bits", [] { return writeone(33, -1, false); }, 0x0000},
    {"write 8 bits", [] { return writeone(8, 0x1C3, false); }, 0xC301},
    {"read 4 of 0xB4", [] { return readone(0xB4, 4, false); }, 11},
    {"readinvert 4 of 0xB4", [] { return readone(0xB4, 4, true); }, 2},
    {"read 0 bits", [] { return readone(0xB4, 0, false); }, 0},
    {"read -1 bits", [] { return readone(0xB4, -1, false); }, 0},
    {"read 33 bits", [] { return readone(0xB4, 33, false); }, 0},
    {"floattofixed16 1.5", [] { return kq_sys_floattofixed16(1.5f); }, 1536},
    {"floattofixed16 -1", [] { return kq_sys_floattofixed16(-1.0f); }, -1024},
    {"fixed16toint -1", [] { return kq_sys_fixed16toint(-1); }, -1},
    {"fixed16mul 1*1", [] { return kq_sys_fixed16mul(1024, 1024); }, 1024},
    {"fixed16add 32767+1", [] { return kq_sys_fixed16add(32767, 1); }, 32768},
    {"fixed16add -1+-70000", [] { return kq_sys_fixed16add(-1, -70000); }, static_cast<int>(0xFFFFEE8Fu)},
    {"fixed16add 65535+2", [] { return kq_sys_fixed16add(65535, 2); }, 1},
    {"fixed16sub 0-1", [] { return kq_sys_fixed16sub(0, 1); }, -1},
    {"inttofixed16 40", [] { return kq_sys_inttofixed16(40); }, 40960},
    {"inttofixed16 -2", [] { return kq_sys_inttofixed16(-2); }, -2048},
    {"fixed16div 1.5/0.5", [] { return kq_sys_fixed16div(1536, 512); }, 3072},
    {"fixed16div by 0", [] { return kq_sys_fixed16div(1536, 0); }, 0},
    {"fixed16div INT_MIN/-1", [] { return kq_sys_fixed16div(INT_MIN, -1); }, 0},
    {"fixed16tofixed32", [] { return kq_sys_fixed16tofixed32(-1024); }, -4096},
    {"fixed32tofixed16", [] { return kq_sys_fixed32tofixed16(-4096); }, -1024},
    {"floattofixed32 -2.5", [] { return kq_sys_floattofixed32(-2.5f); }, -10240},
    {"floattofixed32 NaN", [] { return kq_sys_floattofixed32(std::bit_cast<float>(0x7FC00000)); }, INT_MIN},
    {"inttofixed32 3", [] { return kq_sys_inttofixed32(3); }, 12288},
    {"fixed32toint -1", [] { return kq_sys_fixed32toint(-1); }, -1},
    {"fixed32add", [] { return kq_sys_fixed32add(INT_MAX, 1); }, INT_MIN},
    {"fixed32sub", [] { return kq_sys_fixed32sub(4096, 8192); }, -4096},
    {"fixed32mul 2*3", [] { return kq_sys_fixed32mul(8192, 12288); }, 24576},
    {"fixed32div 1/2", [] { return kq_sys_fixed32div(4096, 8192); }, 0},
    {"fixed32div 1.5/0.5", [] { return kq_sys_fixed32div(6144, 2048); }, 12288},
    {"fixed32div by 0", [] { return kq_sys_fixed32div(6144, 0); }, 0},
    {"fixed32div INT_MIN/-1", [] { return kq_sys_fixed32div(INT_MIN, -1); }, 0},
    {"fixed16tofloat", [] { return fbits(kq_sys_fixed16tofloat(-512)); }, fbits(-0.5f)},
    {"fixed32tofloat", [] { return fbits(kq_sys_fixed32tofloat(6144)); }, fbits(1.5f)},
    {"half 1.0", [] { return kq_sys_floattofloat16(fbits(1.0f)); }, 0x3C00},
    {"half 65520", [] { return kq_sys_floattofloat16(fbits(65520.0f)); }, 0x7BFF},
    {"half 1e6", [] { return kq_sys_floattofloat16(fbits(1e6f)); }, 0x7C00},
    {"half -1e6", [] { return kq_sys_floattofloat16(fbits(-1e6f)); }, 0xFC00},
    {"half -1e-30", [] { return kq_sys_floattofloat16(fbits(-1e-30f)); }, 0},
    {"half -inf", [] { return kq_sys_floattofloat16(static_cast<int>(0xFF800000u)); }, 0xFC00},
    {"half NaN keeps top mantissa", [] { return kq_sys_floattofloat16(0x7FC00000); }, 0x7E00},
    {"half NaN low mantissa", [] { return kq_sys_floattofloat16(0x7F800001); }, 0x7C01},
    {"half 2^-15 subnormal", [] { return kq_sys_floattofloat16(fbits(1.0f / 32768.0f)); }, 0x0200},
    {"half 2^-24", [] { return kq_sys_floattofloat16(fbits(1.0f / 16777216.0f)); }, 0x0001},
    {"half -2.5", [] { return kq_sys_floattofloat16(fbits(-2.5f)); }, 0xC100},
    {"float of half 1", [] { return fbits(kq_sys_float16tofloat(0x0001)); }, fbits(1.0f / 16777216.0f)},
    {"float of half -inf", [] { return fbits(kq_sys_float16tofloat(0xFC00)); }, static_cast<int>(0xFF800000u)},
    {"float of half -0", [] { return fbits(kq_sys_float16tofloat(0x8000)); }, static_cast<int>(0x80000000u)},
    {"float of half 0x3C00", [] { return fbits(kq_sys_float16tofloat(0x3C00)); }, fbits(1.0f)},
    {"float of half 0x7BFF", [] { return fbits(kq_sys_float16tofloat(0x7BFF)); }, fbits(65504.0f)},
    {"float of half NaN", [] { return fbits(kq_sys_float16tofloat(0x7E00)); }, 0x7FC00000},
    {"float of half 0x0200", [] { return fbits(kq_sys_float16tofloat(0x0200)); }, fbits(1.0f / 32768.0f)},
};

TEST(kq_sys, number_vectors)
{
    // The half cases fix truncation, not rounding: 65520 lies midway between 65504 and 65536 and
    // becomes 0x7BFF, the largest finite half. Larger magnitudes become infinity, and -1e-30
    // becomes plain 0 without its sign. A NaN whose top mantissa bits are all zero gets its lowest
    // bit set, 0x7C01, since 0x7C00 would read as infinity.
    for (const NumberCase &c : kNumberCases)
        EXPECT_EQ(c.run(), c.expected) << c.what;
}

TEST(kq_sys, reading_to_a_boundary_never_touches_the_next_byte)
{
    // A one-byte heap block: the sanitizer catches any read past it.
    unsigned char *one = static_cast<unsigned char *>(std::malloc(1));
    one[0] = 0x5A;
    kq_sys_bitstreamstart(one);
    // The read ends exactly on the byte boundary, so the reader must not load the following byte
    // in advance.
    EXPECT_EQ(kq_sys_bitstreamread(8), 0x5A);
    EXPECT_EQ(kq_sys_bitstreamstop(), 1);
    kq_sys_bitstreamstart(one);
    // The first three bits of 01011010 are 010, or 2. The inverted read then takes bits 3 to 7
    // counted from the low end, 1, 1, 0, 1, 0, which is 0x1A, and again ends on the boundary.
    EXPECT_EQ(kq_sys_bitstreamread(3), 2);
    EXPECT_EQ(kq_sys_bitstreamreadinvert(5), 0x1A); // bits 3 to 7 of 0x5A
    EXPECT_EQ(kq_sys_bitstreamstop(), 1);
    std::free(one);
}

TEST(kq_sys, bit_stream_round_trip_across_bytes)
{
    unsigned char buffer[16] = {};
    kq_sys_bitstreamstart(buffer);
    // The widths 5, 12, 32 and 7 make the later values start inside a byte and cross into the next
    // ones. They add up to 56 bits, so the last write ends a byte exactly.
    kq_sys_bitstreamwrite(5, 0x13);
    kq_sys_bitstreamwrite(12, 0xABC);
    kq_sys_bitstreamwrite(32, static_cast<int>(0xDEADBEEFu));
    kq_sys_bitstreamwriteinvert(7, 0x45);
    int used = kq_sys_bitstreamstop();
    EXPECT_EQ(used, 7); // 56 bits
    // Starting again on the same buffer puts the position back at its first bit, so the values
    // come out in the order they were written.
    kq_sys_bitstreamstart(buffer);
    EXPECT_EQ(kq_sys_bitstreamread(5), 0x13);
    EXPECT_EQ(kq_sys_bitstreamread(12), 0xABC);
    EXPECT_EQ(static_cast<uint32_t>(kq_sys_bitstreamread(32)), 0xDEADBEEFu);
    // Inverted writing reverses the bit order of the value.
    EXPECT_EQ(kq_sys_bitstreamread(7), 0x51);
    EXPECT_EQ(kq_sys_bitstreamstop(), 7);
    EXPECT_EQ(kq_sys_bitstreamread(4), 0); // stopped: no buffer
}

} // namespace
