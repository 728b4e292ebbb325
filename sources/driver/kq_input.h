#ifndef KQ_INPUT_H
#define KQ_INPUT_H

// Input actions: 226 actions, each bound to a logical key, a button of
// joystick 0 and a key of mouse 0, turned into a value once a frame by the
// action's type (continuous, pulse on press, pulse on release, toggle).

#include <cstdint>

struct kq_txarray;

enum : int {
    kq_input_typecontinuous = 0,
    kq_input_typepulse,
    kq_input_typepulseinvert, // pulse on release
    kq_input_typeswitch
};

// Action indexes: eighteen named ones, then thirteen groups of sixteen.
enum : int {
    kq_input_keyup = 0,
    kq_input_keydown,
    kq_input_keyleft,
    kq_input_keyright,
    kq_input_keyviewup,
    kq_input_keyviewdown,
    kq_input_keystrafleft,
    kq_input_keystrafright,
    kq_input_keycamera,
    kq_input_keyrun,
    kq_input_keyjump,
    kq_input_keyfire,
    kq_input_keyaction,
    kq_input_keymenu,
    kq_input_keyinventory,
    kq_input_keyweaponlast,
    kq_input_keyweaponnext,
    kq_input_keyflashlight,
    kq_input_nbnamedkey
};
constexpr int kq_input_groupsize = 16;
enum : int {
    kq_input_keyup0 = kq_input_nbnamedkey,
    kq_input_keydown0 = kq_input_keyup0 + kq_input_groupsize,
    kq_input_keyleft0 = kq_input_keydown0 + kq_input_groupsize,
    kq_input_keyright0 = kq_input_keyleft0 + kq_input_groupsize,
    kq_input_keyviewup0 = kq_input_keyright0 + kq_input_groupsize,
    kq_input_keyviewdown0 = kq_input_keyviewup0 + kq_input_groupsize,
    kq_input_keystrafleft0 = kq_input_keyviewdown0 + kq_input_groupsize,
    kq_input_keystrafright0 = kq_input_keystrafleft0 + kq_input_groupsize,
    kq_input_keyaction0 = kq_input_keystrafright0 + kq_input_groupsize,
    kq_input_keybutton0 = kq_input_keyaction0 + kq_input_groupsize,
    kq_input_keyswitch0 = kq_input_keybutton0 + kq_input_groupsize,
    kq_input_keylast0 = kq_input_keyswitch0 + kq_input_groupsize,
    kq_input_keynext0 = kq_input_keylast0 + kq_input_groupsize,
    kq_input_keynext15 = kq_input_keynext0 + kq_input_groupsize - 1,
    kq_input_nbkey
};
static_assert(kq_input_keyup0 == 18 && kq_input_keynext15 == 225 && kq_input_nbkey == 226);

// One action; a source of -1 is unbound.
struct kq_tinputkey {
    int32_t type;
    int32_t keyboard; // logical key
    int32_t joystick; // button 0 to 87 of joystick 0
    int32_t mouse;    // key 0 to 8 of mouse 0
    int32_t value;
    int32_t state;    // 0 idle, 1 pressed this frame, 2 held
    int32_t keyswitch; // the toggle (switch) or the press's value (pulse on release)
};
static_assert(sizeof(kq_tinputkey) == 28);

extern kq_txarray *input_txarray;

// Every operation with an index outside 0 to 225, or without a table,
// does nothing or reads 0.
void kq_input_install();
void kq_input_uninstall();
void kq_input_manage();
void kq_input_configkey(int index, int keyboard, int joystick, int mouse, int type);
int kq_input_getkeytype(int index);
int kq_input_getkeykeyboard(int index);
int kq_input_getkeyjoystick(int index);
int kq_input_getkeymouse(int index);
int kq_input_getkeyvalue(int index);
int kq_input_getkeystate(int index);
int kq_input_getkeyswitch(int index);
void kq_input_setkeyvalue(int index, int value);
void kq_input_setkeystate(int index, int value, int state, int keyswitch);
void kq_input_usekey(int index);

#endif
