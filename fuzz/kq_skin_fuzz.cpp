// Skins (SKIN): the input is read as a skin file into a world; every weld
// link of what loads is followed to its points, the short clips are
// halved, the skin is written back and read again.
#include "kq_fuzz.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_world3d.h"

namespace {

// Level scenes hold material bitmaps of a few packed bytes that may claim
// millions of pixels.
constexpr int64_t kq_fuzz_maxpixels = 1 << 18;
constexpr int kq_fuzz_maxhalved = 64;

// What the reader promises posing: every weld names objects of its level
// and every link points of those objects.
void walk(kq_tskin *k)
{
    float x, y, z;
    for (int l = 0; k != nullptr && l < kq_skin_nblod; l++)
        for (int w = 0; w < kq_skin_getnbweld(k, l); w++) {
            kq_tobj3d *a = kq_scn3d_getindexedobj3d(k->scn3d[l], kq_skin_weldgetsrcobj3d(k, l, w));
            kq_tobj3d *b = kq_scn3d_getindexedobj3d(k->scn3d[l], kq_skin_weldgetdstobj3d(k, l, w));
            for (int i = 0; i < kq_skin_weldgetnbvertexlink(k, l, w); i++) {
                const kq_tvector3 &p = a->pointsrc3d[kq_skin_weldgetsrcvertexlink(k, l, w, i)];
                const kq_tvector3 &q = b->pointsrc3d[kq_skin_weldgetdstvertexlink(k, l, w, i)];
                x = p.x + q.x;
                y = p.y + q.y;
                z = p.z + q.z;
            }
        }
    for (int i = 0; i < kq_skin_getnbanim(k); i++) {
        int now = kq_skin_initanim(k, i) + 1000;
        kq_skin_updateanim(k, i, 0, &now);
        kq_skin_getnamedanim(k, kq_skin_getanimname(k, i));
        // Halving edits level 0's keys from the clip's start, one key a step.
        if (kq_skin_getanimsize(k, i) <= kq_fuzz_maxhalved)
            kq_skin_optimizeanim(k, i);
    }
    (void)x;
    (void)y;
    (void)z;
}

} // namespace

int kq_skin_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.skn", data, size);
    if (kq_fuzz_modestpicture(data, size, kq_fuzz_maxpixels)) {
        kq_tworld3d *world = kq_world3d_new("fuzz");
        kq_tskin *k = kq_skin_load(world, "fuzz.skn");
        if (k != nullptr) {
            walk(k);
            kq_fuzz_install("fuzz.out", nullptr, 0); // written in place, in memory
            kq_skin_save(k, "fuzz.out");
            kq_tskin *back = kq_skin_load(world, "fuzz.out");
            walk(back);
            kq_skin_free(world, back);
        }
        kq_skin_free(world, k);
        kq_world3d_free(world);
    }
    kq_fuzz_finish();
    return 0;
}
