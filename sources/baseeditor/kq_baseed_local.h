#ifndef KQ_BASEED_LOCAL_H
#define KQ_BASEED_LOCAL_H

// What the editor's units share beside their header: the property
// dialog's window, built without its loop so that its controls can be
// read, and the steps of the 3D view with the marks it draws.

#include "kq_baseed.h"
#include "kq_obj3d.h"
#include "kq_str.h"

#include <cstdint>
#include <vector>

struct kq_tbase;
struct kq_tmodel;
struct kq_tfield;
struct kq_tscn3d;
struct kq_tworld3d;
struct kq_twbwindow;
struct kq_twinboxtreeselect;

// What the controls are bound to.
struct kq_tbaseedobj3dproperty {
    int twosided, sprite, lod, smoothlight, hidden, simplelight, forcenormal, dynamic;
    int envlight, envmap, absmap, refmap, embossbumpmap;
    int zlimitmin, zlimitmax, effectchannel;
    int color[kq_obj3d_nbchannel][4];
    int channel[kq_obj3d_nbchannel];
    char name[kq_str_size];
    char render[kq_obj3d_nbchannel][kq_str_size];
    char material[kq_obj3d_nbchannel][kq_str_size];
    char parent[kq_str_size];
};

// The "Obj3d property" window over the scene's current object, its
// controls in their order bound to values (which must outlive it) and
// filled from that object; null without a current object or window.
kq_twbwindow *kq_baseed_obj3dpropertywindow(kq_tscn3d *scene, kq_tbaseedobj3dproperty *values);

// ---- the level-object tools ----

// Appends to a kq_str_size buffer, cutting what does not fit; null as "".
void kq_baseed_append(char *text, const char *more);
// The sorted selector over nb entries named by name(list, i): the chosen
// index, -1 on a cancel.
int kq_baseed_choose(const char *title, int nb, const char *(*name)(void *, int), void *list);

// The file named, else the one the user picks in the file selector (title,
// extensions) into a kq_str_size buffer; false when none.
bool kq_baseed_filename(const char *file, const char *title, const char *extension, char *name);

// Menu rows lent to the IDE: each runs its tool on the level open in the
// editor. true, for a static initialiser.
struct kq_tbaseedmenuitem {
    const char *menu;
    const char *item;
    int (*action)();
};
bool kq_baseed_lendmenus(const kq_tbaseedmenuitem *items, int nb);

// The multiple copy after its questions: instances copies of each selected
// actor within radius of the placement point, dropped onto the world with
// collision, then (with overlap) the overlapping copies removed.
void kq_baseed_copymultiple(kq_tbase *base, int instances, int radius, bool collision, bool overlap);

// The field editor of that title over the field (a new one for null) with
// the tree, which it closes; the field it gives back, or null (freed) when
// that has no key and no document.
kq_tfield *kq_baseed_editfield(kq_tfield *field, const char *title, kq_twinboxtreeselect *tree);

// The bytes of the bundle's data block as it is held (packed or not); 0
// for an index naming no bundle.
int kq_baseed_getbundlecrunchsize(kq_tbase *base, int index);
// The "Bundle property" buttons' actions. Load: a non-empty file becomes
// the data, unpacked (1; 0 when nothing changed). Save: the data unpacked
// into the file through a temporary (1 when written). The field editor,
// after which an empty field is freed.
int kq_baseed_bundleload(kq_tbase *base, int index, const char *file);
int kq_baseed_bundlesave(kq_tbase *base, int index, const char *file);
int kq_baseed_bundleeditfield(kq_tbase *base, int index);

// What the "Bundle property" controls are bound to.
struct kq_tbaseedbundleproperty {
    kq_tbase *base;
    int index;
    kq_twbwindow *window;
    char name[kq_str_size];
    char type[kq_str_size];
    int size, crunchsize, crunch;
    int shown[3]; // size, packed size and level as last shown
};
// The dialog's window over the bundle, its controls bound to values (which
// must outlive it); null for an index naming no bundle.
kq_twbwindow *kq_baseed_bundlepropertywindow(kq_tbase *base, int index, kq_tbaseedbundleproperty *values);
// One frame's reading of the controls in their order.
void kq_baseed_bundlepropertyapply(kq_tbaseedbundleproperty *values);
// "Load": the file (asked when none is named) becomes the data; the sizes
// shown are read again, the level shown stays.
void kq_baseed_bundlepropertyload(kq_tbaseedbundleproperty *values, const char *file);

// What the "Model property" controls are bound to; shown holds the values
// last written, so a control that differs has changed.
struct kq_tbaseedmodelvalues {
    char name[kq_str_size];
    int size, radius, mass, light, flags;
};
struct kq_tbaseedmodelproperty : kq_tbaseedmodelvalues {
    kq_tmodel *model;
    kq_twbwindow *window;
    kq_tbaseedmodelvalues shown;
};
// The dialog's window over model index model, filled from it; null for an
// index naming no model.
kq_twbwindow *kq_baseed_modelpropertywindow(kq_tbase *base, int model, kq_tbaseedmodelproperty *values);
// One frame: each changed control written into the model.
void kq_baseed_modelpropertyapply(kq_tbaseedmodelproperty *values);

// What the "Animation property" controls are bound to.
struct kq_tbaseedanimproperty {
    kq_tmodel *model;
    int clip;
    kq_twbwindow *window;
    char name[kq_str_size];
    char group[kq_str_size];     // the last group holding the clip, or the none text
    char blendanim[kq_str_size]; // the forced blend clip's name, or the none text
    int blend;
};
// Null for a clip outside the skin's clips.
kq_twbwindow *kq_baseed_animpropertywindow(kq_tbase *base, int model, int clip, kq_tbaseedanimproperty *values);
// The two display fields read again.
void kq_baseed_animpropertyrefresh(kq_tbaseedanimproperty *values);
// The buttons: the clip into a group chosen or typed (an empty name takes
// it out of the group shown); the forced blend clip chosen, -1 on a cancel.
void kq_baseed_animpropertygroupanim(kq_tbaseedanimproperty *values);
void kq_baseed_animpropertyblendanim(kq_tbaseedanimproperty *values);
// The name and blend mode stored, as the dialog does when it ends.
void kq_baseed_animpropertyend(kq_tbaseedanimproperty *values);

// ---- the property dialog frame ----

// A point of the level; y grows downwards.
struct kq_tbaseedpoint {
    float x, y, z;
};
// A cylinder of radius 1 swept through the level's world with every
// collision id; true with the corrected end point in end on a hit.
bool kq_baseed_sweep(kq_tbase *base, const kq_tbaseedpoint &from, kq_tbaseedpoint to, kq_tbaseedpoint *end);
// Where new objects go: the cursor when the user placed it; else where the
// camera's aim meets the world, else the floor straight below the camera,
// else the camera.
kq_tbaseedpoint kq_baseed_placement(kq_tbase *base);
// "Find floor": the y of the floor up to depth below p, into y; false (y
// untouched) without one.
bool kq_baseed_findfloor(kq_tbase *base, const kq_tbaseedpoint &p, float depth, float *y);
// "Cursor cast": the cursor when placed, else the aim's hit; false when the
// aim hits nothing.
bool kq_baseed_cursorcast(kq_tbase *base, kq_tbaseedpoint *p);
// The editor camera from the level's: its position, with angles its angles too.
void kq_baseed_readcamera(kq_tbase *base, bool angles);
// "Locate": the editor camera and the level's camera to p, angles kept.
void kq_baseed_locate(kq_tbase *base, const kq_tbaseedpoint &p);
// The option "render_mode" is "mixed", any case: the live views draw wireframe.
bool kq_baseed_rendermodemixed();

// The drag axis of a live view: 0 x chosen, 1 dragging x, 2 y, 3 dragging
// y, 4 z, 5 dragging z, 6 none chosen, 7 dragging nothing; the mask's bits
// 1, 2 and 4 allow x, y and z.
int kq_baseed_axisstart(int mask);
// After a drag: the next allowed axis.
int kq_baseed_axisnext(int state, int mask);
// "x", "y" or "z" typed: that axis when allowed.
int kq_baseed_axiskey(int state, int mask, int key);

// A live view's own state. drag gets the axis (0 to 2, or -1 in state 7)
// and this frame's horizontal motion; anyaxis drags in state 7 too.
struct kq_tbaseedlive {
    int mask = 7;
    int state = 6;
    int horizontal = 0, vertical = 0; // the mouse accumulators
    bool yaw = true;                  // the horizontal motion turns the camera
    bool anyaxis = false;
    bool dragatonce = false; // the press that starts a drag already moves
    void (*drag)(void *user, int axis, int delta) = nullptr;
    void *user = nullptr;
};
// The editor's modal 3D loops: begin installs the pipeline (wireframe
// under "mixed"), sound and the view over the level; each frame draws the
// view and presents it; end takes all three down again.
void kq_baseed_loopbegin(kq_tbase *base);
void kq_baseed_loopframe(kq_tbase *base);
void kq_baseed_loopend(kq_tbase *base);

// One frame's input: keys, the drag or the camera's steering, the decay
// and the turn of the editor camera. Nothing drawn.
void kq_baseed_liveframe(kq_tbaseedlive *v);
// The whole live view over the level until Escape, from its entry to its
// exit (the IDE redrawn behind; the dialog refreshes itself).
void kq_baseed_liveview(kq_tbase *base, kq_tbaseedlive *v);

// A property dialog: one frame for every kind, with per-kind tables of
// controls and actions. A control's slot indexes the dialog's ints (int
// inputs, check boxes, a colour's four a, r, g, b) or texts (text inputs,
// drop lists); a check box with a mask toggles that bit, else it stands
// for the value comp.
enum kq_tbaseedcontrolkind {
    kq_baseed_controltext,
    kq_baseed_controlint,
    kq_baseed_controlcheck,
    kq_baseed_controlbutton,
    kq_baseed_controlline,
    kq_baseed_controlcolor,
    kq_baseed_controldroplist,
};
struct kq_tbaseedcontrol {
    const char *name;
    const char *label; // null: the name
    kq_tbaseedcontrolkind kind;
    int x, y;
    int length;   // characters of an input, a line's length
    int min, max; // an int input's range; a check box's mask and comp
    int slot;
};
constexpr int kq_baseed_dialogints = 40;
constexpr int kq_baseed_dialogtexts = 6;
// The axis mask of "Move x", "Move y", "Move z": 7 at opening.
constexpr int kq_baseed_slotmask = kq_baseed_dialogints - 1;
struct kq_tbaseeddialog;
struct kq_tbaseedaction {
    const char *name;
    void (*run)(kq_tbaseeddialog &d);
};
struct kq_tbaseeddialogkind {
    const char *title;
    int sizex, sizey;
    const kq_tbaseedcontrol *control;
    int nbcontrol;
    const kq_tbaseedaction *action; // tested in this order each pass
    int nbaction;
    bool dropeachpass; // a typed key read and dropped at each pass
    bool droplive;     // and before each live view
    // The object found again by what the dialog holds of it (its pointer, a
    // shadow's pair): the lists may have been re-sorted. false when gone.
    bool (*find)(kq_tbaseeddialog &d);
    // The copies from the object: all of them at opening, else those the
    // kind reads again after each pass.
    void (*read)(kq_tbaseeddialog &d, bool opening);
    void (*close)(kq_tbaseeddialog &d); // after the window is killed; may be null
    // The object's position (the first one where it has two), which the
    // frame's position actions read and write.
    kq_tbaseedpoint (*getpos)(kq_tbaseeddialog &d);
    void (*setpos)(kq_tbaseeddialog &d, const kq_tbaseedpoint &p);
    int posslot;      // the ints of "Posx", "Posy", "Posz"
    bool gotoangles;  // "Goto camera" takes the camera's angles too
    bool yaw;         // the horizontal motion turns the live view's camera
};
struct kq_tbaseeddialog {
    const kq_tbaseeddialogkind *kind = nullptr;
    kq_tbase *base = nullptr;
    int index = -1;
    void *object = nullptr; // what find follows
    kq_twbwindow *window = nullptr;
    bool gone = false; // the object left the level: the dialog ends
    int value[kq_baseed_dialogints] = {};
    char text[kq_baseed_dialogtexts][kq_str_size] = {};
};
// The window of the kind over the dialog's object, its controls in table
// order bound to the dialog's copies, read at opening; null when it cannot
// be made.
kq_twbwindow *kq_baseed_dialogwindow(kq_tbaseeddialog &d);
// One pass's actions: each control activated, in table order, run.
void kq_baseed_dialogpass(kq_tbaseeddialog &d);
// The window, the cycle until the window is closed (or the object left),
// the kill and the closing steps.
void kq_baseed_dialogrun(kq_tbaseeddialog &d);
// After a change: the IDE redrawn behind the dialog, the window's
// background refreshed, the object found again.
void kq_baseed_dialogredraw(kq_tbaseeddialog &d);
// The kinds of the actor, path key, path, pathfind and node dialogs.
extern const kq_tbaseeddialogkind kq_baseed_actorkind, kq_baseed_keykind, kq_baseed_pathkind, kq_baseed_graphkind,
    kq_baseed_nodekind;
// The dialog of the kind over the object it follows by pointer, the level's
// camera read first where camera is true; nothing when the level does not
// hold it.
void kq_baseed_dialogedit(const kq_tbaseeddialogkind *kind, kq_tbase *base, void *object, bool camera);
// The actions the kinds share, over the kind's position: "Posx", "Posy"
// and "Posz" from the copies; "Goto camera" (the level's camera to the
// editor's, the object to it); "Locate" (both cameras to the object);
// "Find floor" (the floor's y up to 8388607 below); "Cursor cast"; and
// "Move", the live view dragging the position. Each ends with the redraw.
void kq_baseed_dialogsetpos(kq_tbaseeddialog &d);
void kq_baseed_dialoggotocamera(kq_tbaseeddialog &d);
void kq_baseed_dialoglocate(kq_tbaseeddialog &d);
void kq_baseed_dialogfindfloor(kq_tbaseeddialog &d);
void kq_baseed_dialogcursorcast(kq_tbaseeddialog &d);
void kq_baseed_dialogmove(kq_tbaseeddialog &d);
// The IDE redrawn once.
void kq_baseed_redrawide();
// A live view of the dialog's object, the object found again after it;
// drag as kq_tbaseedlive's with the dialog as user.
void kq_baseed_dialoglive(kq_tbaseeddialog &d, void (*drag)(void *d, int axis, int delta), bool anyaxis);

// One coordinate of the kind's position (0 x, 1 y, 2 z) from its int copy,
// the other two kept as they are; then the redraw.
void kq_baseed_dialogsetposaxis(kq_tbaseeddialog &d, int axis);
// The closing steps of the actor and light dialogs: every actor of the
// level shown again, the level's camera set to the editor's.
void kq_baseed_dialogrestore(kq_tbaseeddialog &d);

// The editing loops that lay path keys and pathfind nodes: a frame loop
// over the level's view that steers the editor camera with the navigation's
// modes ('+', '-' and Tab taken by the steering), the cursor kept and the
// IDE not redrawn. Each frame hands the loop's own key (0 for none or one
// the steering took) and the navigation mode to frame, then draws; it ends
// after the frame in which Escape was typed. Nothing without a world.
void kq_baseed_editloop(kq_tbase *base, void (*frame)(void *user, int key, int mode), void *user);
// Where an editing loop lays a key or a node: the camera, on the floor 170
// below the eye in walk mode (1).
kq_tbaseedpoint kq_baseed_editpoint(int mode);

// The menu set's "Submenu" popped up under the window's control name, then
// freed: the item chosen (from 1), 0 for none.
struct kq_twinboxmenu;
int kq_baseed_rollunder(kq_twbwindow *window, const char *name, kq_twinboxmenu *set);

// The object named by index, asked with the sorted chooser for -1; -1 when
// the chooser was cancelled or the index names none of the nb objects.
int kq_baseed_pick(int index, const char *title, int nb, const char *(*name)(void *, int), kq_tbase *base);
const char *kq_baseed_eventboxname(void *base, int i);
const char *kq_baseed_actorname(void *base, int i);
const char *kq_baseed_pathname(void *base, int i);
const char *kq_baseed_pathfindname(void *base, int i);
// A new actor's name from its model's: the model name and the smallest
// number from from on that no actor holds (any case), at most 65535; from
// is left on the number used.
void kq_baseed_newactorname(kq_tbase *base, const char *model, int &from, char *name);
const char *kq_baseed_lightname(void *base, int i);
// "sector::object" of shadow i into a kq_str_size buffer.
void kq_baseed_shadowlabel(kq_tbase *base, int i, char *text);

// ---- the 3D view's steps ----

// The camera of the view being drawn.
struct kq_tbaseedview {
    float pos[3];
    int32_t ang[3]; // 8192 units a turn
};

// An option of the view, read at each use so that a change shows at the
// next redraw; a missing one reads 0.
int kq_baseed_option(const char *key);
// An RGB565 colour of the marks.
int kq_baseed_colour(int r, int g, int b);
// The editor's view matrix rebuilt from the view's angles.
void kq_baseed_viewmatrix(const kq_tbaseedview *view);

// The view's direct marks. Each goes through one of these, drawn in the view
// matrix with an RGB565 colour; 2D positions are from the clip rectangle's
// top-left. A hook, when set, sees every mark as it is drawn.
enum kq_tbaseedmarkkind {
    kq_baseed_markkindline3d,
    kq_baseed_markkindpoint3d,
    kq_baseed_markkindsphere3d,
    kq_baseed_markkindbox3d,
    kq_baseed_markkindprint3d,
    kq_baseed_markkindline2d,
    kq_baseed_markkindpoint2d,
    kq_baseed_markkindsphere2d,
};
struct kq_tbaseedmark {
    kq_tbaseedmarkkind kind;
    float a[3];   // the point, centre or first end
    float b[3];   // the second end, or a box's half sizes
    float radius;
    const char *text;
    int colour;
};
typedef void (*kq_tbaseedmarkhook)(void *user, const kq_tbaseedmark *mark);
// Null takes it back.
void kq_baseed_setmarkhook(kq_tbaseedmarkhook hook, void *user);

void kq_baseed_markline3d(const kq_tbaseedview *view, float x1, float y1, float z1, float x2, float y2, float z2,
                          int colour);
void kq_baseed_markpoint3d(const kq_tbaseedview *view, float x, float y, float z, int colour);
void kq_baseed_marksphere3d(const kq_tbaseedview *view, float x, float y, float z, float radius, int colour);
void kq_baseed_markbox3d(const kq_tbaseedview *view, float x, float y, float z, float halfx, float halfy, float halfz,
                         int colour);
// Cut to the 511 characters of a label.
void kq_baseed_markprint3d(const kq_tbaseedview *view, float x, float y, float z, const char *text, int colour);
void kq_baseed_markline2d(float x1, float y1, float x2, float y2, int colour);
void kq_baseed_markpoint2d(float x, float y, int colour);
void kq_baseed_marksphere2d(float x, float y, float radius, int colour);

// The anchor of a selection cell, where its axis handles stand: an
// actor's first position, a light's, an event box's, key 0, node 0, a
// scene object's position. false when its object is gone.
bool kq_baseed_anchor(kq_tbase *base, int kind, int index, float p[3]);

// The middle step of each view: the level with its volumes and edge pass,
// else the world or the scene edited alone. 1 when a level with a world
// was drawn, so the markers follow.
int kq_baseed_viewpasses(kq_tbase *base, const kq_tbaseedview *view);
// The last step for a level with a world: actor clocks, cylinders, paths,
// links, event boxes, lights, shadows, gizmos and the cursor reticle.
void kq_baseed_viewmarkers(kq_tbase *base, const kq_tbaseedview *view);

// The volumes the passes queue, seen by a hook as they go: the start of
// each level, edge and collision pass, each shader colour (packed a, r, g,
// b), and each sphere (b its radius thrice) or box (b its half sizes).
constexpr int kq_baseed_volumeshader = 3; // flat translucent
enum kq_tbaseedvolumekind {
    kq_baseed_volumekindlevelpass,
    kq_baseed_volumekindedgepass,
    kq_baseed_volumekindcollisionpass,
    kq_baseed_volumekindcolour,
    kq_baseed_volumekindsphere,
    kq_baseed_volumekindbox,
};
struct kq_tbaseedvolume {
    kq_tbaseedvolumekind kind;
    float a[3];
    float b[3];
    int colour;
};
typedef void (*kq_tbaseedvolumehook)(void *user, const kq_tbaseedvolume *volume);
// Null takes it back.
void kq_baseed_setvolumehook(kq_tbaseedvolumehook hook, void *user);

// ---- the IDE's items on what the editor holds ----

template <int (*F)(kq_tscn3d *)> int kq_baseed_oneditorscene()
{
    return F(ptr_tbaseed.ptrscn3d);
}
template <int (*F)(kq_tworld3d *)> int kq_baseed_oneditorworld()
{
    return F(ptr_tbaseed.ptrworld3d);
}

// ---- the test viewers' frame ----

// One run's own state: the mode (0 fly, 1 walk, 2 orbit), the turn rates
// and the orbit distance, each run afresh; the world's display clock.
struct kq_tbaseedviewer {
    int mode = 0;
    int pitchrate = 0, yawrate = 0;
    float distance = -1000.0f;
    int clock = 0;
};
// "+" doubles the speed and adds one, up to 65536; "-" halves it.
void kq_baseed_viewerspeedkey(int key);
// A turn rate one frame on: a step toward zero, less an eighth; below 2
// either way it stops.
int kq_baseed_viewerdamp(int rate);
// The frame's steering of the editor camera (kq_baseed_steer, the turn by
// the rate itself); the scene (else the world) is walked on.
void kq_baseed_viewerframe(kq_tbaseedviewer *v, kq_tscn3d *scene, kq_tworld3d *world, int key);

// ---- the navigation loops' steering ----

// What a walk collides with: the level, else the world, else the scene;
// none of them stops the walk and the look alike.
struct kq_tbaseedground {
    kq_tbase *base = nullptr;
    kq_tworld3d *world = nullptr;
    kq_tscn3d *scene = nullptr;
};
// One frame of steering of the camera at pos and ang by the mode of v, the
// mouse and the typed key. timed turns by (t v) >> 6 as the editor view
// does, else by the rate itself as the level's own runs do.
void kq_baseed_steer(kq_tbaseedviewer *v, const kq_tbaseedground &ground, float *pos, int32_t *ang, int key,
                     bool timed);

// ---- the frame renderer's pictures ----

struct kq_tbitmap;
// The screen as the frame's 16-bit picture, packed at level 2, saved as
// base + the number in 4 digits + ".bvf".
void kq_baseed_saverenderframe(kq_tbitmap *frame, const char *base, int number);

// ---- the camera recorder's samples ----

// One cell per rendered frame in each array: the time in 8 ms steps, the
// position and the angles. The room starts at one cell and becomes 2n + 1
// when the count n reaches it.
struct kq_tbaseedrecording {
    std::vector<int> time;
    std::vector<float> x, y, z;
    std::vector<int> ax, ay, az;
    size_t room = 1;
    // Before sample n is taken.
    void grow()
    {
        const size_t n = time.size() + 1;
        if (n < room)
            return;
        room = 2 * n + 1;
        for (std::vector<int> *v : {&time, &ax, &ay, &az})
            v->reserve(room);
        for (std::vector<float> *v : {&x, &y, &z})
            v->reserve(room);
    }
    void add(int t, const float *p, const int32_t *a)
    {
        time.push_back(t);
        x.push_back(p[0]);
        y.push_back(p[1]);
        z.push_back(p[2]);
        ax.push_back(a[0]);
        ay.push_back(a[1]);
        az.push_back(a[2]);
    }
};
// The scene's camera keys 0 to nbkey - 1 from the samples: the positions on
// a spline through them, the angles between the two samples around each key
// the shorter way round (the later one's when both share a step).
void kq_baseed_recordkeys(kq_tscn3d *scene, const kq_tbaseedrecording *r, int nbkey);

#endif
