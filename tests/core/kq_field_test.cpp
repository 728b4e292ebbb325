#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_field.h"

namespace {

// ---- normalisation ----

struct ControlCase {
    const char *control;
    const char *value;
    const char *expected;
};

class kq_field_control_table : public ::testing::TestWithParam<ControlCase> {};

TEST_P(kq_field_control_table, normalises_on_insert_and_on_write)
{
    const ControlCase &c = GetParam();
    kq_tfield *f = kq_field_new();
    ASSERT_EQ(kq_field_insertkey(f, "k", c.value, c.control), 0);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), c.expected) << c.control << " <- " << c.value;
    // The same through a later write of the value.
    kq_field_setindexedkeyvalue(f, 0, c.value);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), c.expected) << c.control << " <- " << c.value;
    kq_field_free(f);
}

const ControlCase kControlCases[] = {
    {"int1", "abc", "0"},
    {"int1", "0x1F", "31"},
    {"int1", "12.7", "12"},
    {"int1", "", "0"},
    {"int2", "5", "5,0"},
    {"int3", "1,,3", "1,3,0"}, // the reader passes over empty items
    {"int4", "1,2,3,4,5", "1,2,3,4"},
    {"int1limit(0,100)", "150", "100"},
    {"int1limit(0,100)", "-3", "0"},
    {"int1limit(10,5)", "7", "5"},
    {"int1limit,1,16777216", "0", "1"},
    {"int1limit 1,16777216", "20000000", "16777216"},
    {"int1limit", "5", "0"},          // both limits missing: 0
    {"int2limit(1)", "5,5", "0,0"},   // missing maximum 0 wins over the minimum
    {"int2limit(-2048,0,0,2048)", "100,-100", "0,0"},
    {"int3limit(-4096,4096,-4096,4096,-4096,4096)", "5000,-5000,7", "4096,-4096,7"},
    {"INT1LIMIT(0,9)", "12", "9"},
    {"float1", "1.5", "1.50000"},
    {"float1", "-0.25", "-0.25000"},
    {"float3", "1,2", "1.00000,2.00000,0.00000"},
    {"float2limit(0,1,0,1)", "2,-1", "1.00000,0.00000"},
    {"float1limit(0.5,2)", "3", "2.00000"},
    {"list(zbuffer,wireframe,mixed,notexture)", "WIREFRAME", "WIREFRAME"},
    {"list(zbuffer,wireframe,mixed,notexture)", "notexture", "notexture"},
    {"list(zbuffer,wireframe,mixed,notexture)", "solid", "zbuffer"},
    {"list(0,1,2)", "", "0"},
    {"list", "anything", ""},
    {"list()", "anything", ""},
    {"color", "300,-2,16", "255,0,16,0"},
    {"color", "255,0,0,0", "255,0,0,0"},
    {"id", "42", "0x0000002a"},
    {"id", "-1", "0xffffffff"},
    {"id", "0x2A", "0x0000002a"},
    {"bool", "true", "0"},
    {"bool", "1", "1"},
    {"bool", "0", "0"},
    {"bool", " 1", "0"},
    {"bool", "10", "0"},
    {"button", "1", "1"},
    {"button", "2", "0"},
    {"label", "Some text, kept", "Some text, kept"},
    {"string", "a , b", "a , b"},
    {"envvar", "/data/x", "/data/x"},
    {"separator", "v", "v"},
    {"intlimit(0,8)", "99", "99"},
    {"int", "abc", "abc"},
    {"", "free text", "free text"},
};

INSTANTIATE_TEST_SUITE_P(controls, kq_field_control_table, ::testing::ValuesIn(kControlCases));

TEST(kq_field, separator_control_names_an_unnamed_key)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "", "", "separator");
    kq_field_insertkey(f, "mine", "", "separator");
    EXPECT_STREQ(kq_field_getindexedkeyname(f, 0), "----------");
    EXPECT_STREQ(kq_field_getindexedkeyname(f, 1), "mine");
    kq_field_free(f);
}

TEST(kq_field, control_change_renormalises_and_controlallkey_covers_every_key)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "a", "8", "int1limit(0,10)");
    kq_field_setindexedkeycontrol(f, 0, "int1limit(0,5)");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "5");
    kq_field_setnamedkeycontrol(f, "a", "bool");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "0");
    kq_field_insertkey(f, "b", "x", "");
    std::strcpy(kq_field_getindexedkeycontrol(f, 1), "int2"); // as a loader would leave it
    kq_field_controlallkey(f);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 1), "0,0");
    kq_field_controlkey(f, 7);
    kq_field_controlkey(nullptr, 0);
    kq_field_free(f);
}

// ---- record, keys and order ----

std::vector<std::string> names(kq_tfield *f)
{
    std::vector<std::string> v;
    for (int i = 0; i < kq_field_getnbkey(f); i++)
        v.emplace_back(kq_field_getindexedkeyname(f, i));
    return v;
}

TEST(kq_field, new_field_and_null_field)
{
    kq_tfield *f = kq_field_new();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(kq_field_getnbkey(f), 0);
    EXPECT_STREQ(kq_field_getname(f), "");
    EXPECT_EQ(kq_field_gettexteditor(f), nullptr);
    EXPECT_EQ(kq_field_getgrapheditor(f), nullptr);
    EXPECT_EQ(kq_field_getref(f), 0);
    EXPECT_EQ(kq_field_getparentclass(f), nullptr);
    kq_field_free(f);

    EXPECT_EQ(kq_field_getnbkey(nullptr), 0);
    EXPECT_EQ(kq_field_getkeyindex(nullptr, "a"), -1);
    EXPECT_EQ(kq_field_insertkey(nullptr, "a", "b", "c"), -1);
    EXPECT_EQ(kq_field_getname(nullptr), nullptr);
    EXPECT_EQ(kq_field_copy(nullptr), nullptr);
    EXPECT_EQ(kq_field_free(nullptr), 0);
    EXPECT_EQ(kq_field_getnamedkeyvalue(nullptr, "a"), nullptr);
    EXPECT_EQ(kq_field_getindexedkeyint(nullptr, 0, -1), 0);
    kq_field_setname(nullptr, "x");
    kq_field_deleteall(nullptr);
    kq_field_moveindexedkeytopos(nullptr, 0, 1);
    kq_field_startheader(nullptr);
}

TEST(kq_field, overlong_texts_are_cut)
{
    kq_tfield *f = kq_field_new();
    std::string n80(80, 'n'), v200(200, 'v'), c100(100, 'c'), s700(700, 's');
    ASSERT_EQ(kq_field_insertkey(f, n80.c_str(), v200.c_str(), c100.c_str()), 0);
    EXPECT_EQ(std::strlen(kq_field_getindexedkeyname(f, 0)), 63u);
    EXPECT_EQ(std::strlen(kq_field_getindexedkeyvalue(f, 0)), 127u);
    EXPECT_EQ(std::strlen(kq_field_getindexedkeycontrol(f, 0)), 63u);
    kq_field_setname(f, s700.c_str());
    EXPECT_EQ(std::strlen(kq_field_getname(f)), 511u);
    kq_field_setindexedkeyname(f, 0, s700.c_str());
    kq_field_setindexedkeyvalue(f, 0, s700.c_str());
    kq_field_setindexedkeycontrol(f, 0, s700.c_str());
    EXPECT_EQ(std::strlen(kq_field_getindexedkeyname(f, 0)), 63u);
    EXPECT_EQ(std::strlen(kq_field_getindexedkeyvalue(f, 0)), 127u);
    EXPECT_EQ(std::strlen(kq_field_getindexedkeycontrol(f, 0)), 63u);
    kq_field_insertkey(f, nullptr, nullptr, nullptr);
    EXPECT_STREQ(kq_field_getindexedkeyname(f, 1), "");
    kq_field_free(f);
}

TEST(kq_field, named_access_finds_the_first_of_equal_names)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "a", "1", "");
    kq_field_insertkey(f, "A", "2", "");
    EXPECT_EQ(kq_field_getkeyindex(f, "A"), 0);
    kq_field_setnamedkeyvalue(f, "A", "9");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "9");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 1), "2");
    kq_field_setnamedkeyname(f, "a", "first");
    EXPECT_EQ(names(f), (std::vector<std::string>{"first", "A"}));
    kq_field_setnamedkeyint(f, "A", -12);
    EXPECT_EQ(kq_field_getnamedkeyint(f, "a", -1), -12);
    kq_field_setnamedkeyfloat(f, "A", 0.5f);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(f, "A"), "0.50000");
    kq_field_setnamedkeyid(f, "A", 77);
    EXPECT_EQ(kq_field_getnamedkeyid(f, "a"), 77);

    // A missing name reads like an index out of range.
    int c[4] = {1, 1, 1, 1};
    kq_field_getnamedkeycolor(f, "zz", &c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ(c[0] + c[1] + c[2] + c[3], 0);
    EXPECT_EQ(kq_field_getnamedkeyvalue(f, "zz"), nullptr);
    EXPECT_EQ(kq_field_getnamedkeyfloat(f, "zz", -1), 0.0f);
    kq_field_setnamedkeyvalue(f, "zz", "1");
    EXPECT_EQ(kq_field_getnbkey(f), 2);
    kq_field_free(f);
}

TEST(kq_field, indexes_out_of_range_change_nothing)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "a", "1", "");
    for (int i : {-1, 1, 1000}) {
        EXPECT_EQ(kq_field_getindexedkeyname(f, i), nullptr);
        EXPECT_EQ(kq_field_getindexedkeyvalue(f, i), nullptr);
        EXPECT_EQ(kq_field_getindexedkeycontrol(f, i), nullptr);
        EXPECT_EQ(kq_field_getindexedkeyint(f, i, -1), 0);
        EXPECT_EQ(kq_field_getindexedkeyfloat(f, i, 0), 0.0f);
        EXPECT_EQ(kq_field_getindexedkeyid(f, i), 0);
        EXPECT_EQ(kq_field_getindexedkeyfield(f, i), nullptr);
        kq_field_setindexedkeyname(f, i, "x");
        kq_field_setindexedkeyvalue(f, i, "x");
        kq_field_setindexedkeyid(f, i, 3);
        kq_field_setindexedkeycolor(f, i, 1, 2, 3, 4);
        kq_field_deletekey(f, i);
        kq_field_renamekey(f, i, "x", "y", "z");
        kq_field_moveindexedkeytopos(f, i, 0);
    }
    EXPECT_EQ(kq_field_insertindexedkey(f, -1, "x", "", ""), -1);
    EXPECT_EQ(kq_field_insertindexedkey(f, 2, "x", "", ""), -1);
    EXPECT_EQ(names(f), (std::vector<std::string>{"a"}));
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "1");
    EXPECT_EQ(kq_field_insertindexedkey(f, 1, "end", "", ""), 1);
    EXPECT_EQ(kq_field_insertindexedkey(f, 0, "start", "", ""), 0);
    EXPECT_EQ(names(f), (std::vector<std::string>{"start", "a", "end"}));
    kq_field_free(f);
}

TEST(kq_field, components_and_colours)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "v", "3,7,9", "");
    EXPECT_EQ(kq_field_getindexedkeyint(f, 0, 1), 7);
    EXPECT_EQ(kq_field_getindexedkeyint(f, 0, 5), 3);
    EXPECT_EQ(kq_field_getindexedkeyint(f, 0, -1), 3);
    EXPECT_EQ(kq_field_getindexedkeyfloat(f, 0, 2), 9.0f);
    kq_field_insertkey(f, "one", "5", "");
    EXPECT_EQ(kq_field_getnamedkeyint(f, "one", 1), 5);

    kq_field_setindexedkeycolor(f, 0, 300, -5, 16, 255);
    int c[4];
    kq_field_getindexedkeycolor(f, 0, &c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ(c[0], 255);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(c[2], 16);
    EXPECT_EQ(c[3], 255);
    EXPECT_EQ(f->key[0].color, 0xFF0010FFu);
    kq_field_getindexedkeycolor(f, 0, nullptr, nullptr, nullptr, nullptr);
    kq_field_free(f);
}

TEST(kq_field, moving_keys)
{
    kq_tfield *f = kq_field_new();
    for (const char *n : {"a", "b", "c", "d"})
        kq_field_insertkey(f, n, "", "");
    kq_field_moveindexedkeytopos(f, 0, 99);
    EXPECT_EQ(names(f), (std::vector<std::string>{"b", "c", "d", "a"}));
    kq_field_moveindexedkeytopos(f, 3, -5);
    EXPECT_EQ(names(f), (std::vector<std::string>{"a", "b", "c", "d"}));
    kq_field_moveindexedkeyup(f, 0);
    kq_field_moveindexedkeydown(f, 3);
    EXPECT_EQ(names(f), (std::vector<std::string>{"a", "b", "c", "d"}));
    kq_field_moveindexedkeyup(f, 2);
    EXPECT_EQ(names(f), (std::vector<std::string>{"a", "c", "b", "d"}));
    kq_field_moveindexedkeydown(f, 0);
    EXPECT_EQ(names(f), (std::vector<std::string>{"c", "a", "b", "d"}));
    kq_field_movenamedkeytopos(f, "D", 1);
    kq_field_movenamedkeyup(f, "c");
    kq_field_movenamedkeydown(f, "missing");
    EXPECT_EQ(names(f), (std::vector<std::string>{"c", "d", "a", "b"}));
    kq_field_free(f);
}

int g_released = 0;
void count_release(void *value)
{
    g_released += *static_cast<int *>(value);
}

TEST(kq_field, sub_fields_are_owned_and_copied_deeply)
{
    kq_tfield *f = kq_field_new();
    kq_field_setname(f, "options");
    kq_field_insertkey(f, "k", "1", "int1");
    kq_tfield *sub = kq_field_new();
    kq_field_insertkey(sub, "inner", "x", "");
    kq_field_setindexedkeyfield(f, 0, sub);
    kq_field_setindexedkeyid(f, 0, 5);

    kq_tfield *copy = kq_field_copy(f);
    EXPECT_STREQ(kq_field_getname(copy), "");
    EXPECT_EQ(names(copy), names(f));
    EXPECT_EQ(kq_field_getindexedkeyid(copy, 0), 5);
    kq_tfield *subcopy = kq_field_getindexedkeyfield(copy, 0);
    ASSERT_NE(subcopy, nullptr);
    EXPECT_NE(subcopy, sub);
    kq_field_setindexedkeyvalue(subcopy, 0, "changed");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(sub, 0), "x");

    // Renaming keeps id and sub-field.
    kq_field_renamekey(f, 0, "r", "2.9", "int1");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "2");
    EXPECT_EQ(kq_field_getindexedkeyid(f, 0), 5);
    EXPECT_EQ(kq_field_getindexedkeyfield(f, 0), sub);

    // Deleting the key releases its sub-field.
    int one = 1;
    g_released = 0;
    kq_field_setparentclass(sub, &one, count_release);
    kq_field_deletekey(f, 0);
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(kq_field_getnbkey(f), 0);
    kq_field_free(f);
    kq_field_free(copy);
}

TEST(kq_field, reference_count_and_parent_callback)
{
    int one = 1;
    g_released = 0;
    kq_tfield *f = kq_field_new();
    kq_field_setparentclass(f, &one, count_release);
    EXPECT_EQ(kq_field_getparentclass(f), &one);
    kq_field_addref(f);
    kq_field_addref(f);
    EXPECT_EQ(kq_field_getref(f), 2);
    EXPECT_EQ(kq_field_free(f), 1);
    EXPECT_EQ(kq_field_free(f), 0);
    EXPECT_EQ(g_released, 0);
    kq_field_insertkey(f, "still", "usable", "");
    EXPECT_EQ(kq_field_free(f), -1);
    EXPECT_EQ(g_released, 1);
}

TEST(kq_field, deleteall_keeps_name_and_header)
{
    kq_tfield *f = kq_field_new();
    kq_field_setname(f, "n");
    kq_field_addref(f);
    kq_field_insertkey(f, "a", "", "");
    kq_field_setindexedkeyfield(f, 0, kq_field_new());
    kq_field_deleteall(f);
    EXPECT_EQ(kq_field_getnbkey(f), 0);
    EXPECT_STREQ(kq_field_getname(f), "n");
    EXPECT_EQ(kq_field_getref(f), 1);
    kq_field_insertkey(f, "b", "", "");
    EXPECT_EQ(kq_field_getnbkey(f), 1);
    kq_field_free(f);
    kq_field_free(f);
}

// ---- declaration passes ----

void declare_example(kq_tfield *f)
{
    char out[512];
    kq_field_startheader(f);
    kq_field_forcegetnamedkeyvalue(f, "K1", -1, "1", "int1", out);
    kq_field_forcegetnamedkeyvalue(f, "K2", -1, "two", "string", out);
    kq_field_insertheader(f);
    kq_field_forcegetnamedkeyvalue(f, "K3", -1, "0", "bool", out);
}

TEST(kq_field, declaration_pass_builds_the_declared_order)
{
    const std::vector<std::string> order = {"----------0----------", "K1", "K2", "----------1----------", "K3"};
    kq_tfield *f = kq_field_new();
    declare_example(f);
    EXPECT_EQ(names(f), order);
    EXPECT_STREQ(kq_field_getindexedkeycontrol(f, 0), "separator");

    // A scrambled field returns to the declared order.
    kq_tfield *g = kq_field_new();
    for (const char *n : {"K3", "----------1----------", "K2", "K1", "----------0----------"})
        kq_field_insertkey(g, n, "", "");
    declare_example(g);
    EXPECT_EQ(names(g), order);

    // Undeclared keys gather behind the declared ones.
    kq_tfield *h = kq_field_new();
    for (const char *n : {"K2", "K9", "----------0----------", "K3", "K1"})
        kq_field_insertkey(h, n, "", "");
    declare_example(h);
    std::vector<std::string> with9 = order;
    with9.push_back("K9");
    EXPECT_EQ(names(h), with9);
    kq_field_free(f);
    kq_field_free(g);
    kq_field_free(h);
}

TEST(kq_field, implicit_pass_aims_its_first_key_at_position_1)
{
    kq_tfield *f = kq_field_new();
    for (const char *n : {"x", "y", "z", "a", "b"})
        kq_field_insertkey(f, n, "", "");
    kq_tfield *other = kq_field_new();
    char out[512];
    kq_field_startheader(other); // makes "other" the current field
    kq_field_forcegetnamedkeyvalue(f, "z", -1, "", "", out);
    EXPECT_EQ(names(f), (std::vector<std::string>{"x", "z", "y", "a", "b"}));
    kq_field_forcegetnamedkeyvalue(f, "x", -1, "", "", out);
    EXPECT_EQ(names(f), (std::vector<std::string>{"z", "y", "x", "a", "b"}));
    // The same name again (in any case) does not advance the position.
    kq_field_forcegetnamedkeyvalue(f, "X", -1, "", "", out);
    kq_field_forcegetnamedkeyvalue(f, "b", -1, "", "", out);
    EXPECT_EQ(names(f), (std::vector<std::string>{"z", "y", "x", "b", "a"}));
    kq_field_free(f);
    kq_field_free(other);
}

TEST(kq_field, declaring_imposes_the_new_control)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "level", "8", "int1limit(0,10)");
    EXPECT_EQ(kq_field_forcegetnamedkeyint(f, "level", -1, "3", "int1limit(0,5)"), 5);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(f, "level"), "5");
    EXPECT_STREQ(kq_field_getnamedkeycontrol(f, "level"), "int1limit(0,5)");
    EXPECT_EQ(kq_field_forcegetnamedkeyfloat(f, "speed", -1, "2.5", "float1"), 2.5f);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(f, "speed"), "2.50000");
    kq_field_free(f);
}

TEST(kq_field, declaration_components_fall_back)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "pair", "1,2", "");
    char out[512];
    kq_field_forcegetnamedkeyvalue(f, "pair", 2, "def", "", out);
    EXPECT_STREQ(out, "def");
    kq_field_forcegetnamedkeyvalue(f, "pair", 1, "def", "", out);
    EXPECT_STREQ(out, "2");
    EXPECT_EQ(kq_field_forcegetnamedkeyint(f, "pair", 2, "7", ""), 1);
    EXPECT_EQ(kq_field_forcegetnamedkeyint(f, "pair", 1, "7", ""), 2);

    // A null field gives the default or its component and changes nothing.
    kq_field_forcegetnamedkeyvalue(nullptr, "pair", 1, "4,5", "", out);
    EXPECT_STREQ(out, "5");
    kq_field_forcegetnamedkeyvalue(nullptr, "pair", 3, "4,5", "", out);
    EXPECT_STREQ(out, "4,5");
    EXPECT_EQ(kq_field_forcegetnamedkeyint(nullptr, "pair", 1, "4,5", ""), 5);
    EXPECT_EQ(kq_field_forcegetnamedkeyint(nullptr, "pair", -1, "4,5", ""), 4);
    EXPECT_EQ(kq_field_forcegetnamedkeyfloat(nullptr, "pair", 0, "1.5,2", ""), 1.5f);
    kq_field_forcegetkeyvalue(nullptr, "pair", -1, "9", "", out);
    EXPECT_STREQ(out, "9");
    kq_field_forcegetnamedkeyvalue(f, "pair", -1, "def", "", nullptr); // no output: nothing written
    EXPECT_EQ(kq_field_getnbkey(f), 1);
    kq_field_free(f);
}

TEST(kq_field, repeated_keys_match_name_value_and_control)
{
    kq_tfield *f = kq_field_new();
    char out[512];
    kq_field_startheader(f);
    kq_field_forcegetkeyvalue(f, "tool", -1, "a.zov", "string", out);
    kq_field_startheader(f);
    kq_field_forcegetkeyvalue(f, "tool", -1, "a.zov", "string", out);
    EXPECT_EQ(kq_field_getnbkey(f), 2); // separator and one tool
    EXPECT_STREQ(out, "a.zov");
    kq_field_setindexedkeyvalue(f, 1, "b.zov");
    kq_field_startheader(f);
    kq_field_forcegetkeyvalue(f, "tool", -1, "a.zov", "string", out);
    EXPECT_EQ(names(f), (std::vector<std::string>{"----------0----------", "tool", "tool"}));
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 1), "a.zov");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 2), "b.zov");
    kq_field_free(f);
}

} // namespace
