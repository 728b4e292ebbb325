/*
 * Exercises the level record through its accessors: creation and release, flags, camera, fog and
 * sequence names. Tests of plain state work on a zeroed kq_tbase on the stack, while those about
 * references and release take theirs from kq_base_new and must give it back through kq_base_free.
 * Null levels are passed throughout, since the accessors have to answer them without a fault. The
 * installed level, the sequence and the memory card stream belong to the program and not to a
 * level, so their values outlive the test that sets them.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_math.h"
#include "kq_scn3d.h"
#include "kq_testhooks.h"
#include "kq_world3d.h"

namespace {

// Counts the calls of onrelease. It lives as long as the program, so a test that counts has to
// zero it first.
int released = 0;

void onrelease(void *)
{
    released++;
}

} // namespace

// The answer comes from a program-wide record, so this also depends on the other tests leaving no
// level installed.
TEST(kq_base, a_program_without_a_level_has_no_installed_base)
{
    EXPECT_EQ(kq_base_getinstalledbase(), nullptr);
}

TEST(kq_base, the_blend_mode_is_bit_0x100_and_the_accessors_refuse_null)
{
    kq_tbase level = {};
    level.flags = 0x41;
    // The 7 is reduced to one bit: 0x41 | 0x100 = 0x141, and the getter answers 1, not 7. Clearing
    // brings back 0x41, so the neighbouring flags survive both ways.
    kq_base_setblendmode(&level, 7);
    EXPECT_EQ(level.flags, 0x141u);
    EXPECT_EQ(kq_base_getblendmode(&level), 1);
    kq_base_setblendmode(&level, 0);
    EXPECT_EQ(level.flags, 0x41u);
    EXPECT_EQ(kq_base_getblendmode(&level), 0);
    kq_base_setblendmode(nullptr, 1);
    EXPECT_EQ(kq_base_getblendmode(nullptr), 0);
    EXPECT_EQ(kq_base_getworld3d(nullptr), nullptr);
    int owner = 0;
    kq_base_setparentclass(&level, &owner, nullptr);
    EXPECT_EQ(kq_base_getparentclass(&level), &owner);
    EXPECT_EQ(kq_base_getparentclass(nullptr), nullptr);
}

// The record begins with its name; the skins read the flags, the parent
// pair and the world in this order.
TEST(kq_base, the_record_keeps_its_field_order)
{
    EXPECT_EQ(offsetof(kq_tbase, name), 0u);
    EXPECT_LT(offsetof(kq_tbase, flags), offsetof(kq_tbase, parentvalue));
    EXPECT_LT(offsetof(kq_tbase, parentvalue), offsetof(kq_tbase, parentcallback));
    EXPECT_LT(offsetof(kq_tbase, parentcallback), offsetof(kq_tbase, world));
    EXPECT_LT(offsetof(kq_tbase, fog), offsetof(kq_tbase, fogtarget));
    // The parent value must be able to hold a full pointer, as the address passed to
    // kq_base_setparentclass has to come back whole.
    EXPECT_EQ(sizeof(kq_tbase::parentvalue), sizeof(void *));
}

TEST(kq_base, a_new_level_holds_the_empty_world_and_needs_a_free_per_reference)
{
    released = 0;
    kq_tbase *level = kq_base_new();
    ASSERT_NE(level, nullptr);
    // The count holds the references beyond the first, so a new level reads 0 although it already
    // has one holder.
    EXPECT_EQ(kq_base_getref(level), 0);
    EXPECT_EQ(kq_base_getname(level), level->name);
    EXPECT_STREQ(level->name, "");
    kq_tworld3d *world = kq_base_getworld3d(level);
    ASSERT_NE(world, nullptr);
    // The world leads back to its level through the user pointer.
    EXPECT_EQ(kq_world3d_getuserptr(world), level);
    ASSERT_EQ(world->nbsector, 1);
    kq_tscn3d *scene = world->sector[0].scn3d;
    EXPECT_STREQ(scene->name, "sector_null");
    ASSERT_EQ(scene->nbobj3d, 1);
    EXPECT_EQ(scene->obj3d[0].nbface, 6);
    EXPECT_EQ(kq_base_getflagquit(level), -1);
    EXPECT_EQ(kq_base_getcamerasector(level), 0);
    // Registered before the frees so that the callback can tell a dropped reference from the real
    // release.
    kq_base_setparentclass(level, level, onrelease);
    EXPECT_EQ(kq_base_addref(level), level);
    EXPECT_EQ(kq_base_getref(level), 1);
    // With the count at 1 this free takes one reference off and leaves the record alive, which is
    // why the level may still be read on the next line.
    kq_base_free(level);
    EXPECT_EQ(kq_base_getref(level), 0) << "one holder left";
    EXPECT_EQ(released, 0);
    kq_base_free(level); // the world and the record go; the leak check sees the rest
    // The record is gone after the second free, so just the outside counter can be checked from
    // here on.
    EXPECT_EQ(released, 1);
    kq_base_free(nullptr);
    kq_base_addref(nullptr);
    EXPECT_EQ(kq_base_getref(nullptr), 0);
}

// A level freed while installed is reported, and the global record no
// longer points at it.
TEST(kq_base, freeing_an_installed_level_reports_and_lets_the_global_record_go)
{
    // The hooks are built on the capture, so it is declared first and, being destroyed last,
    // outlives them.
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    kq_tbase *level = kq_base_new();
    ASSERT_NE(level, nullptr);
    // The flag and the global pointer are set by hand, which gives the installed state without an
    // installation. Both are needed: the flag marks the level itself, the pointer is what must be
    // cleared.
    level->flags |= kq_base_flaginstalled;
    ptr_tglobalbase.installedlevel = level;
    kq_base_free(level);
    EXPECT_EQ(kq_testhooks_messages(capture), std::vector<std::string>{"Error, base is allready installed!"});
    EXPECT_EQ(kq_base_getinstalledbase(), nullptr);
}

TEST(kq_base, the_quit_value_counts_only_while_its_flag_is_set)
{
    kq_tbase level = {};
    // -1 stands for no quit value, which leaves 0 free as a value in its own right, as the set
    // below shows.
    EXPECT_EQ(kq_base_getflagquit(&level), -1);
    level.quitvalue = 5;
    EXPECT_EQ(kq_base_getflagquit(&level), -1) << "the flag is not set";
    kq_base_setflagquit(&level, 0);
    EXPECT_EQ(kq_base_getflagquit(&level), 0);
    EXPECT_EQ(level.flags, kq_base_flagquit);
    EXPECT_EQ(kq_base_getflagquit(nullptr), -1);
    // Each row holds a setter, its clearer, the getter and the bit they share. Every row runs on a
    // fresh zeroed record, so comparing the whole flags word also shows that no other bit was
    // touched.
    struct {
        void (*set)(kq_tbase *);
        void (*clear)(kq_tbase *);
        int (*get)(kq_tbase *);
        uint32_t bit;
    } const switches[] = {{kq_base_lock, kq_base_unlock, kq_base_getlock, kq_base_flaglock},
                          {kq_base_lockdisplay, kq_base_unlockdisplay, kq_base_getlockdisplay,
                           kq_base_flaglockdisplay}};
    for (const auto &s : switches) {
        kq_tbase l = {};
        s.set(&l);
        EXPECT_EQ(l.flags, s.bit);
        EXPECT_EQ(s.get(&l), 1);
        s.clear(&l);
        EXPECT_EQ(s.get(&l), 0);
        s.set(nullptr);
        EXPECT_EQ(s.get(nullptr), 0);
    }
    level.flags = kq_base_flaginstalled | kq_base_flagmanaging;
    EXPECT_EQ(kq_base_isinstalled(&level), 1);
    EXPECT_EQ(kq_base_ismanaging(&level), 1);
    EXPECT_EQ(kq_base_isinstalled(nullptr), 0);
}

// Getters of several values write zeros for a null level; single getters
// answer 0, null or -1.
TEST(kq_base, a_null_level_reads_as_zeros)
{
    // The outputs start at 7, so a getter that returns early without writing them is caught.
    float f[3] = {7, 7, 7};
    int i[4] = {7, 7, 7, 7};
    kq_base_getcamerapos(nullptr, &f[0], &f[1], &f[2]);
    EXPECT_EQ(f[0] + f[1] + f[2], 0.0f);
    kq_base_getcameraang(nullptr, &i[0], &i[1], &i[2]);
    EXPECT_EQ(i[0] | i[1] | i[2], 0);
    i[0] = i[1] = i[2] = i[3] = 7;
    kq_base_getglobalshadowcolor(nullptr, &i[0], &i[1], &i[2], &i[3]);
    EXPECT_EQ(i[0] | i[1] | i[2] | i[3], 0);
    int size = 7;
    // Points at a real address beforehand, so the null found afterwards must have been written by
    // the getter.
    uint8_t *bytes = reinterpret_cast<uint8_t *>(&size);
    kq_base_getzoz(nullptr, &size, &bytes);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(kq_base_getfield(nullptr), nullptr);
    EXPECT_EQ(kq_base_getname(nullptr), nullptr);
    EXPECT_EQ(kq_base_getimmediatelightxarray(nullptr), nullptr);
    EXPECT_EQ(kq_base_getprojectilexarray(nullptr), nullptr);
    EXPECT_EQ(kq_base_getworld3drendersequence(nullptr), 0);
    EXPECT_EQ(kq_base_getglobalshadowprecision(nullptr), 0.0f);
    EXPECT_EQ(kq_base_getindexedmodel(nullptr, 0), nullptr);
    EXPECT_EQ(kq_base_getmodelindex(nullptr, nullptr), -1);
    EXPECT_EQ(kq_base_getnbactor(nullptr), 0);
}

TEST(kq_base, camera_shadow_settings_and_counts_are_stored_as_given)
{
    kq_tbase level = {};
    // A full turn is 8192 steps, so masking on the way in would have left 9000 - 8192 = 808.
    kq_base_setcameraang(&level, 9000, -1, 3);
    int ax = 0, ay = 0, az = 0;
    kq_base_getcameraang(&level, &ax, &ay, &az);
    EXPECT_EQ(ax, 9000) << "unmasked";
    EXPECT_EQ(ay, -1);
    // 300 and -2 lie outside the range of a byte, so they come back just if the colour is stored
    // as whole ints without clamping.
    kq_base_setglobalshadowcolor(&level, 300, -2, 3, 4);
    int c[4] = {};
    kq_base_getglobalshadowcolor(&level, &c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ(c[0], 300);
    EXPECT_EQ(c[1], -2);
    kq_base_setworld3drendersequence(&level, -1);
    EXPECT_EQ(kq_base_getworld3drendersequence(&level), -1);
    kq_tmodel *models[2] = {reinterpret_cast<kq_tmodel *>(&c[0]), reinterpret_cast<kq_tmodel *>(&c[1])};
    // The count and the array are set directly; the array is a local, and this level is never
    // passed to kq_base_free.
    level.nbmodel = 2;
    level.model = models;
    EXPECT_EQ(kq_base_getnbmodel(&level), 2);
    EXPECT_EQ(kq_base_getindexedmodel(&level, 1), models[1]);
    // With two models the valid indexes are 0 and 1, so 2 and -1 are the nearest ones outside.
    EXPECT_EQ(kq_base_getindexedmodel(&level, 2), nullptr);
    EXPECT_EQ(kq_base_getindexedmodel(&level, -1), nullptr);
    EXPECT_EQ(kq_base_getmodelindex(&level, models[1]), 1);
    EXPECT_EQ(kq_base_getmodelindex(&level, reinterpret_cast<kq_tmodel *>(&ax)), -1);
}

TEST(kq_base, sequence_names_keep_63_characters)
{
    const std::string longname(100, 'q');
    kq_base_setsequence(longname.c_str(), 3, 4);
    EXPECT_EQ(std::string(kq_base_getsequencename()), longname.substr(0, 63));
    EXPECT_EQ(kq_base_getsequencetype(), 3);
    EXPECT_EQ(kq_base_getsequenceid(), 4);
    // A null name is stored as an empty string, while the type and id are still taken.
    kq_base_setnextsequence(nullptr, 5, 6);
    EXPECT_STREQ(kq_base_getnextsequencename(), "");
    EXPECT_EQ(kq_base_getnextsequencetype(), 5);
    EXPECT_EQ(kq_base_getnextsequenceid(), 6);
    // Empties the name again, as it would otherwise stay for the tests that run later in the same
    // program.
    kq_base_setsequence("", 0, 0);
    EXPECT_STREQ(kq_base_getsequencename(), "");
    auto *stream = reinterpret_cast<kq_tstream *>(&released);
    kq_base_setmemorycardstream(stream);
    EXPECT_EQ(kq_base_getmemorycardstream(), stream);
    // The stream pointer held the address of a counter, so it must not remain where other code
    // could use it as a stream.
    kq_base_setmemorycardstream(nullptr);
}

TEST(kq_base, fog_is_set_at_once_without_a_fade_and_fades_out_when_disabled)
{
    kq_tbase level = {};
    // The arguments are depth, density start, density, start, step, the three colours and the
    // fade. A depth of 0 turns the fog off, yet the other values are still stored.
    kq_base_enablefog(&level, 0, 1, 2, 3, 4, 5, 6, 7, 0);
    EXPECT_EQ(level.fogstate, kq_base_fogoff) << "no layers";
    EXPECT_EQ(level.fog.densitystart, 1);
    EXPECT_EQ(level.fog.blue, 7);
    kq_base_enablefog(&level, 8, 10, 20, 30, 40, 50, 60, 70, 0);
    EXPECT_EQ(level.fogstate, kq_base_fogon);
    EXPECT_EQ(level.fog.depth, 8);
    // A fade other than 0 sends the new values to fogtarget and leaves the current fog alone:
    // depth 8 stays while 9 waits in the target.
    kq_base_enablefog(&level, 9, 11, 21, 31, 41, 51, 61, 71, 4);
    EXPECT_EQ(level.fogstate, kq_base_fogfading);
    EXPECT_EQ(level.fogfadefactor, 4);
    EXPECT_EQ(level.fog.depth, 8) << "the display moves the current fog";
    EXPECT_EQ(level.fogtarget.depth, 9);
    // No display runs here to finish the fade, so the state is put back by hand before the fog is
    // disabled.
    level.fogstate = kq_base_fogon;
    // The target copies the current fog with depth and colour set to 0. Density, start and step
    // keep 10, 20, 30 and 40, so just the depth and the colour have anything to fade, with a
    // factor of 16.
    kq_base_disablefog(&level);
    EXPECT_EQ(level.fogstate, kq_base_fogfading);
    EXPECT_EQ(level.fogfadefactor, 16);
    const kq_tbasefog target = level.fogtarget;
    EXPECT_EQ(target.depth, 0);
    EXPECT_EQ(target.densitystart, 10);
    EXPECT_EQ(target.density, 20);
    EXPECT_EQ(target.start, 30);
    EXPECT_EQ(target.step, 40);
    EXPECT_EQ(target.red | target.green | target.blue, 0);
    EXPECT_EQ(level.fog.depth, 8) << "kept until the display fades it";
    EXPECT_EQ(level.fog.red, 50);
    kq_base_enablefog(nullptr, 1, 1, 1, 1, 1, 1, 1, 1, 1);
    kq_base_disablefog(nullptr);
}

// ---- camera control ----

TEST(kq_basecamera, following_a_point_places_the_camera_behind_it)
{
    // The point is (10, 20, 30), the height 50 and the distance 300. Unturned, y becomes 20 + 50 =
    // 70 and z becomes 30 + 300 = 330. At 2048 both go into y, 20 + 50 + 300 = 370, and z stays
    // 30. 10240 is 8192 + 2048, so it gives the same place.
    struct {
        int ax, ay, az;
        float x, y, z;
    } const cases[] = {
        {0, 0, 0, 10, 70, 330},      // height and distance straight behind
        {2048, 0, 0, 10, 370, 30},   // a quarter turn up: above by both
        {10240, 0, 0, 10, 370, 30},  // angles read through the tables' mask
    };
    for (const auto &c : cases) {
        kq_tbase level = {};
        // These go in as the point to follow and come back as the camera position, which is why
        // they are set anew for each case.
        float x = 10, y = 20, z = 30;
        kq_base_setcamerafollow(&level, &x, &y, &z, c.ax, c.ay, c.az, 50, 300);
        EXPECT_NEAR(x, c.x, 1e-3) << c.ax;
        EXPECT_NEAR(y, c.y, 1e-3) << c.ax;
        EXPECT_NEAR(z, c.z, 1e-3) << c.ax;
        EXPECT_EQ(level.camerax, x);
        EXPECT_EQ(level.cameray, y);
        EXPECT_EQ(level.cameraz, z);
        EXPECT_EQ(level.cameraanglex, c.ax) << "stored as passed";
    }
    float x = 1, y = 2, z = 3;
    kq_base_setcamerafollow(nullptr, &x, &y, &z, 0, 0, 0, 50, 300);
    // Without a level the caller's point is left as it was.
    EXPECT_EQ(x, 1.0f);
}

// y grows downward: a target straight below gives -2048, as a target just
// off the vertical does.
TEST(kq_basecamera, a_target_above_or_below_gives_a_quarter_turn)
{
    kq_tbase level = {};
    int ax = 0, ay = 0;
    kq_base_setcameratarget(&level, 5, 10, 7, 5.001f, 50, 7, &ax, &ay, 0);
    // Kept because the next call overwrites ax. It gives the sign that the exactly vertical case
    // has to agree with.
    const int nearvertical = ax;
    // x and z are equal here, so there is no sideways distance to take an angle from. The target
    // lies at 50 against the camera's 10, hence below.
    kq_base_setcameratarget(&level, 5, 10, 7, 5, 50, 7, &ax, &ay, 77);
    EXPECT_EQ(ax, -2048);
    EXPECT_NEAR(nearvertical, ax, 2);
    EXPECT_EQ(level.cameraanglex, -2048);
    EXPECT_EQ(level.cameraangley, ay);
    EXPECT_EQ(level.cameraanglez, 77);
    EXPECT_EQ(level.camerax, 5.0f);
    EXPECT_EQ(level.cameray, 10.0f);
    kq_base_setcameratarget(&level, 5, 10, 7, 5, -50, 7, &ax, &ay, 0);
    EXPECT_EQ(ax, 2048);
}

TEST(kq_basecamera, moving_turns_the_vector_by_the_camera_angles)
{
    kq_tbase level = {};
    kq_base_setcamerapos(&level, 100, 200, 300);
    kq_base_movecamera(&level, 0, 0, 0);
    EXPECT_EQ(level.camerax, 100.0f);
    // The vector is subtracted, not added: at zero angles (100, 200, 300) less (1, 2, 3) gives
    // (99, 198, 297).
    kq_base_movecamera(&level, 1, 2, 3);
    EXPECT_EQ(level.camerax, 99.0f);
    EXPECT_EQ(level.cameray, 198.0f);
    EXPECT_EQ(level.cameraz, 297.0f);
    // A half turn about y turns x and z around.
    kq_base_setcameraang(&level, 0, 4096, 0);
    kq_base_setcamerapos(&level, 0, 0, 0);
    // The half turn makes (1, 0, 1) into (-1, 0, -1), and subtracting that from the origin gives
    // (1, 0, 1).
    kq_base_movecamera(&level, 1, 0, 1);
    EXPECT_NEAR(level.camerax, 1.0f, 1e-5);
    EXPECT_NEAR(level.cameray, 0.0f, 1e-5);
    EXPECT_NEAR(level.cameraz, 1.0f, 1e-5);
}
