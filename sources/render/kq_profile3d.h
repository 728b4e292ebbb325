#ifndef KQ_PROFILE3D_H
#define KQ_PROFILE3D_H

// The profiler's overlays in the 3D view, drawn by the pipeline's flush:
// they draw with the renderer, so they live beside it rather than with the
// profiler in core. Their rows are the profiler's (kq_profile_getrow), as
// for every overlay. Each does nothing while the profiler is disabled.

// Inside an open frame: row i in the first material font (types 2, 3) at
// y = i x its screen height, in white, over bars as translucent flat
// sprites one unit lower than a line, scaled to 256 render units. Without a
// material font nothing is queued.
int kq_profile_display3d();
// Straight into the frame buffer: each row over its bars (10 pixels high
// from the clip rectangle's left, alpha 128, scaled to its width), printed
// as a debug print line.
int kq_profile_fastdisplay3d();

#endif
