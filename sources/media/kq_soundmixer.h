#ifndef KQ_SOUNDMIXER_H
#define KQ_SOUNDMIXER_H

// Software mixer: up to 16 voices, each with its own copy of its samples in
// a private pool, mixed into one block of stereo 32-bit accumulators held
// to the 16-bit range. Integer arithmetic only.

#include <cstdint>

#include "kq_virtualmem.h"

constexpr int kq_soundmixer_nbvoice = 16;
constexpr int kq_soundmixervoice_flagenabled = 0x1;
constexpr int kq_soundmixervoice_flagplaying = 0x2;
constexpr int kq_soundmixervoice_flagpaused = 0x4;
constexpr int kq_soundmixervoice_flagloop = 0x8;
constexpr int kq_soundmixervoice_flaglooped = 0x10;

constexpr int kq_soundmixer_defaultpoolsize = 8 << 20;
constexpr int kq_soundmixer_minpoolsize = 65536;
constexpr int kq_soundmixer_minblocksize = 1024;
// Each split of the pool takes a descriptor: one per voice, one per
// remainder between voices, and the tail.
constexpr int kq_soundmixer_pooldescriptors = 2 * kq_soundmixer_nbvoice + 1;

struct kq_tsoundmixervoice {
    int32_t flags;
    int32_t position;           // bytes, where the next block reads
    int32_t estimatedposition;  // bytes, the position heard now
    int32_t frequency;          // source frames per second
    int32_t panning;            // -255 .. 255
    int32_t volume;             // 0 .. 255
    int32_t stereo;
    int32_t size;               // bytes, even, at least 4
    kq_tvirtualmemblock *block;
    int16_t *buffer;
};

struct kq_tsoundmixer {
    int32_t initialised;
    int32_t poolsize;
    void *pool;
    kq_tvirtualmem *poolheap;
    kq_tsoundmixervoice voices[kq_soundmixer_nbvoice];
    int32_t nbchannel;
    int32_t rate;
    int32_t blocksize;          // bytes of the mix buffer
    int32_t *mixbuffer;         // left, right pairs
};

extern kq_tsoundmixer ptr_tsoundmixer;

// Clears the sound module's state and restores the 8 MiB pool size.
int kq_soundmixer_install();
int kq_soundmixer_uninstall();
int kq_soundmixer_getvoicebuffersize();
// At least 65536; takes effect at the next init.
void kq_soundmixer_setvoicebuffersize(int size);
// The mix buffer; null when initialised already, nbchannel is not 1 or 2,
// or the block size is below 1024 or not a multiple of 4.
int32_t *kq_soundmixer_init(int nbchannel, int soundbuffersize, int soundbufferfreq);
void kq_soundmixer_reset();
// The mix buffer of the current init and its stereo frames (block size / 8);
// null and 0 while not initialised. A script may reset and init the mixer
// between two pumps, so the driver asks for it at each one.
int32_t *kq_soundmixer_getmixbuffer(int *nbframe);
// The voice's buffer of size bytes from the pool; null when taken, full or bad.
void *kq_soundmixer_allocvoice(int voice, int stereo, int size);
void kq_soundmixer_freevoice(int voice);
int kq_soundmixer_findfreevoice();
void kq_soundmixer_playvoice(int voice, int pos, int freq, int vol, int pan, int flag);
void kq_soundmixer_stopvoice(int voice);
void kq_soundmixer_pausevoice(int voice);
void kq_soundmixer_resumevoice(int voice);
// Zeros for a free voice or before init.
void kq_soundmixer_getvoicestate(int voice, int *pos, int *estimatedpos, int *freq, int *vol, int *pan, int *flag);
void kq_soundmixer_changevoicestate(int voice, int pos, int estimatedpos, int freq, int vol, int pan, int flag);
// Advances the estimated positions by the frame time.
void kq_soundmixer_updateestimation();
// Mixes one block into the mix buffer.
void kq_soundmixer_update();

#endif
