// The help outputs and the browser on a real window with a software OpenGL:
// CTest runs this binary through scripts/run-engine.sh, which starts a
// virtual display when none is set.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_filevirtual.h"
#include "kq_help.h"
#include "kq_help_bind.h"
#include "kq_keyboard_bind.h"
#include "kq_mouse.h"
#include "kq_mouse_bind.h"
#include "kq_packfile.h"
#include "kq_plugin.h"
#include "kq_screen.h"
#include "kq_testglscript.h"
#include "kq_testhelp.h"
#include "kq_testwinbox.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox_bind.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovtools.h"

namespace fs = std::filesystem;

namespace {

// A reference, not a copy: a snapshot entered through this name lands in the shared script that
// drives the frames.
kq_ttestglscript &script = kq_testglscript;

// A picture of colour bands, saved where the etxt output loads it.
void bands(const char *name, int width, int height)
{
    kq_tbitmap *b = kq_bitmap_create(name, width, height, 16);
    auto *p = reinterpret_cast<uint16_t *>(b->picture);
    // Packs 5-6-5 pixels: red grows from 0 in the first column to 31 in the last, green grows with
    // the row, blue stays 8. At width 120, x = 119 gives 119 * 31 / 119 = 31; at height 40, y = 39
    // gives 39 * 63 / 40 = 61. The width must be at least 2, since the red step divides by width -
    // 1.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            p[y * width + x] = static_cast<uint16_t>(((x * 31 / (width - 1)) << 11) | ((y * 63 / height) << 5) | 8);
    ASSERT_EQ(kq_bitmap_saveall(b, name), 0);
    kq_bitmap_free(b);
}

class kq_helpwindow : public kq_testglscriptdirwindow {
protected:
    void SetUp() override
    {
        kq_testglscriptdirwindow::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone, so it has
        // to be asked for here before anything relies on the window.
        if (IsSkipped() || HasFatalFailure())
            return;
        kq_plugin_install();
        // The archive script below imports these four modules by name, so their answers must be
        // registered before it is compiled.
        for (int (*f)() : {kq_winbox_ginstall, kq_keyboard_ginstall, kq_mouse_ginstall, kq_help_ginstall})
            kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(f), 1);
        kq_screen_clear();
        // The record is global; zeroing it keeps settings of an earlier test out of this one's
        // picture.
        ptr_thelp = {};
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that stopped early, hence the test on hooks. The
        // document is closed before the record is zeroed, because zeroing would drop the pointer
        // to a document still open.
        if (hooks != nullptr) {
            kq_help_etxtclose();
            ptr_thelp = {};
            kq_plugin_uninstall();
        }
        kq_testglscriptdirwindow::TearDown();
    }
};

} // namespace

// A generated document, reloaded from its file and shown in the editor.
TEST_F(kq_helpwindow, an_etxt_document_shows_in_the_text_editor_as_its_golden_picture)
{
    bands("shot.tga", 120, 40);
    bands("rule.tga", 240, 6);
    kq_help_setetxtbitmapdir(".");
    kq_help_setetxtcrunch(0);
    // The rule's picture is loaded and crunched during this call, so the directory, the crunch
    // level and the file itself must be in place before it.
    kq_help_sethlinecolor("rule.tga", 255, 0, 0, 0);
    kq_help_settitl0color(0, 0, 0, 160);
    kq_help_setcomntcolor(0, 0, 128, 0);
    kq_help_setprintcolor(255, 0, 0, 0);
    kq_help_etxtopen("guide.etx");
    // A leading 255 means no colour is given, so the title takes the one from settitl0color; the
    // title after it leads with 0 and brings its own.
    kq_help_titl0("Guide", 255, 0, 0, 0);
    kq_help_titl1("Getting started", 0, 160, 0, 0);
    kq_help_print("Lines in the default colour,", 255, 0, 0, 0);
    kq_help_print("and one in a colour of its own.", 0, 200, 0, 200);
    kq_help_comnt("a comment line", 255, 0, 0, 0);
    kq_help_codes("x = 10; // c", 0, 0, 0, 255);
    kq_help_pictr("shot.tga");
    kq_help_hline(255, 0, 0, 0);
    kq_help_warng("Mind the gap!", 0, 255, 0, 0);
    kq_help_etxtclose();
    kq_twbtexteditor *doc = kq_winbox_texteditorload("guide.etx");
    ASSERT_NE(doc, nullptr);
    // The two pictures are the one from pictr and the one the rule draws.
    ASSERT_EQ(kq_winbox_texteditorgetnbbitmap(doc), 2);
    std::vector<uint16_t> shot;
    // The snapshot is asked for before the window opens, 12 frames ahead, so the editor has drawn
    // several times before its picture is taken.
    script.snapshots[kq_testglscript_later(12)] = &shot;
    kq_winbox_texteditorcreate("Guide", &doc, -1, -1, -1, -1, 0, 0);
    ASSERT_NE(doc->view.window, nullptr);
    // Runs until the script fills shot; the vector must therefore stay alive and in place for the
    // whole loop.
    while (shot.empty()) {
        kq_winbox_texteditordisplay(doc);
        kq_mouse_displaydynamic();
        kq_winbox_texteditormanage(&doc);
    }
    kq_winbox_texteditorrelease(doc);
    kq_winbox_texteditorfree(doc);
    ASSERT_EQ(shot.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(shot), "help", "etxt"));
}

// The browser runs the archive's script: it writes its page through the
// generator's script functions, shows it in an editor window of its own
// and leaves on Escape.
TEST_F(kq_helpwindow, a_help_archive_shows_its_page_and_escape_leaves)
{
    // In the script, state starts at -1 so that the loop is entered, and it stays there while the
    // editor is open. Escape is read after texteditormanage has set state; the other way round,
    // the editor's answer would overwrite the 0 that ends the loop.
    ASSERT_TRUE(kq_testhelp_archive("doc.hlp",
                                    "import tolvenarkq.kq_winbox\n"
                                    "import tolvenarkq.kq_keyboard\n"
                                    "import tolvenarkq.kq_mouse\n"
                                    "import tolvenarkq.kq_help\n"
                                    "class help\n"
                                    "dim doc,long\n"
                                    "dim state,int\n"
                                    "dim escape,int\n"
                                    "label main\n"
                                    "kq_help_settitl1color(0,0,0,160)\n"
                                    "kq_help_etxtopen(string::\"page.etx\")\n"
                                    "kq_help_titl1(string::\"Welcome to the help\",255,0,0,0)\n"
                                    "kq_help_print(string::\"Pages are shown in an editor window.\",0,0,0,0)\n"
                                    "kq_help_comnt(string::\"Escape leaves.\",0,0,128,0)\n"
                                    "kq_help_codes(string::\"x = 10; // c\",0,0,0,255)\n"
                                    "kq_help_hline(0,160,0,0)\n"
                                    "kq_help_etxtclose()\n"
                                    "doc = kq_winbox_texteditorload(string::\"page.etx\")\n"
                                    "kq_winbox_texteditorcreate(string::\"Help\",doc,-1,-1,-1,-1,0,0)\n"
                                    "state = -1\n"
                                    "while(state,==,-1)\n"
                                    "kq_winbox_texteditordisplay(doc)\n"
                                    "kq_mouse_displaydynamic()\n"
                                    "state = kq_winbox_texteditormanage(doc)\n"
                                    "escape = kq_keyboard_getkey(kq_keyboard_virtualkeyesc)\n"
                                    "if(escape,!=,0)\n"
                                    "state = 0\n"
                                    "endif\n"
                                    "wend\n"
                                    "kq_winbox_texteditorrelease(doc)\n"
                                    "kq_winbox_texteditorfree(doc)\n"
                                    "ret\n"));
    const int images = kq_filevirtual_getnbfilevirtual();
    std::vector<uint16_t> shot;
    const int at = kq_testglscript_later(20);
    script.snapshots[at] = &shot;
    // The key comes two frames after the snapshot, so the page is still up when its picture is
    // taken.
    kq_testglscript_key(at + 2, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(kq_help_browse("doc.hlp"), 0);
    // The browse returns once the script ends. Fewer than 10 frames past the snapshot means that
    // the key ended the loop soon after frame at + 2.
    EXPECT_LT(script.frame, at + 10) << "Escape left the page";
    EXPECT_EQ(kq_filevirtual_getnbfilevirtual(), images);
    EXPECT_TRUE(fs::exists("page.etx"));
    // Stops here if no full frame arrived, before the pixels are handed to the golden comparison.
    ASSERT_EQ(shot.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(shot), "help", "browser"));
}
