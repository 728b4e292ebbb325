// The OpenGL 3D back end on a real window with a software OpenGL, on both
// OpenGL drivers: the state each shader type leaves, the textures the card
// holds after an upload, their refresh, the screen copy and the full-screen
// switch, all read back from the card. CTest runs this binary through
// scripts/run-engine.sh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_drivergl.h"
#include "kq_dsp.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_material3d.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testglwindow.h"
#include "kq_testhooks.h"
#include "kq_testneed.h"
#include "kq_testprogress.h"
#include "kq_teststart.h"
#include "kq_testeng3dreset.h"

namespace {

namespace fs = std::filesystem;

// The mode's size doubles as the row stride wherever a frame is indexed as y * width + x, so the
// probe positions in the cases below hold for this size only.
constexpr int kq_test_width = 640;
constexpr int kq_test_height = 480;
// SetUp insists that the real card has these five bits. A case can then clear some of them in
// ptr_tdrivergl.capabilities to stand for a poorer card, and the outcome does not depend on the
// machine.
constexpr uint32_t kq_test_allcaps = kq_drivergl_caprgb565 | kq_drivergl_caprgba4444 | kq_drivergl_caprgba5551 |
                                     kq_drivergl_capdxt1 | kq_drivergl_capdxt5;
// Compared with GL_TEXTURE_INTERNAL_FORMAT of level 0, which tells the compressed format the card
// really keeps.
constexpr GLenum kq_test_gldxt1 = 0x83F1;
constexpr GLenum kq_test_gldxt5 = 0x83F3;

// What the test reads of the card, fetched from the host library.
struct kq_tglquery {
    // These entries are kept apart from the kq_drivergl table, so reading the state back does not
    // run through the wrappers that wrap_gl() puts into that table.
    void (*getbooleanv)(GLenum, GLboolean *);
    GLboolean (*isenabled)(GLenum);
    void (*getintegerv)(GLenum, GLint *);
    void (*getfloatv)(GLenum, GLfloat *);
    GLboolean (*istexture)(GLuint);
    void (*bindtexture)(GLenum, GLuint);
    void (*getteximage)(GLenum, GLint, GLenum, GLenum, void *);
    void (*getcompressedteximage)(GLenum, GLint, void *);
    void (*gettexlevelparameteriv)(GLenum, GLint, GLenum, GLint *);
    void (*gettexparameteriv)(GLenum, GLenum, GLint *);
    void (*pixelstorei)(GLenum, GLint);
} gl;

// T is deduced from the member passed in, so the cast follows the declared signature. ASSERT_NE
// returns from this function alone: after a missing entry the caller goes on with the next fetch,
// and the failure is recorded under the entry's name.
template <typename T> void fetch(T &entry, const char *name)
{
    entry = reinterpret_cast<T>(kq_driver_getopengllibrary(name));
    ASSERT_NE(entry, nullptr) << name;
}

// Called from SetUp once the OpenGL mode is set. The pointers are fetched once per case and are
// used again, without a new fetch, after the full-screen switches.
void fetchqueries()
{
    fetch(gl.getbooleanv, "glGetBooleanv");
    fetch(gl.isenabled, "glIsEnabled");
    fetch(gl.getintegerv, "glGetIntegerv");
    fetch(gl.getfloatv, "glGetFloatv");
    fetch(gl.istexture, "glIsTexture");
    fetch(gl.bindtexture, "glBindTexture");
    fetch(gl.getteximage, "glGetTexImage");
    fetch(gl.getcompressedteximage, "glGetCompressedTexImage");
    fetch(gl.gettexlevelparameteriv, "glGetTexLevelParameteriv");
    fetch(gl.gettexparameteriv, "glGetTexParameteriv");
    fetch(gl.pixelstorei, "glPixelStorei");
}

// v starts at 0 because glGetIntegerv writes nothing when it rejects the enum; such a query then
// reads as 0 instead of as a random value.
GLint integer(GLenum what)
{
    GLint v = 0;
    gl.getintegerv(what, &v);
    return v;
}

bool enabled(GLenum what)
{
    return gl.isenabled(what) == GL_TRUE;
}

// The depth mask is not a glEnable capability, so it has to be read as a boolean value and not
// through enabled().
bool depthwrites()
{
    GLboolean on = GL_FALSE;
    gl.getbooleanv(GL_DEPTH_WRITEMASK, &on);
    return on == GL_TRUE;
}

// Leaves the texture bound, so a check of GL_TEXTURE_BINDING_2D has to come before this call. A
// level that was not uploaded answers width 0, which the cases use to find the end of a mipmap
// chain.
GLint levelparameter(GLuint name, int level, GLenum what)
{
    GLint v = 0;
    gl.bindtexture(GL_TEXTURE_2D, name);
    gl.gettexlevelparameteriv(GL_TEXTURE_2D, level, what, &v);
    return v;
}

// Binds the texture as levelparameter() does, and leaves it bound.
GLint texparameter(GLuint name, GLenum what)
{
    GLint v = 0;
    gl.bindtexture(GL_TEXTURE_2D, name);
    gl.gettexparameteriv(GL_TEXTURE_2D, what, &v);
    return v;
}

// Level 0 of a texture as the card gives it back in that format.
std::vector<uint8_t> levelimage(GLuint name, int side, GLenum format, GLenum type, int bytespertexel)
{
    // The buffer is sized from the caller's side, so side must be that of level 0 and the texture
    // must be square; with a smaller value glGetTexImage would write past the end.
    std::vector<uint8_t> out(static_cast<size_t>(side) * side * bytespertexel);
    gl.bindtexture(GL_TEXTURE_2D, name);
    // Rows come back packed. With the default alignment of 4, a row of 2 texels of 3 bytes would
    // take 8 bytes instead of 6 and the index arithmetic of the callers would be off. The setting
    // stays in the context afterwards.
    gl.pixelstorei(GL_PACK_ALIGNMENT, 1);
    gl.getteximage(GL_TEXTURE_2D, 0, format, type, out.data());
    return out;
}

std::vector<uint8_t> rgbaimage(GLuint name, int side)
{
    return levelimage(name, side, GL_RGBA, GL_UNSIGNED_BYTE, 4);
}

// The packed 16-bit formats are written as shorts in the machine's own byte order, so copying the
// bytes over gives the texel values directly; memcpy does it without reading a byte buffer through
// a short pointer.
std::vector<uint16_t> shortimage(GLuint name, int side, GLenum format, GLenum type)
{
    std::vector<uint8_t> bytes = levelimage(name, side, format, type, 2);
    std::vector<uint16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// The length comes from the card, since a compressed image's size follows from its blocks and not
// from side * side * bytes. The length query must come first, as the buffer has to exist before
// the image is fetched.
std::vector<uint8_t> compressedimage(GLuint name)
{
    std::vector<uint8_t> out(static_cast<size_t>(levelparameter(name, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE)));
    gl.bindtexture(GL_TEXTURE_2D, name);
    gl.getcompressedteximage(GL_TEXTURE_2D, 0, out.data());
    return out;
}

// The picture the texture cache hands out for that code and side.
std::vector<uint8_t> cachedpicture(kq_tmaterial3d *material, int code, int side)
{
    // A null result becomes an empty vector, which the caller must tell from a real picture. The
    // pixels are copied out before the bitmap is freed, so the vector does not depend on it.
    kq_tbitmap *b = kq_material3d_getcachedtexture(material, code, side);
    std::vector<uint8_t> out;
    if (b != nullptr) {
        const uint8_t *p = kq_bitmap_getpicture(b);
        out.assign(p, p + kq_bitmap_getsize(b));
    }
    kq_bitmap_free(b);
    return out;
}

// Gives the driver's own handle, not a copy: writing through it, as the refresh case does with
// code, changes what the driver sees next. Null means that the material has no texture on the
// card.
kq_tdriverglmaterialhandle *handleof(kq_tmaterial3d &m)
{
    return static_cast<kq_tdriverglmaterialhandle *>(m.handle3d);
}

// Used both as the mode name given to kq_screen_setmode and as the suffix of the test names; a
// value other than opengl2 reads as opengl1.
const char *modename(int driver)
{
    return driver == kq_screendriver_opengl2 ? "opengl2" : "opengl1";
}

// ---- wrappers around the back end's own entry points ----

struct kq_twrapped {
    // The real entries, kept so that the wrappers can pass the call on. decltype ties them to the
    // types of the table they are taken from.
    decltype(kq_drivergl.glGetIntegerv) getintegerv = nullptr;
    decltype(kq_drivergl.glGenTextures) gentextures = nullptr;
    GLint maxtexturesize = 0; // 0: the card's own answer
    // Texture names asked for since a case last set this to 0; staying at 0 shows that an upload
    // created no texture.
    int generated = 0;
} wrapped;

// Asks the card first and then replaces the answer for the texture size limit alone. With
// maxtexturesize at 8192 the back end sees a card of that limit, whatever the real one allows;
// other queries keep their true values.
void wrapped_getintegerv(GLenum what, GLint *value)
{
    wrapped.getintegerv(what, value);
    if (what == GL_MAX_TEXTURE_SIZE && wrapped.maxtexturesize != 0)
        *value = wrapped.maxtexturesize;
}

// Counts names and not calls, so one call for 5 textures adds 5.
void wrapped_gentextures(GLsizei n, GLuint *names)
{
    wrapped.generated += n;
    wrapped.gentextures(n, names);
}

// Clears the counters and the limit left by the case before, then saves the two entries before
// replacing them. It must run once per table: a second call would save the wrappers as the
// originals, and they would call themselves without end.
void wrap_gl()
{
    wrapped = kq_twrapped{};
    wrapped.getintegerv = kq_drivergl.glGetIntegerv;
    wrapped.gentextures = kq_drivergl.glGenTextures;
    kq_drivergl.glGetIntegerv = wrapped_getintegerv;
    kq_drivergl.glGenTextures = wrapped_gentextures;
}


// A 640 x 480 mode of the driver of the parameter, the 3D pipeline on
// hardware and a texture cache directory of the test's own.
class kq_drivergl3dwindow : public ::testing::TestWithParam<int> {
protected:
    // The order matters: modules, options, mode, queries, wrappers, then the 3D install, each
    // resting on the one before. A fatal assertion here skips the test body, but the framework
    // still runs TearDown, which is why the members start as null or empty.
    void SetUp() override
    {
        // hooks is still null if the setup ends at this line, and TearDown then returns at once.
        KQ_TEST_NEEDDISPLAY();
        hooks = new kq_testhooks(capture);
        kq_teststartmodules(160 * 1024 * 1024);
        // The options in force are remembered and replaced by a field of the test's own, so that
        // reduction() can change a key without touching them. Reduction 0 means that textures keep
        // their full side.
        options = kq_sys_getfield();
        field = kq_field_new();
        kq_field_insertkey(field, "render_texturereduction", "0", "");
        kq_sys_setfield(field);
        // The opengl2 mode is added by hand, and only for that parameter, before setmode asks for
        // it by name.
        if (GetParam() == kq_screendriver_opengl2)
            kq_screen_insertmode(kq_test_width, kq_test_height, 32, kq_screendriver_opengl2, nullptr, nullptr,
                                 "opengl2");
        kq_screen_setmode(kq_test_width, kq_test_height, 32, -1, modename(GetParam()));
        ASSERT_NE(ptr_tdriver.window, nullptr);
        // Checks that the mode came from the driver under test; otherwise the cases could pass on
        // the other driver and prove nothing.
        ASSERT_EQ(kq_screen_getdriverid(), GetParam());
        ASSERT_TRUE(capture.messages.empty()) << capture.messages.front();
        ASSERT_EQ(ptr_tdrivergl.capabilities & kq_test_allcaps, kq_test_allcaps) << "the card takes every format";
        fetchqueries();
        // The copy is taken before wrap_gl(), so that TearDown puts back the real entries and not
        // the wrappers.
        saved = kq_drivergl;
        wrap_gl();
        kq_eng3d_install(kq_eng3d_flaghardware, 100);
        ASSERT_NE(ptr_tdrivergl.batch, nullptr);
        // mkdtemp writes the final name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal. cachedir is set only once the directory exists.
        char name[] = "/tmp/kq_drivergl3d.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        cachedir = name;
    }
    // Undoes the setup in an order that keeps what each step needs: textures go while the context
    // and the pipeline are alive, bitmaps after the materials that point to them, and the modules
    // near the end.
    void TearDown() override
    {
        if (hooks == nullptr)
            return;
        // What a case left loaded goes, whatever flags it left the pipeline.
        ptr_teng3dview.flags &= ~(kq_eng3d_flagwireframe | kq_eng3d_flagnotexture);
        // Arrays that a case has already unloaded come by here again, so an unload must cope with
        // null handles. The two flags are cleared just before because an unload leaves the handles
        // alone while either is set.
        for (auto &cells : arrays)
            kq_driver_render3dunloadmaterial(static_cast<int>(cells->size()), cells->data());
        // The list is checked and then emptied by hand, so that a leak in one case fails that case
        // and does not spread to the next.
        EXPECT_EQ(ptr_tdrivergl.handles, nullptr) << "every handle table freed by the unloads";
        ptr_tdrivergl.handles = nullptr;
        kq_drivergl = saved;
        if (kq_eng3d_isinstalled() != 0)
            kq_eng3d_uninstall();
        // The progress callback, the cache's memory table and its directory are global to the
        // program and would otherwise reach the next case.
        kq_sys_setprogressbar(nullptr, 0, nullptr);
        kq_material3d_setcachedtexturememory(0);
        kq_material3d_setcachedtexturedirectory("");
        // These bitmaps belong to the fixture; the materials only point to them, so they can go
        // now that the unloads are done.
        for (kq_tbitmap *b : bitmaps)
            kq_bitmap_free(b);
        if (!cachedir.empty())
            fs::remove_all(cachedir);
        // The former options are put back before the test's field is freed, so the system does not
        // keep a pointer to freed memory.
        kq_sys_setfield(options);
        kq_field_free(field);
        kq_teststopmodules();
        delete hooks;
        ptr_tscreenbase = kq_tscreenbase{};
        kq_test_reseteng3d();
    }

    // Opaque: red across, green down, blue falling across; with alpha, 4 x 4
    // blocks alternately clear and solid.
    kq_tbitmap *picture(int side, bool alpha)
    {
        kq_tbitmap *b = kq_bitmap_create("p", side, side, alpha ? 32 : 24);
        // Names run p0, p1 and so on with the number of pictures made. They must differ within a
        // case because the texture cache finds its entries by bitmap name.
        kq_bitmap_setname(b, ("p" + std::to_string(bitmaps.size())).c_str());
        // With a side of 32, the pixel at x = 16, y = 0 gets red 16 * 255 / 32 = 127, green 0 and
        // blue 255 - 16 * 128 / 32 = 191. Since the three channels differ, swapped channels or a
        // flipped image show up. With alpha, x = 4, y = 0 falls in the second block and gets alpha
        // 0.
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++)
                kq_bitmap_setpixel(b, x, y, alpha && ((x / 4 + y / 4) & 1) != 0 ? 0 : 255, x * 255 / side,
                                   y * 255 / side, 255 - x * 128 / side);
        bitmaps.push_back(b);
        return b;
    }
    // An array of n materials of that side, freed by the fixture; each with
    // its cache file when asked.
    std::vector<kq_tmaterial3d> &array(int n, int side, bool alpha, uint32_t flags, bool cached = false)
    {
        // Each array lives behind its own pointer, so the reference returned stays valid when
        // arrays grows. The driver also remembers the address of the materials, so a loaded array
        // must be neither moved nor resized.
        arrays.push_back(std::make_unique<std::vector<kq_tmaterial3d>>(static_cast<size_t>(n)));
        std::vector<kq_tmaterial3d> &cells = *arrays.back();
        for (kq_tmaterial3d &m : cells) {
            m.bitmap = picture(side, alpha);
            m.flags = flags;
            // Without a cache file the upload has no compressed variant to take, which is why
            // uncached opaque materials end up with code 4 in the cases below. The directory set
            // here stays in force until TearDown.
            if (cached) {
                kq_material3d_setcachedtexturedirectory(cachedir.c_str());
                char filename[kq_file_namesize];
                EXPECT_TRUE(kq_material3d_getcachedtexturefile(&m, filename));
                // 0 is success. EXPECT is used because ASSERT needs a function that returns void.
                EXPECT_EQ(kq_material3d_generatetxc(m.bitmap, filename), 0);
            }
        }
        return cells;
    }
    // 0 does not prove that a texture was made: the call also returns it in wireframe and when the
    // card's limit is too small. Cases that need a texture check the handle as well.
    void load(std::vector<kq_tmaterial3d> &cells)
    {
        EXPECT_EQ(kq_material3d_render3dloadmaterial(static_cast<int>(cells.size()), cells.data()), 0);
    }
    // Takes effect at the next load, not on textures already on the card. The value counts
    // halvings: "2" turns a side of 256 into 64.
    void reduction(const char *value)
    {
        kq_field_setnamedkeyvalue(field, "render_texturereduction", value);
    }
    // True on the driver that draws with shader programs, where the program in use can be checked
    // too.
    bool shaderpath() const
    {
        return GetParam() == kq_screendriver_opengl2;
    }

    // Receives the messages raised through hooks, which is built on it, so it has to outlive
    // hooks.
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    kq_tfield *options = nullptr;
    kq_tfield *field = nullptr;
    kq_tdrivergltable saved{};
    std::string cachedir;
    std::vector<kq_tbitmap *> bitmaps;
    // Holds the arrays of the case for TearDown's unload; the extra pointer keeps their addresses
    // fixed.
    std::vector<std::unique_ptr<std::vector<kq_tmaterial3d>>> arrays;
};

// ---- frame state ----

TEST_P(kq_drivergl3dwindow, install_sets_the_base_state_of_the_frame)
{
    kq_drivergl.glShadeModel(GL_FLAT);
    kq_drivergl.glDepthFunc(GL_LESS);
    kq_drivergl.glDisable(GL_DEPTH_TEST);
    kq_drivergl.glEnable(GL_LIGHTING);
    kq_drivergl.glDisable(GL_COLOR_MATERIAL);
    kq_drivergl.glColorMaterial(GL_FRONT, GL_AMBIENT);
    kq_drivergl.glEnable(GL_SCISSOR_TEST);
    kq_drivergl.glEnable(GL_FOG);
    kq_drivergl.glEnable(GL_ALPHA_TEST);
    kq_drivergl.glDisable(GL_DITHER);
    kq_drivergl.glAlphaFunc(GL_ALWAYS, 0.0f);
    kq_drivergl.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    kq_drivergl_render3dinstall();
    EXPECT_EQ(integer(GL_SHADE_MODEL), GL_SMOOTH);
    EXPECT_TRUE(enabled(GL_DEPTH_TEST));
    EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(integer(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
    EXPECT_FALSE(enabled(GL_LIGHTING));
    EXPECT_TRUE(enabled(GL_COLOR_MATERIAL));
    EXPECT_EQ(integer(GL_COLOR_MATERIAL_FACE), GL_FRONT_AND_BACK);
    EXPECT_EQ(integer(GL_COLOR_MATERIAL_PARAMETER), GL_DIFFUSE);
    EXPECT_FALSE(enabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(enabled(GL_STENCIL_TEST));
    EXPECT_FALSE(enabled(GL_FOG));
    EXPECT_FALSE(enabled(GL_ALPHA_TEST));
    EXPECT_TRUE(enabled(GL_DITHER));
    EXPECT_EQ(integer(GL_ALPHA_TEST_FUNC), GL_GEQUAL);
    // The reference is a float, so it needs its own query. Together with GL_GEQUAL it means that a
    // fragment passes from alpha 0.5 upwards.
    GLfloat ref = 0.0f;
    gl.getfloatv(GL_ALPHA_TEST_REF, &ref);
    EXPECT_FLOAT_EQ(ref, 0.5f);
}

// Every state set to the opposite of what a type wants, so that a state
// the shader call forgets shows.
void poison()
{
    kq_drivergl.glDepthMask(GL_FALSE);
    kq_drivergl.glEnable(GL_BLEND);
    kq_drivergl.glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
    kq_drivergl.glEnable(GL_TEXTURE_2D);
    kq_drivergl.glEnable(GL_ALPHA_TEST);
    // With name 0 bound and, on the shader path, program 0 in use, a binding or program found
    // later can only come from the shader call.
    kq_drivergl.glBindTexture(GL_TEXTURE_2D, 0);
    // glUseProgram belongs to the second table, kq_drivergl3, and is called only when the opengl2
    // driver runs.
    if (kq_screen_getdriverid() == kq_screendriver_opengl2)
        kq_drivergl3.glUseProgram(0);
}

// Runs each type under three pipeline settings, normal, wireframe and without textures, and
// compares the state read from the card with a table. One opaque material serves throughout, since
// the state depends on the type and the flags.
TEST_P(kq_drivergl3dwindow, each_shader_type_leaves_its_depth_blend_texture_and_alpha_state)
{
    std::vector<kq_tmaterial3d> &cells = array(1, 32, false, 0);
    load(cells);
    kq_tmaterial3d *m = &cells[0];
    ASSERT_NE(handleof(*m), nullptr);
    // Not a blend factor (GL_ZERO is 0, as GL_NONE).
    constexpr GLenum off = GL_INVALID_ENUM;
    struct {
        // The row of type t must stay at index t - 1, because the expected row is looked up as
        // rows[drawn - 1]. A new type therefore goes at the end, and its twin must name a row
        // whose texture is false.
        int type, twin; // twin: the type drawn without textures
        bool depth;
        GLenum source, destination; // off: no blending
        bool texture, alphatest;
    } const rows[] = {
        {1, 1, true, off, off, false, false},
        {2, 2, true, off, off, false, false},
        {3, 3, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false, false},
        {4, 4, false, GL_ONE, GL_ONE, false, false},
        {5, 5, false, GL_ZERO, GL_ONE_MINUS_SRC_COLOR, false, false},
        {6, 6, false, GL_DST_COLOR, GL_SRC_COLOR, false, false},
        {7, 7, true, off, off, false, false},
        {8, 8, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false, false},
        {9, 9, false, GL_ONE, GL_ONE, false, false},
        {10, 10, false, GL_ZERO, GL_ONE_MINUS_SRC_COLOR, false, false},
        {11, 11, false, GL_DST_COLOR, GL_SRC_COLOR, false, false},
        {12, 2, true, off, off, true, false},
        {13, 3, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true, false},
        {14, 4, false, GL_ONE, GL_ONE, true, false},
        {15, 5, false, GL_ZERO, GL_ONE_MINUS_SRC_COLOR, true, false},
        {16, 6, false, GL_DST_COLOR, GL_SRC_COLOR, true, false},
        {17, 2, true, off, off, true, true},
        {18, 3, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true, false},
        {19, 7, true, off, off, true, false},
        {20, 8, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true, false},
        {21, 9, false, GL_ONE, GL_ONE, true, false},
        {22, 10, false, GL_ZERO, GL_ONE_MINUS_SRC_COLOR, true, false},
        {23, 11, false, GL_DST_COLOR, GL_SRC_COLOR, true, false},
        {24, 7, true, off, off, true, true},
        {25, 8, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true, false},
    };
    // Kept so that each pass adds its flag to the installed flags and not to those of the pass
    // before.
    const uint32_t base = ptr_teng3dview.flags;
    for (uint32_t flags : {0u, kq_eng3d_flagwireframe, kq_eng3d_flagnotexture}) {
        ptr_teng3dview.flags = base | flags;
        for (const auto &r : rows) {
            // Wireframe draws every type as type 1, no textures as the twin.
            const int drawn = flags == kq_eng3d_flagwireframe ? 1 : flags == kq_eng3d_flagnotexture ? r.twin : r.type;
            // For type 17 without textures the twin is 2, so rows[1] applies: depth writes on, no
            // blending, no texture and no alpha test. In normal mode type 17 uses rows[16], with
            // texture and alpha test on.
            const auto &want = rows[drawn - 1];
            kq_drivergl_render3dstart();
            // Must stand between the start and the shader call: placed before the start, a state
            // set by the start could pass for the work of the shader call.
            poison();
            kq_drivergl_render3dshader(m, r.type);
            EXPECT_EQ(ptr_tdrivergl.currenttype, drawn) << r.type << " flags " << flags;
            EXPECT_EQ(depthwrites(), want.depth) << r.type << " flags " << flags;
            EXPECT_EQ(enabled(GL_BLEND), want.source != off) << r.type << " flags " << flags;
            // The factors are compared only when blending is on; otherwise the values of poison()
            // may still be there, and they have no effect.
            if (want.source != off) {
                EXPECT_EQ(integer(GL_BLEND_SRC), static_cast<GLint>(want.source)) << r.type;
                EXPECT_EQ(integer(GL_BLEND_DST), static_cast<GLint>(want.destination)) << r.type;
            }
            EXPECT_EQ(enabled(GL_TEXTURE_2D), want.texture) << r.type << " flags " << flags;
            EXPECT_EQ(enabled(GL_ALPHA_TEST), want.alphatest) << r.type << " flags " << flags;
            if (want.alphatest) {
                EXPECT_EQ(integer(GL_ALPHA_TEST_FUNC), GL_GEQUAL);
                GLfloat ref = 0.0f;
                gl.getfloatv(GL_ALPHA_TEST_REF, &ref);
                EXPECT_FLOAT_EQ(ref, 0.5f);
            }
            // The texture is bound only when the pipeline draws textures.
            EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D),
                      flags == 0 ? static_cast<GLint>(handleof(*m)->name) : 0) << r.type << " flags " << flags;
            // programs[0] draws without a texture and programs[1] with one, so the choice must
            // follow the drawn type: type 12 uses 1, but without textures its twin 2 uses 0.
            if (shaderpath()) {
                EXPECT_EQ(integer(GL_CURRENT_PROGRAM),
                          static_cast<GLint>(ptr_tdrivergl.programs[want.texture ? 1 : 0]))
                    << r.type << " flags " << flags;
            }
        }
        // The null type only records itself.
        kq_drivergl_render3dstart();
        poison();
        kq_drivergl_render3dshader(m, 0);
        // In wireframe type 0 is left unchecked. In the other two modes the values of poison()
        // must still be there, which shows that the call changed no state.
        if (flags != kq_eng3d_flagwireframe) {
            EXPECT_EQ(ptr_tdrivergl.currenttype, 0);
            EXPECT_FALSE(depthwrites());
            EXPECT_TRUE(enabled(GL_BLEND));
            EXPECT_TRUE(enabled(GL_ALPHA_TEST));
        }
        kq_drivergl_render3dstop();
        EXPECT_TRUE(depthwrites()) << "stop turns depth writes back on";
    }
    ptr_teng3dview.flags = base;
}

// Covers both places that can turn mipmaps off, the material's flag and the pipeline's, alone and
// together with the no-filtering flag. No filtering on a mipmapped material changes the
// magnification only; without mipmaps it changes both filters.
TEST_P(kq_drivergl3dwindow, binding_a_material_sets_its_filters)
{
    constexpr uint32_t nofilter = kq_material3d_flagnofiltering;
    constexpr uint32_t nomipmap = kq_material3d_flagnomipmap;
    struct {
        uint32_t material, pipeline;
        GLint min, mag;
    } const cases[] = {
        {0, 0, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
        {nofilter, 0, GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST},
        {nomipmap, 0, GL_LINEAR, GL_LINEAR},
        {nomipmap | nofilter, 0, GL_NEAREST, GL_NEAREST},
        {0, kq_eng3d_flagnomipmap, GL_LINEAR, GL_LINEAR},
        {nofilter, kq_eng3d_flagnomipmap, GL_NEAREST, GL_NEAREST},
    };
    const uint32_t base = ptr_teng3dview.flags;
    for (const auto &c : cases) {
        // A new array for each row, because the flags have to be in place before the upload. The
        // pipeline flags are set before the load for the same reason.
        std::vector<kq_tmaterial3d> &cells = array(1, 16, false, c.material);
        ptr_teng3dview.flags = base | c.pipeline;
        load(cells);
        const GLuint name = handleof(cells[0])->name;
        // Parameters that the upload does not set, so only the bind does.
        kq_drivergl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        // Set to the filter that is not expected, so a bind that forgets it fails. glTexParameteri
        // acts on the texture bound at that moment, so nothing may bind another one between the
        // load and these calls.
        kq_drivergl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, c.mag == GL_LINEAR ? GL_NEAREST : GL_LINEAR);
        kq_drivergl_render3dstart();
        kq_drivergl_render3dshader(&cells[0], 12);
        // Has to come before the texparameter() calls: they bind the texture themselves, and the
        // check would then pass whatever the shader call did.
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(name));
        EXPECT_EQ(texparameter(name, GL_TEXTURE_MIN_FILTER), c.min) << c.material << " " << c.pipeline;
        EXPECT_EQ(texparameter(name, GL_TEXTURE_MAG_FILTER), c.mag) << c.material << " " << c.pipeline;
        EXPECT_EQ(texparameter(name, GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(texparameter(name, GL_TEXTURE_WRAP_T), GL_REPEAT);
        kq_drivergl_render3dstop();
        kq_material3d_render3dunloadmaterial(1, cells.data());
        ptr_teng3dview.flags = base;
    }
}

// ---- upload ----

TEST_P(kq_drivergl3dwindow, the_upload_picks_the_format_from_alpha_compression_change_and_the_card)
{
    constexpr uint32_t dynamic = kq_material3d_flagdynamic;
    constexpr uint32_t nocompression = kq_material3d_flagnocompression;
    constexpr uint32_t s3tc = kq_drivergl_capdxt1 | kq_drivergl_capdxt5;
    struct {
        const char *what;
        bool alpha;
        uint32_t flags, cleared; // material flags, capability bits taken away
        int code;
        GLint internal;
        // Of each channel read back as bytes, by the precision of the
        // variant the cache keeps (7 comes from 565, 16 from 4444); -1: compressed.
        int tolerance;
    } const cases[] = {
        {"opaque, compressible, DXT1 cached", false, 0, 0, 2, kq_test_gldxt1, -1},
        {"the same, dynamic", false, dynamic, 0, 4, GL_RGB, 12},
        {"dynamic on a card without 565", false, dynamic, kq_drivergl_caprgb565, 7, GL_RGB, 12},
        {"S3TC refused", false, 0, s3tc, 4, GL_RGB, 12},
        {"alpha, compressible, DXT5 cached", true, 0, 0, 3, kq_test_gldxt5, -1},
        {"alpha, not compressible", true, nocompression, 0, 10, GL_RGBA, 34},
        {"alpha, 5551 only", true, 0, s3tc | kq_drivergl_caprgba4444, 13, GL_RGBA, 12},
        {"alpha, neither 4444 nor 5551", true, 0, s3tc | kq_drivergl_caprgba4444 | kq_drivergl_caprgba5551, 16,
         GL_RGBA, 34},
    };
    constexpr int side = 64;
    // The bits are cleared for the load only and put back before the first assertion, so a row
    // that fails does not leave a poorer card to the next.
    const uint32_t capabilities = ptr_tdrivergl.capabilities;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument writes a cache file, so that compressed variants are there to be
        // chosen; the flags and capabilities of the row then decide.
        std::vector<kq_tmaterial3d> &cells = array(1, side, c.alpha, c.flags, true);
        kq_tmaterial3d &m = cells[0];
        ptr_tdrivergl.capabilities = capabilities & ~c.cleared;
        load(cells);
        ptr_tdrivergl.capabilities = capabilities;
        ASSERT_NE(handleof(m), nullptr);
        // A copy is enough here, as nothing below reloads the material.
        const kq_tdriverglmaterialhandle h = *handleof(m);
        EXPECT_EQ(h.code, c.code);
        EXPECT_EQ(h.side, side);
        ASSERT_EQ(gl.istexture(h.name), GL_TRUE);
        EXPECT_EQ(levelparameter(h.name, 0, GL_TEXTURE_WIDTH), side);
        EXPECT_EQ(levelparameter(h.name, 0, GL_TEXTURE_INTERNAL_FORMAT), c.internal);
        EXPECT_EQ(levelparameter(h.name, 0, GL_TEXTURE_COMPRESSED), c.tolerance < 0 ? GL_TRUE : GL_FALSE);
        // A mip-mapped material's chain ends with 1 x 1; a dynamic one has level 0 only.
        EXPECT_EQ(levelparameter(h.name, 6, GL_TEXTURE_WIDTH), (c.flags & dynamic) != 0 ? 0 : 1);
        // The card holds the cache's picture of that code.
        const std::vector<uint8_t> want = cachedpicture(&m, c.code, side);
        // An empty picture would mean that the cache has nothing for this code, so the comparison
        // below would not test the upload.
        ASSERT_FALSE(want.empty());
        // The read format is matched to the layout of each code, so the card's bytes can be
        // compared one to one with the cache's. The default branch is code 4, read as 565.
        switch (c.code) {
        case 2:
        case 3:
            EXPECT_EQ(compressedimage(h.name), want);
            break;
        case 7:
            EXPECT_EQ(levelimage(h.name, side, GL_RGB, GL_UNSIGNED_BYTE, 3), want);
            break;
        case 10:
            EXPECT_EQ(levelimage(h.name, side, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2), want);
            break;
        case 13:
            EXPECT_EQ(levelimage(h.name, side, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2), want);
            break;
        case 16:
            EXPECT_EQ(levelimage(h.name, side, GL_RGBA, GL_UNSIGNED_BYTE, 4), want);
            break;
        default:
            EXPECT_EQ(levelimage(h.name, side, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2), want);
            break;
        }
        // The loss of a compressed image depends on its encoder, so for those rows the byte
        // comparison above has to do.
        if (c.tolerance < 0)
            continue;
        // And shows the material's colours, each channel in its place.
        const std::vector<uint8_t> rgba = rgbaimage(h.name, side);
        // Keeps the largest difference over the 64 x 64 texels and their four channels, so one
        // wrong texel is enough to fail.
        int worst = 0;
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                int a = 0, r = 0, g = 0, b = 0;
                kq_bitmap_getpixel(m.bitmap, x, y, &a, &r, &g, &b);
                const uint8_t *t = &rgba[(static_cast<size_t>(y) * side + x) * 4];
                // An opaque texture has no alpha of its own and OpenGL returns it as 255, whatever
                // the bitmap says.
                for (auto [got, expected] : {std::pair{t[0], r}, {t[1], g}, {t[2], b}, {t[3], c.alpha ? a : 255}})
                    worst = std::max(worst, std::abs(got - expected));
            }
        // A step of a 5-bit channel is about 255 / 31 = 8 and that of a 4-bit channel 255 / 15 =
        // 17. The tolerances of 12 and 34 therefore allow for rounding, while swapped channels
        // would differ by far more.
        EXPECT_LE(worst, c.tolerance);
    }
}

// Three bounds on the side in turn: the reduction option, the back end's own ceiling of 2048, and
// the limit reported by the card.
TEST_P(kq_drivergl3dwindow, the_upload_reduces_and_bounds_the_side)
{
    // Reduction 2 on 256: level 0 of 64 and the chain down to 1.
    reduction("2");
    // Taken before the load, since only the growth of the count is compared.
    const int memory = kq_driver_extgetint(kq_driverext_videomemory);
    std::vector<kq_tmaterial3d> &reduced = array(1, 256, false, 0);
    load(reduced);
    reduction("0");
    ASSERT_NE(handleof(reduced[0]), nullptr);
    const kq_tdriverglmaterialhandle h = *handleof(reduced[0]);
    EXPECT_EQ(h.code, 4);
    EXPECT_EQ(h.side, 64);
    // At 2 bytes a texel the levels add up to 8192 + 2048 + 512 + 128 + 32 + 8 + 2 = 10922 bytes.
    // At level 7, s has become 1 / 2 = 0 in integers, which is both the width expected and a term
    // of 0.
    int bytes = 0;
    // Level 7 has no texels: the chain ends with 1 x 1.
    for (int level = 0, s = 64; level <= 7; level++, s /= 2) {
        EXPECT_EQ(levelparameter(h.name, level, GL_TEXTURE_WIDTH), s) << level;
        EXPECT_EQ(levelparameter(h.name, level, GL_TEXTURE_HEIGHT), s) << level;
        bytes += s * s * 2;
    }
    // The driver's count must grow by the whole chain, not by level 0 alone.
    EXPECT_EQ(kq_driver_extgetint(kq_driverext_videomemory) - memory, bytes);
    kq_material3d_render3dunloadmaterial(1, reduced.data());

    // A cached side of 4096 on a card that allows 8192: 2048. The memory
    // table tells the side; the pixels are made from the small bitmap.
    wrapped.maxtexturesize = 8192;
    // No mipmaps, so level 1 must have no texels; that also keeps this large texture to one level.
    std::vector<kq_tmaterial3d> &large = array(1, 16, false, kq_material3d_flagnomipmap);
    // Turns the memory table on. The list is then built by hand with one entry, found by the
    // bitmap's name, so that a side of 4096 can be claimed without a picture of that size.
    kq_material3d_setcachedtexturememory(1);
    kq_ttexturecache *cache = kq_material3d_gettexturecache();
    cache->memorylist = kq_xarray_newarray(sizeof(kq_tcachedtexture));
    auto *e = static_cast<kq_tcachedtexture *>(kq_xarray_insertcellend(cache->memorylist));
    std::strcpy(e->name, kq_bitmap_getname(large[0].bitmap));
    e->alpha = 0;
    e->size = 4096;
    // Marks each quality as absent, so the entry gives the side and no stored pixels.
    for (int32_t &q : e->quality)
        q = kq_material3d_qualityabsent;
    load(large);
    ASSERT_NE(handleof(large[0]), nullptr);
    // The cached side is 4096 and the card is made to allow 8192, so neither explains 2048: it is
    // the back end's ceiling.
    EXPECT_EQ(handleof(large[0])->side, 2048);
    EXPECT_EQ(levelparameter(handleof(large[0])->name, 0, GL_TEXTURE_WIDTH), 2048);
    EXPECT_EQ(levelparameter(handleof(large[0])->name, 1, GL_TEXTURE_WIDTH), 0);
    kq_material3d_render3dunloadmaterial(1, large.data());
    // Goes back to no memory table before the next part, whose materials must not meet this entry.
    kq_material3d_setcachedtexturememory(0);

    // A card that allows no more than 1 x 1 gets nothing; the array is
    // still remembered.
    wrapped.maxtexturesize = 1;
    // Reset here because the uploads above were counted as well.
    wrapped.generated = 0;
    std::vector<kq_tmaterial3d> &none = array(2, 16, false, 0);
    load(none);
    EXPECT_EQ(wrapped.generated, 0);
    EXPECT_EQ(none[0].handle3d, nullptr);
    EXPECT_EQ(none[1].handle3d, nullptr);
    // The array is remembered by its address and count although both handles are null, so code
    // that walks the remembered set must expect null handles.
    EXPECT_EQ(ptr_tdriver.nbmaterial, 2);
    EXPECT_EQ(ptr_tdriver.materials, none.data());
}

// Each report notes how many materials had a texture by then, which shows both how often the
// reports come and that they come before the upload of the material they stand for.
TEST_P(kq_drivergl3dwindow, the_upload_reports_its_progress_by_tenths)
{
    kq_sys_setprogressbar(nullptr, 0, kq_testprogress_onupload);
    struct {
        int n;
        // With 100 materials a report comes at each tenth one, starting at 0 and with none after
        // the last. With 7, a tenth is less than one material, so each gets a report.
        std::vector<int> at; // textures made when each report came
    } const cases[] = {{1, {0}}, {100, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}}, {7, {0, 1, 2, 3, 4, 5, 6}}};
    for (const auto &c : cases) {
        std::vector<kq_tmaterial3d> &cells = array(c.n, 8, false, kq_material3d_flagnomipmap);
        // The callback has no argument for the array, so it finds it through this global, which
        // must be set before the load.
        kq_testprogress_cells = &cells;
        kq_testprogress_counts.clear();
        load(cells);
        EXPECT_EQ(kq_testprogress_counts, c.at) << c.n;
        // Unloaded at once, so that the next row starts without textures of this one.
        kq_material3d_render3dunloadmaterial(c.n, cells.data());
    }
    // Cleared so that the global does not outlive the array it points to.
    kq_testprogress_cells = nullptr;
}

// In both modes load and unload must pass the materials by: one holds a handle already and one has
// none, and neither may change. The remembered set must stay the same too.
TEST_P(kq_drivergl3dwindow, without_textures_or_in_wireframe_the_handles_stay_as_they_are)
{
    const uint32_t base = ptr_teng3dview.flags;
    for (uint32_t flags : {kq_eng3d_flagwireframe, kq_eng3d_flagnotexture}) {
        std::vector<kq_tmaterial3d> &cells = array(2, 16, false, kq_material3d_flagdynamic);
        // A handle on the stack, not one from the driver's tables, so a wrong free or overwrite
        // would show.
        kq_tdriverglmaterialhandle held = {4, 16, 0};
        kq_material3d_setcardhandle3d(&cells[0], &held);
        ptr_teng3dview.flags = base | flags;
        wrapped.generated = 0;
        const int remembered = ptr_tdriver.nbmaterial;
        load(cells);
        EXPECT_EQ(wrapped.generated, 0) << flags;
        EXPECT_EQ(cells[0].handle3d, &held) << flags;
        EXPECT_EQ(cells[1].handle3d, nullptr) << flags;
        EXPECT_EQ(ptr_tdriver.nbmaterial, remembered) << flags;
        // 0 tells the caller that there is nothing to refresh, even though this material is
        // dynamic and has a handle.
        EXPECT_EQ(kq_driver_render3dgettexturesize(&cells[0]), 0) << flags;
        kq_material3d_render3dunloadmaterial(2, cells.data());
        EXPECT_EQ(cells[0].handle3d, &held) << flags;
        ptr_teng3dview.flags = base;
        // held goes out of scope here, and TearDown unloads this array with both flags cleared, so
        // the pointer must be gone before that.
        cells[0].handle3d = nullptr;
    }
}

// ---- refresh ----

TEST_P(kq_drivergl3dwindow, a_refresh_converts_the_picture_into_level_0_by_code)
{
    constexpr int side = 32;
    // The picture is neither square nor of the texture's side, so the refresh has to scale it in
    // both directions, and a mix-up of width and height shows.
    constexpr int pw = 48, ph = 40;
    std::vector<uint16_t> pixels(pw * ph);
    // The products pass 16 bits and the cast keeps the low half, which gives neighbouring pixels
    // very different values; the second term shifts the pattern from row to row.
    for (int i = 0; i < pw * ph; i++)
        pixels[i] = static_cast<uint16_t>(i * 0x9E37u + (i / pw) * 0x1111u);
    std::vector<uint16_t> rgb(side * side), argb(side * side);
    // The 565 codes take the first zoom and the 4444 codes the second, as the channels must be
    // separated at different bit positions before they are blended.
    kq_dsp_bilinearzoom16(pixels.data(), pw, ph, rgb.data(), side, side);
    kq_dsp_bilinearzoom12(pixels.data(), pw, ph, argb.data(), side, side);
    // Counts nibbles from the low end: for 0xF842, n = 3 gives 15, n = 2 gives 8, n = 1 gives 4
    // and n = 0 gives 2.
    auto nibble = [](uint16_t t, int n) { return (t >> (4 * n)) & 15; }; // 3 a, 2 r, 1 g, 0 b
    struct {
        bool alpha, dynamic;
        uint32_t cleared;
        // Where the two differ, the handle's code is changed after the upload, so the refresh
        // takes another branch on a texture that was made for the first code.
        int loaded, forced; // the code the upload picks, the one the refresh sees
    } const cases[] = {
        {false, true, 0, 4, 4},
        {false, true, kq_drivergl_caprgb565, 7, 7},
        {false, true, 0, 4, 9},
        {true, true, 0, 10, 10},
        {true, true, 0, 10, 12},
        {true, true, kq_drivergl_caprgba4444 | kq_drivergl_caprgba5551, 16, 16},
        // Nothing goes up for 5551, nor for a material that does not change.
        {true, true, kq_drivergl_caprgba4444 | kq_drivergl_caprgba5551, 16, 13},
        {false, false, 0, 4, 4},
    };
    const uint32_t capabilities = ptr_tdrivergl.capabilities;
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.forced << (c.dynamic ? "" : ", not dynamic"));
        std::vector<kq_tmaterial3d> &cells =
            array(1, side, c.alpha, c.dynamic ? kq_material3d_flagdynamic : kq_material3d_flagnomipmap);
        ptr_tdrivergl.capabilities = capabilities & ~c.cleared;
        load(cells);
        ptr_tdrivergl.capabilities = capabilities;
        kq_tdriverglmaterialhandle *h = handleof(cells[0]);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(h->code, c.loaded);
        // Written into the driver's handle itself; the texture on the card keeps the format it was
        // loaded with.
        h->code = c.forced;
        EXPECT_EQ(kq_driver_render3dgettexturesize(&cells[0]), c.dynamic ? side : 0);
        const std::vector<uint8_t> before = rgbaimage(h->name, side);
        kq_driver_render3dupdatematerial(&cells[0], pixels.data(), pw, ph);
        // Codes and materials without a refresh must leave level 0 as it was, so the image is
        // compared with the one taken before the call.
        if (!c.dynamic || c.forced == 13) {
            EXPECT_EQ(rgbaimage(h->name, side), before);
            continue;
        }
        size_t wrong = 0;
        if (c.forced == 4 || c.forced == 9) {
            const std::vector<uint16_t> got = shortimage(h->name, side, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
            for (int i = 0; i < side * side; i++) {
                const uint16_t t = rgb[i];
                // Code 9 is code 4 with its two bytes swapped: 0xF81F is expected as 0x1FF8. The
                // cast is needed because t << 8 is computed as an int and would keep bits above
                // the 16th.
                wrong += got[i] != (c.forced == 4 ? t : static_cast<uint16_t>(t << 8 | t >> 8)) ? 1 : 0;
            }
        } else if (c.forced == 7) {
            const std::vector<uint8_t> got = levelimage(h->name, side, GL_RGB, GL_UNSIGNED_BYTE, 3);
            for (int i = 0; i < side * side; i++) {
                const uint16_t t = rgb[i];
                // The bits are shifted up and the low ones stay 0, so 0xFFFF gives 248, 252, 248
                // and not 255 three times.
                const int want[3] = {(t >> 11) << 3, ((t >> 5) & 63) << 2, (t & 31) << 3};
                for (int k = 0; k < 3; k++)
                    wrong += got[i * 3 + k] != want[k] ? 1 : 0;
            }
        } else if (c.forced == 10 || c.forced == 12) {
            // Read as red, green, blue, alpha nibbles from the top.
            const std::vector<uint16_t> got = shortimage(h->name, side, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
            for (int i = 0; i < side * side; i++) {
                const uint16_t t = argb[i];
                const int order[4] = {2, 1, 0, 3}; // 10: r g b a; 12: b a r g
                const int swapped[4] = {0, 3, 2, 1};
                const int *o = c.forced == 10 ? order : swapped;
                // For t = 0xF842, alpha 15, red 8, green 4 and blue 2, code 10 gives 0x842F. Code
                // 12 gives 0x2F84, the same two bytes swapped.
                const int want = nibble(t, o[0]) << 12 | nibble(t, o[1]) << 8 | nibble(t, o[2]) << 4 | nibble(t, o[3]);
                wrong += got[i] != want ? 1 : 0;
            }
        } else {
            const std::vector<uint8_t> got = rgbaimage(h->name, side);
            for (int i = 0; i < side * side; i++) {
                const uint16_t t = argb[i];
                // Each nibble is multiplied by 16, so the largest value is 240, for alpha as well.
                const int want[4] = {nibble(t, 2) * 16, nibble(t, 1) * 16, nibble(t, 0) * 16, nibble(t, 3) * 16};
                for (int k = 0; k < 4; k++)
                    wrong += got[i * 4 + k] != want[k] ? 1 : 0;
            }
        }
        // The differences are counted and checked once per row, so a wrong conversion gives one
        // failure instead of a thousand.
        EXPECT_EQ(wrong, 0u);
    }
}

// The 2D present binds textures of its own between two frames: a refresh
// of the material drawn last must still reach that material's texture.
TEST_P(kq_drivergl3dwindow, a_refresh_after_a_present_fills_the_materials_own_texture)
{
    constexpr int side = 32;
    std::vector<kq_tmaterial3d> &cells = array(1, side, false, kq_material3d_flagdynamic);
    load(cells);
    kq_tdriverglmaterialhandle *h = handleof(cells[0]);
    ASSERT_NE(h, nullptr);
    // Drawing with the material makes it the last one the 3D side has bound; the 2D flush below
    // then binds other textures.
    kq_driver_render3dstart();
    kq_driver_render3dshader(&cells[0], 12, 0);
    kq_driver_render3dstop();
    kq_drivergl_screenflush2d();
    // A single colour at the texture's own side, so scaling cannot alter it and the comparison can
    // be exact.
    std::vector<uint16_t> pixels(side * side, 0x07E0);
    kq_driver_render3dupdatematerial(&cells[0], pixels.data(), side, side);
    EXPECT_EQ(shortimage(h->name, side, GL_RGB, GL_UNSIGNED_SHORT_5_6_5), pixels);
    kq_driverhost_windowswap();
}

// Quadrants red, green (top), blue, white (bottom) presented, then copied
// into a dynamic material: the texture's first row is the top of the screen.
TEST_P(kq_drivergl3dwindow, the_screen_copy_keeps_the_top_row_first)
{
    // The buffer holds 565 pixels, with the top row of the screen first.
    uint16_t *frame = kq_screen_getbuffer();
    for (int y = 0; y < kq_test_height; y++)
        for (int x = 0; x < kq_test_width; x++)
            frame[y * kq_test_width + x] = y < kq_test_height / 2 ? (x < kq_test_width / 2 ? 0xF800 : 0x07E0)
                                                                   : (x < kq_test_width / 2 ? 0x001F : 0xFFFF);
    kq_drivergl_screenflush2d();
    constexpr int side = 32;
    std::vector<kq_tmaterial3d> &cells = array(1, side, false, kq_material3d_flagdynamic);
    load(cells);
    ASSERT_NE(handleof(cells[0]), nullptr);
    // The copy reads what the flush has just drawn, so it must run before the swap, after which
    // the content of the back buffer is no longer defined. OpenGL counts rows from the bottom,
    // hence the check that the top row comes first.
    kq_driver_render3dscreentomaterial(&cells[0]);
    const std::vector<uint8_t> got = levelimage(handleof(cells[0])->name, side, GL_RGB, GL_UNSIGNED_BYTE, 3);
    kq_driverhost_windowswap();
    struct {
        // Each probe is the middle of a quadrant of the 32 x 32 texture, 8 texels from the borders
        // at 16, where scaling could mix two colours.
        int x, y;
        uint8_t r, g, b;
    } const probes[] = {{8, 8, 255, 0, 0}, {24, 8, 0, 255, 0}, {8, 24, 0, 0, 255}, {24, 24, 255, 255, 255}};
    for (const auto &p : probes) {
        const uint8_t *t = &got[(static_cast<size_t>(p.y) * side + p.x) * 3];
        EXPECT_EQ(t[0], p.r) << p.x << "," << p.y;
        EXPECT_EQ(t[1], p.g) << p.x << "," << p.y;
        EXPECT_EQ(t[2], p.b) << p.x << "," << p.y;
    }
}

// ---- the remembered set ----

// A textured square in the middle of the window through the dispatch,
// read back before the swap.
kq_ttestframe drawframe(kq_tmaterial3d *material)
{
    // A dark blue background, unlike the square, so a pixel outside the square can be recognised.
    kq_eng3d_setbackgroundcolor(0, 0, 64);
    kq_driver_render3dstart();
    kq_driver_render3dclearscreen();
    kq_driver_render3dshader(material, 12, 0);
    kq_driver_render3dbegin(4);
    // The corners go round from the top left, with y growing downwards, and the texture
    // coordinates run from 0 to 256 along with them.
    kq_driver_render3dvertex(-100, -75, 100, 255, 255, 255, 255, 0, 0);
    kq_driver_render3dvertex(100, -75, 100, 255, 255, 255, 255, 256, 0);
    kq_driver_render3dvertex(100, 75, 100, 255, 255, 255, 255, 256, 256);
    kq_driver_render3dvertex(-100, 75, 100, 255, 255, 255, 255, 0, 256);
    kq_driver_render3dend();
    kq_driver_render3dstop();
    kq_ttestframe f = kq_testglwindow_read(kq_test_width, kq_test_height);
    kq_driverhost_windowswap();
    return f;
}

// Compares handles, pictures and a drawn frame from before the switch with those after going to
// full screen and back.
TEST_P(kq_drivergl3dwindow, a_full_screen_switch_uploads_the_remembered_set_again)
{
    std::vector<kq_tmaterial3d> &cells = array(2, 64, false, kq_material3d_flagnomipmap | kq_material3d_flagnofiltering);
    // Gives the set one static and one dynamic material, so that both kinds are uploaded again.
    cells[1].flags = kq_material3d_flagdynamic;
    load(cells);
    ASSERT_NE(handleof(cells[0]), nullptr);
    ASSERT_NE(handleof(cells[1]), nullptr);
    // Keeps the addresses of the handles and not their content: the addresses must survive the
    // switch, while the names in them may change.
    kq_tdriverglmaterialhandle *handles[2] = {handleof(cells[0]), handleof(cells[1])};
    std::vector<uint8_t> pictures[2];
    for (int i = 0; i < 2; i++)
        pictures[i] = rgbaimage(handles[i]->name, 64);
    const kq_ttestframe before = drawframe(&cells[0]);
    // The square shows the picture the right way up: its top left (dark
    // red, no green) at the top left, its bottom right (red, green) there.
    const uint16_t topleft = before.pixels[150 * kq_test_width + 200];
    // The indices are pixel 200, 150 near the top left corner and 440, 330 near the bottom right
    // one. A 565 red runs to 31 and a green to 63, so 16 and 32 divide dark from bright.
    const uint16_t bottomright = before.pixels[330 * kq_test_width + 440];
    EXPECT_LT(topleft >> 11, 16);
    EXPECT_LT((topleft >> 5) & 63, 32);
    EXPECT_GE(bottomright >> 11, 16);
    EXPECT_GE((bottomright >> 5) & 63, 32);
    // Pixel 10, 10 lies outside the square and must show the background as converted to 16 bits.
    EXPECT_EQ(before.pixels[10 * kq_test_width + 10], kq_bitmap_pixelconvert24to16(0, 0, 64));

    for (int on : {1, 0}) {
        SCOPED_TRACE(::testing::Message() << "full screen " << on);
        kq_driver_extsetint(kq_driverext_fullscreen, on);
        ASSERT_NE(ptr_tdriver.window, nullptr);
        EXPECT_EQ(ptr_tdriver.fullscreen, on);
        // The mode the program added is the mode again.
        EXPECT_EQ(kq_screen_getdriverid(), GetParam());
        EXPECT_EQ(kq_screen_getsizex(), kq_test_width);
        EXPECT_EQ(kq_screen_getsizey(), kq_test_height);
        EXPECT_TRUE(capture.messages.empty());
        EXPECT_EQ(ptr_tdriver.nbmaterial, 2);
        EXPECT_EQ(ptr_tdriver.materials, cells.data());
        for (int i = 0; i < 2; i++) {
            // The same handles, naming textures of the new context with the same pictures.
            EXPECT_EQ(handleof(cells[i]), handles[i]) << i;
            // The name is checked before it is read, since 0 would read from no texture of the
            // material.
            ASSERT_NE(handles[i]->name, 0u) << i;
            EXPECT_EQ(gl.istexture(handles[i]->name), GL_TRUE) << i;
            EXPECT_EQ(rgbaimage(handles[i]->name, 64), pictures[i]) << i;
        }
        EXPECT_EQ(kq_driver_render3dgettexturesize(&cells[1]), 64);
        // Programs belong to a context as textures do, so they have to be built again for the new
        // one.
        if (shaderpath()) {
            EXPECT_NE(ptr_tdrivergl.programs[0], 0u);
            EXPECT_NE(ptr_tdrivergl.programs[1], 0u);
        }
    }
    // The display server may take a few frames to give the window its size back.
    for (int i = 0; i < 20 && kq_driver_screengetsizex() != kq_test_width; i++) {
        kq_driver_screenflush2d();
        usleep(10000);
    }
    ASSERT_EQ(kq_driver_screengetsizex(), kq_test_width);
    ASSERT_EQ(kq_driver_screengetsizey(), kq_test_height);
    const kq_ttestframe after = drawframe(&cells[0]);
    // The whole frame must match pixel by pixel. Comparing inside EXPECT_TRUE keeps a failure from
    // printing its 307200 values.
    EXPECT_TRUE(after.pixels == before.pixels) << "the frame drawn after the switches";
}

// Two scenes' arrays in the card: after the switch each material's handle
// names a texture of the new context holding its own picture, never one
// of the other array's.
TEST_P(kq_drivergl3dwindow, a_full_screen_switch_keeps_every_loaded_array)
{
    // The arrays differ in count, side and alpha, so a picture that lands in the wrong array
    // cannot match.
    std::vector<kq_tmaterial3d> &first = array(2, 32, false, 0);
    std::vector<kq_tmaterial3d> &second = array(3, 16, true, 0);
    load(first);
    load(second);
    std::vector<std::pair<kq_tmaterial3d *, std::vector<uint8_t>>> pictures;
    for (auto *cells : {&first, &second})
        for (kq_tmaterial3d &m : *cells) {
            ASSERT_NE(handleof(m), nullptr);
            // Each picture is stored with the address of its material, so both arrays can be
            // checked in one loop after each switch.
            pictures.emplace_back(&m, rgbaimage(handleof(m)->name, handleof(m)->side));
        }
    for (int on : {1, 0}) {
        kq_driver_extsetint(kq_driverext_fullscreen, on);
        ASSERT_NE(ptr_tdriver.window, nullptr);
        // The remembered set is the array loaded last, yet the textures of both must come back;
        // restoring from that set alone would lose the first.
        EXPECT_EQ(ptr_tdriver.materials, second.data()) << on;
        EXPECT_EQ(ptr_tdriver.nbmaterial, 3) << on;
        std::vector<GLuint> names;
        for (auto &[m, picture] : pictures) {
            kq_tdriverglmaterialhandle *h = handleof(*m);
            ASSERT_NE(h, nullptr) << on;
            EXPECT_EQ(gl.istexture(h->name), GL_TRUE) << on;
            EXPECT_EQ(rgbaimage(h->name, h->side), picture) << on;
            // Each name is compared with those met before it, so two materials sharing a texture
            // are found. The list starts empty for each switch, since a new context may give out
            // the same names again.
            for (GLuint n : names)
                EXPECT_NE(n, h->name) << on;
            names.push_back(h->name);
        }
    }
}

// Loads a second array while the first stays, then unloads the second and releases the first.
// After each of the first two steps the first array's handles and pictures must be untouched.
TEST_P(kq_drivergl3dwindow, a_second_array_has_room_of_its_own)
{
    std::vector<kq_tmaterial3d> &first = array(2, 32, false, 0);
    std::vector<kq_tmaterial3d> &second = array(5, 64, true, 0);
    load(first);
    kq_tdriverglmaterialhandle kept[2];
    std::vector<uint8_t> pictures[2];
    for (int i = 0; i < 2; i++) {
        ASSERT_NE(handleof(first[i]), nullptr);
        // A copy of the content, because an upload that reused the first array's handle table
        // would overwrite the handle itself.
        kept[i] = *handleof(first[i]);
        pictures[i] = rgbaimage(kept[i].name, 32);
    }
    // The scene of the second array installed while the first stays.
    load(second);
    EXPECT_EQ(ptr_tdriver.nbmaterial, 5);
    EXPECT_EQ(ptr_tdriver.materials, second.data());
    for (int i = 0; i < 5; i++) {
        ASSERT_NE(handleof(second[i]), nullptr) << i;
        EXPECT_EQ(handleof(second[i])->side, 64) << i;
        EXPECT_EQ(gl.istexture(handleof(second[i])->name), GL_TRUE) << i;
    }
    // Run after the second upload and again after its unload, when the second array's handles are
    // null and are skipped. An assertion that fails here leaves the lambda only, and the case goes
    // on.
    auto firstlives = [&](const char *when) {
        for (int i = 0; i < 2; i++) {
            ASSERT_NE(handleof(first[i]), nullptr) << when;
            EXPECT_EQ(handleof(first[i])->name, kept[i].name) << when;
            EXPECT_EQ(handleof(first[i])->side, 32) << when;
            EXPECT_EQ(handleof(first[i])->code, kept[i].code) << when;
            EXPECT_EQ(gl.istexture(kept[i].name), GL_TRUE) << when;
            EXPECT_EQ(rgbaimage(kept[i].name, 32), pictures[i]) << when;
            for (kq_tmaterial3d &m : second) {
                if (handleof(m) != nullptr) {
                    EXPECT_NE(handleof(m)->name, kept[i].name) << when;
                }
            }
        }
    };
    firstlives("after the second upload");

    // Collected before the unload, which sets the handles to null and so would take the names
    // away.
    std::vector<GLuint> names;
    for (kq_tmaterial3d &m : second)
        names.push_back(handleof(m)->name);
    kq_material3d_render3dunloadmaterial(5, second.data());
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(second[i].handle3d, nullptr) << i;
        // glIsTexture answers false for a deleted name, so this shows that the textures left the
        // card and not just that the handles were cleared.
        EXPECT_EQ(gl.istexture(names[i]), GL_FALSE) << i;
    }
    // Unloading the remembered array empties the set; it does not fall back to the first array,
    // although that one is still loaded.
    EXPECT_EQ(ptr_tdriver.nbmaterial, 0);
    firstlives("after the second array's unload");

    // The first array is no longer the remembered one, and the release must still free its
    // textures and clear its handles.
    kq_material3d_render3dreleasematerial(2, first.data());
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(first[i].handle3d, nullptr) << i;
        EXPECT_EQ(gl.istexture(kept[i].name), GL_FALSE) << i;
    }
}

// Runs each case once per driver. The last argument supplies the suffix of the test name, where
// the framework accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(drivers, kq_drivergl3dwindow,
                         ::testing::Values(kq_screendriver_opengl1, kq_screendriver_opengl2),
                         [](const ::testing::TestParamInfo<int> &info) { return std::string(modename(info.param)); });

} // namespace
