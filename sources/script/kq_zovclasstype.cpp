// Class types at compile time: useclass and const declare objects of a
// class type, and the member-call rewriting turns obj->op(args) into
// <classtype>_op(obj,args) before any other step reads the line.

#include <cstring>
#include <string>

#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_zovcompile.h"
#include "kq_zovline.h"
#include "kq_zovsymbol.h"

namespace {

constexpr int kq_zov_linesize = 512;
constexpr int kq_zov_linemax = kq_zov_linesize - 1;
constexpr int kq_zov_scanlimit = 510;

kq_tzovcompilestate &state()
{
    return ptr_tzovcontainer.compile;
}

bool equalcase(const char *a, const char *b)
{
    return kq_str_cmpcase(a, b) == 0;
}

// A table not created yet counts as empty, so a lookup in it gives -1.
int find(kq_tstringarray *t, const char *name)
{
    return t != nullptr ? kq_zov_findnamecase(t, name) : -1;
}

// Declaring a name again replaces its class type, so the latest declaration holds for the lines
// after it.
void useclass(const char *name, int classtype)
{
    kq_tstringarray *names = kq_zov_compilehashtable(state().useclassnames);
    int i = find(names, name);
    if (i < 0)
        i = kq_stringarray_insertstring(names, name);
    kq_stringarray_setuservalue(names, i, classtype);
}

bool isobjectchar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$' || c == '.' ||
           c == ':' || c == '_';
}

// The first arrow outside quotes whose object is declared, rewritten into
// line; false when there is none.
bool rewritearrow(char *line)
{
    kq_tzovcompilestate &st = state();
    char quote = 0;
    int length = static_cast<int>(std::strlen(line));
    for (int i = 0; i < length && i < kq_zov_scanlimit; i++) {
        char c = line[i];
        if (quote != 0) {
            if (c == quote) {
                // A doubled quote inside a quoted text does not close it: "a""b" is one text, and
                // an arrow in it is left alone.
                if (line[i + 1] == quote)
                    i++;
                else
                    quote = 0;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (c != '-' || line[i + 1] != '>')
            continue;
        std::string object;
        std::string tail;
        bool hastail = false;
        int k = i - 1;
        // The object is gathered from right to left, passing over blanks. At each dot the part to
        // its right becomes tail, so a.b.c ends with b.c as its tail: what follows the first dot.
        for (; k >= 0; k--) {
            char b = line[k];
            if (b == ' ' || b == '\t')
                continue;
            if (!isobjectchar(b))
                break;
            if (b == '.') {
                tail = object;
                hastail = true;
            }
            object.insert(object.begin(), b);
        }
        // The full name is tried first, then the tail, so that p.next can match a declaration of
        // next. Either way the whole object is what the call receives.
        int entry = find(st.useclassnames, object.c_str());
        if (entry < 0 && hastail)
            entry = find(st.useclassnames, tail.c_str());
        if (entry < 0)
            continue;
        int classtype = kq_stringarray_getuservalue(st.useclassnames, entry);
        const char *prefix = st.classtypenames != nullptr &&
                                     classtype >= 0 && classtype < kq_stringarray_getnbstring(st.classtypenames)
                                 ? kq_stringarray_getstring(st.classtypenames, classtype)
                                 : nullptr;
        // Without a usable class type name this arrow stays as it is and the scan goes on to the
        // next one.
        if (prefix == nullptr)
            continue;
        std::string out(line, static_cast<size_t>(k + 1));
        out += prefix;
        size_t plen = std::strlen(prefix);
        // The separator is added only when the prefix has none: "list" gives list_add, while
        // "list::" gives list::add.
        if (plen == 0 || (prefix[plen - 1] != '_' && prefix[plen - 1] != ':'))
            out += '_';
        int p = i + 2;
        while (line[p] != 0 && line[p] != '(')
            out += line[p++];
        // The object becomes the first argument, with a comma only if others follow: obj->add(5)
        // turns into list_add(obj,5) and obj->clear() into list_clear(obj).
        if (line[p] == '(') {
            out += line[p++];
            out += object;
            while (line[p] == ' ' || line[p] == '\t')
                out += line[p++];
            if (line[p] != ')')
                out += ',';
        }
        out += line + p;
        // A walk back to the start took the leading blanks: they stay.
        if (k < 0) {
            std::string lead;
            for (int b = 0; line[b] == ' ' || line[b] == '\t'; b++)
                lead += line[b];
            out = lead + out;
        }
        kq_zov_copysymbol(line, out.c_str());
        return true;
    }
    return false;
}

} // namespace

void kq_zov_precompileclasstype(char *line)
{
    kq_tzovcompilestate &st = state();
    // With no object declared no arrow can match, so the line is not scanned. Otherwise each round
    // starts again from the left, which resolves nested calls: a->f(b->g()) first gives
    // list_f(a,b->g()) and then list_f(a,list_g(b)).
    if (line == nullptr || st.useclassnames == nullptr || kq_stringarray_getnbstring(st.useclassnames) == 0)
        return;
    // Each rewrite removes one arrow: the line holds at most this many.
    for (int round = 0; round < kq_zov_linemax && rewritearrow(line); round++) {
    }
}

int kq_zov_compileuseclass(kq_tzov *cls, char *line, int lineno)
{
    if (kq_zov_compilecheckinstruction(line, 2) != 0)
        return kq_zov_compilerefuse("useclass", "invalid argument", line, lineno);
    char name[kq_zov_linesize];
    char type[kq_zov_linesize];
    // The type is resolved before the object's name is touched, so an unknown type leaves no
    // declaration behind.
    kq_zov_getfield(type, line, 2);
    kq_zov_compilecheckdefine(cls, type);
    int classtype = find(state().classtypenames, type);
    if (classtype < 0)
        return kq_zov_compilerefuse("useclass", "classtype not found", line, lineno);
    kq_zov_getfield(name, line, 1);
    kq_zov_compilecheckdefine(cls, name);
    useclass(name, classtype);
    return 1;
}

int kq_zov_compileconst(kq_tzov *cls, char *line, int lineno)
{
    kq_tzovcompilestate &st = state();
    if (kq_zov_compilecheckinstruction(line, 2) != 0)
        return kq_zov_compilerefuse("const", "invalid argument", line, lineno);
    char written[kq_zov_linesize];
    char name[kq_zov_linesize];
    // Two spellings are kept. The const table is searched with defines replaced, but the define
    // table needs the name as written, because a name that is itself a define may no longer be
    // there after replacement.
    kq_zov_getfield(written, line, 1);
    kq_zov_copysymbol(name, written);
    kq_zov_compilecheckalldefine(cls, name);
    if (find(st.constnames, name) >= 0)
        return kq_zov_compilerefuse("const", "const_name error", line, lineno);
    if (find(st.definenames, written) >= 0)
        return kq_zov_compilerefuse("const", "const_name allready defined", line, lineno);
    kq_tstringarray *names = kq_zov_compilehashtable(st.constnames);
    int entry = kq_stringarray_insertstring(names, name);

    char type[kq_zov_linesize];
    kq_zov_getfield(type, line, 2);
    kq_zov_compilecheckdefine(cls, type);
    kq_zov_compilechecklocal(cls, type);
    int value = -1;
    if (equalcase(type, "const") || equalcase(type, "int"))
        value = kq_zov_typeint;
    else if (equalcase(type, "float"))
        value = kq_zov_typefloat;
    else if (equalcase(type, "long") || equalcase(type, "void") || equalcase(type, "string"))
        value = kq_zov_typelong;
    int t = find(st.typenames, type);
    if (value < 0 && t >= 0) {
        // Declared types are numbered after the built-in ones, from 3 in table order: the first is
        // 3 and the third is 5.
        value = 3 + t;
        int classtype = find(st.classtypevalues, type);
        // A constant of a class type is declared as an object too, so arrows on it work without a
        // useclass line. This index is later used in classtypenames, so the two tables must run in
        // parallel.
        if (classtype >= 0) {
            char object[kq_zov_linesize];
            kq_zov_copysymbol(object, written);
            kq_zov_compilecheckdefine(cls, object);
            useclass(object, classtype);
        }
    }
    if (value < 0) {
        // The name stays declared: later lines do not fail on it as well.
        kq_zov_printerror("Error: 'const', const_type invalid", line, lineno);
        return 1;
    }
    kq_stringarray_setuservalue(names, entry, value);
    return 1;
}
