/*
 * Draws simple shapes (sprites, boxes, spheres, circles, lines, points) by sending vertices
 * between kq_render_begin() and kq_render_end(). Sprites, points, the bloom and the video frame
 * all end in quad(), and lines share line(), which differs only by mode. Only the bloom and the
 * video frame call kq_render_shader() themselves; for other shapes the caller sets the shader
 * beforehand. Angles count 8192 units a turn, and texture coordinates run from 0 to 255 across a
 * texture.
 */
#include <algorithm>
#include <cstdint>

#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_math.h"
#include "kq_render.h"
#include "kq_sys.h"
#include "kq_videostream.h"

namespace {

// Keeps a table index within one turn, for negative angles too: -2048 wraps to 6144, the same
// direction.
constexpr uint32_t kq_rendershape_anglemask = 0x1fff;
constexpr int kq_rendershape_halfturn = 4096;
constexpr int kq_rendershape_turn = 8192;
constexpr int kq_rendershape_circlestep = 64; // 128 vertices a turn
constexpr int kq_rendershape_spheremin = 3;
constexpr float kq_rendershape_opaque = 255.0f;
constexpr float kq_rendershape_texturemax = 255.0f;
// The corners of a turned quad: 225, 315, 45 and 135 degrees.
constexpr uint32_t kq_rendershape_corner[4] = {5120, 7168, 1024, 3072};
// Texture corners of a whole texture, in vertex order.
constexpr float kq_rendershape_wholeu[4] = {0.0f, 255.0f, 255.0f, 0.0f};
constexpr float kq_rendershape_wholev[4] = {255.0f, 255.0f, 0.0f, 0.0f};
constexpr float kq_rendershape_unzoomedmin = 0.999f;
constexpr float kq_rendershape_unzoomedmax = 1.001f;
constexpr float kq_rendershape_unzoomed = 0.5f;
constexpr float kq_rendershape_zoomed = 0.70710677f; // the corner's distance on the unit ellipse
constexpr float kq_rendershape_pointsize = 1.25f;
constexpr float kq_rendershape_centre = 128.0f;
constexpr float kq_rendershape_screen = 256.0f;
constexpr float kq_rendershape_bloomcentre = 127.5f;
constexpr int kq_rendershape_bloomspreadmax = 256;
constexpr float kq_rendershape_bloomspreadscale = 0.0625f;
constexpr int kq_rendershape_bloommin = 4;
constexpr int kq_rendershape_bloommax = 255;
constexpr int kq_rendershape_typemaptrans = 13;
constexpr int kq_rendershape_typegourmaptrans = 20;
constexpr int kq_rendershape_typemap = 12;

float sine(uint32_t angle)
{
    return kq_math_fsin[angle & kq_rendershape_anglemask];
}

float cosine(uint32_t angle)
{
    return kq_math_fcos[angle & kq_rendershape_anglemask];
}

void vertex(float x, float y, float z)
{
    kq_render_vertex(x, y, z, kq_rendershape_opaque, kq_rendershape_opaque, kq_rendershape_opaque,
                     kq_rendershape_opaque);
}

void texturedvertex(float x, float y, float z, float u, float v)
{
    vertex(x, y, z);
    // The coordinates go after the vertex they belong to, so the two calls must stay in this
    // order.
    kq_render_mapchannel(u, v);
}

// A screen quad about (x, y) of half sizes hw, hh with texture corners u, v
// in vertex order; turned, the corners lie on the ellipse of the half sizes.
void quad(float x, float y, float z, float hw, float hh, int angle, const float (&u)[4], const float (&v)[4])
{
    kq_render_begin(kq_render_modescreen);
    // Testing the masked angle makes whole turns such as 8192 or -8192 count as unturned, so they
    // take the exact corners with no table lookup.
    if ((static_cast<uint32_t>(angle) & kq_rendershape_anglemask) == 0) {
        const float cx[4] = {x - hw, x + hw, x + hw, x - hw};
        const float cy[4] = {y + hh, y + hh, y - hh, y - hh};
        for (int k = 0; k < 4; k++)
            texturedvertex(cx[k], cy[k], z, u[k], v[k]);
    } else {
        for (int k = 0; k < 4; k++) {
            // Corners come in the same order as the unturned ones, so u[k] and v[k] fit both
            // branches. At angle 0 the first would be 225 degrees: cosine and sine are both
            // negative, and the subtraction puts it at smaller x and larger y, like (x - hw, y +
            // hh).
            const uint32_t a = static_cast<uint32_t>(angle) + kq_rendershape_corner[k];
            texturedvertex(x + hw * cosine(a), y - hh * sine(a), z, u[k], v[k]);
        }
    }
    kq_render_end();
}

// Texture corners (0, 255), (255, 255), (255, 0), (0, 0) of a world quad.
void boxface(const float (&p)[4][3])
{
    kq_render_begin(kq_render_modeoneside);
    for (int k = 0; k < 4; k++)
        texturedvertex(p[k][0], p[k][1], p[k][2], kq_rendershape_wholeu[k], kq_rendershape_wholev[k]);
    kq_render_end();
}

// Travels through the void pointer of kq_render_spheregrid() to spherevertex(). The same n divides
// both the half turn from pole to pole and the full turn around the y axis.
struct kq_trendersphere {
    float x, y, z, radius;
    int n;
};

// The grid also asks for j = -1 and j = n. The angle wraps there but the texture coordinate runs
// on: with n = 8, j = -1 gives phi 7168 and u = -31.875, so the column at the seam spans one
// eighth of the texture like its neighbours.
void spherevertex(const kq_trendersphere &s, int i, int j)
{
    const uint32_t theta = kq_render_sphereangle(i, s.n, kq_rendershape_halfturn);
    const uint32_t phi = kq_render_sphereangle(j, s.n, kq_rendershape_turn);
    const float st = sine(theta);
    const float n = static_cast<float>(s.n);
    texturedvertex(s.x + s.radius * st * cosine(phi), s.y + s.radius * cosine(theta),
                   s.z + s.radius * sine(phi) * st, static_cast<float>(j) * kq_rendershape_texturemax / n,
                   static_cast<float>(i) * kq_rendershape_texturemax / n);
}

void line(int mode, float x1, float y1, float z1, float x2, float y2, float z2)
{
    kq_render_begin(mode);
    vertex(x1, y1, z1);
    vertex(x2, y2, z2);
    // The end point is repeated to give the primitive three vertices, a triangle without area.
    vertex(x2, y2, z2);
    kq_render_end();
}

// One frame of a video over the whole screen, the frame's pixels in the
// player's material first.
void videotexturedisplay(int material, const uint16_t *pixels, int width, int height)
{
    if (kq_eng3d_isinstalled() == 0)
        return;
    kq_eng3d_clearscreen();
    kq_eng3d_begin3d();
    // Without pixels the upload is skipped and the sprite shows what the material already holds.
    if (pixels != nullptr)
        kq_eng3d_updatematerial(kq_eng3d_getindexedmaterial3d(material), pixels, width, height);
    kq_render_shader(0, material, 255, 255, 255, 255, kq_rendershape_typemap);
    kq_render_sprite(kq_rendershape_centre, kq_rendershape_centre, kq_driver_getznearlimit(), kq_rendershape_screen,
                     kq_rendershape_screen);
    kq_eng3d_end3d();
    kq_eng3d_flush();
}

} // namespace

// The frame cycle links this unit (its overlays are sprites), so every
// program with the pipeline shows videos on textures.
[[maybe_unused]] const bool kq_rendershape_videolent =
    (kq_videostream_settexturedisplay(&videotexturedisplay), true);

// The sizes are half extents: sizex = 1 spans x - 1 to x + 1.
void kq_render_box(float x, float y, float z, float sizex, float sizey, float sizez)
{
    const float xp = x + sizex, xm = x - sizex;
    const float yp = y + sizey, ym = y - sizey;
    const float zp = z + sizez, zm = z - sizez;
    // Every face winds the same way seen from outside, which the one-sided mode depends on;
    // swapping corners would turn a face inward, as would an odd number of negative sizes.
    const float faces[6][4][3] = {
        {{xp, yp, zp}, {xm, yp, zp}, {xm, ym, zp}, {xp, ym, zp}},
        {{xp, yp, zm}, {xp, ym, zm}, {xm, ym, zm}, {xm, yp, zm}},
        {{xp, yp, zp}, {xp, yp, zm}, {xm, yp, zm}, {xm, yp, zp}},
        {{xp, ym, zp}, {xm, ym, zp}, {xm, ym, zm}, {xp, ym, zm}},
        {{xp, yp, zp}, {xp, ym, zp}, {xp, ym, zm}, {xp, yp, zm}},
        {{xm, yp, zp}, {xm, yp, zm}, {xm, ym, zm}, {xm, ym, zp}},
    };
    for (const auto &f : faces)
        boxface(f);
}

// A negative product truncates toward zero; the mask wraps it.
uint32_t kq_render_sphereangle(int k, int n, int turn)
{
    // With k = 1, n = 3 and a turn of 8192 this is 2730.67, cut to 2730; k = -1 gives -2730, which
    // wraps to 5462. The cast passes through int32_t because converting a negative float straight
    // to unsigned is undefined. n must not be zero.
    const float q = static_cast<float>(k) / static_cast<float>(n) * static_cast<float>(turn);
    return static_cast<uint32_t>(static_cast<int32_t>(q)) & kq_rendershape_anglemask;
}

// Sends n * n primitives, each corner coming from the callback, which must accept j from -1 to n.
// Rows 1 to n - 1 come first, then the row that closes at i = n.
void kq_render_spheregrid(int mode, int n, void (*corner)(int i, int j, void *user), void *user)
{
    for (int i = 1; i < n; i++)
        for (int j = 0; j < n; j++) {
            kq_render_begin(mode);
            corner(i, j, user);
            corner(i, j - 1, user);
            // In the first row both upper corners would fall on the pole, so the fourth is left
            // out and the face is a triangle.
            corner(i - 1, j - 1, user);
            if (i > 1)
                corner(i - 1, j, user);
            kq_render_end();
        }
    // The last row meets at the other pole, again in triangles. They start from the upper edge and
    // step j forward, which keeps the winding of the faces above.
    for (int j = 0; j < n; j++) {
        kq_render_begin(mode);
        corner(n - 1, j, user);
        corner(n - 1, j + 1, user);
        corner(n, j + 1, user);
        kq_render_end();
    }
}

void kq_render_sphere(float x, float y, float z, float radius, int n)
{
    // Fewer than 3 divisions enclose no volume, so n is raised. The grid finishes before this
    // function returns, so handing it the address of a local is enough.
    const kq_trendersphere s = {x, y, z, radius, std::max(n, kq_rendershape_spheremin)};
    kq_render_spheregrid(
        kq_render_modeoneside, s.n,
        [](int i, int j, void *user) { spherevertex(*static_cast<const kq_trendersphere *>(user), i, j); },
        const_cast<kq_trendersphere *>(&s));
}

void kq_render_circle(float x, float y, float z, float radiusx, float radiusy, float u, float v, float radiusu,
                      float radiusv, int angle)
{
    kq_render_begin(kq_render_modescreen);
    for (uint32_t a = 0; a < kq_rendershape_turn; a += kq_rendershape_circlestep) {
        // The angle turns only the texture, not the outline. Unsigned addition lets a negative
        // angle wrap, and the mask in the lookups brings it back into the turn.
        const uint32_t b = a + static_cast<uint32_t>(angle);
        texturedvertex(x + radiusx * cosine(a), y + radiusy * sine(a), z, u + radiusu * cosine(b),
                       v + radiusv * sine(b));
    }
    kq_render_end();
}

// u and v name the centre of the texture block, not its corner: u = 64 with a texturewidth of 32
// covers 48 to 80.
void kq_render_spriteblock(float x, float y, float z, float width, float height, float u, float v, float texturewidth,
                           float textureheight, int angle)
{
    const float htw = texturewidth / 2.0f, hth = textureheight / 2.0f;
    const float tu[4] = {u - htw, u + htw, u + htw, u - htw};
    const float tv[4] = {v + hth, v + hth, v - hth, v - hth};
    quad(x, y, z, width / 2.0f, height / 2.0f, angle, tu, tv);
}

void kq_render_spriterotozoom(float x, float y, float z, float width, float height, float zoom, int angle)
{
    // The zoomed factor allows for quad() placing turned corners on the ellipse: zoom 2 gives f =
    // 1.414, and at 45 degrees to the axes each corner lies 1.414 * 0.7071 = 1 width from the
    // centre, so the sprite is two widths wide.
    const float f = zoom >= kq_rendershape_unzoomedmin && zoom <= kq_rendershape_unzoomedmax
                        ? kq_rendershape_unzoomed
                        : zoom * kq_rendershape_zoomed;
    quad(x, y, z, width * f, height * f, angle, kq_rendershape_wholeu, kq_rendershape_wholev);
}

void kq_render_sprite(float x, float y, float z, float width, float height)
{
    quad(x, y, z, width / 2.0f, height / 2.0f, 0, kq_rendershape_wholeu, kq_rendershape_wholev);
}

void kq_render_bloom(int material, int type, int intensity, int spread)
{
    const int nb = kq_eng3d_getnbmaterial3d();
    // A material count of 0 lets any index from 0 up through; only negative ones are refused then.
    if (material < 0 || (nb != 0 && material >= nb)) {
        kq_sys_interrupt("kq_render_bloom() error, invalid material index!", __FILE__, __LINE__);
        return;
    }
    if (intensity <= kq_rendershape_bloommin)
        return;
    if ((ptr_teng3dview.flags & kq_eng3d_flaghardware) != 0 && kq_driver_extgetint(kq_driverext_screentomaterial) == 0)
        return;
    // The screen must be copied into the material before the sprite below draws over it.
    const int i = std::min(intensity, kq_rendershape_bloommax);
    // With no table loaded the index names no material: nothing receives the
    // screen (the channel still takes the index, as any channel does).
    if (kq_tmaterial3d *m = kq_eng3d_getindexedmaterial3d(material); m != nullptr)
        kq_eng3d_screentomaterial(m);
    // These two types take the intensity in the first colour value and leave the others full; the
    // rest do the reverse.
    if (type == kq_rendershape_typemaptrans || type == kq_rendershape_typegourmaptrans)
        kq_render_shader(0, material, i, 255, 255, 255, type);
    else
        kq_render_shader(0, material, 255, i, i, i, type);
    // Spread adds a sixteenth of its value: 256 gives a size of 272, reaching from -8.5 to 263.5
    // around the centre.
    const float size = kq_rendershape_screen +
                       static_cast<float>(std::clamp(spread, 0, kq_rendershape_bloomspreadmax)) *
                           kq_rendershape_bloomspreadscale;
    kq_render_sprite(kq_rendershape_bloomcentre, kq_rendershape_bloomcentre, kq_driver_getznearlimit(), size, size);
}

void kq_render_point(float x, float y, float z)
{
    // Converts clip window positions to the 256 unit screen, so the window must not be empty. In a
    // window 640 wide starting at 0, fx is 0.4: x = 320 lands on 128 and the point is 0.5 units
    // wide, still 1.25 pixels.
    const float fx = kq_rendershape_screen / (ptr_teng3dview.clipright - ptr_teng3dview.clipleft);
    const float fy = kq_rendershape_screen / (ptr_teng3dview.clipbottom - ptr_teng3dview.cliptop);
    kq_render_sprite((x - ptr_teng3dview.clipleft) * fx, (y - ptr_teng3dview.cliptop) * fy, z, kq_rendershape_pointsize * fx,
                     kq_rendershape_pointsize * fy);
}

void kq_render_line3d(float x1, float y1, float z1, float x2, float y2, float z2)
{
    line(kq_render_modetwoside, x1, y1, z1, x2, y2, z2);
}

void kq_render_line2d(float x1, float y1, float z1, float x2, float y2, float z2)
{
    line(kq_render_modescreen, x1, y1, z1, x2, y2, z2);
}
