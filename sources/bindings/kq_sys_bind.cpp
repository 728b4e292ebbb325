/*
 * Publishes the system helpers to scripts: memory access, random numbers, checksums, text
 * encodings, logging, bit streams, fixed-point arithmetic and more. One constant table holds a row
 * for each, and template parameters on the row say which arguments may not be null, which are
 * written back and what a refused call gives. Small adapters in front of the table change a
 * signature or add a size check where the plain function doesn't suit a script call. The import
 * callback passes the table to kq_bind_import, and the accessor hands it to C++ code.
 */
#include "kq_sys_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_sys.h"

namespace {

// Used as a template argument by the rows and the size checks, which is why it is a named array
// and not a literal.
constexpr char kq_sys_sourcename[] = "sources/bindings/kq_sys_bind";

// One row: bit i of checked refuses a null argument i (the call then gives
// failure), bit i of out writes argument i back.
template <auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
constexpr kq_tzovbinding kq_gsys(const char *name)
{
    return kq_bind_row<kq_sys_sourcename, F, checked, out, failure, line>(name);
}

// Reads its two arguments like any thunk and leaves the data as it is:
// byte order stays the host's from scripts.
int kq_gsys_invertdata(void *, int)
{
    // Only the script name kq_sys_invertdata leads here. A script that really wants the bytes
    // reversed has the kq_sys_forceinvertdata row, which is bound to the real operation.
    return 0;
}

// The wide checksum steps write their words back and give 0.
int kq_gsys_getcrc64(int *w0, int *w1, int byte)
{
    // Both words are read and updated through their pointers. The row's out mask 0x03 sends
    // arguments 0 and 1 back to the script; byte, argument 2, is input only.
    kq_sys_getcrc64(w0, w1, byte);
    return 0;
}

int kq_gsys_getcrc128(int *w0, int *w1, int *w2, int *w3, int byte)
{
    // Four words here, so the row uses mask 0x0f for arguments 0 to 3, and byte is argument 4.
    kq_sys_getcrc128(w0, w1, w2, w3, byte);
    return 0;
}

int kq_gsys_getcrc256(int *w0, int *w1, int *w2, int *w3, int *w4, int *w5, int *w6, int *w7, int byte)
{
    // The word order must match the script's argument order, because mask 0xff writes arguments 0
    // to 7 back by position; byte is argument 8 and stays out of the mask.
    kq_sys_getcrc256(w0, w1, w2, w3, w4, w5, w6, w7, byte);
    return 0;
}

// Encoded texts are buffers, passed by address rather than copied.
int kq_gsys_convertbufferfrombase16(const void *source, void *destination, int n)
{
    // The source is declared const void * so that the binding sees an address; the cast restores
    // the type the conversion expects. The size check on the destination isn't made here but by
    // the kq_bind_room wrapper in the row.
    kq_sys_convertbufferfrombase16(static_cast<const char *>(source), destination, n);
    return 0;
}

int kq_gsys_convertbufferfrombase64(const void *source, void *destination, int n)
{
    // Same arrangement as for base16: the row checks argument 1, the destination, against n before
    // this runs.
    kq_sys_convertbufferfrombase64(static_cast<const char *>(source), destination, n);
    return 0;
}

// The text of n bytes: a destination the script heap knows to be shorter
// is refused.
template <int line> void kq_gsys_convertbuffertobase64(const void *source, int n, char *destination)
{
    // The check comes before the conversion, so a refused call writes nothing. It needs its own
    // function because the space wanted is not a fixed multiple of n but comes from
    // kq_sys_getbase64size. When n is zero or negative the check is skipped and the call goes
    // straight on.
    if (n > 0 && !kq_bind_holds(destination, kq_sys_getbase64size(n), 1)) {
        // The line is that of the table row, passed in as the template argument, not the line of
        // this statement.
        kq_zov_error(kq_sys_sourcename, line);
        return;
    }
    kq_sys_convertbuffertobase64(source, n, destination);
}

long kq_gsys_getuint64(const void *address, int offset)
{
    // Scripts receive a signed value. Where long has 64 bits the bit pattern is kept, so
    // 0xffffffffffffffff arrives as -1 and values from 2^63 up are negative.
    return static_cast<long>(kq_sys_getuint64(address, offset));
}

// A checked mask: bit 0 refuses a null address in argument 0.
constexpr unsigned kq_gsys_address = 1;
// Out masks for the checksum rows, one bit per word starting at argument 0: two words give binary
// 11, which is 0x03, four give 0x0f and eight give 0xff.
constexpr unsigned kq_gsys_words2 = 0x03;
constexpr unsigned kq_gsys_words4 = 0x0f;
constexpr unsigned kq_gsys_words8 = 0xff;

// Declaration words for the install callback, which has an int result, takes no arguments and is
// bound without a thunk.
constexpr const char *kq_sys_ginstallwords[] = {"int"};

} // namespace

// Weak, so a program without the packed header still links; the address is then null.
extern const uint8_t kq_sys_zhz[] __attribute__((weak));
extern const int kq_sys_zhzsize __attribute__((weak));

// Template arguments are positional, so a row that wants its line reported must also spell out the
// out mask and failure value, hence the "0, 0" before __LINE__. In kq_bind_room the numbers after
// the function are the buffer argument, then the length argument; the extra 2 for
// kq_sys_convertbuffertobase16 reflects two hex characters per byte, so 16 bytes need 32.
// kq_sys_swapdata nests three of these checks because arguments 0, 1 and 2 are each held against
// the length in argument 3.
const kq_tzovbinding kq_sys_binding[] = {
    kq_zov_bindwords("kq_sys_ginstall", kq_sys_ginstall, kq_sys_ginstallwords),
    kq_gsys<kq_sys_getfloat32, kq_gsys_address, 0, 0, __LINE__>("kq_sys_getfloat32"),
    kq_gsys<kq_sys_getfloat64, kq_gsys_address, 0, 0, __LINE__>("kq_sys_getfloat64"),
    kq_gsys<kq_sys_getfloat, kq_gsys_address, 0, 0, __LINE__>("kq_sys_getfloat"),
    kq_gsys<kq_sys_fixed16tofloat>("kq_sys_fixed16tofloat"),
    kq_gsys<kq_sys_fixed32tofloat>("kq_sys_fixed32tofloat"),
    kq_gsys<kq_sys_float16tofloat>("kq_sys_float16tofloat"),
    kq_gsys<kq_sys_extgetvarfloat>("kq_sys_extgetvarfloat"),
    kq_gsys<kq_sys_getint64, kq_gsys_address, 0, 0, __LINE__>("kq_sys_getint64"),
    kq_gsys<kq_gsys_getuint64, kq_gsys_address, 0, 0, __LINE__>("kq_sys_getuint64"),
    kq_gsys<kq_sys_getlong, kq_gsys_address, 0, 0, __LINE__>("kq_sys_getlong"),
    kq_gsys<kq_sys_extgetvarlong>("kq_sys_extgetvarlong"),
    kq_gsys<kq_sys_getcommandline>("kq_sys_getcommandline"),
    kq_gsys<kq_sys_getlogfilename>("kq_sys_getlogfilename"),
    kq_gsys<kq_sys_getvoid, kq_gsys_address, 0, 0, __LINE__>("kq_sys_getvoid"),
    kq_gsys<kq_sys_getaddress, kq_gsys_address, 0, 0, __LINE__>("kq_sys_getaddress"),
    kq_gsys<kq_sys_getfield>("kq_sys_getfield"),
    kq_gsys<kq_sys_extgetvarvoid>("kq_sys_extgetvarvoid"),
    kq_gsys<kq_sys_install>("kq_sys_install"),
    kq_gsys<kq_sys_uninstall>("kq_sys_uninstall"),
    kq_gsys<kq_sys_setcommandline>("kq_sys_setcommandline"),
    kq_gsys<kq_bind_room<kq_sys_sourcename, __LINE__,
                         kq_bind_room<kq_sys_sourcename, __LINE__,
                                      kq_bind_room<kq_sys_sourcename, __LINE__, kq_sys_swapdata, 2, 3>, 1, 3>,
                         0, 3>>("kq_sys_swapdata"),
    kq_gsys<kq_bind_room<kq_sys_sourcename, __LINE__, kq_sys_forceinvertdata, 0, 1>>("kq_sys_forceinvertdata"),
    kq_gsys<kq_gsys_invertdata>("kq_sys_invertdata"),
    kq_gsys<kq_sys_getrandomseed>("kq_sys_getrandomseed"),
    kq_gsys<kq_sys_setrandomseed>("kq_sys_setrandomseed"),
    kq_gsys<kq_sys_getrandom>("kq_sys_getrandom"),
    kq_gsys<kq_sys_getsegmentrandom>("kq_sys_getsegmentrandom"),
    kq_gsys<kq_sys_forcetimer>("kq_sys_forcetimer"),
    kq_gsys<kq_sys_gettimer>("kq_sys_gettimer"),
    kq_gsys<kq_sys_getcrc>("kq_sys_getcrc"),
    kq_gsys<kq_gsys_getcrc64, 0, kq_gsys_words2>("kq_sys_getcrc64"),
    kq_gsys<kq_gsys_getcrc128, 0, kq_gsys_words4>("kq_sys_getcrc128"),
    kq_gsys<kq_gsys_getcrc256, 0, kq_gsys_words8>("kq_sys_getcrc256"),
    kq_gsys<kq_bind_room<kq_sys_sourcename, __LINE__, kq_sys_convertbuffertobase16, 2, 1, 2>>(
        "kq_sys_convertbuffertobase16"),
    kq_gsys<kq_bind_room<kq_sys_sourcename, __LINE__, kq_gsys_convertbufferfrombase16, 1, 2>>(
        "kq_sys_convertbufferfrombase16"),
    kq_gsys<kq_sys_getbase64size>("kq_sys_getbase64size"),
    kq_gsys<kq_gsys_convertbuffertobase64<__LINE__>>("kq_sys_convertbuffertobase64"),
    kq_gsys<kq_bind_room<kq_sys_sourcename, __LINE__, kq_gsys_convertbufferfrombase64, 1, 2>>(
        "kq_sys_convertbufferfrombase64"),
    kq_gsys<kq_sys_getfiletmp>("kq_sys_getfiletmp"),
    kq_gsys<kq_sys_getnametmp, kq_gsys_address, 0, 0, __LINE__>("kq_sys_getnametmp"),
    kq_gsys<kq_sys_setlogfilename>("kq_sys_setlogfilename"),
    kq_gsys<kq_sys_enablelog>("kq_sys_enablelog"),
    kq_gsys<kq_sys_disablelog>("kq_sys_disablelog"),
    kq_gsys<kq_sys_islogenabled>("kq_sys_islogenabled"),
    kq_gsys<kq_sys_clearlog>("kq_sys_clearlog"),
    kq_gsys<kq_sys_convertbintoc>("kq_sys_convertbintoc"),
    kq_gsys<kq_sys_convertbintozov>("kq_sys_convertbintozov"),
    kq_gsys<kq_sys_getint8, kq_gsys_address, 0, 0, __LINE__>("kq_sys_getint8"),
    kq_gsys<kq_bind_int<kq_sys_setint8>, kq_gsys_address, 0, 0, __LINE__>("kq_sys_setint8"),
    kq_gsys<kq_sys_getuint8, kq_gsys_address, 0, 0, __LINE__>("kq_sys_getuint8"),
    kq_gsys<kq_sys_getint16, kq_gsys_address, 0, 0, __LINE__>("kq_sys_getint16"),
    kq_gsys<kq_bind_int<kq_sys_setint16>, kq_gsys_address, 0, 0, __LINE__>("kq_sys_setint16"),
    kq_gsys<kq_sys_getuint16, kq_gsys_address, 0, 0, __LINE__>("kq_sys_getuint16"),
    kq_gsys<kq_sys_getint32, kq_gsys_address, 0, 0, __LINE__>("kq_sys_getint32"),
    kq_gsys<kq_bind_int<kq_sys_setint32>, kq_gsys_address, 0, 0, __LINE__>("kq_sys_setint32"),
    kq_gsys<kq_sys_getuint32, kq_gsys_address, 0, 0, __LINE__>("kq_sys_getuint32"),
    kq_gsys<kq_bind_int<kq_sys_setint64>, kq_gsys_address, 0, 0, __LINE__>("kq_sys_setint64"),
    kq_gsys<kq_bind_int<kq_sys_setfloat32>, kq_gsys_address, 0, 0, __LINE__>("kq_sys_setfloat32"),
    kq_gsys<kq_bind_int<kq_sys_setfloat64>, kq_gsys_address, 0, 0, __LINE__>("kq_sys_setfloat64"),
    kq_gsys<kq_sys_getint, kq_gsys_address, 0, 0, __LINE__>("kq_sys_getint"),
    kq_gsys<kq_bind_int<kq_sys_setint>, kq_gsys_address, 0, 0, __LINE__>("kq_sys_setint"),
    kq_gsys<kq_bind_int<kq_sys_setfloat>, kq_gsys_address, 0, 0, __LINE__>("kq_sys_setfloat"),
    kq_gsys<kq_bind_int<kq_sys_setlong>, kq_gsys_address, 0, 0, __LINE__>("kq_sys_setlong"),
    kq_gsys<kq_bind_int<kq_sys_setvoid>, kq_gsys_address, 0, 0, __LINE__>("kq_sys_setvoid"),
    kq_gsys<kq_sys_bitstreamstart>("kq_sys_bitstreamstart"),
    kq_gsys<kq_sys_bitstreamread>("kq_sys_bitstreamread"),
    kq_gsys<kq_sys_bitstreamreadinvert>("kq_sys_bitstreamreadinver"),
    kq_gsys<kq_sys_bitstreamwrite>("kq_sys_bitstreamwrite"),
    kq_gsys<kq_sys_bitstreamwriteinvert>("kq_sys_bitstreamwriteinvert"),
    kq_gsys<kq_sys_bitstreamstop>("kq_sys_bitstreamstop"),
    kq_gsys<kq_sys_fixed16tofixed32>("kq_sys_fixed16tofixed32"),
    kq_gsys<kq_sys_fixed32tofixed16>("kq_sys_fixed32tofixed16"),
    kq_gsys<kq_sys_floattofixed16>("kq_sys_floattofixed16"),
    kq_gsys<kq_sys_inttofixed16>("kq_sys_inttofixed16"),
    kq_gsys<kq_sys_fixed16toint>("kq_sys_fixed16toint"),
    kq_gsys<kq_sys_fixed16add>("kq_sys_fixed16add"),
    kq_gsys<kq_sys_fixed16sub>("kq_sys_fixed16sub"),
    kq_gsys<kq_sys_fixed16mul>("kq_sys_fixed16mul"),
    kq_gsys<kq_sys_fixed16div>("kq_sys_fixed16div"),
    kq_gsys<kq_sys_floattofixed32>("kq_sys_floattofixed32"),
    kq_gsys<kq_sys_inttofixed32>("kq_sys_inttofixed32"),
    kq_gsys<kq_sys_fixed32toint>("kq_sys_fixed32toint"),
    kq_gsys<kq_sys_fixed32add>("kq_sys_fixed32add"),
    kq_gsys<kq_sys_fixed32sub>("kq_sys_fixed32sub"),
    kq_gsys<kq_sys_fixed32mul>("kq_sys_fixed32mul"),
    kq_gsys<kq_sys_fixed32div>("kq_sys_fixed32div"),
    kq_gsys<kq_sys_floattofloat16>("kq_sys_floattofloat16"),
    kq_gsys<kq_sys_setfield>("kq_sys_setfield"),
    kq_gsys<kq_sys_getpack>("kq_sys_getpack"),
    kq_gsys<kq_sys_setpack>("kq_sys_setpack"),
    kq_gsys<kq_sys_purgeall>("kq_sys_purgeall"),
    kq_gsys<kq_sys_getdebugmode>("kq_sys_getdebugmode"),
    kq_gsys<kq_sys_setdebugmode>("kq_sys_setdebugmode"),
    kq_gsys<kq_sys_interrupt>("kq_sys_interrupt"),
    kq_gsys<kq_sys_getprogressbarsequence>("kq_sys_getprogressbarsequence"),
    kq_gsys<kq_sys_setprogressbarsequence>("kq_sys_setprogressbarsequence"),
    kq_gsys<kq_sys_setprogressbar>("kq_sys_setprogressbar"),
    kq_gsys<kq_sys_launchprogressbar>("kq_sys_launchprogressbar"),
    kq_gsys<kq_sys_extgetvarint>("kq_sys_extgetvarint"),
    kq_gsys<kq_sys_extsetvarint>("kq_sys_extsetvarint"),
    kq_gsys<kq_sys_extsetvarfloat>("kq_sys_extsetvarfloat"),
    kq_gsys<kq_sys_extsetvarlong>("kq_sys_extsetvarlong"),
    kq_gsys<kq_sys_extsetvarvoid>("kq_sys_extsetvarvoid"),
};
// Computed from the array, so the import and the accessor always report the real number of rows.
constexpr int kq_sys_nbbinding = static_cast<int>(sizeof kq_sys_binding / sizeof kq_sys_binding[0]);
// Adding or removing a row means changing 104 as well, or the build stops.
static_assert(kq_sys_nbbinding == 104);

int kq_sys_ginstall()
{
    // The size is passed as a pointer because the weak symbol may be undefined, and reading it
    // would then go through a null address.
    return kq_bind_import("tolvenarkq.kq_sys", kq_sys_binding, kq_sys_nbbinding, kq_sys_zhz,
                          &kq_sys_zhzsize);
}

const kq_tzovbinding *kq_sys_getbinding(int *count)
{
    // A null count is allowed and simply skipped.
    if (count != nullptr)
        *count = kq_sys_nbbinding;
    // Points at the constant table itself, not at a copy, so there is nothing to release.
    return kq_sys_binding;
}
