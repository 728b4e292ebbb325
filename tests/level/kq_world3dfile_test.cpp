/*
 * Writes worlds to chunk files, reads them back and compares worlds, raw bytes and console lines;
 * other files are put together by hand from chunks to reach old versions and damaged content.
 * twosectors supplies a full world, savebytes and loadbytes carry it through a file, and
 * scenebytes and plainname give the pieces for handmade ones. The worlds that loading returns
 * belong to the test, which frees them. Console lines are compared exactly, so many tests clear
 * the capture just before the call they examine.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_material3d.h"
#include "kq_fastcol3d.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_scn3d.h"
#include "kq_testfixtures.h"
#include "kq_testworld3d.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

using bytes = std::string;
using kq_chunkbytes::chunk;
using kq_chunkbytes::f32;
using kq_chunkbytes::le32;

// Compared with the console character by character, so these have to follow any change of the
// loader's wording.
constexpr char nosector[] = "kq_world3d_loadchunck() warning: [sector] not found!";
constexpr char newer[] = "kq_world3d_loadchunck() warning: newer version found.";
constexpr char noscene[] = "kq_world3d_loadchunck() error: [SCEN] not found in [SECT]!";
constexpr char invalid0[] = "kq_world3d_check(): Invalid portal removed in sector: 0";
constexpr char invalid1[] = "kq_world3d_check(): Invalid portal removed in sector: 1";

// An object of that name at (x, 0, 0) holding a box of half size h.
void addbox(kq_tscn3d *s, const char *name, float x, float h, int material = 0)
{
    kq_scn3d_insertobj3d(s, name, x, 0, 0);
    kq_testworld3d_addbox(s, s->nbobj3d - 1, h, material);
}

// A sector scene: its volume and a small portal object.
kq_tscn3d *sectorscene(const char *name, float x)
{
    // The volume goes in first and the portal second, so links made by the tests name object 1.
    // The portal sits at x + 5, inside the volume's half size of 10.
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_setname(s, name);
    addbox(s, "sector_v", x, 10.0f);
    addbox(s, "portal_p", x + 5.0f, 1.0f);
    kq_scn3d_check(s);
    return s;
}

void link(kq_tworld3dsector &s, int target, int object)
{
    // Appends one link. The array's count and address are passed by reference because growing can
    // change both, so the returned cell should be filled at once and not kept across another
    // insert.
    auto *p = static_cast<kq_tworld3dportal *>(kq_array_insertcellenddebug(
        &s.nbportal, reinterpret_cast<void **>(&s.portal), sizeof(kq_tworld3dportal), "test", __LINE__));
    *p = {0, target, object};
}

void occlude(kq_tworld3dsector &s, int type, float x, float radius, float half)
{
    // The list is made on first use, so a sector without occluders keeps a null pointer, which the
    // round trip checks too.
    if (s.occluder == nullptr)
        s.occluder = kq_xarray_newarray(sizeof(kq_tworld3doccluder));
    auto *o = static_cast<kq_tworld3doccluder *>(kq_xarray_insertcellend(s.occluder));
    o->type = type;
    o->posx = x;
    o->posy = 2.0f;
    o->posz = -3.0f;
    o->radius = radius;
    // Three different sizes, 1.5, 3 and 4.5 for a half of 1.5, so that swapped axes show in a
    // comparison.
    o->sizex = half;
    o->sizey = half * 2;
    o->sizez = half * 3;
}

// Puts something into each part the round trip compares: two sectors linked both ways, occluders
// of two types in the first and none in the second, one collision triangle, a raw user block and
// the octrees. The octrees are inserted last, when both scenes are in place.
kq_tworld3d *twosectors()
{
    kq_tworld3d *w = kq_world3d_new("twin");
    kq_world3d_insertsector(w, sectorscene("room_a", 0.0f));
    kq_world3d_insertsector(w, sectorscene("room_b", 40.0f));
    link(w->sector[0], 1, 1);
    link(w->sector[1], 0, 1);
    occlude(w->sector[0], kq_world3doccludertype_sphere, 1.0f, 4.0f, 4.0f);
    occlude(w->sector[0], kq_world3doccludertype_antiportal, 7.0f, 3.5f, 1.5f);
    w->fastcol3d = kq_fastcol3d_create();
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    kq_fastcol3d_addpolygon(w->fastcol3d, 3, triangle);
    auto *user = static_cast<char *>(kq_mem_allocdebug(10, "test", __LINE__));
    // Ten characters without a terminating zero, so the size is the one thing that tells where the
    // block ends.
    std::memcpy(user, "0123456789", 10);
    kq_world3d_setuserdata(w, 10, user);
    kq_world3d_insertoctree(w);
    return w;
}

// Globals, because the reader is a plain function without a context argument. TearDown resets
// both, so one test's reads are not counted in the next.
bytes seen; // the USER payload as the reader saw it
int readercalls = 0;

// Sizes its buffer by the chunk's payload and reads exactly that much, leaving the file at the end
// of the chunk. Start must be 0.
int userreader(kq_tworld3d *, int file, int, int start)
{
    readercalls++;
    EXPECT_EQ(start, 0);
    seen.assign(static_cast<size_t>(kq_filechunck_getpayloadsize(file)), '\0');
    kq_filechunck_read(file, seen.data(), static_cast<int>(seen.size()));
    return 0;
}

class World3dFile : public kq_chunkfilecapturetest {
protected:
    // The console without the progress of the scenes' face octrees.
    std::vector<std::string> lines()
    {
        // Copies the lines that are not progress and leaves the capture itself unchanged. Tests
        // that expect no progress compare capture.console directly.
        std::vector<std::string> kept;
        for (const std::string &l : capture.console)
            if (l.find(" per cent - ") == l.npos)
                kept.push_back(l);
        return kept;
    }
    // Saves at the start of a fresh file and deletes it after reading, so repeated calls in a test
    // do not meet an older file. The null argument means no writer for user data, so the world's
    // raw block is what gets stored.
    bytes savebytes(kq_tworld3d *w)
    {
        int file = -1;
        kq_file_open("c.wld", &file, 0);
        kq_world3d_savechunck(w, file, nullptr);
        kq_file_close(file);
        bytes b = readall("c.wld");
        kq_file_kill("c.wld");
        return b;
    }
    // Gives the caller a world to free, or null when the file is refused. Without a reader the
    // user payload becomes the world's raw block.
    kq_tworld3d *loadbytes(const bytes &b, kq_tworld3duserload reader = nullptr)
    {
        writeall("l.wld", b);
        return kq_world3d_load("l.wld", reader);
    }
    // A scene's SCEN chunk as stored; the scene goes.
    bytes scenebytes(const char *name) { return scenebytes(sectorscene(name, 0.0f)); }
    bytes scenebytes(kq_tscn3d *s)
    {
        int file = -1;
        kq_file_open("s.scn", &file, 0);
        kq_scn3d_savechunck(s, file);
        kq_file_close(file);
        kq_scn3d_free(s);
        return readall("s.scn");
    }
    static bytes plainname(const char *name)
    {
        // The older layout of the name: 512 bytes filled up with zeros. The name has to be shorter
        // than that, since it is copied without a length check.
        bytes n(512, '\0');
        std::memcpy(n.data(), name, std::strlen(name));
        return chunk("NAME", n);
    }
    void TearDown() override
    {
        seen.clear();
        readercalls = 0;
        kq_chunkfilecapturetest::TearDown();
    }
};

TEST_F(World3dFile, a_two_sector_world_reads_back_equal_and_saves_byte_for_byte)
{
    kq_tworld3d *w = twosectors();
    const bytes first = savebytes(w);
    capture.console.clear();
    kq_tworld3d *l = loadbytes(first);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(lines(), std::vector<std::string>{});
    EXPECT_STREQ(l->name, "twin");
    ASSERT_EQ(l->nbsector, 2);
    for (int i = 0; i < 2; i++) {
        // Each sector links to the other, so the target is 1 - i: 1 for the first and 0 for the
        // second.
        const kq_tworld3dsector &a = w->sector[i], &b = l->sector[i];
        EXPECT_STREQ(b.scn3d->name, a.scn3d->name);
        EXPECT_EQ(b.scn3d->nbobj3d, a.scn3d->nbobj3d);
        ASSERT_EQ(b.nbportal, 1);
        EXPECT_EQ(b.portal[0].target, 1 - i);
        EXPECT_EQ(b.portal[0].portalobj3d, 1);
        EXPECT_EQ(b.octree.nbnode, a.octree.nbnode);
        // Every item of the tree points at its scene's object again.
        for (int n = 0; n < b.octree.nbnode; n++)
            for (int k = 0; k < b.octree.node[n].nbinclude; k++)
                EXPECT_EQ(b.octree.node[n].include[k].pointer, &b.scn3d->obj3d[b.octree.node[n].include[k].id]);
    }
    // Without this the loops over the nodes above could pass by having nothing to look at.
    ASSERT_NE(w->sector[0].octree.nbnode, 0);
    ASSERT_EQ(kq_xarray_getnbcell(l->sector[0].occluder), 2);
    for (int j = 0; j < 2; j++) {
        auto *a = static_cast<kq_tworld3doccluder *>(kq_xarray_getcell(w->sector[0].occluder, j, 0));
        auto *b = static_cast<kq_tworld3doccluder *>(kq_xarray_getcell(l->sector[0].occluder, j, 0));
        // Compares the first 32 bytes, eight values of 4 bytes, and leaves the rest of the cell
        // out.
        EXPECT_EQ(std::memcmp(a, b, 8 * 4), 0) << j;
    }
    EXPECT_EQ(l->sector[1].occluder, nullptr);
    EXPECT_EQ(kq_fastcol3d_getnbface(l->fastcol3d), 1);
    ASSERT_EQ(l->userdatasize, 10);
    EXPECT_EQ(bytes(static_cast<char *>(l->userdata), 10), "0123456789");
    // Saving the loaded world again must give the same bytes, which also covers stored values not
    // compared one by one above.
    EXPECT_EQ(savebytes(l), first);
    kq_world3d_free(l);

    // The level's reader sees USER's payload, and no raw block is made.
    l = loadbytes(first, userreader);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(readercalls, 1);
    EXPECT_EQ(seen, "0123456789");
    EXPECT_EQ(l->userdata, nullptr);
    kq_world3d_free(l);
    kq_world3d_free(w);
}

TEST_F(World3dFile, a_world_without_sectors_writes_no_sect_and_an_empty_fcol)
{
    kq_tworld3d *w = kq_world3d_new("bare");
    const bytes file = savebytes(w);
    EXPECT_EQ(file.find("SECT"), bytes::npos);
    const size_t fcol = file.find("FCOL");
    ASSERT_NE(fcol, bytes::npos);
    // A chunk's size counts its own 8-byte header, so 8 means empty. USER is empty as well and
    // ends the file.
    EXPECT_EQ(file.substr(fcol + 4, 4), le32(8));
    EXPECT_EQ(file.substr(file.size() - 8), "USER" + le32(8));
    kq_tworld3d *l = loadbytes(file);
    ASSERT_NE(l, nullptr);
    // A missing sector list is just a warning: the world is returned and holds no sectors.
    EXPECT_EQ(capture.console, std::vector<std::string>{nosector});
    EXPECT_EQ(l->nbsector, 0);
    EXPECT_EQ(l->fastcol3d, nullptr);
    EXPECT_EQ(l->userdata, nullptr);
    kq_world3d_free(l);
    kq_world3d_free(w);
}

TEST_F(World3dFile, a_version_6000_file_reads_16_byte_occluders_as_spheres_and_builds_the_octree)
{
    // A count and then 16 bytes per occluder: position and radius, with no type or sizes. The
    // loader must fill those in, so the second one, with radius 0.5, becomes a sphere with all
    // three sizes 0.5.
    const bytes ocdr = le32(2) + f32(1) + f32(2) + f32(3) + f32(4) + f32(-5) + f32(6) + f32(7) + f32(0.5f);
    // The link targets sector 0, its own sector, since there is no other and a missing target
    // would be dropped. No octree is stored, so the one found after loading was built there.
    const bytes sect = le32(1) + scenebytes("old") + chunk("PORT", le32(1) + le32(0) + le32(1)) + chunk("OCDR", ocdr);
    const bytes file = chunk("WRLD", chunk("VERS", le32(6000)) + plainname("oldworld") + chunk("SECT", sect) +
                                         chunk("FCOL", "") + chunk("USER", ""));
    kq_tworld3d *l = loadbytes(file);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(lines(), std::vector<std::string>{});
    EXPECT_STREQ(l->name, "oldworld");
    ASSERT_EQ(l->nbsector, 1);
    EXPECT_NE(l->sector[0].octree.nbnode, 0);
    ASSERT_EQ(kq_xarray_getnbcell(l->sector[0].occluder), 2);
    const float expect[2][8] = {{1, 2, 3, 4, 4, 4, 4}, {-5, 6, 7, 0.5f, 0.5f, 0.5f, 0.5f}};
    for (int j = 0; j < 2; j++) {
        auto *o = static_cast<kq_tworld3doccluder *>(kq_xarray_getcell(l->sector[0].occluder, j, 0));
        EXPECT_EQ(o->type, kq_world3doccludertype_sphere);
        const float got[7] = {o->posx, o->posy, o->posz, o->radius, o->sizex, o->sizey, o->sizez};
        for (int k = 0; k < 7; k++)
            EXPECT_EQ(got[k], expect[j][k]) << j << " " << k;
    }
    kq_world3d_free(l);
}

TEST_F(World3dFile, links_of_the_oldest_files_follow_their_portal_objects_through_the_sort)
{
    // Stored with the portal first; sorting by material puts it second.
    kq_tscn3d *s = kq_scn3d_new();
    kq_material3d_arrayinsert(&s->nbmaterial, &s->material, kq_bitmap_create("wall", 8, 8, 8));
    kq_material3d_arrayinsert(&s->nbmaterial, &s->material, kq_bitmap_create("door", 8, 8, 8));
    // The portal is object 0 here and the stored link says 0. It uses material 1 and the volume
    // material 0, so sorting swaps them and the link must come back as 1. Were the number left
    // alone, it would name the volume.
    addbox(s, "portal_p", 5.0f, 1.0f, 1);
    addbox(s, "sector_v", 0.0f, 10.0f, 0);
    const bytes sect = le32(1) + scenebytes(s) + chunk("PORT", le32(1) + le32(0) + le32(0));
    const bytes file = chunk("WRLD", chunk("VERS", le32(5967)) + plainname("old") + chunk("SECT", sect));
    kq_tworld3d *l = loadbytes(file);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(lines(), std::vector<std::string>{});
    ASSERT_EQ(l->nbsector, 1);
    const kq_tworld3dsector &sector = l->sector[0];
    ASSERT_EQ(sector.nbportal, 1);
    EXPECT_EQ(sector.portal[0].portalobj3d, 1);
    EXPECT_STREQ(sector.scn3d->obj3d[1].name, "portal_p");
    EXPECT_NE(sector.octree.nbnode, 0);
    kq_world3d_free(l);
}

TEST_F(World3dFile, an_octree_naming_a_missing_object_is_rebuilt)
{
    kq_tworld3d *w = twosectors();
    kq_toctree &t = w->sector[0].octree;
    bool named = false;
    for (int n = 0; n < t.nbnode && !named; n++)
        if (t.node[n].nbinclude > 0) {
            // The scene has two objects, so 99 names none. One bad item is enough to have the
            // whole tree rebuilt, after which each item's pointer and id must agree again.
            t.node[n].include[0].id = 99;
            named = true;
        }
    ASSERT_TRUE(named);
    kq_tworld3d *l = loadbytes(savebytes(w));
    ASSERT_NE(l, nullptr);
    const kq_toctree &r = l->sector[0].octree;
    EXPECT_NE(r.nbnode, 0);
    for (int n = 0; n < r.nbnode; n++)
        for (int k = 0; k < r.node[n].nbinclude; k++)
            EXPECT_EQ(r.node[n].include[k].pointer, &l->sector[0].scn3d->obj3d[r.node[n].include[k].id]);
    kq_world3d_free(l);
    kq_world3d_free(w);
}

TEST_F(World3dFile, refused_files_give_null_with_their_line_and_leak_nothing)
{
    const bytes scene = scenebytes("s");
    // Each row breaks one thing and must print exactly one line. The first has a version one above
    // the highest that loads in these tests, and is refused although its line calls itself a
    // warning. The second announces two sectors but has a scene for one, so the search for the
    // second scene fails.
    struct refused {
        bytes file;
        const char *line;
    } cases[] = {
        {chunk("WRLD", chunk("VERS", le32(12549)) + plainname("x")), newer},
        {chunk("WRLD", chunk("VERS", le32(6000)) + plainname("x") +
                           chunk("SECT", le32(2) + scene + chunk("PORT", le32(0)) + chunk("PORT", le32(0)))),
         noscene},
        {chunk("WRLD", chunk("VERS", le32(6000))), "kq_world3d_loadchunck() error: [NAME] not found in [WRLD]!"},
        {chunk("BLOB", ""), "kq_world3d_loadchunck() error: [WRLD] not found!"},
    };
    for (const refused &c : cases) {
        capture.console.clear();
        EXPECT_EQ(loadbytes(c.file), nullptr) << c.line;
        EXPECT_EQ(lines(), std::vector<std::string>{c.line});
    }
    EXPECT_EQ(kq_world3d_load("missing.wld", nullptr), nullptr);
}

TEST_F(World3dFile, counts_the_chunk_cannot_hold_give_empty_lists)
{
    // The link count is negative. The occluder count of 2 would fit 40 bytes at the 16 bytes each
    // of version 6000, but not in the larger records of version 12548, so both lists are dropped
    // and the sector stays.
    const bytes sect = le32(1) + scenebytes("s") + chunk("PORT", le32(-1)) + chunk("OCDR", le32(2) + bytes(40, '\0'));
    const bytes file = chunk("WRLD", chunk("VERS", le32(12548)) + plainname("") + chunk("SECT", sect));
    // A current writer's name is packed: read as such it must not harm.
    kq_tworld3d *l = loadbytes(file);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(lines(), (std::vector<std::string>{"kq_world3d_loadchunck() warning: damaged [PORT] count!",
                                                          "kq_world3d_loadchunck() warning: damaged [OCDR] count!"}));
    ASSERT_EQ(l->nbsector, 1);
    EXPECT_EQ(l->sector[0].nbportal, 0);
    EXPECT_EQ(l->sector[0].occluder, nullptr);
    kq_world3d_free(l);
    capture.console.clear();
    // A thousand sectors are announced with no data behind them. The count is rejected before any
    // sector is made, and the separate warning about missing sectors does not appear.
    const bytes huge = chunk("WRLD", chunk("VERS", le32(6000)) + plainname("") + chunk("SECT", le32(1000)));
    l = loadbytes(huge);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(capture.console, std::vector<std::string>{"kq_world3d_loadchunck() warning: damaged [SECT] count!"});
    EXPECT_EQ(l->nbsector, 0);
    kq_world3d_free(l);
}

TEST_F(World3dFile, an_unnamed_world_takes_at_most_15_characters_of_the_file_name)
{
    kq_tworld3d *w = kq_world3d_new("");
    const bytes file = savebytes(w);
    kq_world3d_free(w);
    // The same nameless file is stored under two names. The first is cut after the letter o, its
    // 15th character, while the second fits and keeps its extension.
    for (const auto &[name, expect] : {std::pair<bytes, bytes>{"abcdefghijklmnopqrstu.wld", "abcdefghijklmno"},
                                       {"short.wld", "short.wld"}}) {
        writeall(name, file);
        kq_tworld3d *l = kq_world3d_load(name.c_str(), nullptr);
        ASSERT_NE(l, nullptr);
        EXPECT_STREQ(l->name, expect.c_str());
        kq_world3d_free(l);
    }
}

TEST_F(World3dFile, save_replaces_the_file_and_a_failed_save_keeps_nothing_half_written)
{
    kq_tworld3d *w = twosectors();
    // Longer than the saved world, so bytes left over from the old file would show up as a tail in
    // the comparison below.
    writeall("w.wld", bytes(100000, 'x'));
    ASSERT_EQ(kq_world3d_save(w, "w.wld", nullptr), 0);
    EXPECT_EQ(readall("w.wld"), savebytes(w));
    // A missing directory and a null world both give -1. The null save names the existing file,
    // which must still hold the earlier world afterwards.
    EXPECT_EQ(kq_world3d_save(w, "nodir/w.wld", nullptr), -1);
    EXPECT_EQ(kq_world3d_save(nullptr, "w.wld", nullptr), -1);
    EXPECT_EQ(readall("w.wld"), savebytes(w));
    kq_world3d_free(w);
}

TEST_F(World3dFile, check_drops_links_to_missing_sectors_and_openings_with_the_way_back)
{
    // Both scenes have two objects, so valid targets and objects are 0 and 1. A missing target
    // removes that one link and leaves the other sector's. A missing opening, object 99, also
    // removes the link back, so both counts fall to 0 while one line is printed for sector 0.
    struct links {
        int target0, object0, target1, object1; // sector 0's and sector 1's link
        int left0, left1;
        std::vector<std::string> lines;
    } cases[] = {
        {5, 1, 0, 1, 0, 1, {invalid0}},
        {1, 1, -1, 1, 1, 0, {invalid1}},
        {1, 99, 0, 1, 0, 0, {invalid0}},
        {1, 1, 0, 1, 1, 1, {}},
    };
    for (const links &c : cases) {
        kq_tworld3d *w = kq_world3d_new("c");
        kq_world3d_insertsector(w, sectorscene("a", 0.0f));
        kq_world3d_insertsector(w, sectorscene("b", 40.0f));
        link(w->sector[0], c.target0, c.object0);
        link(w->sector[1], c.target1, c.object1);
        capture.console.clear();
        kq_world3d_check(w);
        EXPECT_EQ(w->sector[0].nbportal, c.left0) << c.target0 << " " << c.object0;
        EXPECT_EQ(w->sector[1].nbportal, c.left1) << c.target1;
        EXPECT_EQ(capture.console, c.lines);
        kq_world3d_free(w);
    }
}

TEST_F(World3dFile, truncated_and_flipped_files_never_harm)
{
    kq_tworld3d *w = twosectors();
    const bytes file = savebytes(w);
    kq_world3d_free(w);
    // There is no result to compare, because a damaged file may load or be refused; the test is
    // that load and free both return. Refusals pass null to the free.
    auto check = [this](const bytes &in) { kq_world3d_free(loadbytes(in)); };
    for (size_t n = 0; n < file.size(); n += 7)
        check(file.substr(0, n));
    for (size_t at = 0; at < file.size(); at += 5) {
        bytes in = file;
        // Flips one bit in each fifth byte. As the position grows by 5, at % 8 runs through 0, 5,
        // 2, 7, 4, 1, 6, 3, so low and high bits are all hit in turn.
        in[at] = static_cast<char>(in[at] ^ (1 << (at % 8)));
        check(in);
    }
}

} // namespace
