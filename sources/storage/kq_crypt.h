#ifndef KQ_CRYPT_H
#define KQ_CRYPT_H

// In-place ciphers of byte buffers keyed by a pass phrase, AES blocks and
// CBC, and 32-bit RSA value operations over a built-in key table. These
// ciphers obscure stored data; they are not meant to protect secrets, and
// their formats stay bit-exact for the data already stored with them.
// The running state of every cipher type is the one global seed: users of
// stored data set it to the start seed (0) before each buffer. Main thread
// only.

#include <cstdint>

enum kq_tcrypttype : int {
    kq_crypt_typenone = 0,
    kq_crypt_typepublickey = 1,     // byte-stream scrambler, the pass phrase on both sides
    kq_crypt_typeprivatekey = 2,    // stream pass and permutation, deciphered with the public key
    kq_crypt_typeaes = 3,           // AES-256-CBC over the whole blocks, type 1 over the tail
    kq_crypt_typeaesprivatekey = 4, // AES-256-CBC keyed by the public key, then type 2
    kq_crypt_nbtype = 5
};

// AES round keys (up to 15 rounds of 4 words) and the round count.
struct kq_tcryptaeskey {
    uint32_t roundkey[60];
    int32_t nbround;
};

constexpr int kq_crypt_aesblocksize = 16;
constexpr int kq_crypt_aesuserkeysize = 32;

int kq_crypt_getseed();
void kq_crypt_setseed(int seed);

// Nothing for an empty or null pass phrase, a null buffer, a size below 1
// or a type outside 1 to 4; then the seed is left as well.
void kq_crypt_encrypt(int size, void *buffer, const char *password, int type);
// password: the pass phrase for types 1 and 3, its public key for 2 and 4.
void kq_crypt_decrypt(int size, void *buffer, const char *password, int type);

// publickey holds at least L + 1 bytes. Types 2 and 4 derive the key
// (characters '0' to 'z'), 0, 1 and 3 copy the phrase, other types write
// nothing.
void kq_crypt_generatepublickey(const char *privatekey, char *publickey, int type);
// 32 key bytes from the 256-bit checksum of the phrase.
void kq_crypt_aespasswordtouserkey(const char *password, uint8_t *key);

// 0; -1 for a null key or schedule; -2 for bits other than 128, 192, 256.
int kq_crypt_aessetencryptkey(const uint8_t *key, int bits, kq_tcryptaeskey *schedule);
// The schedule of the equivalent inverse cipher.
int kq_crypt_aessetdecryptkey(const uint8_t *key, int bits, kq_tcryptaeskey *schedule);
// One 16-byte block; in and out may be the same; nothing for a null pointer.
void kq_crypt_aesencrypt(const uint8_t *in, uint8_t *out, const kq_tcryptaeskey *schedule);
void kq_crypt_aesdecrypt(const uint8_t *in, uint8_t *out, const kq_tcryptaeskey *schedule);
// Whole blocks only (size rounded down to 16); the bytes after them are
// left. out may be in. iv ends holding the last ciphertext block.
void kq_crypt_aescbcencrypt(const uint8_t *in, uint8_t *out, int size, const kq_tcryptaeskey *schedule,
                            uint8_t *iv);
void kq_crypt_aescbcdecrypt(const uint8_t *in, uint8_t *out, int size, const kq_tcryptaeskey *schedule,
                            uint8_t *iv);

// value to the private exponent of key password (0 to 255) modulo its
// modulus; 0 for another index.
int kq_crypt_rsaencryptvalue(int value, int password);
// value to power modulo modulus; 0 for a modulus of 0 or below.
int kq_crypt_rsadecryptvalue(int value, int power, int modulus);
// The public exponent and modulus of key password; 0 and 0 for another
// index. Either output may be null.
void kq_crypt_rsageneratepublickeyvalue(int password, int *power, int *modulus);

#endif
