/*
 * Builds 3D scenes through the insert and link calls and checks what ends up in the object arrays.
 * The face tests write a stream value by value and hand it to the fixture's insert, which returns
 * the reports it caught; points, corners and colours are then compared with numbers that follow
 * from the corner index. The later tests do the same for parent links, with refused cycles and a
 * damaged chain, and for the search by name. Each test starts with one object, "box", at index 0,
 * and the scene's invariants are checked again before it is freed.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_render.h"
#include "kq_scn3d.h"
#include "kq_testscn3d.h"
#include "kq_stream.h"
#include "kq_sys.h"

namespace {


// Colours are ints, not bytes, so that a test can send a value out of range such as 0x1ff. In uv
// the channels follow one another: u of channel c is uv[2c] and v is uv[2c + 1], with room for
// four channels.
struct corner {
    float x, y, z;
    int a, r, g, b;
    float uv[8]; // u, v per channel
};

struct channel {
    int material, shader, a, r, g, b;
};

// A face stream written value by value, as the producers write one.
void writeface(kq_tstream *s, int nbpoint, int nbchannel, const std::vector<corner> &corners, int effect,
               int group, int doubleside, const std::vector<channel> &channels)
{
    // Both counts come from the arguments and not from the vectors, so the caller has to keep them
    // in step. A face of n points and c channels takes 8 + n * (28 + 8 * c) + 12 + 24 * c bytes:
    // 152 for a triangle with one channel.
    kq_stream_writeint(s, nbpoint);
    kq_stream_writeint(s, nbchannel);
    for (const corner &c : corners) {
        kq_stream_writefloat(s, c.x);
        kq_stream_writefloat(s, c.y);
        kq_stream_writefloat(s, c.z);
        kq_stream_writeint(s, c.a);
        kq_stream_writeint(s, c.r);
        kq_stream_writeint(s, c.g);
        kq_stream_writeint(s, c.b);
        // nbchannel may be 4 at most here, since a fifth channel would read past the eight floats
        // of uv.
        for (int k = 0; k < 2 * nbchannel; k++)
            kq_stream_writefloat(s, c.uv[k]);
    }
    kq_stream_writeint(s, effect);
    kq_stream_writeint(s, group);
    kq_stream_writeint(s, doubleside);
    for (const channel &c : channels) {
        kq_stream_writeint(s, c.material);
        kq_stream_writeint(s, c.shader);
        kq_stream_writeint(s, c.a);
        kq_stream_writeint(s, c.r);
        kq_stream_writeint(s, c.g);
        kq_stream_writeint(s, c.b);
    }
}

// Each corner can be told from its values: corner i lies at (i, 2i, z), has the colour 255, i, 2i,
// 3i and the texture values 10i + k. Corner 2 of a two-channel face thus has 20, 21 on channel 0
// and 22, 23 on channel 1. Channels past nbchannel stay 0.
std::vector<corner> polygon(int n, int nbchannel, float z = 0.0f)
{
    std::vector<corner> v;
    for (int i = 0; i < n; i++) {
        corner c{float(i), float(i * 2), z, 255, i, 2 * i, 3 * i, {}};
        for (int k = 0; k < 2 * nbchannel; k++)
            c.uv[k] = float(10 * i + k);
        v.push_back(c);
    }
    return v;
}

// A plain counter outside the fixture, because the release callback is a free function that
// ignores its argument. SetUp sets it back to 0, so a test counts only its own calls.
int released = 0;
void onrelease(void *)
{
    released++;
}

// Scenes built on streams: afterwards no stream and no heap block is left,
// so a leak on any path fails the test.
class kq_scn3dbuildtest : public kq_streamtest {
protected:
    void SetUp() override
    {
        kq_streamtest::SetUp();
        released = 0;
        scene = kq_scn3d_new();
        kq_scn3d_insertobj3d(scene, "box", 1.0f, 2.0f, 3.0f);
    }
    void TearDown() override
    {
        // The check needs the scene alive, and the scene has to be freed before the base class
        // looks for what is left over.
        EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
        kq_scn3d_free(scene);
        kq_streamtest::TearDown();
    }
    // Inserts and returns the console lines of the reports it made.
    std::vector<std::string> insert(int index, kq_tstream *stream)
    {
        kq_ttestcapture capture;
        {
            kq_testhooks hooks(capture);
            kq_scn3d_insertobj3dface(scene, index, stream);
        }
        std::vector<std::string> messages;
        // Only lines that begin with "Message: " count. The nine characters of that prefix are cut
        // off, so the tests compare the bare text; other lines of a report are passed over.
        for (const std::string &line : capture.console)
            if (line.rfind("Message: ", 0) == 0)
                messages.push_back(line.substr(9));
        EXPECT_EQ(capture.exits, 0);
        return messages;
    }
    // A reference into the scene's object array. Inserting another object moves the cells, so it
    // must not be kept across kq_scn3d_insertobj3d; inserting a face leaves it usable.
    kq_tobj3d &obj(int i) { return scene->obj3d[i]; }
    kq_tscn3d *scene = nullptr;
};

TEST_F(kq_scn3dbuildtest, InsertedObjectsAreRootsInOrder)
{
    kq_scn3d_insertobj3d(scene, "b", 0, 0, 0);
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
    kq_scn3d_insertobj3d(scene, nullptr, 0, 0, 0);
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
    ASSERT_EQ(kq_scn3d_getnbobj3d(scene), 3);
    ASSERT_EQ(kq_scn3d_getnbparentobj3d(scene), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(kq_scn3d_getindexedparentobj3d(scene, i), i);
        EXPECT_EQ(kq_scn3d_getobj3dparent(scene, i), -1);
        EXPECT_EQ(obj(i).scn3d, scene);
    }
    EXPECT_STREQ(obj(0).name, "box");
    EXPECT_STREQ(obj(2).name, "");
    EXPECT_EQ(obj(0).posx, 1.0f);
    EXPECT_EQ(obj(0).posy, 2.0f);
    EXPECT_EQ(obj(0).posz, 3.0f);
    EXPECT_EQ(obj(1).flags, 0u);
    EXPECT_EQ(obj(1).nbpoint, 0);
    EXPECT_EQ(obj(1).custommatrix, nullptr);

    // A name that is too long is cut, not refused: of 100 characters the first 63 stay.
    const std::string longname(100, 'n');
    kq_scn3d_insertobj3d(scene, longname.c_str(), 0, 0, 0);
    EXPECT_EQ(std::string(obj(3).name), longname.substr(0, 63));
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
}

TEST_F(kq_scn3dbuildtest, InsertingAnObjectReleasesEveryOwnerPair)
{
    // The cells move: a wrapper of an object or of its inline octree would
    // keep an address in the old block.
    kq_obj3d_setparentclass(&obj(0), &released, onrelease);
    obj(0).octree.parentvalue = &released;
    obj(0).octree.parentcallback = onrelease;
    kq_scn3d_insertobj3d(scene, "b", 0, 0, 0);
    EXPECT_EQ(released, 2);
    EXPECT_EQ(obj(0).parentvalue, nullptr);
    EXPECT_EQ(obj(0).parentcallback, nullptr);
    EXPECT_EQ(obj(0).octree.parentvalue, nullptr);
    // The cells move again, but the first insert has cleared both pairs, so no callback can run a
    // second time.
    kq_scn3d_insertobj3d(scene, "c", 0, 0, 0);
    EXPECT_EQ(released, 2) << "each pair once";
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
}

TEST_F(kq_scn3dbuildtest, ACubeOfSixQuadsGivesPointsAndCornersOfItsOwn)
{
    kq_tstream *s = kq_stream_new();
    // One stream serves all six faces and is emptied before each. The face number f becomes the z
    // of its corners and, as f + 1, its smoothing group, so a cell can be traced back to its face.
    for (int f = 0; f < 6; f++) {
        kq_stream_deleteall(s);
        writeface(s, 4, 1, polygon(4, 1, float(f)), 0, f + 1, 0, {{0, 2, 255, 255, 255, 255}});
        EXPECT_TRUE(insert(0, s).empty());
        EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
    }
    kq_stream_free(s);
    const kq_tobj3d &o = obj(0);
    EXPECT_EQ(o.nbpoint, 24);
    EXPECT_EQ(o.nbpointface, 24);
    EXPECT_EQ(o.nbface, 6);
    for (int f = 0; f < 6; f++) {
        EXPECT_EQ(o.face[f].firstpointface, 4 * f);
        EXPECT_EQ(o.face[f].nbpoint, 4);
        EXPECT_EQ(o.face[f].smoothinggroup, f + 1);
    }
    // No point is shared, so cell k belongs to corner k % 4 of face k / 4. For k = 7 that is
    // corner 3 of face 1: x 3, z 1, u 30 and v 31.
    for (int k = 0; k < 24; k++) {
        EXPECT_EQ(o.pointface[k].point, k);
        EXPECT_EQ(o.pointsrc3d[k].x, float(k % 4));
        EXPECT_EQ(o.pointsrc3d[k].z, float(k / 4));
        EXPECT_EQ(std::memcmp(o.pointface[k].color, o.pointface[k].colordst, 4), 0) << "frame = static";
        EXPECT_EQ(o.pointface[k].u[0], float(10 * (k % 4)));
        EXPECT_EQ(o.pointface[k].v[0], float(10 * (k % 4) + 1));
    }
    // Colours are stored as alpha, red, green, blue, so index 3 is blue: 3 * 3 = 9 for corner 3 of
    // a face.
    EXPECT_EQ(o.pointface[7].color[3], 9);
    EXPECT_EQ(kq_obj3d_getnbtriangle(&obj(0)), 12);
}

TEST_F(kq_scn3dbuildtest, TheStreamIsReadFromItsStartAndLeftAsItWas)
{
    kq_tstream *s = kq_stream_new();
    writeface(s, 3, 2, polygon(3, 2), 1, 7, 1, {{0, 7, 1, 2, 3, 4}, {0, 19, 5, 6, 7, 8}});
    const int size = kq_stream_getsize(s);
    std::vector<uint8_t> before(size);
    std::memcpy(before.data(), kq_stream_getbuffer(s), size);
    // Byte 12 is inside the first corner, on its y. A reader that began at the current position
    // would take that for the point count, and one that did not restore the position would fail
    // the check on it below.
    kq_stream_setpos(s, 12);
    EXPECT_TRUE(insert(0, s).empty());
    EXPECT_TRUE(insert(0, s).empty());
    EXPECT_EQ(kq_stream_getpos(s), 12);
    ASSERT_EQ(kq_stream_getsize(s), size);
    EXPECT_EQ(std::memcmp(before.data(), kq_stream_getbuffer(s), size), 0);
    kq_stream_free(s);

    const kq_tobj3d &o = obj(0);
    EXPECT_EQ(o.nbpoint, 6);
    EXPECT_EQ(o.nbpointface, 6);
    ASSERT_EQ(o.nbface, 2);
    EXPECT_EQ(o.face[1].firstpointface, 3);
    EXPECT_EQ(o.pointface[4].point, 4);
    const kq_tobj3dface &f = o.face[1];
    EXPECT_EQ(f.nbchannel, 2);
    EXPECT_EQ(f.effectchannel, 1);
    EXPECT_EQ(f.flags, kq_obj3d_faceflagdoubleside) << "shader 7 is opaque";
    EXPECT_EQ(f.render[1], 19);
    const uint8_t colour1[4] = {5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(f.color[1], colour1, 4), 0);
    // Corner 5 is corner 2 of the second face. Channel 1 takes uv[2] and uv[3], so the values are
    // 10 * 2 + 2 = 22 and 23.
    EXPECT_EQ(o.pointface[5].u[1], 22.0f);
    EXPECT_EQ(o.pointface[5].v[1], 23.0f);
    EXPECT_EQ(o.pointface[5].u[2], 0.0f) << "channels past the count stay 0";
    ASSERT_NE(o.pointdst3d, nullptr);
    EXPECT_EQ(o.normaldst, nullptr);
}

TEST_F(kq_scn3dbuildtest, BadStreamsAreReportedAndChangeNothing)
{
    kq_sys_setdebugmode(0); // level 0: a fatal report prints its lines and returns
    kq_scn3d_insertobj3d(scene, "b", 0, 0, 0);
    // Object 1 gets one good triangle first, so that a half-done insert would show against counts
    // of 3, 3 and 1.
    kq_tstream *first = kq_stream_new();
    writeface(first, 3, 1, polygon(3, 1), 0, 1, 0, {{0, 2, 1, 1, 1, 1}});
    ASSERT_TRUE(insert(1, first).empty());
    kq_stream_free(first);

    const char *stream = "kq_scn3d_insertobj3dface() error!";
    const char *nbpoint = "kq_scn3d_insertobj3dface() error in nbpoint!";
    const char *nbchannel = "kq_scn3d_insertobj3dface() error in nbchannel!";
    // Each row describes one spoilt stream. cut is a number of 4-byte words taken off the end,
    // except that 9999 leaves a stream of 6 bytes, less than the 8 of the header.
    struct {
        int index, points, channels, cut;
        const char *message;
    } const cases[] = {
        {1, 2, 1, 0, nbpoint},       {1, 257, 1, 0, nbpoint},  {1, -1, 1, 0, nbpoint},
        {1, 0x7fffffff, 1, 0, nbpoint}, {1, 3, 5, 0, nbchannel}, {1, 3, -1, 0, nbchannel},
        {2, 3, 1, 0, stream},        {-1, 3, 1, 0, stream},    {1, 3, 1, 1, stream}, // a word short
        {1, 256, 4, 4, stream},      {1, 3, 1, 9999, stream},  // two bytes left of the header: too short
    };
    for (const auto &c : cases) {
        kq_tstream *s = kq_stream_new();
        // The body is built with counts that writeface can handle, and the header is overwritten
        // afterwards. For 0x7fffffff points the stream really holds three, so the test needs no
        // huge body to send a huge count.
        const int n = c.points >= 3 && c.points <= 256 ? c.points : 3;
        const int ch = c.channels >= 0 && c.channels <= 4 ? c.channels : 1;
        writeface(s, n, ch, polygon(n, ch), 0, 1, 0, std::vector<channel>(ch, {0, 2, 1, 1, 1, 1}));
        uint8_t *bytes = static_cast<uint8_t *>(kq_stream_getbuffer(s));
        // The stream is big-endian: nbpoint fills bytes 0 to 3 and nbchannel bytes 4 to 7. Good
        // counts are written back unchanged.
        kq_stream_storebig(bytes, static_cast<uint32_t>(c.points), 4);
        kq_stream_storebig(bytes + 4, static_cast<uint32_t>(c.channels), 4);
        const int size = kq_stream_getsize(s);
        kq_stream_setsize(s, c.cut == 9999 ? 6 : size - 4 * c.cut);
        // The octree no longer matches once a face may come: it goes first.
        obj(1).octree.parentvalue = &released;
        // The callback tells whether the octree was dropped. A wrong index or the 6-byte stream is
        // turned away before that and leaves the count at 0; a bad count in the header or a body
        // cut short is found after it and gives 1.
        obj(1).octree.parentcallback = onrelease;
        released = 0;
        const std::vector<std::string> want = {c.message};
        EXPECT_EQ(insert(c.index, s), want) << c.points << " " << c.channels << " " << c.cut;
        EXPECT_EQ(obj(1).nbpoint, 3);
        EXPECT_EQ(obj(1).nbpointface, 3);
        EXPECT_EQ(obj(1).nbface, 1);
        EXPECT_EQ(obj(0).nbface, 0);
        // Only a stream checked past its object and header drops the octree.
        EXPECT_EQ(released, c.message == stream && (c.cut == 0 || c.cut == 9999) ? 0 : 1) << c.points;
        // Where the octree was left alone the pair is still set. Cleared here, it cannot be called
        // later when the scene is freed.
        obj(1).octree.parentvalue = nullptr;
        obj(1).octree.parentcallback = nullptr;
        EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
        kq_stream_free(s);
    }
    const std::vector<std::string> want = {stream};
    EXPECT_EQ(insert(0, nullptr), want);
    kq_tstream *empty = kq_stream_new();
    EXPECT_EQ(insert(0, empty), want);
    kq_stream_free(empty);
    EXPECT_EQ(obj(0).nbface, 0);
    kq_scn3d_insertobj3dface(nullptr, 0, nullptr); // a null scene: nothing, no report
}

TEST_F(kq_scn3dbuildtest, NewPointsKeepNormalsAndMorphFramesInStep)
{
    kq_tstream *s = kq_stream_new();
    writeface(s, 3, 1, polygon(3, 1), 0, 1, 0, {{0, 2, 1, 1, 1, 1}});
    ASSERT_TRUE(insert(0, s).empty());
    kq_tobj3d &o = obj(0);
    // The arrays are filled by hand: 3 normals for the 3 points, and 2 frames * 3 points = 6 cells
    // for each morph array. Point p of frame m is cell m * nbpoint + p, so frame 0 gets 100 to 102
    // and frame 1 gets 103 to 105.
    kq_array_createdebug(&o.nbnormal, kq_testscn3d_cells(&o.normalsrc), sizeof(kq_tvector3), 3, "test", __LINE__);
    o.nbmorph = 2;
    kq_array_createdebug(&o.nbmorphpoint, kq_testscn3d_cells(&o.morphpoint), sizeof(kq_tvector3), 6, "test", __LINE__);
    kq_array_createdebug(&o.nbmorphnormal, kq_testscn3d_cells(&o.morphnormal), sizeof(kq_tvector3), 6, "test", __LINE__);
    for (int k = 0; k < 6; k++) {
        o.morphpoint[k] = {float(100 + k), 0, 0};
        o.morphnormal[k] = {0, float(100 + k), 0};
    }
    for (int k = 0; k < 3; k++)
        o.normalsrc[k] = {0, 0, 1};
    // Readers index the frames by frame x point count: a point added
    // without its cells would send them past the arrays.
    ASSERT_TRUE(insert(0, s).empty());
    kq_stream_free(s);
    ASSERT_EQ(o.nbpoint, 6);
    ASSERT_EQ(o.nbnormal, 6);
    EXPECT_EQ(o.normalsrc[2].z, 1.0f);
    EXPECT_EQ(o.normalsrc[5].z, 0.0f);
    ASSERT_NE(o.normaldst, nullptr);
    ASSERT_EQ(o.nbmorphpoint, 12);
    ASSERT_EQ(o.nbmorphnormal, 12);
    // Each frame grows at its own end, so frame 1 moves from cell 3 to cell 6. The new points have
    // their base x of 0, 1, 2 in both frames, while their morph normals are zero.
    const float frame[12] = {100, 101, 102, 0, 1, 2, 103, 104, 105, 0, 1, 2};
    for (int k = 0; k < 12; k++) {
        EXPECT_EQ(o.morphpoint[k].x, frame[k]) << k;
        EXPECT_EQ(o.morphnormal[k].y, k % 6 < 3 ? frame[k] : 0.0f) << k;
    }
    // Counts already out of step are not made worse.
    o.nbmorph = 5;
    // With nbmorph 5 the arrays would need 5 * 6 = 30 cells but hold 12, so the insert leaves them
    // as they are. The normals, 6 for 6 points, are still in step and grow to 9.
    kq_tstream *t = kq_stream_new();
    writeface(t, 3, 1, polygon(3, 1), 0, 1, 0, {{0, 2, 1, 1, 1, 1}});
    ASSERT_TRUE(insert(0, t).empty());
    kq_stream_free(t);
    EXPECT_EQ(o.nbmorphpoint, 12);
    EXPECT_EQ(o.nbnormal, 9);
    EXPECT_EQ(o.nbmorphnormal, 12);
    o.nbmorph = 2;
}

TEST_F(kq_scn3dbuildtest, TheLargestFaceWithoutChannelsIsAccepted)
{
    kq_tstream *s = kq_stream_new();
    // 256 is the top of the accepted range, as 257 is refused in the test of bad streams.
    writeface(s, 256, 0, polygon(256, 0), 3, 1, 0, {});
    EXPECT_TRUE(insert(0, s).empty());
    kq_stream_free(s);
    ASSERT_EQ(obj(0).nbface, 1);
    EXPECT_EQ(obj(0).face[0].nbpoint, 256);
    EXPECT_EQ(obj(0).face[0].nbchannel, 0);
    EXPECT_EQ(obj(0).face[0].flags, 0u) << "no channel-0 shader to blend";
    EXPECT_EQ(obj(0).nbpoint, 256);
    EXPECT_EQ(obj(0).pointsrc3d[255].y, 510.0f);
}

TEST_F(kq_scn3dbuildtest, StoredValuesFollowTheRecordRules)
{
    // The renderer's table, lent to the objects, gives the blend bit.
    ASSERT_EQ(kq_obj3d_getrenderblend(13), static_cast<uint32_t>(kq_render_flag[13]));
    kq_material3d_arrayinsert(&scene->nbmaterial, &scene->material, kq_bitmap_create("t", 8, 8, 8));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first seven values go into the stream, the rest are what must be stored. Shaders outside
    // 0 to 25 become 12, effects are clamped to 0 to 3, a group keeps its low 16 bits (0x10005
    // gives 5), and a non-zero doubleside gives flag 1, next to flag 2 for blending. Texture
    // values are held within 65535 either way, and not-a-number becomes 0.
    struct {
        int shader, effect, group, doubleside, material;
        float u, v;
        int render;
        uint32_t flags;
        int effectstored, groupstored;
        float ustored, vstored;
        bool hasmaterial;
    } const cases[] = {
        {200, 0, 1, 0, 0, 1, 2, 12, 0, 0, 1, 1, 2, true}, // the renderer's tables end at 25
        {26, 2, 1, 5, 0, 1, 2, 12, 1, 2, 1, 1, 2, true},
        {-1, 3, 1, 0, 0, 1, 2, 12, 0, 3, 1, 1, 2, true},
        {25, 4, 0x10005, 0, 0, 70000, -70000, 25, 2, 3, 5, 65535, -65535, true},
        {13, -1, 0, 1, 1, nan, 1e30f, 13, 3, 3, 0, 0, 65535, false}, // material 1 is not there
        {0, 9, 65535, 0, -1, 0, 0, 0, 2, 3, 65535, 0, 0, false},
    };
    kq_tstream *s = kq_stream_new();
    int f = 0;
    for (const auto &c : cases) {
        kq_stream_deleteall(s);
        std::vector<corner> corners = polygon(3, 1);
        corners[1].uv[0] = c.u;
        corners[1].uv[1] = c.v;
        corners[2].r = 0x1ff; // colours keep their low 8 bits
        writeface(s, 3, 1, corners, c.effect, c.group, c.doubleside, {{c.material, c.shader, 0x180, 2, 3, -1}});
        EXPECT_TRUE(insert(0, s).empty());
        const kq_tobj3dface &face = obj(0).face[f];
        EXPECT_EQ(face.render[0], c.render) << c.shader;
        EXPECT_EQ(face.flags, c.flags) << c.shader;
        // The blend bit follows the stored shader, not the one in the stream: 200 is stored as 12,
        // which does not blend.
        EXPECT_EQ(face.flags & kq_obj3d_faceflagblend, kq_obj3d_getrenderblend(face.render[0])) << c.shader;
        EXPECT_EQ(face.effectchannel, c.effectstored) << c.effect;
        EXPECT_EQ(face.smoothinggroup, c.groupstored) << c.group;
        EXPECT_EQ(face.material[0], c.material) << "kept for the scene check to clamp";
        EXPECT_EQ(kq_scn3d_getfacematerial3d(scene, &obj(0), f, 0) != nullptr, c.hasmaterial) << c.material;
        EXPECT_EQ(face.color[0][0], 0x80);
        EXPECT_EQ(face.color[0][3], 0xff);
        const kq_tobj3dpointface &k = obj(0).pointface[face.firstpointface + 1];
        EXPECT_EQ(k.u[0], c.ustored) << c.u;
        EXPECT_EQ(k.v[0], c.vstored) << c.v;
        EXPECT_EQ(obj(0).pointface[face.firstpointface + 2].color[1], 0xff);
        f++;
    }
    kq_stream_free(s);
    EXPECT_EQ(kq_scn3d_getfacematerial3d(scene, &obj(0), 0, 0), kq_scn3d_getindexedmaterial3d(scene, 0));
    EXPECT_EQ(kq_scn3d_getfacematerial3d(scene, &obj(0), 0, 1), nullptr) << "a channel not in use";
    // f is now 6, the number of faces, so it names the first face that does not exist.
    EXPECT_EQ(kq_scn3d_getfacematerial3d(scene, &obj(0), f, 0), nullptr);
    EXPECT_EQ(kq_scn3d_getfacematerial3d(scene, nullptr, 0, 0), nullptr);
    EXPECT_EQ(kq_scn3d_getfacematerial3d(nullptr, &obj(0), 0, 0), nullptr);
}

TEST_F(kq_scn3dbuildtest, CutAndFlippedStreamsNeitherCrashNorLeak)
{
    kq_sys_setdebugmode(0); // level 0: a fatal report prints its lines and returns
    kq_tstream *good = kq_stream_new();
    // 244 bytes: 8 of header, 4 * 44 of corners, 12 of face values and 2 * 24 of channels.
    writeface(good, 4, 2, polygon(4, 2), 1, 1, 0, {{0, 2, 1, 1, 1, 1}, {3, 19, 1, 1, 1, 1}});
    const int size = kq_stream_getsize(good);
    std::vector<uint8_t> bytes(size);
    std::memcpy(bytes.data(), kq_stream_getbuffer(good), size);
    kq_stream_free(good);

    kq_tstream *s = kq_stream_new();
    // Every length short of the whole must give exactly one report and no face. Length 0 is tried
    // as a null stream.
    for (int cut = 0; cut < size; cut++) {
        kq_stream_deleteall(s);
        if (cut > 0)
            std::memcpy(kq_stream_writebuffer(s, cut), bytes.data(), cut);
        EXPECT_EQ(insert(0, cut > 0 ? s : nullptr).size(), 1u) << cut;
        EXPECT_EQ(obj(0).nbface, 0) << cut;
    }
    int inserted = 0;
    // One bit at a time is turned over in a fresh copy, 244 * 8 = 1952 streams in all. Bit 13, for
    // example, is bit 5 of byte 1.
    for (int bit = 0; bit < size * 8; bit++) {
        kq_stream_deleteall(s);
        uint8_t *p = static_cast<uint8_t *>(kq_stream_writebuffer(s, size));
        std::memcpy(p, bytes.data(), size);
        p[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        const int before = obj(0).nbpoint;
        const std::vector<std::string> messages = insert(0, s);
        const int added = obj(0).nbpoint - before;
        if (messages.empty()) {
            inserted++;
            EXPECT_GE(added, 3) << bit;
            const kq_tobj3dface &last = obj(0).face[obj(0).nbface - 1];
            EXPECT_LE(last.render[0], 25) << bit;
            EXPECT_LE(last.effectchannel, 3) << bit;
        } else {
            EXPECT_EQ(added, 0) << bit;
        }
    }
    kq_stream_free(s);
    // Only the first 64 of the 1952 bits are counts, so more than 976 flips must still give a
    // face.
    EXPECT_GT(inserted, size * 8 / 2) << "most flips land in values, not counts";
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
}

TEST_F(kq_scn3dbuildtest, SimpleFaceOperationsWriteOneChannelAndFreeTheStream)
{
    EXPECT_EQ(kq_scn3d_startinsertobj3dsimpleface(nullptr, 3), nullptr);
    kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, 3);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(kq_stream_getsize(s), 8);
    const uint8_t head[8] = {0, 0, 0, 3, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(kq_stream_getbuffer(s), head, 8), 0);
    for (int i = 0; i < 3; i++)
        kq_scn3d_insertobj3dsimplepoint(scene, s, float(i), 0.5f, -1.0f, 255, 10 * i, 20, 30, 4.0f, 8.0f);
    kq_scn3d_insertobj3dsimplepoint(nullptr, s, 9, 9, 9, 9, 9, 9, 9, 9, 9);
    // A point is nine words, three of place, four of colour and two of texture, so 36 bytes. The
    // call with a null scene just above wrote nothing.
    EXPECT_EQ(kq_stream_getsize(s), 8 + 3 * 36);
    // This call takes the stream over: s must not be written or freed afterwards, and below it is
    // only compared as an address.
    kq_scn3d_insertobj3dsimpleface(scene, s, 0, 3, 2, 0, 200, 100, 50, 25, 13, 1);
    // The stream went back to the pool: the next one taken is it.
    kq_tstream *next = kq_stream_new();
    EXPECT_EQ(next, s);
    kq_stream_free(next);
    ASSERT_EQ(obj(0).nbface, 1);
    const kq_tobj3dface &f = obj(0).face[0];
    EXPECT_EQ(f.nbchannel, 1);
    EXPECT_EQ(f.effectchannel, 3);
    EXPECT_EQ(f.smoothinggroup, 2);
    EXPECT_EQ(f.render[0], 13);
    EXPECT_EQ(f.flags, kq_obj3d_faceflagdoubleside | kq_obj3d_faceflagblend);
    const uint8_t colour[4] = {200, 100, 50, 25};
    EXPECT_EQ(std::memcmp(f.color[0], colour, 4), 0);
    EXPECT_EQ(obj(0).pointsrc3d[2].x, 2.0f);
    EXPECT_EQ(obj(0).pointface[2].color[1], 20);
    EXPECT_EQ(obj(0).pointface[2].v[0], 8.0f);
    // A null scene or stream: nothing happens, the stream is not taken.
    kq_tstream *kept = kq_scn3d_startinsertobj3dsimpleface(scene, 3);
    kq_scn3d_insertobj3dsimpleface(nullptr, kept, 0, 3, 1, 0, 1, 1, 1, 1, 2, 0);
    kq_scn3d_insertobj3dsimpleface(scene, nullptr, 0, 3, 1, 0, 1, 1, 1, 1, 2, 0);
    EXPECT_EQ(kq_stream_getsize(kept), 8);
    kq_stream_free(kept);
    EXPECT_EQ(obj(0).nbface, 1);
}

TEST_F(kq_scn3dbuildtest, LinksKeepOneListingAndRefuseCycles)
{
    for (int i = 1; i < 5; i++)
        kq_scn3d_insertobj3d(scene, "o", 0, 0, 0);
    // wantparent is the parent after the step. A refused link leaves the old one, -1 for a root.
    // Where the child itself is out of range, object 0 is looked at instead and must still be a
    // root.
    struct {
        int child, parent, wantparent;
    } const steps[] = {
        {1, 0, 0},   {2, 1, 1},    // 0 > 1 > 2
        {0, 2, -1},                // its own grandchild: refused
        {0, 1, -1},                // its own child: refused
        {3, 3, -1},                // itself
        {3, -2, -1}, {3, 5, -1}, {-1, 0, -1}, {5, 0, -1},
        {3, 2, 2},                 // 0 > 1 > 2 > 3
        {0, 3, -1},                // four levels down: refused
        {4, 0, 0},   {1, 0, 0},    // relinked to the same parent: moved to the end
        {2, 4, 4},                 // moved with its child 3
        {1, -1, -1},               // parent -1 makes a root
        {1, -1, -1},
    };
    for (const auto &c : steps) {
        const int child = c.child >= 0 && c.child < 5 ? c.child : 0;
        kq_scn3d_linkobj3d(scene, c.child, c.parent);
        EXPECT_EQ(kq_scn3d_getobj3dparent(scene, child), c.wantparent) << c.child << " to " << c.parent;
        ASSERT_TRUE(kq_testscn3d_invariants(scene, true)) << c.child << " to " << c.parent;
    }
    // What remains is 0 > 4 > 2 > 3, with 1 as a second root.
    EXPECT_EQ(kq_scn3d_getobj3dnbchild(scene, 0), 1);
    EXPECT_EQ(kq_scn3d_getobj3dchild(scene, 0, 0), 4);
    EXPECT_EQ(kq_scn3d_getobj3dchild(scene, 4, 0), 2);
    EXPECT_EQ(kq_scn3d_getobj3dchild(scene, 2, 0), 3);
    const int roots[] = {0, 1};
    ASSERT_EQ(kq_scn3d_getnbparentobj3d(scene), 2);
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(kq_scn3d_getindexedparentobj3d(scene, i), roots[i]);
    // Asks whether b is above a at any height. Object 3 has 2, 4 and 0 above it; an object is not
    // its own parent, and an index out of range gives 0.
    struct {
        int a, b, is;
    } const ancestry[] = {{3, 0, 1}, {3, 4, 1}, {3, 2, 1}, {0, 3, 0}, {3, 1, 0}, {1, 1, 0}, {3, 5, 0}};
    for (const auto &c : ancestry)
        EXPECT_EQ(kq_scn3d_isparentobj3d(scene, c.a, c.b), c.is) << c.a << " " << c.b;

    kq_scn3d_unlinkobj3d(scene, 2);
    EXPECT_EQ(kq_scn3d_getobj3dparent(scene, 2), -1);
    EXPECT_EQ(kq_scn3d_getobj3dnbchild(scene, 4), 0);
    EXPECT_EQ(kq_scn3d_getindexedparentobj3d(scene, 2), 2);
    EXPECT_EQ(kq_scn3d_getobj3dparent(scene, 3), 2) << "its children go with it";
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
    kq_scn3d_unlinkobj3d(scene, 2); // a root: stays listed once
    kq_scn3d_unlinkobj3d(scene, 5);
    kq_scn3d_unlinkobj3d(scene, -1);
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));

    // A root missing from the root list is put back.
    scene->nbparent--;
    // Taking one off the count hides the last root, object 2, while its parent is still -1.
    // Unlinking an object that is a root already adds it to the list if it is not there.
    EXPECT_FALSE(kq_testscn3d_invariants(scene, true));
    kq_scn3d_unlinkobj3d(scene, 2);
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
    EXPECT_EQ(kq_scn3d_getindexedparentobj3d(scene, 2), 2);
}

TEST_F(kq_scn3dbuildtest, ADamagedChainDoesNotHangTheCycleTest)
{
    kq_scn3d_insertobj3d(scene, "a", 0, 0, 0);
    kq_scn3d_insertobj3d(scene, "b", 0, 0, 0);
    kq_scn3d_linkobj3d(scene, 2, 1);
    // 1 and 2 name each other, as a damaged file may leave them.
    scene->obj3d[1].parent = 2;
    // Going up from 1 leads to 2, back to 1 and so on, without reaching object 0 or a root. The
    // walk has to end all the same, and the link is refused.
    kq_scn3d_linkobj3d(scene, 0, 1);
    EXPECT_EQ(kq_scn3d_getobj3dparent(scene, 0), -1);
    // The chain is mended by hand, because TearDown checks the scene.
    scene->obj3d[1].parent = -1;
}

TEST_F(kq_scn3dbuildtest, NamedObjectsInAnyCase)
{
    kq_scn3d_insertobj3d(scene, "Wheel", 0, 0, 0);
    kq_scn3d_insertobj3d(scene, "WHEEL", 0, 0, 0);
    // Both names match; the object with the lower index is returned.
    EXPECT_EQ(kq_scn3d_getnamedobj3d(scene, "wheel"), &obj(1));
    EXPECT_EQ(kq_scn3d_getnamedobj3d(scene, "BOX"), &obj(0));
    EXPECT_EQ(kq_scn3d_getnamedobj3d(scene, "wheels"), nullptr);
    EXPECT_EQ(kq_scn3d_getnamedobj3d(scene, ""), nullptr);
    EXPECT_EQ(kq_scn3d_getnamedobj3d(scene, nullptr), nullptr);
    EXPECT_EQ(kq_scn3d_getnamedobj3d(nullptr, "box"), nullptr);
    kq_scn3d_insertobj3d(nullptr, "x", 0, 0, 0);
    kq_scn3d_linkobj3d(nullptr, 0, -1);
    kq_scn3d_unlinkobj3d(nullptr, 0);
    kq_scn3d_insertobj3dsimplepoint(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

} // namespace
