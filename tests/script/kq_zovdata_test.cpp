/*
 * Compiles small scripts and single statements and checks what data, label, brace and select
 * statements leave in the class and in the compile state. compile() builds a class from whole
 * lines and statement() then adds one line to it; both give 1 on success and 0 on an error. Tests
 * that use statement() therefore compile first, if only an empty script, and those that compare
 * messages clear the captured console in between. Some tests set the compile state by hand instead
 * of compiling the lines that would lead to it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_testzovcompile.h"
#include "kq_xarray.h"
#include "kq_zovline.h"

namespace {

class kq_zovdata : public kq_testzovcompile {
protected:
    // Reads the whole long, so a negative int whose sign did not reach the upper half shows up.
    long cell(int i) { return cls()->datacells[i].l; }
};

TEST_F(kq_zovdata, data_lists_append_their_cells_and_bytes)
{
    ASSERT_EQ(compile({"labeldata table", "dataint 1,0x10,-3", "datafloat 1.5", "datalong 0xffffffff",
                       "datavoid 0", "dataint", "labeldatabyte bytes", "databyte 300,0b11,-1"}),
              1);
    kq_tzov *c = cls();
    // Three ints, a float, a long and a void make six; the dataint without values adds none.
    ASSERT_EQ(c->nbdatacell, 6);
    EXPECT_EQ(cell(0), 1);
    EXPECT_EQ(cell(1), 16);
    EXPECT_EQ(cell(2), -3); // the word sign-extended, as the loader fills it
    // 1.5 is 0x3FC00000 as a 32-bit IEEE float, and the other word of the cell must be zero.
    EXPECT_EQ(c->datacells[3].w[0], 0x3FC00000);
    EXPECT_EQ(c->datacells[3].w[1], 0);
    EXPECT_EQ(cell(4), -1L) << "the bits of the word, as the class file gives them back";
    EXPECT_EQ(cell(5), 0);
    ASSERT_EQ(c->nbdata, 1);
    // A data name keeps the number of cells that existed when it was declared, here none.
    EXPECT_EQ(c->data[0], 0);
    EXPECT_STREQ(kq_stringarray_getstring(c->datanames, 0), "table");
    ASSERT_EQ(c->nbbytedata, 3);
    // A byte keeps the low eight bits: 300 - 256 = 44, and -1 becomes 255.
    EXPECT_EQ(c->bytedata[0], 44);
    EXPECT_EQ(c->bytedata[1], 3);
    EXPECT_EQ(c->bytedata[2], 255);
    ASSERT_EQ(c->nbbyte, 1);
    EXPECT_EQ(c->bytes[0], 0);
    EXPECT_EQ(capture.console, Lines{});
}

// A class file stores one 32-bit word per cell: a value it cannot give back
// would run differently from the saved class, so the compile refuses it.
TEST_F(kq_zovdata, long_data_that_a_class_file_cannot_hold_is_refused)
{
    ASSERT_EQ(compile({}), 1);
    const struct {
        const char *line;
        const char *message;
    } cases[] = {
        {"datalong 0x123456789", "Error: 'datalong', value does not fit in 32 bits"},
        {"datavoid 1,0x100000000", "Error: 'datavoid', value does not fit in 32 bits"},
        {"datalong -0x80000001", "Error: 'datalong', value does not fit in 32 bits"},
    };
    for (const auto &k : cases) {
        capture.console.clear();
        EXPECT_EQ(statement(k.line), 0) << k.line;
        EXPECT_EQ(capture.console, (Lines{k.message, "Line:7", k.line}));
    }
    // Only datavoid 1,0x100000000 has a good value ahead of the bad one, hence one cell from three
    // refused lines.
    EXPECT_EQ(cls()->nbdatacell, 1) << "the value before the refused one stays";
    capture.console.clear();
    // Signed and unsigned 32-bit values are both accepted, but the word is sign-extended when
    // read, so 0x80000000 comes back as -0x80000000.
    EXPECT_EQ(statement("datalong 0x7fffffff,-0x80000000,0x80000000"), 1);
    EXPECT_EQ(capture.console, Lines{});
    EXPECT_EQ(cell(1), 0x7fffffffL);
    EXPECT_EQ(cell(2), -0x80000000L);
    EXPECT_EQ(cell(3), -0x80000000L);
}

TEST_F(kq_zovdata, a_bad_separator_keeps_the_elements_before_it)
{
    ASSERT_EQ(compile({}), 1);
    const struct {
        const char *line;
        const char *message;
    } cases[] = {
        {"dataint ,7,8", "Error: 'dataint', invalid argument"},
        {"datafloat ,7,8", "Error: 'datafloat', invalid argument"},
        {"datalong ,7,8", "Error: 'datalong', invalid argument"},
        {"datavoid ,7,8", "Error: 'datavoid', invalid argument"},
    };
    // The leading comma makes each statement fail, yet its two cells stay: a result of 0 does not
    // mean that nothing was appended. All four statements fill the same array, so the count runs
    // 2, 4, 6, 8.
    int cells = 0;
    for (const auto &k : cases) {
        capture.console.clear();
        EXPECT_EQ(statement(k.line), 0) << k.line;
        EXPECT_EQ(capture.console, (Lines{k.message, "Line:7", k.line}));
        EXPECT_EQ(cls()->nbdatacell, cells + 2) << k.line;
        cells = cls()->nbdatacell;
    }
    capture.console.clear();
    EXPECT_EQ(statement("databyte ,7,8"), 0);
    EXPECT_EQ(capture.console, (Lines{"Error: 'databyte', invalid argument", "Line:7", "databyte ,7,8"}));
    ASSERT_EQ(cls()->nbbytedata, 2);
    EXPECT_EQ(cls()->bytedata[1], 8);
    // dataint filled cells 0 and 1 and datafloat 2 and 3, so these are the second values of the
    // two pairs.
    EXPECT_EQ(cls()->datacells[1].i, 8);
    EXPECT_EQ(cls()->datacells[3].f, 8.0f);
}

TEST_F(kq_zovdata, strings_take_512_bytes_or_their_length)
{
    ASSERT_EQ(compile({"datastring string::hello", "conststring first,abc", "conststring greeting,hi"}), 1);
    kq_tzov *c = cls();
    ASSERT_EQ(c->nbbytedata, 512);
    EXPECT_STREQ(reinterpret_cast<char *>(c->bytedata), "hello");
    for (int i = 5; i < 512; i++)
        ASSERT_EQ(c->bytedata[i], 0) << i;
    // abc and hi take their length plus a terminator: 4 + 3 = 7.
    ASSERT_EQ(c->nbstringdata, 7);
    ASSERT_EQ(c->nbstring, 2);
    EXPECT_EQ(c->strings[1], 4); // the previous size of the string data
    EXPECT_EQ(std::memcmp(c->stringdata + 4, "hi", 3), 0);
    EXPECT_STREQ(kq_stringarray_getstring(c->stringnames, 1), "greeting");

    // 600 characters do not fit in the fixed 512 bytes, so 511 are kept and the last byte is the
    // terminator.
    std::string text = "datastring " + std::string(600, 'a');
    EXPECT_EQ(statement(text.c_str()), 1);
    ASSERT_EQ(c->nbbytedata, 1024);
    EXPECT_EQ(std::strlen(reinterpret_cast<char *>(c->bytedata + 512)), 511u);
    EXPECT_EQ(c->bytedata[1023], 0);
}

TEST_F(kq_zovdata, labels_name_the_next_instruction_once)
{
    EXPECT_EQ(compile({"nop", "label start", "nop", "nop", "nop", "label start", "define L,here", "label L",
                       "label mov", "label $d1"}),
              0);
    kq_tzov *c = cls();
    // Five label lines leave two labels: the repeated start, the keyword mov and the register $d1
    // are refused.
    ASSERT_EQ(c->nblabel, 2);
    // One nop comes before the label, so it names instruction 1, while its line number counts from
    // 1.
    EXPECT_EQ(c->labels[0].address, 1);
    EXPECT_EQ(c->labels[0].line, 2);
    // A define's name declares its value.
    EXPECT_STREQ(kq_stringarray_getstring(c->labelnames, 1), "here");
    EXPECT_EQ(ptr_tzovcontainer.compile.nberror, 3);
    // An error prints three lines, the message, the line number and the text, so the refused texts
    // are at 2, 5 and 8.
    ASSERT_EQ(capture.console.size(), 9u);
    EXPECT_EQ(capture.console[0], "Error: 'label', label_name error");
    EXPECT_EQ(capture.console[2], "label start");
    EXPECT_EQ(capture.console[5], "label mov");
    EXPECT_EQ(capture.console[8], "label $d1");
}

TEST_F(kq_zovdata, name_statements_refuse_known_names_and_field_counts)
{
    // Data, byte and string names share one name space: each kind is declared once here, and its
    // name is then refused for another kind as well.
    ASSERT_EQ(compile({"labeldata d", "labeldatabyte b", "conststring s,x"}), 1);
    const struct {
        const char *line;
        const char *message;
    } cases[] = {
        {"label", "Error: 'label', invalid argument"},
        {"label a,b", "Error: 'label', invalid argument"},
        {"labeldata", "Error: 'labeldata', invalid argument"},
        {"labeldata d", "Error: 'labeldata', data_name error"},
        {"labeldata b", "Error: 'labeldata', data_name error"},
        {"labeldatabyte s", "Error: 'labeldatabyte', data_name error"},
        {"labeldatabyte a,b", "Error: 'labeldatabyte', invalid argument"},
        {"conststring d,x", "Error: 'conststring', string_name error"},
        {"conststring onlyname", "Error: 'conststring', invalid argument"},
        {"datastring", "Error: 'datastring', invalid argument"},
        {"datastring a,b", "Error: 'datastring', invalid argument"},
        {"select", "Error: 'select', invalid argument"},
    };
    for (const auto &k : cases) {
        capture.console.clear();
        EXPECT_EQ(statement(k.line), 0) << k.line;
        EXPECT_EQ(capture.console, (Lines{k.message, "Line:7", k.line}));
    }
    EXPECT_EQ(cls()->nbdata, 1);
    EXPECT_EQ(cls()->nbbyte, 1);
    EXPECT_EQ(cls()->nbstring, 1);
}

TEST_F(kq_zovdata, open_brace_records_the_block_of_the_previous_line)
{
    ASSERT_EQ(compile({}), 1);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    const struct {
        int previous;
        int pushed; // -2: nothing
    } cases[] = {{78, 78},   {82, 82},   {116, 116}, {158, 158}, {162, 162}, {164, 164},
                 {166, 166}, {136, -2},  {156, -2},  {117, -1},  {124, -1},  {137, -1},
                 {20, -1},   {-1, -1},   {80, -1},   {160, -1}};
    for (const auto &k : cases) {
        // Set by hand in place of compiling a line before the brace.
        st.lastkeyword = k.previous;
        int before = st.nbbrace;
        EXPECT_EQ(statement("{"), 1);
        if (k.pushed == -2) {
            EXPECT_EQ(st.nbbrace, before) << k.previous;
            continue;
        }
        ASSERT_EQ(st.nbbrace, before + 1) << k.previous;
        EXPECT_EQ(st.braces[st.nbbrace - 1], k.pushed) << k.previous;
    }
    // Closing them in turn queues the closing statements (nothing for -1, do, group).
    Lines queued;
    // Blocks close last in, first out. macros() has to empty the queue as it reads it, or lines
    // queued by an earlier brace would be collected twice.
    while (st.nbbrace > 0) {
        EXPECT_EQ(statement("}"), 1);
        for (const std::string &l : macros())
            queued.push_back(l);
    }
    EXPECT_EQ(queued, (Lines{"wend", "next", "endselect", "endif", "endfunction"}));
    // The array is released together with its last entry.
    EXPECT_EQ(st.braces, nullptr);
}

TEST_F(kq_zovdata, close_brace_of_an_if_looks_ahead_for_else)
{
    ASSERT_EQ(compile({}), 1);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    for (const char *l : {"", "   ", "ELSE", "mov $d1,1 : else", "define OTHER,elseif", "OTHER"})
        kq_winbox_texteditorinsertline(doc, l, 0, -1, -1);
    st.document = doc;
    // Opens a block as if an if came before it, moves to the line where the look-ahead starts and
    // closes the block. The six lines have positions 0 to 5, so 6 is the end of the source.
    auto close = [&](int position) {
        st.lastkeyword = 116;
        EXPECT_EQ(statement("{"), 1);
        st.position = position;
        EXPECT_EQ(statement("}"), 1);
        return macros();
    };
    // Blank lines are passed over; an else goes on with the if's block.
    EXPECT_EQ(close(0), Lines{});
    // The block stays recorded when an else follows, so it is dropped by hand before the next
    // call.
    EXPECT_EQ(st.nbbrace, 1);
    st.nbbrace = 0;
    // Only the first word counts, and the look-ahead leaves no line behind.
    EXPECT_EQ(close(3), (Lines{"endif"}));
    EXPECT_EQ(st.nbbrace, 0);
    EXPECT_EQ(st.position, 3);
    // A waiting macro line comes before the source and stays waiting.
    kq_zov_compilepushmacroinstruction("else");
    EXPECT_EQ(close(3), (Lines{"else"}));
    EXPECT_EQ(st.nbbrace, 1);
    st.nbbrace = 0;
    // At the end of the source no else follows.
    EXPECT_EQ(close(6), (Lines{"endif"}));
    kq_array_free(&st.nbbrace, reinterpret_cast<void **>(&st.braces));
    st.braces = nullptr;
    // The compile state must not keep a pointer to the document that is freed next.
    st.document = nullptr;
    kq_winbox_texteditorfree(doc);
}

TEST_F(kq_zovdata, braces_close_functions_in_a_whole_compile)
{
    EXPECT_EQ(compile({"declarezovfunction int,twice,int,v", "function twice,n", "{", "dim t,int", "mov t,n",
                       "add t,n", "return t", "}", "}"}),
              0);
    // The argument n is read into $d64 and the local t lives in $d65. Both registers are pushed
    // before use and popped in reverse order, and the result travels in register 0. The code is
    // complete although the stray brace makes the compile fail.
    EXPECT_EQ(code(), (Lines{"label twice", "push $d64", "get $d64,1", "push $d65", "mov $d65,$d64",
                             "add $d65,$d64", "setreg 0,$d65", "goto twice@end", "label twice@end", "pop $d65",
                             "pop $d64", "pop 0", "ret"}));
    EXPECT_EQ(capture.console, (Lines{"Error: '}', without '{'", "Line:9", "}"}));
}

TEST_F(kq_zovdata, select_queues_the_move_and_a_never_true_test)
{
    ASSERT_EQ(compile({"dim x,int", "dim y,float", "dim z,long"}), 1);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    // Each select takes one new label, so the five get 4 to 8 and the counter ends at 9.
    st.nbgeneratedlabel = 4;
    const struct {
        const char *line;
        int type;
        const char *move;
    } cases[] = {
        {"select x", 0, "mov $d127,x"},
        {"select y", 1, "mov $f127,y"},
        {"select z", 2, "mov $a127,z"},
        {"select 1.5", 1, "mov $f127,1.5"},
        {"select unknown", -1, "mov $d127,unknown"},
    };
    int n = 0;
    for (const auto &k : cases) {
        EXPECT_EQ(statement(k.line), 1) << k.line;
        // The register letter follows the operand's type; an unknown operand gets type -1 but
        // still moves through $d127.
        EXPECT_EQ(macros(), (Lines{k.move, "if(0,!=,0)"})) << k.line;
        // No select is closed here, so they pile up and the newest is at n - 1.
        ASSERT_EQ(kq_xarray_getnbcell(st.selects), ++n);
        auto *cell = static_cast<kq_tzovselect *>(kq_xarray_getcell(st.selects, n - 1, 0));
        EXPECT_EQ(cell->casestate, 0);
        EXPECT_EQ(cell->type, k.type) << k.line;
        EXPECT_EQ(cell->endlabel, 3 + n);
    }
    EXPECT_EQ(st.nbgeneratedlabel, 9);
}

} // namespace
