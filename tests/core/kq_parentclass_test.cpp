/*
 * Checks the reference count and owner callback that shared objects carry in a common header,
 * first on a bare header and then through two container types that use it. A new object has a
 * count of 0, so it takes one more free than addrefs to destroy it. The callback runs at
 * destruction and only when an owner is set; a counter and the last value passed record it, and
 * the fixture resets both before each test.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include "kq_fifo.h"
#include "kq_lowmem.h"
#include "kq_parentclass.h"
#include "kq_sys.h"
#include "kq_xarray.h"

namespace {

int callbacks = 0;
void *seen = nullptr;
void countparent(void *value)
{
    callbacks++;
    seen = value;
}

class ParentclassTest : public kq_heaptest {
protected:
    void SetUp() override
    {
        kq_heaptest::SetUp();
        callbacks = 0;
        seen = nullptr;
    }
};

} // namespace

TEST_F(ParentclassTest, HeaderHelpers)
{
    kq_tparentclass header{};
    EXPECT_EQ(kq_parentclass_getref(&header), 0);
    EXPECT_EQ(kq_parentclass_getparentclass(&header), nullptr);
    kq_parentclass_addref(&header);
    kq_parentclass_addref(&header);
    // Release returns the count after lowering it: two addrefs give 2, then 1, 0 and -1. Only -1
    // means that the last holder has let go.
    EXPECT_EQ(kq_parentclass_release(&header), 1);
    EXPECT_EQ(kq_parentclass_release(&header), 0);
    EXPECT_EQ(kq_parentclass_release(&header), -1);
    // No owner: no callback even when one is stored.
    header.parentcallback = countparent;
    kq_parentclass_notify(&header);
    EXPECT_EQ(callbacks, 0);
    // The cast gives the null pointer a definite type for the call; a null header counts as 0 and
    // gains no reference.
    EXPECT_EQ(kq_parentclass_getref(static_cast<kq_tparentclass *>(nullptr)), 0);
    EXPECT_EQ(kq_parentclass_addref(static_cast<kq_tparentclass *>(nullptr)), nullptr);
}

// Two addrefs, then three releases: the third destroys and calls back once.
TEST_F(ParentclassTest, TwoAddrefsThenThreeFrees)
{
    int owner = 0;
    kq_tfifo *fifo = kq_fifo_new(2);
    kq_fifo_setparentclass(fifo, &owner, countparent);
    kq_fifo_addref(fifo);
    kq_fifo_addref(fifo);
    EXPECT_EQ(kq_fifo_free(fifo), 1);
    EXPECT_EQ(kq_fifo_free(fifo), 0);
    EXPECT_EQ(callbacks, 0);
    // The count is 0 here, so this free takes it below zero, destroys the object and passes the
    // owner to the callback.
    kq_fifo_free(fifo);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(seen, &owner);

    kq_txarray *xa = kq_xarray_newarray(4);
    kq_xarray_setparentclass(xa, &owner, countparent);
    EXPECT_EQ(kq_xarray_addref(xa), 1);
    EXPECT_EQ(kq_xarray_addref(xa), 2);
    kq_xarray_free(xa);
    kq_xarray_free(xa);
    // Still 1 from the fifo above: the array has lost only its two added references.
    EXPECT_EQ(callbacks, 1);
    kq_xarray_free(xa);
    EXPECT_EQ(callbacks, 2);
}

TEST_F(ParentclassTest, NoOwnerNoCallback)
{
    kq_tfifo *fifo = kq_fifo_new(2);
    // A callback without an owner is stored but must not run when the object goes.
    kq_fifo_setparentclass(fifo, nullptr, countparent);
    kq_fifo_free(fifo);
    EXPECT_EQ(callbacks, 0);
}
