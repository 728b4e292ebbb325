#ifndef KQ_KEYBOARD_H
#define KQ_KEYBOARD_H

// The polled keyboard: a state byte per host key code, written by the
// driver's input pump, and a translation from the engine's logical keys to
// those entries; beside them a channel of typed keys with one pushed-back
// key. Nothing here waits: every reader polls once a frame.

#include <cstdint>

constexpr int kq_keyboard_tablesize = 256;

// Logical key codes, the index of the translation table; the Command
// keys are leftamiga and rightamiga.
enum : int {
    kq_keyboard_virtualkeyesc = 0, kq_keyboard_virtualkeyenter, kq_keyboard_virtualkeypadenter,
    kq_keyboard_virtualkeytab, kq_keyboard_virtualkeyspace, kq_keyboard_virtualkeybackspace,
    kq_keyboard_virtualkeyinsert, kq_keyboard_virtualkeydelete, kq_keyboard_virtualkeyarrowup,
    kq_keyboard_virtualkeyarrowright, kq_keyboard_virtualkeyarrowdown,
    kq_keyboard_virtualkeyarrowleft, kq_keyboard_virtualkeypageup, kq_keyboard_virtualkeypagedown,
    kq_keyboard_virtualkeyhome, kq_keyboard_virtualkeyend, kq_keyboard_virtualkeyleftshift,
    kq_keyboard_virtualkeyrightshift, kq_keyboard_virtualkeyleftalt, kq_keyboard_virtualkeyrightalt,
    kq_keyboard_virtualkeyleftctrl, kq_keyboard_virtualkeyrightctrl,
    kq_keyboard_virtualkeyleftamiga, kq_keyboard_virtualkeyrightamiga, kq_keyboard_virtualkeyf1,
    kq_keyboard_virtualkeyf2, kq_keyboard_virtualkeyf3, kq_keyboard_virtualkeyf4,
    kq_keyboard_virtualkeyf5, kq_keyboard_virtualkeyf6, kq_keyboard_virtualkeyf7,
    kq_keyboard_virtualkeyf8, kq_keyboard_virtualkeyf9, kq_keyboard_virtualkeyf10,
    kq_keyboard_virtualkeyf11, kq_keyboard_virtualkeyf12, kq_keyboard_virtualkey0,
    kq_keyboard_virtualkey1, kq_keyboard_virtualkey2, kq_keyboard_virtualkey3,
    kq_keyboard_virtualkey4, kq_keyboard_virtualkey5, kq_keyboard_virtualkey6,
    kq_keyboard_virtualkey7, kq_keyboard_virtualkey8, kq_keyboard_virtualkey9,
    kq_keyboard_virtualkeypad0, kq_keyboard_virtualkeypad1, kq_keyboard_virtualkeypad2,
    kq_keyboard_virtualkeypad3, kq_keyboard_virtualkeypad4, kq_keyboard_virtualkeypad5,
    kq_keyboard_virtualkeypad6, kq_keyboard_virtualkeypad7, kq_keyboard_virtualkeypad8,
    kq_keyboard_virtualkeypad9, kq_keyboard_virtualkeyq, kq_keyboard_virtualkeyw,
    kq_keyboard_virtualkeye, kq_keyboard_virtualkeyr, kq_keyboard_virtualkeyt,
    kq_keyboard_virtualkeyy, kq_keyboard_virtualkeyu, kq_keyboard_virtualkeyi,
    kq_keyboard_virtualkeyo, kq_keyboard_virtualkeyp, kq_keyboard_virtualkeya,
    kq_keyboard_virtualkeys, kq_keyboard_virtualkeyd, kq_keyboard_virtualkeyf,
    kq_keyboard_virtualkeyg, kq_keyboard_virtualkeyh, kq_keyboard_virtualkeyj,
    kq_keyboard_virtualkeyk, kq_keyboard_virtualkeyl, kq_keyboard_virtualkeyz,
    kq_keyboard_virtualkeyx, kq_keyboard_virtualkeyc, kq_keyboard_virtualkeyv,
    kq_keyboard_virtualkeyb, kq_keyboard_virtualkeyn, kq_keyboard_virtualkeym,
    kq_keyboard_virtualkeynumber
};
static_assert(kq_keyboard_virtualkeyarrowup == 8 && kq_keyboard_virtualkeyf1 == 24 &&
              kq_keyboard_virtualkeypad0 == 46 && kq_keyboard_virtualkeyq == 56 &&
              kq_keyboard_virtualkeym == 81 && kq_keyboard_virtualkeynumber == 82);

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
    kq_keyboard_keyfinaldel = 127
};
enum : int {
    kq_keyboard_keyf1 = 128, kq_keyboard_keyf2, kq_keyboard_keyf3, kq_keyboard_keyf4,
    kq_keyboard_keyf5, kq_keyboard_keyf6, kq_keyboard_keyf7, kq_keyboard_keyf8, kq_keyboard_keyf9,
    kq_keyboard_keyf10, kq_keyboard_keyf11, kq_keyboard_keyf12,
};
// Printable characters are their own typed-key codes.
enum : int {
    kq_keyboard_keyexclamationmark = 33, kq_keyboard_keyquotationmark, kq_keyboard_keynumbersign,
    kq_keyboard_keydollar, kq_keyboard_keypercent, kq_keyboard_keyampersand,
    kq_keyboard_keyapostrophe, kq_keyboard_keyleftparenthesis, kq_keyboard_keyrightparenthesis,
    kq_keyboard_keyasterisk, kq_keyboard_keyplus, kq_keyboard_keycomma, kq_keyboard_keyhyphen,
    kq_keyboard_keypoint, kq_keyboard_keyslash, kq_keyboard_key0, kq_keyboard_key1,
    kq_keyboard_key2, kq_keyboard_key3, kq_keyboard_key4, kq_keyboard_key5, kq_keyboard_key6,
    kq_keyboard_key7, kq_keyboard_key8, kq_keyboard_key9, kq_keyboard_keycolon,
    kq_keyboard_keysemicolon, kq_keyboard_keyless, kq_keyboard_keyequal, kq_keyboard_keygreater,
    kq_keyboard_keyquestionmark, kq_keyboard_keyatsign, kq_keyboard_keyuppera,
    kq_keyboard_keyupperb, kq_keyboard_keyupperc, kq_keyboard_keyupperd, kq_keyboard_keyuppere,
    kq_keyboard_keyupperf, kq_keyboard_keyupperg, kq_keyboard_keyupperh, kq_keyboard_keyupperi,
    kq_keyboard_keyupperj, kq_keyboard_keyupperk, kq_keyboard_keyupperl, kq_keyboard_keyupperm,
    kq_keyboard_keyuppern, kq_keyboard_keyuppero, kq_keyboard_keyupperp, kq_keyboard_keyupperq,
    kq_keyboard_keyupperr, kq_keyboard_keyuppers, kq_keyboard_keyuppert, kq_keyboard_keyupperu,
    kq_keyboard_keyupperv, kq_keyboard_keyupperw, kq_keyboard_keyupperx, kq_keyboard_keyuppery,
    kq_keyboard_keyupperz, kq_keyboard_keyleftsquarebracket, kq_keyboard_keybackslash,
    kq_keyboard_keyrightsquarebracket, kq_keyboard_keycircumflex, kq_keyboard_keyunderscore,
    kq_keyboard_keygraveaccent, kq_keyboard_keya, kq_keyboard_keyb, kq_keyboard_keyc,
    kq_keyboard_keyd, kq_keyboard_keye, kq_keyboard_keyf, kq_keyboard_keyg, kq_keyboard_keyh,
    kq_keyboard_keyi, kq_keyboard_keyj, kq_keyboard_keyk, kq_keyboard_keyl, kq_keyboard_keym,
    kq_keyboard_keyn, kq_keyboard_keyo, kq_keyboard_keyp, kq_keyboard_keyq, kq_keyboard_keyr,
    kq_keyboard_keys, kq_keyboard_keyt, kq_keyboard_keyu, kq_keyboard_keyv, kq_keyboard_keyw,
    kq_keyboard_keyx, kq_keyboard_keyy, kq_keyboard_keyz, kq_keyboard_keyleftbrace,
    kq_keyboard_keyverticalbar, kq_keyboard_keyrightbrace, kq_keyboard_keytilde,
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
