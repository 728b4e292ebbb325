#ifndef KQ_WBEDITOR_H
#define KQ_WBEDITOR_H

// The window editor: a window laid out as a list of control descriptions
// whose parameters are texts, rebuilt with the control creators every
// frame, and its window-resource ("rsc") files, which also carry the same
// window as C and Zov source. Main thread only; the editor presents its
// own frames.

#include <cstdint>

#include "kq_winbox.h"

struct kq_twbwindow;
struct kq_twinboxmenu;

// The 19 texts of a description, in the order of the file's keywords.
enum : int {
    kq_wbeditor_name,
    kq_wbeditor_text,
    kq_wbeditor_bitmap,
    kq_wbeditor_sizex,
    kq_wbeditor_sizey,
    kq_wbeditor_min,
    kq_wbeditor_max,
    kq_wbeditor_ptrmin,
    kq_wbeditor_ptrmax,
    kq_wbeditor_mask,
    kq_wbeditor_comp,
    kq_wbeditor_long,
    kq_wbeditor_char,
    kq_wbeditor_inertia,
    kq_wbeditor_alpha,
    kq_wbeditor_red,
    kq_wbeditor_green,
    kq_wbeditor_blue,
    kq_wbeditor_shortcut,
    kq_wbeditor_nbtext
};
// Keyword lines of one description in a file: type, x, y and the texts.
constexpr int kq_wbeditor_linesperressource = 3 + kq_wbeditor_nbtext;
// Most descriptions a file may announce.
constexpr int kq_wbeditor_maxressource = 4096;
// The handle drawn over each control, pixels.
constexpr int kq_wbeditor_handlesize = 8;
constexpr int kq_wbeditor_startsizex = 256;
constexpr int kq_wbeditor_startsizey = 128;
// Sizes read from a file are at least this.
constexpr int kq_wbeditor_minsize = 8;
// Files of this version and below have no flag line.
constexpr int kq_wbeditor_lastversionwithoutflag = 0x124F;

struct kq_twbeditorressource {
    int32_t type; // 0 to 22; another value only from a file
    int32_t posx; // client units of 2 pixels
    int32_t posy;
    char field[kq_wbeditor_nbtext][kq_winbox_textmax];
};

struct kq_twbeditor {
    char filename[kq_winbox_pathsize];
    char windowname[kq_winbox_textmax];
    char ptrwindowname[kq_winbox_textmax];
    char menuname[kq_winbox_textmax];
    char bitmapname[kq_winbox_textmax];
    int32_t sizex; // client units
    int32_t sizey;
    int32_t flag;
    int32_t nbressource;
    kq_twbeditorressource *ressource; // creation order
    kq_twbwindow *window;             // rebuilt every frame
    kq_twinboxmenu *mainmenu;
    kq_twinboxmenu *controlmenu;
    int32_t clickx, clicky; // where the control menu was opened
    // The cells every built control is bound to.
    char textcell[kq_winbox_textmax];
    int32_t value;
    int32_t alpha, red, green, blue;
    int32_t scrollptrmin, scrollptrmax, scrolllong, scrollinertia;
};

// The start state with both menu sets; null while the toolkit is not installed.
kq_twbeditor *kq_wbeditor_new();
void kq_wbeditor_free(kq_twbeditor *editor);
// "New": no file, no names, flag 0, 256 x 128, no descriptions.
void kq_wbeditor_clear(kq_twbeditor *editor);
// Appends a copy of a description (a zeroed one for null); its index, -1
// when the array cannot grow.
int kq_wbeditor_append(kq_twbeditor *editor, const kq_twbeditorressource *copy);
void kq_wbeditor_delete(kq_twbeditor *editor, int index);
// The defaults of the fields a type uses, the others emptied; types
// outside 0 to 22 untouched.
void kq_wbeditor_tidy(kq_twbeditorressource *ressource);
// A later name equal in any case to an earlier one gets its index appended.
void kq_wbeditor_uniquenames(kq_twbeditor *editor);
// The flag word as the generated sources write it (512-byte out).
void kq_wbeditor_flagexpression(char *out, int flag);

// The description of a file replaces the editor's descriptions and window
// attributes as far as the file holds them; the name becomes the current
// file. Nothing is reported.
void kq_wbeditor_loadfile(kq_twbeditor *editor, const char *name);
// Writes the three sections through a temporary file: 0 when saved, -1
// when the old file was kept. The name becomes the current file.
int kq_wbeditor_savefile(kq_twbeditor *editor, const char *name);
// The menu items: the file selector asks unless "Save" has a current
// non-empty file, which is first backed up as "<name>.bak".
void kq_wbeditor_load(kq_twbeditor *editor);
void kq_wbeditor_save(kq_twbeditor *editor, int saveas);

// The control dialog "Resource property" on one description.
void kq_wbeditor_ressourceproperty(kq_twbeditorressource *ressource);
// The window-attribute dialog "Property".
void kq_wbeditor_property(kq_twbeditor *editor);
// Index of the description whose handle holds the screen point, the last
// first; -1 for none.
int kq_wbeditor_hit(kq_twbeditor *editor, int x, int y);
// Whether a description's handle lies strictly inside the rectangle.
int kq_wbeditor_inside(kq_twbeditor *editor, int index, int x1, int y1, int x2, int y2);
// One pass of the editor's frame loop: 1 once "Exit" was confirmed.
int kq_wbeditor_frame(kq_twbeditor *editor);
// Rebuilds and draws editor->window from the editor's state.
void kq_wbeditor_display(kq_twbeditor *editor);

// Runs the editor until "Exit" is confirmed.
void kq_winbox_windoweditor();
// Rebuilds the edited window on a cleared screen, draws it and the handles.
void kq_winbox_windoweditordisplay(int count, kq_twbeditorressource *descriptions, kq_twbwindow **window,
                                   const char *windowname, int sizex, int sizey, const char *menuname, int flag,
                                   char *text, int *value, int *alpha, int *red, int *green, int *blue,
                                   int *scrollptrmin, int *scrollptrmax, int *scrolllong, int *scrollinertia);

#endif
