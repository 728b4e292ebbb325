#ifndef KQ_TESTPIPELINE_H
#define KQ_TESTPIPELINE_H

#include "kq_eng3d.h"

// The pipeline's unit in the test program, as in the engine: it lends the
// real kernels, the visibility tests and the software textures to the
// modules below it. A test of those modules that counts on them includes
// this.
[[maybe_unused]] static const bool kq_testpipeline_linked = kq_eng3d_isinstalled() >= 0;

#endif
