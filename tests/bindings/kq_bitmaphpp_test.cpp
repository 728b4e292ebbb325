/*
 * Tests the C++ bitmap object that stands over a C bitmap record. The two are linked through the
 * record's parentvalue and parentcallback, and they share one reference count kept with the
 * record. Most checks work by counting live heap blocks: a record takes three and its object one,
 * so a missing or doubled release shows as a wrong count. The fixture reads the baseline before a
 * test and compares it again afterwards, so a test has to release what it made.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kq_bitmap.h"
#include "kq_bitmap.hpp"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_testfixtures.h"

namespace {

// Every block from the heap, so that liveblocks counts objects and records.
class kq_bitmaphpp : public kq_scratchheaptest {
protected:
    int baseline = 0;
    void SetUp() override
    {
        kq_scratchheaptest::SetUp();
        kq_bitmap_install();
        kq_mem_nofreelist();
        // Read last, so blocks allocated by the install belong to the baseline and do not look
        // like a leak.
        baseline = liveblocks();
    }
    void TearDown() override
    {
        kq_scratchbuffer_purge(); // the measure's working buffers wait there
        EXPECT_EQ(liveblocks(), baseline) << "every object and record released";
        kq_mem_usefreelist();
        kq_scratchheaptest::TearDown();
    }
};

// A record holds itself, its palette and its picture.
constexpr int kRecordBlocks = 3;

// The first call finds no parent on the record, makes an object and binds it; the second call
// finds it in parentvalue and returns it. The block count therefore grows by one only, from 3 to 4
// over the baseline.
TEST_F(kq_bitmaphpp, getparentclass_gives_the_records_one_object_and_null_for_null)
{
    EXPECT_EQ(kq_bitmap::getparentclass(nullptr), nullptr);
    kq_tbitmap *record = kq_bitmap_create("r", 4, 4, 16);
    ASSERT_EQ(liveblocks(), baseline + kRecordBlocks);
    kq_bitmap *first = kq_bitmap::getparentclass(record);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(kq_bitmap::getparentclass(record), first);
    EXPECT_EQ(liveblocks(), baseline + kRecordBlocks + 1) << "one object for two calls";
    EXPECT_EQ(first->getbaseclass(), record);
    EXPECT_EQ(record->parentvalue, first);
    EXPECT_EQ(record->parentcallback, &kq_bitmap::deleteclass);
    // The count starts at 0 for one holder, so a free without an earlier addref is already the
    // last one and returns -1.
    EXPECT_EQ(first->free(), -1);
}

TEST_F(kq_bitmaphpp, the_last_free_releases_record_and_object_once)
{
    kq_bitmap *b = kq_bitmap::create("c", 8, 4, 24);
    ASSERT_NE(b, nullptr);
    const int alive = baseline + kRecordBlocks + 1;
    EXPECT_EQ(liveblocks(), alive);
    // addref returns the record, not the object, and raises the count from 0 to 1. The first free
    // then gives 0 and keeps both, and the second gives -1 and releases both.
    EXPECT_EQ(b->addref(), b->getbaseclass());
    EXPECT_EQ(b->free(), 0);
    EXPECT_EQ(liveblocks(), alive) << "one holder left";
    EXPECT_EQ(b->getref(), 0);
    EXPECT_EQ(b->getbaseclass()->parentvalue, b);
    EXPECT_EQ(b->getsizex(), 8);
    EXPECT_EQ(b->free(), -1);
    EXPECT_EQ(liveblocks(), baseline) << "record and object gone with the free";
}

TEST_F(kq_bitmaphpp, copy_gives_a_new_object_over_a_new_record_and_leaves_the_first)
{
    kq_bitmap *b = kq_bitmap::create("c", 3, 3, 32);
    b->setpixel(2, 1, 10, 20, 30, 40);
    // The extra holder makes the counts differ: the copy must start at 0 while the first object
    // stays at 1.
    b->addref();
    kq_bitmap *c = b->copy();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c, b);
    ASSERT_NE(c->getbaseclass(), b->getbaseclass());
    EXPECT_EQ(c->getref(), 0);
    EXPECT_EQ(c->getbaseclass()->parentvalue, c);
    EXPECT_EQ(c->getrawpixel(2, 1), b->getrawpixel(2, 1));
    EXPECT_EQ(b->getref(), 1);
    EXPECT_EQ(b->getbaseclass()->parentvalue, b);
    // Two records of 3 blocks and two objects of 1 block make 8 over the baseline.
    EXPECT_EQ(liveblocks(), baseline + 2 * (kRecordBlocks + 1));
    c->free();
    // Freed twice because of the addref above; one free would leave its 4 blocks behind.
    b->free();
    b->free();
}

TEST_F(kq_bitmaphpp, a_failed_load_gives_null_and_allocates_nothing)
{
    using loader = kq_bitmap *(*)(const char *);
    for (loader load : {kq_bitmap::loadtga, kq_bitmap::loadbmp, kq_bitmap::loadgif, kq_bitmap::load,
                        kq_bitmap::loadall, kq_bitmap::loaddds, kq_bitmap::loadtxc}) {
        EXPECT_EQ(load("missing.tga"), nullptr);
        // Checked inside the loop, so the failure belongs to the loader that just ran.
        EXPECT_EQ(liveblocks(), baseline);
    }
}

TEST_F(kq_bitmaphpp, second_object_forms_pass_the_others_record_and_keep_this_parent)
{
    kq_bitmap *t = kq_bitmap::create("t", 2, 2, 16);
    kq_bitmap *s = kq_bitmap::create("s", 6, 5, 32);
    // Pixel 5, 4 is the last one of a 6 by 5 picture and lies outside the 2 by 2 target, so it can
    // only match after the merge has taken over the new size.
    s->setpixel(5, 4, 255, 1, 2, 3);
    kq_tbitmap *record = t->getbaseclass();
    t->merge(s);
    EXPECT_EQ(t->getbaseclass(), record);
    EXPECT_EQ(record->parentvalue, t) << "this object stays the parent";
    EXPECT_EQ(t->getsizex(), 6);
    EXPECT_EQ(t->getbitpixel(), 32);
    EXPECT_EQ(t->getrawpixel(5, 4), s->getrawpixel(5, 4));
    EXPECT_EQ(t->getquality(s, 0x7fffffff), 0);
    // The blit of the other's record, as the direct call draws it.
    kq_tbitmap *direct = kq_bitmap_create("d", 8, 8, 32);
    kq_bitmap *viaobject = kq_bitmap::create("o", 8, 8, 32);
    kq_bitmap_drawbitmapblock(direct, 1, 2, 0, 0, 6, 5, s->getbaseclass(), 0, 255, 255, 255, 255);
    viaobject->drawbitmapblock(1, 2, 0, 0, 6, 5, s, 0, 255, 255, 255, 255);
    EXPECT_EQ(std::vector<uint8_t>(direct->picture, direct->picture + direct->size),
              std::vector<uint8_t>(viaobject->getpicture(), viaobject->getpicture() + viaobject->getsize()));
    kq_bitmap_free(direct);
    viaobject->free();
    s->free();
    t->free();
}

TEST_F(kq_bitmaphpp, generators_bind_through_getparentclass)
{
    using generator = kq_bitmap *(*)();
    for (generator make : {kq_bitmap::createdummytexture, kq_bitmap::createenvmaptexture,
                           kq_bitmap::createmulmaptexture, kq_bitmap::createsubmaptexture,
                           kq_bitmap::createlightmaptexture}) {
        kq_bitmap *b = make();
        ASSERT_NE(b, nullptr);
        // An object that was not bound to its record would make getparentclass build a second one,
        // and the pointers would differ.
        EXPECT_EQ(kq_bitmap::getparentclass(b->getbaseclass()), b);
        EXPECT_GT(b->getsizex(), 0);
        EXPECT_EQ(b->free(), -1);
        EXPECT_EQ(liveblocks(), baseline);
    }
}

TEST_F(kq_bitmaphpp, the_destructor_and_a_replaced_binding_release_nothing)
{
    kq_tbitmap *record = kq_bitmap_create("r", 2, 2, 8);
    {
        kq_bitmap local(record);
        EXPECT_EQ(record->parentvalue, &local);
    }
    EXPECT_EQ(liveblocks(), baseline + kRecordBlocks) << "the record outlives the object";
    kq_bitmap *b = kq_bitmap::create("b", 2, 2, 8);
    // With the binding cleared, freeing the record no longer deletes the object. What remains is
    // the 3 blocks of the first record and the 1 block of this object, which deleteclass then
    // releases by hand.
    b->setparentclass(nullptr, nullptr);
    kq_bitmap_free(b->getbaseclass());
    EXPECT_EQ(liveblocks(), baseline + kRecordBlocks + 1) << "the object is no longer the record's";
    kq_bitmap::deleteclass(b);
    kq_bitmap::deleteclass(nullptr);
    // The binding is cleared before the free, so no callback can run with the local object that
    // has already left its scope.
    kq_bitmap_setparentclass(record, nullptr, nullptr);
    kq_bitmap_free(record);
}

TEST_F(kq_bitmaphpp, an_object_without_a_record_copies_into_another_and_forwards_null)
{
    kq_bitmap none(nullptr);
    EXPECT_EQ(none.getbaseclass(), nullptr);
    kq_bitmap *c = none.copy();
    ASSERT_NE(c, nullptr) << "copy always gives an object";
    EXPECT_EQ(c->getbaseclass(), nullptr);
    EXPECT_EQ(c->getsizex(), kq_bitmap_getsizex(nullptr));
    // With no record there is no count to bring down: free returns 0 and the object stays, so
    // deleteclass has to release it.
    EXPECT_EQ(c->free(), 0);
    EXPECT_EQ(liveblocks(), baseline + 1);
    kq_bitmap::deleteclass(c);
}

} // namespace
