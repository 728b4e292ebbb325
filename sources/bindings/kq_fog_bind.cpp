/*
 * Binds the fog functions to scripts through two parallel lists: the rows a script call goes
 * through, and text declarations of the same six functions for the header. kq_fog_ginstall hands
 * the rows and the packed header to kq_bind_import, while the two getters give other code the same
 * static data.
 */
#include "kq_fog_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_fog.h"
#include "kq_zov.h"

namespace {

constexpr char kq_fog_sourcename[] = "kq_fog";

// A row of the box and sphere layers: a null camera matrix (argument 0) is
// reported with the row's line and nothing is drawn.
template <auto F, int line> constexpr kq_tzovbinding kq_gfog(const char *name)
{
    // 0x1 has bit 0 set, so argument 0 is the one tested. The line comes in as a template argument
    // because __LINE__ written here would be the same for all four rows.
    return kq_bind_row<kq_fog_sourcename, kq_bind_int<F>, 0x1, 0, 0, line>(name);
}

constexpr const char *kq_fog_ginstallwords[] = {"int"};

const kq_tzovbinding kq_fog_binding[] = {
    kq_zov_bindwords("kq_fog_ginstall", kq_fog_ginstall, kq_fog_ginstallwords),
    kq_bind_row<kq_fog_sourcename, kq_bind_int<kq_fog_display>>("kq_fog_display"),
    kq_gfog<kq_fog_displayboxx, __LINE__>("kq_fog_displayboxx"),
    kq_gfog<kq_fog_displayboxy, __LINE__>("kq_fog_displayboxy"),
    kq_gfog<kq_fog_displayboxz, __LINE__>("kq_fog_displayboxz"),
    kq_gfog<kq_fog_displaysphere, __LINE__>("kq_fog_displaysphere"),
};
constexpr int kq_fog_nbbinding = static_cast<int>(sizeof kq_fog_binding / sizeof kq_fog_binding[0]);
static_assert(kq_fog_nbbinding == 6);

#define KQ_FOG_BOXPARAMETERS                                                                                   \
    "kq_tmatrix,ptr_tmatrix,float,camerax,float,cameray,float,cameraz,float,halfx,float,halfy,float,halfz,int," \
    "layers,int,alpha,int,red,int,green,int,blue"
constexpr const char *kq_fog_type[] = {"kq_tmatrix"};
// Each entry is result, name, then type and name pairs, in row order; the box macro holds 12 such
// pairs.
constexpr const char *kq_fog_declaration[] = {
    "int,kq_fog_ginstall,nothing",
    "int,kq_fog_display,int,layers,int,startalpha,int,alphastep,int,startdepth,int,depthstep,int,red,int,green,"
    "int,blue",
    "int,kq_fog_displayboxx," KQ_FOG_BOXPARAMETERS,
    "int,kq_fog_displayboxy," KQ_FOG_BOXPARAMETERS,
    "int,kq_fog_displayboxz," KQ_FOG_BOXPARAMETERS,
    "int,kq_fog_displaysphere,kq_tmatrix,ptr_tmatrix,float,camerax,float,cameray,float,cameraz,float,radius,int,"
    "layers,int,alpha,int,segments,int,red,int,green,int,blue",
};
#undef KQ_FOG_BOXPARAMETERS
static_assert(sizeof kq_fog_declaration / sizeof kq_fog_declaration[0] == 6);
constexpr kq_tbindheader kq_fog_header = kq_bind_header(kq_fog_type, nullptr, nullptr, kq_fog_declaration);

} // namespace

// The packed script header the build generates from the declarations.
extern const uint8_t kq_fog_zhz[] __attribute__((weak));
// Weak, so the program links without the packed header; the size is passed on by address, since
// reading an absent symbol would be a null access.
extern const int kq_fog_zhzsize __attribute__((weak));

int kq_fog_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_fog", kq_fog_binding, kq_fog_nbbinding, kq_fog_zhz, &kq_fog_zhzsize);
}

const kq_tzovbinding *kq_fog_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_fog_nbbinding;
    return kq_fog_binding;
}

const kq_tbindheader *kq_fog_getheader()
{
    return &kq_fog_header;
}
