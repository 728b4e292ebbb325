/*
 * Tests the list of screen modes, the life of the frame buffer and the way a frame reaches the
 * display. The fixture starts the driver with a chosen desktop size, while the stand-alone tests
 * start it without a display or with a present that keeps the frames it is given. For OpenGL, a
 * table of fake entry points stores uploaded textures and paints drawn quads into memory, so a
 * present can be compared pixel by pixel with the frame. Most state is global, so each case starts
 * the driver, stops it while its hooks are still in place, and then resets the screen state;
 * memory left behind shows up as console lines in the capture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_drivergl.h"
#include "kq_driverhost.h"
#include "kq_driversdl.h"
#include "kq_dsp.h"
#include "kq_lowmem.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_testhooks.h"
#include "kq_testhost.h"
#include "kq_testpresent.h"

namespace {

constexpr int heapsize = 4 * 1024 * 1024;

// The display the desktop hook reports; 0 x 0 means none is known.
int desktopwidth = 0;
int desktopheight = 0;

// Returning -1 leaves the two outputs unwritten and makes the driver lay its modes out for 1024 x
// 768.
int desktop_size(void *, int *w, int *h)
{
    if (desktopwidth == 0)
        return -1;
    *w = desktopwidth;
    *h = desktopheight;
    return 0;
}

// The defaulted comparison covers all five fields, so comparing two vectors of rows also checks
// their order. The name is an owned string and stays valid after the mode list is freed.
struct mode_row {
    int sx, sy, bits, id;
    std::string name;
    bool operator==(const mode_row &) const = default;
};

std::vector<mode_row> listed_modes()
{
    std::vector<mode_row> rows;
    for (int i = 0; i < kq_screen_getnbmode(); i++)
        rows.push_back({kq_screen_getmodesizex(i), kq_screen_getmodesizey(i), kq_screen_getmodebitpixel(i),
                        kq_screen_getmodedriverid(i), kq_screen_getmodedrivername(i)});
    return rows;
}

const int fixedsizes[12][2] = {{320, 200}, {320, 240}, {400, 300},  {480, 360},  {512, 384},   {640, 400},
                               {640, 480}, {800, 600}, {1024, 768}, {1280, 960}, {1600, 1200}, {2048, 1536}};

// The registration order, with a repeated mode left out as the screen module does.
std::vector<mode_row> expected_modes(int w, int h)
{
    std::vector<mode_row> rows;
    // The first of two equal rows keeps its place and the later one is dropped. The same size in
    // 16 bits for the console is a different row and stays.
    auto add = [&rows](const mode_row &r) {
        for (const mode_row &o : rows)
            if (o == r)
                return;
        rows.push_back(r);
    };
    add({w, h, 32, 2, "opengl1"});
    // The second mode is a window a little smaller than the desktop, and it is the one the default
    // picks: 1920 x 1080 gives 1888 x 1016.
    add({w - 32, h - 64, 32, 2, "opengl1"});
    for (const auto &s : fixedsizes)
        add({s[0], s[1], 32, 2, "opengl1"});
    for (const auto &s : fixedsizes)
        add({s[0], s[1], 16, 0, "console"});
    return rows;
}

// A test calls start() itself, because the desktop size has to be chosen before the driver lists
// its modes. Each start() needs exactly one TearDown(), which looping tests call by hand between
// cases.
class kq_driverscreen : public ::testing::Test {
protected:
    void start(int w, int h)
    {
        desktopwidth = w;
        desktopheight = h;
        hooks = new kq_testhooks(capture);
        present = new kq_testpresent();
        // Copies the hooks in place and replaces one entry, so the others go on working as before.
        // This has to precede kq_driver_start, which asks for the desktop size while it registers
        // the modes.
        kq_tdriverhooks k = *kq_driver_gethooks();
        k.getdesktopsize = desktop_size;
        kq_driver_sethooks(&k);
        kq_driver_setexternplugin(kq_driver_start(nullptr, heapsize, nullptr));
    }
    void TearDown() override
    {
        // The driver stops first, since it still reports through the hooks while it frees its
        // memory; what it says then is checked below.
        kq_driver_stop(kq_driver_getexternplugin());
        delete present;
        present = nullptr;
        delete hooks;
        desktopwidth = desktopheight = 0;
        // A frame buffer or mode list left behind would show in the leak report.
        EXPECT_TRUE(capture.console.empty()) << capture.console.front();
        ptr_tscreenbase = kq_tscreenbase{};
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    kq_testpresent *present = nullptr;
};

} // namespace

TEST_F(kq_driverscreen, start_registers_the_modes_in_order)
{
    struct {
        int w, h;
        size_t count;
    } const cases[] = {
        {1920, 1080, 26}, // every mode distinct
        {0, 0, 25},       // no display: 1024 x 768, which the fixed sizes repeat
        {2048, 1536, 25}, // the largest fixed size is the desktop
    };
    for (const auto &c : cases) {
        start(c.w, c.h);
        // The same fallback size the driver uses when no display is known.
        int w = c.w != 0 ? c.w : 1024, h = c.h != 0 ? c.h : 768;
        std::vector<mode_row> modes = listed_modes();
        EXPECT_EQ(modes.size(), c.count) << c.w;
        EXPECT_TRUE(modes == expected_modes(w, h)) << c.w;
        // Listing modes makes no frame buffer; that takes a mode to be set.
        EXPECT_EQ(kq_screen_getbuffer(), nullptr);
        TearDown();
        // A fresh capture keeps the console lines of one case from failing the next one.
        capture = kq_ttestcapture{};
    }
    // The loop has torn its last case down already, so this start gives the fixture's own TearDown
    // a driver to stop.
    start(0, 0);
}

// Runs the default mode with a known and an unknown display, and a console mode. The expected
// values depend on whether the mode is a console one: video memory is reported as three bytes a
// pixel there and as 0 otherwise.
TEST_F(kq_driverscreen, default_and_console_modes)
{
    struct {
        bool console;
        int w, h;
        int sx, sy, id, consolemode, videomemory;
    } const cases[] = {
        {false, 1920, 1080, 1888, 1016, 2, 0, 0},
        {false, 0, 0, 992, 704, 2, 0, 0},
        {true, 1920, 1080, 640, 480, 0, 1, 640 * 480 * 3},
    };
    for (const auto &c : cases) {
        start(c.w, c.h);
        if (c.console)
            kq_screen_setmode(640, 480, 16, -1, "console");
        else
            kq_driver_screensetdefaultmode();
        // With no display known, the default is the fallback size less the same margins: 1024 - 32
        // = 992 and 768 - 64 = 704.
        EXPECT_EQ(kq_screen_getsizex(), c.sx);
        EXPECT_EQ(kq_screen_getsizey(), c.sy);
        EXPECT_EQ(kq_screen_getdriverid(), c.id);
        EXPECT_EQ(kq_driver_isconsolemode(), c.consolemode);
        EXPECT_EQ(kq_driver_extgetint(kq_driverext_videomemory), c.videomemory);
        EXPECT_EQ(kq_driver_getznearlimit(), c.consolemode != 0 ? 1.0f : 16.0f);
        // The tile cache exists for OpenGL modes only.
        EXPECT_EQ(kq_driver_extgetint(kq_driverext_fastflush), 0);
        kq_driver_extsetint(kq_driverext_fastflush, 1);
        // Turning the cache on takes effect only outside console mode, hence 1 - consolemode; in
        // console mode the request is ignored and reads back as 0.
        EXPECT_EQ(kq_driver_extgetint(kq_driverext_fastflush), 1 - c.consolemode);
        kq_driver_extsetint(kq_driverext_fastflush, 0);
        EXPECT_EQ(kq_driver_extgetint(kq_driverext_fastflush), 0);
        // Without a window the content size is the mode size.
        EXPECT_EQ(kq_driver_screengetsizex(), c.sx);
        EXPECT_EQ(kq_driver_screengetsizey(), c.sy);
        EXPECT_NE(kq_screen_getbuffer(), nullptr);
        // The three buffer names start out as the same memory.
        EXPECT_EQ(kq_screen_getbuffer1(), kq_screen_getbuffer());
        EXPECT_EQ(kq_screen_getbuffer2(), kq_screen_getbuffer());
        TearDown();
        capture = kq_ttestcapture{};
    }
    start(0, 0);
}

// A console mode's frame buffer is made at its first use: until then the
// heap holds no block for it, and neither a clear nor a flush makes it. The
// first use finds a zeroed buffer of the mode's size, which buffer1 and
// buffer2 name; a buffer set or dropped before that use stays as it was set.
TEST_F(kq_driverscreen, a_console_mode_makes_its_buffer_at_its_first_use)
{
    // The size of a full buffer, 614400 bytes, serves as a threshold on heap growth, because
    // setting a mode may allocate smaller blocks of its own.
    constexpr unsigned bytes = 640 * 480 * 2;
    // Static, so that the lambdas below can name it without a capture and still convert to plain
    // function pointers. Four elements are enough, since the test compares its address and reads
    // no pixel from it.
    static uint16_t own[4];
    // Tells when the buffer must appear: during the use itself, only at the later
    // kq_screen_getbuffer call, or not at all.
    enum { byuse, bygetbuffer, never };
    struct {
        const char *name;
        void (*use)();
        int made;
        uint16_t *buffer1; // what buffer1 names, when not the buffer (or none)
        int drawn;         // the pixel the use drew, -1 for none
    } const cases[] = {
        {"getbuffer", [] { kq_screen_getbuffer(); }, byuse, nullptr, -1},
        {"getbuffer1", [] { kq_screen_getbuffer1(); }, byuse, nullptr, -1},
        {"getbuffer2", [] { kq_screen_getbuffer2(); }, byuse, nullptr, -1},
        {"a pixel drawn", [] { kq_screen_setpixel16(5, 7, 0x1234); }, byuse, nullptr, 7 * 640 + 5},
        {"buffer1 set first", [] { kq_screen_setbuffer1(own); }, bygetbuffer, own, -1},
        {"set by a script first", [] { kq_screen_setbuffer(own); }, never, nullptr, -1},
        {"dropped first", [] { kq_screen_deallocbuffer(); }, never, nullptr, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(0, 0);
        // Taken after the start and before the mode is set, so that growth is measured against the
        // driver's own use of the heap.
        const unsigned before = kq_lowmem_getused();
        kq_screen_setmode(640, 480, 16, -1, "console");
        kq_screen_clear();
        kq_driver_screenflush2d();
        EXPECT_LT(kq_lowmem_getused() - before, bytes);
        c.use();
        // Checked before the test itself calls kq_screen_getbuffer, as that call would make the
        // buffer and hide whether the use had done so.
        EXPECT_EQ(kq_lowmem_getused() - before >= bytes, c.made == byuse);
        uint16_t *buffer = kq_screen_getbuffer();
        EXPECT_EQ(kq_lowmem_getused() - before >= bytes, c.made != never);
        if (c.made != never) {
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(kq_screen_getbuffer1(), c.buffer1 != nullptr ? c.buffer1 : buffer);
            EXPECT_EQ(kq_screen_getbuffer2(), buffer);
            // Counts the pixels that differ from what is expected. For the drawn case pixel 7 *
            // 640 + 5 = 4485 must hold 0x1234; with -1 no index matches and the whole buffer has
            // to be zero.
            int other = 0;
            for (int i = 0; i < 640 * 480; i++)
                other += buffer[i] != (i == c.drawn ? 0x1234 : 0);
            EXPECT_EQ(other, 0);
        } else {
            // After a drop no buffer is named, and after a set it is the test's own array. In both
            // cases buffer1 stays null, as it does not follow the buffer set by hand.
            EXPECT_EQ(buffer, std::strcmp(c.name, "dropped first") == 0 ? nullptr : own);
            EXPECT_EQ(kq_screen_getbuffer1(), nullptr);
            // Takes the static array out of the screen state, so that the stop does not find
            // memory there that never came from the heap.
            kq_screen_setbuffer(nullptr);
        }
        TearDown();
        capture = kq_ttestcapture{};
    }
    start(0, 0);
}

// A reset drops the buffer and the list together. Setting a mode afterwards finds no entry to
// match and so cannot bring a buffer back.
TEST_F(kq_driverscreen, reset_frees_the_list_and_the_buffer)
{
    start(0, 0);
    kq_driver_screensetdefaultmode();
    ASSERT_NE(kq_screen_getbuffer(), nullptr);
    kq_driver_screenreset();
    EXPECT_EQ(kq_screen_getnbmode(), 0);
    EXPECT_EQ(kq_screen_getbuffer(), nullptr);
    // An empty list sets nothing.
    kq_screen_setmode(640, 480, 16, -1, "console");
    EXPECT_EQ(kq_screen_getbuffer(), nullptr);
}

TEST(kq_driverscreenheadless, without_a_display_window_modes_end_the_process)
{
    // No display and no null present: the context cannot be made.
    std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    // Has to happen before the driver starts. The old value was copied into a string first,
    // because the pointer from getenv may not outlive the change.
    unsetenv("DISPLAY");
    // Declared outside the inner block, so that it outlives the hooks that write into it.
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        kq_driver_setexternplugin(kq_driver_start(nullptr, heapsize, nullptr));
        kq_screen_setmode(640, 480, 16, -1, "console");
        // A console mode opens no window and needs no context, so it works without a display and
        // leaves no message.
        EXPECT_EQ(ptr_tdriver.window, nullptr);
        EXPECT_EQ(kq_driver_extgetint(kq_driverext_hardware), 0);
        EXPECT_EQ(kq_driver_extgetint(kq_driverext_videomemory), 921600);
        kq_driver_extsetint(kq_driverext_fastflush, 1);
        // The request has no effect in console mode, and no tiles are laid out for it either.
        EXPECT_EQ(kq_driver_extgetint(kq_driverext_fastflush), 0);
        EXPECT_EQ(ptr_tdrivergl.tilecount, 0);
        EXPECT_TRUE(capture.messages.empty());
        // A mode index past the list picks by size and name instead.
        kq_screen_setmode(320, 200, 16, 99, "console");
        EXPECT_EQ(kq_screen_getsizex(), 320);
        // This mode needs a real context. The failure must give one message and one exit request,
        // which the capture records, so the code after it runs on as it would where an exit hook
        // returns.
        kq_screen_setmode(640, 480, 32, -1, "opengl1");
        EXPECT_EQ(ptr_tdriver.window, nullptr);
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0], "Cannot create NSOpenGLPixelFormat context!");
        EXPECT_EQ(capture.exits, 1);
        // Where the end returns, drawing still has a buffer.
        EXPECT_NE(kq_screen_getbuffer(), nullptr);
        // Must return without a context to draw with.
        kq_driver_screenflush2d();
        kq_driver_stop(kq_driver_getexternplugin());
    }
    ptr_tscreenbase = kq_tscreenbase{};
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
}

// A display that is named but cannot be reached: a console start lays the
// modes out for the fallback desktop without loading the display library or
// starting its video, and a console mode keeps it so.
TEST(kq_driverscreenheadless, a_console_start_with_a_display_named_starts_no_video)
{
    std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", ":987", 1);
    // Another test in the same process may have loaded the library already, so the test compares
    // the state before and after instead of expecting null.
    void *loaded = kq_driverhost_sdlloaded();
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        kq_driver_setexternplugin(kq_driver_start(nullptr, heapsize, nullptr));
        EXPECT_TRUE(listed_modes() == expected_modes(1024, 768));
        kq_screen_setmode(640, 480, 16, -1, "console");
        kq_driver_screenflush2d();
        EXPECT_EQ(kq_driver_isconsolemode(), 1);
        EXPECT_EQ(kq_driverhost_sdlloaded(), loaded);
        int w = 0, h = 0;
        // The size query fails as long as the display library's video has not been started, so -1
        // shows that neither the start nor the console mode began it.
        EXPECT_EQ(kq_driverhost_getdesktopsize(&w, &h), -1) << "video runs";
        EXPECT_TRUE(capture.messages.empty());
        kq_driver_stop(kq_driver_getexternplugin());
    }
    ptr_tscreenbase = kq_tscreenbase{};
    if (display.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", display.c_str(), 1);
}

// One flush both presents the frame and pumps the input, and the two depend on different
// conditions. The cases switch off the screen, the buffer and the OpenGL mode in turn and watch
// the frame count and the mouse position separately.
TEST(kq_driverscreennull, presents_keep_the_frame_and_pump_the_host)
{
    kq_ttestcapture capture;
    {
        kq_testhost host(capture);
        kq_testpresent present;
        kq_driver_setexternplugin(kq_driver_start(nullptr, heapsize, nullptr));
        kq_mouse_install();
        kq_screen_setmode(640, 480, 32, -1, "opengl1");
        ASSERT_EQ(kq_screen_getdriverid(), kq_screendriver_opengl1);
        EXPECT_EQ(kq_driver_isconsolemode(), 0);
        // Walks the extension ids as a run of consecutive numbers; with the null present each of
        // them reads 0.
        for (int id = kq_driverext_hardware; id <= kq_driverext_screentomaterial; id++)
            EXPECT_EQ(kq_driver_extgetint(id), 0) << id;
        host.setwindow(640, 480);
        uint16_t *buffer = kq_screen_getbuffer();
        ASSERT_NE(buffer, nullptr);
        // Neighbours differ by 31 and rows by 977, so a shifted or skewed copy would not match.
        // The pixel at column 2 of row 1 is 62 + 977 = 1039, and larger sums wrap to 16 bits.
        for (int i = 0; i < 640 * 480; i++)
            buffer[i] = static_cast<uint16_t>((i % 640) * 31 + (i / 640) * 977);
        // Copied now, because the mode change in the last case gives up the buffer itself.
        const std::vector<uint16_t> pattern(buffer, buffer + 640 * 480);

        enum { shown, inactive, dropped, console };
        struct {
            int state;
            // The total so far, not the number added by the case.
            size_t frames;
            int px, py; // the scripted pointer
            int x, y;   // mouse 0 afterwards
        } const cases[] = {
            {shown, 1, 100, 50, 100, 50},
            {inactive, 1, 7, 7, 100, 50}, // an inactive screen reads no pointer either
            {shown, 2, 320, 200, 320, 200},
            {dropped, 2, 10, 20, 10, 20}, // no frame buffer: nothing shown, the pump still runs
            {console, 2, 30, 40, 10, 20},
        };
        int step = 0;
        for (const auto &c : cases) {
            ptr_tdriver.screenactive = c.state == inactive ? 0 : 1;
            if (c.state == dropped)
                kq_screen_setbuffer(nullptr);
            if (c.state == console)
                kq_screen_setmode(640, 480, 16, -1, "console");
            host.pointer(0, c.px, c.py);
            // In the console case the pointer is scripted to 30, 40, but the mouse keeps 10, 20
            // from the case before, as a console mode reads no movement.
            kq_driver_screenflush2d();
            EXPECT_EQ(present.frames.size(), c.frames) << step;
            EXPECT_EQ(kq_mouse_getposx(0), c.x) << step;
            EXPECT_EQ(kq_mouse_getposy(0), c.y) << step;
            // The buffer goes back into the screen state so that the next mode change can free it;
            // otherwise it would count as leaked at the stop.
            if (c.state == dropped)
                kq_screen_setbuffer(buffer);
            step++;
        }
        ASSERT_EQ(present.frames.size(), 2u);
        for (const kq_ttestframe &f : present.frames) {
            EXPECT_EQ(f.width, 640);
            EXPECT_EQ(f.height, 480);
            EXPECT_TRUE(f.pixels == pattern);
            // The engine's own CRC, inverted on both ends, is the standard one.
            uint32_t crc = ~static_cast<uint32_t>(
                kq_dsp_getcrc(-1, pattern.data(), static_cast<int>(pattern.size() * 2)));
            EXPECT_TRUE(kq_testpresent_checkcrc(f, crc, "kq_driverscreen_null"));
        }
        kq_mouse_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
    }
    // The text after the check is evaluated only when the check fails, that is, when the list has
    // a first line to show.
    EXPECT_TRUE(capture.console.empty()) << capture.console.front();
    ptr_tscreenbase = kq_tscreenbase{};
}

namespace {

// A context that keeps every texture image and paints each drawn quad, so
// a present can be compared with the frame it showed.
struct fake_gl {
    // Texture ids count up from 1, since OpenGL reserves 0 for the default texture. Each refuse
    // flag makes uploads of one pixel format fail. A test must give screen its size before a
    // present, because drawing writes straight into it.
    GLuint nextid = 1;
    GLuint bound = 0;
    GLenum pending = GL_NO_ERROR;
    bool refuse565 = false;
    bool refuse4444 = false;
    bool refuse5551 = false;
    const char *extensions = "GL_ARB_multitexture GL_ARB_texture_compression GL_EXT_bgra";
    int uploads = 0;
    int draws = 0;
    std::map<GLuint, std::vector<uint8_t>> images; // RGB bytes, 256 x 256
    const uint8_t *vertices = nullptr;
    double ortho[6] = {};
    int width = 0, height = 0;
    std::vector<uint8_t> screen;                   // RGB bytes, width x height
};
// OpenGL entry points are plain functions without a context argument, so the fakes share this one
// object. A test replaces it with a new one to start from a clean state.
fake_gl gl;

// Reading the error clears it, as glGetError does, so a refused probe is not reported again by a
// later check.
GLenum fake_geterror()
{
    GLenum e = gl.pending;
    gl.pending = GL_NO_ERROR;
    return e;
}
const GLubyte *fake_getstring(GLenum)
{
    return reinterpret_cast<const GLubyte *>(gl.extensions);
}
void fake_gentextures(GLsizei n, GLuint *ids)
{
    for (GLsizei i = 0; i < n; i++)
        ids[i] = gl.nextid++;
}
// Erasing by id lets a test prove by an empty map that the driver deleted each texture it had
// uploaded.
void fake_deletetextures(GLsizei n, const GLuint *ids)
{
    for (GLsizei i = 0; i < n; i++)
        gl.images.erase(ids[i]);
}
void fake_bindtexture(GLenum, GLuint id)
{
    gl.bound = id;
}
void fake_texparameteri(GLenum, GLenum, GLint) {}
// Stores the image under the bound id as RGB bytes, whichever of the two shown formats it came in.
// Uploads that are refused or in another format leave before the count, so uploads counts stored
// images only.
void fake_teximage2d(GLenum, GLint, GLint, GLsizei w, GLsizei h, GLint, GLenum, GLenum type, const void *data)
{
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 256);
    // A refusal sets the pending error and keeps the old image. The driver learns of it through
    // glGetError and turns to another format.
    if ((type == GL_UNSIGNED_SHORT_5_6_5 && gl.refuse565) || (type == GL_UNSIGNED_SHORT_4_4_4_4 && gl.refuse4444) ||
        (type == GL_UNSIGNED_SHORT_5_5_5_1 && gl.refuse5551)) {
        gl.pending = GL_INVALID_ENUM;
        return;
    }
    // The probes' other formats leave no image to show.
    if (type != GL_UNSIGNED_SHORT_5_6_5 && type != GL_UNSIGNED_BYTE)
        return;
    std::vector<uint8_t> rgb(256 * 256 * 3);
    // Uses the same conversion that the tests use for the expected frame, so a 16-bit upload
    // compares exactly.
    if (type == GL_UNSIGNED_SHORT_5_6_5)
        kq_dsp_flush16to24(static_cast<const uint16_t *>(data), rgb.data(), nullptr, 256 * 256);
    else
        std::memcpy(rgb.data(), data, rgb.size());
    gl.images[gl.bound] = rgb;
    gl.uploads++;
}
void fake_enable(GLenum) {}
void fake_depthmask(GLboolean) {}
void fake_matrixmode(GLenum) {}
void fake_loadidentity() {}
void fake_ortho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f)
{
    const double o[6] = {l, r, b, t, n, f};
    std::memcpy(gl.ortho, o, sizeof o);
}
void fake_viewport(GLint, GLint, GLsizei, GLsizei) {}
void fake_clientstate(GLenum) {}
// Keeps the pointer and not the data, as client vertex arrays are read at the draw call. The
// vertices must therefore stay valid until then.
void fake_vertexpointer(GLint size, GLenum, GLsizei stride, const void *p)
{
    EXPECT_EQ(size, 3);
    EXPECT_EQ(stride, 24);
    gl.vertices = static_cast<const uint8_t *>(p);
}
void fake_pointer(GLint, GLenum, GLsizei stride, const void *)
{
    EXPECT_EQ(stride, 24);
}
// Paints the bound texture into the fake screen, one texel to one pixel, at the rectangle the four
// strip vertices span. No scaling happens, so a tile placed or sized wrongly shows as wrong
// pixels.
void fake_drawarrays(GLenum mode, GLint, GLsizei count)
{
    ASSERT_EQ(mode, static_cast<GLenum>(GL_TRIANGLE_STRIP));
    ASSERT_EQ(count, 4);
    gl.draws++;
    float v[4][6];
    for (int i = 0; i < 4; i++) {
        // Vertices lie 24 bytes apart, and each begins with its position as three floats, 12
        // bytes.
        std::memcpy(v[i], gl.vertices + i * 24, 12);
        std::memcpy(&v[i][3], gl.vertices + i * 24 + 16, 8);
    }
    // Top left then bottom right; texels from the top left texture corner.
    int x0 = static_cast<int>(v[0][0]), y0 = static_cast<int>(v[0][1]);
    int x1 = static_cast<int>(v[3][0]), y1 = static_cast<int>(v[3][1]);
    // In the strip vertex 1 is the top right and vertex 2 the bottom left corner; together with
    // the corners above this proves that the quad is an upright rectangle.
    EXPECT_EQ(v[1][0], v[3][0]);
    EXPECT_EQ(v[2][1], v[3][1]);
    // An id that was never uploaded gets an empty entry here, and the size check below catches it.
    const std::vector<uint8_t> &img = gl.images[gl.bound];
    ASSERT_EQ(img.size(), 256u * 256u * 3u);
    // Must hold before the copy, which has no bounds of its own. A tile may be smaller than its
    // texture but not larger.
    ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 <= gl.width && y1 <= gl.height && x1 - x0 <= 256 && y1 - y0 <= 256);
    // Rows in the texture are 256 * 3 = 768 bytes apart whatever the tile's width, while rows on
    // the screen follow the width of the frame.
    for (int y = y0; y < y1; y++)
        std::memcpy(&gl.screen[(static_cast<size_t>(y) * gl.width + x0) * 3],
                    &img[static_cast<size_t>(y - y0) * 256 * 3], static_cast<size_t>(x1 - x0) * 3);
}

// The base state of a mode set leaves nothing a present reads.
void fake_clearcolor(GLclampf, GLclampf, GLclampf, GLclampf) {}
void fake_cleardepth(GLclampd) {}
void fake_enum(GLenum) {}
void fake_enumpair(GLenum, GLenum) {}
void fake_alphafunc(GLenum, GLclampf) {}

void install_fake_gl()
{
    // Clears the whole table first, so an entry that is not assigned below cannot keep a function
    // from an earlier mode set.
    kq_drivergl = kq_tdrivergltable{};
    kq_drivergl.glClearColor = fake_clearcolor;
    kq_drivergl.glClearDepth = fake_cleardepth;
    kq_drivergl.glShadeModel = fake_enum;
    kq_drivergl.glDepthFunc = fake_enum;
    kq_drivergl.glHint = fake_enumpair;
    kq_drivergl.glColorMaterial = fake_enumpair;
    kq_drivergl.glAlphaFunc = fake_alphafunc;
    kq_drivergl.glPixelStorei = [](GLenum, GLint) {};
    kq_drivergl.glGetError = fake_geterror;
    kq_drivergl.glGetString = fake_getstring;
    kq_drivergl.glGenTextures = fake_gentextures;
    kq_drivergl.glDeleteTextures = fake_deletetextures;
    kq_drivergl.glBindTexture = fake_bindtexture;
    kq_drivergl.glTexParameteri = fake_texparameteri;
    kq_drivergl.glTexImage2D = fake_teximage2d;
    kq_drivergl.glEnable = fake_enable;
    // Calls whose effect no test looks at share one empty function wherever their parameters
    // agree.
    kq_drivergl.glDisable = fake_enable;
    kq_drivergl.glDepthMask = fake_depthmask;
    kq_drivergl.glMatrixMode = fake_matrixmode;
    kq_drivergl.glLoadIdentity = fake_loadidentity;
    kq_drivergl.glOrtho = fake_ortho;
    kq_drivergl.glViewport = fake_viewport;
    kq_drivergl.glScissor = fake_viewport;
    kq_drivergl.glEnableClientState = fake_clientstate;
    kq_drivergl.glVertexPointer = fake_vertexpointer;
    kq_drivergl.glColorPointer = fake_pointer;
    kq_drivergl.glTexCoordPointer = fake_pointer;
    kq_drivergl.glDrawArrays = fake_drawarrays;
}

} // namespace

// The layout holds just the tiles that cover the frame, and edge tiles are cut to what is left:
// 640 - 512 = 128 and 480 - 256 = 224. The separate tile count can be higher when a side is a
// multiple of 256.
TEST(kq_drivergl, tiles_follow_the_upload_order)
{
    struct {
        int w, h;
        std::vector<kq_tdrivergltile> tiles;
        int count;
    } const cases[] = {
        {640, 480, {{0, 0, 256, 256}, {256, 0, 256, 256}, {512, 0, 128, 256}, {0, 256, 256, 224},
                    {256, 256, 256, 224}, {512, 256, 128, 224}}, 6},
        {320, 200, {{0, 0, 256, 200}, {256, 0, 64, 200}}, 2},
        {512, 256, {{0, 0, 256, 256}, {256, 0, 256, 256}}, 6},
    };
    for (const auto &c : cases) {
        kq_tdrivergltile t[64];
        int n = kq_drivergl_layouttiles(c.w, c.h, t, 64);
        ASSERT_EQ(n, static_cast<int>(c.tiles.size())) << c.w;
        for (int i = 0; i < n; i++)
            EXPECT_TRUE(t[i].x == c.tiles[i].x && t[i].y == c.tiles[i].y && t[i].w == c.tiles[i].w &&
                        t[i].h == c.tiles[i].h) << c.w << " tile " << i;
        EXPECT_EQ(kq_drivergl_tilecount(c.w, c.h), c.count);
    }
    kq_tdrivergltile t[64];
    EXPECT_EQ(kq_drivergl_layouttiles(1024, 768, t, 64), 12);
    EXPECT_EQ(kq_drivergl_tilecount(1024, 768), 20);
    // Counting alone, with no room given: the present sizes its list so.
    EXPECT_EQ(kq_drivergl_layouttiles(7680, 4320, nullptr, 0), 510);
    // 31 * 17 = 527 against the 30 * 17 = 510 tiles that are laid out, since 7680 is exactly 30
    // tiles wide.
    EXPECT_EQ(kq_drivergl_tilecount(7680, 4320), 527);
    std::vector<kq_tdrivergltile> big(510);
    ASSERT_EQ(kq_drivergl_layouttiles(7680, 4320, big.data(), 510), 510);
    // Tiles run row by row, 30 to a row, so index 479 ends row 15 at x 29 * 256 = 7424 and y 15 *
    // 256 = 3840. Index 509 ends the bottom strip, which is 4320 - 4096 = 224 high.
    EXPECT_TRUE(big[479].x == 7424 && big[479].y == 3840 && big[479].w == 256 && big[479].h == 256);
    EXPECT_TRUE(big[509].x == 7424 && big[509].y == 4096 && big[509].w == 256 && big[509].h == 224);
}

// Checks that what is painted equals the frame with and without the tile cache, and with 16-bit
// uploads or, where the fake refuses them, RGB bytes. The upload counts show whether the cache did
// its work.
TEST(kq_drivergl, presents_show_the_frame_exactly)
{
    struct {
        int w, h;
        bool fast, refuse565;
        int tiles;
    } const cases[] = {
        {640, 480, false, false, 6}, {640, 480, false, true, 6}, {640, 480, true, false, 6},
        {640, 480, true, true, 6},   {1024, 768, true, false, 12}, {320, 200, true, false, 2},
        {320, 200, false, false, 2},
        // A display past 256 tiles: 30 x 16 full tiles and a bottom strip of
        // 30; every row is drawn.
        {7680, 4320, true, false, 510},
    };
    for (const auto &c : cases) {
        std::string name = std::to_string(c.w) + (c.fast ? " cached" : "") + (c.refuse565 ? " bytes" : "");
        kq_ttestcapture capture;
        {
            kq_testhooks hooks(capture);
            kq_testpresent present; // the mode's buffer without a window; the GL calls are faked
            kq_driver_setexternplugin(kq_driver_start(nullptr, 16 * 1024 * 1024, nullptr));
            kq_scratchbuffer_install();
            // The size of the display, as the driver lists it first.
            kq_screen_insertmode(c.w, c.h, 32, kq_screendriver_opengl1, nullptr, nullptr, "opengl1");
            kq_screen_setmode(c.w, c.h, 32, -1, "opengl1");
            ASSERT_EQ(kq_screen_getsizex(), c.w);
            ASSERT_EQ(kq_screen_getsizey(), c.h);
            // The fake and its refusal are set up before the textures are created, because the
            // format is probed in that call and the result is kept as a capability bit.
            gl = fake_gl{};
            gl.refuse565 = c.refuse565;
            gl.width = c.w;
            gl.height = c.h;
            install_fake_gl();
            ptr_tdrivergl = kq_tdrivergl{};
            kq_drivergl_createtextures();
            EXPECT_EQ(kq_drivergl_enablefastflush(c.fast ? 1 : 0), c.fast ? 1 : 0);
            // An argument of -1 only asks for the state and does not change it.
            EXPECT_EQ(kq_drivergl_enablefastflush(-1), c.fast ? 1 : 0);
            EXPECT_EQ((ptr_tdrivergl.capabilities & kq_drivergl_caprgb565) != 0, !c.refuse565) << name;
            uint16_t *frame = kq_screen_getbuffer();
            const int n = c.w * c.h;
            // A step to the right adds 0x0841, which raises red and blue by one and green by two,
            // and a row down adds one to green, so swapped channels or shifted tiles do not go
            // unnoticed.
            for (int i = 0; i < n; i++)
                frame[i] = static_cast<uint16_t>((i % c.w) * 0x0841 + (i / c.w) * 0x20 + 0x1234);
            std::vector<uint8_t> want(static_cast<size_t>(n) * 3);
            struct {
                int changepixel;
                int uploads;
            } const steps[] = {{-1, c.tiles}, {-1, c.fast ? 0 : c.tiles}, {n - 1, c.fast ? 1 : c.tiles},
                               {0, c.fast ? 1 : c.tiles}};
            for (const auto &st : steps) {
                if (st.changepixel >= 0)
                    frame[st.changepixel] ^= 0xFFFF;
                // Computed after the pixel was flipped and before the present, so both work from
                // the same frame.
                kq_dsp_flush16to24(frame, want.data(), nullptr, n);
                gl.uploads = gl.draws = 0;
                // A converted channel is a multiple of 8, or of 4 for green, so 0x55 cannot result
                // from one. A pixel that no quad painted is bound to show.
                gl.screen.assign(want.size(), 0x55);
                kq_drivergl_screenflush2d();
                EXPECT_EQ(gl.uploads, st.uploads) << name;
                // Each tile is drawn even when its upload was skipped, because the screen starts
                // afresh for each present.
                EXPECT_EQ(gl.draws, c.tiles) << name;
                EXPECT_TRUE(gl.screen == want) << name;
                // Right is the frame's width and bottom its height, so vertex coordinates are
                // frame pixels with y growing downwards, as the fake draw assumes.
                EXPECT_EQ(gl.ortho[1], c.w);
                EXPECT_EQ(gl.ortho[2], c.h);
            }
            kq_drivergl_deletetextures();
            EXPECT_TRUE(gl.images.empty()) << name;
            kq_scratchbuffer_uninstall();
            kq_driver_stop(kq_driver_getexternplugin());
        }
        EXPECT_TRUE(capture.console.empty()) << name << ": " << capture.console.front();
        ptr_tscreenbase = kq_tscreenbase{};
    }
}

// Extension names match as whole words and without regard to case. With a match but no function to
// look up, the result is the pointer value 1, which means present and must not be called.
TEST(kq_drivergl, extensions_and_errors)
{
    install_fake_gl();
    struct {
        const char *extension, *function;
        bool one, null;
    } const cases[] = {
        {"GL_ARB_texture_compression", nullptr, true, false},
        {"gl_arb_TEXTURE_compression", "", true, false},
        {"GL_EXT_bgra", nullptr, true, false},
        {"GL_ARB_texture", nullptr, false, true},         // a prefix is no match
        {"GL_ARB_texture_compression_rgtc", nullptr, false, true},
        {"GL_NV_not_listed", "glTexImage2D", false, true}, // no lookup without the extension
    };
    for (const auto &c : cases) {
        void *p = kq_drivergl_getopenglextension(c.extension, c.function);
        EXPECT_EQ(p == reinterpret_cast<void *>(1), c.one) << c.extension;
        EXPECT_EQ(p == nullptr, c.null) << c.extension;
    }
    struct {
        GLenum code;
        const char *message;
    } const errors[] = {
        {GL_NO_ERROR, nullptr},
        {GL_INVALID_OPERATION, nullptr},
        {GL_INVALID_ENUM, "OpenGl error detected: GL_INVALID_ENUM"},
        {GL_INVALID_VALUE, "OpenGl error detected: GL_INVALID_VALUE"},
        {GL_STACK_OVERFLOW, "OpenGl error detected: GL_STACK_OVERFLOW"},
        {GL_STACK_UNDERFLOW, "OpenGl error detected: GL_STACK_UNDERFLOW"},
        {GL_OUT_OF_MEMORY, "OpenGl error detected: GL_OUT_OF_MEMORY"},
        {0x8031, "OpenGl error detected: GL_TABLE_TOO_LARGE"},
        {0x0506, "OpenGl error detected: GL_UNKNOWN_ERROR"},
    };
    for (const auto &e : errors) {
        kq_ttestcapture capture;
        kq_testhooks hooks(capture);
        gl.pending = e.code;
        EXPECT_EQ(kq_drivergl_verifyglerror("here.cpp", 12), e.message != nullptr ? 1 : 0);
        // Outside debug mode the report is the console lines alone.
        bool said = false;
        // The report can span several console lines, so the test looks for the one line that
        // carries the message.
        for (const std::string &m : capture.console)
            said = said || (e.message != nullptr && m == std::string("Message: ") + e.message);
        EXPECT_EQ(said, e.message != nullptr) << std::hex << e.code;
        if (e.message == nullptr) {
            // For the two silent codes not even a surrounding line may be printed.
            EXPECT_TRUE(capture.console.empty());
        }
    }
}

// The fake refuses chosen formats, and the capability bits must show it: without 5_6_5 the value
// drops by 0x10, without 4_4_4_4 and 5_5_5_1 by 0x60, and with all three refused 0x600 remains.
TEST(kq_drivergl, mode_set_probes_the_formats)
{
    struct {
        bool refuse565, refuse4444, refuse5551;
        uint32_t capabilities;
    } const cases[] = {
        {false, false, false, 0x670},
        {true, false, false, 0x660},
        {false, true, true, 0x610},
        {true, true, true, 0x600},
    };
    for (const auto &c : cases) {
        kq_ttestcapture capture;
        {
            kq_testhooks hooks(capture);
            kq_testpresent present;
            kq_driver_setexternplugin(kq_driver_start(nullptr, 16 * 1024 * 1024, nullptr));
            kq_scratchbuffer_install();
            // This set goes through the null present and makes the frame buffer. The OpenGL set
            // below is then called directly, so that its probes meet the fake table.
            kq_screen_setmode(640, 480, 32, -1, "opengl1");
            gl = fake_gl{};
            gl.refuse565 = c.refuse565;
            gl.refuse4444 = c.refuse4444;
            gl.refuse5551 = c.refuse5551;
            gl.extensions = "GL_ARB_multitexture"; // no compressed textures to probe
            gl.width = 640;
            gl.height = 480;
            install_fake_gl();
            ptr_tdrivergl = kq_tdrivergl{};
            kq_drivergl_screensetmode(kq_screendriver_opengl1);
            EXPECT_EQ(ptr_tdrivergl.capabilities, c.capabilities) << std::hex << c.capabilities;
            EXPECT_EQ(ptr_tdrivergl.compressedteximage, nullptr);
            // The table from 16-bit pixels to RGB is built only where 5_6_5 uploads are refused,
            // as the present needs it for nothing else here.
            ASSERT_EQ(ptr_tdrivergl.conversiontable != nullptr, c.refuse565);
            if (c.refuse565) {
                // Channels are shifted up and their low bits stay zero, so full white is F8 FC F8
                // and not FF FF FF. For 0x8001 red is 16 * 8 = 0x80 and blue is 1 * 8 = 0x08.
                EXPECT_EQ(ptr_tdrivergl.conversiontable[0xFFFF], 0xF8FCF8u);
                EXPECT_EQ(ptr_tdrivergl.conversiontable[0x0020], 0x000400u);
                EXPECT_EQ(ptr_tdrivergl.conversiontable[0x8001], 0x800008u);
            }
            uint16_t *frame = kq_screen_getbuffer();
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(kq_screen_getbuffer1(), frame);
            // The multiplier is odd, so any 65536 pixels in a row take each 16-bit value once. The
            // 307200 pixels of the frame therefore exercise the whole conversion table. The
            // product may wrap, which is harmless in unsigned arithmetic.
            for (int i = 0; i < 640 * 480; i++)
                frame[i] = static_cast<uint16_t>(i * 0x9E37u);
            std::vector<uint8_t> want(640 * 480 * 3);
            kq_dsp_flush16to24(frame, want.data(), nullptr, 640 * 480);
            gl.screen.assign(want.size(), 0);
            kq_drivergl_screenflush2d();
            EXPECT_TRUE(gl.screen == want);
            // Leaving the mode must free the frame buffer, the conversion table and the textures.
            // It runs before the driver stops, so that nothing is left for the check of the
            // console lines after the block.
            kq_drivergl_screenunsetmode();
            EXPECT_EQ(kq_screen_getbuffer(), nullptr);
            EXPECT_EQ(ptr_tdrivergl.conversiontable, nullptr);
            EXPECT_TRUE(gl.images.empty());
            kq_scratchbuffer_uninstall();
            kq_driver_stop(kq_driver_getexternplugin());
        }
        EXPECT_TRUE(capture.console.empty()) << capture.console.front();
        ptr_tscreenbase = kq_tscreenbase{};
    }
}
