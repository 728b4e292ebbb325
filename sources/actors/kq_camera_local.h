#ifndef KQ_CAMERA_LOCAL_H
#define KQ_CAMERA_LOCAL_H

// What the camera's manage and its message queue share; the camera is
// installed whenever these run.

struct kq_tactor;

// The message step of manage, from the old position of this frame.
void kq_camera_managemessage(const float old[3]);
// Messages of an actor about to be freed read it as none from then on.
void kq_camera_forgetmessageactor(kq_tactor *actor);

// Smoothing shared by manage and the message step.
void kq_camera_smoothpos(const float old[3], const float target[3], float out[3]);
void kq_camera_smoothang(const int target[3]);

#endif
