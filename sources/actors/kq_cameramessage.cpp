// The game camera's message queue: pushes, kills and the step that plays
// the oldest message each frame.
#include <algorithm>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_camera.h"
#include "kq_camera_local.h"
#include "kq_driver.h"
#include "kq_math.h"
#include "kq_path.h"
#include "kq_xarray.h"

namespace {

// Scripted camera moves wait in a queue, and one of them is played per frame. A push puts its cell
// at the front of the list, while currentmessage marks the oldest cell, the one being played. Each
// frame kq_camera_managemessage has step compute an unsmoothed placement in messagepos and
// messageang from the start placement and the elapsed time, then smooths it into the level's
// camera. When a message ends, its cell is dropped and its final placement becomes the start of
// the next one. All of this state lives in ptr_tcamera, and without a camera the functions do
// nothing or report an empty queue.
constexpr char kq_camera_source[] = "kq_camera";

// A cleared cell at the front; the first of an empty queue starts from the
// level camera's placement.
kq_tcameramessage *push(int type)
{
    kq_tcamera *c = ptr_tcamera;
    if (c == nullptr)
        return nullptr;
    auto *m = static_cast<kq_tcameramessage *>(kq_xarray_insertcellfirstdebug(c->message, kq_camera_source, __LINE__));
    if (m == nullptr)
        return nullptr;
    m->type = type;
    // The start placement is taken at push time, not when the message first plays: if the camera
    // moves between this push and the next step, the move still begins from the place read here.
    // Later pushes leave it alone, because the end of the message before them sets their start.
    if (c->currentmessage == nullptr) {
        c->currentmessage = m;
        kq_base_getcamerapos(c->level, &c->startpos[0], &c->startpos[1], &c->startpos[2]);
        kq_base_getcameraang(c->level, &c->startang[0], &c->startang[1], &c->startang[2]);
        std::copy_n(c->startpos, 3, c->messagepos);
        std::copy_n(c->startang, 3, c->messageang);
        c->elapsed = 0.0f;
    }
    return m;
}

void setpos(kq_tcameramessage *m, float x, float y, float z)
{
    m->pos[0] = x;
    m->pos[1] = y;
    m->pos[2] = z;
}

void setang(kq_tcameramessage *m, int x, int y, int z)
{
    m->ang[0] = x;
    m->ang[1] = y;
    m->ang[2] = z;
}

void settarget(kq_tcameramessage *m, float x, float y, float z)
{
    m->target[0] = x;
    m->target[1] = y;
    m->target[2] = z;
}

// The current message's cell goes; the one pushed after it plays next.
void dropcurrent(kq_tcamera *c)
{
    // The neighbour has to be read before the delete, since it is found through the cell that is
    // about to go.
    kq_tcameramessage *next = static_cast<kq_tcameramessage *>(kq_xarray_getlastcell(c->message, c->currentmessage));
    kq_xarray_deletecurrentcelldebug(c->message, c->currentmessage, kq_camera_source, __LINE__);
    c->currentmessage = next;
    // Time left over from the old message is not carried into the next one, which starts counting
    // from zero.
    c->elapsed = 0.0f;
}

void lookat(kq_tcamera *c, const float target[3])
{
    kq_math_vectortoangle(c->messagepos[0], c->messagepos[1], c->messagepos[2], target[0], target[1], target[2],
                          &c->messageang[0], &c->messageang[1]);
    // The direction yields two angles, so the third is set to zero and the view carries no roll
    // from an earlier message.
    c->messageang[2] = 0;
}

// E toward T and M from S toward the destination and the goal angles
// (null: left as they are); true once E has reached T.
bool interpolate(kq_tcamera *c, int time, int frame, const float *dest, const int *goal)
{
    const float t0 = static_cast<float>(time);
    // Capping at the full time keeps a long frame from overshooting: with time 1000, elapsed 992
    // and a frame of 16, the sum 1008 becomes 1000 and t is exactly 1.
    c->elapsed = std::min(c->elapsed + static_cast<float>(frame), t0);
    // A time of zero or less skips the division and jumps to the goal; the capped elapsed then
    // equals t0, so the message ends in the same frame. Otherwise, with time 1000 and elapsed 250,
    // t is 0.25 and a move from 0 to 80 stands at 20.
    const float t = time <= 0 ? 1.0f : c->elapsed / t0;
    if (dest != nullptr)
        for (int k = 0; k < 3; k++)
            c->messagepos[k] = c->startpos[k] + (dest[k] - c->startpos[k]) * t;
    if (goal != nullptr)
        for (int k = 0; k < 3; k++) {
            // Local copies are used because the preparation takes both angles by pointer; startang
            // and the message's goal must stay intact for the following frames.
            int s = c->startang[k];
            int g = goal[k];
            kq_math_prepinterpolang(&s, &g);
            c->messageang[k] = static_cast<int>(static_cast<float>(s) + static_cast<float>(g - s) * t);
        }
    return c->elapsed >= t0;
}

// Rides the path: M at the elapsed count, the target a frame further on
// (read from the path for freepath, an actor for actorpath).
bool ridepath(kq_tcamera *c, kq_tcameramessage *m, int frame)
{
    // Receives the path's own angles, which are not used: the view comes from the target through
    // lookat.
    int a[3];
    kq_path_setcount(m->path, c->elapsed);
    kq_path_getcurrentkey(m->path, &c->messagepos[0], &c->messagepos[1], &c->messagepos[2], &a[0], &a[1], &a[2]);
    c->elapsed += static_cast<float>(frame);
    kq_path_setcount(m->path, c->elapsed);
    if (m->type == kq_camera_messagetypefreepath)
        kq_path_getcurrentkey(m->path, &m->target[0], &m->target[1], &m->target[2], &a[0], &a[1], &a[2]);
    else if (m->type == kq_camera_messagetypeactorpath)
        kq_actor_getpos(m->actor, &m->target[0], &m->target[1], &m->target[2]);
    lookat(c, m->target);
    // Reaching the maximum exactly does not end the ride; it must be passed. With a maximum of
    // 100, elapsed 96 and a frame of 16, the position is read at 96, the target at 112, and the
    // message ends.
    return c->elapsed > kq_path_getmaxcount(m->path, 0);
}

// Holds the camera at the start placement for messages that do not move it. After a kill,
// messagepos may still hold a point halfway through the dropped move, so it is written anew.
void stay(kq_tcamera *c)
{
    std::copy_n(c->startpos, 3, c->messagepos);
    std::copy_n(c->startang, 3, c->messageang);
}

// M for this frame; true when the message ends.
bool step(kq_tcamera *c, kq_tcameramessage *m, int frame)
{
    switch (m->type) {
    case kq_camera_messagetypesetcurrent:
        std::copy_n(m->pos, 3, c->messagepos);
        std::copy_n(m->ang, 3, c->messageang);
        std::copy_n(m->pos, 3, c->startpos);
        std::copy_n(m->ang, 3, c->startang);
        return true;
    case kq_camera_messagetyperotate:
        return interpolate(c, m->time, frame, nullptr, m->ang);
    case kq_camera_messagetypefreeinterpolate: {
        const bool end = interpolate(c, m->time, frame, m->pos, nullptr);
        // Runs after interpolate because the direction is measured from the messagepos just
        // computed; the camera faces the point it is travelling to.
        lookat(c, m->pos);
        return end;
    }
    case kq_camera_messagetypeactorinterpolate:
        // Read again each frame so that the view tracks a moving actor; the rest is the same as
        // for a fixed target.
        kq_actor_getpos(m->actor, &m->target[0], &m->target[1], &m->target[2]);
        [[fallthrough]];
    case kq_camera_messagetypetargetinterpolate: {
        const bool end = interpolate(c, m->time, frame, m->pos, nullptr);
        lookat(c, m->target);
        return end;
    }
    case kq_camera_messagetyperotateinterpolate:
        return interpolate(c, m->time, frame, m->pos, m->ang);
    case kq_camera_messagetypefreepath:
    case kq_camera_messagetypetargetpath:
    case kq_camera_messagetypeactorpath:
        return ridepath(c, m, frame);
    case kq_camera_messagetypewait:
        stay(c);
        // Elapsed is left untouched here, so the wait holds until a kill removes it. With time 100
        // and frames of 16, the wait below ends on the seventh frame, at 112.
        if (m->time < 1)
            return false;
        c->elapsed += static_cast<float>(frame);
        return c->elapsed >= static_cast<float>(m->time);
    case kq_camera_messagetypeshock:
        stay(c);
        kq_camera_shock(m->shockpower, m->shockattenuation, m->shockcorrection);
        return true;
    case kq_camera_messagetypereturn:
        // Back toward where this frame's following put the camera.
        kq_base_getcamerapos(c->level, &m->pos[0], &m->pos[1], &m->pos[2]);
        // The goal is refreshed each frame while the start stays fixed, so at t = 1 the camera
        // meets the followed placement even if that moved during the return. The message's own pos
        // and ang serve as storage.
        kq_base_getcameraang(c->level, &m->ang[0], &m->ang[1], &m->ang[2]);
        return interpolate(c, m->time, frame, m->pos, m->ang);
    case kq_camera_messagetypelockbase:
        stay(c);
        kq_base_lock(c->level);
        return true;
    case kq_camera_messagetypeunlockbase:
        stay(c);
        kq_base_unlock(c->level);
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- the step ----

void kq_camera_managemessage(const float old[3])
{
    kq_tcamera *c = ptr_tcamera;
    if (c == nullptr || c->currentmessage == nullptr)
        return;
    // The step must come before the level's camera is written below, because a return message
    // reads the followed placement from the level.
    const bool end = step(c, c->currentmessage, kq_driver_gettimer());
    float p[3];
    kq_camera_smoothpos(old, c->messagepos, p);
    kq_base_setcamerapos(c->level, p[0], p[1], p[2]);
    // Angles are smoothed from the state kept in currentang, so unlike the position they need no
    // old value passed in.
    kq_camera_smoothang(c->messageang);
    kq_base_setcameraang(c->level, c->currentang[0], c->currentang[1], c->currentang[2]);
    if (!end)
        return;
    // Dropping comes after the placement is written, so a message that ends at once still shows
    // for its frame. One message at most is played per call: a setcurrent followed by a lockbase
    // takes two frames. The next start is the unsmoothed placement, so smoothing lag does not
    // build up from move to move.
    dropcurrent(c);
    std::copy_n(c->messagepos, 3, c->startpos);
    std::copy_n(c->messageang, 3, c->startang);
}

void kq_camera_forgetmessageactor(kq_tactor *actor)
{
    kq_tcamera *c = ptr_tcamera;
    if (c == nullptr)
        return;
    // The whole queue is walked because several messages may hold the same actor. Their cells stay
    // queued, with the pointer cleared.
    for (void *cell = kq_xarray_getcellfirst(c->message, 0); cell != nullptr;
         cell = kq_xarray_getnextcell(c->message, cell)) {
        auto *m = static_cast<kq_tcameramessage *>(cell);
        if (m->actor == actor)
            m->actor = nullptr;
    }
}

// ---- pushes ----

void kq_camera_pushmessagesetcurrent(float posx, float posy, float posz, int angx, int angy, int angz)
{
    if (kq_tcameramessage *m = push(kq_camera_messagetypesetcurrent)) {
        setpos(m, posx, posy, posz);
        setang(m, angx, angy, angz);
    }
}

void kq_camera_pushmessagerotate(int angx, int angy, int angz, int time)
{
    if (kq_tcameramessage *m = push(kq_camera_messagetyperotate)) {
        setang(m, angx, angy, angz);
        m->time = time;
    }
}

void kq_camera_pushmessagefreeinterpolate(float posx, float posy, float posz, int time)
{
    if (kq_tcameramessage *m = push(kq_camera_messagetypefreeinterpolate)) {
        setpos(m, posx, posy, posz);
        m->time = time;
    }
}

void kq_camera_pushmessagetargetinterpolate(float posx, float posy, float posz, float targetx, float targety,
                                            float targetz, int time)
{
    if (kq_tcameramessage *m = push(kq_camera_messagetypetargetinterpolate)) {
        setpos(m, posx, posy, posz);
        settarget(m, targetx, targety, targetz);
        m->time = time;
    }
}

void kq_camera_pushmessageactorinterpolate(float posx, float posy, float posz, kq_tactor *actor, int time)
{
    if (kq_tcameramessage *m = push(kq_camera_messagetypeactorinterpolate)) {
        setpos(m, posx, posy, posz);
        m->actor = actor;
        m->time = time;
    }
}

void kq_camera_pushmessagerotateinterpolate(float posx, float posy, float posz, int angx, int angy, int angz,
                                            int time)
{
    if (kq_tcameramessage *m = push(kq_camera_messagetyperotateinterpolate)) {
        setpos(m, posx, posy, posz);
        setang(m, angx, angy, angz);
        m->time = time;
    }
}

void kq_camera_pushmessagefreepath(kq_tpath *path)
{
    // Refused before push, so no cell is queued and no start placement is taken. The path is kept
    // as a pointer and read on each frame of the ride, so it must outlive the message.
    if (path == nullptr)
        return;
    if (kq_tcameramessage *m = push(kq_camera_messagetypefreepath))
        m->path = path;
}

void kq_camera_pushmessagetargetpath(kq_tpath *path, float targetx, float targety, float targetz)
{
    if (path == nullptr)
        return;
    if (kq_tcameramessage *m = push(kq_camera_messagetypetargetpath)) {
        m->path = path;
        settarget(m, targetx, targety, targetz);
    }
}

void kq_camera_pushmessageactorpath(kq_tpath *path, kq_tactor *actor)
{
    if (path == nullptr)
        return;
    if (kq_tcameramessage *m = push(kq_camera_messagetypeactorpath)) {
        m->path = path;
        m->actor = actor;
    }
}

void kq_camera_pushmessagewait(int time)
{
    if (kq_tcameramessage *m = push(kq_camera_messagetypewait))
        m->time = time;
}

void kq_camera_pushmessageshock(int power, float attenuation, float correction)
{
    if (kq_tcameramessage *m = push(kq_camera_messagetypeshock)) {
        m->shockpower = power;
        m->shockattenuation = attenuation;
        m->shockcorrection = correction;
    }
}

void kq_camera_pushmessagereturn(int time)
{
    if (kq_tcameramessage *m = push(kq_camera_messagetypereturn))
        m->time = time;
}

void kq_camera_pushmessagelockbase()
{
    push(kq_camera_messagetypelockbase);
}

void kq_camera_pushmessageunlockbase()
{
    push(kq_camera_messagetypeunlockbase);
}

// ---- queries and kills ----

int kq_camera_getnbmessage()
{
    // The message being played is counted too, since its cell stays in the list until it ends.
    return ptr_tcamera != nullptr ? kq_xarray_getnbcell(ptr_tcamera->message) : 0;
}

int kq_camera_getcurrentmessage()
{
    const kq_tcamera *c = ptr_tcamera;
    // Zero cannot stand for an empty queue, as it is the type of a setcurrent message.
    return c != nullptr && c->currentmessage != nullptr ? c->currentmessage->type : -1;
}

void kq_camera_killnextmessage()
{
    // The dropped message's end placement is not applied: startpos and startang stay as they were,
    // so the next move begins where the killed one began.
    kq_tcamera *c = ptr_tcamera;
    if (c != nullptr && c->currentmessage != nullptr)
        dropcurrent(c);
}

void kq_camera_killallmessage()
{
    kq_tcamera *c = ptr_tcamera;
    if (c == nullptr)
        return;
    kq_xarray_deletealldebug(c->message, kq_camera_source, __LINE__);
    // The cell it pointed to is gone, and a null here makes the next push take a fresh start
    // placement from the level. Messages removed this way are not played, so a queued shock or
    // unlock among them has no effect.
    c->currentmessage = nullptr;
    c->elapsed = 0.0f;
}
