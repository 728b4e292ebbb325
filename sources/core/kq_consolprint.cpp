// The console's print family: standard output, the lent buffer of the
// newest 500 lines and the log file.
#include "kq_consolprint.h"

#include <cstring>

#include "kq_host.h"
#include "kq_str.h"
#include "kq_sys.h"

namespace {

constexpr int kq_consolprint_textsize = kq_winbox_consolnbline * kq_winbox_consollinesize;
constexpr int kq_consolprint_refresh = 7;

// Counts the traces while no toolkit lends its counter.
int32_t kq_consolprint_owncounter = 0;

char *kq_consolprint_line(int line)
{
    return ptr_tconsolprint.text + line * kq_winbox_consollinesize;
}

// Moves every line up by one and starts an empty newest line.
void kq_consolprint_scroll(int colour)
{
    std::memmove(ptr_tconsolprint.text, kq_consolprint_line(1),
                 static_cast<size_t>(kq_consolprint_textsize - kq_winbox_consollinesize));
    std::memmove(ptr_tconsolprint.color, ptr_tconsolprint.color + 1, (kq_winbox_consolnbline - 1) * sizeof(uint16_t));
    std::memset(kq_consolprint_line(kq_winbox_consolnbline - 1), 0, kq_winbox_consollinesize);
    ptr_tconsolprint.color[kq_winbox_consolnbline - 1] = static_cast<uint16_t>(colour);
}

// Each call starts a new line; a line feed ends one, text wraps every 70
// characters and carriage returns are dropped.
void kq_consolprint_append(const char *text, int colour)
{
    char *last = kq_consolprint_line(kq_winbox_consolnbline - 1);
    int c = 0;
    if (text[0] == 0) {
        kq_consolprint_scroll(colour);
        return;
    }
    for (const char *p = text; *p != 0; p++) {
        if (c % kq_winbox_consollinesize == 0) {
            kq_consolprint_scroll(colour);
            c = 0;
        }
        if (*p == '\n')
            c = 0;
        else if (*p != '\r')
            last[c++] = *p;
    }
}

// The print family's line: text, ":" and the value already written in suffix.
int kq_consolprint_trace(const char *text, const char *suffix)
{
    char line[kq_str_size];
    kq_str_copy(line, text != nullptr ? text : "");
    if (suffix != nullptr) {
        kq_str_append(line, ":");
        kq_str_append(line, suffix);
    }
    kq_winbox_printconsol(line);
    int32_t *counter = ptr_tconsolprint.counter != nullptr ? ptr_tconsolprint.counter : &kq_consolprint_owncounter;
    (*counter)++;
    if (*counter > kq_consolprint_refresh) {
        *counter = 0;
        kq_consolprint_show(-1, -1);
    }
    return 0;
}

} // namespace

kq_tconsolprint ptr_tconsolprint;

void kq_consolprint_lend(char *text, uint16_t *color, int32_t *counter, int (*show)(int x, int y))
{
    // A buffer without its colours (or the reverse) would be written half.
    const bool whole = text != nullptr && color != nullptr;
    ptr_tconsolprint.text = whole ? text : nullptr;
    ptr_tconsolprint.color = whole ? color : nullptr;
    ptr_tconsolprint.counter = counter;
    ptr_tconsolprint.show = show;
}

void kq_consolprint_setlog(void (*log)(const char *text), void (*killlog)(const char *name))
{
    ptr_tconsolprint.log = log;
    ptr_tconsolprint.killlog = killlog;
}

void kq_consolprint_clearlog(const char *name)
{
    if (ptr_tconsolprint.killlog != nullptr)
        ptr_tconsolprint.killlog(name);
}

int kq_consolprint_show(int x, int y)
{
    if (ptr_tconsolprint.show != nullptr)
        ptr_tconsolprint.show(x, y);
    return 0;
}

int kq_winbox_printdirectconsol(const char *text, int colour)
{
    if (text == nullptr)
        text = "";
    kq_driver_printconsol(text);
    if (ptr_tconsolprint.text != nullptr)
        kq_consolprint_append(text, colour);
    return 0;
}

int kq_winbox_printcolorconsol(const char *text, int colour)
{
    if (text == nullptr)
        text = "";
    kq_winbox_printdirectconsol(text, colour);
    if (kq_sys_islogenabled() != 0 && ptr_tconsolprint.log != nullptr)
        ptr_tconsolprint.log(text);
    return 0;
}

int kq_winbox_printconsol(const char *text)
{
    return kq_winbox_printcolorconsol(text, 0);
}

int kq_winbox_print(const char *text)
{
    return kq_consolprint_trace(text, nullptr);
}

int kq_winbox_printint(const char *text, int value)
{
    char v[kq_str_size];
    kq_str_inttodec(v, value);
    return kq_consolprint_trace(text, v);
}

int kq_winbox_printhex(const char *text, int value)
{
    char v[kq_str_size];
    kq_str_inttohex(v, value);
    return kq_consolprint_trace(text, v);
}

// Addresses are written with all 16 digits so that none is cut.
int kq_winbox_printvoid(const char *text, const void *value)
{
    char v[kq_str_size];
    kq_str_longtohex(v, static_cast<long>(reinterpret_cast<uintptr_t>(value)));
    return kq_consolprint_trace(text, v);
}

int kq_winbox_printfloat(const char *text, float value)
{
    char v[kq_str_size];
    kq_str_floattodec(v, value);
    return kq_consolprint_trace(text, v);
}
