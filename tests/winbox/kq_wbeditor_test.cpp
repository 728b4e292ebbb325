#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_testfixtures.h"
#include "kq_wbeditor.h"
#include "kq_winboxwindow.h"

namespace {

namespace fs = std::filesystem;

std::string readfile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writefile(const fs::path &p, const std::string &s)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << s;
}

std::vector<std::string> lines(const std::string &s)
{
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

// The lines from the one equal to first up to the next empty line.
std::vector<std::string> block(const std::string &s, const std::string &first)
{
    std::vector<std::string> all = lines(s), out;
    bool in = false;
    for (const std::string &l : all) {
        if (l == first)
            in = true;
        if (in && l.empty())
            break;
        if (in)
            out.push_back(l);
    }
    return out;
}

size_t count(const std::string &s, const std::string &line)
{
    size_t n = 0;
    for (const std::string &l : lines(s))
        n += l == line;
    return n;
}

class kq_wbeditorfile : public kq_heaptest {
protected:
    void SetUp() override
    {
        kq_heaptest::SetUp();
        dir = fs::path(std::getenv("TMPDIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir);
        std::memset(&e, 0, sizeof e);
        kq_wbeditor_clear(&e);
    }
    void TearDown() override
    {
        kq_mem_dealloc(e.ressource);
        kq_heaptest::TearDown();
    }
    std::string path(const char *name) const { return (dir / name).string(); }
    kq_twbeditorressource &add(int type, int x, int y, const char *name, const char *text)
    {
        const int i = kq_wbeditor_append(&e, nullptr);
        kq_twbeditorressource &r = e.ressource[i];
        r.type = type;
        r.posx = x;
        r.posy = y;
        kq_str_copy(r.field[kq_wbeditor_name], name);
        kq_str_copy(r.field[kq_wbeditor_text], text);
        kq_wbeditor_tidy(&r);
        return r;
    }
    // Saved under name, the file's text.
    std::string save(const char *name = "w.rsc")
    {
        EXPECT_EQ(kq_wbeditor_savefile(&e, path(name).c_str()), 0);
        return readfile(path(name));
    }
    void load(const std::string &content, const char *name = "in.rsc")
    {
        writefile(path(name), content);
        kq_wbeditor_loadfile(&e, path(name).c_str());
    }
    fs::path dir;
    kq_twbeditor e;
};

std::string fixture(const char *name)
{
    return readfile(fs::path(KQ_TEST_SOURCE_DIR) / "winbox" / "fixtures" / name);
}

} // namespace

TEST_F(kq_wbeditorfile, a_new_window_saves_as_its_fixture)
{
    const std::string s = save();
    EXPECT_EQ(s, fixture("wbeditor_new.rsc"));
    EXPECT_EQ(s.find('\r'), std::string::npos);
    EXPECT_STREQ(e.filename, path("w.rsc").c_str());
}
