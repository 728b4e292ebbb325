/*
 * Offers the planar shadow parameters and the two projection calls to scripts. Parameter rows need
 * no null check, while projection rows name the pointer arguments that must be present before the
 * call goes through. Bit masks over the argument positions carry both this and the written-back
 * colours. The table goes out through the import callback and a getter, and a matching list of
 * written declarations through another getter.
 */
#include "kq_shadow3d_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_shadow3d.h"
#include "kq_zov.h"

namespace {

constexpr char kq_shadow3d_sourcename[] = "kq_shadow3d";

// A row of the shadow parameters: no handle to guard; bits of out name the
// arguments only written back.
template <auto F, unsigned out = 0> constexpr kq_tzovbinding kq_gshadow3d(const char *name)
{
    // The default out of 0 suits getters that return their value and setters that only take input.
    // kq_shadow3d_getcolor is the one row here that sets it, since it delivers four values through
    // its arguments.
    return kq_bind_outrow<kq_shadow3d_sourcename, F, 0, out, out>(name);
}
// A projection: a null camera matrix or scene (the checked bits) is
// reported with the row's line and nothing is drawn.
template <auto F, unsigned checked, int line> constexpr kq_tzovbinding kq_gshadow3dproject(const char *name)
{
    // line is a template parameter so that the two projections report different places: __LINE__
    // written here would give both the same number. That is why the rows spell it out themselves.
    return kq_bind_row<kq_shadow3d_sourcename, kq_bind_int<F>, checked, 0, 0, line>(name);
}

// Four arguments from position 0 give 1 + 2 + 4 + 8 = 0xf.
constexpr unsigned kq_gshadow3d_outcolor = 0xf;       // alpha, red, green, blue at 0 .. 3
// Positions count from 0: the camera's x, y and z take 0 to 2, the matrix 3, the index 4 and the
// scene 5. The mask is 8 + 32 = 0x28, skipping the index, which is a plain int.
constexpr unsigned kq_gshadow3d_checkedsrc = 0x28;    // the matrix at 3, the scene at 5
// Without the index argument the scene moves down to 4, so the mask is 8 + 16 = 0x18. The two
// masks are not interchangeable.
constexpr unsigned kq_gshadow3d_checkeddst = 0x18;    // the matrix at 3, the scene at 4

constexpr const char *kq_shadow3d_ginstallwords[] = {"int"};

// kq_bind_int wraps the setters, kq_shadow3d_getcolor and, through their helper, the projections,
// which are all declared with an int result. The other getters are bound as they are, so
// kq_shadow3d_getprecision keeps its float.
const kq_tzovbinding kq_shadow3d_binding[] = {
    kq_zov_bindwords("kq_shadow3d_ginstall", kq_shadow3d_ginstall, kq_shadow3d_ginstallwords),
    kq_gshadow3d<kq_shadow3d_getprecision>("kq_shadow3d_getprecision"),
    kq_gshadow3d<kq_bind_int<kq_shadow3d_setprecision>>("kq_shadow3d_setprecision"),
    kq_gshadow3d<kq_shadow3d_getcollisionid>("kq_shadow3d_getcollisionid"),
    kq_gshadow3d<kq_bind_int<kq_shadow3d_setcollisionid>>("kq_shadow3d_setcollisionid"),
    kq_gshadow3d<kq_shadow3d_getmaterial>("kq_shadow3d_getmaterial"),
    kq_gshadow3d<kq_bind_int<kq_shadow3d_setmaterial>>("kq_shadow3d_setmaterial"),
    kq_gshadow3d<kq_shadow3d_getrender>("kq_shadow3d_getrender"),
    kq_gshadow3d<kq_bind_int<kq_shadow3d_setrender>>("kq_shadow3d_setrender"),
    kq_gshadow3d<kq_bind_int<kq_shadow3d_getcolor>, kq_gshadow3d_outcolor>("kq_shadow3d_getcolor"),
    kq_gshadow3d<kq_bind_int<kq_shadow3d_setcolor>>("kq_shadow3d_setcolor"),
    kq_gshadow3dproject<kq_shadow3d_projectsrc, kq_gshadow3d_checkedsrc, __LINE__>("kq_shadow3d_projectsrc"),
    kq_gshadow3dproject<kq_shadow3d_projectdst, kq_gshadow3d_checkeddst, __LINE__>("kq_shadow3d_projectdst"),
};
constexpr int kq_shadow3d_nbbinding = static_cast<int>(sizeof kq_shadow3d_binding / sizeof kq_shadow3d_binding[0]);
static_assert(kq_shadow3d_nbbinding == 13);

constexpr const char *kq_shadow3d_type[] = {"kq_tmatrix", "kq_tscn3d"};
constexpr const char *kq_shadow3d_declaration[] = {
    "int,kq_shadow3d_ginstall,nothing",
    "float,kq_shadow3d_getprecision,nothing",
    "int,kq_shadow3d_setprecision,float,precision",
    "int,kq_shadow3d_getcollisionid,nothing",
    "int,kq_shadow3d_setcollisionid,int,id",
    "int,kq_shadow3d_getmaterial,nothing",
    "int,kq_shadow3d_setmaterial,int,material",
    "int,kq_shadow3d_getrender,nothing",
    "int,kq_shadow3d_setrender,int,render",
    "int,kq_shadow3d_getcolor,rint,alpha,rint,red,rint,green,rint,blue",
    "int,kq_shadow3d_setcolor,int,alpha,int,red,int,green,int,blue",
    "int,kq_shadow3d_projectsrc,float,camerax,float,cameray,float,cameraz,kq_tmatrix,ptr_tmatrix,int,index,"
    "kq_tscn3d,ptr_tscn3d,float,planex,float,planey,float,planez,float,normalx,float,normaly,float,normalz,float,"
    "lightx,float,lighty,float,lightz,float,radius",
    "int,kq_shadow3d_projectdst,float,camerax,float,cameray,float,cameraz,kq_tmatrix,ptr_tmatrix,kq_tscn3d,"
    "ptr_tscn3d,float,planex,float,planey,float,planez,float,normalx,float,normaly,float,normalz,float,lightx,"
    "float,lighty,float,lightz,float,radius",
};
// Together with the assert on the table, this keeps rows and declarations equal in number. Their
// order and types are still matched by hand.
static_assert(sizeof kq_shadow3d_declaration / sizeof kq_shadow3d_declaration[0] == 13);
constexpr kq_tbindheader kq_shadow3d_header =
    kq_bind_header(kq_shadow3d_type, nullptr, nullptr, kq_shadow3d_declaration);

} // namespace

// The packed script header the build generates from the declarations.
extern const uint8_t kq_shadow3d_zhz[] __attribute__((weak));
// Weak, so the address is null when no packed header is linked in; the callback passes the size by
// address for that reason.
extern const int kq_shadow3d_zhzsize __attribute__((weak));

int kq_shadow3d_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_shadow3d", kq_shadow3d_binding, kq_shadow3d_nbbinding, kq_shadow3d_zhz,
                          &kq_shadow3d_zhzsize);
}

const kq_tzovbinding *kq_shadow3d_getbinding(int *count)
{
    // Null is accepted from callers that want the table alone.
    if (count != nullptr)
        *count = kq_shadow3d_nbbinding;
    return kq_shadow3d_binding;
}

const kq_tbindheader *kq_shadow3d_getheader()
{
    return &kq_shadow3d_header;
}
