#ifndef KQ_AUTOMAT_LOCAL_H
#define KQ_AUTOMAT_LOCAL_H

// Building blocks shared by the automat's units: random draws, the frame
// time, sounds, the sight test and the chase steps.

#include "kq_automat.h"
#include "kq_base.h"

namespace kq_automatlocal {

constexpr char source[] = "sources/kq_automat";
constexpr const char *notinstalled = kq_base_notinstalled;

// A fresh 31-bit draw.
int draw();
int frametime();
// True with a chance of about t / 2^(31 - shift) this frame.
bool chance(int shift);
bool chance(int r, int shift);
void playsound(kq_tautomat *automat, int sound);
// 1 when the line from the eyes to the target's eyes is clear.
bool sightclear(kq_tautomat *automat);
bool aggressive(const kq_tautomat *automat);
// The wait slot (waitweapon when armed), and the walk slot likewise.
void waitanim(kq_tautomat *automat);
void walkanim(kq_tautomat *automat);
// The chase animation; run selects the run family.
void chaseanim(kq_tautomat *automat, bool run);
void chaseattack(kq_tautomat *automat);
void chasemove(kq_tautomat *automat, float speed);
// runlimit <= targetdistance3d.
bool far(const kq_tautomat *automat);
int turnstep(const kq_tautomat *automat);
// Fires the current weapon at the target from the actor's position.
void fireattarget(kq_tautomat *automat);
// The goal y turned away, as a fleeing automat does.
void turnaway(kq_tautomat *automat);
// An angle toward a point, as the way searches measure it.
int angletoward(const kq_tautomat *automat, float x, float z);

} // namespace kq_automatlocal

#endif
