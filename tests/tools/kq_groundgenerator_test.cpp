/*
 * Checks the ground generator's global state through its public functions: the size rules for its
 * bitmaps, its model cells, and its chunked ".gnd" files. Small builders make pictures and scenes,
 * and the fixture installs the generator before a test body and frees and uninstalls it
 * afterwards. Format tests either save and reload real state, or build the bytes by hand with
 * chunk() and le32() and load them from a scratch file. Since the state is a single global, the
 * order of setter calls matters: a height bitmap has to be present before a ground or ceiling is
 * accepted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_groundgenerator.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_testfixtures.h"
#include "kq_version.h"

namespace {

using bytes = std::string;
using kq_chunkbytes::chunk;
using kq_chunkbytes::le32;

// Both texts are compared whole, as the sole console line of a load, so a change of wording in the
// loader has to be repeated here.
constexpr char notfound[] = "kq_groundgenerator_loadchunck() error: [GRND] not found!";
constexpr char newer[] = "kq_groundgenerator_loadchunck() warning: newer version found.";

// A picture whose pixel (x, y) has the colour (x, y, x + y).
kq_tbitmap *picture(int sizex, int sizey)
{
    // Separate channels for x and y make swapped axes or shifted rows show up as a colour
    // difference after a round trip.
    kq_tbitmap *b = kq_bitmap_create("p", sizex, sizey, 24);
    for (int y = 0; y < sizey; y++)
        for (int x = 0; x < sizex; x++)
            kq_bitmap_setpixel(b, x, y, 255, x & 255, y & 255, (x + y) & 255);
    return b;
}

// One object spanning x from -30 to 30 and z from -40 to 40.
kq_tscn3d *boxscene(const char *name)
{
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_insertobj3d(s, name, 0, 0, 0);
    // Taken after the insertion, at the last index, because that is where the new object sits.
    kq_tobj3d *o = &s->obj3d[s->nbobj3d - 1];
    kq_obj3d_insertpoint(o, -30, 0, -40);
    kq_obj3d_insertpoint(o, 30, 0, 40);
    kq_obj3d_insertpoint(o, 0, 10, 0);
    // The face names its corners by insertion order, so the three points above must go in first.
    kq_obj3d_insertface(o, 0, 1, 2);
    return s;
}

// Equality of size and colour, with two null pictures counting as equal and one null as different.
bool samepixels(kq_tbitmap *a, kq_tbitmap *b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->sizex != b->sizex || a->sizey != b->sizey)
        return false;
    // Decrunching works on the bitmap it is given, so copies are used and the caller's pictures
    // keep their storage form for a later save.
    kq_tbitmap *ca = kq_bitmap_copy(a);
    kq_tbitmap *cb = kq_bitmap_copy(b);
    kq_bitmap_decrunch(ca);
    kq_bitmap_decrunch(cb);
    bool same = true;
    for (int y = 0; y < a->sizey && same; y++)
        for (int x = 0; x < a->sizex && same; x++) {
            int p[4], q[4];
            kq_bitmap_getpixel(ca, x, y, &p[0], &p[1], &p[2], &p[3]);
            kq_bitmap_getpixel(cb, x, y, &q[0], &q[1], &q[2], &q[3]);
            // Index 0 holds alpha, which is skipped; the three ints from p + 1 are red, green and
            // blue.
            same = std::memcmp(p + 1, q + 1, 3 * sizeof(int)) == 0;
        }
    kq_bitmap_free(ca);
    kq_bitmap_free(cb);
    return same;
}

// Adds the generator's lifetime to the base fixture's. The base is set up first and torn down
// last, so the generator is installed and released while the base is active.
class GroundGenerator : public kq_chunkfilecapturetest {
protected:
    void SetUp() override
    {
        kq_chunkfilecapturetest::SetUp();
        kq_groundgenerator_install();
    }
    void TearDown() override
    {
        // Pictures and models still held by the state are released here, which is why tests hand
        // them over and do not free them. One that a test has detached must be freed by that test.
        kq_groundgenerator_free();
        kq_groundgenerator_uninstall();
        kq_chunkfilecapturetest::TearDown();
    }
    // Goes through a real file, so hand-made bytes take the same path as a saved ground. The name
    // is reused, and each call replaces the previous content.
    void loadbytes(const bytes &in)
    {
        writeall("in.gnd", in);
        kq_groundgenerator_load("in.gnd");
    }
    // Two pictures, a ceiling and two models with their own settings.
    void fill()
    {
        // With "World" off the ground is scaled to 32 times the height bitmap: 16 * 32 = 512, so
        // the 20 x 20 picture becomes 512 x 512.
        kq_groundgenerator_setflag(0);
        // Must precede the ground and the ceiling, which are refused while there is no height
        // bitmap.
        kq_groundgenerator_setbitmapheight(picture(16, 16));
        kq_groundgenerator_setbitmapground(picture(20, 20));
        kq_groundgenerator_setbitmapheightceiling(picture(16, 16));
        kq_groundgenerator_insertmodel();
        kq_groundgenerator_setmodelscn3d(0, boxscene("tree"));
        kq_groundgenerator_setnbmodelinstance(0, 77);
        kq_groundgenerator_setmodelflag(0, kq_groundgenerator_modelnooverlap | kq_groundgenerator_modelperpendicular);
        kq_tgroundmodel *m = kq_groundgenerator_insertmodel();
        kq_groundgenerator_setmodelscn3d(1, boxscene("rock"));
        // Non-zero on purpose: the round trip expects 0 for both after loading, as the file does
        // not carry them.
        m->anglemax = 100;
        m->anglestep = 7;
    }
};

TEST_F(GroundGenerator, install_sets_world_and_free_keeps_only_the_flags)
{
    EXPECT_EQ(kq_groundgenerator_getflag(), kq_groundgenerator_flagworld);
    fill();
    // Set after fill(), which clears the flags, so the 5 can only survive if the free leaves it
    // alone.
    kq_groundgenerator_setflag(5);
    kq_groundgenerator_free();
    kq_tgroundgenerator want{};
    want.flags = 5;
    EXPECT_EQ(std::memcmp(&ptr_tgroundgenerator, &want, sizeof want), 0);
    EXPECT_EQ(kq_groundgenerator_getnbmodel(), 0);
}

// Sides round up to a power of two and are then held to 16..1024: 20 becomes 32 although 16 is
// nearer, 5 becomes 16, and 1025 stops at 1024.
TEST_F(GroundGenerator, the_height_bitmap_takes_power_of_two_sides_from_16_to_1024)
{
    struct {
        int sx, sy, wx, wy;
    } cases[] = {{100, 20, 128, 32}, {16, 16, 16, 16}, {3000, 5, 1024, 16}, {1, 1025, 16, 1024}};
    for (auto c : cases) {
        kq_tbitmap *b = kq_bitmap_create("h", c.sx, c.sy, 24);
        kq_groundgenerator_setbitmapheight(b);
        // The same pointer comes back, so the resize happens inside the caller's bitmap.
        EXPECT_EQ(kq_groundgenerator_getbitmapheight(), b);
        EXPECT_EQ(kq_bitmap_getsizex(b), c.wx) << c.sx << " x " << c.sy;
        EXPECT_EQ(kq_bitmap_getsizey(b), c.wy) << c.sx << " x " << c.sy;
        // Setting null detaches the bitmap without freeing it; the test still owns b and frees it
        // next.
        kq_groundgenerator_setbitmapheight(nullptr);
        kq_bitmap_free(b);
    }
}

TEST_F(GroundGenerator, the_ground_follows_32_times_the_height_size_unless_world)
{
    kq_tbitmap *ground = picture(10, 10);
    // A refusal returns null and leaves the picture with the caller, so the same one can be
    // offered again below.
    EXPECT_EQ(kq_groundgenerator_setbitmapground(ground), nullptr);
    EXPECT_EQ(kq_groundgenerator_setbitmapgroundceiling(ground), nullptr);
    EXPECT_EQ(kq_groundgenerator_setbitmapheightceiling(ground), nullptr);
    EXPECT_EQ(kq_groundgenerator_getbitmapground(), nullptr);
    // Clearing is no refusal, also without a height bitmap.
    EXPECT_NE(kq_groundgenerator_setbitmapground(nullptr), nullptr);
    EXPECT_NE(kq_groundgenerator_setbitmapgroundceiling(nullptr), nullptr);
    EXPECT_NE(kq_groundgenerator_setbitmapheightceiling(nullptr), nullptr);

    kq_groundgenerator_setbitmapheight(picture(64, 32));
    EXPECT_EQ(kq_groundgenerator_setbitmapground(ground), ground);
    EXPECT_EQ(kq_bitmap_getsizex(ground), 10); // "World" is set
    kq_groundgenerator_setflag(0);
    kq_tbitmap *height = kq_groundgenerator_getbitmapheight();
    // Storing the same height bitmap again applies the size rule to the ground already held: 64 *
    // 32 = 2048 and 32 * 32 = 1024.
    kq_groundgenerator_setbitmapheight(height);
    EXPECT_EQ(kq_bitmap_getsizex(ground), 2048);
    EXPECT_EQ(kq_bitmap_getsizey(ground), 1024);

    kq_tbitmap *ceiling = picture(3, 3);
    EXPECT_EQ(kq_groundgenerator_setbitmapheightceiling(ceiling), ceiling);
    // The height ceiling takes the height bitmap's own size, without the factor of 32.
    EXPECT_EQ(kq_bitmap_getsizex(ceiling), 64);
    EXPECT_EQ(kq_bitmap_getsizey(ceiling), 32);
    EXPECT_NE(kq_groundgenerator_setbitmapheightceiling(nullptr), nullptr);
    EXPECT_EQ(kq_groundgenerator_getbitmapheightceiling(), nullptr);
    kq_bitmap_free(ceiling);
}

TEST_F(GroundGenerator, a_model_cell_starts_at_500_and_its_radius_follows_box_and_flags)
{
    kq_tgroundmodel *m = kq_groundgenerator_insertmodel();
    kq_tgroundmodel want{};
    want.instances = 500;
    EXPECT_EQ(std::memcmp(m, &want, sizeof want), 0);
    kq_groundgenerator_setmodelscn3d(0, boxscene("box"));
    // The box is 60 by 80 on the ground, so half its diagonal is 50. The cell gets a tenth of that
    // until the no-overlap flag asks for the full radius; the height of 10 does not count.
    EXPECT_FLOAT_EQ(kq_groundgenerator_getmodelradius(0), 5.0f);
    kq_groundgenerator_setmodelflag(0, kq_groundgenerator_modelnooverlap);
    EXPECT_FLOAT_EQ(kq_groundgenerator_getmodelradius(0), 50.0f);
    // Indexes outside the list are harmless: getters give null or 0, the setter does nothing, and
    // a delete reports 0.
    EXPECT_EQ(kq_groundgenerator_getmodelscn3d(1), nullptr);
    EXPECT_EQ(kq_groundgenerator_getnbmodelinstance(-1), 0);
    kq_groundgenerator_setmodelflag(3, 2);
    EXPECT_EQ(kq_groundgenerator_deletemodel(1), 0);
    EXPECT_NE(kq_groundgenerator_deletemodel(0), 0);
    EXPECT_EQ(kq_groundgenerator_getnbmodel(), 0);
}

TEST_F(GroundGenerator, an_empty_generator_writes_these_bytes)
{
    ASSERT_EQ(kq_groundgenerator_save("e.gnd"), 0);
    // An absent bitmap is still written, as an empty BVLD inside its own chunk, so the four bitmap
    // chunks appear in every case here.
    const bytes bvld = chunk("BVLD", "");
    const bytes want = chunk("GRND", chunk("VERS", le32(kq_tolvenar_getversion())) + chunk("FLAG", le32(1)) +
                                         chunk("BHGH", bvld) + chunk("BGRD", bvld) + chunk("BHCL", bvld) +
                                         chunk("BGCL", bvld) + chunk("MDEL", le32(0)));
    EXPECT_EQ(readall("e.gnd"), want);
    EXPECT_EQ(kq_tolvenar_getversion(), 12548);
    kq_groundgenerator_load("e.gnd");
    EXPECT_EQ(kq_groundgenerator_getbitmapheight(), nullptr);
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(GroundGenerator, a_round_trip_keeps_pictures_and_models_and_saves_the_same_bytes)
{
    fill();
    ASSERT_EQ(kq_groundgenerator_save("a.gnd"), 0);
    // Copies, because the free below releases the originals that the loaded pictures are compared
    // with.
    kq_tbitmap *height = kq_bitmap_copy(kq_groundgenerator_getbitmapheight());
    kq_tbitmap *ground = kq_bitmap_copy(kq_groundgenerator_getbitmapground());
    kq_tbitmap *ceiling = kq_bitmap_copy(kq_groundgenerator_getbitmapheightceiling());
    kq_groundgenerator_free();
    // Differs from the saved 0, so the flag check proves that the value came from the file.
    kq_groundgenerator_setflag(1);
    kq_groundgenerator_load("a.gnd");
    EXPECT_TRUE(capture.console.empty());
    EXPECT_EQ(kq_groundgenerator_getflag(), 0);
    EXPECT_TRUE(samepixels(kq_groundgenerator_getbitmapheight(), height));
    EXPECT_TRUE(samepixels(kq_groundgenerator_getbitmapground(), ground));
    EXPECT_TRUE(samepixels(kq_groundgenerator_getbitmapheightceiling(), ceiling));
    EXPECT_EQ(kq_groundgenerator_getbitmapgroundceiling(), nullptr);
    ASSERT_EQ(kq_groundgenerator_getnbmodel(), 2);
    EXPECT_EQ(kq_groundgenerator_getnbmodelinstance(0), 77);
    EXPECT_EQ(kq_groundgenerator_getmodelflag(0), 3);
    EXPECT_FLOAT_EQ(kq_groundgenerator_getmodelradius(0), 50.0f);
    EXPECT_EQ(kq_groundgenerator_getnbmodelinstance(1), 500);
    EXPECT_FLOAT_EQ(kq_groundgenerator_getmodelradius(1), 5.0f);
    EXPECT_EQ(kq_groundgenerator_getmodel(1)->anglemax, 0);
    EXPECT_EQ(kq_groundgenerator_getmodel(1)->anglestep, 0);
    ASSERT_NE(kq_groundgenerator_getmodelscn3d(0), nullptr);
    EXPECT_STREQ(kq_groundgenerator_getmodelscn3d(0)->obj3d[0].name, "tree");
    EXPECT_STREQ(kq_groundgenerator_getmodelscn3d(1)->obj3d[0].name, "rock");
    ASSERT_EQ(kq_groundgenerator_save("b.gnd"), 0);
    // Equal bytes also cover fields that have no check of their own above.
    EXPECT_EQ(readall("b.gnd"), readall("a.gnd"));
    for (kq_tbitmap *b : {height, ground, ceiling})
        kq_bitmap_free(b);
}

// The old state is dropped only once a GRND chunk is found. A version above the program's then
// stops the load, leaving no bitmaps or models but the old flags: the file's FLAG of 1 does not
// replace the 6.
TEST_F(GroundGenerator, without_grnd_the_state_stays_and_a_newer_file_leaves_it_empty)
{
    fill();
    loadbytes(chunk("SCEN", ""));
    EXPECT_EQ(capture.console, std::vector<std::string>{notfound});
    EXPECT_NE(kq_groundgenerator_getbitmapheight(), nullptr);
    EXPECT_EQ(kq_groundgenerator_getnbmodel(), 2);
    capture.console.clear();

    kq_groundgenerator_setflag(6);
    loadbytes(chunk("GRND", chunk("VERS", le32(20000)) + chunk("FLAG", le32(1)) +
                                chunk("MDEL", le32(1) + chunk("PARA", le32(1) + le32(0) + le32(0)))));
    EXPECT_EQ(capture.console, std::vector<std::string>{newer});
    EXPECT_EQ(kq_groundgenerator_getbitmapheight(), nullptr);
    EXPECT_EQ(kq_groundgenerator_getnbmodel(), 0);
    EXPECT_EQ(kq_groundgenerator_getflag(), 6);
    capture.console.clear();

    loadbytes(chunk("GRND", chunk("VERS", le32(12548))));
    EXPECT_EQ(kq_groundgenerator_getflag(), 6); // FLAG absent
    EXPECT_TRUE(capture.console.empty());
}

// Unlike a file with the wrong chunk, a missing or empty one is passed over without a console
// line.
TEST_F(GroundGenerator, a_missing_or_empty_file_leaves_the_state_and_a_failed_save_the_old_file)
{
    fill();
    kq_groundgenerator_load("none.gnd");
    writeall("empty.gnd", "");
    kq_groundgenerator_load("empty.gnd");
    EXPECT_NE(kq_groundgenerator_getbitmapheight(), nullptr);
    EXPECT_EQ(kq_groundgenerator_getnbmodel(), 2);
    EXPECT_TRUE(capture.console.empty());
    EXPECT_EQ(kq_groundgenerator_save("nodir/x.gnd"), -1);
}

TEST_F(GroundGenerator, a_huge_model_count_is_bounded_by_mdel_and_missing_parts_stay_zero)
{
    // Three ints make 12 bytes, plus 8 for the chunk header: 20 in all. The first int is the
    // instance count.
    const bytes para = chunk("PARA", le32(9) + le32(2) + le32(0));
    // 20 bytes after n: room for two chunk headers at most.
    loadbytes(chunk("GRND", chunk("MDEL", le32(1000000) + para)));
    // The claimed million is cut to 20 / 8 = 2 cells. The second finds no data and stays zero,
    // without the 500 that an inserted model starts with.
    ASSERT_EQ(kq_groundgenerator_getnbmodel(), 2);
    EXPECT_EQ(kq_groundgenerator_getnbmodelinstance(0), 9);
    EXPECT_EQ(kq_groundgenerator_getmodelscn3d(0), nullptr);
    EXPECT_EQ(kq_groundgenerator_getnbmodelinstance(1), 0);

    loadbytes(chunk("GRND", chunk("MDEL", le32(-5))));
    EXPECT_EQ(kq_groundgenerator_getnbmodel(), 0);

    // The scene's own writer supplies the chunk bytes. This scene is never handed to the
    // generator, so the test frees it.
    kq_tscn3d *s = boxscene("only");
    int file = -1;
    kq_file_open("s.bin", &file, 0);
    kq_scn3d_savechunck(s, file);
    kq_file_close(file);
    kq_scn3d_free(s);
    // Here the scene stands before PARA. Cell 0 gets the 9 but no scene, and nothing is left for
    // cell 1.
    loadbytes(chunk("GRND", chunk("MDEL", le32(2) + readall("s.bin") + para)));
    ASSERT_EQ(kq_groundgenerator_getnbmodel(), 2);
    EXPECT_EQ(kq_groundgenerator_getnbmodelinstance(0), 9); // PARA after SCEN is cell 0's
    EXPECT_EQ(kq_groundgenerator_getmodelscn3d(0), nullptr);
    EXPECT_EQ(kq_groundgenerator_getnbmodelinstance(1), 0);
    kq_groundgenerator_free();
    EXPECT_TRUE(capture.console.empty());
}

// Nothing is expected of what these loads produce; they only have to get through.
TEST_F(GroundGenerator, truncated_and_flipped_files_never_harm_and_leave_no_block)
{
    // "World": the ground keeps its small size.
    kq_groundgenerator_setbitmapheight(picture(16, 16));
    // Kept at 4 x 4 instead of 512 x 512, which keeps the file, and with it the number of loads,
    // small.
    kq_groundgenerator_setbitmapground(picture(4, 4));
    kq_groundgenerator_insertmodel();
    kq_groundgenerator_setmodelscn3d(0, boxscene("tree"));
    ASSERT_EQ(kq_groundgenerator_save("a.gnd"), 0);
    kq_groundgenerator_free();
    const bytes file = readall("a.gnd");
    for (size_t n = 0; n < file.size(); n += 7)
        loadbytes(file.substr(0, n));
    for (size_t at = 0; at < file.size(); at += 5) {
        bytes in = file;
        // Flips one bit in a fresh copy, so damage does not add up. Steps of 5 against 8 bits
        // reach every bit position in turn: byte 5 gets bit 5, byte 10 bit 2, byte 15 bit 7.
        in[at] = static_cast<char>(in[at] ^ (1 << (at % 8)));
        loadbytes(in);
    }
    kq_groundgenerator_free();
    // Damaged files may print messages, and which ones is left open.
    capture.console.clear();
}

} // namespace
