// Graph documents on the software screen: the canvas of background or
// world, events, paths, links and nodes, and the editor's element tree.
#include "kq_grapheditor.h"

#include <cstdint>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_math.h"
#include "kq_path.h"
#include "kq_render.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxprint.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

constexpr int kq_grapheditor_shownchars = 30;
constexpr int kq_grapheditor_picturesizex = 128;
constexpr int kq_grapheditor_picturesizey = 32;
// Length of the vector that project() turns; negative, so that it points down the z axis before
// the turn.
constexpr float kq_grapheditor_spheredepth = -1000.0f;

kq_tglobalgrapheditor &state()
{
    return ptr_tglobalgrapheditor;
}

// Scroll plus position in int range whatever the document holds.
int at(int64_t a, int64_t b)
{
    // The sum is made in 64 bits and only then brought into range; in int, a position near the
    // limit plus a scroll of 10 would overflow first.
    return kq_winbox_saturate(a + b);
}

void box(int x, int y, int w, int h, int a, int r, int g, int b, int mode)
{
    kq_screen_drawbox(x, y, w, h, a, r, g, b, mode, 255, 255, 255, 255);
}

void line(float x1, float y1, float x2, float y2, int r, int g, int b)
{
    kq_screen_drawline(x1, y1, x2, y2, 255, r, g, b, 0, 255, 255, 255, 255);
}

// The first characters of a name, as the canvas has room for.
void printcut(const char *text, int x, int y, int font, int colour)
{
    char cut[kq_grapheditor_shownchars + 1];
    kq_str_copysize(cut, text, kq_grapheditor_shownchars + 1);
    kq_winbox_printfont(cut, x, y, font, colour);
}

void background(kq_tgrapheditor *g, int sx, int sy)
{
    // With a world the scene takes the place of both the background colour and the background
    // picture.
    if (g->world3d != nullptr) {
        kq_eng3d_clearscreen();
        // The camera stays at the origin and only turns. events() builds its matrix from the same
        // two angles, so a change here must be made there too or the event outlines drift off the
        // scene.
        kq_world3d_setcamera(g->world3d, 0, 0, 0, state().viewanglex, state().viewangley, 0);
        kq_world3d_startdisplay(g->world3d, 0);
        kq_world3d_enddisplay(g->world3d, 1);
        return;
    }
    const int32_t *c = g->backgroundcolor;
    // The colour fills the whole screen at full opacity, so c[0] is not used; the picture after it
    // moves with the scroll.
    box(0, 0, kq_screen_getsizex(), kq_screen_getsizey(), 255, c[1], c[2], c[3], 0);
    kq_tbitmap *picture = kq_grapheditor_getindexedbitmap(g, g->backgroundbitmap);
    if (picture != nullptr)
        kq_screen_drawbitmap(sx, sy, picture, 0, 255, 255, 255, 255);
}

void flatevent(kq_tgrapheditor *g, const kq_tgrapheditorevent &e, int sx, int sy)
{
    const int x0 = at(sx, e.pos[0]), y0 = at(sy, e.pos[1]);
    const int w = e.size[0], h = e.size[1];
    kq_tbitmap *picture = kq_grapheditor_getindexedbitmap(g, e.bitmap);
    // Without a picture the event is a plain box in its colour; with one, the whole bitmap is
    // stretched to the event's size.
    if (picture == nullptr)
        box(x0, y0, w, h, e.color[0], e.color[1], e.color[2], e.color[3], 10);
    else
        kq_screen_drawbitmapzoom(x0, y0, w, h, 0, 0, kq_bitmap_getsizex(picture), kq_bitmap_getsizey(picture),
                                 picture, 11, e.color[0], e.color[1], e.color[2], e.color[3]);
    // The far corners are added as floats, because x0 + w in int could overflow once x0 is near
    // the end of the range.
    const float fx = static_cast<float>(x0), fy = static_cast<float>(y0);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    line(fx, fy, fx + fw, fy, 128, 128, 128);
    line(fx + fw, fy, fx + fw, fy + fh, 128, 128, 128);
    line(fx + fw, fy + fh, fx, fy + fh, 128, 128, 128);
    line(fx, fy + fh, fx, fy, 128, 128, 128);
    // The text starts at the box's middle: position 100, width 60 and no scroll put it at x 130.
    kq_winbox_printfont(e.name, at(x0, w >> 1), at(y0, h >> 1), 2, kq_winbox_getcolor3());
}

// Screen position of a projected direction; worldevent leaves out points whose depth is below 1.
struct kq_tgraphpoint {
    float x, y, depth;
};

// A direction of the sphere around the camera on the screen.
kq_tgraphpoint project(const kq_tmatrix &camera, int first, int second)
{
    kq_tmatrix turn;
    // The two angles turn a vector of length 1000 to a point on the sphere, which the camera
    // matrix then takes to the screen.
    kq_math_angletomatrixyzx(&turn, first, second, 0);
    float x = 0, y = 0, z = 0, w = 0;
    kq_math_matrixtransform3d(&turn, 0, 0, kq_grapheditor_spheredepth, &x, &y, &z);
    kq_tgraphpoint p{};
    kq_math_matrixtransform2d(&camera, x, y, z, &p.x, &p.y, &p.depth, &w);
    // The projection is centred on 0, so half the screen is added: on 640 by 480 that is 320 and
    // 240.
    p.x += static_cast<float>(kq_screen_getsizex() >> 1);
    p.y += static_cast<float>(kq_screen_getsizey() >> 1);
    return p;
}

// With a world, pos and size are two opposite corners given as angles, not a place and an extent;
// the other two corners mix their components.
void worldevent(const kq_tgrapheditorevent &e, const kq_tmatrix &camera)
{
    const kq_tgraphpoint corner[4] = {project(camera, e.pos[0], e.pos[1]), project(camera, e.pos[0], e.size[1]),
                                      project(camera, e.size[0], e.size[1]), project(camera, e.size[0], e.pos[1])};
    const int colour = kq_winbox_getcolor3();
    for (int k = 0; k < 4; k++) {
        // The mask closes the outline: after corner 3 comes (3 + 1) & 3, corner 0.
        const kq_tgraphpoint &a = corner[k], &b = corner[(k + 1) & 3];
        // An edge is left out when both its ends are below depth 1; one end at 1 or more is enough
        // to draw it.
        if (a.depth >= 1 || b.depth >= 1)
            kq_render_fastline2d(a.x, a.y, b.x, b.y, colour);
    }
    // Local copies are handed over by address for the preparation, so the document's own angles
    // stay as they are; the centre is the mean of the prepared pairs.
    int ax0 = e.pos[0], ax1 = e.size[0], ay0 = e.pos[1], ay1 = e.size[1];
    kq_math_prepinterpolang(&ax0, &ax1);
    kq_math_prepinterpolang(&ay0, &ay1);
    const kq_tgraphpoint centre = project(camera, (ax0 + ax1) >> 1, (ay0 + ay1) >> 1);
    if (centre.depth < 1)
        return;
    // A name of no or one character is moved 5 pixels left, a longer one 4.
    const int left = e.name[0] == 0 || e.name[1] == 0 ? 5 : 4;
    kq_winbox_printfont(e.name, static_cast<int>(centre.x) - left, static_cast<int>(centre.y), 2,
                        kq_winbox_getcolor3());
}

void events(kq_tgrapheditor *g, int sx, int sy)
{
    kq_tmatrix camera;
    // One matrix serves the whole pass, as the view does not change between events.
    kq_math_angletomatrixxzy(&camera, state().viewanglex, state().viewangley, 0);
    for (int i = 0; i < kq_grapheditor_getnbevent(g); i++) {
        const kq_tgrapheditorevent &e = *kq_grapheditor_getindexedevent(g, i);
        if (g->world3d != nullptr)
            worldevent(e, camera);
        else
            flatevent(g, e, sx, sy);
    }
}

// A path is seen from above: a key's x and z are the screen's x and y.
void keyxz(kq_tpath *p, int k, float *x, float *z)
{
    float y = 0;
    int ax = 0, ay = 0, az = 0;
    // The height and the three angles are fetched because the call needs somewhere to put them,
    // and are dropped.
    kq_path_getkey(p, k, x, &y, z, &ax, &ay, &az);
}

// A path the file could not give back leaves a null cell: skipped.
template <typename F> void eachpath(kq_tgrapheditor *g, F f)
{
    for (int i = 0; i < kq_grapheditor_getnbpath(g); i++)
        if (kq_tpath *p = kq_grapheditor_getindexedpath(g, i); p != nullptr)
            f(p);
}

void paths(kq_tgrapheditor *g, int sx, int sy)
{
    const float fx = static_cast<float>(sx), fy = static_cast<float>(sy);
    eachpath(g, [&](kq_tpath *p) {
        // The previous key is carried along, so a path of n keys gives n - 1 segments and a single
        // key gives none.
        float x0 = 0, z0 = 0;
        keyxz(p, 0, &x0, &z0);
        for (int k = 1; k < kq_path_getnbkey(p); k++) {
            float x1 = 0, z1 = 0;
            keyxz(p, k, &x1, &z1);
            line(fx + x0, fy + z0, fx + x1, fy + z1, 128, 128, 128);
            x0 = x1;
            z0 = z1;
        }
    });
    // A second pass over the paths, so that key boxes and names lie above the lines of every path,
    // not just of their own.
    eachpath(g, [&](kq_tpath *p) {
        float x = 0, z = 0;
        for (int k = 0; k < kq_path_getnbkey(p); k++) {
            keyxz(p, k, &x, &z);
            // The 4 by 4 box is moved back by 2 to sit around the key: a key at 100, 50 has its
            // box start at 98, 48.
            box(at(sx, static_cast<int>(x)) - 2, at(sy, static_cast<int>(z)) - 2, 4, 4, 255, 192, 192, 192, 10);
        }
        // After the loop x and z hold the last key; the name belongs at the first, so that one is
        // read again.
        keyxz(p, 0, &x, &z);
        kq_winbox_printfont(kq_path_getname(p), at(sx, static_cast<int>(x)), at(sy, static_cast<int>(z)), 2,
                            kq_winbox_getcolor3());
    });
}

void links(kq_tgrapheditor *g, int sx, int sy)
{
    // Nodes share one size, so half of it leads from a node's corner to its centre, where the
    // links meet.
    const int hw = kq_grapheditor_getglobalnodesizex(g) >> 1, hh = kq_grapheditor_getglobalnodesizey(g) >> 1;
    const bool tiny = kq_grapheditor_istinynode(g) != 0;
    for (int i = 0; i < g->nbnode; i++) {
        const kq_tgrapheditornode &n = g->nodes[i];
        for (int k = 0; k < n.nblink; k++) {
            const kq_tgrapheditorlink &l = n.link[k];
            const kq_tgrapheditornode *t = kq_grapheditor_getindexednode(g, l.target);
            // A target index that gives no node leaves the link undrawn; the other links go on.
            if (t == nullptr)
                continue;
            const int r = l.color[1], gr = l.color[2], b = l.color[3];
            const auto centre = [&](int64_t scroll, int32_t pos, int half) {
                return static_cast<float>(at(scroll, int64_t{pos} + half));
            };
            line(centre(sx, n.pos[0], hw), centre(sy, n.pos[1], hh), centre(sx, t->pos[0], hw),
                 centre(sy, t->pos[1], hh), r, gr, b);
            // Tiny nodes get the bare line, without arrow head and name.
            if (tiny)
                continue;
            // The direction runs from the target back to the source, so the barbs trail behind the
            // tip and the arrow points at the target.
            float dx = static_cast<float>(int64_t{n.pos[0]} - t->pos[0]);
            float dy = static_cast<float>(int64_t{n.pos[1]} - t->pos[1]);
            const float length = kq_driver_sqrt(dx * dx + dy * dy);
            // Two nodes at one place, or a link to its own node, have length 0: skipping the
            // division leaves dx and dy at 0 and the barbs shrink to a point.
            if (length != 0) {
                dx /= length;
                dy /= length;
            }
            // Halfway between the two corners, summed in 64 bits; 64 and 16, half of 128 by 32,
            // are then added. Corners at x 0 and 200 give mx 100 and a tip at 164.
            const int mx = at(sx, (int64_t{n.pos[0]} + t->pos[0]) >> 1);
            const int my = at(sy, (int64_t{n.pos[1]} + t->pos[1]) >> 1);
            const float tx = static_cast<float>(mx) + 64, ty = static_cast<float>(my) + 16;
            // The barbs are the direction plus and minus its perpendicular. For a target straight
            // to the right dx is -1 and dy 0, so they end 5 left of the tip, 5 below and 5 above
            // it.
            line(tx, ty, tx + 5 * (dx + dy), ty + 5 * (dy - dx), r, gr, b);
            line(tx, ty, tx + 5 * (dx - dy), ty + 5 * (dy + dx), r, gr, b);
            // The name starts 10 pixels right of the tip, 74 against 64.
            kq_winbox_printfont(l.name, at(mx, 74), at(my, 16), 0, kq_winbox_getcolor0());
        }
    }
}

void nodes(kq_tgrapheditor *g, int sx, int sy)
{
    const bool tiny = kq_grapheditor_istinynode(g) != 0;
    const int w = kq_grapheditor_getglobalnodesizex(g), h = kq_grapheditor_getglobalnodesizey(g);
    for (int i = 0; i < g->nbnode; i++) {
        const kq_tgrapheditornode &n = g->nodes[i];
        const int x0 = at(sx, n.pos[0]), y0 = at(sy, n.pos[1]);
        kq_tbitmap *picture = kq_grapheditor_getindexedbitmap(g, n.bitmap);
        // A node with a picture is drawn at 128 by 32 whatever the global node size; the node's
        // colour tints it and color[0] is not used.
        if (picture != nullptr) {
            kq_screen_drawbitmapzoom(x0, y0, kq_grapheditor_picturesizex, kq_grapheditor_picturesizey, 0, 0,
                                     kq_bitmap_getsizex(picture), kq_bitmap_getsizey(picture), picture, 11, 255,
                                     n.color[1], n.color[2], n.color[3]);
        } else {
            // The white strip from 17 to 31 below the top is the ground for the type, printed at
            // 20; the name at 6 lies on the node's colour.
            box(x0, y0, w, h, 255, n.color[1], n.color[2], n.color[3], 0);
            if (!tiny)
                box(x0 + 1, y0 + 17, w - 2, 14, 255, 255, 255, 255, 0);
        }
        if (tiny)
            continue;
        printcut(n.name, x0 + 2, y0 + 6, 0, kq_winbox_getcolor4());
        printcut(n.type, x0 + 2, y0 + 20, 0, kq_winbox_getcolor0());
    }
}

void lefttree()
{
    kq_tglobalgrapheditor &s = state();
    if (s.leftwindow == nullptr)
        return;
    kq_winbox_windowdisplay(s.leftwindow);
    kq_winbox_windowdisplaytree(s.leftwindow, "Tree", s.treeselect, s.treeline, s.hscroller[2], s.vscroller[2]);
    // Taken after the tree was displayed, as that call is the one given treeline.
    s.vscroller[1] = kq_stringarray_getnbstring(s.treeline);
}

// One opened top item and one child a named element, id telling the list.
template <typename N> void treelist(kq_twinboxtreeselect *tree, const char *title, int id, int count, N name)
{
    // The top item has parent -1 and its index becomes the parent of the children added below.
    const int top = kq_winbox_addtreeselect(tree, 0, title, -1);
    kq_winbox_settreeselectstate(tree, top, 1);
    for (int i = 0; i < count; i++) {
        const char *text = name(i);
        if (text == nullptr)
            continue;
        // The child carries its list index i, not a running number, so a skipped null path does
        // not shift the paths after it.
        kq_winbox_settreeselectid(tree, kq_winbox_addtreeselect(tree, i, text, top), id);
    }
}

} // namespace

// Must be paired with kq_grapheditor_stopdisplay while the document keeps the same world: both
// test world3d, so setting or clearing it in between would leave the engine installs unbalanced.
void kq_grapheditor_startdisplay(kq_tgrapheditor *graph)
{
    if (graph == nullptr || graph->world3d == nullptr)
        return;
    kq_tolvenar_installeng3d(0);
    kq_world3d_install(graph->world3d);
    kq_world3d_installmaterial3d(graph->world3d);
}

void kq_grapheditor_stopdisplay(kq_tgrapheditor *graph)
{
    if (graph == nullptr || graph->world3d == nullptr)
        return;
    // Taken down in the reverse order of kq_grapheditor_startdisplay, the engine last because the
    // world was installed on top of it.
    kq_world3d_uninstallmaterial3d(graph->world3d);
    kq_world3d_uninstall(graph->world3d);
    kq_tolvenar_uninstalleng3d();
}

// Later layers cover earlier ones: the link lines run to the node centres and are hidden there
// because the nodes come after them, and the tree window lies above the whole canvas.
void kq_grapheditor_display(kq_tgrapheditor *graph)
{
    if (graph == nullptr)
        return;
    const int sx = state().scrollx, sy = state().scrolly;
    background(graph, sx, sy);
    events(graph, sx, sy);
    paths(graph, sx, sy);
    links(graph, sx, sy);
    nodes(graph, sx, sy);
    lefttree();
}

void kq_grapheditor_updateleftwindowtree(kq_tgrapheditor *graph)
{
    kq_tglobalgrapheditor &s = state();
    // The tree is rebuilt from nothing, so the old one is closed first; treeline is made once and
    // used again.
    if (s.treeselect != nullptr)
        kq_winbox_closetreeselect(s.treeselect);
    s.treeselect = kq_winbox_createtreeselect();
    if (s.treeline == nullptr)
        s.treeline = kq_stringarray_new();
    kq_twinboxtreeselect *tree = s.treeselect;
    treelist(tree, "Node", 1, kq_grapheditor_getnbnode(graph),
             [&](int i) -> const char * { return graph->nodes[i].name; });
    treelist(tree, "Event", 2, kq_grapheditor_getnbevent(graph),
             [&](int i) -> const char * { return kq_grapheditor_getindexedevent(graph, i)->name; });
    treelist(tree, "Path", 3, kq_grapheditor_getnbpath(graph), [&](int i) -> const char * {
        kq_tpath *p = kq_grapheditor_getindexedpath(graph, i);
        return p != nullptr ? kq_path_getname(p) : nullptr;
    });
}
