// A project's stored object code and precompiled header through its build:
// the header read into each compile, the code linked and packed into the
// level's package, the package loaded back. The input: a 32-bit header
// size, the header's bytes, then the object code of a class with a zox name.
#include <string>

#include "kq_base.h"
#include "kq_baseedbasic.h"
#include "kq_baseedbuild.h"
#include "kq_fuzz.h"
#include "kq_mem.h"
#include "kq_texteditor.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovtools.h"

namespace {

void addclass(const char *name, const char *text, int32_t flags)
{
    const int n = kq_baseed_insertbasic();
    kq_twbtexteditor *doc = kq_winbox_texteditorcreatefrombuffer(text, static_cast<int>(std::char_traits<char>::length(text)));
    kq_winbox_texteditorsetname(doc, name);
    kq_winbox_texteditorfree(kq_baseed_getindexedbasic(n));
    kq_baseed_setindexedbasic(n, doc);
    ptr_tbaseedproject.basic[n].flags = flags;
}

void *copy(const uint8_t *data, size_t size)
{
    return size > 0 ? kq_mem_copyalloc(data, static_cast<int>(size)) : nullptr;
}

} // namespace

int kq_baseedbuild_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    const size_t rest = size >= 4 ? size - 4 : 0;
    const size_t wanted = kq_fuzz_get32(data, size, 0);
    const size_t headersize = wanted < rest ? wanted : rest;
    const uint8_t *header = data + (size >= 4 ? 4 : size);
    ptr_tbaseedproject = {};
    ptr_tbaseedproject.precompiledheader = copy(header, headersize);
    ptr_tbaseedproject.precompiledheadersize = static_cast<int32_t>(headersize);
    addclass("fuzza.zov", "class a\nlabel amain\n  end 0\n", kq_baseed_basicflagcompile | kq_baseed_basicflagrecompile);
    addclass("fuzzz.zov", "", kq_baseed_basicflagcompile);
    kq_baseed_basicsetzoxname(1, "fuzzz.zox");
    const size_t codesize = rest - headersize;
    kq_baseed_basicsetobject(1, static_cast<int>(codesize), copy(header + headersize, codesize));
    kq_tbase *level = kq_base_new();
    kq_baseed_compilebasic(level);
    int packed = 0;
    uint8_t *package = nullptr;
    kq_base_getzoz(level, &packed, &package);
    if (packed > 0) {
        kq_fuzz_install("fuzz.zoz", package, static_cast<size_t>(packed));
        kq_zov_load("fuzz.zoz");
    }
    while (kq_zov_getnbclass() > 0)
        kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
    kq_base_free(level);
    while (kq_baseed_getnbbasic() > 0)
        kq_baseed_deletebasic(0);
    if (ptr_tbaseedproject.precompiledheadersize != 0)
        kq_mem_dealloc(ptr_tbaseedproject.precompiledheader);
    ptr_tbaseedproject = {};
    kq_fuzz_finish();
    return 0;
}
