// The "Executable compiler" window on a real window with a software
// OpenGL: its picture against the golden one, then ticked, typed into and
// pressed until it writes the package.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_field.h"
#include "kq_fieldwindow.h"
#include "kq_filevirtual.h"
#include "kq_testglscript.h"
#include "kq_testdialog.h"
#include "kq_testexec.h"
#include "kq_testwinbox.h"
#include "kq_tolvenarexec.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace fs = std::filesystem;

namespace {

// The package lands in the test's own directory.
class kq_tolvenarexecwindow : public kq_testglscriptdirwindow {
protected:
    kq_ttestdialogwindowdriver dialog;
};

} // namespace

TEST_F(kq_tolvenarexecwindow, ticked_and_typed_it_matches_its_golden_and_generate_dsk_writes_a_package)
{
    kq_screen_clear();
    int n = dialog.click(4, kq_testexec_check("Linux x64", 2, 28));
    n = dialog.click(n + 6, kq_testexec_fieldclose(kq_tolvenar_execfieldlinuxx64));
    n = dialog.click(n + 6, kq_testexec_fieldclose(kq_tolvenar_execfieldlinuxx64b));
    n = dialog.click(n + 6, kq_testexec_input("Filevirtual file", 2, 78));
    kq_testglscript_text(kq_testglscript_later(n + 2), "game.dsk");
    kq_testglscript_key(kq_testglscript_later(n + 12), SDL_SCANCODE_RETURN);
    std::vector<uint16_t> shot;
    kq_testglscript.snapshots[kq_testglscript_later(n + 18)] = &shot;
    n = dialog.click(n + 20, kq_testdialog_button(kq_testexec_window, "Generate dsk ", 241, 135));
    dialog.click(n + 6, kq_testdialog_close(kq_testexec_window));
    EXPECT_EQ(kq_tolvenar_executablecompiler(), 0);

    ASSERT_EQ(shot.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(shot), "ide", "execcompiler"));
    ASSERT_TRUE(fs::exists(dir / "game.dsk"));
    kq_tfilevirtual *v = kq_filevirtual_insert("game.dsk", 0, "", 0);
    EXPECT_NE(v, nullptr);
    kq_filevirtual_delete(v);
}
