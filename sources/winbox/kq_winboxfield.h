#ifndef KQ_WINBOXFIELD_H
#define KQ_WINBOXFIELD_H

// The field editor: a field's keys as a scrollable list of names and
// values, edited in place or through the inputs below it, with child
// fields in nested editors, an attached text document, the whole field as
// text, and field files. A per-frame dialog; main thread only.

struct kq_tfield;
struct kq_twinboxtreeselect;

// The list: rows of 12 pixels, the name column cut to 34 characters and
// padded to 35, the row to 69.
constexpr int kq_winbox_fieldrows = 28;
constexpr int kq_winbox_fieldrowheight = 12;
constexpr int kq_winbox_fieldnamecut = 34;
constexpr int kq_winbox_fieldnamewidth = 35;
constexpr int kq_winbox_fieldrowcut = 69;
// Keys the wheel moves the list per step.
constexpr int kq_winbox_fieldwheelstep = 4;

// The text of row key index of field into a buffer of 512 bytes.
void kq_winbox_fieldrow(kq_tfield *field, int index, char *row);
// Runs the editor at (x, y) ((-1, -1) centres) and returns the field it
// edited: a new one for null; the same record after "Load", which puts the
// file's content into it. The title goes to the editors of child fields;
// the tree, when given, is what "Tree selection" offers. The argument
// unchanged while the toolkit is not installed. Only the outermost editor
// asks before it closes.
kq_tfield *kq_winbox_field(kq_tfield *field, const char *title, kq_twinboxtreeselect *tree, int x, int y);

#endif
