// Levels: placing the level's camera behind a point, at a target, or along
// its own axes.
#include "kq_base.h"
#include "kq_math.h"

// Places the level's camera in three ways: behind a followed point, at a position facing a target,
// or by a step along its own axes. The first two overwrite position and angles, while the step
// reads the stored angles and changes only the position, so it depends on one of them or other
// code having set the angles. A null level leaves the camera and the caller's variables untouched.
void kq_base_setcamerafollow(kq_tbase *level, float *x, float *y, float *z, int angx, int angy, int angz,
                             float height, float distance)
{
    if (level == nullptr)
        return;
    level->cameraanglex = angx;
    level->cameraangley = angy;
    level->cameraanglez = angz;
    const float sx = kq_math_getfsin(angx);
    const float cx = kq_math_getfcos(angx);
    const float sy = kq_math_getfsin(angy);
    const float cy = kq_math_getfcos(angy);
    // The three coordinates are inputs here and receive the camera's position at the end. With
    // zero angles, point (0, 0, 0), height 2 and distance 10 the camera lands at (0, 2, 10).
    level->camerax = *x - cx * (sy * distance);
    level->cameray = (height + *y) + sx * distance;
    level->cameraz = *z - cx * ((-distance) * cy);
    *x = level->camerax;
    *y = level->cameray;
    *z = level->cameraz;
}

void kq_base_setcameratarget(kq_tbase *level, float x, float y, float z, float targetx, float targety,
                             float targetz, int *angx, int *angy, int angz)
{
    if (level == nullptr)
        return;
    level->camerax = x;
    level->cameray = y;
    level->cameraz = z;
    // Only the x and y angles follow from the direction to the target; the roll about it cannot,
    // so the caller supplies angz.
    kq_math_vectortoangle(x, y, z, targetx, targety, targetz, &level->cameraanglex, &level->cameraangley);
    *angx = level->cameraanglex;
    *angy = level->cameraangley;
    level->cameraanglez = angz;
}

void kq_base_movecamera(kq_tbase *level, float a, float b, float c)
{
    if (level == nullptr)
        return;
    const float sx = kq_math_getfsin(level->cameraanglex);
    const float cx = kq_math_getfcos(level->cameraanglex);
    const float sy = kq_math_getfsin(level->cameraangley);
    const float cy = kq_math_getfcos(level->cameraangley);
    const float sz = kq_math_getfsin(level->cameraanglez);
    const float cz = kq_math_getfcos(level->cameraanglez);
    // The offsets are turned by the camera's angles and then subtracted. With zero angles this is
    // plain x - a, y - b, z - c, so c = 3 takes a camera at z = 10 to z = 7.
    level->camerax -= (cy * cz * a + ((sx * sy) * cz + cx * sz) * b) + (sx * sz - (cx * sy) * cz) * c;
    level->cameray -= (-cy * sz * a + (cx * cz - (sx * sy) * sz) * b) + (sx * cz + (cx * sy) * sz) * c;
    level->cameraz -= (sy * a - (sx * cy) * b) + (cx * cy) * c;
}
