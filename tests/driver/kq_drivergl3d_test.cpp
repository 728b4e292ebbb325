/*
 * Runs the OpenGL back end of the 3D driver without a graphics card. Both OpenGL entry tables are
 * filled with fakes that log their calls as text and keep the resulting state, draws and texture
 * uploads in the global gl, while testlend answers the back end's questions about pipeline and
 * materials from pipeline and testmaterial. A typical test sets these globals, calls frame to
 * install and start, chooses a shader type, sends corners through polygon, stops, and compares gl
 * with the expected result. The stop matters, because vertices wait in a batch until something
 * forces a draw. The globals outlive a test, so the fixture resets them, and tests that loop over
 * cases often reset gl again themselves.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "kq_driver.h"
#include "kq_drivergl.h"
#include "kq_driverhost.h"
#include "kq_dsp.h"
#include "kq_field.h"
#include "kq_keyboard.h"
#include "kq_math.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testglrecord.h"
#include "kq_testhooks.h"
#include "kq_testpresent.h"

namespace {

// ---- a recording stand-in for both entry tables ----

struct fakeimage {
    // The texture bound at the moment of the upload, which is how an image is tied to a material's
    // handle.
    GLuint name;
    GLint level;
    GLint internal;
    // One number serves for width and height, since both upload fakes expect the two to be equal.
    GLsizei side;
    // Both are 0 for a compressed upload, which has no pixel format or type of its own.
    GLenum format, type;
    // A copy, because the picture the back end uploads from is released again after the call.
    std::vector<uint8_t> bytes;
};

// Gathers what the fakes see. The OpenGL entries are plain function pointers, so their lambdas can
// capture nothing and have to reach this data through the one global object gl. Assigning fakegl{}
// to it starts a case from nothing.
struct fakegl {
    std::vector<std::string> calls;
    // The state the calls leave; unset entries are missing.
    std::map<GLenum, bool> enabled;
    // Starts at -1, which neither GL_TRUE nor GL_FALSE can produce, so a test can tell "depth
    // writes off" from "glDepthMask was not called".
    int depthmask = -1;
    GLenum blend[2] = {0, 0};
    // Wider than a GLuint and signed, so that -1 can mean "no program selected" without colliding
    // with a program name or with 0.
    long long program = -1;
    // The last name given to glBindTexture. Uploads are filed under it, and 0 stands for no
    // texture.
    GLuint bound = 0;
    std::map<GLenum, GLint> texparameters;
    // Draws: mode and count, and the vertices as the arrays gave them.
    const uint8_t *vertices = nullptr;
    std::vector<std::pair<GLenum, int>> draws;
    // Raw vertices, 24 bytes apiece, copied at the time of the draw because the back end reuses
    // its batch for the next faces. The vertices of several draws follow one another here without
    // a gap.
    std::vector<uint8_t> drawn;
    GLfloat projection[16] = {};
    GLenum matrixmode = 0;
    // Textures.
    GLuint nextname = 1;
    // Names generated and not yet deleted. An empty set after an unload shows that no texture was
    // left behind.
    std::set<GLuint> live;
    std::vector<GLuint> deleted;
    GLint maxtexture = 2048;
    std::vector<fakeimage> images;
    // The window's colour buffer as glReadPixels gives it: RGB, bottom row first.
    std::vector<uint8_t> window;

    // Drops the marks of earlier state calls so that the next checks see just what the following
    // call sets. The log, the draws, the textures and the bound name stay, so a test that cares
    // about bound has to reset it separately.
    void forgetstate()
    {
        enabled.clear();
        depthmask = -1;
        blend[0] = blend[1] = 0;
        program = -1;
        texparameters.clear();
    }
    // Compares the whole text, arguments included, so the expected string is best built with
    // glcall.
    bool called(const std::string &call) const
    {
        for (const std::string &c : calls)
            if (c == call)
                return true;
        return false;
    }
    int count(const char *name) const
    {
        int n = 0;
        const size_t len = std::strlen(name);
        // The name must be followed by an opening bracket, otherwise counting "glEnable" would
        // also count "glEnableClientState(...)". Reading c[len] is valid after a match, because a
        // string that ends there yields its terminating zero.
        for (const std::string &c : calls)
            n += c.compare(0, len, name) == 0 && c[len] == '(' ? 1 : 0;
        return n;
    }
};
fakegl gl;

// One call as the stand-in writes it down: "glBlendFunc(770,771)".
template <typename... A>
std::string glcall(const char *name, A... a)
{
    // Uses the same formatter as glrecord, so an expected call and a logged one agree in text
    // exactly when their arguments are written alike.
    return kq_testgl_call(name, a...);
}

template <typename... A>
void glrecord(const char *name, A... a)
{
    gl.calls.push_back(kq_testgl_call(name, a...));
}

// Handed to kq_testgl_fillall as the logger for entries that need no state. Calls such as
// glShadeModel, which has no lambda below, reach the log this way.
void glpush(const std::string &call)
{
    gl.calls.push_back(call);
}

// Types other than GL_UNSIGNED_BYTE are the packed 16-bit ones here (5-6-5, 4-4-4-4 and 5-5-5-1),
// two bytes whatever the format. With bytes, RGBA takes four and RGB three.
int bytesperpixel(GLenum format, GLenum type)
{
    if (type != GL_UNSIGNED_BYTE)
        return 2;
    return format == GL_RGBA ? 4 : 3;
}

// Takes the byte count from the caller, since a compressed picture's size does not follow from
// width, height and a pixel size. Format and type are filed as 0, which the compressed upload
// cases expect.
void fake_compressed(GLenum target, GLint level, GLenum internal, GLsizei w, GLsizei h, GLint border, GLsizei size,
                     const void *data)
{
    glrecord("glCompressedTexImage2D", target, level, internal, w, h, border, size, data);
    EXPECT_EQ(w, h);
    const auto *p = static_cast<const uint8_t *>(data);
    gl.images.push_back({gl.bound, level, static_cast<GLint>(internal), w, 0, 0, std::vector<uint8_t>(p, p + size)});
}

// Fills both tables with plain loggers first and then replaces the entries whose effects the tests
// look at. The order matters: the general fill has to come before the entries that keep state.
void install_fake_gl()
{
    kq_testgl_fillall<glpush>();
    kq_drivergl.glEnable = [](GLenum what) {
        glrecord("glEnable", what);
        gl.enabled[what] = true;
    };
    kq_drivergl.glDisable = [](GLenum what) {
        glrecord("glDisable", what);
        gl.enabled[what] = false;
    };
    kq_drivergl.glDepthMask = [](GLboolean on) {
        glrecord("glDepthMask", on);
        gl.depthmask = on;
    };
    kq_drivergl.glBlendFunc = [](GLenum s, GLenum d) {
        glrecord("glBlendFunc", s, d);
        gl.blend[0] = s;
        gl.blend[1] = d;
    };
    kq_drivergl3.glUseProgram = [](GLuint p) {
        glrecord("glUseProgram", p);
        gl.program = p;
    };
    kq_drivergl.glBindTexture = [](GLenum target, GLuint name) {
        glrecord("glBindTexture", target, name);
        gl.bound = name;
    };
    kq_drivergl.glTexParameteri = [](GLenum target, GLenum what, GLint value) {
        glrecord("glTexParameteri", target, what, value);
        gl.texparameters[what] = value;
    };
    kq_drivergl.glGenTextures = [](GLsizei n, GLuint *names) {
        glrecord("glGenTextures", n);
        for (GLsizei i = 0; i < n; i++) {
            // Names count up from 1, so none equals 0, the name that means no texture. After gl is
            // reset the count starts again, and names from before the reset mean nothing any more.
            names[i] = gl.nextname++;
            gl.live.insert(names[i]);
        }
    };
    kq_drivergl.glDeleteTextures = [](GLsizei n, const GLuint *names) {
        glrecord("glDeleteTextures", n);
        for (GLsizei i = 0; i < n; i++) {
            // Erasing returns 1 for a live name and 0 for one already erased or not generated, so
            // a double deletion fails at the call itself and not later in the test.
            EXPECT_EQ(gl.live.erase(names[i]), 1u) << "texture " << names[i] << " deleted twice or never made";
            gl.deleted.push_back(names[i]);
        }
    };
    kq_drivergl.glGetIntegerv = [](GLenum what, GLint *out) {
        glrecord("glGetIntegerv", what);
        // Other queries leave *out as the caller set it. The limit comes from gl.maxtexture, which
        // lets a test choose the size of the card.
        if (what == GL_MAX_TEXTURE_SIZE)
            *out = gl.maxtexture;
    };
    kq_drivergl.glTexImage2D = [](GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                                  GLenum format, GLenum type, const void *data) {
        glrecord("glTexImage2D", target, level, internal, w, h, border, format, type);
        EXPECT_EQ(w, h);
        const auto *p = static_cast<const uint8_t *>(data);
        // Rows are taken as tightly packed. A 2 x 2 picture in RGB bytes gives 2 * 2 * 3 = 12
        // bytes, in a 16-bit format 8.
        const size_t size = static_cast<size_t>(w) * h * bytesperpixel(format, type);
        gl.images.push_back({gl.bound, level, internal, w, format, type, std::vector<uint8_t>(p, p + size)});
    };
    kq_drivergl.glVertexPointer = [](GLint size, GLenum type, GLsizei stride, const void *p) {
        glrecord("glVertexPointer", size, type, stride, p);
        // Keeps the pointer, not the data, as OpenGL does with client arrays: the vertices are
        // read when glDrawArrays runs, so the batch must still exist then.
        gl.vertices = static_cast<const uint8_t *>(p);
    };
    kq_drivergl.glDrawArrays = [](GLenum mode, GLint first, GLsizei count) {
        glrecord("glDrawArrays", mode, first, count);
        // The ASSERT macros return from the lambda on failure, so a draw without an array or past
        // the end of the batch is reported and nothing is read from it.
        ASSERT_NE(gl.vertices, nullptr);
        ASSERT_LE(first + count, kq_drivergl_batchsize);
        gl.draws.emplace_back(mode, count);
        // A vertex is 24 bytes: three floats of position (12), four colour bytes (4) and two
        // floats of texture coordinates (8).
        const uint8_t *from = gl.vertices + static_cast<size_t>(first) * 24;
        gl.drawn.insert(gl.drawn.end(), from, from + static_cast<size_t>(count) * 24);
    };
    kq_drivergl.glMatrixMode = [](GLenum mode) {
        glrecord("glMatrixMode", mode);
        gl.matrixmode = mode;
    };
    kq_drivergl.glLoadMatrixf = [](const GLfloat *m) {
        // Logs the matrix mode instead of the sixteen values, so a test can ask for
        // glcall("glLoadMatrixf", GL_PROJECTION). The values are kept in projection whatever the
        // mode is.
        glrecord("glLoadMatrixf", gl.matrixmode);
        std::memcpy(gl.projection, m, sizeof gl.projection);
    };
    kq_drivergl.glLoadIdentity = [] { glrecord("glLoadIdentity", gl.matrixmode); };
    kq_drivergl.glReadPixels = [](GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void *data) {
        glrecord("glReadPixels", x, y, w, h, format, type);
        // A test has to put exactly width x height x 3 bytes into gl.window before a capture. With
        // another size the assertion fails and the caller's buffer stays as it was.
        ASSERT_EQ(static_cast<size_t>(w) * h * 3, gl.window.size());
        std::memcpy(data, gl.window.data(), gl.window.size());
    };
    // Names start at 90, well apart from the small texture names, so a frame buffer and a texture
    // cannot be confused in the log.
    kq_drivergl3.glGenFramebuffers = [](GLsizei n, GLuint *names) {
        glrecord("glGenFramebuffers", n);
        for (GLsizei i = 0; i < n; i++)
            names[i] = 90 + static_cast<GLuint>(i);
    };
    kq_drivergl3.glDeleteFramebuffers = [](GLsizei n, const GLuint *names) {
        glrecord("glDeleteFramebuffers", n, names[0]);
    };
}

// A vertex of the batch read at the offsets OpenGL reads it from.
struct drawnvertex {
    float x, y, z;
    uint8_t red, green, blue, alpha;
    float u, v;
    // Compares member by member and exactly, floats included. That works because the back end
    // copies positions unchanged and divides coordinates by 256, which a float does without
    // rounding for the values used here.
    bool operator==(const drawnvertex &) const = default;
};

// Decodes gl.drawn from vertex number from onwards. Passing the number of vertices that were
// already waiting skips them: 7000 starts reading at byte 168000.
std::vector<drawnvertex> drawnvertices(size_t from = 0)
{
    std::vector<drawnvertex> out;
    for (size_t at = from * 24; at + 24 <= gl.drawn.size(); at += 24) {
        const uint8_t *p = &gl.drawn[at];
        drawnvertex v;
        // Copied with memcpy because the source is a plain byte array, not an array of drawnvertex
        // objects.
        std::memcpy(&v.x, p, 4);
        std::memcpy(&v.y, p + 4, 4);
        std::memcpy(&v.z, p + 8, 4);
        v.red = p[12];
        v.green = p[13];
        v.blue = p[14];
        v.alpha = p[15];
        std::memcpy(&v.u, p + 16, 4);
        std::memcpy(&v.v, p + 20, 4);
        out.push_back(v);
    }
    return out;
}

// ---- the pipeline and its materials, as the back end reads them ----

struct testmaterial {
    int mipmap = 0;
    int filtering = 0;
    int compression = 0;
    int dynamic = 0;
    // Written by the back end through the lend table. Null means that the material has no texture.
    void *handle = nullptr;
    // What the texture cache holds: alpha, side, the types with a quality value.
    int alpha = 0;
    int side = 0;
    // One bit per type number: 1u << 2 says that the cache holds type 2. The quality lookup in
    // testlend reads it.
    uint32_t stored = 0;
};

// The answers the lend table gives about the view. SetUp puts the defaults back before each test.
struct testpipeline {
    uint32_t flag = 0;
    int fov = 2048;
    // Left, top, right and bottom, all inclusive, so 0 to 639 is 640 columns.
    int clip[4] = {0, 0, 639, 479};
    int zmax = 4096;
    int background[3] = {0, 0, 0};
};
testpipeline pipeline;
// Pictures and quality lookups opened and not yet released. TearDown expects both counters at 0,
// so a missing release leaves a positive count and a double one a negative count.
int openpictures = 0;
int openqualities = 0;

struct testpicture {
    std::vector<uint8_t> bytes;
};

// The cache's picture of a type and side: a pattern both sides can make.
std::vector<uint8_t> cachepicture(int type, int side)
{
    const size_t texels = static_cast<size_t>(side) * side;
    // The 16-bit formats take two bytes per texel and keep this value. DXT1 takes half a byte per
    // texel but at least one block of 8 bytes, DXT5 one byte but at least 16. So a DXT1 side of 16
    // gives 128 bytes, and a side of 2 gives 8 instead of 2.
    size_t size = texels * 2;
    if (type == kq_drivergl_formatdxt1)
        size = texels / 2 < 8 ? 8 : texels / 2;
    else if (type == kq_drivergl_formatdxt5)
        size = texels < 16 ? 16 : texels;
    else if (type == kq_drivergl_format888)
        size = texels * 3;
    else if (type == kq_drivergl_format8888)
        size = texels * 4;
    std::vector<uint8_t> bytes(size);
    // Type and side enter each byte, so the picture of a neighbouring type or of the next mip
    // level does not match. For type 4 and side 64 the first bytes are 4 * 13 + 64 = 116 and then
    // 123.
    for (size_t i = 0; i < size; i++)
        bytes[i] = static_cast<uint8_t>(i * 7 + type * 13 + side);
    return bytes;
}

// The back end handles materials as pointers it passes back through the lend table, so a
// testmaterial can travel under the engine's type. Nothing may read a kq_tmaterial3d member
// through such a pointer; it has to be converted back first.
testmaterial *asmaterial(kq_tmaterial3d *m)
{
    return reinterpret_cast<testmaterial *>(m);
}

// The reverse of asmaterial. A null pointer stays null, which the tests use for "no material".
kq_tmaterial3d *asengine(testmaterial *m)
{
    return reinterpret_cast<kq_tmaterial3d *>(m);
}

// The entries are matched by position alone. Several neighbours share one signature, such as the
// mipmap, filtering, compression and dynamic getters, so swapping two of them would still compile
// and quietly feed the back end wrong values.
const kq_tdriverrender3dlend testlend = {
    [] { return pipeline.flag; },
    [] { return pipeline.fov; },
    [](int *xmin, int *ymin, int *xmax, int *ymax) {
        *xmin = pipeline.clip[0];
        *ymin = pipeline.clip[1];
        *xmax = pipeline.clip[2];
        *ymax = pipeline.clip[3];
    },
    [] { return pipeline.zmax; },
    [](int *r, int *g, int *b) {
        *r = pipeline.background[0];
        *g = pipeline.background[1];
        *b = pipeline.background[2];
    },
    kq_math_getftan,
    [](int nb, kq_tmaterial3d *cells, int index) -> kq_tmaterial3d * {
        // Steps in units of testmaterial, which is why the array is converted before the index is
        // added. An index outside 0 to nb - 1 gives null.
        return index >= 0 && index < nb ? asengine(asmaterial(cells) + index) : nullptr;
    },
    [](kq_tmaterial3d *m) { return asmaterial(m)->mipmap; },
    [](kq_tmaterial3d *m) { return asmaterial(m)->filtering; },
    [](kq_tmaterial3d *m) { return asmaterial(m)->compression; },
    [](kq_tmaterial3d *m) { return asmaterial(m)->dynamic; },
    [](kq_tmaterial3d *m) { return asmaterial(m)->handle; },
    [](kq_tmaterial3d *m, void *handle) { asmaterial(m)->handle = handle; },
    [](kq_tmaterial3d *m, int *alpha, int *side) {
        *alpha = asmaterial(m)->alpha;
        *side = asmaterial(m)->side;
    },
    [](kq_tmaterial3d *m) -> void * {
        // The material itself serves as the quality handle, so there is nothing to free. The
        // counter is what shows whether lookups are closed again.
        openqualities++;
        return m;
    },
    [](void *quality, int type) {
        const uint32_t stored = asmaterial(static_cast<kq_tmaterial3d *>(quality))->stored;
        // A held type answers 3 and one that is not held INT_MAX. With stored = 1u << 2, type 2
        // gives 3 and type 3 gives INT_MAX.
        return (stored >> type & 1) != 0 ? 3 : INT_MAX;
    },
    [](void *) { openqualities--; },
    [](kq_tmaterial3d *, int type, int side) -> void * {
        // The picture is allocated for each request and belongs to the back end until it passes it
        // to the release entry below.
        openpictures++;
        return new testpicture{cachepicture(type, side)};
    },
    [](void *p) -> const void * { return static_cast<testpicture *>(p)->bytes.data(); },
    [](void *p) { return static_cast<int>(static_cast<testpicture *>(p)->bytes.size()); },
    [](void *p) {
        // Releasing null is accepted and not counted, because no picture was opened for it.
        if (p == nullptr)
            return;
        openpictures--;
        delete static_cast<testpicture *>(p);
    },
};

// The window the hooks report; 0 x 0: none, the mode size stands.
int windowwidth = 0;
int windowheight = 0;

int fake_windowsize(void *, int *w, int *h)
{
    // The width alone decides whether a size is reported. On -1 the out parameters stay untouched
    // and the back end falls back to the size of the mode.
    if (windowwidth == 0)
        return -1;
    *w = windowwidth;
    *h = windowheight;
    return 0;
}

// Messages in the order they came. TearDown empties the list, and the progress test does so before
// each case.
std::vector<std::string> progress;

// Called from inside an upload, which is the one moment when the temporary keyboard and busy
// states can be observed. The test checks after the upload that both were put back.
int onprogress(const char *message)
{
    progress.emplace_back(message);
    // The upload holds the game input and the busy flag while it runs.
    EXPECT_NE(kq_keyboard_isinstalled(), 0);
    EXPECT_EQ(ptr_tdriver.materialbusy, 1);
    return 0;
}

// A polygon corner as the pipeline sends it.
struct corner {
    // The order is that of kq_drivergl_render3dvertex, with alpha before red. In the batch alpha
    // comes last, so asdrawn has to reorder the four. Texture coordinates count 256 to a texture
    // side.
    float x, y, z, a, r, g, b, u, v;
};

// Builds a complete driver around the fakes for each test: hooks, present, driver, screen mode,
// lend table, entry tables and a private settings field. TearDown takes them down again and then
// checks that nothing stayed open and nothing was written to the console.
class kq_drivergl3d : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks = new kq_testhooks(capture);
        present = new kq_testpresent();
        // The hooks in force are copied, one entry is replaced and the set is handed back, so the
        // other hooks keep working.
        kq_tdriverhooks k = *kq_driver_gethooks();
        k.getwindowsize = fake_windowsize;
        kq_driver_sethooks(&k);
        kq_driver_setexternplugin(kq_driver_start(nullptr, 32 * 1024 * 1024, nullptr));
        kq_scratchbuffer_install();
        mode(kq_screendriver_opengl1);
        savedlend = kq_driver_getrender3dlend();
        kq_driver_setrender3dlend(&testlend);
        pipeline = testpipeline{};
        // The log is emptied before the fakes are installed, so calls made while the mode was set
        // up do not count.
        gl = fakegl{};
        install_fake_gl();
        ptr_tdrivergl = kq_tdrivergl{};
        // This entry lives in ptr_tdrivergl and not in the two tables, so it has to be set after
        // the line above has cleared the structure.
        ptr_tdrivergl.compressedteximage = fake_compressed;
        savedfield = kq_sys_getfield();
        // A field of the test's own, so the texture reduction does not depend on whatever settings
        // are loaded. With "0" textures keep their side.
        field = kq_field_new();
        kq_field_insertkey(field, "render_texturereduction", "0", "");
        kq_sys_setfield(field);
    }
    void TearDown() override
    {
        // Comes first because the uninstall may still call OpenGL, for example to delete the copy
        // frame buffer, and so needs the fakes that are cleared further down.
        kq_drivergl_render3duninstall();
        // The saved field goes back before the private one is freed, so the system does not hold a
        // pointer to freed memory.
        kq_sys_setfield(savedfield);
        kq_field_free(field);
        kq_sys_setprogressbar(nullptr, 0, nullptr);
        kq_driver_setrender3dlend(savedlend);
        EXPECT_EQ(kq_driver_getrender3dlend(), savedlend);
        ptr_tdrivergl = kq_tdrivergl{};
        kq_drivergl = kq_tdrivergltable{};
        kq_drivergl3 = kq_tdrivergl3table{};
        kq_screen_freemode();
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        kq_scratchbuffer_uninstall();
        // Stopped before present and hooks are deleted, in the reverse of the order in which SetUp
        // made them.
        kq_driver_stop(kq_driver_getexternplugin());
        delete present;
        delete hooks;
        // These globals would otherwise carry a window size into the next test, which expects the
        // size of the mode.
        windowwidth = windowheight = 0;
        // Checked after the uninstall, so whatever the back end releases there is already counted.
        EXPECT_EQ(openpictures, 0);
        EXPECT_EQ(openqualities, 0);
        openpictures = openqualities = 0;
        progress.clear();
        // A handle table or a batch left behind shows in the leak report.
        EXPECT_TRUE(capture.console.empty()) << capture.console.front();
    }

    // The only mode: 640 x 480 on the driver id given.
    static void mode(int driverid)
    {
        // The old modes go first, which leaves the new one as the sole choice. Tests call this
        // again in the middle to move between the fixed function path (opengl1) and the shader
        // path (opengl2).
        kq_screen_freemode();
        kq_screen_insertmode(640, 480, 32, driverid, nullptr, nullptr, "opengl1");
        kq_screen_setmode(640, 480, 32, -1, "opengl1");
        // A failure returns from this function and not from the calling test, which goes on with
        // the wrong driver after the report.
        ASSERT_EQ(kq_screen_getdriverid(), driverid);
    }
    // Installed and started, with the calls so far forgotten.
    static void frame()
    {
        kq_drivergl_render3dinstall();
        kq_drivergl_render3dstart();
        // Clears the log alone. Draws, images and recorded state survive, so a test that checks
        // those resets gl beforehand or calls forgetstate afterwards.
        gl.calls.clear();
    }
    // A count of -1 announces the true number of corners. Another value makes begin promise a
    // number that differs from what follows, which the large polygon test uses.
    static void polygon(const std::vector<corner> &corners, int count = -1)
    {
        kq_drivergl_render3dbegin(count < 0 ? static_cast<int>(corners.size()) : count);
        for (const corner &c : corners)
            kq_drivergl_render3dvertex(c.x, c.y, c.z, c.a, c.r, c.g, c.b, c.u, c.v);
        kq_drivergl_render3dend();
    }
    // Works out the batch vertex for a corner. The casts cut off the fraction, so 12.99 becomes 12
    // and 254.7 becomes 254, and colours have to lie in 0 to 255. A u of 256 becomes 1.0, a v of
    // 512 becomes 2.0.
    static drawnvertex asdrawn(const corner &c)
    {
        return {c.x, c.y, c.z, static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b),
                static_cast<uint8_t>(c.a), c.u / 256, c.v / 256};
    }
    // A fan of triangles, or the closed outline in wire mode.
    static std::vector<drawnvertex> expected(const std::vector<corner> &c, bool wire)
    {
        // For n corners the fan has n - 2 triangles and the outline n segments. A quad gives 6
        // vertices filled and 8 in wire mode; 256 corners give 762 and 512. The order is the one
        // the batch must have, since tests compare the lists directly.
        std::vector<drawnvertex> out;
        const size_t n = c.size();
        for (size_t i = 1; wire && i < n; i++)
            out.insert(out.end(), {asdrawn(c[i - 1]), asdrawn(c[i])});
        // The segment from the last corner back to the first closes the outline.
        if (wire && n > 0)
            out.insert(out.end(), {asdrawn(c[n - 1]), asdrawn(c[0])});
        for (size_t i = 2; !wire && i < n; i++)
            out.insert(out.end(), {asdrawn(c[0]), asdrawn(c[i - 1]), asdrawn(c[i])});
        return out;
    }
    // Builds n corners whose positions all differ, so a vertex that is lost, doubled or out of
    // order shows up in a comparison. The remainders keep the colours within a byte. The shape
    // itself has no meaning.
    static std::vector<corner> ring(int n)
    {
        std::vector<corner> out;
        for (int i = 0; i < n; i++)
            out.push_back({static_cast<float>(i), static_cast<float>(-i), 100.0f + i, static_cast<float>(i % 256),
                           static_cast<float>((i * 3) % 256), static_cast<float>((i * 5) % 256),
                           static_cast<float>((i * 7) % 256), static_cast<float>(i * 16), static_cast<float>(i * 32)});
        return out;
    }

    // A member rather than a local of SetUp, because it has to outlive hooks: TearDown reads the
    // console lines after the hooks are deleted.
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    // While it exists the driver counts as having no card to draw on. Tests of the dispatch delete
    // it for a case and make a new one afterwards.
    kq_testpresent *present = nullptr;
    const kq_tdriverrender3dlend *savedlend = nullptr;
    kq_tfield *savedfield = nullptr;
    kq_tfield *field = nullptr;
};

// Corner values picked for the conversions: fractions that must be cut off, the extremes 0 and
// 255, and a negative u that must survive as -0.5.
const std::vector<corner> quad = {
    {-10, -20, 30, 255, 12.99f, 0.5f, 254.7f, 0, 512},
    {10, -20, 31, 200.5f, 1, 2, 3, 256, 512},
    {10, 20, 32, 0, 100.25f, 101.75f, 102, 256, 0},
    {-10, 20, 33, 128, 255, 255, 255, -128, 64},
};

} // namespace

// Checks the way from corners to batch vertices for filled, untextured and wire types, plus type
// 0, which produces no draw.
TEST_F(kq_drivergl3d, a_quad_becomes_two_triangles_or_four_segments)
{
    struct {
        int type;
        GLenum mode;
        std::vector<int> corners; // of the quad, in batch order
    } const cases[] = {
        {7, GL_TRIANGLES, {0, 1, 2, 0, 2, 3}},
        {3, GL_TRIANGLES, {0, 1, 2, 0, 2, 3}},
        {13, GL_TRIANGLES, {0, 1, 2, 0, 2, 3}}, // no material: its untextured twin
        {1, GL_LINES, {0, 1, 1, 2, 2, 3, 3, 0}},
        {0, 0, {}}, // the null type drops what it gets
    };
    for (const auto &c : cases) {
        // Without the reset the vertices of the previous case would stay in gl.drawn and shift the
        // comparison.
        gl = fakegl{};
        frame();
        kq_drivergl_render3dshader(nullptr, c.type);
        polygon(quad);
        kq_drivergl_render3dstop();
        std::vector<drawnvertex> want;
        for (int i : c.corners)
            want.push_back(asdrawn(quad[i]));
        if (c.corners.empty()) {
            EXPECT_TRUE(gl.draws.empty()) << c.type;
            continue;
        }
        ASSERT_EQ(gl.draws.size(), 1u) << c.type;
        EXPECT_EQ(gl.draws[0].first, c.mode) << c.type;
        EXPECT_EQ(gl.draws[0].second, static_cast<int>(want.size())) << c.type;
        EXPECT_TRUE(drawnvertices() == want) << c.type;
        // The colour bytes truncate, in the order red, green, blue, alpha;
        // u and v count in texture sides.
        const uint8_t bytes[4] = {12, 0, 254, 255};
        // Bytes 12 to 15 of the first vertex are its colour. Corner 0 has red 12.99, green 0.5,
        // blue 254.7 and alpha 255, hence 12, 0, 254, 255.
        EXPECT_EQ(std::memcmp(&gl.drawn[12], bytes, 4), 0) << c.type;
        // Both the filled and the wire order begin with corners 0 and 1, so the two indices hold
        // for either: v is 512 / 256 and u is 256 / 256.
        EXPECT_EQ(drawnvertices()[0].v, 2.0f);
        EXPECT_EQ(drawnvertices()[1].u, 1.0f);
    }
}

// Faces gather in one batch as long as the effective type and material stay the same. What counts
// is the type after the flags are applied, so under a wire or no texture flag a change of material
// does not split the draw.
TEST_F(kq_drivergl3d, faces_share_a_draw_call_until_the_type_or_material_changes)
{
    // The two handles differ in their texture name alone, so a split between m1 and m2 can come
    // from nothing but the material.
    kq_tdriverglmaterialhandle h1 = {kq_drivergl_format565, 64, 11}, h2 = {kq_drivergl_format565, 64, 12};
    testmaterial m1, m2;
    m1.handle = &h1;
    m2.handle = &h2;
    struct face {
        testmaterial *material;
        int type;
    };
    // A triangle adds 3 vertices filled and 6 in wire mode, so three faces under flag 2 make one
    // line draw of 18. Under flag 4 the types 12 and 17 both become type 2 and share a draw of 9,
    // whereas 12 and 13 become 2 and 3 and need two draws.
    struct {
        const char *name;
        uint32_t flag;
        std::vector<face> faces;
        std::vector<std::pair<GLenum, int>> draws;
    } const cases[] = {
        {"one pair", 0, {{&m1, 7}, {&m1, 7}, {&m1, 7}}, {{GL_TRIANGLES, 9}}},
        {"textured pair", 0, {{&m1, 12}, {&m1, 12}}, {{GL_TRIANGLES, 6}}},
        {"type change", 0, {{&m1, 7}, {&m1, 8}, {&m1, 8}}, {{GL_TRIANGLES, 3}, {GL_TRIANGLES, 6}}},
        {"material change", 0, {{&m1, 12}, {&m2, 12}}, {{GL_TRIANGLES, 3}, {GL_TRIANGLES, 3}}},
        {"to wire and back", 0, {{&m1, 7}, {&m1, 1}, {&m1, 7}}, {{GL_TRIANGLES, 3}, {GL_LINES, 6}, {GL_TRIANGLES, 3}}},
        {"no material", 0, {{nullptr, 12}, {nullptr, 12}}, {{GL_TRIANGLES, 6}}},
        {"wireframe", 2, {{&m1, 12}, {&m2, 12}, {&m1, 7}}, {{GL_LINES, 18}}},
        {"no textures", 4, {{&m1, 12}, {&m2, 12}, {&m1, 17}}, {{GL_TRIANGLES, 9}}},
        {"no textures, then flat", 4, {{&m1, 12}, {&m1, 13}}, {{GL_TRIANGLES, 3}, {GL_TRIANGLES, 3}}},
    };
    const std::vector<corner> triangle(quad.begin(), quad.begin() + 3);
    for (const auto &c : cases) {
        gl = fakegl{};
        pipeline.flag = c.flag;
        frame();
        for (const face &f : c.faces) {
            kq_drivergl_render3dshader(asengine(f.material), f.type);
            polygon(triangle);
        }
        // The last run of faces is still waiting at this point. Stop draws it, so the comparison
        // has to come afterwards.
        kq_drivergl_render3dstop();
        EXPECT_TRUE(gl.draws == c.draws) << c.name << ": " << gl.draws.size() << " draws";
    }
}

// Goes through types 1 to 25 on both driver paths, plain, with the wire flag and with the no
// texture flag, and compares the state after one shader call with a table.
TEST_F(kq_drivergl3d, each_shader_type_sets_its_depth_blend_texture_and_alpha_state)
{
    struct state {
        bool depth;
        GLenum source, destination; // 0, 0: no blending
        bool texture, alphatest;
    };
    // Opaque types alone write depth. The blended kinds leave the depth buffer as it is, so a
    // transparent face does not hide what is drawn after it.
    const state opaque = {true, 0, 0, false, false};
    const state trans = {false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false, false};
    const state add = {false, GL_ONE, GL_ONE, false, false};
    // Source factor zero and destination one minus source colour darken the picture by the face's
    // colour: white gives black, and black changes nothing.
    const state sub = {false, GL_ZERO, GL_ONE_MINUS_SRC_COLOR, false, false};
    // Adds the product of both colours twice, so the result is 2 x source x destination. A half
    // bright face leaves the picture nearly unchanged, a brighter one lightens it.
    const state mul = {false, GL_DST_COLOR, GL_SRC_COLOR, false, false};
    auto textured = [](state s, bool alpha = false) {
        s.texture = true;
        s.alphatest = alpha;
        return s;
    };
    // Indexed by type. Entry 0 is a filler, as the loop starts at 1. Types 17 and 24 are the two
    // that test alpha while staying opaque, so they still write depth.
    const state states[26] = {opaque, opaque, opaque, trans, add, sub, mul, opaque, trans, add, sub, mul,
                              textured(opaque), textured(trans), textured(add), textured(sub), textured(mul),
                              textured(opaque, true), textured(trans), textured(opaque), textured(trans),
                              textured(add), textured(sub), textured(mul), textured(opaque, true),
                              textured(trans)};
    // The untextured type that replaces a textured one when textures are off. Types 0 to 11 have
    // no texture and map to themselves; 12 becomes 2, 19 becomes 7 and 25 becomes 8.
    const int twins[26] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 4, 5, 6, 2, 3, 7, 8, 9, 10, 11, 7, 8};
    kq_tdriverglmaterialhandle h = {kq_drivergl_format565, 64, 21};
    testmaterial m;
    m.handle = &h;
    m.mipmap = 1;
    m.filtering = 1;
    for (int driver : {kq_screendriver_opengl1, kq_screendriver_opengl2}) {
        mode(driver);
        // Two distinct names set by hand, so that the log shows which program was selected. On the
        // fixed function path they must be ignored, and gl.program stays at -1.
        ptr_tdrivergl.programs[0] = 41;
        ptr_tdrivergl.programs[1] = 42;
        for (uint32_t flag : {0u, 2u, 4u}) {
            pipeline.flag = flag;
            for (int type = 1; type < 26; type++) {
                // Flag 2 turns every type tested here into the wire type 1, flag 4 into its
                // untextured twin.
                const int chosen = flag == 2 ? 1 : flag == 4 ? twins[type] : type;
                const std::string name = "driver " + std::to_string(driver) + " flag " + std::to_string(flag) +
                                         " type " + std::to_string(type);
                frame();
                // The install and the start set state of their own. Forgetting it makes sure that
                // the checks below see the work of the shader call.
                gl.forgetstate();
                gl.bound = 0;
                kq_drivergl_render3dshader(asengine(&m), type);
                const state &s = states[chosen];
                EXPECT_EQ(ptr_tdrivergl.currenttype, chosen) << name;
                EXPECT_EQ(gl.depthmask, s.depth ? 1 : 0) << name;
                // Has to come before the reads below: operator[] on the map would create a missing
                // entry as false, and a switch that was not touched would look like one turned
                // off.
                ASSERT_TRUE(gl.enabled.count(GL_BLEND) && gl.enabled.count(GL_TEXTURE_2D) &&
                            gl.enabled.count(GL_ALPHA_TEST))
                    << name;
                // Both factors are compared because GL_ZERO is 0: the subtracting kind has source
                // 0 and still blends, and its destination factor tells it apart from "no
                // blending".
                EXPECT_EQ(gl.enabled[GL_BLEND], s.source != 0 || s.destination != 0) << name;
                if (s.source != 0 || s.destination != 0) {
                    EXPECT_EQ(gl.blend[0], s.source) << name;
                    EXPECT_EQ(gl.blend[1], s.destination) << name;
                }
                EXPECT_EQ(gl.enabled[GL_TEXTURE_2D], s.texture) << name;
                EXPECT_EQ(gl.enabled[GL_ALPHA_TEST], s.alphatest) << name;
                // The colour program for 1 to 11, the textured one above.
                EXPECT_EQ(gl.program, driver == kq_screendriver_opengl2 ? (chosen < 12 ? 41 : 42) : -1) << name;
                // Without flags the material's texture is bound, with its filters.
                EXPECT_EQ(gl.bound, flag == 0 ? 21u : 0u) << name;
                if (flag == 0) {
                    EXPECT_EQ(gl.texparameters[GL_TEXTURE_MIN_FILTER], GL_LINEAR_MIPMAP_LINEAR) << name;
                    EXPECT_EQ(gl.texparameters[GL_TEXTURE_MAG_FILTER], GL_LINEAR) << name;
                } else {
                    EXPECT_TRUE(gl.texparameters.empty()) << name;
                }
                // The null type changes no state and selects no program.
                gl.forgetstate();
                kq_drivergl_render3dshader(asengine(&m), 0);
                EXPECT_TRUE(gl.enabled.empty() && gl.depthmask == -1 && gl.program == -1) << name;
                kq_drivergl_render3dstop();
            }
        }
    }
}

// A textured type without a texture to bind, from a null material or from one whose handle is
// null, falls back to its untextured twin. A type that needs no texture, such as 7, stays as it
// is.
TEST_F(kq_drivergl3d, a_material_without_a_texture_draws_its_textured_types_untextured)
{
    testmaterial unloaded;
    // Asks for mip maps, which would lead to filter calls if the missing handle were not noticed
    // first.
    unloaded.mipmap = 1;
    struct {
        testmaterial *material;
        int type, chosen;
    } const cases[] = {{nullptr, 12, 2}, {nullptr, 25, 8}, {&unloaded, 19, 7}, {&unloaded, 17, 2}, {&unloaded, 7, 7}};
    for (const auto &c : cases) {
        frame();
        gl.forgetstate();
        kq_drivergl_render3dshader(asengine(c.material), c.type);
        EXPECT_EQ(ptr_tdrivergl.currenttype, c.chosen) << c.type;
        EXPECT_FALSE(gl.enabled[GL_TEXTURE_2D]) << c.type;
        EXPECT_EQ(gl.count("glBindTexture"), 0) << c.type;
        EXPECT_EQ(gl.count("glTexParameteri"), 0) << c.type;
        kq_drivergl_render3dstop();
    }
}

// The back end remembers the last type and material to save calls within a frame. Other code may
// change OpenGL state between frames, so a start has to drop that memory and the first shader call
// has to set everything again.
TEST_F(kq_drivergl3d, the_first_shader_call_of_a_frame_sets_the_whole_state_again)
{
    kq_tdriverglmaterialhandle h = {kq_drivergl_format565, 64, 33};
    testmaterial m;
    m.handle = &h;
    frame();
    kq_drivergl_render3dshader(asengine(&m), 13);
    kq_drivergl_render3dstop();
    // The same type and material within a frame set nothing.
    frame();
    kq_drivergl_render3dshader(asengine(&m), 13);
    // Emptied between two identical calls, so whatever is logged afterwards comes from the second
    // one.
    gl.calls.clear();
    kq_drivergl_render3dshader(asengine(&m), 13);
    EXPECT_TRUE(gl.calls.empty());
    kq_drivergl_render3dstop();
    // After a start they set all of it, and the texture's filters.
    kq_drivergl_render3dstart();
    gl.forgetstate();
    gl.calls.clear();
    kq_drivergl_render3dshader(asengine(&m), 13);
    // Type 13 is the textured transparent kind: no depth writes, blending and texturing on, the
    // alpha test off. The material asks for neither mip maps nor filtering, hence the two nearest
    // filters below.
    EXPECT_EQ(gl.depthmask, 0);
    EXPECT_TRUE(gl.enabled[GL_BLEND] && gl.enabled[GL_TEXTURE_2D] && !gl.enabled[GL_ALPHA_TEST]);
    EXPECT_TRUE(gl.called(glcall("glBindTexture", GL_TEXTURE_2D, 33)));
    EXPECT_EQ(gl.texparameters[GL_TEXTURE_MIN_FILTER], GL_NEAREST);
    EXPECT_EQ(gl.texparameters[GL_TEXTURE_MAG_FILTER], GL_NEAREST);
    // Stop draws what waits and turns depth writes back on.
    polygon(quad);
    gl.calls.clear();
    kq_drivergl_render3dstop();
    // The order counts. The waiting faces are transparent and have to be drawn before depth writes
    // come back on. The switch itself is needed because glClear leaves the depth buffer alone
    // while depth writes are off.
    EXPECT_EQ(gl.calls, (std::vector<std::string>{glcall("glDrawArrays", GL_TRIANGLES, 0, 6),
                                                   glcall("glDepthMask", GL_TRUE)}));
}

TEST_F(kq_drivergl3d, the_texture_filters_follow_the_material_and_the_mipmap_flag)
{
    kq_tdriverglmaterialhandle h = {kq_drivergl_format565, 64, 8};
    // With mip maps the minifying filter is trilinear whatever the filtering setting says, and the
    // setting decides just the magnifying one. Flag 0x20 turns mip maps off for a material that
    // has them, and then both filters follow the setting.
    struct {
        int mipmap, filtering;
        uint32_t flag;
        GLint min, mag;
    } const cases[] = {
        {1, 1, 0, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR}, {1, 0, 0, GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST},
        {1, 1, 0x20, GL_LINEAR, GL_LINEAR},            {1, 0, 0x20, GL_NEAREST, GL_NEAREST},
        {0, 1, 0, GL_LINEAR, GL_LINEAR},               {0, 0, 0, GL_NEAREST, GL_NEAREST},
    };
    for (const auto &c : cases) {
        testmaterial m;
        m.handle = &h;
        m.mipmap = c.mipmap;
        m.filtering = c.filtering;
        pipeline.flag = c.flag;
        frame();
        gl.forgetstate();
        kq_drivergl_render3dshader(asengine(&m), 19);
        EXPECT_EQ(gl.bound, 8u);
        EXPECT_EQ(gl.texparameters[GL_TEXTURE_MIN_FILTER], c.min) << c.mipmap << c.filtering << c.flag;
        EXPECT_EQ(gl.texparameters[GL_TEXTURE_MAG_FILTER], c.mag) << c.mipmap << c.filtering << c.flag;
        kq_drivergl_render3dstop();
    }
}

// Finds the exact limit at which begin empties the batch: with a triangle announced, 7930 waiting
// vertices stay and 7931 are drawn. The batch is drawn here, between polygons, so that a face is
// not split.
TEST_F(kq_drivergl3d, a_nearly_full_batch_is_drawn_before_the_next_polygon)
{
    struct {
        int waiting;
        int drawn; // by the begin; 0: none
    } const cases[] = {{7930, 0}, {7931, 7931}, {8000, 8000}, {3, 0}};
    for (const auto &c : cases) {
        gl = fakegl{};
        frame();
        kq_drivergl_render3dshader(nullptr, 7);
        // Set directly instead of sending thousands of corners. The vertices behind it are
        // whatever the batch holds, which does not matter because the test counts them and does
        // not look at them.
        ptr_tdrivergl.batchcount = c.waiting;
        kq_drivergl_render3dbegin(3);
        if (c.drawn == 0) {
            EXPECT_TRUE(gl.draws.empty()) << c.waiting;
            EXPECT_EQ(ptr_tdrivergl.batchcount, c.waiting);
        } else {
            ASSERT_EQ(gl.draws.size(), 1u) << c.waiting;
            EXPECT_EQ(gl.draws[0].second, c.drawn);
            EXPECT_EQ(ptr_tdrivergl.batchcount, 0);
        }
        // Takes back the made-up count, so stop finds nothing to draw.
        ptr_tdrivergl.batchcount = 0;
        kq_drivergl_render3dstop();
    }
}

// Polygons of up to 256 corners are sent onto a batch that is already well filled, some with a
// begin that announces fewer corners than follow. No draw may exceed the batch, cut a face in two,
// or lose or repeat a vertex.
TEST_F(kq_drivergl3d, a_large_polygon_on_a_full_batch_stays_within_it_and_keeps_its_faces)
{
    struct {
        // The polygon's own vertices come on top of the waiting ones: 256 corners add 762 when
        // filled and 512 in wire mode, 200 corners add 594 and 400. An announced 3 or 0 means
        // begin cannot foresee that amount, so the vertex calls have to watch the room as well.
        int type, corners, waiting, announced; // announced: the begin's count, -1 the true one
    } const cases[] = {
        {7, 256, 7000, -1}, {7, 200, 7000, -1}, {1, 256, 7000, -1}, {1, 200, 7000, -1},
        // A begin that announces fewer corners than come.
        {7, 256, 7900, 3}, {1, 256, 7900, 3}, {7, 200, 7000, 0}, {1, 200, 7929, 3},
    };
    for (const auto &c : cases) {
        const std::string name = "type " + std::to_string(c.type) + " corners " + std::to_string(c.corners) +
                                 " waiting " + std::to_string(c.waiting) + " begin " + std::to_string(c.announced);
        gl = fakegl{};
        frame();
        kq_drivergl_render3dshader(nullptr, c.type);
        ptr_tdrivergl.batchcount = c.waiting;
        const std::vector<corner> corners = ring(c.corners);
        polygon(corners, c.announced);
        kq_drivergl_render3dstop();
        // No draw ends inside a face.
        const int face = c.type == 1 ? 2 : 3;
        int total = 0;
        for (const auto &d : gl.draws) {
            EXPECT_LE(d.second, kq_drivergl_batchsize) << name;
            total += d.second;
            // The running total may end anywhere while it covers just the waiting vertices. Beyond
            // them it must lie on a face boundary: with 7900 waiting and triangles, a total of
            // 7960 passes and 7961 fails.
            EXPECT_TRUE(total <= c.waiting || (total - c.waiting) % face == 0) << name << " draw of " << d.second;
        }
        ASSERT_GE(gl.draws.size(), 1u) << name;
        // The waiting vertices first, then the polygon's own faces, none lost or doubled.
        const std::vector<drawnvertex> want = expected(corners, c.type == 1);
        EXPECT_EQ(total, c.waiting + static_cast<int>(want.size())) << name;
        EXPECT_TRUE(drawnvertices(static_cast<size_t>(c.waiting)) == want) << name;
    }
}

// Goes through the driver's dispatch and not straight to the back end. Without a card the
// operations have to return without an OpenGL call, without a batch and without touching the
// material, whichever part is lacking: the OpenGL mode, the context or a real present.
TEST_F(kq_drivergl3d, outside_a_card_every_dispatched_operation_does_nothing)
{
    // Loaded and dynamic, so on a card the refresh, the screen copy and the size query would all
    // act on it. That makes their silence here meaningful.
    kq_tdriverglmaterialhandle h = {kq_drivergl_format565, 64, 5};
    testmaterial m;
    m.handle = &h;
    m.dynamic = 1;
    testmaterial array[2];
    uint16_t pixels[16] = {};
    // Bit 0 asks for the screen to be cleared, so a clear that got through the dispatch would show
    // in the log.
    pipeline.flag = 1;
    struct {
        const char *name;
        int driver;
        bool nullpresent, context; // a context stands where a card would draw
        float znear;
    } const cases[] = {
        {"console", kq_screendriver_console, true, false, 1.0f},
        {"console with a context", kq_screendriver_console, false, true, 1.0f},
        {"opengl1 under the null present", kq_screendriver_opengl1, true, false, 16.0f},
        {"opengl1 under the null present with a context", kq_screendriver_opengl1, true, true, 16.0f},
        {"opengl2 under the null present", kq_screendriver_opengl2, true, false, 16.0f},
        {"opengl1 without a context", kq_screendriver_opengl1, false, false, 16.0f},
    };
    int context = 0;
    for (const auto &c : cases) {
        mode(c.driver);
        if (!c.nullpresent) {
            delete present;
            present = nullptr;
        }
        // The address of a local serves as the context. It has to be taken out again before the
        // test returns, which happens at the end of each case.
        if (c.context)
            ptr_tdriver.glcontext = &context;
        gl = fakegl{};
        kq_driver_render3dinstall();
        kq_driver_render3dstart();
        kq_driver_render3dclearscreen();
        kq_driver_render3dshader(asengine(&m), 12, 1);
        kq_driver_render3dbegin(4);
        for (const corner &v : quad)
            kq_driver_render3dvertex(v.x, v.y, v.z, v.a, v.r, v.g, v.b, v.u, v.v);
        kq_driver_render3dend();
        kq_driver_render3dstop();
        kq_driver_render3dscreencapture(pixels, 4, 4);
        kq_driver_render3dupdatematerial(asengine(&m), pixels, 4, 4);
        kq_driver_render3dscreentomaterial(asengine(&m));
        // On a card the same material answers 64, as the next test shows.
        EXPECT_EQ(kq_driver_render3dgettexturesize(asengine(&m)), 0) << c.name;
        kq_driver_render3dloadmaterial(2, asengine(array));
        kq_driver_render3dunloadmaterial(2, asengine(array));
        // The mode's driver id comes back whatever camera values are passed, with or without a
        // card.
        EXPECT_EQ(kq_driver_render3dsetstaticcamera(1, 2, 3, 4, 5, 6), c.driver) << c.name;
        kq_driver_screenflush3d();
        kq_driver_render3duninstall();
        EXPECT_TRUE(gl.calls.empty()) << c.name << ": " << gl.calls.front();
        EXPECT_EQ(ptr_tdrivergl.batch, nullptr) << c.name;
        EXPECT_EQ(m.handle, &h) << c.name;
        EXPECT_EQ(ptr_tdriver.nbmaterial, 0) << c.name;
        // The near limit depends on the driver of the mode and not on the presence of a card: 1
        // for the console, 16 for both OpenGL modes. The far limit is the same for all of them.
        EXPECT_EQ(kq_driver_getznearlimit(), c.znear) << c.name;
        EXPECT_EQ(kq_driver_getzfarlimit(), 8388607.0f) << c.name;
        ptr_tdriver.glcontext = nullptr;
        if (present == nullptr)
            present = new kq_testpresent();
    }
}

// The counterpart of the previous test: an OpenGL mode, a context and no null present together let
// the dispatch through, and the effects of the back end become visible.
TEST_F(kq_drivergl3d, on_a_card_the_dispatch_hands_each_operation_to_the_back_end)
{
    kq_tdriverglmaterialhandle h = {kq_drivergl_format565, 64, 5};
    testmaterial m;
    m.handle = &h;
    m.dynamic = 1;
    int context = 0;
    for (int driver : {kq_screendriver_opengl1, kq_screendriver_opengl2}) {
        mode(driver);
        // No null present and a context: the mode draws on the card.
        delete present;
        // Cleared so that TearDown would not delete the old object a second time if the test ended
        // early.
        present = nullptr;
        ptr_tdriver.glcontext = &context;
        gl = fakegl{};
        kq_driver_render3dinstall();
        EXPECT_NE(ptr_tdrivergl.batch, nullptr) << driver;
        kq_driver_render3dstart();
        kq_driver_render3dshader(nullptr, 7, 1);
        kq_driver_render3dbegin(4);
        for (const corner &v : quad)
            kq_driver_render3dvertex(v.x, v.y, v.z, v.a, v.r, v.g, v.b, v.u, v.v);
        kq_driver_render3dend();
        kq_driver_render3dstop();
        EXPECT_TRUE(gl.draws == (std::vector<std::pair<GLenum, int>>{{GL_TRIANGLES, 6}})) << driver;
        EXPECT_EQ(kq_driver_render3dgettexturesize(asengine(&m)), 64) << driver;
        EXPECT_EQ(kq_driver_render3dsetstaticcamera(0, 0, 0, 0, 0, 0), driver);
        EXPECT_EQ(kq_driver_getznearlimit(), 16.0f);
        kq_driver_render3duninstall();
        EXPECT_EQ(ptr_tdrivergl.batch, nullptr) << driver;
        ptr_tdriver.glcontext = nullptr;
        present = new kq_testpresent();
    }
}

// SetUp leaves ptr_tdrivergl zeroed, so there is no batch yet. The frame functions have to notice
// that themselves, since the caller here is not the dispatch.
TEST_F(kq_drivergl3d, frame_calls_before_the_install_do_nothing)
{
    kq_drivergl_render3dstart();
    kq_drivergl_render3dshader(nullptr, 7);
    polygon(quad);
    kq_drivergl_render3dflushbatch();
    kq_drivergl_render3dstop();
    EXPECT_TRUE(gl.calls.empty()) << gl.calls.front();
}

// Checks the projection matrix number by number, then the array layout, and finally the viewport
// for several windows and clipping rectangles.
TEST_F(kq_drivergl3d, a_frame_maps_the_depth_range_and_views_the_clipping_rectangle)
{
    frame();
    // 2048 is a quarter turn: tan of the half angle is 1.
    const float t = kq_math_getftan(1024);
    EXPECT_NEAR(t, 1.0f, 1e-3f);
    // cz is 4096 / 4080, about 1.0039. In OpenGL's column order the entry 11 is 1, which makes the
    // clip w equal to the depth, and entries 10 and 14 give cz * (d - 16) for a depth d.
    const float z = 4096, n = 16, cz = z / (z - 16);
    const GLfloat want[16] = {480 / (t * 640), 0, 0, 0, 0, -1 / t, 0, 0, 0, 0, cz, 1, 0, 0, -cz * n, 0};
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(gl.projection[i], want[i]) << i;
    // Depths in normalised device depth: Z on the far plane, 16 on 0.
    auto ndcz = [](float d) { return (gl.projection[10] * d + gl.projection[14]) / (gl.projection[11] * d); };
    EXPECT_FLOAT_EQ(ndcz(z), 1.0f);
    EXPECT_NEAR(ndcz(16), 0.0f, 1e-6f);
    EXPECT_LT(ndcz(12), 0.0f);
    // Camera y grows downwards: a point at the view's lower edge lands on -1.
    const float d = 100;
    // With t as the tangent of the half angle, the lower edge at depth d is y = t * d. Multiplied
    // by -1 / t and divided by d it lands on -1, the bottom in OpenGL.
    EXPECT_FLOAT_EQ(gl.projection[5] * (t * d) / d, -1.0f);
    // The arrays read the batch: stride 24, colours at 12, coordinates at 16.
    const uint8_t *base = reinterpret_cast<const uint8_t *>(ptr_tdrivergl.batch);
    // Started again because frame has just emptied the log, and the calls checked below belong to
    // the start.
    kq_drivergl_render3dstart();
    for (const std::string &call :
         {glcall("glVertexPointer", 3, GL_FLOAT, 24, static_cast<const void *>(base)),
          glcall("glColorPointer", 4, GL_UNSIGNED_BYTE, 24, static_cast<const void *>(base + 12)),
          glcall("glTexCoordPointer", 2, GL_FLOAT, 24, static_cast<const void *>(base + 16)),
          glcall("glEnableClientState", GL_VERTEX_ARRAY), glcall("glEnableClientState", GL_COLOR_ARRAY),
          glcall("glEnableClientState", GL_TEXTURE_COORD_ARRAY), glcall("glDisable", GL_CULL_FACE),
          glcall("glLoadIdentity", GL_MODELVIEW), glcall("glLoadIdentity", GL_TEXTURE),
          glcall("glLoadMatrixf", GL_PROJECTION)})
        EXPECT_TRUE(gl.called(call)) << call;

    // The rectangle is scaled from mode to window size and its y is counted from the bottom. For
    // the last case 100 * 1000 / 640 gives 156 and 320 columns give 500. Below row 289 lie 190
    // rows, and 190 * 700 / 480 gives 277. A window of 0 x 0 means that the mode's 640 x 480 is
    // used.
    struct {
        int window[2];
        int clip[4];
        int viewport[4];
    } const cases[] = {
        {{0, 0}, {0, 0, 639, 479}, {0, 0, 640, 480}},
        {{1280, 960}, {0, 0, 639, 479}, {0, 0, 1280, 960}},
        {{1280, 960}, {320, 0, 639, 479}, {640, 0, 640, 960}}, // the right half
        {{1280, 960}, {0, 0, 639, 239}, {0, 480, 1280, 480}},  // the top half
        {{1000, 700}, {100, 50, 419, 289}, {156, 277, 500, 350}},
    };
    for (const auto &c : cases) {
        windowwidth = c.window[0];
        windowheight = c.window[1];
        std::memcpy(pipeline.clip, c.clip, sizeof pipeline.clip);
        gl.calls.clear();
        kq_drivergl_render3dstart();
        EXPECT_TRUE(gl.called(glcall("glViewport", c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3])))
            << c.window[0] << " " << c.clip[0] << "," << c.clip[1];
        // The aspect follows the rectangle: H / (t W).
        const float w = static_cast<float>(c.clip[2] - c.clip[0] + 1);
        const float h = static_cast<float>(c.clip[3] - c.clip[1] + 1);
        EXPECT_FLOAT_EQ(gl.projection[0], h / (t * w));
    }
}

// Bit 0 of the flags decides alone: 0x7f clears, and 0x7e, with the other low bits set, makes no
// call at all. The comparison covers the entire log, so the clear values must be set before
// glClear and nothing else may be called.
TEST_F(kq_drivergl3d, the_clear_follows_the_output_flag_and_the_background)
{
    struct {
        uint32_t flag;
        int background[3];
        bool clears;
    } const cases[] = {
        {1, {255, 51, 0}, true},
        {0x7f, {0, 0, 255}, true},
        {0, {255, 51, 0}, false},
        {0x7e, {255, 51, 0}, false},
    };
    frame();
    for (const auto &c : cases) {
        pipeline.flag = c.flag;
        std::memcpy(pipeline.background, c.background, sizeof pipeline.background);
        gl.calls.clear();
        kq_drivergl_render3dclearscreen();
        if (!c.clears) {
            EXPECT_TRUE(gl.calls.empty()) << c.flag;
            continue;
        }
        const std::vector<std::string> want = {
            glcall("glClearColor", c.background[0] / 255.0f, c.background[1] / 255.0f, c.background[2] / 255.0f, 1.0f),
            glcall("glClearDepth", 1.0),
            glcall("glClear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT),
        };
        EXPECT_EQ(gl.calls, want) << c.flag;
    }
}

// Follows the memory estimate, the batch and the base state through one install and uninstall for
// each case.
TEST_F(kq_drivergl3d, install_estimates_the_memory_and_sets_the_base_state)
{
    struct {
        int driver;
        int window[2];
    } const cases[] = {
        {kq_screendriver_opengl1, {0, 0}},
        {kq_screendriver_opengl1, {800, 600}},
        {kq_screendriver_opengl2, {1280, 960}},
    };
    for (const auto &c : cases) {
        mode(c.driver);
        windowwidth = c.window[0];
        windowheight = c.window[1];
        const int w = c.window[0] != 0 ? c.window[0] : 640, h = c.window[0] != 0 ? c.window[1] : 480;
        gl = fakegl{};
        ptr_tdrivergl.copyframebuffer = 0;
        kq_drivergl_render3dinstall();
        // Twelve bytes per window pixel plus a fixed share that disappears again with the batch.
        // For 640 x 480 that is 3686400 + 196608 = 3883008.
        EXPECT_EQ(ptr_tdrivergl.videomemory, w * h * 12 + 196608) << w;
        ASSERT_NE(ptr_tdrivergl.batch, nullptr);
        // The whole batch is there and cleared.
        const auto *bytes = reinterpret_cast<const uint8_t *>(ptr_tdrivergl.batch);
        EXPECT_EQ(bytes[0], 0);
        // The last byte is read as well, so a batch that was allocated or cleared too short shows
        // up here.
        EXPECT_EQ(bytes[kq_drivergl_batchbytes - 1], 0);
        for (const std::string &call :
             {glcall("glShadeModel", GL_SMOOTH), glcall("glDepthFunc", GL_LEQUAL),
              glcall("glHint", GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST),
              glcall("glColorMaterial", GL_FRONT_AND_BACK, GL_DIFFUSE), glcall("glAlphaFunc", GL_GEQUAL, 0.5f)})
            EXPECT_TRUE(gl.called(call)) << call;
        // The complete map is compared, so a switch that the install leaves out fails the test
        // just as one it sets in addition.
        const std::map<GLenum, bool> enabled = {
            {GL_DEPTH_TEST, true},     {GL_LIGHTING, false}, {GL_COLOR_MATERIAL, true}, {GL_SCISSOR_TEST, false},
            {GL_STENCIL_TEST, false}, {GL_FOG, false},      {GL_ALPHA_TEST, false},    {GL_DITHER, true},
        };
        EXPECT_TRUE(gl.enabled == enabled);
        // Uninstall: the batch goes, the estimate keeps the window's buffers,
        // the shader path's copy frame buffer is deleted.
        ptr_tdrivergl.copyframebuffer = 91;
        gl.calls.clear();
        kq_drivergl_render3duninstall();
        EXPECT_EQ(ptr_tdrivergl.batch, nullptr);
        EXPECT_EQ(ptr_tdrivergl.videomemory, w * h * 12) << w;
        EXPECT_EQ(ptr_tdrivergl.copyframebuffer, 0u);
        EXPECT_EQ(gl.called(glcall("glDeleteFramebuffers", 1, 91)), c.driver == kq_screendriver_opengl2) << w;
    }
}

// A capture reads RGB bytes and has to turn the rows over, pack them to 16 bits, scale them to the
// caller's size and refuse impossible requests before reading.
TEST_F(kq_drivergl3d, a_capture_turns_the_window_into_an_upright_565_picture)
{
    // Bottom row first, as OpenGL reads it.
    windowwidth = 3;
    windowheight = 2;
    // Five and six bit channels are cut, not rounded: 15, 7, 15 becomes 1, 1, 1 and so 0x0821,
    // while 7, 3, 7 becomes 0. A row of three pixels has 9 bytes, which shows that rows are read
    // without padding to a multiple of four.
    gl.window = {255, 255, 255, 15, 7, 15, 7, 3, 7, // bottom
                 255, 0, 0, 0, 255, 0, 0, 0, 255};  // top
    // The filler value would remain visible in a pixel that the capture did not write.
    std::vector<uint16_t> picture(6, 0x5555);
    kq_drivergl_render3dscreencapture(picture.data(), 3, 2);
    EXPECT_EQ(picture, (std::vector<uint16_t>{0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0821, 0x0000}));
    EXPECT_TRUE(gl.called(glcall("glReadPixels", 0, 0, 3, 2, GL_RGB, GL_UNSIGNED_BYTE)));
    // Scaled to the caller's size: halves of one colour stay exact.
    windowwidth = 4;
    gl.window.clear();
    // Two identical rows, the left half red and the right half blue. Scaled from 4 x 2 to 2 x 1,
    // each target pixel covers one colour, so the result is exact however the scaling averages.
    for (int i = 0; i < 8; i++) {
        const uint8_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
        gl.window.insert(gl.window.end(), (i % 4) < 2 ? red : blue, ((i % 4) < 2 ? red : blue) + 3);
    }
    // One element more than the 2 x 1 picture needs. It must keep its filler, which shows that the
    // capture does not write past the end.
    std::vector<uint16_t> small(3, 0x5555);
    kq_drivergl_render3dscreencapture(small.data(), 2, 1);
    EXPECT_EQ(small, (std::vector<uint16_t>{0xF800, 0x001F, 0x5555}));
    // Nothing to write into: no read at all.
    struct {
        // False passes a null pointer. It is refused even with the regular size of 640 x 480.
        bool buffer;
        int width, height;
    } const refusals[] = {{false, 4, 4}, {false, 640, 480}, {true, 0, 4}, {true, 4, 0}, {true, -3, 4}, {true, 4, -1}};
    for (const auto &r : refusals) {
        gl.calls.clear();
        std::vector<uint16_t> out(16, 0x5555);
        kq_drivergl_render3dscreencapture(r.buffer ? out.data() : nullptr, r.width, r.height);
        EXPECT_TRUE(gl.calls.empty()) << r.width << "x" << r.height;
        EXPECT_EQ(out, std::vector<uint16_t>(16, 0x5555));
    }
}

// ---- material textures ----

TEST(kq_drivergl3dformat, the_format_follows_alpha_compression_variants_and_the_card)
{
    // The bits of the stored mask use the cache's type numbers, where 4444 is 5 and 5551 is 6. The
    // codes returned for these two are 10 and 13, so the two numberings must not be mixed.
    constexpr uint32_t dxt1 = 1u << 2, dxt5 = 1u << 3, v4444 = 1u << 5, v5551 = 1u << 6;
    struct {
        // As the cases show, 0x10 allows 565, 0x20 allows 4444, 0x40 allows 5551, 0x80 allows DXT1
        // and 0x100 allows DXT5.
        uint32_t capabilities;
        int alpha, compressible;
        uint32_t stored;
        // Compression wins if the card, the material and a stored variant agree. An opaque texture
        // then takes 565 (4) or 24 bits (7). One with alpha takes 4444 (10), unless 5551 (13) is
        // the sole stored variant of the two, and 32 bits (16) when neither fits.
        int code;
    } const cases[] = {
        // Opaque.
        {0x90, 0, 1, dxt1, 2},
        {0x90, 0, 0, dxt1, 4},        // dynamic: never compressed
        {0x80, 0, 0, dxt1, 7},        // and no 565 either
        {0x10, 0, 1, dxt1, 4},        // a card without DXT1
        {0x90, 0, 1, 0, 4},           // no DXT1 variant
        {0x80, 0, 1, dxt5, 7},
        {0x1F0, 0, 1, dxt5 | v4444, 4},
        // With alpha.
        {0x120, 1, 1, dxt5, 3},
        {0x120, 1, 0, dxt5 | v4444, 10},
        {0x120, 1, 1, v4444, 10},     // a 4444 variant
        {0x60, 1, 1, v5551, 13},      // only a 5551 variant
        {0x60, 1, 1, v4444 | v5551, 10},
        {0x40, 1, 1, v5551, 13},
        {0x40, 1, 1, v4444, 16},      // 5551 only with its variant
        {0x20, 1, 1, 0, 10},          // 4444 without a variant
        {0x60, 1, 1, 0, 10},
        {0x190, 1, 1, dxt1, 16},      // neither 4444 nor 5551
        {0x100, 1, 0, dxt5, 16},
        {0x0, 1, 0, 0, 16},
        {0x0, 0, 0, 0, 7},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kq_drivergl_chooseformat(c.capabilities, c.alpha, c.compressible, c.stored), c.code)
            << std::hex << c.capabilities << " alpha " << c.alpha << " stored " << c.stored;
}

// Follows single materials from the settings to the uploaded levels and back through the unload,
// checking format, size, content and the memory estimate on the way.
TEST_F(kq_drivergl3d, an_upload_makes_each_texture_with_its_levels)
{
    struct {
        const char *name;
        // The side is that of the picture in the cache. The texture's side may be smaller after
        // reduction and limits.
        int alpha, side, mipmap, compression, dynamic;
        uint32_t stored, capabilities;
        GLint card;
        // How many times the side is halved: "2" takes 256 to 64. It stops at 1, so "8" takes 64
        // to 1.
        const char *reduction;
        uint32_t flag;
        int code;
        // Expected side of each level, starting with level 0. A side of 4096 is limited to 2048
        // even on a card that takes 8192, and to 512 on a card that takes no more. Flag 0x20
        // leaves level 0 alone although the material has mip maps.
        std::vector<int> levels;
        GLint internal;
        GLenum format, type;
    } const cases[] = {
        {"reduced twice", 0, 256, 1, 0, 0, 0, 0x10, 2048, "2", 0, 4, {64, 32, 16, 8, 4, 2, 1}, GL_RGB, GL_RGB,
         GL_UNSIGNED_SHORT_5_6_5},
        {"card above 2048", 0, 4096, 0, 0, 0, 0, 0x10, 8192, "0", 0, 4, {2048}, GL_RGB, GL_RGB,
         GL_UNSIGNED_SHORT_5_6_5},
        {"small card", 0, 4096, 0, 0, 0, 0, 0x10, 512, "0", 0, 4, {512}, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        {"no mip maps", 1, 32, 1, 0, 0, 1u << 5, 0x30, 2048, "0", 0x20, 10, {32}, GL_RGBA, GL_RGBA,
         GL_UNSIGNED_SHORT_4_4_4_4},
        {"24-bit", 0, 8, 1, 0, 0, 0, 0, 2048, "0", 0, 7, {8, 4, 2, 1}, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
        {"32-bit", 1, 4, 1, 1, 0, 0, 0x10, 2048, "0", 0, 16, {4, 2, 1}, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
        {"5551", 1, 2, 0, 0, 0, 1u << 6, 0x40, 2048, "0", 0, 13, {2}, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
        {"DXT1", 0, 16, 1, 1, 0, 1u << 2, 0x90, 2048, "0", 0, 2, {16, 8, 4, 2, 1}, 0x83F1, 0, 0},
        {"DXT1 but dynamic", 0, 16, 0, 1, 1, 1u << 2, 0x90, 2048, "0", 0, 4, {16}, GL_RGB, GL_RGB,
         GL_UNSIGNED_SHORT_5_6_5},
        {"DXT5", 1, 8, 0, 1, 0, 1u << 3, 0x120, 2048, "0", 0, 3, {8}, 0x83F3, 0, 0},
        {"reduction past 1", 0, 64, 0, 0, 0, 0, 0x10, 2048, "8", 0, 4, {1}, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    };
    for (const auto &c : cases) {
        gl = fakegl{};
        gl.maxtexture = c.card;
        pipeline.flag = c.flag;
        ptr_tdrivergl.capabilities = c.capabilities;
        kq_field_setnamedkeyvalue(field, "render_texturereduction", c.reduction);
        testmaterial m;
        m.alpha = c.alpha;
        m.side = c.side;
        m.mipmap = c.mipmap;
        m.compression = c.compression;
        m.dynamic = c.dynamic;
        m.stored = c.stored;
        // Taken for the difference, because the estimate may already hold something from an
        // earlier case.
        const int before = ptr_tdrivergl.videomemory;
        kq_drivergl_render3dloadmaterial(1, asengine(&m));
        const auto *h = static_cast<const kq_tdriverglmaterialhandle *>(m.handle);
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_EQ(h->code, c.code) << c.name;
        EXPECT_EQ(h->side, c.levels[0]) << c.name;
        // An ASSERT, since the loop below indexes gl.images by the expected number of levels.
        ASSERT_EQ(gl.images.size(), c.levels.size()) << c.name;
        int64_t memory = 0;
        for (size_t i = 0; i < c.levels.size(); i++) {
            const fakeimage &img = gl.images[i];
            EXPECT_EQ(img.name, h->name) << c.name;
            EXPECT_EQ(img.level, static_cast<GLint>(i)) << c.name;
            EXPECT_EQ(img.side, c.levels[i]) << c.name << " level " << i;
            EXPECT_EQ(img.internal, c.internal) << c.name;
            EXPECT_EQ(img.format, c.format) << c.name;
            EXPECT_EQ(img.type, c.type) << c.name;
            // The cache's own picture of that type and side.
            EXPECT_TRUE(img.bytes == cachepicture(c.code, c.levels[i])) << c.name << " level " << i;
            const int64_t texels = static_cast<int64_t>(c.levels[i]) * c.levels[i];
            // The estimate counts plain texels without rounding up to compression blocks. DXT1
            // with sides 16, 8, 4, 2 and 1 adds 128 + 32 + 8 + 2 + 0 = 170, although the smallest
            // pictures hold 8 bytes each. Formats missing from the map take two bytes per texel.
            const std::map<int, int64_t> perlevel = {{2, texels / 2}, {3, texels}, {7, texels * 3}, {16, texels * 4}};
            memory += perlevel.count(c.code) != 0 ? perlevel.at(c.code) : texels * 2;
        }
        EXPECT_EQ(ptr_tdrivergl.videomemory - before, memory) << c.name;
        EXPECT_TRUE(gl.called(glcall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT))) << c.name;
        EXPECT_TRUE(gl.called(glcall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT))) << c.name;
        EXPECT_EQ(ptr_tdriver.nbmaterial, 1);
        // The driver remembers the array as well as its length, so it can be uploaded again after
        // the screen was reopened.
        EXPECT_EQ(ptr_tdriver.materials, static_cast<void *>(&m));
        EXPECT_EQ(ptr_tdriver.materialbusy, 0);
        EXPECT_EQ(kq_keyboard_isinstalled(), 0);
        // The size is reported for dynamic materials alone. Others answer 0 even while their
        // texture is loaded.
        EXPECT_EQ(kq_drivergl_render3dgettexturesize(asengine(&m)), c.dynamic != 0 ? c.levels[0] : 0) << c.name;
        kq_drivergl_render3dunloadmaterial(1, asengine(&m));
        EXPECT_EQ(m.handle, nullptr) << c.name;
        EXPECT_TRUE(gl.live.empty()) << c.name;
        EXPECT_EQ(ptr_tdriver.nbmaterial, 0);
    }
}

// Checks the number of progress reports for small and large arrays, the state the upload leaves
// behind, and the layout of the handle table.
TEST_F(kq_drivergl3d, an_upload_reports_its_progress_once_a_tenth_into_12_byte_handles)
{
    ptr_tdrivergl.capabilities = 0x10;
    kq_sys_setprogressbar(nullptr, 0, onprogress);
    struct {
        // Up to ten materials give one report each, and larger arrays stay at ten: 25 and 100
        // materials both report ten times.
        int count, reports;
        // Covers both directions: input that was off must be off again after the upload, and input
        // that was on must not be switched off by it.
        bool keyboard; // game input on before the upload
    } const cases[] = {{1, 1, false}, {3, 3, false}, {10, 10, true}, {25, 10, false}, {100, 10, false}};
    for (const auto &c : cases) {
        std::vector<testmaterial> array(static_cast<size_t>(c.count));
        for (testmaterial &m : array)
            m.side = 8;
        if (c.keyboard)
            kq_keyboard_install();
        progress.clear();
        kq_drivergl_render3dloadmaterial(c.count, asengine(array.data()));
        EXPECT_EQ(progress, std::vector<std::string>(static_cast<size_t>(c.reports), "Uploading textures..."))
            << c.count;
        // Game input is left as the upload found it.
        EXPECT_EQ(kq_keyboard_isinstalled() != 0, c.keyboard) << c.count;
        // Brings the next case back to input switched off, whatever this one started with.
        kq_keyboard_uninstall();
        std::set<GLuint> names;
        for (int i = 0; i < c.count; i++) {
            const auto *h = static_cast<const kq_tdriverglmaterialhandle *>(array[static_cast<size_t>(i)].handle);
            ASSERT_NE(h, nullptr) << c.count << " material " << i;
            // The handles of an array lie side by side in one table, 12 bytes apart and in the
            // order of the materials. For index 2 the distance from the first is 24.
            EXPECT_EQ(reinterpret_cast<const uint8_t *>(h) - static_cast<const uint8_t *>(array[0].handle), 12 * i);
            EXPECT_EQ(h->side, 8);
            names.insert(h->name);
        }
        EXPECT_EQ(names.size(), static_cast<size_t>(c.count)) << "one texture each";
        kq_drivergl_render3dunloadmaterial(c.count, asengine(array.data()));
        EXPECT_TRUE(gl.live.empty()) << c.count;
    }
}

// With the wire flag, the no texture flag or both, the five texture functions return before doing
// anything. The array is not remembered either, unlike in the next test, where textures are wanted
// but do not fit.
TEST_F(kq_drivergl3d, without_textures_an_upload_leaves_the_handles_as_they_were)
{
    kq_tdriverglmaterialhandle h = {kq_drivergl_format565, 32, 77};
    for (uint32_t flag : {2u, 4u, 6u}) {
        testmaterial array[3];
        // One material already has a handle. It must survive unchanged, since the unload is not
        // allowed to delete texture 77 or clear the pointer under these flags.
        array[1].handle = &h;
        array[1].dynamic = 1;
        for (testmaterial &m : array)
            m.side = 32;
        pipeline.flag = flag;
        gl = fakegl{};
        uint16_t pixels[4] = {};
        kq_drivergl_render3dloadmaterial(3, asengine(array));
        EXPECT_EQ(kq_drivergl_render3dgettexturesize(asengine(&array[1])), 0);
        kq_drivergl_render3dupdatematerial(asengine(&array[1]), pixels, 2, 2);
        kq_drivergl_render3dscreentomaterial(asengine(&array[1]));
        kq_drivergl_render3dunloadmaterial(3, asengine(array));
        EXPECT_TRUE(gl.calls.empty()) << flag << ": " << gl.calls.front();
        EXPECT_TRUE(array[0].handle == nullptr && array[1].handle == &h && array[2].handle == nullptr) << flag;
        EXPECT_EQ(ptr_tdriver.nbmaterial, 0) << flag;
    }
}

// A card limit of 1 counts as no room just as 0 does, even though the reduction alone may take a
// texture down to side 1. The array is still noted, and the unload forgets it again.
TEST_F(kq_drivergl3d, a_card_without_texture_room_uploads_nothing_but_remembers_the_array)
{
    for (GLint card : {0, 1}) {
        gl = fakegl{};
        gl.maxtexture = card;
        testmaterial array[2];
        array[0].side = array[1].side = 16;
        kq_drivergl_render3dloadmaterial(2, asengine(array));
        EXPECT_EQ(gl.count("glGenTextures"), 0) << card;
        EXPECT_TRUE(gl.images.empty()) << card;
        EXPECT_TRUE(array[0].handle == nullptr && array[1].handle == nullptr) << card;
        EXPECT_EQ(ptr_tdriver.nbmaterial, 2) << card;
        EXPECT_EQ(ptr_tdriver.materials, static_cast<void *>(array)) << card;
        kq_drivergl_render3dunloadmaterial(2, asengine(array));
        EXPECT_EQ(ptr_tdriver.nbmaterial, 0) << card;
    }
}

// Handles are kept per array. Loading, reloading or unloading one array must leave the handles and
// textures of another alone.
TEST_F(kq_drivergl3d, each_array_keeps_its_own_handles_and_textures)
{
    ptr_tdrivergl.capabilities = 0x10;
    testmaterial a[2], b[5], never[3];
    for (testmaterial *m : {&a[0], &a[1], &b[0], &b[1], &b[2], &b[3], &b[4]})
        m->side = 16;
    kq_drivergl_render3dloadmaterial(2, asengine(a));
    // Copies of the contents, while where keeps the addresses. Together they show that the second
    // upload neither moved nor overwrote the first array's table.
    const kq_tdriverglmaterialhandle ha[2] = {*static_cast<kq_tdriverglmaterialhandle *>(a[0].handle),
                                              *static_cast<kq_tdriverglmaterialhandle *>(a[1].handle)};
    void *const where[2] = {a[0].handle, a[1].handle};
    // A larger second array without unloading the first: room of its own.
    kq_drivergl_render3dloadmaterial(5, asengine(b));
    EXPECT_TRUE(gl.deleted.empty());
    ASSERT_TRUE(a[0].handle == where[0] && a[1].handle == where[1]);
    for (int i = 0; i < 2; i++) {
        const auto *h = static_cast<const kq_tdriverglmaterialhandle *>(a[i].handle);
        EXPECT_TRUE(h->name == ha[i].name && h->side == ha[i].side && h->code == ha[i].code) << i;
        EXPECT_EQ(gl.live.count(h->name), 1u) << i;
    }
    std::set<GLuint> bnames;
    for (const testmaterial &m : b) {
        ASSERT_NE(m.handle, nullptr);
        bnames.insert(static_cast<const kq_tdriverglmaterialhandle *>(m.handle)->name);
    }
    EXPECT_EQ(bnames.size(), 5u);
    EXPECT_EQ(bnames.count(ha[0].name) + bnames.count(ha[1].name), 0u);
    EXPECT_EQ(gl.live.size(), 7u);
    EXPECT_EQ(ptr_tdriver.materials, static_cast<void *>(b));
    // An array that was never uploaded names nothing.
    kq_drivergl_render3dunloadmaterial(3, asengine(never));
    EXPECT_TRUE(gl.deleted.empty());
    // The first array's unload deletes its own two textures only.
    kq_drivergl_render3dunloadmaterial(2, asengine(a));
    EXPECT_EQ(std::set<GLuint>(gl.deleted.begin(), gl.deleted.end()), (std::set<GLuint>{ha[0].name, ha[1].name}));
    EXPECT_EQ(gl.deleted.size(), 2u);
    EXPECT_TRUE(a[0].handle == nullptr && a[1].handle == nullptr);
    for (const testmaterial &m : b)
        EXPECT_EQ(gl.live.count(static_cast<const kq_tdriverglmaterialhandle *>(m.handle)->name), 1u);
    EXPECT_EQ(ptr_tdriver.materials, static_cast<void *>(b)) << "the remembered array stays";
    // Uploading the same array again replaces its textures; none is left behind.
    kq_drivergl_render3dloadmaterial(5, asengine(b));
    EXPECT_EQ(gl.live.size(), 5u);
    kq_drivergl_render3dunloadmaterial(5, asengine(b));
    EXPECT_TRUE(gl.live.empty());
    EXPECT_EQ(ptr_tdriver.nbmaterial, 0);
    // No install ran in this test and the estimate began at 0, so the unloads must have set it to
    // the window's buffers: 640 * 480 * 12 = 3686400.
    EXPECT_EQ(ptr_tdrivergl.videomemory, 640 * 480 * 12);
}

// Closing the screen destroys the textures, but the materials are to come back with it. An unload
// in that state deletes the textures and clears the handles, yet keeps the count, the array and
// the table itself.
TEST_F(kq_drivergl3d, an_unload_with_the_screen_inactive_keeps_the_table_for_the_reopening)
{
    ptr_tdrivergl.capabilities = 0x10;
    testmaterial array[3];
    for (testmaterial &m : array)
        m.side = 16;
    kq_drivergl_render3dloadmaterial(3, asengine(array));
    // The table addresses, noted to recognise the same entries after the second upload.
    void *const where[3] = {array[0].handle, array[1].handle, array[2].handle};
    ASSERT_EQ(ptr_tdriver.screenactive, 1);
    ptr_tdriver.screenactive = 0;
    kq_drivergl_render3dunloadmaterial(3, asengine(array));
    EXPECT_TRUE(gl.live.empty());
    EXPECT_TRUE(array[0].handle == nullptr && array[1].handle == nullptr && array[2].handle == nullptr);
    EXPECT_EQ(ptr_tdriver.nbmaterial, 3);
    EXPECT_EQ(ptr_tdriver.materials, static_cast<void *>(array));
    // The context is back: the same entries hold the new textures.
    ptr_tdriver.screenactive = 1;
    // Takes the count and the array from the driver's own record, which is what makes a reload
    // possible without the original caller.
    kq_drivergl_render3dloadmaterial(ptr_tdriver.nbmaterial, static_cast<kq_tmaterial3d *>(ptr_tdriver.materials));
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(array[i].handle, where[i]) << i;
    EXPECT_EQ(gl.live.size(), 3u);
    kq_drivergl_render3dunloadmaterial(3, asengine(array));
    EXPECT_TRUE(gl.live.empty());
}

// A dynamic texture is refreshed from a 16-bit picture whose pixels have to be rearranged for the
// texture's format. Each case lists the exact bytes that must reach level 0.
TEST_F(kq_drivergl3d, a_refresh_converts_the_picture_into_level_0_by_format)
{
    const std::vector<uint16_t> pixels = {0x1234, 0xABCD, 0xF00F, 0x0FF0};
    // Gives the bytes in the machine's own order, the same way the back end hands 16-bit pixels to
    // OpenGL.
    auto shorts = [](std::vector<uint16_t> v) {
        std::vector<uint8_t> b(v.size() * 2);
        std::memcpy(b.data(), v.data(), b.size());
        return b;
    };
    std::vector<uint8_t> rgb(12);
    // The expected 24-bit bytes come from the same converter family the engine offers, so this
    // case checks the choice of conversion and the upload, not the arithmetic.
    kq_dsp_flush16to24(pixels.data(), rgb.data(), nullptr, 4);
    struct {
        // For 10 the top four bits move to the end, 0x1234 to 0x2341. For 12 the last four move to
        // the front, giving 0x4123. Code 9 swaps the two bytes to 0x3412. For 16 the four digits
        // become the bytes 0x20, 0x30, 0x40, 0x10, so a digit F gives 0xF0. Codes 13 and 2 have no
        // conversion and upload nothing.
        int code;
        GLint internal;
        GLenum format, type;
        std::vector<uint8_t> bytes; // empty: nothing uploaded
    } const cases[] = {
        {4, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, shorts(pixels)},
        {9, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, shorts({0x3412, 0xCDAB, 0x0FF0, 0xF00F})},
        {7, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, rgb},
        {10, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, shorts({0x2341, 0xBCDA, 0x00FF, 0xFF00})},
        {12, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, shorts({0x4123, 0xDABC, 0xFF00, 0x00FF})},
        {16, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE,
         {0x20, 0x30, 0x40, 0x10, 0xB0, 0xC0, 0xD0, 0xA0, 0x00, 0x00, 0xF0, 0xF0, 0xF0, 0xF0, 0x00, 0x00}},
        {13, 0, 0, 0, {}},
        {2, 0, 0, 0, {}},
    };
    for (const auto &c : cases) {
        kq_tdriverglmaterialhandle h = {c.code, 2, 5};
        testmaterial m;
        m.handle = &h;
        m.dynamic = 1;
        gl = fakegl{};
        frame();
        kq_drivergl_render3dshader(nullptr, 7);
        // Leaves six vertices waiting on purpose. The refresh binds another texture, so it has to
        // draw them before it does anything else.
        polygon(quad);
        gl.calls.clear();
        kq_drivergl_render3dupdatematerial(asengine(&m), pixels.data(), 2, 2);
        if (c.bytes.empty()) {
            EXPECT_TRUE(gl.images.empty()) << c.code;
            kq_drivergl_render3dstop();
            continue;
        }
        ASSERT_EQ(gl.images.size(), 1u) << c.code;
        const fakeimage &img = gl.images[0];
        EXPECT_TRUE(img.name == 5 && img.level == 0 && img.side == 2) << c.code;
        EXPECT_EQ(img.internal, c.internal) << c.code;
        EXPECT_EQ(img.format, c.format) << c.code;
        EXPECT_EQ(img.type, c.type) << c.code;
        EXPECT_TRUE(img.bytes == c.bytes) << c.code;
        // The faces waiting for the texture bound before are drawn first.
        ASSERT_FALSE(gl.calls.empty());
        EXPECT_EQ(gl.calls[0], glcall("glDrawArrays", GL_TRIANGLES, 0, 6)) << c.code;
        EXPECT_TRUE(gl.called(glcall("glBindTexture", GL_TEXTURE_2D, 5))) << c.code;
        kq_drivergl_render3dstop();
    }
    // A larger picture is scaled to the texture's side.
    kq_tdriverglmaterialhandle h = {kq_drivergl_format4444, 2, 5};
    testmaterial m;
    m.handle = &h;
    m.dynamic = 1;
    gl = fakegl{};
    // One colour throughout, so the result of scaling 4 x 4 down to 2 x 2 does not depend on how
    // pixels are picked or averaged.
    const std::vector<uint16_t> big(16, 0x1234);
    kq_drivergl_render3dupdatematerial(asengine(&m), big.data(), 4, 4);
    ASSERT_EQ(gl.images.size(), 1u);
    EXPECT_EQ(gl.images[0].side, 2);
    EXPECT_TRUE(gl.images[0].bytes == shorts({0x2341, 0x2341, 0x2341, 0x2341}));
}

// A null material, one without a handle and one that is not dynamic are turned away by the
// refresh, the screen copy and the size query, in each case before an OpenGL call.
TEST_F(kq_drivergl3d, materials_without_a_dynamic_texture_are_not_refreshed)
{
    kq_tdriverglmaterialhandle h = {kq_drivergl_format565, 64, 5};
    testmaterial unloaded, still, dynamic;
    unloaded.dynamic = 1;
    still.handle = &h;
    dynamic.handle = &h;
    dynamic.dynamic = 1;
    // A window with matching pixel data stands ready, so a screen copy that was not refused would
    // run through and be noticed in the log.
    windowwidth = 4;
    windowheight = 4;
    gl.window.assign(4 * 4 * 3, 0x80);
    const std::vector<uint16_t> pixels(64 * 64, 0x1234);
    frame();
    // The cast gives the list one element type; a bare nullptr next to testmaterial pointers would
    // not compile here.
    for (testmaterial *m : {static_cast<testmaterial *>(nullptr), &unloaded, &still}) {
        kq_drivergl_render3dupdatematerial(asengine(m), pixels.data(), 64, 64);
        kq_drivergl_render3dscreentomaterial(asengine(m));
        EXPECT_EQ(kq_drivergl_render3dgettexturesize(asengine(m)), 0);
    }
    // Refusals of the picture itself.
    kq_drivergl_render3dupdatematerial(asengine(&dynamic), nullptr, 64, 64);
    kq_drivergl_render3dupdatematerial(asengine(&dynamic), pixels.data(), 0, 64);
    kq_drivergl_render3dupdatematerial(asengine(&dynamic), pixels.data(), 64, -1);
    EXPECT_TRUE(gl.calls.empty()) << gl.calls.front();
    EXPECT_EQ(kq_drivergl_render3dgettexturesize(asengine(&dynamic)), 64);
}

// Copies the window into a texture on both paths: through memory with a capture on the fixed
// function path, and directly on the card with a blit on the shader path.
TEST_F(kq_drivergl3d, the_screen_fills_a_dynamic_texture_upright)
{
    kq_tdriverglmaterialhandle h = {kq_drivergl_format565, 2, 5};
    testmaterial m;
    m.handle = &h;
    m.dynamic = 1;
    windowwidth = 2;
    windowheight = 2;
    // Fixed function: a capture refreshes level 0, top row first.
    gl.window = {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0};
    frame();
    kq_drivergl_render3dscreentomaterial(asengine(&m));
    ASSERT_EQ(gl.images.size(), 1u);
    const std::vector<uint16_t> want = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), want.data(), 8);
    EXPECT_TRUE(gl.images[0].bytes == bytes);
    EXPECT_TRUE(gl.images[0].level == 0 && gl.images[0].side == 2 && gl.images[0].name == 5);
    // Shader path: one frame buffer, made on the first copy, and a flipped blit.
    mode(kq_screendriver_opengl2);
    h.side = 64;
    windowwidth = 800;
    windowheight = 600;
    for (int copy = 0; copy < 2; copy++) {
        gl.calls.clear();
        kq_drivergl_render3dscreentomaterial(asengine(&m));
        // The source rectangle runs from y = 600 down to 0 while the target runs from 0 up to 64,
        // which turns the picture over and scales it in one step. Frame buffer 0 is the window;
        // binding it for drawing again at the end sends later draws back to the screen.
        std::vector<std::string> calls = {glcall("glBindFramebuffer", GL_READ_FRAMEBUFFER, 0),
                                          glcall("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 90),
                                          glcall("glFramebufferTexture2D", GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                 GL_TEXTURE_2D, 5, 0),
                                          glcall("glBlitFramebuffer", 0, 600, 800, 0, 0, 0, 64, 64, GL_COLOR_BUFFER_BIT,
                                                 GL_LINEAR),
                                          glcall("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 0)};
        // The frame buffer is made on the first copy and kept, so the second round must show the
        // same calls without the one that generates it.
        if (copy == 0)
            calls.insert(calls.begin(), glcall("glGenFramebuffers", 1));
        EXPECT_EQ(gl.calls, calls) << copy;
    }
    EXPECT_EQ(ptr_tdrivergl.copyframebuffer, 90u);
}
