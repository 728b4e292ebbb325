// The OpenGL back end's scene geometry against a recording stand-in for
// the entry tables: what the display lists and buffer objects receive,
// what the draws send, and the scene lists kept for a full-screen switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_drivergl.h"
#include "kq_driverhost.h"
#include "kq_geom.h"
#include "kq_lowmem.h"
#include "kq_obj3d.h"
#include "kq_profile.h"
#include "kq_scn3d.h"
#include "kq_scn3dcard.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_stream.h"
#include "kq_testglrecord.h"
#include "kq_testhooks.h"
#include "kq_testpresent.h"
#include "kq_xarray.h"

namespace {

// ---- the stand-in: display lists, buffers and the draws they make ----

// A vertex as OpenGL reads it.
struct glvertex {
    // The layout is 24 bytes: position in bytes 0 to 11, four colour bytes in 12 to 15, texture
    // coordinates in 16 to 23. The decoder, the draw recorder and the byte counts in the tests all
    // use this size, so a change here has to reach them too.
    float x, y, z;
    uint8_t red, green, blue, alpha;
    float u, v;
    // Floats are compared exactly, without a tolerance. The test values are therefore small
    // integers and eighths or quarters, which a float holds without rounding.
    bool operator==(const glvertex &) const = default;
};

// Reads one packed 24-byte vertex. The floats are copied with memcpy because p may point into a
// plain byte vector, where a cast to float pointer would break the aliasing rules.
glvertex decode(const uint8_t *p)
{
    glvertex v;
    std::memcpy(&v.x, p, 4);
    std::memcpy(&v.y, p + 4, 4);
    std::memcpy(&v.z, p + 8, 4);
    v.red = p[12];
    v.green = p[13];
    v.blue = p[14];
    v.alpha = p[15];
    std::memcpy(&v.u, p + 16, 4);
    std::memcpy(&v.v, p + 20, 4);
    return v;
}

// One glBegin and glEnd pair, or one glDrawArrays call. Both paths end up in this form, so a test
// can check display lists and arrays in the same way.
struct glprimitive {
    GLenum mode;
    std::vector<glvertex> vertices;
};

// The OpenGL state the recorder needs to turn calls back into vertices. Objects alive in OpenGL
// are exactly the keys of the two maps, which is how the tests notice a list or buffer that was
// not deleted.
struct fakegl {
    std::vector<std::string> calls;
    std::map<GLenum, bool> enabled;
    // Display lists: what each holds, and the one being compiled.
    GLuint nextlist = 1;
    // An entry appears with glNewList, not with glGenLists, and goes with glDeleteLists. A name
    // that was reserved but never compiled is thus absent, and calling or deleting it fails the
    // test.
    std::map<GLuint, std::vector<glprimitive>> lists;
    GLuint compiling = 0;
    bool inside = false; // between glBegin and glEnd
    glvertex current{};
    // Buffer objects: what glBufferData received.
    GLuint nextbuffer = 1;
    // An entry appears, empty, as soon as glGenBuffers hands out the name, so a buffer that never
    // received data still has to be deleted.
    std::map<GLuint, std::vector<uint8_t>> buffers;
    GLuint arraybuffer = 0;
    GLuint vertexbuffer = 0; // the buffer bound when the vertex array was pointed
    // Either a real address or a byte offset. The value of vertexbuffer decides: 0 means client
    // memory, anything else means an offset into that buffer.
    const uint8_t *vertexpointer = nullptr;
    // What the draws sent, and the model-view matrices loaded.
    std::vector<glprimitive> draws;
    GLenum matrixmode = 0;
    // Filled by glLoadMatrixf alone. A glLoadIdentity leaves only its text in calls, so one
    // transformed object gives exactly one entry here.
    std::vector<std::array<float, 16>> modelviews;

    // Counts the recorded calls of one function. The character after the name has to be the
    // opening bracket, or else a count of glEnd would also take in glEndList. That character is
    // read only when the whole name matched, so a shorter text is never read past its end.
    int count(const char *name) const
    {
        int n = 0;
        const size_t len = std::strlen(name);
        for (const std::string &c : calls)
            n += c.compare(0, len, name) == 0 && c[len] == '(' ? 1 : 0;
        return n;
    }
};
// The recorder lives at namespace scope because the table entries are plain function pointers: the
// lambdas assigned to them cannot capture anything.
fakegl gl;

void glpush(const std::string &call)
{
    gl.calls.push_back(call);
}

// Formats a call with the same helper the tests use for the text they expect, so a comparison
// never depends on how an argument is printed.
template <typename... A>
void glrecord(const char *name, A... a)
{
    glpush(kq_testgl_call(name, a...));
}

void install_fake_gl()
{
    // This comes before the assignments below, which replace single entries with versions that
    // also keep state. In the other order the fill would overwrite them. Entries without a lambda
    // of their own, such as glCullFace and glDepthMask, are only recorded.
    kq_testgl_fillall<glpush>();
    kq_drivergl.glEnable = [](GLenum what) {
        glrecord("glEnable", what);
        gl.enabled[what] = true;
    };
    kq_drivergl.glDisable = [](GLenum what) {
        glrecord("glDisable", what);
        gl.enabled[what] = false;
    };
    kq_drivergl.glGenLists = [](GLsizei n) -> GLuint {
        glrecord("glGenLists", n);
        // Names are handed out consecutively from 1 and not used again within a test. Zero stays
        // free, as in OpenGL, to mean no list.
        const GLuint first = gl.nextlist;
        gl.nextlist += static_cast<GLuint>(n);
        return first;
    };
    kq_drivergl.glNewList = [](GLuint name, GLenum mode) {
        glrecord("glNewList", name, mode);
        EXPECT_EQ(gl.compiling, 0u) << "a list inside a list";
        gl.compiling = name;
        // Compiling under an existing name replaces its contents, as OpenGL does, rather than
        // adding to them.
        gl.lists[name].clear();
    };
    kq_drivergl.glEndList = [] {
        glrecord("glEndList");
        EXPECT_FALSE(gl.inside);
        gl.compiling = 0;
    };
    kq_drivergl.glDeleteLists = [](GLuint name, GLsizei n) {
        glrecord("glDeleteLists", name, n);
        // The erase count is the check: it is 1 for a living list and 0 for one already gone. One
        // list goes per call, the one called name.
        EXPECT_EQ(gl.lists.erase(name), 1u) << "list " << name << " deleted twice or never made";
    };
    kq_drivergl.glCallList = [](GLuint name) {
        glrecord("glCallList", name);
        // A failed ASSERT returns from the lambda only, not from the test, and here it keeps the
        // lookup below from creating an empty list under an unknown name.
        ASSERT_EQ(gl.lists.count(name), 1u);
        for (const glprimitive &p : gl.lists[name])
            gl.draws.push_back(p);
    };
    kq_drivergl.glBegin = [](GLenum mode) {
        glrecord("glBegin", mode);
        ASSERT_NE(gl.compiling, 0u) << "immediate vertices outside a list";
        EXPECT_FALSE(gl.inside);
        gl.inside = true;
        // Opens an empty primitive in the list being compiled; the vertices up to glEnd are added
        // to it. Two fans sent as two glBegin pairs therefore stay two entries.
        gl.lists[gl.compiling].push_back({mode, {}});
    };
    kq_drivergl.glEnd = [] {
        glrecord("glEnd");
        EXPECT_TRUE(gl.inside);
        gl.inside = false;
    };
    // Colour and texture coordinates are latched but not written to calls. They matter only
    // through the vertex that picks them up.
    kq_drivergl.glColor4ub = [](GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
        gl.current.red = r;
        gl.current.green = g;
        gl.current.blue = b;
        gl.current.alpha = a;
    };
    kq_drivergl.glTexCoord2f = [](GLfloat u, GLfloat v) {
        gl.current.u = u;
        gl.current.v = v;
    };
    kq_drivergl.glVertex3f = [](GLfloat x, GLfloat y, GLfloat z) {
        ASSERT_TRUE(gl.inside);
        gl.current.x = x;
        gl.current.y = y;
        gl.current.z = z;
        // The vertex takes the colour and coordinates latched at this moment, so the back end has
        // to send both before the position. Sent after it, they would show up on the next vertex
        // and fail the full comparison.
        gl.lists[gl.compiling].back().vertices.push_back(gl.current);
    };
    kq_drivergl3.glGenBuffers = [](GLsizei n, GLuint *names) {
        glrecord("glGenBuffers", n);
        for (GLsizei i = 0; i < n; i++) {
            names[i] = gl.nextbuffer++;
            gl.buffers[names[i]];
        }
    };
    kq_drivergl3.glBindBuffer = [](GLenum target, GLuint name) {
        glrecord("glBindBuffer", target, name);
        EXPECT_EQ(target, static_cast<GLenum>(GL_ARRAY_BUFFER));
        gl.arraybuffer = name;
    };
    kq_drivergl3.glBufferData = [](GLenum target, ptrdiff_t size, const void *data, GLenum usage) {
        glrecord("glBufferData", target, size, usage);
        ASSERT_NE(gl.arraybuffer, 0u);
        const auto *p = static_cast<const uint8_t *>(data);
        // The bytes are copied, as OpenGL does, so what a test reads here does not depend on the
        // caller keeping its source array after the upload.
        gl.buffers[gl.arraybuffer].assign(p, p + size);
    };
    kq_drivergl3.glDeleteBuffers = [](GLsizei n, const GLuint *names) {
        glrecord("glDeleteBuffers", n, names[0]);
        for (GLsizei i = 0; i < n; i++)
            EXPECT_EQ(gl.buffers.erase(names[i]), 1u) << "buffer " << names[i] << " deleted twice or never made";
    };
    kq_drivergl.glVertexPointer = [](GLint size, GLenum type, GLsizei stride, const void *p) {
        glrecord("glVertexPointer", size, type, stride, p);
        gl.vertexpointer = static_cast<const uint8_t *>(p);
        // OpenGL ties the vertex array to the buffer bound when the pointer is set, not to the one
        // bound when drawing. Keeping it here shows whether the back end unbound its buffer before
        // pointing back at client memory.
        gl.vertexbuffer = gl.arraybuffer;
    };
    // Decodes the vertices a draw would read, from client memory or from a buffer, and keeps them
    // as one primitive. The step between vertices is fixed at 24 bytes.
    kq_drivergl.glDrawArrays = [](GLenum mode, GLint first, GLsizei count) {
        glrecord("glDrawArrays", mode, first, count);
        glprimitive p{mode, {}};
        const uint8_t *from = gl.vertexpointer;
        if (gl.vertexbuffer != 0) {
            // An offset into the bound buffer.
            const std::vector<uint8_t> &b = gl.buffers[gl.vertexbuffer];
            const size_t offset = reinterpret_cast<uintptr_t>(gl.vertexpointer);
            // The draw has to end inside the uploaded data. For example, 6 vertices from offset 0
            // need 144 bytes. The check comes before the decoding so that a wrong count fails the
            // test instead of reading past the vector.
            ASSERT_LE(offset + static_cast<size_t>(first + count) * 24, b.size());
            from = b.data() + offset;
        }
        ASSERT_NE(from, nullptr);
        for (GLsizei i = 0; i < count; i++)
            p.vertices.push_back(decode(from + static_cast<size_t>(first + i) * 24));
        gl.draws.push_back(p);
    };
    kq_drivergl.glMatrixMode = [](GLenum mode) {
        glrecord("glMatrixMode", mode);
        gl.matrixmode = mode;
    };
    kq_drivergl.glLoadMatrixf = [](const GLfloat *m) {
        // The text holds the matrix mode and not the sixteen numbers; those go to modelviews when
        // the mode is GL_MODELVIEW.
        glrecord("glLoadMatrixf", gl.matrixmode);
        std::array<float, 16> a;
        std::memcpy(a.data(), m, sizeof(float) * 16);
        if (gl.matrixmode == GL_MODELVIEW)
            gl.modelviews.push_back(a);
    };
    kq_drivergl.glLoadIdentity = [] { glrecord("glLoadIdentity", gl.matrixmode); };
}

// ---- scenes and hand-made render geometry ----

constexpr int nbcorner = 8; // letters P .. W, corners of one face of each object

// What the render vertex of a letter holds; its card form.
kq_tgeomvertex letter(int i, int flag, int channel = 0)
{
    // Values are distinct per letter and field, so a swapped field or a wrong index shows. The
    // flag is 0 on the vertex that begins a triangle, fan or strip and 1 on those that continue
    // it.
    kq_tgeomvertex v{};
    v.flag = flag;
    v.faceindex = 0;
    v.pointfaceindex = i;
    // Point and corner index are both the letter, so letter S refers to point 3 and corner 3 of
    // the object. The dynamic draws fetch their fresh values through these.
    v.pointindex = i;
    v.channel = channel;
    v.x = static_cast<float>(i);
    v.y = 10.0f * i;
    v.z = 100.0f + i;
    v.alpha = 200.0f + i;
    // The fraction is there to be dropped: 10.75 has to become the byte 10, not 11.
    v.red = 10.75f + i;
    v.green = 20.0f + i;
    v.blue = 30.0f + i;
    v.u = 32.0f * i;
    v.v = 64.0f * i;
    return v;
}

// The card form expected of letter(i). Colours are cut to bytes and coordinates divided by 256:
// for Q, red 11.75 gives 11, u of 32 gives 0.125 and v of 64 gives 0.25.
glvertex card(int i)
{
    return {static_cast<float>(i),
            10.0f * i,
            100.0f + i,
            static_cast<uint8_t>(10 + i),
            static_cast<uint8_t>(20 + i),
            static_cast<uint8_t>(30 + i),
            static_cast<uint8_t>(200 + i),
            i / 8.0f,
            i / 4.0f};
}

// The letters of vertices, read from x.
std::vector<int> letters(const std::vector<glvertex> &v)
{
    // Works only while x holds the letter's number. Tests that move the points first have to write
    // x back as the index if they want to read letters.
    std::vector<int> out;
    for (const glvertex &g : v)
        out.push_back(static_cast<int>(g.x));
    return out;
}

// The values 0 to 7 serve as point index, as corner index and as the x coordinate.
enum { P, Q, R, S, T, U, V, W };

struct listspec {
    int render = 7;
    std::vector<kq_tgeomvertex> triangle, fan, strip;
};

// The face and triangle counts are free numbers, not derived from the lists. The draws add them to
// the profile, so a test can choose values that cannot come from counting vertices.
struct meshspec {
    int object = 0;
    int nbface = 1, nbtriangle = 6;
    std::vector<listspec> lists;
};

kq_txarray *vertexlist(const std::vector<kq_tgeomvertex> &v)
{
    // An empty kind of primitive is stored as a null pointer, not as an array without cells.
    if (v.empty())
        return nullptr;
    kq_txarray *xa = kq_xarray_newarraydebug(sizeof(kq_tgeomvertex), "test", __LINE__);
    for (const kq_tgeomvertex &g : v)
        *static_cast<kq_tgeomvertex *>(kq_xarray_insertcellenddebug(xa, "test", __LINE__)) = g;
    return xa;
}

kq_tgeom *handgeom(const std::vector<meshspec> &meshes)
{
    kq_tgeom *g = kq_geom_create();
    g->mesh = kq_xarray_newarraydebug(sizeof(kq_tgeommesh), "test", __LINE__);
    for (const meshspec &m : meshes) {
        // This pointer leads into g->mesh and stays valid through the inner loop, because that
        // loop inserts into the mesh's own face list array and not into g->mesh.
        auto *mesh = static_cast<kq_tgeommesh *>(kq_xarray_insertcellenddebug(g->mesh, "test", __LINE__));
        mesh->numobj3d = m.object;
        mesh->nbface = m.nbface;
        mesh->nbtriangle = m.nbtriangle;
        mesh->facelist = kq_xarray_newarraydebug(sizeof(kq_tgeomfacelist), "test", __LINE__);
        for (const listspec &l : m.lists) {
            auto *f = static_cast<kq_tgeomfacelist *>(kq_xarray_insertcellenddebug(mesh->facelist, "test", __LINE__));
            f->render = l.render;
            f->triangle = vertexlist(l.triangle);
            f->fan = vertexlist(l.fan);
            f->strip = vertexlist(l.strip);
            f->owner = mesh->facelist;
        }
    }
    return g;
}

// Objects of one face of eight corners each (point i at (i, 10 i, 100 + i),
// corner colours 255), all of shader type 7 and the one material, with
// their runtime arrays; flags set on every object.
kq_tscn3d *makescene(int objects, uint32_t flags)
{
    kq_tscn3d *s = kq_scn3d_new();
    // The material goes in first because the faces below refer to it by index 0.
    kq_scn3d_insertmaterial3d(s, kq_bitmap_create("m", 8, 8, 16), 0);
    for (int o = 0; o < objects; o++) {
        kq_scn3d_insertobj3d(s, "o", 0, 0, 0);
        kq_tstream *stream = kq_scn3d_startinsertobj3dsimpleface(s, nbcorner);
        for (int i = 0; i < nbcorner; i++)
            kq_scn3d_insertobj3dsimplepoint(s, stream, static_cast<float>(i), 10.0f * i, 100.0f + i, 255, 255, 255, 255,
                                            32.0f * i, 64.0f * i);
        kq_scn3d_insertobj3dsimpleface(s, stream, o, 0, 0, 0, 255, 255, 255, 255, 7, 0);
    }
    // A second loop, because inserting an object can move the object array. The runtime arrays are
    // made only when all the objects have their final place.
    for (int o = 0; o < objects; o++) {
        kq_obj3d_makepointer(&s->obj3d[o], s);
        s->obj3d[o].flags |= flags;
    }
    return s;
}

// Object 0 static and object 1 dynamic, both drawn this frame, each one
// mesh of its own.
kq_tscn3d *mixedscene(const listspec &list)
{
    // Both objects start with the display flag alone and get the static or dynamic flag
    // afterwards. The two meshes share one geometry, so a static and a dynamic load of this scene
    // return the same handle, and each draw has to pick its mesh by the object's flags.
    kq_tscn3d *s = makescene(2, kq_obj3d_flagisdisplay);
    kq_scn3d_setgeom(s, handgeom({{0, 1, 1, {list}}, {1, 1, 1, {list}}}));
    s->obj3d[0].flags |= kq_obj3d_flagstaticgeom;
    s->obj3d[1].flags |= kq_obj3d_flagdynamicgeom;
    return s;
}

// A scene whose own geometry is the one given.
kq_tscn3d *ownscene(int objects, uint32_t flags, const std::vector<meshspec> &meshes)
{
    kq_tscn3d *s = makescene(objects, flags);
    kq_scn3d_setgeom(s, handgeom(meshes));
    return s;
}

// The first flag says which of the two loads and draws takes the object; the second is needed as
// well for a draw to show it in the current frame.
constexpr uint32_t drawnstatic = kq_obj3d_flagstaticgeom | kq_obj3d_flagisdisplay;
constexpr uint32_t drawndynamic = kq_obj3d_flagdynamicgeom | kq_obj3d_flagisdisplay;

int listed(void *list)
{
    return kq_xarray_getnbcell(static_cast<kq_txarray *>(list));
}

int profilecount(int id)
{
    // The accumulator keeps growing through a test, so callers read it before and after a draw and
    // compare the difference.
    return static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements, id, 0))->accumulator;
}

kq_tgeomfacelist *facelist(kq_tgeom *g, int mesh, int list)
{
    return kq_geom_meshgetindexedfacelist(kq_geom_getindexedmesh(g, mesh), list);
}

class kq_drivergl3dgeom : public ::testing::Test {
protected:
    // The services come up in dependency order: hooks and null present, the driver, then scratch
    // buffer, streams and profile. The recorder and the back end's record are reset last, so no
    // list, buffer or memory count carries over from another test.
    void SetUp() override
    {
        hooks = new kq_testhooks(capture);
        present = new kq_testpresent();
        kq_driver_setexternplugin(kq_driver_start(nullptr, 32 * 1024 * 1024, nullptr));
        kq_scratchbuffer_install();
        kq_stream_install();
        kq_profile_install();
        kq_profile_enable();
        gl = fakegl{};
        install_fake_gl();
        ptr_tdrivergl = kq_tdrivergl{};
    }
    void TearDown() override
    {
        // The back end goes first, while the function tables are still filled and the scenes still
        // exist, because its uninstall may need both. The scenes follow, and the tables are
        // cleared only after that.
        kq_drivergl_render3duninstall();
        for (kq_tscn3d *s : scenes)
            kq_scn3d_free(s);
        // The context pointer leads to a member of this fixture, so it is cleared before the
        // screen is freed and the fixture ends.
        ptr_tdriver.glcontext = nullptr;
        kq_profile_uninstall();
        ptr_tdrivergl = kq_tdrivergl{};
        kq_drivergl = kq_tdrivergltable{};
        kq_drivergl3 = kq_tdrivergl3table{};
        kq_screen_freemode();
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        // This is null after oncard(), which deletes the null present itself; deleting a null
        // pointer does nothing.
        delete present;
        delete hooks;
        // A record, an array or a list left behind shows in the leak report.
        EXPECT_TRUE(capture.console.empty()) << capture.console.front();
    }

    // A 640 x 480 mode of the driver drawing on the card (a context and no
    // null present), the back end installed, a frame started and the calls
    // so far forgotten.
    void oncard(int driverid)
    {
        // The mode is set under the null present: no window opens.
        if (present == nullptr)
            present = new kq_testpresent();
        // A test may call this several times, once per driver. The context of the previous round
        // is dropped and the null present brought back before the old mode is freed, so each round
        // begins as the first did.
        ptr_tdriver.glcontext = nullptr;
        kq_screen_freemode();
        kq_screen_insertmode(640, 480, 32, driverid, nullptr, nullptr, "opengl1");
        kq_screen_setmode(640, 480, 32, -1, "opengl1");
        ASSERT_EQ(kq_screen_getdriverid(), driverid);
        delete present;
        present = nullptr;
        // Mode first, context second, back end third: the install then finds both the driver
        // number and a context. The address of a plain int serves as the context.
        ptr_tdriver.glcontext = &context;
        kq_drivergl_render3dinstall();
        kq_drivergl_render3dstart();
        forget();
    }
    static void forget()
    {
        // Only the logs are emptied. Lists, buffers, enabled states and the vertex pointer stay,
        // because the objects still exist and the next draw refers to them.
        gl.calls.clear();
        gl.draws.clear();
        gl.modelviews.clear();
    }
    kq_tscn3d *keep(kq_tscn3d *s)
    {
        // The fixture owns the scene from here on and frees it in TearDown, so a test that stops
        // at a failed ASSERT does not leave it behind.
        scenes.push_back(s);
        return s;
    }

    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    kq_testpresent *present = nullptr;
    std::vector<kq_tscn3d *> scenes;
    int context = 0;
};

const char dynamicwarning[] = "kq_drivergl_render3ddrawdynamicgeom() warning: object changed, scene must be reinstalled.";
const char staticwarning[] = "kq_drivergl_render3ddrawstaticgeom() warning: object changed, scene must be reinstalled.";

} // namespace

// Fans become separate triangles and strips one strip, as the buffer
// receives them and as the draw sends them.
TEST_F(kq_drivergl3dgeom, fans_become_triangles_and_strips_join_into_one_strip)
{
    // A fan of n corners gives n - 2 triangles around its first corner: P Q R S becomes P Q R, P R
    // S. Strips are joined by repeating vertices, which makes triangles without area. A strip's
    // winding alternates, so each joined strip has to begin at an even index: in P Q R R S S S T U
    // the triangle S T U begins at index 6. With S only twice it would begin at 5 and face the
    // other way.
    struct {
        const char *name;
        listspec list;
        GLenum mode;
        std::vector<int> sent;
    } const cases[] = {
        {"a fan of four", {7, {}, {letter(P, 0), letter(Q, 1), letter(R, 1), letter(S, 1)}, {}}, GL_TRIANGLES,
         {P, Q, R, P, R, S}},
        {"two fans",
         {7, {}, {letter(P, 0), letter(Q, 1), letter(R, 1), letter(S, 0), letter(T, 1), letter(U, 1), letter(V, 1)}, {}},
         GL_TRIANGLES,
         {P, Q, R, S, T, U, S, U, V}},
        // k is 5 after the first S: S three times keeps S, T, U's winding.
        {"strips of three and three",
         {7, {}, {}, {letter(P, 0), letter(Q, 1), letter(R, 1), letter(S, 0), letter(T, 1), letter(U, 1)}},
         GL_TRIANGLE_STRIP,
         {P, Q, R, R, S, S, S, T, U}},
        // k is even after T: T twice.
        {"strips of four and three",
         {7, {}, {}, {letter(P, 0), letter(Q, 1), letter(R, 1), letter(S, 1), letter(T, 0), letter(U, 1), letter(V, 1)}},
         GL_TRIANGLE_STRIP,
         {P, Q, R, S, S, T, T, U, V}},
        {"separate triangles",
         {7, {letter(P, 0), letter(Q, 1), letter(R, 1), letter(S, 0), letter(T, 1), letter(U, 1)}, {}, {}},
         GL_TRIANGLES,
         {P, Q, R, S, T, U}},
    };
    oncard(kq_screendriver_opengl2);
    for (const auto &c : cases) {
        kq_tscn3d *s = keep(ownscene(1, drawnstatic, {{0, 1, 6, {c.list}}}));
        kq_tgeom *g = kq_drivergl_render3dloadstaticgeom(s);
        ASSERT_EQ(g, kq_scn3d_getgeom(s)) << c.name;
        // Exactly one buffer, which also relies on the previous case having deleted its own.
        ASSERT_EQ(gl.buffers.size(), 1u) << c.name;
        const std::vector<uint8_t> &bytes = gl.buffers.begin()->second;
        std::vector<glvertex> received;
        for (size_t at = 0; at + 24 <= bytes.size(); at += 24)
            received.push_back(decode(&bytes[at]));
        EXPECT_EQ(letters(received), c.sent) << c.name;
        // One vertex is compared in full to cover the colour and coordinate conversion; the
        // letters above cover the order. The second one is used because most fields of P are plain
        // offsets or zero.
        EXPECT_TRUE(received[1] == card(c.sent[1])) << c.name;
        EXPECT_EQ(gl.count("glBufferData"), 1) << c.name;
        // Searches for the call with its exact size. For the fan of four that is 6 vertices, so
        // 144 bytes.
        EXPECT_NE(std::find(gl.calls.begin(), gl.calls.end(),
                            kq_testgl_call("glBufferData", GL_ARRAY_BUFFER, static_cast<ptrdiff_t>(bytes.size()),
                                           GL_STATIC_DRAW)),
                  gl.calls.end())
            << c.name;
        forget();
        kq_drivergl_render3ddrawstaticgeom(g);
        ASSERT_EQ(gl.draws.size(), 1u) << c.name;
        EXPECT_EQ(gl.draws[0].mode, c.mode) << c.name;
        EXPECT_EQ(letters(gl.draws[0].vertices), c.sent) << c.name;
        kq_drivergl_render3dunloadstaticgeom(g);
        EXPECT_TRUE(gl.buffers.empty()) << c.name;
        EXPECT_EQ(kq_geom_facelistgetfanpointer(facelist(g, 0, 0)), nullptr) << c.name;
        EXPECT_EQ(kq_geom_facelistgetstrippointer(facelist(g, 0, 0)), nullptr) << c.name;
    }
}

TEST_F(kq_drivergl3dgeom, driver_2_compiles_one_display_list_a_face_list_and_calls_it)
{
    const listspec first = {7,
                            {letter(P, 0), letter(Q, 1), letter(R, 1)},
                            {letter(P, 0), letter(Q, 1), letter(R, 1), letter(S, 1)},
                            {letter(P, 0), letter(Q, 1), letter(R, 1), letter(S, 0), letter(T, 1), letter(U, 1)}};
    // The second list runs through the letters backwards and has another shader type, so mixing up
    // the two lists cannot pass unseen.
    const listspec second = {2, {}, {letter(W, 0), letter(V, 1), letter(U, 1), letter(T, 0), letter(S, 1), letter(R, 1)}, {}};
    oncard(kq_screendriver_opengl1);
    kq_tscn3d *s = keep(ownscene(1, drawnstatic, {{0, 1, 6, {first, second}}}));
    const int before = ptr_tdrivergl.videomemory;
    kq_tgeom *g = kq_drivergl_render3dloadstaticgeom(s);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(gl.count("glGenLists"), 2);
    EXPECT_EQ(gl.count("glBufferData"), 0);
    ASSERT_EQ(gl.lists.size(), 2u);
    // For this driver the triangle id of a face list holds the name of its display list, covering
    // its fans and strips as well.
    const GLuint a = static_cast<GLuint>(kq_geom_facelistgettriangleid(facelist(g, 0, 0)));
    const GLuint b = static_cast<GLuint>(kq_geom_facelistgettriangleid(facelist(g, 0, 1)));
    ASSERT_TRUE(gl.lists.count(a) == 1 && gl.lists.count(b) == 1 && a != b);
    struct prim {
        GLenum mode;
        std::vector<int> letters;
    };
    // Inside a display list nothing is joined or split: the triangles come first, then a primitive
    // for each fan and each strip.
    const std::vector<prim> wanta = {{GL_TRIANGLES, {P, Q, R}},
                                     {GL_TRIANGLE_FAN, {P, Q, R, S}},
                                     {GL_TRIANGLE_STRIP, {P, Q, R}},
                                     {GL_TRIANGLE_STRIP, {S, T, U}}};
    const std::vector<prim> wantb = {{GL_TRIANGLE_FAN, {W, V, U}}, {GL_TRIANGLE_FAN, {T, S, R}}};
    for (const auto &[name, want] : {std::pair{a, wanta}, std::pair{b, wantb}}) {
        const std::vector<glprimitive> &got = gl.lists[name];
        ASSERT_EQ(got.size(), want.size()) << name;
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_EQ(got[i].mode, want[i].mode) << name << " " << i;
            EXPECT_EQ(letters(got[i].vertices), want[i].letters) << name << " " << i;
            for (size_t k = 0; k < got[i].vertices.size(); k++)
                EXPECT_TRUE(got[i].vertices[k] == card(want[i].letters[k])) << name << " " << i << " " << k;
        }
    }
    // 13 and 6 vertices compiled.
    EXPECT_EQ(ptr_tdrivergl.videomemory, before + 19 * 24);
    forget();
    kq_drivergl_render3ddrawstaticgeom(g);
    EXPECT_EQ(gl.count("glCallList"), 2);
    // Four primitives from the first list and two from the second.
    EXPECT_EQ(gl.draws.size(), 6u);
    EXPECT_EQ(gl.count("glDrawArrays"), 0);
    kq_drivergl_render3dunloadstaticgeom(g);
    EXPECT_TRUE(gl.lists.empty());
    EXPECT_EQ(kq_geom_facelistgettriangleid(facelist(g, 0, 0)), 0);
    // The 456 bytes charged by the load are given back, leaving the amount the 640 x 480 mode
    // holds with no geometry loaded.
    EXPECT_EQ(ptr_tdrivergl.videomemory, 640 * 480 * 12);
}

// The object's matrix and position by rows, as OpenGL reads them by
// columns; culling only around the static draw; the arrays back on the
// batch afterwards.
TEST_F(kq_drivergl3dgeom, a_static_draw_culls_and_transforms_by_the_object_and_restores_the_frame)
{
    for (int driver : {kq_screendriver_opengl1, kq_screendriver_opengl2}) {
        oncard(driver);
        kq_tscn3d *s = keep(ownscene(1, drawnstatic, {{0, 1, 6, {{7, {letter(P, 0), letter(Q, 1), letter(R, 1)}, {}, {}}}}}));
        kq_tobj3d *o = &s->obj3d[0];
        // Nine different numbers, so that a transposed matrix cannot equal the right one. The
        // first row 1 2 3 has to land in elements 0, 4 and 8 of the loaded matrix, and the
        // position in 12 to 14.
        for (int i = 0; i < 9; i++)
            o->matrix.cell[i] = static_cast<float>(i + 1);
        o->posdstx = 10;
        o->posdsty = 20;
        o->posdstz = 30;
        kq_tgeom *g = kq_drivergl_render3dloadstaticgeom(s);
        forget();
        kq_drivergl_render3ddrawstaticgeom(g);
        ASSERT_EQ(gl.modelviews.size(), 1u) << driver;
        const std::array<float, 16> want = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 10, 20, 30, 1};
        EXPECT_EQ(gl.modelviews[0], want) << driver;
        // Gives the index of the first such call. A call that was never made gives the size of the
        // log, which is greater than the index of the draw and so fails the comparisons below.
        const auto at = [](const std::string &call) {
            return std::find(gl.calls.begin(), gl.calls.end(), call) - gl.calls.begin();
        };
        // Finds the first draw of either kind, since one driver calls a list and the other draws
        // from a buffer. Comparing the start of the text ignores the arguments.
        const auto draw = std::find_if(gl.calls.begin(), gl.calls.end(), [](const std::string &c) {
                              return c.rfind("glDrawArrays", 0) == 0 || c.rfind("glCallList", 0) == 0;
                          }) - gl.calls.begin();
        EXPECT_LT(at(kq_testgl_call("glEnable", GL_CULL_FACE)), draw) << driver;
        EXPECT_LT(at(kq_testgl_call("glCullFace", GL_BACK)), draw) << driver;
        EXPECT_LT(at(kq_testgl_call("glFrontFace", GL_CCW)), draw) << driver;
        EXPECT_FALSE(gl.enabled[GL_CULL_FACE]) << driver;
        EXPECT_EQ(gl.calls.back(), kq_testgl_call("glLoadIdentity", GL_MODELVIEW)) << driver;
        // The immediate faces after it land in the batch again.
        EXPECT_EQ(gl.vertexpointer, reinterpret_cast<const uint8_t *>(ptr_tdrivergl.batch)) << driver;
        EXPECT_EQ(gl.vertexbuffer, 0u) << driver;
        // The face list's shader state came first: type 7 writes depth.
        EXPECT_LT(at(kq_testgl_call("glDepthMask", GL_TRUE)), draw) << driver;
        kq_drivergl_render3dunloadstaticgeom(g);
        // Each round installs the back end anew through oncard(), so this one is taken down first.
        kq_drivergl_render3duninstall();
    }
}

TEST_F(kq_drivergl3dgeom, hidden_undrawn_and_dynamically_lit_objects_are_skipped)
{
    struct {
        const char *name;
        // Flag bits to take away and to add for the case. The loop undoes them afterwards by
        // swapping the two, which works because the cleared bits were set at the start and the
        // added ones were not.
        uint32_t clear, set;
        bool staticdrawn, dynamicdrawn;
    } const cases[] = {
        {"drawn", 0, 0, true, true},
        {"hidden", 0, kq_obj3d_flaghidden, false, false},
        {"not drawn this frame", kq_obj3d_flagisdisplay, 0, false, false},
        // The pipeline draws a lit static object face by face; a dynamic
        // one is relit here.
        {"dynamically lit", 0, kq_obj3d_flagdynamiclightset, false, true},
    };
    oncard(kq_screendriver_opengl2);
    // Five faces and seven triangles for a list that holds one triangle: the profile has to take
    // its numbers from the mesh and not from the vertices.
    const meshspec mesh = {0, 5, 7, {{7, {letter(P, 0), letter(Q, 1), letter(R, 1)}, {}, {}}}};
    kq_tscn3d *st = keep(ownscene(1, drawnstatic, {mesh}));
    kq_tscn3d *dy = keep(ownscene(1, drawndynamic, {mesh}));
    kq_tgeom *gs = kq_drivergl_render3dloadstaticgeom(st);
    kq_tgeom *gd = kq_drivergl_render3dloaddynamicgeom(dy);
    for (const auto &c : cases) {
        for (kq_tscn3d *s : {st, dy})
            s->obj3d[0].flags = (s->obj3d[0].flags & ~c.clear) | c.set;
        forget();
        const int faces = profilecount(kq_profile_elementnbfacefan);
        const int triangles = profilecount(kq_profile_elementnbtriangle);
        kq_drivergl_render3ddrawstaticgeom(gs);
        EXPECT_EQ(gl.draws.size(), c.staticdrawn ? 1u : 0u) << c.name;
        EXPECT_EQ(profilecount(kq_profile_elementnbfacefan), faces + (c.staticdrawn ? 5 : 0)) << c.name;
        EXPECT_EQ(profilecount(kq_profile_elementnbtriangle), triangles + (c.staticdrawn ? 7 : 0)) << c.name;
        forget();
        kq_drivergl_render3ddrawdynamicgeom(gd);
        EXPECT_EQ(gl.draws.size(), c.dynamicdrawn ? 1u : 0u) << c.name;
        // The static draw of the same case has already counted, so the dynamic one comes on top:
        // 10 more than at the start when both draw.
        EXPECT_EQ(profilecount(kq_profile_elementnbfacefan), faces + (c.staticdrawn ? 5 : 0) + (c.dynamicdrawn ? 5 : 0))
            << c.name;
        for (kq_tscn3d *s : {st, dy})
            s->obj3d[0].flags = (s->obj3d[0].flags & ~c.set) | c.clear;
    }
    kq_drivergl_render3dunloadstaticgeom(gs);
    kq_drivergl_render3dunloaddynamicgeom(gd);
}

// The dynamic draw refreshes positions always, colours of gouraud types
// for lit objects and coordinates for objects with moving ones; the rest
// stays as loaded.
TEST_F(kq_drivergl3dgeom, a_dynamic_draw_refreshes_what_the_object_flags_say)
{
    // The shader type decides whether light reaches the vertices: types 7 and 19 take new colours,
    // 2 and 12 keep the loaded ones even on a lit object. Coordinates depend on the object's flag
    // alone.
    struct {
        const char *name;
        int render;
        uint32_t flags;
        int channel;
        bool relit, newuv;
    } const cases[] = {
        {"gouraud, lit", 7, kq_obj3d_flagdynamiclightset, 0, true, false},
        {"gourmap, reset light", 19, kq_obj3d_flagresetdynamiclightset, 0, true, false},
        {"flat, lit", 2, kq_obj3d_flagdynamiclightset, 0, false, false},
        {"mapped, lit", 12, kq_obj3d_flagdynamiclightset, 0, false, false},
        {"moving coordinates", 12, kq_obj3d_flagdynamicuvset, 0, false, true},
        {"channel 1, lit and moving", 19, kq_obj3d_flagdynamiclightset | kq_obj3d_flagdynamicuvset, 1, true, true},
        {"still", 7, 0, 0, false, false},
    };
    oncard(kq_screendriver_opengl1);
    for (const auto &c : cases) {
        kq_tscn3d *s = keep(ownscene(
            1, drawndynamic | c.flags,
            {{0, 1, 2, {{c.render, {letter(P, 0, c.channel), letter(Q, 1, c.channel), letter(R, 1, c.channel)}, {}, {}}}}}));
        kq_tobj3d *o = &s->obj3d[0];
        kq_tgeom *g = kq_drivergl_render3dloaddynamicgeom(s);
        ASSERT_NE(g, nullptr) << c.name;
        // This frame's points, lights and coordinates.
        for (int i = 0; i < nbcorner; i++) {
            // Written after the load, so a value the draw does not refresh still shows the loaded
            // one, and a value it does refresh cannot be mistaken for it.
            o->pointdst3d[i] = {1000.0f + i, 2000.0f + i, 3000.0f + i};
            const uint8_t light[4] = {255, 255, 128, 0};
            std::memcpy(o->pointface[i].colordst, light, 4);
            // Only the channel named by the vertices is written. In the channel 1 case a draw that
            // read channel 0 would miss these values.
            o->pointface[i].u[c.channel] = 512.0f + i * 256.0f;
            o->pointface[i].v[c.channel] = 128.0f;
        }
        const uint8_t face[4] = {255, 128, 255, 255};
        std::memcpy(o->face[0].color[c.channel], face, 4);
        forget();
        kq_drivergl_render3ddrawdynamicgeom(g);
        ASSERT_EQ(gl.draws.size(), 1u) << c.name;
        ASSERT_EQ(gl.draws[0].vertices.size(), 3u) << c.name;
        EXPECT_EQ(gl.draws[0].mode, static_cast<GLenum>(GL_TRIANGLES)) << c.name;
        for (int i = 0; i < 3; i++) {
            const glvertex &v = gl.draws[0].vertices[i];
            // Starts from the loaded vertex and replaces only what this case refreshes, so a field
            // changed without need fails as well.
            glvertex want = card(i);
            want.x = 1000.0f + i;
            want.y = 2000.0f + i;
            want.z = 3000.0f + i;
            if (c.relit) {
                // Corner light times face colour, divided by 256 and cut: 255 * 128 gives 127, and
                // 255 * 255 gives 254 rather than 255. The first byte of the sources is alpha and
                // the last is blue, which is why blue is 0 here.
                want.red = 127;
                want.green = 127;
                want.blue = 0;
                want.alpha = 254;
            }
            if (c.newuv) {
                // The same division by 256 as at the load: u of 512 + 256 i gives 2 + i, and v of
                // 128 gives 0.5.
                want.u = 2.0f + i;
                want.v = 0.5f;
            }
            EXPECT_TRUE(v == want) << c.name << " vertex " << i << ": " << v.x << " " << int(v.red) << " "
                                   << int(v.green) << " " << int(v.blue) << " " << int(v.alpha) << " " << v.u << " "
                                   << v.v;
        }
        // The frame's arrays are the batch's again, model-view identity.
        EXPECT_EQ(gl.vertexpointer, reinterpret_cast<const uint8_t *>(ptr_tdrivergl.batch)) << c.name;
        EXPECT_FALSE(gl.enabled[GL_CULL_FACE]) << c.name;
        EXPECT_EQ(gl.calls.back(), kq_testgl_call("glLoadIdentity", GL_MODELVIEW)) << c.name;
        kq_drivergl_render3dunloaddynamicgeom(g);
    }
}

TEST_F(kq_drivergl3dgeom, dynamic_arrays_hold_the_joined_lists_purged_to_their_size)
{
    oncard(kq_screendriver_opengl2);
    const listspec list = {7,
                           {letter(P, 0), letter(Q, 1), letter(R, 1)},
                           {letter(P, 0), letter(Q, 1), letter(R, 1), letter(S, 1)},
                           {letter(P, 0), letter(Q, 1), letter(R, 1), letter(S, 0), letter(T, 1), letter(U, 1)}};
    kq_tscn3d *s = keep(ownscene(1, drawndynamic, {{0, 1, 6, {list}}}));
    const int before = ptr_tdrivergl.videomemory;
    kq_tgeom *g = kq_drivergl_render3dloaddynamicgeom(s);
    kq_tgeomfacelist *f = facelist(g, 0, 0);
    // Vertices after joining: 3 for the triangle, 6 for the fan of four and 9 for the two strips
    // of three with their three repeats.
    const int sizes[3] = {3, 6, 9};
    void *pointers[3] = {kq_geom_facelistgettrianglepointer(f), kq_geom_facelistgetfanpointer(f),
                         kq_geom_facelistgetstrippointer(f)};
    for (int k = 0; k < 3; k++) {
        auto *a = static_cast<kq_tscn3dcardarray *>(pointers[k]);
        ASSERT_NE(a, nullptr) << k;
        EXPECT_EQ(kq_xarray_getnbcell(a->vertices), sizes[k]) << k;
        EXPECT_EQ(kq_xarray_getnbcell(a->positions), sizes[k]) << k;
        // The light sources take two cells per vertex where the other arrays take one, so 18 for
        // the strip.
        EXPECT_EQ(kq_xarray_getnbcell(a->lights), 2 * sizes[k]) << k;
        EXPECT_EQ(kq_xarray_getnbcell(a->textures), sizes[k]) << k;
        for (kq_txarray *xa : {a->vertices, a->positions, a->lights, a->textures}) {
            EXPECT_EQ(kq_xarray_gettype(xa), static_cast<int>(kq_xarray_typefastarray)) << k;
            // No spare room may be left once the arrays are complete.
            EXPECT_EQ(xa->capacity, xa->nbcell) << k;
        }
    }
    EXPECT_EQ(ptr_tdrivergl.videomemory, before + 18 * 24);
    // A repeated strip vertex repeats its sources: S's point three times.
    auto *strip = static_cast<kq_tscn3dcardarray *>(pointers[2]);
    for (int i : {4, 5, 6})
        EXPECT_EQ(kq_xarray_getcellvoid(strip->positions, i, 0), &s->obj3d[0].pointdst3d[S]) << i;
    // The camera-space points the draw shows, by letter.
    for (int i = 0; i < nbcorner; i++)
        s->obj3d[0].pointdst3d[i] = {static_cast<float>(i), 0, 0};
    forget();
    kq_drivergl_render3ddrawdynamicgeom(g);
    ASSERT_EQ(gl.draws.size(), 3u);
    EXPECT_EQ(gl.draws[0].mode, static_cast<GLenum>(GL_TRIANGLES));
    EXPECT_EQ(letters(gl.draws[1].vertices), (std::vector<int>{P, Q, R, P, R, S}));
    EXPECT_EQ(gl.draws[2].mode, static_cast<GLenum>(GL_TRIANGLE_STRIP));
    EXPECT_EQ(letters(gl.draws[2].vertices), (std::vector<int>{P, Q, R, R, S, S, S, T, U}));
    kq_drivergl_render3dunloaddynamicgeom(g);
    EXPECT_EQ(kq_geom_facelistgetstrippointer(f), nullptr);
    EXPECT_EQ(ptr_tdrivergl.videomemory, 640 * 480 * 12);
}

TEST_F(kq_drivergl3dgeom, a_scene_is_listed_once_and_leaves_the_list_as_the_screen_says)
{
    oncard(kq_screendriver_opengl2);
    const meshspec mesh = {0, 1, 1, {{7, {letter(P, 0), letter(Q, 1), letter(R, 1)}, {}, {}}}};
    struct {
        const char *name;
        int active;
        int left; // scenes listed after the unload
    } const cases[] = {{"screen active", 1, 0}, {"screen inactive", 0, 1}};
    for (const auto &c : cases) {
        kq_tscn3d *st = keep(ownscene(1, drawnstatic, {mesh}));
        kq_tscn3d *dy = keep(ownscene(1, drawndynamic, {mesh}));
        kq_tgeom *gs = kq_drivergl_render3dloadstaticgeom(st);
        // A second load replaces the first's copies and lists nothing new.
        gs = kq_drivergl_render3dloadstaticgeom(st);
        kq_tgeom *gd = kq_drivergl_render3dloaddynamicgeom(dy);
        gd = kq_drivergl_render3dloaddynamicgeom(dy);
        EXPECT_EQ(listed(ptr_tscn3dcard.staticscenes), 1) << c.name;
        EXPECT_EQ(listed(ptr_tscn3dcard.dynamicscenes), 1) << c.name;
        // One buffer for two scenes loaded twice: the second static load deleted the buffer of the
        // first, and the dynamic scene uses none.
        EXPECT_EQ(gl.buffers.size(), 1u) << c.name;
        // With the screen inactive the unload frees the card's copies but keeps the scene listed,
        // so that it can be loaded again after the switch.
        ptr_tdriver.screenactive = c.active;
        kq_drivergl_render3dunloadstaticgeom(gs);
        kq_drivergl_render3dunloaddynamicgeom(gd);
        EXPECT_EQ(listed(ptr_tscn3dcard.staticscenes), c.left) << c.name;
        EXPECT_EQ(listed(ptr_tscn3dcard.dynamicscenes), c.left) << c.name;
        EXPECT_TRUE(gl.buffers.empty()) << c.name;
        // Set back before the second round of unloads, which would otherwise keep the scenes
        // listed once more.
        ptr_tdriver.screenactive = 1;
        if (c.left != 0) {
            // What the reopening does: the listed scenes load again.
            gs = kq_drivergl_render3dloadstaticgeom(st);
            gd = kq_drivergl_render3dloaddynamicgeom(dy);
            EXPECT_EQ(listed(ptr_tscn3dcard.staticscenes), 1) << c.name;
            kq_drivergl_render3dunloadstaticgeom(gs);
            kq_drivergl_render3dunloaddynamicgeom(gd);
        }
        // The last scene to leave takes the list with it: the pointer is null, not an empty array.
        EXPECT_EQ(ptr_tscn3dcard.staticscenes, nullptr) << c.name;
        EXPECT_EQ(ptr_tscn3dcard.dynamicscenes, nullptr) << c.name;
    }
}

// An unload with the screen active takes its own scene out of the list,
// not the other scenes: a later full-screen switch reloads those.
TEST_F(kq_drivergl3dgeom, one_scene_unloaded_leaves_the_others_listed)
{
    oncard(kq_screendriver_opengl2);
    const listspec list = {7, {letter(P, 0), letter(Q, 1), letter(R, 1)}, {}, {}};
    // Each scene has a static and a dynamic object, so it stands in both lists, and leaving one
    // list must not disturb the other.
    kq_tscn3d *a = keep(mixedscene(list));
    kq_tscn3d *b = keep(mixedscene(list));
    kq_tgeom *sa = kq_drivergl_render3dloadstaticgeom(a), *sb = kq_drivergl_render3dloadstaticgeom(b);
    kq_tgeom *da = kq_drivergl_render3dloaddynamicgeom(a), *db = kq_drivergl_render3dloaddynamicgeom(b);
    ASSERT_EQ(listed(ptr_tscn3dcard.staticscenes), 2);
    ASSERT_EQ(listed(ptr_tscn3dcard.dynamicscenes), 2);
    kq_drivergl_render3dunloadstaticgeom(sa);
    kq_drivergl_render3dunloaddynamicgeom(da);
    ASSERT_EQ(listed(ptr_tscn3dcard.staticscenes), 1);
    ASSERT_EQ(listed(ptr_tscn3dcard.dynamicscenes), 1);
    // The remaining scene has to sit at index 0, without a gap where the first one was.
    EXPECT_EQ(kq_xarray_getcellvoid(static_cast<kq_txarray *>(ptr_tscn3dcard.staticscenes), 0, 0), b);
    EXPECT_EQ(kq_xarray_getcellvoid(static_cast<kq_txarray *>(ptr_tscn3dcard.dynamicscenes), 0, 0), b);
    // The unloaded handle draws nothing; the other still draws.
    forget();
    // The handles still point to living memory, since they are the scene's own geometry. What
    // stops the draw is that nothing is loaded for them any more.
    kq_drivergl_render3ddrawstaticgeom(sa);
    kq_drivergl_render3ddrawdynamicgeom(da);
    EXPECT_TRUE(gl.draws.empty());
    kq_drivergl_render3ddrawstaticgeom(sb);
    // One draw and not two: the mesh of the dynamic object in the same geometry is left out.
    EXPECT_EQ(gl.draws.size(), 1u);
    kq_drivergl_render3dunloadstaticgeom(sb);
    kq_drivergl_render3dunloaddynamicgeom(db);
    EXPECT_EQ(ptr_tscn3dcard.staticscenes, nullptr);
    EXPECT_EQ(ptr_tscn3dcard.dynamicscenes, nullptr);
}

// A script that edits an installed scene moves its objects and their
// arrays: the draws then skip the mesh rather than read freed memory.
TEST_F(kq_drivergl3dgeom, an_object_changed_since_the_load_is_skipped_with_one_warning)
{
    oncard(kq_screendriver_opengl2);
    const meshspec mesh = {0, 1, 1, {{7, {letter(P, 0), letter(Q, 1), letter(R, 1)}, {}, {}}}};
    struct {
        const char *name;
        bool dynamic;
        bool points; // only the object's points change, not the object
        const char *warning;
    } const cases[] = {
        {"static, objects moved", false, false, staticwarning},
        {"dynamic, objects moved", true, false, dynamicwarning},
        {"dynamic, points moved", true, true, dynamicwarning},
    };
    for (const auto &c : cases) {
        kq_tscn3d *s = keep(ownscene(1, c.dynamic ? drawndynamic : drawnstatic, {mesh}));
        kq_tgeom *g = c.dynamic ? kq_drivergl_render3dloaddynamicgeom(s) : kq_drivergl_render3dloadstaticgeom(s);
        auto draw = [&] {
            if (c.dynamic)
                kq_drivergl_render3ddrawdynamicgeom(g);
            else
                kq_drivergl_render3ddrawstaticgeom(g);
        };
        // Draws once before the change, to show that the later silence comes from the change and
        // not from a scene that never drew.
        forget();
        draw();
        ASSERT_EQ(gl.draws.size(), 1u) << c.name;
        if (c.points) {
            // Adding a point and rebuilding the runtime arrays leaves the object at its address,
            // so comparing object addresses alone would not notice this case.
            kq_obj3d_insertpoint(&s->obj3d[0], 1, 2, 3);
            kq_obj3d_makepointer(&s->obj3d[0], s);
        } else {
            // Until the object array moves.
            kq_tobj3d *old = s->obj3d;
            for (int i = 0; i < 200 && s->obj3d == old; i++)
                kq_scn3d_insertobj3d(s, "more", 0, 0, 0);
            ASSERT_NE(s->obj3d, old) << c.name;
        }
        forget();
        draw();
        // The second draw shows that the warning is given once per load and not on each frame.
        draw();
        EXPECT_TRUE(gl.draws.empty()) << c.name;
        ASSERT_EQ(capture.console.size(), 1u) << c.name;
        EXPECT_EQ(capture.console[0], c.warning) << c.name;
        // The next case counts from an empty console, and TearDown fails on text left in it.
        capture.console.clear();
        // The unload has to free the card's copies even though the object they were made from has
        // moved.
        if (c.dynamic)
            kq_drivergl_render3dunloaddynamicgeom(g);
        else
            kq_drivergl_render3dunloadstaticgeom(g);
        EXPECT_TRUE(gl.buffers.empty()) << c.name;
    }
}

// Without a geometry of its own the scene gets one built for the card,
// whose render vertices go once uploaded and which goes with the unload.
TEST_F(kq_drivergl3dgeom, a_built_geometry_is_freed_by_the_unload)
{
    for (int driver : {kq_screendriver_opengl1, kq_screendriver_opengl2})
        for (bool dynamic : {false, true}) {
            oncard(driver);
            kq_tscn3d *s = keep(makescene(2, dynamic ? drawndynamic : drawnstatic));
            ASSERT_EQ(kq_scn3d_getgeom(s), nullptr);
            // Once first, so that the allocator's pools have grown.
            kq_tgeom *first = dynamic ? kq_drivergl_render3dloaddynamicgeom(s) : kq_drivergl_render3dloadstaticgeom(s);
            if (dynamic)
                kq_drivergl_render3dunloaddynamicgeom(first);
            else
                kq_drivergl_render3dunloadstaticgeom(first);
            const int blocks = kq_lowmem_getnbusedblock();
            kq_tgeom *g = dynamic ? kq_drivergl_render3dloaddynamicgeom(s) : kq_drivergl_render3dloadstaticgeom(s);
            ASSERT_NE(g, nullptr);
            // The built geometry stays the back end's own and is not attached to the scene, which
            // is why the unload has to free it.
            EXPECT_EQ(kq_scn3d_getgeom(s), nullptr);
            ASSERT_EQ(kq_geom_getnbmesh(g), 2);
            // An eight-corner face is a fan of eight.
            EXPECT_EQ(kq_geom_facelistgetnbfan(facelist(g, 0, 0)), 0) << "render vertices kept";
            forget();
            if (dynamic)
                kq_drivergl_render3ddrawdynamicgeom(g);
            else
                kq_drivergl_render3ddrawstaticgeom(g);
            int drawn = 0;
            for (const glprimitive &p : gl.draws)
                drawn += static_cast<int>(p.vertices.size());
            // Two faces of eight corners. A display list keeps each as a fan of 8, so 16 vertices;
            // elsewhere each becomes 6 triangles of 3, so 36.
            EXPECT_EQ(drawn, driver == kq_screendriver_opengl1 && !dynamic ? 16 : 2 * 18) << driver << dynamic;
            if (dynamic)
                kq_drivergl_render3dunloaddynamicgeom(g);
            else
                kq_drivergl_render3dunloadstaticgeom(g);
            // Equal to the count taken before the load, so the geometry, its meshes and its arrays
            // are all gone again.
            EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks) << driver << dynamic;
            EXPECT_TRUE(gl.lists.empty() && gl.buffers.empty());
            kq_drivergl_render3duninstall();
        }
}

TEST_F(kq_drivergl3dgeom, no_scene_gives_no_handle_and_null_handles_do_nothing)
{
    oncard(kq_screendriver_opengl2);
    EXPECT_EQ(kq_drivergl_render3dloadstaticgeom(nullptr), nullptr);
    EXPECT_EQ(kq_drivergl_render3dloaddynamicgeom(nullptr), nullptr);
    EXPECT_EQ(kq_driver_render3dloadstaticgeom(nullptr), nullptr);
    EXPECT_EQ(ptr_tscn3dcard.staticscenes, nullptr);
    EXPECT_EQ(ptr_tscn3dcard.dynamicscenes, nullptr);
    // A handle the back end never gave: a geometry of its own.
    kq_tgeom *stranger = kq_geom_create();
    for (kq_tgeom *h : {static_cast<kq_tgeom *>(nullptr), stranger}) {
        kq_drivergl_render3ddrawstaticgeom(h);
        kq_drivergl_render3ddrawdynamicgeom(h);
        kq_drivergl_render3dunloadstaticgeom(h);
        kq_drivergl_render3dunloaddynamicgeom(h);
        kq_driver_render3ddrawstaticgeom(h);
        kq_driver_render3dunloaddynamicgeom(h);
    }
    // Not even a state change may reach OpenGL for a handle that has nothing loaded.
    EXPECT_TRUE(gl.calls.empty()) << gl.calls.front();
    // The test still owns this geometry. An unload that had freed an unknown handle would make
    // this a second free.
    kq_geom_free(stranger);
}

// The dispatch hands the geometry to the card only there: a console mode
// or the null present loads nothing.
TEST_F(kq_drivergl3dgeom, only_a_card_takes_the_geometry_through_the_dispatch)
{
    kq_tscn3d *s = keep(mixedscene({7, {letter(P, 0), letter(Q, 1), letter(R, 1)}, {}, {}}));
    // The mode is set by hand instead of through oncard(), because that would remove the null
    // present this half of the test needs.
    kq_screen_freemode();
    kq_screen_insertmode(640, 480, 32, kq_screendriver_opengl1, nullptr, nullptr, "opengl1");
    kq_screen_setmode(640, 480, 32, -1, "opengl1");
    EXPECT_EQ(kq_driver_render3dloadstaticgeom(s), nullptr) << "null present";
    EXPECT_EQ(kq_driver_render3dloaddynamicgeom(s), nullptr) << "null present";
    EXPECT_TRUE(gl.calls.empty());
    oncard(kq_screendriver_opengl1);
    kq_tgeom *gs = kq_driver_render3dloadstaticgeom(s);
    kq_tgeom *gd = kq_driver_render3dloaddynamicgeom(s);
    EXPECT_EQ(gs, kq_scn3d_getgeom(s));
    // Both loads return the scene's own geometry, so the same handle is in use for static and
    // dynamic drawing at once.
    EXPECT_EQ(gd, gs);
    forget();
    kq_driver_render3ddrawstaticgeom(gs);
    kq_driver_render3ddrawdynamicgeom(gd);
    // One draw for the static object and one for the dynamic one; a draw that ignored the flags
    // would give more.
    EXPECT_EQ(gl.draws.size(), 2u);
    kq_driver_render3dunloadstaticgeom(gs);
    // The static unload just before leaves the shared geometry alive, since it belongs to the
    // scene, so this handle is still valid.
    kq_driver_render3dunloaddynamicgeom(gd);
    EXPECT_TRUE(gl.lists.empty());
    EXPECT_EQ(ptr_tscn3dcard.staticscenes, nullptr);
    EXPECT_EQ(ptr_tscn3dcard.dynamicscenes, nullptr);
}
