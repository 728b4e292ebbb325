// Physics: the frame step of 500 bodies standing in one level (a 16 ms
// frame each iteration, drifting toward their target velocities), against
// a bare loop of the same 500 x 500 cylinder-overlap tests that their
// push-out makes. "us_per_frame" is the mean time of one frame of all of
// them.
#include "kq_benchactors.h"
#include "kq_physic.h"

namespace {

kq_benchactors &shared()
{
    static kq_benchactors s(500, 4000.0f, "crate", 107, [](kq_tbase *level) { kq_physic_install(level); },
                            [](kq_tactor *a, std::mt19937 &random) {
                                std::uniform_real_distribution<float> unit(0.0f, 1.0f);
                                kq_tphysic *p = kq_physic_new();
                                p->targetx = unit(random) - 0.5f;
                                p->targetz = unit(random) - 0.5f;
                                kq_physic_setactor(p, a);
                            });
    return s;
}

void BM_PhysicFrame(benchmark::State &state)
{
    kq_benchactors_frame(state, shared().level, [](kq_tactor *a) { kq_physic_manage(a->physic); });
}

void BM_OverlapsBare(benchmark::State &state)
{
    kq_benchactors_overlaps(state, shared().level);
}

} // namespace

BENCHMARK(BM_PhysicFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlapsBare)->Unit(benchmark::kMillisecond);
