// The 3D view's passes and markers over a level of the editor, seen
// through the hooks of its marks and volumes, on the software renderer of
// the golden pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_bitmap.h"
#include "kq_eng3d.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_light.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_sys.h"
#include "kq_testgolden3d.h"
#include "kq_testscn3d.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar_local.h"
#include "kq_world3d.h"

namespace {

struct Mark {
    kq_tbaseedmarkkind kind;
    float a[3], b[3], radius;
    std::string text;
    int colour;
};

struct Seen {
    std::vector<Mark> marks;
    std::vector<kq_tbaseedvolume> volumes;
    std::function<void(const kq_tbaseedvolume &)> onvolume;

    std::vector<std::string> texts(int colour = -1) const
    {
        std::vector<std::string> out;
        for (const Mark &m : marks)
            if (m.kind == kq_baseed_markkindprint3d && (colour < 0 || m.colour == colour))
                out.push_back(m.text);
        return out;
    }
    int count(kq_tbaseedmarkkind kind, int colour = -1) const
    {
        int n = 0;
        for (const Mark &m : marks)
            n += m.kind == kind && (colour < 0 || m.colour == colour);
        return n;
    }
    int volumecount(kq_tbaseedvolumekind kind) const
    {
        int n = 0;
        for (const kq_tbaseedvolume &v : volumes)
            n += v.kind == kind;
        return n;
    }
    // The shapes drawn after the colour, packed a, r, g, b.
    int shapes(int colour, kq_tbaseedvolumekind kind) const
    {
        int n = 0;
        for (const kq_tbaseedvolume &v : volumes)
            n += v.kind == kind && v.colour == colour;
        return n;
    }
};

int rgb(int r, int g, int b)
{
    return kq_bitmap_pixelconvert24to16(r, g, b);
}

int argb(int a, int r, int g, int b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

void onmark(void *user, const kq_tbaseedmark *m)
{
    Mark copy{m->kind, {m->a[0], m->a[1], m->a[2]}, {m->b[0], m->b[1], m->b[2]}, m->radius,
              m->text != nullptr ? m->text : "", m->colour};
    static_cast<Seen *>(user)->marks.push_back(copy);
}

void onvolume(void *user, const kq_tbaseedvolume *v)
{
    auto *seen = static_cast<Seen *>(user);
    seen->volumes.push_back(*v);
    if (seen->onvolume)
        seen->onvolume(*v);
}

// The editor over a level of the empty world, installed as the view's
// brackets install it, under the IDE's default options and 3D set-up; the
// view camera is the editor's first one, looking down -z at the origin.
class kq_baseedviewdraw : public kq_testgolden3d {
protected:
    void SetUp() override
    {
        kq_testgolden3d::SetUp();
        savedfield = kq_sys_getfield();
        options = kq_field_new();
        kq_sys_setfield(options);
        kq_tolvenar_updateoption();
        kq_baseed_install();
        kq_baseed_seteditmode(1);
        level = kq_base_new();
        ASSERT_NE(level, nullptr);
        view = {{0, -1000, 2000}, {0, 0, 0}};
    }
    void TearDown() override
    {
        kq_baseed_setmarkhook(nullptr, nullptr);
        kq_baseed_setvolumehook(nullptr, nullptr);
        if (level != nullptr) {
            if (kq_base_isinstalled(level) != 0)
                kq_base_uninstall(level);
            kq_base_free(level);
        }
        if (ptr_tbaseed.ptrscn3d != nullptr) {
            kq_scn3d_uninstall(ptr_tbaseed.ptrscn3d);
            kq_scn3d_free(ptr_tbaseed.ptrscn3d);
            ptr_tbaseed.ptrscn3d = nullptr;
        }
        kq_baseed_uninstall();
        kq_sys_setfield(savedfield);
        kq_field_free(options);
        kq_testgolden3d::TearDown();
    }

    void option(const char *key, const char *value) { kq_field_setnamedkeyvalue(options, key, value); }
    void declare(const char *key, const char *value) { kq_field_insertkey(options, key, value, "bool"); }

    // One view's passes, then its markers when they follow, inside one
    // set-up of the 3D engine.
    // installed runs once the level is.
    Seen draw(bool passes = true, const std::function<void()> &installed = {})
    {
        Seen seen;
        kq_tolvenar_installeng3d(0);
        if (level != nullptr)
            kq_base_install(level);
        if (installed)
            installed();
        kq_baseed_setmarkhook(onmark, &seen);
        kq_baseed_setvolumehook(::onvolume, &seen);
        kq_eng3d_clearscreen();
        const int markers = passes ? kq_baseed_viewpasses(level, &view) : 1;
        if (markers != 0)
            kq_baseed_viewmarkers(level, &view);
        kq_baseed_setmarkhook(nullptr, nullptr);
        kq_baseed_setvolumehook(nullptr, nullptr);
        if (level != nullptr)
            kq_base_uninstall(level);
        kq_tolvenar_uninstalleng3d();
        return seen;
    }

    int model(const char *name, float height, float radius)
    {
        const int m = kq_base_insertmodel(level, name);
        kq_model_setcolcylinder(kq_base_getindexedmodel(level, m), height, radius);
        return m;
    }
    kq_tpath *path(const char *name, int nbkey)
    {
        kq_tpath *p = kq_path_new();
        kq_path_setname(p, name);
        for (int k = 0; k < nbkey; k++) {
            kq_path_insertkey(p, k);
            kq_path_setkey(p, k, 100.0f * k, 0, 0, 0, 0, 0);
        }
        kq_base_insertpath(level, p);
        return p;
    }
    kq_teventbox *eventbox(const char *name, int type, int id)
    {
        kq_teventbox *box = kq_eventbox_new();
        kq_eventbox_setname(box, name);
        kq_eventbox_settype(box, type);
        kq_eventbox_setcollisionid(box, id);
        kq_eventbox_setsize(box, 50, 60, 70);
        kq_eventbox_setradius(box, 40);
        kq_eventbox_setfirstpos(box, 10, -20, 30);
        kq_base_inserteventbox(level, box);
        return box;
    }

    kq_tfield *savedfield = nullptr;
    kq_tfield *options = nullptr;
    kq_tbase *level = nullptr;
    kq_tbaseedview view{};
};

TEST_F(kq_baseedviewdraw, path_keys_are_numbered_and_the_middle_one_carries_the_name)
{
    const struct {
        int nbkey;
        std::vector<std::string> labels;
    } cases[] = {
        {5, {"0", "1", "2 - road", "3", "4"}},
        {1, {"0 - road"}},
        {2, {"0", "1 - road"}},
        {0, {}},
    };
    for (const auto &c : cases) {
        kq_base_free(level);
        level = kq_base_new();
        path("road", c.nbkey);
        const Seen seen = draw(false);
        EXPECT_EQ(seen.texts(), c.labels) << c.nbkey;
        EXPECT_EQ(seen.count(kq_baseed_markkindline3d, rgb(0, 255, 255)), std::max(c.nbkey - 1, 0)) << c.nbkey;
    }
}

// The model comes from the level's list by the actor's index: its cached
// pointer may outlive the model, and no index outside the list names one.
TEST_F(kq_baseedviewdraw, an_actor_without_a_model_gets_no_cylinder_and_empty_brackets)
{
    const struct {
        int index;
        std::string label;
        int lines, spheres;
    } cases[] = {
        {0, "bob(man)", 24, 2}, {1, "bob()", 0, 0}, {-1, "bob()", 0, 0}, {7, "bob()", 0, 0},
        {0x7fffffff, "bob()", 0, 0}, {-6, "bob()", 0, 0},
    };
    for (const auto &c : cases) {
        kq_base_free(level);
        level = kq_base_new();
        model("man", 180, 30);
        ASSERT_EQ(kq_base_insertactor(level, "bob", 0, 0, 0, 0, 0, 0, 0), 0);
        kq_tactor *bob = kq_base_getindexedactor(level, 0);
        // Installed, the actor holds its model; then the list changes
        // under it (a script run by the install) and leaves it stale.
        const Seen seen = draw(false, [&] {
            ASSERT_NE(kq_actor_getmodel(bob), nullptr);
            kq_automat_setcolsphere(kq_actor_createautomat(bob), 40);
            kq_automat_setcolposition(kq_actor_getptrautomat(bob), -40);
            bob->modelindex = c.index;
        });
        EXPECT_EQ(seen.texts(), std::vector<std::string>{c.label}) << c.index;
        EXPECT_EQ(seen.count(kq_baseed_markkindline3d), c.lines) << c.index;
        EXPECT_EQ(seen.count(kq_baseed_markkindsphere3d), c.spheres) << c.index;
    }
}

TEST_F(kq_baseedviewdraw, an_event_box_is_green_for_id_0_and_orange_red_for_any_other_whatever_its_shape)
{
    const struct {
        int type, id;
        int point, volume;
        kq_tbaseedvolumekind shape;
    } cases[] = {
        {0, 0, rgb(0, 255, 0), argb(64, 0, 255, 0), kq_baseed_volumekindbox},
        {0, 3, rgb(255, 64, 0), argb(64, 255, 64, 0), kq_baseed_volumekindbox},
        {1, 0, rgb(0, 255, 0), argb(64, 0, 255, 0), kq_baseed_volumekindsphere},
        {1, -1, rgb(255, 64, 0), argb(64, 255, 64, 0), kq_baseed_volumekindsphere},
        {2, 3, rgb(255, 64, 0), argb(64, 255, 64, 0), kq_baseed_volumekindlevelpass},
    };
    option("baseeditor_edgedface", "0");
    for (const auto &c : cases) {
        kq_base_free(level);
        level = kq_base_new();
        eventbox("gate", c.type, c.id);
        const Seen seen = draw();
        ASSERT_EQ(seen.count(kq_baseed_markkindpoint3d), 1) << c.type << " " << c.id;
        EXPECT_EQ(seen.marks[0].colour, c.point) << c.type << " " << c.id;
        EXPECT_EQ(seen.texts(), std::vector<std::string>{"gate"});
        // The shape follows its colour; another type draws none.
        const int shapes = c.shape == kq_baseed_volumekindlevelpass ? 0 : 1;
        EXPECT_EQ(seen.shapes(c.volume, kq_baseed_volumekindbox) + seen.shapes(c.volume, kq_baseed_volumekindsphere),
                  shapes)
            << c.type << " " << c.id;
        if (shapes != 0) {
            EXPECT_EQ(seen.shapes(c.volume, c.shape), 1) << c.type << " " << c.id;
        }
    }
}

} // namespace
