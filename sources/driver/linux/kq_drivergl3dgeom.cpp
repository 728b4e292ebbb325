// The card's copies of scene geometry on plain vertex arrays: display
// lists on the fixed path, buffer objects on the shader path, and the draw
// state around them. The scene module walks the render geometry and makes
// these calls through the geometry lend; the entry points here reach it.
#include "kq_drivergl.h"

#include "kq_driverhost.h"
#include "kq_mem.h"

namespace {

// Codes other than the triangle and fan ones fall through to a strip, so an unexpected mode still
// draws as a strip.
GLenum kq_drivergl_cardmode(int mode)
{
    return mode == kq_driver_cardtriangles ? GL_TRIANGLES : mode == kq_driver_cardfan ? GL_TRIANGLE_FAN : GL_TRIANGLE_STRIP;
}

// Unset, no scene has card geometry.
constexpr kq_tdrivergeometrylend kq_drivergl_nogeometry = {
    [](kq_tscn3d *) -> kq_tgeom * { return nullptr; },
    [](kq_tgeom *) {},
    [](kq_tgeom *) {},
    [](kq_tscn3d *) -> kq_tgeom * { return nullptr; },
    [](kq_tgeom *) {},
    [](kq_tgeom *) {},
    [] {},
    [] {},
};

// Never null: it starts on the table of empty calls and the setter puts that table back for null,
// so the entry points below call through it without a test.
const kq_tdrivergeometrylend *kq_drivergl_geometry = &kq_drivergl_nogeometry;

} // namespace

// Keeps the address and not a copy, so the table passed in must stay alive and in place until
// another one, or null, is set.
void kq_driver_setgeometrylend(const kq_tdrivergeometrylend *lend)
{
    kq_drivergl_geometry = lend != nullptr ? lend : &kq_drivergl_nogeometry;
}

const kq_tdrivergeometrylend *kq_driver_getgeometrylend()
{
    return kq_drivergl_geometry;
}

// ---- the card calls ----

int kq_driver_cardisshaderpath()
{
    return kq_drivergl_isshaderpath() ? 1 : 0;
}

int kq_driver_cardisscreenactive()
{
    return ptr_tdriver.screenactive != 0 ? 1 : 0;
}

// ---- driver 2: display lists ----

uint32_t kq_driver_cardcompilelist(const kq_tdriverglvertex *vertices, const kq_tdrivercardprimitive *primitives,
                                   int nbprimitive)
{
    // glGenLists gives 0 when no list can be made. That 0 goes back to the caller as the name, and
    // the free and draw calls below ignore it.
    const GLuint name = kq_drivergl.glGenLists(1);
    if (name == 0)
        return 0;
    kq_drivergl.glNewList(name, GL_COMPILE);
    // One cursor runs on through all the primitives, so their vertices must lie back to back in
    // drawing order. With counts 3 and 4 the first takes vertices 0 to 2 and the second 3 to 6;
    // the counts together must not exceed the array.
    const kq_tdriverglvertex *v = vertices;
    for (int p = 0; p < nbprimitive; p++) {
        kq_drivergl.glBegin(kq_drivergl_cardmode(primitives[p].mode));
        for (int i = 0; i < primitives[p].count; i++, v++) {
            // Colour and texture coordinate come before the position, because glVertex3f completes
            // the vertex with whatever values are current then.
            kq_drivergl.glColor4ub(v->red, v->green, v->blue, v->alpha);
            kq_drivergl.glTexCoord2f(v->u, v->v);
            kq_drivergl.glVertex3f(v->x, v->y, v->z);
        }
        kq_drivergl.glEnd();
    }
    kq_drivergl.glEndList();
    return name;
}

void kq_driver_cardfreelist(uint32_t name)
{
    if (name != 0)
        kq_drivergl.glDeleteLists(name, 1);
}

// No mode is passed, unlike for a buffer: each primitive's mode was recorded when the list was
// compiled.
void kq_driver_carddrawlist(uint32_t name)
{
    if (name != 0)
        kq_drivergl.glCallList(name);
}

// ---- driver 3: buffer objects ----

kq_tdriverglbuffer *kq_driver_cardnewbuffer(const kq_tdriverglvertex *vertices, int n)
{
    // Stays null for an empty array. The free and draw calls accept null, so an empty list needs
    // no special case at the caller.
    kq_tdriverglbuffer *buffer = nullptr;
    if (n > 0) {
        buffer = static_cast<kq_tdriverglbuffer *>(
            kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tdriverglbuffer)), __FILE__, __LINE__));
        GLuint name = 0;
        kq_drivergl3.glGenBuffers(1, &name);
        kq_drivergl3.glBindBuffer(GL_ARRAY_BUFFER, name);
        // The count is widened before the multiplication, which keeps the byte size out of 32-bit
        // arithmetic. OpenGL copies the vertices here, so the caller may free its array
        // afterwards.
        kq_drivergl3.glBufferData(GL_ARRAY_BUFFER, static_cast<ptrdiff_t>(n) * sizeof(kq_tdriverglvertex), vertices,
                                  GL_STATIC_DRAW);
        buffer->name = name;
        buffer->count = n;
    }
    // A buffer left bound would turn later client array addresses into offsets within it.
    kq_drivergl3.glBindBuffer(GL_ARRAY_BUFFER, 0);
    return buffer;
}

void kq_driver_cardfreebuffer(kq_tdriverglbuffer *buffer)
{
    if (buffer == nullptr)
        return;
    // The name is read out of the record, so the card's buffer goes before the record is freed.
    kq_drivergl3.glDeleteBuffers(1, &buffer->name);
    kq_mem_deallocdebug(buffer, __FILE__, __LINE__);
}

void kq_driver_carddrawbuffer(const kq_tdriverglbuffer *buffer, int mode)
{
    if (buffer == nullptr)
        return;
    constexpr GLsizei stride = sizeof(kq_tdriverglvertex);
    // With a buffer bound the pointers are offsets into it.
    auto at = [](size_t offset) { return reinterpret_cast<const void *>(offset); };
    // Bound before the pointers are set, because each pointer call takes the buffer bound at that
    // moment. The buffer stays bound afterwards; kq_driver_cardendstatic unbinds it once the draws
    // are done.
    kq_drivergl3.glBindBuffer(GL_ARRAY_BUFFER, buffer->name);
    kq_drivergl.glVertexPointer(3, GL_FLOAT, stride, at(offsetof(kq_tdriverglvertex, x)));
    kq_drivergl.glColorPointer(4, GL_UNSIGNED_BYTE, stride, at(offsetof(kq_tdriverglvertex, red)));
    kq_drivergl.glTexCoordPointer(2, GL_FLOAT, stride, at(offsetof(kq_tdriverglvertex, u)));
    kq_drivergl.glDrawArrays(kq_drivergl_cardmode(mode), 0, buffer->count);
}

// ---- the draw state ----

namespace {

// The vertex, colour and texture-coordinate arrays back on the batch.
void kq_drivergl_batcharrays()
{
    // These are real memory addresses, so no array buffer may be bound when this runs.
    const auto *base = reinterpret_cast<const uint8_t *>(ptr_tdrivergl.batch);
    constexpr GLsizei stride = sizeof(kq_tdriverglvertex);
    kq_drivergl.glVertexPointer(3, GL_FLOAT, stride, base + offsetof(kq_tdriverglvertex, x));
    kq_drivergl.glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(kq_tdriverglvertex, red));
    kq_drivergl.glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(kq_tdriverglvertex, u));
}

// The waiting faces drawn; back faces culled, counter-clockwise the front.
bool kq_drivergl_cardbegin()
{
    // Nothing has been changed at this point. The begin calls pass the failure on as 0.
    if (ptr_tdrivergl.batch == nullptr)
        return false;
    // The batch is drawn before culling is turned on, or its waiting faces would be culled by the
    // rules meant for the card geometry.
    kq_drivergl_render3dflushbatch();
    kq_drivergl.glEnable(GL_CULL_FACE);
    kq_drivergl.glCullFace(GL_BACK);
    kq_drivergl.glFrontFace(GL_CCW);
    return true;
}

} // namespace

int kq_driver_cardbeginstatic()
{
    if (!kq_drivergl_cardbegin())
        return 0;
    // Makes kq_driver_cardsetmatrix load the model-view matrix, and the end call clear that same
    // one.
    kq_drivergl.glMatrixMode(GL_MODELVIEW);
    return 1;
}

void kq_driver_cardendstatic()
{
    // Only the buffer draws move the array pointers; a display list leaves them alone. The
    // unbinding comes first, since the batch addresses would otherwise be read as buffer offsets.
    if (kq_drivergl_isshaderpath()) {
        kq_drivergl3.glBindBuffer(GL_ARRAY_BUFFER, 0);
        kq_drivergl_batcharrays();
    }
    kq_drivergl.glDisable(GL_CULL_FACE);
    kq_drivergl.glLoadIdentity();
}

int kq_driver_cardbegindynamic()
{
    if (!kq_drivergl_cardbegin())
        return 0;
    kq_drivergl.glEnableClientState(GL_VERTEX_ARRAY);
    kq_drivergl.glEnableClientState(GL_COLOR_ARRAY);
    kq_drivergl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    return 1;
}

void kq_driver_cardenddynamic()
{
    // The dynamic draws left the pointers on the scene's own arrays, which the next batch must not
    // read. The client states enabled at the start stay on.
    kq_drivergl_batcharrays();
    kq_drivergl.glDisable(GL_CULL_FACE);
    kq_drivergl.glMatrixMode(GL_MODELVIEW);
    kq_drivergl.glLoadIdentity();
}

// Replaces the current matrix instead of multiplying into it, so each call must bring the full
// transform: sixteen floats, column by column.
void kq_driver_cardsetmatrix(const float *matrix)
{
    kq_drivergl.glLoadMatrixf(matrix);
}

void kq_driver_cardaddmemory(int64_t vertices)
{
    // The product is taken in 64 bits and then narrowed to the 32-bit counter. A negative count
    // takes memory off again.
    ptr_tdrivergl.videomemory += static_cast<int32_t>(vertices * static_cast<int64_t>(sizeof(kq_tdriverglvertex)));
}

void kq_driver_cardresetmemory()
{
    // Sets the figure outright at 12 bytes a pixel, dropping whatever was added before, textures
    // included. A 640 by 480 window gives 3,686,400.
    ptr_tdrivergl.videomemory = kq_driver_screengetsizex() * kq_driver_screengetsizey() * 12;
}

// ---- static geometry and the full-screen switch, through the lend ----

kq_tgeom *kq_drivergl_render3dloadstaticgeom(kq_tscn3d *scene)
{
    // Null while no lend is set, as the empty table answers.
    return kq_drivergl_geometry->loadstaticgeom(scene);
}

void kq_drivergl_render3ddrawstaticgeom(kq_tgeom *handle)
{
    kq_drivergl_geometry->drawstaticgeom(handle);
}

void kq_drivergl_render3dunloadstaticgeom(kq_tgeom *handle)
{
    kq_drivergl_geometry->unloadstaticgeom(handle);
}

void kq_drivergl_closescenegeom()
{
    kq_drivergl_geometry->closescenegeom();
}

void kq_drivergl_openscenegeom()
{
    kq_drivergl_geometry->openscenegeom();
}
