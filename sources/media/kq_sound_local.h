#ifndef KQ_SOUND_LOCAL_H
#define KQ_SOUND_LOCAL_H

// Shared by the sound module's record, coder, editing and file parts.

#include <cstdint>

#include "kq_sound.h"

constexpr int kq_sound_samplemin = -32768;
constexpr int kq_sound_samplemax = 32767;

inline int kq_sound_clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

inline int kq_sound_clampsample(int v)
{
    return kq_sound_clamp(v, kq_sound_samplemin, kq_sound_samplemax);
}

// Bytes of nbsample frames; a size the record cannot hold is -1.
inline int64_t kq_sound_framebytes(int64_t nbsample, int stereo)
{
    int64_t bytes = nbsample * 2 * (stereo + 1);
    return bytes >= 0 && bytes <= INT32_MAX ? bytes : -1;
}

void kq_sound_copyname(char *dst, const char *src);

// The header of an open WAVE file of size bytes, as the sound, music and
// video soundtrack readers all read it: "RIFF", its form "WAVE", "fmt " and
// "data" within the RIFF length, the file left at the data, whose size is
// cut to what the file holds. False when a step fails.
bool kq_sound_readwavheader(int file, int size, kq_tsoundwavinfo *info);

// The cache and the load queue, shared by the plays by name.
// Every cell one younger, not below 0.
void kq_sound_ageall();
// The non-empty cell of that name (any case), or null.
kq_tsoundcache *kq_sound_findcell(const char *filename);
// Loads the file into the first empty cell, else the first of age 0; null
// when it did not load or (nocell set) no cell could take it.
kq_tsoundcache *kq_sound_storecell(const char *filename, bool *nocell);
// The queued entry with a buffer loading that name, or -1.
int kq_sound_findqueued(const char *filename);
void kq_sound_queueload(const char *filename, int volume, int pitch, int panning, int flag);

#endif
