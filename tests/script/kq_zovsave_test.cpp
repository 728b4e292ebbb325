/*
 * Checks that a compiled script class survives being written to disk and read back. take() turns a
 * loaded class into text that can be compared across loads, and walk() splits the written bytes
 * into tagged chunks, so both the layout and the reloaded class can be examined. The tests cover
 * single, whole-list and failed saves, packed, enciphered and linked files, and the memory
 * optimisation that drops names. The fixture frees its classes and removes its files after each
 * test; within a test a class is freed before its file is loaded again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_stringarray.h"
#include "kq_stringarraychunck.h"
#include "kq_sys.h"
#include "kq_testzovclass.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_zov.h"
#include "kq_zovcall.h"
#include "kq_zovcompile.h"
#include "kq_zovtools.h"

namespace {

constexpr int idnop = 1;
constexpr int idgoto = 2;
constexpr int idend = 11;
constexpr int idmov = 20;
constexpr int idadd = 27;
constexpr int idcallc = 77;

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Reads a disk or memory file whole. A count of zero or less gives empty bytes, and the buffer the
// loader handed out is released here, after its content is copied.
Bytes readall(const std::string &path)
{
    void *buffer = nullptr;
    int n = kq_file_load(path.c_str(), &buffer);
    Bytes out(static_cast<const uint8_t *>(buffer), static_cast<const uint8_t *>(buffer) + (n > 0 ? n : 0));
    if (buffer != nullptr)
        kq_mem_dealloc(buffer);
    return out;
}

// Joins four bytes, lowest first: 04 31 00 00 gives 12548. The top byte is widened to unsigned
// before the shift, since a set bit 31 would not fit an int. The caller must make sure that at + 3
// is inside b.
int32_t word(const Bytes &b, size_t at)
{
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

// payload is an offset into the whole byte vector, not into the enclosing chunk, so a found chunk
// can be handed straight back to walk() to get its children.
struct chunk {
    std::string tag;
    size_t payload; // offset of the payload
    size_t size;    // payload bytes
};

// The chunks side by side in [from, to).
std::vector<chunk> walk(const Bytes &b, size_t from, size_t to)
{
    std::vector<chunk> out;
    while (from + 8 <= to) {
        // A chunk is a four-letter tag, a length that counts its own 8 header bytes, and the
        // payload. A length of 0 would never move on and one past the end would read outside, so a
        // bad length stops the walk and what follows is left out of the result.
        int32_t length = word(b, from + 4);
        if (length < 8 || from + static_cast<size_t>(length) > to)
            break;
        out.push_back({std::string(reinterpret_cast<const char *>(&b[from]), 4), from + 8,
                       static_cast<size_t>(length) - 8});
        from += static_cast<size_t>(length);
    }
    return out;
}

std::vector<std::string> tags(const std::vector<chunk> &chunks)
{
    std::vector<std::string> out;
    for (const chunk &c : chunks)
        out.push_back(c.tag);
    return out;
}

// Gives the first chunk with that tag, or null. The pointer goes into the caller's vector, so it
// lasts only as long as that vector stays unchanged.
const chunk *find(const std::vector<chunk> &chunks, const char *tag)
{
    for (const chunk &c : chunks)
        if (c.tag == tag)
            return &c;
    return nullptr;
}

// The children of a class's ZOVX chunk in the order they must be written. A count chunk such as
// NLAB comes before the table it sizes, and empty tables are written too.
const std::vector<std::string> kq_zovchildren = {"VERS", "CLAS", "IMPO", "NSTK", "NSTD", "NLAB", "LABE",
                                                 "NKWD", "KYWD", "KYWT", "NTBS", "TABS", "NDTS", "DATS",
                                                 "NTAB", "TABL", "NDAT", "DATA", "NTBB", "TABB", "NDTB",
                                                 "DATB", "NVAR", "VARB", "ZSRC", "INFO"};

// What a class holds that a file must carry, as text.
struct snapshot {
    Lines code;
    Lines labels;
    Lines tables;
    Lines globals;
    // Needs C++20; the four lists are compared line by line, so order counts.
    bool operator==(const snapshot &) const = default;
};

std::string text(kq_tstringarray *t, int i)
{
    const char *s = kq_stringarray_getstring(t, i);
    return s != nullptr ? s : "(null)";
}

snapshot take(kq_tzov *cls)
{
    snapshot s;
    for (int a = 0; a < cls->nbinstruction; a++) {
        const kq_tzovinstruction &ins = cls->instructions[a];
        std::string line = std::to_string(ins.id) + "@" + std::to_string(ins.line) + "/" + std::to_string(ins.docline);
        for (int k = 0; k < ins.nboperand; k++) {
            const kq_tzovoperand &op = ins.operand[k];
            // The symbol goes in as text, so two classes compare equal by what their operands name
            // and not by a position in a table.
            line += " " + text(cls->symbols, op.symbol) + ":" + std::to_string(op.kind) + ":" +
                    std::to_string(op.membertype) + ":" + std::to_string(op.memberoffset);
            // These kinds hold plain numbers in i and f. Others may hold forms of an address,
            // which change with each load and would make equal classes differ.
            if (op.kind == kq_zov_codeint || op.kind == kq_zov_codefloat || op.kind == kq_zov_codelabel)
                line += ":" + std::to_string(op.i) + ":" + std::to_string(op.f);
        }
        s.code.push_back(line);
    }
    for (int i = 0; i < cls->nblabel; i++)
        s.labels.push_back(text(cls->labelnames, i) + "=" + std::to_string(cls->labels[i].address) + "/" +
                           std::to_string(cls->labels[i].line));
    for (int i = 0; i < cls->nbstring; i++)
        s.tables.push_back("s " + text(cls->stringnames, i) + "=" + std::string(cls->stringdata + cls->strings[i]));
    for (int i = 0; i < cls->nbdata; i++)
        s.tables.push_back("d " + text(cls->datanames, i) + "=" + std::to_string(cls->data[i]));
    for (int i = 0; i < cls->nbdatacell; i++)
        s.tables.push_back("c " + std::to_string(cls->datacells[i].i));
    for (int i = 0; i < cls->nbbyte; i++)
        s.tables.push_back("b " + text(cls->bytenames, i) + "=" + std::to_string(cls->bytes[i]));
    s.tables.push_back("B " + std::string(reinterpret_cast<const char *>(cls->bytedata), cls->nbbytedata));
    for (int i = 0; i < cls->nbvariable; i++) {
        int v = cls->variables[i];
        const kq_tzovvariable &cell = ptr_tzovcontainer.variables[v];
        std::string value = cell.type == kq_zov_typefloat ? std::to_string(cell.value.f)
                                                          : std::to_string(cell.value.i);
        s.globals.push_back(std::string(kq_zov_getvariablename(v)) + ":" + std::to_string(cell.type) + "=" + value);
    }
    return s;
}

// Running main gives 40 + 2 = 42 as the result of end. Counted from 0, the mov counter line is row
// 10, which the reload test reads back from the kept document. The source makes one label and
// three globals: an int, a float and a void.
const std::string kq_zovsource = "class demo\n"
                                 "dim counter,int\n"
                                 "dim ratio,float\n"
                                 "dim where,void\n"
                                 "conststring greeting,hello\n"
                                 "labeldata table\n"
                                 "dataint 5,-7\n"
                                 "labeldatabyte raw\n"
                                 "databyte 1,2,3\n"
                                 "label main\n"
                                 "  mov counter,40\n"
                                 "  add counter,2\n"
                                 "  mov ratio,1.5\n"
                                 "  mov where,greeting\n"
                                 "  end counter\n";

// Common ground for the save, tool and optimisation tests: it captures the console, remembers the
// files that path() hands out, and offers ways to compile, run and serialise a class.
class kq_zovsave : public kq_scratchheaptest {
protected:
    bool printed(const std::string &line) const
    {
        for (const std::string &l : capture.console)
            if (l == line)
                return true;
        return false;
    }
    kq_ttestcapture capture;
    // Held by pointer so that the hooks start after the base SetUp and end before the base
    // TearDown, which a plain member could not do.
    kq_testhooks *hooks = nullptr;
    void SetUp() override
    {
        kq_scratchheaptest::SetUp();
        hooks = new kq_testhooks(capture);
        kq_sys_setdebugmode(1);
    }
    void TearDown() override
    {
        if (HasFailure())
            for (const std::string &l : capture.console)
                std::printf("console: %s\n", l.c_str());
        // A test that stops early may leave the write limit on, so it is lifted before further
        // file work.
        kq_driver_setwritelimit(-1);
        for (const std::string &p : paths)
            kq_file_kill(p.c_str());
        // The classes go while the hooks and the scratch heap still exist.
        while (kq_zov_getnbclass() > 0)
            kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
        kq_plugin_callbackfree();
        delete hooks;
        kq_scratchheaptest::TearDown();
    }
    // Registers the name for removal in TearDown, whether or not the file ever gets made. The
    // string is returned by value, so later calls that grow paths do not disturb it.
    std::string path(const char *name)
    {
        paths.push_back(kq_testzov_tmp(name));
        return paths.back();
    }
    // The demo source compiled with its document kept.
    kq_tzov *compiled()
    {
        // The source is offered as a file in memory under the name given to the compiler, and
        // withdrawn once the compile has returned.
        kq_filememory_directinstall("demo.zov", kq_zovsource.data(), static_cast<int>(kq_zovsource.size()));
        kq_tzov *cls = kq_zov_compile("demo.zov");
        kq_filememory_uninstall("demo.zov");
        return cls;
    }
    // Starts at the address of main and gives the integer result. EXPECT is used because ASSERT
    // needs a function that returns void.
    static int runmain(kq_tzov *cls)
    {
        int main = kq_zov_getlabeladress(cls, "main");
        EXPECT_GE(main, 0);
        kq_zov_execute(cls, main, 0, 0.0f, nullptr);
        return kq_zov_getvariabledresult();
    }
    // One ZOVX chunk of the class in memory.
    static Bytes chunkof(kq_tzov *cls)
    {
        // The chunk writer needs an open handle, so a memory file stands in for a disk one; it is
        // closed before being read back, then removed.
        kq_filememory_directcreate("chunk.bin");
        int h = -1;
        kq_file_open("chunk.bin", &h, 0);
        kq_zov_savechunck(cls, h);
        kq_file_close(h);
        Bytes b = readall("chunk.bin");
        kq_filememory_uninstall("chunk.bin");
        return b;
    }
    std::vector<std::string> paths;
    // The chunk writer itself answers -1.
    static void filememory_chunk_fails(kq_tzov *cls)
    {
        kq_filememory_directcreate("chunk.bin");
        int h = -1;
        kq_file_open("chunk.bin", &h, 0);
        EXPECT_EQ(kq_zov_savechunck(cls, h), -1);
        kq_file_close(h);
        kq_filememory_uninstall("chunk.bin");
    }
};

// Main runs before the save, so the file carries the globals as they then stand, counter 42 and
// ratio 1.5, and not as the compile left them. The snapshot after the reload has to match that.
TEST_F(kq_zovsave, a_saved_class_has_its_children_in_order_and_loads_back_the_same)
{
    kq_tzov *cls = compiled();
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(cls->source, nullptr);
    ASSERT_EQ(cls->nblabel, 1);
    ASSERT_EQ(cls->nbvariable, 3);
    EXPECT_EQ(runmain(cls), 42);
    const snapshot before = take(cls);
    // The capacities are noted now because freeing the last class drops the stacks; the reload
    // must make the call stack at least as large again.
    const int stack = ptr_tzovcontainer.stackcapacity;
    const int stackdata = ptr_tzovcontainer.stackdatacapacity;
    const std::string file = path("demo.zox");
    ASSERT_EQ(kq_zov_save(cls, file.c_str()), 0);

    Bytes b = readall(file);
    std::vector<chunk> top = walk(b, 0, b.size());
    ASSERT_EQ(tags(top), std::vector<std::string>{"ZOVX"});
    std::vector<chunk> children = walk(b, top[0].payload, top[0].payload + top[0].size);
    EXPECT_EQ(tags(children), kq_zovchildren);
    ASSERT_EQ(children.size(), kq_zovchildren.size());
    EXPECT_EQ(word(b, find(children, "VERS")->payload), 12548);
    EXPECT_EQ(word(b, find(children, "NSTK")->payload), stack);
    EXPECT_EQ(word(b, find(children, "NSTD")->payload), stackdata);
    // An instruction takes 16 bytes (line, docline, id, operand count) and each operand 28, seven
    // words of four: a mov with two operands takes 72.
    size_t expected = 0;
    for (int a = 0; a < cls->nbinstruction; a++)
        expected += 16 + 28 * static_cast<size_t>(cls->instructions[a].nboperand);
    EXPECT_EQ(find(children, "KYWD")->size, expected);
    EXPECT_EQ(word(b, find(children, "NKWD")->payload), cls->nbinstruction);
    // The document inside, packed at level 2.
    const chunk *zsrc = find(children, "ZSRC");
    std::vector<chunk> etxt = walk(b, zsrc->payload, zsrc->payload + zsrc->size);
    ASSERT_EQ(tags(etxt), std::vector<std::string>{"ETXT"});
    std::vector<chunk> document = walk(b, etxt[0].payload, etxt[0].payload + etxt[0].size);
    const chunk *pack = find(document, "PACK");
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(word(b, pack->payload), 2);

    kq_zov_free(cls);
    ASSERT_EQ(kq_zov_getnbclass(), 0);
    kq_tzov *back = kq_zov_load(file.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "demo");
    EXPECT_EQ(take(back), before);
    ASSERT_NE(back->source, nullptr);
    char *line = nullptr;
    kq_winbox_texteditorgetline(back->source, &line, nullptr, nullptr, 10);
    EXPECT_STREQ(line, "  mov counter,40");
    EXPECT_GE(ptr_tzovcontainer.stackcapacity, stack);
    EXPECT_EQ(runmain(back), 42);
    EXPECT_FLOAT_EQ(kq_zov_getvariablefloat(back->variables[1]), 1.5f);
}

// Builds the expected bytes by hand and compares the whole chunk, so a change of order, width or
// count in the writer shows. The class has one entry in each named table and one global of each
// type 0, 1 and 2.
TEST_F(kq_zovsave, the_chunk_is_byte_for_byte_what_the_reader_expects)
{
    kq_ttestzovclass s;
    s.name = "b";
    s.code = {{idmov, {"b::x", "-3"}}, {idend, {"0"}}};
    s.labels = {{"top", 1}};
    s.strings = {{"s", "ab"}};
    s.data = {{"d", {9}}};
    s.bytes = {{"y", "z"}};
    s.variables = {{"b::x", 0, 7}, {"b::f", 1, 2}, {"b::p", 2, -1}};
    s.imports = {"m"};
    kq_tzov *cls = kq_testzov_build(s);
    kq_zov_compilesetallreference();
    cls->instructions[1].line = 5;
    cls->instructions[1].docline = 6;
    // Wider than 32 bits: the file keeps 0x456789ab and loses the 0x123 above it.
    ptr_tzovcontainer.variables[cls->variables[2]].value.l = 0x123456789abL;

    // The expected bytes, built from the format's own words.
    Bytes e;
    auto put = [&](int32_t v) {
        for (int i = 0; i < 4; i++)
            e.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    // The float's bits are copied, not converted: 2.0f goes out as the word 0x40000000.
    auto putf = [&](float x) {
        int32_t w;
        std::memcpy(&w, &x, 4);
        put(w);
    };
    // The length counts the closing zero: top is written as 4, then t, o, p and 0.
    auto puttext = [&](const std::string &t) {
        put(static_cast<int32_t>(t.size()) + 1);
        e.insert(e.end(), t.begin(), t.end());
        e.push_back(0);
    };
    // Start offsets of the chunks not yet ended, innermost last, so each end() closes the latest
    // begin().
    std::vector<size_t> open;
    auto begin = [&](const char *tag) {
        open.push_back(e.size());
        e.insert(e.end(), tag, tag + 4);
        put(0);
    };
    // Fills in the length that begin() left at 0, header included: a chunk with one word gets 12.
    auto end = [&]() {
        size_t at = open.back();
        open.pop_back();
        int32_t n = static_cast<int32_t>(e.size() - at);
        for (int i = 0; i < 4; i++)
            e[at + 4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * i));
    };
    auto child = [&](const char *tag, int32_t v) {
        begin(tag);
        put(v);
        end();
    };
    // Sub-formats of other modules: the packed string and the string table.
    auto foreign = [&](auto write) {
        // Lets the other module write its part into a scratch file inside a WRAP chunk, then takes
        // over everything but that chunk's 8 header bytes.
        kq_filememory_directcreate("part.bin");
        int h = -1;
        kq_file_open("part.bin", &h, 0);
        kq_filechunck_openwrite(h, "WRAP");
        write(h);
        kq_filechunck_close(h);
        kq_file_close(h);
        Bytes part = readall("part.bin");
        kq_filememory_uninstall("part.bin");
        e.insert(e.end(), part.begin() + 8, part.end());
    };
    const kq_tzovcontainer &c = ptr_tzovcontainer;
    begin("ZOVX");
    child("VERS", 12548);
    begin("CLAS");
    foreign([&](int h) { kq_filechunck_writepackedstring(h, "b"); });
    end();
    begin("IMPO");
    foreign([&](int h) { kq_stringarray_savechunck(cls->imports, h); });
    end();
    child("NSTK", c.stackcapacity);
    child("NSTD", c.stackdatacapacity);
    child("NLAB", 1);
    begin("LABE");
    put(1);
    puttext("top");
    put(1);
    end();
    child("NKWD", 2);
    begin("KYWD");
    // The operand fields are taken from the class itself, since linking has filled in addresses
    // that no fixed number could foretell; what is checked here is the order and width of the
    // words.
    for (int a = 0; a < 2; a++) {
        const kq_tzovinstruction &ins = cls->instructions[a];
        put(ins.line);
        put(ins.docline);
        put(ins.id);
        put(ins.nboperand);
        for (int k = 0; k < ins.nboperand; k++) {
            const kq_tzovoperand &op = ins.operand[k];
            put(op.symbol);
            put(op.kind);
            put(op.i);
            putf(op.f);
            // The address is cut to its low 32 bits, as each operand field takes four bytes in the
            // file.
            put(static_cast<int32_t>(op.l));
            put(op.membertype);
            put(op.memberoffset);
        }
    }
    end();
    begin("KYWT");
    foreign([&](int h) { kq_stringarray_savechunck(cls->symbols, h); });
    end();
    child("NTBS", 1);
    begin("TABS");
    puttext("s");
    put(0);
    end();
    child("NDTS", 3);
    begin("DATS");
    e.insert(e.end(), {'a', 'b', 0});
    end();
    child("NTAB", 1);
    begin("TABL");
    puttext("d");
    put(0);
    end();
    child("NDAT", 1);
    begin("DATA");
    put(9);
    end();
    child("NTBB", 1);
    begin("TABB");
    puttext("y");
    put(0);
    end();
    child("NDTB", 1);
    begin("DATB");
    e.push_back('z');
    end();
    child("NVAR", 3);
    begin("VARB");
    // Each global is a name, a type and four bytes of value, written by type: 7 as an int, 2.0 as
    // float bits.
    puttext("b::x");
    put(0);
    put(7);
    puttext("b::f");
    put(1);
    putf(2.0f);
    puttext("b::p");
    put(2);
    put(static_cast<int32_t>(0x456789ab)); // the low word of the long
    end();
    begin("ZSRC");
    begin("ETXT");
    end();
    end();
    begin("INFO");
    for (char ch : std::string("Zov class"))
        e.push_back(static_cast<uint8_t>(ch));
    end();
    end();

    EXPECT_EQ(chunkof(cls), e);
    // A null class: an empty ZOVX.
    EXPECT_EQ(chunkof(nullptr), (Bytes{'Z', 'O', 'V', 'X', 8, 0, 0, 0}));
}

// Two classes go side by side into one file, each as its own ZOVX, and a load brings both back in
// that order as one link group of two. The globals are found by their short name v within each
// class.
TEST_F(kq_zovsave, saveall_writes_every_class_in_list_order_and_both_load)
{
    kq_ttestzovclass a;
    a.name = "first";
    a.code = {{idmov, {"$d0", "1"}}, {idend, {"$d0"}}};
    a.labels = {{"go", 0}};
    a.variables = {{"first::v", 0, 11}};
    kq_ttestzovclass b = a;
    b.name = "second";
    b.code = {{idmov, {"$d0", "2"}}, {idend, {"$d0"}}};
    b.variables = {{"second::v", 1, 4}};
    kq_testzov_build(a);
    kq_testzov_build(b);
    kq_zov_compilesetallreference();
    const std::string file = path("all.zox");
    // With handle -1 the call over the whole list must answer as the last class's own writer does;
    // with no class left it gives 0.
    EXPECT_EQ(kq_zov_saveallchunck(-1), kq_zov_savechunck(ptr_tzovcontainer.classes[1], -1));
    ASSERT_EQ(kq_zov_saveall(file.c_str()), 0);
    Bytes bytes = readall(file);
    std::vector<chunk> top = walk(bytes, 0, bytes.size());
    ASSERT_EQ(tags(top), (std::vector<std::string>{"ZOVX", "ZOVX"}));
    // payload lies 8 bytes after a chunk's start, so this says that no byte stands between the
    // two.
    EXPECT_EQ(top[0].payload + top[0].size, top[1].payload - 8);
    while (kq_zov_getnbclass() > 0)
        kq_zov_free(kq_zov_getindexedclass(0));
    EXPECT_EQ(kq_zov_saveallchunck(-1), 0);

    kq_tzov *first = kq_zov_load(file.c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(kq_zov_getnbclass(), 2);
    EXPECT_STREQ(kq_zov_getindexedclass(0)->name, "first");
    EXPECT_STREQ(kq_zov_getindexedclass(1)->name, "second");
    EXPECT_EQ(kq_zov_getnblink(first), 2);
    kq_tzov *second = kq_zov_getindexedclass(1);
    EXPECT_EQ(kq_zov_getvariableint(kq_zov_getnamedvariable(first, "v")), 11);
    EXPECT_FLOAT_EQ(kq_zov_getvariablefloat(kq_zov_getnamedvariable(second, "v")), 4.0f);
    kq_zov_execute(second, 0, 0, 0.0f, nullptr);
    EXPECT_EQ(kq_zov_getvariabledresult(), 2);
}

// Empty tables keep their chunks: the count reads 0 and the table's payload is empty, so the list
// of children is the same as for a full class. The empty document comes back as a null source.
TEST_F(kq_zovsave, a_class_without_labels_data_or_globals_round_trips)
{
    kq_ttestzovclass s;
    s.name = "bare";
    s.code = {{idend, {"0"}}};
    kq_tzov *cls = kq_testzov_build(s);
    kq_zov_compilesetallreference();
    const snapshot before = take(cls);
    Bytes b = chunkof(cls);
    std::vector<chunk> top = walk(b, 0, b.size());
    ASSERT_EQ(top.size(), 1u);
    std::vector<chunk> children = walk(b, top[0].payload, top[0].payload + top[0].size);
    EXPECT_EQ(tags(children), kq_zovchildren);
    for (const char *tag : {"NLAB", "NTBS", "NDTS", "NTAB", "NDAT", "NTBB", "NDTB", "NVAR"})
        EXPECT_EQ(word(b, find(children, tag)->payload), 0) << tag;
    for (const char *tag : {"LABE", "TABS", "DATS", "TABL", "DATA", "TABB", "DATB", "VARB"})
        EXPECT_EQ(find(children, tag)->size, 0u) << tag;
    const std::string file = path("bare.zox");
    ASSERT_EQ(kq_zov_save(cls, file.c_str()), 0);
    kq_zov_free(cls);
    kq_tzov *back = kq_zov_load(file.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(take(back), before);
    EXPECT_EQ(back->source, nullptr);
}

// Saving null succeeds and writes a bare header, yet a load of that file yields no class.
TEST_F(kq_zovsave, a_null_class_saves_an_empty_chunk)
{
    const std::string file = path("null.zox");
    ASSERT_EQ(kq_zov_save(nullptr, file.c_str()), 0);
    EXPECT_EQ(readall(file), (Bytes{'Z', 'O', 'V', 'X', 8, 0, 0, 0}));
    EXPECT_EQ(kq_zov_load(file.c_str()), nullptr);
}

TEST_F(kq_zovsave, a_failed_save_keeps_the_old_file)
{
    kq_tzov *cls = compiled();
    ASSERT_NE(cls, nullptr);
    const std::string one = path("kept.zox");
    const std::string all = path("keptall.zox");
    ASSERT_EQ(kq_zov_save(cls, one.c_str()), 0);
    ASSERT_EQ(kq_zov_saveall(all.c_str()), 0);
    const Bytes before = readall(one);
    const Bytes beforeall = readall(all);
    ASSERT_GT(before.size(), 100u);
    // The global is changed to 99 between the saves, so a file that got overwritten would differ.
    // The limit of 50 lies below the size of the first file, over 100 bytes, so the second write
    // cannot finish.
    kq_zov_setvariableint(cls->variables[0], 99);
    kq_driver_setwritelimit(50);
    EXPECT_EQ(kq_zov_save(cls, one.c_str()), -1);
    EXPECT_EQ(kq_zov_saveall(all.c_str()), -1);
    kq_driver_setwritelimit(-1);
    EXPECT_EQ(readall(one), before);
    EXPECT_EQ(readall(all), beforeall);
    EXPECT_FALSE(std::filesystem::exists(one + ".tmp"));
    kq_zov_free(cls);
    kq_tzov *back = kq_zov_load(one.c_str());
    ASSERT_NE(back, nullptr);
    // 0 is the value at the first save; 99 never reached the file.
    EXPECT_EQ(kq_zov_getvariableint(back->variables[0]), 0);
}

// The code block that cannot be had (its size past 32 bits) fails the save,
// though every write after it goes through and resets the file layer's
// error: the outcome is the writer's own.
TEST_F(kq_zovsave, a_save_whose_code_block_fails_keeps_the_old_file)
{
    kq_tzov *cls = compiled();
    ASSERT_NE(cls, nullptr);
    const std::string one = path("codeless.zox");
    const std::string all = path("codelessall.zox");
    ASSERT_EQ(kq_zov_save(cls, one.c_str()), 0);
    ASSERT_EQ(kq_zov_saveall(all.c_str()), 0);
    const Bytes before = readall(one);
    const Bytes beforeall = readall(all);
    ASSERT_GT(cls->nbinstruction, 0);
    kq_tzovinstruction &first = cls->instructions[0];
    const int32_t operands = first.nboperand;
    first.nboperand = 80000000; // 28 bytes each: over 2 GiB, never allocated
    EXPECT_EQ(kq_zov_save(cls, one.c_str()), -1);
    EXPECT_EQ(kq_zov_saveall(all.c_str()), -1);
    filememory_chunk_fails(cls);
    // Put back before the class is freed in TearDown, since the count must match the operands that
    // exist.
    first.nboperand = operands;
    EXPECT_EQ(readall(one), before);
    EXPECT_EQ(readall(all), beforeall);
    EXPECT_FALSE(std::filesystem::exists(one + ".tmp"));
}

// kq_zov_includezov() leaves its compile open; kq_zov_compilezov() ends it, saves the result and
// frees the class, so none is loaded when the file is read back.
TEST_F(kq_zovsave, compilezov_finishes_the_compile_and_saves_its_class)
{
    kq_filememory_directinstall("demo.zov", kq_zovsource.data(), static_cast<int>(kq_zovsource.size()));
    ASSERT_EQ(kq_zov_includezov("demo.zov"), 0);
    kq_filememory_uninstall("demo.zov");
    const std::string file = path("made.zox");
    capture.console.clear();
    EXPECT_EQ(kq_zov_compilezov(file.c_str()), 0);
    EXPECT_EQ(kq_zov_getnbclass(), 0);
    EXPECT_TRUE(printed("Compiling..."));
    EXPECT_TRUE(printed("Saving executable:\"" + file + "\"..."));
    kq_tzov *back = kq_zov_load(file.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(runmain(back), 42);
}

// ---- tools ----

TEST_F(kq_zovsave, packing_an_empty_or_missing_file_writes_nothing)
{
    // Both failures are silent: -1, no output file and nothing on the console, where a normal pack
    // announces itself.
    const std::string empty = path("empty.zox");
    const std::string out = path("empty.zoz");
    kq_file_save(empty.c_str(), "", 0);
    {
        int h = -1;
        kq_file_open(empty.c_str(), &h, 0);
        kq_file_close(h);
    }
    capture.console.clear();
    EXPECT_EQ(kq_zov_packzoz(out.c_str(), empty.c_str()), -1);
    EXPECT_EQ(kq_zov_packzoc(out.c_str(), path("gone.zox").c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(capture.console.empty());
}

// Both packed forms must load through the same kq_zov_load() into an equal class. They differ in
// bytes and in flag bit 4, which only the class from the zoc file carries.
TEST_F(kq_zovsave, packed_and_enciphered_files_load_into_the_same_class)
{
    kq_tzov *cls = compiled();
    ASSERT_NE(cls, nullptr);
    const snapshot before = take(cls);
    const std::string plain = path("demo.zox");
    const std::string zoz = path("demo.zoz");
    const std::string zoc = path("demo.zoc");
    ASSERT_EQ(kq_zov_save(cls, plain.c_str()), 0);
    kq_zov_free(cls);
    capture.console.clear();
    EXPECT_EQ(kq_zov_packzoz(zoz.c_str(), plain.c_str()), 0);
    EXPECT_EQ(kq_zov_packzoc(zoc.c_str(), plain.c_str()), 0);
    EXPECT_EQ(capture.console, (Lines{"Packing:\"" + plain + "\" to \"" + zoz + "\"...",
                                      "Packing:\"" + plain + "\" to \"" + zoc + "\"..."}));
    EXPECT_NE(readall(zoz), readall(zoc));
    for (const std::string *file : {&zoz, &zoc}) {
        kq_tzov *back = kq_zov_load(file->c_str());
        ASSERT_NE(back, nullptr) << *file;
        EXPECT_EQ(take(back), before) << *file;
        EXPECT_EQ(runmain(back), 42);
        EXPECT_EQ(back->flags & 4u, file == &zoc ? 4u : 0u) << *file;
        kq_zov_free(back);
    }
}

// A game shipped as class files must run as its sources did: long data at
// both ends of the 32-bit word and abs of one operand give the same values
// from source, from each class-file kind and after the memory optimisation.
TEST_F(kq_zovsave, values_are_the_same_from_source_class_files_and_after_optimisation)
{
    // The long data are the largest and smallest signed 32-bit values, where a wrong sign
    // extension would show; abs is tried on an int (-5) and a float (-2.5).
    const std::string source = "class vals\nlabel main\n"
                               "labeldata high\ndatalong 0x7fffffff\nlabeldata low\ndatalong -0x80000000\n"
                               "dim a,long\ndim b,long\ndim x,int\ndim y,float\n"
                               "peeklong high,0\nmov a,$a0\npeeklong low,0\nmov b,$a0\n"
                               "mov x,-5\nabs x\nmov y,-2.5\nabs y\nreturn\n";
    kq_filememory_directinstall("vals.zov", source.data(), static_cast<int>(source.size()));
    kq_tzov *cls = kq_zov_compile("vals.zov");
    kq_filememory_uninstall("vals.zov");
    ASSERT_NE(cls, nullptr);
    auto check = [&](kq_tzov *c, const std::string &from) {
        // Cleared before each run, so values left by an earlier run or carried in the file cannot
        // pass for fresh ones.
        for (const char *name : {"a", "b", "x"})
            kq_zov_setvariablelong(kq_zov_getnamedvariable(c, name), 0);
        kq_zov_setvariablefloat(kq_zov_getnamedvariable(c, "y"), 0.0f);
        runmain(c);
        EXPECT_EQ(kq_zov_getvariablelong(kq_zov_getnamedvariable(c, "a")), 0x7fffffffL) << from;
        EXPECT_EQ(kq_zov_getvariablelong(kq_zov_getnamedvariable(c, "b")), -0x80000000L) << from;
        EXPECT_EQ(kq_zov_getvariableint(kq_zov_getnamedvariable(c, "x")), 5) << from;
        EXPECT_EQ(kq_zov_getvariablefloat(kq_zov_getnamedvariable(c, "y")), 2.5f) << from;
    };
    check(cls, "source");
    const std::string plain = path("vals.zox");
    const std::string zoz = path("vals.zoz");
    const std::string zoc = path("vals.zoc");
    // Saved before the optimisation, which drops the names a later load needs.
    ASSERT_EQ(kq_zov_save(cls, plain.c_str()), 0);
    kq_zov_optimizememory(cls);
    // check() looks up main and the globals by name, so those names must outlive the optimisation
    // in memory.
    check(cls, "optimised");
    kq_zov_free(cls);
    EXPECT_EQ(kq_zov_packzoz(zoz.c_str(), plain.c_str()), 0);
    EXPECT_EQ(kq_zov_packzoc(zoc.c_str(), plain.c_str()), 0);
    for (const std::string *file : {&plain, &zoz, &zoc}) {
        kq_tzov *back = kq_zov_load(file->c_str());
        ASSERT_NE(back, nullptr) << *file;
        check(back, *file);
        kq_zov_optimizememory(back);
        check(back, *file + " optimised");
        kq_zov_free(back);
    }
}

TEST_F(kq_zovsave, linking_appends_the_whole_source_in_blocks)
{
    const std::string target = path("target.zox");
    const std::string head = "head";
    kq_file_save(target.c_str(), head.data(), static_cast<int>(head.size()));
    Bytes expected(head.begin(), head.end());
    // 64 KiB exactly, one byte more, and a short one: sizes at which a copy in blocks could lose
    // or repeat its last part. The target grows with each, so expected holds the sum of all that
    // went before.
    for (int n : {65536, 65537, 3}) {
        Bytes source(static_cast<size_t>(n));
        for (int i = 0; i < n; i++)
            source[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + n);
        const std::string src = path(("source" + std::to_string(n)).c_str());
        kq_file_save(src.c_str(), source.data(), n);
        capture.console.clear();
        kq_zov_linkzox(target.c_str(), src.c_str());
        EXPECT_EQ(capture.console, (Lines{"Linking:\"" + target + "\" with \"" + src + "\"..."}));
        expected.insert(expected.end(), source.begin(), source.end());
        EXPECT_EQ(readall(target), expected) << n;
    }
    capture.console.clear();
    const std::string gone = path("gone.zox");
    // A missing source only warns; the linking line is printed first and the target stays as it
    // was.
    kq_zov_linkzox(target.c_str(), gone.c_str());
    EXPECT_EQ(capture.console,
              (Lines{"Linking:\"" + target + "\" with \"" + gone + "\"...", "Warning, file not found!"}));
    EXPECT_EQ(readall(target), expected);
}

// A file made by appending one class file to another loads like one from a save of the whole list:
// both classes, in one group.
TEST_F(kq_zovsave, a_linked_file_of_two_class_files_loads_both)
{
    kq_ttestzovclass a;
    a.name = "one";
    a.code = {{idend, {"1"}}};
    kq_ttestzovclass b = a;
    b.name = "two";
    kq_tzov *first = kq_testzov_build(a);
    kq_tzov *second = kq_testzov_build(b);
    kq_zov_compilesetallreference();
    const std::string fa = path("one.zox");
    const std::string fb = path("two.zox");
    ASSERT_EQ(kq_zov_save(first, fa.c_str()), 0);
    ASSERT_EQ(kq_zov_save(second, fb.c_str()), 0);
    kq_zov_free(second);
    kq_zov_free(first);
    kq_zov_linkzox(fa.c_str(), fb.c_str());
    kq_tzov *back = kq_zov_load(fa.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(kq_zov_getnbclass(), 2);
    EXPECT_EQ(kq_zov_getnblink(back), 2);
}

// ---- memory optimisation ----

std::string kq_zovprobed;

// A native function the script can call: it notes the text of its first argument, followed by a
// semicolon, so the order and number of calls can be read from one string.
int kq_zovprobe()
{
    char text[512] = {};
    kq_zov_getargumentstringonly(0, text);
    kq_zovprobed += std::string(text) + ";";
    return 0;
}

class kq_zovoptimize : public kq_zovsave {
protected:
    // Code by index: 0 and 1 call probe with a global and a string, 2 jumps to label@2 at 4 over
    // the nop at 3, 4 stores 5 in x, and 5 ends with x. A document is attached so that its removal
    // can be seen. With group false the class is built outside a link group.
    kq_tzov *probed(bool group = true)
    {
        kq_ttestzovclass s;
        s.name = "opt";
        s.code = {{idcallc, {"probe", "opt::x"}}, {idcallc, {"probe", "string::hi there"}},
                  {idgoto, {"label@2"}},          {idnop, {}},
                  {idmov, {"opt::x", "5"}},       {idend, {"opt::x"}}};
        s.labels = {{"main", 0}, {"label@2", 4}};
        s.strings = {{"s", "ab"}};
        s.data = {{"d", {9}}, {"e", {1}}};
        s.bytes = {{"y", "z"}};
        s.variables = {{"opt::x", 0, 3}};
        kq_tzov *cls = kq_testzov_build(s, group);
        kq_zov_compilesetallreference();
        kq_zov_registerintfunction(cls, "probe", kq_zovprobe);
        cls->source = kq_winbox_texteditornew();
        kq_winbox_texteditorinsertline(cls->source, "main:", 0, -1, -1);
        kq_zovprobed.clear();
        return cls;
    }
    static Lines names(kq_tstringarray *t)
    {
        Lines out;
        for (int i = 0; i < kq_stringarray_getnbstring(t); i++)
            out.push_back(text(t, i));
        return out;
    }
};

// Names that running code does not need are replaced: label@2, the string, data and byte names,
// and the symbols, except a string literal, whose text is the value itself. main stays, so
// execution can still be started there by name.
TEST_F(kq_zovoptimize, names_go_the_code_keeps_running)
{
    kq_tzov *cls = probed();
    EXPECT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
    EXPECT_EQ(kq_zovprobed, "opt::x;hi there;");
    EXPECT_EQ(kq_zov_getlabeladress(cls, "label@2"), 4);

    EXPECT_EQ(kq_zov_optimizememory(cls), 0);
    EXPECT_EQ(names(cls->symbols), (Lines{"unreferenced", "string::hi there"}));
    EXPECT_EQ(kq_stringarray_ishashlistused(cls->symbols), 0);
    EXPECT_EQ(names(cls->labelnames), (Lines{"main", "@unreferenced"}));
    EXPECT_EQ(names(cls->stringnames), (Lines{"unreferenced"}));
    EXPECT_EQ(names(cls->datanames), (Lines{"unreferenced", "unreferenced"}));
    EXPECT_EQ(names(cls->bytenames), (Lines{"unreferenced"}));
    EXPECT_EQ(kq_stringarray_ishashlistused(ptr_tzovcontainer.variablenames), 0);
    EXPECT_EQ(cls->source, nullptr);
    // string:: is 8 letters long, so l must point at kept + 8, the text itself, inside the symbol
    // table as it is now. i and f are the int and float forms of that same address and have to
    // follow it.
    const kq_tzovoperand &str = cls->instructions[1].operand[1];
    const char *kept = kq_stringarray_getstring(cls->symbols, str.symbol);
    EXPECT_EQ(str.l, reinterpret_cast<long>(kept + 8));
    EXPECT_EQ(str.i, static_cast<int32_t>(reinterpret_cast<long>(kept + 8)));
    EXPECT_FLOAT_EQ(str.f, static_cast<float>(reinterpret_cast<long>(kept + 8)));

    kq_zovprobed.clear();
    // The label can no longer be found by name, but the goto at 2 still works, since its target is
    // held in the operand.
    EXPECT_EQ(kq_zov_getlabeladress(cls, "label@2"), -1);
    int main = kq_zov_getlabeladress(cls, "main");
    EXPECT_EQ(main, 0);
    kq_zov_setvariableint(cls->variables[0], 1);
    EXPECT_EQ(kq_zov_execute(cls, main, 0, 0.0f, nullptr), 0);
    // The first argument's text was only a name, so it now reads unreferenced; the literal is
    // kept.
    EXPECT_EQ(kq_zovprobed, "unreferenced;hi there;");
    EXPECT_EQ(kq_zov_getvariabledresult(), 5);

    // Once more: nothing further changes.
    const snapshot once = take(cls);
    const Lines symbols = names(cls->symbols);
    EXPECT_EQ(kq_zov_optimizememory(cls), 0);
    EXPECT_EQ(take(cls), once);
    EXPECT_EQ(names(cls->symbols), symbols);
    EXPECT_EQ(kq_zov_optimizememory(nullptr), 0);
}

TEST_F(kq_zovoptimize, an_optimised_class_keeps_running_after_other_classes_come_and_go)
{
    kq_ttestzovclass before;
    before.name = "before";
    before.code = {{idend, {"0"}}};
    before.variables = {{"before::a", 0, 1}, {"before::b", 0, 2}};
    kq_tzov *early = kq_testzov_build(before);
    kq_tzov *cls = probed();
    kq_zov_optimizememory(cls);
    // A load resolves every class again; a release renumbers the later globals.
    kq_ttestzovclass after;
    after.name = "after";
    after.code = {{idend, {"0"}}};
    after.variables = {{"after::z", 0, 9}};
    kq_testzov_build(after);
    // Linking again meets symbols that now read unreferenced, and must leave the optimised class's
    // operands bound as they were.
    kq_zov_compilesetallreference();
    // early held 384 and 385, so x moves from 386 to 384 and z from 387 to 385; x is therefore
    // looked up only after this.
    kq_zov_free(early);
    kq_zovprobed.clear();
    int x = kq_zov_getnamedvariable(cls, "x");
    ASSERT_GE(x, 0);
    kq_zov_setvariableint(x, 1);
    EXPECT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
    EXPECT_EQ(kq_zovprobed, "unreferenced;hi there;");
    EXPECT_EQ(kq_zov_getvariabledresult(), 5);
    EXPECT_EQ(kq_zov_getvariableint(x), 5);
    EXPECT_EQ(kq_zov_getvariableint(kq_zov_getnamedvariable(kq_zov_getindexedclass(1), "z")), 9);
}

TEST_F(kq_zovoptimize, references_to_other_classes_stay_until_their_class_goes)
{
    kq_ttestzovclass b;
    b.name = "b";
    b.code = {{idnop, {}}, {idend, {"0"}}};
    b.labels = {{"start", 1}};
    b.data = {{"bt", {7, 8}}};
    kq_tzov *clsb = kq_testzov_build(b);
    kq_ttestzovclass a;
    a.name = "a";
    a.code = {{5, {"b", "b::start"}}, {idnop, {"b::bt"}}, {idnop, {"class::b"}}, {idend, {"0"}}};
    kq_tzov *cls = kq_testzov_build(a);
    kq_zov_compilesetallreference();
    auto fields = [&]() {
        std::vector<long> out;
        for (int at : {0, 1, 2})
            for (int k = 0; k < cls->instructions[at].nboperand; k++) {
                const kq_tzovoperand &op = cls->instructions[at].operand[k];
                out.insert(out.end(), {op.kind, op.i, op.l});
            }
        return out;
    };
    const long low = static_cast<int32_t>(reinterpret_cast<long>(clsb)); // the int form of a pointer
    // Each row is kind, int form and address. A linked call holds the class and then the label,
    // with i the instruction index 1 and l its address; the data reference points at b's cells.
    const std::vector<long> linked = {-16, low, reinterpret_cast<long>(clsb),
                                      -17, 1,   reinterpret_cast<long>(clsb->instructions + 1),
                                      -13, 0,   reinterpret_cast<long>(clsb->datacells),
                                      -10, low, reinterpret_cast<long>(clsb)};
    ASSERT_EQ(fields(), linked);
    kq_zov_optimizememory(cls);
    kq_ttestzovclass other;
    other.name = "other";
    other.code = {{idend, {"0"}}};
    kq_testzov_build(other);
    kq_zov_compilesetallreference();
    EXPECT_EQ(fields(), linked);
    kq_zov_free(clsb);
    // Both call operands keep their kinds with i at -1, the data and class references fall to kind
    // -1 with i at 0, and every address is 0.
    EXPECT_EQ(fields(), (std::vector<long>{-16, -1, 0, -17, -1, 0, -1, 0, 0, -1, 0, 0}));
}

TEST_F(kq_zovoptimize, a_saved_optimised_class_has_an_empty_document_and_unreferenced_tables)
{
    kq_tzov *cls = probed();
    EXPECT_EQ(kq_zov_optimizememoryall(), 0);
    Bytes b = chunkof(cls);
    std::vector<chunk> top = walk(b, 0, b.size());
    std::vector<chunk> children = walk(b, top[0].payload, top[0].payload + top[0].size);
    const chunk *zsrc = find(children, "ZSRC");
    ASSERT_NE(zsrc, nullptr);
    EXPECT_EQ(
        Bytes(b.begin() + static_cast<long>(zsrc->payload), b.begin() + static_cast<long>(zsrc->payload + zsrc->size)),
        (Bytes{'E', 'T', 'X', 'T', 8, 0, 0, 0}));
    kq_zov_free(cls);

    // Without variables, native calls or other classes nothing needs a
    // name again: the class loads and runs as before.
    kq_ttestzovclass s;
    s.name = "bare";
    // The goto skips the nop and end gives 7, which still works after the reload although label@2
    // has lost its name.
    s.code = {{idgoto, {"label@2"}}, {idnop, {}}, {idend, {"7"}}};
    s.labels = {{"main", 0}, {"label@2", 2}};
    s.strings = {{"s", "ab"}};
    s.data = {{"d", {9}}, {"e", {1}}};
    s.bytes = {{"y", "z"}};
    kq_tzov *bare = kq_testzov_build(s);
    kq_zov_compilesetallreference();
    kq_zov_optimizememory(bare);
    const std::string file = path("opt.zox");
    ASSERT_EQ(kq_zov_save(bare, file.c_str()), 0);
    kq_zov_free(bare);
    kq_tzov *back = kq_zov_load(file.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->source, nullptr);
    EXPECT_EQ(names(back->stringnames), (Lines{"unreferenced"}));
    EXPECT_EQ(names(back->datanames), (Lines{"unreferenced", "unreferenced"}));
    EXPECT_EQ(names(back->labelnames), (Lines{"main", "@unreferenced"}));
    EXPECT_EQ(runmain(back), 7);
}

// Saved after the optimisation, a class loses the texts by which a load
// finds its variables and native functions: read back it would run as a
// silent no-op. The load refuses it with an error and reads the classes
// after it.
TEST_F(kq_zovoptimize, an_optimised_class_that_needs_its_names_is_refused_at_load)
{
    kq_tzov *cls = probed();
    kq_zov_optimizememory(cls);
    const std::string file = path("needs.zox");
    ASSERT_EQ(kq_zov_save(cls, file.c_str()), 0);
    kq_zov_free(cls);
    kq_ttestzovclass after;
    after.name = "after";
    after.code = {{idend, {"3"}}};
    kq_tzov *other = kq_testzov_build(after);
    kq_zov_compilesetallreference();
    const std::string second = path("after.zox");
    ASSERT_EQ(kq_zov_save(other, second.c_str()), 0);
    kq_zov_free(other);
    // The refused class comes first in the file, so the load has to pass over its chunk to reach
    // the second.
    kq_zov_linkzox(file.c_str(), second.c_str());

    capture.console.clear();
    kq_tzov *back = kq_zov_load(file.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "after");
    EXPECT_EQ(kq_zov_getnbclass(), 1);
    EXPECT_TRUE(printed("Error: an optimised class cannot run from its file"));
    EXPECT_TRUE(printed("kq_zov_loadchunck() error: names dropped by the memory optimisation, class: opt"));
    kq_zov_free(back);

    // Alone in its file, nothing comes back.
    const std::string alone = path("alone.zox");
    cls = probed();
    kq_zov_optimizememory(cls);
    ASSERT_EQ(kq_zov_save(cls, alone.c_str()), 0);
    kq_zov_free(cls);
    EXPECT_EQ(kq_zov_load(alone.c_str()), nullptr);
    EXPECT_EQ(kq_zov_getnbclass(), 0);
}

// The call works through the link group: a class in none keeps its symbols and document, and null
// gives 0.
TEST_F(kq_zovoptimize, link_optimises_the_group_and_nothing_outside_one)
{
    kq_tzov *alone = probed(false);
    const Lines symbols = names(alone->symbols);
    EXPECT_EQ(kq_zov_optimizememorylink(alone), 0);
    EXPECT_EQ(names(alone->symbols), symbols);
    EXPECT_NE(alone->source, nullptr);
    EXPECT_EQ(kq_zov_optimizememorylink(nullptr), 0);
    kq_zov_free(alone);

    kq_tzov *grouped = probed(true);
    EXPECT_EQ(kq_zov_optimizememorylink(grouped), 0);
    EXPECT_EQ(names(grouped->symbols), (Lines{"unreferenced", "string::hi there"}));
    EXPECT_EQ(grouped->source, nullptr);
}

} // namespace
