#ifndef KQ_CONSOLPRINT_H
#define KQ_CONSOLPRINT_H

// The console where every module reports: a line goes to standard output,
// into the console buffer of the newest 500 lines (while the toolkit is
// installed and lends its buffer) and to the log file (while logging is on).
// The console windows that show the buffer are the toolkit's (kq_winbox.h).

#include <cstdint>

constexpr int kq_winbox_consolnbline = 500;
constexpr int kq_winbox_consollinesize = 70;
constexpr int kq_winbox_consolfirstshown = 473;
// Loaders print their warnings in this colour.
constexpr int kq_winbox_warningcolor = 0x8000;

// What the layers above lend the console. The toolkit lends its buffer of
// 500 lines of 70 bytes (oldest first) with their RGB565 colours, its trace
// counter and its console view while it is installed; the file layer lends
// the log writer, so that the log's name may use its volumes and keys.
struct kq_tconsolprint {
    char *text;                     // null: no buffer, the lines only printed
    uint16_t *color;
    int32_t *counter;               // print-family lines since the last refresh
    int (*show)(int x, int y);      // the console view, every eighth trace
    void (*log)(const char *text);  // appends text and "\n" to the log file
    void (*killlog)(const char *name); // deletes the log file
};
extern kq_tconsolprint ptr_tconsolprint;

// Lends (or, with nulls, takes back) the toolkit's buffer, counter and view.
void kq_consolprint_lend(char *text, uint16_t *color, int32_t *counter, int (*show)(int x, int y));
void kq_consolprint_setlog(void (*log)(const char *text), void (*killlog)(const char *name));
// Deletes the log file of that name through the lent writer; a missing one is fine.
void kq_consolprint_clearlog(const char *name);
// The console view when one is lent, else nothing; 0.
int kq_consolprint_show(int x, int y);

// Standard output, and the buffer while installed; never logged (the fatal report uses it).
int kq_winbox_printdirectconsol(const char *text, int colour);
// As above, then the text and "\n" appended to the log while logging is on.
int kq_winbox_printcolorconsol(const char *text, int colour);
int kq_winbox_printconsol(const char *text);

// Quick traces: text, ":" and the value; every eighth shows the console.
int kq_winbox_print(const char *text);
int kq_winbox_printint(const char *text, int value);
int kq_winbox_printhex(const char *text, int value);
int kq_winbox_printvoid(const char *text, const void *value);
int kq_winbox_printfloat(const char *text, float value);

#endif
