#ifndef KQ_HELP_H
#define KQ_HELP_H

// The help document generator: one document written at once into a plain
// text file, a text editor document saved as ETXT and an HTML 4.01 page,
// and the help browser that runs a help archive's script. Main thread only.

#include <cstdint>

struct kq_tbitmap;
struct kq_tstringarray;
struct kq_twbtexteditor;

constexpr const char *kq_help_script = "help.zoz";
constexpr const char *kq_help_class = "help.zox";

constexpr int kq_help_textsize = 512; // texts, names and tags keep 511 characters

// Output bits of ptr_thelp.flag.
constexpr int kq_help_flagtext = 2;
constexpr int kq_help_flaghtml = 4;
constexpr int kq_help_flagetxt = 8;
constexpr int kq_help_flagindex = 0x10; // the HTML page gets its index at close

// Lines a page of the counters holds before it turns.
constexpr int kq_help_pagemask = 63;

// A colour is a, r, g, b; this value means "none given".
constexpr int kq_help_unset[4] = {255, 0, 0, 0};

struct kq_thelpstyle {
    int32_t color[4];
    char htmltagbegin[kq_help_textsize];
    char htmltagend[kq_help_textsize];
};

typedef char kq_thelpentry[kq_help_textsize];

struct kq_thelp {
    int32_t flag;
    int32_t backgroundcolor[4];
    kq_thelpstyle print;
    kq_thelpstyle titl0;
    kq_thelpstyle titl1;
    kq_thelpstyle titl2;
    kq_thelpstyle titl3;
    kq_thelpstyle index;
    kq_thelpstyle comnt;
    kq_thelpstyle codes;
    kq_thelpstyle warng;
    char hlinepicture[kq_help_textsize];
    kq_tbitmap *hlinebitmap; // owned
    int32_t hlinecolor[4];
    int32_t texthandle;
    int32_t textline;
    int32_t textpage;
    int32_t textnbindex;
    kq_thelpentry *textindex;
    int32_t htmlhandle;
    int32_t htmlline;
    int32_t htmlpage;
    int32_t htmlnbindex; // also the next title's anchor
    kq_thelpentry *htmlindex;
    kq_tstringarray *htmlusertype; // owned; null while HTML is closed
    int32_t htmlnbetxtline;
    int32_t *htmletxtline; // each title's first etxt line
    char htmlcontent[kq_help_textsize];
    char htmltitle[kq_help_textsize];
    int32_t etxtcrunch;
    char etxtbitmapdir[kq_help_textsize];
    char etxtname[kq_help_textsize];
    kq_twbtexteditor *etxtdoc; // owned while etxt is open
    int32_t etxtline;
    int32_t etxtpage;
    int32_t etxtnbline; // lines in the document plus 1
    int32_t etxtnbindex;
    kq_thelpentry *etxtindex;
};

// All zero at program start: every style black, nothing open.
extern kq_thelp ptr_thelp;

// "#rrggbb" without the "#" (seven bytes with the end), and RGB565.
void kq_help_colortohex(const int32_t *color, char *out);
int kq_help_colorto565(const int32_t *color);

// ---- settings: stored, nothing written ----

void kq_help_setflagcreateindex();
void kq_help_resetflagcreateindex();
void kq_help_setbackgroundcolor(int a, int r, int g, int b);
void kq_help_setprintcolor(int a, int r, int g, int b);
void kq_help_settitl0color(int a, int r, int g, int b);
void kq_help_settitl1color(int a, int r, int g, int b);
void kq_help_settitl2color(int a, int r, int g, int b);
void kq_help_settitl3color(int a, int r, int g, int b);
void kq_help_setindexcolor(int a, int r, int g, int b);
void kq_help_setcomntcolor(int a, int r, int g, int b);
void kq_help_setcodescolor(int a, int r, int g, int b);
void kq_help_setwarngcolor(int a, int r, int g, int b);
void kq_help_setprinthtmltag(const char *begin, const char *end);
void kq_help_settitl0htmltag(const char *begin, const char *end);
void kq_help_settitl1htmltag(const char *begin, const char *end);
void kq_help_settitl2htmltag(const char *begin, const char *end);
void kq_help_settitl3htmltag(const char *begin, const char *end);
void kq_help_setindexhtmltag(const char *begin, const char *end);
void kq_help_setcomnthtmltag(const char *begin, const char *end);
void kq_help_setcodeshtmltag(const char *begin, const char *end);
void kq_help_setwarnghtmltag(const char *begin, const char *end);
// Loads the picture from etxtbitmapdir (read now) for the etxt output and
// crunches it; an empty name releases it.
void kq_help_sethlinecolor(const char *picture, int a, int r, int g, int b);
void kq_help_setetxtcrunch(int level);
void kq_help_setetxtbitmapdir(const char *dir);
void kq_help_htmlsetcontent(const char *name);

// ---- outputs: opening one already open closes (writes) it first ----

void kq_help_textopen(const char *name);
void kq_help_textclose();
void kq_help_etxtopen(const char *name);
void kq_help_etxtclose();
void kq_help_htmlopen(const char *name, const char *title);
void kq_help_htmlclose();

// ---- the document, into every open output: text, then etxt, then HTML ----

void kq_help_titl0(const char *text, int a, int r, int g, int b);
void kq_help_titl1(const char *text, int a, int r, int g, int b);
void kq_help_titl2(const char *text, int a, int r, int g, int b);
void kq_help_titl3(const char *text, int a, int r, int g, int b);
void kq_help_print(const char *text, int a, int r, int g, int b);
void kq_help_comnt(const char *text, int a, int r, int g, int b);
void kq_help_codes(const char *text, int a, int r, int g, int b);
void kq_help_warng(const char *text, int a, int r, int g, int b);
void kq_help_hline(int a, int r, int g, int b);
void kq_help_pictr(const char *name);
// Every line of a text file as a code line; nothing for a missing file.
void kq_help_ifile(const char *name, int a, int r, int g, int b);
// One raw line, to the HTML output only.
void kq_help_phtml(const char *text);

// ---- the browser ----

// Mounts the archive, runs its script's "main" until it returns, then
// unmounts the archive and releases the script. Nothing for a missing or
// empty file or one that does not mount. 0.
int kq_help_browse(const char *path);

#endif
