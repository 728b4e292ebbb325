// A scene file's named objects imported into a small level that holds the
// model they may name: lights, actors, path keys, pathfind nodes and event
// boxes, then the level's lists walked.
#include "kq_base.h"
#include "kq_baseedasset.h"
#include "kq_fuzz.h"
#include "kq_path.h"
#include "kq_scn3d.h"

namespace {

// As the scene target: a material bitmap of a few packed bytes may claim
// millions of pixels.
constexpr int64_t kq_fuzz_maxpixels = 1 << 18;

} // namespace

int kq_baseedasset_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.scn", data, size);
    if (kq_fuzz_modestpicture(data, size, kq_fuzz_maxpixels)) {
        kq_tscn3d *scene = kq_scn3d_load("fuzz.scn");
        if (scene != nullptr) {
            kq_tbase *level = kq_base_new();
            kq_base_insertmodel(level, "Tree");
            kq_baseed_importassetfromscn3d(level, scene);
            for (int i = 0; i < kq_base_getnbpath(level); i++)
                kq_path_getnbkey(kq_base_getindexedpath(level, i));
            kq_base_free(level);
        }
    }
    kq_fuzz_finish();
    return 0;
}
