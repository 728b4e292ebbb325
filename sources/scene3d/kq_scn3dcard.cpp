// A scene's static objects kept in the card: one display list a face list
// on the fixed path, one buffer object a list kind on the shader path,
// drawn each frame under the object's own transform. Also what the
// dynamic geometry shares with it: the fan and strip conversion, the
// scene lists of the full-screen switch and the record of each load.
#include "kq_scn3dcard.h"

#include "kq_consolprint.h"
#include "kq_geom.h"
#include "kq_geombuild.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_profile.h"
#include "kq_scn3d.h"
#include "kq_xarray.h"

// Shared by the static and dynamic loads. For each kind it holds the scenes to load again after a
// screen switch, and for the static one the head of its load records here.
kq_tscn3dcard ptr_tscn3dcard;

namespace {

constexpr char staticchanged[] =
    "kq_drivergl_render3ddrawstaticgeom() warning: object changed, scene must be reinstalled.";

// Brings mapping coordinates to the card's scale: 256 becomes 1 and 128 becomes 0.5.
constexpr float texel = 1.0f / 256.0f;

// The card's primitive mode of each list kind.
constexpr int kindmode[kq_scn3d_cardnbkind] = {kq_driver_cardtriangles, kq_driver_cardfan, kq_driver_cardstrip};

uint8_t colorbyte(float c)
{
    // NaN fails both tests and reads as 0.
    if (!(c > 0.0f))
        return 0;
    // Limited before the cast, as converting a float outside the byte's range is undefined.
    // Fractions are cut, so 254.9 gives 254.
    if (c >= 255.0f)
        return 255;
    return static_cast<uint8_t>(c);
}

// The scene's own geometry re-pointed at it, or one built for the card;
// null when neither can be had.
kq_tgeom *scenegeom(kq_tscn3d *scene, int *built)
{
    *built = 0;
    if (scene == nullptr)
        return nullptr;
    // The scene's own geometry is brought up to date and stays the scene's, so built remains 0.
    kq_tgeom *geom = kq_scn3d_getgeom(scene);
    if (geom != nullptr) {
        kq_geom_updatescn3d(geom, scene);
        return geom;
    }
    // This geometry is not handed to the scene. The built mark makes the load record its owner,
    // and freegeom acts on it.
    geom = kq_geom_new(scene, kq_geom_modefan);
    *built = geom != nullptr ? 1 : 0;
    return geom;
}

// Adds the scene once, however often it is loaded. The list holds bare pointers and owns no scene.
void listscene(kq_txarray **list, kq_tscn3d *scene)
{
    kq_txarray *xa = *list;
    for (int i = 0; i < kq_xarray_getnbcell(xa); i++)
        if (kq_xarray_getcellvoid(xa, i, 0) == scene)
            return;
    // The list is created with its first scene, and its address is stored for the other users of
    // the same list.
    if (xa == nullptr)
        *list = xa = kq_xarray_newarraydebug(sizeof(void *), __FILE__, __LINE__);
    if (kq_xarray_insertcellenddebug(xa, __FILE__, __LINE__) != nullptr)
        kq_xarray_setcellvoid(xa, kq_xarray_getnbcell(xa) - 1, 0, scene);
}

// Removing one cell is enough, since listscene never adds a scene twice.
void unlistscene(kq_txarray **list, kq_tscn3d *scene)
{
    kq_txarray *xa = *list;
    for (int i = 0; i < kq_xarray_getnbcell(xa); i++)
        if (kq_xarray_getcellvoid(xa, i, 0) == scene) {
            kq_xarray_deletecelldebug(xa, i, __FILE__, __LINE__);
            break;
        }
    // An emptied list is freed and its pointer cleared, so code that walks it must read the
    // pointer again after an unload.
    if (xa != nullptr && kq_xarray_getnbcell(xa) == 0) {
        kq_xarray_freedebug(xa, __FILE__, __LINE__);
        *list = nullptr;
    }
}

// A record of the scene's: a scene stays listed while it has one.
kq_tscn3dcardgeom *findscene(kq_tscn3dcardgeom *head, kq_tscn3d *scene)
{
    for (kq_tscn3dcardgeom *r = head; r != nullptr; r = r->next)
        if (r->scene == scene)
            return r;
    return nullptr;
}

// A record of every mesh of geom, none loaded yet, at the head of the list.
kq_tscn3dcardgeom *newgeom(kq_tscn3dcardgeom **head, kq_tgeom *geom, kq_tscn3d *scene, int built)
{
    // Cleared memory is what makes the record start with no warning given and a null mesh array.
    // The mesh cells are cleared too, which marks each as not loaded.
    auto *r = static_cast<kq_tscn3dcardgeom *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tscn3dcardgeom)), __FILE__, __LINE__));
    r->geom = geom;
    r->scene = scene;
    r->built = built;
    r->nbmesh = kq_geom_getnbmesh(geom);
    if (r->nbmesh > 0)
        r->meshes = static_cast<kq_tscn3dcardmesh *>(kq_mem_clearallocdebug(
            static_cast<int>(sizeof(kq_tscn3dcardmesh)) * r->nbmesh, __FILE__, __LINE__));
    // Linked last, when the record is filled in.
    r->next = *head;
    *head = r;
    return r;
}

// Out of the list and freed, with the geometry when the load built it.
void freegeom(kq_tscn3dcardgeom **head, kq_tscn3dcardgeom *record)
{
    // Walks the links and not the records, so the head is taken out like any other. The card
    // copies must be released before this, because the release goes through the geometry that may
    // be freed here.
    for (kq_tscn3dcardgeom **at = head; *at != nullptr; at = &(*at)->next)
        if (*at == record) {
            *at = record->next;
            break;
        }
    // The scene may have taken a geometry of its own since: that one stays.
    if (record->built != 0 && record->geom != kq_scn3d_getgeom(record->scene))
        kq_geom_free(record->geom);
    if (record->meshes != nullptr)
        kq_mem_deallocdebug(record->meshes, __FILE__, __LINE__);
    kq_mem_deallocdebug(record, __FILE__, __LINE__);
}

// ---- driver 2: display lists ----

// The list kinds' primitives: one for the separate triangles, one from
// each vertex with flag 0 for fans and strips, compiled into one list.
// The vertices compiled.
int compilelist(kq_tgeomfacelist *f)
{
    // Vertices of all kinds go into one array, and each primitive takes the next count of them.
    // Flags 0 1 1 1 0 1 1 in a fan list give two primitives, of 4 and 3 vertices.
    kq_txarray *vertices = kq_xarray_newfastarraydebug(sizeof(kq_tdriverglvertex), __FILE__, __LINE__);
    kq_txarray *primitives = kq_xarray_newfastarraydebug(sizeof(kq_tdrivercardprimitive), __FILE__, __LINE__);
    int n = 0;
    for (int kind = 0; kind < kq_scn3d_cardnbkind; kind++) {
        const int count = kq_scn3d_cardkindcount(f, kind);
        if (count <= 0)
            continue;
        // A primitive that found no room takes no vertices.
        bool open = false;
        for (int i = 0; i < count; i++) {
            kq_tgeomvertex *v = kq_scn3d_cardkindvertex(f, kind, i);
            // A damaged list whose first vertex goes on still opens one.
            if (i == 0 || (kind != kq_scn3d_cardkindtriangle && kq_geom_vertexgetflag(v) == 0)) {
                auto *p = static_cast<kq_tdrivercardprimitive *>(
                    kq_xarray_insertcellendnzdebug(primitives, __FILE__, __LINE__));
                open = p != nullptr;
                if (open)
                    *p = {kindmode[kind], 0};
            }
            // Vertices are skipped until the next start opens a primitive, or they would be joined
            // to the one before.
            if (!open)
                continue;
            auto *cell =
                static_cast<kq_tdriverglvertex *>(kq_xarray_insertcellendnzdebug(vertices, __FILE__, __LINE__));
            if (cell == nullptr)
                continue;
            *cell = kq_scn3d_cardvertex(v);
            // Raised only once the vertex is stored, so the counts add up to the vertices in the
            // array and later primitives begin at the right one.
            static_cast<kq_tdrivercardprimitive *>(
                kq_xarray_getcell(primitives, kq_xarray_getnbcell(primitives) - 1, 0))->count++;
        }
        n += count;
    }
    const uint32_t name =
        kq_driver_cardcompilelist(static_cast<const kq_tdriverglvertex *>(kq_xarray_getptrcell(vertices)),
                                  static_cast<const kq_tdrivercardprimitive *>(kq_xarray_getptrcell(primitives)),
                                  kq_xarray_getnbcell(primitives));
    // Freed straight after the compile, so the card's list cannot depend on these arrays.
    kq_xarray_freedebug(vertices, __FILE__, __LINE__);
    kq_xarray_freedebug(primitives, __FILE__, __LINE__);
    // Name 0 stands for no list: nothing is stored in the face list and no vertices are reported.
    if (name == 0)
        return 0;
    // One list covers all three kinds, so the triangle id alone holds it. Drawing and release read
    // it from there.
    kq_geom_facelistsettriangleid(f, static_cast<int>(name));
    return n;
}

// ---- driver 3: buffer objects ----

void appendvertex(void *user, kq_tgeomvertex *vertex)
{
    // The emit callback of kq_scn3d_cardwalklist: user is the array being filled. A vertex that
    // finds no room is left out.
    auto *cells = static_cast<kq_txarray *>(user);
    auto *cell = static_cast<kq_tdriverglvertex *>(kq_xarray_insertcellendnzdebug(cells, __FILE__, __LINE__));
    if (cell != nullptr)
        *cell = kq_scn3d_cardvertex(vertex);
}

// Puts one kind of a face list into a buffer of its own and returns the vertices it came to. An
// empty kind gets no buffer and adds nothing.
int fillbuffer(kq_tgeomfacelist *f, int kind)
{
    if (kq_scn3d_cardkindcount(f, kind) <= 0)
        return 0;
    kq_txarray *cells = kq_xarray_newfastarraydebug(sizeof(kq_tdriverglvertex), __FILE__, __LINE__);
    kq_scn3d_cardwalklist(f, kind, appendvertex, cells);
    // Counted after the conversion: a single fan of 5 vertices becomes 3 triangles, so 9 vertices.
    const int n = kq_xarray_getnbcell(cells);
    kq_tdriverglbuffer *buffer =
        kq_driver_cardnewbuffer(static_cast<const kq_tdriverglvertex *>(kq_xarray_getptrcell(cells)), n);
    // The face list keeps the buffer for drawing and for releasestatic, which frees it.
    if (buffer != nullptr)
        kq_scn3d_cardsetkindpointer(f, kind, buffer);
    kq_xarray_freedebug(cells, __FILE__, __LINE__);
    return n;
}

// ---- the card copies of a load ----

// Display lists or buffers and their records go; the face lists forget them.
void releasestatic(kq_tscn3dcardgeom *record)
{
    kq_scn3d_cardreleasemeshes(record, [](kq_tgeomfacelist *f) {
        // The path is asked for now and not taken from the record, so it must be the one the load
        // used.
        if (kq_driver_cardisshaderpath() == 0) {
            kq_driver_cardfreelist(static_cast<uint32_t>(kq_geom_facelistgettriangleid(f)));
            // Cleared so that the face list no longer names a list the card has given up.
            kq_geom_facelistsettriangleid(f, 0);
            return;
        }
        for (int kind = 0; kind < kq_scn3d_cardnbkind; kind++) {
            auto *buffer = static_cast<kq_tdriverglbuffer *>(kq_scn3d_cardkindpointer(f, kind));
            // Kinds that were empty at load have no buffer.
            if (buffer == nullptr)
                continue;
            kq_driver_cardfreebuffer(buffer);
            kq_scn3d_cardsetkindpointer(f, kind, nullptr);
        }
    });
}

// Taken from the object at each draw, so a static object can turn or move without a new load. Only
// its shape is fixed in the card.
void loadedmatrix(kq_tobj3d *obj3d)
{
    const kq_tmatrix *m = kq_obj3d_getmatrix(obj3d);
    float x = 0, y = 0, z = 0;
    kq_obj3d_getposdst(obj3d, &x, &y, &z);
    // Rows (m0, m1, m2, x), (m3, m4, m5, y), (m6, m7, m8, z), (0, 0, 0, 1),
    // by columns as the card reads them.
    const float c[16] = {m->cell[0], m->cell[3], m->cell[6], 0, m->cell[1], m->cell[4], m->cell[7], 0,
                         m->cell[2], m->cell[5], m->cell[8], 0, x,          y,          z,          1};
    kq_driver_cardsetmatrix(c);
}

void drawfacelist(kq_tgeomfacelist *f, bool shaderpath)
{
    // Set before the draw calls, for all kinds of the list.
    kq_geom_facelistshader(f);
    if (!shaderpath) {
        kq_driver_carddrawlist(static_cast<uint32_t>(kq_geom_facelistgettriangleid(f)));
        return;
    }
    // Fans were turned into separate triangles by the walk and are drawn as such. Strips were
    // joined into one and stay a strip.
    for (int kind = 0; kind < kq_scn3d_cardnbkind; kind++) {
        const auto *buffer = static_cast<const kq_tdriverglbuffer *>(kq_scn3d_cardkindpointer(f, kind));
        if (buffer != nullptr)
            kq_driver_carddrawbuffer(
                buffer, kind == kq_scn3d_cardkindstrip ? kq_driver_cardstrip : kq_driver_cardtriangles);
    }
}

} // namespace

// ---- shared with the dynamic geometry ----

kq_tdriverglvertex kq_scn3d_cardvertex(kq_tgeomvertex *v)
{
    // The colour is fetched as a, r, g, b but stored as r, g, b, a. Each part is limited to a byte
    // on the way.
    float x = 0, y = 0, z = 0, a = 0, r = 0, g = 0, b = 0, u = 0, w = 0;
    kq_geom_vertexgetpos(v, &x, &y, &z);
    kq_geom_vertexgetcolor(v, &a, &r, &g, &b);
    kq_geom_vertexgetcoordmap(v, &u, &w);
    return {x, y, z, colorbyte(r), colorbyte(g), colorbyte(b), colorbyte(a), u * texel, w * texel};
}

// As in the three functions after it, any kind other than triangle and fan is taken as strip.
int kq_scn3d_cardkindcount(kq_tgeomfacelist *list, int kind)
{
    switch (kind) {
    case kq_scn3d_cardkindtriangle:
        return kq_geom_facelistgetnbtriangle(list);
    case kq_scn3d_cardkindfan:
        return kq_geom_facelistgetnbfan(list);
    default:
        return kq_geom_facelistgetnbstrip(list);
    }
}

kq_tgeomvertex *kq_scn3d_cardkindvertex(kq_tgeomfacelist *list, int kind, int index)
{
    switch (kind) {
    case kq_scn3d_cardkindtriangle:
        return kq_geom_facelistgetindexedtriangle(list, index);
    case kq_scn3d_cardkindfan:
        return kq_geom_facelistgetindexedfan(list, index);
    default:
        return kq_geom_facelistgetindexedstrip(list, index);
    }
}

// The driver's own data for one kind, null when there is none. It is untyped, so the caller must
// know which load put it there.
void *kq_scn3d_cardkindpointer(kq_tgeomfacelist *list, int kind)
{
    switch (kind) {
    case kq_scn3d_cardkindtriangle:
        return kq_geom_facelistgettrianglepointer(list);
    case kq_scn3d_cardkindfan:
        return kq_geom_facelistgetfanpointer(list);
    default:
        return kq_geom_facelistgetstrippointer(list);
    }
}

void kq_scn3d_cardsetkindpointer(kq_tgeomfacelist *list, int kind, void *pointer)
{
    switch (kind) {
    case kq_scn3d_cardkindtriangle:
        kq_geom_facelistsettrianglepointer(list, pointer);
        break;
    case kq_scn3d_cardkindfan:
        kq_geom_facelistsetfanpointer(list, pointer);
        break;
    default:
        kq_geom_facelistsetstrippointer(list, pointer);
        break;
    }
}

// Hands the list to emit in a form that one draw call can take, and returns the vertices handed,
// which can be more than the list holds. The vertices handed are the list's own, repeated where
// needed.
int kq_scn3d_cardwalklist(kq_tgeomfacelist *list, int kind, kq_tscn3dcardemit emit, void *user)
{
    const int n = kq_scn3d_cardkindcount(list, kind);
    auto at = [&](int i) { return kq_scn3d_cardkindvertex(list, kind, i); };
    auto flag = [&](int i) { return kq_geom_vertexgetflag(at(i)); };
    int handed = 0;
    auto hand = [&](int i) {
        emit(user, at(i));
        handed++;
    };
    if (kind == kq_scn3d_cardkindtriangle) {
        for (int i = 0; i < n; i++)
            hand(i);
    } else if (kind == kq_scn3d_cardkindfan) {
        // A vertex with flag 0 is a centre; the one after it the first rim
        // vertex. A damaged list that starts with a rim vertex waits for one.
        int centre = -1;
        // Flags 0 1 1 1 give the triangles 0 1 2 and 0 2 3: a fan of n vertices becomes n - 2
        // triangles.
        for (int i = 0; i < n;) {
            if (flag(i) == 0) {
                centre = i;
                // Steps over the first rim vertex too, as a triangle needs a second one. The flag
                // of the stepped-over vertex is not read.
                i += 2;
                continue;
            }
            if (centre >= 0 && i - 1 > centre) {
                hand(centre);
                hand(i - 1);
                hand(i);
            }
            i++;
        }
    } else {
        // k counts the vertices of the joined strip since the current
        // strip's start: a start after an odd count is written once more,
        // so that its first triangle keeps its winding.
        int k = 0;
        for (int i = 0; i < n; i++) {
            hand(i);
            k++;
            // The last vertex of a strip is repeated when another strip follows, never at the end
            // of the list. Vertex 0 counts as a start whatever its flag.
            const bool ends = (i == 0 || flag(i) != 0) && i + 1 < n && flag(i + 1) == 0;
            if (ends) {
                hand(i);
                k++;
            } else if (i != 0 && flag(i) == 0) {
                // The repeated end and start make triangles without area, which join the strips
                // unseen. Strips A B C and D E F become A B C C D D D E F; after a strip of four,
                // the start is written twice and not three times.
                hand(i);
                if (k % 2 != 0)
                    hand(i);
                // The last copy of the start now lies at an even place of the joined strip, so
                // counting can begin again from it.
                k = 1;
            }
        }
    }
    return handed;
}

kq_tscn3dcardgeom *kq_scn3d_cardfindgeom(kq_tscn3dcardgeom *head, kq_tgeom *geom)
{
    // A null geometry finds no record, even when the list is not empty.
    for (kq_tscn3dcardgeom *r = head; r != nullptr && geom != nullptr; r = r->next)
        if (r->geom == geom)
            return r;
    return nullptr;
}

// Prepares a load: drops the earlier record of the scene's own geometry, finds or builds the
// geometry, lists the scene and returns a new record with no mesh loaded. Null means there is
// nothing to load, and kq_scn3d_cardloadmeshes accepts it.
kq_tscn3dcardgeom *kq_scn3d_cardbeginload(kq_tscn3d *scene, kq_tscn3dcardgeom **head, kq_txarray **scenes,
                                          void (*release)(kq_tscn3dcardgeom *record))
{
    if (scene == nullptr)
        return nullptr;
    kq_tscn3dcardgeom *old = kq_scn3d_cardfindgeom(*head, kq_scn3d_getgeom(scene));
    if (old != nullptr) {
        // The card copies go first, since release needs the record and its geometry, both of which
        // freegeom may free.
        release(old);
        freegeom(head, old);
    }
    int built = 0;
    kq_tgeom *geom = scenegeom(scene, &built);
    if (geom == nullptr)
        return nullptr;
    // Listed even if no mesh is taken later, so the scene gets its turn again when the screen
    // reopens.
    listscene(scenes, scene);
    return newgeom(head, geom, scene, built);
}

// Keeps the addresses and counts of the object's arrays as they are at load, for
// kq_scn3d_cardmeshobject to compare. Setting loaded also makes the mesh count for drawing and
// release.
void kq_scn3d_cardnotemesh(kq_tscn3dcardgeom *record, int index, kq_tobj3d *obj3d)
{
    kq_tscn3dcardmesh &m = record->meshes[index];
    m.loaded = 1;
    m.obj3d = obj3d;
    m.points = obj3d->pointdst3d;
    m.nbpoint = obj3d->nbpoint;
    m.faces = obj3d->face;
    m.nbface = obj3d->nbface;
    m.corners = obj3d->pointface;
    m.nbcorner = obj3d->nbpointface;
}

// Returns the object to draw for a mesh, or null when the mesh was not loaded or no longer fits
// what was loaded. With arrays false only the object's identity counts, which suits vertices
// copied at load.
kq_tobj3d *kq_scn3d_cardmeshobject(kq_tscn3dcardgeom *record, int index, bool arrays, const char *warning)
{
    const kq_tscn3dcardmesh &m = record->meshes[index];
    if (m.loaded == 0)
        return nullptr;
    kq_tgeommesh *mesh = kq_geom_getindexedmesh(record->geom, index);
    // Looked up again by number instead of using the noted pointer, which may be stale if objects
    // were added or removed.
    kq_tobj3d *o = kq_scn3d_getindexedobj3d(record->scene, kq_geom_meshgetnumobj3d(mesh));
    // Identity is tested first: the noted object was not null, so a missing one fails here before
    // its arrays are read.
    const bool same = o == m.obj3d && (!arrays || (o->pointdst3d == m.points && o->nbpoint == m.nbpoint &&
                                                   o->face == m.faces && o->nbface == m.nbface &&
                                                   o->pointface == m.corners && o->nbpointface == m.nbcorner));
    if (same)
        return o;
    // One warning for each record, not for each mesh and frame. A new load makes a new record and
    // can warn again.
    if (record->warned == 0)
        kq_winbox_printcolorconsol(warning, kq_winbox_warningcolor);
    record->warned = 1;
    return nullptr;
}

void kq_scn3d_cardunload(kq_tgeom *handle, kq_tscn3dcardgeom **head, kq_txarray **scenes,
                         void (*release)(kq_tscn3dcardgeom *record))
{
    // A handle without a record, such as one already unloaded, is ignored.
    kq_tscn3dcardgeom *record = kq_scn3d_cardfindgeom(*head, handle);
    if (record == nullptr)
        return;
    // Kept aside because freegeom frees the record, while the scene is still needed below.
    kq_tscn3d *scene = record->scene;
    release(record);
    freegeom(head, record);
    // While the context is re-created the screen is inactive: the scene
    // stays listed for the reopening.
    if (kq_driver_cardisscreenactive() != 0 && findscene(*head, scene) == nullptr)
        unlistscene(scenes, scene);
    kq_driver_cardresetmemory();
}

// ---- static geometry ----

void kq_scn3d_cardreleasemeshes(kq_tscn3dcardgeom *record, void (*release)(kq_tgeomfacelist *list))
{
    for (int m = 0; m < record->nbmesh; m++) {
        // Skips what was never loaded or is already released, so a second call does nothing. The
        // geometry must still exist here.
        if (record->meshes[m].loaded == 0)
            continue;
        kq_tgeommesh *mesh = kq_geom_getindexedmesh(record->geom, m);
        for (int l = 0; l < kq_geom_meshgetnbfacelist(mesh); l++)
            release(kq_geom_meshgetindexedfacelist(mesh, l));
        record->meshes[m].loaded = 0;
    }
}

// The loop common to the loads: takes chooses the meshes, upload sends one face list and returns
// its vertices. The geometry returned is the handle that drawing and unloading look up.
kq_tgeom *kq_scn3d_cardloadmeshes(kq_tscn3d *scene, kq_tscn3dcardgeom *record,
                                  bool (*takes)(kq_tgeommesh *mesh, kq_tobj3d *obj3d),
                                  int64_t (*upload)(kq_tgeommesh *mesh, kq_tgeomfacelist *list))
{
    if (record == nullptr)
        return nullptr;
    kq_tgeom *geom = record->geom;
    int64_t vertices = 0;
    for (int m = 0; m < record->nbmesh; m++) {
        kq_tgeommesh *mesh = kq_geom_getindexedmesh(geom, m);
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, kq_geom_meshgetnumobj3d(mesh));
        // A mesh passed over keeps loaded at 0, so drawing and release pass over it too.
        if (o == nullptr || !takes(mesh, o))
            continue;
        // Noted before the upload, so a mesh whose upload fails partway is still released with the
        // others.
        kq_scn3d_cardnotemesh(record, m, o);
        for (int l = 0; l < kq_geom_meshgetnbfacelist(mesh); l++)
            vertices += upload(mesh, kq_geom_meshgetindexedfacelist(mesh, l));
        // The card holds them now.
        if (record->built != 0)
            kq_geom_meshfreevertex(mesh);
    }
    // The total is in vertices, not bytes, and is passed on once for the whole load.
    kq_driver_cardaddmemory(vertices);
    return geom;
}

kq_tgeom *kq_scn3d_cardloadstatic(kq_tscn3d *scene)
{
    kq_tscn3dcardgeom *record =
        kq_scn3d_cardbeginload(scene, &ptr_tscn3dcard.staticgeoms, &ptr_tscn3dcard.staticscenes, releasestatic);
    return kq_scn3d_cardloadmeshes(
        scene, record, [](kq_tgeommesh *, kq_tobj3d *o) { return kq_obj3d_isstaticgeom(o) != 0; },
        [](kq_tgeommesh *, kq_tgeomfacelist *f) -> int64_t {
            // The fixed path puts all kinds into one display list. The shader path needs a buffer
            // for each kind, so its counts are summed.
            if (kq_driver_cardisshaderpath() == 0)
                return compilelist(f);
            int64_t n = 0;
            for (int kind = 0; kind < kq_scn3d_cardnbkind; kind++)
                n += fillbuffer(f, kind);
            return n;
        });
}

// Draws the loaded meshes that still qualify. The handle is only compared with the records until
// one matches, so a null or unloaded one draws nothing.
void kq_scn3d_carddrawstatic(kq_tgeom *handle)
{
    kq_tscn3dcardgeom *record = kq_scn3d_cardfindgeom(ptr_tscn3dcard.staticgeoms, handle);
    // The record is tested first, so kq_driver_cardbeginstatic is not called without one. When it
    // returns 0 the function leaves without the matching end call.
    if (record == nullptr || kq_driver_cardbeginstatic() == 0)
        return;
    const bool shaderpath = kq_driver_cardisshaderpath() != 0;
    for (int m = 0; m < record->nbmesh; m++) {
        // Arrays are not compared, because the card has its own copy of the vertices.
        kq_tobj3d *o = kq_scn3d_cardmeshobject(record, m, false, staticchanged);
        // Asked again at each draw, since these states can change after the load. An object that
        // is no longer static, or has dynamic light set, is skipped though its copy stays in the
        // card.
        if (o == nullptr || kq_obj3d_isstaticgeom(o) == 0 || kq_obj3d_ishidden(o) != 0 ||
            kq_obj3d_isdynamiclightset(o) != 0 || kq_obj3d_isdisplay(o) == 0)
            continue;
        kq_tgeommesh *mesh = kq_geom_getindexedmesh(handle, m);
        kq_profile_addelementcount(kq_profile_elementnbfacefan, kq_geom_meshgetnbface(mesh));
        kq_profile_addelementcount(kq_profile_elementnbtriangle, kq_geom_meshgetnbtriangle(mesh));
        // Must come before the mesh's face lists, which share this one transform.
        loadedmatrix(o);
        for (int l = 0; l < kq_geom_meshgetnbfacelist(mesh); l++)
            drawfacelist(kq_geom_meshgetindexedfacelist(mesh, l), shaderpath);
    }
    kq_driver_cardendstatic();
}

void kq_scn3d_cardunloadstatic(kq_tgeom *handle)
{
    kq_scn3d_cardunload(handle, &ptr_tscn3dcard.staticgeoms, &ptr_tscn3dcard.staticscenes, releasestatic);
}

// ---- the full-screen switch ----

namespace {

// What the screen switch needs to know of one kind of geometry. The list is held by the address of
// its pointer, because listscene and unlistscene create and free the array behind it.
struct scenekind {
    kq_txarray **list;
    void *(*gethandle)(kq_tscn3d *);
    void (*sethandle)(kq_tscn3d *, void *);
    kq_tgeom *(*load)(kq_tscn3d *);
    void (*unload)(kq_tgeom *);
};

const scenekind scenekinds[2] = {
    {&ptr_tscn3dcard.staticscenes, kq_scn3d_getstaticgeomhandle, kq_scn3d_setstaticgeomhandle,
     kq_driver_render3dloadstaticgeom, kq_driver_render3dunloadstaticgeom},
    {&ptr_tscn3dcard.dynamicscenes, kq_scn3d_getdynamicgeomhandle, kq_scn3d_setdynamicgeomhandle,
     kq_driver_render3dloaddynamicgeom, kq_driver_render3dunloaddynamicgeom},
};

} // namespace

// Unloads every listed scene before the context goes. With the screen inactive kq_scn3d_cardunload
// leaves the scenes listed, and kq_scn3d_cardopen then finds them.
void kq_scn3d_cardclose()
{
    // Backwards and read again each time: an unload with the screen active
    // takes its scene out of the list.
    for (const scenekind &k : scenekinds)
        for (int i = kq_xarray_getnbcell(*k.list) - 1; i >= 0; i--) {
            // Read again on each turn, as the last unload may have freed the list. With three
            // scenes that each leave the list, the turns take cells 2, 1 and 0 and none is missed.
            kq_txarray *list = *k.list;
            if (i >= kq_xarray_getnbcell(list))
                continue;
            auto *scene = static_cast<kq_tscn3d *>(kq_xarray_getcellvoid(list, i, 0));
            k.unload(static_cast<kq_tgeom *>(k.gethandle(scene)));
            // The unload may have freed the geometry behind the handle, so the scene must not keep
            // it.
            k.sethandle(scene, nullptr);
        }
}

// Loads every scene still listed and gives it the new handle, static geometry before dynamic. A
// load that yields null leaves the scene with a null handle.
void kq_scn3d_cardopen()
{
    for (const scenekind &k : scenekinds) {
        kq_txarray *list = *k.list;
        for (int i = 0; i < kq_xarray_getnbcell(list); i++) {
            auto *scene = static_cast<kq_tscn3d *>(kq_xarray_getcellvoid(list, i, 0));
            k.sethandle(scene, k.load(scene));
        }
    }
}

// The entries go by position: load, draw and unload for static geometry, the same for dynamic,
// then close and open. Their order must match the structure's fields.
const kq_tdrivergeometrylend kq_scn3d_cardlend = {
    kq_scn3d_cardloadstatic,    kq_scn3d_carddrawstatic,    kq_scn3d_cardunloadstatic, kq_scn3d_cardloaddynamic,
    kq_scn3d_carddrawdynamic,   kq_scn3d_cardunloaddynamic, kq_scn3d_cardclose,        kq_scn3d_cardopen,
};
