#ifndef KQ_ENG3D_LOCAL_H
#define KQ_ENG3D_LOCAL_H

// Shared by the pipeline's install unit and its frame cycle.

// Each pool that ran out last frame grows by a quarter, within its limit.
void kq_eng3d_growpools();

#endif
