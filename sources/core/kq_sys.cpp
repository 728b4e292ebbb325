/*
 * Provides low-level runtime services: table-driven checksums and random numbers, hex and base64
 * conversion, typed memory access, bit streams, fixed-point and half-float arithmetic, plus log,
 * progress and fatal reports. Settings and working state sit in one process-wide record that
 * kq_sys_install resets, keeping just the command line. The random state, the temporary-name
 * counter and the replaceable hooks live outside that record, so a new install leaves them alone.
 * Platform work goes through the kq_driver calls unless a hook takes over. A bit stream has to be
 * started before it is read or written and stopped to flush it, and one can be open at a time.
 */
#include "kq_sys.h"

#include <bit>
#include <climits>
#include <cstring>
#include <utility>

#include "kq_consolprint.h"
#include "kq_host.h"
#include "kq_dsp.h"
#include "kq_field.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_str.h"
#include "kq_stream.h"
#include "kq_sys_tables.h"
#include "kq_syspeek.h"

namespace {

// The array is wrapped in a struct because a function cannot return a bare array, and the table is
// built by a constexpr function.
struct kq_tcrctable {
    uint32_t v[256];
};

// Entry i is the remainder of the single byte i under the reflected CRC-32 polynomial, worked out
// one bit at a time over eight shifts. Later code then handles a whole byte with one lookup.
constexpr kq_tcrctable kq_sys_makecrctable()
{
    kq_tcrctable t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.v[i] = c;
    }
    return t;
}

constexpr kq_tcrctable kq_sys_crc = kq_sys_makecrctable();
// Two known CRC-32 entries are checked while compiling, so a slip in the polynomial or the shift
// direction stops the build instead of changing checksums at run time.
static_assert(kq_sys_crc.v[1] == 0x77073096u && kq_sys_crc.v[255] == 0x2D02EF8Du);

constexpr char kq_sys_base64alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct kq_tdectable {
    int v[256];
};

// Inverts the alphabet: 'A' maps to 0, 'a' to 26, '/' to 63. Characters outside the alphabet keep
// the 0 of the initializer, so '=' decodes like 'A' and no error is signalled.
constexpr kq_tdectable kq_sys_makebase64dectable()
{
    kq_tdectable t{};
    for (int i = 0; i < 64; i++)
        t.v[static_cast<unsigned char>(kq_sys_base64alphabet[i])] = i;
    return t;
}

constexpr kq_tdectable kq_sys_base64dec = kq_sys_makebase64dectable();

} // namespace

// Spells out the 256 entries of a table computed at compile time, so that
// the exported arrays are plain constant data.
#define KQ_ROW(t, i) t.v[i], t.v[i + 1], t.v[i + 2], t.v[i + 3]
// Each level repeats the one below four times: 4 entries, then 16, 64 and finally 256. The index
// has to advance by the size of the lower level, or entries would be repeated or skipped.
#define KQ_ROW16(t, i) KQ_ROW(t, i), KQ_ROW(t, i + 4), KQ_ROW(t, i + 8), KQ_ROW(t, i + 12)
#define KQ_ROW64(t, i) KQ_ROW16(t, i), KQ_ROW16(t, i + 16), KQ_ROW16(t, i + 32), KQ_ROW16(t, i + 48)
#define KQ_TABLE256(t) KQ_ROW64(t, 0), KQ_ROW64(t, 64), KQ_ROW64(t, 128), KQ_ROW64(t, 192)

const uint32_t kq_sys_crctable[256] = {KQ_TABLE256(kq_sys_crc)};

// These four tables feed both kq_sys_getrandom and the wide checksums, so changing an entry alters
// the random sequence as well as the 64, 128 and 256-bit checksums.
const int kq_sys_randomtable0[256] = {KQ_SYS_RANDOMTABLE0};
const int kq_sys_randomtable1[256] = {KQ_SYS_RANDOMTABLE1};
const int kq_sys_randomtable2[256] = {KQ_SYS_RANDOMTABLE2};
const int kq_sys_randomtable3[256] = {KQ_SYS_RANDOMTABLE3};

// Holds the alphabet as integers; the encoder indexes it with a 6-bit value, 0 to 63, and narrows
// the result back to a character.
const int kq_sys_base64enctable[64] = {
#define KQ_B64(i) kq_sys_base64alphabet[i], kq_sys_base64alphabet[i + 1], \
    kq_sys_base64alphabet[i + 2], kq_sys_base64alphabet[i + 3]
    KQ_B64(0),  KQ_B64(4),  KQ_B64(8),  KQ_B64(12), KQ_B64(16), KQ_B64(20), KQ_B64(24), KQ_B64(28),
    KQ_B64(32), KQ_B64(36), KQ_B64(40), KQ_B64(44), KQ_B64(48), KQ_B64(52), KQ_B64(56), KQ_B64(60),
#undef KQ_B64
};

const int kq_sys_base64dectable[256] = {KQ_TABLE256(kq_sys_base64dec)};

#undef KQ_TABLE256
#undef KQ_ROW64
#undef KQ_ROW16
#undef KQ_ROW

namespace {

constexpr int kq_sys_textsize = 512;
// One byte of each text buffer is reserved for the terminator, which leaves 511 characters.
constexpr int kq_sys_textmax = kq_sys_textsize - 1;

// The bit stream's five words; the byte pointer is pointer-sized here.
struct kq_tsysbitstream {
    // Counts whole bytes finished since the start, by reads and writes together;
    // kq_sys_bitstreamstop adds the partly used byte.
    int32_t bytecount;
    uint8_t *current;
    // Bits written but not yet stored, with the most recent in bit 0. It is emptied each time
    // eight have gathered.
    uint32_t accumulator;
    // Next bit to read, running from 7 down to 0; the value 7 means that the current byte is still
    // untouched.
    int32_t readposition;
    // Number of bits waiting in the accumulator, 0 to 7 between calls.
    int32_t writecount;
};

// One external variable: wide enough for a pointer, read as any type.
struct kq_tsysextvar {
    unsigned char bytes[sizeof(void *)];
};
// The slots are filled and read with memcpy of the value's own size, so a long or a float wider
// than a slot would run into the next one.
static_assert(sizeof(kq_tsysextvar) >= sizeof(long) && sizeof(kq_tsysextvar) >= sizeof(float));

// The system record; cleared at load, so the debug mode is 0 until the
// system install sets it.
struct kq_tsys {
    // Holds the kq_sys_flaglog bit, which is what kq_sys_islogenabled answers from.
    uint32_t flags;
    int32_t debugmode;
    char logfilename[kq_sys_textsize];
    char commandline[kq_sys_textsize];
    // Milliseconds to report in place of the driver's clock; 0 means no override.
    int32_t forcedtimer;
    kq_tsysbitstream bitstream;
    // Borrowed pointer to the field that stores the named keys. It is null after an install until
    // kq_sys_setfield is called.
    kq_tfield *field;
    int32_t progresssequence;
    kq_tzov *progressclass;
    int32_t progresslabel;
    kq_tsysprogresscallback progresscallback;
    kq_tsysextvar extvar[kq_sys_nbextvar];
};

kq_tsys ptr_tsys;

// Kept across installs; only the generator and setrandomseed change it.
uint32_t kq_sys_randomseed = 0x6A09E667u;

// Process-wide counter of temporary names, never reset.
uint32_t kq_sys_filetmp = 0;

// The direct console answers the mouse button that ended its wait:
// 1 left, 2 right, 3 middle.
constexpr int kq_sys_rightbutton = 2;

constexpr char kq_sys_defaultlogname[] = "tolvenarkq.log";
constexpr char kq_sys_keypack[] = "tolvenar_pack";
constexpr char kq_sys_keylogfile[] = "tolvenar_logfile";

// Copies at most 511 characters and ends the text in every case; longer text is cut and a null
// text gives an empty one. The destination must be one of the 512-byte buffers.
void kq_sys_copytext(char *destination, const char *text)
{
    int n = 0;
    if (text)
        while (n < kq_sys_textmax && text[n]) {
            destination[n] = text[n];
            n++;
        }
    destination[n] = 0;
}

} // namespace

// ---- record, command line and settings ----

void kq_sys_install()
{
    // The command line may be set before the install, so it is saved on the stack while the
    // assignment below clears the whole record, and put back afterwards.
    char commandline[kq_sys_textsize];
    std::memcpy(commandline, ptr_tsys.commandline, sizeof commandline);
    ptr_tsys = kq_tsys{};
    std::memcpy(ptr_tsys.commandline, commandline, sizeof commandline);
    kq_sys_copytext(ptr_tsys.logfilename, kq_sys_defaultlogname);
    ptr_tsys.debugmode = kq_sys_debugdefault;
}

void kq_sys_uninstall() {}

void kq_sys_setcommandline(const char *text)
{
    kq_sys_copytext(ptr_tsys.commandline, text);
}

// Hands out the live buffer, not a copy: a later kq_sys_setcommandline changes the text seen
// through the same pointer.
char *kq_sys_getcommandline()
{
    return ptr_tsys.commandline;
}

kq_tfield *kq_sys_getfield()
{
    return ptr_tsys.field;
}

void kq_sys_setfield(kq_tfield *field)
{
    ptr_tsys.field = field;
}

// The level is kept under a named key of the current field and not in the record, so replacing the
// field with kq_sys_setfield can change the answer.
int kq_sys_getpack()
{
    return kq_field_getnamedkeyint(ptr_tsys.field, kq_sys_keypack, -1);
}

void kq_sys_setpack(int level)
{
    kq_field_setnamedkeyint(ptr_tsys.field, kq_sys_keypack, level);
}

// ---- byte order ----

void kq_sys_invertdata(void *address, int n)
{
    // Bytes are reversed on big-endian hosts alone, which makes little-endian the common stored
    // order. Reversal undoes itself, so the same call serves before writing and after reading.
    if constexpr (std::endian::native == std::endian::big)
        kq_sys_forceinvertdata(address, n);
    else
        (void)address, (void)n;
}

// Treats the n bytes as one value and mirrors them: 01 02 03 04 becomes 04 03 02 01. An array
// therefore needs one call per element. With an odd n the middle byte stays where it is.
void kq_sys_forceinvertdata(void *address, int n)
{
    if (!address || n < 2)
        return;
    unsigned char *p = static_cast<unsigned char *>(address);
    for (int i = 0, j = n - 1; i < j; i++, j--) {
        unsigned char t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

// Three moves, each written source first, exchange the blocks. The scratch area must hold n bytes
// and overlap neither block, since it keeps the only copy of the first one while that is
// overwritten.
void kq_sys_swapdata(void *a, void *b, void *scratch, int n)
{
    if (!a || !b || !scratch || n <= 0)
        return;
    kq_dsp_move(a, scratch, n);
    kq_dsp_move(b, a, n);
    kq_dsp_move(scratch, b, n);
}

// ---- random numbers ----

int kq_sys_getrandom()
{
    // The four bytes of the old state each pick an entry from a different table, and the entries
    // are added at four byte positions. Unsigned arithmetic makes the sum wrap at 32 bits, so a
    // given seed reproduces the same sequence. The result uses all 32 bits and can be negative.
    uint32_t s = kq_sys_randomseed;
    s = s + 1u + static_cast<uint32_t>(kq_sys_randomtable0[s >> 24]) +
        (static_cast<uint32_t>(kq_sys_randomtable1[s & 255]) << 8) +
        (static_cast<uint32_t>(kq_sys_randomtable2[(s >> 8) & 255]) << 16) +
        (static_cast<uint32_t>(kq_sys_randomtable3[(s >> 16) & 255]) << 24);
    kq_sys_randomseed = s;
    return static_cast<int>(s);
}

// The span is taken in 64 bits so that wide bounds stay defined; results
// still lie in [a, b].
int kq_sys_getsegmentrandom(int a, int b)
{
    // Bounds may come in either order; swapping them keeps the span at 1 or more, so the remainder
    // below cannot divide by zero.
    if (a > b) {
        int t = a;
        a = b;
        b = t;
    }
    int64_t span = static_cast<int64_t>(b) - a + 1;
    // Dropping the top bit keeps r non-negative, and so the remainder too. With a = -2 and b = 3
    // the span is 6, the remainder runs from 0 to 5 and the result from -2 to 3. Equal bounds
    // return that value but still advance the generator.
    int64_t r = static_cast<uint32_t>(kq_sys_getrandom()) & 0x7FFFFFFFu;
    return static_cast<int>(a + r % span);
}

int kq_sys_getrandomseed()
{
    return static_cast<int>(kq_sys_randomseed);
}

// Putting back a value obtained from kq_sys_getrandomseed replays the sequence from that point.
void kq_sys_setrandomseed(int value)
{
    kq_sys_randomseed = static_cast<uint32_t>(value);
}

// ---- checksums ----

namespace {

// Advances a reflected CRC by one byte. The mask is applied after the exclusive or, so just the
// low eight bits of the byte count and a sign-extended character gives the same result.
uint32_t kq_sys_crcstep(uint32_t crc, uint32_t byte)
{
    return (crc >> 8) ^ kq_sys_crctable[(crc ^ byte) & 255];
}

uint32_t kq_sys_byteof(uint32_t w, int k)
{
    return (w >> (8 * k)) & 255;
}

// One step of the wide checksums over N words, from the highest word down;
// each word reads only words not yet updated, so the old values serve.
template <int N> uint32_t kq_sys_widecrcstep(int *const (&w)[N], int byte)
{
    // The old words are copied first because the words are changed in place, while word 0 and each
    // word's lower neighbours are still needed as they were.
    uint32_t old[N];
    for (int k = 0; k < N; k++)
        old[k] = static_cast<uint32_t>(*w[k]);
    uint32_t x = static_cast<uint32_t>(byte) & 255;
    for (int k = N - 1; k >= 1; k--) {
        uint32_t p0, p1, p2, p3;
        // From word 3 up, the four table indexes come from four neighbouring old words. Words 1
        // and 2 lack enough lower neighbours, so the input byte takes the first place there.
        // Higher words thus feel a new byte only through later steps.
        if (k >= 3) {
            p0 = kq_sys_byteof(old[k - 3], 0);
            p1 = kq_sys_byteof(old[k - 2], 1);
            p2 = kq_sys_byteof(old[k - 1], 2);
            p3 = kq_sys_byteof(old[k], 3);
        } else {
            p0 = x;
            p1 = kq_sys_byteof(old[0], 1);
            p2 = kq_sys_byteof(old[1], 2);
            p3 = kq_sys_byteof(old[k == 2 ? 2 : 1], 3);
        }
        uint32_t v = static_cast<uint32_t>(kq_sys_randomtable0[p0]) |
                     (static_cast<uint32_t>(kq_sys_randomtable1[p1]) << 8) |
                     (static_cast<uint32_t>(kq_sys_randomtable2[p2]) << 16) |
                     (static_cast<uint32_t>(kq_sys_randomtable3[p3]) << 24);
        *w[k] = static_cast<int>(v ^ kq_sys_crctable[(old[k - 1] ^ old[k]) & 255]);
    }
    // Word 0 is an ordinary CRC-32 step, independent of the other words. The returned value
    // therefore equals what kq_sys_getcrc gives for the same old word and byte.
    uint32_t w0 = kq_sys_crcstep(old[0], x);
    *w[0] = static_cast<int>(w0);
    return w0;
}

template <int N> int kq_sys_widecrc(int *const (&w)[N], int byte)
{
    // Every pointer is tested before the step starts, so one null leaves all the words unchanged
    // and the answer is 0.
    for (int k = 0; k < N; k++)
        if (!w[k])
            return 0;
    return static_cast<int>(kq_sys_widecrcstep(w, byte));
}

} // namespace

// Chains one byte at a time: the result is passed back in as crc for the next byte. The starting
// value and the final inversion of the usual CRC-32 are left to the caller. From 0, the byte 1
// gives 0x77073096.
int kq_sys_getcrc(int crc, int byte)
{
    return static_cast<int>(kq_sys_crcstep(static_cast<uint32_t>(crc), static_cast<uint32_t>(byte)));
}

int kq_sys_getcrc64(int *w0, int *w1, int byte)
{
    int *const w[2] = {w0, w1};
    return kq_sys_widecrc(w, byte);
}

int kq_sys_getcrc128(int *w0, int *w1, int *w2, int *w3, int byte)
{
    int *const w[4] = {w0, w1, w2, w3};
    return kq_sys_widecrc(w, byte);
}

int kq_sys_getcrc256(int *w0, int *w1, int *w2, int *w3, int *w4, int *w5, int *w6,
                     int *w7, int byte)
{
    int *const w[8] = {w0, w1, w2, w3, w4, w5, w6, w7};
    return kq_sys_widecrc(w, byte);
}

// ---- base16 and base64 ----

void kq_sys_convertbuffertobase16(const void *source, int n, char *destination)
{
    // Writes exactly 2 * n characters, high nibble first, and no terminator: the byte 0x3A becomes
    // "3A". The caller provides the room and ends the text if it needs to.
    static constexpr char digits[] = "0123456789ABCDEF";
    if (!source || !destination)
        return;
    const unsigned char *s = static_cast<const unsigned char *>(source);
    for (int i = 0; i < n; i++) {
        destination[2 * i] = digits[s[i] >> 4];
        destination[2 * i + 1] = digits[s[i] & 15];
    }
}

namespace {

// Characters above '9' count from 'A'; nothing is rejected.
int kq_sys_base16nibble(char c)
{
    // Letters have to be upper case to give 10 to 15: 'F' is 70 - 55 = 15, and '7' is 55 - 48 = 7.
    unsigned char u = static_cast<unsigned char>(c);
    return u > '9' ? u - 55 : u - 48;
}

} // namespace

// Here n counts the bytes produced, so 2 * n characters are read from the source; a terminator
// does not stop the loop.
void kq_sys_convertbufferfrombase16(const char *source, void *destination, int n)
{
    if (!source || !destination)
        return;
    unsigned char *d = static_cast<unsigned char *>(destination);
    for (int i = 0; i < n; i++)
        d[i] = static_cast<unsigned char>((kq_sys_base16nibble(source[2 * i]) << 4) +
                                          kq_sys_base16nibble(source[2 * i + 1]));
}

// Gives the characters the encoder writes, four for each started group of three bytes: 1 and 3
// bytes need 4, 4 bytes need 8. No terminator is included.
int kq_sys_getbase64size(int n)
{
    if (n <= 0)
        return 0;
    return static_cast<int>((static_cast<int64_t>(n) + 2) / 3 * 4);
}

void kq_sys_convertbuffertobase64(const void *source, int n, char *destination)
{
    if (!source || !destination)
        return;
    const unsigned char *s = static_cast<const unsigned char *>(source);
    for (int i = 0; i < n; i += 3) {
        uint32_t b0 = s[i];
        // Bytes missing from the last group count as zero, and no '=' is written: the single byte
        // 0x4D becomes "TQAA". The text alone does not reveal the original length, so the decoder
        // has to be given it.
        uint32_t b1 = i + 1 < n ? s[i + 1] : 0;
        uint32_t b2 = i + 2 < n ? s[i + 2] : 0;
        uint32_t g = (b0 << 16) | (b1 << 8) | b2;
        for (int k = 0; k < 4; k++)
            *destination++ = static_cast<char>(kq_sys_base64enctable[(g >> (18 - 6 * k)) & 63]);
    }
}

// Reads only the characters that carry the bytes still wanted, so a final
// group cut short in the source is never read past.
void kq_sys_convertbufferfrombase64(const char *source, void *destination, int n)
{
    if (!source || !destination)
        return;
    unsigned char *d = static_cast<unsigned char *>(destination);
    for (int i = 0; i < n; i += 3) {
        // Number of bytes this group still has to deliver, 3 except perhaps in the last group.
        int want = n - i < 3 ? n - i : 3;
        uint32_t g = 0;
        for (int k = 0; k < 4; k++) {
            uint32_t sextet = 0;
            // Delivering want bytes takes want + 1 characters, and the remaining sextets are zero.
            // For n = 1, "TQ" gives 19 and 16, which pack into 0x4D0000, and the top byte is 0x4D.
            if (k <= want)
                sextet = static_cast<uint32_t>(kq_sys_base64dectable[static_cast<unsigned char>(*source++)]);
            g = (g << 6) | sextet;
        }
        for (int k = 0; k < want; k++)
            d[i + k] = static_cast<unsigned char>(g >> (16 - 8 * k));
    }
}

// ---- typed access ----

int kq_sys_getint8(const void *address, int offset) { return kq_sys_peek<int8_t>(address, offset); }
// Setters narrow the value to the stored width, so 300 is stored as 44 in a byte. Getters widen it
// again: the byte 0xFF reads as -1 through kq_sys_getint8 and as 255 through kq_sys_getuint8. One
// setter serves both signs because the stored bits are the same.
void *kq_sys_setint8(void *address, int offset, int value) { return kq_sys_poke(address, offset, static_cast<int8_t>(value)); }
int kq_sys_getuint8(const void *address, int offset) { return kq_sys_peek<uint8_t>(address, offset); }
int kq_sys_getint16(const void *address, int offset) { return kq_sys_peek<int16_t>(address, offset); }
void *kq_sys_setint16(void *address, int offset, int value) { return kq_sys_poke(address, offset, static_cast<int16_t>(value)); }
int kq_sys_getuint16(const void *address, int offset) { return kq_sys_peek<uint16_t>(address, offset); }
int kq_sys_getint32(const void *address, int offset) { return kq_sys_peek<int32_t>(address, offset); }
void *kq_sys_setint32(void *address, int offset, int value) { return kq_sys_poke(address, offset, static_cast<int32_t>(value)); }
unsigned int kq_sys_getuint32(const void *address, int offset) { return kq_sys_peek<uint32_t>(address, offset); }
long kq_sys_getint64(const void *address, int offset) { return kq_sys_peek<long>(address, offset); }
void *kq_sys_setint64(void *address, int offset, long value) { return kq_sys_poke(address, offset, value); }
unsigned long kq_sys_getuint64(const void *address, int offset) { return kq_sys_peek<unsigned long>(address, offset); }
float kq_sys_getfloat32(const void *address, int offset) { return kq_sys_peek<float>(address, offset); }
void *kq_sys_setfloat32(void *address, int offset, float value) { return kq_sys_poke(address, offset, value); }
// Memory holds a double but the interface exchanges a float, so a read loses the digits beyond
// float precision.
float kq_sys_getfloat64(const void *address, int offset) { return static_cast<float>(kq_sys_peek<double>(address, offset)); }
void *kq_sys_setfloat64(void *address, int offset, float value) { return kq_sys_poke(address, offset, static_cast<double>(value)); }
int kq_sys_getint(const void *address, int offset) { return kq_sys_peek<int>(address, offset); }
void *kq_sys_setint(void *address, int offset, int value) { return kq_sys_poke(address, offset, value); }
float kq_sys_getfloat(const void *address, int offset) { return kq_sys_peek<float>(address, offset); }
void *kq_sys_setfloat(void *address, int offset, float value) { return kq_sys_poke(address, offset, value); }
long kq_sys_getlong(const void *address, int offset) { return kq_sys_peek<long>(address, offset); }
void *kq_sys_setlong(void *address, int offset, long value) { return kq_sys_poke(address, offset, value); }
void *kq_sys_getvoid(const void *address, int offset) { return kq_sys_peek<void *>(address, offset); }
void *kq_sys_setvoid(void *address, int offset, void *value) { return kq_sys_poke(address, offset, value); }

// Integer arithmetic on the address, so that a null base stays defined.
void *kq_sys_getaddress(void *address, int offset)
{
    // The offset counts bytes and is widened with its sign, so a negative one moves backwards.
    return reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(address) + static_cast<intptr_t>(offset));
}

// ---- external variables ----

namespace {

template <typename T> T kq_sys_extget(int index)
{
    T v{};
    // Casting to unsigned lets one comparison reject negative indexes too, as -1 becomes a huge
    // number. A bad index yields 0 or null. The bytes are reinterpreted, not converted: 1.0f read
    // back as an int is 0x3F800000.
    if (static_cast<unsigned>(index) < static_cast<unsigned>(kq_sys_nbextvar))
        std::memcpy(&v, ptr_tsys.extvar[index].bytes, sizeof v);
    return v;
}

// A narrower value clears the rest of the slot.
template <typename T> void kq_sys_extset(int index, T v)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(kq_sys_nbextvar))
        return;
    // Without this reset, an int stored over a pointer would leave the pointer's upper bytes
    // behind, and a later read as long or pointer would mix the two.
    ptr_tsys.extvar[index] = kq_tsysextvar{};
    std::memcpy(ptr_tsys.extvar[index].bytes, &v, sizeof v);
}

} // namespace

int kq_sys_extgetvarint(int index) { return kq_sys_extget<int>(index); }
void kq_sys_extsetvarint(int index, int value) { kq_sys_extset(index, value); }
float kq_sys_extgetvarfloat(int index) { return kq_sys_extget<float>(index); }
void kq_sys_extsetvarfloat(int index, float value) { kq_sys_extset(index, value); }
long kq_sys_extgetvarlong(int index) { return kq_sys_extget<long>(index); }
void kq_sys_extsetvarlong(int index, long value) { kq_sys_extset(index, value); }
void *kq_sys_extgetvarvoid(int index) { return kq_sys_extget<void *>(index); }
void kq_sys_extsetvarvoid(int index, void *value) { kq_sys_extset(index, value); }

// ---- debug mode and fatal report ----

int kq_sys_getdebugmode()
{
    return ptr_tsys.debugmode;
}

void kq_sys_setdebugmode(int level)
{
    ptr_tsys.debugmode = level;
}

// Reports an interruption on the direct console and then, depending on the debug mode and the
// user's answer, either returns or ends through the driver. Callers must be ready to continue
// after it returns.
void kq_sys_interrupt(const char *message, const char *file, int line)
{
    char messageline[kq_sys_textsize];
    char fileline[kq_sys_textsize];
    char box[kq_sys_textsize];

    kq_str_copy(messageline, "Message: ");
    kq_str_append(messageline, message ? message : "");
    kq_str_copy(fileline, "File: ");
    kq_str_append(fileline, file ? file : "");
    kq_str_append(fileline, ", line ");
    kq_str_appenddec(fileline, line);

    kq_winbox_printdirectconsol("Interrupted process", 0);
    kq_winbox_printdirectconsol("-------------------", 0);
    kq_winbox_printdirectconsol(messageline, 0);
    kq_winbox_printdirectconsol(fileline, 0);

    kq_str_copy(box, "Interrupted process: ");
    kq_str_append(box, messageline);
    kq_str_append(box, " ");
    kq_str_append(box, fileline);

    // In debug mode 0 the report stays on the direct console: there is no message box and no wait,
    // and control goes back to the caller.
    if (ptr_tsys.debugmode == 0)
        return;
    kq_driver_messagebox(box);
    // Console mode has no mouse to wait for, so it goes straight on to the driver's exception.
    // Otherwise the right button resumes the program, and any other answer falls through.
    if (!kq_driver_isconsolemode()) {
        kq_winbox_printdirectconsol("Right click to continue or left click to exit program...", 0);
        if (kq_sys_directconsol() == kq_sys_rightbutton)
            return;
    }
    kq_driver_exception();
    kq_driver_exitstatus(1);
}

namespace {

// Replaces the driver's wait when set. It is outside the record, so kq_sys_install does not remove
// it.
kq_tsysdirectconsol kq_sys_directconsolwait = nullptr;

} // namespace

// Returns the previous hook so that a caller can install its own for a while and put the old one
// back; null selects the driver again.
kq_tsysdirectconsol kq_sys_setdirectconsol(kq_tsysdirectconsol wait)
{
    return std::exchange(kq_sys_directconsolwait, wait);
}

int kq_sys_directconsol()
{
    if (kq_sys_directconsolwait != nullptr)
        return kq_sys_directconsolwait();
    return kq_driver_directconsol();
}

// ---- log ----

void kq_sys_setlogfilename(const char *name)
{
    kq_sys_copytext(ptr_tsys.logfilename, name);
}

char *kq_sys_getlogfilename()
{
    return ptr_tsys.logfilename;
}

// Updates two places: the flag read by kq_sys_islogenabled and a text key in the field that is
// current at this moment. An install clears the flag, whereas the key belongs to the field.
void kq_sys_enablelog()
{
    ptr_tsys.flags |= kq_sys_flaglog;
    kq_field_setnamedkeyvalue(ptr_tsys.field, kq_sys_keylogfile, "1");
}

void kq_sys_disablelog()
{
    ptr_tsys.flags &= ~static_cast<uint32_t>(kq_sys_flaglog);
    kq_field_setnamedkeyvalue(ptr_tsys.field, kq_sys_keylogfile, "0");
}

int kq_sys_islogenabled()
{
    return (ptr_tsys.flags & kq_sys_flaglog) ? 1 : 0;
}

// Acts on the current log name whether or not logging is enabled.
void kq_sys_clearlog()
{
    kq_consolprint_clearlog(ptr_tsys.logfilename);
}

// ---- progress reports ----

namespace {

// Runs a label of a script class for kq_sys_launchprogressbar; while it is null, a registered
// class is skipped.
kq_tsysprogressrun kq_sys_progressrun = nullptr;

} // namespace

kq_tsysprogressrun kq_sys_setprogressrun(kq_tsysprogressrun run)
{
    return std::exchange(kq_sys_progressrun, run);
}

// Replaces class, label and callback together. The pointers are kept as given, so they must stay
// valid until the next call; null for both switches the reports off.
void kq_sys_setprogressbar(kq_tzov *scriptclass, int label, kq_tsysprogresscallback callback)
{
    ptr_tsys.progressclass = scriptclass;
    ptr_tsys.progresslabel = label;
    ptr_tsys.progresscallback = callback;
}

// The script receives the message on its data stack; a callback, when
// there is one as well, gives the answer.
int kq_sys_launchprogressbar(const char *message)
{
    int result = 0;
    // The script runs even when a callback is also set; its result is then dropped in favour of
    // the callback's. With neither present the answer is 0.
    if (ptr_tsys.progressclass && kq_sys_progressrun != nullptr)
        result = kq_sys_progressrun(ptr_tsys.progressclass, ptr_tsys.progresslabel, message);
    if (ptr_tsys.progresscallback)
        return ptr_tsys.progresscallback(message);
    return result;
}

void kq_sys_setprogressbarsequence(int n)
{
    ptr_tsys.progresssequence = n;
}

int kq_sys_getprogressbarsequence()
{
    return ptr_tsys.progresssequence;
}

// ---- frame purge, temporary names, frame time ----

// The pools purged here (network transfer streams, byte streams, scratch
// buffers) join as their modules arrive, in that order.
// Once a frame: pooled objects that nobody holds go back to the heap.
namespace {

int (*kq_sys_networkpurge)() = nullptr;

} // namespace

void kq_sys_setnetworkpurge(int (*purge)())
{
    kq_sys_networkpurge = purge;
}

// The network hook is optional and its returned count is ignored; the stream and scratch buffer
// pools are purged on each call.
void kq_sys_purgeall()
{
    if (kq_sys_networkpurge != nullptr)
        kq_sys_networkpurge();
    kq_stream_purgeall();
    kq_scratchbuffer_purge();
}

// Builds a name from the shared counter without creating or looking for a file. Starting from 0,
// this gives "f0.tmp" and a following kq_sys_getnametmp gives "n1". The counter starts again in
// each process, so names are distinct within one run and not across runs.
void kq_sys_getfiletmp(char *buffer)
{
    if (!buffer)
        return;
    kq_str_copy(buffer, "f");
    kq_str_appenddec(buffer, static_cast<int>(kq_sys_filetmp++));
    kq_str_append(buffer, ".tmp");
}

void kq_sys_getnametmp(char *buffer)
{
    if (!buffer)
        return;
    kq_str_copy(buffer, "n");
    kq_str_appenddec(buffer, static_cast<int>(kq_sys_filetmp++));
}

uint32_t kq_sys_getfiletmpcounter()
{
    return kq_sys_filetmp;
}

// Moving the counter back makes names that were already handed out come up again.
void kq_sys_setfiletmpcounter(uint32_t counter)
{
    kq_sys_filetmp = counter;
}

void kq_sys_forcetimer(int ms)
{
    ptr_tsys.forcedtimer = ms;
}

int kq_sys_gettimer()
{
    // Since 0 stands for no override, kq_sys_forcetimer(0) returns to the driver's clock, and a
    // time of 0 cannot be forced.
    return ptr_tsys.forcedtimer ? ptr_tsys.forcedtimer : kq_driver_gettimer();
}

// ---- binary to source ----

namespace {

constexpr int kq_sys_zovperline = 32;
constexpr int kq_sys_cperline = 64;
constexpr int kq_sys_fileread = 1;
constexpr int kq_sys_filereadwrite = 0;

// Counts on a first pass (null text), writes on the second.
struct kq_tsystext {
    char *text;
    // Kept in 64 bits so that the counting pass can exceed the int range and still be compared
    // with INT_MAX afterwards.
    int64_t n;
    // The position advances whether or not there is a buffer, so both passes arrive at the same
    // total and the buffer can be sized exactly. No terminator is stored.
    void put(const char *s)
    {
        for (; *s; s++, n++)
            if (text)
                text[n] = *s;
    }
    void puthex(unsigned char b)
    {
        static constexpr char digits[] = "0123456789abcdef";
        const char s[3] = {digits[b >> 4], digits[b & 15], 0};
        put(s);
    }
};

// Writes a label line, then rows of up to 32 values: bytes 1 and 2 named x give "labeldatabyte x",
// then "databyte 0x01,0x02".
void kq_sys_writezov(kq_tsystext &t, const unsigned char *data, int size, const char *name)
{
    t.put("labeldatabyte ");
    t.put(name);
    t.put("\n");
    for (int i = 0; i < size; i++) {
        bool first = i % kq_sys_zovperline == 0;
        t.put(first ? "databyte 0x" : ",0x");
        t.puthex(data[i]);
        // One test covers both a full row and the last byte, so data whose size is a multiple of
        // 32 does not end in a blank line.
        if (i % kq_sys_zovperline == kq_sys_zovperline - 1 || i == size - 1)
            t.put("\n");
    }
}

void kq_sys_writec(kq_tsystext &t, const unsigned char *data, int size, const char *name)
{
    t.put("kq_uint8 ");
    t.put(name);
    t.put("[]=\n{\n");
    for (int i = 0; i < size; i++) {
        bool first = i % kq_sys_cperline == 0;
        t.put(first ? "  0x" : ",0x");
        t.puthex(data[i]);
        // The last byte is tested first: it ends its row without a comma, even when that row is
        // full, while earlier full rows keep the comma that joins them to the next.
        if (i == size - 1)
            t.put("\n");
        else if (i % kq_sys_cperline == kq_sys_cperline - 1)
            t.put(",\n");
    }
    t.put("};\n");
}

// Reads a whole file into a tracked buffer; null and 0 when it is missing
// or empty.
unsigned char *kq_sys_readwholefile(const char *name, int *size)
{
    *size = 0;
    int filesize = 0;
    void *handle = kq_driver_fileopen(name, kq_sys_fileread, &filesize);
    if (!handle)
        return nullptr;
    unsigned char *data = nullptr;
    if (filesize > 0) {
        data = static_cast<unsigned char *>(kq_mem_alloc(static_cast<unsigned>(filesize)));
        // The size becomes what was really read, which may be less than the file size. A negative
        // result is turned into 0 below, so the writers do not loop over unread memory.
        if (data)
            *size = kq_driver_fileread(handle, data, filesize);
        if (*size < 0)
            *size = 0;
    }
    kq_driver_fileclose(handle);
    return data;
}

// Runs the same writer twice, once to measure the text and once to fill a buffer of that size,
// then saves it. The writer has to produce identical output in both passes, or the second would
// not fit the buffer.
void kq_sys_convertbin(const char *source, const char *target, const char *name,
                       void (*writer)(kq_tsystext &, const unsigned char *, int, const char *))
{
    char line[kq_sys_textsize];
    const char *label = name ? name : "";
    kq_str_copy(line, "Converting:\"");
    kq_str_append(line, source ? source : "");
    kq_str_append(line, "\" to \"");
    kq_str_append(line, target ? target : "");
    kq_str_append(line, "\" named \"");
    kq_str_append(line, label);
    kq_str_append(line, "\"...");
    kq_winbox_print(line);
    if (!source || !target)
        return;

    int size = 0;
    // The source is fully in memory before the target is deleted, so both names may refer to the
    // same file. An unreadable source gives size 0, and the target then contains the heading text
    // alone.
    unsigned char *data = kq_sys_readwholefile(source, &size);
    kq_driver_filekill(target);

    kq_tsystext count{nullptr, 0};
    writer(count, data, size, label);
    // Text longer than INT_MAX is not produced, because the file write takes its length as an int.
    // The old target is already gone by then.
    char *text = count.n <= INT_MAX ? static_cast<char *>(kq_mem_alloc(static_cast<unsigned>(count.n))) : nullptr;
    if (text) {
        kq_tsystext out{text, 0};
        writer(out, data, size, label);
        int ignored = 0;
        void *handle = kq_driver_fileopen(target, kq_sys_filereadwrite, &ignored);
        if (handle) {
            kq_driver_filewrite(handle, text, static_cast<int>(out.n));
            kq_driver_fileclose(handle);
        }
        kq_mem_dealloc(text);
    }
    kq_mem_dealloc(data);
}

} // namespace

void kq_sys_convertbintozov(const char *source, const char *target, const char *name)
{
    kq_sys_convertbin(source, target, name, kq_sys_writezov);
}

void kq_sys_convertbintoc(const char *source, const char *target, const char *name)
{
    kq_sys_convertbin(source, target, name, kq_sys_writec);
}

// ---- bit stream ----

namespace {

constexpr int kq_sys_bitmax = 32;

// Accepts 1 to 32 bits, the width of the result, and needs a started stream. Stopping clears the
// pointer, after which reads return 0 and writes do nothing.
bool kq_sys_bitcountok(int n)
{
    return n > 0 && n <= kq_sys_bitmax && ptr_tsys.bitstream.current != nullptr;
}

// A read that ends on a byte boundary does not load the next byte.
int kq_sys_bitread(int n, bool invert)
{
    kq_tsysbitstream &b = ptr_tsys.bitstream;
    if (!kq_sys_bitcountok(n))
        return 0;
    uint32_t loaded = *b.current;
    uint32_t result = 0;
    for (int j = 0; j < n; j++) {
        // Normal order takes bits from 7 down to 0 and inverted order from 0 up, while the result
        // is filled from its high end both ways. From the byte 0xB4, three bits read as 101, or 5,
        // and inverted as 001, or 1.
        int bit = invert ? 7 - b.readposition : b.readposition;
        result = (result << 1) | ((loaded >> bit) & 1);
        if (--b.readposition < 0) {
            b.current++;
            b.bytecount++;
            b.readposition = 7;
            // The next byte is fetched only if this call needs more bits, because it may lie past
            // the end of the buffer.
            if (j != n - 1)
                loaded = *b.current;
        }
    }
    return static_cast<int>(result);
}

// Sends the value high bit first, or low bit first when inverted, and stores a byte whenever eight
// bits have gathered. Writing 3 bits of 5 and then 5 bits of 20 gives 101 10100, the byte 0xB4.
// Over 8 bits the inverted write and read undo each other: 1 is stored as 0x80 and reads back as
// 1.
void kq_sys_bitwrite(int n, int value, bool invert)
{
    kq_tsysbitstream &b = ptr_tsys.bitstream;
    if (!kq_sys_bitcountok(n))
        return;
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < n; i++) {
        int j = invert ? i : n - 1 - i;
        b.accumulator = (b.accumulator << 1) | ((v >> j) & 1);
        if (++b.writecount == 8) {
            *b.current++ = static_cast<uint8_t>(b.accumulator);
            b.bytecount++;
            b.accumulator = 0;
            b.writecount = 0;
        }
    }
}

} // namespace

// Remembers the buffer without its length, so the caller must make sure that it covers the bits to
// come. Starting again drops bits of a previous stream that were not yet stored.
void kq_sys_bitstreamstart(void *buffer)
{
    ptr_tsys.bitstream = kq_tsysbitstream{0, static_cast<uint8_t *>(buffer), 0, 7, 0};
}

int kq_sys_bitstreamread(int n) { return kq_sys_bitread(n, false); }
int kq_sys_bitstreamreadinvert(int n) { return kq_sys_bitread(n, true); }
void kq_sys_bitstreamwrite(int n, int value) { kq_sys_bitwrite(n, value, false); }
void kq_sys_bitstreamwriteinvert(int n, int value) { kq_sys_bitwrite(n, value, true); }

int kq_sys_bitstreamstop()
{
    kq_tsysbitstream &b = ptr_tsys.bitstream;
    // Leftover bits are moved to the high end and padded with zeros, so a pending 101 is stored as
    // 0xA0. Without the stop they would stay in the accumulator and not reach the buffer.
    if (b.writecount != 0 && b.current) {
        *b.current = static_cast<uint8_t>(b.accumulator << (8 - b.writecount));
        b.bytecount++;
    }
    // A partly read byte counts as used, so the result is the number of bytes the stream touched.
    // The count is not cleared, and a second stop returns the same number.
    if (b.readposition != 7)
        b.bytecount++;
    b.current = nullptr;
    b.accumulator = 0;
    b.writecount = 0;
    b.readposition = 7;
    return b.bytecount;
}

// ---- fixed point ----

namespace {

// The sign of the full 32-bit result decides, not bit 15.
int kq_sys_wrap16(uint32_t r)
{
    // Keeps the low 16 bits and gives them the sign of the whole result, so values range from
    // -65536 to 65535: 40000 is unchanged, 70000 becomes 4464 and -70000 becomes -4464.
    return static_cast<int>(static_cast<int32_t>(r) < 0 ? r | 0xFFFF0000u : r & 0xFFFFu);
}

// Truncation toward zero; NaN and values outside the int range give
// INT_MIN, as the hardware conversion does.
int kq_sys_truncate(float x)
{
    // The lower bound is the nearest float below -2147483648, so that value itself still converts.
    // The test is written as a negated range so that NaN, which fails every comparison, is caught
    // too.
    if (!(x > -2147483904.0f && x < 2147483648.0f))
        return INT_MIN;
    return static_cast<int>(x);
}

uint32_t kq_sys_mulwrap(int a, int b)
{
    // Multiplying in 64 bits avoids signed overflow; the low 32 bits are kept.
    return static_cast<uint32_t>(static_cast<int64_t>(a) * b);
}

// Scripts reach the divisions, so the two traps give 0.
bool kq_sys_divok(int a, int b)
{
    return b != 0 && !(a == INT_MIN && b == -1);
}

} // namespace

// This format has 10 fractional bits, so 1024 stands for 1.0 and 1.5 becomes 1536.
int kq_sys_floattofixed16(float x) { return kq_sys_wrap16(static_cast<uint32_t>(kq_sys_truncate(x * 1024.0f))); }
float kq_sys_fixed16tofloat(int a) { return static_cast<float>(a) / 1024.0f; }
int kq_sys_inttofixed16(int i) { return kq_sys_wrap16(static_cast<uint32_t>(i) << 10); }
// The shift rounds down and not toward zero: -1536, which is -1.5, gives -2.
int kq_sys_fixed16toint(int a) { return a >> 10; }
int kq_sys_fixed16add(int a, int b) { return kq_sys_wrap16(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int kq_sys_fixed16sub(int a, int b) { return kq_sys_wrap16(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// Each factor gives up 5 of its 10 fractional bits beforehand, so the product has 10 again. For
// 1.5 times 2.0, 48 * 64 = 3072, which is 3.0.
int kq_sys_fixed16mul(int a, int b) { return kq_sys_wrap16(kq_sys_mulwrap(a >> 5, b >> 5)); }

int kq_sys_fixed16div(int a, int b)
{
    if (!kq_sys_divok(a, b))
        return 0;
    return kq_sys_wrap16(static_cast<uint32_t>(a / b) << 10);
}

// The wider format has 12 fractional bits, hence the shift by 2: 1.5 goes from 1536 to 6144.
int kq_sys_fixed16tofixed32(int a) { return static_cast<int>(static_cast<uint32_t>(a) << 2); }
int kq_sys_fixed32tofixed16(int a) { return kq_sys_wrap16(static_cast<uint32_t>(a >> 2)); }
int kq_sys_floattofixed32(float x) { return kq_sys_truncate(x * 4096.0f); }
float kq_sys_fixed32tofloat(int a) { return static_cast<float>(a) / 4096.0f; }
int kq_sys_inttofixed32(int i) { return static_cast<int>(static_cast<uint32_t>(i) << 12); }
int kq_sys_fixed32toint(int a) { return a >> 12; }
int kq_sys_fixed32add(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int kq_sys_fixed32sub(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// Dropping 6 bits from each factor leaves 12 in the product: 1.5 times 2.0 is 96 * 128 = 12288, or
// 3.0.
int kq_sys_fixed32mul(int a, int b) { return static_cast<int>(kq_sys_mulwrap(a >> 6, b >> 6)); }

int kq_sys_fixed32div(int a, int b)
{
    if (!kq_sys_divok(a, b))
        return 0;
    return static_cast<int>(static_cast<uint32_t>(a / b) << 12);
}

// ---- half floats ----

int kq_sys_floattofloat16(int floatbits)
{
    // The argument is the bit pattern of a float, not its numeric value.
    uint32_t f = static_cast<uint32_t>(floatbits);
    uint32_t s = (f >> 16) & 0x8000u;
    int e = static_cast<int>((f >> 23) & 255);
    uint32_t m = f & 0x7FFFFFu;
    // Moves the exponent from a bias of 127 to one of 15. For 1.0, e is 127 and d is 15, which
    // gives 0x3C00.
    int d = e - 112;
    // Keeps the top ten mantissa bits of a NaN. If those are all zero, bit 0 is set instead, since
    // an empty mantissa would turn it into infinity.
    if (e == 255 && m != 0)
        return static_cast<int>((m >> 13) ? s | 0x7C00u | (m >> 13) : s | 0x7C01u);
    if (e == 255 || d > 30)
        return static_cast<int>(s | 0x7C00u);
    // The lower 13 mantissa bits are cut off, so the value moves toward zero instead of to the
    // nearest half float.
    if (d >= 1)
        return static_cast<int>(s | (static_cast<uint32_t>(d) << 10) | (m >> 13));
    // Too small for a normal half float: the implied leading bit is made explicit and shifted into
    // the mantissa, leaving the exponent field 0. For 2 to the power -15, d is 0 and the mantissa
    // becomes 0x200.
    if (d >= -10)
        return static_cast<int>(s | (((m | 0x800000u) >> (1 - d)) >> 13));
    return 0;
}

float kq_sys_float16tofloat(int h)
{
    uint32_t u = static_cast<uint32_t>(h);
    uint32_t s = (u & 0x8000u) << 16;
    uint32_t e = (u >> 10) & 31;
    uint32_t m = u & 0x3FFu;
    uint32_t f;
    if (e == 0 && m == 0) {
        f = s;
    } else if (e == 0) {
        uint32_t k = 0;
        // A subnormal half has no implied leading bit, so the mantissa is shifted until bit 10 is
        // set and the exponent drops by one per shift. The loop ends because m is not zero here.
        // 0x200 needs one shift, giving exponent 112, which is 2 to the power -15.
        while (!(m & 0x400u)) {
            m <<= 1;
            k++;
        }
        f = s | ((113u - k) << 23) | ((m & 0x3FFu) << 13);
    } else if (e == 31) {
        // An empty mantissa stays infinity and a NaN keeps its mantissa bits.
        f = s | 0x7F800000u | (m << 13);
    } else {
        // Adding 112 restores the float bias: 0x3C00 has exponent 15, which becomes 127 and yields
        // 1.0.
        f = s | ((e + 112u) << 23) | (m << 13);
    }
    return std::bit_cast<float>(f);
}
