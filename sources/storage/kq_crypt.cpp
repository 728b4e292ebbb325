/*
 * Enciphers and deciphers byte buffers in place under a pass phrase, and also offers plain AES
 * block and CBC calls and modular exponentiation over a key table. A buffer call bounds the
 * phrase, derives a public key when the type needs one, and hands the bytes to one of four
 * routines built from a byte scrambler, a feedback stream, a swapping pass and AES-256-CBC. These
 * routines start from one global seed and store their end value in it, so both directions must
 * begin with the same seed and take buffers in the same order. The AES tables are computed at
 * compile time, and a key schedule belongs to one direction.
 */
#include "kq_crypt.h"

#include <cstring>

#include "kq_crunch.h"
#include "kq_crypt_tables.h"
#include "kq_dsp.h"
#include "kq_math.h"
#include "kq_network.h"
#include "kq_sys.h"

namespace {

uint32_t kq_crypt_seed = kq_crypt_startseed;

constexpr int kq_crypt_maxkeylength = 511;
// Derived key characters are a remainder below 75 added to 48, which gives the codes 48 to 122.
// None of them is 0, so the derived key cannot end early.
constexpr int kq_crypt_publickeybase = 48;
constexpr int kq_crypt_publickeyrange = 75;

// ---- AES tables, derived at compile time from the field GF(2^8) ----

constexpr uint8_t kq_crypt_xtime(uint8_t a)
{
    return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
}

constexpr uint8_t kq_crypt_gfmul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    // Shift and add over the bits of b, where adding is xor: a doubles in each turn and joins r
    // when the current bit is set. For a = 0x80 and b = 3, r takes 0x80, then 0x1B, and ends as
    // 0x9B.
    while (b) {
        if (b & 1)
            r ^= a;
        a = kq_crypt_xtime(a);
        b >>= 1;
    }
    return r;
}

constexpr uint8_t kq_crypt_rotl8(uint8_t b, int n)
{
    return static_cast<uint8_t>((b << n) | (b >> (8 - n)));
}

constexpr uint32_t kq_crypt_rotr32(uint32_t w, int n)
{
    return (w >> n) | (w << (32 - n));
}

constexpr uint32_t kq_crypt_word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return (uint32_t(b0) << 24) | (uint32_t(b1) << 16) | (uint32_t(b2) << 8) | uint32_t(b3);
}

// te and td each hold one table four times, the copy for row r rotated right by 8 * r bits, so a
// round column is four lookups and xors. rcon has ten entries because a 128-bit key needs that
// many, the most of the three key sizes.
struct kq_tcryptaestables {
    uint8_t sbox[256];
    uint8_t invsbox[256];
    uint32_t te[4][256]; // SubBytes, ShiftRows position and MixColumns in one lookup
    uint32_t td[4][256]; // the inverse steps
    uint32_t rcon[10];
};

// Multiplicative inverse through the powers of the generator 3; the
// S-box is the inverse followed by the affine map of the standard.
constexpr kq_tcryptaestables kq_crypt_buildaestables()
{
    kq_tcryptaestables t{};
    uint8_t exp[256] = {};
    uint8_t log[256] = {};
    uint8_t x = 1;
    for (int i = 0; i < 255; i++) {
        exp[i] = x;
        log[x] = static_cast<uint8_t>(i);
        x = kq_crypt_gfmul(x, 3);
    }
    for (int a = 0; a < 256; a++) {
        // 3^i and 3^(255 - i) multiply to 1, so the inverse comes from the negated logarithm. The
        // remainder matters for a = 1, where log is 0 and index 255 would be an unfilled slot; 255
        // % 255 gives exp[0] = 1. Zero has no inverse and maps to 0.
        const uint8_t inv = a == 0 ? 0 : exp[(255 - log[a]) % 255];
        const uint8_t s = static_cast<uint8_t>(inv ^ kq_crypt_rotl8(inv, 1) ^ kq_crypt_rotl8(inv, 2) ^
                                               kq_crypt_rotl8(inv, 3) ^ kq_crypt_rotl8(inv, 4) ^ 0x63);
        t.sbox[a] = s;
        t.invsbox[s] = static_cast<uint8_t>(a);
    }
    for (int a = 0; a < 256; a++) {
        const uint8_t s = t.sbox[a];
        const uint8_t v = t.invsbox[a];
        // A row 0 byte contributes 2, 1, 1 and 3 times its S-box value to the rows of its column.
        // For a = 0 the S-box gives 0x63, so the word is 0xC66363A5, and te[1][0] is that rotated
        // to 0xA5C66363.
        const uint32_t e = kq_crypt_word(kq_crypt_gfmul(s, 2), s, s, kq_crypt_gfmul(s, 3));
        const uint32_t d = kq_crypt_word(kq_crypt_gfmul(v, 14), kq_crypt_gfmul(v, 9), kq_crypt_gfmul(v, 13),
                                         kq_crypt_gfmul(v, 11));
        for (int r = 0; r < 4; r++) {
            t.te[r][a] = r ? kq_crypt_rotr32(e, 8 * r) : e;
            t.td[r][a] = r ? kq_crypt_rotr32(d, 8 * r) : d;
        }
    }
    uint8_t c = 1;
    for (auto &r : t.rcon) {
        r = uint32_t(c) << 24;
        c = kq_crypt_xtime(c);
    }
    return t;
}

constexpr kq_tcryptaestables kq_crypt_aes = kq_crypt_buildaestables();

static_assert(kq_crypt_aes.sbox[0x00] == 0x63 && kq_crypt_aes.sbox[0x53] == 0xED);
static_assert(kq_crypt_aes.invsbox[0x63] == 0x00);

inline uint32_t kq_crypt_load(const uint8_t *p)
{
    return kq_crypt_word(p[0], p[1], p[2], p[3]);
}

inline void kq_crypt_store(uint8_t *p, uint32_t w)
{
    p[0] = static_cast<uint8_t>(w >> 24);
    p[1] = static_cast<uint8_t>(w >> 16);
    p[2] = static_cast<uint8_t>(w >> 8);
    p[3] = static_cast<uint8_t>(w);
}

inline uint32_t kq_crypt_subword(uint32_t w)
{
    const auto &s = kq_crypt_aes.sbox;
    return kq_crypt_word(s[w >> 24], s[(w >> 16) & 255], s[(w >> 8) & 255], s[w & 255]);
}

inline uint32_t kq_crypt_invmixcolumn(uint32_t w)
{
    // td already holds InvSubBytes; the S-box in front cancels it.
    const auto &s = kq_crypt_aes.sbox;
    const auto &td = kq_crypt_aes.td;
    return td[0][s[w >> 24]] ^ td[1][s[(w >> 16) & 255]] ^ td[2][s[(w >> 8) & 255]] ^ td[3][s[w & 255]];
}

// Words of a block per the standard's byte order, with round keys xored.
struct kq_tcryptstate {
    uint32_t s[4];
};

// One full round. shift gives the column each row is taken from: +1 per
// row enciphering (ShiftRows), -1 (that is +3) deciphering.
template <int shift>
inline kq_tcryptstate kq_crypt_round(const kq_tcryptstate &in, const uint32_t (&t)[4][256], const uint32_t *rk)
{
    // A fresh state, because an output column reads all four input columns and writing into the
    // input would spoil the later ones. With shift 1, column 3 takes its rows from columns 3, 0, 1
    // and 2; with shift 3, from 3, 2, 1 and 0.
    kq_tcryptstate out;
    for (int c = 0; c < 4; c++)
        out.s[c] = t[0][in.s[c] >> 24] ^ t[1][(in.s[(c + shift) & 3] >> 16) & 255] ^
                   t[2][(in.s[(c + 2 * shift) & 3] >> 8) & 255] ^ t[3][in.s[(c + 3 * shift) & 3] & 255] ^ rk[c];
    return out;
}

template <int shift>
inline void kq_crypt_lastround(const kq_tcryptstate &in, const uint8_t (&box)[256], const uint32_t *rk, uint8_t *out)
{
    for (int c = 0; c < 4; c++)
        kq_crypt_store(out + 4 * c, kq_crypt_word(box[in.s[c] >> 24], box[(in.s[(c + shift) & 3] >> 16) & 255],
                                                  box[(in.s[(c + 2 * shift) & 3] >> 8) & 255],
                                                  box[in.s[(c + 3 * shift) & 3] & 255]) ^
                                        rk[c]);
}

// The whole input block is loaded into st before out is written, which is what lets both be the
// same block. A schedule holds one round key more than it has rounds: with 14 rounds the last one
// is words 56 to 59.
template <int shift>
void kq_crypt_aesblock(const uint8_t *in, uint8_t *out, const kq_tcryptaeskey *schedule, const uint32_t (&t)[4][256],
                       const uint8_t (&box)[256])
{
    const uint32_t *rk = schedule->roundkey;
    kq_tcryptstate st;
    for (int c = 0; c < 4; c++)
        st.s[c] = kq_crypt_load(in + 4 * c) ^ rk[c];
    for (int r = 1; r < schedule->nbround; r++)
        st = kq_crypt_round<shift>(st, t, rk + 4 * r);
    kq_crypt_lastround<shift>(st, box, rk + 4 * schedule->nbround, out);
}

// Rounds of a valid schedule; a hand-filled one with another count would
// index past the round keys.
inline bool kq_crypt_validschedule(const kq_tcryptaeskey *schedule)
{
    return schedule->nbround == 10 || schedule->nbround == 12 || schedule->nbround == 14;
}

// ---- the engine's cipher types ----

int kq_crypt_keylength(const char *key)
{
    int n = 0;
    while (key && n < kq_crypt_maxkeylength && key[n])
        n++;
    return n;
}

inline uint32_t kq_crypt_table(const int *table, uint32_t index)
{
    return static_cast<uint32_t>(table[index & 255]);
}

inline uint32_t kq_crypt_generator(uint32_t c)
{
    return c + 1 + kq_crypt_table(kq_sys_randomtable0, c >> 24) + (kq_crypt_table(kq_sys_randomtable1, c) << 8) +
           (kq_crypt_table(kq_sys_randomtable2, c >> 8) << 16) + (kq_crypt_table(kq_sys_randomtable3, c >> 16) << 24);
}

// Key characters cycle over the L characters of the key. Deciphering takes
// them as signed bytes (the stored streams were made that way); public keys
// are below 128, where both readings agree.
struct kq_tcryptkey {
    // Borrowed, so the characters must outlive the passes. The struct reaches each pass by value,
    // so each one starts again at position 0, and both directions draw the same characters.
    const char *text;
    int length;
    bool issigned;
    int position;

    uint32_t next()
    {
        const char ch = text[position];
        if (++position == length)
            position = 0;
        return issigned ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(ch)))
                        : static_cast<uint32_t>(static_cast<uint8_t>(ch));
    }
};

template <bool encipher>
void kq_crypt_type1(uint8_t *data, int n, kq_tcryptkey key)
{
    key.issigned = false; // this scrambler reads key bytes as 0 to 255 both ways
    uint32_t seed = kq_crypt_seed;
    for (int i = 0; i < n; i++) {
        // The seed moves on by key characters and not by data, so both directions walk through the
        // same sequence and end on the same seed. Its four bytes are xored into one table index:
        // 0x01020304 gives 1 ^ 2 ^ 3 ^ 4 = 4.
        seed += key.next();
        const uint32_t v = ((seed >> 8) ^ (seed >> 16) ^ seed ^ (seed >> 24)) & 255;
        const auto add = static_cast<uint8_t>(kq_crypt_table(kq_sys_randomtable0, v));
        data[i] = static_cast<uint8_t>(encipher ? data[i] + add : data[i] - add);
    }
    kq_crypt_seed = seed;
}

template <bool encipher>
void kq_crypt_streampass(uint8_t *data, int n, kq_tcryptkey key)
{
    uint32_t seed = kq_crypt_seed;
    for (int i = 0; i < n; i++) {
        const uint32_t c = seed + key.next();
        seed = kq_crypt_generator(c) + c + kq_crypt_streamconstant;
        // e is the enciphered byte in either direction, read before data[i] is overwritten.
        // Feeding it into the seed below keeps both directions in step and makes the following
        // bytes depend on it.
        const uint8_t e = encipher ? static_cast<uint8_t>(data[i] + (seed & 255)) : data[i];
        data[i] = encipher ? e : static_cast<uint8_t>(e - (seed & 255));
        seed ^= e;
    }
    kq_crypt_seed = seed;
}

void kq_crypt_permutationpass(uint8_t *data, int n, kq_tcryptkey key)
{
    uint32_t seed = kq_crypt_seed;
    // Swaps mirrored pairs where the seed's lowest bit is set. The decisions depend on seed and
    // key, not on the data, so a second run from the same seed undoes the first. With n = 5 the
    // pairs are 0 and 4, 1 and 3, and byte 2 stays.
    for (int i = 0; i < n / 2; i++) {
        const uint32_t c = seed + key.next();
        seed = (kq_crypt_generator(c) + kq_crypt_streamconstant) ^ c;
        if (seed & 1) {
            const uint8_t t = data[i];
            data[i] = data[n - 1 - i];
            data[n - 1 - i] = t;
        }
    }
    kq_crypt_seed = seed;
}

// Both directions end at the seed the stream pass reaches from s0.
template <bool encipher>
void kq_crypt_type2(uint8_t *data, int n, kq_tcryptkey key)
{
    const uint32_t s0 = kq_crypt_seed;
    if (encipher) {
        // The permutation runs from s0 as well, because deciphering has to undo it first and knows
        // only s0 at that point. s1 is put back afterwards as the seed for the next buffer.
        kq_crypt_streampass<true>(data, n, key);
        const uint32_t s1 = kq_crypt_seed;
        kq_crypt_seed = s0;
        kq_crypt_permutationpass(data, n, key);
        kq_crypt_seed = s1;
    } else {
        kq_crypt_permutationpass(data, n, key);
        kq_crypt_seed = s0;
        kq_crypt_streampass<false>(data, n, key);
    }
}

void kq_crypt_makeiv(uint8_t *iv, uint32_t s0, uint32_t step)
{
    for (uint32_t k = 0; k < kq_crypt_aesblocksize; k++)
        iv[k] = static_cast<uint8_t>(s0 + k * step);
}

// AES-256-CBC over the whole blocks, keyed by the checksum of key.
template <bool encipher>
void kq_crypt_aesblocks(uint8_t *data, int n, const char *key, uint32_t s0, uint32_t ivstep)
{
    // Callers pass n as a multiple of 16. A count of 0 still makes key and schedule but touches no
    // data. The chaining value left in iv is dropped.
    uint8_t userkey[kq_crypt_aesuserkeysize];
    uint8_t iv[kq_crypt_aesblocksize];
    kq_tcryptaeskey schedule;
    kq_crypt_aespasswordtouserkey(key, userkey);
    if (encipher)
        kq_crypt_aessetencryptkey(userkey, 256, &schedule);
    else
        kq_crypt_aessetdecryptkey(userkey, 256, &schedule);
    kq_crypt_makeiv(iv, s0, ivstep);
    if (encipher)
        kq_crypt_aescbcencrypt(data, data, n, &schedule, iv);
    else
        kq_crypt_aescbcdecrypt(data, data, n, &schedule, iv);
}

template <bool encipher>
void kq_crypt_type3(uint8_t *data, int n, const kq_tcryptkey &key)
{
    const uint32_t s0 = kq_crypt_seed;
    // Splits off the bytes that do not fill a block: n = 40 gives 32 bytes for AES and 8 for the
    // scrambler, n = 10 gives none for AES.
    const int whole = n - n % kq_crypt_aesblocksize;
    if (encipher) {
        kq_crypt_seed = s0 - kq_crypt_seedoffsettype3;
        kq_crypt_aesblocks<true>(data, whole, key.text, s0, kq_crypt_ivsteptype3);
        kq_crypt_seed = s0;
        kq_crypt_type1<true>(data + whole, n - whole, key);
    } else {
        kq_crypt_type1<false>(data + whole, n - whole, key);
        kq_crypt_seed = s0;
        kq_crypt_aesblocks<false>(data, whole, key.text, s0, kq_crypt_ivsteptype3);
    }
    // Both directions finish on this value, whatever the scrambler left in the seed, so the next
    // buffer starts alike on either side.
    kq_crypt_seed = s0 - kq_crypt_seedoffsettype3;
}

// key is the public key on both sides here: enciphering derives it first.
template <bool encipher>
void kq_crypt_type4(uint8_t *data, int n, const kq_tcryptkey &key)
{
    const uint32_t s0 = kq_crypt_seed;
    const int whole = n - n % kq_crypt_aesblocksize;
    if (encipher) {
        // AES covers the whole blocks and the type 2 passes then cover all n bytes, so the tail
        // gets type 2 alone. Deciphering takes the layers off in reverse order, giving AES s0 and
        // ending at s1.
        kq_crypt_aesblocks<true>(data, whole, key.text, s0, kq_crypt_ivsteptype4);
        kq_crypt_seed = s0;
        kq_crypt_type2<true>(data, n, key);
    } else {
        kq_crypt_type2<false>(data, n, key);
        const uint32_t s1 = kq_crypt_seed;
        kq_crypt_seed = s0;
        kq_crypt_aesblocks<false>(data, whole, key.text, s0, kq_crypt_ivsteptype4);
        kq_crypt_seed = s1;
    }
}

template <bool encipher>
void kq_crypt_run(int size, void *buffer, const char *password, int type)
{
    const int length = kq_crypt_keylength(password);
    if (length == 0 || !buffer || size <= 0 || type < kq_crypt_typepublickey || type > kq_crypt_typeaesprivatekey)
        return;
    auto *data = static_cast<uint8_t *>(buffer);
    // Room for the longest key and its terminator; never logged.
    char publickey[kq_crypt_maxkeylength + 1];
    // The length counted on the phrase holds for the derived key too, which has one character for
    // each of the phrase's, so only text is redirected below.
    kq_tcryptkey key{password, length, !encipher, 0};
    if (encipher && (type == kq_crypt_typeprivatekey || type == kq_crypt_typeaesprivatekey)) {
        kq_crypt_generatepublickey(password, publickey, type);
        key.text = publickey;
    }
    switch (type) {
    case kq_crypt_typepublickey:
        kq_crypt_type1<encipher>(data, size, key);
        break;
    case kq_crypt_typeprivatekey:
        kq_crypt_type2<encipher>(data, size, key);
        break;
    case kq_crypt_typeaes:
        kq_crypt_type3<encipher>(data, size, key);
        break;
    default:
        kq_crypt_type4<encipher>(data, size, key);
        break;
    }
}

template <bool encipher>
int kq_crypt_setkey(const uint8_t *key, int bits, kq_tcryptaeskey *schedule)
{
    if (!key || !schedule)
        return -1;
    if (bits != 128 && bits != 192 && bits != 256)
        return -2;
    // 128, 192 and 256 bits give nk 4, 6 and 8, nr 10, 12 and 14, and nw 44, 52 and 60; the last
    // fills roundkey exactly.
    const int nk = bits / 32;
    const int nr = nk + 6;
    const int nw = 4 * (nr + 1);
    uint32_t *w = schedule->roundkey;
    for (int i = 0; i < nk; i++)
        w[i] = kq_crypt_load(key + 4 * i);
    for (int i = nk; i < nw; i++) {
        uint32_t t = w[i - 1];
        // Rotating right by 24 is the standard's rotation left by one byte. 256-bit keys have an
        // extra substitution halfway through each group of eight words.
        if (i % nk == 0)
            t = kq_crypt_subword(kq_crypt_rotr32(t, 24)) ^ kq_crypt_aes.rcon[i / nk - 1];
        else if (nk > 6 && i % nk == 4)
            t = kq_crypt_subword(t);
        w[i] = w[i - nk] ^ t;
    }
    schedule->nbround = nr;
    if (encipher)
        return 0;
    // Equivalent inverse cipher: rounds in reverse order, InvMixColumns
    // on every round key but the first and the last.
    for (int a = 0, b = nw - 4; a < b; a += 4, b -= 4)
        for (int c = 0; c < 4; c++) {
            // Swaps whole round keys and keeps the word order inside each. With 60 words, the keys
            // at 0 and 56 change places, then 4 and 52, until a and b meet at 28 and the middle
            // key stays.
            const uint32_t t = w[a + c];
            w[a + c] = w[b + c];
            w[b + c] = t;
        }
    // InvMixColumns is linear, so applying it to the keys in advance lets a deciphering round xor
    // them after its combined lookup. The outer two keys are used where no such step takes place.
    for (int i = 4; i < nw - 4; i++)
        w[i] = kq_crypt_invmixcolumn(w[i]);
    return 0;
}

} // namespace

int kq_crypt_getseed()
{
    return static_cast<int>(kq_crypt_seed);
}

void kq_crypt_setseed(int seed)
{
    kq_crypt_seed = static_cast<uint32_t>(seed);
}

void kq_crypt_encrypt(int size, void *buffer, const char *password, int type)
{
    kq_crypt_run<true>(size, buffer, password, type);
}

void kq_crypt_decrypt(int size, void *buffer, const char *password, int type)
{
    kq_crypt_run<false>(size, buffer, password, type);
}

void kq_crypt_generatepublickey(const char *privatekey, char *publickey, int type)
{
    if (!publickey || type < kq_crypt_typenone || type > kq_crypt_typeaesprivatekey)
        return;
    const int length = kq_crypt_keylength(privatekey);
    if (type != kq_crypt_typeprivatekey && type != kq_crypt_typeaesprivatekey) {
        // The two keys may overlap either way: memmove, not the forward copy.
        if (length)
            std::memmove(publickey, privatekey, static_cast<size_t>(length));
        publickey[length] = 0;
        return;
    }
    // h starts from a checksum of the whole phrase, so the first derived character already depends
    // on all of it, and h then runs on through the characters. An empty phrase yields an empty
    // string.
    uint32_t h = static_cast<uint32_t>(kq_dsp_getcrc(0, privatekey, length));
    for (int i = 0; i < length; i++) {
        const auto ch = static_cast<uint8_t>(privatekey[i]);
        h = h ^ (h >> 8) ^ kq_sys_crctable[(ch ^ h) & 255];
        publickey[i] = static_cast<char>(h % kq_crypt_publickeyrange + kq_crypt_publickeybase);
    }
    publickey[length] = 0;
}

// Each checksum word is stored low byte first: 0x11223344 becomes 44 33 22 11. The key schedule
// reads these bytes high byte first, so changing the order here would change the AES key.
void kq_crypt_aespasswordtouserkey(const char *password, uint8_t *key)
{
    if (!key)
        return;
    int w[8] = {};
    kq_dsp_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], password,
                     kq_crypt_keylength(password));
    for (int i = 0; i < 8; i++) {
        const auto v = static_cast<uint32_t>(w[i]);
        for (int b = 0; b < 4; b++)
            key[4 * i + b] = static_cast<uint8_t>(v >> (8 * b));
    }
}

int kq_crypt_aessetencryptkey(const uint8_t *key, int bits, kq_tcryptaeskey *schedule)
{
    return kq_crypt_setkey<true>(key, bits, schedule);
}

int kq_crypt_aessetdecryptkey(const uint8_t *key, int bits, kq_tcryptaeskey *schedule)
{
    return kq_crypt_setkey<false>(key, bits, schedule);
}

void kq_crypt_aesencrypt(const uint8_t *in, uint8_t *out, const kq_tcryptaeskey *schedule)
{
    if (in && out && schedule && kq_crypt_validschedule(schedule))
        kq_crypt_aesblock<1>(in, out, schedule, kq_crypt_aes.te, kq_crypt_aes.sbox);
}

// Needs a schedule from kq_crypt_aessetdecryptkey; one made for enciphering passes the round count
// check just as well but gives other bytes.
void kq_crypt_aesdecrypt(const uint8_t *in, uint8_t *out, const kq_tcryptaeskey *schedule)
{
    if (in && out && schedule && kq_crypt_validschedule(schedule))
        kq_crypt_aesblock<3>(in, out, schedule, kq_crypt_aes.td, kq_crypt_aes.invsbox);
}

void kq_crypt_aescbcencrypt(const uint8_t *in, uint8_t *out, int size, const kq_tcryptaeskey *schedule, uint8_t *iv)
{
    if (!in || !out || !schedule || !iv || !kq_crypt_validschedule(schedule))
        return;
    uint8_t x[kq_crypt_aesblocksize];
    // A size of 40 handles offsets 0 and 16 and stops at 32, as 48 exceeds 40. Moving each
    // ciphertext block into iv chains the blocks and lets a later call continue.
    for (int at = 0; at + kq_crypt_aesblocksize <= size; at += kq_crypt_aesblocksize) {
        for (int k = 0; k < kq_crypt_aesblocksize; k++)
            x[k] = in[at + k] ^ iv[k];
        kq_crypt_aesblock<1>(x, out + at, schedule, kq_crypt_aes.te, kq_crypt_aes.sbox);
        kq_dsp_move(out + at, iv, kq_crypt_aesblocksize);
    }
}

void kq_crypt_aescbcdecrypt(const uint8_t *in, uint8_t *out, int size, const kq_tcryptaeskey *schedule, uint8_t *iv)
{
    if (!in || !out || !schedule || !iv || !kq_crypt_validschedule(schedule))
        return;
    uint8_t t[kq_crypt_aesblocksize];
    for (int at = 0; at + kq_crypt_aesblocksize <= size; at += kq_crypt_aesblocksize) {
        // Keeps the ciphertext, since out may be in and the block call overwrites it; the same
        // bytes chain into the next block.
        kq_dsp_move(in + at, t, kq_crypt_aesblocksize);
        kq_crypt_aesblock<3>(t, out + at, schedule, kq_crypt_aes.td, kq_crypt_aes.invsbox);
        for (int k = 0; k < kq_crypt_aesblocksize; k++) {
            out[at + k] ^= iv[k];
            iv[k] = t[k];
        }
    }
}

int kq_crypt_rsaencryptvalue(int value, int password)
{
    if (password < 0 || password >= kq_crypt_nbrsakey)
        return 0;
    const kq_tcryptrsakey &k = kq_crypt_rsakeytable[password];
    return kq_math_powermod(value, k.privateexponent, k.modulus);
}

int kq_crypt_rsadecryptvalue(int value, int power, int modulus)
{
    if (modulus <= 0)
        return 0;
    return kq_math_powermod(value, power, modulus);
}

void kq_crypt_rsageneratepublickeyvalue(int password, int *power, int *modulus)
{
    // A bad index yields 0 for both values, and kq_crypt_rsadecryptvalue in turn returns 0 for a
    // modulus of 0.
    const bool valid = password >= 0 && password < kq_crypt_nbrsakey;
    if (power)
        *power = valid ? kq_crypt_rsakeytable[password].publicexponent : 0;
    if (modulus)
        *modulus = valid ? kq_crypt_rsakeytable[password].modulus : 0;
}

namespace {

// The network packs and ciphers its messages with this layer's coders; lent
// when the program loads.
constexpr kq_tnetworkpacking kq_crypt_networkpacking = {
    kq_crunch_typemultiple, kq_crypt_typepublickey, kq_crypt_typeprivatekey, kq_crunch_getsize,
    kq_crunch_pack,         kq_crunch_unpackbounded, kq_crypt_setseed,
};
// The comma expression makes the registration the initializer of a bool, which is how it runs
// during static initialization. The struct has static storage, so the pointer handed over stays
// valid while the program runs.
[[maybe_unused]] const bool kq_crypt_networklent = (kq_network_setpacking(&kq_crypt_networkpacking), true);

} // namespace
