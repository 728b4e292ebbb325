#ifndef KQ_TESTFIXTURES_H
#define KQ_TESTFIXTURES_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The heap manager with a 4 MiB primary heap at debug level 0, per test.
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

struct kq_tfield;

// Chunk files in a fresh directory: a 32 MiB heap, scratch buffers and
// streams, no read-ahead, and a settings field holding the pack level 0.
// Afterwards no chunk, handle or heap block may be left.
class kq_chunkfiletest : public kq_dirtest {
protected:
    kq_tfield *options = nullptr;
    void SetUp() override;
    void TearDown() override;
};

// Whole files as byte strings.
std::string readall(const std::filesystem::path &p);
void writeall(const std::filesystem::path &p, const std::string &bytes);

#endif
