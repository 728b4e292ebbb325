// Paths: the record, its lifecycle, its keys and their playback.
#include "kq_path.h"

#include <cmath>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_parentclass.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_world3d.h"

namespace {

// Keeps a path's record and its owned key array, edits the keys and plays them back. Playback
// multiplies animationspeed by count: the product's whole multiples of 65536 choose a key and the
// rest blends it with the next one. Key edits go through the array helpers, which receive the
// addresses of both nbkey and key, so the two change together and a key pointer should not be kept
// across an insert or a delete. Angles set, imported or halved here are reduced to whole steps of
// one turn.
constexpr char kq_path_source[] = "kq_path";
// Thirteen bits: a turn has 8192 angle steps, 0 to 8191.
constexpr int anglemask = 0x1fff;
constexpr float keyunits = 65536.0F;

// Whole table angles within one turn; negative ones wrap, a NaN is 0.
float reduceangle(float angle)
{
    // The mask works on the int's two's complement bits: 8200 becomes 8 and -1 becomes 8191.
    return static_cast<float>(kq_math_floattoint(angle) & anglemask);
}

// The remainder of trunc(value / unit) by n, within 0..n-1 also below 0.
int wrapindex(float value, float unit, int n)
{
    // fmod keeps the sign of its first operand. For value -70000, unit 65536 and n 4, the quotient
    // truncates to -1, fmod gives -1, and adding n below makes it 3.
    double index = std::fmod(std::trunc(static_cast<double>(value) / unit), static_cast<double>(n));
    if (index < 0.0)
        index += n;
    // The test is negated so that a NaN, which fails both comparisons, also ends as 0 before the
    // cast to int.
    if (!(index >= 0.0 && index < n)) // a count too large to hold a step
        index = 0.0;
    return static_cast<int>(index);
}

} // namespace

kq_tpath *kq_path_new()
{
    return static_cast<kq_tpath *>(kq_mem_clearallocdebug(sizeof(kq_tpath), kq_path_source, __LINE__));
}

kq_tpath *kq_path_copy(kq_tpath *path)
{
    if (path == nullptr)
        return nullptr;
    // The byte copy still points at the source's keys. The array copy below gives the record its
    // own, without which freeing one path would take the keys from the other.
    auto *copy = static_cast<kq_tpath *>(kq_mem_copyallocdebug(path, sizeof(kq_tpath), kq_path_source, __LINE__));
    if (copy == nullptr)
        return nullptr;
    // Parent and holders belong to the source. A copied callback would tell that parent about the
    // wrong record.
    copy->parentvalue = nullptr;
    copy->parentcallback = nullptr;
    copy->ref = 0;
    kq_array_copydebug(&copy->nbkey, reinterpret_cast<void **>(&copy->key), sizeof(kq_tquatern), path->nbkey,
                       path->key, kq_path_source, __LINE__);
    return copy;
}

int kq_path_free(kq_tpath *path)
{
    if (path == nullptr)
        return 0;
    // The count starts at 0 for the first holder: with one addref, the first free returns 0 and
    // keeps the path, and the second reaches -1 and goes on to destroy it.
    const int ref = kq_parentclass_release(path);
    if (ref >= 0)
        return ref;
    kq_array_freedebug(&path->nbkey, reinterpret_cast<void **>(&path->key), kq_path_source, __LINE__);
    // The record must outlive this call, since the callback is read from it; the keys are already
    // gone by then.
    kq_parentclass_notify(path);
    kq_mem_deallocdebug(path, kq_path_source, __LINE__);
    return ref;
}

kq_tpath *kq_path_addref(kq_tpath *path)
{
    return kq_parentclass_addref(path);
}

int kq_path_getref(kq_tpath *path)
{
    return kq_parentclass_getref(path);
}

void *kq_path_getparentclass(kq_tpath *path)
{
    return kq_parentclass_getparentclass(path);
}

kq_tpath *kq_path_setparentclass(kq_tpath *path, void *value, kq_tdeleteparentclass callback)
{
    return kq_parentclass_setparentclass(path, value, callback);
}

char *kq_path_getname(kq_tpath *path)
{
    return path != nullptr ? path->name : nullptr;
}

void kq_path_setname(kq_tpath *path, const char *name)
{
    if (path != nullptr)
        kq_str_copy(path->name, name);
}

int kq_path_getnbkey(kq_tpath *path)
{
    return path != nullptr ? path->nbkey : 0;
}

void kq_path_deleteall(kq_tpath *path)
{
    if (path != nullptr)
        kq_array_freedebug(&path->nbkey, reinterpret_cast<void **>(&path->key), kq_path_source, __LINE__);
}

void kq_path_importscn3d(kq_tpath *path, kq_tscn3d *scn3d)
{
    if (path == nullptr || scn3d == nullptr)
        return;
    // Both arguments were checked first, so a null scene leaves the old keys in place.
    kq_path_deleteall(path);
    kq_array_copydebug(&path->nbkey, reinterpret_cast<void **>(&path->key), sizeof(kq_tquatern), scn3d->nbcamera,
                       scn3d->camera, kq_path_source, __LINE__);
    for (int i = 0; i < path->nbkey; i++) {
        path->key[i].x = reduceangle(path->key[i].x);
        path->key[i].y = reduceangle(path->key[i].y);
        path->key[i].z = reduceangle(path->key[i].z);
    }
}

void kq_path_move(kq_tpath *path, float deltax, float deltay, float deltaz)
{
    if (path == nullptr)
        return;
    for (int i = 0; i < path->nbkey; i++) {
        path->key[i].posx += deltax;
        path->key[i].posy += deltay;
        path->key[i].posz += deltaz;
    }
}

kq_tquatern *kq_path_insertkey(kq_tpath *path, int numkey)
{
    // numkey equal to nbkey is allowed and appends; on an empty path 0 is the one valid index.
    if (path == nullptr || numkey < 0 || numkey > path->nbkey)
        return nullptr;
    return static_cast<kq_tquatern *>(kq_array_insertcelldebug(&path->nbkey, reinterpret_cast<void **>(&path->key),
                                                               sizeof(kq_tquatern), numkey, kq_path_source,
                                                               __LINE__));
}

void kq_path_deletekey(kq_tpath *path, int numkey)
{
    // Unlike insertion, nbkey itself is refused, as there is no key there to delete.
    if (path == nullptr || numkey < 0 || numkey >= path->nbkey)
        return;
    kq_array_deletecelldebug(&path->nbkey, reinterpret_cast<void **>(&path->key), sizeof(kq_tquatern), numkey,
                             kq_path_source, __LINE__);
}

uint32_t kq_path_getanimationspeed(kq_tpath *path)
{
    return path != nullptr ? path->animationspeed : 0;
}

void kq_path_setanimationspeed(kq_tpath *path, uint32_t speed)
{
    if (path != nullptr)
        path->animationspeed = speed;
}

float kq_path_getcount(kq_tpath *path)
{
    return path != nullptr ? path->count : 0.0F;
}

void kq_path_setcount(kq_tpath *path, float count)
{
    if (path != nullptr)
        path->count = count;
}

void kq_path_getkey(kq_tpath *path, int numkey, float *posx, float *posy, float *posz, int *angx, int *angy,
                    int *angz)
{
    // Zeroed up front, so a null path or a bad index falls through to six zero outputs.
    kq_tquatern key{};
    if (path != nullptr && numkey >= 0 && numkey < path->nbkey)
        key = path->key[numkey];
    *posx = key.posx;
    *posy = key.posy;
    *posz = key.posz;
    *angx = kq_math_floattoint(key.x);
    *angy = kq_math_floattoint(key.y);
    *angz = kq_math_floattoint(key.z);
}

void kq_path_setkey(kq_tpath *path, int numkey, float posx, float posy, float posz, int angx, int angy,
                    int angz)
{
    if (path == nullptr || numkey < 0 || numkey >= path->nbkey)
        return;
    kq_tquatern &key = path->key[numkey];
    key.posx = posx;
    key.posy = posy;
    key.posz = posz;
    // Negative angles wrap as well: -1 is stored as 8191.
    key.x = static_cast<float>(angx & anglemask);
    key.y = static_cast<float>(angy & anglemask);
    key.z = static_cast<float>(angz & anglemask);
}

int kq_path_getcollisionid(kq_tpath *path)
{
    return path != nullptr ? path->collisionid : 0;
}

void kq_path_setcollisionid(kq_tpath *path, int collisionid)
{
    if (path != nullptr)
        path->collisionid = collisionid;
}

int kq_path_getsector(kq_tpath *path)
{
    return path != nullptr ? path->sector : 0;
}

void kq_path_setsector(kq_tpath *path, int sector)
{
    if (path != nullptr)
        path->sector = sector;
}

float kq_path_getmaxcount(kq_tpath *path, int flagloop)
{
    // Speed 0 would divide by zero below.
    if (path == nullptr || path->animationspeed == 0)
        return 0.0F;
    // Five keys have four segments, five with the way back. At speed 1024 that gives 4 x 65536 /
    // 1024 = 256 counts, or 320 when looping.
    const int steps = flagloop != 0 ? path->nbkey : path->nbkey - 1;
    return static_cast<float>(steps) * keyunits / static_cast<float>(path->animationspeed);
}

void kq_path_getcurrentkey(kq_tpath *path, float *posx, float *posy, float *posz, int *angx, int *angy,
                           int *angz)
{
    if (path == nullptr || path->nbkey <= 0)
        return;
    const int n = path->nbkey;
    // Worked case: speed 1024 and count 96 give 98304, which is 1.5 keys. So i is 1, and t is 384
    // mod 256 = 128, over 256, or 0.5.
    const float c = static_cast<float>(path->animationspeed) * path->count;
    const int i = wrapindex(c, keyunits, n);
    // The last key blends towards key 0, whether or not the caller means to loop; one that does
    // not must keep the count below getmaxcount.
    const int j = i + 1 < n ? i + 1 : 0;
    // The blend moves in steps of 1/256, from 0 to 255/256; the full 1 is the next key's own 0.
    const float t = static_cast<float>(wrapindex(c, 256.0F, 256)) / 256.0F;
    // The interpolation prepares the angles of both keys in place.
    kq_tquatern a = path->key[i];
    kq_tquatern b = path->key[j];
    kq_tquatern out{};
    kq_math_quaterninterpolposang(&a, &b, &out, t);
    *posx = out.posx;
    *posy = out.posy;
    *posz = out.posz;
    *angx = kq_math_floattoint(out.x);
    *angy = kq_math_floattoint(out.y);
    *angz = kq_math_floattoint(out.z);
}

void kq_path_tessellate(kq_tpath *path, float distancemax)
{
    if (path == nullptr)
        return;
    int i = 0;
    // nbkey is read again on each pass because insertions raise it.
    while (i < path->nbkey - 1) {
        // Copies, not references: the insertion below may move the array.
        const kq_tquatern a = path->key[i];
        const kq_tquatern b = path->key[i + 1];
        const float d = kq_math_getdistpoint(a.posx, a.posy, a.posz, b.posx, b.posy, b.posz);
        // With distancemax 100, a segment of 199 is left alone and one of 200 is split.
        if (d * 0.5F < distancemax) {
            i++;
            continue;
        }
        kq_tquatern *mid = kq_path_insertkey(path, i + 1);
        // Midpoints inserted so far stay in the path.
        if (mid == nullptr)
            return;
        mid->posx = (a.posx + b.posx) * 0.5F;
        mid->posy = (a.posy + b.posy) * 0.5F;
        mid->posz = (a.posz + b.posz) * 0.5F;
        // The mean of two whole angles can end in a half, so it is made whole again.
        mid->x = reduceangle((a.x + b.x) * 0.5F);
        mid->y = reduceangle((a.y + b.y) * 0.5F);
        mid->z = reduceangle((a.z + b.z) * 0.5F);
        // Steps over the midpoint to the old end key, so the new halves are not tested in this
        // call. With distancemax 100, a segment of 400 becomes two of 200, which a further call
        // would split.
        i += 2;
    }
}

void kq_path_recaletofloor(kq_tpath *path, kq_tworld3d *world, float radius, int collisionid)
{
    (void)radius;
    if (path == nullptr)
        return;
    for (int i = 0; i < path->nbkey; i++) {
        kq_tquatern &key = path->key[i];
        // The probe runs along y from 50 before the key to far beyond it, larger y being lower, so
        // a key slightly under the floor still finds it.
        float ex = key.posx;
        float ey = key.posy + 8388607.0F;
        float ez = key.posz;
        float nx = 0.0F;
        float ny = 0.0F;
        float nz = 0.0F;
        // The cylinder has a fixed radius of 1. A hit changes only the key's height; without one
        // the key stays where it was.
        if (kq_world3d_testcol3dcylinder(world, collisionid, key.posx, key.posy - 50.0F, key.posz, 1.0F, &ex, &ey,
                                         &ez, &nx, &ny, &nz) != 0)
            key.posy = ey;
    }
}
