// Input actions over the keyboard, joystick 0 and mouse 0.
#include "kq_input.h"

#include "kq_joystick.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"
#include "kq_xarray.h"

// Keeps a table of actions and turns the raw readings of their bound sources into one value each.
// Install builds the table and sets the default bindings; each manage pass then polls the sources
// and hands the reading to kq_input_setkeyvalue, which applies the action's type using the state
// and keyswitch left by the previous pass. Readers see that value until the next pass, unless
// kq_input_usekey consumes it first. Access by index goes through kq_input_get, which turns away a
// missing table or a bad index.
kq_txarray *input_txarray;

namespace {

// Taken as unsigned this is out of range, so the joystick read returns 0 for it.
constexpr int kq_input_none = -1;

struct kq_tinputdefault {
    int index, keyboard, joystick, mouse, type;
};

// Short names for the table below only.
constexpr int none = kq_input_none;
constexpr int continuous = kq_input_typecontinuous;
constexpr int pulse = kq_input_typepulse;
constexpr int toggle = kq_input_typeswitch;

// Every action not listed is unbound and continuous.
constexpr kq_tinputdefault kq_input_defaults[] = {
    {kq_input_keyup, kq_keyboard_virtualkeyarrowup, kq_joystick_buttondeltaup0, none, continuous},
    {kq_input_keydown, kq_keyboard_virtualkeyarrowdown, kq_joystick_buttondeltadown0, none, continuous},
    {kq_input_keyleft, none, kq_joystick_buttondeltaleft0, kq_mouse_buttondeltaleft, continuous},
    {kq_input_keyright, none, kq_joystick_buttondeltaright0, kq_mouse_buttondeltaright, continuous},
    {kq_input_keyviewup, none, kq_joystick_buttondeltaup1, kq_mouse_buttondeltaup, continuous},
    {kq_input_keyviewdown, none, kq_joystick_buttondeltadown1, kq_mouse_buttondeltadown, continuous},
    {kq_input_keystrafleft, kq_keyboard_virtualkeyarrowleft, none, none, continuous},
    {kq_input_keystrafright, kq_keyboard_virtualkeyarrowright, none, none, continuous},
    {kq_input_keyrun, kq_keyboard_virtualkeyrightshift, 1, none, toggle},
    {kq_input_keyjump, kq_keyboard_virtualkeyrightctrl, 3, kq_mouse_buttonright, pulse},
    {kq_input_keyfire, none, 2, kq_mouse_buttonleft, continuous},
    {kq_input_keyaction, kq_keyboard_virtualkeyenter, 4, kq_mouse_buttonleft, pulse},
    {kq_input_keymenu, kq_keyboard_virtualkeyesc, none, none, pulse},
};

// The unsigned comparison also rejects negative indexes. The pointer leads into the table, so it
// must not be kept past an uninstall.
kq_tinputkey *kq_input_get(int index)
{
    if (input_txarray == nullptr || static_cast<unsigned>(index) >= static_cast<unsigned>(kq_input_nbkey))
        return nullptr;
    return static_cast<kq_tinputkey *>(kq_xarray_getcell(input_txarray, index, 0));
}

// The member pointer lets one function serve all the getters. A result of 0 may be a stored 0 or a
// failed lookup.
int kq_input_read(int index, int32_t kq_tinputkey::*field)
{
    kq_tinputkey *k = kq_input_get(index);
    return k != nullptr ? k->*field : 0;
}

// The edge of a press: pressed this frame, then held; back to idle when
// the input falls to 0. Returns the state before.
int kq_input_advance(kq_tinputkey &k, int v)
{
    // The state before is what tells a press apart: 0 together with a non-zero input. Inputs 5, 5,
    // 5, 0 move the state to 1, 2, 2, 0 and return 0, 1, 2, 2.
    int s = k.state;
    if (s == 0 && v != 0)
        k.state = 1;
    else if (s == 1)
        k.state = v != 0 ? 2 : 0;
    else if (s == 2 && v == 0)
        k.state = 0;
    return s;
}

} // namespace

void kq_input_install()
{
    // A second install would otherwise leak the first table.
    kq_input_uninstall();
    input_txarray = kq_xarray_newarray(sizeof(kq_tinputkey));
    kq_xarray_insertblock(input_txarray, 0, kq_input_nbkey);
    // Unbound has to be written explicitly, since a 0 would bind joystick button 0.
    for (int i = 0; i < kq_input_nbkey; i++)
        kq_input_configkey(i, kq_input_none, kq_input_none, kq_input_none, kq_input_typecontinuous);
    for (const kq_tinputdefault &d : kq_input_defaults)
        kq_input_configkey(d.index, d.keyboard, d.joystick, d.mouse, d.type);
}

void kq_input_uninstall()
{
    if (input_txarray == nullptr)
        return;
    kq_xarray_free(input_txarray);
    // Lets a later uninstall, manage or lookup see that there is no table.
    input_txarray = nullptr;
}

void kq_input_manage()
{
    // Needed because the loop dereferences the lookup without a null test.
    if (input_txarray == nullptr)
        return;
    for (int i = 0; i < kq_input_nbkey; i++) {
        const kq_tinputkey &k = *kq_input_get(i);
        // The first bound source that reads non-zero wins.
        int v = kq_keyboard_getkey(k.keyboard);
        if (v == 0)
            v = kq_joystick_getbutton(0, k.joystick);
        if (v == 0)
            v = kq_mouse_getbutton(0, k.mouse);
        // Called for 0 as well, since releases are what bring the state back to idle.
        kq_input_setkeyvalue(i, v);
    }
}

// Changes only the bindings and type; value, state and keyswitch carry over, so a press in
// progress continues under the new settings.
void kq_input_configkey(int index, int keyboard, int joystick, int mouse, int type)
{
    kq_tinputkey *k = kq_input_get(index);
    if (k == nullptr)
        return;
    k->type = type;
    k->keyboard = keyboard;
    k->joystick = joystick;
    k->mouse = mouse;
}

int kq_input_getkeytype(int index)
{
    return kq_input_read(index, &kq_tinputkey::type);
}

int kq_input_getkeykeyboard(int index)
{
    return kq_input_read(index, &kq_tinputkey::keyboard);
}

// An unbound action reads -1, while a bad index reads 0, which is also a real button.
int kq_input_getkeyjoystick(int index)
{
    return kq_input_read(index, &kq_tinputkey::joystick);
}

int kq_input_getkeymouse(int index)
{
    return kq_input_read(index, &kq_tinputkey::mouse);
}

int kq_input_getkeyvalue(int index)
{
    return kq_input_read(index, &kq_tinputkey::value);
}

int kq_input_getkeystate(int index)
{
    return kq_input_read(index, &kq_tinputkey::state);
}

// For a toggle this is 0 or 1; for a pulse on release it is the last press's value, which remains
// after the release.
int kq_input_getkeyswitch(int index)
{
    return kq_input_read(index, &kq_tinputkey::keyswitch);
}

// Each call counts as one frame for the types with a state, so a second call in the same frame
// would already turn a fresh press into a held one.
void kq_input_setkeyvalue(int index, int v)
{
    kq_tinputkey *k = kq_input_get(index);
    if (k == nullptr)
        return;
    switch (k->type) {
    case kq_input_typecontinuous:
        k->value = v;
        break;
    case kq_input_typepulse:
        // Non-zero only in the first frame of a press.
        k->value = kq_input_advance(*k, v) == 0 && v != 0 ? v : 0;
        break;
    case kq_input_typepulseinvert: {
        // The press's value, only in the frame in which the input falls to 0.
        int s = kq_input_advance(*k, v);
        k->value = 0;
        if (s == 0 && v != 0)
            k->keyswitch = v;
        else if (s != 0 && k->state == 0)
            k->value = k->keyswitch;
        break;
    }
    case kq_input_typeswitch:
        // Each press toggles; while on, the value of the press that turned it on.
        if (kq_input_advance(*k, v) == 0 && v != 0) {
            // Inputs 5, 0, 3, 0 give values 5, 5, 0, 0: the first press switches on, its release
            // changes nothing, and the second press switches off.
            k->keyswitch = k->keyswitch == 0 ? 1 : 0;
            if (k->keyswitch == 1)
                k->value = v;
        }
        if (k->keyswitch == 0)
            k->value = 0;
        break;
    default:
        break;
    }
}

// Stores the three fields unchecked; the next kq_input_setkeyvalue continues from them.
void kq_input_setkeystate(int index, int value, int state, int keyswitch)
{
    kq_tinputkey *k = kq_input_get(index);
    if (k == nullptr)
        return;
    k->value = value;
    k->state = state;
    k->keyswitch = keyswitch;
}

void kq_input_usekey(int index)
{
    kq_tinputkey *k = kq_input_get(index);
    if (k == nullptr)
        return;
    switch (k->type) {
    case kq_input_typecontinuous:
        // Lasts only until the next pass, which reads a held input again.
        k->value = 0;
        break;
    case kq_input_typepulse:
        // The next pulse needs a release first.
        k->state = 2;
        k->value = 0;
        break;
    case kq_input_typepulseinvert:
        // Drops the pending release pulse. An input still non-zero on the next pass counts as a
        // new press.
        k->state = 0;
        k->value = 0;
        break;
    case kq_input_typeswitch:
        // The state is not set to 0 here, because a held input would then look like a new press
        // and switch the action back on.
        if (k->state == 1)
            k->state = 2;
        k->keyswitch = 0;
        k->value = 0;
        break;
    default:
        break;
    }
}
