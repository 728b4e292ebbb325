#include "kq_bvale.h"

#include <cstring>

#include "kq_baseed.h"
#include "kq_help.h"
#include "kq_bitmap.h"
#include "kq_particle.h"
#include "kq_plugin.h"
#include "kq_str.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxfileselect.h"

kq_tbvale ptr_tbvale = {};

namespace {

constexpr char kq_bvale_loadlist[] = "bvf,bvo,tga,bmp,dds,gif,iff,lbm,pcx,txc";
constexpr char kq_bvale_loadcallback[] = "kq_bitmap_extensionload";
constexpr char kq_bvale_loadtitle[] = "Load picture";
constexpr int kq_bvale_listsize = 4096;

void append(char *list, int size, const char *text)
{
    const size_t used = std::strlen(list);
    if (used + 1 < static_cast<size_t>(size))
        std::strncat(list, text, static_cast<size_t>(size) - used - 1);
}

} // namespace

void kq_bvale_getloadextensions(char *list, int size)
{
    if (list == nullptr || size <= 0)
        return;
    list[0] = 0;
    append(list, size, kq_bvale_loadlist);
    const int n = kq_plugin_callbackgetnbfunction();
    for (int i = 0; i < n; i++) {
        kq_tplugincallback *entry = kq_plugin_callbackgetindexedfunction(i, nullptr, nullptr);
        const char *name = entry != nullptr ? kq_plugin_callbackgetname(entry) : nullptr;
        if (name == nullptr || kq_str_cmpcase(name, kq_bvale_loadcallback) != 0)
            continue;
        char extension[kq_bvale_namesize] = {};
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        kq_plugin_callbacksetvoidparameter(1, extension);
        kq_plugin_callbackrunintfunction(entry);
        extension[kq_bvale_namesize - 1] = 0;
        append(list, size, ",");
        append(list, size, extension);
    }
}

kq_tbitmap *kq_bvale_load()
{
    char list[kq_bvale_listsize];
    kq_bvale_getloadextensions(list, kq_bvale_listsize);
    char path[kq_winbox_pathsize] = {};
    kq_winbox_fileselect(kq_bvale_loadtitle, list, path, -1, -1);
    if (path[0] == 0)
        return nullptr;
    kq_str_copy(ptr_tbvale.filename, path);
    return kq_bitmap_loadall(path);
}

void kq_bvale_lend()
{
    kq_winbox_setpictureload(kq_bvale_load);
    const kq_tparticleeditorlend lend = {kq_baseed_getindexedrendername, kq_bvale_load};
    kq_particle_editorsetlend(&lend);
    kq_tolvenar_sethelplend(kq_help_browse);
}
