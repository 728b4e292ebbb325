/*
 * Builds small graph documents, changes them and checks what can be read back, first in memory,
 * then through files, then as HTML pages. Nodes, links, events and bitmaps refer to one another by
 * index, so many tests look at how indexes are renumbered when something is deleted, merged or
 * moved. Some helpers build documents, and others reduce a document to a list or a string, so that
 * two documents can be compared by value. Fields, bitmaps, paths and worlds handed to a graph are
 * released with it, so a test normally frees just the graph.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_grapheditor.h"
#include "kq_mem.h"
#include "kq_path.h"
#include "kq_sys.h"
#include "kq_testconsole.h"
#include "kq_testfixtures.h"
#include "kq_texteditor.h"
#include "kq_version.h"
#include "kq_world3d.h"

namespace {

using namespace kq_chunkbytes;

// Three empty types over one fixture split the tests into suites that can be chosen by name on the
// command line.
class GraphRecord : public kq_chunkfilecapturetest {};
class GraphFile : public kq_chunkfilecapturetest {};
class GraphHtml : public kq_chunkfilecapturetest {};

// Makes a 4 by 3 bitmap. A non-zero fill paints the whole of it with fill, 2 * fill and 3 * fill
// as red, green and blue, so 40 gives 40, 80, 120. Keep fill at 85 or less, or the blue value
// passes 255. With 0 nothing is drawn, which is enough for tests that look at names and indexes.
kq_tbitmap *bitmapnamed(const char *name, int fill = 0)
{
    kq_tbitmap *b = kq_bitmap_create(name, 4, 3, 16);
    kq_bitmap_setname(b, name);
    if (fill != 0)
        kq_bitmap_drawbox(b, 0, 0, 4, 3, 255, fill, 2 * fill, 3 * fill, 0, 256, 256, 256, 256);
    return b;
}

// Packs the colour at 1,1 into one number with red highest; alpha is fetched but left out. Callers
// compare two such numbers with each other, not with the fill they asked for, so rounding in the
// bitmap's own storage does not disturb them.
int pixel(kq_tbitmap *b)
{
    int a = 0, r = 0, g = 0, bl = 0;
    kq_bitmap_getpixel(b, 1, 1, &a, &r, &g, &bl);
    return (r << 16) | (g << 8) | bl;
}

// The nodes are called n0, n1 and so on after the index they start with, so a name still tells
// where a node came from once a deletion has shifted the table. They have no links yet.
kq_tgrapheditor *withnodes(int n)
{
    kq_tgrapheditor *g = kq_grapheditor_new();
    for (int i = 0; i < n; i++)
        kq_grapheditor_nodesetname(kq_grapheditor_insertnode(g), ("n" + std::to_string(i)).c_str());
    return g;
}

// Gives (source, target) pairs by node index and then by link position, so an expected list fixes
// the order too: links 0 to 1, 0 to 2 and 2 to 0 read {0,1}, {0,2}, {2,0}.
std::vector<std::pair<int, int>> links(kq_tgrapheditor *g)
{
    std::vector<std::pair<int, int>> all;
    for (int i = 0; i < kq_grapheditor_getnbnode(g); i++) {
        kq_tgrapheditornode *n = kq_grapheditor_getindexednode(g, i);
        for (int k = 0; k < kq_grapheditor_nodegetnblink(n); k++)
            all.emplace_back(i, kq_grapheditor_linkgettargetnode(kq_grapheditor_nodegetindexedlink(n, k)));
    }
    return all;
}

// ASSERT_NE may stand here because the function returns void. On failure it leaves this helper
// alone; the calling test carries on, already marked as failed.
void link(kq_tgrapheditor *g, int from, int to)
{
    ASSERT_NE(kq_grapheditor_nodeinsertlink(g, kq_grapheditor_getindexednode(g, from), to), nullptr);
}

// Joins the names without a separator, so the result shows positions clearly just when the names
// are one character long, as in the moving test.
std::string eventorder(kq_tgrapheditor *g)
{
    std::string s;
    for (int i = 0; i < kq_grapheditor_getnbevent(g); i++)
        s += kq_grapheditor_eventgetname(kq_grapheditor_getindexedevent(g, i));
    return s;
}

TEST_F(GraphRecord, ANewDocumentAndNewElementsStartWithTheirInitialValues)
{
    // Compares the whole global record with zeros. This holds as long as tests that put a document
    // into the record take it out again, as the end of this test does.
    kq_tglobalgrapheditor zero{};
    EXPECT_EQ(std::memcmp(&ptr_tglobalgrapheditor, &zero, sizeof zero), 0);
    EXPECT_EQ(kq_grapheditor_getcurrentgrapheditor(), nullptr);
    kq_tgrapheditor *g = kq_grapheditor_new();
    int a = 0, r = 0, gr = 0, b = 0;
    kq_grapheditor_getbackgroundcolor(g, &a, &r, &gr, &b);
    EXPECT_EQ(std::vector<int>({a, r, gr, b}), std::vector<int>({255, 255, 255, 255}));
    EXPECT_EQ(kq_grapheditor_getbackgroundbitmap(g), -1);
    EXPECT_EQ(kq_grapheditor_getnbpath(g), 0);
    EXPECT_EQ(g->paths, nullptr);
    EXPECT_NE(g->events, nullptr);
    EXPECT_EQ(kq_grapheditor_getref(g), 0);
    EXPECT_EQ(kq_grapheditor_getglobalnodesizex(g), 128);
    EXPECT_EQ(kq_grapheditor_getglobalnodesizey(g), 32);
    // 6 has bit 0 clear and two other bits set. Going to 7 and back to 6 shows that the setter
    // changes bit 0 alone, and that a value of 5 counts as plain yes instead of being stored.
    g->flags = 6;
    kq_grapheditor_settinynode(g, 5);
    EXPECT_EQ(g->flags, 7);
    EXPECT_EQ(kq_grapheditor_getglobalnodesizex(g), 4);
    EXPECT_EQ(kq_grapheditor_getglobalnodesizey(g), 4);
    kq_grapheditor_settinynode(g, 0);
    EXPECT_EQ(g->flags, 6);
    kq_tgrapheditorref *ref = kq_grapheditor_insertref(g);
    EXPECT_EQ(kq_grapheditor_refgetbitmap(ref), -1);
    kq_tgrapheditornode *n0 = kq_grapheditor_insertnode(g);
    EXPECT_EQ(kq_grapheditor_nodegetbitmap(n0), -1);
    // The link below needs a node at index 1 as its target. Node 0 is then fetched again by index:
    // nodes lie in one array, and an insertion may move it, which would leave n0 pointing at the
    // old place.
    kq_grapheditor_insertnode(g);
    kq_tgrapheditorlink *l = kq_grapheditor_nodeinsertlink(g, kq_grapheditor_getindexednode(g, 0), 1);
    kq_grapheditor_linkgetcolor(l, &a, &r, &gr, &b);
    EXPECT_EQ(std::vector<int>({a, r, gr, b, kq_grapheditor_linkgettargetnode(l)}),
              std::vector<int>({255, 0, 128, 0, 1}));
    kq_tgrapheditorevent *e = kq_grapheditor_insertevent(g);
    int sx = 0, sy = 0;
    kq_grapheditor_eventgetsize(e, &sx, &sy);
    kq_grapheditor_eventgetcolor(e, &a, &r, &gr, &b);
    EXPECT_EQ(std::vector<int>({sx, sy, a, r, gr, b, kq_grapheditor_eventgetbitmap(e)}),
              std::vector<int>({8, 8, 255, 0, 128, 0, -1}));
    // The editor's record names the current document.
    ptr_tglobalgrapheditor.graph = g;
    EXPECT_EQ(kq_grapheditor_getcurrentgrapheditor(), g);
    // Cleared before the free, because the global record outlives this document and would keep a
    // pointer to released memory.
    ptr_tglobalgrapheditor.graph = nullptr;
    kq_grapheditor_free(g);
}

TEST_F(GraphRecord, NullsAndIndexesOutOfRangeGiveTheNoneValues)
{
    // Starting at 7 shows that both outputs are written with 0 for a null node, not left as they
    // were.
    int a = 7, b = 7;
    kq_grapheditor_nodegetpos(nullptr, &a, &b);
    EXPECT_EQ(a + b, 0);
    EXPECT_EQ(kq_grapheditor_getnodeindex(nullptr, nullptr), -1);
    EXPECT_EQ(kq_grapheditor_getnbnode(nullptr), 0);
    EXPECT_EQ(kq_grapheditor_getbackgroundbitmap(nullptr), -1);
    kq_tgrapheditor *g = withnodes(1);
    // With one node, index 0 is the sole valid one; 1 and -1 are its nearest neighbours outside
    // the table. The deletion of index 5 likewise has to leave the count alone.
    EXPECT_EQ(kq_grapheditor_getindexednode(g, 1), nullptr);
    EXPECT_EQ(kq_grapheditor_getindexednode(g, -1), nullptr);
    kq_grapheditor_deletenode(g, 5);
    EXPECT_EQ(kq_grapheditor_getnbnode(g), 1);
    // Case-blind lookup, first match; names cut at 511.
    kq_grapheditor_nodesetname(kq_grapheditor_insertnode(g), "START");
    // Index 1 holds START and index 2 holds start. Asking for start gives index 1, so the earlier
    // entry wins even over a later one with the exact spelling.
    kq_grapheditor_nodesetname(kq_grapheditor_insertnode(g), "start");
    EXPECT_EQ(kq_grapheditor_getnamednode(g, "start"), kq_grapheditor_getindexednode(g, 1));
    std::string longname(700, 'x');
    kq_grapheditor_setname(g, longname.c_str());
    EXPECT_EQ(std::strlen(kq_grapheditor_getname(g)), 511u);
    kq_grapheditor_free(g);
}

TEST_F(GraphRecord, AnAddedReferenceIsGivenBackBeforeTheReleaseCallsTheParentOnce)
{
    // The lambda captures nothing, so it can reach these two because they are static. The counter
    // is set back to 0 by hand, since a static keeps its value when the test is repeated in one
    // process.
    static int calls = 0;
    static void *seen = nullptr;
    calls = 0;
    kq_tgrapheditor *g = kq_grapheditor_new();
    int owner = 0;
    kq_grapheditor_setparentclass(g, &owner, [](void *v) {
        calls++;
        seen = v;
    });
    // One extra reference makes two frees necessary. The first gives that reference back and
    // leaves the graph usable, as the node count shows; the second releases it and calls the
    // parent with &owner. Both return 0, so the result does not tell which of the two happened,
    // and g must not be used after the second.
    kq_grapheditor_addref(g);
    EXPECT_EQ(kq_grapheditor_free(g), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(kq_grapheditor_getnbnode(g), 0);
    EXPECT_EQ(kq_grapheditor_free(g), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, &owner);
}

TEST_F(GraphRecord, DeletingABitmapRenumbersEveryIndexAndFreeingSetsThemAllToNone)
{
    kq_tgrapheditor *g = withnodes(1);
    for (const char *n : {"b0", "b1", "b2"})
        kq_grapheditor_insertbitmap(g, bitmapnamed(n));
    kq_tgrapheditorref *ref = kq_grapheditor_insertref(g);
    kq_tgrapheditorevent *e = kq_grapheditor_insertevent(g);
    kq_tgrapheditornode *n = kq_grapheditor_getindexednode(g, 0);
    // The indexes lie around the one deleted: background and node at 2 must drop to 1, the
    // reference at 1 loses its bitmap and becomes -1, and the event at 0 stays. The count goes
    // from 3 to 2.
    kq_grapheditor_setbackgroundbitmap(g, 2);
    kq_grapheditor_refsetbitmap(g, ref, 1);
    kq_grapheditor_nodesetbitmap(g, n, 2);
    kq_grapheditor_eventsetbitmap(g, e, 0);
    kq_grapheditor_deletebitmap(g, 1);
    EXPECT_EQ(std::vector<int>({kq_grapheditor_getbackgroundbitmap(g), kq_grapheditor_refgetbitmap(ref),
                                kq_grapheditor_nodegetbitmap(n), kq_grapheditor_eventgetbitmap(e),
                                kq_grapheditor_getnbbitmap(g)}),
              std::vector<int>({1, -1, 1, 0, 2}));
    // The lowered index is right only if the picture moved down with it: slot 1 now holds what was
    // in slot 2.
    EXPECT_STREQ(kq_bitmap_getname(kq_grapheditor_getindexedbitmap(g, 1)), "b2");
    // Empties the table while the graph lives on, so an index left at 0 or 1 would point at a slot
    // that is gone.
    kq_grapheditor_freebitmap(g);
    EXPECT_EQ(std::vector<int>({kq_grapheditor_getbackgroundbitmap(g), kq_grapheditor_refgetbitmap(ref),
                                kq_grapheditor_nodegetbitmap(n), kq_grapheditor_eventgetbitmap(e),
                                kq_grapheditor_getnbbitmap(g)}),
              std::vector<int>({-1, -1, -1, -1, 0}));
    kq_grapheditor_free(g);
}

TEST_F(GraphRecord, TheBitmapSettersClampOrIgnoreValuesOutsideTheTable)
{
    kq_tgrapheditor *g = withnodes(1);
    kq_tgrapheditorevent *e = kq_grapheditor_insertevent(g);
    kq_tgrapheditornode *n = kq_grapheditor_getindexednode(g, 0);
    kq_tgrapheditorref *ref = kq_grapheditor_insertref(g);
    // In an empty table the last index is 0 - 1 = -1, so clamping 7 gives the same value as having
    // no bitmap.
    EXPECT_EQ(kq_grapheditor_eventsetbitmap(g, e, 7), -1) << "no bitmap";
    for (const char *name : {"a", "b", "c"})
        kq_grapheditor_insertbitmap(g, bitmapnamed(name));
    // Three bitmaps make 0 to 2 valid, with -1 for none. The event setter clamps into -1 to 2: 7
    // becomes 2 and -5 becomes -1.
    struct {
        int given, event;
    } cases[] = {{7, 2}, {-5, -1}, {1, 1}, {-1, -1}};
    for (auto c : cases) {
        kq_grapheditor_eventsetbitmap(g, e, c.given);
        EXPECT_EQ(kq_grapheditor_eventgetbitmap(e), c.event) << c.given;
    }
    kq_grapheditor_setbackgroundbitmap(g, 1);
    kq_grapheditor_nodesetbitmap(g, n, 1);
    kq_grapheditor_refsetbitmap(g, ref, 1);
    // The other three setters ignore a bad index. The value 1 set beforehand tells this apart from
    // clamping, which would give 2 for 7 and 3, and -1 for -5. Here 3 is the count itself, the
    // first index past the end. The background setter returns the number it was given even when it
    // ignores it, so its result is no sign of success.
    for (int bad : {7, -5, 3}) {
        EXPECT_EQ(kq_grapheditor_setbackgroundbitmap(g, bad), bad);
        kq_grapheditor_nodesetbitmap(g, n, bad);
        kq_grapheditor_refsetbitmap(g, ref, bad);
        EXPECT_EQ(kq_grapheditor_getbackgroundbitmap(g), 1);
        EXPECT_EQ(kq_grapheditor_nodegetbitmap(n), 1);
        EXPECT_EQ(kq_grapheditor_refgetbitmap(ref), 1);
    }
    int a, r, gr, b;
    // Event colours are clamped to 0 to 255 when set: 300 is read back as 255 and -4 as 0.
    kq_grapheditor_eventsetcolor(e, 300, -4, 128, 255);
    kq_grapheditor_eventgetcolor(e, &a, &r, &gr, &b);
    EXPECT_EQ(std::vector<int>({a, r, gr, b}), std::vector<int>({255, 0, 128, 255}));
    // Node colours are kept as given, unlike event colours, so code that reads them must be ready
    // for values outside 0 to 255.
    kq_grapheditor_nodesetcolor(n, 300, -4, 0, 0);
    kq_grapheditor_nodegetcolor(n, &a, &r, &gr, &b);
    EXPECT_EQ(std::vector<int>({a, r}), std::vector<int>({300, -4}));
    kq_grapheditor_free(g);
}

// A bitmap inserted again into its own slot was freed and its freed
// pointer kept.
TEST_F(GraphRecord, InsertingABitmapAlreadyInItsSlotKeepsItAlive)
{
    kq_tgrapheditor *g = kq_grapheditor_new();
    kq_tbitmap *b = bitmapnamed("same");
    kq_grapheditor_insertbitmap(g, b);
    kq_grapheditor_insertbitmap(g, b);
    EXPECT_EQ(kq_grapheditor_getnbbitmap(g), 1);
    // The count gives the references beyond the first, so 0 means that the graph alone holds the
    // bitmap.
    EXPECT_EQ(kq_bitmap_getref(b), 0);
    EXPECT_STREQ(kq_bitmap_getname(kq_grapheditor_getindexedbitmap(g, 0)), "same");
    // With the caller's second reference, that one is dropped.
    kq_bitmap_addref(b);
    // The count stands at 1 before this call. The insert takes over the caller's reference, but
    // the slot already has its own, so one is dropped and the count returns to 0.
    kq_grapheditor_insertbitmap(g, b);
    EXPECT_EQ(kq_bitmap_getref(b), 0);
    // Same name in another case: replaced in its slot.
    kq_grapheditor_insertbitmap(g, bitmapnamed("SAME"));
    EXPECT_EQ(kq_grapheditor_getnbbitmap(g), 1);
    EXPECT_STREQ(kq_bitmap_getname(kq_grapheditor_getindexedbitmap(g, 0)), "SAME");
    kq_grapheditor_free(g);
}

TEST_F(GraphRecord, DeletingANodeRemovesTheLinksToItAndLowersHigherTargets)
{
    kq_tgrapheditor *g = withnodes(3);
    link(g, 0, 1);
    link(g, 0, 2);
    link(g, 2, 0);
    kq_tgrapheditornode *n0 = kq_grapheditor_getindexednode(g, 0);
    // A link needs an existing node other than its source as its target. With three nodes, 3 is
    // the first index past the end; the refused calls give null and leave the links as they were.
    EXPECT_EQ(kq_grapheditor_nodeinsertlink(g, n0, 0), nullptr) << "to itself";
    EXPECT_EQ(kq_grapheditor_nodeinsertlink(g, n0, 3), nullptr) << "the count";
    EXPECT_EQ(kq_grapheditor_nodeinsertlink(g, n0, -1), nullptr);
    // Before this the links are 0 to 1, 0 to 2 and 2 to 0. The first goes with its target, the
    // second is lowered to target 1, and the third now starts at index 1, because n2 has moved
    // down there.
    kq_grapheditor_deletenode(g, 1);
    EXPECT_EQ(links(g), (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}}));
    EXPECT_STREQ(kq_grapheditor_nodegetname(kq_grapheditor_getindexednode(g, 1)), "n2");
    kq_grapheditor_free(g);
}

TEST_F(GraphRecord, MovingAnEventPutsItBeforeTheTarget)
{
    // The target is an index in the order before the move. From 0 to 2 puts 0 in front of 2,
    // giving 1023. A target of 4, the count, means the end, so 1 to 4 gives 0231. Moving an event
    // onto itself changes nothing, nor does a target of 5 or a source of 4, both outside the
    // table.
    struct {
        int from, to;
        const char *order;
    } cases[] = {{0, 2, "1023"}, {3, 1, "0312"}, {1, 4, "0231"}, {2, 2, "0123"}, {0, 5, "0123"}, {4, 0, "0123"}};
    for (auto c : cases) {
        kq_tgrapheditor *g = kq_grapheditor_new();
        for (const char *n : {"0", "1", "2", "3"})
            kq_grapheditor_eventsetname(kq_grapheditor_insertevent(g), n);
        kq_grapheditor_eventmovetopos(g, c.from, c.to);
        EXPECT_EQ(eventorder(g), c.order) << c.from << " to " << c.to;
        kq_grapheditor_free(g);
    }
}

TEST_F(GraphRecord, ReachabilityMarksBeforeFollowingAndSkipsTargetsOutsideTheTable)
{
    kq_tgrapheditor *g = withnodes(3);
    link(g, 0, 1);
    link(g, 1, 2);
    auto node = [g](int i) { return kq_grapheditor_getindexednode(g, i); };
    // The question is whether a path of links leads from the first node to the second, over more
    // than one step if need be: 0 to 1 to 2 counts, while nothing leaves node 2 yet.
    EXPECT_EQ(kq_grapheditor_nodeisparent(g, node(0), node(2)), 1);
    EXPECT_EQ(kq_grapheditor_nodeisparent(g, node(2), node(0)), 0);
    // Closes the ring 0, 1, 2, 0. The walk has to end although the links never do, and a node is
    // not reported as its own parent although a path leads back to it.
    link(g, 2, 0);
    EXPECT_EQ(kq_grapheditor_nodeisparent(g, node(0), node(0)), 0) << "in a cycle";
    EXPECT_EQ(kq_grapheditor_nodeisparent(nullptr, node(0), node(1)), 0);
    // Targets a file or a script set.
    kq_grapheditor_linksettargetnode(kq_grapheditor_nodegetindexedlink(node(0), 0), 1000000);
    kq_grapheditor_linksettargetnode(kq_grapheditor_nodegetindexedlink(node(1), 0), -7);
    EXPECT_EQ(kq_grapheditor_nodeisparent(g, node(0), node(1)), 0);
    kq_grapheditor_free(g);
    // A long chain needs no deep stack.
    constexpr int chain = 100000;
    g = kq_grapheditor_new();
    void *cells = nullptr;
    // Creates the whole node table in one call instead of 100000 insertions. The count is written
    // straight into the graph, while the table comes back through a void pointer and has to be
    // stored in the graph by hand before nodes can be fetched.
    kq_array_create(&g->nbnode, &cells, static_cast<int>(sizeof(kq_tgrapheditornode)), chain);
    g->nodes = static_cast<kq_tgrapheditornode *>(cells);
    for (int i = 0; i + 1 < chain; i++)
        kq_grapheditor_nodeinsertlink(g, kq_grapheditor_getindexednode(g, i), i + 1);
    EXPECT_EQ(kq_grapheditor_nodeisparent(g, node(0), node(chain - 1)), 1);
    EXPECT_EQ(kq_grapheditor_nodeisparent(g, node(chain - 1), node(0)), 0);
    kq_grapheditor_free(g);
}

TEST_F(GraphRecord, MergingAppendsCopiesAndTranslatesBitmapsByName)
{
    kq_tgrapheditor *s = withnodes(2);
    kq_grapheditor_insertbitmap(s, bitmapnamed("wall", 40));
    kq_grapheditor_insertbitmap(s, bitmapnamed("door"));
    // Node 0 uses door, while the event further down uses wall, so the merge has to translate one
    // index to a new slot and another to a slot that already exists.
    kq_grapheditor_nodesetbitmap(s, kq_grapheditor_getindexednode(s, 0), 1);
    link(s, 1, 0);
    kq_grapheditor_eventsetbitmap(s, kq_grapheditor_insertevent(s), 0);
    kq_grapheditor_insertpath(s, kq_path_new());
    kq_tgrapheditor *d = withnodes(2);
    kq_grapheditor_insertbitmap(d, bitmapnamed("sky"));
    kq_tbitmap *wall = bitmapnamed("wall");
    kq_grapheditor_insertbitmap(d, wall);
    // The destination has sky at 0 and wall at 1. The source's wall, 0, maps to 1 by name, and its
    // door, 1, is appended as 2. Source nodes 0 and 1 become 2 and 3, so the node's bitmap 1 turns
    // into 2, the link 1 to 0 into 3 to 2, and the event's bitmap 0 into 1.
    kq_grapheditor_merge(d, s);
    ASSERT_EQ(kq_grapheditor_getnbbitmap(d), 3);
    EXPECT_STREQ(kq_bitmap_getname(kq_grapheditor_getindexedbitmap(d, 2)), "door");
    // The bitmap object stays and just its contents are replaced, so pointers to it held elsewhere
    // remain good. The source was painted with 40 and the destination's wall was not, which is
    // what gives the comparison of pixels its meaning.
    EXPECT_EQ(kq_grapheditor_getindexedbitmap(d, 1), wall) << "kept its slot";
    EXPECT_EQ(pixel(wall), pixel(kq_grapheditor_getindexedbitmap(s, 0)))
        << "took the source's picture";
    EXPECT_EQ(kq_grapheditor_nodegetbitmap(kq_grapheditor_getindexednode(d, 2)), 2);
    EXPECT_EQ(links(d), (std::vector<std::pair<int, int>>{{3, 2}}));
    EXPECT_EQ(kq_grapheditor_eventgetbitmap(kq_grapheditor_getindexedevent(d, 0)), 1);
    EXPECT_EQ(kq_grapheditor_getnbpath(d), 1);
    // The path is copied, not shared, which lets both graphs be freed on their own.
    EXPECT_NE(kq_grapheditor_getindexedpath(d, 0), kq_grapheditor_getindexedpath(s, 0));
    EXPECT_EQ(kq_grapheditor_getnbnode(s), 2) << "the source is unchanged";
    // Into itself: a copy of itself, read before the tables grow.
    kq_grapheditor_merge(s, s);
    EXPECT_EQ(kq_grapheditor_getnbnode(s), 4);
    EXPECT_EQ(links(s), (std::vector<std::pair<int, int>>{{1, 0}, {3, 2}}));
    EXPECT_EQ(kq_grapheditor_getnbbitmap(s), 2);
    EXPECT_EQ(kq_grapheditor_getnbevent(s), 2);
    EXPECT_EQ(kq_grapheditor_getnbpath(s), 2);
    kq_grapheditor_free(s);
    kq_grapheditor_free(d);
}

TEST_F(GraphRecord, ACopySharesOnlyTheWorldAndEitherMayBeFreedFirst)
{
    // Both orders of release are tried, since something shared by mistake might show up in just
    // one of them.
    for (bool sourcefirst : {true, false}) {
        kq_tgrapheditor *g = withnodes(2);
        link(g, 0, 1);
        kq_tfield *f = kq_field_new();
        kq_field_insertkey(f, "k", "v", "");
        // The graph takes over the field here, so f is never freed by the test; below, its address
        // merely serves to show that the copy has a field of its own.
        kq_grapheditor_nodesetfield(kq_grapheditor_getindexednode(g, 0), f);
        kq_grapheditor_insertbitmap(g, bitmapnamed("b"));
        kq_grapheditor_eventsetfield(kq_grapheditor_insertevent(g), kq_field_new());
        kq_grapheditor_insertpath(g, kq_path_new());
        kq_tworld3d *w = kq_world3d_new("w");
        kq_grapheditor_setworld3d(g, w);
        kq_tgrapheditor *c = kq_grapheditor_copy(g);
        // The graph took over the first reference, which the count leaves out, so 1 stands for the
        // copy's. Once either graph is freed the count is 0, and the other graph releases the
        // world for good.
        EXPECT_EQ(kq_world3d_getref(w), 1);
        EXPECT_NE(kq_grapheditor_nodegetfield(kq_grapheditor_getindexednode(c, 0)), f);
        EXPECT_NE(kq_grapheditor_getindexedbitmap(c, 0), kq_grapheditor_getindexedbitmap(g, 0));
        EXPECT_EQ(links(c), links(g));
        kq_grapheditor_free(sourcefirst ? g : c);
        EXPECT_EQ(kq_world3d_getref(w), 0);
        kq_grapheditor_free(sourcefirst ? c : g);
    }
    // The fixture finds no block left.
}

// ---- files ----

kq_tgrapheditor *roundtripdocument()
{
    // Fills a document with values that depend on the index, so that entries lost or swapped show
    // up in its description: node i lies at 10 * i, -5 * i and carries i as its key, and the three
    // links form a ring. All that is created here passes to the graph, so the caller frees nothing
    // else.
    kq_tgrapheditor *g = withnodes(3);
    kq_grapheditor_setname(g, "screen");
    kq_grapheditor_setbackgroundcolor(g, 1, 2, 3, 4);
    kq_tfield *gf = kq_field_new();
    kq_field_insertkey(gf, "title", "main", "");
    kq_grapheditor_setfield(g, gf);
    for (int i = 0; i < 2; i++) {
        kq_tgrapheditorref *r = kq_grapheditor_insertref(g);
        kq_grapheditor_refsettype(r, i == 0 ? "button" : "label");
        kq_grapheditor_refsetcolor(r, 255, i, 2, 3);
    }
    for (int i = 0; i < 3; i++) {
        kq_tgrapheditornode *n = kq_grapheditor_getindexednode(g, i);
        kq_grapheditor_nodesettype(n, "button");
        kq_grapheditor_nodesetpos(n, 10 * i, -5 * i);
        kq_tfield *f = kq_field_new();
        kq_field_insertkey(f, "key", std::to_string(i).c_str(), "");
        kq_grapheditor_nodesetfield(n, f);
    }
    link(g, 0, 1);
    link(g, 1, 2);
    link(g, 2, 0);
    kq_grapheditor_linksetname(kq_grapheditor_nodegetindexedlink(kq_grapheditor_getindexednode(g, 0), 0), "next");
    kq_grapheditor_insertbitmap(g, bitmapnamed("raw", 20));
    // Crunched before it goes in, so a save meets one bitmap that is already packed and one that
    // is still raw.
    kq_tbitmap *packed = bitmapnamed("packed", 30);
    kq_bitmap_crunch(packed, 6);
    kq_grapheditor_insertbitmap(g, packed);
    // Bitmap indexes can be given only once both bitmaps are in the table. Set earlier, those of
    // the background and the node would be ignored and those of the events clamped to -1.
    kq_grapheditor_setbackgroundbitmap(g, 1);
    kq_grapheditor_nodesetbitmap(g, kq_grapheditor_getindexednode(g, 2), 0);
    for (int i = 0; i < 2; i++) {
        kq_tgrapheditorevent *e = kq_grapheditor_insertevent(g);
        kq_grapheditor_eventsetname(e, i == 0 ? "play" : "quit");
        kq_grapheditor_eventsetpos(e, 5 + i, 6);
        kq_grapheditor_eventsetbitmap(g, e, i);
        kq_tfield *f = kq_field_new();
        kq_field_insertkey(f, "action", "go", "");
        kq_grapheditor_eventsetfield(e, f);
    }
    kq_tpath *p = kq_path_new();
    kq_path_setname(p, "walk");
    kq_path_insertkey(p, 0);
    kq_grapheditor_insertpath(g, p);
    kq_grapheditor_setworld3d(g, kq_world3d_new("world"));
    return g;
}

// Saving may change the document, as raw bitmaps are packed in place when packing is on. A failed
// save is reported here, but the function still goes on to read the file.
std::string savedbytes(kq_tgrapheditor *g, const char *name = "g.grp")
{
    EXPECT_EQ(kq_grapheditor_save(g, name), 0);
    return readall(name);
}

// A std::string cannot be built from a null pointer, so a missing key value is shown as a dash.
std::string orsign(const char *s)
{
    return s != nullptr ? s : "-";
}

// What a document shows through its operations, as text.
std::string describe(kq_tgrapheditor *g)
{
    // Entries are written in table order, so equal text means equal order as well. Some things are
    // left out: colours of nodes, links and events, event sizes, a reference's green and blue, and
    // whether a bitmap is crunched. A change there passes unseen through the tests that compare
    // this text, so add a field here when it has to be covered.
    std::string s = std::string(kq_grapheditor_getname(g)) + "|";
    int a, r, gr, b;
    kq_grapheditor_getbackgroundcolor(g, &a, &r, &gr, &b);
    s += std::to_string(a) + "," + std::to_string(r) + "," + std::to_string(gr) + "," + std::to_string(b) + "," +
         std::to_string(kq_grapheditor_getbackgroundbitmap(g)) + "|" +
         std::to_string(kq_field_getnbkey(kq_grapheditor_getfield(g))) + "|";
    for (int i = 0; i < kq_grapheditor_getnbref(g); i++) {
        kq_tgrapheditorref *ref = kq_grapheditor_getindexedref(g, i);
        kq_grapheditor_refgetcolor(ref, &a, &r, &gr, &b);
        s += std::string(kq_grapheditor_refgettype(ref)) + std::to_string(r) + ";";
    }
    for (int i = 0; i < kq_grapheditor_getnbnode(g); i++) {
        kq_tgrapheditornode *n = kq_grapheditor_getindexednode(g, i);
        int x, y;
        kq_grapheditor_nodegetpos(n, &x, &y);
        // Node 1 of roundtripdocument, at 10,-5 with no bitmap and the key value 1, reads
        // n1button10,-5,-1,1; and its links follow.
        s += std::string(kq_grapheditor_nodegetname(n)) + kq_grapheditor_nodegettype(n) + std::to_string(x) + "," +
             std::to_string(y) + "," + std::to_string(kq_grapheditor_nodegetbitmap(n)) + "," +
             orsign(kq_field_getnamedkeyvalue(kq_grapheditor_nodegetfield(n), "key")) + ";";
        for (int k = 0; k < kq_grapheditor_nodegetnblink(n); k++) {
            kq_tgrapheditorlink *l = kq_grapheditor_nodegetindexedlink(n, k);
            s += std::string(kq_grapheditor_linkgetname(l)) + ">" +
                 std::to_string(kq_grapheditor_linkgettargetnode(l)) + ";";
        }
    }
    for (int i = 0; i < kq_grapheditor_getnbbitmap(g); i++)
        s += std::string(kq_bitmap_getname(kq_grapheditor_getindexedbitmap(g, i))) + "=" +
             std::to_string(pixel(kq_grapheditor_getindexedbitmap(g, i))) + ";";
    for (int i = 0; i < kq_grapheditor_getnbevent(g); i++) {
        kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(g, i);
        int x, y;
        kq_grapheditor_eventgetpos(e, &x, &y);
        s += std::string(kq_grapheditor_eventgetname(e)) + std::to_string(x) + "," + std::to_string(y) + "," +
             std::to_string(kq_grapheditor_eventgetbitmap(e)) + "," +
             std::to_string(kq_field_getnbkey(kq_grapheditor_eventgetfield(e))) + ";";
    }
    for (int i = 0; i < kq_grapheditor_getnbpath(g); i++)
        s += std::string(kq_path_getname(kq_grapheditor_getindexedpath(g, i))) +
             std::to_string(kq_path_getnbkey(kq_grapheditor_getindexedpath(g, i))) + ";";
    // The world counts as present or absent; its contents are not compared.
    s += kq_grapheditor_getworld3d(g) != nullptr ? "world" : "none";
    return s;
}

TEST_F(GraphFile, ARoundTripKeepsEverythingAndASecondSaveIsByteIdentical)
{
    // A setting for the whole process, put back to 0 at the end so that later tests save without
    // packing.
    kq_sys_setpack(6);
    kq_tgrapheditor *g = roundtripdocument();
    // Taken before the save, because the save packs the raw bitmap inside g itself.
    const std::string before = describe(g);
    const std::string first = savedbytes(g);
    EXPECT_NE(kq_bitmap_getcrunch(kq_grapheditor_getindexedbitmap(g, 0)), 0) << "the save packed the raw one";
    kq_tgrapheditor *back = kq_grapheditor_load("g.grp");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(describe(back), before);
    for (int i = 0; i < kq_grapheditor_getnbbitmap(back); i++)
        EXPECT_EQ(kq_bitmap_getcrunch(kq_grapheditor_getindexedbitmap(back, i)), 0) << "unpacked at load";
    kq_grapheditor_free(back);
    back = kq_grapheditor_load("g.grp");
    // The loaded bitmaps are unpacked, so this save has to pack them again. Identical bytes
    // therefore need both the same chunk order and a packer that gives the same output for the
    // same picture.
    EXPECT_EQ(savedbytes(back, "h.grp"), first);
    kq_grapheditor_free(back);
    kq_grapheditor_free(g);
    kq_sys_setpack(0);
}

TEST_F(GraphFile, ANullGraphIsTheEmptyChunkAndReadsBackSilentlyAsNone)
{
    lentconsole console;
    // A null graph still leaves a mark in the file: a GRPH chunk with an empty body. Loading it
    // gives null as a missing file does, and the console counter at 0 shows that this is not
    // treated as an error.
    EXPECT_EQ(savedbytes(nullptr), chunk("GRPH", ""));
    EXPECT_EQ(kq_grapheditor_load("g.grp"), nullptr);
    EXPECT_EQ(console.counter, 0);
    EXPECT_EQ(kq_grapheditor_load("missing.grp"), nullptr);
    // A well-formed chunk with another tag stands in for a file of the wrong kind, which gives
    // null with a message in dark red.
    writeall("other.grp", chunk("FIEL", ""));
    EXPECT_EQ(kq_grapheditor_load("other.grp"), nullptr);
    EXPECT_EQ(console.colourof("kq_grapheditor_loadchunck() error: [GRPH] not found!"),
              kq_bitmap_pixelconvert24to16(128, 0, 0));
}

TEST_F(GraphFile, ANewerVersionIsRefusedWithAWarning)
{
    lentconsole console;
    // One above the current 12548 is enough for the whole document to be refused. The same number
    // exactly, in the second file, is accepted, even with no chunk but the version.
    writeall("n.grp", chunk("GRPH", chunk("VERS", le32(kq_tolvenar_getversion() + 1))));
    EXPECT_EQ(kq_tolvenar_getversion(), 12548);
    EXPECT_EQ(kq_grapheditor_load("n.grp"), nullptr);
    EXPECT_EQ(console.colourof("kq_grapheditor_loadchunck() warning: newer version found."),
              kq_bitmap_pixelconvert24to16(128, 0, 0));
    writeall("e.grp", chunk("GRPH", chunk("VERS", le32(kq_tolvenar_getversion()))));
    kq_tgrapheditor *g = kq_grapheditor_load("e.grp");
    ASSERT_NE(g, nullptr);
    // Without BACK the zeroed record stays.
    EXPECT_EQ(kq_grapheditor_getbackgroundbitmap(g), 0);
    EXPECT_EQ(g->backgroundcolor[0], 0);
    EXPECT_NE(g->events, nullptr);
    kq_grapheditor_free(g);
}

// Text in a fixed field of 512 bytes, padded with zeros. Anything longer would be cut and lose its
// final zero, so keep the text below 512 characters.
std::string raw512(const std::string &s)
{
    std::string b = s;
    b.resize(512, '\0');
    return b;
}

// Text as two 16-bit sizes and the packed bytes. The first size counts the closing zero as well,
// so old gives 4; the second is the length after packing.
std::string older(const std::string &s)
{
    std::string z = s + std::string(1, '\0');
    std::string p = packed(z, 3);
    return le16(static_cast<int>(z.size())) + le16(static_cast<int>(p.size())) + p;
}

// The version chunk comes after the nodes whose strings depend on it, so a reader that takes
// chunks as they come would read those strings in the wrong form. The version has to be looked up
// first.
std::string oldgraph(int version)
{
    // The string form changes at 6227, and the versions tested, 6000 and 7000, lie on either side.
    // The event name does not follow this choice: it has the packed form in both.
    auto str = [version](const std::string &s) { return version < 6227 ? raw512(s) : older(s); };
    std::string node = chunk("NAME", str("n0")) + chunk("TYPE", str("t")) + chunk("POSI", le32(3) + le32(4)) +
                       chunk("LINK", le32(0));
    // The number of links comes first, then the chunks of the link itself. This node has neither
    // type nor position, so the reader has to manage without them.
    std::string node1 = chunk("NAME", str("n1")) + chunk("LINK", le32(1) + chunk("NAME", str("l")) +
                                                                         chunk("TARG", le32(0)));
    // Top-level children in another order, a stranger chunk between.
    return chunk("GRPH", chunk("NODE", le32(2) + node + chunk("JUNK", "xx") + node1) +
                             chunk("VERS", le32(version)) + chunk("NAME", str("old")) +
                             chunk("EVEN", le32(1) + chunk("NAME", older("ev")) +
                                               chunk("PSIZ", le32(1) + le32(2) + le32(3) + le32(4))) +
                             chunk("BACK", le32(9) + le32(8) + le32(7) + le32(6) + le32(-1)));
}

TEST_F(GraphFile, OlderVersionsReadTheirStringForms)
{
    for (int version : {6000, 7000}) {
        writeall("o.grp", oldgraph(version));
        kq_tgrapheditor *g = kq_grapheditor_load("o.grp");
        ASSERT_NE(g, nullptr) << version;
        EXPECT_STREQ(kq_grapheditor_getname(g), "old") << version;
        ASSERT_EQ(kq_grapheditor_getnbnode(g), 2);
        EXPECT_STREQ(kq_grapheditor_nodegetname(kq_grapheditor_getindexednode(g, 1)), "n1");
        EXPECT_STREQ(kq_grapheditor_nodegettype(kq_grapheditor_getindexednode(g, 0)), "t");
        // The link starts at index 1, so the JUNK chunk between the two nodes was passed over
        // without being counted as one of them.
        EXPECT_EQ(links(g), (std::vector<std::pair<int, int>>{{1, 0}}));
        EXPECT_STREQ(kq_grapheditor_eventgetname(kq_grapheditor_getindexedevent(g, 0)), "ev") << version;
        EXPECT_EQ(kq_grapheditor_getbackgroundbitmap(g), -1);
        kq_grapheditor_free(g);
    }
}

TEST_F(GraphFile, CountsTheListCannotHoldAreRefusedAsEmptyLists)
{
    lentconsole console;
    // A count of 2147483647 is followed by no entries, for one list at a time. The load still
    // gives a graph instead of null, and the sum of the five counts is 0 because the refused list
    // is left empty and the others were never in the file.
    for (const char *tag : {"NODE", "REFR", "EVEN", "BITM", "PATH"}) {
        writeall("c.grp", chunk("GRPH", chunk("VERS", le32(12548)) + chunk(tag, le32(0x7fffffff))));
        kq_tgrapheditor *g = kq_grapheditor_load("c.grp");
        ASSERT_NE(g, nullptr) << tag;
        EXPECT_EQ(kq_grapheditor_getnbnode(g) + kq_grapheditor_getnbref(g) + kq_grapheditor_getnbevent(g) +
                      kq_grapheditor_getnbbitmap(g) + kq_grapheditor_getnbpath(g),
                  0)
            << tag;
        kq_grapheditor_free(g);
        EXPECT_GE(console.colourof("kq_grapheditor_loadchunck() warning: damaged count."), 0) << tag;
    }
}

TEST_F(GraphFile, TruncatedAndBitFlippedFilesNeverCrash)
{
    kq_tgrapheditor *g = roundtripdocument();
    const std::string bytes = savedbytes(g);
    kq_grapheditor_free(g);
    // The first cut gives an empty file. A step of 37 is odd, so the cuts fall at varying offsets
    // within the 4-byte numbers and not always on their borders.
    for (size_t cut = 0; cut < bytes.size(); cut += 37) {
        writeall("t.grp", bytes.substr(0, cut));
        // Nothing is asked of the result, which may be null, so the free has to accept null. The
        // test passes when the loads come through without a crash.
        kq_grapheditor_free(kq_grapheditor_load("t.grp"));
    }
    for (size_t at = 0; at < bytes.size(); at += 53) {
        std::string flipped = bytes;
        // The bit flipped depends on the position: bit 0 at byte 0, bit 5 at 53, bit 2 at 106. As
        // 53 is odd, eight steps in a row go through all eight bits of a byte.
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
        writeall("f.grp", flipped);
        kq_grapheditor_free(kq_grapheditor_load("f.grp"));
    }
}

TEST_F(GraphFile, AFieldOwnsItsGraphThroughCopySaveAndLoad)
{
    kq_tfield *f = kq_field_new();
    kq_tgrapheditor *g = roundtripdocument();
    const std::string want = describe(g);
    // From here the field owns the graph. The copy gets a graph of its own, so freeing the copy
    // leaves g intact for the save that follows.
    kq_field_setgrapheditor(f, g);
    kq_tfield *c = kq_field_copy(f);
    ASSERT_NE(kq_field_getgrapheditor(c), nullptr);
    EXPECT_NE(kq_field_getgrapheditor(c), g);
    kq_field_free(c);
    kq_field_save(f, "f.fie");
    kq_tfield *back = kq_field_load("f.fie");
    ASSERT_NE(kq_field_getgrapheditor(back), nullptr);
    EXPECT_EQ(describe(kq_field_getgrapheditor(back)), want);
    // The loader turned the chunk into a graph and did not keep its bytes beside it.
    EXPECT_EQ(back->storeddocument[1], nullptr);
    kq_field_free(back);
    // A field file holding the chunk as bytes, as fields kept it: the
    // same graph.
    std::string grph = savedbytes(g);
    // Setting null takes the graph out of the field without releasing it, so it has to be freed by
    // hand on the next line.
    kq_field_setgrapheditor(f, nullptr);
    kq_grapheditor_free(g);
    // The first 8 bytes of the file are the chunk's tag and length; the field keeps the body
    // alone. The copy belongs to the field and is released with it, so it has to come from the
    // kq_mem allocator.
    f->storeddocumentsize[1] = static_cast<int32_t>(grph.size() - 8);
    f->storeddocument[1] = static_cast<uint8_t *>(kq_mem_copyalloc(grph.data() + 8, f->storeddocumentsize[1]));
    kq_field_save(f, "raw.fie");
    back = kq_field_load("raw.fie");
    ASSERT_NE(kq_field_getgrapheditor(back), nullptr);
    EXPECT_EQ(describe(kq_field_getgrapheditor(back)), want);
    kq_field_free(back);
    kq_field_free(f);
}

TEST_F(GraphFile, FieldsAndGraphsNestedWithoutBoundAreReadOnlyToTheFieldDepth)
{
    // A graph whose field holds a graph whose field holds ... deeper than
    // the reader goes.
    kq_tfield *outer = kq_field_new();
    kq_tfield *f = outer;
    // After each turn f is the innermost field, ready to hold the next graph. Every graph belongs
    // to the field around it, so freeing outer at the end releases the whole chain.
    for (int i = 0; i < kq_field_maxdepth + 4; i++) {
        kq_tgrapheditor *g = kq_grapheditor_new();
        kq_field_setgrapheditor(f, g);
        f = kq_field_new();
        kq_grapheditor_setfield(g, f);
    }
    kq_field_save(outer, "deep.fie");
    kq_tfield *back = kq_field_load("deep.fie");
    ASSERT_NE(back, nullptr);
    int levels = 0;
    // Steps from a field to its graph and on to that graph's field, and stops at the first field
    // without a graph. Since kq_field_maxdepth + 4 levels were built, a result of at most
    // kq_field_maxdepth + 1 means that three or more were cut off.
    for (kq_tfield *p = back; p != nullptr && kq_field_getgrapheditor(p) != nullptr;
         p = kq_grapheditor_getfield(kq_field_getgrapheditor(p)))
        levels++;
    EXPECT_GT(levels, 0);
    EXPECT_LE(levels, kq_field_maxdepth + 1);
    kq_field_free(back);
    kq_field_free(outer);
}

// ---- HTML ----

std::vector<std::string> lines(const std::string &s)
{
    // Splits at line feeds and drops them. Empty lines are kept, but a line feed at the very end
    // adds no empty entry, and a last piece without one is still returned. Whether the text ends
    // with a line feed has to be checked separately.
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t p; (p = s.find('\n', from)) != std::string::npos; from = p + 1)
        out.push_back(s.substr(from, p - from));
    if (from < s.size())
        out.push_back(s.substr(from));
    return out;
}

// The page for a graph with background 1, 2, 3, which shows as #010203 in the body line. The first
// 12 entries end with the opening maindiv, whose two literals form one entry; blocks for events
// belong between entry 11 and entry 12.
const std::vector<std::string> kPage = {
    "<!DOCTYPE HTML>",
    "<html>",
    "",
    "  <head>",
    "    <meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\" />",
    "    <title>Grapheditor to html - Generated by Tolvenar Kq</title>",
    "    <link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>",
    "    <meta name=\"Generator\" content=\"Tolvenar Kq\"/>",
    "  </head>",
    "",
    "  <body style=\"background-color:#010203\">",
    "    <div id=\"maindiv\" style=\"width:960px; position:relative; text-align:center; background-color:#ffffff; "
    "margin:auto;\">",
    "",
    "    </div>",
    "  </body>",
    "",
    "</html>",
};

TEST_F(GraphHtml, WithoutEventsThePageIsTheSeventeenLines)
{
    kq_tgrapheditor *g = kq_grapheditor_new();
    // An alpha of 0 does not suppress the page's background colour, unlike the low alpha of an
    // event.
    kq_grapheditor_setbackgroundcolor(g, 0, 1, 2, 3);
    kq_grapheditor_savehtm(g, "p.htm");
    EXPECT_EQ(lines(readall("p.htm")), kPage);
    EXPECT_EQ(readall("p.htm").back(), '\n');
    kq_grapheditor_savehtm(nullptr, "none.htm");
    EXPECT_EQ(kq_file_getsize("none.htm"), 0);
    kq_grapheditor_free(g);
}

TEST_F(GraphHtml, AnEventIsADivWithItsStyleKeysAndDocumentLines)
{
    kq_tgrapheditor *g = kq_grapheditor_new();
    kq_grapheditor_setbackgroundcolor(g, 0, 1, 2, 3);
    kq_grapheditor_insertbitmap(g, bitmapnamed("pic"));
    kq_tgrapheditorevent *e = kq_grapheditor_insertevent(g);
    kq_grapheditor_eventsetname(e, "play");
    kq_grapheditor_eventsetpos(e, -5, 10);
    kq_grapheditor_eventsetcolor(e, 255, 0, 128, 0);
    kq_grapheditor_eventsetbitmap(g, e, 0);
    kq_tfield *f = kq_field_new();
    // Quotes and angle brackets in a key's value must come out as entities, or the quote would end
    // the attribute early. The keys become attributes in the order they were inserted.
    kq_field_insertkey(f, "onclick", "say \"hi\" <b>", "");
    kq_field_insertkey(f, "class", "big", "");
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    kq_winbox_texteditorinsertline(doc, "one", 0, -1, -1);
    // Lines of the field's document are written as they are, so markup in them stays markup, in
    // contrast to the escaped key values.
    kq_winbox_texteditorinsertline(doc, "<i>two</i>", 0, -1, -1);
    kq_winbox_texteditorinsertline(doc, std::string(503, 'z').c_str(), 0, -1, -1);
    kq_field_settexteditor(f, doc);
    kq_grapheditor_eventsetfield(e, f);
    kq_tgrapheditorevent *faint = kq_grapheditor_insertevent(g);
    kq_grapheditor_eventsetname(faint, "faint");
    // An alpha of 31 is too low for the colour to be written, while the first event's 255 gives
    // #008000 from 0, 128, 0. With no bitmap and no field either, this div shows position and size
    // alone.
    kq_grapheditor_eventsetcolor(faint, 31, 1, 1, 1);
    kq_grapheditor_savehtm(g, "p.htm");
    std::vector<std::string> want(kPage.begin(), kPage.begin() + 12);
    want.push_back("");
    want.push_back("      <div id=\"play\" style=\"position:absolute; left:-5px; top:10px; width:8px; height:8px; "
                   "background-color:#008000; background: url('pic.jpg') no-repeat;\" "
                   "onclick=\"say &quot;hi&quot; &lt;b&gt;\" class=\"big\">");
    want.push_back("        one");
    want.push_back("        <i>two</i>");
    // 8 + 503 characters fill the buffer: cut, no line feed.
    want.push_back("        " + std::string(503, 'z') + "      </div>");
    want.push_back("");
    want.push_back("      <div id=\"faint\" style=\"position:absolute; left:0px; top:0px; width:8px; height:8px;\">");
    want.push_back("      </div>");
    // The rest of the page starts with its own blank line, entry 12, which follows the last
    // event's closing div.
    want.insert(want.end(), kPage.begin() + 12, kPage.end());
    EXPECT_EQ(lines(readall("p.htm")), want);
    kq_grapheditor_free(g);
}

} // namespace
