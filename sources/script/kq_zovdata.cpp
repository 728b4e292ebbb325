// Labels, the three data areas of a class, the braces and select: lines
// that emit no instruction of their own but fill the class's tables or
// queue the lines that close a block.

#include <cstdio>
#include <cstring>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_sys.h"
#include "kq_xarray.h"
#include "kq_zovcompile.h"
#include "kq_zovline.h"
#include "kq_zovsource.h"
#include "kq_zovsymbol.h"

namespace {

constexpr int kq_zov_linesize = 512;
constexpr int kq_zov_datastringsize = 512;

// Keyword ids the braces know.
constexpr int kq_zov_idgroup = 78;
constexpr int kq_zov_idfunction = 82;
constexpr int kq_zov_idif = 116;
constexpr int kq_zov_idelseif = 136;
constexpr int kq_zov_idelse = 156;
constexpr int kq_zov_idselect = 158;
constexpr int kq_zov_idfor = 162;
constexpr int kq_zov_idwhile = 164;
constexpr int kq_zov_iddo = 166;

kq_tzovcompilestate &state()
{
    return ptr_tzovcontainer.compile;
}

template <typename T> T *append(int32_t &count, T *&cells)
{
    return static_cast<T *>(
        kq_array_insertcellend(&count, reinterpret_cast<void **>(&cells), static_cast<int>(sizeof(T))));
}

// n zeroed bytes at the end of an area; their first byte.
template <typename T> T *grow(int32_t &count, T *&area, int n)
{
    return static_cast<T *>(kq_array_insertblock(&count, reinterpret_cast<void **>(&area), 1, count, n));
}

bool newname(kq_tzov *cls, const char *line, int field, char *name)
{
    char written[kq_zov_linesize];
    return kq_zov_getfield(written, line, field) >= 0 && kq_zov_compilechecknewname(cls, written, name) != 0;
}

// The label a function body opens with names a declared function, which a
// call of another class's function makes known: it passes while that body
// is open and the label does not exist yet.
bool bodylabel(kq_tzov *cls, const char *line, char *name)
{
    kq_tzovcompilestate &st = state();
    if (st.function < 0 || st.functionnames == nullptr || kq_zov_getfield(name, line, 1) < 0)
        return false;
    kq_zov_compilecheckdefine(cls, name);
    const char *fn = kq_stringarray_getstring(st.functionnames, st.function);
    return fn != nullptr && kq_str_cmpcase(fn, name) == 0 &&
           (cls->labelnames == nullptr || kq_zov_findnamecase(cls->labelnames, name) < 0);
}

// The name statements (label, labeldata, labeldatabyte): one field that
// passes the new-name check; the entry of value goes to table.
int compilename(kq_tzov *cls, const char *line, int number, const char *keyword, const char *nameerror,
                int32_t &count, int32_t *&entries, kq_tstringarray *&names, int value)
{
    if (kq_zov_compilecheckinstruction(line, 1) != 0)
        return kq_zov_compilerefuse(keyword, "invalid argument", line, number);
    char name[kq_zov_linesize];
    if (cls == nullptr || !newname(cls, line, 1, name))
        return kq_zov_compilerefuse(keyword, nameerror, line, number);
    int32_t *entry = append(count, entries);
    if (entry == nullptr)
        return 0;
    *entry = value;
    kq_stringarray_insertstring(kq_zov_compilehashtable(names), name);
    return 1;
}

// One data cell: the value's low word sign-extended, as the class loader
// fills a cell from its 32-bit word.
void appendcell(kq_tzov *cls, long value)
{
    kq_uzovvar *cell = append(cls->nbdatacell, cls->datacells);
    if (cell == nullptr)
        return;
    cell->l = value;
    kq_sys_invertdata(cell, static_cast<int>(sizeof *cell));
}

enum kq_ezovdatakind { kq_zov_dataint, kq_zov_datafloat, kq_zov_datalong, kq_zov_databyte };

// A class file keeps one 32-bit word per cell and the loader sign-extends
// it: a value that word cannot give back would run differently from the
// saved class. Unsigned 32-bit values keep their bits, as signed words.
constexpr long kq_zov_datalongmin = -2147483648L;
constexpr long kq_zov_datalongmax = 4294967295L;

bool fitsword(long value)
{
    return value >= kq_zov_datalongmin && value <= kq_zov_datalongmax;
}

void appendelement(kq_tzov *cls, kq_ezovdatakind kind, const char *text)
{
    switch (kind) {
    case kq_zov_dataint:
        appendcell(cls, static_cast<long>(kq_str_dectoint(text)));
        break;
    case kq_zov_datafloat: {
        float f = kq_str_dectofloat(text);
        int32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        appendcell(cls, static_cast<long>(bits));
        break;
    }
    case kq_zov_datalong:
        appendcell(cls, static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(kq_str_dectolong(text)))));
        break;
    case kq_zov_databyte: {
        uint8_t *b = grow(cls->nbbytedata, cls->bytedata, 1);
        if (b != nullptr)
            *b = static_cast<uint8_t>(kq_str_dectoint(text) & 0xFF);
        break;
    }
    }
}

// Every element is appended first; the separators are checked after, so
// the elements before a bad one stay.
int compiledatalist(kq_tzov *cls, char *line, int number, const char *keyword, kq_ezovdatakind kind)
{
    if (cls == nullptr)
        return kq_zov_compilerefuse(keyword, "invalid argument", line, number);
    int k = 1;
    char field[kq_zov_linesize];
    for (; k <= kq_zov_maxparam && kq_zov_getfield(field, line, k) >= 0; k++) {
        kq_zov_compilecheckalldefine(cls, field);
        if (kind == kq_zov_datalong && !fitsword(kq_str_dectolong(field)))
            return kq_zov_compilerefuse(keyword, "value does not fit in 32 bits", line, number);
        appendelement(cls, kind, field);
    }
    if (kq_zov_compilecheckinstruction(line, k - 1) != 0)
        return kq_zov_compilerefuse(keyword, "invalid argument", line, number);
    return 1;
}

bool hasprefix(const char *s, const char *prefix)
{
    size_t n = std::strlen(prefix);
    if (std::strlen(s) < n)
        return false;
    char head[kq_zov_linesize];
    std::memcpy(head, s, n);
    head[n] = 0;
    return kq_str_cmpcase(head, prefix) == 0;
}

// The first word of the next line the loop will compile, looked at without
// taking it: the waiting macro lines first (the last pushed is next), then
// the source lines from a copy of the position. Empty at the end.
void nextword(kq_tzov *cls, char *word)
{
    kq_tzovcompilestate &st = state();
    word[0] = 0;
    for (int i = st.nbmacro - 1; i >= 0; i--)
        if (kq_zov_getfield(word, st.macros[i], 0) >= 0 && word[0] != 0)
            break;
    if (word[0] == 0 && kq_zov_compilehassource() != 0) {
        // The reader takes macro lines first and queues the rest of a split
        // line: it reads here with a stack of its own.
        int32_t nbmacro = st.nbmacro;
        char **macros = st.macros;
        st.nbmacro = 0;
        st.macros = nullptr;
        int position = st.position;
        char line[kq_zov_linesize];
        while (kq_zov_compilereadvirtualline(st.document, line, &position) >= 0)
            if (kq_zov_getfield(word, line, 0) >= 0 && word[0] != 0)
                break;
        while (kq_zov_compilepopmacroinstruction(line) == 0) {
        }
        kq_array_free(&st.nbmacro, reinterpret_cast<void **>(&st.macros));
        st.nbmacro = nbmacro;
        st.macros = macros;
    }
    kq_zov_compilecheckdefine(cls, word);
}

} // namespace

int kq_zov_compilechecknewname(kq_tzov *cls, const char *text, char *name)
{
    char written[kq_zov_linesize];
    if (name == nullptr || text == nullptr)
        return 0;
    kq_zov_copysymbol(written, text);
    kq_zov_copysymbol(name, written);
    kq_zov_compilecheckdefine(cls, name);
    if (kq_zov_compilecheckreference(cls, name, 0) != kq_zov_refunknown)
        return 0;
    kq_zov_compilecheckalldefine(cls, written);
    return kq_str_cmpcase(written, name) == 0 ? 1 : 0;
}

int kq_zov_compilelabel(kq_tzov *cls, char *line, int lineno)
{
    if (kq_zov_compilecheckinstruction(line, 1) != 0)
        return kq_zov_compilerefuse("label", "invalid argument", line, lineno);
    char name[kq_zov_linesize];
    if (cls == nullptr || (!newname(cls, line, 1, name) && !bodylabel(cls, line, name)))
        return kq_zov_compilerefuse("label", "label_name error", line, lineno);
    kq_tzovlabel *label = append(cls->nblabel, cls->labels);
    if (label == nullptr)
        return 0;
    label->address = cls->nbinstruction;
    label->line = lineno;
    kq_stringarray_insertstring(kq_zov_compilehashtable(cls->labelnames), name);
    return 1;
}

int kq_zov_compilelabeldata(kq_tzov *cls, char *line, int lineno)
{
    if (cls == nullptr)
        return kq_zov_compilerefuse("labeldata", "invalid argument", line, lineno);
    return compilename(cls, line, lineno, "labeldata", "data_name error", cls->nbdata, cls->data, cls->datanames,
                       cls->nbdatacell);
}

int kq_zov_compilelabeldatabyte(kq_tzov *cls, char *line, int lineno)
{
    if (cls == nullptr)
        return kq_zov_compilerefuse("labeldatabyte", "invalid argument", line, lineno);
    return compilename(cls, line, lineno, "labeldatabyte", "data_name error", cls->nbbyte, cls->bytes,
                       cls->bytenames, cls->nbbytedata);
}

int kq_zov_compileconststring(kq_tzov *cls, char *line, int lineno)
{
    if (kq_zov_compilecheckinstruction(line, 2) != 0)
        return kq_zov_compilerefuse("conststring", "invalid argument", line, lineno);
    char name[kq_zov_linesize];
    if (cls == nullptr || !newname(cls, line, 1, name))
        return kq_zov_compilerefuse("conststring", "string_name error", line, lineno);
    int32_t *entry = append(cls->nbstring, cls->strings);
    if (entry == nullptr)
        return 0;
    *entry = cls->nbstringdata;
    kq_stringarray_insertstring(kq_zov_compilehashtable(cls->stringnames), name);
    char text[kq_zov_linesize];
    kq_zov_getfield(text, line, 2);
    kq_zov_compilecheckdefine(cls, text);
    int n = static_cast<int>(std::strlen(text)) + 1;
    char *to = grow(cls->nbstringdata, cls->stringdata, n);
    if (to != nullptr)
        std::memcpy(to, text, static_cast<size_t>(n));
    return 1;
}

int kq_zov_compiledataint(kq_tzov *cls, char *line, int lineno)
{
    return compiledatalist(cls, line, lineno, "dataint", kq_zov_dataint);
}

int kq_zov_compiledatafloat(kq_tzov *cls, char *line, int lineno)
{
    return compiledatalist(cls, line, lineno, "datafloat", kq_zov_datafloat);
}

int kq_zov_compiledatalong(kq_tzov *cls, char *line, int lineno)
{
    return compiledatalist(cls, line, lineno, "datalong", kq_zov_datalong);
}

int kq_zov_compiledatavoid(kq_tzov *cls, char *line, int lineno)
{
    return compiledatalist(cls, line, lineno, "datavoid", kq_zov_datalong);
}

int kq_zov_compiledatabyte(kq_tzov *cls, char *line, int lineno)
{
    return compiledatalist(cls, line, lineno, "databyte", kq_zov_databyte);
}

int kq_zov_compiledatastring(kq_tzov *cls, char *line, int lineno)
{
    if (cls == nullptr || kq_zov_compilecheckinstruction(line, 1) != 0)
        return kq_zov_compilerefuse("datastring", "invalid argument", line, lineno);
    char text[kq_zov_linesize];
    kq_zov_getfield(text, line, 1);
    kq_zov_compilecheckdefine(cls, text);
    const char *from = hasprefix(text, "string::") ? text + 8 : text;
    uint8_t *to = grow(cls->nbbytedata, cls->bytedata, kq_zov_datastringsize);
    if (to == nullptr)
        return 0;
    size_t n = std::strlen(from);
    if (n > kq_zov_datastringsize - 1)
        n = kq_zov_datastringsize - 1;
    std::memcpy(to, from, n);
    return 1;
}

int kq_zov_compilesymbol_openbrace(kq_tzov *, char *line, int lineno)
{
    if (kq_zov_compilecheckinstruction(line, 0) != 0)
        return kq_zov_compilefail("Error: '{', invalid argument", line, lineno);
    kq_tzovcompilestate &st = state();
    int id = st.lastkeyword;
    // After elseif or else the if's own entry stays the open block.
    if (id == kq_zov_idelseif || id == kq_zov_idelse)
        return 1;
    constexpr int opening[] = {kq_zov_idgroup, kq_zov_idfunction, kq_zov_idif,   kq_zov_idselect,
                               kq_zov_idfor,   kq_zov_idwhile,    kq_zov_iddo};
    int entry = -1;
    for (int o : opening)
        if (id == o)
            entry = id;
    int32_t *cell = append(st.nbbrace, st.braces);
    if (cell == nullptr)
        return 0;
    *cell = entry;
    return 1;
}

int kq_zov_compilesymbol_closebrace(kq_tzov *cls, char *line, int lineno)
{
    if (kq_zov_compilecheckinstruction(line, 0) != 0)
        return kq_zov_compilefail("Error: }', invalid argument", line, lineno);
    kq_tzovcompilestate &st = state();
    if (st.nbbrace <= 0 || st.braces == nullptr)
        return kq_zov_compilefail("Error: '}', without '{'", line, lineno);
    const char *closing = nullptr;
    switch (st.braces[st.nbbrace - 1]) {
    case kq_zov_idfunction:
        closing = "endfunction";
        break;
    case kq_zov_idif: {
        char word[kq_zov_linesize];
        nextword(cls, word);
        if (kq_str_cmpcase(word, "elseif") == 0 || kq_str_cmpcase(word, "else") == 0)
            return 1;
        closing = "endif";
        break;
    }
    case kq_zov_idselect:
        closing = "endselect";
        break;
    case kq_zov_idfor:
        closing = "next";
        break;
    case kq_zov_idwhile:
        closing = "wend";
        break;
    default: // group, do and the other blocks close with their own lines
        break;
    }
    if (closing != nullptr)
        kq_zov_compilepushmacroinstruction(closing);
    kq_array_deletecellend(&st.nbbrace, reinterpret_cast<void **>(&st.braces), static_cast<int>(sizeof(int32_t)));
    if (st.nbbrace == 0) {
        kq_array_free(&st.nbbrace, reinterpret_cast<void **>(&st.braces));
        st.braces = nullptr;
    }
    return 1;
}

int kq_zov_compileselect(kq_tzov *cls, char *line, int lineno)
{
    if (cls == nullptr || kq_zov_compilecheckinstruction(line, 1) != 0)
        return kq_zov_compilerefuse("select", "invalid argument", line, lineno);
    kq_tzovcompilestate &st = state();
    if (st.selects == nullptr)
        st.selects = kq_xarray_newarray(static_cast<int>(sizeof(kq_tzovselect)));
    auto *cell = static_cast<kq_tzovselect *>(kq_xarray_insertcellend(st.selects));
    if (cell == nullptr)
        return 0;
    char value[kq_zov_linesize];
    kq_zov_getfield(value, line, 1);
    cell->casestate = 0;
    cell->endlabel = st.nbgeneratedlabel++;
    cell->type = kq_zov_gettype(cls, value);
    kq_zov_compilecheckdefine(cls, value);
    kq_zov_compilepushmacroinstruction("if(0,!=,0)");
    const char *reg = cell->type == kq_zov_typefloat ? "$f" : cell->type == kq_zov_typelong ? "$a" : "$d";
    char text[2 * kq_zov_linesize];
    std::snprintf(text, sizeof text, "mov %s127,%s", reg, value);
    kq_zov_compilepushmacroinstruction(text);
    return 1;
}
