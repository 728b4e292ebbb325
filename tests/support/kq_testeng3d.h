#ifndef KQ_TESTENG3D_H
#define KQ_TESTENG3D_H

// The 3D pipeline in a 640 x 480 console mode with a recording back end in
// place of the software column: every back-end call is kept in order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_eng3d.h"
#include "kq_testhooks.h"

// One back-end call: shader (material, type, count = double-sided), begin
// (count), vertex (value: x, y, depth, a, r, g, b, u, v), or its name alone.
struct kq_teng3dcall {
    std::string name;
    int type = 0;
    int count = 0;
    kq_tmaterial3d *material = nullptr;
    float value[9] = {};
};
extern std::vector<kq_teng3dcall> kq_testeng3d_calls;
extern const kq_teng3dbackend kq_testeng3d_recorder;

class kq_testeng3d : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Installs the pipeline and puts the recorder in as its back end.
    void install(uint32_t flags = 0, int budget = 10);
    // The fatal reports printed so far.
    std::vector<std::string> messages() const;
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
    int blocks = 0;
};

#endif
