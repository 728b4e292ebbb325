/*
 * Keeps geometry as a tree of arrays: meshes hold face lists, and those hold triangle, fan and
 * strip vertex lists. A list may be absent, which counts as empty, and accessors answer null
 * records and bad indices with 0 or null. Saving writes the tree into a memory stream inside MESH;
 * loading takes it back through a reader that tracks the bytes left, so oversized lists are
 * refused before they are made. Objects and materials are stored as numbers, so a loaded tree has
 * null pointers for them. The record is reference counted, and the last free takes the tree with
 * it.
 */
#include "kq_geom.h"

#include <climits>
#include <cstdint>
#include <initializer_list>

#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_stream.h"
#include "kq_streamchunck.h"
#include "kq_sys.h"
#include "kq_version.h"
#include "kq_xarray.h"

namespace {

constexpr char kq_geom_source[] = "kq_geom";

constexpr char kq_geom_notfound[] = "kq_geom_loadchunck() error: [GEOM] not found!";
constexpr char kq_geom_newer[] = "kq_geom_loadchunck() warning: newer version found.";
constexpr char kq_geom_obsolete[] = "kq_geom_loadchunck() warning: obsolete version found.";
constexpr char kq_geom_damaged[] = "kq_geom_loadchunck() error: damaged [MESH]!";

// Stored sizes: a mesh's four ints, a face list's two ints, three counts
// and three ids.
constexpr int64_t kq_geom_storedmesh = 16;
// Both are the sizes with empty lists, the least a cell can take, which is what readcount needs to
// bound a count.
constexpr int64_t kq_geom_storedfacelist = 32;
static_assert(sizeof(kq_tgeomvertex) == kq_geom_storedvertex, "a vertex is its 14 stored values");

// Nulling the caller's pointer makes a second free do nothing and later counts come out as 0.
void freelist(kq_txarray **list)
{
    if (*list != nullptr)
        kq_xarray_freedebug(*list, kq_geom_source, __LINE__);
    *list = nullptr;
}

void facelistfreevertex(kq_tgeomfacelist *f)
{
    freelist(&f->triangle);
    freelist(&f->fan);
    freelist(&f->strip);
}

int listcount(kq_txarray *list)
{
    return list != nullptr ? kq_xarray_getnbcell(list) : 0;
}

kq_tgeomvertex *listvertex(kq_txarray *list, int index)
{
    if (list == nullptr || index < 0 || index >= kq_xarray_getnbcell(list))
        return nullptr;
    return static_cast<kq_tgeomvertex *>(kq_xarray_getcell(list, index, 0));
}

// A primitive starts at a vertex with flag 0 and runs through the non-zero flags after it. Flags 0
// 1 1 0 1 1 1 give 3 at index 0, 4 at index 3, and 0 at index 1, which is inside a primitive.
int primitivecount(kq_txarray *list, int index)
{
    const int n = listcount(list);
    if (index < 0 || index >= n)
        return 0;
    // Cell 0 is fetched once and indexed as a plain array, which relies on the cells lying next to
    // each other.
    const kq_tgeomvertex *v = static_cast<const kq_tgeomvertex *>(kq_xarray_getcell(list, 0, 0));
    if (v[index].flag != 0)
        return 0;
    int end = index + 1;
    while (end < n && v[end].flag != 0)
        end++;
    return end - index;
}

// Loops that run up to kq_geom_getnbmesh use the result without a null test, since their index is
// in range.
kq_tgeommesh *meshat(kq_tgeom *geom, int index)
{
    if (geom == nullptr || geom->mesh == nullptr || index < 0 || index >= kq_xarray_getnbcell(geom->mesh))
        return nullptr;
    return static_cast<kq_tgeommesh *>(kq_xarray_getcell(geom->mesh, index, 0));
}

// ---- the geometry stream ----

void writevertices(kq_tstream *s, kq_txarray *list)
{
    // An absent list is written as count 0 and is absent again after loading.
    const int n = listcount(list);
    kq_stream_writeint(s, n);
    for (int i = 0; i < n; i++) {
        const kq_tgeomvertex &v = *static_cast<const kq_tgeomvertex *>(kq_xarray_getcell(list, i, 0));
        kq_stream_writeint(s, v.flag);
        kq_stream_writeint(s, v.faceindex);
        kq_stream_writeint(s, v.pointfaceindex);
        kq_stream_writeint(s, v.pointindex);
        kq_stream_writeint(s, v.channel);
        // Five ints and these nine floats are the 14 values of a vertex; readvertices takes them
        // in the same order.
        for (float f : {v.x, v.y, v.z, v.alpha, v.red, v.green, v.blue, v.u, v.v})
            kq_stream_writefloat(s, f);
    }
}

// Writes depth first, each count before its cells, as readgeom expects. Pointers are left out,
// since an address means nothing in a file.
void writegeom(kq_tstream *s, kq_tgeom *geom)
{
    const int nbmesh = kq_geom_getnbmesh(geom);
    kq_stream_writeint(s, nbmesh);
    for (int m = 0; m < nbmesh; m++) {
        kq_tgeommesh *mesh = meshat(geom, m);
        const int nbfacelist = kq_geom_meshgetnbfacelist(mesh);
        kq_stream_writeint(s, mesh->numobj3d);
        kq_stream_writeint(s, mesh->nbface);
        kq_stream_writeint(s, mesh->nbtriangle);
        kq_stream_writeint(s, nbfacelist);
        for (int l = 0; l < nbfacelist; l++) {
            kq_tgeomfacelist *f = kq_geom_meshgetindexedfacelist(mesh, l);
            kq_stream_writeint(s, f->render);
            kq_stream_writeint(s, f->nummaterial3d);
            writevertices(s, f->triangle);
            writevertices(s, f->fan);
            writevertices(s, f->strip);
            kq_stream_writeint(s, f->triangleid);
            kq_stream_writeint(s, f->fanid);
            kq_stream_writeint(s, f->stripid);
        }
    }
}

// The stream with the bytes it has left: every count is measured against
// them before its cells are made, and no value is read past the end.
struct kq_tgeomreader {
    kq_tstream *stream;
    int64_t left;

    bool readint(int32_t *v)
    {
        // A short stream leaves the value and left as they were.
        if (left < 4)
            return false;
        left -= 4;
        *v = kq_stream_readint(stream);
        return true;
    }
    bool readfloat(float *v)
    {
        if (left < 4)
            return false;
        left -= 4;
        *v = kq_stream_readfloat(stream);
        return true;
    }
    // A count of cells of at least bytes each: 0 .. what is left.
    bool readcount(int32_t *n, int64_t bytes)
    {
        // readint runs first, so left no longer includes the count itself. With 100 bytes left and
        // 56 for a vertex, n may be 0 or 1. Dividing keeps n * bytes from overflowing.
        return readint(n) && *n >= 0 && *n <= left / bytes;
    }
    // A count the geometry sums over its meshes into an int. A mesh whose
    // vertices went to the card keeps its counts without them, so the
    // bytes left do not bound it; the sum does.
    bool readsummed(int32_t *n, int64_t *sum)
    {
        // The 64-bit sum can't wrap: two meshes of 2000000000 faces reach 4000000000, above
        // 2147483647, so the second is refused. kq_geom_getnbface can then add in int.
        if (!readint(n) || *n < 0)
            return false;
        *sum += *n;
        return *sum <= INT32_MAX;
    }
    // Running totals over all meshes of the stream, so one reader must serve the whole tree.
    int64_t faces = 0;
    int64_t triangles = 0;
};

// n cells of size bytes, zeroed; null for 0 (the list stays absent).
bool makelist(kq_txarray **list, int size, int32_t n)
{
    *list = nullptr;
    if (n == 0)
        return true;
    *list = kq_xarray_newarraydebug(size, kq_geom_source, __LINE__);
    if (*list == nullptr)
        return false;
    // The count is read back because callers loop to n; a list left shorter would be overrun.
    kq_xarray_setnbcelldebug(*list, n, kq_geom_source, __LINE__);
    return kq_xarray_getnbcell(*list) == n;
}

bool readvertices(kq_tgeomreader &r, kq_txarray **list)
{
    int32_t n = 0;
    // This check covers n whole vertices, so the reads below can't run short and their results are
    // ignored.
    if (!r.readcount(&n, kq_geom_storedvertex) || !makelist(list, sizeof(kq_tgeomvertex), n))
        return false;
    for (int32_t i = 0; i < n; i++) {
        kq_tgeomvertex &v = *static_cast<kq_tgeomvertex *>(kq_xarray_getcell(*list, i, 0));
        r.readint(&v.flag);
        r.readint(&v.faceindex);
        r.readint(&v.pointfaceindex);
        r.readint(&v.pointindex);
        r.readint(&v.channel);
        for (float *f : {&v.x, &v.y, &v.z, &v.alpha, &v.red, &v.green, &v.blue, &v.u, &v.v})
            r.readfloat(f);
    }
    return true;
}

bool readfacelist(kq_tgeomreader &r, kq_tgeomfacelist &f)
{
    // The chain reads in stored order and stops at the first failure; reordering its terms would
    // misread the file.
    return r.readint(&f.render) && r.readint(&f.nummaterial3d) && readvertices(r, &f.triangle) &&
           readvertices(r, &f.fan) && readvertices(r, &f.strip) && r.readint(&f.triangleid) &&
           r.readint(&f.fanid) && r.readint(&f.stripid);
}

// False at the first shortfall; what was made stays in the record for the
// caller's free.
bool readgeom(kq_tgeomreader &r, kq_tgeom *geom)
{
    int32_t nbmesh = 0;
    if (!r.readcount(&nbmesh, kq_geom_storedmesh) || !makelist(&geom->mesh, sizeof(kq_tgeommesh), nbmesh))
        return false;
    for (int32_t m = 0; m < nbmesh; m++) {
        kq_tgeommesh &mesh = *static_cast<kq_tgeommesh *>(kq_xarray_getcell(geom->mesh, m, 0));
        int32_t nbfacelist = 0;
        if (!r.readint(&mesh.numobj3d) || !r.readsummed(&mesh.nbface, &r.faces) ||
            !r.readsummed(&mesh.nbtriangle, &r.triangles) ||
            !r.readcount(&nbfacelist, kq_geom_storedfacelist) ||
            !makelist(&mesh.facelist, sizeof(kq_tgeomfacelist), nbfacelist))
            return false;
        for (int32_t l = 0; l < nbfacelist; l++) {
            kq_tgeomfacelist &f = *static_cast<kq_tgeomfacelist *>(kq_xarray_getcell(mesh.facelist, l, 0));
            // Not stored, so it's set anew; kq_geom_getnextfacelist needs it to find the end of
            // the array.
            f.owner = mesh.facelist;
            if (!readfacelist(r, f))
                return false;
        }
    }
    // Bytes left over in the stream don't count as damage.
    return true;
}

// With missing, kq_geom_loadchunck returns an empty geometry; with damaged it frees the record and
// returns null.
enum class kq_tgeompart { missing, damaged, read };

kq_tgeompart readmesh(int file, int end, kq_tgeom *geom)
{
    if (kq_filechunck_openread(file, end, "MESH", 0) < 0)
        return kq_tgeompart::missing;
    kq_tstream *s = kq_stream_loadchunck(file, end, 0);
    bool ok = false;
    if (s != nullptr) {
        // The reader's budget is the size of the loaded stream, not that of the chunk in the file.
        kq_tgeomreader r{s, kq_stream_getsize(s)};
        ok = readgeom(r, geom);
        kq_stream_free(s);
    }
    // Closed whether or not the stream was good, which leaves the file inside GEOM for the caller
    // to close.
    kq_filechunck_close(file);
    return ok ? kq_tgeompart::read : kq_tgeompart::damaged;
}

} // namespace

kq_tgeom *kq_geom_create()
{
    return static_cast<kq_tgeom *>(kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tgeom)), kq_geom_source,
                                                          __LINE__));
}

// Returns the count after the release: 0 or more while the record is still held, negative once
// it's gone. Null gives 0 too.
int kq_geom_free(kq_tgeom *geom)
{
    if (geom == nullptr)
        return 0;
    const int ref = kq_parentclass_release(geom);
    if (ref >= 0)
        return ref;
    const int nbmesh = kq_geom_getnbmesh(geom);
    for (int m = 0; m < nbmesh; m++) {
        kq_tgeommesh *mesh = meshat(geom, m);
        // Works from the inside out: freeing a face list or the mesh list first would lose the
        // pointers to the lists inside.
        kq_geom_meshfreevertex(mesh);
        freelist(&mesh->facelist);
    }
    freelist(&geom->mesh);
    // Its owner (an object of the object interface, a script's value) goes
    // with it rather than keep a freed record.
    kq_parentclass_notify(geom);
    kq_mem_deallocdebug(geom, kq_geom_source, __LINE__);
    return ref;
}

// Meshes, face lists, stored counts and driver ids stay, so kq_geom_getnbface is unchanged while
// kq_geom_facelistgetnbtriangle drops to 0.
void kq_geom_freevertex(kq_tgeom *geom)
{
    const int nbmesh = kq_geom_getnbmesh(geom);
    for (int m = 0; m < nbmesh; m++)
        kq_geom_meshfreevertex(meshat(geom, m));
}

void kq_geom_meshfreevertex(kq_tgeommesh *mesh)
{
    const int n = kq_geom_meshgetnbfacelist(mesh);
    for (int l = 0; l < n; l++)
        facelistfreevertex(kq_geom_meshgetindexedfacelist(mesh, l));
}

void kq_geom_facelistshader(kq_tgeomfacelist *facelist)
{
    if (facelist != nullptr)
        kq_driver_render3dshader(facelist->material3d, facelist->render, 0);
}

// ---- accessors ----

void *kq_geom_getparentclass(kq_tgeom *geom)
{
    return kq_parentclass_getparentclass(geom);
}

kq_tgeom *kq_geom_setparentclass(kq_tgeom *geom, void *value, kq_tparentcallback callback)
{
    return kq_parentclass_setparentclass(geom, value, callback);
}

kq_tgeom *kq_geom_addref(kq_tgeom *geom)
{
    return kq_parentclass_addref(geom);
}

int kq_geom_getref(kq_tgeom *geom)
{
    return kq_parentclass_getref(geom);
}

kq_tscn3d *kq_geom_getscn3d(kq_tgeom *geom)
{
    return geom != nullptr ? geom->scn3d : nullptr;
}

// Adds the stored counts, so it still works after the vertices are freed. For a loaded geometry
// readsummed has made sure that the total fits.
int kq_geom_getnbface(kq_tgeom *geom)
{
    int n = 0;
    for (int m = 0; m < kq_geom_getnbmesh(geom); m++)
        n += meshat(geom, m)->nbface;
    return n;
}

int kq_geom_getnbtriangle(kq_tgeom *geom)
{
    int n = 0;
    for (int m = 0; m < kq_geom_getnbmesh(geom); m++)
        n += meshat(geom, m)->nbtriangle;
    return n;
}

int kq_geom_getnbmesh(kq_tgeom *geom)
{
    return geom != nullptr ? listcount(geom->mesh) : 0;
}

kq_tgeommesh *kq_geom_getindexedmesh(kq_tgeom *geom, int index)
{
    return meshat(geom, index);
}

int kq_geom_meshgetnumobj3d(kq_tgeommesh *mesh)
{
    return mesh != nullptr ? mesh->numobj3d : 0;
}

kq_tobj3d *kq_geom_meshgetobj3d(kq_tgeommesh *mesh)
{
    // Null after loading, when just numobj3d is known.
    return mesh != nullptr ? mesh->obj3d : nullptr;
}

int kq_geom_meshgetnbface(kq_tgeommesh *mesh)
{
    return mesh != nullptr ? mesh->nbface : 0;
}

int kq_geom_meshgetnbtriangle(kq_tgeommesh *mesh)
{
    return mesh != nullptr ? mesh->nbtriangle : 0;
}

int kq_geom_meshgetnbfacelist(kq_tgeommesh *mesh)
{
    return mesh != nullptr ? listcount(mesh->facelist) : 0;
}

kq_tgeomfacelist *kq_geom_meshgetindexedfacelist(kq_tgeommesh *mesh, int index)
{
    // The count is 0 for a null mesh, so this test also guards the mesh->facelist read below.
    if (index < 0 || index >= kq_geom_meshgetnbfacelist(mesh))
        return nullptr;
    return static_cast<kq_tgeomfacelist *>(kq_xarray_getcell(mesh->facelist, index, 0));
}

kq_tgeomfacelist *kq_geom_getnextfacelist(kq_tgeomfacelist *facelist)
{
    if (facelist == nullptr || facelist->owner == nullptr)
        return nullptr;
    // Finding the cell in its owner tells where the array ends; facelist + 1 alone would run off
    // the last cell.
    const int index = kq_xarray_getcellindex(facelist->owner, facelist);
    if (index < 0 || index + 1 >= kq_xarray_getnbcell(facelist->owner))
        return nullptr;
    return facelist + 1;
}

int kq_geom_facelistgetrender(kq_tgeomfacelist *facelist)
{
    return facelist != nullptr ? facelist->render : 0;
}

int kq_geom_facelistgetnummaterial3d(kq_tgeomfacelist *facelist)
{
    return facelist != nullptr ? facelist->nummaterial3d : 0;
}

kq_tmaterial3d *kq_geom_facelistgetmaterial3d(kq_tgeomfacelist *facelist)
{
    // Null after loading, when just nummaterial3d is known.
    return facelist != nullptr ? facelist->material3d : nullptr;
}

int kq_geom_facelistgetnbtriangle(kq_tgeomfacelist *facelist)
{
    // Counts vertices, not triangles: two separate triangles give 6. It's the bound for the index
    // of kq_geom_facelistgetindexedtriangle, and unlike the mesh's nbtriangle it falls to 0 when
    // the vertices are freed.
    return facelist != nullptr ? listcount(facelist->triangle) : 0;
}

int kq_geom_facelistgetnbfan(kq_tgeomfacelist *facelist)
{
    return facelist != nullptr ? listcount(facelist->fan) : 0;
}

int kq_geom_facelistgetnbstrip(kq_tgeomfacelist *facelist)
{
    return facelist != nullptr ? listcount(facelist->strip) : 0;
}

kq_tgeomvertex *kq_geom_facelistgetindexedtriangle(kq_tgeomfacelist *facelist, int index)
{
    return facelist != nullptr ? listvertex(facelist->triangle, index) : nullptr;
}

kq_tgeomvertex *kq_geom_facelistgetindexedfan(kq_tgeomfacelist *facelist, int index)
{
    return facelist != nullptr ? listvertex(facelist->fan, index) : nullptr;
}

kq_tgeomvertex *kq_geom_facelistgetindexedstrip(kq_tgeomfacelist *facelist, int index)
{
    return facelist != nullptr ? listvertex(facelist->strip, index) : nullptr;
}

int kq_geom_facelistgettriangleprimitivecount(kq_tgeomfacelist *facelist, int index)
{
    // index is a vertex index: start at 0 and add each result to reach the next primitive, until 0
    // comes back.
    return facelist != nullptr ? primitivecount(facelist->triangle, index) : 0;
}

int kq_geom_facelistgetfanprimitivecount(kq_tgeomfacelist *facelist, int index)
{
    return facelist != nullptr ? primitivecount(facelist->fan, index) : 0;
}

int kq_geom_facelistgetstripprimitivecount(kq_tgeomfacelist *facelist, int index)
{
    return facelist != nullptr ? primitivecount(facelist->strip, index) : 0;
}

// The driver's ids and pointers: stored, never interpreted.
#define KQ_GEOM_FACELISTFIELD(name, type, field, none)                                                       \
    type kq_geom_facelistget##name(kq_tgeomfacelist *facelist)                                               \
    {                                                                                                        \
        return facelist != nullptr ? facelist->field : none;                                                 \
    }                                                                                                        \
    kq_tgeomfacelist *kq_geom_facelistset##name(kq_tgeomfacelist *facelist, type value)                      \
    {                                                                                                        \
        if (facelist != nullptr)                                                                             \
            facelist->field = value;                                                                         \
        return facelist;                                                                                     \
    }
// Each use makes a getter, which answers a null face list with the last argument, and a setter
// that returns the face list it got. The ids are saved by writegeom, the pointers aren't.
KQ_GEOM_FACELISTFIELD(triangleid, int, triangleid, 0)
KQ_GEOM_FACELISTFIELD(fanid, int, fanid, 0)
KQ_GEOM_FACELISTFIELD(stripid, int, stripid, 0)
KQ_GEOM_FACELISTFIELD(trianglepointer, void *, trianglepointer, nullptr)
KQ_GEOM_FACELISTFIELD(fanpointer, void *, fanpointer, nullptr)
KQ_GEOM_FACELISTFIELD(strippointer, void *, strippointer, nullptr)
#undef KQ_GEOM_FACELISTFIELD

int kq_geom_vertexgetflag(kq_tgeomvertex *vertex)
{
    // A null vertex answers 0, the value that also marks the start of a primitive.
    return vertex != nullptr ? vertex->flag : 0;
}

int kq_geom_vertexgetfaceindex(kq_tgeomvertex *vertex)
{
    return vertex != nullptr ? vertex->faceindex : 0;
}

int kq_geom_vertexgetpointfaceindex(kq_tgeomvertex *vertex)
{
    return vertex != nullptr ? vertex->pointfaceindex : 0;
}

int kq_geom_vertexgetpointindex(kq_tgeomvertex *vertex)
{
    return vertex != nullptr ? vertex->pointindex : 0;
}

int kq_geom_vertexgetchannel(kq_tgeomvertex *vertex)
{
    return vertex != nullptr ? vertex->channel : 0;
}

void kq_geom_vertexgetpos(kq_tgeomvertex *vertex, float *x, float *y, float *z)
{
    // Outputs may be null one by one; a null vertex writes 0 to the rest rather than leaving them
    // unset.
    const bool v = vertex != nullptr;
    if (x != nullptr)
        *x = v ? vertex->x : 0.0f;
    if (y != nullptr)
        *y = v ? vertex->y : 0.0f;
    if (z != nullptr)
        *z = v ? vertex->z : 0.0f;
}

void kq_geom_vertexgetcolor(kq_tgeomvertex *vertex, float *alpha, float *red, float *green, float *blue)
{
    const bool v = vertex != nullptr;
    if (alpha != nullptr)
        *alpha = v ? vertex->alpha : 0.0f;
    if (red != nullptr)
        *red = v ? vertex->red : 0.0f;
    if (green != nullptr)
        *green = v ? vertex->green : 0.0f;
    if (blue != nullptr)
        *blue = v ? vertex->blue : 0.0f;
}

void kq_geom_vertexgetcoordmap(kq_tgeomvertex *vertex, float *u, float *v)
{
    const bool ok = vertex != nullptr;
    if (u != nullptr)
        *u = ok ? vertex->u : 0.0f;
    if (v != nullptr)
        *v = ok ? vertex->v : 0.0f;
}

// ---- GEOM ----

int kq_geom_savechunck(kq_tgeom *geom, int file)
{
    // A null geometry still gets a GEOM chunk, without children.
    kq_filechunck_openwrite(file, "GEOM");
    if (geom != nullptr) {
        kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
        kq_filechunck_writechildint(file, "PACK", kq_sys_getpack());
        kq_filechunck_openwrite(file, "MESH");
        // The tree is built in memory first, so MESH holds a single stream chunk, the form
        // readmesh loads.
        kq_tstream *s = kq_stream_new();
        writegeom(s, geom);
        kq_stream_savechunck(s, file);
        kq_stream_free(s);
        kq_filechunck_close(file);
    }
    return kq_filechunck_close(file);
}

int kq_geom_save(kq_tgeom *geom, const char *path)
{
    return kq_filechunck_savefile(path, geom, kq_geom_savechunck);
}

kq_tgeom *kq_geom_loadchunck(int file, int end, int offset)
{
    // Nothing is open yet on this way out; the later refusals close GEOM before they return.
    if (kq_filechunck_openread(file, end, "GEOM", offset) < 0) {
        kq_winbox_printcolorconsol(kq_geom_notfound, kq_winbox_warningcolor);
        return nullptr;
    }
    int version = 0;
    kq_filechunck_readchildint(file, end, "VERS", &version);
    // Accepted versions run from kq_geom_versionfirst to the program's own, both included.
    if (kq_tolvenar_getversion() < version) {
        kq_filechunck_close(file);
        kq_winbox_printcolorconsol(kq_geom_newer, kq_winbox_warningcolor);
        return nullptr;
    }
    if (version < kq_geom_versionfirst) {
        kq_filechunck_close(file);
        kq_winbox_printcolorconsol(kq_geom_obsolete, kq_winbox_warningcolor);
        return nullptr;
    }
    // The stream chunk carries its own level: PACK only has to be there.
    int pack = 0;
    // Refused without a message, unlike the version checks.
    if (kq_filechunck_readchildint(file, end, "PACK", &pack) == 0) {
        kq_filechunck_close(file);
        return nullptr;
    }
    kq_tgeom *geom = kq_geom_create();
    // A failed allocation counts as damage and takes the same way out, where kq_geom_free accepts
    // null.
    const kq_tgeompart part = geom != nullptr ? readmesh(file, end, geom) : kq_tgeompart::damaged;
    kq_filechunck_close(file);
    if (part == kq_tgeompart::damaged) {
        kq_winbox_printcolorconsol(kq_geom_damaged, kq_winbox_warningcolor);
        // Frees the part of the tree that readgeom made before it failed.
        kq_geom_free(geom);
        return nullptr;
    }
    // Also reached when MESH is missing, so a caller can get a geometry with no meshes.
    return geom;
}

kq_tgeom *kq_geom_load(const char *path)
{
    return kq_filechunck_loadfile(path, kq_geom_loadchunck);
}
