// The driver's 3D back end from a script on a real window (CTest runs this
// binary through scripts/run-engine.sh, on a virtual display with a
// software OpenGL).
#include <gtest/gtest.h>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_eng3d.h"
#include "kq_testglwindow.h"
#include "kq_testscript.h"

namespace {

using kq_driverbindwindow = kq_testglwindow;

TEST_F(kq_driverbindwindow, a_script_draws_a_red_triangle_through_the_back_end)
{
    // The pipeline on the card: its camera and clipping make the frame.
    kq_eng3d_install(kq_eng3d_flagoutput | kq_eng3d_flaghardware, 100);
    kq_eng3d_setbackgroundcolor(0, 0, 255);
    ASSERT_NE(kq_eng3d_getflag() & kq_eng3d_flaghardware, 0u);
    {
        kq_testscript s("driver_triangle.zov");
        ASSERT_NE(s.cls, nullptr);
        ASSERT_EQ(s.run(), 0);
    }
    const kq_ttestframe f = kq_testglwindow_read(kq_testwinbox_width, kq_testwinbox_height);
    const uint16_t centre = f.pixels[static_cast<size_t>(kq_testwinbox_height / 2) * kq_testwinbox_width +
                                     kq_testwinbox_width / 2];
    EXPECT_EQ(centre, 0xf800) << std::hex << centre;
    EXPECT_EQ(f.pixels[0], 0x001f) << "the background around it";
    kq_eng3d_uninstall();
}

} // namespace
