#ifndef KQ_JOYSTICK_H
#define KQ_JOYSTICK_H

// Four polled joysticks of four sticks and 64 buttons each. No host device
// writes them here: scripts and plugins set them and every reader polls.
// Buttons 64 to 87 are the stick half-axes read and set like buttons.

#include <cstdint>

constexpr int kq_joystick_nbdevice = 4;
constexpr int kq_joystick_nbaxis = 4;
constexpr int kq_joystick_button0 = 0;
constexpr int kq_joystick_nbbutton = 64;
constexpr int kq_joystick_nbdirection = 6;
constexpr int kq_joystick_nbvirtualbutton = kq_joystick_nbbutton + kq_joystick_nbaxis * kq_joystick_nbdirection;
static_assert(kq_joystick_nbvirtualbutton == 88);

// Virtual button of stick s: kq_joystick_buttondeltaup0 + 6 s + direction.
enum : int {
    kq_joystick_directionup = 0,  // negative y
    kq_joystick_directiondown,    // positive y
    kq_joystick_directionleft,    // negative x
    kq_joystick_directionright,   // positive x
    kq_joystick_directiontop,     // negative z
    kq_joystick_directionbottom   // positive z
};
enum : int {
    kq_joystick_buttondeltaup0 = kq_joystick_nbbutton, kq_joystick_buttondeltadown0,
    kq_joystick_buttondeltaleft0, kq_joystick_buttondeltaright0, kq_joystick_buttondeltatop0,
    kq_joystick_buttondeltabottom0, kq_joystick_buttondeltaup1, kq_joystick_buttondeltadown1,
    kq_joystick_buttondeltaleft1, kq_joystick_buttondeltaright1, kq_joystick_buttondeltatop1,
    kq_joystick_buttondeltabottom1, kq_joystick_buttondeltaup2, kq_joystick_buttondeltadown2,
    kq_joystick_buttondeltaleft2, kq_joystick_buttondeltaright2, kq_joystick_buttondeltatop2,
    kq_joystick_buttondeltabottom2, kq_joystick_buttondeltaup3, kq_joystick_buttondeltadown3,
    kq_joystick_buttondeltaleft3, kq_joystick_buttondeltaright3, kq_joystick_buttondeltatop3,
    kq_joystick_buttondeltabottom3,
};
static_assert(kq_joystick_buttondeltabottom3 == kq_joystick_nbvirtualbutton - 1);

// Axis limit and the dead zone that set values pass.
constexpr int kq_joystick_axismax = 255;
constexpr int kq_joystick_deadzone = 31;

struct kq_tjoystickaxis {
    int16_t x, y, z;
};

struct kq_tjoystick {
    kq_tjoystickaxis sticks[kq_joystick_nbaxis];
    uint8_t buttons[kq_joystick_nbbutton];
};
static_assert(sizeof(kq_tjoystick) == kq_joystick_nbaxis * 6 + kq_joystick_nbbutton);

extern kq_tjoystick ptr_tjoystick[kq_joystick_nbdevice];

// Indexes out of range (taken as unsigned) read 0 and write nothing. Every
// non-zero read resets the input idle timer.
void kq_joystick_setdeltax(int deviceindex, int axisindex, int value);
void kq_joystick_setdeltay(int deviceindex, int axisindex, int value);
void kq_joystick_setdeltaz(int deviceindex, int axisindex, int value);
int kq_joystick_getdeltax(int deviceindex, int axisindex);
int kq_joystick_getdeltay(int deviceindex, int axisindex);
int kq_joystick_getdeltaz(int deviceindex, int axisindex);
// Buttons 0 to 63 keep a state 0 to 3; 64 to 87 go to the stick axes.
void kq_joystick_setbutton(int deviceindex, int button, int value);
int kq_joystick_getbutton(int deviceindex, int button);

#endif
