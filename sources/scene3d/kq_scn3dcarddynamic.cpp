// A scene's dynamic objects as client arrays in the card's vertex layout,
// with the addresses in the scene from which each vertex's position, light
// and texture coordinates are refreshed every frame: one draw a list kind,
// whatever the points, lights and coordinates do.
#include "kq_scn3dcard.h"

#include <cstring>
#include <initializer_list>

#include "kq_geom.h"
#include "kq_geombuild.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_profile.h"
#include "kq_scn3d.h"
#include "kq_xarray.h"

namespace {

// Handed to kq_scn3d_cardmeshobject at each draw, which reports it once a handle when a mesh's
// object or its arrays are no longer those the load saw.
constexpr char dynamicchanged[] =
    "kq_drivergl_render3ddrawdynamicgeom() warning: object changed, scene must be reinstalled.";

// Scene coordinates count 256 to a texture side, the card's count whole sides: a u of 128 becomes
// 0.5.
constexpr float texel = 1.0f / 256.0f;
// The corner's v follows its four u.
constexpr int vafteru = 4 * static_cast<int>(sizeof(float));

// Shader types whose corners carry the light: gour and gourmap.
bool isgouraud(int type)
{
    // Types 12 to 18 fall between the two ranges: their vertices keep the colours the load gave
    // them, even while the object's lights change.
    return (type >= 7 && type <= 11) || (type >= 19 && type <= 25);
}

// What appenddynamic needs besides the vertex, passed through the walk's user pointer; it lives on
// fillarray's stack for the length of the walk.
struct fill {
    kq_tgeommesh *mesh;
    kq_tscn3dcardarray *array;
};

// A null source still takes a cell. Leaving it out would shift every later source onto the wrong
// vertex, as refresh pairs vertices and sources by index alone.
void pushsource(kq_txarray *xa, void *source)
{
    if (kq_xarray_insertcellendnzdebug(xa, __FILE__, __LINE__) != nullptr)
        kq_xarray_setcellvoid(xa, kq_xarray_getnbcell(xa) - 1, 0, source);
}

// One vertex as drawn at the load, and where its changes come from. A
// repeated vertex repeats its sources.
void appenddynamic(void *user, kq_tgeomvertex *vertex)
{
    const auto &to = *static_cast<fill *>(user);
    // The vertex cell comes first: when it can't be had, no source is pushed either, so the four
    // arrays stay in step.
    auto *cell =
        static_cast<kq_tdriverglvertex *>(kq_xarray_insertcellendnzdebug(to.array->vertices, __FILE__, __LINE__));
    if (cell == nullptr)
        return;
    *cell = kq_scn3d_cardvertex(vertex);
    // The face's colour and the corner's coordinates of the vertex's own
    // channel: four bytes, and one float, a channel.
    const int channel = kq_geom_vertexgetchannel(vertex);
    // Both pointers are the start of a per-channel row, null when there is none, so the channel's
    // offset is added only after the null test. For channel 2 the colour is 8 bytes on and the u
    // also 8 bytes on, with its v 16 bytes after that u.
    auto *face = static_cast<uint8_t *>(kq_geom_vertexgetfacecolorpointer(to.mesh, vertex));
    auto *coord = static_cast<uint8_t *>(kq_geom_vertexgetcoordmappointer(to.mesh, vertex));
    pushsource(to.array->positions, kq_geom_vertexgetpospointer(to.mesh, vertex));
    // The order of these two pushes matters: refresh reads the face's colour at 2 * i and the
    // corner's light at 2 * i + 1.
    pushsource(to.array->lights, face != nullptr ? face + 4 * channel : nullptr);
    pushsource(to.array->lights, kq_geom_vertexgetcolorpointer(to.mesh, vertex));
    pushsource(to.array->textures, coord != nullptr ? coord + static_cast<int>(sizeof(float)) * channel : nullptr);
}

// The list kind's arrays, purged to their size; the vertices made.
int fillarray(kq_tgeommesh *mesh, kq_tgeomfacelist *f, int kind)
{
    // An empty list kind gets no record and adds nothing to the vertex count.
    if (kq_scn3d_cardkindcount(f, kind) <= 0)
        return 0;
    auto *array = static_cast<kq_tscn3dcardarray *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tscn3dcardarray)), __FILE__, __LINE__));
    array->vertices = kq_xarray_newfastarraydebug(sizeof(kq_tdriverglvertex), __FILE__, __LINE__);
    array->positions = kq_xarray_newfastarraydebug(sizeof(void *), __FILE__, __LINE__);
    array->lights = kq_xarray_newfastarraydebug(sizeof(void *), __FILE__, __LINE__);
    array->textures = kq_xarray_newfastarraydebug(sizeof(void *), __FILE__, __LINE__);
    fill to = {mesh, array};
    kq_scn3d_cardwalklist(f, kind, appenddynamic, &to);
    for (kq_txarray *xa : {array->vertices, array->positions, array->lights, array->textures})
        kq_xarray_purgedebug(xa, __FILE__, __LINE__);
    // From here the face list holds the only lasting pointer to the arrays; releasedynamic finds
    // them through it to free them.
    kq_scn3d_cardsetkindpointer(f, kind, array);
    return kq_xarray_getnbcell(array->vertices);
}

void freearray(kq_tscn3dcardarray *array)
{
    for (kq_txarray *xa : {array->vertices, array->positions, array->lights, array->textures})
        kq_xarray_freedebug(xa, __FILE__, __LINE__);
    kq_mem_deallocdebug(array, __FILE__, __LINE__);
}

// Used both by a repeated load and by the unload. The pointer is cleared after the free, so
// neither a draw nor a second release meets the freed arrays.
void releasedynamic(kq_tscn3dcardgeom *record)
{
    kq_scn3d_cardreleasemeshes(record, [](kq_tgeomfacelist *f) {
        for (int kind = 0; kind < kq_scn3d_cardnbkind; kind++) {
            auto *array = static_cast<kq_tscn3dcardarray *>(kq_scn3d_cardkindpointer(f, kind));
            if (array == nullptr)
                continue;
            freearray(array);
            kq_scn3d_cardsetkindpointer(f, kind, nullptr);
        }
    });
}

// This frame's positions, and lights and coordinates when they changed;
// a missing source keeps what the load gave.
void refresh(kq_tscn3dcardarray *array, bool relight, bool newuv)
{
    // The vertex count bounds all the loops below; the lights array holds twice as many cells.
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
            // The product is shifted by 8 rather than divided by 255: 200 under 128 gives 100, and
            // 255 under 255 gives 254. Without both sources the vertex keeps its earlier colour.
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
                // The source is a byte address, so the floats are copied out rather than read
                // through a cast pointer.
                std::memcpy(&u, t, sizeof u);
                std::memcpy(&w, t + vafteru, sizeof w);
                v[i].u = u * texel;
                v[i].v = w * texel;
            }
    }
}

} // namespace

kq_tgeom *kq_scn3d_cardloaddynamic(kq_tscn3d *scene)
{
    kq_tscn3dcardgeom *record =
        kq_scn3d_cardbeginload(scene, &ptr_tscn3dcard.dynamicgeoms, &ptr_tscn3dcard.dynamicscenes, releasedynamic);
    // The sources are read through the mesh's object: it must be this one.
    return kq_scn3d_cardloadmeshes(
        scene, record,
        [](kq_tgeommesh *mesh, kq_tobj3d *o) {
            return kq_obj3d_isdynamicgeom(o) != 0 && kq_geom_meshgetobj3d(mesh) == o;
        },
        [](kq_tgeommesh *mesh, kq_tgeomfacelist *f) -> int64_t {
            // The vertices of all list kinds together, by which the caller grows the card's memory
            // figure.
            int64_t n = 0;
            for (int kind = 0; kind < kq_scn3d_cardnbkind; kind++)
                n += fillarray(mesh, f, kind);
            return n;
        });
}

void kq_scn3d_carddrawdynamic(kq_tgeom *handle)
{
    kq_tscn3dcardgeom *record = kq_scn3d_cardfindgeom(ptr_tscn3dcard.dynamicgeoms, handle);
    // The record is looked up first, so an unknown handle never opens the dynamic drawing state;
    // past this test every path reaches the closing call at the end.
    if (record == nullptr || kq_driver_cardbegindynamic() == 0)
        return;
    for (int m = 0; m < record->nbmesh; m++) {
        // The arrays are checked as well as the object, because refresh reads straight through
        // addresses inside them; this must come before any refresh of the mesh.
        kq_tobj3d *o = kq_scn3d_cardmeshobject(record, m, true, dynamicchanged);
        // The object's state is asked anew each frame: one hidden, or no longer dynamic since the
        // load, is skipped while its arrays stay loaded.
        if (o == nullptr || kq_obj3d_isdynamicgeom(o) == 0 || kq_obj3d_ishidden(o) != 0 || kq_obj3d_isdisplay(o) == 0)
            continue;
        kq_tgeommesh *mesh = kq_geom_getindexedmesh(handle, m);
        kq_profile_addelementcount(kq_profile_elementnbfacefan, kq_geom_meshgetnbface(mesh));
        kq_profile_addelementcount(kq_profile_elementnbtriangle, kq_geom_meshgetnbtriangle(mesh));
        // Either flag brings the lights up to date. With neither set, the colours of the last
        // refresh remain, since refresh writes into the same vertices that are drawn.
        const bool relight = kq_obj3d_isdynamiclightset(o) != 0 || kq_obj3d_isresetdynamiclightset(o) != 0;
        const bool newuv = kq_obj3d_isdynamicuvset(o) != 0;
        for (int l = 0; l < kq_geom_meshgetnbfacelist(mesh); l++) {
            kq_tgeomfacelist *f = kq_geom_meshgetindexedfacelist(mesh, l);
            kq_geom_facelistshader(f);
            const bool gouraud = isgouraud(kq_geom_facelistgetrender(f));
            for (int kind = 0; kind < kq_scn3d_cardnbkind; kind++) {
                auto *array = static_cast<kq_tscn3dcardarray *>(kq_scn3d_cardkindpointer(f, kind));
                if (array == nullptr)
                    continue;
                // Must precede the draw, which takes the vertices from this very array.
                refresh(array, relight && gouraud, newuv);
                // Fans were already spread into separate triangles by the walk, so only strips
                // need the strip mode: a fan of 5 vertices is drawn as 3 triangles, 9 vertices.
                kq_driver_carddrawarray(static_cast<const kq_tdriverglvertex *>(kq_xarray_getptrcell(array->vertices)),
                                        kq_xarray_getnbcell(array->vertices),
                                        kind == kq_scn3d_cardkindstrip ? kq_driver_cardstrip : kq_driver_cardtriangles);
            }
        }
    }
    kq_driver_cardenddynamic();
}

void kq_scn3d_cardunloaddynamic(kq_tgeom *handle)
{
    // The same record list, scene list and release as the load, so that the unload finds what the
    // load registered.
    kq_scn3d_cardunload(handle, &ptr_tscn3dcard.dynamicgeoms, &ptr_tscn3dcard.dynamicscenes, releasedynamic);
}
