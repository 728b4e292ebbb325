// The graph editor's gestures and commands on the toolkit's bench: the
// scripted host moves the pointer and clicks the dialogs, null present.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_grapheditor.h"
#include "kq_grapheditor.hpp"
#include "kq_mem.h"
#include "kq_mouse.h"
#include "kq_path.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_stream.h"
#include "kq_stringarray.h"
#include "kq_testdialog.h"
#include "kq_testfixtures.h"
#include "kq_testmenubar.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar_local.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxmenu.h"
#include "kq_winboxselect.h"
#include "kq_world3d.h"

namespace {

// Title and measures from which kq_testdialog_close gets the point to click. The link dialog is
// closed with the node's entry too.
constexpr kq_ttestdialogsize kNodeDialog{"Property", 300, 38};
constexpr kq_ttestdialogsize kEventDialog{"Event property", 300, 38};
constexpr int kFile = 0, kEdit = 1, kBitmap = 3;

// The menu number goes above the low eight bits, so menu 3, item 1 is 769. Items must stay below
// 256 to remain distinct.
int code(int menu, int item)
{
    return menu * 256 + item;
}

// Context menu items by number.
constexpr int kCreateNode = 6, kLink = 9, kCreateEvent = 13, kFillInterface = 17, kDelete = 22, kSelectDelete = 23,
              kSelectMove = 25, kProperty = 28;

// The tests script the host first and call the editor afterwards: a command or a launch runs its
// own frames and meets the scripted moves and clicks there. The graph is held by the editor's
// global state, as in the running editor, and TearDown frees it from there.
class GraphEditor : public kq_winboxtest {
protected:
    GraphEditor() : kq_winboxtest(400) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        // The skin's pictures are unpacked ahead of the block count below, so that unpacking them
        // later cannot look like memory the editor kept.
        for (const kq_twinboxskin &skin : kq_winbox_skin)
            kq_bitmap_decrunch(ptr_twinbox.*skin.slot);
        dialog.clicker.host = host.get();
        ptr_tglobalgrapheditor = kq_tglobalgrapheditor{};
        kq_stream_purgeall();
        kq_scratchbuffer_purge();
        warmpools();
        // Taken last, after the purges and the warming of the pools. The tests that look for
        // leftover blocks compare with this number.
        blocks = liveblocks();
    }
    // The allocator keeps the cells its small-block pools grew to: grown
    // here first, so that what the editor leaves counts alone.
    static void warmpools()
    {
        // 64 sizes from 1 to 1009, 96 cells each, make 6144 cells. They are all held before the
        // first is freed, because freeing each at once would hand out the same cell again and the
        // pools would not grow.
        std::vector<void *> cells;
        for (unsigned size = 1; size <= 1024; size += 16)
            for (int k = 0; k < 96; k++)
                cells.push_back(kq_mem_alloc(size));
        for (void *p : cells)
            kq_mem_dealloc(p);
    }
    void TearDown() override
    {
        kq_tglobalgrapheditor &s = ptr_tglobalgrapheditor;
        if (s.treeselect != nullptr)
            kq_winbox_closetreeselect(s.treeselect);
        kq_stringarray_free(s.treeline);
        // A test that frees the graph itself sets this pointer to null, so that it is not freed a
        // second time here.
        kq_grapheditor_free(s.graph);
        s = kq_tglobalgrapheditor{};
        // The hook is global and would otherwise still be set for the next test.
        kq_winbox_setpictureload(nullptr);
        kq_stream_purgeall();
        kq_scratchbuffer_purge();
        kq_winboxtest::TearDown();
    }
    // The graph the running editor edits, as after its launch.
    kq_tgrapheditor *edit()
    {
        kq_tglobalgrapheditor &s = ptr_tglobalgrapheditor;
        s.graph = kq_grapheditor_new();
        s.scrollx = 262;
        s.scrolly = 19;
        return s.graph;
    }
    // Read from the state at each use, since commands and launches may change the pointer there.
    kq_tgrapheditor *g() const { return ptr_tglobalgrapheditor.graph; }
    // The pointer put at screen (x, y) in a frame of its own.
    void pointat(int x, int y)
    {
        host->pointer(0, x, y);
        kq_mouse_displaydynamic();
    }
    // From screen (x, y): press, then each step moved, then release.
    void drag(int x, int y, std::initializer_list<std::pair<int, int>> steps)
    {
        pointat(x, y);
        int n = 0;
        host->button(n, 1, true);
        for (const auto &s : steps) {
            x += s.first;
            y += s.second;
            host->pointer(++n, x, y);
        }
        host->button(++n, 1, false);
    }
    kq_tgrapheditornode *node(int x, int y)
    {
        kq_tgrapheditornode *n = kq_grapheditor_insertnode(g());
        kq_grapheditor_nodesetpos(n, x, y);
        return n;
    }
    kq_tgrapheditorevent *event(int x, int y, int w, int h)
    {
        kq_tgrapheditorevent *e = kq_grapheditor_insertevent(g());
        kq_grapheditor_eventsetpos(e, x, y);
        kq_grapheditor_eventsetsize(e, w, h);
        return e;
    }
    // A path of one key at (x, z) with height 0. The graph keeps it, and the returned pointer
    // serves to read the key back as long as the graph still holds the path.
    kq_tpath *path(float x, float z)
    {
        kq_tpath *p = kq_path_new();
        kq_path_insertkey(p, 0);
        kq_path_setkey(p, 0, x, 0.0f, z, 0, 0, 0);
        kq_grapheditor_insertpath(g(), p);
        return p;
    }
    kq_ttestdialoghostdriver dialog;
};

// ---- terms ----

TEST(GraphEditorTerms, SnappingGoesToTheNearestMultipleOfEightHalfWayUp)
{
    // The results match adding 4 and going down to a multiple of 8: 12 gives 16 and 11 gives 15,
    // hence 8. Below zero the direction is the same: -4 gives 0, while -5 gives -1, hence -8.
    const int cases[][2] = {{13, 16}, {20, 24}, {12, 16}, {11, 8}, {19, 16}, {4, 8}, {3, 0}, {-4, 0}, {-5, -8}};
    for (const auto &c : cases)
        EXPECT_EQ(kq_grapheditor_snap(c[0]), c[1]) << c[0];
}

TEST(GraphEditorTerms, AKeyIsNearByItsTruncatedPositionAPathByItsExactFirstKey)
{
    kq_tpath *p = kq_path_new();
    kq_path_insertkey(p, 0);
    kq_path_setkey(p, 0, 100.7f, 0.0f, 50.2f, 0, 0, 0);
    for (int x = 90; x < 110; x++)
        for (int y = 40; y < 60; y++) {
            // The key counts as (100, 50) and reaches from 4 before to 3 after: 96 to 103 and 46
            // to 53. The path test keeps the fractions: 96.7 to 104.7 holds the whole numbers 97
            // to 104, and 46.2 to 54.2 holds 47 to 54. Column 96 is therefore near the key but not
            // near the path.
            EXPECT_EQ(kq_grapheditor_keynear(p, 0, x, y), x >= 96 && x <= 103 && y >= 46 && y <= 53) << x << "," << y;
            EXPECT_EQ(kq_grapheditor_pathnear(p, x, y), x >= 97 && x <= 104 && y >= 47 && y <= 54) << x << "," << y;
        }
    // The path has only key 0; an index past the end is near nothing.
    EXPECT_EQ(kq_grapheditor_keynear(p, 1, 100, 50), 0);
    kq_path_free(p);
}

TEST(GraphEditorTerms, NodesAndEventsContainHalfOpen)
{
    kq_tgrapheditor *graph = kq_grapheditor_new();
    kq_tgrapheditornode *n = kq_grapheditor_insertnode(graph);
    kq_grapheditor_nodesetpos(n, 10, 20);
    EXPECT_TRUE(kq_grapheditor_nodecontains(graph, n, 10, 20));
    // The box is 128 by 32, so from (10, 20) the last point inside is (137, 51). The tiny box is 4
    // by 4 and ends at (13, 23).
    EXPECT_TRUE(kq_grapheditor_nodecontains(graph, n, 137, 51));
    EXPECT_FALSE(kq_grapheditor_nodecontains(graph, n, 138, 51));
    EXPECT_FALSE(kq_grapheditor_nodecontains(graph, n, 137, 52));
    kq_grapheditor_settinynode(graph, 1);
    EXPECT_TRUE(kq_grapheditor_nodecontains(graph, n, 13, 23));
    EXPECT_FALSE(kq_grapheditor_nodecontains(graph, n, 14, 23));
    kq_tgrapheditorevent *e = kq_grapheditor_insertevent(graph);
    kq_grapheditor_eventsetpos(e, 5, 5);
    // No size was set: a new event is 8 by 8, so from 5 the last point inside is 12.
    EXPECT_TRUE(kq_grapheditor_eventcontains(e, 12, 12));
    EXPECT_FALSE(kq_grapheditor_eventcontains(e, 13, 12));
    EXPECT_FALSE(kq_grapheditor_eventcontains(e, 4, 12));
    kq_grapheditor_free(graph);
}

TEST(GraphEditorTerms, StretchScalesInFixedPointAndKeysInFloats)
{
    kq_tgrapheditor *graph = kq_grapheditor_new();
    kq_grapheditor_nodesetpos(kq_grapheditor_insertnode(graph), 3, 7);
    kq_grapheditor_nodesetpos(kq_grapheditor_insertnode(graph), -3, 7);
    kq_tgrapheditorevent *e = kq_grapheditor_insertevent(graph);
    kq_grapheditor_eventsetpos(e, 10, 11);
    kq_grapheditor_eventsetsize(e, 20, 21);
    kq_tpath *p = kq_path_new();
    for (int k = 0; k < 2; k++) {
        kq_path_insertkey(p, k);
        kq_path_setkey(p, k, 1.5f + k, 2.0f, 3.0f, 1, 2, 3);
    }
    kq_grapheditor_insertpath(graph, p);
    // A factor of 256 means unchanged and 512 doubles. An event's size is scaled along with its
    // position; a key's x and z are scaled as floats, and its height and angles stay.
    kq_grapheditor_stretch(graph, 512, 256);
    EXPECT_EQ(graph->nodes[0].pos[0], 6);
    EXPECT_EQ(graph->nodes[0].pos[1], 7);
    e = kq_grapheditor_getindexedevent(graph, 0);
    EXPECT_EQ(e->pos[0], 20);
    EXPECT_EQ(e->size[0], 40);
    EXPECT_EQ(e->pos[1], 11);
    EXPECT_EQ(e->size[1], 21);
    for (int k = 0; k < 2; k++) {
        float x = 0, y = 0, z = 0;
        int ax = 0, ay = 0, az = 0;
        kq_path_getkey(p, k, &x, &y, &z, &ax, &ay, &az);
        // 1.5 and 2.5 doubled are 3 and 5.
        EXPECT_EQ(x, 3.0f + 2 * k);
        EXPECT_EQ(y, 2.0f);
        EXPECT_EQ(z, 3.0f);
        EXPECT_EQ(az, 3);
    }
    kq_grapheditor_stretch(graph, 64, 256);
    EXPECT_EQ(graph->nodes[0].pos[0], 1);  // (128 * 3) >> 8 after the doubling: 6 * 64 >> 8
    EXPECT_EQ(graph->nodes[1].pos[0], -2); // -6 * 64 >> 8 rounds down
    kq_grapheditor_nodesetpos(&graph->nodes[0], 3, 0);
    kq_grapheditor_nodesetpos(&graph->nodes[1], -3, 0);
    kq_grapheditor_stretch(graph, 128, 256);
    // 3 * 128 = 384, and 384 >> 8 is 1. For -3 the shift goes down to -2 and not toward zero, so
    // opposite positions do not stay mirrored.
    EXPECT_EQ(graph->nodes[0].pos[0], 1);
    EXPECT_EQ(graph->nodes[1].pos[0], -2);
    kq_grapheditor_free(graph);
}

// ---- canvas ----

TEST_F(GraphEditor, ANodeDragSnapsUnlessTinyAndTheNodeWinsOverAnEvent)
{
    // From (5, 10) a move of (8, 10) ends at (13, 20) and snaps to (16, 24). The move (7, 10) ends
    // at 12, exactly half way, and goes up to 16 as well; (6, 9) ends at (11, 19) and falls back
    // to (8, 16). A tiny node stays at (13, 20).
    const struct {
        int dx, dy, x, y;
        bool tiny;
    } cases[] = {{8, 10, 16, 24, false}, {7, 10, 16, 24, false}, {6, 9, 8, 16, false}, {8, 10, 13, 20, true}};
    for (const auto &c : cases) {
        edit();
        kq_grapheditor_settinynode(g(), c.tiny);
        node(5, 10);
        event(0, 0, 200, 200);
        // The click at graph (6, 11), inside both; moved in two steps.
        drag(262 + 6, 19 + 11, {{c.dx - 3, 4}, {3, c.dy - 4}});
        kq_grapheditor_canvasclick(6, 11);
        EXPECT_EQ(g()->nodes[0].pos[0], c.x) << c.dx;
        EXPECT_EQ(g()->nodes[0].pos[1], c.y) << c.dx;
        // The event also lies under the click. That it did not move shows the node was taken
        // first.
        EXPECT_EQ(kq_grapheditor_getindexedevent(g(), 0)->pos[0], 0);
        kq_grapheditor_free(g());
        ptr_tglobalgrapheditor.graph = nullptr;
    }
}

TEST_F(GraphEditor, AKeyDragMovesItsXAndZAndAnEmptyClickPans)
{
    edit();
    kq_tpath *p = path(100.7f, 50.2f);
    // The click is off the key's exact position but within its reach. The key moves by the
    // pointer's travel of (5, 6), without jumping to the pointer and without snapping.
    drag(262 + 97, 19 + 47, {{5, 6}});
    kq_grapheditor_canvasclick(97, 47);
    float x = 0, y = 0, z = 0;
    int ax = 0, ay = 0, az = 0;
    kq_path_getkey(p, 0, &x, &y, &z, &ax, &ay, &az);
    EXPECT_FLOAT_EQ(x, 100.7f + 5.0f);
    EXPECT_FLOAT_EQ(z, 50.2f + 6.0f);
    drag(400, 300, {{-10, 7}});
    // Graph (138, 281) holds no element, so the drag shifts the scroll by its own travel: 262 - 10
    // and 19 + 7.
    kq_grapheditor_canvasclick(400 - 262, 300 - 19);
    EXPECT_EQ(ptr_tglobalgrapheditor.scrollx, 252);
    EXPECT_EQ(ptr_tglobalgrapheditor.scrolly, 26);
}

// ---- context commands ----

TEST_F(GraphEditor, CreateNodeSnapsAlsoWhenTiny)
{
    for (int tiny = 0; tiny < 2; tiny++) {
        edit();
        kq_grapheditor_settinynode(g(), tiny);
        // Creating a node opens its property dialog, which the scripted click closes so that the
        // command returns.
        dialog.click(2, kq_testdialog_close(kNodeDialog));
        kq_grapheditor_contextcommand(kCreateNode, 13, 20);
        ASSERT_EQ(g()->nbnode, 1);
        // (13, 20) snaps to (16, 24) in both rounds. The tiny mode switches snapping off for a
        // drag only, not for creation.
        EXPECT_EQ(g()->nodes[0].pos[0], 16);
        EXPECT_EQ(g()->nodes[0].pos[1], 24);
        EXPECT_EQ(g()->nodes[0].bitmap, -1);
        ASSERT_NE(ptr_tglobalgrapheditor.treeselect, nullptr); // the tree was rebuilt
        kq_grapheditor_free(g());
        ptr_tglobalgrapheditor.graph = nullptr;
    }
}

TEST_F(GraphEditor, CreateEventWithoutAWorldKeepsItsEightByEightUntouched)
{
    edit();
    // The pointer stands far from the event and only the right button is pressed. The event must
    // keep its 8 by 8 all the same, and its position (30, 40) is not snapped.
    pointat(600, 400);
    host->button(1, 3, true);
    host->button(2, 3, false);
    dialog.click(6, kq_testdialog_close(kEventDialog));
    kq_grapheditor_contextcommand(kCreateEvent, 30, 40);
    ASSERT_EQ(kq_grapheditor_getnbevent(g()), 1);
    const kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(g(), 0);
    EXPECT_EQ(std::vector<int>({e->pos[0], e->pos[1], e->size[0], e->size[1]}), std::vector<int>({30, 40, 8, 8}));
}

TEST_F(GraphEditor, CreateEventInAWorldKeepsTheLargerAngleAsItsPosition)
{
    edit();
    kq_grapheditor_setworld3d(g(), kq_world3d_new("w"));
    // The starting angles become one corner of the region and the angles at the left press the
    // other. The second one starts above 8192 so that the test covers the wrap.
    ptr_tglobalgrapheditor.viewanglex = 50;
    ptr_tglobalgrapheditor.viewangley = 8200;
    pointat(320, 240);
    // The mouse moves up 12 and left 3 (the view turns by -4 times each:
    // 98 and 8212), then the left press ends it; the dialog is closed.
    host->pointer(1, 320 - 3, 240 - 12);
    host->button(2, 1, true);
    host->button(3, 1, false);
    dialog.click(6, kq_testdialog_close(kEventDialog));
    kq_grapheditor_contextcommand(kCreateEvent, 0, 0);
    ASSERT_EQ(kq_grapheditor_getnbevent(g()), 1);
    const kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(g(), 0);
    EXPECT_EQ(ptr_tglobalgrapheditor.viewanglex & 0x1fff, 98);
    // In each axis the larger angle goes into the position and the smaller into the size: 98 and
    // 50 here. The comparison follows the wrap, which is why the second axis yields 20 and 8 and
    // not 8212 and 8200.
    EXPECT_EQ(e->pos[0], 98);
    EXPECT_EQ(e->size[0], 50);
    // 8212 & 0x1fff = 20 against the start's 8200 & 0x1fff = 8.
    EXPECT_EQ(e->pos[1], 20);
    EXPECT_EQ(e->size[1], 8);
}

TEST_F(GraphEditor, FillInterfaceWritesTheKeysKeepsEditedValuesAndListsTheInvisibleButton)
{
    edit();
    event(10, 10, 50, 50);
    // Nothing under the pointer: nothing written, not even the graph's keys.
    kq_grapheditor_contextcommand(kFillInterface, 200, 200);
    EXPECT_EQ(kq_grapheditor_getfield(g()), nullptr);
    kq_grapheditor_contextcommand(kFillInterface, 20, 20);
    kq_tfield *f = kq_grapheditor_getindexedevent(g(), 0)->field;
    ASSERT_NE(f, nullptr);
    // The declared keys in order, between the pass's separators.
    const char *const names[] = {"type", "enabled", "hidden", "bitmap", "render", "text", "localeid", "textalign",
                                 "font"};
    // Nine declared keys plus one separator before and one after them, so declared key k is found
    // at index k + 1. The graph's own field has two keys between two separators, hence 4.
    ASSERT_EQ(kq_field_getnbkey(f), 11);
    for (int k = 0; k < 9; k++)
        EXPECT_STREQ(kq_field_getindexedkeyname(f, k + 1), names[k]);
    EXPECT_STREQ(kq_field_getindexedkeycontrol(f, 1), "list(label,picture,button,invisiblebutton)");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 1), "label");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 8), "left");
    kq_tfield *gf = kq_grapheditor_getfield(g());
    ASSERT_NE(gf, nullptr);
    ASSERT_EQ(kq_field_getnbkey(gf), 4);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(gf, 1), "3d");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(gf, 2), "512,512");
    // The first key's value and control are both altered. The second pass must put the declared
    // control back, leave the edited value, and add no key twice.
    kq_field_setindexedkeyvalue(f, 1, "invisiblebutton");
    kq_field_setindexedkeycontrol(f, 1, "string");
    kq_field_setindexedkeyvalue(gf, 1, "2d");
    kq_grapheditor_contextcommand(kFillInterface, 20, 20);
    EXPECT_EQ(kq_field_getnbkey(f), 11);
    EXPECT_STREQ(kq_field_getindexedkeyvalue(f, 1), "invisiblebutton");
    EXPECT_STREQ(kq_field_getindexedkeycontrol(f, 1), "list(label,picture,button,invisiblebutton)");
    EXPECT_STREQ(kq_field_getindexedkeyvalue(gf, 1), "2d");
}

TEST_F(GraphEditor, LinkJoinsTheSourceToTheNodeUnderTheNextPressAndNeverToItself)
{
    edit();
    node(0, 0);
    node(200, 100);
    // Pressed over the source itself: no link, no dialog.
    pointat(262 + 20, 19 + 20);
    host->button(1, 1, true);
    host->button(2, 1, false);
    // The point (10, 10) picks the source, node 0. No click is scripted for a dialog because none
    // should open.
    kq_grapheditor_contextcommand(kLink, 10, 10);
    EXPECT_EQ(g()->nodes[0].nblink, 0);
    // Graph (210, 110) lies in the second node, which covers 200 to 327 by 100 to 131.
    pointat(262 + 210, 19 + 110);
    host->button(1, 1, true);
    host->button(2, 1, false);
    dialog.click(6, kq_testdialog_close(kNodeDialog));
    kq_grapheditor_contextcommand(kLink, 10, 10);
    ASSERT_EQ(g()->nodes[0].nblink, 1);
    const kq_tgrapheditorlink &l = g()->nodes[0].link[0];
    EXPECT_EQ(l.target, 1);
    // A new link is opaque green: the first of the four numbers is the opacity.
    EXPECT_EQ(std::vector<int>(l.color, l.color + 4), std::vector<int>({255, 0, 128, 0}));
    EXPECT_EQ(l.field, nullptr);
}

TEST_F(GraphEditor, DeleteTakesTheNodeFirstAndAPathByItsFirstKey)
{
    edit();
    node(0, 0);
    kq_tpath *p = path(300.0f, 300.0f);
    kq_path_insertkey(p, 1);
    kq_path_setkey(p, 1, 400.0f, 0.0f, 400.0f, 0, 0, 0);
    kq_grapheditor_contextcommand(kDelete, 10, 10);
    EXPECT_EQ(g()->nbnode, 0);
    // (401, 401) is near the second key only, so that key goes and the path stays with one. (299,
    // 299) is near the first key, which stands for the whole path; after that, p must not be used
    // any more.
    kq_grapheditor_contextcommand(kDelete, 401, 401);
    ASSERT_EQ(kq_grapheditor_getnbpath(g()), 1);
    EXPECT_EQ(kq_path_getnbkey(p), 1);
    kq_grapheditor_contextcommand(kDelete, 299, 299);
    EXPECT_EQ(kq_grapheditor_getnbpath(g()), 0);
}

TEST_F(GraphEditor, PropertyOpensTheLinkDialogWithinTenPixelsOfItsLabel)
{
    const struct {
        // The reach is a circle with its rim included: (6, 8) is exactly 10 away and opens, (10,
        // 3) is about 10.4 away and does not.
        int dx, dy;
        bool opens;
    } cases[] = {{10, 0, true}, {6, 8, true}, {10, 3, false}, {0, 11, false}};
    for (const auto &c : cases) {
        edit();
        node(0, 0);
        node(200, 100);
        kq_grapheditor_nodeinsertlink(g(), &g()->nodes[0], 1);
        // The label point: ((0 + 200) >> 1) + 64, ((0 + 100) >> 1) + 16.
        const int lx = 164, ly = 66;
        // A dialog that opens is closed; one that does not leaves the
        // click for the tests after.
        const int framesbefore = host->framesbegun;
        dialog.click(2, kq_testdialog_close(kNodeDialog));
        kq_grapheditor_contextcommand(kProperty, lx + c.dx, ly + c.dy);
        EXPECT_EQ(host->framesbegun > framesbefore, c.opens) << c.dx << "," << c.dy;
        kq_grapheditor_free(g());
        ptr_tglobalgrapheditor.graph = nullptr;
        // Runs the frames in which the unused click is due, so that it cannot reach the next case.
        for (int k = 0; k < 4 && !c.opens; k++)
            kq_mouse_displaydynamic();
    }
}

TEST_F(GraphEditor, SelectAndDeleteRemovesWhatLiesWhollyInsideSelectAndMoveOnlyTheNodes)
{
    for (int move = 0; move < 2; move++) {
        edit();
        // The region goes from (10, 10) to (160, 140). This box ends at 148 and 52 and lies
        // inside; the next one touches 160, and touching the far edge does not count.
        node(20, 20);                  // inside (20 + 128 < 160)
        node(32, 60);                  // x + 128 = 160 reaches the far edge: outside
        event(30, 100, 20, 20);        // inside
        kq_tpath *p = path(100, 120);  // inside
        // From graph (10, 10) to screen (262 + 160, 19 + 140).
        pointat(262 + 160, 19 + 140);
        host->button(1, 1, true);
        host->button(2, 1, false);
        // The first left press fixes the far corner and the second ends the move, (8, 10) further
        // on. Deleting needs only the first.
        if (move) {
            host->pointer(3, 262 + 168, 19 + 150);
            host->button(4, 1, true);
            host->button(5, 1, false);
        }
        kq_grapheditor_contextcommand(move ? kSelectMove : kSelectDelete, 10, 10);
        if (!move) {
            ASSERT_EQ(g()->nbnode, 1);
            EXPECT_EQ(g()->nodes[0].pos[0], 32);
            EXPECT_EQ(kq_grapheditor_getnbevent(g()), 0);
            EXPECT_EQ(kq_grapheditor_getnbpath(g()), 0);
        } else {
            ASSERT_EQ(g()->nbnode, 2);
            EXPECT_EQ(g()->nodes[0].pos[0], 32); // 20 + 8 + 4, snapped
            EXPECT_EQ(g()->nodes[0].pos[1], 32); // 20 + 10, snapped
            EXPECT_EQ(g()->nodes[1].pos[0], 32);
            EXPECT_EQ(kq_grapheditor_getindexedevent(g(), 0)->pos[0], 30);
            float x = 0, y = 0, z = 0;
            int ax = 0, ay = 0, az = 0;
            // Read in the move round only: in the other round the path was deleted and p no longer
            // points to anything.
            kq_path_getkey(p, 0, &x, &y, &z, &ax, &ay, &az);
            EXPECT_EQ(x, 100.0f);
        }
        kq_grapheditor_free(g());
        ptr_tglobalgrapheditor.graph = nullptr;
    }
}

// ---- menu bar ----

TEST_F(GraphEditor, ACancelledLoadKeepsTheGraphAndItsFileName)
{
    edit();
    node(1, 2);
    kq_str_copy(ptr_tglobalgrapheditor.filename, "kept.grp");
    kq_tgrapheditor *before = g();
    // Closes the file selector without a choice, which is the cancel under test.
    dialog.click(2, kq_testdialog_close(kq_testdialog_fileselector));
    kq_grapheditor_menucommand(code(kFile, 2));
    EXPECT_EQ(g(), before);
    EXPECT_EQ(g()->nbnode, 1);
    EXPECT_STREQ(ptr_tglobalgrapheditor.filename, "kept.grp");
}

TEST_F(GraphEditor, ACancelledWorldDialogKeepsTheWorldAndSaveHtmCancelledWritesNothing)
{
    edit();
    kq_tworld3d *w = kq_world3d_new("w");
    kq_grapheditor_setworld3d(g(), w);
    dialog.click(2, kq_testdialog_close(kq_testdialog_fileselector));
    kq_grapheditor_menucommand(code(kFile, 8));
    EXPECT_EQ(kq_grapheditor_getworld3d(g()), w);
    // A folder of its own: other tests running beside this one write into
    // the shared working folder.
    const std::filesystem::path home = std::filesystem::current_path();
    const std::filesystem::path own = home / "grapheditor-savehtm";
    // Clears what an interrupted earlier run may have left, since a leftover file would make the
    // check for an empty folder fail.
    std::filesystem::remove_all(own);
    std::filesystem::create_directory(own);
    std::filesystem::current_path(own);
    dialog.click(2, kq_testdialog_close(kq_testdialog_fileselector));
    kq_grapheditor_menucommand(code(kFile, 7));
    // The working folder is process-wide, so it is put back before anything is checked. The check
    // is an EXPECT, so the folder is removed even if it fails.
    std::filesystem::current_path(home);
    EXPECT_TRUE(std::filesystem::is_empty(own));
    std::filesystem::remove_all(own);
}

TEST_F(GraphEditor, MoveViewFollowsTheMouseUntilARightPressAndResetViewPutsItBack)
{
    edit();
    pointat(300, 200);
    // The moves add up to (15, 15) from the start at (300, 200), and the scroll grows by the same
    // amount.
    host->pointer(1, 310, 205);
    host->pointer(2, 315, 215);
    host->button(3, 3, true);
    host->button(4, 3, false);
    kq_grapheditor_menucommand(code(kEdit, 1));
    EXPECT_EQ(ptr_tglobalgrapheditor.scrollx, 262 + 15);
    EXPECT_EQ(ptr_tglobalgrapheditor.scrolly, 19 + 15);
    // The angles are set to something other than 0 so that the reset has something to put back.
    ptr_tglobalgrapheditor.viewanglex = 7;
    ptr_tglobalgrapheditor.viewangley = -9;
    kq_grapheditor_menucommand(code(kEdit, 3));
    EXPECT_EQ(ptr_tglobalgrapheditor.scrollx, 262);
    EXPECT_EQ(ptr_tglobalgrapheditor.scrolly, 19);
    EXPECT_EQ(ptr_tglobalgrapheditor.viewanglex, 0);
    EXPECT_EQ(ptr_tglobalgrapheditor.viewangley, 0);
}

TEST_F(GraphEditor, StretchAllAsksBothFactors)
{
    edit();
    node(10, 10);
    // Both factors are asked for in turn. The first is answered with 512, so x becomes 10 * 512 >>
    // 8 = 20; the second is accepted as it stands, and y stays 10.
    int n = dialog.answer(2, 136, "512");
    dialog.value(n + 1, true);
    kq_grapheditor_menucommand(code(kEdit, 4));
    EXPECT_EQ(g()->nodes[0].pos[0], 20);
    EXPECT_EQ(g()->nodes[0].pos[1], 10);
}

// Serves as the picture loader: each call gives a new bitmap with the name of one the graph
// already holds but a different size.
kq_tbitmap *picture()
{
    kq_tbitmap *b = kq_bitmap_create("pic", 4, 4, 16);
    return b;
}

TEST_F(GraphEditor, ASameNamedPictureReplacesItsBitmapInPlace)
{
    edit();
    kq_grapheditor_insertbitmap(g(), kq_bitmap_create("other", 2, 2, 16));
    kq_grapheditor_insertbitmap(g(), kq_bitmap_create("pic", 2, 2, 16));
    kq_winbox_setpictureload(picture);
    kq_grapheditor_menucommand(code(kBitmap, 1));
    // The count stays 2 and index 1 now holds the 4 wide picture, so whatever refers to bitmaps by
    // index still finds the right one.
    ASSERT_EQ(kq_grapheditor_getnbbitmap(g()), 2);
    EXPECT_EQ(kq_bitmap_getsizex(kq_grapheditor_getindexedbitmap(g(), 1)), 4);
    EXPECT_STREQ(kq_bitmap_getname(kq_grapheditor_getindexedbitmap(g(), 0)), "other");
}

// What the paint tool would give back: a picture of its own, 8 wide.
kq_tbitmap *painted(kq_tbitmap *copy)
{
    return copy != nullptr ? kq_bitmap_create("painted", 8, 2, 16) : nullptr;
}

TEST_F(GraphEditor, BitmapEditMergesThePaintedCopyIntoTheSameBitmap)
{
    edit();
    kq_tbitmap *b = kq_bitmap_create("pic", 2, 2, 16);
    kq_grapheditor_insertbitmap(g(), b);
    // Unset, nothing comes back and nothing changes.
    int n = dialog.select(2, 0);
    dialog.selectcancel(n + 2);
    kq_grapheditor_menucommand(code(kBitmap, 3));
    EXPECT_EQ(kq_bitmap_getsizex(b), 2);
    kq_winbox_setpictureedit(painted);
    n = dialog.select(2, 0);
    dialog.selectcancel(n + 2);
    kq_grapheditor_menucommand(code(kBitmap, 3));
    // The hook is taken back before the checks, because a failing ASSERT leaves the test at once
    // and would keep it set.
    kq_winbox_setpictureedit(nullptr);
    // The bitmap is the same record as before, so pointers to it stay valid. Its size and even its
    // name come from the painted copy.
    ASSERT_EQ(kq_grapheditor_getindexedbitmap(g(), 0), b);
    EXPECT_EQ(kq_bitmap_getsizex(b), 8);
    EXPECT_STREQ(kq_bitmap_getname(b), "painted");
}

// ---- launch and hooks ----

TEST_F(GraphEditor, LaunchOnNothingEditsANewGraphAndExitGivesItBackWithTheStateCleared)
{
    kq_str_copy(ptr_tglobalgrapheditor.filename, "old.grp");
    // kq_grapheditor_launch returns only when the editor is left, so the way out is scripted
    // beforehand: the File title, its item 11, then Ok to the question. Each call returns a frame
    // number from which the next step is counted.
    int n = dialog.click(3, kq_ttestmenu::title(kFile));
    n = dialog.click(n + 2, kq_ttestmenu::item(kFile, 11));
    dialog.request(n + 2, true);
    kq_tgrapheditor *back = kq_grapheditor_launch(nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(kq_grapheditor_getnbnode(back), 0);
    const kq_tglobalgrapheditor &s = ptr_tglobalgrapheditor;
    EXPECT_EQ(s.graph, nullptr);
    EXPECT_EQ(s.leftwindow, nullptr);
    EXPECT_EQ(s.treeselect, nullptr);
    EXPECT_EQ(s.treeline, nullptr);
    EXPECT_STREQ(s.filename, "");
    // The view is not zeroed with the rest but returns to its starting scroll.
    EXPECT_EQ(s.scrollx, 262);
    EXPECT_EQ(s.scrolly, 19);
    kq_grapheditor_free(back);
    // What the editor left in the streams and scratch buffers is purged as in SetUp; only then can
    // the block counts be compared.
    kq_stream_purgeall();
    kq_scratchbuffer_purge();
    EXPECT_EQ(liveblocks(), blocks);
}

TEST_F(GraphEditor, ExitCancelledGoesOnAndAClickInTheLeftWindowNeverReachesTheCanvas)
{
    kq_tgrapheditor *graph = kq_grapheditor_new();
    // The node covers graph columns -128 to -1, which are screen columns 134 to 261. The press at
    // 261 is thus over the node's last column but also over the left window, and the window must
    // take it.
    kq_grapheditor_nodesetpos(kq_grapheditor_insertnode(graph), -128, 0);
    // A drag from (261, 19) over the left window, which would move the node
    // under graph (-1, 0); one from (262, 19) on the canvas, graph (0, 0),
    // an empty click that pans; then Exit refused, then confirmed. Each
    // press waits a frame in the menu bar's page before the drag.
    host->pointer(2, 261, 19);
    host->button(3, 1, true);
    host->pointer(5, 271, 24);
    host->button(7, 1, false);
    host->pointer(9, 262, 19);
    host->button(10, 1, true);
    host->pointer(12, 272, 24);
    host->button(14, 1, false);
    int n = 15;
    n = dialog.click(n + 8, kq_ttestmenu::title(kFile));
    n = dialog.click(n + 2, kq_ttestmenu::item(kFile, 11));
    // The refusal must return to the editing loop; if it did not, the second way through the menu
    // would find no editor to play in.
    n = dialog.request(n + 2, false);
    n = dialog.click(n + 2, kq_ttestmenu::title(kFile));
    n = dialog.click(n + 2, kq_ttestmenu::item(kFile, 11));
    dialog.request(n + 2, true);
    kq_tgrapheditor *back = kq_grapheditor_launch(graph);
    EXPECT_EQ(back, graph);
    EXPECT_EQ(graph->nodes[0].pos[0], -128);
    EXPECT_EQ(graph->nodes[0].pos[1], 0);
    // Only the second drag, 10 right and 5 down, has moved the view: 262 + 10 and 19 + 5.
    EXPECT_EQ(ptr_tglobalgrapheditor.scrollx, 272);
    EXPECT_EQ(ptr_tglobalgrapheditor.scrolly, 24);
    kq_grapheditor_free(back);
}

// Row r of the left window's tree, as the editor makes the window.
kq_ttestdialogpoint treerow(int r)
{
    // Builds a window of the same measures just to ask for the tree's real position, then kills
    // it. Rows are 12 high and the 6 aims at the middle of one, so row 1 is 2 + 12 + 6 = 20 below
    // the top of the tree.
    const int half = (kq_testwinbox_height - 19) >> 1;
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Leftwindow", 130, half, nullptr, 0, 0, 0);
    kq_twbwindow *w = kq_winbox_windowcreate("Leftwindow", b, nullptr, 3, 0, 19);
    kq_winbox_windowcreatewhiteboxressource(w, "Tree", "", 2, 2, 113, half - 18, 0);
    const kq_ttestdialogpoint p{kq_winbox_windowgetrealposxressource(w, "Tree") + 20,
                                kq_winbox_windowgetrealposyressource(w, "Tree") + 2 + 12 * r + 6};
    kq_winbox_windowkill(w);
    return p;
}

TEST_F(GraphEditor, TheTreePopupDeletesANodeOnceTheQuestionIsAnsweredOk)
{
    kq_tgrapheditor *graph = kq_grapheditor_new();
    kq_grapheditor_nodesetname(kq_grapheditor_insertnode(graph), "a");
    kq_grapheditor_nodesetname(kq_grapheditor_insertnode(graph), "b");
    // Right on the tree row of node "a", then "Delete" of the popup there:
    // refused once, then answered Ok; then Exit.
    int n = 2;
    for (int round = 0; round < 2; round++) {
        // Row 0 is the heading "Node", so node "a" is row 1.
        const kq_ttestdialogpoint p = treerow(1);
        host->pointer(n, p.x, p.y);
        host->button(n + 1, 3, true);
        host->button(n + 2, 3, false);
        // The popup opens at the pointer, and three text heights further down lies the fourth
        // entry.
        n = dialog.click(n + 6, {p.x + 20, p.y + 10 + 3 * kq_ttestmenu::fh() + 1});
        // The first round answers no and the second yes. Exactly one node gone shows that the
        // refusal deleted nothing.
        n = dialog.request(n + 2, round == 1) + 2;
    }
    n = dialog.click(n + 2, kq_ttestmenu::title(kFile));
    n = dialog.click(n + 2, kq_ttestmenu::item(kFile, 11));
    dialog.request(n + 2, true);
    kq_tgrapheditor *back = kq_grapheditor_launch(graph);
    ASSERT_EQ(back, graph);
    ASSERT_EQ(graph->nbnode, 1);
    EXPECT_STREQ(graph->nodes[0].name, "b");
    kq_grapheditor_free(back);
}

TEST_F(GraphEditor, ALaunchWhileTheEditorRunsGivesItsArgumentBack)
{
    kq_tgrapheditor *running = edit();
    kq_tgrapheditor *other = kq_grapheditor_new();
    EXPECT_EQ(kq_grapheditor_launch(other), other);
    EXPECT_EQ(g(), running);
    // With an editor already running a null argument comes back as null, whereas otherwise a new
    // graph would be made for it.
    EXPECT_EQ(kq_grapheditor_launch(nullptr), nullptr);
    kq_grapheditor_free(other);
}

TEST_F(GraphEditor, TheFieldKeepsAnEditedGraphAndFreesOneWithNothingInIt)
{
    edit(); // running: the launch hands each graph straight back
    kq_tfield *f = kq_field_new();
    kq_tgrapheditor *kept = kq_grapheditor_new();
    kq_grapheditor_insertnode(kept);
    kq_field_setgrapheditor(f, kept);
    kq_winbox_applicationeditgraph(f);
    EXPECT_EQ(kq_field_getgrapheditor(f), kept);
    // Replaces the kept graph in the field without freeing it, since it is used again below. This
    // one has no element, so after the edit it is freed and the field is left without a graph.
    kq_field_setgrapheditor(f, kq_grapheditor_new());
    kq_winbox_applicationeditgraph(f);
    EXPECT_EQ(kq_field_getgrapheditor(f), nullptr);
    // Put back so that it is released together with the field.
    kq_field_setgrapheditor(f, kept);
    kq_field_free(f);
}

TEST_F(GraphEditor, AnUnreadableGrpOnTheCommandLineIsNotTaken)
{
    EXPECT_NE(kq_tolvenar_getlentmenu("Tools", "Graph editor"), nullptr);
    // The tool and the general command line both answer 0, which means that the name was not
    // taken.
    EXPECT_EQ(kq_grapheditor_tool("missing.grp"), 0);
    EXPECT_EQ(kq_tolvenar_command("missing.grp"), 0);
}

// ---- the object class ----

TEST_F(GraphEditor, TheObjectIsTheRecordsParentAndGoesWithIt)
{
    kq_tgrapheditor *r = kq_grapheditor_new();
    // The first call makes the object and attaches it to the record; later calls find the same
    // one.
    kq_grapheditor *o = kq_grapheditor::getparentclass(r);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(kq_grapheditor::getparentclass(r), o);
    EXPECT_EQ(o->getbaseclass(), r);
    // Counted before the bitmap is added, so that the later comparison shows the graph holding
    // more blocks.
    const int with = liveblocks();
    kq_tbitmap *b = kq_bitmap_create("b", 2, 2, 16);
    kq_bitmap *bo = kq_bitmap::getparentclass(b);
    o->insertbitmap(bo);
    EXPECT_EQ(o->getindexedbitmap(0), bo);
    EXPECT_EQ(o->getindexedbitmap(1), nullptr);
    kq_grapheditor_setworld3d(r, kq_world3d_new("w"));
    // The world is freed by hand while the graph still refers to it, so the graph must be told to
    // forget it before it is released itself.
    kq_world3d_free(kq_grapheditor_getworld3d(r));
    o->setworld3d(nullptr);
    EXPECT_EQ(kq_grapheditor_getworld3d(r), nullptr);
    EXPECT_EQ(kq_grapheditor::load("missing.grp"), nullptr);
    EXPECT_GT(liveblocks(), with);
    // The last release takes the object, the bitmap and its object with it.
    EXPECT_EQ(o->free(), 0);
    EXPECT_EQ(liveblocks(), blocks);
}

TEST_F(GraphEditor, LaunchWrapsWhatTheEditorGivesInANewObject)
{
    // With an editor already running the launch gives the record straight back, so this test only
    // looks at how the object is wrapped.
    edit();
    kq_tgrapheditor *r = kq_grapheditor_new();
    kq_grapheditor *o = kq_grapheditor::getparentclass(r);
    kq_grapheditor *back = o->launch(o);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, o);
    EXPECT_EQ(back->getbaseclass(), r);
    // The record now names the new object as its parent, so releasing the record takes that one
    // along and no longer the first.
    EXPECT_EQ(kq_grapheditor_getparentclass(r), back);
    EXPECT_EQ(back->launch(nullptr), nullptr);
    // The first object is no longer the record's: given back by hand.
    kq_grapheditor::deleteclass(o);
    kq_tfield *f = kq_field_new();
    kq_field *fo = kq_field::getparentclass(f);
    EXPECT_EQ(fo->setgrapheditor(back), back);
    EXPECT_EQ(fo->getgrapheditor(), back);
    fo->free(); // the field releases its graph and with it the graph's object
}

} // namespace
