// Models (MDEL): the input is read as a model chunk into a fresh level; what
// loads is written back and read again, and the level frees both.
#include "kq_base.h"
#include "kq_file.h"
#include "kq_fuzz.h"
#include "kq_model.h"

namespace {

// Skin scenes hold material bitmaps of a few packed bytes that may claim
// millions of pixels.
constexpr int64_t kq_fuzz_maxpixels = 1 << 18;

kq_tmodel *load(kq_tbase *level, const char *name)
{
    int size = kq_file_getsize(name);
    int file = -1;
    kq_file_open(name, &file, 1);
    if (file < 0)
        return nullptr;
    kq_tmodel *model = kq_model_loadchunck(level, file, size, 0);
    kq_file_close(file);
    return model;
}

} // namespace

int kq_model_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.mdl", data, size);
    if (kq_fuzz_modestpicture(data, size, kq_fuzz_maxpixels)) {
        kq_tbase *level = kq_base_new();
        kq_tmodel *model = load(level, "fuzz.mdl");
        if (model != nullptr) {
            kq_fuzz_install("fuzz.out", nullptr, 0); // written in place, in memory
            int file = -1;
            kq_file_open("fuzz.out", &file, 0);
            kq_model_savechunck(model, file);
            kq_file_close(file);
            load(level, "fuzz.out");
        }
        kq_base_free(level);
    }
    kq_fuzz_finish();
    return 0;
}
