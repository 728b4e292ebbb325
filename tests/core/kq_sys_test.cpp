#include <gtest/gtest.h>

#include "kq_sys.h"

TEST(kq_sys, crctable_is_the_reflected_edb88320_table)
{
    EXPECT_EQ(kq_sys_crctable[0], 0u);
    EXPECT_EQ(kq_sys_crctable[1], 0x77073096u);
    EXPECT_EQ(kq_sys_crctable[128], 0xEDB88320u);
    EXPECT_EQ(kq_sys_crctable[255], 0x2D02EF8Du);
}
