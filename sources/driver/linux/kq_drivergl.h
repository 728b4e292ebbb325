#ifndef KQ_DRIVERGL_H
#define KQ_DRIVERGL_H

// The OpenGL half of the 2D present. Every GL call goes through one table
// of entry points fetched by name, so nothing links against GL and tests
// can stand in for the context.

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>

#include "kq_driver.h"

#define KQ_DRIVERGL_ENTRIES(X)                                                                     \
    X(GLenum, glGetError, (void))                                                                  \
    X(const GLubyte *, glGetString, (GLenum))                                                      \
    X(void, glGenTextures, (GLsizei, GLuint *))                                                    \
    X(void, glDeleteTextures, (GLsizei, const GLuint *))                                           \
    X(void, glBindTexture, (GLenum, GLuint))                                                       \
    X(void, glTexParameteri, (GLenum, GLenum, GLint))                                              \
    X(void, glTexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *)) \
    X(void, glEnable, (GLenum))                                                                    \
    X(void, glDisable, (GLenum))                                                                   \
    X(void, glDepthMask, (GLboolean))                                                              \
    X(void, glMatrixMode, (GLenum))                                                                \
    X(void, glLoadIdentity, (void))                                                                \
    X(void, glOrtho, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))                 \
    X(void, glViewport, (GLint, GLint, GLsizei, GLsizei))                                          \
    X(void, glScissor, (GLint, GLint, GLsizei, GLsizei))                                           \
    X(void, glEnableClientState, (GLenum))                                                         \
    X(void, glVertexPointer, (GLint, GLenum, GLsizei, const void *))                               \
    X(void, glColorPointer, (GLint, GLenum, GLsizei, const void *))                                \
    X(void, glTexCoordPointer, (GLint, GLenum, GLsizei, const void *))                             \
    X(void, glDrawArrays, (GLenum, GLint, GLsizei))                                                \
    X(void, glClearColor, (GLclampf, GLclampf, GLclampf, GLclampf))                                \
    X(void, glClearDepth, (GLclampd))                                                              \
    X(void, glShadeModel, (GLenum))                                                                \
    X(void, glDepthFunc, (GLenum))                                                                 \
    X(void, glHint, (GLenum, GLenum))                                                              \
    X(void, glColorMaterial, (GLenum, GLenum))                                                     \
    X(void, glAlphaFunc, (GLenum, GLclampf))                                                       \
    X(void, glFlush, (void))                                                                       \
    X(void, glClear, (GLbitfield))                                                                 \
    X(void, glBlendFunc, (GLenum, GLenum))                                                         \
    X(void, glLoadMatrixf, (const GLfloat *))                                                      \
    X(void, glReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *))                \
    X(void, glPixelStorei, (GLenum, GLint))                                                        \
    X(void, glGetIntegerv, (GLenum, GLint *))                                                      \
    X(void, glTexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void *)) \
    X(void, glCullFace, (GLenum))                                                                  \
    X(void, glFrontFace, (GLenum))                                                                 \
    X(GLuint, glGenLists, (GLsizei))                                                               \
    X(void, glNewList, (GLuint, GLenum))                                                           \
    X(void, glEndList, (void))                                                                     \
    X(void, glCallList, (GLuint))                                                                  \
    X(void, glDeleteLists, (GLuint, GLsizei))                                                      \
    X(void, glBegin, (GLenum))                                                                     \
    X(void, glEnd, (void))                                                                         \
    X(void, glColor4ub, (GLubyte, GLubyte, GLubyte, GLubyte))                                      \
    X(void, glTexCoord2f, (GLfloat, GLfloat))                                                      \
    X(void, glVertex3f, (GLfloat, GLfloat, GLfloat))

// The shader path's entry points, fetched by name at its mode set. The
// compile status query is not one of the path's own names, but without it
// a shader that fails to compile would pass unnoticed.
#define KQ_DRIVERGL3_ENTRIES(X)                                                                    \
    X(void, glCompressedTexImage2D, (GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void *)) \
    X(GLuint, glCreateProgram, (void))                                                             \
    X(GLuint, glCreateShader, (GLenum))                                                            \
    X(void, glShaderSource, (GLuint, GLsizei, const GLchar *const *, const GLint *))               \
    X(void, glCompileShader, (GLuint))                                                             \
    X(void, glGetShaderInfoLog, (GLuint, GLsizei, GLsizei *, GLchar *))                            \
    X(void, glAttachShader, (GLuint, GLuint))                                                      \
    X(void, glLinkProgram, (GLuint))                                                               \
    X(void, glUseProgram, (GLuint))                                                                \
    X(void, glUniform1i, (GLint, GLint))                                                           \
    X(void, glDeleteShader, (GLuint))                                                              \
    X(void, glDeleteProgram, (GLuint))                                                             \
    X(GLint, glGetUniformLocation, (GLuint, const GLchar *))                                       \
    X(void, glGenBuffers, (GLsizei, GLuint *))                                                     \
    X(void, glBindBuffer, (GLenum, GLuint))                                                        \
    X(void, glBufferData, (GLenum, ptrdiff_t, const void *, GLenum))                               \
    X(void, glDeleteBuffers, (GLsizei, const GLuint *))                                            \
    X(void, glGenFramebuffers, (GLsizei, GLuint *))                                                \
    X(void, glDeleteFramebuffers, (GLsizei, const GLuint *))                                       \
    X(void, glBindFramebuffer, (GLenum, GLuint))                                                   \
    X(void, glFramebufferTexture2D, (GLenum, GLenum, GLenum, GLuint, GLint))                       \
    X(void, glBlitFramebuffer, (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum)) \
    X(void, glGetShaderiv, (GLuint, GLenum, GLint *))

struct kq_tdrivergltable {
#define KQ_DRIVERGL_FIELD(ret, name, args) ret(*name) args;
    KQ_DRIVERGL_ENTRIES(KQ_DRIVERGL_FIELD)
#undef KQ_DRIVERGL_FIELD
};

extern kq_tdrivergltable kq_drivergl;

struct kq_tdrivergl3table {
#define KQ_DRIVERGL_FIELD(ret, name, args) ret(*name) args;
    KQ_DRIVERGL3_ENTRIES(KQ_DRIVERGL_FIELD)
#undef KQ_DRIVERGL_FIELD
};

extern kq_tdrivergl3table kq_drivergl3;

// Fills the table from the host OpenGL library: 0 when every entry exists.
int kq_drivergl_loadtable();
// The shader path's table by name; a missing entry stays null.
int kq_drivergl_loadtable3();

// The sources of the shader path's two programs: the colour program and
// the textured one, which samples "texture0".
extern const char *kq_drivergl_vertexprogramgour;
extern const char *kq_drivergl_fragmentprogramgour;
extern const char *kq_drivergl_vertexprogramgourmap;
extern const char *kq_drivergl_fragmentprogramgourmap;

constexpr int kq_drivergl_tileside = 256;
constexpr uint32_t kq_drivergl_caprgb565 = 0x10;
constexpr uint32_t kq_drivergl_capbase = 0x600;

typedef void (*kq_tdriverglcompressed)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void *);

constexpr uint32_t kq_drivergl_caprgba4444 = 0x20;
constexpr uint32_t kq_drivergl_caprgba5551 = 0x40;
constexpr uint32_t kq_drivergl_capdxt1 = 0x80;
constexpr uint32_t kq_drivergl_capdxt5 = 0x100;

// The back end's vertex (kq_driver.h).
static_assert(sizeof(kq_tdriverglvertex) == 24);
static_assert(offsetof(kq_tdriverglvertex, red) == 12 && offsetof(kq_tdriverglvertex, u) == 16 &&
              offsetof(kq_tdriverglvertex, v) == 20);

constexpr int kq_drivergl_batchsize = 8192;  // vertices
constexpr int kq_drivergl_batchbytes = kq_drivergl_batchsize * static_cast<int>(sizeof(kq_tdriverglvertex));
// Above this many waiting vertices a new polygon draws the batch first.
constexpr int kq_drivergl_batchflush = 7930;

// A material's texture in the card; the material's renderer handle points
// at it while the texture is loaded.
struct kq_tdriverglmaterialhandle {
    int32_t code; // format code, also the texture type asked of the cache
    int32_t side; // of mip level 0
    uint32_t name;
};
static_assert(sizeof(kq_tdriverglmaterialhandle) == 12);

// The handles of one uploaded material array. Each array has room of its
// own, so an entry never moves or changes under another array's handle;
// a full-screen switch uploads every such array again.
struct kq_tmaterial3d;
struct kq_tdriverglhandletable {
    kq_tmaterial3d *array;
    int32_t count; // materials of the array's last upload (room for at least as many)
    kq_tdriverglmaterialhandle *entries;
    kq_tdriverglhandletable *next;
};

// Format codes of material textures.
constexpr int kq_drivergl_formatdxt1 = 2;
constexpr int kq_drivergl_formatdxt5 = 3;
constexpr int kq_drivergl_format565 = 4;
constexpr int kq_drivergl_format888 = 7;
constexpr int kq_drivergl_format565swap = 9;
constexpr int kq_drivergl_format4444 = 10;
constexpr int kq_drivergl_format4444swap = 12;
constexpr int kq_drivergl_format5551 = 13;
constexpr int kq_drivergl_format5551swap = 15;
constexpr int kq_drivergl_format8888 = 16;

struct kq_tdrivergl {
    uint32_t *conversiontable;  // 565 to 24-bit RGB, only when 565 textures are refused
    int32_t tilecount;          // 0: one shared present texture
    GLuint *textures;
    uint16_t **caches;          // one 256 x 256 cache a tile
    uint32_t capabilities;
    kq_tdriverglcompressed compressedteximage; // null without compressed textures
    int32_t videomemory;        // bytes of texture memory in use, kept by the 3D back end
    GLuint programs[2];         // shader path: colour, textured; 0 when none
    GLuint vertexshaders[2];
    GLuint fragmentshaders[2];
    // ---- 3D back end ----
    int32_t currenttype;             // -1 after a frame start, 0 the null type
    kq_tmaterial3d *currentmaterial; // kq_drivergl_nomaterial after a frame start
    kq_tdriverglhandletable *handles;
    kq_tdriverglvertex *batch;       // kq_drivergl_batchsize vertices, from install to uninstall
    kq_tdriverglvertex first;        // of the current polygon
    kq_tdriverglvertex previous;     // the last vertex received
    int32_t polygonindex;            // vertices of the current polygon so far
    int32_t batchcount;              // vertices waiting
    GLuint copyframebuffer;          // driver 3: made by the first screen-to-material copy
};

extern kq_tdrivergl ptr_tdrivergl;

struct kq_tdrivergltile {
    int x, y, w, h;
};

// The present's tiles of a w x h frame in upload order: full tiles row by
// row, the right strip, the bottom strip, the corner. Returns their number.
int kq_drivergl_layouttiles(int w, int h, kq_tdrivergltile *tiles, int max);
// Tiles the cache keeps for w x h: a spare row and column.
int kq_drivergl_tilecount(int w, int h);

// 1 turns the tile cache on, 0 off, negative only asks; 1 when it is on.
int kq_drivergl_enablefastflush(int on);
// The present textures of the current mode (shared, or tiles) and their release.
int kq_drivergl_createtextures();
int kq_drivergl_deletetextures();
// The OpenGL half of a mode set once the context is current: the frame
// buffer, the entry points of the driver id, the present textures and the
// format probes. Unset releases what set made.
int kq_drivergl_screensetmode(int driverid);
int kq_drivergl_screenunsetmode();
// Uploads the frame buffer and draws it over the content area.
int kq_drivergl_screenflush2d();
// The entry point of a listed extension, 1 for a listed one with no
// function asked, else 0.
void *kq_drivergl_getopenglextension(const char *extension, const char *function);
// A pending GL error other than an invalid operation is fatal.
int kq_drivergl_verifyglerror(const char *file, int line);

// The draw state a mode set and the 3D back end's install share: smooth
// shading, depth test less-or-equal, no lighting, colour material, dither,
// the alpha function of the binary types.
void kq_drivergl_drawstate();

// ---- 3D back end: frame, state and immediate faces ----

// The pipeline's flags the back end reads.
constexpr uint32_t kq_drivergl_flagoutput = 0x1;
constexpr uint32_t kq_drivergl_flagwireframe = 0x2;
constexpr uint32_t kq_drivergl_flagnotexture = 0x4;
constexpr uint32_t kq_drivergl_flagnomipmap = 0x20;

inline const kq_tdriverrender3dlend &kq_drivergl_pipeline()
{
    return *kq_driver_getrender3dlend();
}

// Driver 3: GLSL programs, buffer and frame buffer objects.
inline bool kq_drivergl_isshaderpath()
{
    return kq_driver_getscreenlend()->getdriverid() == kq_driver_screenidopengl2;
}

// No material is current: the first shader call binds whatever it gets.
inline kq_tmaterial3d *const kq_drivergl_nomaterial = reinterpret_cast<kq_tmaterial3d *>(~uintptr_t(0));

// The video memory estimate, the batch and the GL state of the 3D back end.
void kq_drivergl_render3dinstall();
void kq_drivergl_render3duninstall();
// A frame: projection, viewport and arrays from the pipeline's camera and
// clipping rectangle; stop draws what waits.
void kq_drivergl_render3dstart();
void kq_drivergl_render3dstop();
void kq_drivergl_render3dclearscreen();
// The state of a shader type (0 .. 25) and the material's texture.
void kq_drivergl_render3dshader(kq_tmaterial3d *material, int type);
void kq_drivergl_render3dbegin(int nbvertex);
// Camera space, colours 0 .. 255, u and v in 1/256 of the texture.
void kq_drivergl_render3dvertex(float x, float y, float z, float a, float r, float g, float b, float u, float v);
void kq_drivergl_render3dend();
// Draws the waiting vertices.
void kq_drivergl_render3dflushbatch();
// The window's colour buffer scaled into a width x height RGB565 picture.
void kq_drivergl_render3dscreencapture(uint16_t *buffer, int width, int height);
void kq_drivergl_render3dsetstaticcamera();
// The 3D present's own step before the swap.
void kq_drivergl_screenflush3d();
// Binds the material's texture and sets its filters by the material and
// the pipeline's flags; the material becomes current. Nothing for a null
// material or one without a texture.
void kq_drivergl_bindmaterial(kq_tmaterial3d *material);

// ---- 3D back end: material textures ----

void kq_drivergl_render3dloadmaterial(int count, kq_tmaterial3d *array);
void kq_drivergl_render3dunloadmaterial(int count, kq_tmaterial3d *array);
// Mip level 0 of a dynamic material from width x height 16-bit pixels.
void kq_drivergl_render3dupdatematerial(kq_tmaterial3d *material, const uint16_t *pixels, int width, int height);
void kq_drivergl_render3dscreentomaterial(kq_tmaterial3d *material);
int kq_drivergl_render3dgettexturesize(kq_tmaterial3d *material);
// The format code of a material: alpha and compressible (0 or 1), the
// texture types the cache stores (bit t for type t) and the capability word.
int kq_drivergl_chooseformat(uint32_t capabilities, int alpha, int compressible, uint32_t stored);

// ---- 3D back end: scene geometry ----

// Driver 3: one list kind of a static face list in a buffer object.
struct kq_tdriverglbuffer {
    uint32_t name;
    int32_t count; // vertices
};

// The geometry entry points of the dispatch: the scene module makes the
// copies through the geometry lend (kq_driver.h), which these call.
kq_tgeom *kq_drivergl_render3dloadstaticgeom(kq_tscn3d *scene);
void kq_drivergl_render3ddrawstaticgeom(kq_tgeom *handle);
void kq_drivergl_render3dunloadstaticgeom(kq_tgeom *handle);
kq_tgeom *kq_drivergl_render3dloaddynamicgeom(kq_tscn3d *scene);
void kq_drivergl_render3ddrawdynamicgeom(kq_tgeom *handle);
void kq_drivergl_render3dunloaddynamicgeom(kq_tgeom *handle);
// The full-screen switch: every listed scene's geometry out of the card
// (the lists kept) and its handles cleared; once the context is there
// again, loaded anew with the new handles stored.
void kq_drivergl_closescenegeom();
void kq_drivergl_openscenegeom();

#endif
