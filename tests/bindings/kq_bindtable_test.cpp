#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_mouse_bind.h"
#include "kq_zov.h"

// Binding rows are compile-time constants: a table is data, filled by no
// start-up code. Rows of the same declaration share one list of words.

namespace {

constexpr char kq_bindtable_source[] = "tests/bindings/kq_bindtable_test";

int intop(int a)
{
    return a + 1;
}
int otherintop(int a)
{
    return a - 1;
}
float floatop(float a, int b)
{
    return a * static_cast<float>(b);
}
long longop(long a)
{
    return a * 2;
}
void *voidop(void *p)
{
    return p;
}

// constexpr refuses to compile a row that needs start-up code.
constexpr kq_tzovbinding rows[] = {
    kq_bind_row<kq_bindtable_source, intop>("kq_bindtable_int"),
    kq_bind_row<kq_bindtable_source, otherintop>("kq_bindtable_otherint"),
    kq_bind_row<kq_bindtable_source, floatop>("kq_bindtable_float"),
    kq_bind_outrow<kq_bindtable_source, longop>("kq_bindtable_long"),
    kq_bind_row<kq_bindtable_source, voidop, 1>("kq_bindtable_void"),
};
static_assert(rows[0].result == kq_zov_resultint && rows[2].result == kq_zov_resultfloat &&
              rows[3].result == kq_zov_resultlong && rows[4].result == kq_zov_resultvoid);
static_assert(rows[0].nbword == 2 && rows[2].nbword == 3);

std::vector<std::string> wordsof(const kq_tzovbinding &row)
{
    return std::vector<std::string>(row.words, row.words + row.nbword);
}

} // namespace

TEST(kq_bindtable, RowsKeepTheirFunctionAndWordsAndShareEqualDeclarations)
{
    // Each row's thunk under its own type; the generic pointer is the same.
    EXPECT_EQ(reinterpret_cast<kq_tpluginfunction>(rows[0].intfunction), rows[0].function);
    EXPECT_EQ(reinterpret_cast<kq_tpluginfunction>(rows[2].floatfunction), rows[2].function);
    EXPECT_EQ(reinterpret_cast<kq_tpluginfunction>(rows[3].longfunction), rows[3].function);
    EXPECT_EQ(reinterpret_cast<kq_tpluginfunction>(rows[4].voidfunction), rows[4].function);
    EXPECT_NE(rows[0].function, rows[1].function);

    EXPECT_EQ(wordsof(rows[0]), (std::vector<std::string>{"int", "int"}));
    EXPECT_EQ(wordsof(rows[2]), (std::vector<std::string>{"float", "float", "int"}));
    EXPECT_EQ(wordsof(rows[3]), (std::vector<std::string>{"long", "long"}));
    EXPECT_EQ(wordsof(rows[4]), (std::vector<std::string>{"void", "void"}));
    // Two operations of one declaration point at one list; others do not.
    EXPECT_EQ(rows[0].words, rows[1].words);
    EXPECT_NE(rows[0].words, rows[2].words);
}

TEST(kq_bindtable, AModuleTableSharesListsAcrossItsRows)
{
    int count = 0;
    const kq_tzovbinding *table = kq_mouse_getbinding(&count);
    ASSERT_EQ(count, 40);
    // kq_mouse_getposx and kq_mouse_getposy: an int from an int.
    const kq_tzovbinding *x = nullptr;
    const kq_tzovbinding *y = nullptr;
    for (int i = 0; i < count; i++) {
        if (std::string(table[i].name) == "kq_mouse_getposx")
            x = &table[i];
        if (std::string(table[i].name) == "kq_mouse_getposy")
            y = &table[i];
    }
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(wordsof(*x), wordsof(*y));
    EXPECT_EQ(x->words, y->words);
    EXPECT_EQ(wordsof(*x), (std::vector<std::string>{"int", "int"}));
}
