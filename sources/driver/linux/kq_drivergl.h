#ifndef KQ_DRIVERGL_H
#define KQ_DRIVERGL_H

// The OpenGL half of the 2D present. Every GL call goes through one table
// of entry points fetched by name, so nothing links against GL and tests
// can stand in for the context.

#include <GL/gl.h>

#include <cstdint>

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
    X(void, glDrawArrays, (GLenum, GLint, GLsizei))

struct kq_tdrivergltable {
#define KQ_DRIVERGL_FIELD(ret, name, args) ret(*name) args;
    KQ_DRIVERGL_ENTRIES(KQ_DRIVERGL_FIELD)
#undef KQ_DRIVERGL_FIELD
};

extern kq_tdrivergltable kq_drivergl;

// Fills the table from the host OpenGL library: 0 when every entry exists.
int kq_drivergl_loadtable();

constexpr int kq_drivergl_tileside = 256;
constexpr uint32_t kq_drivergl_caprgb565 = 0x10;
constexpr uint32_t kq_drivergl_capbase = 0x600;

typedef void (*kq_tdriverglcompressed)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void *);

constexpr uint32_t kq_drivergl_caprgba4444 = 0x20;
constexpr uint32_t kq_drivergl_caprgba5551 = 0x40;
constexpr uint32_t kq_drivergl_capdxt1 = 0x80;
constexpr uint32_t kq_drivergl_capdxt5 = 0x100;

struct kq_tdrivergl {
    uint32_t *conversiontable;  // 565 to 24-bit RGB, only when 565 textures are refused
    int32_t tilecount;          // 0: one shared present texture
    GLuint *textures;
    uint16_t **caches;          // one 256 x 256 cache a tile
    uint32_t capabilities;
    kq_tdriverglcompressed compressedteximage; // null without compressed textures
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

#endif
