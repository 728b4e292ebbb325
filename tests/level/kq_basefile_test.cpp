/*
 * Tests that levels survive saving and loading through chunk files, that older layouts still load,
 * and that damaged files end in known console lines and partial levels. Input comes from two
 * sides: fulllevel() builds a level through the engine calls and saves it, while base(), list()
 * and raw() assemble chunks by hand, which loadfixture() wraps in a real world file before handing
 * it to kq_base_load. The hand-made bytes travel through the global userbytes, because the world
 * writer's callback gets just a world and a file handle. Console output gathers in the fixture's
 * capture until lines() filters and empties it, so where a test calls it decides which loads its
 * check covers.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_array.h"
#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_crunch.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_light.h"
#include "kq_material3d.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_version.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

using bytes = std::string;
using kq_chunkbytes::chunk;
using kq_chunkbytes::f32;
using kq_chunkbytes::le32;

// The tests compare these texts as whole lines, so they must match the reader's output character
// for character, including its mix of "loadchunck" and "loadchunk". Each one starts with
// "kq_base_", which is what lets it through the filter in lines().
constexpr char obsolete[] = "kq_base_loadchunck() warning: obsolete version found, resave file!";
constexpr char newer[] = "kq_base_loadchunck() warning: newer version found.";
constexpr char notfound[] = "kq_base_loadchunck() error: [BASE] not found!";
constexpr char nomodel[] = "kq_base_loadchunk() warning: [MDEL] not found!";
constexpr char noname[] = "kq_base_loadchunk() error: [NAME] not found in [MDEL]!";
constexpr char nogani[] = "kq_base_loadchunk() error: [GANI] not found in [MDEL]!";
constexpr char badcount[] = "kq_base_loadchunck() warning: bad count in list, list left empty!";
constexpr char shortlist[] = "kq_base_loadchunck() warning: fewer entries than counted in list!";
constexpr char badbundle[] = "kq_base_loadchunck() warning: damaged bundle dropped!";
constexpr char badpackage[] = "kq_base_loadchunck() warning: damaged script package dropped!";

// The array calls take the address of the array pointer as void ** whatever the cell type is, so
// that the call can store a new block address in the caller's pointer.
template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

// The oldest string form: 512 bytes.
bytes raw(const char *text)
{
    bytes b(kq_filechunck_stringsize, '\0');
    // Replaces as many bytes as it inserts, so the result stays at the full string size. The text
    // has to be shorter than that size, or there is no zero byte left to end it.
    b.replace(0, std::strlen(text), text);
    return b;
}

bytes ints(std::initializer_list<int> values)
{
    bytes b;
    for (int v : values)
        b += le32(v);
    return b;
}

bytes floats(std::initializer_list<float> values)
{
    bytes b;
    for (float v : values)
        b += f32(v);
    return b;
}

// The count is written as given and not checked against the entries. The damage tests depend on
// that, for example with a count of 3 over two actors.
bytes list(const char *tag, int count, const bytes &entries)
{
    return chunk(tag, le32(count) + entries);
}

// A version of 0 leaves the VERS chunk out altogether, which is how the reader recognises its
// oldest layout. The tag can be changed because the reader also accepts "GAME" as the outer chunk.
bytes base(int version, const bytes &children, const char *tag = "BASE")
{
    return chunk(tag, (version > 0 ? chunk("VERS", le32(version)) : bytes()) + children);
}

// What the user writer of the fixtures puts into USER.
bytes userbytes;

// Has the signature kq_world3d_save expects of its user writer. The world argument is not needed,
// since the bytes to write are already waiting in userbytes.
int writeuser(kq_tworld3d *, int file)
{
    kq_filechunck_write(file, userbytes.data(), static_cast<int>(userbytes.size()));
    return 0;
}

// Adds level helpers to the capturing chunk file fixture. TearDown empties userbytes, which is
// global and would otherwise carry one test's bytes into the next.
class kq_basefiletest : public kq_chunkfilecapturetest {
protected:
    void TearDown() override
    {
        userbytes.clear();
        kq_chunkfilecapturetest::TearDown();
    }

    // A level file whose USER holds the given bytes.
    kq_tbase *loadfixture(const bytes &user)
    {
        // Must be set before the save, because writeuser reads it during that call. The world
        // around it is a real one, so the world part of the file is well formed and the outcome
        // depends on the USER bytes. The caller owns the returned level, which is null when the
        // reader refuses the file.
        userbytes = user;
        kq_tworld3d *world = kq_world3d_createemptyworld3d();
        kq_world3d_save(world, "f.bse", writeuser);
        kq_world3d_free(world);
        return kq_base_load("f.bse");
    }

    // The BASE chunk as the writer puts it into USER.
    bytes basebytes(kq_tbase *level)
    {
        int file = -1;
        kq_file_open("b.bin", &file, 0);
        // kq_base_savechunck is given a world and not a level, so the level has to be attached as
        // the world's user pointer first.
        kq_world3d_setuserptr(level->world, level);
        kq_base_savechunck(level->world, file);
        kq_file_close(file);
        return readall("b.bin");
    }

    // The level reader's lines and the installed-level report; the world's
    // own lines are the world tests' business.
    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        // rfind with position 0 can match at the start of the line alone, so it works as a prefix
        // test. The installed report lacks the "kq_base_" prefix and is searched for anywhere in
        // the line.
        for (const std::string &line : capture.console)
            if (line.rfind("kq_base_", 0) == 0 || line.find("base is allready installed") != std::string::npos)
                out.push_back(line);
        // Emptying the capture makes each call return just what was printed since the one before.
        // Some tests call lines() for this effect alone and drop the result.
        capture.console.clear();
        return out;
    }
};

// The sheet is handed over to a level, a model, an actor or another sheet. No test frees it
// itself.
kq_tfield *sheet(const char *key, const char *value)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, key, value, "");
    return f;
}

// Copies the bytes into a block from the engine's allocator, because the level takes the block
// over. The tests free the level and never this pointer.
uint8_t *block(const bytes &b)
{
    auto *p = static_cast<uint8_t *>(kq_mem_allocdebug(static_cast<unsigned>(b.size()), "test", __LINE__));
    std::memcpy(p, b.data(), b.size());
    return p;
}

// Every kind of object the file holds.
kq_tbase *fulllevel()
{
    kq_tbase *level = kq_base_new();
    kq_base_setname(level, "castle");
    kq_base_setfield(level, sheet("gravity", "9"));
    kq_base_insertmodel(level, "plain");
    kq_base_insertmodel(level, "knight");
    kq_tmodel *plain = level->model[0];
    plain->flags = 0x5;
    plain->dynamiclighttype = 3;
    kq_model_setcolcylinder(plain, 40.0f, 12.5f);
    kq_tmodel *knight = level->model[1];
    knight->skin = kq_skin_new();
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_createbox(scene, "body", 0.0f, 0.0f, 0.0f, 10.0f, 20.0f, 30.0f, 0, 0, 255, 10, 20, 30);
    kq_skin_setscn3d(level->world, knight->skin, scene);
    knight->field = sheet("hp", "30");
    const float at[3][3] = {{1.0f, 2.0f, 3.0f}, {-4.5f, 0.0f, 8.0f}, {100.0f, 200.0f, 300.0f}};
    // The model index i % 2 gives 0, 1, 0, so actor 1 is the one that uses the knight. Values
    // differ per actor and per slot so that a swap would show: the bounding sizes of actor 0 are
    // 1.5, 3, 4.5, 6 and those of actor 2 are 4.5, 6, 7.5, 9.
    for (int i = 0; i < 3; i++) {
        int a = kq_base_insertactor(level, ("actor" + std::to_string(i)).c_str(), i % 2, at[i][0], at[i][1], at[i][2],
                                    10 * i, 20 * i, 30 * i);
        kq_tactor *actor = level->actor[a];
        kq_actor_setclassname(actor, i == 2 ? "guard" : "villager");
        for (int k = 0; k < 4; k++)
            actor->boundingsize[k] = 1.5f * static_cast<float>(i + k + 1);
    }
    level->actor[1]->field = sheet("mood", "grim");
    // Radius, green, flags and first x position depend on i, so two lights read in the wrong order
    // would not compare equal.
    for (int i = 0; i < 2; i++) {
        int index = kq_base_insertlight(level, i == 0 ? "torch" : "moon");
        kq_tlight *light = level->light[index];
        kq_light_setfirstpos(light, 5.0f * static_cast<float>(i), 6.0f, 7.0f);
        light->radius = 250.0f + static_cast<float>(i);
        light->red = 200;
        light->green = 100 + i;
        light->blue = 50;
        light->flags = 0x3u + static_cast<uint32_t>(i);
        kq_str_copy(light->halomaterialname, "halo");
        light->haloradius = 8.0f;
        light->halodistance = 900.0f;
        kq_str_copy(light->lensflarematerialname, "flare");
        light->lensflareradius = 3.0f;
        light->lensflareanglex = 11;
        light->lensflareangley = 22;
    }
    for (int i = 0; i < 2; i++) {
        int s = kq_base_insertshadow(level, "hall", i == 0 ? "" : "pillar");
        kq_base_setshadowmaterialname(level, s, "dark");
        kq_base_setshadowrender(level, s, 5 + i);
        kq_base_setshadowpos(level, s, 1.0f, 2.0f, 3.0f + static_cast<float>(i));
        kq_base_setshadowang(level, s, 100, 200, 300 + i);
        kq_base_setshadowcolor(level, s, 128, 10, 20, 30 + i);
        kq_base_setshadowdistance(level, s, 500.0f);
    }
    for (int i = 0; i < 2; i++) {
        int b = kq_base_insertbundle(level, i == 0 ? "dialog" : "sparks");
        kq_base_setbundletype(level, b, i == 0 ? "text" : "particleemitter");
        bytes data(300, 'a');
        // Both patterns repeat every seven bytes, which gives the packer something to shorten.
        // Bundle 0 runs abcdefg, and bundle 1 steps by two and runs acegbdf.
        for (size_t k = 0; k < data.size(); k++)
            data[k] = static_cast<char>('a' + (k * (i + 1)) % 7);
        kq_base_setbundledata(level, b, block(data), static_cast<int>(data.size()));
        kq_base_setbundlefield(level, b, sheet("use", "intro"));
        // Just the second bundle is packed, so one level covers both the stored and the packed
        // form in the file.
        if (i == 1)
            kq_base_crunchbundle(level, b, 3);
    }
    kq_base_insertbitmap(level, kq_bitmap_create("stone", 8, 4, 16));
    kq_tpath *path = kq_path_new();
    kq_str_copy(path->name, "patrol");
    path->collisionid = 3;
    path->animationspeed = 65536;
    for (int k = 0; k < 2; k++) {
        // The insert call raises nbkey, may replace the key block and returns the new cell. The
        // cell is filled at once, before the next insert can move the block.
        auto *key = static_cast<kq_tquatern *>(
            kq_array_insertcellenddebug(&path->nbkey, cells(&path->key), sizeof(kq_tquatern), "test", __LINE__));
        *key = {static_cast<float>(k), 2.0f, 3.0f, 0.0f, 100.0f, 0.0f, 0.0f};
    }
    kq_base_insertpath(level, path);
    kq_tpathfind *graph = kq_pathfind_new();
    kq_str_copy(graph->name, "roads");
    auto *node = static_cast<kq_tpathfindnode *>(kq_array_insertcellenddebug(
        &graph->nbnode, cells(&graph->node), sizeof(kq_tpathfindnode), "test", __LINE__));
    kq_str_copy(node->name, "crossing");
    node->id = 4;
    node->radius = 50.0f;
    kq_base_insertpathfind(level, graph);
    for (int i = 0; i < 2; i++) {
        kq_teventbox *box = kq_eventbox_new();
        kq_eventbox_setname(box, i == 0 ? "gate" : "pit");
        kq_eventbox_setfirstpos(box, 1.0f, 2.0f, static_cast<float>(i));
        kq_eventbox_setcollisionid(box, i);
        kq_base_inserteventbox(level, box);
    }
    const bytes package = "ZOV package bytes";
    kq_base_setzoz(level, static_cast<int>(package.size()), block(package));
    return level;
}

// A failed ASSERT leaves this helper but not the test that called it. The ASSERTs on counts are
// there so that the loops below them never index past the shorter of the two lists.
void expectsamelevel(kq_tbase *a, kq_tbase *b)
{
    EXPECT_STREQ(a->name, b->name);
    ASSERT_EQ(a->nbmodel, b->nbmodel);
    for (int i = 0; i < a->nbmodel; i++) {
        EXPECT_STREQ(a->model[i]->name, b->model[i]->name);
        EXPECT_EQ(a->model[i]->flags, b->model[i]->flags);
        EXPECT_EQ(a->model[i]->skin != nullptr, b->model[i]->skin != nullptr);
    }
    ASSERT_EQ(a->nbactor, b->nbactor);
    for (int i = 0; i < a->nbactor; i++) {
        const kq_tactor *x = a->actor[i], *y = b->actor[i];
        EXPECT_STREQ(x->name, y->name);
        EXPECT_STREQ(x->classname, y->classname);
        EXPECT_EQ(x->modelindex, y->modelindex);
        // The pointer must lead into the loaded level's own model list. Comparing it with the
        // model pointer of the saved level would fail, as both levels are alive at the same time.
        EXPECT_EQ(y->model, b->model[y->modelindex]);
        // Compared as raw bytes, so the floats have to come back bit for bit and not just close.
        EXPECT_EQ(0, std::memcmp(x->firstpos, y->firstpos, sizeof x->firstpos));
        EXPECT_EQ(0, std::memcmp(x->firstang, y->firstang, sizeof x->firstang));
        EXPECT_EQ(0, std::memcmp(x->boundingsize, y->boundingsize, sizeof x->boundingsize));
        EXPECT_EQ(x->field != nullptr, y->field != nullptr);
    }
    ASSERT_EQ(a->nblight, b->nblight);
    for (int i = 0; i < a->nblight; i++) {
        const kq_tlight *x = a->light[i], *y = b->light[i];
        EXPECT_STREQ(x->name, y->name);
        EXPECT_EQ(x->flags, y->flags);
        EXPECT_EQ(x->firstposx, y->firstposx);
        EXPECT_EQ(x->radius, y->radius);
        EXPECT_EQ(x->green, y->green);
        EXPECT_STREQ(x->halomaterialname, y->halomaterialname);
        EXPECT_STREQ(x->lensflarematerialname, y->lensflarematerialname);
        EXPECT_EQ(x->lensflareangley, y->lensflareangley);
        // Just the first position is in the file. The current position is expected to be zero
        // after a load, whatever the saved light holds.
        EXPECT_EQ(y->posx, 0.0f);
        EXPECT_EQ(y->posy, 0.0f);
        EXPECT_EQ(y->posz, 0.0f);
    }
    ASSERT_EQ(a->nbshadow, b->nbshadow);
    for (int i = 0; i < a->nbshadow; i++) {
        kq_tbaseshadow x = a->shadow[i], y = b->shadow[i];
        EXPECT_EQ(y.precision, 0.0f);
        x.precision = 0.0f;
        EXPECT_STREQ(x.objectname, y.objectname);
        EXPECT_STREQ(x.materialname, y.materialname);
        EXPECT_EQ(x.render, y.render);
        EXPECT_EQ(x.posz, y.posz);
        EXPECT_EQ(x.angz, y.angz);
        EXPECT_EQ(x.blue, y.blue);
        EXPECT_EQ(x.distance, y.distance);
    }
    ASSERT_EQ(kq_base_getnbbundle(a), kq_base_getnbbundle(b));
    for (int i = 0; i < kq_base_getnbbundle(a); i++) {
        EXPECT_STREQ(kq_base_getbundlename(a, i), kq_base_getbundlename(b, i));
        EXPECT_STREQ(kq_base_getbundletype(a, i), kq_base_getbundletype(b, i));
        // Has to come before the pointer is fetched below, because kq_base_getbundlepointer
        // unpacks a packed bundle and changes its crunch value to the stored type.
        EXPECT_EQ(kq_base_getbundlecrunch(a, i), kq_base_getbundlecrunch(b, i));
        int size = kq_base_getbundlesize(a, i);
        ASSERT_EQ(size, kq_base_getbundlesize(b, i));
        EXPECT_EQ(0, std::memcmp(kq_base_getbundlepointer(a, i), kq_base_getbundlepointer(b, i), size));
    }
    ASSERT_EQ(a->nbbitmap, b->nbbitmap);
    for (int i = 0; i < a->nbbitmap; i++)
        EXPECT_STREQ(kq_bitmap_getname(kq_material3d_getbitmap(a->bitmap[i])),
                     kq_bitmap_getname(kq_material3d_getbitmap(b->bitmap[i])));
    ASSERT_EQ(a->nbpath, b->nbpath);
    ASSERT_EQ(a->nbpathfind, b->nbpathfind);
    ASSERT_EQ(kq_base_getnbeventbox(a), kq_base_getnbeventbox(b));
    for (int i = 0; i < kq_base_getnbeventbox(a); i++)
        EXPECT_STREQ(kq_base_getindexedeventbox(a, i)->name, kq_base_getindexedeventbox(b, i)->name);
    ASSERT_EQ(a->zozsize, b->zozsize);
    EXPECT_EQ(0, std::memcmp(a->zoz, b->zoz, a->zozsize));
}

TEST_F(kq_basefiletest, a_full_level_loads_equal_and_saves_again_byte_for_byte)
{
    // Set before the save, since saving packs at this level. It differs from the 3 that
    // fulllevel() uses, so the two can be told apart in the result.
    kq_sys_setpack(5);
    kq_tbase *level = fulllevel();
    ASSERT_EQ(kq_base_save(level, "a.bse"), 0);
    kq_tbase *loaded = kq_base_load("a.bse");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(kq_world3d_getuserptr(loaded->world), loaded);
    // The packed bundle was packed again at the system level.
    EXPECT_EQ(kq_base_getbundlecrunch(level, 0), kq_crunch_typestore);
    // fulllevel() packed this bundle at 3, so a 5 in the loaded level can come just from the
    // system level in force during the save. The stored bundle checked before it was not packed by
    // the save.
    EXPECT_EQ(kq_base_getbundlecrunch(loaded, 1), 5);
    expectsamelevel(level, loaded);
    // The comparison fetched the data pointer, and that left the bundle unpacked.
    EXPECT_EQ(kq_base_getbundlecrunch(loaded, 1), kq_crunch_typestore);
    // Without this the second save would write the bundle in its stored form, and the two files
    // could not be equal byte for byte. The level has to be the 5 that the first file was packed
    // with.
    kq_base_crunchbundle(loaded, 1, 5);
    ASSERT_EQ(kq_base_save(loaded, "b.bse"), 0);
    EXPECT_EQ(readall("a.bse"), readall("b.bse"));
    EXPECT_TRUE(lines().empty());
    kq_base_free(loaded);
    kq_base_free(level);
}

std::vector<std::string> progress;

// Puts the sequence number in front of the message, so that one string comparison checks both the
// text and the sequence it was reported in.
int onprogress(const char *message)
{
    progress.push_back(std::to_string(kq_sys_getprogressbarsequence()) + " " + message);
    return 0;
}

TEST_F(kq_basefiletest, loading_reports_its_progress_in_two_sequences)
{
    kq_tbase *level = kq_base_new();
    kq_base_save(level, "p.bse");
    kq_base_free(level);
    progress.clear();
    kq_sys_setprogressbar(nullptr, 0, onprogress);
    level = kq_base_load("p.bse");
    // The callback is removed right after the load, so that later work cannot add to the global
    // progress list.
    kq_sys_setprogressbar(nullptr, 0, nullptr);
    const std::vector<std::string> expected = {
        "1 Loading base...",           "1 Loading base models...",    "2 Loading base actors...",
        "2 Loading base lights...",    "2 Loading base shadows...",   "2 Loading base bundles...",
        "2 Loading base bitmaps...",   "2 Loading base paths...",     "2 Loading base pathfinds...",
        "2 Loading base eventboxes...", "2 Loading base Zov classes..."};
    std::vector<std::string> ours;
    // Messages that do not mention "Loading base" are left out, so other loaders may report
    // progress without breaking the expected list.
    for (const std::string &line : progress)
        if (line.find("Loading base") != std::string::npos)
            ours.push_back(line);
    EXPECT_EQ(ours, expected);
    kq_base_free(level);
}

TEST_F(kq_basefiletest, the_writer_puts_every_child_in_order)
{
    kq_tbase *level = fulllevel();
    const bytes b = basebytes(level);
    const char *order[] = {"VERS", "NAME", "FIEL", "MDEL", "ACTR", "LIGH", "SHAD",
                           "BUND", "BITM", "PT3D", "PATH", "EVTB", "ZOVX"};
    std::vector<std::string> tags;
    // Starts at 8 to step over the BASE header, a tag of four bytes and a length of four. A
    // chunk's length counts its own header, so adding it leads to the next sibling.
    for (size_t at = 8; at + 8 <= b.size();) {
        int32_t length = 0;
        std::memcpy(&length, b.data() + at + 4, 4);
        tags.push_back(b.substr(at, 4));
        // A length of 0 would keep the loop on the same chunk for ever, and any value below 8
        // cannot be right because the header alone takes 8 bytes.
        ASSERT_GE(length, 8);
        at += static_cast<size_t>(length);
    }
    EXPECT_EQ(tags, std::vector<std::string>(std::begin(order), std::end(order)));
    EXPECT_EQ(b.substr(0, 4), "BASE");
    // VERS is 12 bytes long, 8 of header and 4 of value, and has to be the first child. A new
    // writer version means changing the number here and in the test that loads one version above
    // it.
    EXPECT_EQ(b.substr(8, 12), chunk("VERS", le32(12548)));
    kq_base_free(level);
}

TEST_F(kq_basefiletest, an_empty_level_writes_zero_counts_and_no_package)
{
    kq_tbase *level = kq_base_new();
    const bytes b = basebytes(level);
    EXPECT_NE(b.find(list("BUND", 0, "")), bytes::npos);
    EXPECT_NE(b.find(list("EVTB", 0, "")), bytes::npos);
    EXPECT_NE(b.find(chunk("FIEL", "")), bytes::npos);
    EXPECT_EQ(b.find("ZOVX"), bytes::npos);
    kq_base_save(level, "e.bse");
    kq_base_free(level);
    kq_tbase *loaded = kq_base_load("e.bse");
    ASSERT_NE(loaded, nullptr);
    // The two empty lists load differently: without bundles the pointer stays null, while the
    // event box list exists and holds nothing. Code that reads a level has to cope with both.
    EXPECT_EQ(loaded->bundle, nullptr);
    ASSERT_NE(loaded->eventbox, nullptr);
    EXPECT_EQ(kq_base_getnbeventbox(loaded), 0);
    EXPECT_EQ(loaded->zoz, nullptr);
    // The writer puts out a FIEL chunk without content for a level that has no sheet, and the
    // reader must turn it back into a null pointer and not an empty sheet.
    EXPECT_EQ(loaded->field, nullptr);
    EXPECT_TRUE(lines().empty());
    kq_base_free(loaded);
}

TEST_F(kq_basefiletest, actors_without_a_model_stay_out_of_the_file)
{
    // The first round saves a level at rest, the second one that is marked as installed. Both
    // files must hold just actor a0, but they differ in what happens to the level in memory.
    for (int installed = 0; installed < 2; installed++) {
        kq_tbase *level = kq_base_new();
        kq_base_insertmodel(level, "m");
        for (int i = 0; i < 3; i++)
            kq_base_insertactor(level, ("a" + std::to_string(i)).c_str(), 0, 0.0f, 0.0f, 0.0f, 0, 0, 0);
        // With one model the only valid index is 0, so 1 is the first value too high and -1 the
        // first too low. Both ends of the range check are covered.
        level->actor[1]->modelindex = 1; // the model count
        level->actor[2]->modelindex = -1;
        if (installed != 0)
            level->flags |= kq_base_flaginstalled;
        kq_base_save(level, "m.bse");
        // A running level keeps what it plays with.
        EXPECT_EQ(level->nbactor, installed != 0 ? 3 : 1);
        bool reported = false;
        for (const std::string &line : lines())
            reported |= line.find("Error, base is allready installed!") != std::string::npos;
        EXPECT_EQ(reported, installed != 0);
        level->flags &= ~kq_base_flaginstalled;
        kq_base_free(level);
        kq_tbase *loaded = kq_base_load("m.bse");
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->nbactor, 1);
        EXPECT_STREQ(loaded->actor[0]->name, "a0");
        // Drops what the load printed, so that the next round's check sees just its own save.
        lines();
        kq_base_free(loaded);
    }
}

TEST_F(kq_basefiletest, a_file_without_vers_has_inline_models_and_needs_no_gani)
{
    // There is no GANI chunk here. From a file without a version that is accepted in silence,
    // while the same gap in a version 5700 file prints an error.
    const bytes model = chunk("NAME", raw("old")) + chunk("FLAG", le32(9)) + chunk("CYLD", floats({7.0f, 3.0f})) +
                        chunk("FIEL", "");
    kq_tbase *level = loadfixture(base(0, chunk("NAME", raw("ancient")) + list("MDEL", 1, model)));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(lines(), std::vector<std::string>{obsolete});
    EXPECT_STREQ(level->name, "ancient");
    ASSERT_EQ(level->nbmodel, 1);
    kq_tmodel *m = level->model[0];
    EXPECT_STREQ(m->name, "old");
    // Bit 3 becomes bit 2, then bit 0 is the light type and the rest shifts.
    EXPECT_EQ(m->flags, 2u);
    EXPECT_EQ(m->dynamiclighttype, 1);
    // CYLD stores the radius first and the size second, so the stored pair 7, 3 comes back with 3
    // as the size.
    EXPECT_EQ(m->colcylindersize, 3.0f);
    EXPECT_EQ(m->colcylinderradius, 7.0f);
    EXPECT_EQ(m->nbgroupanim, 0);
    kq_base_free(level);
}

TEST_F(kq_basefiletest, older_layouts_read_by_version)
{
    // One group named "walk" whose numbers are a count followed by the entries: 2 says that two
    // animations follow, 3 and 4. That is why anim[1] is expected to be 4.
    const bytes gani = chunk("GANI", le32(1) + raw("walk") + ints({2, 3, 4}));
    kq_tbase *level = loadfixture(base(
        5700, list("MDEL", 1, chunk("NAME", raw("m")) + chunk("FLAG", le32(2)) + gani) +
                  list("CHRT", 1,
                       chunk("NAME", raw("hero")) + chunk("CLAS", raw("player")) + chunk("MDEL", le32(0)) +
                           chunk("POS_", floats({1.0f, 2.0f, 3.0f})) + chunk("ANG_", ints({4, 5, 6})) +
                           chunk("BSIZ", floats({9.0f, 9.0f, 9.0f, 9.0f}))) +
                  list("ITEM", 1, chunk("NAME", raw("coin")) + chunk("MDEL", le32(0)) + chunk("BSIZ", floats({1.0f})))));
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(lines().empty());
    ASSERT_EQ(level->nbmodel, 1);
    // At this version the stored 2 is kept as it is and the light type stays 0. The bit moves done
    // for files without a version must not happen here.
    EXPECT_EQ(level->model[0]->flags, 2u);
    EXPECT_EQ(level->model[0]->dynamiclighttype, 0);
    ASSERT_EQ(level->model[0]->nbgroupanim, 1);
    EXPECT_STREQ(level->model[0]->groupanim[0].name, "walk");
    ASSERT_EQ(level->model[0]->groupanim[0].nbanim, 2);
    EXPECT_EQ(level->model[0]->groupanim[0].anim[1], 4);
    // The CHRT and ITEM lists both end up in the one actor list, characters first, so the item is
    // actor 1.
    ASSERT_EQ(level->nbactor, 2);
    EXPECT_STREQ(level->actor[0]->classname, "player");
    EXPECT_EQ(level->actor[0]->firstpos[2], 3.0f);
    EXPECT_EQ(level->actor[0]->firstang[1], 5);
    EXPECT_EQ(level->actor[0]->boundingsize[0], 9.0f);
    EXPECT_EQ(level->actor[0]->model, level->model[0]);
    EXPECT_STREQ(level->actor[1]->name, "coin");
    // Items carry no bounding size.
    EXPECT_EQ(level->actor[1]->boundingsize[0], 0.0f);
    kq_base_free(level);

    const bytes light = chunk("NAME", raw("lamp")) + chunk("FLAG", le32(0x1D)) + chunk("POS_", floats({1, 2, 3})) +
                        chunk("COLO", ints({1, 2, 3}));
    const bytes shadow = chunk("SECT", raw("s")) + chunk("SOBJ", raw("o")) + chunk("ZLIM", f32(77.0f)) +
                         chunk("DLOD", f32(5.0f));
    level = loadfixture(base(4612, list("MDEL", 0, "") + list("LIGH", 1, light)) );
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->nblight, 1);
    // Flags of this age are spread out on loading. 0x1D is binary 011101 and becomes 111001, or
    // 0x39: bit 0 stays where it is, and bits 2, 3 and 4 move up to 3, 4 and 5.
    EXPECT_EQ(level->light[0]->flags, 0x39u);
    // The light above has no chunk for a radius, so 1000 is the value the reader falls back on.
    EXPECT_EQ(level->light[0]->radius, 1000.0f);
    EXPECT_EQ(level->light[0]->firstposz, 3.0f);
    EXPECT_EQ(level->light[0]->blue, 3);
    kq_base_free(level);
    level = loadfixture(base(6000, list("SHAD", 1, shadow), "GAME"));
    ASSERT_NE(level, nullptr);
    // The console was not emptied after the lamp file, so this also shows that loading it printed
    // no line of the level reader. A missing model list is a warning, and the level still loads.
    EXPECT_EQ(lines(), std::vector<std::string>{nomodel});
    ASSERT_EQ(level->nbshadow, 1);
    EXPECT_STREQ(level->shadow[0].objectname, "o");
    // No render chunk was given, so 2 is the fallback. The distance comes from ZLIM with 77 and
    // not from DLOD with 5.
    EXPECT_EQ(level->shadow[0].render, 2);
    EXPECT_EQ(level->shadow[0].distance, 77.0f);
    kq_base_free(level);
}

TEST_F(kq_basefiletest, bvld_bitmaps_up_to_5639_enter_the_world)
{
    kq_tbitmap *picture = kq_bitmap_create("brick", 4, 4, 16);
    int file = -1;
    kq_file_open("p.bin", &file, 0);
    kq_bitmap_savechunck(picture, file);
    kq_file_close(file);
    // The original is gone before the load, so the picture found in the level must have been built
    // from the bytes in the file.
    kq_bitmap_free(picture);
    kq_tbase *level = loadfixture(base(5639, list("MDEL", 0, "") + list("BITM", 1, readall("p.bin"))));
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->nbbitmap, 1);
    EXPECT_STREQ(kq_bitmap_getname(kq_base_getindexedbitmap(level, 0)), "brick");
    EXPECT_EQ(kq_base_getnamedbitmapmaterial3d(level, "brick"), level->bitmap[0]);
    EXPECT_TRUE(lines().empty());
    kq_base_free(level);
}

TEST_F(kq_basefiletest, hard_errors_and_refusals_report_their_line)
{
    struct kq_tcase {
        bytes user;
        std::vector<std::string> console;
        bool level;
    };
    // The first two files are refused as a whole: a wrong outer tag, and 12549, which is one above
    // the version the writer puts out. The other two lack a chunk inside a model, and there the
    // level is returned with the damaged model still counted.
    const kq_tcase cases[] = {
        {chunk("XXXX", ""), {notfound}, false},
        {base(12549, ""), {newer}, false},
        {base(5700, list("MDEL", 1, chunk("FLAG", le32(0)))), {noname}, true},
        {base(5700, list("MDEL", 1, chunk("NAME", raw("m")))), {nogani}, true},
    };
    for (const kq_tcase &c : cases) {
        kq_tbase *level = loadfixture(c.user);
        EXPECT_EQ(level != nullptr, c.level);
        EXPECT_EQ(lines(), c.console);
        if (level != nullptr) {
            EXPECT_EQ(level->nbmodel, 1);
            kq_base_free(level);
        }
    }
}

TEST_F(kq_basefiletest, damaged_lists_keep_what_was_read)
{
    const bytes actor = chunk("NAME", raw("a")) + chunk("MDEL", le32(0));
    // SIZE promises four data bytes, so the bundle is complete with "abcd" behind it and damaged
    // with "ab".
    const bytes bundle = chunk("NAME", le32(0)) + chunk("SIZE", le32(4)) + chunk("CRUN", ints({0, 4}));
    struct kq_tcase {
        bytes children;
        std::vector<std::string> console;
        int actors, bundles;
    };
    // A count of 3 over two actors is possible for the reader to start on, so it keeps the two.
    // Counts of -1 and 0x7fffffff are rejected before any entry is kept. A damaged bundle is
    // dropped alone, and the one read before it stays. The last case promises 100 package bytes
    // and holds 3.
    const kq_tcase cases[] = {
        {list("ACTR", 3, actor + actor), {shortlist}, 2, 0},
        {list("ACTR", -1, actor), {badcount}, 0, 0},
        {list("ACTR", 0x7fffffff, actor), {badcount}, 0, 0},
        {list("BUND", 2, bundle + chunk("DATA", "abcd") + bundle + chunk("DATA", "ab")), {badbundle}, 0, 1},
        {list("BUND", 1, chunk("SIZE", le32(-1))), {badbundle}, 0, 0},
        {list("BUND", 1, chunk("CRUN", ints({7, 0}))), {badbundle}, 0, 0},
        {chunk("ZOVX", le32(100) + "abc"), {badpackage}, 0, 0},
    };
    for (const kq_tcase &c : cases) {
        // The empty MDEL list keeps the missing-model warning out of the expected lines. The
        // actors name model 0 although there is none, and loading keeps them even so.
        kq_tbase *level = loadfixture(base(12548, list("MDEL", 0, "") + c.children));
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(lines(), c.console);
        EXPECT_EQ(level->nbactor, c.actors);
        EXPECT_EQ(kq_base_getnbbundle(level), c.bundles);
        // The count must cover just the actors that were read, with no empty slots for those that
        // were promised.
        for (int i = 0; i < level->nbactor; i++)
            EXPECT_NE(level->actor[i], nullptr);
        EXPECT_EQ(level->zoz, nullptr);
        kq_base_free(level);
    }
}

// A sheet as text, its nested sheets included.
std::string sheettext(const kq_tfield *f)
{
    if (f == nullptr)
        return "-";
    std::string d = std::string("[") + f->name;
    for (int i = 0; i < f->nbkey; i++) {
        const kq_tfieldkey &k = f->key[i];
        // Nested sheets are written by recursion, and a key without one ends in "-". Equal text
        // therefore means equal nesting as well as equal keys.
        d += std::string("{") + k.name + "," + k.value + "," + k.control + "," + std::to_string(k.id) + "," +
             std::to_string(k.color) + "," + sheettext(k.field) + "}";
    }
    for (int s = 0; s < 2; s++)
        d += "|" + std::to_string(f->storeddocumentsize[s]);
    return d + "]";
}

// Everything the level holds of its actors, as text.
std::string actorstext(const kq_tbase *level)
{
    // A refused file gives "-", so two readers that both refuse it count as agreeing.
    if (level == nullptr)
        return "-";
    std::string d = std::to_string(level->nbactor);
    for (int i = 0; i < level->nbactor; i++) {
        const kq_tactor *a = level->actor[i];
        d += std::string("<") + a->name + "," + a->classname + "," + std::to_string(a->modelindex);
        const float *v[] = {a->firstpos, a->boundingsize};
        for (const float *f : v)
            for (int k = 0; k < (f == a->firstpos ? 3 : 4); k++)
                d += "," + std::to_string(f[k]);
        for (int k = 0; k < 3; k++)
            d += "," + std::to_string(a->firstang[k]);
        d += "," + sheettext(a->field) + ">";
    }
    return d;
}

// The actors read from their list held in memory, in slices that hold
// none of them whole or all of them, are the ones its chunk opens read,
// with the same console lines, on a whole file (sheets nested, their keys
// stored and packed) and on cuts, single-bit flips and wrong lengths of
// it; the held list costs no chunk search of its own.
TEST_F(kq_basefiletest, damaged_files_load_the_same_with_the_actors_held_as_by_chunk_opens)
{
    for (int pack : {0, 3}) {
        kq_sys_setpack(pack);
        kq_tbase *level = fulllevel();
        // Removes the knight, the one model with a skin, before the actors are added and the level
        // is saved.
        kq_base_deletemodel(level, 1);
        for (int i = 0; i < 4; i++) {
            int a = kq_base_insertactor(level, ("extra" + std::to_string(i)).c_str(), 0, 1.0f, 2.0f, 3.0f, i, i, i);
            kq_tfield *f = sheet("k", std::to_string(i).c_str());
            // One hundred equal characters make a value that shrinks when packed, so the run with
            // pack level 3 has a key worth packing.
            kq_field_insertkey(f, "long", std::string(100, 'x').c_str(), "");
            if (i == 2)
                kq_field_setindexedkeyfield(f, 0, sheet("nested", "yes"));
            kq_actor_setfield(level->actor[a], f);
        }
        kq_base_save(level, "a.bse");
        kq_base_free(level);
        const bytes file = readall("a.bse");
        auto loaded = [this](const bytes &in, int slice, int64_t *headers) {
            writeall("in.bse", in);
            // A slice of 0 switches the held list off and makes the reader open each chunk. Any
            // other value is the number of bytes held at a time. The setting is global, so it is
            // put back to the default before the lambda returns.
            kq_base_setheldread(slice);
            capture.console.clear();
            // The counter keeps running from load to load, so the cost of this one is the
            // difference between after and before.
            int64_t before = kq_filechunck_getnbheaderread();
            kq_tbase *l = kq_base_load("in.bse");
            *headers = kq_filechunck_getnbheaderread() - before;
            std::string out;
            for (const std::string &line : capture.console)
                out += line + "\n";
            out += actorstext(l);
            // The level can be null here, since many of the damaged inputs are refused.
            kq_base_free(l);
            capture.console.clear();
            kq_base_setheldread(kq_base_heldreadsize);
            // However a damaged file ends, the reader must have closed each chunk it opened. One
            // left on the stack would disturb the next load.
            EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr);
            return out;
        };
        int differ = 0;
        int64_t headers[2] = {0, 0};
        // Slices of 61 or 97 bytes hold no actor whole at first.
        auto both = [&](const bytes &in) {
            // The chunk-open reader is the reference. The default slice runs last, so after the
            // call headers[1] holds the header count for the default size and not for 61 or 97.
            std::string chunks = loaded(in, 0, &headers[0]);
            for (int slice : {61, 97, kq_base_heldreadsize}) {
                std::string held = loaded(in, slice, &headers[1]);
                EXPECT_EQ(held, chunks) << in.size() << " " << slice;
                differ += held == chunks ? 0 : 1;
            }
        };
        both(file);
        // Seven actors: each takes six headers or more by chunk opens.
        EXPECT_GT(headers[0] - headers[1], 6 * 7) << pack;
        // Slices of every size from 40 to 159 bytes: some end inside a
        // child's payload.
        const std::string whole = loaded(file, 0, &headers[0]);
        for (int slice = 40; slice < 160; slice++)
            EXPECT_EQ(loaded(file, slice, &headers[1]), whole) << slice;
        // The damage where the held bytes are read: the actors' list.
        size_t list = file.find("ACTR", file.find("BASE"));
        ASSERT_NE(list, bytes::npos);
        int32_t length = 0;
        std::memcpy(&length, file.data() + list + 4, 4);
        // Cuts run from inside the list's tag to 8 bytes past its end, because the stored length
        // already includes the header.
        for (size_t n = list + 1; n <= list + static_cast<size_t>(length) + 8; n += 7)
            both(file.substr(0, n));
        // A step of 19 bits moves on by 3 within the byte each time, giving bits 0, 3, 6, 1, 4, 7,
        // 2, 5. All eight bit positions are hit without trying each bit of the list.
        for (size_t bit = list * 8; bit < (list + static_cast<size_t>(length)) * 8; bit += 19) {
            bytes in = file;
            in[bit / 8] = static_cast<char>(in[bit / 8] ^ (1 << (bit % 8)));
            both(in);
        }
        // Each child of the first actor a value shorter or longer than stored.
        for (const char *tag : {"NAME", "CLAS", "MDEL", "POS_", "ANG_", "BSIZ", "FIEL"})
            for (int by : {-4, -1, 4}) {
                bytes in = file;
                size_t at = in.find(tag, list);
                ASSERT_NE(at, bytes::npos) << tag;
                int32_t n = 0;
                std::memcpy(&n, in.data() + at + 4, 4);
                // Only the length field changes and the payload stays in place, so the reader
                // looks for the next child at a wrong offset. Both ways of reading must go wrong
                // in the same manner.
                in.replace(at + 4, 4, le32(n + by));
                both(in);
            }
        EXPECT_EQ(differ, 0) << pack;
    }
}

TEST_F(kq_basefiletest, cut_flipped_and_miscounted_files_never_harm)
{
    kq_sys_setpack(3);
    kq_tbase *level = fulllevel();
    // No skin: its own reader has its own tests.
    kq_base_deletemodel(level, 1);
    kq_base_save(level, "a.bse");
    kq_base_free(level);
    const bytes file = readall("a.bse");
    // Proves first that the undamaged file loads with both bundles. Otherwise the loops below
    // could pass on a file that is refused at once.
    kq_tbase *whole = kq_base_load("a.bse");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(kq_base_getnbbundle(whole), 2);
    kq_base_free(whole);
    // Expects nothing of the result, which may be null or a partial level. The point is that
    // loading and freeing come to an end. Calling lines() keeps the capture from growing over the
    // many loads.
    auto check = [this](const bytes &in) {
        writeall("in.bse", in);
        kq_base_free(kq_base_load("in.bse"));
        lines();
    };
    for (size_t n = 0; n < file.size(); n++)
        check(file.substr(0, n));
    // Every third byte gets one flipped bit. As the offset grows by 3, at % 8 runs through all
    // eight bit positions.
    for (size_t at = 0; at < file.size(); at += 3) {
        bytes in = file;
        in[at] = static_cast<char>(in[at] ^ (1 << (at % 8)));
        check(in);
    }
    const char *lists[] = {"MDEL", "ACTR", "LIGH", "SHAD", "BUND", "BITM", "PT3D", "PATH", "EVTB", "ZOVX"};
    for (const char *tag : lists)
        for (int count : {-1, 0x7fffffff}) {
            bytes in = file;
            // Model entries come before the actors, so the first MDEL after BASE is the list
            // itself and not an actor's model index, which uses the same tag.
            size_t at = in.find(tag, in.find("BASE"));
            ASSERT_NE(at, bytes::npos);
            // The count sits 8 bytes in, behind the tag and the length. For ZOVX the same place
            // holds the package size.
            in.replace(at + 8, 4, le32(count));
            check(in);
        }
}

} // namespace
