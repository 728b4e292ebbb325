// The pathfind tools on the property dialog frame: the "Pathfind property"
// and "Node property" dialogs, the node insert, the pathfind editor that
// lays linked nodes in flight and the way test between two nodes.
#include <cmath>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_baseedbasic.h"
#include "kq_keyboard.h"
#include "kq_math.h"
#include "kq_mouse.h"
#include "kq_pathfind.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_winboxdialog.h"
#include "kq_winboxselect.h"

namespace {

// Provides the interactive side of pathfind editing. The two property dialogs are described by
// tables of controls and actions joined in a dialog kind; the shared frame calls back into them
// with a kq_tbaseeddialog, whose object is the pathfind and whose value slots hold the working
// copies. The editor runs a frame callback that lays nodes at the edit point and links each to the
// last one laid. The way test draws the route between two chosen nodes once and then waits for a
// right click. Functions that start from a base and an index resolve them through pickgraph after
// testing the base for null.
constexpr int kq_baseed_space = 32;
constexpr int kq_baseed_return = 13;
constexpr int kq_baseed_backspace = 8;
constexpr int kq_baseed_quarter = 2048; // a quarter turn
constexpr int kq_baseed_linkradius = 50;

// Each bound lies one inside the range of a 32-bit int, which runs from -2147483648 to 2147483647.
constexpr int posmin = -2147483647, posmax = 2147483646;
// The slot named by the move checks in both control tables. Those three checks share it and differ
// by the values 1, 2 and 4, which are separate bits.
constexpr int m = kq_baseed_slotmask;

kq_tpathfind *graphof(const kq_tbaseeddialog &d)
{
    return static_cast<kq_tpathfind *>(d.object);
}

// Looks the pathfind up again by pointer, so the index stays right if the base's list has shifted.
// False means the pathfind is no longer in the base. Both dialog kinds use it, and editnode calls
// it before it opens anything.
bool find(kq_tbaseeddialog &d)
{
    d.index = kq_base_getpathfindindex(d.base, graphof(d));
    return d.index >= 0;
}

// The base must not be null: the count is read from it while the arguments are built, before
// kq_baseed_pick can look at the index.
kq_tpathfind *pickgraph(kq_tbase *base, int index)
{
    return kq_base_getindexedpathfind(
        base, kq_baseed_pick(index, "Select pathfind", kq_base_getnbpathfind(base), kq_baseed_pathfindname, base));
}

const char *nodename(void *graph, int i)
{
    return kq_pathfind_getnodename(static_cast<kq_tpathfind *>(graph), i);
}

int picknode(kq_tpathfind *graph, const char *title)
{
    return kq_baseed_choose(title, kq_pathfind_getnbnode(graph), nodename, graph);
}

// A node appended: its index, -1 when none was.
int appendnode(kq_tpathfind *graph)
{
    // The insert call's own result is not used; success is read from the count. With 5 nodes n is
    // 5, a successful insert makes 6, and 5 is the index of the new last node. This relies on new
    // nodes going to the end.
    const int n = kq_pathfind_getnbnode(graph);
    kq_pathfind_insertnode(graph);
    return kq_pathfind_getnbnode(graph) > n ? n : -1;
}

kq_tbaseedpoint nodepos(kq_tpathfind *graph, int node)
{
    // Zeroed first, so a coordinate the call does not write reads as 0 and not as garbage.
    kq_tbaseedpoint p{};
    kq_pathfind_getnodepos(graph, node, &p.x, &p.y, &p.z);
    return p;
}

// ---- "Pathfind property" ----

const kq_tbaseedcontrol kq_baseed_graphcontrols[] = {
    {"Name", nullptr, kq_baseed_controltext, 2, 2, 40, 0, 0, 0},
    {"Move x", nullptr, kq_baseed_controlcheck, 2, 14, 0, 1, 0, m},
    {"Move y", nullptr, kq_baseed_controlcheck, 61, 14, 0, 2, 0, m},
    {"Move z", nullptr, kq_baseed_controlcheck, 114, 14, 0, 4, 0, m},
    {"Move", nullptr, kq_baseed_controlbutton, 2, 24, 0, 0, 0, 0},
    {"Goto camera", nullptr, kq_baseed_controlbutton, 24, 24, 0, 0, 0, 0},
    {"Locate", nullptr, kq_baseed_controlbutton, 173, 24, 0, 0, 0, 0},
    {"Find floor", nullptr, kq_baseed_controlbutton, 75, 24, 0, 0, 0, 0},
    {"Cursor cast", nullptr, kq_baseed_controlbutton, 122, 24, 0, 0, 0, 0},
};

void readgraph(kq_tbaseeddialog &d, bool opening)
{
    // The name is copied only on opening, so a later refresh does not wipe out text being typed.
    if (opening)
        kq_str_copysize(d.text[0], kq_pathfind_getname(graphof(d)), kq_str_size);
}

// The graph stands where its first node stands; placing it translates
// every node, so its shape stays.
kq_tbaseedpoint graphpos(kq_tbaseeddialog &d)
{
    return nodepos(graphof(d), 0);
}

void setgraphpos(kq_tbaseeddialog &d, const kq_tbaseedpoint &p)
{
    // The offset is taken from the first node. If that node stands at x 100 and p.x is 150, every
    // node moves by 50, so one at 300 ends at 350.
    const kq_tbaseedpoint o = graphpos(d);
    kq_pathfind_move(graphof(d), p.x - o.x, p.y - o.y, p.z - o.z);
}

void setgraphname(kq_tbaseeddialog &d)
{
    kq_pathfind_setname(graphof(d), d.text[0]);
    kq_baseed_dialogredraw(d);
}

void graphgotocamera(kq_tbaseeddialog &d)
{
    // Moves on all three axes at once, without looking at the move checks. The first node lands on
    // the stored camera position and the others keep their offsets from it.
    const float *c = ptr_tbaseed.camerapos;
    setgraphpos(d, {c[0], c[1], c[2]});
    kq_baseed_dialogredraw(d);
}

void graphfindfloor(kq_tbaseeddialog &d)
{
    // Works on the whole pathfind in one call, unlike the node dialog, which uses the frame's own
    // floor action for its single position.
    kq_pathfind_recaletofloor(graphof(d), kq_base_getworld3d(d.base), 1.0f, 0);
    kq_baseed_dialogredraw(d);
}

// The names repeat those in the control table and have to be kept in step with it. The move checks
// have no entry here, as they only hold state.
const kq_tbaseedaction kq_baseed_graphactions[] = {
    {"Name", setgraphname},
    {"Move", kq_baseed_dialogmove},
    {"Goto camera", graphgotocamera},
    {"Find floor", graphfindfloor},
    {"Cursor cast", kq_baseed_dialogcursorcast},
    {"Locate", kq_baseed_dialoglocate},
};

} // namespace

// The null entry is the place where the node kind has its close handler. Nothing of the pathfind
// is written back on closing, so a typed name is stored only through setgraphname.
constexpr kq_tbaseeddialogkind kq_baseed_graphkind{
    "Pathfind property",
    203,
    36,
    kq_baseed_graphcontrols,
    sizeof kq_baseed_graphcontrols / sizeof kq_baseed_graphcontrols[0],
    kq_baseed_graphactions,
    sizeof kq_baseed_graphactions / sizeof kq_baseed_graphactions[0],
    true,
    false,
    find,
    readgraph,
    nullptr,
    graphpos,
    setgraphpos,
    0,
    false,
    true,
};

namespace {

// ---- "Node property" ----

// The copies: position, radius, id, the node's index; the name is text 0.
enum { npos = 0, nradius = 3, nid = 4, nnode = 5 };

// The last column gives the value slot and must agree with the enum above: the position fills
// slots 0 to 2 and the radius slot 3. The id has a slot but no number field, because its button
// opens a prompt of its own.
const kq_tbaseedcontrol kq_baseed_nodecontrols[] = {
    {"Name", nullptr, kq_baseed_controltext, 2, 2, 64, 0, 0, 0},
    {"Radius", nullptr, kq_baseed_controlint, 74, 20, 10, 0, 32768, nradius},
    {"Id", nullptr, kq_baseed_controlbutton, 2, 19, 0, 0, 0, 0},
    {"Posx", nullptr, kq_baseed_controlint, 2, 32, 10, posmin, posmax, npos},
    {"Posy", nullptr, kq_baseed_controlint, 2, 44, 10, posmin, posmax, npos + 1},
    {"Posz", nullptr, kq_baseed_controlint, 2, 56, 10, posmin, posmax, npos + 2},
    {"Move x", nullptr, kq_baseed_controlcheck, 74, 32, 0, 1, 0, m},
    {"Move y", nullptr, kq_baseed_controlcheck, 74, 44, 0, 2, 0, m},
    {"Move z", nullptr, kq_baseed_controlcheck, 74, 56, 0, 4, 0, m},
    {"Move", nullptr, kq_baseed_controlbutton, 2, 68, 0, 0, 0, 0},
    {"Goto camera", nullptr, kq_baseed_controlbutton, 25, 68, 0, 0, 0, 0},
    {"Locate", nullptr, kq_baseed_controlbutton, 175, 68, 0, 0, 0, 0},
    {"Line", nullptr, kq_baseed_controlline, 2, 14, 298, 0, 0, 0},
    {"Find floor", nullptr, kq_baseed_controlbutton, 77, 68, 0, 0, 0, 0},
    {"Link", " Link ", kq_baseed_controlbutton, 270, 19, 0, 0, 0, 0},
    {"Unlink", nullptr, kq_baseed_controlbutton, 270, 32, 0, 0, 0, 0},
    {"Cursor cast", nullptr, kq_baseed_controlbutton, 124, 68, 0, 0, 0, 0},
};

// editnode sets this slot before the dialog runs, and the node callbacks rely on it to know which
// node they work on.
int nodeof(const kq_tbaseeddialog &d)
{
    return d.value[nnode];
}

// After a pass only the position: the other copies keep what was typed.
void readnode(kq_tbaseeddialog &d, bool opening)
{
    kq_tpathfind *g = graphof(d);
    const int node = nodeof(d);
    const kq_tbaseedpoint p = nodepos(g, node);
    // The cast drops the fraction towards zero, so 12.7 shows as 12 and -12.7 as -12. The node
    // itself keeps its exact position, since these copies are not written back on closing.
    d.value[npos] = static_cast<int>(p.x);
    d.value[npos + 1] = static_cast<int>(p.y);
    d.value[npos + 2] = static_cast<int>(p.z);
    if (!opening)
        return;
    kq_str_copysize(d.text[0], kq_pathfind_getnodename(g, node), kq_str_size);
    d.value[nradius] = static_cast<int>(kq_pathfind_getnoderadius(g, node));
    d.value[nid] = kq_pathfind_getnodeid(g, node);
}

kq_tbaseedpoint getnodepos(kq_tbaseeddialog &d)
{
    return nodepos(graphof(d), nodeof(d));
}

// Paired with getnodepos in the dialog kind, so the frame's shared position actions can work on a
// node without knowing about pathfinds.
void setnodepos(kq_tbaseeddialog &d, const kq_tbaseedpoint &p)
{
    kq_pathfind_setnodepos(graphof(d), nodeof(d), p.x, p.y, p.z);
}

void setnodename(kq_tbaseeddialog &d)
{
    kq_pathfind_setnodename(graphof(d), nodeof(d), d.text[0]);
    kq_baseed_dialogredraw(d);
}

// A link is stored per direction, so a two-way link takes two calls. The same radius goes to both.
void linkbothways(kq_tpathfind *g, int a, int b, float radius)
{
    kq_pathfind_linknode(g, a, b, radius);
    kq_pathfind_linknode(g, b, a, radius);
}

// Keeps asking for targets until the chooser is cancelled, so several links can be made from one
// press of the button. The node itself is skipped, and the dialog is redrawn once at the end.
void link(kq_tbaseeddialog &d)
{
    kq_tpathfind *g = graphof(d);
    const int node = nodeof(d);
    for (;;) {
        const int target = picknode(g, "Select target node to link");
        if (target < 0)
            break;
        if (target == node)
            continue;
        int radius = kq_baseed_linkradius;
        kq_winbox_modify("Link radius", &radius, 1, 32767, -1, -1);
        linkbothways(g, node, target, static_cast<float>(radius));
    }
    kq_baseed_dialogredraw(d);
}

void unlink(kq_tbaseeddialog &d)
{
    kq_tpathfind *g = graphof(d);
    const int node = nodeof(d);
    for (;;) {
        // The count is read again each round because every unlink shortens the list. A node with 2
        // links goes through counts 2, 1 and 0 if all are removed, and at 0 the loop ends without
        // opening an empty chooser.
        const int nb = kq_pathfind_getnodenblink(g, node);
        for (int k = 0; k < nb; k++)
            kq_winbox_addselect(k, kq_pathfind_getnodename(g, kq_pathfind_getnodelink(g, node, k)), 0);
        const int chosen = nb > 0 ? kq_winbox_select("Select target node to unlink", nullptr, nullptr, -1, -1,
                                                     kq_winbox_selectsort)
                                  : -1;
        if (chosen < 0 || chosen >= nb)
            break;
        // Fetched before the links are cut, since the chosen index refers to the list as it was
        // shown.
        const int target = kq_pathfind_getnodelink(g, node, chosen);
        kq_pathfind_unlinknode(g, node, target);
        kq_pathfind_unlinknode(g, target, node);
    }
}

void setradius(kq_tbaseeddialog &d)
{
    kq_pathfind_setnoderadius(graphof(d), nodeof(d), static_cast<float>(d.value[nradius]));
}

void setid(kq_tbaseeddialog &d)
{
    // The prompt edits the slot in place, so the copy and the node hold the same id afterwards,
    // and closenode writes that same value again.
    kq_winbox_idmodify("Node Id", &d.value[nid], -1, -1);
    kq_pathfind_setnodeid(graphof(d), nodeof(d), d.value[nid]);
}

// An action receives nothing but the dialog, so the axis is fixed at compile time. Axis 0, 1 or 2
// matches the order of the position slots from npos.
template <int axis> void setposition(kq_tbaseeddialog &d)
{
    kq_baseed_dialogsetposaxis(d, axis);
}

// The name, radius and id as the copies hold them, once more.
void closenode(kq_tbaseeddialog &d)
{
    kq_tpathfind *g = graphof(d);
    const int node = nodeof(d);
    // Text or a number typed without its action having run still reaches the node this way. The
    // position is left out, as it has setters of its own.
    kq_pathfind_setnodename(g, node, d.text[0]);
    kq_pathfind_setnoderadius(g, node, static_cast<float>(d.value[nradius]));
    kq_pathfind_setnodeid(g, node, d.value[nid]);
}

const kq_tbaseedaction kq_baseed_nodeactions[] = {
    {"Name", setnodename},
    {"Link", link},
    {"Unlink", unlink},
    {"Radius", setradius},
    {"Id", setid},
    {"Posx", setposition<0>},
    {"Posy", setposition<1>},
    {"Posz", setposition<2>},
    {"Move", kq_baseed_dialogmove},
    {"Goto camera", kq_baseed_dialoggotocamera},
    {"Find floor", kq_baseed_dialogfindfloor},
    {"Cursor cast", kq_baseed_dialogcursorcast},
    {"Locate", kq_baseed_dialoglocate},
};

} // namespace

// npos tells the frame where the three position copies start. The close handler makes typed values
// survive closing, which the pathfind kind does not offer.
constexpr kq_tbaseeddialogkind kq_baseed_nodekind{
    "Node property",
    300,
    80,
    kq_baseed_nodecontrols,
    sizeof kq_baseed_nodecontrols / sizeof kq_baseed_nodecontrols[0],
    kq_baseed_nodeactions,
    sizeof kq_baseed_nodeactions / sizeof kq_baseed_nodeactions[0],
    true,
    false,
    find,
    readnode,
    closenode,
    getnodepos,
    setnodepos,
    npos,
    true,
    true,
};

namespace {

void editnode(kq_tbase *base, kq_tpathfind *graph, int node)
{
    kq_tbaseeddialog d;
    d.kind = &kq_baseed_nodekind;
    d.base = base;
    d.object = graph;
    // Has to be set before the dialog runs, because readnode takes the name, radius, id and
    // position from the node this slot names.
    d.value[nnode] = node;
    if (!find(d))
        return;
    // The camera is read before the dialog starts, so the actions that use it have a current
    // position.
    kq_baseed_readcamera(base, true);
    kq_baseed_dialogrun(d);
}

// ---- the pathfind editor ----

struct kq_tbaseedgrapheditor {
    kq_tpathfind *graph;
    float squared; // the node distance squared
    float radius, linkradius;
    // Switched by return; while it is on, a node is laid whenever the edit point is far enough
    // from all the others.
    bool automatic = false;
    // The value -1 means there is none, so the next node starts a new chain without a link.
    int last = -1; // the node the next one links to
};

// No node nearer to p than the square root of limit.
bool clear(kq_tpathfind *graph, const kq_tbaseedpoint &p, float limit)
{
    for (int n = 0; n < kq_pathfind_getnbnode(graph); n++) {
        const kq_tbaseedpoint q = nodepos(graph, n);
        // Squares are compared to save a root for each node. The test is strict: with a limit of
        // 25, a node 3 and 4 units away on two axes gives 25 and does not block. An empty pathfind
        // is clear everywhere.
        if (kq_math_getvectorsquaresize(q.x - p.x, q.y - p.y, q.z - p.z) < limit)
            return false;
    }
    return true;
}

void laynode(kq_tbaseedgrapheditor &e, const kq_tbaseedpoint &p)
{
    const int n = appendnode(e.graph);
    // When no node was added the chain keeps its last node, so the next successful one still links
    // to it.
    if (n < 0)
        return;
    kq_pathfind_setnoderadius(e.graph, n, e.radius);
    kq_pathfind_setnodepos(e.graph, n, p.x, p.y, p.z);
    // The link is made before last moves on to the new node; the other way round, the node would
    // be linked to itself.
    if (e.last != -1)
        linkbothways(e.graph, e.last, n, e.linkradius);
    e.last = n;
}

// The spacing is measured from where the node would go (see the path
// editor's).
void editorframe(void *user, int key, int mode)
{
    auto &e = *static_cast<kq_tbaseedgrapheditor *>(user);
    const kq_tbaseedpoint p = kq_baseed_editpoint(mode);
    // A node laid by hand needs only the root of 2 times the node radius as spacing. A radius of
    // 256 gives a limit of 131072, a distance of about 362, which is less than the default
    // automatic distance of 512.
    if (key == kq_baseed_space && clear(e.graph, p, 2.0f * e.radius * e.radius))
        laynode(e, p);
    else if (key == kq_baseed_return)
        e.automatic = !e.automatic;
    else if (key == kq_baseed_backspace)
        e.last = -1;
    // Runs after the keys, so return takes effect in the same frame. A node just laid by space
    // stands at p with distance 0 and blocks a second one here.
    if (e.automatic && clear(e.graph, p, e.squared))
        laynode(e, p);
}

// ---- the way test ----

// One step of the way: a sphere around each node and four lines to the
// next node from around the previous one, a link radius off the direction.
void drawstep(const kq_tbaseedview &view, kq_tpathfind *g, int from, int to, float radius)
{
    const int red = kq_baseed_colour(255, 0, 0);
    const kq_tbaseedpoint a = nodepos(g, from), b = nodepos(g, to);
    kq_baseed_marksphere3d(&view, a.x, a.y, a.z, kq_pathfind_getnoderadius(g, from), red);
    kq_baseed_marksphere3d(&view, b.x, b.y, b.z, kq_pathfind_getnoderadius(g, to), red);
    float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float length = std::sqrt(kq_math_getvectorsquaresize(dx, dy, dz));
    // Two nodes at the same place give length 0. Skipping the division avoids dividing by zero;
    // the offsets then stay zero and the lines have no length.
    if (length > 0) {
        dx /= length;
        dy /= length;
        dz /= length;
    }
    // Each pair holds the first two angles for the matrix, a quarter turn either way on one of
    // them while the other stays 0.
    const int turns[4][2] = {{0, kq_baseed_quarter}, {0, -kq_baseed_quarter}, {kq_baseed_quarter, 0},
                             {-kq_baseed_quarter, 0}};
    for (const auto &t : turns) {
        kq_math_angletomatrixyzx(ptr_tbaseed.markermatrix, t[0], t[1], 0);
        float x = 0, y = 0, z = 0;
        // The direction, scaled to the link radius, is turned to give the offset at the start. The
        // end point gets no offset, so the four lines narrow towards the next node. The shared
        // marker matrix is overwritten on each turn.
        kq_math_matrixtransform3d(ptr_tbaseed.markermatrix, dx * radius, dy * radius, dz * radius, &x, &y, &z);
        kq_baseed_markline3d(&view, a.x + x, a.y + y, a.z + z, b.x, b.y, b.z, red);
    }
}

// The way the table gives from start to target; a table that turns in a
// ring stops after as many steps as there are nodes.
void drawway(kq_tbase *base, kq_tpathfind *g, int start, int target)
{
    kq_tbaseedview view{};
    kq_base_getcamerapos(base, &view.pos[0], &view.pos[1], &view.pos[2]);
    kq_base_getcameraang(base, &view.ang[0], &view.ang[1], &view.ang[2]);
    // The scene is drawn before the marks, so that they are laid over it. The view matrix is then
    // built from the same camera angles that the marks receive in view.
    kq_baseed_display(base);
    kq_math_angletomatrixxzy(ptr_tbaseed.viewmatrix, view.ang[0], view.ang[1], view.ang[2]);
    int at = start;
    // A way that visits no node twice has at most one step fewer than there are nodes, so with 4
    // nodes it takes 3 and the cap does not cut it short.
    for (int steps = 0; steps < kq_pathfind_getnbnode(g); steps++) {
        // Reset each round, so a call that writes no next node ends the loop and does not repeat
        // the previous step. Arrival at the target is not tested here; the walk stops when the
        // table offers nothing further.
        int next = -1;
        float radius = 0, distance = 0;
        if (kq_pathfind_getnodeway(g, at, target, &next, &radius, &distance) != 0 || next < 0)
            break;
        drawstep(view, g, at, next, radius);
        at = next;
    }
}

} // namespace

void kq_baseed_pathfindproperty(kq_tbase *base, int pathfind)
{
    if (base == nullptr)
        return;
    if (kq_tpathfind *g = pickgraph(base, pathfind))
        kq_baseed_dialogedit(&kq_baseed_graphkind, base, g, false);
}

void kq_baseed_pathfindnodeproperty(kq_tbase *base, int pathfind, int node)
{
    if (base == nullptr)
        return;
    kq_tpathfind *g = pickgraph(base, pathfind);
    if (g == nullptr)
        return;
    // Only -1 opens the chooser. A cancel or any other index outside the pathfind is caught by the
    // range test that follows.
    if (node == -1)
        node = picknode(g, "Select node");
    if (node >= 0 && node < kq_pathfind_getnbnode(g))
        editnode(base, g, node);
}

int kq_baseed_pathfindinsertnode(kq_tbase *base, int pathfind)
{
    kq_tpathfind *g = base != nullptr ? pickgraph(base, pathfind) : nullptr;
    if (g == nullptr)
        return 0;
    const int node = appendnode(g);
    if (node < 0)
        return 0;
    const kq_tbaseedpoint p = kq_baseed_placement(base);
    // The position is set before the dialog opens, because the dialog copies it on opening. The
    // node is already part of the pathfind by then, and closing the dialog does not remove it.
    kq_pathfind_setnodepos(g, node, p.x, p.y, p.z);
    kq_baseed_redrawide();
    editnode(base, g, node);
    return 0;
}

void kq_baseed_pathfindeditor(kq_tbase *base, int pathfind)
{
    // The zeros are placeholders until the prompts have been answered. The remaining members keep
    // their defaults, so the editor starts with automatic laying off and no node to link to.
    kq_tbaseedgrapheditor e{base != nullptr ? pickgraph(base, pathfind) : nullptr, 0, 0, 0};
    if (e.graph == nullptr)
        return;
    kq_baseed_projectgotoworkingdirectory();
    kq_winbox_request("Press space to insert a new node, backspace to break link, enter to activate auto creation.",
                      -1, -1);
    float distance = 512.0f, radius = 256.0f, linkradius = 64.0f;
    kq_winbox_floatmodify("Node distance", &distance, 128.0f, 65536.0f, -1, -1);
    kq_winbox_floatmodify("Node radius", &radius, 1.0f, 32767.0f, -1, -1);
    kq_winbox_floatmodify("Link radius", &linkradius, 1.0f, 32767.0f, -1, -1);
    // Squared once here so that each frame can compare without a root: the default 512 becomes
    // 262144.
    e.squared = distance * distance;
    e.radius = radius;
    e.linkradius = linkradius;
    kq_baseed_editloop(base, editorframe, &e);
}

void kq_baseed_pathfindtest(kq_tbase *base, int pathfind)
{
    kq_tpathfind *g = base != nullptr ? pickgraph(base, pathfind) : nullptr;
    if (g == nullptr)
        return;
    // Chosen before the loop begins, so a cancel can return at once with nothing to end.
    const int start = picknode(g, "Select parent node");
    if (start < 0)
        return;
    kq_baseed_loopbegin(base);
    kq_baseed_readcamera(base, true);
    const int target = picknode(g, "Select target node to link");
    // A cancelled target, or the start node itself, skips the drawing but still reaches
    // kq_baseed_loopend, which has to match the begin above.
    if (target >= 0 && target != start) {
        drawway(base, g, start, target);
        for (;;) {
            kq_screen_flush();
            const int key = kq_keyboard_inkey();
            // The way is drawn once and the loop only flushes the screen. A right click ends it,
            // provided no key came in on the same pass.
            if (key == 0 && kq_mouse_getrightbutton(0) == kq_button_statetriggered)
                break;
        }
    }
    kq_baseed_loopend(base);
}

namespace {

// The comma expression drops the command's own result and gives 0, so functions that return
// nothing fit the table like the others. The index -1 makes each command ask for its pathfind.
const kq_tbaseedmenuitem kq_baseed_pathfindtoolitems[] = {
    {"Edit/Pathfind", "Property", [] { return kq_baseed_pathfindproperty(kq_baseed_getptrbase(), -1), 0; }},
    {"Edit/Pathfind", "Edit", [] { return kq_baseed_pathfindeditor(kq_baseed_getptrbase(), -1), 0; }},
    {"Edit/Pathfind", "Insert node", [] { return kq_baseed_pathfindinsertnode(kq_baseed_getptrbase(), -1), 0; }},
    {"Edit/Pathfind", "Node property", [] { return kq_baseed_pathfindnodeproperty(kq_baseed_getptrbase(), -1, -1), 0; }},
    {"Edit/Pathfind", "Test", [] { return kq_baseed_pathfindtest(kq_baseed_getptrbase(), -1), 0; }},
};
// Initialised for the effect of the call, which lends the entries during static initialisation; it
// must follow the table it passes.
[[maybe_unused]] const bool kq_baseed_pathfindtoollent =
    kq_baseed_lendmenus(kq_baseed_pathfindtoolitems, sizeof kq_baseed_pathfindtoolitems / sizeof kq_baseed_pathfindtoolitems[0]);

} // namespace
