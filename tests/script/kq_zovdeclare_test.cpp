/*
 * Compiles short scripts given as lines of text and compares the generated instructions, the
 * console messages and the compiler's tables with what is expected. A test usually passes a whole
 * script to compile, then feeds single lines to statement, which go on from the state compile
 * left; 1 means accepted and 0 refused. That state lives in the global ptr_tzovcontainer.compile,
 * so the order of lines within a test matters: types and functions are later looked up by the
 * index their declaration gave them. One test also turns the compiled text into records and
 * executes them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kq_testzov.h"
#include "kq_testzovcompile.h"
#include "kq_xarray.h"
#include "kq_zovline.h"

namespace {

class kq_zovdeclare : public kq_testzovcompile {
protected:
    // The text an operand of a one-operand mov reads after substitution.
    std::string value(const char *symbol)
    {
        // The substitution rewrites the buffer in place, and its result may be longer than the
        // symbol, hence the fixed 512 bytes rather than a copy of the exact length.
        char s[512];
        std::strcpy(s, symbol);
        kq_zov_compilecheckalldefine(cls(), s);
        return s;
    }
    // Both indexes count from 0 in declaration order, and a typedef takes a type index as well.
    // The reference points into the compiler's own array, so read it before declaring more.
    static const kq_tzovmember &member(int type, int m)
    {
        auto *t = static_cast<kq_tzovtype *>(kq_xarray_getcell(ptr_tzovcontainer.compile.types, type, 0));
        return *static_cast<kq_tzovmember *>(kq_xarray_getcell(t->members, m, 0));
    }
    static int typesize(int type)
    {
        return static_cast<kq_tzovtype *>(kq_xarray_getcell(ptr_tzovcontainer.compile.types, type, 0))->size;
    }
};

// The parameter n gets $d64 and the local t gets $d65, each pushed first to save the caller's
// value. The argument lies under the one register pushed so far, so it is read from slot 1. After
// the end label the registers are popped in reverse, and "pop 0" drops the argument.
TEST_F(kq_zovdeclare, twice_compiles_to_its_thirteen_lines)
{
    EXPECT_EQ(compile({"declarezovfunction int,twice,int,v", "function twice,n", "dim t,int", "mov t,n",
                       "add t,n", "return t", "endfunction"}),
              1);
    EXPECT_EQ(code(), (Lines{"label twice", "push $d64", "get $d64,1", "push $d65", "mov $d65,$d64",
                             "add $d65,$d64", "setreg 0,$d65", "goto twice@end", "label twice@end", "pop $d65",
                             "pop $d64", "pop 0", "ret"}));
    EXPECT_EQ(capture.console, Lines{});
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    // Closing the body puts the compiler back outside a function: no current function, integer
    // registers handed out from 64 again, and no local names.
    EXPECT_EQ(st.function, -1);
    EXPECT_EQ(st.nextint, 64);
    EXPECT_EQ(st.locals, nullptr);
}

// The compiled code as records of the test support: registers by their
// index, numbers as integers, labels as instruction addresses.
std::vector<kq_ttestinstruction> records(kq_tzov *c)
{
    std::vector<kq_ttestinstruction> code;
    for (int i = 0; i < c->nbinstruction; i++) {
        const kq_tzovinstruction &ins = c->instructions[i];
        kq_ttestinstruction t{kq_zov_compilekeywordname(ins.id), {}};
        for (int k = 0; k < ins.nboperand; k++) {
            // Labels are looked up before the other forms because a label name is plain text that
            // std::stoi would throw on. A variable name would throw as well, and "1.5" would be
            // read as 1, so this suits code made of labels, registers and integers.
            std::string text = kq_stringarray_getstring(c->symbols, ins.operand[k].symbol);
            int label = kq_stringarray_getstringindexcase(c->labelnames, text.c_str());
            if (label >= 0)
                t.operands.push_back(kq_testzov_label(c->labels[label].address));
            else if (text[0] == '$')
                t.operands.push_back(
                    kq_testzov_var(3 * std::stoi(text.substr(2)) + (text[1] == 'd' ? 0 : text[1] == 'f' ? 1 : 2)));
            else
                t.operands.push_back(kq_testzov_int(std::stoi(text)));
        }
        code.push_back(t);
    }
    return code;
}

TEST_F(kq_zovdeclare, twice_run_from_the_host_doubles_its_argument)
{
    ASSERT_EQ(compile({"declarezovfunction int,twice,int,v", "function twice,n", "dim t,int", "mov t,n",
                       "add t,n", "return t", "endfunction"}),
              1);
    // The records are taken while the compiled class still exists; the next line frees it together
    // with its symbols and label tables.
    std::vector<kq_ttestinstruction> code = records(cls());
    kq_zov_free(kq_zov_finishprecompilation());
    kq_tzovcontainer &c = ptr_tzovcontainer;
    // The container's variables, names and stacks left from compiling are released, and pointers
    // and capacities are cleared with them, so that kq_testzov below starts from an empty
    // container and nothing freed is reached through an old pointer.
    kq_array_free(&c.nbvariable, reinterpret_cast<void **>(&c.variables));
    kq_stringarray_free(c.variablenames);
    c.variablenames = nullptr;
    kq_mem_dealloc(c.stack);
    kq_mem_dealloc(c.stackdata);
    c.stack = nullptr;
    c.stackdata = nullptr;
    c.stackcapacity = c.stackdatacapacity = 0;
    {
        kq_testzov zov;
        kq_tzov *run = zov.addclass("twice", code);
        // Register 64 is the one the function uses for n, so the value 7 survives only if the
        // generated push and pop pair restores it.
        zov.reg(64, kq_zov_typeint).value.i = 7; // the caller's register survives
        // The host plays the caller here: it puts the argument 21 on the data stack by hand and
        // sets the depth to 1. The function computes 21 + 21 and leaves 42 in register 0.
        c.stackdata[0] = {kq_zov_typeint, {}};
        c.stackdata[0].value.i = 21;
        c.stackdatadepth = 1;
        ASSERT_EQ(kq_zov_execute(run, 0, 0, 0.0f, nullptr), 0);
        EXPECT_EQ(zov.reg(0, kq_zov_typeint).value.i, 42);
        EXPECT_EQ(zov.reg(64, kq_zov_typeint).value.i, 7);
        EXPECT_EQ(c.stackdatadepth, 0) << "the argument is dropped";
    }
}

TEST_F(kq_zovdeclare, parameters_load_from_the_callers_arguments)
{
    EXPECT_EQ(compile({"declarefunction nothing,f,int,a,float,b", "function f,a,b", "endfunction"}), 1);
    // Registers are numbered separately by kind, so a and b both get 64. Both are pushed before
    // the first get, which puts the last argument, b, at slot 2 and a one deeper at slot 3. Two
    // "pop 0" lines then drop the two arguments.
    EXPECT_EQ(code(), (Lines{"label f", "push $f64", "push $d64", "get $f64,2", "get $d64,3", "label f@end",
                             "pop $d64", "pop $f64", "pop 0", "pop 0", "ret"}));
    // The generated gets use the parameters: no warning.
    EXPECT_EQ(capture.console, Lines{});
}

TEST_F(kq_zovdeclare, by_reference_parameters_are_written_back)
{
    // The declaration says a and b while the function line says x and y: parameters are matched by
    // position, and the body uses the names of the function line.
    ASSERT_EQ(compile({"declarezovfunction int,add2,int,a,rfloat,b", "function add2,x,y", "dim t,int", "mov t,x",
                       "mov y,1.5", "endfunction"}),
              1);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    ASSERT_EQ(st.nbfunction, 1);
    ASSERT_EQ(st.functions[0].nbparam, 2);
    EXPECT_EQ(st.functions[0].params[0].type, 1);
    // The index is -1 for a parameter whose type is built in; a handle type would give its place
    // in the type table.
    EXPECT_EQ(st.functions[0].params[0].typeindex, -1);
    EXPECT_EQ(st.functions[0].params[1].type, 2);
    // The put stands after the end label, so a return that jumps there still writes y back. It
    // also stands before the pops, because its slot number counts the registers still pushed.
    EXPECT_STREQ(st.functions[0].line, "declarezovfunction int,add2,int,a,rfloat,b");
    // y's slot was 2 and the local pushed after it moved it to 3.
    EXPECT_EQ(code(), (Lines{"label add2", "push $f64", "push $d64", "get $f64,2", "get $d64,3", "push $d65",
                             "mov $d65,$d64", "mov $f64,1.5", "label add2@end", "put $f64,3", "pop $d65",
                             "pop $d64", "pop $f64", "pop 0", "pop 0", "ret"}));
}

TEST_F(kq_zovdeclare, several_names_are_declared_last_first)
{
    EXPECT_EQ(compile({"declarefunction nothing,g,nothing", "function g", "dim a,b,c,int", "mov a,1", "mov b,c",
                       "dim s,string", "mov s,0", "endfunction"}),
              1);
    // From "a,b,c" the last name is handled first: c gets $d64, b $d65 and a $d66. A string local
    // needs two steps, a saved $a register and then a pushed string, and the end undoes them in
    // reverse order, the string before its register.
    EXPECT_EQ(code(), (Lines{"label g", "push $d64", "push $d65", "push $d66", "mov $d66,1", "mov $d65,$d64",
                             "push $a64", "pushstring $a64", "mov $a64,0", "label g@end", "popstring", "pop $a64",
                             "pop $d66", "pop $d65", "pop $d64", "ret"}));
    EXPECT_EQ(capture.console, Lines{});
    // An unused local is reported at the end of its body, which still compiles.
    EXPECT_EQ(compile({"declarefunction nothing,h,int,p", "function h,q", "dim unused,float", "endfunction"}), 1);
    EXPECT_EQ(capture.console, (Lines{"Warning: 'endfunction', local variable not used: unused.", "Line:4",
                                      "endfunction"}));
}

TEST_F(kq_zovdeclare, declaration_messages_carry_their_keyword)
{
    // Gives the cases a handle type with index 0 and leaves one function in the table, so the loop
    // compares counts relative to what was there before.
    ASSERT_EQ(compile({"typedef handle", "declarefunction nothing,known,nothing"}), 1);
    const struct {
        const char *line;
        const char *message; // null: compiled
        // A bad or taken name is refused before an entry is added, which leaves 0. A bad return or
        // parameter type is found after the entry was added, and that entry stays, which leaves 1.
        int added;           // entries the line leaves
    } cases[] = {
        {"declarefunction nothing", "Error: 'declarefunction', invalid argument", 0},
        {"declarefunction int,mov", "Error: 'declarefunction', function_name error", 0},
        {"declarezovfunction int,handle", "Error: 'declarezovfunction', function_name error", 0},
        {"declarefunction text,f1", "Error: 'declarefunction', invalid returntype error", 1},
        {"declarezovfunction int,f2,int", "Error: 'declarezovfunction', param name not present error", 1},
        {"declareexternfunction int,f3,int,a,blob,b", "Error: 'declareexternfunction', param type not valid.", 1},
        {"declarefunction int,f4,int,a,nothing,b", "Error: 'declarefunction', param typeerror", 1},
        {"declarefunction handle,f5,handle,h,const::int,n,string,s,rvoid,v", nullptr, 1},
        {"declarefunction nothing,f6,nothing", nullptr, 1},
    };
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    for (const auto &k : cases) {
        capture.console.clear();
        int before = st.nbfunction;
        int r = statement(k.line);
        EXPECT_EQ(st.nbfunction, before + k.added) << k.line;
        if (k.message == nullptr) {
            EXPECT_EQ(r, 1) << k.line;
            EXPECT_EQ(capture.console, Lines{}) << k.line;
            continue;
        }
        // A message takes three console lines: the text, the line number and the source line. The
        // size is asserted first because the checks below index into the vector.
        ASSERT_GE(capture.console.size(), 3u) << k.line;
        EXPECT_EQ(capture.console[0], k.message) << k.line;
        EXPECT_EQ(capture.console[2], k.line);
    }
    // The last two cases both compile, so f5 is the last entry but one and f6 the last. In f5,
    // handle, string and rvoid share type code 3, and const::int gives the same code 1 as a plain
    // int.
    const kq_tzovfunction &f5 = st.functions[st.nbfunction - 2];
    ASSERT_EQ(f5.nbparam, 4);
    EXPECT_EQ(f5.params[0].type, 3);
    EXPECT_EQ(f5.params[0].typeindex, 0);
    EXPECT_EQ(f5.params[1].type, 1);
    EXPECT_EQ(f5.params[2].type, 3);
    EXPECT_EQ(f5.params[3].type, 3);
    EXPECT_EQ(st.functions[st.nbfunction - 1].nbparam, 0);
    // A single "nothing" in the parameter list stands for no parameters at all, so it is not
    // counted as one.
    EXPECT_EQ(st.functions[st.nbfunction - 1].calltype, 0);
}

TEST_F(kq_zovdeclare, function_and_endfunction_refusals)
{
    ASSERT_EQ(compile({"declarefunction nothing,one,int,a"}), 1);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    const struct {
        const char *line;
        const char *message;
    } cases[] = {
        {"function two", "Error: 'function', function not declared."},
        {"function one", "Error: 'function', invalid argument"},
        {"function one,a,b", "Error: 'function', invalid argument"},
        {"endfunction", "Error: 'endfunction', with no starting 'function'."},
        {"endfunction x", "Error: 'endfunction', invalid argument."},
    };
    // None of these lines opens a body, otherwise the next function line would fail with a
    // different message. Messages from statement carry "Line:7" however many lines were compiled
    // before.
    for (const auto &k : cases) {
        capture.console.clear();
        EXPECT_EQ(statement(k.line), 0) << k.line;
        EXPECT_EQ(capture.console, (Lines{k.message, "Line:7", k.line}));
    }
    EXPECT_EQ(statement("function one,a"), 1);
    macros();
    capture.console.clear();
    EXPECT_EQ(statement("function one,a"), 0);
    EXPECT_EQ(capture.console[0], "Error: 'function', can not be used in a function");
    // Open blocks, in their order: the first is reported and freed, the body stays open.
    const struct {
        // Pointers to members let one loop fill and check the four block stacks, which are
        // separate pairs of array and count in the compile state.
        int32_t *kq_tzovcompilestate::*stack;
        int32_t kq_tzovcompilestate::*count;
        const char *message;
    } blocks[] = {
        {&kq_tzovcompilestate::ifthens, &kq_tzovcompilestate::nbifthen, "Error: 'endfunction', 'if' used without 'endif'"},
        {&kq_tzovcompilestate::fors, &kq_tzovcompilestate::nbfor, "Error: 'endfunction', 'for' used without 'next'."},
        {&kq_tzovcompilestate::whiles, &kq_tzovcompilestate::nbwhile,
         "Error: 'endfunction', 'while' used without 'wend'."},
        {&kq_tzovcompilestate::dos, &kq_tzovcompilestate::nbdo, "Error: 'endfunction', 'do' used without 'loopwhile'."},
    };
    // One entry is put straight into each stack, as if a block had been opened, without compiling
    // any if, for, while or do line.
    for (const auto &b : blocks)
        *static_cast<int32_t *>(kq_array_insertcellend(&(st.*b.count), reinterpret_cast<void **>(&(st.*b.stack)),
                                                       sizeof(int32_t))) = 1;
    // Open selects are kept in an xarray and not in a counted int32_t array, so they are set up
    // and checked apart from the four others.
    st.selects = kq_xarray_newarray(static_cast<int>(sizeof(kq_tzovselect)));
    kq_xarray_insertcellend(st.selects);
    // Each endfunction reports one kind of open block and empties that stack, so the next call
    // gets to the next kind. With five kinds open, the sixth call is the one that closes the body.
    for (const auto &b : blocks) {
        capture.console.clear();
        EXPECT_EQ(statement("endfunction"), 0);
        EXPECT_EQ(capture.console, (Lines{b.message, "Line:7", "endfunction"}));
        EXPECT_EQ(st.*b.count, 0);
        EXPECT_EQ(st.*b.stack, nullptr);
        EXPECT_EQ(st.function, 0);
    }
    capture.console.clear();
    EXPECT_EQ(statement("endfunction"), 0);
    EXPECT_EQ(capture.console,
              (Lines{"Error: 'endfunction', 'select' used without 'endselect'.", "Line:7", "endfunction"}));
    EXPECT_EQ(st.selects, nullptr);
    EXPECT_EQ(statement("endfunction"), 1);
    EXPECT_EQ(st.function, -1);
    macros();
}

TEST_F(kq_zovdeclare, class_names_the_class_once)
{
    // The tank handle type is the first type, index 0, and "game::self" is expected to compile to
    // "this".
    ASSERT_EQ(compile({"class game", "dim v,int", "dim score,float", "typedef tank", "dim t,tank", "dim name,string",
                       "mov v,game::self"}),
              1);
    kq_tzov *c = cls();
    EXPECT_STREQ(c->name, "game");
    kq_tzovcontainer &k = ptr_tzovcontainer;
    // Four variables are declared but three are counted: the string is kept apart, in nbstring,
    // with 512 bytes of data. The other names are stored with the class name in front.
    ASSERT_EQ(c->nbvariable, 3);
    EXPECT_STREQ(kq_stringarray_getstring(k.variablenames, c->variables[0]), "game::v");
    // Variables number their types from 0 for int and 1 for float, one less than the codes used
    // for function parameters.
    EXPECT_EQ(k.variables[c->variables[0]].type, 0);
    EXPECT_STREQ(kq_stringarray_getstring(k.variablenames, c->variables[1]), "game::score");
    EXPECT_EQ(k.variables[c->variables[1]].type, 1);
    EXPECT_STREQ(kq_stringarray_getstring(k.variablenames, c->variables[2]), "game::t");
    EXPECT_EQ(k.variables[c->variables[2]].type, 3); // 3 + the handle type's index
    ASSERT_EQ(c->nbstring, 1);
    EXPECT_EQ(c->nbstringdata, 512);
    EXPECT_EQ(code(), (Lines{"mov v,this"}));
    // Strings and variables share one set of names, so redeclaring either is refused. The class
    // keeps its first name.
    const struct {
        const char *line;
        const char *message;
    } cases[] = {
        {"class other", "Error: 'class', class allready defined."},
        {"class", "Error: 'class', invalid argument"},
        {"dim v,int", "Error: 'dim', name error."},
        {"dim name,string", "Error: 'dim', name error."},
        {"dim w,text", "Error: 'dim', invalid argument 2, must be a valid type."},
        {"dim w", "Error: 'dim', invalid argument."},
    };
    for (const auto &e : cases) {
        capture.console.clear();
        EXPECT_EQ(statement(e.line), 0) << e.line;
        EXPECT_EQ(capture.console, (Lines{e.message, "Line:7", e.line}));
    }
}

TEST_F(kq_zovdeclare, members_pack_without_alignment)
{
    // The result is 0 because of the last dim alone; the lines before it are still declared and
    // are checked below.
    EXPECT_EQ(compile({"type pos,nothing", "dim x,float", "dim y,float", "dim tag,int8", "endtype", "type pos3,pos",
                       "dim z,float", "endtype", "type raw,nothing", "dim pad,3", "dim one,1", "dim many,40",
                       "dim p,pos", "dim s,string", "dim bad,abc", "endtype"}),
              0);
    // Two floats of 4 bytes and an int8 of 1 give offsets 0, 4 and 8 and a size of 9, with no
    // padding at the end.
    EXPECT_EQ(member(0, 0).offset, 0);
    EXPECT_EQ(member(0, 1).offset, 4);
    EXPECT_EQ(member(0, 2).offset, 8);
    EXPECT_EQ(member(0, 2).type, 4);
    EXPECT_EQ(typesize(0), 9);
    EXPECT_EQ(value("sizeof::pos"), "9");
    EXPECT_EQ(value("sizeof::tag"), "1");
    // The parent is embedded as a first member named "pos3_@parent" with the full 9 bytes of pos.
    // The float z therefore starts at the unaligned offset 9, and the size is 9 + 4 = 13.
    EXPECT_EQ(member(1, 0).size, 9);
    EXPECT_EQ(member(1, 0).type, 3);
    EXPECT_EQ(value("sizeof::pos3_@parent"), "9");
    EXPECT_EQ(member(1, 1).offset, 9);
    EXPECT_EQ(typesize(1), 13);
    EXPECT_EQ(value("y"), "4"); // the same bytes of a pos3 record
    // A plain number as type reserves that many bytes. The member p takes 8 bytes and not the 9 of
    // pos, so a member of a record type, unlike a parent, does not embed the record. The sum is 3
    // + 1 + 40 + 8 + 512 = 564.
    const int codes[] = {7, 5, 1, 14, 3};
    const int sizes[] = {3, 1, 40, 8, 512};
    for (int m = 0; m < 5; m++) {
        EXPECT_EQ(member(2, m).type, codes[m]) << m;
        EXPECT_EQ(member(2, m).size, sizes[m]) << m;
    }
    EXPECT_EQ(typesize(2), 564);
    EXPECT_EQ(capture.console, (Lines{"Error: 'dim', invalid argument 2, must be a valid type.", "Line:15",
                                      "dim bad,abc"}));
}

TEST_F(kq_zovdeclare, type_refusals_and_an_overflowing_raw_size)
{
    // A second member of this size would bring the total to 4000000000, past the 2147483647 a
    // signed 32-bit size can hold, so that dim has to be refused.
    ASSERT_EQ(compile({"typedef handle", "type big,nothing", "dim pad,2000000000"}), 1);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    const struct {
        const char *line;
        const char *message;
    } cases[] = {
        {"dim pad2,2000000000", "Error: 'dim', invalid argument 2, must be a valid type."},
        {"dim pad,4", "Error: 'dim', name error."},
        {"type inner,nothing", "Error: 'type', can not be used in an other 'type'."},
        {"typedef inner", "Error: 'typedef', can not be used in an other 'type'."},
    };
    for (const auto &e : cases) {
        capture.console.clear();
        EXPECT_EQ(statement(e.line), 0) << e.line;
        EXPECT_EQ(capture.console, (Lines{e.message, "Line:7", e.line}));
    }
    // The refused lines added nothing to the size. The index is 1 because the typedef took 0.
    EXPECT_EQ(typesize(1), 2000000000);
    EXPECT_EQ(statement("endtype"), 1);
    // The case with the unknown parent has to come last: it leaves a type open, and any type or
    // typedef after it would be refused for that reason instead.
    const struct {
        const char *line;
        const char *message;
    } outside[] = {
        {"type handle,nothing", "Error: 'type', type_name error"},
        {"type a", "Error: 'type', invalid argument"},
        {"typedef big", "Error: 'typedef', type_name error"},
        {"typedef", "Error: 'typedef', invalid argument"},
        {"type child,parentless", "Error: 'type', inherited_name error"},
    };
    for (const auto &e : outside) {
        capture.console.clear();
        EXPECT_EQ(statement(e.line), 0) << e.line;
        EXPECT_EQ(capture.console, (Lines{e.message, "Line:7", e.line}));
    }
    // The refused parent leaves the type open without one.
    EXPECT_EQ(st.currenttype, 2);
    EXPECT_EQ(typesize(2), 0);
    EXPECT_EQ(statement("endtype"), 1);
}

TEST_F(kq_zovdeclare, enumeration_values_and_groups)
{
    EXPECT_EQ(compile({"enum 5", "dim a,1", "dim b,10", "dim c,1", "endenum", "group tools", "group more",
                       "endgroup", "endgroup"}),
              1);
    // The number after a name says how far the counter moves on for the next one. From 5, a is 5
    // and adds 1, b is 6 and adds 10, and c is 16.
    EXPECT_EQ(value("a"), "5");
    EXPECT_EQ(value("b"), "6");
    EXPECT_EQ(value("c"), "16");
    // A group takes exactly one name. Both lines are reported, so a refused line does not stop the
    // compiling of those after it.
    EXPECT_EQ(compile({"group", "group a,b"}), 0);
    EXPECT_EQ(capture.console, (Lines{"Error: 'group', invalid argument", "Line:1", "group",
                                      "Error: 'group', invalid argument", "Line:2", "group a,b"}));
}

TEST_F(kq_zovdeclare, dim_after_return_and_class_type_variables)
{
    EXPECT_EQ(compile({"classtype tank,tankhandle", "typedef tankhandle", "declarefunction nothing,f,tankhandle,h",
                       "function f,t", "dim u,tankhandle", "return", "dim late,int", "endfunction"}),
              0);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    EXPECT_EQ(capture.console[0], "Error: 'dim', must be used at the begining of a function.");
    ASSERT_NE(st.useclassnames, nullptr);
    // Both the parameter t and the local u are recorded, since tankhandle was named as the handle
    // of a class type.
    EXPECT_GE(kq_stringarray_getstringindexcase(st.useclassnames, "t"), 0);
    EXPECT_GE(kq_stringarray_getstringindexcase(st.useclassnames, "u"), 0);
}

// An operand found unchanged and known is not checked again while nothing
// it depends on changes: a define, a local, a type or a member of the same
// name declared after it still rewrite it, and an unknown one is refused.
TEST_F(kq_zovdeclare, an_operand_known_before_follows_later_defines_locals_and_types)
{
    struct example {
        Lines text;
        Lines code;     // the code lines that must be there
        Lines absent;   // the code lines that must not
        std::string error; // a console line that must be there, or ""
    };
    // Each third line is the one that may change what the operand means. In the first example x
    // stays x until the define, then reads $d2. In the fourth the member x lies at offset 0 of
    // pos, so the operand becomes 0.
    const example examples[] = {
        {{"dim x,int", "mov $d1,x", "define x, $d2", "mov $d1,x"}, {"mov $d1,x", "mov $d1,$d2"}, {}, ""},
        {{"dim t,int", "mov $d1,t", "declarefunction int,f,int,t", "function f,t", "mov $d1,t", "return t",
          "endfunction"},
         {"mov $d1,t"},
         {},
         ""},
        {{"dim s,int", "mov $d1,s", "typedef s", "mov $d2,s"}, {"mov $d1,s", "mov $d2,void"}, {"mov $d2,s"}, ""},
        {{"dim x,int", "mov $d1,x", "type pos,nothing", "dim x,float", "endtype", "mov $d3,x"},
         {"mov $d1,x", "mov $d3,0"},
         {"mov $d3,x"},
         ""},
        {{"dim v,int", "mov $d1,v", "undefine v", "mov $d2,w"}, {"mov $d1,v"}, {}, "Error: Argument undefined: w"},
    };
    for (const example &e : examples) {
        SCOPED_TRACE(e.text[2]);
        // The result is not checked, because the last example is refused on purpose: w was never
        // declared.
        compile(e.text);
        Lines got = code();
        for (const std::string &l : e.code)
            EXPECT_NE(std::find(got.begin(), got.end(), l), got.end()) << l;
        for (const std::string &l : e.absent)
            EXPECT_EQ(std::find(got.begin(), got.end(), l), got.end()) << l;
        // Finding the line once is not enough here. Inside the function t is a parameter held in a
        // register, so a second "mov $d1,t" would mean the outer variable was used again.
        if (e.text[1] == "mov $d1,t") {
            EXPECT_EQ(std::count(got.begin(), got.end(), "mov $d1,t"), 1);
        }
        if (!e.error.empty()) {
            EXPECT_NE(std::find(capture.console.begin(), capture.console.end(), e.error), capture.console.end());
        }
        capture.console.clear();
        // The examples reuse names, so each has to start clean: the first one's define, if kept,
        // would turn the x of the fourth into $d2.
        kq_testzovcompile_finish();
        kq_zov_compilefreedirectives();
    }
}

} // namespace
