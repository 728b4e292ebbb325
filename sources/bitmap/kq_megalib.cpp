#include "kq_megalib.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <zlib.h>

#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_str.h"

namespace {

constexpr int kq_megalib_jpegbuffersize = 4096;
// Sides libpng accepts at all; the picture cap then bounds the area.
constexpr png_uint_32 kq_megalib_pngmaxside = 1u << 20;
// libjpeg's own working memory beyond the bitmap (progressive pictures keep
// every coefficient): past it the decoder fails instead of growing.
constexpr long kq_megalib_jpegmaxmemory = 1L << 30;
constexpr int kq_megalib_jpegquality = 90;
// Most bytes a byte of deflate data unpacks to.
constexpr int64_t kq_megalib_deflatemaxratio = 1032;
// Pixels a byte of JPEG data can stand for with Huffman codes: every 8 x 8
// block costs at least one bit (its DC code, in every mode).
constexpr int64_t kq_megalib_jpegmaxpixelsperbyte = 64 * 8;

bool kq_megalib_fitscap(int64_t sizex, int64_t sizey, int bits)
{
    return sizex > 0 && sizey > 0 && sizex <= INT_MAX && sizey <= INT_MAX &&
           kq_bitmap_calculatepixelsize(static_cast<int>(sizex), static_cast<int>(sizey), bits) <= INT32_MAX;
}

// Bytes from the handle's position to its end.
int64_t kq_megalib_remaining(int file)
{
    const int at = kq_file_getpos(file);
    kq_file_seek(file, 0, 2);
    const int end = kq_file_getpos(file);
    kq_file_seek(file, at, 0);
    return end > at ? end - at : 0;
}

// The copy a writer works from, unpacked and converted to bits (0: 32 when
// the picture has alpha, else 24); null when that did not give a whole raw
// picture. The alpha test reads pixels, so it too runs on the copy.
kq_tbitmap *kq_megalib_writecopy(kq_tbitmap *bitmap, int bits)
{
    kq_tbitmap *copy = kq_bitmap_copy(bitmap);
    if (copy == nullptr)
        return nullptr;
    if (bits == 0)
        bits = kq_bitmap_isalphapresent(copy) != 0 ? 32 : 24;
    kq_bitmap_convert(copy, bits);
    kq_bitmap_crunch(copy, 0);
    if (copy->bitpixel != bits || copy->crunch != kq_bitmap_crunchraw || copy->picture == nullptr ||
        !kq_megalib_fitscap(copy->sizex, copy->sizey, bits) ||
        kq_bitmap_calculatepixelsize(copy->sizex, copy->sizey, bits) > copy->size) {
        kq_bitmap_free(copy);
        return nullptr;
    }
    return copy;
}

// A saver's failure that the file layer did not see must still keep the
// old file: the handle is marked failed so that closesave drops it.
void kq_megalib_spoil(int file)
{
    if (file >= 0 && file < ptr_tfileglobal.nbhandle)
        ptr_tfileglobal.handles[file].status = kq_file_statusfailed;
}

template <int (*savechunck)(kq_tbitmap *, int)> int kq_megalib_savefile(kq_tbitmap *bitmap, const char *name)
{
    if (bitmap == nullptr)
        return 0;
    char temporary[kq_file_namesize];
    int file = -1;
    kq_file_opensave(name, &file, temporary);
    if (file < 0)
        return -1;
    if (savechunck(bitmap, file) != 0)
        kq_megalib_spoil(file);
    return kq_file_closesave(file, name, temporary);
}

template <kq_tbitmap *(*loadchunck)(int)> kq_tbitmap *kq_megalib_loadfile(const char *name)
{
    if (name == nullptr || kq_file_getsize(name) <= 0)
        return nullptr;
    int file = -1;
    kq_file_open(name, &file, 1);
    if (file < 0)
        return nullptr;
    kq_tbitmap *bitmap = loadchunck(file);
    kq_file_close(file);
    if (bitmap != nullptr) {
        char base[kq_str_size];
        kq_str_getfilename(base, name);
        kq_bitmap_setname(bitmap, base);
    }
    return bitmap;
}

// ---- PNG ----

// What a PNG reader or writer made so far, freed by whoever ends it.
struct kq_tmegalibpng {
    int file;
    int64_t remaining;  // bytes of the file from the start of the picture
    kq_tbitmap *bitmap; // the picture made, or the copy written
    uint8_t *block;     // the row pointers, or the row being written
};

[[noreturn]] void kq_megalib_pngerror(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void kq_megalib_pngwarning(png_structp, png_const_charp) {}

void kq_megalib_pngread(png_structp png, png_bytep data, size_t n)
{
    auto *io = static_cast<kq_tmegalibpng *>(png_get_io_ptr(png));
    if (n > INT_MAX || kq_file_read(io->file, data, static_cast<int>(n)) != static_cast<int>(n))
        png_error(png, "short read");
}

void kq_megalib_pngwrite(png_structp png, png_bytep data, size_t n)
{
    auto *io = static_cast<kq_tmegalibpng *>(png_get_io_ptr(png));
    if (n > INT_MAX || kq_file_write(io->file, data, static_cast<int>(n)) != static_cast<int>(n))
        png_error(png, "short write");
}

void kq_megalib_pngflush(png_structp) {}

// The part after setjmp lives in its own frame: everything it changes is
// reached through io, which the error return reads back.
bool kq_megalib_pngdecode(png_structp png, png_infop info, kq_tmegalibpng *io)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, kq_megalib_pngmaxside, kq_megalib_pngmaxside);
    png_set_read_fn(png, io, kq_megalib_pngread);
    png_read_info(png, info);
    // The stored rows, a filter byte each, must fit in what deflate can
    // unpack from the rest of the file.
    const uint64_t stored =
        (static_cast<uint64_t>(png_get_rowbytes(png, info)) + 1) * png_get_image_height(png, info);
    if (stored > static_cast<uint64_t>(io->remaining + 1) * kq_megalib_deflatemaxratio)
        return false;
    png_set_expand(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const int channels = png_get_channels(png, info);
    const int type = png_get_color_type(png, info);
    if (png_get_bit_depth(png, info) != 8 || (type & PNG_COLOR_MASK_COLOR) == 0 || (channels != 3 && channels != 4))
        return false;
    const int bits = channels * 8;
    if (!kq_megalib_fitscap(w, h, bits) || png_get_rowbytes(png, info) != static_cast<size_t>(w) * channels)
        return false;
    io->bitmap = kq_bitmap_create("png", static_cast<int>(w), static_cast<int>(h), bits);
    if (io->bitmap == nullptr || io->bitmap->picture == nullptr || io->bitmap->bitpixel != bits)
        return false;
    // Rows land in the picture itself: R, G, B is the 24-bit layout, and
    // R, G, B, A is turned into A, R, G, B afterwards.
    io->block = static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(h * sizeof(png_bytep))));
    if (io->block == nullptr)
        return false;
    auto *rows = reinterpret_cast<png_bytep *>(io->block);
    for (png_uint_32 y = 0; y < h; y++)
        rows[y] = io->bitmap->picture + static_cast<size_t>(y) * w * channels;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    if (channels == 4) {
        uint8_t *p = io->bitmap->picture;
        const size_t n = static_cast<size_t>(w) * h;
        for (size_t i = 0; i < n; i++, p += 4) {
            const uint8_t a = p[3];
            p[3] = p[2];
            p[2] = p[1];
            p[1] = p[0];
            p[0] = a;
        }
    }
    return true;
}

bool kq_megalib_pngencode(png_structp png, png_infop info, kq_tmegalibpng *io)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, io, kq_megalib_pngwrite, kq_megalib_pngflush);
    kq_tbitmap *copy = io->bitmap;
    const int channels = copy->bitpixel / 8;
    const png_uint_32 w = static_cast<png_uint_32>(copy->sizex);
    const png_uint_32 h = static_cast<png_uint_32>(copy->sizey);
    png_set_IHDR(png, info, w, h, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_packing(png);
    if (channels == 4) {
        io->block = static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(w * 4)));
        if (io->block == nullptr)
            return false;
    }
    for (png_uint_32 y = 0; y < h; y++) {
        uint8_t *src = copy->picture + static_cast<size_t>(y) * w * channels;
        if (channels == 4) {
            // A, R, G, B as getpixel gives them, stored R, G, B, A.
            for (png_uint_32 x = 0; x < w; x++) {
                io->block[4 * x] = src[4 * x + 1];
                io->block[4 * x + 1] = src[4 * x + 2];
                io->block[4 * x + 2] = src[4 * x + 3];
                io->block[4 * x + 3] = src[4 * x];
            }
            src = io->block;
        }
        png_write_row(png, src);
    }
    png_write_end(png, info);
    return true;
}

// ---- JPEG ----

// Errors come back here instead of ending the process; messages go nowhere
// but warnings are counted; only errors refuse a file.
struct kq_tmegalibjpegerror {
    jpeg_error_mgr base;
    jmp_buf jump;
};

[[noreturn]] void kq_megalib_jpegerrorexit(j_common_ptr info)
{
    longjmp(reinterpret_cast<kq_tmegalibjpegerror *>(info->err)->jump, 1);
}

void kq_megalib_jpegemit(j_common_ptr info, int level)
{
    if (level < 0)
        info->err->num_warnings++;
}

void kq_megalib_jpegoutput(j_common_ptr) {}

void kq_megalib_jpegseterror(kq_tmegalibjpegerror *error)
{
    jpeg_std_error(&error->base);
    error->base.error_exit = kq_megalib_jpegerrorexit;
    error->base.emit_message = kq_megalib_jpegemit;
    error->base.output_message = kq_megalib_jpegoutput;
}

struct kq_tmegalibjpegsource {
    jpeg_source_mgr base;
    int file;
    JOCTET buffer[kq_megalib_jpegbuffersize];
};

void kq_megalib_jpeginitsource(j_decompress_ptr) {}
void kq_megalib_jpegtermsource(j_decompress_ptr) {}

boolean kq_megalib_jpegfill(j_decompress_ptr info)
{
    auto *s = reinterpret_cast<kq_tmegalibjpegsource *>(info->src);
    int n = kq_file_read(s->file, s->buffer, kq_megalib_jpegbuffersize);
    if (n <= 0) {
        // As the library's file source: an end-of-image marker at the end.
        WARNMS(info, JWRN_JPEG_EOF);
        s->buffer[0] = 0xFF;
        s->buffer[1] = JPEG_EOI;
        n = 2;
    }
    s->base.next_input_byte = s->buffer;
    s->base.bytes_in_buffer = static_cast<size_t>(n);
    return TRUE;
}

void kq_megalib_jpegskip(j_decompress_ptr info, long n)
{
    if (n <= 0)
        return;
    jpeg_source_mgr *s = info->src;
    while (n > static_cast<long>(s->bytes_in_buffer)) {
        n -= static_cast<long>(s->bytes_in_buffer);
        kq_megalib_jpegfill(info);
    }
    s->next_input_byte += n;
    s->bytes_in_buffer -= static_cast<size_t>(n);
}

struct kq_tmegalibjpegdestination {
    jpeg_destination_mgr base;
    int file;
    JOCTET buffer[kq_megalib_jpegbuffersize];
};

void kq_megalib_jpeginitdestination(j_compress_ptr info)
{
    auto *d = reinterpret_cast<kq_tmegalibjpegdestination *>(info->dest);
    d->base.next_output_byte = d->buffer;
    d->base.free_in_buffer = kq_megalib_jpegbuffersize;
}

boolean kq_megalib_jpegempty(j_compress_ptr info)
{
    auto *d = reinterpret_cast<kq_tmegalibjpegdestination *>(info->dest);
    if (kq_file_write(d->file, d->buffer, kq_megalib_jpegbuffersize) != kq_megalib_jpegbuffersize)
        ERREXIT(info, JERR_FILE_WRITE);
    kq_megalib_jpeginitdestination(info);
    return TRUE;
}

void kq_megalib_jpegtermdestination(j_compress_ptr info)
{
    auto *d = reinterpret_cast<kq_tmegalibjpegdestination *>(info->dest);
    int n = kq_megalib_jpegbuffersize - static_cast<int>(d->base.free_in_buffer);
    if (n > 0 && kq_file_write(d->file, d->buffer, n) != n)
        ERREXIT(info, JERR_FILE_WRITE);
}

// What a JPEG reader or writer made so far.
struct kq_tmegalibjpeg {
    kq_tmegalibjpegerror error;
    int64_t remaining;  // bytes of the file from the start of the picture
    kq_tbitmap *bitmap; // the picture made, or the copy written
    uint8_t *row;       // a decoded row of four components
};

// Adobe's CMYK and YCCK files store the inks inverted.
void kq_megalib_jpegcmyk(const uint8_t *src, uint8_t *dst, JDIMENSION w, bool inverted)
{
    for (JDIMENSION x = 0; x < w; x++, src += 4, dst += 3) {
        int k = inverted ? src[3] : 255 - src[3];
        for (int c = 0; c < 3; c++) {
            int v = inverted ? src[c] : 255 - src[c];
            dst[c] = static_cast<uint8_t>((v * k + 127) / 255);
        }
    }
}

bool kq_megalib_jpegdecode(jpeg_decompress_struct *info, kq_tmegalibjpegsource *source, kq_tmegalibjpeg *io)
{
    if (setjmp(io->error.jump))
        return false;
    jpeg_create_decompress(info);
    info->mem->max_memory_to_use = kq_megalib_jpegmaxmemory;
    info->src = &source->base;
    source->base.init_source = kq_megalib_jpeginitsource;
    source->base.fill_input_buffer = kq_megalib_jpegfill;
    source->base.skip_input_data = kq_megalib_jpegskip;
    source->base.resync_to_restart = jpeg_resync_to_restart;
    source->base.term_source = kq_megalib_jpegtermsource;
    source->base.bytes_in_buffer = 0;
    source->base.next_input_byte = nullptr;
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (!kq_megalib_fitscap(info->image_width, info->image_height, 24) ||
        static_cast<int64_t>(info->image_width) * info->image_height >
            (io->remaining + 1) * kq_megalib_jpegmaxpixelsperbyte)
        return false;
    bool cmyk = false;
    switch (info->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB: info->out_color_space = JCS_RGB; break;
    case JCS_CMYK:
    case JCS_YCCK:
        info->out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default: return false;
    }
    jpeg_start_decompress(info);
    const JDIMENSION w = info->output_width;
    const JDIMENSION h = info->output_height;
    if (info->output_components != (cmyk ? 4 : 3) || !kq_megalib_fitscap(w, h, 24))
        return false;
    io->bitmap = kq_bitmap_create("jpeg", static_cast<int>(w), static_cast<int>(h), 24);
    if (io->bitmap == nullptr || io->bitmap->picture == nullptr || io->bitmap->bitpixel != 24)
        return false;
    if (cmyk) {
        io->row = static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(w * 4)));
        if (io->row == nullptr)
            return false;
    }
    while (info->output_scanline < h) {
        const JDIMENSION r = info->output_scanline;
        uint8_t *target = io->bitmap->picture + static_cast<size_t>(r) * w * 3;
        JSAMPROW row = cmyk ? io->row : target;
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return false;
        if (cmyk)
            kq_megalib_jpegcmyk(io->row, target, w, info->saw_Adobe_marker != 0);
    }
    // A missing end marker or stray bytes are only warned about: the
    // picture loads as libjpeg decoded it; only its errors refuse the file.
    jpeg_finish_decompress(info);
    return true;
}

bool kq_megalib_jpegencode(jpeg_compress_struct *info, kq_tmegalibjpegdestination *destination,
                           kq_tmegalibjpeg *io)
{
    if (setjmp(io->error.jump))
        return false;
    jpeg_create_compress(info);
    info->dest = &destination->base;
    destination->base.init_destination = kq_megalib_jpeginitdestination;
    destination->base.empty_output_buffer = kq_megalib_jpegempty;
    destination->base.term_destination = kq_megalib_jpegtermdestination;
    kq_tbitmap *copy = io->bitmap;
    info->image_width = static_cast<JDIMENSION>(copy->sizex);
    info->image_height = static_cast<JDIMENSION>(copy->sizey);
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, kq_megalib_jpegquality, TRUE);
    jpeg_start_compress(info, TRUE);
    const size_t pitch = static_cast<size_t>(copy->sizex) * 3;
    while (info->next_scanline < info->image_height) {
        JSAMPROW row = copy->picture + info->next_scanline * pitch;
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

// ---- picture callbacks ----

void kq_megalib_answerextension(int slot, const char *extension)
{
    auto *buffer = static_cast<char *>(kq_plugin_callbackgetvoidparameter(slot));
    if (buffer != nullptr)
        kq_str_copy(buffer, extension);
}

template <kq_tbitmap *(*load)(const char *)> void *kq_megalib_extensionload(const char *extension)
{
    kq_megalib_answerextension(1, extension);
    auto *name = static_cast<const char *>(kq_plugin_callbackgetvoidparameter(0));
    return name != nullptr ? load(name) : nullptr;
}

template <int (*save)(kq_tbitmap *, const char *)> int kq_megalib_extensionsave(const char *extension)
{
    kq_megalib_answerextension(2, extension);
    auto *bitmap = static_cast<kq_tbitmap *>(kq_plugin_callbackgetvoidparameter(0));
    auto *name = static_cast<const char *>(kq_plugin_callbackgetvoidparameter(1));
    // The writer's -1 (old file kept) goes back through the dispatch.
    if (bitmap != nullptr && name != nullptr)
        return save(bitmap, name);
    return 0;
}

void kq_megalib_insert(const char *name, void *(*function)())
{
    kq_plugin_callbackinsert(name, reinterpret_cast<kq_tpluginfunction>(function), 1);
}

void kq_megalib_insert(const char *name, int (*function)())
{
    kq_plugin_callbackinsert(name, reinterpret_cast<kq_tpluginfunction>(function), 1);
}

kq_tmegalibbindings kq_megalib_bindings = {};

void kq_megalib_insertbinding(const char *name, int (*function)())
{
    if (function != nullptr)
        kq_megalib_insert(name, function);
}

} // namespace

void kq_megalib_setbindings(const kq_tmegalibbindings *bindings)
{
    kq_megalib_bindings = bindings != nullptr ? *bindings : kq_tmegalibbindings{};
}

int kq_megalib_install()
{
    kq_megalib_insertbinding("kq_externplugin_ginstallcb", kq_megalib_bindings.ginstall);
    kq_megalib_insertbinding("kq_externplugin_gimportprecompiledheadercb", kq_megalib_bindings.loadprecompiledheader);
    kq_megalib_jpeginstall();
    kq_megalib_pnginstall();
    kq_megalib_zlibinstall();
    kq_megalib_tokamakinstall();
    return 0;
}

// Each group's script binding comes before its picture callbacks.
int kq_megalib_pnginstall()
{
    kq_megalib_insertbinding("kq_externplugin_ginstallcb", kq_megalib_bindings.pngginstall);
    kq_megalib_insert("kq_bitmap_extensionload", kq_megalib_pngextensionload);
    kq_megalib_insert("kq_bitmap_extensionsave", kq_megalib_pngextensionsave);
    return 0;
}

int kq_megalib_jpeginstall()
{
    kq_megalib_insertbinding("kq_externplugin_ginstallcb", kq_megalib_bindings.jpegginstall);
    kq_megalib_insert("kq_bitmap_extensionload", kq_megalib_jpegextensionload);
    kq_megalib_insert("kq_bitmap_extensionsave", kq_megalib_jpegextensionsave);
    return 0;
}

// The zlib and tokamak groups bring script functions only.
int kq_megalib_zlibinstall()
{
    kq_megalib_insertbinding("kq_externplugin_ginstallcb", kq_megalib_bindings.zlipginstall);
    return 0;
}

int kq_megalib_tokamakinstall()
{
    kq_megalib_insertbinding("kq_externplugin_ginstallcb", kq_megalib_bindings.tokamakginstall);
    return 0;
}

int kq_megalib_uninstall() { return 0; }
int kq_megalib_pnguninstall() { return 0; }
int kq_megalib_jpeguninstall() { return 0; }
int kq_megalib_zlibuninstall() { return 0; }
int kq_megalib_tokamakuninstall() { return 0; }

int kq_megalib_pngsavechunckbitmap(kq_tbitmap *bitmap, int file)
{
    if (bitmap == nullptr)
        return 0;
    kq_tmegalibpng io{file, 0, kq_megalib_writecopy(bitmap, 0), nullptr};
    if (io.bitmap == nullptr)
        return -1;
    bool done = false;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, kq_megalib_pngerror, kq_megalib_pngwarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info != nullptr)
        done = kq_megalib_pngencode(png, info, &io);
    png_destroy_write_struct(&png, &info);
    kq_mem_dealloc(io.block);
    kq_bitmap_free(io.bitmap);
    return done ? 0 : -1;
}

int kq_megalib_pngsavebitmap(kq_tbitmap *bitmap, const char *name)
{
    return kq_megalib_savefile<kq_megalib_pngsavechunckbitmap>(bitmap, name);
}

kq_tbitmap *kq_megalib_pngloadchunckbitmap(int file)
{
    kq_tmegalibpng io{file, kq_megalib_remaining(file), nullptr, nullptr};
    bool done = false;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, kq_megalib_pngerror, kq_megalib_pngwarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info != nullptr)
        done = kq_megalib_pngdecode(png, info, &io);
    png_destroy_read_struct(&png, &info, nullptr);
    kq_mem_dealloc(io.block);
    if (!done) {
        kq_bitmap_free(io.bitmap);
        return nullptr;
    }
    return io.bitmap;
}

kq_tbitmap *kq_megalib_pngloadbitmap(const char *name)
{
    return kq_megalib_loadfile<kq_megalib_pngloadchunckbitmap>(name);
}

int kq_megalib_jpegsavechunckbitmap(kq_tbitmap *bitmap, int file)
{
    if (bitmap == nullptr)
        return 0;
    kq_tmegalibjpeg io{};
    io.bitmap = kq_megalib_writecopy(bitmap, 24);
    if (io.bitmap == nullptr)
        return -1;
    kq_megalib_jpegseterror(&io.error);
    jpeg_compress_struct info{};
    info.err = &io.error.base;
    kq_tmegalibjpegdestination destination{};
    destination.file = file;
    const bool done = kq_megalib_jpegencode(&info, &destination, &io);
    jpeg_destroy_compress(&info);
    kq_bitmap_free(io.bitmap);
    return done ? 0 : -1;
}

int kq_megalib_jpegsavebitmap(kq_tbitmap *bitmap, const char *name)
{
    return kq_megalib_savefile<kq_megalib_jpegsavechunckbitmap>(bitmap, name);
}

kq_tbitmap *kq_megalib_jpegloadchunckbitmap(int file)
{
    kq_tmegalibjpeg io{};
    io.remaining = kq_megalib_remaining(file);
    kq_megalib_jpegseterror(&io.error);
    jpeg_decompress_struct info{};
    info.err = &io.error.base;
    kq_tmegalibjpegsource source{};
    source.file = file;
    const bool done = kq_megalib_jpegdecode(&info, &source, &io);
    jpeg_destroy_decompress(&info);
    kq_mem_dealloc(io.row);
    if (!done) {
        kq_bitmap_free(io.bitmap);
        return nullptr;
    }
    return io.bitmap;
}

kq_tbitmap *kq_megalib_jpegloadbitmap(const char *name)
{
    return kq_megalib_loadfile<kq_megalib_jpegloadchunckbitmap>(name);
}

int kq_megalib_zlibpack(const void *source, void *destination, int *size)
{
    if (destination == nullptr || size == nullptr || *size < 0 || (source == nullptr && *size > 0))
        return 0;
    auto *out = static_cast<uint8_t *>(destination);
    const uint32_t n = static_cast<uint32_t>(*size);
    for (int i = 0; i < 4; i++)
        out[i] = static_cast<uint8_t>(n >> (8 * i));
    uLongf length = compressBound(n);
    if (length > static_cast<uLongf>(INT_MAX - 4))
        return 0;
    static const Bytef empty = 0;
    if (compress2(out + 4, &length, source != nullptr ? static_cast<const Bytef *>(source) : &empty, n,
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return 0;
    *size = static_cast<int>(length) + 4;
    return *size;
}

int kq_megalib_zlibunpackbounded(uint8_t **source, const uint8_t *srcend, uint8_t **destination)
{
    if (source == nullptr || destination == nullptr || *source == nullptr || *destination == nullptr)
        return 0;
    const uint8_t *in = *source;
    if (srcend != nullptr && srcend - in < 4)
        return 0;
    const int32_t n = static_cast<int32_t>(uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 |
                                           uint32_t(in[3]) << 24);
    *source += 4;
    if (n < 0)
        return 0;
    // zlibpack's stream of n bytes never takes more than zlib's bound: a
    // damaged stream is not followed further, nor past the source end.
    uLong room = compressBound(static_cast<uLong>(n));
    if (srcend != nullptr && static_cast<uLong>(srcend - (in + 4)) < room)
        room = static_cast<uLong>(srcend - (in + 4));
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return 0;
    z.next_in = const_cast<Bytef *>(in + 4);
    z.avail_in = static_cast<uInt>(room);
    z.next_out = *destination;
    z.avail_out = static_cast<uInt>(n);
    inflate(&z, Z_FINISH);
    const int produced = static_cast<int>(z.total_out);
    *source += z.total_in;
    *destination += produced;
    inflateEnd(&z);
    return produced;
}

int kq_megalib_zlibunpack(uint8_t **source, uint8_t **destination)
{
    return kq_megalib_zlibunpackbounded(source, nullptr, destination);
}

void *kq_megalib_pngextensionload() { return kq_megalib_extensionload<kq_megalib_pngloadbitmap>("png"); }
int kq_megalib_pngextensionsave() { return kq_megalib_extensionsave<kq_megalib_pngsavebitmap>("png"); }
void *kq_megalib_jpegextensionload() { return kq_megalib_extensionload<kq_megalib_jpegloadbitmap>("jpg"); }
int kq_megalib_jpegextensionsave() { return kq_megalib_extensionsave<kq_megalib_jpegsavebitmap>("jpg"); }
