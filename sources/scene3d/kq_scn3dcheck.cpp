// Scenes: the repair pass, point normals and the per-object face octrees.
#include "kq_scn3d.h"

#include <cstdint>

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
struct progress {
    kq_twbwindow *window;
    const char *text;
    int shown = -1;
    explicit progress(const char *text) : window(kq_winbox_installprogress(-1, -1)), text(text) {}
    void show(int i, int n)
    {
        const int value = n > 0 ? static_cast<int>((int64_t(i) * kq_winbox_progressfull) / n) : 0;
        if (value == shown)
            return;
        shown = value;
        kq_winbox_progress(window, text, 2, value);
    }
    ~progress()
    {
        show(1, 1);
        kq_winbox_uninstallprogress(window);
    }
    progress(const progress &) = delete;
    progress &operator=(const progress &) = delete;
};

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
    progress bar(octreetext);
    for (int i = 0; hasobjects(scn3d) && i < scn3d->nbobj3d; i++) {
        bar.show(i, scn3d->nbobj3d);
        kq_tobj3d &o = scn3d->obj3d[i];
        kq_obj3d_releaseoctree(&o);
        if (animated(o))
            continue;
        kq_toctree *t = kq_octree_new(o.posx + o.sphereposx, o.posy + o.sphereposy, o.posz + o.sphereposz, o.sizex,
                                      o.sizey, o.sizez, minimum, kq_scn3d_insertoctreecallback, &o);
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
