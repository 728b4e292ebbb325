#include <gtest/gtest.h>

#include "kq_base.h"

TEST(kq_base, a_program_without_a_level_has_no_installed_base)
{
    EXPECT_EQ(kq_base_getinstalledbase(), nullptr);
}
