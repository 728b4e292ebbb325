/*
 * Checks the tree of names that the text editor offers for insertion, read back as a flat list of
 * identifier, depth and text. kq_winbox_texteditorcreatetreeselect gathers it from up to three
 * sources: the declarations in a document, the classes in ptr_tbaseedproject and the level in
 * ptr_tbaseed.ptrbase. Most tests fill those sources, call built() and compare the whole list, so
 * order, numbering and nesting are checked together. The project and the level are globals that
 * merely point at what a test made, so a test clears them before it frees that data. The last test
 * drives a real editor with scripted clicks and follows the chosen name into the text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_eventbox.h"
#include "kq_keyboard.h"
#include "kq_material3d.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_mouse.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_testfixtures.h"
#include "kq_testscn3d.h"
#include "kq_testtexteditor.h"
#include "kq_testwinbox.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_world3d.h"

namespace {

// The button number that click() hands to the scripted host.
constexpr int left = 1;

// An entry as the tree holds it: its identifier, depth and text.
struct kq_tentry {
    int id, level;
    std::string text;
    bool operator==(const kq_tentry &o) const { return id == o.id && level == o.level && text == o.text; }
};
// GoogleTest finds this by argument lookup and prints entries with it when a comparison fails, so
// it has to stay in the namespace of kq_tentry.
std::ostream &operator<<(std::ostream &o, const kq_tentry &e)
{
    return o << "{" << e.id << ", " << e.level << ", \"" << e.text << "\"}";
}
using kq_tentries = std::vector<kq_tentry>;

// Fixture that keeps one optional editor in doc and puts the global state back after each test.
// Documents from make() belong to the test, which frees them itself unless it stores them in doc.
class kq_texteditortree : public kq_winboxtest {
protected:
    kq_texteditortree() : kq_winboxtest(200) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        kq_mem_nofreelist();
        kq_bitmap_decrunch(ptr_twinbox.mainmenu);
        kq_bitmap_decrunch(ptr_twinbox.submenuselect);
        // A throwaway editor is created, drawn and dropped first, so that whatever the toolkit
        // keeps from a first editor already exists when the blocks are counted.
        kq_twbtexteditor *warm = nullptr;
        kq_winbox_texteditorcreate("Warm", &warm, -1, -1, -1, -1, 0, 0);
        kq_winbox_texteditordisplay(warm);
        kq_winbox_texteditorrelease(warm);
        kq_winbox_texteditorfree(warm);
        kq_keyboard_outkey(20);
        kq_keyboard_inkey();
        kq_scratchbuffer_purge();
        // Taken last, after the purge, so that the baseline includes what the steps above leave
        // allocated and no scratch memory.
        blocks = liveblocks();
    }
    void TearDown() override
    {
        // Stays null in the tests that only build a tree. The view is released before the document
        // that carries it is freed.
        if (doc != nullptr) {
            kq_winbox_texteditorrelease(doc);
            kq_winbox_texteditorfree(doc);
        }
        // These globals outlive a test, so a level or cursor left here would show up in the next
        // one.
        ptr_tbaseed = {};
        kq_winbox_texteditorsetstartupcursor(0, 0);
        kq_winboxtest::TearDown();
    }
    // Appends the lines in order, so the index in the vector is the line number in the document.
    // The caller owns the result.
    static kq_twbtexteditor *make(const std::vector<std::string> &lines)
    {
        kq_twbtexteditor *d = kq_winbox_texteditornew();
        for (const std::string &l : lines)
            kq_winbox_texteditorinsertline(d, l.c_str(), -1, -1, -1);
        return d;
    }
    // Reads the identifier from the tree instead of using i, so that a gap or a repeat in the
    // numbering makes a comparison fail.
    static kq_tentries entries(kq_twinboxtreeselect *tree)
    {
        kq_tentries out;
        for (int i = 0; i < kq_winbox_getnbtreeselect(tree); i++)
            out.push_back({kq_winbox_gettreeselectindex(tree, i), kq_winbox_gettreeselectlevel(tree, i),
                           kq_winbox_gettreeselecttext(tree, i)});
        return out;
    }
    // Copies the texts into strings before the tree is closed, so the result does not depend on
    // the tree's memory. A null d asks for a tree without the document groups.
    static kq_tentries built(kq_twbtexteditor *d)
    {
        kq_twinboxtreeselect *tree = kq_winbox_texteditorcreatetreeselect(d);
        kq_tentries out = entries(tree);
        kq_winbox_closetreeselect(tree);
        return out;
    }
    // Moves and presses in frame n and releases in frame n + 1, so the next click can start at n +
    // 2 at the earliest.
    void click(int n, int x, int y)
    {
        host->pointer(n, x, y);
        host->button(n, left, true);
        host->button(n + 1, left, false);
    }
    // Item `item` of menu `menu` of the editor, at frames n to n + 3.
    int choose(int n, int menu, int item)
    {
        kq_ttestpoint title{}, row{};
        // The positions are looked up from the open window at the time of the call, so doc must
        // already have a view.
        kq_testtexteditor_menu(doc->view.window, menu, item, &title, &row);
        click(n, title.x, title.y);
        click(n + 2, row.x, row.y);
        return n + 4;
    }
    int step() { return kq_testtexteditor_step(&doc); }
    // A new level open in the base editor, of a world without sectors.
    kq_tbase *openlevel()
    {
        kq_tbase *l = kq_base_new();
        kq_base_insertworld3d(l, kq_world3d_new("Void"));
        // The global only borrows the level. A test sets ptr_tbaseed back to empty before
        // kq_base_free, so that no tree is built from a freed level.
        ptr_tbaseed.ptrbase = l;
        return l;
    }
    static void addgroupanim(kq_tmodel *m, const char *name)
    {
        // Both the count and the array pointer go in by address, because growing the array by a
        // cell changes the one and may change the other.
        auto *g = static_cast<kq_tmodelgroupanim *>(kq_array_insertcellenddebug(
            &m->nbgroupanim, reinterpret_cast<void **>(&m->groupanim), sizeof(kq_tmodelgroupanim), "test", __LINE__));
        kq_str_copy(g->name, name);
    }
    kq_twbtexteditor *doc = nullptr;
};

// With no source at all the project's group title still stands, as entry 0 without children.
TEST_F(kq_texteditortree, without_document_level_or_project_one_group)
{
    EXPECT_EQ(built(nullptr), (kq_tentries{{0, 0, "Project basic"}}));
}

TEST_F(kq_texteditortree, the_project_classes_follow_by_their_document_names)
{
    kq_twbtexteditor *a = make({"class a"}), *b = make({"class b"});
    // The entries show these names and not the class names in the text: the document holding
    // "class a" is listed as "alpha.zov".
    kq_winbox_texteditorsetname(a, "alpha.zov");
    kq_winbox_texteditorsetname(b, "beta.zov");
    kq_tbaseedbasic cells[2] = {};
    cells[0].document = a;
    cells[1].document = b;
    ptr_tbaseedproject.nbbasic = 2;
    ptr_tbaseedproject.basic = cells;
    EXPECT_EQ(built(nullptr), (kq_tentries{{0, 0, "Project basic"}, {1, 1, "alpha.zov"}, {2, 1, "beta.zov"}}));
    kq_twbtexteditor *d = make({"dim v,int"});
    // Document groups come before the project's and take the first identifiers, which moves
    // "Project basic" from 0 to 4.
    EXPECT_EQ(built(d), (kq_tentries{{0, 0, "Document const"},
                                     {1, 0, "Document variable"},
                                     {2, 1, "v"},
                                     {3, 0, "Document function"},
                                     {4, 0, "Project basic"},
                                     {5, 1, "alpha.zov"},
                                     {6, 1, "beta.zov"}}));
    // Cleared before the documents are freed and before cells goes out of scope, since the global
    // points at both.
    ptr_tbaseedproject = {};
    for (kq_twbtexteditor *x : {a, b, d})
        kq_winbox_texteditorfree(x);
}

TEST_F(kq_texteditortree, the_open_level_follows_by_group_with_consecutive_identifiers)
{
    kq_tbase *l = openlevel();
    kq_tworld3d *world = kq_base_getworld3d(l);
    // A world material without a bitmap, then the sector's and the bitmap's.
    kq_material3d_arrayinsert(&world->nbmaterial, &world->material, nullptr);
    // One sector with two objects, which should appear as "Hall" at depth 1 with "Lamp" and
    // "Pillar" at depth 2.
    kq_tscn3d *hall = kq_testscn3d_triangles({"Lamp", "Pillar"});
    kq_scn3d_setname(hall, "Hall");
    ASSERT_NE(kq_world3d_insertsector(world, hall), nullptr);
    kq_base_insertbitmap(l, kq_bitmap_create("stone", 8, 8, 16));
    // Proves that three materials exist and that the first has no bitmap. The list below has two
    // entries under "Base material", so the one without a bitmap must have been skipped.
    ASSERT_EQ(kq_world3d_getnbmaterial3d(world), 3);
    ASSERT_EQ(kq_material3d_getbitmap(kq_world3d_getindexedmaterial3d(world, 0)), nullptr);
    kq_base_insertmodel(l, "knight");
    kq_base_insertmodel(l, "ghost");
    // Both animations go to model 0, "knight". "ghost" gets none and should still show its own
    // empty "Base groupanim" title.
    addgroupanim(kq_base_getindexedmodel(l, 0), "walk");
    addgroupanim(kq_base_getindexedmodel(l, 0), "run");
    kq_base_insertactor(l, "hero", 0, 0, 0, 0, 0, 0, 0);
    kq_base_insertlight(l, "torch");
    kq_base_insertshadow(l, "Hall", "Lamp");
    kq_tpathfind *roads = kq_pathfind_new();
    kq_pathfind_setname(roads, "roads");
    kq_base_insertpathfind(l, roads);
    kq_teventbox *gate = kq_eventbox_new();
    kq_eventbox_setname(gate, "gate");
    kq_base_inserteventbox(l, gate);
    kq_tpath *patrol = kq_path_new();
    kq_path_setname(patrol, "patrol");
    kq_base_insertpath(l, patrol);

    EXPECT_EQ(built(nullptr), (kq_tentries{{0, 0, "Project basic"},
                                           {1, 0, "Base actor"},
                                           {2, 1, "hero"},
                                           {3, 0, "Base model"},
                                           {4, 1, "knight"},
                                           {5, 1, "Base groupanim"},
                                           {6, 2, "walk"},
                                           {7, 2, "run"},
                                           {8, 1, "ghost"},
                                           {9, 1, "Base groupanim"},
                                           {10, 0, "Base light"},
                                           {11, 1, "torch"},
                                           {12, 0, "Base shadow"},
                                           {13, 1, "Hall:Lamp"},
                                           {14, 0, "Base pathfind"},
                                           {15, 1, "roads"},
                                           {16, 0, "Base bitmap"},
                                           {17, 1, "stone"},
                                           {18, 0, "Base eventbox"},
                                           {19, 1, "gate"},
                                           {20, 0, "Base path"},
                                           {21, 1, "patrol"},
                                           {22, 0, "Base pathfind"},
                                           {23, 1, "roads"},
                                           {24, 0, "Base material"},
                                           {25, 1, "skin"},
                                           {26, 1, "stone"},
                                           {27, 0, "Base world"},
                                           {28, 1, "Hall"},
                                           {29, 2, "Lamp"},
                                           {30, 2, "Pillar"}}));
    // After a document's groups the level's keep counting on.
    kq_twbtexteditor *d = make({"dim v,int"});
    const kq_tentries withdoc = built(d);
    // The 31 entries from above plus the document's four (three titles and "v") make 35, so the
    // last identifier is 34 and "Base actor" moves from 1 to 5.
    ASSERT_EQ(withdoc.size(), 35u);
    EXPECT_EQ(withdoc[5], (kq_tentry{5, 0, "Base actor"}));
    EXPECT_EQ(withdoc.back(), (kq_tentry{34, 2, "Pillar"}));
    kq_winbox_texteditorfree(d);
    ptr_tbaseed = {};
    kq_base_free(l);
    // Without a level the tree is the project's alone again.
    EXPECT_EQ(built(nullptr), (kq_tentries{{0, 0, "Project basic"}}));
}

TEST_F(kq_texteditortree, a_joined_shadow_name_is_cut_at_511_characters)
{
    kq_tbase *l = openlevel();
    // Joined with the colon these make 601 characters. 511 are kept: 300 of the sector, the colon
    // and 210 of the object.
    const std::string sector(300, 's'), object(300, 'o');
    kq_base_insertshadow(l, sector.c_str(), object.c_str());
    kq_base_insertshadow(l, "Cellar", "");
    // The entries are copied and the level is freed before anything is asserted, because a failing
    // ASSERT_EQ leaves the test at once.
    const kq_tentries got = built(nullptr);
    ptr_tbaseed = {};
    kq_base_free(l);
    // Twelve group titles and the two shadows. The first shadow follows its title at index 4.
    ASSERT_EQ(got.size(), 14u);
    EXPECT_EQ(got[4], (kq_tentry{4, 0, "Base shadow"}));
    EXPECT_EQ(got[5], (kq_tentry{5, 1, sector + ":" + std::string(511 - 301, 'o')}));
    // An empty object name still leaves the separating colon.
    EXPECT_EQ(got[6], (kq_tentry{6, 1, "Cellar:"}));
}

TEST_F(kq_texteditortree, declarations_in_any_case_by_group_in_document_order)
{
    // Keywords match in any case but as whole words, so "constant Z" gives nothing. Nor do the
    // commented line, the instruction and the declarations that lack a name. For functions the
    // first word is the return type and the second the name, then types and names alternate:
    // "int,f,int,a,float,b" becomes "f(a,b)".
    kq_twbtexteditor *d = make({
        "const",
        "define X",
        "declareexternfunction int,f,int,a,float,b",
        "enum E",
        "DIM w,int",
        "  mov w,1",
        "declarefunction int,g",
        "Const K,3",
        "dim",
        "declarezovfunction void",
        "DeclareZovFunction void,h,int,only",
        "; const Hidden",
        "",
        "constant Z",
    });
    EXPECT_EQ(built(d), (kq_tentries{{0, 0, "Document const"},
                                     {1, 1, "X"},
                                     {2, 1, "E"},
                                     {3, 1, "K"},
                                     {4, 0, "Document variable"},
                                     {5, 1, "w"},
                                     {6, 0, "Document function"},
                                     {7, 1, "f(a,b)"},
                                     {8, 1, "g()"},
                                     {9, 1, "h(only)"},
                                     {10, 0, "Project basic"}}));
    kq_winbox_texteditorfree(d);
}

// A document without lines differs from no document: its three titles appear, each without
// children.
TEST_F(kq_texteditortree, an_empty_document_keeps_its_empty_groups)
{
    kq_twbtexteditor *d = kq_winbox_texteditornew();
    EXPECT_EQ(built(d), (kq_tentries{{0, 0, "Document const"},
                                     {1, 0, "Document variable"},
                                     {2, 0, "Document function"},
                                     {3, 0, "Project basic"}}));
    kq_winbox_texteditorfree(d);
}

TEST_F(kq_texteditortree, the_longest_declarations_come_out_whole)
{
    // A line holds 511 characters, so an entry built from one never reaches
    // the cut; the longest name and the most parameters arrive whole.
    const std::string name(511 - 7, 'n');
    std::string line = "declarefunction int,f";
    std::string want = "f(";
    // The opening takes 21 characters and each parameter four, so 122 fit and the line ends at
    // 509. The names start again at 'a' after 'z', and such repeats are expected to be kept.
    for (int k = 0; line.size() + 4 <= 511; k++) {
        const char c = static_cast<char>('a' + k % 26);
        line += std::string(",t,") + c;
        want += (k > 0 ? "," : "") + std::string(1, c);
    }
    want += ")";
    kq_twbtexteditor *d = make({"define " + name, line});
    const kq_tentries got = built(d);
    // Three document titles, the constant, the function and "Project basic". The constant is thus
    // at 1 and the function at 4.
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[1], (kq_tentry{1, 1, name}));
    EXPECT_EQ(got[4], (kq_tentry{4, 1, want}));
    kq_winbox_texteditorfree(d);
}

TEST_F(kq_texteditortree, get_tree_types_the_chosen_entry_and_keeps_the_view)
{
    doc = make({"dim width,int", "x"});
    kq_winbox_texteditorcreate("Edit", &doc, -1, -1, -1, -1, 0, 0);
    ASSERT_NE(doc->view.window, nullptr);
    // Set after the editor is created, since creating it puts the live cursor back to 0, 0. The
    // mirrors get the same values, so nothing glides while the clicks play.
    kq_winbox_texteditorsetstartupcursor(1, 1);
    doc->view.cursorxmirror = 1;
    doc->view.cursorymirror = 1;
    // The tree's rows in the list selector (177 by 96 units, its box at 2, 2):
    // "Document variable" opens, then its entry (row 2) is chosen.
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", 177, 96, nullptr, 0, 0, 0);
    // A window of the selector's size is opened and closed just to learn where one of that size is
    // placed. The offsets then lead from its corner into the first row, and rows are 12 pixels
    // apart.
    kq_twbwindow *w = kq_winbox_windowcreate("Probe", b, nullptr, kq_wbwindow_flagnone, -1, -1);
    const int rowx = w->posx + w->bordersize + 4 + 3 + 5, rowy = w->posy + w->headsize + 4 + 3 + 5;
    kq_winbox_windowkill(w);
    kq_scratchbuffer_purge();
    // The menu choice takes frames 0 to 3 and returns 4. The two row clicks therefore start at
    // frames 5 and 10, after the selector is open.
    const int n = choose(0, 5, 1);
    click(n + 1, rowx, rowy + 12);
    click(n + 6, rowx, rowy + 2 * 12);
    // All clicks were scripted beforehand, so this one step runs through the menu and the
    // selector. The chosen name arrives as queued keys, with the text and the cursor not yet
    // changed.
    EXPECT_EQ(step(), -1);
    EXPECT_EQ(ptr_twinbox.texteditorcursorx, 1);
    EXPECT_EQ(ptr_twinbox.texteditorcursory, 1);
    EXPECT_EQ(std::vector<int>(doc->view.key, doc->view.key + doc->view.nbkey),
              (std::vector<int>{'w', 'i', 'd', 't', 'h'}));
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(step(), -1);
    char *text = nullptr;
    kq_winbox_texteditorgetline(doc, &text, nullptr, nullptr, 1);
    EXPECT_STREQ(text, "xwidth");
    EXPECT_EQ(doc->view.nbkey, 0);
}

} // namespace
