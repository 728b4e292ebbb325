/*
 * Checks how kq_render_shader fills the immediate channels: accepted values are stored unchanged,
 * and a refused call changes no channel. The last test reaches the same function and the same
 * channels through the record lent to the scenes. The fixture saves the channels and the material
 * count, starts each test with both at zero and puts them back afterwards, so tests may change
 * them freely.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "kq_eng3d.h"
#include "kq_render.h"
#include "kq_scn3d.h"

namespace {

// The immediate channels and the material count as each test left them.
class kq_rendertest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = ptr_trenderdirect;
        savedcount = ptr_tmaterial3dpipeline.nbmaterial;
        ptr_trenderdirect = kq_trenderdirect{};
        ptr_tmaterial3dpipeline.nbmaterial = 0;
    }
    void TearDown() override
    {
        ptr_trenderdirect = saved;
        ptr_tmaterial3dpipeline.nbmaterial = savedcount;
    }
    static bool same(const kq_trendershader &a, const kq_trendershader &b)
    {
        // Comparing bytes is sound because the struct is exactly six 32-bit integers, with no
        // padding; the first test asserts that size.
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    kq_trenderdirect saved{};
    int savedcount = 0;
};

TEST_F(kq_rendertest, ChannelsAreSixIntsAllZeroUntilSet)
{
    static_assert(sizeof(kq_trendershader) == 6 * sizeof(int32_t));
    const kq_trendershader zero{};
    for (const kq_trendershader &c : ptr_trenderdirect.channel)
        EXPECT_TRUE(same(c, zero));
    // The channel index comes first and the render type last, while the stored record starts with
    // the material.
    kq_render_shader(2, 3, 255, 300, -1, 7, 25);
    const kq_trendershader want = {3, 255, 300, -1, 7, 25};
    EXPECT_TRUE(same(ptr_trenderdirect.channel[2], want)); // colours kept as given
    EXPECT_TRUE(same(ptr_trenderdirect.channel[0], zero));
}

TEST_F(kq_rendertest, RefusedCallsLeaveEveryChannelWhole)
{
    // Each channel gets its own alpha, 10 + c, so a write to a wrong channel would show.
    for (int c = 0; c < kq_render_nbchannel; c++)
        kq_render_shader(c, 1, 10 + c, 20, 30, 40, 12);
    const kq_trenderdirect before = ptr_trenderdirect;
    struct {
        const char *what;
        int channel, material, render, nbmaterial;
    } cases[] = {
        {"channel 4 would write past the channels", 4, 0, 12, 0},
        {"channel -1", -1, 0, 12, 0},
        {"channel INT_MAX", INT_MAX, 0, 12, 0},
        {"type 32 has no flag entry", 0, 0, 32, 0},
        {"type -1", 0, 0, -1, 0},
        {"type INT_MIN", 1, 0, INT_MIN, 0},
        {"negative material", 0, -1, 12, 0},
        {"material at the count", 0, 2, 12, 2},
        {"material past the count", 3, 100, 12, 2},
    };
    // With a count of 0 no upper limit applies to the material, so the first six rows can only be
    // refused for their channel or type.
    for (const auto &c : cases) {
        ptr_tmaterial3dpipeline.nbmaterial = c.nbmaterial;
        kq_render_shader(c.channel, c.material, 1, 2, 3, 4, c.render);
        EXPECT_EQ(std::memcmp(&ptr_trenderdirect, &before, sizeof before), 0) << c.what;
    }
}

TEST_F(kq_rendertest, AnyMaterialGoesWithNoneLoadedAndBelowTheCountOtherwise)
{
    // Type 31 is the highest accepted, as 32 is refused above.
    kq_render_shader(1, 100, 0, 0, 0, 0, 31);
    EXPECT_EQ(ptr_trenderdirect.channel[1].material, 100);
    EXPECT_EQ(ptr_trenderdirect.channel[1].render, 31);
    ptr_tmaterial3dpipeline.nbmaterial = 2;
    // With two materials loaded, index 1 is the last valid one.
    kq_render_shader(1, 1, 0, 0, 0, 0, 2);
    EXPECT_EQ(ptr_trenderdirect.channel[1].material, 1);
}

TEST_F(kq_rendertest, TheScenesReachTheChannelsThroughTheLend)
{
    const kq_tscn3drenderlend *lend = kq_scn3d_getrenderlend();
    ASSERT_NE(lend, nullptr);
    EXPECT_EQ(lend->shader, &kq_render_shader);
    lend->shader(0, 5, 1, 2, 3, 4, 19);
    EXPECT_EQ(lend->getchannel(0), &ptr_trenderdirect.channel[0]);
    EXPECT_EQ(lend->getchannel(0)->material, 5);
    // Indexes outside 0 .. 3 give null instead of a pointer past the channels.
    EXPECT_EQ(lend->getchannel(4), nullptr);
    EXPECT_EQ(lend->getchannel(-1), nullptr);
}

} // namespace
