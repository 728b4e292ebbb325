// Scenes (SCEN): the input is read as a scene file; what loads is walked
// through its hierarchy and faces, written back and read again.
#include "kq_fuzz.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"

namespace {

// Material bitmaps of a few packed bytes may claim millions of pixels,
// which the repair pass of an old file or of the writer would normalise.
constexpr int64_t kq_fuzz_maxpixels = 1 << 18;

// Every corner's point and every object's ancestry: what the checks of
// the reader promise the rest of the engine.
void walk(kq_tscn3d *s)
{
    float x, y, z;
    for (int i = 0; i < kq_scn3d_getnbobj3d(s); i++) {
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(s, i);
        for (int f = 0; f < o->nbface; f++)
            for (int k = 0; k < o->face[f].nbpoint; k++)
                kq_obj3d_getpointsrc3d(o, o->pointface[o->face[f].firstpointface + k].point, &x, &y, &z);
        kq_scn3d_isparentobj3d(s, i, 0);
        kq_obj3d_getnbtriangle(o);
    }
}

} // namespace

int kq_scn3d_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.scn", data, size);
    if (kq_fuzz_modestpicture(data, size, kq_fuzz_maxpixels)) {
        kq_tscn3d *s = kq_scn3d_load("fuzz.scn");
        if (s != nullptr) {
            walk(s);
            kq_fuzz_install("fuzz.out", nullptr, 0); // written in place, in memory
            kq_scn3d_save(s, "fuzz.out");
            kq_tscn3d *back = kq_scn3d_load("fuzz.out");
            walk(back);
            kq_scn3d_free(back);
        }
        kq_scn3d_free(s);
    }
    kq_fuzz_finish();
    return 0;
}
