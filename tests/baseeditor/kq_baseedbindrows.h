#ifndef KQ_BASEEDBINDROWS_H
#define KQ_BASEEDBINDROWS_H

// The editor's script rows run as a plugin runs them: the arguments in the
// slots, the module imported and the editor installed through its own row.

#include <gtest/gtest.h>

#include "kq_baseed_bind.h"
#include "kq_plugin.h"
#include "kq_stream.h"
#include "kq_testbindrows.h"
#include "kq_testhooks.h"

inline constexpr char kq_baseedbindrows_source[] = "sources/baseeditor/kq_baseed_bind";

class kq_baseedbindrows : public kq_testbindrows<kq_baseed_getbinding, kq_baseedbindrows_source> {
protected:
    void SetUp() override
    {
        kq_testbindrows::SetUp();
        hooks = new kq_testhooks(capture);
        setimport("tolvenarkq.kq_baseed", 1);
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        ASSERT_EQ(kq_baseed_ginstall(), 1);
        slots({});
        EXPECT_EQ(call("kq_baseed_install").result, 0);
    }
    void TearDown() override
    {
        slots({});
        call("kq_baseed_uninstall");
        // The streams a test's levels pooled go with its heap.
        kq_stream_uninstall();
        delete hooks;
        kq_testbindrows::TearDown();
    }
    kq_testhooks *hooks = nullptr;
};

#endif
