// Script source lines: each one cut into symbols and expressions, then the
// whole text compiled through the expression pass, calls and templates
// (from a document and by its file name), and everything the compile made
// released again.
#include <cstring>

#include "kq_array.h"
#include "kq_fuzz.h"
#include "kq_mem.h"
#include "kq_stringarray.h"
#include "kq_texteditor.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovsource.h"
#include "kq_zovsymbol.h"

namespace {

constexpr int kq_fuzz_maxitem = 64;

void scanlines(const uint8_t *data, size_t size)
{
    char line[512];
    char out[512];
    size_t at = 0;
    while (at < size) {
        size_t n = 0;
        while (at < size && data[at] != '\n') {
            if (n < sizeof line - 1 && data[at] != 0)
                line[n++] = static_cast<char>(data[at]);
            at++;
        }
        at++;
        line[n] = 0;
        for (int k = -1; k < kq_fuzz_maxitem && kq_zov_lexicalgetsymbol(out, line, k) == 0; k++) {
        }
        for (int k = -1; k < kq_fuzz_maxitem && kq_zov_lexicalgetexpression(out, line, k) == 0; k++) {
        }
    }
}

// The globals, registers and stacks a compile leaves for later classes.
void releaseglobals()
{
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

} // namespace

int kq_zovexpr_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    scanlines(data, size);
    kq_fuzz_install("fuzz.zov", data, size);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    st.nberror = 0;
    st.currenttype = -1;
    kq_twbtexteditor *doc = kq_zov_loadzov("fuzz.zov", nullptr);
    if (doc != nullptr) {
        kq_zov_precompile(doc);
        kq_zov_free(kq_zov_finishprecompilation());
    }
    // Again by name, through the compile's own lines instead of a document.
    kq_zov_free(kq_zov_compile("fuzz.zov"));
    while (kq_zov_getnbclass() > 0)
        kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
    releaseglobals();
    kq_zov_compilefreedirectives();
    st.nberror = 0;
    st.skipping = st.skipdepth = st.ifdepth = st.stringblockdepth = 0;
    kq_fuzz_finish();
    return 0;
}
