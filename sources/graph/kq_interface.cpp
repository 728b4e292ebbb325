// Interface screens: the widgets built from a graph document's events and
// keys, their navigation by actions and pointer, and their drawing into
// the frame buffer (2D) or through the immediate-mode renderer (3D).
#include "kq_interface.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_cursor.h"
#include "kq_driver.h"
#include "kq_field.h"
#include "kq_font.h"
#include "kq_grapheditor.h"
#include "kq_host.h"
#include "kq_input.h"
#include "kq_interface_bind.h"
#include "kq_localizer.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_mouse.h"
#include "kq_overlay.h"
#include "kq_path.h"
#include "kq_render.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_tolvenar.h"
#include "kq_unicode.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

// Turns the events of a graph into an array of screen widgets, then moves a selection among them
// and draws them. The calls have an order: preinstall builds and scales the array and settles 2D
// or 3D, install reads the event keys, manage and display then run in turn, uninstall drops the
// texts and postuninstall the array. Widget i belongs to event i, so names and keys are found in
// the graph by widget index. Manage leaves its result in the selection, the activation and the
// pulse, and display turns the selection and pulse into button colours.
constexpr int actionup = 0;
constexpr int actiondown = 1;
constexpr int actionleft = 2;
constexpr int actionright = 3;
constexpr int actionvalidate = 4;
// Indexed by the action constants above, so the order must match: the left action takes entry 2,
// which is 6. Install copies the table, and manage passes its values to the input lookup.
constexpr int defaultaction[kq_interface_nbaction] = {0, 1, 6, 7, 12};
// Gives full brightness in display: 1024 >> 2 is 256, and 319 - (256 >> 2) is 255.
constexpr int pulserest = 1024;
// The background render mode that draws a gradient when no background material is set.
constexpr int gourtrans = 8;

// Screen positions cut to integers; a damaged graph's far-off values stay
// far off but representable.
int pixel(float v)
{
    // The range test comes before the cast because converting a float that does not fit an int is
    // undefined. A NaN fails both comparisons and becomes -1000000000.
    return v > -1.0e9f && v < 1.0e9f ? static_cast<int>(v) : (v > 0.0f ? 1000000000 : -1000000000);
}

bool is2d(const kq_tinterface *in)
{
    return (in->flags & kq_interface_flag2d) != 0;
}

int nbwidget(const kq_tinterface *in)
{
    return in != nullptr ? kq_xarray_getnbcell(in->widgets) : 0;
}

// The accessors below go through this lookup and take null to mean that there is no such widget.
// The pointer leads into the array, so it is dead once preinstall or postuninstall frees that
// array.
kq_tinterfacewidget *widget(kq_tinterface *in, int index)
{
    if (in == nullptr || in->widgets == nullptr)
        return nullptr;
    return static_cast<kq_tinterfacewidget *>(kq_xarray_getcell(in->widgets, index, 0));
}

// A selection a script set outside the widgets reads as none.
int validindex(kq_tinterface *in, int index)
{
    return widget(in, index) != nullptr ? index : -1;
}

bool enabled(const kq_tinterfacewidget *w)
{
    return (w->flags & kq_interface_widgetenabled) != 0;
}

bool hidden(const kq_tinterfacewidget *w)
{
    return (w->flags & kq_interface_widgethidden) != 0;
}

void setflag(kq_tinterfacewidget *w, int flag, bool on)
{
    w->flags = on ? (w->flags | flag) : (w->flags & ~flag);
}

void freetexts(kq_tinterface *in)
{
    const int n = nbwidget(in);
    for (int i = 0; i < n; i++) {
        kq_tinterfacewidget *w = widget(in, i);
        if (w->text != nullptr)
            kq_mem_dealloc(w->text);
        // Cleared so that uninstall, postuninstall and the final free can follow each other
        // without freeing a text twice.
        w->text = nullptr;
    }
}

void freewidgets(kq_tinterface *in)
{
    // The texts go first, since they can only be reached through the cells.
    freetexts(in);
    if (in->widgets != nullptr)
        kq_xarray_free(in->widgets);
    in->widgets = nullptr;
}

// Short names of the 2D draw modes: copy, add, subtract, multiply, alpha
// test, alpha blend, each plain then modulated.
constexpr const char *drawmodename[] = {"m", "gm", "ma", "gma", "ms", "gms", "mu", "gmu", "mb", "gmb", "mh", "gmh"};

// The place in the table is the mode number, so "ma" gives 2. A null or unknown name gives -1.
int drawmode(const char *name)
{
    for (int i = 0; name != nullptr && i < static_cast<int>(std::size(drawmodename)); i++)
        if (kq_str_cmpcase(name, drawmodename[i]) == 0)
            return i;
    return -1;
}

// The index found here is stored as the widget type and compared with the type constants, so the
// order must follow theirs.
constexpr const char *typenames[] = {"picture", "label", "button", "invisiblebutton"};
// The index is what the switch in drawlabel works on: "center" is 1 and "right" is 2.
constexpr const char *alignname[] = {"left", "center", "right", "justified"};

int nameindex(const char *value, const char *const *names, int count, int otherwise)
{
    for (int i = 0; value != nullptr && i < count; i++)
        if (kq_str_cmpcase(value, names[i]) == 0)
            return i;
    return otherwise;
}

void readlabel(kq_tinterfacewidget *w, kq_tfield *field)
{
    if (w->text != nullptr)
        kq_mem_dealloc(w->text);
    // The buffer has a fixed size so that later text changes are written in place. Having a buffer
    // is also what the text accessors test, so a widget that was not read as a label ignores them.
    w->text = static_cast<uint16_t *>(kq_mem_clearalloc(kq_interface_textsize * sizeof(uint16_t)));
    const char *text = kq_field_getnamedkeyvalue(field, "text");
    if (text != nullptr)
        kq_str_convertunicode(w->text, text);
    const char *id = kq_field_getnamedkeyvalue(field, "localeid");
    // Text written in the graph wins; the localized one is used only when that text is missing or
    // empty.
    if (w->text[0] == 0 && id != nullptr) {
        kq_overlay_copytext(w->text, kq_localizer_getunicode(kq_localizer_getnamedid(id)), kq_interface_textsize);
    }
    w->textalign = nameindex(kq_field_getnamedkeyvalue(field, "textalign"), alignname, 4, 0);
    const char *font = kq_field_getnamedkeyvalue(field, "font");
    // Without a font the label stays in the array but drawlabel prints nothing.
    w->font = font != nullptr ? kq_font_getnamedfont(font) : nullptr;
}

void readwidget(kq_tinterface *in, kq_tinterfacewidget *w, kq_tgrapheditorevent *event, kq_tworld3d *world)
{
    kq_tfield *field = kq_grapheditor_eventgetfield(event);
    // An event without a field keeps the enabled flag, place, size and colour that preinstall gave
    // it.
    if (field == nullptr)
        return;
    // An unknown or missing type name leaves the type as it was.
    w->type = nameindex(kq_field_getnamedkeyvalue(field, "type"), typenames, 4, w->type);
    if (w->type == kq_interface_label)
        readlabel(w, field);
    setflag(w, kq_interface_widgetenabled, kq_field_getnamedkeyint(field, "enabled", 1) != 0);
    setflag(w, kq_interface_widgethidden, kq_field_getnamedkeyint(field, "hidden", 1) != 0);
    const char *bitmap = kq_field_getnamedkeyvalue(field, "bitmap");
    if (bitmap != nullptr) {
        // In 2D the index is a bitmap of the graph: the event's own bitmap comes first, and the
        // name is looked up only when that is -1. In 3D it is a material of the world.
        if (is2d(in)) {
            w->bitmap = kq_grapheditor_eventgetbitmap(event);
            if (w->bitmap == -1)
                w->bitmap = kq_grapheditor_getbitmapindex(in->graph, kq_grapheditor_getnamedbitmap(in->graph, bitmap));
        } else {
            w->bitmap = kq_world3d_getnamedmaterial3dindex(world, bitmap);
        }
    }
    const char *render = kq_field_getnamedkeyvalue(field, "render");
    // The two modes number their render modes differently, so the name is looked up in a different
    // table for each.
    w->render = is2d(in) ? drawmode(render) : kq_baseed_getrendershortnameindex(render);
}

// The colour a button is drawn in; pictures keep their own.
void drawcolor(kq_tinterface *in, int index, const kq_tinterfacewidget *w, int v, int *c)
{
    // Entry 0 is alpha, which is never dimmed.
    c[0] = w->color[0];
    for (int k = 1; k < 4; k++) {
        const int x = w->color[k];
        // For a channel of 200, an unselected button draws at 150. The selected one moves between
        // 150 and 199 as v goes from 192 to 255, and drops to 100 while the validate state is not
        // zero.
        if (w->type != kq_interface_button)
            c[k] = x;
        else if (index == in->selected)
            c[k] = in->state[actionvalidate] != 0 ? x >> 1 : (v * x) >> 8;
        else
            c[k] = (x * 3) >> 2;
    }
}

void drawlabel(const kq_tinterfacewidget *w, bool flat)
{
    if (w->font == nullptr || w->text == nullptr)
        return;
    const float h = kq_font_pixeltoscreeny(w->font, static_cast<float>(kq_font_getspacesizey(w->font)));
    const int wrapwidth =
        flat ? pixel(w->width) : pixel(static_cast<float>(kq_screen_getsizex()) * w->width / 512.0f);
    // The reference point from the top-left corner (2D) or the centre (3D).
    const float left = flat ? w->x : w->x - w->width / 2;
    const float top = flat ? w->y : w->y - w->height / 2;
    float x = left;
    float y = top;
    switch (w->textalign) {
    case 0:
    case 3:
        break;
    case 1: {
        // Centred text starts from the middle of the box and moves up by half the height of its
        // wrapped lines. With top 100, height 60 and 3 lines of 10, y is 100 + 30 - 15 = 115.
        const int n = kq_font_unicodegetwrapnbline(w->font, w->text, wrapwidth);
        x = left + w->width / 2;
        y = top + w->height / 2 - static_cast<float>(n) * h / 2;
        break;
    }
    case 2:
        // For right alignment x is the right edge of the box; the alignment itself is passed on to
        // the print call.
        x = left + w->width;
        break;
    default:
        return;
    }
    // Labels print with all four channels at 255; the widget's own colour is not used.
    kq_font_unicodeprintwrap(w->font, w->text, x, y, 255, 255, 255, 255, pixel(w->width), w->textalign);
}

void display2d(kq_tinterface *in, int v)
{
    const int sw = kq_screen_getsizex();
    const int sh = kq_screen_getsizey();
    const int *bc = in->backgroundcolor;
    // A render of -1, the value a new interface starts with, draws no background at all.
    if (in->backgroundrender != -1) {
        kq_tbitmap *b = kq_grapheditor_getindexedbitmap(in->graph, in->backgroundindex);
        if (b != nullptr)
            kq_screen_drawbitmapzoom(0, 0, sw, sh, 0, 0, kq_bitmap_getsizex(b), kq_bitmap_getsizey(b), b,
                                     in->backgroundrender, bc[0], bc[1], bc[2], bc[3]);
        else
            kq_screen_drawbox(0, 0, sw, sh, bc[0], bc[1], bc[2], bc[3], in->backgroundrender, 255, 255, 255, 255);
    }
    const int n = nbwidget(in);
    // Ascending order lets later events paint over earlier ones. The pointer loop in manage also
    // keeps the last hit, so the two agree on which widget is on top.
    for (int i = 0; i < n; i++) {
        kq_tinterfacewidget *w = widget(in, i);
        if (hidden(w) || w->type == kq_interface_invisiblebutton)
            continue;
        if (w->type == kq_interface_label) {
            drawlabel(w, true);
            continue;
        }
        int c[4];
        drawcolor(in, i, w, v, c);
        const int x = pixel(w->x), y = pixel(w->y);
        const int ww = pixel(w->width), wh = pixel(w->height);
        kq_tbitmap *b = kq_grapheditor_getindexedbitmap(in->graph, w->bitmap);
        // A bitmap is stretched to the widget's size; without one the widget is still drawn, as a
        // box in its colour.
        if (b != nullptr)
            kq_screen_drawbitmapzoom(x, y, ww, wh, 0, 0, kq_bitmap_getsizex(b), kq_bitmap_getsizey(b), b, w->render,
                                     c[0], c[1], c[2], c[3]);
        else
            kq_screen_drawbox(x, y, ww, wh, c[0], c[1], c[2], c[3], w->render, 255, 255, 255, 255);
    }
}

void displaybackground3d(kq_tinterface *in)
{
    const int *bc = in->backgroundcolor;
    // Tested before the shader path because the gradient needs no material. It gets alpha apart
    // from the three colour channels.
    if (in->backgroundindex == -1 && in->backgroundrender == gourtrans) {
        kq_overlay_gradient(in->backgrounddepth, bc[0], bc + 1);
        return;
    }
    if (in->backgroundrender == -1)
        return;
    // With no material set, material 0 stands in.
    const int material = in->backgroundindex == -1 ? 0 : in->backgroundindex;
    kq_render_shader(0, material, bc[0], bc[1], bc[2], bc[3], in->backgroundrender);
    // Sprites are placed by their centre, so this covers the whole 256 by 256 space that
    // preinstall scales 3D screens to.
    kq_render_sprite(128.0f, 128.0f, in->backgrounddepth, 256.0f, 256.0f);
}

void display3d(kq_tinterface *in, int v)
{
    // The order is the reverse of the 2D one: widgets from last to first, then the bands, then the
    // background. Sprites and bands are each given their own depth.
    for (int i = nbwidget(in) - 1; i >= 0; i--) {
        kq_tinterfacewidget *w = widget(in, i);
        if (hidden(w) || w->type == kq_interface_invisiblebutton)
            continue;
        if (w->type == kq_interface_label) {
            drawlabel(w, false);
            continue;
        }
        int c[4];
        drawcolor(in, i, w, v, c);
        kq_render_shader(0, w->bitmap, c[0], c[1], c[2], c[3], w->render);
        kq_render_sprite(w->x, w->y, w->depth, w->width, w->height);
    }
    if (in->animrender != 0) {
        // The clock moves on only while the bands are being drawn. A render of 0, as in a new
        // interface, keeps them off.
        in->animclock += kq_driver_gettimer();
        kq_render_shader(0, 0, in->animcolor[0], 255, 255, 255, in->animrender);
        kq_overlay_bands(in->animy, in->animdepth, in->animcolor + 1, in->animclock);
    }
    displaybackground3d(in);
}

// The choice moved from the previous widget's position by one action.
int search(kq_tinterface *in, int choice, float wx, float wy, int direction)
{
    int best = -1;
    float bestdistance = 0.0f;
    const int n = nbwidget(in);
    for (int j = 0; j < n; j++) {
        const kq_tinterfacewidget *c = widget(in, j);
        // Only enabled buttons, visible or invisible, can be reached by actions; labels and
        // pictures are passed over. The hidden flag is not looked at here.
        if (j == choice || !enabled(c) ||
            (c->type != kq_interface_button && c->type != kq_interface_invisiblebutton))
            continue;
        const float dx = c->x - wx, dy = c->y - wy;
        // Screen y grows downwards, so up means a negative dy.
        const bool side = direction == actionleft    ? dx < 0
                          : direction == actionright ? dx > 0
                          : direction == actionup    ? dy < 0
                                                     : dy > 0;
        if (!side)
            continue;
        // The offset across the way of travel counts with its square.
        const float d = direction == actionleft || direction == actionright
                            ? kq_math_getvectorsize(dx, dy * dy, 0.0f)
                            : kq_math_getvectorsize(dx * dx, dy, 0.0f);
        // The strict comparison gives a tie to the lower index.
        if (best == -1 || d < bestdistance) {
            best = j;
            bestdistance = d;
        }
    }
    // With nothing on that side the choice stays where it is.
    return best != -1 ? best : choice;
}

bool pointer(const kq_tinterface *in, float *x, float *y)
{
    // A cursor that is enabled and displayed comes before the mouse.
    if (kq_cursor_isenabled() != 0 && kq_cursor_isdisplayenabled() != 0) {
        const int c = kq_cursor_getcurrent();
        *x = kq_cursor_getposx(c);
        *y = kq_cursor_getposy(c);
        return true;
    }
    // The mouse position is used only in 2D, where widgets are placed in screen pixels. In 3D
    // without a cursor there is no pointer, and only actions move the selection.
    if (!is2d(in))
        return false;
    *x = static_cast<float>(kq_mouse_getposx(0));
    *y = static_cast<float>(kq_mouse_getposy(0));
    return true;
}

bool inside(const kq_tinterface *in, const kq_tinterfacewidget *w, float x, float y)
{
    // In 3D a widget at x 128 with width 40 spans 108 to 148; in 2D x is already the left edge.
    // The edges count as inside, so two touching widgets share their border.
    const float left = is2d(in) ? w->x : w->x - w->width / 2;
    const float top = is2d(in) ? w->y : w->y - w->height / 2;
    return x >= left && x <= left + w->width && y >= top && y <= top + w->height;
}

// Exists for its initializer: the comma expression registers the install function under
// "interface" during static initialization and then yields true.
[[maybe_unused]] const bool kq_interface_lent = (kq_tolvenar_lendimport("interface", kq_interface_ginstall), true);

} // namespace

// The memory comes zeroed, so only members for which 0 would be a real index or mode are set to
// -1. The reference count starts at 0, which already stands for one owner.
kq_tinterface *kq_interface_new()
{
    auto *in = static_cast<kq_tinterface *>(kq_mem_clearalloc(sizeof(kq_tinterface)));
    in->selected = -1;
    in->activated = -1;
    in->backgroundindex = -1;
    in->backgroundrender = -1;
    in->backgrounddepth = kq_driver_getznearlimit();
    in->animdepth = kq_driver_getznearlimit();
    return in;
}

void kq_interface_free(kq_tinterface *interface)
{
    // A new interface goes on its first free, since 0 drops to -1; after one addref it takes two.
    if (interface == nullptr || --interface->ref >= 0)
        return;
    // Called while the record is still whole, before the widgets and the graph are released.
    if (interface->parentvalue != nullptr && interface->parentcallback != nullptr)
        interface->parentcallback(interface->parentvalue);
    // What uninstall and postuninstall left behind goes with the record.
    freewidgets(interface);
    kq_grapheditor_free(interface->graph);
    kq_mem_dealloc(interface);
}

void kq_interface_addref(kq_tinterface *interface)
{
    if (interface != nullptr)
        interface->ref++;
}

int kq_interface_getref(kq_tinterface *interface)
{
    return interface != nullptr ? interface->ref : 0;
}

void *kq_interface_getparentclass(kq_tinterface *interface)
{
    return interface != nullptr ? interface->parentvalue : nullptr;
}

void kq_interface_setparentclass(kq_tinterface *interface, void *value, kq_tparentcallback callback)
{
    if (interface == nullptr)
        return;
    // The callback runs at the final free, and only when both value and callback are set.
    interface->parentvalue = value;
    interface->parentcallback = callback;
}

char *kq_interface_getname(kq_tinterface *interface)
{
    return interface != nullptr ? interface->name : nullptr;
}

void kq_interface_setname(kq_tinterface *interface, const char *name)
{
    if (interface != nullptr)
        kq_str_copysize(interface->name, name != nullptr ? name : "", kq_interface_namesize);
}

kq_tgrapheditor *kq_interface_getgrapheditor(kq_tinterface *interface)
{
    return interface != nullptr ? interface->graph : nullptr;
}

// Stores the pointer without adding a reference, and the final free releases whichever graph is
// set then. Widgets built from an earlier graph stay until preinstall runs again.
void kq_interface_setgrapheditor(kq_tinterface *interface, kq_tgrapheditor *graph)
{
    if (interface != nullptr)
        interface->graph = graph;
}

int kq_interface_getinputmode(kq_tinterface *interface)
{
    return interface != nullptr ? interface->inputmode : 0;
}

// The mode goes with each action's state into the test that decides whether the action fires in
// manage.
void kq_interface_setinputmode(kq_tinterface *interface, int mode)
{
    if (interface != nullptr)
        interface->inputmode = mode;
}

// A render of -1 turns the background off. An index of -1 in 3D gives the gradient or material 0,
// depending on the render.
void kq_interface_setbackground(kq_tinterface *interface, int index, int render, int a, int r, int g, int b,
                                float depth)
{
    if (interface == nullptr)
        return;
    interface->backgroundindex = index;
    interface->backgroundrender = render;
    kq_overlay_setcolor(interface->backgroundcolor, a, r, g, b);
    interface->backgrounddepth = depth;
}

// A render of 0 turns the bands off; only the 3D display draws them.
void kq_interface_setanim(kq_tinterface *interface, float y, int render, int a, int r, int g, int b, float depth)
{
    if (interface == nullptr)
        return;
    interface->animy = y;
    interface->animrender = render;
    kq_overlay_setcolor(interface->animcolor, a, r, g, b);
    interface->animdepth = depth;
}

int kq_interface_getselectedwidget(kq_tinterface *interface)
{
    return interface != nullptr ? interface->selected : -1;
}

// Stored unchecked, as manage and display test the index when they use it. It is the starting
// point for the next move by actions.
void kq_interface_setselectedwidget(kq_tinterface *interface, int index)
{
    if (interface != nullptr)
        interface->selected = index;
}

// Manage resets this to -1 on each call, so the value must be read before the next one.
int kq_interface_getactivatedwidget(kq_tinterface *interface)
{
    return interface != nullptr ? interface->activated : -1;
}

void kq_interface_setactivatedwidget(kq_tinterface *interface, int index)
{
    if (interface != nullptr)
        interface->activated = index;
}

// Must run before install, which fills the widgets made here. A 3D interface without a level
// returns at once and keeps the widgets it had.
void kq_interface_preinstall(kq_tinterface *interface, kq_tbase *level)
{
    if (interface == nullptr)
        return;
    kq_tgrapheditor *graph = interface->graph;
    kq_tfield *field = kq_grapheditor_getfield(graph);
    const char *type = kq_field_getnamedkeyvalue(field, "interfacetype");
    const bool flat = type != nullptr && kq_str_cmpcase(type, "2d") == 0;
    if (!flat && level == nullptr)
        return;
    // A design size that is missing or not positive leaves the graph's
    // units as they are.
    const float dw = kq_field_getnamedkeyfloat(field, "interfacesize", 0);
    const float dh = kq_field_getnamedkeyfloat(field, "interfacesize", 1);
    const float fw = flat ? static_cast<float>(kq_screen_getsizex()) : 256.0f;
    const float fh = flat ? static_cast<float>(kq_screen_getsizey()) : 256.0f;
    // A design width of 640 on a screen 1280 wide gives 2 in 2D, so an event at 100 of width 50
    // lands at 200 with width 100. In 3D the factor is 256 / 640 = 0.4, which gives width 20 and a
    // centre at 50.
    const float sx = dw > 0.0f ? fw / dw : 1.0f;
    const float sy = dh > 0.0f ? fh / dh : 1.0f;
    // The later steps read this flag to tell the modes apart, so it is settled before they run.
    interface->flags = flat ? (interface->flags | kq_interface_flag2d) : (interface->flags & ~kq_interface_flag2d);

    // Widgets from an earlier preinstall are dropped, not added to.
    freewidgets(interface);
    interface->widgets = kq_xarray_newarray(sizeof(kq_tinterfacewidget));
    const int n = kq_grapheditor_getnbevent(graph);
    const float depth = kq_driver_getznearlimit();
    for (int i = 0; i < n; i++) {
        kq_tgrapheditorevent *e = kq_grapheditor_getindexedevent(graph, i);
        auto *w = static_cast<kq_tinterfacewidget *>(kq_xarray_insertcellend(interface->widgets));
        w->flags = kq_interface_widgetenabled;
        int px = 0, py = 0, ex = 0, ey = 0;
        kq_grapheditor_eventgetpos(e, &px, &py);
        kq_grapheditor_eventgetsize(e, &ex, &ey);
        w->width = static_cast<float>(ex) * sx;
        w->height = static_cast<float>(ey) * sy;
        // In 3D the event's corner is turned into the centre that sprites are placed by.
        w->x = static_cast<float>(px) * sx + (flat ? 0.0f : w->width / 2);
        w->y = static_cast<float>(py) * sy + (flat ? 0.0f : w->height / 2);
        w->depth = depth;
        kq_grapheditor_eventgetcolor(e, &w->color[0], &w->color[1], &w->color[2], &w->color[3]);
        // A damaged file's colours are brought into range, as the event's
        // own setter keeps them.
        for (int32_t &c : w->color)
            c = std::clamp(c, 0, 255);
    }
    // Graph paths lie in the x, z plane: they come to run in screen units.
    const int nbpath = kq_grapheditor_getnbpath(graph);
    for (int p = 0; p < nbpath; p++) {
        kq_tpath *path = kq_grapheditor_getindexedpath(graph, p);
        const int nbkey = kq_path_getnbkey(path);
        for (int k = 0; k < nbkey; k++) {
            float x = 0, y = 0, z = 0;
            int ax = 0, ay = 0, az = 0;
            kq_path_getkey(path, k, &x, &y, &z, &ax, &ay, &az);
            // The keys are changed in the graph itself, while events are only read. Height y and
            // the angles stay as they were.
            kq_path_setkey(path, k, x * sx, y, z * sy, ax, ay, az);
        }
    }
}

void kq_interface_install(kq_tinterface *interface, kq_tbase *level)
{
    if (interface == nullptr || (!is2d(interface) && level == nullptr))
        return;
    interface->selected = -1;
    interface->activated = -1;
    // Each install puts the default bindings back.
    std::memcpy(interface->action, defaultaction, sizeof defaultaction);
    // The world is needed only to look up materials by name, so 2D can do without a level.
    kq_tworld3d *world = is2d(interface) ? nullptr : kq_base_getworld3d(level);
    const int n = nbwidget(interface);
    // Pairs widget and event by index, so the graph's events must be the same ones, in the same
    // order, as at preinstall.
    for (int i = 0; i < n; i++)
        readwidget(interface, widget(interface, i), kq_grapheditor_getindexedevent(interface->graph, i), world);
}

// Frees only the texts. The widgets still answer for place, colour and flags until postuninstall,
// but text reads give null.
void kq_interface_uninstall(kq_tinterface *interface, kq_tbase *level)
{
    if (interface != nullptr && (is2d(interface) || level != nullptr))
        freetexts(interface);
}

void kq_interface_postuninstall(kq_tinterface *interface, kq_tbase *level)
{
    if (interface != nullptr && (is2d(interface) || level != nullptr))
        freewidgets(interface);
}

void kq_interface_manage(kq_tinterface *interface)
{
    if (interface == nullptr)
        return;
    kq_tinterface *in = interface;
    // Kept before the reset below, because the actions move on from the last selection.
    const int previous = validindex(in, in->selected);
    in->selected = -1;
    in->activated = -1;
    // All states are advanced before any early return, so each call counts as one step for every
    // action.
    for (int k = 0; k < kq_interface_nbaction; k++)
        in->state[k] = kq_overlay_nextstate(in->state[k], kq_input_getkeyvalue(in->action[k]));

    int choice = previous;
    // Without a previous selection the actions have nowhere to start; the first one must come from
    // the pointer or from a script.
    if (previous != -1) {
        const kq_tinterfacewidget *p = widget(in, previous);
        const float wx = p->x, wy = p->y;
        // Each direction is measured from the previous widget. When two fire in one call, the
        // later in this list has the last word if it finds a button.
        for (const int d : {actionleft, actionright, actionup, actiondown})
            if (0 != kq_overlay_fires(in->inputmode, in->state[d]))
                choice = search(in, choice, wx, wy, d);
    }

    const bool validate = 0 != kq_overlay_fires(in->inputmode, in->state[actionvalidate]);
    bool hit = false;
    float px = 0.0f, py = 0.0f;
    if (pointer(in, &px, &py)) {
        const int n = nbwidget(in);
        for (int j = 0; j < n; j++) {
            const kq_tinterfacewidget *w = widget(in, j);
            // The type is not tested, so the pointer can also select a label or a picture, which
            // the actions cannot reach.
            if (!enabled(w) || !inside(in, w, px, py))
                continue;
            hit = true;
            // The loop goes on after a hit, so of overlapping widgets the one with the highest
            // index is selected.
            in->selected = j;
            if (validate)
                in->activated = j;
        }
    }
    if (!hit) {
        const kq_tinterfacewidget *c = widget(in, choice);
        // The choice may be -1, or a widget disabled since the last call. The selection then stays
        // at -1.
        if (c == nullptr || !enabled(c)) {
            in->pulse = pulserest;
            return;
        }
        in->selected = choice;
    }
    // The index is known to exist here, as it comes from the pointer loop or from the checked
    // choice.
    if (widget(in, in->selected)->type == kq_interface_button)
        in->pulse = (in->pulse + kq_driver_gettimer()) & 0xffff;
    else
        in->pulse = pulserest;
}

void kq_interface_display(kq_tinterface *interface)
{
    if (interface == nullptr)
        return;
    const int t = (interface->pulse >> 2) & 511;
    // A triangle wave: t of 0 gives 192, 255 and 256 both give 255, and 511 is back at 192.
    const int v = t > 255 ? 319 - (t >> 2) : 192 + (t >> 2);
    // A selection a script set outside the widgets highlights nothing.
    const int selected = interface->selected;
    interface->selected = validindex(interface, selected);
    if (is2d(interface))
        display2d(interface, v);
    else
        display3d(interface, v);
    // Put back so that the getter still reports what the script set.
    interface->selected = selected;
}

int kq_interface_getnbwidget(kq_tinterface *interface)
{
    return nbwidget(interface);
}

int kq_interface_getnamedwidget(kq_tinterface *interface, const char *name)
{
    if (interface == nullptr || name == nullptr)
        return -1;
    // The name is looked up among the graph's events, whose index is also the widget's.
    kq_tgrapheditorevent *e = kq_grapheditor_getnamedevent(interface->graph, name);
    return e != nullptr ? kq_grapheditor_geteventindex(interface->graph, e) : -1;
}

char *kq_interface_widgetgetname(kq_tinterface *interface, int index)
{
    if (interface == nullptr)
        return nullptr;
    return kq_grapheditor_eventgetname(kq_grapheditor_getindexedevent(interface->graph, index));
}

// A missing widget gives 0, which is also the index of "picture".
int kq_interface_widgetgettype(kq_tinterface *interface, int index)
{
    const kq_tinterfacewidget *w = widget(interface, index);
    return w != nullptr ? w->type : 0;
}

int kq_interface_widgetisenabled(kq_tinterface *interface, int index)
{
    const kq_tinterfacewidget *w = widget(interface, index);
    return w != nullptr && enabled(w) ? 1 : 0;
}

// Any value but 0 turns it on. A disabled widget can no longer be selected in manage, but it is
// still drawn.
void kq_interface_widgetenable(kq_tinterface *interface, int index, int on)
{
    if (kq_tinterfacewidget *w = widget(interface, index))
        setflag(w, kq_interface_widgetenabled, on != 0);
}

int kq_interface_widgetishidden(kq_tinterface *interface, int index)
{
    const kq_tinterfacewidget *w = widget(interface, index);
    return w != nullptr && hidden(w) ? 1 : 0;
}

// Affects drawing only: a hidden widget that is enabled can still be selected.
void kq_interface_widgethide(kq_tinterface *interface, int index, int on)
{
    if (kq_tinterfacewidget *w = widget(interface, index))
        setflag(w, kq_interface_widgethidden, on != 0);
}

void kq_interface_widgetgetcolor(kq_tinterface *interface, int index, int *a, int *r, int *g, int *b)
{
    const kq_tinterfacewidget *w = widget(interface, index);
    // Each output may be null; a missing widget gives zeros.
    int *out[4] = {a, r, g, b};
    for (int k = 0; k < 4; k++)
        if (out[k] != nullptr)
            *out[k] = w != nullptr ? w->color[k] : 0;
}

void kq_interface_widgetsetcolor(kq_tinterface *interface, int index, int a, int r, int g, int b)
{
    kq_tinterfacewidget *w = widget(interface, index);
    if (w == nullptr)
        return;
    const int c[4] = {a, r, g, b};
    // Keeps the low byte, so 256 becomes 0 and -1 becomes 255, unlike preinstall, which clamps.
    for (int k = 0; k < 4; k++)
        w->color[k] = c[k] & 0xff;
}

void kq_interface_widgetgetattribute(kq_tinterface *interface, int index, float *x, float *y, float *w, float *h)
{
    const kq_tinterfacewidget *wd = widget(interface, index);
    // The position is the top-left corner in 2D and the centre in 3D.
    const float v[4] = {wd != nullptr ? wd->x : 0.0f, wd != nullptr ? wd->y : 0.0f, wd != nullptr ? wd->width : 0.0f,
                        wd != nullptr ? wd->height : 0.0f};
    float *out[4] = {x, y, w, h};
    for (int k = 0; k < 4; k++)
        if (out[k] != nullptr)
            *out[k] = v[k];
}

void kq_interface_widgetsetattribute(kq_tinterface *interface, int index, float x, float y, float w, float h)
{
    if (kq_tinterfacewidget *wd = widget(interface, index)) {
        // Stored as given: the design scale of preinstall is not applied, so the caller passes
        // screen units.
        wd->x = x;
        wd->y = y;
        wd->width = w;
        wd->height = h;
    }
}

int kq_interface_widgetgetvalue(kq_tinterface *interface, int index)
{
    const kq_tinterfacewidget *w = widget(interface, index);
    return w != nullptr ? w->value : 0;
}

// The value is only kept for the caller; neither manage nor display reads it.
void kq_interface_widgetsetvalue(kq_tinterface *interface, int index, int value)
{
    if (kq_tinterfacewidget *w = widget(interface, index))
        w->value = value;
}

// Returns the widget's own buffer, not a copy, so it must not be used after uninstall or a new
// install.
uint16_t *kq_interface_widgetgetunicodetext(kq_tinterface *interface, int index)
{
    const kq_tinterfacewidget *w = widget(interface, index);
    return w != nullptr ? w->text : nullptr;
}

void kq_interface_widgetsetunicodetext(kq_tinterface *interface, int index, const uint16_t *text)
{
    kq_tinterfacewidget *w = widget(interface, index);
    if (w == nullptr || w->text == nullptr || text == nullptr)
        return;
    // Bounded by the size the buffer was given in readlabel.
    kq_overlay_copytext(w->text, text, kq_interface_textsize);
}

void kq_interface_widgetsettext(kq_tinterface *interface, int index, const char *text)
{
    kq_tinterfacewidget *w = widget(interface, index);
    if (w != nullptr && w->text != nullptr && text != nullptr)
        kq_str_convertunicode(w->text, text);
}

void kq_interface_widgetgettext(kq_tinterface *interface, int index, char *buffer)
{
    const kq_tinterfacewidget *w = widget(interface, index);
    // Without a text the buffer is left untouched. No size is passed on, so the caller's buffer
    // must hold the whole converted text.
    if (w != nullptr && w->text != nullptr && buffer != nullptr)
        kq_unicode_convertstr(buffer, w->text);
}
