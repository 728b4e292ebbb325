#ifndef KQ_MEGALIB_H
#define KQ_MEGALIB_H

// PNG and JPEG pictures through libpng and libjpeg, every byte through the
// file layer, and zlib packing. The picture callbacks plug both formats
// into the picture dispatch by extension ("png" and "jpg"). A damaged or
// truncated file, a failing file and a picture beyond the picture cap give
// null (loaders) or -1 (savers) with everything made on the way freed;
// nothing is printed and the process never ends here. The module keeps no
// state of its own. Main thread only.

#include <cstdint>

struct kq_tbitmap;

// Appends to the callback registry the script binding's two callbacks, then
// the JPEG, PNG, zlib and tokamak groups, each group's binding callback
// before its picture callbacks; each call appends again. The uninstalls
// remove nothing.
// The groups' script bindings (kq_megalib_bind.h): lent by the bindings
// when the program loads, so that the installs register them; one that is
// not lent is not registered.
struct kq_tmegalibbindings {
    int (*ginstall)();
    int (*loadprecompiledheader)();
    int (*pngginstall)();
    int (*jpegginstall)();
    int (*zlipginstall)();
    int (*tokamakginstall)();
};
void kq_megalib_setbindings(const kq_tmegalibbindings *bindings);
int kq_megalib_install();
int kq_megalib_uninstall();
int kq_megalib_pnginstall();
int kq_megalib_pnguninstall();
int kq_megalib_jpeginstall();
int kq_megalib_jpeguninstall();
int kq_megalib_zlibinstall();
int kq_megalib_zlibuninstall();
int kq_megalib_tokamakinstall();
int kq_megalib_tokamakuninstall();

// ---- PNG ----

// Writes an 8-bit-per-channel PNG at the handle's position: RGBA when the
// picture has alpha, else RGB, from a converted copy (the given bitmap never
// changes). 0 when written and for null, -1 on any failure.
int kq_megalib_pngsavechunckbitmap(kq_tbitmap *bitmap, int file);
// Through a temporary file renamed over name only when complete: 0 when
// saved (and for null, the file untouched), -1 when the old file was kept.
int kq_megalib_pngsavebitmap(kq_tbitmap *bitmap, const char *name);
// RGB and palette PNGs give 24 bits, those with alpha or a transparency
// chunk 32 bits; grey, grey with alpha and 16 bits per channel give null.
// Named "png".
kq_tbitmap *kq_megalib_pngloadchunckbitmap(int file);
// Named by the file's base name; null for a missing or empty file.
kq_tbitmap *kq_megalib_pngloadbitmap(const char *name);

// ---- JPEG ----

// Baseline JPEG at quality 90 from a 24-bit copy, all tables written. 0
// when written and for null, -1 on any failure.
int kq_megalib_jpegsavechunckbitmap(kq_tbitmap *bitmap, int file);
int kq_megalib_jpegsavebitmap(kq_tbitmap *bitmap, const char *name);
// Always 24 bits: grey pictures are decoded as RGB, CMYK and YCCK ones
// turned into RGB. A file that ends early or holds damaged data gives
// null. Named "jpeg".
kq_tbitmap *kq_megalib_jpegloadchunckbitmap(int file);
kq_tbitmap *kq_megalib_jpegloadbitmap(const char *name);

// ---- zlib ----

// Int32 little-endian size, then one zlib stream of size source bytes at the
// default level. The destination must hold the stream plus 4 bytes; *size
// becomes and the result is the stream length + 4. A negative size or a
// null argument writes nothing and gives 0.
int kq_megalib_zlibpack(const void *source, void *destination, int *size);
// Inflates the block at *source into *destination, never more than the
// stored size (nothing for a negative size); *destination moves past
// the bytes produced, *source past the size and the stream consumed.
// Returns the bytes produced. The stream is read no further than a stream
// of the stored size can reach (zlib's compressBound), nor, in the bounded
// form, at or past srcend (a source of fewer than 4 bytes gives 0).
int kq_megalib_zlibunpack(uint8_t **source, uint8_t **destination);
int kq_megalib_zlibunpackbounded(uint8_t **source, const uint8_t *srcend, uint8_t **destination);

// ---- picture callbacks ----

// Each copies its extension into the buffer slot when it is set (slot 1
// for the loads, 2 for the saves), then acts when its other slots are set:
// a load reads the file named in slot 0 and returns the bitmap or null; a
// save writes the bitmap of slot 0 to the file named in slot 1 and returns 0.
void *kq_megalib_pngextensionload();
int kq_megalib_pngextensionsave();
void *kq_megalib_jpegextensionload();
int kq_megalib_jpegextensionsave();

#endif
