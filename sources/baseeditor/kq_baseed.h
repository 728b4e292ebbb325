#ifndef KQ_BASEED_H
#define KQ_BASEED_H

// The base editor's state: the level, world or scene being edited, the
// selection, the editor camera, the view margins the desktop writes and
// the open project. Read and written by the IDE and the editor; cleared
// by install and uninstall. Main thread only.

#include <cstdint>

#include "kq_baseedbasic.h"
#include "kq_texteditorview.h"

struct kq_tbase;
struct kq_tfield;
struct kq_tmatrix;
struct kq_tscn3d;
struct kq_tworld3d;
struct kq_twbtexteditor;
struct kq_txarray;

// One selected object: its index in its list and its kind.
struct kq_tbaseedselection {
    int32_t index;
    int32_t kind; // 0 actor, 1 light, 2 event box, 3 path, 4 pathfind, 5 object of the scene
};
constexpr int kq_baseed_nbselectkind = 6;
constexpr int kq_baseed_selectkindobj3d = 5;

constexpr float kq_baseed_speed = 16.0f;
constexpr float kq_baseed_cameray = -1000.0f; // above the ground: y grows downwards
constexpr float kq_baseed_cameraz = 2000.0f;

struct kq_tbaseed {
    int32_t editmode; // 0 no editor view, 1 the view installed, 2 a test run
    int32_t margintop; // pixels between the screen's edges and the 3D view
    int32_t marginbottom;
    int32_t marginleft;
    int32_t marginright;
    kq_tscn3d *ptrscn3d;   // edited on its own; owned
    kq_txarray *selection; // kq_tbaseedselection cells
    kq_tworld3d *ptrworld3d; // edited on its own; owned
    kq_tbase *ptrbase;       // the level being edited; owned
    float speed;
    kq_tmatrix *viewmatrix;
    kq_tmatrix *markermatrix;
    // The project's part (script classes, precompiled header, working
    // directory, project file name, password, field) is the project's
    // ptr_tbaseedproject (kq_baseedbasic.h), cleared with this record.
    char scn3dfilename[kq_baseed_namesize];
    char world3dfilename[kq_baseed_namesize];
    char basefilename[kq_baseed_namesize];
    float camerapos[3];
    int32_t cameraang[3]; // 8192 units a turn
    float cursorpos[3];
    int32_t rendermodekey; // the places of "render_mode" and "tolvenar_viewmode"
    int32_t viewmodekey;   // in the system field, -1 when missing
    int32_t cursorflag;    // 1 once the user placed the 3D cursor
    kq_tscn3d *helpermodel; // shown at the origin while the view is installed; owned
    int32_t helpermodelindex;
};

extern kq_tbaseed ptr_tbaseed;

// Clears the state, makes its matrices and selection, sets the camera and
// caches the option keys' places; the options must exist. 0.
int kq_baseed_install();
// Frees what install made and clears the state. 0.
int kq_baseed_uninstall();
// Frees the helper model, the level, the world and the scene. 0.
int kq_baseed_exit();

// The setters only store: nothing is freed or installed.
kq_tbase *kq_baseed_getptrbase();
void kq_baseed_setptrbase(kq_tbase *base);
kq_tworld3d *kq_baseed_getptrworld3d();
void kq_baseed_setptrworld3d(kq_tworld3d *world);
kq_tscn3d *kq_baseed_getptrscn3d();
// Empties the selection too: it named the old scene's objects.
void kq_baseed_setptrscn3d(kq_tscn3d *scene);
kq_tscn3d *kq_baseed_gethelpermodel();
void kq_baseed_sethelpermodel(kq_tscn3d *scene);
// The edit mode: 0 no editor view, 1 the view installed, 2 a test run.
int kq_baseed_geteditmode();
void kq_baseed_seteditmode(int mode);

// ---- the 3D view ----

// The level's file name buffer itself.
char *kq_baseed_getbasefilename();
// Stored as floats; read back truncated toward zero.
void kq_baseed_setcursorpos(int x, int y, int z);
void kq_baseed_getcursorpos(int *x, int *y, int *z);
// A scene's status report on the console, shown; nothing for null.
void kq_baseed_scn3dprintstatus(kq_tscn3d *scene);
// Camera presets, seen at the next redraw; reset also clears the cursor.
void kq_baseed_resetview();
void kq_baseed_setfrontview();
void kq_baseed_setleftview();
void kq_baseed_settopview();
// Around every redraw of the view: the level (else the editor's world, else
// its scene) installed with the editor camera and the helper model. base may
// be null and must be the same at both calls.
void kq_baseed_installdisplay(kq_tbase *base);
void kq_baseed_uninstalldisplay(kq_tbase *base);
// One frame of the view area between the margins: four views, one, or the
// full screen by "tolvenar_viewmode"; the level's camera comes back as it was.
void kq_baseed_display(kq_tbase *base);

// ---- the selection: cells (index, kind) in the order they were added ----

// Queries; -1 stands for none.
int kq_baseed_getnballselected();
// Kind and index of cell n of the whole list.
int kq_baseed_getallselectedtype(int n);
int kq_baseed_getallselectedindex(int n);
int kq_baseed_getnbselected(int kind);
// The index of the n-th cell of the kind, from 0.
int kq_baseed_getindexedselected(int n, int kind);
int kq_baseed_getcurrentselected(int kind);
int kq_baseed_isselected(int index, int kind);
// Drops every cell that names no object of the current base (kinds 0 to 4)
// or of the editor's scene (5); the number of cells left.
int kq_baseed_updateselection();
// 1 when already selected; else appends and gives what updateselection
// gives, so an index naming no object leaves no cell.
int kq_baseed_selectmore(int index, int kind);
int kq_baseed_selectone(int index, int kind);
int kq_baseed_unselect(int index, int kind);
int kq_baseed_selectnone();
int kq_baseed_selectinvert(int index, int kind);
// Kinds 0 to 5 only: selectall empties every kind first, selectinvertall
// keeps the other kinds.
int kq_baseed_selectall(int kind);
int kq_baseed_selectinvertall(int kind);
// The desktop's base tree pane: its lines drawn into the left window's
// "Tree" box, and a press there mapped to its line and served.
void kq_baseed_displaybasetree();
int kq_baseed_managebasetree();
// Where the tree's lines go instead of the screen (text, x, y, colour);
// null prints them.
typedef void (*kq_tbaseedtreeprint)(const char *text, int x, int y, int colour);
void kq_baseed_setbasetreeprint(kq_tbaseedtreeprint print);
// Empty the list, then select the scene's hidden (visible) objects in
// ascending index; nothing for null.
int kq_baseed_scn3dobj3dselecthidden(kq_tscn3d *scene);
int kq_baseed_scn3dobj3dselectvisible(kq_tscn3d *scene);
// Object index of the kind is gone from its list: its cell goes and the
// later cells of the kind step down, so none names the object that moved
// into the gap. Every removal of one object calls it.
int kq_baseed_selectionremove(int index, int kind);

// The choosers: index -1 asks with the selector ("Select object"), another
// index acts on that object alone; nothing for a null base or scene. The
// toggles are asked again until cancelled, the marks shown.
int kq_baseed_actorselectmore(kq_tbase *base, int index);
int kq_baseed_lightselectmore(kq_tbase *base, int index);
int kq_baseed_scn3dobj3dselect(kq_tscn3d *scene, int index);
// One object becomes the selection; 0 when the chooser was cancelled.
int kq_baseed_actorselectcurrent(kq_tbase *base, int index);
int kq_baseed_lightselectcurrent(kq_tbase *base, int index);
int kq_baseed_scn3dobj3dselectcurrent(kq_tscn3d *scene, int index);
// A chosen object with every descendant, asked again until cancelled.
int kq_baseed_scn3dobj3dselecthierarchy(kq_tscn3d *scene);
int kq_baseed_scn3dobj3dunselecthierarchy(kq_tscn3d *scene);
// Deletes the selected actors (lights), highest index first, then empties
// the selection; an index not selected becomes the selection first. -1
// with none selected: the user deletes from a list until cancelling (-1).
int kq_baseed_deleteactor(kq_tbase *base, int index);
int kq_baseed_deletelight(kq_tbase *base, int index);
// Turns the object (else every selected one) about its own position by the
// angles the user types as "x,y,z".
int kq_baseed_scn3dobj3drotate(kq_tscn3d *scene, int index);
// Commands on the scene's selected objects: a given index not yet selected
// becomes the only selection first, -1 takes the selection as it is; an
// index naming no object does nothing. Optimise asks "Number of faces" and
// "Size min" for the current object.
int kq_baseed_scn3dobj3doptimize(kq_tscn3d *scene, int index);
// Highest index first, then the unused materials go and the selection
// empties; with none selected and -1 the user deletes from a list.
int kq_baseed_scn3dobj3ddelete(kq_tscn3d *scene, int index);
// A copy of each selected object at the end of the list, in selection order.
int kq_baseed_scn3dobj3dcopy(kq_tscn3d *scene, int index);
// Every selected object under the parent the user picks; a cancel makes
// them roots. Under itself or a descendant nothing changes.
int kq_baseed_scn3dobj3dlink(kq_tscn3d *scene, int index);
// The parent chooser's entries below object, indented two blanks per
// level from depth + 1.
int kq_baseed_scn3dobj3dlinkaddselect(kq_tscn3d *scene, int object, int depth);
// The parent chooser: the scene (id -1), then each root with its subtree;
// 1 with the chosen id in parent, 0 on a cancel.
int kq_baseed_scn3dobj3dselectparent(kq_tscn3d *scene, int *parent);
// The modal "Obj3d property" dialog over the current object (index -1) or
// the given one, made the selection first; every change goes to all the
// selected objects of the scene at once, the name to the current one only.
int kq_baseed_scn3dobj3dproperty(kq_tscn3d *scene, int index);
// The world, freed, becomes the editor's scene in place of the old one.
int kq_baseed_convertworld3dtoscn3d(kq_tworld3d *world);
// A world built from the editor's scene (consumed) or, without one, from a
// scene file the user picks; the given world is freed only then, else it
// comes back unchanged.
kq_tworld3d *kq_baseed_buildworld3d(kq_tworld3d *world);

// ---- the text editor's symbol tree ----

// The groups of the level open in the editor, through the adder; none while
// no level is open. Lent to the text editor when the program loads.
void kq_baseed_addtreegroups(kq_twbtexteditortreeadd add, void *tree);

// ---- shader-type names: a long one and a short one for each of 26 types ----

constexpr int kq_baseed_nbrender = 26;

struct kq_tbaseedrendername {
    const char *name;
    const char *shortname;
};
extern const kq_tbaseedrendername kq_baseed_rendername[kq_baseed_nbrender];

// Write the type's name into a 512-byte buffer; a type outside the table
// (negative ones too) is named as "map". 0.
int kq_baseed_getindexedrendername(uint32_t type, char *name);
int kq_baseed_getindexedrendershortname(uint32_t type, char *name);
// The shader type whose long / short name this is (any case); -1 for none
// or null.
int kq_baseed_getrendernameindex(const char *name);
int kq_baseed_getrendershortnameindex(const char *name);
// The user picks one from the 26 names in type order ("Select shader"); a
// cancel gives 0, as "null" does.
int kq_baseed_selectnamedrender();
int kq_baseed_selectshortnamedrender();

#endif
