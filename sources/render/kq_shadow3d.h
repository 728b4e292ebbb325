#ifndef KQ_SHADOW3D_H
#define KQ_SHADOW3D_H

// Planar shadows: the faces of scene objects projected from a point light
// onto a plane and queued as immediate polygons through one shadow channel.
// Drawing thread only, between the begin and end of a 3D frame.

#include <cstdint>

#include "kq_math.h"
#include "kq_scn3d.h"

// The shadow parameters, all zero until set.
struct kq_tshadow3d {
    float precision; // the lift off the plane along its normal, 0 .. below 32768
    int32_t collisionid; // kept for callers; the projections do not read it
    int32_t alpha, red, green, blue; // 0 .. 255 each
    int32_t material;
    int32_t render; // shader type of the shadow channel
};
extern kq_tshadow3d ptr_tshadow3d;

constexpr float kq_shadow3d_precisionlimit = 32768.0f;

float kq_shadow3d_getprecision();
// A value outside 0 .. below 32768 (or NaN) leaves the precision as it is.
void kq_shadow3d_setprecision(float precision);
int kq_shadow3d_getcollisionid();
void kq_shadow3d_setcollisionid(int id);
int kq_shadow3d_getmaterial();
void kq_shadow3d_setmaterial(int material);
int kq_shadow3d_getrender();
void kq_shadow3d_setrender(int render);
// Null pointers are skipped.
void kq_shadow3d_getcolor(int *alpha, int *red, int *green, int *blue);
// Each value clamped to 0 .. 255.
void kq_shadow3d_setcolor(int alpha, int red, int green, int blue);

// The shadows of every object of the scene not hidden, from its camera-frame
// points (posdst, sphereposdst, pointdst3d), onto the plane through
// (planex, planey, planez) with normal (normalx, normaly, normalz), cast by
// the light at (lightx, lighty, lightz) reaching radius. A null scene or
// matrix draws nothing.
void kq_shadow3d_projectdst(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, kq_tscn3d *scn3d,
                            float planex, float planey, float planez, float normalx, float normaly, float normalz,
                            float lightx, float lighty, float lightz, float radius);
// The shadow of one object, hidden or not, from its source points moved by
// its position. A null scene or matrix, or an index outside the scene's
// objects, draws nothing.
void kq_shadow3d_projectsrc(float camerax, float cameray, float cameraz, const kq_tmatrix *matrix, int index,
                            kq_tscn3d *scn3d, float planex, float planey, float planez, float normalx, float normaly,
                            float normalz, float lightx, float lighty, float lightz, float radius);

#endif
