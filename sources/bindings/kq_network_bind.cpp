/*
 * Publishes the network functions to scripts, and a second table of driver functions for the
 * driver's binding. Plain calls go through a generic thunk that can refuse null handles. Functions
 * that return values through pointers get thunks of their own, which hold the values in locals,
 * make the call and then write them back into the script's arguments. kq_network_ginstall imports
 * the first table only; the second leaves through kq_network_getdriverbinding.
 */
#include "kq_network_bind.h"

#include "kq_bindrow.h"

#include "kq_network.h"
#include "kq_zov.h"

namespace {

// Named in the error reports of the thunks. It has to be an array, as a literal cannot be a
// template argument.
constexpr char kq_network_scriptsource[] = "sources/bindings/kq_network_bind";

// Bit 0 (and bit 1 where a stream follows) marks the transfer and stream
// handles that must not be null.
template <auto F, unsigned checked = 0>
constexpr auto kq_gnetwork = kq_zov_thunk<kq_network_scriptsource, F, checked, __LINE__>;
// Bit 0 stands for argument 0, the transfer. A row that gives no mask tests nothing and hands its
// arguments on as they are. The __LINE__ sits in the template and not in the rows, so all thunks
// made from kq_gnetwork carry the same line.
constexpr unsigned kq_network_transfer = 1u;
// Bits 0 and 1, 1 + 2 = 3: the transfer at argument 0 and the stream at argument 1 must both be
// there.
constexpr unsigned kq_network_transferstream = 3u;

// The read thunks write the value back into their second argument.
template <typename T, int (*F)(kq_tnetworkconnection *, T *)> int readback()
{
    // The connection is not tested here; a null one reaches F unchanged.
    void *c = nullptr;
    kq_zov_getargumentvoid(0, &c);
    // Starts as zero or null, so a read that stores nothing still writes a defined value back.
    T v{};
    // F gets the address of a local, because the script's variable can only be changed through the
    // setargument calls that follow.
    int n = F(static_cast<kq_tnetworkconnection *>(c), &v);
    // Only the branch for T is compiled. With a plain if the others would have to compile too, and
    // a void pointer cannot be passed as an int or a float. The last branch serves void *, so a
    // new value type needs its own branch before it. The 8 and 16 bit reads use int as T and share
    // the first one.
    if constexpr (std::is_same_v<T, int>)
        kq_zov_setargumentint(1, v);
    else if constexpr (std::is_same_v<T, float>)
        kq_zov_setargumentfloat(1, v);
    else if constexpr (std::is_same_v<T, long>)
        kq_zov_setargumentlong(1, v);
    else
        kq_zov_setargumentvoid(1, v);
    // The result of F is handed on as it is, and the value has been written back whatever that
    // result says.
    return n;
}

// The async thunks write back position and remaining; a read is refused a
// position the script heap knows to hold fewer than the remaining bytes.
template <int (*F)(kq_tnetworkconnection *, void **, int *), bool writes = false> int asyncback()
{
    // Locals stand in for the script's arguments, as F changes position and remaining through
    // pointers.
    void *c = nullptr;
    void *position = nullptr;
    int remaining = 0;
    kq_zov_getargumentvoid(0, &c);
    kq_zov_getargumentvoid(1, &position);
    kq_zov_getargumentint(2, &remaining);
    // Only asyncread sets writes, since it stores into the script's memory; for asyncwrite the
    // test is skipped. If the script heap knows that 64 bytes are left at position and remaining
    // is 100, the call is refused. The script's two variables then keep their values, because the
    // function returns before the write-back.
    if (writes && !kq_bind_holds(position, remaining, 1)) {
        kq_zov_error(kq_network_scriptsource, __LINE__);
        return 0;
    }
    // Takes both addresses, so F can move them on. If it handled 30 of 100 bytes and advanced
    // both, the script would get a position 30 further and a remaining of 70, ready to be passed
    // to the next call.
    int r = F(static_cast<kq_tnetworkconnection *>(c), &position, &remaining);
    kq_zov_setargumentvoid(1, position);
    kq_zov_setargumentint(2, remaining);
    // The script receives this result beside the two updated arguments.
    return r;
}

void *readstreamback()
{
    void *t = nullptr;
    kq_zov_getargumentvoid(0, &t);
    // This thunk does not go through kq_gnetwork, so it has to make the null test for the transfer
    // itself. The type and id arguments of the script stay untouched on this path.
    if (t == nullptr) {
        kq_zov_error(kq_network_scriptsource, __LINE__);
        return nullptr;
    }
    // Zero unless the call sets them, so the script does not receive leftover stack values when no
    // stream comes back.
    int type = 0, id = 0;
    kq_tstream *s = kq_network_transfertreadstream(static_cast<kq_tnetworktransfert *>(t), &type, &id);
    // Written back even when the stream is null; a script should look at the returned stream
    // before it uses the type and the id.
    kq_zov_setargumentint(1, type);
    kq_zov_setargumentint(2, id);
    return s;
}

// Rows with readback, asyncback or readstreamback write arguments back; the others use the generic
// thunk, apart from kq_network_ginstall, which is bound directly. The rows with kq_bind_room take
// __LINE__ in the row itself, so each of them has its own line, unlike the plain kq_gnetwork rows.
const kq_tzovbinding kq_network_binding[] = {
    kq_zov_bind("kq_network_asyncread", asyncback<kq_network_asyncread, true>),
    kq_zov_bind("kq_network_asyncwrite", asyncback<kq_network_asyncwrite>),
    kq_zov_bind("kq_network_deletetransfert", kq_gnetwork<kq_network_deletetransfert, kq_network_transfer>),
    kq_zov_bind("kq_network_disconnect", kq_gnetwork<kq_network_disconnect>),
    kq_zov_bind("kq_network_getaddress", kq_gnetwork<kq_network_getaddress>),
    kq_zov_bind("kq_network_getaddressbyname", kq_gnetwork<kq_network_getaddressbyname>),
    kq_zov_bind("kq_network_getdebugmode", kq_gnetwork<kq_network_getdebugmode>),
    kq_zov_bind("kq_network_getnbtransfert", kq_gnetwork<kq_network_getnbtransfert>),
    kq_zov_bind("kq_network_getstatus", kq_gnetwork<kq_network_getstatus>),
    kq_zov_bind("kq_network_gettransfertindex", kq_gnetwork<kq_network_gettransfertindex, kq_network_transfer>),
    kq_zov_bind("kq_network_ginstall", kq_network_ginstall),
    kq_zov_bind("kq_network_install", kq_gnetwork<kq_network_install>),
    kq_zov_bind("kq_network_isenabled", kq_gnetwork<kq_network_isenabled>),
    kq_zov_bind("kq_network_read",
                kq_gnetwork<kq_bind_room<kq_network_scriptsource, __LINE__, kq_network_read, 1, 2>>),
    kq_zov_bind("kq_network_readdata",
                kq_gnetwork<kq_bind_room<kq_network_scriptsource, __LINE__, kq_network_readdata, 3, 2>>),
    kq_zov_bind("kq_network_readfloat", readback<float, kq_network_readfloat>),
    kq_zov_bind("kq_network_readint", readback<int, kq_network_readint>),
    kq_zov_bind("kq_network_readint16", readback<int, kq_network_readint16>),
    kq_zov_bind("kq_network_readint8", readback<int, kq_network_readint8>),
    kq_zov_bind("kq_network_readlong", readback<long, kq_network_readlong>),
    kq_zov_bind("kq_network_readstring", kq_gnetwork<kq_network_readstring>),
    kq_zov_bind("kq_network_readuint16", readback<int, kq_network_readuint16>),
    kq_zov_bind("kq_network_readuint8", readback<int, kq_network_readuint8>),
    kq_zov_bind("kq_network_readvoid", readback<void *, kq_network_readvoid>),
    kq_zov_bind("kq_network_setdebugmode", kq_gnetwork<kq_network_setdebugmode>),
    kq_zov_bind("kq_network_transfertchangecryptseed",
                kq_gnetwork<kq_network_transfertchangecryptseed, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertcrunchstream",
                kq_gnetwork<kq_network_transfertcrunchstream, kq_network_transferstream>),
    kq_zov_bind("kq_network_transfertcryptstream",
                kq_gnetwork<kq_network_transfertcryptstream, kq_network_transferstream>),
    kq_zov_bind("kq_network_transfertdeallocstream",
                kq_gnetwork<kq_network_transfertdeallocstream, kq_network_transferstream>),
    kq_zov_bind("kq_network_transfertdecrunchstream",
                kq_gnetwork<kq_network_transfertdecrunchstream, kq_network_transferstream>),
    kq_zov_bind("kq_network_transfertdecryptstream",
                kq_gnetwork<kq_network_transfertdecryptstream, kq_network_transferstream>),
    kq_zov_bind("kq_network_transfertgetreadcryptseed",
                kq_gnetwork<kq_network_transfertgetreadcryptseed, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertgetstate", kq_gnetwork<kq_network_transfertgetstate, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertgetwritecryptseed",
                kq_gnetwork<kq_network_transfertgetwritecryptseed, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertmanage", kq_gnetwork<kq_network_transfertmanage, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertmanagestream",
                kq_gnetwork<kq_network_transfertmanagestream, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertpurge", kq_gnetwork<kq_network_transfertpurge, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertpurgeall", kq_gnetwork<kq_network_transfertpurgeall>),
    kq_zov_bind("kq_network_transfertread",
                kq_gnetwork<kq_bind_room<kq_network_scriptsource, __LINE__, kq_network_transfertread, 1, 2>,
                            kq_network_transfer>),
    kq_zov_bind("kq_network_transfertsetcrunch", kq_gnetwork<kq_network_transfertsetcrunch, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertsetencryption",
                kq_gnetwork<kq_network_transfertsetencryption, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertsethandle", kq_gnetwork<kq_network_transfertsethandle, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertsetreadcryptseed",
                kq_gnetwork<kq_network_transfertsetreadcryptseed, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertsetstreamsyncmode",
                kq_gnetwork<kq_network_transfertsetstreamsyncmode, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertsetuserpointer",
                kq_gnetwork<kq_network_transfertsetuserpointer, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertsetwritecryptseed",
                kq_gnetwork<kq_network_transfertsetwritecryptseed, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertwrite", kq_gnetwork<kq_network_transfertwrite, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertwritestream",
                kq_gnetwork<kq_network_transfertwritestream, kq_network_transfer>),
    kq_zov_bind("kq_network_uninstall", kq_gnetwork<kq_network_uninstall>),
    kq_zov_bind("kq_network_write", kq_gnetwork<kq_network_write>),
    kq_zov_bind("kq_network_writedata", kq_gnetwork<kq_network_writedata>),
    kq_zov_bind("kq_network_writefloat", kq_gnetwork<kq_network_writefloat>),
    kq_zov_bind("kq_network_writeint", kq_gnetwork<kq_network_writeint>),
    kq_zov_bind("kq_network_writeint16", kq_gnetwork<kq_network_writeint16>),
    kq_zov_bind("kq_network_writeint8", kq_gnetwork<kq_network_writeint8>),
    kq_zov_bind("kq_network_writelong", kq_gnetwork<kq_network_writelong>),
    kq_zov_bind("kq_network_writestring", kq_gnetwork<kq_network_writestring>),
    kq_zov_bind("kq_network_writevoid", kq_gnetwork<kq_network_writevoid>),
    kq_zov_bind("kq_network_clientconnect", kq_gnetwork<kq_network_clientconnect>),
    kq_zov_bind("kq_network_getindexedtransfert", kq_gnetwork<kq_network_getindexedtransfert>),
    kq_zov_bind("kq_network_inserttransfert", kq_gnetwork<kq_network_inserttransfert>),
    kq_zov_bind("kq_network_serverconnect", kq_gnetwork<kq_network_serverconnect>),
    kq_zov_bind("kq_network_transfertallocstream",
                kq_gnetwork<kq_network_transfertallocstream, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertgethandle", kq_gnetwork<kq_network_transfertgethandle, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertgetuserpointer",
                kq_gnetwork<kq_network_transfertgetuserpointer, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertinsertstream",
                kq_gnetwork<kq_network_transfertinsertstream, kq_network_transfer>),
    kq_zov_bind("kq_network_transfertreadstream", readstreamback),
};
constexpr int kq_network_nbbinding = static_cast<int>(sizeof kq_network_binding / sizeof kq_network_binding[0]);
// A row added or dropped by mistake stops the build here; after a wanted change, adjust the
// number.
static_assert(kq_network_nbbinding == 67);

// The same text as kq_network_scriptsource, but a separate array for the driver rows.
constexpr char kq_gdriver_scriptsource[] = "sources/bindings/kq_network_bind";

// No mask is passed, so these thunks ask for no null test.
template <auto F> constexpr auto kq_gdriver = kq_zov_thunk<kq_gdriver_scriptsource, F>;
template <auto F> constexpr kq_tzovbinding kq_network_driverrow(const char *name)
{
    // F is used twice: bindsigned takes it for the declaration, and the thunk is what runs when a
    // script calls the name.
    return kq_zov_bindsigned<F, 0>(name, kq_gdriver<F>);
}

// With their declarations: the driver's binding offers them, and its
// script header declares them from these rows.
const kq_tzovbinding kq_network_driverbinding[] = {
    kq_network_driverrow<kq_driver_networkinstall>("kq_driver_networkinstall"),
    kq_network_driverrow<kq_driver_networkuninstall>("kq_driver_networkuninstall"),
    kq_network_driverrow<kq_driver_networkisenabled>("kq_driver_networkisenabled"),
    kq_network_driverrow<kq_driver_networkdisconnect>("kq_driver_networkdisconnect"),
    kq_network_driverrow<kq_driver_networkgetaddress>("kq_driver_networkgetaddress"),
    kq_network_driverrow<kq_driver_networkgetaddressbyname>("kq_driver_networkgetaddressbyname"),
    kq_network_driverrow<kq_driver_networkread>("kq_driver_networkread"),
    kq_network_driverrow<kq_driver_networkwrite>("kq_driver_networkwrite"),
    kq_network_driverrow<kq_driver_networkgetstatus>("kq_driver_networkgetstatus"),
    kq_network_driverrow<kq_driver_networkserverconnect>("kq_driver_networkserverconnect"),
    kq_network_driverrow<kq_driver_networkclientconnect>("kq_driver_networkclientconnect"),
};
constexpr int kq_network_nbdriverbinding =
    static_cast<int>(sizeof kq_network_driverbinding / sizeof kq_network_driverbinding[0]);
// Kept apart from the 67 above, as the two tables are handed out separately.
static_assert(kq_network_nbdriverbinding == 11);

} // namespace

int kq_network_ginstall()
{
    // Imports the network rows alone and passes no packed header. The driver rows are not
    // registered here, so a script gets them only through the driver's binding.
    return kq_zov_importmodule("tolvenarkq.kq_network", kq_network_binding, kq_network_nbbinding);
}

const kq_tzovbinding *kq_network_getbinding(int *count)
{
    // The count may be null. The table itself is private to this source and lasts for the whole
    // run, so the pointer can be kept.
    if (count != nullptr)
        *count = kq_network_nbbinding;
    return kq_network_binding;
}

const kq_tzovbinding *kq_network_getdriverbinding(int *count)
{
    // Same contract as kq_network_getbinding, but with the 11 driver rows; do not mix one table
    // with the count of the other.
    if (count != nullptr)
        *count = kq_network_nbdriverbinding;
    return kq_network_driverbinding;
}
