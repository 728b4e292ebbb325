/*
 * Checks the text made from a compiled Zov class in three forms: the columns for one address, the
 * listing file, and the rows the console debugger prints around a break. The tests start from one
 * small class built by sample(), to which document() may attach a source text, and compare the
 * output down to the blanks. Console output goes through the hooks into a capture in the fixture.
 * A second fixture brings up the toolkit in console mode, where the colour of a printed line can
 * be read back. Debug mode, write limit and classes are global state, so the teardowns put them
 * back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testwinbox.h"
#include "kq_testzovclass.h"
#include "kq_texteditor.h"
#include "kq_winbox.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"

namespace {

// These numbers are rows of the keyword table, where a row's id equals its index; a row inserted
// there would make sample() build other instructions.
constexpr int idnop = 1;
constexpr int idgoto = 2;
constexpr int idend = 11;
constexpr int idmov = 20;
constexpr int idifequ = 36;
constexpr int idcallc = 77;

using Lines = std::vector<std::string>;

// Bound to the call in sample(). The (0) expected after binding is the int result type, not the
// value returned here.
int kq_zovsizex()
{
    return 0;
}

class kq_zovdisasm : public kq_scratchheaptest {
protected:
    bool printed(const std::string &line) const
    {
        for (const std::string &l : capture.console)
            if (l == line)
                return true;
        return false;
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    void SetUp() override
    {
        kq_scratchheaptest::SetUp();
        hooks = new kq_testhooks(capture);
    }
    // The captured console is printed first, while it still holds the failing test's lines. The
    // hooks must go before the base teardown, in the reverse of SetUp().
    void TearDown() override
    {
        if (HasFailure())
            for (const std::string &l : capture.console)
                std::printf("console: %s\n", l.c_str());
        kq_sys_setdebugmode(1);
        kq_driver_setwritelimit(-1);
        for (const std::string &p : paths)
            kq_file_kill(p.c_str());
        // The loop relies on each free lowering the class count; taking the last index means no
        // remaining class has to move.
        while (kq_zov_getnbclass() > 0)
            kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
        kq_plugin_callbackfree();
        delete hooks;
        kq_scratchheaptest::TearDown();
    }
    // Notes the name for TearDown() to delete, so a test that fails halfway leaves no file. The
    // result is a copy, since a later call may move the strings inside the vector.
    std::string path(const char *name)
    {
        paths.push_back(kq_testzov_tmp(name));
        return paths.back();
    }
    struct columns {
        int result;
        std::string position, instruction, operands, source;
    };
    // Fills the buffers with junk before the call, so a column left unwritten shows as junk
    // instead of passing for an empty one. The position gets 511 x's: text written without its own
    // terminator would come back with x's behind it.
    static columns at(kq_tzov *cls, int address)
    {
        char p[512], i[512], o[512], s[512];
        std::memset(p, 'x', sizeof p);
        p[511] = 0;
        std::strcpy(i, "junk");
        std::strcpy(o, "junk");
        std::strcpy(s, "junk");
        int r = kq_zov_disassemble(cls, address, p, i, o, s);
        return {r, p, i, o, s};
    }
    static std::string readtext(const std::string &file)
    {
        void *buffer = nullptr;
        int n = kq_file_load(file.c_str(), &buffer);
        std::string out(static_cast<const char *>(buffer), static_cast<size_t>(n > 0 ? n : 0));
        if (buffer != nullptr)
            kq_mem_dealloc(buffer);
        return out;
    }
    // Eight instructions: the mov of the literal 5 into x at 7.
    static kq_tzov *sample()
    {
        kq_ttestzovclass s;
        s.name = "dis";
        s.code = {{idnop, {}},
                  {idcallc, {"kq_bitmap_getsizex", "x"}},
                  {idmov, {"f", "2.5"}},
                  {idmov, {"p", "string::hi"}},
                  {idifequ, {"x", "3", "start"}},
                  {idgoto, {"loop"}},
                  {idnop, {}},
                  {idmov, {"x", "5"}},
                  {idend, {"0"}}};
        // Two labels share address 7: the position column shows the first, start, while the
        // listing file writes both in this order.
        s.labels = {{"loop", 0}, {"start", 7}, {"again", 7}};
        // Name, type and value: x is an int holding 3, f a float holding 1, p a void pointer
        // holding 0, shown as x(3), f(1.00000) and p(0x0000000000000000).
        s.variables = {{"x", 0, 3}, {"f", 1, 1}, {"p", 2, 0}};
        kq_tzov *cls = kq_testzov_build(s);
        kq_zov_compilesetallreference();
        // The other positions expected below are address plus one, as in 0:1; 12 tells the stored
        // line apart from a computed one.
        cls->instructions[7].line = 12;
        return cls;
    }
    // Attaches nine lines, counted from 1 as docline is. The tab and blanks that start each line
    // are kept in the source column but are gone after // in the listing file.
    static void document(kq_tzov *cls)
    {
        cls->source = kq_winbox_texteditornew();
        for (int i = 1; i <= 9; i++)
            kq_winbox_texteditorinsertline(cls->source, ("\t  line " + std::to_string(i)).c_str(), 0, -1, -1);
        // Instructions 2 and 3 come from one line.
        for (int a = 0; a < cls->nbinstruction; a++)
            cls->instructions[a].docline = a + 1;
        cls->instructions[3].docline = 3;
    }
    std::vector<std::string> paths;
};

TEST_F(kq_zovdisasm, columns_of_instructions_and_of_positions_outside_the_code)
{
    kq_tzov *cls = sample();
    struct row {
        int address;
        const char *position, *instruction, *operands;
        int result;
    };
    // The value of string::hi is a pointer not known in advance, so the expected text is made from
    // the operand itself, 16 hex digits with leading zeros.
    const std::string hi = "0x" + [&] {
        char h[32];
        std::snprintf(h, sizeof h, "%016lx", cls->instructions[3].operand[1].l);
        return std::string(h);
    }();
    const row rows[] = {
        {-1, "-1:0", "(out of code)", "", -1},
        {9, "9:0", "(out of code)", "", -1},
        {7, "7:12 start", "mov", "x(3),5(5)", 0},
        {0, "0:1 loop", "nop", "", 0},
        {1, "1:2", "kq_bitmap_getsizex(-1)", "x(3)", 0},
        {2, "2:3", "mov", "f(1.00000),2.5(2.50000)", 0},
        {5, "5:6", "goto", "loop(0)", 0},
    };
    for (const row &r : rows) {
        columns c = at(cls, r.address);
        EXPECT_EQ(c.result, r.result) << r.address;
        EXPECT_EQ(c.position, r.position) << r.address;
        EXPECT_EQ(c.instruction, r.instruction) << r.address;
        EXPECT_EQ(c.operands, r.operands) << r.address;
        EXPECT_EQ(c.source, "") << r.address;
    }
    EXPECT_EQ(at(nullptr, 0).position, "0:0");
    EXPECT_EQ(at(cls, 3).operands, "p(0x0000000000000000),string::hi(" + hi + ")");
    // Bound, the call shows its result type.
    EXPECT_EQ(kq_zov_registerintfunction(cls, "kq_bitmap_getsizex", kq_zovsizex), 0);
    EXPECT_EQ(at(cls, 1).instruction, "kq_bitmap_getsizex(0)");
    EXPECT_EQ(at(cls, 1).operands, "x(3)");
    // A member: its offset and type after the text, the variable's value.
    cls->instructions[7].operand[0].membertype = kq_zov_memberuint16;
    cls->instructions[7].operand[0].memberoffset = 6;
    EXPECT_EQ(at(cls, 7).operands, "x.6.uint16(3),5(5)");
}

TEST_F(kq_zovdisasm, the_source_line_only_on_the_first_instruction_of_a_line)
{
    kq_tzov *cls = sample();
    document(cls);
    EXPECT_EQ(at(cls, 0).source, "\t  line 1");
    EXPECT_EQ(at(cls, 2).source, "\t  line 3");
    EXPECT_EQ(at(cls, 3).source, "");
    EXPECT_EQ(at(cls, 4).source, "\t  line 5");
    cls->instructions[8].docline = 40; // past the document
    EXPECT_EQ(at(cls, 8).source, "");
}

TEST_F(kq_zovdisasm, the_listing_file)
{
    kq_tzov *cls = sample();
    const std::string file = path("dis.txt");
    kq_zov_disassembletofile(cls, file.c_str());
    // A declared name starts after 57 characters, of which the indented dim takes 6. Instruction
    // names are padded to 20 after two blanks, so nop is followed by 17.
    const std::string pad57 = std::string(57 - 6, ' ');
    const std::string expected = "class dis\n"
                                 "\n"
                                 "  dim " + pad57 + "x,int\n"
                                 "  dim " + pad57 + "f,float\n"
                                 "  dim " + pad57 + "p,void\n"
                                 "label loop\n"
                                 "  nop" + std::string(17, ' ') + "\n"
                                 "  callcfunction       kq_bitmap_getsizex,x\n"
                                 "  mov                 f,2.5\n"
                                 "  mov                 p,string::\"hi\"\n"
                                 "  ifequ               x,3,const::start\n"
                                 "  goto                const::loop\n"
                                 "  nop" + std::string(17, ' ') + "\n"
                                 "label start\n"
                                 "label again\n"
                                 "  mov                 x,5\n"
                                 "  end                 0\n";
    EXPECT_EQ(readtext(file), expected);
    EXPECT_EQ(readtext(file).find(" //"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

TEST_F(kq_zovdisasm, the_listing_file_with_its_document)
{
    kq_tzov *cls = sample();
    document(cls);
    cls->labels[0].line = 1;
    cls->labels[1].line = 8;
    cls->labels[2].line = 30; // past the document
    const std::string file = path("doc.txt");
    kq_zov_disassembletofile(cls, file.c_str());
    std::string got = readtext(file);
    std::vector<std::string> lines;
    // Text after the last newline would be dropped, so the listing has to end in one to give all
    // 17 lines.
    for (size_t at = 0, next; (next = got.find('\n', at)) != std::string::npos; at = next + 1)
        lines.push_back(got.substr(at, next - at));
    ASSERT_EQ(lines.size(), 17u);
    // A label line is filled up to 57 characters before its comment, 10 + 47 for loop and 11 + 46
    // for start; an instruction's comment comes one blank after its text.
    EXPECT_EQ(lines[5], "label loop" + std::string(47, ' ') + " //line 1");
    EXPECT_EQ(lines[6], "  nop" + std::string(17, ' ') + " //line 1");
    EXPECT_EQ(lines[8], "  mov                 f,2.5 //line 3");
    EXPECT_EQ(lines[9], "  mov                 p,string::\"hi\"");
    EXPECT_EQ(lines[11], "  goto                const::loop //line 6");
    EXPECT_EQ(lines[13], "label start" + std::string(46, ' ') + " //line 8");
    EXPECT_EQ(lines[14], "label again" + std::string(46, ' ') + " //");
}

TEST_F(kq_zovdisasm, a_listing_that_cannot_be_written_whole_keeps_the_old_file)
{
    kq_tzov *cls = sample();
    const std::string file = path("kept.txt");
    kq_file_save(file.c_str(), "old listing", 11);
    // Ten bytes are fewer than the listing needs, so the write stops partway: the old 11 bytes
    // must stay and the .tmp file must go. With the limit lifted, the same call replaces the file.
    kq_driver_setwritelimit(10);
    kq_zov_disassembletofile(cls, file.c_str());
    kq_driver_setwritelimit(-1);
    EXPECT_EQ(readtext(file), "old listing");
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    kq_zov_disassembletofile(cls, file.c_str());
    EXPECT_EQ(readtext(file).rfind("class dis\n\n", 0), 0u);
}

TEST_F(kq_zovdisasm, an_encrypted_class_is_not_listed_and_the_file_stays)
{
    kq_tzov *cls = sample();
    cls->flags |= 4;
    const std::string file = path("enc.txt");
    const std::string none = path("none.txt");
    kq_file_save(file.c_str(), "old", 3);
    capture.console.clear();
    kq_zov_disassembletofile(cls, file.c_str());
    kq_zov_disassembletofile(cls, none.c_str());
    EXPECT_EQ(capture.console,
              (Lines{"kq_zov_disassembletofile() error: Can not disassemble an encrypted Zov class.",
                     "kq_zov_disassembletofile() error: Can not disassemble an encrypted Zov class."}));
    EXPECT_EQ(readtext(file), "old");
    EXPECT_FALSE(std::filesystem::exists(none));
    kq_zov_disassembletofile(nullptr, none.c_str());
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST_F(kq_zovdisasm, the_console_debugger_lists_the_code_around_a_break_at_level_two)
{
    kq_tzov *cls = sample();
    document(cls);
    kq_sys_setdebugmode(2);
    capture.console.clear();
    EXPECT_EQ(kq_zov_debugger(cls, 3), -2);
    // The listing covers 40 addresses, from 20 before the break to 19 after it: -17 to 22 for a
    // break at 3. Row first + k is therefore address k - 17, and address 0 is at first + 17.
    size_t first = 0;
    while (first < capture.console.size() && capture.console[first].rfind("-17:0", 0) != 0)
        first++;
    ASSERT_LE(first + 40, capture.console.size());
    EXPECT_EQ(first + 40, capture.console.size());
    auto outside = [](int i) {
        std::string p = std::to_string(i) + ":0";
        return p + std::string(11 - p.size(), ' ') + " (out of code) ";
    };
    for (int k = 0; k < 17; k++)
        EXPECT_EQ(capture.console[first + k], outside(k - 17)) << k;
    // The position takes 11 characters, the name 9 and the operands run up to 57; then come the
    // semicolon and the source text with its tab.
    std::string zero = "0:1 loop" + std::string(3, ' ') + " nop" + std::string(6, ' ') + " ";
    zero += std::string(57 - zero.size(), ' ') + " ;\t  line 1";
    EXPECT_EQ(capture.console[first + 17], zero);
    char h[32];
    std::snprintf(h, sizeof h, "0x%016lx", cls->instructions[3].operand[1].l);
    EXPECT_EQ(capture.console[first + 20], "3:4" + std::string(9, ' ') + "mov" + std::string(7, ' ') +
                                               "p(0x0000000000000000),string::hi(" + h + ")");
    EXPECT_EQ(
        capture.console[first + 22].rfind("5:6" + std::string(9, ' ') + "goto" + std::string(6, ' ') + "loop(0)", 0),
        0u);
    EXPECT_EQ(capture.console[first + 26], outside(9));
    EXPECT_EQ(capture.console[first + 39], outside(22));
    // Below level 2 only the state is shown.
    kq_sys_setdebugmode(1);
    capture.console.clear();
    EXPECT_EQ(kq_zov_debugger(cls, 3), -2);
    for (const std::string &l : capture.console)
        EXPECT_EQ(l.find("(out of code)"), std::string::npos);
}

// The console buffer keeps each line's colour once the toolkit stands; the
// listing is the console mode's (any other mode opens the debugger window).
class kq_zovdisasmconsole : public kq_winboxtest {
protected:
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        kq_screen_setmode(kq_testwinbox_width, kq_testwinbox_height, 16, -1, "console");
        ASSERT_EQ(kq_driver_isconsolemode(), 1);
        // The console mode makes its frame buffer at its first use; made
        // now, it stands in for the one the bench counted.
        ASSERT_NE(kq_screen_getbuffer(), nullptr);
    }
    void TearDown() override
    {
        kq_sys_setdebugmode(1);
        while (kq_zov_getnbclass() > 0)
            kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
        kq_winboxtest::TearDown();
    }
};

// Makes the protected static sample() callable from the other fixture; no object of this type is
// made.
struct kq_zovdisasmaccess : kq_zovdisasm {
    using kq_zovdisasm::sample;
};

TEST_F(kq_zovdisasmconsole, the_line_of_the_break_is_listed_in_its_colour)
{
    kq_tzov *cls = kq_zovdisasmaccess::sample();
    kq_sys_setdebugmode(2); // the console debugger lists the code at level 2
    EXPECT_EQ(kq_zov_debugger(cls, 3), -2);
    std::vector<std::pair<std::string, int>> lines;
    for (int i = 0; i < kq_winbox_getconsolnbline(); i++) {
        char text[kq_winbox_consollinesize + 1];
        int colour = -1;
        kq_winbox_getconsolline(i, text, &colour);
        lines.push_back({text, colour});
    }
    // Searches from the newest line back, so the latest listing wins over earlier output with the
    // same start. The blank closing each start keeps 3:4 from matching 3:40, and -1 for no match
    // differs from the plain colour 0.
    auto colourof = [&](const std::string &start) {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->first.rfind(start, 0) == 0)
                return it->second;
        return -1;
    };
    EXPECT_EQ(colourof("3:4 "), kq_zov_listingcolour);
    EXPECT_EQ(colourof("2:3 "), 0);
    EXPECT_EQ(colourof("4:5 "), 0);
    EXPECT_EQ(colourof("-17:0 "), 0);
}

} // namespace
