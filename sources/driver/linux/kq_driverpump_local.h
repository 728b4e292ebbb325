#ifndef KQ_DRIVERPUMP_LOCAL_H
#define KQ_DRIVERPUMP_LOCAL_H

// Host key codes of the input pump (SDL scancodes, checked against SDL's
// own values where SDL is included) and the pump's parts of driver start
// and stop.

constexpr int kq_driverkey_tablesize = 256;

constexpr int kq_driverkey_a = 4; // a to z follow in order
constexpr int kq_driverkey_1 = 30; // 1 to 9 follow, then 0
constexpr int kq_driverkey_0 = 39;
constexpr int kq_driverkey_return = 40;
constexpr int kq_driverkey_escape = 41;
constexpr int kq_driverkey_backspace = 42;
constexpr int kq_driverkey_tab = 43;
constexpr int kq_driverkey_space = 44;
constexpr int kq_driverkey_f1 = 58; // F1 to F12 follow in order
constexpr int kq_driverkey_insert = 73;
constexpr int kq_driverkey_home = 74;
constexpr int kq_driverkey_pageup = 75;
constexpr int kq_driverkey_delete = 76;
constexpr int kq_driverkey_end = 77;
constexpr int kq_driverkey_pagedown = 78;
constexpr int kq_driverkey_right = 79;
constexpr int kq_driverkey_left = 80;
constexpr int kq_driverkey_down = 81;
constexpr int kq_driverkey_up = 82;
constexpr int kq_driverkey_kpenter = 88;
constexpr int kq_driverkey_kp1 = 89; // keypad 1 to 9 follow, then keypad 0
constexpr int kq_driverkey_kp0 = 98;
constexpr int kq_driverkey_lctrl = 224;
constexpr int kq_driverkey_lshift = 225;
constexpr int kq_driverkey_lalt = 226;
constexpr int kq_driverkey_lgui = 227;
constexpr int kq_driverkey_rgui = 231; // the last modifier key

// Driver start: the 82 translations and the host cursor; driver stop:
// the pointer back to normal.
int kq_driver_startinput();
// The host cursor, through the scripted host when one is set.
void kq_driver_sethostcursor(int show);
int kq_driver_stopinput();

#endif
