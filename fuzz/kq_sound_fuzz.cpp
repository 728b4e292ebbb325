// Sounds: the input is read as a SOUN file and as a WAVE file; a sound of
// modest size is then decoded from its stored codes and coded again, as
// playing and saving it would.
#include "kq_fuzz.h"
#include "kq_sound.h"

namespace {

// A few bytes of codes may stand for a sound of gigabytes: larger ones are
// only loaded and freed.
constexpr int kq_fuzz_maxsoundbytes = 1 << 22;

void kq_fuzz_exercise(kq_tsound *s, int method)
{
    if (s != nullptr && kq_sound_getsize(s) <= kq_fuzz_maxsoundbytes) {
        kq_sound_crunch(s, 0);
        int l = 0, r = 0;
        kq_sound_getsample(s, kq_sound_getnbsample(s) - 1, &l, &r);
        kq_sound_crunch(s, method);
        kq_sound_crunch(s, 0);
    }
    kq_sound_free(s);
}

} // namespace

int kq_sound_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.snd", data, size);
    kq_fuzz_install("fuzz.wav", data, size);
    int method = size > 0 ? data[size - 1] % 5 + 1 : 1;
    kq_fuzz_exercise(kq_sound_loadall("fuzz.snd"), method);
    kq_fuzz_exercise(kq_sound_loadall("fuzz.wav"), method);
    kq_fuzz_finish();
    return 0;
}
