// The desktop's left pane in its first mode: an outline of the project,
// the level, the editor's world and its scene, rebuilt from the live
// objects every frame. A click is mapped by walking the same lines again,
// so drawing and clicks never disagree about which line is which.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseedbasic.h"
#include "kq_baseedbuild.h"
#include "kq_baseedtexture.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_eventbox.h"
#include "kq_light.h"
#include "kq_material3d.h"
#include "kq_model.h"
#include "kq_mouse.h"
#include "kq_obj3d.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxmenu.h"
#include "kq_winboxprint.h"
#include "kq_winboxwindow.h"
#include "kq_world3d.h"
#include "kq_zovtools.h"

namespace {

// The open flags, in the record's order.
enum {
    // Each value is a fixed slot in ptr_ttolvenar.openflags and also the index a heading line
    // carries, so fproject is 0, fbase is 2 and fsceneobject is 28. A value inserted in the middle
    // moves the later ones onto other slots. The order is not the drawing order: fbaseactor comes
    // before fbasemodel here, while the outline prints Model first.
    fproject, fbasic, fbase, fbasename, fbasematerial, fbasesector, fbaseobject, fbaseportal, fbaseoccluder,
    fbaseactor, fbasemodel, fbaselight, fbaseshadow, fbasebundle, fbasebitmap, fbaseeventbox, fbasepath,
    fbasepathfind, fworld, fworldname, fworldmaterial, fworldsector, fworldobject, fworldportal, fworldoccluder,
    fscene, fscenename, fscenematerial, fsceneobject
};

// What a line stands for; a click acts on it.
enum kq_tbaseedtreewhat {
    // wnone marks lines that are only shown: portals, sectors and the world's materials, for
    // example. It has no case in the click and menu switches, so such lines fall to their defaults
    // and do nothing.
    wnone, wheading, wbasic, wbasename, wbasematerial, wmodel, wactor, wlight, wshadow, wbundle, wbitmap,
    weventbox, wpath, wpathfind, wworldname, wscenename, wscenematerial, wsceneobject
};

// The default value means "no line". A click below the last line leaves it in the walk's hit, and
// both mouse buttons then find nothing to do.
struct kq_tbaseedtreeline {
    kq_tbaseedtreewhat what = wnone;
    // For a heading this is a slot of openflags and must be used as one only when what is
    // wheading. For other lines it counts from 0 within the list the line came from, so equal
    // indexes occur under different headings.
    int index = -1; // the object's index, or the heading's flag
};

// Pixels per line. Drawing multiplies by it and the click divides by it, so both must keep using
// this one constant.
constexpr int kq_baseedtree_lineh = 12;

// Replaces the built-in font output while it is set; null means kq_winbox_printfont draws the
// lines.
kq_tbaseedtreeprint kq_baseedtree_print;
// Told the text of each entry as a menu is built; null means nobody is told.
kq_tbaseedtreemenuentry kq_baseedtree_menuentry;
// Size in bytes of a line's buffer, closing zero included. Longer texts are cut off by the
// snprintf calls, not rejected.
constexpr int kq_baseedtree_textsize = 512;

// One walk over the lines: drawing prints the visible ones, a click
// stops at the line it asks for.
struct kq_tbaseedtreewalk {
    // Off for a click: the walk then counts the same lines but prints none.
    bool drawing = false;
    // x and y are the control's screen corner, first is the line at its top and visible the number
    // of rows that fit. skip is how many characters are scrolled off to the left, and width the
    // most characters printed after that.
    int x = 0, y = 0, first = 0, visible = 0, skip = 0, width = 16;
    // Counted from the top of the whole outline, not of the pane. The -1 can never equal n, so a
    // drawing walk records no hit.
    int target = -1; // the clicked line
    // It is the number of the next line during the walk and the total once the walk has ended.
    int n = 0;       // lines counted so far
    kq_tbaseedtreeline hit;
    // A 16-bit pixel value for lines that are not headings. It is filled in for drawing and stays
    // 0 in a click's walk, where it is not read.
    int objectcolour = 0;

    bool shown() const { return n >= first && n < first + visible; }
    void put(const char *text, bool heading, kq_tbaseedtreeline line)
    {
        // Lines scrolled out of the pane skip the printing but still reach the target test and the
        // count below. Without that, scrolling would change the line numbers and the total.
        if (drawing && shown()) {
            char cut[kq_baseedtree_textsize] = {};
            const size_t length = std::strlen(text);
            // When the text is no longer than skip, cut stays an empty string, so no pointer past
            // the text's end is formed. With skip 4, "    Lamp" prints as "Lamp".
            if (length > size_t(skip))
                std::snprintf(cut, sizeof cut, "%.*s", width, text + skip);
            const int ly = y + 2 + (n - first) * kq_baseedtree_lineh, colour = heading ? 0 : objectcolour;
            if (kq_baseedtree_print != nullptr)
                kq_baseedtree_print(cut, x + 8, ly, colour);
            else
                kq_winbox_printfont(cut, x + 8, ly, 1, colour);
        }
        // The line is taken by value, so the hit outlives the text buffers of the walk.
        if (n == target)
            hit = line;
        // Counts hidden lines too; a line that bypassed put would shift the click mapping for
        // everything after it.
        n++;
    }
    // A heading: "+" closed, "-" open after its indent; true while open.
    bool heading(const char *indent, const char *name, int flag)
    {
        // Read during the walk itself, so a flag toggled by a click changes the outline from the
        // next walk on.
        const bool open = ptr_ttolvenar.openflags[flag] != 0;
        char text[kq_baseedtree_textsize];
        std::snprintf(text, sizeof text, "%s%c %s", indent, open ? '-' : '+', name);
        // The heading is put whether open or closed. Callers must therefore call heading before
        // any test that could stop them, or the line would vanish from the count.
        put(text, true, {wheading, flag});
        return open;
    }
    // Such a line is printed in objectcolour and carries its kind and index to the click handler.
    void object(const char *text, kq_tbaseedtreewhat what, int index) { put(text, false, {what, index}); }
};

// Keeps null away from the "%s" formats, where it would be undefined behaviour. The object then
// shows as an indented empty line and still takes up its row.
const char *kq_baseedtree_name(const char *name)
{
    return name != nullptr ? name : "";
}

// The two missing cases look different: no scene gives "No name", while a scene whose name is null
// gives an empty text.
const char *kq_baseedtree_scenename(kq_tscn3d *scene)
{
    return scene != nullptr ? kq_baseedtree_name(kq_scn3d_getname(scene)) : "No name";
}

// A material is listed under its bitmap's name, so materials that share a bitmap show the same
// text and differ only by the index their lines carry.
const char *kq_baseedtree_materialname(kq_tmaterial3d *material)
{
    kq_tbitmap *bitmap = kq_material3d_getbitmap(material);
    return bitmap != nullptr ? kq_baseedtree_name(kq_bitmap_getname(bitmap)) : "No name";
}

// " (#)" for the current selected object of its kind, " (*)" for another
// selected one.
const char *kq_baseedtree_marker(int index, int kind)
{
    // Tested first, so an object that is both current and selected gets "(#)" alone. The kinds are
    // 0 actor, 1 light, 2 eventbox, 3 path, 4 pathfind and 5 scene object, and the selection menus
    // below must use the same numbers.
    if (kq_baseed_getcurrentselected(kind) == index)
        return " (#)";
    return kq_baseed_isselected(index, kind) != 0 ? " (*)" : "";
}

// Lets the compiler check the arguments against the format: parameter 4 is the format and the
// values start at 5. It is a separate declaration because GCC does not accept the attribute in
// this position on a definition.
void kq_baseedtree_line(kq_tbaseedtreewalk &w, kq_tbaseedtreewhat what, int index, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
// Formats one object line and passes it to the walk. The text is built even for hidden lines, as
// put decides about visibility later.
void kq_baseedtree_line(kq_tbaseedtreewalk &w, kq_tbaseedtreewhat what, int index, const char *format, ...)
{
    char text[kq_baseedtree_textsize];
    va_list args;
    va_start(args, format);
    // Cuts an overlong text at the buffer's size and still closes it with a zero, so long object
    // names cannot overrun it.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    w.object(text, what, index);
}

// The caller chooses what a click does: the base passes wbasematerial, whose lines open the
// texture editing, and the editor's world passes wnone, which makes the same list read-only.
void kq_baseedtree_materials(kq_tbaseedtreewalk &w, kq_tworld3d *world, kq_tbaseedtreewhat what)
{
    // The count is asked again on each turn and nothing is kept between walks, so additions and
    // deletions show up without any notice to this pane.
    for (int i = 0; i < kq_world3d_getnbmaterial3d(world); i++)
        kq_baseedtree_line(w, what, i, "    %s", kq_baseedtree_materialname(kq_world3d_getindexedmaterial3d(world, i)));
}

// One line per sector, named after the sector's scene; a sector without a scene keeps its line as
// "No name", so line order and sector index stay in step.
void kq_baseedtree_sectors(kq_tbaseedtreewalk &w, kq_tworld3d *world)
{
    for (int i = 0; i < kq_world3d_getnbsector(world); i++)
        kq_baseedtree_line(w, wnone, i, "    %s", kq_baseedtree_scenename(kq_world3d_getindexedsectorscn3d(world, i)));
}

// The six spaces put these lines one step below the "    - " line that the caller prints first.
void kq_baseedtree_sceneobjects(kq_tbaseedtreewalk &w, kq_tscn3d *scene)
{
    for (int j = 0; j < kq_scn3d_getnbobj3d(scene); j++)
        kq_baseedtree_line(w, wnone, j, "      %s", kq_baseedtree_name(kq_obj3d_getname(kq_scn3d_getindexedobj3d(scene, j))));
}

// Lists two sources under one heading: the scene of each sector, then the models of the base. The
// index restarts at 0 for the models, which is harmless because these lines are wnone.
void kq_baseedtree_objects(kq_tbaseedtreewalk &w, kq_tworld3d *world, kq_tbase *base)
{
    for (int i = 0; i < kq_world3d_getnbsector(world); i++) {
        kq_tscn3d *scene = kq_world3d_getindexedsectorscn3d(world, i);
        kq_baseedtree_line(w, wnone, i, "    - %s", kq_baseedtree_scenename(scene));
        kq_baseedtree_sceneobjects(w, scene);
    }
    // A null base ends the loop at once. The editor's world uses this to list its sectors alone.
    for (int i = 0; base != nullptr && i < kq_base_getnbmodel(base); i++) {
        kq_tmodel *model = kq_base_getindexedmodel(base, i);
        kq_baseedtree_line(w, wnone, i, "    - %s", kq_baseedtree_name(kq_model_getname(model)));
        kq_tskin *skin = kq_model_getskin(model);
        // Only the scene at level 0 of the skin is listed. A model without a skin, or without that
        // scene, keeps its name line with nothing under it.
        if (skin != nullptr && kq_skin_getscn3d(skin, 0) != nullptr)
            kq_baseedtree_sceneobjects(w, kq_skin_getscn3d(skin, 0));
    }
}

// A sector's own lines: its scene's name, then one line per part of it;
// a sector without a scene is the one line "No name".
template <typename F>
void kq_baseedtree_persector(kq_tbaseedtreewalk &w, kq_tworld3d *world, int (*count)(kq_tworld3d *, int), F part)
{
    // count is asked for the parts of one sector and part prints one of them. part must put its
    // line through the same w, or its lines would be missing from the count.
    for (int i = 0; i < kq_world3d_getnbsector(world); i++) {
        kq_tscn3d *scene = kq_world3d_getindexedsectorscn3d(world, i);
        kq_baseedtree_line(w, wnone, i, "    - %s", kq_baseedtree_scenename(scene));
        // The scene test belongs to the loop condition, so the sector's own line is already out
        // when a missing scene stops its parts.
        for (int j = 0; scene != nullptr && j < count(world, i); j++)
            part(i, j);
    }
}

void kq_baseedtree_portals(kq_tbaseedtreewalk &w, kq_tworld3d *world)
{
    // The lambda captures by reference, which holds because kq_baseedtree_persector calls it
    // before returning and does not store it.
    kq_baseedtree_persector(w, world, kq_world3d_getnbportal, [&](int i, int j) {
        kq_baseedtree_line(w, wnone, j, "      %s", kq_baseedtree_name(kq_world3d_getportalname(world, i, j)));
    });
}

// typed adds the kind in brackets, as in "Occluder 2 (sphere)". The base asks for it and the
// editor's world does not.
void kq_baseedtree_occluders(kq_tbaseedtreewalk &w, kq_tworld3d *world, bool typed)
{
    kq_baseedtree_persector(w, world, kq_world3d_getnboccluder, [&](int i, int j) {
        if (!typed) {
            kq_baseedtree_line(w, wnone, j, "      Occluder %d", j);
            return;
        }
        const int type = kq_world3d_getoccludertype(world, i, j);
        // Any other type leaves the brackets empty, giving "Occluder 2 ()".
        const char *name = type == kq_world3doccludertype_sphere       ? "sphere"
                           : type == kq_world3doccludertype_antiportal ? "antiportal"
                                                                       : "";
        kq_baseedtree_line(w, wnone, j, "      Occluder %d (%s)", j, name);
    });
}

// Finds the highest filled level from 2 down and returns it plus one. With levels 0 and 1 filled
// the result is 2; with only level 2 filled it is 3, so gaps are not subtracted. No skin, or no
// filled level, gives 0.
int kq_baseedtree_lods(kq_tskin *skin)
{
    for (int level = 2; level >= 0; level--)
        if (skin != nullptr && kq_skin_getscn3d(skin, level) != nullptr)
            return level + 1;
    return 0;
}

// One line per object of a selectable kind: its name and its marker.
template <typename T>
void kq_baseedtree_marked(kq_tbaseedtreewalk &w, kq_tbase *base, kq_tbaseedtreewhat what, int kind,
                          int (*count)(kq_tbase *), T *(*get)(kq_tbase *, int), char *(*name)(T *))
{
    // The index i serves three purposes: fetching the object, asking for its marker and telling
    // the click which object was hit. what and kind must therefore name the same sort of object.
    for (int i = 0; i < count(base); i++)
        kq_baseedtree_line(w, what, i, "    %s%s", kq_baseedtree_name(name(get(base, i))), kq_baseedtree_marker(i, kind));
}

// In each condition below, heading stands on the left of the &&, so the heading is drawn and
// counted even when there is no base or world to list.
void kq_baseedtree_base(kq_tbaseedtreewalk &w, kq_tbase *base)
{
    // The world belongs to the base here and is not the editor's own one; without a base it is
    // null too, so one test of world covers both.
    kq_tworld3d *world = base != nullptr ? kq_base_getworld3d(base) : nullptr;
    if (w.heading("  ", "Name", fbasename) && base != nullptr)
        kq_baseedtree_line(w, wbasename, 0, "    %s", kq_baseedtree_name(kq_base_getname(base)));
    if (w.heading("  ", "Material", fbasematerial) && world != nullptr)
        kq_baseedtree_materials(w, world, wbasematerial);
    if (w.heading("  ", "Sector", fbasesector) && world != nullptr)
        kq_baseedtree_sectors(w, world);
    if (w.heading("  ", "Object", fbaseobject) && world != nullptr)
        kq_baseedtree_objects(w, world, base);
    if (w.heading("  ", "Portal", fbaseportal) && world != nullptr)
        kq_baseedtree_portals(w, world);
    if (w.heading("  ", "Occluder", fbaseoccluder) && world != nullptr)
        kq_baseedtree_occluders(w, world, true);
    if (w.heading("  ", "Model", fbasemodel) && base != nullptr)
        for (int i = 0; i < kq_base_getnbmodel(base); i++) {
            kq_tmodel *m = kq_base_getindexedmodel(base, i);
            kq_tskin *skin = kq_model_getskin(m);
            // A model with two levels and five animations reads "name (lod=2, anim=5)"; without a
            // skin both numbers are 0.
            kq_baseedtree_line(w, wmodel, i, "    %s (lod=%d, anim=%d)", kq_baseedtree_name(kq_model_getname(m)),
                               kq_baseedtree_lods(skin), skin != nullptr ? kq_skin_getnbanim(skin) : 0);
        }
    if (w.heading("  ", "Actor", fbaseactor) && base != nullptr)
        for (int i = 0; i < kq_base_getnbactor(base); i++) {
            kq_tactor *a = kq_base_getindexedactor(base, i);
            kq_tmodel *m = kq_actor_getmodel(a);
            // The actor's model stands in brackets, and an actor without one reads "name()". Kind
            // 0 is the actors' selection.
            kq_baseedtree_line(w, wactor, i, "    %s(%s)%s", kq_baseedtree_name(kq_actor_getname(a)),
                               m != nullptr ? kq_baseedtree_name(kq_model_getname(m)) : "", kq_baseedtree_marker(i, 0));
        }
    if (w.heading("  ", "Light", fbaselight) && base != nullptr)
        kq_baseedtree_marked(w, base, wlight, 1, kq_base_getnblight, kq_base_getindexedlight, kq_light_getname);
    if (w.heading("  ", "Shadow", fbaseshadow) && base != nullptr)
        for (int i = 0; i < kq_base_getnbshadow(base); i++) {
            // Both buffers start out empty, so the line is well formed even if no text is put into
            // one of them.
            char sector[kq_str_size] = {}, object[kq_str_size] = {};
            kq_base_getshadowname(base, i, sector, object);
            kq_baseedtree_line(w, wshadow, i, "    %s:%s", sector, object);
        }
    if (w.heading("  ", "Bundle", fbasebundle) && base != nullptr)
        for (int i = 0; i < kq_base_getnbbundle(base); i++)
            kq_baseedtree_line(w, wbundle, i, "    %s:%s", kq_baseedtree_name(kq_base_getbundlename(base, i)),
                               kq_baseedtree_name(kq_base_getbundletype(base, i)));
    if (w.heading("  ", "Bitmap", fbasebitmap) && base != nullptr)
        for (int i = 0; i < kq_base_getnbbitmap(base); i++)
            kq_baseedtree_line(w, wbitmap, i, "    %s",
                               kq_baseedtree_name(kq_bitmap_getname(kq_base_getindexedbitmap(base, i))));
    if (w.heading("  ", "Eventbox", fbaseeventbox) && base != nullptr)
        kq_baseedtree_marked(w, base, weventbox, 2, kq_base_getnbeventbox, kq_base_getindexedeventbox,
                             kq_eventbox_getname);
    if (w.heading("  ", "Path", fbasepath) && base != nullptr)
        kq_baseedtree_marked(w, base, wpath, 3, kq_base_getnbpath, kq_base_getindexedpath, kq_path_getname);
    if (w.heading("  ", "Pathfind", fbasepathfind) && base != nullptr)
        kq_baseedtree_marked(w, base, wpathfind, 4, kq_base_getnbpathfind, kq_base_getindexedpathfind,
                             kq_pathfind_getname);
}

// Uses the same helpers as the base, with three differences: materials are read-only, the object
// list has no models because base is null, and occluders show no type.
void kq_baseedtree_world(kq_tbaseedtreewalk &w, kq_tworld3d *world)
{
    if (w.heading("  ", "Name", fworldname) && world != nullptr)
        kq_baseedtree_line(w, wworldname, 0, "    %s", kq_baseedtree_name(kq_world3d_getname(world)));
    if (w.heading("  ", "Material", fworldmaterial) && world != nullptr)
        kq_baseedtree_materials(w, world, wnone);
    if (w.heading("  ", "Sector", fworldsector) && world != nullptr)
        kq_baseedtree_sectors(w, world);
    if (w.heading("  ", "Object", fworldobject) && world != nullptr)
        kq_baseedtree_objects(w, world, nullptr);
    if (w.heading("  ", "Portal", fworldportal) && world != nullptr)
        kq_baseedtree_portals(w, world);
    if (w.heading("  ", "Occluder", fworldoccluder) && world != nullptr)
        kq_baseedtree_occluders(w, world, false);
}

// Unlike the world's material lines, the scene's are live: they carry their own kind and with it a
// menu. Object lines show selection markers of kind 5.
void kq_baseedtree_scene(kq_tbaseedtreewalk &w, kq_tscn3d *scene)
{
    if (w.heading("  ", "Name", fscenename) && scene != nullptr)
        kq_baseedtree_line(w, wscenename, 0, "    %s", kq_baseedtree_name(kq_scn3d_getname(scene)));
    if (w.heading("  ", "Material", fscenematerial) && scene != nullptr)
        for (int i = 0; i < kq_scn3d_getnbmaterial3d(scene); i++)
            kq_baseedtree_line(w, wscenematerial, i, "    %s",
                               kq_baseedtree_materialname(kq_scn3d_getindexedmaterial3d(scene, i)));
    if (w.heading("  ", "Object", fsceneobject) && scene != nullptr)
        for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
            kq_baseedtree_line(w, wsceneobject, i, "    %s%s",
                               kq_baseedtree_name(kq_obj3d_getname(kq_scn3d_getindexedobj3d(scene, i))),
                               kq_baseedtree_marker(i, 5));
}

void kq_baseedtree_walk(kq_tbaseedtreewalk &w)
{
    // The && nests the headings: while Project is closed, Basic is neither printed nor counted,
    // although its own flag is kept and applies again when Project is reopened.
    if (w.heading("", "Project", fproject) && w.heading("  ", "Basic", fbasic))
        for (int i = 0; i < kq_baseed_getnbbasic(); i++)
            kq_baseedtree_line(w, wbasic, i, "    %s",
                               kq_baseedtree_name(kq_winbox_texteditorgetname(kq_baseed_getindexedbasic(i))));
    // The base, world and scene are fetched anew in each walk, so no pointer to a replaced or
    // deleted one is held from one frame to the next.
    if (w.heading("", "Base", fbase))
        kq_baseedtree_base(w, kq_baseed_getptrbase());
    if (w.heading("", "World", fworld))
        kq_baseedtree_world(w, kq_baseed_getptrworld3d());
    if (w.heading("", "Scene", fscene))
        kq_baseedtree_scene(w, kq_baseed_getptrscn3d());
}

// The "Tree" control of the left window on the screen; false without one.
bool kq_baseedtree_area(kq_tbaseedtreewalk &w, int *width, int *height)
{
    // Both a missing window and a window without the control return false before anything is
    // written, and the callers then leave at once.
    kq_twbwindow *win = ptr_ttolvenar.leftwindow;
    if (win == nullptr || kq_winbox_windowgetressource(win, "Tree") == nullptr)
        return false;
    // Position and size are read again for each walk, so a moved or resized window needs no
    // notification.
    w.x = kq_winbox_windowgetrealposxressource(win, "Tree");
    w.y = kq_winbox_windowgetrealposyressource(win, "Tree");
    *width = kq_winbox_windowgetsizexressource(win, "Tree");
    *height = kq_winbox_windowgetsizeyressource(win, "Tree");
    // Slot 6 is the vertical position in lines and slot 5 the horizontal one in characters. Slot 7
    // goes the other way: drawing writes the line total there.
    w.first = ptr_ttolvenar.scroller[6];
    w.skip = ptr_ttolvenar.scroller[5];
    // Whole rows only: a height of 100 gives 8 rows, and the 4 pixels left over hold no line.
    w.visible = *height / kq_baseedtree_lineh;
    // 16 characters in the normal pane and 32 in the wide one.
    w.width = 16 << (ptr_ttolvenar.widepane != 0 ? 1 : 0);
    return true;
}

// ---- what the lines do ----

struct kq_tbaseedtreeentry {
    // Doubles as the key by which the chosen entry is found again, so texts must differ within one
    // table.
    const char *text;
    // A plain function pointer, so the lambdas in the tables cannot capture; the object's index
    // arrives as i and everything else is fetched when the entry runs.
    int (*run)(int i); // 0 when carried out, -1 when the user cancelled
};

// Called inside the entries at the moment they run. The tables are constant and outlive any base,
// so a pointer stored in them could go stale.
kq_tbase *base()
{
    return kq_baseed_getptrbase();
}

kq_tscn3d *scene()
{
    return kq_baseed_getptrscn3d();
}

// Any answer other than OK counts as a cancel, including closing the request some other way.
int kq_baseedtree_ask(const char *question)
{
    return kq_winbox_request(question, -1, -1) == kq_winbox_requestok ? 0 : -1;
}

// Returns a value so that it can stand in a comma list or as one side of the ?: in "Compile &
// run".
int kq_baseedtree_console()
{
    kq_winbox_consol(-1, -1);
    return 0;
}

// The dialog receives the object's own name pointer, and no setter is called afterwards. A null
// name opens no dialog but still returns 0, so the caller redraws in either case.
int kq_baseedtree_rename(const char *title, char *name)
{
    if (name != nullptr)
        kq_winbox_stringmodify(title, name, -1, -1);
    return 0;
}

// The body's own result is dropped and the entry reports 0, so the screen is redrawn even if the
// called dialog was cancelled. A body with several calls needs its own brackets, or the
// preprocessor takes the commas as further macro arguments.
#define KQ_ROW(text, body) {text, [](int i) -> int { (void)i; body; return 0; }}
// The question comes before the body, and a refusal returns -1 without touching anything, which
// also spares the redraw.
#define KQ_ASK(text, question, body)                                                                              \
    {text, [](int i) -> int {                                                                                      \
         (void)i;                                                                                                  \
         if (kq_baseedtree_ask(question) != 0)                                                                     \
             return -1;                                                                                            \
         body;                                                                                                     \
         return 0;                                                                                                 \
     }}

// The compile, import and export entries end in the console so that their messages can be read.
// "Compile & run" starts the test only when the error count after compiling is 0, and shows the
// console otherwise.
const kq_tbaseedtreeentry kq_baseedtree_basicmenu[] = {
    KQ_ROW("New", kq_baseed_newbasic()),
    KQ_ROW("Compile", (kq_baseed_compilebasic(base()), kq_baseedtree_console())),
    KQ_ROW("Compile & run", (kq_baseed_compilebasic(base()),
                             kq_zov_getnberrorfound() == 0 ? kq_baseed_test(base()) : kq_baseedtree_console())),
    KQ_ROW("Recompile all", (kq_baseed_recompileallbasic(base()), kq_baseedtree_console())),
    KQ_ROW("Import all", (kq_baseed_basicimportall(), kq_winbox_printconsol("Press close to continue."),
                          kq_baseedtree_console())),
    KQ_ROW("Export all", (kq_baseed_basicexportall(), kq_winbox_printconsol("Press close to continue."),
                          kq_baseedtree_console())),
    KQ_ROW("Set password", kq_baseed_basicsetpassword(nullptr)),
    KQ_ROW("Encrypt all", kq_baseed_basicencryptall()),
    KQ_ROW("Decrypt all", kq_baseed_basicdecryptall()),
};

// Expands to three entries, so it stands in a table like three rows. "Select none" takes no kind,
// unlike its two neighbours.
#define KQ_SELECTION(kind)                                                                                          \
    KQ_ROW("Select all", kq_baseed_selectall(kind)), KQ_ROW("Select none", kq_baseed_selectnone()),                 \
        KQ_ROW("Select invert", kq_baseed_selectinvertall(kind))
// Uses i without declaring it: the name is the lambda's parameter that KQ_ROW supplies, so the
// macro works only through KQ_ROW.
#define KQ_PICK(kind)                                                                                               \
    KQ_ROW("Select current", kq_baseed_selectone(i, kind)), KQ_ROW("Select more", kq_baseed_selectinvert(i, kind))

// An empty file name makes each "Load" and "Save" ask for the file.
const kq_tbaseedtreeentry kq_baseedtree_modelheading[] = {
    KQ_ROW("Insert", kq_baseed_newmodel(base())),
    KQ_ROW("Load", kq_baseed_loadmodel(base(), "")),
};
// Heading tables ignore i, because a heading stands for no single object and the click passes 0.
// The 0 in the selection rows is the actor kind used by the markers.
const kq_tbaseedtreeentry kq_baseedtree_actorheading[] = {
    KQ_ROW("Insert", kq_baseed_insertactor(base())),
    KQ_SELECTION(0),
};
// Selection kind 1 here must match the 1 given to kq_baseedtree_marked for lights, or the menu
// would select objects of another list.
const kq_tbaseedtreeentry kq_baseedtree_lightheading[] = {
    KQ_ROW("Insert", kq_baseed_insertlight(base())),
    KQ_ROW("Load", kq_baseed_loadlight(base(), "")),
    KQ_ROW("Scale", kq_baseed_scalelight(base())),
    KQ_SELECTION(1),
};
const kq_tbaseedtreeentry kq_baseedtree_shadowheading[] = {KQ_ROW("Insert", kq_baseed_insertshadow(base()))};
const kq_tbaseedtreeentry kq_baseedtree_bundleheading[] = {KQ_ROW("Insert", kq_baseed_insertbundle(base()))};
const kq_tbaseedtreeentry kq_baseedtree_bitmapheading[] = {KQ_ROW("Insert", kq_baseed_insertbitmap(base()))};
const kq_tbaseedtreeentry kq_baseedtree_eventboxheading[] = {
    KQ_ROW("Insert", kq_baseed_eventboxinsert(base())),
    KQ_ROW("Load", kq_baseed_eventboxload(base(), "")),
    KQ_SELECTION(2),
};
const kq_tbaseedtreeentry kq_baseedtree_pathheading[] = {
    KQ_ROW("Insert", kq_baseed_pathinsert(base())),
    KQ_ROW("Import", kq_baseed_pathimport(base())),
    KQ_ROW("Load", kq_baseed_pathload(base(), "")),
    KQ_SELECTION(3),
};
const kq_tbaseedtreeentry kq_baseedtree_pathfindheading[] = {
    KQ_ROW("Insert", kq_baseed_pathfindinsert(base())),
    KQ_ROW("Load", kq_baseed_pathfindload(base(), "")),
    KQ_SELECTION(4),
};
// "Build from scn" hands the current world to the builder and installs whatever it returns as the
// editor's world. The other entries ask for the pointer anew, so they work on the new one
// afterwards.
const kq_tbaseedtreeentry kq_baseedtree_worldheading[] = {
    KQ_ROW("Build from scn", kq_baseed_setptrworld3d(kq_baseed_buildworld3d(kq_baseed_getptrworld3d()))),
    KQ_ROW("Convert to scn", kq_baseed_convertworld3dtoscn3d(kq_baseed_getptrworld3d())),
    KQ_ROW("Generate geom", kq_baseed_generateworld3dgeom(kq_baseed_getptrworld3d())),
    KQ_ROW("Print status", kq_world3d_printstatus(kq_baseed_getptrworld3d())),
};
const kq_tbaseedtreeentry kq_baseedtree_sceneheading[] = {
    KQ_ROW("Optimize", kq_baseed_scn3doptimizeface(scene())),
    KQ_ROW("Add ambient", kq_baseed_scn3daddambient(scene())),
    KQ_ROW("Add omni", kq_baseed_scn3daddomni(scene())),
    KQ_ROW("Smooth light", kq_baseed_scn3dsmoothlight(scene())),
    KQ_ROW("Clear light", kq_baseed_scn3dclearlight(scene())),
    KQ_ROW("Trianglify", kq_baseed_scn3dtrianglify(scene())),
    KQ_ROW("Ngonify", kq_baseed_scn3dngonify(scene())),
    KQ_ROW("Generate geom", kq_baseed_scn3dgenerategeom(scene())),
    KQ_ROW("Print status", kq_baseed_scn3dprintstatus(scene())),
};
const kq_tbaseedtreeentry kq_baseedtree_basematerialheading[] = {
    KQ_ROW("Texture editor", kq_baseed_textureeditor(base())),
};
// i counts the materials of the base's world, as kq_baseedtree_materials lists them, yet the call
// takes the base and not the world.
const kq_tbaseedtreeentry kq_baseedtree_basematerialline[] = {
    KQ_ROW("Edit", kq_baseed_edittexture(base(), i)),
};
const kq_tbaseedtreeentry kq_baseedtree_scenematerialheading[] = {
    KQ_ROW("Insert", kq_baseed_scn3dtextureinsert(scene())),
};
// The selection rows go by kind 5, while the two creating entries work on the editor's scene
// directly.
const kq_tbaseedtreeentry kq_baseedtree_sceneobjectheading[] = {
    KQ_SELECTION(5),
    KQ_ROW("Create box", kq_baseed_scn3dobj3dcreatebox(scene())),
    KQ_ROW("Create sphere", kq_baseed_scn3dobj3dcreatesphere(scene())),
};

// i is the index into the editor's list of classes, the one the walk used. Deleting asks first;
// importing and exporting one class show the console afterwards.
const kq_tbaseedtreeentry kq_baseedtree_basicline[] = {
    KQ_ROW("Edit", kq_baseed_editbasic(i)),
    KQ_ASK("Delete", "Do you want delete Zov class?", kq_baseed_deletebasic(i)),
    KQ_ROW("Replace", kq_baseed_replacebasic(i)),
    KQ_ROW("Import", (kq_baseed_basicimport(i), kq_baseedtree_console())),
    KQ_ROW("Export", (kq_baseed_basicexport(i), kq_baseedtree_console())),
    KQ_ROW("Property", kq_baseed_basicproperty(i)),
};
// Only deleting the whole model asks first in this table; the entries that delete a skin, a lod or
// an animation call straight into the editor.
const kq_tbaseedtreeentry kq_baseedtree_modelline[] = {
    KQ_ASK("Delete", "Do you want delete model?", kq_baseed_deletemodel(base(), i)),
    KQ_ROW("Property", kq_baseed_modelproperty(base(), i)),
    KQ_ROW("Save", kq_baseed_savemodel(base(), i, "")),
    KQ_ROW("Export", kq_baseed_exportmodel(base(), i, -1, "")),
    KQ_ROW("Insert skin", kq_baseed_insertskin(base(), i, nullptr)),
    KQ_ROW("Insert lod", kq_baseed_insertskinlod(base(), i, nullptr)),
    KQ_ROW("Delete skin", kq_baseed_deleteskin(base(), i)),
    KQ_ROW("Delete lod", kq_baseed_deleteskinlod(base(), i, -1)),
    KQ_ROW("Insert anim", kq_baseed_insertmodelanim(base(), i)),
    KQ_ROW("Replace anim", kq_baseed_replacemodelanim(base(), i)),
    KQ_ROW("Delete anim", kq_baseed_deletemodelanim(base(), i)),
    KQ_ROW("Rename anim", kq_baseed_renamemodelanim(base(), i)),
    KQ_ROW("Anim property", kq_baseed_modelanimproperty(base(), i, -1)),
    KQ_ROW("Weld object", kq_baseed_weldmodelobject(base(), i)),
    KQ_ROW("Unweld object", kq_baseed_unweldmodelobject(base(), i)),
    KQ_ROW("Insert grpanim", kq_baseed_insertgroupanim(base(), i)),
    KQ_ROW("Delete grpanim", kq_baseed_deletegroupanim(base(), i)),
};
// The index in i comes from the walk made for this same click, so it refers to the list as it
// stood then. A table entry should not keep it for later, since a deletion may renumber the list.
const kq_tbaseedtreeentry kq_baseedtree_actorline[] = {
    KQ_PICK(0),
    KQ_ASK("Delete", "Do you want delete actor?", kq_baseed_deleteactor(base(), i)),
    KQ_ROW("Copy", kq_baseed_copyactor(base(), i)),
    KQ_ROW("Multiple copy", kq_baseed_copymultipleactor(base(), i)),
    KQ_ROW("Property", kq_baseed_actorproperty(base(), i)),
    KQ_ROW("Edit field", kq_baseed_actoreditfield(base(), i)),
};
// "Copy" goes straight to the base, where the actor table uses an editor call for the same word.
const kq_tbaseedtreeentry kq_baseedtree_lightline[] = {
    KQ_PICK(1),
    KQ_ASK("Delete", "Do you want delete light?", kq_baseed_deletelight(base(), i)),
    KQ_ROW("Copy", kq_base_copylight(base(), i)),
    KQ_ROW("Save", kq_baseed_savelight(base(), i, "")),
    KQ_ROW("Property", kq_baseed_lightproperty(base(), i)),
};
// Shadows have no marker in the outline, and accordingly no selection entries here or on their
// heading.
const kq_tbaseedtreeentry kq_baseedtree_shadowline[] = {
    KQ_ASK("Delete", "Do you want delete shadow?", kq_base_deleteshadow(base(), i)),
    KQ_ROW("Property", kq_baseed_shadowproperty(base(), i)),
};
const kq_tbaseedtreeentry kq_baseedtree_bundleline[] = {
    KQ_ASK("Delete", "Do you want delete bundle?", kq_base_deletebundle(base(), i)),
    KQ_ROW("Property", kq_baseed_bundleproperty(base(), i)),
};
const kq_tbaseedtreeentry kq_baseedtree_bitmapline[] = {
    KQ_ASK("Delete", "Do you want delete bitmap?", kq_base_deletebitmap(base(), i)),
    KQ_ROW("Edit", kq_baseed_editbitmap(base(), i)),
};
const kq_tbaseedtreeentry kq_baseedtree_eventboxline[] = {
    KQ_PICK(2),
    KQ_ASK("Delete", "Do you want delete eventbox?", kq_baseed_eventboxdelete(base(), i)),
    KQ_ROW("Save", kq_baseed_eventboxsave(base(), i, "")),
    KQ_ROW("Copy", kq_baseed_eventboxcopy(base(), i)),
    KQ_ROW("Property", kq_baseed_eventboxproperty(base(), i)),
};
// The key entries act on a key of path i; i itself stays the path's index and never names a key.
const kq_tbaseedtreeentry kq_baseedtree_pathline[] = {
    KQ_PICK(3),
    KQ_ASK("Delete", "Do you want delete path?", kq_baseed_pathdelete(base(), i)),
    KQ_ROW("Save", kq_baseed_pathsave(base(), i, "")),
    KQ_ROW("Copy", kq_baseed_pathcopy(base(), i)),
    KQ_ROW("Property", kq_baseed_pathproperty(base(), i)),
    KQ_ROW("Edit", kq_baseed_patheditor(base(), i)),
    KQ_ROW("Insert key", kq_baseed_pathinsertkey(base(), i)),
    KQ_ROW("Delete key", kq_baseed_pathdeletekey(base(), i)),
    KQ_ROW("Key property", kq_baseed_pathkeyproperty(base(), i, -1)),
    KQ_ROW("Tessellate", kq_baseed_pathtessellate(base(), i)),
};
// Both unlink entries are the two-way unlink, as in the main menu.
const kq_tbaseedtreeentry kq_baseedtree_pathfindline[] = {
    KQ_PICK(4),
    KQ_ROW("Rename", kq_baseedtree_rename("Pathfind name",
                                          kq_pathfind_getname(kq_base_getindexedpathfind(base(), i)))),
    KQ_ASK("Delete", "Do you want delete pathfind?", kq_baseed_pathfinddelete(base(), i)),
    KQ_ROW("Save", kq_baseed_pathfindsave(base(), i, "")),
    KQ_ROW("Property", kq_baseed_pathfindproperty(base(), i)),
    KQ_ROW("Edit", kq_baseed_pathfindeditor(base(), i)),
    KQ_ROW("Insert node", kq_baseed_pathfindinsertnode(base(), i)),
    KQ_ROW("Delete node", kq_baseed_pathfinddeletenode(base(), i)),
    KQ_ROW("Node property", kq_baseed_pathfindnodeproperty(base(), i, -1)),
    KQ_ROW("Link node", kq_baseed_pathfindlinknode(base(), i)),
    KQ_ROW("Unlink single", kq_baseed_pathfindunlinknode(base(), i)),
    KQ_ROW("Unlink node", kq_baseed_pathfindunlinknode(base(), i)),
    KQ_ROW("Unlink all", kq_baseed_pathfindunlinkall(base(), i)),
    KQ_ROW("Tessellate", kq_baseed_pathfindtessellate(base(), i)),
    KQ_ROW("Auto link", kq_baseed_pathfindautolink(base(), i)),
    KQ_ROW("Cleanup", kq_baseed_pathfindcleanup(base(), i)),
    KQ_ROW("Build way", kq_baseed_pathfindbuildway(base(), i)),
    KQ_ROW("Test", kq_baseed_pathfindtest(base(), i)),
};
// Goes through its own editor call, where the world's and the scene's names use
// kq_baseedtree_rename.
const kq_tbaseedtreeentry kq_baseedtree_basenamemenu[] = {
    KQ_ROW("Rename", kq_baseed_setbasename(base())),
};
const kq_tbaseedtreeentry kq_baseedtree_worldnamemenu[] = {
    KQ_ROW("Rename", kq_baseedtree_rename("World3d name", kq_world3d_getname(kq_baseed_getptrworld3d()))),
};
const kq_tbaseedtreeentry kq_baseedtree_scenenamemenu[] = {
    KQ_ROW("Rename", kq_baseedtree_rename("Scn3d name", kq_scn3d_getname(scene()))),
};
// The first left click action is missing for these lines: kq_baseedtree_open has no case for them,
// so this menu is the way to a material of the scene.
const kq_tbaseedtreeentry kq_baseedtree_scenematerial[] = {
    KQ_ASK("Delete", "Do you want delete material3d?", kq_scn3d_deletematerial3d(scene(), i, -1)),
    KQ_ROW("Replace", kq_baseed_scn3dtexturereplace(scene(), i)),
    KQ_ROW("Property", kq_material3d_edit(kq_scn3d_getindexedmaterial3d(scene(), i))),
};
// Selecting is done by calls that take the scene, not by KQ_PICK(5), although the heading's
// "Select all" and its neighbours use kind 5.
const kq_tbaseedtreeentry kq_baseedtree_sceneobject[] = {
    KQ_ROW("Select current", kq_baseed_scn3dobj3dselectcurrent(scene(), i)),
    KQ_ROW("Select more", kq_baseed_scn3dobj3dselect(scene(), i)),
    KQ_ROW("Copy", kq_baseed_scn3dobj3dcopy(scene(), i)),
    KQ_ASK("Delete", "Do you want delete obj3d?", kq_baseed_scn3dobj3ddelete(scene(), i)),
    KQ_ROW("Move", kq_baseed_scn3dobj3dmove(scene(), i)),
    KQ_ROW("Rotate", kq_baseed_scn3dobj3drotate(scene(), i)),
    KQ_ROW("Link", kq_baseed_scn3dobj3dlink(scene(), i)),
    KQ_ROW("Optimize", kq_baseed_scn3dobj3doptimize(scene(), i)),
    KQ_ROW("Property", kq_baseed_scn3dobj3dproperty(scene(), i)),
};

#undef KQ_PICK
#undef KQ_SELECTION
#undef KQ_ASK
#undef KQ_ROW

// A view of one of the constant tables above; it owns nothing and may be copied freely.
struct kq_tbaseedtreemenu {
    const kq_tbaseedtreeentry *entry;
    int count;
};
// The length is deduced from the array, so adding a row to a table needs no count to be changed.
// kq_baseedtree_actorheading, for example, gives 4: "Insert" and the three selection rows.
template <int n> constexpr kq_tbaseedtreemenu kq_baseedtree_menu(const kq_tbaseedtreeentry (&e)[n])
{
    return {e, n};
}

// flag is the heading's slot in openflags. Headings without a case, such as Project or a Sector
// heading, get the empty menu, which kq_baseedtree_roll takes as nothing to show.
kq_tbaseedtreemenu kq_baseedtree_headingmenu(int flag)
{
    switch (flag) {
    case fbasic: return kq_baseedtree_menu(kq_baseedtree_basicmenu);
    case fbasemodel: return kq_baseedtree_menu(kq_baseedtree_modelheading);
    case fbaseactor: return kq_baseedtree_menu(kq_baseedtree_actorheading);
    case fbaselight: return kq_baseedtree_menu(kq_baseedtree_lightheading);
    case fbaseshadow: return kq_baseedtree_menu(kq_baseedtree_shadowheading);
    case fbasebundle: return kq_baseedtree_menu(kq_baseedtree_bundleheading);
    case fbasebitmap: return kq_baseedtree_menu(kq_baseedtree_bitmapheading);
    case fbaseeventbox: return kq_baseedtree_menu(kq_baseedtree_eventboxheading);
    case fbasepath: return kq_baseedtree_menu(kq_baseedtree_pathheading);
    case fbasepathfind: return kq_baseedtree_menu(kq_baseedtree_pathfindheading);
    case fworld: return kq_baseedtree_menu(kq_baseedtree_worldheading);
    case fscene: return kq_baseedtree_menu(kq_baseedtree_sceneheading);
    case fbasematerial: return kq_baseedtree_menu(kq_baseedtree_basematerialheading);
    case fscenematerial: return kq_baseedtree_menu(kq_baseedtree_scenematerialheading);
    case fsceneobject: return kq_baseedtree_menu(kq_baseedtree_sceneobjectheading);
    default: return {nullptr, 0};
    }
}

// Headings must not come here, since wheading has no case and would yield an empty menu; the click
// handler sends them to kq_baseedtree_headingmenu. A new kind of line needs a case here for its
// right click to work.
kq_tbaseedtreemenu kq_baseedtree_linemenu(kq_tbaseedtreewhat what)
{
    switch (what) {
    case wbasic: return kq_baseedtree_menu(kq_baseedtree_basicline);
    case wmodel: return kq_baseedtree_menu(kq_baseedtree_modelline);
    case wactor: return kq_baseedtree_menu(kq_baseedtree_actorline);
    case wlight: return kq_baseedtree_menu(kq_baseedtree_lightline);
    case wshadow: return kq_baseedtree_menu(kq_baseedtree_shadowline);
    case wbundle: return kq_baseedtree_menu(kq_baseedtree_bundleline);
    case wbasematerial: return kq_baseedtree_menu(kq_baseedtree_basematerialline);
    case wbitmap: return kq_baseedtree_menu(kq_baseedtree_bitmapline);
    case weventbox: return kq_baseedtree_menu(kq_baseedtree_eventboxline);
    case wpath: return kq_baseedtree_menu(kq_baseedtree_pathline);
    case wpathfind: return kq_baseedtree_menu(kq_baseedtree_pathfindline);
    case wbasename: return kq_baseedtree_menu(kq_baseedtree_basenamemenu);
    case wworldname: return kq_baseedtree_menu(kq_baseedtree_worldnamemenu);
    case wscenename: return kq_baseedtree_menu(kq_baseedtree_scenenamemenu);
    case wscenematerial: return kq_baseedtree_menu(kq_baseedtree_scenematerial);
    case wsceneobject: return kq_baseedtree_menu(kq_baseedtree_sceneobject);
    default: return {nullptr, 0};
    }
}

// The flag is added to the others already set, and a cancelled action leaves them all as they
// were.
void kq_baseedtree_done(int result)
{
    if (result == 0)
        ptr_ttolvenar.flags |= kq_tolvenar_flagredraw;
}

// The menu rolled at the cursor; the chosen entry run on object i.
void kq_baseedtree_roll(kq_tbaseedtreemenu menu, int i)
{
    // Returning before the menu set exists means there is nothing to free on this path.
    if (menu.count == 0)
        return;
    kq_twinboxmenu *set = kq_winbox_createmenu();
    for (int k = 0; k < menu.count; k++) {
        kq_winbox_addmenu(set, "Submenu", menu.entry[k].text);
        // Reported in table order, before the menu is rolled and whether or not an entry is chosen
        // later.
        if (kq_baseedtree_menuentry != nullptr)
            kq_baseedtree_menuentry(menu.entry[k].text);
    }
    // The position is read here rather than handed down, so after a left action in the same click
    // the menu opens where the mouse is now.
    const int code = kq_winbox_rollmenu(set, kq_winbox_getmenu(set, "Submenu", ""), kq_mouse_getposx(0),
                                        kq_mouse_getposy(0));
    // Only a positive code is a choice. The code is turned back into an entry by looking up each
    // text in the set; of two equal texts the first match would run for both.
    for (int k = 0; code > 0 && k < menu.count; k++)
        if (kq_winbox_getmenu(set, "Submenu", menu.entry[k].text) == code) {
            // Freed before the entry runs, which may open dialogs of its own. The entry stays
            // usable because its text and function live in the constant table, not in the set.
            kq_winbox_freemenu(set);
            kq_baseedtree_done(menu.entry[k].run(i));
            return;
        }
    // Reached when nothing was chosen or no text matched, so the set is freed exactly once on
    // either way out.
    kq_winbox_freemenu(set);
}

// A left click on an object line: its usual editor, where it has one.
void kq_baseedtree_open(const kq_tbaseedtreeline &line)
{
    // Most cases use (call, 0) to drop the editor's result and redraw regardless. Lines of kind
    // wnone and wscenematerial have no case, so a left click on them does nothing.
    switch (line.what) {
    case wbasic: kq_baseedtree_done((kq_baseed_basicproperty(line.index), 0)); break;
    // Here the call's own result decides: a value other than 0 leaves the redraw flag alone. The
    // "Edit" entry of the menu ignores that result and redraws anyway.
    case wbasematerial: kq_baseedtree_done(kq_baseed_edittexture(base(), line.index)); break;
    // The result counts here too, while the "Rename" entry for the same line reports 0 whatever
    // happens.
    case wbasename: kq_baseedtree_done(kq_baseed_setbasename(base())); break;
    case wworldname: kq_baseedtree_done(kq_baseedtree_rename("World3d name", kq_world3d_getname(kq_baseed_getptrworld3d()))); break;
    case wscenename: kq_baseedtree_done(kq_baseedtree_rename("Scn3d name", kq_scn3d_getname(scene()))); break;
    case wsceneobject: kq_baseedtree_done((kq_baseed_scn3dobj3dproperty(scene(), line.index), 0)); break;
    case wmodel: kq_baseedtree_done((kq_baseed_modelproperty(base(), line.index), 0)); break;
    case wbundle: kq_baseedtree_done((kq_baseed_bundleproperty(base(), line.index), 0)); break;
    case wbitmap: kq_baseedtree_done((kq_baseed_editbitmap(base(), line.index), 0)); break;
    case wlight: kq_baseedtree_done((kq_baseed_lightproperty(base(), line.index), 0)); break;
    case wshadow: kq_baseedtree_done((kq_baseed_shadowproperty(base(), line.index), 0)); break;
    case weventbox: kq_baseedtree_done((kq_baseed_eventboxproperty(base(), line.index), 0)); break;
    case wactor: kq_baseedtree_done((kq_baseed_actorproperty(base(), line.index), 0)); break;
    case wpath: kq_baseedtree_done((kq_baseed_pathproperty(base(), line.index), 0)); break;
    case wpathfind: kq_baseedtree_done((kq_baseed_pathfindproperty(base(), line.index), 0)); break;
    default: break;
    }
}

} // namespace

// The function is called for the visible lines of later drawings; passing null brings back the
// built-in font.
void kq_baseed_setbasetreeprint(kq_tbaseedtreeprint print)
{
    kq_baseedtree_print = print;
}

// Passing null ends the reports.
void kq_baseed_setbasetreemenuentry(kq_tbaseedtreemenuentry entry)
{
    kq_baseedtree_menuentry = entry;
}

// Draws the pane and, as a by-product, measures the outline. Without the pane it changes nothing,
// so the stored line total stays at its last value.
void kq_baseed_displaybasetree()
{
    kq_tbaseedtreewalk w;
    int width = 0, height = 0;
    if (!kq_baseedtree_area(w, &width, &height))
        return;
    w.drawing = true;
    // The colour is converted once for the walk instead of once for each line.
    w.objectcolour = kq_bitmap_pixelconvert24to16(0, 64, 128);
    kq_baseedtree_walk(w);
    // The total includes lines above and below the visible part, which is what a scroll range
    // needs. It is known only after the walk.
    ptr_ttolvenar.scroller[7] = w.n;
}

// Finds the line under the mouse and acts on the buttons. The result is 0 on every path, so it
// tells the caller nothing about whether a line was hit.
int kq_baseed_managebasetree()
{
    kq_tbaseedtreewalk w;
    int width = 0, height = 0;
    if (!kq_baseedtree_area(w, &width, &height))
        return 0;
    const int mx = kq_mouse_getposx(0), my = kq_mouse_getposy(0);
    // Limits the click to the rows that are drawn, including their two-pixel margin. With a height
    // of 100, the rows span 2 to 97 and a click at 98 is ignored, where the division would name a
    // line not shown.
    if (mx < w.x || mx >= w.x + width || my < w.y + 2 || my >= w.y + 2 + w.visible * kq_baseedtree_lineh)
        return 0;
    w.target = (my - w.y - 2) / kq_baseedtree_lineh + w.first;
    // w.drawing is still false, so nothing is printed. The walk must come before any action, since
    // toggling a heading or deleting an object changes the numbering.
    kq_baseedtree_walk(w);
    // Stays wnone with index -1 when the click is below the last line.
    const kq_tbaseedtreeline line = w.hit;
    const bool left = kq_mouse_getleftbutton(0) == 1, right = kq_mouse_getrightbutton(0) == 1;
    // Both buttons of one frame count for these; elsewhere the right one
    // only without the left.
    const bool both = line.what == wscenename || line.what == wsceneobject ||
                      (line.what == wheading && line.index == fbaseactor);
    if (left) {
        // Only headings touch the flags; their index is a slot, and an object's index used here
        // would open or close an unrelated heading. The stored value is kept to 0 or 1.
        if (line.what == wheading)
            ptr_ttolvenar.openflags[line.index] = ptr_ttolvenar.openflags[line.index] != 0 ? 0 : 1;
        else
            kq_baseedtree_open(line);
    }
    // With both buttons on the Actor heading, the heading is toggled first and its menu rolled
    // after. On a light's line the same press opens the property dialog and no menu.
    if (right && (!left || both)) {
        if (line.what == wheading)
            kq_baseedtree_roll(kq_baseedtree_headingmenu(line.index), 0);
        else
            kq_baseedtree_roll(kq_baseedtree_linemenu(line.what), line.index);
    }
    return 0;
}
