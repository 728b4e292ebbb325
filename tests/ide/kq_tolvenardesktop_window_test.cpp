// The first desktop frame on a real window with a software OpenGL: CTest
// runs this binary through scripts/run-engine.sh, which starts a virtual
// display when none is set.
#include <gtest/gtest.h>

#include <string>

#include "kq_baseed.h"
#include "kq_field.h"
#include "kq_sys.h"
#include "kq_testeditorlend.h"
#include "kq_testglscript.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar_local.h"

namespace {

class kq_tolvenardesktopwindow : public kq_testglscriptwindow {};

} // namespace

TEST_F(kq_tolvenardesktopwindow, the_first_desktop_frame_shows_as_on_the_null_present)
{
    kq_tolvenar_seteditorlend(&kq_testeditorlend_withoutview);
    kq_tolvenar_updateoption();
    kq_baseed_install();
    kq_tolvenar_setdesktopdefaults();
    kq_tolvenar_buildmenubar();
    kq_screen_clear();
    kq_testwinbox_goldenconsole();
    kq_tolvenar_display();
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_shown(), "ide", "desktop-640"));
    kq_tolvenar_mainuninstall();
    kq_tolvenar_seteditorlend(nullptr);
    kq_baseed_uninstall();
    kq_field_free(kq_sys_getfield());
    kq_sys_setfield(nullptr);
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}

TEST_F(kq_tolvenardesktopwindow, the_base_tree_open_on_models_and_actors_shows_as_on_the_null_present)
{
    kq_tolvenar_seteditorlend(&kq_testeditorlend_withoutview);
    kq_tolvenar_updateoption();
    kq_baseed_install();
    kq_tolvenar_setdesktopdefaults();
    kq_tolvenar_buildmenubar();
    kq_testeditorlend_treelevel();
    kq_screen_clear();
    kq_testwinbox_goldenconsole();
    kq_tolvenar_display();
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_shown(), "ide", "desktop-tree-640"));
    kq_tolvenar_mainuninstall();
    kq_tolvenar_seteditorlend(nullptr);
    kq_baseed_uninstall();
    kq_field_free(kq_sys_getfield());
    kq_sys_setfield(nullptr);
    for (const std::string &line : capture.console)
        EXPECT_EQ(line.find("Memory block"), std::string::npos) << line;
}
