#include <gtest/gtest.h>

#include "kq_baseed.h"
#include "kq_texteditor.h"

namespace {

TEST(kq_baseed, without_project_or_level_the_lists_are_empty)
{
    EXPECT_EQ(kq_baseed_getnbbasic(), 0);
    EXPECT_EQ(kq_baseed_getptrbase(), nullptr);
    for (int n : {-1, 0, 1})
        EXPECT_EQ(kq_baseed_getindexedbasic(n), nullptr) << n;
}

TEST(kq_baseed, script_classes_by_index_and_null_outside)
{
    kq_twbtexteditor *a = kq_winbox_texteditornew(), *b = kq_winbox_texteditornew();
    kq_tbaseedbasic cells[2] = {{a}, {b}};
    ptr_tbaseed.nbbasic = 2;
    ptr_tbaseed.basic = cells;
    EXPECT_EQ(kq_baseed_getnbbasic(), 2);
    const struct {
        int n;
        kq_twbtexteditor *want;
    } cases[] = {{-1, nullptr}, {0, a}, {1, b}, {2, nullptr}, {1 << 30, nullptr}};
    for (const auto &c : cases)
        EXPECT_EQ(kq_baseed_getindexedbasic(c.n), c.want) << c.n;
    // A count without cells is no list.
    ptr_tbaseed.basic = nullptr;
    EXPECT_EQ(kq_baseed_getnbbasic(), 0);
    EXPECT_EQ(kq_baseed_getindexedbasic(0), nullptr);
    ptr_tbaseed = {};
    kq_winbox_texteditorfree(a);
    kq_winbox_texteditorfree(b);
}

} // namespace
