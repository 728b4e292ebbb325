/*
 * Measures the driver's event pump with no real window or input, by giving it hooks that serve
 * made-up host events, a clock and a window size. Polling, the clock and both benchmarks share one
 * global queue, whose read index goes back to zero at the start of each iteration, so no timed
 * work goes into rebuilding events. The hooks are in place before the driver starts, and teardown
 * undoes the setup in reverse order.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_mouse.h"
#include "kq_screen.h"

// One pump of 200 queued host events (keys, text, buttons, wheel) against a
// plain drain of the same queue, which only takes each event off it.

namespace {

constexpr int nbevent = 200;

struct eventqueue {
    kq_tdriverevent events[nbevent];
    // Starts at the end, so a poll made before the first rewind finds the queue empty.
    int next = nbevent;
    uint32_t now = 0;
};

eventqueue queue;

void fillqueue()
{
    for (int i = 0; i < nbevent; i++) {
        kq_tdriverevent &e = queue.events[i];
        e = kq_tdriverevent{};
        // The 200 events form 40 groups of five. A group's key goes down and up with the same
        // code: i = 130 and i = 132 both give 4 + 26 % 26 = 4. Button events alternate by group,
        // so the last group, 39, ends on a release.
        switch (i % 5) {
        case 0:
            e.type = kq_driverevent_keydown;
            e.code = 4 + (i / 5) % 26;
            break;
        case 1:
            e.type = kq_driverevent_text;
            // Three bytes: the two of the character and the closing zero.
            std::memcpy(e.text, "\xc3\xa9", 3);
            break;
        case 2:
            e.type = kq_driverevent_keyup;
            e.code = 4 + (i / 5) % 26;
            break;
        case 3:
            e.type = (i / 5) % 2 == 0 ? kq_driverevent_buttondown : kq_driverevent_buttonup;
            e.code = 1;
            break;
        default:
            e.type = kq_driverevent_wheel;
            e.code = 1;
            break;
        }
    }
}

int pollevent(void *, kq_tdriverevent *event)
{
    if (queue.next >= nbevent)
        return 0;
    *event = queue.events[queue.next++];
    return 1;
}

// Each read moves the clock a frame on, so the pump never sleeps.
// The driver's clock in microseconds: 20 ms a frame.
int64_t clock(void *)
{
    queue.now += 20;
    return static_cast<int64_t>(queue.now) * 1000;
}

int windowsize(void *, int *w, int *h)
{
    *w = 640;
    *h = 480;
    return 0;
}

struct pumpsetup {
    pumpsetup()
    {
        fillqueue();
        kq_tdriverhooks hooks{};
        hooks.pollevent = pollevent;
        hooks.clock = clock;
        hooks.getwindowsize = windowsize;
        kq_driver_sethooks(&hooks);
        kq_driver_startdriver(nullptr);
        // Same size as the window size hook reports.
        ptr_tscreenbase.currentmode.sizex = 640;
        ptr_tscreenbase.currentmode.sizey = 480;
        ptr_tscreenbase.currentmode.driverid = kq_screendriver_opengl1;
        ptr_tdriver.screenactive = 1;
        kq_mouse_install();
        kq_mouse_resetclipping();
    }
    ~pumpsetup()
    {
        kq_mouse_uninstall();
        kq_driver_stopdriver();
        kq_driver_sethooks(nullptr);
    }
};

void BM_PumpOf200Events(benchmark::State &state)
{
    pumpsetup setup;
    for (auto _ : state) {
        queue.next = 0;
        kq_driver_controlprocess();
        benchmark::DoNotOptimize(ptr_tdriver.typedkey);
    }
    state.SetItemsProcessed(state.iterations() * nbevent);
}
BENCHMARK(BM_PumpOf200Events);

void BM_PlainDrainOf200Events(benchmark::State &state)
{
    for (auto _ : state) {
        queue.next = 0;
        kq_tdriverevent e;
        int n = 0;
        while (pollevent(nullptr, &e) != 0)
            n += e.type;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * nbevent);
}
BENCHMARK(BM_PlainDrainOf200Events);

} // namespace
