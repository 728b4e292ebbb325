// The toolkit's console: standard output, the buffer of the newest 500
// lines and the log file.
#include "kq_winbox.h"

#include <cstring>

#include "kq_driver.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_sys.h"

kq_twinbox ptr_twinbox;

namespace {

constexpr int kq_winbox_consoltextsize = kq_winbox_consolnbline * kq_winbox_consollinesize;
constexpr int kq_winbox_consolcolorsize = kq_winbox_consolnbline * static_cast<int>(sizeof(uint16_t));
constexpr int kq_winbox_printrefresh = 7;

constexpr kq_twinboxcolor kq_winbox_theme[kq_winbox_nbcolor] = {
    {0x0000, 255, 0, 0, 0},
    {0x4208, 255, 64, 64, 64},
    {0x738e, 255, 112, 112, 112},
    {0xc618, 255, 192, 192, 192},
    {0xffff, 255, 255, 255, 255},
};

char *kq_winbox_consolline(int line)
{
    return ptr_twinbox.consoltext + line * kq_winbox_consollinesize;
}

// Moves every line up by one and starts an empty newest line.
void kq_winbox_consolscroll(int colour)
{
    std::memmove(ptr_twinbox.consoltext, kq_winbox_consolline(1),
                 static_cast<size_t>(kq_winbox_consoltextsize - kq_winbox_consollinesize));
    std::memmove(ptr_twinbox.consolcolor, ptr_twinbox.consolcolor + 1,
                 (kq_winbox_consolnbline - 1) * sizeof(uint16_t));
    std::memset(kq_winbox_consolline(kq_winbox_consolnbline - 1), 0, kq_winbox_consollinesize);
    ptr_twinbox.consolcolor[kq_winbox_consolnbline - 1] = static_cast<uint16_t>(colour);
}

// Each call starts a new line; a line feed ends one, text wraps every 70
// characters and carriage returns are dropped.
void kq_winbox_consolappend(const char *text, int colour)
{
    char *last = kq_winbox_consolline(kq_winbox_consolnbline - 1);
    int c = 0;
    if (text[0] == 0) {
        kq_winbox_consolscroll(colour);
        return;
    }
    for (const char *p = text; *p != 0; p++) {
        if (c % kq_winbox_consollinesize == 0) {
            kq_winbox_consolscroll(colour);
            c = 0;
        }
        if (*p == '\n')
            c = 0;
        else if (*p != '\r')
            last[c++] = *p;
    }
}

// Opened, appended to and closed for every line, so the log is complete
// even when the program stops abruptly.
void kq_winbox_logappend(const char *text)
{
    if (kq_sys_islogenabled() == 0)
        return;
    const char *name = kq_sys_getlogfilename();
    if (name == nullptr || name[0] == 0)
        return;
    // Printing is a side effect: the caller's file outcome stays as it was.
    int error = kq_file_error;
    int handle = -1;
    kq_file_open(name, &handle, 0);
    if (handle >= 0) {
        kq_file_seek(handle, 0, 2);
        kq_file_write(handle, text, static_cast<int>(std::strlen(text)));
        kq_file_write(handle, "\n", 1);
        kq_file_close(handle);
    }
    kq_file_error = error;
}

// The print family's line: text, ":" and the value already written in suffix.
int kq_winbox_printtrace(const char *text, const char *suffix)
{
    char line[kq_str_size];
    kq_str_copy(line, text != nullptr ? text : "");
    if (suffix != nullptr) {
        kq_str_append(line, ":");
        kq_str_append(line, suffix);
    }
    kq_winbox_printconsol(line);
    ptr_twinbox.printcounter++;
    if (ptr_twinbox.printcounter > kq_winbox_printrefresh) {
        ptr_twinbox.printcounter = 0;
        kq_winbox_showconsol(-1, -1);
    }
    return 0;
}

} // namespace

int kq_winbox_install()
{
    kq_winbox_uninstall();
    ptr_twinbox.consoltext = static_cast<char *>(kq_mem_clearalloc(kq_winbox_consoltextsize));
    ptr_twinbox.consolcolor = static_cast<uint16_t *>(kq_mem_clearalloc(kq_winbox_consolcolorsize));
    if (ptr_twinbox.consoltext == nullptr || ptr_twinbox.consolcolor == nullptr) {
        kq_winbox_uninstall();
        return -1;
    }
    ptr_twinbox.consolfirstline = kq_winbox_consolfirstshown;
    ptr_twinbox.printcounter = 0;
    std::memcpy(ptr_twinbox.color, kq_winbox_theme, sizeof kq_winbox_theme);
    return 0;
}

int kq_winbox_uninstall()
{
    if (ptr_twinbox.consoltext != nullptr)
        kq_mem_dealloc(ptr_twinbox.consoltext);
    if (ptr_twinbox.consolcolor != nullptr)
        kq_mem_dealloc(ptr_twinbox.consolcolor);
    ptr_twinbox = kq_twinbox{};
    return 0;
}

int kq_winbox_getcolor1()
{
    return ptr_twinbox.color[1].value;
}

int kq_winbox_getcolor2()
{
    return ptr_twinbox.color[2].value;
}

int kq_winbox_getcolor3()
{
    return ptr_twinbox.color[3].value;
}

int kq_winbox_getcolor4()
{
    return ptr_twinbox.color[4].value;
}

int kq_winbox_printdirectconsol(const char *text, int colour)
{
    if (text == nullptr)
        text = "";
    kq_driver_printconsol(text);
    if (ptr_twinbox.consoltext != nullptr)
        kq_winbox_consolappend(text, colour);
    return 0;
}

int kq_winbox_printcolorconsol(const char *text, int colour)
{
    if (text == nullptr)
        text = "";
    kq_winbox_printdirectconsol(text, colour);
    kq_winbox_logappend(text);
    return 0;
}

int kq_winbox_printconsol(const char *text)
{
    return kq_winbox_printcolorconsol(text, 0);
}

int kq_winbox_print(const char *text)
{
    return kq_winbox_printtrace(text, nullptr);
}

int kq_winbox_printint(const char *text, int value)
{
    char v[kq_str_size];
    kq_str_inttodec(v, value);
    return kq_winbox_printtrace(text, v);
}

int kq_winbox_printhex(const char *text, int value)
{
    char v[kq_str_size];
    kq_str_inttohex(v, value);
    return kq_winbox_printtrace(text, v);
}

// Addresses are written with all 16 digits so that none is cut.
int kq_winbox_printvoid(const char *text, const void *value)
{
    char v[kq_str_size];
    kq_str_longtohex(v, static_cast<long>(reinterpret_cast<uintptr_t>(value)));
    return kq_winbox_printtrace(text, v);
}

int kq_winbox_printfloat(const char *text, float value)
{
    char v[kq_str_size];
    kq_str_floattodec(v, value);
    return kq_winbox_printtrace(text, v);
}

int kq_winbox_getconsolnbline()
{
    return kq_winbox_consolnbline;
}

int kq_winbox_getconsolline(int line, char *buffer, int *colour)
{
    int c = 0;
    if (buffer != nullptr) {
        if (ptr_twinbox.consoltext != nullptr && line >= 0 && line < kq_winbox_consolnbline) {
            std::memcpy(buffer, kq_winbox_consolline(line), kq_winbox_consollinesize);
            buffer[kq_winbox_consollinesize] = 0;
        } else {
            buffer[0] = 0;
        }
    }
    if (ptr_twinbox.consolcolor != nullptr && line >= 0 && line < kq_winbox_consolnbline)
        c = ptr_twinbox.consolcolor[line];
    if (colour != nullptr)
        *colour = c;
    return 0;
}

int kq_winbox_setconsolline(int line, const char *text, int colour)
{
    if (ptr_twinbox.consoltext == nullptr || line < 0 || line >= kq_winbox_consolnbline)
        return 0;
    char *dst = kq_winbox_consolline(line);
    std::memset(dst, 0, kq_winbox_consollinesize);
    if (text != nullptr)
        for (int i = 0; i < kq_winbox_consollinesize && text[i] != 0; i++)
            dst[i] = text[i];
    ptr_twinbox.consolcolor[line] = static_cast<uint16_t>(colour);
    return 0;
}

int kq_winbox_clearconsol()
{
    if (ptr_twinbox.consoltext != nullptr)
        std::memset(ptr_twinbox.consoltext, 0, kq_winbox_consoltextsize);
    return 0;
}

// The console views draw into the screen; without a screen they only
// keep the shared scroll position.
int kq_winbox_showconsol(int, int)
{
    if (ptr_twinbox.consoltext != nullptr)
        ptr_twinbox.consolfirstline = kq_winbox_consolfirstshown;
    return 0;
}

int kq_winbox_showdirectconsol()
{
    if (ptr_twinbox.consoltext != nullptr)
        ptr_twinbox.consolfirstline = kq_winbox_consolfirstshown;
    return 0;
}

int kq_winbox_directconsol()
{
    kq_winbox_showdirectconsol();
    const kq_tdriverhooks *hooks = kq_driver_gethooks();
    if (hooks->directconsol != nullptr)
        return hooks->directconsol(hooks->user);
    // Nothing is on screen to wait for, so there is no click to wait for either.
    return 0;
}
