/*
 * Pins the cipher module's output to fixed answers and checks that each direction undoes the
 * other. Helpers turn hex text into bytes and back and make repeatable pseudo-random input, so a
 * failure comes back identically on the next run. The tests climb from AES key schedules and CBC
 * chaining to the four numbered cipher types, then to the integer RSA functions. The cipher types
 * share one seed inside the module, which a call reads and moves on. For that reason the tests set
 * the seed before a call whose result they compare.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kq_crypt.h"
#include "kq_crypt_tables.h"
#include "kq_dsp.h"

namespace {

using bytes = std::vector<uint8_t>;

// Takes two digits at a time and stops at the first missing one, so an odd last digit is dropped.
// A pair that does not start with a hex digit makes std::stoi throw, which fails the test.
bytes kq_hex(const char *text)
{
    bytes out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(text + i, 2), nullptr, 16)));
    return out;
}

// Writes the high nibble first, so 0xC4 becomes "c4". The digits are lower case, as in the
// expected strings, because the comparisons are made on text.
std::string kq_tohex(const uint8_t *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

bytes kq_pattern(size_t n, uint32_t x = 0x12345678u)
{
    bytes v(n);
    for (auto &b : v) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of a generator modulo 2^32 repeat after short
        // periods.
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

// The buffer starts zeroed, so the text ends properly wherever the generator stops, and a type
// that writes nothing yields an empty string.
std::string kq_publickey(const char *phrase, int type)
{
    char key[512] = {};
    kq_crypt_generatepublickey(phrase, key, type);
    return key;
}

// ---- AES blocks and CBC against the published known answers ----

struct kq_taescase {
    int bits;
    const char *key;
    const char *plain;
    const char *cipher;
};

// One row per key length, with the same plaintext, so a fault in a single key schedule shows up
// under its own case name.
const kq_taescase kq_aescases[] = {
    {128, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {192, "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
     "8ea2b7ca516745bfeafc49904b496089"},
};

class kq_cryptaes : public ::testing::TestWithParam<kq_taescase> {};

TEST_P(kq_cryptaes, KnownAnswerBothWaysInPlaceToo)
{
    const kq_taescase &c = GetParam();
    const bytes key = kq_hex(c.key), plain = kq_hex(c.plain), cipher = kq_hex(c.cipher);
    kq_tcryptaeskey enc, dec;
    ASSERT_EQ(kq_crypt_aessetencryptkey(key.data(), c.bits, &enc), 0);
    ASSERT_EQ(kq_crypt_aessetdecryptkey(key.data(), c.bits, &dec), 0);
    // The round count follows from the key length: 128 / 32 + 6 = 10, 192 gives 12 and 256 gives
    // 14.
    EXPECT_EQ(enc.nbround, c.bits / 32 + 6);
    uint8_t out[16];
    kq_crypt_aesencrypt(plain.data(), out, &enc);
    EXPECT_EQ(kq_tohex(out, 16), c.cipher);
    // Source and target are the same buffer, so the block function must read its whole input
    // before it stores output.
    kq_crypt_aesdecrypt(out, out, &dec);
    EXPECT_EQ(kq_tohex(out, 16), c.plain);
    // Starts again from the listed ciphertext, so decryption is judged on its own even when the
    // encryption above went wrong.
    std::memcpy(out, cipher.data(), 16);
    kq_crypt_aesdecrypt(out, out, &dec);
    EXPECT_EQ(kq_tohex(out, 16), c.plain);
}

INSTANTIATE_TEST_SUITE_P(fips, kq_cryptaes, ::testing::ValuesIn(kq_aescases),
                         [](const auto &info) { return "aes" + std::to_string(info.param.bits); });

const char *const kq_cbckey = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char *const kq_cbciv = "000102030405060708090a0b0c0d0e0f";
const char *const kq_cbcplain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char *const kq_cbccipher = "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                                 "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";

TEST(kq_cryptcbc, Aes256VectorsEncipherAndDecipherInPlace)
{
    const bytes key = kq_hex(kq_cbckey);
    bytes iv = kq_hex(kq_cbciv), data = kq_hex(kq_cbcplain);
    kq_tcryptaeskey enc, dec;
    kq_crypt_aessetencryptkey(key.data(), 256, &enc);
    kq_crypt_aessetdecryptkey(key.data(), 256, &dec);
    kq_crypt_aescbcencrypt(data.data(), data.data(), 64, &enc, iv.data());
    EXPECT_EQ(kq_tohex(data.data(), 64), kq_cbccipher);
    // The IV argument is updated by the call: it ends as the last ciphertext block. The text
    // offset 96 is 48 bytes of two digits, the start of the fourth block of 64 bytes.
    EXPECT_EQ(kq_tohex(iv.data(), 16), std::string(kq_cbccipher + 96));
    // Encryption moved the IV on, so decryption needs the starting value again; otherwise the
    // first block would come out wrong.
    iv = kq_hex(kq_cbciv);
    // In place, each ciphertext block is overwritten by its plaintext although the next block
    // still needs it for chaining, so it has to be kept aside first.
    kq_crypt_aescbcdecrypt(data.data(), data.data(), 64, &dec, iv.data());
    EXPECT_EQ(kq_tohex(data.data(), 64), kq_cbcplain);
    EXPECT_EQ(kq_tohex(iv.data(), 16), std::string(kq_cbccipher + 96));
}

TEST(kq_cryptcbc, TwentyBytesChangeSixteenAndLeaveFour)
{
    const bytes key = kq_hex(kq_cbckey);
    bytes iv = kq_hex(kq_cbciv);
    const bytes plain = kq_pattern(20);
    bytes data = plain;
    kq_tcryptaeskey enc;
    kq_crypt_aessetencryptkey(key.data(), 256, &enc);
    // CBC works on whole blocks: of 20 bytes one block of 16 is enciphered, the 4 left over stay
    // as they were, and the IV becomes that one block.
    kq_crypt_aescbcencrypt(data.data(), data.data(), 20, &enc, iv.data());
    EXPECT_NE(std::memcmp(data.data(), plain.data(), 16), 0);
    EXPECT_EQ(std::memcmp(data.data() + 16, plain.data() + 16, 4), 0);
    EXPECT_EQ(std::memcmp(iv.data(), data.data(), 16), 0);
}

TEST(kq_cryptaeskey, BadArgumentsGiveTheirCodesAndNullPointersDoNothing)
{
    uint8_t key[64] = {};
    kq_tcryptaeskey s;
    // Only 128, 192 and 256 are key lengths. 127 sits just below a valid one and 512 is a multiple
    // of 64 that is too long.
    const int bits[] = {0, 64, 127, 512};
    for (int b : bits) {
        EXPECT_EQ(kq_crypt_aessetencryptkey(key, b, &s), -2) << b;
        EXPECT_EQ(kq_crypt_aessetdecryptkey(key, b, &s), -2) << b;
    }
    EXPECT_EQ(kq_crypt_aessetencryptkey(nullptr, 256, &s), -1);
    EXPECT_EQ(kq_crypt_aessetdecryptkey(key, 256, nullptr), -1);
    // The null checks below need a schedule that is really filled in, otherwise an unchanged block
    // would prove nothing about the null pointer.
    ASSERT_EQ(kq_crypt_aessetencryptkey(key, 256, &s), 0);
    uint8_t block[16] = {1, 2, 3};
    const bytes before(block, block + 16);
    // Each of the four calls has exactly one null argument, in turn the input, the schedule, the
    // IV and the schedule again, and the block is compared once after all of them.
    kq_crypt_aesencrypt(nullptr, block, &s);
    kq_crypt_aesencrypt(block, block, nullptr);
    kq_crypt_aescbcencrypt(block, block, 16, &s, nullptr);
    kq_crypt_aescbcdecrypt(block, block, 16, nullptr, key);
    EXPECT_EQ(bytes(block, block + 16), before);
}

// ---- the cipher types ----

const char *const kq_phrase = "Tolvenar pass phrase";

struct kq_ttypecase {
    int type;
    bool publicside; // deciphered with the public key
};

const kq_ttypecase kq_typecases[] = {{1, false}, {2, true}, {3, false}, {4, true}};
// The lengths lie around the 16-byte block: nothing, a tail alone, one exact block, a block with a
// tail of 1, two blocks with a tail of 1, and a long run (1000 = 62 blocks and 8 bytes).
const int kq_sizes[] = {0, 1, 15, 16, 17, 33, 1000};

class kq_crypttype : public ::testing::TestWithParam<kq_ttypecase> {};

TEST_P(kq_crypttype, RoundTripFromTheSameSeedEndsAtTheSameSeed)
{
    const kq_ttypecase &c = GetParam();
    // Encryption takes the phrase for all four types. Types 2 and 4 are deciphered with the key
    // generated from it, types 1 and 3 with the phrase itself.
    const std::string key = c.publicside ? kq_publickey(kq_phrase, c.type) : kq_phrase;
    for (int n : kq_sizes) {
        const bytes plain = kq_pattern(static_cast<size_t>(n), static_cast<uint32_t>(n));
        bytes data = plain;
        kq_crypt_setseed(0x1234);
        kq_crypt_encrypt(n, data.data(), kq_phrase, c.type);
        const int after = kq_crypt_getseed();
        // An empty buffer cannot change, and a single byte may happen to encipher to itself, so a
        // difference is demanded only from 2 bytes on.
        if (n >= 2) {
            EXPECT_NE(data, plain) << n;
        }
        kq_crypt_setseed(0x1234);
        kq_crypt_decrypt(n, data.data(), key.c_str(), c.type);
        EXPECT_EQ(data, plain) << n;
        // Both directions must move the seed equally, or a sender and a reader that process
        // several buffers in a row would drift apart.
        EXPECT_EQ(kq_crypt_getseed(), after) << n;
    }
}

TEST_P(kq_crypttype, EmptyOrNullPhraseLeavesBufferAndSeed)
{
    const kq_ttypecase &c = GetParam();
    const bytes plain = kq_pattern(40);
    // The cast gives both list elements the type const char *; a bare nullptr has its own type and
    // the list would not compile.
    for (const char *phrase : {"", static_cast<const char *>(nullptr)}) {
        bytes data = plain;
        kq_crypt_setseed(77);
        kq_crypt_encrypt(40, data.data(), phrase, c.type);
        kq_crypt_decrypt(40, data.data(), phrase, c.type);
        EXPECT_EQ(data, plain);
        EXPECT_EQ(kq_crypt_getseed(), 77);
    }
}

INSTANTIATE_TEST_SUITE_P(types, kq_crypttype, ::testing::ValuesIn(kq_typecases),
                         [](const auto &info) { return "type" + std::to_string(info.param.type); });

TEST(kq_crypt, PrivateTypesNeedThePublicKeyToDecipher)
{
    for (int type : {2, 4}) {
        const bytes plain = kq_pattern(64);
        bytes data = plain;
        kq_crypt_setseed(0);
        kq_crypt_encrypt(64, data.data(), kq_phrase, type);
        // The seed is put back, so the key is the only thing that differs from a working round
        // trip.
        kq_crypt_setseed(0);
        kq_crypt_decrypt(64, data.data(), kq_phrase, type);
        EXPECT_NE(data, plain) << type;
    }
}

TEST(kq_crypt, OtherTypesDoNothing)
{
    // Neither direction: a type that a byte cut would turn into 1 to 4 too.
    for (int type : {0, 5, -1, 1000, 257, 260, -252, INT32_MIN, INT32_MAX}) {
        for (auto run : {kq_crypt_encrypt, kq_crypt_decrypt}) {
            const bytes plain = kq_pattern(33);
            bytes data = plain;
            kq_crypt_setseed(5);
            run(33, data.data(), kq_phrase, type);
            EXPECT_EQ(data, plain) << type;
            EXPECT_EQ(kq_crypt_getseed(), 5) << type;
        }
        char untouched[8] = "keep";
        // Type 0 is left out because the key generator does accept it and copies the phrase, as
        // the next test expects.
        if (type != 0)
            kq_crypt_generatepublickey("abc", untouched, type);
        EXPECT_STREQ(untouched, "keep") << type;
    }
}

TEST(kq_crypt, PublicKeyCharactersAndCopies)
{
    const std::string key = kq_publickey("0123456789", 2);
    ASSERT_EQ(key.size(), 10u);
    for (char ch : key) {
        // The range 48 to 122 runs from '0' to 'z', so a key is printable and holds no zero byte
        // that would end it early.
        EXPECT_GE(ch, 48);
        EXPECT_LE(ch, 122);
    }
    EXPECT_EQ(kq_publickey("0123456789", 4), key);
    for (int type : {0, 1, 3})
        EXPECT_EQ(kq_publickey("0123456789", type), "0123456789");
    char untouched[8] = "keep";
    kq_crypt_generatepublickey("abc", untouched, 9);
    EXPECT_STREQ(untouched, "keep");
}

// Type 3 below one block is the type-1 tail alone; whole blocks are AES
// alone, keyed by the phrase's checksum and an IV made from the seed.
TEST(kq_crypt, Type3SplitsIntoBlocksAndTail)
{
    const uint32_t s0 = 0xA1B2C3D4u;
    bytes a = kq_pattern(10), b = a;
    kq_crypt_setseed(static_cast<int>(s0));
    kq_crypt_encrypt(10, a.data(), kq_phrase, 3);
    // The seed moves by one fixed amount per type 3 call, whether 10 or 32 bytes were processed.
    // The subtraction is unsigned so that it wraps modulo 2^32.
    EXPECT_EQ(static_cast<uint32_t>(kq_crypt_getseed()), s0 - kq_crypt_seedoffsettype3);
    kq_crypt_setseed(static_cast<int>(s0));
    kq_crypt_encrypt(10, b.data(), kq_phrase, 1);
    EXPECT_EQ(a, b);

    // 32 bytes are two whole blocks with no tail, so the result can be rebuilt with the AES
    // functions alone.
    bytes c = kq_pattern(32), d = c;
    kq_crypt_setseed(static_cast<int>(s0));
    kq_crypt_encrypt(32, c.data(), kq_phrase, 3);
    EXPECT_EQ(static_cast<uint32_t>(kq_crypt_getseed()), s0 - kq_crypt_seedoffsettype3);
    uint8_t key[32], iv[16];
    kq_crypt_aespasswordtouserkey(kq_phrase, key);
    // IV byte k is the low byte of seed + k * step, so byte 0 is 0xD4 for this seed.
    for (uint32_t k = 0; k < 16; k++)
        iv[k] = static_cast<uint8_t>(s0 + k * kq_crypt_ivsteptype3);
    kq_tcryptaeskey s;
    kq_crypt_aessetencryptkey(key, 256, &s);
    kq_crypt_aescbcencrypt(d.data(), d.data(), 32, &s, iv);
    EXPECT_EQ(c, d);
}

TEST(kq_crypt, UserKeyIsTheWideChecksumLittleEndian)
{
    int w[8] = {};
    kq_dsp_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], kq_phrase,
                     static_cast<int>(std::strlen(kq_phrase)));
    uint8_t key[32];
    kq_crypt_aespasswordtouserkey(kq_phrase, key);
    // The fourth byte is widened to unsigned before its shift by 24, because a byte of 128 or more
    // would otherwise reach the sign bit of an int.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(key[4 * i] | key[4 * i + 1] << 8 | key[4 * i + 2] << 16 | static_cast<uint32_t>(key[4 * i + 3]) << 24,
                  static_cast<uint32_t>(w[i]));
}

// A phrase of 5 characters: two calls of 10 bytes line up with one of 20.
TEST(kq_crypt, Type1CallsContinueTheStream)
{
    const bytes plain = kq_pattern(20);
    bytes one = plain, two = plain;
    kq_crypt_setseed(0);
    kq_crypt_encrypt(20, one.data(), "abcde", 1);
    kq_crypt_setseed(0);
    kq_crypt_encrypt(10, two.data(), "abcde", 1);
    // The first 10 bytes use the 5 phrase characters exactly twice, so the second call starts at
    // the first character just as byte 10 of the long call does. The seed saved here is then all
    // that is needed to decipher the second half by itself.
    const int middle = kq_crypt_getseed();
    kq_crypt_encrypt(10, two.data() + 10, "abcde", 1);
    EXPECT_EQ(one, two);
    bytes tail(two.begin() + 10, two.end());
    kq_crypt_setseed(0);
    kq_crypt_decrypt(10, tail.data(), "abcde", 1);
    EXPECT_NE(tail, bytes(plain.begin() + 10, plain.end()));
    tail.assign(two.begin() + 10, two.end());
    kq_crypt_setseed(middle);
    kq_crypt_decrypt(10, tail.data(), "abcde", 1);
    EXPECT_EQ(tail, bytes(plain.begin() + 10, plain.end()));
}

// Frozen ciphertexts of 33 bytes 0..32 from seed 0: any change of the
// tables, constants or steps breaks stored data and shows here.
struct kq_tgoldencase {
    int type;
    const char *cipher;
};

// 33 bytes make two AES blocks and one tail byte, so the rows for types 3 and 4 cover both ways of
// processing. After an intended format change these strings have to be regenerated, and data
// stored earlier becomes unreadable.
const kq_tgoldencase kq_goldencases[] = {
    {1, "d6dda8c5dfbc87f56e77957d5f4faaecab9c1cf1203e17f1c37ded4645b5f650ec"},
    {2, "d7c2207edf99825ae410b7390eb7fae48edc7ac179cce852487992a770ecd7c485"},
    {3, "4f5ad0a4bdbfbf974b761ed32863b13a2b42c4fded2098482d389ad8f84d65bcf6"},
    {4, "9b39bcaf9ee74279ed014404136665fb099c036dd266d4f54e37514317bd3ec259"},
};

TEST(kq_crypt, GoldenCiphertexts)
{
    for (const auto &g : kq_goldencases) {
        uint8_t data[33];
        for (int i = 0; i < 33; i++)
            data[i] = static_cast<uint8_t>(i);
        kq_crypt_setseed(0);
        kq_crypt_encrypt(33, data, "tolvenar", g.type);
        EXPECT_EQ(kq_tohex(data, 33), g.cipher) << g.type;
    }
}

// Only the first 511 characters of a phrase count.
TEST(kq_crypt, LongPhraseIsCutAt511)
{
    // The phrase repeats one character, so the two phrases differ in length alone and any use of
    // the length beyond 511 shows.
    const std::string longphrase(600, 'k');
    const std::string cut(511, 'k');
    for (int type = 1; type <= 4; type++) {
        bytes a = kq_pattern(50), b = a;
        kq_crypt_setseed(0);
        kq_crypt_encrypt(50, a.data(), longphrase.c_str(), type);
        kq_crypt_setseed(0);
        kq_crypt_encrypt(50, b.data(), cut.c_str(), type);
        EXPECT_EQ(a, b) << type;
    }
}

// ---- RSA value operations ----

// The key table is frozen like the cipher constants.
TEST(kq_cryptrsa, GoldenValues)
{
    EXPECT_EQ(kq_crypt_rsaencryptvalue(1234, 0), 40705);
    EXPECT_EQ(kq_crypt_rsaencryptvalue(77, 8), 12407);
}

TEST(kq_cryptrsa, EveryKeyTurnsValuesBack)
{
    for (int index = 0; index < 256; index++) {
        int power = 0, modulus = 0;
        kq_crypt_rsageneratepublickeyvalue(index, &power, &modulus);
        ASSERT_GT(modulus, 1) << index;
        // A value survives only if it is below the modulus, so modulus - 1 is the largest that can
        // work. The fixed 1000 also demands that each of the 256 moduli is larger than that.
        for (int v : {0, 1, 2, 1000, modulus / 3, modulus - 1})
            EXPECT_EQ(kq_crypt_rsadecryptvalue(kq_crypt_rsaencryptvalue(v, index), power, modulus), v)
                << index << " " << v;
    }
}

TEST(kq_cryptrsa, BadIndexOrModulusGivesZero)
{
    EXPECT_EQ(kq_crypt_rsaencryptvalue(5, -1), 0);
    EXPECT_EQ(kq_crypt_rsaencryptvalue(5, 256), 0);
    EXPECT_EQ(kq_crypt_rsadecryptvalue(5, 3, 0), 0);
    EXPECT_EQ(kq_crypt_rsadecryptvalue(5, 3, -7), 0);
    // Both outputs start at 9, which shows that a bad index writes zeros rather than leaving old
    // values behind.
    int power = 9, modulus = 9;
    kq_crypt_rsageneratepublickeyvalue(300, &power, &modulus);
    EXPECT_EQ(power, 0);
    EXPECT_EQ(modulus, 0);
    kq_crypt_rsageneratepublickeyvalue(0, nullptr, nullptr);
    // A plain modular power worked by hand: 3^4 = 81 = 11 * 7 + 4.
    EXPECT_EQ(kq_crypt_rsadecryptvalue(3, 4, 7), 4);
}

} // namespace
