// The demo game (data/demo/) played through the OpenGL back end on a real
// window with a software OpenGL, against the same game on the software
// renderer in the same run: the same package, scripted keys and fixed
// frame time, at the program's default options ("render_hardwarerender"
// "1"). CTest runs this binary through scripts/run-engine.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_dsp.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testdemo.h"
#include "kq_testfixtures.h"
#include "kq_testglwindow.h"
#include "kq_testhooks.h"
#include "kq_testhost.h"
#include "kq_testneed.h"
#include "kq_testpresent.h"
#include "kq_tolvenar.h"

namespace {

constexpr int framecap = 1200; // the splash's frames and the game's
constexpr int splash = kq_testdemo_splash;
// Both plays lay out their window on the driver's fallback desktop, as the
// headless test does: the same mode, whatever the display's size.
constexpr int desktopw = 1024, desktoph = 768;
// The game's frames compared, as the game counts them.
constexpr int shown[] = {1, 300, 600};

// How far the OpenGL frames may stray from the software ones, measured on
// this game over whole frames, the score and attract lines included
// (frames 1, 300, 600: 0.59 %, 1.11 %, 0.83 % of the pixels off by more
// than 48, mean 4.63, 4.93, 4.59), with room for the scene to change. The
// lines' glyphs take the same texels in both (the same pixels light up); what
// differs in their corner is the scene behind them.
// The software renderer shifts each texture lookup by up to about 0.94
// texel in a 4 x 4 pattern and takes the nearest texel, where the card
// filters bilinearly between mip levels: the checker edges of floor, walls
// and ceiling land a pixel or two apart and take other colours there, most
// where the ceiling's seams thin out into the distance. The card also
// spreads light and colour over a face in floats where the software steps
// them in fixed point, which leaves a few levels on every flat area. Faces
// drawn without their textures (tried by binding none) give 11 % to 17 %
// of the pixels off and a mean of 11 to 14.
constexpr int kq_demogl_step = 48;       // a channel further off than this makes a differing pixel
constexpr double kq_demogl_share = 0.03; // at most this share of differing pixels
constexpr double kq_demogl_mean = 8.0;   // at most this mean difference a channel (0..255)

// What a play saw.
struct kq_tdemoglplay {
    kq_ttestcapture capture;
    int result = -1, status = -1;
    std::vector<kq_ttestframe> kept; // one per shown frame
    size_t presents = 0;             // the null present's frames
    size_t pumps = 0;                // the input pumps
    size_t unpaired = 0;             // null present: pumps that followed no present of their own
    uint32_t flags = 0;              // the pipeline's flags at the first kept frame
    std::string option;              // "render_hardwarerender" then
    int debug = -1;                  // and the debug level
    std::string out;
};

// The hooks' state: one play at a time.
kq_tdemoglplay *playing = nullptr;
bool throughgl = false;
kq_tdriverhooks under{};  // the host's own hooks, which the wrappers call on
std::vector<size_t> keep; // the presents kept (0 the first)

int hook_desktop(void *, int *w, int *h)
{
    *w = desktopw;
    *h = desktoph;
    return 0;
}

bool kept(size_t n)
{
    return std::find(keep.begin(), keep.end(), n) != keep.end();
}

void take(kq_ttestframe frame)
{
    playing->kept.push_back(std::move(frame));
    if (playing->kept.size() != 1)
        return;
    playing->flags = kq_eng3d_getflag();
    playing->debug = kq_sys_getdebugmode();
    if (const char *v = kq_field_getnamedkeyvalue(kq_sys_getfield(), "render_hardwarerender"))
        playing->option = v;
}

// Software play: the null present hands over every frame.
void hook_present(void *, const uint16_t *frame, int width, int height)
{
    if (!kept(playing->presents++))
        return;
    kq_ttestframe f;
    f.width = width;
    f.height = height;
    f.pixels.assign(frame, frame + static_cast<size_t>(width) * height);
    take(std::move(f));
}

// Every present ends with the driver's input pump, whose last poll finds no
// event left: the software play checks that pumps and presents pair, and
// the OpenGL play reads its kept presents there, after the swap (the
// software OpenGL keeps the back buffer through it).
int hook_pollevent(void *user, kq_tdriverevent *event)
{
    const int more = under.pollevent(user, event);
    if (more != 0)
        return more;
    const size_t n = playing->pumps++;
    if (!throughgl) {
        if (n + 1 != playing->presents)
            playing->unpaired++;
    } else if (kept(n)) {
        take(kq_testglwindow_read(kq_screen_getsizex(), kq_screen_getsizey()));
    }
    return 0;
}

// One play of the copy in dir, on one worker: through a window of the
// OpenGL back end, or on the null present (the software renderer).
void play(const std::filesystem::path &dir, bool opengl, kq_tdemoglplay &run)
{
    {
        kq_testhost host(run.capture, framecap);
        playing = &run;
        throughgl = opengl;
        under = *kq_driver_gethooks();
        kq_tdriverhooks hooks = under;
        hooks.getdesktopsize = hook_desktop;
        hooks.pollevent = hook_pollevent;
        if (!opengl)
            hooks.present = hook_present;
        kq_driver_sethooks(&hooks);
        run.result = kq_testdemo_play(host, (dir / "tolvenar").c_str(), 1,
                                      [&] { run.status = kq_tolvenar_getexitstatus(); });
        playing = nullptr;
    }
    for (const std::string &line : run.capture.console)
        run.out += line + "\n";
}

struct kq_tdemogldiff {
    double share = 0; // of the pixels compared, those off by more than the step
    double mean = 0;  // a channel
};

kq_tdemogldiff compare(const kq_ttestframe &a, const kq_ttestframe &b)
{
    // Widened as the present widens them.
    std::vector<uint8_t> x(a.pixels.size() * 3), y(b.pixels.size() * 3);
    kq_dsp_flush16to24(a.pixels.data(), x.data(), nullptr, static_cast<int>(a.pixels.size()));
    kq_dsp_flush16to24(b.pixels.data(), y.data(), nullptr, static_cast<int>(b.pixels.size()));
    size_t n = 0, over = 0;
    double sum = 0;
    for (int row = 0; row < a.height; row++)
        for (int col = 0; col < a.width; col++) {
            const size_t i = (static_cast<size_t>(row) * a.width + col) * 3;
            int worst = 0;
            for (size_t c = i; c < i + 3; c++) {
                const int e = std::abs(x[c] - y[c]);
                sum += e;
                worst = std::max(worst, e);
            }
            n++;
            if (worst > kq_demogl_step)
                over++;
        }
    kq_tdemogldiff d;
    if (n != 0) {
        d.share = static_cast<double>(over) / static_cast<double>(n);
        d.mean = sum / (3.0 * static_cast<double>(n));
    }
    return d;
}

} // namespace

class TolvenarDemoGl : public kq_dirtest {};

// Present number splash + k - 1 is the game's frame k, in both plays.
TEST_F(TolvenarDemoGl, the_packaged_game_through_opengl_keeps_to_its_software_frames)
{
    KQ_TEST_NEEDDISPLAY();
    ASSERT_TRUE(std::filesystem::exists(KQ_TEST_DEMOPACKAGE)) << KQ_TEST_DEMOPACKAGE;
    std::filesystem::copy_file(KQ_TEST_DEMOPACKAGE, dir / "tolvenarkq.dsk");
    keep.clear();
    for (int n : shown)
        keep.push_back(static_cast<size_t>(splash + n - 1));
    kq_tdemoglplay soft, gl;
    play(dir, false, soft);
    EXPECT_EQ(soft.unpaired, 0u);
    EXPECT_EQ(soft.pumps, soft.presents);
    play(dir, true, gl);
    // The same frames: the OpenGL play pumps once a present as well.
    EXPECT_EQ(gl.pumps, soft.presents);
    for (const kq_tdemoglplay *run : {&soft, &gl}) {
        SCOPED_TRACE(run == &gl ? "OpenGL" : "software");
        EXPECT_EQ(run->result, 0) << run->out;
        EXPECT_EQ(run->status, 0) << run->out;
        EXPECT_EQ(run->capture.exits, 0) << run->out;
        EXPECT_TRUE(run->capture.messages.empty()) << run->out;
        EXPECT_NE(run->out.find("Level complete! Score: "), std::string::npos) << run->out;
        EXPECT_EQ(run->out.find("Memory block"), std::string::npos) << run->out;
        // the program's default options
        EXPECT_EQ(run->option, "1");
        EXPECT_EQ(run->debug, 1);
        ASSERT_EQ(run->kept.size(), std::size(shown)) << run->out;
    }
    // The game asks for the hardware back end: the window's card draws it,
    // the null present's software renderer stands in.
    EXPECT_NE(gl.flags & kq_eng3d_flaghardware, 0u);
    EXPECT_EQ(soft.flags & kq_eng3d_flaghardware, 0u);
    for (size_t i = 0; i < std::size(shown); i++) {
        const std::string name = "frame" + std::to_string(shown[i]);
        const kq_tdemogldiff d = compare(soft.kept[i], gl.kept[i]);
        const bool within = d.share <= kq_demogl_share && d.mean <= kq_demogl_mean;
        EXPECT_TRUE(within) << name << ": " << 100 * d.share << " % of the pixels off by more than "
                            << kq_demogl_step << ", mean " << d.mean << " (software "
                            << kq_testpresent_writepng(soft.kept[i], ("demosoft_" + name).c_str()) << ", OpenGL "
                            << kq_testpresent_writepng(gl.kept[i], ("demogl_" + name).c_str()) << ")";
        std::printf("%s: %.2f %% of the pixels off by more than %d, mean %.2f\n", name.c_str(), 100 * d.share,
                    kq_demogl_step, d.mean);
    }
}
