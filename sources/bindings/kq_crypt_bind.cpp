/*
 * Lets scripts call the cipher functions by name, through one table that kq_crypt_ginstall passes
 * to the shared import routine. Encrypting and decrypting are bound through kq_bind_room, which is
 * told which argument is the buffer and which is its size. The cipher types and the written header
 * are read-only data handed out by their own accessors.
 */
#include "kq_crypt_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_crypt.h"
#include "kq_storagebindrow.h"
#include "kq_zov.h"

namespace {

constexpr char kq_crypt_sourcename[] = "sources/bindings/kq_crypt_bind";

template <auto F, unsigned checked = 0, unsigned out = 0> constexpr kq_tzovbinding kq_gcrypt(const char *name)
{
    // This __LINE__ is the template's own, one value for all rows made here; encrypt and decrypt
    // also give the line of their row to kq_bind_room.
    return kq_storage_row<kq_crypt_sourcename, F, checked, out, 0, __LINE__>(name);
}

constexpr const char *kq_crypt_ginstallwords[] = {"int"};

// The last two numbers given to kq_bind_room are argument positions: the buffer is argument 1 and
// its size argument 0, as the declarations list them. In the last row 6 is 2 + 4, so arguments 1
// and 2, power and modulus, are written back, while argument 0, password, is not.
const kq_tzovbinding kq_crypt_binding[] = {
    kq_zov_bindwords("kq_crypt_ginstall", kq_crypt_ginstall, kq_crypt_ginstallwords),
    kq_gcrypt<kq_crypt_getseed>("kq_crypt_getseed"),
    kq_gcrypt<kq_crypt_setseed>("kq_crypt_setseed"),
    kq_gcrypt<kq_bind_room<kq_crypt_sourcename, __LINE__, kq_crypt_encrypt, 1, 0>>("kq_crypt_encrypt"),
    kq_gcrypt<kq_bind_room<kq_crypt_sourcename, __LINE__, kq_crypt_decrypt, 1, 0>>("kq_crypt_decrypt"),
    kq_gcrypt<kq_crypt_generatepublickey>("kq_crypt_generatepublickey"),
    kq_gcrypt<kq_crypt_rsaencryptvalue>("kq_crypt_rsaencryptvalue"),
    kq_gcrypt<kq_crypt_rsadecryptvalue>("kq_crypt_rsadecryptvalue"),
    kq_gcrypt<kq_crypt_rsageneratepublickeyvalue, 0, 6>("kq_crypt_rsageneratepublickeyvalue"),
};
constexpr int kq_crypt_nbbinding = static_cast<int>(sizeof kq_crypt_binding / sizeof kq_crypt_binding[0]);
// Counts the rows only; the declarations must be kept at the same nine by hand.
static_assert(kq_crypt_nbbinding == 9);

constexpr kq_tbindconstant kq_crypt_constant[] = {
    {"kq_crypt_typenone", kq_crypt_typenone},
    {"kq_crypt_typepublickey", kq_crypt_typepublickey},
    {"kq_crypt_typeprivatekey", kq_crypt_typeprivatekey},
    {"kq_crypt_typeaes", kq_crypt_typeaes},
    {"kq_crypt_typeaesprivatekey", kq_crypt_typeaesprivatekey},
};

// The script header as the module's documentation writes it.
constexpr const char *kq_crypt_type[] = {"kq_tzov", "kq_tcrypt"};
constexpr const char *kq_crypt_declaration[] = {
    "nothing,kq_crypt_ginstall,kq_tzov,ptr_tzov",
    "int,kq_crypt_getseed,nothing",
    "nothing,kq_crypt_setseed,int,seed",
    "nothing,kq_crypt_encrypt,int,size,void,buffer,string,password,int,type",
    "nothing,kq_crypt_decrypt,int,size,void,buffer,string,password,int,type",
    "nothing,kq_crypt_generatepublickey,string,privatekey,string,publickey,int,type",
    "int,kq_crypt_rsaencryptvalue,int,value,int,password",
    "int,kq_crypt_rsadecryptvalue,int,value,int,power,int,modulus",
    "nothing,kq_crypt_rsageneratepublickeyvalue,int,password,rint,power,rint,modulus",
};
constexpr kq_tbindheader kq_crypt_header = kq_bind_header(kq_crypt_type, "kq_crypt", "kq_tcrypt", kq_crypt_declaration);

} // namespace

// The packed script header the build generates from the table.
extern const uint8_t kq_crypt_zhz[] __attribute__((weak));
extern const int kq_crypt_zhzsize __attribute__((weak));

int kq_crypt_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_crypt", kq_crypt_binding, kq_crypt_nbbinding, kq_crypt_zhz,
                          &kq_crypt_zhzsize);
}

const kq_tzovbinding *kq_crypt_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_crypt_nbbinding;
    return kq_crypt_binding;
}

// The count comes from the array itself, and a null count is skipped.
const kq_tbindconstant *kq_crypt_getconstants(int *count)
{
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_crypt_constant / sizeof kq_crypt_constant[0]);
    return kq_crypt_constant;
}

const kq_tbindheader *kq_crypt_getheader()
{
    return &kq_crypt_header;
}
