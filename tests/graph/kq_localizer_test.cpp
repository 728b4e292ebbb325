#include <gtest/gtest.h>

#include "kq_localizer.h"

TEST(kq_localizer, a_localizer_without_entries_holds_no_text_at_any_index)
{
    for (int index : {0, 1, -1, 0x7fffffff, -0x7fffffff - 1})
        EXPECT_EQ(kq_localizer_getunicode(index), nullptr) << index;
}
