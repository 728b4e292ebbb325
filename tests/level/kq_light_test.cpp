/*
 * Exercises the kq_light functions from construction and flag bits through reference counting,
 * copying, merging and files on disk. Most tests build a light with kq_light_new() or the
 * filled-in full(), change it through the setters, and read it back through the getters or
 * straight from the struct. kq_light_free() drops one holder and gives -1 when the last one goes,
 * so a light with an extra reference needs a second call. Owner callbacks go through
 * countrelease(), which raises a counter shared by the tests as well as the owner's own integer.
 * The file tests run on a fixture that captures console output and reads or writes whole files.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_light.h"
#include "kq_testfixtures.h"
#include "kq_version.h"

namespace {

// Lives outside the tests because the callback is a plain function that can capture nothing. A
// test that checks it must set it to 0 first, as earlier tests may have raised it.
int released = 0;
// Given to a light together with the address of an int that stands in as its owner. The callback
// writes through that address, so the int must outlive the last release of the light. It counts
// the calls for one owner, while released counts them across tests.
void countrelease(void *value)
{
    released++;
    *static_cast<int *>(value) += 1;
}

// Builds a sheet with a single key. A sheet still attached to a light is left to kq_light_free();
// the tests free one by hand only after it was replaced or refused.
kq_tfield *sheet(const char *key, const char *value)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, key, value, "");
    return f;
}

// A light with every field set apart from the defaults.
kq_tlight *full()
{
    kq_tlight *l = kq_light_new();
    kq_light_setname(l, "torch");
    // 0x1A is 0x10 + 0x8 + 0x2, so ambient, shadow and world are set. Actor (0x4) stays clear, and
    // so does 0x1, which means the light is still enabled.
    l->flags = 0x1A;
    kq_light_setfield(l, sheet("flicker", "3"));
    // Has to come before kq_light_setpos(), because it writes the current position too. In the
    // other order both positions would end up equal and the tests could not tell them apart.
    kq_light_setfirstpos(l, 1.5f, -2.0f, 3.25f);
    kq_light_setpos(l, 7.0f, 8.0f, 9.0f);
    kq_light_setradius(l, 250.0f);
    kq_light_setcolor(l, 10, 20, 30);
    l->currentsector = 4;
    kq_light_setanimtype(l, kq_light_animpulse);
    kq_light_setanimlowcolor(l, 1, 2, 3);
    kq_light_setanimhighcolor(l, 4, 5, 6);
    kq_light_setanimfrequency(l, 12);
    kq_light_sethalomaterialname(l, "halo.png");
    kq_light_sethalomaterial(l, 2);
    kq_light_sethaloradius(l, 16.0f);
    kq_light_sethalodistance(l, 400.0f);
    // Non-zero so that a copy, which keeps it, differs visibly from a loaded light, which starts
    // again at 0.
    l->animstate = 77;
    kq_light_setlensflarematerialname(l, "flare.png");
    kq_light_setlensflarematerial(l, 3);
    kq_light_setlensflareradius(l, 32.0f);
    kq_light_setlensflareangle(l, 100, 8191);
    return l;
}

TEST(kq_light, a_new_light_has_its_defaults_and_is_enabled_with_no_other_flag)
{
    kq_tlight *l = kq_light_new();
    EXPECT_EQ(kq_light_getradius(l), 1000.0f);
    // Starting at -1 exposes a getter that leaves its outputs unwritten.
    int r = -1, g = -1, b = -1;
    kq_light_getcolor(l, &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 255);
    EXPECT_EQ(l->flags, 0u);
    // Bit 0x1 means disabled, so a light with no bit set counts as enabled.
    EXPECT_EQ(kq_light_isenabled(l), 1);
    // The four answers are 0 or 1, so a sum of 0 means that none of these flags is set.
    EXPECT_EQ(kq_light_isworld(l) + kq_light_isactor(l) + kq_light_isshadow(l) + kq_light_isambient(l), 0);
    EXPECT_STREQ(kq_light_getname(l), "");
    // The name buffer is the first member of the struct, so its address is that of the light.
    // Putting another member ahead of it breaks this check.
    EXPECT_EQ(kq_light_getname(l), static_cast<char *>(static_cast<void *>(l)));
    EXPECT_EQ(kq_light_getfield(l), nullptr);
    EXPECT_EQ(kq_light_getcurrentsector(l), 0);
    EXPECT_EQ(kq_light_getref(l), 0);
    EXPECT_EQ(kq_light_getanimtype(l), 0);
    EXPECT_EQ(kq_light_gethaloradius(l), 0.0f);
    // The count holds the holders beyond the first. At 0 there is a single holder, and one free is
    // already the last release.
    EXPECT_EQ(kq_light_free(l), -1);
}

// Runs the four ordinary flags through one table. The disabled bit is tested apart from them
// because its sense is inverted: enabling clears it.
TEST(kq_light, each_flag_operation_touches_its_own_bit)
{
    struct Case {
        uint32_t bit;
        kq_tlight *(*set)(kq_tlight *);
        kq_tlight *(*unset)(kq_tlight *);
        int (*is)(kq_tlight *);
    };
    const Case cases[] = {
        {0x2, kq_light_setworld, kq_light_unsetworld, kq_light_isworld},
        {0x4, kq_light_setactor, kq_light_unsetactor, kq_light_isactor},
        {0x8, kq_light_setshadow, kq_light_unsetshadow, kq_light_isshadow},
        {0x10, kq_light_setambient, kq_light_unsetambient, kq_light_isambient},
    };
    kq_tlight *l = kq_light_new();
    for (const Case &c : cases) {
        // The top bit belongs to none of the four flags. It catches a setter that assigns instead
        // of adding its bit, or an unsetter that clears the whole word: setting world must give
        // 0x80000002, and unsetting it 0x80000000 again.
        l->flags = 0x80000000u;
        EXPECT_EQ(c.set(l), l);
        EXPECT_EQ(l->flags, 0x80000000u | c.bit);
        EXPECT_EQ(c.is(l), 1);
        EXPECT_EQ(c.unset(l), l);
        EXPECT_EQ(l->flags, 0x80000000u);
        EXPECT_EQ(c.is(l), 0);
    }
    // 0x1F is the disabled bit plus the four other flags. Enabling takes away 0x1 alone and leaves
    // 0x1E, and disabling brings 0x1F back.
    l->flags = 0x1F;
    EXPECT_EQ(kq_light_isenabled(l), 0);
    EXPECT_EQ(kq_light_enable(l), l);
    EXPECT_EQ(l->flags, 0x1Eu);
    EXPECT_EQ(kq_light_isenabled(l), 1);
    EXPECT_EQ(kq_light_isworld(l), 1);
    EXPECT_EQ(kq_light_isactor(l), 1);
    EXPECT_EQ(kq_light_isshadow(l), 1);
    EXPECT_EQ(kq_light_isambient(l), 1);
    EXPECT_EQ(kq_light_disable(l), l);
    EXPECT_EQ(l->flags, 0x1Fu);
    kq_light_free(l);
}

TEST(kq_light, setfield_with_null_keeps_the_sheet_and_a_new_one_replaces_it_unfreed)
{
    kq_tlight *l = kq_light_new();
    kq_tfield *a = sheet("a", "1");
    EXPECT_EQ(kq_light_setfield(l, a), a);
    // Passing null does not detach the sheet; the call just answers with the one already held.
    EXPECT_EQ(kq_light_setfield(l, nullptr), a);
    EXPECT_EQ(kq_light_getfield(l), a);
    kq_tfield *b = sheet("b", "2");
    EXPECT_EQ(kq_light_setfield(l, b), b);
    // Still readable after being replaced, which shows that the light did not free it. The caller
    // therefore has to, while b goes with the light.
    EXPECT_STREQ(kq_field_getnamedkeyvalue(a, "a"), "1");
    kq_field_free(a);
    kq_light_free(l);
}

TEST(kq_light, setfirstpos_moves_both_positions_and_setpos_only_the_current_one)
{
    kq_tlight *l = kq_light_new();
    EXPECT_EQ(kq_light_setfirstpos(l, 1.0f, -2.5f, 3.0f), l);
    float x, y, z;
    kq_light_getpos(l, &x, &y, &z);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, -2.5f);
    EXPECT_EQ(z, 3.0f);
    // Uses three new values, so a write that leaked into the placed position would show up in the
    // next read.
    EXPECT_EQ(kq_light_setpos(l, 9.0f, 8.0f, 7.0f), l);
    kq_light_getfirstpos(l, &x, &y, &z);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, -2.5f);
    EXPECT_EQ(z, 3.0f);
    kq_light_getpos(l, &x, &y, &z);
    EXPECT_EQ(x, 9.0f);
    EXPECT_EQ(y, 8.0f);
    EXPECT_EQ(z, 7.0f);
    kq_light_free(l);
}

TEST(kq_light, the_accessors_store_without_clamping)
{
    kq_tlight *l = full();
    // These values lie outside 0 to 255 on both sides. They must come back as given, so code that
    // needs a range has to clamp for itself.
    kq_light_setcolor(l, -5, 300, 70000);
    kq_light_setanimlowcolor(l, -1, 256, 1000);
    kq_light_setradius(l, -3.5f);
    int a, b, c;
    kq_light_getcolor(l, &a, &b, &c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({-5, 300, 70000}));
    kq_light_getanimlowcolor(l, &a, &b, &c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({-1, 256, 1000}));
    // Only the low colour was rewritten above. The high colour still being 4, 5, 6 from full()
    // shows that the two are stored apart.
    kq_light_getanimhighcolor(l, &a, &b, &c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({4, 5, 6}));
    kq_light_getlensflareangle(l, &a, &b);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 8191);
    EXPECT_EQ(kq_light_getradius(l), -3.5f);
    // The number behind kq_light_animpulse, which full() stored.
    EXPECT_EQ(kq_light_getanimtype(l), 3);
    EXPECT_EQ(kq_light_getanimfrequency(l), 12);
    EXPECT_EQ(kq_light_getcurrentsector(l), 4);
    EXPECT_STREQ(kq_light_gethalomaterialname(l), "halo.png");
    // The getter hands out the buffer inside the light, not a copy, so the pointer is good only
    // while the light lives and changes with the next set.
    EXPECT_EQ(kq_light_gethalomaterialname(l), l->halomaterialname);
    EXPECT_EQ(kq_light_gethalomaterial(l), 2);
    EXPECT_EQ(kq_light_gethaloradius(l), 16.0f);
    EXPECT_EQ(kq_light_gethalodistance(l), 400.0f);
    EXPECT_STREQ(kq_light_getlensflarematerialname(l), "flare.png");
    EXPECT_EQ(kq_light_getlensflarematerial(l), 3);
    EXPECT_EQ(kq_light_getlensflareradius(l), 32.0f);
    kq_light_free(l);
}

TEST(kq_light, names_are_cut_to_their_buffers)
{
    kq_tlight *l = kq_light_new();
    const std::string hundred(100, 'h');
    kq_light_sethalomaterialname(l, hundred.c_str());
    // The buffer has 64 bytes and one goes to the terminator, so 63 of the 100 characters stay.
    EXPECT_EQ(std::string(kq_light_gethalomaterialname(l)), std::string(63, 'h'));
    // The edge case: 64 characters would fill the buffer exactly and leave no room for the
    // terminator, so the last one is dropped.
    kq_light_setlensflarematerialname(l, std::string(64, 'f').c_str());
    EXPECT_EQ(std::string(kq_light_getlensflarematerialname(l)), std::string(63, 'f'));
    // The byte after the lens-flare name is the next field, untouched.
    EXPECT_EQ(kq_light_getlensflarematerial(l), 0);
    // An empty string clears the name that was there; it is not ignored like a null sheet.
    kq_light_sethalomaterialname(l, "");
    EXPECT_STREQ(kq_light_gethalomaterialname(l), "");
    // The light's own name has a larger buffer of 512 bytes, so 600 characters are cut to 511.
    kq_light_setname(l, std::string(600, 'n').c_str());
    EXPECT_EQ(std::string(kq_light_getname(l)), std::string(511, 'n'));
    kq_light_free(l);
}

TEST(kq_light, free_drops_one_holder_and_the_last_release_calls_the_owner)
{
    int owner = 0;
    released = 0;
    kq_tlight *l = kq_light_new();
    kq_light_setfield(l, sheet("k", "v"));
    EXPECT_EQ(kq_light_setparentclass(l, &owner, countrelease), l);
    EXPECT_EQ(kq_light_getparentclass(l), &owner);
    // There are now two holders, which the count shows as 1.
    EXPECT_EQ(kq_light_addref(l), l);
    EXPECT_EQ(kq_light_getref(l), 1);
    // The first free returns 0, the count that is left. The light stays whole and the owner is not
    // called yet.
    EXPECT_EQ(kq_light_free(l), 0);
    EXPECT_EQ(owner, 0);
    // Reading the sheet through the light shows that the first free released nothing the light
    // holds.
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_light_getfield(l), "k"), "v");
    // No holder is left after this, so the light must not be touched again. The owner callback
    // runs during this call, exactly once.
    EXPECT_EQ(kq_light_free(l), -1);
    EXPECT_EQ(owner, 1);
    EXPECT_EQ(released, 1);
}

TEST(kq_light, a_copy_is_deep_and_has_no_owner)
{
    int owner = 0;
    kq_tlight *src = full();
    kq_light_setparentclass(src, &owner, countrelease);
    // Gives the source a count of 1, so that a copied count would be noticed. It is also why the
    // source is freed twice below.
    kq_light_addref(src);
    kq_tlight *copy = kq_light_copy(src);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(kq_light_getparentclass(copy), nullptr);
    EXPECT_EQ(copy->parentcallback, nullptr);
    EXPECT_EQ(kq_light_getref(copy), 0);
    EXPECT_NE(kq_light_getfield(copy), kq_light_getfield(src));
    kq_light_free(src);
    kq_light_free(src);
    EXPECT_EQ(owner, 1);
    // The source is gone by now, so these reads succeed only if the copy has its own sheet and
    // strings.
    EXPECT_STREQ(kq_light_getname(copy), "torch");
    EXPECT_EQ(copy->flags, 0x1Au);
    EXPECT_EQ(copy->animstate, 77);
    EXPECT_EQ(copy->posx, 7.0f);
    EXPECT_EQ(copy->firstposz, 3.25f);
    EXPECT_STREQ(kq_light_getlensflarematerialname(copy), "flare.png");
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_light_getfield(copy), "flicker"), "3");
    EXPECT_EQ(kq_light_free(copy), -1);
    // The copy has no callback, so freeing it must leave the owner's count where the source put
    // it.
    EXPECT_EQ(owner, 1);
    EXPECT_EQ(kq_light_copy(nullptr), nullptr);
}

TEST(kq_light, merge_takes_placement_and_colour_and_keeps_animation_halo_and_flare)
{
    kq_tlight *src = full();
    kq_tlight *dst = kq_light_new();
    kq_tfield *old = sheet("old", "1");
    kq_light_setfield(dst, old);
    // 99 and 5 differ from the 12 and 77 in the source, so a merge that carried animation over
    // would be seen.
    kq_light_setanimfrequency(dst, 99);
    dst->animstate = 5;
    kq_light_merge(dst, src);
    EXPECT_STREQ(kq_light_getname(dst), "torch");
    EXPECT_EQ(dst->flags, 0x1Au);
    // The target gets its own copy of the sheet. Sharing one would have both lights free it at the
    // end.
    EXPECT_NE(kq_light_getfield(dst), kq_light_getfield(src));
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_light_getfield(dst), "flicker"), "3");
    EXPECT_EQ(dst->firstposx, 1.5f);
    EXPECT_EQ(dst->posz, 9.0f);
    EXPECT_EQ(dst->radius, 250.0f);
    EXPECT_EQ(dst->blue, 30);
    EXPECT_EQ(dst->currentsector, 4);
    // The source has type 3 here. The target keeps the 0 it was created with, and the halo and
    // flare fields below behave alike.
    EXPECT_EQ(dst->animtype, 0);
    EXPECT_EQ(dst->animlowred, 0);
    EXPECT_EQ(dst->animfrequency, 99);
    EXPECT_EQ(dst->animstate, 5);
    EXPECT_STREQ(kq_light_gethalomaterialname(dst), "");
    EXPECT_EQ(dst->halomaterial, 0);
    EXPECT_EQ(dst->haloradius, 0.0f);
    EXPECT_STREQ(kq_light_getlensflarematerialname(dst), "");
    EXPECT_EQ(dst->lensflareangley, 0);
    // The old sheet is let go, not freed: the caller still owns it.
    EXPECT_STREQ(kq_field_getnamedkeyvalue(old, "old"), "1");
    kq_field_free(old);
    // With either side null the merge does nothing, so the target still has the name it took
    // before.
    kq_light_merge(nullptr, src);
    kq_light_merge(dst, nullptr);
    EXPECT_STREQ(kq_light_getname(dst), "torch");
    kq_light_free(src);
    kq_light_free(dst);
}

TEST(kq_light, every_accessor_answers_a_null_light_without_touching_it)
{
    EXPECT_EQ(kq_light_getparentclass(nullptr), nullptr);
    // The address is only a placeholder: without a light nothing is stored and the callback never
    // runs.
    EXPECT_EQ(kq_light_setparentclass(nullptr, &released, countrelease), nullptr);
    EXPECT_EQ(kq_light_getradius(nullptr), 0.0f);
    // A new light reports sector 0, so null needs a different answer.
    EXPECT_EQ(kq_light_getcurrentsector(nullptr), -1);
    // Gives 0 and not -1, so a caller that waits for -1 does not take a null light for a last
    // release.
    EXPECT_EQ(kq_light_free(nullptr), 0);
    EXPECT_EQ(kq_light_getref(nullptr), 0);
    EXPECT_EQ(kq_light_getname(nullptr), nullptr);
    EXPECT_EQ(kq_light_getfield(nullptr), nullptr);
    EXPECT_EQ(kq_light_gethalomaterialname(nullptr), nullptr);
    EXPECT_EQ(kq_light_getlensflarematerialname(nullptr), nullptr);
    kq_tfield *f = kq_field_new();
    // A null light does not take the sheet over, so the test still has to free it.
    EXPECT_EQ(kq_light_setfield(nullptr, f), nullptr);
    kq_field_free(f);
    // Wrapping each call in a lambda gives setters with different parameters one type, so a single
    // loop can check them. The index in the failure message tells which entry broke.
    const std::vector<std::function<kq_tlight *()>> setters = {
        [] { return kq_light_addref(nullptr); },
        [] { return kq_light_setname(nullptr, "x"); },
        [] { return kq_light_enable(nullptr); },
        [] { return kq_light_disable(nullptr); },
        [] { return kq_light_setworld(nullptr); },
        [] { return kq_light_unsetworld(nullptr); },
        [] { return kq_light_setactor(nullptr); },
        [] { return kq_light_unsetactor(nullptr); },
        [] { return kq_light_setshadow(nullptr); },
        [] { return kq_light_unsetshadow(nullptr); },
        [] { return kq_light_setambient(nullptr); },
        [] { return kq_light_unsetambient(nullptr); },
        [] { return kq_light_setfirstpos(nullptr, 1, 2, 3); },
        [] { return kq_light_setpos(nullptr, 1, 2, 3); },
        [] { return kq_light_setradius(nullptr, 1); },
        [] { return kq_light_setcolor(nullptr, 1, 2, 3); },
        [] { return kq_light_setanimtype(nullptr, 1); },
        [] { return kq_light_setanimlowcolor(nullptr, 1, 2, 3); },
        [] { return kq_light_setanimhighcolor(nullptr, 1, 2, 3); },
        [] { return kq_light_setanimfrequency(nullptr, 1); },
        [] { return kq_light_sethalomaterialname(nullptr, "x"); },
        [] { return kq_light_sethalomaterial(nullptr, 1); },
        [] { return kq_light_sethaloradius(nullptr, 1); },
        [] { return kq_light_sethalodistance(nullptr, 1); },
        [] { return kq_light_setlensflarematerialname(nullptr, "x"); },
        [] { return kq_light_setlensflarematerial(nullptr, 1); },
        [] { return kq_light_setlensflareradius(nullptr, 1); },
        [] { return kq_light_setlensflareangle(nullptr, 1, 2); },
    };
    for (size_t i = 0; i < setters.size(); i++)
        EXPECT_EQ(setters[i](), nullptr) << "setter " << i;
    // Integer answers are turned into floats so that both kinds of getter fit in one list.
    const std::vector<std::function<float()>> getters = {
        [] { return float(kq_light_isenabled(nullptr)); },
        [] { return float(kq_light_isworld(nullptr)); },
        [] { return float(kq_light_isactor(nullptr)); },
        [] { return float(kq_light_isshadow(nullptr)); },
        [] { return float(kq_light_isambient(nullptr)); },
        [] { return float(kq_light_getanimtype(nullptr)); },
        [] { return float(kq_light_getanimfrequency(nullptr)); },
        [] { return float(kq_light_gethalomaterial(nullptr)); },
        [] { return kq_light_gethaloradius(nullptr); },
        [] { return kq_light_gethalodistance(nullptr); },
        [] { return float(kq_light_getlensflarematerial(nullptr)); },
        [] { return kq_light_getlensflareradius(nullptr); },
    };
    for (size_t i = 0; i < getters.size(); i++)
        EXPECT_EQ(getters[i](), 0.0f) << "getter " << i;
    using get3f = void (*)(kq_tlight *, float *, float *, float *);
    for (get3f get : {get3f(kq_light_getfirstpos), get3f(kq_light_getpos)}) {
        // Filled with 5 because the getters must write zeros even without a light; skipped outputs
        // would keep the 5.
        float v[3] = {5, 5, 5};
        get(nullptr, &v[0], &v[1], &v[2]);
        EXPECT_EQ(std::vector<float>(v, v + 3), std::vector<float>({0, 0, 0}));
    }
    using get3i = void (*)(kq_tlight *, int *, int *, int *);
    for (get3i get : {get3i(kq_light_getcolor), get3i(kq_light_getanimlowcolor), get3i(kq_light_getanimhighcolor)}) {
        int v[3] = {5, 5, 5};
        get(nullptr, &v[0], &v[1], &v[2]);
        EXPECT_EQ(std::vector<int>(v, v + 3), std::vector<int>({0, 0, 0}));
    }
    int a = 5, b = 5;
    kq_light_getlensflareangle(nullptr, &a, &b);
    // Outputs left unwritten would add up to 10.
    EXPECT_EQ(a + b, 0);
}

// ---- light files ----

using LightFile = kq_chunkfilecapturetest;

TEST_F(LightFile, a_saved_light_loads_with_all_but_its_position_and_material_indexes)
{
    kq_tlight *l = full();
    ASSERT_EQ(kq_light_save(l, "torch.lgh"), 0);
    // Saving puts the light back at its placed position.
    EXPECT_EQ(l->posx, 1.5f);
    EXPECT_EQ(l->posz, 3.25f);
    kq_tlight *r = kq_light_load("torch.lgh");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(kq_light_getname(r), "torch");
    EXPECT_EQ(r->flags, 0x1Au);
    EXPECT_EQ(r->firstposx, 1.5f);
    EXPECT_EQ(r->firstposy, -2.0f);
    EXPECT_EQ(r->firstposz, 3.25f);
    // Only the placed position is restored. The current one stays at the origin, so whoever loads
    // a light has to place it before use.
    EXPECT_EQ(r->posx + r->posy + r->posz, 0.0f);
    EXPECT_EQ(r->radius, 250.0f);
    // Packs the colour into one number, 102030, so one comparison covers the three channels.
    EXPECT_EQ(r->red * 10000 + r->green * 100 + r->blue, 10 * 10000 + 20 * 100 + 30);
    EXPECT_EQ(r->animtype, kq_light_animpulse);
    EXPECT_EQ(r->animlowblue, 3);
    EXPECT_EQ(r->animhighred, 4);
    EXPECT_EQ(r->animfrequency, 12);
    EXPECT_STREQ(kq_light_gethalomaterialname(r), "halo.png");
    EXPECT_EQ(r->haloradius, 16.0f);
    EXPECT_EQ(r->halodistance, 400.0f);
    EXPECT_STREQ(kq_light_getlensflarematerialname(r), "flare.png");
    EXPECT_EQ(r->lensflareradius, 32.0f);
    EXPECT_EQ(r->lensflareanglex, 100);
    EXPECT_EQ(r->lensflareangley, 8191);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_light_getfield(r), "flicker"), "3");
    // The saved light had 2 and 3 as material indexes, 4 as sector and 77 as animation state. The
    // file brings back the material names but not these values, so the indexes have to be found
    // again.
    EXPECT_EQ(r->halomaterial, 0);
    EXPECT_EQ(r->lensflarematerial, 0);
    EXPECT_EQ(r->currentsector, 0);
    EXPECT_EQ(r->animstate, 0);
    kq_light_free(r);
    kq_light_free(l);
}

TEST_F(LightFile, a_failed_save_keeps_the_old_file_and_gives_minus_one)
{
    kq_tlight *small = kq_light_new();
    // A plain light goes in first, so the old contents differ from what the later save of full()
    // would write.
    ASSERT_EQ(kq_light_save(small, "kept.lgh"), 0);
    const std::string before = readall("kept.lgh");
    kq_tlight *l = full();
    kq_driver_setwritelimit(2); // every value written short
    EXPECT_EQ(kq_light_save(l, "kept.lgh"), -1);
    // Lifts the limit again, so that it affects neither the rest of this test nor a later one.
    kq_driver_setwritelimit(-1);
    EXPECT_EQ(readall("kept.lgh"), before);
    // A failed save must not leave its temporary file behind.
    EXPECT_FALSE(std::filesystem::exists("kept.lgh.tmp"));
    // A null light is refused before the existing file is harmed.
    EXPECT_EQ(kq_light_save(nullptr, "kept.lgh"), -1);
    EXPECT_EQ(readall("kept.lgh"), before);
    kq_light_free(l);
    kq_light_free(small);
}

TEST_F(LightFile, a_missing_or_empty_file_loads_nothing)
{
    // A file that exists but holds no bytes is a different case from one that is not there; both
    // give null.
    writeall("empty.lgh", "");
    EXPECT_EQ(kq_light_load("empty.lgh"), nullptr);
    EXPECT_EQ(kq_light_load("missing.lgh"), nullptr);
    // Both failures are silent. If something was printed, the captured lines are shown in the
    // failure.
    EXPECT_TRUE(capture.console.empty()) << testing::PrintToString(capture.console);
}

// Names longer than their 64-byte fields, as another writer may store them.
TEST_F(LightFile, halo_and_flare_names_of_100_characters_keep_63_and_the_values_after_them)
{
    int file = -1;
    kq_file_open("long.lgh", &file, 0);
    ASSERT_GE(file, 0);
    // Chunks nest: HALO and FLAR are opened inside LIGH and closed before it, so each open needs
    // its own close in reverse order.
    kq_filechunck_openwrite(file, "LIGH");
    kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
    kq_filechunck_openwrite(file, "HALO");
    // The values go in the order the loader takes them: name, radius, distance.
    kq_filechunck_writepackedstring(file, std::string(100, 'h').c_str());
    kq_filechunck_writefloat32(file, 6.5f);
    kq_filechunck_writefloat32(file, 70.0f);
    kq_filechunck_close(file);
    kq_filechunck_openwrite(file, "FLAR");
    // Here the order is name, radius and then the two angles, the second negative to check that
    // the sign survives.
    kq_filechunck_writepackedstring(file, std::string(100, 'f').c_str());
    kq_filechunck_writefloat32(file, 2.5f);
    kq_filechunck_writeint32(file, 11);
    kq_filechunck_writeint32(file, -12);
    kq_filechunck_close(file);
    kq_filechunck_close(file);
    kq_file_close(file);
    kq_tlight *r = kq_light_load("long.lgh");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->halomaterialname), std::string(63, 'h'));
    EXPECT_EQ(std::string(r->lensflarematerialname), std::string(63, 'f'));
    // A name copied past its 64 bytes would spill into the fields behind it, and these would no
    // longer be 0.
    EXPECT_EQ(r->halomaterial, 0);
    EXPECT_EQ(r->lensflarematerial, 0);
    // These values are right only if the loader steps over all 100 stored characters. Stopping
    // after the 63 it keeps would read the radius out of the middle of the name.
    EXPECT_EQ(r->haloradius, 6.5f);
    EXPECT_EQ(r->halodistance, 70.0f);
    EXPECT_EQ(r->lensflareradius, 2.5f);
    EXPECT_EQ(r->lensflareanglex, 11);
    EXPECT_EQ(r->lensflareangley, -12);
    // A light of only a version: radius and colour 0, not the defaults.
    EXPECT_EQ(r->radius, 0.0f);
    EXPECT_EQ(r->red + r->green + r->blue, 0);
    kq_light_free(r);
}

} // namespace
