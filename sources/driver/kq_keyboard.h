#ifndef KQ_KEYBOARD_H
#define KQ_KEYBOARD_H

// The polled keyboard: a state byte per host key code, written by the
// driver's input pump, and a translation from the engine's logical keys to
// those entries; beside them a channel of typed keys with one pushed-back
// key. Nothing here waits: every reader polls once a frame.

#include <cstdint>

constexpr int kq_keyboard_tablesize = 256;

// Logical key codes, the index of the translation table.
enum : int {
    kq_keyboard_virtualkeyesc = 0,
    kq_keyboard_virtualkeyenter,
    kq_keyboard_virtualkeypadenter,
    kq_keyboard_virtualkeytab,
    kq_keyboard_virtualkeyspace,
    kq_keyboard_virtualkeybackspace,
    kq_keyboard_virtualkeyinsert,
    kq_keyboard_virtualkeydelete,
    kq_keyboard_virtualkeyarrowup,
    kq_keyboard_virtualkeyarrowright,
    kq_keyboard_virtualkeyarrowdown,
    kq_keyboard_virtualkeyarrowleft,
    kq_keyboard_virtualkeypageup,
    kq_keyboard_virtualkeypagedown,
    kq_keyboard_virtualkeyhome,
    kq_keyboard_virtualkeyend,
    kq_keyboard_virtualkeyleftshift,
    kq_keyboard_virtualkeyrightshift,
    kq_keyboard_virtualkeyleftalt,
    kq_keyboard_virtualkeyrightalt,
    kq_keyboard_virtualkeyleftctrl,
    kq_keyboard_virtualkeyrightctrl,
    kq_keyboard_virtualkeyleftamiga,  // the Command keys
    kq_keyboard_virtualkeyrightamiga,
    kq_keyboard_virtualkeyf1,         // f1 to f12: 24 to 35
    kq_keyboard_virtualkey0 = kq_keyboard_virtualkeyf1 + 12, // digit row: 36 to 45
    kq_keyboard_virtualkeypad0 = kq_keyboard_virtualkey0 + 10, // 46 to 55
    kq_keyboard_virtualkeyq = kq_keyboard_virtualkeypad0 + 10,
    kq_keyboard_virtualkeyw,
    kq_keyboard_virtualkeye,
    kq_keyboard_virtualkeyr,
    kq_keyboard_virtualkeyt,
    kq_keyboard_virtualkeyy,
    kq_keyboard_virtualkeyu,
    kq_keyboard_virtualkeyi,
    kq_keyboard_virtualkeyo,
    kq_keyboard_virtualkeyp,
    kq_keyboard_virtualkeya,
    kq_keyboard_virtualkeys,
    kq_keyboard_virtualkeyd,
    kq_keyboard_virtualkeyf,
    kq_keyboard_virtualkeyg,
    kq_keyboard_virtualkeyh,
    kq_keyboard_virtualkeyj,
    kq_keyboard_virtualkeyk,
    kq_keyboard_virtualkeyl,
    kq_keyboard_virtualkeyz,
    kq_keyboard_virtualkeyx,
    kq_keyboard_virtualkeyc,
    kq_keyboard_virtualkeyv,
    kq_keyboard_virtualkeyb,
    kq_keyboard_virtualkeyn,
    kq_keyboard_virtualkeym,
    kq_keyboard_virtualkeynumber
};
static_assert(kq_keyboard_virtualkeym == 81 && kq_keyboard_virtualkeynumber == 82);

// Typed-key codes of keys without a character; the printable characters
// 33 to 126 are their own codes.
enum : int {
    kq_keyboard_keyinsert = 1,
    kq_keyboard_keyhome = 2,
    kq_keyboard_keyend = 3,
    kq_keyboard_keydelete = 4, // forward delete
    kq_keyboard_keybackspace = 8,
    kq_keyboard_keytab = 9,
    kq_keyboard_keyenter = 13,
    kq_keyboard_keyarrowup = 17,
    kq_keyboard_keyarrowdown = 18,
    kq_keyboard_keyarrowleft = 19,
    kq_keyboard_keyarrowright = 20,
    kq_keyboard_keypageup = 22,
    kq_keyboard_keypagedown = 23,
    kq_keyboard_keyesc = 27,
    kq_keyboard_keyspace = 32,
    kq_keyboard_keyfinaldel = 127,
    kq_keyboard_keyf1 = 128, // f1 to f12: 128 to 139
    kq_keyboard_keyf12 = 139
};

// Bit 0 of the flags: game-input mode is on.
constexpr uint32_t kq_keyboard_flaginstalled = 1;

struct kq_tkeyboard {
    uint32_t flags;
    int32_t pushedkey; // 0 = none
    int32_t lastkey;
    uint8_t table[kq_keyboard_tablesize];
    uint8_t translation[kq_keyboard_virtualkeynumber];
};

extern kq_tkeyboard ptr_tkeyboard;

// Game-input mode: the driver is asked only when the mode changes.
void kq_keyboard_install();
void kq_keyboard_uninstall();
int kq_keyboard_isinstalled();

// The host key state table; indexes outside 0 to 255 (0 to 81 for the
// translation) read 0 and write nothing, as scripts reach them.
uint8_t *kq_keyboard_gettable();
void kq_keyboard_cleartable();
int kq_keyboard_gettablevalue(int index);
void kq_keyboard_settablevalue(int index, int value);
int kq_keyboard_gettranslation(int index);
void kq_keyboard_settranslation(int index, int value);

// The state of the host key behind a logical key; a non-zero state resets
// the input idle timer.
int kq_keyboard_getkey(int key);
void kq_keyboard_setkey(int key, int value);

// Typed keys: a key from the driver wins over (and drops) a pushed-back one.
int kq_keyboard_inkey();
void kq_keyboard_outkey(int key);
int kq_keyboard_getlastkey();
void kq_keyboard_setlastkey(int lastkey);

#endif
