/*
 * Tests a level's list of shadows, where each entry is known by a pair of sector and object name
 * and carries its own settings. The fixture holds a zeroed level record, with no world or models
 * behind it. Lists go in and come back as pairs in order, so one comparison shows a lost, doubled
 * or moved entry. The table tests fill the list, make one call, compare and empty the list again,
 * so rows do not affect each other. The last one also reads the captured console for the report on
 * installed levels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kq_base.h"
#include "kq_testhooks.h"

namespace {

using pair = std::pair<std::string, std::string>;

// A level record with nothing but its shadow list, released afterwards.
class kq_baseshadowtest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Freeing the list of an installed level is reported, so the flag is cleared first.
        level.flags = 0;
        kq_base_freeshadow(&level);
        EXPECT_EQ(level.shadow, nullptr);
    }
    // Goes through the real insert, so a pair repeated in the argument would not end up in the
    // list twice.
    void insert(const std::vector<pair> &pairs)
    {
        for (const pair &p : pairs)
            kq_base_insertshadow(&level, p.first.c_str(), p.second.c_str());
    }
    std::vector<pair> pairs()
    {
        std::vector<pair> out;
        for (int i = 0; i < kq_base_getnbshadow(&level); i++) {
            // The call fills whole name buffers, so both need kq_base_namesize characters.
            char sector[kq_base_namesize], object[kq_base_namesize];
            kq_base_getshadowname(&level, i, sector, object);
            out.emplace_back(sector, object);
        }
        return out;
    }
    // The zeros matter: the first insert must find a null list and a count of 0.
    kq_tbase level = {};
};

TEST_F(kq_baseshadowtest, a_repeated_pair_in_any_case_is_removed_again_and_the_last_index_returned)
{
    struct row {
        std::vector<pair> before;
        pair inserted;
        int result;
        std::vector<pair> after;
    };
    // In the third row "p", "q" repeats entry 0 of three and is dropped; the result is 2, the last
    // index left, not that of the match. The last two rows show that swapped names, or an empty
    // object name, make a different pair.
    const row rows[] = {
        {{}, {"Hall", "Lamp"}, 0, {{"Hall", "Lamp"}}},
        {{{"Hall", "Lamp"}}, {"hall", "LAMP"}, 0, {{"Hall", "Lamp"}}},
        {{{"P", "Q"}, {"R", "S"}, {"T", "U"}}, {"p", "q"}, 2, {{"P", "Q"}, {"R", "S"}, {"T", "U"}}},
        {{{"A", "B"}}, {"B", "A"}, 1, {{"A", "B"}, {"B", "A"}}},
        {{{"A", "B"}}, {"A", ""}, 1, {{"A", "B"}, {"A", ""}}},
    };
    for (const row &r : rows) {
        insert(r.before);
        EXPECT_EQ(kq_base_insertshadow(&level, r.inserted.first.c_str(), r.inserted.second.c_str()), r.result)
            << r.inserted.first;
        EXPECT_EQ(pairs(), r.after) << r.inserted.first;
        kq_base_freeshadow(&level);
    }
}

TEST_F(kq_baseshadowtest, a_rename_onto_another_pair_removes_the_later_entry)
{
    struct row {
        int index;
        pair name;
        std::vector<pair> after;
    };
    // In the first row entry 0 becomes "t", "U" and so repeats entry 2, which goes, leaving the
    // new spelling. In the second, entry 2 becomes "P", "q" and repeats entry 0, so the renamed
    // entry itself goes. Indexes 3 and -1 are outside the list and change nothing.
    const row rows[] = {
        {0, {"t", "U"}, {{"t", "U"}, {"R", "S"}}},
        {2, {"P", "q"}, {{"P", "Q"}, {"R", "S"}}},
        {1, {"X", "Y"}, {{"P", "Q"}, {"X", "Y"}, {"T", "U"}}},
        {3, {"P", "Q"}, {{"P", "Q"}, {"R", "S"}, {"T", "U"}}},
        {-1, {"R", "S"}, {{"P", "Q"}, {"R", "S"}, {"T", "U"}}},
    };
    for (const row &r : rows) {
        insert({{"P", "Q"}, {"R", "S"}, {"T", "U"}});
        kq_base_setshadowname(&level, r.index, r.name.first.c_str(), r.name.second.c_str());
        EXPECT_EQ(pairs(), r.after) << r.index;
        kq_base_freeshadow(&level);
    }
}

// Repeats next to each other: a walk that went on after a deletion would
// step over the second.
TEST_F(kq_baseshadowtest, the_walk_restarts_so_every_repeat_of_a_pair_goes)
{
    insert({{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}});
    // The repeats are written straight into the array, because an insert would have removed them.
    level.shadow[1] = level.shadow[0];
    level.shadow[2] = level.shadow[0];
    // The list holds A, A, A, D when E is added, which makes five. Two repeats go, three entries
    // are left, and E ends at index 2.
    EXPECT_EQ(kq_base_insertshadow(&level, "E", "5"), 2);
    EXPECT_EQ(pairs(), (std::vector<pair>{{"A", "1"}, {"D", "4"}, {"E", "5"}}));
}

TEST_F(kq_baseshadowtest, a_new_entry_has_its_names_precision_3_distance_1024_and_zeros)
{
    kq_base_insertshadow(&level, "Hall", "Lamp");
    kq_tbaseshadow expected;
    // The comparison below covers every byte of the record, including the rest of each name buffer
    // and any padding, so the expected record has to start as zeros throughout.
    std::memset(&expected, 0, sizeof expected);
    std::strcpy(expected.sectorname, "Hall");
    std::strcpy(expected.objectname, "Lamp");
    expected.precision = 3.0f;
    expected.distance = 1024.0f;
    ASSERT_EQ(kq_base_getnbshadow(&level), 1);
    EXPECT_EQ(std::memcmp(&level.shadow[0], &expected, sizeof expected), 0);
}

TEST_F(kq_baseshadowtest, names_are_cut_at_511_and_found_without_regard_to_case)
{
    std::string sector(600, 's');
    kq_base_insertshadow(&level, sector.c_str(), "Lamp");
    // Both entries have the object "Lamp", so the look-ups below must tell them apart by sector.
    kq_base_insertshadow(&level, "Hall", "Lamp");
    EXPECT_EQ(std::string(level.shadow[0].sectorname), std::string(511, 's'));
    EXPECT_EQ(kq_base_getshadowindex(&level, "HALL", "lamp"), 1);
    // The look-up uses the name as it was stored, cut to 511 characters, not the 600 it was
    // inserted with.
    EXPECT_EQ(kq_base_getshadowindex(&level, sector.substr(0, 511).c_str(), "LAMP"), 0);
    EXPECT_EQ(kq_base_getshadowindex(&level, "Hall", "Lamps"), -1);
    EXPECT_EQ(kq_base_getshadowindex(nullptr, "Hall", "Lamp"), -1);
    EXPECT_EQ(kq_base_insertshadow(nullptr, "Hall", "Lamp"), -1);
    EXPECT_EQ(kq_base_getnbshadow(nullptr), 0);
    kq_base_setshadowmaterialname(&level, 1, sector.c_str());
    EXPECT_EQ(std::string(kq_base_getshadowmaterialname(&level, 1)), std::string(511, 's'));
}

TEST_F(kq_baseshadowtest, angles_keep_13_bits_and_colours_8)
{
    kq_base_insertshadow(&level, "Hall", "Lamp");
    // Angles wrap at 8192: 8197 leaves 5, -1 becomes 8191, and INT32_MIN is a multiple of 8192 and
    // so gives 0.
    const int angles[][2] = {{8197, 5}, {-1, 8191}, {8192, 0}, {8191, 8191}, {INT32_MIN, 0}};
    for (const auto &a : angles) {
        kq_base_setshadowang(&level, 0, a[0], a[0], a[0]);
        // No stored angle can be -7, so an output the call did not write is noticed.
        int x = -7, y = -7, z = -7;
        kq_base_getshadowang(&level, 0, &x, &y, &z);
        EXPECT_EQ(x, a[1]) << a[0];
        EXPECT_EQ(y, a[1]) << a[0];
        EXPECT_EQ(z, a[1]) << a[0];
    }
    // Colours wrap at 256 in the same way: 256 gives 0, while 511 and -1 both give 255.
    const int colours[][2] = {{256, 0}, {511, 255}, {-1, 255}, {128, 128}};
    for (const auto &c : colours) {
        kq_base_setshadowcolor(&level, 0, c[0], c[0], c[0], c[0]);
        int v[4] = {-7, -7, -7, -7};
        kq_base_getshadowcolor(&level, 0, &v[0], &v[1], &v[2], &v[3]);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(v[k], c[1]) << c[0] << " channel " << k;
    }
    // The loop above used one value for all four channels and cannot show a mix-up; four different
    // values can.
    kq_base_setshadowcolor(&level, 0, 1, 2, 3, 4);
    int v[4];
    kq_base_getshadowcolor(&level, 0, &v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{1, 2, 3, 4})) << "alpha, red, green, blue in order";
    kq_base_setshadowpos(&level, 0, 1.5f, -2.0f, 3.25f);
    float x, y, z;
    kq_base_getshadowpos(&level, 0, &x, &y, &z);
    // The weights 1, 10 and 100 make swapped coordinates change the sum, which is 306.5 when they
    // are in order.
    EXPECT_EQ(x + 10 * y + 100 * z, 1.5f - 20.0f + 325.0f);
    kq_base_setshadowdistance(&level, 0, 77.5f);
    EXPECT_EQ(kq_base_getshadowdistance(&level, 0), 77.5f);
    kq_base_setshadowrender(&level, 0, 9);
    EXPECT_EQ(kq_base_getshadowrender(&level, 0), 9);
}

TEST_F(kq_baseshadowtest, a_bad_index_writes_zeros_leaves_names_and_changes_nothing)
{
    kq_base_insertshadow(&level, "Hall", "Lamp");
    kq_tbaseshadow before = level.shadow[0];
    // The list has one entry, so -1 and 1 are the nearest indexes on either side of it.
    for (int bad : {-1, 1}) {
        // Filled with 7 so that a zero afterwards must have been written by the call. The names
        // below work the other way: their buffers must keep what they held.
        int v[4] = {7, 7, 7, 7};
        kq_base_getshadowcolor(&level, bad, &v[0], &v[1], &v[2], &v[3]);
        EXPECT_EQ(std::vector<int>(v, v + 4), std::vector<int>(4, 0)) << bad;
        int a[3] = {7, 7, 7};
        kq_base_getshadowang(&level, bad, &a[0], &a[1], &a[2]);
        EXPECT_EQ(std::vector<int>(a, a + 3), std::vector<int>(3, 0)) << bad;
        float p[3] = {7, 7, 7};
        kq_base_getshadowpos(&level, bad, &p[0], &p[1], &p[2]);
        EXPECT_EQ(std::vector<float>(p, p + 3), std::vector<float>(3, 0.0f)) << bad;
        char sector[kq_base_namesize] = "keep", object[kq_base_namesize] = "this";
        kq_base_getshadowname(&level, bad, sector, object);
        EXPECT_EQ(std::string(sector) + object, "keepthis") << bad;
        EXPECT_EQ(kq_base_getshadowmaterialname(&level, bad), nullptr) << bad;
        EXPECT_EQ(kq_base_getshadowrender(&level, bad), 0) << bad;
        EXPECT_EQ(kq_base_getshadowdistance(&level, bad), 0.0f) << bad;

        // Every setter is called with the bad index before the record is compared byte by byte, so
        // a write into the only entry by one of them shows up.
        kq_base_setshadowname(&level, bad, "X", "Y");
        kq_base_setshadowmaterialname(&level, bad, "stone");
        kq_base_setshadowrender(&level, bad, 3);
        kq_base_setshadowpos(&level, bad, 1, 2, 3);
        kq_base_setshadowang(&level, bad, 1, 2, 3);
        kq_base_setshadowcolor(&level, bad, 1, 2, 3, 4);
        kq_base_setshadowdistance(&level, bad, 5);
        kq_base_deleteshadow(&level, bad);
        ASSERT_EQ(kq_base_getnbshadow(&level), 1) << bad;
        EXPECT_EQ(std::memcmp(&level.shadow[0], &before, sizeof before), 0) << bad;
    }
    int v[4] = {7, 7, 7, 7};
    kq_base_getshadowcolor(nullptr, 0, &v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ(std::vector<int>(v, v + 4), std::vector<int>(4, 0));
}

TEST_F(kq_baseshadowtest, delete_shifts_the_later_entries_down)
{
    insert({{"P", "Q"}, {"R", "S"}, {"T", "U"}});
    kq_base_deleteshadow(&level, 1);
    EXPECT_EQ(pairs(), (std::vector<pair>{{"P", "Q"}, {"T", "U"}}));
    kq_base_deleteshadow(&level, 0);
    // Index 0 again, because the last entry has moved down into it.
    kq_base_deleteshadow(&level, 0);
    EXPECT_EQ(kq_base_getnbshadow(&level), 0);
}

// Only whole-list edits and the render and material of an entry report on
// an installed level; each change is made all the same.
TEST_F(kq_baseshadowtest, the_installed_report_comes_from_the_list_edits_render_and_material_only)
{
    const std::string report = "Error, base is allready installed!";
    struct row {
        const char *what;
        std::function<void(kq_tbase *)> edit;
        std::function<bool(kq_tbase *)> done;
        int reports;
    };
    // Each edit meets two entries, so the inserted pair lands at index 2 and a deletion leaves
    // one. The setters work on entry 1, and done reads the change back to show that a report does
    // not stop the edit.
    const row rows[] = {
        {"insert", [](kq_tbase *l) { kq_base_insertshadow(l, "New", "One"); },
         [](kq_tbase *l) { return kq_base_getshadowindex(l, "New", "One") == 2; }, 1},
        {"delete", [](kq_tbase *l) { kq_base_deleteshadow(l, 0); },
         [](kq_tbase *l) { return kq_base_getnbshadow(l) == 1; }, 1},
        {"free", [](kq_tbase *l) { kq_base_freeshadow(l); },
         [](kq_tbase *l) { return kq_base_getnbshadow(l) == 0 && l->shadow == nullptr; }, 1},
        {"render", [](kq_tbase *l) { kq_base_setshadowrender(l, 1, 4); },
         [](kq_tbase *l) { return kq_base_getshadowrender(l, 1) == 4; }, 1},
        {"material", [](kq_tbase *l) { kq_base_setshadowmaterialname(l, 1, "stone"); },
         [](kq_tbase *l) { return std::string(kq_base_getshadowmaterialname(l, 1)) == "stone"; }, 1},
        {"name", [](kq_tbase *l) { kq_base_setshadowname(l, 1, "X", "Y"); },
         [](kq_tbase *l) { return kq_base_getshadowindex(l, "X", "Y") == 1; }, 0},
        {"position", [](kq_tbase *l) { kq_base_setshadowpos(l, 1, 1, 2, 3); },
         [](kq_tbase *l) { return l->shadow[1].posz == 3.0f; }, 0},
        {"angles", [](kq_tbase *l) { kq_base_setshadowang(l, 1, 1, 2, 3); },
         [](kq_tbase *l) { return l->shadow[1].angz == 3; }, 0},
        {"colour", [](kq_tbase *l) { kq_base_setshadowcolor(l, 1, 1, 2, 3, 4); },
         [](kq_tbase *l) { return l->shadow[1].blue == 4; }, 0},
        {"distance", [](kq_tbase *l) { kq_base_setshadowdistance(l, 1, 9); },
         [](kq_tbase *l) { return kq_base_getshadowdistance(l, 1) == 9.0f; }, 0},
    };
    for (const row &r : rows) {
        insert({{"P", "Q"}, {"R", "S"}});
        // Set only now, because the inserts that fill the list would be reported too. It is
        // cleared again before the list is freed.
        level.flags = kq_base_flaginstalled;
        kq_ttestcapture capture;
        {
            // The hooks live only in this block, so they surround the edit alone.
            kq_testhooks hooks(capture);
            r.edit(&level);
        }
        std::vector<std::string> messages;
        // Keeps the console lines that start with "Message: " and cuts off those nine characters.
        for (const std::string &line : capture.console)
            if (line.rfind("Message: ", 0) == 0)
                messages.push_back(line.substr(9));
        // Builds a list of as many reports as the row expects; 0 gives an empty list, so an
        // unexpected message fails as well.
        EXPECT_EQ(messages, std::vector<std::string>(static_cast<size_t>(r.reports), report)) << r.what;
        EXPECT_TRUE(r.done(&level)) << r.what;
        level.flags = 0;
        kq_base_freeshadow(&level);
    }
}

} // namespace
