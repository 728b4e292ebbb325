/*
 * Exposes the kq_list functions to scripts through one constant table. kq_list_ginstall offers
 * that table to the importer, and kq_list_getbinding returns the same rows with their count. Each
 * row carries its own null checks and write-back rule as template arguments.
 */
#include "kq_list_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_list.h"

namespace {

constexpr char kq_list_sourcename[] = "sources/bindings/kq_list_bind";

// One row: bit i of checked refuses a null argument i (the call then gives
// failure), bit i of out writes argument i back.
template <auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
constexpr kq_tzovbinding kq_glist(const char *name)
{
    return kq_bind_row<kq_list_sourcename, F, checked, out, failure, line>(name);
}

constexpr const char *kq_list_ginstallwords[] = {"int"};

} // namespace

// Weak, so the program links even without these symbols; their addresses are then null, which is
// why the size goes on as an address and is not read here.
extern const uint8_t kq_list_zhz[] __attribute__((weak));
extern const int kq_list_zhzsize __attribute__((weak));

// Masks count from bit 0: addlast has checked 7 = 1 + 2 + 4, refusing null in arguments 0, 1 and
// 2, and out 1, writing back argument 0. __LINE__ stands in each row because inside kq_glist it
// would give the template's line.
const kq_tzovbinding kq_list_binding[] = {
    kq_zov_bindwords("kq_list_ginstall", kq_list_ginstall, kq_list_ginstallwords),
    kq_glist<kq_bind_int<kq_list_init>, 1, 0, 0, __LINE__>("kq_list_init"),
    kq_glist<kq_bind_int<kq_list_setpointer>, 1, 0, 0, __LINE__>("kq_list_setpointer"),
    kq_glist<kq_bind_int<kq_list_add>, 3, 1, 0, __LINE__>("kq_list_add"),
    kq_glist<kq_bind_int<kq_list_addlast>, 7, 1, 0, __LINE__>("kq_list_addlast"),
    kq_glist<kq_bind_int<kq_list_addnext>, 3, 0, 0, __LINE__>("kq_list_addnext"),
    kq_glist<kq_list_delete, 3, 0, 0, __LINE__>("kq_list_delete"),
    kq_glist<kq_list_getpointer, 1, 0, 0, __LINE__>("kq_list_getpointer"),
    kq_glist<kq_list_getlast, 1, 0, 0, __LINE__>("kq_list_getlast"),
    kq_glist<kq_list_getnext, 1, 0, 0, __LINE__>("kq_list_getnext"),
};
constexpr int kq_list_nbbinding = static_cast<int>(sizeof kq_list_binding / sizeof kq_list_binding[0]);
static_assert(kq_list_nbbinding == 10);

int kq_list_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_list", kq_list_binding, kq_list_nbbinding, kq_list_zhz,
                          &kq_list_zhzsize);
}

const kq_tzovbinding *kq_list_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_list_nbbinding;
    return kq_list_binding;
}
