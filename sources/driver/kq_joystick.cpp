// Polled joystick state with dead zone and virtual half-axis buttons.
#include "kq_joystick.h"

#include "kq_mouse.h"

// Holds the buttons and stick axes of the joysticks in one global table, written by the set calls
// and polled by the get calls. Limits and the dead zone are applied when an axis is set, so reads
// return what is stored. Virtual buttons have no storage of their own: each maps to one sign of
// one axis, so a value set as an axis can be read as a button and the reverse. Non-zero reads also
// pass through kq_joystick_seen, which restarts the idle timer.
kq_tjoystick ptr_tjoystick[kq_joystick_nbdevice];

namespace {

using kq_tjoystickfield = int16_t kq_tjoystickaxis::*;

// The highest state a button keeps as given; larger values read as a press.
constexpr int kq_joystick_maxstate = 3;

// Member pointers let a single setter and getter serve the three axes.
constexpr kq_tjoystickfield kq_joystick_x = &kq_tjoystickaxis::x;
constexpr kq_tjoystickfield kq_joystick_y = &kq_tjoystickaxis::y;
constexpr kq_tjoystickfield kq_joystick_z = &kq_tjoystickaxis::z;

// The axis of each pair of directions: up/down, left/right, top/bottom.
constexpr kq_tjoystickfield kq_joystick_directionaxis[] = {kq_joystick_y, kq_joystick_x, kq_joystick_z};

// A negative index becomes a huge unsigned value, so one comparison covers both ends.
bool kq_joystick_isindex(int index, int count)
{
    return static_cast<unsigned>(index) < static_cast<unsigned>(count);
}

int kq_joystick_clamp(int value)
{
    if (value < -kq_joystick_axismax)
        return -kq_joystick_axismax;
    if (value > kq_joystick_axismax)
        return kq_joystick_axismax;
    return value;
}

void kq_joystick_setaxis(int deviceindex, int axisindex, kq_tjoystickfield field, int value)
{
    if (!kq_joystick_isindex(deviceindex, kq_joystick_nbdevice) ||
        !kq_joystick_isindex(axisindex, kq_joystick_nbaxis))
        return;
    value = kq_joystick_clamp(value);
    // Values inside the dead zone become 0 and the rest are not rescaled: 31 stores 0, 32 stores
    // 32, and 300 stores 255 after the clamp.
    if (value >= -kq_joystick_deadzone && value <= kq_joystick_deadzone)
        value = 0;
    ptr_tjoystick[deviceindex].sticks[axisindex].*field = static_cast<int16_t>(value);
}

// Any input read resets the idle timer, whatever module it comes from.
int kq_joystick_seen(int value)
{
    if (value != 0)
        kq_mouse_resetpower();
    return value;
}

int kq_joystick_getaxis(int deviceindex, int axisindex, kq_tjoystickfield field)
{
    if (!kq_joystick_isindex(deviceindex, kq_joystick_nbdevice) ||
        !kq_joystick_isindex(axisindex, kq_joystick_nbaxis))
        return 0;
    // The sign is kept, and a negative deflection counts as input too.
    return kq_joystick_seen(ptr_tjoystick[deviceindex].sticks[axisindex].*field);
}

} // namespace

void kq_joystick_setdeltax(int deviceindex, int axisindex, int value)
{
    kq_joystick_setaxis(deviceindex, axisindex, kq_joystick_x, value);
}

void kq_joystick_setdeltay(int deviceindex, int axisindex, int value)
{
    kq_joystick_setaxis(deviceindex, axisindex, kq_joystick_y, value);
}

void kq_joystick_setdeltaz(int deviceindex, int axisindex, int value)
{
    kq_joystick_setaxis(deviceindex, axisindex, kq_joystick_z, value);
}

int kq_joystick_getdeltax(int deviceindex, int axisindex)
{
    return kq_joystick_getaxis(deviceindex, axisindex, kq_joystick_x);
}

int kq_joystick_getdeltay(int deviceindex, int axisindex)
{
    return kq_joystick_getaxis(deviceindex, axisindex, kq_joystick_y);
}

int kq_joystick_getdeltaz(int deviceindex, int axisindex)
{
    return kq_joystick_getaxis(deviceindex, axisindex, kq_joystick_z);
}

void kq_joystick_setbutton(int deviceindex, int button, int value)
{
    if (!kq_joystick_isindex(deviceindex, kq_joystick_nbdevice) ||
        !kq_joystick_isindex(button, kq_joystick_nbvirtualbutton))
        return;
    if (button < kq_joystick_nbbutton) {
        // States 0 to 3 are kept, negatives become 0, and larger values become 1. Without this,
        // 256 would be cut to 0 in the byte and a press would be lost.
        int state = value < 0 ? 0 : (value <= kq_joystick_maxstate ? value : 1);
        ptr_tjoystick[deviceindex].buttons[button] = static_cast<uint8_t>(state);
        return;
    }
    // Button 73 is 9 past the real buttons: stick 1, direction 3, so the positive half of x.
    int stick = (button - kq_joystick_nbbutton) / kq_joystick_nbdirection;
    int direction = (button - kq_joystick_nbbutton) % kq_joystick_nbdirection;
    // Clamped first, so that the negation below cannot overflow.
    value = kq_joystick_clamp(value);
    // Even directions are the negative halves: 200 set on button 64 stores -200 in y of stick 0.
    if (direction % 2 == 0)
        value = -value;
    // Both directions of a pair write the same axis, so the last set wins, and setting either to 0
    // centres it.
    kq_joystick_setaxis(deviceindex, stick, kq_joystick_directionaxis[direction / 2], value);
}

int kq_joystick_getbutton(int deviceindex, int button)
{
    if (!kq_joystick_isindex(deviceindex, kq_joystick_nbdevice) ||
        !kq_joystick_isindex(button, kq_joystick_nbvirtualbutton))
        return 0;
    if (button < kq_joystick_nbbutton)
        return kq_joystick_seen(ptr_tjoystick[deviceindex].buttons[button]);
    int stick = (button - kq_joystick_nbbutton) / kq_joystick_nbdirection;
    int direction = (button - kq_joystick_nbbutton) % kq_joystick_nbdirection;
    // With y at -200, the up button reads 200 and the down button 0.
    int value = ptr_tjoystick[deviceindex].sticks[stick].*kq_joystick_directionaxis[direction / 2];
    if (direction % 2 == 0)
        value = -value;
    // The opposite half is cut to 0 before the idle check, so polling a direction that is not
    // pushed does not restart the timer.
    return kq_joystick_seen(value > 0 ? value : 0);
}
