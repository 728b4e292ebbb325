#include "kq_geombuild.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_xarray.h"

namespace {

constexpr char kq_geom_buildsource[] = "kq_geom";

using kq_tgeomstrip = std::vector<kq_tgeomvertex>;

// What the builder's scans read of a strip, side by side for all strips:
// its length and the x of its first two and last two vertices, which every
// match compares first.
struct kq_tgeomstripkey {
    size_t n;
    float first0, first1; // x of vertices 0 and 1
    float p, q;           // x of the second-to-last and the last vertex
};

// Shader families whose corners modulate the face colour: gour 7 .. 11 and
// gourmap 19 .. 25.
bool iscornercolour(int shader)
{
    return (shader >= 7 && shader <= 11) || (shader >= 19 && shader <= 25);
}

// Every one of the nine values closer than the welding distance.
bool match(const kq_tgeomvertex &a, const kq_tgeomvertex &b, float weld)
{
    return std::fabs(a.x - b.x) < weld && std::fabs(a.y - b.y) < weld && std::fabs(a.z - b.z) < weld &&
           std::fabs(a.alpha - b.alpha) < weld && std::fabs(a.red - b.red) < weld &&
           std::fabs(a.green - b.green) < weld && std::fabs(a.blue - b.blue) < weld &&
           std::fabs(a.u - b.u) < weld && std::fabs(a.v - b.v) < weld;
}

// A face the build can read: at least a triangle, its corners inside the
// corner array, each on a point of the object.
bool drawable(const kq_tobj3d *o, const kq_tobj3dface &f)
{
    if (f.nbpoint < 3 || f.firstpointface < 0 || f.firstpointface + f.nbpoint > o->nbpointface ||
        o->pointsrc3d == nullptr)
        return false;
    for (int k = 0; k < f.nbpoint; k++) {
        const int p = o->pointface[f.firstpointface + k].point;
        if (p < 0 || p >= o->nbpoint)
            return false;
    }
    return true;
}

kq_txarray *makelist(const std::vector<kq_tgeomvertex> &v)
{
    if (v.empty())
        return nullptr;
    kq_txarray *xa = kq_xarray_newarraydebug(sizeof(kq_tgeomvertex), kq_geom_buildsource, __LINE__);
    if (xa == nullptr)
        return nullptr;
    kq_xarray_setnbcellnzdebug(xa, static_cast<int>(v.size()), kq_geom_buildsource, __LINE__);
    if (kq_xarray_getnbcell(xa) != static_cast<int>(v.size())) {
        kq_xarray_freedebug(xa, kq_geom_buildsource, __LINE__);
        return nullptr;
    }
    std::memcpy(kq_xarray_getcell(xa, 0, 0), v.data(), v.size() * sizeof(kq_tgeomvertex));
    return xa;
}

// The face list being filled: its vertices stay here until it is finalised.
struct kq_tgeombuild {
    kq_tscn3d *scn3d = nullptr;
    int mode = kq_geom_modenone;
    bool wire = false;
    float weld = 0.0f;
    kq_tgeommesh *mesh = nullptr;
    int current = -1; // face list index in the mesh, -1 for none
    int render = -1;  // the current list's render mode and material
    int material = -1;
    std::vector<kq_tgeomvertex> triangle, fan;
    std::vector<kq_tgeomstrip> strip;
    std::vector<kq_tgeomstripkey> key; // one per strip, in step

    bool near(float a, float b) const
    {
        return std::fabs(a - b) < weld;
    }
    void refresh(size_t s)
    {
        const kq_tgeomstrip &v = strip[s];
        key[s] = {v.size(), v[0].x, v[1].x, v[v.size() - 2].x, v.back().x};
    }

    kq_tgeomfacelist *list()
    {
        return kq_geom_meshgetindexedfacelist(mesh, current);
    }

    // 3-vertex strips followed by another strip become separate triangles;
    // the lists go into the face list, an empty one released (null).
    void finalise()
    {
        kq_tgeomfacelist *f = list();
        if (f != nullptr) {
            std::vector<kq_tgeomvertex> strips;
            for (size_t s = 0; s < strip.size(); s++) {
                std::vector<kq_tgeomvertex> &to = strip[s].size() == 3 && s + 1 < strip.size() ? triangle : strips;
                to.insert(to.end(), strip[s].begin(), strip[s].end());
            }
            f->triangle = makelist(triangle);
            f->fan = makelist(fan);
            f->strip = makelist(strips);
        }
        triangle.clear();
        fan.clear();
        strip.clear();
        key.clear();
        current = -1;
    }

    void newlist(int shader, int materialindex)
    {
        finalise();
        kq_tgeomfacelist *f = static_cast<kq_tgeomfacelist *>(
            kq_xarray_insertcellenddebug(mesh->facelist, kq_geom_buildsource, __LINE__));
        if (f == nullptr)
            return;
        f->render = wire ? 1 : shader;
        f->nummaterial3d = materialindex;
        f->material3d = kq_scn3d_getindexedmaterial3d(scn3d, materialindex);
        f->owner = mesh->facelist;
        current = kq_xarray_getnbcell(mesh->facelist) - 1;
        render = f->render;
        material = materialindex;
    }

    // ---- the strip builder ----

    // Y starts with X's last pair (the keys first, the same comparisons).
    bool joinable(size_t x, size_t y) const
    {
        if (!near(key[y].first0, key[x].p) || !near(key[y].first1, key[x].q))
            return false;
        const kq_tgeomstrip &a = strip[x], &b = strip[y];
        const size_t n = a.size();
        return match(b[0], a[n - 2], weld) && match(b[1], a[n - 1], weld);
    }

    // Joining, until nothing joins: X of even length moves in front of the
    // first other strip Y that starts with X's last pair, the pair written
    // once. Before the change at strip c nothing could join, so every join
    // involves the strip changed last: the first X in order is c itself or
    // one whose partner is c. An X of odd length is not joined, since under
    // the strips' alternating winding Y's triangles would turn over.
    void join(size_t c)
    {
        for (;;) {
            size_t x = strip.size(), y = strip.size();
            for (size_t i = 0; i < strip.size() && x == strip.size(); i++) {
                if (key[i].n % 2 != 0)
                    continue;
                if (i != c) {
                    if (joinable(i, c))
                        x = i, y = c;
                    continue;
                }
                for (size_t j = 0; j < strip.size(); j++)
                    if (j != c && joinable(c, j)) {
                        x = c, y = j;
                        break;
                    }
            }
            if (x == strip.size())
                return;
            // X's cells carry the joined strip, so that a long X is not copied.
            kq_tgeomstrip merged = std::move(strip[x]);
            merged.resize(merged.size() - 2);
            strip[y][0].flag = 1;
            merged.insert(merged.end(), strip[y].begin(), strip[y].end());
            strip[y] = std::move(merged);
            refresh(y);
            strip.erase(strip.begin() + static_cast<std::ptrdiff_t>(x));
            key.erase(key.begin() + static_cast<std::ptrdiff_t>(x));
            c = x < y ? y - 1 : y;
        }
    }

    // One fan triangle t (corner order) into the strips.
    void addtriangle(const kq_tgeomvertex (&t)[3])
    {
        // Pairing with a strip that is one triangle: t2 on x1, t3 on x0.
        for (size_t s = 0; s < strip.size(); s++) {
            if (key[s].n != 3)
                continue;
            for (int o = 0; o < 3; o++) {
                const kq_tgeomvertex &x0 = strip[s][o], &x1 = strip[s][(o + 1) % 3], &x2 = strip[s][(o + 2) % 3];
                for (int r = 0; r < 3; r++) {
                    const kq_tgeomvertex &t1 = t[r], &t2 = t[(r + 1) % 3], &t3 = t[(r + 2) % 3];
                    if (!match(t2, x1, weld) || !match(t3, x0, weld))
                        continue;
                    kq_tgeomstrip four = {t1, t2, t3, x2};
                    four[0].flag = 0;
                    four[1].flag = four[2].flag = four[3].flag = 1;
                    strip[s] = std::move(four);
                    refresh(s);
                    join(s);
                    return;
                }
            }
        }
        // Extension at the end of a strip, by its parity, so that the new
        // triangle keeps its winding; the last strip is not extended.
        for (size_t s = 0; s + 1 < strip.size(); s++) {
            const size_t n = key[s].n;
            const float px = n % 2 == 0 ? key[s].p : key[s].q, qx = n % 2 == 0 ? key[s].q : key[s].p;
            if (!near(t[0].x, px) && !near(t[1].x, px) && !near(t[2].x, px))
                continue;
            const kq_tgeomvertex &p = strip[s][n - 2], &q = strip[s][n - 1];
            for (int r = 0; r < 3; r++) {
                const kq_tgeomvertex &t1 = t[r], &t2 = t[(r + 1) % 3], &t3 = t[(r + 2) % 3];
                if (!near(t1.x, px) || !near(t2.x, qx))
                    continue;
                const bool takes = n % 2 == 0 ? match(t1, p, weld) && match(t2, q, weld)
                                              : match(t1, q, weld) && match(t2, p, weld);
                if (!takes)
                    continue;
                kq_tgeomvertex v = t3;
                v.flag = 1;
                strip[s].push_back(v);
                refresh(s);
                join(s);
                return;
            }
        }
        kq_tgeomstrip fresh = {t[0], t[1], t[2]};
        fresh[0].flag = 0;
        fresh[1].flag = fresh[2].flag = 1;
        strip.push_back(std::move(fresh));
        key.emplace_back();
        refresh(strip.size() - 1);
        join(strip.size() - 1);
    }

    // ---- faces ----

    kq_tgeomvertex vertex(const kq_tobj3d *o, int face, int corner, int channel, int flag, bool wirelist) const
    {
        const kq_tobj3dface &f = o->face[face];
        const kq_tobj3dpointface &pf = o->pointface[f.firstpointface + corner];
        const kq_tvector3 &p = o->pointsrc3d[pf.point];
        kq_tgeomvertex v{};
        v.flag = flag;
        v.faceindex = face;
        v.pointfaceindex = corner;
        v.pointindex = pf.point;
        v.channel = channel;
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        float *colour[4] = {&v.alpha, &v.red, &v.green, &v.blue};
        const bool corners = !wirelist && iscornercolour(f.render[channel]);
        for (int k = 0; k < 4; k++) {
            const double own = f.color[channel][k];
            *colour[k] = corners ? static_cast<float>(pf.color[k] * own / 255.0) : static_cast<float>(own);
        }
        if (!wirelist) {
            v.u = pf.u[channel];
            v.v = pf.v[channel];
        }
        return v;
    }

    void addface(const kq_tobj3d *o, int face, int channel)
    {
        const int n = o->face[face].nbpoint;
        const bool wirelist = render == 1;
        const auto separate = [&](bool whole) {
            const int last = whole ? 2 : n - 1;
            for (int i = 2; i <= last; i++) {
                triangle.push_back(vertex(o, face, 0, channel, 0, wirelist));
                triangle.push_back(vertex(o, face, i - 1, channel, 1, wirelist));
                triangle.push_back(vertex(o, face, i, channel, 1, wirelist));
            }
        };
        if (wirelist || mode == kq_geom_modetriangle) {
            separate(false);
        }
        else if (mode == kq_geom_modefan || (mode == kq_geom_modefanstrip && n > 4)) {
            if (n == 3)
                separate(true);
            else
                for (int k = 0; k < n; k++)
                    fan.push_back(vertex(o, face, k, channel, k == 0 ? 0 : 1, false));
        }
        else if (mode == kq_geom_modestrip || mode == kq_geom_modefanstrip) {
            for (int i = 2; i < n; i++) {
                const kq_tgeomvertex t[3] = {vertex(o, face, 0, channel, 0, false),
                                             vertex(o, face, i - 1, channel, 1, false),
                                             vertex(o, face, i, channel, 1, false)};
                addtriangle(t);
            }
        }
    }

    void addobj3d(const kq_tobj3d *o)
    {
        render = material = -1;
        current = -1;
        if (o->face == nullptr || o->pointface == nullptr)
            return;
        for (int c = 0; c < kq_obj3d_nbchannel; c++)
            for (int i = 0; i < o->nbface; i++) {
                const kq_tobj3dface &f = o->face[i];
                if (f.nbchannel <= c || !drawable(o, f))
                    continue;
                mesh->nbtriangle += f.nbpoint - 2;
                // The face's own shader against the list's render mode: under
                // the wireframe flag every face that is not wire starts a list.
                if (current < 0 || f.render[c] != render || f.material[c] != material)
                    newlist(f.render[c], f.material[c]);
                if (current >= 0)
                    addface(o, i, c);
            }
        finalise();
    }
};

// Starts of primitives over the mesh's lists.
int primitives(kq_tgeommesh *mesh)
{
    int n = 0;
    for (int l = 0; l < kq_geom_meshgetnbfacelist(mesh); l++) {
        kq_tgeomfacelist *f = kq_geom_meshgetindexedfacelist(mesh, l);
        for (kq_txarray *list : {f->triangle, f->fan, f->strip})
            for (int i = 0; list != nullptr && i < kq_xarray_getnbcell(list); i++)
                n += static_cast<kq_tgeomvertex *>(kq_xarray_getcell(list, i, 0))->flag == 0 ? 1 : 0;
    }
    return n;
}

bool vertexinside(const kq_tobj3d *o, const kq_tgeomvertex &v)
{
    if (o->face == nullptr || v.faceindex < 0 || v.faceindex >= o->nbface || v.pointindex < 0 ||
        v.pointindex >= o->nbpoint || v.channel < 0 || v.channel >= kq_obj3d_nbchannel)
        return false;
    const kq_tobj3dface &f = o->face[v.faceindex];
    return v.pointfaceindex >= 0 && v.pointfaceindex < f.nbpoint && f.firstpointface >= 0 &&
           f.firstpointface + v.pointfaceindex < o->nbpointface;
}

bool listinside(const kq_tobj3d *o, kq_txarray *list)
{
    for (int i = 0; list != nullptr && i < kq_xarray_getnbcell(list); i++)
        if (!vertexinside(o, *static_cast<kq_tgeomvertex *>(kq_xarray_getcell(list, i, 0))))
            return false;
    return true;
}

// The mesh's object when the vertex lies inside it.
kq_tobj3d *vertexobj3d(kq_tgeommesh *mesh, kq_tgeomvertex *vertex)
{
    kq_tobj3d *o = kq_geom_meshgetobj3d(mesh);
    return o != nullptr && vertex != nullptr && vertexinside(o, *vertex) ? o : nullptr;
}

kq_tobj3dpointface *vertexcorner(kq_tgeommesh *mesh, kq_tgeomvertex *vertex)
{
    kq_tobj3d *o = vertexobj3d(mesh, vertex);
    if (o == nullptr || o->pointface == nullptr)
        return nullptr;
    return &o->pointface[o->face[vertex->faceindex].firstpointface + vertex->pointfaceindex];
}

} // namespace

kq_tgeom *kq_geom_new(kq_tscn3d *scn3d, int mode)
{
    if (scn3d == nullptr || mode == kq_geom_modenone)
        return nullptr;
    kq_tgeom *geom = kq_geom_create();
    if (geom == nullptr)
        return nullptr;
    geom->scn3d = scn3d;
    geom->mesh = kq_xarray_newarraydebug(sizeof(kq_tgeommesh), kq_geom_buildsource, __LINE__);
    kq_tgeombuild b;
    b.scn3d = scn3d;
    b.mode = mode;
    b.wire = (ptr_teng3dview.flags & kq_obj3d_pipelinewireframe) != 0;
    b.weld = kq_obj3d_getweldingsize();
    for (int i = 0; i < scn3d->nbobj3d && geom->mesh != nullptr; i++) {
        const kq_tobj3d *o = &scn3d->obj3d[i];
        if ((o->flags & (kq_obj3d_flagstaticgeom | kq_obj3d_flagdynamicgeom)) == 0)
            continue;
        kq_tgeommesh *mesh =
            static_cast<kq_tgeommesh *>(kq_xarray_insertcellenddebug(geom->mesh, kq_geom_buildsource, __LINE__));
        if (mesh == nullptr)
            break;
        mesh->numobj3d = i;
        mesh->obj3d = &scn3d->obj3d[i];
        mesh->nbface = o->nbface;
        mesh->facelist = kq_xarray_newarraydebug(sizeof(kq_tgeomfacelist), kq_geom_buildsource, __LINE__);
        if (mesh->facelist == nullptr)
            continue;
        b.mesh = mesh;
        b.addobj3d(o);
        if (mode == kq_geom_modestrip || mode == kq_geom_modefanstrip)
            mesh->nbface = primitives(mesh);
    }
    return geom;
}

int kq_geom_updatescn3d(kq_tgeom *geom, kq_tscn3d *scn3d)
{
    if (geom == nullptr || scn3d == nullptr)
        return 0;
    geom->scn3d = scn3d;
    for (int m = 0; m < kq_geom_getnbmesh(geom); m++) {
        kq_tgeommesh *mesh = kq_geom_getindexedmesh(geom, m);
        mesh->obj3d = kq_scn3d_getindexedobj3d(scn3d, mesh->numobj3d);
        if (mesh->obj3d == nullptr)
            return 0;
        for (int l = 0; l < kq_geom_meshgetnbfacelist(mesh); l++) {
            kq_tgeomfacelist *f = kq_geom_meshgetindexedfacelist(mesh, l);
            f->material3d = kq_scn3d_getindexedmaterial3d(scn3d, f->nummaterial3d);
            if (f->material3d == nullptr)
                return 0;
            // The driver reaches into the object by these indexes.
            if (!listinside(mesh->obj3d, f->triangle) || !listinside(mesh->obj3d, f->fan) ||
                !listinside(mesh->obj3d, f->strip))
                return 0;
        }
    }
    return 1;
}

void kq_geom_vertexgetnormal(kq_tgeommesh *mesh, kq_tgeomvertex *vertex, float *x, float *y, float *z)
{
    const kq_tobj3d *o = vertexobj3d(mesh, vertex);
    const bool has = o != nullptr && o->normalsrc != nullptr && vertex->pointindex < o->nbnormal;
    if (x != nullptr)
        *x = has ? o->normalsrc[vertex->pointindex].x : 0.0f;
    if (y != nullptr)
        *y = has ? o->normalsrc[vertex->pointindex].y : 0.0f;
    if (z != nullptr)
        *z = has ? o->normalsrc[vertex->pointindex].z : 0.0f;
}

void *kq_geom_vertexgetpospointer(kq_tgeommesh *mesh, kq_tgeomvertex *vertex)
{
    kq_tobj3d *o = vertexobj3d(mesh, vertex);
    return o != nullptr && o->pointdst3d != nullptr ? &o->pointdst3d[vertex->pointindex] : nullptr;
}

void *kq_geom_vertexgetnormalpointer(kq_tgeommesh *mesh, kq_tgeomvertex *vertex)
{
    kq_tobj3d *o = vertexobj3d(mesh, vertex);
    return o != nullptr && o->normaldst != nullptr && vertex->pointindex < o->nbnormal
               ? &o->normaldst[vertex->pointindex]
               : nullptr;
}

void *kq_geom_vertexgetfacecolorpointer(kq_tgeommesh *mesh, kq_tgeomvertex *vertex)
{
    kq_tobj3d *o = vertexobj3d(mesh, vertex);
    return o != nullptr ? o->face[vertex->faceindex].color[0] : nullptr;
}

void *kq_geom_vertexgetcolorpointer(kq_tgeommesh *mesh, kq_tgeomvertex *vertex)
{
    kq_tobj3dpointface *pf = vertexcorner(mesh, vertex);
    return pf != nullptr ? pf->colordst : nullptr;
}

void *kq_geom_vertexgetcoordmappointer(kq_tgeommesh *mesh, kq_tgeomvertex *vertex)
{
    kq_tobj3dpointface *pf = vertexcorner(mesh, vertex);
    return pf != nullptr ? pf->u : nullptr;
}
