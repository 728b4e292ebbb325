#ifndef KQ_FIELDWINDOW_H
#define KQ_FIELDWINDOW_H

// A field edited in a toolkit window: one group of elements per key, chosen
// by the key's control, bound to the cells of an edit buffer; the manage
// step, run once a frame, writes every change back into its key, where it
// is normalised. Sizes and positions in the toolkit's units of 2 pixels.
// Main thread only.

struct kq_tfield;
struct kq_twbwindow;
struct kq_txarray;

// Each cell of the edit buffer: up to four ints, or a text.
constexpr int kq_field_windowcellsize = 512;
// Most choices the pop-up of a list key offers.
constexpr int kq_field_windowmaxchoice = 512;
// The modal editor's width in units.
constexpr int kq_field_windowsizex = 200;

// The height in units the keys take (0 for null).
int kq_field_windowcalculatesizey(kq_tfield *field);
// The elements of every key from line y down; the edit buffer (the
// caller's, one cell per key) or null for a null field or window.
kq_txarray *kq_field_windowcreate(kq_tfield *field, kq_twbwindow *window, int y);
// Every element asked once; the changed ones written into their keys.
int kq_field_windowmanage(kq_tfield *field, kq_twbwindow *window, kq_txarray *buffer);
// 1 when the buffer still has one cell per key.
int kq_field_windowcheckvalidity(kq_tfield *field, kq_txarray *buffer);
// The modal editor, centred, until closed; every change is kept. 0.
int kq_field_window(kq_tfield *field, const char *title);

#endif
