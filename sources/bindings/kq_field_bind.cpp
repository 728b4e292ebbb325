#include "kq_field_bind.h"

#include "kq_field.h"
#include "kq_zov.h"

namespace {

constexpr char kq_field_scriptsource[] = "sources/bindings/kq_field_bind";

template <auto F, unsigned checked = 1> constexpr auto kq_gfield = kq_zov_thunk<kq_field_scriptsource, F, checked>;

// Operations whose record results scripts see as ints.
int kq_gfield_setparentclass(kq_tfield *field, void *value, kq_tparentcallback callback)
{
    kq_field_setparentclass(field, value, callback);
    return 0;
}

int kq_gfield_addref(kq_tfield *field)
{
    return kq_field_getref(kq_field_addref(field));
}

int kq_gfield_settexteditor(kq_tfield *field, kq_twbtexteditor *document)
{
    kq_field_settexteditor(field, document);
    return 0;
}

int kq_gfield_setgrapheditor(kq_tfield *field, kq_tgrapheditor *document)
{
    kq_field_setgrapheditor(field, document);
    return 0;
}

// The four components go back into arguments 2 to 5.
template <typename K, void (*F)(kq_tfield *, K, int *, int *, int *, int *)> int kq_gfield_getcolor()
{
    kq_tzovarg<kq_tfield *> field;
    kq_tzovarg<K> key;
    field.get(0, true);
    key.get(1, false);
    if (field.value == nullptr) {
        kq_zov_error(kq_field_scriptsource, __LINE__);
        return 0;
    }
    int c[4] = {};
    F(field.value, key.value, &c[0], &c[1], &c[2], &c[3]);
    for (int i = 0; i < 4; i++)
        kq_zov_setargumentint(2 + i, c[i]);
    return 0;
}

const kq_tzovbinding kq_field_binding[] = {
    kq_zov_bind("kq_field_ginstall", kq_field_ginstall),
    kq_zov_bind("kq_field_setparentclass", kq_gfield<kq_gfield_setparentclass>),
    kq_zov_bind("kq_field_save", kq_gfield<kq_field_save>),
    kq_zov_bind("kq_field_savechunck", kq_gfield<kq_field_savechunck>),
    kq_zov_bind("kq_field_free", kq_gfield<kq_field_free, 0>),
    kq_zov_bind("kq_field_addref", kq_gfield<kq_gfield_addref>),
    kq_zov_bind("kq_field_getref", kq_gfield<kq_field_getref>),
    kq_zov_bind("kq_field_setname", kq_gfield<kq_field_setname>),
    kq_zov_bind("kq_field_deleteall", kq_gfield<kq_field_deleteall>),
    kq_zov_bind("kq_field_insertkey", kq_gfield<kq_field_insertkey>),
    kq_zov_bind("kq_field_insertindexedkey", kq_gfield<kq_field_insertindexedkey>),
    kq_zov_bind("kq_field_deletekey", kq_gfield<kq_field_deletekey>),
    kq_zov_bind("kq_field_renamekey", kq_gfield<kq_field_renamekey>),
    kq_zov_bind("kq_field_getnbkey", kq_gfield<kq_field_getnbkey>),
    kq_zov_bind("kq_field_setindexedkeyname", kq_gfield<kq_field_setindexedkeyname>),
    kq_zov_bind("kq_field_getkeyindex", kq_gfield<kq_field_getkeyindex>),
    kq_zov_bind("kq_field_setindexedkeyvalue", kq_gfield<kq_field_setindexedkeyvalue>),
    kq_zov_bind("kq_field_getindexedkeyint", kq_gfield<kq_field_getindexedkeyint>),
    kq_zov_bind("kq_field_setindexedkeyint", kq_gfield<kq_field_setindexedkeyint>),
    kq_zov_bind("kq_field_setindexedkeyfloat", kq_gfield<kq_field_setindexedkeyfloat>),
    kq_zov_bind("kq_field_setindexedkeycontrol", kq_gfield<kq_field_setindexedkeycontrol>),
    kq_zov_bind("kq_field_getindexedkeyid", kq_gfield<kq_field_getindexedkeyid>),
    kq_zov_bind("kq_field_setindexedkeyid", kq_gfield<kq_field_setindexedkeyid>),
    kq_zov_bind("kq_field_getindexedkeycolor", kq_gfield_getcolor<int, kq_field_getindexedkeycolor>),
    kq_zov_bind("kq_field_setindexedkeycolor", kq_gfield<kq_field_setindexedkeycolor>),
    kq_zov_bind("kq_field_setindexedkeyfield", kq_gfield<kq_field_setindexedkeyfield>),
    kq_zov_bind("kq_field_moveindexedkeyup", kq_gfield<kq_field_moveindexedkeyup>),
    kq_zov_bind("kq_field_moveindexedkeydown", kq_gfield<kq_field_moveindexedkeydown>),
    kq_zov_bind("kq_field_moveindexedkeytopos", kq_gfield<kq_field_moveindexedkeytopos>),
    kq_zov_bind("kq_field_setnamedkeyname", kq_gfield<kq_field_setnamedkeyname>),
    kq_zov_bind("kq_field_setnamedkeyvalue", kq_gfield<kq_field_setnamedkeyvalue>),
    kq_zov_bind("kq_field_getnamedkeyint", kq_gfield<kq_field_getnamedkeyint>),
    kq_zov_bind("kq_field_setnamedkeyint", kq_gfield<kq_field_setnamedkeyint>),
    kq_zov_bind("kq_field_setnamedkeyfloat", kq_gfield<kq_field_setnamedkeyfloat>),
    kq_zov_bind("kq_field_setnamedkeycontrol", kq_gfield<kq_field_setnamedkeycontrol>),
    kq_zov_bind("kq_field_getnamedkeyid", kq_gfield<kq_field_getnamedkeyid>),
    kq_zov_bind("kq_field_setnamedkeyid", kq_gfield<kq_field_setnamedkeyid>),
    kq_zov_bind("kq_field_getnamedkeycolor", kq_gfield_getcolor<const char *, kq_field_getnamedkeycolor>),
    kq_zov_bind("kq_field_setnamedkeycolor", kq_gfield<kq_field_setnamedkeycolor>),
    kq_zov_bind("kq_field_setnamedkeyfield", kq_gfield<kq_field_setnamedkeyfield>),
    kq_zov_bind("kq_field_movenamedkeyup", kq_gfield<kq_field_movenamedkeyup>),
    kq_zov_bind("kq_field_movenamedkeydown", kq_gfield<kq_field_movenamedkeydown>),
    kq_zov_bind("kq_field_movenamedkeytopos", kq_gfield<kq_field_movenamedkeytopos>),
    kq_zov_bind("kq_field_settexteditor", kq_gfield<kq_gfield_settexteditor>),
    kq_zov_bind("kq_field_setgrapheditor", kq_gfield<kq_gfield_setgrapheditor>),
    kq_zov_bind("kq_field_controlkey", kq_gfield<kq_field_controlkey>),
    kq_zov_bind("kq_field_controlallkey", kq_gfield<kq_field_controlallkey>),
    kq_zov_bind("kq_field_startheader", kq_gfield<kq_field_startheader, 0>),
    kq_zov_bind("kq_field_insertheader", kq_gfield<kq_field_insertheader>),
    kq_zov_bind("kq_field_forcegetkeyvalue", kq_gfield<kq_field_forcegetkeyvalue>),
    kq_zov_bind("kq_field_forcegetnamedkeyvalue", kq_gfield<kq_field_forcegetnamedkeyvalue>),
    kq_zov_bind("kq_field_forcegetnamedkeyint", kq_gfield<kq_field_forcegetnamedkeyint>),
    kq_zov_bind("kq_field_getparentclass", kq_gfield<kq_field_getparentclass>),
    kq_zov_bind("kq_field_new", kq_gfield<kq_field_new, 0>),
    kq_zov_bind("kq_field_load", kq_gfield<kq_field_load, 0>),
    kq_zov_bind("kq_field_loadchunck", kq_gfield<kq_field_loadchunck, 0>),
    kq_zov_bind("kq_field_getname", kq_gfield<kq_field_getname>),
    kq_zov_bind("kq_field_copy", kq_gfield<kq_field_copy>),
    kq_zov_bind("kq_field_getindexedkeyname", kq_gfield<kq_field_getindexedkeyname>),
    kq_zov_bind("kq_field_getindexedkeyvalue", kq_gfield<kq_field_getindexedkeyvalue>),
    kq_zov_bind("kq_field_getindexedkeycontrol", kq_gfield<kq_field_getindexedkeycontrol>),
    kq_zov_bind("kq_field_getindexedkeyfield", kq_gfield<kq_field_getindexedkeyfield>),
    kq_zov_bind("kq_field_getnamedkeyvalue", kq_gfield<kq_field_getnamedkeyvalue>),
    kq_zov_bind("kq_field_getnamedkeycontrol", kq_gfield<kq_field_getnamedkeycontrol>),
    kq_zov_bind("kq_field_getnamedkeyfield", kq_gfield<kq_field_getnamedkeyfield>),
    kq_zov_bind("kq_field_gettexteditor", kq_gfield<kq_field_gettexteditor>),
    kq_zov_bind("kq_field_getgrapheditor", kq_gfield<kq_field_getgrapheditor>),
    kq_zov_bind("kq_field_getindexedkeyfloat", kq_gfield<kq_field_getindexedkeyfloat>),
    kq_zov_bind("kq_field_getnamedkeyfloat", kq_gfield<kq_field_getnamedkeyfloat>),
    kq_zov_bind("kq_field_forcegetnamedkeyfloat", kq_gfield<kq_field_forcegetnamedkeyfloat>),
};
constexpr int kq_field_nbbinding = static_cast<int>(sizeof kq_field_binding / sizeof kq_field_binding[0]);

} // namespace

int kq_field_ginstall()
{
    return kq_zov_importmodule("tolvenarkq.kq_field", kq_field_binding, kq_field_nbbinding);
}

const kq_tzovbinding *kq_field_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_field_nbbinding;
    return kq_field_binding;
}
