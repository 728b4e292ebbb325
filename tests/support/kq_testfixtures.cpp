#include "kq_testfixtures.h"

#include <fstream>
#include <iterator>

#include "kq_lowmem.h"
#include "kq_sys.h"

namespace fs = std::filesystem;

void kq_heaptest::SetUp()
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(4u << 20);
}

void kq_heaptest::TearDown()
{
    kq_lowmem_reset();
    kq_sys_setdebugmode(0);
}

void kq_dirtest::SetUp()
{
    saved = fs::current_path();
    dir = fs::path(std::getenv("TMPDIR")) /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    dir = fs::canonical(dir);
    fs::current_path(dir);
}

void kq_dirtest::TearDown()
{
    fs::current_path(saved);
    fs::remove_all(dir);
}

std::string readall(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeall(const fs::path &p, const std::string &bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
