/*
 * Makes the kq_field operations callable from scripts through one constant table. Each row joins a
 * script name to a thunk generated at compile time and to a declaration made from the same
 * function, so a call goes from the script through the thunk to the record function. A few
 * operations pass through small adapters first, because scripts are to see an int where the
 * function returns a record. On import, kq_field_ginstall gives the table and the packed header to
 * kq_bind_import, while kq_field_getbinding lends the same table to other code.
 */
#include "kq_field_bind.h"

#include <cstdint>

#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_fieldtexteditor.h"
#include "kq_fieldwindow.h"
#include "kq_bindrow.h"
#include "kq_zov.h"

namespace {

// A named array and not a literal, because a string literal cannot be a template argument while an
// object with static storage can.
constexpr char kq_field_scriptsource[] = "sources/bindings/kq_field_bind";

// The line is part of the template arguments, so rows on different lines get separate thunks even
// if they share a function. checked is a bit mask over the arguments: 1 is bit 0, the field
// itself.
template <auto F, unsigned checked, int line>
constexpr auto kq_gfield = kq_zov_thunk<kq_field_scriptsource, F, checked, line>;

// Operations whose record results scripts see as ints.
int kq_gfield_setparentclass(kq_tfield *field, void *value, kq_tparentcallback callback)
{
    // The returned record is dropped and the script gets 0 in every case, so the result says
    // nothing about the outcome.
    kq_field_setparentclass(field, value, callback);
    return 0;
}

int kq_gfield_addref(kq_tfield *field)
{
    // The count is read after the reference has been added, so a record held once before the call
    // gives 2.
    return kq_field_getref(kq_field_addref(field));
}

int kq_gfield_settexteditor(kq_tfield *field, kq_twbtexteditor *document)
{
    // Same pattern as setparentclass: the call is made for its effect and its result is not passed
    // on.
    kq_field_settexteditor(field, document);
    return 0;
}

int kq_gfield_setgrapheditor(kq_tfield *field, kq_tgrapheditor *document)
{
    // The result is dropped here too, which keeps a document pointer from reaching the script as
    // an int.
    kq_field_setgrapheditor(field, document);
    return 0;
}

// The four components go back into arguments 2 to 5.
constexpr unsigned kq_gfield_colour = 0x3c;
// The mask 0x3c is 4 + 8 + 16 + 32, that is bits 2 to 5. It fits both colour getters because the
// field is argument 0 and the key, whether index or name, is argument 1, which leaves c1 to c4 at
// 2 to 5. __LINE__ expands here and not in the table, so both getters carry this same line.
template <auto F>
constexpr auto kq_gfield_getcolor = kq_zov_thunk<kq_field_scriptsource, F, 1, __LINE__, kq_gfield_colour>;

// A row: the thunk of F and its declaration.
template <auto F, int line, unsigned checked = 1> constexpr kq_tzovbinding kq_gfieldrow(const char *name)
{
    // F supplies both the declaration and the thunk, and checked goes to both, so a row cannot
    // describe one function and call another.
    return kq_zov_bindsigned<F, checked>(name, kq_gfield<F, checked, line>);
}

// Holds the result type alone, since the import callback takes no arguments.
constexpr const char *kq_field_ginstallwords[] = {"int"};

// Each row passes __LINE__ itself, because inside kq_gfieldrow it would expand to the helper's
// line for every row. The mask 0 lets argument 0 through unchecked: load and loadchunck have a
// name or a file number there and new has no argument, while free and startheader receive even a
// null field. The two colour getters call kq_zov_bindsigned directly, since kq_gfieldrow has no
// parameter for the write-back mask. Adapters are listed under the script name of the operation
// they stand for. Results of int or nothing come first, then pointers, then floats.
const kq_tzovbinding kq_field_binding[] = {
    kq_zov_bindwords("kq_field_ginstall", kq_field_ginstall, kq_field_ginstallwords),
    kq_gfieldrow<kq_gfield_setparentclass, __LINE__>("kq_field_setparentclass"),
    kq_gfieldrow<kq_field_save, __LINE__>("kq_field_save"),
    kq_gfieldrow<kq_field_savechunck, __LINE__>("kq_field_savechunck"),
    kq_gfieldrow<kq_field_free, __LINE__, 0>("kq_field_free"),
    kq_gfieldrow<kq_gfield_addref, __LINE__>("kq_field_addref"),
    kq_gfieldrow<kq_field_getref, __LINE__>("kq_field_getref"),
    kq_gfieldrow<kq_field_importfromtexteditor, __LINE__>("kq_field_importfromtexteditor"),
    kq_gfieldrow<kq_field_setname, __LINE__>("kq_field_setname"),
    kq_gfieldrow<kq_field_deleteall, __LINE__>("kq_field_deleteall"),
    kq_gfieldrow<kq_field_insertkey, __LINE__>("kq_field_insertkey"),
    kq_gfieldrow<kq_field_insertindexedkey, __LINE__>("kq_field_insertindexedkey"),
    kq_gfieldrow<kq_field_deletekey, __LINE__>("kq_field_deletekey"),
    kq_gfieldrow<kq_field_renamekey, __LINE__>("kq_field_renamekey"),
    kq_gfieldrow<kq_field_getnbkey, __LINE__>("kq_field_getnbkey"),
    kq_gfieldrow<kq_field_setindexedkeyname, __LINE__>("kq_field_setindexedkeyname"),
    kq_gfieldrow<kq_field_getkeyindex, __LINE__>("kq_field_getkeyindex"),
    kq_gfieldrow<kq_field_setindexedkeyvalue, __LINE__>("kq_field_setindexedkeyvalue"),
    kq_gfieldrow<kq_field_getindexedkeyint, __LINE__>("kq_field_getindexedkeyint"),
    kq_gfieldrow<kq_field_setindexedkeyint, __LINE__>("kq_field_setindexedkeyint"),
    kq_gfieldrow<kq_field_setindexedkeyfloat, __LINE__>("kq_field_setindexedkeyfloat"),
    kq_gfieldrow<kq_field_setindexedkeycontrol, __LINE__>("kq_field_setindexedkeycontrol"),
    kq_gfieldrow<kq_field_getindexedkeyid, __LINE__>("kq_field_getindexedkeyid"),
    kq_gfieldrow<kq_field_setindexedkeyid, __LINE__>("kq_field_setindexedkeyid"),
    kq_zov_bindsigned<kq_field_getindexedkeycolor, 1, kq_gfield_colour>(
        "kq_field_getindexedkeycolor", kq_gfield_getcolor<kq_field_getindexedkeycolor>),
    kq_gfieldrow<kq_field_setindexedkeycolor, __LINE__>("kq_field_setindexedkeycolor"),
    kq_gfieldrow<kq_field_setindexedkeyfield, __LINE__>("kq_field_setindexedkeyfield"),
    kq_gfieldrow<kq_field_moveindexedkeyup, __LINE__>("kq_field_moveindexedkeyup"),
    kq_gfieldrow<kq_field_moveindexedkeydown, __LINE__>("kq_field_moveindexedkeydown"),
    kq_gfieldrow<kq_field_moveindexedkeytopos, __LINE__>("kq_field_moveindexedkeytopos"),
    kq_gfieldrow<kq_field_setnamedkeyname, __LINE__>("kq_field_setnamedkeyname"),
    kq_gfieldrow<kq_field_setnamedkeyvalue, __LINE__>("kq_field_setnamedkeyvalue"),
    kq_gfieldrow<kq_field_getnamedkeyint, __LINE__>("kq_field_getnamedkeyint"),
    kq_gfieldrow<kq_field_setnamedkeyint, __LINE__>("kq_field_setnamedkeyint"),
    kq_gfieldrow<kq_field_setnamedkeyfloat, __LINE__>("kq_field_setnamedkeyfloat"),
    kq_gfieldrow<kq_field_setnamedkeycontrol, __LINE__>("kq_field_setnamedkeycontrol"),
    kq_gfieldrow<kq_field_getnamedkeyid, __LINE__>("kq_field_getnamedkeyid"),
    kq_gfieldrow<kq_field_setnamedkeyid, __LINE__>("kq_field_setnamedkeyid"),
    kq_zov_bindsigned<kq_field_getnamedkeycolor, 1, kq_gfield_colour>("kq_field_getnamedkeycolor",
                                                                kq_gfield_getcolor<kq_field_getnamedkeycolor>),
    kq_gfieldrow<kq_field_setnamedkeycolor, __LINE__>("kq_field_setnamedkeycolor"),
    kq_gfieldrow<kq_field_setnamedkeyfield, __LINE__>("kq_field_setnamedkeyfield"),
    kq_gfieldrow<kq_field_movenamedkeyup, __LINE__>("kq_field_movenamedkeyup"),
    kq_gfieldrow<kq_field_movenamedkeydown, __LINE__>("kq_field_movenamedkeydown"),
    kq_gfieldrow<kq_field_movenamedkeytopos, __LINE__>("kq_field_movenamedkeytopos"),
    kq_gfieldrow<kq_gfield_settexteditor, __LINE__>("kq_field_settexteditor"),
    kq_gfieldrow<kq_gfield_setgrapheditor, __LINE__>("kq_field_setgrapheditor"),
    kq_gfieldrow<kq_field_controlkey, __LINE__>("kq_field_controlkey"),
    kq_gfieldrow<kq_field_controlallkey, __LINE__>("kq_field_controlallkey"),
    kq_gfieldrow<kq_field_startheader, __LINE__, 0>("kq_field_startheader"),
    kq_gfieldrow<kq_field_insertheader, __LINE__>("kq_field_insertheader"),
    kq_gfieldrow<kq_field_forcegetkeyvalue, __LINE__>("kq_field_forcegetkeyvalue"),
    kq_gfieldrow<kq_field_forcegetnamedkeyvalue, __LINE__>("kq_field_forcegetnamedkeyvalue"),
    kq_gfieldrow<kq_field_forcegetnamedkeyint, __LINE__>("kq_field_forcegetnamedkeyint"),
    kq_gfieldrow<kq_field_window, __LINE__>("kq_field_window"),
    kq_gfieldrow<kq_field_windowcalculatesizey, __LINE__>("kq_field_windowcalculatesizey"),
    kq_gfieldrow<kq_field_windowmanage, __LINE__>("kq_field_windowmanage"),
    kq_gfieldrow<kq_field_windowcheckvalidity, __LINE__>("kq_field_windowcheckvalidity"),
    kq_gfieldrow<kq_field_getparentclass, __LINE__>("kq_field_getparentclass"),
    kq_gfieldrow<kq_field_new, __LINE__, 0>("kq_field_new"),
    kq_gfieldrow<kq_field_load, __LINE__, 0>("kq_field_load"),
    kq_gfieldrow<kq_field_loadchunck, __LINE__, 0>("kq_field_loadchunck"),
    kq_gfieldrow<kq_field_exporttotexteditor, __LINE__>("kq_field_exporttotexteditor"),
    kq_gfieldrow<kq_field_getname, __LINE__>("kq_field_getname"),
    kq_gfieldrow<kq_field_copy, __LINE__>("kq_field_copy"),
    kq_gfieldrow<kq_field_getindexedkeyname, __LINE__>("kq_field_getindexedkeyname"),
    kq_gfieldrow<kq_field_getindexedkeyvalue, __LINE__>("kq_field_getindexedkeyvalue"),
    kq_gfieldrow<kq_field_getindexedkeycontrol, __LINE__>("kq_field_getindexedkeycontrol"),
    kq_gfieldrow<kq_field_getindexedkeyfield, __LINE__>("kq_field_getindexedkeyfield"),
    kq_gfieldrow<kq_field_getnamedkeyvalue, __LINE__>("kq_field_getnamedkeyvalue"),
    kq_gfieldrow<kq_field_getnamedkeycontrol, __LINE__>("kq_field_getnamedkeycontrol"),
    kq_gfieldrow<kq_field_getnamedkeyfield, __LINE__>("kq_field_getnamedkeyfield"),
    kq_gfieldrow<kq_field_gettexteditor, __LINE__>("kq_field_gettexteditor"),
    kq_gfieldrow<kq_field_getgrapheditor, __LINE__>("kq_field_getgrapheditor"),
    kq_gfieldrow<kq_field_windowcreate, __LINE__>("kq_field_windowcreate"),
    kq_gfieldrow<kq_field_getindexedkeyfloat, __LINE__>("kq_field_getindexedkeyfloat"),
    kq_gfieldrow<kq_field_getnamedkeyfloat, __LINE__>("kq_field_getnamedkeyfloat"),
    kq_gfieldrow<kq_field_forcegetnamedkeyfloat, __LINE__>("kq_field_forcegetnamedkeyfloat"),
};
// Taken from the table's size, so a new row is counted without another edit.
constexpr int kq_field_nbbinding = static_cast<int>(sizeof kq_field_binding / sizeof kq_field_binding[0]);

} // namespace

// The packed script header the build generates from the table.
extern const uint8_t kq_field_zhz[] __attribute__((weak));
// Weak, so the program still links when no generated header is present; the symbol's address is
// then null. For this reason the size is passed on by address: reading its value here would go
// through a null pointer. The declarations stand outside the unnamed namespace because they must
// match symbols defined elsewhere.
extern const int kq_field_zhzsize __attribute__((weak));

int kq_field_ginstall()
{
    // The table has a row for this very function, which works because the header declares it
    // before the table is built.
    return kq_bind_import("tolvenarkq.kq_field", kq_field_binding, kq_field_nbbinding, kq_field_zhz,
                          &kq_field_zhzsize);
}

const kq_tzovbinding *kq_field_getbinding(int *count)
{
    // A caller that wants only the table may pass null for the count.
    if (count != nullptr)
        *count = kq_field_nbbinding;
    // The table has static storage: it stays valid for the whole run and is not the caller's to
    // free.
    return kq_field_binding;
}
