// The polled keyboard state and the typed-key channel.
#include "kq_keyboard.h"

#include "kq_driver.h"
#include "kq_dsp.h"
#include "kq_mouse.h"

// Keeps the keyboard state in one zero-initialised record with two independent paths. A held-key
// query goes from the logical key through the translation to a byte of the table; typed keys come
// one at a time from the driver or from a single pushed-back slot. When getkey or inkey finds a
// key, it also resets the idle timer kept with the mice.
kq_tkeyboard ptr_tkeyboard;

namespace {

// Logical codes and table indexes are tested as unsigned, so negative
// ones fall out as well.
bool kq_keyboard_isindex(int index, int count)
{
    return static_cast<unsigned>(index) < static_cast<unsigned>(count);
}

} // namespace

void kq_keyboard_install()
{
    if ((ptr_tkeyboard.flags & kq_keyboard_flaginstalled) != 0)
        return;
    // Calls are not counted: after two installs a single uninstall leaves the mode.
    kq_driver_installkeyboard();
    ptr_tkeyboard.flags |= kq_keyboard_flaginstalled;
}

void kq_keyboard_uninstall()
{
    if ((ptr_tkeyboard.flags & kq_keyboard_flaginstalled) == 0)
        return;
    kq_driver_uninstallkeyboard();
    ptr_tkeyboard.flags &= ~kq_keyboard_flaginstalled;
}

int kq_keyboard_isinstalled()
{
    return static_cast<int>(ptr_tkeyboard.flags & kq_keyboard_flaginstalled);
}

uint8_t *kq_keyboard_gettable()
{
    return ptr_tkeyboard.table;
}

void kq_keyboard_cleartable()
{
    // The translation stays; keys read as up until their bytes are written again.
    kq_dsp_fill(ptr_tkeyboard.table, 0, kq_keyboard_tablesize);
}

int kq_keyboard_gettablevalue(int index)
{
    if (!kq_keyboard_isindex(index, kq_keyboard_tablesize))
        return 0;
    return ptr_tkeyboard.table[index];
}

void kq_keyboard_settablevalue(int index, int value)
{
    // Only the low 8 bits are kept, so 256 stores 0.
    if (kq_keyboard_isindex(index, kq_keyboard_tablesize))
        ptr_tkeyboard.table[index] = static_cast<uint8_t>(value);
}

int kq_keyboard_gettranslation(int index)
{
    if (!kq_keyboard_isindex(index, kq_keyboard_virtualkeynumber))
        return 0;
    return ptr_tkeyboard.translation[index];
}

void kq_keyboard_settranslation(int index, int value)
{
    // Stored as a byte, so a translation cannot index past the 256 table entries.
    if (kq_keyboard_isindex(index, kq_keyboard_virtualkeynumber))
        ptr_tkeyboard.translation[index] = static_cast<uint8_t>(value);
}

int kq_keyboard_getkey(int key)
{
    if (!kq_keyboard_isindex(key, kq_keyboard_virtualkeynumber))
        return 0;
    int state = ptr_tkeyboard.table[ptr_tkeyboard.translation[key]];
    if (state != 0)
        kq_mouse_resetpower();
    return state;
}

void kq_keyboard_setkey(int key, int value)
{
    // Logical keys with equal translations share one state byte.
    if (kq_keyboard_isindex(key, kq_keyboard_virtualkeynumber))
        ptr_tkeyboard.table[ptr_tkeyboard.translation[key]] = static_cast<uint8_t>(value);
}

int kq_keyboard_inkey()
{
    int key = kq_driver_inkey();
    if (key != 0) {
        ptr_tkeyboard.pushedkey = 0;
        ptr_tkeyboard.lastkey = key;
        kq_mouse_resetpower();
        return key;
    }
    // The pushed key moves to lastkey and its slot is cleared, so it is delivered once; with none
    // pushed, lastkey becomes 0.
    ptr_tkeyboard.lastkey = ptr_tkeyboard.pushedkey;
    ptr_tkeyboard.pushedkey = 0;
    if (ptr_tkeyboard.lastkey != 0)
        kq_mouse_resetpower();
    return ptr_tkeyboard.lastkey;
}

void kq_keyboard_outkey(int key)
{
    // There is one slot: a second push replaces the first, and 0 withdraws it.
    ptr_tkeyboard.pushedkey = key;
}

int kq_keyboard_getlastkey()
{
    return ptr_tkeyboard.lastkey;
}

void kq_keyboard_setlastkey(int lastkey)
{
    ptr_tkeyboard.lastkey = lastkey;
}
