#ifndef KQ_TESTWINBOX_H
#define KQ_TESTWINBOX_H

// The toolkit's test bench: the heap, a 640 x 480 screen on the null
// present, the scripted host (its frame cap fails the test instead of
// hanging), the captured console and the toolkit installed from the
// generated image. Frames are checked by CRC-32 or against golden pictures
// in tests/golden/winbox/; a mismatch writes the actual picture under TMPDIR.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kq_testhooks.h"
#include "kq_testhost.h"
#include "kq_testpresent.h"

constexpr int kq_testwinbox_width = 640;
constexpr int kq_testwinbox_height = 480;

// Installs the toolkit from the embedded image as the program does; the
// result of kq_winbox_install, -2 when the image cannot be mounted.
int kq_testwinbox_install();

// The standard CRC-32 of RGB565 pixels.
uint32_t kq_testwinbox_crc(const uint16_t *pixels, size_t count);

// Passes when the frame equals tests/golden/winbox/<name>.png (RGB565
// expanded as the driver does); otherwise writes <TMPDIR>/<name>.png and
// fails. With KQ_GOLDEN_UPDATE set in the environment the golden picture is
// written instead.
::testing::AssertionResult kq_testwinbox_checkgolden(const kq_ttestframe &frame, const char *name);
// The same against tests/golden/<folder>/<name>.png.
::testing::AssertionResult kq_testwinbox_checkgolden(const kq_ttestframe &frame, const char *folder,
                                                     const char *name);

// tests/golden/<folder>/<name>.png back in RGB565 (each channel's high
// bits, which is how it was widened); an empty frame when it cannot be read.
kq_ttestframe kq_testwinbox_golden(const char *folder, const char *name);

struct kq_twbwindow;

// One control of each type in a centred window, shown on a cleared screen
// as a person sees it: the frame, the client bitmap and the bound values.
// The caller kills the window.
kq_twbwindow *kq_testwinbox_controls();

class kq_winboxtest : public ::testing::Test {
protected:
    explicit kq_winboxtest(int framecap = 200) : framecap(framecap) {}
    void SetUp() override;
    // Fails when the test left heap blocks behind it.
    void TearDown() override;

    // The frame buffer as it stands.
    uint16_t *screen();
    std::vector<uint16_t> screencopy();
    uint32_t screencrc();
    // Every pixel from a pattern that differs along both axes.
    void fillscreen(uint32_t seed = 0);
    // Presents one frame through the driver and returns what was shown.
    const kq_ttestframe &present();

    kq_ttestcapture capture;
    std::unique_ptr<kq_testhost> host;
    std::unique_ptr<kq_testpresent> presents;
    int framecap;
    int blocks = 0; // heap blocks in use once the bench stands
};

#endif
