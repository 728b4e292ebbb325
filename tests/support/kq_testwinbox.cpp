/*
 * Runs window toolkit tests on a captured screen and compares the frames they present with stored
 * PNG pictures. The fixture's SetUp puts the host and the frame recorder in place, starts the
 * modules, sets the screen mode and installs the toolkit, then counts the heap blocks in use. A
 * test draws into the 16-bit screen buffer, present() flushes it and returns the recorded frame,
 * and the golden check widens that frame to RGB and compares it byte by byte. TearDown compares
 * the block count before it stops anything.
 */
#include "kq_testwinbox.h"

#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_dsp.h"
#include "kq_file.h"
#include "kq_filevirtual.h"
#include "kq_lowmem.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"
#include "kq_teststart.h"

namespace {

// 16 MiB, or 16777216 bytes, handed to the driver as the heap size for each test.
constexpr int kq_testwinbox_heap = 16 * 1024 * 1024;

// An unset or empty TMPDIR falls back to /tmp/, so dir has at least one character when back() is
// called. With TMPDIR "/var/t", the name "menu" gives "/var/t/menu.png".
std::string kq_testwinbox_tmp(const char *name)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp/";
    if (dir.back() != '/')
        dir += '/';
    return dir + name + ".png";
}

// Each 16-bit pixel becomes three bytes, so a 640 x 480 frame of 307200 pixels gives 921600 bytes.
std::vector<uint8_t> kq_testwinbox_rgb(const kq_ttestframe &frame)
{
    std::vector<uint8_t> rgb(frame.pixels.size() * 3);
    kq_dsp_flush16to24(frame.pixels.data(), rgb.data(), nullptr, static_cast<int>(frame.pixels.size()));
    return rgb;
}

// Only the size is taken from the frame; the pixels come from rgb, which must hold width x height
// x 3 bytes. The row stride of 0 tells libpng that the rows follow each other without padding.
bool kq_testwinbox_writepng(const std::string &path, const kq_ttestframe &frame, const std::vector<uint8_t> &rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// The RGB bytes of a picture; false when it cannot be read.
bool kq_testwinbox_readpng(const std::string &path, png_image *image, std::vector<uint8_t> *rgb)
{
    *image = png_image{};
    image->version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(image, path.c_str()) == 0)
        return false;
    // Reading the header sets the format to the file's own, so RGB is asked for after it and
    // before PNG_IMAGE_SIZE, which depends on the format.
    image->format = PNG_FORMAT_RGB;
    rgb->resize(PNG_IMAGE_SIZE(*image));
    // If the read fails here, the vector already has its full size, so callers must go by the
    // result and not by the size.
    return png_image_finish_read(image, nullptr, rgb->data(), 0, nullptr) != 0;
}

std::string kq_testwinbox_goldenpath(const char *folder, const char *name)
{
    return std::string(KQ_TEST_SOURCE_DIR) + "/golden/" + folder + "/" + name + ".png";
}

// Blocks in use once the idle pools and scratch buffers are released.
int kq_testwinbox_liveblocks()
{
    kq_scratchbuffer_purge();
    return liveblocks();
}

} // namespace

// Gives -2 when the virtual file cannot be inserted, otherwise the result of kq_winbox_install,
// where SetUp expects 0. The toolkit's image file is needed during the install alone, so both of
// its registrations are taken back on either path.
int kq_testwinbox_install()
{
    kq_filememory_directinstall(kq_tolvenar_filebuffername, kq_tolvenar_getfilebufferpointer(),
                                kq_tolvenar_getfilebuffersize());
    kq_tfilevirtual *image = kq_filevirtual_insert(kq_tolvenar_filebuffername, 0, "", 0);
    if (image == nullptr) {
        kq_filememory_uninstall(kq_tolvenar_filebuffername);
        return -2;
    }
    const int result = kq_winbox_install();
    // Undone in reverse: the virtual file was inserted from the memory file, so it goes first.
    kq_filevirtual_delete(image);
    kq_filememory_uninstall(kq_tolvenar_filebuffername);
    return result;
}

// The count is in pixels, and the sum runs over twice as many bytes in the machine's own byte
// order. A value stored in a test therefore holds for machines of the same byte order.
uint32_t kq_testwinbox_crc(const uint16_t *pixels, size_t count)
{
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef *>(pixels), static_cast<uInt>(count * sizeof(uint16_t))));
}

::testing::AssertionResult kq_testwinbox_checkgolden(const kq_ttestframe &frame, const char *name)
{
    return kq_testwinbox_checkgolden(frame, "winbox", name);
}

::testing::AssertionResult kq_testwinbox_checkgolden(const kq_ttestframe &frame, const char *folder,
                                                     const char *name)
{
    const std::vector<uint8_t> rgb = kq_testwinbox_rgb(frame);
    const std::string golden = kq_testwinbox_goldenpath(folder, name);
    // The variable's presence counts, not its value: even when empty it makes the check overwrite
    // the golden picture and pass without comparing.
    if (std::getenv("KQ_GOLDEN_UPDATE") != nullptr) {
        if (!kq_testwinbox_writepng(golden, frame, rgb))
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess();
    }
    png_image image{};
    std::vector<uint8_t> want;
    const bool read = kq_testwinbox_readpng(golden, &image, &want);
    // The sizes are compared as well as the bytes, since a 2 x 3 and a 3 x 2 picture have equally
    // many bytes.
    const bool same = read && static_cast<int>(image.width) == frame.width &&
                      static_cast<int>(image.height) == frame.height && want == rgb;
    if (same)
        return ::testing::AssertionSuccess();
    const std::string actual = kq_testwinbox_tmp(name);
    kq_testwinbox_writepng(actual, frame, rgb);
    // Finds the first differing byte, and dividing by 3 turns it into a pixel: byte 7 lies in
    // pixel 2. Pixels count row by row, so in a frame 640 wide pixel 1283 is x 3, y 2.
    size_t first = 0;
    while (read && first < want.size() && first < rgb.size() && want[first] == rgb[first])
        first++;
    return ::testing::AssertionFailure() << (read ? "frame differs from " : "cannot read ") << golden
                                         << (read ? " first at pixel " + std::to_string(first / 3) : "")
                                         << " (actual picture: " << actual << ")";
}

// The stored picture as a 16-bit frame, converted by the engine's own routine. A picture that
// cannot be read gives a frame without pixels and records no failure, so the caller has to check.
kq_ttestframe kq_testwinbox_golden(const char *folder, const char *name)
{
    png_image image{};
    std::vector<uint8_t> rgb;
    kq_ttestframe f;
    if (!kq_testwinbox_readpng(kq_testwinbox_goldenpath(folder, name), &image, &rgb))
        return f;
    f.width = static_cast<int>(image.width);
    f.height = static_cast<int>(image.height);
    f.pixels.resize(rgb.size() / 3);
    for (size_t i = 0; i < f.pixels.size(); i++)
        f.pixels[i] = static_cast<uint16_t>(kq_bitmap_pixelconvert24to16(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
    return f;
}

// The controls are given the addresses of these values, which is why they are static. Some are
// shared: number serves the integer input, the slider and the spinner, and both scrollers use the
// same position and target, so a change through one control reaches the others.
kq_twbwindow *kq_testwinbox_controls()
{
    // Values bound for the life of the window.
    static int on = 1, off = 0, number = 42, low = 0, high = 100, position = 30, target = 30;
    static int alpha = 255, red = 200, green = 80, blue = 40;
    static char text[kq_winbox_textmax], secret[kq_winbox_textmax], choice[kq_winbox_textmax];
    // The texts are set afresh at each call, while the static numbers keep whatever an earlier
    // window left in them.
    kq_str_copy(text, "typed");
    kq_str_copy(secret, "hidden");
    kq_str_copy(choice, "First");
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Controls", 290, 210, nullptr, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate("Controls", b, nullptr, kq_wbwindow_flagnone, -1, -1);
    // Without a window the bitmap still belongs to this function, so it is freed here.
    if (w == nullptr) {
        kq_bitmap_free(b);
        return nullptr;
    }
    // One icon serves both the picture button and the invisible icon button, and is freed once the
    // controls have been made.
    kq_tbitmap *picture = kq_winbox_createicon(3);
    kq_winbox_windowcreatetextressource(w, "text", "Text", 4, 4, 0);
    kq_winbox_windowcreatecheckboxressource(w, "check", "Checkbox", 4, 14, 1, 0, &on, 0);
    kq_winbox_windowcreateinvcheckboxressource(w, "invcheck", "Invcheckbox", 4, 24, 1, 0, &off, 0);
    kq_winbox_windowcreatebuttonressource(w, "button", "Button", nullptr, 4, 34, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "picture", nullptr, picture, 50, 34, 12, 12, 0);
    kq_winbox_windowcreateinvisiblebuttonressource(w, "invisible", "Invisible", nullptr, 4, 52, 0, 0, 0);
    kq_winbox_windowcreateinvisiblebuttonressource(w, "icon", "", picture, 70, 52, 6, 6, 0);
    kq_winbox_windowcreateintinputressource(w, "int", "Intinput", 4, 64, 6, 0, 99, &number, 0);
    kq_winbox_windowcreatecharinputressource(w, "chars", "Charinput", 4, 76, 10, text, 0);
    kq_winbox_windowcreatelineressource(w, "line", "", 4, 88, 120, 0);
    kq_winbox_windowcreatecolorressource(w, "color", "Color", 4, 92, &alpha, &red, &green, &blue, 0);
    kq_winbox_windowcreateboxressource(w, "box", "", 4, 104, 20, 10, 0);
    kq_winbox_windowcreateblackboxressource(w, "black", "", 30, 104, 20, 10, 0);
    kq_winbox_windowcreatewhiteboxressource(w, "white", "", 56, 104, 20, 24, 0);
    kq_winbox_windowcreategroupboxressource(w, "group", "Group", 82, 104, 40, 24, 0);
    kq_winbox_windowcreatesimplebuttonressource(w, "simple", "", 128, 104, 20, 10, 0);
    kq_winbox_windowcreatehscrollerressource(w, "h", "", 4, 134, 10, &low, &high, 10, &position, &target, 0);
    kq_winbox_windowcreatevscrollerressource(w, "v", "", 264, 4, 10, &low, &high, 10, &position, &target, 0);
    kq_winbox_windowcreatecharpasswordinputressource(w, "secret", "Password", 150, 4, 8, secret, 0);
    kq_winbox_windowcreatetogglebuttonressource(w, "toggle", "Toggle", 150, 16, 1, 0, &on, 0);
    kq_winbox_windowcreateinvtogglebuttonressource(w, "invtoggle", "Invtoggle", 150, 32, 2, 0, &on, 0);
    kq_winbox_windowcreatesliderressource(w, "slider", "Slider", 150, 48, 0, 10, &number, 0);
    kq_winbox_windowcreatespinnerressource(w, "spinner", "Spinner", 150, 60, 0, 10, &number, 0);
    kq_winbox_windowcreatedroplistressource(w, "drop", "Droplist", 150, 74, choice, 0);
    // The four buttons share one name, and the first alone has a label. They run from right to
    // left: i = 0 lands at x 180 and i = 3 at x 150.
    for (int i = 0; i < 4; i++)
        kq_winbox_windowcreatecustombuttonressource(w, "arrow", i == 0 ? "Arrows" : "", 150 + 10 * (3 - i), 88, i, 0);
    kq_bitmap_free(picture);
    // Cleared first, so that earlier drawing does not show around the window in a compared frame.
    kq_screen_clear();
    kq_winbox_windowrefresh(w);
    kq_winbox_windowdisplay(w);
    return w;
}

void kq_winboxtest::SetUp()
{
    host = std::make_unique<kq_testhost>(capture, framecap);
    presents = std::make_unique<kq_testpresent>();
    kq_teststartmodules(kq_testwinbox_heap);
    kq_screen_setmode(kq_testwinbox_width, kq_testwinbox_height, 32, -1, "opengl1");
    host->setwindow(kq_testwinbox_width, kq_testwinbox_height);
    kq_mouse_resetclipping();
    // A failed ASSERT leaves SetUp at once; the test body is then skipped, but TearDown still
    // runs.
    ASSERT_NE(kq_screen_getbuffer(), nullptr);
    ASSERT_EQ(kq_testwinbox_install(), 0);
    capture.console.clear();
    // Counted last, so that the blocks the modules and the toolkit hold for themselves are part of
    // the baseline and not taken for leaks.
    blocks = kq_testwinbox_liveblocks();
}

void kq_winboxtest::TearDown()
{
    // Must come before the modules stop, since stopping them gives back blocks that the baseline
    // includes.
    EXPECT_EQ(kq_testwinbox_liveblocks(), blocks) << "heap blocks left by the test";
    kq_teststopmodules();
    presents.reset();
    host.reset();
    // The screen state is a global, so it is blanked to keep one test's mode from reaching the
    // next.
    ptr_tscreenbase = kq_tscreenbase{};
}

uint16_t *kq_winboxtest::screen()
{
    return kq_screen_getbuffer();
}

// A snapshot that later drawing does not change, unlike the pointer from screen(). It is empty
// when there is no screen buffer, and screencrc() then gives 0.
std::vector<uint16_t> kq_winboxtest::screencopy()
{
    const uint16_t *s = kq_screen_getbuffer();
    if (s == nullptr)
        return {};
    return {s, s + static_cast<size_t>(kq_screen_getsizex()) * static_cast<size_t>(kq_screen_getsizey())};
}

uint32_t kq_winboxtest::screencrc()
{
    const std::vector<uint16_t> s = screencopy();
    return kq_testwinbox_crc(s.data(), s.size());
}

// A repeatable background in which neighbouring pixels differ, so that misplaced or missing
// drawing shows. With seed 0 the first pixel is 33825, the one to its right 33856 and the one
// below it 34802; sums are cut to 16 bits.
void kq_winboxtest::fillscreen(uint32_t seed)
{
    uint16_t *s = kq_screen_getbuffer();
    const int w = kq_screen_getsizex(), h = kq_screen_getsizey();
    for (int i = 0; i < w * h; i++)
        s[i] = static_cast<uint16_t>((i % w) * 31 + (i / w) * 977 + seed * 0x9E37u + 0x8421u);
}

const kq_ttestframe &kq_winboxtest::present()
{
    static const kq_ttestframe none;
    // The count tells whether the flush delivered a frame; without it, back() could return an
    // older one. The reference leads into the recorder, which TearDown destroys.
    const size_t before = presents->frames.size();
    kq_screen_flush();
    if (presents->frames.size() == before) {
        ADD_FAILURE() << "no frame was presented";
        return none;
    }
    return presents->frames.back();
}
