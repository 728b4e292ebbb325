#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_keyboard.h"
#include "kq_mem.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_testfixtures.h"
#include "kq_testtexteditor.h"
#include "kq_testwinbox.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int left = 1;

// An entry as the tree holds it: its identifier, depth and text.
struct kq_tentry {
    int id, level;
    std::string text;
    bool operator==(const kq_tentry &o) const { return id == o.id && level == o.level && text == o.text; }
};
std::ostream &operator<<(std::ostream &o, const kq_tentry &e)
{
    return o << "{" << e.id << ", " << e.level << ", \"" << e.text << "\"}";
}
using kq_tentries = std::vector<kq_tentry>;

class kq_texteditortree : public kq_winboxtest {
protected:
    kq_texteditortree() : kq_winboxtest(200) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        kq_mem_nofreelist();
        kq_bitmap_decrunch(ptr_twinbox.mainmenu);
        kq_bitmap_decrunch(ptr_twinbox.submenuselect);
        kq_twbtexteditor *warm = nullptr;
        kq_winbox_texteditorcreate("Warm", &warm, -1, -1, -1, -1, 0, 0);
        kq_winbox_texteditordisplay(warm);
        kq_winbox_texteditorrelease(warm);
        kq_winbox_texteditorfree(warm);
        kq_keyboard_outkey(20);
        kq_keyboard_inkey();
        kq_scratchbuffer_purge();
        blocks = liveblocks();
    }
    void TearDown() override
    {
        if (doc != nullptr) {
            kq_winbox_texteditorrelease(doc);
            kq_winbox_texteditorfree(doc);
        }
        ptr_tbaseed = {};
        kq_winbox_texteditorsetstartupcursor(0, 0);
        kq_winboxtest::TearDown();
    }
    static kq_twbtexteditor *make(const std::vector<std::string> &lines)
    {
        kq_twbtexteditor *d = kq_winbox_texteditornew();
        for (const std::string &l : lines)
            kq_winbox_texteditorinsertline(d, l.c_str(), -1, -1, -1);
        return d;
    }
    static kq_tentries entries(kq_twinboxtreeselect *tree)
    {
        kq_tentries out;
        for (int i = 0; i < kq_winbox_getnbtreeselect(tree); i++)
            out.push_back({kq_winbox_gettreeselectindex(tree, i), kq_winbox_gettreeselectlevel(tree, i),
                           kq_winbox_gettreeselecttext(tree, i)});
        return out;
    }
    static kq_tentries built(kq_twbtexteditor *d)
    {
        kq_twinboxtreeselect *tree = kq_winbox_texteditorcreatetreeselect(d);
        kq_tentries out = entries(tree);
        kq_winbox_closetreeselect(tree);
        return out;
    }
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
        kq_testtexteditor_menu(doc->view.window, menu, item, &title, &row);
        click(n, title.x, title.y);
        click(n + 2, row.x, row.y);
        return n + 4;
    }
    int step() { return kq_testtexteditor_step(&doc); }
    kq_twbtexteditor *doc = nullptr;
};

TEST_F(kq_texteditortree, without_document_level_or_project_one_group)
{
    EXPECT_EQ(built(nullptr), (kq_tentries{{0, 0, "Project basic"}}));
}

TEST_F(kq_texteditortree, the_project_classes_follow_by_their_document_names)
{
    kq_twbtexteditor *a = make({"class a"}), *b = make({"class b"});
    kq_winbox_texteditorsetname(a, "alpha.zov");
    kq_winbox_texteditorsetname(b, "beta.zov");
    kq_tbaseedbasic cells[2] = {{a}, {b}};
    ptr_tbaseed.nbbasic = 2;
    ptr_tbaseed.basic = cells;
    EXPECT_EQ(built(nullptr), (kq_tentries{{0, 0, "Project basic"}, {1, 1, "alpha.zov"}, {2, 1, "beta.zov"}}));
    kq_twbtexteditor *d = make({"dim v,int"});
    EXPECT_EQ(built(d), (kq_tentries{{0, 0, "Document const"},
                                     {1, 0, "Document variable"},
                                     {2, 1, "v"},
                                     {3, 0, "Document function"},
                                     {4, 0, "Project basic"},
                                     {5, 1, "alpha.zov"},
                                     {6, 1, "beta.zov"}}));
    ptr_tbaseed = {};
    for (kq_twbtexteditor *x : {a, b, d})
        kq_winbox_texteditorfree(x);
}

TEST_F(kq_texteditortree, declarations_in_any_case_by_group_in_document_order)
{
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
    for (int k = 0; line.size() + 4 <= 511; k++) {
        const char c = static_cast<char>('a' + k % 26);
        line += std::string(",t,") + c;
        want += (k > 0 ? "," : "") + std::string(1, c);
    }
    want += ")";
    kq_twbtexteditor *d = make({"define " + name, line});
    const kq_tentries got = built(d);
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
    kq_winbox_texteditorsetstartupcursor(1, 1);
    doc->view.cursorxmirror = 1;
    doc->view.cursorymirror = 1;
    // The tree's rows in the list selector (177 by 96 units, its box at 2, 2):
    // "Document variable" opens, then its entry (row 2) is chosen.
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", 177, 96, nullptr, 0, 0, 0);
    kq_twbwindow *w = kq_winbox_windowcreate("Probe", b, nullptr, kq_wbwindow_flagnone, -1, -1);
    const int rowx = w->posx + w->bordersize + 4 + 3 + 5, rowy = w->posy + w->headsize + 4 + 3 + 5;
    kq_winbox_windowkill(w);
    kq_scratchbuffer_purge();
    const int n = choose(0, 5, 1);
    click(n + 1, rowx, rowy + 12);
    click(n + 6, rowx, rowy + 2 * 12);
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
