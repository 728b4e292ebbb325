// Scenes: the editing operations of the editor, importers and scripts.
#include "kq_scn3d.h"

#include <cstdint>
#include <cstring>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_mem.h"
#include "kq_parentclass.h"
#include "kq_profile.h"
#include "kq_str.h"
#include "kq_winboxprogress.h"

namespace {

// Goes with the line number into the debug variants of the array and memory calls.
constexpr const char *source = "kq_scn3dedit";
// Keeps an angle between 0 and 8191, so it can index the sine and cosine tables: 8200 becomes 8
// and -1 becomes 8191.
constexpr int anglemask = 0x1fff;

// The array functions take untyped cells, so the element size passed beside this must be that of
// T; the compiler can no longer check it.
template <typename T> void **asarray(T **cells)
{
    return reinterpret_cast<void **>(cells);
}

bool validmaterial(const kq_tscn3d *s, int index)
{
    return s != nullptr && s->material != nullptr && index >= 0 && index < s->nbmaterial;
}

// Cells moved: every object learns its scene again and re-points its octree.
void relinkall(kq_tscn3d *s)
{
    for (int i = 0; s->obj3d != nullptr && i < s->nbobj3d; i++)
        kq_obj3d_makepointer(&s->obj3d[i], s);
}

// The renderer's current table may be this scene's array: it follows the
// array when it moves, or it would read freed cells.
struct materialtable {
    // A scope guard: create it before the material array changes and let it end afterwards. The
    // destructor also runs on an early return, so a failed insertion leaves the renderer with the
    // scene's present values too.
    kq_tscn3d *s;
    bool current;
    explicit materialtable(kq_tscn3d *scene) : s(scene)
    {
        kq_tmaterial3dpipeline *p = kq_material3d_getpipeline();
        // Decided while the old address is still valid. The null test keeps a scene without
        // materials from matching a renderer that has no table either, and then taking it over.
        current = s->material != nullptr && p->material == s->material;
    }
    ~materialtable()
    {
        if (!current)
            return;
        kq_tmaterial3dpipeline *p = kq_material3d_getpipeline();
        p->nbmaterial = s->nbmaterial;
        p->material = s->material;
    }
    // A copy would publish the table a second time, at the end of its own scope.
    materialtable(const materialtable &) = delete;
    materialtable &operator=(const materialtable &) = delete;
};

// Closes the gap left by a deleted cell: with index 3, a 5 becomes 4 while 2 and 3 stay. Entries
// equal to the index are not touched, so they must be removed separately.
void decrementabove(int32_t *cells, int nb, int index)
{
    for (int k = 0; cells != nullptr && k < nb; k++)
        if (cells[k] > index)
            cells[k]--;
}

// Removes the first match and leaves later duplicates. Count and cells come by address because the
// deletion updates both.
void removevalue(int32_t *nb, int32_t **cells, int value)
{
    for (int k = 0; *cells != nullptr && k < *nb; k++)
        if ((*cells)[k] == value) {
            kq_array_deletecelldebug(nb, asarray(cells), sizeof(int32_t), k, source, __LINE__);
            return;
        }
}

// A copy whose arrays did not all come: counts without cells.
bool cellcomplete(const kq_tobj3d &o)
{
    // A count of zero or less needs no array, so an object without normals, say, still passes.
    // Both copy functions use this to notice an allocation that failed part way.
    return (o.nbchild <= 0 || o.child != nullptr) && (o.nbpoint <= 0 || o.pointsrc3d != nullptr) &&
           (o.nbnormal <= 0 || o.normalsrc != nullptr) && (o.nbface <= 0 || o.face != nullptr) &&
           (o.nbpointface <= 0 || o.pointface != nullptr) && (o.nbquatern <= 0 || o.quatern != nullptr) &&
           (o.nbmorphpoint <= 0 || o.morphpoint != nullptr) && (o.nbmorphnormal <= 0 || o.morphnormal != nullptr);
}

// The progress window of the long passes: a value is drawn only when its
// step changes.
void printvalue(const char *label, int64_t value)
{
    char line[kq_str_size];
    kq_str_copy(line, label);
    kq_str_appendlongdec(line, static_cast<long>(value));
    kq_winbox_printconsol(line);
    kq_consolprint_show(-1, -1);
}

void appendfield(char *text, const char *label, int value)
{
    kq_str_append(text, label);
    kq_str_appenddec(text, value);
}

} // namespace

// ---- status and camera ----

void kq_scn3d_printstatus(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr) {
        kq_winbox_printconsol("No scn3d in memory");
        return;
    }
    // Summed in 64 bits, as the totals over many objects can pass the range of the 32-bit counts.
    int64_t faces = 0;
    int64_t triangles = 0;
    int64_t points = 0;
    for (int i = 0; scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++) {
        kq_tobj3d *o = &scn3d->obj3d[i];
        faces += o->nbface;
        triangles += kq_obj3d_getnbtriangle(o);
        points += o->nbpoint;
    }
    kq_winbox_printconsol("");
    kq_winbox_printconsol("Scn3d status");
    kq_winbox_printconsol("------------");
    char line[kq_str_size];
    kq_str_copy(line, "Scn3d name:");
    kq_str_append(line, scn3d->name);
    kq_winbox_printconsol(line);
    kq_consolprint_show(-1, -1);
    printvalue("Nb textures:", scn3d->nbmaterial);
    printvalue("Total objects:", scn3d->nbobj3d);
    printvalue("Total faces:", faces);
    printvalue("Total triangles:", triangles);
    printvalue("Total vertexs:", points);
}

void kq_scn3d_setcamera(kq_tscn3d *scn3d, float x, float y, float z, int ax, int ay, int az)
{
    if (scn3d == nullptr)
        return;
    // Masked before the table lookups, which would otherwise read outside the tables for negative
    // or large angles. The driver and the profile text get the wrapped values too.
    ax &= anglemask;
    ay &= anglemask;
    az &= anglemask;
    scn3d->camerax = x;
    scn3d->cameray = y;
    scn3d->cameraz = z;
    const float cx = kq_math_fcos[ax], sx = kq_math_fsin[ax];
    const float cy = kq_math_fcos[ay], sy = kq_math_fsin[ay];
    const float cz = kq_math_fcos[az], sz = kq_math_fsin[az];
    // With all three angles 0 the cosines are 1 and the sines 0, and the matrix has -1, 1, -1 on
    // its diagonal: x and z are turned round and y is kept.
    float *m = scn3d->matrix1.cell;
    m[0] = -cy * cz;
    m[1] = sz;
    m[2] = -sy * cz;
    m[3] = sy * sx + cy * sz * cx;
    m[4] = cz * cx;
    m[5] = sz * sy * cx - cy * sx;
    m[6] = sy * cx - sz * cy * sx;
    m[7] = -cz * sx;
    m[8] = -cy * cx - sx * sz * sy;
    // The driver keeps a camera of its own for static geometry, so it is told whenever that
    // geometry is in use; otherwise it would be drawn from the previous position.
    if ((ptr_teng3dview.flags & kq_obj3d_pipelinestaticgeom) != 0)
        kq_driver_render3dsetstaticcamera(x, y, z, ax, ay, az);
    char text[kq_str_size] = "";
    appendfield(text, "px=", kq_math_floattoint(x));
    appendfield(text, " py=", kq_math_floattoint(y));
    appendfield(text, " pz=", kq_math_floattoint(z));
    appendfield(text, " ax=", ax);
    appendfield(text, " ay=", ay);
    appendfield(text, " az=", az);
    kq_profile_setelementstring(kq_profile_elementcampos, text);
}

// ---- objects ----

void kq_scn3d_deleteobj3d(kq_tscn3d *scn3d, int index)
{
    if (!kq_scn3d_isobj3dindex(scn3d, index))
        return;
    kq_obj3d_releaseoctree(&scn3d->obj3d[index]);
    // Saved before the links change; it is where the children go. An invalid parent sends them to
    // the roots.
    const int parent = scn3d->obj3d[index].parent;
    // Last first, each into its grandparent (or the roots).
    while (scn3d->obj3d[index].nbchild > 0 && scn3d->obj3d[index].child != nullptr) {
        // Looked up again by index in every round, so no reference is held across the relinking
        // calls.
        kq_tobj3d &o = scn3d->obj3d[index];
        const int child = o.child[o.nbchild - 1];
        // The count before the move shows whether the link call took the child away. The list has
        // to shrink in each round or the loop would not end.
        const int before = o.nbchild;
        kq_scn3d_linkobj3d(scn3d, child, kq_scn3d_isobj3dindex(scn3d, parent) ? parent : -1);
        if (scn3d->obj3d[index].nbchild < before)
            continue;
        // Not moved (a damaged entry or no memory): it leaves the list all
        // the same and becomes a root, never the child of a deleted cell.
        removevalue(&scn3d->obj3d[index].nbchild, &scn3d->obj3d[index].child, child);
        // Last resort when even the removal did not shorten the list: the whole list is freed,
        // which ends the loop.
        if (scn3d->obj3d[index].nbchild >= before)
            kq_array_freedebug(&scn3d->obj3d[index].nbchild, asarray(&scn3d->obj3d[index].child), source,
                               __LINE__);
        // The index is checked first because a damaged entry may name no object. A child that
        // already belongs to another parent is left there.
        if (kq_scn3d_isobj3dindex(scn3d, child) && scn3d->obj3d[child].parent == index) {
            scn3d->obj3d[child].parent = -1;
            kq_scn3d_unlinkobj3d(scn3d, child);
        }
    }
    kq_scn3d_unlinkobj3d(scn3d, index);
    // The deleted index must leave the root list before the renumbering, which skips equal values;
    // a leftover would then name the object that moves into the cell.
    removevalue(&scn3d->nbparent, &scn3d->parent, index);
    decrementabove(scn3d->parent, scn3d->nbparent, index);
    // Parent and child indices follow the cells that move down. Deleting object 3 turns object 5
    // into 4, and every reference to 5 with it.
    for (int i = 0; i < scn3d->nbobj3d; i++) {
        kq_tobj3d &o = scn3d->obj3d[i];
        if (o.parent > index)
            o.parent--;
        decrementabove(o.child, o.nbchild, index);
    }
    kq_scn3d_releaseobj3downers(scn3d);
    // Frees what the cell owns while the cell still exists; the array deletion after it closes the
    // gap over it.
    kq_scn3d_freeobj3dcell(&scn3d->obj3d[index]);
    kq_array_deletecelldebug(&scn3d->nbobj3d, asarray(&scn3d->obj3d), sizeof(kq_tobj3d), index, source,
                             __LINE__);
    relinkall(scn3d);
}

void kq_scn3d_copyobj3d(kq_tscn3d *scn3d, int index)
{
    if (!kq_scn3d_isobj3dindex(scn3d, index))
        return;
    // The array is about to move.
    kq_scn3d_releaseobj3downers(scn3d);
    if (kq_array_insertcellenddebug(&scn3d->nbobj3d, asarray(&scn3d->obj3d), sizeof(kq_tobj3d), source,
                                    __LINE__) == nullptr)
        return;
    // The new cell is the last one. The reference taken next stays valid because the object array
    // does not change size again until the copy is given up.
    const int copy = scn3d->nbobj3d - 1;
    kq_tobj3d &o = scn3d->obj3d[copy];
    kq_scn3d_copyobj3dcell(&o, &scn3d->obj3d[index]);
    // The copied child list names the original's children, and an object has one parent. The copy
    // therefore starts without children and leaves those with the original.
    kq_array_freedebug(&o.nbchild, asarray(&o.child), source, __LINE__);
    o.child = nullptr;
    o.nbchild = 0;
    o.parent = -1;
    // The copy is entered as a root first, matching its parent of -1, and is moved under the
    // original's parent at the end. The links thus agree before the link call.
    int32_t *root = static_cast<int32_t *>(kq_array_insertcellenddebug(
        &scn3d->nbparent, asarray(&scn3d->parent), sizeof(int32_t), source, __LINE__));
    if (!cellcomplete(o) || root == nullptr) {
        // Half a copy is no copy.
        if (root != nullptr)
            kq_array_deletecellenddebug(&scn3d->nbparent, asarray(&scn3d->parent), sizeof(int32_t), source,
                                        __LINE__);
        // The contents are freed before the array drops the cell, since the pointers to them are
        // lost with it.
        kq_scn3d_freeobj3dcell(&o);
        kq_array_deletecellenddebug(&scn3d->nbobj3d, asarray(&scn3d->obj3d), sizeof(kq_tobj3d), source,
                                    __LINE__);
        relinkall(scn3d);
        return;
    }
    *root = copy;
    relinkall(scn3d);
    const int parent = scn3d->obj3d[index].parent;
    // A copy of a root stays among the roots.
    if (kq_scn3d_isobj3dindex(scn3d, parent))
        kq_scn3d_linkobj3d(scn3d, copy, parent);
}

// ---- materials ----

kq_tmaterial3d *kq_scn3d_getnamedmaterial3d(kq_tscn3d *scn3d, const char *name)
{
    // Returns the first match, or null; materials without a bitmap have no name to compare and are
    // skipped. The pointer is valid until the material array moves.
    if (scn3d == nullptr || scn3d->material == nullptr || name == nullptr)
        return nullptr;
    for (int i = 0; i < scn3d->nbmaterial; i++) {
        kq_tmaterial3d &m = scn3d->material[i];
        if (m.bitmap != nullptr && kq_str_cmpcase(m.bitmap->name, name) == 0)
            return &m;
    }
    return nullptr;
}

// Takes ownership of the bitmap in every case, also when it fails, so the caller must not free it.
// Returns the index of the material, or -1 when the scene or bitmap is null or memory runs out.
int kq_scn3d_insertmaterial3d(kq_tscn3d *scn3d, kq_tbitmap *bitmap, int compression)
{
    if (scn3d == nullptr) {
        kq_bitmap_free(bitmap);
        return -1;
    }
    if (bitmap == nullptr)
        return -1;
    kq_scn3d_releasematerial3downers(scn3d);
    // A bitmap whose name is already present goes into the existing cell. That keeps the material
    // indices stored in faces valid and adds no second entry.
    kq_tmaterial3d *m = kq_scn3d_getnamedmaterial3d(scn3d, bitmap->name);
    if (m == nullptr) {
        // Lives just as long as the insertion, so the renderer has the new address before the
        // material is set up below.
        materialtable table(scn3d);
        m = static_cast<kq_tmaterial3d *>(kq_array_insertcellenddebug(
            &scn3d->nbmaterial, asarray(&scn3d->material), sizeof(kq_tmaterial3d), source, __LINE__));
        if (m == nullptr) {
            // The scene was given the bitmap: it does not leak.
            kq_bitmap_free(bitmap);
            return -1;
        }
    } else if (m->bitmap != bitmap) {
        // The old bitmap is freed unless it is the very one being inserted, which would otherwise
        // be freed and then stored.
        kq_scn3d_freematerial3dbitmap(m);
    }
    kq_material3d_setcompression(m, compression);
    kq_material3d_setbitmap(m, bitmap);
    return kq_scn3d_getmaterial3dindex(scn3d, m);
}

// Owns the bitmap from the call on, so an invalid index frees it. The cell stays in place, and
// faces that use the index show the new bitmap without being changed.
void kq_scn3d_replacematerial3d(kq_tscn3d *scn3d, kq_tbitmap *bitmap, int index)
{
    if (bitmap == nullptr)
        return;
    if (!validmaterial(scn3d, index)) {
        kq_bitmap_free(bitmap);
        return;
    }
    kq_tmaterial3d &m = scn3d->material[index];
    if (m.bitmap != bitmap)
        kq_scn3d_freematerial3dbitmap(&m);
    m.bitmap = bitmap;
    // The cell now holds a bitmap handed over to the scene, so it must not stay marked as a
    // reference.
    m.flags &= ~kq_material3d_flagreference;
    kq_material3d_check(&m);
}

// Faces that used the deleted material get the replacement if it is a valid index. Otherwise they
// fall to the material before it, or stay at 0.
void kq_scn3d_deletematerial3d(kq_tscn3d *scn3d, int index, int replacement)
{
    if (!validmaterial(scn3d, index))
        return;
    int t = replacement >= 0 && replacement < scn3d->nbmaterial ? replacement : -1;
    const bool replace = t >= 0;
    // Material 0 replaced by itself has no cell left to name but 0.
    if (replace && t >= index && t > 0)
        t--;
    kq_scn3d_releasematerial3downers(scn3d);
    {
        // The braces end the guard before the faces are renumbered, so the renderer has the
        // shortened table by then.
        materialtable table(scn3d);
        kq_scn3d_freematerial3dbitmap(&scn3d->material[index]);
        kq_array_deletecelldebug(&scn3d->nbmaterial, asarray(&scn3d->material), sizeof(kq_tmaterial3d), index,
                                 source, __LINE__);
    }
    for (int i = 0; scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++) {
        kq_tobj3d &o = scn3d->obj3d[i];
        for (int f = 0; o.face != nullptr && f < o.nbface; f++)
            for (int32_t &slot : o.face[f].material) {
                // Tested first, so a slot that was just replaced is not lowered as well. Deleting
                // 2 with replacement 5 turns slots 2 and 5 into 4 and leaves 1. Without a
                // replacement 2 becomes 1, and 0 is never lowered below 0.
                if (replace && slot == index)
                    slot = t;
                else if (slot >= index && slot > 0)
                    slot--;
            }
    }
}

// ---- the whole scene ----

kq_tscn3d *kq_scn3d_copy(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return nullptr;
    // A flat copy brings the plain values over, and with them pointers that belong to the source.
    // They are cleared before anything can fail, or freeing a failed copy would release the
    // source's arrays.
    kq_tscn3d *c = static_cast<kq_tscn3d *>(kq_mem_copyallocdebug(scn3d, sizeof(kq_tscn3d), source, __LINE__));
    if (c == nullptr)
        return nullptr;
    c->parentvalue = nullptr;
    c->parentcallback = nullptr;
    c->ref = 0;
    // The driver's uploads and the render geometry are the source's: two
    // scenes letting go of one handle would release it twice.
    c->geom = nullptr;
    c->staticgeomhandle = nullptr;
    c->dynamicgeomhandle = nullptr;
    c->nbmaterial = 0;
    c->material = nullptr;
    c->nbobj3d = 0;
    c->obj3d = nullptr;
    c->nbparent = 0;
    c->parent = nullptr;
    c->nbcamera = 0;
    c->camera = nullptr;

    // Records failures instead of returning at once, so there is one place below that frees a
    // partial copy.
    bool ok = true;
    if (scn3d->material != nullptr && scn3d->nbmaterial > 0) {
        kq_array_copydebug(&c->nbmaterial, asarray(&c->material), sizeof(kq_tmaterial3d), scn3d->nbmaterial,
                           scn3d->material, source, __LINE__);
        ok = c->material != nullptr;
        // Goes on after a failed bitmap copy. Each cell still holds the source's bitmap pointer
        // until this loop replaces it, and freeing the copy must not meet one of those.
        for (int i = 0; c->material != nullptr && i < c->nbmaterial; i++) {
            kq_tmaterial3d &m = c->material[i];
            m.parentvalue = nullptr;
            m.parentcallback = nullptr;
            m.ref = 0;
            // Not uploaded for this scene; the copy owns its pixels.
            m.handle3d = nullptr;
            m.flags &= ~kq_material3d_flagreference;
            m.bitmap = m.bitmap != nullptr ? kq_bitmap_copy(m.bitmap) : nullptr;
            // A source material without a bitmap is no failure; a null pointer counts just where
            // there was something to copy.
            ok = ok && (scn3d->material[i].bitmap == nullptr || m.bitmap != nullptr);
        }
    }
    if (ok && scn3d->obj3d != nullptr && scn3d->nbobj3d > 0) {
        kq_array_createdebug(&c->nbobj3d, asarray(&c->obj3d), sizeof(kq_tobj3d), scn3d->nbobj3d, source,
                             __LINE__);
        ok = c->obj3d != nullptr;
        // Stops at the first incomplete object, since the copy is then given up as a whole.
        for (int i = 0; ok && i < c->nbobj3d; i++) {
            kq_scn3d_copyobj3dcell(&c->obj3d[i], &scn3d->obj3d[i]);
            ok = cellcomplete(c->obj3d[i]);
        }
        // The copied objects have to be tied to the new scene and to their own cells, not to the
        // source's.
        relinkall(c);
    }
    if (ok && scn3d->parent != nullptr && scn3d->nbparent > 0) {
        kq_array_copydebug(&c->nbparent, asarray(&c->parent), sizeof(int32_t), scn3d->nbparent, scn3d->parent,
                           source, __LINE__);
        ok = c->parent != nullptr;
    }
    if (ok && scn3d->camera != nullptr && scn3d->nbcamera > 0) {
        kq_array_copydebug(&c->nbcamera, asarray(&c->camera), sizeof(kq_tquatern), scn3d->nbcamera,
                           scn3d->camera, source, __LINE__);
        ok = c->camera != nullptr;
    }
    if (!ok) {
        // Only what the copy made is its own: the rest was cleared above.
        kq_scn3d_free(c);
        return nullptr;
    }
    return c;
}

// Scales the current camera, the objects and the stored camera positions by the same factors, so
// the views keep their place relative to the objects. The rotations of the cameras are not
// changed.
void kq_scn3d_scale(kq_tscn3d *scn3d, float sx, float sy, float sz)
{
    if (scn3d == nullptr)
        return;
    scn3d->camerax *= sx;
    scn3d->cameray *= sy;
    scn3d->cameraz *= sz;
    for (int i = 0; scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++)
        kq_obj3d_scale(&scn3d->obj3d[i], sx, sy, sz);
    for (int i = 0; scn3d->camera != nullptr && i < scn3d->nbcamera; i++) {
        kq_tquatern &k = scn3d->camera[i];
        k.posx *= sx;
        k.posy *= sy;
        k.posz *= sz;
    }
}

void kq_scn3d_weld(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return;
    kq_winboxprogressbar bar("Welding...");
    // Taken once for the progress bar; the welding loop deletes nothing, so it remains the true
    // total.
    const int n = scn3d->nbobj3d;
    for (int i = 0; scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++) {
        bar.step(i, n);
        kq_obj3d_weld(&scn3d->obj3d[i]);
    }
    // The same index again after a deletion: the next object moved into it.
    for (int i = 0; scn3d->obj3d != nullptr && i < scn3d->nbobj3d;) {
        // This reference ends with the deletion, which moves the cells, so it is taken anew in
        // each round. With objects 0, 1 and 2 and 1 empty, old object 2 is tested next at index 1.
        const kq_tobj3d &o = scn3d->obj3d[i];
        if (o.nbface <= 0 || o.nbpoint <= 0)
            kq_scn3d_deleteobj3d(scn3d, i);
        else
            i++;
    }
}

void kq_scn3d_snap(kq_tscn3d *scn3d)
{
    if (scn3d == nullptr)
        return;
    kq_winboxprogressbar bar("Snapping...");
    const int n = scn3d->nbobj3d;
    for (int i = 0; scn3d->obj3d != nullptr && i < n; i++) {
        bar.step(i, n);
        // Starting at i + 1 visits each pair once and never pairs an object with itself: four
        // objects make six calls.
        for (int j = i + 1; j < n; j++)
            kq_obj3d_snapobj3d(&scn3d->obj3d[i], &scn3d->obj3d[j]);
    }
}

void kq_scn3d_facemap(kq_tscn3d *scn3d)
{
    for (int i = 0; scn3d != nullptr && scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++)
        kq_obj3d_facemap(&scn3d->obj3d[i], -1);
}

void kq_scn3d_cubemap(kq_tscn3d *scn3d)
{
    for (int i = 0; scn3d != nullptr && scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++)
        kq_obj3d_cubemap(&scn3d->obj3d[i], -1);
}

void kq_scn3d_spheremap(kq_tscn3d *scn3d)
{
    for (int i = 0; scn3d != nullptr && scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++)
        kq_obj3d_spheremap(&scn3d->obj3d[i], -1);
}

// Objects stay displayable without an octree: the face pass walks the whole face list of an object
// that has no nodes.
void kq_scn3d_deleteoctree(kq_tscn3d *scn3d)
{
    for (int i = 0; scn3d != nullptr && scn3d->obj3d != nullptr && i < scn3d->nbobj3d; i++)
        kq_obj3d_releaseoctree(&scn3d->obj3d[i]);
}
