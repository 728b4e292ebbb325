#ifndef KQ_TESTBINDHEADER_H
#define KQ_TESTBINDHEADER_H

// The binding tests' shared pieces: the names a module's table must list,
// and a fresh compile that imports one bound module, so that its packed
// header's declarations can be read from the compile state.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_stringarray.h"
#include "kq_testfixtures.h"
#include "kq_testzovcompile.h"
#include "kq_texteditor.h"
#include "kq_xarray.h"
#include "kq_zovcompile.h"
#include "kq_zovsource.h"
#include "kq_zovsymbol.h"

// Names of one registration kind: 'i' int, 'p' pointer, 'f' float, 'l' long.
struct Group {
    char kind;
    const char *words;
};

struct Expected {
    std::string name;
    int result;
};

// "<module>_<word>" for every word of the groups, in order, with its kind.
inline std::vector<Expected> kq_testbind_expected(const char *module, const std::vector<Group> &groups)
{
    std::vector<Expected> r;
    for (const Group &g : groups) {
        std::istringstream words(g.words);
        std::string w;
        int result = g.kind == 'p'   ? kq_zov_resultvoid
                     : g.kind == 'f' ? kq_zov_resultfloat
                     : g.kind == 'l' ? kq_zov_resultlong
                                     : kq_zov_resultint;
        while (words >> w)
            r.push_back({std::string(module) + "_" + w, result});
    }
    return r;
}

// The blank-separated words of a text.
inline std::vector<std::string> kq_testbind_words(const char *text)
{
    std::istringstream in(text);
    std::vector<std::string> r;
    for (std::string w; in >> w;)
        r.push_back(w);
    return r;
}

// The comma fields of a declaration written out ("result,name,type,name").
inline std::vector<std::string> kq_testbind_fields(const char *declaration)
{
    std::vector<std::string> r;
    std::istringstream in(declaration);
    for (std::string f; std::getline(in, f, ',');)
        r.push_back(f);
    return r;
}

// The register kind a declared word leaves a value in: none for nothing.
inline int kq_testbind_kind(const std::string &word)
{
    if (word == "nothing")
        return -1;
    if (word == "int" || word == "rint")
        return kq_zov_typeint;
    if (word == "float" || word == "rfloat")
        return kq_zov_typefloat;
    return kq_zov_typelong;
}

// A compile that imported a module writing its header out holds exactly
// that header: every declaration as written, in order, with its result and
// parameter kinds; the table's rows among them in the table's order, once
// each, and besides them only the names without a native (unbound, in
// order); after the defines every header starts with, the module's
// constants in order, each with its text (else its decimal value); exactly
// the handle types given (8-byte values, in order) and the class given
// (none when classname is null).
inline void kq_testbind_checkheader(kq_tzovcompilestate &st, kq_tzov *cls, const kq_tbindheader &h,
                                    const kq_tzovbinding *table, int n, const std::vector<std::string> &unbound,
                                    const kq_tbindconstant *constants, int nbconstant,
                                    const std::vector<std::string> &types, const char *classname,
                                    const char *classtype)
{
    constexpr int nbbuiltin = 21; // the sizes, bool, false, true and null
    ASSERT_EQ(kq_stringarray_getnbstring(st.definenames), nbbuiltin + nbconstant);
    for (int i = 0; i < nbconstant; i++) {
        const kq_tbindconstant &c = constants[i];
        EXPECT_STREQ(kq_stringarray_getstring(st.definenames, nbbuiltin + i), c.name);
        EXPECT_EQ(std::string(static_cast<const char *>(kq_xarray_getcell(st.definevalues, nbbuiltin + i, 0))),
                  c.text != nullptr ? std::string(c.text) : std::to_string(c.value))
            << c.name;
    }
    ASSERT_EQ(st.nbfunction, h.nbdeclaration);
    std::vector<std::string> registered;
    std::vector<std::string> unregistered;
    int row = 0;
    for (int i = 0; i < h.nbdeclaration; i++) {
        const std::vector<std::string> f = kq_testbind_fields(h.declarations[i]);
        ASSERT_GE(f.size(), 3u) << h.declarations[i];
        const std::string &name = f[1];
        EXPECT_EQ(std::string(st.functions[i].line), std::string("declareexternfunction ") + h.declarations[i]);
        EXPECT_EQ(kq_stringarray_getstring(st.functionnames, i), name);
        EXPECT_EQ(kq_zov_getfunctioncalltype(cls, name.c_str()), 2) << name;
        EXPECT_EQ(kq_zov_getfunctiontype(cls, name.c_str()), kq_testbind_kind(f[0])) << name;
        const int nbparam = f[2] == "nothing" ? 0 : static_cast<int>(f.size() - 2) / 2;
        if (f[2] == "nothing")
            EXPECT_EQ(f.size(), 3u) << name;
        else
            EXPECT_EQ(f.size() % 2, 0u) << name << ": type and name pairs";
        ASSERT_EQ(st.functions[i].nbparam, nbparam) << name;
        for (int k = 0; k < nbparam; k++)
            EXPECT_EQ(kq_zov_getfunctionparamtype(cls, name.c_str(), k), kq_testbind_kind(f[2 + 2 * k]))
                << name << " " << k;
        if (row < n && name == table[row].name) {
            // The thunk reads what the script passes: as many arguments, of
            // the same register kinds (ginstall reads the plugin's slots).
            const kq_tzovbinding &r = table[row];
            if (name.size() < 9 || name.compare(name.size() - 9, 9, "_ginstall") != 0) {
                EXPECT_EQ(r.nbword - 1, nbparam) << name;
                for (int k = 0; k < nbparam && k + 1 < r.nbword; k++)
                    EXPECT_EQ(kq_testbind_kind(r.words[k + 1]), kq_testbind_kind(f[2 + 2 * k])) << name << " " << k;
            }
            registered.push_back(table[row++].name);
        }
        else
            unregistered.push_back(name);
    }
    EXPECT_EQ(row, n) << "every row declared, in the table's order";
    EXPECT_EQ(unregistered, unbound);
    ASSERT_EQ(kq_stringarray_getnbstring(st.typenames), static_cast<int>(types.size()));
    for (size_t t = 0; t < types.size(); t++) {
        EXPECT_EQ(kq_stringarray_getstring(st.typenames, static_cast<int>(t)), types[t]);
        EXPECT_EQ(static_cast<kq_tzovtype *>(kq_xarray_getcell(st.types, static_cast<int>(t), 0))->size, 8);
    }
    if (classname == nullptr) {
        EXPECT_EQ(kq_stringarray_getnbstring(st.classtypenames), 0) << "no class";
        return;
    }
    ASSERT_EQ(kq_stringarray_getnbstring(st.classtypenames), 1);
    EXPECT_STREQ(kq_stringarray_getstring(st.classtypenames, 0), classname);
    EXPECT_STREQ(kq_stringarray_getstring(st.classtypevalues, 0), classtype);
}

// After a module's import: its table lists want in order with their kinds,
// the registry holds exactly those names, each at its own index.
inline void kq_testbind_checkregistered(const kq_tzovbinding *table, int n, const std::vector<Expected> &want)
{
    ASSERT_EQ(n, static_cast<int>(want.size()));
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), n);
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(table[i].name, want[i].name) << i;
        EXPECT_EQ(table[i].result, want[i].result) << want[i].name;
        kq_tplugincallback *e = kq_plugin_callbackgetnamedfunction(want[i].name.c_str());
        ASSERT_NE(e, nullptr) << want[i].name;
        EXPECT_EQ(kq_plugin_callbackgetindex(e), i) << want[i].name;
    }
}

// How many of the expected names register with that result kind.
inline int kq_testbind_count(const std::vector<Expected> &want, int result)
{
    int n = 0;
    for (const Expected &e : want)
        n += e.result == result ? 1 : 0;
    return n;
}

// An "all" import with a null class registers want from the module's table.
inline void kq_testbind_checkimportall(const kq_tzovbinding *(*getbinding)(int *count), int (*ginstall)(),
                                       const std::vector<Expected> &want)
{
    int n = 0;
    const kq_tzovbinding *table = getbinding(&n);
    setimport("all", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    ASSERT_EQ(ginstall(), 1);
    kq_testbind_checkregistered(table, n, want);
}

// A module's answers to the import callback: its own class name in capitals,
// "Tolvenarkq" and "ALL" each register the table's n rows; the refused names
// give 0 and register nothing; phase 2 answers 1, registers nothing, loads
// no header and leaves the memory files as they were.
inline void kq_testbind_checkanswers(const char *module, int (*ginstall)(), int n,
                                     std::initializer_list<std::string> refused)
{
    std::string upper = std::string("TOLVENARKQ.") + module;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string &name : {upper, std::string("Tolvenarkq"), std::string("ALL")}) {
        kq_plugin_uninstall();
        kq_plugin_install();
        setimport(name.c_str(), 1);
        EXPECT_EQ(ginstall(), 1) << name;
        EXPECT_EQ(kq_plugin_callbackgetnbfunction(), n) << name;
    }
    kq_plugin_uninstall();
    kq_plugin_install();
    for (const std::string &name : refused) {
        setimport(name.c_str(), 1);
        EXPECT_EQ(ginstall(), 0) << name;
    }
    setimport(module, 1);
    EXPECT_EQ(ginstall(), 0) << "the bare module name is no class";
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0);
    const int files = ptr_tfileglobal.nbmemory;
    const std::string own = std::string("tolvenarkq.") + module;
    setimport(own.c_str(), 2);
    EXPECT_EQ(ginstall(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0) << "phase 2 does nothing";
    EXPECT_EQ(ptr_tzovcontainer.compile.functionnames, nullptr) << "nor loads a header";
    EXPECT_EQ(ptr_tfileglobal.nbmemory, files);
}

// A table's rows by result: ints int rows, and the pointer rows' names in
// table order.
inline void kq_testbind_checkresults(const kq_tzovbinding *table, int n, int ints,
                                     const std::vector<std::string> &pointers)
{
    std::vector<std::string> got;
    int nbint = 0;
    for (int i = 0; i < n; i++) {
        if (table[i].result == kq_zov_resultvoid)
            got.push_back(table[i].name);
        else if (table[i].result == kq_zov_resultint)
            nbint++;
    }
    EXPECT_EQ(nbint, ints);
    EXPECT_EQ(got, pointers);
}

// Each declaration line whose function's name starts with prefix (every
// one when prefix is null) is held by the compile exactly as written; the
// number of lines checked.
template <size_t N>
int kq_testbind_checklines(kq_tzovcompilestate &st, const char *const (&lines)[N], const char *prefix = nullptr)
{
    int checked = 0;
    for (const char *line : lines) {
        const std::string name = kq_testbind_fields(line + std::strlen("declareexternfunction "))[1];
        if (prefix != nullptr && name.rfind(std::string(prefix) + "_", 0) != 0)
            continue;
        const int at = kq_stringarray_getstringindexcase(st.functionnames, name.c_str());
        EXPECT_GE(at, 0) << name;
        if (at >= 0) {
            EXPECT_STREQ(st.functions[at].line, line);
        }
        checked++;
    }
    return checked;
}

class kq_testbindheader : public kq_testzovcompile {
protected:
    void SetUp() override
    {
        kq_testzovcompile::SetUp();
        kq_scratchbuffer_install();
        kq_plugin_install();
    }
    void TearDown() override
    {
        kq_plugin_uninstall();
        kq_scratchbuffer_uninstall();
        kq_testzovcompile::TearDown();
    }
    // Compiles "import tolvenarkq.<name>" with ginstall answering imports;
    // phase 0 must leave no memory file behind.
    static kq_tzovcompilestate &importheader(const char *name, int (*ginstall)())
    {
        kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(ginstall), 1);
        std::string text = std::string("import tolvenarkq.") + name + "\nmov $d1,1\n";
        kq_filememory_directinstall("m.zov", text.data(), static_cast<int>(text.size()));
        int files = ptr_tfileglobal.nbmemory;
        kq_twbtexteditor *doc = kq_zov_loadzov("m.zov", nullptr);
        EXPECT_NE(doc, nullptr);
        EXPECT_EQ(ptr_tfileglobal.nbmemory, files) << "phase 0 leaves no memory file";
        if (doc != nullptr) {
            EXPECT_EQ(kq_zov_precompile(doc), 1);
            kq_winbox_texteditorfree(doc);
        }
        ptr_tzovcontainer.compile.document = nullptr;
        return ptr_tzovcontainer.compile;
    }
};

#endif
