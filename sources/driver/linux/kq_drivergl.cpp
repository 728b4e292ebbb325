// The OpenGL present: textures of 256 x 256 pixels over the content area,
// optionally cached tile by tile so that unchanged tiles cost no upload.
#include "kq_drivergl.h"

#include <strings.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "kq_driver.h"
#include "kq_dsp.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"

// Presents a 16-bit frame buffer through OpenGL by cutting it into tiles, each drawn as a textured
// quad, and keeps the context's base state, shader programs and texture format checks. The main
// function table has to be filled before a mode is set; the shader table is filled during the mode
// set of the one driver id that uses shaders. A mode set tears down the previous mode, allocates
// the frame buffer, then creates the textures and probes the formats. Each flush copies or
// compares the tiles, uploads and draws. These steps share ptr_tdrivergl, whose tile count must
// match the textures that exist.
kq_tdrivergltable kq_drivergl;
kq_tdrivergl3table kq_drivergl3;
// A tilecount of 0 selects the uncached present, with one texture reused for every tile. Any other
// value is the number of textures and of tile caches allocated, so it may change only while
// neither exists.
kq_tdrivergl ptr_tdrivergl;

// GLSL 1.20 still has the built-in gl_Color, gl_Vertex and matrices, so the client arrays and
// matrix stack used by the fixed pipeline feed these shaders too.
const char *kq_drivergl_vertexprogramgour = "#version 120\n"
                                            "varying vec4 colour;\n"
                                            "void main()\n"
                                            "{\n"
                                            "    colour = gl_Color;\n"
                                            "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
                                            "}\n";
const char *kq_drivergl_fragmentprogramgour = "#version 120\n"
                                              "varying vec4 colour;\n"
                                              "void main()\n"
                                              "{\n"
                                              "    gl_FragColor = colour;\n"
                                              "}\n";
const char *kq_drivergl_vertexprogramgourmap = "#version 120\n"
                                               "varying vec4 colour;\n"
                                               "void main()\n"
                                               "{\n"
                                               "    colour = gl_Color;\n"
                                               "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                                               "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
                                               "}\n";
// The sampler name must stay the same as the string that kq_drivergl_buildprograms looks up. The
// texel is multiplied by the vertex colour, so a colour of 255 in each channel, which becomes 1.0,
// leaves the texel as it is.
const char *kq_drivergl_fragmentprogramgourmap = "#version 120\n"
                                                 "uniform sampler2D texture0;\n"
                                                 "varying vec4 colour;\n"
                                                 "void main()\n"
                                                 "{\n"
                                                 "    gl_FragColor = texture2D(texture0, gl_TexCoord[0].st) * colour;\n"
                                                 "}\n";

namespace {

// The screen module's frame buffer and modes, as it lends them.
const kq_tdriverscreenlend &kq_drivergl_screenview()
{
    return *kq_driver_getscreenlend();
}

constexpr int kq_drivergl_tilepixels = kq_drivergl_tileside * kq_drivergl_tileside;
constexpr int kq_drivergl_tile16bytes = kq_drivergl_tilepixels * 2;  // 128 KiB
constexpr int kq_drivergl_tile24bytes = kq_drivergl_tilepixels * 3;  // 192 KiB
// Full sides stop half a texel short of the edge so that no wrap shows.
constexpr float kq_drivergl_texelmin = 0.0000390625f;
constexpr float kq_drivergl_texelmax = 0.998046875f;

// Turns each entry of the lists into its name as a string. The order of these strings decides
// which slot of the table a looked-up pointer lands in.
#define KQ_DRIVERGL_NAME(ret, name, args) #name,
constexpr const char *kq_drivergl_names[] = {KQ_DRIVERGL_ENTRIES(KQ_DRIVERGL_NAME)};
constexpr const char *kq_drivergl3_names[] = {KQ_DRIVERGL3_ENTRIES(KQ_DRIVERGL_NAME)};
#undef KQ_DRIVERGL_NAME

// Every entry of a table of function pointers by its name: the missing ones.
template <size_t n> int kq_drivergl_fill(void *table, const char *const (&names)[n])
{
    // The table struct is treated as a plain array of pointers, which holds as long as it has no
    // other members and its order is that of the names. A missing entry is stored as null and the
    // loop goes on, so the rest of the table is still filled.
    void **entry = static_cast<void **>(table);
    int missing = 0;
    for (size_t i = 0; i < n; i++) {
        entry[i] = kq_driver_getopengllibrary(names[i]);
        missing += entry[i] == nullptr ? 1 : 0;
    }
    return missing;
}

// These settings belong to the texture bound at the time, so a bind has to come first. Nearest
// filtering also matters for completeness: the default minifying filter wants mipmaps, and none
// are uploaded here.
void kq_drivergl_setparameters()
{
    kq_drivergl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    kq_drivergl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    kq_drivergl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    kq_drivergl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// A new texture with a zero image: RGB565 when the context takes it, else bytes.
GLuint kq_drivergl_newtexture(const void *zero)
{
    // The texture stays bound on return. The zero image must hold the larger of the two layouts, 3
    // bytes a pixel, because the fallback reads that much.
    GLuint id = 0;
    kq_drivergl.glGenTextures(1, &id);
    kq_drivergl.glBindTexture(GL_TEXTURE_2D, id);
    kq_drivergl_setparameters();
    // Reading the error drops one left by an earlier call, so that the check after the upload
    // speaks of the RGB565 attempt.
    kq_drivergl.glGetError();
    kq_drivergl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kq_drivergl_tileside, kq_drivergl_tileside, 0, GL_RGB,
                             GL_UNSIGNED_SHORT_5_6_5, zero);
    if (kq_drivergl.glGetError() == GL_NO_ERROR) {
        ptr_tdrivergl.capabilities |= kq_drivergl_caprgb565;
    } else {
        kq_drivergl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kq_drivergl_tileside, kq_drivergl_tileside, 0, GL_RGB,
                                 GL_UNSIGNED_BYTE, zero);
    }
    return id;
}

// Replaces the whole image of the bound texture, even when the tile on screen is smaller, so the
// source must always hold 256 x 256 pixels. Without RGB565 support the pixels go through the
// conversion table into a scratch buffer first; if that buffer can't be had, the texture keeps its
// former image.
void kq_drivergl_upload(const uint16_t *image)
{
    if ((ptr_tdrivergl.capabilities & kq_drivergl_caprgb565) != 0) {
        kq_drivergl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kq_drivergl_tileside, kq_drivergl_tileside, 0, GL_RGB,
                                 GL_UNSIGNED_SHORT_5_6_5, image);
        return;
    }
    auto *rgb = static_cast<uint8_t *>(kq_scratchbuffer_alloc(kq_drivergl_tile24bytes));
    if (rgb == nullptr)
        return;
    kq_dsp_flush16to24(image, rgb, ptr_tdrivergl.conversiontable, kq_drivergl_tilepixels);
    kq_drivergl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kq_drivergl_tileside, kq_drivergl_tileside, 0, GL_RGB,
                             GL_UNSIGNED_BYTE, rgb);
    kq_scratchbuffer_dealloc(rgb);
}

// Draws one tile at its frame buffer position from the bound texture. A partial tile samples just
// its used part: a width of 128 gives s from 0 to 128/256 = 0.5, so whatever lies to the right in
// the texture stays unseen.
void kq_drivergl_drawquad(const kq_tdrivergltile &t)
{
    float s1 = t.w == kq_drivergl_tileside ? kq_drivergl_texelmax : static_cast<float>(t.w) / 256.0f;
    float t1 = t.h == kq_drivergl_tileside ? kq_drivergl_texelmax : static_cast<float>(t.h) / 256.0f;
    float s0 = t.w == kq_drivergl_tileside ? kq_drivergl_texelmin : 0.0f;
    float t0 = t.h == kq_drivergl_tileside ? kq_drivergl_texelmin : 0.0f;
    auto x0 = static_cast<float>(t.x), y0 = static_cast<float>(t.y);
    auto x1 = static_cast<float>(t.x + t.w), y1 = static_cast<float>(t.y + t.h);
    // Top left, top right, bottom left, bottom right: one strip.
    const kq_tdriverglvertex quad[4] = {{x0, y0, 0.0f, 255, 255, 255, 255, s0, t0},
                                        {x1, y0, 0.0f, 255, 255, 255, 255, s1, t0},
                                        {x0, y1, 0.0f, 255, 255, 255, 255, s0, t1},
                                        {x1, y1, 0.0f, 255, 255, 255, 255, s1, t1}};
    // The three pointers walk one interleaved array: position in bytes 0 to 11, colour in 12 to
    // 15, texture coordinates from 16. A change to the vertex struct has to be matched by these
    // offsets. The array is on the stack, which is enough because glDrawArrays reads client memory
    // before it returns.
    const auto *base = reinterpret_cast<const uint8_t *>(quad);
    kq_drivergl.glVertexPointer(3, GL_FLOAT, sizeof(kq_tdriverglvertex), base);
    kq_drivergl.glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(kq_tdriverglvertex), base + 12);
    kq_drivergl.glTexCoordPointer(2, GL_FLOAT, sizeof(kq_tdriverglvertex), base + 16);
    kq_drivergl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void kq_drivergl_freearrays()
{
    if (ptr_tdrivergl.textures != nullptr)
        kq_mem_dealloc(ptr_tdrivergl.textures);
    if (ptr_tdrivergl.caches != nullptr)
        kq_mem_dealloc(ptr_tdrivergl.caches);
    // Null pointers are read elsewhere as a state: no textures means there is nothing to flush or
    // rebuild, and no caches means an uncached present.
    ptr_tdrivergl.textures = nullptr;
    ptr_tdrivergl.caches = nullptr;
}

} // namespace

// Sets the state that 3D drawing starts from. The flush changes part of it, such as dithering and
// the depth test, and puts those back itself when it ends.
void kq_drivergl_drawstate()
{
    kq_drivergl.glShadeModel(GL_SMOOTH);
    kq_drivergl.glEnable(GL_DEPTH_TEST);
    kq_drivergl.glDepthFunc(GL_LEQUAL);
    kq_drivergl.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    kq_drivergl.glDisable(GL_LIGHTING);
    // The tracked parameter is chosen before tracking is enabled; the other way round, the current
    // colour would at once be written into the default ambient and diffuse material.
    kq_drivergl.glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    kq_drivergl.glEnable(GL_COLOR_MATERIAL);
    kq_drivergl.glDisable(GL_SCISSOR_TEST);
    kq_drivergl.glDisable(GL_STENCIL_TEST);
    kq_drivergl.glEnable(GL_DITHER);
    kq_drivergl.glDisable(GL_FOG);
    // The test is off, but its function is set below all the same, so that enabling the test later
    // is enough to use it.
    kq_drivergl.glDisable(GL_ALPHA_TEST);
    // The binary shader types keep texels of alpha 0.5 and more.
    kq_drivergl.glAlphaFunc(GL_GEQUAL, 0.5f);
}

int kq_drivergl_loadtable()
{
    // Filling writes one pointer for each name, so a table shorter than its name list would be
    // overrun and a longer one left partly unset. The build stops on either.
    static_assert(sizeof kq_drivergl == sizeof kq_drivergl_names / sizeof kq_drivergl_names[0] * sizeof(void *));
    return kq_drivergl_fill(&kq_drivergl, kq_drivergl_names) == 0 ? 0 : -1;
}

int kq_drivergl_loadtable3()
{
    static_assert(sizeof kq_drivergl3 == sizeof kq_drivergl3_names / sizeof kq_drivergl3_names[0] * sizeof(void *));
    return kq_drivergl_fill(&kq_drivergl3, kq_drivergl3_names) == 0 ? 0 : -1;
}

// An upper bound for the layout, not its exact count, since the added row and column are there
// even when a side divides evenly. 640 x 480 gives 2 * 3 = 6 and the layout also has 6 tiles; 512
// x 256 gives 2 * 3 = 6 while the layout has 2.
int kq_drivergl_tilecount(int w, int h)
{
    return ((h >> 8) + 1) * ((w >> 8) + 1);
}

// Returns the number of tiles needed and writes no more than max of them, so a call with null and
// 0 just counts. The order depends on the size alone, which lets tile i keep the same texture and
// cache from frame to frame.
int kq_drivergl_layouttiles(int w, int h, kq_tdrivergltile *tiles, int max)
{
    int n = 0;
    auto add = [&](int x, int y, int tw, int th) {
        if (n < max)
            tiles[n] = {x, y, tw, th};
        n++;
    };
    // For 640 x 480 this gives 2 columns, 1 row, and rests of 128 and 224. The result is 2 full
    // tiles, 1 of 128 x 256 on the right, 2 of 256 x 224 below and a corner of 128 x 224.
    int columns = w >> 8, rows = h >> 8, rw = w & 255, rh = h & 255;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++)
            add(c << 8, r << 8, kq_drivergl_tileside, kq_drivergl_tileside);
    if (rw > 0)
        for (int r = 0; r < rows; r++)
            add(columns << 8, r << 8, rw, kq_drivergl_tileside);
    if (rh > 0)
        for (int c = 0; c < columns; c++)
            add(c << 8, rows << 8, kq_drivergl_tileside, rh);
    if (rw > 0 && rh > 0)
        add(columns << 8, rows << 8, rw, rh);
    return n;
}

// Needs a current context and no textures left from before, as the array pointers are overwritten.
// With a tilecount of 0 it makes a single texture and leaves the caches null.
int kq_drivergl_createtextures()
{
    void *zero = kq_scratchbuffer_clearalloc(kq_drivergl_tile24bytes);
    if (zero == nullptr)
        return -1;
    int n = ptr_tdrivergl.tilecount != 0 ? ptr_tdrivergl.tilecount : 1;
    ptr_tdrivergl.textures = static_cast<GLuint *>(kq_mem_clearalloc(n * static_cast<int>(sizeof(GLuint))));
    if (ptr_tdrivergl.tilecount != 0)
        ptr_tdrivergl.caches = static_cast<uint16_t **>(kq_mem_clearalloc(n * static_cast<int>(sizeof(void *))));
    // Each cache starts at zero like the image of its texture, so the two agree from the start,
    // and a tile that is black in the first frame needs no upload.
    for (int i = 0; i < n; i++) {
        ptr_tdrivergl.textures[i] = kq_drivergl_newtexture(zero);
        if (ptr_tdrivergl.caches != nullptr)
            ptr_tdrivergl.caches[i] = static_cast<uint16_t *>(kq_mem_clearalloc(kq_drivergl_tile16bytes));
    }
    kq_scratchbuffer_dealloc(zero);
    return 0;
}

int kq_drivergl_deletetextures()
{
    // The count is worked out as at creation, so tilecount must still have the value it had then.
    // A new value set too early would delete the wrong number of textures and walk the cache array
    // by the wrong length.
    int n = ptr_tdrivergl.tilecount != 0 ? ptr_tdrivergl.tilecount : 1;
    if (ptr_tdrivergl.textures != nullptr)
        kq_drivergl.glDeleteTextures(n, ptr_tdrivergl.textures);
    if (ptr_tdrivergl.caches != nullptr)
        for (int i = 0; i < n; i++)
            if (ptr_tdrivergl.caches[i] != nullptr)
                kq_mem_dealloc(ptr_tdrivergl.caches[i]);
    // The pointer arrays go last, because the loop above still reads the single caches through
    // them.
    kq_drivergl_freearrays();
    return 0;
}

namespace {

// S3TC stores blocks of 4 x 4 texels, so 256 x 256 is 64 * 64 = 4096 blocks. At 8 bytes a block
// DXT1 takes 32768, and at 16 bytes DXT5 takes 65536. OpenGL rejects a compressed upload whose
// size doesn't fit the format.
constexpr int kq_drivergl_dxt1bytes = 32768;
constexpr int kq_drivergl_dxt5bytes = 65536;
constexpr GLenum kq_drivergl_dxt1 = 0x83F1; // S3TC DXT1 RGBA
constexpr GLenum kq_drivergl_dxt5 = 0x83F3;

// A zero 256 x 256 image of the format on the bound texture: 1 when taken.
bool kq_drivergl_probe(GLenum internal, GLenum format, GLenum type, const void *zero)
{
    kq_drivergl.glGetError();
    kq_drivergl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), kq_drivergl_tileside,
                             kq_drivergl_tileside, 0, format, type, zero);
    return kq_drivergl.glGetError() == GL_NO_ERROR;
}

bool kq_drivergl_probecompressed(GLenum internal, int bytes, const void *zero)
{
    kq_drivergl.glGetError();
    ptr_tdrivergl.compressedteximage(GL_TEXTURE_2D, 0, internal, kq_drivergl_tileside, kq_drivergl_tileside, 0,
                                     bytes, zero);
    return kq_drivergl.glGetError() == GL_NO_ERROR;
}

// One entry for every RGB565 value, 256 KiB in all, with red moved to bits 16 to 23, green to 8 to
// 15 and blue to 0 to 7. The low bits stay zero, so 0xFFFF becomes 0xF8FCF8 rather than full
// white.
void kq_drivergl_buildtable()
{
    ptr_tdrivergl.conversiontable = static_cast<uint32_t *>(kq_mem_alloc(65536u * 4u));
    for (uint32_t c = 0; c < 65536; c++)
        ptr_tdrivergl.conversiontable[c] = ((c << 8) & 0xf80000u) | ((c << 5) & 0xfc00u) | ((c << 3) & 0xf8u);
}

void kq_drivergl_probeformats()
{
    void *zero = kq_scratchbuffer_clearalloc(kq_drivergl_tile24bytes);
    if (zero == nullptr)
        return;
    // A texture of its own takes the trial images, so the tile textures keep their contents.
    GLuint id = 0;
    kq_drivergl.glGenTextures(1, &id);
    kq_drivergl.glBindTexture(GL_TEXTURE_2D, id);
    // The set starts over, which drops the bits of a former mode and the one that texture creation
    // has just added; each format has to pass its probe again.
    ptr_tdrivergl.capabilities = kq_drivergl_capbase;
    if (kq_drivergl_probe(GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, zero))
        ptr_tdrivergl.capabilities |= kq_drivergl_caprgb565;
    else if (ptr_tdrivergl.conversiontable == nullptr)
        kq_drivergl_buildtable();
    if (kq_drivergl_probe(GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, zero))
        ptr_tdrivergl.capabilities |= kq_drivergl_caprgba4444;
    if (kq_drivergl_probe(GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, zero))
        ptr_tdrivergl.capabilities |= kq_drivergl_caprgba5551;
    // The entry point is null when the context doesn't offer compression, and then neither DXT bit
    // is set.
    if (ptr_tdrivergl.compressedteximage != nullptr) {
        if (kq_drivergl_probecompressed(kq_drivergl_dxt1, kq_drivergl_dxt1bytes, zero))
            ptr_tdrivergl.capabilities |= kq_drivergl_capdxt1;
        if (kq_drivergl_probecompressed(kq_drivergl_dxt5, kq_drivergl_dxt5bytes, zero))
            ptr_tdrivergl.capabilities |= kq_drivergl_capdxt5;
    }
    // Deleting the bound texture puts the binding back to 0, so later drawing has to bind its own
    // texture first.
    kq_drivergl.glDeleteTextures(1, &id);
    kq_scratchbuffer_dealloc(zero);
}

void kq_drivergl_basestate()
{
    kq_drivergl.glViewport(0, 0, kq_driver_screengetsizex(), kq_driver_screengetsizey());
    for (GLenum m : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
        kq_drivergl.glMatrixMode(m);
        kq_drivergl.glLoadIdentity();
    }
    // The loop ends on the texture matrix, so the model view matrix is selected again for whatever
    // matrix calls follow.
    kq_drivergl.glMatrixMode(GL_MODELVIEW);
    kq_drivergl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    kq_drivergl.glClearDepth(1.0);
    kq_drivergl.glDepthMask(GL_TRUE);
    kq_drivergl_drawstate();
    // Texture levels of 1 or 2 texels a row, and captures of any width, are
    // packed tight.
    kq_drivergl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    kq_drivergl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

constexpr int kq_drivergl_logsize = 512;

// A compiled shader, or 0 after the two message boxes and the process end.
GLuint kq_drivergl_compile(GLenum type, const char *source, const char *failure)
{
    GLuint shader = kq_drivergl3.glCreateShader(type);
    kq_drivergl3.glShaderSource(shader, 1, &source, nullptr);
    kq_drivergl3.glCompileShader(shader);
    GLint compiled = GL_FALSE;
    kq_drivergl3.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    // Success takes both a true compile status and no pending GL error.
    if (kq_drivergl.glGetError() == GL_NO_ERROR && compiled == GL_TRUE)
        return shader;
    // The buffer is zeroed and one byte longer than the size passed on, so the text is terminated
    // even if nothing is written to it. The log has to be read before the shader is deleted.
    char log[kq_drivergl_logsize + 1] = {};
    kq_drivergl3.glGetShaderInfoLog(shader, kq_drivergl_logsize, nullptr, log);
    kq_drivergl3.glDeleteShader(shader);
    kq_driver_messagebox(failure);
    kq_driver_messagebox(log);
    kq_driver_exit();
    return 0;
}

// Holds the addresses of the source pointers rather than the pointers themselves. Those are plain
// variables whose values can't be used in a constexpr table, while their addresses can; the text
// is read when the programs are built.
struct kq_tdriverglprogram {
    const char *const *vertex;
    const char *const *fragment;
    const char *vertexfailure;
    const char *fragmentfailure;
};

constexpr kq_tdriverglprogram kq_drivergl_programs[2] = {
    {&kq_drivergl_vertexprogramgour, &kq_drivergl_fragmentprogramgour,
     "OpenGL 4.x vertex program gour glCompileShader() error:",
     "OpenGL 4.x fragment program gour glCompileShader() error:"},
    {&kq_drivergl_vertexprogramgourmap, &kq_drivergl_fragmentprogramgourmap,
     "OpenGL 4.x vertex program gourmap glCompileShader() error:",
     "OpenGL 4.x fragment program gourmap glCompileShader() error:"},
};

// Also copes with a half-built set: each id is tested before it is deleted, then cleared, so a
// second call does nothing.
void kq_drivergl_deleteprograms()
{
    // With no program there is nothing to delete, and returning here also avoids calls through the
    // shader table, which is not loaded for the other driver id.
    if (ptr_tdrivergl.programs[0] == 0 && ptr_tdrivergl.programs[1] == 0)
        return;
    // OpenGL only marks a program for deletion while it is in use, so it is released first.
    kq_drivergl3.glUseProgram(0);
    for (int i = 1; i >= 0; i--) {
        for (GLuint shader : {ptr_tdrivergl.vertexshaders[i], ptr_tdrivergl.fragmentshaders[i]})
            if (shader != 0)
                kq_drivergl3.glDeleteShader(shader);
        if (ptr_tdrivergl.programs[i] != 0)
            kq_drivergl3.glDeleteProgram(ptr_tdrivergl.programs[i]);
        ptr_tdrivergl.programs[i] = ptr_tdrivergl.vertexshaders[i] = ptr_tdrivergl.fragmentshaders[i] = 0;
    }
}

// False when a shader failed (the process end was asked for).
bool kq_drivergl_buildprograms()
{
    for (int i = 0; i < 2; i++) {
        const kq_tdriverglprogram &p = kq_drivergl_programs[i];
        // The program id is stored before its shaders are compiled, and each shader id as soon as
        // it exists. After a failure, kq_drivergl_deleteprograms can therefore find everything
        // made so far.
        ptr_tdrivergl.programs[i] = kq_drivergl3.glCreateProgram();
        GLuint vertex = kq_drivergl_compile(GL_VERTEX_SHADER, *p.vertex, p.vertexfailure);
        if (vertex == 0)
            return false;
        ptr_tdrivergl.vertexshaders[i] = vertex;
        GLuint fragment = kq_drivergl_compile(GL_FRAGMENT_SHADER, *p.fragment, p.fragmentfailure);
        if (fragment == 0)
            return false;
        ptr_tdrivergl.fragmentshaders[i] = fragment;
        kq_drivergl3.glAttachShader(ptr_tdrivergl.programs[i], vertex);
        kq_drivergl3.glAttachShader(ptr_tdrivergl.programs[i], fragment);
        kq_drivergl3.glLinkProgram(ptr_tdrivergl.programs[i]);
    }
    // glUniform1i acts on the program in use, so the textured program is selected before its
    // sampler is pointed at texture unit 0. It stays selected afterwards.
    kq_drivergl3.glUseProgram(ptr_tdrivergl.programs[1]);
    kq_drivergl3.glUniform1i(kq_drivergl3.glGetUniformLocation(ptr_tdrivergl.programs[1], "texture0"), 0);
    return true;
}

} // namespace

int kq_drivergl_screensetmode(int driverid)
{
    // The teardown comes first because it relies on the old tilecount and frees the old frame
    // buffer before a new one is allocated.
    kq_drivergl_screenunsetmode();
    kq_drivergl_screenview().allocbuffer();
    kq_drivergl_screenview().setbuffer1(kq_drivergl_screenview().getbuffer());
    kq_drivergl_screenview().setbuffer2(kq_drivergl_screenview().getbuffer());
    if (driverid == kq_driver_screenidopengl2) {
        // Without every entry point the path cannot run at all.
        if (kq_drivergl_loadtable3() != 0) {
            kq_driver_messagebox("Cannot create NSOpenGLPixelFormat context!");
            kq_driver_exit();
            return -1;
        }
        ptr_tdrivergl.compressedteximage = kq_drivergl3.glCompressedTexImage2D;
        if (!kq_drivergl_buildprograms()) {
            kq_drivergl_deleteprograms();
            return -1;
        }
    } else {
        // This is null when the extension isn't listed, which the format probe takes as no
        // compressed textures.
        ptr_tdrivergl.compressedteximage = reinterpret_cast<kq_tdriverglcompressed>(
            kq_drivergl_getopenglextension("GL_ARB_texture_compression", "glCompressedTexImage2DARB"));
    }
    kq_drivergl_basestate();
    // The tile cache outlives the mode: rebuilt for the new size.
    if (ptr_tdrivergl.tilecount != 0)
        ptr_tdrivergl.tilecount =
            kq_drivergl_tilecount(kq_drivergl_screenview().getsizex(), kq_drivergl_screenview().getsizey());
    kq_drivergl_createtextures();
    kq_drivergl_probeformats();
    return 0;
}

int kq_drivergl_screenunsetmode()
{
    // The programs are told by their ids: the mode record already names
    // the next mode's driver when a mode set tears the old one down.
    kq_drivergl_deleteprograms();
    // An allocated frame buffer is the sign that a mode was set, so the call does nothing here
    // before the first mode.
    if (kq_drivergl_screenview().getbuffer() != nullptr) {
        kq_drivergl_screenview().deallocbuffer();
        kq_drivergl_deletetextures();
    }
    if (ptr_tdrivergl.conversiontable != nullptr)
        kq_mem_dealloc(ptr_tdrivergl.conversiontable);
    // Cleared so that the next format probe builds the table again if its context needs one.
    ptr_tdrivergl.conversiontable = nullptr;
    return 0;
}

// A negative argument asks for the present setting, zero turns the cache off and a positive value
// turns it on. The result is the setting after the call, and asking for the one already in force
// leaves the textures alone.
int kq_drivergl_enablefastflush(int on)
{
    if (on < 0)
        return ptr_tdrivergl.tilecount != 0 ? 1 : 0;
    if ((on > 0) == (ptr_tdrivergl.tilecount != 0))
        return on > 0 ? 1 : 0;
    // Textures exist only while a context does.
    bool live = ptr_tdrivergl.textures != nullptr;
    if (live)
        kq_drivergl_deletetextures();
    // The count changes between deletion and creation because both read it. With no textures yet,
    // just the setting is kept, and the next mode set creates the textures to match.
    ptr_tdrivergl.tilecount =
        on > 0 ? kq_drivergl_tilecount(kq_drivergl_screenview().getsizex(), kq_drivergl_screenview().getsizey()) : 0;
    if (live)
        kq_drivergl_createtextures();
    return on > 0 ? 1 : 0;
}

// Draws the whole frame buffer over the content area and leaves the buffer swap to others. It
// returns 0 in all cases, also when there is no frame, texture or scratch memory to work with.
int kq_drivergl_screenflush2d()
{
    const uint16_t *frame = kq_drivergl_screenview().getbuffer();
    int w = kq_drivergl_screenview().getsizex(), h = kq_drivergl_screenview().getsizey();
    if (frame == nullptr || ptr_tdrivergl.textures == nullptr || w <= 0 || h <= 0)
        return 0;
    bool cached = ptr_tdrivergl.tilecount != 0 && ptr_tdrivergl.caches != nullptr;
    uint16_t *scratch = nullptr;
    if (!cached) {
        scratch = static_cast<uint16_t *>(kq_scratchbuffer_alloc(kq_drivergl_tile16bytes));
        if (scratch == nullptr)
            return 0;
        // The single texture stays bound for all tiles: each upload replaces its image after the
        // previous tile has been drawn from it.
        kq_drivergl.glBindTexture(GL_TEXTURE_2D, ptr_tdrivergl.textures[0]);
        kq_drivergl_setparameters();
    }
    // The 3D back end's state and bound texture are no longer what it set:
    // its next shader call, or a refresh, sets them again.
    ptr_tdrivergl.currenttype = -1;
    ptr_tdrivergl.currentmaterial = kq_drivergl_nomaterial;
    kq_drivergl.glDisable(GL_DITHER);
    kq_drivergl.glDepthMask(GL_FALSE);
    kq_drivergl.glDisable(GL_DEPTH_TEST);
    kq_drivergl.glDisable(GL_CULL_FACE);
    kq_drivergl.glEnable(GL_TEXTURE_2D);
    kq_drivergl.glDisable(GL_BLEND);
    kq_drivergl.glDisable(GL_ALPHA_TEST);
    // Identity matrices are needed because glOrtho multiplies the current matrix instead of
    // replacing it.
    for (GLenum m : {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW}) {
        kq_drivergl.glMatrixMode(m);
        kq_drivergl.glLoadIdentity();
    }
    // The viewport has the size of the content area while the projection spans the frame buffer,
    // so a frame of another size is stretched to fill it.
    int cw = kq_driver_screengetsizex(), ch = kq_driver_screengetsizey();
    kq_drivergl.glViewport(0, 0, cw, ch);
    kq_drivergl.glScissor(0, 0, cw, ch);
    kq_drivergl.glMatrixMode(GL_PROJECTION);
    // y grows downwards, as in the frame buffer.
    kq_drivergl.glOrtho(0.0, w, h, 0.0, 0.0, 1.0);
    kq_drivergl.glMatrixMode(GL_MODELVIEW);
    // A nonzero id means the shader path is active, and the quads need the textured program,
    // whichever one 3D drawing used last. Without programs the fixed pipeline does the same work.
    if (ptr_tdrivergl.programs[1] != 0)
        kq_drivergl3.glUseProgram(ptr_tdrivergl.programs[1]);
    kq_drivergl.glEnableClientState(GL_VERTEX_ARRAY);
    kq_drivergl.glEnableClientState(GL_COLOR_ARRAY);
    kq_drivergl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    // As many tiles as the mode has: a display of any size shows every row.
    int n = kq_drivergl_layouttiles(w, h, nullptr, 0);
    auto *tiles = static_cast<kq_tdrivergltile *>(
        kq_scratchbuffer_alloc(static_cast<int>(static_cast<size_t>(n) * sizeof(kq_tdrivergltile))));
    if (tiles == nullptr)
        n = 0;
    else
        kq_drivergl_layouttiles(w, h, tiles, n);
    // Keeps the index within the texture and cache arrays, which were sized by tilecount.
    if (cached && n > ptr_tdrivergl.tilecount)
        n = ptr_tdrivergl.tilecount;
    for (int i = 0; i < n; i++) {
        const kq_tdrivergltile &t = tiles[i];
        // The frame buffer is w pixels wide without padding, so a tile at x 256, y 256 in a 640
        // wide mode starts at 256 * 640 + 256 = 164096.
        const uint16_t *source = frame + static_cast<ptrdiff_t>(t.y) * w + t.x;
        if (cached) {
            // The cache mirrors what the texture holds. Pixels are compared and copied in one
            // pass, and a single difference causes the whole tile to be uploaded. Cache rows are
            // 256 pixels apart even for a narrow tile, as the upload expects.
            uint16_t *cache = ptr_tdrivergl.caches[i];
            bool changed = false;
            for (int y = 0; y < t.h; y++) {
                const uint16_t *in = source + static_cast<ptrdiff_t>(y) * w;
                uint16_t *out = cache + y * kq_drivergl_tileside;
                for (int x = 0; x < t.w; x++)
                    if (out[x] != in[x]) {
                        out[x] = in[x];
                        changed = true;
                    }
            }
            kq_drivergl.glBindTexture(GL_TEXTURE_2D, ptr_tdrivergl.textures[i]);
            kq_drivergl_setparameters();
            if (changed)
                kq_drivergl_upload(cache);
        } else {
            // Rows are spread to the 256 pixel pitch of the texture. Pixels beyond a partial tile
            // keep older contents, which the quad's texture coordinates leave out.
            for (int y = 0; y < t.h; y++)
                std::memcpy(scratch + y * kq_drivergl_tileside, source + static_cast<ptrdiff_t>(y) * w,
                            static_cast<size_t>(t.w) * 2);
            kq_drivergl_upload(scratch);
        }
        kq_drivergl_drawquad(t);
    }
    // With depth writes left off, a later glClear would not clear the depth buffer either.
    // Culling, blending and the alpha test stay disabled, so 3D drawing has to enable them as
    // needed.
    kq_drivergl.glDepthMask(GL_TRUE);
    kq_drivergl.glEnable(GL_DEPTH_TEST);
    kq_drivergl.glEnable(GL_DITHER);
    kq_scratchbuffer_dealloc(tiles);
    kq_scratchbuffer_dealloc(scratch);
    return 0;
}

// With an extension name, the function is looked up only if the context lists that extension; a
// null or empty name skips the check. With an extension but no function it returns 1 as a plain
// yes, which must not be called or dereferenced.
void *kq_drivergl_getopenglextension(const char *extension, const char *function)
{
    if (extension != nullptr && extension[0] != 0) {
        const char *list = reinterpret_cast<const char *>(kq_drivergl.glGetString(GL_EXTENSIONS));
        if (list == nullptr)
            return nullptr;
        size_t len = std::strlen(extension);
        bool found = false;
        for (const char *word = list; *word != 0 && !found;) {
            const char *end = std::strchr(word, ' ');
            size_t n = end != nullptr ? static_cast<size_t>(end - word) : std::strlen(word);
            // The lengths have to agree as well as the letters, or GL_EXT_texture would be found
            // inside GL_EXT_texture3D. Case is ignored. A double space gives a word of length 0,
            // which can't match.
            found = n == len && strncasecmp(word, extension, n) == 0;
            if (end == nullptr)
                break;
            word = end + 1;
        }
        if (!found)
            return nullptr;
        if (function == nullptr || function[0] == 0)
            return reinterpret_cast<void *>(1);
    }
    if (function == nullptr)
        return nullptr;
    return kq_driver_getopengllibrary(function);
}

// Takes one pending error from OpenGL and reports it with the caller's file and line. It returns 1
// when something was reported and 0 otherwise.
int kq_drivergl_verifyglerror(const char *file, int line)
{
    struct kq_tdriverglerror {
        GLenum code;
        const char *message;
    };
    static constexpr kq_tdriverglerror errors[] = {
        {GL_INVALID_ENUM, "OpenGl error detected: GL_INVALID_ENUM"},
        {GL_INVALID_VALUE, "OpenGl error detected: GL_INVALID_VALUE"},
        {GL_STACK_OVERFLOW, "OpenGl error detected: GL_STACK_OVERFLOW"},
        {GL_STACK_UNDERFLOW, "OpenGl error detected: GL_STACK_UNDERFLOW"},
        {GL_OUT_OF_MEMORY, "OpenGl error detected: GL_OUT_OF_MEMORY"},
        {0x8031, "OpenGl error detected: GL_TABLE_TOO_LARGE"},
    };
    GLenum e = kq_drivergl.glGetError();
    // GL_INVALID_OPERATION is passed over like no error, though reading it has already cleared it.
    if (e == GL_NO_ERROR || e == GL_INVALID_OPERATION)
        return 0;
    // Stays in place when the code matches no entry of the table.
    const char *message = "OpenGl error detected: GL_UNKNOWN_ERROR";
    for (const kq_tdriverglerror &k : errors)
        if (k.code == e)
            message = k.message;
    kq_sys_interrupt(message, file, line);
    return 1;
}
