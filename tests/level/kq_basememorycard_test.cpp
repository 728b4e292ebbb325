/*
 * Saves a level into a memory-card stream and loads it back, checking the bytes, the values and
 * the reports. A section is "BASE", one item per event box, one per actor with its automat,
 * weapons or player right after it, and "base"; numbers are 32-bit big-endian. It holds no item
 * counts, so a load fits a level of the same build. Most tests save one seed, move the level to
 * another with place(), load and compare state(); a refused section must leave that state alone.
 * The sequence test covers the script labels that save a class's own variables.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_eventbox.h"
#include "kq_player.h"
#include "kq_plugin.h"
#include "kq_plugin_bind.h"
#include "kq_stream.h"
#include "kq_stream_bind.h"
#include "kq_testlevelframe.h"
#include "kq_weapon.h"
#include "kq_zov.h"
#include "kq_zovcall.h"

namespace {

using Bytes = std::string;
using Lines = std::vector<std::string>;

constexpr const char *overflow = "kq_stream_readchunck() error: read overflow.";

std::string mismatch(const char *found, const char *needed)
{
    return std::string("Error, chunck not found in kq_stream_readchunck(), found: ") + found + ", needed: " + needed;
}

// Most significant byte first, as the stream stores it: 0x3fc00000, the float 1.5, becomes 3f c0
// 00 00.
Bytes be(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Copies the bit pattern, so that -0.0 and 0.0 differ and a NaN equals itself, which comparing
// floats would not give.
uint32_t bits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

// Every value the section carries, plus what the load restarts (the
// collision position, the previous position and the normal), floats by
// their bits.
std::vector<uint32_t> state(kq_tbase *level)
{
    std::vector<uint32_t> out;
    auto floats = [&](float x, float y, float z) {
        for (float f : {x, y, z})
            out.push_back(bits(f));
    };
    for (int i = 0; i < kq_base_getnbeventbox(level); i++) {
        kq_teventbox *box = kq_base_getindexedeventbox(level, i);
        float x, y, z;
        kq_eventbox_getpos(box, &x, &y, &z);
        out.push_back(static_cast<uint32_t>(kq_eventbox_isenabled(box)));
        floats(x, y, z);
    }
    for (int i = 0; i < kq_base_getnbactor(level); i++) {
        kq_tactor *a = kq_base_getindexedactor(level, i);
        for (const float *p : {a->pos, a->colpos, a->previouspos, a->colnorm})
            floats(p[0], p[1], p[2]);
        for (const int32_t *p : {a->ang, a->headang})
            for (int k = 0; k < 3; k++)
                out.push_back(static_cast<uint32_t>(p[k]));
        out.push_back(static_cast<uint32_t>(kq_actor_getmodelindex(a)));
        // The model pointer must be the one the index names; 1 stands for agreement, so an index
        // loaded without its model would show.
        out.push_back(kq_actor_getmodel(a) == kq_base_getindexedmodel(level, kq_actor_getmodelindex(a)) ? 1u : 0u);
        out.push_back(bits(a->colcylinderheight));
        out.push_back(bits(a->colcylinderradius));
        out.push_back(a->flags);
    }
    return out;
}

// Distinct values of every field, all of them different for another seed.
void place(kq_tbase *level, int seed)
{
    // Switches follow the parity of i + seed, so going from seed 1 to seed 2 turns each of them
    // over. Box 0 with seed 1 is on at (10, -0.5, 103.25); with seed 2 it is off at (20, -1,
    // 203.25).
    for (int i = 0; i < kq_base_getnbeventbox(level); i++) {
        kq_teventbox *box = kq_base_getindexedeventbox(level, i);
        (i + seed) % 2 != 0 ? kq_eventbox_enable(box) : kq_eventbox_disable(box);
        kq_eventbox_setpos(box, 10.0f * seed + i, -0.5f * seed, 3.25f + seed * 100 + i);
    }
    for (int i = 0; i < kq_base_getnbactor(level); i++) {
        kq_tactor *a = kq_base_getindexedactor(level, i);
        // Actor 1 with seed 2 gets k = 2010 and stands at (2010.5, -2010.25, 4020). Moving k into
        // the upper half of the last angle checks that more than 16 bits are carried.
        const int k = 1000 * seed + 10 * i;
        kq_actor_setpos(a, k + 0.5f, -k - 0.25f, k * 2.0f);
        kq_actor_setang(a, k + 1, -k - 2, k * 0x10000 + 3);
        kq_actor_setmodelindex(level, a, (i + seed) % 3);
        kq_actor_setheadang(a, k + 4, k + 5, -k - 6);
        kq_actor_setcolcylinder(a, 20.0f + k, 0.125f * (k + 1));
        // These values are not saved and are the same for each seed. They differ from what the
        // load restarts them to, so a load that forgets the restart is noticed.
        kq_actor_setcolnorm(a, 1.0f, 0.5f, 0.25f);
        kq_actor_setcolpos(a, 7.0f, 8.0f, 9.0f);
        a->previouspos[0] = 11.0f;
        const bool odd = (i + seed) % 2 != 0;
        odd ? kq_actor_setdisplayon(a) : kq_actor_setdisplayoff(a);
        // The 2D and 3D switches get opposite values, so a load that swapped them would be
        // noticed.
        odd ? kq_actor_enablecollision2d(a) : kq_actor_disablecollision2d(a);
        odd ? kq_actor_disablecollision3d(a) : kq_actor_enablecollision3d(a);
        odd ? kq_actor_enablecollisionactor(a) : kq_actor_disablecollisionactor(a);
    }
}

class kq_basememorycardtest : public kq_testlevelframe {
protected:
    void SetUp() override
    {
        kq_testlevelframe::SetUp();
        card = kq_stream_new();
        kq_base_setmemorycardstream(card);
    }
    void TearDown() override
    {
        // Taken away before it is freed, so the level module is not left with a pointer to a dead
        // stream.
        kq_base_setmemorycardstream(nullptr);
        kq_stream_free(card);
        kq_testlevelframe::TearDown();
    }
    // Three models, then the boxes and the actors.
    void build(kq_tbase *l, int boxes, int actors)
    {
        // The same three for each level, because a section holds a model's index and not its name;
        // place() also picks its index modulo 3.
        for (const char *name : {"m0", "m1", "m2"})
            kq_base_insertmodel(l, name);
        for (int i = 0; i < boxes; i++)
            kq_base_inserteventbox(l, kq_eventbox_new());
        for (int i = 0; i < actors; i++)
            kq_base_insertactor(l, "a", 0, 0.0f, 0.0f, 0.0f, 0, 0, 0);
    }
    Bytes bytes()
    {
        const auto *p = static_cast<const char *>(kq_stream_getbuffer(card));
        return p != nullptr ? Bytes(p, static_cast<size_t>(kq_stream_getsize(card))) : Bytes();
    }
    void setbytes(const Bytes &b)
    {
        // Replaces the content and rewinds, so the next load starts at the first byte. An empty
        // string skips the copy and leaves an empty stream.
        kq_stream_deleteall(card);
        if (!b.empty())
            std::memcpy(kq_stream_writebuffer(card, static_cast<int>(b.size())), b.data(), b.size());
        kq_stream_setpos(card, 0);
    }
    // The section of a level of this many boxes and actors, placed by seed.
    Bytes section(int boxes, int actors, int seed)
    {
        // A second level is built, saved and freed again, so the level under test is untouched.
        // The card is overwritten on the way; callers put the bytes they want back with
        // setbytes().
        other = kq_base_new();
        build(other, boxes, actors);
        place(other, seed);
        kq_stream_deleteall(card);
        kq_base_memorycardsave(other);
        kq_base_free(other);
        other = nullptr;
        return bytes();
    }
    kq_tstream *card = nullptr;
};

} // namespace

// No count is written, so with no boxes and no actors the tags stand side by side; the load
// consumes all 8 bytes without a report.
TEST_F(kq_basememorycardtest, an_empty_level_writes_the_two_section_tags_alone)
{
    kq_base_memorycardsave(level);
    EXPECT_EQ(bytes(), "BASEbase");
    kq_stream_setpos(card, 0);
    kq_base_memorycardload(level);
    EXPECT_EQ(kq_stream_getpos(card), 8);
    EXPECT_TRUE(messages().empty());
}

// One item is 4 bytes of tag, 4 of switch, 3 * 4 of position and 4 of closing tag, 24 in all. The
// floats 1, 2 and 3 are 3f800000, 40000000 and 40400000.
TEST_F(kq_basememorycardtest, a_disabled_box_writes_its_switch_and_position_big_endian)
{
    kq_teventbox *box = kq_eventbox_new();
    kq_base_inserteventbox(level, box);
    kq_eventbox_disable(box);
    kq_eventbox_setpos(box, 1.0f, 2.0f, 3.0f);
    kq_base_memorycardsave(level);
    const Bytes item = Bytes("EVEN") + Bytes(4, '\0') + "\x3f\x80" + Bytes(2, '\0') + "\x40" + Bytes(3, '\0') +
                       "\x40\x40" + Bytes(2, '\0') + "even";
    ASSERT_EQ(item.size(), 24u);
    EXPECT_EQ(bytes(), "BASE" + item + "base");

    kq_eventbox_enable(box);
    kq_eventbox_setpos(box, 9.0f, 9.0f, 9.0f);
    kq_stream_setpos(card, 0);
    kq_base_memorycardload(level);
    float x, y, z;
    kq_eventbox_getpos(box, &x, &y, &z);
    EXPECT_EQ(kq_eventbox_isenabled(box), 0);
    EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(kq_stream_getpos(card), 8 + 24);
}

// Sixteen 32-bit words stand between two 4-byte tags: 16 * 4 + 8 = 72. They are position, angles,
// model index, display switch, head angles, the two cylinder sizes and three collision switches.
// The 3D switch is left untouched here and is written as 1 between the two zeros.
TEST_F(kq_basememorycardtest, an_actor_item_is_72_bytes_in_the_table_order)
{
    build(level, 0, 1);
    kq_tactor *a = kq_base_getindexedactor(level, 0);
    kq_actor_setpos(a, 1.5f, -2.0f, 4.0f);
    kq_actor_setang(a, 1, -2, 0x12345678);
    kq_actor_setmodelindex(level, a, 2);
    kq_actor_setdisplayon(a);
    kq_actor_setheadang(a, 5, 6, 7);
    kq_actor_setcolcylinder(a, 8.0f, 0.25f);
    kq_actor_disablecollision2d(a);
    kq_actor_disablecollisionactor(a);
    kq_base_memorycardsave(level);
    const Bytes item = "ACTR" + be(0x3fc00000) + be(0xc0000000) + be(0x40800000) + be(1) + be(0xfffffffe) +
                       be(0x12345678) + be(2) + be(1) + be(5) + be(6) + be(7) + be(0x41000000) + be(0x3e800000) +
                       be(0) + be(1) + be(0) + "actr";
    ASSERT_EQ(item.size(), 72u);
    EXPECT_EQ(bytes(), "BASE" + item + "base");
}

// The load begins at position 4, behind the foreign tag, and has to stop exactly at the end of the
// stream: 4 + 8 + 48 + 216 = 276.
TEST_F(kq_basememorycardtest, two_boxes_and_three_actors_come_back_exactly_with_a_fresh_collision_history)
{
    build(level, 2, 3);
    place(level, 1);
    kq_stream_writechunck(card, "DLOG"); // another module's section before
    kq_base_memorycardsave(level);
    EXPECT_EQ(kq_stream_getsize(card), 4 + 8 + 2 * 24 + 3 * 72);
    // What the load sets: the saved values and a history restarted there.
    for (int i = 0; i < 3; i++) {
        kq_tactor *a = kq_base_getindexedactor(level, i);
        kq_actor_resetpos(a);
    }
    const std::vector<uint32_t> saved = state(level);
    place(level, 2);
    const std::vector<uint32_t> changed = state(level);
    // Guards the comparison below: if both seeds gave the same state, a load that did nothing
    // would pass.
    ASSERT_NE(changed, saved);
    kq_stream_setpos(card, 4);
    kq_base_memorycardload(level);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(state(level), saved);
    EXPECT_EQ(kq_stream_getpos(card), kq_stream_getsize(card));
    for (int i = 0; i < 3; i++) {
        float x, y, z;
        kq_actor_getcolnorm(kq_base_getindexedactor(level, i), &x, &y, &z);
        EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{0.0f, -1.0f, 0.0f})) << i;
    }
}

// Each mismatch names the first tag that does not fit. A card with 3 boxes brings a third EVEN
// where the level of 2 already needs ACTR; with 1 box, ACTR comes where the second EVEN is needed.
// A wrong closing tag is met after all items have been read, and still no value may have changed.
// The position goes back to 4, where the load began.
TEST_F(kq_basememorycardtest, a_section_of_another_layout_or_cut_short_is_reported_once_and_changes_nothing)
{
    build(level, 2, 3);
    const Bytes good = section(2, 3, 1);
    const Bytes badend = good.substr(0, good.size() - 4) + "BASE";
    struct row {
        const char *name;
        Bytes section;
        std::string report;
    };
    const row rows[] = {
        {"one more box", section(3, 3, 1), mismatch("EVEN", "ACTR")},
        {"one box less", section(1, 3, 1), mismatch("ACTR", "EVEN")},
        {"one actor more", section(2, 4, 1), mismatch("ACTR", "base")},
        {"no closing tag", badend, mismatch("BASE", "base")},
        {"cut by a byte", good.substr(0, good.size() - 1), overflow},
        {"cut in an actor", good.substr(0, 8 + 48 + 30), overflow},
        {"nothing", "", overflow},
    };
    for (const row &r : rows) {
        place(level, 2);
        const std::vector<uint32_t> before = state(level);
        setbytes("DLOG" + r.section);
        kq_stream_setpos(card, 4);
        kq_base_memorycardload(level);
        EXPECT_EQ(messages(), Lines{r.report}) << r.name;
        EXPECT_EQ(state(level), before) << r.name;
        EXPECT_EQ(kq_stream_getpos(card), 4) << r.name;
    }
}

// An absent level or stream is ignored without a report. The two sequence calls stay silent too,
// although this level was never installed, which they would report if a stream were set.
TEST_F(kq_basememorycardtest, without_a_level_or_a_stream_nothing_is_written_or_read)
{
    build(level, 2, 3);
    kq_base_memorycardsave(nullptr);
    EXPECT_EQ(kq_stream_getsize(card), 0);
    setbytes(section(2, 3, 1));
    place(level, 2);
    const std::vector<uint32_t> before = state(level);
    kq_base_memorycardload(nullptr);
    EXPECT_EQ(kq_stream_getpos(card), 0);
    kq_base_setmemorycardstream(nullptr);
    kq_base_memorycardsave(level);
    kq_base_memorycardload(level);
    kq_base_savesequence(level);
    kq_base_loadsequence(level);
    kq_base_savesequence(nullptr);
    EXPECT_EQ(kq_stream_getsize(card), 8 + 48 + 216);
    EXPECT_EQ(kq_stream_getpos(card), 0);
    EXPECT_EQ(state(level), before);
    EXPECT_TRUE(messages().empty());
}

// Every cut of a section and one flipped bit in every byte: a cut is
// refused, a flip is refused exactly when it hits a tag, and a refusal
// leaves the level as it was.
TEST_F(kq_basememorycardtest, cut_and_flipped_sections_never_crash_and_a_refusal_changes_nothing)
{
    build(level, 2, 3);
    const Bytes good = section(2, 3, 1);
    std::vector<bool> tag(good.size(), false);
    auto marktag = [&](size_t at) {
        for (size_t k = 0; k < 4; k++)
            tag[at + k] = true;
    };
    marktag(0);
    // Boxes start at 4 and 28 and take 24 bytes, actors at 52, 124 and 196 and take 72; at 268 the
    // closing tag is left, where the loop ends. The closing tag of an item sits 20 or 68 bytes
    // after its start.
    for (size_t at = 4; at + 4 < good.size(); at += at < 52 ? 24 : 72) {
        marktag(at);
        marktag(at + (at < 52 ? 20 : 68));
    }
    marktag(good.size() - 4);
    // place() comes first each time because an accepted flip has changed the level. setbytes()
    // rewinds to 0, so a refusal has to leave the position there.
    auto attempt = [&](const Bytes &b, bool refused, const std::string &what) {
        place(level, 2);
        const std::vector<uint32_t> before = state(level);
        setbytes(b);
        kq_base_memorycardload(level);
        const Lines reports = messages();
        EXPECT_EQ(reports.size(), refused ? 1u : 0u) << what;
        if (refused) {
            EXPECT_EQ(state(level), before) << what;
            EXPECT_EQ(kq_stream_getpos(card), 0) << what;
        }
    };
    for (size_t n = 0; n < good.size(); n++)
        attempt(good.substr(0, n), true, "cut at " + std::to_string(n));
    for (size_t i = 0; i < good.size(); i++) {
        Bytes b = good;
        // The bit moves with the byte index, so all eight positions are tried across the section.
        // A flip outside the tags gives another value, which the load takes without a report.
        b[i] = static_cast<char>(b[i] ^ (1 << (i % 8)));
        attempt(b, tag[i], "flip at " + std::to_string(i));
    }
}

// A player's item is its switch after its automat's; a cut anywhere or a
// flipped tag is refused and leaves the switch as it was, a flipped bit of
// the switch reads as on.
TEST_F(kq_basememorycardtest, a_player_is_saved_as_its_switch_after_its_automat_and_comes_back)
{
    build(level, 0, 1);
    ptr_tglobalbase.installedlevel = level;
    kq_tactor *a = kq_base_getindexedactor(level, 0);
    // The test asks for a player alone, yet the section also holds an 88-byte automat item, so the
    // player brings its automat with it.
    kq_tplayer *p = kq_actor_createplayer(a);
    kq_player_disable(p);
    kq_base_memorycardsave(level);
    const Bytes good = bytes();
    ASSERT_EQ(good.size(), 4u + 72u + 88u + 12u + 4u);
    // The length 16 is given because the text holds zero bytes: PLYR, a switch of 0, plyr and the
    // closing base.
    EXPECT_EQ(good.substr(4 + 72 + 88), Bytes("PLYR\0\0\0\0plyrbase", 16));
    kq_player_enable(p);
    kq_stream_setpos(card, 0);
    kq_base_memorycardload(level);
    EXPECT_EQ(kq_player_isenabled(p), 0);
    EXPECT_TRUE(messages().empty());

    const size_t item = 4 + 72 + 88;
    for (size_t n = 0; n < good.size(); n++) {
        kq_player_enable(p);
        setbytes(good.substr(0, n));
        kq_base_memorycardload(level);
        EXPECT_EQ(messages().size(), 1u) << "cut at " << n;
        EXPECT_EQ(kq_player_isenabled(p), 1) << "cut at " << n;
    }
    // Starts at the player's item, 4 + 72 + 88 = 164. Bytes 168 to 171 are the switch; flipping a
    // bit of that zero makes it nonzero and therefore on.
    for (size_t i = item; i < good.size(); i++) {
        Bytes b = good;
        b[i] = static_cast<char>(b[i] ^ (1 << (i % 8)));
        kq_player_enable(p);
        setbytes(b);
        kq_base_memorycardload(level);
        const bool tag = i < item + 4 || i >= item + 8;
        EXPECT_EQ(messages().size(), tag ? 1u : 0u) << "flip at " << i;
        EXPECT_EQ(kq_player_isenabled(p), 1) << "flip at " << i << ": kept, or a switch no longer 0";
    }
    kq_actor_uninstall(a);
    ptr_tglobalbase.installedlevel = nullptr;
}

namespace {

// The labels reach the memory-card stream through this callback, run by
// the plugin binding: the level module has no binding of its own yet.
void *memorycard()
{
    return kq_base_getmemorycardstream();
}

// Gives every actor with a class a clone buffer in install pass 0.
int clonebuffers()
{
    // Parameter 0 is the level and parameter 1 the pass. In later passes the loop ends at once, so
    // no actor gets a second buffer.
    auto *l = static_cast<kq_tbase *>(kq_plugin_callbackgetvoidparameter(0));
    for (int i = 0; kq_plugin_callbackgetintparameter(1) == 0 && i < kq_base_getnbactor(l); i++)
        kq_actor_clonevar(kq_base_getindexedactor(l, i));
    return 0;
}

// Each label asks the callback for the stream, which arrives in $a0, and then moves one 4-byte
// integer. runs is counted in both labels, so the test can tell that each ran once.
const char *const levelsource = "import tolvenarkq.kq_stream\n"
                                "import tolvenarkq.kq_plugin\n"
                                "class base\n"
                                "dim score,int\n"
                                "dim runs,int\n"
                                "label memorycardsave\n"
                                "  add runs,1\n"
                                "  kq_plugin_callbackgetnamedfunction string::kq_testmemorycard\n"
                                "  kq_plugin_callbackrunvoidfunction $a0\n"
                                "  kq_stream_writeint $a0,score\n"
                                "  end 0\n"
                                "label memorycardload\n"
                                "  add runs,1\n"
                                "  kq_plugin_callbackgetnamedfunction string::kq_testmemorycard\n"
                                "  kq_plugin_callbackrunvoidfunction $a0\n"
                                "  kq_stream_readint $a0\n"
                                "  mov score,$d0\n"
                                "  end 0\n";

const char *const keepersource = "import tolvenarkq.kq_stream\n"
                                 "import tolvenarkq.kq_plugin\n"
                                 "class keeper\n"
                                 "dim kept,int\n"
                                 "label memorycardsave\n"
                                 "  kq_plugin_callbackgetnamedfunction string::kq_testmemorycard\n"
                                 "  kq_plugin_callbackrunvoidfunction $a0\n"
                                 "  kq_stream_writeint $a0,kept\n"
                                 "  end 0\n"
                                 "label memorycardload\n"
                                 "  kq_plugin_callbackgetnamedfunction string::kq_testmemorycard\n"
                                 "  kq_plugin_callbackrunvoidfunction $a0\n"
                                 "  kq_stream_readint $a0\n"
                                 "  mov kept,$d0\n"
                                 "  end 0\n";

} // namespace

// The order of the setup matters: the import callbacks have to be there before the sources that
// name those modules are compiled, and the classes before kq_base_install ties them to the level
// and the actors. The save then writes 7 for the level and 11 and 22 for the two keepers, 12 bytes
// without any tag.
TEST_F(kq_basememorycardtest, the_sequences_run_the_level_label_then_each_actor_over_its_own_buffer)
{
    for (int (*f)() : {kq_stream_ginstall, kq_plugin_ginstall})
        kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(f), 1);
    kq_plugin_callbackinsert("kq_testmemorycard", reinterpret_cast<kq_tpluginfunction>(memorycard), 1);
    kq_plugin_callbackinsert("kq_base_installcb", reinterpret_cast<kq_tpluginfunction>(clonebuffers), 1);
    kq_tzov *base = compile("base.zov", levelsource);
    kq_tzov *keeper = compile("keeper.zov", keepersource);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(keeper, nullptr);
    build(level, 0, 3);
    kq_tactor *a = kq_base_getindexedactor(level, 0);
    kq_tactor *idle = kq_base_getindexedactor(level, 1);
    kq_tactor *b = kq_base_getindexedactor(level, 2);
    kq_actor_setclassname(a, "keeper");
    // No class has this name, so the actor between the two keepers stays without one and writes
    // nothing.
    kq_actor_setclassname(idle, "nobody");
    kq_actor_setclassname(b, "keeper");
    kq_base_install(level);
    ASSERT_EQ(level->scriptclass, base);
    ASSERT_EQ(a->scriptclass, keeper);
    ASSERT_NE(a->clonedvar, nullptr);
    ASSERT_NE(b->clonedvar, nullptr);
    const int score = kq_zov_getnamedvariable(base, "score");
    const int runs = kq_zov_getnamedvariable(base, "runs");
    const int kept = kq_zov_getnamedclonedvar(keeper, "kept");
    ASSERT_GE(kept, 0);
    auto keptof = [&](kq_tactor *actor) {
        return kq_zov_getclonedvarint(keeper, static_cast<kq_uzovvar *>(actor->clonedvar), kept);
    };
    auto setkept = [&](kq_tactor *actor, int v) {
        kq_zov_setclonedvarint(keeper, static_cast<kq_uzovvar *>(actor->clonedvar), kept, v);
    };
    kq_zov_setvariableint(score, 7);
    setkept(a, 11);
    setkept(b, 22);
    kq_zov_setvariableint(kq_zov_getnamedvariable(keeper, "kept"), 99); // the class's own copy is not saved

    kq_base_savesequence(level);
    EXPECT_EQ(bytes(), be(7) + be(11) + be(22));
    EXPECT_EQ(kq_zov_getvariableint(runs), 1);

    kq_zov_setvariableint(score, 0);
    setkept(a, 0);
    setkept(b, 0);
    kq_stream_setpos(card, 0);
    kq_base_loadsequence(level);
    EXPECT_EQ(kq_zov_getvariableint(score), 7);
    EXPECT_EQ(keptof(a), 11);
    EXPECT_EQ(keptof(b), 22);
    EXPECT_EQ(kq_zov_getvariableint(runs), 2);
    EXPECT_EQ(kq_stream_getpos(card), 12);
    EXPECT_TRUE(messages().empty());

    // The uninstall cleared the classes: only the report is left.
    kq_base_uninstall(level);
    capture.console.clear();
    kq_stream_setpos(card, 0);
    kq_base_loadsequence(level);
    kq_base_savesequence(level);
    // One report per call. The stream keeps its 12 bytes and its position, and runs stays at 2, so
    // neither level label was entered.
    EXPECT_EQ(messages(), Lines(2, "Error, base is not installed!"));
    EXPECT_EQ(kq_stream_getpos(card), 0);
    EXPECT_EQ(kq_stream_getsize(card), 12);
    EXPECT_EQ(kq_zov_getvariableint(runs), 2);
}

namespace {

// A weapon runs these labels in its owner's class when it is switched; the counters let the test
// see how many switches a load makes.
const char *const ownersource = "class owner\n"
                                "dim enables,int\n"
                                "dim disables,int\n"
                                "label weapon_enable\n"
                                "  add enables,1\n"
                                "  end 0\n"
                                "label weapon_disable\n"
                                "  add disables,1\n"
                                "  end 0\n";

// One actor with an automat holding two weapons whose owner's class counts
// the switches.
class kq_basememorycardautomat : public kq_basememorycardtest {
protected:
    void SetUp() override
    {
        kq_basememorycardtest::SetUp();
        owner = compile("owner.zov", ownersource);
        ASSERT_NE(owner, nullptr);
        build(level, 1, 2);
        ptr_tglobalbase.installedlevel = level;
        actor = kq_base_getindexedactor(level, 1);
        automat = kq_actor_createautomat(actor);
        actor->scriptclass = owner;
        for (kq_tweapon *&w : weapons) {
            w = kq_automat_insertweapon(automat, "gun");
            kq_weapon_setptractor(w, actor);
            kq_weapon_install(w);
        }
    }
    void TearDown() override
    {
        actor->scriptclass = nullptr;
        kq_actor_uninstall(actor);
        ptr_tglobalbase.installedlevel = nullptr;
        kq_basememorycardtest::TearDown();
    }
    // Distinct values of everything the automat's items carry.
    void placeautomat(int seed)
    {
        kq_automat_setang(automat, seed, seed + 1, seed + 2);
        seed % 2 != 0 ? kq_automat_enable(automat) : kq_automat_disable(automat);
        kq_automat_setstate(automat, seed % 15);
        kq_automat_setlife(automat, 10.5f * seed);
        seed % 2 != 0 ? kq_automat_setflagagressive(automat) : kq_automat_resetflagagressive(automat);
        kq_automat_setheadstandardheight(automat, 100.0f + seed);
        kq_automat_setvisibilityradius(automat, 0.25f * seed);
        // The eight speeds get values 1 apart, so a mix-up of two of them shows: seed 3 gives
        // 1.375, 2.375 and so on up to 8.375.
        float v = 0.125f * seed;
        for (void (*set)(kq_tautomat *, float) :
             {kq_automat_setspeedwalk, kq_automat_setspeedwalkdown, kq_automat_setspeedwalkleft,
              kq_automat_setspeedwalkright, kq_automat_setspeedrun, kq_automat_setspeedrundown,
              kq_automat_setspeedrunleft, kq_automat_setspeedrunright})
            set(automat, v += 1.0f);
        kq_automat_setrunlimit(automat, 1000.0f * seed);
        kq_automat_setpower(automat, 3.0f * seed);
        kq_automat_setcurrentweapon(automat, seed % 2);
        for (int i = 0; i < 2; i++) {
            // Seed 3 gives 30 and 31 projectiles with weapon 0 on and weapon 1 off; seed 4 turns
            // both switches over.
            kq_weapon_setnbproj(weapons[i], seed * 10 + i);
            (seed + i) % 2 != 0 ? kq_weapon_enable(weapons[i]) : kq_weapon_disable(weapons[i]);
        }
    }
    std::vector<float> automatstate()
    {
        // Everything goes into one list of floats; the whole numbers used here are small enough to
        // stay exact. The actor's own ang[1] is in it too, so an actor turned out of step with its
        // automat shows.
        std::vector<float> out = {static_cast<float>(automat->angx), static_cast<float>(automat->angy),
                                  static_cast<float>(automat->angz), static_cast<float>(actor->ang[1]),
                                  static_cast<float>(kq_automat_isenabled(automat)),
                                  static_cast<float>(automat->state), automat->life,
                                  static_cast<float>(kq_automat_getflagagressive(automat)),
                                  automat->headstandardheight, automat->visibilityradius, automat->speedwalk,
                                  automat->speedwalkdown, automat->speedwalkleft, automat->speedwalkright,
                                  automat->speedrun, automat->speedrundown, automat->speedrunleft,
                                  automat->speedrunright, automat->runlimit, automat->power,
                                  static_cast<float>(automat->currentweapon)};
        for (kq_tweapon *w : weapons) {
            out.push_back(static_cast<float>(kq_weapon_getnbproj(w)));
            out.push_back(static_cast<float>(kq_weapon_isenabled(w)));
        }
        return out;
    }
    int var(const char *name) { return kq_zov_getvariableint(kq_zov_getnamedvariable(owner, name)); }
    kq_tzov *owner = nullptr;
    kq_tactor *actor = nullptr;
    kq_tautomat *automat = nullptr;
    kq_tweapon *weapons[2] = {};
};

} // namespace

TEST_F(kq_basememorycardautomat, an_automat_and_its_weapons_follow_their_actor_and_come_back)
{
    placeautomat(3);
    kq_base_memorycardsave(level);
    const Bytes b = bytes();
    // 8 bytes of section tags, one box, two actors, the automat of 88 and two weapons of 16. Actor
    // 0 has no automat and nothing marks its absence, so the automat starts at 172, after both
    // actors.
    ASSERT_EQ(b.size(), 8u + 24 + 72 + 72 + 88 + 32);
    const size_t at = 4 + 24 + 72 + 72;
    EXPECT_EQ(b.substr(at, 4), "AUTM");
    EXPECT_EQ(b.substr(at + 84, 4), "autm");
    EXPECT_EQ(b.substr(at + 4, 12), be(3) + be(4) + be(5));
    EXPECT_EQ(b.substr(at + 88, 16), "WEAP" + be(30) + be(1) + "weap");
    EXPECT_EQ(b.substr(at + 104, 16), "WEAP" + be(31) + be(0) + "weap");
    const std::vector<float> saved = automatstate();
    placeautomat(4);
    ASSERT_NE(automatstate(), saved);
    // The counters already hold earlier switches, such as those of placeautomat(), so the load is
    // judged by the difference. From seed 4 to seed 3 weapon 0 goes on and weapon 1 off: one of
    // each.
    const int enables = var("enables");
    const int disables = var("disables");
    kq_stream_setpos(card, 0);
    kq_base_memorycardload(level);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(automatstate(), saved);
    EXPECT_EQ(var("enables") - enables, 1) << "a label per change";
    EXPECT_EQ(var("disables") - disables, 1);
    EXPECT_EQ(kq_stream_getpos(card), kq_stream_getsize(card));
}

TEST_F(kq_basememorycardautomat, cut_and_flipped_sections_with_automats_never_crash_and_cuts_change_nothing)
{
    placeautomat(3);
    kq_base_memorycardsave(level);
    const Bytes good = bytes();
    for (size_t n = 0; n < good.size(); n++) {
        placeautomat(4);
        const std::vector<float> before = automatstate();
        setbytes(good.substr(0, n));
        kq_base_memorycardload(level);
        EXPECT_EQ(messages().size(), 1u) << "cut at " << n;
        EXPECT_EQ(automatstate(), before) << "cut at " << n;
    }
    // The level is not put back between flips, and the check is just that the load returns with
    // one report at most.
    for (size_t i = 0; i < good.size(); i++) {
        Bytes b = good;
        b[i] = static_cast<char>(b[i] ^ (1 << (i % 8)));
        setbytes(b);
        kq_base_memorycardload(level);
        EXPECT_LE(messages().size(), 1u) << "flip at " << i;
    }
    // A level whose actor lost its automat meets "AUTM" where "base" stands.
    setbytes(good);
    // The actor with the automat is the last one, which is why the tag needed at that place is the
    // closing base. TearDown uninstalls the same actor a second time, so that must stay allowed.
    kq_actor_uninstall(actor);
    kq_base_memorycardload(level);
    EXPECT_EQ(messages(), Lines{mismatch("AUTM", "base")});
}
