// The material property dialog under the scripted host.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "kq_bitmap.h"
#include "kq_material3d.h"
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

class kq_material3ddialog : public kq_winboxtest {
protected:
    kq_material3ddialog() : kq_winboxtest(400) {}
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
    // Screen points inside the controls, from a window laid out as the
    // dialog lays out its own.
    void probe()
    {
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Material property", 200, 88, nullptr, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Material property", b, nullptr, kq_wbwindow_flagnone, -1, -1);
        ASSERT_NE(w, nullptr);
        int value = 0;
        kq_winbox_windowcreatecheckboxressource(w, "Block animation", "Block animation", 97, 2, 0, 1, &value, 0);
        kq_winbox_windowcreateintinputressource(w, "Animation speed", "Animation speed", 2, 23, 5, 0, 65535, &value,
                                                0);
        kq_winbox_windowcreatebuttonressource(w, "Close", "Close", nullptr, 174, 75, 0, 0, 0);
        kq_winbox_windowcreatecheckboxressource(w, "Mipmap", "Mipmap", 2, 47, 0, 1, &value, 0);
        for (const char *name : {"Block animation", "Close", "Mipmap"})
            at[name] = {kq_winbox_windowgetrealposxressource(w, name) + 3,
                        kq_winbox_windowgetrealposyressource(w, name) + 3};
        // The input's field lies right of its text.
        const kq_twbressource *r = kq_winbox_windowgetressource(w, "Animation speed");
        at["Animation speed"] = {kq_winbox_windowgetrealposxressource(w, "Animation speed") + r->sizex - 8,
                                 kq_winbox_windowgetrealposyressource(w, "Animation speed") + r->sizey / 2};
        kq_winbox_windowkill(w);
    }
    // A press and release at frame n; the next free frame.
    int click(int n, const char *name)
    {
        const kq_tpoint p = at.at(name);
        host->pointer(n, p.x, p.y);
        host->button(n + 1, left, true);
        host->button(n + 2, left, false);
        return n + 6;
    }
    std::map<std::string, kq_tpoint> at;
};

kq_tmaterial3d *material(int type, uint32_t flags, int speed, int sx, int sy)
{
    kq_tmaterial3d *m = kq_material3d_new();
    m->bitmap = kq_bitmap_create("tex", 8, 8, 24);
    m->animationtype = type;
    m->flags = flags;
    m->animationspeed = speed;
    m->sizex = sx;
    m->sizey = sy;
    m->handle3dindex = 3;
    m->nextframe = -1;
    return m;
}

TEST_F(kq_material3ddialog, the_first_frame_matches_its_golden_picture)
{
    kq_screen_clear();
    kq_tmaterial3d *m = material(1, 0x8, 300, 2, 3);
    click(2, "Close");
    EXPECT_EQ(kq_material3d_edit(m), 1);
    ASSERT_FALSE(presents->frames.empty());
    EXPECT_TRUE(kq_testwinbox_checkgolden(presents->frames.front(), "material-property"));
    kq_material3d_free(m);
}

// Closed untouched, every field stays: a dynamic material keeps its clear
// mip-map and compression bits, a texture animation its type.
TEST_F(kq_material3ddialog, close_untouched_keeps_every_value)
{
    const struct {
        int type;
        uint32_t flags;
        int speed, sx, sy;
    } cases[] = {{0, 0x2, 0, 0, 0},  {4, 0x0, 500, 1, 2}, {2, 0xf, 65535, 7, 7},
                 {3, 0x6, 12, 0, 5}, {4, 0xa, 0, 7, 0},   {1, 0x3, 1, 1, 1}};
    for (const auto &c : cases) {
        kq_tmaterial3d *m = material(c.type, c.flags, c.speed, c.sx, c.sy);
        const kq_tmaterial3d before = *m;
        click(1, "Close");
        EXPECT_EQ(kq_material3d_edit(m), 1) << c.type << " " << c.flags;
        EXPECT_EQ(std::memcmp(m, &before, sizeof before), 0) << c.type << " " << c.flags;
        EXPECT_EQ(m->flags, c.flags);
        EXPECT_EQ(m->animationtype, c.type);
        kq_material3d_free(m);
    }
}

TEST_F(kq_material3ddialog, block_animation_and_a_typed_speed_are_written_back)
{
    kq_tmaterial3d *m = material(0, 0x2, 300, 4, 5);
    int n = click(1, "Block animation");
    n = click(n, "Animation speed");
    for (int i = 0; i < 3; i++) {
        host->key(n, hostbackspace, true);
        host->key(n + 1, hostbackspace, false);
        n += 2;
    }
    for (const char *digit : {"7", "0", "0", "0", "0"})
        host->text(n++, digit);
    host->key(n, hostreturn, true);
    host->key(n + 1, hostreturn, false);
    click(n + 4, "Close");
    EXPECT_EQ(kq_material3d_edit(m), 1);
    EXPECT_EQ(m->animationtype, 1);
    EXPECT_EQ(m->animationspeed, 65535);
    // Nothing else was touched.
    EXPECT_EQ(m->flags, 0x2u);
    EXPECT_EQ(m->sizex, 4);
    EXPECT_EQ(m->sizey, 5);
    kq_material3d_free(m);
}

// A box shown off on a dynamic material and clicked turns mip maps on
// for when it is no longer dynamic; a second click on the same choice
// box turns the animation off.
TEST_F(kq_material3ddialog, a_changed_box_is_written_through_its_setter)
{
    kq_tmaterial3d *m = material(1, 0x3, 0, 0, 0);
    int n = click(1, "Mipmap");
    n = click(n, "Block animation");
    click(n, "Close");
    EXPECT_EQ(kq_material3d_edit(m), 1);
    EXPECT_EQ(m->flags, 0x2u);
    EXPECT_EQ(m->animationtype, 0);
    kq_material3d_free(m);
}

TEST_F(kq_material3ddialog, a_null_material_shows_nothing)
{
    EXPECT_EQ(kq_material3d_edit(nullptr), 0);
    EXPECT_TRUE(presents->frames.empty());
}

} // namespace
