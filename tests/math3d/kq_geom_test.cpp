/*
 * Exercises the geometry module's save, load, access and reference-counting calls against
 * geometries built in memory and chunk files assembled byte by byte. handmade() supplies a known
 * geometry for the round trip and accessor tests, while geomchunk(), onelist() and counts()
 * compose files with chosen versions and counts, which loadbytes() passes to the loader as a
 * memory file. Tests that look for leaks call warm() first, note blocks(), and expect the same
 * number once everything is freed. Expected console lines are compared whole with what the fixture
 * captured.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_geom.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_streamchunck.h"
#include "kq_version.h"
#include "kq_xarray.h"

namespace {

using bytes = std::string;
using kq_chunkbytes::chunk;
using kq_chunkbytes::le32;

// These are compared for equality with whole captured lines, so a change to the loader's wording
// has to be repeated here.
constexpr char notfound[] = "kq_geom_loadchunck() error: [GEOM] not found!";
constexpr char newer[] = "kq_geom_loadchunck() warning: newer version found.";
constexpr char obsolete[] = "kq_geom_loadchunck() warning: obsolete version found.";
constexpr char damaged[] = "kq_geom_loadchunck() error: damaged [MESH]!";

// The captured console lines add up during a test, so tests that check more than one load either
// clear them in between or expect the accumulated list.
class Geom : public kq_chunkfilecapturetest {};

// Tracked blocks once the pooled streams and scratch buffers are gone.
int blocks()
{
    // Both purges must come before the count: a pooled stream or scratch buffer still counts as a
    // live block and would look like a leak.
    kq_stream_purgeall();
    kq_scratchbuffer_purge();
    return liveblocks();
}

// The nine floats rise by one from base, so each has its own value and a swapped field shows. With
// base 12 the position is 12, 13, 14, the colour 15 to 18 and the map coordinates 19, 20.
kq_tgeomvertex vertex(int flag, int face, int corner, int point, int channel, float base)
{
    return {flag,        face,        corner,      point,       channel,     base,        base + 1,
            base + 2,    base + 3,    base + 4,    base + 5,    base + 6,    base + 7,    base + 8};
}

// A list of the given cells; null for none (an absent list).
kq_txarray *list(int cellsize, int n, const void *cells)
{
    // An empty list is represented by a null pointer, never by an array of zero cells; the loaded
    // copies are held to the same rule.
    if (n == 0)
        return nullptr;
    kq_txarray *xa = kq_xarray_newarray(cellsize);
    // The cell count has to be set before the copy, since getcell is then asked for the start of n
    // existing cells and the memcpy fills all of them in one go.
    kq_xarray_setnbcell(xa, n);
    std::memcpy(kq_xarray_getcell(xa, 0, 0), cells, static_cast<size_t>(n) * static_cast<size_t>(cellsize));
    return xa;
}

kq_txarray *vertices(const std::vector<kq_tgeomvertex> &v)
{
    return list(sizeof(kq_tgeomvertex), static_cast<int>(v.size()), v.data());
}

// Two meshes: the first with two face lists (one of them with only a strip),
// the second with none.
kq_tgeom *handmade()
{
    // The caller owns the result and releases it with kq_geom_free().
    kq_tgeom *g = kq_geom_create();
    kq_tgeomfacelist f[2] = {};
    f[0].render = 19;
    f[0].nummaterial3d = 2;
    // Flag 0 marks the first vertex of a primitive and flag 1 the ones that continue it, so this
    // is one triangle. The negative coordinate also checks that signs survive storage.
    f[0].triangle = vertices({vertex(0, 0, 0, 3, 0, 1.5f), vertex(1, 0, 1, 0, 0, -2), vertex(1, 0, 2, 2, 0, 7)});
    f[0].fan = vertices({vertex(0, 1, 0, 4, 1, 10), vertex(1, 1, 1, 5, 1, 11), vertex(1, 1, 2, 6, 1, 12),
                         vertex(1, 1, 3, 7, 1, 13)});
    f[0].triangleid = 11;
    f[0].fanid = -12;
    f[0].stripid = 13;
    // Any non-null value will do: it gives the source a driver pointer, so that the null expected
    // in the loaded copy proves pointers are not restored.
    f[0].trianglepointer = &f[0];
    f[1].render = 1;
    f[1].nummaterial3d = 0;
    // Two strips in one list, starting at vertices 0 and 4 where the flag is 0, with four and
    // three vertices. The primitive counting test relies on exactly this split.
    f[1].strip = vertices({vertex(0, 2, 0, 1, 3, 20), vertex(1, 2, 1, 2, 3, 21), vertex(1, 2, 2, 3, 3, 22),
                           vertex(1, 2, 3, 4, 3, 23), vertex(0, 3, 0, 1, 3, 30), vertex(1, 3, 1, 2, 3, 31),
                           vertex(1, 3, 2, 3, 3, 32)});
    f[1].stripid = 77;
    kq_tgeommesh m[2] = {};
    m[0].numobj3d = 4;
    // These counts are plain stored numbers and do not follow from the vertices above. Together
    // with the second mesh they sum to 9 + 1 = 10 faces and 12 + 2 = 14 triangles.
    m[0].nbface = 9;
    m[0].nbtriangle = 12;
    // list() copies the cells, so owner can only be filled in afterwards, in the copies inside the
    // array and not in the local f.
    m[0].facelist = list(sizeof(kq_tgeomfacelist), 2, f);
    for (int i = 0; i < 2; i++)
        static_cast<kq_tgeomfacelist *>(kq_xarray_getcell(m[0].facelist, i, 0))->owner = m[0].facelist;
    m[1].numobj3d = 7;
    m[1].nbface = 1;
    m[1].nbtriangle = 2;
    g->mesh = list(sizeof(kq_tgeommesh), 2, m);
    return g;
}

// An ASSERT here returns from this helper only; the calling test carries on with the failure
// recorded.
void expectsamelist(kq_txarray *a, kq_txarray *b, const char *what)
{
    // Comparing the two null tests catches a list present on one side only, so after it one null
    // check covers both pointers.
    ASSERT_EQ(a == nullptr, b == nullptr) << what << ": an absent list stays absent";
    if (a == nullptr)
        return;
    ASSERT_EQ(kq_xarray_getnbcell(a), kq_xarray_getnbcell(b)) << what;
    // A byte comparison is stricter than comparing floats: 0.0 and -0.0 would differ. Both arrays
    // have at least one cell here, because list() gives null for none.
    EXPECT_EQ(std::memcmp(kq_xarray_getcell(a, 0, 0), kq_xarray_getcell(b, 0, 0),
                          static_cast<size_t>(kq_xarray_getnbcell(a)) * sizeof(kq_tgeomvertex)),
              0)
        << what;
}

// Counts, indexes, vertices and ids; pointers of the copy null.
void expectsame(kq_tgeom *a, kq_tgeom *b)
{
    // The counts are asserted rather than expected because the loops index both geometries by the
    // count of a; going on after a mismatch would dereference null records of b.
    ASSERT_EQ(kq_geom_getnbmesh(a), kq_geom_getnbmesh(b));
    EXPECT_EQ(b->scn3d, nullptr);
    EXPECT_EQ(b->ref, 0);
    for (int m = 0; m < kq_geom_getnbmesh(a); m++) {
        kq_tgeommesh *x = kq_geom_getindexedmesh(a, m);
        kq_tgeommesh *y = kq_geom_getindexedmesh(b, m);
        EXPECT_EQ(x->numobj3d, y->numobj3d);
        EXPECT_EQ(x->nbface, y->nbface);
        EXPECT_EQ(x->nbtriangle, y->nbtriangle);
        EXPECT_EQ(y->obj3d, nullptr);
        // The count alone cannot tell an absent face list from an empty one, as both give 0, so
        // presence is compared separately.
        ASSERT_EQ(x->facelist == nullptr, y->facelist == nullptr) << m;
        ASSERT_EQ(kq_geom_meshgetnbfacelist(x), kq_geom_meshgetnbfacelist(y));
        for (int l = 0; l < kq_geom_meshgetnbfacelist(x); l++) {
            kq_tgeomfacelist *f = kq_geom_meshgetindexedfacelist(x, l);
            kq_tgeomfacelist *g = kq_geom_meshgetindexedfacelist(y, l);
            EXPECT_EQ(f->render, g->render);
            EXPECT_EQ(f->nummaterial3d, g->nummaterial3d);
            EXPECT_EQ(g->material3d, nullptr);
            expectsamelist(f->triangle, g->triangle, "triangles");
            expectsamelist(f->fan, g->fan, "fans");
            expectsamelist(f->strip, g->strip, "strips");
            EXPECT_EQ(f->triangleid, g->triangleid);
            EXPECT_EQ(f->fanid, g->fanid);
            EXPECT_EQ(f->stripid, g->stripid);
            EXPECT_EQ(g->trianglepointer, nullptr);
            EXPECT_EQ(g->fanpointer, nullptr);
            EXPECT_EQ(g->strippointer, nullptr);
        }
    }
}

// Wraps raw bytes in a stream chunk by letting the stream code write it to a temporary file and
// reading that back. The data may be deliberately malformed; only the wrapping is valid.
bytes streamchunk(const bytes &data)
{
    kq_tstream *s = kq_stream_new();
    // Writing byte by byte keeps the data exactly as given, with no byte order applied. The cast
    // to unsigned char stops bytes from 0x80 up from being passed as negative numbers.
    for (char c : data)
        kq_stream_writeint8(s, static_cast<unsigned char>(c));
    int file = -1;
    kq_file_open("s.tmp", &file, 0);
    kq_stream_savechunck(s, file);
    kq_file_close(file);
    kq_stream_free(s);
    bytes b = readall("s.tmp");
    kq_file_kill("s.tmp");
    return b;
}

bytes be32(int v)
{
    // Reverses the little-endian form: 1 becomes 00 00 00 01. Chunk headers and their integers use
    // le32, the words inside the geometry stream use this.
    bytes b = le32(v);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
    return b;
}

bytes geomchunk(const bytes &stream, int version = 12548)
{
    // VERS, PACK and MESH follow the order the writer uses. The default 12548 is the highest
    // version these tests expect to load: 12549 is reported as newer.
    return chunk("GEOM", chunk("VERS", le32(version)) + chunk("PACK", le32(0)) + chunk("MESH", streamchunk(stream)));
}

kq_tgeom *loadbytes(const bytes &b)
{
    // The bytes belong to the caller's string, which outlives this call, so they stay valid until
    // the uninstall below.
    kq_filememory_directinstall("g.geo", b.data(), static_cast<int>(b.size()));
    kq_tgeom *g = kq_geom_load("g.geo");
    // Uninstalled whether or not the load succeeded, so the name is free for the next call and no
    // installed file disturbs the block counts.
    kq_filememory_uninstall("g.geo");
    return g;
}

// The stream, file and memory-file tables are made by their first use: one
// save and load through each before anything is counted.
void warm()
{
    // An empty geometry is enough, as only the tables behind the calls matter. The file is loaded
    // once from disk and once from memory because the two routes are set up separately.
    kq_tgeom *g = kq_geom_create();
    kq_geom_save(g, "warm.geo");
    kq_geom_free(kq_geom_load("warm.geo"));
    kq_geom_free(g);
    kq_geom_free(loadbytes(readall("warm.geo")));
    kq_file_kill("warm.geo");
}

// One stored vertex of 14 big-endian values.
bytes storedvertex(int flag)
{
    bytes b;
    // After the flag come face 1, corner 2, point 3 and channel 0.
    for (int v : {flag, 1, 2, 3, 0})
        b += be32(v);
    for (int k = 0; k < 9; k++) {
        float f = 0.5f * static_cast<float>(k);
        int w = 0;
        // Copies the bit pattern of the float into an int so that be32 can store it; a conversion
        // would turn 0.5 into 0. Five integers and nine floats of 4 bytes make 56 bytes per
        // vertex.
        std::memcpy(&w, &f, 4);
        b += be32(w);
    }
    return b;
}

// One mesh of one face list with the given vertex counts, each followed by
// as many vertices as stored (stored = -1: as many as counted).
// A mesh of these counts and no face list.
bytes counts(int nbface, int nbtriangle)
{
    // Four words: object index 0, the two counts, and a face list count of 0, so the mesh ends
    // here after 16 bytes.
    return be32(0) + be32(nbface) + be32(nbtriangle) + be32(0);
}

// The first argument is the vertex count written in the stream, the second how many vertices
// really follow. onelist(4, 3) claims four and stores three; onelist(-1, 0) claims a negative
// number and stores none.
bytes onelist(int nbtriangle, int stored = -1)
{
    bytes b = be32(1) + be32(0) + be32(1) + be32(1) + be32(1); // mesh: object, faces, triangles, 1 list
    // Render 9, material 0, then the count under test, written as given even when it is false.
    b += be32(9) + be32(0) + be32(nbtriangle);
    for (int i = 0; i < (stored < 0 ? nbtriangle : stored); i++)
        b += storedvertex(i % 3 == 0 ? 0 : 1);
    // No fans, no strips, then the triangle, fan and strip ids 5, 6 and 7.
    b += be32(0) + be32(0) + be32(5) + be32(6) + be32(7);
    return b;
}

// The two save calls treat null differently: the chunk writer still emits an 8-byte header and
// returns its size, while the file writer refuses and creates nothing.
TEST_F(Geom, a_null_geometry_writes_the_header_only_and_saves_nothing)
{
    int file = -1;
    kq_file_open("null.geo", &file, 0);
    EXPECT_EQ(kq_geom_savechunck(nullptr, file), 8);
    kq_file_close(file);
    // The length stored in the header counts the header itself: the four letters of GEOM, then 8
    // in little-endian order. The explicit size is needed because the literal contains zero bytes.
    EXPECT_EQ(readall("null.geo"), bytes("\x47\x45\x4f\x4d\x08\x00\x00\x00", 8));
    EXPECT_EQ(kq_geom_save(nullptr, "none.geo"), -1);
    EXPECT_FALSE(std::filesystem::exists("none.geo"));
    // Read back: no VERS is the obsolete layout.
    EXPECT_EQ(kq_geom_load("null.geo"), nullptr);
    EXPECT_EQ(capture.console, std::vector<std::string>{obsolete});
    capture.console.clear();
    // A missing file and a file of no bytes both give null without any console line, unlike a file
    // that has a GEOM chunk with faulty contents.
    EXPECT_EQ(kq_geom_load("missing.geo"), nullptr);
    writeall("empty.geo", "");
    EXPECT_EQ(kq_geom_load("empty.geo"), nullptr);
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(Geom, save_and_load_restore_counts_indexes_vertices_and_ids_but_no_pointers)
{
    warm();
    // Taken after warm() and before handmade(), so everything this test allocates must be gone
    // again at the end.
    const int before = blocks();
    kq_tgeom *g = handmade();
    ASSERT_EQ(kq_geom_save(g, "a.geo"), 0);
    EXPECT_FALSE(std::filesystem::exists("a.geo.tmp")) << "saved through a temporary renamed over the target";
    kq_tgeom *r = kq_geom_load("a.geo");
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
    expectsame(g, r);
    EXPECT_EQ(kq_geom_getnbface(r), 10);
    EXPECT_EQ(kq_geom_getnbtriangle(r), 14);
    // The layout: VERS, PACK, then MESH holding one STRM.
    const bytes file = readall("a.geo");
    EXPECT_EQ(file.substr(0, 4), "GEOM");
    // Each chunk starts with 4 letters and a 4-byte size. GEOM's header fills bytes 0 to 7, VERS 8
    // to 19 and PACK 20 to 31, which puts MESH at 32 and its STRM at 40.
    EXPECT_EQ(file.substr(8, 12), bytes("VERS") + le32(12) + le32(kq_tolvenar_getversion()));
    EXPECT_EQ(file.substr(20, 12), bytes("PACK") + le32(12) + le32(0));
    EXPECT_EQ(file.substr(32, 4), "MESH");
    EXPECT_EQ(file.substr(40, 4), "STRM");
    // The directory does not exist, so the save must report -1; the block count below then also
    // covers this failed path.
    EXPECT_EQ(kq_geom_save(g, "nodir/a.geo"), -1);
    kq_geom_free(r);
    kq_geom_free(g);
    EXPECT_EQ(blocks(), before);
}

TEST_F(Geom, the_geometry_stream_is_big_endian_in_the_stored_order)
{
    kq_tgeom *g = handmade();
    int file = -1;
    kq_file_open("s.geo", &file, 0);
    kq_geom_savechunck(g, file);
    kq_file_close(file);
    const int size = kq_file_getsize("s.geo");
    kq_file_open("s.geo", &file, 1);
    // MESH lies inside GEOM, so the chunks are opened from the outside in, and each successful
    // open needs its own close below.
    ASSERT_GE(kq_filechunck_openread(file, size, "GEOM", 0), 0);
    ASSERT_GE(kq_filechunck_openread(file, size, "MESH", 0), 0);
    kq_tstream *s = kq_stream_loadchunck(file, size, 0);
    kq_filechunck_close(file);
    kq_filechunck_close(file);
    kq_file_close(file);
    ASSERT_NE(s, nullptr);
    kq_stream_start(s);
    // Every call moves the stream position on by one integer, so the checks below depend on
    // running in exactly this order.
    const auto word = [&] { return kq_stream_readint(s); };
    EXPECT_EQ(word(), 2); // meshes
    // Mesh 0, its list 0 and that list's triangle count, then vertex 0.
    for (int want : {4, 9, 12, 2, 19, 2, 3})
        EXPECT_EQ(word(), want);
    // The integers of vertex 0 as handmade() set them: flag, face, corner, point, channel.
    for (int want : {0, 0, 0, 3, 0})
        EXPECT_EQ(word(), want);
    for (int k = 0; k < 9; k++)
        EXPECT_EQ(kq_stream_readfloat(s), 1.5f + static_cast<float>(k));
    // Two of the three triangle vertices remain; they are skipped by their stored size to reach
    // the next count.
    kq_stream_setpos(s, kq_stream_getpos(s) + 2 * kq_geom_storedvertex);
    EXPECT_EQ(word(), 4); // fans
    kq_stream_setpos(s, kq_stream_getpos(s) + 4 * kq_geom_storedvertex);
    // No strips, the ids; list 1: render, material, no triangles or fans, 7 strips.
    for (int want : {0, 11, -12, 13, 1, 0, 0, 0, 7})
        EXPECT_EQ(word(), want);
    kq_stream_setpos(s, kq_stream_getpos(s) + 7 * kq_geom_storedvertex);
    // The ids, then mesh 1 without lists.
    for (int want : {0, 0, 77, 7, 1, 2, 0})
        EXPECT_EQ(word(), want);
    // Ending exactly at the size proves that nothing is stored after the last mesh.
    EXPECT_EQ(kq_stream_getpos(s), kq_stream_getsize(s));
    kq_stream_free(s);
    kq_geom_free(g);
}

TEST_F(Geom, the_reader_rows)
{
    struct Case {
        const char *what;
        bytes file;
        // The exact console output in order; an empty list means the load must be silent, even
        // where it fails, as with a missing PACK.
        std::vector<std::string> lines;
        bool loads;
        int meshes;
    };
    const bytes stream = onelist(3);
    // The rows fix the accepted range at its lower end: 8528 is obsolete and 8529 loads. A missing
    // VERS is reported like an old version, while a missing MESH gives a geometry without meshes.
    const Case cases[] = {
        {"no GEOM", chunk("ABCD", le32(1)), {notfound}, false, 0},
        {"newer", geomchunk(stream, 12549), {newer}, false, 0},
        {"obsolete", geomchunk(stream, 8528), {obsolete}, false, 0},
        {"no VERS", chunk("GEOM", chunk("PACK", le32(0)) + chunk("MESH", streamchunk(stream))), {obsolete}, false,
         0},
        {"no PACK", chunk("GEOM", chunk("VERS", le32(8529)) + chunk("MESH", streamchunk(stream))), {}, false, 0},
        {"no MESH", chunk("GEOM", chunk("VERS", le32(8529)) + chunk("PACK", le32(0))), {}, true, 0},
        {"8529", geomchunk(stream, 8529), {}, true, 1},
        {"no meshes", geomchunk(be32(0)), {}, true, 0},
    };
    for (const Case &c : cases) {
        capture.console.clear();
        warm();
    const int before = blocks();
        kq_tgeom *g = loadbytes(c.file);
        EXPECT_EQ(g != nullptr, c.loads) << c.what;
        EXPECT_EQ(capture.console, c.lines) << c.what;
        // Also valid for rows that do not load, because a null geometry has 0 meshes.
        EXPECT_EQ(kq_geom_getnbmesh(g), c.meshes) << c.what;
        if (g != nullptr) {
            EXPECT_EQ(g->mesh == nullptr, c.meshes == 0) << c.what << ": a count of 0 leaves the list absent";
        }
        kq_geom_free(g);
        EXPECT_EQ(blocks(), before) << c.what;
    }
}

TEST_F(Geom, counts_beyond_the_bytes_left_are_damaged)
{
    struct Case {
        const char *what;
        bytes stream;
    };
    const bytes mesh = be32(1) + be32(0) + be32(1) + be32(1);
    // A vertex takes 56 bytes. For onelist(4, 3) the three stored vertices and the five words
    // after them leave 3 * 56 + 20 = 188 bytes, less than the 224 that four vertices need, so
    // those trailing words must not be taken for a vertex.
    const Case cases[] = {
        {"huge mesh count", be32(0x7fffffff)},
        {"negative mesh count", be32(-1)},
        {"mesh count above the bytes", be32(2) + mesh + be32(0)},
        {"huge face list count", be32(1) + mesh + be32(0x20000001)},
        {"negative face list count", be32(1) + mesh + be32(-5)},
        {"huge vertex count", onelist(0x7fffffff, 1)},
        {"vertex count one above the stored", onelist(4, 3)},
        {"negative vertex count", onelist(-1, 0)},
        {"a face list cut short", be32(1) + mesh + be32(1) + be32(9) + be32(0) + be32(0) + be32(0)},
        {"empty stream", bytes()},
        // The geometry's face and triangle counts are the meshes' sums.
        {"face counts summing past an int", be32(2) + counts(0x7ffffff0, 1) + counts(0x7ffffff0, 1)},
        {"triangle counts summing past an int", be32(2) + counts(1, 0x7ffffff0) + counts(1, 0x7ffffff0)},
        {"negative face count", be32(2) + counts(-1, 1) + counts(1, 1)},
        {"negative triangle count", be32(1) + counts(1, -2)},
    };
    for (const Case &c : cases) {
        capture.console.clear();
        warm();
    const int before = blocks();
        // Null alone is not enough: the block count below also requires that whatever was built
        // before the damage was met has been released.
        EXPECT_EQ(loadbytes(geomchunk(c.stream)), nullptr) << c.what;
        EXPECT_EQ(capture.console, std::vector<std::string>{damaged}) << c.what;
        EXPECT_EQ(blocks(), before) << c.what;
    }
    kq_tgeom *g = loadbytes(geomchunk(onelist(4)));
    ASSERT_NE(g, nullptr) << "the same list with every vertex stored loads";
    EXPECT_EQ(kq_geom_facelistgetnbtriangle(kq_geom_meshgetindexedfacelist(kq_geom_getindexedmesh(g, 0), 0)), 4);
    kq_geom_free(g);
    // A mesh whose vertices went to the card keeps its counts: they are
    // bound by their sum, not by the vertices stored.
    g = loadbytes(geomchunk(be32(2) + counts(0x7ffffff0, 5) + counts(15, 0x7ffffffa)));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(kq_geom_getnbface(g), 0x7fffffff);
    EXPECT_EQ(kq_geom_getnbtriangle(g), 0x7fffffff);
    kq_geom_free(g);
}

TEST_F(Geom, a_damaged_geom_leaves_the_callers_chunk_where_it_was)
{
    const bytes inner = geomchunk(onelist(0x7fffffff, 1));
    // GEOM sits between two other chunks, so the loader has to find it past NAME and must leave
    // NEXT reachable.
    const bytes file = chunk("SCEN", chunk("NAME", le32(1)) + inner + chunk("NEXT", le32(42)));
    writeall("scene.bin", file);
    const int size = static_cast<int>(file.size());
    int h = -1;
    kq_file_open("scene.bin", &h, 1);
    ASSERT_GE(kq_filechunck_openread(h, size, "SCEN", 0), 0);
    // The start of the innermost open chunk. It changes if a failed load leaves MESH or GEOM open,
    // or closes SCEN as well.
    const int start = kq_filechunck_getcurrentstart(h);
    EXPECT_EQ(kq_geom_loadchunck(h, size, 0), nullptr);
    EXPECT_EQ(kq_filechunck_getcurrentstart(h), start) << "only GEOM was opened and closed";
    EXPECT_EQ(kq_geom_loadchunck(h, size, 0), nullptr) << "and can be looked for again";
    int v = 0;
    ASSERT_GE(kq_filechunck_openread(h, size, "NEXT", 0), 0);
    kq_filechunck_readint(h, &v);
    EXPECT_EQ(v, 42);
    // Closes NEXT, then the second call closes SCEN.
    kq_filechunck_close(h);
    kq_filechunck_close(h);
    kq_file_close(h);
    EXPECT_EQ(capture.console, (std::vector<std::string>{damaged, damaged}));
}

TEST_F(Geom, truncated_and_bit_flipped_geom_never_reads_past_the_data)
{
    kq_tgeom *g = handmade();
    ASSERT_EQ(kq_geom_save(g, "f.geo"), 0);
    kq_geom_free(g);
    const bytes good = readall("f.geo");
    // The second base is built by hand with six triangle vertices, so damage is tried on a file
    // with triangles only as well as on the saved one with fans and strips.
    const bytes raw = geomchunk(onelist(6));
    // The fixed seed makes each run damage the same bits, so a failure can be repeated.
    std::mt19937 rng(83);
    warm();
    const int before = blocks();
    for (const bytes &base : {good, raw}) {
        // Tries every length from 0 to one byte short of whole. The result may be null or a
        // geometry, and kq_geom_free() takes both.
        for (size_t cut = 0; cut < base.size(); cut++)
            kq_geom_free(loadbytes(base.substr(0, cut)));
        for (int i = 0; i < 400; i++) {
            bytes b = base;
            for (int f = 0; f < 3; f++) {
                const size_t at = rng() % b.size();
                // Flips one bit of one byte. Three flips are made per file, and they may fall on
                // the same byte.
                b[at] = static_cast<char>(b[at] ^ (1 << (rng() % 8)));
            }
            kq_tgeom *r = loadbytes(b);
            // Whatever loads is walked as well: a flipped flag can remove a primitive's start or
            // end, and counting must still stop at the end of the list. No result is compared
            // here, since any outcome is allowed.
            for (int m = 0; m < kq_geom_getnbmesh(r); m++)
                for (kq_tgeomfacelist *f = kq_geom_meshgetindexedfacelist(kq_geom_getindexedmesh(r, m), 0);
                     f != nullptr; f = kq_geom_getnextfacelist(f))
                    for (int k = 0; k < kq_geom_facelistgetnbstrip(f); k++)
                        kq_geom_facelistgetstripprimitivecount(f, k);
            kq_geom_free(r);
        }
    }
    EXPECT_EQ(blocks(), before);
}

TEST_F(Geom, face_lists_walk_to_their_end_and_primitives_count_to_the_next_start)
{
    kq_tgeom *g = handmade();
    kq_tgeommesh *m = kq_geom_getindexedmesh(g, 0);
    kq_tgeomfacelist *first = kq_geom_meshgetindexedfacelist(m, 0);
    kq_tgeomfacelist *second = kq_geom_getnextfacelist(first);
    EXPECT_EQ(second, kq_geom_meshgetindexedfacelist(m, 1)) << "face lists lie contiguously";
    EXPECT_EQ(kq_geom_getnextfacelist(second), nullptr) << "past the last list";
    EXPECT_EQ(kq_geom_getnextfacelist(nullptr), nullptr);
    struct Row {
        int (*count)(kq_tgeomfacelist *, int);
        kq_tgeomfacelist *list;
        std::vector<int> want; // per vertex index, then one past the end
    };
    // A start vertex gives the number of vertices up to the next start or the end; other vertices
    // and indexes past the end give 0. The seven strip vertices start primitives at 0 and 4, hence
    // 4, 0, 0, 0, 3, 0, 0 and a final 0.
    const Row rows[] = {
        {kq_geom_facelistgettriangleprimitivecount, first, {3, 0, 0, 0}},
        {kq_geom_facelistgetfanprimitivecount, first, {4, 0, 0, 0, 0}},
        {kq_geom_facelistgetstripprimitivecount, second, {4, 0, 0, 0, 3, 0, 0, 0}},
        {kq_geom_facelistgetstripprimitivecount, first, {0}},
        {kq_geom_facelistgetstripprimitivecount, nullptr, {0}},
    };
    for (const Row &r : rows)
        for (size_t i = 0; i < r.want.size(); i++)
            EXPECT_EQ(r.count(r.list, static_cast<int>(i)), r.want[i]) << i;
    EXPECT_EQ(kq_geom_facelistgetstripprimitivecount(second, -1), 0);
    // Vertex accessors.
    kq_tgeomvertex *v = kq_geom_facelistgetindexedfan(first, 2);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(kq_geom_facelistgetindexedfan(first, 4), nullptr);
    EXPECT_EQ(kq_geom_facelistgetindexedstrip(first, 0), nullptr) << "an absent list reads as empty";
    EXPECT_EQ(kq_geom_vertexgetflag(v), 1);
    EXPECT_EQ(kq_geom_vertexgetfaceindex(v), 1);
    EXPECT_EQ(kq_geom_vertexgetpointfaceindex(v), 2);
    EXPECT_EQ(kq_geom_vertexgetpointindex(v), 6);
    EXPECT_EQ(kq_geom_vertexgetchannel(v), 1);
    // The 9s differ from every expected value, so an output the accessors fail to write is
    // noticed.
    float x = 9, y = 9, z = 9, a = 9, r = 9, gr = 9, b = 9, u = 9, w = 9;
    kq_geom_vertexgetpos(v, &x, &y, &z);
    kq_geom_vertexgetcolor(v, &a, &r, &gr, &b);
    kq_geom_vertexgetcoordmap(v, &u, &w);
    EXPECT_EQ(std::vector<float>({x, y, z, a, r, gr, b, u, w}),
              std::vector<float>({12, 13, 14, 15, 16, 17, 18, 19, 20}));
    // With a null vertex the outputs must be set to 0, not left alone: they still hold 12 to 20
    // from the calls above.
    kq_geom_vertexgetpos(nullptr, &x, &y, &z);
    kq_geom_vertexgetcolor(nullptr, &a, &r, &gr, &b);
    kq_geom_vertexgetcoordmap(nullptr, &u, &w);
    EXPECT_EQ(std::vector<float>({x, y, z, a, r, gr, b, u, w}), std::vector<float>(9, 0.0f));
    // Driver ids and pointers are stored as given.
    int here = 0;
    // The setters hand back the record they were given, and null when given null.
    EXPECT_EQ(kq_geom_facelistsetfanpointer(second, &here), second);
    EXPECT_EQ(kq_geom_facelistgetfanpointer(second), &here);
    EXPECT_EQ(kq_geom_facelistsetstripid(second, -3), second);
    EXPECT_EQ(kq_geom_facelistgetstripid(second), -3);
    EXPECT_EQ(kq_geom_facelistsettriangleid(nullptr, 3), nullptr);
    kq_geom_free(g);
}

TEST_F(Geom, null_records_give_zero_and_the_counts_sum_the_meshes)
{
    EXPECT_EQ(kq_geom_getnbmesh(nullptr), 0);
    EXPECT_EQ(kq_geom_getnbface(nullptr), 0);
    EXPECT_EQ(kq_geom_getindexedmesh(nullptr, 0), nullptr);
    EXPECT_EQ(kq_geom_meshgetnbfacelist(nullptr), 0);
    EXPECT_EQ(kq_geom_meshgetindexedfacelist(nullptr, 0), nullptr);
    EXPECT_EQ(kq_geom_facelistgetnbtriangle(nullptr), 0);
    EXPECT_EQ(kq_geom_facelistgetmaterial3d(nullptr), nullptr);
    EXPECT_EQ(kq_geom_vertexgetflag(nullptr), 0);
    EXPECT_EQ(kq_geom_getscn3d(nullptr), nullptr);
    EXPECT_EQ(kq_geom_free(nullptr), 0);
    kq_geom_freevertex(nullptr);
    kq_geom_meshfreevertex(nullptr);
    kq_geom_facelistshader(nullptr);
    kq_tgeom *g = handmade();
    EXPECT_EQ(kq_geom_getnbface(g), 10);
    EXPECT_EQ(kq_geom_getnbtriangle(g), 14);
    // Two meshes make 0 and 1 the valid indexes; one past the end and a negative index both give
    // null.
    EXPECT_EQ(kq_geom_getindexedmesh(g, 2), nullptr);
    EXPECT_EQ(kq_geom_getindexedmesh(g, -1), nullptr);
    kq_tgeommesh *m = kq_geom_getindexedmesh(g, 0);
    EXPECT_EQ(kq_geom_meshgetnumobj3d(m), 4);
    EXPECT_EQ(kq_geom_meshgetnbface(m), 9);
    EXPECT_EQ(kq_geom_meshgetnbtriangle(m), 12);
    EXPECT_EQ(kq_geom_meshgetindexedfacelist(m, 2), nullptr);
    kq_geom_facelistshader(kq_geom_meshgetindexedfacelist(m, 0)); // the driver does nothing yet
    kq_geom_free(g);
}

// Shared by the whole process and never set back, so another test that uses parentgone() has to
// reset it first.
int parentcalls = 0;
void parentgone(void *)
{
    parentcalls++;
}

TEST_F(Geom, free_counts_down_then_tells_the_parent_once_and_freevertex_empties_the_lists)
{
    warm();
    const int before = blocks();
    kq_tgeom *g = handmade();
    int owner = 0;
    EXPECT_EQ(kq_geom_setparentclass(g, &owner, parentgone), g);
    EXPECT_EQ(kq_geom_getparentclass(g), &owner);
    EXPECT_EQ(kq_geom_addref(g), g);
    // The count holds the extra references only: a fresh geometry has 0 and one owner, so it takes
    // two frees to release it after one addref.
    EXPECT_EQ(kq_geom_getref(g), 1);
    EXPECT_EQ(kq_geom_free(g), 0);
    EXPECT_EQ(kq_geom_getnbmesh(g), 2) << "still held once";
    kq_geom_meshfreevertex(kq_geom_getindexedmesh(g, 0));
    // Emptying a mesh drops the vertex lists but keeps the face list records, so f stays usable
    // until the final free.
    kq_tgeomfacelist *f = kq_geom_meshgetindexedfacelist(kq_geom_getindexedmesh(g, 0), 0);
    EXPECT_EQ(f->triangle, nullptr);
    EXPECT_EQ(f->fan, nullptr);
    EXPECT_EQ(kq_geom_facelistgetnbfan(f), 0);
    EXPECT_EQ(kq_geom_facelistgettriangleid(f), 11) << "driver ids stay";
    // Mesh 0 has been emptied already, so this also shows that lists which are absent are
    // accepted.
    kq_geom_freevertex(g);
    EXPECT_EQ(kq_geom_facelistgetnbstrip(kq_geom_getnextfacelist(f)), 0);
    EXPECT_EQ(parentcalls, 0) << "not while held";
    // The last free returns -1 where the earlier one returned 0, and only this one calls the
    // parent.
    EXPECT_EQ(kq_geom_free(g), -1);
    EXPECT_EQ(parentcalls, 1);
    EXPECT_EQ(blocks(), before);
}

} // namespace
