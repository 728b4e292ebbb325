// The paint tool on the toolkit's bench: its state and undo, the palette
// operations, the brushes and picture size, the files as the dialogs save
// them, the view against golden frames on the null present, and the load
// dialog the text editor shares.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_bvale.h"
#include "kq_driver.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_mouse.h"
#include "kq_particle.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testbvale.h"
#include "kq_testdialog.h"
#include "kq_testfiletree.h"
#include "kq_testfileselect.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"
#include "kq_winboxwindow.h"

namespace fs = std::filesystem;

namespace {

// A plug-in that names its extension in slot S, or "bad" when a slot
// before it is not null.
template <int S> int extension()
{
    // The load list hands its buffer over in slot 1 and the save list in slot 2. The slots before
    // it have to be null, and a stray value there makes the plug-in write "bad", which then shows
    // up in the compared list.
    bool clean = true;
    for (int i = 0; i < S; i++)
        clean = clean && kq_plugin_callbackgetvoidparameter(i) == nullptr;
    // The plug-in answers by writing into the caller's buffer. The name depends on S, so "xyz" can
    // only come from extension<1> and "abc" only from extension<2>.
    kq_str_copy(static_cast<char *>(kq_plugin_callbackgetvoidparameter(S)), !clean ? "bad" : S == 1 ? "xyz" : "abc");
    return 0;
}

TEST(kq_bvale, the_file_lists_offer_the_builtin_formats_then_each_plugin_of_their_callback_in_order)
{
    // One row for each list: the callback it asks, the formats it starts with, the other list's
    // callback, and the plug-in with the extension it should add.
    struct kq_tcase {
        void (*list)(char *, int);
        const char *callback, *builtin, *other;
        kq_tpluginfunction answer;
        const char *plugin;
    };
    const kq_tcase cases[] = {
        {kq_bvale_getloadextensions, "kq_bitmap_extensionload", "bvf,bvo,tga,bmp,dds,gif,iff,lbm,pcx,txc",
         "kq_bitmap_extensionsave", reinterpret_cast<kq_tpluginfunction>(extension<1>), "xyz"},
        {kq_bvale_getsaveextensions, "kq_bitmap_extensionsave", "bvf,bvo,txc,tga,gif", "kq_bitmap_extensionload",
         reinterpret_cast<kq_tpluginfunction>(extension<2>), "abc"}};
    for (const kq_tcase &c : cases) {
        kq_plugin_install();
        char list[4096];
        c.list(list, sizeof list);
        EXPECT_STREQ(list, c.builtin);
        kq_plugin_callbackinsert(c.callback, c.answer, 1);
        // This plug-in is registered under the other list's callback and has to stay out of the
        // result. A list that asked both callbacks would hold one name too many.
        kq_plugin_callbackinsert(c.other, reinterpret_cast<kq_tpluginfunction>(extension<1>), 1);
        std::string upper = c.callback;
        for (char &ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // The same plug-in goes in again under the callback's name in capitals. Names match in any
        // case and duplicates are kept, so the expected list ends with the extension twice.
        kq_plugin_callbackinsert(upper.c_str(), c.answer, 1);
        c.list(list, sizeof list);
        EXPECT_EQ(std::string(list), std::string(c.builtin) + "," + c.plugin + "," + c.plugin);
        // A short buffer keeps what fits.
        char shortlist[8];
        // Eight bytes hold "bvf,bvo" and its terminating zero exactly: seven characters plus one.
        // The next extension would need four more, so the list ends after a whole name.
        c.list(shortlist, sizeof shortlist);
        EXPECT_STREQ(shortlist, "bvf,bvo");
        // A null buffer with a size that is not zero has to be accepted without a write.
        c.list(nullptr, 100);
        kq_plugin_uninstall();
    }
}

class kq_bvaleload : public kq_winboxtest {
protected:
    kq_bvaleload() : kq_winboxtest(300) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        tree = std::make_unique<kq_ttestfiletree>("tree");
        root = tree->root;
        // The menu pictures are unpacked before the live blocks are counted. If that happened on
        // first use inside a test, the memory would look like something the test had left behind.
        kq_bitmap_decrunch(ptr_twinbox.mainmenu);
        kq_bitmap_decrunch(ptr_twinbox.submenuselect);
        file = std::make_unique<kq_ttestfileselect>(host.get());
        // A known name to start from: a cancelled dialog has to leave "old" in place, while a
        // chosen file overwrites it.
        kq_str_copy(ptr_tbvale.filename, "old");
        // This lends the tool's load dialog to the other editors, which is how the text editor can
        // open it without a run of the tool. TearDown takes the lent functions back, so they don't
        // reach the next test.
        kq_bvale_lend();
        kq_scratchbuffer_purge();
        // The count is taken last, so the sandbox, the selector and the unpacked menus are part of
        // the baseline.
        blocks = liveblocks();
    }
    void TearDown() override
    {
        kq_winbox_setpictureload(nullptr);
        kq_particle_editorsetlend(nullptr);
        kq_scratchbuffer_purge();
        tree.reset();
        kq_winboxtest::TearDown();
    }
    // An 8 x 8 picture saved under the tree.
    void picture(const char *name)
    {
        // The bitmap is only a means to get a file on disk. It is filled with one opaque colour,
        // saved and freed, so the tests start with no picture of their own in memory.
        kq_tbitmap *b = kq_bitmap_create(name, 8, 8, 24);
        kq_bitmap_drawbox(b, 0, 0, 8, 8, 255, 10, 200, 30, 0, 255, 255, 255, 255);
        ASSERT_EQ(kq_bitmap_saveall(b, (root / "tree" / name).c_str()), 0);
        kq_bitmap_free(b);
    }
    std::unique_ptr<kq_ttestfiletree> tree;
    fs::path root;
    std::unique_ptr<kq_ttestfileselect> file;
};

TEST_F(kq_bvaleload, a_cancelled_selector_gives_null_and_keeps_the_remembered_name)
{
    picture("pic.bvf");
    file->cancel(1);
    EXPECT_EQ(kq_bvale_load(), nullptr);
    EXPECT_STREQ(ptr_tbvale.filename, "old");
}

TEST_F(kq_bvaleload, a_chosen_file_is_remembered_before_it_is_read)
{
    picture("pic.bvf");
    // The text has a picture's extension but not its content, so the selector lists it and only
    // the reading fails. That separates remembering the name from loading the file.
    std::ofstream(root / "tree" / "bad.bvf", std::ios::binary) << "not a picture";
    // The selector lists the first extension's files: "bad.bvf", then "pic.bvf".
    file->row(1, 1);
    kq_tbitmap *b = kq_bvale_load();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(kq_bitmap_getsizex(b), 8);
    EXPECT_STREQ(ptr_tbvale.filename, "pic.bvf");
    kq_bitmap_free(b);
    // Row 0 is "bad.bvf". The load gives null, yet the remembered name moves from "pic.bvf" to
    // "bad.bvf", so the name must be stored before the file is read.
    file->row(1, 0);
    EXPECT_EQ(kq_bvale_load(), nullptr);
    EXPECT_STREQ(ptr_tbvale.filename, "bad.bvf") << "an unreadable file is remembered too";
}

TEST_F(kq_bvaleload, the_text_editor_inserts_the_chosen_picture_replacing_one_of_the_same_name)
{
    picture("pic.bvf");
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    ASSERT_NE(doc, nullptr);
    file->row(1, 0);
    EXPECT_EQ(kq_winbox_texteditorinsertpicture(doc), 0);
    ASSERT_EQ(kq_winbox_texteditorgetnbbitmap(doc), 1);
    kq_tbitmap *first = kq_winbox_texteditorgetptrbitmap(doc, 0);
    ASSERT_NE(first, nullptr);
    // The name is copied into a string because the next insert replaces this bitmap, and a pointer
    // into it could not be relied on afterwards.
    const std::string name = kq_bitmap_getname(first);
    file->row(1, 0);
    EXPECT_EQ(kq_winbox_texteditorinsertpicture(doc), 0);
    EXPECT_EQ(kq_winbox_texteditorgetnbbitmap(doc), 1) << "the same name is replaced";
    EXPECT_STREQ(kq_bitmap_getname(kq_winbox_texteditorgetptrbitmap(doc, 0)), name.c_str());
    // Cancelled: nothing changes.
    file->cancel(1);
    // A cancel returns -1, the same answer as a null document below, and the picture inserted
    // earlier stays.
    EXPECT_EQ(kq_winbox_texteditorinsertpicture(doc), -1);
    EXPECT_EQ(kq_winbox_texteditorgetnbbitmap(doc), 1);
    EXPECT_EQ(kq_winbox_texteditorinsertpicture(nullptr), -1);
    kq_winbox_texteditorfree(doc);
}

// The menu item itself, in a text editor's window: "Bitmap" is the fifth
// title of its bar, "Insert" its first row.
TEST_F(kq_bvaleload, the_text_editors_bitmap_insert_item_asks_and_inserts)
{
    picture("pic.bvf");
    // A first view shown with the picture and released: what the toolkit
    // and the heap's pools keep of it stays.
    kq_twbtexteditor *warm = kq_winbox_texteditornew();
    kq_winbox_texteditorcreate("Text", &warm, 0, 0, 60, 20, 0, 0);
    file->row(1, 0);
    ASSERT_EQ(kq_winbox_texteditorinsertpicture(warm), 0);
    kq_winbox_texteditordisplay(warm);
    kq_winbox_texteditorrelease(warm);
    kq_winbox_texteditorfree(warm);
    kq_scratchbuffer_purge();
    // The baseline set by SetUp is replaced after the warm-up, so only what the second document
    // leaves behind counts.
    blocks = liveblocks();
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    kq_winbox_texteditorcreate("Text", &doc, 0, 0, 60, 20, 0, 0);
    ASSERT_NE(doc->view.window, nullptr);
    const kq_twbwindow *w = doc->view.window;
    const int fw = kq_winbox_getfontsizex(2), fh = kq_winbox_getfontsizey(2);
    // The left edge of the fifth title: the border and 5 pixels, then four titles of seven
    // characters and 3 pixels each. With a cell 8 pixels wide that is 4 * 59 = 236 pixels after
    // the margin. A change in the bar's titles or spacing moves this point.
    const int at = w->posx + w->bordersize + 5 + 4 * (7 * fw + 3);
    const int bar = w->posy + w->headsize;
    file->click(2, at + 4, bar + 2);
    // The input is laid out in advance by step: the title at 2, the first row of the opened menu
    // at 4, and the file at 8. The gaps give the menu and then the selector time to open before
    // their click arrives.
    file->click(4, at + 20, bar + fh + 4 + 10 + fh / 2);
    file->row(8, 0);
    // One turn is the editor's own cycle of display, pointer and manage. The selector opens from
    // inside the manage call, and sixteen turns leave room for the clicks on the menu to be taken.
    for (int frame = 0; frame < 16; frame++) {
        kq_winbox_texteditordisplay(doc);
        kq_mouse_displaydynamic();
        kq_winbox_texteditormanage(&doc);
    }
    EXPECT_EQ(kq_winbox_texteditorgetnbbitmap(doc), 1);
    EXPECT_STREQ(ptr_tbvale.filename, "pic.bvf");
    kq_winbox_texteditorrelease(doc);
    kq_winbox_texteditorfree(doc);
    // The scratch buffers kept for reuse differ with what was packed.
    kq_scratchbuffer_purge();
}

// ---- a run of the tool on the bench ----

class kq_bvalerun : public kq_winboxtest {
protected:
    kq_bvalerun() : kq_winboxtest(1200) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        kq_bitmap_decrunch(ptr_twinbox.mainmenu);
        kq_bitmap_decrunch(ptr_twinbox.submenuselect);
        // The tool's state is one global that outlives a test, so it is cleared here. Otherwise
        // flags, zoom or a file name from an earlier test would carry over.
        ptr_tbvale = {};
        dialog = kq_ttestdialoghostdriver{{host.get()}};
        kq_scratchbuffer_purge();
        blocks = liveblocks();
    }
    void TearDown() override
    {
        // The run is ended before the buffers are purged and the sandbox goes. Some tests have
        // already ended their run or never began one, so this call has to work with no run in
        // progress.
        kq_testbvale_end();
        kq_scratchbuffer_purge();
        tree.reset();
        kq_winboxtest::TearDown();
    }
    // The sandbox the file dialogs browse: files land in root / "tree".
    void sandbox() { tree = std::make_unique<kq_ttestfiletree>("tree"); }
    std::filesystem::path at(const char *name) const { return tree->root / "tree" / name; }

    int answer(int n, int sizex, const std::string &text) const { return dialog.answer(n, sizex, text); }
    // The file selector answered with a typed path, Return, then "Select".
    int path(int n, const std::string &text) const
    {
        // The selector's parts are found from the helpers' rectangles, so a path can be typed
        // wherever the dialog lays out its input line.
        const kq_ttestdialogrect input = kq_testdialog_fileinput();
        const kq_ttestdialogrect select = kq_testdialog_fileselectbutton();
        n = dialog.clicker.type(dialog.click(n, {input.x + 4, input.y + input.h / 2}), 0, text);
        // The click on "Select" comes two steps after the typing. The returned step lets a caller
        // queue the next dialog, as in path(1, "out") + 2.
        return dialog.click(n + 2, {select.x + 6, select.y + select.h / 2});
    }
    static std::vector<int> entry(kq_tbitmap *b, int i)
    {
        // Colours are handed back in the order alpha, red, green, blue throughout these tests, so
        // index 0 of a result is the alpha.
        int a = 0, r = 0, g = 0, bl = 0;
        kq_bitmap_getpalette(b, i, &a, &r, &g, &bl);
        return {a, r, g, bl};
    }
    static std::vector<int> pixel(kq_tbitmap *b, int x, int y)
    {
        int a = 0, r = 0, g = 0, bl = 0;
        kq_bitmap_getpixel(b, x, y, &a, &r, &g, &bl);
        return {a, r, g, bl};
    }
    static std::string bytes(const std::filesystem::path &p)
    {
        // Read in binary so that files can be compared byte for byte. A file that cannot be opened
        // gives an empty string, not an error.
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    // A picture's raw pixels, compared whole.
    static std::vector<uint8_t> raw(kq_tbitmap *b)
    {
        // This unpacks the bitmap itself and not a copy, so a packed picture passed in is raw
        // afterwards.
        kq_bitmap_decrunch(b);
        return {b->picture, b->picture + b->size};
    }
    kq_ttestdialoghostdriver dialog;
    std::unique_ptr<kq_ttestfiletree> tree;
};

using Entry = std::vector<int>;
// A short name for the tool's one global state. It is a reference, so a write through it is seen
// by the tool at once, and tests use it to set fields directly.
kq_tbvale &state = ptr_tbvale;

TEST_F(kq_bvalerun, the_draw_mode_names_and_the_write_mask)
{
    const std::pair<int, const char *> names[] = {{0, "flat"}, {3, "gouradd"}, {8, "flatbinary"}, {11, "gouralpha"}};
    for (const auto &[mode, name] : names) {
        EXPECT_STREQ(kq_bvale_getrendername(mode), name);
        EXPECT_EQ(std::string(kq_bvale_getmodename(mode)), std::string("draw") + name);
    }
    EXPECT_EQ(kq_bvale_getrendername(12), nullptr);
    EXPECT_EQ(kq_bvale_getmodename(-1), nullptr);
    // The mask is bits 3 to 6 of the flags moved down by three. 0x50 is binary 1010000, which
    // gives 1010, or 10. 0x7F gives 15 and 0x07 gives 0, because the three lowest bits take no
    // part.
    const std::pair<int, int> masks[] = {{0x78, 15}, {0x7F, 15}, {0x08, 1}, {0x50, 10}, {0x07, 0}};
    for (const auto &[flags, mask] : masks) {
        state.flags = flags;
        EXPECT_EQ(kq_bvale_getwritemask(), mask) << flags;
    }
}

TEST_F(kq_bvalerun, undo_at_the_start_does_nothing_and_a_second_undo_redoes_with_the_names)
{
    kq_tbitmap *first = kq_testbvale_pattern("first", 4, 4, 24);
    kq_testbvale_run(first);
    kq_str_copy(state.filename, "first.tga");
    // Nothing has been recorded yet, so there is no picture to go back to. The undo has to leave
    // both the picture and its name alone and must not put a null in their place.
    kq_bvale_undo();
    EXPECT_EQ(state.picture, first);
    EXPECT_STREQ(state.filename, "first.tga");
    kq_bvale_recordundo();
    ASSERT_NE(state.undopicture, nullptr);
    EXPECT_NE(state.undopicture, first) << "a full copy";
    EXPECT_STREQ(state.undofilename, "first.tga");
    // The picture is edited after the record, which makes the two sides differ: the live bitmap
    // has the new pixel and the copy has the old one.
    kq_bitmap_setpixel(first, 1, 1, 255, 1, 2, 3);
    kq_str_copy(state.filename, "changed.tga");
    // An undo exchanges the two pictures and the two names. The recorded copy becomes the picture,
    // and the edited bitmap is kept, by the same pointer, as the undo picture.
    kq_bvale_undo();
    EXPECT_NE(state.picture, first);
    EXPECT_EQ(state.undopicture, first);
    EXPECT_NE(pixel(state.picture, 1, 1), (Entry{255, 1, 2, 3}));
    EXPECT_STREQ(state.filename, "first.tga");
    // A second exchange puts the edited bitmap and "changed.tga" back. There is a single step, so
    // undo and redo are the same operation.
    kq_bvale_undo();
    EXPECT_EQ(state.picture, first);
    EXPECT_EQ(pixel(state.picture, 1, 1), (Entry{255, 1, 2, 3}));
    EXPECT_STREQ(state.filename, "changed.tga");
    EXPECT_STREQ(state.undofilename, "first.tga");
}

TEST_F(kq_bvalerun, the_mouse_maps_through_the_view_and_zoom_arithmetically_and_unclamped)
{
    kq_testbvale_run(kq_bitmap_create("m", 8, 8, 24));
    struct kq_tcase {
        int zoom, view, mouse, picture;
    };
    // The picture position is view plus mouse, shifted right by the zoom. At zoom 3, 0 + 17 gives
    // 2. The shift rounds down, so -9 gives -2 where a division by 8 would give -1, and 100 + 600
    // at zoom 0 gives 700 with no limit applied.
    const kq_tcase cases[] = {{3, 0, 17, 2}, {3, 8, 0, 1},   {0, 5, 3, 8},     {2, 0, 3, 0},
                              {1, 0, 639, 319}, {3, -16, 0, -2}, {3, -9, 0, -2}, {0, 100, 600, 700},
                              // A zoom outside 0 to 3 (a script's) shifts as its nearest.
                              {40, 0, 17, 2}, {-1, 0, 17, 17}};
    for (const kq_tcase &c : cases) {
        state.zoom = c.zoom;
        state.viewx = state.viewy = c.view;
        kq_mouse_setposx(0, c.mouse);
        kq_mouse_setposy(0, c.mouse);
        EXPECT_EQ(kq_bvale_getmousex(), c.picture) << c.zoom << " " << c.view << " " << c.mouse;
        // One table serves both axes, but 639 and 600 lie below a screen of 480 lines. For those
        // rows the value is compared with itself, so only x is tested.
        EXPECT_EQ(kq_bvale_getmousey(), c.mouse < 480 ? c.picture : kq_bvale_getmousey());
    }
}

TEST_F(kq_bvalerun, a_palette_click_shifts_the_history_takes_the_colour_and_releases_the_brush)
{
    kq_testbvale_run(kq_bitmap_create("p", 4, 4, 8));
    // The alpha of 200 is chosen to show that a palette click takes the whole entry, alpha
    // included, as the brush colour.
    kq_bitmap_setpalette(state.picture, 7, 200, 10, 20, 30);
    kq_bvale_setbrush(kq_bitmap_create("Brush", 2, 2, 32));
    // Three clicks fill the history: the first ends up as the old entry, the second as the last
    // and the third as the current one. The block copy and the gradient take their ranges from
    // these three.
    kq_bvale_selectpalette(3);
    kq_bvale_selectpalette(5);
    kq_bvale_selectpalette(7);
    EXPECT_EQ(kq_bvale_getoldpalette(), 3);
    EXPECT_EQ(kq_bvale_getlastpalette(), 5);
    EXPECT_EQ(kq_bvale_getcurrentpalette(), 7);
    EXPECT_EQ(kq_bvale_getbrush(), nullptr);
    int a = 0, r = 0, g = 0, b = 0;
    kq_bvale_getbrushcolor(&a, &r, &g, &b);
    EXPECT_EQ((Entry{a, r, g, b}), (Entry{200, 10, 20, 30}));
    // 256 and -1 are the nearest values outside the palette. They must change neither the history
    // nor the colour, since an index kept from here would later be used on the palette.
    kq_bvale_selectpalette(256);
    kq_bvale_selectpalette(-1);
    EXPECT_EQ(kq_bvale_getcurrentpalette(), 7) << "no box outside the palette";
    kq_bvale_setbrushcolor(-5, 300, 1, 2);
    kq_bvale_getbrushcolor(&a, &r, &g, &b);
    EXPECT_EQ((Entry{a, r, g, b}), (Entry{-5, 300, 1, 2})) << "stored unclamped";
}

// Freeing the current one before taking it kept a freed pointer (ASan).
TEST_F(kq_bvalerun, the_current_picture_or_brush_given_again_is_kept)
{
    kq_tbitmap *picture = kq_testbvale_pattern("p", 4, 4, 24);
    kq_testbvale_run(picture);
    kq_tbitmap *brush = kq_bitmap_create("Brush", 3, 3, 32);
    EXPECT_EQ(kq_bvale_setbrush(brush), brush);
    EXPECT_EQ(kq_bvale_setbrush(brush), brush);
    // Reading the size touches the bitmap's memory, so a bitmap that had been freed and kept would
    // be caught here. Comparing the pointers alone would not show it.
    EXPECT_EQ(kq_bitmap_getsizex(kq_bvale_getbrush()), 3);
    EXPECT_EQ(kq_bvale_setbitmap(picture), picture);
    EXPECT_EQ(kq_bitmap_getsizex(kq_bvale_getbitmap()), 4);
    // Null is treated differently for the two: for the picture it is ignored and the current one
    // returned, while for the brush it means to have none.
    EXPECT_EQ(kq_bvale_setbitmap(nullptr), picture) << "the tool never runs without a picture";
    kq_tbitmap *other = kq_bitmap_create("o", 6, 6, 24);
    EXPECT_EQ(kq_bvale_setbitmap(other), other);
    EXPECT_EQ(kq_bvale_getbitmap(), other);
    EXPECT_EQ(state.undopicture, nullptr) << "no undo step";
    EXPECT_EQ(kq_bvale_setbrush(nullptr), nullptr);
    EXPECT_EQ(kq_bvale_getbrush(), nullptr);
}

// Scripts and plug-ins may call any operation once the tool has ended.
TEST_F(kq_bvalerun, with_no_run_every_picture_palette_and_brush_operation_leaves_memory_untouched)
{
    sandbox();
    kq_tbitmap *keep = kq_testbvale_pattern("keep", 8, 8, 24);
    ASSERT_EQ(kq_bitmap_saveall(keep, at("keep.bvf").c_str()), 0);
    kq_str_copy(state.filename, "kept");
    state.zoom = 2;
    state.flags = 0x7F;
    // The fields set just above make the state differ from zero, so an operation that resets or
    // changes a field is noticed when the whole structure is compared.
    const kq_tbvale before = state;
    const int live = liveblocks();
    void (*const operations[])() = {
        kq_bvale_recordundo,       kq_bvale_undo,           kq_bvale_display,          kq_bvale_displaywindow,
        kq_bvale_colorsimport,     kq_bvale_colorsdefault,  kq_bvale_colorscopy,       kq_bvale_colorsgradient,
        kq_bvale_colorsscan,       kq_bvale_colorsmonochrome, kq_bvale_colorscopyblock, kq_bvale_colorsreduce,
        kq_bvale_colorsorganize,   kq_bvale_brushgetcolor,  kq_bvale_brushcreate,      kq_bvale_brushcreatesmooth,
        kq_bvale_brushmirrorh,     kq_bvale_brushmirrorv,   kq_bvale_brushrotate,      kq_bvale_brushsetsize,
        kq_bvale_brushchangesize,  kq_bvale_brushsettext,   kq_bvale_brushsetsmalltext, kq_bvale_newpicture,
        kq_bvale_setsize,          kq_bvale_changesize};
    // The host counts the frames begun. An operation that opened a dialog would start at least
    // one, so an unchanged count shows that each returned before asking anything.
    const int frames = host->framesbegun;
    for (auto operation : operations)
        operation();
    kq_bvale_selectpalette(3);
    // With no run the tool refuses the bitmap and does not take it over. The test still owns it
    // and frees it at the end.
    EXPECT_EQ(kq_bvale_setbitmap(keep), nullptr);
    EXPECT_EQ(kq_bvale_setbrush(keep), nullptr);
    EXPECT_EQ(host->framesbegun, frames) << "no dialog opened";
    EXPECT_EQ(std::memcmp(&before, &state, sizeof state), 0);
    EXPECT_EQ(liveblocks(), live);
    // The other editors' load dialog still works, and save as.
    dialog.file(1, 0);
    kq_tbitmap *loaded = kq_bvale_load();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(raw(loaded), raw(keep));
    EXPECT_STREQ(state.filename, "keep.bvf");
    // The filter's extension wins over none typed.
    dialog.listcancel(path(1, "out") + 2);
    // The typed name is "out", and the selector's filter supplies ".bvf". That format also asks
    // for a pack level, which is the list cancelled two steps after the path.
    kq_bvale_saveas(loaded);
    EXPECT_STREQ(state.filename, "out.bvf");
    EXPECT_GT(std::filesystem::file_size(at("out.bvf")), 0u);
    kq_bitmap_free(loaded);
    kq_bitmap_free(keep);
    // The name, zoom and flags were set by hand without a run, so they are cleared by hand as
    // well.
    state = {};
}

// ---- palette ----

TEST_F(kq_bvalerun, the_default_palette_is_the_integer_yuv_conversion_of_the_index_fields)
{
    kq_testbvale_run(kq_bitmap_create("p", 4, 4, 24));
    kq_bvale_colorsdefault();
    EXPECT_NE(state.undopicture, nullptr);
    // Index 0 is green and not black. Luma is 0 and both colour differences stand at -128, so
    // green becomes 0.344 * 128 + 0.714 * 128, about 135, while red and blue fall below zero and
    // are clamped. Index 128 lifts green to the upper limit of 255.
    const std::pair<int, Entry> entries[] = {
        {0, {255, 0, 135, 0}}, {128, {255, 0, 255, 0}}, {255, {255, 255, 184, 255}}, {0x13, {255, 102, 0, 0}}};
    for (const auto &[i, e] : entries)
        EXPECT_EQ(entry(state.picture, i), e) << i;
}

TEST_F(kq_bvalerun, monochrome_takes_the_length_of_the_colour_clamped)
{
    kq_testbvale_run(kq_bitmap_create("p", 4, 4, 24));
    // The grey is the square root of half the sum of the squares. Red alone gives 255 / 1.414 =
    // 180, three times 100 gives 122, and white would give 312 and is clamped to 255. The alpha is
    // carried over unchanged.
    const std::pair<Entry, Entry> cases[] = {{{255, 255, 255, 255}, {255, 255, 255, 255}},
                                             {{128, 255, 0, 0}, {128, 180, 180, 180}},
                                             {{255, 0, 0, 0}, {255, 0, 0, 0}},
                                             {{7, 100, 100, 100}, {7, 122, 122, 122}}};
    for (int i = 0; i < 4; i++) {
        const Entry &e = cases[i].first;
        kq_bitmap_setpalette(state.picture, i, e[0], e[1], e[2], e[3]);
    }
    kq_bvale_colorsmonochrome();
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(entry(state.picture, i), cases[i].second) << i;
}

TEST_F(kq_bvalerun, a_gradient_runs_from_the_last_entry_towards_the_current_one_either_way)
{
    kq_testbvale_run(kq_bitmap_create("p", 4, 4, 24));
    kq_tbitmap *p = state.picture;
    // The same odd colour goes into all the entries, so a write outside the intended range stands
    // out.
    for (int i = 0; i < 256; i++)
        kq_bitmap_setpalette(p, i, 1, 2, 3, 4);
    kq_bitmap_setpalette(p, 10, 255, 0, 0, 0);
    kq_bitmap_setpalette(p, 14, 255, 255, 255, 255);
    state.lastpalette = 10;
    state.currentpalette = 14;
    kq_bvale_colorsgradient();
    // The distance is 4, so each entry moves on by 255 / 4, cut to a whole number: 0, 63, 127,
    // 191. The end entry 14 is not computed and keeps its 255.
    const int up[] = {0, 63, 127, 191};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(entry(p, 10 + i), (Entry{255, up[i], up[i], up[i]})) << 10 + i;
    EXPECT_EQ(entry(p, 14), (Entry{255, 255, 255, 255}));
    EXPECT_EQ(entry(p, 15), (Entry{1, 2, 3, 4}));
    // Downwards: 20 to 17 written, 16 keeps its own.
    kq_bitmap_setpalette(p, 20, 255, 200, 0, 100);
    // From 20 down to 16 red falls by 50 and green rises by 50 at each entry, while blue stays at
    // 100. Both the direction of the walk and the sign of the step are tested.
    kq_bitmap_setpalette(p, 16, 255, 0, 200, 100);
    state.lastpalette = 20;
    state.currentpalette = 16;
    kq_bvale_colorsgradient();
    const Entry down[] = {{255, 200, 0, 100}, {255, 150, 50, 100}, {255, 100, 100, 100}, {255, 50, 150, 100},
                          {255, 0, 200, 100}};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(entry(p, 20 - i), down[i]) << 20 - i;
    EXPECT_EQ(entry(p, 21), (Entry{1, 2, 3, 4}));
    // Neighbours change nothing, but the step is recorded.
    kq_bitmap_free(state.undopicture);
    // The old undo picture is freed and cleared first, so a pointer found after the call can only
    // come from this gradient.
    state.undopicture = nullptr;
    state.lastpalette = 30;
    state.currentpalette = 31;
    kq_bvale_colorsgradient();
    EXPECT_NE(state.undopicture, nullptr);
    EXPECT_EQ(entry(p, 30), (Entry{1, 2, 3, 4}));
}

TEST_F(kq_bvalerun, copy_and_copy_block_read_the_entries_as_they_were)
{
    kq_testbvale_run(kq_bitmap_create("p", 4, 4, 24));
    kq_tbitmap *p = state.picture;
    // Entry i holds i, 255 - i, i / 2 and 7, so a copied entry tells which index it came from.
    for (int i = 0; i < 256; i++)
        kq_bitmap_setpalette(p, i, i, 255 - i, i / 2, 7);
    // The block runs from the old entry to the last one and may be given backwards. Here 5 and 2
    // mean 2 to 5, which go to 250 to 253, and 254 keeps its own colour.
    state.oldpalette = 5;
    state.lastpalette = 2;
    state.currentpalette = 250;
    kq_bvale_colorscopyblock();
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(entry(p, 250 + i), (Entry{2 + i, 253 - i, (2 + i) / 2, 7})) << 250 + i;
    EXPECT_EQ(entry(p, 254), (Entry{254, 1, 127, 7}));
    // Overlapping: 3..6 onto 4..7 copies the old 3..6; past 255 is dropped.
    state.oldpalette = 3;
    state.lastpalette = 6;
    state.currentpalette = 4;
    // Source and target overlap by three entries. Copying one after the other in place would
    // spread entry 3 over 4 to 7, so the block has to be read as it was before the first write.
    kq_bvale_colorscopyblock();
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(entry(p, 4 + i), (Entry{3 + i, 252 - i, (3 + i) / 2, 7})) << 4 + i;
    // Ten entries are sent to 254, where only two fit. Entry 0 lands on 254 and entry 1 on 255,
    // and the other eight are dropped without wrapping round to the start.
    state.oldpalette = 0;
    state.lastpalette = 9;
    state.currentpalette = 254;
    kq_bvale_colorscopyblock();
    EXPECT_EQ(entry(p, 255), (Entry{1, 254, 0, 7}));
    state.lastpalette = 100;
    state.currentpalette = 101;
    kq_bvale_colorscopy();
    EXPECT_EQ(entry(p, 101), entry(p, 100));
}

// An 8-bit picture of four indexes whose colours run high to low.
kq_tbitmap *unsorted()
{
    // Entry i is the grey 255 - i and the pixels use the indexes 0, 10, 20 and 30, so they show
    // 255, 245, 235 and 225. Sorting upwards turns the palette round completely.
    kq_tbitmap *b = kq_bitmap_create("u", 4, 1, 8);
    for (int i = 0; i < 256; i++)
        kq_bitmap_setpalette(b, i, 255, 255 - i, 255 - i, 255 - i);
    for (int x = 0; x < 4; x++)
        b->picture[x] = static_cast<uint8_t>(x * 10);
    return b;
}

TEST_F(kq_bvalerun, organize_sorts_the_palette_keeping_the_look_only_with_change_palette)
{
    for (bool change : {true, false}) {
        kq_testbvale_run(unsorted());
        if (change)
            state.flags |= kq_bvale_flagchangepalette;
        // The colours on show are taken before the sort, since they are what the change-palette
        // mode has to keep.
        std::vector<Entry> look;
        for (int x = 0; x < 4; x++)
            look.push_back(pixel(state.picture, x, 0));
        kq_bvale_colorsorganize();
        for (int i = 1; i < 256; i++)
            EXPECT_LE(entry(state.picture, i - 1)[1], entry(state.picture, i)[1]) << i;
        // With the flag the pixels get new indexes and look the same. Without it they keep their
        // indexes, so pixel 1, still at index 10, goes from grey 245 to grey 10.
        for (int x = 0; x < 4; x++) {
            if (change)
                EXPECT_EQ(pixel(state.picture, x, 0), look[static_cast<size_t>(x)]) << x;
            else
                EXPECT_EQ(pixel(state.picture, x, 0), entry(state.picture, x * 10)) << x;
        }
        EXPECT_NE(pixel(state.picture, 1, 0), look[0]);
        // Both passes start a run of their own, so the first has to end before the second picture
        // is given to the tool.
        kq_testbvale_end();
    }
}

TEST_F(kq_bvalerun, reduce_asks_the_number_of_colours_and_a_cancel_keeps_256)
{
    kq_testbvale_run(kq_testbvale_pattern("r", 32, 32, 24));
    dialog.value(1, false);
    kq_bvale_colorsreduce();
    EXPECT_EQ(kq_bitmap_getbitpixel(state.picture), 8);
    EXPECT_GT(kq_bitmap_getnbcolor(state.picture), 16);
    EXPECT_EQ(kq_bitmap_getbitpixel(state.undopicture), 24);
    // The undo brings the 24-bit picture back. Without it the second reduction would start from
    // the 8-bit result of the first.
    kq_bvale_undo();
    answer(1, 136, "4");
    kq_bvale_colorsreduce();
    EXPECT_EQ(kq_bitmap_getbitpixel(state.picture), 8);
    EXPECT_LE(kq_bitmap_getnbcolor(state.picture), 4);
}

TEST_F(kq_bvalerun, scan_prints_the_colour_count_opens_the_console_and_records_nothing)
{
    kq_tbitmap *b = kq_bitmap_create("s", 4, 4, 24);
    // Two pixels get colours of their own and the rest of the new bitmap keeps its initial colour,
    // which makes the three colours expected in the count.
    kq_bitmap_setpixel(b, 0, 0, 255, 9, 9, 9);
    kq_bitmap_setpixel(b, 1, 0, 255, 8, 9, 9);
    kq_testbvale_run(b);
    kq_tbitmap *w = kq_winbox_windowcreatebitmap("Winbox console", 298, 195, nullptr, 0, 0, 0);
    // A window of the console's size is opened only to learn where its Close button lands on the
    // screen. It is killed before the scan, so the scan opens its own.
    kq_twbwindow *probe = kq_winbox_windowcreate("Winbox console", w, nullptr, kq_wbwindow_flagnone, -1, -1);
    kq_winbox_windowcreatebuttonressource(probe, "Close", "Close", nullptr, 272, 183, 0, 0, 0);
    const kq_ttestdialogpoint close{kq_winbox_windowgetrealposxressource(probe, "Close") + 4,
                                    kq_winbox_windowgetrealposyressource(probe, "Close") + 4};
    kq_winbox_windowkill(probe);
    // The pointer swings between 600 and 601 for steps 0 to 17, and the click on Close waits until
    // step 20. The console therefore has to keep running for a while, which the frame count below
    // relies on.
    for (int n = 0; n < 18; n++)
        host->pointer(n, 600 + n % 2, 10);
    dialog.click(20, close);
    // Emptied just before the scan, so the first line found afterwards is the colour count.
    capture.console.clear();
    kq_bvale_colorsscan();
    ASSERT_FALSE(capture.console.empty());
    EXPECT_EQ(capture.console.front(), "Number of colors in picture:3");
    EXPECT_GT(host->framesbegun, 15) << "the console ran until its Close";
    EXPECT_EQ(state.undopicture, nullptr);
}

TEST_F(kq_bvalerun, get_color_sets_the_current_entry_plainly_without_an_undo_step)
{
    kq_testbvale_run(unsorted());
    state.flags |= kq_bvale_flagchangepalette;
    state.currentpalette = 10;
    kq_bvale_setbrushcolor(255, 1, 2, 3);
    kq_tbitmap *picker = kq_bitmap_copy(ptr_twinbox.colorpck);
    kq_twbwindow *probe = kq_winbox_windowcreate("Select color", picker, nullptr, kq_wbwindow_flagnone, -1, -1);
    // The picker's close box sits in the upper right corner. Its position is the window's left
    // edge plus the client width and both borders, less 3 pixels. The probe window is there only
    // to measure this.
    const kq_ttestdialogpoint close{probe->posx + probe->clientsizex + 2 * probe->bordersize - 3, probe->posy + 3};
    kq_winbox_windowkill(probe);
    dialog.click(2, close);
    // The picker is closed without choosing, so the brush colour set above is what goes into entry
    // 10.
    kq_bvale_brushgetcolor();
    EXPECT_EQ(entry(state.picture, 10), (Entry{255, 1, 2, 3}));
    // Pixel 1 uses index 10, and the change-palette flag is on. In that mode a palette change
    // could give the pixel another index, so its unchanged value shows that the flag is not
    // applied here.
    EXPECT_EQ(state.picture->picture[1], 10) << "a plain set moves no pixel";
    EXPECT_EQ(state.undopicture, nullptr);
}

TEST_F(kq_bvalerun, import_takes_the_palette_of_a_chosen_picture_and_a_cancel_only_records)
{
    sandbox();
    kq_tbitmap *source = kq_bitmap_create("pal", 4, 4, 8);
    // The entries differ by index, so 77 has to come back as red 77 and blue 255 - 77 = 178.
    for (int i = 0; i < 256; i++)
        kq_bitmap_setpalette(source, i, 255, i, 0, 255 - i);
    ASSERT_EQ(kq_bitmap_saveall(source, at("pal.bvf").c_str()), 0);
    kq_bitmap_free(source);
    kq_testbvale_run(kq_bitmap_create("p", 4, 4, 8));
    const Entry before = entry(state.picture, 77);
    dialog.file(1, 0);
    kq_bvale_colorsimport();
    EXPECT_EQ(entry(state.picture, 77), (Entry{255, 77, 0, 178}));
    EXPECT_STREQ(state.filename, "pal.bvf");
    kq_bvale_undo();
    EXPECT_EQ(entry(state.picture, 77), before);
    kq_bitmap_free(state.undopicture);
    state.undopicture = nullptr;
    // The undo step is recorded before the dialog opens, which is why a cancel leaves an undo
    // picture even though the palette did not change.
    kq_ttestfileselect(host.get()).cancel(1);
    kq_bvale_colorsimport();
    EXPECT_NE(state.undopicture, nullptr);
    EXPECT_EQ(entry(state.picture, 77), before);
}

// ---- brushes and picture size ----

TEST_F(kq_bvalerun, create_fills_a_disc_of_the_brush_colour_and_create_smooth_fades_its_alpha)
{
    kq_testbvale_run(kq_bitmap_create("p", 4, 4, 24));
    kq_bvale_setbrushcolor(255, 10, 20, 30);
    // The cancelled question leaves its starting value of 1. The brush is twice the number given,
    // so 1 makes 2 x 2, and the answers 5 and 10 below make 10 and 20.
    dialog.value(1, false);
    kq_bvale_brushcreate();
    ASSERT_NE(state.brush, nullptr);
    EXPECT_EQ(kq_bitmap_getsizex(state.brush), 2);
    EXPECT_EQ(kq_bitmap_getsizey(state.brush), 2);
    EXPECT_EQ(kq_bitmap_getbitpixel(state.brush), 32);
    EXPECT_STREQ(kq_bitmap_getname(state.brush), "Brush");
    answer(1, 136, "5");
    kq_bvale_brushcreate();
    EXPECT_EQ(kq_bitmap_getsizex(state.brush), 10);
    EXPECT_EQ(pixel(state.brush, 5, 5), (Entry{255, 10, 20, 30}));
    EXPECT_EQ(pixel(state.brush, 0, 0), (Entry{0, 0, 0, 0}));
    answer(1, 136, "10");
    kq_bvale_brushcreatesmooth();
    kq_tbitmap *b = state.brush;
    EXPECT_EQ(kq_bitmap_getsizex(b), 20);
    EXPECT_EQ(kq_bitmap_getsizey(b), 20);
    // The smooth brush falls just short of opaque at its centre, 254 where the plain disc has 255.
    // Only the alpha fades; the colour stays that of the brush.
    EXPECT_EQ(pixel(b, 10, 10), (Entry{254, 10, 20, 30}));
    for (const auto &[x, y] : {std::pair{0, 0}, {19, 0}, {0, 19}, {19, 19}})
        EXPECT_EQ(pixel(b, x, y), (Entry{0, 0, 0, 0})) << x << "," << y;
    // The whole first row has to be clear, not just the corners, so that the rim leaves no hard
    // edge when the brush is drawn.
    for (int x = 0; x < 20; x++)
        EXPECT_EQ(pixel(b, x, 0)[0], 0) << x;
    EXPECT_GT(pixel(b, 10, 5)[0], 0);
    EXPECT_LT(pixel(b, 10, 5)[0], pixel(b, 10, 8)[0]) << "fading towards the rim";
}

TEST_F(kq_bvalerun, rotate_and_mirror_move_each_pixel_and_come_back)
{
    kq_testbvale_run(kq_bitmap_create("p", 4, 4, 24));
    kq_tbitmap *start = kq_testbvale_pattern("Brush", 3, 2, 32);
    // The tool takes over the brush and replaces it when it turns, so it is given a copy. The
    // start bitmap stays with the test for comparison.
    kq_bvale_setbrush(kq_bitmap_copy(start));
    kq_bvale_brushrotate();
    ASSERT_EQ(kq_bitmap_getsizex(state.brush), 2);
    ASSERT_EQ(kq_bitmap_getsizey(state.brush), 3);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(pixel(state.brush, 1 - y, x), pixel(start, x, y)) << x << "," << y;
    // Three more quarter turns complete the circle. A turn is clockwise, with (x, y) going to
    // (height - 1 - y, x), so the corner (0, 0) of the 3 x 2 brush moves to (1, 0).
    for (int k = 0; k < 3; k++)
        kq_bvale_brushrotate();
    EXPECT_EQ(raw(state.brush), raw(start));
    kq_bvale_brushmirrorh();
    EXPECT_EQ(pixel(state.brush, 2, 0), pixel(start, 0, 0));
    kq_bvale_brushmirrorh();
    EXPECT_EQ(raw(state.brush), raw(start));
    kq_bvale_brushmirrorv();
    EXPECT_EQ(pixel(state.brush, 0, 1), pixel(start, 0, 0));
    kq_bvale_brushmirrorv();
    EXPECT_EQ(raw(state.brush), raw(start));
    EXPECT_EQ(state.undopicture, nullptr);
    kq_bitmap_free(start);
    // An 8-bit brush turns with its own palette.
    kq_tbitmap *indexed = kq_bitmap_create("Brush", 2, 1, 8);
    // The colours show the index they belong to, so a turned brush that lost its palette, or mixed
    // up the indexes 3 and 200, would give other values.
    for (int i = 0; i < 256; i++)
        kq_bitmap_setpalette(indexed, i, 255, i, 255 - i, 7);
    indexed->picture[0] = 3;
    indexed->picture[1] = 200;
    kq_bvale_setbrush(indexed);
    kq_bvale_brushrotate();
    EXPECT_EQ(pixel(state.brush, 0, 0), (Entry{255, 3, 252, 7}));
    EXPECT_EQ(pixel(state.brush, 0, 1), (Entry{255, 200, 55, 7}));
    // Without a brush they do nothing.
    kq_bvale_setbrush(nullptr);
    // Turning, mirroring and sizing have to notice the missing brush themselves. No input is
    // queued for the size dialog either, so it must not wait for an answer.
    kq_bvale_brushrotate();
    kq_bvale_brushmirrorh();
    kq_bvale_brushsetsize();
    EXPECT_EQ(state.brush, nullptr);
}

TEST_F(kq_bvalerun, text_brushes_are_the_text_length_times_the_font_cell)
{
    kq_testbvale_run(kq_bitmap_create("p", 4, 4, 24));
    kq_bvale_setbrushcolor(255, 255, 255, 255);
    struct kq_tcase {
        const char *text;
        bool small;
        int w, h;
    };
    // The cells are 8 x 12 and 4 x 6, so "ab" gives 16 x 12 or 8 x 6. Empty text would give a
    // width of 0, and it is raised to 1 so that a valid bitmap still exists.
    const kq_tcase cases[] = {{"ab", false, 16, 12}, {"ab", true, 8, 6}, {"", false, 1, 12}, {"", true, 1, 6}};
    for (const kq_tcase &c : cases) {
        // The undo step of the case before is removed, so the check below speaks only for the
        // present call.
        kq_bitmap_free(state.undopicture);
        state.undopicture = nullptr;
        answer(1, 264, c.text);
        c.small ? kq_bvale_brushsetsmalltext() : kq_bvale_brushsettext();
        ASSERT_NE(state.brush, nullptr);
        EXPECT_EQ(kq_bitmap_getsizex(state.brush), c.w) << c.text << c.small;
        EXPECT_EQ(kq_bitmap_getsizey(state.brush), c.h) << c.text << c.small;
        EXPECT_EQ(state.undopicture != nullptr, c.small) << "only the small text records";
    }
    EXPECT_GT(kq_bitmap_getnbcolor(state.brush), 0);
}

TEST_F(kq_bvalerun, the_size_dialogs_set_the_canvas_or_rescale_and_convert)
{
    kq_testbvale_run(kq_testbvale_pattern("p", 8, 6, 24));
    const Entry corner = pixel(state.picture, 0, 0);
    // Change size to the same size and depth: Ok three times.
    int n = dialog.value(1, true);
    // Width, height and depth are asked in three dialogs, one after the other. The next answer is
    // queued two steps after the end of the one before.
    n = dialog.value(n + 2, true);
    dialog.value(n + 2, true);
    const std::vector<uint8_t> before = raw(state.picture);
    kq_bvale_changesize();
    EXPECT_EQ(raw(state.picture), before);
    EXPECT_NE(state.undopicture, nullptr) << "still a step";
    // The canvas goes from 8 x 6 to 16 x 3: wider, lower and deeper in one call. The pixels are
    // not scaled, so the old corner keeps its colour.
    n = answer(1, 136, "16");
    n = answer(n + 2, 136, "3");
    answer(n + 2, 136, "32");
    kq_bvale_setsize();
    EXPECT_EQ(kq_bitmap_getsizex(state.picture), 16);
    EXPECT_EQ(kq_bitmap_getsizey(state.picture), 3);
    EXPECT_EQ(kq_bitmap_getbitpixel(state.picture), 32);
    EXPECT_EQ(pixel(state.picture, 0, 0), corner);
    // x = 12 lies to the right of the old 8 columns, so this pixel is new canvas.
    EXPECT_EQ(pixel(state.picture, 12, 1), (Entry{255, 0, 0, 0})) << "new canvas is zero, then opaque at 32 bits";
    kq_bvale_setbrush(kq_testbvale_pattern("Brush", 4, 4, 32));
    n = answer(1, 136, "8");
    // Only the height question is cancelled. It keeps the 4 while the width and depth still take
    // their answers, so a cancel does not stop the rest of the chain.
    n = dialog.value(n + 2, false);
    answer(n + 2, 136, "16");
    kq_bvale_brushchangesize();
    EXPECT_EQ(kq_bitmap_getsizex(state.brush), 8);
    EXPECT_EQ(kq_bitmap_getsizey(state.brush), 4) << "a cancel keeps the value";
    EXPECT_EQ(kq_bitmap_getbitpixel(state.brush), 16);
}

TEST_F(kq_bvalerun, a_new_picture_is_the_screen_size_empties_the_name_and_undo_brings_the_old_back)
{
    sandbox();
    kq_tbitmap *old = kq_testbvale_pattern("old", 8, 8, 24);
    const std::vector<uint8_t> oldpixels = raw(old);
    kq_testbvale_run(old);
    kq_str_copy(state.filename, "old.tga");
    int n = dialog.value(1, true);
    // Only the height is typed. Width and depth are accepted as offered, which is the screen's
    // width and 24 bits.
    n = answer(n + 2, 136, "100");
    dialog.value(n + 2, true);
    kq_bvale_newpicture();
    EXPECT_STREQ(kq_bitmap_getname(state.picture), "Bvale");
    EXPECT_EQ(kq_bitmap_getsizex(state.picture), kq_screen_getsizex());
    EXPECT_EQ(kq_bitmap_getsizey(state.picture), 100);
    EXPECT_EQ(kq_bitmap_getbitpixel(state.picture), 24);
    EXPECT_STREQ(state.filename, "");
    // Save now asks for a path.
    dialog.listcancel(path(1, "fresh") + 2);
    kq_bvale_save(state.picture);
    EXPECT_STREQ(state.filename, "fresh.bvf");
    EXPECT_TRUE(std::filesystem::exists(at("fresh.bvf")));
    // The save in between changed the name to "fresh.bvf", yet the undo returns the name recorded
    // with the old picture, "old.tga".
    kq_bvale_undo();
    EXPECT_EQ(raw(state.picture), oldpixels);
    EXPECT_STREQ(state.filename, "old.tga");
}

// ---- files ----

TEST_F(kq_bvalerun, a_bvf_path_in_any_case_asks_the_level_and_writes_a_packed_copy)
{
    sandbox();
    kq_tbitmap *b = kq_testbvale_pattern("pic", 16, 16, 24);
    const std::vector<uint8_t> pixels = raw(b);
    ASSERT_EQ(kq_bitmap_saveall(b, at("raw.bvf").c_str()), 0);
    // The file written without packing is the reference. A later save is recognised as unpacked
    // when its bytes are equal to these.
    const std::string unpacked = bytes(at("raw.bvf"));
    // Level 6 from the list.
    dialog.listselect(path(1, "x.BVF") + 2, 6);
    // The path is typed with its extension in capitals, and the pack list still appears. The
    // packing is done on a copy, so the picture being edited never loses its raw pixels.
    kq_bvale_saveas(b);
    EXPECT_STREQ(state.filename, "x.BVF");
    EXPECT_EQ(kq_bitmap_getcrunch(b), 0) << "the caller's bitmap stays raw";
    EXPECT_NE(bytes(at("x.BVF")), unpacked);
    kq_tbitmap *back = kq_bitmap_loadall(at("x.BVF").c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(raw(back), pixels);
    kq_bitmap_free(back);
    // A second save backs the file up, then writes; the list cancelled
    // without "tolvenar_pack": unpacked.
    const std::string first = bytes(at("x.BVF"));
    dialog.listcancel(1);
    // The name is already known from the save before, so no path is asked and the level list is
    // the first dialog.
    kq_bvale_save(b);
    EXPECT_EQ(bytes(at("x.BVF.bak")), first);
    EXPECT_EQ(bytes(at("x.BVF")), unpacked);
    // Level 7 with the texture list cancelled: the kqtc packing leaves it raw.
    dialog.listcancel(dialog.listselect(1, 7) + 2);
    // The level was chosen but the format was not. The file must still be written, and it holds
    // the unpacked picture.
    kq_bvale_save(b);
    EXPECT_EQ(bytes(at("x.BVF")), unpacked);
    // Level 7 with "s3t1": a texture-packed file.
    dialog.listselect(dialog.listselect(1, 7) + 2, 0);
    kq_bvale_save(b);
    kq_tbitmap *packed = kq_bitmap_loadall(at("x.BVF").c_str());
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(kq_bitmap_getcrunch(packed), 7);
    EXPECT_EQ(kq_bitmap_getsizex(packed), 16);
    kq_bitmap_free(packed);
    // A cancelled list takes the options' pack level.
    kq_tfield *options = kq_field_new();
    // With the option at 6 a cancelled list packs as level 6 does, so the file equals the one
    // saved first from the same pixels.
    kq_field_insertkey(options, "tolvenar_pack", "6", "int1limit(0,14)");
    kq_sys_setfield(options);
    dialog.listcancel(1);
    kq_bvale_save(b);
    EXPECT_EQ(bytes(at("x.BVF")), first);
    // The options are taken away from the system before they are freed, so it does not hold a
    // pointer to freed memory.
    kq_sys_setfield(nullptr);
    kq_field_free(options);
    kq_bitmap_free(b);
}

TEST_F(kq_bvalerun, a_tga_path_writes_at_once_and_a_failed_write_keeps_the_old_file)
{
    sandbox();
    kq_tbitmap *b = kq_testbvale_pattern("pic", 8, 8, 24);
    kq_tbitmap *other = kq_testbvale_pattern("other", 3, 3, 24);
    ASSERT_EQ(kq_bitmap_saveall(other, at("x.tga").c_str()), 0);
    kq_bitmap_free(other);
    // The same picture written directly gives the bytes that the tool's save has to match.
    ASSERT_EQ(kq_bitmap_saveall(b, at("direct.tga").c_str()), 0);
    kq_str_copy(state.filename, "x.tga");
    // The old content is kept to check the backup: after the save it must be found under the same
    // name with ".bak" added.
    const std::string old = bytes(at("x.tga"));
    const int frames = host->framesbegun;
    kq_bvale_save(b);
    EXPECT_EQ(host->framesbegun, frames) << "no dialog";
    EXPECT_EQ(bytes(at("x.tga")), bytes(at("direct.tga")));
    EXPECT_EQ(bytes(at("x.tga.bak")), old);
    // The temporary beside it cannot be made: the file stays as it was.
    const std::string written = bytes(at("x.tga"));
    kq_bitmap_setpixel(b, 0, 0, 255, 1, 2, 3);
    // A directory with something in it stands where the temporary file should go. It can be
    // neither opened for writing nor simply deleted, so the save fails before it reaches the real
    // file.
    std::filesystem::create_directories(at("x.tga.tmp") / "busy");
    kq_bvale_save(b);
    EXPECT_EQ(bytes(at("x.tga")), written);
    std::filesystem::remove_all(at("x.tga.tmp"));
    // A file emptied meanwhile asks for a path again.
    std::ofstream(at("x.tga"), std::ios::trunc).close();
    // The remembered file is now zero bytes long, which the save treats like no file at all. It
    // asks for a path, and "y" then gets the extension and becomes the remembered name.
    dialog.listcancel(path(1, "y") + 2);
    kq_bvale_save(b);
    EXPECT_STREQ(state.filename, "y.bvf");
    EXPECT_GT(std::filesystem::file_size(at("y.bvf")), 0u);
    kq_bvale_save(nullptr);
    kq_bvale_saveas(nullptr);
    kq_bitmap_free(b);
}

// ---- view ----

class kq_bvaleview : public kq_bvalerun {
protected:
    // The view as the whole picture copied, converted, filtered and
    // enlarged would show it at the offsets the display left.
    std::vector<uint16_t> fullpath()
    {
        // All the work is done on a copy, so the picture is unchanged for the next offset. The
        // display must have run first, because this uses the view offsets after they were limited.
        kq_tbitmap *v = kq_bitmap_copy(state.picture);
        kq_bitmap_convert(v, 32);
        const int channels = state.flags & kq_bvale_flagchannels;
        if (channels != kq_bvale_flagchannels)
            for (int y = 0; y < v->sizey; y++)
                for (int x = 0; x < v->sizex; x++) {
                    int a = 0, r = 0, g = 0, b = 0;
                    kq_bitmap_getpixel(v, x, y, &a, &r, &g, &b);
                    // Alpha alone is shown as a grey picture. Together with a colour channel it
                    // has no effect on what is shown, and the channels switched off become 0.
                    if (channels == kq_bvale_flagalpha)
                        r = g = b = a;
                    else {
                        r = (channels & kq_bvale_flagred) != 0 ? r : 0;
                        g = (channels & kq_bvale_flaggreen) != 0 ? g : 0;
                        b = (channels & kq_bvale_flagblue) != 0 ? b : 0;
                    }
                    kq_bitmap_setpixel(v, x, y, a, r, g, b);
                }
        // Enlarging comes after the filter and covers the whole picture: 120 x 90 at zoom 3
        // becomes 960 x 720. It is slow but simple, which makes it a good measure for the cropped
        // view.
        kq_bitmap_changesize(v, v->sizex << state.zoom, v->sizey << state.zoom);
        kq_screen_clear();
        kq_screen_drawbitmap(-state.viewx, -state.viewy, v, 0, 255, 255, 255, 255);
        kq_bitmap_free(v);
        return screencopy();
    }
};

TEST_F(kq_bvaleview, at_zoom_2_a_100_by_50_picture_fills_400_by_200_with_the_brush_four_times_its_size)
{
    kq_testbvale_zoomscene();
    const int flag = kq_bitmap_getglobalflag();
    kq_bvale_display();
    EXPECT_EQ(kq_bitmap_getglobalflag(), flag);
    const std::vector<uint16_t> s = screencopy();
    // The last picture pixel is at (399, 199). Its neighbours to the right and below are checked
    // as well, so a picture one pixel too large is noticed.
    EXPECT_NE(s[199 * 640 + 399], 0);
    EXPECT_EQ(s[199 * 640 + 400], 0);
    EXPECT_EQ(s[200 * 640 + 399], 0);
    // The brush 32 x 24 centred on (300, 150): its edge at 284 and 316.
    const uint16_t yellow = static_cast<uint16_t>(kq_bitmap_pixelconvert24to16(250, 250, 40));
    EXPECT_EQ(s[140 * 640 + 284], yellow);
    EXPECT_EQ(s[140 * 640 + 315], yellow);
    EXPECT_NE(s[140 * 640 + 316], yellow);
    EXPECT_TRUE(kq_testwinbox_checkgolden(present(), "tools", "bvale-zoom2"));
}

TEST_F(kq_bvaleview, alpha_alone_shows_grey_and_no_channel_shows_black)
{
    kq_testbvale_alphascene();
    const int saved = kq_bitmap_getglobalflag();
    // A value set on purpose, so that a display that wrote back a fixed flag and not the one it
    // found would fail.
    kq_bitmap_setglobalflag(3);
    kq_bvale_display();
    EXPECT_EQ(kq_bitmap_getglobalflag(), 3) << "the flag comes back";
    kq_bitmap_setglobalflag(saved);
    const std::vector<uint16_t> s = screencopy();
    const uint16_t left = static_cast<uint16_t>(kq_bitmap_pixelconvert24to16(255, 255, 255));
    EXPECT_EQ(s[50 * 640 + 0], left) << "alpha 255 at the left edge";
    EXPECT_TRUE(kq_testwinbox_checkgolden(present(), "tools", "bvale-alpha"));
    state.flags = 0;
    kq_bvale_display();
    for (uint16_t p : screencopy())
        ASSERT_EQ(p, 0);
}

TEST_F(kq_bvaleview, a_picture_smaller_than_the_screen_resets_the_offsets)
{
    kq_testbvale_run(kq_testbvale_pattern("small", 100, 50, 24));
    kq_bvale_display();
    const std::vector<uint16_t> home = screencopy();
    // At zoom 2 the picture is 400 x 200, still smaller than the screen. Both offsets go to 0
    // whether they were too large or negative.
    for (int zoom : {0, 2}) {
        state.zoom = zoom;
        state.viewx = 37;
        state.viewy = -5;
        kq_bvale_display();
        EXPECT_EQ(state.viewx, 0);
        EXPECT_EQ(state.viewy, 0);
    }
    state.zoom = 0;
    state.viewx = 1000;
    kq_bvale_display();
    EXPECT_EQ(screencopy(), home);
    // Wider than the screen: the upper bound is the width less the screen.
    kq_bitmap_free(kq_bvale_getbitmap());
    // The new picture is put into the state directly, right after the old one was freed. Its
    // bounds are 700 - 640 = 60 and 500 - 480 = 20, so 5000 is cut to 60 and 7 stays.
    state.picture = kq_testbvale_pattern("wide", 700, 500, 24);
    state.viewx = 5000;
    state.viewy = 7;
    kq_bvale_display();
    EXPECT_EQ(state.viewx, 60);
    EXPECT_EQ(state.viewy, 7);
}

TEST_F(kq_bvaleview, the_cropped_view_equals_the_whole_enlarged_copy)
{
    struct kq_tcase {
        int w, h, bits, flags;
    };
    const kq_tcase pictures[] = {{120, 90, 24, 0x78}, {97, 61, 32, 0x28}, {50, 70, 8, 0x78},
                                 {83, 40, 16, 0x08},  {33, 20, 15, 0x00}, {260, 200, 24, 0x50}};
    // The offsets include points far outside and a negative one, so the limiting is compared too.
    // For the 120 x 90 picture at zoom 3 the limit is 960 - 640 = 320, and 333 is cut to it. Odd
    // values such as 13 and 7 start inside an enlarged pixel.
    const std::pair<int, int> offsets[] = {{0, 0}, {13, 7}, {333, 211}, {100000, 100000}, {-3, 5}};
    for (const kq_tcase &c : pictures) {
        kq_testbvale_run(kq_testbvale_pattern("c", c.w, c.h, c.bits));
        state.flags = c.flags;
        for (int zoom = 0; zoom <= 3; zoom++)
            for (const auto &[x, y] : offsets) {
                // Zoom 0 with all channels on is left out, so the compared views are enlarged,
                // filtered or both.
                if (zoom == 0 && c.flags == 0x78)
                    continue;
                state.zoom = zoom;
                state.viewx = x;
                state.viewy = y;
                kq_bvale_display();
                // The screen is copied here because fullpath clears it and draws its own version
                // over it.
                const std::vector<uint16_t> cropped = screencopy();
                EXPECT_EQ(cropped, fullpath()) << c.w << "x" << c.h << " " << c.bits << " zoom " << zoom << " at "
                                               << x << "," << y;
            }
        kq_testbvale_end();
    }
}

TEST_F(kq_bvaleview, the_coordinate_box_jumps_to_the_top_once_the_mouse_is_below_the_middle)
{
    kq_testbvale_run(kq_testbvale_pattern("c", 640, 480, 24));
    const int fh = kq_winbox_getfontsizey(2);
    kq_mouse_setposx(0, 10);
    kq_bvale_display();
    const std::vector<uint16_t> plain = screencopy();
    state.flags |= kq_bvale_flagcoordinate;
    // The rows the read-out changed: all of them in the band from top.
    auto band = [&](int top) {
        // Counts the pixels that differ from the view without the box. They must lie in one text
        // line from top and within ten characters of 8 pixels. A single change elsewhere fails,
        // and so does no change at all.
        const std::vector<uint16_t> s = screencopy();
        int inside = 0, outside = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                if (s[static_cast<size_t>(y) * 640 + x] != plain[static_cast<size_t>(y) * 640 + x])
                    (y >= top && y < top + fh && x < 10 * 8 ? inside : outside)++;
        return inside > 0 && outside == 0;
    };
    // 240 is exactly the middle of 480 lines and still counts as the upper half. Only 241 moves
    // the box, so it stays out of the pointer's way.
    kq_mouse_setposy(0, 240);
    kq_bvale_display();
    EXPECT_TRUE(band(480 - fh)) << "at the middle line: the bottom";
    kq_mouse_setposy(0, 241);
    kq_bvale_display();
    EXPECT_TRUE(band(0)) << "below it: the top";
    EXPECT_TRUE(kq_testwinbox_checkgolden(present(), "tools", "bvale-coordinates"));
}

TEST_F(kq_bvaleview, the_window_refresh_takes_the_fields_and_draws_the_palette_strip)
{
    kq_tbitmap *p = kq_bitmap_create("strip", 64, 32, 16);
    kq_testbvale_run(p);
    kq_bitmap_setpalette(p, 5, 255, 255, 0, 0);
    kq_bitmap_setpalette(p, 6, 255, 0, 0, 255);
    state.currentpalette = 6;
    state.drawmode = 3;
    kq_tbitmap *client = kq_winbox_windowcreatebitmap("Brushvale", 315, 208, nullptr, 0, 0, 0);
    state.window = kq_winbox_windowcreate("Brushvale", client, nullptr, kq_wbwindow_flagnone, -1, -1);
    ASSERT_NE(state.window, nullptr);
    kq_winbox_windowcreateblackboxressource(state.window, "Picture", "", 28, 39, 128, 128, 0);
    kq_winbox_windowcreateblackboxressource(state.window, "Brush", "", 247, 39, 64, 64, 0);
    // The strip has 64 boxes to a row, 4 units apart. Box 70 is therefore at 55 + 4 * 6 = 79
    // across and 197 + 4 = 201 down. The refresh finds the boxes by name, "Color" followed by the
    // index.
    for (int i = 0; i < 256; i++) {
        char name[32] = "Color";
        char number[16];
        kq_str_inttodec(number, i);
        kq_str_append(name, number);
        kq_winbox_windowcreateblackboxressource(state.window, name, "", 55 + 4 * (i % 64), 197 + 4 * (i / 64), 2, 2,
                                                0);
    }
    kq_bvale_displaywindow();
    EXPECT_STREQ(state.name, "strip");
    EXPECT_EQ(state.sizex, 64);
    EXPECT_EQ(state.sizey, 32);
    EXPECT_EQ(state.bitpixel, 16);
    EXPECT_STREQ(state.rendername, "gouradd");
    state.drawmode = 12;
    // Mode 12 has no name, so the lookup gives null. The refresh has to skip the copy, and the
    // field still holds the name from the call before.
    kq_bvale_displaywindow();
    EXPECT_STREQ(state.rendername, "gouradd") << "a mode outside keeps the name";
    const std::vector<uint16_t> s = screencopy();
    // Reads the screen relative to a box's real position, so the test does not depend on where the
    // window was placed. Inside this test the name hides the fixture's helper for paths.
    auto at = [&](const char *name, int dx, int dy) {
        return s[static_cast<size_t>(kq_winbox_windowgetrealposyressource(state.window, name) + dy) * 640 +
                 kq_winbox_windowgetrealposxressource(state.window, name) + dx];
    };
    // In a pixel of 5, 6 and 5 bits, 0xf800 is full red and 0x001f full blue, the colours given to
    // entries 5 and 6.
    EXPECT_EQ(at("Color5", 1, 1), 0xf800);
    EXPECT_EQ(at("Color5", 7, 7), 0xf800);
    EXPECT_EQ(at("Color6", 0, 0), 0xffff) << "the current one framed in white";
    EXPECT_EQ(at("Color6", 3, 3), 0x001f);
    // The window is killed and its pointer cleared before the run ends in TearDown, so the state
    // does not refer to a window that is gone.
    kq_winbox_windowkill(state.window);
    state.window = nullptr;
}

} // namespace
