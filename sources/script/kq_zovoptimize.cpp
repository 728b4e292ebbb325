// Finished games keep only what runs: operand texts (but string constants,
// whose text is their value), generated label names, table names and the
// source document go, and the name tables drop their hash chains. What asks
// for a dropped name afterwards reads "unreferenced".

#include <cstring>

#include "kq_stringarray.h"
#include "kq_texteditor.h"
#include "kq_zov.h"

namespace {

constexpr char kq_zov_unreferencedlabel[] = "@unreferenced";
constexpr int kq_zov_prefixsize = 8; // "string::" before a string constant's text

kq_tstringarray *kq_zov_plain(kq_tstringarray *fresh)
{
    kq_stringarray_usehashlist(fresh, 0);
    return fresh;
}

void kq_zov_replace(kq_tstringarray *&table, kq_tstringarray *fresh)
{
    if (table != nullptr)
        kq_stringarray_free(table);
    table = kq_zov_plain(fresh);
}

template <typename F> void kq_zov_eachoperand(kq_tzov *cls, F f)
{
    for (int a = 0; a < cls->nbinstruction; a++) {
        kq_tzovinstruction &ins = cls->instructions[a];
        for (int k = 0; k < ins.nboperand; k++)
            f(ins.operand[k]);
    }
}

void kq_zov_optimizesymbols(kq_tzov *cls)
{
    kq_tstringarray *fresh = kq_stringarray_new();
    kq_stringarray_insertstring(fresh, kq_zov_unreferenced);
    kq_zov_eachoperand(cls, [&](kq_tzovoperand &op) {
        if (op.kind != kq_zov_codestring) {
            op.symbol = 0;
            return;
        }
        const char *text = kq_stringarray_getstring(cls->symbols, op.symbol);
        op.symbol = kq_stringarray_insertstring(fresh, text != nullptr ? text : "");
    });
    kq_zov_replace(cls->symbols, fresh);
    // The texts have moved: string constants point into the new table.
    kq_zov_eachoperand(cls, [&](kq_tzovoperand &op) {
        if (op.kind != kq_zov_codestring)
            return;
        const char *text = kq_stringarray_getstring(cls->symbols, op.symbol);
        long l = reinterpret_cast<long>(text + (std::strlen(text) >= kq_zov_prefixsize ? kq_zov_prefixsize : 0));
        op.i = static_cast<int32_t>(l);
        op.f = static_cast<float>(l);
        op.l = l;
    });
}

void kq_zov_optimizelabels(kq_tzov *cls)
{
    kq_tstringarray *fresh = kq_stringarray_new();
    for (int i = 0; i < cls->nblabel; i++) {
        const char *name = kq_stringarray_getstring(cls->labelnames, i);
        if (name == nullptr)
            name = "";
        kq_stringarray_insertstring(fresh, std::strchr(name, '@') != nullptr ? kq_zov_unreferencedlabel : name);
    }
    kq_zov_replace(cls->labelnames, fresh);
}

// One "unreferenced" per entry: indexes and count are what the code uses.
void kq_zov_optimizenames(kq_tstringarray *&names, int count)
{
    kq_tstringarray *fresh = kq_stringarray_new();
    for (int i = 0; i < count; i++)
        kq_stringarray_insertstring(fresh, kq_zov_unreferenced);
    kq_zov_replace(names, fresh);
}

} // namespace

int kq_zov_optimizememory(kq_tzov *cls)
{
    if (cls == nullptr)
        return 0;
    kq_zov_optimizesymbols(cls);
    kq_zov_optimizelabels(cls);
    kq_zov_optimizenames(cls->stringnames, cls->nbstring);
    kq_zov_optimizenames(cls->datanames, cls->nbdata);
    kq_zov_optimizenames(cls->bytenames, cls->nbbyte);
    kq_tzovcontainer &c = ptr_tzovcontainer;
    kq_zov_plain(c.variablenames);
    kq_zov_plain(c.compile.functionnames);
    if (cls->source != nullptr)
        kq_winbox_texteditorfree(cls->source);
    cls->source = nullptr;
    return 0;
}

int kq_zov_optimizememoryall()
{
    const kq_tzovcontainer &c = ptr_tzovcontainer;
    for (int i = 0; i < c.nbclass; i++)
        kq_zov_optimizememory(c.classes[i]);
    return 0;
}

int kq_zov_optimizememorylink(kq_tzov *cls)
{
    if (cls == nullptr)
        return 0;
    const kq_tzovcontainer &c = ptr_tzovcontainer;
    for (int g = 0; g < c.nblinkgroup; g++) {
        const kq_tzovlinkgroup &group = c.linkgroups[g];
        for (int k = 0; k < group.count; k++)
            if (group.classes[k] == cls) {
                for (int m = 0; m < group.count; m++)
                    kq_zov_optimizememory(group.classes[m]);
                return 0;
            }
    }
    return 0;
}
