#include <gtest/gtest.h>

#include <string>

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

TEST(kq_baseed, no_editor_runs_so_the_edit_mode_is_0)
{
    EXPECT_EQ(kq_baseed_geteditmode(), 0);
}

TEST(kq_baseed, names_to_shader_types_any_case_and_each_column_alone)
{
    const struct {
        const char *text;
        int shortindex, longindex;
    } cases[] = {{"f", 2, -1},    {"ga", 9, -1},   {"GA", 9, -1},      {"zz", -1, -1},       {"m", 12, -1},
                 {"map", -1, 12}, {"MAP", -1, 12}, {"Map", -1, 12},    {"GMH", 25, -1},      {"ma", 14, -1},
                 {"mh", 18, -1},  {"", -1, -1},    {"mapadd ", -1, -1}, {"gourmapalpha", -1, 25}, {"nl", 0, -1}};
    for (const auto &c : cases) {
        EXPECT_EQ(kq_baseed_getrendershortnameindex(c.text), c.shortindex) << c.text;
        EXPECT_EQ(kq_baseed_getrendernameindex(c.text), c.longindex) << c.text;
    }
    EXPECT_EQ(kq_baseed_getrendershortnameindex(nullptr), -1);
    EXPECT_EQ(kq_baseed_getrendernameindex(nullptr), -1);
}

TEST(kq_baseed, every_name_maps_back_to_its_type_and_outside_types_read_map)
{
    char name[512];
    for (uint32_t i = 0; i < kq_baseed_nbrender; i++) {
        EXPECT_EQ(kq_baseed_getindexedrendername(i, name), 0);
        EXPECT_EQ(kq_baseed_getrendernameindex(name), static_cast<int>(i)) << name;
        EXPECT_EQ(kq_baseed_getindexedrendershortname(i, name), 0);
        EXPECT_EQ(kq_baseed_getrendershortnameindex(name), static_cast<int>(i)) << name;
    }
    for (uint32_t type : {12u, 26u, 1000u, 0xffffffffu}) {
        std::string(511, 'x').copy(name, 511);
        name[511] = 0;
        kq_baseed_getindexedrendername(type, name);
        EXPECT_STREQ(name, "map") << type;
        kq_baseed_getindexedrendershortname(type, name);
        EXPECT_STREQ(name, "m") << type;
    }
    kq_baseed_getindexedrendername(25, name);
    EXPECT_STREQ(name, "gourmapalpha");
    kq_baseed_getindexedrendershortname(20, name);
    EXPECT_STREQ(name, "gmt");
}

} // namespace
