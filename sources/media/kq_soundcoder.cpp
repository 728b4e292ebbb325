// The five lossy sample coders and the switch between a record's forms.
// Every coder keeps one predictor per channel and updates it exactly as
// its decoder will; codes are packed from the high bits of a byte down.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "kq_array.h"
#include "kq_crunch.h"
#include "kq_mem.h"
#include "kq_sound.h"
#include "kq_sound_local.h"

namespace {

constexpr int kq_sound_steplevel = kq_crunch_typemultiple;
constexpr int kq_sound_stepzero = 128;
constexpr int kq_sound_imalast = kq_sound_nbimastep - 1;
constexpr int kq_sound_stepspan = 32765;

struct kq_tsoundsteps {
    int32_t t[kq_sound_nbstep];
};

// Built on first use, so it can be called during static initialisation as well. The curve is
// exponential on both sides of index 128, which holds 0: index 129 is 179, index 127 is -177 and
// index 0 is -32765. Small differences thus get fine steps and large ones coarse steps.
const kq_tsoundsteps &kq_sound_getsteps()
{
    static const kq_tsoundsteps steps = [] {
        kq_tsoundsteps s{};
        for (int i = 0; i < kq_sound_nbstep; i++) {
            if (i >= kq_sound_stepzero)
                s.t[i] = static_cast<int32_t>(
                    std::floor(kq_sound_stepspan * (std::pow(2.0, (i - kq_sound_stepzero) / 127.0) - 1)));
            else
                s.t[i] = -static_cast<int32_t>(
                    std::floor(kq_sound_stepspan * (std::pow(2.0, (kq_sound_stepzero - i) / 128.0) - 1)));
        }
        return s;
    }();
    return steps;
}

// The predictor of one channel; the log methods move k, the ADPCM methods
// index and step.
struct kq_tsoundstate {
    // The sample the decoder will have produced so far, not the true input, so coding errors do
    // not add up.
    int p = 0;
    int index = 0;
    int step = kq_sound_crunch2stepsizetable[0];
    // Starts at the step of value 0, from which the log methods move up or down.
    int k = kq_sound_stepzero;
};

// The step is always the table entry of the index; both ends of the table hold the index instead
// of wrapping it.
void kq_sound_imamove(kq_tsoundstate &s, int move)
{
    s.index = kq_sound_clamp(s.index + move, 0, kq_sound_imalast);
    s.step = kq_sound_crunch2stepsizetable[s.index];
}

// ---- one code of each method ----

// The steps rise strictly, so the codes that keep p in range form one run
// and the nearest step lies beside the search point; the lower wins a tie.
int kq_sound_code1(kq_tsoundstate &s, int x)
{
    const int32_t *t = kq_sound_getsteps().t;
    // Limits the search to steps that keep p a valid sample. With p at 30000 these are the steps
    // from -62768 to 2767. Step 0 always qualifies, so the run is never empty.
    const int32_t *lo = std::lower_bound(t, t + kq_sound_nbstep, kq_sound_samplemin - s.p);
    const int32_t *hi = std::upper_bound(t, t + kq_sound_nbstep, kq_sound_samplemax - s.p);
    const int32_t *at = std::lower_bound(lo, hi, x - s.p);
    // At hi every allowed step lies below the target, so the last one is taken. Otherwise the two
    // neighbours are compared: from p 0, x 100 lies 100 from step 0 and 79 from step 179, giving
    // code 129, while x 50 gives code 128.
    if (at == hi || (at != lo && static_cast<int64_t>(x - s.p) - at[-1] <= static_cast<int64_t>(*at) - (x - s.p)))
        --at;
    s.p += *at;
    return static_cast<int>(at - t);
}

int kq_sound_decode1(kq_tsoundstate &s, int j)
{
    // Codes from kq_sound_code1 never reach the clamp, as the coder only picks steps that stay in
    // range.
    s.p = kq_sound_clampsample(s.p + kq_sound_getsteps().t[j]);
    return s.p;
}

// The ADPCM methods differ in the magnitude rule and the index moves.
template <int nbmagnitude> int kq_sound_adpcmmagnitude(int d, int step)
{
    if constexpr (nbmagnitude == 8) {
        // The difference in quarters of the step, rounded down and capped at 7: a difference of 5
        // with step 7 gives 20 / 7 = 2.
        int m = 4 * d / step;
        return m > 7 ? 7 : m;
    } else {
        // A single magnitude bit: set once the difference reaches a quarter of the step.
        return 4 * d >= step ? 1 : 0;
    }
}

template <int nbmagnitude> int kq_sound_adpcmmove(int code)
{
    if constexpr (nbmagnitude == 8)
        return kq_sound_crunch2indextable[code];
    else
        return kq_sound_crunch3indextable[code];
}

// From a fresh state x 10 gives magnitude 40 / 7 = 5, delta 35 >> 2 = 8, so p becomes 8 and the
// code is 5. That code moves the index by 4, and the step goes from 7 to 11. For x -10 the code is
// 13 and p becomes -8.
template <int nbmagnitude> int kq_sound_codeadpcm(kq_tsoundstate &s, int x)
{
    int d = x - s.p;
    int m = kq_sound_adpcmmagnitude<nbmagnitude>(d >= 0 ? d : -d, s.step);
    int delta = (s.step * m) >> 2;
    // nbmagnitude is a power of two, so adding it sets the sign bit just above the magnitude bits.
    int code = d >= 0 ? m : nbmagnitude + m;
    s.p = kq_sound_clampsample(d >= 0 ? s.p + delta : s.p - delta);
    kq_sound_imamove(s, kq_sound_adpcmmove<nbmagnitude>(code));
    return code;
}

template <int nbmagnitude> int kq_sound_decodeadpcm(kq_tsoundstate &s, int code)
{
    // Repeats the coder's arithmetic: the delta uses the step from before the move, and the same
    // rounding shift. Changing either on one side only would make the two predictors drift apart.
    int delta = (s.step * (code & (nbmagnitude - 1))) >> 2;
    s.p = kq_sound_clampsample((code & nbmagnitude) != 0 ? s.p - delta : s.p + delta);
    kq_sound_imamove(s, kq_sound_adpcmmove<nbmagnitude>(code));
    return s.p;
}

// The log methods 4 and 5: a moving index into the steps, kept within lo .. hi.
template <int nbmove, const int32_t (&moves)[nbmove], int lo, int hi> int kq_sound_codelog(kq_tsoundstate &s, int x)
{
    const int32_t *t = kq_sound_getsteps().t;
    int best = -1;
    int bestmeasure = 0;
    for (int g = 0; g < nbmove; g++) {
        int k = s.k + moves[g];
        // Some move always remains: the method 4 table contains a move of 0, and in the range of
        // method 5 at least one of -1 and 1 stays inside.
        if (k < lo || k > hi)
            continue;
        int e = x - s.p - t[k];
        // The error's magnitude, clipped to the sample range: 40000 counts as 32767 and -40000 as
        // 32768. On equal measures the lower code stays.
        int measure = e < kq_sound_samplemin ? -kq_sound_samplemin : (e > kq_sound_samplemax ? kq_sound_samplemax : (e < 0 ? -e : e));
        if (best < 0 || measure < bestmeasure) {
            best = g;
            bestmeasure = measure;
        }
    }
    // For method 5 in a fresh state and x 300, the steps at 127, 129 and 132 are -177, 179 and
    // 723. The nearest is 179, so code 2 is returned, k becomes 129 and p 179.
    s.k += moves[best];
    s.p = kq_sound_clampsample(s.p + t[s.k]);
    return best;
}

// A damaged stream may move k anywhere: it stays on the table.
template <int nbmove, const int32_t (&moves)[nbmove]> int kq_sound_decodelog(kq_tsoundstate &s, int g)
{
    s.k = kq_sound_clamp(s.k + moves[g], 0, kq_sound_nbstep - 1);
    s.p = kq_sound_clampsample(s.p + kq_sound_getsteps().t[s.k]);
    return s.p;
}

// ---- layouts ----

struct kq_tsoundlayout {
    int bits;    // per code
    bool planar; // stereo: all left codes, then the right ones
};

// Indexed by method number; entry 0 stands for raw samples. The code widths all divide 8, so no
// code crosses a byte boundary.
constexpr kq_tsoundlayout kq_sound_layouts[kq_sound_crunchlast + 1] = {
    {16, false}, {8, true}, {4, false}, {2, false}, {4, true}, {2, true}};

// Code position of frame i of channel c. The right channel of a planar
// layout starts at the first whole byte at or below the end of the left
// one, so the last left codes of a partial byte share it with the right.
int64_t kq_sound_codepos(const kq_tsoundlayout &l, int stereo, int64_t frames, int c, int64_t i)
{
    if (stereo == 0)
        return i;
    if (!l.planar)
        return 2 * i + c;
    int64_t perbyte = 8 / l.bits;
    // With method 5 and 5 frames there are 4 codes to a byte: the left channel takes positions 0
    // to 4 and the right one 4 to 8. Coder, decoder and length all rely on this one formula, so
    // stored sounds depend on it.
    return c * (frames / perbyte * perbyte) + i;
}

void kq_sound_putcode(uint8_t *codes, int bits, int64_t pos, int code)
{
    int64_t bit = pos * bits;
    // The first code of a byte gets the highest bits: with 2 bits, position 0 is shifted by 6 and
    // position 3 by 0.
    int shift = 8 - bits - static_cast<int>(bit & 7);
    uint8_t mask = static_cast<uint8_t>(((1 << bits) - 1) << shift);
    uint8_t &b = codes[bit >> 3];
    // Replaces the old bits rather than adding to them, since a position can be written twice.
    b = static_cast<uint8_t>((b & ~mask) | ((code << shift) & mask));
}

int kq_sound_getcode(const uint8_t *codes, int bits, int64_t pos)
{
    int64_t bit = pos * bits;
    int shift = 8 - bits - static_cast<int>(bit & 7);
    // The mask keeps the result within the code width, which bounds the table lookups in the
    // decoders.
    return (codes[bit >> 3] >> shift) & ((1 << bits) - 1);
}

int kq_sound_readsample(const uint8_t *samples, int64_t at)
{
    int16_t v;
    // Copied bytewise because a byte buffer need not be aligned for 16-bit access.
    std::memcpy(&v, samples + 2 * at, sizeof v);
    return v;
}

void kq_sound_writesample(uint8_t *samples, int64_t at, int value)
{
    auto v = static_cast<int16_t>(value);
    std::memcpy(samples + 2 * at, &v, sizeof v);
}

using kq_tsoundcode = int (*)(kq_tsoundstate &s, int value);

// On entry length is the size of the samples in bytes, on return that of the codes. The buffer for
// the codes must hold kq_sound_getcodedlength bytes.
void kq_sound_code(int method, kq_tsoundcode code, const uint8_t *samples, uint8_t *codes, int stereo, int *length)
{
    int64_t coded = kq_sound_getcodedlength(method, *length, stereo);
    // Two bytes a frame in mono, four in stereo. Bytes after the last whole frame get no code: 7
    // stereo bytes are 1 frame.
    int64_t frames = *length >> (stereo + 1);
    const kq_tsoundlayout &l = kq_sound_layouts[method];
    if (coded > 0)
        std::memset(codes, 0, static_cast<size_t>(coded));
    for (int c = 0; c <= stereo; c++) {
        // Each channel starts from a fresh predictor and is coded in full before the next one,
        // even where the layout interleaves their codes.
        kq_tsoundstate s;
        for (int64_t i = 0; i < frames; i++)
            kq_sound_putcode(codes, l.bits, kq_sound_codepos(l, stereo, frames, c, i),
                             code(s, kq_sound_readsample(samples, i * (stereo + 1) + c)));
    }
    *length = static_cast<int>(coded);
}

// Here length is the size of the samples, not of the codes. Both pointers end up behind what was
// consumed and produced.
void kq_sound_decode(int method, kq_tsoundcode decode, uint8_t **codes, uint8_t **samples, int stereo, int length)
{
    int64_t frames = length >> (stereo + 1);
    const kq_tsoundlayout &l = kq_sound_layouts[method];
    for (int c = 0; c <= stereo; c++) {
        kq_tsoundstate s;
        for (int64_t i = 0; i < frames; i++)
            kq_sound_writesample(*samples, i * (stereo + 1) + c,
                                 decode(s, kq_sound_getcode(*codes, l.bits, kq_sound_codepos(l, stereo, frames, c, i))));
    }
    *codes += kq_sound_getcodedlength(method, length, stereo);
    *samples += length;
}

// The method number is the index; the raw entry is null and must not be called. Method 4 may use
// the whole step table, while method 5 stays within 96 .. 160, that is steps from -6199 to 6252.
constexpr kq_tsoundcode kq_sound_coders[kq_sound_crunchlast + 1] = {
    nullptr,
    kq_sound_code1,
    kq_sound_codeadpcm<8>,
    kq_sound_codeadpcm<2>,
    kq_sound_codelog<16, kq_sound_crunch4table, 0, kq_sound_nbstep - 1>,
    kq_sound_codelog<4, kq_sound_crunch5table, 96, 160>,
};

constexpr kq_tsoundcode kq_sound_decoders[kq_sound_crunchlast + 1] = {
    nullptr,
    kq_sound_decode1,
    kq_sound_decodeadpcm<8>,
    kq_sound_decodeadpcm<2>,
    kq_sound_decodelog<16, kq_sound_crunch4table>,
    kq_sound_decodelog<4, kq_sound_crunch5table>,
};

// Back to raw samples; codes that did not arrive from a damaged stream
// leave the whole sound silent.
void kq_sound_tocodedraw(kq_tsound *sound)
{
    // Worked out from the sample size, which stays in the record while it is coded; size and
    // crunch are overwritten at the end.
    int64_t coded = kq_sound_getcodedlength(sound->crunch, sound->size, sound->stereo);
    void *raw = nullptr;
    int rawsize = 0;
    if (sound->size > 0)
        kq_array_createdebug(&rawsize, &raw, 1, sound->size, __FILE__, __LINE__);
    uint8_t *codes = coded > 0 ? static_cast<uint8_t *>(kq_mem_allocdebug(static_cast<unsigned>(coded), __FILE__, __LINE__))
                               : nullptr;
    if (raw != nullptr && codes != nullptr) {
        uint8_t *src = static_cast<uint8_t *>(sound->buffer);
        uint8_t *dst = codes;
        // Unpacking is bounded on both sides, by the packed size in the record and by the room in
        // codes. Only a result of 0 lets the decoder run.
        if (src != nullptr &&
            kq_crunch_unpackbounded(&src, src + sound->crunchsize, &dst, static_cast<int>(coded), kq_sound_steplevel) == 0) {
            uint8_t *c = codes;
            auto *s = static_cast<uint8_t *>(raw);
            kq_sound_decode(sound->crunch, kq_sound_decoders[sound->crunch], &c, &s, sound->stereo, sound->size);
        }
    }
    if (codes != nullptr)
        kq_mem_deallocdebug(codes, __FILE__, __LINE__);
    if (sound->buffer != nullptr)
        kq_mem_deallocdebug(sound->buffer, __FILE__, __LINE__);
    // A failed allocation leaves an empty sound rather than a buffer too short.
    sound->buffer = raw;
    sound->size = rawsize;
    sound->crunchsize = rawsize;
    sound->crunch = kq_sound_crunchraw;
}

// Nothing changes when the buffers cannot be had.
void kq_sound_tocoded(kq_tsound *sound, int level)
{
    int64_t coded = kq_sound_getcodedlength(level, sound->size, sound->stereo);
    // Leaves room for packed data of twice the coded length plus the packer's size for 0 bytes.
    // Computed in 64 bits, so a sound too long for this is left raw instead of overflowing the
    // size.
    int64_t packing = 2 * coded + kq_crunch_getsize(0);
    if (packing > INT32_MAX)
        return;
    uint8_t *out = nullptr;
    int packed = 0;
    if (coded > 0) {
        auto *codes = static_cast<uint8_t *>(kq_mem_allocdebug(static_cast<unsigned>(coded), __FILE__, __LINE__));
        out = static_cast<uint8_t *>(kq_mem_allocdebug(static_cast<unsigned>(packing), __FILE__, __LINE__));
        if (codes == nullptr || out == nullptr) {
            if (codes != nullptr)
                kq_mem_deallocdebug(codes, __FILE__, __LINE__);
            if (out != nullptr)
                kq_mem_deallocdebug(out, __FILE__, __LINE__);
            return;
        }
        // Carries three sizes in turn: the samples going into the coder, the codes coming out of
        // it, and finally the packed bytes.
        packed = sound->size;
        kq_sound_code(level, kq_sound_coders[level], static_cast<uint8_t *>(sound->buffer), codes, sound->stereo, &packed);
        kq_crunch_pack(codes, nullptr, out, 0, &packed, kq_sound_steplevel);
        kq_mem_deallocdebug(codes, __FILE__, __LINE__);
        // If shrinking fails, the larger block is still valid and is kept.
        if (void *shrunk = kq_mem_reallocdebug(out, static_cast<unsigned>(packed), __FILE__, __LINE__))
            out = static_cast<uint8_t *>(shrunk);
    }
    if (sound->buffer != nullptr)
        kq_mem_deallocdebug(sound->buffer, __FILE__, __LINE__);
    sound->buffer = out;
    // Only the packed size changes; size still counts raw sample bytes, which the way back needs.
    // A sound without frames gets a null buffer and a packed size of 0, but still carries the new
    // level.
    sound->crunchsize = packed;
    sound->crunch = level;
}

} // namespace

// Bound during static initialisation. The code here calls kq_sound_getsteps instead and so does
// not depend on when that happens.
const int32_t (&kq_sound_crunch1table)[kq_sound_nbstep] = kq_sound_getsteps().t;

// The standard IMA ADPCM step sizes. Coded sounds store no steps, so changing a value would change
// how they all decode.
const int32_t kq_sound_crunch2stepsizetable[kq_sound_nbimastep] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Indexed by the whole code, so the moves are repeated for the negative half. Magnitudes 0 to 3
// lower the step slowly, larger ones raise it fast.
const int32_t kq_sound_crunch2indextable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
const int32_t kq_sound_crunch3indextable[4] = {-1, 1, -1, 1};
const int32_t kq_sound_crunch4table[16] = {-128, -64, -32, -16, -8, -4, -2, 0, 1, 2, 4, 8, 16, 32, 64, 128};
// There is no move of 0, so k changes with each code, unlike method 4, whose code 7 keeps it.
const int32_t kq_sound_crunch5table[4] = {-4, -1, 1, 4};

// Gives 0 for an unknown method, an empty sound or less than one frame. For 5 stereo frames, 20
// bytes, method 2 needs 10 codes of 4 bits, or 5 bytes; method 5 needs 9 codes of 2 bits, 18 bits
// rounded up to 3 bytes.
int64_t kq_sound_getcodedlength(int method, int size, int stereo)
{
    if (method < kq_sound_crunchraw || method > kq_sound_crunchlast || size <= 0)
        return 0;
    if (method == kq_sound_crunchraw)
        return size;
    const kq_tsoundlayout &l = kq_sound_layouts[method];
    int64_t frames = size >> (stereo + 1);
    if (frames == 0)
        return 0;
    // The last right code has the highest position in either layout, so one more than that is the
    // number of codes.
    int64_t codes = stereo == 0 ? frames : kq_sound_codepos(l, 1, frames, 1, frames - 1) + 1;
    return (codes * l.bits + 7) / 8;
}

void kq_sound_crunch1(const uint8_t *samples, uint8_t *codes, int stereo, int *length)
{
    kq_sound_code(1, kq_sound_coders[1], samples, codes, stereo, length);
}
void kq_sound_crunch2(const uint8_t *samples, uint8_t *codes, int stereo, int *length)
{
    kq_sound_code(2, kq_sound_coders[2], samples, codes, stereo, length);
}
void kq_sound_crunch3(const uint8_t *samples, uint8_t *codes, int stereo, int *length)
{
    kq_sound_code(3, kq_sound_coders[3], samples, codes, stereo, length);
}
void kq_sound_crunch4(const uint8_t *samples, uint8_t *codes, int stereo, int *length)
{
    kq_sound_code(4, kq_sound_coders[4], samples, codes, stereo, length);
}
void kq_sound_crunch5(const uint8_t *samples, uint8_t *codes, int stereo, int *length)
{
    kq_sound_code(5, kq_sound_coders[5], samples, codes, stereo, length);
}

// The pointers move on, so blocks can be decoded back to back, but each call starts with fresh
// predictors and must match one coding call.
void kq_sound_decrunch1(uint8_t **codes, uint8_t **samples, int stereo, int length)
{
    kq_sound_decode(1, kq_sound_decoders[1], codes, samples, stereo, length);
}
void kq_sound_decrunch2(uint8_t **codes, uint8_t **samples, int stereo, int length)
{
    kq_sound_decode(2, kq_sound_decoders[2], codes, samples, stereo, length);
}
void kq_sound_decrunch3(uint8_t **codes, uint8_t **samples, int stereo, int length)
{
    kq_sound_decode(3, kq_sound_decoders[3], codes, samples, stereo, length);
}
void kq_sound_decrunch4(uint8_t **codes, uint8_t **samples, int stereo, int length)
{
    kq_sound_decode(4, kq_sound_decoders[4], codes, samples, stereo, length);
}
void kq_sound_decrunch5(uint8_t **codes, uint8_t **samples, int stereo, int length)
{
    kq_sound_decode(5, kq_sound_decoders[5], codes, samples, stereo, length);
}

void kq_sound_crunch(kq_tsound *sound, int level)
{
    if (sound == nullptr)
        return;
    level = kq_sound_clamp(level, kq_sound_crunchraw, kq_sound_crunchlast);
    // Also spares the sound another lossy round when it already has the wanted form.
    if (level == sound->crunch)
        return;
    // There is no direct way between two coded forms; the samples are restored first and then
    // coded anew, adding the second method's loss to the first.
    if (sound->crunch != kq_sound_crunchraw)
        kq_sound_tocodedraw(sound);
    if (level != kq_sound_crunchraw)
        kq_sound_tocoded(sound, level);
}
