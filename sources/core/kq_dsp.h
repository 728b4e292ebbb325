#ifndef KQ_DSP_H
#define KQ_DSP_H

#include <cstdint>

// Bulk memory primitives: fill, forward copy, compare and the engine CRC-32.
// Counts are in bytes; a count of 0 or less does nothing. They keep no state
// and may run on any thread.

// Every byte becomes the low 8 bits of value; the driver hook may take over.
int kq_dsp_fill(void *destination, int value, int count);
// The same with 64-bit words and no driver hook.
int kq_dsp_fill64(void *destination, int value, int count);

// Forward copies, source first: bytes go in increasing order, so a
// destination below an overlapping source shifts it down as memmove does,
// and one starting inside the source above it repeats the bytes between
// the two starts.
int kq_dsp_move(const void *source, void *destination, int count);
int kq_dsp_move8(const void *source, void *destination, int count);
int kq_dsp_move16(const void *source, void *destination, int count);
int kq_dsp_move32(const void *source, void *destination, int count);
int kq_dsp_move64(const void *source, void *destination, int count);

// 0 when both ranges hold the same bytes (or count <= 0), 1 otherwise.
int kq_dsp_cmp(const void *a, const void *b, int count);

// Reflected CRC-32 (0xEDB88320) continued from start, no inversion.
int kq_dsp_getcrc(int start, const void *data, int count);
// Its byte table (slice 0, the same as kq_sys_crctable) and the tables that
// carry a byte over k more zero bytes, for eight bytes a step.
constexpr int kq_dsp_crcslicecount = 8;
extern const uint32_t (&kq_dsp_crcslices)[kq_dsp_crcslicecount][256];

// ---- wide checksums ----
// Each byte goes through the system's 64-, 128- or 256-bit checksum step,
// which updates the caller's running words in place; the result is the last
// step's new w0 (0 for count <= 0).
int kq_dsp_getcrc64(int *w0, int *w1, const void *data, int count);
int kq_dsp_getcrc128(int *w0, int *w1, int *w2, int *w3, const void *data, int count);
int kq_dsp_getcrc256(int *w0, int *w1, int *w2, int *w3, int *w4, int *w5, int *w6, int *w7,
                     const void *data, int count);
// ---- end of wide checksums ----

// ---- pixel conversions and zooms ----
// Rows of count pixels. 565 channels widen to 8 bits without copying the
// high bits down: red (v >> 8) & 0xF8, green (v >> 3) & 0xFC, blue
// (v << 3) & 0xF8. 4444 is alpha, red, green, blue from the top nibble down;
// an alpha nibble of 9 or more widens with a low nibble of F.

int kq_dsp_flush8to16(const uint8_t *source, uint16_t *destination, const uint16_t *palette, int count);
int kq_dsp_flush16to8(const uint16_t *source, uint8_t *destination, const uint8_t *table, int count);
// A null table selects the fixed formula: 1555 with the top bit set.
int kq_dsp_flush16to15(const uint16_t *source, uint16_t *destination, const uint32_t *table, int count);
// Three bytes a pixel: red, green, blue (with a table: e >> 16, e >> 8, e).
int kq_dsp_flush16to24(const uint16_t *source, uint8_t *destination, const uint32_t *table, int count);
// The bytes FF, red, green, blue in memory (with a table: the entry whole).
int kq_dsp_flush16to32(const uint16_t *source, uint32_t *destination, const uint32_t *table, int count);
// Each destination pixel becomes the even blend of itself and the source.
int kq_dsp_flushblur16(const uint16_t *source, uint16_t *destination, int count);
// Swaps the two bytes of each of bytes / 2 words.
int kq_dsp_invert16(const void *source, void *destination, int bytes);

// Nearest neighbour in 16.16 steps; sides below 32768.
int kq_dsp_boxzoom16(const uint16_t *source, int sourcewidth, int sourceheight, uint16_t *destination,
                     int destinationwidth, int destinationheight);
int kq_dsp_boxzoominvert16(const uint16_t *source, int sourcewidth, int sourceheight, uint16_t *destination,
                           int destinationwidth, int destinationheight);

// The separable filter: averages when shrinking, interpolates linearly when
// enlarging. x changes the width of every row, y the number of rows; the
// two-axis forms run x first through a scratch buffer.
int kq_dsp_bilinearzoomx16(const uint16_t *source, int sourcewidth, int height, uint16_t *destination,
                           int destinationwidth);
int kq_dsp_bilinearzoomy16(const uint16_t *source, int width, int sourceheight, uint16_t *destination,
                           int destinationheight);
int kq_dsp_bilinearzoom16(const uint16_t *source, int sourcewidth, int sourceheight, uint16_t *destination,
                          int destinationwidth, int destinationheight);
int kq_dsp_bilinearzoomx12(const uint16_t *source, int sourcewidth, int height, uint16_t *destination,
                           int destinationwidth);
int kq_dsp_bilinearzoomy12(const uint16_t *source, int width, int sourceheight, uint16_t *destination,
                           int destinationheight);
int kq_dsp_bilinearzoom12(const uint16_t *source, int sourcewidth, int sourceheight, uint16_t *destination,
                          int destinationwidth, int destinationheight);
// ---- end of pixel conversions ----

#endif
