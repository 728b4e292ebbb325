#ifndef KQ_TEXTEDITOR_H
#define KQ_TEXTEDITOR_H

// Text documents: named lists of 512-byte line slots, one attribute cell per
// line (colour, bitmap index) and the pictures the lines refer to. A
// document can be packed: its line and attribute arrays are then crunch
// streams, unpacked again by the first operation that touches a line. Stored
// as ETXT chunks, document files and plain text. Main thread only.

#include <cstdint>

struct kq_tbitmap;
struct kq_twbwindow;
struct kq_twinboxmenu;

constexpr int kq_texteditor_namesize = 512;
constexpr int kq_texteditor_linesize = 512;
constexpr int kq_texteditor_linemax = kq_texteditor_linesize - 1;
constexpr int kq_texteditor_passwordsize = 512;
constexpr int kq_texteditor_colorsyntax = -1; // the editor colours the line by its syntax
constexpr int kq_texteditor_nobitmap = -1;
constexpr int kq_texteditor_maxlevel = 6;      // general crunch levels only

// One per line, also the stored layout of XLIN: colour, then bitmap index.
struct kq_twbtexteditorattribute {
    int32_t color;
    int32_t bitmap;
};
static_assert(sizeof(kq_twbtexteditorattribute) == 8, "attribute cell layout");

// The text editor's view of the document; zero while no view is open.
struct kq_twbtexteditorview {
    kq_twbwindow *window;
    kq_twinboxmenu *menu;
    char *findtext;
    char *replacetext;
    char *filename;
    char *path;
    char *status;
    int32_t insertmode;
    int32_t wordonly;
    int32_t matchcase;
    int32_t columns;
    int32_t rows;
    int32_t anchorx;
    int32_t anchory;
    int32_t flags;
    int32_t hmin;
    int32_t hmax;
    int32_t cursorxmirror;
    int32_t vmin;
    int32_t vmax;
    int32_t cursorymirror;
    int32_t blink;
    int32_t nbkey; // the key queue, a caller-owned array of ints
    int32_t *key;
};

struct kq_twbtexteditor {
    char name[kq_texteditor_namesize]; // first: the record's address is the name's
    int32_t ref;                       // 0 for one owner; released below 0
    int32_t nbline;
    char *line;                        // nbline slots, or the packed line block
    int32_t nbattribute;               // always nbline
    kq_twbtexteditorattribute *attribute; // or the packed attribute block
    int32_t nbbitmap;
    kq_tbitmap **bitmap;               // owned
    int32_t crunch;                    // 0 plain, 1 to 6 packed with that level
    int32_t linesize;                  // bytes of the line block (nbline * 512 when plain)
    int32_t attributesize;             // bytes of the attribute block (nbline * 8 when plain)
    int32_t unchecked;                 // packed as read: indexes checked when unpacked
    char password[kq_texteditor_passwordsize]; // the scramble key; never written
    kq_twbtexteditorview view;
};

// ---- model ----

kq_twbtexteditor *kq_winbox_texteditornew();
// LF starts a line, CR is dropped, NUL ends, tab kept; lines cut at 511.
kq_twbtexteditor *kq_winbox_texteditorcreatefrombuffer(const char *text, int length);
int kq_winbox_texteditorfree(kq_twbtexteditor *doc);
int kq_winbox_texteditoraddref(kq_twbtexteditor *doc);
int kq_winbox_texteditorgetref(kq_twbtexteditor *doc);
char *kq_winbox_texteditorgetname(kq_twbtexteditor *doc);
void kq_winbox_texteditorsetname(kq_twbtexteditor *doc, const char *name);
// Without unpacking.
int kq_winbox_texteditorgetnbline(kq_twbtexteditor *doc);
// Outside the lines every non-null output is set to null or 0.
int kq_winbox_texteditorgetline(kq_twbtexteditor *doc, char **text, int *color, int *bitmap, int index);
// A bitmap index outside the list is stored as -1.
void kq_winbox_texteditorsetline(kq_twbtexteditor *doc, const char *text, int color, int bitmap, int index);
// Index -1 appends.
void kq_winbox_texteditorinsertline(kq_twbtexteditor *doc, const char *text, int color, int bitmap, int index);
// Appends a line of colour 0 and no bitmap, as insertline at -1 does. A
// document only ever appended to this way keeps its texts back to back and
// lays them out in slots at the first operation that reads or changes a
// line (its line count is read without that).
void kq_winbox_texteditorappendline(kq_twbtexteditor *doc, const char *text);
void kq_winbox_texteditordeleteline(kq_twbtexteditor *doc, int index);
// Empty lines with attribute cells (0, 0).
void kq_winbox_texteditorinsertblock(kq_twbtexteditor *doc, int index, int count);
// The same with the new line slots left unset, for a caller that sets each
// line next: only what follows a text differs, and packing and saving
// clear that first.
void kq_winbox_texteditorinsertblocknz(kq_twbtexteditor *doc, int index, int count);
void kq_winbox_texteditordeleteblock(kq_twbtexteditor *doc, int first, int count);
void kq_winbox_texteditordeleteallline(kq_twbtexteditor *doc);
int kq_winbox_texteditorgetnbbitmap(kq_twbtexteditor *doc);
kq_tbitmap *kq_winbox_texteditorgetptrbitmap(kq_twbtexteditor *doc, int index);
// Replaces (and frees) the first bitmap of the same name in any case, else
// appends; the index, -1 for null arguments.
int kq_winbox_texteditorinsertbitmap(kq_twbtexteditor *doc, kq_tbitmap *bitmap);
// Renumbers the references; the bitmap is not freed.
void kq_winbox_texteditordeletebitmap(kq_twbtexteditor *doc, int index);
// "Bitmap" / "Insert": a picture from the lent picture dialog into the
// document, as insertbitmap puts it; the index, -1 when none was loaded.
int kq_winbox_texteditorinsertpicture(kq_twbtexteditor *doc);
// Deep and plain, count 0, no view; name and password kept.
kq_twbtexteditor *kq_winbox_texteditorcopy(kq_twbtexteditor *doc);
// Level 0 unpacks; 1 to 6 pack; other levels change nothing.
void kq_winbox_texteditorcrunch(kq_twbtexteditor *doc, int level);
// LF after every line, no NUL; the caller frees the buffer.
void kq_winbox_texteditorconverttobuffer(kq_twbtexteditor *doc, char **buffer, int *size);
int kq_winbox_texteditorgetcrc(kq_twbtexteditor *doc);
// 0 equal, -1 different: names, counts, texts, colours, bitmap indexes.
int kq_winbox_texteditorcmp(kq_twbtexteditor *doc, kq_twbtexteditor *other);
int kq_winbox_texteditorcmpcase(kq_twbtexteditor *doc, kq_twbtexteditor *other);
void kq_winbox_texteditorgetstartupcursor(int *column, int *line);
void kq_winbox_texteditorsetstartupcursor(int column, int line);

// ---- files ----

// Writer versions at which the ETXT layout changed.
constexpr int kq_texteditor_versionname = 258;       // NAME from here
constexpr int kq_texteditor_versionoldest = 2052;    // older ones are refused
constexpr int kq_texteditor_versionpackedtext = 4437; // from here TEXT kept packed
constexpr int kq_texteditor_versionxlinsize = 5457;  // from here XLIN starts with the block size

constexpr char kq_texteditor_notfound[] = "kq_winbox_texteditorloadchunck() error: [ETXT] not found!";
constexpr char kq_texteditor_newer[] = "kq_winbox_texteditorloadchunck() warning: newer version found.";

// CR dropped, tab two spaces, NUL ignored, lines cut at 511; no name.
kq_twbtexteditor *kq_winbox_texteditorloadtxt(const char *path);
// Lines joined by LF, none after the last; the old file kept until done.
void kq_winbox_texteditorsavetxt(kq_twbtexteditor *doc, const char *path);
// The ETXT chunk, packed or plain as the document is; the close's result.
int kq_winbox_texteditorsavechunck(kq_twbtexteditor *doc, int handle);
kq_twbtexteditor *kq_winbox_texteditorloadchunck(int handle, int end, int start);
// A document file: one ETXT. Save: 0 saved, -1 old file kept (and for null).
int kq_winbox_texteditorsave(kq_twbtexteditor *doc, const char *path);
// A missing or empty file gives a new empty document.
kq_twbtexteditor *kq_winbox_texteditorload(const char *path);
// The keyed scramble of the printable characters 32..126: obfuscation, not
// encryption.
void kq_winbox_texteditorencrypt(kq_twbtexteditor *doc, const char *password);
void kq_winbox_texteditordecrypt(kq_twbtexteditor *doc, const char *password);

#endif
