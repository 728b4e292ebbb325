// Automats: the frame step of 300 wandering automats in one sector (a
// 16 ms frame each iteration), against a bare loop of the same 300 x 300
// cylinder-overlap tests that their push-out makes. "us_per_frame" is the
// mean time of one frame of all of them.
#include "kq_automat.h"
#include "kq_benchactors.h"

namespace {

kq_benchactors &shared()
{
    static kq_benchactors s(300, 3000.0f, "walker", 106, [](kq_tbase *) {},
                            [](kq_tactor *a, std::mt19937 &) {
                                kq_tautomat *automat = kq_actor_createautomat(a);
                                kq_automat_enable(automat);
                                kq_automat_unsleep(automat);
                            });
    return s;
}

void BM_AutomatFrame(benchmark::State &state)
{
    kq_benchactors_frame(state, shared().level, [](kq_tactor *a) { kq_automat_manage(a->automat); });
}

void BM_OverlapsBare(benchmark::State &state)
{
    kq_benchactors_overlaps(state, shared().level);
}

} // namespace

BENCHMARK(BM_AutomatFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlapsBare)->Unit(benchmark::kMillisecond);
