#ifndef KQ_TEXTEDITOR_LOCAL_H
#define KQ_TEXTEDITOR_LOCAL_H

// Shared by the model and the file half of the text documents.

#include "kq_texteditor.h"

// How a byte buffer becomes lines: a buffer ends at NUL or skips it; a tab
// stays or becomes that many spaces.
struct kq_ttexteditorreader {
    bool nulends;
    int tabspaces;
};

kq_twbtexteditor *kq_texteditor_frombytes(const char *text, int length, const kq_ttexteditorreader &reader);
// Byte 511 of every slot 0 and bitmap indexes outside the list -1: for
// lines that came from a file.
void kq_texteditor_checklines(kq_twbtexteditor *doc);
// Zero bytes after every terminator.
void kq_texteditor_fillslots(kq_twbtexteditor *doc);
// Unpacks a packed document (or lays out held texts); its line count.
int kq_texteditor_unpack(kq_twbtexteditor *doc);
// The crunch value of a document holding the texts appended to it back to
// back (kq_winbox_texteditorappendline): no attribute block, linesize bytes
// of texts with their NULs. Never a stored level.
constexpr int kq_texteditor_heldtexts = -1;

// Shared by the view and the editing step of the text editor.
// The length of an unpacked line, 0 outside the lines.
int kq_texteditor_linelength(kq_twbtexteditor *doc, int index);
// The live cursor and its mirrors together, so nothing glides.
void kq_texteditor_setcursor(kq_twbtexteditor *doc, int x, int y);

#endif
