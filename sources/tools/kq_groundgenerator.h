#ifndef KQ_GROUNDGENERATOR_H
#define KQ_GROUNDGENERATOR_H

// The terrain generator: a height bitmap, a ground bitmap, two optional
// ceiling bitmaps and a list of models, stored as one GRND chunk (".gnd"
// files). Main thread only.

struct kq_tbitmap;
struct kq_tscn3d;
struct kq_txarray;

// Bits of the generator's flags.
constexpr int kq_groundgenerator_flagworld = 1;
// Bits of a model's flags.
constexpr int kq_groundgenerator_modelperpendicular = 1;
constexpr int kq_groundgenerator_modelnooverlap = 2;

constexpr int kq_groundgenerator_newinstances = 500;
constexpr int kq_groundgenerator_minside = 16;
constexpr int kq_groundgenerator_maxside = 1024;
// Ground and ground-ceiling pixels per height pixel.
constexpr int kq_groundgenerator_groundscale = 32;

struct kq_tgroundgenerator {
    kq_tbitmap *height;
    kq_tbitmap *ground;
    kq_tbitmap *heightceiling;
    kq_tbitmap *groundceiling;
    kq_txarray *models; // kq_tgroundmodel cells; null before the first insert
    int flags;
};

struct kq_tgroundmodel {
    kq_tscn3d *scn3d; // owned by the cell
    int instances;
    int anglemax;  // kept and edited only
    int flags;
    int anglestep; // kept and edited only
    float radius;  // footprint of the overlap pass
};

extern kq_tgroundgenerator ptr_tgroundgenerator;

void kq_groundgenerator_install();
void kq_groundgenerator_uninstall();
// Frees the bitmaps, the models' scenes and the list; the flags stay.
void kq_groundgenerator_free();
int kq_groundgenerator_getflag();
void kq_groundgenerator_setflag(int flags);

kq_tbitmap *kq_groundgenerator_getbitmapheight();
kq_tbitmap *kq_groundgenerator_getbitmapground();
kq_tbitmap *kq_groundgenerator_getbitmapheightceiling();
kq_tbitmap *kq_groundgenerator_getbitmapgroundceiling();
// The setters own what they store and never free what they replace; a
// refused bitmap (null result) stays the caller's. Null clears; the three
// below then give an empty record that is not null and never to be freed.
void kq_groundgenerator_setbitmapheight(kq_tbitmap *bitmap);
kq_tbitmap *kq_groundgenerator_setbitmapground(kq_tbitmap *bitmap);
kq_tbitmap *kq_groundgenerator_setbitmapgroundceiling(kq_tbitmap *bitmap);
kq_tbitmap *kq_groundgenerator_setbitmapheightceiling(kq_tbitmap *bitmap);
// The smallest power of two from 16 not below side, at most 1024.
int kq_groundgenerator_roundside(int side);

// Model list; an index outside it reads 0 or null and writes nothing.
int kq_groundgenerator_getnbmodel();
kq_tgroundmodel *kq_groundgenerator_insertmodel();
int kq_groundgenerator_deletemodel(int index);
kq_tgroundmodel *kq_groundgenerator_getmodel(int index);
kq_tscn3d *kq_groundgenerator_getmodelscn3d(int index);
void kq_groundgenerator_setmodelscn3d(int index, kq_tscn3d *scn3d);
int kq_groundgenerator_getnbmodelinstance(int index);
void kq_groundgenerator_setnbmodelinstance(int index, int n);
int kq_groundgenerator_getmodelflag(int index);
void kq_groundgenerator_setmodelflag(int index, int flags);
float kq_groundgenerator_getmodelradius(int index);
// The radius of the cell's scene and flags (0 without a scene).
void kq_groundgenerator_calculatemodelradius(kq_tgroundmodel *model);

// ---- scene generation ----

// One placement while a scene is generated.
struct kq_tgroundinstance {
    int model; // index of the model cell
    float x, y, z;
    int anglex, angley, anglez; // 8192 a turn
    float normalx, normaly, normalz;
};

// Cells of the generated geometry from 128 on: cells << 24 no longer fits
// an int there, so the draw is scaled from 2^24 steps instead.
constexpr int kq_groundgenerator_widedraw = 128;

// A new scene of the state's geometry ("World": floor tiles, ceilings and
// walls; else a height field with its ceiling) with the models scattered
// over it; the caller owns it. Null without a height bitmap, the state
// then left as it is.
kq_tscn3d *kq_groundgenerator_generatescn3d();
// The vertical casts of the placement pass: the scene's faces sorted into
// copies of one cell each (x from 0, z from 0, or to 0 in world mode), so
// that a cast walks only the faces near its place. A cast gives what
// kq_scn3d_testcol3dcylindersrc(scn3d, 0, x, 5000, z, 1.0, ...) towards
// y -5000 gives, hit and normal. Null when a face has more corners than a
// face stream holds.
struct kq_tgroundcastgrid;
kq_tgroundcastgrid *kq_groundgenerator_newcastgrid(kq_tscn3d *scn3d, int cx, int cy, int world);
int kq_groundgenerator_castgrid(kq_tgroundcastgrid *grid, float x, float z, float *hitx, float *hity, float *hitz,
                                float *normalx, float *normaly, float *normalz);
void kq_groundgenerator_freecastgrid(kq_tgroundcastgrid *grid);
// A random place along a side of cells cells: 0 to cells x 4096 units.
float kq_groundgenerator_drawposition(int cells);
// The overlap pass over kq_tgroundinstance cells: a cell goes when a later
// one stands closer than the sum of their models' radii, so the last of
// every such group stays. The first finds the later neighbours through a
// grid; the second compares each cell with every later one in list order
// until the first overlap.
void kq_groundgenerator_removeoverlap(kq_txarray *instances);
void kq_groundgenerator_removeoverlapinorder(kq_txarray *instances);

// The GRND chunk at the file's position, and its reader from offset
// within size bytes (the state is freed first, unless GRND is absent).
void kq_groundgenerator_savechunck(int handle);
void kq_groundgenerator_loadchunck(int handle, int size, int offset);
// 0 when saved, -1 when the old file was kept.
int kq_groundgenerator_save(const char *name);
// A missing or empty file leaves the state untouched.
void kq_groundgenerator_load(const char *name);

// ---- the window ----

// The "Model property" dialog on cell index; nothing without the cell.
void kq_groundgenerator_editmodel(int index);
// The modal "Ground generator" window: its pictures edited in the paint
// tool, its result made the base editor's scene. The state is freed when it
// closes (the flags stay).
void kq_groundgenerator_launch();
// What the program lends the application below: the install at its start,
// at its end the generator freed and uninstalled, the "gnd" files of the
// command line.
void kq_groundgenerator_lend();

#endif
