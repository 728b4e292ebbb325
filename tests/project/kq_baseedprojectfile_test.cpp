/*
 * Checks how a whole project is saved to and loaded from a file of nested chunks, each a
 * four-letter tag, a 32-bit size and a body. One group of tests saves the project built by
 * makeproject, loads it and compares it through state(), a text image of the global
 * ptr_tbaseedproject. The other builds files byte by byte, to cover older string forms, refused
 * versions, impossible sizes and damaged data. The project, the pack level and the captured
 * console are shared state, so tests that loop free the project, and clear the console where they
 * search it, between rounds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseedbasic.h"
#include "kq_baseedproject.h"
#include "kq_baseedprojectfile.h"
#include "kq_crunch.h"
#include "kq_field.h"
#include "kq_mem.h"
#include "kq_sys.h"
#include "kq_testbasic.h"
#include "kq_texteditor.h"

namespace {

using namespace kq_chunkbytes;
using bytes = std::string;

// Copies the bytes, as the offset need not be aligned for an int32_t. The caller must make sure
// that four bytes are left at that offset.
int32_t get32(const bytes &b, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// ---- hand-made files ----

// The three string forms: 512 raw bytes, the older packed one (uint16
// length, uint16 packed size, level 3) and the current one.
bytes rawstring(const std::string &s)
{
    // The text may have at most 512 characters, as the subtraction is unsigned and would wrap
    // beyond that. "first" becomes 5 characters and 507 zeros.
    return s + bytes(512 - s.size(), '\0');
}

// The stored length counts the closing zero, so "first" is written with length 6, ahead of the
// size of its packed stream.
bytes v21string(const std::string &s)
{
    const bytes plain = s + bytes(1, '\0');
    const bytes stream = packed(plain, 3);
    return le16(static_cast<int>(plain.size())) + le16(static_cast<int>(stream.size())) + stream;
}

// Differs from v21string in the level and in the width of the packed size, now 4 bytes, so the
// stream starts at byte 6 instead of 4. A reader that picks the wrong form loses its place in the
// chunk.
bytes packedstring(const std::string &s)
{
    const bytes plain = s + bytes(1, '\0');
    const bytes stream = packed(plain, 6);
    return le16(static_cast<int>(plain.size())) + le32(static_cast<int>(stream.size())) + stream;
}

// One class as the list holds it, its strings in the form given.
bytes handclass(bytes (*form)(const std::string &), const std::string &level, int32_t flags, int objectsize)
{
    // POSI holds the cursor's column, then its line. ZOXB comes last with its size ahead of the
    // code, so with an object size of 0 the class ends in that size; the refused sizes test
    // patches it there.
    return chunk("LEVL", form(level)) + chunk("ZOXN", form("z.zox")) + chunk("LOCA", form("")) +
           chunk("FLAG", le32(flags)) + chunk("POSI", le32(4) + le32(9)) + chunk("ETXT", "") +
           chunk("ZOXB", le32(objectsize) + bytes(static_cast<size_t>(objectsize > 0 ? objectsize : 0), 'Z'));
}

bytes handfile(const bytes &children)
{
    return chunk("PRJT", children);
}

// The chunk tags from..to, the containers opened.
std::string dump(const bytes &b, size_t from, size_t to)
{
    std::string out;
    // A chunk's size counts its own 8 bytes of tag and size, so adding it to the start gives the
    // next chunk. BASI has a 4-byte class count before its children, hence 12 instead of 8. The
    // input must be well formed, because a size of 0 would not move the loop on.
    while (from + 8 <= to) {
        const std::string tag = b.substr(from, 4);
        const size_t end = from + static_cast<size_t>(get32(b, from + 4));
        out += out.empty() ? tag : " " + tag;
        if (tag == "PRJT" || tag == "MFLD")
            out += "(" + dump(b, from + 8, end) + ")";
        else if (tag == "BASI")
            out += "(" + dump(b, from + 12, end) + ")";
        from = end;
    }
    return out;
}

class kq_baseedprojectfile : public kq_testproject {
protected:
    // Installs an options field with the pack level at 6 before a test saves anything; the tests
    // then change the level through kq_sys_setpack.
    void SetUp() override
    {
        kq_testproject::SetUp();
        options = kq_field_new();
        kq_field_insertkey(options, "tolvenar_pack", "6", "int1limit(0,6)");
        kq_sys_setfield(options);
    }
    // The options are detached from the system before they are freed, so it is not left holding a
    // freed field.
    void TearDown() override
    {
        kq_baseed_freeproject();
        kq_sys_setfield(nullptr);
        kq_field_free(options);
        kq_testproject::TearDown();
    }
    // A field, a 10 KiB header and three classes: one without a document,
    // one with 1 KiB of object code; named in their sorted order.
    void makeproject()
    {
        kq_tfield *field = kq_field_new();
        kq_field_insertkey(field, "level0", "a.bse,helper.scn", "string");
        kq_field_insertkey(field, "autoloadconfig", "0", "bool");
        // The project holds the field from here on, so it is not freed in this method; closing the
        // project lets it go.
        kq_baseed_projectsetfield(field);
        auto *header = static_cast<uint8_t *>(kq_mem_alloc(10240));
        // The i / 97 term shifts the pattern every 97 bytes, so it does not simply repeat every
        // 251. Byte 100 is (700 + 1) % 251 = 199.
        for (int i = 0; i < 10240; i++)
            header[i] = static_cast<uint8_t>((i * 7 + i / 97) % 251);
        ptr_tbaseedproject.precompiledheader = header;
        ptr_tbaseedproject.precompiledheadersize = 10240;
        const int none = kq_baseed_insertbasic();
        // A new class comes with a document. It is freed and its pointer cleared, which gives the
        // save a class that has none.
        kq_winbox_texteditorfree(kq_baseed_getindexedbasic(none));
        ptr_tbaseedproject.basic[none].document = nullptr;
        kq_baseed_basicsetlevel(none, "nodoc");
        const int a = kq_testbasic_add("alpha.zov", "class alpha\nlabel main\n  end 0");
        kq_baseed_basicsetlevel(a, "level one");
        kq_baseed_basicsetzoxname(a, "alpha.zox");
        kq_baseed_basicsetlocation(a, "src/alpha.zov");
        kq_baseed_basicsetflagcompile(a);
        kq_baseed_basicsetflagautosave(a);
        kq_baseed_basicsetpos(a, 3, 7);
        auto *code = static_cast<uint8_t *>(kq_mem_alloc(1024));
        // Runs from 255 down to 0 four times, so the object code contains zero bytes and a copy
        // that stopped at one would show up in state().
        for (int i = 0; i < 1024; i++)
            code[i] = static_cast<uint8_t>(255 - i % 256);
        kq_baseed_basicsetobject(a, 1024, code);
        // Gets no level, output name, location or object code, so empty strings and a zero size go
        // through the file as well.
        const int z = kq_testbasic_add("zeta.zov", "; z\nclass zeta");
        kq_baseed_basicsetflagrecompile(z);
    }
    // The length goes in front because the bytes may contain zeros or line ends. With a length of
    // 0 the pointer is not read, so it may be null.
    static std::string bytestext(const void *b, int n)
    {
        return std::to_string(n) + ":" + (n > 0 ? std::string(static_cast<const char *>(b), static_cast<size_t>(n)) : "");
    }
    // Everything of the project that the file holds, as text.
    static std::string state()
    {
        std::string s;
        const kq_tbaseedproject &p = ptr_tbaseedproject;
        for (int i = 0; p.projectfield != nullptr && i < kq_field_getnbkey(p.projectfield); i++) {
            char line[4096] = {};
            kq_field_getkeyline(p.projectfield, i, line);
            s += std::string("key ") + line + "\n";
        }
        s += "header " + bytestext(p.precompiledheader, p.precompiledheadersize) + "\n";
        for (int i = 0; i < kq_baseed_getnbbasic(); i++) {
            const kq_tbaseedbasic &e = p.basic[i];
            s += "class " + std::to_string(e.flags) + " [" + e.level + "] [" + e.zoxname + "] [" + e.location + "] " +
                 std::to_string(e.cursorcolumn) + "," + std::to_string(e.cursorline) + " ";
            // A class without a document reads differently here from one whose document is empty,
            // so a load that mixed them up would fail the comparison.
            s += e.document != nullptr ? std::string(kq_winbox_texteditorgetname(e.document)) + ":" + kq_testbasic_text(i)
                                       : "(none)";
            s += " " + bytestext(e.object, e.objectsize) + "\n";
        }
        return s;
    }
    // Compares whole lines, so a message has to match to the last character.
    bool said(const std::string &line) const
    {
        return std::find(capture.console.begin(), capture.console.end(), line) != capture.console.end();
    }
    kq_tfield *options = nullptr;
};

TEST_F(kq_baseedprojectfile, a_project_written_and_read_gives_its_classes_header_and_field_and_writes_the_same_bytes)
{
    for (int pack : {0, 6}) {
        SCOPED_TRACE(pack);
        kq_sys_setpack(pack);
        makeproject();
        const std::string before = state();
        ASSERT_EQ(kq_baseed_saveproject("p.prj"), 0);
        EXPECT_EQ(kq_sys_getpack(), pack) << "the level is back after the classes";
        // The classes reversed load in their names' order all the same.
        std::reverse(ptr_tbaseedproject.basic, ptr_tbaseedproject.basic + 3);
        ASSERT_EQ(kq_baseed_saveproject("reversed.prj"), 0);
        kq_baseed_freeproject();

        const bytes file = readall(dir / "p.prj");
        std::string classes;
        // Seven chunks are expected for each of the three classes, even for the one without a
        // document and those without object code.
        for (int i = 0; i < 3; i++)
            classes += " LEVL ZOXN LOCA FLAG POSI ETXT ZOXB";
        EXPECT_EQ(dump(file, 0, file.size()), "PRJT(VERS PACK MFLD(FIEL) PCHD BASI(" + classes.substr(1) + "))");
        // The PRJT header takes 8 bytes and the VERS header 8 more, so the version is at 16. VERS
        // ends at 20, and PACK's value follows its own header at 28.
        EXPECT_EQ(get32(file, 16), 12548);
        EXPECT_EQ(get32(file, 28), pack);

        EXPECT_EQ(kq_baseed_loadproject(nullptr, "reversed.prj"), nullptr);
        EXPECT_EQ(state(), before);
        kq_baseed_freeproject();
        EXPECT_EQ(kq_baseed_loadproject(nullptr, "p.prj"), nullptr);
        EXPECT_EQ(state(), before);
        // Saving what was just loaded must give the same bytes, which also catches data that
        // state() does not show. The pack level is unchanged, as it is written into the file.
        ASSERT_EQ(kq_baseed_saveproject("again.prj"), 0);
        EXPECT_EQ(readall(dir / "again.prj"), file);
        // makeproject adds to the open project, so the next round has to start from a closed one
        // to have three classes again.
        kq_baseed_freeproject();
    }
}

TEST_F(kq_baseedprojectfile, the_header_is_stored_crunched_at_the_files_level_with_no_packed_size)
{
    for (int pack : {0, 6}) {
        kq_sys_setpack(pack);
        makeproject();
        ASSERT_EQ(kq_baseed_saveproject("p.prj"), 0);
        kq_baseed_freeproject();
        const bytes file = readall(dir / "p.prj");
        // The search starts behind the PRJT header, so 0 can stand for "not found", and its limit
        // keeps the four compared bytes inside the file.
        const size_t at = file.size() - 1;
        size_t pchd = 0;
        for (size_t i = 8; i + 4 < at; i++)
            if (std::memcmp(file.data() + i, "PCHD", 4) == 0) {
                pchd = i;
                break;
            }
        ASSERT_NE(pchd, 0u);
        // The first int of the body is the unpacked size at both levels. The chunk's own size is 8
        // bytes of tag and size, 4 for that int, and the data: 12 + 10240 when stored plainly,
        // less when crunched. No second int gives the packed size.
        EXPECT_EQ(get32(file, pchd + 8), 10240);
        if (pack == 0)
            EXPECT_EQ(get32(file, pchd + 4), 12 + 10240);
        else
            EXPECT_LT(get32(file, pchd + 4), 12 + 10240) << "crunched";
    }
}

// ---- files of other writers ----

TEST_F(kq_baseedprojectfile, a_file_without_prjt_closes_the_open_project_first_then_says_so)
{
    kq_baseed_projectsetfield(kq_field_new());
    writeall(dir / "x.prj", chunk("BASE", le32(0)));
    kq_tbase *mine = kq_base_new();
    // The load fails, yet the open project is already closed by then. The level passed in is
    // handed back untouched, so the test still has to free it.
    EXPECT_EQ(kq_baseed_loadproject(mine, "x.prj"), mine);
    EXPECT_EQ(kq_baseed_projectgetfield(), nullptr);
    EXPECT_TRUE(said("kq_baseed_loadproject() error: [PRJT] not found!"));
    kq_base_free(mine);
}

TEST_F(kq_baseedprojectfile, a_missing_or_empty_file_keeps_the_open_project_and_the_current_level_is_null)
{
    kq_tfield *field = kq_field_new();
    kq_baseed_projectsetfield(field);
    writeall(dir / "empty.prj", "");
    kq_tbase *mine = kq_base_new();
    // Unlike a file with the wrong tag, one that is empty or absent is turned down before the open
    // project is closed, so the field set above must still be the same pointer.
    EXPECT_EQ(kq_baseed_loadproject(mine, "empty.prj"), mine);
    EXPECT_EQ(kq_baseed_loadproject(mine, "missing.prj"), mine);
    EXPECT_EQ(kq_baseed_projectgetfield(), field);
    kq_baseed_setptrbase(mine);
    writeall(dir / "ok.prj", handfile(chunk("VERS", le32(12548))));
    // Once made current, the level is closed by the load, so this test does not free it as the one
    // above does. A VERS chunk alone is enough for the load to succeed.
    EXPECT_EQ(kq_baseed_loadproject(mine, "ok.prj"), nullptr);
    EXPECT_EQ(kq_baseed_getptrbase(), nullptr) << "closed with the project";
}

TEST_F(kq_baseedprojectfile, versions_above_the_engines_are_refused)
{
    for (int version : {12549, 12548}) {
        writeall(dir / "v.prj",
                 handfile(chunk("VERS", le32(version)) + chunk("BASI", le32(1) + handclass(packedstring, "L", 1, 2))));
        // The refused version runs first; its warning would otherwise still be found in the round
        // for the accepted one.
        capture.console.clear();
        EXPECT_EQ(kq_baseedprojectfile_read("v.prj"), version == 12548 ? 0 : -1) << version;
        EXPECT_EQ(said("kq_baseed_loadproject() warning: newer version found."), version == 12549);
        EXPECT_EQ(kq_baseed_getnbbasic(), version == 12548 ? 1 : 0);
        kq_baseedprojectfile_free();
    }
}

// The strings' form follows the writer's version: none (5888), 7000, 12548.
TEST_F(kq_baseedprojectfile, each_writers_string_form_is_read)
{
    // An empty version leaves the VERS chunk out. The list member is the tag of the class list, so
    // the last row shows that SCPT is read just as BASI is.
    struct row {
        const char *name;
        bytes version;
        bytes (*form)(const std::string &);
        const char *list;
    };
    const row rows[] = {
        {"no VERS", "", rawstring, "BASI"},
        {"7000", chunk("VERS", le32(7000)), v21string, "BASI"},
        {"12548", chunk("VERS", le32(12548)), packedstring, "BASI"},
        {"SCPT", chunk("VERS", le32(12548)), packedstring, "SCPT"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Two classes with different flags and code sizes: if the strings of the first were read
        // in the wrong form, the second would start at the wrong byte and its values would not
        // match.
        const bytes list = le32(2) + handclass(r.form, "first", 3, 5) + handclass(r.form, "second", 6, 0);
        writeall(dir / "f.prj", handfile(r.version + chunk(r.list, list)));
        ASSERT_EQ(kq_baseedprojectfile_read("f.prj"), 0);
        ASSERT_EQ(kq_baseed_getnbbasic(), 2);
        EXPECT_STREQ(kq_baseed_basicgetlevel(0), "first");
        EXPECT_STREQ(kq_baseed_basicgetlevel(1), "second");
        EXPECT_STREQ(kq_baseed_basicgetzoxname(1), "z.zox");
        EXPECT_EQ(ptr_tbaseedproject.basic[0].flags, 3);
        EXPECT_EQ(ptr_tbaseedproject.basic[1].flags, 6);
        EXPECT_EQ(ptr_tbaseedproject.basic[0].objectsize, 5);
        EXPECT_EQ(ptr_tbaseedproject.basic[1].cursorline, 9);
        kq_baseedprojectfile_free();
    }
}

TEST_F(kq_baseedprojectfile, without_pack_the_header_is_read_as_stored)
{
    writeall(dir / "h.prj", handfile(chunk("VERS", le32(12548)) + chunk("PCHD", le32(5) + "hello")));
    ASSERT_EQ(kq_baseedprojectfile_read("h.prj"), 0);
    ASSERT_EQ(ptr_tbaseedproject.precompiledheadersize, 5);
    // The header has no closing zero, so the string is built with its explicit length.
    EXPECT_EQ(std::string(static_cast<char *>(ptr_tbaseedproject.precompiledheader), 5), "hello");
    EXPECT_EQ(ptr_tbaseedproject.projectfield, nullptr) << "no MFLD, no field";
}

// Sizes the file cannot hold are refused with a warning before anything
// is allocated, and the rest of the file is still read.
TEST_F(kq_baseedprojectfile, sizes_the_file_cannot_hold_are_refused_with_a_warning)
{
    // A null warning marks the row whose object code size is patched below and whose warning names
    // ZOXB.
    struct row {
        const char *name;
        bytes child;
        const char *warning;
    };
    const bytes good = handclass(packedstring, "kept", 1, 0);
    const row rows[] = {
        {"header 2^31-1", chunk("PCHD", le32(0x7fffffff) + "abc"), "[PCHD] size refused."},
        {"header -6", chunk("PCHD", le32(-6) + "abc"), "[PCHD] size refused."},
        {"header unyielded", chunk("PCHD", le32(9) + "abc"), "[PCHD] size refused."},
        {"code 2^31-1", chunk("BASI", le32(1) + handclass(packedstring, "c", 1, 0)), nullptr},
        {"count 2^31-1", chunk("BASI", le32(0x7fffffff) + good), "script class count refused."},
        {"count -6", chunk("BASI", le32(-6) + good), "script class count refused."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        bytes child = r.child;
        if (r.warning == nullptr) {
            // The code's stored size: the last 4 bytes' int before the payload.
            child.replace(child.size() - 4, 4, le32(0x7ffffff0));
        }
        writeall(dir / "s.prj", handfile(chunk("VERS", le32(12548)) + chunk("PACK", le32(0)) + child));
        capture.console.clear();
        // A refused size does not make the read fail: it returns 0, and only the chunk concerned
        // leaves nothing behind.
        ASSERT_EQ(kq_baseedprojectfile_read("s.prj"), 0);
        const std::string warning =
            std::string("kq_baseed_loadproject() warning: ") + (r.warning != nullptr ? r.warning : "[ZOXB] size refused.");
        EXPECT_TRUE(said(warning)) << warning;
        EXPECT_EQ(ptr_tbaseedproject.precompiledheadersize, 0);
        EXPECT_EQ(ptr_tbaseedproject.precompiledheader, nullptr);
        // Runs zero times if no class was taken in, as a refused count may leave the list empty.
        for (int i = 0; i < kq_baseed_getnbbasic(); i++)
            EXPECT_EQ(ptr_tbaseedproject.basic[i].objectsize, 0);
        kq_baseedprojectfile_free();
    }
}

// Cut and flipped files are read without a fault and leave nothing behind
// once freed.
TEST_F(kq_baseedprojectfile, cut_and_flipped_files_read_safely)
{
    makeproject();
    ASSERT_EQ(kq_baseed_saveproject("p.prj"), 0);
    kq_baseed_freeproject();
    const bytes file = readall(dir / "p.prj");
    std::vector<bytes> inputs;
    // The step grows with the length, so the cuts are dense in the first headers and sparse in the
    // long data: 0 to 5 one by one, then 7, 9, 11, 14.
    for (size_t n = 0; n < file.size(); n += 1 + n / 5)
        inputs.emplace_back(file.begin(), file.begin() + static_cast<long>(n));
    // Flips the lowest bit, the highest bit or all bits of a byte, again densest near the start.
    // In a size field the highest bit of the last byte makes the number negative.
    for (size_t at = 0; at < file.size(); at += 1 + at / 9)
        for (uint8_t mask : {0x01, 0x80, 0xff}) {
            bytes b = file;
            b[at] = static_cast<char>(b[at] ^ mask);
            inputs.push_back(b);
        }
    for (const bytes &b : inputs) {
        writeall(dir / "f.prj", b);
        // The result is not checked, since some changes leave a readable file and others do not.
        // Freeing after each read keeps a partly loaded project out of the next round.
        kq_baseedprojectfile_read("f.prj");
        kq_baseedprojectfile_free();
    }
    // Guards the test itself: a much shorter saved file would leave few inputs and prove little.
    EXPECT_GT(inputs.size(), 200u);
}

} // namespace
