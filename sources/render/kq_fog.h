#ifndef KQ_FOG_H
#define KQ_FOG_H

// Fog as stacks of translucent flat layers queued through the immediate
// mode, so the pipeline sorts them with the scene's blended faces. Every
// layer is channel 0 = (material 0, alpha, red, green, blue, flattrans) with
// white vertices, and channel 0 stays set that way. Drawing thread only.

#include "kq_math.h"

// Full-screen layers at increasing depths: layer i has alpha start alpha +
// (i + 1) x alpha step and depth start depth + i x depth step; the first
// alpha above 255 is drawn as 255 and ends the stack.
void kq_fog_display(int layers, int startalpha, int alphastep, int startdepth, int depthstep, int red, int green,
                    int blue);

// Layers across a box centred on the origin of the camera position's
// coordinates, from -h to one step before +h along x, y or z. A null camera
// matrix draws nothing.
void kq_fog_displayboxx(const kq_tmatrix *camera, float camerax, float cameray, float cameraz, float halfx,
                        float halfy, float halfz, int layers, int alpha, int red, int green, int blue);
void kq_fog_displayboxy(const kq_tmatrix *camera, float camerax, float cameray, float cameraz, float halfx,
                        float halfy, float halfz, int layers, int alpha, int red, int green, int blue);
void kq_fog_displayboxz(const kq_tmatrix *camera, float camerax, float cameray, float cameraz, float halfx,
                        float halfy, float halfz, int layers, int alpha, int red, int green, int blue);

// Nested spherical shells from the radius down by radius / layers while the
// shell radius is above 1, each of the given segments (none for 0 or fewer).
// A null camera matrix draws nothing.
void kq_fog_displaysphere(const kq_tmatrix *camera, float camerax, float cameray, float cameraz, float radius,
                          int layers, int alpha, int segments, int red, int green, int blue);

#endif
