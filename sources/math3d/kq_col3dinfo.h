#ifndef KQ_COL3DINFO_H
#define KQ_COL3DINFO_H

// The last hit of any collision test, kept here, below the 3D pipeline
// that reads it, because the collision mesh and the scenes write it. Each
// test writes only its own fields; the others keep earlier hits' values.

#include <cstdint>

// Kinds of hit.
constexpr int32_t kq_col3d_typeworld = 1;
constexpr int32_t kq_col3d_typeeventbox = 2;
constexpr int32_t kq_col3d_typepath = 3;
constexpr int32_t kq_col3d_typeactor = 4;
constexpr int32_t kq_col3d_typeactormodel = 5;
constexpr int32_t kq_col3d_typescene = 6;
constexpr int32_t kq_col3d_typemesh = 7;

struct kq_teng3dcol3dinfo {
    int32_t type;
    int32_t actor;
    int32_t eventbox;
    int32_t sector;
    int32_t obj3d;
    int32_t face;
    float posx, posy, posz;
    float normx, normy, normz;
};
static_assert(sizeof(kq_teng3dcol3dinfo) == 48);

// Zero until a test writes it.
extern kq_teng3dcol3dinfo ptr_teng3dcol3dinfo;
kq_teng3dcol3dinfo *kq_col3dinfo_get();

#endif
