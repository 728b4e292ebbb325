/*
 * Brings a scene's camera, objects and points to the scene's clock, or to a blend between a given
 * frame and that clock. Placement comes first, as plain calls: the camera track gives the camera
 * position and matrix1, then the objects get an absolute matrix and position and, from these, a
 * matrix and position relative to the camera. The point work (cull, morph, rotation of points and
 * normals) follows object by object, in slices handed to kq_scn3d_runslices. The order matters:
 * objects read the camera's results, and a hierarchy-animated child reads its parent's.
 */
#include "kq_scn3d.h"

#include "kq_thread.h"

namespace {

// Masking wraps an angle into 0 to 8191, negative ones included: 8200 becomes 8 and -1 becomes
// 8191.
constexpr int anglemask = 0x1fff;

// The posang interpolation of a camera track at a clock (or a frame), made
// on copies: the interpolation writes its prepared angles back, and the
// scene's stored keys must keep theirs.
kq_tquatern camerakeyat(const kq_tscn3d *scn3d, uint32_t count)
{
    int key = 0, next = 0;
    float fraction = 0.0f;
    kq_scn3d_gettrackkey(count, scn3d->cameraspeed, scn3d->nbcamera, &key, &next, &fraction);
    kq_tquatern a = scn3d->camera[key], b = scn3d->camera[next];
    // Starts as a copy of the first key, so a field the interpolation does not write still holds a
    // defined value.
    kq_tquatern out = a;
    kq_math_quaterninterpolposang(&a, &b, &out, fraction);
    return out;
}

// Angles come from files and scripts as floats: NaN and huge ones go
// through the defined conversion, never a plain cast.
int cameraangle(float angle)
{
    return kq_math_floattoint(angle) & anglemask;
}

// Without a camera track the position and matrix1 keep their present values, and the objects are
// then placed against those.
void updatecamera(kq_tscn3d *scn3d, int frame, float blend, int mode)
{
    if (scn3d->nbcamera <= 0 || scn3d->camera == nullptr)
        return;
    kq_tquatern key = camerakeyat(scn3d, scn3d->count);
    if (mode == kq_scn3d_updatematrixcamerablend) {
        // The blend runs from the frame's key to the clock's key, the same direction as for
        // objects in objectkey, so camera and objects move together for one blend value.
        kq_tquatern a = camerakeyat(scn3d, static_cast<uint32_t>(frame));
        kq_tquatern b = key;
        kq_math_quaterninterpolposang(&a, &b, &key, blend);
    }
    scn3d->camerax = key.posx;
    scn3d->cameray = key.posy;
    scn3d->cameraz = key.posz;
    kq_math_angletomatrixxzy(&scn3d->matrix1, cameraangle(key.x), cameraangle(key.y), cameraangle(key.z));
}

// Rows dotted with the point, as kq_math_matrixtransform3d, inline: it runs
// several times per object and frame.
inline kq_tvector3 transform(const kq_tmatrix &matrix, float x, float y, float z)
{
    const float *m = matrix.cell;
    return {m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z, m[6] * x + m[7] * y + m[8] * z};
}

// The key of an object's track at a clock (or a frame), not normalised.
kq_tquatern objectkeyat(const kq_tscn3d *scn3d, const kq_tobj3d *obj3d, uint32_t count)
{
    int key = 0, next = 0;
    float fraction = 0.0f;
    kq_scn3d_gettrackkey(count, scn3d->quaternspeed, obj3d->nbquatern, &key, &next, &fraction);
    kq_tquatern out;
    kq_math_quaterninterpol(&obj3d->quatern[key], &obj3d->quatern[next], &out, fraction);
    return out;
}

// Only the quaternion blend mode mixes two keys; other modes take the clock's key and ignore frame
// and blend. A blend of 1 or more gives the clock's key and 0 or less the frame's, so the mix
// below sees only values strictly between: 0.25 is a quarter of the way from frame to clock.
kq_tquatern objectkey(const kq_tscn3d *scn3d, const kq_tobj3d *obj3d, int frame, float blend, int mode)
{
    if (mode != kq_scn3d_updatematrixblendquatern || blend >= 1.0f)
        return objectkeyat(scn3d, obj3d, scn3d->count);
    const kq_tquatern atframe = objectkeyat(scn3d, obj3d, static_cast<uint32_t>(frame));
    // A NaN blend compares false both ways: the frame's key.
    if (!(blend > 0.0f))
        return atframe;
    const kq_tquatern atclock = objectkeyat(scn3d, obj3d, scn3d->count);
    kq_tquatern out;
    kq_math_quaterninterpol(&atframe, &atclock, &out, blend);
    kq_math_quaternnormalize(&out);
    return out;
}

// The key's rotation with the object's custom matrix applied by the
// scene's custom matrix type.
kq_tmatrix keyrotation(const kq_tscn3d *scn3d, const kq_tobj3d *obj3d, const kq_tquatern &key)
{
    kq_tmatrix r;
    kq_math_quaterntomatrix(&key, &r);
    if (obj3d->custommatrix != nullptr) {
        // Replacing wins when both flags are set; with neither, the custom matrix has no effect.
        if ((scn3d->flags & kq_scn3d_flagcustommatrixreplace) != 0)
            r = *obj3d->custommatrix;
        else if ((scn3d->flags & kq_scn3d_flagcustommatrixmultiply) != 0) {
            // Multiplies from a copy, so that the output is not also one of the inputs.
            const kq_tmatrix rotation = r;
            kq_math_matrixmul(&rotation, obj3d->custommatrix, &r);
        }
    }
    return r;
}

// Subtracts the camera position before turning by matrix1, so both must already be those of the
// current camera.
void setcameraposition(const kq_tscn3d *scn3d, kq_tobj3d *obj3d, float x, float y, float z)
{
    const kq_tvector3 d = transform(scn3d->matrix1, x - scn3d->camerax, y - scn3d->cameray, z - scn3d->cameraz);
    obj3d->posdstx = d.x;
    obj3d->posdsty = d.y;
    obj3d->posdstz = d.z;
}

// Fills the absolute position and sphere centre, then the camera-relative position from the
// absolute one. matrix2 only turns about the origin here; no translation is added. The source
// fields posx and sphereposx stay unchanged, so repeated calls do not accumulate the scene matrix.
void setplacement(const kq_tscn3d *scn3d, kq_tobj3d *obj3d, bool scenematrix)
{
    if (scenematrix) {
        const kq_tmatrix &s = scn3d->matrix2;
        const kq_tvector3 c = transform(s, obj3d->sphereposx, obj3d->sphereposy, obj3d->sphereposz);
        const kq_tvector3 p = transform(s, obj3d->posx, obj3d->posy, obj3d->posz);
        obj3d->sphereposdstx = c.x, obj3d->sphereposdsty = c.y, obj3d->sphereposdstz = c.z;
        obj3d->absposx = p.x, obj3d->absposy = p.y, obj3d->absposz = p.z;
    } else {
        obj3d->sphereposdstx = obj3d->sphereposx;
        obj3d->sphereposdsty = obj3d->sphereposy;
        obj3d->sphereposdstz = obj3d->sphereposz;
        obj3d->absposx = obj3d->posx, obj3d->absposy = obj3d->posy, obj3d->absposz = obj3d->posz;
    }
    setcameraposition(scn3d, obj3d, obj3d->absposx, obj3d->absposy, obj3d->absposz);
}

// An object without a track keeps its stored position and has no rotation of its own: its absolute
// matrix is the scene matrix or identity. Parent and custom matrix are not consulted.
void updatewithoutkeys(const kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    const bool scenematrix = (scn3d->flags & kq_scn3d_flagmatrixmul) != 0;
    setplacement(scn3d, obj3d, scenematrix);
    if (scenematrix) {
        obj3d->absmatrix = scn3d->matrix2;
        kq_math_matrixmul(&scn3d->matrix2, &scn3d->matrix1, &obj3d->matrix);
    } else {
        kq_math_matrixsetidentity(&obj3d->absmatrix);
        obj3d->matrix = scn3d->matrix1;
    }
}

// The parent whose absolute placement a hierarchy-animated child's key is
// relative to; null for roots and without scene flag 1.
const kq_tobj3d *animatedparent(const kq_tscn3d *scn3d, const kq_tobj3d *obj3d)
{
    // A parent index out of range makes the object a root instead of being read.
    if ((scn3d->flags & kq_scn3d_flaghierarchyanim) == 0 || obj3d->parent < 0 || obj3d->parent >= scn3d->nbobj3d ||
        scn3d->obj3d == nullptr)
        return nullptr;
    const kq_tobj3d *parent = &scn3d->obj3d[obj3d->parent];
    // An object naming itself as parent counts as a root, since its key would otherwise be applied
    // on top of its own previous placement.
    return parent != obj3d ? parent : nullptr;
}

// Overwrites posx, posy and posz with the key's position, already made absolute for a child. The
// parent's absmatrix and abspos are read, so the parent must have been updated earlier in the same
// pass; updatetree provides that order.
void updatewithkeys(const kq_tscn3d *scn3d, kq_tobj3d *obj3d, int frame, float blend, int mode)
{
    const kq_tquatern key = objectkey(scn3d, obj3d, frame, blend, mode);
    const kq_tobj3d *parent = animatedparent(scn3d, obj3d);
    if (parent != nullptr) {
        // With an identity parent matrix, a parent at absposx 10 and a key at posx 2 put the child
        // at 12.
        const kq_tvector3 p = transform(parent->absmatrix, key.posx, key.posy, key.posz);
        obj3d->posx = p.x + parent->absposx;
        obj3d->posy = p.y + parent->absposy;
        obj3d->posz = p.z + parent->absposz;
    } else {
        obj3d->posx = key.posx, obj3d->posy = key.posy, obj3d->posz = key.posz;
    }
    // The parent's absolute placement already contains the scene matrix, so a child must not apply
    // it a second time.
    const bool scenematrix = (scn3d->flags & kq_scn3d_flagmatrixmul) != 0 && parent == nullptr;
    setplacement(scn3d, obj3d, scenematrix);
    const kq_tmatrix r = keyrotation(scn3d, obj3d, key);
    if (scenematrix)
        kq_math_matrixmul(&r, &scn3d->matrix2, &obj3d->absmatrix);
    else if (parent != nullptr)
        kq_math_matrixmul(&r, &parent->absmatrix, &obj3d->absmatrix);
    else
        obj3d->absmatrix = r;
    kq_math_matrixmul(&obj3d->absmatrix, &scn3d->matrix1, &obj3d->matrix);
}

void updateone(kq_tscn3d *scn3d, kq_tobj3d *obj3d, int frame, float blend, int mode)
{
    // Records the clock even when the pose is blended with another frame.
    obj3d->count = scn3d->count;
    if (obj3d->nbquatern <= 0 || obj3d->quatern == nullptr)
        updatewithoutkeys(scn3d, obj3d);
    else
        updatewithkeys(scn3d, obj3d, frame, blend, mode);
}

// The next child of obj3d from position *next on that names an object of
// the scene; null when none is left.
kq_tobj3d *nextchild(kq_tscn3d *scn3d, const kq_tobj3d *obj3d, int *next)
{
    while (obj3d->child != nullptr && *next < obj3d->nbchild) {
        // The position moves on before the index is checked, so a bad entry is passed once and the
        // caller can resume from *next.
        const int child = obj3d->child[(*next)++];
        if (child >= 0 && child < scn3d->nbobj3d)
            return &scn3d->obj3d[child];
    }
    return nullptr;
}

// The object, then with scene flag 1 its children in child order, each
// followed by its own: without recursion, since files can chain objects
// deeper than the stack holds. The path is kept for the first levels;
// deeper ones find their way back through the parent links. budget is the
// number of updates still allowed: a damaged hierarchy (a cycle, a child
// listed twice) ends after as many updates as the scene has objects.
void updatetree(kq_tscn3d *scn3d, kq_tobj3d *root, int frame, float blend, int mode, int *budget)
{
    constexpr int maxpath = 64;
    struct level {
        kq_tobj3d *obj3d;
        // Position in the child list to resume from when the walk comes back to this object.
        int next;
    } path[maxpath];
    if (*budget <= 0)
        return;
    updateone(scn3d, root, frame, blend, mode);
    --*budget;
    if ((scn3d->flags & kq_scn3d_flaghierarchyanim) == 0)
        return;
    kq_tobj3d *current = root;
    int next = 0;
    int depth = 0;
    for (;;) {
        // With the budget spent no child is offered any more, so the walk only climbs back to the
        // root and ends.
        kq_tobj3d *child = *budget > 0 ? nextchild(scn3d, current, &next) : nullptr;
        if (child != nullptr) {
            if (depth < maxpath)
                path[depth] = {current, next};
            // Counts past maxpath too, so the way back knows which levels were not stored.
            depth++;
            current = child;
            next = 0;
            updateone(scn3d, current, frame, blend, mode);
            --*budget;
            continue;
        }
        if (depth == 0)
            return;
        depth--;
        // Descending from depth 63 fills path[63], the last entry; descending from depth 64 stores
        // nothing. Coming back from depth 65 gives 64, which has no entry, so the parent link is
        // used instead.
        if (depth < maxpath) {
            current = path[depth].obj3d;
            next = path[depth].next;
            continue;
        }
        // Below the kept path every object is one of the scene's own.
        const int index = static_cast<int>(current - scn3d->obj3d);
        const int up = current->parent;
        if (up < 0 || up >= scn3d->nbobj3d)
            return;
        current = &scn3d->obj3d[up];
        next = 0;
        // Finds this object in its parent's list to continue with the entry after it. If it is not
        // listed, next ends beyond the list and the walk climbs one level further.
        while (current->child != nullptr && next < current->nbchild && current->child[next] != index)
            next++;
        next++;
    }
}

} // namespace

// The mode's numeric order selects the work: values up to kq_scn3d_updatematrixcamerablend update
// only the camera, higher ones only the objects. A full update therefore takes two calls, camera
// first.
void kq_scn3d_updatematrix(kq_tscn3d *scn3d, int frame, float blend, int mode)
{
    if (scn3d == nullptr || mode < kq_scn3d_updatematrixcamera)
        return;
    if (mode <= kq_scn3d_updatematrixcamerablend) {
        updatecamera(scn3d, frame, blend, mode);
        return;
    }
    if (scn3d->obj3d == nullptr)
        return;
    if ((scn3d->flags & kq_scn3d_flaghierarchyanim) == 0) {
        // Without the hierarchy flag no object reads a parent's placement, so the order is free of
        // that constraint.
        for (int i = scn3d->nbobj3d - 1; i >= 0; i--)
            updateone(scn3d, &scn3d->obj3d[i], frame, blend, mode);
        return;
    }
    if (scn3d->parent == nullptr)
        return;
    // One budget covers all the roots together, so the whole call makes at most nbobj3d updates.
    // Objects that no listed root leads to are not updated.
    int budget = scn3d->nbobj3d;
    for (int r = 0; r < scn3d->nbparent; r++) {
        const int root = scn3d->parent[r];
        if (root >= 0 && root < scn3d->nbobj3d)
            updatetree(scn3d, &scn3d->obj3d[root], frame, blend, mode, &budget);
    }
}

void kq_scn3d_updateobj3dmatrix(kq_tscn3d *scn3d, kq_tobj3d *obj3d, int frame, float blend, int mode)
{
    if (scn3d == nullptr || obj3d == nullptr)
        return;
    int budget = scn3d->nbobj3d + 1; // the object may be one of another array
    updatetree(scn3d, obj3d, frame, blend, mode, &budget);
}

// ---- the per-object pieces ----

namespace {

// Bit 17 cleared; bit 16 by the sphere test. Culled objects are still
// transformed: a display of a transformed scene tests their faces one by one.
void cull(kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    obj3d->flags &= ~kq_obj3d_flagisdisplay;
    // Zero from the sphere test means in view.
    if (kq_obj3d_checksphere(scn3d, obj3d) == 0)
        obj3d->flags |= kq_obj3d_flaginview;
    else
        obj3d->flags &= ~kq_obj3d_flaginview;
}

void rotatenormals(kq_tobj3d *obj3d)
{
    if (obj3d->nbnormal > 0)
        kq_obj3d_rotatenormpts(obj3d);
}

void rotateblendnormals(kq_tobj3d *obj3d, float blend)
{
    if (obj3d->nbnormal > 0)
        kq_obj3d_rotateblendnormpts(obj3d, blend);
}

} // namespace

// Expects the object's matrices to be up to date. The morph runs ahead of the rotations, as in the
// other three per-object functions.
void kq_scn3d_transform2dobj3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    if (scn3d == nullptr || obj3d == nullptr)
        return;
    cull(scn3d, obj3d);
    kq_obj3d_morph(scn3d, obj3d);
    kq_obj3d_rotatepts2d(obj3d);
    rotatenormals(obj3d);
}

// Does no culling and rotates no normals, so the view flags and the normals stay as they were.
void kq_scn3d_transform3dobj3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d)
{
    if (scn3d == nullptr || obj3d == nullptr)
        return;
    kq_obj3d_morph(scn3d, obj3d);
    kq_obj3d_rotatepts3d(obj3d);
}

// In quaternion mode the blend is already in the object's matrix, through objectkey, so the plain
// rotations suffice. In morph mode the matrix is the clock's and the blend is applied to points
// and normals here. Other modes cull and morph but rotate nothing.
void kq_scn3d_blend2dobj3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d, float blend, int mode)
{
    if (scn3d == nullptr || obj3d == nullptr)
        return;
    cull(scn3d, obj3d);
    kq_obj3d_morph(scn3d, obj3d);
    if (mode == kq_scn3d_updatematrixblendquatern) {
        kq_obj3d_rotatepts2d(obj3d);
        rotatenormals(obj3d);
    } else if (mode == kq_scn3d_updatematrixblendmorph) {
        kq_obj3d_rotateblendpts2d(obj3d, blend);
        rotateblendnormals(obj3d, blend);
    }
}

void kq_scn3d_blend3dobj3d(kq_tscn3d *scn3d, kq_tobj3d *obj3d, float blend, int mode)
{
    if (scn3d == nullptr || obj3d == nullptr)
        return;
    kq_obj3d_morph(scn3d, obj3d);
    if (mode == kq_scn3d_updatematrixblendquatern)
        kq_obj3d_rotatepts3d(obj3d);
    else if (mode == kq_scn3d_updatematrixblendmorph)
        kq_obj3d_rotateblendpts3d(obj3d, blend);
}

// ---- the object loops on the worker pool ----

namespace {

// Parameter numbers within a thread slot. The setters and worker must agree on both number and
// type, since each type has its own get and set call.
constexpr int parameterscene = 0;
constexpr int parameterlast = 1;
constexpr int parameternb = 2;
constexpr int parameterframe = 3;
constexpr int parameterblend = 4;
constexpr int parametermode = 5;

struct loopcontext {
    kq_tscn3d *scn3d;
    int frame;
    float blend;
    int mode;
};

// The common shape of the per-object work, so one set of loop templates serves both the plain and
// the blended functions.
typedef void (*tpiece)(kq_tscn3d *scn3d, kq_tobj3d *obj3d, float blend, int mode);

// Fits a two-argument function to tpiece by dropping blend and mode.
template <void (*piece)(kq_tscn3d *, kq_tobj3d *)> void plainpiece(kq_tscn3d *scn3d, kq_tobj3d *obj3d, float, int)
{
    piece(scn3d, obj3d);
}

// From the slice's last object down; a slice reaching outside the objects
// is cut to them.
void runslice(kq_tscn3d *scn3d, int last, int nb, float blend, int mode, tpiece piece)
{
    if (scn3d == nullptr || scn3d->obj3d == nullptr)
        return;
    if (last >= scn3d->nbobj3d)
        last = scn3d->nbobj3d - 1;
    // Stops at object 0 even if nb is not used up: last 2 with nb 5 handles objects 2, 1 and 0.
    for (int i = last; i >= 0 && nb > 0; i--, nb--)
        piece(scn3d, &scn3d->obj3d[i], blend, mode);
}

// Thread entry for one slice: the slot's parameters must be set before it starts. It reads blend
// and mode for plain pieces too, where setparameters leaves them unset, because plainpiece ignores
// them.
template <tpiece piece> int worker(int slot)
{
    auto *scn3d = static_cast<kq_tscn3d *>(kq_thread_getvoidparameter(slot, parameterscene));
    runslice(scn3d, kq_thread_getintparameter(slot, parameterlast), kq_thread_getintparameter(slot, parameternb),
             kq_thread_getfloatparameter(slot, parameterblend), kq_thread_getintparameter(slot, parametermode),
             piece);
    return 0;
}

void setparameters(int slot, int last, int nb, const void *context)
{
    const auto *loop = static_cast<const loopcontext *>(context);
    kq_thread_setvoidparameter(slot, parameterscene, loop->scn3d);
    kq_thread_setintparameter(slot, parameterlast, last);
    kq_thread_setintparameter(slot, parameternb, nb);
}

void setblendparameters(int slot, int last, int nb, const void *context)
{
    setparameters(slot, last, nb, context);
    const auto *loop = static_cast<const loopcontext *>(context);
    kq_thread_setintparameter(slot, parameterframe, loop->frame);
    kq_thread_setfloatparameter(slot, parameterblend, loop->blend);
    kq_thread_setintparameter(slot, parametermode, loop->mode);
}

// Does a slice straight from the context, without going through a thread slot's parameters.
template <tpiece piece> void run(int last, int nb, const void *context)
{
    const auto *loop = static_cast<const loopcontext *>(context);
    runslice(loop->scn3d, last, nb, loop->blend, loop->mode, piece);
}

template <tpiece piece> void runloop(kq_tscn3d *scn3d, int frame, float blend, int mode, bool blended)
{
    // The context and the slice table live on this stack frame, so kq_scn3d_runslices must be
    // finished with both when it returns.
    const loopcontext loop = {scn3d, frame, blend, mode};
    const kq_tscn3dslices slices = {worker<piece>, blended ? setblendparameters : setparameters, run<piece>, &loop};
    kq_scn3d_runslices(scn3d->nbobj3d, &slices);
}

// These give each piece one name, so the exported thread entries and the loops below use the same
// worker instantiation.
constexpr tpiece transform2dpiece = plainpiece<kq_scn3d_transform2dobj3d>;
constexpr tpiece transform3dpiece = plainpiece<kq_scn3d_transform3dobj3d>;
constexpr tpiece blend2dpiece = kq_scn3d_blend2dobj3d;
constexpr tpiece blend3dpiece = kq_scn3d_blend3dobj3d;

} // namespace

int kq_scn3d_transform2dobj3dthread(int slot)
{
    return worker<transform2dpiece>(slot);
}

int kq_scn3d_transform3dobj3dthread(int slot)
{
    return worker<transform3dpiece>(slot);
}

// Unlike the two plain entries, the blended ones need the slot's blend and mode set as well.
int kq_scn3d_blend2dobj3dthread(int slot)
{
    return worker<blend2dpiece>(slot);
}

int kq_scn3d_blend3dobj3dthread(int slot)
{
    return worker<blend3dpiece>(slot);
}

// The camera goes first because the object update multiplies by matrix1 and subtracts the camera
// position; the point loop then uses the finished matrices.
void kq_scn3d_transform2d(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return;
    kq_scn3d_updatematrix(scn3d, 0, 0.0f, kq_scn3d_updatematrixcamera);
    kq_scn3d_updatematrix(scn3d, 0, 0.0f, kq_scn3d_updatematrixblendnone);
    runloop<transform2dpiece>(scn3d, 0, 0.0f, 0, false);
}

// Leaves the camera alone: camera-relative results use whatever position and matrix1 the scene
// holds.
void kq_scn3d_transform3d(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return;
    kq_scn3d_updatematrix(scn3d, 0, 0.0f, kq_scn3d_updatematrixblendnone);
    runloop<transform3dpiece>(scn3d, 0, 0.0f, 0, false);
}

// mode should be one of the object modes. A camera mode would make the second call update the
// camera again and leave the object matrices as they were.
void kq_scn3d_blend2d(kq_tscn3d *scn3d, int frame, float blend, int mode)
{
    if (scn3d == nullptr)
        return;
    kq_scn3d_updatematrix(scn3d, frame, blend, kq_scn3d_updatematrixcamerablend);
    kq_scn3d_updatematrix(scn3d, frame, blend, mode);
    runloop<blend2dpiece>(scn3d, frame, blend, mode, true);
}

// As in the plain 3d transform the camera is not updated, so frame and blend affect only the
// objects.
void kq_scn3d_blend3d(kq_tscn3d *scn3d, int frame, float blend, int mode)
{
    if (scn3d == nullptr)
        return;
    kq_scn3d_updatematrix(scn3d, frame, blend, mode);
    runloop<blend3dpiece>(scn3d, frame, blend, mode, true);
}
