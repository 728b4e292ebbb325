/*
 * Gives scripts access to the keyboard functions and to two separate sets of key numbers. Calls
 * from scripts go through the rows of kq_keyboard_binding, each holding a name and a thunk built
 * from the native function by kq_gkeyboard. kq_keyboard_ginstall submits those rows to
 * kq_bind_import, along with a data block that may be absent from the program. Nothing here
 * changes at run time: the tables are constant, and the two getters return pointers into them.
 */
#include "kq_keyboard_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_keyboard.h"

namespace {

// Has to be a named static array to serve as a template argument in kq_gkeyboard.
constexpr char kq_keyboard_sourcename[] = "sources/bindings/kq_keyboard_bind";

// One row: bit i of checked refuses a null argument i (the call then gives
// failure), bit i of out writes argument i back.
template <auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
constexpr kq_tzovbinding kq_gkeyboard(const char *name)
{
    // Forwards the settings in the order kq_bind_row takes them: checked, out, failure, line.
    // Three of them are plain integers that convert silently, so swapping two would still compile.
    // As an example, checked = 1u with failure = -1 would make a call with a null first argument
    // give -1. No row below sets any of them, so all four stay 0.
    return kq_bind_row<kq_keyboard_sourcename, F, checked, out, failure, line>(name);
}

// kq_keyboard_ginstall has no thunk from kq_gkeyboard, so its row gets its type from this list: an
// int result and no parameters.
constexpr const char *kq_keyboard_ginstallwords[] = {"int"};

} // namespace

// The script constants the header declares.
const kq_tbindconstant kq_keyboard_constant[] = {
    {"kq_keyboard_virtualkeyesc", 0}, {"kq_keyboard_virtualkeyenter", 1}, {"kq_keyboard_virtualkeypadenter", 2},
    {"kq_keyboard_virtualkeytab", 3}, {"kq_keyboard_virtualkeyspace", 4}, {"kq_keyboard_virtualkeybackspace", 5},
    {"kq_keyboard_virtualkeyinsert", 6}, {"kq_keyboard_virtualkeydelete", 7}, {"kq_keyboard_virtualkeyarrowup", 8},
    {"kq_keyboard_virtualkeyarrowright", 9}, {"kq_keyboard_virtualkeyarrowdown", 10},
    {"kq_keyboard_virtualkeyarrowleft", 11}, {"kq_keyboard_virtualkeypageup", 12},
    {"kq_keyboard_virtualkeypagedown", 13}, {"kq_keyboard_virtualkeyhome", 14}, {"kq_keyboard_virtualkeyend", 15},
    {"kq_keyboard_virtualkeyleftshift", 16}, {"kq_keyboard_virtualkeyrightshift", 17},
    {"kq_keyboard_virtualkeyleftalt", 18}, {"kq_keyboard_virtualkeyrightalt", 19},
    {"kq_keyboard_virtualkeyleftctrl", 20}, {"kq_keyboard_virtualkeyrightctrl", 21},
    {"kq_keyboard_virtualkeyleftamiga", 22}, {"kq_keyboard_virtualkeyrightamiga", 23},
    {"kq_keyboard_virtualkeyf1", 24}, {"kq_keyboard_virtualkeyf2", 25}, {"kq_keyboard_virtualkeyf3", 26},
    {"kq_keyboard_virtualkeyf4", 27}, {"kq_keyboard_virtualkeyf5", 28}, {"kq_keyboard_virtualkeyf6", 29},
    {"kq_keyboard_virtualkeyf7", 30}, {"kq_keyboard_virtualkeyf8", 31}, {"kq_keyboard_virtualkeyf9", 32},
    {"kq_keyboard_virtualkeyf10", 33}, {"kq_keyboard_virtualkeyf11", 34}, {"kq_keyboard_virtualkeyf12", 35},
    {"kq_keyboard_virtualkey0", 36}, {"kq_keyboard_virtualkey1", 37}, {"kq_keyboard_virtualkey2", 38},
    {"kq_keyboard_virtualkey3", 39}, {"kq_keyboard_virtualkey4", 40}, {"kq_keyboard_virtualkey5", 41},
    {"kq_keyboard_virtualkey6", 42}, {"kq_keyboard_virtualkey7", 43}, {"kq_keyboard_virtualkey8", 44},
    {"kq_keyboard_virtualkey9", 45}, {"kq_keyboard_virtualkeypad0", 46}, {"kq_keyboard_virtualkeypad1", 47},
    {"kq_keyboard_virtualkeypad2", 48}, {"kq_keyboard_virtualkeypad3", 49}, {"kq_keyboard_virtualkeypad4", 50},
    {"kq_keyboard_virtualkeypad5", 51}, {"kq_keyboard_virtualkeypad6", 52}, {"kq_keyboard_virtualkeypad7", 53},
    {"kq_keyboard_virtualkeypad8", 54}, {"kq_keyboard_virtualkeypad9", 55}, {"kq_keyboard_virtualkeyq", 56},
    {"kq_keyboard_virtualkeyw", 57}, {"kq_keyboard_virtualkeye", 58}, {"kq_keyboard_virtualkeyr", 59},
    {"kq_keyboard_virtualkeyt", 60}, {"kq_keyboard_virtualkeyy", 61}, {"kq_keyboard_virtualkeyu", 62},
    {"kq_keyboard_virtualkeyi", 63}, {"kq_keyboard_virtualkeyo", 64}, {"kq_keyboard_virtualkeyp", 65},
    {"kq_keyboard_virtualkeya", 66}, {"kq_keyboard_virtualkeys", 67}, {"kq_keyboard_virtualkeyd", 68},
    {"kq_keyboard_virtualkeyf", 69}, {"kq_keyboard_virtualkeyg", 70}, {"kq_keyboard_virtualkeyh", 71},
    {"kq_keyboard_virtualkeyj", 72}, {"kq_keyboard_virtualkeyk", 73}, {"kq_keyboard_virtualkeyl", 74},
    {"kq_keyboard_virtualkeyz", 75}, {"kq_keyboard_virtualkeyx", 76}, {"kq_keyboard_virtualkeyc", 77},
    {"kq_keyboard_virtualkeyv", 78}, {"kq_keyboard_virtualkeyb", 79}, {"kq_keyboard_virtualkeyn", 80},
    {"kq_keyboard_virtualkeym", 81}, {"kq_keyboard_virtualkeynumber", 82}, {"kq_keyboard_keyinsert", 1},
    {"kq_keyboard_keyhome", 2}, {"kq_keyboard_keyend", 3}, {"kq_keyboard_keydelete", 4},
    {"kq_keyboard_keybackspace", 8}, {"kq_keyboard_keytab", 9}, {"kq_keyboard_keyenter", 13},
    {"kq_keyboard_keyarrowup", 17}, {"kq_keyboard_keyarrowdown", 18}, {"kq_keyboard_keyarrowleft", 19},
    {"kq_keyboard_keyarrowright", 20}, {"kq_keyboard_keypageup", 22}, {"kq_keyboard_keypagedown", 23},
    {"kq_keyboard_keyesc", 27}, {"kq_keyboard_keyspace", 32}, {"kq_keyboard_keyfinaldel", 127},
    {"kq_keyboard_keyf1", 128}, {"kq_keyboard_keyf2", 129}, {"kq_keyboard_keyf3", 130}, {"kq_keyboard_keyf4", 131},
    {"kq_keyboard_keyf5", 132}, {"kq_keyboard_keyf6", 133}, {"kq_keyboard_keyf7", 134}, {"kq_keyboard_keyf8", 135},
    {"kq_keyboard_keyf9", 136}, {"kq_keyboard_keyf10", 137}, {"kq_keyboard_keyf11", 138},
    {"kq_keyboard_keyf12", 139}, {"kq_keyboard_keyexclamationmark", 33}, {"kq_keyboard_keyquotationmark", 34},
    {"kq_keyboard_keynumbersign", 35}, {"kq_keyboard_keydollar", 36}, {"kq_keyboard_keypercent", 37},
    {"kq_keyboard_keyampersand", 38}, {"kq_keyboard_keyapostrophe", 39}, {"kq_keyboard_keyleftparenthesis", 40},
    {"kq_keyboard_keyrightparenthesis", 41}, {"kq_keyboard_keyasterisk", 42}, {"kq_keyboard_keyplus", 43},
    {"kq_keyboard_keycomma", 44}, {"kq_keyboard_keyhyphen", 45}, {"kq_keyboard_keypoint", 46},
    {"kq_keyboard_keyslash", 47}, {"kq_keyboard_key0", 48}, {"kq_keyboard_key1", 49}, {"kq_keyboard_key2", 50},
    {"kq_keyboard_key3", 51}, {"kq_keyboard_key4", 52}, {"kq_keyboard_key5", 53}, {"kq_keyboard_key6", 54},
    {"kq_keyboard_key7", 55}, {"kq_keyboard_key8", 56}, {"kq_keyboard_key9", 57}, {"kq_keyboard_keycolon", 58},
    {"kq_keyboard_keysemicolon", 59}, {"kq_keyboard_keyless", 60}, {"kq_keyboard_keyequal", 61},
    {"kq_keyboard_keygreater", 62}, {"kq_keyboard_keyquestionmark", 63}, {"kq_keyboard_keyatsign", 64},
    {"kq_keyboard_keyuppera", 65}, {"kq_keyboard_keyupperb", 66}, {"kq_keyboard_keyupperc", 67},
    {"kq_keyboard_keyupperd", 68}, {"kq_keyboard_keyuppere", 69}, {"kq_keyboard_keyupperf", 70},
    {"kq_keyboard_keyupperg", 71}, {"kq_keyboard_keyupperh", 72}, {"kq_keyboard_keyupperi", 73},
    {"kq_keyboard_keyupperj", 74}, {"kq_keyboard_keyupperk", 75}, {"kq_keyboard_keyupperl", 76},
    {"kq_keyboard_keyupperm", 77}, {"kq_keyboard_keyuppern", 78}, {"kq_keyboard_keyuppero", 79},
    {"kq_keyboard_keyupperp", 80}, {"kq_keyboard_keyupperq", 81}, {"kq_keyboard_keyupperr", 82},
    {"kq_keyboard_keyuppers", 83}, {"kq_keyboard_keyuppert", 84}, {"kq_keyboard_keyupperu", 85},
    {"kq_keyboard_keyupperv", 86}, {"kq_keyboard_keyupperw", 87}, {"kq_keyboard_keyupperx", 88},
    {"kq_keyboard_keyuppery", 89}, {"kq_keyboard_keyupperz", 90}, {"kq_keyboard_keyleftsquarebracket", 91},
    {"kq_keyboard_keybackslash", 92}, {"kq_keyboard_keyrightsquarebracket", 93}, {"kq_keyboard_keycircumflex", 94},
    {"kq_keyboard_keyunderscore", 95}, {"kq_keyboard_keygraveaccent", 96}, {"kq_keyboard_keya", 97},
    {"kq_keyboard_keyb", 98}, {"kq_keyboard_keyc", 99}, {"kq_keyboard_keyd", 100}, {"kq_keyboard_keye", 101},
    {"kq_keyboard_keyf", 102}, {"kq_keyboard_keyg", 103}, {"kq_keyboard_keyh", 104}, {"kq_keyboard_keyi", 105},
    {"kq_keyboard_keyj", 106}, {"kq_keyboard_keyk", 107}, {"kq_keyboard_keyl", 108}, {"kq_keyboard_keym", 109},
    {"kq_keyboard_keyn", 110}, {"kq_keyboard_keyo", 111}, {"kq_keyboard_keyp", 112}, {"kq_keyboard_keyq", 113},
    {"kq_keyboard_keyr", 114}, {"kq_keyboard_keys", 115}, {"kq_keyboard_keyt", 116}, {"kq_keyboard_keyu", 117},
    {"kq_keyboard_keyv", 118}, {"kq_keyboard_keyw", 119}, {"kq_keyboard_keyx", 120}, {"kq_keyboard_keyy", 121},
    {"kq_keyboard_keyz", 122}, {"kq_keyboard_keyleftbrace", 123}, {"kq_keyboard_keyverticalbar", 124},
    {"kq_keyboard_keyrightbrace", 125}, {"kq_keyboard_keytilde", 126},
};

// The weak attribute makes the definition optional at link time. Without one, the symbol's address
// is null on ELF targets, so code that receives this pointer has to test it before reading any
// bytes.
extern const uint8_t kq_keyboard_zhz[] __attribute__((weak));
// Optional in the same way as the array. The two are separate symbols, so the linker does not
// ensure that both are present or that the size matches the data.
extern const int kq_keyboard_zhzsize __attribute__((weak));

// Each function appears twice in its row, as template argument and as string, and the compiler
// does not compare the two. After copying a row, change both, or a script name will run the wrong
// function. The functions need only be declared at this point, which is why kq_keyboard_ginstall
// can be listed before its body.
const kq_tzovbinding kq_keyboard_binding[] = {
    kq_zov_bindwords("kq_keyboard_ginstall", kq_keyboard_ginstall, kq_keyboard_ginstallwords),
    kq_gkeyboard<kq_keyboard_install>("kq_keyboard_install"),
    kq_gkeyboard<kq_keyboard_uninstall>("kq_keyboard_uninstall"),
    kq_gkeyboard<kq_keyboard_isinstalled>("kq_keyboard_isinstalled"),
    kq_gkeyboard<kq_keyboard_gettable>("kq_keyboard_gettable"),
    kq_gkeyboard<kq_keyboard_cleartable>("kq_keyboard_cleartable"),
    kq_gkeyboard<kq_keyboard_gettablevalue>("kq_keyboard_gettablevalue"),
    kq_gkeyboard<kq_keyboard_settablevalue>("kq_keyboard_settablevalue"),
    kq_gkeyboard<kq_keyboard_gettranslation>("kq_keyboard_gettranslation"),
    kq_gkeyboard<kq_keyboard_settranslation>("kq_keyboard_settranslation"),
    kq_gkeyboard<kq_keyboard_getkey>("kq_keyboard_getkey"),
    kq_gkeyboard<kq_keyboard_setkey>("kq_keyboard_setkey"),
    kq_gkeyboard<kq_keyboard_inkey>("kq_keyboard_inkey"),
    kq_gkeyboard<kq_keyboard_outkey>("kq_keyboard_outkey"),
    kq_gkeyboard<kq_keyboard_getlastkey>("kq_keyboard_getlastkey"),
    kq_gkeyboard<kq_keyboard_setlastkey>("kq_keyboard_setlastkey"),
};
// Must follow the table, since its length is known only once the initializer is complete.
constexpr int kq_keyboard_nbbinding = static_cast<int>(sizeof kq_keyboard_binding / sizeof kq_keyboard_binding[0]);
// Counts 15 keyboard functions and the import callback itself. The check forces a deliberate edit
// whenever the set of script functions changes.
static_assert(kq_keyboard_nbbinding == 16);

int kq_keyboard_ginstall()
{
    // The table and its length go over together because the rows have no terminator. The size
    // symbol is passed by address, so an undefined one arrives as a null pointer and is not read
    // here. The result returns to the caller unchanged.
    return kq_bind_import("tolvenarkq.kq_keyboard", kq_keyboard_binding, kq_keyboard_nbbinding, kq_keyboard_zhz,
                          &kq_keyboard_zhzsize);
}

// The pointer refers to static data owned by this module: callers may keep it but must not free
// it. Rows are valid from index 0 to count - 1, and count may be null when the length is not
// needed.
const kq_tzovbinding *kq_keyboard_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_keyboard_nbbinding;
    return kq_keyboard_binding;
}

// Two numberings share this table and must not be mixed. The virtualkey names number the keys from
// 0 to 81, with letters in keyboard row order, and kq_keyboard_virtualkeynumber is 82. The other
// names are character codes: 32 to 127 follow ASCII, and F1 to F12 take 128 to 139. The A key is
// thus 66 as kq_keyboard_virtualkeya, but 97 or 65 as a character. The same number can mean two
// keys: 65 is also kq_keyboard_virtualkeyp.
const kq_tbindconstant *kq_keyboard_getconstants(int *count)
{
    // Counts entries, not the highest value: 83 virtual key names and 122 character names give
    // 205. The entries are not sorted by value, as 139 is followed by 33, so a lookup by value has
    // to scan.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_keyboard_constant / sizeof kq_keyboard_constant[0]);
    return kq_keyboard_constant;
}
