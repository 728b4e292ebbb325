#ifndef KQ_WINBOXPRINT_H
#define KQ_WINBOXPRINT_H

// Text in the toolkit's fonts straight into the frame buffer, and the line
// editors. Colours are RGB565 words; -1 to -4 colour script source: normal
// text, inside a comment, a double-quoted string, a single-quoted literal.
// A font index out of range draws nothing and reads no key.

constexpr int kq_winbox_syntaxnormal = -1;
constexpr int kq_winbox_syntaxcomment = -2;
constexpr int kq_winbox_syntaxstring = -3;
constexpr int kq_winbox_syntaxliteral = -4;

// Flags of the extended print, tried in this order: halo (colour2 on both
// diagonals), drop shadow (colour1), engraved (colour1 above left, colour2
// below right); underline alone is plain text. Underline adds the line to
// the first three; any other combination draws nothing.
constexpr int kq_winbox_printunderline = 1;
constexpr int kq_winbox_printhalo = 2;
constexpr int kq_winbox_printshadow = 4;
constexpr int kq_winbox_printengraved = 8;

// The edited text lives in the caller's buffer of this many bytes; the
// editors keep at most one character less.
constexpr int kq_winbox_inputsize = 512;
// The widest field the blocking editor shows, in characters less two.
constexpr int kq_winbox_inputmaxwidth = 509;

// Top left at (x, y); codes below 32 print and advance as '.'. Returns the
// advance of the last character, 0 for an empty text.
int kq_winbox_printfont(const char *text, int x, int y, int font, int colour);
// One '*' per character; the syntax colours draw black.
int kq_winbox_printpasswordfont(const char *text, int x, int y, int font, int colour);
// colour1 of -1 is theme colour 0, colour2 of -1 theme colour 3.
int kq_winbox_printfontextended(const char *text, int x, int y, int font, int colour, int colour1, int colour2,
                                int flags);

// The blocking editor: its own frames (present, then one key) until Return,
// Escape or a left press; the text keeps its edits in every case. The field
// is min(width, 509) + 2 cells wide.
int kq_winbox_inputfont(char *text, int width, int x, int y, int boxcolour, int font, int textcolour);
int kq_winbox_inputpasswordfont(char *text, int width, int x, int y, int boxcolour, int font, int textcolour);
// One frame with the cursor at the end, drawn but not presented: 1 when
// Return was typed in it, else 0.
int kq_winbox_inputfontdynamic(char *text, int width, int x, int y, int boxcolour, int font, int textcolour);

// The same at a window's client origin plus (x, y); nothing without the
// toolkit or for a null window.
struct kq_twbwindow;
int kq_winbox_windowprint(kq_twbwindow *window, const char *text, int x, int y, int font, int colour);
int kq_winbox_windowprintpassword(kq_twbwindow *window, const char *text, int x, int y, int font, int colour);
int kq_winbox_windowinput(kq_twbwindow *window, char *text, int width, int x, int y, int boxcolour, int font,
                          int textcolour);
int kq_winbox_windowinputpassword(kq_twbwindow *window, char *text, int width, int x, int y, int boxcolour,
                                  int font, int textcolour);

#endif
