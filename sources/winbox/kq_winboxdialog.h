#ifndef KQ_WINBOXDIALOG_H
#define KQ_WINBOXDIALOG_H

// The toolkit's ready-made modal dialogs: the Ok/Cancel request under the
// console's last lines, the editors of one value, the system window and the
// memory viewer. Each builds its window, loops until answered or closed,
// writes its result back and frees the window. Positions are screen pixels,
// (-1, -1) centring. Main thread only; they present their own frames.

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

#endif
