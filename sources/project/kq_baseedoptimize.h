#ifndef KQ_BASEEDOPTIMIZE_H
#define KQ_BASEEDOPTIMIZE_H

// The "Global Base Optimization" dialog: the level's animations, textures,
// model levels of detail, lights, sector scenes and render geometry
// optimised in one run, in that order, by what its boxes ask. Main thread
// only.

struct kq_tbase;
struct kq_tmodel;
struct kq_tscn3d;

// The option bits and geometry bits the dialog's check boxes share.
constexpr int kq_baseed_optimizeanimbit = 1;
constexpr int kq_baseed_optimizetexturebit = 2;
constexpr int kq_baseed_optimizelodbit = 4;
constexpr int kq_baseed_optimizelightbit = 8;
constexpr int kq_baseed_optimizehidebit = 0x10;
constexpr int kq_baseed_optimizeobjlodbit = 0x20;

// The settings of one run, as the dialog holds them.
struct kq_tbaseedoptimize {
    int options;  // the bits above
    int geometry; // 1 list, 2 fan, 4 strip, 8 fan and strip; at most one
    int minimumframe;
    int texturereduction; // 0 .. 7
    int nblight;
    int lightattenuation; // 1 .. 8
    int sizeratio;
    int explodesize;
    int minimumface;
    int maximumsize;
};
// What a dialog opens with.
kq_tbaseedoptimize kq_baseed_optimizedefaults();

// The operations a run calls, in its order; tests record them.
struct kq_tbaseedoptimizecalls {
    void (*optimizeanim)(kq_tbase *base, int minimum);
    void (*optimizetexture)(kq_tbase *base, int shift, int colours);
    void (*insertskinlod)(kq_tbase *base, kq_tmodel *model, kq_tscn3d *scene);
    void (*optimizelight)(kq_tbase *base, int keep, float divisor);
    void (*optimizescn3d)(kq_tscn3d *scene, int ratio, int explode, int faces, int size, int hideonly);
    int (*generategeom)(kq_tbase *base, int type);
};
// Null puts the level's own operations back.
void kq_baseed_setoptimizecalls(const kq_tbaseedoptimizecalls *calls);

// One "Optimize": each step whose box is on, in the fixed order.
void kq_baseed_optimizerun(kq_tbase *base, const kq_tbaseedoptimize &settings);
// The geometry word after a click on the box of bit: that bit alone, set or
// cleared as the click left it.
int kq_baseed_optimizegeometryclick(int geometry, int bit);

// The modal dialog until "Cancel" or its close box; a null base opens it
// all the same and each step does nothing. -1, the close's result.
int kq_baseed_optimize(kq_tbase *base);

#endif
