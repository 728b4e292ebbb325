#ifndef KQ_AUTOMAT_LOCAL_H
#define KQ_AUTOMAT_LOCAL_H

// Building blocks shared by the automat's units: random draws, the frame
// time, sounds, the sight test and the chase steps.

#include "kq_automat.h"
#include "kq_base.h"
#include "kq_pathfind.h"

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

// ---- ways over a pathfind: the chase's (the automat's own) and a move
// order's (the one it names) ----

// The goal y turned toward the node.
void goaltowardnode(kq_tautomat *automat, kq_tpathfind *pathfind, int node);
// The node after the way node on the way to the destination; -1 none.
int nextwaynode(const kq_tautomat *automat, kq_tpathfind *pathfind);
// The node being walked to: the way's first, or the one after the way node.
int nodeinwork(const kq_tautomat *automat, kq_tpathfind *pathfind);
// The nodes nearest the goal and the start, when they differ and their
// distances sum below limit; false leaves the automat as it was.
bool findway(kq_tautomat *automat, kq_tpathfind *pathfind, const float goal[3], const float start[3], float limit,
             int *destination, int *way);
// The way taken: its first node pending, the goal turned toward it.
void beginway(kq_tautomat *automat, kq_tpathfind *pathfind, int destination, int way);
// The last step passed within the node's radius.
bool nodereached(const kq_tautomat *automat, kq_tpathfind *pathfind, int node);
// Past a way node: the first one clears its pending flag, a later one
// becomes the way node; the goal turns toward the next.
void passnode(kq_tautomat *automat, kq_tpathfind *pathfind, int node);

} // namespace kq_automatlocal

#endif
