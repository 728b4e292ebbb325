#ifndef KQ_CRUNCHPICTURE_H
#define KQ_CRUNCHPICTURE_H

// The crunch levels that work on bitmaps: level 7 both ways through the
// texture-compressed bitmap, and the frame encoders of levels 8 to 13, which
// measure their candidates on bitmaps. The frame decoders need no bitmap and
// stay with the byte levels in kq_crunch.h.

#include <cstdint>

#include "kq_crunch.h"

// Encodes the RGB565 picture current (not changed) as a level-8 frame
// stream against reference (same size, read only; null is a picture of
// zeros) into out, which holds
// kq_crunch_getsize of the raw size. *length: in > 0 (callers pass
// 2 * sizex * sizey), else nothing happens; out the stream length.
// quantization is the error limit per block (bitmaps 4, level 9 8). A
// picture below 8 x 8 gives the single byte 0. In debug mode one console
// line counts the blocks of each kind.
void kq_crunch_pack8(const uint16_t *current, const uint16_t *reference, uint8_t *out, int sizex, int sizey,
                     int *length, int quantization);
// The same for ARGB1555 and ARGB4444 pictures (levels 10 and 12): alpha is
// a fourth channel of every measure, and pixels of current that are fully
// transparent in the format count as zero whatever their colour bits.
void kq_crunch_pack10(const uint16_t *current, const uint16_t *reference, uint8_t *out, int sizex, int sizey,
                      int *length, int quantization);
void kq_crunch_pack12(const uint16_t *current, const uint16_t *reference, uint8_t *out, int sizex, int sizey,
                      int *length, int quantization);
// The same for numcrunch 8, 10 or 12 (others write nothing); when
// reconstruction is not null it receives the sizex * sizey pixels the
// decoder shows for the stream (pixels outside the whole blocks: current's).
void kq_crunch_packvideo(const uint16_t *current, const uint16_t *reference, uint8_t *out, int sizex, int sizey,
                         int *length, int quantization, int numcrunch, uint16_t *reconstruction);

// Copy-search windows of the last kq_crunch_packvideo call that lay inside
// the picture, and those the mean pre-test turned away before any pixel
// was copied.
struct kq_tcrunchsearchcount {
    long windows;
    long rejected;
};
kq_tcrunchsearchcount kq_crunch_getsearchcount();

// Level 7: the RGB565 picture as the stored picture of a bitmap packed with
// crunch type 7 and texture-compression selector 3. *length: in > 0, else
// nothing happens; out the bytes written to destination, which holds
// kq_crunch_getsize of the raw size.
void kq_crunch_pack7(const uint16_t *pixels, uint8_t *destination, int sizex, int sizey, int *length);
// Decodes packedsize bytes of a level-7 stream into sizex * sizey RGB565
// words; the source always advances by packedsize and the destination by
// 2 * sizex * sizey (a stream the bitmap module refuses gives zeros);
// packedsize <= 0 moves nothing.
void kq_crunch_unpack7(uint8_t **source, uint8_t **destination, int sizex, int sizey, int packedsize);

// Levels 9, 11, 13 packed: the frame stream of level 8, 10 or 12 (same
// arguments) behind its size, packed once more with level 6. *length: in
// the raw size 2 * sizex * sizey (> 0, else nothing happens), out the bytes
// written; out holds kq_crunch_getsize of the raw size.
void kq_crunch_pack9(const uint16_t *current, const uint16_t *reference, uint8_t *out, int sizex, int sizey,
                     int *length, int quantization);
void kq_crunch_pack11(const uint16_t *current, const uint16_t *reference, uint8_t *out, int sizex, int sizey,
                      int *length, int quantization);
void kq_crunch_pack13(const uint16_t *current, const uint16_t *reference, uint8_t *out, int sizex, int sizey,
                      int *length, int quantization);

#endif
