#ifndef KQ_TESTPRESENT_H
#define KQ_TESTPRESENT_H

// The null present: OpenGL modes open no window, and every present keeps a
// copy of the frame here. Install it after the hooks it joins (kq_testhooks
// or kq_testhost), which replace the whole hook record.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct kq_ttestframe {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels; // RGB565, rows top-down
};

class kq_testpresent {
public:
    kq_testpresent();
    ~kq_testpresent();
    kq_testpresent(const kq_testpresent &) = delete;
    kq_testpresent &operator=(const kq_testpresent &) = delete;

    std::vector<kq_ttestframe> frames;
    // When not empty, only the presents of these numbers (0 the first) are
    // kept: a long run holds a few frames, not all of them.
    std::vector<size_t> only;
    size_t count = 0; // presents seen
};

// Writes the frame as <TMPDIR>/<name>.png for a look; returns the path.
std::string kq_testpresent_writepng(const kq_ttestframe &frame, const char *name);
// The standard CRC-32 of the frame's pixel bytes.
uint32_t kq_testpresent_crc(const kq_ttestframe &frame);
// Passes when the frame's CRC-32 is crc; otherwise writes the frame as
// <TMPDIR>/<name>.png for a look and fails with both values.
::testing::AssertionResult kq_testpresent_checkcrc(const kq_ttestframe &frame, uint32_t crc, const char *name);

#endif
