#include "kq_testfixtures.h"

#include <fstream>
#include <iterator>

#include "kq_field.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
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

void kq_chunkfiletest::SetUp()
{
    kq_dirtest::SetUp();
    kq_sys_setdebugmode(0);
    kq_lowmem_init(32u << 20);
    kq_scratchbuffer_install();
    kq_stream_install();
    kq_file_setcachesize(0);
    options = kq_field_new();
    kq_sys_setfield(options);
    kq_field_insertkey(options, "tolvenar_pack", "0", "int1limit(0,13)");
}

void kq_chunkfiletest::TearDown()
{
    kq_sys_setfield(nullptr);
    kq_field_free(options);
    EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr) << "a chunk was left open";
    EXPECT_EQ(ptr_tfileglobal.nbhandle, 0) << "a handle was left open";
    kq_stream_uninstall();
    kq_scratchbuffer_uninstall();
    kq_mem_uninstall();
    EXPECT_EQ(kq_lowmem_getnbusedblock(), 0);
    kq_lowmem_reset();
    kq_dirtest::TearDown();
}
