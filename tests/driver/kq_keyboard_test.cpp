/*
 * Checks the keyboard state from the host's key table up to typed characters. A logical key goes
 * through the translation to a host key code, whose cell in the table holds the pressed value; the
 * driver writes that table and key reads look through both steps. Typed keys take a separate path,
 * through ptr_tdriver.typedkey and a single pushed-back key. The tests share the globals
 * ptr_tkeyboard, ptr_tdriver and ptr_tmouseglobal, which the fixture sets up again for each of its
 * tests.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"

namespace {

constexpr int idle = 300;

// Every logical key k reads host key code k + 1, as a filled translation would.
class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This must come before the translation loop, since the translation lives in the same
        // structure and would be wiped.
        std::memset(&ptr_tkeyboard, 0, sizeof ptr_tkeyboard);
        ptr_tdriver.typedkey = 0;
        ptr_tdriver.gameinput = 0;
        for (int k = 0; k < kq_keyboard_virtualkeynumber; k++)
            kq_keyboard_settranslation(k, k + 1);
        ptr_tmouseglobal.idletime = idle;
    }
    void TearDown() override
    {
        std::memset(&ptr_tkeyboard, 0, sizeof ptr_tkeyboard);
        ptr_tdriver.typedkey = 0;
        ptr_tdriver.gameinput = 0;
    }
};

} // namespace

TEST(kq_keyboard, codes_of_the_script_vocabulary)
{
    // Two separate numberings meet here. Logical keys run from 0 to 81, with 82 as their count,
    // while typed keys use the character codes for the printable range, such as 65 for A and 97
    // for a.
    struct { int code, want; } cases[] = {
        {kq_keyboard_virtualkeyesc, 0},   {kq_keyboard_virtualkeyarrowup, 8},
        {kq_keyboard_virtualkeyf1, 24},   {kq_keyboard_virtualkey0, 36},
        {kq_keyboard_virtualkeypad0, 46}, {kq_keyboard_virtualkeyq, 56},
        {kq_keyboard_virtualkeya, 66},    {kq_keyboard_virtualkeyz, 75},
        {kq_keyboard_virtualkeym, 81},    {kq_keyboard_virtualkeynumber, 82},
        {kq_keyboard_keyinsert, 1},       {kq_keyboard_keydelete, 4},
        {kq_keyboard_keyarrowright, 20},  {kq_keyboard_keypagedown, 23},
        {kq_keyboard_keyfinaldel, 127},   {kq_keyboard_keyf1, 128},
        {kq_keyboard_keyf12, 139},        {kq_keyboard_keyexclamationmark, 33},
        {kq_keyboard_keyslash, 47},       {kq_keyboard_key0, 48},
        {kq_keyboard_keysemicolon, 59},   {kq_keyboard_keyatsign, 64},
        {kq_keyboard_keyuppera, 65},      {kq_keyboard_keyupperz, 90},
        {kq_keyboard_keygraveaccent, 96}, {kq_keyboard_keya, 97},
        {kq_keyboard_keyz, 122},          {kq_keyboard_keytilde, 126},
    };
    for (auto c : cases)
        EXPECT_EQ(c.code, c.want);
}

TEST_F(KeyboardTest, getkey_tests_the_key_unsigned_and_only_a_press_resets_idle)
{
    // The M key is logical key 81 and so reads host code 82.
    kq_keyboard_settablevalue(kq_keyboard_virtualkeym + 1, 255);
    kq_keyboard_settablevalue(0, 255); // what an unchecked index would reach
    // An index of -1 taken as unsigned becomes a huge number, so a single upper bound check
    // refuses it together with 82 and the largest int.
    struct { int key, want, idleafter; } cases[] = {
        {kq_keyboard_virtualkeynumber, 0, idle},
        {-1, 0, idle},
        {0x7fffffff, 0, idle},
        {kq_keyboard_virtualkeyq, 0, idle},
        {kq_keyboard_virtualkeym, 255, 0},
    };
    for (auto c : cases) {
        ptr_tmouseglobal.idletime = idle;
        EXPECT_EQ(kq_keyboard_getkey(c.key), c.want) << c.key;
        EXPECT_EQ(ptr_tmouseglobal.idletime, c.idleafter) << c.key;
    }
}

TEST_F(KeyboardTest, held_key_reads_until_key_up_and_setkey_until_the_next_down)
{
    constexpr int k = kq_keyboard_virtualkeyspace;
    const int host = kq_keyboard_gettranslation(k);
    enum { none, down, up, clear };
    // Frames with no event show that a value stays until something writes it. After the clear the
    // key reads 0 though the host sent no key up, because setkey writes the same table cell that
    // the host's next key down fills again.
    struct { int event, want; } frames[] = {
        {down, 255}, {none, 255}, {none, 255}, {up, 0},    {none, 0},
        {down, 255}, {clear, 0},  {none, 0},   {down, 255}, {none, 255},
    };
    int n = 0;
    for (auto f : frames) {
        if (f.event == down)
            kq_keyboard_settablevalue(host, 255);
        else if (f.event == up)
            kq_keyboard_settablevalue(host, 0);
        else if (f.event == clear)
            kq_keyboard_setkey(k, 0);
        EXPECT_EQ(kq_keyboard_getkey(k), f.want) << "frame " << n++;
    }
}

TEST_F(KeyboardTest, typed_keys_pushed_back_and_from_the_driver)
{
    // driver: the key the pump recorded; out: pushed back first (0: none).
    struct { int driver, out, want, last, idleafter; } steps[] = {
        {0, 65, 65, 65, 0},   // the pushed-back key comes back once
        {0, 0, 0, 0, idle},   // then nothing, and the last key is 0
        {66, 65, 66, 66, 0},  // a driver key wins; 65 is lost
        {0, 0, 0, 0, idle},
        {0, 0, 0, 0, idle},
    };
    int n = 0;
    for (auto s : steps) {
        // The driver's key is put in place before the push-back, so step three has both waiting:
        // 66 is returned, and the following step shows that 65 did not survive it.
        ptr_tdriver.typedkey = s.driver;
        if (s.out != 0)
            kq_keyboard_outkey(s.out);
        ptr_tmouseglobal.idletime = idle;
        EXPECT_EQ(kq_keyboard_inkey(), s.want) << "step " << n;
        EXPECT_EQ(kq_keyboard_getlastkey(), s.last) << "step " << n;
        EXPECT_EQ(ptr_tmouseglobal.idletime, s.idleafter) << "step " << n;
        EXPECT_EQ(ptr_tdriver.typedkey, 0) << "step " << n;
        n++;
    }
    kq_keyboard_setlastkey(9);
    EXPECT_EQ(kq_keyboard_getlastkey(), 9);
}

TEST_F(KeyboardTest, install_and_uninstall_reach_the_driver_only_on_a_change)
{
    // The 255 in cell 40 is a marker: it disappears if installing reaches the driver, which clears
    // the table, and remains if the call stops early.
    kq_keyboard_settablevalue(40, 255);
    kq_keyboard_install();
    EXPECT_EQ(kq_keyboard_isinstalled(), 1);
    EXPECT_EQ(ptr_tdriver.gameinput, 1);
    EXPECT_EQ(kq_keyboard_gettablevalue(40), 0); // the driver cleared the table

    kq_keyboard_settablevalue(40, 255);
    kq_keyboard_install();
    EXPECT_EQ(kq_keyboard_gettablevalue(40), 255); // no second driver call

    // The typed key serves as the marker for uninstalling, as the driver drops it when the mode is
    // switched off.
    ptr_tdriver.typedkey = 13;
    kq_keyboard_uninstall();
    EXPECT_EQ(kq_keyboard_isinstalled(), 0);
    EXPECT_EQ(ptr_tdriver.gameinput, 0);
    EXPECT_EQ(ptr_tdriver.typedkey, 0);

    ptr_tdriver.typedkey = 13;
    kq_keyboard_uninstall();
    EXPECT_EQ(ptr_tdriver.typedkey, 13); // the mode was off: no driver call
    // The first read takes the key out, so the second finds nothing.
    EXPECT_EQ(kq_driver_inkey(), 13);
    EXPECT_EQ(kq_driver_inkey(), 0);
}

TEST_F(KeyboardTest, out_of_range_indexes_read_zero_and_write_nothing)
{
    std::memset(ptr_tkeyboard.table, 0x5a, sizeof ptr_tkeyboard.table);
    // The copy is taken after the fill and covers the translation too, so the comparison below
    // catches a stray write anywhere in the structure.
    kq_tkeyboard before = ptr_tkeyboard;
    kq_keyboard_settranslation(kq_keyboard_virtualkeynumber, 5);
    kq_keyboard_settranslation(-1, 5);
    kq_keyboard_settablevalue(kq_keyboard_tablesize, 7);
    kq_keyboard_settablevalue(-1, 7);
    kq_keyboard_setkey(kq_keyboard_virtualkeynumber, 7);
    kq_keyboard_setkey(-1, 7);
    EXPECT_EQ(std::memcmp(&before, &ptr_tkeyboard, sizeof before), 0);

    // Index 255 is still inside the table and returns the fill byte, which shows that the bound
    // refuses no valid cell.
    struct { int (*get)(int); int index, want; } reads[] = {
        {kq_keyboard_gettablevalue, kq_keyboard_tablesize, 0},
        {kq_keyboard_gettablevalue, -1, 0},
        {kq_keyboard_gettablevalue, 255, 0x5a},
        {kq_keyboard_gettranslation, kq_keyboard_virtualkeynumber, 0},
        {kq_keyboard_gettranslation, -1, 0},
        {kq_keyboard_gettranslation, kq_keyboard_virtualkeym, kq_keyboard_virtualkeym + 1},
    };
    for (auto r : reads)
        EXPECT_EQ(r.get(r.index), r.want) << r.index;
}

TEST_F(KeyboardTest, values_are_stored_as_their_low_byte_and_cleared_whole)
{
    // Values keep only eight bits: 0x1ff and -1 both become 0xff, and the translation 0x103
    // becomes 3. Escape then points at host cell 3, so its key read returns the 0xff stored in the
    // first step.
    kq_keyboard_settablevalue(3, 0x1ff);
    kq_keyboard_setkey(kq_keyboard_virtualkeytab, -1); // host code 4
    kq_keyboard_settranslation(kq_keyboard_virtualkeyesc, 0x103);
    EXPECT_EQ(kq_keyboard_gettablevalue(3), 0xff);
    EXPECT_EQ(kq_keyboard_gettablevalue(4), 0xff);
    EXPECT_EQ(kq_keyboard_gettranslation(kq_keyboard_virtualkeyesc), 3);
    EXPECT_EQ(kq_keyboard_getkey(kq_keyboard_virtualkeyesc), 0xff);
    // The returned pointer is the live table itself, so a caller sees later key changes through
    // it.
    EXPECT_EQ(kq_keyboard_gettable(), ptr_tkeyboard.table);
    kq_keyboard_cleartable();
    uint8_t zero[kq_keyboard_tablesize] = {};
    EXPECT_EQ(std::memcmp(kq_keyboard_gettable(), zero, sizeof zero), 0);
}
