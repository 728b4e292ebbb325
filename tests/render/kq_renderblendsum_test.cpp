/*
 * Guards the pixel-exact output of the span routines by drawing seeded random triangles and
 * reducing each resulting picture and z-buffer to one 64-bit checksum. The tests walk the routine
 * tables and pass each routine, with the texture format it reads, to draw, which rebuilds the
 * background, depths, textures and triangles from the scene number alone. The checksum is then
 * compared with the table row at the same index, so routines and checksums must stay in the same
 * order. Drawing the same scene with the routine calls left out gives the checksum of the bare
 * background, which shows that a table entry stands for something drawn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <random>
#include <vector>

#include "kq_eng3d.h"
#include "kq_math.h"
#include "kq_render.h"
#include "kq_renderspanfixture.h"
#include "kq_xarray.h"

// Every blended, combining and alpha-tested routine draws a fixed set of
// seeded triangles, and the picture and depth it leaves are checked against
// the checksums these routines gave before their inner loops were rewritten:
// any pixel or depth that changes fails.

namespace {

// The order 4, 8, 16, 12, 15 is the order of endings below. routineending and opaqueending find a
// routine's format from its position, so both lists must change together.
#define KQ_FORMATS(name) kq_render_##name##4, kq_render_##name##8, kq_render_##name##16, kq_render_##name##12, \
                         kq_render_##name##15
// A routine's index here is also its row in expected, so a new one needs its row at the same
// place. Some rows agree on purpose of the format: mapalpha16 has the same four checksums as
// maptrans16, and mapbinary16 the same as the opaque map16.
constexpr span routines[] = {
    kq_render_flattrans16,    kq_render_flatadd16,     kq_render_flatsub16,      kq_render_flatmul16,
    kq_render_gourtrans16,    kq_render_gouradd16,     kq_render_goursub16,      kq_render_gourmul16,
    KQ_FORMATS(maptrans),     KQ_FORMATS(mapadd),      KQ_FORMATS(mapsub),       KQ_FORMATS(mapmul),
    KQ_FORMATS(gourmaptrans), KQ_FORMATS(gourmapadd),  KQ_FORMATS(gourmapsub),   KQ_FORMATS(gourmapmul),
    KQ_FORMATS(mapbinary),    KQ_FORMATS(gourmapbinary), KQ_FORMATS(mapalpha),   KQ_FORMATS(gourmapalpha),
};
// The opaque routines, checked the same way since their rows went to lanes.
constexpr span opaqueroutines[] = {KQ_FORMATS(map), KQ_FORMATS(gourmap), kq_render_flat16, kq_render_gour16};
#undef KQ_FORMATS
// Sizes the expected table too. A row too many fails to compile, but a missing row would be filled
// with zeros and show up only as a failing comparison.
constexpr int nbroutine = static_cast<int>(sizeof(routines) / sizeof(routines[0]));
constexpr int nbopaque = static_cast<int>(sizeof(opaqueroutines) / sizeof(opaqueroutines[0]));
constexpr int endings[5] = {4, 8, 16, 12, 15};

// The texture format a routine reads: none for the first eight.
int routineending(int i)
{
    // After the eight untextured routines come groups of five, one for each format. Routine 25
    // gives (25 - 8) % 5 = 2, so endings[2] = 16, and it is indeed mapmul16.
    return i < 8 ? 0 : endings[(i - 8) % 5];
}

// The scenes: the z-buffer far everywhere or partly near; the clip
// rectangle the whole screen or an inner one that the rows cross.
constexpr int nbscene = 4;
// Changing this count, or any draw from the generator inside draw, shifts the random sequence and
// makes the stored checksums useless.
constexpr int nbtriangle = 60;

// What each routine left in scenes 0 .. 3, before the loops were rewritten.
constexpr uint64_t expected[nbroutine][nbscene] = {
    // flattrans16, flatadd16, flatsub16, flatmul16, gourtrans16 .. gourmul16
    {0xfb9dc837525639ceull, 0x92e2325f8657d3fdull, 0x01dd3c4f34ac14caull, 0x156ba1aa717a724aull},
    {0xd2e15b54458386baull, 0xdb507c63b91c083bull, 0xf8f94cf87475b4deull, 0x840b2fe9471cb4f6ull},
    {0x10479094c70a4138ull, 0xd74370f54d4749d7ull, 0x345ef63b6311e45cull, 0xc083a63b148cff43ull},
    {0xdf86dc1fd10e441eull, 0x040165477ef85ec4ull, 0x03db589760d30293ull, 0x0a974655612eb663ull},
    {0xe02ea579b2500085ull, 0x8d89eb12af714911ull, 0xbcdf4853f627b6b5ull, 0x487eff4a5cb17f69ull},
    {0xe98036d2f40068e7ull, 0x3ad55ef9d627300dull, 0xcf7b5f118cac3215ull, 0x59585928e8bcc740ull},
    {0x8a7a758df3169f51ull, 0x721f2c2965a3a982ull, 0x6056b6b717dadc4aull, 0x94567da66e8cb34cull},
    {0xafd0280c4e81c9c7ull, 0xc5ae56c2c99e553bull, 0xe26729c9085a69e3ull, 0x566bf9e14fb2406full},
    // maptrans
    {0x3af2f85a4c5ccd4dull, 0x1e0ae109224aad86ull, 0x67b236c1cd283daeull, 0xc6f4b9472fcd5056ull},
    {0x20ffffe763c581cfull, 0x2e9c3ed774b8336bull, 0x27ca5c34af21e8b4ull, 0x202c4cdb3938e28cull},
    {0x68f377cadbd4d5d9ull, 0xb9180a3eeea56c35ull, 0xbeb9a9d02653d727ull, 0xcdabc2575e12ca5eull},
    {0x965b66e101e4943eull, 0xc3916948def183a5ull, 0x452c9eec606cdd54ull, 0x6a25fea514299e75ull},
    {0xea9a02244eda4033ull, 0x24e2c31df9e79c50ull, 0xfcead8d9bfe48dddull, 0xb01a4f4fbf68eae2ull},
    // mapadd
    {0x8e6af599d4eae263ull, 0x639a802ca1cfc7ebull, 0x866f9d56bed5a5b4ull, 0x0e13feaa555748e9ull},
    {0xe9e565da60255e60ull, 0x4629825a7efcd8a5ull, 0x2cdeaf05599cda65ull, 0xeb9875403021187bull},
    {0xc5a60c76089bf6daull, 0x759aae0bd390c33dull, 0xe433918e54ced6d5ull, 0xa88a75a7c9e3a777ull},
    {0x6adc61200aecf71cull, 0x0948e134deb18088ull, 0x95d6427004ce2956ull, 0x7806981ef31b8c17ull},
    {0x96e100d015d71e16ull, 0x50f43e4bebb3ecf0ull, 0xfce3ca0965bcbf7dull, 0x5c6ad184cb4c4ae6ull},
    // mapsub
    {0x903e524e174473d8ull, 0xd1b934a2ea110e89ull, 0x14ea1d79c1458a94ull, 0xd81ae449a3257089ull},
    {0x3794144fe66c3eaeull, 0x7bcd24e2fa8d9b5aull, 0x095838c9eb758158ull, 0xbb287ccc8feb46d4ull},
    {0x53c50cec5e4c609full, 0xb1d5f52c4f5be018ull, 0xdb6befc9ed0c2279ull, 0xfd7726c108164135ull},
    {0xcd6afdcd83fb9cb4ull, 0x8874f7259ed96f6full, 0xe6d19e6d17179a38ull, 0x0274128a678ce141ull},
    {0x91fdd43d4a2a32b5ull, 0xf007cd8a8d696455ull, 0x561d5d804c5b6ddaull, 0xf3e98eb64b54fcf8ull},
    // mapmul
    {0x449ec2378ea84063ull, 0x24e650e27b942fbbull, 0xb41644a971bc9e7aull, 0xda300638707a3796ull},
    {0xa3e805540878b37full, 0x3abdebbd6811b902ull, 0x6d1c087cf1dedcd9ull, 0x31f90e9ff0a3096dull},
    {0x5157397554379edfull, 0x88d659d99c90c80eull, 0xdbbf1f9c5da03e34ull, 0xcf6d78f3510598acull},
    {0x5a2d8df9277505b9ull, 0x8c37baf5360474f0ull, 0xd0e99c01cee2abeaull, 0x614c9a0b14b79e78ull},
    {0xb9059bf4a74b3e96ull, 0xaff20d6f889a3863ull, 0xca7b98ae6da2aa66ull, 0x9ca44b6d309a0181ull},
    // gourmaptrans
    {0x669761b2846a6ec5ull, 0x7c456901d61f7deeull, 0x6504648f3e4c199full, 0x379c53d5d35a16b4ull},
    {0x4a6c6e97e5444c13ull, 0xede68f8010f2481aull, 0xda4aa0d61d471a10ull, 0x8f6e4e64379eb242ull},
    {0x7cc39cff16b79ba9ull, 0xab3b6871e500127bull, 0xe3721631f427263full, 0x3beb0e2b0c32536aull},
    {0xe9cf1403b3ceb126ull, 0x5d2e8a5a5dd68781ull, 0x8b8a2d0e82a130a0ull, 0x7c3968565c9ffb32ull},
    {0xffd83fb92f3c6d8aull, 0xaa707aaf5deb211aull, 0x94a11dd50dbfcd9bull, 0x1f934c003db3896cull},
    // gourmapadd
    {0xe2315c0cd3088fb6ull, 0x685130310f76c385ull, 0x345672139f59f671ull, 0x0fbc3c6df9fad82bull},
    {0x37df40e3360077e5ull, 0x0e2f8ddbc32a9bd9ull, 0xbdc8a17e7d0d8535ull, 0x0cb2fda132908279ull},
    {0xbb532102cbc5b0b2ull, 0x4e04ec63cf4feaadull, 0x66716598f6641331ull, 0x7a5d65d2dbbc20d6ull},
    {0x0051028f6b50933bull, 0xbed536cc3631592aull, 0x2036bfdab17dec54ull, 0xef22acb2a2bc146full},
    {0x9fbe803e02242035ull, 0xa858c031ed824b6cull, 0xcb0c30853ee4c2cbull, 0x67473d4c51b48c1dull},
    // gourmapsub
    {0x415f6462598c7b1full, 0xdd8fce861c041be4ull, 0x5ff0374740741bd6ull, 0x7492bbf2461ecee4ull},
    {0x7a2bfb7e1fe8695aull, 0x5ef14a1619bf195full, 0xe92940e927485aa8ull, 0x212efb1298eeb665ull},
    {0x3e7d35e2386e01aaull, 0x6cbef2072bd93441ull, 0xad9031d3325b437full, 0x36dfe46fa199dbcaull},
    {0xaa24791e0953e726ull, 0xffa3fb29d3122686ull, 0xabcc26ca90f19a25ull, 0xded063ebabc9b27cull},
    {0x46bd4a4553180f40ull, 0x0ab1affa1baaeb6bull, 0x51e65d5077d14d8cull, 0x74fde33b8ec216feull},
    // gourmapmul
    {0x5d0809312e6db4f5ull, 0x69ed34b5236ffb3dull, 0x52fabaad0c1fad8eull, 0x4070d32354df29a8ull},
    {0xc5481b2ce8604b5dull, 0xeae71cb5abe0bd44ull, 0xc960bb372d79641eull, 0x1ca9696f25140d62ull},
    {0x3d5aa0c90df2ebe0ull, 0x8c59408e85d5bc33ull, 0x1cc2fb975562e643ull, 0x515f7dbad63d2d04ull},
    {0x1d6371193b689498ull, 0xc957e40dc5fdc897ull, 0x7799a7b486fd2f9eull, 0x976e1099cf8ed39aull},
    {0x7405dac175b5106bull, 0xf4402ba7933501aaull, 0xa71b1acf9ad6e75bull, 0x1c863c97bf080625ull},
    // mapbinary
    {0x44c1d5957595a85cull, 0xcfc0faa618a1fa40ull, 0x108b73474272593dull, 0x00a0fe0db2bd3126ull},
    {0xa1150cfedc2cbb07ull, 0xe7f6b634a15664cbull, 0x698cddaf398e943full, 0x5e319f49ab150519ull},
    {0x121e2ef63d45afebull, 0x21f077078a13ce0full, 0xec9ef5a2de60cb0aull, 0xbce15f973f2a90f5ull},
    {0xdd44db99b24dac77ull, 0x2b74db20c9da77e4ull, 0x951d5142d4b93ce4ull, 0x6bce52613642b8e4ull},
    {0x7cc031481fd7f74dull, 0xf34e967b84047ca1ull, 0x127b2de6c742472cull, 0xc387f2ab133fced3ull},
    // gourmapbinary
    {0x6027421b60a2fb9bull, 0xbacb8e699a650d8dull, 0x820203cdd5507a2eull, 0x4bf655f9efd2f23dull},
    {0x44e73af14f2ebb17ull, 0x69c299ae47cddb76ull, 0x6540c2517f6856d7ull, 0xda962b0aa4be737full},
    {0x15d8ae0cdf8eed50ull, 0xa4f507b1e81025f4ull, 0x89c4f32f5748dd55ull, 0xb3eda123c764e3b3ull},
    {0x3b38a7eb0d0f066eull, 0x4e5ebae257fbc87eull, 0x04644ca2c6fe6e9dull, 0xb18ebcd938c519f2ull},
    {0x33c9064d477781c0ull, 0xe03e78b55fcb478bull, 0xfbf7757681bf4fc0ull, 0x1120a4c545692f56ull},
    // mapalpha
    {0x5d07da43da72fa08ull, 0x84a405ee89d02fa6ull, 0xcbabb61e95e98e5dull, 0x79d54778914f487aull},
    {0xeb8a9fc21df7f282ull, 0x4a0e8602ac620c8eull, 0xcf4a59cba0d4ba12ull, 0xb755844b0fabbc5eull},
    {0x68f377cadbd4d5d9ull, 0xb9180a3eeea56c35ull, 0xbeb9a9d02653d727ull, 0xcdabc2575e12ca5eull},
    {0xaa79c6aed434374eull, 0xa43e9c937c99dda0ull, 0x3243eed7044a77deull, 0x86feea44ebef6c78ull},
    {0x5d5f3d28ad15bc4eull, 0xe150c71077a043a0ull, 0xb51d111020bcb927ull, 0x5794942a49a431d1ull},
    // gourmapalpha
    {0x605cb05e76891d22ull, 0xc450fae94af4766cull, 0x2ff6da5879127940ull, 0xb5d5572e63817b7aull},
    {0x1d9264f94930ab09ull, 0x9be6468a9a5497a7ull, 0x8c570db368a923fcull, 0xc27e264b8da8fb08ull},
    {0x7cc39cff16b79ba9ull, 0xab3b6871e500127bull, 0xe3721631f427263full, 0x3beb0e2b0c32536aull},
    {0xc37941cb0c952663ull, 0x7d0cb89af8891abfull, 0x6d3256ad68876cc7ull, 0xf8a9fd1b60d43e81ull},
    {0x7aefc836fdd76f57ull, 0xda82fec912056d53ull, 0xc5b2c88d30874830ull, 0x93ed1423696fa723ull},
};

// What each opaque routine left in the same scenes before its rows went to
// lanes.
constexpr uint64_t expectedopaque[nbopaque][nbscene] = {
    // map
    {0xdc1009fff6c7b0ffull, 0x7bdab0fa28a07215ull, 0x4544348ceaa9d9e1ull, 0xe067ddb6870d5a54ull},
    {0x87151358a9d14e58ull, 0x31e5318e48b4b098ull, 0x2ff94aebdc963438ull, 0xc90538ba845c0bc2ull},
    {0x121e2ef63d45afebull, 0x21f077078a13ce0full, 0xec9ef5a2de60cb0aull, 0xbce15f973f2a90f5ull},
    {0xa4fa94c0e930a5beull, 0x6bab51fe652bdb4eull, 0x0065f19375d1e405ull, 0xef71ac2e4a77191bull},
    {0xd4a9bb9b87029e9cull, 0x85d76db2bc519d04ull, 0xb88d6477cfc4d836ull, 0xc9c894060a62ef47ull},
    // gourmap
    {0x78a9af140e18e28cull, 0x9698e100ebdf67fcull, 0x64a0594362f2bc6bull, 0x77fa39f657889687ull},
    {0x619f9771bfc14691ull, 0x3096d86e7e0ebff4ull, 0xbd49e7534d06bf2dull, 0x0f0ac79911e6f14dull},
    {0x15d8ae0cdf8eed50ull, 0xa4f507b1e81025f4ull, 0x89c4f32f5748dd55ull, 0xb3eda123c764e3b3ull},
    {0xd3a512af40a0b63aull, 0x517f996d8763ecf9ull, 0x5d822d36a5f99d8full, 0x1f3fe25f02c053c2ull},
    {0xb9a105cec39ded07ull, 0xdc4ccf8f7d5fba0dull, 0x65ac0b3348304cc6ull, 0xcacf58f1d2ef6540ull},
    // flat16, gour16
    {0xd954484a5f6b4a78ull, 0xec3ec689e1b95d70ull, 0x322b56ae8ad87b84ull, 0xd7477659afd5cccaull},
    {0xddf9c67adbe3a4bbull, 0x69c291a3d424c8fcull, 0x0d9c5793194865dfull, 0x1535fb6060dd6f69ull},
};

// The texture format opaque routine i reads: none for the last two.
int opaqueending(int i)
{
    // The textured routines start at index 0 here, so no offset is taken off: routine 7 gives
    // endings[7 % 5] = 16, which is gourmap16.
    return i < 10 ? endings[i % 5] : 0;
}

// The 64-bit FNV-1a hash: each byte is xored in first and the product then wraps modulo 2 to the
// 64. Taking the running value as h lets draw chain the picture and the depths into one checksum.
// With n = 0 it gives h back unchanged.
uint64_t fnv(uint64_t h, const void *data, size_t n)
{
    // The buffers are read as bytes in memory order, so the checksums depend on the byte order of
    // the machine as well as on the values.
    const auto *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < n; i++)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Uses the fixture's screen, z-buffer, slot and edge storage. draw overwrites the picture, the
// depths and the clip rectangle at its start, so calls can follow one another in any order within
// a test.
class kq_renderblendsumtest : public kq_renderspanfixture {
protected:
    // Draws scene s with routine i (or nothing when not drawing) and gives
    // the checksum of picture and depth.
    uint64_t draw(int i, int s, bool drawing = true) { return draw(routines[i], routineending(i), s, drawing); }
    // Everything random comes from one generator in a fixed order: background, depths, texels,
    // then triangles. Routines reading the same format therefore meet the same triangles in a
    // scene, while another format uses up a different number of draws for its texels and so meets
    // others.
    uint64_t draw(span routine, int ending, int s, bool drawing)
    {
        // The seed depends on the scene only, so a call with drawing off repeats the same
        // background and depths as the call that draws.
        std::mt19937 random(static_cast<uint32_t>(1000 + s));
        // Floats from the raw draws: the same on every library.
        auto uniform = [&](float lo, float hi) {
            // The shift keeps 24 bits, which a float holds exactly, and dividing by 2 to the 24
            // gives a fraction from 0 up to but not including 1.
            return lo + (hi - lo) * static_cast<float>(random() >> 8) / 16777216.0f;
        };
        // Gives 0 .. n - 1, so n must be above zero. pick(6) == 0 is true about one time in six.
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
        // Bit 0 of the scene turns on the near depths and bit 1 the inner rectangle: scene 0 has
        // neither, 1 only the depths, 2 only the rectangle, 3 both.
        const bool occluded = (s & 1) != 0;
        const bool inner = (s & 2) != 0;
        // Both limits are inclusive, hence sizex - 1 for the whole screen. The inner rectangle
        // leaves out 7 columns on the left and 9 on the right, 5 rows above and 5 below.
        ptr_teng3dview.clipxmin = inner ? 7 : 0;
        ptr_teng3dview.clipxmax = inner ? sizex - 10 : sizex - 1;
        ptr_teng3dview.clipymin = inner ? 5 : 0;
        ptr_teng3dview.clipymax = inner ? sizey - 6 : sizey - 1;
        // A random background gives the blends a different destination at each pixel, so an error
        // that a flat colour would hide reaches the checksum.
        for (int p = 0; p < sizex * sizey; p++)
            ptr_teng3d.screenbuffer[p] = static_cast<uint16_t>(random());
        // Must come before the near depths are sown, or it would wipe them out.
        kq_render_zbufferreset();
        // About two pixels in three get a depth from 131072 to just under 131072 x 41. As a face
        // of w 1 has depth 131072 and one of w 0.5 has 262144, faces end up partly hidden, pixel
        // by pixel.
        if (occluded)
            for (int p = 0; p < sizex * sizey; p++)
                if (pick(3) != 0)
                    kq_render_zbuffer[p] = 131072u * static_cast<uint32_t>(1 + pick(40)) + random() % 65536u;
        // Levels of sizes 1, 8 .. 1 plain, 64 .. 1 filtered, and odd ones
        // of 3 x 3 and 6 x 6 texels whose masks are no powers of two minus one.
        std::vector<testtexture *> pool;
        // Untextured routines leave the pool empty, and the triangle loop then keeps the material
        // null.
        if (ending != 0) {
            for (int top : {1, 8, 64, 3, 6}) {
                // The fixture is asked for a power of two here; the 3 and 6 texel levels start as
                // 2 and 4 and are resized below.
                const int pow = top == 3 ? 2 : top == 6 ? 4 : top;
                // Finds the base-two logarithm of pow, the matrix's index within its half of the
                // table: 1 gives 0, 8 gives 3 and 64 gives 6. The second half, nbjittersize
                // further on, is used for the 64 texel texture only.
                int k = 0;
                while ((1 << (k + 1)) <= pow)
                    k++;
                testtexture *t = maketexture(ending, pow, top == pow,
                                             kq_render_bilinearmatrix[(top == 64 ? kq_render_nbjittersize : 0) + k]);
                // Replaces level 0 with one of top x top texels. Storage, picture size and masks
                // have to agree, since the masks decide which texels can be reached.
                if (top != pow) {
                    kq_trendermiplevel *level = t->level(0);
                    const size_t texels = static_cast<size_t>(top) * top;
                    // Format 4 packs two texels in a byte, rounded up for an odd count: 3 x 3
                    // texels take (9 + 1) / 2 = 5 bytes. Format 8 takes 9 bytes and the 16-bit
                    // formats 18.
                    const size_t bytes = ending == 4 ? (texels + 1) / 2 : ending == 8 ? texels : 2 * texels;
                    t->pixels[0].assign(bytes, 0);
                    // assign may move the storage, so the picture pointer is taken again after it.
                    t->pictures[0].picture = t->pixels[0].data();
                    t->pictures[0].size = static_cast<int32_t>(bytes);
                    t->pictures[0].sizex = t->pictures[0].sizey = top;
                    level->size = top;
                    // For 3 texels the masks are 2 and 6. A masked column plus a masked row offset
                    // is at most 2 + 6 = 8, the last of the 9 texels, so their sum stays inside
                    // the level even though some texels are skipped.
                    level->umask = top - 1;
                    level->vmask = (top - 1) * top;
                }
                // Runs after the resize, because assign fills the new storage with zeros.
                fillrandom(t, random);
                pool.push_back(t);
            }
        }
        for (int n = 0; n < nbtriangle; n++) {
            // Some reach past the screen's sides and the clip rectangle.
            const float reach = pick(6) == 0 ? 70.0f : 18.0f;
            const float cx = uniform(-8, sizex + 8);
            const float cy = uniform(0, sizey);
            kq_trenderpolyvertex v[3];
            // About one triangle in eight has alpha 255.5 at all three corners. That lies midway
            // between 255 and 256, so small rounding errors in the interpolated alpha do not drop
            // it to 254.
            const bool opaque = pick(8) == 0;
            for (auto &p : v) {
                // x may pass the screen by 12 on either side, but y is held to the screen, so rows
                // are cut at top and bottom only by the inner rectangle of scenes 2 and 3.
                const float x = std::clamp(cx + uniform(-reach, reach), -12.0f, static_cast<float>(sizex + 12));
                const float y = std::clamp(cy + uniform(-reach, reach), 0.0f, static_cast<float>(sizey));
                // A quarter of the corners are very far away, so w can vary by a factor of
                // thousands inside one triangle and strain the perspective division.
                const float w = pick(4) == 0 ? uniform(0.00003f, 0.01f) : uniform(0.01f, 1.0f);
                const float far = 16777216.0f * (pick(3) == 0 ? 64.0f : 4.0f);
                const bool plain = pick(2) == 0; // channels within 0 .. 255
                // The wide range goes below 0 and above 255 to reach the clamping in the routines.
                // The choice is made per corner, so one triangle can mix both kinds.
                auto channel = [&] { return plain ? uniform(0, 255) : uniform(-40, 300); };
                const float r = channel(), g = channel(), b = channel();
                const float alpha = opaque ? 255.5f : channel();
                p = vertex(x, y, w, r, g, b, uniform(-far, far), uniform(-far, far), alpha);
            }
            triangle(&slot.polygon, edge.data(), v[0], v[1], v[2]);
            // Cleared for each triangle, as the slot may still hold the material of a texture that
            // an earlier draw has deleted.
            slot.polygon.material = nullptr;
            if (!pool.empty()) {
                testtexture *t = pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))];
                slot.polygon.material = &t->material;
                slot.mip.miplevel = pick(t->record.nblevel + 1);
            }
            // The triangle is shared among 1 to 3 slots, and the routine runs once for each index.
            // The number is picked even when nothing is drawn, which keeps the random sequence the
            // same.
            slot.nbslot = 1 + pick(3);
            for (slot.index = 0; drawing && slot.index < slot.nbslot; slot.index++)
                routine();
        }
        // The picture goes in first and its hash is the start value for the depths, so a change in
        // either one alters the result.
        uint64_t h = fnv(14695981039346656037ull, ptr_teng3d.screenbuffer, sizeof(uint16_t) * sizex * sizey);
        h = fnv(h, kq_render_zbuffer, sizeof(uint32_t) * sizex * sizey);
        // Textures are taken out of the fixture's list before they are deleted, so it keeps no
        // pointer to them. Without this, one pass over the 40 textured routines in 4 scenes would
        // pile up 800 textures.
        for (testtexture *t : pool) {
            kq_xarray_free(t->record.levels);
            textures.erase(std::find(textures.begin(), textures.end(), t));
            delete t;
        }
        return h;
    }
};

TEST_F(kq_renderblendsumtest, EveryBlendedRoutineLeavesThePicturesAndDepthsOfBefore)
{
    // A mismatch is recorded without leaving the loop, so the printed table has a row for each
    // routine, changed or not.
    bool same = true;
    std::string table;
    for (int i = 0; i < nbroutine; i++) {
        // A row takes 5 + 4 x 21 + 3 x 2 + 3 = 98 characters and the closing zero, which fits in
        // 128.
        char line[128];
        uint64_t got[nbscene];
        for (int s = 0; s < nbscene; s++) {
            got[s] = draw(i, s);
            if (got[s] != expected[i][s]) {
                same = false;
                ADD_FAILURE() << "routine " << i << " scene " << s;
            }
        }
        std::snprintf(line, sizeof line, "    {0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull, 0x%016" PRIx64
                      "ull, 0x%016" PRIx64 "ull},\n", got[0], got[1], got[2], got[3]);
        table += line;
    }
    // The rows are printed in the layout of the table above, ready to replace it when a change of
    // output is intended.
    if (!same)
        std::printf("%s", table.c_str());
}

// The table checks drawn pictures: every routine changes every scene.
TEST_F(kq_renderblendsumtest, EveryRoutineDrawsInEveryScene)
{
    // The background's checksum is set against the stored one, not against a new drawing. The test
    // above already ties the stored value to what the routine draws.
    for (int i = 0; i < nbroutine; i++)
        for (int s = 0; s < nbscene; s++)
            EXPECT_NE(expected[i][s], draw(i, s, false)) << "routine " << i << " scene " << s;
}

} // namespace

namespace {

// Makes both checks in one pass: the drawing must match its stored checksum and must differ from
// the bare background. These routines are not in routines, so the explicit form of draw is used
// with opaqueending.
TEST_F(kq_renderblendsumtest, EveryOpaqueRoutineLeavesThePicturesAndDepthsOfBefore)
{
    std::string table;
    for (int i = 0; i < nbopaque; i++) {
        uint64_t got[nbscene];
        for (int s = 0; s < nbscene; s++) {
            // Kept in got, because the value is needed for both comparisons and for the printed
            // table.
            got[s] = draw(opaqueroutines[i], opaqueending(i), s, true);
            EXPECT_EQ(got[s], expectedopaque[i][s]) << "opaque routine " << i << " scene " << s;
            EXPECT_NE(got[s], draw(opaqueroutines[i], opaqueending(i), s, false)) << "opaque routine " << i;
        }
        char line[128];
        std::snprintf(line, sizeof line, "    {0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull, 0x%016" PRIx64
                      "ull, 0x%016" PRIx64 "ull},\n", got[0], got[1], got[2], got[3]);
        table += line;
    }
    // The EXPECT checks do not stop the loops, so by now the table is complete and can be printed
    // whichever check failed.
    if (HasFailure())
        std::printf("%s", table.c_str());
}

} // namespace
