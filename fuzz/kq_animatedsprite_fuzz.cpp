// Animated sprites: the input is read as a sprite file, then every frame is
// shown once through setcurrentindex and playback runs over all of them.
#include <cstring>

#include "kq_animatedsprite.h"
#include "kq_bitmap.h"
#include "kq_fuzz.h"
#include "kq_sys.h"

namespace {

// A frame stream of a few bytes may stand for a picture of gigabytes: the
// loader decodes frame 0 at once, so such files are not loaded.
constexpr int64_t kq_fuzz_maxpixels = 1 << 20;
constexpr int kq_fuzz_playtime = 40;

} // namespace

int kq_animatedsprite_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.spr", data, size);
    if (kq_fuzz_modestpicture(data, size, kq_fuzz_maxpixels)) {
        kq_tanimatedsprite *s = kq_animatedsprite_load("fuzz.spr");
        int n = kq_animatedsprite_getnbbitmap(s);
        for (int i = 1; i <= n; i++) {
            kq_animatedsprite_setcurrentindex(s, i);
            kq_bitmap_isalphapresent(kq_animatedsprite_getcurrentbitmap(s));
        }
        kq_sys_forcetimer(kq_fuzz_playtime);
        kq_animatedsprite_setfreq(s, kq_fuzz_playtime);
        for (int i = 0; i < n; i++)
            kq_animatedsprite_manage(s);
        kq_sys_forcetimer(0);
        kq_tanimatedsprite *c = kq_animatedsprite_copy(s);
        kq_animatedsprite_free(c);
        kq_animatedsprite_free(s);
    }
    kq_fuzz_finish();
    return 0;
}
