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

// ---- the level as a whole: nothing for a null level unless said ----

// Frees the level and forgets its file name; the editor's pointer stays,
// the caller clears it.
int kq_baseed_closebase(kq_tbase *base);
// The level's field in the field editor ("Base field", the script
// constants' tree); an empty field is freed and the level keeps none.
int kq_baseed_editbasefield(kq_tbase *base);
// The world becomes the level's (skins and bitmaps carried over); null
// asks for a world file, and a cancel or a file that does not load keeps
// the level's world.
int kq_baseed_insertworld3d(kq_tbase *base, kq_tworld3d *world);
// The given level (may be null) freed, its name forgotten: a new level
// with an empty world. The view and the selection stay.
kq_tbase *kq_baseed_newbase(kq_tbase *base);
// The level of the file (an empty name asks, "Load base"), checked, the
// view reset and the selection emptied; the given level is freed only
// then. A cancel or a file without a level gives the given level back
// with the file name as it was, and a failed file says so in the console.
// The safe load drops the loaded level's script package.
kq_tbase *kq_baseed_loadbase(kq_tbase *base, const char *file);
kq_tbase *kq_baseed_safeloadbase(kq_tbase *base, const char *file);
// What the file's level has that this one lacks, by name ("Select base").
int kq_baseed_mergebase(kq_tbase *base, const char *file);
// Checked and saved under the name (empty: "Save base" asks), which the
// editor then keeps; no backup.
int kq_baseed_saveasbase(kq_tbase *base, const char *file);
// Under the kept name after its ".bak" copy (also for a null level);
// without a file of that name, save as.
int kq_baseed_savebase(kq_tbase *base);
// "Base name" over the level's name.
int kq_baseed_setbasename(kq_tbase *base);
// The project's classes, then (null level or not) the texture-cache keys
// of the project field, then the level's models, actors, lights, shadows,
// bitmaps, paths, pathfinds and event boxes in name order, any case;
// actors stay on their models and selection cells on their objects.
int kq_baseed_update(kq_tbase *base);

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
// Each entry of a line's pop-up as it is built; null for none.
typedef void (*kq_tbaseedtreemenuentry)(const char *text);
void kq_baseed_setbasetreemenuentry(kq_tbaseedtreemenuentry entry);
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

// ---- paths, event boxes, lights, shadows and bundles of a level ----

// Index -1 asks with the sorted chooser, an empty file name with the file
// selector; a cancel, a null base or an index naming nothing ends the tool.
// A deleted path or event box takes its selection cells along.
int kq_baseed_pathdelete(kq_tbase *base, int path);
// The last path (normally the copy) becomes the selection, also on a cancel.
int kq_baseed_pathcopy(kq_tbase *base, int path);
// A loaded path replaces the one of its name (any case), else is appended.
int kq_baseed_pathload(kq_tbase *base, const char *file);
int kq_baseed_pathsave(kq_tbase *base, int path, const char *file);
// Asks "Distance max" and halves every segment at least twice that long.
int kq_baseed_pathtessellate(kq_tbase *base, int path);
// Keys picked one after the other until cancelled; under two keys nothing.
int kq_baseed_pathdeletekey(kq_tbase *base, int path);
int kq_baseed_eventboxdelete(kq_tbase *base, int box);
int kq_baseed_eventboxload(kq_tbase *base, const char *file);
int kq_baseed_eventboxsave(kq_tbase *base, int box, const char *file);
// The loaded light comes in as a new light with its name and settings.
int kq_baseed_loadlight(kq_tbase *base, const char *file);
int kq_baseed_savelight(kq_tbase *base, int light, const char *file);
// Every light radius times the "Scale factor" asked, in hundredths.
int kq_baseed_scalelight(kq_tbase *base);
// Shadows picked one after the other; the camera stays where it was.
int kq_baseed_deleteshadow(kq_tbase *base);
// Appends "New_bundle" and opens its dialog.
int kq_baseed_insertbundle(kq_tbase *base);
int kq_baseed_deletebundle(kq_tbase *base, int bundle);
// The modal "Bundle property" dialog; no Cancel.
int kq_baseed_bundleproperty(kq_tbase *base, int bundle);

// ---- the property dialogs of event boxes, lights and shadows ----

// Modal dialogs without Cancel: every change goes to the object at once and
// the IDE is redrawn behind. Index -1 asks with the sorted chooser ("Select
// eventbox", "Select light", "Select shadow"); a cancel, a null level or an
// index naming nothing opens no window. "Move", "Rotate" and "Size" drag the
// object in a live view of the level until Escape.
void kq_baseed_eventboxproperty(kq_tbase *base, int index);
// A new box ("No_name") at the cursor, else where the camera's aim meets
// the world, else on the floor below the camera, else at the camera; then
// its dialog.
void kq_baseed_eventboxinsert(kq_tbase *base);
// A copy placed so, made the only selection, then its dialog.
void kq_baseed_eventboxcopy(kq_tbase *base, int index);
void kq_baseed_lightproperty(kq_tbase *base, int index);
// A new light "No_name" (the selection kept), or a copy ("Select light to
// copy") made the only selection, at the editor camera; then its dialog.
void kq_baseed_insertlight(kq_tbase *base);
void kq_baseed_copylight(kq_tbase *base, int index);
void kq_baseed_shadowproperty(kq_tbase *base, int index);
// A shadow of "Null_sector" on "Null_obj3d" (numbered from 1 while that
// pair is taken) at the placement point, then its dialog.
void kq_baseed_insertshadow(kq_tbase *base);

// ---- the actor, path and pathfind tools ----

// The same kind of modal dialogs. "Actor property" (-1: "Select actor");
// closing it shows every actor and sets the level's camera to the editor's.
void kq_baseed_actorproperty(kq_tbase *base, int index);
// A copy of each selected actor (a given index not selected becomes the
// only selection; -1 with none asks "Select actor to copy"), named from its
// model, the first at the placement point and the others by the same
// offset; the last copy the only selection, then its dialog.
void kq_baseed_copyactor(kq_tbase *base, int index);
// An actor of the model asked, at the placement point facing the camera's
// heading, then its dialog.
void kq_baseed_insertactor(kq_tbase *base);
// "Path key property" (-1 asks the path, then the key).
void kq_baseed_pathkeyproperty(kq_tbase *base, int path, int key);
// A key inserted before the one chosen ("Key last" appends) at the
// placement point, then its dialog.
void kq_baseed_pathinsertkey(kq_tbase *base, int path);
// Flies through the level laying keys: space one, Enter automatic laying,
// Escape ends.
void kq_baseed_patheditor(kq_tbase *base, int path);
// "Path property": the whole path moved and placed.
void kq_baseed_pathproperty(kq_tbase *base, int path);
// A scene's camera animation as a new path "New path".
void kq_baseed_pathimport(kq_tbase *base);
// A new path "New path" of one key at the placement point, then its dialog.
void kq_baseed_pathinsert(kq_tbase *base);
// "Pathfind property": the whole graph moved and placed.
void kq_baseed_pathfindproperty(kq_tbase *base, int pathfind);
// "Node property" (-1 asks the pathfind, then the node).
void kq_baseed_pathfindnodeproperty(kq_tbase *base, int pathfind, int node);
// A node at the placement point, then its dialog; 0.
int kq_baseed_pathfindinsertnode(kq_tbase *base, int pathfind);
// Flies through the level laying nodes linked both ways: space one,
// Return automatic laying, Backspace a new chain, Escape ends.
void kq_baseed_pathfindeditor(kq_tbase *base, int pathfind);
// The way from a parent node to a target drawn over the level until a
// right click.
void kq_baseed_pathfindtest(kq_tbase *base, int pathfind);

// ---- models, skins and clips ----

// Model -1 asks with the sorted chooser ("Select model"); a cancel, a null
// base or an index naming no model ends the tool. Empty file names ask.
// "New_model" appended (even beside one of that name), then its dialog.
int kq_baseed_newmodel(kq_tbase *base);
// With its actors, whose selection cells go; -1 deletes from a list.
int kq_baseed_deletemodel(kq_tbase *base, int model);
// The modal "Model property" dialog; no Cancel.
int kq_baseed_modelproperty(kq_tbase *base, int model);
int kq_baseed_loadmodel(kq_tbase *base, const char *file);
int kq_baseed_savemodel(kq_tbase *base, int model, const char *file);
// One level's scene as a scene file; level -1 asks among those present.
int kq_baseed_exportmodel(kq_tbase *base, int model, int level, const char *file);
int kq_baseed_insertskin(kq_tbase *base, int model, const char *file);
int kq_baseed_insertskinlod(kq_tbase *base, int model, const char *file);
int kq_baseed_deleteskin(kq_tbase *base, int model);
int kq_baseed_deleteskinlod(kq_tbase *base, int model, int level);
// Every object of levels 0 to 2, at the depth "importer_skindepth".
int kq_baseed_weldmodelobject(kq_tbase *base, int model);
int kq_baseed_unweldmodelobject(kq_tbase *base, int model);
// Clips from files until cancelled, each with its group.
int kq_baseed_insertmodelanim(kq_tbase *base, int model);
int kq_baseed_replacemodelanim(kq_tbase *base, int model);
int kq_baseed_deletemodelanim(kq_tbase *base, int model);
int kq_baseed_renamemodelanim(kq_tbase *base, int model);
// The modal "Animation property" dialog over a clip (-1 asks).
int kq_baseed_modelanimproperty(kq_tbase *base, int model, int clip);
int kq_baseed_insertgroupanim(kq_tbase *base, int model);
int kq_baseed_deletegroupanim(kq_tbase *base, int model);

// ---- pathfinds ----

// Pathfind -1 asks with the sorted chooser ("Select pathfind"); a cancel,
// a null base or an index naming none ends the tool.
// Asks "Pathfind name" (preset empty) and appends a new pathfind.
int kq_baseed_pathfindinsert(kq_tbase *base);
int kq_baseed_pathfindrename(kq_tbase *base, int pathfind);
// Its selection cell goes and the later ones step down.
int kq_baseed_pathfinddelete(kq_tbase *base, int pathfind);
int kq_baseed_pathfindload(kq_tbase *base, const char *file);
int kq_baseed_pathfindsave(kq_tbase *base, int pathfind, const char *file);
// Nodes chosen one after the other until cancelled.
int kq_baseed_pathfinddeletenode(kq_tbase *base, int pathfind);
// Pairs linked both ways with the "Link radius" asked; a node and itself
// link nothing. 0 when the parent list, -1 when the target list was
// cancelled.
int kq_baseed_pathfindlinknode(kq_tbase *base, int pathfind);
// A parent's links removed from its list of links, both ways or one way.
int kq_baseed_pathfindunlinknode(kq_tbase *base, int pathfind);
int kq_baseed_pathfindunlinksinglenode(kq_tbase *base, int pathfind);
int kq_baseed_pathfindunlinkall(kq_tbase *base, int pathfind);
// Against the level's world, with the "Collision id" mask asked.
int kq_baseed_pathfindautolink(kq_tbase *base, int pathfind);
int kq_baseed_pathfindtessellate(kq_tbase *base, int pathfind);
int kq_baseed_pathfindcleanup(kq_tbase *base, int pathfind);
int kq_baseed_pathfindbuildway(kq_tbase *base, int pathfind);

// ---- actors, bitmaps and status ----

// Copies of each selected actor (the given one made the selection when it
// is not selected; with none, the user picks one) scattered within the
// radius asked around the cursor, the camera's aim on the world, the floor
// below the camera or the camera; with collisions each is dropped onto the
// world or removed. A copy overlapping another actor is removed. Every
// selected actor gets the number asked for.
int kq_baseed_copymultipleactor(kq_tbase *base, int index);
// The actor's field in the field editor; an empty one is freed.
int kq_baseed_actoreditfield(kq_tbase *base, int index);
// Pictures loaded until cancelled, each a bitmap of the level.
int kq_baseed_insertbitmap(kq_tbase *base);
int kq_baseed_editbitmap(kq_tbase *base, int index);
// Bitmaps chosen one after the other; -1 when cancelled.
int kq_baseed_deletebitmap(kq_tbase *base);
// The level's report, then the console window.
int kq_baseed_printstatus(kq_tbase *base);
// The level's camera becomes the editor camera.
int kq_baseed_aquirecamera(kq_tbase *base);
// "tolvenar_viewmode" steps 0, 1, 2, 0.
int kq_baseed_changeview();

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

// ---- the scene and the world edited alone: their files ----

// A scene format's reader (null when unreadable) and writer (0 when
// written), lent by the importer for the extensions it knows.
typedef kq_tscn3d *(*kq_tbaseedscn3dread)(const char *path);
typedef int (*kq_tbaseedscn3dwrite)(kq_tscn3d *scene, const char *path);
// Only the directions the extension is offered in are taken; -1 for an
// extension outside the table.
int kq_baseed_setscn3dformat(const char *extension, kq_tbaseedscn3dread read, kq_tbaseedscn3dwrite write);
// The outside formats' table as one lookup, lent by the converter: the
// reader and writer of an extension, null when it has none built. Rows the
// setter above left empty ask it; unset, they have no reader or writer.
typedef int (*kq_tbaseedscn3dlookup)(const char *extension, kq_tbaseedscn3dread *read,
                                     kq_tbaseedscn3dwrite *write);
void kq_baseed_setscn3dlookup(kq_tbaseedscn3dlookup lookup);
// The scene of the file by its extension (any case); a merge tries the
// engine's reader on an extension no one claims, a load gives none.
kq_tscn3d *kq_baseed_readscn3d(const char *path, int merge);
// The chooser comes first: a cancel gives the current one back with its
// name; a chosen file releases it, then reads and keeps the path even when
// nothing came back. The texture cache is on after each.
kq_tscn3d *kq_baseed_loadscn3d(kq_tscn3d *current);
kq_tworld3d *kq_baseed_loadworld3d(kq_tworld3d *current);
// Appends a chosen file's objects and materials; unused materials go.
int kq_baseed_mergescn3d(kq_tscn3d *scene);
// Save as names the file first; save without a file of content runs save
// as, else backs the file up and writes it. An extension without a writer
// is said in red on the console, nothing backed up or written.
int kq_baseed_saveasscn3d(kq_tscn3d *scene);
int kq_baseed_savescn3d(kq_tscn3d *scene);
int kq_baseed_saveasworld3d(kq_tworld3d *world);
int kq_baseed_saveworld3d(kq_tworld3d *world);
// Releases and forgets the name; the texture cache goes off (for a scene
// even when none is given).
int kq_baseed_closescn3d(kq_tscn3d *scene);
int kq_baseed_closeworld3d(kq_tworld3d *world);
// The user block of a chosen world file copied into the world, its
// geometry untouched.
int kq_baseed_mergeworld3duserdata(kq_tworld3d *world);
// The old helper model goes; a chosen scene file (or none) replaces it.
int kq_baseed_loadhelpermodel();
int kq_baseed_setbasefilename(const char *path);

// ---- tools on the scene edited alone: 0, nothing for a null scene ----

// Materials are picked by bitmap name. Replace with -1 asks which one for
// each picture until the picture loader is cancelled; another index takes
// one picture. Insert adds each picture (one of a bitmap's name replaces it).
int kq_baseed_scn3dtexturereplace(kq_tscn3d *scene, int index);
int kq_baseed_scn3dtexturedelete(kq_tscn3d *scene);
int kq_baseed_scn3dtextureinsert(kq_tscn3d *scene);
int kq_baseed_scn3dtextureproperty(kq_tscn3d *scene);
// The create dialogs; the object is made at the editor camera when the
// window closes, "Two sided" making its faces double-sided.
int kq_baseed_scn3dobj3dcreatesphere(kq_tscn3d *scene);
int kq_baseed_scn3dobj3dcreatebox(kq_tscn3d *scene);
// The render geometry rebuilt in the mode picked from the list.
int kq_baseed_scn3dgenerategeom(kq_tscn3d *scene);
int kq_baseed_generateworld3dgeom(kq_tworld3d *world);
int kq_baseed_scn3dngonify(kq_tscn3d *scene);
int kq_baseed_scn3dtrianglify(kq_tscn3d *scene);
int kq_baseed_scn3dweld(kq_tscn3d *scene);
// "x,y,z" factors; a missing one is 0.
int kq_baseed_scn3dscale(kq_tscn3d *scene);
// Down to the asked face count, from the total of every object.
int kq_baseed_scn3doptimizeface(kq_tscn3d *scene);
int kq_baseed_scn3dinsertoctree(kq_tscn3d *scene);
int kq_baseed_scn3ddeleteoctree(kq_tscn3d *scene);
int kq_baseed_scn3dclearlight(kq_tscn3d *scene);
int kq_baseed_scn3dsmoothlight(kq_tscn3d *scene);
int kq_baseed_scn3daddomni(kq_tscn3d *scene);
int kq_baseed_scn3dmulambient(kq_tscn3d *scene);
int kq_baseed_scn3daddambient(kq_tscn3d *scene);
// The file's keys after the scene's own; an empty path asks.
int kq_baseed_scn3dinsertanim(kq_tscn3d *scene, const char *path);
// Keys first to last go; last below first removes none.
int kq_baseed_scn3dkillframe(kq_tscn3d *scene);
int kq_baseed_scn3ddeletecamera(kq_tscn3d *scene);
int kq_baseed_scn3dinsertcamera(kq_tscn3d *scene);
int kq_baseed_scn3dsetname(kq_tscn3d *scene);
// The editor camera into the level's camera.
int kq_baseed_updatecamera(kq_tbase *level);

// ---- the test viewers: the whole screen until Escape is typed ----

// Fly, walk and orbit (Tab) with the mouse, "+" and "-" for the speed; the
// editor camera and speed stay where the run left them. 0.
int kq_baseed_testscn3d(kq_tscn3d *scene);
int kq_baseed_testworld3d(kq_tworld3d *world);

// ---- navigation, the test run and the fly-through ----

// Flight, walk with collision and orbit (Tab) around the level's camera
// (without a level the editor camera over the world, else the scene) with
// the mouse, "+" and "-" for the speed, drawn in the editor view until
// Escape is typed. 0.
int kq_baseed_move(kq_tbase *base);
// The level run as a game with its scripts until it quits or Escape is
// held; the editor steers the camera unless the level has a script class
// "base". Nothing for a null level or one without a world. 0.
int kq_baseed_test(kq_tbase *base);
// The level shown full screen, nothing run, while the editor camera flies
// through it until Escape is typed; install 0 when the caller installed it.
// A null level runs the world's viewer, else the scene's. 0.
int kq_baseed_fastview(kq_tbase *base, int install);

// ---- the mouse over the view ----

// Once a frame while the view is shown: a middle press navigates, a left
// press on an axis handle of the selection drags it, a left or right
// press places the 3D cursor (a left one on a scene alone also selects the
// object hit) and a right one then opens the view's menu. 0 when the mouse
// is outside the view or nothing was pressed, else 1 (redraw).
int kq_baseed_updatecursorpos(kq_tbase *base);
// The selection dragged along axis (0 x, 1 y, 2 z) by the mouse's motion
// while the left button stays down; paths and pathfinds by the horizontal
// motion alone.
void kq_baseed_moveselected(int axis);
// The scene object at index (made the only selection), or with -1 the
// selected scene objects, dragged with the middle button along the axis
// that "x", "y" and "z" choose and each release advances, the camera
// steered meanwhile, until Escape. Nothing for null. 0.
int kq_baseed_scn3dobj3dmove(kq_tscn3d *scene, int index);

// ---- the frame renderer and the camera recorder ----

// Each frame of a flight through the scene as a numbered ".bvf" picture
// (the chosen name less "0000.bvf", 4 digits), the scene clock f ms a frame
// from 0, until frame 9999 or Escape.
int kq_baseed_scn3drender(kq_tscn3d *scene);
// A flight until Escape becomes the scene's camera animation, a key each
// 8 ms.
int kq_baseed_scn3drecordcamera(kq_tscn3d *scene);

#endif
