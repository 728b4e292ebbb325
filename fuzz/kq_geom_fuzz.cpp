// Render geometry (GEOM): the input is read as a geometry file, its counts
// summed and its face lists walked, then re-pointed at a scene of two small
// objects and every vertex reached through the object pointers.
#include <cstring>
#include <initializer_list>

#include "kq_array.h"
#include "kq_fuzz.h"
#include "kq_geom.h"
#include "kq_geombuild.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_xarray.h"

namespace {

// Object i: i + 3 points and one face over all of them.
kq_tscn3d *smallscene()
{
    kq_tscn3d *s = kq_scn3d_new();
    for (int i = 0; i < 2; i++) {
        // Both objects get the same name, so they are reached by index. The pointer is taken after
        // the insertion and again on each pass, so it does not depend on the object array staying
        // where it was.
        kq_scn3d_insertobj3d(s, "f", 0, 0, 0);
        kq_tobj3d *o = &s->obj3d[i];
        const int n = i + 3;
        kq_array_createdebug(&o->nbpoint, reinterpret_cast<void **>(&o->pointsrc3d), sizeof(kq_tvector3), n, "fuzz",
                             __LINE__);
        kq_array_createdebug(&o->nbnormal, reinterpret_cast<void **>(&o->normalsrc), sizeof(kq_tvector3), n, "fuzz",
                             __LINE__);
        // One corner per point is enough because the single face uses each point once: object 1
        // has 4 points, 4 normals, 4 corners and 1 face.
        kq_array_createdebug(&o->nbpointface, reinterpret_cast<void **>(&o->pointface), sizeof(kq_tobj3dpointface),
                             n, "fuzz", __LINE__);
        kq_array_createdebug(&o->nbface, reinterpret_cast<void **>(&o->face), sizeof(kq_tobj3dface), 1, "fuzz",
                             __LINE__);
        // Corner k names point k, which keeps every index below n.
        for (int k = 0; k < n; k++)
            o->pointface[k].point = k;
        o->face[0].nbpoint = static_cast<uint16_t>(n);
        o->face[0].nbchannel = 1;
        kq_obj3d_makepointer(o, s);
    }
    return s;
}

// Reads the vertex's normal, then the first element behind each pointer getter, so that a bad
// pointer is really dereferenced. A null pointer adds nothing.
float sum(kq_tgeommesh *mesh, kq_tgeomvertex *v)
{
    float t = 0.0f, x = 0.0f, y = 0.0f, z = 0.0f;
    kq_geom_vertexgetnormal(mesh, v, &x, &y, &z);
    t += x + y + z;
    for (void *p : {kq_geom_vertexgetpospointer(mesh, v), kq_geom_vertexgetnormalpointer(mesh, v),
                    kq_geom_vertexgetcoordmappointer(mesh, v)})
        if (p != nullptr)
            t += *static_cast<float *>(p);
    // Colours are read as single bytes, unlike the floats above.
    for (void *p : {kq_geom_vertexgetfacecolorpointer(mesh, v), kq_geom_vertexgetcolorpointer(mesh, v)})
        if (p != nullptr)
            t += static_cast<float>(*static_cast<uint8_t *>(p));
    return t;
}

} // namespace

int kq_geom_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.geo", data, size);
    kq_tgeom *g = kq_geom_load("fuzz.geo");
    if (g != nullptr) {
        kq_tscn3d *s = smallscene();
        kq_geom_updatescn3d(g, s);
        // The meshes' counts sum into an int.
        volatile float t = static_cast<float>(kq_geom_getnbface(g)) + static_cast<float>(kq_geom_getnbtriangle(g));
        for (int m = 0; m < kq_geom_getnbmesh(g); m++) {
            kq_tgeommesh *mesh = kq_geom_getindexedmesh(g, m);
            for (kq_tgeomfacelist *f = kq_geom_meshgetindexedfacelist(mesh, 0); f != nullptr;
                 f = kq_geom_getnextfacelist(f))
                for (int i = 0; i < kq_geom_facelistgetnbstrip(f) + kq_geom_facelistgetnbfan(f); i++) {
                    // Storing into the volatile total keeps the reads from being optimised away.
                    t = t + static_cast<float>(kq_geom_facelistgetstripprimitivecount(f, i) +
                                               kq_geom_facelistgetfanprimitivecount(f, i));
                    t = t + sum(mesh, kq_geom_facelistgetindexedstrip(f, i)) +
                        sum(mesh, kq_geom_facelistgetindexedfan(f, i)) +
                        sum(mesh, kq_geom_facelistgetindexedtriangle(f, i));
                }
        }
        // The vertices go only after the walk that reads them, and the scene goes last because the
        // geometry was pointed at its objects.
        kq_geom_freevertex(g);
        kq_geom_free(g);
        kq_scn3d_free(s);
    }
    // Also reached when the load gave null.
    kq_fuzz_finish();
    return 0;
}
