#ifndef KQ_ENG3D_LOCAL_H
#define KQ_ENG3D_LOCAL_H

// Shared by the pipeline's units.

// Each pool that ran out last frame grows by a quarter, within its limit.
void kq_eng3d_growpools();

// Shader types 7 .. 11 and from 19 on modulate the vertex colour.
inline bool kq_eng3d_isgouraud(int type)
{
    return (type >= 7 && type <= 11) || type >= 19;
}

#endif
