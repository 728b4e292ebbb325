// The crypt tool and the benchmark on a real window with a software OpenGL:
// the crypt window with a password typed into its key document against the
// golden picture, then clicked until the file on disk is enciphered; the
// benchmark's five passes through the OpenGL driver, ending in its report's
// text editor. CTest runs this binary through scripts/run-engine.sh, which
// gives it a virtual display of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kq_crypt.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_profile.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testglscript.h"
#include "kq_testdialog.h"
#include "kq_testtexteditor.h"
#include "kq_testtools.h"
#include "kq_testwinbox.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_tolvenar.h"
#include "kq_tolvenartools.h"
#include "kq_view3d.h"
#include "kq_winboxwindow.h"

namespace fs = std::filesystem;

namespace {

// Called at the start of each scripted frame.
std::function<void()> onframe;
int framehook(void *user, kq_tdriverevent *event)
{
    const bool begins = kq_testglscript.drained;
    const int r = kq_testglscript_pollhook(user, event);
    if (begins && onframe)
        onframe();
    return r;
}

class kq_tolvenartoolswindow : public kq_testglscriptdirwindow {
protected:
    void SetUp() override
    {
        kq_testglscriptdirwindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kq_tdriverhooks h = *kq_driver_gethooks();
        h.pollevent = framehook;
        kq_driver_sethooks(&h);
    }
    void TearDown() override
    {
        onframe = nullptr;
        kq_testglscriptdirwindow::TearDown();
    }
    kq_ttestdialogwindowdriver dialog;
    // Text typed into the input clicked before frame n, then Return.
    int type(int n, const std::string &text) const
    {
        kq_testglscript_text(kq_testglscript_later(n + 2), text);
        kq_testglscript_key(kq_testglscript_later(n + 4 + static_cast<int>(text.size())), SDL_SCANCODE_RETURN);
        return n + 8 + static_cast<int>(text.size());
    }
};

} // namespace

TEST_F(kq_tolvenartoolswindow, a_typed_password_matches_the_golden_and_encrypt_with_aes_writes_what_pw_deciphers)
{
    kq_testglscript.framecap = 600;
    std::vector<uint8_t> source(600);
    for (size_t i = 0; i < source.size(); i++)
        source[i] = static_cast<uint8_t>(i * 29 + 3);
    kq_testtools_write(dir / "src.bin", source);

    kq_screen_clear();
    int n = dialog.click(4, kq_testtools_cryptbutton("Blank text"));
    n = dialog.click(n + 6, kq_testtools_cryptbox());
    kq_testglscript_text(kq_testglscript_later(n + 2), "pw");
    n = dialog.click(n + 8, kq_testtools_cryptline());
    std::vector<uint16_t> shot;
    kq_testglscript.snapshots[kq_testglscript_later(n + 6)] = &shot;
    n = dialog.click(n + 8, kq_testtools_cryptbutton("Sourcebutton"));
    n = dialog.file(n + 6, 0);
    n = dialog.click(n + 6, kq_testtools_cryptbutton("Targetbutton"));
    n = dialog.click(n + 6, kq_testtools_fileinput());
    n = type(n, "enc.bin");
    n = dialog.click(n + 2, kq_testtools_fileselect());
    n = dialog.click(n + 6, kq_testtools_cryptbutton("Encrypt"));
    n = dialog.select(n + 6, 3);
    dialog.click(n + 6, kq_testdialog_close(kq_testtools_crypt));
    EXPECT_EQ(kq_tolvenar_cryptfile(), 0);

    ASSERT_EQ(shot.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(shot), "ide", "cryptfile"));
    std::vector<uint8_t> enc = kq_testtools_bytes(dir / "enc.bin");
    ASSERT_EQ(enc.size(), source.size());
    EXPECT_NE(enc, source);
    kq_crypt_setseed(0);
    kq_crypt_decrypt(static_cast<int>(enc.size()), enc.data(), "pw", kq_crypt_typeaes);
    EXPECT_EQ(enc, source);
}

TEST_F(kq_tolvenartoolswindow, the_benchmark_runs_its_passes_on_the_opengl_driver_and_ends_in_its_report_editor)
{
    kq_tolvenar_updateoption();
    kq_profile_install();
    kq_testglscript.framecap = 2000;
    // A pass ends after its first load: every frame of the 3D passes
    // lasts a second; the dialogs keep the short frames.
    bool hardware = false, asked = false, quit = false;
    int passes = 0;
    bool drawing = false;
    kq_ttestpoint title{}, row{};
    std::vector<uint16_t> editor;
    onframe = [&] {
        const bool installed = kq_eng3d_isinstalled() != 0;
        passes += installed && !drawing ? 1 : 0;
        drawing = installed;
        if (installed)
            hardware = hardware || (ptr_teng3dview.flags & kq_eng3d_flaghardware) != 0;
        kq_sys_forcetimer(installed ? 1000 : kq_testglscript_frametime);
        const std::string last = capture.console.empty() ? "" : capture.console.back();
        if (!asked && last == "Do you want to edit and save result?") {
            asked = true;
            const int n = dialog.request(2, true);
            kq_testglscript.snapshots[kq_testglscript_later(n + 8)] = &editor;
            dialog.click(dialog.click(n + 10, {title.x, title.y}), {row.x, row.y});
        } else if (!quit && last == "Do you want to quit text editor?") {
            quit = true;
            dialog.click(dialog.request(2, true) + 4, kq_testtools_consoleclose());
        }
    };
    // The editor's own "File" / "Exit", and its title bar, on a probe at
    // the benchmark's screen size.
    kq_screen_setmode(640, 480, 16, -1, kq_screen_getdrivername());
    kq_twbtexteditor *probe = kq_winbox_texteditornew();
    kq_winbox_texteditorcreate(kq_tolvenar_benchmarktitle, &probe, -1, -1, -1, -1, 0, 7);
    ASSERT_NE(probe->view.window, nullptr);
    const kq_twbwindow bar = *probe->view.window;
    kq_testtexteditor_menu(probe->view.window, 0, 10, &title, &row);
    kq_screen_clear();
    kq_winbox_texteditordisplay(probe);
    const std::vector<uint16_t> drawn = kq_testglscript_buffer();
    kq_winbox_texteditorrelease(probe);
    kq_winbox_texteditorfree(probe);

    dialog.request(2, true);
    EXPECT_EQ(kq_tolvenar_benchmark(), 0);
    onframe = nullptr;
    kq_sys_forcetimer(kq_testglscript_frametime);
    EXPECT_EQ(passes, 5);
    EXPECT_TRUE(hardware) << "the hardware passes drew through the OpenGL back end";
    EXPECT_TRUE(quit) << "the report's editor ran until its own exit";
    int results = 0;
    for (const std::string &l : capture.console) {
        int64_t number = 0;
        if (l.rfind("Benchmark result: ", 0) == 0) {
            results++;
            EXPECT_TRUE(kq_testtools_checkline(l, &number)) << l;
        }
    }
    EXPECT_EQ(results, 7);
    // The editor on the screen is the one titled "Benchmark": its title bar
    // is the probe's, pixel for pixel.
    ASSERT_EQ(editor.size(), drawn.size());
    const int w = kq_screen_getsizex();
    int differing = 0;
    for (int y = bar.posy; y < bar.posy + bar.headsize; y++)
        for (int x = bar.posx; x < bar.posx + bar.clientsizex + 2 * bar.bordersize && x < w; x++)
            differing += editor[static_cast<size_t>(y) * w + x] != drawn[static_cast<size_t>(y) * w + x] ? 1 : 0;
    EXPECT_EQ(differing, 0);
    kq_profile_uninstall();
    kq_field_free(kq_sys_getfield());
    kq_sys_setfield(nullptr);
}
