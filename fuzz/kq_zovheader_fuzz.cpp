// Precompiled script headers: the input is read as a plain header and as a
// packed one into an empty compile, whose tables are then released.
#include "kq_fuzz.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovheader.h"
#include "kq_zovsymbol.h"

int kq_zovheader_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.zph", data, size);
    char packed[] = "fuzz.zph";
    for (int form = 0; form < 2; form++) {
        ptr_tzovcontainer.compile.currenttype = -1;
        if (form == 0)
            kq_zov_loadprecompiledheader("fuzz.zph");
        else
            kq_zov_loadcompressedprecompiledheader(packed);
        kq_zov_finishprecompilation();
        ptr_tzovcontainer.compile.nberror = 0;
    }
    kq_fuzz_finish();
    return 0;
}
