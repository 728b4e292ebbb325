// The scene geometry kept in the card against the same scenes drawn face by
// face, on a real window with a software OpenGL: CTest runs this binary
// through scripts/run-engine.sh, which starts a virtual display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_drivergl.h"
#include "kq_eng3d.h"
#include "kq_geombuild.h"
#include "kq_math.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_testglwindow.h"
#include "kq_testhooks.h"
#include "kq_testneed.h"
#include "kq_testscn3d.h"
#include "kq_testwinbox.h"
#include "kq_teststart.h"

namespace {

// Draws small hand-built scenes on a real OpenGL window and compares the pixels read back, once
// with the geometry kept on the card and once face by face. Builder functions make the scenes, the
// fixture installs a pipeline, renders and reads a frame, and the comparison functions judge two
// frames while tolerating rounding and edge differences. Wrapped OpenGL entries count list calls
// and buffer binds in one shared struct, which shows that the card path really ran. The tests run
// once per driver. A scene has to be installed after the pipeline and uninstalled before it, and
// any number of scenes can share one frame.
constexpr int width = 640, height = 480;
// The two flag sets differ only in the geometry bits, so a difference between their pictures comes
// from how the geometry is drawn and not from hardware against software rendering.
constexpr uint32_t cardflags = kq_eng3d_flaghardware | kq_eng3d_flagstaticgeom | kq_eng3d_flagdynamicgeom;
constexpr uint32_t immediateflags = kq_eng3d_flaghardware;
// Scene units: the OpenGL modes clip nearer than 16.
constexpr float k = 100.0f;

// One vertex as the builders hand it to face(): a position already multiplied by k, a colour of
// four integers and a texture coordinate pair.
struct corner {
    float x, y, z;
    int a, r, g, b;
    float u, v;
};

void face(kq_tscn3d *s, int obj, const std::vector<corner> &c, int material, int shader)
{
    // The stream is opened with the exact corner count, filled in order, and handed over with the
    // object index and material by the last call. The loop variable k hides the scale constant
    // here, so positions pass through unscaled.
    kq_tstream *stream = kq_scn3d_startinsertobj3dsimpleface(s, static_cast<int>(c.size()));
    for (const corner &k : c)
        kq_scn3d_insertobj3dsimplepoint(s, stream, k.x, k.y, k.z, k.a, k.r, k.g, k.b, k.u, k.v);
    kq_scn3d_insertobj3dsimpleface(s, stream, obj, 0, 0, material, 255, 230, 255, 200, shader, 0);
}

// A size x size picture: squares of cell texels in two colours.
kq_tbitmap *checker(const char *name, int size, int cell, uint16_t one, uint16_t two)
{
    kq_tbitmap *b = kq_bitmap_create(name, size, size, 16);
    // Rows are written as size texels with no padding between them. With cell 8, texel (8, 0)
    // gives 1 + 0, an odd sum, and takes the second colour, while (8, 8) gives 1 + 1 and takes the
    // first.
    auto *p = reinterpret_cast<uint16_t *>(b->picture);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            p[y * size + x] = (x / cell + y / cell) % 2 == 0 ? one : two;
    return b;
}

void finish(kq_tscn3d *s)
{
    // Call this after the last face is inserted: it walks the objects and their data as they stand
    // at that moment.
    for (int i = 0; i < s->nbobj3d; i++) {
        kq_obj3d_makenormpts(&s->obj3d[i]);
        kq_obj3d_makesphere(&s->obj3d[i]);
        kq_obj3d_makepointer(&s->obj3d[i], s);
    }
}

// The camera turned a little about y.
void camera(kq_tscn3d *s)
{
    const float c = kq_math_fcos[120], n = kq_math_fsin[120];
    s->matrix1 = {{c, 0, -n, 0, 1, 0, n, 0, c}};
}

// One key: the object moved to (x, y, z) and turned about an axis.
void place(kq_tobj3d *o, float x, float y, float z)
{
    // The key array is created with one entry before that entry is written below.
    kq_array_createdebug(&o->nbquatern, kq_testscn3d_cells(&o->quatern), sizeof(kq_tquatern), 1, "test", __LINE__);
    // A quaternion holds the half angle, so 0.4 means a turn of 0.8 radians about (1, 1, -1).
    // Dividing by the square root of 3 keeps it at unit length: s is about 0.225, and 3 * 0.0505 +
    // 0.8484 comes to 1.
    const float half = 0.4f, s = std::sin(half) / std::sqrt(3.0f);
    o->quatern[0] = {k * x, k * y, k * z, s, s, -s, std::cos(half)};
}

// A cube of side 1 in gourmap faces, each side lit by its own corners.
kq_tscn3d *cubescene()
{
    kq_tscn3d *s = kq_scn3d_new();
    camera(s);
    const int crate = kq_scn3d_insertmaterial3d(s, checker("crate", 64, 8, 0xb4a0, 0x3a00), 0);
    kq_scn3d_insertobj3d(s, "cube", 0, 0, 0);
    // Each row is a normal n and two edge directions a and b with a x b = n, so all six sides wind
    // the same way seen from outside. A new row has to keep that product.
    const kq_tvector3 sides[6][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                     {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                     {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    // The corners go round the side in order. Side 0 with signs (-1, -1) gives 50 * (1, -1, -1),
    // the point (50, -50, -50).
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const float uvs[4][2] = {{0, 0}, {256, 0}, {256, 256}, {0, 256}};
    for (int f = 0; f < 6; f++) {
        std::vector<corner> c;
        for (int j = 0; j < 4; j++) {
            const kq_tvector3 &n = sides[f][0], &a = sides[f][1], &b = sides[f][2];
            const float sa = signs[j][0], sb = signs[j][1];
            // Light runs from 75 (side 0, corner 3) to 225 (side 5, corner 0), so it stays inside
            // 0 to 255 and no two corners of one side are lit alike.
            const int light = 150 + 15 * f - 25 * j;
            c.push_back({k * 0.5f * (n.x + sa * a.x + sb * b.x), k * 0.5f * (n.y + sa * a.y + sb * b.y),
                         k * 0.5f * (n.z + sa * a.z + sb * b.z), 255, light, light, 255 - 10 * f, uvs[j][0],
                         uvs[j][1]});
        }
        face(s, 0, c, crate, 19);
    }
    finish(s);
    // Units here are multiples of k, so the cube's centre lands at (40, -20, 320). The points
    // themselves stay around the origin, as the movement lives in the key.
    place(&s->obj3d[0], 0.4f, -0.2f, 3.2f);
    return s;
}

// A wall of n x m gouraud quads facing the camera, its corners shaded by
// their place.
kq_tscn3d *gridscene(int n, int m)
{
    kq_tscn3d *s = kq_scn3d_new();
    camera(s);
    const int plain = kq_scn3d_insertmaterial3d(s, checker("plain", 8, 8, 0xffff, 0xffff), 0);
    kq_scn3d_insertobj3d(s, "grid", -0.3f * k, 0.1f * k, 6.0f * k);
    const float side = 0.4f * k;
    // A corner depends only on its grid indices, so neighbouring quads get identical positions and
    // colours along a shared edge and leave no crack.
    auto at = [&](int i, int j) {
        // Subtracting half the count centres the wall on the object: 12 columns of 40 units run
        // from -240 to 240.
        const float x = (i - n / 2.0f) * side, y = (j - m / 2.0f) * side;
        // Red and green end at 240 whatever the size, but blue falls by 15 a column: 40 at column
        // 12, 10 at column 14 and negative from 15 on, so n must stay at 14 or below.
        return corner{x, y, 5.0f * std::sin(i * 0.7f + j), 255, 40 + 200 * i / n, 60 + 180 * j / m, 220 - 15 * i, 0, 0};
    };
    // The corners follow the same order as the cube's (0, 0, -1) side, which keeps the winding of
    // the two scenes consistent.
    for (int j = 0; j < m; j++)
        for (int i = 0; i < n; i++)
            face(s, 0, {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)}, plain, 7);
    finish(s);
    return s;
}

// Three quads side by side, each of its own material.
kq_tscn3d *threematerialscene()
{
    kq_tscn3d *s = kq_scn3d_new();
    camera(s);
    const uint16_t colours[3][2] = {{0xf800, 0x7800}, {0x07e0, 0x03e0}, {0x001f, 0x841f}};
    int material[3];
    // The squares grow with the material, 4, 8 and 16 texels wide, so the three textures differ in
    // pattern as well as in colour.
    for (int m = 0; m < 3; m++)
        material[m] = kq_scn3d_insertmaterial3d(s, checker(m == 0 ? "red" : m == 1 ? "green" : "blue", 32, 4 << m,
                                                          colours[m][0], colours[m][1]),
                                                0);
    kq_scn3d_insertobj3d(s, "three", 0.2f * k, -0.5f * k, 4.0f * k);
    for (int m = 0; m < 3; m++) {
        // Left edges fall at -150, -50 and 50 and each quad is 95 wide, which leaves a gap of 5
        // units between neighbours.
        const float x0 = k * (-1.5f + m), x1 = x0 + 0.95f * k;
        face(s, 0,
             {{x0, -0.6f * k, 0, 255, 255, 255, 255, 0, 0},
              {x0, 0.6f * k, 0.2f * k, 255, 200, 255, 255, 0, 512},
              {x1, 0.6f * k, 0.2f * k, 255, 255, 200, 255, 512, 512},
              {x1, -0.6f * k, 0, 255, 255, 255, 200, 512, 0}},
             material[m], 19);
    }
    finish(s);
    return s;
}

// The grid's points moved as an animation would move them.
void wave(kq_tscn3d *s, float phase)
{
    // The new z is computed from x, y and the phase and never from the old z, so the same phase
    // gives the same shape however often the scene was moved before. That lets one scene be
    // replayed through two pipelines. The z the builder gave is lost.
    kq_tobj3d *o = &s->obj3d[0];
    for (int i = 0; i < o->nbpoint; i++)
        o->pointsrc3d[i].z = 0.3f * k * std::sin(phase + (o->pointsrc3d[i].x * 3.0f + o->pointsrc3d[i].y) / k);
}

bool near565(uint16_t p, uint16_t q)
{
    // Fields are compared one by one because a single step in red changes the whole value by 2048.
    // The operands are promoted to int, so a negative difference is handled by abs.
    return std::abs((p >> 11) - (q >> 11)) <= 1 && std::abs(((p >> 5) & 63) - ((q >> 5) & 63)) <= 1 &&
           std::abs((p & 31) - (q & 31)) <= 1;
}

// Within 1 in every 565 field, except on the 1-pixel band of edges: where
// a neighbour of the pixel differs in either picture.
::testing::AssertionResult alike(const kq_ttestframe &got, const kq_ttestframe &want)
{
    // Empty frames are refused because two of them would otherwise count as equal. The loops below
    // index by width and height, so both frames must be full window size.
    if (got.pixels.size() != want.pixels.size() || want.pixels.empty())
        return ::testing::AssertionFailure() << "sizes " << got.pixels.size() << " and " << want.pixels.size();
    // Neighbours outside the picture are skipped, so the window border by itself does not make a
    // pixel an edge.
    auto edge = [&](const kq_ttestframe &f, int x, int y) {
        const uint16_t p = f.pixels[static_cast<size_t>(y) * width + x];
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < width && ny < height &&
                    !near565(p, f.pixels[static_cast<size_t>(ny) * width + nx]))
                    return true;
            }
        return false;
    };
    int wrong = 0, first = -1;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const size_t i = static_cast<size_t>(y) * width + x;
            // The neighbour search runs only for pixels that already differ, which keeps the
            // common case cheap.
            if (near565(got.pixels[i], want.pixels[i]) || edge(got, x, y) || edge(want, x, y))
                continue;
            if (wrong++ == 0)
                first = static_cast<int>(i);
        }
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ, the first at (" << first % width << ", "
                                         << first / width << "): " << std::hex << got.pixels[first] << " for "
                                         << want.pixels[first];
}

bool within2(uint16_t p, uint16_t q)
{
    return std::abs((p >> 11) - (q >> 11)) <= 2 && std::abs(((p >> 5) & 63) - ((q >> 5) & 63)) <= 2 &&
           std::abs((p & 31) - (q & 31)) <= 2;
}

// Against the software renderer: within 2 in every 565 field away from
// the edges and texel boundaries (where either picture changes within 2
// pixels: the software renderer samples texels at pixel corners, up to 1.5
// pixels from where they project), and at least 98 % of all pixels.
::testing::AssertionResult likesoftware(const kq_ttestframe &got, const kq_ttestframe &want)
{
    if (got.pixels.size() != want.pixels.size() || want.pixels.empty())
        return ::testing::AssertionFailure() << "sizes " << got.pixels.size() << " and " << want.pixels.size();
    // Looks at the 5 x 5 square around the pixel, with the same tolerance of 2 as the comparison
    // itself, so gentle shading does not count as a change.
    auto changes = [&](const kq_ttestframe &f, int x, int y) {
        const uint16_t p = f.pixels[static_cast<size_t>(y) * width + x];
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < width && ny < height &&
                    !within2(p, f.pixels[static_cast<size_t>(ny) * width + nx]))
                    return true;
            }
        return false;
    };
    auto boundary = [&](int x, int y) { return changes(want, x, y) || changes(got, x, y); };
    // close counts matching pixels over the whole picture, while far and farwrong count only those
    // off the boundaries.
    size_t close = 0, far = 0, farwrong = 0, first = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const bool ok = within2(got.pixels[i], want.pixels[i]);
            close += ok ? 1 : 0;
            if (boundary(x, y))
                continue;
            far++;
            if (!ok && farwrong++ == 0)
                first = i;
        }
    const size_t all = want.pixels.size();
    // The last condition stops a picture made mostly of boundaries from passing with little
    // compared. Of the 307200 pixels at least 301056 must match, and more than 153600 must lie off
    // the boundaries, none of them wrong.
    if (farwrong == 0 && close * 100 >= all * 98 && far * 2 > all)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    r << farwrong << " of " << far << " pixels off the boundaries differ, " << all - close << " of " << all
      << " in all";
    if (farwrong != 0)
        r << "; the first at (" << first % width << ", " << first / width << "): " << std::hex << got.pixels[first]
          << " for " << want.pixels[first];
    return r;
}

// Pixels other than the background.
int drawn(const kq_ttestframe &f)
{
    // The colour must stay the one install() sets, converted to 16 bits, or the whole window would
    // count as drawn. A scene pixel of exactly this colour is not counted.
    const uint16_t background = static_cast<uint16_t>(kq_bitmap_pixelconvert24to16(30, 40, 70));
    int n = 0;
    for (uint16_t p : f.pixels)
        n += p != background ? 1 : 0;
    return n;
}

// The card's own draws of the geometry, counted around the real entries.
struct kq_tcarddraws {
    // The saved entries and counts sit at namespace scope because the wrappers are lambdas turned
    // into plain function pointers, which cannot capture anything.
    decltype(kq_drivergl.glCallList) calllist = nullptr;
    decltype(kq_drivergl3.glBindBuffer) bindbuffer = nullptr;
    int lists = 0;
    int buffers = 0;
} carddraws;

void countcarddraws()
{
    // The driver tables must hold the real entries when this is called. Calling it again over its
    // own wrappers would save a wrapper as the real entry, and that wrapper would then call itself
    // without end. The counts are left as they are.
    carddraws.calllist = kq_drivergl.glCallList;
    carddraws.bindbuffer = kq_drivergl3.glBindBuffer;
    kq_drivergl.glCallList = [](GLuint name) {
        carddraws.lists++;
        carddraws.calllist(name);
    };
    // The entry may be null, in which case it stays null and buffers stays 0.
    if (carddraws.bindbuffer != nullptr)
        kq_drivergl3.glBindBuffer = [](GLenum target, GLuint name) {
            // Name 0 unbinds, so it is passed on but not counted.
            carddraws.buffers += name != 0 ? 1 : 0;
            carddraws.bindbuffer(target, name);
        };
}

// The parameter is the screen driver id, and each test runs against the driver it names.
class kq_drivergl3dgeomwindow : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        KQ_TEST_NEEDDISPLAY();
        // Made after the display check, so TearDown can tell from a null pointer that there is
        // nothing to undo.
        hooks = new kq_testhooks(capture);
        kq_teststartmodules(64 * 1024 * 1024);
        const bool shaderpath = GetParam() == kq_screendriver_opengl2;
        // The mode has to be in the list before kq_screen_setmode below asks for it by name.
        if (shaderpath)
            kq_screen_insertmode(width, height, 32, kq_screendriver_opengl2, nullptr, nullptr, "opengl2");
        kq_screen_setmode(width, height, 32, -1, shaderpath ? "opengl2" : "opengl1");
        ASSERT_NE(ptr_tdriver.window, nullptr);
        // Makes sure the requested driver is the one in use, so a run cannot pass on the other
        // one.
        ASSERT_EQ(kq_screen_getdriverid(), GetParam());
        carddraws = kq_tcarddraws{};
        countcarddraws();
    }
    void TearDown() override
    {
        if (hooks == nullptr)
            return;
        // Scenes go before the pipeline and the modules.
        for (kq_tscn3d *s : scenes)
            kq_scn3d_free(s);
        // The tests uninstall the pipeline themselves at their end; this catches one left behind
        // when a test returned early.
        if (ptr_teng3dview.installed != 0)
            kq_eng3d_uninstall();
        kq_teststopmodules();
        delete hooks;
        ptr_tscreenbase = kq_tscreenbase{};
        // The streamed text is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(capture.console.empty()) << capture.console.front();
    }

    // Registers the scene for TearDown, so it is freed even when a failed assertion leaves the
    // test early.
    kq_tscn3d *keep(kq_tscn3d *s)
    {
        scenes.push_back(s);
        return s;
    }
    static void install(uint32_t flags)
    {
        kq_eng3d_install(flags, 4000);
        kq_eng3d_setbackgroundcolor(30, 40, 70);
    }
    // One frame of the scenes, read back before it is presented.
    static kq_ttestframe frame(std::initializer_list<kq_tscn3d *> list)
    {
        kq_eng3d_clearscreen();
        kq_eng3d_begin3d();
        for (kq_tscn3d *s : list)
            kq_scn3d_display(s);
        kq_eng3d_end3d();
        // The read has to come before the flush: once a frame is presented, the contents of the
        // back buffer are no longer defined.
        kq_ttestframe f = kq_testglwindow_read(width, height);
        kq_eng3d_flush();
        return f;
    }
    // The scene drawn by a pipeline of these flags, as it is after frames.
    kq_ttestframe draw(kq_tscn3d *s, uint32_t flags, int frames = 1, void (*step)(kq_tscn3d *, int) = nullptr)
    {
        // Installs and uninstalls both pipeline and scene, so nothing may be installed at the call
        // and the next draw can use other flags.
        install(flags);
        kq_scn3d_install(s);
        kq_ttestframe f;
        // Only the last frame is returned. step gets the frame number and moves the scene before
        // that frame is displayed.
        for (int i = 0; i < frames; i++) {
            if (step != nullptr)
                step(s, i);
            f = frame({s});
        }
        kq_scn3d_uninstall(s);
        kq_eng3d_uninstall();
        return f;
    }
    // The scene drawn by the software renderer: the frame buffer itself.
    kq_ttestframe drawsoftware(kq_tscn3d *s)
    {
        // No flags, so neither the hardware nor the card geometry is asked for.
        install(0);
        kq_scn3d_install(s);
        kq_eng3d_clearscreen();
        kq_eng3d_begin3d();
        kq_scn3d_display(s);
        kq_eng3d_end3d();
        kq_ttestframe f;
        f.width = width;
        f.height = height;
        const uint16_t *buffer = kq_screen_getbuffer();
        // The pixels are copied out while the pipeline is still installed, taking the buffer as
        // rows of exactly width pixels.
        f.pixels.assign(buffer, buffer + static_cast<size_t>(width) * height);
        kq_scn3d_uninstall(s);
        kq_eng3d_uninstall();
        return f;
    }
    // A few frames let the display server's answer to a window change in.
    static void settle()
    {
        // Ten presented frames with 10 ms after each give the display server at least a tenth of a
        // second.
        for (int i = 0; i < 10; i++) {
            kq_driver_screenflush3d();
            usleep(10000);
        }
    }
    // Full screen on and back to the window: the context made again twice.
    void switchscreen()
    {
        // Each change is followed by settle(), so the second request does not overtake the answer
        // to the first.
        kq_driver_extsetint(kq_driverext_fullscreen, 1);
        settle();
        kq_driver_extsetint(kq_driverext_fullscreen, 0);
        settle();
        ASSERT_NE(ptr_tdriver.window, nullptr);
        // The switch lays the driver's modes out again and keeps the one a
        // caller inserted.
        ASSERT_EQ(kq_screen_getdriverid(), GetParam());
        ASSERT_EQ(kq_driver_screengetsizex(), width);
        ASSERT_EQ(kq_driver_screengetsizey(), height);
        // The entries are wrapped again for the context now in use; the counts gathered so far are
        // kept.
        countcarddraws();
    }

    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    std::vector<kq_tscn3d *> scenes;
};

} // namespace

TEST_P(kq_drivergl3dgeomwindow, static_geometry_draws_as_the_faces_do)
{
    struct {
        const char *name;
        const char *golden; // the software renderer's picture
        kq_tscn3d *(*make)();
        // The expected numbers follow the materials: one draw for a scene of one material, three
        // for the scene of three.
        int lists, buffers; // card draws of one frame, per driver
    } const cases[] = {
        {"a turned and moved cube", "glgeomcube", cubescene, 1, 1},
        {"a grid of quads", "glgeomgrid", [] { return gridscene(12, 9); }, 1, 1},
        {"three materials on one object", "glgeomthree", threematerialscene, 3, 3},
    };
    for (const auto &c : cases) {
        // The same scene goes through three pipelines in turn, software, faces and card, so all
        // the pictures come from identical data.
        kq_tscn3d *s = keep(c.make());
        const kq_ttestframe software = drawsoftware(s);
        EXPECT_TRUE(kq_testwinbox_checkgolden(software, "render", c.golden)) << c.name;
        const kq_ttestframe faces = draw(s, immediateflags);
        // Two blank frames would also be alike, so the reference must first show that something
        // was drawn.
        EXPECT_GT(drawn(faces), 5000) << c.name;
        // Cleared after the face by face draw, so the counts belong to the one card frame alone.
        carddraws.lists = carddraws.buffers = 0;
        const kq_ttestframe card = draw(s, cardflags);
        EXPECT_TRUE(alike(card, faces)) << c.name;
        EXPECT_TRUE(likesoftware(card, software)) << c.name;
        // A display list call is a draw, so its number is exact. A buffer can also be bound to be
        // filled, so the bind count is only a lower bound.
        if (GetParam() == kq_screendriver_opengl1)
            EXPECT_EQ(carddraws.lists, c.lists) << c.name;
        else
            EXPECT_GE(carddraws.buffers, c.buffers) << c.name;
    }
}

// A scene whose own geometry is built in strips uploads that one: the
// joined strips cover what the faces do.
TEST_P(kq_drivergl3dgeomwindow, joined_strips_draw_as_the_faces_do)
{
    kq_tscn3d *s = keep(gridscene(7, 5));
    const kq_ttestframe faces = draw(s, immediateflags);
    install(cardflags);
    kq_scn3d_checkgeom(s);
    // The strip geometry is set before the scene is installed, and the check after the install
    // confirms that the scene's own geometry is what the card path uses.
    kq_scn3d_setgeom(s, kq_geom_new(s, kq_geom_modestrip));
    // Without at least one strip the comparison would pass without testing joined strips at all.
    ASSERT_GT(kq_geom_facelistgetnbstrip(kq_geom_meshgetindexedfacelist(kq_geom_getindexedmesh(s->geom, 0), 0)), 0);
    kq_scn3d_install(s);
    ASSERT_EQ(kq_scn3d_getstaticgeomhandle(s), s->geom);
    EXPECT_TRUE(alike(frame({s}), faces));
    kq_scn3d_uninstall(s);
    kq_eng3d_uninstall();
}

TEST_P(kq_drivergl3dgeomwindow, dynamic_geometry_with_moving_points_draws_as_the_faces_do)
{
    auto step = [](kq_tscn3d *s, int i) { wave(s, 0.9f * static_cast<float>(i)); };
    // The unary plus turns the lambda into a function pointer, so both entries of the braced list
    // have one type as the loop requires.
    for (kq_tscn3d *(*make)() : {+[] { return gridscene(10, 8); }, +cubescene}) {
        kq_tscn3d *s = keep(make());
        // Set before either pipeline is installed, so the object is already dynamic when the card
        // path sorts its geometry.
        kq_obj3d_setdynamic(&s->obj3d[0], 1);
        const kq_ttestframe faces = draw(s, immediateflags, 3, step);
        EXPECT_GT(drawn(faces), 3000);
        install(cardflags);
        kq_scn3d_install(s);
        ASSERT_NE(kq_scn3d_getdynamicgeomhandle(s), nullptr);
        ASSERT_EQ(kq_obj3d_isstaticgeom(&s->obj3d[0]), 0);
        kq_ttestframe card;
        // The steps repeat phases 0, 0.9 and 1.8 as the face by face run did. Both end in the same
        // shape, and the last frame shows whether the moved points reached the card.
        for (int i = 0; i < 3; i++) {
            step(s, i);
            card = frame({s});
        }
        EXPECT_TRUE(alike(card, faces));
        kq_scn3d_uninstall(s);
        kq_eng3d_uninstall();
    }
}

TEST_P(kq_drivergl3dgeomwindow, a_full_screen_switch_draws_the_scenes_as_before)
{
    kq_tscn3d *still = keep(cubescene());
    kq_tscn3d *moving = keep(gridscene(10, 8));
    kq_obj3d_setdynamic(&moving->obj3d[0], 1);
    install(cardflags);
    // The switch uploads the materials of the scene installed last again.
    kq_scn3d_install(moving);
    // Being last, the still scene is the one whose checkered crate is uploaded again; the grid's
    // picture is a single colour.
    kq_scn3d_install(still);
    ASSERT_NE(kq_scn3d_getstaticgeomhandle(still), nullptr);
    ASSERT_NE(kq_scn3d_getdynamicgeomhandle(moving), nullptr);
    // The reference is the card's own frame before the switch, so the test measures only what the
    // switch changes.
    const kq_ttestframe before = frame({still, moving});
    EXPECT_GT(drawn(before), 20000);
    // A fatal failure inside a helper returns only from the helper, so the test has to stop here
    // itself. The same holds for the skip tested next, and TearDown then removes the pipeline.
    ASSERT_NO_FATAL_FAILURE(switchscreen());
    if (IsSkipped())
        return;
    EXPECT_NE(kq_scn3d_getstaticgeomhandle(still), nullptr);
    EXPECT_NE(kq_scn3d_getdynamicgeomhandle(moving), nullptr);
    // Uploads made during the switch must not count as draws of the frame below.
    carddraws.lists = carddraws.buffers = 0;
    EXPECT_TRUE(alike(frame({still, moving}), before));
    // The sum serves both drivers, and above zero it shows that the card path still works and was
    // not replaced by face drawing.
    EXPECT_GT(carddraws.lists + carddraws.buffers, 0);
    kq_scn3d_uninstall(moving);
    kq_scn3d_uninstall(still);
    kq_eng3d_uninstall();
}

// The scene unloaded leaves the list alone: the other is reloaded by the
// switch and draws on.
TEST_P(kq_drivergl3dgeomwindow, after_one_static_scene_is_unloaded_a_switch_keeps_the_other)
{
    kq_tscn3d *gone = keep(cubescene());
    kq_tscn3d *kept = keep(threematerialscene());
    // Drawn before the other scene is ever installed, so the reference cannot contain any trace of
    // it.
    const kq_ttestframe alone = draw(kept, cardflags);
    EXPECT_GT(drawn(alone), 5000);
    install(cardflags);
    kq_scn3d_install(gone);
    kq_scn3d_install(kept);
    // The scene installed first leaves while the later one stays, so the remaining scene was not
    // the first entry when the switch comes.
    kq_scn3d_uninstall(gone);
    ASSERT_NO_FATAL_FAILURE(switchscreen());
    if (IsSkipped())
        return;
    ASSERT_NE(kq_scn3d_getstaticgeomhandle(kept), nullptr);
    EXPECT_EQ(kq_scn3d_getstaticgeomhandle(gone), nullptr);
    EXPECT_TRUE(alike(frame({kept}), alone));
    kq_scn3d_uninstall(kept);
    kq_eng3d_uninstall();
}

INSTANTIATE_TEST_SUITE_P(drivers, kq_drivergl3dgeomwindow,
                         ::testing::Values(kq_screendriver_opengl1, kq_screendriver_opengl2),
                         [](const ::testing::TestParamInfo<int> &i) {
                             // The returned text becomes the end of the test name, so it must be
                             // unique per driver and hold only letters, digits and underscores.
                             return std::string(i.param == kq_screendriver_opengl1 ? "fixed_path" : "shader_path");
                         });
