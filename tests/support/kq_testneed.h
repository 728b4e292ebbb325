#ifndef KQ_TESTNEED_H
#define KQ_TESTNEED_H

// A window or OpenGL test without what it needs fails: CTest gives every
// window test a virtual display of its own, so a missing one is a broken
// run, and a skip would count as a pass. KQ_TEST_ALLOWSKIP=1 lets it skip
// (a run by hand on a machine without a display server).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool kq_testallowskip()
{
    const char *v = std::getenv("KQ_TEST_ALLOWSKIP");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

inline bool kq_testhasdisplay()
{
    const char *v = std::getenv("DISPLAY");
    return v != nullptr && v[0] != 0;
}

// Returns from the calling test or SetUp when the condition does not hold.
#define KQ_TEST_NEED(have, why)                                                                                     \
    do {                                                                                                           \
        if (!(have)) {                                                                                             \
            if (kq_testallowskip())                                                                                \
                GTEST_SKIP() << why;                                                                               \
            FAIL() << why << " (KQ_TEST_ALLOWSKIP=1 skips)";                                                       \
        }                                                                                                          \
    } while (0)

#define KQ_TEST_NEEDDISPLAY() KQ_TEST_NEED(kq_testhasdisplay(), "no display")

#endif
