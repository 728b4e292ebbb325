// Graph documents drawn on the toolkit's bench (640 x 480, null present):
// golden frames of a fixture graph, the world mode and the element tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_grapheditor.h"
#include "kq_path.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_stringarray.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_view3d.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

// Keeps the top 5, 6 and 5 bits of the channels: (200, 50, 50) becomes 25 << 11 | 12 << 5 | 6 =
// 51590. The low bits are lost, so a red of 200 and one of 207 compare equal in the checks below.
uint16_t rgb565(int r, int g, int b)
{
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Each test fills its own graph and draws it through draw(). The scroll comes from the editor's
// global state, so graph point (x, y) appears at screen (262 + x, 19 + y), which is how the pixel
// positions in the tests are found.
class GraphCanvas : public kq_winboxtest {
protected:
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        // The whole state is replaced first, so nothing carries over from an earlier test. The
        // scroll must come after it or it would be overwritten.
        ptr_tglobalgrapheditor = kq_tglobalgrapheditor{};
        ptr_tglobalgrapheditor.scrollx = 262;
        ptr_tglobalgrapheditor.scrolly = 19;
        graph = kq_grapheditor_new();
        kq_grapheditor_setbackgroundcolor(graph, 0, 40, 60, 90);
    }
    void TearDown() override
    {
        // The tree, its line table and the window are given back while the state still holds their
        // pointers. Resetting the state first would lose them.
        kq_tglobalgrapheditor &s = ptr_tglobalgrapheditor;
        kq_winbox_closetreeselect(s.treeselect);
        kq_stringarray_free(s.treeline);
        if (s.leftwindow != nullptr)
            kq_winbox_windowkill(s.leftwindow);
        s = kq_tglobalgrapheditor{};
        kq_grapheditor_free(graph);
        kq_winboxtest::TearDown();
    }

    kq_tgrapheditornode *node(const char *name, int x, int y, int r, int g, int b)
    {
        kq_tgrapheditornode *n = kq_grapheditor_insertnode(graph);
        kq_grapheditor_nodesetname(n, name);
        kq_grapheditor_nodesetpos(n, x, y);
        kq_grapheditor_nodesetcolor(n, 255, r, g, b);
        return n;
    }
    // Both ends are indices in the order of insertion. The source is looked up and must exist; the
    // target is handed on as a plain number.
    void link(int from, int to, const char *name, int r, int g, int b)
    {
        kq_tgrapheditorlink *l =
            kq_grapheditor_nodeinsertlink(graph, kq_grapheditor_getindexednode(graph, from), to);
        kq_grapheditor_linksetname(l, name);
        kq_grapheditor_linksetcolor(l, 255, r, g, b);
    }
    // Each pair is a key's x and z; its height and angles are 0. A key is inserted at its index
    // before it is set, and an empty list leaves a path with a name and no key. The graph keeps
    // the path, so it is not freed here.
    void path(const char *name, const std::vector<std::pair<float, float>> &keys)
    {
        kq_tpath *p = kq_path_new();
        kq_path_setname(p, name);
        for (size_t k = 0; k < keys.size(); k++) {
            kq_path_insertkey(p, static_cast<int>(k));
            kq_path_setkey(p, static_cast<int>(k), keys[k].first, 0, keys[k].second, 0, 0, 0);
        }
        kq_grapheditor_insertpath(graph, p);
    }
    // Every kind of element: nodes with and without a picture (one whose
    // index names none), a long name, links, two events, two paths.
    void fixture()
    {
        // A 4 by 2 picture, left half red and right half blue, so a shifted or mirrored copy would
        // show. It is the graph's first bitmap and so has index 0, which the node "pictured" and
        // the event "pic" use.
        kq_tbitmap *b = kq_bitmap_create("tile", 4, 2, 16);
        kq_bitmap_setname(b, "tile");
        kq_bitmap_drawbox(b, 0, 0, 2, 2, 255, 255, 0, 0, 0, 256, 256, 256, 256);
        kq_bitmap_drawbox(b, 2, 0, 2, 2, 255, 0, 0, 255, 0, 256, 256, 256, 256);
        kq_grapheditor_insertbitmap(graph, b);
        kq_grapheditor_nodesettype(node("start", 0, 0, 200, 50, 50), "door");
        kq_grapheditor_nodesettype(node("a node name that is forty characters long", 200, 150, 50, 160, 60),
                                   "room");
        kq_grapheditor_nodesetbitmap(graph, node("pictured", 20, 300, 255, 255, 255), 0);
        // Written straight into the record: the graph holds one picture, so 7 names none.
        node("no picture", 250, 380, 90, 90, 200)->bitmap = 7;
        link(0, 1, "go", 0, 255, 0);
        link(1, 2, "next", 255, 255, 0);
        kq_tgrapheditorevent *e = kq_grapheditor_insertevent(graph);
        kq_grapheditor_eventsetname(e, "ev");
        kq_grapheditor_eventsetpos(e, 230, 240);
        kq_grapheditor_eventsetsize(e, 100, 60);
        kq_grapheditor_eventsetcolor(e, 128, 0, 0, 255);
        e = kq_grapheditor_insertevent(graph);
        kq_grapheditor_eventsetname(e, "pic");
        kq_grapheditor_eventsetpos(e, 300, 20);
        kq_grapheditor_eventsetsize(e, 40, 20);
        kq_grapheditor_eventsetcolor(e, 255, 255, 255, 255);
        kq_grapheditor_eventsetbitmap(graph, e, 0);
        path("walk", {{20, 110}, {80, 150}, {160, 120}});
        path("nokeys", {});
    }
    // Returns a copy of the screen, so a frame taken earlier can still be compared after the next
    // draw. Start and stop enclose every display because in world mode they install and remove the
    // pipeline.
    std::vector<uint16_t> draw()
    {
        kq_grapheditor_startdisplay(graph);
        kq_grapheditor_display(graph);
        kq_grapheditor_stopdisplay(graph);
        return screencopy();
    }
    // Rows of 640 pixels follow one another, so (262, 19) is element 19 * 640 + 262 = 12422. The
    // caller keeps x under 640 and y under 480.
    uint16_t at(const std::vector<uint16_t> &f, int x, int y) const { return f[static_cast<size_t>(y) * 640 + x]; }

    kq_tgrapheditor *graph = nullptr;
};

TEST_F(GraphCanvas, TheFixtureFrameEqualsItsGoldenAndANodeFillsItsBoxAroundAWhiteStrip)
{
    fixture();
    kq_tglobalgrapheditor &s = ptr_tglobalgrapheditor;
    // The window belongs to the global state from here on, and TearDown kills it.
    s.leftwindow = kq_winbox_windowcreatedialog("Leftwindow", 120, 200, 2, 20);
    ASSERT_NE(s.leftwindow, nullptr);
    kq_winbox_windowcreatewhiteboxressource(s.leftwindow, "Tree", "", 2, 2, 116, 196, 0);
    kq_grapheditor_updateleftwindowtree(graph);
    const std::vector<uint16_t> f = draw();
    const uint16_t red = rgb565(200, 50, 50), white = rgb565(255, 255, 255);
    // The node at graph (0, 0) covers 128 by 32 pixels: columns 262 to 389 and rows 19 to 50. The
    // four corners carry its colour, while column 390 and row 51, checked further down, already
    // lie outside.
    EXPECT_EQ(at(f, 262, 19), red);
    EXPECT_EQ(at(f, 389, 19), red);
    EXPECT_EQ(at(f, 262, 50), red);
    EXPECT_EQ(at(f, 389, 50), red);
    EXPECT_EQ(at(f, 263, 36), white);
    EXPECT_EQ(at(f, 388, 49), white);
    EXPECT_EQ(at(f, 262, 36), red) << "the strip leaves a pixel of the node's colour";
    EXPECT_NE(at(f, 390, 19), red);
    EXPECT_NE(at(f, 262, 51), red);
    // The node whose index names no picture is a box of its colour.
    EXPECT_EQ(at(f, 512, 399), rgb565(90, 90, 200));
    // Seven tree lines: three lists, four nodes, two events, two paths.
    EXPECT_EQ(s.vscroller[1], 11);
    // 3 headings + 4 nodes + 2 events + 2 paths = 11; the links add no line.
    EXPECT_EQ(kq_stringarray_getnbstring(s.treeline), 11);
    EXPECT_TRUE(kq_testwinbox_checkgolden(present(), "graph", "canvas"));
}

TEST_F(GraphCanvas, TinyNodesAreFourPixelBoxesWithoutNamesOrArrowheads)
{
    node("start", 0, 0, 200, 50, 50);
    kq_grapheditor_settinynode(graph, 1);
    const std::vector<uint16_t> f = draw();
    const uint16_t back = rgb565(40, 60, 90);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            // A tiny node is 4 by 4 from its own position, here 262 to 265 by 19 to 22. Every
            // other pixel must be background, which also proves that the name "start" is not
            // printed.
            const bool inside = x >= 262 && x <= 265 && y >= 19 && y <= 22;
            ASSERT_EQ(at(f, x, y), inside ? rgb565(200, 50, 50) : back) << x << ", " << y;
        }
    node("second", 100, 60, 200, 50, 50);
    link(0, 1, "hidden", 0, 255, 0);
    // The returned copy is not needed: the checksum and the golden comparison read the screen as
    // this draw leaves it.
    draw();
    EXPECT_EQ(screencrc(), 2526828751u);
    EXPECT_TRUE(kq_testwinbox_checkgolden(present(), "graph", "tiny"));
}

TEST_F(GraphCanvas, ALinkIsDrawnInItsOwnColourBetweenTheNodeCentres)
{
    node("a", 0, 0, 200, 50, 50);
    node("b", 200, 150, 200, 50, 50);
    link(0, 1, "", 10, 250, 20);
    const std::vector<uint16_t> f = draw();
    // A quarter of the way from (326, 35) to (526, 185).
    int found = 0;
    // A quarter of the way is (326 + 50, 35 + 37.5) = (376, 72.5), below the first node's box,
    // which ends at row 50. The 4 by 4 window allows for the line's rounding, and one pixel of its
    // colour is enough.
    for (int y = 71; y <= 74; y++)
        for (int x = 375; x <= 378; x++)
            found += at(f, x, y) == rgb565(10, 250, 20);
    EXPECT_GT(found, 0);
}

// Elements that must leave no mark outside what already stands: a link of
// zero length (its arrowhead of zero size stays under the node) and a link
// to a node that does not exist.
TEST_F(GraphCanvas, AZeroLengthLinkAndALinkToNoNodeLeaveTheFrameAsItWas)
{
    // Both nodes stand on the same spot, so a link between them has no length.
    node("a", 100, 100, 200, 50, 50);
    node("b", 100, 100, 200, 50, 50);
    const std::vector<uint16_t> before = draw();
    link(0, 1, "zero", 0, 255, 0);
    EXPECT_EQ(draw(), before);
    link(1, 0, "nowhere", 0, 255, 0);
    // The link is made with a valid target and then redirected, as the graph has only nodes 0 and
    // 1.
    kq_grapheditor_getindexednode(graph, 1)->link[0].target = 99;
    EXPECT_EQ(draw(), before);
}

TEST_F(GraphCanvas, APathWithoutKeysShowsItsNameAtTheScrollAndANullPathCellIsSkipped)
{
    path("gone", {{10, 10}, {50, 50}});
    path("p", {});
    // The path is freed by hand and its cell cleared next, so the graph keeps no pointer to freed
    // memory. The cell itself remains, and the path "p" stays at index 1.
    kq_path_free(kq_grapheditor_getindexedpath(graph, 0));
    kq_xarray_setcellvoid(graph->paths, 0, 0, nullptr);
    const std::vector<uint16_t> f = draw();
    kq_grapheditor_setbackgroundcolor(graph, 0, 40, 60, 90);
    // The expected frame is built by hand: the background over the whole screen, then the name at
    // graph (0, 0), which is the scroll position. This overwrites the screen, so the frame under
    // test was copied before.
    kq_screen_drawbox(0, 0, 640, 480, 255, 40, 60, 90, 0, 255, 255, 255, 255);
    kq_winbox_printfont("p", 262, 19, 2, kq_winbox_getcolor3());
    EXPECT_EQ(f, screencopy());
    kq_grapheditor_updateleftwindowtree(graph);
    kq_twinboxtreeselect *t = ptr_tglobalgrapheditor.treeselect;
    ASSERT_EQ(kq_winbox_getnbtreeselect(t), 4);
    EXPECT_EQ(std::string(kq_winbox_gettreeselecttext(t, 3)), "p");
    // The item's value is the path's index in the graph, 1, and not its rank among the paths
    // listed, which would be 0.
    EXPECT_EQ(kq_winbox_gettreeselectindex(t, 3), 1);
}

// A file whose path list counts one path more than it holds chunks for
// loads with a null cell: drawing and the tree pass over it.
TEST_F(GraphCanvas, ALoadedGraphMissingAPathChunkDrawsAndListsTheOthers)
{
    path("kept", {{10, 10}, {50, 50}});
    const std::string name = std::string(std::getenv("TMPDIR")) + "/missing.grp";
    ASSERT_EQ(kq_grapheditor_save(graph, name.c_str()), 0);
    std::string bytes;
    {
        // The inner block closes the stream before the same file is written again.
        std::ifstream in(name, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t at = bytes.find("PATH");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes[at + 8], 1) << "the path count after the chunk's header";
    // Only the count's first byte changes, from 1 to 2. The file keeps its length and its single
    // path, so the second path has nothing to load from.
    bytes[at + 8] = 2;
    // The unnamed stream is closed at the end of the statement, so the file is complete when it is
    // loaded.
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
    kq_tgrapheditor *loaded = kq_grapheditor_load(name.c_str());
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(kq_grapheditor_getnbpath(loaded), 2);
    EXPECT_EQ(kq_grapheditor_getindexedpath(loaded, 1), nullptr);
    const std::vector<uint16_t> whole = draw();
    // draw() works on the fixture's graph, so the loaded one takes its place and TearDown frees
    // it. The original is now held by "loaded" and is freed at the end of the test.
    std::swap(graph, loaded);
    EXPECT_EQ(draw(), whole);
    kq_grapheditor_updateleftwindowtree(graph);
    EXPECT_EQ(kq_winbox_getnbtreeselect(ptr_tglobalgrapheditor.treeselect), 4);
    kq_grapheditor_free(loaded);
    capture.console.clear();
}

// A copy of one line of the tree. The value is the element's index in its own list, and the id its
// kind: 0 for a heading, 1 node, 2 event, 3 path. Headings are at level 0 and open, elements at
// level 1 and closed.
struct TreeItem {
    std::string text;
    int value, id, level, open;
    bool operator==(const TreeItem &) const = default;
};

// Reads the global tree, so kq_grapheditor_updateleftwindowtree has to run first. The texts are
// copied into strings and do not depend on the tree afterwards.
std::vector<TreeItem> items()
{
    kq_twinboxtreeselect *t = ptr_tglobalgrapheditor.treeselect;
    std::vector<TreeItem> r;
    for (int i = 0; i < kq_winbox_getnbtreeselect(t); i++)
        r.push_back({kq_winbox_gettreeselecttext(t, i), kq_winbox_gettreeselectindex(t, i),
                     kq_winbox_gettreeselectid(t, i), kq_winbox_gettreeselectlevel(t, i),
                     kq_winbox_gettreeselectstate(t, i)});
    return r;
}

TEST_F(GraphCanvas, TheTreeHoldsTheThreeListsAndOneItemPerElement)
{
    kq_grapheditor_updateleftwindowtree(graph);
    EXPECT_EQ(items(), (std::vector<TreeItem>{{"Node", 0, 0, 0, 1}, {"Event", 0, 0, 0, 1}, {"Path", 0, 0, 0, 1}}));
    kq_tstringarray *table = ptr_tglobalgrapheditor.treeline;
    ASSERT_NE(table, nullptr);
    for (const char *n : {"n0", "n1", "n2"})
        node(n, 0, 0, 0, 0, 0);
    kq_grapheditor_eventsetname(kq_grapheditor_insertevent(graph), "e0");
    path("p0", {});
    kq_grapheditor_updateleftwindowtree(graph);
    EXPECT_EQ(ptr_tglobalgrapheditor.treeline, table) << "the line table is made once";
    EXPECT_EQ(items(), (std::vector<TreeItem>{{"Node", 0, 0, 0, 1},
                                              {"n0", 0, 1, 1, 0},
                                              {"n1", 1, 1, 1, 0},
                                              {"n2", 2, 1, 1, 0},
                                              {"Event", 0, 0, 0, 1},
                                              {"e0", 0, 2, 1, 0},
                                              {"Path", 0, 0, 0, 1},
                                              {"p0", 0, 3, 1, 0}}));
}

// The world mode: the events are regions of the sphere around the camera,
// drawn as outlines over the world with their names at the centre.
class GraphWorld : public GraphCanvas {
protected:
    void SetUp() override
    {
        GraphCanvas::SetUp();
        // Blocks are counted before the options and the first drawing and again after them, and
        // the fixture's baseline is raised by the difference.
        const int before = live();
        savedfield = kq_sys_getfield();
        options = kq_field_new();
        kq_sys_setfield(options);
        kq_tolvenar_updateoption();
        // The options and the pipeline's first install keep blocks for
        // later frames.
        kq_tgrapheditor *first = kq_grapheditor_new();
        kq_grapheditor_setworld3d(first, kq_world3d_createemptyworld3d());
        kq_grapheditor_startdisplay(first);
        kq_grapheditor_display(first);
        kq_grapheditor_stopdisplay(first);
        kq_grapheditor_free(first);
        blocks += live() - before;
        // Comes after the count, so the blocks of this world are not part of the raised baseline.
        kq_grapheditor_setworld3d(graph, kq_world3d_createemptyworld3d());
    }
    void TearDown() override
    {
        // The baseline drops by exactly what freeing the options releases, the counterpart of the
        // addition in SetUp. The saved field is put back before that, so the system never refers
        // to a freed one.
        const int held = live();
        kq_sys_setfield(savedfield);
        kq_field_free(options);
        blocks -= held - live();
        GraphCanvas::TearDown();
    }
    // The scratch buffers are purged first, so that leftovers of a drawing do not enter the count.
    static int live()
    {
        kq_scratchbuffer_purge();
        return liveblocks();
    }
    // In world mode the four numbers are angles, and the size fields hold the opposite corner, not
    // an extent: -256, -256, 256, 256 is a region centred straight ahead.
    kq_tgrapheditorevent *event(const char *name, int ax0, int ay0, int ax1, int ay1)
    {
        kq_tgrapheditorevent *e = kq_grapheditor_insertevent(graph);
        kq_grapheditor_eventsetname(e, name);
        kq_grapheditor_eventsetpos(e, ax0, ay0);
        kq_grapheditor_eventsetsize(e, ax1, ay1);
        return e;
    }
    kq_tfield *savedfield = nullptr, *options = nullptr;
};

TEST_F(GraphWorld, ThePipelineTheWorldAndItsMaterialsStandOnlyBetweenStartAndStop)
{
    kq_tworld3d *world = kq_grapheditor_getworld3d(graph);
    // Reads the flags afresh at each call, in the order pipeline, world, materials.
    const auto state = [&] {
        return std::vector<int>{ptr_teng3dview.installed, kq_world3d_isinstalled(world),
                                kq_world3d_ismaterial3dinstalled(world)};
    };
    EXPECT_EQ(state(), (std::vector<int>{0, 0, 0}));
    kq_grapheditor_startdisplay(graph);
    EXPECT_EQ(state(), (std::vector<int>{1, 1, 1}));
    kq_grapheditor_display(graph);
    kq_grapheditor_stopdisplay(graph);
    EXPECT_EQ(state(), (std::vector<int>{0, 0, 0}));
    // Without a world nothing is installed.
    kq_tgrapheditor *flat = kq_grapheditor_new();
    kq_grapheditor_startdisplay(flat);
    EXPECT_EQ(ptr_teng3dview.installed, 0);
    kq_grapheditor_stopdisplay(flat);
    kq_grapheditor_free(flat);
}

TEST_F(GraphWorld, AnEventBehindTheCameraDrawsNothingAndOneInFrontItsOutline)
{
    const std::vector<uint16_t> empty = draw();
    // The view angles wrap at 8192, so 4096 is half a turn and the region is centred directly
    // behind the camera.
    event("behind", -256, 4096 - 256, 256, 4096 + 256);
    EXPECT_EQ(draw(), empty);
    event("ahead", -256, -256, 256, 256);
    EXPECT_NE(draw(), empty);
}

TEST_F(GraphWorld, AOneCharacterNameSitsFivePixelsLeftOfTheCentreALongerOneFour)
{
    struct Case {
        const char *name;
        int left;
    };
    for (const Case c : {Case{"A", 5}, Case{"AB", 4}}) {
        // Removes the event of the round before, so that the empty frame holds the world alone.
        kq_grapheditor_freeevent(graph);
        const std::vector<uint16_t> empty = draw();
        // The centre of the region lies straight ahead, at the screen's centre.
        event(c.name, -256, -256, 256, 256);
        const std::vector<uint16_t> f = draw();
        std::vector<uint16_t> expected = empty;
        kq_screen_drawbox(0, 0, 640, 480, 255, 0, 0, 0, 0, 255, 255, 255, 255);
        // The frame of the world alone goes back to the screen and the name is printed over it,
        // giving the expected picture: column 315 for "A" and 316 for "AB".
        std::copy(empty.begin(), empty.end(), screen());
        kq_winbox_printfont(c.name, 320 - c.left, 240, 2, kq_winbox_getcolor3());
        expected = screencopy();
        // Only a window around the name is compared, since the drawn frame also holds the event's
        // outline and the expected one does not.
        for (int y = 230; y < 260; y++)
            for (int x = 300; x < 340; x++)
                ASSERT_EQ(at(f, x, y), at(expected, x, y)) << c.name << " at " << x << ", " << y;
    }
}

} // namespace
