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

// The GRND chunk at the file's position, and its reader from offset
// within size bytes (the state is freed first, unless GRND is absent).
void kq_groundgenerator_savechunck(int handle);
void kq_groundgenerator_loadchunck(int handle, int size, int offset);
// 0 when saved, -1 when the old file was kept.
int kq_groundgenerator_save(const char *name);
// A missing or empty file leaves the state untouched.
void kq_groundgenerator_load(const char *name);

#endif
