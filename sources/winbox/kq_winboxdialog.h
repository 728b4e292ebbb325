#ifndef KQ_WINBOXDIALOG_H
#define KQ_WINBOXDIALOG_H

// The toolkit's ready-made modal dialogs: the Ok/Cancel request under the
// console's last lines, the editors of one value, the system window and the
// memory viewer. Each builds its window, loops until answered or closed,
// writes its result back and frees the window. Positions are screen pixels,
// (-1, -1) centring. Main thread only; they present their own frames.

#include <cstdint>

constexpr int kq_winbox_requestok = 0;
constexpr int kq_winbox_requestcancel = -1;
// The first console line the request box shows (its last eight).
constexpr int kq_winbox_requesttail = 492;
// Bytes the memory viewer shows: 14 groups of 32 of the 490 it checks.
constexpr int kq_winbox_memorygroups = 14;
constexpr int kq_winbox_memorygroupsize = 32;
constexpr int kq_winbox_memorychecked = 490;

// Ok or Cancel. In console mode the text and "Ok." are printed and the
// answer is Ok; otherwise an empty line and the text go to the console
// first. Closing the window does not answer it. Cancel when the window
// cannot be made.
int kq_winbox_request(const char *text, int x, int y);

// The int editor: "Cancel" restores the value and ends; "Ok" and closing
// keep the edit, which the input holds within min .. max. Always 0.
int kq_winbox_modify(const char *title, int *value, int min, int max, int x, int y);
// The float editor: what is typed is read, clamped to min .. max and shown
// back; "Cancel" restores the opening value. Always 0.
int kq_winbox_floatmodify(const char *title, float *value, float min, float max, int x, int y);
// The text editors over a buffer of kq_winbox_textmax bytes: "Cancel" puts
// the opening text back and stays open; "Ok" and closing end. Always 0.
int kq_winbox_stringmodify(const char *title, char *text, int x, int y);
int kq_winbox_passwordmodify(const char *title, char *text, int x, int y);
// The 32 flags as check boxes "00" to "31" with "None", "All", "Invert";
// "Cancel" restores the flags and stays open. Always 0.
int kq_winbox_idmodify(const char *title, int *flags, int x, int y);

// The system window "Tolvenar Kq": program, machine, screen mode and the
// heap figures with three bars; "Screen" switches the screen mode and
// "Consol" opens the console, the window coming back after either. "Ok"
// and closing end. Always 0.
int kq_winbox_system();
// Pixels of a system-window bar: twice the share of whole that part leaves,
// 2 x (250 - T) with T truncated from 250 x part / whole in single
// precision; 0 for an empty whole.
int kq_winbox_systembarwidth(int64_t part, int64_t whole);

// The memory viewer from an address, which its "Address" input changes
// (read as a number, shown as "0x" and 16 digits). Ends when closed.
// Always 0.
int kq_winbox_memoryedit(void *address);
// Group g of the viewer at an address: two hexadecimal digits per byte and
// each byte as a character and a space (a zero byte as '.'), "??" and "? "
// for the bytes the memory manager does not report readable. Both buffers
// take 2 x kq_winbox_memorygroupsize + 1 bytes.
void kq_winbox_memorygroup(const void *address, int group, char *hex, char *text);

#endif
