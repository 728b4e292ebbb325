#include "kq_scn3d.h"

#include <cmath>
#include <cstdint>

#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_field.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_winboxprogress.h"

namespace {

// Objects that light tesselation and the lightmap pass leave alone: sprite,
// hidden and the per-frame effects.
constexpr uint32_t kq_scn3dbake_maskskip = kq_obj3d_flagsprite | kq_obj3d_flaghidden | kq_obj3d_maskeffect;
static_assert(kq_scn3dbake_maskskip == 0x87b);

constexpr int kq_scn3dbake_shadergourmap = 19;
constexpr int kq_scn3dbake_shadergourmapadd = 21;
constexpr float kq_scn3dbake_radiusmin = 0.1f;
constexpr int kq_scn3dbake_colourstep = 4096; // squared colour difference that counts as a change

struct vec3 {
    float x, y, z;
};

inline vec3 sub(vec3 a, vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline float dot(vec3 a, vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline vec3 cross(vec3 a, vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Left as it is when its length is 0.
inline vec3 unit(vec3 v)
{
    const float d = kq_driver_sqrt(dot(v, v));
    return d > 0.0f ? vec3{v.x / d, v.y / d, v.z / d} : v;
}

inline vec3 point(const kq_tvector3 &p)
{
    return {p.x, p.y, p.z};
}

int clampcolour(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// The integer part of a colour amount, a NaN as 0, kept within an int.
int colouramount(float v)
{
    constexpr float wide = 16777216.0f;
    return v >= wide ? static_cast<int>(wide) : v <= -wide ? -static_cast<int>(wide) : v == v ? static_cast<int>(v) : 0;
}

bool hasobj3d(const kq_tscn3d *s)
{
    return s != nullptr && s->obj3d != nullptr && s->nbobj3d > 0;
}

// The corners a face really holds inside the corner array, their points
// inside the points; 0 for a damaged face.
int facecorners(const kq_tobj3d &o, const kq_tobj3dface &f)
{
    if (o.pointface == nullptr || f.firstpointface < 0 || f.firstpointface > o.nbpointface - f.nbpoint)
        return 0;
    for (int k = 0; k < f.nbpoint; k++) {
        const int p = o.pointface[f.firstpointface + k].point;
        if (p < 0 || p >= o.nbpoint)
            return 0;
    }
    return f.nbpoint;
}

// ---- point lights ----

struct omnilight {
    kq_tscn3d *scn3d;
    float colour[4]; // 0, red, green, blue, each 0 .. 255
    vec3 at;
    float radius;
    bool raytrace;
    float welding2;
};

// A corner in shadow: the segment from the light meets something farther
// from the corner than the welding distance (its own surface is nearer).
// The segment starts the welding distance off the light towards the corner:
// a light on a surface (each radiosity light lies on its own triangle)
// would otherwise meet that surface at once and shadow every corner.
bool shadowed(const omnilight &l, vec3 p)
{
    const vec3 ray = sub(p, l.at);
    const float length2 = dot(ray, ray);
    if (!(length2 > l.welding2))
        return false;
    const float lift = kq_driver_sqrt(l.welding2 / length2);
    const vec3 start = {l.at.x + ray.x * lift, l.at.y + ray.y * lift, l.at.z + ray.z * lift};
    float ex = p.x, ey = p.y, ez = p.z;
    int32_t obj3d = -1, face = -1;
    float nx = 0.0f, ny = 0.0f, nz = 0.0f;
    if (kq_scn3d_testcol3dcylinderdst(l.scn3d, 0, start.x, start.y, start.z, 0.0f, &ex, &ey, &ez, &obj3d, &face,
                                      &nx, &ny, &nz) == 0)
        return false;
    const vec3 d = sub({ex, ey, ez}, p);
    return dot(d, d) > l.welding2;
}

// One corner at camera point p; normal null for simple light (half strength).
void lightcorner(const omnilight &l, kq_tobj3dpointface &c, vec3 p, const vec3 *normal)
{
    const vec3 towards = sub(l.at, p);
    const float d2 = dot(towards, towards);
    if (!(d2 < l.radius * l.radius))
        return;
    const float d = kq_driver_sqrt(d2);
    float factor = 1.0f - d / l.radius;
    if (normal == nullptr) {
        factor *= 0.5f;
    } else {
        // At the light itself there is no direction to face.
        if (!(d > 0.0f))
            return;
        factor *= dot(*normal, towards) / d;
    }
    if (!(factor > 0.0f))
        return;
    int add[4] = {0, 0, 0, 0};
    bool any = false;
    for (int k = kq_obj3d_colorred; k <= kq_obj3d_colorblue; k++) {
        add[k] = colouramount(l.colour[k] * factor);
        any = any || add[k] > 0;
    }
    // A corner that would get nothing needs no shadow ray.
    if (!any || (l.raytrace && shadowed(l, p)))
        return;
    for (int k = kq_obj3d_colorred; k <= kq_obj3d_colorblue; k++)
        c.color[k] = static_cast<uint8_t>(clampcolour(c.color[k] + add[k]));
}

void omniobj3d(const omnilight &l, kq_tobj3d &o)
{
    if (o.pointface == nullptr || o.nbpointface <= 0 || o.pointdst3d == nullptr)
        return;
    // The sphere centre in camera space, turned as the points are (a
    // sprite's are only moved): the placed centre is the scene's, and added
    // to the camera position as it is it misses the corners under any
    // camera that turns (the radiosity camera turns x and z).
    vec3 turned = {o.sphereposx, o.sphereposy, o.sphereposz};
    if ((o.flags & kq_obj3d_flagsprite) == 0)
        kq_math_matrixtransform3d(&o.matrix, o.sphereposx, o.sphereposy, o.sphereposz, &turned.x, &turned.y,
                                  &turned.z);
    const vec3 centre = {o.posdstx + turned.x, o.posdsty + turned.y, o.posdstz + turned.z};
    const vec3 off = sub(centre, l.at);
    const float reach = l.radius + o.sphere;
    if (!(reach >= 0.0f) || !(dot(off, off) <= reach * reach))
        return;
    if ((o.flags & kq_obj3d_flagsimplelight) != 0) {
        for (int i = 0; i < o.nbpointface; i++) {
            kq_tobj3dpointface &c = o.pointface[i];
            if (c.point >= 0 && c.point < o.nbpoint)
                lightcorner(l, c, point(o.pointdst3d[c.point]), nullptr);
        }
        return;
    }
    for (int f = 0; o.face != nullptr && f < o.nbface; f++) {
        const kq_tobj3dface &face = o.face[f];
        const int n = facecorners(o, face);
        if (n < 3)
            continue;
        const kq_tobj3dpointface *k = &o.pointface[face.firstpointface];
        const vec3 p0 = point(o.pointdst3d[k[0].point]);
        const vec3 p1 = point(o.pointdst3d[k[1].point]);
        const vec3 p2 = point(o.pointdst3d[k[2].point]);
        const vec3 normal = unit(cross(sub(p1, p0), sub(p2, p1)));
        for (int i = 0; i < n; i++) {
            kq_tobj3dpointface &c = o.pointface[face.firstpointface + i];
            lightcorner(l, c, point(o.pointdst3d[c.point]), &normal);
        }
    }
}

void omni(kq_tscn3d *s, int r, int g, int b, float x, float y, float z, float radius, bool raytrace)
{
    if (s == nullptr || !(radius >= kq_scn3dbake_radiusmin))
        return;
    const char *text = raytrace ? "Adding raytraced omni..." : "Adding omni...";
    kq_winbox_printconsol(text);
    const float welding = kq_obj3d_getweldingsize();
    const omnilight l = {s,
                         {0.0f, static_cast<float>(clampcolour(r)), static_cast<float>(clampcolour(g)),
                          static_cast<float>(clampcolour(b))},
                         {x, y, z},
                         radius,
                         raytrace,
                         welding * welding};
    kq_winboxprogressbar p(text);
    for (int i = 0; s->obj3d != nullptr && i < s->nbobj3d; i++) {
        p.step(i, s->nbobj3d);
        omniobj3d(l, s->obj3d[i]);
    }
    p.close();
}

// ---- light tesselation ----

float colourdistance2(const kq_tobj3dpointface &a, const kq_tobj3dpointface &b)
{
    int sum = 0;
    for (int k = kq_obj3d_colorred; k <= kq_obj3d_colorblue; k++) {
        const int d = a.color[k] - b.color[k];
        sum += d * d;
    }
    return static_cast<float>(sum);
}

// The edge of face f to split (0, 1 or 2), -1 when the face is finished.
// size2 is s^2 in floating point (16 s^2 overflows an int for s > 11585).
int tesselateedge(const kq_tobj3d &o, int f, float size2)
{
    const kq_tobj3dface &face = o.face[f];
    if (face.nbpoint != 3 || face.nbchannel > 1 || face.render[0] != kq_scn3dbake_shadergourmap ||
        facecorners(o, face) != 3)
        return -1;
    const kq_tobj3dpointface *c = &o.pointface[face.firstpointface];
    const vec3 position = {o.posx, o.posy, o.posz};
    for (int e = 0; e < 3; e++) {
        const kq_tobj3dpointface &a = c[e];
        const kq_tobj3dpointface &b = c[(e + 1) % 3];
        const vec3 pa = point(o.pointsrc3d[a.point]);
        const vec3 pb = point(o.pointsrc3d[b.point]);
        const vec3 wa = {pa.x + position.x, pa.y + position.y, pa.z + position.z};
        const vec3 wb = {pb.x + position.x, pb.y + position.y, pb.z + position.z};
        const vec3 d = sub(wa, wb);
        const float length2 = dot(d, d);
        if (!(length2 > 16.0f * size2) && !(length2 > size2 && colourdistance2(a, b) >= kq_scn3dbake_colourstep))
            continue;
        // An infinite edge, or one whose midpoint rounds onto an end, would
        // be split for ever.
        const vec3 m = {(pa.x + pb.x) * 0.5f, (pa.y + pb.y) * 0.5f, (pa.z + pb.z) * 0.5f};
        const bool shrinks = std::isfinite(length2) && (m.x != pa.x || m.y != pa.y || m.z != pa.z) &&
                             (m.x != pb.x || m.y != pb.y || m.z != pb.z);
        return shrinks ? e : -1;
    }
    return -1;
}

// ---- the lightmap ----

bool lightmapon()
{
    return kq_str_dectoint(kq_field_getnamedkeyvalue(kq_sys_getfield(), "importer_optimizationlevel")) == 2;
}

bool islightobj3d(const kq_tobj3d &o)
{
    if ((o.flags & kq_obj3d_flaghidden) == 0)
        return false;
    char prefix[kq_obj3d_namesize];
    int n = 0;
    for (; n < 6 && o.name[n] != 0; n++)
        prefix[n] = o.name[n];
    prefix[n] = 0;
    return kq_str_cmpcase(prefix, "light_") == 0;
}

int lightmapmaterial(kq_tscn3d *s)
{
    for (int i = s->nbmaterial - 1; s->material != nullptr && i >= 0; i--) {
        kq_tbitmap *b = kq_material3d_getbitmap(&s->material[i]);
        if (b != nullptr && kq_str_cmpcase(kq_bitmap_getname(b), "lightmap") == 0)
            return i;
    }
    return -1;
}

bool litcorner(const kq_tobj3d &o, const kq_tobj3dface &face)
{
    for (int k = 0; k < face.nbpoint; k++) {
        const kq_tobj3dpointface &c = o.pointface[face.firstpointface + k];
        if (c.color[kq_obj3d_colorred] != 0 || c.color[kq_obj3d_colorgreen] != 0 ||
            c.color[kq_obj3d_colorblue] != 0)
            return true;
    }
    return false;
}

struct light {
    vec3 centre;
    float range;
};

// The light object with the greatest weight for a face at k facing n; the
// first of equals wins, and a weight must be above 0.
bool strongestlight(kq_tscn3d *s, vec3 k, vec3 n, light *winner)
{
    float best = 0.0f;
    bool found = false;
    for (int i = 0; i < s->nbobj3d; i++) {
        kq_tobj3d &o = s->obj3d[i];
        if (!islightobj3d(o))
            continue;
        const vec3 centre = {o.posx + o.sphereposx, o.posy + o.sphereposy, o.posz + o.sphereposz};
        const vec3 d = sub(centre, k);
        const float distance = kq_driver_sqrt(dot(d, d));
        if (!(distance < o.sphere) || !(distance > 0.0f))
            continue;
        const float facing = dot(n, {d.x / distance, d.y / distance, d.z / distance});
        if (!(facing > 0.0f))
            continue;
        int a = 0, r = 0, g = 0, b = 0;
        kq_obj3d_getfacecolor(&o, 0, 0, &a, &r, &g, &b);
        const float weight = facing * (1.0f - distance / o.sphere) *
                             kq_driver_sqrt(static_cast<float>(r * r + g * g + b * b));
        if (weight > best) {
            best = weight;
            *winner = {centre, o.sphere};
            found = true;
        }
    }
    return found;
}

// Channel 1 from V per corner: the direction to the light less the corner
// normal when the light is smooth, else the face normal turned towards P.
void lightmapface(kq_tobj3d &o, int f, vec3 n, const light &l, int material)
{
    const bool smooth = (o.flags & kq_obj3d_flagsmoothlight) != 0;
    for (int c = 0; c < o.face[f].nbpoint; c++) {
        vec3 p;
        kq_obj3d_getpointface(&o, f, c, &p.x, &p.y, &p.z);
        vec3 v;
        if (smooth) {
            vec3 normal;
            kq_obj3d_getnormalfacepoint(&o, f, c, &normal.x, &normal.y, &normal.z);
            v = sub(unit(sub(l.centre, p)), normal);
        } else {
            int ax = 0, ay = 0;
            kq_math_vectortoangle(l.centre.x, l.centre.y, l.centre.z, p.x, p.y, p.z, &ax, &ay);
            kq_tmatrix m;
            kq_math_angletomatrixxzy(&m, ax, ay, 0);
            kq_math_matrixtransform3d(&m, n.x, n.y, n.z, &v.x, &v.y, &v.z);
        }
        kq_obj3d_setpointfacecoordmap(&o, f, c, 1, 127.0f * v.x + 128.0f, 127.0f * v.y + 128.0f);
    }
    kq_tobj3dface &face = o.face[f];
    face.nbchannel = 2;
    face.render[1] = kq_scn3dbake_shadergourmapadd;
    face.material[1] = material;
}

void lightmapobj3d(kq_tscn3d *s, kq_tobj3d &o, int material)
{
    if ((o.flags & kq_scn3dbake_maskskip) != 0)
        return;
    for (int f = 0; o.face != nullptr && f < o.nbface; f++) {
        const kq_tobj3dface &face = o.face[f];
        if (face.nbchannel >= 2 || face.render[0] != kq_scn3dbake_shadergourmap || facecorners(o, face) == 0 ||
            !litcorner(o, face))
            continue;
        vec3 k, n;
        kq_obj3d_getfacecenter(&o, f, &k.x, &k.y, &k.z);
        kq_obj3d_getnormalface(&o, f, &n.x, &n.y, &n.z);
        light l;
        if (strongestlight(s, k, n, &l))
            lightmapface(o, f, n, l, material);
    }
}

// ---- radiosity ----

// Every fan triangle of the object's unblended faces as a light of its own.
void radiosityobj3d(kq_tscn3d *s, int j, float sizefactor, float intensity, bool raytrace)
{
    // Each light may light this object; read it through the scene each time.
    for (int f = 0; s->obj3d[j].face != nullptr && f < s->obj3d[j].nbface; f++) {
        kq_tobj3d &o = s->obj3d[j];
        const kq_tobj3dface face = o.face[f];
        if ((face.flags & kq_obj3d_faceflagblend) != 0 || face.nbpoint < 3 || facecorners(o, face) < 3 ||
            o.pointdst3d == nullptr)
            continue;
        for (int t = 0; t < face.nbpoint - 2; t++) {
            const kq_tobj3dpointface *c[3] = {&o.pointface[face.firstpointface],
                                              &o.pointface[face.firstpointface + t + 1],
                                              &o.pointface[face.firstpointface + t + 2]};
            const kq_tvector3 &s0 = o.pointsrc3d[c[0]->point];
            const kq_tvector3 &s1 = o.pointsrc3d[c[1]->point];
            const kq_tvector3 &s2 = o.pointsrc3d[c[2]->point];
            float nx = 0.0f, ny = 0.0f, nz = 0.0f;
            kq_math_getcrossproduct(s0.x, s0.y, s0.z, s1.x, s1.y, s1.z, s2.x, s2.y, s2.z, &nx, &ny, &nz);
            const float radius = kq_driver_sqrt(kq_driver_sqrt(nx * nx + ny * ny + nz * nz)) * sizefactor;
            int colour[4] = {0, 0, 0, 0};
            bool any = false;
            for (int k = kq_obj3d_colorred; k <= kq_obj3d_colorblue; k++) {
                const float mean = static_cast<float>(c[0]->color[k] + c[1]->color[k] + c[2]->color[k]) / 3.0f;
                colour[k] = colouramount(mean * intensity);
                any = any || colour[k] != 0;
            }
            if (!any)
                continue;
            // The corners it lights are camera points: so is the light. The
            // camera at the origin turns x and z round, so the scene-space
            // centroid would put it at the mirror place.
            vec3 at = {0.0f, 0.0f, 0.0f};
            for (const kq_tobj3dpointface *k : c) {
                const kq_tvector3 &p = o.pointdst3d[k->point];
                at = {at.x + p.x, at.y + p.y, at.z + p.z};
            }
            at = {at.x / 3.0f, at.y / 3.0f, at.z / 3.0f};
            omni(s, colour[kq_obj3d_colorred], colour[kq_obj3d_colorgreen], colour[kq_obj3d_colorblue], at.x, at.y,
                 at.z, radius, raytrace);
        }
    }
}

} // namespace

void kq_scn3d_addomni(kq_tscn3d *scn3d, int r, int g, int b, float x, float y, float z, float radius)
{
    omni(scn3d, r, g, b, x, y, z, radius, false);
}

void kq_scn3d_addomniraytrace(kq_tscn3d *scn3d, int r, int g, int b, float x, float y, float z, float radius)
{
    omni(scn3d, r, g, b, x, y, z, radius, true);
}

void kq_scn3d_smoothlight(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return;
    kq_winboxprogressbar p("Smoothing light...");
    for (int i = 0; scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++) {
        p.step(i, scn3d->nbobj3d);
        kq_obj3d_smoothlight(scn3d, &scn3d->obj3d[i]);
    }
    p.close();
}

void kq_scn3d_lighttesselate(kq_tscn3d *scn3d, int size)
{
    // Size 0 would split every edge for ever.
    if (scn3d == nullptr || size <= 0)
        return;
    const float size2 = static_cast<float>(size) * static_cast<float>(size);
    kq_winboxprogressbar p("Light teselating...");
    for (int i = 0; scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++) {
        p.step(i, scn3d->nbobj3d);
        kq_tobj3d &o = scn3d->obj3d[i];
        if ((o.flags & kq_scn3dbake_maskskip) != 0 || o.pointsrc3d == nullptr)
            continue;
        // The second half of each split goes last, so the loop meets it too.
        for (int f = 0; o.face != nullptr && f < o.nbface; f++) {
            for (int edge = tesselateedge(o, f, size2); edge >= 0; edge = tesselateedge(o, f, size2)) {
                const int before = o.nbface;
                kq_obj3d_facetesselate(scn3d, &o, f, edge);
                if (o.nbface != before + 1)
                    break;
            }
        }
    }
    p.close();
}

void kq_scn3d_addlightmap(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr || !lightmapon())
        return;
    kq_tbitmap *bitmap = kq_bitmap_createlightmaptexture();
    if (bitmap == nullptr)
        return;
    kq_bitmap_setname(bitmap, "lightmap");
    kq_scn3d_insertmaterial3d(scn3d, bitmap, 1);
    const int material = lightmapmaterial(scn3d);
    kq_winbox_printconsol("Rendering lightmap...");
    kq_winboxprogressbar p("Adding lightmap...");
    for (int i = 0; material >= 0 && scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++) {
        p.step(i, scn3d->nbobj3d);
        lightmapobj3d(scn3d, scn3d->obj3d[i], material);
    }
    p.close();
}

void kq_scn3d_addradiosity(kq_tscn3d *scn3d, int passes, float sizefactor, float intensity, int raytrace)
{
    if (scn3d == nullptr)
        return;
    const char *text = "Rendering radiosity...";
    kq_winbox_printconsol(text);
    kq_scn3d_setcameracount(scn3d, 0);
    kq_scn3d_setquaterncount(scn3d, 0);
    kq_scn3d_setmorphcount(scn3d, 0);
    kq_scn3d_setcamera(scn3d, 0.0f, 0.0f, 0.0f, 0, 0, 0);
    kq_scn3d_transform3d(scn3d);
    kq_winboxprogressbar p(text);
    const int64_t n = hasobj3d(scn3d) ? scn3d->nbobj3d : 0;
    for (int pass = 0; pass < passes && n > 0; pass++) {
        // No colour byte can emit a whole unit any more: later passes would
        // only walk the faces.
        if (!(std::fabs(intensity) * 255.0f >= 1.0f))
            break;
        for (int j = 0; j < n; j++) {
            p.step((pass * n + j), static_cast<int64_t>(passes) * n);
            if ((scn3d->obj3d[j].flags & kq_obj3d_flaghidden) == 0)
                radiosityobj3d(scn3d, j, sizefactor, intensity, raytrace != 0);
        }
        intensity *= 0.5f;
    }
    kq_scn3d_smoothlight(scn3d);
    p.close();
}
