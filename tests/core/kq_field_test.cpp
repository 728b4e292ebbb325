/*
 * Tests the field, an ordered list of keys with a name, value, control, id, colour and an optional
 * field of their own. The tests go from editing in memory, where a control normalises the value,
 * to declaration passes that create and order keys, then to the text line form and the chunk
 * files. The file tests save, load and compare, build older layouts by hand, and damage files to
 * check that different ways of loading agree. Switches for pack level, key walk and whole read lie
 * outside the field, so the tests that turn a loading switch off turn it on again.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "kq_testfixtures.h"

#include <algorithm>

#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_fieldtexteditor.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_streamchunck.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_texteditor.h"
#include "kq_version.h"

namespace {

// ---- normalisation ----

struct ControlCase {
    // The control text to apply, the raw value written, and the text the key must then hold.
    const char *control;
    const char *value;
    const char *expected;
};

class kq_field_control_table : public ::testing::TestWithParam<ControlCase> {};

// Runs each row twice, through the insert and through a later write, because both paths have to
// apply the control.
TEST_P(kq_field_control_table, normalises_on_insert_and_on_write)
{
    const ControlCase &c = GetParam();
    kq_tfield *f = kq_field_new();
    ASSERT_EQ(kq_field_insertkey(f, "k", c.value, c.control), 0);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), c.expected) << c.control << " <- " << c.value;
    // The same through a later write of the value.
    kq_field_setindexedkeyvalue(f, 0, c.value);
    // The second write hands over the raw value again, not the normalised one, so the result
    // cannot simply be left from the insert.
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), c.expected) << c.control << " <- " << c.value;
    kq_field_free(f);
}

// The digit in a control is the number of components: missing ones become 0 and extra ones are
// dropped. Limits come in pairs of minimum and maximum, one pair per component, and the maximum
// wins when the two cross, so 7 under (10,5) gives 5. A list accepts its items in any case, keeps
// the case as written, and falls back to its first item. Colours are clamped to 0..255 and filled
// up to four parts. A control with no digit, such as intlimit, leaves the value alone.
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

// The dashes are filled in just for an empty name; a separator with a name of its own keeps it.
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
    // The stored 8 was fine under the old limit of 10; setting the new control alone brings it
    // down to 5.
    kq_field_setindexedkeycontrol(f, 0, "int1limit(0,5)");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "5");
    // Under bool only the text "1" stays 1, so the 5 turns into 0.
    kq_field_setnamedkeycontrol(f, "a", "bool");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "0");
    kq_field_insertkey(f, "b", "x", "");
    // The getter returns a pointer into the key, so this write goes around the setter and the
    // value "x" stays as it was until controlallkey applies int2 to it.
    std::strcpy(kq_field_getindexedkeycontrol(f, 1), "int2"); // as a loader would leave it
    kq_field_controlallkey(f);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 1), "0,0");
    // An index past the last key and a null field are both accepted and do nothing.
    kq_field_controlkey(f, 7);
    kq_field_controlkey(nullptr, 0);
    kq_field_free(f);
}

// ---- record, keys and order ----

std::vector<std::string> names(kq_tfield *f)
{
    // The names are copied into strings, so a list taken earlier stays valid after keys are moved
    // or deleted.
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

    // A null field reads as an empty one: a count of 0, an index of -1, null texts and 0 for
    // numbers. Freeing it returns 0, which differs from the -1 that marks a real release.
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
    // Each text is longer than its place in the record. Names and controls keep 63 characters,
    // values 127 and the field's own name 511, each with a terminator behind it.
    std::string n80(80, 'n'), v200(200, 'v'), c100(100, 'c'), s700(700, 's');
    ASSERT_EQ(kq_field_insertkey(f, n80.c_str(), v200.c_str(), c100.c_str()), 0);
    EXPECT_EQ(std::strlen(kq_field_getindexedkeyname(f, 0)), 63u);
    EXPECT_EQ(std::strlen(kq_field_getindexedkeyvalue(f, 0)), 127u);
    EXPECT_EQ(std::strlen(kq_field_getindexedkeycontrol(f, 0)), 63u);
    kq_field_setname(f, s700.c_str());
    EXPECT_EQ(std::strlen(kq_field_getname(f)), 511u);
    // The setters must cut in the same way as the insert did.
    kq_field_setindexedkeyname(f, 0, s700.c_str());
    kq_field_setindexedkeyvalue(f, 0, s700.c_str());
    kq_field_setindexedkeycontrol(f, 0, s700.c_str());
    EXPECT_EQ(std::strlen(kq_field_getindexedkeyname(f, 0)), 63u);
    EXPECT_EQ(std::strlen(kq_field_getindexedkeyvalue(f, 0)), 127u);
    EXPECT_EQ(std::strlen(kq_field_getindexedkeycontrol(f, 0)), 63u);
    // Null texts are taken as empty ones, and the key is still added.
    kq_field_insertkey(f, nullptr, nullptr, nullptr);
    EXPECT_STREQ(kq_field_getindexedkeyname(f, 1), "");
    kq_field_free(f);
}

TEST(kq_field, named_access_finds_the_first_of_equal_names)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "a", "1", "");
    kq_field_insertkey(f, "A", "2", "");
    // Names are compared without regard to case, so "A" finds the key "a" at index 0 and hides the
    // second key.
    EXPECT_EQ(kq_field_getkeyindex(f, "A"), 0);
    kq_field_setnamedkeyvalue(f, "A", "9");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "9");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 1), "2");
    // With the first key renamed, both "a" and "A" now reach the second key, which the number,
    // float and id calls below rely on.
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
    // A setter does not create a missing key; the count below stays at 2.
    kq_field_setnamedkeyvalue(f, "zz", "1");
    EXPECT_EQ(kq_field_getnbkey(f), 2);
    kq_field_free(f);
}

TEST(kq_field, indexes_out_of_range_change_nothing)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "a", "1", "");
    // With one key, index 1 is the first past the end. The getters give null or 0 and the setters
    // leave the key alone.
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
    // An insert may also use the index equal to the count, which appends. With one key, -1 and 2
    // are refused while 1 is accepted.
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
    // A component that does not exist, 5 or -1 here, reads as the first one.
    EXPECT_EQ(kq_field_getindexedkeyint(f, 0, 5), 3);
    EXPECT_EQ(kq_field_getindexedkeyint(f, 0, -1), 3);
    EXPECT_EQ(kq_field_getindexedkeyfloat(f, 0, 2), 9.0f);
    kq_field_insertkey(f, "one", "5", "");
    // A single value answers for component 1 as well.
    EXPECT_EQ(kq_field_getnamedkeyint(f, "one", 1), 5);

    kq_field_setindexedkeycolor(f, 0, 300, -5, 16, 255);
    int c[4];
    kq_field_getindexedkeycolor(f, 0, &c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ(c[0], 255);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(c[2], 16);
    EXPECT_EQ(c[3], 255);
    // The first component goes to the top byte: 255, 0, 16, 255 after clamping pack to 0xFF0010FF.
    EXPECT_EQ(f->key[0].color, 0xFF0010FFu);
    // A caller may pass null for components it does not want.
    kq_field_getindexedkeycolor(f, 0, nullptr, nullptr, nullptr, nullptr);
    kq_field_free(f);
}

TEST(kq_field, moving_keys)
{
    kq_tfield *f = kq_field_new();
    for (const char *n : {"a", "b", "c", "d"})
        kq_field_insertkey(f, n, "", "");
    // A target past the end means the last place, a negative one the first; the keys between shift
    // by one to close the gap.
    kq_field_moveindexedkeytopos(f, 0, 99);
    EXPECT_EQ(names(f), (std::vector<std::string>{"b", "c", "d", "a"}));
    kq_field_moveindexedkeytopos(f, 3, -5);
    EXPECT_EQ(names(f), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Moving the first key up or the last one down changes nothing; the order does not wrap round.
    kq_field_moveindexedkeyup(f, 0);
    kq_field_moveindexedkeydown(f, 3);
    EXPECT_EQ(names(f), (std::vector<std::string>{"a", "b", "c", "d"}));
    kq_field_moveindexedkeyup(f, 2);
    EXPECT_EQ(names(f), (std::vector<std::string>{"a", "c", "b", "d"}));
    kq_field_moveindexedkeydown(f, 0);
    EXPECT_EQ(names(f), (std::vector<std::string>{"c", "a", "b", "d"}));
    // From c, a, b, d the key d goes to index 1, which gives c, d, a, b. The two calls after it
    // have no effect: c is already first and the last name does not exist.
    kq_field_movenamedkeytopos(f, "D", 1);
    kq_field_movenamedkeyup(f, "c");
    kq_field_movenamedkeydown(f, "missing");
    EXPECT_EQ(names(f), (std::vector<std::string>{"c", "d", "a", "b"}));
    kq_field_free(f);
}

int g_released = 0;
// Adds the int behind the pointer, so with a value of 1 the total counts the releases and also
// proves that the right pointer was handed back. A test sets the total to 0 before using it.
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
    // The field takes over sub here, so the test must not free it itself.
    kq_field_setindexedkeyfield(f, 0, sub);
    kq_field_setindexedkeyid(f, 0, 5);

    kq_tfield *copy = kq_field_copy(f);
    // A copy takes the keys with their ids and sub-fields, but not the name of the field.
    EXPECT_STREQ(kq_field_getname(copy), "");
    EXPECT_EQ(names(copy), names(f));
    EXPECT_EQ(kq_field_getindexedkeyid(copy, 0), 5);
    kq_tfield *subcopy = kq_field_getindexedkeyfield(copy, 0);
    ASSERT_NE(subcopy, nullptr);
    EXPECT_NE(subcopy, sub);
    // Changing the copy's inner key and finding the original unchanged shows that the two share no
    // sub-field.
    kq_field_setindexedkeyvalue(subcopy, 0, "changed");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(sub, 0), "x");

    // Renaming keeps id and sub-field.
    kq_field_renamekey(f, 0, "r", "2.9", "int1");
    // The value given with the new name goes through the new control too: 2.9 under int1 becomes
    // 2.
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "2");
    EXPECT_EQ(kq_field_getindexedkeyid(f, 0), 5);
    EXPECT_EQ(kq_field_getindexedkeyfield(f, 0), sub);

    // Deleting the key releases its sub-field.
    int one = 1;
    g_released = 0;
    // The callback is set on the sub-field, so the count of 1 below proves that deleting the key
    // in the parent freed it.
    kq_field_setparentclass(sub, &one, count_release);
    kq_field_deletekey(f, 0);
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(kq_field_getnbkey(f), 0);
    kq_field_free(f);
    kq_field_free(copy);
}

// A new field has a reference count of 0. Each addref adds one and each free takes one away and
// returns what is left, so after two addrefs the three frees return 1, 0 and -1. Only the one that
// returns -1 destroys the field and calls the parent callback.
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
    // At a count of 0 the field is still alive and can be changed.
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
    // The sub-field has no other owner, so deleteall has to free it along with its key.
    kq_field_setindexedkeyfield(f, 0, kq_field_new());
    kq_field_deleteall(f);
    EXPECT_EQ(kq_field_getnbkey(f), 0);
    EXPECT_STREQ(kq_field_getname(f), "n");
    EXPECT_EQ(kq_field_getref(f), 1);
    kq_field_insertkey(f, "b", "", "");
    EXPECT_EQ(kq_field_getnbkey(f), 1);
    // Two frees are needed because the addref above left the count at 1: the first brings it to 0,
    // the second releases the field.
    kq_field_free(f);
    kq_field_free(f);
}

// ---- declaration passes ----

void declare_example(kq_tfield *f)
{
    // The buffer takes the values that come back; this helper is called for the keys and the order
    // it leaves in the field.
    char out[512];
    // Begins a pass with the separator numbered 0 at the front. Each declared key then goes to the
    // next position, and insertheader puts the next numbered separator between the groups.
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
    // All five names are present already but in reverse order, so the pass has to move keys, not
    // create them.
    for (const char *n : {"K3", "----------1----------", "K2", "K1", "----------0----------"})
        kq_field_insertkey(g, n, "", "");
    declare_example(g);
    EXPECT_EQ(names(g), order);

    // Undeclared keys gather behind the declared ones.
    kq_tfield *h = kq_field_new();
    // K9 is never declared. As each declared key is put in its place, K9 is pushed back until it
    // stands last.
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

// A field that is not the current one starts a pass of its own at its first declaration, without a
// header. The position begins at 1, as index 0 is where a header would stand.
TEST(kq_field, implicit_pass_aims_its_first_key_at_position_1)
{
    kq_tfield *f = kq_field_new();
    for (const char *n : {"x", "y", "z", "a", "b"})
        kq_field_insertkey(f, n, "", "");
    kq_tfield *other = kq_field_new();
    char out[512];
    kq_field_startheader(other); // makes "other" the current field
    kq_field_forcegetnamedkeyvalue(f, "z", -1, "", "", out);
    // z moves to index 1 and the keys that stood in front of it move back, so x stays first for
    // now.
    EXPECT_EQ(names(f), (std::vector<std::string>{"x", "z", "y", "a", "b"}));
    kq_field_forcegetnamedkeyvalue(f, "x", -1, "", "", out);
    // x is the second name declared and goes to index 2; taking it out of index 0 moves z and y
    // forward.
    EXPECT_EQ(names(f), (std::vector<std::string>{"z", "y", "x", "a", "b"}));
    // The same name again (in any case) does not advance the position.
    kq_field_forcegetnamedkeyvalue(f, "X", -1, "", "", out);
    kq_field_forcegetnamedkeyvalue(f, "b", -1, "", "", out);
    // The repeated X left the position at 2, so b lands at index 3 and not at 4.
    EXPECT_EQ(names(f), (std::vector<std::string>{"z", "y", "x", "b", "a"}));
    kq_field_free(f);
    kq_field_free(other);
}

TEST(kq_field, declaring_imposes_the_new_control)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "level", "8", "int1limit(0,10)");
    // The key exists, so the default of 3 is not used; the stored 8 is cut to the new maximum of 5
    // and written back with the new control.
    EXPECT_EQ(kq_field_forcegetnamedkeyint(f, "level", -1, "3", "int1limit(0,5)"), 5);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(f, "level"), "5");
    EXPECT_STREQ(kq_field_getnamedkeycontrol(f, "level"), "int1limit(0,5)");
    // A key that does not exist is created from the default, which the control normalises to
    // 2.50000.
    EXPECT_EQ(kq_field_forcegetnamedkeyfloat(f, "speed", -1, "2.5", "float1"), 2.5f);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(f, "speed"), "2.50000");
    kq_field_free(f);
}

TEST(kq_field, declaration_components_fall_back)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "pair", "1,2", "");
    char out[512];
    // The text form answers a missing component with the whole default.
    kq_field_forcegetnamedkeyvalue(f, "pair", 2, "def", "", out);
    EXPECT_STREQ(out, "def");
    kq_field_forcegetnamedkeyvalue(f, "pair", 1, "def", "", out);
    EXPECT_STREQ(out, "2");
    // The number form falls back differently: component 2 of "1,2" is missing, so it gives the
    // first component, 1, and not the default of 7.
    EXPECT_EQ(kq_field_forcegetnamedkeyint(f, "pair", 2, "7", ""), 1);
    EXPECT_EQ(kq_field_forcegetnamedkeyint(f, "pair", 1, "7", ""), 2);

    // A null field gives the default or its component and changes nothing.
    kq_field_forcegetnamedkeyvalue(nullptr, "pair", 1, "4,5", "", out);
    // Without a field the default takes the place of the stored value, so component 1 of "4,5" is
    // 5.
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

// This call finds a key by its name, value and control together, so a field may hold several keys
// of the same name, such as a list of tools.
TEST(kq_field, repeated_keys_match_name_value_and_control)
{
    kq_tfield *f = kq_field_new();
    char out[512];
    kq_field_startheader(f);
    kq_field_forcegetkeyvalue(f, "tool", -1, "a.zov", "string", out);
    // A second pass with the same three texts finds the key made by the first one and adds
    // nothing.
    kq_field_startheader(f);
    kq_field_forcegetkeyvalue(f, "tool", -1, "a.zov", "string", out);
    EXPECT_EQ(kq_field_getnbkey(f), 2); // separator and one tool
    EXPECT_STREQ(out, "a.zov");
    // The edited value no longer matches the declaration, so the next pass creates a new key at
    // index 1 and the edited one moves behind it, with its value kept.
    kq_field_setindexedkeyvalue(f, 1, "b.zov");
    kq_field_startheader(f);
    kq_field_forcegetkeyvalue(f, "tool", -1, "a.zov", "string", out);
    EXPECT_EQ(names(f), (std::vector<std::string>{"----------0----------", "tool", "tool"}));
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 1), "a.zov");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 2), "b.zov");
    kq_field_free(f);
}

// ---- text form ----

TEST(kq_field_text, a_key_line_exports_and_imports_back)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "render_fov", "2048", "int1limit(256,3000)");
    char line[512];
    kq_field_getkeyline(f, 0, line);
    // The line is the name followed by value and control in brackets, each in double quotes.
    EXPECT_STREQ(line, "render_fov(\"2048\",\"int1limit(256,3000)\")");
    kq_tfield *g = kq_field_new();
    // Returns the index of the new key, or -1 for a line that holds no key, such as a comment or a
    // blank one.
    EXPECT_EQ(kq_field_insertkeyline(g, line), 0);
    EXPECT_STREQ(kq_field_getindexedkeyname(g, 0), "render_fov");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(g, 0), "2048");
    EXPECT_STREQ(kq_field_getindexedkeycontrol(g, 0), "int1limit(256,3000)");
    for (const char *skipped : {"# comment", "", "   ", "; note", "// note"})
        EXPECT_EQ(kq_field_insertkeyline(g, skipped), -1) << skipped;
    // A bare name is a valid line and gives a key with empty value and control.
    EXPECT_EQ(kq_field_insertkeyline(g, "flag"), 1);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(g, 1), "");
    EXPECT_STREQ(kq_field_getindexedkeycontrol(g, 1), "");
    // An index without a key empties the buffer, so the caller never sees the previous line again.
    kq_field_getkeyline(g, 9, line);
    EXPECT_STREQ(line, "");
    kq_field_free(g);
    kq_field_free(f);
}

TEST(kq_field_text, an_embedded_quote_survives_the_round_trip)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "title", "say \"hi\", (twice)", "");
    char line[512];
    kq_field_getkeyline(f, 0, line);
    // Each quote inside the value is doubled. Commas and brackets need no marking because they
    // stand between quotes.
    EXPECT_STREQ(line, "title(\"say \"\"hi\"\", (twice)\",\"\")");
    kq_tfield *g = kq_field_new();
    kq_field_insertkeyline(g, line);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(g, 0), "say \"hi\", (twice)");
    kq_field_free(g);
    kq_field_free(f);
}

// The field's own document is freed with its keys: the import must read it
// before then (under ASan a read after the free fails the test).
TEST(kq_field_text, importing_the_fields_own_document_reads_it_whole_and_drops_it)
{
    kq_tfield *f = kq_field_new();
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    for (const char *line : {"# options", "", "render_fov(\"2048\",\"int1limit(256,3000)\")", "flag"})
        kq_winbox_texteditorinsertline(doc, line, -1, -1, -1);
    // The field now holds the document and will free it, so the test does not release doc itself.
    kq_field_settexteditor(f, doc);
    // An import replaces the keys: this one must be gone, which is why the count below is 2 and
    // not 3.
    kq_field_insertkey(f, "old", "1", "");
    EXPECT_EQ(kq_field_importfromtexteditor(f, doc), 0);
    ASSERT_EQ(kq_field_getnbkey(f), 2);
    EXPECT_STREQ(kq_field_getindexedkeyname(f, 0), "render_fov");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "2048");
    EXPECT_STREQ(kq_field_getindexedkeyname(f, 1), "flag");
    // The document went with the old keys, so the field must not keep a pointer to it.
    EXPECT_EQ(kq_field_gettexteditor(f), nullptr);

    // A caller's document keeps its holders.
    kq_twbtexteditor *mine = kq_field_exporttotexteditor(f);
    EXPECT_EQ(kq_field_importfromtexteditor(f, mine), 0);
    // A count of 0 means the import neither took a reference to the caller's document nor released
    // it; the free below is still the test's duty.
    EXPECT_EQ(kq_winbox_texteditorgetref(mine), 0);
    EXPECT_EQ(kq_field_getnbkey(f), 2);
    kq_winbox_texteditorfree(mine);
    kq_field_free(f);
}

// The document is copied and released through what the text editor lends:
// with it a copy holds a document of its own; unset (a program without the
// editor, where no document exists) nothing is copied and the release leaves
// the document to whoever else holds it.
TEST(kq_field, the_text_document_is_copied_and_released_through_the_editors_lend)
{
    // The two functions are set for the whole program, not for one field. The destructor puts them
    // back even when an ASSERT leaves the test early; otherwise later tests would run without
    // them.
    struct lendback {
        ~lendback() { kq_field_settexteditorlend(kq_winbox_texteditorcopy, kq_winbox_texteditorfree); }
    } restore;
    kq_tfield *f = kq_field_new();
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    kq_winbox_texteditorinsertline(doc, "a(\"1\",\"\")", -1, -1, -1);
    kq_field_settexteditor(f, doc);
    kq_tfield *c = kq_field_copy(f);
    ASSERT_NE(kq_field_gettexteditor(c), nullptr);
    // The copy must have a document of its own, since both fields release theirs.
    EXPECT_NE(kq_field_gettexteditor(c), doc);
    EXPECT_EQ(kq_winbox_texteditorgetnbline(kq_field_gettexteditor(c)), 1);
    // Its own copy goes with it: ASan reports a leak otherwise.
    kq_field_free(c);

    // From here on the field can neither copy nor release a document, as in a program without the
    // editor.
    kq_field_settexteditorlend(nullptr, nullptr);
    kq_tfield *bare = kq_field_copy(f);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(kq_field_gettexteditor(bare), nullptr);
    kq_field_free(bare);
    // With no release function set, this free leaves the document alone, so doc may still be read
    // below.
    kq_field_free(f);
    EXPECT_EQ(kq_winbox_texteditorgetnbline(doc), 1);
    // The test is the last holder now; -1 tells that the document is really gone.
    EXPECT_EQ(kq_winbox_texteditorfree(doc), -1);
}

// ---- chunk form ----

class kq_field_file : public kq_chunkfiletest {
protected:
    static int open(const char *name, int mode)
    {
        // Stays at -1 if the file cannot be opened.
        int h = -1;
        kq_file_open(name, &h, mode);
        return h;
    }
    // Writes a chunk with one 32-bit number: 8 bytes of header and 4 of content, 12 in all.
    static void childint(int h, const char *tag, int v)
    {
        kq_filechunck_openwrite(h, tag);
        kq_filechunck_writeint32(h, v);
        kq_filechunck_close(h);
    }
    static void childbytes(int h, const char *tag, const char *text, int n)
    {
        // The text is padded with zeros to n bytes, so n must be at least the length of the text.
        // When both are equal no terminator is stored, which one of the tests below uses.
        std::vector<char> b(static_cast<size_t>(n), 0);
        std::memcpy(b.data(), text, std::strlen(text));
        kq_filechunck_openwrite(h, tag);
        kq_filechunck_write(h, b.data(), n);
        kq_filechunck_close(h);
    }
};

// Lists the chunks that lie side by side between two offsets as tag and length, without going into
// them. The callers start at 8 to step over the header of the outer FIEL chunk.
std::string chunktags(const std::string &bytes, size_t from, size_t to)
{
    std::string tags;
    while (from + 8 <= to) {
        // The length is stored with its lowest byte first and counts the 8-byte header itself, so
        // adding it leads straight to the next chunk.
        uint32_t len = static_cast<uint8_t>(bytes[from + 4]) | static_cast<uint8_t>(bytes[from + 5]) << 8 |
                       static_cast<uint8_t>(bytes[from + 6]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[from + 7])) << 24;
        tags += bytes.substr(from, 4) + ":" + std::to_string(len) + " ";
        // A length below 8 cannot be right, and 0 would keep the loop at the same place for ever.
        if (len < 8)
            break;
        from += len;
    }
    return tags;
}

TEST_F(kq_field_file, an_empty_field_saves_the_whole_layout)
{
    kq_tfield *f = kq_field_new();
    kq_field_setname(f, "empty");
    EXPECT_GT(kq_field_save(f, "e.fld"), 0);
    std::string b = readall("e.fld");
    ASSERT_GT(b.size(), 16u);
    EXPECT_EQ(b.substr(0, 4), "FIEL");
    std::string tags = chunktags(b, 8, b.size());
    // Fourteen characters end in the middle of the PACK length, which is enough to check the first
    // two chunks and their order.
    EXPECT_EQ(tags.substr(0, 14), "VERS:12 PACK:1");
    EXPECT_NE(tags.find("NODE:"), std::string::npos);
    // Documents that are not there are still written, as bare headers of 8 bytes.
    EXPECT_NE(tags.find("ETXT:8 GRPH:8 "), std::string::npos);
    kq_tfield *g = kq_field_load("e.fld");
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(kq_field_getname(g), "empty");
    EXPECT_EQ(kq_field_getnbkey(g), 0);
    kq_field_free(g);
    kq_field_free(f);
}

TEST_F(kq_field_file, stored_documents_survive_a_load_and_save)
{
    kq_tfield *f = kq_field_new();
    kq_field_setname(f, "docs");
    const char text[] = "ETXT payload of some document";
    const char graph[] = "GRPH";
    // Slot 0 goes to the ETXT chunk and slot 1 to GRPH. The bytes must come from the program's own
    // allocator because the field frees them.
    f->storeddocument[0] = static_cast<uint8_t *>(kq_mem_copyalloc(text, sizeof text));
    f->storeddocumentsize[0] = sizeof text;
    f->storeddocument[1] = static_cast<uint8_t *>(kq_mem_copyalloc(graph, 4));
    f->storeddocumentsize[1] = 4;
    kq_field_save(f, "d.fld");
    std::string b = readall("d.fld");
    // The text is 30 bytes with its terminator, so its chunk is 38 long; the 4 bytes of the graph
    // make 12.
    EXPECT_NE(chunktags(b, 8, b.size()).find("ETXT:" + std::to_string(8 + sizeof text) + " GRPH:12 "),
              std::string::npos);
    kq_tfield *g = kq_field_load("d.fld");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->storeddocumentsize[0], static_cast<int>(sizeof text));
    EXPECT_EQ(std::memcmp(g->storeddocument[0], text, sizeof text), 0);
    kq_field_save(g, "e.fld");
    // Saving what was loaded gives the same file again, so the document bytes are passed on
    // untouched.
    EXPECT_EQ(readall("e.fld"), b);
    kq_tfield *c = kq_field_copy(g);
    ASSERT_EQ(c->storeddocumentsize[1], 4);
    EXPECT_EQ(std::memcmp(c->storeddocument[1], graph, 4), 0);
    // A copied field has its own memory for a document, as each field frees its own.
    EXPECT_NE(c->storeddocument[1], g->storeddocument[1]);
    kq_field_free(c);
    kq_field_free(g);
    kq_field_free(f);
}

TEST_F(kq_field_file, keys_and_sub_fields_round_trip_byte_for_byte)
{
    for (int level : {0, 6}) {
        // The pack level is a setting of the program; each round saves and loads with it, once
        // stored plainly and once packed.
        kq_sys_setpack(level);
        kq_tfield *f = kq_field_new();
        kq_field_setname(f, "scene");
        kq_field_insertkey(f, "fov", "90", "int1limit(10,170)");
        kq_field_insertkey(f, "tint", "255,1,2,3", "color");
        kq_field_insertkey(f, "child", "", "");
        kq_field_setindexedkeyid(f, 1, 77);
        kq_tfield *sub = kq_field_new();
        kq_field_insertkey(sub, "inner", "1", "bool");
        kq_field_setindexedkeyfield(f, 2, sub);
        kq_field_save(f, "a.fld");
        kq_tfield *g = kq_field_load("a.fld");
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(kq_field_getnbkey(g), 3);
        EXPECT_STREQ(kq_field_getindexedkeyvalue(g, 1), "255,1,2,3");
        EXPECT_EQ(kq_field_getindexedkeyid(g, 1), 77);
        EXPECT_EQ(g->key[1].color, f->key[1].color);
        // A key saved without a sub-field must not pick up the one that belongs to a later key.
        EXPECT_EQ(kq_field_getindexedkeyfield(g, 0), nullptr);
        kq_tfield *gsub = kq_field_getindexedkeyfield(g, 2);
        ASSERT_NE(gsub, nullptr);
        EXPECT_STREQ(kq_field_getindexedkeyvalue(gsub, 0), "1");
        kq_field_save(g, "b.fld");
        // The second file is written from the loaded field, so anything lost or changed by the
        // load would make the bytes differ.
        EXPECT_EQ(readall("a.fld"), readall("b.fld")) << level;
        kq_field_free(g);
        kq_field_free(f);
    }
}

TEST_F(kq_field_file, values_load_as_stored_and_newer_versions_are_refused)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "k", "5", "int1limit(0,100)");
    // Past the control, as an older writer might have left it.
    std::strcpy(f->key[0].value, "500");
    kq_field_save(f, "v.fld");
    kq_tfield *g = kq_field_load("v.fld");
    ASSERT_NE(g, nullptr);
    // The load takes 500 as it stands, although the control allows no more than 100; limits apply
    // when a value is set, not when it is read.
    EXPECT_STREQ(kq_field_getindexedkeyvalue(g, 0), "500");
    kq_field_free(g);
    kq_field_free(f);
    // From here on console lines are collected, so the tests below can look for the exact
    // messages.
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    int h = open("n.fld", 0);
    kq_filechunck_openwrite(h, "FIEL");
    // A version number above the program's own makes the load give up and return null with a
    // warning.
    childint(h, "VERS", 12549);
    childint(h, "PACK", 0);
    kq_filechunck_close(h);
    kq_file_close(h);
    EXPECT_EQ(kq_field_load("n.fld"), nullptr);
    EXPECT_NE(std::find(capture.console.begin(), capture.console.end(),
                        "kq_field_loadchunck() warning: newer version found."),
              capture.console.end());
    // The length of 8 is given because the bytes contain zeros, which would otherwise end the
    // string early. They form a bare header with the wrong tag.
    writeall("x.fld", std::string("STRM\x08\0\0\0", 8));
    EXPECT_EQ(kq_field_load("x.fld"), nullptr);
    EXPECT_NE(std::find(capture.console.begin(), capture.console.end(), "kq_field_loadchunck() error: [FIEL] not found!"),
              capture.console.end());
    // A file that does not exist also gives null, but without a message, so the number of lines
    // must stay the same.
    size_t lines = capture.console.size();
    EXPECT_EQ(kq_field_load("missing.fld"), nullptr);
    EXPECT_EQ(capture.console.size(), lines);
}

// Versions 2067 to 8528: one chunk per key member inside NODE, in KINF.
TEST_F(kq_field_file, the_per_key_chunk_layout_loads)
{
    int h = open("o.fld", 0);
    kq_filechunck_openwrite(h, "KINF");
    childint(h, "VERS", 5000);
    childint(h, "PACK", 0);
    kq_filechunck_openwrite(h, "NODE");
    // The number of keys comes first, then the members of each key as chunks in a row, with a new
    // KEY_ chunk for the next key.
    kq_filechunck_writeint32(h, 2);
    childbytes(h, "KEY_", "speed", 64);
    childbytes(h, "VALU", "12", 128);
    childbytes(h, "CTRL", "int1", 64);
    childint(h, "IDEN", 4);
    childint(h, "COLO", 0x11223344);
    // An empty FIEL chunk stands for a key without a sub-field.
    kq_filechunck_openwrite(h, "FIEL");
    kq_filechunck_close(h);
    // The second key lacks a control and an id; its bytes run unterminated.
    childbytes(h, "KEY_", std::string(64, 'n').c_str(), 64);
    childbytes(h, "VALU", "v", 128);
    kq_filechunck_close(h);
    kq_filechunck_close(h);
    kq_file_close(h);
    kq_tfield *f = kq_field_load("o.fld");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(kq_field_getnbkey(f), 2);
    EXPECT_STREQ(kq_field_getindexedkeyname(f, 0), "speed");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "12");
    EXPECT_STREQ(kq_field_getindexedkeycontrol(f, 0), "int1");
    EXPECT_EQ(kq_field_getindexedkeyid(f, 0), 4);
    EXPECT_EQ(f->key[0].color, 0x11223344u);
    // The stored name fills all 64 bytes with no terminator; the load has to cut it to 63 and end
    // it.
    EXPECT_EQ(std::strlen(kq_field_getindexedkeyname(f, 1)), 63u);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 1), "v");
    // The missing control must read as empty and not be taken from the first key.
    EXPECT_STREQ(kq_field_getindexedkeycontrol(f, 1), "");
    kq_field_free(f);
}

// Versions below 2067: names and values as packed blocks.
TEST_F(kq_field_file, the_packed_block_layout_loads)
{
    for (int level : {0, 6}) {
        // Two name slots of 64 bytes but only one value slot of 128: the values may be fewer than
        // the names.
        std::vector<char> names(2 * 64, 0), values(1 * 128, 0);
        std::strcpy(names.data(), "alpha");
        std::strcpy(names.data() + 64, "beta");
        std::strcpy(values.data(), "1");
        int h = open("p.fld", 0);
        kq_filechunck_openwrite(h, "FIEL");
        childint(h, "VERS", 1000);
        childint(h, "PACK", level);
        kq_filechunck_openwrite(h, "KEY_");
        kq_filechunck_writeint32(h, 2);
        // The size is that of the block before packing: 2 * 64 bytes for the names, and 1 * 128
        // for the values below.
        kq_filechunck_writedata(h, 128, names.data(), level);
        kq_filechunck_close(h);
        kq_filechunck_openwrite(h, "VALU");
        kq_filechunck_writeint32(h, 1);
        kq_filechunck_writedata(h, 128, values.data(), level);
        kq_filechunck_close(h);
        kq_filechunck_close(h);
        kq_file_close(h);
        kq_tfield *f = kq_field_load("p.fld");
        ASSERT_NE(f, nullptr) << level;
        ASSERT_EQ(kq_field_getnbkey(f), 2);
        EXPECT_STREQ(kq_field_getindexedkeyname(f, 1), "beta");
        EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 0), "1");
        // The second key has no slot in the value block, so its value is empty.
        EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 1), "");
        kq_field_free(f);
        kq_file_kill("p.fld");
    }
}

TEST_F(kq_field_file, a_key_count_beyond_the_stream_is_reported_once)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "a", "1", "");
    kq_field_insertkey(f, "b", "2", "");
    kq_field_save(f, "c.fld");
    kq_field_free(f);
    // The count is the first stream byte in DATA: stored plainly at level 0.
    std::string b = readall("c.fld");
    size_t data = b.find("DATA");
    ASSERT_NE(data, std::string::npos);
    // Counted from the DATA tag, this skips 12 bytes and then three bytes of the count to reach
    // its lowest byte. The count goes from 2 to 100 while the stream still holds two keys.
    b[data + 12 + 3] = 100;
    writeall("c.fld", b);
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    kq_tfield *g = kq_field_load("c.fld");
    ASSERT_NE(g, nullptr);
    // The load keeps the two keys it could read and drops the rest.
    EXPECT_EQ(kq_field_getnbkey(g), 2);
    // Exactly one message: the load must stop at the first failed read and not go on to report
    // each of the 98 missing keys.
    EXPECT_EQ(std::count(capture.console.begin(), capture.console.end(),
                         "Message: kq_stream_readbuffer() error: read overflow!"),
              1);
    kq_field_free(g);
}

// A new field of one untyped key.
kq_tfield *onekey(const char *name, const char *value)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, name, value, "");
    return f;
}

// The field saved to name (and freed) as the file's bytes.
std::string savedbytes(kq_tfield *f, const char *name)
{
    // The field is freed here, so callers use only the returned bytes afterwards.
    kq_field_save(f, name);
    kq_field_free(f);
    return readall(name);
}

// Cuts of the file every cutstep bytes, then single-bit flips every bitstep
// bits.
template <typename F> void eachdamaged(const std::string &good, size_t cutstep, size_t bitstep, F attempt)
{
    // The cuts begin at one byte and stop short of the whole file. A file of 100 bytes with a
    // cutstep of 5 is cut at 1, 6, 11 and so on up to 96, which makes 20 attempts.
    for (size_t cut = 1; cut < good.size(); cut += cutstep)
        attempt(good.substr(0, cut));
    // Bit numbers run through the file, eight to a byte. The steps the tests pass are odd, so over
    // a file the flips reach all eight positions in a byte, not the same one each time.
    for (size_t bit = 0; bit < good.size() * 8; bit += bitstep) {
        std::string flipped = good;
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        attempt(flipped);
    }
}

TEST_F(kq_field_file, damaged_files_never_crash_or_leak)
{
    kq_sys_setpack(6);
    kq_tfield *f = kq_field_new();
    kq_field_setname(f, "fuzz");
    for (int i = 0; i < 5; i++)
        kq_field_insertkey(f, ("k" + std::to_string(i)).c_str(), "v", "");
    // The nested field makes the damage reach chunks on an inner level as well.
    kq_field_setindexedkeyfield(f, 3, onekey("s", "t"));
    std::string good = savedbytes(f, "good.fld");
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    auto attempt = [](const std::string &bytes) {
        writeall("bad.fld", bytes);
        kq_tfield *g = kq_field_load("bad.fld");
        // A refused file gives null, for which the count is 0 and the free below does nothing, so
        // no separate check is needed.
        for (int i = 0; i < kq_field_getnbkey(g); i++) {
            // Any key that was read must have terminated texts that fit their places, whatever the
            // file held.
            EXPECT_LT(std::strlen(kq_field_getindexedkeyname(g, i)), 64u);
            EXPECT_LT(std::strlen(kq_field_getindexedkeyvalue(g, i)), 128u);
        }
        kq_field_free(g);
        kq_stream_purgeall();
    };
    eachdamaged(good, 5, 7, attempt);
}

// Everything a load gives, sub-fields included, as one text.
std::string fielddump(kq_tfield *f)
{
    // Marks both a load that gave nothing and a key without a field.
    if (f == nullptr)
        return "-";
    std::string d = std::string("[") + f->name + "|" + std::to_string(f->nbkey);
    for (int i = 0; i < f->nbkey; i++) {
        const kq_tfieldkey &k = f->key[i];
        // The call goes down into the key's own field, so two dumps are equal only if the whole
        // trees are.
        d += std::string("{") + k.name + "," + k.value + "," + k.control + "," + std::to_string(k.id) + "," +
             std::to_string(k.color) + "," + fielddump(k.field) + "}";
    }
    for (int s = 0; s < 2; s++) {
        d += "|" + std::to_string(f->storeddocumentsize[s]);
        // Appended by size because the documents may contain zero bytes.
        if (f->storeddocument[s] != nullptr)
            d.append(reinterpret_cast<const char *>(f->storeddocument[s]),
                     static_cast<size_t>(f->storeddocumentsize[s]));
    }
    // Records just whether a text document exists, not what it holds.
    d += f->texteditor != nullptr ? "|doc" : "|nodoc";
    return d + "]";
}

// The bytes loaded as a file with set(0), then with set(1): true when both
// give the same field and console lines; the chunk headers each read go
// to headers.
template <typename S>
bool loadsalike(kq_ttestcapture &capture, const std::string &bytes, S set, int64_t *headers = nullptr)
{
    // The file stays on disk after the call, and the switch stays at 1; the test of odd key
    // streams loads it once more on that basis.
    writeall("bad.fld", bytes);
    std::string dumps[2];
    std::vector<std::string> lines[2];
    for (int mode = 0; mode < 2; mode++) {
        set(mode);
        // Cleared for each mode, so the two lists can be compared line by line.
        capture.console.clear();
        // The counter keeps running, so the headers read by one load are the difference before and
        // after it.
        int64_t before = kq_filechunck_getnbheaderread();
        kq_tfield *g = kq_field_load("bad.fld");
        if (headers != nullptr)
            headers[mode] = kq_filechunck_getnbheaderread() - before;
        dumps[mode] = fielddump(g);
        lines[mode] = capture.console;
        kq_field_free(g);
        kq_stream_purgeall();
        // The load must have closed each chunk it opened, even when it gave up half way through a
        // damaged file.
        EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr);
    }
    EXPECT_EQ(dumps[1], dumps[0]) << bytes.size();
    // The check above reports differing fields; differing messages show only in the returned
    // value, which the callers count or check.
    return dumps[0] == dumps[1] && lines[0] == lines[1];
}

// The walk over a node's bytes finds each key's field where a chunk open
// does, on a whole file and on every cut and many single-bit flips of it
// (a tag flipped to lower case included), with the same console lines.
TEST_F(kq_field_file, damaged_files_load_the_same_with_the_key_walk_as_with_chunk_opens)
{
    // Whole reads are off for this test, so that the two loads compared differ in the key walk
    // alone.
    kq_field_setwholeread(0);
    for (int pack : {0, 6}) {
        kq_sys_setpack(pack);
        kq_tfield *f = kq_field_new();
        kq_field_setname(f, "walk");
        for (int i = 0; i < 7; i++)
            kq_field_insertkey(f, ("k" + std::to_string(i)).c_str(), std::to_string(i * 11).c_str(), "");
        kq_tfield *sub = kq_field_new();
        kq_field_insertkey(sub, "s", "t", "int");
        kq_field_insertkey(sub, "u", "v", "");
        // Fields nested two deep, and one on the last key, make the walk step over chunks of very
        // different lengths.
        kq_field_setindexedkeyfield(sub, 1, onekey("deep", "1"));
        kq_field_setindexedkeyfield(f, 2, sub);
        kq_field_setindexedkeyfield(f, 6, onekey("end", "2"));
        std::string good = savedbytes(f, "good.fld");
        kq_ttestcapture capture;
        kq_testhooks hooks(capture);
        // Counts the inputs on which the two loads disagree, so one check at the end covers the
        // many attempts.
        int differ = 0;
        auto both = [&](const std::string &bytes) {
            differ += loadsalike(capture, bytes, kq_field_setkeywalk) ? 0 : 1;
        };
        both(good);
        eachdamaged(good, 4, 29, both);
        // Every FIEL tag in lower case: found by folding.
        std::string lower = good;
        // A replaced tag no longer matches the search, so looking on from the same place finds the
        // next one.
        for (size_t at = lower.find("FIEL"); at != std::string::npos; at = lower.find("FIEL", at))
            lower.replace(at, 4, "fiel");
        both(lower);
        EXPECT_EQ(differ, 0) << pack << " " << good.size();
        kq_field_setkeywalk(1);
    }
    // Turned on again because the switch outlives this test.
    kq_field_setwholeread(1);
}

// A field read whole and taken apart in memory gives what its chunk opens
// give, with the same console lines, on whole files of every stored form
// (a graph document, nested fields, stored and packed keys) and on every cut
// and many single-bit flips of them; the whole file is read without a
// chunk search of its own.
TEST_F(kq_field_file, damaged_files_load_the_same_read_whole_as_by_chunk_opens)
{
    for (int pack : {0, 3, 6}) {
        kq_sys_setpack(pack);
        kq_tfield *f = kq_field_new();
        kq_field_setname(f, "whole");
        for (int i = 0; i < 6; i++)
            kq_field_insertkey(f, ("k" + std::to_string(i)).c_str(), std::to_string(i * 7).c_str(), "int");
        // A negative id and a colour set by hand put values other than 0 into both fields of the
        // key record.
        kq_field_setindexedkeyid(f, 1, -5);
        kq_field_setindexedkeycolor(f, 4, 1, 2, 3, 4);
        kq_tfield *sub = onekey("s", "t");
        kq_field_setindexedkeyfield(sub, 0, onekey("deep", "1"));
        kq_field_setindexedkeyfield(f, 2, sub);
        const char graph[] = "graph bytes";
        f->storeddocument[1] = static_cast<uint8_t *>(kq_mem_copyalloc(graph, sizeof graph));
        f->storeddocumentsize[1] = sizeof graph;
        std::string good = savedbytes(f, "good.fld");
        kq_ttestcapture capture;
        kq_testhooks hooks(capture);
        int differ = 0;
        // Place 0 takes the headers read by the load through chunk opens, place 1 those of the
        // whole read. Each call overwrites them, so they are checked before the damaged files
        // follow.
        int64_t headers[2] = {0, 0};
        auto both = [&](const std::string &bytes) {
            differ += loadsalike(capture, bytes, kq_field_setwholeread, headers) ? 0 : 1;
        };
        both(good);
        // The whole file: one header read, the FIEL's own.
        EXPECT_EQ(headers[1], 1) << pack;
        // The other way of loading needs more than 20 for the same file, which shows that the
        // switch really chooses another path.
        EXPECT_GT(headers[0], 20) << pack;
        eachdamaged(good, 3, 13, both);
        std::string lower = good;
        // More tags than in the key walk test are lowered here, those of the key stream included,
        // since the whole read looks for them itself.
        for (const char *tag : {"FIEL", "NODE", "STRM", "DATA"})
            for (size_t at = lower.find(tag); at != std::string::npos; at = lower.find(tag, at))
                for (size_t k = 0; k < 4; k++)
                    lower[at + k] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[at + k])));
        both(lower);
        EXPECT_EQ(differ, 0) << pack << " " << good.size();
        kq_field_setwholeread(1);
    }
}

// A field file whose key stream holds count, then records for keys 0 to
// records - 1 (name, value and control filling their bytes, id and color
// from the index),
// then tail bytes: the stream shapes the writer never makes.
std::string oddkeystream(int count, int records, int tail)
{
    char temporary[kq_file_namesize];
    int file = -1;
    kq_file_opensave("odd.fld", &file, temporary);
    kq_filechunck_openwrite(file, "FIEL");
    // The version and pack level come from the running program, so the load does not refuse the
    // file as a newer one.
    for (auto [tag, value] : {std::pair{"VERS", kq_tolvenar_getversion()}, std::pair{"PACK", kq_sys_getpack()}}) {
        kq_filechunck_openwrite(file, tag);
        kq_filechunck_writeint32(file, value);
        kq_filechunck_close(file);
    }
    kq_filechunck_openwrite(file, "NAME");
    kq_filechunck_writepackedstring(file, "odd");
    kq_filechunck_close(file);
    kq_filechunck_openwrite(file, "NODE");
    kq_tstream *stream = kq_stream_new();
    kq_stream_setname(stream, "");
    kq_stream_start(stream);
    // The count is written as given, whether or not as many records follow; the odd shapes come
    // from this difference.
    kq_stream_writeint(stream, count);
    for (int i = 0; i < records; i++) {
        // Name, value and control fill 64 + 128 + 64 = 256 bytes with no terminator, so the load
        // has to cut each one. With the id and colour a record is 264 bytes.
        std::string texts = std::string(64, static_cast<char>('a' + i % 26)) +
                            std::string(128, static_cast<char>('0' + i % 10)) + std::string(64, 'k');
        std::memcpy(kq_stream_writebuffer(stream, static_cast<int>(texts.size())), texts.data(), texts.size());
        // The first id is -3 and the next 4, so the sign is checked as well as the order.
        kq_stream_writeint(stream, 7 * i - 3);
        kq_stream_writeint(stream, 0x01020304 * (i + 1));
    }
    // At least one byte of tail is written, even when none is asked for.
    std::memset(kq_stream_writebuffer(stream, tail > 0 ? tail : 1), 'x', static_cast<size_t>(tail > 0 ? tail : 1));
    kq_stream_stop(stream);
    kq_stream_savechunck(stream, file);
    kq_stream_free(stream);
    kq_filechunck_close(file);
    kq_filechunck_close(file);
    // Puts the finished temporary file in place under the real name, which is then read back.
    kq_file_closesave(file, "odd.fld", temporary);
    return readall("odd.fld");
}

// Key streams of every shape read whole (stored records read where they
// lie, packed ones widened inside the keys' own block) give what the chunk
// opens give: counts below, at and above the records held, none or
// negative, tails longer than a record; and their cuts and bit flips.
TEST_F(kq_field_file, odd_key_streams_load_the_same_read_whole_as_by_chunk_opens)
{
    struct shape {
        int count, records, tail, keys;
    };
    // The last number is how many keys must come back. {4, 3, 1} gives 3, as one byte of tail is
    // too short for a fourth record. {3, 1, 600} gives 3, because two more records need 2 * 264 =
    // 528 bytes and the tail has 600. Counts of 0 and -1 give no keys.
    const shape shapes[] = {{3, 3, 1, 3},  {2, 3, 1, 2},   {3, 3, 100, 3}, {1, 1, 600, 1}, {3, 1, 600, 3},
                            {0, 2, 1, 0},  {-1, 2, 1, 0},  {4, 3, 1, 3},   {40, 40, 1, 40}};
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    for (int pack : {0, 1, 3, 6}) {
        kq_sys_setpack(pack);
        for (const shape &s : shapes) {
            std::string good = oddkeystream(s.count, s.records, s.tail);
            EXPECT_TRUE(loadsalike(capture, good, kq_field_setwholeread)) << pack << " " << s.count;
            // Loads the file left by the comparison just made, now to check the contents and not
            // only that both ways agree.
            kq_tfield *g = kq_field_load("bad.fld");
            ASSERT_NE(g, nullptr);
            ASSERT_EQ(kq_field_getnbkey(g), s.keys) << pack << " " << s.count;
            // Only the keys that have a written record can be checked against the pattern; keys
            // made from the tail are looked at below.
            for (int i = 0; i < s.keys && i < s.records; i++) {
                EXPECT_EQ(std::string(kq_field_getindexedkeyname(g, i)), std::string(63, static_cast<char>('a' + i % 26)));
                EXPECT_EQ(std::string(kq_field_getindexedkeyvalue(g, i)),
                          std::string(127, static_cast<char>('0' + i % 10)));
                EXPECT_EQ(std::string(g->key[i].control), std::string(63, 'k'));
                EXPECT_EQ(g->key[i].id, 7 * i - 3);
                EXPECT_EQ(g->key[i].color, 0x01020304u * static_cast<uint32_t>(i + 1));
                EXPECT_EQ(g->key[i].field, nullptr);
            }
            // Keys past the records are the tail's bytes, cut as every key.
            if (s.keys > s.records) {
                EXPECT_EQ(std::string(kq_field_getindexedkeyname(g, s.records)), std::string(63, 'x'));
            }
            kq_field_free(g);
        }
        int differ = 0;
        // Damages the shape whose keys reach into the tail, where both the count and the bytes
        // behind the last record matter.
        eachdamaged(oddkeystream(3, 1, 600), 7, 11, [&](const std::string &bytes) {
            differ += loadsalike(capture, bytes, kq_field_setwholeread) ? 0 : 1;
        });
        EXPECT_EQ(differ, 0) << pack;
        kq_field_setwholeread(1);
    }
}

// A key without a field costs no chunk search of its own: 2000 of them
// take a few dozen headers read, not thousands.
TEST_F(kq_field_file, keys_without_fields_are_found_without_a_chunk_search_each)
{
    kq_tfield *f = kq_field_new();
    for (int i = 0; i < 2000; i++)
        kq_field_insertkey(f, ("k" + std::to_string(i)).c_str(), "v", "");
    savedbytes(f, "many.fld");
    // Taken after the save, so only the headers read by the load are counted.
    int64_t before = kq_filechunck_getnbheaderread();
    kq_tfield *g = kq_field_load("many.fld");
    int64_t read = kq_filechunck_getnbheaderread() - before;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(kq_field_getnbkey(g), 2000);
    EXPECT_STREQ(kq_field_getindexedkeyname(g, 1999), "k1999");
    EXPECT_LT(read, 100);
    kq_field_free(g);
    // A chunk open a key reads thousands.
    kq_field_setkeywalk(0);
    // Both shortcuts have to be off, or the load would not open a chunk for each key.
    kq_field_setwholeread(0);
    before = kq_filechunck_getnbheaderread();
    g = kq_field_load("many.fld");
    // The switches go back on before the results are checked, as the rest of the tests expect them
    // on.
    kq_field_setkeywalk(1);
    kq_field_setwholeread(1);
    // More than two headers for each of the 2000 keys, against fewer than 100 in all for the first
    // load.
    EXPECT_GT(kq_filechunck_getnbheaderread() - before, 4000);
    EXPECT_EQ(kq_field_getnbkey(g), 2000);
    kq_field_free(g);
}

// Fields nested past the reader's depth come back without the deep part.
TEST_F(kq_field_file, deep_nesting_is_cut)
{
    // Each round hangs a new field on the only key of the one before, so freeing the top releases
    // the whole chain.
    kq_tfield *top = kq_field_new();
    kq_tfield *f = top;
    // Ten levels more than the reader follows, so the cut is sure to happen.
    for (int i = 0; i < kq_field_maxdepth + 10; i++) {
        kq_field_insertkey(f, "next", "", "");
        kq_tfield *sub = kq_field_new();
        kq_field_setindexedkeyfield(f, 0, sub);
        f = sub;
    }
    kq_field_save(top, "deep.fld");
    kq_field_free(top);
    kq_tfield *g = kq_field_load("deep.fld");
    ASSERT_NE(g, nullptr);
    int depth = 0;
    for (kq_tfield *p = g; p != nullptr; p = kq_field_getindexedkeyfield(p, 0))
        depth++;
    // The count includes the top field. Of the maxdepth + 11 fields saved, the last ten do not
    // come back, and the load still succeeds.
    EXPECT_EQ(depth, kq_field_maxdepth + 1);
    kq_field_free(g);
}

// Many keys that each hold only a name: every other member is looked for
// once, not once per key.
TEST_F(kq_field_file, many_keys_without_members_load_in_one_pass)
{
    // Large enough that a search through all chunks for each key would make the test very slow; no
    // time is checked, so it would show only in how long the run takes.
    constexpr int nb = 20000;
    int h = open("m.fld", 0);
    kq_filechunck_openwrite(h, "FIEL");
    childint(h, "VERS", 5000);
    childint(h, "PACK", 0);
    kq_filechunck_openwrite(h, "NODE");
    kq_filechunck_writeint32(h, nb);
    for (int i = 0; i < nb; i++) {
        // An empty KEY_ chunk still begins a new key, so the load must return as many keys as
        // there are chunks.
        kq_filechunck_openwrite(h, "KEY_");
        kq_filechunck_close(h);
    }
    kq_filechunck_close(h);
    kq_filechunck_close(h);
    kq_file_close(h);
    kq_tfield *f = kq_field_load("m.fld");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(kq_field_getnbkey(f), nb);
    kq_field_free(f);
}

} // namespace
