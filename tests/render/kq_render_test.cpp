/*
 * Checks the software renderer behind the 3D pipeline: its edge, run and z-buffer tables, the
 * clear and flush of the screen, the choice of polygon type, and the loading, updating and freeing
 * of material textures. The tests write the pipeline's global records directly, call the renderer
 * and read its own global records back. The fixture brings up a console screen and a private
 * options field, and counts heap blocks before and after each test, so a block left behind fails
 * the test that took it. A test sets the flags and clip rectangle before it installs, loads only
 * after that, and unloads before it uninstalls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_lowmem.h"
#include "kq_material3d.h"
#include "kq_mem.h"
#include "kq_render.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testprogress.h"
#include "kq_testpresent.h"
#include "kq_testeng3dreset.h"

namespace {

constexpr int heapsize = 64 * 1024 * 1024;
// What the renderer counts as texture memory with no texture loaded: 640 * 480 * 8 = 2457600
// bytes. Load tests add their textures' bytes to this and expect it back after the unload.
constexpr int32_t screenmemory = 640 * 480 * 8;
// Fills the quality slots that a test leaves out of its cache entry.
constexpr int absent = kq_material3d_qualityabsent;


// The handle is untyped in the material, and null until a load has built a record, so a test
// checks it before reading through it.
kq_trendertexture *texture(const kq_tmaterial3d &m)
{
    return static_cast<kq_trendertexture *>(m.handle3d);
}

// Reads through the record without a null check: the material must be loaded and i below its
// nblevel.
kq_trendermiplevel *level(const kq_tmaterial3d &m, int i)
{
    return static_cast<kq_trendermiplevel *>(kq_xarray_getcell(texture(m)->levels, i, 0));
}

// The all-zero jitter table for a level of side 1 << k. Sides from 512 up share table 9, so a 1024
// level (k = 10) takes the same one as a 512 level.
const int32_t *zerotable(int k)
{
    return kq_render_bilinearmatrix[k < 10 ? k : 9];
}

// The filtering tables follow the zero ones in the same array, with the same cap at 9. For a side
// of 64, k is 6 and the table is number 17, whose entry 1 is the 139808 that the jitter test also
// expects.
const int32_t *filteredtable(int k)
{
    return kq_render_bilinearmatrix[kq_render_nbjittersize + (k < 10 ? k : 9)];
}

// Rounds down to a power of two: 64 gives 6, 96 gives 6 and 3 gives 1. Zero and negative sizes
// give 0, as the loop never starts.
int log2of(int s)
{
    int k = 0;
    while ((1 << (k + 1)) <= s)
        k++;
    return k;
}

// Tracked blocks in use, without the scratch and small-block pools that
// the picture conversions keep for the next one.
int held()
{
    kq_scratchbuffer_purge();
    return liveblocks();
}

// A 640 x 480 console mode with its frame buffer, the pipeline record as at
// program start and the renderer empty; every tracked block the test takes
// must be back at the end.
class kq_rendertest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks = new kq_testhooks(capture);
        if (withpresent)
            present = new kq_testpresent();
        // The driver with its heap comes before the screen mode and buffer, and goes after them in
        // TearDown.
        kq_driver_setexternplugin(kq_driver_start(nullptr, heapsize, nullptr));
        kq_screen_freemode();
        kq_screen_insertmode(640, 480, 16, 0, nullptr, nullptr, "console");
        kq_screen_setmode(640, 480, 16, -1, "console");
        ASSERT_EQ(kq_screen_getsizex(), 640);
        kq_screen_allocbuffer();
        ASSERT_NE(kq_screen_getbuffer(), nullptr);
        // The records are globals, so what an earlier test left in them would leak into this one
        // without the reset.
        kq_test_reseteng3d();
        ptr_tglobalrender = kq_tglobalrender{};
        ptr_trenderpolygon = kq_trenderpolygon{};
        // The caller's options are kept aside, and a private field takes their place so that a
        // test can change the texture reduction freely.
        options = kq_sys_getfield();
        field = kq_field_new();
        kq_field_insertkey(field, "render_texturereduction", "0", "");
        kq_sys_setfield(field);
        kq_scratchbuffer_install();
        // Every block from the heap, so that each one is counted.
        kq_mem_nofreelist();
        // Taken last, so that the blocks of the fixture itself are part of the count. TearDown
        // must therefore compare before it gives back the scratch buffer, the options field and
        // the screen.
        baseline = held();
    }
    void TearDown() override
    {
        // Bitmaps and cached texture entries were made after the baseline was taken, so they go
        // before the count is compared.
        for (kq_tbitmap *b : bitmaps)
            kq_bitmap_free(b);
        kq_material3d_setcachedtexturememory(0);
        kq_sys_setprogressbar(nullptr, 0, nullptr);
        kq_testprogress_cells = nullptr;
        EXPECT_EQ(held(), baseline) << "tracked blocks left";
        // Runs only when the count is off, and then names the file and line of the blocks in use,
        // the fixture's own among them.
        for (int i = 0; held() != baseline && i < kq_lowmem_getnbusedblock(); i++)
            ADD_FAILURE() << kq_lowmem_getblockfile(i) << ":" << kq_lowmem_getblockline(i);
        kq_mem_usefreelist();
        kq_scratchbuffer_uninstall();
        // The old options go back in before the private field is freed, so that the system does
        // not keep a pointer to freed memory.
        kq_sys_setfield(options);
        kq_field_free(field);
        kq_test_reseteng3d();
        ptr_tglobalrender = kq_tglobalrender{};
        kq_screen_freemode();
        kq_screen_deallocbuffer();
        ptr_tscreenbase = kq_tscreenbase{};
        kq_driver_stop(kq_driver_getexternplugin());
        delete present;
        delete hooks;
        // The message is evaluated only when the check fails, and then the console has a first
        // line to show.
        EXPECT_TRUE(capture.console.empty()) << capture.console.front();
    }
    // As the pipeline's install leaves the record when it calls the renderer.
    void install(uint32_t flags)
    {
        // The flags and rectangle must stand before the install: bit 0x40 decides whether there
        // are tables at all, and the rectangle decides how large they are.
        ptr_teng3dview.flags = flags;
        kq_eng3d_setclipping(0, 639, 0, 479, 32767);
        kq_render_install();
    }
    void reduction(const char *value)
    {
        // The option is read at a load, so a test may change it after the install and between two
        // loads.
        kq_field_setnamedkeyvalue(field, "render_texturereduction", value);
    }
    // Cells of 24-bit bitmaps without alpha, named m0, m1 ...
    std::vector<kq_tmaterial3d> cells(int n, int side, uint32_t flags)
    {
        // The elements start zeroed, so a fresh material has a null handle.
        std::vector<kq_tmaterial3d> v(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            kq_tbitmap *b = kq_bitmap_create("m", side, side, 24);
            kq_bitmap_setname(b, ("m" + std::to_string(i)).c_str());
            // The cast wraps modulo 256, and i shifts the pattern so that the cells differ: byte
            // 40 of cell 1 is 281 - 256 = 25.
            for (int p = 0; p < side * side * 3; p++)
                b->picture[p] = static_cast<uint8_t>(p * 7 + i);
            // The fixture owns the bitmap and frees it in TearDown, so it outlives the vector that
            // is returned here.
            bitmaps.push_back(b);
            v[i].bitmap = b;
            v[i].flags = flags;
        }
        return v;
    }
    // What the texture cache's memory table tells of a bitmap name.
    void cacheentry(const char *name, int alpha, int size, std::vector<int> quality)
    {
        kq_material3d_setcachedtexturememory(1);
        kq_ttexturecache *cache = kq_material3d_gettexturecache();
        // The memory table may not exist yet when the cache has just been switched on, so the
        // first entry creates it.
        if (cache->memorylist == nullptr)
            cache->memorylist = kq_xarray_newarray(sizeof(kq_tcachedtexture));
        auto *e = static_cast<kq_tcachedtexture *>(kq_xarray_insertcellend(cache->memorylist));
        // The name must fit the entry's array with its terminator, as nothing checks the length
        // here.
        std::strcpy(e->name, name);
        e->alpha = alpha;
        e->size = size;
        // Slots past the end of the given list become absent: {49, 64} sets slots 0 and 1 only,
        // and an empty list sets none.
        for (int t = 0; t < kq_material3d_nbstoredtype; t++)
            e->quality[t] = t < static_cast<int>(quality.size()) ? quality[t] : absent;
    }
    // Read by SetUp, so a derived fixture must set it before it calls the base.
    bool withpresent = false;
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    kq_testpresent *present = nullptr;
    kq_tfield *options = nullptr;
    kq_tfield *field = nullptr;
    std::vector<kq_tbitmap *> bitmaps;
    int baseline = 0;
};

// ---- install ----

TEST_F(kq_rendertest, InstallSizesTheEdgeTableZBufferAndRunsFromTheClipRectangle)
{
    // The edge table has a row for the longer side of the rectangle and the run table an entry for
    // each column: 100 to 299 by 0 to 479 is 200 wide and 480 high, giving 480 rows and 200 runs.
    // Both edges are inclusive, so 0 to 0 still counts as 1.
    const struct {
        uint32_t flags;
        int left, right, top, bottom;
        int rows, runs; // 0: none
    } cases[] = {
        {0x1, 0, 639, 0, 479, 640, 640},
        {0x1, 100, 299, 0, 479, 480, 200}, // taller than wide
        {0x1, 0, 0, 0, 0, 1, 1},
        {0x41, 0, 639, 0, 479, 0, 0}, // the hardware path holds none of them
    };
    for (const auto &c : cases) {
        ptr_teng3dview.flags = c.flags;
        kq_eng3d_setclipping(c.left, c.right, c.top, c.bottom, 32767);
        kq_render_install();
        if (c.rows == 0) {
            EXPECT_EQ(ptr_tglobalrender.edge, nullptr);
            EXPECT_EQ(ptr_tglobalrender.run, nullptr);
            EXPECT_EQ(kq_render_zbuffer, nullptr);
        } else {
            ASSERT_NE(ptr_tglobalrender.edge, nullptr);
            const int bytes = kq_mem_getsize(ptr_tglobalrender.edge);
            EXPECT_GE(bytes, c.rows * 64) << c.right;
            // Not a row more (a small block is a pool cell of its class).
            if (c.rows * 64 > static_cast<int>(kq_mem_poolsizemax)) {
                EXPECT_LT(bytes, (c.rows + 1) * 64) << c.right;
            }
            // A row is 64 bytes, or 16 floats, so rows * 16 - 1 is the last float of the table.
            // Checking both ends shows that the zeroing reaches the whole length asked for.
            const auto *row = reinterpret_cast<const float *>(ptr_tglobalrender.edge);
            EXPECT_EQ(row[0], 0.0f);
            EXPECT_EQ(row[c.rows * 16 - 1], 0.0f);
            ASSERT_NE(ptr_tglobalrender.run, nullptr);
            EXPECT_GE(kq_mem_getsize(ptr_tglobalrender.run), c.runs * 8);
            if (c.runs * 8 > static_cast<int>(kq_mem_poolsizemax)) {
                // Leaves room for one entry beyond the width: 640 runs may take from 5120 up to,
                // but not including, 5136 bytes.
                EXPECT_LT(kq_mem_getsize(ptr_tglobalrender.run), (c.runs + 2) * 8);
            }
            ASSERT_NE(kq_render_zbuffer, nullptr);
            // The z-buffer covers the whole screen even when the rectangle is a single pixel,
            // because it is indexed by screen position.
            EXPECT_GE(kq_mem_getsize(kq_render_zbuffer), 640 * 480 * 4);
            int empty = 0;
            for (int i = 0; i < 640 * 480; i++)
                empty += kq_render_zbuffer[i] == 0xffffffffu ? 1 : 0;
            EXPECT_EQ(empty, 640 * 480);
        }
        EXPECT_EQ(ptr_tglobalrender.texturememory, screenmemory);
        // A second install gives back what the first took.
        kq_render_install();
        // One uninstall must be enough after two installs; if the second install dropped the
        // first's tables without freeing them, the block count below would stay high.
        kq_render_uninstall();
        EXPECT_EQ(ptr_tglobalrender.edge, nullptr);
        EXPECT_EQ(ptr_tglobalrender.run, nullptr);
        EXPECT_EQ(kq_render_zbuffer, nullptr);
        EXPECT_EQ(ptr_tglobalrender.texturememory, screenmemory);
        EXPECT_EQ(held(), baseline) << c.right;
    }
}

TEST_F(kq_rendertest, ZBufferResetEmptiesEveryPixel)
{
    install(0x1);
    // The values run from 0 to 307199, so none of them equals the empty mark and each pixel must
    // really be rewritten.
    for (int i = 0; i < 640 * 480; i++)
        kq_render_zbuffer[i] = static_cast<uint32_t>(i);
    kq_render_zbufferreset();
    int empty = 0;
    for (int i = 0; i < 640 * 480; i++)
        empty += kq_render_zbuffer[i] == 0xffffffffu ? 1 : 0;
    EXPECT_EQ(empty, 640 * 480);
    kq_render_uninstall();
    // Without a z-buffer there is nothing to reset.
    kq_render_zbufferreset();
    // Uninstalling the z-buffer a second time must do nothing as well.
    kq_render_zbufferuninstall();
}

// ---- clear screen ----

TEST_F(kq_rendertest, ClearScreenFillsTheClipRectangleWithTheBackgroundColour)
{
    install(0x1);
    // Colours are cut to 5, 6 and 5 bits, not rounded: {7, 3, 7} loses all its bits and is black,
    // while {0x12, 0x34, 0x56} becomes 2, 13 and 10, which pack to 0x1000 + 0x01a0 + 0x000a =
    // 0x11aa.
    const struct {
        int r, g, b;
        uint16_t c;
    } cases[] = {
        {255, 255, 255, 0xffff}, {255, 0, 0, 0xf800}, {0, 255, 0, 0x07e0},   {0, 0, 255, 0x001f},
        {0, 0, 0, 0x0000},       {7, 3, 7, 0x0000},   {0x12, 0x34, 0x56, 0x11aa},
    };
    // Both edges belong to the rectangle: columns 10 to 19 and rows 5 to 7 make 10 * 3 = 30
    // pixels.
    kq_eng3d_setclipping(10, 19, 5, 7, 32767);
    uint16_t *screen = kq_screen_getbuffer();
    for (const auto &c : cases) {
        // The filler equals none of the expected colours, so a pixel that was missed or wrongly
        // written shows up in the counts.
        for (int i = 0; i < 640 * 480; i++)
            screen[i] = 0x1234;
        ptr_teng3d.backgroundred = c.r;
        ptr_teng3d.backgroundgreen = c.g;
        ptr_teng3d.backgroundblue = c.b;
        kq_render_clearscreen();
        int inside = 0, outside = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) {
                const bool in = x >= 10 && x <= 19 && y >= 5 && y <= 7;
                if (in)
                    inside += screen[y * 640 + x] == c.c ? 1 : 0;
                else
                    outside += screen[y * 640 + x] == 0x1234 ? 1 : 0;
            }
        EXPECT_EQ(inside, 30) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(outside, 640 * 480 - 30) << c.r << " " << c.g << " " << c.b;
    }
    // Without 3D output (an empty rectangle) nothing is cleared.
    kq_eng3d_setclipping(20, 10, 5, 7, 32767);
    // The corner where a fill that ignored the reversed edges, left 20 and right 10, could begin.
    screen[5 * 640 + 10] = 0x1234;
    kq_render_clearscreen();
    EXPECT_EQ(screen[5 * 640 + 10], 0x1234);
    kq_render_uninstall();
}

TEST_F(kq_rendertest, ScreenModeChangesUnderAnInstalledRendererStayInBounds)
{
    install(0x1);
    ptr_teng3d.backgroundblue = 255;
    // A smaller mode: the clip rectangle still names 640 x 480.
    kq_screen_insertmode(320, 200, 16, 0, nullptr, nullptr, "console");
    kq_screen_setmode(320, 200, 16, -1, "console");
    ASSERT_EQ(kq_screen_getsizex(), 320);
    kq_screen_allocbuffer();
    kq_render_clearscreen();
    const uint16_t *screen = kq_screen_getbuffer();
    // The whole small screen must turn blue: the clear has to cut the 640 x 480 rectangle to the
    // 320 x 200 buffer and not write past its end.
    int blue = 0;
    for (int i = 0; i < 320 * 200; i++)
        blue += screen[i] == 0x001f ? 1 : 0;
    EXPECT_EQ(blue, 320 * 200);
    kq_render_zbufferreset();
    // A larger one: the reset stays within the z-buffer it has.
    kq_screen_insertmode(800, 600, 16, 0, nullptr, nullptr, "console");
    kq_screen_setmode(800, 600, 16, -1, "console");
    ASSERT_EQ(kq_screen_getsizex(), 800);
    kq_screen_allocbuffer();
    kq_render_zbufferreset();
    // The last entry of the z-buffer taken at the install. The screen now has 480000 pixels
    // against its 307200 entries, so a reset sized by the screen would overrun it.
    EXPECT_EQ(kq_render_zbuffer[640 * 480 - 1], 0xffffffffu);
    kq_render_uninstall();
    // The count of a renderer without textures follows the mode.
    EXPECT_EQ(ptr_tglobalrender.texturememory, 800 * 600 * 8);
}

class kq_renderpresenttest : public kq_rendertest {
protected:
    void SetUp() override
    {
        // The base creates the present object inside its SetUp, so the flag must be set first.
        withpresent = true;
        kq_rendertest::SetUp();
    }
};

TEST_F(kq_renderpresenttest, AClearedFrameIsWhatTheFlushPresents)
{
    // Frames reach the recording present object through this driver's mode; the console mode of
    // the base fixture is replaced before the renderer is installed.
    kq_screen_insertmode(640, 480, 32, kq_screendriver_opengl1, nullptr, nullptr, "opengl1");
    kq_screen_setmode(640, 480, 32, -1, "opengl1");
    ASSERT_EQ(kq_screen_getdriverid(), kq_screendriver_opengl1);
    uint16_t *screen = kq_screen_getbuffer();
    ASSERT_NE(screen, nullptr);
    install(0x1);
    // Leaves a border on each side, so the frame must show 440 * 400 cleared pixels and the rest
    // as they were.
    kq_eng3d_setclipping(100, 539, 40, 439, 32767);
    for (int i = 0; i < 640 * 480; i++)
        screen[i] = 0x0421;
    ptr_teng3d.backgroundred = 255;
    kq_render_start();
    kq_render_clearscreen();
    kq_render_stop();
    kq_render_flush();
    ASSERT_EQ(present->frames.size(), 1u);
    const kq_ttestframe &f = present->frames[0];
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    int red = 0, kept = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            const bool in = x >= 100 && x <= 539 && y >= 40 && y <= 439;
            red += in && f.pixels[y * 640 + x] == 0xf800 ? 1 : 0;
            kept += !in && f.pixels[y * 640 + x] == 0x0421 ? 1 : 0;
        }
    EXPECT_EQ(red, 440 * 400);
    EXPECT_EQ(kept, 640 * 480 - 440 * 400);
    // White is filled byte by byte.
    ptr_teng3d.backgroundgreen = 255;
    ptr_teng3d.backgroundblue = 255;
    kq_render_clearscreen();
    // The first byte of the rectangle's first pixel and the last byte of its last one; the offsets
    // are doubled because a pixel is two bytes. The pixel just right of the end must keep its
    // filler, so the byte fill may not run over.
    EXPECT_EQ(reinterpret_cast<uint8_t *>(screen)[(40 * 640 + 100) * 2], 0xff);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(screen)[(439 * 640 + 539) * 2 + 1], 0xff);
    EXPECT_EQ(screen[439 * 640 + 540], 0x0421);
    // A frame takes no tracked block.
    const int before = held();
    for (int i = 0; i < 100; i++) {
        kq_render_start();
        kq_render_zbufferreset();
        kq_render_clearscreen();
        kq_render_stop();
        kq_render_flush();
    }
    EXPECT_EQ(held(), before);
    // One frame from the first flush and a hundred from the loop.
    EXPECT_EQ(present->frames.size(), 101u);
    kq_render_uninstall();
}

// ---- polygon entries ----

TEST_F(kq_rendertest, ShaderTypesGiveWayToWireframeAndUntexturedTwins)
{
    // Indexed by the textured type, giving the type drawn without a texture: 12 becomes 2, 19
    // becomes 7, and types 0 to 11 stay as they are. Types from 26 up have no entry and pass
    // through unchanged, hence the bound in the check below.
    const int untextured[26] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 4, 5, 6, 2, 3, 7, 8, 9, 10, 11, 7, 8};
    kq_tmaterial3d material{};
    // Bit 0x2 asks for wires and 0x4 for no textures. Either counts whether it stands in the
    // pipeline's flags or in the renderer's snapshot from the last load, and wires win when both
    // are set, as with 0x7.
    const struct {
        uint32_t flags, snapshot;
        int mode; // 0 as given, 1 wire, 2 untextured
    } cases[] = {
        {0x1, 0, 0}, {0x3, 0, 1}, {0x1, 0x2, 1}, {0x5, 0, 2}, {0x1, 0x4, 2}, {0x7, 0, 1}, {0x41, 0, 0},
    };
    for (const auto &c : cases) {
        ptr_teng3dview.flags = c.flags;
        ptr_tglobalrender.flags = c.snapshot;
        for (int type = 0; type < 32; type++) {
            kq_render_polygonshader(&material, type, 1);
            const int want = c.mode == 1 ? 1 : c.mode == 2 && type < 26 ? untextured[type] : type;
            EXPECT_EQ(ptr_trenderpolygon.type, want) << c.flags << " " << c.snapshot << " " << type;
            EXPECT_EQ(ptr_trenderpolygon.material, &material);
        }
    }
}

TEST_F(kq_rendertest, VerticesAreKeptAsFirstAndPrevious)
{
    ptr_teng3dview.flags = 0x1;
    // Type 7 is a filled polygon and type 1 the wire, which treats the mip state differently.
    for (int type : {7, 1}) {
        kq_render_polygonshader(nullptr, type, 0);
        kq_render_polygonbegin(4);
        EXPECT_EQ(ptr_trenderpolygon.nbvertex, 0);
        // Values other than zero, so that a reset can be told from a state left alone.
        ptr_trenderdeltamipmap = {5, 3};
        for (int i = 0; i < 4; i++) {
            const float f = static_cast<float>(i);
            // Coordinates grow with the index: the fourth vertex has x 3, y 13, u 300 and v 600,
            // which must end up as the previous one while the first keeps x 0 and y 10.
            kq_render_polygonvertex(f, f + 10, 0.5f, 1, 2, 3, 4, f * 100, f * 200);
            EXPECT_EQ(ptr_trenderpolygon.nbvertex, i + 1);
        }
        EXPECT_EQ(ptr_trenderpolygon.first.x, 0.0f);
        EXPECT_EQ(ptr_trenderpolygon.first.y, 10.0f);
        EXPECT_EQ(ptr_trenderpolygon.previous.x, 3.0f);
        EXPECT_EQ(ptr_trenderpolygon.previous.y, 13.0f);
        EXPECT_EQ(ptr_trenderpolygon.previous.w, 0.5f);
        EXPECT_EQ(ptr_trenderpolygon.previous.b, 4.0f);
        EXPECT_EQ(ptr_trenderpolygon.previous.u, 300.0f);
        EXPECT_EQ(ptr_trenderpolygon.previous.v, 600.0f);
        // The mip state starts again at the second vertex, but for wires.
        EXPECT_EQ(ptr_trenderdeltamipmap.miplevel, type == 1 ? 3 : 0) << type;
        EXPECT_EQ(ptr_trenderdeltamipmap.edgecount, type == 1 ? 5 : 0) << type;
        kq_render_polygonend();
        kq_render_polygonbegin(0);
        EXPECT_EQ(ptr_trenderpolygon.nbvertex, 0);
    }
}

// ---- jitter tables ----

TEST(kq_renderjitter, TablesFollowTheDitherOrder)
{
    for (int t = 0; t < 11; t++)
        for (int j = 0; j < 16; j++)
            EXPECT_EQ(kq_render_bilinearmatrix[t][j], 0) << t << " " << j;
    // The samples of one entry halve from table to table: entry 1 falls from 8947712 in table 11
    // to 8947712 / 64 = 139808 in table 17, six tables on. The halving ends at table 20, as table
    // 21 repeats it.
    const struct {
        int table, entry, value;
    } cases[] = {
        {11, 0, 0},       {11, 1, 8947712}, {11, 15, 5801984}, {11, 12, 16287744}, {17, 1, 139808},
        {20, 15, 11332},  {21, 15, 11332},  {21, 1, 17476},    {12, 2, 1328128},  {20, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kq_render_bilinearmatrix[c.table][c.entry], c.value) << c.table << " " << c.entry;
    for (int j = 0; j < 16; j++)
        EXPECT_EQ(kq_render_bilinearmatrix[21][j], kq_render_bilinearmatrix[20][j]) << j;
}

// ---- loading ----

TEST_F(kq_rendertest, AMipMappedFilteredTextureGetsItsChainAtTheReduction)
{
    // The reduction is a shift: 256 >> 2 = 64, and the chain from 64 down to 1 has 7 levels.
    install(0x1);
    reduction("2");
    std::vector<kq_tmaterial3d> m = cells(1, 256, 0);
    EXPECT_EQ(kq_render_loadmaterial(1, m.data()), 0);
    ASSERT_NE(texture(m[0]), nullptr);
    EXPECT_EQ(texture(m[0])->format, kq_render_format16);
    ASSERT_EQ(texture(m[0])->nblevel, 7);
    EXPECT_EQ(texture(m[0])->firstlevel, level(m[0], 0));
    for (int i = 0; i < 7; i++) {
        const kq_trendermiplevel *l = level(m[0], i);
        // Texture coordinates have 24 bits. For a side of 64, k is 6: u >> 18 leaves the column,
        // masked by 63, and v >> 12 masked by 63 * 64 = 4032 leaves the row already multiplied by
        // the width, so the two add up to a texel index.
        const int s = 64 >> i, k = 6 - i;
        EXPECT_EQ(l->size, s);
        EXPECT_EQ(l->ushift, 24 - k);
        EXPECT_EQ(l->umask, s - 1);
        EXPECT_EQ(l->vshift, 24 - 2 * k);
        EXPECT_EQ(l->vmask, (s - 1) * s);
        ASSERT_NE(l->picture, nullptr);
        EXPECT_EQ(l->picture->sizex, s);
        EXPECT_EQ(l->picture->sizey, s);
        EXPECT_EQ(l->picture->bitpixel, 16);
        EXPECT_EQ(l->jitter, i == 0 ? filteredtable(k) : zerotable(k)) << i;
    }
    EXPECT_EQ(level(m[0], 0)->jitter[1], 139808);
    // Two bytes a texel over the chain: 8192 + 2048 + 512 + 128 + 32 + 8 + 2 = 10922.
    EXPECT_EQ(ptr_tglobalrender.texturememory, screenmemory + 10922);
    EXPECT_EQ(kq_render_unloadmaterial(1, m.data()), 0);
    EXPECT_EQ(m[0].handle3d, nullptr);
    EXPECT_EQ(ptr_tglobalrender.texturememory, screenmemory);
    kq_render_uninstall();
}

TEST_F(kq_rendertest, LevelSizesAreReducedCappedAndPowersOfTwo)
{
    install(0x1);
    // The size is shifted by the reduction, cut to a power of two and kept within 1 to 1024: 96 >>
    // 1 = 48 becomes 32 with 6 levels, and 128 >> 8 = 0 becomes 1. A negative reduction counts as
    // 0. Only a texture that is both mip-mapped and filtered gets a filtering table, and only on
    // its first level.
    const struct {
        const char *reduction;
        int size;       // what the cache tells
        uint32_t flags; // material flags
        uint32_t pipeline;
        int first, count;
        bool filtered;
    } cases[] = {
        {"0", 2048, kq_material3d_flagnomipmap, 0x1, 1024, 1, false},
        {"0", 1500, kq_material3d_flagnomipmap, 0x1, 1024, 1, false},
        {"0", 300, kq_material3d_flagnomipmap, 0x1, 256, 1, false}, // not a power of two
        {"0", 3, kq_material3d_flagnomipmap, 0x1, 2, 1, false},
        {"0", 0, kq_material3d_flagnomipmap, 0x1, 1, 1, false},
        {"0", -5, kq_material3d_flagnomipmap, 0x1, 1, 1, false},
        {"8", 128, 0, 0x1, 1, 1, true},
        {"1", 96, 0, 0x1, 32, 6, true},
        {"40", 256, 0, 0x1, 1, 1, true}, // past the option's range: as 8
        {"-3", 16, 0, 0x1, 16, 5, true},
        {"0", 1024, 0, 0x1, 1024, 11, true},
        {"0", 64, 0, 0x21, 64, 1, false},                          // no mip maps: the zero table
        {"0", 64, kq_material3d_flagnofiltering, 0x1, 64, 7, false}, // not filtered
        {"0", 64, kq_material3d_flagnomipmap, 0x1, 64, 1, false},   // filtered, not mip-mapped
    };
    int row = 0;
    for (const auto &c : cases) {
        reduction(c.reduction);
        ptr_teng3dview.flags = c.pipeline;
        std::vector<kq_tmaterial3d> m = cells(1, 8, c.flags);
        const std::string name = "s" + std::to_string(row);
        // A name of its own ties the material to this row's cache entry, whose size then overrides
        // the bitmap's real side of 8.
        kq_bitmap_setname(m[0].bitmap, name.c_str());
        cacheentry(name.c_str(), 0, c.size, {});
        kq_render_loadmaterial(1, m.data());
        ASSERT_NE(texture(m[0]), nullptr) << row;
        EXPECT_EQ(texture(m[0])->nblevel, c.count) << row;
        int64_t bytes = 0;
        for (int i = 0; i < texture(m[0])->nblevel; i++) {
            const kq_trendermiplevel *l = level(m[0], i);
            const int s = c.first >> i;
            EXPECT_EQ(l->size, s) << row;
            EXPECT_EQ(l->picture->sizex, s) << row;
            // No mask reaches past the level.
            EXPECT_EQ(l->umask, s - 1) << row;
            EXPECT_EQ(l->vmask, (s - 1) * s) << row;
            // The largest 24-bit coordinate must reach exactly the last row, which shows that
            // shift and mask agree.
            EXPECT_EQ((0xffffff >> l->vshift) & l->vmask, (s - 1) * s) << row;
            EXPECT_EQ(l->jitter, i == 0 && c.filtered ? filteredtable(log2of(s)) : zerotable(log2of(s))) << row;
            bytes += static_cast<int64_t>(s) * s * 2;
        }
        EXPECT_EQ(ptr_tglobalrender.texturememory, screenmemory + bytes) << row;
        kq_render_unloadmaterial(1, m.data());
        // Switches the cache off so that the next row starts with a table of its own.
        kq_material3d_setcachedtexturememory(0);
        row++;
    }
    kq_render_uninstall();
}

TEST_F(kq_rendertest, FormatsFollowTheQualityRecordAlphaAndMaterialFlags)
{
    install(0x1);
    const uint32_t dynamic = kq_material3d_flagdynamic, nocompression = kq_material3d_flagnocompression;
    // Without alpha, slot 1 above 64 or absent means 16 bits; otherwise slot 0 up to 48 gives 4
    // bits and above it 8. With alpha and slot 1 at 65, slot 5 below slot 6 gives format 12 and a
    // tie gives 15. Dynamic and uncompressed materials skip the 4 and 8 bit formats however good
    // their figures are.
    const struct {
        uint32_t flags;
        int alpha;
        std::vector<int> q;
        // 64 * 64 = 4096 texels: half a byte each makes 2048, one byte 4096 and two bytes 8192.
        int format, bytes; // of a 64 texture, one level
    } cases[] = {
        {0, 0, {49, 64}, kq_render_format8, 4096},
        {0, 1, {48, 64}, kq_render_format4, 2048},
        {0, 0, {0, 0}, kq_render_format4, 2048},
        {0, 0, {0, 65}, kq_render_format16, 8192},
        {0, 0, {}, kq_render_format16, 8192},
        {nocompression, 0, {100, 0}, kq_render_format16, 8192},
        {dynamic, 0, {100, 0}, kq_render_format16, 8192},
        {0, 1, {0, 65, 0, 0, 0, 3, 4}, kq_render_format12, 8192},
        {dynamic, 1, {0, 0, 0, 0, 0, 3, 4}, kq_render_format12, 8192},
        {0, 1, {0, 65, 0, 0, 0, 4, 4}, kq_render_format15, 8192},
        {0, 1, {}, kq_render_format15, 8192},
    };
    int row = 0;
    for (const auto &c : cases) {
        std::vector<kq_tmaterial3d> m = cells(1, 8, c.flags | kq_material3d_flagnomipmap);
        const std::string name = "f" + std::to_string(row);
        kq_bitmap_setname(m[0].bitmap, name.c_str());
        cacheentry(name.c_str(), c.alpha, 64, c.q);
        kq_render_loadmaterial(1, m.data());
        ASSERT_NE(texture(m[0]), nullptr) << row;
        EXPECT_EQ(texture(m[0])->format, c.format) << row;
        EXPECT_EQ(ptr_tglobalrender.texturememory, screenmemory + c.bytes) << row;
        kq_render_unloadmaterial(1, m.data());
        kq_material3d_setcachedtexturememory(0);
        row++;
    }
    kq_render_uninstall();
}

TEST_F(kq_rendertest, AtMostTenProgressMessagesSpreadOverTheArray)
{
    install(0x1);
    // Message i comes at i * n / 10 rounded up: for 25 cells 2.5 gives 3 and 7.5 gives 8, for 12
    // cells 1.2 gives 2. With ten cells or fewer there is one for each cell.
    const struct {
        int n;
        std::vector<int> at;
    } cases[] = {
        {25, {0, 3, 5, 8, 10, 13, 15, 18, 20, 23}},
        {3, {0, 1, 2}},
        {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {12, {0, 2, 3, 4, 5, 6, 8, 9, 10, 11}},
    };
    kq_sys_setprogressbar(nullptr, 0, kq_testprogress_onupload);
    for (const auto &c : cases) {
        std::vector<kq_tmaterial3d> m = cells(c.n, 8, kq_material3d_flagnomipmap);
        // The progress hook works on these shared variables, so they are pointed at the new cells
        // and emptied before the load.
        kq_testprogress_cells = &m;
        kq_testprogress_counts.clear();
        kq_render_loadmaterial(c.n, m.data());
        EXPECT_EQ(kq_testprogress_counts, c.at) << c.n;
        kq_render_unloadmaterial(c.n, m.data());
    }
    kq_render_uninstall();
}

TEST_F(kq_rendertest, WireframeAndUntexturedLoadsBuildNothing)
{
    for (uint32_t flags : {0x3u, 0x5u}) {
        install(flags);
        std::vector<kq_tmaterial3d> m = cells(3, 16, 0);
        // The load must overwrite the handle even though it builds nothing, or a later unload
        // would take this address for a record.
        for (kq_tmaterial3d &c : m)
            c.handle3d = &c; // what a stale handle would hold
        const int before = held();
        kq_render_loadmaterial(3, m.data());
        EXPECT_EQ(ptr_tglobalrender.flags, flags);
        for (const kq_tmaterial3d &c : m)
            EXPECT_EQ(c.handle3d, nullptr);
        EXPECT_EQ(ptr_tglobalrender.texturememory, screenmemory);
        EXPECT_EQ(held(), before);
        // The snapshot keeps the substitution once the pipeline draws textures again.
        ptr_teng3dview.flags = 0x1;
        // Type 19 is textured. Its untextured twin is 7 and the wire type is 1, and only the
        // snapshot can still ask for them here.
        kq_render_polygonshader(&m[0], 19, 0);
        EXPECT_EQ(ptr_trenderpolygon.type, flags == 0x3 ? 1 : 7);
        kq_render_unloadmaterial(3, m.data());
        kq_render_uninstall();
    }
}

TEST_F(kq_rendertest, ReleaseShrinksTheMaterialsOwnBitmapButNeverAReferencedOne)
{
    // Bit 0x10 asks the renderer to give up the source pictures once the levels are built.
    install(0x11);
    std::vector<kq_tmaterial3d> m = cells(2, 32, kq_material3d_flagnomipmap);
    m[1].flags |= kq_material3d_flagreference;
    // The address is compared as well as the size, so a picture that was freed and made anew would
    // be noticed.
    uint8_t *referenced = m[1].bitmap->picture;
    kq_render_loadmaterial(2, m.data());
    EXPECT_EQ(m[0].bitmap->sizex, 1);
    EXPECT_EQ(m[0].bitmap->sizey, 1);
    EXPECT_EQ(level(m[0], 0)->picture->sizex, 32);
    EXPECT_EQ(m[1].bitmap->sizex, 32);
    EXPECT_EQ(m[1].bitmap->picture, referenced);
    kq_render_unloadmaterial(2, m.data());
    kq_render_uninstall();
}

TEST_F(kq_rendertest, AMaterialWithoutAPictureKeepsANullHandle)
{
    install(0x1);
    std::vector<kq_tmaterial3d> m = cells(2, 16, 0);
    // The fixture's list still holds this bitmap, so it is freed at the end all the same.
    m[0].bitmap = nullptr;
    const int before = held();
    kq_render_loadmaterial(2, m.data());
    // No level to read: the record would have none.
    EXPECT_EQ(m[0].handle3d, nullptr);
    EXPECT_NE(m[1].handle3d, nullptr);
    kq_render_unloadmaterial(2, m.data());
    EXPECT_EQ(held(), before);
    kq_render_uninstall();
}

TEST_F(kq_rendertest, ReloadsAndCopiesFreeEachRecordOnce)
{
    install(0x1);
    std::vector<kq_tmaterial3d> m = cells(4, 16, 0);
    const int before = held();
    // A scene installed twice loads its cells twice.
    kq_render_loadmaterial(4, m.data());
    kq_render_loadmaterial(4, m.data());
    // A copy of a loaded cell holds the same handle.
    std::vector<kq_tmaterial3d> copy = m;
    // The copy must get records of its own and leave those of m alone. Were the shared handle
    // freed here, m would be left with dead records and the unloads below would free them twice.
    kq_render_loadmaterial(4, copy.data());
    for (int i = 0; i < 4; i++)
        EXPECT_NE(copy[i].handle3d, m[i].handle3d);
    kq_render_unloadmaterial(4, m.data());
    // Repeated on purpose: the first unload cleared the handles, so this one finds nothing to
    // free.
    kq_render_unloadmaterial(4, m.data());
    kq_render_unloadmaterial(4, copy.data());
    EXPECT_EQ(held(), before);
    // Unloading after a wireframe load of other cells still frees these.
    kq_render_loadmaterial(4, m.data());
    // The unload must go by the handles and not by the current flags, or these records would stay
    // behind.
    ptr_teng3dview.flags = 0x3;
    kq_render_loadmaterial(4, copy.data());
    kq_render_unloadmaterial(4, m.data());
    EXPECT_EQ(m[0].handle3d, nullptr);
    EXPECT_EQ(held(), before);
    // Nothing for no cells.
    kq_render_loadmaterial(5, nullptr);
    kq_render_unloadmaterial(5, nullptr);
    kq_render_loadmaterial(-1, m.data());
    kq_render_uninstall();
}

TEST_F(kq_rendertest, TheMaterialsLoadThroughTheRendererOnTheSoftwarePath)
{
    install(0x1);
    std::vector<kq_tmaterial3d> m = cells(2, 16, 0);
    EXPECT_EQ(kq_material3d_render3dloadmaterial(2, m.data()), 0);
    EXPECT_EQ(ptr_tmaterial3dpipeline.nbmaterial, 2);
    // The pipeline keeps the pointer and not a copy, so the array must stay in place until it is
    // unloaded.
    EXPECT_EQ(ptr_tmaterial3dpipeline.material, m.data());
    EXPECT_NE(texture(m[0]), nullptr);
    EXPECT_NE(texture(m[1]), nullptr);
    EXPECT_EQ(kq_material3d_render3dunloadmaterial(2, m.data()), 0);
    EXPECT_EQ(ptr_tmaterial3dpipeline.nbmaterial, 0);
    EXPECT_EQ(ptr_tmaterial3dpipeline.material, nullptr);
    EXPECT_EQ(m[0].handle3d, nullptr);
    EXPECT_EQ(ptr_tglobalrender.texturememory, screenmemory);
    kq_render_uninstall();
    // The hardware back end's textures are the driver's.
    install(0x41);
    kq_material3d_render3dloadmaterial(2, m.data());
    EXPECT_EQ(ptr_tmaterial3dpipeline.material, m.data());
    // On the hardware path the array is still registered with the pipeline, but the software
    // renderer builds no record.
    EXPECT_EQ(m[0].handle3d, nullptr);
    kq_material3d_render3dunloadmaterial(2, m.data());
    EXPECT_EQ(ptr_tmaterial3dpipeline.material, nullptr);
    kq_render_uninstall();
}

// ---- dynamic materials and the screen ----

TEST_F(kq_rendertest, UpdatesWriteLevelZeroOfDynamicMaterialsOnly)
{
    install(0x1);
    std::vector<kq_tmaterial3d> m = cells(5, 16, kq_material3d_flagdynamic);
    m[3].flags = kq_material3d_flagnomipmap; // not dynamic
    kq_bitmap_setname(m[1].bitmap, "a4444");
    cacheentry("a4444", 1, 16, {0, 0, 0, 0, 0, 3, 4});
    kq_bitmap_setname(m[2].bitmap, "a1555");
    cacheentry("a1555", 1, 16, {0, 0, 0, 0, 0, 4, 4});
    // Only four of the five are loaded, so the last one has a null handle for the refusal cases.
    kq_render_loadmaterial(4, m.data()); // m[4] keeps no record
    ASSERT_EQ(texture(m[0])->format, kq_render_format16);
    ASSERT_EQ(texture(m[1])->format, kq_render_format12);
    ASSERT_EQ(texture(m[2])->format, kq_render_format15);
    std::vector<uint16_t> pixels(8 * 8, 0xf800);
    auto picture = [&](int i) {
        const kq_tbitmap *b = level(m[i], 0)->picture;
        const auto *w = reinterpret_cast<const uint16_t *>(b->picture);
        // A level of 16 x 16 texels at two bytes each, copied out so that it can be compared after
        // the calls.
        return std::vector<uint16_t>(w, w + 256);
    };
    std::vector<std::vector<uint16_t>> before;
    for (int i = 0; i < 4; i++)
        before.push_back(picture(i));
    // Missing pixels, an empty or negative size, no material, no record, the 1555 format and a
    // material that is not dynamic: each must return 0 and leave the pictures as they were.
    const struct {
        kq_tmaterial3d *material;
        const uint16_t *pixels;
        int w, h;
        int result;
    } refused[] = {
        {&m[0], nullptr, 8, 8, 0},     {&m[0], pixels.data(), 0, 8, 0},  {&m[0], pixels.data(), 8, -1, 0},
        {nullptr, pixels.data(), 8, 8, 0}, {&m[4], pixels.data(), 8, 8, 0}, {&m[2], pixels.data(), 8, 8, 0},
        {&m[3], pixels.data(), 8, 8, 0},
    };
    for (const auto &c : refused)
        EXPECT_EQ(kq_render_updatematerial(c.material, c.pixels, c.w, c.h), c.result);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(picture(i), before[i]) << i;
    EXPECT_EQ(kq_render_updatematerial(&m[0], pixels.data(), 8, 8), 1);
    // The 8 x 8 source is stretched over the 16 x 16 level. A single colour survives resampling
    // unchanged, so the check does not depend on the filter.
    EXPECT_EQ(picture(0), std::vector<uint16_t>(256, 0xf800));
    // Format 12 takes the words as they are, without a conversion from 565.
    std::vector<uint16_t> argb(4 * 4, 0xf0f0);
    EXPECT_EQ(kq_render_updatematerial(&m[1], argb.data(), 4, 4), 1);
    EXPECT_EQ(picture(1), std::vector<uint16_t>(256, 0xf0f0));
    void *stale = m[0].handle3d;
    kq_render_unloadmaterial(4, m.data());
    EXPECT_EQ(m[0].handle3d, nullptr);
    // A freed record is not written, nor read.
    m[0].handle3d = stale;
    // The renderer has to tell from the address alone that the record is gone, before it looks
    // inside.
    EXPECT_EQ(kq_render_updatematerial(&m[0], pixels.data(), 8, 8), 0);
    kq_render_uninstall();
}

TEST_F(kq_rendertest, CapturesResizeTheFrameBuffer)
{
    install(0x1);
    uint16_t *screen = kq_screen_getbuffer();
    for (int i = 0; i < 640 * 480; i++)
        screen[i] = 0x07e0;
    // A filler that differs from the screen's colour, so that a refused capture can be seen to
    // write nothing.
    std::vector<uint16_t> out(320 * 240, 0x1111);
    const struct {
        uint16_t *pixels;
        int w, h;
    } refused[] = {{nullptr, 320, 240}, {out.data(), 0, 240}, {out.data(), 320, 0}, {out.data(), -320, 240}};
    for (const auto &c : refused)
        EXPECT_EQ(kq_render_screencapture(c.pixels, c.w, c.h), 0) << c.w << " " << c.h;
    EXPECT_EQ(out, std::vector<uint16_t>(320 * 240, 0x1111));
    EXPECT_EQ(kq_render_screencapture(out.data(), 320, 240), 1);
    EXPECT_EQ(out, std::vector<uint16_t>(320 * 240, 0x07e0));
    // The frame buffer itself at the screen's size is left as it is.
    screen[1] = 0x001f;
    EXPECT_EQ(kq_render_screencapture(screen, 640, 480), 1);
    EXPECT_EQ(screen[1], 0x001f);
    EXPECT_EQ(screen[0], 0x07e0);
    // No frame buffer: nothing to capture.
    kq_screen_setbuffer(nullptr);
    EXPECT_EQ(kq_render_screencapture(out.data(), 320, 240), 0);
    // Put back so that TearDown finds the buffer it has to release.
    kq_screen_setbuffer(screen);
    kq_render_uninstall();
}

TEST_F(kq_rendertest, TheScreenGoesIntoDynamicRgb565MaterialsOnly)
{
    install(0x1);
    uint16_t *screen = kq_screen_getbuffer();
    for (int i = 0; i < 640 * 480; i++)
        screen[i] = 0x001f;
    std::vector<kq_tmaterial3d> m = cells(3, 32, kq_material3d_flagdynamic);
    m[1].flags = kq_material3d_flagnomipmap;
    kq_bitmap_setname(m[2].bitmap, "a1555");
    // Alpha without quality figures gives format 15, which the screen copy must refuse although
    // the material is dynamic.
    cacheentry("a1555", 1, 32, {});
    kq_render_loadmaterial(3, m.data());
    auto first = [&](int i) { return reinterpret_cast<const uint16_t *>(level(m[i], 0)->picture->picture)[0]; };
    const uint16_t kept1 = first(1), kept2 = first(2);
    EXPECT_EQ(kq_render_screentomaterial(nullptr), 0);
    EXPECT_EQ(kq_render_screentomaterial(&m[1]), 0);
    EXPECT_EQ(kq_render_screentomaterial(&m[2]), 0);
    EXPECT_EQ(first(1), kept1);
    EXPECT_EQ(first(2), kept2);
    EXPECT_EQ(kq_render_screentomaterial(&m[0]), 1);
    const auto *p = reinterpret_cast<const uint16_t *>(level(m[0], 0)->picture->picture);
    // The 640 x 480 screen is shrunk to the 32 x 32 level; being one colour throughout, it must
    // arrive unchanged in each texel.
    EXPECT_EQ(std::vector<uint16_t>(p, p + 32 * 32), std::vector<uint16_t>(32 * 32, 0x001f));
    kq_render_unloadmaterial(3, m.data());
    // The unload cleared the handle, so there is no level left to copy into.
    EXPECT_EQ(kq_render_screentomaterial(&m[0]), 0);
    kq_render_uninstall();
}

} // namespace
