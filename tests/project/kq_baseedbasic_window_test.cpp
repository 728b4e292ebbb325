// The project's class windows on a real window with a software OpenGL:
// CTest runs this binary through scripts/run-engine.sh, which starts a
// virtual display when none is set.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kq_baseedbasic.h"
#include "kq_mem.h"
#include "kq_screen.h"
#include "kq_testglscript.h"
#include "kq_testbasic.h"
#include "kq_testdialog.h"
#include "kq_testwinbox.h"
#include "kq_texteditor.h"

namespace {

kq_ttestglscript &script = kq_testglscript;

constexpr kq_ttestdialogsize kq_test_property{"Zov basic property", 300, 79};

// The base window comes up first in SetUp and goes down last in TearDown, so the project is filled
// and emptied while the window exists.
class kq_baseedbasicwindow : public kq_testglscriptidlewindow {
protected:
    void SetUp() override
    {
        kq_testglscriptidlewindow::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // checked here before the project is touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        ptr_tbaseedproject = {};
        // The class a new project starts with.
        const int n = kq_testbasic_add("basic/level1.zov", "label main\n  end 0");
        ptr_tbaseedproject.basic[n].flags = kq_baseed_basicflagcompile | kq_baseed_basicflagautosave;
        kq_baseed_basicsetlevel(n, "level1");
        kq_baseed_basicsetzoxname(n, "level1.zox");
        kq_baseed_basicsetlocation(n, "src/level1.zov");
        kq_baseed_basicsetobject(n, 8, kq_mem_clearalloc(8));
    }
    void TearDown() override
    {
        // The list shrinks with each call, so index 0 is deleted until none is left. This precedes
        // the reset below, because the entries are reached through the struct.
        while (kq_baseed_getnbbasic() > 0)
            kq_baseed_deletebasic(0);
        ptr_tbaseedproject = {};
        kq_testglscriptidlewindow::TearDown();
    }
    kq_ttestdialogwindowdriver dialog;
};

TEST_F(kq_baseedbasicwindow, the_property_window_shows_the_class_and_closes_by_its_box)
{
    kq_screen_clear();
    std::vector<uint16_t> shown;
    script.snapshots[8] = &shown;
    // The click is queued before the modal call, which returns only when the window closes. It
    // comes at 12, after the snapshot at 8, so the picture shows the window still open.
    dialog.click(12, kq_testdialog_close(kq_test_property));
    EXPECT_EQ(kq_baseed_basicproperty(0), 0);
    // Without a snapshot the vector stays empty, and the golden comparison is not reached.
    ASSERT_EQ(shown.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(shown), "project", "basicproperty"));
    EXPECT_EQ(ptr_tbaseedproject.basic[0].flags, kq_baseed_basicflagcompile | kq_baseed_basicflagautosave);
}

} // namespace
