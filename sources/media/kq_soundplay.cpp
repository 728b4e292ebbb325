// Playing samples and sound files on the 16 voices, in 2D and placed in 3D,
// and the per-voice controls; all of it through the driver.
#include "kq_driver.h"
#include "kq_math.h"
#include "kq_sound.h"
#include "kq_sound_local.h"
#include "kq_str.h"

namespace {

// With either flag the caller gets a voice number and can update the sound later, so such a sound
// is started even when it is silent or out of range for now.
constexpr int kq_sound_keepflags = kq_soundvoice_flaglockvoice | kq_soundvoice_flagloop;
constexpr int kq_sound_fullvolume = 255;

int kq_sound_scaledvolume(int volume)
{
    return static_cast<int>((int64_t{volume} * ptr_tglobalsound.globalvolume) >> 8);
}

// Attenuation and panning of a sound at (x1, y1, z1) heard from (x0, y0, z0)
// facing angy. A range of 0 or below hears nothing, so it never divides.
struct kq_tsoundplace {
    int volume;
    int panning;
};

// Volume falls in a straight line from the listener to the edge of the range. At 40 out of 100, a
// is -102 + 255 = 153, and a volume of 200 becomes 153 * 200 >> 8 = 119. Since a stops at 255,
// even a full volume at distance 0 gives 254.
kq_tsoundplace kq_sound_place(float x0, float y0, float z0, int angy, float x1, float y1, float z1, int volume,
                              float distance, bool beyond)
{
    float dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
    int a = 0;
    if (!beyond && distance > 0) {
        float d = kq_driver_sqrt(dx * dx + dy * dy + dz * dz);
        if (d <= distance)
            a = static_cast<int>(d * -255.0f / distance + 255.0f);
    }
    kq_tsoundplace p;
    if (volume < 0)
        p.volume = 0;
    else if (volume > kq_sound_fullvolume)
        p.volume = (a * kq_sound_fullvolume) >> 8;
    else
        p.volume = (a * volume) >> 8;
    // Height counts in the distance but not here: panning follows dx, dz and the facing angle, and
    // is worked out even when the volume is 0.
    p.panning = static_cast<int>(255.0f * kq_math_getfsin(angy - kq_math_getargument(dx, dz) - 2048));
    return p;
}

template <typename F> void kq_sound_eachvoice(F operation)
{
    for (int v = 0; v < kq_sound_nbvoice; v++)
        operation(v);
}

} // namespace

// The other play functions end here, so the global volume is applied once, whichever way the sound
// came.
int kq_sound_playvoice2d(kq_tsound *sound, int volume, int pitch, int panning, int flag)
{
    if (kq_driver_issoundenabled() == 0 || sound == nullptr)
        return -1;
    kq_sound_crunch(sound, kq_sound_crunchraw);
    return kq_driver_soundplay(sound, kq_sound_scaledvolume(volume), pitch, panning, flag);
}

int kq_sound_playvoice3d(kq_tsound *sound, float x0, float y0, float z0, int, int angy, int, float x1, float y1,
                         float z1, int volume, int pitch, float distance, int flag)
{
    if (sound == nullptr)
        return -1;
    // Unlike kq_sound_play3d, a sound out of range is not dropped: it takes a voice at volume 0.
    kq_tsoundplace p = kq_sound_place(x0, y0, z0, angy, x1, y1, z1, volume, distance, false);
    return kq_sound_playvoice2d(sound, p.volume, pitch, p.panning, flag);
}

// Tries the cache first, then the load queue when streaming is on, then a load into a cell, and
// last a load for this one play. A silent one-shot is dropped before any of that, so it costs no
// file access.
int kq_sound_play2d(const char *filename, int volume, int pitch, int panning, int flag)
{
    if (kq_driver_issoundenabled() == 0 || filename == nullptr || filename[0] == 0)
        return -1;
    if (volume == 0 && (flag & kq_sound_keepflags) == 0)
        return -1;
    // Ageing comes before the lookup, so the cell that is hit ends at the full age and not one
    // step below it.
    kq_sound_ageall();
    kq_tsoundcache *cell = kq_sound_findcell(filename);
    if (cell != nullptr) {
        cell->age = kq_sound_maxage;
        return kq_sound_playvoice2d(cell->sound, volume, pitch, panning, flag);
    }
    // A queued sound has no voice yet, so the result is -1 even with the lock or loop flag. A name
    // already waiting is not queued twice, and a full queue falls through to loading at once.
    if (ptr_tglobalsound.streamblocksize != 0) {
        if (kq_sound_findqueued(filename) >= 0)
            return -1;
        if (ptr_tglobalsound.nbqueue < kq_sound_nbqueue) {
            kq_sound_queueload(filename, volume, pitch, panning, flag);
            return -1;
        }
    }
    bool nocell = false;
    cell = kq_sound_storecell(filename, &nocell);
    if (cell != nullptr)
        return kq_sound_playvoice2d(cell->sound, volume, pitch, panning, flag);
    if (!nocell)
        return -1; // a cell could take it, but the file did not load
    kq_tsound *sound = kq_sound_loadall(filename);
    if (sound == nullptr)
        return -1;
    int result = kq_sound_playvoice2d(sound, volume, pitch, panning, flag);
    // The voice has its own copy of the samples by now, so the sound can go although it may still
    // be playing.
    kq_sound_free(sound);
    return result;
}

int kq_sound_play3d(const char *filename, float x0, float y0, float z0, int, int angy, int, float x1, float y1,
                    float z1, int volume, int pitch, float distance, int flag)
{
    float dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
    // Squares are compared to spare the root. An offset of 60 and 80 against a range of 100 gives
    // 10000 on both sides and is not beyond, but its attenuation is 0, so kq_sound_play2d still
    // drops a one-shot there.
    bool beyond = distance <= 0 || dx * dx + dy * dy + dz * dz > distance * distance;
    if (beyond && (flag & kq_sound_keepflags) == 0)
        return -1;
    kq_tsoundplace p = kq_sound_place(x0, y0, z0, angy, x1, y1, z1, volume, distance, beyond);
    return kq_sound_play2d(filename, p.volume, pitch, p.panning, flag);
}

// The global volume is applied anew at each update, which is how a playing voice picks up a change
// to it.
void kq_sound_update2d(int voice, int volume, int pitch, int panning)
{
    if (kq_driver_issoundenabled() != 0)
        kq_driver_soundupdate(voice, kq_sound_scaledvolume(volume), pitch, panning);
}

void kq_sound_update3d(int voice, float x0, float y0, float z0, int, int angy, int, float x1, float y1, float z1,
                       int volume, int pitch, float distance)
{
    kq_tsoundplace p = kq_sound_place(x0, y0, z0, angy, x1, y1, z1, volume, distance, false);
    kq_sound_update2d(voice, p.volume, pitch, p.panning);
}

void kq_sound_pause(int voice)
{
    if (kq_driver_issoundenabled() != 0)
        kq_driver_soundpause(voice);
}

void kq_sound_resume(int voice)
{
    if (kq_driver_issoundenabled() != 0)
        kq_driver_soundresume(voice);
}

int kq_sound_stop(int voice)
{
    return kq_driver_issoundenabled() != 0 ? kq_driver_soundstop(voice) : 0;
}

// The driver's pause stops a one-shot voice for good, as its number was never given out;
// kq_sound_resumeall therefore brings back the locked and looping voices.
void kq_sound_pauseall()
{
    kq_sound_eachvoice(kq_sound_pause);
}

void kq_sound_resumeall()
{
    kq_sound_eachvoice(kq_sound_resume);
}

void kq_sound_stopall()
{
    kq_sound_eachvoice([](int v) { kq_sound_stop(v); });
}

int kq_sound_getstate(int voice)
{
    return kq_driver_issoundenabled() != 0 ? kq_driver_soundgetstate(voice) : 0;
}

// The position is in bytes of the sound's data, not in frames or milliseconds.
int kq_sound_getpos(int voice)
{
    return kq_driver_issoundenabled() != 0 ? kq_driver_soundgetpos(voice) : 0;
}

// This is the volume after global scaling. Passing it back to kq_sound_update2d would scale it
// twice: under a globalvolume of 128, 200 is stored as 100 and would come back as 50.
int kq_sound_getvolume(int voice)
{
    return kq_driver_issoundenabled() != 0 ? kq_driver_soundgetvolume(voice) : 0;
}

int kq_sound_getpitch(int voice)
{
    return kq_driver_issoundenabled() != 0 ? kq_driver_soundgetpitch(voice) : 0;
}

int kq_sound_getpanning(int voice)
{
    return kq_driver_issoundenabled() != 0 ? kq_driver_soundgetpanning(voice) : 0;
}
