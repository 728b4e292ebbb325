/*
 * Lets scripts call the kq_fifo functions through a constant table whose rows are generated from
 * the functions themselves. kq_fifo_ginstall hands the table and the packed header to
 * kq_bind_import, and kq_fifo_getbinding lends the same table to other code.
 */
#include "kq_fifo_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_fifo.h"

namespace {

constexpr char kq_fifo_sourcename[] = "sources/bindings/kq_fifo_bind";

// One row: bit i of checked refuses a null argument i (the call then gives
// failure), bit i of out writes argument i back.
template <auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
constexpr kq_tzovbinding kq_gfifo(const char *name)
{
    // The masks and the failure value are template arguments, so they are fixed for each row at
    // compile time.
    return kq_bind_row<kq_fifo_sourcename, F, checked, out, failure, line>(name);
}

constexpr const char *kq_fifo_ginstallwords[] = {"int"};

} // namespace

extern const uint8_t kq_fifo_zhz[] __attribute__((weak));
// Weak: without a generated header the address is null, so the size is passed on as a pointer and
// not read here.
extern const int kq_fifo_zhzsize __attribute__((weak));

// Mask 1 checks argument 0, the fifo, and a refused call gives 0. kq_fifo_new has no argument to
// check and keeps all the defaults.
const kq_tzovbinding kq_fifo_binding[] = {
    kq_zov_bindwords("kq_fifo_ginstall", kq_fifo_ginstall, kq_fifo_ginstallwords),
    kq_gfifo<kq_bind_int<kq_fifo_setparentclass>, 1, 0, 0, __LINE__>("kq_fifo_setparentclass"),
    kq_gfifo<kq_fifo_free, 1, 0, 0, __LINE__>("kq_fifo_free"),
    kq_gfifo<kq_bind_int<kq_fifo_addref>, 1, 0, 0, __LINE__>("kq_fifo_addref"),
    kq_gfifo<kq_fifo_getref, 1, 0, 0, __LINE__>("kq_fifo_getref"),
    kq_gfifo<kq_fifo_getnbcell, 1, 0, 0, __LINE__>("kq_fifo_getnbcell"),
    kq_gfifo<kq_fifo_getnbfreecell, 1, 0, 0, __LINE__>("kq_fifo_getnbfreecell"),
    kq_gfifo<kq_fifo_getnbusedcell, 1, 0, 0, __LINE__>("kq_fifo_getnbusedcell"),
    kq_gfifo<kq_fifo_pushint, 1, 0, 0, __LINE__>("kq_fifo_pushint"),
    kq_gfifo<kq_fifo_pushfloat, 1, 0, 0, __LINE__>("kq_fifo_pushfloat"),
    kq_gfifo<kq_fifo_pushlong, 1, 0, 0, __LINE__>("kq_fifo_pushlong"),
    kq_gfifo<kq_fifo_pushvoid, 1, 0, 0, __LINE__>("kq_fifo_pushvoid"),
    kq_gfifo<kq_fifo_popint, 1, 0, 0, __LINE__>("kq_fifo_popint"),
    kq_gfifo<kq_fifo_popfloat, 1, 0, 0, __LINE__>("kq_fifo_popfloat"),
    kq_gfifo<kq_fifo_poplong, 1, 0, 0, __LINE__>("kq_fifo_poplong"),
    kq_gfifo<kq_fifo_getparentclass, 1, 0, 0, __LINE__>("kq_fifo_getparentclass"),
    kq_gfifo<kq_fifo_new>("kq_fifo_new"),
    kq_gfifo<kq_fifo_popvoid, 1, 0, 0, __LINE__>("kq_fifo_popvoid"),
};
constexpr int kq_fifo_nbbinding = static_cast<int>(sizeof kq_fifo_binding / sizeof kq_fifo_binding[0]);
// A new row must raise this number as well, or the build stops.
static_assert(kq_fifo_nbbinding == 18);

int kq_fifo_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_fifo", kq_fifo_binding, kq_fifo_nbbinding, kq_fifo_zhz,
                          &kq_fifo_zhzsize);
}

const kq_tzovbinding *kq_fifo_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_fifo_nbbinding;
    return kq_fifo_binding;
}
