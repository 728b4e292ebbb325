/*
 * Checks the PAKF pack format from both sides: what kq_packfile_save writes is compared with
 * chunks assembled by hand, and hand-made files, old, broken or damaged, are given to the loading
 * calls. The small builders at the top nest into one another, from put32 through chunk and cat up
 * to a whole pack. load() and view() wrap the calls under test, preset their outputs and check
 * what a refusal must leave behind. Console warnings are collected through hooks that live as long
 * as their scope, and the teardown checks that files were closed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kq_crunch.h"
#include "kq_crypt.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_packfile.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"

namespace {

using bytes = std::vector<uint8_t>;

void put32(bytes &b, int v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// Low byte first. This width is used for the lengths in packed names, so the value must fit in 16
// bits.
void put16(bytes &b, int v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

int get32(const bytes &b, size_t at)
{
    return static_cast<int>(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                            uint32_t(b[at + 3]) << 24);
}

bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The length field includes the 8 header bytes, so a chunk of four payload bytes is stored with
// length 12.
bytes chunk(const char *tag, const bytes &payload)
{
    bytes b(tag, tag + 4);
    put32(b, static_cast<int>(payload.size()) + 8);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

bytes intpayload(std::initializer_list<int> values)
{
    bytes b;
    for (int v : values)
        put32(b, v);
    return b;
}

// n goes in as the source size and comes back as the packed size, which trims the buffer that
// kq_crunch_getsize made large enough. The source is copied because the packer takes a pointer to
// writable data.
bytes crunch(int level, const bytes &src)
{
    bytes in = src;
    bytes out(static_cast<size_t>(kq_crunch_getsize(static_cast<int>(src.size()))));
    int n = static_cast<int>(src.size());
    kq_crunch_pack(in.data(), nullptr, out.data(), 0, &n, level);
    out.resize(static_cast<size_t>(n));
    return out;
}

// The current packed name (uint16 L, int32 P, level 6) and the older one
// (uint16 L, uint16 P, level 3).
bytes packedname(const std::string &name, bool current)
{
    const bytes text(name.begin(), name.end() + 1);
    const bytes stream = crunch(current ? 6 : 3, text);
    bytes b;
    // The first length counts the terminating zero, so the name "x" is stored with 2.
    put16(b, static_cast<int>(text.size()));
    if (current)
        put32(b, static_cast<int>(stream.size()));
    else
        put16(b, static_cast<int>(stream.size()));
    return cat({b, stream});
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
bytes readfile(const std::string &name)
{
    std::ifstream f(name, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), {});
}

void writefile(const std::string &name, const bytes &b)
{
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Payload of the first child tag directly inside the root chunk.
bytes child(const bytes &file, const char *tag)
{
    // Skips the root's 8-byte header, then steps from child to child by their lengths. No match
    // gives an empty result.
    size_t at = 8;
    while (at + 8 <= file.size()) {
        const int length = get32(file, at + 4);
        if (std::memcmp(&file[at], tag, 4) == 0)
            return bytes(file.begin() + static_cast<long>(at) + 8, file.begin() + static_cast<long>(at) + length);
        // A length below 8 cannot cover its own header, and a length of 0 would keep the loop at
        // the same place.
        if (length < 8)
            break;
        at += static_cast<size_t>(length);
    }
    return {};
}

// Each block of 64 bytes has 40 equal letters, 'a' in the first block and 'b' in the second,
// followed by 24 pseudo-random bytes, so it shrinks but not to almost nothing. The start value is
// fixed, so two calls with the same n give the same bytes.
bytes sample(size_t n)
{
    bytes v(n);
    uint32_t x = 7;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        v[i] = static_cast<uint8_t>((i % 64 < 40) ? 'a' + (i / 64) % 26 : x >> 24);
    }
    return v;
}

struct loaded {
    bool ok = false;
    bytes data;
    std::string name;
};

loaded load(const char *file, const char *key)
{
    char name[512] = "untouched";
    // The outputs start with values a failed load must replace: the buffer has to become null and
    // the size 0. A pointer left untouched would be taken for a loaded block.
    void *buffer = reinterpret_cast<void *>(1);
    int size = -1;
    kq_packfile_load(file, name, &buffer, &size, key);
    loaded r;
    if (buffer) {
        r.ok = true;
        r.data.assign(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + size);
        r.name = name;
        // The block belongs to the caller once loaded, so it is freed after its bytes are copied
        // into r.
        kq_mem_dealloc(buffer);
    } else {
        EXPECT_EQ(size, 0);
    }
    return r;
}

class kq_packfiletest : public kq_scratchdirtest {
protected:
    kq_packfiletest() : kq_scratchdirtest(64u << 20) {}

    // The scratch buffers go before kq_lowmem_reset clears the allocator under them. The last call
    // names kq_dirtest, so a TearDown in the direct base kq_scratchdirtest would be skipped.
    void TearDown() override
    {
        expectclosed();
        kq_scratchbuffer_uninstall();
        kq_lowmem_reset();
        kq_dirtest::TearDown();
    }
};

TEST_F(kq_packfiletest, LayoutOfALevel6PackAndEveryCipherLoadsBack)
{
    const bytes src = sample(1 << 20);
    kq_packfile_save("plain.pak", "data/src.bin", src.data(), 6, static_cast<int>(src.size()), "", 3);
    const bytes file = readfile("plain.pak");
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "PAKF");
    EXPECT_EQ(get32(file, 4), static_cast<int>(file.size()));
    const bytes stream = crunch(6, src);
    // VERS, PACK, CRYP, NAME, DSIZ, DATA in this order.
    const bytes expected =
        chunk("PAKF", cat({chunk("VERS", intpayload({12548})), chunk("PACK", intpayload({6})),
                           chunk("CRYP", intpayload({3})), chunk("NAME", packedname("data/src.bin", true)),
                           chunk("DSIZ", intpayload({static_cast<int>(stream.size()), 1 << 20})),
                           chunk("DATA", stream)}));
    EXPECT_TRUE(file == expected);

    const char *phrase = "pack phrase";
    for (int type = 0; type <= 4; type++) {
        // A value the save must not depend on: the reference below is enciphered from seed 0 and
        // has to match all the same.
        kq_crypt_setseed(12345); // the save resets it
        kq_packfile_save("c.pak", "n", src.data(), 6, static_cast<int>(src.size()), phrase, type);
        const bytes c = readfile("c.pak");
        bytes enciphered = stream;
        // The cipher has running state, so the seed is put back to the value the save starts from
        // before the stream is enciphered for comparison.
        kq_crypt_setseed(0);
        kq_crypt_encrypt(static_cast<int>(enciphered.size()), enciphered.data(), phrase, type);
        EXPECT_TRUE(child(c, "DATA") == enciphered) << type;
        char key[512];
        // The pack was saved with the phrase but is loaded with the key generated from it for the
        // same type.
        kq_crypt_generatepublickey(phrase, key, type);
        const loaded l = load("c.pak", key);
        EXPECT_TRUE(l.ok) << type;
        EXPECT_TRUE(l.data == src) << type;
        EXPECT_EQ(l.name, "n");
    }
    // Types outside 0 to 4 are refused: nothing is written over the old pack.
    const bytes before = readfile("c.pak");
    // The values next to the valid range on both sides and the largest int. The comparison shows
    // that the check comes before the target file is opened for writing.
    for (int type : {5, -1, 0x7fffffff}) {
        kq_packfile_save("c.pak", "n", src.data(), 6, static_cast<int>(src.size()), phrase, type);
        EXPECT_TRUE(readfile("c.pak") == before) << type;
    }
}

TEST_F(kq_packfiletest, EveryLevelRoundTrips)
{
    const bytes src = sample(5000);
    // Pairs of the level asked for and the level stored. Values outside 0 to 6 are moved to the
    // nearest end, so 9 becomes 6 and -3 becomes 0.
    const int levels[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {9, 6}, {-3, 0}};
    for (const auto &l : levels) {
        kq_packfile_save("l.pak", "x", src.data(), l[0], 5000, "", 0);
        EXPECT_EQ(get32(child(readfile("l.pak"), "PACK"), 0), l[1]);
        EXPECT_TRUE(load("l.pak", "").data == src) << l[0];
    }
}

TEST_F(kq_packfiletest, NewerVersionIsRefusedWithTheWarning)
{
    const bytes src = sample(100);
    kq_packfile_save("v.pak", "x", src.data(), 6, 100, "", 0);
    bytes file = readfile("v.pak");
    ASSERT_EQ(get32(file, 16), 12548);
    // Byte 16 is the low byte of the version, after the PAKF and VERS headers of 8 bytes each.
    // 12548 is 0x3104, so changing 0x04 to 0x05 gives the next version.
    file[16] = 0x05; // 12549
    writefile("v.pak", file);
    kq_ttestcapture cap;
    {
        // The hooks end with this block, before the captured lines are examined.
        kq_testhooks hooks(cap);
        EXPECT_FALSE(load("v.pak", "").ok);
        // Starts at 7, so the 0 expected below shows that the refusal clears the output.
        int size = 7;
        kq_packfile_getinfo("v.pak", nullptr, nullptr, nullptr, &size);
        EXPECT_EQ(size, 0);
    }
    ASSERT_EQ(cap.console.size(), 2u);
    EXPECT_EQ(cap.console[0], "kq_packfile_load() warning: newer version found.");
    EXPECT_EQ(cap.console[1], "kq_packfile_getinfo() warning: newer version found.");
}

// Names are stored in the older packed form by writers before 8530.
TEST_F(kq_packfiletest, NameFormFollowsTheVersion)
{
    const bytes data = sample(300);
    // 8529 and 8530 are the two sides of the change in name form; the other chunks stay the same.
    for (int version : {6226, 8529, 8530, 12548}) {
        const bool current = version >= 8530;
        const bytes stream = crunch(6, data);
        writefile("n.pak", chunk("PAKF", cat({chunk("VERS", intpayload({version})), chunk("PACK", intpayload({6})),
                                              chunk("CRYP", intpayload({0})),
                                              chunk("NAME", packedname("stored name", current)),
                                              chunk("DSIZ", intpayload({static_cast<int>(stream.size()), 300})),
                                              chunk("DATA", stream)})));
        const loaded l = load("n.pak", "");
        EXPECT_TRUE(l.data == data) << version;
        EXPECT_EQ(l.name, "stored name") << version;
        char name[512];
        int level = -1, crypt = -1, size = -1;
        kq_packfile_getinfo("n.pak", name, &level, &crypt, &size);
        EXPECT_STREQ(name, "stored name");
        EXPECT_EQ(level, 6);
        EXPECT_EQ(crypt, 0);
        EXPECT_EQ(size, 300);
    }
}

TEST_F(kq_packfiletest, HeaderlessLayoutLoads)
{
    const bytes data = sample(2000);
    for (int level : {0, 6}) {
        const bytes stream = crunch(level, data);
        bytes b;
        // Fills the 16 bytes with no terminating zero. The reader has to end the text itself,
        // which costs the last character, so the z is gone from the expected name.
        const char name[16] = {'a', 'v', 'e', 'r', 'y', 'l', 'o', 'n', 'g', 'n', 'a', 'm', 'e', 'x', 'y', 'z'};
        b.insert(b.end(), name, name + 16);
        put32(b, level);
        put32(b, static_cast<int>(stream.size()));
        put32(b, 2000);
        // This layout has no inner chunks: the name, then level, packed size and unpacked size as
        // three ints, then the packed bytes at once. It has no cipher field either, so the key
        // given to the load plays no part and the reported type is 0.
        writefile("old.pak", chunk("PAKF", cat({b, stream})));
        const loaded l = load("old.pak", "ignored: never enciphered");
        EXPECT_TRUE(l.data == data) << level;
        EXPECT_EQ(l.name, "averylongnamexy");
        char info[512];
        int lv = -1, crypt = -1, size = -1;
        kq_packfile_getinfo("old.pak", info, &lv, &crypt, &size);
        EXPECT_STREQ(info, "averylongnamexy");
        EXPECT_EQ(lv, level);
        EXPECT_EQ(crypt, 0);
        EXPECT_EQ(size, 2000);
    }
}

struct kq_tbrokencase {
    const char *name;
    bytes file;
};

// The chunk forms vary a valid stored pack of four bytes in one respect each, so a refusal can be
// put down to that change. In DSIZ the first value is the packed size: 5 exceeds the four bytes of
// DATA, and 1 << 30 the whole file. The old forms do the same with the headerless layout.
std::vector<kq_tbrokencase> brokencases()
{
    const bytes vers = chunk("VERS", intpayload({12548}));
    const bytes pack = chunk("PACK", intpayload({0}));
    const bytes cryp = chunk("CRYP", intpayload({0}));
    const bytes name = chunk("NAME", packedname("x", true));
    const bytes dsiz = chunk("DSIZ", intpayload({4, 4}));
    const bytes data = chunk("DATA", bytes{1, 2, 3, 4});
    bytes old(16, 'n');
    const bytes oldtail = intpayload({0, 4, 4});
    return {
        {"nopack", chunk("PAKF", cat({vers, cryp, name, dsiz, data}))},
        {"nocryp", chunk("PAKF", cat({vers, pack, name, dsiz, data}))},
        {"nodsiz", chunk("PAKF", cat({vers, pack, cryp, name, data}))},
        {"nodata", chunk("PAKF", cat({vers, pack, cryp, name, dsiz}))},
        {"negativep", chunk("PAKF", cat({vers, pack, cryp, name, chunk("DSIZ", intpayload({-1, 4})), data}))},
        {"negativen", chunk("PAKF", cat({vers, pack, cryp, name, chunk("DSIZ", intpayload({4, -4})), data}))},
        {"pbeyonddata", chunk("PAKF", cat({vers, pack, cryp, name, chunk("DSIZ", intpayload({5, 4})), data}))},
        {"pbeyondfile", chunk("PAKF", cat({vers, pack, cryp, name, chunk("DSIZ", intpayload({1 << 30, 4})), data}))},
        {"level7", chunk("PAKF", cat({vers, chunk("PACK", intpayload({7})), cryp, name, dsiz, data}))},
        {"cipher5", chunk("PAKF", cat({vers, pack, chunk("CRYP", intpayload({5})), name, dsiz, data}))},
        {"cipher-1", chunk("PAKF", cat({vers, pack, chunk("CRYP", intpayload({-1})), name, dsiz, data}))},
        {"oldpbeyondfile", chunk("PAKF", cat({old, intpayload({0, 5, 4}), bytes{1, 2, 3, 4}}))},
        {"oldnegativen", chunk("PAKF", cat({old, intpayload({0, 4, -1}), bytes{1, 2, 3, 4}}))},
        {"oldlevel", chunk("PAKF", cat({old, intpayload({12, 4, 4}), bytes{1, 2, 3, 4}}))},
        {"nopakf", chunk("PAKG", cat({vers, pack, cryp, name, dsiz, data}))},
        {"empty", bytes{}},
    };
}

TEST_F(kq_packfiletest, IncompleteOrInconsistentPacksAreRefused)
{
    // The valid twin of the cases loads.
    writefile("ok.pak", chunk("PAKF", cat({chunk("VERS", intpayload({12548})), chunk("PACK", intpayload({0})),
                                           chunk("CRYP", intpayload({0})), chunk("NAME", packedname("x", true)),
                                           chunk("DSIZ", intpayload({4, 4})), chunk("DATA", bytes{1, 2, 3, 4})})));
    // Shows that the parts shared by the broken cases are valid in themselves; otherwise the
    // refusals below would prove nothing.
    EXPECT_TRUE(load("ok.pak", "").data == (bytes{1, 2, 3, 4}));
    for (const auto &c : brokencases()) {
        writefile("bad.pak", c.file);
        EXPECT_FALSE(load("bad.pak", "").ok) << c.name;
    }
    EXPECT_FALSE(load("missing.pak", "").ok);
}

TEST_F(kq_packfiletest, GetinfoWithOnlySizeWanted)
{
    // Has no PACK, CRYP, NAME or DATA, which a load would refuse, yet kq_packfile_getinfo still
    // reports the size. It is the second DSIZ value, 77 and not 4.
    writefile("s.pak", chunk("PAKF", cat({chunk("VERS", intpayload({12548})), chunk("DSIZ", intpayload({4, 77}))})));
    int size = -1;
    kq_packfile_getinfo("s.pak", nullptr, nullptr, nullptr, &size);
    EXPECT_EQ(size, 77);
    char name[512] = "old";
    int level = 9;
    // Outputs the caller does not want may be null. A chunk that is absent sets its output to an
    // empty name or 0, replacing the old values.
    kq_packfile_getinfo("s.pak", name, &level, nullptr, nullptr);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(level, 0);
}

TEST_F(kq_packfiletest, CrunchfileStoresTheSourceNameAndSkipsEmptyFiles)
{
    const bytes data = sample(777);
    writefile("src.bin", data);
    kq_packfile_crunchfile("src.pak", "src.bin", 5, "k", 1);
    const loaded l = load("src.pak", "k");
    EXPECT_TRUE(l.data == data);
    EXPECT_EQ(l.name, "src.bin");
    writefile("empty.bin", {});
    // An empty source ends the call before the target is created, so no pack appears.
    kq_packfile_crunchfile("empty.pak", "empty.bin", 6, "", 0);
    EXPECT_FALSE(std::filesystem::exists("empty.pak"));
}

TEST_F(kq_packfiletest, DecrunchfileWritesOnlyBelowTheCurrentDirectory)
{
    const bytes data = sample(64);
    std::filesystem::create_directory("sub");
    struct namecase {
        const char *stored;
        const char *written; // null: refused
    };
    // The rule looks at whole path components: sub/b..c is accepted because the dots are part of a
    // name, while sub/../x.bin is refused although it would stay below the directory. Absolute
    // paths, colons, backslashes before a climb and an empty name are refused as well.
    const namecase cases[] = {
        {"out.bin", "out.bin"},       {"sub/in.bin", "sub/in.bin"}, {"sub/b..c", "sub/b..c"},
        {"../up.bin", nullptr},       {"sub/../x.bin", nullptr},    {"/tmp/abs.bin", nullptr},
        {"c:/vol.bin", nullptr},      {"vol:x.bin", nullptr},       {"sub/..", nullptr},
        {"..\\win.bin", nullptr},     {"", nullptr},
    };
    for (const auto &c : cases) {
        kq_packfile_save("d.pak", c.stored, data.data(), 6, 64, "", 0);
        kq_ttestcapture cap;
        {
            kq_testhooks hooks(cap);
            // An empty target makes the call use the name stored in the pack, which is the case
            // where that name has to be checked.
            kq_packfile_decrunchfile("", "d.pak", "");
        }
        if (c.written) {
            EXPECT_TRUE(readfile(c.written) == data) << c.stored;
            EXPECT_TRUE(cap.console.empty());
        } else {
            // Exactly one line: the refusal is reported once and no other message joins it.
            ASSERT_EQ(cap.console.size(), 1u) << c.stored;
            EXPECT_EQ(cap.console[0], "kq_packfile_decrunchfile() warning: unsafe stored name refused.");
        }
    }
    EXPECT_FALSE(std::filesystem::exists("../up.bin"));
    EXPECT_FALSE(std::filesystem::exists("x.bin"));
    // An explicit target is the caller's choice; a failed load leaves it.
    kq_packfile_save("d.pak", "../up.bin", data.data(), 6, 64, "", 0);
    kq_packfile_decrunchfile("chosen.bin", "d.pak", "");
    EXPECT_TRUE(readfile("chosen.bin") == data);
    // Filled beforehand, so the comparison shows that the target is not emptied before the pack
    // has loaded.
    writefile("keep.bin", {9, 9});
    kq_packfile_decrunchfile("keep.bin", "missing.pak", "");
    EXPECT_TRUE(readfile("keep.bin") == (bytes{9, 9}));
}

TEST_F(kq_packfiletest, DamagedPacksNeverCrashOrLeak)
{
    const bytes data = sample(3000);
    kq_packfile_save("f.pak", "fuzz name", data.data(), 6, 3000, "phrase", 3);
    const bytes file = readfile("f.pak");
    // Takes one damaged pack through a load and a kq_packfile_getinfo from memory. What they
    // return is ignored; what counts is that they come back with no chunk left open. The scratch
    // buffers are dropped each time so they do not show up in the block count.
    auto run = [&](const bytes &b) {
        kq_filememory_directinstall("fuzz.pak", b.data(), static_cast<int>(b.size()));
        load("fuzz.pak", "phrase");
        char name[512];
        int level, crypt, size;
        kq_packfile_getinfo("fuzz.pak", name, &level, &crypt, &size);
        kq_filememory_uninstall("fuzz.pak");
        EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr);
        kq_scratchbuffer_uninstall(); // as a frame's purge would
    };
    // The undamaged pack must load with this key, so the runs on damaged copies get past the key
    // as well.
    EXPECT_TRUE(load("f.pak", "phrase").data == data);
    auto cuts = [&] {
        for (size_t cut = 0; cut < file.size(); cut += 11)
            run(bytes(file.begin(), file.begin() + static_cast<long>(cut)));
    };
    // The file layer's tables keep the room they once grew to: a first pass
    // reaches it, a second must not need more.
    cuts();
    // Counted after one full pass, so that growth of lasting tables is not taken for a leak.
    const int baseline = kq_lowmem_getnbusedblock();
    cuts();
    std::mt19937 rng(12548);
    for (int round = 0; round < 250; round++) {
        bytes b = file;
        // One flip falls in the first 128 bytes, where the chunk headers and sizes are, and the
        // second anywhere in the file. With random places alone, the packed data would take most
        // of the flips.
        const size_t at = rng() % std::min<size_t>(b.size(), 128); // the header part
        b[at] = static_cast<uint8_t>(b[at] ^ (1u << (rng() % 8)));
        const size_t any = rng() % b.size();
        b[any] = static_cast<uint8_t>(b[any] ^ (1u << (rng() % 8)));
        run(b);
    }
    // Dropped once more, so the final count is taken in the same state as the baseline.
    kq_scratchbuffer_uninstall();
    EXPECT_EQ(kq_lowmem_getnbusedblock(), baseline);
}

} // namespace

// A stored unpacked size beyond what the packed bytes can give at their
// level is refused with the warning, before a block of that size exists:
// a 200-byte file announcing 1.9 GB, and a store one byte short.
TEST_F(kq_packfiletest, UnpackedSizeBeyondThePackedDataIsRefusedUnallocated)
{
    kq_ttestcapture cap;
    kq_testhooks hooks(cap);
    const bytes stream = crunch(6, sample(200));
    struct kq_tcase {
        int level;
        bytes data;
        int unpacked;
        bool loads;
    };
    // Level 0 stores bytes as they are, so four packed bytes can give 4 but not 5. The first case
    // announces far more than its short level 6 stream can yield.
    for (const kq_tcase &c : {kq_tcase{6, stream, 1900000000, false}, kq_tcase{0, bytes{1, 2, 3, 4}, 5, false},
                              kq_tcase{0, bytes{1, 2, 3, 4}, 4, true}}) {
        cap.console.clear();
        writefile("huge.pak", chunk("PAKF", cat({chunk("VERS", intpayload({12548})),
                                                 chunk("PACK", intpayload({c.level})), chunk("CRYP", intpayload({0})),
                                                 chunk("NAME", packedname("x", true)),
                                                 chunk("DSIZ", intpayload({static_cast<int>(c.data.size()),
                                                                           c.unpacked})),
                                                 chunk("DATA", c.data)})));
        EXPECT_EQ(load("huge.pak", "").ok, c.loads) << c.unpacked;
        // The peak is measured and not the current use, so a large block that was allocated and
        // freed again would still be seen.
        EXPECT_LT(kq_lowmem_gettotalmax(), 128u << 20) << "a block of the stored size was allocated";
        // Leaves an empty out.bin, so a refused unpack shows as size 0 and an earlier case cannot
        // leave its bytes behind.
        kq_file_save("out.bin", "", 0);
        kq_packfile_decrunchfile("out.bin", "huge.pak", "");
        EXPECT_EQ(readfile("out.bin").size(), c.loads ? static_cast<size_t>(c.unpacked) : 0u);
        // A refused case warns twice, once from load() and once from the load inside
        // kq_packfile_decrunchfile.
        const std::vector<std::string> warned(c.loads ? 0 : 2,
                                              "kq_packfile_load() warning: unpacked size beyond what the data holds.");
        EXPECT_EQ(cap.console, warned);
    }
}

namespace {

// What readfile handed over: the size and the bytes read through the handle.
std::vector<std::string> readbacks;

// The callback receives just a handle and a size, so the results go into the file-level vector,
// which the test clears first. The handle is not closed here.
void readback(int handle, int size)
{
    std::string b(static_cast<size_t>(size), '\0');
    kq_file_read(handle, b.data(), size);
    readbacks.push_back(std::to_string(size) + ":" + b);
}

} // namespace

TEST_F(kq_packfiletest, ReadfileHandsOverThePlainFileOrThePacksBytesAndNothingElse)
{
    writeall("plain.txt", "two\nlines\n");
    const std::string text = "packed text";
    kq_packfile_save("p.pak", "p.txt", text.data(), 6, static_cast<int>(text.size()), "", 0);
    writeall("empty.txt", "");
    readbacks.clear();
    // The last three names and the null below must not reach the callback at all, which is why
    // just two entries are expected: 10 bytes of plain text and 11 unpacked ones.
    for (const char *name : {"plain.txt", "p.pak", "empty.txt", "missing.txt", ""})
        kq_packfile_readfile(name, readback);
    kq_packfile_readfile(nullptr, readback);
    EXPECT_EQ(readbacks, std::vector<std::string>({"10:two\nlines\n", "11:packed text"}));
    EXPECT_EQ(kq_filememory_isinstalled("p.pak"), 0) << "the unpacked copy goes after the read";
}

// The bytes and console lines of a view, and whether they were read in place
// (inside [from, from + n)).
struct viewed {
    bool ok = false;
    bool inplace = false;
    bytes data;
    std::vector<std::string> console;
};

// Passing the borrowed range in from and n lets the result tell whether the view points inside it.
// Without a range, inplace stays false and the view must come with a block of its own.
viewed view(const char *file, const char *key, const void *from = nullptr, size_t n = 0)
{
    viewed r;
    // Starts as a non-null value, so a view that fails or reads in place has to set it to null.
    void *owned = reinterpret_cast<void *>(1);
    int size = -1;
    kq_ttestcapture cap;
    const void *p = nullptr;
    {
        kq_testhooks hooks(cap);
        p = kq_packfile_view(file, &owned, &size, key);
    }
    r.console = cap.console;
    if (p == nullptr) {
        EXPECT_EQ(size, 0);
        EXPECT_EQ(owned, nullptr);
        return r;
    }
    r.ok = true;
    const auto *b = static_cast<const uint8_t *>(p);
    r.data.assign(b, b + size);
    const auto *lo = static_cast<const uint8_t *>(from);
    r.inplace = lo != nullptr && b >= lo && b + size <= lo + n;
    // Ownership follows the kind of view: null when the bytes are read in place and nothing is to
    // be freed, otherwise the block the caller must free.
    EXPECT_EQ(owned == nullptr, r.inplace);
    if (owned != nullptr) {
        EXPECT_EQ(owned, p);
        // Freed after the bytes were copied into r, since p is the same block.
        kq_mem_dealloc(owned);
    }
    return r;
}

// The pack saved into a memory file, its bytes copied out.
bytes savedinmemory(const bytes &src, int pack, const char *key, int crypttype)
{
    // Creating the memory file first makes the save write into it and not to disk.
    kq_filememory_directcreate("m.pak");
    kq_packfile_save("m.pak", "m", src.data(), pack, static_cast<int>(src.size()), key, crypttype);
    void *buffer = nullptr;
    int size = 0;
    kq_filememory_getbuffer("m.pak", &buffer, &size);
    // Copied before the uninstall, because buffer points at the memory file's contents.
    bytes out(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + size);
    kq_filememory_uninstall("m.pak");
    return out;
}

TEST_F(kq_packfiletest, ViewReadsAStoredMemoryPackInPlaceAndLoadsTheOthers)
{
    const bytes src = sample(5000);
    // Stored and not enciphered, borrowed: the view points into the borrowed bytes.
    const bytes stored = savedinmemory(src, 0, "", 0);
    // The memory file borrows these bytes without copying them, so stored has to live until the
    // uninstall.
    kq_filememory_borrowinstall("b.pak", stored.data(), static_cast<int>(stored.size()));
    viewed v = view("b.pak", "", stored.data(), stored.size());
    EXPECT_TRUE(v.ok && v.inplace);
    EXPECT_TRUE(v.data == src);
    kq_filememory_uninstall("b.pak");
    // The same bytes on disk, packed at level 6, or enciphered: the load's block.
    writefile("d.pak", stored);
    // The bytes are the same as in the borrowed case, but a file on disk has no memory to point
    // into.
    v = view("d.pak", "");
    EXPECT_TRUE(v.ok && !v.inplace && v.data == src);
    // Either packing or a cipher is enough to rule out reading in place, since the stored bytes
    // are then not the original ones.
    const struct {
        int pack, crypttype;
        const char *key;
    } others[] = {{6, 0, ""}, {0, 1, "view phrase"}, {3, 3, "view phrase"}};
    for (const auto &o : others) {
        const bytes file = savedinmemory(src, o.pack, o.key, o.crypttype);
        kq_filememory_borrowinstall("o.pak", file.data(), static_cast<int>(file.size()));
        char key[512];
        // As with a load, the view needs the key generated from the phrase for that cipher type.
        kq_crypt_generatepublickey(o.key, key, o.crypttype);
        v = view("o.pak", key, file.data(), file.size());
        EXPECT_TRUE(v.ok && !v.inplace) << o.pack << " " << o.crypttype;
        EXPECT_TRUE(v.data == src) << o.pack << " " << o.crypttype;
        // Has to come before the end of the round, when file and the bytes lent from it disappear.
        kq_filememory_uninstall("o.pak");
    }
    // Broken packs in memory: refused as the load refuses them, with its lines.
    for (const auto &c : brokencases()) {
        kq_filememory_borrowinstall("bad.pak", c.file.data(), static_cast<int>(c.file.size()));
        kq_ttestcapture cap;
        bool loadok = true;
        {
            kq_testhooks hooks(cap);
            loadok = load("bad.pak", "").ok;
        }
        v = view("bad.pak", "");
        EXPECT_FALSE(loadok) << c.name;
        EXPECT_FALSE(v.ok) << c.name;
        // The view must print the same lines as the load in the same order, so callers can switch
        // between the two without a change in messages.
        EXPECT_EQ(v.console, cap.console) << c.name;
        kq_filememory_uninstall("bad.pak");
    }
    // A null output is refused before anything is read.
    int size = 5;
    // d.pak is a valid pack here, so the null result is due to the missing output pointer.
    EXPECT_EQ(kq_packfile_view("d.pak", nullptr, &size, ""), nullptr);
    void *owned = nullptr;
    EXPECT_EQ(kq_packfile_view("d.pak", &owned, nullptr, ""), nullptr);
}
