// The paint tool's load dialog on the toolkit's bench, and the text
// editor's "Bitmap" / "Insert" through it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kq_bitmap.h"
#include "kq_bvale.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_mouse.h"
#include "kq_particle.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_testfiletree.h"
#include "kq_testfileselect.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace fs = std::filesystem;

namespace {

// A load plug-in that names its extension in slot 1.
int xyz()
{
    kq_str_copy(static_cast<char *>(kq_plugin_callbackgetvoidparameter(1)), "xyz");
    return 0;
}
int abc()
{
    kq_str_copy(static_cast<char *>(kq_plugin_callbackgetvoidparameter(1)), "abc");
    return 0;
}

TEST(kq_bvale, the_load_list_offers_the_builtin_formats_then_each_load_plugin_in_order)
{
    kq_plugin_install();
    char list[4096];
    kq_bvale_getloadextensions(list, sizeof list);
    EXPECT_STREQ(list, "bvf,bvo,tga,bmp,dds,gif,iff,lbm,pcx,txc");
    kq_plugin_callbackinsert("kq_bitmap_extensionload", reinterpret_cast<kq_tpluginfunction>(xyz), 1);
    kq_plugin_callbackinsert("kq_bitmap_extensionsave", reinterpret_cast<kq_tpluginfunction>(abc), 1);
    kq_plugin_callbackinsert("KQ_Bitmap_ExtensionLoad", reinterpret_cast<kq_tpluginfunction>(abc), 1);
    kq_bvale_getloadextensions(list, sizeof list);
    EXPECT_STREQ(list, "bvf,bvo,tga,bmp,dds,gif,iff,lbm,pcx,txc,xyz,abc");
    // A short buffer keeps what fits.
    char shortlist[8];
    kq_bvale_getloadextensions(shortlist, sizeof shortlist);
    EXPECT_STREQ(shortlist, "bvf,bvo");
    kq_bvale_getloadextensions(nullptr, 100);
    kq_plugin_uninstall();
}

class kq_bvaleload : public kq_winboxtest {
protected:
    kq_bvaleload() : kq_winboxtest(300) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        tree = std::make_unique<kq_ttestfiletree>("tree");
        root = tree->root;
        kq_bitmap_decrunch(ptr_twinbox.mainmenu);
        kq_bitmap_decrunch(ptr_twinbox.submenuselect);
        file = std::make_unique<kq_ttestfileselect>(host.get());
        kq_str_copy(ptr_tbvale.filename, "old");
        kq_bvale_lend();
        kq_scratchbuffer_purge();
        blocks = liveblocks();
    }
    void TearDown() override
    {
        kq_winbox_setpictureload(nullptr);
        kq_particle_editorsetlend(nullptr);
        kq_scratchbuffer_purge();
        tree.reset();
        kq_winboxtest::TearDown();
    }
    // An 8 x 8 picture saved under the tree.
    void picture(const char *name)
    {
        kq_tbitmap *b = kq_bitmap_create(name, 8, 8, 24);
        kq_bitmap_drawbox(b, 0, 0, 8, 8, 255, 10, 200, 30, 0, 255, 255, 255, 255);
        ASSERT_EQ(kq_bitmap_saveall(b, (root / "tree" / name).c_str()), 0);
        kq_bitmap_free(b);
    }
    std::unique_ptr<kq_ttestfiletree> tree;
    fs::path root;
    std::unique_ptr<kq_ttestfileselect> file;
};

TEST_F(kq_bvaleload, a_cancelled_selector_gives_null_and_keeps_the_remembered_name)
{
    picture("pic.bvf");
    file->cancel(1);
    EXPECT_EQ(kq_bvale_load(), nullptr);
    EXPECT_STREQ(ptr_tbvale.filename, "old");
}

TEST_F(kq_bvaleload, a_chosen_file_is_remembered_before_it_is_read)
{
    picture("pic.bvf");
    std::ofstream(root / "tree" / "bad.bvf", std::ios::binary) << "not a picture";
    // The selector lists the first extension's files: "bad.bvf", then "pic.bvf".
    file->row(1, 1);
    kq_tbitmap *b = kq_bvale_load();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(kq_bitmap_getsizex(b), 8);
    EXPECT_STREQ(ptr_tbvale.filename, "pic.bvf");
    kq_bitmap_free(b);
    file->row(1, 0);
    EXPECT_EQ(kq_bvale_load(), nullptr);
    EXPECT_STREQ(ptr_tbvale.filename, "bad.bvf") << "an unreadable file is remembered too";
}

TEST_F(kq_bvaleload, the_text_editor_inserts_the_chosen_picture_replacing_one_of_the_same_name)
{
    picture("pic.bvf");
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    ASSERT_NE(doc, nullptr);
    file->row(1, 0);
    EXPECT_EQ(kq_winbox_texteditorinsertpicture(doc), 0);
    ASSERT_EQ(kq_winbox_texteditorgetnbbitmap(doc), 1);
    kq_tbitmap *first = kq_winbox_texteditorgetptrbitmap(doc, 0);
    ASSERT_NE(first, nullptr);
    const std::string name = kq_bitmap_getname(first);
    file->row(1, 0);
    EXPECT_EQ(kq_winbox_texteditorinsertpicture(doc), 0);
    EXPECT_EQ(kq_winbox_texteditorgetnbbitmap(doc), 1) << "the same name is replaced";
    EXPECT_STREQ(kq_bitmap_getname(kq_winbox_texteditorgetptrbitmap(doc, 0)), name.c_str());
    // Cancelled: nothing changes.
    file->cancel(1);
    EXPECT_EQ(kq_winbox_texteditorinsertpicture(doc), -1);
    EXPECT_EQ(kq_winbox_texteditorgetnbbitmap(doc), 1);
    EXPECT_EQ(kq_winbox_texteditorinsertpicture(nullptr), -1);
    kq_winbox_texteditorfree(doc);
}

// The menu item itself, in a text editor's window: "Bitmap" is the fifth
// title of its bar, "Insert" its first row.
TEST_F(kq_bvaleload, the_text_editors_bitmap_insert_item_asks_and_inserts)
{
    picture("pic.bvf");
    // A first view shown and released: what the toolkit keeps of it stays.
    kq_twbtexteditor *warm = kq_winbox_texteditornew();
    kq_winbox_texteditorcreate("Text", &warm, 0, 0, 60, 20, 0, 0);
    kq_winbox_texteditordisplay(warm);
    kq_winbox_texteditorrelease(warm);
    kq_winbox_texteditorfree(warm);
    kq_scratchbuffer_purge();
    blocks = liveblocks();
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    kq_winbox_texteditorcreate("Text", &doc, 0, 0, 60, 20, 0, 0);
    ASSERT_NE(doc->view.window, nullptr);
    const kq_twbwindow *w = doc->view.window;
    const int fw = kq_winbox_getfontsizex(2), fh = kq_winbox_getfontsizey(2);
    const int at = w->posx + w->bordersize + 5 + 4 * (7 * fw + 3);
    const int bar = w->posy + w->headsize;
    file->click(2, at + 4, bar + 2);
    file->click(4, at + 20, bar + fh + 4 + 10 + fh / 2);
    file->row(8, 0);
    for (int frame = 0; frame < 16; frame++) {
        kq_winbox_texteditordisplay(doc);
        kq_mouse_displaydynamic();
        kq_winbox_texteditormanage(&doc);
    }
    EXPECT_EQ(kq_winbox_texteditorgetnbbitmap(doc), 1);
    EXPECT_STREQ(ptr_tbvale.filename, "pic.bvf");
    kq_winbox_texteditorrelease(doc);
    kq_winbox_texteditorfree(doc);
}

} // namespace
