// The actor, path and pathfind tools on the scripted host and the null
// present: their dialogs clicked where the toolkit places the controls,
// the editing loops flown with scripted buttons and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_baseeddialogclient.h"
#include "kq_baseeddialoglevel.h"
#include "kq_baseedfloor.h"
#include "kq_field.h"
#include "kq_lowmem.h"
#include "kq_model.h"
#include "kq_mouse.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"
#include "kq_sys.h"
#include "kq_testidewindow.h"
#include "kq_winboxwindow.h"

namespace {

// Each size holds the title the window must show, then the dialog's width and height in its own
// units. The places in the control tables and in the scripted button clicks use the same units.
// checkkind expects controls two pixels apart for each unit.
constexpr kq_ttestdialogsize kActor{"Actor property", 300, 92};
constexpr kq_ttestdialogsize kKey{"Path key property", 235, 67};
constexpr kq_ttestdialogsize kPath{"Path property", 204, 49};
constexpr kq_ttestdialogsize kGraph{"Pathfind property", 203, 36};
constexpr kq_ttestdialogsize kNode{"Node property", 300, 80};
constexpr kq_ttestdialogsize kConsole{"Winbox console", 298, 195};
// Key numbers in the form host->key takes them, for use with press(). Typed characters such as
// space and tab go through host->text instead.
constexpr int escapehostkey = 41, returnhostkey = 40, backspacehostkey = 42;

// The tools run their own loop and return only when their dialog or editor closes. Each test
// therefore scripts its input by frame number first, calls the tool last and then checks the
// level. A script that does not close what it opened leaves the tool waiting.
class kq_baseedtools : public kq_baseeddialoglevel {
protected:
    kq_baseedtools() : kq_baseeddialoglevel(900) {}
    // The mark hook carries a pointer to an object on a test's stack, so it is dropped here as
    // well, before the base class tears down the level. No hook may outlive the test that set it.
    void TearDown() override
    {
        kq_baseed_setmarkhook(nullptr, nullptr);
        kq_baseeddialoglevel::TearDown();
    }
    void cursor(int x, int y, int z)
    {
        // The tests that insert or copy something after this call expect it at this point and not
        // at the camera. Flag and position are set together, as the placement tests need both.
        ptr_tbaseed.cursorflag = 1;
        kq_baseed_setcursorpos(x, y, z);
    }
    // Script frames are absolute and the host keeps counting from one tool call to the next. After
    // 40 begun frames this gives 43. The literal 3 in the first script of a test is the same rule
    // with no frame begun yet.
    int next() const { return host->framesbegun + 3; }
    // A key typed in frame n, released in the next.
    void press(int n, int hostkey)
    {
        // One press takes frames n and n + 1, so the next event of a script should come at n + 2
        // or later.
        host->key(n, hostkey, true);
        host->key(n + 1, hostkey, false);
    }
    // The left button held from frame a to frame b.
    void hold(int a, int b)
    {
        // The editors fly forward while the button is down, so b - a is the number of frames
        // moved: hold(n, n + 11) at 16 units a frame covers 176 units.
        host->button(a, 1, true);
        host->button(b, 1, false);
    }
    kq_tactor *actor(const char *name) { return kq_base_getnamedactor(level, name); }
    kq_tactor *addactor(const char *name, int model, float x)
    {
        // Only x varies, so tests can tell actors apart by it; y is 5, z is 6 and the angles are
        // 0. The new actor is found again by name, so the name must be unique in the level.
        kq_base_insertactor(level, name, model, x, 5, 6, 0, 0, 0);
        return actor(name);
    }
    // The editor's questions answered with their presets: the request, then
    // each value dialog; the next free frame.
    int questions(int n, int values)
    {
        // The helper accepts what the dialogs offer, so the spacing and radius that the editor
        // tests expect are the editor's own presets. The number of value dialogs must match the
        // editor: one for paths, three for pathfinds.
        n = dialog.request(n, true);
        for (int v = 0; v < values; v++)
            n = dialog.value(n + 3, true);
        return n + 3;
    }
};

std::vector<float> firstpos(kq_tactor *a)
{
    // An actor has a first position and a current one, read by kq_actor_getpos; this reads the
    // first. Returning a vector lets one EXPECT_EQ compare and print all three coordinates.
    float p[3] = {};
    kq_actor_getfirstpos(a, &p[0], &p[1], &p[2]);
    return {p[0], p[1], p[2]};
}

std::vector<float> keypos(kq_tpath *path, int key)
{
    float p[3] = {};
    int a[3] = {};
    // The getter writes the angles along with the position, so they need somewhere to go even
    // though they are dropped here.
    kq_path_getkey(path, key, &p[0], &p[1], &p[2], &a[0], &a[1], &a[2]);
    return {p[0], p[1], p[2]};
}

std::vector<float> nodepos(kq_tpathfind *g, int node)
{
    float p[3] = {};
    kq_pathfind_getnodepos(g, node, &p[0], &p[1], &p[2]);
    return {p[0], p[1], p[2]};
}

// A node's links as (target, radius).
std::vector<std::pair<int, float>> links(kq_tpathfind *g, int node)
{
    // Links are kept per node, so a link both ways appears twice: as {1, 50} in node 0 and as {0,
    // 50} in node 1. The order is the node's own, which matters when a whole list is compared.
    std::vector<std::pair<int, float>> l;
    for (int k = 0; k < kq_pathfind_getnodenblink(g, node); k++)
        l.push_back({kq_pathfind_getnodelink(g, node, k), kq_pathfind_getnodelinkradius(g, node, k)});
    return l;
}

} // namespace

// ---- the control tables ----

namespace {

// The name is the control's own, not the caption on its button: the button captioned "Class" at
// 248, 38 is the control "Classselect".
struct kq_tcontrolat {
    const char *name;
    int x, y;
};

// The kind's window over the object: its controls in the order given, each
// at its place in units of two pixels from the first; then the actions
// tested in the order given.
void checkkind(kq_tbase *base, const kq_tbaseeddialogkind &kind, const kq_ttestdialogsize &size, void *object,
               const std::vector<kq_tcontrolat> &want, const std::vector<std::string> &actions)
{
    // Only the kind, the level and the object are set, and the rest keeps its defaults. For the
    // key and node kinds the object is therefore the whole path or graph, which must already hold
    // a key or node to show.
    kq_tbaseeddialog d;
    d.kind = &kind;
    d.base = base;
    d.object = object;
    // The lookup has to succeed before a window is built from the dialog. A failed ASSERT leaves
    // only this helper, so the calling test still goes on to its next kind.
    ASSERT_TRUE(kind.find(d)) << kind.title;
    kq_twbwindow *w = kq_baseed_dialogwindow(d);
    ASSERT_NE(w, nullptr) << kind.title;
    EXPECT_STREQ(w->title, size.title);
    const kq_ttestdialogrect client = kq_baseedtest_dialogclient(size);
    EXPECT_EQ(w->clientsizex, client.w) << kind.title;
    EXPECT_EQ(w->clientsizey, client.h) << kind.title;
    // The count must match before the loop below, which indexes the window's controls by the
    // positions of the expected ones.
    ASSERT_EQ(w->nbressource, static_cast<int>(want.size())) << kind.title;
    // Places are measured from the first control, so the window's border and title do not enter
    // the comparison. "Class" at 2, 13 against "Name" at 2, 2 must lie 2 * (13 - 2) = 22 pixels
    // lower.
    const int x0 = kq_winbox_windowgetrealposxressource(w, want[0].name);
    const int y0 = kq_winbox_windowgetrealposyressource(w, want[0].name);
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_STREQ(w->ressource[i].name, want[i].name) << kind.title << " " << i;
        EXPECT_EQ(kq_winbox_windowgetrealposxressource(w, want[i].name) - x0, 2 * (want[i].x - want[0].x))
            << kind.title << " " << want[i].name;
        EXPECT_EQ(kq_winbox_windowgetrealposyressource(w, want[i].name) - y0, 2 * (want[i].y - want[0].y))
            << kind.title << " " << want[i].name;
    }
    kq_winbox_windowkill(w);
    // The order of testing is separate from the order of layout: the actor's "Edit field" is the
    // third control laid out but the sixteenth action. Controls such as "Line" and "Move x" are
    // laid out and have no action.
    std::vector<std::string> tested;
    for (int a = 0; a < kind.nbaction; a++)
        tested.emplace_back(kind.action[a].name);
    EXPECT_EQ(tested, actions) << kind.title;
}

} // namespace

TEST_F(kq_baseedtools, each_dialog_lays_out_its_controls_and_tests_them_in_their_order)
{
    // The model goes in first because the actor refers to it by its index, 0.
    kq_base_insertmodel(level, "m");
    kq_base_insertactor(level, "a", 0, 0, 0, 0, 0, 0, 0);
    checkkind(level, kq_baseed_actorkind, kActor, kq_base_getindexedactor(level, 0),
              {{"Name", 2, 2},         {"Class", 2, 13},        {"Edit field", 254, 51}, {"Posx", 2, 38},
               {"Posy", 2, 48},        {"Posz", 2, 58},         {"Angx", 74, 38},        {"Angy", 74, 48},
               {"Angz", 74, 58},       {"Move x", 135, 38},     {"Move y", 135, 48},     {"Move z", 135, 58},
               {"Move", 2, 80},        {"Goto camera", 56, 80}, {"Locate", 205, 80},     {"Rotate", 25, 80},
               {"Export field", 246, 77}, {"Copy field", 254, 64}, {"Modelselect", 274, 38}, {"Model", 2, 24},
               {"Line", 2, 34},        {"Find floor", 107, 80}, {"Cursor cast", 154, 80}, {"Classselect", 248, 38},
               {"Boundingx", 182, 38}, {"Boundingy", 182, 48}, {"Boundingz", 182, 58}, {"Boundingr", 182, 68}},
              {"Name", "Class", "Posx", "Posy", "Posz", "Angx", "Angy", "Angz", "Boundingx", "Boundingy",
               "Boundingz", "Boundingr", "Classselect", "Modelselect", "Copy field", "Edit field", "Export field",
               "Move", "Rotate", "Goto camera", "Find floor", "Cursor cast", "Locate"});

    // One path with a single key serves both the key dialog and the path dialog, as one graph with
    // a single node serves the last two kinds further down.
    kq_tpath *path = kq_path_new();
    kq_base_insertpath(level, path);
    kq_path_insertkey(path, 0);
    checkkind(level, kq_baseed_keykind, kKey, path,
              {{"Index", 2, 2}, {"Posx", 2, 19}, {"Posy", 2, 31}, {"Posz", 2, 43}, {"Angx", 108, 19},
               {"Angy", 108, 31}, {"Angz", 108, 43}, {"Move x", 195, 19}, {"Move y", 195, 31}, {"Move z", 195, 43},
               {"Move", 2, 55}, {"Goto camera", 56, 55}, {"Locate", 205, 55}, {"Rotate", 25, 55}, {"Line", 2, 14},
               {"Find floor", 107, 55}, {"Cursor cast", 154, 55}},
              {"Posx", "Posy", "Posz", "Angx", "Angy", "Angz", "Move", "Goto camera", "Locate", "Rotate",
               "Find floor", "Cursor cast"});
    checkkind(level, kq_baseed_pathkind, kPath, path,
              {{"Name", 2, 2}, {"Move x", 2, 27}, {"Move y", 61, 27}, {"Move z", 114, 27}, {"Move", 2, 37},
               {"Animation speed", 2, 14}, {"Goto camera", 24, 37}, {"Locate", 173, 37}, {"Find floor", 75, 37},
               {"Cursor cast", 122, 37}, {"Collision ID", 148, 14}},
              {"Name", "Move", "Animation speed", "Goto camera", "Locate", "Find floor", "Cursor cast",
               "Collision ID"});

    kq_tpathfind *g = kq_pathfind_new();
    kq_base_insertpathfind(level, g);
    kq_pathfind_insertnode(g);
    checkkind(level, kq_baseed_graphkind, kGraph, g,
              {{"Name", 2, 2}, {"Move x", 2, 14}, {"Move y", 61, 14}, {"Move z", 114, 14}, {"Move", 2, 24},
               {"Goto camera", 24, 24}, {"Locate", 173, 24}, {"Find floor", 75, 24}, {"Cursor cast", 122, 24}},
              {"Name", "Move", "Goto camera", "Find floor", "Cursor cast", "Locate"});
    checkkind(level, kq_baseed_nodekind, kNode, g,
              {{"Name", 2, 2}, {"Radius", 74, 20}, {"Id", 2, 19}, {"Posx", 2, 32}, {"Posy", 2, 44}, {"Posz", 2, 56},
               {"Move x", 74, 32}, {"Move y", 74, 44}, {"Move z", 74, 56}, {"Move", 2, 68}, {"Goto camera", 25, 68},
               {"Locate", 175, 68}, {"Line", 2, 14}, {"Find floor", 77, 68}, {"Link", 270, 19}, {"Unlink", 270, 32},
               {"Cursor cast", 124, 68}},
              {"Name", "Link", "Unlink", "Radius", "Id", "Posx", "Posy", "Posz", "Move", "Goto camera",
               "Find floor", "Cursor cast", "Locate"});
}

// ---- actors ----

TEST_F(kq_baseedtools, new_actors_take_the_models_name_and_the_smallest_free_number)
{
    kq_base_insertmodel(level, "guard");
    cursor(10, 20, 30);
    setcamera(0, 0, 0, 0, 700);
    // Each insertion shows two dialogs: the model list, where entry 0 is chosen, and then the
    // property dialog of the new actor. next() is called afresh in each round because the previous
    // insertion used up frames.
    for (int k = 0; k < 2; k++) {
        const int n = dialog.select(next(), 0);
        dialog.click(n + 3, kq_testdialog_close(kActor));
        kq_baseed_insertactor(level);
    }
    ASSERT_EQ(kq_base_getnbactor(level), 2);
    ASSERT_NE(actor("guard0"), nullptr);
    ASSERT_NE(actor("guard1"), nullptr);
    EXPECT_EQ(firstpos(actor("guard0")), (std::vector<float>{10, 20, 30}));
    int a[3] = {};
    kq_actor_getfirstang(actor("guard1"), &a[0], &a[1], &a[2]);
    EXPECT_EQ(std::vector<int>(a, a + 3), (std::vector<int>{0, 700, 0})) << "faces the camera's heading";

    // The rename frees number 0 while guard1 stays, so the next insertion must fill the gap with
    // guard0 and not go on to guard2.
    kq_actor_setname(actor("guard0"), "captain");
    int n = dialog.select(next(), 0);
    dialog.click(n + 3, kq_testdialog_close(kActor));
    kq_baseed_insertactor(level);
    EXPECT_NE(actor("guard0"), nullptr);

    // A copy is named after its model, not its source.
    kq_base_insertmodel(level, "door");
    // The index is looked up, so the test does not depend on where the level puts a second model.
    const int door = kq_base_getmodelindex(level, kq_base_getnamedmodel(level, "door"));
    // The source carries a 2 while door0 and door1 are free, so a copy numbered from its source
    // would not come out as door0. The final count of five is captain, guard1, guard0, door2 and
    // door0.
    addactor("door2", door, 0);
    kq_baseed_selectnone();
    dialog.click(next(), kq_testdialog_close(kActor));
    kq_baseed_copyactor(level, kq_base_getactorindex(level, actor("door2")));
    EXPECT_NE(actor("door0"), nullptr);
    EXPECT_EQ(kq_base_getnbactor(level), 5);
}

TEST_F(kq_baseedtools, a_copied_group_keeps_its_arrangement_with_its_first_member_on_the_placement_point)
{
    // The first member at (0, 5, 6) goes to (1000, 50, 60), and the others move by the same (1000,
    // 45, 54). The copies therefore stand at x 1000, 1100 and 1300, each with y 50 and z 60.
    kq_base_insertmodel(level, "m");
    const char *names[] = {"a", "b", "c"};
    const float xs[] = {0, 100, 300};
    for (int k = 0; k < 3; k++)
        addactor(names[k], 0, xs[k]);
    kq_baseed_selectnone();
    // The indices are taken once all three actors are in, so a later insertion cannot shift them.
    // The second argument, 0, is the type that the selection reports for an actor below.
    for (const char *name : names)
        kq_baseed_selectmore(kq_base_getactorindex(level, actor(name)), 0);
    cursor(1000, 50, 60);
    dialog.click(3, kq_testdialog_close(kActor));
    // An index of -1 makes the tool copy the selection. Only one property dialog is scripted for
    // the whole group, and afterwards only the last copy, m2, is selected.
    kq_baseed_copyactor(level, -1);
    ASSERT_EQ(kq_base_getnbactor(level), 6);
    const char *copies[] = {"m0", "m1", "m2"};
    for (int k = 0; k < 3; k++) {
        ASSERT_NE(actor(copies[k]), nullptr) << copies[k];
        EXPECT_EQ(firstpos(actor(copies[k])), (std::vector<float>{1000 + xs[k], 50, 60})) << copies[k];
    }
    ASSERT_EQ(kq_baseed_getnballselected(), 1);
    EXPECT_EQ(kq_baseed_getallselectedtype(0), 0);
    EXPECT_EQ(kq_base_getindexedactor(level, kq_baseed_getallselectedindex(0)), actor("m2"));

    // Nothing selected and the list left: nothing changes, no dialog.
    kq_baseed_selectnone();
    // With nothing selected, -1 leads to a list to choose from, which this script cancels. A
    // property dialog opened after that would have no input to close it and would run on past
    // frame n + 3, which the last check would notice.
    const int n = dialog.selectcancel(next());
    kq_baseed_copyactor(level, -1);
    EXPECT_EQ(kq_base_getnbactor(level), 6);
    EXPECT_EQ(kq_baseed_getnballselected(), 0);
    EXPECT_LT(host->framesbegun, n + 3) << "no dialog waited";
}

TEST_F(kq_baseedtools, export_field_reaches_the_same_model_and_class_in_any_case_with_copies)
{
    kq_base_insertmodel(level, "m");
    kq_base_insertmodel(level, "n");
    const int m = kq_base_getmodelindex(level, kq_base_getnamedmodel(level, "m"));
    // With exactly two models the indices are 0 and 1, so 1 - m is the one that is not m.
    const int other = 1 - m;
    // Actor a is the source. b differs from it only in the case of its class, c has the right
    // class on the wrong model, and d has the right model with another class. Only b may receive
    // the sheet, hence the count of 1 in the console.
    const struct {
        const char *name;
        int model;
        const char *cls;
    } actors[] = {{"a", m, "Guard"}, {"b", m, "guard"}, {"c", other, "guard"}, {"d", m, "other"}};
    for (const auto &a : actors)
        kq_actor_setclassname(addactor(a.name, a.model, 0), a.cls);
    kq_tfield *sheet = kq_field_new();
    kq_field_insertkey(sheet, "door", "open", "");
    kq_actor_setfield(actor("a"), sheet);
    int n = dialog.click(3, kq_testdialog_button(kActor, "Export field", 246, 77));
    // The export reports in a console window above the property dialog, which has to be closed
    // before the dialog below it can be.
    n = dialog.click(n + 3, kq_testdialog_button(kConsole, "Close", 272, 183));
    dialog.click(n + 3, kq_testdialog_close(kActor));
    kq_baseed_actorproperty(level, kq_base_getactorindex(level, actor("a")));
    EXPECT_NE(std::find(capture.console.begin(), capture.console.end(), "Number of exported field to actor: 1"),
              capture.console.end());
    kq_tfield *copy = kq_actor_getfield(actor("b"));
    // Finding a sheet is not enough: it must be another object than a's, or a later edit of one
    // actor's fields would change the other's too.
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, kq_actor_getfield(actor("a"))) << "not shared";
    EXPECT_STREQ(kq_field_getnamedkeyvalue(copy, "door"), "open");
    EXPECT_EQ(kq_actor_getfield(actor("c")), nullptr);
    EXPECT_EQ(kq_actor_getfield(actor("d")), nullptr);
}

// A rotate drag writes the first and the current angles; the class list
// with no class to offer clears the class; closing shows every actor.
TEST_F(kq_baseedtools, rotate_writes_both_angles_the_class_clears_and_closing_shows_every_actor)
{
    kq_base_insertmodel(level, "m");
    kq_tactor *a = addactor("a", 0, 0);
    kq_tactor *hidden = addactor("b", 0, 0);
    kq_actor_setclassname(a, "door");
    // The actor is hidden before the dialog opens, so the last check can only pass if closing the
    // dialog made it visible again.
    kq_actor_setdisplayoff(hidden);
    int n = dialog.click(3, kq_testdialog_button(kActor, "Rotate", 25, 80));
    // The middle button held while the pointer goes 20 to the right.
    constexpr int x = 200, y = 100;
    // The pointer is put in place a frame before the button goes down, so the drag measures just
    // the 20 pixels moved while it is held. They give 20 in the first angle, one unit a pixel.
    host->pointer(n + 2, x, y);
    host->button(n + 3, 2, true);
    host->pointer(n + 6, x + 20, y);
    host->button(n + 10, 2, false);
    // Escape ends the rotate mode; the next click on the dialog waits until n + 17, after the key
    // is released at n + 14.
    press(n + 13, escapehostkey);
    n = dialog.click(n + 17, kq_testdialog_button(kActor, "Class", 248, 38));
    dialog.click(n + 3, kq_testdialog_close(kActor));
    kq_baseed_actorproperty(level, kq_base_getactorindex(level, a));
    int f[3] = {}, c[3] = {};
    kq_actor_getfirstang(a, &f[0], &f[1], &f[2]);
    kq_actor_getang(a, &c[0], &c[1], &c[2]);
    EXPECT_EQ(f[0], 20);
    EXPECT_EQ(std::vector<int>(f, f + 3), std::vector<int>(c, c + 3));
    EXPECT_STREQ(kq_actor_getclassname(a), "");
    EXPECT_NE(kq_actor_getdisplaystate(hidden), 0);
}

// A rename re-sorts the actors at the redraw: the typed x still lands on
// the actor edited, and only x, the other coordinates untruncated.
TEST_F(kq_baseedtools, a_typed_coordinate_lands_on_the_renamed_actor_and_keeps_the_others)
{
    kq_base_insertmodel(level, "m");
    // The fractions make a careless write visible: if all three integer inputs were stored back,
    // 5.5 and 6.25 would return as 5 and 6.
    kq_base_insertactor(level, "m", 0, 10.75f, 5.5f, 6.25f, 0, 0, 0);
    addactor("z", 0, 0);
    // The pointer is kept because the index does not stay valid: the actor opens as index 0 and
    // becomes index 1 once it is called "zz" and sorts after "z".
    kq_tactor *edited = actor("m");
    int n = dialog.click(3, textinput(kActor, "Name", 2, 2, 64));
    n = dialog.clicker.type(n, 1, "zz");
    n = dialog.click(n + 3, intinput(kActor, "Posx", 2, 38, 10));
    n = dialog.clicker.type(n, 2, "77");
    dialog.click(n + 3, kq_testdialog_close(kActor));
    kq_baseed_actorproperty(level, 0);
    EXPECT_STREQ(kq_actor_getname(edited), "zz");
    EXPECT_EQ(kq_base_getactorindex(level, edited), 1) << "the redraw sorted it after z";
    EXPECT_EQ(firstpos(edited), (std::vector<float>{77, 5.5f, 6.25f}));
    float x = 0, y = 0, z = 0;
    kq_actor_getpos(edited, &x, &y, &z);
    EXPECT_EQ(x, 77.0f) << "the current position too";
    // After the sort, index 0 belongs to z. A dialog that still went by the index it was opened
    // with would have moved z to 77.
    EXPECT_EQ(firstpos(actor("z"))[0], 0.0f);
}

// "Copy field" from another actor takes a copy; choosing the actor itself
// keeps its own sheet.
TEST_F(kq_baseedtools, copy_field_takes_a_copy_and_the_actor_itself_changes_nothing)
{
    kq_base_insertmodel(level, "m");
    kq_tactor *a = addactor("a", 0, 0);
    kq_tactor *b = addactor("b", 0, 0);
    kq_tfield *own = kq_field_new();
    // Both sheets use the same key with different values, so the value read back tells which sheet
    // the actor holds.
    kq_field_insertkey(own, "k", "a", "");
    kq_actor_setfield(a, own);
    kq_tfield *other = kq_field_new();
    kq_field_insertkey(other, "k", "b", "");
    kq_actor_setfield(b, other);
    int n = dialog.click(3, kq_testdialog_button(kActor, "Copy field", 254, 64));
    n = dialog.select(n + 3, 0); // a itself
    dialog.click(n + 3, kq_testdialog_close(kActor));
    kq_baseed_actorproperty(level, 0);
    // The pointer itself is compared: choosing the actor as its own source must leave the very
    // same sheet in place, not an equal copy.
    EXPECT_EQ(kq_actor_getfield(a), own);
    n = dialog.click(next(), kq_testdialog_button(kActor, "Copy field", 254, 64));
    n = dialog.select(n + 3, 1);
    dialog.click(n + 3, kq_testdialog_close(kActor));
    kq_baseed_actorproperty(level, 0);
    ASSERT_NE(kq_actor_getfield(a), nullptr);
    // The address must differ from b's sheet while the value is b's, which together show a copy
    // and not a shared sheet.
    EXPECT_NE(kq_actor_getfield(a), other);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_actor_getfield(a), "k"), "b");
}

// ---- paths ----

TEST_F(kq_baseedtools, key_last_appends_and_an_inner_entry_renumbers_the_later_keys)
{
    kq_tpath *path = kq_path_new();
    kq_path_setname(path, "lane");
    kq_base_insertpath(level, path);
    // Each key's x is its own number, so after an insertion x tells which old key now stands at an
    // index.
    for (int k = 0; k < 3; k++) {
        kq_path_insertkey(path, k);
        kq_path_setkey(path, k, static_cast<float>(k), 0, 0, 0, 0, 0);
    }
    cursor(500, 5, 6);
    setcamera(0, 0, 0, 30, 40);
    // Unsorted: Key 0, Key 1, Key 2, Key last.
    int n = dialog.select(3, 3);
    dialog.click(n + 3, kq_testdialog_close(kKey));
    kq_baseed_pathinsertkey(level, 0);
    ASSERT_EQ(kq_path_getnbkey(path), 4);
    EXPECT_EQ(keypos(path, 3), (std::vector<float>{500, 5, 6}));
    float p[3] = {};
    int a[3] = {};
    kq_path_getkey(path, 3, &p[0], &p[1], &p[2], &a[0], &a[1], &a[2]);
    EXPECT_EQ(std::vector<int>(a, a + 3), (std::vector<int>{30, 40, 0}));

    // Entry 1 inserts before the old key 1. The old keys 1 and 2 move to 2 and 3, and the key
    // appended earlier moves from 3 to 4.
    n = dialog.select(next(), 1);
    dialog.click(n + 3, kq_testdialog_close(kKey));
    kq_baseed_pathinsertkey(level, 0);
    ASSERT_EQ(kq_path_getnbkey(path), 5);
    EXPECT_EQ(keypos(path, 1), (std::vector<float>{500, 5, 6}));
    EXPECT_EQ(keypos(path, 2)[0], 1.0f);
    EXPECT_EQ(keypos(path, 3)[0], 2.0f);
}

// Typed in the key dialog, a position goes through the key's setter; the
// dialog shows what the key holds.
TEST_F(kq_baseedtools, the_key_dialog_writes_its_inputs_and_goto_camera_takes_the_angles)
{
    kq_tpath *path = kq_path_new();
    kq_base_insertpath(level, path);
    kq_path_insertkey(path, 0);
    // All six values differ from the camera's, so each one shows whether the button wrote it. The
    // third angle goes from 6 to 0, because the camera supplies only two.
    kq_path_setkey(path, 0, 1.5f, 2, 3, 4, 5, 6);
    setcamera(70, 80, 90, 100, 200);
    const int n = dialog.click(3, kq_testdialog_button(kKey, "Goto camera", 56, 55));
    dialog.click(n + 3, kq_testdialog_close(kKey));
    kq_baseed_pathkeyproperty(level, 0, 0);
    float p[3] = {};
    int a[3] = {};
    kq_path_getkey(path, 0, &p[0], &p[1], &p[2], &a[0], &a[1], &a[2]);
    EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{70, 80, 90}));
    EXPECT_EQ(std::vector<int>(a, a + 3), (std::vector<int>{100, 200, 0}));
    // A key index outside the path opens nothing.
    kq_baseed_pathkeyproperty(level, 0, 1);
    kq_baseed_pathkeyproperty(nullptr, 0, 0);
}

TEST_F(kq_baseedtools, the_path_editor_lays_a_key_by_space_only_beyond_an_eighth_of_the_squared_distance)
{
    floorworld(level, 5000);
    kq_tpath *path = kq_path_new();
    kq_base_insertpath(level, path);
    int n = questions(3, 1);
    // The first space lays key 0 where the camera stands. The second comes at the same place, at
    // distance 0, and must lay nothing.
    host->text(n + 2, " ");
    host->text(n + 4, " ");
    // 16 units a frame forward: 11 frames are 176, one more 192.
    hold(n + 6, n + 17);
    // Still too near: 176 * 176 is 30976. One more frame of flight gives 192 * 192 = 36864, and
    // the space after it lays the second key. A distance of 512 would put the limit at 512 * 512 /
    // 8 = 32768, between the two.
    host->text(n + 20, " ");
    hold(n + 22, n + 23);
    host->text(n + 26, " ");
    press(n + 28, escapehostkey);
    kq_baseed_patheditor(level, 0);
    ASSERT_EQ(kq_path_getnbkey(path), 2);
    EXPECT_EQ(keypos(path, 0), (std::vector<float>{0, 0, 0}));
    EXPECT_NEAR(keypos(path, 1)[2], -192.0f, 0.5f);
}

// The mended spacing: a walking eye 170 above the keys it lays. With the
// distance 150 and automatic laying on, standing still lays one key, at
// the floor under the eye.
TEST_F(kq_baseedtools, walking_with_automatic_laying_standing_still_lays_one_key_under_the_eye)
{
    // Here y grows downwards: the eye starts at 4000, above the floor at 5000, and comes to rest
    // near 4830, which is 170 above it.
    floorworld(level, 5000);
    setcamera(0, 4000, 0, 0, 0);
    kq_tpath *path = kq_path_new();
    kq_base_insertpath(level, path);
    int n = dialog.request(3, true);
    n = dialog.answer(n + 3, 136, "150");
    // Tab switches to walking and Return turns automatic laying on. The ten frames until Escape
    // pass without movement. Measured from the eye, the key just laid would already be 170 away,
    // more than the 150 set, and standing still would lay key after key.
    host->text(n + 3, "\t");
    press(n + 5, returnhostkey);
    press(n + 15, escapehostkey);
    kq_baseed_patheditor(level, 0);
    ASSERT_EQ(kq_path_getnbkey(path), 1);
    EXPECT_NEAR(keypos(path, 0)[1], ptr_tbaseed.camerapos[1] + 170.0f, 0.5f);
    EXPECT_NEAR(keypos(path, 0)[1], 5000.0f, 12.0f);
}

TEST_F(kq_baseedtools, a_new_path_is_new_path_of_speed_256_with_a_key_and_goto_camera_translates_it)
{
    // An unnamed path must not be replaced by the new one.
    kq_tpath *unnamed = kq_path_new();
    kq_base_insertpath(level, unnamed);
    cursor(10, 20, 30);
    setcamera(110, 120, 130, 0, 0);
    // The cursor and the camera are at different points, so the key found at (110, 120, 130) shows
    // that the button moved the path to the camera.
    int n = dialog.click(3, kq_testdialog_button(kPath, "Goto camera", 24, 37));
    dialog.click(n + 3, kq_testdialog_close(kPath));
    kq_baseed_pathinsert(level);
    ASSERT_EQ(kq_base_getnbpath(level), 2);
    kq_tpath *path = kq_base_getnamedpath(level, "New path");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(kq_base_getpathindex(level, unnamed) >= 0, true);
    EXPECT_EQ(kq_path_getanimationspeed(path), 256u);
    ASSERT_EQ(kq_path_getnbkey(path), 1);
    EXPECT_EQ(keypos(path, 0), (std::vector<float>{110, 120, 130}));
}

// "Find floor" drops every key onto the floor below it, x and z kept.
TEST_F(kq_baseedtools, the_path_dialogs_find_floor_drops_every_key)
{
    floorworld(level, 2000);
    kq_tpath *path = kq_path_new();
    kq_base_insertpath(level, path);
    // The keys start at different heights, -500 and -1000, so moving the whole path by one vector
    // could not bring both onto the floor at 2000. Each key has to find its own drop.
    for (int k = 0; k < 2; k++) {
        kq_path_insertkey(path, k);
        kq_path_setkey(path, k, 100.0f * static_cast<float>(k), -500.0f * static_cast<float>(k + 1), 0, 0, 0, 0);
    }
    const int n = dialog.click(3, kq_testdialog_button(kPath, "Find floor", 75, 37));
    dialog.click(n + 3, kq_testdialog_close(kPath));
    kq_baseed_pathproperty(level, 0);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(keypos(path, k)[0], 100.0f * static_cast<float>(k)) << k;
        EXPECT_NEAR(keypos(path, k)[1], 2000.0f, 2.0f) << k;
    }
}

TEST_F(kq_baseedtools, importing_a_scene_without_a_camera_animation_creates_nothing_and_frees_it)
{
    kq_tscn3d *scene = kq_scn3d_new();
    // The scene holds an object but no camera keys, so it can be loaded and still has nothing to
    // make a path from.
    kq_scn3d_insertobj3d(scene, "box", 0, 0, 0);
    ASSERT_EQ(kq_scn3d_save(scene, "still.scn"), 0);
    kq_scn3d_free(scene);
    // The first run leaves the file selector's own state; a second one
    // must leave nothing more.
    dialog.file(3, 0);
    kq_baseed_pathimport(level);
    // The count is taken after the first import, so blocks the selector keeps for itself are
    // already in it. If the scene were not freed, the second import would raise it.
    const int blocks = kq_lowmem_getnbusedblock();
    dialog.file(next(), 0);
    kq_baseed_pathimport(level);
    EXPECT_EQ(kq_base_getnbpath(level), 0);
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
}

// A scene with a camera animation: a path "New path" of its keys, speed
// 256, its dialog, beside a path already called so.
TEST_F(kq_baseedtools, an_imported_camera_animation_becomes_new_path_beside_one_of_that_name)
{
    kq_tpath *before = kq_path_new();
    kq_path_setname(before, "New path");
    kq_base_insertpath(level, before);
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_insertobj3d(scene, "box", 0, 0, 0);
    kq_scn3d_insertcameraanimangle(scene, 0, 1, 2, 3, 0, 0, 0);
    kq_scn3d_insertcameraanimangle(scene, 1, 4, 5, 6, 0, 0, 0);
    ASSERT_EQ(kq_scn3d_save(scene, "moving.scn"), 0);
    kq_scn3d_free(scene);
    // The script picks the first entry of the file selector, so the scene just saved has to be the
    // first one offered.
    const int n = dialog.file(3, 0);
    dialog.click(n + 3, kq_testdialog_close(kPath));
    kq_baseed_pathimport(level);
    ASSERT_EQ(kq_base_getnbpath(level), 2);
    EXPECT_GE(kq_base_getpathindex(level, before), 0) << "not replaced";
    // Both paths have the same name, so a lookup by name could return either. With two paths in
    // the level, 1 minus the index of the old one is the new one.
    kq_tpath *path = kq_base_getindexedpath(level, 1 - kq_base_getpathindex(level, before));
    EXPECT_STREQ(kq_path_getname(path), "New path");
    EXPECT_EQ(kq_path_getanimationspeed(path), 256u);
    ASSERT_EQ(kq_path_getnbkey(path), 2);
    EXPECT_EQ(keypos(path, 1), (std::vector<float>{4, 5, 6}));
}

// ---- pathfinds ----

TEST_F(kq_baseedtools, space_lays_a_node_only_beyond_the_root_of_two_radii)
{
    floorworld(level, 5000);
    kq_tpathfind *g = kq_pathfind_new();
    kq_base_insertpathfind(level, g);
    kq_pathfind_insertnode(g);
    // The two distances bracket the limit for a radius of 256: 2 * 256 * 256 is 131072, while 362
    // * 362 is 131044 and 363 * 363 is 131769. The first run lays nothing, so the second starts
    // again from the same single node.
    for (const auto &[x, want] : std::vector<std::pair<float, int>>{{362, 1}, {363, 2}}) {
        kq_pathfind_setnodepos(g, 0, x, 0, 0);
        const int n = questions(next(), 3);
        host->text(n + 2, " ");
        press(n + 4, escapehostkey);
        kq_baseed_pathfindeditor(level, 0);
        EXPECT_EQ(kq_pathfind_getnbnode(g), want) << x;
    }
    EXPECT_EQ(kq_pathfind_getnoderadius(g, 1), 256.0f);
    EXPECT_TRUE(links(g, 1).empty()) << "the first node of a run links to none";
}

TEST_F(kq_baseedtools, automatic_laying_chains_nodes_both_ways_and_backspace_starts_a_new_chain)
{
    floorworld(level, 5000);
    ptr_tbaseed.speed = 64; // 64 units a frame: a node every 8 frames
    kq_tpathfind *g = kq_pathfind_new();
    kq_base_insertpathfind(level, g);
    int n = questions(3, 3);
    press(n + 2, returnhostkey);
    // The two flights of 26 and 27 frames cover 1664 and 1728 units, together more than six gaps
    // of 512. Backspace is pressed between them, while the camera stands still.
    hold(n + 4, n + 30);
    press(n + 31, backspacehostkey);
    hold(n + 33, n + 60);
    press(n + 62, escapehostkey);
    kq_baseed_pathfindeditor(level, 0);
    const int nb = kq_pathfind_getnbnode(g);
    ASSERT_GE(nb, 6);
    int breaks = 0;
    for (int k = 1; k < nb; k++) {
        // The gap is checked across the break as well: Backspace ends the chain of links but not
        // the spacing. One frame of flight, 64 units, is allowed either way.
        EXPECT_NEAR(nodepos(g, k - 1)[2] - nodepos(g, k)[2], 512.0f, 64.0f) << k;
        const auto l = links(g, k);
        // A node without a link to the one before it starts a new chain. Where the link exists,
        // the earlier node must have the same one back, with the same radius. One Backspace must
        // give exactly one such break.
        if (std::find(l.begin(), l.end(), std::pair<int, float>{k - 1, 64.0f}) == l.end()) {
            breaks++;
            continue;
        }
        const auto back = links(g, k - 1);
        EXPECT_NE(std::find(back.begin(), back.end(), std::pair<int, float>{k, 64.0f}), back.end()) << k;
    }
    EXPECT_EQ(breaks, 1);
}

// As in the path editor, the spacing is measured from the floor under a
// walking eye: with the node distance 128 and automatic laying, standing
// still lays one node.
TEST_F(kq_baseedtools, a_walking_node_lies_170_below_the_eye_and_standing_still_lays_one)
{
    floorworld(level, 5000);
    setcamera(0, 4000, 0, 0, 0);
    kq_tpathfind *g = kq_pathfind_new();
    kq_base_insertpathfind(level, g);
    int n = dialog.request(3, true);
    // Only the first of the three values is typed; the other two keep their presets. The added 3
    // leaves the same pause as questions() does.
    n = dialog.answer(n + 3, 136, "128");
    n = dialog.value(n + 3, true);
    n = dialog.value(n + 3, true) + 3;
    host->text(n + 2, "\t");
    press(n + 4, returnhostkey);
    // The space asks for a node by hand as well. The eye has not moved, so it must be refused like
    // the automatic ones. The 170 between eye and node is more than the 128 set, so the spacing
    // has to be measured from the floor.
    host->text(n + 8, " ");
    press(n + 14, escapehostkey);
    kq_baseed_pathfindeditor(level, 0);
    ASSERT_EQ(kq_pathfind_getnbnode(g), 1);
    EXPECT_NEAR(nodepos(g, 0)[1], ptr_tbaseed.camerapos[1] + 170.0f, 0.5f);
}

// The first node goes from (10, 0, 0) to the camera at (1000, 50, 60), a vector of (990, 50, 60).
// The same vector takes (110, 20, -5) to (1100, 70, 55), so the graph keeps its shape.
TEST_F(kq_baseedtools, goto_camera_moves_every_node_by_one_vector)
{
    kq_tpathfind *g = kq_pathfind_new();
    kq_base_insertpathfind(level, g);
    const float at[2][3] = {{10, 0, 0}, {110, 20, -5}};
    for (const auto &p : at) {
        kq_pathfind_insertnode(g);
        kq_pathfind_setnodepos(g, kq_pathfind_getnbnode(g) - 1, p[0], p[1], p[2]);
    }
    setcamera(1000, 50, 60, 0, 0);
    const int n = dialog.click(3, kq_testdialog_button(kGraph, "Goto camera", 24, 24));
    dialog.click(n + 3, kq_testdialog_close(kGraph));
    kq_baseed_pathfindproperty(level, 0);
    EXPECT_EQ(nodepos(g, 0), (std::vector<float>{1000, 50, 60}));
    EXPECT_EQ(nodepos(g, 1), (std::vector<float>{1100, 70, 55}));
}

TEST_F(kq_baseedtools, link_joins_two_nodes_both_ways_with_the_radius_and_a_node_itself_not)
{
    kq_tpathfind *g = kq_pathfind_new();
    kq_base_insertpathfind(level, g);
    kq_pathfind_insertnode(g);
    kq_pathfind_insertnode(g);
    kq_pathfind_setnodename(g, 0, "a");
    kq_pathfind_setnodename(g, 1, "b");
    int n = dialog.click(3, kq_testdialog_button(kNode, " Link ", 270, 19));
    // Choosing the node itself asks for no radius and brings the list back, so the script goes
    // straight to a second selection. After a link is made the list returns once more and has to
    // be cancelled.
    n = dialog.select(n + 3, 0); // itself
    n = dialog.select(n + 3, 1);
    n = dialog.value(n + 3, true);
    n = dialog.selectcancel(n + 3);
    dialog.click(n + 3, kq_testdialog_close(kNode));
    kq_baseed_pathfindnodeproperty(level, 0, 0);
    // The whole list is compared, so a link of the node to itself would show up as an extra entry.
    // 50 is the radius the value dialog offers.
    EXPECT_EQ(links(g, 0), (std::vector<std::pair<int, float>>{{1, 50.0f}}));
    EXPECT_EQ(links(g, 1), (std::vector<std::pair<int, float>>{{0, 50.0f}}));
}

namespace {

struct kq_tmarkcount {
    int spheres = 0, lines = 0, red = kq_baseed_colour(255, 0, 0), other = 0;
    static void seen(void *user, const kq_tbaseedmark *mark)
    {
        // The user pointer must be the kq_tmarkcount that was registered with this function, and
        // it has to live until the hook is removed.
        auto &c = *static_cast<kq_tmarkcount *>(user);
        // The view draws marks of its own in other colours; only the red ones are counted.
        if (mark->colour != c.red)
            return;
        if (mark->kind == kq_baseed_markkindsphere3d)
            c.spheres++;
        else if (mark->kind == kq_baseed_markkindline3d)
            c.lines++;
        else
            c.other++;
    }
};

} // namespace

TEST_F(kq_baseedtools, the_way_test_draws_each_step_in_red_and_ends_on_a_right_press)
{
    floorworld(level, 5000);
    setcamera(200, -400, 1000, 0, 0);
    kq_tpathfind *g = kq_pathfind_new();
    kq_base_insertpathfind(level, g);
    for (int k = 0; k < 3; k++) {
        kq_pathfind_insertnode(g);
        kq_pathfind_setnodepos(g, k, 200.0f * static_cast<float>(k), 0, 0);
    }
    // The links run one way, 0 to 1 to 2, and the test asks for the way from 0 to 2, which makes
    // two steps.
    kq_pathfind_linknode(g, 0, 1, 30);
    kq_pathfind_linknode(g, 1, 2, 30);
    std::vector<long> reds; // the level view has red marks of its own
    // The first run has links but no built way, so it must draw no red spheres or lines. It also
    // gives the number of red pixels in the plain view, against which the second run is measured.
    for (bool built : {false, true}) {
        if (built)
            kq_pathfind_buildway(g);
        kq_tmarkcount count;
        kq_baseed_setmarkhook(kq_tmarkcount::seen, &count);
        int n = dialog.select(next(), 0);
        n = dialog.select(n + 3, 2);
        host->button(n + 6, 3, true);
        host->button(n + 7, 3, false);
        // Frames kept from the earlier run are dropped, so the last one examined below was
        // presented during this run.
        present->frames.clear();
        kq_baseed_pathfindtest(level, 0);
        kq_baseed_setmarkhook(nullptr, nullptr);
        // The two steps of the built way make 4 spheres and 8 lines in all.
        EXPECT_EQ(count.spheres, built ? 4 : 0) << built;
        EXPECT_EQ(count.lines, built ? 8 : 0) << built;
        // The way in the frames presented while waiting.
        ASSERT_FALSE(present->frames.empty());
        const std::vector<uint16_t> &shown = present->frames.back().pixels;
        const auto red = std::count(shown.begin(), shown.end(), static_cast<uint16_t>(count.red));
        reds.push_back(red);
        // Without the press it would run to the host's frame cap.
        EXPECT_GE(host->framesbegun, n + 6) << "waited for the right press";
        EXPECT_LT(host->framesbegun, n + 60);
    }
    EXPECT_GT(reds[1], reds[0] + 100) << "the way's red pixels";
}

TEST_F(kq_baseedtools, a_null_level_a_cancel_or_a_bad_index_opens_nothing)
{
    kq_base_insertmodel(level, "m");
    addactor("a", 0, 0);
    // The level has one actor and no path or graph, so 5 and -2 are out of range for every tool
    // here. -1 is left out because kq_baseed_copyactor takes it as the selection.
    for (void (*tool)(kq_tbase *, int) : {kq_baseed_actorproperty, kq_baseed_copyactor, kq_baseed_pathproperty,
                                           kq_baseed_patheditor, kq_baseed_pathinsertkey, kq_baseed_pathfindproperty,
                                           kq_baseed_pathfindeditor, kq_baseed_pathfindtest}) {
        tool(nullptr, 0);
        tool(level, 5);
        tool(level, -2);
    }
    for (void (*tool)(kq_tbase *) : {kq_baseed_insertactor, kq_baseed_pathinsert, kq_baseed_pathimport})
        tool(nullptr);
    kq_baseed_pathkeyproperty(level, 3, 0);
    kq_baseed_pathfindnodeproperty(level, 3, 0);
    EXPECT_EQ(kq_baseed_pathfindinsertnode(nullptr, 0), 0);
    EXPECT_EQ(kq_baseed_pathfindinsertnode(level, 0), 0);
    // No input has been scripted so far, so a dialog opened by one of these calls would have kept
    // frames running. It also means that frame 3 is still ahead for the script below.
    EXPECT_LT(host->framesbegun, 3) << "no window waited for input";
    // A cancelled model list inserts nothing.
    dialog.selectcancel(3);
    kq_baseed_insertactor(level);
    EXPECT_EQ(kq_base_getnbactor(level), 1);
}
