/*
 * Compiles short script texts and compares the generated instructions, read back as text through
 * code(), and the messages in capture.console with the expected lines. The subjects are statements
 * that the compiler rewrites: calls by function name, templates, explicit call statements, member
 * calls with "->" and const declarations. Some tests go on to finish the class, execute it and
 * read a global variable back by its qualified name. The compile state lives in the global
 * ptr_tzovcontainer and carries over from one compile() to the next, so a test either builds on
 * the class already open or closes it with kq_testzovcompile_finish() first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_plugin.h"
#include "kq_str_bind.h"
#include "kq_testzovcompile.h"
#include "kq_zovcall.h"
#include "kq_zovcompile.h"
#include "kq_zovheader.h"
#include "kq_zovsource.h"

namespace {

using Lines = std::vector<std::string>;

// Adds to the compile fixture the shape of a console report and a compile-and-run step. compile()
// answers 1 when the text passed and 0 when the pass stopped at an error.
class kq_zovautofunction : public kq_testzovcompile {
protected:
    // The console lines of one message printed for the given line.
    static Lines message(const char *text, const char *line, int number)
    {
        // One report takes three console entries in this order: message("Error: Syntax error",
        // "nope 1", 1) gives the text, then "Line:1", then "nope 1".
        return {text, "Line:" + std::to_string(number), line};
    }
    // The class compiled from text, run from its start: the int global name.
    int runint(const Lines &text, const char *name)
    {
        // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and does
        // not compile in a function that returns int. The console is printed to show why a text
        // was refused.
        EXPECT_EQ(compile(text), 1) << testing::PrintToString(capture.console);
        kq_tzov *run = kq_zov_finishprecompilation();
        // -1 stands both for a class that could not be finished and for a name that is not found
        // below, so a test should not pick -1 as its expected value.
        if (run == nullptr)
            return -1;
        EXPECT_EQ(kq_zov_execute(run, 0, 0, 0.0f, nullptr), 0);
        // Variables of a text that names no class are registered under the prefix
        // "undefinedclass::", so the global w is looked up as "undefinedclass::w".
        std::string qualified = std::string("undefinedclass::") + name;
        int v = kq_stringarray_getstringindexcase(ptr_tzovcontainer.variablenames, qualified.c_str());
        int value = v >= 0 ? kq_zov_getvariableint(v) : -1;
        kq_zov_free(run);
        return value;
    }
};

// The offset in a generated get line is minus the operand's position in the call. In "callfunction
// p,x,5,w" x is operand 1 and w operand 3, which gives "get w,-3" and then "get x,-1"; the plain
// int argument 5 gets no line. The callzovfunction form holds p twice, which moves the offsets by
// one to -4 and -2. A native call has no get lines.
TEST_F(kq_zovautofunction, output_arguments_come_back_in_decreasing_order)
{
    struct Case {
        const char *declaration;
        Lines code;
        int id;
    };
    const Case cases[] = {
        {"declarefunction nothing,p,rint,a,int,b,rint,c", {"callfunction p,x,5,w", "get w,-3", "get x,-1"}, 4},
        {"declarezovfunction nothing,p,rint,a,int,b,rint,c",
         {"callzovfunction p,p,x,5,w", "get w,-4", "get x,-2"},
         5},
        {"declareexternfunction nothing,p,rint,a,int,b,rint,c", {"callcfunction p,x,5,w"}, 77},
    };
    for (const Case &c : cases) {
        // The three declarations share the signature and the call "p x,5,w", so the differences in
        // the generated code come from the kind of function alone.
        ASSERT_EQ(compile({"dim x,int", "dim w,int", c.declaration, "p x,5,w"}), 1) << c.declaration;
        EXPECT_EQ(code(), c.code) << c.declaration;
        // The call's id stays: the generated get lines set no keyword.
        EXPECT_EQ(ptr_tzovcontainer.compile.lastkeyword, c.id) << c.declaration;
        // Closes the class before p is declared again in another form. code() lists the whole open
        // class, so without this the next case would also see the instructions of this one.
        kq_testzovcompile_finish();
    }
    // The console is not cleared between the cases, so one check at the end covers them together.
    EXPECT_EQ(capture.console, Lines{});
}

TEST_F(kq_zovautofunction, a_script_function_writes_its_outputs_back)
{
    // With b = 5 the function sets a to 6 and c to 10. These go back to x and w, and "w = w + x"
    // gives 16. The "end 0" stops the run before it reaches the function's body, which stands
    // behind it in the same class.
    const Lines text = {"dim x,int",
                        "dim w,int",
                        "declarefunction nothing,p,rint,a,int,b,rint,c",
                        "p x,5,w",
                        "w = w + x",
                        "end 0",
                        "function p,a,b,c",
                        "a = b + 1",
                        "c = b * 2",
                        "endfunction"};
    EXPECT_EQ(runint(text, "w"), 16);
}

TEST_F(kq_zovautofunction, calls_by_name_are_checked_before_anything_is_built)
{
    const std::string unknown = "nope 1";
    // The declaration has two formal arguments, so a call with three is refused here and a call
    // with one further down. In both cases code() stays empty: the count is checked before the
    // call instruction is created.
    EXPECT_EQ(compile({"dim x,int", "declarefunction int,p,int,a,int,b", "p x,1,2"}), 0);
    EXPECT_EQ(code(), Lines{});
    EXPECT_EQ(capture.console, message("Error: 'autofunction_name', invalid argument", "p x,1,2", 3));
    kq_testzovcompile_finish();
    // Messages add up in the capture, so it is emptied before the next text for the exact
    // comparison to hold.
    capture.console.clear();
    EXPECT_EQ(compile({"declarefunction int,p,int,a,int,b", "p 1"}), 0);
    EXPECT_EQ(code(), Lines{});
    EXPECT_EQ(capture.console, message("Error: 'autofunction_name', invalid argument", "p 1", 2));
    kq_testzovcompile_finish();
    capture.console.clear();
    // A name that belongs to no declared function or template gets the general syntax error and
    // not the 'autofunction_name' message.
    EXPECT_EQ(compile({"nope 1"}), 0);
    EXPECT_EQ(capture.console, message("Error: Syntax error", "nope 1", 1));
}

TEST_F(kq_zovautofunction, arguments_are_reported_and_the_call_completed)
{
    EXPECT_EQ(compile({"type vec,nothing", "dim px,int", "endtype", "type pos,nothing", "dim qx,int", "endtype",
                       "dim v,vec", "dim q,pos", "declarefunction nothing,p,vec,a,int,b", "p q,nope", "p v,3",
                       "p v.px,const::label@2"}),
              0);
    EXPECT_EQ(capture.console, (Lines{"Error: Argument type instruction does not match.", "Line:10", "p q,nope",
                                      "Error: Argument undefined: nope", "Line:10", "p q,nope"}));
    // The pass ends at the failing call, which stays in the class.
    EXPECT_EQ(code(), (Lines{"callfunction p,q,nope"}));
    kq_testzovcompile_finish();
    capture.console.clear();
    ASSERT_EQ(compile({"type vec,nothing", "dim px,int", "dim py,float", "endtype", "dim v,vec",
                       "declarefunction nothing,p,vec,a,float,b", "p v,v.py"}),
              1);
    EXPECT_EQ(code(), (Lines{"callfunction p,v,v"}));
    // code() prints operand symbols, and there v.py reads just "v", like the plain v before it.
    // The member shows in the operand record: operand 0 is p, 1 is v and 2 is v.py. The int px
    // fills the first four bytes of vec, so py lies at offset 4.
    const kq_tzovoperand &member = cls()->instructions[0].operand[2];
    EXPECT_EQ(member.membertype, kq_zov_memberfloat);
    EXPECT_EQ(member.memberoffset, 4);
}

TEST_F(kq_zovautofunction, templates_substitute_their_parameters)
{
    // The formal n is replaced as a whole word, so count_n and nmax keep their names, and case
    // does not matter: "mov x,N" becomes "mov x,5". The formal $m is also found inside a word,
    // which turns "label lab$m" into "label labx".
    ASSERT_EQ(compile({"dim count_n,int", "dim nmax,int", "dim x,int", "template tp,n,$m", "label lab$m",
                       "add count_n,n", "add nmax,n", "mov x,N", "endtemplate", "tp 5,x"}),
              1);
    EXPECT_EQ(code(), (Lines{"label labx", "add count_n,5", "add nmax,5", "mov x,5"}));
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    ASSERT_EQ(st.nbtemplate, 1);
    auto *t = static_cast<kq_tzovtemplate *>(st.templates);
    EXPECT_EQ(t->nbparam, 2);
    EXPECT_STREQ(t->header, "template tp,n,$m");
    // The stored lines are the opening line cut down to "template tp" and the four lines of the
    // body; "endtemplate" is not kept. The opening line with its formals survives in header, and
    // the body is stored unexpanded, as the N in the last line shows.
    ASSERT_EQ(t->nbline, 5);
    EXPECT_STREQ(t->lines[0], "template tp");
    EXPECT_STREQ(t->lines[4], "mov x,N");
    // A formal with "$" is replaced inside words too.
    ASSERT_EQ(compile({"template lb,$n", "label label$n", "add count_n,$n", "endtemplate", "lb 7"}), 1);
    EXPECT_EQ(code(), (Lines{"label labx", "add count_n,5", "add nmax,5", "mov x,5", "end 0", "label label7",
                             "add count_n,7"}));
}

// One pass over each line: the scan resumes after the text it inserted, and
// every formal is replaced at once. Replacing one formal after the other,
// again and again, grew an argument that holds its own formal name and let
// one parameter's argument be replaced by the next parameter.
TEST_F(kq_zovautofunction, template_arguments_are_inserted_once)
{
    // "inc p.x" puts p.x for x in "add x,1"; the x within the inserted text must not be replaced
    // again. "t b,a" swaps the names: "mov a,b" becomes "mov b,a", where replacing a first and b
    // second would give "mov a,a". "$n$n" with v gives vv, so two formals can touch. "wrap v,n"
    // passes an argument named like the first formal, and the inserted n stays n.
    const struct {
        Lines source;
        Lines code;
    } cases[] = {
        {{"type pos,nothing", "dim y,int", "dim x,int", "endtype", "dim p,pos", "template inc,x", "add x,1",
          "endtemplate", "inc p.x"},
         {"add p,1"}},
        {{"dim a,int", "dim b,int", "template t,a,b", "mov a,b", "xchg b,a", "endtemplate", "t b,a"},
         {"mov b,a", "xchg a,b"}},
        {{"dim v,int", "dim vv,int", "template twice,$n", "add v,$n$n", "endtemplate", "twice v"}, {"add v,vv"}},
        {{"dim v,int", "dim n,int", "template wrap,n,m", "mov n,m", "endtemplate", "wrap v,n"}, {"mov v,n"}},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(compile(c.source), 1) << c.source.back() << "\n" << testing::PrintToString(capture.console);
        EXPECT_EQ(code(), c.code) << c.source.back();
        // The address picks out the first case, since the loop has no index. This needs c to be a
        // reference, because a copy would have another address.
        if (&c == &cases[0]) {
            // p.x once: the member x of p, at its offset.
            const kq_tzovoperand &op = cls()->instructions[0].operand[0];
            EXPECT_EQ(op.membertype, kq_zov_memberint);
            // The int y comes first in pos and takes four bytes, so x is at offset 4.
            EXPECT_EQ(op.memberoffset, 4);
        }
        kq_testzovcompile_finish();
    }
}

TEST_F(kq_zovautofunction, template_statements_and_their_errors)
{
    struct Case {
        Lines text;
        Lines console;
    };
    // "nothing" declares a template without parameters, so passing one is an error, just as
    // leaving out a declared one is. A missing "endtemplate" is noticed at the end of the text:
    // the report carries the number of the last line, 2, but quotes the opening "template t,a".
    const Case cases[] = {
        {{"template t,nothing", "nop", "endtemplate", "t 1"},
         message("Error: 'autofunction_name', template argument error", "t 1", 4)},
        {{"template t,a", "nop", "endtemplate", "t"},
         message("Error: 'autofunction_name', template argument error", "t", 4)},
        {{"template t"}, message("Error: 'template', invalid argument", "template t", 1)},
        {{"template t,a", "nop"}, message("Error: 'template', 'endtemplate' instruction missing", "template t,a", 2)},
        {{"template t,a", "endtemplate x"}, message("Error: 'endtemplate', invalid argument", "endtemplate x", 2)},
        // The inner template is stored, not declared, until the outer one runs.
        {{"template outer,nothing", "template inner,nothing", "nop", "endtemplate", "endtemplate", "inner"},
         message("Error: Syntax error", "inner", 6)},
    };
    for (const Case &c : cases) {
        capture.console.clear();
        EXPECT_EQ(compile(c.text), 0) << c.text[0];
        EXPECT_EQ(capture.console, c.console) << c.text.back();
        kq_testzovcompile_finish();
    }
    capture.console.clear();
    // Running outer declares inner, and the two calls after it each insert one nop. The same text
    // without the call of outer fails in the table above.
    ASSERT_EQ(compile({"template outer,nothing", "template inner,nothing", "nop", "endtemplate", "endtemplate",
                       "outer", "inner", "inner"}),
              1);
    EXPECT_EQ(code(), (Lines{"nop", "nop"}));
}

TEST_F(kq_zovautofunction, a_template_without_end_stops_the_pass)
{
    // The template calls itself once in the first text and twice in the second, so the pending
    // expansions grow by one line in the one and multiply in the other. Both have to run into the
    // limit and end with a report instead of going on forever.
    for (const Lines &text : {Lines{"template rec,nothing", "rec", "endtemplate", "rec"},
                              Lines{"template rec,nothing", "rec", "rec", "endtemplate", "rec"}}) {
        capture.console.clear();
        EXPECT_EQ(compile(text), 0);
        // ASSERT, because the next line reads the first entry, which must exist. The size is a
        // lower bound: one report is three entries, and more may follow.
        ASSERT_GE(capture.console.size(), 3u);
        EXPECT_EQ(capture.console[0], "Error: 'template', expansion without end");
        // The number of expansions may reach kq_zov_maxmacro but not pass it.
        EXPECT_LE(ptr_tzovcontainer.compile.nbmacro, kq_zov_maxmacro);
        kq_testzovcompile_finish();
        kq_zov_compilefreedirectives();
    }
}

TEST_F(kq_zovautofunction, templates_travel_in_a_precompiled_header)
{
    ASSERT_EQ(compile({"template tw,n,$r", "mov $r,n", "endtemplate"}), 1);
    // The header goes to a file held in memory, created here before the save writes to it and
    // removed at the end of the test, so nothing is left for the tests that follow.
    kq_filememory_directcreate("t.zph");
    ASSERT_EQ(kq_zov_saveprecompiledheader("t.zph"), 1);
    // The class that declared the template is finished and freed, and a new one is opened with a
    // single nop. A template found after the load therefore has to come from the header.
    kq_zov_free(kq_zov_finishprecompilation());
    ASSERT_EQ(compile({"nop"}), 1);
    ASSERT_EQ(kq_zov_loadprecompiledheader("t.zph"), 1);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    ASSERT_EQ(st.nbtemplate, 1);
    auto *t = static_cast<kq_tzovtemplate *>(st.templates);
    EXPECT_STREQ(t->header, "template tw,n,$r");
    EXPECT_EQ(t->nbparam, 2);
    // The opening line without its formals plus the one line of the body, the same layout as for a
    // template compiled from text.
    ASSERT_EQ(t->nbline, 2);
    EXPECT_STREQ(t->lines[0], "template tw");
    // The loaded template must also expand: n becomes 3 and $r becomes $d2, so "mov $r,n" gives
    // "mov $d2,3". The argument may itself begin with "$". The "nop" and "end 0" before it come
    // from the compile that opened the class.
    ASSERT_EQ(compile({"tw 3,$d2"}), 1);
    EXPECT_EQ(code(), (Lines{"nop", "end 0", "mov $d2,3"}));
    EXPECT_EQ(capture.console, Lines{});
    kq_filememory_uninstall("t.zph");
}

TEST_F(kq_zovautofunction, explicit_call_statements)
{
    // The setup gives one script function, one native function and one label as call targets.
    // statement() then compiles single lines into this class.
    ASSERT_EQ(compile({"dim x,int", "declarezovfunction int,z,int,v", "declareexternfunction int,nat,int,v",
                       "label here"}),
              1);
    struct Case {
        const char *line;
        int result;
        const char *message;
        Lines code;
    };
    // A null message means success with a silent console. A refused line still leaves an
    // instruction with the operands accepted up to the fault: "callzovfunction z,nope" leaves
    // "callzovfunction z". The prefix in const::x is dropped from the stored symbol, which is why
    // "nat,x" is expected.
    const Case cases[] = {
        {"callfunction here", 1, nullptr, {"callfunction here"}},
        {"callfunction here,x,1", 1, nullptr, {"callfunction here,x,1"}},
        {"callzovfunction z,z,x", 1, nullptr, {"callzovfunction z,z,x"}},
        {"callcfunction nat,const::x", 1, nullptr, {"callcfunction nat,x"}},
        {"callzovfunction z", 0, "Error: 'callzovfunction', fonction does not exist", {"callzovfunction z"}},
        {"callfunction", 0, "Error: 'callfunction', fonction does not exist", {"callfunction"}},
        {"callcfunction", 0, "Error: 'callcfunction', fonction_name not found", {"callcfunction"}},
        {"callfunction nope", 0, "Error: 'callfunction' argument undefined: nope", {"callfunction"}},
        {"callzovfunction z,nope", 0, "Error: 'callfunction' argument undefined: nope", {"callzovfunction z"}},
        {"callcfunction nope", 0, "Error: 'callcfunction', function not found.", {"callcfunction"}},
        {"callfunction,here", 0, "Error: 'callfunction', ' ' not found", {"callfunction"}},
        {"callzovfunction,z", 0, "Error: 'callzovfunction', ' ' not found", {"callzovfunction"}},
    };
    for (const Case &c : cases) {
        capture.console.clear();
        kq_tzov *k = cls();
        // The instructions of the earlier cases stay in the class, so the ones made by this line
        // start at the count taken here.
        int before = k->nbinstruction;
        EXPECT_EQ(statement(c.line), c.result) << c.line;
        if (c.message == nullptr)
            EXPECT_EQ(capture.console, Lines{}) << c.line;
        else
            EXPECT_EQ(capture.console, message(c.message, c.line, 7)) << c.line;
        Lines all = code();
        Lines made;
        // code() leaves out the last instruction: read the new ones directly.
        for (int i = before; i < k->nbinstruction; i++) {
            const kq_tzovinstruction &ins = k->instructions[i];
            std::string text = kq_zov_compilekeywordname(ins.id);
            // The first operand follows a space and the others a comma, the form that code() uses
            // as well, for example "callfunction here,x,1".
            for (int o = 0; o < ins.nboperand; o++)
                text += (o == 0 ? " " : ",") + std::string(kq_stringarray_getstring(k->symbols, ins.operand[o].symbol));
            made.push_back(text);
        }
        EXPECT_EQ(made, c.code) << c.line;
    }
}

TEST_F(kq_zovautofunction, a_native_call_of_the_strings_header_returns_its_result)
{
    kq_plugin_install();
    // The installer is registered under the import callback's name before the text is compiled,
    // since the "import" line is what needs it.
    kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(kq_str_ginstall), 1);
    // string::1234 passes the text 1234 as a constant. The function turns it into a number, and
    // the added 1 makes 1235.
    const std::string text = "import tolvenarkq.kq_str\ndim n,int\nn = kq_str_dectoint(string::1234) + 1\n";
    kq_filememory_directinstall("m.zov", text.data(), static_cast<int>(text.size()));
    kq_twbtexteditor *doc = kq_zov_loadzov("m.zov", nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(kq_zov_precompile(doc), 1) << testing::PrintToString(capture.console);
    kq_winbox_texteditorfree(doc);
    // The compile state still points to the document just freed, so the pointer is cleared before
    // anything else uses that state.
    ptr_tzovcontainer.compile.document = nullptr;
    // The native result arrives in $d0 and is copied to $d1, where the addition is done before the
    // sum goes to n.
    EXPECT_EQ(code(), (Lines{"callcfunction kq_str_dectoint,string::1234", "mov $d1,$d0", "add $d1,1", "mov n,$d1"}));
    kq_tzov *run = kq_zov_finishprecompilation();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(kq_zov_execute(run, 0, 0, 0.0f, nullptr), 0);
    int v = kq_stringarray_getstringindexcase(ptr_tzovcontainer.variablenames, "undefinedclass::n");
    ASSERT_GE(v, 0);
    EXPECT_EQ(kq_zov_getvariableint(v), 1235);
    kq_zov_free(run);
    kq_filememory_uninstall("m.zov");
    kq_plugin_uninstall();
}

TEST_F(kq_zovautofunction, member_calls_become_calls_of_the_class_type)
{
    // classtype pairs a function prefix with a handle type, and useclass ties a variable name to
    // such a prefix. The second prefix ends in an underscore to show that no second one is added:
    // o->go() becomes kq_x_go(o).
    ASSERT_EQ(compile({"classtype kq_bitmap,kq_tbitmap", "classtype kq_x_,kq_tx", "useclass bmp,kq_bitmap",
                       "useclass o,kq_x_"}),
              1);
    struct Case {
        const char *line;
        const char *rewritten;
    };
    // The object becomes the first argument, and a nested member call is rewritten as well. For
    // a.bmp the last part decides the class, but the whole path is passed. Text in double or
    // single quotes and names without a class stay as they are. Without parentheses just the
    // function name is left, as in bmp->size. The spaces are compared exactly, including the one
    // lost after "=".
    const Case cases[] = {
        {"bmp->getpixel(1,2)", "kq_bitmap_getpixel(bmp,1,2)"},
        {"w = bmp->getsizey()", "w =kq_bitmap_getsizey(bmp)"},
        {"a.bmp->free()", "kq_bitmap_free(a.bmp)"},
        {"bmp ->free()", "kq_bitmap_free(bmp)"},
        {"  bmp->free()", "  kq_bitmap_free(bmp)"},
        {"s = \"bmp->free()\"", "s = \"bmp->free()\""},
        {"s = 'bmp->free()'", "s = 'bmp->free()'"},
        {"other->free()", "other->free()"},
        {"o->go()", "kq_x_go(o)"},
        {"bmp->f( 1)", "kq_bitmap_f(bmp ,1)"},
        {"bmp->size", "kq_bitmap_size"},
        {"x = bmp->a(bmp->b())", "x =kq_bitmap_a(bmp,kq_bitmap_b(bmp))"},
    };
    for (const Case &c : cases) {
        // The line is rewritten in place and can grow, so it is copied from the literal into a
        // writable buffer with room to spare.
        char line[512];
        std::snprintf(line, sizeof line, "%s", c.line);
        kq_zov_precompileclasstype(line);
        EXPECT_STREQ(line, c.rewritten) << c.line;
    }
    // A second useclass moves the name to the other class type.
    EXPECT_EQ(statement("useclass bmp,kq_x_"), 1);
    char line[512] = "bmp->go()";
    kq_zov_precompileclasstype(line);
    EXPECT_STREQ(line, "kq_x_go(bmp)");
    capture.console.clear();
    // A class type that does not exist and a missing class type are both refused, with a message
    // for each.
    EXPECT_EQ(statement("useclass q,kq_nope"), 0);
    EXPECT_EQ(statement("useclass q"), 0);
    EXPECT_EQ(capture.console, (Lines{"Error: 'useclass', classtype not found", "Line:7", "useclass q,kq_nope",
                                      "Error: 'useclass', invalid argument", "Line:7", "useclass q"}));
}

TEST_F(kq_zovautofunction, a_member_call_compiles_to_the_native_call)
{
    // No useclass is needed here: bmp is declared with the handle type kq_tbitmap, which classtype
    // has tied to kq_bitmap. The int result is taken from $d0.
    ASSERT_EQ(compile({"classtype kq_bitmap,kq_tbitmap", "typedef kq_tbitmap", "dim w,int", "dim bmp,kq_tbitmap",
                       "declareexternfunction int,kq_bitmap_getsizey,kq_tbitmap,b", "w = bmp->getsizey()"}),
              1);
    EXPECT_EQ(code(), (Lines{"callcfunction kq_bitmap_getsizey,bmp", "mov w,$d0"}));
}

TEST_F(kq_zovautofunction, constants_take_their_kinds_and_values)
{
    ASSERT_EQ(compile({"typedef kq_tbitmap", "classtype kq_bitmap,kq_tbitmap", "define D,1", "const k,int",
                       "const r,float", "const s,string", "const cb,kq_tbitmap"}),
              1);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    struct Case {
        const char *name;
        int value;
    };
    // The user value kept with a constant's name is its kind: 0 for int, 1 for float, 2 for string
    // and 3 for a handle type. To gettype a handle constant counts as a long.
    for (const Case &c : {Case{"k", 0}, Case{"r", 1}, Case{"s", 2}, Case{"cb", 3}}) {
        int e = kq_stringarray_getstringindexcase(st.constnames, c.name);
        ASSERT_GE(e, 0) << c.name;
        EXPECT_EQ(kq_stringarray_getuservalue(st.constnames, e), c.value) << c.name;
    }
    EXPECT_EQ(kq_zov_gettype(cls(), "r"), kq_zov_typefloat);
    EXPECT_EQ(kq_zov_gettype(cls(), "cb"), kq_zov_typelong);
    // A const of the class's handle type takes member calls.
    char line[512] = "cb->free()";
    kq_zov_precompileclasstype(line);
    EXPECT_STREQ(line, "kq_bitmap_free(cb)");

    capture.console.clear();
    // A repeated const and a name taken by a define are refused with different messages. An
    // unknown type is reported too, yet the statement answers 1. A missing type answers 0.
    EXPECT_EQ(statement("const k,int"), 0);
    EXPECT_EQ(statement("const D,int"), 0);
    EXPECT_EQ(statement("const q,blob"), 1);
    EXPECT_EQ(statement("const q2"), 0);
    EXPECT_EQ(capture.console,
              (Lines{"Error: 'const', const_name error", "Line:7", "const k,int",
                     "Error: 'const', const_name allready defined", "Line:7", "const D,int",
                     "Error: 'const', const_type invalid", "Line:7", "const q,blob", "Error: 'const', invalid argument",
                     "Line:7", "const q2"}));
    EXPECT_GE(kq_stringarray_getstringindexcase(st.constnames, "q"), 0) << "the name stays declared";
}

TEST_F(kq_zovautofunction, a_constant_gets_its_value_in_the_compiled_class)
{
    ASSERT_EQ(compile({"dim x,int", "const k,int", "x = k + 1"}), 1);
    kq_tzov *run = kq_zov_finishprecompilation();
    ASSERT_NE(run, nullptr);
    // The constant has no value in the text; it is set in the finished class before the run. With
    // k = 41, "x = k + 1" stores 42.
    EXPECT_EQ(kq_zov_modifyconstint(run, "k", 41), 0);
    EXPECT_EQ(kq_zov_execute(run, 0, 0, 0.0f, nullptr), 0);
    int v = kq_stringarray_getstringindexcase(ptr_tzovcontainer.variablenames, "undefinedclass::x");
    ASSERT_GE(v, 0);
    EXPECT_EQ(kq_zov_getvariableint(v), 42);
    kq_zov_free(run);
}

} // namespace
