// A project file read into the project: its field, precompiled header and
// script classes with their documents and object code, then freed.
#include "kq_baseedbasic.h"
#include "kq_baseedprojectfile.h"
#include "kq_fuzz.h"

int kq_baseedprojectfile_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.prj", data, size);
    ptr_tbaseedproject = {};
    kq_baseedprojectfile_read("fuzz.prj");
    kq_baseedprojectfile_free();
    ptr_tbaseedproject = {};
    kq_fuzz_finish();
    return 0;
}
