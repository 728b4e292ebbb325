/*
 * Checks how the project's classes are edited, replaced, deleted, encrypted and given object code,
 * first by plain calls and then through modal windows driven by scripted input. The modal calls
 * block until their window closes, so a test queues its clicks, keys and answers beforehand and
 * then makes the call. The driver's calls return a frame number from which the next input is
 * timed, which keeps the inputs in order. Both fixtures work on the global ptr_tbaseedproject, so
 * they reset it before a test and delete its classes afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseedbasic.h"
#include "kq_baseedbuild.h"
#include "kq_mem.h"
#include "kq_testbasic.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testidewindow.h"
#include "kq_testtexteditor.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"

namespace {

// The hooks are made after the base SetUp and deleted before the base TearDown. They outlive the
// classes, so whatever deleting a class reports still goes to capture, which as a member lives
// longer than both.
class kq_baseedbasicedittest : public kq_streamtest {
protected:
    void SetUp() override
    {
        kq_streamtest::SetUp();
        hooks = new kq_testhooks(capture);
        ptr_tbaseedproject = {};
    }
    void TearDown() override
    {
        while (kq_baseed_getnbbasic() > 0)
            kq_baseed_deletebasic(0);
        ptr_tbaseedproject = {};
        delete hooks;
        kq_streamtest::TearDown();
    }
    static int add(const std::string &text) { return kq_testbasic_add("New basic", text); }
    static std::string text(int n) { return kq_testbasic_text(n); }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

TEST_F(kq_baseedbasicedittest, encrypt_all_scrambles_every_text_and_decrypt_all_gives_it_back)
{
    const std::vector<std::string> plain = {"class a\nlabel main\n  end 0\n", "define HV,7\n"};
    // kq_testbasic_text ends the last line with a newline, so the final one is cut off before
    // adding: "define HV,7" goes in and "define HV,7\n" is expected back.
    for (const std::string &t : plain)
        add(t.substr(0, t.size() - 1));
    kq_baseed_basicsetpassword("pw");
    EXPECT_EQ(kq_baseed_basicencryptall(), 0);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(kq_baseed_getindexedbasic(i)->crunch, 2) << "packed again";
        EXPECT_NE(text(i), plain[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(kq_baseed_basicdecryptall(), 0);
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(text(i), plain[static_cast<size_t>(i)]) << i;
}

TEST_F(kq_baseedbasicedittest, the_password_is_the_text_given_cut_to_the_field)
{
    kq_baseed_basicsetpassword("secret");
    EXPECT_STREQ(ptr_tbaseedproject.basicpassword, "secret");
    // Of the 700 characters the first 511 are kept. Reading the field back as a C string also
    // shows that a terminator follows the cut.
    const std::string longer(700, 'p');
    kq_baseed_basicsetpassword(longer.c_str());
    EXPECT_EQ(std::string(ptr_tbaseedproject.basicpassword), longer.substr(0, 511));
}

TEST_F(kq_baseedbasicedittest, edit_and_replace_of_an_index_outside_the_list_do_nothing)
{
    add("x");
    // With one class in the list, 1 is the first index past the end; the others lie below zero and
    // far above. -1 is not among them, since kq_baseed_deletebasic takes that value as a request
    // for the selector.
    for (int n : {1, -6, 1 << 30}) {
        EXPECT_EQ(kq_baseed_editbasic(n), 0);
        EXPECT_EQ(kq_baseed_replacebasic(n), 0);
    }
    EXPECT_EQ(kq_baseed_basicgetflagrecompile(0), 0);
    EXPECT_EQ(text(0), "x\n");
}

} // namespace

namespace {

// The modal editor and its questions answered on the null present.
class kq_baseedbasiceditwindow : public kq_testidewindow {
protected:
    kq_baseedbasiceditwindow() : kq_testidewindow(300) {}
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        ptr_tbaseedproject = {};
        const int n = kq_testbasic_add("a.zov", "label main\n  end 0");
        kq_baseed_basicsetpassword("pw");
        // The class is scrambled with the same password the project holds, so the editor can turn
        // it back into plain text when it opens.
        kq_winbox_texteditorencrypt(kq_baseed_getindexedbasic(n), "pw");
        // Where the editor's "File" / "Exit" lies, on a probe of its window.
        kq_twbtexteditor *probe = kq_winbox_texteditornew();
        kq_winbox_texteditorcreate("Basic", &probe, -1, -1, -1, -1, 0, 0);
        // The positions can only be read while the probe's window exists, so this comes before the
        // release. edit() clicks the same points later, which relies on the real editor opening at
        // the same place as the probe.
        kq_testtexteditor_menu(probe->view.window, 0, 10, &title, &row);
        kq_winbox_texteditorrelease(probe);
        kq_winbox_texteditorfree(probe);
    }
    void TearDown() override
    {
        while (kq_baseed_getnbbasic() > 0)
            kq_baseed_deletebasic(0);
        ptr_tbaseedproject = {};
        kq_testidewindow::TearDown();
    }
    // Types one character, leaves by "File" / "Exit", confirms, then
    // answers the save question.
    void edit(const char *typed, bool save)
    {
        // The character is due at 2 and the first menu click at 4, so the text is changed before
        // the editor is left. The first request confirms leaving and the second answers the save
        // question; kq_baseed_editbasic returns 0 whichever answer is given.
        host->text(2, typed);
        int n = dialog.click(4, {title.x, title.y});
        n = dialog.click(n, {row.x, row.y});
        n = dialog.request(n, true);
        dialog.request(n, save);
        EXPECT_EQ(kq_baseed_editbasic(0), 0);
    }
    // Decrypts a copy, so the stored class stays scrambled and can be read again. The line belongs
    // to the copy and is taken into a string before the copy is freed; a line that is not found
    // reads as empty.
    std::string plainline(int line)
    {
        kq_twbtexteditor *copy = kq_winbox_texteditorcopy(kq_baseed_getindexedbasic(0));
        kq_winbox_texteditordecrypt(copy, "pw");
        char *text = nullptr;
        kq_winbox_texteditorgetline(copy, &text, nullptr, nullptr, line);
        const std::string t = text != nullptr ? text : "";
        kq_winbox_texteditorfree(copy);
        return t;
    }
    kq_ttestpoint title{}, row{};
};

TEST_F(kq_baseedbasiceditwindow, ok_stores_the_typed_text_scrambled_and_marks_the_class)
{
    edit("x", true);
    EXPECT_EQ(plainline(0), "xlabel main");
    char *stored = nullptr;
    kq_winbox_texteditorgetline(kq_baseed_getindexedbasic(0), &stored, nullptr, nullptr, 0);
    EXPECT_NE(std::string(stored), "xlabel main") << "kept scrambled";
    EXPECT_EQ(kq_baseed_basicgetflagrecompile(0), 1);
    EXPECT_STREQ(kq_winbox_texteditorgetname(kq_baseed_getindexedbasic(0)), "a.zov");
    // The starting values differ from the expected 1 and 0, so a call that wrote nothing would
    // fail the checks.
    int column = 0, line = -1;
    kq_baseed_basicgetpos(0, &column, &line);
    EXPECT_EQ(column, 1) << "the cursor after the typed character";
    EXPECT_EQ(line, 0);
}

TEST_F(kq_baseedbasiceditwindow, cancel_leaves_the_text_and_the_flag)
{
    // The pointer is compared as well as the text: a cancelled edit must keep the same editor
    // object, not put an equal one in its place.
    kq_twbtexteditor *before = kq_baseed_getindexedbasic(0);
    edit("x", false);
    EXPECT_EQ(kq_baseed_getindexedbasic(0), before);
    EXPECT_EQ(plainline(0), "label main");
    EXPECT_EQ(kq_baseed_basicgetflagrecompile(0), 0);
}

} // namespace

namespace {

constexpr kq_ttestdialogsize kq_test_property{"Zov basic property", 300, 79};

// Finds where a checkbox lies by creating one with the same name and position in a probe window of
// the property window's size. The result is a point four pixels in from the left edge and halfway
// down. The probe's checkbox is tied to a local variable, so no project flag is touched.
kq_ttestdialogpoint checkbox(const char *name, int x, int y)
{
    int dummy = 0;
    const kq_ttestdialogrect r = kq_testdialog_probe(kq_test_property, [&](kq_twbwindow *w) {
        kq_winbox_windowcreatecheckboxressource(w, name, name, x, y, 1, 0, &dummy, 0);
        return name;
    });
    return {r.x + 4, r.y + r.h / 2};
}

TEST_F(kq_baseedbasiceditwindow, the_property_window_ticks_flags_in_place_and_removes_the_object_code)
{
    // Gives the class a block of object code, so that the size 0 and null pointer checked at the
    // end can only come from the removal.
    kq_baseed_basicsetobject(0, 16, kq_mem_clearalloc(16));
    int n = dialog.click(3, checkbox("Compile", 2, 50));
    n = dialog.click(n, checkbox("Autosave", 2, 70));
    n = dialog.click(n, kq_testdialog_button(kq_test_property, "Remove object code", 222, 67));
    // The window is left by its close box, so the flags and the removal must already have taken
    // effect without any confirming step.
    dialog.click(n, kq_testdialog_close(kq_test_property));
    EXPECT_EQ(kq_baseed_basicproperty(0), 0);
    EXPECT_EQ(ptr_tbaseedproject.basic[0].flags, kq_baseed_basicflagcompile | kq_baseed_basicflagautosave);
    EXPECT_EQ(ptr_tbaseedproject.basic[0].objectsize, 0);
    EXPECT_EQ(ptr_tbaseedproject.basic[0].object, nullptr);
    EXPECT_STREQ(kq_winbox_texteditorgetname(kq_baseed_getindexedbasic(0)), "a.zov");
}

TEST_F(kq_baseedbasiceditwindow, export_object_code_asks_for_no_file_while_there_is_none)
{
    // Only the close box is clicked: a file selector would take it and the
    // window would never close.
    dialog.click(3, kq_testdialog_button(kq_test_property, "Export object code", 143, 67));
    dialog.click(6, kq_testdialog_close(kq_test_property));
    EXPECT_EQ(kq_baseed_basicproperty(0), 0);
    // The frame bound shows that the scripted close ended the window early.
    EXPECT_LT(host->framesbegun, 40);
}

} // namespace

namespace {

// The selector lists the names sorted and answers the chosen class's index.
TEST_F(kq_baseedbasiceditwindow, delete_from_the_selector_removes_classes_one_after_the_other_until_cancel)
{
    // The list order is a.zov 0, zeta.zov 1, beta.zov 2, while the selector sorts. Row 2 is
    // therefore zeta.zov, index 1, and deleting it moves beta.zov down to 1. Row 0 is then a.zov,
    // which leaves beta.zov at index 0. Deleting by row number instead of by class index would
    // remove beta.zov first.
    kq_testbasic_add("zeta.zov", "z");
    kq_testbasic_add("beta.zov", "b");
    kq_baseed_basicsetflagrecompile(2);
    // Sorted: a.zov, beta.zov (marked), zeta.zov; then a.zov, beta.zov.
    int n = dialog.select(3, 2);
    n = dialog.select(n + 1, 0);
    dialog.selectcancel(n + 1);
    // The one call opens the selector again after each deletion and returns at the cancel, so all
    // three answers are queued before it.
    EXPECT_EQ(kq_baseed_deletebasic(-1), 0);
    ASSERT_EQ(kq_baseed_getnbbasic(), 1);
    EXPECT_STREQ(kq_winbox_texteditorgetname(kq_baseed_getindexedbasic(0)), "beta.zov");
}

} // namespace

namespace {

TEST_F(kq_baseedbasiceditwindow, replace_takes_the_chosen_file_under_the_old_name_and_marks_the_class)
{
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        files.push_back(e.path().filename().string());
    // The file is chosen by its row, so row 0 is new.txt only if nothing else lies in the
    // directory. The message is evaluated only on failure, when files has a first element.
    ASSERT_TRUE(files.empty()) << files.front();
    { std::ofstream(dir / "new.txt", std::ios::binary) << "class n\nlabel main"; }
    dialog.file(3, 0);
    EXPECT_EQ(kq_baseed_replacebasic(0), 0);
    EXPECT_EQ(kq_testbasic_text(0), "class n\nlabel main\n");
    EXPECT_STREQ(kq_winbox_texteditorgetname(kq_baseed_getindexedbasic(0)), "a.zov");
    EXPECT_EQ(kq_baseed_basicgetflagrecompile(0), 1);
    // A cancelled file selector changes nothing.
    kq_baseed_basicresetflagrecompile(0);
    // The frame count runs on from the first selector, so the click is timed from the current
    // count; a fixed small number would already have passed.
    dialog.click(host->framesbegun + 3, kq_testdialog_close(kq_testdialog_fileselector));
    EXPECT_EQ(kq_baseed_replacebasic(0), 0);
    EXPECT_EQ(kq_baseed_basicgetflagrecompile(0), 0);
}

TEST_F(kq_baseedbasiceditwindow, the_working_directory_is_the_one_current_when_the_selector_closes)
{
    std::filesystem::create_directories(dir / "game");
    std::filesystem::current_path(dir / "game");
    // The selector is closed without choosing anything, so the stored path can only come from the
    // current directory.
    dialog.click(3, kq_testdialog_close(kq_testdialog_fileselector));
    EXPECT_EQ(kq_baseed_projectselectworkingdirectory(), 0);
    // The engine's form of a directory ends with its separator.
    EXPECT_EQ(std::string(kq_baseed_projectgetworkingdirectory()), (dir / "game").string() + "/");
    // The current directory belongs to the whole process and would otherwise stay inside "game"
    // after this test.
    std::filesystem::current_path(dir);
}

} // namespace

namespace {

// Under the password the edited text is stored scrambled and still builds:
// the editor starts at the class's stored cursor, inside its comment.
TEST_F(kq_baseedbasiceditwindow, an_edit_under_the_password_starts_at_the_stored_cursor_and_builds)
{
    const int n = kq_testbasic_add("b.zov", "; note\nclass b\nlabel bmain\n  end 0");
    kq_winbox_texteditorencrypt(kq_baseed_getindexedbasic(n), "pw");
    kq_baseed_basicsetflagcompile(n);
    kq_baseed_basicsetpos(n, 2, 0);
    host->text(2, "x");
    int f = dialog.click(4, {title.x, title.y});
    f = dialog.click(f, {row.x, row.y});
    f = dialog.request(f, true);
    dialog.request(f, true);
    EXPECT_EQ(kq_baseed_editbasic(n), 0);
    kq_twbtexteditor *copy = kq_winbox_texteditorcopy(kq_baseed_getindexedbasic(n));
    kq_winbox_texteditordecrypt(copy, "pw");
    char *line = nullptr;
    kq_winbox_texteditorgetline(copy, &line, nullptr, nullptr, 0);
    EXPECT_STREQ(line, "; xnote");
    kq_winbox_texteditorfree(copy);
    kq_tbase *level = kq_base_new();
    // Drops what the edit printed, so the line searched for below comes from this build.
    capture.console.clear();
    kq_baseed_compilebasic(level);
    bool done = false;
    for (const std::string &l : capture.console)
        done = done || l == "Operations done.";
    EXPECT_TRUE(done);
    EXPECT_GT(ptr_tbaseedproject.basic[n].objectsize, 0);
    kq_base_free(level);
}

} // namespace

namespace {

// The import has to come before the export, as the class starts without object code and the export
// would then ask for no file. The exported bytes are the six just imported, and they replace the
// old content of out.zox.
TEST_F(kq_baseedbasiceditwindow, the_property_window_imports_and_exports_object_code_through_zox_files)
{
    { std::ofstream(dir / "in.zox", std::ios::binary) << "INCODE"; }
    { std::ofstream(dir / "out.zox", std::ios::binary) << "OLD"; }
    // Sorted rows: in.zox, out.zox.
    int n = dialog.click(3, kq_testdialog_button(kq_test_property, "Import object code", 64, 67));
    n = dialog.file(n + 3, 0);
    n = dialog.click(n + 3, kq_testdialog_button(kq_test_property, "Export object code", 143, 67));
    n = dialog.file(n + 3, 1);
    dialog.click(n + 3, kq_testdialog_close(kq_test_property));
    EXPECT_EQ(kq_baseed_basicproperty(0), 0);
    int size = 0;
    void *bytes = nullptr;
    kq_baseed_basicgetobject(0, &size, &bytes);
    ASSERT_EQ(size, 6);
    EXPECT_EQ(std::string(static_cast<char *>(bytes), 6), "INCODE");
    std::ifstream out(dir / "out.zox", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>()), "INCODE");
}

} // namespace
