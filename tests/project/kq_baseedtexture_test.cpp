#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseedtexture.h"
#include "kq_bitmap.h"
#include "kq_material3d.h"
#include "kq_testidewindow.h"
#include "kq_testprinted.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"
#include "kq_world3d.h"

namespace {

constexpr kq_ttestdialogsize kEditor{"Texture editor", 289, 174};
constexpr kq_ttestdialogsize kMaterial{"Material property", 200, 88};
constexpr kq_ttestdialogsize kConsole{"Winbox console", 298, 195};

// The paint tool's stand-in: what it does to the copy it gets.
kq_tbitmap *(*painter)(kq_tbitmap *) = nullptr;
kq_tbitmap *painted = nullptr;
kq_tbitmap *paint(kq_tbitmap *copy)
{
    painted = copy;
    return painter(copy);
}

// A window start with the editor's level, whose world holds no texture
// until the test adds its own.
class kq_baseedtexturetest : public kq_testidewindow {
protected:
    // The imports' progress windows take their frames.
    kq_baseedtexturetest() : kq_testidewindow(600) {}
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        level = kq_base_new();
        kq_base_insertworld3d(level, kq_world3d_new("w"));
        kq_baseed_setptrbase(level);
        kq_winbox_setpictureedit(paint);
    }
    void TearDown() override
    {
        kq_winbox_setpictureedit(nullptr);
        kq_baseed_exit();
        kq_testidewindow::TearDown();
    }
    // A world texture of its own colour (not a base bitmap); the world's record.
    kq_tbitmap *worldtexture(const char *name, int side, int bits, int r, int g, int b)
    {
        kq_tbitmap *picture = kq_bitmap_create(name, side, side, bits);
        kq_bitmap_drawbox(picture, 0, 0, side, side, 255, r, g, b, 0, 255, 255, 255, 255);
        kq_tworld3d *world = kq_base_getworld3d(level);
        kq_tmaterial3d *m = kq_material3d_new();
        m->bitmap = picture; // as made: no check
        kq_world3d_insertmaterial3d(world, m);
        kq_tbitmap *cell = kq_material3d_getbitmap(m);
        kq_world3d_deletematerial3d(world, m);
        return cell;
    }
    static std::vector<int> pixels(kq_tbitmap *b)
    {
        std::vector<int> out;
        for (int y = 0; y < kq_bitmap_getsizey(b); y++)
            for (int x = 0; x < kq_bitmap_getsizex(b); x++) {
                int a = 0, r = 0, g = 0, bl = 0;
                kq_bitmap_getpixel(b, x, y, &a, &r, &g, &bl);
                out.push_back((r << 16) | (g << 8) | bl);
            }
        return out;
    }
    bool printed(const std::string &line) const { return kq_testprinted(capture.console, line); }
    static kq_ttestdialogpoint box(int k)
    {
        const int xs[] = {2, 71, 140, 209};
        const kq_ttestdialogrect r = kq_testdialog_probe(kEditor, [&](kq_twbwindow *w) {
            kq_winbox_windowcreateboxressource(w, "Box", "", xs[k % 4], k < 4 ? 10 : 97, 64, 64, 0);
            return "Box";
        });
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
    kq_tbase *level = nullptr;
};

// A 256 x 256 texture with alpha and, without, its s3tc half.
TEST_F(kq_baseedtexturetest, the_statistic_sums_each_format_the_world_would_need)
{
    kq_tbitmap *t = worldtexture("glass", 256, 32, 10, 20, 30);
    ASSERT_NE(kq_bitmap_isalphapresentfast(t), 0);
    dialog.click(3, kq_testdialog_button(kConsole, "Close", 272, 183));
    kq_baseed_texturestatistic(level);
    const std::string stored = std::to_string(kq_bitmap_getsize(t) + 1536);
    for (const std::string &line :
         {std::string("Number of textures: 1"), "Texture size in system memory: " + stored,
          std::string("Texture size 4 bits in video memory: 33792"),
          std::string("Texture size 8 bits in video memory: 65600"),
          std::string("Texture size 16 bits in video memory: 131072"),
          std::string("Texture size s3tc in video memory: 65536"),
          std::string("Texture size 32 bits in video memory: 262144")})
        EXPECT_TRUE(printed(line)) << line;
    kq_bitmap_convert(t, 24);
    ASSERT_EQ(kq_bitmap_isalphapresentfast(t), 0);
    capture.console.clear();
    dialog.click(host->framesbegun + 3, kq_testdialog_button(kConsole, "Close", 272, 183));
    kq_baseed_texturestatistic(level);
    EXPECT_TRUE(printed("Texture size s3tc in video memory: 32768"));
}

TEST_F(kq_baseedtexturetest, a_thumbnails_three_lines_are_cut_at_17_characters)
{
    worldtexture("a_rather_long_texture_name", 64, 32, 1, 2, 3);
    kq_tbitmap *t = worldtexture("plain", 128, 24, 1, 2, 3);
    kq_bitmap_crunch(t, 3);
    char name[512], format[512], size[512];
    kq_baseed_texturelines(level, 0, name, format, size);
    EXPECT_STREQ(name, "a_rather_long_tex");
    EXPECT_STREQ(format, "64*64*32*0*argb");
    kq_baseed_texturelines(level, 1, name, format, size);
    EXPECT_STREQ(format, "128*128*24*3*rgb");
    EXPECT_EQ(std::string(size), std::to_string(kq_bitmap_getsize(t) + 1536));
}

// Export then import as tga through a directory: the pixels come back, the
// world textures in their own records, the base's bitmaps in new ones.
TEST_F(kq_baseedtexturetest, export_then_import_restores_the_pixels_world_records_kept_base_ones_new)
{
    kq_tbitmap *brick = worldtexture("brick", 32, 24, 200, 10, 10);
    kq_bitmap_setname(brick, "dir/brick");
    kq_tbitmap *moss = worldtexture("moss", 16, 24, 10, 200, 10);
    kq_base_insertbitmap(level, kq_bitmap_create("logo", 8, 8, 24));
    kq_tbitmap *logo = kq_base_getnamedbitmap(level, "logo");
    kq_bitmap_drawbox(logo, 0, 0, 8, 8, 255, 1, 2, 250, 0, 255, 255, 255, 255);
    const std::vector<int> was[] = {pixels(brick), pixels(moss), pixels(logo)};
    std::filesystem::create_directory("out");
    std::filesystem::current_path("out");
    kq_baseed_textureexport(level, ".tga");
    EXPECT_TRUE(std::filesystem::exists("brick.tga")) << "the file-name part alone";
    EXPECT_TRUE(std::filesystem::exists("moss.tga"));
    for (kq_tbitmap *b : {brick, moss, logo})
        kq_bitmap_drawbox(b, 0, 0, 64, 64, 255, 0, 0, 0, 0, 255, 255, 255, 255);
    std::filesystem::remove("moss.tga");
    capture.console.clear();
    kq_baseed_textureimport(level, ".tga");
    EXPECT_EQ(pixels(brick), was[0]);
    EXPECT_NE(pixels(moss), was[1]) << "its file is gone";
    EXPECT_TRUE(printed("Importing textures..."));
    EXPECT_TRUE(printed("brick.tga"));
    EXPECT_TRUE(printed("Warning, texture not found: moss.tga"));
    EXPECT_EQ(kq_material3d_getbitmap(kq_world3d_getindexedmaterial3d(kq_base_getworld3d(level), 0)), brick)
        << "the world keeps the record";
    // A base bitmap's picture is the world's cell: the new picture goes
    // into it, so the world holds nothing freed (the sanitizer sees the
    // teardown's free of every cell).
    kq_tbitmap *now = kq_base_getnamedbitmap(level, "logo");
    EXPECT_EQ(now, logo);
    EXPECT_EQ(pixels(now), was[2]);
    EXPECT_EQ(kq_world3d_getnbmaterial3d(kq_base_getworld3d(level)), 3);
}

// A cancelled format or directory selector does nothing; chosen, the files
// go where the directory selector left the current directory.
TEST_F(kq_baseedtexturetest, a_cancelled_selector_ends_import_and_export_with_nothing_done)
{
    kq_tbitmap *brick = worldtexture("brick", 16, 24, 200, 10, 10);
    std::filesystem::create_directory("out");
    std::ofstream("out/marker.txt") << "x";
    std::filesystem::current_path("out");
    dialog.selectcancel(3);
    kq_baseed_textureexportall(level);
    int n = dialog.select(host->framesbegun + 3, 2);
    dialog.click(n, kq_testdialog_close(kq_testdialog_fileselector));
    kq_baseed_textureexportall(level);
    EXPECT_FALSE(std::filesystem::exists("brick.tga")) << "the directory selector cancelled";
    // Format "Tga" (row 2), then the file of the directory: written there.
    n = dialog.select(host->framesbegun + 3, 2);
    dialog.file(n, 0);
    kq_baseed_textureexportall(level);
    EXPECT_TRUE(std::filesystem::exists("brick.tga"));
    // The import likewise: cancelled twice, then chosen.
    kq_bitmap_drawbox(brick, 0, 0, 16, 16, 255, 0, 0, 0, 0, 255, 255, 255, 255);
    dialog.selectcancel(host->framesbegun + 3);
    kq_baseed_textureimportall(level);
    n = dialog.select(host->framesbegun + 3, 2);
    dialog.click(n, kq_testdialog_close(kq_testdialog_fileselector));
    kq_baseed_textureimportall(level);
    EXPECT_EQ(pixels(brick)[0], 0);
    n = dialog.select(host->framesbegun + 3, 2);
    dialog.file(n, 0);
    kq_baseed_textureimportall(level);
    EXPECT_EQ(pixels(brick)[0], (200 << 16) | (10 << 8) | 10);
}

// The editor over three textures: boxes 0 to 2 show them, the others are
// empty; a box click opens its material's dialog (its "Dynamic" ticked
// there); the scroller's step of 4 stops at the last texture.
TEST_F(kq_baseedtexturetest, three_textures_fill_three_boxes_and_a_click_opens_the_material)
{
    worldtexture("red", 32, 24, 255, 0, 0);
    worldtexture("green", 32, 24, 0, 255, 0);
    worldtexture("blue", 32, 24, 0, 0, 255);
    const kq_ttestdialogrect dynamic = kq_testdialog_probe(kMaterial, [](kq_twbwindow *w) {
        int value = 0;
        kq_winbox_windowcreatecheckboxressource(w, "Dynamic", "Dynamic", 97, 47, 0, 1, &value, 0);
        return "Dynamic";
    });
    const kq_ttestdialogrect scroller = kq_testdialog_probe(kEditor, [](kq_twbwindow *w) {
        static int zero = 0, max = 3, first = 0, target = 0;
        kq_winbox_windowcreatevscrollerressource(w, "Name", "", 278, 10, 0, &zero, &max, 4, &first, &target, 0);
        return "Name";
    });
    int n = dialog.click(3, box(1));
    n = dialog.click(n + 3, {dynamic.x + 4, dynamic.y + 4});
    n = dialog.click(n + 3, kq_testdialog_close(kMaterial));
    present->frames.clear();
    // The page zone above the lower arrow: one step of 4.
    n = dialog.click(n + 3, {scroller.x + scroller.w / 2, scroller.y + scroller.h - 38});
    dialog.click(n + 10, kq_testdialog_close(kEditor));
    kq_baseed_textureeditor(level);
    kq_tworld3d *world = kq_base_getworld3d(level);
    EXPECT_EQ((std::vector<int>{kq_material3d_isdynamic(kq_world3d_getindexedmaterial3d(world, 0)),
                                kq_material3d_isdynamic(kq_world3d_getindexedmaterial3d(world, 1)),
                                kq_material3d_isdynamic(kq_world3d_getindexedmaterial3d(world, 2))}),
              (std::vector<int>{0, 1, 0}));
    ASSERT_GE(present->frames.size(), 2U);
    auto at = [&](const kq_ttestframe &f, int k) {
        // Beside the middle, where the pointer is drawn.
        const kq_ttestdialogpoint p = box(k);
        return static_cast<int>(f.pixels[static_cast<size_t>(p.y - 30) * f.width + p.x - 30]);
    };
    const kq_ttestframe &before = present->frames.front(), &after = present->frames.back();
    const int red = kq_bitmap_pixelconvert24to16(255, 0, 0), green = kq_bitmap_pixelconvert24to16(0, 255, 0),
              blue = kq_bitmap_pixelconvert24to16(0, 0, 255);
    EXPECT_EQ((std::vector<int>{at(before, 0), at(before, 1), at(before, 2)}), (std::vector<int>{red, green, blue}));
    // The empty boxes show the window's gradient, the same along a row.
    for (int k = 3; k < 8; k++) {
        EXPECT_EQ(at(before, k), at(before, k < 4 ? 3 : 4)) << "box " << k;
        for (int c : {red, green, blue})
            EXPECT_NE(at(before, k), c) << "box " << k << " is empty";
    }
    EXPECT_EQ((std::vector<int>{at(after, 0), at(after, 1)}), (std::vector<int>{blue, at(before, 3)}))
        << "scrolled to the last texture, not past it";
}

// No world, no texture: nothing opens.
TEST_F(kq_baseedtexturetest, the_editor_needs_a_world_with_a_texture)
{
    const int frames = host->framesbegun;
    kq_baseed_textureeditor(level);
    kq_baseed_textureeditor(nullptr);
    kq_baseed_edittexture(level, -1);
    kq_baseed_edittexture(nullptr, 0);
    EXPECT_EQ(host->framesbegun, frames);
}

kq_tbitmap *repaint(kq_tbitmap *copy)
{
    // The picture given stays the caller's.
    EXPECT_NE(copy, nullptr);
    kq_tbitmap *out = kq_bitmap_create("painted", 8, 8, 24);
    kq_bitmap_drawbox(out, 0, 0, 8, 8, 255, 0, 0, 255, 0, 255, 255, 255, 255);
    return out;
}
kq_tbitmap *nothing(kq_tbitmap *)
{
    return nullptr;
}

// Ok merges the painted picture in place: the record and its name stay;
// Cancel, or a paint tool giving nothing, changes nothing.
TEST_F(kq_baseedtexturetest, the_edit_merges_on_ok_keeping_record_and_name_and_cancel_changes_nothing)
{
    worldtexture("first", 16, 24, 1, 1, 1);
    kq_tbitmap *t = worldtexture("stone", 16, 24, 9, 9, 9);
    const std::vector<int> was = pixels(t);
    painter = repaint;
    dialog.request(3, false);
    kq_baseed_edittexture(level, 1);
    EXPECT_NE(painted, t) << "the tool works on a copy";
    EXPECT_EQ(pixels(t), was);
    int n = dialog.select(host->framesbegun + 3, 1);
    dialog.request(n + 3, true);
    kq_baseed_edittexture(level, -1);
    EXPECT_EQ(kq_material3d_getbitmap(kq_world3d_getindexedmaterial3d(kq_base_getworld3d(level), 1)), t);
    EXPECT_STREQ(kq_bitmap_getname(t), "stone");
    EXPECT_EQ(kq_bitmap_getsizex(t), 8);
    EXPECT_EQ(pixels(t), std::vector<int>(64, 255));
    painter = nothing;
    const int frames = host->framesbegun;
    kq_baseed_edittexture(level, 1);
    EXPECT_EQ(host->framesbegun, frames) << "no question without a picture";
    kq_winbox_setpictureedit(nullptr);
    kq_baseed_edittexture(level, 1);
    EXPECT_EQ(kq_bitmap_getsizex(t), 8);
}

} // namespace
