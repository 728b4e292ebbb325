/*
 * Checks the emitter record from creation to release: starting values, copying, run and enable
 * flags, setters and getters, and calls with null. Tests make an emitter, change it through the
 * functions or directly in its fields, read it back and free it. An emitter keeps its names inside
 * the record but only points to its bitmap, which the caller must free separately. The alias gives
 * these tests a suite name of their own on the shared heap fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_particle.h"
#include "kq_testfixtures.h"

namespace {

using kq_particleemitter = kq_heaptest;

// The expected record is built by hand over zeros. A changed default, or a new field that starts
// at something other than zero, has to be entered here too or the comparison fails.
TEST_F(kq_particleemitter, a_new_emitter_has_the_defaults_of_its_table_and_zero_elsewhere)
{
    kq_tparticleemitter *e = kq_particle_emitternew();
    ASSERT_NE(e, nullptr);
    kq_tparticleemitter want{};
    want.gravity = want.randomang = want.randomscale = want.randomrotation = 1;
    want.lockangx = want.lockangy = 1;
    want.lifecount = 600;
    want.maxspeed = 10.0f;
    want.render = 25;
    want.sizemap = 255.0f;
    want.size = 50.0f;
    want.period = 100;
    want.boxsize[0] = want.boxsize[1] = want.boxsize[2] = 10.0f;
    want.globalcolor[0] = want.globalcolor[1] = want.globalcolor[2] = 255;
    for (int c = 0; c < 4; c++)
        want.startcolor[c] = want.endcolor[c] = 255;
    want.startscale = want.endscale = 1.0f;
    want.gravityspeed = 0.1f;
    want.gravityfactor = -0.0001f;
    want.nbparticle = 10;
    want.distancemax = 4096.0f;
    // Comparing bytes also covers the fields not set above, such as the flags, timers, pointers
    // and name buffers, which must start as zero.
    EXPECT_EQ(std::memcmp(e, &want, sizeof want), 0);
    EXPECT_EQ(kq_particle_emitterisrunning(e), 1);
    EXPECT_EQ(kq_particle_emitterisenabled(e), 1);
    kq_particle_emitterfree(e);
}

TEST_F(kq_particleemitter, a_copy_shares_the_bitmap_and_both_records_go_without_it)
{
    kq_tbitmap *b = kq_bitmap_create("p", 4, 4, 16);
    kq_tparticleemitter *e = kq_particle_emitternew();
    kq_particle_emittersetbitmap(e, b);
    kq_particle_emittersetmaterialname(e, "spark");
    // The timer and the name differ from a new emitter's, so a copy rebuilt from the defaults, or
    // one that reset its timer, would fail the byte comparison.
    e->periodtimer = 7;
    kq_tparticleemitter *c = kq_particle_emittercopy(e);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, e);
    EXPECT_EQ(std::memcmp(c, e, sizeof *e), 0);
    EXPECT_EQ(kq_particle_emittergetbitmap(c), b);
    kq_particle_emitterfree(c);
    kq_particle_emitterfree(e);
    // Reading the width after both frees shows that neither released the bitmap; if one had, the
    // next line would free it a second time.
    EXPECT_EQ(kq_bitmap_getsizex(b), 4);
    kq_bitmap_free(b);
    EXPECT_EQ(kq_particle_emittercopy(nullptr), nullptr);
    kq_particle_emitterfree(nullptr);
}

TEST_F(kq_particleemitter, restart_stop_and_enable_each_touch_their_own_state)
{
    kq_tparticleemitter *e = kq_particle_emitternew();
    e->lifetimer = 50;
    kq_particle_emitterstop(e);
    kq_particle_emitterenable(e, 0);
    EXPECT_EQ(e->flags, 0x3u);
    EXPECT_EQ(kq_particle_emitterisrunning(e), 0);
    EXPECT_EQ(kq_particle_emitterisenabled(e), 0);
    // Stop has set 0x1 and disabling 0x2. Restart clears only the first, and rewinds the period
    // timer to -1, not to the 0 of a new emitter.
    kq_particle_emitterrestart(e);
    EXPECT_EQ(e->flags, 0x2u); // the disabled bit stays
    EXPECT_EQ(e->periodtimer, -1);
    EXPECT_EQ(e->lifetimer, 0);
    EXPECT_EQ(kq_particle_emitterisrunning(e), 1); // whatever the disabled bit
    kq_particle_emitterstop(e);
    // The argument counts as true or false and is not stored as bits: with 7 the flags go from 0x3
    // to 0x1.
    kq_particle_emitterenable(e, 7);
    EXPECT_EQ(e->flags, 0x1u); // enabling never restarts
    kq_particle_emitterfree(e);
}

TEST_F(kq_particleemitter, the_period_setter_keeps_at_least_one_and_others_store_as_given)
{
    kq_tparticleemitter *e = kq_particle_emitternew();
    // Values below 1 are raised to 1, so 0 and -5 both read back as 1, while 1 and 250 pass
    // unchanged.
    for (const auto &c : std::vector<std::pair<int, int>>{{0, 1}, {-5, 1}, {1, 1}, {250, 250}}) {
        kq_particle_emittersetperiod(e, c.first);
        EXPECT_EQ(kq_particle_emittergetperiod(e), c.second) << c.first;
    }
    // These setters check no range, so code that reads the type or the count has to cope with
    // values such as 99 or -4.
    kq_particle_emittersetrender(e, 99);
    kq_particle_emittersetnbparticle(e, -4);
    EXPECT_EQ(kq_particle_emittergetrender(e), 99);
    EXPECT_EQ(kq_particle_emittergetnbparticle(e), -4);
    kq_particle_emittersetstartcolortime(e, 500, 300);
    int a = 0, c = 0;
    kq_particle_emittergetstartcolortime(e, &a, &c);
    EXPECT_EQ(e->alphatime, 500);
    EXPECT_EQ(e->colortime, 300);
    // Checks both outputs at once: 500 * 1000 + 300. Swapped outputs would give 300500.
    EXPECT_EQ(a * 1000 + c, 500300);
    kq_particle_emittersetstartcolor(e, 1, 2, 3, 4);
    EXPECT_EQ(std::vector<int>(e->startcolor, e->startcolor + 4), std::vector<int>({1, 2, 3, 4}));
    kq_particle_emittersetang(e, 1.5f, 2.5f, 3.5f);
    float x, y, z;
    kq_particle_emittergetang(e, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1.5f, 2.5f, 3.5f}));
    kq_particle_emitterfree(e);
}

TEST_F(kq_particleemitter, names_keep_511_characters_and_never_touch_their_pointers)
{
    kq_tparticleemitter *e = kq_particle_emitternew();
    const std::string longname(600, 'n');
    using getname = char *(*)(kq_tparticleemitter *);
    using setname = void (*)(kq_tparticleemitter *, const char *);
    const std::pair<getname, setname> names[] = {
        {kq_particle_emittergetactorname, kq_particle_emittersetactorname},
        {kq_particle_emittergetmodelname, kq_particle_emittersetmodelname},
        {kq_particle_emittergetmaterialname, kq_particle_emittersetmaterialname},
    };
    for (const auto &n : names) {
        n.second(e, longname.c_str());
        // The 600 characters are cut to 511 and still end in a zero, without which building the
        // string would read on past the name.
        EXPECT_EQ(std::string(n.first(e)), std::string(511, 'n'));
        // The returned address must lie within the record, so the text is valid only as long as
        // the emitter is.
        EXPECT_GE(n.first(e), reinterpret_cast<char *>(e));
        EXPECT_LT(n.first(e), reinterpret_cast<char *>(e + 1));
        EXPECT_EQ(n.first(nullptr), nullptr);
        n.second(nullptr, "x");
    }
    EXPECT_EQ(e->actor, nullptr);
    EXPECT_EQ(e->model, nullptr);
    EXPECT_EQ(e->material, 0);
    kq_particle_emitterfree(e);
}

TEST_F(kq_particleemitter, a_null_emitter_reads_zeros_everywhere_and_ignores_setters)
{
    const std::vector<std::function<float()>> one = {
        [] { return float(kq_particle_emittergetlocktocamera(nullptr)); },
        [] { return float(kq_particle_emittergetgravity(nullptr)); },
        [] { return float(kq_particle_emittergetlifecount(nullptr)); },
        [] { return float(kq_particle_emittergetperiod(nullptr)); },
        [] { return float(kq_particle_emittergetnbparticle(nullptr)); },
        [] { return float(kq_particle_emittergetuserid(nullptr)); },
        [] { return kq_particle_emittergetmaxspeed(nullptr); },
        [] { return kq_particle_emittergetsize(nullptr); },
        [] { return kq_particle_emittergetdistancemax(nullptr); },
        [] { return float(kq_particle_emitterisrunning(nullptr) + kq_particle_emitterisenabled(nullptr)); },
    };
    for (size_t i = 0; i < one.size(); i++)
        EXPECT_EQ(one[i](), 0.0f) << i;
    EXPECT_EQ(kq_particle_emittergetactor(nullptr), nullptr);
    EXPECT_EQ(kq_particle_emittergetuserpointer(nullptr), nullptr);
    using get3f = void (*)(kq_tparticleemitter *, float *, float *, float *);
    for (get3f get : {get3f(kq_particle_emittergetboxsize), get3f(kq_particle_emittergetvector),
                      get3f(kq_particle_emittergetrotation), get3f(kq_particle_emittergetpos),
                      get3f(kq_particle_emittergetang)}) {
        // Starting from 5 catches a getter that returns early on null and leaves the caller's
        // variables unwritten.
        float v[3] = {5, 5, 5};
        get(nullptr, &v[0], &v[1], &v[2]);
        EXPECT_EQ(std::vector<float>(v, v + 3), std::vector<float>({0, 0, 0}));
    }
    using get4i = void (*)(kq_tparticleemitter *, int *, int *, int *, int *);
    for (get4i get : {get4i(kq_particle_emittergetstartcolor), get4i(kq_particle_emittergetendcolor)}) {
        int v[4] = {5, 5, 5, 5};
        get(nullptr, &v[0], &v[1], &v[2], &v[3]);
        EXPECT_EQ(std::vector<int>(v, v + 4), std::vector<int>({0, 0, 0, 0}));
    }
    int rgb[3] = {5, 5, 5}, times[2] = {5, 5};
    kq_particle_emittergetglobalcolor(nullptr, &rgb[0], &rgb[1], &rgb[2]);
    kq_particle_emittergetstartcolortime(nullptr, &times[0], &times[1]);
    float map[2] = {5, 5};
    kq_particle_emittergetcoordmap(nullptr, &map[0], &map[1]);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2] + times[0] + times[1], 0);
    EXPECT_EQ(map[0] + map[1], 0.0f);
    // A null emitter leaves nothing to read back, so these calls pass simply by returning.
    kq_particle_emittersetperiod(nullptr, 5);
    kq_particle_emittersetpos(nullptr, 1, 2, 3);
    kq_particle_emitterrestart(nullptr);
    kq_particle_emitterstop(nullptr);
    kq_particle_emitterenable(nullptr, 1);
}

} // namespace
