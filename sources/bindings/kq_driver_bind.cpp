/*
 * Exposes the platform driver to scripts: files, screen, sound, threads, 3D drawing and the rest
 * become rows of one table. Small wrappers stand in where a script's call must be refused or has
 * other arguments than the driver's function. The table defined here is not what importers see:
 * kq_driver_rows merges it once with the socket rows of the network binding, and both
 * kq_driver_ginstall and kq_driver_getbinding use that merged list. Two rows serve as anchors for
 * the merge and are found by name, so their names matter beyond the script interface.
 */
#include "kq_driver_bind.h"

#include <cstdint>

#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_driver.h"
#include "kq_lowmem.h"
#include "kq_network_bind.h"
#include "kq_plugin.h"
#include "kq_zov.h"

namespace {

// Kept as a named static array because a string literal cannot be a template argument.
constexpr char kq_driver_sourcename[] = "sources/bindings/kq_driver_bind";

// One row: bit i of checked refuses a null argument i (the call then gives
// failure), bit i of out writes argument i back.
template <auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
constexpr kq_tzovbinding kq_gdriver(const char *name)
{
    return kq_bind_row<kq_driver_sourcename, F, checked, out, failure, line>(name);
}

// The executable path comes as an address, the command line as a text.
// A script runs inside a started engine: a second start would replace the
// heap and the screen under it, so it is refused while a heap is in use.
kq_texternplugin *kq_gdriver_start(const char *commandline, int heapsize, const void *executablepath)
{
    // The number of heaps serves as the sign of a started engine, so the test must come before
    // kq_driver_start can change anything.
    if (kq_lowmem_getnbheap() > 0) {
        kq_zov_error(kq_driver_sourcename, __LINE__);
        // The null table tells the script that no start took place.
        return nullptr;
    }
    return kq_driver_start(commandline, heapsize, static_cast<const char *>(executablepath));
}

// Stopping frees the heap the running script lives on: refused alike (a
// script ends the program with kq_driver_exit).
int kq_gdriver_stop(kq_texternplugin *table)
{
    // The same test as in kq_gdriver_start. A null table is dealt with earlier, by the handle bit
    // in this function's row.
    if (kq_lowmem_getnbheap() > 0) {
        kq_zov_error(kq_driver_sourcename, __LINE__);
        // Refusal and success both return 0, so a script cannot tell them apart by the result; the
        // reported error marks the refusal.
        return 0;
    }
    kq_driver_stop(table);
    return 0;
}

// Bit 0, the first argument. It can be combined with further bits:
// kq_driver_render3dupdatematerial uses 1 | 2 = 3, so its arguments 0 and 1 must both be non-null.
constexpr unsigned kq_gdriver_handle = 1;

// Scripts pass the face and channel of a polygon's end, and no
// double-sided flag: the back end needs neither.
int kq_gdriver_render3dshader(kq_tmaterial3d *material, int type)
{
    // The fixed 0 stands for the double-sided flag, which the script's two-argument call leaves
    // out.
    kq_driver_render3dshader(material, type, 0);
    return 0;
}

// The unnamed parameters keep the shape of the script's call, with its two arguments, although
// kq_driver_render3dend takes none. Dropping them here would change what the row expects from a
// script.
int kq_gdriver_render3dend(void *, int)
{
    kq_driver_render3dend();
    return 0;
}

// A count of materials needs an array to read them from.
template <void (*F)(int, kq_tmaterial3d *), int line> int kq_gdriver_materialarray(int count, kq_tmaterial3d *array)
{
    // Only a positive count requires the array: a count of 3 with a null array is reported and F
    // is not called, while a count of 0 with a null array goes on to F. The length of a non-null
    // array is not compared with count, so the caller must give at least that many materials.
    if (count > 0 && array == nullptr) {
        // line is the row's own, so loading and unloading report different places though they
        // share this code.
        kq_zov_error(kq_driver_sourcename, line);
        return 0;
    }
    F(count, array);
    return 0;
}

// A single word, the result, because the function takes no argument.
constexpr const char *kq_driver_ginstallwords[] = {"int"};

} // namespace

// Weak, so the program links without the packed header, and the address is then null.
extern const uint8_t kq_driver_zhz[] __attribute__((weak));
// Passed on by address for the same reason: the value can be read only where the symbol is
// defined.
extern const int kq_driver_zhzsize __attribute__((weak));

// Keep the rows named kq_driver_threadunlock and kq_driver_threadcreate once each and spelt this
// way, because kq_driver_rows inserts the socket rows behind them; without one of them its share
// would be left out with no message. The second mask gives the arguments written back: 3 is
// arguments 0 and 1 for kq_driver_getdate, 6 is arguments 1 and 2 for kq_driver_memorycardload,
// and 4 is argument 2 for kq_driver_fileopen. The two numbers ending a kq_bind_room are argument
// positions, so they must follow any change in the operation's parameters.
const kq_tzovbinding kq_driver_binding[] = {
    kq_zov_bindwords("kq_driver_ginstall", kq_driver_ginstall, kq_driver_ginstallwords),
    kq_gdriver<kq_gdriver_stop, kq_gdriver_handle, 0, 0, __LINE__>("kq_driver_stop"),
    kq_gdriver<kq_driver_setexternplugin, kq_gdriver_handle, 0, 0, __LINE__>("kq_driver_setexternplugin"),
    kq_gdriver<kq_driver_getmachinetype>("kq_driver_getmachinetype"),
    kq_gdriver<kq_driver_getdate, 0, 3>("kq_driver_getdate"),
    kq_gdriver<kq_driver_isconsolemode>("kq_driver_isconsolemode"),
    kq_gdriver<kq_driver_screensetmode>("kq_driver_screensetmode"),
    kq_gdriver<kq_driver_screensetdefaultmode>("kq_driver_screensetdefaultmode"),
    kq_gdriver<kq_driver_screengetsizex>("kq_driver_screengetsizex"),
    kq_gdriver<kq_driver_screengetsizey>("kq_driver_screengetsizey"),
    kq_gdriver<kq_driver_readinput>("kq_driver_readinput"),
    kq_gdriver<kq_driver_screenflush2d>("kq_driver_screenflush2d"),
    kq_gdriver<kq_driver_screenflush3d>("kq_driver_screenflush3d"),
    kq_gdriver<kq_driver_getexecutablefilename>("kq_driver_getexecutablefilename"),
    kq_gdriver<kq_driver_printconsol>("kq_driver_printconsol"),
    kq_gdriver<kq_driver_inputconsol>("kq_driver_inputconsol"),
    kq_gdriver<kq_driver_messagebox>("kq_driver_messagebox"),
    kq_gdriver<kq_driver_inkey>("kq_driver_inkey"),
    kq_gdriver<kq_driver_installkeyboard>("kq_driver_installkeyboard"),
    kq_gdriver<kq_driver_uninstallkeyboard>("kq_driver_uninstallkeyboard"),
    kq_gdriver<kq_driver_getfasttimer>("kq_driver_getfasttimer"),
    kq_gdriver<kq_driver_gettimer>("kq_driver_gettimer"),
    kq_gdriver<kq_driver_sleep>("kq_driver_sleep"),
    kq_gdriver<kq_bind_int<kq_driver_memdealloc>>("kq_driver_memdealloc"),
    kq_gdriver<kq_driver_convertnametofilesystem>("kq_driver_convertnametofilesystem"),
    kq_gdriver<kq_driver_convertnamefromfilesystem>("kq_driver_convertnamefromfilesystem"),
    kq_gdriver<kq_bind_room<kq_driver_sourcename, __LINE__, kq_driver_fileread, 1, 2>>("kq_driver_fileread"),
    kq_gdriver<kq_driver_fileisasyncready>("kq_driver_fileisasyncready"),
    kq_gdriver<kq_bind_room<kq_driver_sourcename, __LINE__, kq_driver_filereadasync, 1, 2>>(
        "kq_driver_filereadasync"),
    kq_gdriver<kq_driver_fileasyncstop>("kq_driver_fileasyncstop"),
    kq_gdriver<kq_driver_filewrite>("kq_driver_filewrite"),
    kq_gdriver<kq_driver_fileseek>("kq_driver_fileseek"),
    kq_gdriver<kq_driver_filetell>("kq_driver_filetell"),
    kq_gdriver<kq_driver_fileclose>("kq_driver_fileclose"),
    kq_gdriver<kq_driver_filekill>("kq_driver_filekill"),
    kq_gdriver<kq_driver_getfirstfile>("kq_driver_getfirstfile"),
    kq_gdriver<kq_driver_getnextfile>("kq_driver_getnextfile"),
    kq_gdriver<kq_driver_closegetfile>("kq_driver_closegetfile"),
    kq_gdriver<kq_driver_getfirstdirectory>("kq_driver_getfirstdirectory"),
    kq_gdriver<kq_driver_getnextdirectory>("kq_driver_getnextdirectory"),
    kq_gdriver<kq_driver_closegetdirectory>("kq_driver_closegetdirectory"),
    kq_gdriver<kq_driver_getfirstvolume>("kq_driver_getfirstvolume"),
    kq_gdriver<kq_driver_getnextvolume>("kq_driver_getnextvolume"),
    kq_gdriver<kq_driver_closegetvolume>("kq_driver_closegetvolume"),
    kq_gdriver<kq_driver_getcurrentdirectory>("kq_driver_getcurrentdirectory"),
    kq_gdriver<kq_driver_setcurrentdirectory>("kq_driver_setcurrentdirectory"),
    kq_gdriver<kq_driver_setrootdirectory>("kq_driver_setrootdirectory"),
    kq_gdriver<kq_driver_setparentdirectory>("kq_driver_setparentdirectory"),
    kq_gdriver<kq_driver_createdirectory>("kq_driver_createdirectory"),
    kq_gdriver<kq_driver_deletedirectory>("kq_driver_deletedirectory"),
    kq_gdriver<kq_driver_setstartupdirectory>("kq_driver_setstartupdirectory"),
    kq_gdriver<kq_driver_getcurrentvolume>("kq_driver_getcurrentvolume"),
    kq_gdriver<kq_driver_setcurrentvolume>("kq_driver_setcurrentvolume"),
    kq_gdriver<kq_driver_getspecialdirectory>("kq_driver_getspecialdirectory"),
    kq_gdriver<kq_driver_memorycardload, 0, 6>("kq_driver_memorycardload"),
    kq_gdriver<kq_driver_memorycardsave>("kq_driver_memorycardsave"),
    kq_gdriver<kq_driver_closelibrary, kq_gdriver_handle, 0, 0, __LINE__>("kq_driver_closelibrary"),
    kq_gdriver<kq_driver_execute>("kq_driver_execute"),
    kq_gdriver<kq_driver_run>("kq_driver_run"),
    kq_gdriver<kq_driver_exception>("kq_driver_exception"),
    kq_gdriver<kq_driver_exit>("kq_driver_exit"),
    kq_gdriver<kq_driver_issoundenabled>("kq_driver_issoundenabled"),
    kq_gdriver<kq_driver_soundinit>("kq_driver_soundinit"),
    kq_gdriver<kq_driver_soundreset>("kq_driver_soundreset"),
    kq_gdriver<kq_driver_soundplay>("kq_driver_soundplay"),
    kq_gdriver<kq_driver_soundstop>("kq_driver_soundstop"),
    kq_gdriver<kq_driver_soundupdate>("kq_driver_soundupdate"),
    kq_gdriver<kq_driver_soundpause>("kq_driver_soundpause"),
    kq_gdriver<kq_driver_soundresume>("kq_driver_soundresume"),
    kq_gdriver<kq_driver_soundmixer>("kq_driver_soundmixer"),
    kq_gdriver<kq_driver_soundgetstate>("kq_driver_soundgetstate"),
    kq_gdriver<kq_driver_soundgetpos>("kq_driver_soundgetpos"),
    kq_gdriver<kq_driver_soundgetvolume>("kq_driver_soundgetvolume"),
    kq_gdriver<kq_driver_soundgetpitch>("kq_driver_soundgetpitch"),
    kq_gdriver<kq_driver_soundgetpanning>("kq_driver_soundgetpanning"),
    kq_gdriver<kq_driver_soundinitdoublebuffer>("kq_driver_soundinitdoublebuffer"),
    kq_gdriver<kq_driver_soundwritedoublebuffer>("kq_driver_soundwritedoublebuffer"),
    kq_gdriver<kq_driver_soundresetdoublebuffer>("kq_driver_soundresetdoublebuffer"),
    kq_gdriver<kq_driver_threadgetnbcore>("kq_driver_threadgetnbcore"),
    kq_gdriver<kq_driver_threadrelease>("kq_driver_threadrelease"),
    kq_gdriver<kq_driver_threadpause>("kq_driver_threadpause"),
    kq_gdriver<kq_driver_threadresume>("kq_driver_threadresume"),
    kq_gdriver<kq_driver_threadgetstate>("kq_driver_threadgetstate"),
    kq_gdriver<kq_driver_threadswitch>("kq_driver_threadswitch"),
    kq_gdriver<kq_driver_threadlock>("kq_driver_threadlock"),
    kq_gdriver<kq_driver_threadunlock>("kq_driver_threadunlock"),
    kq_gdriver<kq_bind_room<kq_driver_sourcename, __LINE__, kq_driver_dspfill, 0, 2>>("kq_driver_dspfill"),
    kq_gdriver<kq_bind_room<kq_driver_sourcename, __LINE__, kq_driver_dspmove, 1, 2>>("kq_driver_dspmove"),
    kq_gdriver<kq_bind_int<kq_driver_render3dinstall>>("kq_driver_render3dinstall"),
    kq_gdriver<kq_bind_int<kq_driver_render3duninstall>>("kq_driver_render3duninstall"),
    kq_gdriver<kq_bind_int<kq_driver_render3dstart>>("kq_driver_render3dstart"),
    kq_gdriver<kq_bind_int<kq_driver_render3dstop>>("kq_driver_render3dstop"),
    kq_gdriver<kq_gdriver_render3dshader>("kq_driver_render3dshader"),
    kq_gdriver<kq_bind_int<kq_driver_render3dbegin>>("kq_driver_render3dbegin"),
    kq_gdriver<kq_bind_int<kq_driver_render3dvertex>>("kq_driver_render3dvertex"),
    kq_gdriver<kq_gdriver_render3dend>("kq_driver_render3dend"),
    kq_gdriver<kq_bind_int<kq_driver_render3dclearscreen>>("kq_driver_render3dclearscreen"),
    kq_gdriver<kq_driver_render3dsetstaticcamera>("kq_driver_render3dsetstaticcamera"),
    kq_gdriver<kq_bind_int<kq_driver_render3dunloadstaticgeom>>("kq_driver_render3dunloadstaticgeom"),
    kq_gdriver<kq_bind_int<kq_driver_render3ddrawstaticgeom>>("kq_driver_render3ddrawstaticgeom"),
    kq_gdriver<kq_bind_int<kq_driver_render3dunloaddynamicgeom>>("kq_driver_render3dunloaddynamicgeom"),
    kq_gdriver<kq_bind_int<kq_driver_render3ddrawdynamicgeom>>("kq_driver_render3ddrawdynamicgeom"),
    kq_gdriver<kq_gdriver_materialarray<kq_driver_render3dloadmaterial, __LINE__>>("kq_driver_render3dloadmaterial"),
    kq_gdriver<kq_gdriver_materialarray<kq_driver_render3dunloadmaterial, __LINE__>>(
        "kq_driver_render3dunloadmaterial"),
    kq_gdriver<kq_driver_render3dgettexturesize, kq_gdriver_handle, 0, 0, __LINE__>(
        "kq_driver_render3dgettexturesize"),
    kq_gdriver<kq_bind_int<kq_driver_render3dscreencapture>, kq_gdriver_handle, 0, 0, __LINE__>(
        "kq_driver_render3dscreencapture"),
    kq_gdriver<kq_bind_int<kq_driver_render3dupdatematerial>, kq_gdriver_handle | 2u, 0, 0, __LINE__>(
        "kq_driver_render3dupdatematerial"),
    kq_gdriver<kq_bind_int<kq_driver_render3dscreentomaterial>, kq_gdriver_handle, 0, 0, __LINE__>(
        "kq_driver_render3dscreentomaterial"),
    kq_gdriver<kq_driver_extrun>("kq_driver_extrun"),
    kq_gdriver<kq_driver_extgetint>("kq_driver_extgetint"),
    kq_gdriver<kq_driver_extsetint>("kq_driver_extsetint"),
    kq_gdriver<kq_driver_extsetfloat>("kq_driver_extsetfloat"),
    kq_gdriver<kq_driver_extsetvoid>("kq_driver_extsetvoid"),
    kq_gdriver<kq_driver_getznearlimit>("kq_driver_getznearlimit"),
    kq_gdriver<kq_driver_getzfarlimit>("kq_driver_getzfarlimit"),
    kq_gdriver<kq_driver_sqrt>("kq_driver_sqrt"),
    kq_gdriver<kq_driver_extgetfloat>("kq_driver_extgetfloat"),
    kq_gdriver<kq_gdriver_start>("kq_driver_start"),
    kq_gdriver<kq_driver_getexternplugin>("kq_driver_getexternplugin"),
    kq_gdriver<kq_driver_getmachinename>("kq_driver_getmachinename"),
    kq_gdriver<kq_driver_memalloc>("kq_driver_memalloc"),
    kq_gdriver<kq_driver_memrealloc>("kq_driver_memrealloc"),
    kq_gdriver<kq_driver_fileopen, 0, 4>("kq_driver_fileopen"),
    kq_gdriver<kq_driver_openlibrary>("kq_driver_openlibrary"),
    kq_gdriver<kq_driver_getlibrary, kq_gdriver_handle, 0, 0, __LINE__>("kq_driver_getlibrary"),
    kq_gdriver<kq_driver_threadcreate>("kq_driver_threadcreate"),
    kq_gdriver<kq_driver_render3dloadstaticgeom, kq_gdriver_handle, 0, 0, __LINE__>("kq_driver_render3dloadstaticgeom"),
    kq_gdriver<kq_driver_render3dloaddynamicgeom, kq_gdriver_handle, 0, 0, __LINE__>(
        "kq_driver_render3dloaddynamicgeom"),
    kq_gdriver<kq_driver_extgetvoid>("kq_driver_extgetvoid"),
};
// The length of this table alone, used as the loop bound of the merge. Importers need the size of
// the merged list instead.
constexpr int kq_driver_nbbinding = static_cast<int>(sizeof kq_driver_binding / sizeof kq_driver_binding[0]);
// Socket rows are not part of this number: 129 rows here and 11 from the network binding make a
// merged list of 140.
static_assert(kq_driver_nbbinding == 129);

int kq_driver_ginstalldriver(kq_tzov *)
{
    return 0;
}

namespace {

// The driver's rows with the socket layer's 11 names, whose thunks live with
// the network binding, at their places in the list: the nine int results
// after the thread lock, the two connects after the thread creation. Made
// on first use, when both tables are built.
const std::vector<kq_tzovbinding> &kq_driver_rows()
{
    // A static local is initialised once, on the first call, even when threads arrive together.
    // Since the list is const afterwards, its storage does not move, and pointers taken from
    // data() stay good for as long as the list lives.
    static const std::vector<kq_tzovbinding> rows = [] {
        int nbnetwork = 0;
        // Asking for the network rows here, and not while global objects are set up, avoids
        // depending on the order in which two source files are initialised.
        const kq_tzovbinding *network = kq_network_getdriverbinding(&nbnetwork);
        // Splits the network rows by position: 0 to 8 belong to the first group and the rest to
        // the second. The network binding must keep its rows in that order.
        constexpr int nbint = 9;
        std::vector<kq_tzovbinding> out;
        // Traced with 11 network rows: kq_driver_threadunlock is row 85, so the first nine land at
        // 86 to 94 and kq_driver_dspfill moves from 86 to 95. kq_driver_threadcreate moves from
        // 125 to 134, the last two land at 135 and 136, and the list ends at row 139.
        for (int i = 0; i < kq_driver_nbbinding; i++) {
            out.push_back(kq_driver_binding[i]);
            // Made a std::string so that == compares the text and not two addresses. A row must
            // have a name, since a std::string cannot be built from null.
            const std::string name = kq_driver_binding[i].name;
            // The smaller of the two counts guards against reading past a short network table:
            // with 5 rows, all five go in here, and the second branch adds none because 5 is not
            // above 9.
            if (name == "kq_driver_threadunlock")
                out.insert(out.end(), network, network + (nbnetwork < nbint ? nbnetwork : nbint));
            else if (name == "kq_driver_threadcreate" && nbnetwork > nbint)
                out.insert(out.end(), network + nbint, network + nbnetwork);
        }
        return out;
    }();
    return rows;
}

} // namespace

// Answers an import with the merged list, so a script that imports the driver gets the socket
// functions as well. The first call may also be what builds the list.
int kq_driver_ginstall()
{
    const std::vector<kq_tzovbinding> &rows = kq_driver_rows();
    // Both the pointer and the count come from the same vector; kq_driver_nbbinding here would cut
    // off the last rows of the merged list.
    int matched = kq_bind_import("tolvenarkq.kq_driver", rows.data(), static_cast<int>(rows.size()), kq_driver_zhz,
                                 &kq_driver_zhzsize);
    // The callback's parameters are read only after the class matched, as the left test is done
    // first. Parameter 2 must then equal 1 before parameter 0 is passed on as the kq_tzov pointer.
    if (matched == 1 && kq_plugin_callbackgetintparameter(2) == 1)
        kq_driver_ginstalldriver(static_cast<kq_tzov *>(kq_plugin_callbackgetvoidparameter(0)));
    // The answer is the one of the import routine, whatever the step above did.
    return matched;
}

// Gives the merged list, not the table above, and builds it if no import has done so yet. count
// may be null, and the rows belong to the static list, so the caller must not free them.
const kq_tzovbinding *kq_driver_getbinding(int *count)
{
    const std::vector<kq_tzovbinding> &rows = kq_driver_rows();
    if (count != nullptr)
        *count = static_cast<int>(rows.size());
    return rows.data();
}
