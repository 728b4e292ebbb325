/*
 * Checks the bounds checks of script bindings by filling the plugin parameter slots by hand and
 * then calling the bound function, which takes no C++ arguments. A table of rows describes how
 * each binding lays out its pointers, numbers and count; the fixture turns a row into slot values,
 * runs the call and measures the outcome as the growth in captured error lines. The fitting count
 * is worked out from the real room of a small heap block, so the same table holds whatever size
 * the heap hands out. Separate tests cover the cases the table's linear count cannot express:
 * base64 text, memory outside the script heap, and picture encoders that derive their size from
 * the picture.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_array_bind.h"
#include "kq_bitmap.h"
#include "kq_bitmap_bind.h"
#include "kq_crunch_bind.h"
#include "kq_crypt_bind.h"
#include "kq_driver_bind.h"
#include "kq_dsp_bind.h"
#include "kq_eng3d_bind.h"
#include "kq_file_bind.h"
#include "kq_filechunck_bind.h"
#include "kq_mem.h"
#include "kq_network_bind.h"
#include "kq_plugin.h"
#include "kq_sys_bind.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_unicode_bind.h"
#include "kq_zov.h"

// Every row that writes a count of values into a script's array refuses
// an array of the script heap that holds fewer: called through the plugin
// slots with a pool cell whose room is one unit short of the count, each
// reports once more than with the count that fits, and leaves the cell's
// bytes as they were.

namespace {

using getbinding = const kq_tzovbinding *(*)(int *);

// What a slot holds: a plain int, the short array, a roomy array (sources,
// tables, other destinations), a text, or the count in units of the row.
enum kind { number, target, roomy, text, count };
// One parameter of a binding, by position in its row. The value is read for the number kind alone;
// the other kinds take their pointer or count from the fixture when the call is made.
struct slot {
    kind k;
    int value = 0;
};

// One binding call to try. The position of a slot in the vector is the plugin parameter index, so
// the order must match the binding's own. A name may appear in several rows, each putting the
// small cell in a different pointer position.
struct row {
    getbinding table;
    const char *name;
    std::vector<slot> slots;
    int unit;     // bytes of one counted value in the target
    bool fits;    // the call with the count that fits is safe here
    int perunit;  // counted values per unit of the count slot (1, or 2 for a base16 text)
};

// Looks a binding up by its script name in the table the getter returns, the getter also writing
// the table's length. The first match wins and an unknown name gives nullptr, which the tests
// assert on before they use the row.
const kq_tzovbinding *find(getbinding table, const std::string &name)
{
    int n = 0;
    const kq_tzovbinding *rows = table(&n);
    for (int i = 0; i < n; i++)
        if (name == rows[i].name)
            return &rows[i];
    return nullptr;
}

// Owns the two heap blocks the rows point at: a small cell as the array under test and a large
// cleared block for the other pointers. Both are script heap blocks, so the bindings can look up
// their size.
class kq_bindroomtest : public kq_testbind {
protected:
    void SetUp() override
    {
        kq_testbind::SetUp();
        kq_zov_pluginargumentbegin();
        cell = static_cast<uint8_t *>(kq_mem_allocdebug(16, "t", 1));
        // The room is what the heap reports, not the 16 bytes asked for, since the heap may round
        // a request up. Counts based on 16 could then fit where a refusal is expected.
        room = kq_mem_getsize(cell);
        big = static_cast<uint8_t *>(kq_mem_clearallocdebug(1 << 17, "t", 1));
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of the setup: the blocks go first, then the argument
        // bracket closes, and the base fixture ends last.
        kq_mem_deallocdebug(big, "t", 1);
        kq_mem_deallocdebug(cell, "t", 1);
        kq_zov_pluginargumentend();
        kq_testbind::TearDown();
    }
    // Counts the captured lines that equal the error heading exactly, so one report counts once
    // however many detail lines follow it. The capture keeps growing during a test, which is why
    // callers that make several calls compare before and after.
    int reports() const
    {
        int r = 0;
        for (const std::string &l : capture.console)
            r += l == "Zov execution error detected:" ? 1 : 0;
        return r;
    }
    // The row called with the count n; its new reports.
    int call(const kq_tzovbinding &b, const row &r, int n)
    {
        // Clears every parameter first, so a row with fewer slots than the previous one cannot
        // pick up a stale pointer or count.
        for (int s = 0; s < kq_plugin_nbparameter; s++)
            kq_plugin_callbacksetlongparameter(s, 0);
        for (size_t s = 0; s < r.slots.size(); s++) {
            const int i = static_cast<int>(s);
            switch (r.slots[s].k) {
            case number: kq_plugin_callbacksetintparameter(i, r.slots[s].value); break;
            case target: kq_plugin_callbacksetvoidparameter(i, cell); break;
            case roomy: kq_plugin_callbacksetvoidparameter(i, big); break;
            case text: kq_plugin_callbacksetvoidparameter(i, const_cast<char *>("pw")); break;
            case count: kq_plugin_callbacksetintparameter(i, n); break;
            }
        }
        const int before = reports();
        // The result of the binding is ignored; only the reports tell whether it refused.
        reinterpret_cast<kq_tzovintfunction>(b.function)();
        // Puts the debug state back to 0 whether or not the call reported, so each call of a
        // sequence starts from the same state.
        kq_zov_setdebugstate(0);
        return reports() - before;
    }
    uint8_t *cell = nullptr;
    uint8_t *big = nullptr;
    int room = 0;
};

constexpr slot N(int v)
{
    return {number, v};
}
constexpr slot T{target};
constexpr slot R{roomy};
constexpr slot S{text};
constexpr slot C{count};

} // namespace

TEST_F(kq_bindroomtest, each_row_refuses_a_script_heap_array_one_value_short_of_its_count)
{
    kq_testhooks hooks(capture);
    // Slots read left to right as parameters 0, 1, 2 and so on: {R, C, T} puts the large block in
    // 0, the count in 1 and the small cell in 2. The unit is the bytes one count takes in the
    // cell, so the array rows use 4, their cell size, even where the value stored is an int8 or an
    // int64.
    const row rows[] = {
        {kq_dsp_getbinding, "kq_dsp_fill", {T, N(7), C}, 1, true, 1},
        {kq_dsp_getbinding, "kq_dsp_fill64", {T, N(7), C}, 1, true, 1},
        {kq_dsp_getbinding, "kq_dsp_move", {R, T, C}, 1, true, 1},
        {kq_dsp_getbinding, "kq_dsp_move8", {R, T, C}, 1, true, 1},
        {kq_dsp_getbinding, "kq_dsp_move16", {R, T, C}, 1, true, 1},
        {kq_dsp_getbinding, "kq_dsp_move32", {R, T, C}, 1, true, 1},
        {kq_dsp_getbinding, "kq_dsp_move64", {R, T, C}, 1, true, 1},
        {kq_dsp_getbinding, "kq_dsp_flush8to16", {R, T, R, C}, 2, true, 1},
        {kq_dsp_getbinding, "kq_dsp_flush16to8", {R, T, R, C}, 1, true, 1},
        {kq_dsp_getbinding, "kq_dsp_flush16to15", {R, T, N(0), C}, 2, true, 1},
        {kq_dsp_getbinding, "kq_dsp_flush16to24", {R, T, N(0), C}, 3, true, 1},
        {kq_dsp_getbinding, "kq_dsp_flush16to32", {R, T, N(0), C}, 4, true, 1},
        {kq_dsp_getbinding, "kq_dsp_flushblur16", {R, T, C}, 2, true, 1},
        {kq_dsp_getbinding, "kq_dsp_boxzoom16", {R, N(4), N(4), T, C, N(1)}, 2, true, 1},
        {kq_dsp_getbinding, "kq_dsp_boxzoominvert16", {R, N(4), N(4), T, C, N(1)}, 2, true, 1},
        {kq_dsp_getbinding, "kq_dsp_bilinearzoomx16", {R, N(4), N(1), T, C}, 2, true, 1},
        {kq_dsp_getbinding, "kq_dsp_bilinearzoomy16", {R, N(1), N(4), T, C}, 2, true, 1},
        {kq_dsp_getbinding, "kq_dsp_bilinearzoom16", {R, N(4), N(4), T, C, N(1)}, 2, true, 1},
        {kq_dsp_getbinding, "kq_dsp_bilinearzoomx12", {R, N(4), N(1), T, C}, 2, true, 1},
        {kq_dsp_getbinding, "kq_dsp_bilinearzoomy12", {R, N(1), N(4), T, C}, 2, true, 1},
        {kq_dsp_getbinding, "kq_dsp_bilinearzoom12", {R, N(4), N(4), T, C, N(1)}, 2, true, 1},
        {kq_file_getbinding, "kq_file_read", {N(0), T, C}, 1, true, 1},
        {kq_file_getbinding, "kq_file_readcpu", {N(0), T, C}, 1, true, 1},
        {kq_file_getbinding, "kq_file_readdata", {N(0), N(4), C, T, N(0)}, 1, true, 1},
        {kq_file_getbinding, "kq_file_readpackeddata", {N(0), C, T, N(0)}, 1, true, 1},
        {kq_filechunck_getbinding, "kq_filechunck_read", {N(0), T, C}, 1, true, 1},
        {kq_filechunck_getbinding, "kq_filechunck_readcpu", {N(0), T, C}, 1, true, 1},
        {kq_filechunck_getbinding, "kq_filechunck_readdata", {N(0), N(4), C, T, N(0)}, 1, true, 1},
        {kq_filechunck_getbinding, "kq_filechunck_readpackeddata", {N(0), C, T, N(0)}, 1, true, 1},
        {kq_crypt_getbinding, "kq_crypt_encrypt", {C, T, S, N(0)}, 1, true, 1},
        {kq_crypt_getbinding, "kq_crypt_decrypt", {C, T, S, N(0)}, 1, true, 1},
        {kq_sys_getbinding, "kq_sys_swapdata", {T, R, R, C}, 1, true, 1},
        {kq_sys_getbinding, "kq_sys_swapdata", {R, T, R, C}, 1, true, 1},
        {kq_sys_getbinding, "kq_sys_swapdata", {R, R, T, C}, 1, true, 1},
        {kq_sys_getbinding, "kq_sys_forceinvertdata", {T, C}, 1, true, 1},
        {kq_sys_getbinding, "kq_sys_convertbuffertobase16", {R, C, T}, 1, true, 2},
        {kq_sys_getbinding, "kq_sys_convertbufferfrombase16", {R, T, C}, 1, true, 1},
        {kq_sys_getbinding, "kq_sys_convertbufferfrombase64", {R, T, C}, 1, true, 1},
        {kq_unicode_getbinding, "kq_unicode_middle", {T, R, N(0), C}, 2, true, 1},
        {kq_eng3d_getbinding, "kq_eng3d_screencapture", {T, C, N(1)}, 2, false, 1},
        {kq_driver_getbinding, "kq_driver_fileread", {N(0), T, C}, 1, true, 1},
        {kq_driver_getbinding, "kq_driver_filereadasync", {N(0), T, C}, 1, true, 1},
        {kq_driver_getbinding, "kq_driver_dspfill", {T, N(7), C}, 1, true, 1},
        {kq_driver_getbinding, "kq_driver_dspmove", {R, T, C}, 1, true, 1},
        {kq_crunch_getbinding, "kq_crunch_unpack", {R, T, C, N(0)}, 1, true, 1},
        {kq_network_getbinding, "kq_network_read", {N(0), T, C}, 1, true, 1},
        {kq_network_getbinding, "kq_network_readdata", {N(0), N(4), C, T, N(0)}, 1, true, 1},
        {kq_network_getbinding, "kq_network_asyncread", {N(0), T, C}, 1, true, 1},
        {kq_network_getbinding, "kq_network_transfertread", {R, T, C}, 1, false, 1},
        // A caller-owned array is count cells of cellsize bytes (4 here).
        {kq_array_getbinding, "kq_array_setcellint", {C, T, N(4), N(0), N(0), N(1)}, 4, true, 1},
        {kq_array_getbinding, "kq_array_setcellint8", {C, T, N(4), N(0), N(0), N(1)}, 4, true, 1},
        {kq_array_getbinding, "kq_array_setcellint16", {C, T, N(4), N(0), N(0), N(1)}, 4, true, 1},
        {kq_array_getbinding, "kq_array_setcellint32", {C, T, N(4), N(0), N(0), N(1)}, 4, true, 1},
        {kq_array_getbinding, "kq_array_setcellint64", {C, T, N(4), N(0), N(0), N(1)}, 4, true, 1},
        {kq_array_getbinding, "kq_array_setcellfloat", {C, T, N(4), N(0), N(0), N(1)}, 4, true, 1},
        {kq_array_getbinding, "kq_array_setcellfloat32", {C, T, N(4), N(0), N(0), N(1)}, 4, true, 1},
        {kq_array_getbinding, "kq_array_setcellfloat64", {C, T, N(4), N(0), N(0), N(1)}, 4, true, 1},
        {kq_array_getbinding, "kq_array_setcelllong", {C, T, N(4), N(0), N(0), N(1)}, 4, true, 1},
        {kq_array_getbinding, "kq_array_setcellvoid", {C, T, N(4), N(0), N(0), N(1)}, 4, true, 1},
        {kq_array_getbinding, "kq_array_sort", {C, T, N(4), N(0), N(0), R, N(0)}, 4, false, 1},
        {kq_array_getbinding, "kq_array_bubblesort", {C, T, N(4), N(0), N(0), R, N(0)}, 4, false, 1},
        // The changing forms move or reallocate the block: only the refusal.
        {kq_array_getbinding, "kq_array_insertcell", {C, T, N(4), N(0)}, 4, false, 1},
        {kq_array_getbinding, "kq_array_insertcellend", {C, T, N(4)}, 4, false, 1},
        {kq_array_getbinding, "kq_array_deletecell", {C, T, N(4), N(0)}, 4, false, 1},
        {kq_array_getbinding, "kq_array_setnbcell", {C, T, N(4), N(1)}, 4, false, 1},
    };
    for (const row &r : rows) {
        const kq_tzovbinding *b = find(r.table, r.name);
        ASSERT_NE(b, nullptr) << r.name;
        // The middle copies its count and a terminator.
        const int extra = std::string(r.name) == "kq_unicode_middle" ? 1 : 0;
        // Division rounds down, so one more count always needs more than the room. With a room of
        // 16, a unit of 3 gives 5 (15 bytes, and 6 would need 18), base16 gives 16 / (1 * 2) = 8
        // source bytes, and the middle gives 16 / 2 - 1 = 7 characters plus the terminator.
        const int fitting = room / (r.unit * r.perunit) - extra;
        // A fitting call may still report for a reason of its own, such as a handle of 0, so its
        // reports are the baseline the refusal must exceed by one. Rows that cannot run the
        // fitting call start from 0.
        const int fitreports = r.fits ? call(*b, r, fitting) : 0;
        // The pattern goes in after the fitting call, which may have written to the cell.
        std::memset(cell, 0x5a, static_cast<size_t>(room));
        EXPECT_EQ(call(*b, r, fitting + 1), fitreports + 1) << r.name;
        // A count this large makes a 32-bit size product wrap: times 2 it becomes -2, times 4 it
        // becomes -4, and either would pass a plain comparison with the room. Exactly one report
        // is expected even where the large block is too small as well.
        EXPECT_EQ(call(*b, r, 0x7fffffff), fitreports + 1) << r.name << ": the largest count";
        // One pass covers both refused calls, as the pattern is not refilled between them.
        for (int i = 0; i < room; i++)
            ASSERT_EQ(cell[i], 0x5a) << r.name << " wrote byte " << i;
    }
}

// The base64 text of n bytes takes (n + 2) / 3 * 4 characters.
TEST_F(kq_bindroomtest, the_base64_text_is_refused_a_destination_shorter_than_its_characters)
{
    kq_testhooks hooks(capture);
    const kq_tzovbinding *b = find(kq_sys_getbinding, "kq_sys_convertbuffertobase64");
    ASSERT_NE(b, nullptr);
    // The call reads only the slots of this row; the count is worked out below because base64
    // grows in steps of four characters.
    const row r{kq_sys_getbinding, "kq_sys_convertbuffertobase64", {R, C, T}, 1, true, 1};
    // Dividing first keeps whole groups of four. With a room of 16 this is 12 bytes, which take 14
    // / 3 * 4 = 16 characters, while 13 bytes take 15 / 3 * 4 = 20.
    const int fitting = room / 4 * 3;
    EXPECT_EQ(call(*b, r, fitting), 0);
    std::memset(cell, 0x5a, static_cast<size_t>(room));
    EXPECT_EQ(call(*b, r, fitting + 1), 1);
    for (int i = 0; i < room; i++)
        ASSERT_EQ(cell[i], 0x5a) << i;
}

// Memory the script heap cannot place (a host buffer) is the caller's word,
// as before.
TEST_F(kq_bindroomtest, an_array_outside_the_script_heap_is_not_refused)
{
    kq_testhooks hooks(capture);
    uint8_t host[64] = {};
    const kq_tzovbinding *b = find(kq_dsp_getbinding, "kq_dsp_fill");
    ASSERT_NE(b, nullptr);
    // The slots are set by hand because the fixture's call can only point at its own heap blocks.
    // The count equals the size of the host array, so the fill stays inside it.
    kq_plugin_callbacksetvoidparameter(0, host);
    kq_plugin_callbacksetintparameter(1, 9);
    kq_plugin_callbacksetintparameter(2, 64);
    reinterpret_cast<kq_tzovintfunction>(b->function)();
    EXPECT_EQ(reports(), 0);
    // The last byte shows that the whole count was written, not merely that no report came.
    EXPECT_EQ(host[63], 9);
}

// The picture encoders write their whole size: a buffer of the script heap
// that holds less is refused before a byte is written, one of that size is
// filled.
TEST_F(kq_bindroomtest, the_picture_encoders_refuse_a_buffer_shorter_than_their_size)
{
    kq_testhooks hooks(capture);
    kq_tbitmap *picture = kq_bitmap_create("room", 64, 64, 32);
    ASSERT_NE(picture, nullptr);
    // Pairs a binding with the function that gives its output size for a type, so the expected
    // size comes from the library and not from a number written here.
    struct encoder {
        const char *name;
        int type;
        int (*size)(kq_tbitmap *, int);
    };
    for (const encoder &e : {encoder{"kq_bitmap_converttokqtc", kq_kqtc_dxt1, kq_bitmap_getkqtcsize},
                             encoder{"kq_bitmap_converttokqtc", kq_kqtc_color8x8alpha, kq_bitmap_getkqtcsize},
                             encoder{"kq_bitmap_converttovq", kq_kqtc_vq4x4, kq_bitmap_getvqsize}}) {
        const kq_tzovbinding *b = find(kq_bitmap_getbinding, e.name);
        ASSERT_NE(b, nullptr) << e.name;
        const int size = e.size(picture, e.type);
        // The short buffer below is 16 bytes less than the size, so the size must exceed 16 for
        // that request to stay positive.
        ASSERT_GT(size, 16) << e.name;
        // A granule short: the heap's rounding cannot give it the size.
        for (int bytes : {size - 16, size}) {
            auto *buffer = static_cast<uint8_t *>(kq_mem_allocdebug(static_cast<unsigned>(bytes), "t", 1));
            // Proves the setup before the call: the heap must really give less than the size for
            // the short request and at least the size for the full one. Otherwise the refusal
            // below would be tested against the wrong room.
            ASSERT_EQ(kq_mem_getsize(buffer) < size, bytes < size) << e.name << " " << bytes;
            std::memset(buffer, 0x5a, static_cast<size_t>(kq_mem_getsize(buffer)));
            kq_plugin_callbacksetvoidparameter(0, picture);
            kq_plugin_callbacksetvoidparameter(1, buffer);
            kq_plugin_callbacksetintparameter(2, e.type);
            const int before = reports();
            reinterpret_cast<kq_tzovintfunction>(b->function)();
            kq_zov_setdebugstate(0);
            // Taken from the real size of the block, which is what decides between one report and
            // none.
            const bool refused = kq_mem_getsize(buffer) < size;
            EXPECT_EQ(reports() - before, refused ? 1 : 0) << e.name << " " << e.type << " " << bytes;
            // Only a refused buffer must keep its pattern; the one of full size is there to be
            // overwritten.
            if (refused) {
                for (int i = 0; i < kq_mem_getsize(buffer); i++)
                    ASSERT_EQ(buffer[i], 0x5a) << e.name << " wrote byte " << i;
            }
            kq_mem_deallocdebug(buffer, "t", 1);
        }
    }
    kq_bitmap_free(picture);
}
