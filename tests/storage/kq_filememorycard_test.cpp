/*
 * Saves data to memory card slots, loads it back and checks both the bytes and the result codes.
 * Most tests also go behind the save call: they read the slot's file, compare or change bytes of
 * the record, write it back and load again. A record is a 20-byte header, "SAVE", checksum, size,
 * level and packed length, followed by the crunch stream. The checksum covers everything from
 * offset 8, so a test that alters a later field and wants to get past that check must recompute it
 * last.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_crunch.h"
#include "kq_dsp.h"
#include "kq_filememorycard.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_testfixtures.h"

namespace {

using bytes = std::vector<uint8_t>;

// HOME must be set when this runs, since std::string cannot be built from the null that getenv
// returns otherwise.
std::string kq_slotpath(const char *slot)
{
    return std::string(std::getenv("HOME")) + "/" + slot + ".sav";
}

// A slot without a file gives an empty vector, not an error, so callers check the size before
// indexing.
bytes kq_readslot(const char *slot)
{
    std::ifstream f(kq_slotpath(slot), std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), {});
}

// Truncating matters for records made shorter: without it the old tail would remain in the file.
void kq_writeslot(const char *slot, const bytes &b)
{
    std::ofstream f(kq_slotpath(slot), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would not
// fit an int. The caller must make sure that four bytes exist at the offset.
uint32_t kq_le32(const bytes &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void kq_putle32(bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A pattern of period 13 that rises by one every 100 bytes: repetitive enough to pack, yet
// different from block to block. At i = 100 it gives 700 % 13 + 1 = 12.
bytes kq_sample(size_t n)
{
    bytes v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<uint8_t>((i * 7) % 13 + (i / 100));
    return v;
}

// The code, and the bytes when it is 0; data and size are checked to be
// null and 0 otherwise.
int kq_load(const char *slot, bytes *out)
{
    // Starts with values that a failed load has to overwrite, so the null and 0 checked below must
    // come from the call itself.
    void *data = reinterpret_cast<void *>(1);
    int size = -1;
    const int code = kq_file_memorycardload(slot, &data, &size);
    if (code == kq_file_memorycard_success) {
        out->assign(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
        kq_mem_dealloc(data);
    } else {
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0);
    }
    return code;
}

// The crunch levels keep scratch buffers in the heap: they go with it.
using MemoryCard = kq_scratchheaptest;

TEST_F(MemoryCard, SaveThenLoadGivesTheBytesAndTheLayout)
{
    const bytes data = kq_sample(1000);
    ASSERT_EQ(kq_file_memorycardsave("game", data.data(), 1000, 6), kq_file_memorycard_success);
    const bytes rec = kq_readslot("game");
    ASSERT_GT(rec.size(), 20u);
    EXPECT_EQ(std::string(rec.begin(), rec.begin() + 4), "SAVE");
    EXPECT_EQ(kq_le32(rec, 8), 1000u);
    EXPECT_EQ(kq_le32(rec, 12), 6u);
    EXPECT_EQ(kq_le32(rec, 16), rec.size() - 20);
    EXPECT_EQ(kq_le32(rec, 4), static_cast<uint32_t>(kq_dsp_getcrc(0, rec.data() + 8, static_cast<int>(rec.size()) - 8)));
    // The packed bytes are exactly the crunch stream of the data.
    bytes packed(static_cast<size_t>(kq_crunch_getsize(1000)));
    bytes src = data;
    // p goes in as the raw size and comes back as the packed size, which then bounds the
    // comparison.
    int p = 1000;
    kq_crunch_pack(src.data(), nullptr, packed.data(), 0, &p, 6);
    EXPECT_EQ(bytes(rec.begin() + 20, rec.end()), bytes(packed.begin(), packed.begin() + p));
    bytes back;
    EXPECT_EQ(kq_load("game", &back), kq_file_memorycard_success);
    EXPECT_EQ(back, data);
}

TEST_F(MemoryCard, LevelIsClampedWhenSaving)
{
    const bytes data = kq_sample(1000);
    // Pairs of requested and stored level: below 0 becomes 0, above 6 becomes 6, and 3 stays as it
    // is.
    const int levels[][2] = {{9, 6}, {-1, 0}, {3, 3}, {100, 6}};
    for (const auto &l : levels) {
        ASSERT_EQ(kq_file_memorycardsave("lv", data.data(), 1000, l[0]), kq_file_memorycard_success);
        EXPECT_EQ(kq_le32(kq_readslot("lv"), 12), static_cast<uint32_t>(l[1])) << l[0];
        bytes back;
        EXPECT_EQ(kq_load("lv", &back), kq_file_memorycard_success);
        EXPECT_EQ(back, data);
    }
}

TEST_F(MemoryCard, NothingToSave)
{
    EXPECT_EQ(kq_file_memorycardsave("none", nullptr, 10, 6), kq_file_memorycard_emptyerror);
    EXPECT_EQ(kq_file_memorycardsave("none", "abc", -1, 6), kq_file_memorycard_emptyerror);
    bytes back;
    EXPECT_EQ(kq_load("none", &back), kq_file_memorycard_emptyerror);
}

TEST_F(MemoryCard, MissingSlotIsEmpty)
{
    bytes back;
    EXPECT_EQ(kq_load("never", &back), kq_file_memorycard_emptyerror);
}

// Each damaged record and the code of the first load test it fails.
struct kq_tdamagecase {
    const char *name;
    void (*damage)(bytes &);
    int code;
};

// The cases fix the order of the load tests. A bare 20-byte header is corrupt even with its first
// letter wrong, so length is tested before the magic; a wrong magic with level 7 is empty, so the
// magic comes before the level. packedbeyond stores size - 19, one more than the size - 20 bytes
// that follow the header. An empty file counts as an empty slot.
const kq_tdamagecase kq_damagecases[] = {
    {"twentybytes", [](bytes &r) { r.resize(20); }, kq_file_memorycard_corrupterror},
    {"twentybytesnomagic", [](bytes &r) { r.resize(20); r[0] = 'X'; }, kq_file_memorycard_corrupterror},
    {"nomagic", [](bytes &r) { r[1] = 'a'; }, kq_file_memorycard_emptyerror},
    {"nomagicbadlevel", [](bytes &r) { r[0] = 0; r[12] = 7; }, kq_file_memorycard_emptyerror},
    {"level7", [](bytes &r) { r[12] = 7; }, kq_file_memorycard_corrupterror},
    {"levelnegative", [](bytes &r) { kq_putle32(r, 12, 0xFFFFFFFFu); }, kq_file_memorycard_corrupterror},
    {"packedzero", [](bytes &r) { kq_putle32(r, 16, 0); }, kq_file_memorycard_corrupterror},
    {"packedbeyond", [](bytes &r) { kq_putle32(r, 16, static_cast<uint32_t>(r.size() - 19)); },
     kq_file_memorycard_corrupterror},
    {"packednegative", [](bytes &r) { kq_putle32(r, 16, 0x80000000u); }, kq_file_memorycard_corrupterror},
    {"checksum", [](bytes &r) { r[4] ^= 1; }, kq_file_memorycard_corrupterror},
    {"empty", [](bytes &r) { r.clear(); }, kq_file_memorycard_emptyerror},
};

class MemoryCardDamage : public MemoryCard, public ::testing::WithParamInterface<kq_tdamagecase> {};

TEST_P(MemoryCardDamage, Code)
{
    const bytes data = kq_sample(500);
    ASSERT_EQ(kq_file_memorycardsave("dmg", data.data(), 500, 6), kq_file_memorycard_success);
    bytes rec = kq_readslot("dmg");
    GetParam().damage(rec);
    kq_writeslot("dmg", rec);
    bytes back;
    EXPECT_EQ(kq_load("dmg", &back), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(cases, MemoryCardDamage, ::testing::ValuesIn(kq_damagecases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MemoryCard, EveryFlippedByteFromOffsetEightIsCorrupt)
{
    const bytes data = kq_sample(300);
    ASSERT_EQ(kq_file_memorycardsave("flip", data.data(), 300, 6), kq_file_memorycard_success);
    const bytes rec = kq_readslot("flip");
    // Starts at 8 because the bytes before it are the magic, whose damage reads as an empty slot,
    // and the checksum itself. From there on a single flipped bit changes the CRC.
    for (size_t at = 8; at < rec.size(); at++)
        for (uint8_t mask : {uint8_t(0x01), uint8_t(0x80)}) {
            bytes r = rec;
            r[at] ^= mask;
            kq_writeslot("flip", r);
            bytes back;
            EXPECT_EQ(kq_load("flip", &back), kq_file_memorycard_corrupterror) << at;
        }
}

// A record whose checksum was made to match a bad stream or a size far
// beyond what the stream holds never writes out of bounds.
TEST_F(MemoryCard, ForgedRecordsWithValidChecksum)
{
    const bytes data = kq_sample(300);
    ASSERT_EQ(kq_file_memorycardsave("forge", data.data(), 300, 3), kq_file_memorycard_success);
    const bytes rec = kq_readslot("forge");
    // Negative as an int, one more than the true 300, far more, and none. Either code is accepted,
    // but a success has to return exactly the stored size.
    const uint32_t sizes[] = {0x80000000u, 301, 100000, 0};
    for (uint32_t u : sizes) {
        bytes r = rec;
        kq_putle32(r, 8, u);
        kq_putle32(r, 4, static_cast<uint32_t>(kq_dsp_getcrc(0, r.data() + 8, static_cast<int>(r.size()) - 8)));
        kq_writeslot("forge", r);
        bytes back;
        const int code = kq_load("forge", &back);
        EXPECT_TRUE(code == kq_file_memorycard_success || code == kq_file_memorycard_corrupterror) << u;
        if (code == kq_file_memorycard_success) {
            EXPECT_EQ(back.size(), static_cast<size_t>(u));
        }
    }
}

} // namespace

// A record whose checksum matches but whose size is more than its stream
// can unpack to is refused before anything of that size is allocated.
TEST_F(MemoryCard, SizeBeyondWhatTheStreamHoldsIsRefused)
{
    const bytes sample = kq_sample(300);
    struct kq_tcase {
        int level;
        uint32_t size;
        int code;
    };
    // Level 0 is tested on both sides of the limit: 301 is refused for a stream of 300 bytes,
    // while 300 loads. The first case claims 1.9 billion bytes, which the heap check below would
    // notice if they were allocated.
    for (const kq_tcase c : {kq_tcase{5, 1900000000u, kq_file_memorycard_corrupterror},
                             kq_tcase{0, 301u, kq_file_memorycard_corrupterror},
                             kq_tcase{0, 300u, kq_file_memorycard_success}}) {
        ASSERT_EQ(kq_file_memorycardsave("huge", sample.data(), static_cast<int>(sample.size()), c.level), 0);
        bytes record = kq_readslot("huge");
        kq_putle32(record, offsetof(kq_tfilememorycard, size), c.size);
        kq_putle32(record, offsetof(kq_tfilememorycard, checksum),
                   static_cast<uint32_t>(kq_dsp_getcrc(0, record.data() + kq_file_memorycardchecked,
                                                       static_cast<int>(record.size()) - kq_file_memorycardchecked)));
        kq_writeslot("huge", record);
        bytes out;
        EXPECT_EQ(kq_load("huge", &out), c.code) << c.level << " " << c.size;
        EXPECT_LT(kq_lowmem_gettotalmax(), 64u << 20) << "a block of the stored size was allocated";
    }
}
