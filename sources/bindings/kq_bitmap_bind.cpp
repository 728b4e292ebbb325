/*
 * Makes the bitmap functions callable from scripts through a table with one row per function. A
 * script call arrives in the row's thunk, which turns away a null picture where the row asks for
 * it and then lets the generic thunk read the arguments, call the function and write back the
 * outputs; small wrappers adapt some lengths and result types. kq_bitmap_ginstall offers the table
 * and the packed header to the script importer, and two getters lend the table and the written-out
 * header. Table and declaration list are kept by hand in the same order, so a new function needs
 * an entry in both.
 */
#include "kq_bitmap_bind.h"

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "kq_bindrow.h"
#include "kq_bitmap.h"
#include "kq_material3d.h"

namespace {

// Given to kq_zov_error as the source of a refused call. It is a named array because a string
// literal cannot be a template argument, and the thunks take the name as one.
constexpr char kq_bitmap_sourcename[] = "kq_bitmap";

// The header names the picture record by its handle type; other pointers
// (tables, buffers, callbacks) are void, outputs their written-back forms.
template <typename T> constexpr const char *kq_bitmap_paramword(bool out)
{
    // The record type is tested first: it is a pointer as well and would otherwise come out as
    // void. const char * is kept out of the pointer branch, so a string reaches kq_zov_paramword.
    // For int * the out bit decides: set, it gives the written-back word; clear, it gives void, as
    // for a buffer.
    if constexpr (std::is_same_v<T, kq_tbitmap *>)
        return "kq_tbitmap";
    else if constexpr (std::is_pointer_v<T> && !std::is_same_v<T, const char *>)
        return out ? kq_zov_outword<T>() : "void";
    else
        return kq_zov_paramword<T>(false, out);
}

// Only declared: the specialisation below supplies the body by splitting F into its result and
// parameter types, so naming anything but a plain function stops the build.
template <auto F, unsigned out> struct kq_tbitmapsignature;
// The words a row announces to the script side: the result's, then one per parameter. checked is
// no parameter here, since refusing a null changes nothing in these words. For kq_bitmap_getsizex
// there are two words, the result's and kq_tbitmap.
template <typename R, typename... A, R (*F)(A...), unsigned out> struct kq_tbitmapsignature<F, out> {
    using result = typename kq_tzovarity<R (*)(A...)>::result;
    template <size_t... I> static constexpr auto make(std::index_sequence<I...>)
    {
        // The extra element holds the result word. R itself is compared with the record type; any
        // other result goes by the type the thunk returns, as kq_tzovarity works it out.
        return std::array<const char *, sizeof...(A) + 1>{
            std::is_same_v<R, kq_tbitmap *> ? "kq_tbitmap" : kq_zov_resultword<result>(),
            kq_bitmap_paramword<A>(((out >> I) & 1u) != 0)...};
    }
    // make returns a temporary array, but a row keeps only a pointer to its words. They are
    // therefore passed as a template argument to kq_tzovwordlist, whose static array lives as long
    // as the program.
    static constexpr const auto &words =
        kq_tzovwordlist<kq_zov_wordvalues(make(std::make_index_sequence<sizeof...(A)>{}))>::words;
};

// The generic thunk, but the picture in argument 0 (bit 0 of checked) is
// tested before anything else is read; a second checked argument is tested
// with the rest. A refused call reports and gives failure, writing nothing.
template <auto F, unsigned checked, unsigned out, int failure, int line>
typename kq_tzovarity<decltype(F)>::result kq_gbitmap_thunk()
{
    // Decided at compile time: a row whose first argument is no handle, such as kq_bitmap_load
    // with its file name, gets a thunk without this test.
    if constexpr ((checked & 1u) != 0) {
        // Starts at null, so an argument that the read leaves untouched counts as null and is
        // refused.
        void *handle = nullptr;
        // Argument 0 is read here only to look at it; the generic thunk fetches it again with the
        // rest.
        kq_zov_getargumentvoid(0, &handle);
        if (handle == nullptr) {
            // line is the __LINE__ written in the table row, so the report points at the row of
            // the refused function and not at this shared code.
            kq_zov_error(kq_bitmap_sourcename, line);
            // failure is an int in the row and is turned into the thunk's own result type here, so
            // the same parameter serves rows that return a number and rows that return a pointer.
            return kq_zov_failurevalue<typename kq_tzovarity<decltype(F)>::result>(failure);
        }
    }
    // Mind the order of the template arguments: line stands before out and failure here, but last
    // in kq_gbitmap, and as all are integers a mix-up can compile. The generic thunk reads the
    // written-back outputs before the call, so a null picture has to be turned away before this
    // point.
    return kq_zov_thunk<kq_bitmap_sourcename, F, checked, line, out, failure>();
}

// One row: bit i of checked refuses a null argument i, bit i of out writes
// argument i back after the call.
template <auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
constexpr kq_tzovbinding kq_gbitmap(const char *name)
{
    // Each set of template arguments makes a thunk of its own, so masks, failure value and line
    // are built into the function and the row needs no fields for them.
    kq_tzovbinding row = kq_zov_bind(name, kq_gbitmap_thunk<F, checked, out, failure, line>);
    // Puts in this module's own words, which name the picture by its handle type.
    row.words = kq_tbitmapsignature<F, out>::words.data();
    // Counts the result word too, so it is one more than the number of parameters: 1 for
    // kq_bitmap_getdctbuffer, 8 for kq_bitmap_getpixel.
    row.nbword = static_cast<int>(kq_tbitmapsignature<F, out>::words.size());
    return row;
}

// Sits in the table without a generated thunk: it takes no arguments and already returns an int,
// and its words are given by hand in kq_bitmap_ginstallwords. A script that calls it runs the
// import callback defined after the table.
int kq_gbitmap_ginstall()
{
    return kq_bitmap_ginstall();
}

// A script's pixel count is an int.
int kq_gbitmap_calculatepixelsize(int sizex, int sizey, int bits)
{
    // Results up to 2147483647 arrive unchanged; of a larger one the cast keeps the low 32 bits.
    return static_cast<int>(kq_bitmap_calculatepixelsize(sizex, sizey, bits));
}

// A script gives no length: the decoders read at most the room the
// encoder of the type needs, which is what a script sizes its buffer by.
void kq_gbitmap_convertfromdct(kq_tbitmap *bitmap, const uint8_t *data, int type)
{
    // The length is worked out from the picture that receives the result, so a script has to give
    // that picture the coded one's dimensions before it decodes.
    kq_bitmap_convertfromdct(bitmap, data, kq_bitmap_getdctsize(bitmap, type), type);
}

// Does the same for wavelet data, with one step more: the size function is asked with a reduced
// type and not with the script's own.
void kq_gbitmap_convertfromwavelet(kq_tbitmap *bitmap, const uint8_t *data, int type)
{
    // Folds the type to one of two: kq_kqtc_wavelet stays as it is and every other value is
    // measured as kq_kqtc_waveletalpha, so the size function sees just these two.
    const int coded = type == kq_kqtc_wavelet ? kq_kqtc_wavelet : kq_kqtc_waveletalpha;
    // The script's own type goes to the decoder; coded only bounds how far data is read.
    // kq_bitmap::convertfromwavelet follows the same rule, so a change belongs in both.
    kq_bitmap_convertfromwavelet(bitmap, data, kq_bitmap_getwaveletsize(bitmap, coded), type);
}

// The encoders write their whole size into the buffer: one the script heap
// knows to be shorter is refused.
template <int (*F)(kq_tbitmap *, uint8_t *, int), int (*size)(kq_tbitmap *, int), int line>
int kq_gbitmap_encode(kq_tbitmap *bitmap, uint8_t *buffer, int type)
{
    // size runs only after the null test, so it always gets a picture. If it says 1024 and the
    // script block has 1000 bytes left from buffer on, kq_bind_holds gives false and the call is
    // refused; with 1024 or more left it goes on. An address the heap cannot place passes, as does
    // a size of 0 or less, and is left to the encoder.
    if (bitmap != nullptr && !kq_bind_holds(buffer, size(bitmap, type), 1)) {
        // This line is the one given to the wrapper inside the row, while a null argument is
        // reported with the line given to kq_gbitmap. The rows put the two on neighbouring source
        // lines, so the reports can be told apart.
        kq_zov_error(kq_bitmap_sourcename, line);
        // 0 is also the failure value in the rows that use this wrapper, so a script gets one
        // answer for a null argument and for a short buffer.
        return 0;
    }
    // F and size have to be a matching pair, for example kq_bitmap_converttovq with
    // kq_bitmap_getvqsize. Both get the same type, so the length tested belongs to the coding
    // written.
    return F(bitmap, buffer, type);
}

// Bit 0 stands for argument 0, which is the picture in the bitmap rows and the table in the vq
// rows. Sources further along are written as plain masks: 0x9 is bits 0 and 3 for
// kq_bitmap_drawbitmap, whose source is argument 3, and 0x81 is bits 0 and 7 for
// kq_bitmap_drawbitmapblock, whose source is argument 7.
constexpr unsigned kq_gbitmap_handle = 0x1;
// The picture and the argument after it (a second picture, a table or a buffer).
constexpr unsigned kq_gbitmap_handles = 0x3;
// Failure value that lets a script tell a refused call from a real 0, as with kq_bitmap_getsizex.
// Rows that return a pointer keep 0 instead, which reads as null.
constexpr int kq_gbitmap_refused = -1;

// 0xe is binary 1110, bits 1 to 3: argument 0 is the packed colour and is only read, arguments 1
// to 3 are filled. An output whose bit is missing would not be written back and would be announced
// as void.
constexpr unsigned kq_gbitmap_out3 = 0xe;    // int, then three outputs
// 0x1e is bits 1 to 4. It also serves kq_bitmap_getaveragecolor, where argument 0 is the picture
// and not an int, because only the places of the outputs matter.
constexpr unsigned kq_gbitmap_out4 = 0x1e;   // int, then four outputs
// 0x38 is bits 3 to 5 and fits both directions between RGB and YUV. Other layouts spell their mask
// in the row: 0x78 for kq_bitmap_getpixel, whose outputs follow picture, x and y; 0x3c for
// kq_bitmap_getpalette, after picture and index; 0xf0 for kq_bitmap_getvqcolor, after table,
// block, x and y.
constexpr unsigned kq_gbitmap_outyuv = 0x38; // three ints, then three outputs

// A single word, the result's; with no parameter words after it the function is declared as taking
// none.
constexpr const char *kq_bitmap_ginstallwords[] = {"int"};

} // namespace

// The .txc rows need the texture cache's file: referring to the cache links
// its unit, which lends the bitmap module its calls.
[[maybe_unused]] const bool kq_bitmap_bindtxclinked = kq_material3d_gettexturecache() != nullptr;

// Weak, so the program links even when no unit defines the packed header; the address is then null
// and the bytes must not be read through it.
extern const uint8_t kq_bitmap_zhz[] __attribute__((weak));
// Without a definition, reading the value would go through a null address. Only the address is
// passed on, and kq_bind_import takes a missing size as 0.
extern const int kq_bitmap_zhzsize __attribute__((weak));

const kq_tzovbinding kq_bitmap_binding[] = {
    kq_gbitmap<kq_bind_int<kq_bitmap_install>>("kq_bitmap_install"),
    kq_zov_bindwords("kq_bitmap_ginstall", kq_gbitmap_ginstall, kq_bitmap_ginstallwords),
    kq_gbitmap<kq_bitmap_getparentclass, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_getparentclass"),
    kq_gbitmap<kq_bind_int<kq_bitmap_setparentclass>, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_setparentclass"),
    kq_gbitmap<kq_bitmap_getglobalflag>("kq_bitmap_getglobalflag"),
    kq_gbitmap<kq_bind_int<kq_bitmap_setglobalflag>>("kq_bitmap_setglobalflag"),
    kq_gbitmap<kq_bitmap_load>("kq_bitmap_load"),
    kq_gbitmap<kq_bitmap_loadchunck>("kq_bitmap_loadchunck"),
    kq_gbitmap<kq_bitmap_loadall>("kq_bitmap_loadall"),
    kq_gbitmap<kq_bitmap_loadbvo>("kq_bitmap_loadbvo"),
    kq_gbitmap<kq_bitmap_loadtxc>("kq_bitmap_loadtxc"),
    kq_gbitmap<kq_bitmap_loadiff>("kq_bitmap_loadiff"),
    kq_gbitmap<kq_bitmap_loadpcx>("kq_bitmap_loadpcx"),
    kq_gbitmap<kq_bitmap_loadgif>("kq_bitmap_loadgif"),
    kq_gbitmap<kq_bitmap_loadtga>("kq_bitmap_loadtga"),
    kq_gbitmap<kq_bitmap_loadbmp>("kq_bitmap_loadbmp"),
    kq_gbitmap<kq_bitmap_loaddds>("kq_bitmap_loaddds"),
    kq_gbitmap<kq_bitmap_save, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_save"),
    kq_gbitmap<kq_bitmap_savechunck, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_savechunck"),
    kq_gbitmap<kq_bitmap_saveall>("kq_bitmap_saveall"),
    kq_gbitmap<kq_bitmap_savebvo, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_savebvo"),
    kq_gbitmap<kq_bitmap_savetxc, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_savetxc"),
    kq_gbitmap<kq_bitmap_savegif, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_savegif"),
    kq_gbitmap<kq_bitmap_savetga, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_savetga"),
    kq_gbitmap<kq_bind_int<kq_bitmap_free>>("kq_bitmap_free"),
    kq_gbitmap<kq_bind_int<kq_bitmap_addref>, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_addref"),
    kq_gbitmap<kq_bitmap_getref, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_getref"),
    kq_gbitmap<kq_bitmap_create>("kq_bitmap_create"),
    kq_gbitmap<kq_bitmap_copy, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_copy"),
    kq_gbitmap<kq_bitmap_merge, kq_gbitmap_handles, 0, 0, __LINE__>("kq_bitmap_merge"),
    kq_gbitmap<kq_bind_int<kq_bitmap_setcrunchtc>>("kq_bitmap_setcrunchtc"),
    kq_gbitmap<kq_bitmap_crunch, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_crunch"),
    kq_gbitmap<kq_bitmap_getcrunch, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_getcrunch"),
    kq_gbitmap<kq_bitmap_getname, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_getname"),
    kq_gbitmap<kq_bitmap_setname, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_setname"),
    kq_gbitmap<kq_bitmap_getsizex, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_getsizex"),
    kq_gbitmap<kq_bitmap_getsizey, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_getsizey"),
    kq_gbitmap<kq_bitmap_getsize, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_getsize"),
    kq_gbitmap<kq_bitmap_setsize, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_setsize"),
    kq_gbitmap<kq_bitmap_changesize, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_changesize"),
    kq_gbitmap<kq_bind_int<kq_bitmap_fastchangesize>, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>(
        "kq_bitmap_fastchangesize"),
    kq_gbitmap<kq_bitmap_getrawpixel, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_getrawpixel"),
    kq_gbitmap<kq_bitmap_setrawpixel, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_setrawpixel"),
    kq_gbitmap<kq_bitmap_getpixel, kq_gbitmap_handle, 0x78, kq_gbitmap_refused, __LINE__>("kq_bitmap_getpixel"),
    kq_gbitmap<kq_bitmap_setpixel, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_setpixel"),
    kq_gbitmap<kq_bitmap_drawpixel, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_drawpixel"),
    kq_gbitmap<kq_bitmap_drawline, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_drawline"),
    kq_gbitmap<kq_bitmap_drawsquare, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_drawsquare"),
    kq_gbitmap<kq_bitmap_drawbox, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_drawbox"),
    // The source of the plain and the block blit is checked; the zoom,
    // rotated and line blits take a null source themselves.
    kq_gbitmap<kq_bitmap_drawbitmap, 0x9, 0, 0, __LINE__>("kq_bitmap_drawbitmap"),
    kq_gbitmap<kq_bitmap_drawbitmapblock, 0x81, 0, 0, __LINE__>("kq_bitmap_drawbitmapblock"),
    kq_gbitmap<kq_bitmap_drawbitmapzoom, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_drawbitmapzoom"),
    kq_gbitmap<kq_bitmap_drawbitmaprotozoom, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_drawbitmaprotozoom"),
    kq_gbitmap<kq_bitmap_drawbitmapline, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_drawbitmapline"),
    kq_gbitmap<kq_bitmap_drawtext, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_drawtext"),
    kq_gbitmap<kq_bitmap_smooth, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_smooth"),
    kq_gbitmap<kq_bitmap_smoothmore, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_smoothmore"),
    kq_gbitmap<kq_bitmap_adjustgamma, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_adjustgamma"),
    kq_gbitmap<kq_bitmap_heighttonormalmap, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>(
        "kq_bitmap_heighttonormalmap"),
    kq_gbitmap<kq_bitmap_normaltoheightmap, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>(
        "kq_bitmap_normaltoheightmap"),
    kq_gbitmap<kq_bitmap_heighttoembossbumpmap1, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>(
        "kq_bitmap_heighttoembossbumpmap1"),
    kq_gbitmap<kq_bitmap_heighttoembossbumpmap2, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>(
        "kq_bitmap_heighttoembossbumpmap2"),
    kq_gbitmap<kq_bitmap_fastshift, kq_gbitmap_handles, 0, 0, __LINE__>("kq_bitmap_fastshift"),
    kq_gbitmap<kq_bitmap_shift, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_shift"),
    kq_gbitmap<kq_bitmap_fasthflip, kq_gbitmap_handles, 0, 0, __LINE__>("kq_bitmap_fasthflip"),
    kq_gbitmap<kq_bitmap_hflip, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_hflip"),
    kq_gbitmap<kq_bitmap_fastvflip, kq_gbitmap_handles, 0, 0, __LINE__>("kq_bitmap_fastvflip"),
    kq_gbitmap<kq_bitmap_vflip, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_vflip"),
    kq_gbitmap<kq_bitmap_rotateleft, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_rotateleft"),
    kq_gbitmap<kq_bitmap_rotateright, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_rotateright"),
    kq_gbitmap<kq_bitmap_getpicture, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_getpicture"),
    kq_gbitmap<kq_bitmap_getptrpalette, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_getptrpalette"),
    kq_gbitmap<kq_bitmap_getpalette, kq_gbitmap_handle, 0x3c, kq_gbitmap_refused, __LINE__>("kq_bitmap_getpalette"),
    kq_gbitmap<kq_bitmap_updatepalette, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>(
        "kq_bitmap_updatepalette"),
    kq_gbitmap<kq_bitmap_setpalette, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_setpalette"),
    kq_gbitmap<kq_bitmap_setallpalette, kq_gbitmap_handles, 0, 0, __LINE__>("kq_bitmap_setallpalette"),
    kq_gbitmap<kq_bitmap_changepalette, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_changepalette"),
    kq_gbitmap<kq_bitmap_changeallpalette, kq_gbitmap_handles, 0, 0, __LINE__>("kq_bitmap_changeallpalette"),
    kq_gbitmap<kq_bitmap_isalphapresent, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>(
        "kq_bitmap_isalphapresent"),
    kq_gbitmap<kq_bitmap_isalphapresentfast, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>(
        "kq_bitmap_isalphapresentfast"),
    kq_gbitmap<kq_bitmap_isalphabinary, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_isalphabinary"),
    kq_gbitmap<kq_bitmap_getbitpixel, kq_gbitmap_handle, 0, kq_gbitmap_refused, __LINE__>("kq_bitmap_getbitpixel"),
    kq_gbitmap<kq_bitmap_fastconvert8, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_fastconvert8"),
    kq_gbitmap<kq_bitmap_convert, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_convert"),
    kq_gbitmap<kq_bitmap_limitcolor, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_limitcolor"),
    kq_gbitmap<kq_bitmap_dither, kq_gbitmap_handles, 0, 0, __LINE__>("kq_bitmap_dither"),
    kq_gbitmap<kq_bitmap_ditherwithalpha, kq_gbitmap_handles, 0, 0, __LINE__>("kq_bitmap_ditherwithalpha"),
    kq_gbitmap<kq_bitmap_getnbcolor, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_getnbcolor"),
    kq_gbitmap<kq_bitmap_pixelconvert24to8>("kq_bitmap_pixelconvert24to8"),
    kq_gbitmap<kq_bitmap_pixelconvert24to16>("kq_bitmap_pixelconvert24to16"),
    kq_gbitmap<kq_bitmap_pixelconvert24to15>("kq_bitmap_pixelconvert24to15"),
    kq_gbitmap<kq_bitmap_pixelconvert8to24, 0, kq_gbitmap_out3>("kq_bitmap_pixelconvert8to24"),
    kq_gbitmap<kq_bitmap_pixelconvert16to24, 0, kq_gbitmap_out3>("kq_bitmap_pixelconvert16to24"),
    kq_gbitmap<kq_bitmap_pixelconvert15to24, 0, kq_gbitmap_out3>("kq_bitmap_pixelconvert15to24"),
    kq_gbitmap<kq_bitmap_pixelconvert16to15>("kq_bitmap_pixelconvert16to15"),
    kq_gbitmap<kq_bitmap_pixelconvert15to16>("kq_bitmap_pixelconvert15to16"),
    kq_gbitmap<kq_bitmap_pixelconvert32to12>("kq_bitmap_pixelconvert32to12"),
    kq_gbitmap<kq_bitmap_pixelconvert12to32, 0, kq_gbitmap_out4>("kq_bitmap_pixelconvert12to32"),
    kq_gbitmap<kq_bitmap_pixelconvert32to15>("kq_bitmap_pixelconvert32to15"),
    kq_gbitmap<kq_bitmap_pixelconvert15to32, 0, kq_gbitmap_out4>("kq_bitmap_pixelconvert15to32"),
    kq_gbitmap<kq_bitmap_pixelconvertrgbtoyuv, 0, kq_gbitmap_outyuv>("kq_bitmap_pixelconvertrgbtoyuv"),
    kq_gbitmap<kq_bitmap_pixelconvertyuvtorgb, 0, kq_gbitmap_outyuv>("kq_bitmap_pixelconvertyuvtorgb"),
    kq_gbitmap<kq_bitmap_pixelconvertyuv24to8>("kq_bitmap_pixelconvertyuv24to8"),
    kq_gbitmap<kq_bitmap_pixelconvertyuv8to24, 0, kq_gbitmap_out3>("kq_bitmap_pixelconvertyuv8to24"),
    kq_gbitmap<kq_bitmap_pixelconvertyuv24to16>("kq_bitmap_pixelconvertyuv24to16"),
    kq_gbitmap<kq_bitmap_pixelconvertyuv16to24, 0, kq_gbitmap_out3>("kq_bitmap_pixelconvertyuv16to24"),
    kq_gbitmap<kq_bitmap_pixelconvert24to16cpu>("kq_bitmap_pixelconvert24to16cpu"),
    kq_gbitmap<kq_bitmap_pixelconvert16to24cpu, 0, kq_gbitmap_out3>("kq_bitmap_pixelconvert16to24cpu"),
    kq_gbitmap<kq_bitmap_pixelconvert24to15cpu>("kq_bitmap_pixelconvert24to15cpu"),
    kq_gbitmap<kq_bitmap_pixelconvert15to24cpu, 0, kq_gbitmap_out3>("kq_bitmap_pixelconvert15to24cpu"),
    kq_gbitmap<kq_bitmap_pixelconvert32to12cpu>("kq_bitmap_pixelconvert32to12cpu"),
    kq_gbitmap<kq_bitmap_pixelconvert12to32cpu, 0, kq_gbitmap_out4>("kq_bitmap_pixelconvert12to32cpu"),
    kq_gbitmap<kq_bitmap_pixelconvert32to15cpu>("kq_bitmap_pixelconvert32to15cpu"),
    kq_gbitmap<kq_bitmap_pixelconvert15to32cpu, 0, kq_gbitmap_out4>("kq_bitmap_pixelconvert15to32cpu"),
    kq_gbitmap<kq_bitmap_pixelconvertyuv24to16cpu>("kq_bitmap_pixelconvertyuv24to16cpu"),
    kq_gbitmap<kq_bitmap_pixelconvertyuv16to24cpu, 0, kq_gbitmap_out3>("kq_bitmap_pixelconvertyuv16to24cpu"),
    kq_gbitmap<kq_gbitmap_calculatepixelsize>("kq_bitmap_calculatepixelsize"),
    kq_gbitmap<kq_bitmap_getaveragecolor, kq_gbitmap_handle, kq_gbitmap_out4, 0, __LINE__>(
        "kq_bitmap_getaveragecolor"),
    // The second picture is refused too: the measure reads it whole.
    kq_gbitmap<kq_bitmap_getquality, kq_gbitmap_handles, 0, 0, __LINE__>("kq_bitmap_getquality"),
    kq_gbitmap<kq_bitmap_converttoyuv, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_converttoyuv"),
    kq_gbitmap<kq_bitmap_convertfromyuv, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_convertfromyuv"),
    // The coders write and read their buffer without a test: a null one is
    // refused like a null picture.
    kq_gbitmap<kq_bitmap_getkqtcsize, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_getkqtcsize"),
    kq_gbitmap<kq_gbitmap_encode<kq_bitmap_converttokqtc, kq_bitmap_getkqtcsize, __LINE__>, kq_gbitmap_handles, 0, 0,
               __LINE__>("kq_bitmap_converttokqtc"),
    kq_gbitmap<kq_bitmap_convertfromkqtc, kq_gbitmap_handles, 0, 0, __LINE__>("kq_bitmap_convertfromkqtc"),
    kq_gbitmap<kq_bitmap_readdctblock>("kq_bitmap_readdctblock"),
    kq_gbitmap<kq_bitmap_writedctblock>("kq_bitmap_writedctblock"),
    kq_gbitmap<kq_bitmap_getdctbuffer>("kq_bitmap_getdctbuffer"),
    kq_gbitmap<kq_bitmap_blockconverttodct>("kq_bitmap_blockconverttodct"),
    kq_gbitmap<kq_bitmap_blockconvertfromdct>("kq_bitmap_blockconvertfromdct"),
    kq_gbitmap<kq_bitmap_getdctsize, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_getdctsize"),
    kq_gbitmap<kq_bitmap_converttodct, kq_gbitmap_handles, 0, 0, __LINE__>("kq_bitmap_converttodct"),
    kq_gbitmap<kq_gbitmap_convertfromdct, kq_gbitmap_handles, 0, 0, __LINE__>("kq_bitmap_convertfromdct"),
    kq_gbitmap<kq_bitmap_initwavelet>("kq_bitmap_initwavelet"),
    kq_gbitmap<kq_bitmap_resetwavelet>("kq_bitmap_resetwavelet"),
    kq_gbitmap<kq_bitmap_readwaveletblock>("kq_bitmap_readwaveletblock"),
    kq_gbitmap<kq_bitmap_writewaveletblock>("kq_bitmap_writewaveletblock"),
    kq_gbitmap<kq_bitmap_getwaveletbuffer>("kq_bitmap_getwaveletbuffer"),
    kq_gbitmap<kq_bitmap_blockconverttowavelet>("kq_bitmap_blockconverttowavelet"),
    kq_gbitmap<kq_bitmap_blockconvertfromwavelet>("kq_bitmap_blockconvertfromwavelet"),
    kq_gbitmap<kq_bitmap_getwaveletsize, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_getwaveletsize"),
    kq_gbitmap<kq_bitmap_converttowavelet, kq_gbitmap_handles, 0, 0, __LINE__>("kq_bitmap_converttowavelet"),
    kq_gbitmap<kq_gbitmap_convertfromwavelet, kq_gbitmap_handles, 0, 0, __LINE__>("kq_bitmap_convertfromwavelet"),
    kq_gbitmap<kq_bitmap_getvqsize, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_getvqsize"),
    kq_gbitmap<kq_gbitmap_encode<kq_bitmap_converttovq, kq_bitmap_getvqsize, __LINE__>, kq_gbitmap_handles, 0, 0,
               __LINE__>("kq_bitmap_converttovq"),
    kq_gbitmap<kq_bitmap_convertfromvq, kq_gbitmap_handles, 0, 0, __LINE__>("kq_bitmap_convertfromvq"),
    kq_gbitmap<kq_bitmap_newvqtable>("kq_bitmap_newvqtable"),
    kq_gbitmap<kq_bitmap_freevqtable, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_freevqtable"),
    kq_gbitmap<kq_bind_int<kq_bitmap_addvqblock>, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_addvqblock"),
    kq_gbitmap<kq_bitmap_getvqnbblock, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_getvqnbblock"),
    kq_gbitmap<kq_bitmap_getvqcolor, kq_gbitmap_handle, 0xf0, 0, __LINE__>("kq_bitmap_getvqcolor"),
    kq_gbitmap<kq_bitmap_setvqcolor, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_setvqcolor"),
    kq_gbitmap<kq_bitmap_getvqindex, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_getvqindex"),
    kq_gbitmap<kq_bitmap_generatevq, kq_gbitmap_handle, 0, 0, __LINE__>("kq_bitmap_generatevq"),
    kq_gbitmap<kq_bitmap_createdummytexture>("kq_bitmap_createdummytexture"),
    kq_gbitmap<kq_bitmap_createenvmaptexture>("kq_bitmap_createenvmaptexture"),
    kq_gbitmap<kq_bitmap_createmulmaptexture>("kq_bitmap_createmulmaptexture"),
    kq_gbitmap<kq_bitmap_createsubmaptexture>("kq_bitmap_createsubmaptexture"),
    kq_gbitmap<kq_bitmap_createlightmaptexture>("kq_bitmap_createlightmaptexture"),
};
// Worked out from the array, so the count handed to the importer follows the table by itself.
constexpr int kq_bitmap_nbbinding = static_cast<int>(sizeof kq_bitmap_binding / sizeof kq_bitmap_binding[0]);
// Adding or removing a row stops the build until this number is changed. That is the moment to
// bring kq_bitmap_declaration in line, since nothing here compares the two lists.
static_assert(kq_bitmap_nbbinding == 158);

// The module's import callback: class name, table, count and packed header go on to
// kq_zov_importmodule through kq_bind_import, and its result comes back unchanged.
// kq_bitmap::ginstall and the script row of the same name end here too.
int kq_bitmap_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_bitmap", kq_bitmap_binding, kq_bitmap_nbbinding, kq_bitmap_zhz,
                          &kq_bitmap_zhzsize);
}

// Lends the same table the importer gets. It is static and const, so callers may keep the pointer
// and free nothing.
const kq_tzovbinding *kq_bitmap_getbinding(int *count)
{
    // count may be null for a caller that wants only the rows; otherwise it receives 158, the
    // number asserted above.
    if (count != nullptr)
        *count = kq_bitmap_nbbinding;
    return kq_bitmap_binding;
}

namespace {

// The script header as the module's documentation writes it.
constexpr const char *kq_bitmap_type[] = {"kq_tdeleteparentclass", "kq_tbitmap", "kq_tbitmapvqtable"};
// One string per function: result, name, then a type and a name for each parameter, or nothing.
// kq_bitmap_getrawpixel has an int result and three pairs: picture, x and y. A long entry is split
// into neighbouring literals that the compiler joins, so a comma lost between two entries would
// fuse them into one. The four rint words of kq_bitmap_getpixel match the four bits of its 0x78
// mask; a changed mask or parameter has to be repeated here by hand.
constexpr const char *kq_bitmap_declaration[] = {
    "int,kq_bitmap_install,nothing",
    "int,kq_bitmap_ginstall,nothing",
    "void,kq_bitmap_getparentclass,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_setparentclass,kq_tbitmap,ptr_tbitmap,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "int,kq_bitmap_getglobalflag,nothing",
    "int,kq_bitmap_setglobalflag,int,flags",
    "kq_tbitmap,kq_bitmap_load,string,filename",
    "kq_tbitmap,kq_bitmap_loadchunck,int,filenum,int,filelen,int,offset",
    "kq_tbitmap,kq_bitmap_loadall,string,filename",
    "kq_tbitmap,kq_bitmap_loadbvo,string,filename",
    "kq_tbitmap,kq_bitmap_loadtxc,string,filename",
    "kq_tbitmap,kq_bitmap_loadiff,string,filename",
    "kq_tbitmap,kq_bitmap_loadpcx,string,filename",
    "kq_tbitmap,kq_bitmap_loadgif,string,filename",
    "kq_tbitmap,kq_bitmap_loadtga,string,filename",
    "kq_tbitmap,kq_bitmap_loadbmp,string,filename",
    "kq_tbitmap,kq_bitmap_loaddds,string,filename",
    "int,kq_bitmap_save,kq_tbitmap,ptr_tbitmap,string,filename",
    "int,kq_bitmap_savechunck,kq_tbitmap,ptr_tbitmap,int,filenum",
    "int,kq_bitmap_saveall,kq_tbitmap,ptr_tbitmap,string,filename",
    "int,kq_bitmap_savebvo,kq_tbitmap,ptr_tbitmap,string,filename",
    "int,kq_bitmap_savetxc,kq_tbitmap,ptr_tbitmap,string,filename",
    "int,kq_bitmap_savegif,kq_tbitmap,ptr_tbitmap,string,filename",
    "int,kq_bitmap_savetga,kq_tbitmap,ptr_tbitmap,string,filename",
    "int,kq_bitmap_free,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_addref,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_getref,kq_tbitmap,ptr_tbitmap",
    "kq_tbitmap,kq_bitmap_create,string,name,int,sizex,int,sizey,int,bits",
    "kq_tbitmap,kq_bitmap_copy,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_merge,kq_tbitmap,ptr_tbitmap,kq_tbitmap,src_tbitmap",
    "int,kq_bitmap_setcrunchtc,int,selector",
    "int,kq_bitmap_crunch,kq_tbitmap,ptr_tbitmap,int,type",
    "int,kq_bitmap_getcrunch,kq_tbitmap,ptr_tbitmap",
    "string,kq_bitmap_getname,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_setname,kq_tbitmap,ptr_tbitmap,string,name",
    "int,kq_bitmap_getsizex,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_getsizey,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_getsize,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_setsize,kq_tbitmap,ptr_tbitmap,int,sizex,int,sizey",
    "int,kq_bitmap_changesize,kq_tbitmap,ptr_tbitmap,int,sizex,int,sizey",
    "int,kq_bitmap_fastchangesize,kq_tbitmap,ptr_tbitmap,int,sizex,int,sizey",
    "int,kq_bitmap_getrawpixel,kq_tbitmap,ptr_tbitmap,int,x,int,y",
    "int,kq_bitmap_setrawpixel,kq_tbitmap,ptr_tbitmap,int,x,int,y,int,value",
    "int,kq_bitmap_getpixel,kq_tbitmap,ptr_tbitmap,int,x,int,y,rint,a,rint,r,rint,g,rint,b",
    "int,kq_bitmap_setpixel,kq_tbitmap,ptr_tbitmap,int,x,int,y,int,a,int,r,int,g,int,b",
    "int,kq_bitmap_drawpixel,kq_tbitmap,ptr_tbitmap,int,x,int,y,int,alpha,int,red,int,green,int,blue,int,drawtype,"
    "int,drawalpha,int,drawred,int,drawgreen,int,drawblue",
    "int,kq_bitmap_drawline,kq_tbitmap,ptr_tbitmap,float,x1,float,y1,float,x2,float,y2,int,alpha,int,red,int,green,"
    "int,blue,int,drawtype,int,drawalpha,int,drawred,int,drawgreen,int,drawblue",
    "int,kq_bitmap_drawsquare,kq_tbitmap,ptr_tbitmap,int,startx,int,starty,int,sizex,int,sizey,int,alpha,int,red,int,"
    "green,int,blue,int,drawtype,int,drawalpha,int,drawred,int,drawgreen,int,drawblue",
    "int,kq_bitmap_drawbox,kq_tbitmap,ptr_tbitmap,int,startx,int,starty,int,sizex,int,sizey,int,alpha,int,red,int,"
    "green,int,blue,int,drawtype,int,drawalpha,int,drawred,int,drawgreen,int,drawblue",
    "int,kq_bitmap_drawbitmap,kq_tbitmap,ptr_tbitmap,int,startx,int,starty,kq_tbitmap,src_tbitmap,int,drawtype,int,"
    "drawalpha,int,drawred,int,drawgreen,int,drawblue",
    "int,kq_bitmap_drawbitmapblock,kq_tbitmap,ptr_tbitmap,int,startx,int,starty,int,blockstartx,int,blockstarty,int,"
    "blocksizex,int,blocksizey,kq_tbitmap,src_tbitmap,int,drawtype,int,drawalpha,int,drawred,int,drawgreen,int,drawblue",
    "int,kq_bitmap_drawbitmapzoom,kq_tbitmap,ptr_tbitmap,int,startx,int,starty,int,sizex,int,sizey,int,blockstartx,"
    "int,blockstarty,int,blocksizex,int,blocksizey,kq_tbitmap,src_tbitmap,int,drawtype,int,drawalpha,int,drawred,int,"
    "drawgreen,int,drawblue",
    "int,kq_bitmap_drawbitmaprotozoom,kq_tbitmap,ptr_tbitmap,int,startx,int,starty,int,sizex,int,sizey,int,"
    "blockstartx,int,blockstarty,int,blocksizex,int,blocksizey,int,angle,kq_tbitmap,src_tbitmap,int,drawtype,int,"
    "drawalpha,int,drawred,int,drawgreen,int,drawblue",
    "int,kq_bitmap_drawbitmapline,kq_tbitmap,ptr_tbitmap,float,x1,float,y1,float,x2,float,y2,kq_tbitmap,"
    "brush_tbitmap,int,drawtype,int,drawalpha,int,drawred,int,drawgreen,int,drawblue",
    "int,kq_bitmap_drawtext,kq_tbitmap,ptr_tbitmap,int,x,int,y,string,text,int,font,int,mode,int,a,int,r,int,g,int,b",
    "int,kq_bitmap_smooth,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_smoothmore,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_adjustgamma,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_heighttonormalmap,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_normaltoheightmap,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_heighttoembossbumpmap1,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_heighttoembossbumpmap2,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_fastshift,kq_tbitmap,ptr_tbitmap,kq_tbitmap,src_tbitmap,int,dx,int,dy",
    "int,kq_bitmap_shift,kq_tbitmap,ptr_tbitmap,int,dx,int,dy",
    "int,kq_bitmap_fasthflip,kq_tbitmap,ptr_tbitmap,kq_tbitmap,src_tbitmap",
    "int,kq_bitmap_hflip,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_fastvflip,kq_tbitmap,ptr_tbitmap,kq_tbitmap,src_tbitmap",
    "int,kq_bitmap_vflip,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_rotateleft,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_rotateright,kq_tbitmap,ptr_tbitmap",
    "void,kq_bitmap_getpicture,kq_tbitmap,ptr_tbitmap",
    "void,kq_bitmap_getptrpalette,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_getpalette,kq_tbitmap,ptr_tbitmap,int,index,rint,a,rint,r,rint,g,rint,b",
    "int,kq_bitmap_updatepalette,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_setpalette,kq_tbitmap,ptr_tbitmap,int,index,int,a,int,r,int,g,int,b",
    "int,kq_bitmap_setallpalette,kq_tbitmap,ptr_tbitmap,void,palette",
    "int,kq_bitmap_changepalette,kq_tbitmap,ptr_tbitmap,int,index,int,a,int,r,int,g,int,b",
    "int,kq_bitmap_changeallpalette,kq_tbitmap,ptr_tbitmap,void,palette",
    "int,kq_bitmap_isalphapresent,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_isalphapresentfast,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_isalphabinary,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_getbitpixel,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_fastconvert8,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_convert,kq_tbitmap,ptr_tbitmap,int,bits",
    "int,kq_bitmap_limitcolor,kq_tbitmap,ptr_tbitmap,int,n",
    "int,kq_bitmap_dither,kq_tbitmap,ptr_tbitmap,kq_tbitmap,src_tbitmap",
    "int,kq_bitmap_ditherwithalpha,kq_tbitmap,ptr_tbitmap,kq_tbitmap,src_tbitmap",
    "int,kq_bitmap_getnbcolor,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_pixelconvert24to8,int,r,int,g,int,b",
    "int,kq_bitmap_pixelconvert24to16,int,r,int,g,int,b",
    "int,kq_bitmap_pixelconvert24to15,int,r,int,g,int,b",
    "int,kq_bitmap_pixelconvert8to24,int,color,rint,r,rint,g,rint,b",
    "int,kq_bitmap_pixelconvert16to24,int,color,rint,r,rint,g,rint,b",
    "int,kq_bitmap_pixelconvert15to24,int,color,rint,r,rint,g,rint,b",
    "int,kq_bitmap_pixelconvert16to15,int,color",
    "int,kq_bitmap_pixelconvert15to16,int,color",
    "int,kq_bitmap_pixelconvert32to12,int,a,int,r,int,g,int,b",
    "int,kq_bitmap_pixelconvert12to32,int,color,rint,a,rint,r,rint,g,rint,b",
    "int,kq_bitmap_pixelconvert32to15,int,a,int,r,int,g,int,b",
    "int,kq_bitmap_pixelconvert15to32,int,color,rint,a,rint,r,rint,g,rint,b",
    "int,kq_bitmap_pixelconvertrgbtoyuv,int,r,int,g,int,b,rint,y,rint,u,rint,v",
    "int,kq_bitmap_pixelconvertyuvtorgb,int,y,int,u,int,v,rint,r,rint,g,rint,b",
    "int,kq_bitmap_pixelconvertyuv24to8,int,y,int,u,int,v",
    "int,kq_bitmap_pixelconvertyuv8to24,int,color,rint,y,rint,u,rint,v",
    "int,kq_bitmap_pixelconvertyuv24to16,int,y,int,u,int,v",
    "int,kq_bitmap_pixelconvertyuv16to24,int,color,rint,y,rint,u,rint,v",
    "int,kq_bitmap_pixelconvert24to16cpu,int,r,int,g,int,b",
    "int,kq_bitmap_pixelconvert16to24cpu,int,color,rint,r,rint,g,rint,b",
    "int,kq_bitmap_pixelconvert24to15cpu,int,r,int,g,int,b",
    "int,kq_bitmap_pixelconvert15to24cpu,int,color,rint,r,rint,g,rint,b",
    "int,kq_bitmap_pixelconvert32to12cpu,int,a,int,r,int,g,int,b",
    "int,kq_bitmap_pixelconvert12to32cpu,int,color,rint,a,rint,r,rint,g,rint,b",
    "int,kq_bitmap_pixelconvert32to15cpu,int,a,int,r,int,g,int,b",
    "int,kq_bitmap_pixelconvert15to32cpu,int,color,rint,a,rint,r,rint,g,rint,b",
    "int,kq_bitmap_pixelconvertyuv24to16cpu,int,y,int,u,int,v",
    "int,kq_bitmap_pixelconvertyuv16to24cpu,int,color,rint,y,rint,u,rint,v",
    "int,kq_bitmap_calculatepixelsize,int,sizex,int,sizey,int,bits",
    "int,kq_bitmap_getaveragecolor,kq_tbitmap,ptr_tbitmap,rint,a,rint,r,rint,g,rint,b",
    "int,kq_bitmap_getquality,kq_tbitmap,ptr_tbitmap,kq_tbitmap,other_tbitmap,int,limit",
    "int,kq_bitmap_converttoyuv,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_convertfromyuv,kq_tbitmap,ptr_tbitmap",
    "int,kq_bitmap_getkqtcsize,kq_tbitmap,ptr_tbitmap,int,type",
    "int,kq_bitmap_converttokqtc,kq_tbitmap,ptr_tbitmap,void,buffer,int,type",
    "int,kq_bitmap_convertfromkqtc,kq_tbitmap,ptr_tbitmap,void,data,int,type",
    "int,kq_bitmap_readdctblock,int,x,int,y",
    "int,kq_bitmap_writedctblock,int,x,int,y,int,value",
    "void,kq_bitmap_getdctbuffer,nothing",
    "int,kq_bitmap_blockconverttodct,nothing",
    "int,kq_bitmap_blockconvertfromdct,nothing",
    "int,kq_bitmap_getdctsize,kq_tbitmap,ptr_tbitmap,int,type",
    "int,kq_bitmap_converttodct,kq_tbitmap,ptr_tbitmap,void,buffer,int,type",
    "int,kq_bitmap_convertfromdct,kq_tbitmap,ptr_tbitmap,void,data,int,type",
    "int,kq_bitmap_initwavelet,int,side,int,step",
    "int,kq_bitmap_resetwavelet,nothing",
    "int,kq_bitmap_readwaveletblock,int,x,int,y",
    "int,kq_bitmap_writewaveletblock,int,x,int,y,int,value",
    "void,kq_bitmap_getwaveletbuffer,nothing",
    "int,kq_bitmap_blockconverttowavelet,nothing",
    "int,kq_bitmap_blockconvertfromwavelet,nothing",
    "int,kq_bitmap_getwaveletsize,kq_tbitmap,ptr_tbitmap,int,type",
    "int,kq_bitmap_converttowavelet,kq_tbitmap,ptr_tbitmap,void,buffer,int,type",
    "int,kq_bitmap_convertfromwavelet,kq_tbitmap,ptr_tbitmap,void,data,int,type",
    "int,kq_bitmap_getvqsize,kq_tbitmap,ptr_tbitmap,int,type",
    "int,kq_bitmap_converttovq,kq_tbitmap,ptr_tbitmap,void,buffer,int,type",
    "int,kq_bitmap_convertfromvq,kq_tbitmap,ptr_tbitmap,void,data,int,type",
    "kq_tbitmapvqtable,kq_bitmap_newvqtable,int,side",
    "int,kq_bitmap_freevqtable,kq_tbitmapvqtable,ptr_tbitmapvqtable",
    "int,kq_bitmap_addvqblock,kq_tbitmapvqtable,ptr_tbitmapvqtable,int,count",
    "int,kq_bitmap_getvqnbblock,kq_tbitmapvqtable,ptr_tbitmapvqtable",
    "int,kq_bitmap_getvqcolor,kq_tbitmapvqtable,ptr_tbitmapvqtable,int,block,int,x,int,y,rint,a,rint,r,rint,g,rint,b",
    "int,kq_bitmap_setvqcolor,kq_tbitmapvqtable,ptr_tbitmapvqtable,int,block,int,x,int,y,int,a,int,r,int,g,int,b",
    "int,kq_bitmap_getvqindex,kq_tbitmapvqtable,ptr_tbitmapvqtable,int,block",
    "int,kq_bitmap_generatevq,kq_tbitmapvqtable,ptr_tbitmapvqtable,kq_tbitmapvqtable,dst_tbitmapvqtable,int,n",
    "kq_tbitmap,kq_bitmap_createdummytexture,nothing",
    "kq_tbitmap,kq_bitmap_createenvmaptexture,nothing",
    "kq_tbitmap,kq_bitmap_createmulmaptexture,nothing",
    "kq_tbitmap,kq_bitmap_createsubmaptexture,nothing",
    "kq_tbitmap,kq_bitmap_createlightmaptexture,nothing",
};
// The lengths of both lists are deduced from the arrays, so entries can be added without touching
// a count. It has to stand after the two arrays it points into.
constexpr kq_tbindheader kq_bitmap_header =
    kq_bind_header(kq_bitmap_type, "kq_bitmap", "kq_tbitmap", kq_bitmap_declaration);

} // namespace

// The header object is private to this unit and is reached through this call. It and the strings
// behind it are constants that live as long as the program, so nothing is copied or freed.
const kq_tbindheader *kq_bitmap_getheader()
{
    return &kq_bitmap_header;
}
