/*
 * Checks the script binding of the toolkit: which rows its table holds, in which order they
 * register, which thunks turn down a null object, and what a compiled script gets back. The word
 * lists written out here are the expectation, and kq_winbox_getbinding gives the table they are
 * held against. Registry tests call thunks through the callback slots, the header test compiles an
 * import, and the script tests run winbox_dialog.zov and its labels with input queued beforehand.
 * The script fixture also keeps a count of live blocks, which has to be taken again when something
 * stays allocated on purpose.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_stringarray.h"
#include "kq_sys.h"
#include "kq_testbindheader.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testwinbox.h"
#include "kq_testzov.h"
#include "kq_texteditor.h"
#include "kq_winbox.h"
#include "kq_winbox_bind.h"
#include "kq_winboxwindow.h"
#include "kq_zov.h"
#include "kq_zovarg.h"

namespace {

// The toolkit's script functions as they are registered: each kind's list
// in its own order.
constexpr const char *kInts =
    "ginstall install uninstall getcolor0 getcolor1 getcolor2 getcolor3 getcolor4 insertfont freefont getnamedfont "
    "replacefont getfontsizex getfontsizey getfonttype getfontcellsize getfonttextsize getsyntaxcolorfont printfont "
    "printfontextended inputfont inputfontdynamic printpasswordfont inputpasswordfont freemenu addmenu getmenu "
    "drawmenu rollchildmenu rollmenu menu menudynamic fileselect system request progress uninstallprogress "
    "screenselect printconsol printcolorconsol printdirectconsol print printint printhex printfloat printvoid "
    "getconsolnbline getconsolline setconsolline clearconsol consol showconsol showdirectconsol directconsol "
    "squareeditordisplay squareeditormanage addselect getnbselect getselect select listselect freeselect "
    "addtreeselect getnbtreeselect gettreeselectindex gettreeselectlevel gettreeselectstate settreeselectstate "
    "gettreeselectcolor settreeselectcolor gettreeselectid settreeselectid treeselect closetreeselect selectcolor "
    "windowdisplay windowrefresh windowtest windowtestdynamic windowgetpixel windowdrawpixel windowdrawline "
    "windowdrawsquare windowdrawbox windowdrawbitmap windowdrawbitmapblock windowdrawbitmapzoom "
    "windowdrawbitmaprotozoom windowprint windowinput windowprintpassword windowinputpassword windowkill "
    "windowcreatetextressource windowcreatecheckboxressource windowcreateinvcheckboxressource "
    "windowcreatebuttonressource windowcreateinvisiblebuttonressource windowcreateintinputressource "
    "windowcreatecharinputressource windowcreatelineressource windowcreatecolorressource windowcreateboxressource "
    "windowcreateblackboxressource windowcreatewhiteboxressource windowcreategroupboxressource "
    "windowcreatehscrollerressource windowcreatevscrollerressource windowcreatesimplebuttonressource "
    "windowcreatecharpasswordinputressource windowcreatetogglebuttonressource windowcreateinvtogglebuttonressource "
    "windowcreatesliderressource windowcreatespinnerressource windowcreatedroplistressource "
    "windowcreatecustombuttonressource windowgetposxressource windowgetposyressource windowgetsizexressource "
    "windowgetsizeyressource windowgetrealposxressource windowgetrealposyressource windowtestressource "
    "windowgetsizex windowgetsizey windowgetposx windowgetposy windowsetpos windowgetheadsizex windowgetheadsizey "
    "windowgetuserposx windowgetuserposy windowdisplaytextlist windowmanagetextlist windowdisplaytree "
    "windowmanagetree windowdisplaytexteditor modify stringmodify idmodify passwordmodify texteditorsave "
    "texteditorsavechunck texteditorsavetxt texteditorfree texteditoraddref texteditorgetref texteditorcrunch "
    "texteditorencrypt texteditordecrypt texteditorcmp texteditorcmpcase texteditorgetcrc texteditorsetname "
    "texteditorinsertline texteditordeleteline texteditorinsertblock texteditordeleteblock texteditorinsertbitmap "
    "texteditordeletebitmap texteditorgetnbbitmap texteditorgetline texteditorsetline texteditorgetnbline "
    "texteditordeleteallline texteditorconverttobuffer texteditorgetstartupcursor texteditorsetstartupcursor "
    "texteditor texteditorcreate texteditorrelease texteditormanage texteditordisplay windoweditor memoryedit";
// Words whose rows answer a pointer, kept apart from kInts because a thunk is cast by its result
// kind before it is called. The order must follow the table's, since the two are compared as
// sequences; where pointer rows stand among the int rows does not matter to this list.
constexpr const char *kPointers =
    "getfontname createicon createmenu installprogress createtreeselect gettreeselecttext field windowcreate "
    "windowgetbitmap windowcreatebitmap texteditornew texteditorload texteditorloadchunck texteditorloadtxt "
    "texteditorcreatefrombuffer texteditorcopy texteditorgetname texteditorgetptrbitmap texteditorcreatetreeselect";
// Operations whose own modules are not built yet.
constexpr const char *kPending = "";

// The thunks that refuse a null object in argument 0 (also argument 2 of
// rollchildmenu and 2 of windowdisplaytexteditor): menus but free, get and
// roll; progress; every tree and window function but the two creators; every
// document function but the loaders and the start-up cursor.
constexpr const char *kRefusing =
    "addmenu drawmenu rollchildmenu menu menudynamic progress uninstallprogress addtreeselect getnbtreeselect "
    "gettreeselectindex gettreeselecttext gettreeselectlevel gettreeselectstate settreeselectstate "
    "gettreeselectcolor settreeselectcolor gettreeselectid settreeselectid treeselect closetreeselect "
    "windowgetbitmap windowdisplay windowrefresh windowtest windowtestdynamic windowgetpixel windowdrawpixel "
    "windowdrawline windowdrawsquare windowdrawbox windowdrawbitmap windowdrawbitmapblock windowdrawbitmapzoom "
    "windowdrawbitmaprotozoom windowprint windowinput windowprintpassword windowinputpassword windowkill "
    "windowcreatetextressource windowcreatecheckboxressource windowcreateinvcheckboxressource "
    "windowcreatebuttonressource windowcreateinvisiblebuttonressource windowcreateintinputressource "
    "windowcreatecharinputressource windowcreatelineressource windowcreatecolorressource windowcreateboxressource "
    "windowcreateblackboxressource windowcreatewhiteboxressource windowcreategroupboxressource "
    "windowcreatehscrollerressource windowcreatevscrollerressource windowcreatesimplebuttonressource "
    "windowcreatecharpasswordinputressource windowcreatetogglebuttonressource windowcreateinvtogglebuttonressource "
    "windowcreatesliderressource windowcreatespinnerressource windowcreatedroplistressource "
    "windowcreatecustombuttonressource windowgetposxressource windowgetposyressource windowgetsizexressource "
    "windowgetsizeyressource windowgetrealposxressource windowgetrealposyressource windowtestressource "
    "windowgetsizex windowgetsizey windowgetposx windowgetposy windowsetpos windowgetheadsizex windowgetheadsizey "
    "windowgetuserposx windowgetuserposy windowdisplaytextlist windowmanagetextlist windowdisplaytree "
    "windowmanagetree windowdisplaytexteditor texteditorcopy texteditorsave texteditorsavechunck texteditorsavetxt "
    "texteditorfree texteditoraddref texteditorgetref texteditorcrunch texteditorencrypt texteditordecrypt "
    "texteditorcmp texteditorcmpcase texteditorgetcrc texteditorsetname texteditorgetname texteditorinsertline "
    "texteditordeleteline texteditorinsertblock texteditordeleteblock texteditorinsertbitmap "
    "texteditordeletebitmap texteditorgetnbbitmap texteditorgetptrbitmap texteditorgetline texteditorsetline "
    "texteditorgetnbline texteditordeleteallline texteditorconverttobuffer texteditorrelease texteditormanage "
    "texteditordisplay";

// Order and duplicates are dropped here, so the set serves membership tests and whole-set
// comparison, while the order checks go through bound and its vector.
std::set<std::string> wordset(const char *text)
{
    const std::vector<std::string> w = kq_testbind_words(text);
    return {w.begin(), w.end()};
}

// A list without the pending names, as "kq_winbox_<word>".
std::vector<std::string> bound(const char *text)
{
    // Pending words are filtered out before the prefix is put on, so kPending holds bare words
    // like the other lists. A kept word such as menu becomes kq_winbox_menu, and the kept ones
    // stay in the order of the text.
    const std::set<std::string> pending = wordset(kPending);
    std::vector<std::string> r;
    for (const std::string &w : kq_testbind_words(text))
        if (pending.count(w) == 0)
            r.push_back("kq_winbox_" + w);
    return r;
}

using kq_winbox_registry = kq_testbind;

// Order is proved in two ways. The index check ties each row of the table to the same place in the
// registry, and the two collected lists tie the table to the words written above, kind by kind.
TEST_F(kq_winbox_registry, phase_1_registers_each_list_in_its_order_with_its_kind)
{
    // The sizes are pinned before anything is registered, so a word lost or added in a list stops
    // the test here.
    ASSERT_EQ(kq_testbind_words(kInts).size(), 175u);
    ASSERT_EQ(kq_testbind_words(kPointers).size(), 19u);
    const std::vector<std::string> ints = bound(kInts), pointers = bound(kPointers);
    setimport("all", 1);
    ASSERT_EQ(kq_winbox_ginstall(), 1);
    int n = 0;
    const kq_tzovbinding *table = kq_winbox_getbinding(&n);
    ASSERT_EQ(n, static_cast<int>(ints.size() + pointers.size()));
    ASSERT_EQ(kq_plugin_callbackgetnbfunction(), n);
    std::vector<std::string> gotints, gotpointers;
    for (int i = 0; i < n; i++) {
        // The ternary below puts whatever is not an int row among the pointers, so a row of a
        // third kind has to stop the test first.
        ASSERT_TRUE(table[i].result == kq_zov_resultint || table[i].result == kq_zov_resultvoid) << table[i].name;
        (table[i].result == kq_zov_resultint ? gotints : gotpointers).push_back(table[i].name);
        kq_tplugincallback *e = kq_plugin_callbackgetnamedfunction(table[i].name);
        ASSERT_NE(e, nullptr) << table[i].name;
        EXPECT_EQ(kq_plugin_callbackgetindex(e), i) << table[i].name;
    }
    EXPECT_EQ(gotints, ints);
    EXPECT_EQ(gotpointers, pointers);
}

TEST_F(kq_winbox_registry, answers_its_class_in_any_case_and_no_other)
{
    int n = 0;
    kq_winbox_getbinding(&n);
    // The name to be turned down begins with the class's own name and goes on, kq_winboxes against
    // kq_winbox, so a comparison of the leading characters alone would fail here.
    kq_testbind_checkanswers("kq_winbox", kq_winbox_ginstall, n, {"tolvenarkq.kq_winboxes"});
}

TEST_F(kq_winbox_registry, the_ginstall_thunk_answers_on_the_slots_as_they_stand)
{
    int n = 0;
    const kq_tzovbinding *table = kq_winbox_getbinding(&n);
    // The thunk is taken by position, so row 0 is checked by name before it is called.
    ASSERT_STREQ(table[0].name, "kq_winbox_ginstall");
    auto thunk = reinterpret_cast<kq_tzovintfunction>(table[0].function);
    setimport("tolvenarkq.kq_str", 1);
    EXPECT_EQ(thunk(), 0);
    setimport("Tolvenarkq.Kq_Winbox", 2);
    EXPECT_EQ(thunk(), 1);
    // The answer 1 goes with an empty registry here, so the answer alone does not tell that
    // functions were registered. The first test gets 1 as well, and there the registry holds n
    // entries.
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0);
}

// Every refusing thunk, called with null in all its arguments: one error
// report each and 0 (null for pointer functions), the operation not run.
TEST_F(kq_winbox_registry, the_thunks_refuse_a_null_object_as_their_parts_list_them)
{
    kq_testhooks hooks(capture);
    int n = 0;
    const kq_tzovbinding *table = kq_winbox_getbinding(&n);
    const std::set<std::string> refusing = wordset(kRefusing);
    std::set<std::string> seen, lines;
    // All sixteen slots are cleared, not just slot 0, because rollchildmenu and
    // windowdisplaytexteditor also look at argument 2.
    for (int s = 0; s < 16; s++)
        kq_plugin_callbacksetvoidparameter(s, nullptr);
    kq_zov_pluginargumentbegin();
    for (int i = 0; i < n; i++) {
        // The prefix kq_winbox_ is 10 characters long, so kq_winbox_menu gives menu, the form used
        // in kRefusing.
        const std::string word = std::string(table[i].name).substr(10);
        // Rows outside the list are not called: they do not stop at a null object, so their
        // operation would really run.
        if (refusing.count(word) == 0)
            continue;
        seen.insert(word);
        // The console grows through the loop, so the report of this call is found from the size
        // before it: with 10 lines there, its own lines are 10 to 14.
        const size_t before = capture.console.size();
        if (table[i].result == kq_zov_resultvoid)
            EXPECT_EQ(reinterpret_cast<kq_tzovvoidfunction>(table[i].function)(), nullptr) << word;
        else
            EXPECT_EQ(reinterpret_cast<kq_tzovintfunction>(table[i].function)(), 0) << word;
        // The five lines of one report, naming the toolkit's binding.
        ASSERT_EQ(capture.console.size(), before + 5) << word;
        EXPECT_EQ(capture.console[before], "Zov execution error detected:") << word;
        EXPECT_NE(capture.console[before + 3].find("sources/bindings/kq_winbox_bind"), std::string::npos) << word;
        // The last line of a report differs from thunk to thunk. Two thunks with the same line
        // would leave this set smaller than the number of refusing words.
        lines.insert(capture.console[before + 4]);
    }
    kq_zov_pluginargumentend();
    // A word in kRefusing that matches no row is passed over silently by the loop; this comparison
    // finds it.
    EXPECT_EQ(seen, refusing);
    EXPECT_EQ(lines.size(), refusing.size()) << "each thunk reports a line of its own";
}

using kq_winbox_header = kq_testbindheader;

TEST_F(kq_winbox_header, a_fresh_compile_importing_the_toolkit_declares_exactly_its_table)
{
    int n = 0;
    const kq_tzovbinding *table = kq_winbox_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_winbox", kq_winbox_ginstall);
    // The table and its count go in as the binding gives them, so the declarations are checked
    // against the same rows that register.
    kq_testbind_checkheader(st, cls(), *kq_winbox_getheader(), table, n, {}, nullptr, 0,
                            kq_testbind_words("kq_tbitmap kq_tstringarray kq_twinboxmenu kq_twinboxtreeselect "
                                              "kq_twbwindow kq_twbtexteditor kq_tfield"),
                            nullptr, nullptr);
    kq_filememory_uninstall("m.zov");
}

// A label of a compiled script run on its own.
int runlabel(kq_testscript &s, const char *label)
{
    // Finds the label's index by name, then starts execution at that label's address. The tests
    // here ignore the returned value and read the script's variables instead.
    const int l = kq_stringarray_getstringindexcase(s.cls->labelnames, label);
    // An EXPECT, because an ASSERT returns without a value and cannot stand in a function that
    // returns int. The next line therefore has to keep a negative index away from the labels
    // array.
    EXPECT_GE(l, 0) << label;
    return l < 0 ? -1 : kq_zov_execute(s.cls, s.cls->labels[l].address, 0, 0.0f, nullptr);
}

constexpr int left = 1;

// Adds to the toolkit fixture a baseline of live blocks that already counts the skin pictures, and
// a helper that finds the script's checkbox by building the same dialog. The tests here set blocks
// again at their end, after the script object is gone.
class kq_winbox_script : public kq_winboxtest {
protected:
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        // The skin pictures are unpacked at their first display and kept.
        int cx = 0, cy = 0, rx = 0, ry = 0;
        // The coordinates are not used; the call is made for the display alone.
        checkboxat(&cx, &cy, &rx, &ry, true);
        // Scratch memory is given back before the count, otherwise the baseline would include
        // blocks that a later purge removes.
        kq_scratchbuffer_purge();
        blocks = liveblocks();
    }
    // Where the script's checkbox lies on the screen: its window opens at
    // 100, 80 with a client of 100 x 40 units.
    static void checkboxat(int *x, int *y, int *clientx, int *clienty, bool display = false)
    {
        // The arguments must match those of the script's dialog, since positions are read from
        // this window and then used on the script's. Measuring avoids fixed pixel numbers, which
        // would depend on the border and the title height.
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Dialog", 100, 40, nullptr, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Dialog", b, nullptr, kq_wbwindow_flagnone, 100, 80);
        // The checkbox is given the address of this local, so the window has to be gone before the
        // function returns; the kill at the end sees to that.
        int value = 0;
        kq_winbox_windowcreatecheckboxressource(w, "Check", "Check", 4, 4, 0, 1, &value, 0);
        // One resource gives two points. The screen point adds the window's place and its frame,
        // bordersize across but headsize down because the title lies above the client; the client
        // point leaves both out. The 2 moves the point inside the corner, so a checkbox at client
        // 4 gives 6.
        const kq_twbressource *c = kq_winbox_windowgetressource(w, "Check");
        *x = w->posx + w->bordersize + c->posx + 2;
        *y = w->posy + w->headsize + c->posy + 2;
        *clientx = c->posx + 2;
        *clienty = c->posy + 2;
        if (display)
            kq_winbox_windowdisplay(w);
        kq_winbox_windowkill(w);
    }
};

TEST_F(kq_winbox_script, a_bound_checkbox_flips_the_script_variable_on_a_click)
{
    int cx = 0, cy = 0, rx = 0, ry = 0;
    checkboxat(&cx, &cy, &rx, &ry);
    {
        // The braces end the script object before the baseline is taken again below.
        kq_testscript s("winbox_dialog.zov");
        ASSERT_NE(s.cls, nullptr);
        // Input is queued before s.run, because the script holds control until it ends. Press and
        // release carry different numbers, 0 and 1.
        host->pointer(0, cx, cy);
        host->button(0, left, true);
        host->button(1, left, false);
        kq_scratchbuffer_purge();
        // Counted after the script is compiled and before it runs, so a difference is what run and
        // close leave behind, not the class itself.
        const int before = liveblocks();
        s.run();
        // The window is still there after the run; the label close gives it back, so the blocks
        // are compared after this call.
        runlabel(s, "close");
        kq_scratchbuffer_purge();
        EXPECT_EQ(liveblocks(), before) << "the script's window and bitmap freed";
        EXPECT_EQ(s.named("value").value.i, 1);
        EXPECT_EQ(s.named("tested").value.i, 0);
        // The script's x and y are client coordinates, so they are held against rx and ry and not
        // against the screen point that was clicked.
        EXPECT_EQ(s.named("x").value.i, rx);
        EXPECT_EQ(s.named("y").value.i, ry);
    }
    // What a class that ran leaves in the interpreter stays until it is
    // uninstalled: not the toolkit's.
    kq_scratchbuffer_purge();
    blocks = liveblocks();
}

TEST_F(kq_winbox_script, the_null_tests_outputs_and_edited_strings_reach_the_script)
{
    kq_sys_setdebugmode(0); // level 0: a script error does not wait in the debugger's window
    // The line count of a new document is measured rather than written down, and the label
    // document has to report the same number.
    kq_twbtexteditor *fresh = kq_winbox_texteditornew();
    const int freshlines = kq_winbox_texteditorgetnbline(fresh);
    kq_winbox_texteditorfree(fresh);
    // The colour picker's close box, from a window of its size.
    kq_twbwindow *probe =
        kq_winbox_windowcreate("Probe", kq_bitmap_copy(ptr_twinbox.colorpck), nullptr, kq_wbwindow_flagnone, -1, -1);
    // The probe gets a copy of the picture, since killing a window frees its bitmap and the
    // toolkit's own colorpck has to stay.
    ASSERT_NE(probe, nullptr);
    // The window's right edge is its place plus the client plus two borders, and the point lies 3
    // pixels inward. With posx 10, a client of 200 and a border of 4, the edge is at 218 and
    // closex is 215.
    const int closex = probe->posx + probe->clientsizex + 2 * probe->bordersize - 3, closey = probe->posy + 3;
    kq_winbox_windowkill(probe);
    {
        kq_testscript s("winbox_dialog.zov");
        ASSERT_NE(s.cls, nullptr);
        // Cleared so that the count of 5 below covers this label alone.
        capture.console.clear();
        runlabel(s, "nullmenu");
        EXPECT_EQ(s.named("menuresult").value.i, 0);
        EXPECT_EQ(s.named("getmenuresult").value.i, -1) << "getmenu passes the null set on";
        ASSERT_EQ(capture.console.size(), 5u) << "one report, for menu only";
        EXPECT_EQ(capture.console[0], "Zov execution error detected:");
        EXPECT_NE(capture.console[1].find("winboxdialog"), std::string::npos) << capture.console[1];
        EXPECT_NE(capture.console[3].find("sources/bindings/kq_winbox_bind"), std::string::npos);

        // One frame of the field: the key typed before it.
        // The float reaches the console as the plain call prints it; the
        // script form gives 0.
        capture.console.clear();
        kq_winbox_printfloat("half ", 2.5f);
        runlabel(s, "printing");
        ASSERT_EQ(capture.console.size(), 2u);
        EXPECT_EQ(capture.console[1], capture.console[0]);
        EXPECT_EQ(s.named("printed").value.i, 0);

        host->text(0, "B");
        // Takes the queued text in now, so the key is already waiting when the label runs its
        // single frame.
        kq_driver_readinput();
        runlabel(s, "typing");
        EXPECT_STREQ(s.text("name"), "AlB");
        EXPECT_EQ(s.named("typed").value.i, 0);

        runlabel(s, "document");
        EXPECT_NE(s.named("doc").value.p, nullptr) << "the new document written back";
        EXPECT_EQ(s.named("lines").value.i, freshlines);

        runlabel(s, "pixel");
        // Three different values, so outputs stored in each other's variables would show.
        EXPECT_EQ(s.named("red").value.i, 128);
        EXPECT_EQ(s.named("green").value.i, 64);
        EXPECT_EQ(s.named("blue").value.i, 32);

        // The click on the close box is queued before the label starts, because the picker holds
        // control until it is closed.
        host->pointer(3, closex, closey);
        host->button(4, left, true);
        host->button(5, left, false);
        runlabel(s, "colour");
        EXPECT_EQ(s.named("alpha").value.i, 255);
        // All three colours differ from what the label pixel left, 128, 64 and 32, so an output
        // that was not written back would be noticed.
        EXPECT_EQ(s.named("red").value.i, 0);
        EXPECT_EQ(s.named("green").value.i, 255);
        EXPECT_EQ(s.named("blue").value.i, 128);
    }
    kq_scratchbuffer_purge();
    blocks = liveblocks();
}

} // namespace
