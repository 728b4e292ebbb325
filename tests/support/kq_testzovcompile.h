#ifndef KQ_TESTZOVCOMPILE_H
#define KQ_TESTZOVCOMPILE_H

// A compile under way for one test: passes over documents made of lines,
// the compiled code read back as text lines, and everything the compile
// made released at the end under the heap checks.

#include <cstdio>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_stringarray.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testdocument.h"
#include "kq_texteditor.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovline.h"
#include "kq_zovsymbol.h"

// Ends the compile under way and releases its class, then the
// registers and stacks a compile leaves for the classes after it.
inline void kq_testzovcompile_finish()
{
    kq_zov_free(kq_zov_finishprecompilation());
    kq_tzovcontainer &c = ptr_tzovcontainer;
    kq_array_free(&c.nbvariable, reinterpret_cast<void **>(&c.variables));
    if (c.variablenames != nullptr)
        kq_stringarray_free(c.variablenames);
    c.variablenames = nullptr;
    kq_mem_dealloc(c.stack);
    kq_mem_dealloc(c.stackdata);
    c.stack = nullptr;
    c.stackdata = nullptr;
    c.stackcapacity = c.stackdatacapacity = 0;
}
class kq_testzovcompile : public kq_heaptest {
protected:
    using Lines = std::vector<std::string>;

    void SetUp() override
    {
        kq_heaptest::SetUp();
        hooks = new kq_testhooks(capture);
        kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
        st.nberror = 0;
        // Compile functions called one by one run outside a compile step:
        // their messages count as reported errors.
        ptr_tzovcontainer.nbreported = 0;
        st.skipping = st.skipdepth = st.ifdepth = st.stringblockdepth = 0;
    }
    void TearDown() override
    {
        kq_testzovcompile_finish();
        kq_zov_compilefreedirectives();
        delete hooks;
        kq_heaptest::TearDown();
    }
    // One pass over the lines: 1 without errors.
    int compile(const Lines &text)
    {
        kq_twbtexteditor *doc = kq_testdocument_new(text);
        int r = kq_zov_precompile(doc);
        kq_winbox_texteditorfree(doc);
        ptr_tzovcontainer.compile.document = nullptr;
        return r;
    }
    kq_tzov *cls() { return ptr_tzovcontainer.compiling; }
    // One line through its keyword row's compile function, as the table
    // calls it (line number 7).
    int statement(const char *text)
    {
        char line[1024];
        std::snprintf(line, sizeof line, "%s", text);
        char word[512];
        kq_zov_getfield(word, line, 0);
        int row = kq_zov_compilefindkeyword(word);
        EXPECT_GE(row, 0) << text;
        return row < 0 ? 0 : ptr_tzovcompiler[row].compile(cls(), line, 7);
    }
    // The code as lines: "label name" where a label points, then each
    // instruction's keyword and its operands' texts; the final end(0) left out.
    Lines code()
    {
        Lines r;
        kq_tzov *c = cls();
        if (c == nullptr)
            return r;
        for (int i = 0; i < c->nbinstruction; i++) {
            for (int l = 0; l < c->nblabel; l++)
                if (c->labels[l].address == i)
                    r.push_back(std::string("label ") + kq_stringarray_getstring(c->labelnames, l));
            if (i == c->nbinstruction - 1)
                break;
            const kq_tzovinstruction &ins = c->instructions[i];
            std::string text = kq_zov_compilekeywordname(ins.id);
            for (int k = 0; k < ins.nboperand; k++)
                text += (k == 0 ? " " : ",") + std::string(kq_stringarray_getstring(c->symbols, ins.operand[k].symbol));
            r.push_back(text);
        }
        return r;
    }
    // The pending macro lines, next first; the stack is emptied.
    static Lines macros()
    {
        Lines r;
        char line[512];
        while (kq_zov_compilepopmacroinstruction(line) == 0)
            r.push_back(line);
        return r;
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

#endif
