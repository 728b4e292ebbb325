/*
 * Builds the table through which scripts call the kq_unicode string functions, and hands it to the
 * importer. A row made by kq_gunicode tests its pointer arguments for null before the C++ function
 * runs and gives that row's failure value when it refuses one. The four searches and middle need a
 * second failure value, so they go through small adapters that test the remaining string
 * themselves. kq_unicode_ginstall offers the table to a running import, and kq_unicode_getbinding
 * gives the same table to other C++ code.
 */
#include "kq_unicode_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_unicode.h"

namespace {

// A named array because kq_bind_row takes the name as a template argument, which a string literal
// cannot be. The adapters pass the same name to kq_zov_error.
constexpr char kq_unicode_sourcename[] = "sources/bindings/kq_unicode_bind";

// One row: bit i of checked refuses a null argument i (the call then gives
// failure), bit i of out writes argument i back.
template <auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
constexpr kq_tzovbinding kq_gunicode(const char *name)
{
    // The line number has to come from the row: __LINE__ written here would give this template's
    // line for every function. Read the masks in binary: 1 checks argument 0, 3 checks arguments 0
    // and 1, and 7, used by the replace rows, checks the first three.
    return kq_bind_row<kq_unicode_sourcename, F, checked, out, failure, line>(name);
}

// Every 16-bit string comes by reference. A null first string of the
// searches and of middle gives 0, a null later one -1, both reported.
template <auto F> int kq_gunicode_second(const uint16_t *s, const uint16_t *t)
{
    // The row has already refused a null s with 0, so t is what remains to test. The row cannot do
    // this itself, as it holds a single failure value and this case needs -1.
    if (t == nullptr) {
        // Expanded inside the template, so the four searches report this same line, whereas rows
        // made by kq_gunicode carry their own.
        kq_zov_error(kq_unicode_sourcename, __LINE__);
        return -1;
    }
    return F(s, t);
}
int kq_gunicode_find(const uint16_t *s, const uint16_t *p)
{
    // The table must name this adapter and not kq_unicode_find itself, or a null p would reach the
    // search unchecked.
    return kq_gunicode_second<kq_unicode_find>(s, p);
}
int kq_gunicode_findcase(const uint16_t *s, const uint16_t *p)
{
    return kq_gunicode_second<kq_unicode_findcase>(s, p);
}
int kq_gunicode_findwordonly(const uint16_t *s, const uint16_t *p)
{
    return kq_gunicode_second<kq_unicode_findwordonly>(s, p);
}
int kq_gunicode_findcasewordonly(const uint16_t *s, const uint16_t *p)
{
    return kq_gunicode_second<kq_unicode_findcasewordonly>(s, p);
}
// A null dst is argument 0, so the row refuses it with 0 before this runs. With count 5 the test
// asks for 6 units of 2 bytes. The sum is made in 64 bits, so count 2147483647 gives 2147483648
// where an int would overflow. A count of 0 or less skips the room test and goes on to
// kq_unicode_middle unchanged.
int kq_gunicode_middle(uint16_t *dst, const uint16_t *src, int start, int count)
{
    // The count's characters and the terminator: a destination the script
    // heap knows to be shorter is refused.
    if (src == nullptr || (count > 0 && !kq_bind_holds(dst, int64_t{count} + 1, sizeof(uint16_t)))) {
        kq_zov_error(kq_unicode_sourcename, __LINE__);
        return -1;
    }
    return kq_unicode_middle(dst, src, start, count);
}

// Goes to kq_zov_bindwords with the ginstall row, the one row that is not made by kq_gunicode and
// so has no null mask.
constexpr const char *kq_unicode_ginstallwords[] = {"int"};

} // namespace

// Weak, so the program links without a definition; the address is then null.
extern const uint8_t kq_unicode_zhz[] __attribute__((weak));
// Handed on by address, because reading the value with no definition linked would go through a
// null pointer.
extern const int kq_unicode_zhzsize __attribute__((weak));

// The names are what scripts call. The searches and middle keep their library names here but point
// at the adapters. No row sets an out bit, so no argument is written back.
const kq_tzovbinding kq_unicode_binding[] = {
    kq_zov_bindwords("kq_unicode_ginstall", kq_unicode_ginstall, kq_unicode_ginstallwords),
    kq_gunicode<kq_unicode_getchar, 1, 0, 0, __LINE__>("kq_unicode_getchar"),
    kq_gunicode<kq_unicode_setchar, 1, 0, 0, __LINE__>("kq_unicode_setchar"),
    kq_gunicode<kq_unicode_clear, 1, 0, -1, __LINE__>("kq_unicode_clear"),
    kq_gunicode<kq_unicode_copy, 3, 0, -1, __LINE__>("kq_unicode_copy"),
    kq_gunicode<kq_unicode_getsize, 1, 0, -1, __LINE__>("kq_unicode_getsize"),
    kq_gunicode<kq_unicode_getcrc, 1, 0, -1, __LINE__>("kq_unicode_getcrc"),
    kq_gunicode<kq_unicode_getcrccase, 1, 0, -1, __LINE__>("kq_unicode_getcrccase"),
    kq_gunicode<kq_unicode_append, 3, 0, -1, __LINE__>("kq_unicode_append"),
    kq_gunicode<kq_unicode_appendcr, 1, 0, -1, __LINE__>("kq_unicode_appendcr"),
    kq_gunicode<kq_unicode_appendtab, 1, 0, -1, __LINE__>("kq_unicode_appendtab"),
    kq_gunicode<kq_unicode_appendchar, 1, 0, -1, __LINE__>("kq_unicode_appendchar"),
    kq_gunicode<kq_unicode_appenddirseparator, 1, 0, 0, __LINE__>("kq_unicode_appenddirseparator"),
    kq_gunicode<kq_unicode_cmp, 3, 0, -1, __LINE__>("kq_unicode_cmp"),
    kq_gunicode<kq_unicode_cmpcase, 3, 0, -1, __LINE__>("kq_unicode_cmpcase"),
    kq_gunicode<kq_gunicode_find, 1, 0, 0, __LINE__>("kq_unicode_find"),
    kq_gunicode<kq_gunicode_findcase, 1, 0, 0, __LINE__>("kq_unicode_findcase"),
    kq_gunicode<kq_gunicode_findwordonly, 1, 0, 0, __LINE__>("kq_unicode_findwordonly"),
    kq_gunicode<kq_gunicode_findcasewordonly, 1, 0, 0, __LINE__>("kq_unicode_findcasewordonly"),
    kq_gunicode<kq_unicode_replace, 7, 0, -1, __LINE__>("kq_unicode_replace"),
    kq_gunicode<kq_unicode_replacecase, 7, 0, -1, __LINE__>("kq_unicode_replacecase"),
    kq_gunicode<kq_unicode_replacewordonly, 7, 0, -1, __LINE__>("kq_unicode_replacewordonly"),
    kq_gunicode<kq_unicode_replacecasewordonly, 7, 0, -1, __LINE__>("kq_unicode_replacecasewordonly"),
    kq_gunicode<kq_gunicode_middle, 1, 0, 0, __LINE__>("kq_unicode_middle"),
    kq_gunicode<kq_unicode_ucase, 1, 0, 0, __LINE__>("kq_unicode_ucase"),
    kq_gunicode<kq_unicode_lcase, 1, 0, 0, __LINE__>("kq_unicode_lcase"),
    kq_gunicode<kq_unicode_ltrim, 1, 0, 0, __LINE__>("kq_unicode_ltrim"),
    kq_gunicode<kq_unicode_rtrim, 1, 0, 0, __LINE__>("kq_unicode_rtrim"),
    kq_gunicode<kq_unicode_dectoint, 1, 0, -1, __LINE__>("kq_unicode_dectoint"),
    kq_gunicode<kq_unicode_dectolong, 1, 0, -1, __LINE__>("kq_unicode_dectolong"),
    kq_gunicode<kq_unicode_dectofloat, 1, 0, -1, __LINE__>("kq_unicode_dectofloat"),
    kq_gunicode<kq_unicode_inttodec, 1, 0, 0, __LINE__>("kq_unicode_inttodec"),
    kq_gunicode<kq_unicode_inttohex, 1, 0, 0, __LINE__>("kq_unicode_inttohex"),
    kq_gunicode<kq_unicode_inttobin, 1, 0, 0, __LINE__>("kq_unicode_inttobin"),
    kq_gunicode<kq_unicode_longtodec, 1, 0, 0, __LINE__>("kq_unicode_longtodec"),
    kq_gunicode<kq_unicode_longtohex, 1, 0, 0, __LINE__>("kq_unicode_longtohex"),
    kq_gunicode<kq_unicode_longtobin, 1, 0, 0, __LINE__>("kq_unicode_longtobin"),
    kq_gunicode<kq_unicode_floattodec, 1, 0, 0, __LINE__>("kq_unicode_floattodec"),
    kq_gunicode<kq_unicode_appenddec, 1, 0, 0, __LINE__>("kq_unicode_appenddec"),
    kq_gunicode<kq_unicode_appendhex, 1, 0, 0, __LINE__>("kq_unicode_appendhex"),
    kq_gunicode<kq_unicode_appendbin, 1, 0, 0, __LINE__>("kq_unicode_appendbin"),
    kq_gunicode<kq_unicode_appendlongdec, 1, 0, 0, __LINE__>("kq_unicode_appendlongdec"),
    kq_gunicode<kq_unicode_appendlonghex, 1, 0, 0, __LINE__>("kq_unicode_appendlonghex"),
    kq_gunicode<kq_unicode_appendlongbin, 1, 0, 0, __LINE__>("kq_unicode_appendlongbin"),
    kq_gunicode<kq_unicode_appendfloat, 1, 0, 0, __LINE__>("kq_unicode_appendfloat"),
    kq_gunicode<kq_unicode_convertstr, 3, 0, -1, __LINE__>("kq_unicode_convertstr"),
    kq_gunicode<kq_unicode_getfiledirectory, 3, 0, -1, __LINE__>("kq_unicode_getfiledirectory"),
    kq_gunicode<kq_unicode_getfilename, 3, 0, -1, __LINE__>("kq_unicode_getfilename"),
    kq_gunicode<kq_unicode_getfileextension, 3, 0, -1, __LINE__>("kq_unicode_getfileextension"),
};
constexpr int kq_unicode_nbbinding = static_cast<int>(sizeof kq_unicode_binding / sizeof kq_unicode_binding[0]);
// Adding or dropping a row stops the build until this number is changed too.
static_assert(kq_unicode_nbbinding == 49);

int kq_unicode_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_unicode", kq_unicode_binding, kq_unicode_nbbinding, kq_unicode_zhz,
                          &kq_unicode_zhzsize);
}

const kq_tzovbinding *kq_unicode_getbinding(int *count)
{
    // A caller that wants just the table may pass null.
    if (count != nullptr)
        *count = kq_unicode_nbbinding;
    return kq_unicode_binding;
}
