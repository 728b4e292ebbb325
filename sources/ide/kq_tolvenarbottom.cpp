// The bottom window: the newest console lines over a prompt; a click reads
// one console command there and runs it.
#include "kq_tolvenar.h"

#include <algorithm>
#include <cstdio>

#include "kq_consolprint.h"
#include "kq_tolvenar_local.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"
#include "kq_winboxwindow.h"

namespace {

// Rows of 12 pixels starting at 4, which puts the prompt at 4 + 4 * 12 = 52.
constexpr int kq_tolvenar_bottomlines = 4;
constexpr int kq_tolvenar_white = 0xFFFF;

struct kq_ttolvenarwhitebox {
    int x = 0, y = 0, w = 0;
};

kq_ttolvenarwhitebox kq_tolvenar_whitebox(kq_twbwindow *win)
{
    return {kq_winbox_windowgetposxressource(win, "Whitebox"), kq_winbox_windowgetposyressource(win, "Whitebox"),
            kq_winbox_windowgetsizexressource(win, "Whitebox")};
}

} // namespace

void kq_tolvenar_displaybottomwindow()
{
    kq_twbwindow *win = ptr_ttolvenar.bottomwindow;
    if (win == nullptr)
        return;
    kq_winbox_windowdisplay(win);
    const kq_ttolvenarwhitebox b = kq_tolvenar_whitebox(win);
    // Columns of 8 pixels that fit: a box 336 wide gives 320 / 8 + 1 = 41. The clamp matters
    // because printf takes a negative precision as none and would print the whole text.
    const int c = std::max((b.w - 16) / 8 + 1, 0);
    const int n = kq_winbox_getconsolnbline();
    // With no console line the prompt stays white.
    int colour = kq_tolvenar_white;
    for (int k = 0; k < kq_tolvenar_bottomlines; k++) {
        // With only two console lines, k = 0 and 1 give negative numbers and are skipped, so the
        // text sits right above the prompt.
        const int line = n - kq_tolvenar_bottomlines + k;
        if (line < 0)
            continue;
        char text[128] = {};
        // Overwrites colour each time, which leaves the prompt in the colour of the newest line.
        kq_winbox_getconsolline(line, text, &colour);
        char cut[128];
        std::snprintf(cut, sizeof cut, "%.*s", c, text);
        kq_winbox_windowprint(win, cut, b.x + 4, b.y + 4 + 12 * k, 1, colour);
    }
    kq_winbox_windowprint(win, "> ", b.x + 4, b.y + 52, 1, colour);
}

void kq_tolvenar_managebottomwindow()
{
    kq_twbwindow *win = ptr_ttolvenar.bottomwindow;
    if (win == nullptr)
        return;
    int x = 0, y = 0;
    kq_winbox_windowtestdynamic(win, &x, &y);
    if (kq_winbox_windowtestressource(win, "Whitebox") == 0)
        return;
    const kq_ttolvenarwhitebox b = kq_tolvenar_whitebox(win);
    // Capped at the buffer's capacity, so the terminator written at line[m] stays inside the
    // array.
    const int m = std::min((b.w - 16) / 8 - 3, kq_tolvenar_commandsize);
    if (m <= 0)
        return;
    char line[kq_tolvenar_commandsize + 1] = {};
    // Starts 16 pixels right of the prompt, the width of its two characters.
    kq_winbox_windowinput(win, line, m, b.x + 20, b.y + 52, kq_tolvenar_white, 1, 0);
    // The editor scrolls past its field; the command is what the field holds.
    line[m] = 0;
    // Room for "> ", a full command and the terminator.
    char echo[kq_tolvenar_commandsize + 3];
    std::snprintf(echo, sizeof echo, "> %s", line);
    // Echoed before the command runs, so that its output appears below it.
    kq_winbox_printconsol(echo);
    kq_tolvenar_terminalcommand(line);
    ptr_ttolvenar.flags |= kq_tolvenar_flagredraw;
}
