// The OpenGL 3D back end's frame: projection and viewport from the
// pipeline, the blend and depth state of each shader type, and the
// immediate faces turned into triangles (lines in wireframe) in one
// batch, so that thousands of small polygons become a few draw calls.
#include "kq_drivergl.h"

#include <cmath>

#include "kq_driver.h"
#include "kq_dsp.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"

namespace {

// Types 2 to 11 draw with colours alone, and 12 to 25 sample a texture. The range tests, the state
// table and the twin table all depend on this numbering, so a new type means changing them
// together.
constexpr int kq_drivergl_typenull = 0;
constexpr int kq_drivergl_typewire = 1;
constexpr int kq_drivergl_firsttextured = 12;
constexpr int kq_drivergl_nbtype = 26;

// The near depth the projection puts at 0.
constexpr float kq_drivergl_nearplane = 16.0f;

// The state of a shader type: depth writes, blend factors (0, 0: off),
// texturing and the alpha test.
struct kq_tdriverglstate {
    bool depthwrite;
    GLenum source, destination;
    bool texture;
    bool alphatest;
};

// The opaque state alone writes depth. Blended faces are still tested against the depth buffer but
// leave it as it was, so one of them can't hide a face drawn after it.
constexpr kq_tdriverglstate kq_drivergl_opaque = {true, GL_ZERO, GL_ZERO, false, false};
// Result is source * alpha + destination * (1 - alpha), so an alpha of 255 covers what is behind
// and 0 leaves it unchanged.
constexpr kq_tdriverglstate kq_drivergl_trans = {false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false, false};
constexpr kq_tdriverglstate kq_drivergl_add = {false, GL_ONE, GL_ONE, false, false};
// The source colour darkens the destination: dst * (1 - src). A black source changes nothing and a
// white one gives black.
constexpr kq_tdriverglstate kq_drivergl_sub = {false, GL_ZERO, GL_ONE_MINUS_SRC_COLOR, false, false};
// Both products are summed, giving 2 * src * dst. A mid grey source therefore leaves the
// destination about as it was, darker values darken it and brighter ones lighten it.
constexpr kq_tdriverglstate kq_drivergl_mul = {false, GL_DST_COLOR, GL_SRC_COLOR, false, false};

// The state comes in by value, so the untextured constant it starts from keeps its own flags.
constexpr kq_tdriverglstate kq_drivergl_textured(kq_tdriverglstate s, bool alphatest = false)
{
    s.texture = true;
    s.alphatest = alphatest;
    return s;
}

// Indexed by shader type; type 0 is never set.
constexpr kq_tdriverglstate kq_drivergl_states[kq_drivergl_nbtype] = {
    kq_drivergl_opaque,                            // 0 null
    kq_drivergl_opaque,                            // 1 wire
    kq_drivergl_opaque, kq_drivergl_trans,  kq_drivergl_add, kq_drivergl_sub, kq_drivergl_mul, // 2 .. 6 flat
    kq_drivergl_opaque, kq_drivergl_trans,  kq_drivergl_add, kq_drivergl_sub, kq_drivergl_mul, // 7 .. 11 gour
    kq_drivergl_textured(kq_drivergl_opaque),      // 12 map
    kq_drivergl_textured(kq_drivergl_trans),       // 13 maptrans
    kq_drivergl_textured(kq_drivergl_add),         // 14 mapadd
    kq_drivergl_textured(kq_drivergl_sub),         // 15 mapsub
    kq_drivergl_textured(kq_drivergl_mul),         // 16 mapmul
    kq_drivergl_textured(kq_drivergl_opaque, true), // 17 mapbinary
    kq_drivergl_textured(kq_drivergl_trans),       // 18 mapalpha
    kq_drivergl_textured(kq_drivergl_opaque),      // 19 gourmap
    kq_drivergl_textured(kq_drivergl_trans),       // 20 gourmaptrans
    kq_drivergl_textured(kq_drivergl_add),         // 21 gourmapadd
    kq_drivergl_textured(kq_drivergl_sub),         // 22 gourmapsub
    kq_drivergl_textured(kq_drivergl_mul),         // 23 gourmapmul
    kq_drivergl_textured(kq_drivergl_opaque, true), // 24 gourmapbinary
    kq_drivergl_textured(kq_drivergl_trans),       // 25 gourmapalpha
};

// The untextured twin of a textured type; other types are their own.
int kq_drivergl_twin(int type)
{
    // One entry for each type from 12 up. The twin keeps the blend mode: type 22 (gourmapsub)
    // reads entry 10 and becomes 10, the flat-table subtract of the gour group. The binary types
    // fall back to opaque and the alpha types to trans.
    static constexpr int twins[kq_drivergl_nbtype - kq_drivergl_firsttextured] = {2, 3, 4, 5, 6, 2, 3,
                                                                                  7, 8, 9, 10, 11, 7, 8};
    if (type < kq_drivergl_firsttextured || type >= kq_drivergl_nbtype)
        return type;
    return twins[type - kq_drivergl_firsttextured];
}

void kq_drivergl_enable(GLenum what, bool on)
{
    if (on)
        kq_drivergl.glEnable(what);
    else
        kq_drivergl.glDisable(what);
}

// Sets GL state without drawing what waits or recording the type. The caller must flush first, or
// waiting faces would be drawn with the new state. A type outside 1 to 25 leaves the state alone.
void kq_drivergl_setstate(int type)
{
    if (type <= kq_drivergl_typenull || type >= kq_drivergl_nbtype)
        return;
    const kq_tdriverglstate &s = kq_drivergl_states[type];
    kq_drivergl.glDepthMask(s.depthwrite ? GL_TRUE : GL_FALSE);
    // Either factor being non-zero turns blending on. Testing the source alone would lose the
    // subtract state, whose source factor is GL_ZERO.
    bool blend = s.source != GL_ZERO || s.destination != GL_ZERO;
    kq_drivergl_enable(GL_BLEND, blend);
    if (blend)
        kq_drivergl.glBlendFunc(s.source, s.destination);
    kq_drivergl_enable(GL_TEXTURE_2D, s.texture);
    kq_drivergl_enable(GL_ALPHA_TEST, s.alphatest);
    // The program follows the state's texture flag, so a textured type that was replaced by its
    // twin also gets the colour program.
    if (kq_drivergl_isshaderpath())
        kq_drivergl3.glUseProgram(s.texture ? ptr_tdrivergl.programs[1] : ptr_tdrivergl.programs[0]);
}

int kq_drivergl_windowbytes()
{
    return kq_driver_screengetsizex() * kq_driver_screengetsizey() * 12;
}

// Room for n more vertices: the waiting ones are drawn when they would not fit.
void kq_drivergl_room(int n)
{
    // At 8189 waiting vertices a triangle still fits exactly; at 8190 it would need 8193, so the
    // batch is drawn and the triangle starts the next one. Asking for a whole primitive at a time
    // keeps it from being split between two draws.
    if (ptr_tdrivergl.batchcount + n > kq_drivergl_batchsize)
        kq_drivergl_render3dflushbatch();
}

// There is no bounds test here: call kq_drivergl_room for the whole primitive first.
void kq_drivergl_append(const kq_tdriverglvertex &v)
{
    ptr_tdrivergl.batch[ptr_tdrivergl.batchcount++] = v;
}

uint8_t kq_drivergl_tobyte(float c)
{
    // NaN fails both tests and reads as 0.
    if (!(c > 0.0f))
        return 0;
    // The limits are tested before the cast because converting a float outside the byte range is
    // undefined. Inside it the fraction is dropped: 127.9 gives 127.
    if (c >= 255.0f)
        return 255;
    return static_cast<uint8_t>(c);
}

} // namespace

// The video memory count is set rather than added to, so it restarts from the window and the batch
// (8192 * 24 = 196608 bytes). A batch that already exists is kept, which makes a second install
// free of a leak.
void kq_drivergl_render3dinstall()
{
    ptr_tdrivergl.videomemory = kq_drivergl_windowbytes() + kq_drivergl_batchbytes;
    if (ptr_tdrivergl.batch == nullptr)
        ptr_tdrivergl.batch =
            static_cast<kq_tdriverglvertex *>(kq_mem_clearallocdebug(kq_drivergl_batchbytes, __FILE__, __LINE__));
    if (kq_drivergl_isshaderpath())
        ptr_tdrivergl.copyframebuffer = 0;
    ptr_tdrivergl.batchcount = 0;
    ptr_tdrivergl.polygonindex = 0;
    ptr_tdrivergl.currenttype = -1;
    ptr_tdrivergl.currentmaterial = kq_drivergl_nomaterial;
    kq_drivergl_drawstate();
}

// Once the batch is null, the frame and face calls that test it return early. The frame buffer
// object has to be deleted while its context is still current.
void kq_drivergl_render3duninstall()
{
    if (ptr_tdrivergl.batch != nullptr)
        kq_mem_deallocdebug(ptr_tdrivergl.batch, __FILE__, __LINE__);
    ptr_tdrivergl.batch = nullptr;
    ptr_tdrivergl.batchcount = 0;
    ptr_tdrivergl.videomemory = kq_drivergl_windowbytes();
    if (kq_drivergl_isshaderpath() && ptr_tdrivergl.copyframebuffer != 0)
        kq_drivergl3.glDeleteFramebuffers(1, &ptr_tdrivergl.copyframebuffer);
    ptr_tdrivergl.copyframebuffer = 0;
}

void kq_drivergl_render3dstart()
{
    if (ptr_tdrivergl.batch == nullptr)
        return;
    const kq_tdriverrender3dlend &p = kq_drivergl_pipeline();
    // The rectangle is inclusive, hence the + 1 in the sizes. These starting values describe an
    // empty one, of width and height 0.
    int xmin = 0, ymin = 0, xmax = -1, ymax = -1;
    p.getclipping(&xmin, &ymin, &xmax, &ymax);
    const int width = xmax - xmin + 1, height = ymax - ymin + 1;
    const float t = p.getftan(p.getfov() >> 1);
    const float z = static_cast<float>(p.getclippingzmax());
    const float n = kq_driver_getznearlimit();
    // A frame without a view (an empty rectangle, a flat angle, no depth
    // range) draws nothing rather than a matrix of infinities.
    const bool view = width > 0 && height > 0 && t != 0.0f && std::isfinite(t) && z > kq_drivergl_nearplane;
    const float c = view ? z / (z - kq_drivergl_nearplane) : 0.0f;
    GLfloat m[16] = {};
    if (view) {
        // The matrix is stored by columns. Clip w is the camera z, so dividing by it gives the
        // perspective. With t = 1 on a 640 x 480 rectangle, x is scaled by 480 / 640 = 0.75 and y
        // by -1, which puts positive camera y in the lower half.
        m[0] = static_cast<float>(height) / (t * static_cast<float>(width));
        m[5] = -1.0f / t;
        m[10] = c;
        m[11] = 1.0f;
        // Depth after the division is c * (z - n) / z: 0 at z = n, rising with distance. When n
        // equals the near plane constant, the far limit lands exactly on 1.
        m[14] = -c * n;
    }
    kq_drivergl.glMatrixMode(GL_PROJECTION);
    kq_drivergl.glLoadMatrixf(m);
    kq_drivergl.glMatrixMode(GL_TEXTURE);
    kq_drivergl.glLoadIdentity();
    kq_drivergl.glMatrixMode(GL_MODELVIEW);
    kq_drivergl.glLoadIdentity();

    const int w = kq_driver_screengetsizex(), h = kq_driver_screengetsizey();
    const int sw = kq_driver_getscreenlend()->getsizex(), sh = kq_driver_getscreenlend()->getsizey();
    // Scales the clipping rectangle from screen to window size and flips it, since GL counts rows
    // from the bottom. For a 640 x 480 screen in a 1280 x 960 window, the rectangle 0..319, 0..239
    // gives x 0, y (480 - 239 - 1) * 960 / 480 = 480, size 640 x 480. The products are 64-bit so
    // they can't overflow.
    if (sw > 0 && sh > 0 && width > 0 && height > 0)
        kq_drivergl.glViewport(static_cast<GLint>(static_cast<int64_t>(xmin) * w / sw),
                               static_cast<GLint>(static_cast<int64_t>(sh - ymax - 1) * h / sh),
                               static_cast<GLsizei>(static_cast<int64_t>(width) * w / sw),
                               static_cast<GLsizei>(static_cast<int64_t>(height) * h / sh));

    // Forgetting the type and material makes the first shader call of the frame set its state
    // again, whatever was drawn in between.
    ptr_tdrivergl.currenttype = -1;
    ptr_tdrivergl.currentmaterial = kq_drivergl_nomaterial;
    kq_drivergl.glDisable(GL_CULL_FACE);
    kq_drivergl.glEnableClientState(GL_VERTEX_ARRAY);
    kq_drivergl.glEnableClientState(GL_COLOR_ARRAY);
    kq_drivergl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // The arrays point straight into the batch, so refilling it needs no new pointer calls. GL
    // takes these as memory addresses only while no buffer object is bound to GL_ARRAY_BUFFER.
    const auto *base = reinterpret_cast<const uint8_t *>(ptr_tdrivergl.batch);
    constexpr GLsizei stride = sizeof(kq_tdriverglvertex);
    kq_drivergl.glVertexPointer(3, GL_FLOAT, stride, base + offsetof(kq_tdriverglvertex, x));
    kq_drivergl.glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(kq_tdriverglvertex, red));
    kq_drivergl.glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(kq_tdriverglvertex, u));
    // Vertices still waiting are dropped here, so the previous frame must have ended with
    // kq_drivergl_render3dstop.
    ptr_tdrivergl.batchcount = 0;
    ptr_tdrivergl.polygonindex = 0;
}

void kq_drivergl_render3dclearscreen()
{
    const kq_tdriverrender3dlend &p = kq_drivergl_pipeline();
    if ((p.getflag() & kq_drivergl_flagoutput) == 0)
        return;
    int r = 0, g = 0, b = 0;
    p.getbackgroundcolor(&r, &g, &b);
    kq_drivergl.glClearColor(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                             static_cast<float>(b) / 255.0f, 1.0f);
    kq_drivergl.glClearDepth(1.0);
    // GL applies the depth mask to clears too: with depth writes off the old depths would survive.
    // That is why kq_drivergl_render3dstop turns them back on.
    kq_drivergl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void kq_drivergl_render3dflushbatch()
{
    if (ptr_tdrivergl.batch == nullptr || ptr_tdrivergl.batchcount == 0)
        return;
    // The primitive comes from the current type, so a flush must happen before that type changes;
    // otherwise line pairs would be read as triangles.
    kq_drivergl.glDrawArrays(ptr_tdrivergl.currenttype == kq_drivergl_typewire ? GL_LINES : GL_TRIANGLES, 0,
                             ptr_tdrivergl.batchcount);
    ptr_tdrivergl.batchcount = 0;
}

void kq_drivergl_bindmaterial(kq_tmaterial3d *material)
{
    // The early returns leave both the bound texture and the current material as they were.
    if (material == nullptr || material == kq_drivergl_nomaterial)
        return;
    const kq_tdriverrender3dlend &p = kq_drivergl_pipeline();
    const auto *handle = static_cast<const kq_tdriverglmaterialhandle *>(p.gethandle3d(material));
    if (handle == nullptr)
        return;
    kq_drivergl.glBindTexture(GL_TEXTURE_2D, handle->name);
    const bool filtering = p.getfiltering(material) != 0;
    const GLint linear = filtering ? GL_LINEAR : GL_NEAREST;
    const bool mipmap = p.getmipmap(material) != 0 && (p.getflag() & kq_drivergl_flagnomipmap) == 0;
    // Mipmapping decides the minifying filter even when filtering is off for the material.
    // Magnifying accepts no mipmap filter in GL, so it gets the plain one.
    kq_drivergl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmap ? GL_LINEAR_MIPMAP_LINEAR : linear);
    kq_drivergl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear);
    ptr_tdrivergl.currentmaterial = material;
}

void kq_drivergl_render3dshader(kq_tmaterial3d *material, int type)
{
    if (ptr_tdrivergl.batch == nullptr)
        return;
    const kq_tdriverrender3dlend &p = kq_drivergl_pipeline();
    const uint32_t f = p.getflag();
    // Wireframe wins over the no-texture flag, and both win over the type asked for. With no
    // texture in the card, type 21 becomes 9, for example.
    if ((f & kq_drivergl_flagwireframe) != 0)
        type = kq_drivergl_typewire;
    else if ((f & kq_drivergl_flagnotexture) != 0)
        type = kq_drivergl_twin(type);
    // A material without a texture in the card draws as its colours.
    else if (type >= kq_drivergl_firsttextured &&
             (material == nullptr || material == kq_drivergl_nomaterial || p.gethandle3d(material) == nullptr))
        type = kq_drivergl_twin(type);
    // Without textures nothing is bound, so the material never becomes
    // current: only the type may part the faces then, or each face would
    // be a draw call of its own.
    const bool untextured = (f & (kq_drivergl_flagwireframe | kq_drivergl_flagnotexture)) != 0;
    if (type == ptr_tdrivergl.currenttype && (material == ptr_tdrivergl.currentmaterial || untextured))
        return;
    // The waiting faces belong to the old type and texture, so they are drawn before either
    // changes.
    kq_drivergl_render3dflushbatch();
    if (type != ptr_tdrivergl.currenttype) {
        ptr_tdrivergl.currenttype = type;
        kq_drivergl_setstate(type);
    }
    if (material != ptr_tdrivergl.currentmaterial && !untextured) {
        kq_drivergl_bindmaterial(material);
        // The bind returns early for a null material or one without a texture. Recording it here
        // as well lets the next face with the same material join the batch instead of forcing a
        // flush.
        ptr_tdrivergl.currentmaterial = material;
    }
}

void kq_drivergl_render3dbegin(int nbvertex)
{
    if (ptr_tdrivergl.batch == nullptr || ptr_tdrivergl.currenttype == kq_drivergl_typenull)
        return;
    // The polygon's own vertices: a fan of n - 2 triangles, or n segments.
    const int n = nbvertex < 0 ? 0 : nbvertex > kq_drivergl_batchsize ? kq_drivergl_batchsize : nbvertex;
    // A quad needs 6 vertices as triangles or 8 as lines. A large fan can need more than the whole
    // batch; kq_drivergl_render3dvertex then splits it between triangles.
    const int need = ptr_tdrivergl.currenttype == kq_drivergl_typewire ? 2 * n : (n > 2 ? (n - 2) * 3 : 0);
    if (ptr_tdrivergl.batchcount > kq_drivergl_batchflush || ptr_tdrivergl.batchcount + need > kq_drivergl_batchsize)
        kq_drivergl_render3dflushbatch();
    ptr_tdrivergl.polygonindex = 0;
}

void kq_drivergl_render3dvertex(float x, float y, float z, float a, float r, float g, float b, float u, float v)
{
    // Before the first shader call of a frame the type is -1: nothing to draw with.
    const int type = ptr_tdrivergl.currenttype;
    if (ptr_tdrivergl.batch == nullptr || type <= kq_drivergl_typenull)
        return;
    constexpr float texel = 1.0f / 256.0f;
    // The alpha argument comes before the colours but is stored after them, in the byte order the
    // colour array reads. A u of 128 becomes 0.5.
    const kq_tdriverglvertex w = {x, y, z, kq_drivergl_tobyte(r), kq_drivergl_tobyte(g), kq_drivergl_tobyte(b),
                                  kq_drivergl_tobyte(a), u * texel, v * texel};
    // The first and previous vertex are kept aside, so a polygon that
    // crosses a full batch goes on unchanged in the next one.
    const int index = ptr_tdrivergl.polygonindex;
    if (type == kq_drivergl_typewire) {
        if (index == 0) {
            ptr_tdrivergl.first = w;
        } else {
            // Each vertex after the first adds the edge from the one before it; the closing edge
            // waits for kq_drivergl_render3dend.
            kq_drivergl_room(2);
            kq_drivergl_append(ptr_tdrivergl.previous);
            kq_drivergl_append(w);
        }
        ptr_tdrivergl.previous = w;
    } else if (index == 0) {
        ptr_tdrivergl.first = w;
    } else if (index == 1) {
        ptr_tdrivergl.previous = w;
    } else {
        // From the third vertex on, each one completes a triangle with the first and the previous
        // vertex: A B C D gives A B C and A C D.
        kq_drivergl_room(3);
        kq_drivergl_append(ptr_tdrivergl.first);
        kq_drivergl_append(ptr_tdrivergl.previous);
        kq_drivergl_append(w);
        ptr_tdrivergl.previous = w;
    }
    // Stopping at the maximum keeps the index from overflowing, so a later vertex is never taken
    // for the first one again.
    if (ptr_tdrivergl.polygonindex < INT32_MAX)
        ptr_tdrivergl.polygonindex++;
}

// Closes the wireframe outline with the edge from the last vertex back to the first. Fans were
// completed vertex by vertex and need nothing. The edges stay in the batch until the next flush.
void kq_drivergl_render3dend()
{
    if (ptr_tdrivergl.batch == nullptr || ptr_tdrivergl.currenttype != kq_drivergl_typewire ||
        ptr_tdrivergl.polygonindex == 0)
        return;
    kq_drivergl_room(2);
    kq_drivergl_append(ptr_tdrivergl.previous);
    kq_drivergl_append(ptr_tdrivergl.first);
}

void kq_drivergl_render3dstop()
{
    if (ptr_tdrivergl.batch == nullptr)
        return;
    kq_drivergl_render3dflushbatch();
    // A blended type may have left depth writes off, and the next clear of the depth buffer needs
    // them on.
    kq_drivergl.glDepthMask(GL_TRUE);
}

void kq_drivergl_render3dscreencapture(uint16_t *buffer, int width, int height)
{
    const int w = kq_driver_screengetsizex(), h = kq_driver_screengetsizey();
    if (buffer == nullptr || width <= 0 || height <= 0 || w <= 0 || h <= 0)
        return;
    // Both scratch buffers hold the whole window, since scaling to the requested size comes last.
    // If either allocation fails, the caller's buffer is left untouched.
    auto *rgb = static_cast<uint8_t *>(kq_scratchbuffer_alloc(w * h * 3));
    auto *picture = static_cast<uint16_t *>(kq_scratchbuffer_alloc(w * h * 2));
    if (rgb != nullptr && picture != nullptr) {
        // GL pads rows to 4 bytes by default. A window 641 pixels wide has rows of 1923 bytes,
        // which would become 1924 and run past the buffer.
        kq_drivergl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        kq_drivergl.glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        // OpenGL's first row is the bottom one.
        for (int y = 0; y < h; y++) {
            const uint8_t *in = rgb + static_cast<size_t>(h - 1 - y) * w * 3;
            uint16_t *out = picture + static_cast<size_t>(y) * w;
            // Keeps the top 5, 6 and 5 bits: 255, 128, 0 becomes 31 << 11 | 32 << 5 | 0 = 0xFC00.
            for (int x = 0; x < w; x++, in += 3)
                out[x] = static_cast<uint16_t>((in[0] >> 3) << 11 | (in[1] >> 2) << 5 | in[2] >> 3);
        }
        kq_dsp_bilinearzoom16(picture, w, h, buffer, width, height);
    }
    kq_scratchbuffer_dealloc(picture);
    kq_scratchbuffer_dealloc(rgb);
}

void kq_drivergl_render3dsetstaticcamera()
{
    // Static geometry is drawn under the frame's own matrices.
}

void kq_drivergl_screenflush3d()
{
    // Hands the queued commands over for execution without waiting for them to finish.
    kq_drivergl.glFlush();
}
