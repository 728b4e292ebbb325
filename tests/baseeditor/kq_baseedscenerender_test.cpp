/*
 * Checks how a camera flight becomes animation keys, and how the scene tools write rendered frames
 * and record such a flight. The first tests fill a recording by hand and pass it to
 * kq_baseed_recordkeys with a length in 8 ms steps, then read the keys back from a bare scene. The
 * later ones run the whole tools in the scripted IDE, where clicks and keys must be queued on
 * coming frames before the tool is called, because the call returns only when the tool has ended.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testidewindow.h"
#include "kq_winboxwindow.h"

namespace fs = std::filesystem;

namespace {

// Samples every 8 ms: sample k at time k + 1.
kq_tbaseedrecording samples(int n)
{
    kq_tbaseedrecording r;
    for (int k = 0; k < n; k++) {
        // Room is made before each add, here and wherever a recording is filled.
        r.grow();
        const float p[3] = {10.0f * static_cast<float>(k), 0, 0};
        const int32_t a[3] = {0, 0, 0};
        r.add(k + 1, p, a);
    }
    return r;
}

// Needs no window or host: the conversion works on a scene and a recording alone.
class kq_baseedrecordkeys : public ::testing::Test {
protected:
    kq_tscn3d *scene = kq_scn3d_new();
    void TearDown() override { kq_scn3d_free(scene); }
    // Reads back the second of the key's three angles, the one the turn test varies.
    int yaw(int key)
    {
        float x = 0, y = 0, z = 0;
        int ax = 0, ay = 0, az = 0;
        kq_scn3d_getcameraanimangle(scene, key, &x, &y, &z, &ax, &ay, &az);
        return ay;
    }
};

TEST_F(kq_baseedrecordkeys, a_recording_of_2000_ms_gives_250_keys_on_its_path)
{
    const kq_tbaseedrecording r = samples(250);
    EXPECT_GE(r.room, 250u);
    kq_baseed_recordkeys(scene, &r, 2000 >> 3);
    ASSERT_EQ(kq_scn3d_getnbcameraanim(scene), 250);
    float x = 0, y = 0, z = 0;
    int ax = 0, ay = 0, az = 0;
    kq_scn3d_getcameraanimangle(scene, 101, &x, &y, &z, &ax, &ay, &az);
    // Sample 100 carries time 101 and x = 10 * 100, so key 101 must lie at 1000; keys are looked
    // up by sample time, not by sample number.
    EXPECT_NEAR(x, 1000.0f, 1.0f) << "on the spline through the samples";
}

// 8100 then 100 turns the shorter way, through 0.
TEST_F(kq_baseedrecordkeys, a_turn_from_8100_to_100_passes_through_0)
{
    kq_tbaseedrecording r;
    const float p[3] = {};
    for (int k = 0; k < 2; k++) {
        r.grow();
        const int32_t a[3] = {0, k == 0 ? 8100 : 100, 0};
        // The samples stand at steps 0 and 2, which leaves key 1 halfway between them.
        r.add(2 * k, p, a);
    }
    kq_baseed_recordkeys(scene, &r, 3);
    ASSERT_EQ(kq_scn3d_getnbcameraanim(scene), 3);
    // The % operator keeps the sign, so the second modulo brings a negative angle into 0..8191.
    // The short way is 184 units and its middle is 8192, which becomes 0; the long way would give
    // about 4100.
    const int mid = ((yaw(1) % 8192) + 8192) % 8192;
    EXPECT_TRUE(mid < 100 || mid > 8092) << mid;
}

// 7 ms frames give two samples in one 8 ms step now and then: no division
// by their span, every key finite; a single 7 ms frame gives no key.
TEST_F(kq_baseedrecordkeys, samples_sharing_a_step_give_finite_keys_and_7_ms_alone_none)
{
    kq_tbaseedrecording r;
    int clock = 0;
    for (int k = 0; k < 40; k++) {
        clock += 7;
        r.grow();
        const float p[3] = {static_cast<float>(k), 0, 0};
        const int32_t a[3] = {100 * k, 50 * k, 0};
        // Clocks 56 and 63 both shift down to step 7. The 40 samples end at 280 ms, so they give
        // 35 keys.
        r.add(clock >> 3, p, a);
    }
    kq_baseed_recordkeys(scene, &r, clock >> 3);
    ASSERT_EQ(kq_scn3d_getnbcameraanim(scene), clock >> 3);
    for (int key = 0; key < (clock >> 3); key++) {
        float x = 0, y = 0, z = 0;
        int ax = 0, ay = 0, az = 0;
        kq_scn3d_getcameraanimangle(scene, key, &x, &y, &z, &ax, &ay, &az);
        EXPECT_TRUE(std::isfinite(x)) << key;
        EXPECT_LT(std::abs(ay % 8192), 8192) << key;
        EXPECT_GT(ay, -100000) << key << ": no overflow from a division by 0";
    }
    kq_tscn3d *other = kq_scn3d_new();
    kq_tbaseedrecording one;
    one.grow();
    const float p[3] = {};
    const int32_t a[3] = {};
    // 7 >> 3 is 0, so both the sample's time and the recording's length are 0.
    one.add(7 >> 3, p, a);
    kq_baseed_recordkeys(other, &one, 7 >> 3);
    EXPECT_EQ(kq_scn3d_getnbcameraanim(other), 0);
    kq_scn3d_free(other);
}

// The tools on the scripted host, the software back end.
class kq_baseedscenerender : public kq_testidewindow {
protected:
    kq_baseedscenerender() : kq_testidewindow(600) {}
    kq_tscn3d *scene = nullptr;
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        scene = kq_scn3d_new();
        kq_scn3d_createsphere(scene, "s", 0, 0, 0, 256, 8, 0, 2, 255, 255, 0, 0);
        ptr_tbaseed.camerapos[0] = ptr_tbaseed.camerapos[1] = 0;
        ptr_tbaseed.camerapos[2] = 1000;
    }
    void TearDown() override
    {
        // The recorder test forces the timer; resetting it here keeps the forced step out of later
        // tests.
        kq_sys_forcetimer(0);
        kq_scn3d_free(scene);
        kq_testidewindow::TearDown();
    }
    // The value dialog answered with a typed number, then Ok.
    int answer(int n, const std::string &text) const
    {
        // A probe button placed at the input's position gives its rectangle in pixels, so the
        // click follows the dialog's real layout. The returned frame number lets the caller queue
        // the next dialog after this one.
        const kq_ttestdialogsize d{"Probe", 136, 26};
        const kq_ttestdialogrect input = kq_testdialog_probe(d, [](kq_twbwindow *w) {
            kq_winbox_windowcreatebuttonressource(w, "At", "At", nullptr, 2, 2, 0, 0, 0);
            return "At";
        });
        const int next = dialog.clicker.type(dialog.click(n, {input.x + 4, input.y + 4}), 8, text);
        return dialog.click(next, kq_testdialog_button(d, "Ok", 3, 14));
    }
};

// render0000.bvf chosen, start 9998, 10 a second: exactly the last two
// frames, screen-sized 16-bit pictures packed at level 2.
TEST_F(kq_baseedscenerender, start_9998_writes_exactly_render9998_and_render9999)
{
    {
        // The inner block closes the stream, so the file is complete on disk before the file
        // selector lists it.
        std::ofstream("render0000.bvf") << "x";
    }
    // The same pixels from the worker pool and from one thread.
    for (int multicore : {1, 0}) {
        SCOPED_TRACE(multicore);
        kq_field_setnamedkeyint(kq_sys_getfield(), "render_multicore", multicore);
        int n = dialog.file(host->framesbegun + 3, 0);
        n = answer(n + 1, "9998");
        answer(n + 1, "10");
        // The scene is shared by both passes, so its clock starts again from 0; at 10 frames a
        // second the two pictures stand at counts 0 and 10.
        kq_scn3d_setcount(scene, 0);
        EXPECT_EQ(kq_baseed_scn3drender(scene), 0);
        EXPECT_EQ(kq_scn3d_getcount(scene), 10u) << "the second frame's clock, not its number";
        int written = 0;
        for (const auto &e : fs::directory_iterator("."))
            if (e.path().extension() == ".bvf")
                written++;
        EXPECT_EQ(written, 3) << "the chosen file and two frames";
        for (const char *name : {"render9998.bvf", "render9999.bvf"}) {
            SCOPED_TRACE(name);
            std::ifstream f(name, std::ios::binary);
            char head[4] = {};
            f.read(head, 4);
            EXPECT_EQ(std::string(head, 4), "BVLD");
            kq_tbitmap *b = kq_bitmap_load(name);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->sizex, kq_screen_getsizex());
            EXPECT_EQ(b->sizey, kq_screen_getsizey());
            EXPECT_EQ(b->bitpixel, 16);
            EXPECT_EQ(b->crunch, 2);
            // Unpacked first, since the hash below walks sizex * sizey * 2 raw bytes.
            kq_bitmap_crunch(b, 0);
            // A 32-bit FNV-1a hash, relying on unsigned wrap-around; one expected value for both
            // passes proves the pixels do not depend on threading.
            uint32_t h = 2166136261u;
            for (int i = 0; i < b->sizex * b->sizey * 2; i++)
                h = (h ^ b->picture[i]) * 16777619u;
            // The red sphere in the middle of black, at both clocks.
            EXPECT_EQ(h, 0xe7c7d745u) << std::hex << h;
            kq_bitmap_free(b);
            // Removed so that the second pass must write its own frames and cannot pass on those
            // of the first.
            fs::remove(name);
        }
    }
}

// Forced 8 ms frames until a typed Escape: a key for each 8 ms recorded.
TEST_F(kq_baseedscenerender, the_recorder_makes_a_key_per_8_ms_of_its_flight)
{
    // A forced step of 8 ms is 1000 / 8 = 125 frames a second, the figure expected on the console
    // below.
    kq_sys_forcetimer(8);
    host->key(250, 41, true);
    host->key(251, 41, false);
    EXPECT_EQ(kq_baseed_scn3drecordcamera(scene), 0);
    const int frames = host->framesbegun;
    // Escape comes at frame 250, and frames spent before recording starts give no key, hence the
    // looser lower bound; one key per frame is the upper limit.
    EXPECT_GT(kq_scn3d_getnbcameraanim(scene), 200);
    EXPECT_LE(kq_scn3d_getnbcameraanim(scene), frames);
    EXPECT_NE(std::find(capture.console.begin(), capture.console.end(), "Fps: 125.00000"), capture.console.end())
        << (capture.console.empty() ? "" : capture.console.back());
}

} // namespace
