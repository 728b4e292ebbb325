#ifndef KQ_VIEW3D_H
#define KQ_VIEW3D_H

// The 3D pipeline's view and state, kept here below the pipeline because
// the math projections, the objects and the scenes read them. The pipeline
// writes them at install, at each frame and through its setters.

#include <cstdint>

struct kq_teng3dview {
    int32_t installed; // 1 while installed
    uint32_t flags;    // kq_eng3d_flag* bits
    // The position tolerance of welding, snapping and merging; the options
    // keep it in 1/256 units under "importer_weldingsize".
    float weldingsize = 1.0f;
    // The clip rectangle, inclusive, in screen pixels, and as floats with
    // one past the right and bottom edges.
    int32_t clipxmin;
    float clipleft;
    int32_t clipxmax;
    float clipright;
    int32_t clipymin;
    float cliptop;
    int32_t clipymax;
    float clipbottom;
    // The far clipping depth in camera units.
    int32_t farz;
    float farzf;
    // Screen position of the optical axis.
    float centrex;
    float centrey;
    int32_t fov;      // vertical field of view in angle units
    float genericfov; // projection factor: x / (z x factor) + centre x
};

// All zero but the welding distance until the pipeline installs.
extern constinit kq_teng3dview ptr_teng3dview;

#endif
