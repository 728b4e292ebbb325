/*
 * Builds test fixtures in layers: a small heap, a working directory of the test's own, or both,
 * with scratch buffers, streams, threads or plugins on top. Each layer is released before the heap
 * beneath it is reset, and several fixtures check on the way down that no block is left. Those
 * counts come after kq_mem_uninstall, because the tracked allocator's own pools would otherwise be
 * counted as live. The helpers at the end build chunk bytes for comparison or input.
 */
#include "kq_testfixtures.h"

#include "kq_zov.h"
#include "kq_zovcompile.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "kq_crunch.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_memsecure.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_thread.h"

namespace fs = std::filesystem;

void kq_heaptest::SetUp()
{
    kq_sys_setdebugmode(kq_sys_debugdefault);
    kq_lowmem_init(4u << 20);
}

void kq_heaptest::TearDown()
{
    kq_lowmem_reset();
    kq_sys_setdebugmode(kq_sys_debugdefault);
}

void kq_dirtest::SetUp()
{
    saved = fs::current_path();
    // TMPDIR must be set, since a path cannot be built from a null pointer.
    dir = fs::path(std::getenv("TMPDIR")) /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Resolves symbolic links, so dir can be compared with paths derived from the current
    // directory; the directory must exist by now.
    dir = fs::canonical(dir);
    fs::current_path(dir);
}

void kq_dirtest::TearDown()
{
    // Steps out of the directory before it is removed.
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

int liveblocks()
{
    // Counting has a side effect: the tracked allocator is uninstalled first, so its pools are not
    // included.
    kq_mem_uninstall();
    return kq_lowmem_getnbusedblock();
}

void kq_scratchheaptest::SetUp()
{
    kq_heaptest::SetUp();
    kq_scratchbuffer_install();
}

void kq_scratchheaptest::TearDown()
{
    kq_scratchbuffer_uninstall();
    kq_heaptest::TearDown();
}

void kq_scratchbuffertest::TearDown()
{
    kq_scratchbuffer_uninstall();
    // Buffers beyond the pools were byte streams.
    if (ptr_tglobalstream != nullptr)
        kq_stream_uninstall();
    // The tracked allocator's own small-block pools are the only
    // blocks that may stay.
    kq_mem_uninstall();
    for (int c = 0; c < kq_scratchbuffer_nbclass; c++)
        EXPECT_EQ(kq_scratchbuffer_getpool(c), nullptr) << c;
    EXPECT_EQ(kq_lowmem_getnbusedblock(), 0);
    kq_heaptest::TearDown();
}

void kq_streamtest::SetUp()
{
    kq_scratchheaptest::SetUp();
    kq_stream_install();
}

void kq_streamtest::TearDown()
{
    // Streams go before the scratch buffers they were installed over, and the tracked allocator
    // goes last, just ahead of the count.
    kq_stream_uninstall();
    kq_scratchbuffer_uninstall();
    kq_mem_uninstall();
    EXPECT_EQ(ptr_tglobalstream, nullptr);
    EXPECT_EQ(kq_lowmem_getnbusedblock(), 0);
    kq_heaptest::TearDown();
}

void kq_memsecuretest::TearDown()
{
    EXPECT_EQ(ptr_tmemsecure.pools, nullptr);
    kq_mem_uninstall();
    EXPECT_EQ(kq_lowmem_getnbusedblock(), 0);
    kq_heaptest::TearDown();
}

void kq_thread_pool::SetUp()
{
    kq_heaptest::SetUp();
    baseline = liveblocks();
}

void kq_thread_pool::TearDown()
{
    // The install count is negative once nothing is installed, so this also undoes nested
    // installations a test left behind.
    while (kq_thread_getinstallcount() >= 0)
        kq_thread_uninstall();
    kq_thread_forcenbcore(0);
    EXPECT_EQ(liveblocks(), baseline) << "the pool left blocks behind";
    kq_heaptest::TearDown();
}

void kq_thread_pool::install(int cores)
{
    // The core count is forced first so that the installation sees it. A failed ASSERT leaves only
    // this function, and the calling test runs on unless it checks for the failure.
    kq_thread_forcenbcore(cores);
    ASSERT_EQ(kq_thread_install(), 0);
}

std::vector<std::string> ranlog;

void kq_plugin_registry::SetUp()
{
    kq_heaptest::SetUp();
    kq_plugin_install();
    ranlog.clear();
    baseline = liveblocks();
}

void kq_plugin_registry::TearDown()
{
    kq_plugin_uninstall();
    // A module's phase 0 merges its script header into the compile state.
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    // Either table being present means a module's header was merged; otherwise there is nothing to
    // finish and the scratch buffers stay as they are.
    if (st.definenames != nullptr || st.functionnames != nullptr) {
        st.currenttype = -1;
        kq_zov_finishprecompilation();
        st.nberror = 0;
        kq_scratchbuffer_uninstall(); // the unpacking's pools
        kq_scratchbuffer_install();
    }
    EXPECT_EQ(liveblocks(), baseline) << "registry left blocks behind";
    kq_heaptest::TearDown();
}

void setimport(const char *name, int phase)
{
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    // The cast only drops const for the untyped parameter slot.
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>(name));
    kq_plugin_callbacksetintparameter(2, phase);
}

void kq_scratchdirtest::SetUp()
{
    kq_dirtest::SetUp();
    kq_sys_setdebugmode(kq_sys_debugdefault);
    kq_lowmem_init(heapsize);
    kq_scratchbuffer_install();
    kq_file_setcachesize(0);
}

void kq_scratchdirtest::TearDown()
{
    expectclosed();
    releaseall();
}

void kq_scratchdirtest::expectclosed()
{
    EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr) << "a chunk was left open";
    EXPECT_EQ(ptr_tfileglobal.nbhandle, 0) << "a handle was left open";
}

// Kept apart from expectclosed so that a derived fixture can shut down its own layer between the
// check and the release.
void kq_scratchdirtest::releaseall()
{
    kq_scratchbuffer_uninstall();
    kq_mem_uninstall();
    EXPECT_EQ(kq_lowmem_getnbusedblock(), 0);
    kq_lowmem_reset();
    kq_dirtest::TearDown();
}

void kq_chunkfiletest::SetUp()
{
    kq_scratchdirtest::SetUp();
    kq_stream_install();
    options = kq_field_new();
    kq_sys_setfield(options);
    kq_field_insertkey(options, "tolvenar_pack", "0", "int1limit(0,13)");
}

void kq_chunkfiletest::TearDown()
{
    // Detached before it is freed, so the system layer is not left pointing at a dead field.
    kq_sys_setfield(nullptr);
    kq_field_free(options);
    // Same sequence as the base TearDown, with the stream layer removed in the middle, before the
    // scratch buffers go.
    expectclosed();
    kq_stream_uninstall();
    releaseall();
}

namespace kq_chunkbytes {

// Low byte first: 258 gives 02 01 00 00. The unsigned cast makes negative values shift in zeros,
// so -1 gives four FF bytes.
std::string le32(int v)
{
    std::string b(4, 0);
    for (int i = 0; i < 4; i++)
        b[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
    return b;
}

std::string le16(int v)
{
    // Only the low 16 bits are kept.
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}

std::string f32(float v)
{
    uint32_t u;
    // Copies the bit pattern instead of converting the value: 1.0f becomes 3F800000 and is stored
    // as 00 00 80 3F.
    std::memcpy(&u, &v, 4);
    return le32(static_cast<int>(u));
}

std::string chunk(const char *tag, const std::string &payload)
{
    // Exactly four bytes of the tag are read, and the stored length includes the 8-byte header, so
    // a 5-byte payload records 13.
    return std::string(tag, 4) + le32(static_cast<int>(payload.size()) + 8) + payload;
}

std::string packed(const std::string &src, int level)
{
    std::vector<uint8_t> in(src.begin(), src.end());
    std::vector<uint8_t> out(static_cast<size_t>(kq_crunch_getsize(static_cast<int>(src.size()))));
    // Holds the source size going in and is then used as the packed size, which trims the output
    // buffer below.
    int n = static_cast<int>(src.size());
    kq_crunch_pack(in.data(), nullptr, out.data(), 0, &n, level);
    return std::string(out.begin(), out.begin() + n);
}

} // namespace kq_chunkbytes
