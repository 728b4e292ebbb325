// The file layer: handles, the read-ahead window seen through the host
// trace, typed values, memory files, whole files, directories and stepped
// reads.
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kq_driver.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_winbox.h"

namespace fs = std::filesystem;

namespace {

// Bytes that differ from position to position, so a read from the wrong
// offset shows.
std::string pattern(int n, unsigned seed = 1)
{
    std::string s(static_cast<size_t>(n), 0);
    uint32_t x = seed;
    for (int i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23 of the state, since the lowest bits of such a generator repeat
        // quickly and would make different offsets look alike.
        s[static_cast<size_t>(i)] = static_cast<char>(x >> 16);
    }
    return s;
}

// Host calls as the driver sees them: operation (0 read, 1 write, 2 seek)
// and the count asked.
struct hosttrace {
    std::vector<std::pair<int, int>> calls;
    // The driver keeps the address of this object, so the trace starts with construction and the
    // destructor must detach it before the object goes. That is also why copying is deleted.
    // Detaching sets the trace to null instead of restoring an earlier one, so two live traces do
    // not nest.
    hosttrace() { kq_driver_setfiletrace(&hosttrace::record, this); }
    ~hosttrace() { kq_driver_setfiletrace(nullptr, nullptr); }
    hosttrace(const hosttrace &) = delete;
    hosttrace &operator=(const hosttrace &) = delete;
    static void record(void *user, int operation, int count, int)
    {
        static_cast<hosttrace *>(user)->calls.emplace_back(operation, count);
    }
    // Hands over the calls and empties the list, so each expectation covers just what happened
    // since the previous one.
    std::vector<std::pair<int, int>> take()
    {
        auto c = calls;
        calls.clear();
        return c;
    }
};

using call = std::pair<int, int>;
constexpr int hostread = 0;
constexpr int hostwrite = 1;
constexpr int hostseek = 2;

// Gives each test the file layer in a known state: no read-ahead window, a clear error word and no
// settings field. The helpers shorten the calls but leave kq_file_error for the test to check. A
// test that wants a window sets the cache size before it opens the file, because a handle takes
// the size over at open.
class kq_filetest : public kq_dirtest {
protected:
    kq_tfield *field = nullptr;

    void SetUp() override
    {
        kq_dirtest::SetUp();
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_lowmem_init(16u << 20);
        kq_file_setcachesize(0);
        kq_file_error = 0;
    }

    // Reports leaks first and then removes them, so a test that forgot a close fails by itself
    // without upsetting the next one. Both the handle table and the memory-file list are global
    // and outlive the fixture object.
    void TearDown() override
    {
        EXPECT_EQ(ptr_tfileglobal.nbhandle, 0) << "a handle was left open";
        EXPECT_EQ(ptr_tfileglobal.nbmemory, 0) << "a memory file was left installed";
        // Goes from the last slot down. The count shrinks when trailing slots are closed, and the
        // index was taken before that happens.
        for (int h = ptr_tfileglobal.nbhandle - 1; h >= 0; h--)
            kq_file_close(h);
        // Removal goes by name and takes the newest entry of that name, which is the last entry
        // here, so the count falls with each pass even with duplicate names.
        while (ptr_tfileglobal.nbmemory > 0)
            kq_filememory_uninstall(ptr_tfileglobal.memories[ptr_tfileglobal.nbmemory - 1].name);
        // The system is detached from the field before the field is freed, so no path expansion
        // can reach freed keys.
        kq_sys_setfield(nullptr);
        kq_field_free(field);
        kq_file_setcachesize(0);
        kq_lowmem_reset();
        kq_dirtest::TearDown();
    }

    // Creates the settings field on first use, so tests without keys run with none installed. The
    // control text decides whether a key may be expanded in paths; "envvar" allows it.
    void setkey(const char *name, const char *value, const char *control)
    {
        if (field == nullptr) {
            field = kq_field_new();
            kq_sys_setfield(field);
        }
        kq_field_insertkey(field, name, value, control);
    }

    int open(const std::string &name, int mode)
    {
        // -2 is neither a handle nor the failure value -1, so an open that forgot to set its
        // result would be noticed.
        int h = -2;
        kq_file_open(name.c_str(), &h, mode);
        return h;
    }

    std::string read(int h, int n)
    {
        std::string s(static_cast<size_t>(n), 0);
        int got = kq_file_read(h, s.data(), n);
        // Cuts the string to the bytes delivered, so comparing it with the expected text checks
        // the returned count too.
        s.resize(static_cast<size_t>(got < 0 ? 0 : got));
        return s;
    }

    // A missing memory file and one without a buffer both give an empty string. Asking for the
    // buffer of a borrowed file turns it into a private copy, so checks that bytes are read where
    // they lie have to come before this.
    std::string membytes(const char *name)
    {
        void *p = nullptr;
        int n = 0;
        kq_filememory_getbuffer(name, &p, &n);
        return p != nullptr ? std::string(static_cast<char *>(p), static_cast<size_t>(n)) : std::string();
    }
};

// ---- the read-ahead window ----

TEST_F(kq_filetest, SmallReadsFillTheWindowOnceAndShiftByAQuarter)
{
    std::string data = pattern(100000);
    writeall("big.bin", data);
    kq_file_setcachesize(8192);
    int h = open("big.bin", 1);
    ASSERT_EQ(h, 0);
    hosttrace trace;
    EXPECT_EQ(read(h, 4), data.substr(0, 4));
    // A 4-byte read makes the host deliver the whole window of 8192. There is no host seek, as the
    // file is already at position 0.
    EXPECT_EQ(trace.take(), (std::vector<call>{{hostread, 8192}}));
    std::string got;
    // 1022 more reads of 4 bytes bring the consumed total to 4092, one read short of half the
    // window.
    for (int i = 1; i < 1023; i++)
        got += read(h, 4);
    EXPECT_TRUE(trace.take().empty()) << "reads under 4096 consumed bytes come from memory";
    got += read(h, 4);  // 4096 consumed
    // At 4096 consumed bytes the window moves on by a quarter: the oldest 2048 bytes go and 2048
    // new ones are read behind the rest. Some bytes already consumed stay in memory, which makes
    // short backward seeks cheap.
    EXPECT_EQ(trace.take(), (std::vector<call>{{hostread, 2048}}));
    EXPECT_EQ(got, data.substr(4, 4092));
    // Steady small reads keep delivering the file in order.
    std::string rest;
    while (kq_file_getpos(h) < 100000)
        rest += read(h, 4);
    EXPECT_EQ(rest, data.substr(4096));
    // A read at the end delivers nothing and is not an error, so a loop can use the empty result
    // to stop.
    EXPECT_EQ(read(h, 4), "");
    EXPECT_EQ(kq_file_error, 0);
    kq_file_close(h);
}

TEST_F(kq_filetest, LargeReadsBypassAndWindowEdgesDropIt)
{
    std::string data = pattern(100000);
    writeall("big.bin", data);
    kq_file_setcachesize(8192);
    int h = open("big.bin", 1);
    hosttrace trace;
    EXPECT_EQ(read(h, 2048), data.substr(0, 2048));
    // A quarter of the window, 2048 bytes, is the limit: a read of that size goes straight to the
    // host with its own length, and one of 2047 loads the window.
    EXPECT_EQ(trace.take(), (std::vector<call>{{hostread, 2048}}));
    EXPECT_EQ(read(h, 2047), data.substr(2048, 2047));
    EXPECT_EQ(trace.take(), (std::vector<call>{{hostread, 8192}}));
    // B = 2048, L = 4095: a read ending exactly at B + Z copies and drops.
    EXPECT_EQ(read(h, 8192 + 2048 - 4095), data.substr(4095, 6145));
    EXPECT_TRUE(trace.take().empty());
    EXPECT_EQ(read(h, 4), data.substr(10240, 4));
    EXPECT_EQ(trace.take(), (std::vector<call>{{hostread, 8192}}));
    // A read that leaves 6144 or more consumed shifts by half the window.
    kq_file_seek(h, 10240 + 6000, 0);
    EXPECT_TRUE(trace.take().empty()) << "a forward seek inside the window";
    EXPECT_EQ(read(h, 200), data.substr(16240, 200));
    EXPECT_EQ(trace.take(), (std::vector<call>{{hostread, 4096}}));
    kq_file_close(h);
}

TEST_F(kq_filetest, SeeksInsideTheWindowKeepIt)
{
    std::string data = pattern(100000);
    writeall("big.bin", data);
    kq_file_setcachesize(8192);
    int h = open("big.bin", 1);
    hosttrace trace;
    read(h, 4);
    read(h, 1000);
    // Throws away the record of the first load, so that the empty results below speak for the
    // seeks alone.
    trace.take();
    kq_file_seek(h, 500, 0);  // B < T < L
    EXPECT_TRUE(trace.take().empty());
    EXPECT_EQ(read(h, 8), data.substr(500, 8));
    // The read of 8 ended at 508, so the relative seek returns to 500. It must count from the
    // handle's position; the host's own position is already at the end of the window.
    kq_file_seek(h, -8, 1);
    EXPECT_TRUE(trace.take().empty());
    // Exactly B, where a chunk reader goes back to its header: kept.
    kq_file_seek(h, 0, 0);
    EXPECT_TRUE(trace.take().empty());
    EXPECT_EQ(read(h, 4), data.substr(0, 4));
    EXPECT_TRUE(trace.take().empty());
    EXPECT_EQ(kq_file_getpos(h), 4);
    kq_file_seek(h, 50000, 0);  // beyond the window
    // For a seek the trace carries the target position in the place of a count. The host is moved
    // once and the window is given up, so the next read loads from 50000.
    EXPECT_EQ(trace.take(), (std::vector<call>{{hostseek, 50000}}));
    EXPECT_EQ(read(h, 4), data.substr(50000, 4));
    kq_file_close(h);
}

TEST_F(kq_filetest, SeekFromTheEndWithAndWithoutWindow)
{
    std::string data = pattern(1000);
    writeall("k.bin", data);
    for (int cache : {0, 8192}) {
        kq_file_setcachesize(cache);
        int h = open("k.bin", 1);
        // The first pass seeks with no window loaded and the second with one. With a window the
        // host position is ahead of the handle's, and the end must still be found from the file
        // size: 1000 - 10 = 990.
        for (bool window : {false, true}) {
            kq_file_seek(h, 0, 0);
            if (window)
                read(h, 4);
            kq_file_seek(h, -10, 2);
            EXPECT_EQ(kq_file_getpos(h), 990);
            EXPECT_EQ(read(h, 10), data.substr(990)) << cache << window;
        }
        kq_file_close(h);
    }
}

TEST_F(kq_filetest, CacheSizeRoundsDownAndBindsAtOpen)
{
    writeall("k.bin", pattern(20000));
    kq_file_setcachesize(8193);
    EXPECT_EQ(kq_file_getcachesize(), 8192);
    int h = open("k.bin", 1);
    // Setting the size to 0 now does not touch the open handle, whose first small read still loads
    // the 8192 bytes fixed at open. Negative sizes count as 0.
    kq_file_setcachesize(0);
    hosttrace trace;
    read(h, 4);
    EXPECT_EQ(trace.take(), (std::vector<call>{{hostread, 8192}}));
    kq_file_setcachesize(-7);
    EXPECT_EQ(kq_file_getcachesize(), 0);
    kq_file_close(h);
}

// Random reads and seeks against the bytes themselves, with a small window
// so that every shift and drop happens often.
TEST_F(kq_filetest, RandomReadsAndSeeksMatchTheFile)
{
    std::string data = pattern(50000, 7);
    writeall("r.bin", data);
    // 0 runs without a window, 64 makes even reads of 16 bytes count as large, and 8192 lets long
    // runs stay in memory. The generator starts from a seed tied to the size, so a reported step
    // can be replayed.
    for (int cache : {0, 64, 8192}) {
        kq_file_setcachesize(cache);
        int h = open("r.bin", 1);
        std::mt19937 rng(static_cast<unsigned>(cache) + 3);
        int64_t pos = 0;
        for (int step = 0; step < 4000; step++) {
            int what = static_cast<int>(rng() % 10);
            if (what < 7) {
                // One step in ten may ask for up to 4999 bytes and the other reads stay below 40,
                // so direct reads and window reads follow each other in changing order.
                int n = static_cast<int>(rng() % (what == 0 ? 5000 : 40));
                // The model relies on the position staying within 0 to 50000: substr gives an
                // empty string at the end itself and would throw beyond it.
                std::string want = data.substr(static_cast<size_t>(pos), static_cast<size_t>(n));
                ASSERT_EQ(read(h, n), want) << "cache " << cache << " step " << step;
                pos += static_cast<int64_t>(want.size());
            } else {
                int origin = static_cast<int>(rng() % 3);
                // Offsets run from -5000 to 54999, so seeks overshoot both ends. From the current
                // position they stay within 200 either way, which often lands inside the window,
                // and from the end the sign is turned so that most go backward.
                int offset = static_cast<int>(rng() % 60000) - 5000;
                if (origin == 1)
                    offset = static_cast<int>(rng() % 400) - 200;
                if (origin == 2)
                    offset = -offset;
                kq_file_seek(h, offset, origin);
                int64_t base = origin == 0 ? 0 : (origin == 1 ? pos : 50000);
                int64_t t = base + offset;
                if (origin == 2 && offset > 0)
                    t = 50000;
                // Mirrors the layer's clamping: a target before the file becomes 0 and one behind
                // it becomes 50000.
                pos = t < 0 ? 0 : (t > 50000 ? 50000 : t);
            }
            ASSERT_EQ(kq_file_getpos(h), pos);
            ASSERT_EQ(kq_file_error, 0);
        }
        kq_file_close(h);
    }
}

// Writes through a cached read-write handle land where the position says.
TEST_F(kq_filetest, RandomWritesAfterCachedReadsMatchAModel)
{
    std::string model = pattern(30000, 9);
    writeall("w.bin", model);
    // After a cached read the host is ahead of the handle: reading 10 bytes at 0 loads 256, and a
    // write must still land at 10. The window must not hand out the overwritten bytes later
    // either. A small window makes both situations frequent.
    kq_file_setcachesize(256);
    int h = open("w.bin", 0);
    std::mt19937 rng(11);
    int64_t pos = 0;
    for (int step = 0; step < 3000; step++) {
        int what = static_cast<int>(rng() % 3);
        if (what == 0) {
            int n = static_cast<int>(rng() % 30);
            ASSERT_EQ(read(h, n), model.substr(static_cast<size_t>(pos), static_cast<size_t>(n)));
            pos = std::min<int64_t>(pos + n, static_cast<int64_t>(model.size()));
        } else if (what == 1) {
            std::string w = pattern(static_cast<int>(rng() % 20) + 1, static_cast<unsigned>(step));
            ASSERT_EQ(kq_file_write(h, w.data(), static_cast<int>(w.size())), static_cast<int>(w.size()));
            // Writes that run over the end lengthen the file: 20 bytes at 29990 make it 30010. The
            // model grows the same way, so later seeks can reach the new bytes.
            if (pos + static_cast<int64_t>(w.size()) > static_cast<int64_t>(model.size()))
                model.resize(static_cast<size_t>(pos) + w.size());
            model.replace(static_cast<size_t>(pos), w.size(), w);
            pos += static_cast<int64_t>(w.size());
        } else {
            // The modulus is size + 1, so the end position is a possible target and some writes
            // append.
            pos = static_cast<int>(rng() % (model.size() + 1));
            kq_file_seek(h, static_cast<int>(pos), 0);
        }
        ASSERT_EQ(kq_file_getpos(h), pos);
    }
    kq_file_close(h);
    // Compared after the close, on the disk itself, so data that was left in the handle would be
    // missed here.
    EXPECT_EQ(readall("w.bin"), model);
}

// ---- handles ----

TEST_F(kq_filetest, HandlesAreReusedFromTheEnd)
{
    for (const char *n : {"a", "b", "c", "d"})
        writeall(n, "x");
    EXPECT_EQ(open("a", 1), 0);
    EXPECT_EQ(open("b", 1), 1);
    EXPECT_EQ(open("c", 1), 2);
    kq_file_close(1);
    // The count includes slots up to the last open one. Closing 1 leaves a hole below 2, the count
    // stays 3, and the next open takes slot 3 instead of filling the hole.
    EXPECT_EQ(ptr_tfileglobal.nbhandle, 3);
    EXPECT_EQ(open("d", 1), 3);
    kq_file_close(2);
    kq_file_close(3);
    // With 2 closed as well, closing 3 frees the whole run of closed slots at the end, down to
    // handle 0. The next open therefore receives 1.
    EXPECT_EQ(ptr_tfileglobal.nbhandle, 1);
    EXPECT_EQ(open("d", 1), 1);
    kq_file_close(1);
    kq_file_close(0);
}

TEST_F(kq_filetest, OpenModes)
{
    // A failed open must also give its slot back, which is why the count is checked after both
    // failures. Mode 1 reads an existing file; mode 0 reads and writes and creates the file if
    // needed.
    EXPECT_EQ(open("missing", 1), -1);
    EXPECT_EQ(kq_file_error, -1);
    EXPECT_EQ(ptr_tfileglobal.nbhandle, 0);
    EXPECT_EQ(open("", 1), -1);
    EXPECT_EQ(kq_file_error, -1);
    EXPECT_EQ(ptr_tfileglobal.nbhandle, 0);

    int h = open("created", 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(kq_file_error, 0);
    kq_file_close(h);
    EXPECT_TRUE(fs::exists("created"));

    // Writing never truncates.
    std::string old = pattern(100);
    writeall("hundred", old);
    h = open("hundred", 0);
    EXPECT_EQ(kq_file_write(h, "0123456789", 10), 10);
    kq_file_close(h);
    EXPECT_EQ(readall("hundred"), "0123456789" + old.substr(10));

    // Writes to a read handle fail and change nothing.
    h = open("hundred", 1);
    EXPECT_EQ(kq_file_write(h, "zz", 2), 0);
    EXPECT_EQ(kq_file_error, -1);
    // The refused write neither moved the position nor put the handle into the failed state, so
    // reading goes on at the start.
    EXPECT_EQ(read(h, 2), "01");
    kq_file_close(h);

    // A mode nobody uses gives a handle that reads and writes nothing.
    h = open("hundred", 7);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(kq_file_error, 0);
    EXPECT_EQ(read(h, 4), "");
    kq_file_close(h);
}

TEST_F(kq_filetest, CallsThatLeaveTheErrorWordAlone)
{
    writeall("f", "abc");
    int h = open("f", 0);
    struct untouched {
        const char *what;
        void (*run)(int h);
    };
    // Each entry is a lambda without captures, so it converts to the plain function pointer in the
    // struct. The error word is set to -1 before each call, which reveals a call that clears it.
    const untouched cases[] = {
        {"read of 0 bytes", [](int h) { kq_file_read(h, nullptr, 0); }},
        {"write of 0 bytes", [](int h) { kq_file_write(h, nullptr, 0); }},
        {"close of -1", [](int) { kq_file_close(-1); }},
        {"size of an empty name", [](int) { kq_file_getsize(""); }},
        {"kill of a missing file", [](int) { kq_file_kill("nothing-here"); }},
        {"kill of an empty name", [](int) { kq_file_kill(""); }},
    };
    for (const auto &c : cases) {
        kq_file_error = -1;
        c.run(h);
        EXPECT_EQ(kq_file_error, -1) << c.what;
    }
    kq_file_close(h);
}

TEST_F(kq_filetest, BadHandlesGiveNeutralResults)
{
    writeall("f", "abcdef");
    int a = open("f", 0);
    int b = open("f", 0);
    // Slot 0 is now closed while slot 1 is open, so the count remains 2. That makes 2 the first
    // number past the table, and handle a a number inside it that is no longer in use.
    kq_file_close(a);  // closed, not trailing: its slot stays
    char buf[8];
    int v = 5;
    for (int h : {-1, -100, 2, 1000}) {
        // The word is cleared before each call, so an error left by the previous one cannot hide a
        // call that reports nothing.
        kq_file_error = 0;
        EXPECT_EQ(kq_file_read(h, buf, 4), 0);
        EXPECT_EQ(kq_file_error, -1);
        kq_file_error = 0;
        EXPECT_EQ(kq_file_write(h, buf, 4), 0);
        EXPECT_EQ(kq_file_error, -1);
        kq_file_error = 0;
        kq_file_seek(h, 0, 0);
        EXPECT_EQ(kq_file_error, -1);
        kq_file_error = 0;
        EXPECT_EQ(kq_file_getpos(h), 0);
        EXPECT_EQ(kq_file_error, -1);
        EXPECT_EQ(kq_file_readint(h, &v), 0);
        // The target is set to 0 even though nothing was read, so a caller that ignores the count
        // does not work on with an old value.
        EXPECT_EQ(v, 0);
    }
    EXPECT_EQ(kq_file_read(a, buf, 4), 0);
    EXPECT_EQ(kq_file_write(a, buf, 4), 0);
    // A valid handle with a null buffer and a positive count is an error, unlike the read of 0
    // bytes, where null is accepted.
    EXPECT_EQ(kq_file_read(b, nullptr, 4), 0);
    EXPECT_EQ(kq_file_error, -1);
    kq_file_seek(b, 0, 9);
    EXPECT_EQ(kq_file_error, -1);
    kq_file_close(b);
    // Closing b leaves only closed slots, and the earlier hole disappears together with it.
    EXPECT_EQ(ptr_tfileglobal.nbhandle, 0);
    kq_file_close(1000);
    EXPECT_EQ(kq_file_error, 0);
}

TEST_F(kq_filetest, NamesThatDoNotFitAreRefused)
{
    // A name has to fit into 512 bytes with its terminator, so 512 characters are already one too
    // many and 511 are the most. Refusing matters in mode 0, where a shortened name would create a
    // different file.
    std::string tooLong(600, 'n');
    EXPECT_EQ(open(tooLong, 0), -1);
    EXPECT_EQ(kq_file_error, -1);
    EXPECT_EQ(ptr_tfileglobal.nbhandle, 0);
    EXPECT_EQ(kq_file_getsize(tooLong.c_str()), 0);
    std::string edge(512, 'm');
    EXPECT_EQ(open(edge, 0), -1);
    // 511 characters still name a file (here a memory file: the host limits
    // a single name to less).
    std::string longest(511, 'm');
    kq_filememory_directinstall(longest.c_str(), "xyz", 3);
    int h = open(longest, 1);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(read(h, 3), "xyz");
    kq_file_close(h);
    kq_filememory_uninstall(longest.c_str());
}

TEST_F(kq_filetest, HostFailureLeavesTheHandleFailed)
{
    int h = open("f", 0);
    // The limit lets 3 bytes through, so the write returns the part that was stored together with
    // an error. A limit of -1 lifts it again.
    kq_driver_setwritelimit(3);
    EXPECT_EQ(kq_file_write(h, "0123456789", 10), 3);
    kq_driver_setwritelimit(-1);
    EXPECT_EQ(kq_file_error, -1);
    char buf[4];
    kq_file_error = 0;
    // The host would accept this write, but the handle remembers its failure. Reads, seeks,
    // position queries and cache resets are refused as well, so nobody can continue behind a gap
    // in the data.
    EXPECT_EQ(kq_file_write(h, "ab", 2), 0);
    EXPECT_EQ(kq_file_error, -1);
    kq_file_seek(h, 0, 0);
    EXPECT_EQ(kq_file_error, -1);
    EXPECT_EQ(kq_file_read(h, buf, 2), 0);
    EXPECT_EQ(kq_file_getpos(h), 0);
    EXPECT_EQ(kq_file_error, -1);
    kq_file_resetcache(h);
    EXPECT_EQ(kq_file_error, -1);
    kq_file_close(h);
    // Closing reports the old failure once more, which lets a caller check the error word only
    // after the close, and still frees the slot.
    EXPECT_EQ(kq_file_error, -1);
    EXPECT_EQ(ptr_tfileglobal.nbhandle, 0);
}

TEST_F(kq_filetest, OriginsClampToTheFile)
{
    std::string data = pattern(100);
    writeall("d", data);
    kq_filememory_directinstall("m", data.data(), 100);
    struct seekcase {
        int offset, origin, from, want;
    };
    // Each row gives offset, origin, start and result for a file of 100 bytes. From 50, +60 would
    // be 110 and becomes 100, while -60 would be -10 and becomes 0. The same rows run for a disk
    // file and a memory file.
    const seekcase cases[] = {
        {-5, 0, 50, 0}, {105, 0, 50, 100}, {30, 0, 50, 30},  {60, 1, 50, 100}, {-60, 1, 50, 0},
        {-7, 1, 50, 43}, {5, 2, 50, 100},  {-10, 2, 50, 90}, {-500, 2, 50, 0},
    };
    for (const char *name : {"d", "m"}) {
        for (int cache : {0, 8192}) {
            kq_file_setcachesize(cache);
            int h = open(name, 1);
            for (const auto &c : cases) {
                // Arrive at the start position by a read, so that a cached
                // handle holds its window.
                kq_file_seek(h, c.from - 10, 0);
                read(h, 10);
                kq_file_seek(h, c.offset, c.origin);
                EXPECT_EQ(kq_file_getpos(h), c.want) << name << " " << c.offset << "/" << c.origin;
                // For a result of 100 the expected string is empty, which matches a read at the
                // end. For the others the byte proves that data is taken from the reported
                // position.
                EXPECT_EQ(read(h, 1), data.substr(static_cast<size_t>(c.want), 1));
            }
            kq_file_close(h);
        }
    }
    kq_filememory_uninstall("m");
}

TEST_F(kq_filetest, ReadsAtTheEnd)
{
    writeall("d", "abc");
    int h = open("d", 1);
    kq_file_seek(h, 0, 2);
    EXPECT_EQ(read(h, 5), "");
    EXPECT_EQ(kq_file_error, 0);
    kq_file_seek(h, 1, 0);
    // Only 2 of 5 bytes are left. They are delivered, and the position moves by 2, not by the
    // count asked.
    EXPECT_EQ(read(h, 5), "bc");
    EXPECT_EQ(kq_file_getpos(h), 3);
    kq_file_close(h);
}

// A file cut under an open handle: the handle delivers what is there, moves
// by that, and learns the smaller size.
TEST_F(kq_filetest, AFileShrunkUnderAnOpenHandle)
{
    std::string data = pattern(20000);
    for (int cache : {0, 8192}) {
        writeall("s", data);
        kq_file_setcachesize(cache);
        int h = open("s", 1);
        EXPECT_EQ(read(h, 100), data.substr(0, 100));
        // With a window, the first read already brought 8192 old bytes into memory. The next seek
        // therefore goes to 10000, outside them, so that the read has to ask the host about the
        // shortened file.
        fs::resize_file("s", 150);
        kq_file_seek(h, 10000, 0);
        EXPECT_EQ(read(h, 3000).size(), 0u) << cache;
        // The seek was accepted under the old size and nothing was delivered, so the position
        // stays where it was, even though it now lies behind the real end.
        EXPECT_EQ(kq_file_getpos(h), 10000);
        kq_file_seek(h, 120, 0);
        // 120 + 30 = 150, the new end. At 2000 bytes the read stays under the direct limit of
        // 2048, so the cached pass goes through a fresh window that the host fills only in part.
        EXPECT_TRUE(read(h, 2000) == data.substr(120, 30)) << cache;
        EXPECT_EQ(kq_file_getpos(h), 150);
        kq_file_seek(h, 0, 2);
        EXPECT_EQ(kq_file_getpos(h), 150) << "the handle learnt the smaller size";
        kq_file_close(h);
    }
}

// A window (a file inside a mounted image) built by hand over an open
// container: positions are relative to its first byte, reads go through the
// container, a read at its end fails the window, writes always fail.
TEST_F(kq_filetest, WindowsReadThroughTheirContainer)
{
    std::string data = pattern(1000);
    writeall("img", data);
    kq_file_setcachesize(8192);
    int c = open("img", 1);
    // Mode 7 yields a slot without a usable file behind it, which is then turned into a window
    // over bytes 100 to 149 of the container. The container handle must stay open as long as the
    // window reads through it.
    int w = open("img", 7);
    ASSERT_EQ(w, 1);
    kq_tfilehandle &slot = ptr_tfileglobal.handles[w];
    slot.kind = kq_file_kindwindow;
    slot.mode = 1;
    slot.container = c;
    slot.windowoffset = 100;
    slot.size = 50;
    kq_file_seek(w, 0, 0);
    // Seeking the window to 0 moves the container to 100: the window offset is added to the
    // position within it.
    EXPECT_EQ(kq_file_getpos(c), 100);
    EXPECT_EQ(read(w, 10), data.substr(100, 10));
    kq_file_seek(w, -5, 2);
    EXPECT_EQ(kq_file_getpos(w), 45);
    // Position 45 of 50 leaves 5 bytes, so the read stops at container byte 149, although the
    // image goes on behind it.
    EXPECT_EQ(read(w, 10), data.substr(145, 5));
    EXPECT_EQ(kq_file_write(w, "x", 1), 0);
    EXPECT_EQ(kq_file_error, -1);
    // Here a read at the end is a failure and sticks to the handle, while an ordinary file just
    // delivers nothing. The close therefore reports -1 too.
    EXPECT_EQ(read(w, 1), "");
    EXPECT_EQ(kq_file_error, -1);
    EXPECT_EQ(ptr_tfileglobal.handles[w].status, kq_file_statusfailed);
    EXPECT_EQ(read(c, 4), data.substr(150, 4)) << "the container stays usable";
    kq_file_close(w);
    EXPECT_EQ(kq_file_error, -1);
    kq_file_close(c);
}

TEST_F(kq_filetest, SettingsKeysExpandInPaths)
{
    fs::create_directories("games/d");
    writeall("games/d/x.bin", "found");
    std::string dir = (fs::current_path() / "games" / "d").string();
    // Of the two keys only the one with control "envvar" is expanded in paths. Key names and the
    // control word are matched without regard to case, as $DATA$ and EnvVar below show.
    setkey("data", dir.c_str(), "envvar");
    setkey("other", dir.c_str(), "text");
    int h = open("$DATA$/x.bin", 1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(read(h, 5), "found");
    kq_file_close(h);
    EXPECT_EQ(kq_file_getsize("$data$/x.bin"), 5);

    struct expandcase {
        const char *in, *out;
    };
    // The value contains its own key. Inserted text must not be searched again, or the expansion
    // would go on without end.
    setkey("self", "a$self$b", "EnvVar");
    const expandcase cases[] = {
        {"$OTHER$/x.bin", "$OTHER$/x.bin"},
        {"plain/x.bin", "plain/x.bin"},
        {"$self$", "a$self$b"},
        {"$SELF$-$self$", "a$self$b-a$self$b"},
        {"$self", "$self"},
    };
    for (const auto &c : cases) {
        char buf[kq_str_size];
        kq_str_copy(buf, c.in);
        kq_file_convertenvvarname(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    // The 512-byte buffer cuts a long result.
    std::string many;
    // Each $self$ of 6 characters becomes 8. Even the 85 whole keys that fit into 511 characters
    // would expand to 680, so the result has to be cut to the buffer with its terminator kept.
    for (int i = 0; i < 100; i++)
        many += "$self$";
    char buf[kq_str_size];
    kq_str_copy(buf, many.c_str());
    kq_file_convertenvvarname(buf);
    EXPECT_EQ(std::strlen(buf), 511u);
}

// ---- typed values ----

TEST_F(kq_filetest, TypedValuesHaveTheirFileBytes)
{
    struct typedcase {
        const char *what;
        int (*write)(int h);
        std::string bytes;
    };
    // Values are stored little-endian in a width that belongs to the file format, not to the host.
    // 70000 is 0x11170 and keeps its low 16 bits, 0x1170. The long, the pointer and the int64 all
    // take 4 bytes, so their upper half is lost, and float64 widens a float to 8 bytes. The
    // strings carry explicit lengths because many contain zero bytes.
    const typedcase cases[] = {
        {"int16 70000", [](int h) { return kq_file_writeint16(h, 70000); }, std::string("\x70\x11", 2)},
        {"int8 200", [](int h) { return kq_file_writeint8(h, 200); }, std::string("\xC8", 1)},
        {"int32", [](int h) { return kq_file_writeint32(h, 0x01020304); }, std::string("\x04\x03\x02\x01", 4)},
        {"int64 1", [](int h) { return kq_file_writeint64(h, 1); }, std::string("\x01\x00\x00\x00", 4)},
        {"int -2", [](int h) { return kq_file_writeint(h, -2); }, std::string("\xFE\xFF\xFF\xFF", 4)},
        {"long -2", [](int h) { return kq_file_writelong(h, -2L); }, std::string("\xFE\xFF\xFF\xFF", 4)},
        {"long wide", [](int h) { return kq_file_writelong(h, 0x123456789AL); },
         std::string("\x9A\x78\x56\x34", 4)},
        {"float 1", [](int h) { return kq_file_writefloat(h, 1.0f); }, std::string("\x00\x00\x80\x3F", 4)},
        {"float32 -2", [](int h) { return kq_file_writefloat32(h, -2.0f); }, std::string("\x00\x00\x00\xC0", 4)},
        {"float64 0.5", [](int h) { return kq_file_writefloat64(h, 0.5f); },
         std::string("\x00\x00\x00\x00\x00\x00\xE0\x3F", 8)},
        {"void", [](int h) { return kq_file_writevoid(h, reinterpret_cast<void *>(0x1122334455667788)); },
         std::string("\x88\x77\x66\x55", 4)},
        {"cpu", [](int h) { return kq_file_writecpu(h, "xyz", 3); }, "xyz"},
    };
    for (const auto &c : cases) {
        // A fresh empty file per case, so the contents at the end are exactly what one call wrote.
        kq_filememory_directcreate("t");
        int h = open("t", 0);
        EXPECT_EQ(c.write(h), static_cast<int>(c.bytes.size())) << c.what;
        EXPECT_EQ(kq_file_getpos(h), static_cast<int>(c.bytes.size())) << c.what;
        kq_file_close(h);
        EXPECT_EQ(membytes("t"), c.bytes) << c.what;
        kq_filememory_uninstall("t");
    }
}

TEST_F(kq_filetest, TypedValuesReadBackWithTheirConversions)
{
    // Laid out as 2 + 2 + 1 + 4 + 8 + 4 + 4 = 25 bytes: two 16-bit values, one byte, a long, a
    // double, a pointer and a float. The seeks below step back to read the same bytes once signed
    // and once unsigned.
    const std::string bytes("\x70\x11\xFF\xFF\xC8\xFE\xFF\xFF\xFF\x00\x00\x00\x00\x00\x00\xE0\x3F"
                            "\x88\x77\x66\x55\x00\x00\x80\x3F",
                            25);
    kq_filememory_directinstall("t", bytes.data(), static_cast<int>(bytes.size()));
    int h = open("t", 1);
    int i = 0;
    EXPECT_EQ(kq_file_readint16(h, &i), 2);
    EXPECT_EQ(i, 4464);
    kq_file_seek(h, 0, 0);
    kq_file_readuint16(h, &i);
    EXPECT_EQ(i, 4464);
    kq_file_readint16(h, &i);
    EXPECT_EQ(i, -1);
    kq_file_seek(h, -2, 1);
    kq_file_readuint16(h, &i);
    EXPECT_EQ(i, 65535);
    kq_file_readint8(h, &i);
    // The byte C8 is 200 unsigned and 200 - 256 = -56 signed. The sign must be extended into the
    // wider int.
    EXPECT_EQ(i, -56);
    kq_file_seek(h, -1, 1);
    kq_file_readuint8(h, &i);
    EXPECT_EQ(i, 200);
    long l = 0;
    EXPECT_EQ(kq_file_readlong(h, &l), 4);
    EXPECT_EQ(l, -2L);
    float f = 0;
    EXPECT_EQ(kq_file_readfloat64(h, &f), 8);
    EXPECT_EQ(f, 0.5f);
    void *p = nullptr;
    EXPECT_EQ(kq_file_readvoid(h, &p), 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), 0x55667788u);
    EXPECT_EQ(kq_file_readfloat(h, &f), 4);
    EXPECT_EQ(f, 1.0f);
    // Nothing left: a value not delivered whole reads as 0.
    i = 77;
    EXPECT_EQ(kq_file_readint32(h, &i), 0);
    EXPECT_EQ(i, 0);
    kq_file_seek(h, -2, 2);
    // Two bytes are left and are consumed, which the count reports, but the value becomes 0 rather
    // than being put together from a part.
    EXPECT_EQ(kq_file_readuint64(h, &i), 2);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(kq_file_readint(h, nullptr), 0);
    EXPECT_EQ(kq_file_error, -1);
    kq_file_close(h);
    kq_filememory_uninstall("t");
}

// A record of typed values cut at every length, read from a memory file and
// from disk with and without the window: counts stay within the widths, the
// position within the bytes, and a value cut short reads as 0.
TEST_F(kq_filetest, TruncatedTypedRecords)
{
    kq_filememory_directcreate("rec");
    int h = open("rec", 0);
    kq_file_writeint8(h, -3);
    kq_file_writeint16(h, 0x1234);
    kq_file_writeint32(h, 0x0A0B0C0D);
    kq_file_writefloat64(h, 2.5f);
    kq_file_writelong(h, -9L);
    kq_file_writefloat(h, 0.25f);
    kq_file_close(h);
    std::string full = membytes("rec");
    kq_filememory_uninstall("rec");
    ASSERT_EQ(full.size(), 23u);
    // The widths add up to 23, and the values start at 0, 1, 3, 7, 15 and 19. The thresholds in
    // the checks below are the ends of the values: 1, 3, 7, 15, 19 and 23.
    const int widths[] = {1, 2, 4, 8, 4, 4};
    for (size_t cut = 0; cut <= full.size(); cut++) {
        std::string bytes = full.substr(0, cut);
        writeall("rec.bin", bytes);
        kq_filememory_directinstall("rec.mem", bytes.data(), static_cast<int>(cut));
        for (const char *name : {"rec.mem", "rec.bin"}) {
            for (int cache : {0, 8192}) {
                // Has to come before the open, since the handle keeps the size it was opened with.
                kq_file_setcachesize(cache);
                h = open(name, 1);
                ASSERT_GE(h, 0);
                int i8 = 1, i16 = 1, i32 = 1;
                float f64 = 1, f32 = 1;
                long l = 1;
                // Expressions in a braced list are evaluated from left to right, so the reads
                // happen in file order. As arguments of an ordinary call their order would not be
                // fixed.
                int counts[] = {kq_file_readint8(h, &i8),  kq_file_readint16(h, &i16), kq_file_readint32(h, &i32),
                                kq_file_readfloat64(h, &f64), kq_file_readlong(h, &l),   kq_file_readfloat(h, &f32)};
                int at = 0;
                for (int k = 0; k < 6; k++) {
                    // What is left for value k, held between 0 and its width. With a cut at 5, the
                    // int32 starts at 3 and gets 2 of its 4 bytes, so its count is 2, its value 0,
                    // and the later counts are 0.
                    int want = std::max(0, std::min(widths[k], static_cast<int>(cut) - at));
                    EXPECT_EQ(counts[k], want) << name << " cut " << cut << " value " << k;
                    at += widths[k];
                }
                EXPECT_EQ(kq_file_getpos(h), static_cast<int>(cut));
                // The variables began at 1, so a 0 here was really stored by the read and is not
                // just a leftover.
                EXPECT_EQ(i8, cut >= 1 ? -3 : 0);
                EXPECT_EQ(i16, cut >= 3 ? 0x1234 : 0);
                EXPECT_EQ(i32, cut >= 7 ? 0x0A0B0C0D : 0);
                EXPECT_EQ(f64, cut >= 15 ? 2.5f : 0.0f);
                EXPECT_EQ(l, cut >= 19 ? -9L : 0L);
                EXPECT_EQ(f32, cut >= 23 ? 0.25f : 0.0f);
                kq_file_close(h);
            }
        }
        kq_filememory_uninstall("rec.mem");
    }
}

TEST_F(kq_filetest, StringsMoveWholeBuffersAndReadBackTerminated)
{
    kq_filememory_directcreate("t");
    int h = open("t", 0);
    char s[kq_str_size];
    // The whole buffer goes to the file, including what lies behind the text, so all of it needs a
    // defined value first.
    std::memset(s, 'q', sizeof s);
    kq_str_copy(s, "name");
    EXPECT_EQ(kq_file_writestring(h, s), 512);
    kq_file_close(h);
    EXPECT_EQ(membytes("t").size(), 512u);
    kq_filememory_uninstall("t");

    std::string unterminated(600, 'z');
    kq_filememory_directinstall("u", unterminated.data(), 600);
    h = open("u", 1);
    char r[kq_str_size];
    // All 512 bytes are consumed, but the last one gives way to the terminator, so 511 characters
    // remain. The second read gets the other 600 - 512 = 88 bytes and ends the text directly after
    // them, over the x filling.
    EXPECT_EQ(kq_file_readstring(h, r), 512);
    EXPECT_EQ(std::strlen(r), 511u);
    std::memset(r, 'x', sizeof r);
    EXPECT_EQ(kq_file_readstring(h, r), 88);
    EXPECT_EQ(std::strlen(r), 88u);
    kq_file_close(h);
    kq_filememory_uninstall("u");
}

// ---- memory files ----

TEST_F(kq_filetest, DuplicateMemoryNames)
{
    // Names ignore case and may occur twice. Opening, fetching the buffer and removing use the
    // newest entry, whereas kq_file_getsize answers for the oldest, which is 3 here although 5
    // bytes can be read.
    kq_filememory_directinstall("F.tmp", "abc", 3);
    kq_filememory_directinstall("f.TMP", "vwxyz", 5);
    int h = open("f.tmp", 1);
    EXPECT_EQ(read(h, 10), "vwxyz");
    kq_file_close(h);
    EXPECT_EQ(kq_file_getsize("F.TMP"), 3);
    EXPECT_EQ(membytes("f.tmp"), "vwxyz");
    kq_filememory_uninstall("F.tmp");
    EXPECT_EQ(membytes("f.tmp"), "abc");
    EXPECT_EQ(kq_filememory_isinstalled("F.TMP"), 1);
    kq_filememory_uninstall("f.tmp");
    EXPECT_EQ(kq_filememory_isinstalled("F.TMP"), 0);
    // Starts with values that are not null or zero, to show that a lookup without a match clears
    // both outputs.
    void *p = reinterpret_cast<void *>(1);
    int n = 9;
    kq_filememory_getbuffer("F.tmp", &p, &n);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(n, 0);
    kq_filememory_uninstall("F.tmp");
}

TEST_F(kq_filetest, MemoryFilesComeBeforeDiskFiles)
{
    writeall("both", "disk");
    kq_filememory_directinstall("BOTH", "mem", 3);
    for (int mode : {0, 1}) {
        int h = open("both", mode);
        EXPECT_EQ(ptr_tfileglobal.handles[h].kind, kq_file_kindmemory);
        EXPECT_EQ(read(h, 9), "mem");
        kq_file_close(h);
    }
    // A kill finds the memory file first and only empties it. The entry stays installed and goes
    // on hiding the disk file, which is untouched.
    kq_file_kill("both");
    EXPECT_EQ(kq_filememory_isinstalled("both"), 1);
    EXPECT_EQ(membytes("both"), "");
    EXPECT_EQ(readall("both"), "disk");
    kq_filememory_uninstall("both");
}

TEST_F(kq_filetest, MemoryFilesGrowWithTheirWrites)
{
    std::string twenty = pattern(20);
    kq_filememory_directinstall("m", twenty.data(), 20);
    int h = open("m", 0);
    kq_file_seek(h, 2, 0);
    // Writing 10 bytes at 2 ends at 12, within the 20, so the size stays. The later write at 15
    // ends at 25 and grows the file by 5, which a seek to the end then finds.
    EXPECT_EQ(kq_file_write(h, "0123456789", 10), 10);
    EXPECT_EQ(membytes("m").size(), 20u);
    kq_file_seek(h, 15, 0);
    EXPECT_EQ(kq_file_write(h, "0123456789", 10), 10);
    EXPECT_EQ(membytes("m"), twenty.substr(0, 2) + "0123456789" + twenty.substr(12, 3) + "0123456789");
    kq_file_seek(h, 0, 2);
    EXPECT_EQ(kq_file_getpos(h), 25);
    // Emptied under the handle: reads stay inside the bytes, writes past
    // them fill the gap with zeros.
    kq_file_kill("m");
    // The handle may still go to 4 although no bytes are left. The write there ends at 6, and
    // bytes 0 to 3 become zeros instead of whatever the buffer held before.
    kq_file_seek(h, 4, 0);
    EXPECT_EQ(read(h, 4), "");
    EXPECT_EQ(kq_file_write(h, "ab", 2), 2);
    EXPECT_EQ(kq_file_getpos(h), 6);
    EXPECT_EQ(membytes("m").size(), 6u);
    EXPECT_EQ(membytes("m"), std::string(4, 0) + "ab");
    kq_file_close(h);
    kq_filememory_uninstall("m");

    kq_filememory_directcreate("e");
    h = open("e", 0);
    kq_file_write(h, "0123456789", 10);
    kq_file_close(h);
    EXPECT_EQ(kq_file_getsize("e"), 10);
    kq_filememory_uninstall("e");
}

// A read left in place: a memory file's own bytes and the position moved
// as a read moves it; null with the position kept for a disk file, for
// more bytes than are left, for no bytes, and for a bad handle.
TEST_F(kq_filetest, ReadsInPlaceOnlyWhereTheBytesLie)
{
    std::string data = pattern(300);
    kq_filememory_directinstall("m", data.data(), static_cast<int>(data.size()));
    int h = open("m", 1);
    kq_file_seek(h, 100, 0);
    const auto *at = static_cast<const char *>(kq_file_readinplace(h, 150));
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(std::string(at, 150), data.substr(100, 150));
    EXPECT_EQ(kq_file_getpos(h), 250);
    // From 250 of 300, 51 is one byte too many. INT_MAX would overflow an int if it were added to
    // the position, so the count has to be compared with the bytes left.
    for (int n : {51, 0, -1, INT_MAX}) {
        EXPECT_EQ(kq_file_readinplace(h, n), nullptr) << n;
        EXPECT_EQ(kq_file_getpos(h), 250) << n;
    }
    EXPECT_NE(kq_file_readinplace(h, 50), nullptr) << "exactly the bytes left";
    EXPECT_EQ(kq_file_getpos(h), 300);
    kq_file_close(h);
    kq_filememory_uninstall("m");
    writeall("d", data);
    h = open("d", 1);
    // Refusing leaves the position alone, so a caller can fall back to an ordinary read of the
    // same bytes, as the read below does.
    EXPECT_EQ(kq_file_readinplace(h, 10), nullptr);
    EXPECT_EQ(kq_file_getpos(h), 0);
    EXPECT_EQ(read(h, 10), data.substr(0, 10));
    kq_file_close(h);
    EXPECT_EQ(kq_file_readinplace(-1, 10), nullptr);
    EXPECT_EQ(kq_file_readinplace(h, 10), nullptr) << "a closed handle";
}

// Borrowed bytes lie in read-only memory here, so any write into them
// would end the test: reads come from where they lie, and a write, a kill
// or a buffer handed out works on a copy.
TEST_F(kq_filetest, BorrowedMemoryFilesReadInPlaceAndCopyFirst)
{
    static const char lent[] = "constant bytes the program carries";
    // Leaves out the terminator of the literal, so that the file size equals the length of the
    // visible text.
    const int n = static_cast<int>(sizeof lent - 1);
    const std::string was(lent, static_cast<size_t>(n));
    EXPECT_EQ(kq_filememory_borrowinstall(nullptr, lent, n), -1);
    EXPECT_EQ(kq_filememory_borrowinstall("b", nullptr, 5), -1);
    EXPECT_EQ(kq_filememory_borrowinstall("b", lent, -1), -1);
    EXPECT_EQ(ptr_tfileglobal.nbmemory, 0);
    // No bytes with a null pointer is a valid empty file. Null with a positive size, a negative
    // size and a null name are refused and install nothing.
    EXPECT_EQ(kq_filememory_borrowinstall("none", nullptr, 0), 0);
    EXPECT_EQ(kq_filememory_isinstalled("none"), 1);
    EXPECT_EQ(kq_file_getsize("none"), 0);
    kq_filememory_uninstall("none");

    ASSERT_EQ(kq_filememory_borrowinstall("B.img", lent, n), 0);
    EXPECT_EQ(kq_file_getsize("b.IMG"), n);
    int h = open("b.img", 1);
    // The returned pointer equals the lent address, which is the whole point of borrowing. The
    // position moves to 9, so the following read starts there.
    EXPECT_EQ(kq_file_readinplace(h, 9), lent) << "not copied";
    EXPECT_EQ(read(h, 100), was.substr(9));
    int w = open("b.img", 0);
    kq_file_seek(w, 9, 0);
    // "constant " has 9 characters, so the 5 new letters replace the word "bytes" up to 14. This
    // first write must copy the contents before it changes them, and the write at the end then
    // grows the copy.
    EXPECT_EQ(kq_file_write(w, "BYTES", 5), 5);
    kq_file_seek(w, 0, 2);
    EXPECT_EQ(kq_file_write(w, "!", 1), 1);
    kq_file_close(w);
    kq_file_seek(h, 9, 0);
    // The read handle was opened while the bytes were still borrowed. It has to look the buffer up
    // through the entry at each read, since an address kept from the open would show the old text.
    EXPECT_EQ(read(h, 5), "BYTES") << "a handle open before the write reads the copy";
    kq_file_close(h);
    EXPECT_EQ(membytes("b.img"), was.substr(0, 9) + "BYTES" + was.substr(14) + "!");
    EXPECT_EQ(std::string(lent, static_cast<size_t>(n)), was);
    kq_filememory_uninstall("b.img");

    kq_filememory_borrowinstall("k", lent, n);
    kq_file_kill("k");
    EXPECT_EQ(kq_filememory_isinstalled("k"), 1);
    EXPECT_EQ(kq_file_getsize("k"), 0);
    kq_filememory_uninstall("k");

    kq_filememory_borrowinstall("g", lent, n);
    void *p = nullptr;
    int size = 0;
    kq_filememory_getbuffer("g", &p, &size);
    ASSERT_NE(p, nullptr);
    // A caller may write into a buffer it is given, so the lent address must not be handed out.
    // The change below lands in the copy and is seen by the next lookup.
    EXPECT_NE(p, static_cast<const void *>(lent));
    EXPECT_EQ(size, n);
    static_cast<char *>(p)[0] = 'C';
    EXPECT_EQ(membytes("g"), "C" + was.substr(1));
    kq_filememory_uninstall("g");
    EXPECT_EQ(ptr_tfileglobal.nbmemory, 0);
}

TEST_F(kq_filetest, RemovingAMemoryFileFailsItsOpenHandles)
{
    kq_filememory_directinstall("old", "abc", 3);
    kq_filememory_directinstall("new", "defg", 4);
    int a = open("old", 1);
    int b = open("new", 1);
    // "old" sits at index 0 and "new" at 1. Removing the first moves the second to 0, so handle b
    // must be corrected along with it, and handle a fails because its bytes are gone.
    kq_filememory_uninstall("old");
    EXPECT_EQ(read(a, 3), "");
    EXPECT_EQ(kq_file_error, -1);
    EXPECT_EQ(read(b, 4), "defg") << "the newer entry moved down with its handle";
    kq_file_close(a);
    EXPECT_EQ(kq_file_error, -1);
    kq_file_close(b);
    kq_filememory_uninstall("new");
}

TEST_F(kq_filetest, InstallLoadsTheWholeNewestFile)
{
    writeall("disk.bin", "abcdef");
    EXPECT_EQ(kq_filememory_install("missing"), 0);
    EXPECT_EQ(ptr_tfileglobal.nbmemory, 0);
    EXPECT_EQ(kq_filememory_install("disk.bin"), 1);
    EXPECT_EQ(membytes("DISK.BIN"), "abcdef");
    kq_filememory_uninstall("disk.bin");
    writeall("empty.bin", "");
    // An empty file counts as nothing to load: the result is 0, as for a missing one, and no entry
    // stays behind.
    EXPECT_EQ(kq_filememory_install("empty.bin"), 0);
    EXPECT_EQ(ptr_tfileglobal.nbmemory, 0);

    kq_filememory_directinstall("s", "ab", 2);
    kq_filememory_directinstall("s", "cdefgh", 6);
    // Loads a third entry from the newest "s". Taking the length from kq_file_getsize, which
    // answers for the oldest entry, would cut it to 2 bytes. Three entries now exist, hence three
    // removals.
    kq_filememory_install("s");
    EXPECT_EQ(membytes("s"), "cdefgh");
    for (int i = 0; i < 3; i++)
        kq_filememory_uninstall("s");
}

TEST_F(kq_filetest, OpenInMemoryAndWriteBack)
{
    int h = -2;
    kq_file_openinmemory("missing", &h, 1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(ptr_tfileglobal.nbmemory, 0);

    // In mode 0 a missing file becomes an empty memory file. The disk sees nothing before
    // kq_file_closeinmemory, which writes the bytes out and removes the entry.
    kq_file_openinmemory("new.bin", &h, 0);
    ASSERT_GE(h, 0);
    EXPECT_FALSE(fs::exists("new.bin"));
    kq_file_write(h, "hello", 5);
    kq_file_closeinmemory(h);
    EXPECT_EQ(readall("new.bin"), "hello");
    EXPECT_EQ(ptr_tfileglobal.nbmemory, 0);

    // The memory file replaces the whole disk file, no old tail remains.
    std::string old = pattern(100);
    writeall("hundred.bin", old);
    kq_file_openinmemory("hundred.bin", &h, 0);
    // Memory names win over disk names, so this empties the loaded copy and not the file on disk.
    // Closing then replaces 100 bytes with 10.
    kq_file_kill("hundred.bin");
    kq_file_write(h, "0123456789", 10);
    kq_file_closeinmemory(h);
    EXPECT_EQ(readall("hundred.bin"), "0123456789");

    kq_file_openinmemory("hundred.bin", &h, 1);
    EXPECT_EQ(read(h, 20), "0123456789");
    kq_file_closeinmemory(h);
    EXPECT_EQ(ptr_tfileglobal.nbmemory, 0);
    EXPECT_EQ(readall("hundred.bin"), "0123456789");

    writeall("plain", "x");
    h = open("plain", 1);
    // The refused call does not close the handle, so the ordinary close is still due.
    kq_file_closeinmemory(h);
    EXPECT_EQ(kq_file_error, -1) << "not a memory handle";
    kq_file_close(h);
}

TEST_F(kq_filetest, StagingThroughATemporaryName)
{
    char name[kq_str_size];
    kq_sys_getfiletmp(name);
    kq_filememory_directinstall(name, "staged", 6);
    void *data = nullptr;
    // The load finds the memory file under the temporary name and returns a newly allocated block,
    // which belongs to the caller and is released with kq_mem_dealloc.
    EXPECT_EQ(kq_file_load(name, &data), 6);
    EXPECT_EQ(std::string(static_cast<char *>(data), 6), "staged");
    kq_mem_dealloc(data);
    kq_filememory_uninstall(name);

    kq_sys_getfiletmp(name);
    kq_filememory_directcreate(name);
    // With an entry of that name installed the save goes into memory, so code that takes a file
    // name can be run without touching the disk.
    kq_file_save(name, "written", 7);
    EXPECT_EQ(membytes(name), "written");
    EXPECT_FALSE(fs::exists(name));
    kq_filememory_uninstall(name);
}

// ---- whole files ----

TEST_F(kq_filetest, LoadAndSave)
{
    void *data = reinterpret_cast<void *>(0x10);
    EXPECT_EQ(kq_file_load("missing", &data), 0);
    // A failed load leaves the pointer as it was, so a caller has to test the returned size before
    // using or freeing it.
    EXPECT_EQ(data, reinterpret_cast<void *>(0x10));
    writeall("five", "12345");
    EXPECT_EQ(kq_file_load("five", &data), 5);
    EXPECT_EQ(std::string(static_cast<char *>(data), 5), "12345");
    kq_mem_dealloc(data);
    writeall("hundred", pattern(100));
    kq_file_save("hundred", "0123456789", 10);
    EXPECT_EQ(readall("hundred"), "0123456789");
    // A save without data or with size 0 is ignored; it does not empty the file.
    kq_file_save("hundred", nullptr, 10);
    kq_file_save("hundred", "x", 0);
    EXPECT_EQ(readall("hundred"), "0123456789");
}

TEST_F(kq_filetest, AFailedSaveKeepsTheOldFile)
{
    writeall("slot.bin", "old content");
    // Only 3 of the 16 bytes can be written. They go to the temporary file, which is removed on
    // failure, so the old content is still whole.
    kq_driver_setwritelimit(3);
    kq_file_save("slot.bin", "new content here", 16);
    kq_driver_setwritelimit(-1);
    EXPECT_EQ(readall("slot.bin"), "old content");
    EXPECT_FALSE(fs::exists("slot.bin.tmp"));

    char temporary[kq_file_namesize];
    int h = -1;
    kq_file_opensave("slot.bin", &h, temporary);
    ASSERT_GE(h, 0);
    EXPECT_STREQ(temporary, "slot.bin.tmp");
    kq_file_write(h, "fresh", 5);
    EXPECT_EQ(readall("slot.bin"), "old content") << "untouched until the save completes";
    // Closing the save puts the finished temporary file in the place of the old one. Until then a
    // reader sees the old content complete.
    EXPECT_EQ(kq_file_closesave(h, "slot.bin", temporary), 0);
    EXPECT_EQ(readall("slot.bin"), "fresh");
    EXPECT_FALSE(fs::exists("slot.bin.tmp"));

    // namesize - 3 characters plus ".tmp" and a terminator need namesize + 2 bytes. The open is
    // refused, and closing with that handle reports failure, so a caller may check the final
    // result alone.
    std::string longname(kq_file_namesize - 3, 'n');
    kq_file_opensave(longname.c_str(), &h, temporary);
    EXPECT_EQ(h, -1) << "no room for the temporary suffix";
    EXPECT_EQ(kq_file_closesave(h, longname.c_str(), temporary), -1);
}

TEST_F(kq_filetest, CopyMovesWholeBlocks)
{
    std::string data = pattern(65536 * 2 + 3);
    writeall("src", data);
    writeall("dst", pattern(300000, 5));
    kq_file_setcachesize(8192);
    hosttrace trace;
    kq_file_copy("src", "dst");
    int reads = 0;
    for (auto [op, n] : trace.calls)
        if (op == hostread)
            reads++;
    // 131075 bytes are read as 65536, 65536 and 3. No extra read is spent on finding the end, and
    // blocks this large pass by the 8192 window. The trace also holds writes and seeks, so only
    // reads are counted.
    EXPECT_EQ(reads, 3);
    // The target was longer, 300000 bytes, so equality also shows that no old tail remains.
    EXPECT_EQ(readall("dst"), data);
    EXPECT_EQ(ptr_tfileglobal.nbhandle, 0);
}

TEST_F(kq_filetest, CopyBackupAppendMiddle)
{
    std::string twenty = pattern(20);
    writeall("s", twenty);
    kq_file_backup("s");
    EXPECT_EQ(readall("s.bak"), twenty);
    kq_file_backup("missing");
    writeall("empty", "");
    kq_file_backup("empty");
    EXPECT_FALSE(fs::exists("missing.bak"));
    EXPECT_FALSE(fs::exists("empty.bak"));

    // Arguments are source, target, start and length. A length of 0 creates an empty target. A
    // range that leaves the source, such as 15 + 10 = 25 of 20, is refused before the target is
    // touched.
    kq_file_middle("s", "m", 10, 0);
    EXPECT_TRUE(fs::exists("m"));
    EXPECT_EQ(readall("m"), "");
    kq_file_middle("s", "m2", 5, 10);
    EXPECT_EQ(readall("m2"), twenty.substr(5, 10));
    kq_file_middle("s", "m2", 15, 10);
    EXPECT_EQ(readall("m2"), twenty.substr(5, 10)) << "out of range: the target stays";
    kq_file_middle("s", "m2", -1, 3);
    EXPECT_EQ(readall("m2"), twenty.substr(5, 10));

    writeall("three", "abc");
    kq_file_append("three", "grown");
    EXPECT_EQ(readall("grown"), "abc");
    kq_file_append("three", "grown");
    EXPECT_EQ(readall("grown"), "abcabc");
    // Source and target are one file that grows during the append. The amount has to be fixed at
    // the start, since reading until the end would chase its own output.
    kq_file_append("three", "three");
    EXPECT_EQ(readall("three"), "abcabc");
}

TEST_F(kq_filetest, CopyOntoItselfIsRefused)
{
    std::string twenty = pattern(20);
    writeall("self", twenty);
    // Emptying the target first would destroy the source. The other spellings must be recognised
    // as the same file too, so comparing the raw names is not enough.
    kq_file_copy("self", "self");
    kq_file_copy("self", "./SELF");
    kq_file_middle("self", "self", 0, 5);
    kq_file_middle("./self", "self", 2, 5);
    EXPECT_EQ(readall("self"), twenty);
}

TEST_F(kq_filetest, RecursiveDirectories)
{
    kq_file_createdirectoryrecursive("a/b/c/");
    EXPECT_TRUE(fs::is_directory("a/b/c"));
    // Only parts followed by a slash are made, so the last part counts as a file name and z does
    // not appear. A full file path can thus be passed to prepare its directory.
    kq_file_createdirectoryrecursive("x/y/z");
    EXPECT_TRUE(fs::is_directory("x/y"));
    EXPECT_FALSE(fs::exists("x/y/z"));
    kq_file_deletedirectoryrecursive("a/b/c/");
    EXPECT_FALSE(fs::exists("a"));
    writeall("x/keep", "k");
    // Deleting works upward from the innermost directory. y is empty and goes; x still contains a
    // file, so it stays with its content.
    kq_file_deletedirectoryrecursive("x/y/z");
    EXPECT_FALSE(fs::exists("x/y"));
    EXPECT_TRUE(fs::exists("x/keep"));
    setkey("root", fs::current_path().string().c_str(), "envvar");
    kq_file_createdirectory("$root$/single");
    EXPECT_TRUE(fs::is_directory("single"));
    kq_file_deletedirectory("$ROOT$/single");
    EXPECT_FALSE(fs::exists("single"));
}

TEST_F(kq_filetest, EnumerationsShareOneState)
{
    writeall("one", "1");
    writeall("two", "2");
    fs::create_directory("sub");
    std::set<std::string> files;
    char name[kq_str_size];
    // An empty name marks the end, both from the first call and from the later ones. The names are
    // collected in a set because the order of a directory listing is not fixed.
    for (kq_file_getfirstfile(name); name[0] != 0; kq_file_getnextfile(name))
        files.insert(name);
    // The file listing is closed before the directory listing starts, since the two use the same
    // state.
    kq_file_closegetfile();
    EXPECT_EQ(files, (std::set<std::string>{"one", "two"}));
    std::set<std::string> dirs;
    for (kq_file_getfirstdirectory(name); name[0] != 0; kq_file_getnextdirectory(name))
        dirs.insert(name);
    kq_file_closegetdirectory();
    EXPECT_EQ(dirs, (std::set<std::string>{"sub"}));
    kq_file_setcurrentdirectory("sub");
    kq_file_getcurrentdirectory(name);
    // The current directory comes back with a slash at its end. The expected path is made
    // canonical because the test directory may be reached through a symbolic link.
    EXPECT_EQ(std::string(name), (fs::canonical(dir) / "sub").string() + "/");
    kq_file_setparentdirectory();
    EXPECT_EQ(fs::current_path(), fs::canonical(dir));
    kq_file_getcurrentvolume(name);
    EXPECT_STREQ(name, "");
}

// ---- callers ----

// The log goes through the layer (so its name may use settings keys) and
// leaves the caller's error word as it was.
TEST_F(kq_filetest, LogLinesGoThroughTheLayer)
{
    setkey("logs", fs::current_path().string().c_str(), "envvar");
    kq_sys_setlogfilename("$logs$/run.log");
    kq_ttestcapture capture;
    {
        kq_testhooks hooks(capture);
        kq_sys_enablelog();
        // The word is set to -1 and later to 0, so a log write that stored either its own success
        // or its own failure there would show in one of the two lines.
        kq_file_error = -1;
        kq_winbox_printconsol("one");
        EXPECT_EQ(kq_file_error, -1);
        kq_file_error = 0;
        kq_winbox_printconsol("two");
        EXPECT_EQ(kq_file_error, 0);
        // Logging is switched off before the file is read back, so that nothing else is added to
        // it.
        kq_sys_disablelog();
    }
    EXPECT_EQ(readall("run.log"), "one\ntwo\n");
    kq_sys_clearlog();
    EXPECT_FALSE(fs::exists("run.log"));
    kq_sys_install();
}

// ---- asynchronous reads ----

TEST_F(kq_filetest, StepsWhenTheDriverHasNoBackgroundReads)
{
    // -1 reports that the driver has no background reads. The results below hold for this case,
    // where each poll does one step of the work itself.
    ASSERT_EQ(kq_driver_fileisasyncready(), -1);
    std::string data = pattern(10000);
    writeall("a.bin", data);
    int h = open("a.bin", 1);
    std::string buf(10000, 0);
    kq_tfileasync *r = kq_file_asyncstart(h, 10000, buf.data(), 4096);
    ASSERT_NE(r, nullptr);
    // Starting only records the request. The buffer and the handle must stay valid until the stop,
    // because the polls and the stop still use them.
    EXPECT_EQ(r->done, 0);
    const int done[] = {4096, 8192, 10000, 10000};
    // A poll returns 1 while bytes remain. The third one reads the last 1808 and returns 0, and a
    // further poll changes nothing.
    const int more[] = {1, 1, 0, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(kq_file_asyncread(r), more[i]) << i;
        EXPECT_EQ(r->done, done[i]) << i;
    }
    kq_file_asyncstop(r);
    EXPECT_EQ(buf, data);
    kq_file_close(h);

    struct stepcase {
        int total, step, polls;
    };
    // polls counts the results of 1. A step of 0 or less reads everything in the first call, and
    // so does a step larger than the total. 8192 in steps of 4096 gives one 1 and then 0, with no
    // empty poll at the end.
    const stepcase cases[] = {{0, 4096, 0}, {10000, 0, 0}, {10000, -3, 0}, {5, 4096, 0}, {8192, 4096, 1}};
    for (const auto &c : cases) {
        h = open("a.bin", 1);
        std::string b(static_cast<size_t>(c.total), 0);
        r = kq_file_asyncstart(h, c.total, b.data(), c.step);
        int polls = 0;
        while (kq_file_asyncread(r) == 1)
            polls++;
        EXPECT_EQ(polls, c.polls) << c.total << "/" << c.step;
        EXPECT_EQ(b, data.substr(0, static_cast<size_t>(c.total)));
        kq_file_asyncstop(r);
        kq_file_close(h);
    }
    h = open("a.bin", 1);
    r = kq_file_asyncstart(h, 10000, buf.data(), 1000);
    // Clears the result of the earlier read, so the comparison can succeed only if the stop filled
    // the whole buffer.
    std::fill(buf.begin(), buf.end(), 0);
    kq_file_asyncstop(r);
    EXPECT_EQ(buf, data) << "stop completes the read";
    kq_file_close(h);
    EXPECT_EQ(kq_file_asyncread(nullptr), 0);
    kq_file_asyncstop(nullptr);
}

} // namespace
