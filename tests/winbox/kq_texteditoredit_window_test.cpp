// The modal text editor on a real window with a software OpenGL: CTest runs
// this binary through scripts/run-engine.sh, which starts a virtual display
// when none is set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_mouse.h"
#include "kq_screen.h"
#include "kq_testglscript.h"
#include "kq_testwinbox.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace {

kq_ttestglscript &script = kq_testglscript;
constexpr auto keydown = kq_testglscript_key;
constexpr auto click = kq_testglscript_click;

void text(int frame, char c)
{
    kq_testglscript_text(frame, std::string(1, c));
}

// Forty lines of script: syntax colours, comments and strings, two lines
// of their own colour and a picture under line 6.
kq_twbtexteditor *script40()
{
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    kq_tbitmap *b = kq_bitmap_create("logo", 96, 40, 16);
    auto *p = reinterpret_cast<uint16_t *>(b->picture);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 96; x++)
            p[y * 96 + x] = static_cast<uint16_t>(((x * 31 / 95) << 11) | ((y * 63 / 39) << 5) | 0x10);
    kq_winbox_texteditorinsertbitmap(doc, b);
    for (int i = 0; i < 40; i++) {
        std::string line;
        int colour = -1;
        switch (i % 8) {
        case 0:
            line = "function step" + std::to_string(i) + "(int n)";
            break;
        case 1:
            line = "  // advance the counter by " + std::to_string(i);
            break;
        case 2:
            line = "  print(\"line " + std::to_string(i) + "\", 'x') /* both */ + 1";
            break;
        case 3:
            line = "  n = n * " + std::to_string(i) + ";";
            colour = i == 3 ? 0x001F : 0x07E0;
            break;
        default:
            line = "  value" + std::to_string(i) + " = \"text\" // note";
            break;
        }
        kq_winbox_texteditorinsertline(doc, line.c_str(), colour, i == 6 ? 0 : -1, -1);
    }
    return doc;
}

using kq_texteditorwindow = kq_testglscriptidlewindow;

} // namespace

TEST_F(kq_texteditorwindow, the_modal_editor_after_typed_keys_matches_the_golden_picture)
{
    kq_screen_clear();
    kq_twbtexteditor *doc = script40();
    // Where the window and its request box stand, from throwaway copies.
    kq_twbtexteditor *probe = nullptr;
    kq_winbox_texteditorcreate("Probe", &probe, -1, -1, -1, -1, 0, 0);
    ASSERT_NE(probe->view.window, nullptr);
    const kq_twbwindow w = *probe->view.window;
    kq_winbox_texteditorrelease(probe);
    kq_winbox_texteditorfree(probe);
    kq_tbitmap *rb = kq_winbox_windowcreatebitmap("Request", 286, 72, nullptr, 0, 0, 0);
    kq_twbwindow *request = kq_winbox_windowcreate("Request", rb, nullptr, kq_wbwindow_flagnone, -1, -1);
    ASSERT_NE(request, nullptr);
    const int okx = request->posx + request->bordersize + 4 + 4, oky = request->posy + request->headsize + 120 + 4;
    kq_winbox_windowkill(request);

    // The start-up cursor glides to (2, 3) over the first frames; then a
    // word is typed and a block is marked from its end across three lines.
    kq_winbox_texteditorsetstartupcursor(2, 3);
    int n = 40;
    for (char c : std::string("new "))
        text(n++, c);
    keydown(n, SDL_SCANCODE_F1);
    n += 2;
    for (SDL_Scancode k : {SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT, SDL_SCANCODE_RIGHT})
        keydown(n, k), n += 2;
    std::vector<uint16_t> shot;
    script.snapshots[n + 20] = &shot;
    const int closex = w.posx + w.clientsizex + 2 * w.bordersize - 3, closey = w.posy + 3;
    click(n + 22, closex, closey);
    click(n + 26, okx, oky);
    EXPECT_EQ(kq_winbox_texteditor("Script", &doc, -1, -1, -1, -1, 0, 0), 0);
    int x = 0, y = 0;
    kq_winbox_texteditorgetstartupcursor(&x, &y);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 5);
    char *line = nullptr;
    kq_winbox_texteditorgetline(doc, &line, nullptr, nullptr, 3);
    EXPECT_STREQ(line, "  new n = n * 3;");
    ASSERT_EQ(shot.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(shot), "texteditor"));
    kq_winbox_texteditorfree(doc);
    kq_winbox_texteditorsetstartupcursor(0, 0);
}
