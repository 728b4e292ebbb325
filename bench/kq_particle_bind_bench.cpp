// The particle binding's thunks as a script reaches them, through the
// callback registry with the arguments in the slots: an emitter getter
// writing three floats back, and a launch of ten particles deleted again,
// against the same calls made directly.
#include <benchmark/benchmark.h>

#include "kq_lowmem.h"
#include "kq_particle.h"
#include "kq_particle_bind.h"
#include "kq_plugin.h"
#include "kq_sys.h"
#include "kq_xarray.h"

namespace {

void setup()
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(64u << 20);
    kq_plugin_install();
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("all"));
    kq_plugin_callbacksetintparameter(2, 1);
    kq_particle_ginstall();
    ptr_tglobalparticle = kq_tglobalparticle{};
    kq_particle_install();
    kq_particle_setdefaultparam();
    kq_sys_forcetimer(16);
}

void teardown()
{
    kq_particle_uninstall();
    kq_plugin_uninstall();
    kq_sys_forcetimer(0);
    kq_lowmem_reset();
}

void BM_ParticleThunkEmitterGetPos(benchmark::State &state)
{
    setup();
    kq_tparticleemitter *e = kq_particle_emitternew();
    kq_particle_emittersetpos(e, 1, 2, 3);
    kq_tplugincallback *f = kq_plugin_callbackgetnamedfunction("kq_particle_emittergetpos");
    for (auto _ : state) {
        kq_plugin_callbacksetvoidparameter(0, e);
        benchmark::DoNotOptimize(kq_plugin_callbackrunintfunction(f));
    }
    benchmark::DoNotOptimize(kq_plugin_callbackgetfloatparameter(3));
    kq_particle_emitterfree(e);
    teardown();
}

void BM_ParticleDirectEmitterGetPos(benchmark::State &state)
{
    setup();
    kq_tparticleemitter *e = kq_particle_emitternew();
    kq_particle_emittersetpos(e, 1, 2, 3);
    float x = 0, y = 0, z = 0;
    for (auto _ : state) {
        kq_particle_emittergetpos(e, &x, &y, &z);
        benchmark::DoNotOptimize(z);
    }
    kq_particle_emitterfree(e);
    teardown();
}

// Ten launched and deleted again: the thunks' share of a script's effect.
void BM_ParticleThunkLaunchDelete(benchmark::State &state)
{
    setup();
    // Launch tests the level handle and never reads it.
    kq_tbase *level = reinterpret_cast<kq_tbase *>(&state);
    kq_tplugincallback *launch = kq_plugin_callbackgetnamedfunction("kq_particle_launch");
    kq_tplugincallback *deleteall = kq_plugin_callbackgetnamedfunction("kq_particle_deleteall");
    for (auto _ : state) {
        kq_plugin_callbacksetvoidparameter(0, level);
        kq_plugin_callbacksetintparameter(1, 10);
        kq_plugin_callbackrunintfunction(launch);
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        kq_plugin_callbackrunintfunction(deleteall);
    }
    teardown();
    state.SetItemsProcessed(state.iterations() * 10);
}

void BM_ParticleDirectLaunchDelete(benchmark::State &state)
{
    setup();
    for (auto _ : state) {
        kq_particle_launch(nullptr, 10);
        kq_particle_deleteall();
    }
    teardown();
    state.SetItemsProcessed(state.iterations() * 10);
}

} // namespace

BENCHMARK(BM_ParticleThunkEmitterGetPos);
BENCHMARK(BM_ParticleDirectEmitterGetPos);
BENCHMARK(BM_ParticleThunkLaunchDelete);
BENCHMARK(BM_ParticleDirectLaunchDelete);
