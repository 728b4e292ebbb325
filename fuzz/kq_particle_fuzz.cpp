// Particle emitters (PEMI): the input is read as a file of one chunk, in
// either layout its version names, and copied.
#include "kq_filechunck.h"
#include "kq_fuzz.h"
#include "kq_particle.h"

int kq_particle_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.ptc", data, size);
    kq_tparticleemitter *e = kq_filechunck_loadfile("fuzz.ptc", kq_particle_emitterloadchunck);
    if (e != nullptr) {
        kq_tparticleemitter *c = kq_particle_emittercopy(e);
        kq_particle_emitterfree(c);
        kq_particle_emitterfree(e);
    }
    kq_fuzz_finish();
    return 0;
}
