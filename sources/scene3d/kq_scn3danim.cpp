// Scenes: animation keys as a whole, the key hierarchy, merging and the
// object sort.
#include "kq_scn3d.h"

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_mem.h"
#include "kq_parentclass.h"
#include "kq_str.h"
#include "kq_xarray.h"

namespace {

// Passed together with __LINE__ to the debug forms of the array and memory calls, so an allocation
// can be traced to the place that made it.
constexpr const char *source = "kq_scn3danim";
// Size of one camera cell in bytes. The halving pass also divides it by the size of a float and
// walks a key as a plain run of floats, so a member of another type in kq_tquatern would be
// averaged as if it were a float.
constexpr int keybytes = static_cast<int>(sizeof(kq_tquatern));

// The array calls receive the address of the array pointer, as well as that of its count, so that
// they can change both. A pointer or reference taken into an array before such a call must not be
// used after it.
template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

// ---- the key hierarchy ----

// The parent's key i in absolute form. Past the parent's keys the last one
// holds (the parent stays where its track ended); a parent without keys is
// its own placement without rotation. Both conversions read it alike, so a
// round trip gives the child's keys back.
kq_tquatern parentkey(const kq_tobj3d &parent, int i)
{
    // Example: for a parent with 3 keys, child key 1 pairs with parent key 1, while child key 5
    // pairs with parent key 2.
    if (parent.quatern != nullptr && parent.nbquatern > 0)
        return parent.quatern[i < parent.nbquatern ? i : parent.nbquatern - 1];
    return {parent.posx, parent.posy, parent.posz, 0.0f, 0.0f, 0.0f, 1.0f};
}

// Rewrites the keys of one object in the frame of its parent: the offset from the parent is turned
// by the inverse parent rotation, and the rotation is multiplied by that same inverse. The
// parent's keys must still be absolute here, which is why the caller works from the children up.
void torelative(kq_tscn3d *s, int index)
{
    kq_tobj3d &o = s->obj3d[index];
    // A root, an object naming itself as parent and an object without keys stay as they are.
    if (!kq_scn3d_isobj3dindex(s, o.parent) || o.parent == index || o.quatern == nullptr)
        return;
    const kq_tobj3d &parent = s->obj3d[o.parent];
    for (int i = 0; i < o.nbquatern; i++) {
        kq_tquatern p = parentkey(parent, i);
        // The position of p is still subtracted below, so this step counts on the inversion
        // changing the rotation part alone.
        kq_math_quaterninvert(&p);
        kq_tmatrix m;
        kq_math_quaterntomatrix(&p, &m);
        kq_tquatern &k = o.quatern[i];
        // The result is built in a copy because k is read by both calls below. Writing into k
        // directly would feed a half converted key to the second one.
        kq_tquatern out = k;
        kq_math_matrixtransform3d(&m, k.posx - p.posx, k.posy - p.posy, k.posz - p.posz, &out.posx, &out.posy,
                                  &out.posz);
        kq_math_quaternmul(&k, &p, &out);
        k = out;
    }
}

// Undoes torelative, and needs the parent's keys to be absolute already. With an unrotated parent
// at x = 10, a child at x = 12 was stored as 2 by torelative and comes back here as 2 + 10 = 12.
void toabsolute(kq_tscn3d *s, int index)
{
    kq_tobj3d &o = s->obj3d[index];
    if (!kq_scn3d_isobj3dindex(s, o.parent) || o.parent == index || o.quatern == nullptr)
        return;
    const kq_tobj3d &parent = s->obj3d[o.parent];
    for (int i = 0; i < o.nbquatern; i++) {
        const kq_tquatern p = parentkey(parent, i);
        kq_tmatrix m;
        kq_math_quaterntomatrix(&p, &m);
        kq_tquatern &k = o.quatern[i];
        kq_tquatern out = k;
        kq_math_matrixtransform3d(&m, k.posx, k.posy, k.posz, &out.posx, &out.posy, &out.posz);
        // The parent's position is added after the rotation, mirroring torelative, which subtracts
        // it before rotating. Adding it first would swing the parent's own position around the
        // origin.
        out.posx += p.posx;
        out.posy += p.posy;
        out.posz += p.posz;
        kq_math_quaternmul(&k, &p, &out);
        k = out;
    }
}

// The subtree of index, each object before its children in child-list
// order, appended to list. Walked with a stack of its own, since a chain
// may be as long as the scene; a damaged hierarchy (a cycle, a child listed
// twice) ends after as many objects as the scene holds.
void collect(kq_tscn3d *s, int index, kq_txarray *list)
{
    kq_txarray *stack = kq_xarray_newarraydebug(static_cast<int>(sizeof(int32_t)), source, __LINE__);
    if (stack == nullptr)
        return;
    void *top = kq_xarray_insertcellenddebug(stack, source, __LINE__);
    // If this first push fails, the loop finds the stack empty and nothing is appended to list.
    if (top != nullptr)
        *static_cast<int32_t *>(top) = index;
    // Counts the objects appended, not the cells popped. Invalid indices are dropped without using
    // up the limit.
    for (int taken = 0; taken < s->nbobj3d;) {
        const int n = kq_xarray_getnbcell(stack);
        if (n <= 0)
            break;
        const int i = kq_xarray_getcellint32(stack, n - 1, 0);
        kq_xarray_deletecellenddebug(stack, source, __LINE__);
        if (!kq_scn3d_isobj3dindex(s, i))
            continue;
        void *cell = kq_xarray_insertcellenddebug(list, source, __LINE__);
        if (cell == nullptr)
            break;
        *static_cast<int32_t *>(cell) = i;
        taken++;
        const kq_tobj3d &o = s->obj3d[i];
        // Pushed from last to first, since the stack hands back the latest push. With children 4
        // and 7, 7 goes in first and 4 comes out first, and the whole subtree of 4 is listed
        // before 7.
        for (int c = o.child != nullptr ? o.nbchild - 1 : -1; c >= 0; c--) {
            void *push = kq_xarray_insertcellenddebug(stack, source, __LINE__);
            if (push != nullptr)
                *static_cast<int32_t *>(push) = o.child[c];
        }
    }
    kq_xarray_freedebug(stack, source, __LINE__);
}

// ---- keys ----

void printred(const char *text)
{
    kq_winbox_printcolorconsol(text, kq_bitmap_pixelconvert24to16(255, 0, 0));
}

// The name is the sole link between an object and its animation, so one object can match several
// animation objects, and the reverse.
bool sameobj3dname(const kq_tobj3d &a, const kq_tobj3d &b)
{
    return kq_str_cmpcase(a.name, b.name) == 0;
}

// dst may be the same array as a, as in halvestep, because each element is read before it is
// written.
void average(float *dst, const float *a, const float *b, int n)
{
    for (int k = 0; k < n; k++)
        dst[k] = (a[k] + b[k]) * 0.5f;
}

// Step i of the halving over a track of count cells of n floats each: cell
// i - 1 becomes the mean of i - 1 and i, or, i being the last of an odd
// count, a copy of cell i.
void halvestep(float *track, int count, int n, int i)
{
    // The halving loop runs one i over all tracks, so a track shorter than the longest one simply
    // drops out here. The caller must start at i = 1 or above, since cell i - 1 is written.
    if (track == nullptr || i >= count || n <= 0)
        return;
    // The product is taken in 64 bits because a morph cell holds many floats and cell index times
    // cell size could exceed an int.
    float *before = track + static_cast<int64_t>(i - 1) * n;
    const float *at = track + static_cast<int64_t>(i) * n;
    if ((count & 1) != 0 && i == count - 1) {
        for (int k = 0; k < n; k++)
            before[k] = at[k];
        return;
    }
    average(before, before, at, n);
}

float *floats(void *p)
{
    return static_cast<float *>(p);
}

// ---- merging ----

const char *bitmapname(const kq_tmaterial3d &m)
{
    // A material without a bitmap yields null, which samebitmapname treats as equal to nothing,
    // not even to another material without a bitmap.
    return m.bitmap != nullptr ? m.bitmap->name : nullptr;
}

bool samebitmapname(const kq_tmaterial3d &a, const kq_tmaterial3d &b)
{
    const char *na = bitmapname(a), *nb = bitmapname(b);
    return na != nullptr && nb != nullptr && kq_str_cmpcase(na, nb) == 0;
}

int findmaterial(const kq_tscn3d *s, const kq_tmaterial3d &m)
{
    for (int i = 0; s->material != nullptr && i < s->nbmaterial; i++)
        if (samebitmapname(s->material[i], m))
            return i;
    return -1;
}

// S's namesakes of T's materials take T's pictures.
void takebitmaps(kq_tscn3d *s, kq_tscn3d *t)
{
    for (int i = 0; s->material != nullptr && i < s->nbmaterial; i++)
        for (int j = 0; j < t->nbmaterial; j++) {
            if (!samebitmapname(s->material[i], t->material[j]))
                continue;
            // S receives a copy of its own, so T keeps its picture. If the copy fails, S's
            // material stays unchanged. Either way the first namesake in T ends the search.
            kq_tbitmap *copy = kq_bitmap_copy(t->material[j].bitmap);
            if (copy != nullptr)
                kq_scn3d_replacematerial3d(s, copy, i);
            break;
        }
}

// Differs from -1, which is also stored in the map: a material that could not be had is remembered
// as such and not tried again for the next face.
constexpr int32_t unmapped = -2;

// A T material index as an S one, looked up once per merge (map: one cell
// per T material): the first namesake, else a new material with a copy of
// T's picture and compression; -1 when neither can be had.
int mapmaterial(kq_tscn3d *s, kq_tscn3d *t, int32_t *map, int index)
{
    if (index < 0 || index >= t->nbmaterial)
        return -1;
    if (map[index] != unmapped)
        return map[index];
    // This reference points into T's array, so it stays good while the insertion below grows S's
    // array. That holds because the merge refuses a scene merged with itself.
    kq_tmaterial3d &m = t->material[index];
    int found = findmaterial(s, m);
    if (found < 0) {
        kq_tbitmap *copy = kq_bitmap_copy(m.bitmap);
        found = copy != nullptr ? kq_scn3d_insertmaterial3d(s, copy, kq_material3d_getcompression(&m)) : -1;
    }
    map[index] = found;
    return found;
}

// Channels that find no material keep their index; the repair pass clamps it.
void remapchannels(kq_tscn3d *s, kq_tscn3d *t, int32_t *map, kq_tobj3d &o)
{
    for (int f = 0; o.face != nullptr && f < o.nbface; f++) {
        kq_tobj3dface &face = o.face[f];
        // Limits the count stored in the face to kq_obj3d_nbchannel, so a larger value cannot lead
        // the loop past the channels.
        const int n = face.nbchannel < kq_obj3d_nbchannel ? face.nbchannel : kq_obj3d_nbchannel;
        for (int c = 0; c < n; c++) {
            const int mapped = mapmaterial(s, t, map, face.material[c]);
            if (mapped >= 0)
                face.material[c] = mapped;
        }
    }
}

// Moves an index past the objects already present. With 5 old objects, 2 becomes 7, while a
// negative index means no object and stays negative.
void shift(int32_t &v, int offset)
{
    if (v >= 0)
        v += offset;
}

// ---- the object sort ----

// -1 for an address that is not a cell of the scene's objects.
int cellindex(const kq_tscn3d *s, const void *cell)
{
    // Compared as integers because the address may lie outside the array, where ordering or
    // subtracting pointers is undefined. The remainder test turns down an address in the middle of
    // a cell.
    const auto at = reinterpret_cast<uintptr_t>(cell);
    const auto first = reinterpret_cast<uintptr_t>(s->obj3d);
    if (s->obj3d == nullptr || at < first || (at - first) % sizeof(kq_tobj3d) != 0)
        return -1;
    const uintptr_t index = (at - first) / sizeof(kq_tobj3d);
    return index < static_cast<uintptr_t>(s->nbobj3d) ? static_cast<int>(index) : -1;
}

// The else matters: with two separate tests, a value equal to a would become b and then be turned
// straight back into a.
void swapindex(int32_t &v, int a, int b)
{
    if (v == a)
        v = b;
    else if (v == b)
        v = a;
}

// Every reference to a and b changes sides: roots, parents, children.
void swapreferences(kq_tscn3d *s, int a, int b)
{
    for (int r = 0; s->parent != nullptr && r < s->nbparent; r++)
        swapindex(s->parent[r], a, b);
    // The cells of a and b are visited too, since one may be the parent or child of the other.
    for (int i = 0; i < s->nbobj3d; i++) {
        kq_tobj3d &o = s->obj3d[i];
        swapindex(o.parent, a, b);
        for (int c = 0; o.child != nullptr && c < o.nbchild; c++)
            swapindex(o.child[c], a, b);
    }
}

bool hasfaces(const kq_tobj3d *o)
{
    return o->face != nullptr && o->nbface > 0;
}

} // namespace

// Returns 1 when b belongs before a, judged by material and then render value of the first channel
// of the first face. It is more than a comparison: before returning 1 it renumbers the scene's
// references as if the cells had been exchanged. The sort must therefore exchange the two cells on
// each 1, and a call made merely to compare would corrupt the hierarchy. Objects without faces
// count as being in order with whatever they are compared to.
int kq_scn3d_sortobj3dcb(const void *a, const void *b, void *scn3d)
{
    auto *s = static_cast<kq_tscn3d *>(scn3d);
    const auto *oa = static_cast<const kq_tobj3d *>(a);
    const auto *ob = static_cast<const kq_tobj3d *>(b);
    if (s == nullptr || oa == nullptr || ob == nullptr || !hasfaces(oa) || !hasfaces(ob))
        return 0;
    const kq_tobj3dface &fa = oa->face[0];
    const kq_tobj3dface &fb = ob->face[0];
    // Example: with material 2 and render 1 in a, and material 2 and render 0 in b, b goes first.
    // Full equality gives false, so equal objects are left in place.
    const bool before = fb.material[0] < fa.material[0] ||
                        (fb.material[0] == fa.material[0] && fb.render[0] < fa.render[0]);
    if (!before)
        return 0;
    // The indices are found before any reference changes, so a refusal leaves the hierarchy
    // untouched.
    const int ia = cellindex(s, a);
    const int ib = cellindex(s, b);
    // Only cells of this scene's array can be renumbered.
    if (ia < 0 || ib < 0)
        return 0;
    swapreferences(s, ia, ib);
    return 1;
}

void kq_scn3d_sortobj3d(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr || scn3d->obj3d == nullptr || scn3d->nbobj3d <= 0)
        return;
    // The cells are about to move: no owner may keep an address into them.
    kq_scn3d_releaseobj3downers(scn3d);
    // Must come before the object sort, because the callback reads face[0] and the face order
    // decides which face that is.
    for (int i = 0; i < scn3d->nbobj3d; i++)
        kq_obj3d_sortface(&scn3d->obj3d[i]);
    kq_tobj3d scratch;
    // The scene is passed as the last argument to reach the callback, which needs it to renumber
    // roots, parents and children.
    kq_array_bubblesort(scn3d->nbobj3d, scn3d->obj3d, static_cast<int>(sizeof(kq_tobj3d)), kq_scn3d_sortobj3dcb,
                        &scratch, scn3d);
    // Runs for every object once the cells have their final addresses, as the counterpart to the
    // release above.
    for (int i = 0; i < scn3d->nbobj3d; i++)
        kq_obj3d_makepointer(&scn3d->obj3d[i], scn3d);
}

// ---- the key hierarchy ----

void kq_scn3d_hierarchyquaterncb(kq_tscn3d *scn3d, int index, kq_txarray *list)
{
    if (scn3d == nullptr || list == nullptr || !kq_scn3d_isobj3dindex(scn3d, index))
        return;
    // Nothing is converted here. The subtree is appended to the caller's list, so several roots
    // can share one list.
    collect(scn3d, index, list);
}

// Converts the object at index and its descendants. If index has a parent outside this subtree,
// that parent's keys must already be absolute.
void kq_scn3d_unhierarchyquaterncb(kq_tscn3d *scn3d, int index)
{
    if (scn3d == nullptr || !kq_scn3d_isobj3dindex(scn3d, index))
        return;
    // Forward through the parent-first list: every parent is absolute
    // before its children are converted.
    kq_txarray *list = kq_xarray_newarraydebug(static_cast<int>(sizeof(int32_t)), source, __LINE__);
    if (list == nullptr)
        return;
    collect(scn3d, index, list);
    for (int n = 0; n < kq_xarray_getnbcell(list); n++)
        toabsolute(scn3d, kq_xarray_getcellint32(list, n, 0));
    kq_xarray_freedebug(list, source, __LINE__);
}

void kq_scn3d_hierarchyquatern(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr || scn3d->obj3d == nullptr || scn3d->parent == nullptr)
        return;
    kq_txarray *list = kq_xarray_newarraydebug(static_cast<int>(sizeof(int32_t)), source, __LINE__);
    if (list == nullptr)
        return;
    // All the trees are gathered before the first key changes. Read backwards, the parent-first
    // list then gives each child ahead of its parent.
    for (int r = 0; r < scn3d->nbparent; r++)
        kq_scn3d_hierarchyquaterncb(scn3d, scn3d->parent[r], list);
    // Children first, while their parents' keys are still absolute.
    for (int n = kq_xarray_getnbcell(list) - 1; n >= 0; n--)
        torelative(scn3d, kq_xarray_getcellint32(list, n, 0));
    kq_xarray_freedebug(list, source, __LINE__);
}

void kq_scn3d_unhierarchyquatern(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr || scn3d->obj3d == nullptr || scn3d->parent == nullptr)
        return;
    // The trees can be converted one at a time, because an object's parent lies in the same tree.
    // A root has no valid parent and its keys pass through unchanged.
    for (int r = 0; r < scn3d->nbparent; r++)
        kq_scn3d_unhierarchyquaterncb(scn3d, scn3d->parent[r]);
}

// Switches the keys between relative (status nonzero) and absolute (zero). The flag records the
// present form, so asking for the same form twice does nothing. Without that check the parent's
// placement would be applied a second time.
void kq_scn3d_hierarchyanim(kq_tscn3d *scn3d, int status)
{
    if (scn3d == nullptr)
        return;
    const bool relative = (scn3d->flags & kq_scn3d_flaghierarchyanim) != 0;
    if (status != 0 && !relative) {
        kq_scn3d_hierarchyquatern(scn3d);
        scn3d->flags |= kq_scn3d_flaghierarchyanim;
    } else if (status == 0 && relative) {
        kq_scn3d_unhierarchyquatern(scn3d);
        scn3d->flags &= ~kq_scn3d_flaghierarchyanim;
    }
}

// ---- inserting and deleting keys ----

void kq_scn3d_insertanim(kq_tscn3d *scn3d, int index, kq_tscn3d *anim)
{
    // One scene into itself would read the key arrays it grows.
    if (scn3d == nullptr || anim == nullptr || scn3d == anim)
        return;
    if (anim->nbmaxanim == 0) {
        printred("kq_scn3d_insertanim() error, no animation found!");
        return;
    }
    // A camera track, when there is one, must be exactly as long as nbmaxanim: 30 camera keys
    // against a length of 40 are refused. Both refusals come before either scene is changed.
    if (anim->nbcamera > 0 && static_cast<uint32_t>(anim->nbcamera) != anim->nbmaxanim) {
        printred("kq_scn3d_insertanim() error, camera animation differ nbmaxanim!");
        return;
    }
    // Keys are inserted as they stand, so both scenes must hold them in the same form. The
    // animation is converted to the form of scn3d for the duration of the call, and its own form,
    // kept here, is restored at the end.
    const int animrelative = kq_scn3d_isanimhierarchised(anim);
    kq_scn3d_hierarchyanim(anim, kq_scn3d_isanimhierarchised(scn3d));
    int matched = 0;
    for (int i = 0; scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++) {
        kq_tobj3d &o = scn3d->obj3d[i];
        int found = 0;
        for (int j = 0; anim->obj3d != nullptr && j < anim->nbobj3d; j++) {
            const kq_tobj3d &a = anim->obj3d[j];
            if (!sameobj3dname(o, a))
                continue;
            found++;
            // The object still counts as found and still goes through the insertion below; this is
            // a message and not a refusal.
            if (a.nbquatern <= 0 && a.nbmorph <= 0)
                printred("kq_scn3d_insertanim() error, object have no animation!");
        }
        // Last match first, each at the position: the key sets end in the
        // animation's order.
        if (found > 0)
            kq_obj3d_releaseoctree(&o);
        // Example: with matches at j = 1 and j = 4 and index 10, the keys of 4 go in at 10 first,
        // then those of 1 go in at 10 and push them back, so the keys of 1 play before those of 4.
        for (int j = found > 0 ? anim->nbobj3d - 1 : -1; j >= 0; j--)
            if (sameobj3dname(o, anim->obj3d[j]))
                kq_obj3d_insertanim(&o, index, &anim->obj3d[j]);
        if (found == 0) {
            printred("kq_scn3d_insertanim() warning, animation object not found:");
            printred(o.name);
        } else {
            matched++;
            if (found > 1) {
                printred("kq_scn3d_insertanim() warning, multiple object animation found:");
                printred(o.name);
            }
        }
    }
    if (matched != scn3d->nbobj3d)
        printred("kq_scn3d_insertanim() warning, object animation missing.");
    kq_scn3d_insertcameraanim(scn3d, index, anim);
    // Needed even after the camera call, which returns without updating the length when the
    // animation has no camera keys.
    kq_scn3d_updatenbmaxanim(scn3d);
    kq_scn3d_hierarchyanim(anim, animrelative);
}

// Stores the three integer angles in the rotation fields with a fourth value of 0, so such a key
// holds angles and must not be read as a unit quaternion. An index equal to nbcamera appends. The
// returned pointer leads into the camera array and may go stale at the next change to the track.
// Null means a bad index or a failed insertion.
kq_tquatern *kq_scn3d_insertcameraanimangle(kq_tscn3d *scn3d, int index, float x, float y, float z, int ax, int ay,
                                            int az)
{
    if (scn3d == nullptr || index < 0 || index > scn3d->nbcamera)
        return nullptr;
    auto *key = static_cast<kq_tquatern *>(
        kq_array_insertcelldebug(&scn3d->nbcamera, cells(&scn3d->camera), keybytes, index, source, __LINE__));
    if (key == nullptr)
        return nullptr;
    *key = {x, y, z, static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(az), 0.0f};
    kq_scn3d_updatenbmaxanim(scn3d);
    return key;
}

void kq_scn3d_insertcameraanimarray(kq_tscn3d *scn3d, int index, int nb, const kq_tquatern *keys)
{
    if (scn3d == nullptr || keys == nullptr || nb < 1 || index < 0 || index > scn3d->nbcamera)
        return;
    // Keys inside the scene's own array are refused by the array.
    kq_array_insertarraydebug(&scn3d->nbcamera, cells(&scn3d->camera), keybytes, index, nb, keys, source,
                              __LINE__);
    kq_scn3d_updatenbmaxanim(scn3d);
}

void kq_scn3d_insertcameraanim(kq_tscn3d *scn3d, int index, kq_tscn3d *anim)
{
    if (scn3d == nullptr || anim == nullptr || scn3d == anim || anim->camera == nullptr || anim->nbcamera < 1)
        return;
    kq_scn3d_insertcameraanimarray(scn3d, index, anim->nbcamera, anim->camera);
}

// Key 0 cannot be removed here, unlike in kq_scn3d_deleteanim, which accepts index 0. The range
// test subtracts because index + nb could overflow: with 10 keys and index 8, nb may be at most 2.
void kq_scn3d_deletecameraanim(kq_tscn3d *scn3d, int index, int nb)
{
    if (scn3d == nullptr || scn3d->camera == nullptr || index < 1 || nb < 1 || index >= scn3d->nbcamera ||
        nb > scn3d->nbcamera - index)
        return;
    kq_array_deleteblockdebug(&scn3d->nbcamera, cells(&scn3d->camera), keybytes, index, nb, source, __LINE__);
    kq_scn3d_updatenbmaxanim(scn3d);
}

void kq_scn3d_freecameraanim(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return;
    kq_array_freedebug(&scn3d->nbcamera, cells(&scn3d->camera), source, __LINE__);
    scn3d->nbcamera = 0;
    scn3d->camera = nullptr;
    kq_scn3d_updatenbmaxanim(scn3d);
}

void kq_scn3d_deleteanim(kq_tscn3d *scn3d, int index, int nb)
{
    if (scn3d == nullptr || index < 0 || nb < 1)
        return;
    for (int i = 0; scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++)
        kq_obj3d_deleteanim(&scn3d->obj3d[i], index, nb);
    // The camera block goes whole or not at all. With 10 camera keys, index 8 and nb 5, the camera
    // track stays as it is, although each object has already been given the same request.
    if (scn3d->camera != nullptr && index < scn3d->nbcamera && nb <= scn3d->nbcamera - index)
        kq_array_deleteblockdebug(&scn3d->nbcamera, cells(&scn3d->camera), keybytes, index, nb, source,
                                  __LINE__);
    kq_scn3d_updatenbmaxanim(scn3d);
}

void kq_scn3d_freeanim(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return;
    for (int i = 0; scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++)
        kq_obj3d_freeanim(&scn3d->obj3d[i]);
    // Comes last because it also recomputes nbmaxanim, which must see the objects after their keys
    // are gone.
    kq_scn3d_freecameraanim(scn3d);
}

// Roughly halves the number of keys by folding pairs together. Returns 1 when keys were processed
// and 0 when the animation is too short, but the three speeds are halved in both cases, an odd
// value rounding down (5 becomes 2).
int kq_scn3d_optimizeanim(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return 0;
    scn3d->cameraspeed >>= 1;
    scn3d->quaternspeed >>= 1;
    scn3d->morphspeed >>= 1;
    if (scn3d->nbmaxanim <= 2)
        return 0;
    // Fixed before the loop, since each deletion below updates nbmaxanim and a live bound would
    // shrink along with it.
    const int n = static_cast<int>(scn3d->nbmaxanim / 2);
    constexpr int keyfloats = keybytes / static_cast<int>(sizeof(float));
    constexpr int vectorfloats = static_cast<int>(sizeof(kq_tvector3) / sizeof(float));
    // Camera example with 5 keys, so n = 2: step 1 averages keys 0 and 1 into cell 0 and deletes
    // cell 1, leaving 4. Step 2 finds the old keys 2 and 3 in cells 1 and 2, averages them into
    // cell 1 and deletes cell 2. Three keys remain, the last one unchanged.
    for (int i = 1; i <= n; i++) {
        halvestep(floats(scn3d->camera), scn3d->nbcamera, keyfloats, i);
        // The first key of an object stays as it was.
        for (int j = 0; i > 1 && scn3d->obj3d != nullptr && j < scn3d->nbobj3d; j++) {
            kq_tobj3d &o = scn3d->obj3d[j];
            halvestep(floats(o.quatern), o.nbquatern, keyfloats, i);
            // One cell here is a complete set of nbpoint vectors. The track is touched only if its
            // size agrees: 100 points and 4 morphs must give 400 vectors, or the steps would run
            // over the wrong memory.
            if (o.nbmorphpoint == o.nbpoint * o.nbmorph)
                halvestep(floats(o.morphpoint), o.nbmorph, o.nbpoint * vectorfloats, i);
            if (o.nbmorphnormal == o.nbnormal * o.nbmorph)
                halvestep(floats(o.morphnormal), o.nbmorph, o.nbnormal * vectorfloats, i);
        }
        // Deleting comes after the blending, as cell i has only now been folded into i - 1. It
        // also moves the next pair to cells i and i + 1, where step i + 1 expects it.
        kq_scn3d_deleteanim(scn3d, i, 1);
    }
    return 1;
}

// ---- merging ----

void kq_scn3d_mergescn3d(kq_tscn3d *scn3d, kq_tscn3d *other)
{
    // One scene into itself would read the arrays it grows.
    if (scn3d == nullptr || other == nullptr || scn3d == other)
        return;
    // Taken before the array grows. It is both the index of the first appended object and the
    // offset for all the indices copied from other.
    const int old = scn3d->nbobj3d;
    const int nb = other->obj3d != nullptr ? other->nbobj3d : 0;
    // Growing the array may move the cells, so the owners are released first. The early return
    // below has to rebuild the pointers for that reason.
    kq_scn3d_releaseobj3downers(scn3d);
    kq_tobj3d *added = nullptr;
    if (nb > 0) {
        added = static_cast<kq_tobj3d *>(kq_array_insertblockdebug(
            &scn3d->nbobj3d, cells(&scn3d->obj3d), static_cast<int>(sizeof(kq_tobj3d)), old, nb, source, __LINE__));
        if (added == nullptr) {
            for (int i = 0; i < old; i++)
                kq_obj3d_makepointer(&scn3d->obj3d[i], scn3d);
            return;
        }
    }
    const int appended = added != nullptr ? nb : 0;
    for (int i = 0; i < appended; i++)
        kq_scn3d_copyobj3dcell(&added[i], &other->obj3d[i]);
    if (appended > 0 && other->parent != nullptr && other->nbparent > 0) {
        // The result is the first inserted root, so the loop below shifts the new roots alone. The
        // old ones keep their values because objects are appended at the end.
        auto *roots = static_cast<int32_t *>(kq_array_insertarraydebug(
            &scn3d->nbparent, cells(&scn3d->parent), static_cast<int>(sizeof(int32_t)), scn3d->nbparent,
            other->nbparent, other->parent, source, __LINE__));
        for (int r = 0; roots != nullptr && r < other->nbparent; r++)
            shift(roots[r], old);
    }
    if (other->material != nullptr && other->nbmaterial > 0) {
        takebitmaps(scn3d, other);
        auto *map = static_cast<int32_t *>(
            kq_mem_allocdebug(static_cast<unsigned>(other->nbmaterial) * sizeof(int32_t), source, __LINE__));
        for (int m = 0; map != nullptr && m < other->nbmaterial; m++)
            map[m] = unmapped;
        // Only appended objects are remapped: new materials are added to the scene, and faces that
        // were there before go on using their own indices. The map is shared by all objects, so
        // each material is looked up once.
        for (int i = 0; map != nullptr && i < appended; i++)
            remapchannels(scn3d, other, map, scn3d->obj3d[old + i]);
        kq_mem_deallocdebug(map, source, __LINE__);
    }
    // The other camera track follows the existing one, so its first key lands at the old nbcamera.
    if (other->camera != nullptr && other->nbcamera > 0)
        kq_array_insertarraydebug(&scn3d->nbcamera, cells(&scn3d->camera), keybytes, scn3d->nbcamera,
                                  other->nbcamera, other->camera, source, __LINE__);
    // The copied parent and child indices still count from other's first object. With 5 old
    // objects, a child list of 1 and 2 becomes 6 and 7.
    for (int i = old; i < old + appended; i++) {
        kq_tobj3d &o = scn3d->obj3d[i];
        shift(o.parent, old);
        for (int c = 0; o.child != nullptr && c < o.nbchild; c++)
            shift(o.child[c], old);
        kq_parentclass_releaseparent(&o);
    }
    for (int i = 0; i < scn3d->nbobj3d; i++)
        kq_obj3d_makepointer(&scn3d->obj3d[i], scn3d);
    kq_scn3d_updatenbmaxanim(scn3d);
}
