#include <gtest/gtest.h>

#include <cstddef>

#include "kq_base.h"

TEST(kq_base, a_program_without_a_level_has_no_installed_base)
{
    EXPECT_EQ(kq_base_getinstalledbase(), nullptr);
}

TEST(kq_base, the_blend_mode_is_bit_0x100_and_the_accessors_refuse_null)
{
    kq_tbase level = {};
    level.flags = 0x41;
    kq_base_setblendmode(&level, 7);
    EXPECT_EQ(level.flags, 0x141u);
    EXPECT_EQ(kq_base_getblendmode(&level), 1);
    kq_base_setblendmode(&level, 0);
    EXPECT_EQ(level.flags, 0x41u);
    EXPECT_EQ(kq_base_getblendmode(&level), 0);
    kq_base_setblendmode(nullptr, 1);
    EXPECT_EQ(kq_base_getblendmode(nullptr), 0);
    EXPECT_EQ(kq_base_getworld3d(nullptr), nullptr);
    int owner = 0;
    kq_base_setparentclass(&level, &owner, nullptr);
    EXPECT_EQ(kq_base_getparentclass(&level), &owner);
    EXPECT_EQ(kq_base_getparentclass(nullptr), nullptr);
}

// The fields the skins read sit in the record's order: flags, the parent
// pair, then the world.
TEST(kq_base, the_record_keeps_its_field_order)
{
    EXPECT_LT(offsetof(kq_tbase, flags), offsetof(kq_tbase, parentvalue));
    EXPECT_LT(offsetof(kq_tbase, parentvalue), offsetof(kq_tbase, parentcallback));
    EXPECT_LT(offsetof(kq_tbase, parentcallback), offsetof(kq_tbase, world));
    EXPECT_EQ(sizeof(kq_tbase::parentvalue), sizeof(void *));
}
