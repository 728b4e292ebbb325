/*
 * Checks blocks of memory whose content lives in a swap file between uses and is seen by the
 * caller only while mapped. Tests create blocks, map and unmap them, then look at the returned
 * bytes, the fields of the block and the files on disk. The fixture points the module at a fresh
 * state through a shared swap counter, the TMPDIR variable and the driver's swap directory. The
 * write limit and a plain file placed where the directory should be provoke disk failures, after
 * which a block must go on working from plain memory.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_cachedmem.h"
#include "kq_driver.h"
#include "kq_sys.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class CachedmemTest : public kq_scratchdirtest {
protected:
    kq_ttestcapture capture;
    // The value of TMPDIR before the test. Some tests point the variable at a plain file, so
    // TearDown writes this one back.
    std::string tmpdir;

    void SetUp() override
    {
        kq_scratchdirtest::SetUp();
        tmpdir = std::getenv("TMPDIR");
        // The counter is global and outlives a test. Starting it at 0 lets a test expect the
        // numbers 0 and 1 for its first two blocks.
        ptr_tglobalcachedmem.nextswap = 0;
    }
    void TearDown() override
    {
        // A limit of -1 lifts the restriction. It is reset here too, so a test that leaves early
        // on a failed ASSERT doesn't hand its limit to the next one.
        kq_driver_setwritelimit(-1);
        setenv("TMPDIR", tmpdir.c_str(), 1);
        kq_driver_stopdriver();
        kq_scratchdirtest::TearDown();
    }
    // Gives an empty string when no swap directory could be made.
    static std::string swapdir()
    {
        char path[512];
        kq_driver_getswapdirectory(path);
        return path;
    }
    static std::string swapfile(const kq_tcachedmem *b)
    {
        char path[512];
        kq_cachedmem_getswapname(path, b->swapnumber);
        return path;
    }
    static std::vector<unsigned char> bytes(const void *p, int n)
    {
        auto *b = static_cast<const unsigned char *>(p);
        return {b, b + n};
    }
};

TEST_F(CachedmemTest, SwapFilesLiveInAPrivateDirectoryOfTheTemporaryOne)
{
    kq_tcachedmem *a = kq_cachedmem_new(100);
    kq_tcachedmem *b = kq_cachedmem_new(300);
    std::string dir = swapdir();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(fs::equivalent(fs::path(dir).parent_path(), fs::path(tmpdir))) << dir;
    struct stat st;
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the owner may list, enter or change the directory.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(a->swapnumber, 0);
    EXPECT_EQ(b->swapnumber, 1);
    EXPECT_EQ(swapfile(a), dir + "/tkqcachedmem0");
    EXPECT_EQ(swapfile(b), dir + "/tkqcachedmem1");
    EXPECT_EQ(a->memory, nullptr);
    EXPECT_EQ(fs::file_size(swapfile(a)), 100u);
    EXPECT_EQ(fs::file_size(swapfile(b)), 300u);
    // The name is worked out from the block's swapnumber, so it has to be taken before the block
    // is freed.
    std::string fa = swapfile(a);
    kq_cachedmem_free(a);
    EXPECT_FALSE(fs::exists(fa)) << "free deletes the swap file";
    EXPECT_TRUE(fs::exists(swapfile(b)));
    kq_cachedmem_free(b);
    EXPECT_TRUE(fs::is_empty(dir));
    kq_tcachedmem *c = kq_cachedmem_new(8);
    kq_driver_stopdriver();
    EXPECT_FALSE(fs::exists(dir)) << "the directory goes at stop, with what is left in it";
    // The file went with the directory when the driver stopped, yet the block itself still has to
    // be released, and freeing it must cope with the missing file.
    kq_cachedmem_free(c);
}

TEST_F(CachedmemTest, ModesDecideWhatIsReadInAndWrittenBack)
{
    kq_tcachedmem *b = kq_cachedmem_new(64);
    const std::vector<unsigned char> zeros(64, 0);
    // The mode works as two bits: 1 reads the file in on mapping, 2 writes the buffer back on
    // unmapping, and 3 does both. A new block reads as zeros.
    auto *p = static_cast<unsigned char *>(kq_cachedmem_mappointer(b, 1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(bytes(p, 64), zeros);
    std::memset(p, 0x11, 64);
    kq_cachedmem_unmappointer(b);
    p = static_cast<unsigned char *>(kq_cachedmem_mappointer(b, 3));
    EXPECT_EQ(bytes(p, 64), zeros) << "mode-1 writes are lost";
    for (int i = 0; i < 64; i++)
        p[i] = static_cast<unsigned char>(i);
    kq_cachedmem_unmappointer(b);
    EXPECT_EQ(b->mapmode, 0);
    EXPECT_EQ(b->buffer, nullptr);
    p = static_cast<unsigned char *>(kq_cachedmem_mappointer(b, 1));
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(p[i], i) << "mode-3 writes survive";
    kq_cachedmem_unmappointer(b);
    // Mode 2 reads nothing in and writes back.
    p = static_cast<unsigned char *>(kq_cachedmem_mappointer(b, 2));
    std::memset(p, 0x22, 64);
    kq_cachedmem_unmappointer(b);
    p = static_cast<unsigned char *>(kq_cachedmem_mappointer(b, 1));
    EXPECT_EQ(bytes(p, 64), std::vector<unsigned char>(64, 0x22));
    kq_cachedmem_unmappointer(b);
    // Mode 0 asks for neither reading nor writing, and gives no pointer.
    EXPECT_EQ(kq_cachedmem_mappointer(b, 0), nullptr);
    EXPECT_EQ(kq_cachedmem_mappointer(nullptr, 1), nullptr);
    EXPECT_EQ(kq_cachedmem_getsize(b), 0);
    kq_cachedmem_free(b);
}

TEST_F(CachedmemTest, MappingTwiceAndUnmappingUnmappedAreReported)
{
    kq_sys_setdebugmode(0); // level 0: a fatal report prints its lines and returns
    kq_tcachedmem *b = kq_cachedmem_new(16);
    ASSERT_NE(kq_cachedmem_mappointer(b, 3), nullptr);
    {
        // The hooks last for this block only, so the captured console holds just the report of the
        // second mapping.
        kq_testhooks hooks(capture);
        EXPECT_EQ(kq_cachedmem_mappointer(b, 3), nullptr);
    }
    ASSERT_EQ(capture.console.size(), 4u);
    EXPECT_EQ(capture.console[0], "Interrupted process");
    EXPECT_EQ(capture.console[1], "-------------------");
    EXPECT_EQ(capture.console[2], "Message: kq_cachedmem_mappointer() error, memory allready mapped");
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(capture.console[3].rfind("File: ", 0), 0u);
    // The line number itself is left out of the check, so edits to the source file don't disturb
    // the test.
    EXPECT_NE(capture.console[3].find("kq_cachedmem.cpp, line "), std::string::npos) << capture.console[3];
    EXPECT_EQ(b->mapmode, 3) << "the first mapping stands";
    kq_cachedmem_unmappointer(b);
    EXPECT_NE(kq_cachedmem_mappointer(b, 1), nullptr) << "unmapped, it maps again";
    kq_cachedmem_unmappointer(b);
    // The lines of the first report must go, since the checks below count from index 0.
    capture.console.clear();
    {
        kq_testhooks hooks(capture);
        kq_cachedmem_unmappointer(b);
    }
    ASSERT_EQ(capture.console.size(), 4u);
    EXPECT_EQ(capture.console[2], "Message: kq_cachedmem_unmappointer() error, memory not mapped");
    kq_cachedmem_free(b);
}

TEST_F(CachedmemTest, SwapNumbersWrapBelowTheSignBit)
{
    // This is the largest positive int. The block after it gets 0 instead of a negative number,
    // and the counter then stands at 1.
    ptr_tglobalcachedmem.nextswap = 0x7fffffff;
    kq_tcachedmem *a = kq_cachedmem_new(4);
    kq_tcachedmem *b = kq_cachedmem_new(4);
    EXPECT_EQ(a->swapnumber, 0x7fffffff);
    EXPECT_EQ(b->swapnumber, 0);
    EXPECT_EQ(ptr_tglobalcachedmem.nextswap, 1);
    kq_cachedmem_free(a);
    kq_cachedmem_free(b);
}

TEST_F(CachedmemTest, WithoutATemporaryDirectoryBlocksStayInMemory)
{
    // A file where the directory should be: nothing can be made inside it,
    // whoever runs the test.
    std::string blocker = (dir / "notadirectory").string();
    writeall(blocker, "x");
    setenv("TMPDIR", blocker.c_str(), 1);
    kq_tcachedmem *b = kq_cachedmem_new(32);
    EXPECT_EQ(swapdir(), "");
    ASSERT_NE(b->memory, nullptr);
    // A handle of -1 together with a non-null memory marks a block that has no swap file.
    EXPECT_EQ(b->handle, -1);
    void *p = kq_cachedmem_mappointer(b, 1);
    // Such a block hands out its own memory, so even writes made under mode 1 stay, unlike those
    // of a swapped block.
    EXPECT_EQ(p, b->memory);
    EXPECT_EQ(bytes(p, 32), std::vector<unsigned char>(32, 0));
    std::memset(p, 0x33, 32);
    kq_cachedmem_unmappointer(b);
    EXPECT_EQ(kq_cachedmem_mappointer(b, 3), p) << "the same memory each time";
    EXPECT_EQ(bytes(p, 32), std::vector<unsigned char>(32, 0x33));
    kq_cachedmem_unmappointer(b);
    kq_cachedmem_free(b);
}

TEST_F(CachedmemTest, ModeTwoFillsInDebugMode)
{
    kq_tcachedmem *swapped = kq_cachedmem_new(16);
    // Stopping the driver drops the swap directory. The next block has to make a new one, which
    // fails under the blocker, so the test gets one block of each kind.
    kq_driver_stopdriver();
    std::string blocker = (dir / "blocker").string();
    writeall(blocker, "x");
    setenv("TMPDIR", blocker.c_str(), 1);
    kq_tcachedmem *kept = kq_cachedmem_new(16);
    ASSERT_NE(kept->memory, nullptr);
    // Mode 2 doesn't load the old content. With debugging on, the mapped bytes are set to 0x88, so
    // those the caller forgets to write stand out.
    kq_sys_setdebugmode(1);
    for (kq_tcachedmem *b : {swapped, kept}) {
        void *p = kq_cachedmem_mappointer(b, 2);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(bytes(p, 16), std::vector<unsigned char>(16, 0x88));
        kq_cachedmem_unmappointer(b);
    }
    kq_sys_setdebugmode(kq_sys_debugdefault);
    kq_cachedmem_free(swapped);
    kq_cachedmem_free(kept);
}

TEST_F(CachedmemTest, AFileThatCannotBeFilledLeavesTheBlockInMemory)
{
    // Ten bytes are fewer than the 64 needed to fill the new file, so creating it fails halfway.
    kq_driver_setwritelimit(10);
    kq_tcachedmem *b = kq_cachedmem_new(64);
    kq_driver_setwritelimit(-1);
    EXPECT_NE(b->memory, nullptr);
    EXPECT_EQ(b->handle, -1);
    EXPECT_TRUE(fs::is_empty(swapdir())) << "the half-filled file is gone";
    void *p = kq_cachedmem_mappointer(b, 1);
    EXPECT_EQ(bytes(p, 64), std::vector<unsigned char>(64, 0));
    kq_cachedmem_unmappointer(b);
    kq_cachedmem_free(b);
}

TEST_F(CachedmemTest, AShortReadMapsNothing)
{
    kq_tcachedmem *b = kq_cachedmem_new(64);
    // Only 20 of the 64 bytes are left, so a mode that reads the file in can't be satisfied.
    fs::resize_file(swapfile(b), 20);
    EXPECT_EQ(kq_cachedmem_mappointer(b, 1), nullptr);
    EXPECT_EQ(b->mapmode, 0) << "left unmapped";
    EXPECT_EQ(b->buffer, nullptr);
    // Mode 2 reads nothing, so it still maps; its write-back restores the file.
    auto *p = static_cast<unsigned char *>(kq_cachedmem_mappointer(b, 2));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x44, 64);
    kq_cachedmem_unmappointer(b);
    EXPECT_EQ(fs::file_size(swapfile(b)), 64u);
    p = static_cast<unsigned char *>(kq_cachedmem_mappointer(b, 1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(bytes(p, 64), std::vector<unsigned char>(64, 0x44));
    kq_cachedmem_unmappointer(b);
    kq_cachedmem_free(b);
}

TEST_F(CachedmemTest, AFailedWriteBackKeepsTheContentInMemory)
{
    kq_tcachedmem *b = kq_cachedmem_new(64);
    std::string file = swapfile(b);
    auto *p = static_cast<unsigned char *>(kq_cachedmem_mappointer(b, 3));
    // The values run from 200 down to 137, all different and none zero, so lost, shifted or
    // cleared bytes would show.
    for (int i = 0; i < 64; i++)
        p[i] = static_cast<unsigned char>(200 - i);
    // The limit is set after mapping, so the file was made and read normally and only the
    // write-back of 64 bytes fails.
    kq_driver_setwritelimit(5);
    kq_cachedmem_unmappointer(b);
    kq_driver_setwritelimit(-1);
    // The buffer was the last good copy. It becomes the block's memory, and the incomplete file is
    // deleted.
    ASSERT_NE(b->memory, nullptr);
    EXPECT_EQ(b->handle, -1);
    EXPECT_FALSE(fs::exists(file));
    p = static_cast<unsigned char *>(kq_cachedmem_mappointer(b, 1));
    ASSERT_EQ(p, b->memory);
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(p[i], 200 - i) << i;
    kq_cachedmem_unmappointer(b);
    kq_cachedmem_free(b);
}

// Sum of the values passed to onrelease; a second call for the same token would show as 6 instead
// of 3.
int released = 0;
void onrelease(void *value)
{
    released += *static_cast<int *>(value);
}

TEST_F(CachedmemTest, TheBlockGoesOnlyBelowZeroAndTellsItsOwner)
{
    int token = 3;
    released = 0;
    kq_tcachedmem *b = kq_cachedmem_new(8);
    std::string file = swapfile(b);
    kq_cachedmem_setparentclass(b, &token, onrelease);
    EXPECT_EQ(kq_cachedmem_getparentclass(b), &token);
    // The count starts at 0 for a single owner. One addref makes it 1, the first free brings it
    // back to 0 and keeps the block, and the second takes it below zero, which deletes the file
    // and calls onrelease.
    kq_cachedmem_addref(b);
    EXPECT_EQ(kq_cachedmem_getref(b), 1);
    EXPECT_EQ(kq_cachedmem_free(b), 0);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(released, 0);
    kq_cachedmem_free(b);
    EXPECT_EQ(released, 3);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(kq_cachedmem_free(nullptr), 0);
    EXPECT_EQ(kq_cachedmem_getref(nullptr), 0);
    EXPECT_EQ(kq_cachedmem_getparentclass(nullptr), nullptr);
}

} // namespace

// A block is mapped into one scratch buffer, so a size that no block holds
// gives no block (it used to be made with no memory behind its size).
TEST_F(CachedmemTest, SizesNoBlockHoldsGiveNoBlock)
{
    for (int size : {0x7fffffff, 0x7fffff80, -1, INT32_MIN}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(kq_cachedmem_new(size), nullptr);
    }
    // is_empty throws for a missing path, so the swap directory must exist here although no block
    // was made.
    EXPECT_TRUE(fs::is_empty(swapdir()));
    EXPECT_EQ(kq_cachedmem_mappointer(nullptr, 3), nullptr);
    kq_cachedmem_unmappointer(nullptr);
    EXPECT_EQ(kq_cachedmem_free(nullptr), 0);
}
