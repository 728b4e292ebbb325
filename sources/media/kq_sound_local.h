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

#endif
