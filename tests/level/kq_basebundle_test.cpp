/*
 * Checks the bundles a level carries: named blocks of bytes that can be kept packed and are
 * unpacked in place when their pointer is asked for. The helpers build repeatable input, hand it
 * over as heap blocks and pack it separately to obtain the expected stream. Reading through
 * content changes the bundle's state, so a test looks at the packed record first and at the
 * content afterwards. The later tests damage streams and require either null with the bundle still
 * packed, or a full unpacked block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_crunch.h"
#include "kq_field.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_testfixtures.h"
#include "kq_xarray.h"

namespace {

using bytes = std::vector<uint8_t>;

// Runs, text and noise in turn, so that every level has work of each kind.
bytes mixed(int size)
{
    bytes b;
    // The fixed seed makes mixed return the same bytes for the same size, so tests may call it
    // again to get the expected content.
    std::mt19937 rng(7);
    const char text[] = "the level carries its bundles packed until they are read. ";
    while (static_cast<int>(b.size()) < size) {
        // The kind changes every 4096 bytes: runs up to 4095, text from 4096, noise from 8192,
        // then runs again. It is chosen before each piece, so a piece may reach past the border.
        // Small sizes hold a single run: mixed(100) is the first 100 bytes of it.
        switch (b.size() / 4096 % 3) {
        case 0:
            b.insert(b.end(), 300 + rng() % 200, static_cast<uint8_t>(rng()));
            break;
        case 1:
            b.insert(b.end(), text, text + sizeof text - 1);
            // The - 1 leaves out the closing zero of the string.
            break;
        default:
            for (int i = 0; i < 500; i++)
                b.push_back(static_cast<uint8_t>(rng()));
        }
    }
    // The last piece usually overshoots, so the result is cut to the exact size.
    b.resize(static_cast<size_t>(size));
    return b;
}

// A bundle frees its data along with itself, so it needs a heap block of its own and not the
// memory of a vector.
uint8_t *block(const bytes &b)
{
    return static_cast<uint8_t *>(kq_mem_copyallocdebug(b.data(), static_cast<int>(b.size()), "test", 0));
}

// Packs outside any bundle, to give the stream a bundle should hold after the same method. The
// count n goes in as the source size and comes back as the packed size. The output buffer is sized
// by kq_crunch_getsize beforehand, as the final size is not yet known.
bytes packed(const bytes &b, int method)
{
    bytes in = b;
    bytes out(static_cast<size_t>(kq_crunch_getsize(static_cast<int>(b.size()))));
    int n = static_cast<int>(b.size());
    kq_crunch_pack(in.data(), nullptr, out.data(), 0, &n, method);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Asking for the pointer unpacks the bundle for good, so afterwards its method is 0 and its packed
// size equals its size. A null pointer gives an empty vector.
bytes content(kq_tbase *level, int index)
{
    uint8_t *p = kq_base_getbundlepointer(level, index);
    return p != nullptr ? bytes(p, p + kq_base_getbundlesize(level, index)) : bytes();
}

// A level record with nothing but its bundle list, released afterwards.
class kq_basebundletest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Some tests have already freed or emptied the list by now, so this call must also accept
        // a level without one.
        kq_base_freebundle(&level);
        EXPECT_EQ(level.bundle, nullptr);
    }
    // Reaches the record itself, so the packed bytes can be looked at; kq_base_getbundlepointer
    // would unpack them first.
    kq_tbasebundle &bundle(int index)
    {
        return *static_cast<kq_tbasebundle *>(kq_xarray_getcell(level.bundle, index, 0));
    }
    // A bundle holding the bytes, packed with the method (0: unpacked).
    int filled(const bytes &b, int method)
    {
        // The data has to go in before the packing, since setting data marks the bundle as
        // unpacked again.
        int i = kq_base_insertbundle(&level, "data");
        kq_base_setbundledata(&level, i, block(b), static_cast<int>(b.size()));
        kq_base_crunchbundle(&level, i, method);
        return i;
    }
    // Zeroed, so the bundle list starts as null, which counts as empty.
    kq_tbase level = {};
};

TEST_F(kq_basebundletest, every_method_packs_a_mixed_megabyte_that_reads_back_the_same)
{
    // The heap manager on, so the block's size can be read; the scratch
    // pools of the host's blocks go first.
    kq_scratchbuffer_uninstall();
    kq_lowmem_init(32u << 20);
    kq_scratchbuffer_install();
    const bytes b = mixed(1 << 20);
    for (int method = 1; method <= kq_crunch_typemultiple; method++) {
        int i = filled(b, method);
        kq_tbasebundle &s = bundle(i);
        EXPECT_EQ(s.crunch, method);
        EXPECT_EQ(s.size, 1 << 20);
        EXPECT_LT(s.packedsize, s.size) << method;
        // The two limits together show that the block holds the whole stream and that the room
        // reserved for packing was given back, apart from fewer than 64 bytes.
        EXPECT_GE(kq_mem_getsize(s.data), s.packedsize) << method;
        EXPECT_LT(kq_mem_getsize(s.data), s.packedsize + 64) << "the block shrinks to the stream, method " << method;
        // Has to come before content is called, which replaces the stream with the unpacked bytes.
        EXPECT_EQ(bytes(s.data, s.data + s.packedsize), packed(b, method)) << method;
        EXPECT_TRUE(content(&level, i) == b) << method;
        EXPECT_EQ(s.crunch, 0) << method;
        EXPECT_EQ(s.packedsize, s.size) << method;
        kq_base_deletebundle(&level, i);
    }
    // The scratch pools go before the count, so a block still live at that point would be a leak.
    // The heap manager is reset last, once nothing uses it.
    kq_scratchbuffer_uninstall();
    EXPECT_EQ(liveblocks(), 0);
    kq_lowmem_reset();
}

TEST_F(kq_basebundletest, packing_a_packed_bundle_again_unpacks_it_first)
{
    const bytes b = mixed(20000);
    int i = filled(b, kq_crunch_typerle);
    kq_base_crunchbundle(&level, i, kq_crunch_typelzsshuffman);
    EXPECT_EQ(kq_base_getbundlecrunch(&level, i), kq_crunch_typelzsshuffman);
    // The stream equals a direct packing of the original bytes. Had the run-length stream been
    // packed as it stood, the two would differ.
    EXPECT_EQ(bytes(bundle(i).data, bundle(i).data + bundle(i).packedsize), packed(b, kq_crunch_typelzsshuffman));
    kq_base_crunchbundle(&level, i, 0);
    EXPECT_EQ(kq_base_getbundlecrunch(&level, i), 0);
    EXPECT_TRUE(content(&level, i) == b);
}

TEST_F(kq_basebundletest, a_method_outside_0_to_6_the_same_method_or_an_empty_bundle_change_nothing)
{
    const bytes b = mixed(5000);
    int i = filled(b, kq_crunch_typelzss);
    int empty = kq_base_insertbundle(&level, "empty");
    // A copy of the whole record, data pointer included, so the comparison also notices a block
    // that was replaced by an equal one.
    kq_tbasebundle before = bundle(i);
    for (int method : {7, -1, INT32_MIN, static_cast<int>(kq_crunch_typelzss)}) {
        kq_base_crunchbundle(&level, i, method);
        EXPECT_EQ(std::memcmp(&bundle(i), &before, sizeof before), 0) << method;
    }
    kq_base_crunchbundle(&level, empty, kq_crunch_typerle);
    EXPECT_EQ(bundle(empty).crunch, 0);
    // The list holds bundles 0 and 1, so -1 and 2 lie just outside it.
    for (int bad : {-1, 2})
        kq_base_crunchbundle(&level, bad, 0);
    kq_base_crunchbundle(nullptr, 0, 0);
    EXPECT_EQ(std::memcmp(&bundle(i), &before, sizeof before), 0);
}

TEST_F(kq_basebundletest, the_list_lives_from_the_first_insert_to_the_last_delete)
{
    EXPECT_EQ(kq_base_getnbbundle(&level), 0);
    EXPECT_EQ(kq_base_insertbundle(&level, "a"), 0);
    EXPECT_EQ(kq_base_insertbundle(&level, "b"), 1);
    // Gives the first bundle a block, so that deleting it has something to release.
    kq_base_setbundledata(&level, 0, block(mixed(100)), 100);
    kq_base_deletebundle(&level, 0);
    EXPECT_EQ(std::string(kq_base_getbundlename(&level, 0)), "b") << "the later bundles shift down";
    // After the shift just index 0 is left, so 1 is out of range and must remove nothing.
    kq_base_deletebundle(&level, 1);
    EXPECT_EQ(kq_base_getnbbundle(&level), 1);
    // Deleting the last bundle also frees the list, and the next insert has to create it again and
    // start at 0.
    kq_base_deletebundle(&level, 0);
    EXPECT_EQ(level.bundle, nullptr);
    EXPECT_EQ(kq_base_getnbbundle(&level), 0);
    EXPECT_EQ(kq_base_insertbundle(&level, "c"), 0);
    kq_base_freebundle(&level);
    EXPECT_EQ(level.bundle, nullptr);
    EXPECT_EQ(kq_base_insertbundle(nullptr, "d"), -1);
    EXPECT_EQ(kq_base_getnbbundle(nullptr), 0);
}

TEST_F(kq_basebundletest, names_and_types_keep_63_characters_and_are_found_in_any_case)
{
    const std::string name(100, 'n');
    kq_base_insertbundle(&level, "Smoke");
    int i = kq_base_insertbundle(&level, name.c_str());
    EXPECT_EQ(std::string(kq_base_getbundlename(&level, i)), name.substr(0, 63));
    // The searched name is not cut: 100 characters do not match the 63 that were stored, while the
    // cut name does.
    EXPECT_EQ(kq_base_getnamedbundle(&level, name.c_str()), -1);
    EXPECT_EQ(kq_base_getnamedbundle(&level, name.substr(0, 63).c_str()), 1);
    EXPECT_EQ(kq_base_getnamedbundle(&level, "SMOKE"), 0);
    EXPECT_EQ(kq_base_getnamedbundle(nullptr, "Smoke"), -1);
    kq_base_setbundletype(&level, 0, std::string(80, 't').c_str());
    EXPECT_EQ(std::string(kq_base_getbundletype(&level, 0)), std::string(63, 't'));
    kq_base_setbundlename(&level, 0, "Fire");
    EXPECT_EQ(kq_base_getnamedbundle(&level, "fire"), 0);
}

TEST_F(kq_basebundletest, user_values_and_the_sheet_are_kept_apart_and_a_bad_index_reads_empty)
{
    kq_base_insertbundle(&level, "a");
    int marker = 0;
    kq_base_setbundleuserpointer(&level, 0, &marker);
    // The pointer and the id are separate fields; if they shared storage, the pointer just set
    // would show up here.
    EXPECT_EQ(kq_base_getbundleuserid(&level, 0), 0);
    kq_base_setbundleuserid(&level, 0, 42);
    EXPECT_EQ(kq_base_getbundleuserpointer(&level, 0), &marker);
    kq_base_setbundleuserpointer(&level, 0, nullptr);
    EXPECT_EQ(kq_base_getbundleuserid(&level, 0), 42);
    // With a single bundle, 1 is the first index past the end.
    for (int bad : {-1, 1}) {
        kq_base_setbundleuserid(&level, bad, 9);
        kq_base_setbundleuserpointer(&level, bad, &marker);
        kq_base_setbundlename(&level, bad, "x");
        kq_base_setbundledata(&level, bad, nullptr, 5);
        EXPECT_EQ(kq_base_getbundleuserid(&level, bad), 0);
        EXPECT_EQ(kq_base_getbundleuserpointer(&level, bad), nullptr);
        EXPECT_EQ(kq_base_getbundlename(&level, bad), nullptr);
        EXPECT_EQ(kq_base_getbundletype(&level, bad), nullptr);
        EXPECT_EQ(kq_base_getbundlesize(&level, bad), 0);
        EXPECT_EQ(kq_base_getbundlepointer(&level, bad), nullptr);
        EXPECT_EQ(kq_base_getbundlecrunch(&level, bad), 0);
        EXPECT_EQ(kq_base_getbundlefield(&level, bad), nullptr);
    }
    // Bundle 0 still has its name, id and size, so none of the refused calls above landed on it.
    EXPECT_EQ(std::string(kq_base_getbundlename(&level, 0)), "a");
    EXPECT_EQ(kq_base_getbundleuserid(&level, 0), 42);
    EXPECT_EQ(kq_base_getbundlesize(&level, 0), 0);
}

// The caller still holds the block and the sheet it replaced.
TEST_F(kq_basebundletest, new_data_and_sheets_leave_the_old_ones_to_the_caller)
{
    kq_base_insertbundle(&level, "a");
    kq_base_setbundledata(&level, 0, block(mixed(10)), 10);
    kq_base_crunchbundle(&level, 0, kq_crunch_typerle);
    // Read after the packing, because the block handed over before it has been replaced by the
    // stream, and this is the one to free.
    uint8_t *stream = bundle(0).data;
    kq_base_setbundledata(&level, 0, block(mixed(20)), 20);
    kq_mem_deallocdebug(stream, "test", 0);
    EXPECT_EQ(bundle(0).crunch, 0);
    EXPECT_EQ(bundle(0).packedsize, 20);
    EXPECT_EQ(kq_base_getbundlesize(&level, 0), 20);
    EXPECT_TRUE(content(&level, 0) == mixed(20));
    kq_tfield *sheet = kq_field_new();
    kq_base_setbundlefield(&level, 0, sheet);
    // No other pointer to this second sheet is kept, unlike the first, which the test frees
    // itself.
    kq_base_setbundlefield(&level, 0, kq_field_new());
    EXPECT_NE(kq_base_getbundlefield(&level, 0), sheet);
    kq_field_free(sheet);
}

// The packed stream is read no further than its packed size; a stream that
// does not give the whole size back leaves the bundle packed as it was.
TEST_F(kq_basebundletest, a_damaged_stream_gives_null_and_the_bundle_stays_packed)
{
    const bytes b = mixed(30000);
    // Inverted bytes that each level is sure to notice (from < 0 counts
    // from the end); a cut to half the stream.
    struct row {
        int method, from, count;
    };
    // A row with count 0 cuts the stream instead of inverting bytes. Method 4 is damaged in its
    // last 16 bytes, the others in their first 8.
    const row rows[] = {{1, 0, 8}, {2, 0, 8},   {3, 0, 8},  {4, -16, 16}, {5, 0, 8}, {6, 0, 8},
                        {1, 0, 0}, {2, 0, 0},   {3, 0, 0},  {4, 0, 0},    {5, 0, 0}, {6, 0, 0}};
    for (const row &r : rows) {
        int i = filled(b, r.method);
        kq_tbasebundle &s = bundle(i);
        // Just the recorded size is halved and the block keeps the rest of the stream. A reader
        // that went past packedsize would therefore succeed, and the null expected below would not
        // come.
        if (r.count == 0)
            s.packedsize /= 2;
        // With a packed size of 1000, -16 gives 984, so bytes 984 to 999 are inverted.
        int from = r.from < 0 ? s.packedsize + r.from : r.from;
        for (int k = from; k < from + r.count; k++)
            s.data[k] ^= 0xff;
        kq_tbasebundle before = s;
        bytes stream(s.data, s.data + s.packedsize);
        EXPECT_EQ(kq_base_getbundlepointer(&level, i), nullptr) << r.method << " " << r.count;
        kq_base_crunchbundle(&level, i, 0);
        // The formula picks the next method and wraps 6 to 1, so it is valid and differs from the
        // present one. The call therefore gets as far as unpacking, and it is the failure there
        // that leaves the bundle alone.
        kq_base_crunchbundle(&level, i, r.method % kq_crunch_typemultiple + 1);
        EXPECT_EQ(std::memcmp(&bundle(i), &before, sizeof before), 0) << r.method << " " << r.count;
        // The record comparison covers just the pointer, so the bytes behind it are compared as
        // well.
        EXPECT_EQ(bytes(s.data, s.data + s.packedsize), stream) << r.method << " " << r.count;
        kq_base_deletebundle(&level, i);
    }
}

// Truncated and bit-flipped streams of every method: no fault, and either
// null with the bundle still packed or size bytes unpacked. A cut stream
// never gives other bytes; a flipped one may, as the streams hold no check.
TEST_F(kq_basebundletest, truncated_and_flipped_streams_never_fault)
{
    const bytes b = mixed(3000);
    std::mt19937 rng(11);
    for (int method = 1; method <= kq_crunch_typemultiple; method++) {
        const bytes stream = packed(b, method);
        for (int trial = 0; trial < 200; trial++) {
            bytes damaged = stream;
            // Even trials cut the stream to between 0 and size - 1 bytes, so at least one is lost.
            // Odd trials flip one to three bits, by trial % 3.
            bool cut = trial % 2 == 0;
            if (cut)
                damaged.resize(rng() % damaged.size());
            else
                for (int k = 0; k <= trial % 3; k++)
                    damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            int i = kq_base_insertbundle(&level, "fuzz");
            kq_tbasebundle &s = bundle(i);
            // The record is filled in by hand, as kq_base_crunchbundle would write an intact
            // stream. A stream cut to nothing is given as a null block with size 0.
            s.data = damaged.empty() ? nullptr : block(damaged);
            s.packedsize = static_cast<int>(damaged.size());
            s.size = static_cast<int>(b.size());
            s.crunch = method;
            uint8_t *p = kq_base_getbundlepointer(&level, i);
            if (p == nullptr) {
                EXPECT_EQ(s.crunch, method) << trial;
                EXPECT_EQ(s.packedsize, static_cast<int>(damaged.size())) << trial;
            } else {
                EXPECT_EQ(s.crunch, 0) << trial;
                EXPECT_EQ(s.packedsize, s.size) << trial;
                // A cut stream can still unpack if the lost bytes were not needed, and then the
                // content must be exact. For a flipped one the bytes are not compared.
                EXPECT_TRUE(!cut || bytes(p, p + b.size()) == b) << method << " " << trial;
            }
            kq_base_deletebundle(&level, i);
        }
    }
}

} // namespace
