/*
 * Plays mouse clicks, typed text and key codes into a text editor and checks what its search, file
 * and script commands do to the text, the key queue, the disk and the printed lines. A test opens
 * an editor, writes its input on numbered host frames and then calls step() or key(), which runs
 * the command together with any dialog it opens; the answers to a dialog therefore have to be
 * scripted before that call. Searching and replacing only queue keys, so play() has to drain the
 * queue before the text or cursor shows the result. The cursor, the copy buffer, the write limit
 * and the script module are shared state outside the editor record, and are put back after use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_keyboard.h"
#include "kq_mem.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testtexteditor.h"
#include "kq_testwinbox.h"
#include "kq_testzovcompile.h"
#include "kq_texteditor.h"
#include "kq_texteditorscript.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"

namespace fs = std::filesystem;

namespace {

constexpr int left = 1;
constexpr int hostreturn = 40;
constexpr int kinsert = 1, kright = 20, kf1 = 128, marker = 0x10000;
constexpr int f(int n)
{
    // f(1) gives 128, the same code as kf1, and f(10) gives 137.
    return 127 + n;
}
using Lines = std::vector<std::string>;
using Keys = std::vector<int>;

// Client units of the file dialog's controls and of the console's "Close".
struct kq_tunits {
    // The same pair also carries screen positions: place() returns one in pixels, and press() adds
    // a control in client units to it.
    int x, y;
};
// One unit is two pixels. press() aims 4 pixels further in, so fileselect is hit 2 * 221 + 4 = 446
// pixels right of and 2 * 177 + 4 = 358 pixels below the dialog's client corner.
constexpr kq_tunits fileinput{87, 162}, fileselect{221, 177}, extensionlist{252, 161};

// Gives each test an empty directory of its own as the current one, and at most one open editor in
// doc. The helpers that script input take the first frame to use; choose(), press(), typed() and
// pick() return a frame from which the script can go on, so calls can be nested.
class kq_texteditortools : public kq_winboxtest {
protected:
    kq_texteditortools() : kq_winboxtest(900) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        kq_mem_nofreelist();
        kq_bitmap_decrunch(ptr_twinbox.mainmenu);
        kq_bitmap_decrunch(ptr_twinbox.submenuselect);
        saved = fs::current_path();
        // Needs TMPDIR in the environment. The test's name keeps the files of different tests
        // apart.
        root = fs::path(std::getenv("TMPDIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files left by an earlier run would spoil checks such as the one for an empty directory.
        fs::remove_all(root);
        fs::create_directories(root);
        kq_file_setcurrentdirectory((root.string() + "/").c_str());
        kq_twbtexteditor *warm = nullptr;
        kq_winbox_texteditorcreate("Warm", &warm, -1, -1, -1, -1, 0, 0);
        kq_winbox_texteditordisplay(warm);
        kq_winbox_texteditorrelease(warm);
        kq_winbox_texteditorfree(warm);
        kq_keyboard_outkey(kright);
        kq_keyboard_inkey();
        // Measured once here because pick() needs the file dialog's place before the dialog
        // exists.
        file = place(319, 190);
        kq_scratchbuffer_purge();
        // Counted last, after the warm-up editor, the key put in and taken out again and the
        // purge, so whatever those leave allocated is already part of the count.
        blocks = liveblocks();
    }
    void TearDown() override
    {
        // A test that closes its own editor sets doc to null, which keeps it from being freed a
        // second time here.
        if (doc != nullptr) {
            kq_winbox_texteditorrelease(doc);
            kq_winbox_texteditorfree(doc);
        }
        // The limit belongs to the driver and not to the editor, so a test that stopped halfway
        // would otherwise hand it on to the next one.
        kq_driver_setwritelimit(-1);
        kq_array_free(&ptr_twinbox.nbtextline, reinterpret_cast<void **>(&ptr_twinbox.textline));
        kq_winbox_texteditorsetstartupcursor(0, 0);
        // The current directory has to be left before it is deleted. The error code makes a failed
        // delete silent instead of throwing out of the teardown.
        fs::current_path(saved);
        std::error_code e;
        fs::remove_all(root, e);
        kq_winboxtest::TearDown();
    }
    // Finds where a window of this size gets its client corner when it is placed by default (-1,
    // -1): it opens a throwaway one, reads its position and kills it. The size has to be that of
    // the real dialog, or the clicks land elsewhere.
    kq_tunits place(int ux, int uy)
    {
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", ux, uy, nullptr, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Probe", b, nullptr, kq_wbwindow_flagnone, -1, -1);
        const kq_tunits at{w->posx + w->bordersize, w->posy + w->headsize};
        kq_winbox_windowkill(w);
        return at;
    }
    void open(const Lines &lines)
    {
        doc = kq_winbox_texteditornew();
        for (const std::string &l : lines)
            kq_winbox_texteditorinsertline(doc, l.c_str(), -1, -1, -1);
        kq_winbox_texteditorcreate("Edit", &doc, -1, -1, -1, -1, 0, 0);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(doc->view.window, nullptr);
    }
    Lines lines(kq_twbtexteditor *d = nullptr)
    {
        // Null stands for the open editor. The text is copied into strings, so the result outlives
        // the document.
        d = d != nullptr ? d : doc;
        Lines out;
        for (int i = 0; i < kq_winbox_texteditorgetnbline(d); i++) {
            char *t = nullptr;
            kq_winbox_texteditorgetline(d, &t, nullptr, nullptr, i);
            out.push_back(t);
        }
        return out;
    }
    void cursor(int x, int y)
    {
        // The position is kept twice, as the shared cursor that cx() and cy() read and as the
        // mirrors in the view, so both are set before a search starts from it.
        kq_winbox_texteditorsetstartupcursor(x, y);
        doc->view.cursorxmirror = x;
        doc->view.cursorymirror = y;
    }
    int cx() { return ptr_twinbox.texteditorcursorx; }
    int cy() { return ptr_twinbox.texteditorcursory; }
    Keys queue() { return Keys(doc->view.key, doc->view.key + doc->view.nbkey); }
    void click(int n, int x, int y)
    {
        // The pointer arrives one frame before the button goes down, except at frame 0, which has
        // no frame before it. The button is up again at n + 1.
        if (n > 0)
            host->pointer(n - 1, x, y);
        host->pointer(n, x, y);
        host->button(n, left, true);
        host->button(n + 1, left, false);
    }
    // Item `item` (separators counted) of menu `menu` at frames n to n + 3.
    int choose(int n, int menu, int item)
    {
        kq_ttestpoint title{}, row{};
        kq_testtexteditor_menu(doc->view.window, menu, item, &title, &row);
        click(n, title.x, title.y);
        click(n + 2, row.x, row.y);
        return n + 4;
    }
    // Takes the address of doc because loading a file puts another record in its place. Pointers
    // into the old record are stale after such a step.
    int step() { return kq_testtexteditor_step(&doc); }
    int key(int k)
    {
        kq_keyboard_outkey(k);
        return step();
    }
    // Steps until the key queue has played.
    void play()
    {
        // The bound ends the loop if the queue does not drain; the checks after it then fail
        // instead of the test hanging.
        for (int i = 0; i < 600 && doc->view.nbkey > 0; i++)
            step();
    }
    int press(int n, const kq_tunits &dialog, const kq_tunits &control)
    {
        click(n, dialog.x + 2 * control.x + 4, dialog.y + 2 * control.y + 4);
        // The button is released at n + 1, so a click at the returned n + 3 moves its pointer at n
        // + 2, clear of this one.
        return n + 3;
    }
    int typed(int n, const std::string &text)
    {
        // One character per frame, then the return key. "ab" from frame 10 uses 10 and 11, return
        // goes down at 12 and the result is 13.
        for (char c : text)
            host->text(n++, std::string(1, c).c_str());
        host->key(n++, hostreturn, true);
        return n;
    }
    // The file dialog answered with a name, extension k of its list chosen
    // first (0: the first, already chosen).
    int pick(int n, const std::string &name, int k = 0)
    {
        if (k > 0) {
            n = press(n, file, extensionlist);
            const int px = file.x + 2 * extensionlist.x + 20;
            // The rows start below the drop-down picture, one font height apart: k = 1 takes the
            // first row and k = 3 the one two font heights further down.
            const int py = file.y + 2 * extensionlist.y + kq_winbox_picturesizey(ptr_twinbox.droplist) + 10 +
                           (k - 1) * kq_winbox_getfontsizey(2) + 1;
            click(n + 1, px, py);
            n += 4;
        }
        // press() returns n + 3, so taking 2 off starts the text on the frame that releases the
        // button. pick(3, "p.zov") presses the input at 3, types on 4 to 8, hits return at 9 and
        // presses the select button at 11.
        n = typed(press(n, file, fileinput) - 2, name);
        return press(n + 1, file, fileselect);
    }
    // The console window that every script tool opens, closed by "Close".
    void closeconsol(int n)
    {
        // A throwaway copy with the same size and button tells where "Close" will be. The real
        // console opens inside the next step, too late to ask it.
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Winbox console", 298, 195, nullptr, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Winbox console", b, nullptr, kq_wbwindow_flagnone, -1, -1);
        kq_winbox_windowcreatebuttonressource(w, "Close", "Close", nullptr, 272, 183, 0, 0, 0);
        const int x = kq_winbox_windowgetrealposxressource(w, "Close") + 4;
        const int y = kq_winbox_windowgetrealposyressource(w, "Close") + 4;
        kq_winbox_windowkill(w);
        kq_scratchbuffer_purge();
        click(n, x, y);
    }
    static std::string contents(const fs::path &p)
    {
        // Binary mode keeps CR and LF as they are on disk. A file that can't be opened reads as an
        // empty string.
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write(const fs::path &p, const std::string &bytes)
    {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the editor reads it.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    Lines copybuffer()
    {
        Lines out;
        for (int i = 0; i < ptr_twinbox.nbtextline; i++)
            out.push_back(ptr_twinbox.textline + i * kq_winbox_textlinesize);
        return out;
    }
    void setcopybuffer(const Lines &l)
    {
        // The old block goes first, since creating the array sets the same count and pointer. Each
        // line has to fit its slot with the closing zero, as strcpy checks nothing.
        kq_array_free(&ptr_twinbox.nbtextline, reinterpret_cast<void **>(&ptr_twinbox.textline));
        kq_array_create(&ptr_twinbox.nbtextline, reinterpret_cast<void **>(&ptr_twinbox.textline),
                        kq_winbox_textlinesize, static_cast<int>(l.size()));
        for (size_t i = 0; i < l.size(); i++)
            std::strcpy(ptr_twinbox.textline + i * kq_winbox_textlinesize, l[i].c_str());
    }
    // What a compile and a run leave for the classes after them.
    void freecompile()
    {
        // Takes the last class until none is left, which includes the "keep" class that the run
        // test compiles for itself.
        while (kq_zov_getnbclass() > 0)
            kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
        kq_testzovcompile_finish();
        kq_zov_compilefreedirectives();
        kq_scratchbuffer_purge();
    }
    bool printed(const std::string &line) const
    {
        // Compares whole lines, so a message with anything before or after it does not count.
        for (const std::string &l : capture.console)
            if (l == line)
                return true;
        return false;
    }
    // Owned by the fixture; null while no editor is open.
    kq_twbtexteditor *doc = nullptr;
    fs::path saved, root;
    kq_tunits file{};
};

// ---- search ----

TEST_F(kq_texteditortools, the_search_table)
{
    struct {
        Lines text;
        int x, y;
        const char *find;
        int wordonly, matchcase;
        Keys want; // the queue; empty: nothing found, the cursor unmoved
    } cases[] = {
        // Refused at 1 (an 'x' before it), found on the next line at 0.
        {{"xaby ab", "ab"}, 0, 0, "ab", 1, 0, {marker, 0, 1, kf1, kright, kright}},
        // Only the first occurrence of a line is tried.
        {{"xxaby ab"}, 0, 0, "ab", 1, 0, {}},
        {{"xxaby ab"}, 0, 0, "ab", 0, 0, {marker, 2, 0, kf1, kright, kright}},
        // From column X on the cursor line, then whole lines.
        {{"ab ab", "ab"}, 1, 0, "ab", 0, 0, {marker, 3, 0, kf1, kright, kright}},
        {{"ab", "ab"}, 2, 0, "ab", 0, 0, {marker, 0, 1, kf1, kright, kright}},
        // Never wraps: the last line without a match.
        {{"ab", "cd"}, 0, 1, "ab", 0, 0, {}},
        {{"AB ab"}, 0, 0, "ab", 0, 1, {marker, 3, 0, kf1, kright, kright}},
        {{"AB ab"}, 0, 0, "ab", 0, 0, {marker, 0, 0, kf1, kright, kright}},
        // The line's end and other characters are no obstacle to a word.
        {{"x ab", "(ab)"}, 0, 0, "ab", 1, 0, {marker, 2, 0, kf1, kright, kright}},
        {{"ab_", "ab9", "-ab"}, 0, 0, "ab", 1, 0, {marker, 1, 2, kf1, kright, kright}},
        // An empty find text: at the cursor, else the next line with text.
        {{"abc"}, 1, 0, "", 0, 0, {marker, 1, 0, kf1}},
        {{"abc", "", "x"}, 3, 0, "", 0, 0, {marker, 0, 2, kf1}},
    };
    for (const auto &c : cases) {
        open(c.text);
        cursor(c.x, c.y);
        // An anchor at (0, 0) shows whether the search touched the selection: a hit resets the
        // line to -1, a miss leaves it at 0.
        doc->view.anchorx = doc->view.anchory = 0;
        std::strcpy(doc->view.findtext, c.find);
        doc->view.wordonly = c.wordonly;
        doc->view.matchcase = c.matchcase;
        EXPECT_EQ(kq_winbox_texteditorfindnext(doc), c.want.empty() ? 0 : 1) << c.text[0] << " " << c.find;
        EXPECT_EQ(queue(), c.want) << c.text[0] << " " << c.find;
        if (c.want.empty()) {
            EXPECT_EQ(cx(), c.x);
            EXPECT_EQ(cy(), c.y);
            EXPECT_EQ(doc->view.anchory, 0);
        } else {
            EXPECT_EQ(cx(), c.want[1]);
            EXPECT_EQ(cy(), c.want[2]);
            EXPECT_EQ(doc->view.cursorxmirror, c.want[1]);
            EXPECT_EQ(doc->view.cursorymirror, c.want[2]);
            EXPECT_EQ(doc->view.anchory, -1);
        }
        // The search moves the cursor and queues keys, but leaves the text alone even before the
        // queue is played.
        EXPECT_EQ(lines(), c.text);
        kq_winbox_texteditorrelease(doc);
        kq_winbox_texteditorfree(doc);
        doc = nullptr;
    }
}

TEST_F(kq_texteditortools, find_next_selects_the_match_and_goes_on_behind_it)
{
    open({"ab cab", "ab"});
    std::strcpy(doc->view.findtext, "ab");
    const struct {
        int x, y;
    } stops[] = {{2, 0}, {6, 0}, {2, 1}, {2, 1}};
    // In "ab cab" the matches start at columns 0 and 4, so the cursor ends at 2 and then 6, with
    // the anchor two columns back. The last stop stands twice because no match follows it: the
    // fourth F6 leaves cursor and selection where they were.
    for (const auto &s : stops) {
        EXPECT_EQ(key(f(6)), -1);
        play();
        EXPECT_EQ(cx(), s.x);
        EXPECT_EQ(cy(), s.y);
        EXPECT_EQ(doc->view.anchorx, s.x - 2);
        EXPECT_EQ(doc->view.anchory, s.y);
    }
    EXPECT_EQ(lines(), (Lines{"ab cab", "ab"}));
}

TEST_F(kq_texteditortools, replace_types_over_the_match_in_either_mode)
{
    for (int mode : {1, 0}) {
        open({"x ab ab"});
        cursor(0, 0);
        doc->view.insertmode = mode;
        std::strcpy(doc->view.findtext, "ab");
        std::strcpy(doc->view.replacetext, "xyz");
        EXPECT_EQ(key(f(7)), -1);
        // The typed letters replace the selected match, which needs insert mode. The command turns
        // that on at once, and for an editor in the other mode it queues one more kinsert to
        // switch back after the last letter.
        Keys want = {marker, 2, 0, kf1, kright, kright, 'x', 'y', 'z'};
        if (mode == 0)
            want.push_back(kinsert);
        EXPECT_EQ(queue(), want);
        EXPECT_EQ(doc->view.insertmode, 1);
        play();
        EXPECT_EQ(lines(), (Lines{"x xyz ab"})) << mode;
        EXPECT_EQ(doc->view.insertmode, mode);
        // The match began at column 2 and three letters were typed over it, so the cursor stands
        // at 5.
        EXPECT_EQ(cx(), 5);
        // Nothing left to replace: the mode comes back all the same.
        cursor(0, 1);
        EXPECT_EQ(key(f(7)), -1);
        EXPECT_EQ(queue(), mode == 0 ? Keys{kinsert} : Keys{});
        play();
        EXPECT_EQ(doc->view.insertmode, mode);
        kq_winbox_texteditorrelease(doc);
        kq_winbox_texteditorfree(doc);
        doc = nullptr;
    }
}

TEST_F(kq_texteditortools, the_find_and_replace_dialogs)
{
    open({"Ab ab", "ab"});
    // Find: "ab" typed, match case ticked, then "Find".
    const kq_tunits fd = place(264, 53);
    int n = choose(0, 2, 0);
    n = typed(press(n + 1, fd, {2, 9}) - 2, "ab");
    n = press(n + 1, fd, {2, 31});
    press(n, fd, {2, 41});
    // The whole dialog runs within this one step, on the input written above.
    EXPECT_EQ(step(), -1);
    EXPECT_STREQ(doc->view.findtext, "ab");
    EXPECT_EQ(doc->view.matchcase, 1);
    EXPECT_EQ(doc->view.wordonly, 0);
    // Match case passes over "Ab" at column 0 and takes "ab" at column 3.
    EXPECT_EQ(queue(), (Keys{marker, 3, 0, kf1, kright, kright}));
    play();
    // Cancel searches nothing; F6 with an empty find text opens the dialog.
    std::strcpy(doc->view.findtext, "");
    press(1, fd, {234, 41});
    EXPECT_EQ(key(f(6)), -1);
    EXPECT_EQ(doc->view.nbkey, 0);
    // Replace: the texts typed, word only ticked, then "Replace".
    const kq_tunits rd = place(264, 71);
    n = choose(0, 2, 2);
    n = typed(press(n + 1, rd, {2, 8}) - 2, "ab");
    n = typed(press(n + 1, rd, {2, 27}) - 2, "Q");
    n = press(n + 1, rd, {2, 39});
    press(n, rd, {2, 59});
    EXPECT_EQ(step(), -1);
    EXPECT_STREQ(doc->view.replacetext, "Q");
    EXPECT_EQ(doc->view.wordonly, 1);
    play();
    EXPECT_EQ(lines(), (Lines{"Ab ab", "Q"}));
}

// ---- files ----

TEST_F(kq_texteditortools, an_etx_holds_the_scrambled_text_and_loads_back_with_the_password)
{
    const Lines text = {"int secret = 42;", "print(\"Hello\")"};
    open(text);
    std::strcpy(doc->password, "k");
    pick(choose(0, 0, 4) + 1, "a.etx", 3);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(doc->crunch, 0);
    EXPECT_STREQ(doc->view.filename, "a.etx");
    // Saving must leave the open document readable; only the file holds the scrambled lines.
    EXPECT_EQ(lines(), text);
    kq_twbtexteditor *stored = kq_winbox_texteditorload((root / "a.etx").c_str());
    kq_twbtexteditor *want = kq_winbox_texteditornew();
    for (const std::string &l : text)
        kq_winbox_texteditorinsertline(want, l.c_str(), -1, -1, -1);
    kq_winbox_texteditorencrypt(want, "k");
    // The file is loaded here without a password and compared with the same lines scrambled by
    // hand, so the check does not depend on what the scrambled text looks like.
    EXPECT_EQ(lines(stored), lines(want));
    EXPECT_NE(lines(stored), text);
    kq_winbox_texteditorfree(stored);
    kq_winbox_texteditorfree(want);
    // Saved under its name now, without asking.
    kq_winbox_texteditorsetline(doc, "changed", -1, -1, 1);
    EXPECT_EQ(key(f(9)), -1);
    // Loaded over the editor with the password "k": the plain text, the
    // password left behind, the same window.
    kq_twbwindow *window = doc->view.window;
    pick(choose(0, 0, 2) + 1, "a.etx", 3);
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(lines(), (Lines{text[0], "changed"}));
    EXPECT_STREQ(doc->password, "");
    EXPECT_EQ(doc->view.window, window);
    EXPECT_STREQ(doc->view.filename, "a.etx");
    // The scrollers are bound to the new record's fields.
    const kq_twbressource *v = kq_winbox_windowgetressource(window, "Editorvscroller");
    const kq_twbressource *h = kq_winbox_windowgetressource(window, "Editorhscroller");
    ASSERT_NE(v, nullptr);
    ASSERT_NE(h, nullptr);
    // The scrollers hold plain pointers into the view. Left on the old record, they would point to
    // fields that doc no longer has, and the display and the key below would work on those.
    EXPECT_EQ(v->ptrmin, &doc->view.vmin);
    EXPECT_EQ(v->ptrmax, &doc->view.vmax);
    EXPECT_EQ(v->inertia, &doc->view.cursorymirror);
    EXPECT_EQ(h->ptrmin, &doc->view.hmin);
    EXPECT_EQ(h->inertia, &doc->view.cursorxmirror);
    kq_winbox_texteditordisplay(doc);
    EXPECT_EQ(key(kright), -1);
}

TEST_F(kq_texteditortools, plain_saves_ask_until_save_as_names_the_file)
{
    open({"one", "two"});
    // Never saved: F9 asks each time and keeps no name.
    pick(3, "p.zov");
    EXPECT_EQ(key(f(9)), -1);
    EXPECT_EQ(contents(root / "p.zov"), "one\ntwo");
    EXPECT_STREQ(doc->view.filename, "");
    pick(3, "q.zov");
    EXPECT_EQ(key(f(9)), -1);
    EXPECT_EQ(contents(root / "q.zov"), "one\ntwo");
    pick(choose(0, 0, 4) + 1, "r.zov");
    EXPECT_EQ(step(), -1);
    EXPECT_STREQ(doc->view.filename, "r.zov");
    // A save that asks would run the file dialog for many frames. At most two more frames show
    // that F9 wrote straight to the known name.
    const int frames = host->framesbegun;
    kq_winbox_texteditorsetline(doc, "three", -1, -1, 1);
    EXPECT_EQ(key(f(9)), -1);
    EXPECT_EQ(contents(root / "r.zov"), "one\nthree");
    EXPECT_LE(host->framesbegun, frames + 2);
    // A text file loads one line per text line.
    write(root / "l.zov", "a\r\nb\n\nc");
    pick(3, "l.zov");
    EXPECT_EQ(key(f(8)), -1);
    // CR LF and a lone LF both end a line, and two line ends in a row give an empty line.
    EXPECT_EQ(lines(), (Lines{"a", "b", "", "c"}));
    EXPECT_STREQ(doc->view.filename, "l.zov");
}

TEST_F(kq_texteditortools, an_unreadable_etx_gives_an_empty_document)
{
    open({"kept?"});
    write(root / "bad.etx", "not a chunk file at all");
    pick(1, "bad.etx", 3);
    EXPECT_EQ(key(f(8)), -1);
    EXPECT_EQ(kq_winbox_texteditorgetnbline(doc), 0);
    EXPECT_NE(doc->view.window, nullptr);
    // A letter, a cursor move, return and backspace each have to work on a document that starts
    // without a single line.
    for (int k : {int('a'), kright, 13, 8})
        EXPECT_EQ(key(k), -1);
}

TEST_F(kq_texteditortools, the_copy_buffer_through_text_files)
{
    open({"x"});
    write(root / "b.zov", "one\r\ntwo\r\n" + std::string(600, 'w'));
    pick(choose(0, 0, 5) + 1, "b.zov");
    EXPECT_EQ(step(), -1);
    // The 600 letters come back as 511: a line too long for its slot is cut, not carried on in the
    // next one.
    EXPECT_EQ(copybuffer(), (Lines{"one", "two", std::string(511, 'w')}));
    // An empty file empties the buffer.
    write(root / "e.zov", "");
    pick(choose(0, 0, 5) + 1, "e.zov");
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(copybuffer(), Lines{});
    // A failed save keeps the old file; a good one writes every line and 10.
    write(root / "c.zov", "old");
    setcopybuffer({"l1", "", "l3"});
    // The small limit makes the write break off partway, which is the case where the old file must
    // survive.
    kq_driver_setwritelimit(2);
    pick(choose(0, 0, 6) + 1, "c.zov");
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(contents(root / "c.zov"), "old");
    kq_driver_setwritelimit(-1);
    pick(choose(0, 0, 6) + 1, "c.zov");
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(contents(root / "c.zov"), "l1\n\nl3\n");
    // Neither the failed save nor the good one may leave its temporary file behind.
    EXPECT_FALSE(fs::exists(root / "c.zov.tmp"));
}

// ---- script tools ----

constexpr int d5 = 3 * 5; // the register $d5

TEST_F(kq_texteditortools, run_compiles_and_runs_main_or_reports_errors)
{
    struct {
        Lines source;
        int d5;        // 42 when main ran, else as it was
        Lines console; // in order, among the compiler's lines
    } cases[] = {
        {{"class demo", "label main", "  mov $d5,42", "  end $d5"}, 42, {"Executing...", "Operations done."}},
        {{"class demo", "label main", "  mov $d5,42", "  nosuchinstruction 1"}, 7, {"Errors found."}},
        {{"class demo", "label other", "  mov $d5,42", "  end $d5"}, 7, {"Executing...", "Operations done."}},
    };
    for (const auto &c : cases) {
        // A class of its own keeps the registers alive across the run.
        const std::string keep = "class keep\nlabel main\n  end 0\n";
        kq_filememory_directinstall("keep.zov", keep.data(), static_cast<int>(keep.size()));
        kq_tzov *keeper = kq_zov_compile("keep.zov");
        kq_filememory_uninstall("keep.zov");
        ASSERT_NE(keeper, nullptr);
        // 7 marks a register that main has not touched, which tells a run without a "main" label
        // from one that set 42.
        kq_zov_setvariableint(d5, 7);
        open(c.source);
        char probe[512];
        // Takes one temporary name just before the command. The names drawn next count on from it:
        // after f12.tmp come f13.tmp and f14.tmp.
        kq_sys_getfiletmp(probe);
        capture.console.clear();
        closeconsol(3);
        EXPECT_EQ(key(f(5)), -1);
        // The compiler prints lines of its own in between, so only the three messages of the
        // command are kept, in their order.
        Lines tail;
        for (const std::string &l : capture.console)
            if (l == "Executing..." || l == "Operations done." || l == "Errors found.")
                tail.push_back(l);
        EXPECT_EQ(tail, c.console) << c.source[2];
        EXPECT_EQ(kq_zov_getvariableint(d5), c.d5) << c.source[3];
        // The keeper is the one class left, so the run has freed the class it compiled.
        EXPECT_EQ(kq_zov_getnbclass(), 1);
        // The two memory files after the probe's name are gone.
        for (int k = 1; k <= 2; k++) {
            const std::string n = "f" + std::to_string(std::atoi(probe + 1) + k) + ".tmp";
            EXPECT_EQ(kq_filememory_isinstalled(n.c_str()), 0) << n;
        }
        kq_winbox_texteditorrelease(doc);
        kq_winbox_texteditorfree(doc);
        doc = nullptr;
        freecompile();
    }
}

TEST_F(kq_texteditortools, compile_reports_and_link_writes_classes_that_load)
{
    open({"class demo", "label main", "  mov $d5,42", "  end $d5"});
    capture.console.clear();
    closeconsol(3);
    EXPECT_EQ(key(f(10)), -1);
    EXPECT_TRUE(printed("Operations done."));
    EXPECT_EQ(kq_zov_getnbclass(), 0);
    const int start = kq_sys_getpack();
    kq_sys_setpack(3);
    // Read back instead of taken as 3, so the later check compares with what the setting really
    // became.
    const int pack = kq_sys_getpack();
    // Link prints nothing of its own and opens no console on success.
    capture.console.clear();
    pick(choose(0, 5, 3) + 1, "x.zoz");
    EXPECT_EQ(step(), -1);
    pick(choose(0, 5, 3) + 1, "x.zoc", 2);
    EXPECT_EQ(step(), -1);
    EXPECT_FALSE(printed("Operations done."));
    // Linking must leave the pack setting as it found it.
    EXPECT_EQ(kq_sys_getpack(), pack);
    kq_sys_setpack(start);
    for (const char *name : {"x.zoz", "x.zoc"}) {
        kq_tzov *cls = kq_zov_load(name);
        ASSERT_NE(cls, nullptr) << name;
        // Bit 4 of the flags is set in the class from x.zoc and clear in the one from x.zoz.
        EXPECT_EQ(cls->flags & 4u, std::strcmp(name, "x.zoc") == 0 ? 4u : 0u) << name;
        // Cleared for each class, so that 42 can't be left over from the one before.
        kq_zov_setvariableint(d5, 0);
        kq_zov_execute(cls, kq_zov_getlabeladress(cls, "main"), 0, 0.0f, nullptr);
        EXPECT_EQ(kq_zov_getvariableint(d5), 42) << name;
        kq_zov_freelink(cls);
    }
    // With errors: "Errors found." and the console, no file.
    kq_winbox_texteditorsetline(doc, "  nosuchinstruction 1", -1, -1, 3);
    capture.console.clear();
    // No file name is scripted, because a failed compile opens the console instead of the file
    // dialog. choose() returns 4, so "Close" is pressed at frame 6.
    closeconsol(choose(0, 5, 3) + 2);
    EXPECT_EQ(step(), -1);
    EXPECT_TRUE(printed("Errors found."));
    freecompile();
}

// A program without the script module: compile, link and run all end as a
// failed compile does, and the memory files still go.
TEST_F(kq_texteditortools, without_the_script_module_every_compile_fails)
{
    const kq_twbtexteditorscript *lent = kq_winbox_texteditorgetscript();
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(lent->compilezov, &kq_zov_compilezov) << "the script module lends its own";
    EXPECT_EQ(lent->execute, &kq_zov_execute);
    // Gives the lent module back even when a failed ASSERT leaves the test early; the tests after
    // this one depend on it.
    struct Restore {
        const kq_twbtexteditorscript *lent;
        ~Restore() { kq_winbox_texteditorsetscript(lent); }
    } restore{lent};
    kq_winbox_texteditorsetscript(nullptr);
    // Setting null does not make the getter return null: another record takes the place of the
    // lent one, so callers still get a valid pointer.
    ASSERT_NE(kq_winbox_texteditorgetscript(), lent);
    ASSERT_NE(kq_winbox_texteditorgetscript(), nullptr);

    open({"class demo", "label main", "  mov $d5,42", "  end $d5"});
    char probe[512];
    kq_sys_getfiletmp(probe);
    for (int k : {10, 5}) { // compile, run
        capture.console.clear();
        closeconsol(3);
        EXPECT_EQ(key(f(k)), -1);
        EXPECT_TRUE(printed("Errors found.")) << k;
        EXPECT_FALSE(printed("Executing...")) << k;
        EXPECT_FALSE(printed("Operations done.")) << k;
    }
    // Link asks for no file and writes none.
    capture.console.clear();
    closeconsol(choose(0, 5, 3) + 2);
    EXPECT_EQ(step(), -1);
    EXPECT_TRUE(printed("Errors found."));
    EXPECT_EQ(kq_zov_getnbclass(), 0);
    // Three compiles ran since the probe (compile, run and link) with two memory files each, hence
    // six names.
    for (int k = 1; k <= 6; k++) {
        const std::string n = "f" + std::to_string(std::atoi(probe + 1) + k) + ".tmp";
        EXPECT_EQ(kq_filememory_isinstalled(n.c_str()), 0) << n;
    }
    // This test writes no file itself, so anything found in its directory would come from the
    // link.
    EXPECT_TRUE(fs::is_empty(root)) << "no class file";

    kq_winbox_texteditorsetscript(lent);
    EXPECT_EQ(kq_winbox_texteditorgetscript(), lent);
    freecompile();
}

} // namespace
