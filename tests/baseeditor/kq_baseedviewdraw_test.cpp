// The 3D view's passes and markers over a level of the editor, seen
// through the hooks of its marks and volumes, on the software renderer of
// the golden pictures.
#include <gtest/gtest.h>

#include <array>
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
#include "kq_filevirtual.h"
#include "kq_light.h"
#include "kq_model.h"
#include "kq_obj3d.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_skin.h"
#include "kq_sys.h"
#include "kq_testgolden3d.h"
#include "kq_testscn3d.h"
#include "kq_testwinbox.h"
#include "kq_baseedviewlevel.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar_local.h"
#include "kq_winbox.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

// An owned copy of one reported mark. The tests read the marks after the passes have ended, so the
// text is kept as a string instead of the pointer the hook was handed.
struct Mark {
    kq_tbaseedmarkkind kind;
    float a[3], b[3], radius;
    std::string text;
    int colour;
};

// What one call of draw() recorded. Both lists keep the order in which the hooks fired, and
// several tests compare whole sequences, so nothing here may sort or merge them.
struct Seen {
    std::vector<Mark> marks;
    std::vector<kq_tbaseedvolume> volumes;
    std::function<void(const kq_tbaseedvolume &)> onvolume;
    uint32_t flagafter = 0; // the pipeline's after the passes

    // Returns the printed labels in drawing order. A negative colour means any colour. The other
    // kinds of mark are left out even though they carry a text field too, which onmark leaves
    // empty when the mark had none.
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
        // The colour is compared in the packed form of argb(), not in the form of rgb() used for
        // marks. The kind must match too, so a box and a sphere of one colour are counted apart.
        int n = 0;
        for (const kq_tbaseedvolume &v : volumes)
            n += v.kind == kind && v.colour == colour;
        return n;
    }
};

// Mark colours are compared in the pixel form this conversion returns, volume colours in the form
// of argb(). An expectation built with the wrong helper of the two would look for a different
// number.
int rgb(int r, int g, int b)
{
    return kq_bitmap_pixelconvert24to16(r, g, b);
}

// argb(64, 0, 255, 0) gives 0x4000ff00. The alphas used here are 16 and 64; one above 127 would
// reach the sign bit of the int.
int argb(int a, int r, int g, int b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

void onmark(void *user, const kq_tbaseedmark *m)
{
    // A mark without text becomes an empty string, since a std::string must not be built from a
    // null pointer. The user pointer has to be the Seen that draw() registered.
    Mark copy{m->kind, {m->a[0], m->a[1], m->a[2]}, {m->b[0], m->b[1], m->b[2]}, m->radius,
              m->text != nullptr ? m->text : "", m->colour};
    static_cast<Seen *>(user)->marks.push_back(copy);
}

void onvolume(void *user, const kq_tbaseedvolume *v)
{
    auto *seen = static_cast<Seen *>(user);
    // The volume is recorded before the callback runs. The callback is called from inside the
    // drawing, so it can look at the level in the middle of a pass, which the collision pass test
    // relies on.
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
        // The field in use is remembered so that TearDown can put it back. The fresh options field
        // is made the system's before the options are updated and the editor is installed, so both
        // run with the test's own options in place.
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
        // The hooks go first because they are given the address of a Seen local to draw(). The
        // level is uninstalled before it is freed if it is still installed, and it may be null
        // here, as the outline test drops it to draw a scene alone.
        kq_baseed_setmarkhook(nullptr, nullptr);
        kq_baseed_setvolumehook(nullptr, nullptr);
        if (level != nullptr) {
            if (kq_base_isinstalled(level) != 0)
                kq_base_uninstall(level);
            kq_base_free(level);
        }
        // The scene belongs to the fixture once a test has put it in the editor's state. It is
        // freed and its pointer cleared before the editor is uninstalled, so no stale pointer
        // stays behind.
        if (ptr_tbaseed.ptrscn3d != nullptr) {
            kq_scn3d_free(ptr_tbaseed.ptrscn3d);
            ptr_tbaseed.ptrscn3d = nullptr;
        }
        kq_baseed_uninstall();
        // The saved field is back in place before the options are freed, so the system is not left
        // pointing at freed memory.
        kq_sys_setfield(savedfield);
        kq_field_free(options);
        kq_testgolden3d::TearDown();
    }

    void option(const char *key, const char *value) { kq_field_setnamedkeyvalue(options, key, value); }
    // Inserts the key with its type, where option() sets a value by the key's name. The shadow
    // test declares its key this way before it sets it.
    void declare(const char *key, const char *value) { kq_field_insertkey(options, key, value, "bool"); }

    // One view's passes, then its markers when they follow, inside one
    // set-up of the 3D engine.
    // installed runs once the level is.
    Seen draw(bool passes = true, const std::function<void()> &installed = {})
    {
        // The hooks hold the address of this object, so they are cleared before it is returned.
        // The level takes precedence; with a null level the editor's scene is installed and drawn
        // instead, and the uninstall below makes the same choice.
        Seen seen;
        seen.onvolume = onvolume;
        kq_tolvenar_installeng3d(0);
        if (level != nullptr)
            kq_base_install(level);
        else if (ptr_tbaseed.ptrscn3d != nullptr)
            kq_scn3d_install(ptr_tbaseed.ptrscn3d);
        // Runs after the installs and before the hooks are set. A test can change the clipping or
        // the level's state here on top of what the set-up did, and nothing drawn here would be
        // recorded.
        if (installed)
            installed();
        kq_baseed_setmarkhook(onmark, &seen);
        // The leading colons pick the free function; inside the class the plain name is the
        // fixture's callback member.
        kq_baseed_setvolumehook(::onvolume, &seen);
        kq_eng3d_clearscreen();
        // The return value of the passes decides whether the markers follow. With the passes
        // skipped it is taken as 1, so a level's markers are drawn on their own.
        const int markers = passes ? kq_baseed_viewpasses(level, &view) : 1;
        // Read before the markers and before the engine is uninstalled, so that it shows the state
        // the passes left.
        seen.flagafter = kq_eng3d_getflag();
        if (markers != 0 && level != nullptr)
            kq_baseed_viewmarkers(level, &view);
        kq_baseed_setmarkhook(nullptr, nullptr);
        kq_baseed_setvolumehook(nullptr, nullptr);
        if (level != nullptr)
            kq_base_uninstall(level);
        else if (ptr_tbaseed.ptrscn3d != nullptr)
            kq_scn3d_uninstall(ptr_tbaseed.ptrscn3d);
        kq_tolvenar_uninstalleng3d();
        return seen;
    }

    // Returns the index in the level's model list, which is 0 for the first one in a new level.
    // The cylinder gives the model a collision shape that an actor using it can show.
    int model(const char *name, float height, float radius)
    {
        const int m = kq_base_insertmodel(level, name);
        kq_model_setcolcylinder(kq_base_getindexedmodel(level, m), height, radius);
        return m;
    }
    kq_tpath *path(const char *name, int nbkey)
    {
        // The keys lie along x, 100 apart: five keys stand at 0, 100, 200, 300 and 400. With nbkey
        // at 0 the path goes into the level without any key.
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
        // Both a size and a radius are set whatever the type, so a box and a sphere alike have an
        // extent to draw and only the type decides the shape.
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

    // Copied into the Seen by each draw(). A callback that captures a test's locals by reference
    // has to be replaced before a later draw once those locals are gone.
    std::function<void(const kq_tbaseedvolume &)> onvolume;
    kq_tfield *savedfield = nullptr;
    kq_tfield *options = nullptr;
    kq_tbase *level = nullptr;
    kq_tbaseedview view{};
};

// The name goes to key nbkey / 2 in whole numbers: 5 keys give key 2, 1 gives key 0 and 2 give key
// 1. A path without keys has no label at all, not even its name.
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
        // A new level for each case keeps the labels and lines of the earlier paths out of the
        // count. The old one can be freed because draw() has already uninstalled it.
        kq_base_free(level);
        level = kq_base_new();
        path("road", c.nbkey);
        const Seen seen = draw(false);
        EXPECT_EQ(seen.texts(), c.labels) << c.nbkey;
        // Neighbouring keys are joined, so n keys give n - 1 lines. The maximum keeps the
        // expectation at 0 for the empty path, where n - 1 would be -1.
        EXPECT_EQ(seen.count(kq_baseed_markkindline3d, rgb(0, 255, 255)), std::max(c.nbkey - 1, 0)) << c.nbkey;
    }
}

// The model comes from the level's list by the actor's index: its cached
// pointer may outlive the model, and no index outside the list names one.
TEST_F(kq_baseedviewdraw, an_actor_without_a_model_gets_no_cylinder_and_empty_brackets)
{
    // The list holds one model, so 0 is the one valid index. 1 is the first past the end, 7 and
    // 0x7fffffff lie further out, and -1 and -6 lie below the start.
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
            // A failed assertion here leaves just this lambda, and the draw goes on. It
            // establishes that the cached model pointer is set before the index is changed,
            // without which the stale cases would prove nothing.
            ASSERT_NE(kq_actor_getmodel(bob), nullptr);
            // The automat gets its sphere in each case, yet the two sphere marks are expected only
            // for index 0. Without a model in the list they go along with the cylinder's lines.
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
    // The point's colour and the shape's colour are the same hue in two encodings. Type 2 has no
    // shape of its own: the level pass kind in its row stands for none.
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
    // With edged faces off there is neither an edge pass nor a collision pass, which leaves the
    // volumes of the level pass and the box's own shape to count.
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
        // Boxes and spheres are added up first, so that a second shape of the other kind in the
        // same colour would fail. The check below then pins the kind of the one that was drawn.
        EXPECT_EQ(seen.shapes(c.volume, kq_baseed_volumekindbox) + seen.shapes(c.volume, kq_baseed_volumekindsphere),
                  shapes)
            << c.type << " " << c.id;
        if (shapes != 0) {
            EXPECT_EQ(seen.shapes(c.volume, c.shape), 1) << c.type << " " << c.id;
        }
    }
}

TEST_F(kq_baseedviewdraw, lights_off_hides_lights_and_shadows_whatever_the_shadow_option)
{
    declare("baseeditor_displayshadow", "0");
    option("baseeditor_edgedface", "0");
    kq_light_setfirstpos(kq_base_getindexedlight(level, kq_base_insertlight(level, "lamp")), 0, -100, 0);
    kq_base_setshadowpos(level, kq_base_insertshadow(level, "sector", "object"), 50, 0, 0);
    // Points and labels of both lamp and shadow follow the light option alone. The spheres split:
    // the lamp's follows the light option and the shadow's follows the shadow option, so light 0
    // with shadow 1 leaves one shadow sphere and no markers.
    const struct {
        const char *light, *shadow;
        int lightpoints, shadowpoints;
        std::vector<std::string> labels;
        int lightspheres, shadowspheres;
    } cases[] = {
        {"1", "0", 1, 1, {"lamp", "sector:object"}, 1, 0},
        {"1", "1", 1, 1, {"lamp", "sector:object"}, 1, 1},
        {"0", "1", 0, 0, {}, 0, 1},
        {"0", "0", 0, 0, {}, 0, 0},
    };
    for (const auto &c : cases) {
        option("baseeditor_displaylight", c.light);
        option("baseeditor_displayshadow", c.shadow);
        const Seen seen = draw();
        const std::string at = std::string(c.light) + c.shadow;
        EXPECT_EQ(seen.count(kq_baseed_markkindpoint3d, rgb(255, 255, 0)), c.lightpoints) << at;
        EXPECT_EQ(seen.count(kq_baseed_markkindpoint3d, rgb(0, 255, 255)), c.shadowpoints) << at;
        EXPECT_EQ(seen.texts(), c.labels) << at;
        EXPECT_EQ(seen.shapes(argb(64, 255, 255, 0), kq_baseed_volumekindsphere), c.lightspheres) << at;
        EXPECT_EQ(seen.shapes(argb(64, 0, 255, 255), kq_baseed_volumekindsphere), c.shadowspheres) << at;
    }
}

// Each reticle drawn: three circles, the centre pixel and four ticks 7 to
// 13 pixels out, from the clip rectangle's corner.
void expectreticle(const Seen &seen, float cx, float cy, const std::string &at)
{
    // The order is checked along with the radii: the green circles of 9 and 11 come first and the
    // white one of 10 between them last.
    std::vector<std::pair<float, int>> circles;
    for (const Mark &m : seen.marks)
        if (m.kind == kq_baseed_markkindsphere2d) {
            circles.emplace_back(m.radius, m.colour);
            EXPECT_EQ(m.a[0], cx) << at;
            EXPECT_EQ(m.a[1], cy) << at;
        }
    EXPECT_EQ(circles, (std::vector<std::pair<float, int>>{
                           {9.0f, rgb(0, 255, 0)}, {11.0f, rgb(0, 255, 0)}, {10.0f, rgb(255, 255, 255)}}))
        << at;
    EXPECT_EQ(seen.count(kq_baseed_markkindpoint2d, rgb(255, 255, 255)), 1) << at;
    // The ends are taken relative to the centre, so the same four ticks are expected wherever the
    // reticle sits. They come in the order -x, +x, -y, +y, each drawn outwards.
    std::vector<std::vector<float>> ticks;
    for (const Mark &m : seen.marks)
        if (m.kind == kq_baseed_markkindline2d && m.colour == rgb(255, 0, 0))
            ticks.push_back({m.a[0] - cx, m.a[1] - cy, m.b[0] - cx, m.b[1] - cy});
    EXPECT_EQ(ticks, (std::vector<std::vector<float>>{{-7, 0, -13, 0}, {7, 0, 13, 0}, {0, -7, 0, -13}, {0, 7, 0, 13}}))
        << at;
}

TEST_F(kq_baseedviewdraw, the_reticle_sits_mid_view_or_on_the_placed_cursor_and_not_behind_the_camera)
{
    // The camera stands at z 2000 looking down -z, so a cursor's depth is 2000 - z. z 1999 is 1
    // ahead and drawn, 1999.5 is 0.5 ahead and not drawn, and 3000 is behind. Flag 0 ignores the
    // position, so its cursor at z 5000 does no harm, while flags 2 and -6 draw nothing even for a
    // point straight ahead.
    const struct {
        int flag;
        float cursor[3];
        bool drawn;
        int side; // where a drawn centre lies from the middle along x: +x is
                  // to the left for a camera looking down -z
    } cases[] = {
        {0, {0, 0, 5000}, true, 0},    {1, {0, -1000, 0}, true, 0},     {1, {400, -1000, 0}, true, -1},
        {1, {0, 0, 3000}, false, 0},   {1, {0, -1000, 1999.5f}, false, 0}, {1, {0, -1000, 1999}, true, 0},
        {2, {0, -1000, 0}, false, 0},  {-6, {0, -1000, 0}, false, 0},
    };
    for (const auto &c : cases) {
        ptr_tbaseed.cursorflag = c.flag;
        for (int i = 0; i < 3; i++)
            ptr_tbaseed.cursorpos[i] = c.cursor[i];
        // A view of 200 x 160 at (100, 50).
        const Seen seen = draw(false, [] { kq_eng3d_setclipping(100, 300, 50, 210, 100000); });
        const std::string at = std::to_string(c.flag) + " z " + std::to_string(c.cursor[2]);
        if (!c.drawn) {
            EXPECT_EQ(seen.count(kq_baseed_markkindsphere2d), 0) << at;
            EXPECT_EQ(seen.count(kq_baseed_markkindline2d), 0) << at;
            continue;
        }
        // Half of 200 by 160, measured from the rectangle's corner and not from the screen's,
        // hence 100 and 80 without the offset of (100, 50).
        float cx = 100, cy = 80;
        for (const Mark &m : seen.marks)
            if (m.kind == kq_baseed_markkindpoint2d) {
                // For a cursor off to the side the centre is read from the drawn pixel, and the
                // circles and ticks are then held to it. The row stays at 80 because the cursor is
                // at the camera's height.
                cx = c.side != 0 ? m.a[0] : cx;
                EXPECT_EQ(m.a[1], cy) << at;
            }
        if (c.side != 0) {
            // Only the direction is checked, with 10 pixels to spare, so the test does not depend
            // on the exact projection.
            EXPECT_LT(cx, 100 - 10) << at;
        }
        expectreticle(seen, cx, cy, at);
    }
}

TEST_F(kq_baseedviewdraw, a_link_converges_on_its_target_from_its_radius_and_a_zero_length_one_from_the_node)
{
    // Nodes 0 and 1 share one position, so the first link has no direction to build its radius on.
    // The second link runs 300 along x.
    kq_tpathfind *pf = kq_pathfind_new();
    for (int n = 0; n < 3; n++)
        kq_pathfind_insertnode(pf);
    kq_pathfind_setnodepos(pf, 0, 10, -20, 30);
    kq_pathfind_setnodepos(pf, 1, 10, -20, 30);
    kq_pathfind_setnodepos(pf, 2, 310, -20, 30);
    ASSERT_EQ(kq_pathfind_linknode(pf, 0, 1, 50), 0);
    kq_pathfind_linknode(pf, 0, 2, 20);
    kq_base_insertpathfind(level, pf);
    const Seen seen = draw(false);
    std::vector<const Mark *> lines;
    for (const Mark &m : seen.marks)
        if (m.kind == kq_baseed_markkindline3d) {
            EXPECT_EQ(m.colour, rgb(0, 255, 128));
            lines.push_back(&m);
        }
    // Four lines for each link: the first four belong to the zero-length link and the last four to
    // the one towards node 2.
    ASSERT_EQ(lines.size(), 8u);
    const float node[3] = {10, -20, 30};
    for (int i = 0; i < 8; i++) {
        const Mark &m = *lines[i];
        const float target[3] = {i < 4 ? 10.0f : 310.0f, -20, 30};
        float d2 = 0;
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(m.b[k], target[k]) << i;
            d2 += (m.a[k] - node[k]) * (m.a[k] - node[k]);
        }
        // The start must lie at the link's radius from the node, 20 for the second link. The first
        // has a radius of 50 but must start on the node itself, and a start that is not a number
        // would fail this check as well.
        EXPECT_NEAR(std::sqrt(d2), i < 4 ? 0.0f : 20.0f, 0.01f) << i;
    }
    EXPECT_EQ(seen.texts(), (std::vector<std::string>{kq_pathfind_getnodename(pf, 0), kq_pathfind_getnodename(pf, 1),
                                                      kq_pathfind_getnodename(pf, 2)}));
}

// Every object of the world's sector scenes and of the models' skin
// levels, in order: its hidden state.
std::vector<int> hiddenstates(kq_tbase *level)
{
    // A flat list: the sector scenes first, then the three skin levels of each model. A level
    // without a scene adds nothing, so two lists can be compared as long as no object is added or
    // removed between them.
    std::vector<int> out;
    auto add = [&](kq_tscn3d *scene) {
        for (int i = 0; scene != nullptr && i < kq_scn3d_getnbobj3d(scene); i++)
            out.push_back(kq_obj3d_ishidden(kq_scn3d_getindexedobj3d(scene, i)));
    };
    kq_tworld3d *world = kq_base_getworld3d(level);
    for (int s = 0; s < kq_world3d_getnbsector(world); s++)
        add(kq_world3d_getindexedsectorscn3d(world, s));
    for (int m = 0; m < kq_base_getnbmodel(level); m++)
        for (int l = 0; l < 3; l++)
            add(kq_skin_getscn3d(kq_model_getskin(kq_base_getindexedmodel(level, m)), l));
    return out;
}

TEST_F(kq_baseedviewdraw, the_edge_pass_follows_the_render_mode_and_the_collision_pass_puts_every_hidden_flag_back)
{
    kq_light_setradius(kq_base_getindexedlight(level, kq_base_insertlight(level, "lamp")), 300);
    // The empty world's hidden box, a shown object beside it; a skin of a
    // hidden object between two shown ones.
    kq_scn3d_insertobj3d(kq_world3d_getindexedsectorscn3d(kq_base_getworld3d(level), 0), "floor", 0, 0, 0);
    kq_tscn3d *skin = kq_testscn3d_bare({"a", "b", "c"});
    kq_obj3d_hide(kq_scn3d_getindexedobj3d(skin, 1));
    kq_model_insertskin(level, kq_base_getindexedmodel(level, model("man", 180, 30)), skin);
    // A bare scene, unoptimised and without levels of detail: it says so.
    capture.console.clear();
    const std::vector<int> before = hiddenstates(level);
    ASSERT_EQ(before, (std::vector<int>{1, 0, 0, 1, 0}));
    // The inverse of the list above: {0, 1, 1, 0, 1}. The collision pass is expected to show what
    // is normally hidden and hide what is normally shown.
    std::vector<int> flipped;
    for (int &h : std::vector<int>(before))
        flipped.push_back(1 - h);
    // The edge pass needs edged faces and a mode other than wireframe. The collision pass needs
    // that and its own option, so turning edged faces off drops both. The reach sphere comes with
    // the edge pass and ignores the collision option.
    const struct {
        const char *mode, *edged, *collision;
        int edgepasses, collisionpasses, reachspheres;
    } cases[] = {
        {"zbuffer", "1", "1", 1, 1, 1},
        {"wireframe", "1", "1", 0, 0, 0},
        {"zbuffer", "0", "1", 0, 0, 0},
        {"zbuffer", "1", "0", 1, 0, 1},
        {"mixed", "1", "1", 1, 1, 1},
    };
    for (const auto &c : cases) {
        option("render_mode", c.mode);
        option("baseeditor_edgedface", c.edged);
        option("baseeditor_displaycollision", c.collision);
        std::vector<std::vector<int>> during;
        // Takes its snapshot while the collision pass is being reported, the moment when the flags
        // are inverted. After the draw they are back and could no longer be seen.
        onvolume = [&](const kq_tbaseedvolume &v) {
            if (v.kind == kq_baseed_volumekindcollisionpass)
                during.push_back(hiddenstates(level));
        };
        const Seen seen = draw();
        const std::string at = std::string(c.mode) + " " + c.edged + c.collision;
        EXPECT_EQ(seen.volumecount(kq_baseed_volumekindlevelpass), 1) << at;
        EXPECT_EQ(seen.volumecount(kq_baseed_volumekindedgepass), c.edgepasses) << at;
        EXPECT_EQ(seen.volumecount(kq_baseed_volumekindcollisionpass), c.collisionpasses) << at;
        EXPECT_EQ(seen.shapes(argb(16, 255, 255, 0), kq_baseed_volumekindsphere), c.reachspheres) << at;
        // As many copies of the inverted list as there are collision passes. With none the
        // expected list is empty.
        EXPECT_EQ(during, std::vector<std::vector<int>>(c.collisionpasses, flipped)) << at;
        EXPECT_EQ(hiddenstates(level), before) << at;
        // Back to faces after an edge pass; a wire-frame view stays so.
        EXPECT_EQ((seen.flagafter & kq_eng3d_flagwireframe) != 0, std::string(c.mode) == "wireframe") << at;
    }
}

// Triangles side by side in the view: "front" faces the camera (its
// winding turns the other way on the screen, x growing to the left),
// "away" is two-sided and faces away, so it is drawn all the same, "both"
// has one two-sided face each way, "hidden" is the front's copy, hidden.
kq_tscn3d *outlinescene()
{
    // The objects stand 200 apart along x at the camera's height, each with a single triangle's
    // three points, so a selected object gives three lines for each face turned to the camera.
    kq_tscn3d *s = kq_scn3d_new();
    const struct {
        const char *name;
        float x;
        std::vector<bool> toward; // per face
        bool twosided;
    } objects[] = {{"front", -300, {true}, false},
                   {"away", -100, {false}, true},
                   {"both", 100, {true, false}, true},
                   {"hidden", 300, {true}, false}};
    for (const auto &o : objects) {
        kq_scn3d_insertobj3d(s, o.name, o.x, -1000, 0);
        kq_tobj3d *obj = kq_scn3d_getindexedobj3d(s, kq_scn3d_getnbobj3d(s) - 1);
        kq_obj3d_insertpoint(obj, 0, 0, 0);
        kq_obj3d_insertpoint(obj, 100, 0, 0);
        kq_obj3d_insertpoint(obj, 0, -100, 0);
        for (size_t f = 0; f < o.toward.size(); f++) {
            if (o.toward[f])
                kq_obj3d_insertface(obj, 0, 2, 1);
            else
                kq_obj3d_insertface(obj, 0, 1, 2);
            // The flag is added to those the face already has, so the others are kept.
            if (o.twosided)
                kq_obj3d_setfaceflag(obj, static_cast<int>(f),
                                     kq_obj3d_getfaceflag(obj, static_cast<int>(f)) | kq_obj3d_faceflagdoubleside);
        }
    }
    kq_obj3d_hide(kq_scn3d_getindexedobj3d(s, 3));
    kq_scn3d_check(s);
    return s;
}

TEST_F(kq_baseedviewdraw, selected_scene_objects_are_outlined_only_where_their_faces_face_the_view)
{
    // Without a level draw() takes the editor's scene, and the null pointer keeps TearDown from
    // freeing the level twice.
    kq_base_free(level);
    level = nullptr;
    ptr_tbaseed.ptrscn3d = outlinescene();
    const int purple = rgb(127, 0, 64), pink = rgb(255, 0, 128);
    // Purple outlines every selected object that qualifies; pink is added for the first listed one
    // only. In {1, 0} the first faces away, so object 0 gets purple and nobody pink. {2} gives 3
    // lines and not 6, as one of its two faces is turned away. The hidden object 3 and the stale
    // index 7 give none but do not stop object 0 after them.
    const struct {
        std::vector<int> selected;
        int purplelines, pinklines;
        int outlined;
    } cases[] = {
        {{0, 1}, 3, 3, 0}, // the current is the first listed
        {{1, 0}, 3, 0, 0}, {{1}, 0, 0, -1}, {{2}, 3, 3, 2}, {{3, 0}, 3, 0, 0}, {{7, 0}, 3, 0, 0}, {{}, 0, 0, -1},
    };
    for (const auto &c : cases) {
        // Listed as they are, a stale index too.
        kq_baseed_selectnone();
        for (int index : c.selected)
            *static_cast<kq_tbaseedselection *>(kq_xarray_insertcellenddebug(ptr_tbaseed.selection, __FILE__, __LINE__)) =
                {index, kq_baseed_selectkindobj3d};
        // The view's rectangle starts at (100, 50): the lines start from it.
        const Seen seen = draw(true, [] { kq_eng3d_setclipping(100, 600, 50, 450, 100000); });
        std::string at;
        for (int index : c.selected)
            at += std::to_string(index) + " ";
        // Object 1 really is displayed, so its missing outline is due to the way its face points
        // and not to its being left out of the view.
        ASSERT_EQ(kq_obj3d_isdisplay(kq_scn3d_getindexedobj3d(ptr_tbaseed.ptrscn3d, 1)), 1) << at;
        EXPECT_EQ(seen.count(kq_baseed_markkindline2d, purple), c.purplelines) << at;
        EXPECT_EQ(seen.count(kq_baseed_markkindline2d, pink), c.pinklines) << at;
        // Each line runs from one of the object's projected points to the
        // next, less the rectangle's corner.
        kq_tobj3d *outlined = kq_scn3d_getindexedobj3d(ptr_tbaseed.ptrscn3d, c.outlined);
        std::vector<std::vector<float>> expected, drawn;
        for (int k = 0; outlined != nullptr && k < 3; k++) {
            float x, y, z;
            kq_obj3d_getpointdst2d(outlined, k, &x, &y, &z);
            expected.push_back({x - 100, y - 50});
        }
        // The points were collected as 0, 1, 2, while the face turned to the camera lists them as
        // 0, 2, 1, and the lines follow the face.
        if (!expected.empty())
            std::swap(expected[1], expected[2]); // the face's order: 0, 2, 1
        for (const Mark &m : seen.marks)
            if (m.colour == purple)
                drawn.push_back({m.a[0], m.a[1]});
        EXPECT_EQ(drawn, expected) << at;
    }
}

TEST_F(kq_baseedviewdraw, a_gizmo_grows_with_the_depth_and_a_stale_cell_gets_none)
{
    // Keeps the actors' own labels and collision marks out, since each case below expects six
    // marks in all or none.
    option("baseeditor_displaycollision", "0");
    model("man", 180, 30);
    kq_base_insertactor(level, "near", 0, 0, -1000, 0, 0, 0, 0);  // 2000 ahead
    kq_base_insertactor(level, "behind", 0, 0, -1000, 2400, 0, 0, 0); // 400 behind
    kq_light_setfirstpos(kq_base_getindexedlight(level, kq_base_insertlight(level, "lamp")), 8, -1000, 1000);
    // A depth of 0 marks the rows that expect no gizmo: index 5 with a single light, index 3 with
    // two actors, and kinds 4 and 5. The lamp at z 1000 is 1000 ahead of the camera.
    const struct {
        int index, kind;
        float p[3], depth;
    } cases[] = {
        {0, 0, {0, -1000, 0}, 2000}, {1, 0, {0, -1000, 2400}, -400}, {0, 1, {8, -1000, 1000}, 1000},
        {5, 1, {}, 0}, {3, 0, {}, 0}, {0, 4, {}, 0}, {0, 5, {}, 0},
    };
    // Hides the lamp's markers. Its gizmo is still expected once it is selected.
    option("baseeditor_displaylight", "0");
    for (const auto &c : cases) {
        kq_baseed_selectnone();
        *static_cast<kq_tbaseedselection *>(kq_xarray_insertcellenddebug(ptr_tbaseed.selection, __FILE__, __LINE__)) =
            {c.index, c.kind};
        ptr_tbaseed.cursorflag = 2; // no reticle
        const Seen seen = draw(false);
        const std::string at = std::to_string(c.index) + " kind " + std::to_string(c.kind);
        if (c.depth == 0) {
            EXPECT_TRUE(seen.marks.empty()) << at;
            continue;
        }
        // The size follows the depth, so 2000 ahead gives arms of 250 and boxes of half size
        // 31.25. The sign is kept: at -400 the arms are -50 and turn the other way, and the half
        // size is -6.25.
        const float arm = c.depth / 8, half = c.depth / 64;
        const float ends[3][3] = {{c.p[0] + arm, c.p[1], c.p[2]}, {c.p[0], c.p[1] - arm, c.p[2]},
                                  {c.p[0], c.p[1], c.p[2] + arm}};
        const int colours[3] = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)};
        // Three arms in the order x, y, z, then the three boxes at their ends in the same order.
        // The assertion also guards the indexing below. The y arm runs towards negative y.
        ASSERT_EQ(seen.marks.size(), 6u) << at;
        for (int a = 0; a < 3; a++) {
            const Mark &line = seen.marks[a], &box = seen.marks[3 + a];
            EXPECT_EQ(line.kind, kq_baseed_markkindline3d) << at;
            EXPECT_EQ(box.kind, kq_baseed_markkindbox3d) << at;
            EXPECT_EQ(line.colour, colours[a]) << at;
            EXPECT_EQ(box.colour, colours[a]) << at;
            for (int k = 0; k < 3; k++) {
                EXPECT_EQ(line.a[k], c.p[k]) << at;
                EXPECT_NEAR(line.b[k], ends[a][k], 0.01f) << at;
                EXPECT_NEAR(box.a[k], ends[a][k], 0.01f) << at;
                EXPECT_NEAR(box.b[k], half, 0.01f) << at;
            }
        }
    }
}

// ---- golden frames of the whole view ----

// The view as the IDE's redraw draws it: on the 640 x 480 screen between
// the desktop's margins there, in the 3D set-up of the default options,
// inside the display brackets.
class kq_baseedviewgolden : public kq_testgolden3d {
protected:
    void SetUp() override
    {
        kq_testgolden3d::SetUp();
        // The labels are in the toolkit's font.
        kq_filevirtual_install();
        ASSERT_EQ(kq_testwinbox_install(), 0);
        savedfield = kq_sys_getfield();
        options = kq_field_new();
        kq_sys_setfield(options);
        kq_tolvenar_updateoption();
        kq_baseed_install();
        // Set after the editor's install. On the 640 x 480 screen these margins leave 288 by 335
        // pixels for the view.
        ptr_tbaseed.margintop = 73;
        ptr_tbaseed.marginbottom = 72;
        ptr_tbaseed.marginleft = 172;
        ptr_tbaseed.marginright = 180;
    }
    void TearDown() override
    {
        // The editor is shut down while the options are still the system's field and the toolkit
        // is still installed. The field is restored before the options are freed, and the virtual
        // files go after the toolkit, the reverse of SetUp.
        kq_baseed_exit();
        kq_baseed_uninstall();
        kq_sys_setfield(savedfield);
        kq_field_free(options);
        kq_winbox_uninstall();
        kq_filevirtual_uninstall();
        kq_testgolden3d::TearDown();
    }
    void option(const char *key, const char *value) { kq_field_setnamedkeyvalue(options, key, value); }

    kq_ttestframe frame(kq_tbase *base)
    {
        // The engine is set up anew for each frame, so options changed between two calls are in
        // place before it starts. The base may be null, in which case the editor draws the world
        // or scene it holds.
        kq_tolvenar_installeng3d(0);
        kq_screen_clear();
        kq_baseed_installdisplay(base);
        kq_baseed_display(base);
        kq_baseed_uninstalldisplay(base);
        kq_tolvenar_uninstalleng3d();
        // Cleared right before the flush, so the frame returned is one that this flush presented.
        // If there was none, an empty frame is returned, as back() on an empty list is undefined.
        present->frames.clear();
        kq_screen_flush();
        return present->frames.empty() ? kq_ttestframe{} : present->frames.back();
    }
    // Equal to the golden with the pipeline on one core and on the pool.
    void expectgolden(kq_tbase *base, const char *name)
    {
        // Both runs are compared with the same golden, so the two ways of sharing out the work
        // have to give the same picture.
        for (const char *multicore : {"0", "1"}) {
            option("render_multicore", multicore);
            EXPECT_TRUE(kq_testwinbox_checkgolden(frame(base), "baseeditor", name)) << "multicore " << multicore;
        }
    }

    kq_tfield *savedfield = nullptr;
    kq_tfield *options = nullptr;
};

TEST_F(kq_baseedviewgolden, the_level_in_four_views_one_view_and_full_screen)
{
    kq_tbase *level = kq_baseedviewdraw_level();
    // Each layout has its own golden, named view-level-layout0 to view-level-layout2, so a layout
    // added here needs a picture of its own.
    for (const char *layout : {"0", "1", "2"}) {
        option("tolvenar_viewmode", layout);
        expectgolden(level, (std::string("view-level-layout") + layout).c_str());
    }
}

TEST_F(kq_baseedviewgolden, a_world_alone)
{
    ptr_tbaseed.ptrworld3d = kq_baseedviewdraw_crateworld();
    kq_baseedviewdraw_camera();
    option("tolvenar_viewmode", "1");
    expectgolden(nullptr, "view-world");
}

TEST_F(kq_baseedviewgolden, a_scene_with_two_selected_objects)
{
    kq_baseed_setptrscn3d(kq_baseedviewdraw_cratescene({{-300, -100, -300, 100}, {350, -60, 100, 60}, {0, -150, -600, 150}}));
    // Object 2 is selected before object 0. The outline depends on which object is listed first,
    // so swapping these two calls can change the picture.
    kq_baseed_selectmore(2, kq_baseed_selectkindobj3d);
    kq_baseed_selectmore(0, kq_baseed_selectkindobj3d);
    kq_baseedviewdraw_camera();
    option("tolvenar_viewmode", "1");
    expectgolden(nullptr, "view-scene");
}

} // namespace
