#ifndef KQ_TESTTOOLS_H
#define KQ_TESTTOOLS_H

// Where the crypt tool's window and the toolkit's text dialogs put their
// controls, probed the way the dialog driver probes a dialog, and the
// checks of the benchmark's lines.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_testdialog.h"
#include "kq_tolvenartools.h"
#include "kq_winboxwindow.h"

constexpr kq_ttestdialogsize kq_testtools_crypt{kq_tolvenar_crypttitle, kq_tolvenar_cryptsizex,
                                               kq_tolvenar_cryptsizey};
// "Password" and "Select name": a 64-character input, Ok and Cancel.
constexpr kq_ttestdialogsize kq_testtools_textbox{"Password", 264, 26};
constexpr kq_ttestdialogsize kq_testtools_console{"Winbox console", 298, 195};

inline std::vector<uint8_t> kq_testtools_bytes(const std::filesystem::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void kq_testtools_write(const std::filesystem::path &p, const std::vector<uint8_t> &b)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

// How many console lines are exactly line.
inline int kq_testtools_count(const std::vector<std::string> &lines, const std::string &line)
{
    int c = 0;
    for (const std::string &l : lines)
        c += l == line ? 1 : 0;
    return c;
}

template <typename M> kq_ttestdialogpoint kq_testtools_middle(const kq_ttestdialogsize &d, M make)
{
    const kq_ttestdialogrect r = kq_testdialog_probe(d, make);
    return {r.x + r.w / 2, r.y + r.h / 2};
}

// A crypt button by its control name.
inline kq_ttestdialogpoint kq_testtools_cryptbutton(const char *name)
{
    for (const kq_ttolvenarcryptbutton &b : kq_tolvenar_cryptbuttons)
        if (std::strcmp(b.name, name) == 0)
            return kq_testdialog_button(kq_testtools_crypt, b.label, b.x, b.y);
    return {};
}

// The middle of a text input of a dialog, at units (x, y), width characters.
inline kq_ttestdialogpoint kq_testtools_input(const kq_ttestdialogsize &d, int x, int y, int width)
{
    return kq_testtools_middle(d, [&](kq_twbwindow *w) {
        static char value[512];
        kq_winbox_windowcreatecharinputressource(w, "Input", "", x, y, width, value, 0);
        return "Input";
    });
}

// "Source" (row 0) or "Target" (row 1).
inline kq_ttestdialogpoint kq_testtools_cryptinput(int row)
{
    return kq_testtools_input(kq_testtools_crypt, 1, row == 0 ? 4 : 17, 58);
}

// The separator under the inputs: a click there leaves the key document.
inline kq_ttestdialogpoint kq_testtools_cryptline()
{
    return kq_testtools_middle(kq_testtools_crypt, [](kq_twbwindow *w) {
        kq_winbox_windowcreatelineressource(w, "Line1", "", 2, 31, 298, 0);
        return "Line1";
    });
}

// The key document's box, near its top-left corner.
inline kq_ttestdialogpoint kq_testtools_cryptbox()
{
    const kq_ttestdialogrect r = kq_testdialog_probe(kq_testtools_crypt, [](kq_twbwindow *w) {
        kq_winbox_windowcreatewhiteboxressource(w, "Texteditor", "", 3, 37, 232, 108, 0);
        return "Texteditor";
    });
    return {r.x + 40, r.y + 8};
}

inline kq_ttestdialogpoint kq_testtools_textinput()
{
    return kq_testtools_input(kq_testtools_textbox, 2, 2, 64);
}

inline kq_ttestdialogpoint kq_testtools_textok()
{
    return kq_testdialog_button(kq_testtools_textbox, "Ok", 2, 14);
}

// The file selector's name input and its "Select".
inline kq_ttestdialogpoint kq_testtools_fileinput()
{
    return kq_testtools_input(kq_testdialog_fileselector, 87, 162, 40);
}

inline kq_ttestdialogpoint kq_testtools_fileselect()
{
    return kq_testdialog_button(kq_testdialog_fileselector, "  Select   ", 221, 177);
}

inline kq_ttestdialogpoint kq_testtools_consoleclose()
{
    return kq_testdialog_button(kq_testtools_console, "Close", 272, 183);
}

// A run of a tool scripted from the next frame on, through the dialog
// driver on the scripted host: each step leaves two idle frames after it.
struct kq_ttoolscript {
    const kq_ttestdialoghostdriver &dialog;
    int n = 2;
    void click(kq_ttestdialogpoint p) { n = dialog.click(n, p) + 2; }
    void type(kq_ttestdialogpoint p, const std::string &text) { n = dialog.clicker.type(dialog.click(n, p), 0, text) + 2; }
    void input(int row, const std::string &text) { type(kq_testtools_cryptinput(row), text); }
    void files(const std::string &source, const std::string &target)
    {
        input(0, source);
        input(1, target);
    }
    void press(const char *name) { click(kq_testtools_cryptbutton(name)); }
    void text(const std::string &t)
    {
        type(kq_testtools_textinput(), t);
        click(kq_testtools_textok());
    }
    void method(int type) { n = dialog.select(n, type) + 2; }
    void request(bool ok) { n = dialog.request(n, ok) + 2; }
    void console() { click(kq_testtools_consoleclose()); }
    void close() { click(kq_testdialog_close(kq_testtools_crypt)); }
    // A name typed into the file selector, then "Select".
    void file(const std::string &name)
    {
        type(kq_testtools_fileinput(), name);
        click(kq_testtools_fileselect());
    }
};

// The number a benchmark line prints before " milliseconds" or
// " triangles", and its check value between the last "0x" and ")."; true
// when the check value xored with the constant gives the number's low
// 32 bits.
inline bool kq_testtools_checkline(const std::string &line, int64_t *number)
{
    const std::string head = "Benchmark result: ";
    if (line.rfind(head, 0) != 0)
        return false;
    *number = std::stoll(line.substr(head.size()));
    const size_t at = line.rfind("0x");
    if (at == std::string::npos || line.size() < at + 12 || line.substr(at + 10) != ").")
        return false;
    const uint32_t check = static_cast<uint32_t>(std::stoul(line.substr(at + 2, 8), nullptr, 16));
    return (check ^ kq_tolvenar_getbenchmarkcheck()) == static_cast<uint32_t>(static_cast<uint64_t>(*number));
}

#endif
