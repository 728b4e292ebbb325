// Actor message queue: a push and pop pair on the installed level's pool
// against malloc and free of a cell of the same size, and a pop by id in a
// queue of 192 messages (the message asked for is the newest, so the whole
// queue is walked; it is pushed back at once). Figures are per pair.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_lowmem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_xarray.h"

namespace {

constexpr unsigned heapbytes = 64u << 20;

struct session {
    kq_tbase *level = nullptr;
    kq_tactor *actor = nullptr;

    session()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(heapbytes);
        kq_scratchbuffer_install();
        kq_stream_install();
        level = kq_base_new();
        level->message = kq_xarray_newfreelist(sizeof(kq_tbasemessage));
        ptr_tglobalbase.installedlevel = level;
        actor = kq_actor_new();
    }
    ~session()
    {
        kq_actor_freemessage(actor, -1);
        kq_actor_free(actor);
        ptr_tglobalbase.installedlevel = nullptr;
        kq_base_free(level);
    }
    session(const session &) = delete;
    session &operator=(const session &) = delete;
};

session &shared()
{
    static session s;
    return s;
}

void BM_kq_actor_pushpop(benchmark::State &state)
{
    session &s = shared();
    // Warm-up: the pool's first block.
    kq_actor_pushmessage(s.actor, kq_basemessage_wait, 0, 1);
    kq_actor_popmessage(s.actor, -1);
    for (auto _ : state) {
        kq_tbasemessage *m = kq_actor_pushmessage(s.actor, kq_basemessage_wait, 0, 1);
        kq_actor_writemessageint(m, 0, 1);
        kq_actor_popmessage(s.actor, -1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_kq_actor_pushpop);

void BM_malloc_free_messagecell(benchmark::State &state)
{
    for (auto _ : state) {
        auto *m = static_cast<kq_tbasemessage *>(std::calloc(1, sizeof(kq_tbasemessage)));
        // The store must happen: the cell is used as a message would be.
        *static_cast<volatile uint64_t *>(&m->param[0]) = 1;
        std::free(m);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_malloc_free_messagecell);

void BM_kq_actor_popbyid_192(benchmark::State &state)
{
    session &s = shared();
    for (int i = 0; i < kq_actor_messagelimit - 1; i++)
        kq_actor_pushmessage(s.actor, kq_basemessage_wait, 0, i);
    for (auto _ : state) {
        kq_actor_pushmessage(s.actor, kq_basemessage_wait, 0, kq_actor_messagelimit);
        if (kq_actor_popmessage(s.actor, kq_actor_messagelimit) != 0)
            state.SkipWithError("the newest message was not found");
    }
    kq_actor_freemessage(s.actor, -1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_kq_actor_popbyid_192);

} // namespace
