/*
 * Makes the compressor callable from scripts through a table of four rows, which
 * kq_crunch_ginstall passes to the shared import routine. Packing needs hand-written type words,
 * and unpacking goes through a wrapper that tests the destination first. Bit masks name the
 * arguments a call writes back, bit 0 being the first argument. The crunch levels and the written
 * header are separate read-only data with their own accessors.
 */
#include "kq_crunch_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_crunch.h"
#include "kq_storagebindrow.h"
#include "kq_zov.h"

namespace {

constexpr char kq_crunch_sourcename[] = "sources/bindings/kq_crunch_bind";

// The thunks check nothing else: the buffers must be valid and large enough.
template <auto F, unsigned out = 0> constexpr kq_tzovbinding kq_gcrunch(const char *name)
{
    return kq_storage_row<kq_crunch_sourcename, F, 0, out, 0, __LINE__>(name);
}

// The destination cursor must have room for the unpacked size where the
// script heap can tell.
void kq_gcrunch_unpack(uint8_t **buffersrc, uint8_t **bufferdst, int size, int numcrunch)
{
    // bufferdst is the address of the script's cursor, so the test looks at the place the cursor
    // points to, before unpacking can move it.
    if (!kq_bind_holds(*bufferdst, size, 1)) {
        // On refusal nothing is unpacked and neither cursor moves. The wrapper has no result, so
        // the reported error is the only sign it gives.
        kq_zov_error(kq_crunch_sourcename, __LINE__);
        return;
    }
    // size is the unpacked length and does not tell how many packed bytes buffersrc holds; that
    // stays the caller's duty.
    kq_crunch_unpack(buffersrc, bufferdst, size, numcrunch);
}

constexpr const char *kq_crunch_ginstallwords[] = {"int"};
constexpr const char *kq_crunch_packwords[] = {"nothing", "string", "string", "string", "int", "rint", "int"};
// Counting from 0, size is argument 4 of pack, after the three buffers and startsrc, so the mask
// is 16.
constexpr unsigned kq_gcrunch_size = 1u << 4;
constexpr unsigned kq_gcrunch_cursors = 3; // unpack writes both advanced cursors back

// The buffers of pack are the scripts' own, taken by address, and declared
// string; its size is written back.
constexpr kq_tzovbinding kq_gcrunch_packrow()
{
    // The write-back mask stands third after the operation here but second in kq_storage_row, so
    // the numbers cannot be copied from one to the other.
    return kq_zov_bindwords("kq_crunch_pack",
                            kq_zov_thunk<kq_crunch_sourcename, kq_crunch_pack, 0, 0, kq_gcrunch_size>,
                            kq_crunch_packwords);
}

const kq_tzovbinding kq_crunch_binding[] = {
    kq_zov_bindwords("kq_crunch_ginstall", kq_crunch_ginstall, kq_crunch_ginstallwords),
    kq_gcrunch<kq_crunch_getsize>("kq_crunch_getsize"),
    kq_gcrunch_packrow(),
    kq_gcrunch<kq_gcrunch_unpack, kq_gcrunch_cursors>("kq_crunch_unpack"),
};
constexpr int kq_crunch_nbbinding = static_cast<int>(sizeof kq_crunch_binding / sizeof kq_crunch_binding[0]);
static_assert(kq_crunch_nbbinding == 4);

constexpr kq_tbindconstant kq_crunch_constant[] = {
    {"kq_crunch_typestore", kq_crunch_typestore},
    {"kq_crunch_typerle", kq_crunch_typerle},
    {"kq_crunch_typerlehuffman", kq_crunch_typerlehuffman},
    {"kq_crunch_typelzss", kq_crunch_typelzss},
    {"kq_crunch_typehuffman", kq_crunch_typehuffman},
    {"kq_crunch_typelzsshuffman", kq_crunch_typelzsshuffman},
    {"kq_crunch_typemultiple", kq_crunch_typemultiple},
    {"kq_crunch_typekqtc", kq_crunch_typekqtc},
    {"kq_crunch_typevideo", kq_crunch_typevideo},
    {"kq_crunch_typevideolzsshuffman", kq_crunch_typevideolzsshuffman},
    {"kq_crunch_typevideoalphabin", kq_crunch_typevideoalphabin},
    {"kq_crunch_typevideoalphabinlzsshuffman", kq_crunch_typevideoalphabinlzsshuffman},
    {"kq_crunch_typevideoalphaprog", kq_crunch_typevideoalphaprog},
    {"kq_crunch_typevideoalphaproglzsshuffman", kq_crunch_typevideoalphaproglzsshuffman},
    {"kq_crunch_nbtype", kq_crunch_nbtype},
};

// The script header as the module's documentation writes it.
constexpr const char *kq_crunch_type[] = {"kq_tzov", "kq_tcrunch"};
// rint and rvoid mark the arguments written back, in step with the two masks above: size in pack,
// both cursors in unpack.
constexpr const char *kq_crunch_declaration[] = {
    "nothing,kq_crunch_ginstall,kq_tzov,ptr_tzov",
    "int,kq_crunch_getsize,int,size",
    "nothing,kq_crunch_pack,string,buffersrc,string,buffercmp,string,bufferdst,int,startsrc,rint,size,int,numcrunch",
    "nothing,kq_crunch_unpack,rvoid,buffersrc,rvoid,bufferdst,int,size,int,numcrunch",
};
constexpr kq_tbindheader kq_crunch_header =
    kq_bind_header(kq_crunch_type, "kq_crunch", "kq_tcrunch", kq_crunch_declaration);

} // namespace

// The packed script header the build generates from the table.
extern const uint8_t kq_crunch_zhz[] __attribute__((weak));
// May be undefined, with a null address, so it is passed on by address and not read here.
extern const int kq_crunch_zhzsize __attribute__((weak));

int kq_crunch_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_crunch", kq_crunch_binding, kq_crunch_nbbinding, kq_crunch_zhz,
                          &kq_crunch_zhzsize);
}

// count may be null; the rows are static and not the caller's to free.
const kq_tzovbinding *kq_crunch_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_crunch_nbbinding;
    return kq_crunch_binding;
}

const kq_tbindconstant *kq_crunch_getconstants(int *count)
{
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_crunch_constant / sizeof kq_crunch_constant[0]);
    return kq_crunch_constant;
}

const kq_tbindheader *kq_crunch_getheader()
{
    return &kq_crunch_header;
}
