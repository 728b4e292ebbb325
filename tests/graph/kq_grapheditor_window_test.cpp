// The graph editor on a real window with a software OpenGL: CTest runs this
// binary through scripts/run-engine.sh, which starts a virtual display when
// none is set.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "kq_field.h"
#include "kq_grapheditor.h"
#include "kq_path.h"
#include "kq_testglscript.h"
#include "kq_testdialog.h"
#include "kq_testmenubar.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxfield.h"

namespace {

kq_ttestglscript &script = kq_testglscript;
constexpr kq_ttestdialogsize kNodeDialog{"Property", 300, 38};
constexpr int kFile = 0;

class GraphEditorWindow : public kq_testglscriptdirwindow {
protected:
    void SetUp() override
    {
        kq_testglscriptdirwindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ptr_tglobalgrapheditor = kq_tglobalgrapheditor{};
        kq_testglscript_idleincorner(kq_testglscript_later(600));
    }
    void TearDown() override
    {
        ptr_tglobalgrapheditor = kq_tglobalgrapheditor{};
        kq_testglscriptdirwindow::TearDown();
    }
    // Bar menu k's row (separators counted, from 1) from frame n; the frame
    // after.
    int pick(int n, int k, int row)
    {
        dialog.click(n, kq_ttestmenu::title(k));
        return dialog.click(n + 3, kq_ttestmenu::item(k, row));
    }
    int exit(int n) { return dialog.request(pick(n, kFile, 11) + 4, true); }
    // The pointer held at screen p from frame n on, a left press at n + 1,
    // the pointer moved by (dx, dy) in two steps, released; the frame after.
    int drag(int n, kq_ttestdialogpoint p, int dx, int dy)
    {
        for (int k = 0; k < 14; k++) {
            const int step = k < 4 ? 0 : k < 7 ? 1 : 2;
            script.pointer[kq_testglscript_later(n + k)] = {p.x + dx * step / 2, p.y + dy * step / 2};
        }
        kq_testglscript_button(kq_testglscript_later(n + 1), SDL_BUTTON_LEFT, true);
        kq_testglscript_button(kq_testglscript_later(n + 10), SDL_BUTTON_LEFT, false);
        return n + 14;
    }
    // A right press at screen p in frame n, then item of the context menu
    // that pops up there; the frame after.
    int context(int n, kq_ttestdialogpoint p, int item)
    {
        for (int k = -1; k <= 1; k++)
            script.pointer[kq_testglscript_later(n + k)] = {p.x, p.y};
        kq_testglscript_button(kq_testglscript_later(n), SDL_BUTTON_RIGHT, true);
        kq_testglscript_button(kq_testglscript_later(n + 1), SDL_BUTTON_RIGHT, false);
        const int fh = kq_ttestmenu::fh();
        return dialog.click(n + 6, {p.x + 20, p.y + 10 + (item - 1) * fh + 1});
    }
    kq_ttestdialogwindowdriver dialog;
};

// Two linked nodes, an event, a path, saved as fixture.grp.
void savefixture()
{
    kq_tgrapheditor *g = kq_grapheditor_new();
    kq_grapheditor_setname(g, "fixture");
    kq_grapheditor_setbackgroundcolor(g, 0, 30, 40, 70);
    const char *names[] = {"start", "door"};
    for (int i = 0; i < 2; i++) {
        kq_tgrapheditornode *n = kq_grapheditor_insertnode(g);
        kq_grapheditor_nodesetname(n, names[i]);
        kq_grapheditor_nodesetpos(n, 24 + 176 * i, 32 + 160 * i);
        kq_grapheditor_nodesetcolor(n, 255, 200, 90 + 80 * i, 40);
    }
    kq_grapheditor_linksetcolor(kq_grapheditor_nodeinsertlink(g, kq_grapheditor_getindexednode(g, 0), 1), 255, 0,
                                128, 0);
    kq_tgrapheditorevent *e = kq_grapheditor_insertevent(g);
    kq_grapheditor_eventsetname(e, "button");
    kq_grapheditor_eventsetpos(e, 40, 280);
    kq_grapheditor_eventsetsize(e, 96, 40);
    kq_tpath *p = kq_path_new();
    kq_path_setname(p, "walk");
    kq_path_insertkey(p, 0);
    kq_path_setkey(p, 0, 300.0f, 0.0f, 60.0f, 0, 0, 0);
    kq_grapheditor_insertpath(g, p);
    ASSERT_EQ(kq_grapheditor_save(g, "fixture.grp"), 0);
    kq_grapheditor_free(g);
}

} // namespace

TEST_F(GraphEditorWindow, TheCommandLinesGrpOpensInTheEditorAsItsGoldenPicture)
{
    savefixture();
    std::vector<uint16_t> shown;
    script.snapshots[kq_testglscript_later(20)] = &shown;
    exit(30);
    EXPECT_EQ(kq_tolvenar_command("fixture.grp"), 1);
    ASSERT_EQ(shown.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(shown), "graph", "editor"));
    EXPECT_EQ(ptr_tglobalgrapheditor.graph, nullptr);
    EXPECT_EQ(ptr_tglobalgrapheditor.leftwindow, nullptr);
}

TEST_F(GraphEditorWindow, ARightClickCreatesANodeADragMovesItAndSaveWritesItSnapped)
{
    // "Create node" at graph (13, 20), its dialog closed.
    int n = context(10, {262 + 13, 19 + 20}, 6);
    n = dialog.click(n + 10, kq_testdialog_close(kNodeDialog));
    // The new node at (16, 24) dragged by (20, 10): (36, 34), snapped.
    n = drag(n + 10, {262 + 20, 19 + 28}, 20, 10);
    // "File" / "Save": no file name since the launch, so it asks. Its row
    // lies over the tree, which must not take the click.
    n = pick(n + 10, kFile, 4) + 36;
    const kq_ttestdialogrect input = kq_testdialog_fileinput();
    const kq_ttestdialogrect select = kq_testdialog_fileselectbutton();
    n = dialog.click(n, {input.x + 4, input.y + input.h / 2});
    kq_testglscript_text(kq_testglscript_later(n + 2), "made.grp");
    kq_testglscript_key(kq_testglscript_later(n + 14), SDL_SCANCODE_RETURN);
    n = dialog.click(n + 20, {select.x + 6, select.y + select.h / 2});
    exit(n + 30);
    kq_tgrapheditor *g = kq_grapheditor_launch(nullptr);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->nbnode, 1);
    EXPECT_EQ(g->nodes[0].pos[0], 40);
    EXPECT_EQ(g->nodes[0].pos[1], 32);
    kq_grapheditor_free(g);
    // The name the save asked for stays after the exit.
    EXPECT_EQ(std::filesystem::path(ptr_tglobalgrapheditor.filename).filename(), "made.grp")
        << ptr_tglobalgrapheditor.filename;
    kq_tgrapheditor *saved = kq_grapheditor_load(ptr_tglobalgrapheditor.filename);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->nbnode, 1);
    EXPECT_EQ(saved->nodes[0].pos[0], 40);
    EXPECT_EQ(saved->nodes[0].pos[1], 32);
    kq_grapheditor_free(saved);
}

TEST_F(GraphEditorWindow, EditGraphInTheFieldEditorEditsTheFieldsGraphAndTheFieldKeepsIt)
{
    constexpr kq_ttestdialogsize fieldwindow{"Field editor", 307, 236};
    kq_tfield *field = kq_field_new();
    int n = dialog.click(10, kq_testdialog_button(fieldwindow, " Edit graph", 191, 215));
    n = context(n + 20, {262 + 13, 19 + 20}, 6);
    n = dialog.click(n + 10, kq_testdialog_close(kNodeDialog));
    n = exit(n + 10);
    n = dialog.click(n + 20, kq_testdialog_close(fieldwindow));
    dialog.request(n + 4, true);
    EXPECT_EQ(kq_winbox_field(field, "Field", nullptr, -1, -1), field);
    kq_tgrapheditor *g = kq_field_getgrapheditor(field);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->nbnode, 1);
    EXPECT_EQ(g->nodes[0].pos[0], 16);
    EXPECT_EQ(g->nodes[0].pos[1], 24);
    EXPECT_EQ(ptr_tglobalgrapheditor.graph, nullptr);
    kq_field_free(field);
}
