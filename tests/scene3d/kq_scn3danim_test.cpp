/*
 * Tests the animation and object-list operations of a 3D scene: converting keys between absolute
 * and parent-relative form, inserting, deleting and halving tracks, merging one scene into
 * another, and sorting objects. The tests build small scenes through the fixture's helpers, run
 * one operation, and compare tracks, names and links with values worked out by hand. A shared
 * counter records owner callbacks, which shows when an operation lets go of pointers held on
 * objects. Fixture setup runs from the base class outwards and teardown in the opposite order,
 * with the scene's structure checked before it is freed.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_material3d.h"
#include "kq_math.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_testscn3d.h"

namespace {

using keys = std::vector<kq_tquatern>;

// Counts onrelease calls. It is shared by the whole program, so the fixture's SetUp sets it back
// to 0 and a test reads just its own releases.
int released = 0;
void onrelease(void *)
{
    released++;
}

// Scenes built through the scene's own inserts; afterwards no heap block
// is left.
class kq_scn3danimtest : public kq_streamtest {
protected:
    void SetUp() override
    {
        kq_streamtest::SetUp();
        released = 0;
        scene = kq_scn3d_new();
    }
    // The structure check comes first because it needs the live scene, so a test that damages the
    // hierarchy on purpose must repair it before it ends. The base teardown comes last, after the
    // scenes have given their memory back.
    void TearDown() override
    {
        EXPECT_TRUE(kq_testscn3d_invariants(scene, false));
        kq_scn3d_free(scene);
        for (kq_tscn3d *s : others)
            kq_scn3d_free(s);
        kq_streamtest::TearDown();
    }
    // The scene belongs to the fixture, which frees it in TearDown, so a test must not free it
    // itself. The vector holds pointers, so scenes handed out earlier stay valid when it grows.
    kq_tscn3d *other()
    {
        others.push_back(kq_scn3d_new());
        return others.back();
    }
    // An object with one triangle per (material, shader) given.
    int object(kq_tscn3d *s, const char *name, std::vector<std::pair<int, int>> faces = {})
    {
        // The new object is taken to be the last cell, and its address is read after the insert.
        // Callers keep the returned index, since a later insert may move the array and leave an
        // old pointer dangling.
        kq_scn3d_insertobj3d(s, name, 0, 0, 0);
        const int i = s->nbobj3d - 1;
        kq_tobj3d *o = &s->obj3d[i];
        for (size_t f = 0; f < faces.size(); f++) {
            // Read before the three points go in, so it is the index of the first of them. For the
            // second face p is 3 and the corners are 3, 4 and 5; no points are shared between
            // faces.
            const int p = o->nbpoint;
            kq_obj3d_insertpoint(o, 0, 0, 0);
            kq_obj3d_insertpoint(o, 1, 0, 0);
            kq_obj3d_insertpoint(o, 0, 1, 0);
            kq_obj3d_insertface(o, p, p + 1, p + 2);
            o->face[f].material[0] = faces[f].first;
            o->face[f].render[0] = static_cast<uint8_t>(faces[f].second);
        }
        return i;
    }
    // Raw keys, as a loader stores them (no hemisphere pass).
    void setkeys(kq_tobj3d *o, const keys &k)
    {
        // The old track goes first, so an empty k leaves the object without keys. The scene's
        // nbmaxanim is not touched here; a test that depends on it calls kq_scn3d_updatenbmaxanim
        // or setcamera afterwards.
        kq_array_freedebug(&o->nbquatern, kq_testscn3d_cells(&o->quatern), "test", __LINE__);
        if (!k.empty())
            kq_array_copydebug(&o->nbquatern, kq_testscn3d_cells(&o->quatern), sizeof(kq_tquatern), int(k.size()),
                               k.data(), "test", __LINE__);
    }
    // Unlike setkeys this also recomputes nbmaxanim, which covers the object tracks as well.
    // Calling it after the setkeys calls of the same scene therefore brings the length up to date
    // in one go.
    void setcamera(kq_tscn3d *s, const keys &k)
    {
        kq_array_freedebug(&s->nbcamera, kq_testscn3d_cells(&s->camera), "test", __LINE__);
        if (!k.empty())
            kq_array_copydebug(&s->nbcamera, kq_testscn3d_cells(&s->camera), sizeof(kq_tquatern), int(k.size()),
                               k.data(), "test", __LINE__);
        kq_scn3d_updatenbmaxanim(s);
    }
    // Returns a copy, so a result taken before an operation can be compared with the track after
    // it, even when the operation rewrites or reallocates the array. An object without keys gives
    // an empty vector.
    static keys getkeys(const kq_tobj3d *o) { return keys(o->quatern, o->quatern + o->nbquatern); }
    static keys getcamera(const kq_tscn3d *s) { return keys(s->camera, s->camera + s->nbcamera); }
    // A material cell per bitmap name, as a loader leaves them.
    void setmaterials(kq_tscn3d *s, std::vector<std::string> list)
    {
        // Builds the material array in one step, so it is meant for a scene that has none yet. The
        // index in the list becomes the material number that the faces made by object() refer to.
        kq_array_createdebug(&s->nbmaterial, kq_testscn3d_cells(&s->material), sizeof(kq_tmaterial3d),
                             int(list.size()), "test", __LINE__);
        for (size_t i = 0; i < list.size(); i++) {
            s->material[i].nextframe = -1;
            s->material[i].bitmap = kq_bitmap_create(list[i].c_str(), 8, 8, 16); // the smallest side a material keeps
        }
    }
    std::vector<std::string> names(kq_tscn3d *s)
    {
        std::vector<std::string> r;
        for (int i = 0; i < s->nbobj3d; i++)
            r.emplace_back(s->obj3d[i].name);
        return r;
    }
    // Looks the parent up by name because sorting changes the indices: the same link reads the
    // same before and after. A root, whose parent is negative, gives "-".
    std::string parentname(kq_tscn3d *s, int i)
    {
        const int p = s->obj3d[i].parent;
        return p < 0 ? "-" : s->obj3d[p].name;
    }
    kq_tscn3d *scene = nullptr;
    std::vector<kq_tscn3d *> others;
};

// Key k of a track: distinct positions and a unit rotation.
kq_tquatern key(float k)
{
    kq_tquatern q{};
    // The masks keep the three angles within 0 to 8191. The different factors and offsets turn the
    // axes by different amounts, so a mix-up of axes or keys shows in the result.
    kq_math_angletoquatern(&q, int(300 * k) & 0x1fff, int(170 * k + 40) & 0x1fff, int(90 * k + 700) & 0x1fff);
    // The table sines leave the length a little off 1.
    kq_math_quaternnormalize(&q);
    // The three positions follow different curves, so neighbouring keys differ by more than a
    // constant step in z. For k = 2 the position is (4, -4, 1).
    q.posx = 1.5f * k + 1.0f;
    q.posy = -2.0f * k;
    q.posz = 0.25f * k * k;
    return q;
}

// A key whose seven floats are 10k + 0 .. 10k + 6: means are easy to name.
kq_tquatern plain(float k)
{
    // These are not unit rotations, so they suit tests that move, copy or average keys and not
    // those that convert them between forms. For k = 3 the floats run from 30 to 36.
    return {10 * k, 10 * k + 1, 10 * k + 2, 10 * k + 3, 10 * k + 4, 10 * k + 5, 10 * k + 6};
}

// A plain average float by float, without normalising the rotation afterwards. mean(plain(0),
// plain(1)) is 5, 6, 7, 8, 9, 10, 11, which no single plain key with a whole k equals.
kq_tquatern mean(const kq_tquatern &a, const kq_tquatern &b)
{
    return {(a.posx + b.posx) / 2, (a.posy + b.posy) / 2, (a.posz + b.posz) / 2, (a.x + b.x) / 2,
            (a.y + b.y) / 2,       (a.z + b.z) / 2,       (a.w + b.w) / 2};
}

::testing::AssertionResult near(const keys &got, const keys &want, float eps)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " keys, " << want.size() << " wanted";
    for (size_t i = 0; i < got.size(); i++) {
        // Walks the key as seven floats in a row starting at posx, which relies on kq_tquatern
        // holding posx, posy, posz, x, y, z, w in that order without gaps. mean() and plain() fill
        // it in the same order.
        const float *g = &got[i].posx, *w = &want[i].posx;
        // The test is written as "not within eps" so that a NaN fails too: any comparison with NaN
        // is false, and asking for a difference above eps would let it pass.
        for (int c = 0; c < 7; c++)
            if (!(std::fabs(g[c] - w[c]) <= eps))
                return ::testing::AssertionFailure() << "key " << i << " float " << c << ": " << g[c] << " for "
                                                     << w[c];
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult same(const keys &got, const keys &want)
{
    // Empty tracks skip memcmp, because data() may then be null. When the bytes differ the answer
    // comes from near() with zero tolerance, so a failure names the first key and float that are
    // off.
    if (got.size() != want.size() ||
        (!got.empty() && std::memcmp(got.data(), want.data(), got.size() * sizeof(kq_tquatern)) != 0))
        return near(got, want, 0.0f) << " (bytes differ)";
    return ::testing::AssertionSuccess();
}

// ---- the key hierarchy ----

// A chain root <- mid <- tip with absolute keys; a second root alone.
class kq_scn3dhierarchytest : public kq_scn3danimtest {
protected:
    // The track of object i starts at key 7 * i: root has keys 0 to 4, mid 7 to 11, tip 14 to 18
    // and alone 21 to 25. No two objects share a key, so reading the wrong parent or the wrong
    // frame gives a visible difference.
    void SetUp() override
    {
        kq_scn3danimtest::SetUp();
        object(scene, "root");
        object(scene, "mid");
        object(scene, "tip");
        object(scene, "alone");
        // The child comes first and its parent second: this puts mid under root, and the next line
        // puts tip under mid.
        kq_scn3d_linkobj3d(scene, 1, 0);
        kq_scn3d_linkobj3d(scene, 2, 1);
        for (int i = 0; i < 4; i++) {
            keys k;
            for (int n = 0; n < 5; n++)
                k.push_back(key(float(n + 7 * i)));
            setkeys(&scene->obj3d[i], k);
            absolute.push_back(k);
        }
        // setkeys leaves the length alone, so it is brought up to date once, after the four tracks
        // are in place.
        kq_scn3d_updatenbmaxanim(scene);
    }
    std::vector<keys> absolute;
};

TEST_F(kq_scn3dhierarchytest, RelativeAndBackGivesTheAbsoluteKeysOnAThreeChain)
{
    kq_scn3d_hierarchyanim(scene, 1);
    EXPECT_EQ(kq_scn3d_isanimhierarchised(scene), 1);
    // Roots are compared without tolerance because they have no parent to be converted against.
    // The children go through two float conversions and are held to 1e-4 instead.
    EXPECT_TRUE(same(getkeys(&scene->obj3d[0]), absolute[0])) << "roots stay";
    EXPECT_TRUE(same(getkeys(&scene->obj3d[3]), absolute[3]));
    EXPECT_FALSE(near(getkeys(&scene->obj3d[2]), absolute[2], 1e-3f)) << "the tip became relative";
    kq_scn3d_hierarchyanim(scene, 0);
    EXPECT_EQ(kq_scn3d_isanimhierarchised(scene), 0);
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(near(getkeys(&scene->obj3d[i]), absolute[i], 1e-4f)) << i;
}

// The relative key is the child seen from its parent: M(p^-1)(c - p), c p^-1.
TEST_F(kq_scn3dhierarchytest, RelativeKeysAreTheChildSeenFromItsParent)
{
    kq_scn3d_hierarchyquatern(scene);
    EXPECT_EQ(kq_scn3d_isanimhierarchised(scene), 0) << "only hierarchyanim changes the flag";
    // The expected tip key is built from mid's absolute key, although mid becomes relative in the
    // same call. The conversion must therefore read a parent's keys before it rewrites them; going
    // from root to tip in place would give the tip a wrong result.
    for (int child = 1; child <= 2; child++)
        for (int n = 0; n < 5; n++) {
            kq_tquatern p = absolute[child - 1][n];
            const kq_tquatern c = absolute[child][n];
            // p is a copy, since the inversion works in place. From here its rotation is the
            // inverse one while its position is still read as the parent's, so the calculation
            // counts on the inversion leaving the position floats alone.
            kq_math_quaterninvert(&p);
            kq_tmatrix m;
            kq_math_quaterntomatrix(&p, &m);
            kq_tquatern want = c;
            // The position is filled in first and the rotation after it, into the same key. The
            // second call is expected to write just the rotation and leave the position found
            // here.
            kq_math_matrixtransform3d(&m, c.posx - p.posx, c.posy - p.posy, c.posz - p.posz, &want.posx,
                                      &want.posy, &want.posz);
            kq_math_quaternmul(&c, &p, &want);
            EXPECT_TRUE(near({scene->obj3d[child].quatern[n]}, {want}, 1e-5f)) << child << " key " << n;
        }
    // The direct conversion back is checked for the flag as well: neither of these two calls
    // records the form, so a caller that uses them has to keep track of it.
    kq_scn3d_unhierarchyquatern(scene);
    EXPECT_EQ(kq_scn3d_isanimhierarchised(scene), 0);
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(near(getkeys(&scene->obj3d[i]), absolute[i], 1e-4f)) << i;
}

// The display's placement of relative keys is the placement of the
// absolute ones, at every key.
TEST_F(kq_scn3dhierarchytest, RelativeKeysPlaceObjectsWhereTheAbsoluteOnesDid)
{
    // Returns twelve floats per object, the position followed by the nine cells of the matrix,
    // with the scene placed at key n. It reads whichever form the keys have at the time of the
    // call, so the same function serves before and after the conversion.
    auto placements = [this](int n) {
        // With this speed one count advances one key, so count n lands exactly on key n and no
        // blending between keys enters the comparison.
        scene->quaternspeed = 0x10000;
        scene->count = uint32_t(n);
        kq_scn3d_updatematrix(scene, 0, 0.0f, kq_scn3d_updatematrixblendnone);
        std::vector<float> r;
        for (int i = 0; i < scene->nbobj3d; i++) {
            const kq_tobj3d &o = scene->obj3d[i];
            r.insert(r.end(), {o.posx, o.posy, o.posz});
            r.insert(r.end(), o.absmatrix.cell, o.absmatrix.cell + 9);
        }
        return r;
    };
    std::vector<std::vector<float>> want;
    for (int n = 0; n < 5; n++)
        want.push_back(placements(n));
    // Anchors the reference itself: index 2 * 12 = 24 is the tip's posx. Without this line two
    // equally wrong placements, before and after the conversion, could agree with each other.
    EXPECT_EQ(want[3][2 * 12], absolute[2][3].posx) << "the tip stands on its key";
    kq_scn3d_hierarchyanim(scene, 1);
    for (int n = 0; n < 5; n++) {
        const std::vector<float> got = placements(n);
        for (size_t c = 0; c < got.size(); c++)
            EXPECT_NEAR(got[c], want[size_t(n)][c], 1e-4f) << "key " << n << " value " << c;
    }
}

TEST_F(kq_scn3dhierarchytest, HierarchyAnimConvertsOnlyOnAChangeOfForm)
{
    kq_scn3d_hierarchyanim(scene, 0);
    EXPECT_TRUE(same(getkeys(&scene->obj3d[2]), absolute[2]));
    // Any non-zero value asks for the relative form, so 5 converts the keys here and the later
    // call with 1 finds nothing left to do.
    kq_scn3d_hierarchyanim(scene, 5);
    const keys relative = getkeys(&scene->obj3d[2]);
    kq_scn3d_hierarchyanim(scene, 1);
    EXPECT_TRUE(same(getkeys(&scene->obj3d[2]), relative)) << "already relative";
    // Sets the flag without touching the keys, so they are still relative while the scene claims
    // to be absolute. The next call trusts the flag and must leave the bytes alone; converting on
    // the look of the data would fail here.
    kq_scn3d_forcehierarchyanim(scene, 0);
    kq_scn3d_hierarchyanim(scene, 0);
    EXPECT_TRUE(same(getkeys(&scene->obj3d[2]), relative)) << "the flag says absolute";
    kq_scn3d_hierarchyanim(nullptr, 1);
}

// Keys past the parent's track read the parent's last key, a parent
// without keys its own position: either way the round trip holds.
TEST_F(kq_scn3dhierarchytest, ChildKeysPastTheParentsTrackSurviveTheRoundTrip)
{
    // Mid now has two keys while tip keeps five, so tip's keys 2, 3 and 4 are all converted
    // against mid's key 1. The way back has to choose the same parent key, or these three would
    // not return to their values.
    setkeys(&scene->obj3d[1], {absolute[1][0], absolute[1][1]});
    setkeys(&scene->obj3d[0], {});
    scene->obj3d[0].posx = 4.0f;
    const keys mid = getkeys(&scene->obj3d[1]);
    kq_scn3d_hierarchyanim(scene, 1);
    // Under a keyless parent at (4, 0, 0) only the position moves.
    kq_tquatern want = mid[1];
    // mid[1] is key(8) with posx 1.5 * 8 + 1 = 13, so 9 is expected after the parent's 4 is taken
    // off. The rotation must come through unchanged.
    want.posx -= 4.0f;
    EXPECT_TRUE(near({scene->obj3d[1].quatern[1]}, {want}, 1e-5f));
    kq_scn3d_hierarchyanim(scene, 0);
    EXPECT_TRUE(near(getkeys(&scene->obj3d[1]), mid, 1e-4f));
    EXPECT_TRUE(near(getkeys(&scene->obj3d[2]), absolute[2], 1e-4f));
}

TEST_F(kq_scn3dhierarchytest, TheObjectListIsParentFirstInChildOrder)
{
    // Gives root a second child, index 4, after its first child 1. The walk goes down a branch
    // before it turns to the next sibling: 0, 1, 2, then 4, and last the other root 3.
    object(scene, "second child of root");
    kq_scn3d_linkobj3d(scene, 4, 0);
    kq_txarray *list = kq_xarray_newarraydebug(sizeof(int32_t), "test", __LINE__);
    // Starts one walk per entry of the scene's root list and lets them append to the same array,
    // so the roots' own order decides the order of the trees in the result.
    for (int r = 0; r < scene->nbparent; r++)
        kq_scn3d_hierarchyquaterncb(scene, scene->parent[r], list);
    // Indices outside the object array, above or below, must add nothing to the list; the exact
    // comparison below would show an extra cell.
    kq_scn3d_hierarchyquaterncb(scene, 99, list);
    kq_scn3d_hierarchyquaterncb(scene, -1, list);
    std::vector<int> got;
    for (int n = 0; n < kq_xarray_getnbcell(list); n++)
        got.push_back(kq_xarray_getcellint32(list, n, 0));
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 4, 3}));
    kq_xarray_freedebug(list, "test", __LINE__);
}

// A damaged hierarchy (the tip listing the root as its child) must end.
TEST_F(kq_scn3dhierarchytest, ACycleInADamagedHierarchyEnds)
{
    // Adds a child cell by hand instead of linking, so root's own parent field stays as it was and
    // just the child lists form the loop 0, 1, 2, 0. A plain recursive walk over the children
    // would never return.
    kq_array_insertcellenddebug(&scene->obj3d[2].nbchild, kq_testscn3d_cells(&scene->obj3d[2].child),
                                sizeof(int32_t), "test", __LINE__);
    scene->obj3d[2].child[scene->obj3d[2].nbchild - 1] = 0;
    kq_scn3d_hierarchyanim(scene, 1);
    kq_scn3d_hierarchyanim(scene, 0);
    // Starts a walk inside the loop rather than at a root, then with an index below the array.
    // Nothing is compared afterwards: reaching the next line is the result.
    kq_scn3d_unhierarchyquaterncb(scene, 2);
    kq_scn3d_unhierarchyquaterncb(scene, -4);
    // Takes the added child away again, since TearDown checks the structure of the scene before
    // freeing it.
    kq_array_deletecellenddebug(&scene->obj3d[2].nbchild, kq_testscn3d_cells(&scene->obj3d[2].child),
                                sizeof(int32_t), "test", __LINE__);
}

// ---- inserting an animation ----

// The console captured, with a lent buffer for the colours.
class kq_scn3dinsertanimtest : public kq_scn3danimtest {
protected:
    void SetUp() override
    {
        kq_scn3danimtest::SetUp();
        // The global console record is copied before the test's buffers are lent to it, so
        // TearDown can put it back. The buffers hold one text line of fixed size and one colour
        // per console line.
        saved = ptr_tconsolprint;
        text.assign(size_t(kq_winbox_consolnbline) * kq_winbox_consollinesize, 0);
        color.assign(kq_winbox_consolnbline, 0);
        kq_consolprint_lend(text.data(), color.data(), &counter, nullptr);
        // Kept on the heap so that its lifetime is set by SetUp and TearDown rather than by the
        // fixture object: it has to end before the base teardown runs.
        hooks = new kq_testhooks(capture);
        anim = other();
    }
    void TearDown() override
    {
        delete hooks;
        // The global must stop pointing at text and color here, because those vectors die with the
        // fixture while the console record lives on.
        ptr_tconsolprint = saved;
        kq_scn3danimtest::TearDown();
    }
    // The colours of the last n lines in the lent buffer.
    std::vector<int> lastcolours(int n)
    {
        // The newest line stands at the end of the buffer, so this reads the tail, oldest first.
        // After a single message lastcolours(1) is the colour of that message.
        std::vector<int> r;
        for (int i = kq_winbox_consolnbline - n; i < kq_winbox_consolnbline; i++)
            r.push_back(color[size_t(i)]);
        return r;
    }
    kq_tscn3d *anim = nullptr;
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    kq_tconsolprint saved{};
    std::vector<char> text;
    std::vector<uint16_t> color;
    int32_t counter = 0;
};

TEST_F(kq_scn3dinsertanimtest, AnAnimationWithoutKeysIsAnErrorInRed)
{
    object(scene, "arm");
    object(anim, "arm");
    // The object names match, yet neither the objects nor the camera of the animation have keys,
    // so the call ends with one message and no report per object.
    kq_scn3d_insertanim(scene, 0, anim);
    EXPECT_EQ(capture.console, (std::vector<std::string>{"kq_scn3d_insertanim() error, no animation found!"}));
    EXPECT_EQ(lastcolours(1), (std::vector<int>{kq_bitmap_pixelconvert24to16(255, 0, 0)}));
}

TEST_F(kq_scn3dinsertanimtest, CameraKeysThatDifferFromTheLengthChangeNothing)
{
    object(scene, "arm");
    setkeys(&scene->obj3d[0], {plain(0), plain(1)});
    setcamera(scene, {plain(5)});
    object(anim, "arm");
    keys ten;
    for (int k = 0; k < 10; k++)
        ten.push_back(key(float(k)));
    setkeys(&anim->obj3d[0], ten);
    object(anim, "hand");
    kq_scn3d_linkobj3d(anim, 1, 0);
    setkeys(&anim->obj3d[1], ten);
    // Eight camera keys against object tracks of ten: nbmaxanim is the longest track, 10, so the
    // camera does not fit. The call must refuse as a whole, although the object keys could have
    // been inserted.
    setcamera(anim, keys(8, plain(3)));
    // Marks the animation as relative while the scene is absolute, so an insert would have to
    // convert it first. The byte comparison at the end shows that the length check comes before
    // any such conversion.
    kq_scn3d_forcehierarchyanim(anim, 1);
    ASSERT_EQ(anim->nbmaxanim, 10u);
    kq_scn3d_insertanim(scene, 1, anim);
    EXPECT_EQ(capture.console,
              (std::vector<std::string>{"kq_scn3d_insertanim() error, camera animation differ nbmaxanim!"}));
    EXPECT_TRUE(same(getkeys(&scene->obj3d[0]), {plain(0), plain(1)}));
    EXPECT_TRUE(same(getcamera(scene), {plain(5)}));
    EXPECT_EQ(scene->nbmaxanim, 2u);
    EXPECT_TRUE(same(getkeys(&anim->obj3d[1]), ten)) << "the animation was not converted either";
    EXPECT_EQ(kq_scn3d_isanimhierarchised(anim), 1);
}

// arm matches twice, leg once without keys, head not at all.
TEST_F(kq_scn3dinsertanimtest, EveryMatchIsInsertedAndEveryMissReported)
{
    const int red = kq_bitmap_pixelconvert24to16(255, 0, 0);
    object(scene, "arm");
    object(scene, "leg");
    object(scene, "head");
    setkeys(&scene->obj3d[0], {plain(0), plain(1)});
    setkeys(&scene->obj3d[1], {plain(2)});
    setcamera(scene, {plain(8), plain(9)});
    // Names are matched without regard to case, so this object and the third one both belong to
    // the scene's "arm".
    object(anim, "ARM");
    object(anim, "leg");
    object(anim, "arm");
    setkeys(&anim->obj3d[0], {plain(10), plain(11), plain(12)});
    setkeys(&anim->obj3d[2], {plain(20), plain(21), plain(22)});
    // Three camera keys equal the longest object track of the animation, which is what lets the
    // insert go ahead where the preceding test is refused.
    setcamera(anim, {plain(30), plain(31), plain(32)});
    // Sets an owner and a callback straight on the octrees, so the counter tells how many of them
    // the insert let go.
    for (int i = 0; i < scene->nbobj3d; i++) {
        scene->obj3d[i].octree.parentvalue = &scene->obj3d[i];
        scene->obj3d[i].octree.parentcallback = onrelease;
    }
    kq_scn3d_insertanim(scene, 1, anim);
    EXPECT_EQ(capture.console, (std::vector<std::string>{
                                   "kq_scn3d_insertanim() warning, multiple object animation found:",
                                   "arm",
                                   "kq_scn3d_insertanim() error, object have no animation!",
                                   "kq_scn3d_insertanim() warning, animation object not found:",
                                   "head",
                                   "kq_scn3d_insertanim() warning, object animation missing.",
                               }));
    EXPECT_EQ(lastcolours(6), std::vector<int>(6, red));
    // Both sets, in the animation's order, at the position.
    EXPECT_TRUE(same(getkeys(&scene->obj3d[0]),
                     {plain(0), plain(10), plain(11), plain(12), plain(20), plain(21), plain(22), plain(1)}));
    EXPECT_TRUE(same(getkeys(&scene->obj3d[1]), {plain(2)}));
    EXPECT_EQ(scene->obj3d[2].nbquatern, 0);
    EXPECT_TRUE(same(getcamera(scene), {plain(8), plain(30), plain(31), plain(32), plain(9)}));
    // The length follows the longest track: arm has 2 + 3 + 3 = 8 keys because both matches went
    // in, while the camera has 2 + 3 = 5.
    EXPECT_EQ(scene->nbmaxanim, 8u);
    EXPECT_EQ(released, 2) << "the matched objects' octrees were let go";
    EXPECT_TRUE(same(getkeys(&anim->obj3d[0]), {plain(10), plain(11), plain(12)}));
}

// A relative animation is read in the scene's absolute form, then put back.
TEST_F(kq_scn3dinsertanimtest, TheAnimationIsReadInTheScenesFormAndPutBack)
{
    object(scene, "root");
    object(scene, "tip");
    kq_scn3d_linkobj3d(scene, 1, 0);
    object(anim, "root");
    object(anim, "tip");
    kq_scn3d_linkobj3d(anim, 1, 0);
    const keys root = {key(1), key(2), key(3)}, tip = {key(4), key(5), key(6)};
    setkeys(&anim->obj3d[0], root);
    setkeys(&anim->obj3d[1], tip);
    kq_scn3d_updatenbmaxanim(anim);
    // Turns just the animation relative; the scene keeps its default absolute form. Inserting the
    // keys as they stand would put relative positions into an absolute scene.
    kq_scn3d_hierarchyanim(anim, 1);
    const keys relative = getkeys(&anim->obj3d[1]);
    kq_scn3d_insertanim(scene, 0, anim);
    EXPECT_TRUE(capture.console.empty());
    EXPECT_TRUE(near(getkeys(&scene->obj3d[1]), tip, 1e-4f)) << "absolute in the scene";
    EXPECT_EQ(kq_scn3d_isanimhierarchised(anim), 1);
    // Compared with a tolerance, since the animation went to absolute and back during the insert.
    // The flag alone would not show whether the keys followed it.
    EXPECT_TRUE(near(getkeys(&anim->obj3d[1]), relative, 1e-4f));
    EXPECT_EQ(scene->nbmaxanim, 3u);
}

// Morph frames alone are an animation.
TEST_F(kq_scn3dinsertanimtest, MorphFramesAloneAreInserted)
{
    object(scene, "blob", {{0, 2}});
    object(anim, "Blob", {{0, 2}});
    kq_obj3d_insertmorphanim(&anim->obj3d[0], 0);
    kq_obj3d_insertmorphanim(&anim->obj3d[0], 0);
    // A frame holds three points here, so cell 4 is point 1 of frame 1 (3 + 1). Finding its y in
    // the scene shows that the second frame arrived in the right place.
    anim->obj3d[0].morphpoint[4] = {1.0f, 2.0f, 3.0f};
    kq_scn3d_updatenbmaxanim(anim);
    kq_scn3d_insertanim(scene, 0, anim);
    EXPECT_TRUE(capture.console.empty());
    ASSERT_EQ(scene->obj3d[0].nbmorph, 2);
    EXPECT_EQ(scene->obj3d[0].morphpoint[4].y, 2.0f);
    EXPECT_EQ(scene->nbmaxanim, 2u);
}

TEST_F(kq_scn3dinsertanimtest, TheSameSceneTwiceDoesNothing)
{
    object(scene, "arm");
    setkeys(&scene->obj3d[0], {plain(0), plain(1)});
    setcamera(scene, {plain(2), plain(3)});
    // With one scene on both sides the insert would read from the very tracks it is growing, so
    // the call must leave them alone, and without a message. The camera insert follows the same
    // rule.
    kq_scn3d_insertanim(scene, 1, scene);
    kq_scn3d_insertcameraanim(scene, 1, scene);
    EXPECT_TRUE(capture.console.empty());
    EXPECT_TRUE(same(getkeys(&scene->obj3d[0]), {plain(0), plain(1)}));
    EXPECT_TRUE(same(getcamera(scene), {plain(2), plain(3)}));
    kq_scn3d_insertanim(nullptr, 0, scene);
    kq_scn3d_insertanim(scene, 0, nullptr);
    EXPECT_TRUE(capture.console.empty());
}

// ---- camera keys ----

TEST_F(kq_scn3danimtest, CameraKeyFromAnglesAndItsRange)
{
    EXPECT_EQ(kq_scn3d_insertcameraanimangle(nullptr, 0, 1, 2, 3, 4, 5, 6), nullptr);
    // Positions run from 0 to the number of keys, the last one meaning append. In an empty track
    // that leaves just 0, so 1 is refused and null comes back.
    EXPECT_EQ(kq_scn3d_insertcameraanimangle(scene, 1, 1, 2, 3, 4, 5, 6), nullptr);
    EXPECT_EQ(kq_scn3d_insertcameraanimangle(scene, -1, 1, 2, 3, 4, 5, 6), nullptr);
    kq_tquatern *k = kq_scn3d_insertcameraanimangle(scene, 0, 1.5f, 2, 3, 8191, -5, 9000);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k, &scene->camera[0]);
    // The angles are stored as given, as floats in x, y and z with w at 0. The values -5 and 9000
    // are neither wrapped nor turned into a rotation.
    EXPECT_TRUE(same(getcamera(scene), {{1.5f, 2, 3, 8191, -5, 9000, 0}}));
    EXPECT_EQ(scene->nbmaxanim, 1u);
    kq_scn3d_insertcameraanimangle(scene, 1, 7, 7, 7, 1, 1, 1);
    kq_scn3d_insertcameraanimangle(scene, 0, 9, 9, 9, 2, 2, 2);
    EXPECT_TRUE(same(getcamera(scene),
                     {{9, 9, 9, 2, 2, 2, 0}, {1.5f, 2, 3, 8191, -5, 9000, 0}, {7, 7, 7, 1, 1, 1, 0}}));
    EXPECT_EQ(scene->nbmaxanim, 3u);
}

TEST_F(kq_scn3danimtest, CameraKeysFromAnotherSceneOrAnArray)
{
    kq_tscn3d *t = other();
    setcamera(scene, {plain(0), plain(1)});
    setcamera(t, {plain(5), plain(6)});
    kq_scn3d_insertcameraanim(scene, 1, t);
    EXPECT_TRUE(same(getcamera(scene), {plain(0), plain(5), plain(6), plain(1)}));
    EXPECT_TRUE(same(getcamera(t), {plain(5), plain(6)}));
    // The track has four keys by now, so 4 would append and 5 is outside. The count checked after
    // these calls stays at 2 + 2 = 4.
    kq_scn3d_insertcameraanim(scene, 5, t);
    kq_scn3d_insertcameraanim(scene, -1, t);
    kq_scn3d_insertcameraanim(scene, 0, nullptr);
    EXPECT_EQ(scene->nbcamera, 4);
    const keys extra = {plain(7), plain(8), plain(9)};
    // Position 4 equals the key count, so the three keys go to the end and the track grows to
    // seven.
    kq_scn3d_insertcameraanimarray(scene, 4, 3, extra.data());
    EXPECT_TRUE(same(getcamera(scene), {plain(0), plain(5), plain(6), plain(1), plain(7), plain(8), plain(9)}));
    EXPECT_EQ(scene->nbmaxanim, 7u);
    // Refused: no keys for a count, no count, a huge count, the scene's own keys.
    kq_scn3d_insertcameraanimarray(scene, 0, 3, nullptr);
    kq_scn3d_insertcameraanimarray(scene, 0, 0, extra.data());
    kq_scn3d_insertcameraanimarray(scene, 0, 0x7fffffff, extra.data());
    kq_scn3d_insertcameraanimarray(scene, 0, 2, scene->camera + 1);
    kq_scn3d_insertcameraanimarray(scene, 8, 1, extra.data());
    EXPECT_EQ(scene->nbcamera, 7);
}

TEST_F(kq_scn3danimtest, DeletingCameraKeysRefusesPositionZero)
{
    setcamera(scene, {plain(0), plain(1), plain(2), plain(3)});
    // A range is accepted when it starts at 1 or later and ends within the four keys. {2, 3} would
    // end at 5, and for {1, 0x7fffffff} the sum of both overflows an int, so adding them to check
    // the end would not do.
    struct {
        int index, nb;
    } refused[] = {{0, 1}, {0, 4}, {4, 1}, {2, 3}, {1, 0}, {1, -1}, {-1, 2}, {1, 0x7fffffff}};
    for (const auto &c : refused) {
        kq_scn3d_deletecameraanim(scene, c.index, c.nb);
        EXPECT_EQ(scene->nbcamera, 4) << c.index << " " << c.nb;
    }
    kq_scn3d_deletecameraanim(scene, 1, 2);
    EXPECT_TRUE(same(getcamera(scene), {plain(0), plain(3)}));
    EXPECT_EQ(scene->nbmaxanim, 2u);
    kq_scn3d_deletecameraanim(nullptr, 1, 1);
}

TEST_F(kq_scn3danimtest, DeletingAllKeysFromPositionZeroIsAllowed)
{
    object(scene, "a");
    object(scene, "b");
    setkeys(&scene->obj3d[0], {plain(0), plain(1), plain(2)});
    setkeys(&scene->obj3d[1], {plain(3)});
    setcamera(scene, {plain(4), plain(5), plain(6), plain(7)});
    // Here position 0 is allowed, unlike in the camera-only delete. The range is tested against
    // each track by itself: the three keys of a become one, the four camera keys become two, and
    // the single key of b is left alone.
    kq_scn3d_deleteanim(scene, 0, 2);
    EXPECT_TRUE(same(getkeys(&scene->obj3d[0]), {plain(2)}));
    EXPECT_TRUE(same(getkeys(&scene->obj3d[1]), {plain(3)})) << "the range does not fit: kept";
    EXPECT_TRUE(same(getcamera(scene), {plain(6), plain(7)}));
    // The camera is now the longest track with two keys, so the length comes from it and not from
    // the objects, which have one key each.
    EXPECT_EQ(scene->nbmaxanim, 2u);
    kq_scn3d_deleteanim(scene, -1, 1);
    kq_scn3d_deleteanim(scene, 0, 0);
    kq_scn3d_deleteanim(scene, 0, 0x7fffffff);
    EXPECT_EQ(scene->nbcamera, 2);
    kq_scn3d_deleteanim(nullptr, 0, 1);
}

TEST_F(kq_scn3danimtest, FreeingKeysRecomputesTheLength)
{
    setcamera(scene, {plain(0), plain(1), plain(2)});
    ASSERT_EQ(scene->nbmaxanim, 3u);
    kq_scn3d_freecameraanim(scene);
    EXPECT_EQ(scene->nbcamera, 0);
    // The pointer must be null and not just the count 0, so that a later insert or free does not
    // meet the old block.
    EXPECT_EQ(scene->camera, nullptr);
    EXPECT_EQ(scene->nbmaxanim, 0u);
    object(scene, "a");
    setkeys(&scene->obj3d[0], {plain(0), plain(1)});
    setcamera(scene, {plain(3)});
    kq_scn3d_freeanim(scene);
    EXPECT_EQ(scene->obj3d[0].nbquatern, 0);
    EXPECT_EQ(scene->nbcamera, 0);
    EXPECT_EQ(scene->nbmaxanim, 0u);
    kq_scn3d_freeanim(nullptr);
    kq_scn3d_freecameraanim(nullptr);
}

// ---- halving ----

TEST_F(kq_scn3danimtest, HalvingMergesPairsOfKeys)
{
    // Camera and object tracks differ at their start: the camera averages keys 0 and 1, while an
    // object keeps key 0 and drops key 1. With six object keys the result is therefore key 0, the
    // mean of 2 and 3, and the mean of 4 and 5.
    struct {
        const char *what;
        int camera, object; // key counts
        keys wantcamera, wantobject;
    } cases[] = {
        {"six camera keys", 6, 0, {mean(plain(0), plain(1)), mean(plain(2), plain(3)), mean(plain(4), plain(5))}, {}},
        {"four camera keys", 4, 0, {mean(plain(0), plain(1)), plain(3)}, {}},
        {"six object keys", 0, 6, {}, {plain(0), mean(plain(2), plain(3)), mean(plain(4), plain(5))}},
        // The object's track is odd (3) at step 2: its last key is copied.
        {"both", 6, 4, {mean(plain(0), plain(1)), mean(plain(2), plain(3)), mean(plain(4), plain(5))},
         {plain(0), plain(3)}},
        {"odd camera", 5, 0, {mean(plain(0), plain(1)), mean(plain(2), plain(3)), plain(4)}, {}},
    };
    for (const auto &c : cases) {
        kq_tscn3d *s = other();
        object(s, "o");
        keys cam, obj;
        for (int k = 0; k < c.camera; k++)
            cam.push_back(plain(float(k)));
        for (int k = 0; k < c.object; k++)
            obj.push_back(plain(float(k)));
        // The object keys go in before the camera keys because setcamera recomputes the length
        // over both, so the scene's nbmaxanim is current when the halving starts.
        setkeys(&s->obj3d[0], obj);
        setcamera(s, cam);
        // Half the keys at half the speed take the same time to play. The three values pin the
        // rounding: 0x10001 becomes 0x8000 and 3 becomes 1, both rounded down, and 0x80000000 must
        // be halved as an unsigned number.
        s->cameraspeed = 0x10001;
        s->quaternspeed = 0x80000000u;
        s->morphspeed = 3;
        EXPECT_EQ(kq_scn3d_optimizeanim(s), 1) << c.what;
        EXPECT_TRUE(same(getcamera(s), c.wantcamera)) << c.what;
        EXPECT_TRUE(same(getkeys(&s->obj3d[0]), c.wantobject)) << c.what;
        EXPECT_EQ(s->cameraspeed, 0x8000u) << c.what;
        EXPECT_EQ(s->quaternspeed, 0x40000000u) << c.what;
        EXPECT_EQ(s->morphspeed, 1u) << c.what;
        // The length is recomputed here by the test, so the check below is about the shortened
        // tracks and makes no statement on whether the halving updates nbmaxanim itself.
        kq_scn3d_updatenbmaxanim(s);
        const uint32_t n = s->nbmaxanim;
        EXPECT_EQ(n, uint32_t(std::max(c.wantcamera.size(), c.wantobject.size()))) << c.what;
    }
}

TEST_F(kq_scn3danimtest, HalvingTwoKeysOnlyHalvesTheSpeeds)
{
    object(scene, "o");
    setkeys(&scene->obj3d[0], {plain(0), plain(1)});
    setcamera(scene, {plain(2), plain(3)});
    // Two keys are too few to merge, which the return value 0 reports, but the speeds are still
    // halved: 0x20000 becomes 0x10000. A caller that repeats the halving until it returns 0 slows
    // the animation on that last call too.
    scene->cameraspeed = scene->quaternspeed = scene->morphspeed = 0x20000;
    EXPECT_EQ(kq_scn3d_optimizeanim(scene), 0);
    EXPECT_EQ(scene->cameraspeed, 0x10000u);
    EXPECT_EQ(scene->quaternspeed, 0x10000u);
    EXPECT_EQ(scene->morphspeed, 0x10000u);
    EXPECT_TRUE(same(getkeys(&scene->obj3d[0]), {plain(0), plain(1)}));
    EXPECT_TRUE(same(getcamera(scene), {plain(2), plain(3)}));
    EXPECT_EQ(kq_scn3d_optimizeanim(nullptr), 0);
}

// Morph frames (and their normals) follow the key rule, frame by frame.
TEST_F(kq_scn3danimtest, HalvingAveragesMorphFramesAndTheirNormals)
{
    object(scene, "o", {{0, 2}});
    kq_tobj3d *o = &scene->obj3d[0];
    // The normals have to exist before the frames are inserted for the frames to carry normals of
    // their own: 6 frames of 3 points give the 18 expected below.
    kq_obj3d_makenormpts(o);
    for (int f = 0; f < 6; f++)
        kq_obj3d_insertmorphanim(o, f);
    ASSERT_EQ(o->nbmorph, 6);
    ASSERT_EQ(o->nbmorphnormal, 18);
    // The values grow with the running index, so frame f, point p has x = 3 * f + p and a mean
    // tells which two frames went into it.
    for (int i = 0; i < o->nbmorphpoint; i++) {
        o->morphpoint[i] = {float(i), float(i) + 0.5f, -float(i)};
        o->morphnormal[i] = {float(2 * i), 1.0f, float(i % 3)};
    }
    // Copied before the halving, which rewrites and shortens both arrays.
    std::vector<kq_tvector3> points(o->morphpoint, o->morphpoint + 18), normals(o->morphnormal, o->morphnormal + 18);
    kq_scn3d_updatenbmaxanim(scene);
    EXPECT_EQ(kq_scn3d_optimizeanim(scene), 1);
    o = &scene->obj3d[0];
    ASSERT_EQ(o->nbmorph, 3);
    auto frame = [](const std::vector<kq_tvector3> &v, int f, int p) { return v[size_t(f * 3 + p)]; };
    for (int p = 0; p < 3; p++)
        for (int f = 0; f < 3; f++) {
            // Frame 0 is kept, written as the mean of itself with itself; new frame 1 comes from
            // old 2 and 3, and new frame 2 from 4 and 5. For point 0 of new frame 1 the old x
            // values are 6 and 9, so 7.5 is expected.
            const int a = f == 0 ? 0 : 2 * f, b = f == 0 ? 0 : 2 * f + 1;
            const kq_tvector3 wp = frame(points, a, p), wp2 = frame(points, b, p);
            const kq_tvector3 wn = frame(normals, a, p), wn2 = frame(normals, b, p);
            EXPECT_EQ(o->morphpoint[f * 3 + p].x, (wp.x + wp2.x) / 2) << f << " " << p;
            EXPECT_EQ(o->morphpoint[f * 3 + p].z, (wp.z + wp2.z) / 2) << f << " " << p;
            EXPECT_EQ(o->morphnormal[f * 3 + p].x, (wn.x + wn2.x) / 2) << f << " " << p;
        }
}

// ---- merging ----

// What a scene holds, by value, to tell that it did not change.
std::string snapshot(const kq_tscn3d *s)
{
    // Joins the raw bytes of the arrays into one string, with a bar after each block so that bytes
    // moving from one block to the next are noticed. Morph frames and speeds are not part of it,
    // so equal snapshots say nothing about those.
    std::string r;
    auto put = [&r](const void *p, size_t n) {
        if (p != nullptr)
            r.append(static_cast<const char *>(p), n);
        r += '|';
    };
    put(s->parent, sizeof(int32_t) * size_t(s->nbparent));
    put(s->camera, sizeof(kq_tquatern) * size_t(s->nbcamera));
    for (int i = 0; i < s->nbmaterial; i++) {
        const kq_tbitmap *b = s->material[i].bitmap;
        r += b->name;
        // Adds the address of the bitmap as well as its content, so swapping a material's picture
        // for an identical copy also counts as a change.
        put(&b, sizeof b);
        put(b->picture, size_t(b->size));
        put(&s->material[i].flags, sizeof(uint32_t));
    }
    for (int i = 0; i < s->nbobj3d; i++) {
        const kq_tobj3d &o = s->obj3d[i];
        r += o.name;
        put(&o.parent, sizeof o.parent);
        put(o.child, sizeof(int32_t) * size_t(o.nbchild));
        put(o.face, sizeof(kq_tobj3dface) * size_t(o.nbface));
        put(o.pointface, sizeof(kq_tobj3dpointface) * size_t(o.nbpointface));
        put(o.pointsrc3d, sizeof(kq_tvector3) * size_t(o.nbpoint));
        put(o.quatern, sizeof(kq_tquatern) * size_t(o.nbquatern));
    }
    return r;
}

class kq_scn3dmergetest : public kq_scn3danimtest {
protected:
    void SetUp() override
    {
        kq_scn3danimtest::SetUp();
        // "stone" here and "Stone" in the other scene differ in case alone, to force a shared
        // material, while "lava" has no partner. The other scene's material 0 should thus become 0
        // and its material 1 should become 2.
        setmaterials(scene, {"stone", "grass"});
        object(scene, "s0", {{1, 2}});
        object(scene, "s1", {{0, 2}});
        kq_scn3d_linkobj3d(scene, 1, 0);
        setcamera(scene, {plain(0)});
        t = other();
        setmaterials(t, {"Stone", "lava"});
        // Marks the other scene's picture, so that a test can tell after the merge which of the
        // two the shared material holds.
        kq_bitmap_setpixel(t->material[0].bitmap, 1, 1, 255, 200, 100, 50);
        kq_material3d_setcompression(&t->material[1], 0);
        object(t, "t0", {{1, 5}, {0, 6}});
        // Gives this face a second channel with a different material from the first, so a merge
        // that renumbers just the first channel is caught.
        t->obj3d[0].face[0].nbchannel = 2;
        t->obj3d[0].face[0].material[1] = 0;
        object(t, "t1", {{0, 2}});
        object(t, "t2");
        kq_scn3d_linkobj3d(t, 1, 0);
        setkeys(&t->obj3d[0], {plain(1), plain(2), plain(3)});
        setcamera(t, {plain(5), plain(6)});
    }
    kq_tscn3d *t = nullptr;
};

TEST_F(kq_scn3dmergetest, ObjectsMaterialsAndCameraKeysAreAppended)
{
    const std::string before = snapshot(t);
    // Appending objects makes the array grow, and an owner that remembers the address of a cell
    // must be told before the cell moves. The two objects already in the scene account for the two
    // releases.
    for (int i = 0; i < scene->nbobj3d; i++)
        kq_obj3d_setparentclass(&scene->obj3d[i], &scene->obj3d[i], onrelease);
    kq_scn3d_mergescn3d(scene, t);
    EXPECT_EQ(released, 2) << "the moving cells' owners were let go";
    EXPECT_EQ(snapshot(t), before) << "the other scene is left as it was";
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
    EXPECT_EQ(names(scene), (std::vector<std::string>{"s0", "s1", "t0", "t1", "t2"}));
    // The scene had two objects, so incoming indices rise by 2: the other scene's roots 0 and 2
    // become 2 and 4, and the parent of t1 goes from 0 to 2.
    EXPECT_EQ(std::vector<int>(scene->parent, scene->parent + scene->nbparent), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(scene->obj3d[3].parent, 2);
    ASSERT_EQ(scene->obj3d[2].nbchild, 1);
    EXPECT_EQ(scene->obj3d[2].child[0], 3);
    EXPECT_EQ(parentname(scene, 1), "s0");
    // "Stone" lands on "stone" (which takes T's picture), "lava" is new.
    ASSERT_EQ(scene->nbmaterial, 3);
    EXPECT_STREQ(scene->material[2].bitmap->name, "lava");
    EXPECT_EQ(kq_material3d_getcompression(&scene->material[2]), 0);
    EXPECT_STREQ(scene->material[1].bitmap->name, "grass");
    kq_tbitmap *taken = scene->material[0].bitmap;
    EXPECT_NE(taken, t->material[0].bitmap);
    EXPECT_STREQ(taken->name, "Stone");
    int a = 0, r = 0, g = 0, b = 0, ta = 0, tr = 0, tg = 0, tb = 0;
    kq_bitmap_getpixel(taken, 1, 1, &a, &r, &g, &b);
    kq_bitmap_getpixel(t->material[0].bitmap, 1, 1, &ta, &tr, &tg, &tb);
    // Both pictures are read back through the same call instead of being compared with 200, 100
    // and 50, so rounding in the stored pixel format does not matter.
    EXPECT_EQ(std::vector<int>({a, r, g, b}), std::vector<int>({ta, tr, tg, tb}));
    EXPECT_NE(r, 0) << "T's picture, not the scene's own";
    const kq_tobj3d &t0 = scene->obj3d[2];
    EXPECT_EQ(t0.face[0].material[0], 2);
    EXPECT_EQ(t0.face[0].material[1], 0);
    EXPECT_EQ(t0.face[1].material[0], 0);
    EXPECT_EQ(scene->obj3d[3].face[0].material[0], 0);
    EXPECT_EQ(scene->obj3d[0].face[0].material[0], 1) << "the scene's own faces keep theirs";
    // Arrays of their own.
    EXPECT_NE(t0.face, t->obj3d[0].face);
    // Both scenes are freed separately in TearDown, so a shared array would be released twice.
    // This is why the merge has to copy the arrays and not just the object records.
    EXPECT_NE(t0.pointsrc3d, t->obj3d[0].pointsrc3d);
    EXPECT_NE(t0.quatern, t->obj3d[0].quatern);
    EXPECT_NE(t0.child, t->obj3d[0].child);
    EXPECT_TRUE(same(getkeys(&scene->obj3d[2]), {plain(1), plain(2), plain(3)}));
    EXPECT_TRUE(same(getcamera(scene), {plain(0), plain(5), plain(6)}));
    // Object t0 brings three keys and the camera has 1 + 2 = 3, so both reach the same length.
    EXPECT_EQ(scene->nbmaxanim, 3u);
}

TEST_F(kq_scn3dmergetest, TheSameSceneTwiceOrANullOneChangesNothing)
{
    // Merging a scene into itself would append to the arrays being read, so it must change
    // nothing. The counts are checked besides the snapshot to make a failure easier to read.
    const std::string before = snapshot(scene);
    kq_scn3d_mergescn3d(scene, scene);
    EXPECT_EQ(snapshot(scene), before);
    EXPECT_EQ(scene->nbobj3d, 2);
    EXPECT_EQ(scene->nbmaterial, 2);
    EXPECT_EQ(scene->nbcamera, 1);
    kq_scn3d_mergescn3d(scene, nullptr);
    kq_scn3d_mergescn3d(nullptr, t);
    EXPECT_EQ(snapshot(scene), before);
}

// Without materials in the other scene the channels are left as they are.
TEST_F(kq_scn3dmergetest, AnOtherSceneWithoutMaterialsKeepsItsChannels)
{
    kq_tscn3d *bare = other();
    // Material 7 exists in neither scene. With no materials to map from, the number has to pass
    // through as it is instead of being looked up in an empty table.
    object(bare, "b", {{7, 2}});
    kq_scn3d_mergescn3d(scene, bare);
    ASSERT_EQ(scene->nbobj3d, 3);
    EXPECT_EQ(scene->obj3d[2].face[0].material[0], 7);
    EXPECT_EQ(scene->nbmaterial, 2);
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
    // An empty scene is a valid source: no object is added and the count stays at 3.
    kq_scn3d_mergescn3d(scene, other());
    EXPECT_EQ(scene->nbobj3d, 3);
}

// ---- sort ----

TEST_F(kq_scn3danimtest, SortOrdersByMaterialThenShaderAndKeepsTheHierarchy)
{
    object(scene, "a", {{2, 5}});
    object(scene, "b");
    object(scene, "c", {{1, 7}});
    // The first face has material 1 and the second 0. Sorting the faces before the objects brings
    // material 0 to the front, and that is what puts d ahead of c and a.
    object(scene, "d", {{1, 3}, {0, 9}});
    kq_scn3d_linkobj3d(scene, 2, 0); // c under a
    kq_scn3d_linkobj3d(scene, 3, 2); // d under c
    // Sorting moves the object cells, so owners have to be let go first. All four are released,
    // the faceless object included, and the last loop checks that the stored owner is gone too.
    for (int i = 0; i < scene->nbobj3d; i++)
        kq_obj3d_setparentclass(&scene->obj3d[i], &scene->obj3d[i], onrelease);
    kq_scn3d_sortobj3d(scene);
    EXPECT_EQ(released, 4);
    // d's faces were sorted first (material 0 leads); the faceless b never moves.
    EXPECT_EQ(names(scene), (std::vector<std::string>{"d", "b", "c", "a"}));
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
    // The indices the objects have after the sort. Links are stored as indices, so a, b, c and d
    // must keep their relations although three of the four changed places.
    const int d = 0, b = 1, c = 2, a = 3;
    EXPECT_EQ(parentname(scene, a), "-");
    EXPECT_EQ(parentname(scene, b), "-");
    EXPECT_EQ(parentname(scene, c), "a");
    EXPECT_EQ(parentname(scene, d), "c");
    ASSERT_EQ(scene->nbparent, 2);
    // The root list keeps its order, a before b, and just its numbers change, so it is not in
    // rising order here: 3, then 1.
    EXPECT_EQ(scene->parent[0], a);
    EXPECT_EQ(scene->parent[1], b);
    for (int i = 0; i < scene->nbobj3d; i++)
        EXPECT_EQ(scene->obj3d[i].parentvalue, nullptr);
}

TEST_F(kq_scn3danimtest, SortBySharedMaterialUsesTheShaderAsUnsignedBytes)
{
    // As a signed byte 200 would be -56 and sort first. The material is the same for the three
    // objects, so the shader alone decides and x must end up last.
    object(scene, "x", {{4, 200}});
    object(scene, "y", {{4, 1}});
    object(scene, "z", {{4, 20}});
    kq_scn3d_sortobj3d(scene);
    EXPECT_EQ(names(scene), (std::vector<std::string>{"y", "z", "x"}));
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
}

TEST_F(kq_scn3danimtest, SortNeverMovesAFacelessObject)
{
    object(scene, "late", {{3, 2}});
    object(scene, "empty");
    object(scene, "early", {{1, 2}});
    kq_scn3d_sortobj3d(scene);
    // Checks the object without faces and the structure, and leaves open how "late" and "early"
    // end up around it. A maintainer should not read a full ordering across a faceless object into
    // this test.
    EXPECT_EQ(scene->obj3d[1].nbface, 0);
    EXPECT_STREQ(scene->obj3d[1].name, "empty");
    EXPECT_TRUE(kq_testscn3d_invariants(scene, true));
}

TEST_F(kq_scn3danimtest, ComparatorRenumbersOnlyWhenItAnswersOne)
{
    object(scene, "p", {{5, 2}});
    object(scene, "q", {{1, 2}});
    object(scene, "r");
    kq_scn3d_linkobj3d(scene, 1, 0);
    kq_scn3d_linkobj3d(scene, 2, 1);
    // r has no faces: 0 and nothing rewritten.
    EXPECT_EQ(kq_scn3d_sortobj3dcb(&scene->obj3d[1], &scene->obj3d[2], scene), 0);
    EXPECT_EQ(scene->obj3d[2].parent, 1);
    // p after q by material: every reference to 0 and 1 changes sides.
    EXPECT_EQ(kq_scn3d_sortobj3dcb(&scene->obj3d[0], &scene->obj3d[1], scene), 1);
    // The comparator rewrites the links as if p and q had already changed places, then answers 1
    // to have the caller swap them. Until that swap the records do not fit together, so a caller
    // must not ignore the answer or call it twice for the same pair.
    EXPECT_EQ(scene->parent[0], 1);
    EXPECT_EQ(scene->obj3d[1].parent, 1); // where p will be after the swap
    // This is still p in cell 0, and its child q will be at 0 after the swap. The child of q, r,
    // stays at 2, while r's parent changes from 1 to 0.
    EXPECT_EQ(scene->obj3d[0].child[0], 0);
    EXPECT_EQ(scene->obj3d[1].child[0], 2);
    EXPECT_EQ(scene->obj3d[2].parent, 0);
    // Swapping the cells as the sort does makes the records whole again.
    kq_tobj3d t = scene->obj3d[0];
    // Plain record copies are enough, since the arrays move along with the pointers to them and
    // each is still owned by one cell once the swap is complete.
    scene->obj3d[0] = scene->obj3d[1];
    scene->obj3d[1] = t;
    EXPECT_TRUE(kq_testscn3d_invariants(scene, false));
    EXPECT_STREQ(scene->obj3d[0].name, "q");
    // Without a scene there are no links to renumber, so the answer must be 0: a swap after it
    // would leave the references wrong.
    EXPECT_EQ(kq_scn3d_sortobj3dcb(&scene->obj3d[0], &scene->obj3d[1], nullptr), 0);
}

TEST_F(kq_scn3danimtest, SortOfNullOrEmptyScenesDoesNothing)
{
    // Returning at all is the check for the null scene; the empty one must also come through with
    // no objects and pass the structure check in TearDown.
    kq_scn3d_sortobj3d(nullptr);
    kq_scn3d_sortobj3d(scene);
    EXPECT_EQ(scene->nbobj3d, 0);
}

} // namespace
