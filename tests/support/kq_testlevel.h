#ifndef KQ_TESTLEVEL_H
#define KQ_TESTLEVEL_H

#include <memory>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_zov.h"

// A new level of an empty world, and a second slot for one more; console
// lines are captured and must all be taken by the test. Both levels go
// (running or not) before the streams are checked.
class kq_testlevel : public kq_streamtest {
protected:
    void SetUp() override
    {
        kq_streamtest::SetUp();
        hooks = std::make_unique<kq_testhooks>(capture);
        level = kq_base_new();
        ASSERT_NE(level, nullptr);
    }
    void TearDown() override
    {
        for (kq_tbase *l : {level, other}) {
            if (l == nullptr)
                continue;
            l->flags &= ~kq_base_flaginstalled;
            kq_base_free(l);
        }
        hooks.reset();
        // A script error's break waits for the next script run; it is not
        // the next test's.
        kq_zov_setdebugstate(0);
        EXPECT_TRUE(capture.console.empty()) << capture.console.front();
        kq_streamtest::TearDown();
    }
    // The messages of the interrupt reports since the last call.
    std::vector<std::string> messages()
    {
        std::vector<std::string> out = kq_testhooks_messages(capture);
        capture.console.clear();
        return out;
    }
    kq_ttestcapture capture;
    std::unique_ptr<kq_testhooks> hooks;
    kq_tbase *level = nullptr;
    kq_tbase *other = nullptr;
};

#endif
