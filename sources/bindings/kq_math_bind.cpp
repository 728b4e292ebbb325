/*
 * Offers 288 math functions to scripts through one binding table. kq_tgmathparams reads an
 * operation's C++ signature and turns it into bit masks, one bit per parameter; kq_gmath combines
 * the masks with a row mark, so a row needs little more than a name and a line. The import
 * callback and the spline are the two exceptions and spell out their words. At import,
 * kq_math_ginstall hands the table to kq_bind_import; at a script call, the row's thunk tests
 * handles, runs the operation and writes references back. A list of declarations in the table's
 * order makes up the written header.
 */
#include "kq_math_bind.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "kq_bindrow.h"
#include "kq_math.h"

namespace {

// The module name reported beside the row's line when a call is refused. It is a named array with
// static storage because it travels as a template argument into kq_bind_outrow and kq_bind_thunk,
// and C++ does not accept a string literal in that place. A thunk made with it is therefore
// distinct from one made with another module's name.
constexpr char kq_math_sourcename[] = "kq_math";

// How a thunk reads the operation's parameters: a handle is any pointer to
// a record, a reference the address of an int or a float (const when the
// operation only reads it).
template <typename T>
constexpr bool kq_gmath_isreference = std::is_same_v<kq_tbindunconst<T>, int *> ||
                                      std::is_same_v<kq_tbindunconst<T>, float *>;
// Works by exclusion: a pointer that is not the address of an int or a float counts as a handle.
// kq_tmatrix * gives true, float * gives false, and a plain int gives false because it is no
// pointer at all. An operation taking some other pointer, such as a char * string, would be
// treated as having a handle there, and in first place it would be refused when null. A new kind
// of reference therefore has to be added to kq_gmath_isreference before a row uses it.
template <typename T> constexpr bool kq_gmath_ishandle = std::is_pointer_v<T> && !kq_gmath_isreference<T>;

// Declared without a body, so only the specialization below, for pointers to functions, can be
// used. Giving kq_gmath anything else, such as a pointer to a member function, fails to compile
// instead of producing a row with empty masks.
template <auto F> struct kq_tgmathparams;
// Takes a function pointer apart into its result R and its parameter types A, and offers two masks
// over those parameters. Bit n stands for parameter n, counted from 0. For kq_math_matrixsetcell,
// declared with a matrix, an int and a float, handle is 0x1 and reference is 0. The masks follow
// the signature, so a parameter added or moved in the operation changes the row with no edit here;
// the matching string in kq_math_declaration still has to be changed by hand. R plays no part in
// the masks.
template <typename R, typename... A, R (*F)(A...)> struct kq_tgmathparams<F> {
    template <size_t... I> static constexpr unsigned handles(std::index_sequence<I...>)
    {
        // Each parameter gives its own bit or 0, and the fold joins them. kq_math_matrixmul,
        // declared with three matrices, gives 1 | 2 | 4 = 0x7; kq_math_convert3dtoscreen2d, whose
        // matrix follows three floats, gives 1 << 3 = 0x8. The closing 0u is the result for an
        // operation without parameters, such as kq_math_matrixnew: a fold over | without it is
        // ill-formed for an empty pack. The mask is an unsigned int, so with 32 bits a parameter
        // at position 32 or beyond would have no bit.
        return ((kq_gmath_ishandle<A> ? 1u << I : 0u) | ... | 0u);
    }
    // The same walk as handles, but with the test for int and float addresses. The two tests
    // exclude each other, so no bit is set in both masks, and a parameter passed by value, an int
    // or a float, is in neither.
    template <size_t... I> static constexpr unsigned references(std::index_sequence<I...>)
    {
        // The bits need not be neighbours: kq_math_normaltoangle, declared with three floats, rint
        // angx, int angy and rint angz, gives 1 << 3 | 1 << 5 = 0x8 | 0x20 = 0x28. The longest
        // parameter list in the header is that of kq_math_facerefmap, 12 floats and then 6
        // references, which sets bits 12 to 17 and gives 0x3F000, still well inside the mask.
        return ((kq_gmath_isreference<A> ? 1u << I : 0u) | ... | 0u);
    }
    // Computed at compile time, once for an operation. index_sequence_for makes as many numbers as
    // A has types, which is what handles needs to pair them. kq_gmath takes from this mask the
    // handles its thunk tests for null.
    static constexpr unsigned handle = handles(std::index_sequence_for<A...>{});
    // Used twice by kq_gmath: as the set written back to the script's variables and, unless the
    // row is marked inout, as the set whose old values are not read beforehand.
    static constexpr unsigned reference = references(std::index_sequence_for<A...>{});
};

// The row marks the script header does not carry: by default only a handle
// in first place is tested and the references are outputs the operation
// writes; every marks the functions that test all their handles, inout
// those whose references it reads first.
constexpr int kq_gmath_first = 0;
// Makes the whole handle mask the tested one: for kq_math_matrixcopy, declared with two matrices,
// 0x3 in place of 0x1, so a null destination is reported just as a null source is. The marks are
// compared with == and not tested as bits, so a row carries one of them: the sum of kq_gmath_every
// and kq_gmath_inout is 3, matches neither and would act as kq_gmath_first.
constexpr int kq_gmath_every = 1;
// For an operation that needs the values the script's variables already hold, such as
// kq_math_prepinterpolang, whose only parameters are rint ang_1 and rint ang_2. Without the mark
// those references count as outputs, their old values are not read, and the operation would not
// see what the script passed. Handles are tested as under kq_gmath_first.
constexpr int kq_gmath_inout = 2;

// Builds the row of one operation. F is a template argument, so each row gets a thunk compiled for
// its own operation, with the call fixed at compile time. line is __LINE__ written at the row,
// which makes a report point at the row and not at this template; inserting rows above it changes
// the number reported. name is what scripts call and is not compared with F, so a row copied for a
// new operation must have both changed, and its mark chosen anew.
template <auto F, int line, int mark = kq_gmath_first> constexpr kq_tzovbinding kq_gmath(const char *name)
{
    // The positions counted are those of the C++ parameters, not the fields of the declaration
    // string, which starts with the result type and the name.
    constexpr unsigned handle = kq_tgmathparams<F>::handle;
    // For kq_math_matrixtoanglexzy, declared with a matrix and three rint angles, handle is 0x1
    // and reference is 0x2 | 0x4 | 0x8 = 0xE, so between them the two masks cover all four
    // parameters.
    constexpr unsigned reference = kq_tgmathparams<F>::reference;
    // handle & 1u keeps position 0 alone. kq_math_matrixsetcell keeps 0x1 and has its matrix
    // tested; kq_math_convert3dtoscreen2d has its matrix at position 3, so 0x8 & 1 is 0 and the
    // thunk tests nothing. Under kq_gmath_every, kq_math_quaternmul keeps its full 0x7 and a null
    // in any of the three places is reported. An operation without handles gives 0 whatever the
    // mark, so marking it kq_gmath_every would change nothing.
    constexpr unsigned checked = mark == kq_gmath_every ? handle : handle & 1u;
    // Fresh references are those whose old values are not fetched before the call.
    // kq_math_quaterngetpos, a handle and three rfloat, has reference 0xE and fresh 0xE: the
    // script's variables are overwritten without being read. kq_math_getgravity is marked inout
    // and has its rint count at position 2, so reference is 0x4 and fresh is 0: the old count goes
    // in and the new one comes out.
    constexpr unsigned fresh = mark == kq_gmath_inout ? 0u : reference;
    // reference is passed as the set to write back whatever the mark is, so an inout row differs
    // from a default one in fresh alone. fresh must stay a part of reference: a position neither
    // read nor written back would give the operation no input and the script no output.
    return kq_bind_outrow<kq_math_sourcename, F, checked, reference, fresh, 0, line>(name);
}

// The import callback reads its inputs from the plugin slots, not from
// the declared class argument.
int kq_gmath_ginstall()
{
    // The table's first row points here, and kq_math_ginstall in turn hands that same table to
    // kq_bind_import. The wrapper has no parameters, so whatever argument the script passes is
    // left unread, and the int answer of the import is returned as it is.
    return kq_math_ginstall();
}
// One word, the result, because the wrapper has no parameter. The list follows the C++ function
// the row calls; the declaration string still shows kq_tzov,ptr_tzov, which is for the written
// header. A parameter added to the wrapper would need its word here, as kq_gmath_getsplinewords
// has one for each of its five.
constexpr const char *kq_gmath_ginstallwords[] = {"int"};

// The spline's counts and arrays are the script's: a count it cannot
// sample, a missing array or one the script heap knows to hold fewer
// values than its count is reported and nothing is called. The arrays
// travel as the script's addresses, nothing is written back through the
// accessors. A number where an array belongs (an int variable, a constant)
// arrives as an address in the unmapped first 64 KiB, unaligned or beyond
// the user half of the address space: no array lies there.
bool kq_gmath_isarray(const void *p)
{
    // Taken as a number because C++ leaves the order of pointers into unrelated objects
    // unspecified, and the low bits cannot be masked on a pointer at all. A null pointer becomes 0
    // on common platforms and so fails the lower bound; it needs no test of its own.
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    // 0x10000 is 65536, the first address past 64 KiB. The 1 is a uintptr_t because shifting a
    // 32-bit int by 47 is undefined, so the line counts on 64-bit addresses. The mask 3 asks for a
    // multiple of 4, the size of an int and a float. Thus 12 fails the lower bound, 0x10002 leaves
    // 2 under the mask and fails, and 0x10004 passes. Passing means only that the value could be
    // an address; how many cells lie there is asked of kq_bind_holds.
    return a >= 0x10000 && a < (uintptr_t{1} << 47) && (a & 3) == 0;
}
// Stands in front of kq_math_getspline so that counts and arrays are judged together, which the
// masks of kq_gmath cannot do: they would take the three arrays for references to single values.
// Its row therefore uses kq_bind_thunk with a word list of its own. line is a template argument,
// so the parameters stay the five that a script passes. The result is 0 whether the call was
// refused or done.
template <int line> int kq_gmath_getspline(int nbkey, int *listkey, float *listkeyval, int nbframe, float *splinedest)
{
    // The tests run from left to right and stop at the first that holds, so kq_bind_holds is asked
    // last, with a count already in range and an address already plausible. Both key arrays are
    // measured by nbkey and splinedest by nbframe: nbkey 4 and nbframe 30 ask for 4 ints, 4 floats
    // and 30 floats. nbkey must be at least 1. nbframe may be 0, which asks for no frames, but
    // splinedest must look like an array even then.
    if (nbkey < 1 || nbframe < 0 || !kq_gmath_isarray(listkey) || !kq_gmath_isarray(listkeyval) ||
        !kq_gmath_isarray(splinedest) || !kq_bind_holds(listkey, nbkey, sizeof(int)) ||
        !kq_bind_holds(listkeyval, nbkey, sizeof(float)) || !kq_bind_holds(splinedest, nbframe, sizeof(float))) {
        // Names the module and the row's line, as for a refused handle in the other rows. This
        // report is the only sign of a refusal, since the value returned is the same as after a
        // finished call.
        kq_zov_error(kq_math_sourcename, line);
        // Leaves before the operation, so splinedest keeps what the script had in it.
        return 0;
    }
    // The pointers lead into the script's own memory: the operation fills splinedest in place and
    // the values are there on return, with no copying step. The room in splinedest therefore has
    // to be tested before this call, as values written past its end could not be taken back.
    kq_math_getspline(nbkey, listkey, listkeyval, nbframe, splinedest);
    // The outcome is in splinedest; this 0 only fills the int result that the word list and the
    // declaration name.
    return 0;
}
// Six words: the int result, then one for each of the five parameters in order. The arrays are
// written rint and rfloat, as in the declaration, although the thunk passes their addresses on and
// copies no single value back. The words have to stay in step with the parameters of
// kq_gmath_getspline and with the kq_math_getspline entry of kq_math_declaration.
constexpr const char *kq_gmath_getsplinewords[] = {"int", "int", "rint", "rfloat", "int", "rfloat"};

} // namespace

// Weak, so a program in which nothing defines these bytes still links, and the array's address is
// then null instead of the symbol being an error. extern is needed too: a const at namespace scope
// would otherwise be private to this source and would need an initializer here.
extern const uint8_t kq_math_zhz[] __attribute__((weak));
// Weak like the bytes, which sets a rule for its use: without a definition its address is null, so
// the address must be tested before the value is read. That is why the import gets
// &kq_math_zhzsize and not the number. The array is declared without a length, so sizeof cannot
// give its size and this int has to carry it.
extern const int kq_math_zhzsize __attribute__((weak));

// The script functions in the order of the header's declarations.
const kq_tzovbinding kq_math_binding[] = {
    kq_zov_bindwords("kq_math_ginstall", kq_gmath_ginstall, kq_gmath_ginstallwords),
    kq_gmath<kq_math_getarctan, __LINE__>("kq_math_getarctan"),
    kq_gmath<kq_math_getarctan2, __LINE__>("kq_math_getarctan2"),
    kq_gmath<kq_math_getfcos, __LINE__>("kq_math_getfcos"),
    kq_gmath<kq_math_getfsin, __LINE__>("kq_math_getfsin"),
    kq_gmath<kq_math_getftan, __LINE__>("kq_math_getftan"),
    kq_gmath<kq_math_getarccos, __LINE__>("kq_math_getarccos"),
    kq_gmath<kq_math_getarcsin, __LINE__>("kq_math_getarcsin"),
    kq_gmath<kq_math_fastmodulo, __LINE__>("kq_math_fastmodulo"),
    kq_gmath<kq_math_fastsqrt, __LINE__>("kq_math_fastsqrt"),
    kq_gmath<kq_math_isqrt, __LINE__>("kq_math_isqrt"),
    kq_gmath<kq_math_fabsolute, __LINE__>("kq_math_fabsolute"),
    kq_gmath<kq_math_iabsolute, __LINE__>("kq_math_iabsolute"),
    kq_gmath<kq_math_round, __LINE__>("kq_math_round"),
    kq_gmath<kq_math_clamp, __LINE__>("kq_math_clamp"),
    kq_gmath<kq_math_fclamp, __LINE__>("kq_math_fclamp"),
    kq_gmath<kq_math_angtodeg, __LINE__>("kq_math_angtodeg"),
    kq_gmath<kq_math_degtoang, __LINE__>("kq_math_degtoang"),
    kq_gmath<kq_math_angtorad, __LINE__>("kq_math_angtorad"),
    kq_gmath<kq_math_radtoang, __LINE__>("kq_math_radtoang"),
    kq_gmath<kq_math_degtorad, __LINE__>("kq_math_degtorad"),
    kq_gmath<kq_math_radtodeg, __LINE__>("kq_math_radtodeg"),
    kq_gmath<kq_math_convertanimationtofps, __LINE__>("kq_math_convertanimationtofps"),
    kq_gmath<kq_math_convertfpstoanimation, __LINE__>("kq_math_convertfpstoanimation"),
    kq_gmath<kq_math_fitpos, __LINE__>("kq_math_fitpos"),
    kq_gmath<kq_math_prepinterpolang, __LINE__, kq_gmath_inout>("kq_math_prepinterpolang"),
    kq_gmath<kq_math_convert2d, __LINE__, kq_gmath_inout>("kq_math_convert2d"),
    kq_gmath<kq_math_invertconvert2d, __LINE__, kq_gmath_inout>("kq_math_invertconvert2d"),
    kq_gmath<kq_math_invertcamera2d, __LINE__, kq_gmath_inout>("kq_math_invertcamera2d"),
    kq_gmath<kq_math_powermod, __LINE__>("kq_math_powermod"),
    kq_gmath<kq_math_matrixnew, __LINE__>("kq_math_matrixnew"),
    kq_gmath<kq_math_matrixsetidentity, __LINE__>("kq_math_matrixsetidentity"),
    kq_gmath<kq_math_matrixfree, __LINE__>("kq_math_matrixfree"),
    kq_gmath<kq_math_matrixgetcell, __LINE__>("kq_math_matrixgetcell"),
    kq_gmath<kq_math_matrixsetcell, __LINE__>("kq_math_matrixsetcell"),
    kq_gmath<kq_math_matrixcopy, __LINE__, kq_gmath_every>("kq_math_matrixcopy"),
    kq_gmath<kq_math_matrixrotatex, __LINE__, kq_gmath_every>("kq_math_matrixrotatex"),
    kq_gmath<kq_math_matrixrotatey, __LINE__, kq_gmath_every>("kq_math_matrixrotatey"),
    kq_gmath<kq_math_matrixrotatez, __LINE__, kq_gmath_every>("kq_math_matrixrotatez"),
    kq_gmath<kq_math_angletomatrixxzy, __LINE__>("kq_math_angletomatrixxzy"),
    kq_gmath<kq_math_angletomatrixyzx, __LINE__>("kq_math_angletomatrixyzx"),
    kq_gmath<kq_math_angletomatrixzxy, __LINE__>("kq_math_angletomatrixzxy"),
    kq_gmath<kq_math_matrixtoanglexzy, __LINE__>("kq_math_matrixtoanglexzy"),
    kq_gmath<kq_math_matrixtoangleyzx, __LINE__>("kq_math_matrixtoangleyzx"),
    kq_gmath<kq_math_matrixtoanglezxy, __LINE__>("kq_math_matrixtoanglezxy"),
    kq_gmath<kq_math_matrixsetscale, __LINE__>("kq_math_matrixsetscale"),
    kq_gmath<kq_math_matrixmul, __LINE__, kq_gmath_every>("kq_math_matrixmul"),
    kq_gmath<kq_math_matrixtranspos, __LINE__>("kq_math_matrixtranspos"),
    kq_gmath<kq_math_matrixinvert, __LINE__>("kq_math_matrixinvert"),
    kq_gmath<kq_math_matrixnormalize, __LINE__>("kq_math_matrixnormalize"),
    kq_gmath<kq_math_matrixinterpol, __LINE__>("kq_math_matrixinterpol"),
    kq_gmath<kq_math_matrixtransform2d, __LINE__>("kq_math_matrixtransform2d"),
    kq_gmath<kq_math_matrixtransform3d, __LINE__>("kq_math_matrixtransform3d"),
    kq_gmath<kq_math_convert3dtoscreen2d, __LINE__, kq_gmath_inout>("kq_math_convert3dtoscreen2d"),
    kq_gmath<kq_math_quaternnew, __LINE__>("kq_math_quaternnew"),
    kq_gmath<kq_math_quaternfree, __LINE__>("kq_math_quaternfree"),
    kq_gmath<kq_math_quaterncopy, __LINE__>("kq_math_quaterncopy"),
    kq_gmath<kq_math_quaterngetpos, __LINE__>("kq_math_quaterngetpos"),
    kq_gmath<kq_math_quaternsetpos, __LINE__>("kq_math_quaternsetpos"),
    kq_gmath<kq_math_quaterngetang, __LINE__>("kq_math_quaterngetang"),
    kq_gmath<kq_math_quaternsetang, __LINE__>("kq_math_quaternsetang"),
    kq_gmath<kq_math_quaternmul, __LINE__, kq_gmath_every>("kq_math_quaternmul"),
    kq_gmath<kq_math_quaterninvert, __LINE__>("kq_math_quaterninvert"),
    kq_gmath<kq_math_quaterninterpol, __LINE__, kq_gmath_every>("kq_math_quaterninterpol"),
    kq_gmath<kq_math_quaterninterpolposang, __LINE__, kq_gmath_every>("kq_math_quaterninterpolposang"),
    kq_gmath<kq_math_quaternnormalize, __LINE__>("kq_math_quaternnormalize"),
    kq_gmath<kq_math_quaterntomatrix, __LINE__, kq_gmath_every>("kq_math_quaterntomatrix"),
    kq_gmath<kq_math_matrixtoquatern, __LINE__, kq_gmath_every>("kq_math_matrixtoquatern"),
    kq_gmath<kq_math_angletoquatern, __LINE__>("kq_math_angletoquatern"),
    kq_gmath<kq_math_quaterntoangle, __LINE__>("kq_math_quaterntoangle"),
    kq_gmath<kq_math_vectortoquatern, __LINE__>("kq_math_vectortoquatern"),
    kq_gmath<kq_math_quaterntovector, __LINE__, kq_gmath_inout>("kq_math_quaterntovector"),
    kq_gmath<kq_math_matrix4new, __LINE__>("kq_math_matrix4new"),
    kq_gmath<kq_math_matrix4setidentity, __LINE__>("kq_math_matrix4setidentity"),
    kq_gmath<kq_math_matrix4free, __LINE__>("kq_math_matrix4free"),
    kq_gmath<kq_math_matrix4getcell, __LINE__>("kq_math_matrix4getcell"),
    kq_gmath<kq_math_matrix4setcell, __LINE__>("kq_math_matrix4setcell"),
    kq_gmath<kq_math_matrix4copy, __LINE__, kq_gmath_every>("kq_math_matrix4copy"),
    kq_gmath<kq_math_matrix4rotatex, __LINE__>("kq_math_matrix4rotatex"),
    kq_gmath<kq_math_matrix4rotatey, __LINE__>("kq_math_matrix4rotatey"),
    kq_gmath<kq_math_matrix4rotatez, __LINE__>("kq_math_matrix4rotatez"),
    kq_gmath<kq_math_translatematrix4, __LINE__>("kq_math_translatematrix4"),
    kq_gmath<kq_math_setmatrix4pos, __LINE__>("kq_math_setmatrix4pos"),
    kq_gmath<kq_math_getmatrix4pos, __LINE__, kq_gmath_inout>("kq_math_getmatrix4pos"),
    kq_gmath<kq_math_angletomatrix4xzy, __LINE__>("kq_math_angletomatrix4xzy"),
    kq_gmath<kq_math_angletomatrix4yzx, __LINE__>("kq_math_angletomatrix4yzx"),
    kq_gmath<kq_math_angletomatrix4zxy, __LINE__>("kq_math_angletomatrix4zxy"),
    kq_gmath<kq_math_matrix4toanglexzy, __LINE__, kq_gmath_inout>("kq_math_matrix4toanglexzy"),
    kq_gmath<kq_math_matrix4toangleyzx, __LINE__, kq_gmath_inout>("kq_math_matrix4toangleyzx"),
    kq_gmath<kq_math_matrix4toanglezxy, __LINE__, kq_gmath_inout>("kq_math_matrix4toanglezxy"),
    kq_gmath<kq_math_matrix4setscale, __LINE__>("kq_math_matrix4setscale"),
    kq_gmath<kq_math_matrix4mul, __LINE__>("kq_math_matrix4mul"),
    kq_gmath<kq_math_matrix4transpos, __LINE__>("kq_math_matrix4transpos"),
    kq_gmath<kq_math_matrix4invert, __LINE__>("kq_math_matrix4invert"),
    kq_gmath<kq_math_matrix4normalize, __LINE__>("kq_math_matrix4normalize"),
    kq_gmath<kq_math_matrix4interpol, __LINE__>("kq_math_matrix4interpol"),
    kq_gmath<kq_math_matrix4transform2d, __LINE__, kq_gmath_inout>("kq_math_matrix4transform2d"),
    kq_gmath<kq_math_matrix4transform3d, __LINE__, kq_gmath_inout>("kq_math_matrix4transform3d"),
    kq_gmath<kq_math_quaterntomatrix4, __LINE__>("kq_math_quaterntomatrix4"),
    kq_gmath<kq_math_matrix4toquatern, __LINE__>("kq_math_matrix4toquatern"),
    kq_gmath<kq_math_matrix4tomatrix, __LINE__>("kq_math_matrix4tomatrix"),
    kq_gmath<kq_math_matrixtomatrix4, __LINE__>("kq_math_matrixtomatrix4"),
    kq_gmath<kq_math_vector2new, __LINE__>("kq_math_vector2new"),
    kq_gmath<kq_math_vector2free, __LINE__>("kq_math_vector2free"),
    kq_gmath<kq_math_vector2copy, __LINE__>("kq_math_vector2copy"),
    kq_gmath<kq_math_vector2getx, __LINE__>("kq_math_vector2getx"),
    kq_gmath<kq_math_vector2setx, __LINE__>("kq_math_vector2setx"),
    kq_gmath<kq_math_vector2gety, __LINE__>("kq_math_vector2gety"),
    kq_gmath<kq_math_vector2sety, __LINE__>("kq_math_vector2sety"),
    kq_gmath<kq_math_vector2get, __LINE__, kq_gmath_inout>("kq_math_vector2get"),
    kq_gmath<kq_math_vector2set, __LINE__>("kq_math_vector2set"),
    kq_gmath<kq_math_vector2normalize, __LINE__>("kq_math_vector2normalize"),
    kq_gmath<kq_math_vector2getsquaresize, __LINE__>("kq_math_vector2getsquaresize"),
    kq_gmath<kq_math_vector2getsize, __LINE__>("kq_math_vector2getsize"),
    kq_gmath<kq_math_vector2add, __LINE__>("kq_math_vector2add"),
    kq_gmath<kq_math_vector2sub, __LINE__>("kq_math_vector2sub"),
    kq_gmath<kq_math_vector2mul, __LINE__>("kq_math_vector2mul"),
    kq_gmath<kq_math_vector2div, __LINE__>("kq_math_vector2div"),
    kq_gmath<kq_math_vector2addvector, __LINE__>("kq_math_vector2addvector"),
    kq_gmath<kq_math_vector2subvector, __LINE__>("kq_math_vector2subvector"),
    kq_gmath<kq_math_vector2mulvector, __LINE__>("kq_math_vector2mulvector"),
    kq_gmath<kq_math_vector2divvector, __LINE__>("kq_math_vector2divvector"),
    kq_gmath<kq_math_vector2getvectordistance, __LINE__>("kq_math_vector2getvectordistance"),
    kq_gmath<kq_math_vector2getvectorsquareddistance, __LINE__>("kq_math_vector2getvectorsquareddistance"),
    kq_gmath<kq_math_vector3new, __LINE__>("kq_math_vector3new"),
    kq_gmath<kq_math_vector3free, __LINE__>("kq_math_vector3free"),
    kq_gmath<kq_math_vector3copy, __LINE__>("kq_math_vector3copy"),
    kq_gmath<kq_math_vector3getx, __LINE__>("kq_math_vector3getx"),
    kq_gmath<kq_math_vector3setx, __LINE__>("kq_math_vector3setx"),
    kq_gmath<kq_math_vector3gety, __LINE__>("kq_math_vector3gety"),
    kq_gmath<kq_math_vector3sety, __LINE__>("kq_math_vector3sety"),
    kq_gmath<kq_math_vector3getz, __LINE__>("kq_math_vector3getz"),
    kq_gmath<kq_math_vector3setz, __LINE__>("kq_math_vector3setz"),
    kq_gmath<kq_math_vector3get, __LINE__, kq_gmath_inout>("kq_math_vector3get"),
    kq_gmath<kq_math_vector3set, __LINE__>("kq_math_vector3set"),
    kq_gmath<kq_math_vector3normalize, __LINE__>("kq_math_vector3normalize"),
    kq_gmath<kq_math_vector3getsquaresize, __LINE__>("kq_math_vector3getsquaresize"),
    kq_gmath<kq_math_vector3getsize, __LINE__>("kq_math_vector3getsize"),
    kq_gmath<kq_math_vector3add, __LINE__>("kq_math_vector3add"),
    kq_gmath<kq_math_vector3sub, __LINE__>("kq_math_vector3sub"),
    kq_gmath<kq_math_vector3mul, __LINE__>("kq_math_vector3mul"),
    kq_gmath<kq_math_vector3div, __LINE__>("kq_math_vector3div"),
    kq_gmath<kq_math_vector3addvector, __LINE__>("kq_math_vector3addvector"),
    kq_gmath<kq_math_vector3subvector, __LINE__>("kq_math_vector3subvector"),
    kq_gmath<kq_math_vector3mulvector, __LINE__>("kq_math_vector3mulvector"),
    kq_gmath<kq_math_vector3divvector, __LINE__>("kq_math_vector3divvector"),
    kq_gmath<kq_math_vector3getvectordistance, __LINE__>("kq_math_vector3getvectordistance"),
    kq_gmath<kq_math_vector3getvectorsquareddistance, __LINE__>("kq_math_vector3getvectorsquareddistance"),
    kq_gmath<kq_math_vector4new, __LINE__>("kq_math_vector4new"),
    kq_gmath<kq_math_vector4free, __LINE__>("kq_math_vector4free"),
    kq_gmath<kq_math_vector4copy, __LINE__>("kq_math_vector4copy"),
    kq_gmath<kq_math_vector4getx, __LINE__>("kq_math_vector4getx"),
    kq_gmath<kq_math_vector4setx, __LINE__>("kq_math_vector4setx"),
    kq_gmath<kq_math_vector4gety, __LINE__>("kq_math_vector4gety"),
    kq_gmath<kq_math_vector4sety, __LINE__>("kq_math_vector4sety"),
    kq_gmath<kq_math_vector4getz, __LINE__>("kq_math_vector4getz"),
    kq_gmath<kq_math_vector4setz, __LINE__>("kq_math_vector4setz"),
    kq_gmath<kq_math_vector4getw, __LINE__>("kq_math_vector4getw"),
    kq_gmath<kq_math_vector4setw, __LINE__>("kq_math_vector4setw"),
    kq_gmath<kq_math_vector4get, __LINE__, kq_gmath_inout>("kq_math_vector4get"),
    kq_gmath<kq_math_vector4set, __LINE__>("kq_math_vector4set"),
    kq_gmath<kq_math_vector4normalize, __LINE__>("kq_math_vector4normalize"),
    kq_gmath<kq_math_vector4getsquaresize, __LINE__>("kq_math_vector4getsquaresize"),
    kq_gmath<kq_math_vector4getsize, __LINE__>("kq_math_vector4getsize"),
    kq_gmath<kq_math_vector4add, __LINE__>("kq_math_vector4add"),
    kq_gmath<kq_math_vector4sub, __LINE__>("kq_math_vector4sub"),
    kq_gmath<kq_math_vector4mul, __LINE__>("kq_math_vector4mul"),
    kq_gmath<kq_math_vector4div, __LINE__>("kq_math_vector4div"),
    kq_gmath<kq_math_vector4addvector, __LINE__>("kq_math_vector4addvector"),
    kq_gmath<kq_math_vector4subvector, __LINE__>("kq_math_vector4subvector"),
    kq_gmath<kq_math_vector4mulvector, __LINE__>("kq_math_vector4mulvector"),
    kq_gmath<kq_math_vector4divvector, __LINE__>("kq_math_vector4divvector"),
    kq_gmath<kq_math_vector4getvectordistance, __LINE__>("kq_math_vector4getvectordistance"),
    kq_gmath<kq_math_vector4getvectorsquareddistance, __LINE__>("kq_math_vector4getvectorsquareddistance"),
    kq_gmath<kq_math_transformnew, __LINE__>("kq_math_transformnew"),
    kq_gmath<kq_math_transformfree, __LINE__>("kq_math_transformfree"),
    kq_gmath<kq_math_transformcopy, __LINE__>("kq_math_transformcopy"),
    kq_gmath<kq_math_transformgetvector3, __LINE__>("kq_math_transformgetvector3"),
    kq_gmath<kq_math_transformsetvector3, __LINE__>("kq_math_transformsetvector3"),
    kq_gmath<kq_math_transformgetmatrix, __LINE__>("kq_math_transformgetmatrix"),
    kq_gmath<kq_math_transformsetmatrix, __LINE__>("kq_math_transformsetmatrix"),
    kq_gmath<kq_math_ivector2new, __LINE__>("kq_math_ivector2new"),
    kq_gmath<kq_math_ivector2free, __LINE__>("kq_math_ivector2free"),
    kq_gmath<kq_math_ivector2copy, __LINE__>("kq_math_ivector2copy"),
    kq_gmath<kq_math_ivector2getx, __LINE__>("kq_math_ivector2getx"),
    kq_gmath<kq_math_ivector2setx, __LINE__>("kq_math_ivector2setx"),
    kq_gmath<kq_math_ivector2gety, __LINE__>("kq_math_ivector2gety"),
    kq_gmath<kq_math_ivector2sety, __LINE__>("kq_math_ivector2sety"),
    kq_gmath<kq_math_ivector2get, __LINE__, kq_gmath_inout>("kq_math_ivector2get"),
    kq_gmath<kq_math_ivector2set, __LINE__>("kq_math_ivector2set"),
    kq_gmath<kq_math_ivector2normalize, __LINE__>("kq_math_ivector2normalize"),
    kq_gmath<kq_math_ivector2getsquaresize, __LINE__>("kq_math_ivector2getsquaresize"),
    kq_gmath<kq_math_ivector2getsize, __LINE__>("kq_math_ivector2getsize"),
    kq_gmath<kq_math_ivector2add, __LINE__>("kq_math_ivector2add"),
    kq_gmath<kq_math_ivector2sub, __LINE__>("kq_math_ivector2sub"),
    kq_gmath<kq_math_ivector2mul, __LINE__>("kq_math_ivector2mul"),
    kq_gmath<kq_math_ivector2div, __LINE__>("kq_math_ivector2div"),
    kq_gmath<kq_math_ivector2leftshift, __LINE__>("kq_math_ivector2leftshift"),
    kq_gmath<kq_math_ivector2rightshift, __LINE__>("kq_math_ivector2rightshift"),
    kq_gmath<kq_math_ivector2addvector, __LINE__>("kq_math_ivector2addvector"),
    kq_gmath<kq_math_ivector2subvector, __LINE__>("kq_math_ivector2subvector"),
    kq_gmath<kq_math_ivector2mulvector, __LINE__>("kq_math_ivector2mulvector"),
    kq_gmath<kq_math_ivector2divvector, __LINE__>("kq_math_ivector2divvector"),
    kq_gmath<kq_math_ivector2getvectordistance, __LINE__>("kq_math_ivector2getvectordistance"),
    kq_gmath<kq_math_ivector2getivectorsquareddistance, __LINE__>("kq_math_ivector2getivectorsquareddistance"),
    kq_gmath<kq_math_ivector3new, __LINE__>("kq_math_ivector3new"),
    kq_gmath<kq_math_ivector3free, __LINE__>("kq_math_ivector3free"),
    kq_gmath<kq_math_ivector3copy, __LINE__>("kq_math_ivector3copy"),
    kq_gmath<kq_math_ivector3getx, __LINE__>("kq_math_ivector3getx"),
    kq_gmath<kq_math_ivector3setx, __LINE__>("kq_math_ivector3setx"),
    kq_gmath<kq_math_ivector3gety, __LINE__>("kq_math_ivector3gety"),
    kq_gmath<kq_math_ivector3sety, __LINE__>("kq_math_ivector3sety"),
    kq_gmath<kq_math_ivector3getz, __LINE__>("kq_math_ivector3getz"),
    kq_gmath<kq_math_ivector3setz, __LINE__>("kq_math_ivector3setz"),
    kq_gmath<kq_math_ivector3get, __LINE__, kq_gmath_inout>("kq_math_ivector3get"),
    kq_gmath<kq_math_ivector3set, __LINE__>("kq_math_ivector3set"),
    kq_gmath<kq_math_ivector3normalize, __LINE__>("kq_math_ivector3normalize"),
    kq_gmath<kq_math_ivector3getsquaresize, __LINE__>("kq_math_ivector3getsquaresize"),
    kq_gmath<kq_math_ivector3getsize, __LINE__>("kq_math_ivector3getsize"),
    kq_gmath<kq_math_ivector3add, __LINE__>("kq_math_ivector3add"),
    kq_gmath<kq_math_ivector3sub, __LINE__>("kq_math_ivector3sub"),
    kq_gmath<kq_math_ivector3mul, __LINE__>("kq_math_ivector3mul"),
    kq_gmath<kq_math_ivector3div, __LINE__>("kq_math_ivector3div"),
    kq_gmath<kq_math_ivector3leftshift, __LINE__>("kq_math_ivector3leftshift"),
    kq_gmath<kq_math_ivector3rightshift, __LINE__>("kq_math_ivector3rightshift"),
    kq_gmath<kq_math_ivector3addvector, __LINE__>("kq_math_ivector3addvector"),
    kq_gmath<kq_math_ivector3subvector, __LINE__>("kq_math_ivector3subvector"),
    kq_gmath<kq_math_ivector3mulvector, __LINE__>("kq_math_ivector3mulvector"),
    kq_gmath<kq_math_ivector3divvector, __LINE__>("kq_math_ivector3divvector"),
    kq_gmath<kq_math_ivector3getivectordistance, __LINE__>("kq_math_ivector3getivectordistance"),
    kq_gmath<kq_math_ivector3getivectorsquareddistance, __LINE__>("kq_math_ivector3getivectorsquareddistance"),
    kq_gmath<kq_math_ivector4new, __LINE__>("kq_math_ivector4new"),
    kq_gmath<kq_math_ivector4free, __LINE__>("kq_math_ivector4free"),
    kq_gmath<kq_math_ivector4copy, __LINE__>("kq_math_ivector4copy"),
    kq_gmath<kq_math_ivector4getx, __LINE__>("kq_math_ivector4getx"),
    kq_gmath<kq_math_ivector4setx, __LINE__>("kq_math_ivector4setx"),
    kq_gmath<kq_math_ivector4gety, __LINE__>("kq_math_ivector4gety"),
    kq_gmath<kq_math_ivector4sety, __LINE__>("kq_math_ivector4sety"),
    kq_gmath<kq_math_ivector4getz, __LINE__>("kq_math_ivector4getz"),
    kq_gmath<kq_math_ivector4setz, __LINE__>("kq_math_ivector4setz"),
    kq_gmath<kq_math_ivector4getw, __LINE__>("kq_math_ivector4getw"),
    kq_gmath<kq_math_ivector4setw, __LINE__>("kq_math_ivector4setw"),
    kq_gmath<kq_math_ivector4get, __LINE__, kq_gmath_inout>("kq_math_ivector4get"),
    kq_gmath<kq_math_ivector4set, __LINE__>("kq_math_ivector4set"),
    kq_gmath<kq_math_ivector4normalize, __LINE__>("kq_math_ivector4normalize"),
    kq_gmath<kq_math_ivector4getsquaresize, __LINE__>("kq_math_ivector4getsquaresize"),
    kq_gmath<kq_math_ivector4getsize, __LINE__>("kq_math_ivector4getsize"),
    kq_gmath<kq_math_ivector4add, __LINE__>("kq_math_ivector4add"),
    kq_gmath<kq_math_ivector4sub, __LINE__>("kq_math_ivector4sub"),
    kq_gmath<kq_math_ivector4mul, __LINE__>("kq_math_ivector4mul"),
    kq_gmath<kq_math_ivector4div, __LINE__>("kq_math_ivector4div"),
    kq_gmath<kq_math_ivector4leftshift, __LINE__>("kq_math_ivector4leftshift"),
    kq_gmath<kq_math_ivector4rightshift, __LINE__>("kq_math_ivector4rightshift"),
    kq_gmath<kq_math_ivector4addvector, __LINE__>("kq_math_ivector4addvector"),
    kq_gmath<kq_math_ivector4subvector, __LINE__>("kq_math_ivector4subvector"),
    kq_gmath<kq_math_ivector4mulvector, __LINE__>("kq_math_ivector4mulvector"),
    kq_gmath<kq_math_ivector4divvector, __LINE__>("kq_math_ivector4divvector"),
    kq_gmath<kq_math_ivector4getivectordistance, __LINE__>("kq_math_ivector4getivectordistance"),
    kq_gmath<kq_math_ivector4getivectorsquareddistance, __LINE__>("kq_math_ivector4getivectorsquareddistance"),
    kq_gmath<kq_math_getargument, __LINE__>("kq_math_getargument"),
    kq_gmath<kq_math_getangdelta, __LINE__>("kq_math_getangdelta"),
    kq_gmath<kq_math_vectortoangle, __LINE__>("kq_math_vectortoangle"),
    kq_gmath<kq_math_normaltoangle, __LINE__>("kq_math_normaltoangle"),
    kq_gmath<kq_math_getangletovector, __LINE__>("kq_math_getangletovector"),
    kq_gmath<kq_math_normalizevector, __LINE__, kq_gmath_inout>("kq_math_normalizevector"),
    kq_gmath<kq_math_getvectorsquaresize, __LINE__>("kq_math_getvectorsquaresize"),
    kq_gmath<kq_math_getvectorsize, __LINE__>("kq_math_getvectorsize"),
    kq_gmath<kq_math_rotatepoint3d, __LINE__>("kq_math_rotatepoint3d"),
    kq_zov_bindwords("kq_math_getspline", kq_bind_thunk<kq_math_sourcename, kq_gmath_getspline<__LINE__>>,
                     kq_gmath_getsplinewords),
    kq_gmath<kq_math_getgravity, __LINE__, kq_gmath_inout>("kq_math_getgravity"),
    kq_gmath<kq_math_getrebound, __LINE__, kq_gmath_inout>("kq_math_getrebound"),
    kq_gmath<kq_math_facerefmap, __LINE__>("kq_math_facerefmap"),
    kq_gmath<kq_math_getdistpoint, __LINE__>("kq_math_getdistpoint"),
    kq_gmath<kq_math_getdistpointline, __LINE__>("kq_math_getdistpointline"),
    kq_gmath<kq_math_getdistpointsegment, __LINE__>("kq_math_getdistpointsegment"),
    kq_gmath<kq_math_getdistpointplane, __LINE__>("kq_math_getdistpointplane"),
    kq_gmath<kq_math_getdistline, __LINE__>("kq_math_getdistline"),
    kq_gmath<kq_math_getdistsegment, __LINE__>("kq_math_getdistsegment"),
    kq_gmath<kq_math_projectpointtocamera3d, __LINE__, kq_gmath_inout>("kq_math_projectpointtocamera3d"),
    kq_gmath<kq_math_projectpointtocamera2d, __LINE__, kq_gmath_inout>("kq_math_projectpointtocamera2d"),
    kq_gmath<kq_math_projectpointtosegment, __LINE__, kq_gmath_inout>("kq_math_projectpointtosegment"),
    kq_gmath<kq_math_projectpointtoplane, __LINE__, kq_gmath_inout>("kq_math_projectpointtoplane"),
    kq_gmath<kq_math_projectlinetoline, __LINE__, kq_gmath_inout>("kq_math_projectlinetoline"),
    kq_gmath<kq_math_projectsegmenttosegment, __LINE__, kq_gmath_inout>("kq_math_projectsegmenttosegment"),
    kq_gmath<kq_math_projectlinetoplane, __LINE__, kq_gmath_inout>("kq_math_projectlinetoplane"),
    kq_gmath<kq_math_projectsegmenttoplane, __LINE__, kq_gmath_inout>("kq_math_projectsegmenttoplane"),
    kq_gmath<kq_math_getcrossproduct, __LINE__, kq_gmath_inout>("kq_math_getcrossproduct"),
    kq_gmath<kq_math_getscalarproduct, __LINE__>("kq_math_getscalarproduct"),
};
// Computed from the array, so it cannot disagree with the rows. The cast turns the size_t quotient
// into the int used for counts here. The division works only on the array's own name: on the
// pointer that kq_math_getbinding returns, sizeof would give the size of a pointer, so that
// function hands out the count as well.
constexpr int kq_math_nbbinding = static_cast<int>(sizeof kq_math_binding / sizeof kq_math_binding[0]);
// Pins the number of script functions, so a row added or lost stops the build here.
// kq_math_declaration is held to the same number below: a new function takes a row, a declaration
// at the same place in the list, and both asserts raised to 289. Only counts are compared; two
// rows swapped or a wrong mark would still compile.
static_assert(kq_math_nbbinding == 288);

// Offers the table under the name tolvenarkq.kq_math and returns the answer of kq_bind_import
// unchanged. It is the module's import callback, and a script reaches it as well, through the
// table's first row and kq_gmath_ginstall. No other function of this module has to be called
// before it.
int kq_math_ginstall()
{
    // The size goes by address, since reading an undefined weak int would follow a null pointer;
    // the bytes are an array and so go as an address already. The row count goes beside the table
    // because the table has no end marker.
    return kq_bind_import("tolvenarkq.kq_math", kq_math_binding, kq_math_nbbinding, kq_math_zhz, &kq_math_zhzsize);
}

// Gives the table to code that wants to walk it without importing. The rows are const, live for
// the whole run and are not to be freed. Row i belongs to declaration i of the written header,
// counted from 0, because both lists keep one order: row 0 is kq_math_ginstall in both, and row
// 287 is kq_math_getscalarproduct.
const kq_tzovbinding *kq_math_getbinding(int *count)
{
    // A caller that does not want the number may pass null. Otherwise 288 is stored, and a walk
    // has to stop there: the last row is an ordinary one with no sentinel after it.
    if (count != nullptr)
        *count = kq_math_nbbinding;
    // The array turns into a pointer to its first row; nothing is copied.
    return kq_math_binding;
}

namespace {

// The script header as the module's documentation writes it: references as
// "rint" and "rfloat", handles by their record types.
constexpr const char *kq_math_type[] = {"kq_tzov",     "kq_tmatrix",    "kq_tquatern",  "kq_tmatrix4",
                                        "kq_tvector2", "kq_tvector3",   "kq_tvector4",  "kq_ttransform",
                                        "kq_tivector2", "kq_tivector3", "kq_tivector4", "kq_tmath"};
// An entry is a comma-separated list: the result type, the function name, then a type and a name
// for each parameter, with nothing standing for no parameters, as in kq_math_matrixnew. The
// compiler joins neighbouring literals that have no comma between them, so a long entry such as
// kq_math_facerefmap may cover several source lines. Each broken piece keeps its comma inside the
// quotes; without it, the last field of one line and the first of the next would melt into one.
// References are written rint or rfloat, and a handle by its record type.
constexpr const char *kq_math_declaration[] = {
    "int,kq_math_ginstall,kq_tzov,ptr_tzov",
    "int,kq_math_getarctan,float,delta",
    "int,kq_math_getarctan2,float,y,float,x",
    "float,kq_math_getfcos,int,ang",
    "float,kq_math_getfsin,int,ang",
    "float,kq_math_getftan,int,angle",
    "int,kq_math_getarccos,float,value",
    "int,kq_math_getarcsin,float,value",
    "float,kq_math_fastmodulo,float,value,float,modulo",
    "float,kq_math_fastsqrt,float,value",
    "int,kq_math_isqrt,int,value",
    "float,kq_math_fabsolute,float,val",
    "int,kq_math_iabsolute,int,val",
    "int,kq_math_round,float,value",
    "int,kq_math_clamp,int,value,int,min,int,max",
    "float,kq_math_fclamp,float,value,float,min,float,max",
    "float,kq_math_angtodeg,int,ang",
    "int,kq_math_degtoang,float,deg",
    "float,kq_math_angtorad,int,ang",
    "int,kq_math_radtoang,float,rad",
    "float,kq_math_degtorad,float,deg",
    "float,kq_math_radtodeg,float,rad",
    "int,kq_math_convertanimationtofps,int,speed",
    "int,kq_math_convertfpstoanimation,int,fps",
    "int,kq_math_fitpos,float,posx,float,posy,float,posz,int,angx,int,angy,int,angz,float,radius,rfloat,x,rfloat,y,"
    "rfloat,z",
    "int,kq_math_prepinterpolang,rint,ang_1,rint,ang_2",
    "int,kq_math_convert2d,rfloat,x,rfloat,y,rfloat,z",
    "int,kq_math_invertconvert2d,rfloat,x,rfloat,y,float,z",
    "int,kq_math_invertcamera2d,float,posx,float,posy,float,posz,int,angx,int,angy,int,angz,rfloat,x,rfloat,y,"
    "rfloat,z",
    "int,kq_math_powermod,int,value,int,power,int,modulus",
    "kq_tmatrix,kq_math_matrixnew,nothing",
    "int,kq_math_matrixsetidentity,kq_tmatrix,ptr_tmatrix",
    "int,kq_math_matrixfree,kq_tmatrix,ptr_tmatrix",
    "float,kq_math_matrixgetcell,kq_tmatrix,ptr_tmatrix,int,index",
    "int,kq_math_matrixsetcell,kq_tmatrix,ptr_tmatrix,int,index,float,value",
    "int,kq_math_matrixcopy,kq_tmatrix,ptr_tmatrixsrc,kq_tmatrix,ptr_tmatrixdst",
    "int,kq_math_matrixrotatex,kq_tmatrix,ptr_tmatrix,kq_tmatrix,dst_tmatrix,int,ang",
    "int,kq_math_matrixrotatey,kq_tmatrix,ptr_tmatrix,kq_tmatrix,dst_tmatrix,int,ang",
    "int,kq_math_matrixrotatez,kq_tmatrix,ptr_tmatrix,kq_tmatrix,dst_tmatrix,int,ang",
    "int,kq_math_angletomatrixxzy,kq_tmatrix,ptr_tmatrix,int,angx,int,angy,int,angz",
    "int,kq_math_angletomatrixyzx,kq_tmatrix,ptr_tmatrix,int,angx,int,angy,int,angz",
    "int,kq_math_angletomatrixzxy,kq_tmatrix,ptr_tmatrix,int,angx,int,angy,int,angz",
    "int,kq_math_matrixtoanglexzy,kq_tmatrix,ptr_tmatrix,rint,angx,rint,angy,rint,angz",
    "int,kq_math_matrixtoangleyzx,kq_tmatrix,ptr_tmatrix,rint,angx,rint,angy,rint,angz",
    "int,kq_math_matrixtoanglezxy,kq_tmatrix,ptr_tmatrix,rint,angx,rint,angy,rint,angz",
    "int,kq_math_matrixsetscale,kq_tmatrix,ptr_tmatrix,float,scalex,float,scaley,float,scalez",
    "int,kq_math_matrixmul,kq_tmatrix,ptr_tmatrix1,kq_tmatrix,ptr_tmatrix2,kq_tmatrix,ptr_tmatrix",
    "int,kq_math_matrixtranspos,kq_tmatrix,ptr_tmatrix",
    "int,kq_math_matrixinvert,kq_tmatrix,ptr_tmatrix",
    "int,kq_math_matrixnormalize,kq_tmatrix,ptr_tmatrix",
    "int,kq_math_matrixinterpol,kq_tmatrix,ptr_tmatrix1,kq_tmatrix,ptr_tmatrix2,kq_tmatrix,ptr_tmatrix,float,factor",
    "int,kq_math_matrixtransform2d,kq_tmatrix,ptr_tmatrix,float,sx,float,sy,float,sz,rfloat,x,rfloat,y,rfloat,z,"
    "rfloat,w",
    "int,kq_math_matrixtransform3d,kq_tmatrix,ptr_tmatrix,float,sx,float,sy,float,sz,rfloat,x,rfloat,y,rfloat,z",
    "int,kq_math_convert3dtoscreen2d,float,posx,float,posy,float,posz,kq_tmatrix,ptr_tmatrix,rfloat,x,rfloat,y,"
    "rfloat,z",
    "kq_tquatern,kq_math_quaternnew,nothing",
    "int,kq_math_quaternfree,kq_tquatern,ptr_tquatern",
    "int,kq_math_quaterncopy,kq_tquatern,src_tquatern,kq_tquatern,dst_tquatern",
    "int,kq_math_quaterngetpos,kq_tquatern,ptr_tquatern,rfloat,posx,rfloat,posy,rfloat,posz",
    "int,kq_math_quaternsetpos,kq_tquatern,ptr_tquatern,float,posx,float,posy,float,posz",
    "int,kq_math_quaterngetang,kq_tquatern,ptr_tquatern,rfloat,angx,rfloat,angy,rfloat,angz,rfloat,angw",
    "int,kq_math_quaternsetang,kq_tquatern,ptr_tquatern,float,angx,float,angy,float,angz,float,angw",
    "int,kq_math_quaternmul,kq_tquatern,ptr_tquatern1,kq_tquatern,ptr_tquatern2,kq_tquatern,ptr_tquatern",
    "int,kq_math_quaterninvert,kq_tquatern,ptr_tquatern",
    "int,kq_math_quaterninterpol,kq_tquatern,ptr_tquatern_1,kq_tquatern,ptr_tquatern_2,kq_tquatern,ptr_tquatern,"
    "float,interpol",
    "int,kq_math_quaterninterpolposang,kq_tquatern,ptr_tquatern_1,kq_tquatern,ptr_tquatern_2,kq_tquatern,"
    "ptr_tquatern,float,interpol",
    "int,kq_math_quaternnormalize,kq_tquatern,ptr_tquatern",
    "int,kq_math_quaterntomatrix,kq_tquatern,ptr_tquatern,kq_tmatrix,ptr_tmatrix",
    "int,kq_math_matrixtoquatern,kq_tmatrix,ptr_tmatrix,kq_tquatern,ptr_tquatern",
    "int,kq_math_angletoquatern,kq_tquatern,ptr_tquatern,int,angx,int,angy,int,angz",
    "int,kq_math_quaterntoangle,kq_tquatern,ptr_tquatern,rint,angx,rint,angy,rint,angz",
    "int,kq_math_vectortoquatern,kq_tquatern,ptr_tquatern,float,vectx,float,vecty,float,vectz,int,angw",
    "int,kq_math_quaterntovector,kq_tquatern,ptr_tquatern,rfloat,vectx,rfloat,vecty,rfloat,vectz,rint,angw",
    "kq_tmatrix4,kq_math_matrix4new,nothing",
    "int,kq_math_matrix4setidentity,kq_tmatrix4,ptr_tmatrix4",
    "int,kq_math_matrix4free,kq_tmatrix4,ptr_tmatrix4",
    "float,kq_math_matrix4getcell,kq_tmatrix4,ptr_tmatrix4,int,index",
    "int,kq_math_matrix4setcell,kq_tmatrix4,ptr_tmatrix4,int,index,float,value",
    "int,kq_math_matrix4copy,kq_tmatrix4,ptr_tmatrix4src,kq_tmatrix4,ptr_tmatrix4dst",
    "int,kq_math_matrix4rotatex,kq_tmatrix4,ptr_tmatrix4,kq_tmatrix4,dst_tmatrix4,int,ang",
    "int,kq_math_matrix4rotatey,kq_tmatrix4,ptr_tmatrix4,kq_tmatrix4,dst_tmatrix4,int,ang",
    "int,kq_math_matrix4rotatez,kq_tmatrix4,ptr_tmatrix4,kq_tmatrix4,dst_tmatrix4,int,ang",
    "int,kq_math_translatematrix4,kq_tmatrix4,ptr_tmatrix4,kq_tmatrix4,dst_tmatrix4,float,posx,float,posy,float,posz",
    "int,kq_math_setmatrix4pos,kq_tmatrix4,ptr_tmatrix4,float,posx,float,posy,float,posz",
    "int,kq_math_getmatrix4pos,kq_tmatrix4,ptr_tmatrix4,rfloat,posx,rfloat,posy,rfloat,posz",
    "int,kq_math_angletomatrix4xzy,kq_tmatrix4,ptr_tmatrix4,int,angx,int,angy,int,angz",
    "int,kq_math_angletomatrix4yzx,kq_tmatrix4,ptr_tmatrix4,int,angx,int,angy,int,angz",
    "int,kq_math_angletomatrix4zxy,kq_tmatrix4,ptr_tmatrix4,int,angx,int,angy,int,angz",
    "int,kq_math_matrix4toanglexzy,kq_tmatrix4,ptr_tmatrix4,rint,angx,rint,angy,rint,angz",
    "int,kq_math_matrix4toangleyzx,kq_tmatrix4,ptr_tmatrix4,rint,angx,rint,angy,rint,angz",
    "int,kq_math_matrix4toanglezxy,kq_tmatrix4,ptr_tmatrix4,rint,angx,rint,angy,rint,angz",
    "int,kq_math_matrix4setscale,kq_tmatrix4,ptr_tmatrix4,float,scalex,float,scaley,float,scalez",
    "int,kq_math_matrix4mul,kq_tmatrix4,ptr_tmatrix4_1,kq_tmatrix4,ptr_tmatrix4_2,kq_tmatrix4,ptr_tmatrix4",
    "int,kq_math_matrix4transpos,kq_tmatrix4,ptr_tmatrix4",
    "int,kq_math_matrix4invert,kq_tmatrix4,ptr_tmatrix4",
    "int,kq_math_matrix4normalize,kq_tmatrix4,ptr_tmatrix4",
    "int,kq_math_matrix4interpol,kq_tmatrix4,ptr_tmatrix4_1,kq_tmatrix4,ptr_tmatrix4_2,kq_tmatrix4,ptr_tmatrix4,"
    "float,factor",
    "int,kq_math_matrix4transform2d,kq_tmatrix4,ptr_tmatrix4,float,sx,float,sy,float,sz,rfloat,x,rfloat,y,rfloat,z,"
    "rfloat,w",
    "int,kq_math_matrix4transform3d,kq_tmatrix4,ptr_tmatrix4,float,sx,float,sy,float,sz,rfloat,x,rfloat,y,rfloat,z",
    "int,kq_math_quaterntomatrix4,kq_tquatern,ptr_tquatern,kq_tmatrix4,ptr_tmatrix4",
    "int,kq_math_matrix4toquatern,kq_tmatrix4,ptr_tmatrix4,kq_tquatern,ptr_tquatern",
    "int,kq_math_matrix4tomatrix,kq_tmatrix4,ptr_tmatrix4,rfloat,posx,rfloat,posy,rfloat,posz,kq_tmatrix,ptr_tmatrix",
    "int,kq_math_matrixtomatrix4,float,posx,float,posy,float,posz,kq_tmatrix,ptr_tmatrix,kq_tmatrix4,ptr_tmatrix4",
    "kq_tvector2,kq_math_vector2new,nothing",
    "int,kq_math_vector2free,kq_tvector2,ptr_tvector2",
    "int,kq_math_vector2copy,kq_tvector2,dst_tvector2,kq_tvector2,src_tvector2",
    "float,kq_math_vector2getx,kq_tvector2,ptr_tvector2",
    "int,kq_math_vector2setx,kq_tvector2,ptr_tvector2,float,x",
    "float,kq_math_vector2gety,kq_tvector2,ptr_tvector2",
    "int,kq_math_vector2sety,kq_tvector2,ptr_tvector2,float,y",
    "int,kq_math_vector2get,kq_tvector2,ptr_tvector2,rfloat,x,rfloat,y",
    "int,kq_math_vector2set,kq_tvector2,ptr_tvector2,float,x,float,y",
    "int,kq_math_vector2normalize,kq_tvector2,ptr_tvector2",
    "float,kq_math_vector2getsquaresize,kq_tvector2,ptr_tvector2",
    "float,kq_math_vector2getsize,kq_tvector2,ptr_tvector2",
    "int,kq_math_vector2add,kq_tvector2,ptr_tvector2,float,value",
    "int,kq_math_vector2sub,kq_tvector2,ptr_tvector2,float,value",
    "int,kq_math_vector2mul,kq_tvector2,ptr_tvector2,float,value",
    "int,kq_math_vector2div,kq_tvector2,ptr_tvector2,float,value",
    "int,kq_math_vector2addvector,kq_tvector2,dst_tvector2,kq_tvector2,src_tvector2",
    "int,kq_math_vector2subvector,kq_tvector2,dst_tvector2,kq_tvector2,src_tvector2",
    "int,kq_math_vector2mulvector,kq_tvector2,dst_tvector2,kq_tvector2,src_tvector2",
    "int,kq_math_vector2divvector,kq_tvector2,dst_tvector2,kq_tvector2,src_tvector2",
    "float,kq_math_vector2getvectordistance,kq_tvector2,dst_tvector2,kq_tvector2,src_tvector2",
    "float,kq_math_vector2getvectorsquareddistance,kq_tvector2,dst_tvector2,kq_tvector2,src_tvector2",
    "kq_tvector3,kq_math_vector3new,nothing",
    "int,kq_math_vector3free,kq_tvector3,ptr_tvector3",
    "int,kq_math_vector3copy,kq_tvector3,dst_tvector3,kq_tvector3,src_tvector3",
    "float,kq_math_vector3getx,kq_tvector3,ptr_tvector3",
    "int,kq_math_vector3setx,kq_tvector3,ptr_tvector3,float,x",
    "float,kq_math_vector3gety,kq_tvector3,ptr_tvector3",
    "int,kq_math_vector3sety,kq_tvector3,ptr_tvector3,float,y",
    "float,kq_math_vector3getz,kq_tvector3,ptr_tvector3",
    "int,kq_math_vector3setz,kq_tvector3,ptr_tvector3,float,z",
    "int,kq_math_vector3get,kq_tvector3,ptr_tvector3,rfloat,x,rfloat,y,rfloat,z",
    "int,kq_math_vector3set,kq_tvector3,ptr_tvector3,float,x,float,y,float,z",
    "int,kq_math_vector3normalize,kq_tvector3,ptr_tvector3",
    "float,kq_math_vector3getsquaresize,kq_tvector3,ptr_tvector3",
    "float,kq_math_vector3getsize,kq_tvector3,ptr_tvector3",
    "int,kq_math_vector3add,kq_tvector3,ptr_tvector3,float,value",
    "int,kq_math_vector3sub,kq_tvector3,ptr_tvector3,float,value",
    "int,kq_math_vector3mul,kq_tvector3,ptr_tvector3,float,value",
    "int,kq_math_vector3div,kq_tvector3,ptr_tvector3,float,value",
    "int,kq_math_vector3addvector,kq_tvector3,dst_tvector3,kq_tvector3,src_tvector3",
    "int,kq_math_vector3subvector,kq_tvector3,dst_tvector3,kq_tvector3,src_tvector3",
    "int,kq_math_vector3mulvector,kq_tvector3,dst_tvector3,kq_tvector3,src_tvector3",
    "int,kq_math_vector3divvector,kq_tvector3,dst_tvector3,kq_tvector3,src_tvector3",
    "float,kq_math_vector3getvectordistance,kq_tvector3,dst_tvector3,kq_tvector3,src_tvector3",
    "float,kq_math_vector3getvectorsquareddistance,kq_tvector3,dst_tvector3,kq_tvector3,src_tvector3",
    "kq_tvector4,kq_math_vector4new,nothing",
    "int,kq_math_vector4free,kq_tvector4,ptr_tvector4",
    "int,kq_math_vector4copy,kq_tvector4,dst_tvector4,kq_tvector4,src_tvector4",
    "float,kq_math_vector4getx,kq_tvector4,ptr_tvector4",
    "int,kq_math_vector4setx,kq_tvector4,ptr_tvector4,float,x",
    "float,kq_math_vector4gety,kq_tvector4,ptr_tvector4",
    "int,kq_math_vector4sety,kq_tvector4,ptr_tvector4,float,y",
    "float,kq_math_vector4getz,kq_tvector4,ptr_tvector4",
    "int,kq_math_vector4setz,kq_tvector4,ptr_tvector4,float,z",
    "float,kq_math_vector4getw,kq_tvector4,ptr_tvector4",
    "int,kq_math_vector4setw,kq_tvector4,ptr_tvector4,float,w",
    "int,kq_math_vector4get,kq_tvector4,ptr_tvector4,rfloat,x,rfloat,y,rfloat,z,rfloat,w",
    "int,kq_math_vector4set,kq_tvector4,ptr_tvector4,float,x,float,y,float,z,float,w",
    "int,kq_math_vector4normalize,kq_tvector4,ptr_tvector4",
    "float,kq_math_vector4getsquaresize,kq_tvector4,ptr_tvector4",
    "float,kq_math_vector4getsize,kq_tvector4,ptr_tvector4",
    "int,kq_math_vector4add,kq_tvector4,ptr_tvector4,float,value",
    "int,kq_math_vector4sub,kq_tvector4,ptr_tvector4,float,value",
    "int,kq_math_vector4mul,kq_tvector4,ptr_tvector4,float,value",
    "int,kq_math_vector4div,kq_tvector4,ptr_tvector4,float,value",
    "int,kq_math_vector4addvector,kq_tvector4,dst_tvector4,kq_tvector4,src_tvector4",
    "int,kq_math_vector4subvector,kq_tvector4,dst_tvector4,kq_tvector4,src_tvector4",
    "int,kq_math_vector4mulvector,kq_tvector4,dst_tvector4,kq_tvector4,src_tvector4",
    "int,kq_math_vector4divvector,kq_tvector4,dst_tvector4,kq_tvector4,src_tvector4",
    "float,kq_math_vector4getvectordistance,kq_tvector4,dst_tvector4,kq_tvector4,src_tvector4",
    "float,kq_math_vector4getvectorsquareddistance,kq_tvector4,dst_tvector4,kq_tvector4,src_tvector4",
    "kq_ttransform,kq_math_transformnew,nothing",
    "int,kq_math_transformfree,kq_ttransform,ptr_ttransform",
    "int,kq_math_transformcopy,kq_ttransform,dst_ttransform,kq_ttransform,src_ttransform",
    "kq_tvector3,kq_math_transformgetvector3,kq_ttransform,ptr_ttransform",
    "int,kq_math_transformsetvector3,kq_ttransform,ptr_ttransform,kq_tvector3,ptr_tvector3",
    "kq_tmatrix,kq_math_transformgetmatrix,kq_ttransform,ptr_ttransform",
    "int,kq_math_transformsetmatrix,kq_ttransform,ptr_ttransform,kq_tmatrix,ptr_tmatrix",
    "kq_tivector2,kq_math_ivector2new,nothing",
    "int,kq_math_ivector2free,kq_tivector2,ptr_tivector2",
    "int,kq_math_ivector2copy,kq_tivector2,dst_tivector2,kq_tivector2,src_tivector2",
    "int,kq_math_ivector2getx,kq_tivector2,ptr_tivector2",
    "int,kq_math_ivector2setx,kq_tivector2,ptr_tivector2,int,x",
    "int,kq_math_ivector2gety,kq_tivector2,ptr_tivector2",
    "int,kq_math_ivector2sety,kq_tivector2,ptr_tivector2,int,y",
    "int,kq_math_ivector2get,kq_tivector2,ptr_tivector2,rint,x,rint,y",
    "int,kq_math_ivector2set,kq_tivector2,ptr_tivector2,int,x,int,y",
    "int,kq_math_ivector2normalize,kq_tivector2,ptr_tivector2",
    "int,kq_math_ivector2getsquaresize,kq_tivector2,ptr_tivector2",
    "int,kq_math_ivector2getsize,kq_tivector2,ptr_tivector2",
    "int,kq_math_ivector2add,kq_tivector2,ptr_tivector2,int,value",
    "int,kq_math_ivector2sub,kq_tivector2,ptr_tivector2,int,value",
    "int,kq_math_ivector2mul,kq_tivector2,ptr_tivector2,int,value",
    "int,kq_math_ivector2div,kq_tivector2,ptr_tivector2,int,value",
    "int,kq_math_ivector2leftshift,kq_tivector2,ptr_tivector2,int,value",
    "int,kq_math_ivector2rightshift,kq_tivector2,ptr_tivector2,int,value",
    "int,kq_math_ivector2addvector,kq_tivector2,dst_tivector2,kq_tivector2,src_tivector2",
    "int,kq_math_ivector2subvector,kq_tivector2,dst_tivector2,kq_tivector2,src_tivector2",
    "int,kq_math_ivector2mulvector,kq_tivector2,dst_tivector2,kq_tivector2,src_tivector2",
    "int,kq_math_ivector2divvector,kq_tivector2,dst_tivector2,kq_tivector2,src_tivector2",
    "int,kq_math_ivector2getvectordistance,kq_tivector2,dst_tivector2,kq_tivector2,src_tivector2",
    "int,kq_math_ivector2getivectorsquareddistance,kq_tivector2,dst_tivector2,kq_tivector2,src_tivector2",
    "kq_tivector3,kq_math_ivector3new,nothing",
    "int,kq_math_ivector3free,kq_tivector3,ptr_tivector3",
    "int,kq_math_ivector3copy,kq_tivector3,dst_tivector3,kq_tivector3,src_tivector3",
    "int,kq_math_ivector3getx,kq_tivector3,ptr_tivector3",
    "int,kq_math_ivector3setx,kq_tivector3,ptr_tivector3,int,x",
    "int,kq_math_ivector3gety,kq_tivector3,ptr_tivector3",
    "int,kq_math_ivector3sety,kq_tivector3,ptr_tivector3,int,y",
    "int,kq_math_ivector3getz,kq_tivector3,ptr_tivector3",
    "int,kq_math_ivector3setz,kq_tivector3,ptr_tivector3,int,z",
    "int,kq_math_ivector3get,kq_tivector3,ptr_tivector3,rint,x,rint,y,rint,z",
    "int,kq_math_ivector3set,kq_tivector3,ptr_tivector3,int,x,int,y,int,z",
    "int,kq_math_ivector3normalize,kq_tivector3,ptr_tivector3",
    "int,kq_math_ivector3getsquaresize,kq_tivector3,ptr_tivector3",
    "int,kq_math_ivector3getsize,kq_tivector3,ptr_tivector3",
    "int,kq_math_ivector3add,kq_tivector3,ptr_tivector3,int,value",
    "int,kq_math_ivector3sub,kq_tivector3,ptr_tivector3,int,value",
    "int,kq_math_ivector3mul,kq_tivector3,ptr_tivector3,int,value",
    "int,kq_math_ivector3div,kq_tivector3,ptr_tivector3,int,value",
    "int,kq_math_ivector3leftshift,kq_tivector3,ptr_tivector3,int,value",
    "int,kq_math_ivector3rightshift,kq_tivector3,ptr_tivector3,int,value",
    "int,kq_math_ivector3addvector,kq_tivector3,dst_tivector3,kq_tivector3,src_tivector3",
    "int,kq_math_ivector3subvector,kq_tivector3,dst_tivector3,kq_tivector3,src_tivector3",
    "int,kq_math_ivector3mulvector,kq_tivector3,dst_tivector3,kq_tivector3,src_tivector3",
    "int,kq_math_ivector3divvector,kq_tivector3,dst_tivector3,kq_tivector3,src_tivector3",
    "int,kq_math_ivector3getivectordistance,kq_tivector3,dst_tivector3,kq_tivector3,src_tivector3",
    "int,kq_math_ivector3getivectorsquareddistance,kq_tivector3,dst_tivector3,kq_tivector3,src_tivector3",
    "kq_tivector4,kq_math_ivector4new,nothing",
    "int,kq_math_ivector4free,kq_tivector4,ptr_tivector4",
    "int,kq_math_ivector4copy,kq_tivector4,dst_tivector4,kq_tivector4,src_tivector4",
    "int,kq_math_ivector4getx,kq_tivector4,ptr_tivector4",
    "int,kq_math_ivector4setx,kq_tivector4,ptr_tivector4,int,x",
    "int,kq_math_ivector4gety,kq_tivector4,ptr_tivector4",
    "int,kq_math_ivector4sety,kq_tivector4,ptr_tivector4,int,y",
    "int,kq_math_ivector4getz,kq_tivector4,ptr_tivector4",
    "int,kq_math_ivector4setz,kq_tivector4,ptr_tivector4,int,z",
    "int,kq_math_ivector4getw,kq_tivector4,ptr_tivector4",
    "int,kq_math_ivector4setw,kq_tivector4,ptr_tivector4,int,w",
    "int,kq_math_ivector4get,kq_tivector4,ptr_tivector4,rint,x,rint,y,rint,z,rint,w",
    "int,kq_math_ivector4set,kq_tivector4,ptr_tivector4,int,x,int,y,int,z,int,w",
    "int,kq_math_ivector4normalize,kq_tivector4,ptr_tivector4",
    "int,kq_math_ivector4getsquaresize,kq_tivector4,ptr_tivector4",
    "int,kq_math_ivector4getsize,kq_tivector4,ptr_tivector4",
    "int,kq_math_ivector4add,kq_tivector4,ptr_tivector4,int,value",
    "int,kq_math_ivector4sub,kq_tivector4,ptr_tivector4,int,value",
    "int,kq_math_ivector4mul,kq_tivector4,ptr_tivector4,int,value",
    "int,kq_math_ivector4div,kq_tivector4,ptr_tivector4,int,value",
    "int,kq_math_ivector4leftshift,kq_tivector4,ptr_tivector4,int,value",
    "int,kq_math_ivector4rightshift,kq_tivector4,ptr_tivector4,int,value",
    "int,kq_math_ivector4addvector,kq_tivector4,dst_tivector4,kq_tivector4,src_tivector4",
    "int,kq_math_ivector4subvector,kq_tivector4,dst_tivector4,kq_tivector4,src_tivector4",
    "int,kq_math_ivector4mulvector,kq_tivector4,dst_tivector4,kq_tivector4,src_tivector4",
    "int,kq_math_ivector4divvector,kq_tivector4,dst_tivector4,kq_tivector4,src_tivector4",
    "int,kq_math_ivector4getivectordistance,kq_tivector4,dst_tivector4,kq_tivector4,src_tivector4",
    "int,kq_math_ivector4getivectorsquareddistance,kq_tivector4,dst_tivector4,kq_tivector4,src_tivector4",
    "int,kq_math_getargument,float,dx,float,dy",
    "int,kq_math_getangdelta,float,x0,float,y0,float,z0,float,x1,float,y1,float,z1,rint,angx,rint,angy",
    "int,kq_math_vectortoangle,float,camera_posx,float,camera_posy,float,camera_posz,float,target_posx,float,"
    "target_posy,float,target_posz,rint,angx,rint,angy",
    "int,kq_math_normaltoangle,float,normx,float,normy,float,normz,rint,angx,int,angy,rint,angz",
    "int,kq_math_getangletovector,int,angx,int,angy,rfloat,x,rfloat,y,rfloat,z",
    "int,kq_math_normalizevector,rfloat,vectx,rfloat,vecty,rfloat,vectz",
    "float,kq_math_getvectorsquaresize,float,x,float,y,float,z",
    "float,kq_math_getvectorsize,float,x,float,y,float,z",
    "int,kq_math_rotatepoint3d,float,xsrc,float,ysrc,float,zsrc,int,angx,int,angy,int,angz,rfloat,xdst,rfloat,ydst,"
    "rfloat,zdst",
    "int,kq_math_getspline,int,nbkey,rint,listkey,rfloat,listkeyval,int,nbframe,rfloat,splinedest",
    "float,kq_math_getgravity,float,startposition,float,startspeed,rint,count,float,gravity,int,timer",
    "int,kq_math_getrebound,rfloat,vectorx,rfloat,vectory,rfloat,vectorz,float,planex,float,planey,float,planez",
    "int,kq_math_facerefmap,float,posx,float,posy,float,posz,float,x0,float,y0,float,z0,float,x1,float,y1,float,z1,"
    "float,x2,float,y2,float,z2,rfloat,coordx0,rfloat,coordy0,rfloat,coordx1,rfloat,coordy1,rfloat,coordx2,rfloat,"
    "coordy2",
    "float,kq_math_getdistpoint,float,x1,float,y1,float,z1,float,x2,float,y2,float,z2",
    "float,kq_math_getdistpointline,float,x,float,y,float,z,float,x1,float,y1,float,z1,float,x2,float,y2,float,z2",
    "float,kq_math_getdistpointsegment,float,x,float,y,float,z,float,x1,float,y1,float,z1,float,x2,float,y2,float,z2",
    "float,kq_math_getdistpointplane,float,x,float,y,float,z,float,planeposx,float,planeposy,float,planeposz,float,"
    "planenormx,float,planenormy,float,planenormz",
    "float,kq_math_getdistline,float,srcx0,float,srcy0,float,srcz0,float,srcx1,float,srcy1,float,srcz1,float,dstx0,"
    "float,dsty0,float,dstz0,float,dstx1,float,dsty1,float,dstz1",
    "float,kq_math_getdistsegment,float,srcx0,float,srcy0,float,srcz0,float,srcx1,float,srcy1,float,srcz1,float,"
    "dstx0,float,dsty0,float,dstz0,float,dstx1,float,dsty1,float,dstz1",
    "int,kq_math_projectpointtocamera3d,float,posx,float,posy,float,posz,kq_tmatrix,ptr_tmatrix,rfloat,x,rfloat,y,"
    "rfloat,z",
    "int,kq_math_projectpointtocamera2d,float,posx,float,posy,float,posz,kq_tmatrix,ptr_tmatrix,rfloat,x,rfloat,y,"
    "rfloat,z",
    "float,kq_math_projectpointtosegment,rfloat,x,rfloat,y,rfloat,z,float,x1,float,y1,float,z1,float,x2,float,y2,"
    "float,z2",
    "int,kq_math_projectpointtoplane,rfloat,x,rfloat,y,rfloat,z,float,planeposx,float,planeposy,float,planeposz,"
    "float,planenormx,float,planenormy,float,planenormz",
    "int,kq_math_projectlinetoline,float,srcx0,float,srcy0,float,srcz0,rfloat,srcx1,rfloat,srcy1,rfloat,srcz1,"
    "float,dstx0,float,dsty0,float,dstz0,rfloat,dstx1,rfloat,dsty1,rfloat,dstz1",
    "int,kq_math_projectsegmenttosegment,float,srcx0,float,srcy0,float,srcz0,rfloat,srcx1,rfloat,srcy1,rfloat,"
    "srcz1,float,dstx0,float,dsty0,float,dstz0,rfloat,dstx1,rfloat,dsty1,rfloat,dstz1",
    "float,kq_math_projectlinetoplane,float,x1,float,y1,float,z1,rfloat,x2,rfloat,y2,rfloat,z2,float,planeposx,"
    "float,planeposy,float,planeposz,float,planenormx,float,planenormy,float,planenormz",
    "int,kq_math_projectsegmenttoplane,float,x0,float,y0,float,z0,rfloat,x1,rfloat,y1,rfloat,z1,rfloat,planeposx,"
    "rfloat,planeposy,rfloat,planeposz,float,planenormx,float,planenormy,float,planenormz",
    "int,kq_math_getcrossproduct,float,x0,float,y0,float,z0,float,x1,float,y1,float,z1,float,x2,float,y2,float,z2,"
    "rfloat,nx,rfloat,ny,rfloat,nz",
    "float,kq_math_getscalarproduct,float,x0,float,y0,float,z0,float,x1,float,y1,float,z1",
};
// Counts entries and not source lines, so an entry wrapped over several lines is one. A comma
// forgotten between two entries joins them, leaves 287 and stops the build here. What the strings
// say is not compared with the C++ signatures, so a parameter changed in an operation has to be
// changed in its entry as well.
static_assert(sizeof kq_math_declaration / sizeof kq_math_declaration[0] == 288);
// Put together at compile time from the type names, the module name, the class type kq_tmath and
// the declarations. Every record type used in a declaration is listed in kq_math_type, so a new
// record needs its name added there too; kq_tmath is listed although no declaration uses it. The
// constant stands at namespace scope and so has static storage, which lets kq_math_getheader
// return its address.
constexpr kq_tbindheader kq_math_header = kq_bind_header(kq_math_type, "kq_math", "kq_tmath", kq_math_declaration);

} // namespace

// Gives the written form of the header, apart from the binding: no row is read and
// kq_math_ginstall need not have run. The constant is in the unnamed namespace and cannot be named
// from another source, so this function, defined outside that namespace, is the way to it.
const kq_tbindheader *kq_math_getheader()
{
    // The address stays valid for the whole run; the caller only reads through it and does not
    // free it.
    return &kq_math_header;
}
