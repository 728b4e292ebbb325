/*
 * Drives the 3D pipeline through whole frames against a back end that records its calls, and
 * checks which polygons come out, when and in what order. A face is built from the pools, queued
 * with kq_eng3d_addfacetowzlist, and then drawn at once, held in a batch or kept in a bucket until
 * the outermost kq_eng3d_end3d. The type of channel 0 makes that choice: an opaque one keeps the
 * face out of the buckets even when later channels blend. Results are read from ptr_teng3d and
 * from kq_testeng3d_calls, which grows until a test clears it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_profile.h"
#include "kq_screen.h"
#include "kq_testeng3d.h"
#include "kq_testhooks.h"
#include "kq_testrender3d.h"
#include "kq_xarray.h"

namespace {

// The pipeline with the recording back end and a face budget of 10.
class kq_eng3dframetest : public kq_testeng3d {
protected:
    // A face of nbvertex points from the pools; channel c gets shader
    // types[c], colour (10 + c, 20 + c, 30 + c, 40 + c) and the material
    // tag + c; point i is at (i, tag) with u = 100 c + i.
    kq_teng3dface *face(std::vector<int> types, int tag, int nbvertex = 3)
    {
        // The cell has to come back zeroed: nothing below ends the point list or fills the
        // channels past types.size().
        auto *f = static_cast<kq_teng3dface *>(kq_memarray_clearalloc(ptr_teng3d.facepool));
        if (f == nullptr)
            return nullptr;
        f->nbvertex = static_cast<uint16_t>(nbvertex);
        f->nbchannel = static_cast<uint16_t>(types.size());
        for (size_t c = 0; c < types.size(); c++) {
            f->shader[c] = static_cast<uint8_t>(types[c]);
            for (int k = 0; k < 4; k++)
                f->color[c][k] = static_cast<uint8_t>(10 * (k + 1) + static_cast<int>(c));
            f->material[c] = materialtag(tag + static_cast<int>(c));
        }
        // link holds the address of the pointer to fill next, first the face's own and then each
        // point's next, so the points stay in index order and the first needs no special case.
        kq_teng3dpoint **link = &f->point;
        for (int i = 0; i < nbvertex; i++) {
            auto *p = static_cast<kq_teng3dpoint *>(kq_memarray_clearalloc(ptr_teng3d.pointpool));
            if (p == nullptr)
                return nullptr;
            p->x = static_cast<float>(i);
            p->y = static_cast<float>(tag);
            p->depth = 0.5f;
            p->a = 1, p->r = 2, p->g = 3, p->b = 4;
            // All four coordinate sets are filled whatever the number of channels, so a wrong
            // channel shows in the numbers: point 1 has u = 201 and v = -201 in channel 2.
            for (int c = 0; c < 4; c++) {
                p->u[c] = static_cast<float>(100 * c + i);
                p->v[c] = static_cast<float>(-100 * c - i);
            }
            *link = p;
            link = &p->next;
        }
        return f;
    }
    // The result is a number dressed as a pointer and must not be dereferenced. It lets drawn()
    // name the polygon: tag 10 in channel 1 becomes 0x1000 + 11 and is read back as 11.
    static kq_tmaterial3d *materialtag(int tag)
    {
        return reinterpret_cast<kq_tmaterial3d *>(static_cast<uintptr_t>(0x1000 + tag));
    }
    // The material tags of the shader calls, in order ("y" of the face).
    static std::vector<int> drawn()
    {
        std::vector<int> out;
        for (const kq_teng3dcall &c : kq_testeng3d_calls)
            if (c.name == "shader")
                out.push_back(static_cast<int>(reinterpret_cast<uintptr_t>(c.material)) - 0x1000);
        return out;
    }
};

constexpr int flat = 2;        // opaque
constexpr int flattrans = 3;   // blended
constexpr int gour = 7;        // opaque
constexpr int gourtrans = 8;   // blended
constexpr int map = 12;        // opaque
constexpr int gourmaptrans = 20;

TEST_F(kq_eng3dframetest, BlendedFacesGoToTheBucketOfTheirKey)
{
    install();
    // The bucket is the key shifted right: 100000 >> 2 = 25000, while 3 still gives 0 and 4 opens
    // bucket 1. Negative keys end in the lowest bucket, which is 0 with shift 2 but 1 with shift
    // 0. The key 8388351 is 32767 x 256 - 1, the last one that reaches bucket 32766 without being
    // limited.
    struct {
        int shift, key, bucket;
    } cases[] = {
        {2, 100000, 25000}, {2, 0, 0},   {2, -5, 0},       {2, 3, 0},         {2, 4, 1},
        {0, 0, 1},          {0, 1, 1},   {0, INT_MIN, 1},  {0, 32766, 32766}, {8, 8388351, 32766},
        // Keys at or past 32767 x 2^shift are kept in the last bucket.
        {0, 32767, 32766},  {0, INT_MAX, 32766}, {8, INT_MAX, 32766},
    };
    for (const auto &c : cases) {
        ptr_teng3d.bucketshift = c.shift;
        kq_eng3d_begin3d();
        kq_teng3dface *f = face({flattrans}, 1);
        kq_eng3d_addfacetowzlist(f, c.key);
        EXPECT_EQ(ptr_teng3d.bucket[c.bucket], f) << c.key;
        // With a single face queued both ends of the range must equal its bucket. As the cases
        // jump from 25000 to 0 and later up to 32766, this also shows that the range starts afresh
        // in each frame.
        EXPECT_EQ(ptr_teng3d.bucketmin, c.bucket) << c.key;
        EXPECT_EQ(ptr_teng3d.bucketmax, c.bucket) << c.key;
        kq_eng3d_end3d();
        EXPECT_EQ(drawn(), std::vector<int>{1}) << c.key;
        EXPECT_EQ(kq_memarray_getnbusedcell(ptr_teng3d.facepool), 0);
        EXPECT_EQ(kq_memarray_getnbusedcell(ptr_teng3d.pointpool), 0);
        kq_testeng3d_calls.clear();
    }
}

TEST_F(kq_eng3dframetest, FartherBucketsDrawFirstAndABucketLastInFirst)
{
    install();
    // With shift 2 the keys 40 and 80 give buckets 10 and 20, and 60, 61 and 63 all share bucket
    // 15.
    ptr_teng3d.bucketshift = 2;
    kq_eng3d_begin3d();
    kq_testeng3d_calls.clear();
    // Bucket 0 (the batch list) before every other bucket; 20 before 10;
    // in one bucket the last pushed first.
    kq_eng3d_addfacetowzlist(face({flattrans}, 10), 40);
    kq_eng3d_addfacetowzlist(face({flattrans}, 20), 80);
    kq_eng3d_addfacetowzlist(face({flattrans}, 1), 0);
    kq_eng3d_addfacetowzlist(face({flattrans}, 31), 60);
    kq_eng3d_addfacetowzlist(face({flattrans}, 32), 61);
    kq_eng3d_addfacetowzlist(face({flattrans}, 33), 63);
    // Queueing blended faces must not reach the back end; the record was cleared after begin3d so
    // that its start call does not count here.
    EXPECT_TRUE(kq_testeng3d_calls.empty());
    kq_eng3d_end3d();
    EXPECT_EQ(drawn(), (std::vector<int>{1, 20, 33, 32, 31, 10}));
    EXPECT_EQ(kq_testeng3d_calls.back().name, "stop");
}

TEST_F(kq_eng3dframetest, NestedPairsDrawOnceAtTheOuterEnd)
{
    install();
    kq_eng3d_begin3d();
    kq_eng3d_begin3d();
    EXPECT_EQ(kq_eng3d_isdisplaying(), 2);
    kq_eng3d_addfacetowzlist(face({flattrans}, 5), 100);
    kq_eng3d_end3d();
    // The inner end only lowers the nesting count from 2 to 1, so the face stays queued.
    EXPECT_EQ(drawn(), std::vector<int>{});
    // A second inner pair must neither empty the buckets nor draw them; face 5 has to survive it
    // until the outer end.
    kq_eng3d_begin3d();
    kq_eng3d_end3d();
    kq_eng3d_end3d();
    EXPECT_EQ(drawn(), std::vector<int>{5});
    std::vector<std::string> names;
    for (const kq_teng3dcall &c : kq_testeng3d_calls)
        names.push_back(c.name);
    // Three begin and end pairs leave one start and one stop, because only the change between 0
    // and 1 reaches the back end.
    EXPECT_EQ(names, (std::vector<std::string>{"start", "shader", "begin", "vertex", "vertex", "vertex", "end",
                                               "stop"}));
    EXPECT_EQ(kq_eng3d_isdisplaying(), 0);
}

TEST_F(kq_eng3dframetest, MisuseIsReportedAndTheFrameGoesOn)
{
    install();
    // An end without a begin is reported and leaves the count at 0. If it went to -1, the next
    // begin would not open a frame.
    kq_eng3d_end3d();
    EXPECT_EQ(kq_eng3d_isdisplaying(), 0);
    EXPECT_TRUE(kq_testeng3d_calls.empty());
    kq_eng3d_begin3d();
    kq_eng3d_addfacetowzlist(face({flattrans}, 5), 100);
    // The field of view cannot change inside a frame: the call is reported and the value stays
    // 2048.
    kq_eng3d_setfov(1000);
    EXPECT_EQ(kq_eng3d_getfov(), 2048);
    kq_eng3d_flush();
    EXPECT_EQ(messages(), (std::vector<std::string>{"Error, kq_eng3d::start3d() was not called!",
                                                    "Error, eng3d is allready started!",
                                                    "kq_eng3d::flush() error, kq_eng3d::end3d() was not called!"}));
    capture.console.clear();
    // Presented anyway; the queued face stays for end3d.
    EXPECT_EQ(kq_testeng3d_calls.back().name, "flush");
    kq_eng3d_end3d();
    EXPECT_EQ(drawn(), std::vector<int>{5});
}

TEST_F(kq_eng3dframetest, ABlendedFaceQueuedOutsideAFrameIsReportedAndDropped)
{
    install();
    kq_eng3d_begin3d();
    kq_eng3d_end3d();
    // No frame is open, so the face keeps its cells in both pools. The next begin3d finds them,
    // reports each pool, empties both and forgets the face, which is why the end that follows
    // draws nothing.
    kq_eng3d_addfacetowzlist(face({flattrans}, 5), 100);
    kq_testeng3d_calls.clear();
    kq_eng3d_begin3d();
    EXPECT_EQ(messages(), (std::vector<std::string>{"Error detected, eng3d pointglobal not empty!",
                                                    "Error detected, eng3d faceglobal not empty!"}));
    capture.console.clear();
    EXPECT_EQ(kq_memarray_getnbusedcell(ptr_teng3d.facepool), 0);
    EXPECT_EQ(kq_memarray_getnbusedcell(ptr_teng3d.pointpool), 0);
    kq_eng3d_end3d();
    EXPECT_EQ(drawn(), std::vector<int>{});
}

TEST_F(kq_eng3dframetest, OpaqueFacesAreDrawnAtOnceChannelByChannel)
{
    kq_profile_install();
    kq_profile_enable();
    // The count is taken after the profiler has made its own blocks, so the comparison after
    // kq_eng3d_uninstall measures the pipeline alone.
    blocks = kq_lowmem_getnbusedblock();
    install();
    kq_eng3d_begin3d();
    kq_testeng3d_calls.clear();
    kq_eng3d_addfacetowzlist(face({map, gourmaptrans, flattrans}, 1, 4), 5000);
    // Three polygons at once, channel 0 first, before the frame closes.
    EXPECT_EQ(drawn(), (std::vector<int>{1, 2, 3}));
    // Each channel costs seven calls for a face of four points: shader, begin, four vertices and
    // end.
    EXPECT_EQ(kq_testeng3d_calls.size(), 3u * 7u);
    EXPECT_EQ(kq_memarray_getnbusedcell(ptr_teng3d.facepool), 0);
    EXPECT_EQ(kq_memarray_getnbusedcell(ptr_teng3d.pointpool), 0);
    // Two triangles per channel, one face fan.
    auto element = [](int id) {
        return static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements, id, 0));
    };
    EXPECT_EQ(element(kq_profile_elementnbtriangle)->accumulator, 6);
    EXPECT_EQ(element(kq_profile_elementnbfacefan)->accumulator, 1);
    kq_eng3d_end3d();
    kq_eng3d_uninstall();
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
    kq_profile_uninstall();
    blocks = kq_lowmem_getnbusedblock();
}

TEST_F(kq_eng3dframetest, AFaceDrawsAtMostFourChannels)
{
    kq_testrender3d seam(1, 1, 0, 0);
    struct {
        uint32_t flags;
        int key;
    } cases[] = {{0, 100}, {kq_eng3d_flaghardware, 100}};
    for (const auto &c : cases) {
        install(c.flags);
        kq_eng3d_begin3d();
        kq_teng3dface *f = face({map, map, map, map}, 1);
        // The largest value the field can hold; the face has data for four channels only, so the
        // count must be limited before it is used as an index.
        f->nbchannel = 65535;
        kq_eng3d_addfacetowzlist(f, c.key);
        kq_teng3dface *g = face({flattrans, map, map, map}, 10);
        g->nbchannel = 65535;
        kq_eng3d_addfacetowzlist(g, c.key);
        kq_eng3d_end3d();
        // The order is the same on both paths: the opaque face comes first, at once in software or
        // from the batch with the hardware flag, and the blended one waits in its bucket until the
        // end.
        EXPECT_EQ(drawn(), (std::vector<int>{1, 2, 3, 4, 10, 11, 12, 13})) << c.flags;
        kq_testeng3d_calls.clear();
        // A channel just past either end of 0 to 3 is turned away without a single call to the
        // back end.
        kq_eng3d_draw3d(f, 4);
        kq_eng3d_draw3d(f, -1);
        EXPECT_TRUE(kq_testeng3d_calls.empty());
        kq_eng3d_uninstall();
    }
}

TEST_F(kq_eng3dframetest, FlushPublishesTheTextureMemoryAndPresents)
{
    kq_profile_install();
    kq_profile_enable();
    blocks = kq_lowmem_getnbusedblock();
    install();
    auto element = [](int id) {
        return static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements, id, 0));
    };
    // Any value other than 0 will do; it makes the reset by the flush visible further down.
    ptr_teng3d.printline = 36;
    // Past the sampling period the frame step publishes what it holds.
    ptr_tprofile.samplingtime = 1 << 20;
    kq_eng3d_begin3d();
    kq_eng3d_end3d();
    kq_eng3d_flush();
    EXPECT_EQ(element(kq_profile_elementvram)->value, 640 * 480 * 8);
    EXPECT_EQ(ptr_tprofile.lockcount, 0);
    // A depth other than 0 would mean that a profiled section was entered and not left somewhere
    // in the frame or the flush.
    for (int id : {kq_profile_elementprofile, kq_profile_elementflush, kq_profile_elementrender})
        EXPECT_EQ(element(id)->depth, 0) << id;
    EXPECT_EQ(ptr_teng3d.printline, 0);
    EXPECT_EQ(kq_testeng3d_calls.back().name, "flush");
    kq_eng3d_clearscreen();
    EXPECT_EQ(kq_testeng3d_calls.back().name, "clearscreen");
    EXPECT_EQ(element(kq_profile_elementflush)->depth, 0);
    kq_eng3d_uninstall();
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
    kq_profile_uninstall();
    blocks = kq_lowmem_getnbusedblock();
}

TEST_F(kq_eng3dframetest, Draw3dHandsTheBackEndItsValues)
{
    install();
    kq_eng3d_begin3d();
    kq_teng3dface *f = face({gour, flat, gourmaptrans, map}, 1, 3);
    // Only the second point gets its own depth and colour. The calls are shader, begin, three
    // vertices and end, so this point is call 3 in the checks below.
    kq_teng3dpoint *p = f->point->next;
    p->depth = 0.25f;
    p->a = 40, p->r = 80, p->g = 120, p->b = 160;
    // The depth of 0.25 turns 65536 x w into the 16384 of the flat cases. The Gouraud products are
    // compared exactly, so they keep the order colour, 1 / 255, vertex colour; another order could
    // round differently.
    struct {
        int channel;
        float a, r, g, b;
    } cases[] = {
        // Gouraud: channel colour / 255 x vertex colour.
        {0, 10 * (1.0f / 255.0f) * 40, 20 * (1.0f / 255.0f) * 80, 30 * (1.0f / 255.0f) * 120,
         40 * (1.0f / 255.0f) * 160},
        {2, 12 * (1.0f / 255.0f) * 40, 22 * (1.0f / 255.0f) * 80, 32 * (1.0f / 255.0f) * 120,
         42 * (1.0f / 255.0f) * 160},
        // Flat and mapped: channel colour x 65536 x w.
        {1, 11 * 16384.0f, 21 * 16384.0f, 31 * 16384.0f, 41 * 16384.0f},
        {3, 13 * 16384.0f, 23 * 16384.0f, 33 * 16384.0f, 43 * 16384.0f},
    };
    for (const auto &c : cases) {
        kq_testeng3d_calls.clear();
        kq_eng3d_draw3d(f, c.channel);
        ASSERT_EQ(kq_testeng3d_calls.size(), 6u);
        EXPECT_EQ(kq_testeng3d_calls[0].type, f->shader[c.channel]);
        EXPECT_EQ(kq_testeng3d_calls[0].count, 1) << "double-sided flag";
        EXPECT_EQ(kq_testeng3d_calls[1].count, 3);
        const float want[9] = {1, 1, 0.25f, c.a, c.r, c.g, c.b, static_cast<float>(100 * c.channel + 1),
                               static_cast<float>(-100 * c.channel - 1)};
        for (int i = 0; i < 9; i++)
            EXPECT_EQ(kq_testeng3d_calls[3].value[i], want[i]) << c.channel << " " << i;
        EXPECT_EQ(kq_testeng3d_calls[5].name, "end");
    }
    // With camera-space faces the flat colour is plain.
    ptr_teng3dview.flags |= kq_eng3d_flagcameraspace;
    kq_testeng3d_calls.clear();
    kq_eng3d_draw3d(f, 1);
    const float want[9] = {1, 1, 0.25f, 11, 21, 31, 41, 101, -101};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(kq_testeng3d_calls[3].value[i], want[i]) << i;
    // The flag is taken back before the face is queued, so that it is drawn by the software path
    // this test installed.
    ptr_teng3dview.flags &= ~kq_eng3d_flagcameraspace;
    kq_eng3d_addfacetowzlist(f, 10);
    kq_eng3d_end3d();
}

// Through the seam: a card that takes camera-space faces.
TEST_F(kq_eng3dframetest, CameraSpaceBatchesWaitForEnd3dInChannelPasses)
{
    kq_testrender3d seam(1, 1, 0, 0);
    install(kq_eng3d_flaghardware);
    ASSERT_NE(kq_eng3d_getflag() & kq_eng3d_flagcameraspace, 0u);
    kq_eng3d_begin3d();
    // One channel: drawn at once; two and three: batched.
    kq_eng3d_addfacetowzlist(face({map}, 1), 100);
    EXPECT_EQ(drawn(), std::vector<int>{1});
    kq_eng3d_addfacetowzlist(face({map, flattrans}, 10), 100);
    kq_eng3d_addfacetowzlist(face({gour, gourtrans, map}, 20), 100);
    kq_eng3d_addfacetowzlist(face({flattrans}, 30), 1000);
    // The face with one channel is already drawn and the blended one sits in a bucket, which
    // leaves the two opaque faces with several channels.
    EXPECT_EQ(ptr_teng3d.nbbatch, 2);
    EXPECT_EQ(drawn(), std::vector<int>{1});
    // New faces go to the head of the batch, so it reads 20, 10. Pass 0 draws 20 and 10, pass 1
    // runs the other way with 11 and 21, and pass 2 finds a third channel only in the last face,
    // 22.
    kq_eng3d_end3d();
    // Pass 0 from the batch head, pass 1 reversed, pass 2; then the buckets.
    EXPECT_EQ(drawn(), (std::vector<int>{1, 20, 10, 11, 21, 22, 30}));
    EXPECT_EQ(kq_memarray_getnbusedcell(ptr_teng3d.facepool), 0);
    EXPECT_EQ(kq_memarray_getnbusedcell(ptr_teng3d.pointpool), 0);
}

TEST_F(kq_eng3dframetest, AFullBatchIsDrawnAtOnce)
{
    kq_testrender3d seam(1, 1, 0, 0);
    install(kq_eng3d_flaghardware, 90);
    kq_eng3d_begin3d();
    // One face short of a full batch, so nothing may be drawn yet. The next one fills it and
    // brings out all 90 x 2 = 180 polygons without waiting for the end of the frame.
    for (int i = 0; i < 89; i++)
        kq_eng3d_addfacetowzlist(face({map, map}, 2 * i), 100);
    EXPECT_TRUE(drawn().empty());
    kq_eng3d_addfacetowzlist(face({map, map}, 1000), 100);
    EXPECT_EQ(drawn().size(), 180u);
    EXPECT_EQ(ptr_teng3d.nbbatch, 0);
    kq_eng3d_end3d();
}

TEST_F(kq_eng3dframetest, PoolsThatRanOutGrowByAQuarter)
{
    install();
    // The budget of 10 faces gives 90 face cells, and the point pool holds three points for each
    // of them.
    EXPECT_EQ(kq_memarray_getnbcell(ptr_teng3d.facepool), 90);
    EXPECT_EQ(kq_memarray_getnbcell(ptr_teng3d.pointpool), 270);
    kq_eng3d_begin3d();
    // The clipper sets the flags when a face finds no cells.
    ptr_teng3d.faceoverflow = 1;
    ptr_teng3d.pointoverflow = 1;
    kq_eng3d_end3d();
    kq_eng3d_begin3d();
    // A quarter is rounded down: 90 + 22 = 112 and 270 + 67 = 337. The flags are cleared along
    // with the growth, otherwise the pools would grow again at every frame.
    EXPECT_EQ(kq_memarray_getnbcell(ptr_teng3d.facepool), 112);
    EXPECT_EQ(kq_memarray_getnbcell(ptr_teng3d.pointpool), 337);
    EXPECT_EQ(ptr_teng3d.faceoverflow, 0);
    EXPECT_EQ(ptr_teng3d.pointoverflow, 0);
    kq_eng3d_end3d();
    kq_eng3d_begin3d();
    EXPECT_EQ(kq_memarray_getnbcell(ptr_teng3d.facepool), 112) << "no growth without an overflow";
    kq_eng3d_end3d();
}

TEST_F(kq_eng3dframetest, PoolGrowthStopsAtTheLimit)
{
    // n + n / 4 cells within 2^31 bytes, never wrapping past it.
    struct {
        int n, cellsize;
    } cases[] = {{90, 80}, {270, 72}, {INT_MAX / 80, 80}, {INT_MAX / 72 - 1, 72}, {INT_MAX, 72}, {INT_MAX / 2, 8}};
    for (const auto &c : cases) {
        const int64_t grown = kq_eng3d_getpoolgrowth(c.n, c.cellsize);
        // The sum is made in 64 bits because INT_MAX and a quarter of it do not fit in an int.
        const int64_t wanted = static_cast<int64_t>(c.n) + (c.n >> 2);
        const int64_t cellmax = static_cast<int64_t>(kq_mem_sizemax) / c.cellsize;
        // The smaller of the two wins, so a count that is already too large is cut down to the
        // cells that fit in kq_mem_sizemax.
        EXPECT_EQ(grown, wanted < cellmax ? wanted : cellmax) << c.n;
        EXPECT_LE(grown * c.cellsize, static_cast<int64_t>(kq_mem_sizemax)) << c.n;
    }
    EXPECT_EQ(kq_eng3d_getpoolgrowth(90, 80), 112);
    // A negative count or a cell size of 0 answers 0; the size is a divisor and has to be checked
    // first.
    EXPECT_EQ(kq_eng3d_getpoolgrowth(-1, 80), 0);
    EXPECT_EQ(kq_eng3d_getpoolgrowth(90, 0), 0);
    // The largest budget: its pools and their growth within one block.
    const int64_t b = kq_eng3d_getfacebudgetmax();
    const int64_t points = 3 * b, faces = b;
    EXPECT_LE((points + (points >> 2)) * static_cast<int64_t>(sizeof(kq_teng3dpoint)), INT32_MAX);
    EXPECT_LE((faces + (faces >> 2)) * static_cast<int64_t>(sizeof(kq_teng3dface)), INT32_MAX);
    EXPECT_GT(b, 1000000);
}

TEST_F(kq_eng3dframetest, UninstallInsideAFrameFreesItsFaces)
{
    install();
    kq_eng3d_begin3d();
    kq_eng3d_addfacetowzlist(face({flattrans}, 5), 100);
    kq_eng3d_uninstall();
    // The count must fall to 0 along with the pools, or the next begin3d would take itself for a
    // nested one and record no start call.
    EXPECT_EQ(kq_eng3d_isdisplaying(), 0);
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
    install();
    kq_testeng3d_calls.clear();
    kq_eng3d_begin3d();
    EXPECT_EQ(kq_testeng3d_calls.size(), 1u) << "the next frame opens";
    kq_eng3d_addfacetowzlist(face({flattrans}, 6), 100);
    kq_eng3d_end3d();
    EXPECT_EQ(drawn(), std::vector<int>{6});
}

TEST_F(kq_eng3dframetest, NoTrackedAllocationPerFrameAfterTheFirst)
{
    install(0, 10000);
    // A third of the faces are opaque and drawn at once, the rest are blended. The multiplication
    // scatters their keys over 0 to 29999 in the same way each time, so every frame does the same
    // work. An empty pool ends the loop early.
    auto frame = [this](int n) {
        kq_eng3d_begin3d();
        for (int i = 0; i < n; i++) {
            kq_teng3dface *f = face({i % 3 == 0 ? map : flattrans}, i);
            if (f == nullptr)
                break;
            kq_eng3d_addfacetowzlist(f, (i * 7919) % 30000);
        }
        kq_eng3d_end3d();
        kq_eng3d_flush();
        kq_eng3d_clearscreen();
    };
    // One full frame goes first, so that whatever is made once and kept is in place before the
    // measuring starts.
    frame(10000);
    kq_testeng3d_calls.clear();
    // The heap numbers every block it hands out or splits: the numbers two
    // probes take with nothing between them, then with a hundred frames.
    auto probe = [] {
        void *p = kq_mem_allocdebug(4096, __FILE__, __LINE__);
        const int id = kq_lowmem_getblockid(0);
        kq_mem_deallocdebug(p, __FILE__, __LINE__);
        return id;
    };
    const int idle = -probe() + probe();
    const int start = probe();
    const unsigned total = kq_lowmem_gettotal();
    for (int k = 0; k < 100; k++) {
        frame(10000);
        kq_testeng3d_calls.clear();
    }
    // One tracked allocation in the hundred frames would use up a number and push the difference
    // past idle, even if the block had been freed again.
    EXPECT_EQ(probe() - start, idle);
    EXPECT_EQ(kq_lowmem_gettotal(), total);
}

TEST_F(kq_eng3dframetest, AnUninstalledPipelineDrawsNothingAndKeepsItsCells)
{
    // No pools, no buckets, no back end: nothing to crash on.
    kq_eng3d_begin3d();
    // This face and its point live on the stack and not in a pool, so the pipeline must leave them
    // alone while it is not installed.
    kq_teng3dface lone{};
    kq_teng3dpoint p{};
    lone.nbvertex = 1;
    lone.nbchannel = 1;
    lone.shader[0] = flattrans;
    lone.point = &p;
    kq_eng3d_addfacetowzlist(&lone, 100);
    kq_eng3d_addfacetowzlist(nullptr, 100);
    kq_eng3d_end3d();
    kq_eng3d_flush();
    kq_eng3d_clearscreen();
    EXPECT_TRUE(kq_testeng3d_calls.empty());
    EXPECT_EQ(kq_eng3d_isdisplaying(), 0);
}

} // namespace
