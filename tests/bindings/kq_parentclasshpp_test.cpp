/*
 * Runs the same five tests over four record classes, each described by a small case struct that
 * names the wrapper type and says how its plain record is made and released. A wrapper object is
 * tied to its record by a pair kept there, a value and a callback, and the tests check who sets
 * that pair, who may use it and when the object goes. The fixture compares the live heap blocks
 * before and after each test, so an object that outlives its record fails in TearDown.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "kq_bitmap.h"
#include "kq_bitmap.hpp"
#include "kq_field.h"
#include "kq_field.hpp"
#include "kq_mem.h"
#include "kq_parentclass.hpp"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_stream.hpp"
#include "kq_testfixtures.h"
#include "kq_xarray.h"
#include "kq_xarray.hpp"

// The life rules every object of the object interface shares, over each
// class with a shareable record.

namespace {

// How each class's record is made and released by the plain operations.
struct xarraycase {
    using W = kq_xarray;
    static kq_txarray *make() { return kq_xarray_newarraydebug(4, __FILE__, __LINE__); }
    static void release(kq_txarray *r) { kq_xarray_freedebug(r, __FILE__, __LINE__); }
    // What the third free in the last test must return. Here it is 0, the same as for the free
    // before it, while the field and bitmap cases give -1. streamcase has no such value because
    // that test takes another branch for it.
    static constexpr int lastfree = 0;
};

struct fieldcase {
    using W = kq_field;
    static kq_tfield *make() { return kq_field_new(); }
    static void release(kq_tfield *r) { kq_field_free(r); }
    static constexpr int lastfree = -1;
};

struct bitmapcase {
    using W = kq_bitmap;
    static kq_tbitmap *make() { return kq_bitmap_create("b", 2, 2, 16); }
    static void release(kq_tbitmap *r) { kq_bitmap_free(r); }
    static constexpr int lastfree = -1;
};

// Streams pool on free: their release is the purge.
struct streamcase {
    using W = kq_stream;
    static kq_tstream *make() { return kq_stream_new(); }
    static void release(kq_tstream *r)
    {
        kq_stream_free(r);
        kq_stream_purgeall();
    }
};

// Sets the pair wherever the record keeps it.
template <typename R> void setpair(R *record, void *value, kq_tparentcallback callback)
{
    // Decided at compile time: a record with a parent member passes that member's address, another
    // record passes itself. Only the chosen branch is instantiated, so the other need not compile
    // for that record.
    if constexpr (requires { record->parent.parentvalue; })
        kq_parentclass_setparentclass(&record->parent, value, callback);
    else
        kq_parentclass_setparentclass(record, value, callback);
}

int foreigncalls = 0;
void foreign(void *)
{
    foreigncalls++;
}

template <typename C> class kq_parentclasshpp : public kq_scratchheaptest {
protected:
    int baseline = 0;
    void SetUp() override
    {
        kq_scratchheaptest::SetUp();
        kq_bitmap_install();
        kq_stream_install();
        // Every block from the heap, so that liveblocks counts the objects.
        kq_mem_nofreelist();
        foreigncalls = 0;
        // Taken last, so that blocks the installs allocate belong to the baseline; for the same
        // reason TearDown compares before it uninstalls the streams.
        baseline = liveblocks();
    }
    void TearDown() override
    {
        kq_stream_purgeall();
        kq_scratchbuffer_purge();
        EXPECT_EQ(liveblocks(), baseline) << "every object and record released";
        kq_stream_uninstall();
        kq_mem_usefreelist();
        kq_scratchheaptest::TearDown();
    }
};

using kq_allclasses = ::testing::Types<xarraycase, fieldcase, bitmapcase, streamcase>;
TYPED_TEST_SUITE(kq_parentclasshpp, kq_allclasses);

TYPED_TEST(kq_parentclasshpp, an_object_is_its_record_pointer_alone)
{
    using W = typename TypeParam::W;
    // A second data member or a virtual function would make the wrapper larger than one pointer
    // and stop the build here.
    static_assert(sizeof(W) == sizeof(void *));
    auto *record = TypeParam::make();
    W local(record);
    EXPECT_EQ(local.getbaseclass(), record);
    EXPECT_EQ(kq_parentclass_getvalue(record), &local);
    EXPECT_EQ(kq_parentclass_getcallback(record), &W::deleteclass);
    // The object lives on the stack, so the pair is cleared before the release; otherwise
    // deleteclass would be handed the address of a local.
    local.setparentclass(nullptr, nullptr);
    TypeParam::release(record);
}

TYPED_TEST(kq_parentclasshpp, null_gives_null_without_a_block)
{
    using W = typename TypeParam::W;
    EXPECT_EQ(W::getparentclass(nullptr), nullptr);
    EXPECT_EQ(liveblocks(), this->baseline);
    EXPECT_EQ(kq_parentwrapper<W>::base(nullptr), nullptr);
}

TYPED_TEST(kq_parentclasshpp, twice_on_one_record_gives_one_object)
{
    using W = typename TypeParam::W;
    auto *record = TypeParam::make();
    // Counted with the record already made, so the one extra block below can only be the object.
    const int withrecord = liveblocks();
    W *first = W::getparentclass(record);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(W::getparentclass(record), first);
    EXPECT_EQ(liveblocks(), withrecord + 1) << "one object for two calls";
    EXPECT_EQ(first->getbaseclass(), record);
    EXPECT_EQ(kq_parentclass_getvalue(record), first);
    EXPECT_EQ(kq_parentclass_getcallback(record), &W::deleteclass);
    TypeParam::release(record);
    EXPECT_EQ(liveblocks(), this->baseline) << "the object went with its record";
}

// A pair another owner set is not an object, even one naming another
// class's deleteclass: no call through it, no allocation, the pair stays.
TYPED_TEST(kq_parentclasshpp, a_foreign_pair_gives_null_and_stays)
{
    using W = typename TypeParam::W;
    using other = std::conditional_t<std::is_same_v<W, kq_xarray>, kq_field, kq_xarray>;
    int token = 0;
    // A plain function, no callback beside a set value, and another class's deleteclass: a test
    // for a non-null value would take all three for objects, so the callback has to match W's own.
    for (kq_tparentcallback callback : {&foreign, static_cast<kq_tparentcallback>(nullptr), &other::deleteclass}) {
        auto *record = TypeParam::make();
        const int withrecord = liveblocks();
        setpair(record, &token, callback);
        EXPECT_EQ(W::getparentclass(record), nullptr);
        EXPECT_EQ(kq_parentclass_getvalue(record), &token);
        EXPECT_EQ(kq_parentclass_getcallback(record), callback);
        EXPECT_EQ(liveblocks(), withrecord);
        EXPECT_EQ(foreigncalls, 0);
        // Cleared before the release, so that no callback is handed the token as if it were an
        // object.
        setpair(record, nullptr, nullptr);
        TypeParam::release(record);
    }
    EXPECT_EQ(token, 0);
}

TYPED_TEST(kq_parentclasshpp, two_addrefs_then_the_third_free_releases_both)
{
    using W = typename TypeParam::W;
    if constexpr (std::is_same_v<TypeParam, streamcase>) {
        // A stream's free pools it whatever its count; the purge releases both.
        W *object = W::newstream();
        object->addref();
        object->addref();
        object->free();
        EXPECT_EQ(object->getref(), 2);
        EXPECT_EQ(kq_parentclass_getvalue(object->getbaseclass()), object);
        kq_stream_purgeall();
        EXPECT_EQ(liveblocks(), this->baseline) << "record and object released by the purge";
    } else {
        W *object = W::getparentclass(TypeParam::make());
        ASSERT_NE(object, nullptr);
        const int alive = liveblocks();
        // The count starts at 0: two addrefs make 2, and the frees return 1, then 0, then lastfree
        // as the record goes.
        object->addref();
        object->addref();
        EXPECT_EQ(object->getref(), 2);
        EXPECT_EQ(object->free(), 1);
        EXPECT_EQ(object->free(), 0);
        EXPECT_EQ(liveblocks(), alive) << "one holder left, object and record intact";
        EXPECT_EQ(kq_parentclass_getvalue(object->getbaseclass()), object);
        EXPECT_EQ(object->free(), TypeParam::lastfree);
        EXPECT_EQ(liveblocks(), this->baseline) << "record and object released by the third free";
    }
}

} // namespace
