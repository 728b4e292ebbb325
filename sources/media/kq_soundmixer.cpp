/*
 * Mixes 16-bit mono or stereo voices into one block of interleaved 32-bit left and right samples.
 * The state sits in the single ptr_tsoundmixer, and initialised gates the calls that touch voices
 * or buffers. After kq_soundmixer_init, a voice is allocated from the pool, filled by the caller
 * through the returned pointer, started, and then advanced by kq_soundmixer_update, one block per
 * call. Voice positions and sizes are in bytes, while the mixing loops count frames. Between
 * updates kq_soundmixer_updateestimation moves a separate guess of the position by the clock.
 */
#include "kq_soundmixer.h"

#include <cstring>

#include "kq_mem.h"
#include "kq_sound.h"
#include "kq_soundoutput.h"
#include "kq_sys.h"

// Whichever of the mixer or the sounds is linked lends the driver its sound output.
[[maybe_unused]] const bool kq_soundmixer_lent = (kq_soundoutput_lend(), true);

kq_tsoundmixer ptr_tsoundmixer;

namespace {

constexpr int kq_soundmixer_maxgain = 255;
constexpr int kq_soundmixer_maxpanning = 255;
constexpr int kq_soundmixer_fractionbits = 8;
constexpr int kq_soundmixer_fractionmask = (1 << kq_soundmixer_fractionbits) - 1;
constexpr int32_t kq_soundmixer_samplemin = -32768;
constexpr int32_t kq_soundmixer_samplemax = 32767;
constexpr int kq_soundmixer_mixmask = kq_soundmixervoice_flagenabled | kq_soundmixervoice_flagplaying |
                                      kq_soundmixervoice_flagpaused;
constexpr int kq_soundmixer_mixable = kq_soundmixervoice_flagenabled | kq_soundmixervoice_flagplaying;
constexpr int kq_soundmixer_runflags = kq_soundmixervoice_flagplaying | kq_soundmixervoice_flagpaused |
                                       kq_soundmixervoice_flagloop | kq_soundmixervoice_flaglooped;

int kq_soundmixer_clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Gives null before init and for an index out of range, which the callers take as nothing to do.
kq_tsoundmixervoice *kq_soundmixer_voice(int voice)
{
    if (ptr_tsoundmixer.initialised == 0 || voice < 0 || voice >= kq_soundmixer_nbvoice)
        return nullptr;
    return &ptr_tsoundmixer.voices[voice];
}

// A paused voice counts as playing here, because the paused bit is not tested. Resuming depends on
// that.
int kq_soundmixer_isplaying(const kq_tsoundmixervoice *v)
{
    return (v->flags & kq_soundmixer_mixable) == kq_soundmixer_mixable ? 1 : 0;
}

int kq_soundmixer_framesize(const kq_tsoundmixervoice *v)
{
    return v->stereo != 0 ? 4 : 2;
}

// Full volume at the centre is added as it is; every other gain scales by gain / 256.
template <bool unity> int32_t kq_soundmixer_scale(int32_t s, int32_t gain)
{
    // A gain of 255 through the shift would lose a little: 32767 * 255 >> 8 is 32639. This path
    // keeps full volume exact.
    if constexpr (unity)
        return s;
    else
        return (s * gain) >> kq_soundmixer_fractionbits;
}

// Mixes one voice into frames 0 .. count-1 of out, stepping step/256 source
// frames per output frame; returns the source frame reached.
template <bool stereo, bool unity>
int32_t kq_soundmixer_mixvoice(kq_tsoundmixervoice *v, int32_t *out, int count, int32_t step, int32_t left,
                               int32_t right)
{
    constexpr int32_t channels = stereo ? 2 : 1;
    const int32_t nbframe = v->size / (2 * channels);
    const int16_t *src = v->buffer;
    int32_t i = v->position / (2 * channels);
    int32_t f = 0;
    for (int k = 0; k < count; k++) {
        const int16_t *frame = src + static_cast<size_t>(i) * channels;
        out[2 * k] += kq_soundmixer_scale<unity>(frame[0], left);
        out[2 * k + 1] += kq_soundmixer_scale<unity>(frame[channels - 1], right);
        // t is in 1/256 frames: whole frames go to i and the rest stays in f. With step 384, f = 0
        // advances i by 1 and leaves 128, then 128 + 384 = 512 advances i by 2 and leaves 0.
        int32_t t = f + step;
        i += t >> kq_soundmixer_fractionbits;
        f = t & kq_soundmixer_fractionmask;
        if (i >= nbframe) {
            v->flags |= kq_soundmixervoice_flaglooped;
            if ((v->flags & kq_soundmixervoice_flagloop) != 0) {
                // A remainder, not a subtraction, since one step may pass the end several times:
                // frame 23 of 10 continues at 3. nbframe is at least 1 because
                // kq_soundmixer_allocvoice refuses sizes below 4.
                i %= nbframe;
            } else {
                // The end of an unlooped voice: it stays enabled with the looped flag set, is back
                // at position 0, and adds nothing more to this block.
                v->flags &= ~(kq_soundmixervoice_flagplaying | kq_soundmixervoice_flagpaused);
                return 0;
            }
        }
    }
    return i;
}

using kq_tsoundmixerloop = int32_t (*)(kq_tsoundmixervoice *, int32_t *, int, int32_t, int32_t, int32_t);

// Indexed by stereo * 2 + unity.
constexpr kq_tsoundmixerloop kq_soundmixer_loops[] = {
    kq_soundmixer_mixvoice<false, false>, kq_soundmixer_mixvoice<false, true>,
    kq_soundmixer_mixvoice<true, false>, kq_soundmixer_mixvoice<true, true>};

void kq_soundmixer_mixone(kq_tsoundmixervoice *v, int32_t *out, int count)
{
    if (v->estimatedposition < v->position)
        v->estimatedposition = v->position;
    int32_t vol = v->volume;
    int32_t pan = v->panning;
    // Panning lowers the far side and leaves the near one at the voice's volume. Volume 200 with
    // panning 51 gives left 200 * 204 / 255 = 160 and right 200.
    int32_t left = pan > 0 ? vol * (kq_soundmixer_maxpanning - pan) / kq_soundmixer_maxpanning : vol;
    int32_t right = pan < 0 ? vol * (kq_soundmixer_maxpanning + pan) / kq_soundmixer_maxpanning : vol;
    int unity = (vol == kq_soundmixer_maxgain && pan == 0) ? 1 : 0;
    // The output rate itself is one whole frame per output frame.
    int64_t step = v->frequency == ptr_tsoundmixer.rate
                       ? int64_t{1} << kq_soundmixer_fractionbits
                       : (int64_t{v->frequency} << kq_soundmixer_fractionbits) / ptr_tsoundmixer.rate;
    // A voice of 22050 on an output of 44100 has step 128, half a frame. The cap leaves room for f
    // + step in 32 bits inside the loop.
    if (step > INT32_MAX >> 1)
        step = INT32_MAX >> 1;
    int32_t i = kq_soundmixer_loops[(v->stereo != 0 ? 2 : 0) + unity](v, out, count, static_cast<int32_t>(step),
                                                                        left, right);
    v->position = i * kq_soundmixer_framesize(v);
}

void kq_soundmixer_clearvoices()
{
    std::memset(ptr_tsoundmixer.voices, 0, sizeof ptr_tsoundmixer.voices);
}

} // namespace

int kq_soundmixer_install()
{
    std::memset(&ptr_tglobalsound, 0, sizeof ptr_tglobalsound);
    ptr_tsoundmixer.poolsize = kq_soundmixer_defaultpoolsize;
    return 0;
}

int kq_soundmixer_uninstall()
{
    return 0;
}

int kq_soundmixer_getvoicebuffersize()
{
    return ptr_tsoundmixer.poolsize;
}

void kq_soundmixer_setvoicebuffersize(int size)
{
    ptr_tsoundmixer.poolsize = size < kq_soundmixer_minpoolsize ? kq_soundmixer_minpoolsize : size;
}

// Allocates the pool and the mix buffer and returns the latter. soundbuffersize is in bytes, a
// multiple of 4 for whole 32-bit samples. A second call without kq_soundmixer_reset between
// returns null and leaves the running mixer alone.
int32_t *kq_soundmixer_init(int nbchannel, int soundbuffersize, int soundbufferfreq)
{
    kq_tsoundmixer &m = ptr_tsoundmixer;
    if (m.initialised != 0 || soundbuffersize < kq_soundmixer_minblocksize || soundbuffersize % 4 != 0 ||
        (nbchannel != 1 && nbchannel != 2))
        return nullptr;
    int poolsize = m.poolsize < kq_soundmixer_minpoolsize ? kq_soundmixer_minpoolsize : m.poolsize;
    // A pool or block size a script set beyond what the heap gives is
    // refused whole: a pool heap over a null pool would hand out addresses
    // near 0, and an update would clear a null mix buffer.
    void *pool = kq_mem_allocdebug(static_cast<unsigned>(poolsize), __FILE__, __LINE__);
    auto *mix = static_cast<int32_t *>(kq_mem_clearallocdebug(soundbuffersize, __FILE__, __LINE__));
    if (pool == nullptr || mix == nullptr) {
        kq_mem_deallocdebug(pool, __FILE__, __LINE__);
        kq_mem_deallocdebug(mix, __FILE__, __LINE__);
        return nullptr;
    }
    m.initialised = 1;
    kq_soundmixer_clearvoices();
    m.pool = pool;
    m.poolheap = kq_virtualmem_new(reinterpret_cast<uintptr_t>(m.pool), static_cast<unsigned>(poolsize),
                                   kq_soundmixer_pooldescriptors);
    m.nbchannel = nbchannel;
    // At least 1, because kq_soundmixer_mixone divides by it.
    m.rate = soundbufferfreq > 0 ? soundbufferfreq : 1;
    m.blocksize = soundbuffersize;
    m.mixbuffer = mix;
    return m.mixbuffer;
}

void kq_soundmixer_reset()
{
    kq_tsoundmixer &m = ptr_tsoundmixer;
    if (m.initialised == 0)
        return;
    // Cleared before the memory goes, so calls that test it find the mixer off. The heap is
    // released before the pool it manages, and voice buffers handed out earlier end with that
    // pool.
    m.initialised = 0;
    kq_soundmixer_clearvoices();
    kq_virtualmem_free(m.poolheap);
    kq_mem_deallocdebug(m.pool, __FILE__, __LINE__);
    kq_mem_deallocdebug(m.mixbuffer, __FILE__, __LINE__);
    m.poolheap = nullptr;
    m.pool = nullptr;
    m.mixbuffer = nullptr;
}

int32_t *kq_soundmixer_getmixbuffer(int *nbframe)
{
    const kq_tsoundmixer &m = ptr_tsoundmixer;
    bool on = m.initialised != 0 && m.mixbuffer != nullptr;
    if (nbframe != nullptr)
        *nbframe = on ? m.blocksize / 8 : 0;
    return on ? m.mixbuffer : nullptr;
}

// Claims the voice and returns room for size bytes of 16-bit samples, which the caller fills. A
// voice in use has to be freed first.
void *kq_soundmixer_allocvoice(int voice, int stereo, int size)
{
    kq_tsoundmixervoice *v = kq_soundmixer_voice(voice);
    if (v == nullptr || (stereo != 0 && stereo != 1) || size < 4 || size % 2 != 0 ||
        (v->flags & kq_soundmixervoice_flagenabled) != 0)
        return nullptr;
    *v = kq_tsoundmixervoice{};
    v->flags = kq_soundmixervoice_flagenabled;
    v->stereo = stereo;
    v->size = size;
    uintptr_t a = kq_virtualmem_allocdebug(ptr_tsoundmixer.poolheap, &v->block, static_cast<unsigned>(size),
                                           __FILE__, __LINE__);
    if (a == 0) {
        *v = kq_tsoundmixervoice{};
        return nullptr;
    }
    v->buffer = reinterpret_cast<int16_t *>(a);
    return v->buffer;
}

void kq_soundmixer_freevoice(int voice)
{
    kq_tsoundmixervoice *v = kq_soundmixer_voice(voice);
    if (v == nullptr || (v->flags & kq_soundmixervoice_flagenabled) == 0)
        return;
    kq_virtualmem_dealloc(ptr_tsoundmixer.poolheap, v->block);
    *v = kq_tsoundmixervoice{};
}

// Reserves nothing: the same index comes back until kq_soundmixer_allocvoice takes it.
int kq_soundmixer_findfreevoice()
{
    if (ptr_tsoundmixer.initialised == 0)
        return -1;
    for (int i = 0; i < kq_soundmixer_nbvoice; i++)
        if ((ptr_tsoundmixer.voices[i].flags & kq_soundmixervoice_flagenabled) == 0)
            return i;
    return -1;
}

// Starts an allocated voice at byte pos. One that is playing or paused is left as it is and has to
// be stopped first.
void kq_soundmixer_playvoice(int voice, int pos, int freq, int vol, int pan, int flag)
{
    kq_tsoundmixervoice *v = kq_soundmixer_voice(voice);
    if (v == nullptr || (v->flags & kq_soundmixervoice_flagenabled) == 0 ||
        (v->flags & kq_soundmixervoice_flagplaying) != 0)
        return;
    v->flags = (v->flags & ~kq_soundmixer_runflags) | kq_soundmixervoice_flagplaying |
               (flag & kq_soundmixervoice_flagloop);
    v->position = kq_soundmixer_clamp(pos, 0, v->size - 1);
    v->estimatedposition = v->position;
    v->frequency = freq < 0 ? 0 : freq;
    v->panning = kq_soundmixer_clamp(pan, -kq_soundmixer_maxpanning, kq_soundmixer_maxpanning);
    v->volume = kq_soundmixer_clamp(vol, 0, kq_soundmixer_maxgain);
}

void kq_soundmixer_stopvoice(int voice)
{
    kq_tsoundmixervoice *v = kq_soundmixer_voice(voice);
    if (v != nullptr && kq_soundmixer_isplaying(v) != 0)
        v->flags &= ~kq_soundmixer_runflags;
}

void kq_soundmixer_pausevoice(int voice)
{
    kq_tsoundmixervoice *v = kq_soundmixer_voice(voice);
    if (v != nullptr && kq_soundmixer_isplaying(v) != 0)
        v->flags |= kq_soundmixervoice_flagpaused;
}

void kq_soundmixer_resumevoice(int voice)
{
    kq_tsoundmixervoice *v = kq_soundmixer_voice(voice);
    if (v != nullptr && kq_soundmixer_isplaying(v) != 0)
        v->flags &= ~kq_soundmixervoice_flagpaused;
}

// A voice that is free or out of range reports zeros. A null pointer skips that value.
void kq_soundmixer_getvoicestate(int voice, int *pos, int *estimatedpos, int *freq, int *vol, int *pan, int *flag)
{
    kq_tsoundmixervoice *v = kq_soundmixer_voice(voice);
    if (v != nullptr && (v->flags & kq_soundmixervoice_flagenabled) == 0)
        v = nullptr;
    const int values[] = {v ? v->position : 0,  v ? v->estimatedposition : 0, v ? v->frequency : 0,
                          v ? v->volume : 0,    v ? v->panning : 0,           v ? v->flags : 0};
    int *outs[] = {pos, estimatedpos, freq, vol, pan, flag};
    for (int i = 0; i < 6; i++)
        if (outs[i] != nullptr)
            *outs[i] = values[i];
}

void kq_soundmixer_changevoicestate(int voice, int pos, int estimatedpos, int freq, int vol, int pan, int flag)
{
    kq_tsoundmixervoice *v = kq_soundmixer_voice(voice);
    if (v == nullptr || kq_soundmixer_isplaying(v) == 0)
        return;
    v->flags = (v->flags & ~(kq_soundmixervoice_flagloop | kq_soundmixervoice_flaglooped)) |
               (flag & kq_soundmixervoice_flagloop);
    if (pos >= v->size) {
        v->position = v->estimatedposition = v->size - 1;
    } else if (pos < 0) {
        v->position = v->estimatedposition = 0;
    } else {
        // estimatedpos counts just for a pos inside the sound; at either bound the estimate takes
        // the clamped position.
        v->position = pos;
        v->estimatedposition = estimatedpos;
    }
    v->frequency = freq < 0 ? 0 : freq;
    v->panning = kq_soundmixer_clamp(pan, -kq_soundmixer_maxpanning, kq_soundmixer_maxpanning);
    v->volume = kq_soundmixer_clamp(vol, 0, kq_soundmixer_maxgain);
}

void kq_soundmixer_updateestimation()
{
    if (ptr_tsoundmixer.initialised == 0)
        return;
    int64_t t = kq_sys_gettimer();
    for (kq_tsoundmixervoice &v : ptr_tsoundmixer.voices) {
        if ((v.flags & kq_soundmixer_mixmask) != kq_soundmixer_mixable)
            continue;
        // The timer is scaled as milliseconds: 44100 for 20 gives 882 frames, or 3528 bytes in
        // stereo. Whole frames are formed before the multiplication by frame size, so the estimate
        // moves by whole frames.
        int64_t e = v.estimatedposition + (int64_t{v.frequency} * t / 1000) * kq_soundmixer_framesize(&v);
        // Wraps at the end for looping and single voices alike; size is at least 4 for an enabled
        // voice.
        v.estimatedposition = static_cast<int32_t>(e % v.size);
    }
}

// Clears the block, adds up the voices, then clamps. Clamping comes last so that voices may cancel
// out: 30000 + 10000 - 10000 keeps 30000, where clamping after each voice would leave 22767.
void kq_soundmixer_update()
{
    kq_tsoundmixer &m = ptr_tsoundmixer;
    if (m.initialised == 0)
        return;
    std::memset(m.mixbuffer, 0, static_cast<size_t>(m.blocksize));
    int frames = m.blocksize / 8;
    for (kq_tsoundmixervoice &v : m.voices)
        if ((v.flags & kq_soundmixer_mixmask) == kq_soundmixer_mixable)
            kq_soundmixer_mixone(&v, m.mixbuffer, frames);
    int n = m.blocksize / 4;
    for (int i = 0; i < n; i++)
        m.mixbuffer[i] = kq_soundmixer_clamp(m.mixbuffer[i], kq_soundmixer_samplemin, kq_soundmixer_samplemax);
}
