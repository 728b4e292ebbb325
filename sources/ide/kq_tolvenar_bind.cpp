/*
 * Makes the application callable from scripts. A table pairs each script name with a plain
 * function and says which arguments are checked for null and which are written back; a parallel
 * list of declarations describes the same functions for the script header. When a script imports
 * the module, kq_tolvenar_ginstall hands the table and the packed header to kq_bind_import. Two
 * accessors expose the table and the declarations to code outside, since both sit in an unnamed
 * namespace. Table and declarations must be changed together.
 */
#include "kq_tolvenar_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_tolvenar.h"
#include "kq_tolvenarexec.h"
#include "kq_tolvenartools.h"
#include "kq_zov.h"

namespace {

// A named array and not a literal at the point of use, because C++ does not accept a string
// literal as a template argument.
constexpr char kq_tolvenar_sourcename[] = "sources/ide/kq_tolvenar_bind";

// One row: bit i of checked refuses a null argument i (reported, nothing
// called), bit i of out writes argument i back after the call.
template <auto F, unsigned checked = 0, unsigned out = 0> constexpr kq_tzovbinding kq_gtolvenar(const char *name)
{
    // __LINE__ expands on this line, so all the rows made by this helper carry the same line
    // number; the name is what tells them apart.
    return kq_bind_row<kq_tolvenar_sourcename, F, checked, out, 0, __LINE__>(name);
}

// A row whose operation's own result means nothing to a script: it gives 0.
template <auto F, unsigned checked = 0, unsigned out = 0> constexpr kq_tzovbinding kq_gtolvenarzero(const char *name)
{
    // kq_bind_int<F> stands in for F as the bound function, while the two masks are passed on
    // unchanged. runzov is bound this way with a write-back mask: the script gets 0 as the result
    // and finds the outcome in the three arguments written back.
    return kq_bind_row<kq_tolvenar_sourcename, kq_bind_int<F>, checked, out, 0, __LINE__>(name);
}

// The ginstall row is built by kq_zov_bindwords and not by the helpers above, so its words are
// given by hand. The one word agrees with the "int" that opens its declaration below.
constexpr const char *kq_tolvenar_ginstallwords[] = {"int"};
// The int, the float and the pointer a label runs with, written back.
constexpr unsigned kq_gtolvenar_registers = 0xe;

// Rows stand in the same order as the declarations further down; keep it so when adding one. A
// checked mask of 1 covers argument 0, so a script passing null to setmaintexteditor,
// setdoctexteditor or insertplugin is refused before the call. For pluginlaunch and runzov the
// mask 0xe is binary 1110: bit 0, the label, is input only, and bits 1, 2 and 3 write d, f and a
// back. Their checked mask is 0, so a null label is not stopped here.
const kq_tzovbinding kq_tolvenar_binding[] = {
    kq_zov_bindwords("kq_tolvenar_ginstall", kq_tolvenar_ginstall, kq_tolvenar_ginstallwords),
    kq_gtolvenar<kq_tolvenar_install>("kq_tolvenar_install"),
    kq_gtolvenarzero<kq_tolvenar_uninstall>("kq_tolvenar_uninstall"),
    kq_gtolvenar<kq_tolvenar_getname>("kq_tolvenar_getname"),
    kq_gtolvenar<kq_tolvenar_getversion>("kq_tolvenar_getversion"),
    kq_gtolvenar<kq_tolvenar_getstringversion>("kq_tolvenar_getstringversion"),
    kq_gtolvenar<kq_tolvenar_getstringfullversion>("kq_tolvenar_getstringfullversion"),
    kq_gtolvenar<kq_tolvenar_getstartupdirectory>("kq_tolvenar_getstartupdirectory"),
    kq_gtolvenar<kq_tolvenar_getfilebufferpointer>("kq_tolvenar_getfilebufferpointer"),
    kq_gtolvenar<kq_tolvenar_getfilebuffersize>("kq_tolvenar_getfilebuffersize"),
    kq_gtolvenar<kq_tolvenar_display>("kq_tolvenar_display"),
    kq_gtolvenar<kq_tolvenar_getmaintexteditor>("kq_tolvenar_getmaintexteditor"),
    kq_gtolvenarzero<kq_tolvenar_setmaintexteditor, 1>("kq_tolvenar_setmaintexteditor"),
    kq_gtolvenar<kq_tolvenar_getdoctexteditor>("kq_tolvenar_getdoctexteditor"),
    kq_gtolvenarzero<kq_tolvenar_setdoctexteditor, 1>("kq_tolvenar_setdoctexteditor"),
    kq_gtolvenar<kq_tolvenar_getdisplayflag>("kq_tolvenar_getdisplayflag"),
    kq_gtolvenar<kq_tolvenar_setdisplayflag>("kq_tolvenar_setdisplayflag"),
    kq_gtolvenar<kq_tolvenar_maininstall>("kq_tolvenar_maininstall"),
    kq_gtolvenarzero<kq_tolvenar_mainuninstall>("kq_tolvenar_mainuninstall"),
    kq_gtolvenar<kq_tolvenar_manage>("kq_tolvenar_manage"),
    kq_gtolvenarzero<kq_tolvenar_main>("kq_tolvenar_main"),
    kq_gtolvenar<kq_tolvenar_command>("kq_tolvenar_command"),
    kq_gtolvenarzero<kq_tolvenar_terminalcommand>("kq_tolvenar_terminalcommand"),
    kq_gtolvenarzero<kq_tolvenar_updateoption>("kq_tolvenar_updateoption"),
    kq_gtolvenarzero<kq_tolvenar_option>("kq_tolvenar_option"),
    kq_gtolvenarzero<kq_tolvenar_loadoption>("kq_tolvenar_loadoption"),
    kq_gtolvenarzero<kq_tolvenar_saveoption>("kq_tolvenar_saveoption"),
    kq_gtolvenarzero<kq_tolvenar_pluginload>("kq_tolvenar_pluginload"),
    kq_gtolvenarzero<kq_tolvenar_pluginclose>("kq_tolvenar_pluginclose"),
    kq_gtolvenar<kq_tolvenar_pluginlaunch, 0, kq_gtolvenar_registers>("kq_tolvenar_pluginlaunch"),
    kq_gtolvenarzero<kq_tolvenar_insertplugin, 1>("kq_tolvenar_insertplugin"),
    kq_gtolvenarzero<kq_tolvenar_deleteplugin>("kq_tolvenar_deleteplugin"),
    kq_gtolvenar<kq_tolvenar_getnbplugin>("kq_tolvenar_getnbplugin"),
    kq_gtolvenar<kq_tolvenar_getindexedplugin>("kq_tolvenar_getindexedplugin"),
    kq_gtolvenar<kq_tolvenar_getnamedplugin>("kq_tolvenar_getnamedplugin"),
    kq_gtolvenarzero<kq_tolvenar_installeng3d>("kq_tolvenar_installeng3d"),
    kq_gtolvenarzero<kq_tolvenar_uninstalleng3d>("kq_tolvenar_uninstalleng3d"),
    kq_gtolvenar<kq_tolvenar_loadzov>("kq_tolvenar_loadzov"),
    kq_gtolvenarzero<kq_tolvenar_runzov, 0, kq_gtolvenar_registers>("kq_tolvenar_runzov"),
    kq_gtolvenarzero<kq_tolvenar_executablecompiler>("kq_tolvenar_executablecompiler"),
    kq_gtolvenarzero<kq_tolvenar_packfile>("kq_tolvenar_packfile"),
    kq_gtolvenarzero<kq_tolvenar_cryptfile>("kq_tolvenar_cryptfile"),
    kq_gtolvenarzero<kq_tolvenar_benchmark>("kq_tolvenar_benchmark"),
    kq_gtolvenarzero<kq_tolvenar_browsehelp>("kq_tolvenar_browsehelp"),
};
// Taken from the array itself, so the count handed to the import and to kq_tolvenar_getbinding
// follows the table without being edited.
constexpr int kq_tolvenar_nbbinding = static_cast<int>(sizeof kq_tolvenar_binding / sizeof kq_tolvenar_binding[0]);
// Stops the build when a row is added or dropped without its declaration being considered. A new
// function needs a row, a declaration and both asserted numbers raised, from 44 to 45 for one
// function.
static_assert(kq_tolvenar_nbbinding == 44);

// The script header as the module's documentation writes it.
constexpr const char *kq_tolvenar_type[] = {"kq_tzov", "kq_twbtexteditor"};
// Each entry is a comma-separated line: result type, function name, then a type and a name for
// each argument, or the word nothing when there are none. "int,kq_tolvenar_install,int,mode" thus
// reads as a function giving an int and taking one int called mode. Functions that return text or
// a raw pointer are declared void. In the pluginlaunch and runzov lines the types rint, rfloat and
// rvoid stand at argument positions 1 to 3, the same ones the mask 0xe writes back.
constexpr const char *kq_tolvenar_declaration[] = {
    "int,kq_tolvenar_ginstall,nothing",
    "int,kq_tolvenar_install,int,mode",
    "int,kq_tolvenar_uninstall,nothing",
    "void,kq_tolvenar_getname,nothing",
    "int,kq_tolvenar_getversion,nothing",
    "void,kq_tolvenar_getstringversion,nothing",
    "void,kq_tolvenar_getstringfullversion,nothing",
    "void,kq_tolvenar_getstartupdirectory,nothing",
    "void,kq_tolvenar_getfilebufferpointer,nothing",
    "int,kq_tolvenar_getfilebuffersize,nothing",
    "int,kq_tolvenar_display,nothing",
    "kq_twbtexteditor,kq_tolvenar_getmaintexteditor,nothing",
    "int,kq_tolvenar_setmaintexteditor,kq_twbtexteditor,ptr_twbtexteditor",
    "kq_twbtexteditor,kq_tolvenar_getdoctexteditor,nothing",
    "int,kq_tolvenar_setdoctexteditor,kq_twbtexteditor,ptr_twbtexteditor",
    "int,kq_tolvenar_getdisplayflag,nothing",
    "int,kq_tolvenar_setdisplayflag,int,flag",
    "int,kq_tolvenar_maininstall,nothing",
    "int,kq_tolvenar_mainuninstall,nothing",
    "int,kq_tolvenar_manage,nothing",
    "int,kq_tolvenar_main,nothing",
    "int,kq_tolvenar_command,string,commandline",
    "int,kq_tolvenar_terminalcommand,string,line",
    "int,kq_tolvenar_updateoption,nothing",
    "int,kq_tolvenar_option,nothing",
    "int,kq_tolvenar_loadoption,nothing",
    "int,kq_tolvenar_saveoption,nothing",
    "int,kq_tolvenar_pluginload,nothing",
    "int,kq_tolvenar_pluginclose,nothing",
    "int,kq_tolvenar_pluginlaunch,string,label,rint,dresult,rfloat,fresult,rvoid,aresult",
    "int,kq_tolvenar_insertplugin,kq_tzov,ptr_tzov",
    "int,kq_tolvenar_deleteplugin,int,index",
    "int,kq_tolvenar_getnbplugin,nothing",
    "kq_tzov,kq_tolvenar_getindexedplugin,int,index",
    "kq_tzov,kq_tolvenar_getnamedplugin,string,name",
    "int,kq_tolvenar_installeng3d,int,flags",
    "int,kq_tolvenar_uninstalleng3d,nothing",
    "kq_tzov,kq_tolvenar_loadzov,nothing",
    "int,kq_tolvenar_runzov,string,label,rint,dresult,rfloat,fresult,rvoid,aresult",
    "int,kq_tolvenar_executablecompiler,nothing",
    "int,kq_tolvenar_packfile,nothing",
    "int,kq_tolvenar_cryptfile,nothing",
    "int,kq_tolvenar_benchmark,nothing",
    "int,kq_tolvenar_browsehelp,nothing",
};
// Compares the number of entries only: a swapped order or a misspelt name still compiles, so check
// each new line against its row by eye.
static_assert(sizeof kq_tolvenar_declaration / sizeof kq_tolvenar_declaration[0] == 44);
// Holds pointers to work on at compile time, built from the type names and declarations above; the
// two arguments between them are null because this module supplies nothing there.
constexpr kq_tbindheader kq_tolvenar_header =
    kq_bind_header(kq_tolvenar_type, nullptr, nullptr, kq_tolvenar_declaration);

} // namespace

// The packed script header the build generates from the declarations.
extern const uint8_t kq_tolvenar_zhz[] __attribute__((weak));
// Both symbols are weak, so the program links even when the generated header is absent; their
// addresses are then null.
extern const int kq_tolvenar_zhzsize __attribute__((weak));

// Reached when a script import asks for a class; the result of kq_bind_import is returned as it
// is, so the caller learns whether the name matched.
int kq_tolvenar_ginstall()
{
    // The size goes in by address, not by value: with the weak symbol undefined, reading it here
    // would go through a null address, while passing the address leaves the test to the callee.
    return kq_bind_import("tolvenarkq.kq_tolvenar", kq_tolvenar_binding, kq_tolvenar_nbbinding, kq_tolvenar_zhz,
                          &kq_tolvenar_zhzsize);
}

// count is an optional output; a caller that wants the table alone may pass null.
const kq_tzovbinding *kq_tolvenar_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_tolvenar_nbbinding;
    // Points at the constant table itself, which lasts as long as the program, so the caller must
    // not free it.
    return kq_tolvenar_binding;
}

// Gives the readable declarations, not the packed bytes that kq_tolvenar_ginstall passes on, so it
// works without the generated header being linked in.
const kq_tbindheader *kq_tolvenar_getheader()
{
    return &kq_tolvenar_header;
}
