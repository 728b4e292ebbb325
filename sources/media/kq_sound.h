#ifndef KQ_SOUND_H
#define KQ_SOUND_H

// Sound samples and the table of 16 voices they play on. The driver's
// sound operations fill the table and drive the mixer behind it.

#include <cstdint>

#include "kq_parentclass.h"
#include "kq_str.h"

// A sample: 16-bit signed frames, left then right for stereo.
struct kq_tsound {
    kq_tstr name;
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    int32_t freq;       // Hz, at least 1
    int32_t stereo;     // 0 or 1
    int32_t size;       // bytes of raw samples
    void *buffer;
    int32_t crunch;     // 0 raw
    int32_t crunchsize;
};

// Silence of nbsample frames; freq at least 1, stereo 0 or 1.
kq_tsound *kq_sound_create(const char *name, int freq, int stereo, int nbsample);
// Drops a holder; below 0 the samples, the owner and the record go.
int kq_sound_free(kq_tsound *sound);
kq_tsound *kq_sound_addref(kq_tsound *sound);
int kq_sound_getref(kq_tsound *sound);
void *kq_sound_getparentclass(kq_tsound *sound);
void kq_sound_setparentclass(kq_tsound *sound, void *value, kq_tparentcallback callback);
const char *kq_sound_getname(kq_tsound *sound);
int kq_sound_getsize(kq_tsound *sound);
void *kq_sound_getbuffer(kq_tsound *sound);
int kq_sound_getfreq(kq_tsound *sound);
int kq_sound_getstereo(kq_tsound *sound);
int kq_sound_getnbsample(kq_tsound *sound);

constexpr int kq_sound_nbvoice = 16;
constexpr int kq_soundvoice_flagnone = 0x0;
constexpr int kq_soundvoice_flaglocked = 0x1;
constexpr int kq_soundvoice_flaglockvoice = 0x2;
constexpr int kq_soundvoice_flagloop = 0x4;
constexpr int kq_soundvoice_flaghighlevel = 0x8;
constexpr int kq_soundvoice_flagpaused = 0x10;
constexpr int kq_soundstate_stopped = 0;
constexpr int kq_soundstate_playing = 1;
constexpr int kq_soundstate_paused = 2;

struct kq_tsoundvoice {
    int32_t status;     // 0 free, else the play flags with locked added
    int32_t frequency;  // the sample's own rate
    int32_t volume;     // 0 .. 255
    int32_t pitch;      // 0 .. 8192, 256 the sample's rate
    int32_t panning;    // -255 .. 255
    int32_t size;
    int32_t uservalue;
    void *buffer;       // the mixer's copy of the samples
    void *userpointer;
};

// The sound module's state; the mixer's install clears it whole.
struct kq_tglobalsound {
    kq_tsoundvoice voices[kq_sound_nbvoice];
    int32_t globalvolume;     // 0 .. 256
    int32_t streamblocksize;
};

extern kq_tglobalsound ptr_tglobalsound;

// The next voice to play on: a free one, else one that is neither kept,
// looping nor high level; -1 when none.
int kq_sound_getfreevoice();

// Voice table accessors: outside 0 .. 15 a get gives 0 and a set does nothing.
int kq_sound_voicegetstatus(int voice);
void kq_sound_voicesetstatus(int voice, int value);
int kq_sound_voicegetfrequency(int voice);
void kq_sound_voicesetfrequency(int voice, int value);
int kq_sound_voicegetvolume(int voice);
void kq_sound_voicesetvolume(int voice, int value);
int kq_sound_voicegetpitch(int voice);
void kq_sound_voicesetpitch(int voice, int value);
int kq_sound_voicegetpanning(int voice);
void kq_sound_voicesetpanning(int voice, int value);
int kq_sound_voicegetsize(int voice);
void kq_sound_voicesetsize(int voice, int value);
void *kq_sound_voicegetbuffer(int voice);
void kq_sound_voicesetbuffer(int voice, void *value);
int kq_sound_voicegetuservalue(int voice);
void kq_sound_voicesetuservalue(int voice, int value);
void *kq_sound_voicegetuserpointer(int voice);
void kq_sound_voicesetuserpointer(int voice, void *value);

#endif
