/*
 * Displays a scene in two passes: the object pass tests visibility and transforms points, normals
 * and effects, and the face pass then tests every face of an object against depth, facing and
 * screen before handing it to a render entry. Object flags carry the result from one pass to the
 * other, so the object pass of an object must come before its face pass. The first may run in
 * slices on pool threads, while submission stays on the calling thread. A display context holds
 * the view, the render entries and the current clip mask for the face pass. The frame ends by
 * drawing hardware geometry and putting back the colours changed by lights. A second route submits
 * faces of a scene whose points are already transformed.
 */
#include "kq_scn3d.h"

#include "kq_profile.h"
#include "kq_thread.h"

namespace {

// Slot parameters of the object pass.
constexpr int parameterscene = 0;
constexpr int parameterlast = 1;
constexpr int parametercount = 2;

// The screen-edge bits alone; near and far clipping has its own flag because it changes from face
// to face during submission.
constexpr uint32_t clipedges = kq_obj3d_flagclipx | kq_obj3d_flagclipy;
constexpr uint32_t cameraspace = kq_obj3d_pipelinecameraspace;

// The object loop's context: faced once the calling thread ran the loop
// alone, each object's faces right after its own pass.
struct displayloop {
    kq_tscn3d *scn3d;
    // Tells kq_scn3d_display whether its own face loop still has to run. Without it faces would be
    // submitted twice when there is no pool.
    bool faced;
};

// Objects last down to last - nb + 1, each written by this slice alone.
void displayslice(kq_tscn3d *scn3d, int last, int nb, bool faces)
{
    // Computed in 64 bits so that the subtraction cannot overflow. With last 9 and nb 4 the stop
    // is 5 and objects 9, 8, 7 and 6 are done; a count that is too large ends at object 0.
    const int64_t stop = int64_t(last) - int64_t(nb);
    for (int i = last; i > stop && i >= 0; i--) {
        kq_scn3d_displayobj3d(scn3d, &scn3d->obj3d[i]);
        if (faces)
            kq_scn3d_displayobj3dface(scn3d, &scn3d->obj3d[i]);
    }
}

void setparameters(int slot, int last, int nb, const void *context)
{
    // The parameter numbers must match those kq_scn3d_displayobj3dthread reads back. The loop
    // context itself is not passed, so a pool thread cannot touch its faced mark.
    kq_thread_setvoidparameter(slot, parameterscene, static_cast<const displayloop *>(context)->scn3d);
    kq_thread_setintparameter(slot, parameterlast, last);
    kq_thread_setintparameter(slot, parametercount, nb);
}

// Only without the pool: the calling thread is the sole writer.
void runslice(int last, int nb, const void *context)
{
    // The cast is allowed because the context is the non-const local of kq_scn3d_display.
    auto *loop = static_cast<displayloop *>(const_cast<void *>(context));
    displayslice(loop->scn3d, last, nb, true);
    loop->faced = true;
}

bool hasobjects(const kq_tscn3d *scn3d)
{
    return scn3d != nullptr && scn3d->obj3d != nullptr && scn3d->nbobj3d > 0;
}

void nosubmit(kq_tobj3d *, kq_tobj3dface *) {}

// The integer part, held inside the int range (a NaN as 0): the depth
// key of a face whose corners the near and far tests let through.
int32_t depthkey(float z)
{
    // A NaN is the one value that differs from itself. It has to be caught first, since converting
    // it to an integer is undefined.
    if (z != z)
        return 0;
    // The constant is 2 to the power 31, exact as a float, whereas INT32_MAX is not. Values from
    // there on would make the cast below undefined.
    if (!(z < 2147483648.0f))
        return INT32_MAX;
    if (!(z > -2147483648.0f))
        return INT32_MIN;
    // Truncates toward zero: 12.9 gives 12 and -0.5 gives 0.
    return static_cast<int32_t>(z);
}

// The projected point of a corner, null when the corner names no point.
const kq_tvector3 *cornerpoint(const kq_tobj3d *o, const kq_tobj3dpointface &c)
{
    // The unsigned compare covers both ends at once: an index of -1 becomes 4294967295 and fails
    // like one past the last point.
    return static_cast<uint32_t>(c.point) < static_cast<uint32_t>(o->nbpoint) ? &o->pointdst2d[c.point] : nullptr;
}

struct facebounds {
    float minx = 0, maxx = 0, miny = 0, maxy = 0, minz = 0, maxz = 0;
};

// Over the n > 0 corners; false when a corner names no point.
bool bounds(const kq_tobj3d *o, const kq_tobj3dpointface *corners, int n, facebounds &b)
{
    for (int k = 0; k < n; k++) {
        const kq_tvector3 *p = cornerpoint(o, corners[k]);
        if (p == nullptr)
            return false;
        // The first corner seeds the box. Starting from the zeros of the structure would stretch
        // it to the screen origin and to depth 0.
        if (k == 0) {
            b = {p->x, p->x, p->y, p->y, p->z, p->z};
            continue;
        }
        b.minx = p->x < b.minx ? p->x : b.minx;
        b.maxx = p->x > b.maxx ? p->x : b.maxx;
        b.miny = p->y < b.miny ? p->y : b.miny;
        b.maxy = p->y > b.maxy ? p->y : b.maxy;
        b.minz = p->z < b.minz ? p->z : b.minz;
        b.maxz = p->z > b.maxz ? p->z : b.maxz;
    }
    return true;
}

// The fan triangle (0, k, k + 1) turns the front way on the screen.
inline bool fronttriangle(const kq_tvector3 &p0, const kq_tvector3 &a, const kq_tvector3 &b)
{
    // Twice the signed area, by cross product. With p0 at (0,0), a at (0,1) and b at (1,0) it
    // gives 1, a front triangle; swapping a and b gives -1. A triangle with no area gives 0 and
    // does not count as front.
    return (b.x - p0.x) * (a.y - p0.y) - (b.y - p0.y) * (a.x - p0.x) > 0.0f;
}

// Corners already checked by bounds().
bool frontfacing(const kq_tobj3d *o, const kq_tobj3dpointface *corners, int n)
{
    const kq_tvector3 *pts = o->pointdst2d;
    // One front triangle is enough, so a bent quad stays visible when just one of (0,1,2) and
    // (0,2,3) faces the viewer.
    for (int k = 1; k + 1 < n; k++)
        if (fronttriangle(pts[corners[0].point], pts[corners[k].point], pts[corners[k + 1].point]))
            return true;
    return false;
}

// Either side below one unit is enough: a face 40 wide and 0.5 high is dropped. Objects without
// the lod flag keep such faces.
bool lodtoosmall(const kq_tobj3d *o, const facebounds &b)
{
    return (o->flags & kq_obj3d_flaglod) != 0 && (b.maxx - b.minx < 1.0f || b.maxy - b.miny < 1.0f);
}

// A face that needs no near or far clipping.
void submitnoclip(const kq_tscn3ddisplaycb &cb, kq_tobj3dface *face)
{
    // Camera-space pipelines take their no-clip entry whatever the clip mask says; the mask
    // matters just for the other two entries.
    if ((cb.pipelineflags & cameraspace) != 0)
        cb.render4dnoclip(cb.obj3d, face);
    else if (cb.clip != 0)
        cb.render3d(cb.obj3d, face);
    else
        cb.render3dnoclip(cb.obj3d, face);
}

// The object or node may reach the near plane or the far distance: bit 15
// marks the faces that do while they are submitted.
void clippedface(const kq_tscn3ddisplaycb &cb, kq_tobj3dface *face, const kq_tobj3dpointface *corners, int n)
{
    kq_tobj3d *o = cb.obj3d;
    facebounds b;
    if (!bounds(o, corners, n, b))
        return;
    // Cleared until this face proves to need the cut, so a face lying wholly inside is not
    // submitted with the flag. The callers put the object's own value back afterwards.
    o->flags &= ~kq_obj3d_flagclipz;
    if (lodtoosmall(o, b))
        return;
    bool clip = false;
    // The near plane is at depth 1. Depths 0.2 to 0.9 drop the face, 0.5 to 3 mark it for
    // clipping, and a smallest depth of exactly 1 needs no cut.
    if (b.minz < 1.0f) {
        if (b.maxz < 1.0f)
            return;
        clip = true;
    }
    const float farz = static_cast<float>(cb.view.farz);
    if (b.maxz > farz) {
        if (b.minz > farz)
            return;
        clip = true;
    }
    // A face reaching the far distance from nearer gets the last depth before it: with farz 1000,
    // corners from 900 to 1200 give 999. Otherwise the key is the largest corner depth. The
    // unsigned subtraction wraps instead of overflowing.
    face->depth = b.maxz >= farz && b.minz < farz ? static_cast<int32_t>(static_cast<uint32_t>(cb.view.farz) - 1u)
                                                  : depthkey(b.maxz);
    if (clip) {
        // The render entry receives the object, so the flag must be set before the call. These
        // faces go out without the facing and rectangle tests below.
        o->flags |= kq_obj3d_flagclipz;
        ((cb.pipelineflags & cameraspace) != 0 ? cb.render4d : cb.render3d)(o, face);
        return;
    }
    // Double-sided faces skip this test, even with fewer than three corners, while unclippedface
    // drops those in every case.
    if ((face->flags & kq_obj3d_faceflagdoubleside) == 0 && (n < 3 || !frontfacing(o, corners, n)))
        return;
    // Negated, so that a NaN corner is outside too.
    if (!(b.maxx >= cb.view.left && b.minx <= cb.view.right && b.maxy >= cb.view.top && b.miny <= cb.view.bottom))
        return;
    submitnoclip(cb, face);
}

// Between the near plane and the far distance: the back-face test with the
// largest depth in one walk, no clip-rectangle test.
void unclippedface(const kq_tscn3ddisplaycb &cb, kq_tobj3dface *face, const kq_tobj3dpointface *corners, int n)
{
    const kq_tobj3d *o = cb.obj3d;
    if (n < 3)
        return;
    const kq_tvector3 *p0 = cornerpoint(o, corners[0]);
    const kq_tvector3 *previous = cornerpoint(o, corners[1]);
    if (p0 == nullptr || previous == nullptr)
        return;
    // The first two corners start the maximum here because the walk below begins at the third,
    // where the first fan triangle is complete.
    float maxz = p0->z > previous->z ? p0->z : previous->z;
    bool front = false;
    for (int k = 2; k < n; k++) {
        const kq_tvector3 *p = cornerpoint(o, corners[k]);
        if (p == nullptr)
            return;
        // Once a front triangle is found the test is skipped, but the walk goes on: later corners
        // still need their index check and may hold the largest depth.
        front = front || fronttriangle(*p0, *previous, *p);
        maxz = p->z > maxz ? p->z : maxz;
        previous = p;
    }
    if (!front && (face->flags & kq_obj3d_faceflagdoubleside) == 0)
        return;
    // The box costs a second walk, so it is built just for lod objects. Its result can be ignored
    // because every corner was found valid above.
    if ((o->flags & kq_obj3d_flaglod) != 0) {
        facebounds b;
        bounds(o, corners, n, b);
        if (lodtoosmall(o, b))
            return;
    }
    face->depth = depthkey(maxz);
    submitnoclip(cb, face);
}

void displayface(const kq_tscn3ddisplaycb &cb, kq_tobj3dface *face)
{
    kq_tobj3d *o = cb.obj3d;
    const int n = kq_obj3d_facecorners(o, *face);
    if (n <= 0)
        return;
    const kq_tobj3dpointface *corners = &o->pointface[face->firstpointface];
    // The object's near/far flag picks the path: without it no depth limits are tested and no
    // clipping flag is set.
    if ((o->flags & kq_obj3d_flagclipz) == 0) {
        unclippedface(cb, face, corners, n);
        return;
    }
    clippedface(cb, face, corners, n);
    // clippedface may have cleared the flag. Without this the next face of the object would take
    // the unclipped path.
    o->flags |= kq_obj3d_flagclipz;
}

// Returns -1 for a node that is not visible, 1 when it crosses no screen edge and 0 when it does.
// It also stores the node's clipping state in the object and the context, where displayface finds
// it for the faces reported next.
int32_t displaynode(kq_tscn3ddisplaycb &cb, float posx, float posy, float posz, float sizex, float sizey,
                    float sizez, float radius)
{
    const kq_tobj3dpipelinelend *lend = kq_obj3d_getpipelinelend();
    const kq_tscn3d *s = cb.scn3d;
    // The sphere is tested before the box, so a rejected sphere saves the second call.
    if ((lend->checkspherevisibility(s->camerax, s->cameray, s->cameraz, &s->matrix1, posx, posy, posz, radius) &
         0x10000) == 0)
        return -1;
    const auto box = static_cast<uint32_t>(
        lend->checkboxvisibility(s->camerax, s->cameray, s->cameraz, &s->matrix1, posx, posy, posz, sizex, sizey,
                                 sizez));
    if ((box & 0x10000) == 0)
        return -1;
    // The near/far bit replaces the object's own, so faces of a node clear of both limits take the
    // shorter path even when the object as a whole reaches one.
    cb.obj3d->flags = (cb.obj3d->flags & ~kq_obj3d_flagclipz) | (box & kq_obj3d_flagclipz);
    cb.clip = box & clipedges;
    return cb.clip == 0 ? 1 : 0;
}

// Arrays the face tests read.
bool drawable(const kq_tobj3d *o)
{
    return o->face != nullptr && o->nbface > 0 && o->pointface != nullptr && o->pointdst2d != nullptr;
}

} // namespace

void kq_scn3d_runeffects(kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    // Read once, so an effect that changes the object's flags does not alter which of the later
    // ones run.
    const uint32_t flags = obj3d->flags;
    if ((flags & kq_obj3d_flagenvlight) != 0)
        kq_obj3d_envlight(scn3d, obj3d);
    if ((flags & kq_obj3d_flagenvmap) != 0)
        kq_obj3d_envmap(scn3d, obj3d);
    if ((flags & kq_obj3d_flagrefmap) != 0)
        kq_obj3d_refmap(scn3d, obj3d);
    if ((flags & kq_obj3d_flagabsmap) != 0)
        kq_obj3d_absmap(scn3d, obj3d);
    if ((flags & kq_obj3d_flaganimtexture) != 0)
        kq_obj3d_animtexture(scn3d, obj3d);
}

// Returns the pipeline flags, or 0 when nothing is to be displayed. The caller hands the same
// value to kq_scn3d_enddisplay, so one frame works with one set of flags even if the global ones
// change.
uint32_t kq_scn3d_begindisplay(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return 0;
    const uint32_t flags = ptr_teng3dview.flags;
    // Without output even the colour reset waits: the lights of this frame
    // stay for whoever displays it.
    if ((flags & kq_obj3d_pipelineoutput) == 0)
        return 0;
    // Installed under the other back end: its textures are no handles of this one.
    if ((scn3d->flags & kq_scn3d_flagnoloadmat) == 0)
        kq_material3d_render3dcheckmaterial(scn3d->nbmaterial, scn3d->material);
    kq_scn3d_updatematrix(scn3d, 0, 0.0f, kq_scn3d_updatematrixcamera);
    return flags;
}

void kq_scn3d_display(kq_tscn3d *scn3d)
{
    const uint32_t flags = kq_scn3d_begindisplay(scn3d);
    if (flags == 0)
        return;
    kq_scn3d_updatematrix(scn3d, 0, 0.0f, kq_scn3d_updatematrixblendnone);
    if (hasobjects(scn3d)) {
        displayloop loop = {scn3d, false};
        const kq_tscn3dslices slices = {kq_scn3d_displayobj3dthread, setparameters, runslice, &loop};
        kq_scn3d_runslices(scn3d->nbobj3d, &slices);
        // Runs when the slices went to the pool, after the object pass, and in the same
        // last-to-first order as displayslice. Faces then reach the render entries from one
        // thread.
        for (int i = scn3d->nbobj3d - 1; !loop.faced && i >= 0; i--)
            kq_scn3d_displayobj3dface(scn3d, &scn3d->obj3d[i]);
    }
    kq_scn3d_enddisplay(scn3d, flags);
}

void kq_scn3d_enddisplay(kq_tscn3d *scn3d, uint32_t flags)
{
    if (scn3d == nullptr)
        return;
    const kq_tscn3dgeometrylend *geometry = kq_scn3d_getgeometrylend();
    if ((flags & kq_obj3d_pipelinestaticgeom) != 0 && scn3d->staticgeomhandle != nullptr)
        geometry->drawstaticgeom(scn3d->staticgeomhandle);
    if ((flags & kq_obj3d_pipelinedynamicgeom) != 0 && scn3d->dynamicgeomhandle != nullptr)
        geometry->drawdynamicgeom(scn3d->dynamicgeomhandle);
    // Comes after the draws and before the light reset, and is not reached on frames that
    // kq_scn3d_display leaves early for lack of output.
    scn3d->displaycount = scn3d->count;
    kq_scn3d_resetlightuv(scn3d);
}

void kq_scn3d_displayobj3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    if (scn3d == nullptr || obj3d == nullptr)
        return;
    // Cleared before any test, so an object that drops out of view does not keep the mark of an
    // earlier frame.
    obj3d->flags &= ~kq_obj3d_flagisdisplay;
    if (kq_obj3d_checksphere(scn3d, obj3d) != 0) {
        obj3d->flags &= ~kq_obj3d_flaginview;
        return;
    }
    // Set for hidden objects too; the face pass therefore tests the hidden flag itself.
    obj3d->flags |= kq_obj3d_flaginview;
    if ((obj3d->flags & kq_obj3d_flaghidden) != 0)
        return;
    // The hardware draws it as uploaded: nothing of this frame to compute.
    if ((obj3d->flags & (kq_obj3d_flagstaticgeom | kq_obj3d_flagdynamiclightset)) == kq_obj3d_flagstaticgeom) {
        obj3d->flags |= kq_obj3d_flaginview | kq_obj3d_flagisdisplay;
        return;
    }
    kq_scn3d_transformobj3dframe(scn3d, obj3d);
}

void kq_scn3d_transformobj3dframe(kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    // Morphing comes before the rotations and the effects come last, so each step starts from what
    // the earlier ones left for this frame.
    kq_obj3d_morph(scn3d, obj3d);
    kq_obj3d_rotatepts2d(obj3d);
    if (obj3d->nbnormal > 0)
        kq_obj3d_rotatenormpts(obj3d);
    kq_scn3d_runeffects(scn3d, obj3d);
}

void kq_scn3d_setdisplaycb(kq_tscn3ddisplaycb *cb, kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    if (cb == nullptr)
        return;
    const kq_tobj3dpipelinelend *lend = kq_obj3d_getpipelinelend();
    cb->scn3d = scn3d;
    cb->obj3d = obj3d;
    cb->clip = 0;
    cb->pipelineflags = ptr_teng3dview.flags;
    kq_obj3d_getview(&cb->view);
    // Missing entries become a function that does nothing, so the face code can call through all
    // four pointers without testing them.
    cb->render3d = lend->render3d != nullptr ? lend->render3d : nosubmit;
    cb->render3dnoclip = lend->render3dnoclip != nullptr ? lend->render3dnoclip : nosubmit;
    cb->render4d = lend->render4d != nullptr ? lend->render4d : nosubmit;
    cb->render4dnoclip = lend->render4dnoclip != nullptr ? lend->render4dnoclip : nosubmit;
}

void kq_scn3d_displayobj3dface(kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    if (scn3d == nullptr || obj3d == nullptr)
        return;
    kq_tscn3ddisplaycb cb;
    kq_scn3d_setdisplaycb(&cb, scn3d, obj3d);
    // The context is passed twice, as the pass and as the callback's user value, so the clip state
    // displaynode writes is the one displayface reads.
    kq_scn3d_facepass(&cb, kq_scn3d_displaycbk, &cb);
}

void kq_scn3d_facepass(kq_tscn3ddisplaycb *pass, kq_toctreetestcallback callback, void *user)
{
    if (pass == nullptr || pass->scn3d == nullptr || pass->obj3d == nullptr)
        return;
    kq_tscn3ddisplaycb &cb = *pass;
    kq_tscn3d *scn3d = cb.scn3d;
    kq_tobj3d *obj3d = cb.obj3d;
    // A copy from before the pass: the object's near/far flag changes while faces are submitted,
    // and the last line restores it from here.
    const uint32_t flags = obj3d->flags;
    if ((flags & kq_obj3d_flaginview) == 0 || (flags & kq_obj3d_flaghidden) != 0 ||
        (flags & (kq_obj3d_flagstaticgeom | kq_obj3d_flagdynamiclightset)) == kq_obj3d_flagstaticgeom)
        return;
    if ((flags & kq_obj3d_flagdynamicgeom) != 0) {
        // Marked as displayed without submitting faces; kq_scn3d_enddisplay draws the scene's
        // dynamic geometry in one call.
        obj3d->flags |= kq_obj3d_flagisdisplay;
        return;
    }
    if (!drawable(obj3d))
        return;
    const uint32_t edges = flags & clipedges;
    // The octree is used just for objects that cross a screen edge. For one inside all edges, node
    // tests could reject nothing there, so the plain loop does.
    if (obj3d->octree.nbnode > 0 && (scn3d->flags & kq_scn3d_flagmatrixmul) == 0 && edges != 0) {
        cb.clip = clipedges;
        kq_octree_test(&obj3d->octree, callback, user);
    } else {
        cb.clip = edges;
        for (int i = 0; i < obj3d->nbface; i++)
            displayface(cb, &obj3d->face[i]);
    }
    // The last node visited may have cleared the bit, so it is put back if the object came in with
    // it.
    obj3d->flags |= flags & kq_obj3d_flagclipz;
}

// Called for nodes, with a null item, and for faces, with the face as item. With an unusable
// context it returns -1 for a node and 0 for a face, and submits nothing.
int32_t kq_scn3d_displaycbk(float posx, float posy, float posz, float sizex, float sizey, float sizez, float radius,
                            void *item, void *user)
{
    if (user == nullptr)
        return item == nullptr ? -1 : 0;
    auto &cb = *static_cast<kq_tscn3ddisplaycb *>(user);
    if (cb.scn3d == nullptr || cb.obj3d == nullptr)
        return item == nullptr ? -1 : 0;
    if (item == nullptr)
        return displaynode(cb, posx, posy, posz, sizex, sizey, sizez, radius);
    kq_tobj3dface *face = kq_scn3d_cellof(cb.obj3d->face, cb.obj3d->nbface, item);
    if (face != nullptr && cb.obj3d->pointface != nullptr && cb.obj3d->pointdst2d != nullptr)
        displayface(cb, face);
    return 0;
}

void kq_scn3d_displaytransform(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return;
    const uint32_t flags = ptr_teng3dview.flags;
    if ((flags & kq_obj3d_pipelineoutput) == 0)
        return;
    // Starts at -1 for a scene without objects, so the loop is skipped but the frame is still
    // ended below.
    for (int i = hasobjects(scn3d) ? scn3d->nbobj3d - 1 : -1; i >= 0; i--)
        kq_scn3d_displaytransformobj3d(scn3d, &scn3d->obj3d[i]);
    // The static geometry is the untransformed scene's.
    kq_scn3d_enddisplay(scn3d, flags & ~kq_obj3d_pipelinestaticgeom);
}

void kq_scn3d_displaytransformobj3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    if (scn3d == nullptr || obj3d == nullptr || (obj3d->flags & kq_obj3d_flaghidden) != 0)
        return;
    kq_scn3d_runeffects(scn3d, obj3d);
    // Read after the effects, which are given the object and may change its flags.
    const uint32_t flags = obj3d->flags;
    if ((flags & kq_obj3d_flagdynamicgeom) != 0) {
        if ((flags & kq_obj3d_flaginview) != 0)
            obj3d->flags |= kq_obj3d_flagisdisplay;
        return;
    }
    if (!drawable(obj3d))
        return;
    kq_tscn3ddisplaycb cb;
    kq_scn3d_setdisplaycb(&cb, scn3d, obj3d);
    // A clip mask that never empties: faces without near or far clipping go
    // to the clipping entry, never the no-clip one.
    cb.clip = clipedges;
    for (int i = 0; i < obj3d->nbface; i++) {
        kq_tobj3dface *face = &obj3d->face[i];
        const int n = kq_obj3d_facecorners(obj3d, *face);
        if (n > 0)
            clippedface(cb, face, &obj3d->pointface[face->firstpointface], n);
    }
    // Restores the bit exactly, set or clear, because clippedface changes it from face to face.
    obj3d->flags = (obj3d->flags & ~kq_obj3d_flagclipz) | (flags & kq_obj3d_flagclipz);
}

int kq_scn3d_displayobj3dthread(int slot)
{
    auto *scn3d = static_cast<kq_tscn3d *>(kq_thread_getvoidparameter(slot, parameterscene));
    if (hasobjects(scn3d)) {
        const int last = kq_thread_getintparameter(slot, parameterlast);
        // The range is checked here because displayslice guards the lower end alone. Faces are
        // off, since submission belongs to the calling thread.
        if (last < scn3d->nbobj3d)
            displayslice(scn3d, last, kq_thread_getintparameter(slot, parametercount), false);
    }
    return 0;
}

void kq_scn3d_resetlightuv(kq_tscn3d *scn3d)
{
    if (!hasobjects(scn3d))
        return;
    kq_profile_beginelementtime(kq_profile_elementlight);
    for (int i = 0; i < scn3d->nbobj3d; i++) {
        kq_tobj3d &o = scn3d->obj3d[i];
        // Read before the flags are cleared. A lit object gets its reset flag for one round: lit
        // in frame 1 it is set, unlit in frame 2 it is cleared again.
        const bool lit = (o.flags & kq_obj3d_flagdynamiclightset) != 0;
        o.flags &= ~(kq_obj3d_flagresetdynamiclightset | kq_obj3d_flagdynamicuvset);
        if (!lit)
            continue;
        o.flags &= ~kq_obj3d_flagdynamiclightset;
        o.flags |= kq_obj3d_flagresetdynamiclightset;
        // Copies the four stored channels over the lit ones, so light does not pile up from frame
        // to frame.
        for (int k = 0; o.pointface != nullptr && k < o.nbpointface; k++)
            for (int c = 0; c < 4; c++)
                o.pointface[k].colordst[c] = o.pointface[k].color[c];
    }
    kq_profile_endelementtime(kq_profile_elementlight);
}
