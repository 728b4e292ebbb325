#ifndef KQ_TESTFIXTURES_H
#define KQ_TESTFIXTURES_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_testhooks.h"

// The heap manager with a 4 MiB primary heap at the program's default debug
// level, per test.
class kq_heaptest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Each test in a fresh directory under TMPDIR, made current; the previous
// current directory comes back afterwards.
class kq_dirtest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::filesystem::path saved;
    void SetUp() override;
    void TearDown() override;
};

// Heap blocks still in use once the allocator's empty pools are released.
int liveblocks();

// The heap manager with scratch buffers on top.
class kq_scratchheaptest : public kq_heaptest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Scratch buffers on their own: afterwards every pool is gone and no heap
// block is left.
class kq_scratchbuffertest : public kq_scratchheaptest {
protected:
    void TearDown() override;
};

// Byte streams over scratch buffers: afterwards no stream and no heap
// block is left.
class kq_streamtest : public kq_scratchheaptest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Secure pools: afterwards no pool and no heap block is left.
class kq_memsecuretest : public kq_heaptest {
protected:
    void TearDown() override;
};

// The thread pool, uninstalled to the last count afterwards; it may not
// leave heap blocks behind.
class kq_thread_pool : public kq_heaptest {
protected:
    int baseline = 0;
    void SetUp() override;
    void TearDown() override;
    void install(int cores);
};

// Which logged<N> ran, in order; kq_plugin_registry empties it.
extern std::vector<std::string> ranlog;

template <int N> int logged()
{
    ranlog.push_back("f" + std::to_string(N));
    return N;
}

// The plugin registry, installed per test; it may not leave heap blocks
// behind.
class kq_plugin_registry : public kq_heaptest {
protected:
    int baseline = 0;
    void SetUp() override;
    void TearDown() override;
};

// The import phase in the slots, as the script loader sets them.
void setimport(const char *name, int phase);

// Files in a fresh directory: a heap of the given size at the default debug
// level, scratch buffers and no read-ahead. Afterwards no chunk or handle may be left open.
class kq_scratchdirtest : public kq_dirtest {
protected:
    explicit kq_scratchdirtest(unsigned heapsize = 32u << 20) : heapsize(heapsize) {}
    void SetUp() override;
    // expectclosed(), then releaseall().
    void TearDown() override;
    void expectclosed();
    // Scratch buffers and heap go; no heap block may be left.
    void releaseall();

private:
    unsigned heapsize;
};

struct kq_tfield;

// Chunk files in a fresh directory: a 32 MiB heap, scratch buffers and
// streams, no read-ahead, and a settings field holding the pack level 0.
// Afterwards no chunk, handle or heap block may be left.
class kq_chunkfiletest : public kq_scratchdirtest {
protected:
    kq_tfield *options = nullptr;
    void SetUp() override;
    void TearDown() override;
};

// The same, with the console lines and fatal paths captured.
class kq_chunkfilecapturetest : public kq_chunkfiletest {
protected:
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    void SetUp() override
    {
        kq_chunkfiletest::SetUp();
        hooks = new kq_testhooks(capture);
    }
    void TearDown() override
    {
        delete hooks;
        kq_chunkfiletest::TearDown();
    }
};

// Whole files as byte strings.
std::string readall(const std::filesystem::path &p);
void writeall(const std::filesystem::path &p, const std::string &bytes);

// Stored chunk bytes built by hand: little-endian words, a chunk of tag and
// payload, and bytes packed at a crunch level.
namespace kq_chunkbytes {
std::string le32(int v);
std::string le16(int v);
// The float's 4 bytes, little-endian.
std::string f32(float v);
std::string chunk(const char *tag, const std::string &payload);
std::string packed(const std::string &src, int level);
} // namespace kq_chunkbytes

#endif
