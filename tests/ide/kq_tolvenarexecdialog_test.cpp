// The "Executable compiler" window as the menu opens it, clicked through
// the dialog driver on the scripted host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kq_fieldwindow.h"
#include "kq_filevirtual.h"
#include "kq_testdialog.h"
#include "kq_testidewindow.h"
#include "kq_tolvenar_local.h"
#include "kq_tolvenarexec.h"
#include "kq_winboxmenu.h"

namespace fs = std::filesystem;

namespace {

constexpr kq_ttestdialogsize kq_execwindow{kq_tolvenar_exectitle, kq_tolvenar_execsizex, kq_tolvenar_execsizey};

// The middle of a control of the window, made in a probe the same way.
template <typename M> kq_ttestdialogpoint middle(M make)
{
    const kq_ttestdialogrect r = kq_testdialog_probe(kq_execwindow, make);
    return {r.x + r.w / 2, r.y + r.h / 2};
}

kq_ttestdialogpoint input(const char *name, int x, int y)
{
    return middle([&](kq_twbwindow *w) {
        static char value[512];
        kq_winbox_windowcreatecharinputressource(w, name, "", x, y, 58, value, 0);
        return name;
    });
}

kq_ttestdialogpoint check(const char *name, int x, int y)
{
    return middle([&](kq_twbwindow *w) {
        static int value;
        kq_winbox_windowcreatecheckboxressource(w, name, name, x, y, 1, 0, &value, 0);
        return name;
    });
}

// The IDE started, so that the bar holds the menu's rows.
class kq_tolvenarexecdialog : public kq_testidewindow {
protected:
    kq_tolvenarexecdialog() : kq_testidewindow(400) {}
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        ASSERT_EQ(kq_tolvenar_maininstall(), 1);
    }
    void TearDown() override
    {
        kq_tolvenar_mainuninstall();
        kq_testidewindow::TearDown();
    }
};

TEST_F(kq_tolvenarexecdialog, ticking_linux_x64_opens_its_two_fields_and_generate_dsk_writes_a_package_that_mounts)
{
    std::ofstream(dir / "start.zox", std::ios::binary) << "class bytes";
    kq_ttolvenarexec *probe = kq_tolvenar_execnew();
    const kq_ttestdialogpoint field1 = kq_testdialog_close(
        {"Linux x64 options", kq_field_windowsizex,
         kq_field_windowcalculatesizey(probe->field[kq_tolvenar_execfieldlinuxx64])});
    const kq_ttestdialogpoint field2 = kq_testdialog_close(
        {"Linux x64 options 2", kq_field_windowsizex,
         kq_field_windowcalculatesizey(probe->field[kq_tolvenar_execfieldlinuxx64b])});
    kq_tolvenar_execfree(probe);

    int n = dialog.click(2, check("Linux x64", 2, 28));
    n = dialog.click(n + 2, field1);
    n = dialog.click(n + 2, field2);
    n = dialog.click(n + 2, input("Init file", 2, 48));
    n = dialog.clicker.type(n, 0, "start.zox");
    n = dialog.click(n + 2, input("Filevirtual file", 2, 78));
    n = dialog.clicker.type(n, 0, "game.dsk");
    n = dialog.click(n + 2, kq_testdialog_button(kq_execwindow, "Generate dsk ", 241, 135));
    dialog.click(n + 2, kq_testdialog_close(kq_execwindow));
    ptr_ttolvenar.flags = 0;
    EXPECT_EQ(kq_tolvenar_menucommand(kq_winbox_getmenu(ptr_ttolvenar.menubar, "Tools", "Exe compiler")), 0);
    EXPECT_GE(host->framesbegun, n + 2) << "the window ran until its close box";
    ASSERT_TRUE(fs::exists(dir / "game.dsk"));
    kq_tfilevirtual *v = kq_filevirtual_insert("game.dsk", 0, "", 0);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(kq_filevirtual_getnbfile(v), 1);
    EXPECT_STREQ(kq_filevirtual_getfilename(v, 0), "init.zox");
    kq_filevirtual_delete(v);
}

} // namespace
