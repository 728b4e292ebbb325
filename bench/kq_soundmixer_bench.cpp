// One mixer block of 4096 frames from 16 resampled stereo voices with
// panning plus the driver's stream at 44100 Hz (and the stream alone),
// against a memcpy of the block's 32 KiB of accumulators.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kq_driver.h"
#include "kq_lowmem.h"
#include "kq_sound.h"
#include "kq_soundmixer.h"
#include "kq_sys.h"

namespace {

constexpr int kq_bench_frames = 4096;
constexpr int kq_bench_blockbytes = kq_bench_frames * 8;
constexpr int kq_bench_streambytes = 16384;

int kq_bench_audioopen(void *, int, int, kq_tdriveraudioreader)
{
    return 0;
}

// range(0): the voices playing under the stream.
void kq_bench_mixer(benchmark::State &state)
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(16u << 20);
    kq_tdriverhooks hooks{};
    hooks.audioopen = kq_bench_audioopen;
    kq_driver_sethooks(&hooks);
    kq_soundmixer_install();
    kq_soundmixer_setvoicebuffersize(4 << 20);
    kq_driver_startdriver(nullptr);
    kq_driver_soundinit();
    kq_tsound *s = kq_sound_create("b", 16000, 1, 30000);
    auto *p = static_cast<int16_t *>(s->buffer);
    for (int i = 0; i < 60000; i++)
        p[i] = static_cast<int16_t>((i * 97) % 20000 - 10000);
    for (int v = 0; v < state.range(0); v++)
        kq_driver_soundplay(s, 200, 256 + v * 8, v * 15 - 120, kq_soundvoice_flagloop);
    std::vector<int16_t> block(kq_bench_streambytes / 2);
    for (size_t i = 0; i < block.size(); i++)
        block[i] = static_cast<int16_t>(i * 13);
    kq_driver_soundinitdoublebuffer(block.data(), 44100, 1, 2 * kq_bench_streambytes, 180, 40);
    // Each pump plays 200 ms of the stream: the queue takes fresh blocks.
    kq_sys_forcetimer(200);
    for (auto _ : state) {
        kq_soundmixer_update();
        kq_driver_streammix(ptr_tsoundmixer.mixbuffer, kq_bench_frames);
        kq_driver_streamadvance();
        while (kq_driver_soundwritedoublebuffer(block.data(), 180, 40) == 1) {
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kq_bench_blockbytes);
    kq_sys_forcetimer(0);
    kq_sound_free(s);
    kq_driver_stopdriver();
    kq_driver_sethooks(nullptr);
    kq_lowmem_reset();
}

void kq_bench_memcpy(benchmark::State &state)
{
    std::vector<int32_t> from(kq_bench_frames * 2, 1);
    std::vector<int32_t> to(kq_bench_frames * 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kq_bench_blockbytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kq_bench_blockbytes);
}

} // namespace

BENCHMARK(kq_bench_mixer)->Arg(16)->Arg(0);
BENCHMARK(kq_bench_memcpy);
