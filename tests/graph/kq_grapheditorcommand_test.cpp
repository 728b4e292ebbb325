// The graph file commands on the toolkit's bench: the file selector
// clicked through the scripted host, null present.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_grapheditor.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_testfileselect.h"
#include "kq_testfiletree.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"

namespace fs = std::filesystem;

namespace {

// Drives the editor's save, save-as and load commands against a scratch file tree, with the clicks
// on the file selector queued before each command is called. The commands share one piece of
// global state, the file name in ptr_tglobalgrapheditor, which set-up and tear-down both empty so
// that no test inherits a name. Set-up also counts the live blocks once the pools are purged, and
// each test frees the graphs it makes or loads.
class GraphCommands : public kq_winboxtest {
protected:
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        tree = std::make_unique<kq_ttestfiletree>("tree");
        // Each skin entry points at a bitmap member of ptr_twinbox. Unpacking them here puts the
        // memory this takes ahead of the block count.
        for (const kq_twinboxskin &skin : kq_winbox_skin)
            kq_bitmap_decrunch(ptr_twinbox.*skin.slot);
        file = std::make_unique<kq_ttestfileselect>(host.get());
        ptr_tglobalgrapheditor.filename[0] = 0;
        // Streams and scratch blocks wait in pools until a purge: none
        // before the count.
        kq_stream_purgeall();
        kq_scratchbuffer_purge();
        blocks = liveblocks();
    }
    void TearDown() override
    {
        ptr_tglobalgrapheditor.filename[0] = 0;
        kq_stream_purgeall();
        kq_scratchbuffer_purge();
        // The selector script was built on host, so it goes before the base tear-down runs.
        file.reset();
        tree.reset();
        kq_winboxtest::TearDown();
    }
    fs::path at(const char *name) const { return tree->root / "tree" / name; }
    std::unique_ptr<kq_ttestfiletree> tree;
    std::unique_ptr<kq_ttestfileselect> file;
};

TEST_F(GraphCommands, SaveAsBacksTheChosenFileUpAndRemembersItsName)
{
    writeall(at("a.grp"), "old");
    kq_tgrapheditor *g = kq_grapheditor_new();
    kq_grapheditor_setname(g, "menu");
    // Queued first, because the save-as below runs the selector itself. Row 0 is a.grp, as the
    // name check further down confirms.
    file->row(2, 0);
    kq_grapheditor_editorsaveas(g);
    EXPECT_EQ(readall(at("a.grp.bak")), "old");
    EXPECT_EQ(fs::path(ptr_tglobalgrapheditor.filename).filename(), "a.grp");
    kq_tgrapheditor *back = kq_grapheditor_load(at("a.grp").c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(kq_grapheditor_getname(back), "menu");
    kq_grapheditor_free(back);
    // Save writes the remembered file without asking.
    kq_grapheditor_setname(g, "again");
    // No selector input is queued for this save, so the target can only come from the name save-as
    // stored.
    kq_grapheditor_editorsave(g);
    back = kq_grapheditor_load(at("a.grp").c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(kq_grapheditor_getname(back), "again");
    kq_grapheditor_free(back);
    kq_grapheditor_free(g);
}

TEST_F(GraphCommands, ACancelledDialogChangesNothing)
{
    writeall(at("a.grp"), "old");
    kq_tgrapheditor *g = kq_grapheditor_new();
    kq_tbitmap *b = kq_bitmap_create("b", 4, 4, 16);
    kq_grapheditor_insertbitmap(g, b);
    // The returned frame number lets the second cancel be queued after this one, for the load.
    int n = file->cancel(2);
    kq_grapheditor_editorsaveascompressed(g);
    EXPECT_EQ(kq_bitmap_getcrunch(b), 0) << "nothing packed";
    EXPECT_EQ(readall(at("a.grp")), "old");
    EXPECT_FALSE(fs::exists(at("a.grp.bak")));
    EXPECT_STREQ(ptr_tglobalgrapheditor.filename, "");
    file->cancel(n + 2);
    EXPECT_EQ(kq_grapheditor_editorload(), nullptr);
    EXPECT_STREQ(ptr_tglobalgrapheditor.filename, "");
    kq_grapheditor_free(g);
}

TEST_F(GraphCommands, CompressedSaveAsPacksEveryBitmapAfterTheDialog)
{
    // The packers keep their tables once made: made before the count.
    kq_tbitmap *warm = kq_bitmap_create("w", 4, 4, 16);
    kq_bitmap_crunch(warm, kq_bitmap_crunchbest);
    kq_bitmap_free(warm);
    kq_stream_purgeall();
    kq_scratchbuffer_purge();
    // Replaces the count from set-up, which was taken before the packers had their tables.
    blocks = liveblocks();
    kq_tgrapheditor *g = kq_grapheditor_new();
    kq_tbitmap *b = kq_bitmap_create("b", 4, 4, 16);
    kq_grapheditor_insertbitmap(g, b);
    // Puts s.grp in the tree, so the selector has a file to choose and the save has one to back
    // up.
    kq_grapheditor_save(g, at("s.grp").c_str());
    file->row(2, 0);
    kq_grapheditor_editorsaveascompressed(g);
    // Checked while g is alive: b was handed to the graph and is not freed separately.
    EXPECT_NE(kq_bitmap_getcrunch(b), 0);
    EXPECT_TRUE(fs::exists(at("s.grp.bak")));
    kq_grapheditor_free(g);
}

TEST_F(GraphCommands, LoadRemembersTheChosenName)
{
    kq_tgrapheditor *g = kq_grapheditor_new();
    kq_grapheditor_setname(g, "saved");
    kq_grapheditor_save(g, at("s.grp").c_str());
    // Freed before the load, so the name "saved" can only come from the file.
    kq_grapheditor_free(g);
    file->row(2, 0);
    kq_tgrapheditor *back = kq_grapheditor_editorload();
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(kq_grapheditor_getname(back), "saved");
    EXPECT_EQ(fs::path(ptr_tglobalgrapheditor.filename).filename(), "s.grp");
    kq_grapheditor_free(back);
}

} // namespace
