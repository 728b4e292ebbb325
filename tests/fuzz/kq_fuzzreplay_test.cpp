// Every file of fuzz/corpus/ (the seeds and each input that ever found a
// fault) through its target's entry, with the heap manager off and on, so
// a fault once found stays mended.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_fuzz.h"
#include "kq_lowmem.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readinput(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> inputs(const char *target)
{
    std::vector<fs::path> out;
    fs::path dir = fs::path(KQ_FUZZ_CORPUS_DIR) / target;
    if (fs::is_directory(dir))
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file())
                out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

class kq_fuzzreplay : public ::testing::TestWithParam<int> {};

TEST_P(kq_fuzzreplay, everycorpusfile)
{
    kq_fuzz_setup(GetParam());
    for (int t = 0; t < kq_fuzz_nbtarget; t++) {
        std::vector<fs::path> files = inputs(kq_fuzz_targets[t].name);
        EXPECT_FALSE(files.empty()) << "no seed for " << kq_fuzz_targets[t].name;
        for (const fs::path &p : files) {
            SCOPED_TRACE(p.string());
            std::vector<uint8_t> data = readinput(p);
            EXPECT_EQ(kq_fuzz_targets[t].fuzzone(data.data(), data.size()), 0);
        }
    }
    // Inputs cut short and empty: every reader meets its file's end.
    for (int t = 0; t < kq_fuzz_nbtarget; t++)
        for (const fs::path &p : inputs(kq_fuzz_targets[t].name)) {
            std::vector<uint8_t> data = readinput(p);
            for (size_t n : {size_t(0), data.size() / 3, data.size() / 2, data.size() - (data.empty() ? 0 : 1)})
                kq_fuzz_targets[t].fuzzone(data.data(), n);
        }
    kq_fuzz_teardown();
    EXPECT_FALSE(kq_lowmem_getnbusedblock() > 0);
}

INSTANTIATE_TEST_SUITE_P(heap, kq_fuzzreplay, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) { return i.param ? "on" : "off"; });

} // namespace
