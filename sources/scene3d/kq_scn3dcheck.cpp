// Scenes: the repair pass, point normals and the per-object face octrees.
#include "kq_scn3d.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_consolprint.h"
#include "kq_winboxprogress.h"

namespace {

constexpr const char *source = "kq_scn3dcheck";

// The shader types the clean-up reasons about.
constexpr uint8_t shadernull = 0;
constexpr uint8_t shaderflat = 2;
constexpr uint8_t shadergour = 7;
constexpr uint8_t shadermap = 12;
constexpr uint8_t shadermaptrans = 13;
constexpr uint8_t shadermapbinary = 17;
constexpr uint8_t shadermapalpha = 18;
constexpr uint8_t shadergourmap = 19;
constexpr uint8_t shadergourmaptrans = 20;
constexpr uint8_t shadergourmapbinary = 24;
constexpr uint8_t shadergourmapalpha = 25;

constexpr float octreeminfine = 1.0f;
constexpr float octreemincoarse = 256.0f;
constexpr int optimizationfine = 2;

constexpr int alphaopaque = 250; // corners above are opaque
constexpr int alphaclear = 4;    // corners at or below are clear

constexpr const char *fixline = "Number of face error found and fixed";
constexpr const char *octreetext = "Creating octree...";

bool hasobjects(const kq_tscn3d *scn3d)
{
    return scn3d->obj3d != nullptr && scn3d->nbobj3d > 0;
}

void setblend(kq_tobj3dface &face)
{
    face.flags = (face.flags & ~kq_obj3d_faceflagblend) | kq_obj3d_getrenderblend(face.render[0]);
}

// The progress window of a long pass: a step is shown only when its value
// changes, the last one is 256.
enum class alphaclass { none, opaque, clear, mixed };

alphaclass corneralpha(const kq_tobj3d &o, const kq_tobj3dface &face)
{
    if (face.nbpoint == 0 || o.pointface == nullptr)
        return alphaclass::none;
    bool opaque = false, clear = false, other = false;
    for (int k = 0; k < face.nbpoint; k++) {
        const int64_t c = int64_t(face.firstpointface) + k;
        // A corner outside the array shows nothing: it counts as mixed.
        if (c < 0 || c >= o.nbpointface) {
            other = true;
            continue;
        }
        const int a = o.pointface[c].color[kq_obj3d_coloralpha];
        if (a > alphaopaque)
            opaque = true;
        else if (a <= alphaclear)
            clear = true;
        else
            other = true;
    }
    if (other || (opaque && clear))
        return alphaclass::mixed;
    return opaque ? alphaclass::opaque : alphaclass::clear;
}

// Whether each material's bitmap shows alpha, asked once per material: the
// test may read every pixel.
struct bitmapalpha {
    kq_tscn3d *scn3d;
    int8_t *known; // -1 not asked yet, else 0 or 1
    explicit bitmapalpha(kq_tscn3d *scn3d)
        : scn3d(scn3d),
          known(static_cast<int8_t *>(kq_mem_allocdebug(static_cast<size_t>(scn3d->nbmaterial), source, __LINE__)))
    {
        for (int i = 0; known != nullptr && i < scn3d->nbmaterial; i++)
            known[i] = -1;
    }
    ~bitmapalpha() { kq_mem_deallocdebug(known, source, __LINE__); }
    bitmapalpha(const bitmapalpha &) = delete;
    bitmapalpha &operator=(const bitmapalpha &) = delete;
    bool operator()(int material)
    {
        if (known == nullptr)
            return kq_bitmap_isalphapresent(scn3d->material[material].bitmap) != 0;
        if (known[material] < 0)
            known[material] = kq_bitmap_isalphapresent(scn3d->material[material].bitmap) != 0 ? 1 : 0;
        return known[material] != 0;
    }
};

enum class rule { keep, drop, change };

// The table's answer for one channel; the new shader in *to for a change.
rule shaderrule(uint8_t shader, int alpha, alphaclass corners, bitmapalpha &hasalpha, int material, uint8_t *to)
{
    const bool opaque = corners == alphaclass::opaque;
    const bool clear = corners == alphaclass::clear;
    switch (shader) {
    case shadermaptrans:
        if (alpha == 0)
            return rule::drop;
        *to = shadermap;
        return alpha == 255 ? rule::change : rule::keep;
    case shadermapbinary:
        *to = shadermap;
        return hasalpha(material) ? rule::keep : rule::change;
    case shadermapalpha:
        if (alpha == 0)
            return rule::drop;
        if (hasalpha(material))
            return rule::keep;
        *to = alpha == 255 ? shadermap : shadermaptrans;
        return rule::change;
    case shadergourmaptrans:
        if (alpha == 0 || clear)
            return rule::drop;
        *to = shadergourmap;
        return alpha == 255 && opaque ? rule::change : rule::keep;
    case shadergourmapbinary:
        *to = shadergourmap;
        return hasalpha(material) ? rule::keep : rule::change;
    case shadergourmapalpha:
        if (alpha == 0 || clear)
            return rule::drop;
        if (hasalpha(material))
            return rule::keep;
        *to = alpha == 255 && opaque ? shadergourmap : shadergourmaptrans;
        return rule::change;
    default:
        return rule::keep;
    }
}

bool promotes(uint8_t shader)
{
    return shader == shaderflat || shader == shadergour || shader == shadermap || shader == shadergourmap;
}

// Channel c takes channel 0's place, its texture coordinates with it (the
// texture it names is mapped by them).
void promote(kq_tobj3d &o, kq_tobj3dface &face, int c)
{
    face.render[0] = face.render[c];
    for (int b = 0; b < 4; b++)
        face.color[0][b] = face.color[c][b];
    face.material[0] = face.material[c];
    face.nbchannel = 1;
    setblend(face);
    for (int k = 0; o.pointface != nullptr && k < face.nbpoint; k++) {
        const int64_t p = int64_t(face.firstpointface) + k;
        if (p < 0 || p >= o.nbpointface)
            continue;
        o.pointface[p].u[0] = o.pointface[p].u[c];
        o.pointface[p].v[0] = o.pointface[p].v[c];
    }
}

// One face from its last channel down; the fixes it made.
int cleanupface(kq_tscn3d *scn3d, kq_tobj3d &o, kq_tobj3dface &face, bool effect, bitmapalpha &hasalpha)
{
    int fixes = 0;
    const alphaclass corners = effect ? alphaclass::none : corneralpha(o, face);
    const int last = face.nbchannel < kq_obj3d_nbchannel ? face.nbchannel : kq_obj3d_nbchannel;
    for (int c = last - 1; c >= 0; c--) {
        int32_t &m = face.material[c];
        if (m >= scn3d->nbmaterial)
            m = scn3d->nbmaterial - 1;
        if (m < 0)
            m = 0;
        if (effect)
            continue;
        const uint8_t shader = face.render[c];
        if (shader == shadernull) {
            if (c == 0)
                return fixes;
            if (c == face.nbchannel - 1) {
                face.nbchannel--;
                fixes++;
            }
            continue;
        }
        uint8_t to = shader;
        const rule r = shaderrule(shader, face.color[c][kq_obj3d_coloralpha], corners, hasalpha, m, &to);
        if (r == rule::drop) {
            if (c == 0) {
                face.render[0] = shadernull;
                return fixes;
            }
            if (c == face.nbchannel - 1) {
                face.nbchannel--;
                fixes++;
            }
            continue;
        }
        if (r == rule::change) {
            face.render[c] = to;
            setblend(face);
            fixes++;
        }
        if (c == 0)
            return fixes;
        if (promotes(face.render[c])) {
            promote(o, face, c);
            return fixes + 1;
        }
    }
    return fixes;
}

bool needsnormals(const kq_tobj3d &o)
{
    if (o.nbnormal == 0 || o.normalsrc == nullptr || o.nbnormal != o.nbpoint)
        return true;
    return int64_t(o.nbnormal) * o.nbmorph != o.nbmorphnormal;
}

float octreeminimum()
{
    const char *level = kq_field_getnamedkeyvalue(kq_sys_getfield(), "importer_optimizationlevel");
    const int n = level != nullptr ? kq_str_dectoint(level) : 0;
    return n == optimizationfine ? octreeminfine : octreemincoarse;
}

// The face insert callback answers "the first face from an index on that
// fits the box" by a scan, and the build asks that once per node, child and
// item: quadratic in the object's faces. This index gives the same answers:
// per face the box of its corners (placed as the callback places them),
// and over the face order a tree of the largest lower and smallest upper
// corner, so that ranges where no face can fit are passed over. The face
// found is then measured by the scene's callback itself.
struct faceindex {
    kq_tobj3d *obj3d;
    int leaves = 1;
    std::vector<float> lo[3], hi[3]; // per face
    std::vector<uint8_t> valid;
    std::vector<float> maxlo[3], minhi[3]; // per tree node, 1 the root

    explicit faceindex(kq_tobj3d *o) : obj3d(o)
    {
        const int n = o->face != nullptr && o->pointsrc3d != nullptr ? o->nbface : 0;
        while (leaves < n)
            leaves *= 2;
        valid.assign(static_cast<size_t>(n), 0);
        for (int a = 0; a < 3; a++) {
            // Faces that fit nothing, and the leaves past the last face,
            // leave the node bounds as they are.
            lo[a].assign(static_cast<size_t>(n), -INFINITY);
            hi[a].assign(static_cast<size_t>(n), INFINITY);
            maxlo[a].assign(static_cast<size_t>(2 * leaves), -INFINITY);
            minhi[a].assign(static_cast<size_t>(2 * leaves), INFINITY);
        }
        for (int f = 0; f < n; f++)
            measure(f);
        for (int a = 0; a < 3; a++) {
            for (int f = 0; f < n; f++) {
                maxlo[a][static_cast<size_t>(leaves + f)] = lo[a][static_cast<size_t>(f)];
                minhi[a][static_cast<size_t>(leaves + f)] = hi[a][static_cast<size_t>(f)];
            }
            for (int k = leaves - 1; k >= 1; k--) {
                maxlo[a][static_cast<size_t>(k)] =
                    std::fmax(maxlo[a][static_cast<size_t>(2 * k)], maxlo[a][static_cast<size_t>(2 * k + 1)]);
                minhi[a][static_cast<size_t>(k)] =
                    std::fmin(minhi[a][static_cast<size_t>(2 * k)], minhi[a][static_cast<size_t>(2 * k + 1)]);
            }
        }
    }
    // A face whose corners the callback cannot read, or with a coordinate
    // that is not a number, fits nothing.
    void measure(int f)
    {
        const kq_tobj3d &o = *obj3d;
        const kq_tobj3dface &face = o.face[f];
        if (o.pointface == nullptr || face.nbpoint < 1 || face.firstpointface < 0 ||
            face.firstpointface > o.nbpointface - face.nbpoint)
            return;
        float l[3] = {INFINITY, INFINITY, INFINITY}, h[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (int k = 0; k < face.nbpoint; k++) {
            const int32_t i = o.pointface[face.firstpointface + k].point;
            if (i < 0 || i >= o.nbpoint)
                return;
            const float p[3] = {o.pointsrc3d[i].x + o.posx, o.pointsrc3d[i].y + o.posy, o.pointsrc3d[i].z + o.posz};
            for (int a = 0; a < 3; a++) {
                if (std::isnan(p[a]))
                    return;
                l[a] = std::fmin(l[a], p[a]);
                h[a] = std::fmax(h[a], p[a]);
            }
        }
        valid[static_cast<size_t>(f)] = 1;
        for (int a = 0; a < 3; a++) {
            lo[a][static_cast<size_t>(f)] = l[a];
            hi[a][static_cast<size_t>(f)] = h[a];
        }
    }
    // Rounding keeps order, so the corners farthest from the centre are the
    // box's: the face fits exactly when the callback's corner test passes.
    bool fits(int f, const float c[3], const float s[3]) const
    {
        if (valid[static_cast<size_t>(f)] == 0)
            return false;
        for (int a = 0; a < 3; a++)
            if (!(std::fabs(lo[a][static_cast<size_t>(f)] - c[a]) <= s[a]) ||
                !(std::fabs(hi[a][static_cast<size_t>(f)] - c[a]) <= s[a]))
                return false;
        return true;
    }
    // No face of the node's range can fit.
    bool passes(int k, const float c[3], const float s[3]) const
    {
        for (int a = 0; a < 3; a++)
            if (minhi[a][static_cast<size_t>(k)] - c[a] > s[a] || c[a] - maxlo[a][static_cast<size_t>(k)] > s[a])
                return true;
        return false;
    }
    // The first face from start on that fits; -1 when none.
    int first(int k, int low, int high, int start, const float c[3], const float s[3]) const
    {
        if (high <= start || low >= static_cast<int>(valid.size()) || passes(k, c, s))
            return -1;
        if (high - low == 1)
            return fits(low, c, s) ? low : -1;
        const int middle = (low + high) / 2;
        const int f = first(2 * k, low, middle, start, c, s);
        return f >= 0 ? f : first(2 * k + 1, middle, high, start, c, s);
    }
};

void *indexedinsertcallback(float posx, float posy, float posz, float *sizex, float *sizey, float *sizez,
                            float *radius, int32_t *index, void *user, int mode)
{
    const faceindex &x = *static_cast<const faceindex *>(user);
    if (mode != kq_octree_callbackparamnode || sizex == nullptr || sizey == nullptr || sizez == nullptr ||
        radius == nullptr || index == nullptr || x.valid.empty())
        return kq_scn3d_insertoctreecallback(posx, posy, posz, sizex, sizey, sizez, radius, index, x.obj3d, mode);
    const float c[3] = {posx, posy, posz};
    const float s[3] = {*sizex, *sizey, *sizez};
    const int f = x.first(1, 0, x.leaves, *index < 0 ? 0 : *index, c, s);
    if (f < 0)
        return nullptr;
    *index = f;
    return kq_scn3d_insertoctreecallback(posx, posy, posz, sizex, sizey, sizez, radius, index, x.obj3d, mode);
}

bool animated(const kq_tobj3d &o)
{
    return o.nbquatern > 0 || o.nbmorph > 0;
}

} // namespace

void kq_scn3d_insertoctree(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return;
    kq_scn3d_sortobj3d(scn3d);
    const float minimum = octreeminimum();
    kq_winboxprogressbar bar(octreetext);
    for (int i = 0; hasobjects(scn3d) && i < scn3d->nbobj3d; i++) {
        bar.step(i, scn3d->nbobj3d);
        kq_tobj3d &o = scn3d->obj3d[i];
        kq_obj3d_releaseoctree(&o);
        if (animated(o))
            continue;
        faceindex faces(&o);
        kq_toctree *t = kq_octree_new(o.posx + o.sphereposx, o.posy + o.sphereposy, o.posz + o.sphereposz, o.sizex,
                                      o.sizey, o.sizez, minimum, indexedinsertcallback, &faces);
        if (t == nullptr)
            continue;
        // The record moves into the object: its arrays become the object's.
        o.octree = *t;
        o.octree.parentvalue = nullptr;
        o.octree.parentcallback = nullptr;
        o.octree.ref = 0;
        kq_mem_deallocdebug(t, source, __LINE__);
        kq_obj3d_makepointer(&o, scn3d);
    }
}

void kq_scn3d_cleanupfacematerial(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr || scn3d->material == nullptr || scn3d->nbmaterial <= 0)
        return;
    bitmapalpha hasalpha(scn3d);
    int fixes = 0;
    for (int i = 0; hasobjects(scn3d) && i < scn3d->nbobj3d; i++) {
        kq_tobj3d &o = scn3d->obj3d[i];
        const bool effect = (o.flags & kq_obj3d_maskeffect) != 0;
        for (int f = 0; o.face != nullptr && f < o.nbface; f++)
            fixes += cleanupface(scn3d, o, o.face[f], effect, hasalpha);
    }
    if (fixes > 0)
        kq_winbox_printint(fixline, fixes);
}

void kq_scn3d_rebuildnormal(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return;
    for (int i = 0; hasobjects(scn3d) && i < scn3d->nbobj3d; i++) {
        kq_tobj3d &o = scn3d->obj3d[i];
        if ((o.flags & kq_obj3d_maskpointnormal) != 0)
            kq_obj3d_makenormpts(&o);
        else
            kq_obj3d_deletenormpts(&o);
        kq_obj3d_makepointer(&o, scn3d);
    }
}

void kq_scn3d_check(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return;
    for (int i = 0; hasobjects(scn3d) && i < scn3d->nbobj3d;) {
        const kq_tobj3d &o = scn3d->obj3d[i];
        const bool empty = o.nbface <= 0 || o.face == nullptr || o.nbpoint <= 0 || o.pointsrc3d == nullptr;
        const int before = scn3d->nbobj3d;
        if (empty)
            kq_scn3d_deleteobj3d(scn3d, i);
        // The next object has taken this index; a refused delete moves on.
        if (!empty || scn3d->nbobj3d == before)
            i++;
    }
    for (int i = 0; scn3d->material != nullptr && i < scn3d->nbmaterial; i++)
        kq_material3d_check(&scn3d->material[i]);
    if (scn3d->nbmaterial <= 0 || scn3d->material == nullptr) {
        kq_tbitmap *dummy = kq_bitmap_createdummytexture();
        if (dummy != nullptr)
            kq_scn3d_insertmaterial3d(scn3d, dummy, 1);
    }
    for (int i = 0; hasobjects(scn3d) && i < scn3d->nbobj3d; i++) {
        kq_tobj3d &o = scn3d->obj3d[i];
        for (int f = 0; o.face != nullptr && f < o.nbface; f++) {
            kq_tobj3dface &face = o.face[f];
            setblend(face);
            if (face.nbchannel == 0)
                face.nbchannel = 1;
            else if (face.nbchannel > kq_obj3d_nbchannel)
                face.nbchannel = kq_obj3d_nbchannel;
        }
        if ((o.flags & kq_obj3d_maskpointnormal) == 0)
            kq_obj3d_deletenormpts(&o);
        else if (needsnormals(o))
            kq_obj3d_makenormpts(&o);
        kq_obj3d_makesphere(&o);
        if (animated(o))
            kq_obj3d_releaseoctree(&o);
        kq_obj3d_makepointer(&o, scn3d);
    }
    kq_scn3d_updatenbmaxanim(scn3d);
    kq_scn3d_cleanupfacematerial(scn3d);
}
