// Level files (a world file holding a BASE chunk): the input is loaded as a
// level, every bundle unpacked, and the level freed. The actors read from
// their list held in memory must be the ones the chunk opens read.
#include <cstdlib>
#include <string>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_fuzz.h"

namespace {

std::string actors(int slice, bool unpack)
{
    kq_base_setheldread(slice);
    kq_tbase *level = kq_base_load("fuzz.bse");
    kq_base_setheldread(kq_base_heldreadsize);
    for (int i = 0; unpack && i < kq_base_getnbbundle(level); i++)
        kq_base_getbundlepointer(level, i);
    std::string d = level != nullptr ? std::to_string(level->nbactor) : "-";
    for (int i = 0; level != nullptr && i < level->nbactor; i++) {
        const kq_tactor *a = level->actor[i];
        d.append("<").append(a->name).append(",").append(a->classname).append(",");
        d.append(std::to_string(a->modelindex)).append(",");
        d.append(reinterpret_cast<const char *>(a->firstpos), sizeof a->firstpos);
        d.append(reinterpret_cast<const char *>(a->firstang), sizeof a->firstang);
        d.append(reinterpret_cast<const char *>(a->boundingsize), sizeof a->boundingsize);
        d.append(kq_fuzz_fieldtext(a->field));
        d.append(">");
    }
    kq_base_free(level);
    return d;
}

} // namespace

int kq_base_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.bse", data, size);
    // Slices of 64 bytes hold few actors whole.
    std::string chunks = actors(0, false);
    if (actors(kq_base_heldreadsize, true) != chunks || actors(64, false) != chunks)
        std::abort();
    kq_fuzz_finish();
    return 0;
}
