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

#endif
