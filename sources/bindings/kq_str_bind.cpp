/*
 * Connects the 8-bit string operations to the script engine. Every operation passes through two
 * steps: a thunk is instantiated with the operation, a mask of its checked arguments and a source
 * line, then a table row joins the script name, the declared signature and that thunk. The import
 * callback offers the whole table to kq_zov_importmodule together with the packed header, if one
 * is linked. The mask is given in both steps and has to agree between them.
 */
#include "kq_str_bind.h"

#include <cstdint>

#include "kq_str.h"
#include "kq_zov.h"

namespace {

// Kept as a named array because a template parameter can take the address of a static object but
// not a string literal. Every thunk below shares it as the source name in its error reports.
constexpr char kq_str_sourcename[] = "sources/bindings/kq_str_bind";

// Argument masks: the first argument, or the first two, by reference.
constexpr unsigned kq_gstr_ref1 = 1;
// 3 is binary 11, so bits 0 and 1 select arguments 0 and 1; kq_gstr_ref1 has bit 0 alone.
constexpr unsigned kq_gstr_ref2 = 3;

// The thunks, one per script function; a null reference reports its line.
template <auto F, unsigned checked, int line>
constexpr auto kq_gstr = kq_zov_thunk<kq_str_sourcename, F, checked, line>;

// __LINE__ is expanded on this very line, so an error report leads back to the function concerned.
// Keep one thunk to a line: two on the same line would report the same number. The numbers shift
// by themselves when lines are added above.
constexpr auto kq_gstr_getchar = kq_gstr<kq_str_getchar, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_setchar = kq_gstr<kq_str_setchar, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_clear = kq_gstr<kq_str_clear, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_copy = kq_gstr<kq_str_copy, kq_gstr_ref1, __LINE__>;
// With mask 0 no argument is marked as a reference, so the thunk has no null to report and the
// operation itself gets whatever the script passed. The line number is still a required template
// argument.
constexpr auto kq_gstr_getsize = kq_gstr<kq_str_getsize, 0, __LINE__>;
constexpr auto kq_gstr_getcrc = kq_gstr<kq_str_getcrc, 0, __LINE__>;
constexpr auto kq_gstr_getcrccase = kq_gstr<kq_str_getcrccase, 0, __LINE__>;
constexpr auto kq_gstr_append = kq_gstr<kq_str_append, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendcr = kq_gstr<kq_str_appendcr, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendtab = kq_gstr<kq_str_appendtab, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendchar = kq_gstr<kq_str_appendchar, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appenddirseparator = kq_gstr<kq_str_appenddirseparator, kq_gstr_ref1, __LINE__>;
// Both texts of a comparison are inputs, and neither is marked in the mask.
constexpr auto kq_gstr_cmp = kq_gstr<kq_str_cmp, 0, __LINE__>;
constexpr auto kq_gstr_cmpcase = kq_gstr<kq_str_cmpcase, 0, __LINE__>;
// The searched text is checked here even though it is only read. The word-only searches below use
// mask 0 instead, so the two pairs differ in how they treat a null first argument.
constexpr auto kq_gstr_find = kq_gstr<kq_str_find, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_findcase = kq_gstr<kq_str_findcase, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_findwordonly = kq_gstr<kq_str_findwordonly, 0, __LINE__>;
constexpr auto kq_gstr_findcasewordonly = kq_gstr<kq_str_findcasewordonly, 0, __LINE__>;
// Only the text being changed is checked. The pattern and the replacement are arguments 1 and 2,
// whose bits are clear, so they go to the operation unchecked.
constexpr auto kq_gstr_replace = kq_gstr<kq_str_replace, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_replacecase = kq_gstr<kq_str_replacecase, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_replacewordonly = kq_gstr<kq_str_replacewordonly, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_replacecasewordonly = kq_gstr<kq_str_replacecasewordonly, kq_gstr_ref1, __LINE__>;
// Argument 0 is the destination; the source text in argument 1 is not covered by the mask.
constexpr auto kq_gstr_middle = kq_gstr<kq_str_middle, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_ucase = kq_gstr<kq_str_ucase, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_lcase = kq_gstr<kq_str_lcase, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_ltrim = kq_gstr<kq_str_ltrim, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_rtrim = kq_gstr<kq_str_rtrim, kq_gstr_ref1, __LINE__>;
// The three conversions from text to a number write to no buffer and leave their argument
// unmarked.
constexpr auto kq_gstr_dectoint = kq_gstr<kq_str_dectoint, 0, __LINE__>;
constexpr auto kq_gstr_dectolong = kq_gstr<kq_str_dectolong, 0, __LINE__>;
constexpr auto kq_gstr_dectofloat = kq_gstr<kq_str_dectofloat, 0, __LINE__>;
// In the conversions from a number to text, the destination comes first, so bit 0 guards the
// buffer and the value in argument 1 needs no check.
constexpr auto kq_gstr_inttodec = kq_gstr<kq_str_inttodec, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_inttohex = kq_gstr<kq_str_inttohex, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_inttobin = kq_gstr<kq_str_inttobin, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_longtodec = kq_gstr<kq_str_longtodec, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_longtohex = kq_gstr<kq_str_longtohex, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_longtobin = kq_gstr<kq_str_longtobin, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_floattodec = kq_gstr<kq_str_floattodec, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appenddec = kq_gstr<kq_str_appenddec, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendhex = kq_gstr<kq_str_appendhex, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendbin = kq_gstr<kq_str_appendbin, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendlongdec = kq_gstr<kq_str_appendlongdec, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendlonghex = kq_gstr<kq_str_appendlonghex, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendlongbin = kq_gstr<kq_str_appendlongbin, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_appendfloat = kq_gstr<kq_str_appendfloat, kq_gstr_ref1, __LINE__>;
// The one thunk with two checked arguments: a null destination or a null source is reported before
// the conversion is called.
constexpr auto kq_gstr_convertunicode = kq_gstr<kq_str_convertunicode, kq_gstr_ref2, __LINE__>;
// As with the other path functions, the destination is checked and the path is not.
constexpr auto kq_gstr_getfiledirectory = kq_gstr<kq_str_getfiledirectory, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_getfilename = kq_gstr<kq_str_getfilename, kq_gstr_ref1, __LINE__>;
constexpr auto kq_gstr_getfileextension = kq_gstr<kq_str_getfileextension, kq_gstr_ref1, __LINE__>;
// A single word, the result type, since kq_str_ginstall takes no parameters.
constexpr const char *kq_str_ginstallwords[] = {"int"};
} // namespace

// The packed script header the build generates from the table; weak, so
// that the generating tool links without it.
extern const uint8_t kq_str_zhz[] __attribute__((weak));
// When no generated header is linked, the address of this weak object is null and its value must
// not be read.
extern const int kq_str_zhzsize __attribute__((weak));

// Each row names its operation and mask again, because the declared words come from these template
// arguments while the call runs through the thunk. Change both places together: a row with
// kq_gstr_ref1 over a thunk built with kq_gstr_ref2 would declare something other than what is
// checked.
const kq_tzovbinding kq_str_binding[] = {
    kq_zov_bindwords("kq_str_ginstall", kq_str_ginstall, kq_str_ginstallwords),
    kq_zov_bindsigned<kq_str_getchar, kq_gstr_ref1>("kq_str_getchar", kq_gstr_getchar),
    kq_zov_bindsigned<kq_str_setchar, kq_gstr_ref1>("kq_str_setchar", kq_gstr_setchar),
    kq_zov_bindsigned<kq_str_clear, kq_gstr_ref1>("kq_str_clear", kq_gstr_clear),
    kq_zov_bindsigned<kq_str_copy, kq_gstr_ref1>("kq_str_copy", kq_gstr_copy),
    kq_zov_bindsigned<kq_str_getsize, 0>("kq_str_getsize", kq_gstr_getsize),
    kq_zov_bindsigned<kq_str_getcrc, 0>("kq_str_getcrc", kq_gstr_getcrc),
    kq_zov_bindsigned<kq_str_getcrccase, 0>("kq_str_getcrccase", kq_gstr_getcrccase),
    kq_zov_bindsigned<kq_str_append, kq_gstr_ref1>("kq_str_append", kq_gstr_append),
    kq_zov_bindsigned<kq_str_appendcr, kq_gstr_ref1>("kq_str_appendcr", kq_gstr_appendcr),
    kq_zov_bindsigned<kq_str_appendtab, kq_gstr_ref1>("kq_str_appendtab", kq_gstr_appendtab),
    kq_zov_bindsigned<kq_str_appendchar, kq_gstr_ref1>("kq_str_appendchar", kq_gstr_appendchar),
    kq_zov_bindsigned<kq_str_appenddirseparator, kq_gstr_ref1>("kq_str_appenddirseparator", kq_gstr_appenddirseparator),
    kq_zov_bindsigned<kq_str_cmp, 0>("kq_str_cmp", kq_gstr_cmp),
    kq_zov_bindsigned<kq_str_cmpcase, 0>("kq_str_cmpcase", kq_gstr_cmpcase),
    kq_zov_bindsigned<kq_str_find, kq_gstr_ref1>("kq_str_find", kq_gstr_find),
    kq_zov_bindsigned<kq_str_findcase, kq_gstr_ref1>("kq_str_findcase", kq_gstr_findcase),
    kq_zov_bindsigned<kq_str_findwordonly, 0>("kq_str_findwordonly", kq_gstr_findwordonly),
    kq_zov_bindsigned<kq_str_findcasewordonly, 0>("kq_str_findcasewordonly", kq_gstr_findcasewordonly),
    kq_zov_bindsigned<kq_str_replace, kq_gstr_ref1>("kq_str_replace", kq_gstr_replace),
    kq_zov_bindsigned<kq_str_replacecase, kq_gstr_ref1>("kq_str_replacecase", kq_gstr_replacecase),
    kq_zov_bindsigned<kq_str_replacewordonly, kq_gstr_ref1>("kq_str_replacewordonly", kq_gstr_replacewordonly),
    kq_zov_bindsigned<kq_str_replacecasewordonly, kq_gstr_ref1>("kq_str_replacecasewordonly", kq_gstr_replacecasewordonly),
    kq_zov_bindsigned<kq_str_middle, kq_gstr_ref1>("kq_str_middle", kq_gstr_middle),
    kq_zov_bindsigned<kq_str_ucase, kq_gstr_ref1>("kq_str_ucase", kq_gstr_ucase),
    kq_zov_bindsigned<kq_str_lcase, kq_gstr_ref1>("kq_str_lcase", kq_gstr_lcase),
    kq_zov_bindsigned<kq_str_ltrim, kq_gstr_ref1>("kq_str_ltrim", kq_gstr_ltrim),
    kq_zov_bindsigned<kq_str_rtrim, kq_gstr_ref1>("kq_str_rtrim", kq_gstr_rtrim),
    kq_zov_bindsigned<kq_str_dectoint, 0>("kq_str_dectoint", kq_gstr_dectoint),
    kq_zov_bindsigned<kq_str_dectolong, 0>("kq_str_dectolong", kq_gstr_dectolong),
    kq_zov_bindsigned<kq_str_dectofloat, 0>("kq_str_dectofloat", kq_gstr_dectofloat),
    kq_zov_bindsigned<kq_str_inttodec, kq_gstr_ref1>("kq_str_inttodec", kq_gstr_inttodec),
    kq_zov_bindsigned<kq_str_inttohex, kq_gstr_ref1>("kq_str_inttohex", kq_gstr_inttohex),
    kq_zov_bindsigned<kq_str_inttobin, kq_gstr_ref1>("kq_str_inttobin", kq_gstr_inttobin),
    kq_zov_bindsigned<kq_str_longtodec, kq_gstr_ref1>("kq_str_longtodec", kq_gstr_longtodec),
    kq_zov_bindsigned<kq_str_longtohex, kq_gstr_ref1>("kq_str_longtohex", kq_gstr_longtohex),
    kq_zov_bindsigned<kq_str_longtobin, kq_gstr_ref1>("kq_str_longtobin", kq_gstr_longtobin),
    kq_zov_bindsigned<kq_str_floattodec, kq_gstr_ref1>("kq_str_floattodec", kq_gstr_floattodec),
    kq_zov_bindsigned<kq_str_appenddec, kq_gstr_ref1>("kq_str_appenddec", kq_gstr_appenddec),
    kq_zov_bindsigned<kq_str_appendhex, kq_gstr_ref1>("kq_str_appendhex", kq_gstr_appendhex),
    kq_zov_bindsigned<kq_str_appendbin, kq_gstr_ref1>("kq_str_appendbin", kq_gstr_appendbin),
    kq_zov_bindsigned<kq_str_appendlongdec, kq_gstr_ref1>("kq_str_appendlongdec", kq_gstr_appendlongdec),
    kq_zov_bindsigned<kq_str_appendlonghex, kq_gstr_ref1>("kq_str_appendlonghex", kq_gstr_appendlonghex),
    kq_zov_bindsigned<kq_str_appendlongbin, kq_gstr_ref1>("kq_str_appendlongbin", kq_gstr_appendlongbin),
    kq_zov_bindsigned<kq_str_appendfloat, kq_gstr_ref1>("kq_str_appendfloat", kq_gstr_appendfloat),
    kq_zov_bindsigned<kq_str_convertunicode, kq_gstr_ref2>("kq_str_convertunicode", kq_gstr_convertunicode),
    kq_zov_bindsigned<kq_str_getfiledirectory, kq_gstr_ref1>("kq_str_getfiledirectory", kq_gstr_getfiledirectory),
    kq_zov_bindsigned<kq_str_getfilename, kq_gstr_ref1>("kq_str_getfilename", kq_gstr_getfilename),
    kq_zov_bindsigned<kq_str_getfileextension, kq_gstr_ref1>("kq_str_getfileextension", kq_gstr_getfileextension),
};
constexpr int kq_str_nbbinding = static_cast<int>(sizeof kq_str_binding / sizeof kq_str_binding[0]);
// The 48 thunks above plus the ginstall row, which is bound directly. A thunk added without its
// row does not trip this check; a row added without a new count does.
static_assert(kq_str_nbbinding == 49);

int kq_str_ginstall()
{
    // The address is tested, not the value, since reading an undefined weak object would
    // dereference null. The weak attribute also keeps the compiler from assuming that the address
    // is never null. Without a header the import gets size 0 along with a null kq_str_zhz.
    const int size = &kq_str_zhzsize != nullptr ? kq_str_zhzsize : 0;
    // The answer of the import is passed on unchanged, so the caller learns whether the class
    // matched.
    return kq_zov_importmodule("tolvenarkq.kq_str", kq_str_binding, kq_str_nbbinding, kq_str_zhz, size);
}

const kq_tzovbinding *kq_str_getbinding(int *count)
{
    // Null is accepted for callers that have no use for the count.
    if (count != nullptr)
        *count = kq_str_nbbinding;
    // Points at the static table itself, not a copy: it stays valid for the whole run and must not
    // be freed.
    return kq_str_binding;
}
