/*
 * Exercises a small script program held in a kq_tmacroscript: lines parsed into named instructions
 * with parameters, a value stack, named variables, copies, reference counts and loading from
 * files. The fixture makes an empty program for each test, frees it afterwards and then expects no
 * live block at all. Warnings pass through the hooks into capture, so a test can check their exact
 * text or that nothing was printed. Tests that free or replace ms themselves must leave it null or
 * pointing to a program the fixture can free.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_macroscript.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"

namespace {

class kq_macroscripttest : public kq_heaptest {
protected:
    void SetUp() override
    {
        kq_heaptest::SetUp();
        ms = kq_macroscript_new();
        ASSERT_NE(ms, nullptr);
    }
    void TearDown() override
    {
        // ms may be null here, when a test has already freed it; freeing null does nothing. The
        // free has to come before the count below, which expects zero.
        kq_macroscript_free(ms);
        EXPECT_EQ(liveblocks(), 0) << "a program leaves nothing behind";
        // The debug mode is global and one test changes it, so it is put back for the tests that
        // follow.
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_heaptest::TearDown();
    }
    kq_ttestcapture capture;
    // Declared after capture, so it is built later and destroyed earlier, and the capture it was
    // given exists for its whole life.
    kq_testhooks hooks{capture};
    kq_tmacroscript *ms = nullptr;
};

// The text is parsed once, at insertion, and each parameter keeps a string, an int, a float and a
// long side by side. "2.5" gives 2, 2.5 and 2; "abc" is no number and gives zeros.
TEST_F(kq_macroscripttest, a_line_becomes_an_instruction_with_every_kind_of_each_parameter)
{
    kq_macroscript_insertinstruction(ms, "move 10,2.5,abc", 0);
    ASSERT_EQ(kq_macroscript_getnbinstruction(ms), 1);
    EXPECT_STREQ(kq_macroscript_getinstructionname(ms, 0), "move");
    ASSERT_EQ(kq_macroscript_getnbparameter(ms, 0), 3);
    const struct {
        const char *text;
        int i;
        float f;
        long l;
    } want[] = {{"10", 10, 10.0f, 10}, {"2.5", 2, 2.5f, 2}, {"abc", 0, 0.0f, 0}};
    for (int n = 0; n < 3; n++) {
        SCOPED_TRACE(n);
        EXPECT_STREQ(kq_macroscript_getstringparameter(ms, 0, n), want[n].text);
        EXPECT_EQ(kq_macroscript_getintparameter(ms, 0, n), want[n].i);
        EXPECT_EQ(kq_macroscript_getfloatparameter(ms, 0, n), want[n].f);
        EXPECT_EQ(kq_macroscript_getlongparameter(ms, 0, n), want[n].l);
        EXPECT_EQ(kq_macroscript_getparameterid(ms, 0, n), 0);
    }
    // A new text is not parsed again.
    kq_macroscript_setstringparameter(ms, 0, 0, "77");
    EXPECT_STREQ(kq_macroscript_getstringparameter(ms, 0, 0), "77");
    EXPECT_EQ(kq_macroscript_getintparameter(ms, 0, 0), 10);
    // Outside the lists: zeros and nulls, setters ignored.
    kq_macroscript_setintparameter(ms, 0, 3, 5);
    // Only instruction 0 with parameters 0 to 2 exists, so instruction 1 and parameter 3 are the
    // first ones outside. Unlike misuse of the stack, this prints no warning.
    kq_macroscript_setinstructionid(ms, 1, 5);
    EXPECT_EQ(kq_macroscript_getintparameter(ms, 0, 3), 0);
    EXPECT_EQ(kq_macroscript_getstringparameter(ms, 1, 0), nullptr);
    EXPECT_EQ(kq_macroscript_getinstructionname(ms, -1), nullptr);
    EXPECT_EQ(kq_macroscript_getnbparameter(ms, 1), 0);
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(kq_macroscripttest, inserts_go_at_their_index_and_nowhere_outside)
{
    // Inserting at the current count appends. One past that is already refused: with four
    // instructions present, index 5 below adds nothing, and neither does -1.
    for (const char *l : {"a", "b", "c"})
        kq_macroscript_insertinstruction(ms, l, kq_macroscript_getnbinstruction(ms));
    kq_macroscript_insertinstruction(ms, "first 1", 0);
    kq_macroscript_insertinstruction(ms, "late", 5);
    kq_macroscript_insertinstruction(ms, "before", -1);
    // Index 0 is valid, so this line and the next two are refused for their text alone: a comment,
    // an empty string and null leave no instruction.
    kq_macroscript_insertinstruction(ms, "; only a comment", 0);
    kq_macroscript_insertinstruction(ms, "", 0);
    kq_macroscript_insertinstruction(ms, nullptr, 0);
    std::vector<std::string> names;
    for (int i = 0; i < kq_macroscript_getnbinstruction(ms); i++)
        names.push_back(kq_macroscript_getinstructionname(ms, i));
    EXPECT_EQ(names, (std::vector<std::string>{"first", "a", "b", "c"}));
    kq_macroscript_deleteinstruction(ms, 0);
    kq_macroscript_deleteinstruction(ms, 9);
    EXPECT_EQ(kq_macroscript_getnbinstruction(ms), 3);
    EXPECT_STREQ(kq_macroscript_getinstructionname(ms, 0), "a");
    kq_macroscript_setinstructionname(ms, 0, "renamed");
    EXPECT_STREQ(kq_macroscript_getinstructionname(ms, 0), "renamed");
}

TEST_F(kq_macroscripttest, stack_reads_convert_and_misuse_warns)
{
    // Index 0 is the top of the stack. After these two pushes it holds 2.5, read as int 2, while
    // index 1 holds the 7, read as 7.0.
    kq_macroscript_pushint(ms, 7);
    kq_macroscript_pushfloat(ms, 2.5f);
    EXPECT_EQ(kq_macroscript_getint(ms, 0), 2);
    EXPECT_EQ(kq_macroscript_getfloat(ms, 1), 7.0f);
    EXPECT_EQ(kq_macroscript_popfloat(ms), 2.5f);
    EXPECT_EQ(kq_macroscript_getstacksize(ms), 1);
    kq_macroscript_pushfloat(ms, -2.75f);
    // The conversion cuts toward zero: -2.75 gives -2, not -3.
    EXPECT_EQ(kq_macroscript_poplong(ms), -2);
    // Overwrites the 7 left from the first push, kind included, so the size stays 1. This value
    // and the long pushed next need more than 32 bits, which shows that neither is narrowed to an
    // int.
    kq_macroscript_setvoid(ms, 0, reinterpret_cast<void *>(0x123456789BL));
    EXPECT_EQ(kq_macroscript_getstacksize(ms), 1);
    EXPECT_EQ(kq_macroscript_getvoid(ms, 0), reinterpret_cast<void *>(0x123456789BL));
    kq_macroscript_pushlong(ms, 0x123456789AL);
    EXPECT_EQ(kq_macroscript_poplong(ms), 0x123456789AL);
    EXPECT_EQ(kq_macroscript_popvoid(ms), reinterpret_cast<void *>(0x123456789BL));
    EXPECT_TRUE(capture.console.empty());

    // The stack is empty by now, so even index 0 is outside. Each misuse gives zero or changes
    // nothing and adds one warning, in call order; reading the size adds none.
    kq_macroscript_setint(ms, 0, 4);
    EXPECT_EQ(kq_macroscript_getstacksize(ms), 0);
    EXPECT_EQ(kq_macroscript_popint(ms), 0);
    kq_macroscript_pushint(ms, 1);
    EXPECT_EQ(kq_macroscript_getlong(ms, 1), 0);
    EXPECT_EQ(kq_macroscript_getfloat(ms, -1), 0.0f);
    EXPECT_EQ(capture.console, (std::vector<std::string>{
                                   "Macroscript warning: kq_macroscript_setint() index out of stack",
                                   "Macroscript warning: kq_macroscript_popint() stack empty",
                                   "Macroscript warning: kq_macroscript_getlong() index out of stack",
                                   "Macroscript warning: kq_macroscript_getfloat() index out of stack",
                               }));
}

TEST_F(kq_macroscripttest, the_stack_doubles_with_the_overflow_warning_only_in_debug_mode)
{
    for (int debug : {0, 1}) {
        SCOPED_TRACE(debug);
        // Each pass needs a fresh program, because a stack that has already grown to 512 would not
        // overflow at the 257th push.
        kq_macroscript_free(ms);
        ms = kq_macroscript_new();
        capture.console.clear();
        kq_sys_setdebugmode(debug);
        // The stack starts with 256 cells, so the last push doubles it to 512. Index 0 then gives
        // the newest value, 256, and index 256 the oldest, 0: growing keeps the contents. It grows
        // in both modes; just the warning depends on the mode.
        for (int i = 0; i < 257; i++)
            kq_macroscript_pushint(ms, i);
        EXPECT_EQ(kq_xarray_getnbcell(ms->stack), 512);
        EXPECT_EQ(kq_macroscript_getstacksize(ms), 257);
        EXPECT_EQ(kq_macroscript_getint(ms, 0), 256);
        EXPECT_EQ(kq_macroscript_getint(ms, 256), 0);
        const std::vector<std::string> warned = {"Macroscript warning: kq_macroscript_pushint() stack overflow"};
        EXPECT_EQ(capture.console, debug != 0 ? warned : std::vector<std::string>{});
    }
}

TEST_F(kq_macroscripttest, variables_are_untyped_slots_named_without_regard_to_case)
{
    kq_macroscript_insertinstruction(ms, "move 1", 0);
    const int count = kq_macroscript_insertvar(ms, "Count");
    // The same name in another case returns the existing slot, and the first spelling, "Count", is
    // kept. "move" is also an instruction's name but still gets a slot of its own.
    EXPECT_EQ(kq_macroscript_insertvar(ms, "count"), count);
    const int move = kq_macroscript_insertvar(ms, "move");
    EXPECT_NE(move, count);
    EXPECT_EQ(kq_macroscript_getnbvar(ms), 2);
    EXPECT_STREQ(kq_macroscript_getvarname(ms, count), "Count");
    EXPECT_STREQ(kq_macroscript_getvarname(ms, move), "move");
    EXPECT_EQ(kq_macroscript_getnamedvar(ms, "COUNT"), count);
    EXPECT_EQ(kq_macroscript_getnamedvar(ms, "none"), -1);
    // An int written and read as float keeps its bit pattern.
    kq_macroscript_setvarint(ms, count, 0x3f800000);
    // 0x3f800000 is the IEEE 754 single-precision pattern of 1.0. A conversion, such as the stack
    // makes, would give 1065353216 instead.
    EXPECT_EQ(kq_macroscript_getvarfloat(ms, count), 1.0f);
    kq_macroscript_setvarfloat(ms, count, 1.0f);
    EXPECT_EQ(kq_macroscript_getvarint(ms, count), 0x3f800000);
    kq_macroscript_setvarlong(ms, move, 0x123456789AL);
    EXPECT_EQ(kq_macroscript_getvarlong(ms, move), 0x123456789AL);
    EXPECT_EQ(kq_macroscript_getvarvoid(ms, move), reinterpret_cast<void *>(0x123456789AL));
    // Two variables exist, so slot 5 is outside: the write is dropped and the reads give 0 and
    // null.
    kq_macroscript_setvarint(ms, 5, 1);
    EXPECT_EQ(kq_macroscript_getvarint(ms, 5), 0);
    EXPECT_EQ(kq_macroscript_getvarname(ms, 5), nullptr);
    // Plain mode still finds the names.
    kq_macroscript_optimize(ms);
    // Getting the old slot back shows that the lookup still ignores case after optimize; a failed
    // lookup would have added a third variable.
    EXPECT_EQ(kq_macroscript_insertvar(ms, "COUNT"), count);
    EXPECT_STREQ(kq_macroscript_getinstructionname(ms, 0), "move");
}

TEST_F(kq_macroscripttest, long_values_keep_64_bits_in_parameters)
{
    // The hexadecimal text needs 37 bits. The pointer stored next has the same low 32 bits and
    // differs in its top digit, so a value cut to 32 bits fails both checks.
    kq_macroscript_insertinstruction(ms, "at 0x123456789A", 0);
    EXPECT_EQ(kq_macroscript_getlongparameter(ms, 0, 0), 0x123456789AL);
    kq_macroscript_setvoidparameter(ms, 0, 0, reinterpret_cast<void *>(0x223456789AL));
    EXPECT_EQ(kq_macroscript_getvoidparameter(ms, 0, 0), reinterpret_cast<void *>(0x223456789AL));
}

TEST_F(kq_macroscripttest, a_copy_is_deep_and_each_holder_frees_once)
{
    kq_macroscript_setname(ms, "prog");
    kq_macroscript_insertinstruction(ms, "move 10,2.5,abc", 0);
    kq_macroscript_insertvar(ms, "x");
    kq_macroscript_pushint(ms, 3);
    int parents = 0;
    // The callback receives the pointer given with it and adds one to parents. That is a local, so
    // the last free of ms has to happen before this test returns.
    kq_macroscript_setparentclass(ms, &parents, [](void *p) { ++*static_cast<int *>(p); });
    kq_tmacroscript *c = kq_macroscript_copy(ms);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(kq_macroscript_getname(c), "prog");
    // The parent and its callback are not carried over, so freeing the copy leaves parents at 0.
    EXPECT_EQ(kq_macroscript_getparentclass(c), nullptr);
    EXPECT_EQ(kq_macroscript_getstacksize(c), 1);
    EXPECT_EQ(kq_macroscript_popint(c), 3);
    // Changes made through the copy must not reach the original, which would happen if the two
    // shared their parameter storage.
    kq_macroscript_setintparameter(c, 0, 0, 99);
    kq_macroscript_setstringparameter(c, 0, 2, "xyz");
    EXPECT_EQ(kq_macroscript_getintparameter(ms, 0, 0), 10);
    EXPECT_STREQ(kq_macroscript_getstringparameter(ms, 0, 2), "abc");
    EXPECT_EQ(kq_macroscript_getnamedvar(c, "X"), 0);
    kq_macroscript_free(c);

    kq_macroscript_addref(ms);
    // The count holds the holders beyond the first. The first free just takes it back and the
    // program stays usable; the second destroys it and runs the callback, once.
    EXPECT_EQ(kq_macroscript_getref(ms), 1);
    kq_macroscript_free(ms);
    EXPECT_EQ(parents, 0);
    EXPECT_EQ(kq_macroscript_getnbinstruction(ms), 1);
    kq_macroscript_free(ms);
    // TearDown frees ms again, so it must not keep the old pointer.
    ms = nullptr;
    EXPECT_EQ(parents, 1);
}

// Queries answer 0 or null, but variable lookups answer -1, since 0 is a real slot. Nothing is
// printed either, not even by the pop, which warns on an empty stack.
TEST_F(kq_macroscripttest, a_null_program_gives_zeros_and_ignores_setters)
{
    kq_tmacroscript *none = nullptr;
    EXPECT_EQ(kq_macroscript_getnbinstruction(none), 0);
    EXPECT_EQ(kq_macroscript_getnamedvar(none, "x"), -1);
    EXPECT_EQ(kq_macroscript_insertvar(none, "x"), -1);
    EXPECT_EQ(kq_macroscript_getname(none), nullptr);
    EXPECT_EQ(kq_macroscript_popfloat(none), 0.0f);
    EXPECT_EQ(kq_macroscript_copy(none), nullptr);
    kq_macroscript_pushint(none, 1);
    kq_macroscript_insertinstruction(none, "a", 0);
    kq_macroscript_free(none);
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(kq_macroscripttest, a_file_is_read_line_by_line_without_comments_and_empty_lines)
{
    const std::string dir = std::getenv("TMPDIR");
    const std::string prog = dir + "/prog.txt", empty = dir + "/empty.txt";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded. Its text mixes both line endings, a leading tab, both comment signs and a last
    // line without a newline.
    std::ofstream(prog) << "; header comment\r\nmove 1,2\n\n\tjump \"a b\",3 // why\n// only a comment\nend";
    std::ofstream{empty};
    // The fixture's program has to go before ms is overwritten, or its blocks would still be
    // counted in TearDown.
    kq_macroscript_free(ms);
    ms = kq_macroscript_load(prog.c_str());
    ASSERT_NE(ms, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < kq_macroscript_getnbinstruction(ms); i++)
        names.push_back(kq_macroscript_getinstructionname(ms, i));
    EXPECT_EQ(names, (std::vector<std::string>{"move", "jump", "end"}));
    // The quoted "a b" stays one parameter despite its space, and the trailing comment does not
    // count as another.
    EXPECT_EQ(kq_macroscript_getnbparameter(ms, 1), 2);
    EXPECT_STREQ(kq_macroscript_getname(ms), "");
    // An empty file gives null, like a missing one, and not a program without instructions.
    EXPECT_EQ(kq_macroscript_load(empty.c_str()), nullptr);
    EXPECT_EQ(kq_macroscript_load((dir + "/missing.txt").c_str()), nullptr);
    EXPECT_EQ(kq_macroscript_load(nullptr), nullptr);
}

// The loop holds no expectations: the test passes when no input crashes the parser, the copy or
// the free, and TearDown finds no block left.
TEST_F(kq_macroscripttest, truncated_and_bit_flipped_programs_load_without_harm)
{
    const std::string text = "move 10,2.5,abc\n\tjump \"a b\",0x123456789A // why\ncall(one,two)\n/* x */ end\n";
    // For each length, bit -1 keeps the plain cut text and bits 0 to 7 flip one bit of its middle
    // byte. Cut 10 with bit 0 turns the '1' at index 5 into '0', giving "move 00,2.".
    for (size_t cut = 0; cut <= text.size(); cut++)
        for (int bit = -1; bit < 8; bit++) {
            std::string b = text.substr(0, cut);
            if (bit >= 0 && !b.empty())
                b[cut / 2] = static_cast<char>(b[cut / 2] ^ (1 << bit));
            // b lives until after the uninstall below, so the buffer handed over here stays valid
            // while the file is installed.
            kq_filememory_directinstall("p.mac", b.data(), static_cast<int>(b.size()));
            kq_tmacroscript *p = kq_macroscript_load("p.mac");
            // p can be null, as for the empty text at cut 0; copy then returns null and both frees
            // ignore it. The original is freed first, so storage shared with the copy would be
            // freed twice.
            kq_tmacroscript *c = kq_macroscript_copy(p);
            kq_macroscript_free(p);
            kq_macroscript_free(c);
            kq_filememory_uninstall("p.mac");
        }
}

} // namespace
