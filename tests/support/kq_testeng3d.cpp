/*
 * Gives each test a 640 x 480, 16-bit console mode and a back end that appends the calls it
 * receives to one global vector. SetUp leaves the pipeline uninstalled and the vector empty; the
 * test then calls install, and TearDown compares the block count with the one SetUp took.
 */
#include "kq_testeng3d.h"

#include "kq_driver.h"
#include "kq_lowmem.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testeng3dreset.h"

std::vector<kq_teng3dcall> kq_testeng3d_calls;

namespace {

void rec(const char *name)
{
    kq_teng3dcall c;
    c.name = name;
    kq_testeng3d_calls.push_back(c);
}

} // namespace

// The entries are matched to the fields of kq_teng3dbackend by position, so their order has to
// follow that struct.
const kq_teng3dbackend kq_testeng3d_recorder = {
    [] { rec("start"); },
    [] { rec("stop"); },
    [](kq_tmaterial3d *material, int type, int doubleside) {
        kq_teng3dcall c;
        c.name = "shader";
        c.material = material;
        c.type = type;
        c.count = doubleside;
        kq_testeng3d_calls.push_back(c);
    },
    [](int n) {
        kq_teng3dcall c;
        c.name = "begin";
        c.count = n;
        kq_testeng3d_calls.push_back(c);
    },
    [](float x, float y, float z, float a, float r, float g, float b, float u, float v) {
        kq_teng3dcall c;
        c.name = "vertex";
        const float values[9] = {x, y, z, a, r, g, b, u, v};
        for (int i = 0; i < 9; i++)
            c.value[i] = values[i];
        kq_testeng3d_calls.push_back(c);
    },
    [] { rec("end"); },
    [] { rec("flush"); },
    [] { rec("clearscreen"); },
};

void kq_testeng3d::SetUp()
{
    hooks = new kq_testhooks(capture);
    kq_driver_setexternplugin(kq_driver_start(nullptr, 4 * 1024 * 1024, nullptr));
    kq_sys_setdebugmode(kq_sys_debugdefault);
    kq_screen_freemode();
    kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console");
    kq_screen_setmode(640, 480, 16, -1, "console");
    kq_test_reseteng3d();
    // The small-block pools stay once made: one installation first.
    kq_eng3d_install(0, 10);
    kq_eng3d_uninstall();
    // Counted after the warm-up installation, so pools that outlive an uninstall belong to the
    // baseline and do not show up as a leak.
    blocks = kq_lowmem_getnbusedblock();
    kq_testeng3d_calls.clear();
}

void kq_testeng3d::install(uint32_t flags, int budget)
{
    kq_eng3d_install(flags, budget);
    // Assigned after the installation, so it replaces whatever back end that left in place.
    ptr_teng3d.backend = kq_testeng3d_recorder;
}

void kq_testeng3d::TearDown()
{
    // A test may already have uninstalled the pipeline itself.
    if (kq_eng3d_isinstalled() != 0)
        kq_eng3d_uninstall();
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks) << "every block of the pipeline back after uninstall";
    kq_test_reseteng3d();
    kq_screen_freemode();
    kq_screen_deallocbuffer();
    ptr_tscreenbase = kq_tscreenbase{};
    kq_driver_stop(kq_driver_getexternplugin());
    delete hooks;
    // The capture outlives the deleted hooks, and front() is evaluated only when the expectation
    // fails, so never on an empty list.
    EXPECT_TRUE(messages().empty()) << messages().front();
}

std::vector<std::string> kq_testeng3d::messages() const
{
    return kq_testhooks_messages(capture);
}
