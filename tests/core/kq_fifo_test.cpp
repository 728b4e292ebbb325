/*
 * Checks a ring with a fixed number of cells that gives values back in the order they went in.
 * Ints, floats, longs and pointers share the same cells, so a test has to pop with the type it
 * pushed. Results are mostly read through counts and return values, but the debug test sets the
 * read and write fields itself to empty the ring. kq_fifo_free counts down references before it
 * destroys, and the callback counter at the top shows which call did so.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <string>

#include "kq_fifo.h"
#include "kq_lowmem.h"
#include "kq_sys.h"
#include "kq_testhooks.h"

namespace {

class FifoTest : public kq_heaptest {};

int callbacks = 0;
void countparent(void *)
{
    callbacks++;
}

bool said(const kq_ttestcapture &capture, const std::string &line)
{
    for (const std::string &l : capture.console)
        if (l == line)
            return true;
    return false;
}

} // namespace

TEST_F(FifoTest, HoldsOneLessThanItsCellsAcrossTheWrap)
{
    // One cell stays unused, because equal read and write positions mean an empty ring: 4 cells
    // hold 3 values.
    kq_tfifo *fifo = kq_fifo_new(4);
    EXPECT_EQ(kq_fifo_getnbcell(fifo), 4);
    EXPECT_EQ(kq_fifo_getnbfreecell(fifo), 3);
    int next = 0, expected = 0;
    // The first round pushes 3 values and each later one 2, since one is left over from the round
    // before. That makes 11 pushes through 4 cells, so the write position wraps twice.
    for (int round = 0; round < 5; round++) {
        while (kq_fifo_getnbfreecell(fifo) > 0)
            kq_fifo_pushint(fifo, next++);
        EXPECT_EQ(kq_fifo_getnbusedcell(fifo), 3);
        EXPECT_EQ(kq_fifo_popint(fifo), expected++);
        EXPECT_EQ(kq_fifo_popint(fifo), expected++);
        EXPECT_EQ(kq_fifo_getnbusedcell(fifo), 1);
    }
    int write = kq_fifo_pushint(fifo, 99);
    EXPECT_EQ(write, fifo->write);
    kq_fifo_free(fifo);

    kq_tfifo *one = kq_fifo_new(1);
    EXPECT_EQ(kq_fifo_getnbfreecell(one), 0);
    kq_fifo_free(one);
}

TEST_F(FifoTest, ValuesKeepAllTheirBits)
{
    kq_tfifo *fifo = kq_fifo_new(8);
    int local = 0;
    kq_fifo_pushfloat(fifo, -2.75f);
    kq_fifo_pushvoid(fifo, &local);
    // This constant needs 57 bits, so a cell cut to 32 would fail here.
    kq_fifo_pushlong(fifo, 0x123456789abcdefL);
    kq_fifo_pushint(fifo, -7);
    EXPECT_EQ(kq_fifo_popfloat(fifo), -2.75f);
    EXPECT_EQ(kq_fifo_popvoid(fifo), &local);
    EXPECT_EQ(kq_fifo_poplong(fifo), 0x123456789abcdefL);
    EXPECT_EQ(kq_fifo_popint(fifo), -7);
    kq_fifo_free(fifo);
}

TEST_F(FifoTest, DebugModeReportsFullAndEmpty)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    kq_sys_setdebugmode(1);
    kq_tfifo *fifo = kq_fifo_new(2);
    kq_fifo_pushint(fifo, 1);
    EXPECT_TRUE(capture.console.empty());
    struct report {
        void (*call)(kq_tfifo *);
        const char *message;
    } reports[] = {
        {[](kq_tfifo *f) { kq_fifo_pushint(f, 2); }, "Message: kq_fifo_pushint() error!"},
        {[](kq_tfifo *f) { kq_fifo_pushfloat(f, 2); }, "Message: kq_fifo_pushfloat() error!"},
        {[](kq_tfifo *f) { kq_fifo_pushlong(f, 2); }, "Message: kq_fifo_pushlong() error!"},
        {[](kq_tfifo *f) { kq_fifo_pushvoid(f, nullptr); }, "Message: kq_fifo_pushvoid() error!"},
    };
    for (const report &r : reports) {
        // Back to empty, then one push fills the 2-cell ring, so the call under test is the one
        // that finds it full.
        fifo->read = fifo->write = 0;
        kq_fifo_pushint(fifo, 1);
        r.call(fifo);
        EXPECT_TRUE(said(capture, r.message)) << r.message;
    }
    struct popreport {
        void (*call)(kq_tfifo *);
        const char *message;
    } pops[] = {
        {[](kq_tfifo *f) { kq_fifo_popint(f); }, "Message: kq_fifo_popint() error!"},
        {[](kq_tfifo *f) { kq_fifo_popfloat(f); }, "Message: kq_fifo_popfloat() error!"},
        {[](kq_tfifo *f) { kq_fifo_poplong(f); }, "Message: kq_fifo_poplong() error!"},
        {[](kq_tfifo *f) { kq_fifo_popvoid(f); }, "Message: kq_fifo_popvoid() error!"},
    };
    for (const popreport &r : pops) {
        fifo->read = fifo->write = 0;
        r.call(fifo);
        EXPECT_TRUE(said(capture, r.message)) << r.message;
    }
    // The debug level is not tied to a ring and would carry over to later tests.
    kq_sys_setdebugmode(kq_sys_debugdefault);
    kq_fifo_free(fifo);
}

TEST_F(FifoTest, ReleaseFollowsTheReferenceCount)
{
    callbacks = 0;
    kq_tfifo *fifo = kq_fifo_new(3);
    int owner = 0;
    EXPECT_EQ(kq_fifo_setparentclass(fifo, &owner, countparent), fifo);
    EXPECT_EQ(kq_fifo_getparentclass(fifo), &owner);
    EXPECT_EQ(kq_fifo_addref(fifo), fifo);
    // A new ring counts 0 and addref makes it 1, so it takes two frees: the first only lowers the
    // count, the second destroys the ring and runs the callback.
    EXPECT_EQ(kq_fifo_getref(fifo), 1);
    EXPECT_EQ(kq_fifo_free(fifo), 0);
    EXPECT_EQ(callbacks, 0);
    kq_fifo_free(fifo);
    EXPECT_EQ(callbacks, 1);
}

TEST_F(FifoTest, BadInput)
{
    EXPECT_EQ(kq_fifo_new(0), nullptr);
    EXPECT_EQ(kq_fifo_new(-3), nullptr);
    EXPECT_EQ(kq_fifo_free(nullptr), 0);
    EXPECT_EQ(kq_fifo_getref(nullptr), 0);
    EXPECT_EQ(kq_fifo_addref(nullptr), nullptr);
    EXPECT_EQ(kq_fifo_getparentclass(nullptr), nullptr);
    EXPECT_EQ(kq_fifo_getnbusedcell(nullptr), 0);
    EXPECT_EQ(kq_fifo_pushint(nullptr, 1), 0);
    EXPECT_EQ(kq_fifo_popvoid(nullptr), nullptr);
}

// A ring is made with all its cells or not at all: 0x0fffffff cells passed
// the old test but no block holds them, and the ring was handed out with a
// null cell pointer that the first push wrote through.
TEST_F(FifoTest, CountsNoBlockHoldsGiveNoRing)
{
    // At 8 bytes a cell, 0x20000001 cells need 0x100000008 bytes, which 32 bits would cut to 8.
    for (int n : {0x20000001, 0x7fffffff, 0x0fffffff, 0x0ffffff8, 0, -1, INT32_MIN}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(kq_fifo_new(n), nullptr);
        // A refused count must leave no half-made ring behind.
        EXPECT_EQ(liveblocks(), 0);
    }
    EXPECT_EQ(kq_fifo_pushint(nullptr, 1), 0);
    EXPECT_EQ(kq_fifo_popvoid(nullptr), nullptr);
    EXPECT_EQ(kq_fifo_getnbfreecell(nullptr), 0);
    kq_tfifo *big = kq_fifo_new(1 << 20);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(kq_fifo_getnbfreecell(big), (1 << 20) - 1);
    kq_fifo_pushlong(big, 0x123456789L);
    EXPECT_EQ(kq_fifo_poplong(big), 0x123456789L);
    kq_fifo_free(big);
    EXPECT_EQ(liveblocks(), 0);
}
