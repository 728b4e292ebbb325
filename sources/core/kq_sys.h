#ifndef KQ_SYS_H
#define KQ_SYS_H

#include <cstdint>

struct kq_tfield;
struct kq_tzov;

// Reflected CRC-32 table of the polynomial 0xEDB88320. The engine's CRC
// steps use it with no inversion at either end.
extern const uint32_t kq_sys_crctable[256];

// The four frozen permutations of 0..255 that drive the random generator
// and the wide checksum steps (kq_sys_tables.h holds their values).
extern const int kq_sys_randomtable0[256];
extern const int kq_sys_randomtable1[256];
extern const int kq_sys_randomtable2[256];
extern const int kq_sys_randomtable3[256];

// Base64 alphabet (64 characters) and its reverse (0 for other bytes).
extern const int kq_sys_base64enctable[64];
extern const int kq_sys_base64dectable[256];

// Progress callback: takes the message, returns the caller's answer.
typedef int (*kq_tsysprogresscallback)(const char *message);

// ---- record, command line and settings ----

// Clears the system record except the command line; debug mode 1, log off,
// log name "tolvenarkq.log". The random state is kept.
void kq_sys_install();
void kq_sys_uninstall();

// At most 511 characters are kept; null stores the empty text.
void kq_sys_setcommandline(const char *text);
char *kq_sys_getcommandline();

// The settings field (the program's options); null until the options set it.
kq_tfield *kq_sys_getfield();
void kq_sys_setfield(kq_tfield *field);

// Settings key "tolvenar_pack": 0 without a field or key; a write to a
// missing key changes nothing.
int kq_sys_getpack();
void kq_sys_setpack(int level);

// ---- byte order ----

// Converts one n-byte field between host order and the little-endian order
// of engine files (nothing on this host).
void kq_sys_invertdata(void *address, int n);
// Reverses n bytes in place; n below 2 changes nothing.
void kq_sys_forceinvertdata(void *address, int n);
// a to scratch, b to a, scratch to b.
void kq_sys_swapdata(void *a, void *b, void *scratch, int n);

// ---- random numbers ----

int kq_sys_getrandom();
// A value in [a, b]; the bounds are swapped when a > b.
int kq_sys_getsegmentrandom(int a, int b);
int kq_sys_getrandomseed();
void kq_sys_setrandomseed(int value);

// ---- checksums ----

// One CRC-32 step of the byte (low 8 bits) into crc.
int kq_sys_getcrc(int crc, int byte);
// Feed one byte into 2, 4 or 8 running words in place; w0 carries the plain
// CRC-32. Each returns the new w0.
int kq_sys_getcrc64(int *w0, int *w1, int byte);
int kq_sys_getcrc128(int *w0, int *w1, int *w2, int *w3, int byte);
int kq_sys_getcrc256(int *w0, int *w1, int *w2, int *w3, int *w4, int *w5, int *w6,
                     int *w7, int byte);

// ---- base16 and base64 ----

// 2n upper-case characters, no terminator.
void kq_sys_convertbuffertobase16(const void *source, int n, char *destination);
// Reads 2n characters, writes n bytes.
void kq_sys_convertbufferfrombase16(const char *source, void *destination, int n);
// (n + 2) / 3 * 4: the characters that n bytes encode to.
int kq_sys_getbase64size(int n);
// kq_sys_getbase64size(n) characters, no padding ('A' for missing sextets),
// no terminator.
void kq_sys_convertbuffertobase64(const void *source, int n, char *destination);
// Writes exactly n bytes (n at least 1), 4 characters per 3 bytes.
void kq_sys_convertbufferfrombase64(const char *source, void *destination, int n);

// ---- typed access at address + byte offset ----
// No alignment needed; a null address reads 0 and writes nothing. The set
// forms return the address. The 64-bit forms move a long (pointer width);
// float64 keeps a double in memory and converts from and to float.

int kq_sys_getint8(const void *address, int offset);
void *kq_sys_setint8(void *address, int offset, int value);
int kq_sys_getuint8(const void *address, int offset);
int kq_sys_getint16(const void *address, int offset);
void *kq_sys_setint16(void *address, int offset, int value);
int kq_sys_getuint16(const void *address, int offset);
int kq_sys_getint32(const void *address, int offset);
void *kq_sys_setint32(void *address, int offset, int value);
unsigned int kq_sys_getuint32(const void *address, int offset);
long kq_sys_getint64(const void *address, int offset);
void *kq_sys_setint64(void *address, int offset, long value);
unsigned long kq_sys_getuint64(const void *address, int offset);
float kq_sys_getfloat32(const void *address, int offset);
void *kq_sys_setfloat32(void *address, int offset, float value);
float kq_sys_getfloat64(const void *address, int offset);
void *kq_sys_setfloat64(void *address, int offset, float value);
int kq_sys_getint(const void *address, int offset);
void *kq_sys_setint(void *address, int offset, int value);
float kq_sys_getfloat(const void *address, int offset);
void *kq_sys_setfloat(void *address, int offset, float value);
long kq_sys_getlong(const void *address, int offset);
void *kq_sys_setlong(void *address, int offset, long value);
void *kq_sys_getvoid(const void *address, int offset);
void *kq_sys_setvoid(void *address, int offset, void *value);
void *kq_sys_getaddress(void *address, int offset);

// ---- external variables ----
// Sixteen pointer-sized slots shared with plugins and the host; a value
// read as another type reinterprets the slot's bits. Indexes outside 0..15
// read 0 and are ignored on write.

constexpr int kq_sys_nbextvar = 16;

int kq_sys_extgetvarint(int index);
void kq_sys_extsetvarint(int index, int value);
float kq_sys_extgetvarfloat(int index);
void kq_sys_extsetvarfloat(int index, float value);
long kq_sys_extgetvarlong(int index);
void kq_sys_extsetvarlong(int index, long value);
void *kq_sys_extgetvarvoid(int index);
void kq_sys_extsetvarvoid(int index, void *value);

// ---- debug mode and fatal report ----

// Debug level: 0 off, 1 verify touched heap headers and fill fresh and
// freed memory with 0x88, 2 verify every header on every heap call.
// Non-zero also makes fatal reports and script errors interactive.
int kq_sys_getdebugmode();
void kq_sys_setdebugmode(int level);
// The level the system install sets and the option tolvenar_debug's default:
// the program runs at it unless told otherwise.
constexpr int kq_sys_debugdefault = 1;

// Four lines on the direct console (not logged). With debug mode 0 it
// returns; otherwise a message box, and the program ends unless the user
// right-clicks in window mode.
void kq_sys_interrupt(const char *message, const char *file, int line);

// The fatal reports' wait on the direct console: the mouse button that ended
// it (0 none, 1 left, 2 right, 3 middle). The toolkit lends its direct
// console (kq_winbox_directconsol) when the program loads; unset, the
// driver's test hook answers, else no button, as the toolkit's own wait
// does without a frame buffer. The setter answers the wait it replaces.
int kq_sys_directconsol();
typedef int (*kq_tsysdirectconsol)();
kq_tsysdirectconsol kq_sys_setdirectconsol(kq_tsysdirectconsol wait);

// ---- log ----
// The console appends every printed line to the log file while it is on;
// the direct console is never logged.

constexpr int kq_sys_flaglog = 2;

void kq_sys_setlogfilename(const char *name);
char *kq_sys_getlogfilename();
void kq_sys_enablelog();
void kq_sys_disablelog();
int kq_sys_islogenabled();
// Deletes the log file.
void kq_sys_clearlog();

// ---- progress reports ----

void kq_sys_setprogressbar(kq_tzov *scriptclass, int label, kq_tsysprogresscallback callback);
int kq_sys_launchprogressbar(const char *message);
// Runs label of scriptclass with the message on the script's data stack and
// answers the script's result: lent by the script module when the program
// loads (kq_zov.cpp). Unset, no label runs, as when no class is given.
// The setter answers the runner it replaces.
typedef int (*kq_tsysprogressrun)(kq_tzov *scriptclass, int label, const char *message);
kq_tsysprogressrun kq_sys_setprogressrun(kq_tsysprogressrun run);
void kq_sys_setprogressbarsequence(int n);
int kq_sys_getprogressbarsequence();

// ---- frame purge, temporary names, converters, frame time ----

// Once a frame: releases pooled objects not in use.
void kq_sys_purgeall();
// The network's transfer pools, purged first by purgeall: lent by the
// network module when the program loads (no transfers without it).
void kq_sys_setnetworkpurge(int (*purge)());

// "f" N ".tmp" and "n" N from one process-wide counter (never reset);
// buffers of 512 bytes.
void kq_sys_getfiletmp(char *buffer);
void kq_sys_getnametmp(char *buffer);
// The counter itself: a step replayed from a record takes the names the
// recorded run took.
uint32_t kq_sys_getfiletmpcounter();
void kq_sys_setfiletmpcounter(uint32_t counter);

// Write a binary file as script source ("labeldatabyte", lines of 32 bytes)
// or as C source (a kq_uint8 array, lines of 64 bytes).
void kq_sys_convertbintozov(const char *source, const char *target, const char *name);
void kq_sys_convertbintoc(const char *source, const char *target, const char *name);

// A forced frame time in ms (0: the measured one).
void kq_sys_forcetimer(int ms);
int kq_sys_gettimer();

// ---- bit stream (one global stream) ----
// n is 1 to 32; other counts read 0 and write nothing.

void kq_sys_bitstreamstart(void *buffer);
// Most significant bit of each byte first.
int kq_sys_bitstreamread(int n);
// Bit 0 of each byte first; the first bit read is still the result's top bit.
int kq_sys_bitstreamreadinvert(int n);
// The low n bits of value, bit n-1 first.
void kq_sys_bitstreamwrite(int n, int value);
// The low n bits of value, bit 0 first.
void kq_sys_bitstreamwriteinvert(int n, int value);
// Flushes a partial byte, returns the bytes used and resets the stream.
int kq_sys_bitstreamstop();

// ---- fixed point: 6.10 in 16 bits, 20.12 in 32 bits ----
// 16-bit results follow the sign of the full value (negative: upper bits
// set; otherwise the low 16 bits). Division by 0 (and INT_MIN / -1) gives 0.

int kq_sys_floattofixed16(float x);
float kq_sys_fixed16tofloat(int a);
int kq_sys_inttofixed16(int i);
int kq_sys_fixed16toint(int a);
int kq_sys_fixed16add(int a, int b);
int kq_sys_fixed16sub(int a, int b);
int kq_sys_fixed16mul(int a, int b);
int kq_sys_fixed16div(int a, int b);
int kq_sys_fixed16tofixed32(int a);
int kq_sys_fixed32tofixed16(int a);
int kq_sys_floattofixed32(float x);
float kq_sys_fixed32tofloat(int a);
int kq_sys_inttofixed32(int i);
int kq_sys_fixed32toint(int a);
int kq_sys_fixed32add(int a, int b);
int kq_sys_fixed32sub(int a, int b);
int kq_sys_fixed32mul(int a, int b);
int kq_sys_fixed32div(int a, int b);

// ---- half floats ----

// Takes the float's bits; truncates (no rounding).
int kq_sys_floattofloat16(int floatbits);
float kq_sys_float16tofloat(int h);

#endif
