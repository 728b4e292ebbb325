/*
 * Runs the level-wide tools that halve animations, shrink or recolour textures, import pictures
 * from disk and rebuild render geometry, and compares what they print and leave behind. A test
 * builds its textures and models, empties the captured console, runs one tool, then checks the
 * console lines and the changed data. Draining the console first matters because building the data
 * may print too, and the expected lines must match exactly. Pictures shown by the base are also
 * records of the world, so several tests check that both still point to the same bitmap
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_geom.h"
#include "kq_material3d.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_testlevel.h"
#include "kq_testscn3d.h"
#include "kq_world3d.h"

namespace {

using lines = std::vector<std::string>;

// A material loop on the console: an empty line, the heading, the progress
// at 0, then each material's lines after the step that comes before it
// (only a changed value is shown), and the progress at 100.
lines loop(const std::string &heading, const std::vector<lines> &materials)
{
    // An empty list gives just the heading, 0 and 100, since the loop below, and with it the
    // division by n, does not run.
    lines out = {"", heading, "0 per cent - " + heading};
    const int n = static_cast<int>(materials.size());
    int shown = 0;
    for (int i = 0; i < n; i++) {
        // Progress counts in 256ths and is turned into per cent when shown. With three materials
        // the values are 0, 85 and 170, so 33 per cent is printed before the second material and
        // 66 before the third, both rounded down.
        if (256 * i / n != shown) {
            shown = 256 * i / n;
            out.push_back(std::to_string(shown * 100 >> 8) + " per cent - " + heading);
        }
        out.insert(out.end(), materials[static_cast<size_t>(i)].begin(), materials[static_cast<size_t>(i)].end());
    }
    out.push_back("100 per cent - " + heading);
    return out;
}

lines operator+(lines a, const lines &b)
{
    // The first list is taken by value, so appending to it leaves the caller's list as it was.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A picture whose every pixel tells its place: x in red, y in green.
kq_tbitmap *gradient(const char *name, int side, int bits, int blue = 0)
{
    kq_tbitmap *b = kq_bitmap_create(name, side, side, bits);
    kq_bitmap_setname(b, name);
    // The side must be above 1, or the division by side - 1 fails. At side 64 the colours run from
    // 0 to 255 in steps of about 4, so a shifted, swapped or shrunken picture gives other pixels.
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            kq_bitmap_setpixel(b, x, y, 255, x * 255 / (side - 1), y * 255 / (side - 1), blue);
    return b;
}

std::vector<int> pixels(kq_tbitmap *b)
{
    // Row by row, so two lists are equal only when the pictures hold the same colours in the same
    // order. The alpha is read but left out of the packed value.
    std::vector<int> out;
    for (int y = 0; y < kq_bitmap_getsizey(b); y++)
        for (int x = 0; x < kq_bitmap_getsizex(b); x++) {
            int a = 0, r = 0, g = 0, bl = 0;
            kq_bitmap_getpixel(b, x, y, &a, &r, &g, &bl);
            out.push_back(r << 16 | g << 8 | bl);
        }
    return out;
}

class kq_basetoolstest : public kq_testlevel {
protected:
    // The console lines since the last call.
    lines taken()
    {
        lines out = capture.console;
        capture.console.clear();
        return out;
    }
    // A world cell of its own (not a base bitmap); the world's record.
    static kq_tbitmap *worldtexture(kq_tworld3d *world, kq_tbitmap *bitmap)
    {
        // The material is just the way in: the bitmap is read back after the insertion, because
        // the world may hold it in a record of its own, and the material is then deleted. The
        // texture still counts among the world's materials afterwards.
        kq_tmaterial3d *m = kq_material3d_new();
        kq_material3d_setbitmap(m, bitmap);
        kq_world3d_insertmaterial3d(world, m);
        kq_tbitmap *cell = kq_material3d_getbitmap(m);
        kq_world3d_deletematerial3d(world, m);
        return cell;
    }
    kq_tbitmap *worldtexture(kq_tbitmap *bitmap) { return worldtexture(level->world, bitmap); }
    // A model whose skin has levels 0 to 2 of one object each, clips of
    // the given key counts, and the three speeds of every level set.
    kq_tmodel *animated(const char *name, const std::vector<int> &clips)
    {
        // The lvod prefixes spread the objects over the skin's levels, so each of the three levels
        // has a scene that can carry speeds.
        kq_tmodel *model = kq_base_getindexedmodel(level, kq_base_insertmodel(level, name));
        model->skin = kq_skin_new();
        kq_skin_setscn3d(level->world, model->skin, kq_testscn3d_bare({"lvod0_body", "lvod1_body", "lvod2_body"}));
        for (size_t c = 0; c < clips.size(); c++) {
            kq_tscn3d *a = kq_testscn3d_bare({"body"});
            // Key k is placed at time k, so a clip given as 6 has keys at 0 to 5 and reports a
            // size of 6.
            for (int k = 0; k < clips[c]; k++) {
                const kq_tquatern key{float(k), 0, 0, 0, 0, 0, 1};
                kq_obj3d_insertquaternanim(&a->obj3d[0], k, &key);
            }
            kq_scn3d_updatenbmaxanim(a);
            kq_skin_insertanim(model->skin, a, ("clip" + std::to_string(c)).c_str());
            // The clip's scene is released right after the insertion, while sizes() still reads
            // the clip from the skin later.
            kq_scn3d_free(a);
        }
        for (int lod = 0; lod < 3; lod++) {
            kq_tscn3d *s = kq_skin_getscn3d(model->skin, lod);
            kq_scn3d_setcameraspeed(s, 256);
            kq_scn3d_setquaternspeed(s, 512);
            // 1025 is odd on purpose of the check: halving must give 512, which shows that the
            // speeds are rounded down.
            kq_scn3d_setmorphspeed(s, 1025);
        }
        return model;
    }
    static std::vector<uint32_t> speeds(kq_tmodel *model)
    {
        // Nine values, three for each level in the order camera, quaternion, morph, so a level
        // that was missed shows up by its place in the list.
        std::vector<uint32_t> out;
        for (int lod = 0; lod < 3; lod++) {
            kq_tscn3d *s = kq_skin_getscn3d(model->skin, lod);
            out.insert(out.end(), {kq_scn3d_getcameraspeed(s), kq_scn3d_getquaternspeed(s), kq_scn3d_getmorphspeed(s)});
        }
        return out;
    }
    static std::vector<int> sizes(kq_tmodel *model)
    {
        std::vector<int> out;
        for (int i = 0; i < kq_skin_getnbanim(model->skin); i++)
            out.push_back(kq_skin_getanimsize(model->skin, i));
        return out;
    }
};

TEST_F(kq_basetoolstest, only_clips_longer_than_2_and_the_minimum_are_halved_and_then_every_scene_slows_down)
{
    // With a minimum of 6, walker's clips of 2 and 6 keys are refused with a warning and only the
    // one of 10 is halved. Neither of idler's clips is long enough.
    kq_tmodel *walker = animated("walker", {2, 6, 10});
    kq_tmodel *idler = animated("idler", {2, 3});
    kq_base_insertmodel(level, "bare"); // no skin
    taken();
    kq_base_optimizeanim(level, 6);
    EXPECT_EQ(taken(), (lines{"Optimizing model animation...", "Optimizing model animation: walker",
                              "Warning, invalid animation optimization found: 0",
                              "Warning, invalid animation optimization found: 1", "Optimizing model animation: idler",
                              "Warning, invalid animation optimization found: 0",
                              "Warning, invalid animation optimization found: 1", "Optimizing model animation: bare",
                              "Operation done"}));
    EXPECT_EQ(sizes(walker), (std::vector<int>{2, 6, 5}));
    // One halved clip is enough to slow all three levels: 256, 512 and 1025 become 128, 256 and
    // 512. Idler, where nothing was halved, keeps its speeds below.
    EXPECT_EQ(speeds(walker), (std::vector<uint32_t>{128, 256, 512, 128, 256, 512, 128, 256, 512}));
    EXPECT_EQ(sizes(idler), (std::vector<int>{2, 3}));
    EXPECT_EQ(speeds(idler), (std::vector<uint32_t>{256, 512, 1025, 256, 512, 1025, 256, 512, 1025}));
    // A minimum below 2 still keeps the two-key clip.
    kq_base_optimizeanim(level, 0);
    // The clip of 3 keys becomes 2, so an odd count is rounded up, and the speeds follow because
    // this time a clip was halved.
    EXPECT_EQ(sizes(idler), (std::vector<int>{2, 2}));
    EXPECT_EQ(speeds(idler)[0], 128u);
    taken();
    kq_base_optimizeanim(nullptr, 6);
    EXPECT_TRUE(taken().empty());
}

TEST_F(kq_basetoolstest, textures_are_divided_by_the_shift_and_reduced_below_256_colours_each_record_once)
{
    const struct {
        int shift, colours;
        int side;     // after
        int maxcolor; // at most, 0: every pixel kept
    } rows[] = {
        {1, 256, 32, 0},  // halved
        {33, 256, 32, 0}, // the shift is taken AND 31
        {3, 256, 8, 0},
        {0, 16, 64, 16},
        {1, 4, 32, 4},
    };
    // Each row gets a base of its own, since the tool changes the pictures in place and a second
    // row would start from the results of the first.
    for (const auto &r : rows) {
        const std::string what = std::to_string(r.shift) + " " + std::to_string(r.colours);
        kq_tbase *l = kq_base_new();
        // One picture is known to the world alone and the other also to the base, so both ways
        // into the tool are covered.
        kq_tbitmap *brick = worldtexture(l->world, gradient("brick", 64, 24));
        kq_base_insertbitmap(l, gradient("sky", 64, 24, 200));
        kq_tbitmap *sky = kq_base_getindexedbitmap(l, 0);
        // The empty world's own texture first.
        ASSERT_EQ(kq_world3d_getnbmaterial3d(l->world), 3) << what;
        taken();
        kq_base_optimizetexture(l, r.shift, r.colours);
        // The second loop lists nothing because sky was already handled as a world record. Handled
        // twice, a shift of 1 would leave it with a side of 16 instead of 32.
        EXPECT_EQ(taken(), loop("Optimizing world3d textures...", {{"dummy"}, {"brick"}, {"sky"}}) +
                               loop("Optimizing base textures...", {}))
            << what;
        for (kq_tbitmap *b : {brick, sky}) {
            EXPECT_EQ(kq_bitmap_getsizex(b), r.side) << what << " " << b->name;
            EXPECT_EQ(kq_bitmap_getsizey(b), r.side) << what << " " << b->name;
            if (r.maxcolor != 0) {
                EXPECT_LE(kq_bitmap_getnbcolor(b), r.maxcolor) << what << " " << b->name;
                // The lower bound keeps a picture that was flattened to one colour from passing as
                // a good reduction.
                EXPECT_GE(kq_bitmap_getnbcolor(b), 2) << what << " " << b->name;
            }
        }
        EXPECT_EQ(kq_base_getindexedbitmap(l, 0), sky) << "the base shows its world cell";
        kq_base_free(l);
    }
}

TEST_F(kq_basetoolstest, shift_0_with_256_colours_only_unpacks_and_checks)
{
    kq_tbitmap *brick = worldtexture(gradient("brick", 32, 24));
    // A non-square picture is what the check squares.
    kq_tbitmap *wide = kq_bitmap_create("wide", 64, 32, 24);
    kq_tmaterial3d *m = kq_material3d_new();
    // The field is written directly instead of through the setter that worldtexture() uses, so the
    // picture enters the world just as it was created, 64 by 32.
    m->bitmap = wide;
    kq_world3d_insertmaterial3d(level->world, m);
    kq_world3d_deletematerial3d(level->world, m);
    // Taken before the picture is crunched, so the comparison at the end covers packing and
    // unpacking together.
    const std::vector<int> before = pixels(brick);
    kq_bitmap_crunch(brick, 3);
    // Without this the later check for the raw state could pass on a picture that had not been
    // packed at all.
    ASSERT_NE(kq_bitmap_getcrunch(brick), kq_bitmap_crunchraw);
    taken();
    kq_base_optimizetexture(level, 0, 256);
    EXPECT_EQ(taken(), loop("Optimizing world3d textures...", {{"dummy"}, {"brick"}, {"wide"}}) +
                           loop("Optimizing base textures...", {}));
    EXPECT_EQ(kq_bitmap_getcrunch(brick), kq_bitmap_crunchraw);
    EXPECT_EQ(pixels(brick), before);
    // Index 2 follows dummy and brick. The bitmap is asked of the world again instead of using the
    // old pointer, as squaring may have put another picture in the record.
    kq_tbitmap *cell = kq_material3d_getbitmap(kq_world3d_getindexedmaterial3d(level->world, 2));
    EXPECT_EQ(kq_bitmap_getsizex(cell), 32);
    EXPECT_EQ(kq_bitmap_getsizey(cell), 32);
    kq_base_optimizetexture(nullptr, 1, 16);
    EXPECT_TRUE(taken().empty());
}

TEST_F(kq_basetoolstest, import_takes_the_pictures_it_finds_inside_the_directory_and_keeps_the_records)
{
    const std::filesystem::path tmp = std::filesystem::temp_directory_path();
    const std::filesystem::path dir = tmp / "pictures";
    std::filesystem::create_directories(dir);
    const std::string d = dir.string();
    // The pictures on disk: blue 100 for the world's, 50 for the base's;
    // one beside the directory, which no name may reach.
    kq_tbitmap *file = gradient("file", 16, 24, 100);
    // The file has a side of 16 and a blue of 100, the picture in memory a side of 32 and no blue,
    // so the pixel lists cannot match unless the import took place.
    ASSERT_EQ(kq_bitmap_savetga(file, (d + "/brick.tga").c_str()), 0);
    ASSERT_EQ(kq_bitmap_savetga(file, (tmp / "x.tga").string().c_str()), 0);
    const std::vector<int> brickpixels = pixels(file);
    kq_bitmap_free(file);
    file = gradient("file", 8, 24, 50);
    ASSERT_EQ(kq_bitmap_savetga(file, (d + "/sky.tga").c_str()), 0);
    const std::vector<int> skypixels = pixels(file);
    kq_bitmap_free(file);

    // The four kinds of name are a file that exists, one that does not, one that leads out of the
    // directory, and, for the base, names without an extension. With dummy that makes six world
    // records.
    kq_tbitmap *brick = worldtexture(gradient("brick.tga", 32, 24));
    kq_tbitmap *moss = worldtexture(gradient("moss.tga", 32, 24));
    kq_tbitmap *outside = worldtexture(gradient("../x.tga", 32, 24));
    kq_base_insertbitmap(level, gradient("sky", 32, 24));
    kq_base_insertbitmap(level, gradient("cloud", 32, 24));
    ASSERT_EQ(kq_world3d_getnbmaterial3d(level->world), 6);
    // The reference count is kept because the import has to swap the picture inside the record
    // without adding or dropping a holder.
    const int brickref = kq_bitmap_getref(brick);
    const std::vector<int> mosspixels = pixels(moss);
    const std::vector<int> outsidepixels = pixels(outside);
    taken();

    kq_base_importtexture(level, d.c_str());
    const std::string p = d + "/";
    const std::string f = "Warning, file not found: " + p;
    // The base's pictures go through both loops, so cloud is reported missing twice. Sky is found
    // although its name lacks the .tga of the file. Six materials put the world's steps at 16, 33,
    // 50, 66 and 83 per cent, two bitmaps put the base's at 50.
    EXPECT_EQ(taken(), loop("Importing world3d textures...",
                            {{"Importing texture: " + p + "dummy", f + "dummy"},
                             {"Importing texture: " + p + "brick.tga"},
                             {"Importing texture: " + p + "moss.tga", f + "moss.tga"},
                             {"Importing texture: " + p + "../x.tga", f + "../x.tga"},
                             {"Importing texture: " + p + "sky"},
                             {"Importing texture: " + p + "cloud", f + "cloud"}}) +
                           loop("Importing base textures...", {{"Imported texture: " + p + "sky"}, {f + "cloud"}}));
    // The same pointer, name and count with new pixels: whoever held the record before the import
    // sees the new picture.
    EXPECT_EQ(kq_material3d_getbitmap(kq_world3d_getindexedmaterial3d(level->world, 1)), brick);
    EXPECT_EQ(std::string(kq_bitmap_getname(brick)), "brick.tga");
    EXPECT_EQ(kq_bitmap_getref(brick), brickref);
    EXPECT_EQ(pixels(brick), brickpixels);
    EXPECT_EQ(pixels(moss), mosspixels);
    // The file x.tga does exist one directory up, so unchanged pixels here show that the name was
    // refused and not merely missed.
    EXPECT_EQ(pixels(outside), outsidepixels);
    // The base bitmap is the new picture, back in its world cell.
    kq_tbitmap *sky = kq_base_getindexedbitmap(level, 0);
    EXPECT_EQ(std::string(kq_bitmap_getname(sky)), "sky");
    EXPECT_EQ(pixels(sky), skypixels);
    EXPECT_EQ(kq_world3d_getnbmaterial3d(level->world), 6);
    // The count has not grown and the world's sky is the base's bitmap, so the import left no
    // second record behind.
    EXPECT_EQ(kq_world3d_getnamedmaterial3d(level->world, "sky")->bitmap, sky);
    kq_base_importtexture(nullptr, d.c_str());
    EXPECT_TRUE(taken().empty());
}

TEST_F(kq_basetoolstest, geometry_is_rebuilt_for_the_world_and_every_skin_level_without_asking_the_platform)
{
    EXPECT_EQ(kq_base_generategeom(nullptr, kq_geom_modetriangle), 0);
    kq_tscn3d *sector = kq_world3d_getindexedsectorscn3d(level->world, 0);
    ASSERT_NE(sector, nullptr);
    ASSERT_EQ(kq_scn3d_getgeom(sector), nullptr);
    // The result is 0 although the world's sector gets its geometry, because the return value
    // counts models and the level has none yet.
    EXPECT_EQ(kq_base_generategeom(level, kq_geom_modetriangle), 0);
    EXPECT_NE(kq_scn3d_getgeom(sector), nullptr) << "the world is rebuilt without models too";

    struct row {
        int welds;
        uint32_t modelflags;
        uint32_t before, after;
    };
    // Bits 0xfe0 are gone in every result, 0x04 is set and 0x01 stays. Welds or either model flag
    // add 0x08, and model flag 0x8 gives 0x10 too, which is otherwise cleared. Row two: 0x01 +
    // 0x04 + 0x08 = 0x0d, row three: 0x04 + 0x08 + 0x10 = 0x1c.
    const row rows[] = {
        {0, 0, 0xfe0, 0x04}, {1, 0, 0xfe1, 0x0d}, {0, 0x8, 0xff0, 0x1c},
        {0, 0x10, 0xff0, 0x0c}, {2, 0x18, 0x1, 0x1d},
    };
    std::vector<kq_tscn3d *> scenes;
    for (const row &r : rows) {
        kq_tmodel *model = kq_base_getindexedmodel(level, kq_base_insertmodel(level, "m"));
        model->flags = r.modelflags;
        model->skin = kq_skin_new();
        kq_tscn3d *scene = kq_testscn3d_bare({"body"});
        // The scene sits at level 1 with no scene put at level 0, so a rebuild that stopped at the
        // first empty level would miss it.
        model->skin->scn3d[1] = kq_world3d_insertscn3d(level->world, scene);
        model->skin->nbweld[1] = r.welds;
        scene->flags = r.before;
        kq_scn3d_setgeom(scene, kq_geom_create()); // the old one goes
        scenes.push_back(scene);
    }
    kq_base_insertmodel(level, "bare");
    // Five models from the rows and the bare one make 6: a model without a skin is counted as
    // well.
    EXPECT_EQ(kq_base_generategeom(level, kq_geom_modetriangle), 6);
    for (size_t i = 0; i < scenes.size(); i++) {
        EXPECT_EQ(kq_scn3d_getflag(scenes[i]), rows[i].after) << i;
        kq_tgeom *geom = kq_scn3d_getgeom(scenes[i]);
        ASSERT_NE(geom, nullptr) << i;
        EXPECT_EQ(geom->scn3d, scenes[i]) << i;
        // The test set the count without any welds behind it, so it goes back to 0 before the
        // level is torn down.
        kq_base_getindexedmodel(level, static_cast<int>(i))->skin->nbweld[1] = 0;
    }
}

TEST_F(kq_basetoolstest, the_texture_tools_report_an_installed_level_and_go_on)
{
    worldtexture(gradient("moss", 16, 24));
    // The flag is set by hand, so the tools see an installed level without an installation having
    // run.
    level->flags |= kq_base_flaginstalled;
    taken();
    kq_base_optimizetexture(level, 0, 256);
    EXPECT_EQ(messages(), lines{"Error, base is allready installed!"});
    kq_base_importtexture(level, nullptr);
    EXPECT_EQ(messages(), lines{"Error, base is allready installed!"});
    kq_base_optimizeanim(level, 6);
    EXPECT_TRUE(messages().empty()) << "the animation tool does not ask";
    // The flag is dropped before the last import, whose expected lines hold no error about an
    // installed level.
    level->flags &= ~kq_base_flaginstalled;
    // Without a directory the bare names are looked up.
    kq_base_importtexture(level, nullptr);
    EXPECT_EQ(taken(), loop("Importing world3d textures...",
                            {{"Importing texture: dummy", "Warning, file not found: dummy"},
                             {"Importing texture: moss", "Warning, file not found: moss"}}) +
                           loop("Importing base textures...", {}));
}

} // namespace
