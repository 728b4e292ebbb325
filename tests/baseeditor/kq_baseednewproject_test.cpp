/*
 * Makes new projects on the real file system and checks what a good name leaves on disk and what a
 * bad one leaves untouched. The fixture points the global start-up directory at "bin/" in the
 * test's tree, so the workspaces are expected beside "bin". The first test then reads the written
 * project file back into the editor's own tables, which the tear-down frees.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../project/kq_testbasic.h"
#include "kq_baseedbasic.h"
#include "kq_baseedproject.h"
#include "kq_baseedprojectfile.h"
#include "kq_field.h"
#include "kq_str.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_tolvenarexec.h"

namespace fs = std::filesystem;

namespace {

bool has_line(const std::vector<std::string> &lines, const std::string &text)
{
    for (const std::string &l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// A start-up directory "bin/" in the test's tree, without "workspaces".
class kq_baseednewprojecttest : public kq_testproject {
protected:
    kq_ttolvenarexec *exec = nullptr;
    std::string startup;
    void SetUp() override
    {
        kq_testproject::SetUp();
        fs::create_directories(dir / "bin");
        // The start-up directory is a global, so its value is kept for TearDown to put back; later
        // tests would otherwise see a path in this test's tree.
        startup = ptr_ttolvenar.startupdirectory;
        kq_str_copy(ptr_ttolvenar.startupdirectory, (dir / "bin").string().append("/").c_str());
        exec = kq_tolvenar_execnew();
    }
    void TearDown() override
    {
        kq_tolvenar_execfree(exec);
        kq_str_copy(ptr_ttolvenar.startupdirectory, startup.c_str());
        kq_baseedprojectfile_free();
        kq_testproject::TearDown();
    }
};

TEST_F(kq_baseednewprojecttest, new_project_makes_the_workspace_its_directories_and_a_project_of_two_classes)
{
    kq_str_copy(exec->name, "mygame");
    ASSERT_EQ(kq_tolvenar_execnewproject(exec), 0);
    const fs::path workspace = dir / "workspaces" / "mygame";
    EXPECT_EQ(fs::current_path(), workspace);
    for (const char *d : kq_tolvenar_execdirectories)
        EXPECT_TRUE(fs::is_directory(workspace / d)) << d;
    EXPECT_TRUE(has_line(capture.console, kq_tolvenar_execnewprojectdone));
    // An empty table here shows that the two entries counted below come from the file read next.
    EXPECT_EQ(kq_baseed_getnbbasic(), 0) << "the project was freed";
    ASSERT_EQ(kq_baseedprojectfile_read("mygame.prj"), 0);
    ASSERT_EQ(kq_baseed_getnbbasic(), 2);
    EXPECT_STREQ(kq_winbox_texteditorgetname(kq_baseed_getindexedbasic(0)), "basic/level1.zoh");
    EXPECT_STREQ(kq_winbox_texteditorgetname(kq_baseed_getindexedbasic(1)), "basic/level1.zov");
    EXPECT_EQ(kq_baseed_basicgetflagautosave(0), 1);
    EXPECT_EQ(kq_baseed_basicgetflagcompile(0), 0);
    EXPECT_EQ(kq_baseed_basicgetflagcompile(1), 1);
    EXPECT_EQ(kq_baseed_basicgetflagautosave(1), 1);
    EXPECT_STREQ(kq_baseed_basicgetlevel(0), "");
    EXPECT_STREQ(kq_baseed_basicgetlevel(1), "level1");
    EXPECT_EQ(kq_field_getnbkey(kq_baseed_projectgetfield()), 34);
}

TEST_F(kq_baseednewprojecttest, a_name_that_would_leave_the_workspaces_is_refused_before_anything_is_made)
{
    // Taken from "workspaces", "../x" leads to "x" in the root of the tree, the path checked
    // below, and "a/b" to a directory within another.
    for (const char *name : {"../x", "a/b"}) {
        kq_str_copy(exec->name, name);
        EXPECT_EQ(kq_tolvenar_execnewproject(exec), -1) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "workspaces"));
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_EQ(fs::current_path(), dir);
    EXPECT_TRUE(has_line(capture.console, kq_tolvenar_execbadname));
}

} // namespace
