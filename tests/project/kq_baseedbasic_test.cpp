/*
 * Checks the editor's list of classes kept in the global project state: inserting, finding,
 * changing and deleting entries, and the few project values stored beside them. Compile-time
 * checks first pin the memory layout of an entry and the field order of the project. The tests
 * then work through the index-based functions and often look straight into the global structure to
 * see what was really stored. An entry owns its document and its object code, and the fixture
 * counts live blocks after each test to catch whatever was not released.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "kq_baseed.h"
#include "kq_baseedbasic.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_texteditor.h"

namespace fs = std::filesystem;

namespace {

// The stored layout other tools read: fields in this order, pointers
// pointer-sized.
static_assert(offsetof(kq_tbaseedbasic, flags) == 0);
// The flags are followed by padding up to pointer alignment. With 8-byte pointers the offsets run:
// document 8, level 16, zoxname 528, location 1040, cursorcolumn 1552, cursorline 1556, objectsize
// 1560, object 1568, and 1576 bytes in all.
static_assert(offsetof(kq_tbaseedbasic, document) == sizeof(void *));
static_assert(offsetof(kq_tbaseedbasic, level) == 2 * sizeof(void *));
static_assert(offsetof(kq_tbaseedbasic, zoxname) == offsetof(kq_tbaseedbasic, level) + 512);
static_assert(offsetof(kq_tbaseedbasic, location) == offsetof(kq_tbaseedbasic, zoxname) + 512);
static_assert(offsetof(kq_tbaseedbasic, cursorcolumn) == offsetof(kq_tbaseedbasic, location) + 512);
static_assert(offsetof(kq_tbaseedbasic, cursorline) == offsetof(kq_tbaseedbasic, cursorcolumn) + 4);
static_assert(offsetof(kq_tbaseedbasic, objectsize) == offsetof(kq_tbaseedbasic, cursorline) + 4);
// Eight bytes are reserved for the size so that the pointer after it falls on an 8-byte boundary,
// 1560 + 8 = 1568.
static_assert(offsetof(kq_tbaseedbasic, object) == offsetof(kq_tbaseedbasic, objectsize) + 8);
// Nothing may follow the object pointer. A field added at the end would change the entry size, and
// with it the position of each later entry in the array.
static_assert(sizeof(kq_tbaseedbasic) == offsetof(kq_tbaseedbasic, object) + sizeof(void *));
// For the project only the relative order of some fields is fixed, so sizes and distances between
// them may change.
static_assert(offsetof(kq_tbaseedproject, precompiledheader) < offsetof(kq_tbaseedproject, nbbasic));
static_assert(offsetof(kq_tbaseedproject, basic) < offsetof(kq_tbaseedproject, workingdirectory));
static_assert(offsetof(kq_tbaseedproject, projectfilename) < offsetof(kq_tbaseedproject, basicpassword));
static_assert(offsetof(kq_tbaseedproject, basicpassword) < offsetof(kq_tbaseedproject, projectfield));

// The project state is global, so it is zeroed both before and after each test to keep entries of
// one test from reaching the next.
class kq_baseedbasictest : public kq_dirtest {
protected:
    void SetUp() override
    {
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_lowmem_init(4u << 20);
        kq_scratchbuffer_install();
        kq_dirtest::SetUp();
        ptr_tbaseedproject = {};
    }
    void TearDown() override
    {
        // Deleting index 0 works until the list is empty because later entries move down. It has
        // to happen before the state is zeroed, which would lose the pointers to documents and
        // object code.
        while (kq_baseed_getnbbasic() > 0)
            kq_baseed_deletebasic(0);
        ptr_tbaseedproject = {};
        kq_dirtest::TearDown();
        kq_scratchbuffer_uninstall();
        // Counted after the entries are deleted and the scratch buffer uninstalled, and before the
        // low memory is reset, so what remains is what a test failed to release.
        EXPECT_EQ(liveblocks(), 0) << "blocks left behind";
        kq_lowmem_reset();
    }
    // n classes named name0.zov ...
    void classes(int n)
    {
        // The insert returns the new entry's index, which leads to its document, and the document
        // carries the name. The number in the name equals the index only when the list was empty
        // beforehand.
        for (int i = 0; i < n; i++)
            kq_winbox_texteditorsetname(kq_baseed_getindexedbasic(kq_baseed_insertbasic()),
                                        ("name" + std::to_string(i) + ".zov").c_str());
    }
};

// The second entry is the one inspected, which also shows that an insert into a list already in
// use starts from zeroes.
TEST_F(kq_baseedbasictest, a_new_entry_is_zero_but_its_empty_document_named_new_basic)
{
    EXPECT_EQ(kq_baseed_insertbasic(), 0);
    EXPECT_EQ(kq_baseed_insertbasic(), 1);
    ASSERT_EQ(kq_baseed_getnbbasic(), 2);
    const kq_tbaseedbasic &e = ptr_tbaseedproject.basic[1];
    EXPECT_EQ(e.flags, 0);
    EXPECT_STREQ(e.level, "");
    EXPECT_STREQ(e.zoxname, "");
    EXPECT_STREQ(e.location, "");
    // The OR is 0 only when all three numbers are 0.
    EXPECT_EQ(e.cursorcolumn | e.cursorline | e.objectsize, 0);
    EXPECT_EQ(e.object, nullptr);
    ASSERT_NE(e.document, nullptr);
    EXPECT_STREQ(kq_winbox_texteditorgetname(e.document), "New basic");
    EXPECT_EQ(kq_winbox_texteditorgetnbline(e.document), 0);
}

// Every accessor, with the indexes a caller gets wrong: the getters give 0
// or null and leave outputs alone, the setters change nothing.
TEST_F(kq_baseedbasictest, an_index_outside_the_list_reads_0_or_null_and_changes_nothing)
{
    classes(2);
    // Gives entry 1 values that differ from zero, so a stray write or reset through a wrong index
    // would show in the checks after the loop.
    kq_baseed_basicsetflagautosave(1);
    kq_baseed_basicsetpos(1, 4, 5);
    // Two entries exist, so 2 is the first index past the end. The others are below zero, and one
    // is so large that multiplying it by the entry size would overflow 32 bits.
    for (int n : {-1, 2, -6, 1 << 30}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(kq_baseed_getindexedbasic(n), nullptr);
        EXPECT_EQ(kq_baseed_basicgetlevel(n), nullptr);
        EXPECT_EQ(kq_baseed_basicgetzoxname(n), nullptr);
        EXPECT_EQ(kq_baseed_basicgetlocation(n), nullptr);
        EXPECT_EQ(kq_baseed_basicgetflagcompile(n), 0);
        EXPECT_EQ(kq_baseed_basicgetflagrecompile(n), 0);
        EXPECT_EQ(kq_baseed_basicgetflagautosave(n), 0);
        EXPECT_EQ(kq_baseed_basicgetflagprecompiledheader(n), 0);
        // Distinct starting values reveal any output written despite the bad index.
        int column = 77, line = 78, size = 79;
        void *bytes = &column;
        kq_baseed_basicgetpos(n, &column, &line);
        kq_baseed_basicgetobject(n, &size, &bytes);
        EXPECT_EQ(column, 77);
        EXPECT_EQ(line, 78);
        EXPECT_EQ(size, 79);
        EXPECT_EQ(bytes, &column);
        kq_baseed_basicsetflagcompile(n);
        kq_baseed_basicresetflagautosave(n);
        kq_baseed_basicsetflagprecompiledheader(n, 1);
        kq_baseed_basicsetlevel(n, "x");
        kq_baseed_basicsetpos(n, 9, 9);
        kq_baseed_basicsetobject(n, 3, &column);
        kq_baseed_basicfreeobject(n);
        kq_baseed_setindexedbasic(n, nullptr);
        if (n != -1) // -1 asks the user
            kq_baseed_deletebasic(n);
    }
    ASSERT_EQ(kq_baseed_getnbbasic(), 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(ptr_tbaseedproject.basic[i].flags, i == 1 ? kq_baseed_basicflagautosave : 0) << i;
        EXPECT_STREQ(ptr_tbaseedproject.basic[i].level, "");
        EXPECT_EQ(ptr_tbaseedproject.basic[i].objectsize, 0);
        EXPECT_NE(ptr_tbaseedproject.basic[i].document, nullptr);
    }
    int column = 0, line = 0;
    kq_baseed_basicgetpos(1, &column, &line);
    EXPECT_EQ(column * 100 + line, 405);
}

TEST_F(kq_baseedbasictest, each_flag_is_its_own_bit_and_the_header_flag_follows_any_non_zero)
{
    classes(1);
    const struct {
        int (*set)(int);
        int (*reset)(int);
        int (*get)(int);
        int32_t bit;
    } cases[] = {
        {kq_baseed_basicsetflagcompile, kq_baseed_basicresetflagcompile, kq_baseed_basicgetflagcompile, 1},
        {kq_baseed_basicsetflagrecompile, kq_baseed_basicresetflagrecompile, kq_baseed_basicgetflagrecompile, 2},
        {kq_baseed_basicsetflagautosave, kq_baseed_basicresetflagautosave, kq_baseed_basicgetflagautosave, 4},
    };
    // With these bits set in advance, a setter that assigns the flags instead of adding its bit
    // would be caught: compile must give 0x71, recompile 0x72 and autosave 0x74.
    ptr_tbaseedproject.basic[0].flags = 0x70; // bits no accessor touches
    for (const auto &c : cases) {
        c.set(0);
        EXPECT_EQ(ptr_tbaseedproject.basic[0].flags, 0x70 | c.bit);
        EXPECT_EQ(c.get(0), 1);
        c.reset(0);
        EXPECT_EQ(ptr_tbaseedproject.basic[0].flags, 0x70);
        EXPECT_EQ(c.get(0), 0);
    }
    // The argument counts only as zero or non-zero. Passing 5 sets the single bit 8, giving 0x78,
    // and the getter reports 1 rather than the bit or the argument.
    kq_baseed_basicsetflagprecompiledheader(0, 5);
    EXPECT_EQ(ptr_tbaseedproject.basic[0].flags, 0x78);
    EXPECT_EQ(kq_baseed_basicgetflagprecompiledheader(0), 1);
    kq_baseed_basicsetflagprecompiledheader(0, 0);
    EXPECT_EQ(ptr_tbaseedproject.basic[0].flags, 0x70);
}

TEST_F(kq_baseedbasictest, texts_and_cursor_and_object_code_are_stored_and_written_back)
{
    classes(2);
    kq_baseed_basicsetlevel(1, "level1");
    kq_baseed_basicsetzoxname(1, "a.zox");
    kq_baseed_basicsetlocation(1, "src/a.zov");
    EXPECT_STREQ(kq_baseed_basicgetlevel(1), "level1");
    EXPECT_STREQ(kq_baseed_basicgetzoxname(1), "a.zox");
    EXPECT_STREQ(kq_baseed_basicgetlocation(1), "src/a.zov");
    EXPECT_EQ(kq_baseed_basicgetlevel(1), ptr_tbaseedproject.basic[1].level) << "the entry's own buffer";
    // Longer than the field: cut, never past it.
    const std::string longname(700, 'L');
    // The field holds 512 bytes, so 511 characters and the terminator fit. The cursor position
    // lies directly behind it and would be overwritten by a longer copy.
    kq_baseed_basicsetlocation(0, longname.c_str());
    EXPECT_EQ(std::string(kq_baseed_basicgetlocation(0)), longname.substr(0, 511));
    kq_baseed_basicsetpos(1, 12, 34);
    int column = 0, line = 0;
    EXPECT_EQ(kq_baseed_basicgetpos(1, &column, &line), 0);
    EXPECT_EQ(column, 12);
    EXPECT_EQ(line, 34);
    void *code = kq_mem_alloc(40);
    // The entry takes over the heap block without copying it. Freeing the object releases the
    // block and clears both size and pointer, so a later delete does not free it again.
    kq_baseed_basicsetobject(1, 40, code);
    int size = 0;
    void *bytes = nullptr;
    kq_baseed_basicgetobject(1, &size, &bytes);
    EXPECT_EQ(size, 40);
    EXPECT_EQ(bytes, code);
    kq_baseed_basicfreeobject(1);
    kq_baseed_basicgetobject(1, &size, &bytes);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(bytes, nullptr);
}

// The size, not the pointer, decides whether there is anything to release.
TEST_F(kq_baseedbasictest, free_object_with_size_0_leaves_the_pointer_alone)
{
    classes(1);
    int marker = 0;
    kq_baseed_basicsetobject(0, 0, &marker); // not a heap block: freeing it would be a fault
    kq_baseed_basicfreeobject(0);
    int size = -1;
    void *bytes = nullptr;
    kq_baseed_basicgetobject(0, &size, &bytes);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(bytes, &marker);
    // Takes the address of a local variable out of the entry before the fixture deletes it.
    kq_baseed_basicsetobject(0, 0, nullptr);
}

TEST_F(kq_baseedbasictest, named_lookup_ignores_case_and_gives_the_first)
{
    classes(3);
    // Entries 1 and 2 now have the same name apart from case, so any spelling of it must lead to
    // entry 1. The name must match in full: "name1" without its extension finds nothing.
    kq_winbox_texteditorsetname(kq_baseed_getindexedbasic(2), "NAME1.ZOV");
    const struct {
        const char *name;
        int index;
    } cases[] = {{"name1.zov", 1}, {"Name1.Zov", 1}, {"NAME0.zov", 0}, {"name1", -1}, {"", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(kq_baseed_getnamedbasic(c.name), c.index < 0 ? nullptr : kq_baseed_getindexedbasic(c.index))
            << c.name;
    EXPECT_EQ(kq_baseed_getnamedbasic(nullptr), nullptr);
}

// Replacing a document leaves the previous one alive, so a caller must fetch it first and free it
// afterwards, as done here. The new document then belongs to the entry and is released with it.
TEST_F(kq_baseedbasictest, set_indexed_packs_and_replaces_without_releasing)
{
    classes(1);
    kq_twbtexteditor *old = kq_baseed_getindexedbasic(0);
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    kq_winbox_texteditorappendline(doc, "class a");
    kq_winbox_texteditorappendline(doc, "label main");
    EXPECT_EQ(kq_baseed_setindexedbasic(0, doc), 0);
    EXPECT_EQ(kq_baseed_getindexedbasic(0), doc);
    EXPECT_EQ(doc->crunch, 2);
    EXPECT_EQ(kq_winbox_texteditorgetref(old), 0) << "the old document still has its owner";
    kq_winbox_texteditorfree(old);
}

TEST_F(kq_baseedbasictest, delete_removes_one_entry_and_later_ones_move_down)
{
    classes(3);
    // The test never frees this block; deleting the entry has to, or the count of live blocks in
    // TearDown would fail.
    kq_baseed_basicsetobject(1, 16, kq_mem_alloc(16));
    kq_twbtexteditor *last = kq_baseed_getindexedbasic(2);
    EXPECT_EQ(kq_baseed_deletebasic(1), 0);
    ASSERT_EQ(kq_baseed_getnbbasic(), 2);
    // The pointer itself is compared: the entry moves down a place while its document stays the
    // same object.
    EXPECT_EQ(kq_baseed_getindexedbasic(1), last);
    EXPECT_STREQ(kq_winbox_texteditorgetname(kq_baseed_getindexedbasic(0)), "name0.zov");
}

TEST_F(kq_baseedbasictest, the_selector_marks_a_class_to_recompile_at_column_59)
{
    classes(3);
    const std::string ten = "abcdef.zov";
    const std::string long59(59, 'n');
    kq_winbox_texteditorsetname(kq_baseed_getindexedbasic(0), ten.c_str());
    kq_winbox_texteditorsetname(kq_baseed_getindexedbasic(1), long59.c_str());
    kq_winbox_texteditorsetname(kq_baseed_getindexedbasic(2), ten.c_str());
    kq_baseed_basicsetflagrecompile(0);
    kq_baseed_basicsetflagrecompile(1);
    // The mark starts at column 59, so the 10-character name is padded with 49 spaces and the
    // 59-character name with none. Without the recompile flag the name is neither marked nor
    // padded.
    const std::string want[] = {ten + std::string(49, ' ') + "(*)", long59 + "(*)", ten};
    for (int i = 0; i < 3; i++) {
        char text[512];
        kq_baseed_getbasicselectname(i, text);
        EXPECT_EQ(text, want[i]) << i;
    }
    // A name filling the field keeps room for the mark.
    kq_winbox_texteditorsetname(kq_baseed_getindexedbasic(1), std::string(600, 'w').c_str());
    char text[512];
    kq_baseed_getbasicselectname(1, text);
    const std::string got = text;
    EXPECT_EQ(got.size(), 511u);
    EXPECT_EQ(got.substr(508), "(*)");
}

TEST_F(kq_baseedbasictest, the_working_directory_is_made_current_only_when_set)
{
    fs::create_directories(dir / "game");
    // No directory has been set yet, so the call must leave the process where the fixture put it.
    kq_baseed_projectgotoworkingdirectory();
    EXPECT_EQ(fs::current_path(), dir);
    kq_baseed_projectsetworkingdirectory((dir / "game").c_str());
    EXPECT_EQ(std::string(kq_baseed_projectgetworkingdirectory()), (dir / "game").string());
    kq_baseed_projectgotoworkingdirectory();
    EXPECT_EQ(fs::current_path(), dir / "game");
}

TEST_F(kq_baseedbasictest, the_project_values_are_the_states_buffers_and_setting_a_field_frees_nothing)
{
    // Pointers are compared, not texts: callers get the live buffers of the global state, so what
    // they hold follows later changes.
    EXPECT_EQ(kq_baseed_getprojectfilename(), ptr_tbaseedproject.projectfilename);
    EXPECT_EQ(kq_baseed_projectgetworkingdirectory(), ptr_tbaseedproject.workingdirectory);
    // Any attempt to release or read the field while storing it would touch an invalid address and
    // fail at once.
    auto *field = reinterpret_cast<kq_tfield *>(0x40); // never dereferenced
    kq_baseed_projectsetfield(field);
    EXPECT_EQ(kq_baseed_projectgetfield(), field);
    kq_baseed_projectsetfield(nullptr);
    EXPECT_EQ(kq_baseed_projectgetfield(), nullptr);
}

} // namespace
