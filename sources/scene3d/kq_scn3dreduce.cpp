// Scenes: polygon reduction, one smallest face collapsed per pass.
#include "kq_scn3d.h"

#include <cstdint>

#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_math.h"
#include "kq_scn3dreshape_local.h"
#include "kq_winboxprogress.h"

namespace {

// The coordinates of a neighbour's corner snap to the means only this close.
constexpr float coordsnap = 16.0f;
// A sizemin below this is not used as a welding distance: the object reduction skips its extra
// weld, and the scene reduction keeps the current size.
constexpr float sizeminweld = 1.0f;

bool validpoint(const kq_tobj3d *o, int p)
{
    return o->pointsrc3d != nullptr && p >= 0 && p < o->nbpoint;
}

// NaN for a NaN place (the driver's root gives 0 for it, which would put
// such a point within every distance).
float distance(const kq_tvector3 &a, const kq_tvector3 &b)
{
    const float d2 = kq_math_getvectorsquaresize(a.x - b.x, a.y - b.y, a.z - b.z);
    return d2 >= 0.0f ? kq_driver_sqrt(d2) : d2;
}

// The largest edge of the face's fan triangles; 0 for 2 corners or fewer
// and for a face naming a point that is not there.
float facesize(const kq_tobj3d *o, const kq_tobj3dface &f)
{
    const int n = kq_obj3d_facecorners(o, f);
    if (n < 3)
        return 0.0f;
    const kq_tobj3dpointface *c = o->pointface + f.firstpointface;
    // All corners are checked before any point is read. The size 0 returned for a bad one sorts
    // the face among the smallest, and collapsible then refuses it.
    for (int k = 0; k < n; k++)
        if (!validpoint(o, c[k].point))
            return 0.0f;
    const kq_tvector3 &p0 = o->pointsrc3d[c[0].point];
    float size = 0.0f;
    // The fan's diagonals count as edges too: a square of side 1 has size 1.41, not 1. A NaN edge
    // fails the comparison and is passed over.
    for (int i = 1; i + 1 < n; i++) {
        const kq_tvector3 &p1 = o->pointsrc3d[c[i].point];
        const kq_tvector3 &p2 = o->pointsrc3d[c[i + 1].point];
        const float d[3] = {distance(p1, p0), distance(p2, p0), distance(p2, p1)};
        for (float e : d)
            if (e > size)
                size = e;
    }
    return size;
}

// The object's smallest face, the first on ties; -1 without faces.
int smallestface(const kq_tobj3d *o, float &size)
{
    int best = -1;
    for (int f = 0; f < o->nbface; f++) {
        const float s = facesize(o, o->face[f]);
        // The first face is taken whatever size holds on entry. The strict comparison keeps the
        // earlier of equals: sizes 3, 2, 2 choose face 1.
        if (best < 0 || s < size) {
            best = f;
            size = s;
        }
    }
    return best;
}

// The material indexes agree on the channels both faces have.
bool samematerials(const kq_tobj3dface &a, const kq_tobj3dface &b)
{
    // Faces with one and three channels are compared on the first alone, and a face without
    // channels agrees with every other.
    const int n = a.nbchannel < b.nbchannel ? a.nbchannel : b.nbchannel;
    for (int i = 0; i < n && i < kq_obj3d_nbchannel; i++)
        if (a.material[i] != b.material[i])
            return false;
    return true;
}

// Scene space adds the object's position only, which is what lets points of different objects be
// compared; otherwise places stay local.
kq_tvector3 offset(const kq_tobj3d &o, bool scenespace)
{
    return scenespace ? kq_tvector3{o.posx, o.posy, o.posz} : kq_tvector3{0.0f, 0.0f, 0.0f};
}

kq_tvector3 placeof(const kq_tobj3d &o, int p, const kq_tvector3 &at)
{
    const kq_tvector3 &q = o.pointsrc3d[p];
    return {q.x + at.x, q.y + at.y, q.z + at.z};
}

// The inverse of placeof: with the object at x 10, local 2 is place 12, and moving to centre 15
// stores local 5.
void moveto(kq_tobj3d &o, int p, const kq_tvector3 &centre, const kq_tvector3 &at)
{
    o.pointsrc3d[p] = {centre.x - at.x, centre.y - at.y, centre.z - at.z};
}

// The objects whose points a collapse considers: [first, end).
struct considered {
    int first, end;
    // Within a single object the offset would be the same on both sides of each distance, so false
    // serves there.
    bool scenespace;
};

// The coordinates of the corners on point p of object j snapped to the
// chosen face's means, on the channels they share with it.
void snapcoordinates(kq_tobj3d &o, int p, const kq_tobj3dface &chosen, const float *meanu, const float *meanv)
{
    for (int g = 0; g < o.nbface; g++) {
        const kq_tobj3dface &face = o.face[g];
        if (!samematerials(face, chosen))
            continue;
        const int n = kq_obj3d_facecorners(&o, face);
        const int common = face.nbchannel < chosen.nbchannel ? face.nbchannel : chosen.nbchannel;
        for (int k = 0; k < n; k++) {
            kq_tobj3dpointface &c = o.pointface[face.firstpointface + k];
            if (c.point != p)
                continue;
            for (int i = 0; i < common && i < kq_obj3d_nbchannel; i++) {
                const float du = c.u[i] - meanu[i], dv = c.v[i] - meanv[i];
                // A channel snaps as a pair or not at all. With means 100 and 100, a corner at
                // 110, 90 snaps, while 116, 100 stays because the limit is strict.
                if (du < coordsnap && du > -coordsnap && dv < coordsnap && dv > -coordsnap) {
                    c.u[i] = meanu[i];
                    c.v[i] = meanv[i];
                }
            }
        }
    }
}

// The chosen face shrinks to its centre and goes; its neighbours within the
// welding distance follow. Then every object is welded and every pair
// snapped.
void collapse(kq_tscn3d *s, int index, int face, const considered &among)
{
    kq_tobj3d &o = s->obj3d[index];
    const kq_tobj3dface chosen = o.face[face];
    const int n = kq_obj3d_facecorners(&o, chosen);
    const kq_tvector3 at = offset(o, among.scenespace);
    kq_tvector3 centre = {0.0f, 0.0f, 0.0f};
    float meanu[kq_obj3d_nbchannel] = {}, meanv[kq_obj3d_nbchannel] = {};
    const int nbchannel = chosen.nbchannel < kq_obj3d_nbchannel ? chosen.nbchannel : kq_obj3d_nbchannel;
    for (int k = 0; k < n; k++) {
        const kq_tobj3dpointface &c = o.pointface[chosen.firstpointface + k];
        const kq_tvector3 q = placeof(o, c.point, at);
        centre = {centre.x + q.x, centre.y + q.y, centre.z + q.z};
        for (int i = 0; i < nbchannel; i++) {
            meanu[i] += c.u[i];
            meanv[i] += c.v[i];
        }
    }
    // A face without corners skips the division and is simply deleted below. Otherwise these are
    // plain averages: corners at x 0, 3 and 6 give centre 3.
    if (n > 0) {
        const float inv = static_cast<float>(n);
        centre = {centre.x / inv, centre.y / inv, centre.z / inv};
        for (int i = 0; i < nbchannel; i++) {
            meanu[i] /= inv;
            meanv[i] /= inv;
        }
    }
    const float weld = kq_obj3d_getweldingsize();
    // The face's own corners are moved last, so that the distances here start from where they
    // stood. The exception is a corner lying within the welding distance of an earlier one, which
    // that earlier turn has already taken to the centre.
    for (int k = 0; k < n; k++) {
        const int own = o.pointface[chosen.firstpointface + k].point;
        const kq_tvector3 here = placeof(o, own, at);
        for (int j = among.first; j < among.end; j++) {
            kq_tobj3d &other = s->obj3d[j];
            const kq_tvector3 there = offset(other, among.scenespace);
            for (int p = 0; other.pointsrc3d != nullptr && p < other.nbpoint; p++) {
                if (j == index && p == own)
                    continue;
                // Written as a negation so that a NaN distance skips the point. A point at exactly
                // the welding distance stays.
                if (!(distance(placeof(other, p, there), here) < weld))
                    continue;
                // The centre is converted with the other object's offset, so the points meet in
                // the shared space although their local values differ.
                moveto(other, p, centre, there);
                snapcoordinates(other, p, chosen, meanu, meanv);
            }
        }
    }
    for (int k = 0; k < n; k++)
        moveto(o, o.pointface[chosen.firstpointface + k].point, centre, at);
    // Deleted only now, because the loops above read its corners through chosen.firstpointface.
    kq_obj3d_deleteface(&o, face);
    for (int i = 0; i < s->nbobj3d; i++)
        kq_obj3d_weld(&s->obj3d[i]);
    // Each pair is visited once: three objects give 0-1, 0-2 and 1-2. This runs after every
    // collapse, so its cost grows with the square of the object count.
    for (int i = 0; i < s->nbobj3d; i++)
        for (int j = i + 1; j < s->nbobj3d; j++)
            kq_obj3d_snapobj3d(&s->obj3d[i], &s->obj3d[j]);
}

// Only collapses whose corners all name points: a damaged face is left.
bool collapsible(const kq_tobj3d &o, int face)
{
    const kq_tobj3dface &f = o.face[face];
    const int n = kq_obj3d_facecorners(&o, f);
    for (int k = 0; k < n; k++)
        if (!validpoint(&o, o.pointface[f.firstpointface + k].point))
            return false;
    return true;
}

int totalfaces(const kq_tscn3d *s)
{
    int total = 0;
    for (int i = 0; i < s->nbobj3d; i++)
        total += s->obj3d[i].nbface;
    return total;
}

// The closing steps of both reductions.
void finish(kq_tscn3d *s)
{
    // The purge must follow the last face deletion, since it drops materials by looking at which
    // ones the remaining faces still name.
    kq_scn3d_rebuildnormal(s);
    kq_scn3d_purgematerial3d(s);
    kq_scn3d_check(s);
}

} // namespace

// Reduces one object towards nbface faces. A target of 0, or one not below the current count,
// skips the collapses, but the welding and closing steps still run over the scene.
void kq_scn3d_optimizeobj3dface(kq_tscn3d *scn3d, int index, int nbface, float sizemin)
{
    if (!kq_scn3d_isobj3dindex(scn3d, index) || nbface < 0)
        return;
    kq_winboxprogressbar progress("Optimizing obj3d...");
    kq_obj3d_releaseoctree(&scn3d->obj3d[index]);
    const int toremove = scn3d->obj3d[index].nbface - nbface;
    const int start = scn3d->obj3d[index].nbface;
    while (nbface != 0 && nbface < scn3d->obj3d[index].nbface) {
        kq_tobj3d &o = scn3d->obj3d[index];
        const int before = o.nbface;
        progress.step(start - before, toremove);
        float size = 0.0f;
        // At least two faces are required, so the last one is never chosen; the -1 then leads to
        // the break below.
        const int face = o.nbface >= 2 ? smallestface(&o, size) : -1;
        if (face >= 0 && collapsible(o, face))
            collapse(scn3d, index, face, {index, index + 1, false});
        const int after = scn3d->obj3d[index].nbface;
        // An unchanged count means no collapse took place, and the same face would be chosen again
        // for ever.
        if (after == before || after <= nbface)
            break;
    }
    progress.close();
    if (sizemin >= sizeminweld) {
        // The guard replaces the global welding size and restores it at the end of this block, so
        // the scene-wide snap and weld below use the previous size.
        kq_scn3dweldingsize once(sizemin);
        kq_obj3d_weld(&scn3d->obj3d[index]);
    }
    kq_scn3d_snap(scn3d);
    kq_scn3d_weld(scn3d);
    finish(scn3d);
    // The index is checked again after the scene-wide steps, and 0 is printed if it no longer
    // names an object.
    kq_scn3d_printvalue("Total obj3d face: ", kq_scn3d_isobj3dindex(scn3d, index) ? scn3d->obj3d[index].nbface : 0);
}

void kq_scn3d_optimizeface(kq_tscn3d *scn3d, int nbface, float sizemin)
{
    if (scn3d == nullptr || nbface < 2)
        return;
    kq_winboxprogressbar progress("Optimizing scn3d...");
    // Every tree is released, not just the chosen object's, because a collapse can move points in,
    // weld and snap all the objects.
    for (int i = 0; i < scn3d->nbobj3d; i++)
        kq_obj3d_releaseoctree(&scn3d->obj3d[i]);
    const int start = totalfaces(scn3d);
    const int toremove = start - nbface;
    for (int total = start; total > nbface;) {
        progress.step(start - total, toremove);
        int chosen = -1, face = -1;
        float best = 0.0f;
        for (int i = 0; i < scn3d->nbobj3d; i++) {
            const kq_tobj3d &o = scn3d->obj3d[i];
            // Objects with fewer than two faces are passed over, so none loses its last face to
            // being chosen. When no object qualifies, chosen stays -1 and the loop ends above the
            // target.
            if (o.nbface < 2)
                continue;
            float size = 0.0f;
            const int f = smallestface(&o, size);
            if (f >= 0 && (chosen < 0 || size < best)) {
                chosen = i;
                face = f;
                best = size;
            }
        }
        if (chosen < 0 || !collapsible(scn3d->obj3d[chosen], face))
            break;
        // Animated objects move apart: only the chosen one's points follow.
        const considered among = scn3d->nbmaxanim == 0 ? considered{0, scn3d->nbobj3d, true}
                                                       : considered{chosen, chosen + 1, true};
        collapse(scn3d, chosen, face, among);
        // Counted afresh rather than lowered by one, as the collapse also welds and snaps every
        // object. No change ends the loop, which would otherwise repeat the same choice.
        const int now = totalfaces(scn3d);
        if (now == total)
            break;
        total = now;
    }
    progress.close();
    {
        float *field = &ptr_teng3dview.weldingsize;
        // The guard is always built: sizemin 2 welds at 2, while 0.5 writes the field's own value
        // back and so changes nothing. Here it covers the scene-wide snap and weld, and ends
        // before the closing steps.
        kq_scn3dweldingsize once(sizemin >= sizeminweld ? sizemin : *field);
        kq_scn3d_snap(scn3d);
        kq_scn3d_weld(scn3d);
    }
    finish(scn3d);
    kq_scn3d_printvalue("Total face: ", totalfaces(scn3d));
}
