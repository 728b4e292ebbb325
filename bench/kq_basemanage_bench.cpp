// The level frame: 1000 actors of one class, each with a clone buffer,
// running a one-instruction "manage" label, against the same label run for
// the same actors by a bare kq_zov_execute loop. Figures are µs per actor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_zov.h"
#include "kq_zovcall.h"
#include "kq_zovcompile.h"

namespace {

// 256u << 20 is 268435456 bytes, and the level, its 1000 actors, their clone buffers and the
// compiled class share it.
constexpr unsigned heapbytes = 256u << 20;
constexpr int actors = 1000;
// The pass number is taken off the stack so that the stack stays level.
constexpr char source[] = "class walker\n"
                          "dim steps,int\n"
                          "label manage\n"
                          "pop $d1\n"
                          "add steps,1\n"
                          "ret\n";

// Each benchmark builds its own session before its timed loop, so both start from a fresh heap
// with the same class and level. The destructor takes it down in reverse: what was taken from the
// heap goes first, the heap itself last.
struct session {
    kq_tbase *level = nullptr;
    kq_tzov *cls = nullptr;
    int address = -1;

    session()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(heapbytes);
        kq_scratchbuffer_install();
        kq_stream_install();
        // The script is compiled under the name it is installed by, and the entry is needed only
        // until kq_zov_compile returns. strlen leaves the closing zero out of the length.
        kq_filememory_directinstall("walker.zov", source, static_cast<int>(std::strlen(source)));
        cls = kq_zov_compile("walker.zov");
        kq_filememory_uninstall("walker.zov");
        address = kq_zov_getlabeladress(cls, "manage");
        level = kq_base_new();
        kq_base_insertmodel(level, "model");
        for (int i = 0; i < actors; i++) {
            // The insert returns an index, and the actor is looked up from it once the insert is
            // done.
            kq_tactor *a = kq_base_getindexedactor(level, kq_base_insertactor(level, "a", 0, 0, 0, 0, 0, 0, 0));
            a->scriptclass = cls;
            // With every label at -1 first, manage is the one label of the actor that holds an
            // address.
            for (int &l : a->label)
                l = -1;
            a->label[kq_actor_labelmanage] = address;
            a->timefactor = 256;
            kq_actor_clonevar(a);
        }
        for (int &l : level->label)
            l = -1;
        level->camerasector = -1;
        // The flag is set by hand, without a level install, and the destructor clears it again
        // before kq_base_free.
        level->flags |= kq_base_flaginstalled;
    }
    ~session()
    {
        // The clone buffers are released while the level still lists its actors, and the class is
        // freed after the level because the actors point at it through scriptclass.
        for (int i = 0; i < level->nbactor; i++)
            kq_actor_freeclonedvar(level->actor[i]);
        level->flags &= ~kq_base_flaginstalled;
        kq_base_free(level);
        kq_zov_free(cls);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_lowmem_reset();
    }
};

void perobject(benchmark::State &state)
{
    // Seconds per actor, printed with its unit prefix.
    state.counters["per_actor"] = benchmark::Counter(static_cast<double>(state.iterations()) * actors,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BaseManageFrame(benchmark::State &state)
{
    session s;
    if (s.cls == nullptr) {
        state.SkipWithError("compile failed");
        return;
    }
    for (auto _ : state)
        kq_base_manage(s.level);
    perobject(state);
}

void BM_BareExecuteLoop(benchmark::State &state)
{
    session s;
    if (s.cls == nullptr) {
        state.SkipWithError("compile failed");
        return;
    }
    for (auto _ : state)
        for (int i = 0; i < actors; i++) {
            // The label begins with a pop, so each run needs one value pushed for it; the zero
            // stands in for the pass number.
            kq_zov_pushint(0);
            kq_zov_execute(s.cls, s.address, 0, 0.0f, nullptr);
            benchmark::DoNotOptimize(kq_zov_getvariabledresult());
        }
    perobject(state);
}

} // namespace

BENCHMARK(BM_BaseManageFrame);
BENCHMARK(BM_BareExecuteLoop);
