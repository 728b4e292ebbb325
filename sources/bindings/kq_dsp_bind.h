/*
 * Declares how the kq_dsp script table is imported and looked up, and offers the same operations
 * to C++ as static methods. The two paths are separate: a script call passes a table row and its
 * guard, while a class method calls the kq_dsp_ function directly and hands back its result. C++
 * callers therefore keep the buffer rules themselves: pointers that are not null and room in the
 * destination whenever there is something to process.
 */
#ifndef KQ_DSP_BIND_H
#define KQ_DSP_BIND_H

// The script binding of kq_dsp: its import callback and its table.

#include "kq_dsp.h"

// A forward declaration is enough for the pointer returned below; code that reads the rows needs
// the full type.
struct kq_tzovbinding;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_dsp" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_dsp_ginstall();
// The binding table behind it: script name, result type and thunk of each
// of the 28 script functions.
const kq_tzovbinding *kq_dsp_getbinding(int *count);

// The object interface of the memory primitives and pixel conversions: no data,
// one static method per operation, forwarding to it.
class kq_dsp {
public:
    // Nothing is set up or released, so no object is needed: kq_dsp::fill(p, 0, n) works on its
    // own.
    kq_dsp() {}
    ~kq_dsp() {}
    static int fill(void *destination, int value, int count) { return kq_dsp_fill(destination, value, count); }
    static int fill64(void *destination, int value, int count) { return kq_dsp_fill64(destination, value, count); }
    // A result of 0 stands for equal ranges, which is why the script guard answers 1 when it
    // refuses a compare.
    static int cmp(const void *a, const void *b, int count) { return kq_dsp_cmp(a, b, count); }
    // The source comes first in the moves, the reverse of memcpy; swapped pointers of type void *
    // would still compile.
    static int move(const void *source, void *destination, int count)
    {
        return kq_dsp_move(source, destination, count);
    }
    static int move8(const void *source, void *destination, int count)
    {
        return kq_dsp_move8(source, destination, count);
    }
    static int move16(const void *source, void *destination, int count)
    {
        return kq_dsp_move16(source, destination, count);
    }
    static int move32(const void *source, void *destination, int count)
    {
        return kq_dsp_move32(source, destination, count);
    }
    static int move64(const void *source, void *destination, int count)
    {
        return kq_dsp_move64(source, destination, count);
    }
    // Takes the running value and returns the new one, so a long block can be summed in pieces by
    // passing each result as the next start.
    static int getcrc(int start, const void *data, int count) { return kq_dsp_getcrc(start, data, count); }
    // Unlike getcrc, the running value is read from and written back to the words, so they must be
    // set before the first call and kept between calls.
    static int getcrc64(int *w0, int *w1, const void *data, int count)
    {
        return kq_dsp_getcrc64(w0, w1, data, count);
    }
    static int getcrc128(int *w0, int *w1, int *w2, int *w3, const void *data, int count)
    {
        return kq_dsp_getcrc128(w0, w1, w2, w3, data, count);
    }
    static int getcrc256(int *w0, int *w1, int *w2, int *w3, int *w4, int *w5, int *w6, int *w7, const void *data,
                         int count)
    {
        return kq_dsp_getcrc256(w0, w1, w2, w3, w4, w5, w6, w7, data, count);
    }
    // Does nothing without a palette, and flush16to8 does nothing without its table; the 15, 24
    // and 32 forms take a table that may be null.
    static int flush8to16(const uint8_t *source, uint16_t *destination, const uint16_t *palette, int count)
    {
        return kq_dsp_flush8to16(source, destination, palette, count);
    }
    static int flush16to8(const uint16_t *source, uint8_t *destination, const uint8_t *table, int count)
    {
        return kq_dsp_flush16to8(source, destination, table, count);
    }
    static int flush16to15(const uint16_t *source, uint16_t *destination, const uint32_t *table, int count)
    {
        return kq_dsp_flush16to15(source, destination, table, count);
    }
    // The count is in pixels though the destination is in bytes, three to a pixel: a count of 10
    // needs 30 bytes.
    static int flush16to24(const uint16_t *source, uint8_t *destination, const uint32_t *table, int count)
    {
        return kq_dsp_flush16to24(source, destination, table, count);
    }
    static int flush16to32(const uint16_t *source, uint32_t *destination, const uint32_t *table, int count)
    {
        return kq_dsp_flush16to32(source, destination, table, count);
    }
    static int flushblur16(const uint16_t *source, uint16_t *destination, int count)
    {
        return kq_dsp_flushblur16(source, destination, count);
    }
    // Source sides must stay below 32768, the limit of the 16.16 steps; the inverting form below
    // has the same limit.
    static int boxzoom16(const uint16_t *source, int sourcewidth, int sourceheight, uint16_t *destination,
                         int destinationwidth, int destinationheight)
    {
        return kq_dsp_boxzoom16(source, sourcewidth, sourceheight, destination, destinationwidth, destinationheight);
    }
    // The size is in bytes, unlike the pixel counts of the conversions: a row of 640 pixels is
    // 1280.
    static int invert16(const void *source, void *destination, int bytes)
    {
        return kq_dsp_invert16(source, destination, bytes);
    }
    static int boxzoominvert16(const uint16_t *source, int sourcewidth, int sourceheight, uint16_t *destination,
                               int destinationwidth, int destinationheight)
    {
        return kq_dsp_boxzoominvert16(source, sourcewidth, sourceheight, destination, destinationwidth,
                                      destinationheight);
    }
    // The height is shared by both pictures, so the destination needs destinationwidth x height
    // pixels.
    static int bilinearzoomx16(const uint16_t *source, int sourcewidth, int height, uint16_t *destination,
                               int destinationwidth)
    {
        return kq_dsp_bilinearzoomx16(source, sourcewidth, height, destination, destinationwidth);
    }
    // Here the width is shared, and the destination needs width x destinationheight pixels.
    static int bilinearzoomy16(const uint16_t *source, int width, int sourceheight, uint16_t *destination,
                               int destinationheight)
    {
        return kq_dsp_bilinearzoomy16(source, width, sourceheight, destination, destinationheight);
    }
    static int bilinearzoom16(const uint16_t *source, int sourcewidth, int sourceheight, uint16_t *destination,
                              int destinationwidth, int destinationheight)
    {
        return kq_dsp_bilinearzoom16(source, sourcewidth, sourceheight, destination, destinationwidth,
                                     destinationheight);
    }
    // The 12 forms take the same arguments as the 16 forms, with pixels still held in uint16_t, so
    // the sizes are worked out alike.
    static int bilinearzoomx12(const uint16_t *source, int sourcewidth, int height, uint16_t *destination,
                               int destinationwidth)
    {
        return kq_dsp_bilinearzoomx12(source, sourcewidth, height, destination, destinationwidth);
    }
    static int bilinearzoomy12(const uint16_t *source, int width, int sourceheight, uint16_t *destination,
                               int destinationheight)
    {
        return kq_dsp_bilinearzoomy12(source, width, sourceheight, destination, destinationheight);
    }
    static int bilinearzoom12(const uint16_t *source, int sourcewidth, int sourceheight, uint16_t *destination,
                              int destinationwidth, int destinationheight)
    {
        return kq_dsp_bilinearzoom12(source, sourcewidth, sourceheight, destination, destinationwidth,
                                     destinationheight);
    }
    // The same import callback that scripts reach through the table's first row.
    static int ginstall() { return kq_dsp_ginstall(); }
};

#endif
