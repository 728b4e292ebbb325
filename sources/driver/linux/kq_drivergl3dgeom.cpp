// A scene's static objects kept in the card: one display list a face list
// on the fixed path, one buffer object a list kind on the shader path,
// drawn each frame under the object's own transform. Also what the
// dynamic geometry shares with it: the fan and strip conversion, the
// scene lists of the full-screen switch and the record of each load.
#include "kq_drivergl.h"

#include "kq_consolprint.h"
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

constexpr char kq_drivergl_staticchanged[] =
    "kq_drivergl_render3ddrawstaticgeom() warning: object changed, scene must be reinstalled.";

constexpr float kq_drivergl_texel = 1.0f / 256.0f;

uint8_t kq_drivergl_colorbyte(float c)
{
    // NaN fails both tests and reads as 0.
    if (!(c > 0.0f))
        return 0;
    if (c >= 255.0f)
        return 255;
    return static_cast<uint8_t>(c);
}

// ---- driver 2: display lists ----

void kq_drivergl_immediatevertex(kq_tgeomvertex *vertex)
{
    const kq_tdriverglvertex v = kq_drivergl_cardvertex(vertex);
    kq_drivergl.glColor4ub(v.red, v.green, v.blue, v.alpha);
    kq_drivergl.glTexCoord2f(v.u, v.v);
    kq_drivergl.glVertex3f(v.x, v.y, v.z);
}

// The list kind's primitives: one for the separate triangles, one from
// each vertex with flag 0 for fans and strips. The vertices compiled.
int kq_drivergl_compilekind(kq_tgeomfacelist *f, int kind)
{
    const int n = kq_drivergl_kindcount(f, kind);
    if (n <= 0)
        return 0;
    const GLenum mode = kind == kq_drivergl_kindtriangle ? GL_TRIANGLES
                        : kind == kq_drivergl_kindfan   ? GL_TRIANGLE_FAN
                                                        : GL_TRIANGLE_STRIP;
    bool open = false;
    for (int i = 0; i < n; i++) {
        kq_tgeomvertex *v = kq_drivergl_kindvertex(f, kind, i);
        // A damaged list whose first vertex goes on still opens one.
        if (!open || (kind != kq_drivergl_kindtriangle && kq_geom_vertexgetflag(v) == 0)) {
            if (open)
                kq_drivergl.glEnd();
            kq_drivergl.glBegin(mode);
            open = true;
        }
        kq_drivergl_immediatevertex(v);
    }
    kq_drivergl.glEnd();
    return n;
}

int kq_drivergl_compilelist(kq_tgeomfacelist *f)
{
    const GLuint name = kq_drivergl.glGenLists(1);
    if (name == 0)
        return 0;
    kq_drivergl.glNewList(name, GL_COMPILE);
    int n = 0;
    for (int kind = 0; kind < kq_drivergl_nbkind; kind++)
        n += kq_drivergl_compilekind(f, kind);
    kq_drivergl.glEndList();
    kq_geom_facelistsettriangleid(f, static_cast<int>(name));
    return n;
}

// ---- driver 3: buffer objects ----

void kq_drivergl_appendvertex(void *user, kq_tgeomvertex *vertex)
{
    auto *cells = static_cast<kq_txarray *>(user);
    auto *cell = static_cast<kq_tdriverglvertex *>(kq_xarray_insertcellendnzdebug(cells, __FILE__, __LINE__));
    if (cell != nullptr)
        *cell = kq_drivergl_cardvertex(vertex);
}

int kq_drivergl_fillbuffer(kq_tgeomfacelist *f, int kind)
{
    if (kq_drivergl_kindcount(f, kind) <= 0)
        return 0;
    kq_txarray *cells = kq_xarray_newfastarraydebug(sizeof(kq_tdriverglvertex), __FILE__, __LINE__);
    kq_drivergl_walklist(f, kind, kq_drivergl_appendvertex, cells);
    const int n = kq_xarray_getnbcell(cells);
    if (n > 0) {
        auto *buffer = static_cast<kq_tdriverglbuffer *>(
            kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tdriverglbuffer)), __FILE__, __LINE__));
        GLuint name = 0;
        kq_drivergl3.glGenBuffers(1, &name);
        kq_drivergl3.glBindBuffer(GL_ARRAY_BUFFER, name);
        kq_drivergl3.glBufferData(GL_ARRAY_BUFFER, static_cast<ptrdiff_t>(n) * sizeof(kq_tdriverglvertex),
                                  kq_xarray_getcell(cells, 0, 0), GL_STATIC_DRAW);
        buffer->name = name;
        buffer->count = n;
        kq_drivergl_setkindpointer(f, kind, buffer);
    }
    kq_xarray_freedebug(cells, __FILE__, __LINE__);
    kq_drivergl3.glBindBuffer(GL_ARRAY_BUFFER, 0);
    return n;
}

void kq_drivergl_drawbuffer(const kq_tdriverglbuffer *buffer, GLenum mode)
{
    constexpr GLsizei stride = sizeof(kq_tdriverglvertex);
    // With a buffer bound the pointers are offsets into it.
    auto at = [](size_t offset) { return reinterpret_cast<const void *>(offset); };
    kq_drivergl3.glBindBuffer(GL_ARRAY_BUFFER, buffer->name);
    kq_drivergl.glVertexPointer(3, GL_FLOAT, stride, at(offsetof(kq_tdriverglvertex, x)));
    kq_drivergl.glColorPointer(4, GL_UNSIGNED_BYTE, stride, at(offsetof(kq_tdriverglvertex, red)));
    kq_drivergl.glTexCoordPointer(2, GL_FLOAT, stride, at(offsetof(kq_tdriverglvertex, u)));
    kq_drivergl.glDrawArrays(mode, 0, buffer->count);
}

// ---- the card copies of a load ----

// Display lists or buffers and their records go; the face lists forget them.
void kq_drivergl_releasestatic(kq_tdriverglgeom *record)
{
    const bool shaderpath = kq_drivergl_isshaderpath();
    for (int m = 0; m < record->nbmesh; m++) {
        if (record->meshes[m].loaded == 0)
            continue;
        kq_tgeommesh *mesh = kq_geom_getindexedmesh(record->geom, m);
        for (int l = 0; l < kq_geom_meshgetnbfacelist(mesh); l++) {
            kq_tgeomfacelist *f = kq_geom_meshgetindexedfacelist(mesh, l);
            if (!shaderpath) {
                const GLuint name = static_cast<GLuint>(kq_geom_facelistgettriangleid(f));
                if (name != 0)
                    kq_drivergl.glDeleteLists(name, 1);
                kq_geom_facelistsettriangleid(f, 0);
                continue;
            }
            for (int kind = 0; kind < kq_drivergl_nbkind; kind++) {
                auto *buffer = static_cast<kq_tdriverglbuffer *>(kq_drivergl_kindpointer(f, kind));
                if (buffer == nullptr)
                    continue;
                kq_drivergl3.glDeleteBuffers(1, &buffer->name);
                kq_mem_deallocdebug(buffer, __FILE__, __LINE__);
                kq_drivergl_setkindpointer(f, kind, nullptr);
            }
        }
        record->meshes[m].loaded = 0;
    }
}

void kq_drivergl_loadedmatrix(kq_tobj3d *obj3d)
{
    const kq_tmatrix *m = kq_obj3d_getmatrix(obj3d);
    float x = 0, y = 0, z = 0;
    kq_obj3d_getposdst(obj3d, &x, &y, &z);
    // Rows (m0, m1, m2, x), (m3, m4, m5, y), (m6, m7, m8, z), (0, 0, 0, 1),
    // by columns as OpenGL reads them.
    const GLfloat c[16] = {m->cell[0], m->cell[3], m->cell[6], 0, m->cell[1], m->cell[4], m->cell[7], 0,
                           m->cell[2], m->cell[5], m->cell[8], 0, x,          y,          z,          1};
    kq_drivergl.glLoadMatrixf(c);
}

void kq_drivergl_drawfacelist(kq_tgeomfacelist *f, bool shaderpath)
{
    kq_geom_facelistshader(f);
    if (!shaderpath) {
        const GLuint name = static_cast<GLuint>(kq_geom_facelistgettriangleid(f));
        if (name != 0)
            kq_drivergl.glCallList(name);
        return;
    }
    for (int kind = 0; kind < kq_drivergl_nbkind; kind++) {
        const auto *buffer = static_cast<const kq_tdriverglbuffer *>(kq_drivergl_kindpointer(f, kind));
        if (buffer != nullptr)
            kq_drivergl_drawbuffer(buffer, kind == kq_drivergl_kindstrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES);
    }
}

} // namespace

// ---- shared with the dynamic geometry ----

kq_tdriverglvertex kq_drivergl_cardvertex(kq_tgeomvertex *v)
{
    float x = 0, y = 0, z = 0, a = 0, r = 0, g = 0, b = 0, u = 0, w = 0;
    kq_geom_vertexgetpos(v, &x, &y, &z);
    kq_geom_vertexgetcolor(v, &a, &r, &g, &b);
    kq_geom_vertexgetcoordmap(v, &u, &w);
    return {x,
            y,
            z,
            kq_drivergl_colorbyte(r),
            kq_drivergl_colorbyte(g),
            kq_drivergl_colorbyte(b),
            kq_drivergl_colorbyte(a),
            u * kq_drivergl_texel,
            w * kq_drivergl_texel};
}

void kq_drivergl_batcharrays()
{
    const auto *base = reinterpret_cast<const uint8_t *>(ptr_tdrivergl.batch);
    constexpr GLsizei stride = sizeof(kq_tdriverglvertex);
    kq_drivergl.glVertexPointer(3, GL_FLOAT, stride, base + offsetof(kq_tdriverglvertex, x));
    kq_drivergl.glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(kq_tdriverglvertex, red));
    kq_drivergl.glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(kq_tdriverglvertex, u));
}

void kq_drivergl_cullback()
{
    kq_drivergl.glEnable(GL_CULL_FACE);
    kq_drivergl.glCullFace(GL_BACK);
    kq_drivergl.glFrontFace(GL_CCW);
}

int kq_drivergl_kindcount(kq_tgeomfacelist *list, int kind)
{
    switch (kind) {
    case kq_drivergl_kindtriangle:
        return kq_geom_facelistgetnbtriangle(list);
    case kq_drivergl_kindfan:
        return kq_geom_facelistgetnbfan(list);
    default:
        return kq_geom_facelistgetnbstrip(list);
    }
}

kq_tgeomvertex *kq_drivergl_kindvertex(kq_tgeomfacelist *list, int kind, int index)
{
    switch (kind) {
    case kq_drivergl_kindtriangle:
        return kq_geom_facelistgetindexedtriangle(list, index);
    case kq_drivergl_kindfan:
        return kq_geom_facelistgetindexedfan(list, index);
    default:
        return kq_geom_facelistgetindexedstrip(list, index);
    }
}

void *kq_drivergl_kindpointer(kq_tgeomfacelist *list, int kind)
{
    switch (kind) {
    case kq_drivergl_kindtriangle:
        return kq_geom_facelistgettrianglepointer(list);
    case kq_drivergl_kindfan:
        return kq_geom_facelistgetfanpointer(list);
    default:
        return kq_geom_facelistgetstrippointer(list);
    }
}

void kq_drivergl_setkindpointer(kq_tgeomfacelist *list, int kind, void *pointer)
{
    switch (kind) {
    case kq_drivergl_kindtriangle:
        kq_geom_facelistsettrianglepointer(list, pointer);
        break;
    case kq_drivergl_kindfan:
        kq_geom_facelistsetfanpointer(list, pointer);
        break;
    default:
        kq_geom_facelistsetstrippointer(list, pointer);
        break;
    }
}

int kq_drivergl_walklist(kq_tgeomfacelist *list, int kind, kq_tdriverglemit emit, void *user)
{
    const int n = kq_drivergl_kindcount(list, kind);
    auto at = [&](int i) { return kq_drivergl_kindvertex(list, kind, i); };
    auto flag = [&](int i) { return kq_geom_vertexgetflag(at(i)); };
    int handed = 0;
    auto hand = [&](int i) {
        emit(user, at(i));
        handed++;
    };
    if (kind == kq_drivergl_kindtriangle) {
        for (int i = 0; i < n; i++)
            hand(i);
    } else if (kind == kq_drivergl_kindfan) {
        // A vertex with flag 0 is a centre; the one after it the first rim
        // vertex. A damaged list that starts with a rim vertex waits for one.
        int centre = -1;
        for (int i = 0; i < n;) {
            if (flag(i) == 0) {
                centre = i;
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
            const bool ends = (i == 0 || flag(i) != 0) && i + 1 < n && flag(i + 1) == 0;
            if (ends) {
                hand(i);
                k++;
            } else if (i != 0 && flag(i) == 0) {
                hand(i);
                if (k % 2 != 0)
                    hand(i);
                k = 1;
            }
        }
    }
    return handed;
}

kq_tgeom *kq_drivergl_scenegeom(kq_tscn3d *scene, int *built)
{
    *built = 0;
    if (scene == nullptr)
        return nullptr;
    kq_tgeom *geom = kq_scn3d_getgeom(scene);
    if (geom != nullptr) {
        kq_geom_updatescn3d(geom, scene);
        return geom;
    }
    geom = kq_geom_new(scene, kq_geom_modefan);
    *built = geom != nullptr ? 1 : 0;
    return geom;
}

void kq_drivergl_listscene(void **list, kq_tscn3d *scene)
{
    auto *xa = static_cast<kq_txarray *>(*list);
    for (int i = 0; i < kq_xarray_getnbcell(xa); i++)
        if (kq_xarray_getcellvoid(xa, i, 0) == scene)
            return;
    if (xa == nullptr)
        *list = xa = kq_xarray_newarraydebug(sizeof(void *), __FILE__, __LINE__);
    if (kq_xarray_insertcellenddebug(xa, __FILE__, __LINE__) != nullptr)
        kq_xarray_setcellvoid(xa, kq_xarray_getnbcell(xa) - 1, 0, scene);
}

void kq_drivergl_unlistscene(void **list, kq_tscn3d *scene)
{
    auto *xa = static_cast<kq_txarray *>(*list);
    for (int i = 0; i < kq_xarray_getnbcell(xa); i++)
        if (kq_xarray_getcellvoid(xa, i, 0) == scene) {
            kq_xarray_deletecelldebug(xa, i, __FILE__, __LINE__);
            break;
        }
    if (xa != nullptr && kq_xarray_getnbcell(xa) == 0) {
        kq_xarray_freedebug(xa, __FILE__, __LINE__);
        *list = nullptr;
    }
}

kq_tdriverglgeom *kq_drivergl_findgeom(kq_tdriverglgeom *head, kq_tgeom *geom)
{
    for (kq_tdriverglgeom *r = head; r != nullptr && geom != nullptr; r = r->next)
        if (r->geom == geom)
            return r;
    return nullptr;
}

kq_tdriverglgeom *kq_drivergl_findscene(kq_tdriverglgeom *head, kq_tscn3d *scene)
{
    for (kq_tdriverglgeom *r = head; r != nullptr; r = r->next)
        if (r->scene == scene)
            return r;
    return nullptr;
}

kq_tdriverglgeom *kq_drivergl_beginload(kq_tscn3d *scene, kq_tdriverglgeom **head, void **scenes,
                                        void (*release)(kq_tdriverglgeom *record))
{
    if (scene == nullptr)
        return nullptr;
    kq_tdriverglgeom *old = kq_drivergl_findgeom(*head, kq_scn3d_getgeom(scene));
    if (old != nullptr) {
        release(old);
        kq_drivergl_freegeom(head, old);
    }
    int built = 0;
    kq_tgeom *geom = kq_drivergl_scenegeom(scene, &built);
    if (geom == nullptr)
        return nullptr;
    kq_drivergl_listscene(scenes, scene);
    return kq_drivergl_newgeom(head, geom, scene, built);
}

kq_tdriverglgeom *kq_drivergl_newgeom(kq_tdriverglgeom **head, kq_tgeom *geom, kq_tscn3d *scene, int built)
{
    auto *r = static_cast<kq_tdriverglgeom *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tdriverglgeom)), __FILE__, __LINE__));
    r->geom = geom;
    r->scene = scene;
    r->built = built;
    r->nbmesh = kq_geom_getnbmesh(geom);
    if (r->nbmesh > 0)
        r->meshes = static_cast<kq_tdriverglmesh *>(kq_mem_clearallocdebug(
            static_cast<int>(sizeof(kq_tdriverglmesh)) * r->nbmesh, __FILE__, __LINE__));
    r->next = *head;
    *head = r;
    return r;
}

void kq_drivergl_freegeom(kq_tdriverglgeom **head, kq_tdriverglgeom *record)
{
    for (kq_tdriverglgeom **at = head; *at != nullptr; at = &(*at)->next)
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

void kq_drivergl_notemesh(kq_tdriverglgeom *record, int index, kq_tobj3d *obj3d)
{
    kq_tdriverglmesh &m = record->meshes[index];
    m.loaded = 1;
    m.obj3d = obj3d;
    m.points = obj3d->pointdst3d;
    m.nbpoint = obj3d->nbpoint;
    m.faces = obj3d->face;
    m.nbface = obj3d->nbface;
    m.corners = obj3d->pointface;
    m.nbcorner = obj3d->nbpointface;
}

kq_tobj3d *kq_drivergl_meshobject(kq_tdriverglgeom *record, int index, bool arrays, const char *warning)
{
    const kq_tdriverglmesh &m = record->meshes[index];
    if (m.loaded == 0)
        return nullptr;
    kq_tgeommesh *mesh = kq_geom_getindexedmesh(record->geom, index);
    kq_tobj3d *o = kq_scn3d_getindexedobj3d(record->scene, kq_geom_meshgetnumobj3d(mesh));
    const bool same = o == m.obj3d && (!arrays || (o->pointdst3d == m.points && o->nbpoint == m.nbpoint &&
                                                   o->face == m.faces && o->nbface == m.nbface &&
                                                   o->pointface == m.corners && o->nbpointface == m.nbcorner));
    if (same)
        return o;
    if (record->warned == 0)
        kq_winbox_printcolorconsol(warning, kq_winbox_warningcolor);
    record->warned = 1;
    return nullptr;
}

int kq_drivergl_windowmemory()
{
    return kq_driver_screengetsizex() * kq_driver_screengetsizey() * 12;
}

// ---- static geometry ----

kq_tgeom *kq_drivergl_render3dloadstaticgeom(kq_tscn3d *scene)
{
    kq_tdriverglgeom *record = kq_drivergl_beginload(scene, &ptr_tdrivergl.staticgeoms, &ptr_tdriver.staticscenes,
                                                     kq_drivergl_releasestatic);
    if (record == nullptr)
        return nullptr;
    kq_tgeom *geom = record->geom;
    const int built = record->built;
    const bool shaderpath = kq_drivergl_isshaderpath();
    int64_t vertices = 0;
    for (int m = 0; m < record->nbmesh; m++) {
        kq_tgeommesh *mesh = kq_geom_getindexedmesh(geom, m);
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, kq_geom_meshgetnumobj3d(mesh));
        if (o == nullptr || kq_obj3d_isstaticgeom(o) == 0)
            continue;
        kq_drivergl_notemesh(record, m, o);
        for (int l = 0; l < kq_geom_meshgetnbfacelist(mesh); l++) {
            kq_tgeomfacelist *f = kq_geom_meshgetindexedfacelist(mesh, l);
            if (!shaderpath) {
                vertices += kq_drivergl_compilelist(f);
                continue;
            }
            for (int kind = 0; kind < kq_drivergl_nbkind; kind++)
                vertices += kq_drivergl_fillbuffer(f, kind);
        }
        // The card holds them now.
        if (built != 0)
            kq_geom_meshfreevertex(mesh);
    }
    ptr_tdrivergl.videomemory += static_cast<int32_t>(vertices * static_cast<int64_t>(sizeof(kq_tdriverglvertex)));
    return geom;
}

void kq_drivergl_render3ddrawstaticgeom(kq_tgeom *handle)
{
    kq_tdriverglgeom *record = kq_drivergl_findgeom(ptr_tdrivergl.staticgeoms, handle);
    if (record == nullptr || ptr_tdrivergl.batch == nullptr)
        return;
    kq_drivergl_render3dflushbatch();
    kq_drivergl_cullback();
    kq_drivergl.glMatrixMode(GL_MODELVIEW);
    const bool shaderpath = kq_drivergl_isshaderpath();
    for (int m = 0; m < record->nbmesh; m++) {
        kq_tobj3d *o = kq_drivergl_meshobject(record, m, false, kq_drivergl_staticchanged);
        if (o == nullptr || kq_obj3d_isstaticgeom(o) == 0 || kq_obj3d_ishidden(o) != 0 ||
            kq_obj3d_isdynamiclightset(o) != 0 || kq_obj3d_isdisplay(o) == 0)
            continue;
        kq_tgeommesh *mesh = kq_geom_getindexedmesh(handle, m);
        kq_profile_addelementcount(kq_profile_elementnbfacefan, kq_geom_meshgetnbface(mesh));
        kq_profile_addelementcount(kq_profile_elementnbtriangle, kq_geom_meshgetnbtriangle(mesh));
        kq_drivergl_loadedmatrix(o);
        for (int l = 0; l < kq_geom_meshgetnbfacelist(mesh); l++)
            kq_drivergl_drawfacelist(kq_geom_meshgetindexedfacelist(mesh, l), shaderpath);
    }
    if (shaderpath) {
        kq_drivergl3.glBindBuffer(GL_ARRAY_BUFFER, 0);
        kq_drivergl_batcharrays();
    }
    kq_drivergl.glDisable(GL_CULL_FACE);
    kq_drivergl.glLoadIdentity();
}

void kq_drivergl_render3dunloadstaticgeom(kq_tgeom *handle)
{
    kq_tdriverglgeom *record = kq_drivergl_findgeom(ptr_tdrivergl.staticgeoms, handle);
    if (record == nullptr)
        return;
    kq_tscn3d *scene = record->scene;
    kq_drivergl_releasestatic(record);
    kq_drivergl_freegeom(&ptr_tdrivergl.staticgeoms, record);
    // While the context is re-created the screen is inactive: the scene
    // stays listed for the reopening.
    if (ptr_tdriver.screenactive != 0 && kq_drivergl_findscene(ptr_tdrivergl.staticgeoms, scene) == nullptr)
        kq_drivergl_unlistscene(&ptr_tdriver.staticscenes, scene);
    ptr_tdrivergl.videomemory = kq_drivergl_windowmemory();
}

// ---- the full-screen switch ----

namespace {

struct kq_tdriverglscenekind {
    void **list;
    void *(*gethandle)(kq_tscn3d *);
    void (*sethandle)(kq_tscn3d *, void *);
    kq_tgeom *(*load)(kq_tscn3d *);
    void (*unload)(kq_tgeom *);
};

const kq_tdriverglscenekind kq_drivergl_scenekinds[2] = {
    {&ptr_tdriver.staticscenes, kq_scn3d_getstaticgeomhandle, kq_scn3d_setstaticgeomhandle,
     kq_driver_render3dloadstaticgeom, kq_driver_render3dunloadstaticgeom},
    {&ptr_tdriver.dynamicscenes, kq_scn3d_getdynamicgeomhandle, kq_scn3d_setdynamicgeomhandle,
     kq_driver_render3dloaddynamicgeom, kq_driver_render3dunloaddynamicgeom},
};

} // namespace

void kq_drivergl_closescenegeom()
{
    // Backwards and read again each time: an unload with the screen active
    // takes its scene out of the list.
    for (const kq_tdriverglscenekind &k : kq_drivergl_scenekinds)
        for (int i = kq_xarray_getnbcell(static_cast<kq_txarray *>(*k.list)) - 1; i >= 0; i--) {
            auto *list = static_cast<kq_txarray *>(*k.list);
            if (i >= kq_xarray_getnbcell(list))
                continue;
            auto *scene = static_cast<kq_tscn3d *>(kq_xarray_getcellvoid(list, i, 0));
            k.unload(static_cast<kq_tgeom *>(k.gethandle(scene)));
            k.sethandle(scene, nullptr);
        }
}

void kq_drivergl_openscenegeom()
{
    for (const kq_tdriverglscenekind &k : kq_drivergl_scenekinds) {
        auto *list = static_cast<kq_txarray *>(*k.list);
        for (int i = 0; i < kq_xarray_getnbcell(list); i++) {
            auto *scene = static_cast<kq_tscn3d *>(kq_xarray_getcellvoid(list, i, 0));
            k.sethandle(scene, k.load(scene));
        }
    }
}
