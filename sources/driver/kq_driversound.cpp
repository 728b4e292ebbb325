// Sound output of the driver: the 32 KiB ring of two segments that the
// audio thread drains, the per-frame pump that mixes into the segment it has
// left, and the voice operations, which reach the media layer's voice table
// and mixer through what it lends (kq_driver_setsoundlend).
#include <cstring>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_mem.h"

namespace {

const kq_tdriversoundlend *kq_driver_soundlend = nullptr;
// One pair of 32-bit accumulators per output frame of a segment.
constexpr int kq_driver_soundframebytes = kq_driver_soundbits / 8 * kq_driver_soundchannels;
constexpr int kq_driver_soundmixblock = kq_driver_soundsegmentsize / kq_driver_soundframebytes * 8;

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
    return kq_driver_soundison() != 0 && voice >= 0 && voice < kq_driver_soundnbvoice ? 1 : 0;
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

void kq_driver_setsoundlend(const kq_tdriversoundlend *lend)
{
    kq_driver_soundlend = lend;
}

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
    ptr_tdriver.soundmixbuffer =
        kq_driver_soundlend != nullptr
            ? kq_driver_soundlend->mixinit(kq_driver_soundchannels, kq_driver_soundmixblock, kq_driver_soundrate)
            : nullptr;
    // Publishes the cleared ring and the read position to the audio thread.
    ptr_tdriver.soundon.store(1, std::memory_order_release);
    return 0;
}

int kq_driver_soundreset()
{
    kq_driver_soundresetdoublebuffer();
    if (kq_driver_soundison() == 0)
        return 0;
    if (kq_driver_soundlend != nullptr)
        kq_driver_soundlend->mixreset();
    for (int v = 0; v < kq_driver_soundnbvoice; v++)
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
    const kq_tdriversoundlend *lend = kq_driver_soundlend;
    if (lend != nullptr)
        lend->mixupdateestimation();
    // The reader's release makes its copies of the segment it left happen
    // before they are overwritten here.
    int pos = ptr_tdriver.soundreadpos.load(std::memory_order_acquire);
    int reading = pos >= kq_driver_soundsegmentsize ? 1 : 0;
    if (reading == ptr_tdriver.soundlastsegment) {
        int fill = 1 - reading;
        ptr_tdriver.soundlastsegment = fill;
        if (lend != nullptr)
            lend->mixupdate();
        // Never the buffer of an earlier init: a script may have reset the
        // mixer (freeing it) and initialised it again, with any block size.
        int nbframe = 0;
        ptr_tdriver.soundmixbuffer = lend != nullptr ? lend->mixgetbuffer(&nbframe) : nullptr;
        if (nbframe > kq_driver_soundmixblock / 8)
            nbframe = kq_driver_soundmixblock / 8;
        kq_driver_streammix(ptr_tdriver.soundmixbuffer, nbframe);
        kq_driver_soundconvert(ptr_tdriver.soundring + fill * kq_driver_soundsegmentsize,
                               ptr_tdriver.soundmixbuffer, nbframe);
        // Storing the flag again publishes the new segment to the reader.
        ptr_tdriver.soundon.store(1, std::memory_order_release);
    }
    kq_driver_streamadvance();
    if (lend != nullptr)
        lend->releaseended();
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
    if (kq_driver_soundison() == 0 || sound == nullptr || kq_driver_soundlend == nullptr)
        return -1;
    return kq_driver_soundlend->play(sound, volume, pitch, panning, flags);
}

namespace {

// A voice operation of the lender, or 0 when the voice is not one to touch.
template <typename... A> int kq_driver_soundcall(int (*op)(int, A...), int voice, A... args)
{
    if (kq_driver_soundvoiceok(voice) == 0 || kq_driver_soundlend == nullptr)
        return 0;
    return op(voice, args...);
}

} // namespace

int kq_driver_soundstop(int voice)
{
    if (kq_driver_soundvoiceok(voice) != 0 && kq_driver_soundlend != nullptr)
        kq_driver_soundlend->stop(voice);
    return 0;
}

int kq_driver_soundpause(int voice)
{
    return kq_driver_soundlend != nullptr ? kq_driver_soundcall(kq_driver_soundlend->pause, voice) : 0;
}

int kq_driver_soundresume(int voice)
{
    return kq_driver_soundlend != nullptr ? kq_driver_soundcall(kq_driver_soundlend->resume, voice) : 0;
}

int kq_driver_soundupdate(int voice, int volume, int pitch, int panning)
{
    return kq_driver_soundlend != nullptr
               ? kq_driver_soundcall(kq_driver_soundlend->update, voice, volume, pitch, panning)
               : 0;
}

int kq_driver_soundgetstate(int voice)
{
    return kq_driver_soundlend != nullptr ? kq_driver_soundcall(kq_driver_soundlend->getstate, voice) : 0;
}

int kq_driver_soundgetpos(int voice)
{
    return kq_driver_soundlend != nullptr ? kq_driver_soundcall(kq_driver_soundlend->getpos, voice) : 0;
}

int kq_driver_soundgetvolume(int voice)
{
    return kq_driver_soundlend != nullptr ? kq_driver_soundcall(kq_driver_soundlend->getvolume, voice) : 0;
}

int kq_driver_soundgetpitch(int voice)
{
    return kq_driver_soundlend != nullptr ? kq_driver_soundcall(kq_driver_soundlend->getpitch, voice) : 0;
}

int kq_driver_soundgetpanning(int voice)
{
    return kq_driver_soundlend != nullptr ? kq_driver_soundcall(kq_driver_soundlend->getpanning, voice) : 0;
}
