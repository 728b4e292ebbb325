/*
 * Gives scripts the memory, checksum, pixel conversion and zoom operations of kq_dsp. A table row
 * turns a script call into a call of a guard template, which works out whether the operation would
 * touch memory with these arguments and, if so, tests the pointers and, where something is
 * written, the room in the destination. A refusal goes through kq_gdsp_refused, which reports it,
 * and the guard then answers with a fixed value; otherwise the arguments reach the operation
 * unchanged. Calls with nothing to do pass through untested, so null buffers with a count of 0 are
 * no error.
 */
#include "kq_dsp_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_dsp.h"

namespace {

// A named array because a string literal cannot be a template argument, and the row templates take
// the name as one.
constexpr char kq_dsp_sourcename[] = "sources/bindings/kq_dsp_bind";

// Straight through; the wide checksums write their running words back.
template <auto F, unsigned out = 0> constexpr kq_tzovbinding kq_gdsp(const char *name)
{
    // The 0 is the mask of handles the row itself should test: none, since the guards below do
    // their own null tests.
    return kq_bind_row<kq_dsp_sourcename, F, 0, out>(name);
}

// A script's null buffer would be read or written: reported with the row's
// line, and the operation is not called.
bool kq_gdsp_refused(bool refuse, int line)
{
    // Returns the condition it was given, so a guard can report and choose its result in one
    // expression.
    if (refuse)
        kq_zov_error(kq_dsp_sourcename, line);
    return refuse;
}

// The fills and copies touch their buffers for a count above 0.
// A destination the script heap knows to hold fewer bytes is refused too.
template <auto F, int line> int kq_gdsp_fill(void *destination, int value, int count)
{
    // The tests run left to right: kq_bind_holds is asked only for a count above 0 and a
    // destination that is not null. The element size of 1 makes count a number of bytes, for the
    // 64 form as well.
    return kq_gdsp_refused(count > 0 && (destination == nullptr || !kq_bind_holds(destination, count, 1)), line)
               ? 0
               : F(destination, value, count);
}
template <auto F, int line> int kq_gdsp_move(const void *source, void *destination, int count)
{
    return kq_gdsp_refused(count > 0 && (source == nullptr || destination == nullptr ||
                                         !kq_bind_holds(destination, count, 1)),
                           line)
               ? 0
               : F(source, destination, count);
}
// A refused compare never reports equal ranges.
template <int line> int kq_gdsp_cmp(const void *a, const void *b, int count)
{
    return kq_gdsp_refused(count > 0 && (a == nullptr || b == nullptr), line) ? 1 : kq_dsp_cmp(a, b, count);
}
// A refused checksum leaves the running value as it was.
template <int line> int kq_gdsp_getcrc(int start, const void *data, int count)
{
    // Returning start lets a script that feeds each result into the next call carry on after a
    // refused block.
    return kq_gdsp_refused(count > 0 && data == nullptr, line) ? start : kq_dsp_getcrc(start, data, count);
}
// The running value lives in w0 and w1, which the row passes as references. A refusal does not
// touch them, so the script gets both words back as they were, and the result is 0.
template <int line> int kq_gdsp_getcrc64(int *w0, int *w1, const void *data, int count)
{
    return kq_gdsp_refused(count > 0 && data == nullptr, line) ? 0 : kq_dsp_getcrc64(w0, w1, data, count);
}
template <int line> int kq_gdsp_getcrc128(int *w0, int *w1, int *w2, int *w3, const void *data, int count)
{
    return kq_gdsp_refused(count > 0 && data == nullptr, line) ? 0
                                                              : kq_dsp_getcrc128(w0, w1, w2, w3, data, count);
}
// The eight words fill parameters 0 to 7, which is why the row's mask is 0xff; data and count
// follow at 8 and 9 and are outside it.
template <int line>
int kq_gdsp_getcrc256(int *w0, int *w1, int *w2, int *w3, int *w4, int *w5, int *w6, int *w7, const void *data,
                      int count)
{
    return kq_gdsp_refused(count > 0 && data == nullptr, line)
               ? 0
               : kq_dsp_getcrc256(w0, w1, w2, w3, w4, w5, w6, w7, data, count);
}

// Rows of pixels, pixel bytes each in the destination: source and
// destination are touched for a count above 0; the table is optional (the
// two narrowing conversions do nothing without one).
template <auto F, int line, bool tablerequired, typename S, typename D, typename T, int pixel = sizeof(D)>
int kq_gdsp_flushtable(const S *source, D *destination, const T *table, int count)
{
    // Where the table is required and missing, the operation does nothing, so the buffers are not
    // tested: a null palette with a count of 10 and a null destination is no error.
    bool works = count > 0 && (!tablerequired || table != nullptr);
    // The pixel size follows the destination type except for the 24-bit form, whose uint8_t
    // destination takes 3 bytes a pixel: a count of 100 needs 300 bytes there.
    return kq_gdsp_refused(works && (source == nullptr || destination == nullptr ||
                                     !kq_bind_holds(destination, count, pixel)),
                           line)
               ? 0
               : F(source, destination, table, count);
}
template <int line> int kq_gdsp_flushblur16(const uint16_t *source, uint16_t *destination, int count)
{
    return kq_gdsp_refused(count > 0 && (source == nullptr || destination == nullptr ||
                                         !kq_bind_holds(destination, count, sizeof(uint16_t))),
                           line)
               ? 0
               : kq_dsp_flushblur16(source, destination, count);
}
template <int line> int kq_gdsp_invert16(const void *source, void *destination, int bytes)
{
    // The size is in bytes and whole 16-bit pixels are counted: 7 bytes give 3 pixels, so 6 bytes
    // are asked of the destination, and 1 byte gives none.
    return kq_gdsp_refused(bytes > 1 && (source == nullptr || destination == nullptr ||
                                         !kq_bind_holds(destination, bytes / 2, sizeof(uint16_t))),
                           line)
               ? 0
               : kq_dsp_invert16(source, destination, bytes);
}

// A destination picture of w x h pixels, w and h above 0.
bool kq_gdsp_holds(const uint16_t *destination, int w, int h)
{
    // Widened before the product, because sides of 65536 x 65536 give 4294967296, more than an int
    // holds.
    return kq_bind_holds(destination, static_cast<int64_t>(w) * h, sizeof(uint16_t));
}

// Nearest neighbour: sides of 32768 or more overflow its 16.16 steps.
constexpr int kq_gdsp_boxzoomside = 32768;
template <auto F, int line>
int kq_gdsp_boxzoom(const uint16_t *source, int sw, int sh, uint16_t *destination, int dw, int dh)
{
    bool works = sw > 0 && sh > 0 && dw > 0 && dh > 0;
    // A source side of 32768 shifted left by 16 is 2147483648, one past the largest int, while
    // 32767 still fits. The limit is put on the source sides alone, and the tests apply only when
    // all four sides are above 0.
    bool refuse = works && (source == nullptr || destination == nullptr || sw >= kq_gdsp_boxzoomside ||
                            sh >= kq_gdsp_boxzoomside || !kq_gdsp_holds(destination, dw, dh));
    return kq_gdsp_refused(refuse, line) ? 0 : F(source, sw, sh, destination, dw, dh);
}
// The filter: the one-axis forms work when every side is above 0; the
// two-axis forms when one side pair matches and the other axis does.
template <auto F, int line>
int kq_gdsp_zoomaxis(const uint16_t *source, int s, int lines, uint16_t *destination, int d)
{
    // In both directions s is the source width and lines the source height. A 100 x 50 picture
    // taken to d = 200 by an x form needs 200 x 50 pixels, or 20000 bytes; taken to d = 80 by a y
    // form it needs 80 x 100 pixels, or 16000 bytes.
    bool works = s > 0 && lines > 0 && d > 0;
    // x gives every row d pixels; y gives d rows of s pixels.
    return kq_gdsp_refused(works && (source == nullptr || destination == nullptr ||
                                     !kq_gdsp_holds(destination, d, F == kq_dsp_bilinearzoomx16 ||
                                                                            F == kq_dsp_bilinearzoomx12
                                                                        ? lines
                                                                        : s)),
                           line)
               ? 0
               : F(source, s, lines, destination, d);
}
template <auto F, int line>
int kq_gdsp_zoom(const uint16_t *source, int sw, int sh, uint16_t *destination, int dw, int dh)
{
    // In each branch all four sides end up above 0, since an equal pair needs one test for both;
    // kq_gdsp_holds relies on that for dw and dh.
    bool works = sw == dw ? sw > 0 && sh > 0 && dh > 0
                 : sh == dh ? sh > 0 && sw > 0 && dw > 0
                            : sw > 0 && sh > 0 && dw > 0 && dh > 0;
    return kq_gdsp_refused(works && (source == nullptr || destination == nullptr ||
                                     !kq_gdsp_holds(destination, dw, dh)),
                           line)
               ? 0
               : F(source, sw, sh, destination, dw, dh);
}

// Masks of the parameters written back, bit 0 being the first: 0x03 covers w0 and w1, 0x0f the
// first four words, 0xff the first eight.
constexpr unsigned kq_gdsp_words2 = 0x03;
constexpr unsigned kq_gdsp_words4 = 0x0f;
constexpr unsigned kq_gdsp_words8 = 0xff;
constexpr const char *kq_dsp_ginstallwords[] = {"int"};

} // namespace

// Weak, so the program links even if nothing defines these two symbols; their addresses are then
// null.
extern const uint8_t kq_dsp_zhz[] __attribute__((weak));
extern const int kq_dsp_zhzsize __attribute__((weak));

// __LINE__ is expanded in the row itself, so a refusal reports the row's own line here. Keep it in
// the row: moved into a shared helper it would give one number for all of them.
const kq_tzovbinding kq_dsp_binding[] = {
    kq_zov_bindwords("kq_dsp_ginstall", kq_dsp_ginstall, kq_dsp_ginstallwords),
    kq_gdsp<kq_gdsp_fill<kq_dsp_fill, __LINE__>>("kq_dsp_fill"),
    kq_gdsp<kq_gdsp_fill<kq_dsp_fill64, __LINE__>>("kq_dsp_fill64"),
    kq_gdsp<kq_gdsp_cmp<__LINE__>>("kq_dsp_cmp"),
    kq_gdsp<kq_gdsp_move<kq_dsp_move, __LINE__>>("kq_dsp_move"),
    kq_gdsp<kq_gdsp_move<kq_dsp_move8, __LINE__>>("kq_dsp_move8"),
    kq_gdsp<kq_gdsp_move<kq_dsp_move16, __LINE__>>("kq_dsp_move16"),
    kq_gdsp<kq_gdsp_move<kq_dsp_move32, __LINE__>>("kq_dsp_move32"),
    kq_gdsp<kq_gdsp_move<kq_dsp_move64, __LINE__>>("kq_dsp_move64"),
    kq_gdsp<kq_gdsp_getcrc<__LINE__>>("kq_dsp_getcrc"),
    kq_gdsp<kq_gdsp_getcrc64<__LINE__>, kq_gdsp_words2>("kq_dsp_getcrc64"),
    kq_gdsp<kq_gdsp_getcrc128<__LINE__>, kq_gdsp_words4>("kq_dsp_getcrc128"),
    kq_gdsp<kq_gdsp_getcrc256<__LINE__>, kq_gdsp_words8>("kq_dsp_getcrc256"),
    kq_gdsp<kq_gdsp_flushtable<kq_dsp_flush8to16, __LINE__, true, uint8_t, uint16_t, uint16_t>>("kq_dsp_flush8to16"),
    kq_gdsp<kq_gdsp_flushtable<kq_dsp_flush16to8, __LINE__, true, uint16_t, uint8_t, uint8_t>>("kq_dsp_flush16to8"),
    kq_gdsp<kq_gdsp_flushtable<kq_dsp_flush16to15, __LINE__, false, uint16_t, uint16_t, uint32_t>>("kq_dsp_flush16to15"),
    kq_gdsp<kq_gdsp_flushtable<kq_dsp_flush16to24, __LINE__, false, uint16_t, uint8_t, uint32_t, 3>>("kq_dsp_flush16to24"),
    kq_gdsp<kq_gdsp_flushtable<kq_dsp_flush16to32, __LINE__, false, uint16_t, uint32_t, uint32_t>>("kq_dsp_flush16to32"),
    kq_gdsp<kq_gdsp_flushblur16<__LINE__>>("kq_dsp_flushblur16"),
    kq_gdsp<kq_gdsp_boxzoom<kq_dsp_boxzoom16, __LINE__>>("kq_dsp_boxzoom16"),
    kq_gdsp<kq_gdsp_invert16<__LINE__>>("kq_dsp_invert16"),
    kq_gdsp<kq_gdsp_boxzoom<kq_dsp_boxzoominvert16, __LINE__>>("kq_dsp_boxzoominvert16"),
    kq_gdsp<kq_gdsp_zoomaxis<kq_dsp_bilinearzoomx16, __LINE__>>("kq_dsp_bilinearzoomx16"),
    kq_gdsp<kq_gdsp_zoomaxis<kq_dsp_bilinearzoomy16, __LINE__>>("kq_dsp_bilinearzoomy16"),
    kq_gdsp<kq_gdsp_zoom<kq_dsp_bilinearzoom16, __LINE__>>("kq_dsp_bilinearzoom16"),
    kq_gdsp<kq_gdsp_zoomaxis<kq_dsp_bilinearzoomx12, __LINE__>>("kq_dsp_bilinearzoomx12"),
    kq_gdsp<kq_gdsp_zoomaxis<kq_dsp_bilinearzoomy12, __LINE__>>("kq_dsp_bilinearzoomy12"),
    kq_gdsp<kq_gdsp_zoom<kq_dsp_bilinearzoom12, __LINE__>>("kq_dsp_bilinearzoom12"),
};
constexpr int kq_dsp_nbbinding = static_cast<int>(sizeof kq_dsp_binding / sizeof kq_dsp_binding[0]);
// Stops the build when a row is added or dropped without a change here; the header's comment names
// the same number.
static_assert(kq_dsp_nbbinding == 28);

int kq_dsp_ginstall()
{
    // The size is passed by address, not by value, because reading it while the weak symbol is
    // undefined would go through a null address.
    return kq_bind_import("tolvenarkq.kq_dsp", kq_dsp_binding, kq_dsp_nbbinding, kq_dsp_zhz, &kq_dsp_zhzsize);
}

// A null count is accepted for callers that want the rows alone. The table is static, so the
// pointer stays valid and is not the caller's to free.
const kq_tzovbinding *kq_dsp_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_dsp_nbbinding;
    return kq_dsp_binding;
}
