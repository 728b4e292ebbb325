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

#endif
