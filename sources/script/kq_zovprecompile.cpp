#include <cstdio>
#include <cstring>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_texteditor.h"
#include "kq_winbox.h"
#include "kq_xarray.h"
#include "kq_zovcompile.h"
#include "kq_zovexec.h"
#include "kq_zovline.h"
#include "kq_zovsource.h"
#include "kq_zovsymbol.h"

namespace {

constexpr int kq_zov_linesize = 512;
constexpr int kq_zov_maxerror = 100;
constexpr int kq_zov_newstack = 256;
constexpr int kq_zov_firstlocal = 64;

kq_tzovcompilestate &state()
{
    return ptr_tzovcontainer.compile;
}

kq_tstringarray *kq_zov_hashtable(kq_tstringarray *&t)
{
    if (t == nullptr) {
        t = kq_stringarray_new();
        kq_stringarray_usehashlist(t, 1);
    }
    return t;
}

void kq_zov_freetable(kq_tstringarray *&t)
{
    if (t != nullptr)
        kq_stringarray_free(t);
    t = nullptr;
}

template <typename T> void kq_zov_freearray(int32_t &count, T *&cells)
{
    kq_array_free(&count, reinterpret_cast<void **>(&cells));
    cells = nullptr;
    count = 0;
}

kq_tzov *kq_zov_newclass()
{
    auto *cls = static_cast<kq_tzov *>(kq_mem_clearalloc(static_cast<int>(sizeof(kq_tzov))));
    if (cls == nullptr)
        return nullptr;
    kq_str_copy(cls->name, "undefinedclass");
    kq_zovcontainer_allocstack(kq_zov_newstack);
    kq_zovcontainer_allocstackdata(kq_zov_newstack);
    return cls;
}

// Steps of a new pass: the counters, stacks and tables it starts from.
void kq_zov_preparepass(kq_twbtexteditor *doc)
{
    kq_tzovcompilestate &st = state();
    kq_zov_compilebuildkeywordnames();
    st.document = nullptr;
    st.position = st.linecounter = st.sourceline = 0;
    st.lastkeyword = -1;
    st.skipping = st.skipdepth = st.ifdepth = st.stringblockdepth = 0;
    if (st.definenames == nullptr)
        st.definenames = kq_stringarray_new();
    if (st.definevalues == nullptr)
        st.definevalues = kq_xarray_newarray(kq_zov_linesize);
    if (st.constnames == nullptr) {
        kq_zov_hashtable(st.constnames);
        st.nberror = 0; // the error count restarts with the first pass of a compile
    }
    st.inenum = st.enumvalue = 0;
    st.function = -1;
    st.functionflags = 0;
    st.nextint = st.nextfloat = st.nextlong = kq_zov_firstlocal;
    st.nbstringlocal = 0;
    st.nbgeneratedlabel = 0;
    st.currenttype = -1;
    st.document = doc;
    kq_tzovcontainer &c = ptr_tzovcontainer;
    if (c.compiling == nullptr)
        c.compiling = kq_zov_newclass();
    kq_tzov *cls = c.compiling;
    if (cls != nullptr) {
        kq_zov_hashtable(cls->labelnames);
        kq_zov_hashtable(cls->symbols);
        kq_zov_hashtable(cls->stringnames);
        kq_zov_hashtable(cls->datanames);
        kq_zov_hashtable(cls->bytenames);
    }
    kq_zov_compileinsertbuiltindefines();
    if (c.nbvariable == 0)
        kq_zov_compileaddregisters();
}

} // namespace

int kq_zov_compileend(kq_tzov *cls, const char *line, int lineno)
{
    char copy[kq_zov_linesize];
    kq_zov_copysymbol(copy, line);
    return kq_zov_compileinstructionrow(cls, copy, 11, lineno);
}

int kq_zov_compileautofunction(kq_tzov *, char *line, int lineno)
{
    // No declaration can name a function yet: every other line is refused.
    kq_zov_printerror("Error: Syntax error", line, lineno);
    return 0;
}

int kq_zov_precompile(kq_twbtexteditor *doc)
{
    if (doc == nullptr) {
        kq_winbox_printconsol("kq_zov_precompile() error, ptr_twbtexteditor=0.");
        return 0;
    }
    kq_zov_preparepass(doc);
    kq_tzovcompilestate &st = state();
    kq_tzov *cls = ptr_tzovcontainer.compiling;
    if (cls == nullptr)
        return 0;
    char line[kq_zov_linesize] = "";
    char word[kq_zov_linesize];
    for (;;) {
        int e = kq_zov_compilereadvirtualline(doc, line, &st.position);
        if (e == -1)
            break;
        if (e == 0) {
            if (cls->source != nullptr)
                kq_winbox_texteditorinsertline(cls->source, line, 0, -1, -1);
            st.linecounter++;
            st.sourceline++;
        }
        if (st.nberror > kq_zov_maxerror)
            break;
        kq_ezovlinestep step = kq_zov_compilelinedirective(cls, line, word, st.linecounter);
        if (step == kq_zov_lineend)
            break;
        if (step == kq_zov_linenext)
            continue;
        int row = kq_zov_compilefindkeyword(word);
        if (row < 0) {
            if (kq_zov_compileautofunction(cls, line, st.linecounter) != 0)
                continue;
            st.nberror++;
            break;
        }
        // Rows compiled here so far: the instructions of one line.
        if (row < kq_zov_nbinstructionrow && row != 0 &&
            kq_zov_compileinstructionrow(cls, line, row, st.linecounter) != 0) {
            if (e == 0)
                st.lastkeyword = kq_zov_compilekeywordid(row);
        } else if (row != 0) {
            st.nberror++;
        }
    }
    kq_zov_compileend(cls, "end(0)", st.linecounter);
    st.linecounter++;
    st.sourceline++;
    kq_zov_compilecheckopenblocks(line, st.linecounter);
    return st.nberror == 0 ? 1 : 0;
}

int kq_zov_free(kq_tzov *cls)
{
    if (cls == nullptr)
        return -1;
    for (int i = 0; i < cls->nbinstruction; i++)
        if (cls->instructions[i].operand != nullptr)
            kq_mem_dealloc(cls->instructions[i].operand);
    kq_zov_freearray(cls->nbinstruction, cls->instructions);
    if (cls->operandblock != nullptr)
        kq_mem_dealloc(cls->operandblock);
    cls->operandblock = nullptr;
    kq_zov_freearray(cls->nblabel, cls->labels);
    kq_zov_freearray(cls->nbvariable, cls->variables);
    kq_zov_freearray(cls->nbstring, cls->strings);
    kq_zov_freearray(cls->nbdata, cls->data);
    kq_zov_freearray(cls->nbbyte, cls->bytes);
    for (kq_tstringarray **t : {&cls->imports, &cls->labelnames, &cls->symbols, &cls->stringnames, &cls->datanames,
                                &cls->bytenames})
        kq_zov_freetable(*t);
    for (void **p : {reinterpret_cast<void **>(&cls->stringdata), reinterpret_cast<void **>(&cls->datacells),
                     reinterpret_cast<void **>(&cls->bytedata)}) {
        if (*p != nullptr)
            kq_mem_dealloc(*p);
        *p = nullptr;
    }
    if (cls->source != nullptr)
        kq_winbox_texteditorfree(cls->source);
    kq_tzovcontainer &c = ptr_tzovcontainer;
    if (c.compiling == cls)
        c.compiling = nullptr;
    kq_mem_dealloc(cls);
    return 0;
}

int kq_zov_includezov(const char *name)
{
    kq_tzovcompilestate &st = state();
    if (st.constnames == nullptr)
        kq_winbox_printconsol("");
    char text[3 * kq_zov_linesize];
    std::snprintf(text, sizeof text, "Including:\"%s\"...", name != nullptr ? name : "");
    kq_winbox_printconsol(text);
    kq_twbtexteditor *doc = name != nullptr ? kq_zov_loadzov(name, nullptr) : nullptr;
    if (doc == nullptr) {
        std::snprintf(text, sizeof text, "Error, file not found:%s", name != nullptr ? name : "");
        kq_winbox_printconsol(text);
        st.nberror++;
        return 0;
    }
    // The pass counts its own errors; a failed one adds one more.
    if (kq_zov_precompile(doc) == 0)
        st.nberror++;
    st.document = nullptr;
    kq_winbox_texteditorfree(doc);
    return 0;
}
