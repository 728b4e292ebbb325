// The node and event property dialogs over a drawn graph on a real window
// with a software OpenGL: CTest runs this binary through
// scripts/run-engine.sh, which starts a virtual display when none is set.
#include <gtest/gtest.h>

#include <vector>

#include "kq_grapheditor.h"
#include "kq_testglscript.h"
#include "kq_testdialog.h"
#include "kq_testwinbox.h"
#include "kq_winboxwindow.h"

namespace {

// Opens the node and event property dialogs over a small fixed graph, compares the screen with
// golden pictures and checks that an edit reaches both the event and the saved file. A dialog call
// returns only once the dialog has closed, so each test first queues its snapshot, clicks and keys
// by frame number and looks at the results afterwards. The fixture builds and draws the graph
// before each test and frees it after.
kq_ttestglscript &script = kq_testglscript;

constexpr kq_ttestdialogsize kNode{"Property", 300, 38};
constexpr kq_ttestdialogsize kEvent{"Event property", 300, 38};

class GraphDialogWindow : public kq_testglscriptdirwindow {
protected:
    void SetUp() override
    {
        kq_testglscriptdirwindow::SetUp();
        // A skip or fatal failure in the base set-up only leaves that function, so it has to be
        // tested for here.
        if (IsSkipped() || HasFatalFailure())
            return;
        ptr_tglobalgrapheditor = kq_tglobalgrapheditor{};
        // Set after the reset above, which would wipe it, and before the graph is drawn.
        ptr_tglobalgrapheditor.scrollx = 262;
        ptr_tglobalgrapheditor.scrolly = 19;
        graph = kq_grapheditor_new();
        kq_grapheditor_setbackgroundcolor(graph, 0, 40, 60, 90);
        for (int i = 0; i < 2; i++) {
            kq_tgrapheditornode *n = kq_grapheditor_insertnode(graph);
            kq_grapheditor_nodesetname(n, i == 0 ? "start" : "end");
            kq_grapheditor_nodesettype(n, "door");
            // Node 0 lands at (40, 40) and node 1 at (200, 340).
            kq_grapheditor_nodesetpos(n, 40 + 160 * i, 40 + 300 * i);
            kq_grapheditor_nodesetcolor(n, 255, 200, 50 + 100 * i, 50);
        }
        kq_grapheditor_linksetcolor(
            kq_grapheditor_nodeinsertlink(graph, kq_grapheditor_getindexednode(graph, 0), 1), 255, 0, 255, 0);
        kq_tgrapheditorevent *e = kq_grapheditor_insertevent(graph);
        kq_grapheditor_eventsetname(e, "button");
        kq_grapheditor_eventsetpos(e, 200, 120);
        kq_grapheditor_eventsetsize(e, 120, 40);
        kq_grapheditor_eventsetcolor(e, 160, 0, 0, 255);
        kq_grapheditor_display(graph);
    }
    void TearDown() override
    {
        kq_grapheditor_free(graph);
        ptr_tglobalgrapheditor = kq_tglobalgrapheditor{};
        kq_testglscriptdirwindow::TearDown();
    }
    kq_tgrapheditor *graph = nullptr;
    kq_ttestdialogwindowdriver dialog;
};

} // namespace

TEST_F(GraphDialogWindow, TheNodeDialogOverTheCanvasEqualsItsGoldenPicture)
{
    std::vector<uint16_t> shown;
    // Frame 10 comes before the closing click at frame 20, so the picture still has the dialog
    // open.
    script.snapshots[10] = &shown;
    dialog.click(20, kq_testdialog_close(kNode));
    EXPECT_EQ(kq_grapheditor_nodeproperty(graph, 0), 0);
    ASSERT_EQ(shown.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(shown), "graph", "nodeproperty"));
}

TEST_F(GraphDialogWindow, TypingAPositionAndClosingKeepsItAndTheSavedFileHoldsIt)
{
    std::vector<uint16_t> shown;
    script.snapshots[10] = &shown;
    // Lays out the same field in a probe window to learn its rectangle. The arguments must match
    // the dialog's own field, or the click misses.
    const kq_ttestdialogrect posx = kq_testdialog_probe(kEvent, [](kq_twbwindow *w) {
        int value = 0;
        kq_winbox_windowcreateintinputressource(w, "Posx", "Posx", 53, 11, 5, -65536, 65535, &value, 0);
        return "Posx";
    });
    int n = dialog.click(20, {posx.x + posx.w - 4, posx.y + posx.h / 2});
    // Six backspaces are more than enough for the three digits of 200. With n as the first key's
    // frame, the text goes in at n + 12, Return at n + 16 and the closing click at n + 22.
    for (int k = 0; k < 6; k++, n += 2)
        kq_testglscript_key(kq_testglscript_later(n), SDL_SCANCODE_BACKSPACE);
    kq_testglscript_text(kq_testglscript_later(n), "100");
    n += 4;
    kq_testglscript_key(kq_testglscript_later(n), SDL_SCANCODE_RETURN);
    dialog.click(n + 6, kq_testdialog_button(kEvent, "Close", 274, 25));
    EXPECT_EQ(kq_grapheditor_eventproperty(graph, 0), 0);
    ASSERT_EQ(shown.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(shown), "graph", "eventproperty"));
    const kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(graph, 0);
    EXPECT_EQ(e->pos[0], 100);
    // The untouched coordinate shows that the edit changed x alone.
    EXPECT_EQ(e->pos[1], 120);
    ASSERT_EQ(kq_grapheditor_save(graph, "dialog.grp"), 0);
    kq_tgrapheditor *back = kq_grapheditor_load("dialog.grp");
    ASSERT_NE(back, nullptr);
    int x = 0, y = 0;
    kq_grapheditor_eventgetpos(kq_grapheditor_getindexedevent(back, 0), &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 120);
    kq_grapheditor_free(back);
}
