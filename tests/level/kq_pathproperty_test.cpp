// The path property dialog under the scripted host.
#include <gtest/gtest.h>

#include <cstring>

#include "kq_bitmap.h"
#include "kq_path.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int left = 1;
// Host key codes (SDL scancodes).
constexpr int hostreturn = 40, hostbackspace = 42;

struct kq_tpoint {
    int x, y;
};

class kq_pathproperty : public kq_winboxtest {
protected:
    kq_pathproperty() : kq_winboxtest(400) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        probe();
        kq_scratchbuffer_purge();
        blocks = liveblocks();
    }
    void TearDown() override
    {
        kq_scratchbuffer_purge();
        kq_winboxtest::TearDown();
    }
    // Screen points of the close box and of the speed's field, from a
    // window laid out as the dialog lays out its own.
    void probe()
    {
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Path property", 182, 24, nullptr, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Path property", b, nullptr, kq_wbwindow_flagnone, -1, -1);
        ASSERT_NE(w, nullptr);
        int value = 0;
        kq_winbox_windowcreateintinputressource(w, "Animation speed", "Animation speed", 2, 14, 5, 0, 65535, &value,
                                                0);
        const kq_twbressource *r = kq_winbox_windowgetressource(w, "Animation speed");
        speed = {kq_winbox_windowgetrealposxressource(w, "Animation speed") + r->sizex - 8,
                 kq_winbox_windowgetrealposyressource(w, "Animation speed") + r->sizey / 2};
        close = {w->posx + w->clientsizex + 2 * w->bordersize - 3, w->posy + 3};
        kq_winbox_windowkill(w);
    }
    int click(int n, kq_tpoint p)
    {
        host->pointer(n, p.x, p.y);
        host->button(n + 1, left, true);
        host->button(n + 2, left, false);
        return n + 6;
    }
    kq_tpoint speed{}, close{};
};

kq_tpath *path()
{
    kq_tpath *p = kq_path_new();
    kq_path_setname(p, "patrol");
    kq_path_setanimationspeed(p, 300);
    kq_path_setcollisionid(p, 5);
    return p;
}

TEST_F(kq_pathproperty, the_first_frame_matches_its_golden_picture)
{
    kq_screen_clear();
    kq_tpath *p = path();
    click(2, close);
    kq_path_property(p);
    ASSERT_FALSE(presents->frames.empty());
    EXPECT_TRUE(kq_testwinbox_checkgolden(presents->frames.front(), "path-property"));
    kq_path_free(p);
}

TEST_F(kq_pathproperty, closed_untouched_keeps_every_value)
{
    kq_tpath *p = path();
    const kq_tpath before = *p;
    click(1, close);
    kq_path_property(p);
    EXPECT_EQ(std::memcmp(p, &before, sizeof before), 0);
    kq_path_free(p);
}

TEST_F(kq_pathproperty, a_typed_speed_is_clamped_and_written_back)
{
    kq_tpath *p = path();
    int n = click(1, speed);
    for (int i = 0; i < 3; i++) {
        host->key(n, hostbackspace, true);
        host->key(n + 1, hostbackspace, false);
        n += 2;
    }
    for (const char *digit : {"7", "0", "0", "0", "0"})
        host->text(n++, digit);
    host->key(n, hostreturn, true);
    host->key(n + 1, hostreturn, false);
    click(n + 4, close);
    kq_path_property(p);
    EXPECT_EQ(kq_path_getanimationspeed(p), 65535u);
    EXPECT_STREQ(kq_path_getname(p), "patrol");
    EXPECT_EQ(kq_path_getcollisionid(p), 5);
    kq_path_free(p);
}

TEST_F(kq_pathproperty, a_null_path_shows_nothing)
{
    kq_path_property(nullptr);
    EXPECT_TRUE(presents->frames.empty());
}

} // namespace
