// Editing a sound frame by frame. Every operation first brings the record
// back to raw samples; the per-frame helpers below then read the buffer
// directly, with frames outside the sound reading as silence.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "kq_array.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_sound.h"
#include "kq_sound_local.h"

namespace {

// Edits a sound record in place, frame by frame or as blocks of bytes. Each public operation
// brings its record through kq_sound_raw, directly or by a helper, before it touches the buffer.
// kq_sound_rawget and kq_sound_rawset then check bounds and hide the mono or stereo layout, so the
// loops handle a left and right pair in either case. Operations that change the length must set
// crunchsize to size again, because the record is raw by then.
constexpr int kq_sound_silence = 2048;
constexpr int kq_sound_maxlevel = 65535;

// 2 bytes for a mono frame, 4 for stereo. The stereo field must be 0 or 1, as the shifts by stereo
// + 1 rely on it too.
int kq_sound_framesize(const kq_tsound *s)
{
    return 2 * (s->stereo + 1);
}

// Raw records only.
void kq_sound_rawget(const kq_tsound *s, int64_t pos, int *left, int *right)
{
    // The shift turns bytes into frames: 1000 bytes are 500 mono or 250 stereo frames. The
    // position is 64-bit so that callers can add offsets without overflow.
    if (pos < 0 || pos >= (s->size >> (s->stereo + 1))) {
        *left = *right = 0;
        return;
    }
    int16_t v[2];
    std::memcpy(v, static_cast<const uint8_t *>(s->buffer) + pos * kq_sound_framesize(s),
                static_cast<size_t>(kq_sound_framesize(s)));
    *left = v[0];
    *right = s->stereo != 0 ? v[1] : v[0];
}

void kq_sound_rawset(kq_tsound *s, int64_t pos, int left, int right)
{
    if (pos < 0 || pos >= (s->size >> (s->stereo + 1)))
        return;
    left = kq_sound_clampsample(left);
    right = kq_sound_clampsample(right);
    int16_t v[2] = {static_cast<int16_t>(left), static_cast<int16_t>(right)};
    // A mono frame stores the average, rounded down: 100 and 201 give 150. Equal inputs, as
    // kq_sound_rawget returns for mono, come back unchanged.
    if (s->stereo == 0)
        v[0] = static_cast<int16_t>((left + right) >> 1);
    std::memcpy(static_cast<uint8_t *>(s->buffer) + pos * kq_sound_framesize(s), v,
                static_cast<size_t>(kq_sound_framesize(s)));
}

// A raw record, or null for none.
kq_tsound *kq_sound_raw(kq_tsound *s)
{
    if (s != nullptr)
        kq_sound_crunch(s, kq_sound_crunchraw);
    return s;
}

int kq_sound_frames(const kq_tsound *s)
{
    return s->size >> (s->stereo + 1);
}

// A float result truncated toward zero and clamped to the sample range.
int kq_sound_floattosample(float v)
{
    // NaN must go first: it fails both range tests and would reach the cast, which is undefined
    // for it.
    if (!(v == v))
        return 0;
    if (v >= static_cast<float>(kq_sound_samplemax))
        return kq_sound_samplemax;
    if (v <= static_cast<float>(kq_sound_samplemin))
        return kq_sound_samplemin;
    return static_cast<int>(v);
}

// In place from the first frame: the frames behind i are already filtered.
template <int radius> void kq_sound_filter(kq_tsound *sound, const int (&weights)[radius + 1])
{
    kq_tsound *s = kq_sound_raw(sound);
    if (s == nullptr)
        return;
    int n = kq_sound_frames(s);
    for (int i = 0; i < n; i++) {
        int sum[2] = {0, 0};
        for (int d = -radius; d <= radius; d++) {
            int l, r;
            kq_sound_rawget(s, static_cast<int64_t>(i) + d, &l, &r);
            // One weight serves both sides. The whole window must sum to 16 to match the shift by
            // 4, or the level would change.
            int w = weights[d < 0 ? -d : d];
            sum[0] += w * l;
            sum[1] += w * r;
        }
        // Frames outside count as 0, so the ends dip: with weights 8, 3, 1 and a constant 1600,
        // frame 0 becomes 12 * 1600 / 16 = 1200, and frame 1, reading that 1200, becomes 1425.
        kq_sound_rawset(s, i, sum[0] >> 4, sum[1] >> 4);
    }
}

// The table sine of a phase in angle units, truncated toward zero.
float kq_sound_phasesine(float phase)
{
    // The cast below needs a finite value that fits an int; fmod provides the fit however far the
    // phase has grown.
    if (!std::isfinite(phase))
        return 0.0f;
    return kq_math_getfsin(static_cast<int>(std::fmod(phase, static_cast<float>(kq_math_nbangle))));
}

// From the last frame back, the phase growing from 0.
template <typename Tone> void kq_sound_generate(kq_tsound *sound, int freq, Tone tone)
{
    kq_tsound *s = kq_sound_raw(sound);
    if (s == nullptr)
        return;
    // Angle units per frame: 1105 Hz in a sound of 11050 Hz advances a tenth of a turn. A zero
    // rate gives step 0 and a constant phase.
    float step = s->freq != 0 ? static_cast<float>(freq) * kq_math_nbangle / static_cast<float>(s->freq) : 0.0f;
    float phase = 0.0f;
    for (int i = kq_sound_frames(s) - 1; i >= 0; i--) {
        int add = tone(kq_sound_phasesine(phase));
        int l, r;
        kq_sound_rawget(s, i, &l, &r);
        kq_sound_rawset(s, i, kq_sound_clampsample(l + add), kq_sound_clampsample(r + add));
        phase += step;
    }
}

bool kq_sound_silent(const kq_tsound *s, int pos)
{
    int l, r;
    kq_sound_rawget(s, pos, &l, &r);
    return l >= -kq_sound_silence && l <= kq_sound_silence && r >= -kq_sound_silence && r <= kq_sound_silence;
}

} // namespace

void kq_sound_getsample(kq_tsound *sound, int possample, int *left, int *right)
{
    int l = 0, r = 0;
    if (kq_tsound *s = kq_sound_raw(sound))
        kq_sound_rawget(s, possample, &l, &r);
    if (left != nullptr)
        *left = l;
    if (right != nullptr)
        *right = r;
}

void kq_sound_setsample(kq_tsound *sound, int possample, int left, int right)
{
    if (kq_tsound *s = kq_sound_raw(sound))
        kq_sound_rawset(s, possample, left, right);
}

void kq_sound_clear(kq_tsound *sound)
{
    kq_tsound *s = kq_sound_raw(sound);
    if (s != nullptr && s->buffer != nullptr)
        std::memset(s->buffer, 0, static_cast<size_t>(s->size));
}

// Nothing changes when the sound would pass 2 GiB or cannot grow.
void kq_sound_insertsample(kq_tsound *sound, int nbsample, int possample)
{
    kq_tsound *s = kq_sound_raw(sound);
    if (s == nullptr || nbsample <= 0 || possample < 0 || possample > kq_sound_frames(s))
        return;
    int fs = kq_sound_framesize(s);
    // Computed in 64 bits; once this passes, the byte offset and length below fit an int as well.
    if (static_cast<int64_t>(s->size) + static_cast<int64_t>(nbsample) * fs > INT32_MAX)
        return;
    kq_array_insertblockdebug(&s->size, &s->buffer, 1, possample * fs, nbsample * fs, __FILE__, __LINE__);
    s->crunchsize = s->size;
}

void kq_sound_deletesample(kq_tsound *sound, int nbsample, int possample)
{
    kq_tsound *s = kq_sound_raw(sound);
    // A range running past the end is refused, not shortened. The 64-bit sum keeps two large ints
    // from overflowing.
    if (s == nullptr || nbsample <= 0 || possample < 0 ||
        static_cast<int64_t>(possample) + nbsample > kq_sound_frames(s))
        return;
    int fs = kq_sound_framesize(s);
    kq_array_deleteblockdebug(&s->size, &s->buffer, 1, possample * fs, nbsample * fs, __FILE__, __LINE__);
    s->crunchsize = s->size;
}

// The source's bytes as they are; a sound appended to itself inserts
// itself as it was before the call.
void kq_sound_appendsound(kq_tsound *sound, kq_tsound *src, int possample)
{
    kq_tsound *s = kq_sound_raw(sound);
    kq_tsound *from = kq_sound_raw(src);
    if (s == nullptr || from == nullptr || from->size <= 0 || from->buffer == nullptr || possample < 0 ||
        possample > kq_sound_frames(s) || static_cast<int64_t>(s->size) + from->size > INT32_MAX)
        return;
    int at = possample * kq_sound_framesize(s);
    if (from != s) {
        kq_array_insertarraydebug(&s->size, &s->buffer, 1, at, from->size, from->buffer, __FILE__, __LINE__);
    } else {
        // Inserting shifts bytes in the very buffer that would be read as the source, so a copy
        // stands in. s->size is passed by value, still the old length.
        void *before = kq_mem_copyallocdebug(s->buffer, s->size, __FILE__, __LINE__);
        if (before == nullptr)
            return;
        kq_array_insertarraydebug(&s->size, &s->buffer, 1, at, s->size, before, __FILE__, __LINE__);
        kq_mem_deallocdebug(before, __FILE__, __LINE__);
    }
    s->crunchsize = s->size;
}

void kq_sound_copysound(kq_tsound *sound, int samplepos, kq_tsound *src)
{
    kq_tsound *s = kq_sound_raw(sound);
    kq_tsound *from = kq_sound_raw(src);
    if (s == nullptr || from == nullptr)
        return;
    int n = kq_sound_frames(from);
    for (int i = 0; i < n; i++) {
        int l, r;
        kq_sound_rawget(from, i, &l, &r);
        // Writes outside the target are dropped, so it never grows: samplepos -10 skips the first
        // 10 source frames.
        kq_sound_rawset(s, static_cast<int64_t>(samplepos) + i, l, r);
    }
}

void kq_sound_mixsound(kq_tsound *sound, kq_tsound *src)
{
    kq_tsound *s = kq_sound_raw(sound);
    kq_tsound *from = kq_sound_raw(src);
    if (s == nullptr || from == nullptr)
        return;
    // The target sets the length: a shorter source adds silence past its end, a longer one is cut
    // off.
    int n = kq_sound_frames(s);
    for (int i = 0; i < n; i++) {
        int l, r, fl, fr;
        kq_sound_rawget(s, i, &l, &r);
        kq_sound_rawget(from, i, &fl, &fr);
        kq_sound_rawset(s, i, kq_sound_clampsample(l + fl), kq_sound_clampsample(r + fr));
    }
}

void kq_sound_changevolume(kq_tsound *sound, float factor)
{
    kq_tsound *s = kq_sound_raw(sound);
    if (s == nullptr)
        return;
    int n = kq_sound_frames(s);
    for (int i = 0; i < n; i++) {
        int l, r;
        kq_sound_rawget(s, i, &l, &r);
        kq_sound_rawset(s, i, kq_sound_floattosample(static_cast<float>(l) * factor),
                        kq_sound_floattosample(static_cast<float>(r) * factor));
    }
}

// A silent sound has no peak to scale to: it stays as it is.
void kq_sound_normalize(kq_tsound *sound, int level)
{
    kq_tsound *s = kq_sound_raw(sound);
    if (s == nullptr)
        return;
    int64_t lv = kq_sound_clamp(level, 0, kq_sound_maxlevel);
    int n = kq_sound_frames(s);
    int peak = 0;
    for (int i = 0; i < n; i++) {
        int l, r;
        kq_sound_rawget(s, i, &l, &r);
        // One peak over both channels keeps their balance. As an int, -32768 negates without
        // overflow.
        peak = std::max(peak, std::max(l < 0 ? -l : l, r < 0 ? -r : r));
    }
    if (peak == 0)
        return;
    for (int i = 0; i < n; i++) {
        int l, r;
        kq_sound_rawget(s, i, &l, &r);
        // Levels above 32767 rely on the clamp in kq_sound_rawset: with level 40958 and peak 8000,
        // a sample of 8000 is stored as 32767 and 4000 as 20479.
        kq_sound_rawset(s, i, static_cast<int>(lv * l / peak), static_cast<int>(lv * r / peak));
    }
}

void kq_sound_smooth(kq_tsound *sound)
{
    // 8 + 2 * (3 + 1) = 16, as kq_sound_filter requires; the weights of kq_sound_smoothmore give
    // 16 as well.
    static constexpr int weights[] = {8, 3, 1};
    kq_sound_filter<2>(sound, weights);
}

void kq_sound_smoothmore(kq_tsound *sound)
{
    static constexpr int weights[] = {4, 2, 2, 1, 1};
    kq_sound_filter<4>(sound, weights);
}

void kq_sound_generatesinus(kq_tsound *sound, int freq, int volume)
{
    kq_sound_generate(sound, freq, [volume](float s) {
        // Beyond twice the range the sum saturates anyway.
        constexpr float most = 2.0f * -kq_sound_samplemin;
        float v = s * static_cast<float>(volume);
        if (!(v == v))
            return 0;
        // Clamped before the cast, which is undefined beyond the int range; the limit of 65536
        // also keeps the later sum with a sample within an int.
        return v >= most ? static_cast<int>(most) : (v <= -most ? -static_cast<int>(most) : static_cast<int>(v));
    });
}

void kq_sound_generatesquare(kq_tsound *sound, int freq, int volume)
{
    // Symmetric, and wide enough that any sample plus or minus it saturates
    // as the unclamped sum would: -32768 + 65535 is 32767.
    constexpr int most = kq_sound_samplemax - kq_sound_samplemin;
    int v = kq_sound_clamp(volume, -most, most);
    kq_sound_generate(sound, freq, [v](float s) { return s < 0.0f ? v : -v; });
}

void kq_sound_removesilence(kq_tsound *sound)
{
    kq_tsound *s = kq_sound_raw(sound);
    if (s == nullptr)
        return;
    int n = kq_sound_frames(s);
    int lead = 0;
    while (lead < n && kq_sound_silent(s, lead))
        lead++;
    int trail = 0;
    while (trail < n && kq_sound_silent(s, n - 1 - trail))
        trail++;
    // One loud frame keeps the two runs apart, so this holds only when all frames are silent or
    // there are none. Both counts are then n, hence the 64-bit sum.
    if (static_cast<int64_t>(lead) + trail >= n) {
        kq_sound_deletesample(s, n, 0);
        return;
    }
    // The tail goes first, while n - trail is still the right index: 1000 frames with lead 100 and
    // trail 200 lose 200 at 800, then 100 at 0.
    kq_sound_deletesample(s, trail, n - trail);
    kq_sound_deletesample(s, lead, 0);
}

// Nearest lower frame, after smoothing away what the lower rate cannot
// carry. Nothing changes when the new samples cannot be had.
void kq_sound_convert(kq_tsound *sound, int freq, int stereo)
{
    kq_tsound *s = kq_sound_raw(sound);
    if (s == nullptr)
        return;
    freq = freq > 0 ? freq : 1;
    stereo = kq_sound_clamp(stereo, 0, 1);
    if (freq == s->freq && stereo == s->stereo)
        return;
    int n = kq_sound_frames(s);
    float frames = static_cast<float>(n) * static_cast<float>(freq) / static_cast<float>(s->freq);
    // Written as a negation so that NaN is refused too: a zero rate divides to infinity, or to NaN
    // for an empty sound.
    if (!(frames < static_cast<float>(INT32_MAX)) || kq_sound_framebytes(static_cast<int64_t>(frames), stereo) < 0)
        return;
    int newn = static_cast<int>(frames);
    // Created before the smoothing below, so a failure leaves the samples as they were.
    kq_tsound *d = kq_sound_create(s->name, freq, stereo, newn);
    if (d == nullptr)
        return;
    if (freq == s->freq) {
        for (int i = 0; i < newn; i++) {
            int l, r;
            kq_sound_rawget(s, i, &l, &r);
            kq_sound_rawset(d, i, l, r);
        }
    } else {
        if (freq < s->freq)
            kq_sound_smooth(s);
        if (freq <= s->freq >> 1)
            kq_sound_smooth(s);
        float position = 0.0f;
        float step = static_cast<float>(s->freq) / static_cast<float>(freq);
        for (int i = 0; i < newn; i++) {
            int l, r;
            // The cast drops the fraction: from 22050 to 11025 the step is 2 and takes frames 0,
            // 2, 4; the other way it is 0.5 and takes each frame twice.
            kq_sound_rawget(s, static_cast<int64_t>(position), &l, &r);
            kq_sound_rawset(d, i, l, r);
            position += step;
        }
    }
    if (s->buffer != nullptr)
        kq_mem_deallocdebug(s->buffer, __FILE__, __LINE__);
    s->buffer = d->buffer;
    s->size = d->size;
    s->crunchsize = d->size;
    s->crunch = kq_sound_crunchraw;
    s->freq = d->freq;
    s->stereo = d->stereo;
    // s owns the buffer now, so d must let go of it before being freed.
    d->buffer = nullptr;
    d->size = 0;
    kq_sound_free(d);
}
