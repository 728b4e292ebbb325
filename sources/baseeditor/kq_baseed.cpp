#include "kq_baseed.h"

#include "kq_str.h"
#include "kq_texteditorview.h"

kq_tbaseed ptr_tbaseed;

int kq_baseed_getnbbasic()
{
    return ptr_tbaseed.basic != nullptr ? ptr_tbaseed.nbbasic : 0;
}

kq_twbtexteditor *kq_baseed_getindexedbasic(int n)
{
    if (n < 0 || n >= kq_baseed_getnbbasic())
        return nullptr;
    return ptr_tbaseed.basic[n].document;
}

kq_tbase *kq_baseed_getptrbase()
{
    return ptr_tbaseed.base;
}

int kq_baseed_geteditmode()
{
    return ptr_tbaseed.editmode;
}

// ---- shader-type names ----

const kq_tbaseedrendername kq_baseed_rendername[kq_baseed_nbrender] = {
    {"null", "nl"},         {"wire", "wr"},          {"flat", "f"},          {"flattrans", "ft"},
    {"flatadd", "fa"},      {"flatsub", "fs"},       {"flatmul", "fu"},      {"gour", "g"},
    {"gourtrans", "gt"},    {"gouradd", "ga"},       {"goursub", "gs"},      {"gourmul", "gu"},
    {"map", "m"},           {"maptrans", "mt"},      {"mapadd", "ma"},       {"mapsub", "ms"},
    {"mapmul", "mu"},       {"mapbinary", "mb"},     {"mapalpha", "mh"},     {"gourmap", "gm"},
    {"gourmaptrans", "gmt"}, {"gourmapadd", "gma"},  {"gourmapsub", "gms"},  {"gourmapmul", "gmu"},
    {"gourmapbinary", "gmb"}, {"gourmapalpha", "gmh"}};

namespace {

constexpr uint32_t kq_baseed_rendermap = 12;

const kq_tbaseedrendername &rendername(uint32_t type)
{
    return kq_baseed_rendername[type < kq_baseed_nbrender ? type : kq_baseed_rendermap];
}

int rendernameindex(const char *name, const char *kq_tbaseedrendername::*column)
{
    for (int i = 0; name != nullptr && i < kq_baseed_nbrender; i++)
        if (kq_str_cmpcase(kq_baseed_rendername[i].*column, name) == 0)
            return i;
    return -1;
}

} // namespace

int kq_baseed_getindexedrendername(uint32_t type, char *name)
{
    if (name != nullptr)
        kq_str_copy(name, rendername(type).name);
    return 0;
}

int kq_baseed_getindexedrendershortname(uint32_t type, char *name)
{
    if (name != nullptr)
        kq_str_copy(name, rendername(type).shortname);
    return 0;
}

int kq_baseed_getrendernameindex(const char *name)
{
    return rendernameindex(name, &kq_tbaseedrendername::name);
}

int kq_baseed_getrendershortnameindex(const char *name)
{
    return rendernameindex(name, &kq_tbaseedrendername::shortname);
}

namespace {

// The text editor's symbol tree lists the project's basics through these,
// lent when the program loads ...
[[maybe_unused]] const bool kq_baseed_basicslent =
    (kq_winbox_texteditorsetprojectbasics(kq_baseed_getnbbasic, kq_baseed_getindexedbasic), true);
// ... and the open level's names.
[[maybe_unused]] const bool kq_baseed_levelgroupslent =
    (kq_winbox_texteditorsetlevelgroups(kq_baseed_addtreegroups), true);

} // namespace
