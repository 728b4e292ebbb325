#ifndef KQ_CONVERTER3DBINARY_H
#define KQ_CONVERTER3DBINARY_H

// What the tests of the binary converters share: files built by hand, the
// record's cells, and damaged copies of a seed.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kq_consolprint.h"
#include "kq_importer3d.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_testfixtures.h"
#include "kq_testimporter3d.h"
#include "kq_xarray.h"

// Bytes in either order, strings with their NUL.
struct kq_tbinary {
    std::string s;
    bool big = false;
    explicit kq_tbinary(bool bigendian = false) : big(bigendian) {}
    kq_tbinary &u(uint32_t v, int n = 4)
    {
        for (int k = 0; k < n; k++)
            s += static_cast<char>(big ? v >> (8 * (n - 1 - k)) : v >> (8 * k));
        return *this;
    }
    kq_tbinary &i(int32_t v) { return u(static_cast<uint32_t>(v)); }
    kq_tbinary &h(int v) { return u(static_cast<uint32_t>(v), 2); }
    kq_tbinary &f(float v)
    {
        uint32_t b = 0;
        std::memcpy(&b, &v, 4);
        return u(b);
    }
    kq_tbinary &t(const char *text)
    {
        s += text;
        s += '\0';
        return *this;
    }
    kq_tbinary &raw(const std::string &text)
    {
        s += text;
        return *this;
    }
    // A chunk of a 4-byte size (or 2 bytes), padded when asked.
    kq_tbinary &chunk(const char *tag, const std::string &content, int sizebytes = 4, bool pad = false)
    {
        s += std::string(tag, 4);
        u(static_cast<uint32_t>(content.size()), sizebytes);
        s += content;
        if (pad && content.size() % 2 == 1)
            s += '\0';
        return *this;
    }
};

inline void kq_testput(const char *name, const std::string &text)
{
    std::ofstream(name, std::ios::binary) << text;
}

inline std::string kq_testbytes(const std::filesystem::path &name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename T> T *kq_testcell(kq_txarray *array, int i)
{
    return static_cast<T *>(kq_xarray_getcell(array, i, 0));
}

inline int kq_testcount(kq_txarray *array)
{
    return array != nullptr ? kq_xarray_getnbcell(array) : 0;
}

// Points and faces of every object of a scene.
inline std::pair<int, int> kq_testscenesize(kq_tscn3d *scene)
{
    std::pair<int, int> n{0, 0};
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++) {
        n.first += kq_obj3d_getnbpoint(kq_scn3d_getindexedobj3d(scene, i));
        n.second += kq_obj3d_getnbface(kq_scn3d_getindexedobj3d(scene, i));
    }
    return n;
}

// Every seventh prefix and a bit flipped at every fifth byte.
inline std::vector<std::string> kq_testdamaged(const std::string &seed)
{
    std::vector<std::string> inputs;
    for (size_t n = 0; n < seed.size(); n += 7)
        inputs.push_back(seed.substr(0, n));
    for (size_t i = 0; i < seed.size(); i += 5) {
        std::string flipped = seed;
        flipped[i] = static_cast<char>(flipped[i] ^ (1 << (i % 8)));
        inputs.push_back(flipped);
    }
    return inputs;
}

// Each input read by the reader under the name leaves no heap block.
template <typename F> void kq_testreadsclean(const std::vector<std::string> &inputs, const char *name, F read)
{
    kq_scratchbuffer_purge();
    const int blocks = liveblocks();
    for (const std::string &input : inputs) {
        kq_testput(name, input);
        kq_importer3d_free(read(name));
        kq_scratchbuffer_purge();
        EXPECT_EQ(liveblocks(), blocks) << input.size();
    }
}

#endif
