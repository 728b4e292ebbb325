// A scene's dynamic objects as client arrays in the back end's vertex
// layout, with the addresses in the scene from which each vertex's
// position, light and texture coordinates are refreshed every frame: one
// draw a list kind, whatever the points, lights and coordinates do.
#include "kq_drivergl.h"

#include <cstring>

#include "kq_driverhost.h"
#include "kq_drivergl3dgeom_local.h"
#include "kq_geom.h"
#include "kq_geombuild.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_profile.h"
#include "kq_scn3d.h"
#include "kq_xarray.h"

namespace {

constexpr char kq_drivergl_dynamicchanged[] =
    "kq_drivergl_render3ddrawdynamicgeom() warning: object changed, scene must be reinstalled.";

constexpr float kq_drivergl_texel = 1.0f / 256.0f;
// The corner's v follows its four u.
constexpr int kq_drivergl_vafteru = 4 * static_cast<int>(sizeof(float));

// Shader types whose corners carry the light: gour and gourmap.
bool kq_drivergl_isgouraud(int type)
{
    return (type >= 7 && type <= 11) || (type >= 19 && type <= 25);
}

struct kq_tdriverglfill {
    kq_tgeommesh *mesh;
    kq_tdriverglarray *array;
};

void kq_drivergl_pushsource(kq_txarray *xa, void *source)
{
    if (kq_xarray_insertcellendnzdebug(xa, __FILE__, __LINE__) != nullptr)
        kq_xarray_setcellvoid(xa, kq_xarray_getnbcell(xa) - 1, 0, source);
}

// One vertex as drawn at the load, and where its changes come from. A
// repeated vertex repeats its sources.
void kq_drivergl_appenddynamic(void *user, kq_tgeomvertex *vertex)
{
    const auto &fill = *static_cast<kq_tdriverglfill *>(user);
    auto *cell = static_cast<kq_tdriverglvertex *>(
        kq_xarray_insertcellendnzdebug(fill.array->vertices, __FILE__, __LINE__));
    if (cell == nullptr)
        return;
    *cell = kq_drivergl_cardvertex(vertex);
    // The face's colour and the corner's coordinates of the vertex's own
    // channel: four bytes, and one float, a channel.
    const int channel = kq_geom_vertexgetchannel(vertex);
    auto *face = static_cast<uint8_t *>(kq_geom_vertexgetfacecolorpointer(fill.mesh, vertex));
    auto *coord = static_cast<uint8_t *>(kq_geom_vertexgetcoordmappointer(fill.mesh, vertex));
    kq_drivergl_pushsource(fill.array->positions, kq_geom_vertexgetpospointer(fill.mesh, vertex));
    kq_drivergl_pushsource(fill.array->lights, face != nullptr ? face + 4 * channel : nullptr);
    kq_drivergl_pushsource(fill.array->lights, kq_geom_vertexgetcolorpointer(fill.mesh, vertex));
    kq_drivergl_pushsource(fill.array->textures,
                           coord != nullptr ? coord + static_cast<int>(sizeof(float)) * channel : nullptr);
}

// The list kind's arrays, purged to their size; the vertices made.
int kq_drivergl_fillarray(kq_tgeommesh *mesh, kq_tgeomfacelist *f, int kind)
{
    if (kq_drivergl_kindcount(f, kind) <= 0)
        return 0;
    auto *array = static_cast<kq_tdriverglarray *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tdriverglarray)), __FILE__, __LINE__));
    array->vertices = kq_xarray_newfastarraydebug(sizeof(kq_tdriverglvertex), __FILE__, __LINE__);
    array->positions = kq_xarray_newfastarraydebug(sizeof(void *), __FILE__, __LINE__);
    array->lights = kq_xarray_newfastarraydebug(sizeof(void *), __FILE__, __LINE__);
    array->textures = kq_xarray_newfastarraydebug(sizeof(void *), __FILE__, __LINE__);
    kq_tdriverglfill fill = {mesh, array};
    kq_drivergl_walklist(f, kind, kq_drivergl_appenddynamic, &fill);
    for (kq_txarray *xa : {array->vertices, array->positions, array->lights, array->textures})
        kq_xarray_purgedebug(xa, __FILE__, __LINE__);
    kq_drivergl_setkindpointer(f, kind, array);
    return kq_xarray_getnbcell(array->vertices);
}

void kq_drivergl_freearray(kq_tdriverglarray *array)
{
    for (kq_txarray *xa : {array->vertices, array->positions, array->lights, array->textures})
        kq_xarray_freedebug(xa, __FILE__, __LINE__);
    kq_mem_deallocdebug(array, __FILE__, __LINE__);
}

void kq_drivergl_releasedynamic(kq_tdriverglgeom *record)
{
    for (int m = 0; m < record->nbmesh; m++) {
        if (record->meshes[m].loaded == 0)
            continue;
        kq_tgeommesh *mesh = kq_geom_getindexedmesh(record->geom, m);
        for (int l = 0; l < kq_geom_meshgetnbfacelist(mesh); l++) {
            kq_tgeomfacelist *f = kq_geom_meshgetindexedfacelist(mesh, l);
            for (int kind = 0; kind < kq_drivergl_nbkind; kind++) {
                auto *array = static_cast<kq_tdriverglarray *>(kq_drivergl_kindpointer(f, kind));
                if (array == nullptr)
                    continue;
                kq_drivergl_freearray(array);
                kq_drivergl_setkindpointer(f, kind, nullptr);
            }
        }
        record->meshes[m].loaded = 0;
    }
}

// This frame's positions, and lights and coordinates when they changed;
// a missing source keeps what the load gave.
void kq_drivergl_refresh(kq_tdriverglarray *array, bool relight, bool newuv)
{
    const int n = kq_xarray_getnbcell(array->vertices);
    auto *v = static_cast<kq_tdriverglvertex *>(kq_xarray_getptrcell(array->vertices));
    auto *const *positions = static_cast<const float *const *>(kq_xarray_getptrcell(array->positions));
    for (int i = 0; i < n; i++)
        if (const float *p = positions[i]) {
            v[i].x = p[0];
            v[i].y = p[1];
            v[i].z = p[2];
        }
    if (relight) {
        auto *const *lights = static_cast<const uint8_t *const *>(kq_xarray_getptrcell(array->lights));
        for (int i = 0; i < n; i++) {
            const uint8_t *face = lights[2 * i], *light = lights[2 * i + 1];
            if (face == nullptr || light == nullptr)
                continue;
            // Both alpha, red, green, blue.
            v[i].alpha = static_cast<uint8_t>((light[0] * face[0]) >> 8);
            v[i].red = static_cast<uint8_t>((light[1] * face[1]) >> 8);
            v[i].green = static_cast<uint8_t>((light[2] * face[2]) >> 8);
            v[i].blue = static_cast<uint8_t>((light[3] * face[3]) >> 8);
        }
    }
    if (newuv) {
        auto *const *textures = static_cast<const uint8_t *const *>(kq_xarray_getptrcell(array->textures));
        for (int i = 0; i < n; i++)
            if (const uint8_t *t = textures[i]) {
                float u, w;
                std::memcpy(&u, t, sizeof u);
                std::memcpy(&w, t + kq_drivergl_vafteru, sizeof w);
                v[i].u = u * kq_drivergl_texel;
                v[i].v = w * kq_drivergl_texel;
            }
    }
}

void kq_drivergl_drawarray(const kq_tdriverglarray *array, GLenum mode)
{
    const int n = kq_xarray_getnbcell(array->vertices);
    if (n <= 0)
        return;
    const auto *base = static_cast<const uint8_t *>(kq_xarray_getptrcell(array->vertices));
    constexpr GLsizei stride = sizeof(kq_tdriverglvertex);
    kq_drivergl.glVertexPointer(3, GL_FLOAT, stride, base + offsetof(kq_tdriverglvertex, x));
    kq_drivergl.glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(kq_tdriverglvertex, red));
    kq_drivergl.glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(kq_tdriverglvertex, u));
    kq_drivergl.glDrawArrays(mode, 0, n);
}

} // namespace

kq_tgeom *kq_drivergl_render3dloaddynamicgeom(kq_tscn3d *scene)
{
    kq_tdriverglgeom *record = kq_drivergl_beginload(scene, &ptr_tdrivergl.dynamicgeoms, &ptr_tdriver.dynamicscenes,
                                                     kq_drivergl_releasedynamic);
    if (record == nullptr)
        return nullptr;
    kq_tgeom *geom = record->geom;
    const int built = record->built;
    int64_t vertices = 0;
    for (int m = 0; m < record->nbmesh; m++) {
        kq_tgeommesh *mesh = kq_geom_getindexedmesh(geom, m);
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, kq_geom_meshgetnumobj3d(mesh));
        // The sources are read through the mesh's object: it must be this one.
        if (o == nullptr || kq_obj3d_isdynamicgeom(o) == 0 || kq_geom_meshgetobj3d(mesh) != o)
            continue;
        kq_drivergl_notemesh(record, m, o);
        for (int l = 0; l < kq_geom_meshgetnbfacelist(mesh); l++) {
            kq_tgeomfacelist *f = kq_geom_meshgetindexedfacelist(mesh, l);
            for (int kind = 0; kind < kq_drivergl_nbkind; kind++)
                vertices += kq_drivergl_fillarray(mesh, f, kind);
        }
        if (built != 0)
            kq_geom_meshfreevertex(mesh);
    }
    ptr_tdrivergl.videomemory += static_cast<int32_t>(vertices * static_cast<int64_t>(sizeof(kq_tdriverglvertex)));
    return geom;
}

void kq_drivergl_render3ddrawdynamicgeom(kq_tgeom *handle)
{
    kq_tdriverglgeom *record = kq_drivergl_findgeom(ptr_tdrivergl.dynamicgeoms, handle);
    if (record == nullptr || ptr_tdrivergl.batch == nullptr)
        return;
    kq_drivergl_render3dflushbatch();
    kq_drivergl_cullback();
    kq_drivergl.glEnableClientState(GL_VERTEX_ARRAY);
    kq_drivergl.glEnableClientState(GL_COLOR_ARRAY);
    kq_drivergl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    for (int m = 0; m < record->nbmesh; m++) {
        kq_tobj3d *o = kq_drivergl_meshobject(record, m, true, kq_drivergl_dynamicchanged);
        if (o == nullptr || kq_obj3d_isdynamicgeom(o) == 0 || kq_obj3d_ishidden(o) != 0 || kq_obj3d_isdisplay(o) == 0)
            continue;
        kq_tgeommesh *mesh = kq_geom_getindexedmesh(handle, m);
        kq_profile_addelementcount(kq_profile_elementnbfacefan, kq_geom_meshgetnbface(mesh));
        kq_profile_addelementcount(kq_profile_elementnbtriangle, kq_geom_meshgetnbtriangle(mesh));
        const bool relight = kq_obj3d_isdynamiclightset(o) != 0 || kq_obj3d_isresetdynamiclightset(o) != 0;
        const bool newuv = kq_obj3d_isdynamicuvset(o) != 0;
        for (int l = 0; l < kq_geom_meshgetnbfacelist(mesh); l++) {
            kq_tgeomfacelist *f = kq_geom_meshgetindexedfacelist(mesh, l);
            kq_geom_facelistshader(f);
            const bool gouraud = kq_drivergl_isgouraud(kq_geom_facelistgetrender(f));
            for (int kind = 0; kind < kq_drivergl_nbkind; kind++) {
                auto *array = static_cast<kq_tdriverglarray *>(kq_drivergl_kindpointer(f, kind));
                if (array == nullptr)
                    continue;
                kq_drivergl_refresh(array, relight && gouraud, newuv);
                kq_drivergl_drawarray(array, kind == kq_drivergl_kindstrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES);
            }
        }
    }
    kq_drivergl_batcharrays();
    kq_drivergl.glDisable(GL_CULL_FACE);
    kq_drivergl.glMatrixMode(GL_MODELVIEW);
    kq_drivergl.glLoadIdentity();
}

void kq_drivergl_render3dunloaddynamicgeom(kq_tgeom *handle)
{
    kq_tdriverglgeom *record = kq_drivergl_findgeom(ptr_tdrivergl.dynamicgeoms, handle);
    if (record == nullptr)
        return;
    kq_tscn3d *scene = record->scene;
    kq_drivergl_releasedynamic(record);
    kq_drivergl_freegeom(&ptr_tdrivergl.dynamicgeoms, record);
    if (ptr_tdriver.screenactive != 0 && kq_drivergl_findscene(ptr_tdrivergl.dynamicgeoms, scene) == nullptr)
        kq_drivergl_unlistscene(&ptr_tdriver.dynamicscenes, scene);
    ptr_tdrivergl.videomemory = kq_drivergl_windowmemory();
}
