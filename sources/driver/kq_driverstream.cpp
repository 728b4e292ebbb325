// The driver's one stream outside the 16 voices: whole blocks of 16-bit
// little-endian PCM queued by the main thread and mixed into each segment
// after the voices, by the mixer's resampling and gain rules. The audio
// thread still only copies the ring.
#include <cstring>

#include "kq_driver.h"
#include "kq_mem.h"
#include "kq_sys.h"

namespace {

// Queues equal-sized PCM blocks in a ring and adds them, resampled and scaled by per-slot gains,
// to an interleaved stereo mix. Three positions counted from init drive it: written in blocks,
// mixed and played in source frames, with played at most mixed and mixed at most the frames
// queued. Mixing moves mixed forward, the timer moves played forward, and a write finds room only
// as played passes whole blocks. Init must succeed before writing, mixing or advancing does
// anything; reset returns the state to all zeros, which they take as no stream.
constexpr int kq_driver_streamrate = kq_driver_soundrate;
// Shared by the resampling step and the gain shift: 256 stands for one whole source frame, or for
// full gain.
constexpr int kq_driver_streamfraction = 8;
constexpr int kq_driver_streamfractionmask = (1 << kq_driver_streamfraction) - 1;
constexpr int kq_driver_streammaxvolume = 255;
constexpr int kq_driver_streammaxpanning = 255;
// The mix runs up to two segments ahead of what is heard, and a game
// writes once a frame at frame times up to this long.
constexpr int kq_driver_streamsegmentframes = kq_driver_soundsegmentsize / (kq_driver_soundbits / 8 * 2);
constexpr int kq_driver_streamlongestframems = 100;
// Also keeps the ring's byte count within int, which the allocation sizes in init rely on.
constexpr int64_t kq_driver_streammaxbytes = 64 << 20;

struct kq_tdriverstream {
    int32_t active;
    int32_t rate;
    int32_t stereo;
    int32_t blockbytes;
    int32_t blockframes;
    int32_t nbblock;
    uint8_t *blocks;          // nbblock slots of blockbytes
    int32_t *volumes;         // per slot
    int32_t *pannings;
    int64_t written;          // blocks queued since init
    int64_t mixed;            // source frames mixed since init
    int64_t played;           // source frames heard by now, at most mixed
    int32_t fraction;         // of the resampling step, carried across segments
    int64_t playremainder;    // ms × rate not yet a whole frame
};

kq_tdriverstream kq_driver_stream;

int kq_driver_streamclamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The caller must have checked for room, since the slot is overwritten: in a ring of 5, block 7
// lands in slot 2. Clamping here keeps every gain derived later between 0 and 255.
void kq_driver_streamstore(int64_t block, const void *samples, int volume, int panning)
{
    kq_tdriverstream &s = kq_driver_stream;
    int slot = static_cast<int>(block % s.nbblock);
    std::memcpy(s.blocks + static_cast<size_t>(slot) * s.blockbytes, samples, static_cast<size_t>(s.blockbytes));
    s.volumes[slot] = kq_driver_streamclamp(volume, 0, kq_driver_streammaxvolume);
    s.pannings[slot] = kq_driver_streamclamp(panning, -kq_driver_streammaxpanning, kq_driver_streammaxpanning);
}

// Built from single bytes, so neither host byte order nor alignment matters: FF FF gives 65535,
// then -1.
int16_t kq_driver_streamsample(const uint8_t *p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// Gain 255 shifted by 8 falls just short of full level, 1000 becoming 996, so full volume takes
// the unity path unchanged.
int32_t kq_driver_streamscale(int32_t s, int32_t gain, bool unity)
{
    return unity ? s : (s * gain) >> kq_driver_streamfraction;
}

int32_t kq_driver_streamadd(int32_t acc, int32_t v)
{
    return kq_driver_streamclamp(acc + v, -32768, 32767);
}

} // namespace

// The block size is half of bytesize, and one block is copied from samples. Rejected arguments
// leave a running stream as it was, but an allocation failure comes after the reset and ends it.
int kq_driver_soundinitdoublebuffer(void *samples, int frequency, int stereo, int bytesize, int volume, int panning)
{
    if (kq_driver_issoundenabled() == 0 || samples == nullptr || frequency < 1 || (stereo != 0 && stereo != 1))
        return -1;
    int framebytes = 2 * (stereo + 1);
    int block = bytesize / 2;
    // A block must hold whole frames, because the mix steps through it frame by frame.
    if (block <= 0 || block % framebytes != 0)
        return -1;
    int64_t blockframes = block / framebytes;
    // Source frames that must stay queued: two segments converted to the stream's rate, rounded
    // up, plus the longest frame time, 2205 frames at 22050 Hz.
    int64_t lead = (int64_t{2} * kq_driver_streamsegmentframes * frequency + kq_driver_streamrate - 1) /
                       kq_driver_streamrate +
                   int64_t{frequency} * kq_driver_streamlongestframems / 1000;
    // Lead is rounded up to whole blocks, plus two: a lead of 3000 with 1024-frame blocks gives 3
    // + 2 = 5 slots.
    int64_t nbblock = 2 + (lead + blockframes - 1) / blockframes;
    if (nbblock * block > kq_driver_streammaxbytes)
        return -1;
    kq_driver_soundresetdoublebuffer();
    kq_tdriverstream &s = kq_driver_stream;
    int n = static_cast<int>(nbblock);
    s.blocks = static_cast<uint8_t *>(kq_mem_clearallocdebug(n * block, __FILE__, __LINE__));
    s.volumes = static_cast<int32_t *>(kq_mem_clearallocdebug(n * 4, __FILE__, __LINE__));
    s.pannings = static_cast<int32_t *>(kq_mem_clearallocdebug(n * 4, __FILE__, __LINE__));
    // Reset tests each pointer, so it frees whichever allocations succeeded.
    if (s.blocks == nullptr || s.volumes == nullptr || s.pannings == nullptr) {
        kq_driver_soundresetdoublebuffer();
        return -1;
    }
    s.active = 1;
    s.rate = frequency;
    s.stereo = stereo;
    s.blockbytes = block;
    s.blockframes = static_cast<int32_t>(blockframes);
    s.nbblock = n;
    // Needs blockbytes and nbblock set above, as the store computes the slot and copy size from
    // them.
    kq_driver_streamstore(0, samples, volume, panning);
    s.written = 1;
    return 0;
}

int kq_driver_soundwritedoublebuffer(void *samples, int volume, int panning)
{
    kq_tdriverstream &s = kq_driver_stream;
    if (s.active == 0 || samples == nullptr)
        return -1;
    // Blocks not yet wholly heard still hold their slots. With 5 slots of 1024 frames, 6 written
    // and 1500 played, 6 - 1 = 5 and the write is refused with 0; from 2048 played it is accepted.
    if (s.written - s.played / s.blockframes >= s.nbblock)
        return 0;
    kq_driver_streamstore(s.written, samples, volume, panning);
    s.written++;
    return 1;
}

int kq_driver_soundresetdoublebuffer()
{
    kq_tdriverstream &s = kq_driver_stream;
    if (s.blocks != nullptr)
        kq_mem_deallocdebug(s.blocks, __FILE__, __LINE__);
    if (s.volumes != nullptr)
        kq_mem_deallocdebug(s.volumes, __FILE__, __LINE__);
    if (s.pannings != nullptr)
        kq_mem_deallocdebug(s.pannings, __FILE__, __LINE__);
    // Nulls the freed pointers too, so a repeated reset frees nothing.
    s = kq_tdriverstream{};
    return 0;
}

namespace {

struct kq_tdriverstreamgains {
    int32_t left, right;
    bool unity;
};

// Panning only lowers the opposite side: volume 200 and panning 51 give left 200 × 204 / 255 = 160
// and right 200.
kq_tdriverstreamgains kq_driver_streamgains(int slot)
{
    const kq_tdriverstream &s = kq_driver_stream;
    int32_t vol = s.volumes[slot], pan = s.pannings[slot];
    kq_tdriverstreamgains g;
    g.left = pan > 0 ? vol * (kq_driver_streammaxpanning - pan) / kq_driver_streammaxpanning : vol;
    g.right = pan < 0 ? vol * (kq_driver_streammaxpanning + pan) / kq_driver_streammaxpanning : vol;
    g.unity = vol == kq_driver_streammaxvolume && pan == 0;
    return g;
}

} // namespace

void kq_driver_streammix(int32_t *mix, int nbframe)
{
    kq_tdriverstream &s = kq_driver_stream;
    if (s.active == 0 || mix == nullptr)
        return;
    const int framebytes = 2 * (s.stereo + 1);
    const int64_t end = s.written * s.blockframes;
    const bool exact = s.rate == kq_driver_streamrate;
    // Source frames per output frame in 8-bit fixed point; a stream at half the output rate gets
    // 128.
    const int32_t step = static_cast<int32_t>((int64_t{s.rate} << kq_driver_streamfraction) / kq_driver_streamrate);
    int64_t i = s.mixed;
    int32_t f = s.fraction;
    // Block slot and frame within it follow i without dividing per frame.
    int slot = static_cast<int>((i / s.blockframes) % s.nbblock);
    int32_t offset = static_cast<int32_t>(i % s.blockframes);
    kq_tdriverstreamgains g = kq_driver_streamgains(slot);
    // Stops early when the queue runs dry, leaving the rest of the mix as the voices left it.
    for (int k = 0; k < nbframe && i < end; k++) {
        const uint8_t *frame = s.blocks + static_cast<size_t>(slot) * s.blockbytes +
                               static_cast<size_t>(offset) * framebytes;
        int32_t l = kq_driver_streamsample(frame);
        // The frame's last sample: the right channel in stereo, the same sample as the left in
        // mono.
        int32_t r = kq_driver_streamsample(frame + framebytes - 2);
        mix[2 * k] = kq_driver_streamadd(mix[2 * k], kq_driver_streamscale(l, g.left, g.unity));
        mix[2 * k + 1] = kq_driver_streamadd(mix[2 * k + 1], kq_driver_streamscale(r, g.right, g.unity));
        int32_t n = 1;
        if (!exact) {
            // With step 128 the fraction goes 0, 128, 0 and n goes 0, 1, so each source frame is
            // output twice.
            int32_t t = f + step;
            n = t >> kq_driver_streamfraction;
            f = t & kq_driver_streamfractionmask;
        }
        i += n;
        offset += n;
        if (offset >= s.blockframes) {
            // A loop, because one step can cross several very short blocks.
            while (offset >= s.blockframes) {
                offset -= s.blockframes;
                slot = slot + 1 == s.nbblock ? 0 : slot + 1;
            }
            // This slot may not be queued yet; the loop then ends at end, and the next call reads
            // the gains afresh.
            g = kq_driver_streamgains(slot);
        }
    }
    // A step past the queued frames waits there for the next block.
    s.mixed = i < end ? i : end;
    s.fraction = f;
}

void kq_driver_streamadvance()
{
    kq_tdriverstream &s = kq_driver_stream;
    if (s.active == 0)
        return;
    // The timer value is added as milliseconds passed since the last call. At 22050 Hz, 16 ms make
    // 352800 units: 352 frames, with 800 carried over.
    int64_t units = int64_t{kq_sys_gettimer()} * s.rate + s.playremainder;
    int64_t played = s.played + units / 1000;
    s.playremainder = units % 1000;
    // Once playback catches up with the mix, time without data is dropped instead of being
    // credited to later blocks.
    if (played >= s.mixed) {
        played = s.mixed;
        s.playremainder = 0;
    }
    s.played = played;
}
