#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_filevirtual.h"
#include "kq_str.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testprogram.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_tolvenarexec.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

bytes file_of(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path &p, const std::string &text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// The stored names of an image mounted at offset with that password.
Names names_of(const char *image, int offset, const char *password, int crypttype)
{
    Names out;
    kq_tfilevirtual *v = kq_filevirtual_insert(image, offset, password, crypttype);
    if (v == nullptr)
        return {"<not mounted>"};
    for (int i = 0; i < kq_filevirtual_getnbfile(v); i++)
        out.emplace_back(kq_filevirtual_getfilename(v, i));
    kq_filevirtual_delete(v);
    return out;
}

bool has_line(const std::vector<std::string> &lines, const std::string &text)
{
    for (const std::string &l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// The engine up without a display and without a game of its own, in a
// directory of the test's own, which is also the start-up directory.
class kq_tolvenarexecpackage : public kq_dirtest {
protected:
    kq_ttestcapture capture;
    kq_ttolvenarexec *exec = nullptr;

    void SetUp() override
    {
        kq_dirtest::SetUp();
        kq_tdriverhooks hooks{};
        kq_testhooks_fill(&hooks, capture);
        kq_driver_sethooks(&hooks);
        kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
        ASSERT_EQ(kq_tolvenar_install(kq_tolvenar_modebare), 1);
        exec = kq_tolvenar_execnew();
        kq_winbox_texteditordeleteallline(exec->filelist);
        capture.console.clear();
    }
    void TearDown() override
    {
        kq_tolvenar_execfree(exec);
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        kq_driver_sethooks(nullptr);
        kq_dirtest::TearDown();
    }

    void set(char *field, const char *text) { kq_str_copy(field, text); }
    void line(const char *text) { kq_winbox_texteditorappendline(exec->filelist, text); }

    // A Zov start script that prints its text, a splash picture and one
    // listed file, built into "game.dsk".
    void gamepackage(const std::string &text)
    {
        write_file(dir / "game.zov", "class game\nimport all\nlabel main\nkq_driver_printconsol(string::\"" + text +
                                         "\")\nret\n");
        write_file(dir / "splash.bvf", "not a real picture, only bytes");
        write_file(dir / "data.txt", "payload");
        set(exec->initfile, "game.zov");
        set(exec->splashfile, "splash.bvf");
        set(exec->packagefile, "game.dsk");
        line("file(\"data.txt\",\"data.txt\")");
        ASSERT_EQ(kq_tolvenar_execgeneratedsk(exec), 0);
    }
};

TEST_F(kq_tolvenarexecpackage, a_zov_start_script_a_splash_and_a_file_make_exactly_three_names_in_order)
{
    gamepackage("hello");
    EXPECT_EQ(names_of("game.dsk", 0, "", 0), (Names{"init.zoc", "splashscreen.pak", "data.txt"}));
    EXPECT_TRUE(fs::exists(dir / "init.zoz"));
    EXPECT_TRUE(fs::exists(dir / "init.zoc"));
    EXPECT_FALSE(fs::exists(dir / "init.zox"));
    const bytes zoc = file_of(dir / "init.zoc");
    fs::remove(dir / "init.zoc");
    fs::remove(dir / "data.txt");
    kq_tolvenar_execextractdsk(exec);
    EXPECT_EQ(file_of(dir / "init.zoc"), zoc);
    EXPECT_EQ(file_of(dir / "data.txt"), (bytes{'p', 'a', 'y', 'l', 'o', 'a', 'd'}));
    EXPECT_TRUE(fs::exists(dir / "splashscreen.pak"));
}

TEST_F(kq_tolvenarexecpackage, a_class_file_is_stored_as_init_with_its_extension_in_lower_case)
{
    const std::vector<std::pair<const char *, Names>> cases = {
        {"GAME.ZOX", {"init.zox"}}, {"a.Zoz", {"init.zoz"}}, {"b.zoc", {"init.zoc"}}, {"c.txt", {}}};
    set(exec->packagefile, "p.dsk");
    for (const auto &[name, stored] : cases) {
        write_file(dir / name, "class bytes");
        set(exec->initfile, name);
        ASSERT_EQ(kq_tolvenar_execgeneratedsk(exec), 0);
        EXPECT_EQ(names_of("p.dsk", 0, "", 0), stored) << name;
    }
}

TEST_F(kq_tolvenarexecpackage, the_list_s_lines_add_files_and_sorted_directory_slices_and_skip_other_words)
{
    fs::create_directories(dir / "pics");
    for (const char *n : {"c.bvf", "A.bvf", "b.bvf"})
        write_file(dir / "pics" / n, n);
    write_file(dir / "data.txt", "x");
    set(exec->packagefile, "p.dsk");
    line("file(\"missing.txt\",\"m.txt\")");
    line("note(\"data.txt\",\"note.txt\")");
    line("dir(\"pics\",\"gfx\",1,1)");
    line("");
    line("FILE(\"data.txt\",\"d.txt\")");
    ASSERT_EQ(kq_tolvenar_execgeneratedsk(exec), 0);
    EXPECT_EQ(names_of("p.dsk", 0, "", 0), (Names{"gfx/b.bvf", "d.txt"}));
    EXPECT_TRUE(has_line(capture.console, "Error: File not found:"));
}

TEST_F(kq_tolvenarexecpackage, without_a_package_file_the_message_and_nothing_written)
{
    set(exec->initfile, "x.zox");
    write_file(dir / "x.zox", "class bytes");
    EXPECT_EQ(kq_tolvenar_execgeneratedsk(exec), -1);
    EXPECT_TRUE(has_line(capture.console, "No dsk file defined!"));
    Names files;
    for (const auto &e : fs::directory_iterator(dir))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, Names{"x.zox"});
}

} // namespace
