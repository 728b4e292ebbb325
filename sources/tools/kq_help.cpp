// The help browser.
#include "kq_help.h"

#include "kq_file.h"
#include "kq_filevirtual.h"
#include "kq_mem.h"
#include "kq_packfile.h"
#include "kq_tolvenar.h"
#include "kq_zovcall.h"
#include "kq_zovtools.h"

int kq_help_browse(const char *path)
{
    if (path == nullptr || kq_file_getsize(path) <= 0)
        return 0;
    if (kq_filevirtual_insert(path, 0, "", 0) == nullptr)
        return 0;
    // The script is read through the file layer: from the archive just mounted.
    void *buffer = nullptr;
    int size = 0;
    kq_packfile_load(kq_help_script, nullptr, &buffer, &size, "");
    kq_tzov *cls = nullptr;
    if (buffer != nullptr) {
        kq_filememory_directinstall(kq_help_class, buffer, size);
        cls = kq_zov_load(kq_help_class);
        kq_filememory_uninstall(kq_help_class);
        kq_mem_dealloc(buffer);
    }
    if (cls != nullptr)
        kq_zov_execute(cls, kq_zov_getlabeladress(cls, "main"), 0, 0.0f, nullptr);
    // The archive is the newest image while the script runs.
    kq_filevirtual_delete(kq_filevirtual_getindexedfilevirtual(kq_filevirtual_getnbfilevirtual() - 1));
    if (cls != nullptr)
        kq_zov_freelink(cls);
    return 0;
}

namespace {

// The IDE's "Browse help" reaches the browser through this, lent when the
// program loads.
[[maybe_unused]] const bool kq_help_lent = (kq_tolvenar_sethelplend(kq_help_browse), true);

} // namespace
