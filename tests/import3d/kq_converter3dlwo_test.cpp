// LightWave objects: the writer's chunk sizes and long indexes, the
// reader's surfaces, clips, tags, polygons and mappings in the three
// forms, layers, round trips, damaged inputs and files of other programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_converter3d.h"
#include "kq_converter3dbinary.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_importer3d.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_stream.h"
#include "kq_sys.h"

namespace fs = std::filesystem;

namespace {

// Gives the LightWave tests a console that can be compared line by line. The usual path is to
// build chunks in memory or export a scene, clear the captured console, read the file into a
// record with kq_converter3d_recordlwo(), check it and free it with kq_importer3d_free(). Clearing
// comes just before the read, so that lines() holds the reader's own messages and not those of an
// earlier step.
class kq_converter3dlwo : public kq_testimporter3d {
protected:
    kq_converter3dlwo() : kq_testimporter3d("converter3dlwo") {}
    // Returns a copy, so clearing capture.console later does not change a result already taken.
    std::vector<std::string> lines() const { return capture.console; }
};

using object = kq_timporter3dobject;

// Builds the whole console line, because the tests compare complete lists of lines, in order, and
// not parts of them.
std::string warning(const char *what)
{
    return std::string("kq_converter3d_importlwo() warning: Chunk ") + what + " not found.";
}

// An LWO string: characters, NUL, a pad to an even count.
std::string str(const std::string &s)
{
    // The NUL is counted before the pad: "abcd" is 5 bytes and grows to 6, "abcde" is 6 already,
    // and an empty string becomes 2.
    std::string out = s + '\0';
    if (out.size() % 2 == 1)
        out += '\0';
    return out;
}

// LWO numbers are big-endian, so the builders below start from this writer: a count of 20 in four
// bytes comes out as 00 00 00 14.
kq_tbinary be()
{
    return kq_tbinary(true);
}

// The type is joined to the chunks before the size is taken, so the FORM size counts the four type
// characters too, but not its own tag and size field.
std::string form(const char *type, const std::string &chunks)
{
    return be().chunk("FORM", type + chunks).s;
}

std::string points(const std::vector<std::vector<float>> &p)
{
    // Three 4-byte floats a point, so three points make a PNTS of 36 bytes. An inner list must
    // hold at least three values.
    kq_tbinary b = be();
    for (const std::vector<float> &v : p)
        b.f(v[0]).f(v[1]).f(v[2]);
    return be().chunk("PNTS", b.s).s;
}

// Polygons of 2-byte indexes.
std::string polygons(const std::vector<std::vector<int>> &polys)
{
    // Indexes are written as given and not checked against the points, which lets a test build
    // polygons that point past them. The single polygon {0, 1, 2} gives 4 + 2 + 3 x 2 = 12 bytes
    // of data.
    kq_tbinary b = be();
    b.raw("FACE");
    for (const std::vector<int> &p : polys) {
        b.h(static_cast<int>(p.size()));
        for (int v : p)
            b.h(v);
    }
    return be().chunk("POLS", b.s).s;
}

// Pairs a polygon number with an index into TAGS. The type says what the tag means, so the same
// pair can be a surface under "SURF" or a part under "PART".
std::string ptag(const char *type, const std::vector<std::pair<int, int>> &entries)
{
    kq_tbinary b = be();
    b.raw(type);
    for (const auto &[polygon, tag] : entries)
        b.h(polygon).h(tag);
    return be().chunk("PTAG", b.s).s;
}

// Entries of vertex, [polygon,] u, v.
std::string map(const char *tag, const std::vector<std::vector<float>> &entries)
{
    kq_tbinary b = be();
    // The 2 is the number of values per entry, u and v, and stands between the map type and the
    // padded map name.
    b.raw("TXUV").h(2).raw(str("txuv"));
    for (const std::vector<float> &e : entries) {
        b.h(static_cast<int>(e[0]));
        // The length of an entry picks the layout: {0, 0.5, 0.5} is a vertex with its mapping for
        // VMAP, {2, 2, 1, 0.25} is vertex 2 within polygon 2 for VMAD.
        if (e.size() == 4)
            b.h(static_cast<int>(e[1]));
        // Counted from the end, so that both layouts find u and v in their last two values.
        b.f(e[e.size() - 2]).f(e[e.size() - 1]);
    }
    return be().chunk(tag, b.s).s;
}

// A negative image leaves the BLOK out, which makes a surface without a texture; otherwise the
// image is the number of a clip, not its position in the file.
std::string surface(const char *name, float r, float g, float b, int image)
{
    kq_tbinary colour = be(), s = be();
    colour.f(r).f(g).f(b).h(0);
    // Chunks inside a surface have 2-byte sizes, hence the 2. The empty string after the name is
    // the surface's source and still takes two bytes.
    s.raw(str(name)).raw(str("")).chunk("COLR", colour.s, 2);
    if (image >= 0) {
        kq_tbinary blok = be(), imag = be();
        imag.h(image);
        blok.chunk("IMAP", str(""), 2).chunk("IMAG", imag.s, 2);
        s.chunk("BLOK", blok.s, 2);
    }
    return be().chunk("SURF", s.s, 4, true).s;
}

// The clip number takes four bytes and the STIL inside has a 2-byte size. For "abcd.tga" the
// string is 10 bytes, so CLIP holds 4 + 4 + 2 + 10 = 20.
std::string clip(uint32_t number, const char *picture)
{
    kq_tbinary c = be();
    c.u(number).chunk("STIL", str(picture), 2);
    return be().chunk("CLIP", c.s).s;
}

// Two surfaces, the second with clip 300, clips 44 and 300; a 1-, a 2- and
// a 4-vertex polygon, then a triangle; a part tag before the surface tag;
// a mapping and discontinuous mapping entries, one for another polygon.
std::string handmade(const char *type)
{
    // The SURF entry {2, 1} puts tag 1, "red", on the quad. The PART entry {3, 1} has the same tag
    // on the triangle, so a reader that took part tags for surfaces would show up as a red
    // triangle. The last VMAD entry names polygon 7, which does not exist, and must leave vertex 3
    // with its VMAP values.
    return form(type, be().chunk("TAGS", str("Default") + str("red")).s + surface("blue", 1, 1, 1, -1) +
                          surface("red", 1, 0.5f, 0.25f, 300) + clip(44, "wrong.tga") + clip(300, "map.tga") +
                          points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
                          polygons({{0}, {0, 1}, {0, 1, 2, 3}, {1, 2, 3}}) + ptag("PART", {{3, 1}}) +
                          ptag("SURF", {{2, 1}}) +
                          map("VMAP", {{0, 0.5f, 0.5f}, {1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, {3, 0.5f, 0.5f}}) +
                          map("VMAD", {{2, 2, 1, 0.25f}, {3, 7, 0.75f, 0.75f}}));
}

kq_timporter3dface *face(object *o, int i)
{
    return kq_testcell<kq_timporter3dface>(o->face, i);
}

// Flattens channel 0 of the corners to u, v, u, v and so on, in the record's units, where an LWO
// mapping of 1 is 256.
std::vector<float> uv(object *o, int f)
{
    std::vector<float> out;
    for (const kq_timporter3dfacepoint &p : face(o, f)->point) {
        out.push_back(p.u[0]);
        out.push_back(p.v[0]);
    }
    return out;
}

// Reads three corners without asking how many there are, so it is meant for the triangles the
// reader makes.
std::vector<int> corners(object *o, int f)
{
    return {face(o, f)->point[0].vertex, face(o, f)->point[1].vertex, face(o, f)->point[2].vertex};
}

// Returns the scene so that calls can nest. The inner call runs first, so in
// material(material(scene, "abcd"), "abcde") the material "abcd" comes before "abcde".
kq_tscn3d *material(kq_tscn3d *scene, const char *picture)
{
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create(picture, 8, 8, 24), 0);
    return scene;
}

// Takes any number of corners despite its name. Corner k is mapped to (u x k, 128): with u 64 a
// quad gets 0, 64, 128 and 192, which makes the corners of a split quad easy to tell apart.
void triangle(kq_tscn3d *scene, const std::vector<std::vector<float>> &corners, float u)
{
    kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, static_cast<int>(corners.size()));
    int k = 0;
    for (const std::vector<float> &p : corners)
        kq_scn3d_insertobj3dsimplepoint(scene, s, p[0], p[1], p[2], 255, 255, 255, 255, u * k++, 128.0f);
    kq_scn3d_insertobj3dsimpleface(scene, s, 0, 3, 1, 0, 255, 255, 255, 255, 12, 0);
}

// The sizes of the top chunks of an LWO file found with the IFF finder.
int iffsize(const char *path, const char *tag, int *at = nullptr)
{
    int handle = -1;
    kq_file_open(path, &handle, 1);
    // The search starts at 12, behind the FORM tag, its size and the type, where the first inner
    // chunk begins.
    const int size = kq_filechunck_ifffindchunk(handle, kq_file_getsize(path), tag, 12);
    // The find leaves the file at the first data byte of the chunk, and callers add their offsets
    // to that. The position has to be taken before the handle is closed.
    if (at != nullptr)
        *at = kq_file_getpos(handle);
    kq_file_close(handle);
    return size;
}

} // namespace

// ---- writing ----

TEST_F(kq_converter3dlwo, clips_and_surfaces_take_the_sizes_of_their_padded_names)
{
    kq_tscn3d *scene = kq_scn3d_new();
    material(material(scene, "abcd"), "abcde");
    kq_converter3d_exportlwo(scene, "c.lwo");
    kq_scn3d_free(scene);
    const std::string s = kq_testbytes("c.lwo");
    kq_tbinary want = be();
    // The FORM size leaves out the 8 bytes of the tag and of the size itself. Taking it from the
    // real file length checks that the writer's size covers the file exactly.
    want.raw("FORM").u(static_cast<uint32_t>(s.size() - 8)).raw("LWO2");
    want.chunk("TAGS", str("Default"));
    kq_tbinary layr = be();
    // Layer number, flags, three pivot floats and an empty name: 2 + 2 + 12 + 2 = 18 bytes.
    layr.h(0).h(0).f(0).f(0).f(0).raw(str(""));
    want.chunk("LAYR", layr.s);
    want.raw(clip(1, "abcd.tga")).raw(clip(2, "abcde.tga"));
    // Surfaces bear the plain bitmap names while the clips above have ".tga" added, so the two
    // kinds of string are padded differently for the same material.
    for (const char *name : {"abcd", "abcde"}) {
        kq_tbinary colour = be(), diff = be(), surf = be();
        colour.f(1).f(1).f(1).h(0);
        diff.f(1).h(0);
        // The inner chunks bring their 6-byte headers: COLR 6 + 14 and DIFF 6 + 6, with 2 for the
        // empty source, make the 34 bytes behind the padded name.
        surf.raw(str(name)).raw(str("")).chunk("COLR", colour.s, 2).chunk("DIFF", diff.s, 2);
        want.chunk("SURF", surf.s);
    }
    // The scene has materials but no objects, and the geometry chunks are still written: PNTS
    // empty, POLS with its type alone and VMAD with nothing after its header.
    want.chunk("PNTS", "");
    want.chunk("POLS", "FACE");
    // The length is given because a plain literal would end at its leading NUL.
    want.chunk("VMAD", "TXUV" + std::string("\0\2", 2) + str("txuv"));
    EXPECT_EQ(s, want.s);
    // CLIP 20 and STIL 10 for both; SURF 6 + 34 and 6 + 34.
    EXPECT_EQ(clip(1, "abcd.tga").substr(4, 4), std::string("\0\0\0\x14", 4));
    // Offset 16 is the STIL size, behind the CLIP tag, its size, the number and the STIL tag at
    // four bytes each. "abcde.tga" with its NUL is 10 already, while "abcd.tga" needs a pad to get
    // there.
    EXPECT_EQ(clip(2, "abcde.tga").substr(16, 2), std::string("\0\x0a", 2));
    EXPECT_EQ(iffsize("c.lwo", "CLIP"), 20);
    EXPECT_EQ(iffsize("c.lwo", "SURF"), 40);
}

TEST_F(kq_converter3dlwo, indexes_from_0xff00_take_four_bytes_and_the_finder_walks_the_sizes)
{
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_insertobj3d(scene, "big", 0, 0, 0);
    kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, 0);
    triangle(scene, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 64);
    // Fills the gap with points no face uses: 3 from the first triangle and 69,994 here give
    // 69,997, so the second triangle gets the indexes 69997 to 69999, above 0xff00 (65,280).
    for (int p = 3; p < 69997; p++)
        kq_obj3d_insertpoint(o, static_cast<float>(p), 0, 0);
    triangle(scene, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, 32);
    // Done once the points and faces are in and before the export, as in the other tests that
    // build geometry.
    kq_obj3d_makepointer(o, scene);
    ASSERT_EQ(kq_obj3d_getnbpoint(o), 70000);
    kq_converter3d_exportlwo(scene, "big.lwo");
    kq_scn3d_free(scene);
    const std::string s = kq_testbytes("big.lwo");
    EXPECT_EQ(iffsize("big.lwo", "PNTS"), 12 * 70000);
    int at = 0;
    // Two triangles: 2 + 3 x 2, then 2 + 3 x 4.
    ASSERT_EQ(iffsize("big.lwo", "POLS", &at), 4 + 8 + 14);
    // Skips "FACE" and the 8 bytes of the first triangle. A long index is four bytes with 0xff on
    // top: 69997 is 0x1116d and is written ff 01 11 6d.
    EXPECT_EQ(s.substr(at + 12, 14), std::string("\0\3\xff\x01\x11\x6d\xff\x01\x11\x6e\xff\x01\x11\x6f", 14));
    // The header is TXUV, the dimension and the padded name, 4 + 2 + 6. An entry is vertex,
    // polygon, u and v: 2 + 2 + 8 bytes with a short vertex index, 4 + 2 + 8 with a long one.
    ASSERT_EQ(iffsize("big.lwo", "VMAD", &at), 12 + 3 * 12 + 3 * 14);
    // Passes the three short entries to reach the first long one. Only the vertex is long here;
    // polygon 1 stays in two bytes.
    EXPECT_EQ(s.substr(at + 12 + 36, 6), std::string("\xff\x01\x11\x6d\0\1", 6));
    kq_timporter3d *r = kq_converter3d_recordlwo("big.lwo");
    ASSERT_NE(r, nullptr);
    object *ro = kq_testcell<object>(r->object, 0);
    EXPECT_EQ(kq_testcount(ro->vertex), 70000);
    ASSERT_EQ(kq_testcount(ro->face), 2);
    EXPECT_EQ(corners(ro, 1), (std::vector<int>{69997, 69998, 69999}));
    // The mapping of the second triangle was built with a step of 32, so finding it here shows
    // that the reader matched long indexes in VMAD as well as in POLS.
    EXPECT_EQ(uv(ro, 1), (std::vector<float>{0, 128, 32, 128, 64, 128}));
    kq_importer3d_free(r);
}

TEST_F(kq_converter3dlwo, an_export_reads_back_as_one_object_of_every_point_and_mapping)
{
    kq_tscn3d *scene = material(kq_scn3d_new(), "brick");
    kq_scn3d_insertobj3d(scene, "a", 5, 0, 0);
    triangle(scene, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 64);
    kq_scn3d_insertobj3d(scene, "b", 0, 0, 0);
    triangle(scene, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, 16);
    for (int i = 0; i < 2; i++)
        kq_obj3d_makepointer(kq_scn3d_getindexedobj3d(scene, i), scene);
    kq_converter3d_exportlwo(scene, "r.lwo");
    kq_scn3d_free(scene);
    // Drops what the export may have printed, since the next check expects the reader's lines
    // alone.
    capture.console.clear();
    kq_timporter3d *r = kq_converter3d_recordlwo("r.lwo");
    ASSERT_NE(r, nullptr);
    // The exporter writes no PTAG, so this one warning belongs to a good round trip.
    EXPECT_EQ(lines(), (std::vector<std::string>{warning("PTAG")}));
    ASSERT_EQ(kq_testcount(r->object), 1);
    object *o = kq_testcell<object>(r->object, 0);
    // Both objects merge into one, which takes its name from the file and not from "a" or "b".
    EXPECT_STREQ(o->name, "r");
    ASSERT_EQ(kq_testcount(r->material), 1);
    // The exported surface has a colour but no image block, so the material comes back without a
    // channel although a clip was written.
    EXPECT_EQ(kq_testcell<kq_timporter3dmaterial>(r->material, 0)->nbchannel, 0);
    ASSERT_EQ(kq_testcount(o->vertex), 7);
    // Vertex 5 is the second corner of "b", (1, 0, 1), behind the four points of "a".
    EXPECT_EQ(kq_testcell<kq_timporter3dvertex>(o->vertex, 5)->x, 1.0f);
    EXPECT_EQ(kq_testcell<kq_timporter3dvertex>(o->vertex, 5)->z, 1.0f);
    ASSERT_EQ(kq_testcount(o->face), 3);
    // The quad becomes the fan 0, 1, 2 and 0, 2, 3. Its second half therefore has the mappings of
    // corners 0, 2 and 3: 0, 128 and 192.
    EXPECT_EQ(corners(o, 1), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(corners(o, 2), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(uv(o, 1), (std::vector<float>{0, 128, 128, 128, 192, 128}));
    EXPECT_EQ(uv(o, 2), (std::vector<float>{0, 128, 16, 128, 32, 128}));
    kq_importer3d_free(r);
}

// ---- reading ----

TEST_F(kq_converter3dlwo, surfaces_clips_tags_polygons_and_mappings_read_alike_in_lwo2_lxob_and_lower_case)
{
    // The same chunks go under three form types, so a difference between the passes can come from
    // the type alone.
    for (const char *type : {"LWO2", "LXOB", "lwo2"}) {
        SCOPED_TRACE(type);
        kq_testput("h.lwo", handmade(type));
        capture.console.clear();
        kq_timporter3d *r = kq_converter3d_recordlwo("h.lwo");
        ASSERT_NE(r, nullptr);
        // The hand-made file holds each chunk the reader would warn about, so the console must
        // stay empty.
        EXPECT_EQ(lines(), std::vector<std::string>{});
        ASSERT_EQ(kq_testcount(r->material), 2);
        kq_timporter3dmaterial *blue = kq_testcell<kq_timporter3dmaterial>(r->material, 0);
        kq_timporter3dmaterial *red = kq_testcell<kq_timporter3dmaterial>(r->material, 1);
        EXPECT_STREQ(red->name, "red");
        EXPECT_EQ(blue->nbchannel, 0);
        // Clip 300 whole: not the 44 of its low byte.
        ASSERT_EQ(red->nbchannel, 1);
        EXPECT_STREQ(red->texturename[0], "map.tga");
        // Colours are cut, not rounded: 0.5 x 255 is 127.5 and gives 127, 0.25 x 255 is 63.75 and
        // gives 63.
        EXPECT_EQ(red->green[0], 127);
        EXPECT_EQ(red->blue[0], 63);
        object *o = kq_testcell<object>(r->object, 0);
        EXPECT_STREQ(o->name, "h");
        // Two from the quad and one from the triangle; the polygons of one and two vertices give
        // no face.
        ASSERT_EQ(kq_testcount(o->face), 3);
        // The short polygons keep the numbering: the quad is polygon 2.
        EXPECT_EQ(corners(o, 0), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(corners(o, 1), (std::vector<int>{0, 2, 3}));
        EXPECT_EQ(face(o, 0)->material, 1);
        EXPECT_EQ(face(o, 1)->material, 1);
        // The triangle has no surface tag and falls back to material 0, in spite of its part tag.
        EXPECT_EQ(face(o, 2)->material, 0);
        // The VMAP value 0.5 gives 128 on the first two corners. Vertex 2 has a VMAD entry for
        // this polygon, (1, 0.25), which wins over the VMAP and gives 256 and 64.
        EXPECT_EQ(uv(o, 0), (std::vector<float>{128, 128, 128, 128, 256, 64}));
        // Vertex 3 keeps 128 because its VMAD entry is for another polygon.
        EXPECT_EQ(uv(o, 2), (std::vector<float>{128, 128, 128, 128, 128, 128}));
        kq_importer3d_free(r);
    }
}

TEST_F(kq_converter3dlwo, an_lwob_surface_image_makes_its_clip_and_bytes_give_the_colour)
{
    kq_tbinary colour = be(), surf = be(), pols = be();
    // An LWOB colour is four bytes, not floats: red 255, green 128, blue 0 and an unused last
    // byte.
    colour.u(0xff800000u);
    surf.raw(str("skin")).chunk("COLR", colour.s, 2).chunk("TIMG", str("tex.tga"), 2);
    // LWOB polygons have no type in front and end with a surface number that counts from 1. The
    // second polygon has two vertices and gives no face, but its bytes must still be passed over.
    pols.h(3).h(0).h(1).h(2).h(1).h(2).h(0).h(1).h(1);
    kq_testput("b.lwo", form("LWOB", be().chunk("SRFS", str("skin")).s + points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                         be().chunk("POLS", pols.s).s + be().chunk("SURF", surf.s).s));
    capture.console.clear();
    kq_timporter3d *r = kq_converter3d_recordlwo("b.lwo");
    ASSERT_NE(r, nullptr);
    // There is no CLIP chunk and yet no warning for one, because the image in TIMG supplies the
    // clip.
    EXPECT_EQ(lines(), (std::vector<std::string>{warning("PTAG"), warning("VMAP / VMAD")}));
    ASSERT_EQ(kq_testcount(r->material), 1);
    kq_timporter3dmaterial *m = kq_testcell<kq_timporter3dmaterial>(r->material, 0);
    ASSERT_EQ(m->nbchannel, 1);
    EXPECT_STREQ(m->texturename[0], "tex.tga");
    EXPECT_EQ(m->red[0], 255);
    // Repeats the float steps from byte to fraction and back, so the test does not depend on
    // whether the cut result is 127 or 128.
    EXPECT_EQ(m->green[0], static_cast<int>(255.0f * (128 / 255.0f)));
    EXPECT_EQ(m->blue[0], 0);
    object *o = kq_testcell<object>(r->object, 0);
    ASSERT_EQ(kq_testcount(o->face), 1);
    EXPECT_EQ(corners(o, 0), (std::vector<int>{0, 1, 2}));
    kq_importer3d_free(r);
}

TEST_F(kq_converter3dlwo, each_layer_counts_its_indexes_from_its_own_first_point_and_polygon)
{
    // A second PNTS begins the next layer even without a LAYR chunk. Its polygon {2, 1, 0} means
    // points 5, 4 and 3 of the merged object.
    kq_testput("l.lwo", form("LWO2", points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + polygons({{0, 1, 2}}) +
                                         points({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}) + polygons({{2, 1, 0}}) +
                                         map("VMAD", {{0, 0, 1, 1}})));
    kq_timporter3d *r = kq_converter3d_recordlwo("l.lwo");
    ASSERT_NE(r, nullptr);
    object *o = kq_testcell<object>(r->object, 0);
    ASSERT_EQ(kq_testcount(o->vertex), 6);
    ASSERT_EQ(kq_testcount(o->face), 2);
    EXPECT_EQ(corners(o, 1), (std::vector<int>{5, 4, 3}));
    EXPECT_EQ(uv(o, 0), (std::vector<float>{0, 0, 0, 0, 0, 0}));
    // The VMAD entry for vertex 0 of polygon 0 follows the second layer, so it means point 3 and
    // face 1. Point 3 is the last corner there, which is why the 256s stand at the end while face
    // 0 stays at zero.
    EXPECT_EQ(uv(o, 1), (std::vector<float>{0, 0, 0, 0, 256, 256}));
    kq_importer3d_free(r);
}

TEST_F(kq_converter3dlwo, a_size_past_the_file_reads_the_bytes_there_are)
{
    std::string pnts = points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Overwrites the size field behind the tag: 36 becomes 0x7ffffff0.
    pnts.replace(4, 4, std::string("\x7f\xff\xff\xf0", 4));
    // PNTS goes last so that the bytes left in the file are just its three points; a chunk after
    // it would be taken for more points.
    kq_testput("p.lwo", form("LWO2", polygons({{0, 1, 2}}) + pnts));
    kq_timporter3d *r = kq_converter3d_recordlwo("p.lwo");
    ASSERT_NE(r, nullptr);
    object *o = kq_testcell<object>(r->object, 0);
    EXPECT_EQ(kq_testcount(o->vertex), 3);
    EXPECT_EQ(kq_testcount(o->face), 1);
    kq_importer3d_free(r);
}

TEST_F(kq_converter3dlwo, a_missing_form_or_another_form_type_is_refused_with_its_error)
{
    kq_tconverter3dread read = nullptr;
    kq_tconverter3dwrite write = nullptr;
    for (const char *extension : {"lwo", "LXO"}) {
        // Both extensions lead to the same reader, and the upper-case one shows that the lookup
        // ignores case.
        ASSERT_EQ(kq_converter3d_getformat(extension, &read, &write), 0);
        EXPECT_EQ(read, kq_converter3d_importlwo);
    }
    EXPECT_EQ(kq_converter3d_importlwo("missing.lwo"), nullptr);
    EXPECT_EQ(kq_converter3d_recordlwo("missing.lwo"), nullptr);
    kq_testput("e.lwo", "");
    EXPECT_EQ(kq_converter3d_recordlwo("e.lwo"), nullptr);
    // A missing or an empty file gives null silently; the error lines are kept for files that have
    // content of the wrong kind.
    EXPECT_EQ(lines(), std::vector<std::string>{});
    struct Case {
        std::string bytes;
        const char *error;
    };
    const Case cases[] = {
        {form("LWOX", points({{0, 0, 0}})), "kq_converter3d_importlwo() error: Unknown lwo file type found."},
        {be().chunk("CAT ", "LWO2").s, "kq_converter3d_importlwo() error: Chunk FORM not found."},
        {be().raw("FORM").u(0x80000010u).raw("LWO2").s, "kq_converter3d_importlwo() error: Chunk FORM not found."},
    };
    for (const Case &c : cases) {
        kq_testput("x.lwo", c.bytes);
        capture.console.clear();
        EXPECT_EQ(kq_converter3d_recordlwo("x.lwo"), nullptr);
        EXPECT_EQ(lines(), std::vector<std::string>{c.error});
    }
}

TEST_F(kq_converter3dlwo, truncated_and_bit_flipped_files_read_without_fault_and_leave_no_block)
{
    kq_tscn3d *scene = material(kq_scn3d_new(), "brick");
    kq_scn3d_insertobj3d(scene, "a", 0, 0, 0);
    triangle(scene, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 64);
    kq_obj3d_makepointer(kq_scn3d_getindexedobj3d(scene, 0), scene);
    kq_converter3d_exportlwo(scene, "s.lwo");
    kq_scn3d_free(scene);
    std::vector<std::string> inputs = kq_testdamaged(kq_testbytes("s.lwo"));
    // Under LWOB the same LWO2-style chunks are read by the rules of the older form, so even the
    // parts left undamaged do not fit what the reader expects.
    for (const char *type : {"LWO2", "LWOB"})
        for (const std::string &s : kq_testdamaged(handmade(type)))
            inputs.push_back(s);
    // Odd sizes and indexes past the points.
    inputs.push_back(form("LWO2", be().chunk("PNTS", std::string(13, '\1')).s + polygons({{0, 7, 9}})));
    kq_testreadsclean(inputs, "d.lwo", kq_converter3d_recordlwo);
}

// ---- files of other programs ----

TEST_F(kq_converter3dlwo, model_files_of_other_programs_read_with_their_points_faces_and_warnings)
{
    const std::string dir = KQ_TEST_OUTSIDEMODELS;
    if (dir.empty())
        GTEST_SKIP() << "assimp-testmodels is not installed (scripts/install-deps.sh installs it)";
    struct Case {
        const char *file;
        // A null name skips the name check below, just as checked set to false skips the warnings.
        const char *name; // null: not checked
        int points, faces;
        std::vector<std::string> warnings;
        bool checked; // the warnings
    };
    const Case cases[] = {
        {"LWO/LWO2/boxuv.lwo", "boxuv", 24, 12, {}, true},
        {"LWO/LWO2/uvtest.lwo", nullptr, 64, 32, {}, false},
        {"LWO/LWO2/hierarchy.lwo", nullptr, 290, 564, {}, false},
        {"LWO/LWO2/ModoExport_vertNormals.lwo", nullptr, 266, 528, {}, false},
        {"LWO/LWO2/UglyVertexColors.lwo", nullptr, 1628, 3202, {}, false},
        {"LWO/LWOB/sphere_with_mat_gloss_10pc.lwo", nullptr, 266, 528,
         {warning("CLIP"), warning("PTAG"), warning("VMAP / VMAD")}, true},
        {"LWO/LWOB/ConcavePolygon.lwo", nullptr, 64, 64, {}, false},
        {"LWO/LXOB_Modo/CrazyEngine.lxo", nullptr, 1232, 2460, {warning("SURF"), warning("CLIP"), warning("PTAG")},
         true},
        {"LWO/LXOB_Modo/sphereWithVertMap.lxo", nullptr, 266, 528, {}, false},
    };
    // Buffers kept for reuse would count as live blocks, so they are purged before the count here
    // and again before the comparison at the end.
    kq_scratchbuffer_purge();
    const int blocks = liveblocks();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        capture.console.clear();
        kq_timporter3d *r = kq_converter3d_recordlwo((dir + "/" + c.file).c_str());
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(kq_testcount(r->object), 1);
        object *o = kq_testcell<object>(r->object, 0);
        if (c.name != nullptr) {
            EXPECT_STREQ(o->name, c.name);
        }
        EXPECT_EQ(kq_testcount(o->vertex), c.points);
        EXPECT_EQ(kq_testcount(o->face), c.faces);
        if (c.checked) {
            EXPECT_EQ(lines(), c.warnings);
        }
        kq_importer3d_free(r);
    }
    // Converted at level 0, their progress windows drawn: files of two
    // writers for LWO2 and one each for LWOB and LXOB, all without pictures
    // (a picture not found holds the conversion in its console).
    host->framecap = 100000;
    // Set before the conversions, which must keep the point and face counts of the record for the
    // comparison below to hold.
    kq_field_setnamedkeyvalue(kq_sys_getfield(), "importer_optimizationlevel", "0");
    // These are positions in the table above; adding or moving an entry there means changing them
    // here.
    for (int i : {2, 3, 5, 6, 7, 8}) {
        SCOPED_TRACE(cases[i].file);
        kq_tscn3d *scene = kq_converter3d_importlwo((dir + "/" + cases[i].file).c_str());
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(kq_testscenesize(scene), (std::pair<int, int>{cases[i].points, cases[i].faces}));
        kq_scn3d_free(scene);
    }
    capture.console.clear();
    EXPECT_EQ(kq_converter3d_recordlwo((dir + "/invalid/empty.lwo").c_str()), nullptr);
    EXPECT_EQ(lines(), std::vector<std::string>{});
    // Reads the remaining models as well, with no check of their content. What they must show is
    // that the block count returns to its start, whether a read gives a record or null.
    for (const auto &entry : fs::recursive_directory_iterator(dir))
        if (entry.path().extension() == ".lwo" || entry.path().extension() == ".lxo")
            kq_importer3d_free(kq_converter3d_recordlwo(entry.path().c_str()));
    kq_scratchbuffer_purge();
    EXPECT_EQ(liveblocks(), blocks);
}
