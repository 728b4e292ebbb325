// The reference prototypes carried into nodes and links, and the node and
// event property dialogs clicked through the scripted host (null present).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_grapheditor.h"
#include "kq_testdialog.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"

namespace {

// The defaulted comparison covers name, value and control, and vectors compare element by element,
// so an EXPECT_EQ on two Keys also checks the order of the keys.
struct Key {
    std::string name, value, control;
    bool operator==(const Key &) const = default;
};
using Keys = std::vector<Key>;

// GoogleTest finds this by argument lookup, so a failed comparison prints keys as
// name=value:control instead of raw bytes.
void PrintTo(const Key &k, std::ostream *os)
{
    *os << k.name << "=" << k.value << ":" << k.control;
}

// Returns a newly made field. Callers hand it straight to a node, ref or link setter and do not
// free it themselves.
kq_tfield *fieldof(const Keys &keys)
{
    kq_tfield *f = kq_field_new();
    for (const Key &k : keys)
        kq_field_insertkey(f, k.name.c_str(), k.value.c_str(), k.control.c_str());
    return f;
}

// Copies each key's strings out, so the result stays usable after the field is changed or
// replaced.
Keys keysof(kq_tfield *f)
{
    Keys r;
    for (int i = 0; i < kq_field_getnbkey(f); i++)
        r.push_back({kq_field_getindexedkeyname(f, i), kq_field_getindexedkeyvalue(f, i),
                     kq_field_getindexedkeycontrol(f, i)});
    return r;
}

class GraphProperty : public kq_winboxtest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first: the clicker is given the host pointer, and the graph
        // is made on the running bench.
        kq_winboxtest::SetUp();
        dialog.clicker.host = host.get();
        graph = kq_grapheditor_new();
    }
    void TearDown() override
    {
        // The graph is freed while the bench is still up; the base teardown comes last.
        kq_grapheditor_free(graph);
        kq_winboxtest::TearDown();
    }
    // Only the red part of the colour varies, so a test can tell from 255, r, 20, 30 which ref was
    // applied. Null keys leave the ref without a field, which is not the same as an empty Keys,
    // which gives it an empty field.
    kq_tgrapheditorref *ref(const char *type, const Keys *keys, int r = 10, int bitmap = -1)
    {
        kq_tgrapheditorref *f = kq_grapheditor_insertref(graph);
        kq_grapheditor_refsettype(f, type);
        kq_grapheditor_refsetcolor(f, 255, r, 20, 30);
        f->bitmap = bitmap;
        if (keys != nullptr)
            kq_grapheditor_refsetfield(f, fieldof(*keys));
        return f;
    }
    kq_tgrapheditornode *node(const char *name, const char *type, const Keys *keys)
    {
        kq_tgrapheditornode *n = kq_grapheditor_insertnode(graph);
        kq_grapheditor_nodesetname(n, name);
        kq_grapheditor_nodesettype(n, type);
        if (keys != nullptr)
            kq_grapheditor_nodesetfield(n, fieldof(*keys));
        return n;
    }
    // Elements name a bitmap by its index in the graph, so the order of these calls matters: the
    // first bitmap is 0, the second 1.
    void bitmap(const char *name, int w, int h)
    {
        kq_tbitmap *b = kq_bitmap_create(name, w, h, 16);
        kq_bitmap_setname(b, name);
        kq_grapheditor_insertbitmap(graph, b);
    }
    std::vector<int> color(const int32_t *c) const { return {c[0], c[1], c[2], c[3]}; }

    kq_tgrapheditor *graph = nullptr;
    kq_ttestdialoghostdriver dialog;
};

TEST_F(GraphProperty, AligningAFieldKeepsValuesInsertsMissingKeysAndDropsTheRest)
{
    struct Case {
        const char *what;
        Keys element, prototype, expected;
    };
    // The prototype's values of 9 must not show up in the first case: a value already on the
    // element wins, and the ref's value is used just for a key the element lacks.
    const Case cases[] = {
        {"keys before and after the ref's are dropped; a moved key keeps its control until the next pass",
         {{"a", "1", "ca"}, {"b", "2", "cb"}, {"c", "3", "cc"}, {"d", "4", "cd"}, {"e", "5", "ce"}},
         {{"b", "9", "rb"}, {"c", "9", "rc"}},
         {{"b", "2", "cb"}, {"c", "3", "rc"}}},
        {"missing keys come with the ref's values and controls",
         {{"x", "1", "cx"}, {"y", "2", "cy"}},
         {{"a", "7", "ra"}, {"b", "8", "rb"}},
         {{"a", "7", "ra"}, {"b", "8", "rb"}}},
        {"names match in any case", {{"KEY", "1", "c"}}, {{"key", "2", "r"}}, {{"KEY", "1", "r"}}},
    };
    for (const Case &c : cases) {
        // Emptying both lists between cases leaves one ref of the type and puts the new node at
        // index 0.
        kq_grapheditor_freenode(graph);
        kq_grapheditor_freeref(graph);
        ref("door", &c.prototype);
        // The pointer is taken before the update and read after it, so the test also requires the
        // field to be aligned in place, not replaced.
        kq_tfield *f = node("n", "DOOR", &c.element)->field;
        kq_grapheditor_updatereference(graph);
        EXPECT_EQ(keysof(f), c.expected) << c.what;
    }
    // The second pass gives the moved key the ref's control.
    kq_grapheditor_freenode(graph);
    kq_grapheditor_freeref(graph);
    ref("door", &cases[0].prototype);
    kq_tfield *f = node("n", "door", &cases[0].element)->field;
    kq_grapheditor_updatereference(graph);
    kq_grapheditor_updatereference(graph);
    // After the first pass b already stands first, as in the prototype, so nothing moves and its
    // control turns from cb to rb.
    EXPECT_EQ(keysof(f), (Keys{{"b", "2", "rb"}, {"c", "3", "rc"}}));
}

TEST_F(GraphProperty, ARefAppliesItsColourAndBitmapInAnyCaseAndTheLastMatchWins)
{
    bitmap("one", 4, 4);
    bitmap("two", 4, 4);
    const Keys some{{"k", "1", "c"}};
    ref("door", nullptr, 10, 0);
    // Same type in another case, with red 99 and bitmap 1: both must replace the 10 and 0 of the
    // ref before it.
    ref("DOOR", nullptr, 99, 1);
    ref("wall", &some, 50, 0);
    node("n", "Door", &some);
    node("bare", "door", nullptr);
    node("other", "window", &some);
    // The node is looked up after the last insert, so no node pointer from before an insert is
    // relied on.
    kq_tgrapheditornode *n = kq_grapheditor_getindexednode(graph, 0);
    kq_tgrapheditorlink *l = kq_grapheditor_nodeinsertlink(graph, n, 1);
    kq_grapheditor_linksettype(l, "wall");
    // The link starts with key z, which the wall ref lacks; after the update its field must hold
    // just k.
    kq_grapheditor_linksetfield(l, fieldof({{"z", "0", ""}}));
    kq_grapheditor_updatereference(graph);
    n = kq_grapheditor_getindexednode(graph, 0);
    EXPECT_EQ(color(n->color), (std::vector<int>{255, 99, 20, 30}));
    EXPECT_EQ(n->bitmap, 1);
    EXPECT_EQ(keysof(n->field), Keys{}) << "a ref without a field empties the element's";
    EXPECT_NE(n->field, nullptr);
    EXPECT_EQ(kq_grapheditor_getindexednode(graph, 1)->field, nullptr) << "no field is made";
    EXPECT_EQ(color(kq_grapheditor_getindexednode(graph, 1)->color), (std::vector<int>{255, 99, 20, 30}));
    const kq_tgrapheditornode *other = kq_grapheditor_getindexednode(graph, 2);
    EXPECT_EQ(keysof(other->field), some) << "no ref of its type";
    l = kq_grapheditor_nodegetindexedlink(n, 0);
    EXPECT_EQ(color(l->color), (std::vector<int>{255, 50, 20, 30}));
    EXPECT_EQ(keysof(l->field), some);
    // A null graph has to be accepted; the call passes by returning.
    kq_grapheditor_updatereference(nullptr);
}

// The button and close helpers work out click points from these, so they have to agree with the
// window the dialog opens.
constexpr kq_ttestdialogsize kNode{"Property", 300, 38};
constexpr kq_ttestdialogsize kEvent{"Event property", 300, 38};

TEST_F(GraphProperty, ImportTakesTheRefsTypeColourBitmapAndACopyOfItsField)
{
    bitmap("one", 4, 4);
    const Keys keys{{"k", "1", "c"}};
    kq_tgrapheditorref *r = ref("Door", &keys, 70, 0);
    node("n", "", nullptr);
    // The clicks are queued before the dialog is called, since the call returns once the dialog is
    // closed. Each helper takes the time to act and returns the time it ended, and the next action
    // starts 3 later: Import, entry 0 of the list, close.
    const int n = dialog.click(1, kq_testdialog_button(kNode, "Import", 220, 26));
    dialog.click(dialog.select(n + 3, 0) + 3, kq_testdialog_close(kNode));
    EXPECT_EQ(kq_grapheditor_nodeproperty(graph, 0), 0);
    const kq_tgrapheditornode *m = kq_grapheditor_getindexednode(graph, 0);
    EXPECT_EQ(std::string(m->type), "Door");
    EXPECT_EQ(color(m->color), (std::vector<int>{255, 70, 20, 30}));
    EXPECT_EQ(m->bitmap, 0);
    EXPECT_EQ(keysof(m->field), keys);
    EXPECT_NE(m->field, r->field) << "a copy, not the ref's own";
}

TEST_F(GraphProperty, CopyFromANodeWithoutFieldLeavesNoneAndChoosingItselfChangesNothing)
{
    const Keys keys{{"k", "1", "c"}};
    node("n", "old", &keys);
    kq_grapheditor_nodesetcolor(node("from", "room", nullptr), 255, 1, 2, 3);
    const kq_ttestdialogpoint copy = kq_testdialog_button(kNode, "Copy", 251, 26);
    // Reads from the inside out: Copy, then entry 0 of the list, which is the edited node itself,
    // then close.
    dialog.click(dialog.select(dialog.click(1, copy) + 3, 0) + 3, kq_testdialog_close(kNode));
    kq_grapheditor_nodeproperty(graph, 0);
    const kq_tgrapheditornode *m = kq_grapheditor_getindexednode(graph, 0);
    EXPECT_EQ(std::string(m->type), "old");
    EXPECT_EQ(keysof(m->field), keys);
    // Entry 1 is the node named from. It has no field, so the edited node must lose its own and
    // end with null, not with an empty field.
    dialog.click(dialog.select(dialog.click(1, copy) + 3, 1) + 3, kq_testdialog_close(kNode));
    kq_grapheditor_nodeproperty(graph, 0);
    EXPECT_EQ(std::string(m->type), "room");
    EXPECT_EQ(color(m->color), (std::vector<int>{255, 1, 2, 3}));
    EXPECT_EQ(m->field, nullptr);
}

TEST_F(GraphProperty, ACancelledBitmapChoiceLeavesNoBitmap)
{
    bitmap("one", 4, 4);
    // The node starts with bitmap 0, so the -1 at the end shows that cancelling clears the old
    // choice instead of keeping it.
    kq_grapheditor_nodesetbitmap(graph, node("n", "", nullptr), 0);
    const int n = dialog.click(1, kq_testdialog_button(kNode, "Bitmap", 2, 26));
    dialog.click(dialog.selectcancel(n + 3) + 3, kq_testdialog_close(kNode));
    kq_grapheditor_nodeproperty(graph, 0);
    EXPECT_EQ(kq_grapheditor_getindexednode(graph, 0)->bitmap, -1);
}

TEST_F(GraphProperty, TheNodeDialogShowsTheRefsColourOnEveryPass)
{
    ref("door", nullptr, 77);
    kq_tgrapheditornode *m = node("n", "DOOR", nullptr);
    // The node's own colour differs from the ref's. The script does nothing but close the window,
    // so the 77 found afterwards can come just from the dialog applying the refs itself.
    kq_grapheditor_nodesetcolor(m, 255, 1, 1, 1);
    dialog.click(1, kq_testdialog_close(kNode));
    kq_grapheditor_nodeproperty(graph, 0);
    EXPECT_EQ(color(kq_grapheditor_getindexednode(graph, 0)->color), (std::vector<int>{255, 77, 20, 30}));
}

TEST_F(GraphProperty, SetBitmapSizeTakesThePicturesSizeAndDoesNothingWithoutOne)
{
    bitmap("one", 12, 7);
    kq_tgrapheditorevent *e = kq_grapheditor_insertevent(graph);
    kq_grapheditor_eventsetsize(e, 5, 6);
    const kq_ttestdialogpoint set = kq_testdialog_button(kEvent, "Set bitmap size", 61, 25);
    const kq_ttestdialogpoint close = kq_testdialog_button(kEvent, "Close", 274, 25);
    // The event has no bitmap yet, so pressing the button must leave 5 x 6 alone. The second run,
    // with bitmap 0 set, must give 12 x 7.
    dialog.click(dialog.click(1, set) + 3, close);
    EXPECT_EQ(kq_grapheditor_eventproperty(graph, 0), 0);
    EXPECT_EQ(std::vector<int>({e->size[0], e->size[1]}), std::vector<int>({5, 6})) << "bitmap index -1";
    kq_grapheditor_eventsetbitmap(graph, e, 0);
    const int n = dialog.click(1, set);
    dialog.click(n + 3, close);
    kq_grapheditor_eventproperty(graph, 0);
    EXPECT_EQ(std::vector<int>({e->size[0], e->size[1]}), std::vector<int>({12, 7}));
}

TEST_F(GraphProperty, AnIndexNamingNoElementOrACancelledChoiceOpensNothing)
{
    node("n", "", nullptr);
    kq_grapheditor_insertevent(graph);
    struct Case {
        int (*dialog)(kq_tgrapheditor *, int);
        int index;
    };
    // Index -5 is refused at once, unlike -1, which opens a choice list. Event index 1 is one past
    // the single event at 0.
    for (const Case c : {Case{kq_grapheditor_nodeproperty, 99}, Case{kq_grapheditor_nodeproperty, -5},
                         Case{kq_grapheditor_eventproperty, 99}, Case{kq_grapheditor_eventproperty, 1}}) {
        // An unchanged frame count across the call shows that it returned before drawing.
        const int frame = host->framesbegun;
        EXPECT_EQ(c.dialog(graph, c.index), -1) << c.index;
        EXPECT_EQ(host->framesbegun, frame) << "no window was shown";
    }
    // Without a graph the index comes back unchanged: 42 stays 42.
    EXPECT_EQ(kq_grapheditor_nodeproperty(nullptr, 42), 42);
    EXPECT_EQ(kq_grapheditor_eventproperty(nullptr, -1), -1);
    // With -1 the element is picked from a list first; cancelling that list must return -1 without
    // going on to the property window.
    dialog.selectcancel(1);
    EXPECT_EQ(kq_grapheditor_nodeproperty(graph, -1), -1);
    dialog.selectcancel(1);
    EXPECT_EQ(kq_grapheditor_eventproperty(graph, -1), -1);
}

} // namespace
