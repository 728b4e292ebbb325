// Sound output of the driver: the 32 KiB ring of two segments that the
// audio thread drains, the per-frame pump that mixes into the segment it has
// left, and the voice operations between the voice table and the mixer.
#include <cstring>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_mem.h"
#include "kq_sound.h"
#include "kq_soundmixer.h"

namespace {

constexpr int kq_driver_soundmaxvolume = 255;
constexpr int kq_driver_soundmaxpitch = 8192;
constexpr int kq_driver_soundmaxpanning = 255;
constexpr int kq_driver_soundpitchshift = 8;
// One pair of 32-bit accumulators per output frame of a segment.
constexpr int kq_driver_soundframebytes = kq_driver_soundbits / 8 * kq_driver_soundchannels;
constexpr int kq_driver_soundmixblock = kq_driver_soundsegmentsize / kq_driver_soundframebytes * 8;

int kq_driver_soundclamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

int kq_driver_audioopen()
{
    const kq_tdriverhooks *h = kq_driver_gethooks();
    if (h->audioopen != nullptr)
        return h->audioopen(h->user, ptr_tdriver.soundrate, ptr_tdriver.soundchannels, kq_driver_audiomixer);
    return kq_driverhost_audioopen(ptr_tdriver.soundrate, ptr_tdriver.soundchannels, kq_driver_audiomixer);
}

void kq_driver_audiolock(int lock)
{
    const kq_tdriverhooks *h = kq_driver_gethooks();
    if (h->audiolock != nullptr)
        h->audiolock(h->user, lock);
    else if (h->audioopen == nullptr)
        kq_driverhost_audiolock(lock);
}

void kq_driver_audioclose()
{
    const kq_tdriverhooks *h = kq_driver_gethooks();
    if (h->audioclose != nullptr)
        h->audioclose(h->user);
    else if (h->audioopen == nullptr)
        kq_driverhost_audioclose();
}

int kq_driver_soundison()
{
    return ptr_tdriver.soundon.load(std::memory_order_relaxed);
}

// A voice the operations may touch: sound on and the number in range.
int kq_driver_soundvoiceok(int voice)
{
    return kq_driver_soundison() != 0 && voice >= 0 && voice < kq_sound_nbvoice ? 1 : 0;
}

int kq_driver_soundmixerflags(int voice)
{
    int flags = 0;
    kq_soundmixer_getvoicestate(voice, nullptr, nullptr, nullptr, nullptr, nullptr, &flags);
    return flags;
}

void kq_driver_soundrelease(int voice)
{
    kq_soundmixer_freevoice(voice);
    kq_sound_voicesetstatus(voice, 0);
}

// 16-bit stereo: each accumulator pair, already in range, becomes two
// samples; the frames of the segment past the nbframe mixed stay silent.
void kq_driver_soundconvert(uint8_t *segment, const int32_t *mix, int nbframe)
{
    constexpr int n = kq_driver_soundsegmentsize / 2;
    int16_t samples[n] = {};
    for (int i = 0; i < 2 * nbframe; i++)
        samples[i] = static_cast<int16_t>(mix[i]);
    std::memcpy(segment, samples, sizeof samples);
}

} // namespace

int kq_driver_soundinstall()
{
    ptr_tdriver.soundbits = kq_driver_soundbits;
    ptr_tdriver.soundrate = kq_driver_soundrate;
    ptr_tdriver.soundchannels = kq_driver_soundchannels;
    ptr_tdriver.soundringsize = kq_driver_soundringsize;
    ptr_tdriver.soundnbsegment = kq_driver_soundnbsegment;
    ptr_tdriver.soundsegmentsize = kq_driver_soundsegmentsize;
    ptr_tdriver.soundlastsegment = 0;
    ptr_tdriver.soundring = nullptr;
    ptr_tdriver.sounddevice = 0;
    ptr_tdriver.soundon.store(0);
    ptr_tdriver.soundreadpos.store(0);
    return 0;
}

int kq_driver_sounduninstall()
{
    kq_driver_soundreset();
    if (ptr_tdriver.sounddevice == 1)
        kq_driver_audioclose();
    ptr_tdriver.sounddevice = 0;
    if (ptr_tdriver.soundring != nullptr)
        kq_mem_deallocdebug(ptr_tdriver.soundring, __FILE__, __LINE__);
    ptr_tdriver.soundring = nullptr;
    return 0;
}

int kq_driver_soundinit()
{
    if (kq_driver_soundison() != 0)
        return 0;
    // The device opens once: console runs without sound never touch it.
    if (ptr_tdriver.sounddevice == 0) {
        ptr_tdriver.sounddevice = kq_driver_audioopen() == 0 ? 1 : -1;
        if (ptr_tdriver.sounddevice == 1)
            ptr_tdriver.soundring = static_cast<uint8_t *>(
                kq_mem_clearallocdebug(kq_driver_soundringsize, __FILE__, __LINE__));
    }
    if (ptr_tdriver.soundring == nullptr)
        return -1;
    ptr_tdriver.soundreadpos.store(0, std::memory_order_relaxed);
    std::memset(ptr_tdriver.soundring, 0, kq_driver_soundringsize);
    ptr_tdriver.soundmixbuffer = kq_soundmixer_init(kq_driver_soundchannels, kq_driver_soundmixblock,
                                                    kq_driver_soundrate);
    // Publishes the cleared ring and the read position to the audio thread.
    ptr_tdriver.soundon.store(1, std::memory_order_release);
    return 0;
}

int kq_driver_soundreset()
{
    kq_driver_soundresetdoublebuffer();
    if (kq_driver_soundison() == 0)
        return 0;
    kq_soundmixer_reset();
    for (int v = 0; v < kq_sound_nbvoice; v++)
        kq_driver_soundstop(v);
    // The reader may be copying right now: clear only while it is held off.
    kq_driver_audiolock(1);
    std::memset(ptr_tdriver.soundring, 0, kq_driver_soundringsize);
    ptr_tdriver.soundon.store(0, std::memory_order_release);
    kq_driver_audiolock(0);
    ptr_tdriver.soundmixbuffer = nullptr;
    return 0;
}

int kq_driver_issoundenabled()
{
    return kq_driver_soundison();
}

int kq_driver_soundmixer()
{
    if (kq_driver_soundison() == 0)
        return 0;
    kq_soundmixer_updateestimation();
    // The reader's release makes its copies of the segment it left happen
    // before they are overwritten here.
    int pos = ptr_tdriver.soundreadpos.load(std::memory_order_acquire);
    int reading = pos >= kq_driver_soundsegmentsize ? 1 : 0;
    if (reading == ptr_tdriver.soundlastsegment) {
        int fill = 1 - reading;
        ptr_tdriver.soundlastsegment = fill;
        kq_soundmixer_update();
        // Never the buffer of an earlier init: a script may have reset the
        // mixer (freeing it) and initialised it again, with any block size.
        int nbframe = 0;
        ptr_tdriver.soundmixbuffer = kq_soundmixer_getmixbuffer(&nbframe);
        if (nbframe > kq_driver_soundmixblock / 8)
            nbframe = kq_driver_soundmixblock / 8;
        kq_driver_streammix(ptr_tdriver.soundmixbuffer, nbframe);
        kq_driver_soundconvert(ptr_tdriver.soundring + fill * kq_driver_soundsegmentsize,
                               ptr_tdriver.soundmixbuffer, nbframe);
        // Storing the flag again publishes the new segment to the reader.
        ptr_tdriver.soundon.store(1, std::memory_order_release);
    }
    kq_driver_streamadvance();
    for (int v = 0; v < kq_sound_nbvoice; v++)
        if (kq_sound_voicegetstatus(v) != 0 && (kq_driver_soundmixerflags(v) & kq_soundmixervoice_flagplaying) == 0)
            kq_driver_soundrelease(v);
    return 0;
}

// Runs on the audio thread: no allocation, no lock, at most two copies.
void kq_driver_audiomixer(uint8_t *out, int n)
{
    if (out == nullptr || n <= 0)
        return;
    if (ptr_tdriver.soundon.load(std::memory_order_acquire) == 0) {
        std::memset(out, 0, static_cast<size_t>(n));
        ptr_tdriver.soundreadpos.store(0, std::memory_order_release);
        return;
    }
    const uint8_t *ring = ptr_tdriver.soundring;
    int pos = ptr_tdriver.soundreadpos.load(std::memory_order_relaxed);
    while (n > 0) {
        int part = kq_driver_soundringsize - pos;
        if (part > n)
            part = n;
        std::memcpy(out, ring + pos, static_cast<size_t>(part));
        out += part;
        n -= part;
        pos = (pos + part) % kq_driver_soundringsize;
    }
    ptr_tdriver.soundreadpos.store(pos, std::memory_order_release);
}

int kq_driver_soundplay(kq_tsound *sound, int volume, int pitch, int panning, int flags)
{
    if (kq_driver_soundison() == 0 || sound == nullptr)
        return -1;
    // A script may hand its sound straight to the driver, compressed: the
    // voice copies raw samples, size bytes of them.
    kq_sound_crunch(sound, kq_sound_crunchraw);
    if (kq_sound_getcrunch(sound) != kq_sound_crunchraw || kq_sound_getbuffer(sound) == nullptr)
        return -1;
    int v = kq_sound_getfreevoice();
    if (v < 0)
        return -1;
    if (kq_sound_voicegetstatus(v) != 0)
        kq_soundmixer_freevoice(v);
    int size = kq_sound_getsize(sound);
    void *buffer = kq_soundmixer_allocvoice(v, kq_sound_getstereo(sound), size);
    if (buffer == nullptr)
        return -1;
    kq_sound_voicesetstatus(v, flags | kq_soundvoice_flaglocked);
    kq_sound_voicesetfrequency(v, kq_sound_getfreq(sound));
    kq_sound_voicesetvolume(v, volume);
    kq_sound_voicesetpitch(v, pitch);
    kq_sound_voicesetpanning(v, panning);
    kq_sound_voicesetsize(v, size);
    kq_sound_voicesetbuffer(v, buffer);
    std::memcpy(buffer, kq_sound_getbuffer(sound), static_cast<size_t>(size));
    int step = static_cast<int>((int64_t{kq_sound_voicegetfrequency(v)} * kq_sound_voicegetpitch(v)) >>
                                kq_driver_soundpitchshift);
    kq_soundmixer_playvoice(v, 0, step, kq_sound_voicegetvolume(v), kq_sound_voicegetpanning(v),
                            (flags & kq_soundvoice_flagloop) != 0 ? kq_soundmixervoice_flagloop : 0);
    return (flags & (kq_soundvoice_flaglockvoice | kq_soundvoice_flagloop)) != 0 ? v : -1;
}

int kq_driver_soundstop(int voice)
{
    if (kq_driver_soundvoiceok(voice) != 0 && kq_sound_voicegetstatus(voice) != 0)
        kq_driver_soundrelease(voice);
    return 0;
}

int kq_driver_soundpause(int voice)
{
    if (kq_driver_soundvoiceok(voice) == 0)
        return 0;
    int status = kq_sound_voicegetstatus(voice);
    if (status == 0 || (status & kq_soundvoice_flagpaused) != 0)
        return 0;
    // Nobody could resume a voice whose number the caller never got.
    if ((status & (kq_soundvoice_flaglockvoice | kq_soundvoice_flagloop)) == 0)
        return kq_driver_soundstop(voice);
    kq_soundmixer_pausevoice(voice);
    kq_sound_voicesetstatus(voice, status | kq_soundvoice_flagpaused);
    return 0;
}

int kq_driver_soundresume(int voice)
{
    if (kq_driver_soundvoiceok(voice) == 0)
        return 0;
    int status = kq_sound_voicegetstatus(voice);
    if ((status & kq_soundvoice_flagpaused) == 0)
        return 0;
    kq_soundmixer_resumevoice(voice);
    kq_sound_voicesetstatus(voice, status & ~kq_soundvoice_flagpaused);
    return 0;
}

int kq_driver_soundupdate(int voice, int volume, int pitch, int panning)
{
    if (kq_driver_soundvoiceok(voice) == 0 || kq_sound_voicegetstatus(voice) == 0)
        return 0;
    int pos = 0, estimated = 0, flags = 0;
    kq_soundmixer_getvoicestate(voice, &pos, &estimated, nullptr, nullptr, nullptr, &flags);
    if ((flags & kq_soundmixervoice_flagplaying) == 0) {
        kq_driver_soundrelease(voice);
        return 0;
    }
    volume = kq_driver_soundclamp(volume, 0, kq_driver_soundmaxvolume);
    pitch = kq_driver_soundclamp(pitch, 0, kq_driver_soundmaxpitch);
    panning = kq_driver_soundclamp(panning, -kq_driver_soundmaxpanning, kq_driver_soundmaxpanning);
    if (volume == kq_sound_voicegetvolume(voice) && pitch == kq_sound_voicegetpitch(voice) &&
        panning == kq_sound_voicegetpanning(voice))
        return 0;
    int step = static_cast<int>((int64_t{kq_sound_voicegetfrequency(voice)} * pitch) >> kq_driver_soundpitchshift);
    kq_soundmixer_changevoicestate(voice, pos, estimated, step, volume, panning, flags);
    kq_sound_voicesetvolume(voice, volume);
    kq_sound_voicesetpitch(voice, pitch);
    kq_sound_voicesetpanning(voice, panning);
    return 0;
}

int kq_driver_soundgetstate(int voice)
{
    if (kq_driver_soundvoiceok(voice) == 0)
        return 0;
    int status = kq_sound_voicegetstatus(voice);
    if (status == 0)
        return 0;
    if ((status & kq_soundvoice_flagpaused) != 0)
        return 2;
    return (kq_driver_soundmixerflags(voice) & kq_soundmixervoice_flagplaying) != 0 ? 1 : 0;
}

int kq_driver_soundgetpos(int voice)
{
    if (kq_driver_soundvoiceok(voice) == 0 || kq_sound_voicegetstatus(voice) == 0)
        return 0;
    int estimated = 0;
    kq_soundmixer_getvoicestate(voice, nullptr, &estimated, nullptr, nullptr, nullptr, nullptr);
    return estimated;
}

namespace {

template <int (*get)(int)> int kq_driver_soundgetvalue(int voice)
{
    if (kq_driver_soundvoiceok(voice) == 0 || kq_sound_voicegetstatus(voice) == 0)
        return 0;
    return get(voice);
}

} // namespace

int kq_driver_soundgetvolume(int voice)
{
    return kq_driver_soundgetvalue<kq_sound_voicegetvolume>(voice);
}

int kq_driver_soundgetpitch(int voice)
{
    return kq_driver_soundgetvalue<kq_sound_voicegetpitch>(voice);
}

int kq_driver_soundgetpanning(int voice)
{
    return kq_driver_soundgetvalue<kq_sound_voicegetpanning>(voice);
}
