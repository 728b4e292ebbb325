#ifndef KQ_TEXTEDITORVIEW_H
#define KQ_TEXTEDITORVIEW_H

// The text editor over a document: a window with the text area, scrollers,
// a status line and the editor's menus, drawn once a frame and stepped once
// a frame. Only one editor is live at a time: its cursor and scroll
// position are the four words of ptr_twinbox, the rest of the view is the
// document's. Main thread only.

#include "kq_texteditor.h"

struct kq_twbwindow;
struct kq_twinboxtreeselect;

// Bits of the view's flags.
constexpr int kq_texteditor_flagreadonly = 1;
constexpr int kq_texteditor_flaglineselect = 2; // always with read-only
constexpr int kq_texteditor_flagbare = 4;       // no menus, scrollers or status line

// A key queue entry that is followed by a column and a line.
constexpr int kq_texteditor_cursormarker = 0x10000;
// The find, replace, file name, path and status buffers.
constexpr int kq_texteditor_buffersize = 512;
// Page up and down, and the vertical scroller's page step.
constexpr int kq_texteditor_pagestep = 48;
constexpr int kq_texteditor_hpagestep = 5;
// Pictures of lines further above the first shown line are never drawn.
constexpr int kq_texteditor_picturereach = 342;
// Typed-key codes of the function keys F1 to F12.
constexpr int kq_texteditor_f1 = 128;

// Opens the view of *doc (a new document when *doc is null); columns and
// rows of -1 fit the screen. With doc null only the live scroll position
// becomes 0, 0.
void kq_winbox_texteditorcreate(const char *title, kq_twbtexteditor **doc, int x, int y, int columns, int rows,
                                int flags, int windowflags);
// Frees the view's buffers, queue and window, and packs the document at level 2.
void kq_winbox_texteditorrelease(kq_twbtexteditor *doc);
// One frame onto the screen; the cursor and scroll words are clamped first.
void kq_winbox_texteditordisplay(kq_twbtexteditor *doc);
// The view moved over the control name of window, then displayed.
void kq_winbox_windowdisplaytexteditor(kq_twbwindow *window, const char *name, kq_twbtexteditor *doc);
// The syntax colour (-1 to -4) with which the printer starts text + count.
int kq_winbox_getsyntaxcolorfont(const char *text, int count);

// One step: -1 still open, 0 closed, 1 a line chosen in line-select mode.
// 0 for a null document or one without a view.
int kq_winbox_texteditormanage(kq_twbtexteditor **doc);
// The modal editor: create, then display, present and step until the step
// answers; the cursor is left in the start-up cursor.
int kq_winbox_texteditor(const char *title, kq_twbtexteditor **doc, int x, int y, int columns, int rows, int flags,
                         int windowflags);

// ---- search, files and script tools ----

// Appended to the view's key queue, played one per step.
void kq_winbox_texteditorqueuekey(kq_twbtexteditor *doc, int entry);
// From the cursor down, never wrapping: at a match the keys that select it
// are queued and 1 returned. The text itself is not touched.
int kq_winbox_texteditorfindnext(kq_twbtexteditor *doc);
// The search with the replace text queued to be typed over the match; the
// view is in insert mode until the queue has played.
int kq_winbox_texteditorreplacenext(kq_twbtexteditor *doc);
// The "Find" and "Replace" dialogs over the view's texts and options.
void kq_winbox_texteditorfind(kq_twbtexteditor *doc);
void kq_winbox_texteditorreplace(kq_twbtexteditor *doc);
// A chosen file replaces *doc, which takes over the view; the old record is
// freed.
void kq_winbox_texteditorloaddocument(kq_twbtexteditor **doc);
// Save as names the file; a plain save asks while the name has no file.
void kq_winbox_texteditorsavedocument(kq_twbtexteditor *doc, int saveas);
// The copy buffer from and to a text file.
void kq_winbox_texteditorloadbuffer(kq_twbtexteditor *doc);
void kq_winbox_texteditorsavebuffer(kq_twbtexteditor *doc);
// The document compiled in memory; link stores it as a packed class, run
// runs its label "main". The console window shows the outcome.
void kq_winbox_texteditorcompile(kq_twbtexteditor *doc);
void kq_winbox_texteditorlink(kq_twbtexteditor *doc);
void kq_winbox_texteditorrun(kq_twbtexteditor *doc);

// ---- symbol tree ----

// The document's declarations (doc may be null), the project's script
// classes, then the names of the level open in the base editor; the caller
// closes the tree.
kq_twinboxtreeselect *kq_winbox_texteditorcreatetreeselect(kq_twbtexteditor *doc);
// The project's basic documents listed by the tree: lent by the base editor
// when the program loads; without it the project has none.
void kq_winbox_texteditorsetprojectbasics(int (*getnb)(), kq_twbtexteditor *(*getindexed)(int n));
// Adds one entry to the tree being built, below the entry of index parent
// (-1: a group title), with the next identifier; its index, -1 when none.
typedef int (*kq_twbtexteditortreeadd)(void *tree, const char *text, int parent);
// The level groups that follow the project's, added through add(tree, ...):
// lent by the base editor when the program loads; without it no level is
// listed.
void kq_winbox_texteditorsetlevelgroups(void (*addgroups)(kq_twbtexteditortreeadd add, void *tree));
// The tree shown; the chosen text is queued to be typed at the cursor.
void kq_winbox_texteditorgettree(kq_twbtexteditor *doc);

#endif
