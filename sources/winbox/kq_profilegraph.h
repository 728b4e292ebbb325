#ifndef KQ_PROFILEGRAPH_H
#define KQ_PROFILEGRAPH_H

// The profiler's 2D overlay, drawn on the frame buffer with the toolkit's
// font and theme: it stands above the screen and the toolkit, so it lives
// here rather than beside the profiler in core. Its rows are the
// profiler's (kq_profile_getrow), as for every overlay.

// Nothing while disabled; else row i at (2, 2 + 12 i) in font 1 and theme
// colour 4, each over its bars (10 pixels high from x 0, alpha blended):
// timers' shares at alpha 64, the frame-time bar at alpha 128, both scaled
// to the screen's width.
int kq_profile_display2d();

#endif
