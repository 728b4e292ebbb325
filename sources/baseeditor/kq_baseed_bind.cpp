/*
 * Exposes the level editor's operations to scripts as a table of rows, each pairing a script name
 * with a C++ function and with the argument checks made before the call. Small row templates build
 * the entries, and thin wrappers adapt functions whose parameters differ from what a script
 * passes. A parallel list of text declarations, held to the same length at compile time, describes
 * the same operations for the script header. kq_baseed_ginstall hands the table and the packed
 * header to the importer, and the getters at the end lend the same static data to other C++ code.
 * Static initialisation also registers the project's Export and Import menu entries.
 */
#include "kq_baseed_bind.h"

#include <cstdint>

#include "kq_baseed.h"
#include "kq_baseedasset.h"
#include "kq_baseedbasic.h"
#include "kq_baseedbuild.h"
#include "kq_baseedlevelasset.h"
#include "kq_baseedleveltext.h"
#include "kq_baseedprojectfield.h"
#include "kq_baseedproject.h"
#include "kq_baseedoptimize.h"
#include "kq_baseedprojectfile.h"
#include "kq_baseedtexture.h"
#include "kq_bindrow.h"
#include "kq_tolvenar.h"
#include "kq_zov.h"

namespace {

// This has to be a named array with static storage: the row templates take it as a template
// argument, and the language does not accept a string literal in that place. The same name goes
// with the line number when kq_gbaseed_basicsetobject reports an error, so it should follow the
// file if the file is moved or renamed.
constexpr char kq_baseed_sourcename[] = "sources/baseeditor/kq_baseed_bind";

// The base it is given is not used.
int kq_gbaseed_closeproject(kq_tbase *)
{
    // The script declaration of kq_baseed_closeproject has a kq_tbase argument while the C++
    // function takes none. The wrapper exists so that the row's function has the parameter the
    // script passes. Its row is a kq_gbaseedzero one, so the int returned here is not what the
    // script sees.
    return kq_baseed_closeproject();
}

// A row that gives the operation's result; bit i of checked refuses a null
// argument i, reported with the row's line, nothing called.
template <auto F, unsigned checked = 0, int line = 0> constexpr kq_tzovbinding kq_gbaseed(const char *name)
{
    // The line has to come in as a template argument written at the row, because __LINE__ used in
    // here would give this line for all the rows. The rows that set checked also pass __LINE__,
    // and those without a check leave both at 0. For example, kq_gbaseed<kq_baseed_loadscn3d, 1,
    // __LINE__> sets bit 0, so a null scene is refused before kq_baseed_loadscn3d runs, while
    // kq_baseed_loadbase has no bit set and receives a null level as it is.
    return kq_bind_row<kq_baseed_sourcename, F, checked, 0, 0, line>(name);
}

// A row of a tool or a change: the script gets 0. A tool given no level,
// scene or world is refused.
template <auto F, unsigned checked = 0, int line = 0> constexpr kq_tzovbinding kq_gbaseedzero(const char *name)
{
    // Wrapping F in kq_bind_int lets one helper serve functions that return nothing, such as
    // kq_gbaseed_exportlevel, and functions that return an int, such as kq_gbaseed_closeproject.
    // The check bits work as in kq_gbaseed. With checked at 3, binary 11, arguments 0 and 1 are
    // both tested, which is how kq_baseed_importassetfromscn3d refuses a null level as well as a
    // null scene. With checked at 1 only the first argument is tested, so a null in a later
    // argument still reaches the function.
    return kq_bind_row<kq_baseed_sourcename, kq_bind_int<F>, checked, 0, 0, line>(name);
}

// Used by the first row of the table alone, which is built with kq_zov_bindwords and not with the
// row templates. The single word matches kq_baseed_ginstall as it is defined below: an int result
// and no argument. Should that signature change, this list has to change with it.
constexpr const char *kq_baseed_ginstallwords[] = {"int"};

// The script passes the type as an int; negative ones fall outside the
// table as large ones do.
int kq_gbaseed_getindexedrendername(int type, char *name)
{
    // The cast turns a negative index into a very large one: -1 becomes 4294967295. A single upper
    // bound test in the lookup is then enough to reject both ends of the range. The name pointer
    // is passed on untouched, and the row sets no check bit for it.
    return kq_baseed_getindexedrendername(static_cast<uint32_t>(type), name);
}
// The short name twin of kq_gbaseed_getindexedrendername. Both are bound through kq_gbaseedzero,
// so the answer reaches the script through the name argument and not through the result, and the
// header declares their result as nothing.
int kq_gbaseed_getindexedrendershortname(int type, char *name)
{
    // The same conversion as for the full name: -2 arrives as 4294967294, beyond the end of the
    // table. Keep the two wrappers alike, so that a script can walk both lists with the same index
    // and meet the same end.
    return kq_baseed_getindexedrendershortname(static_cast<uint32_t>(type), name);
}

// A row whose references (bits of out) are read before the call and
// written back after it: an index outside the list hands them back as the
// script gave them.
template <auto F, unsigned out> constexpr kq_tzovbinding kq_gbaseedout(const char *name)
{
    // Bit i of out marks argument i as a reference, counted from 0 as in checked. Both rows built
    // here use 0x6, binary 110: argument 0 is the plain index, and arguments 1 and 2 are written
    // back, which are column and line for kq_baseed_basicgetpos, size and bytes for
    // kq_baseed_basicgetobject. The bits have to agree with the words that start with r in the
    // declaration. __LINE__ stands in the template itself, so the two rows share this line number
    // and not their own. No null check is set, since checked is 0.
    return kq_bind_row<kq_baseed_sourcename, F, 0, out, 0, __LINE__>(name);
}

// The entry would own bytes that are not there: null bytes with a size,
// a negative size, or fewer bytes in the script's block than the size.
int kq_gbaseed_basicsetobject(int n, int size, void *bytes)
{
    // The order of the tests matters. A negative size is caught first, so kq_bind_holds is not
    // asked about one. With size 16 and null bytes the second test refuses. With size 16 and a
    // script block of 10 bytes the first two tests pass and kq_bind_holds refuses. Size 0 with
    // null bytes also passes the first two tests, so kq_bind_holds alone decides about it.
    if (size < 0 || (size > 0 && bytes == nullptr) || !kq_bind_holds(bytes, size, 1)) {
        // The size and the bytes depend on each other, which the check bits of a row cannot
        // express, as they only test single arguments for null. The refusal is therefore reported
        // by hand, in the same terms as a row's: the source name and a line, here that of this
        // call.
        kq_zov_error(kq_baseed_sourcename, __LINE__);
        // Returning before the call leaves the entry as it was: neither its size nor its bytes
        // have been touched. The row goes through kq_gbaseedzero, so a script cannot tell a
        // refusal from a success by the result, and the reported error is the only sign.
        return 0;
    }
    // Only size and bytes are judged above. The index n goes on as the script gave it, so its
    // range is a matter for kq_baseed_basicsetobject.
    return kq_baseed_basicsetobject(n, size, bytes);
}

// The project field's text and the level text work on the level open in
// the editor.
void kq_gbaseed_exportprojectfield()
{
    // The level is asked for at each call and not kept, so the export follows the editor when
    // another level is opened or set. The script row takes no argument, which leaves no argument
    // for a check bit to test, and the pointer is passed on exactly as kq_baseed_getptrbase gives
    // it.
    kq_baseed_exportprojectfield(kq_baseed_getptrbase());
}
// Reached in two ways, from the script row kq_baseed_importprojectfield and from the Import menu
// entry through kq_baseed_importmenu. A change made here alters both.
void kq_gbaseed_importprojectfield()
{
    // Uses the same source for the level as the export does, so an export followed by an import
    // works on one and the same level as long as the editor's level has not been changed in
    // between.
    kq_baseed_importprojectfield(kq_baseed_getptrbase());
}
// The script calls this as kq_baseed_exportlevel. The table keeps the script name free of the
// wrapper's different prefix, so a search for the script name finds the row, and the row leads to
// this wrapper.
void kq_gbaseed_exportlevel()
{
    // The editor's level goes on without a test here. The C++ function takes a level, and the
    // wrapper exists to supply it, since the script declaration has no argument.
    kq_baseed_exportlevel(kq_baseed_getptrbase());
}
// The level text counterpart of kq_gbaseed_importprojectfield. It is also the second step of the
// Import menu entry, where it runs after the project field has been read.
void kq_gbaseed_importlevel()
{
    // The pointer is fetched afresh here even when kq_baseed_importmenu has just run the project
    // field import, so the level text goes to the level that is open after that first step and not
    // to one remembered from before it.
    kq_baseed_importlevel(kq_baseed_getptrbase());
}

// "Project" / "Export" and "Import" (the question is the menu's): the
// project field's text, then the level's.
int kq_baseed_exportmenu()
{
    // The wrappers are used instead of the functions behind them, so the menu entry and the two
    // script operations go through the same code and pick the level in the same way.
    kq_gbaseed_exportprojectfield();
    // Runs whatever became of the project field export. The wrappers return nothing, so the first
    // step cannot stop the second.
    kq_gbaseed_exportlevel();
    // The result is fixed and carries no news of the two exports. The int is there because the
    // handler is given to kq_tolvenar_lendmenu as a function returning one.
    return 0;
}
// Handler of the Import entry and mirror of kq_baseed_exportmenu: the same two texts in the same
// order. It asks nothing of the user itself, so calling it directly from other code would import
// at once.
int kq_baseed_importmenu()
{
    // The project field comes first, in the order the export uses. Keep the two handlers in step
    // if a third text is ever added.
    kq_gbaseed_importprojectfield();
    // As in the export, this step does not depend on the outcome of the one before it, so a
    // project field that could not be read does not keep the level text from being tried.
    kq_gbaseed_importlevel();
    // 0 in each case, as in the export handler, because neither import hands back a result that
    // could be passed on.
    return 0;
}
// The variable exists only for its initialiser, and nothing reads it, hence maybe_unused. The
// comma operator runs the two registrations from left to right, drops their results and leaves
// true as the value. It happens during static initialisation, and the order among source files is
// not fixed by the language, so kq_tolvenar_lendmenu must be able to work before the objects of
// other files have been set up. If this definition were removed as unused, both menu entries would
// vanish without a build error.
[[maybe_unused]] const bool kq_baseed_projecttextlent =
    (kq_tolvenar_lendmenu("Project", "Export", kq_baseed_exportmenu),
     kq_tolvenar_lendmenu("Project", "Import", kq_baseed_importmenu), true);

// Choose the helper by what the script gets back: kq_gbaseed for a result, kq_gbaseedzero for 0,
// kq_gbaseedout for references. kq_baseed_getcursorpos needs kq_bind_outrow directly, with 0x7 for
// its three references x, y and z. A row for a function that cannot do without its level, scene or
// world adds 1 and __LINE__; leaving them off means null is passed on, as the display rows intend.
// The quoted name is what scripts use, and it may differ from the function, as with
// kq_gbaseed_closeproject. A new row also needs a declaration at the same position and a higher
// count below.
const kq_tzovbinding kq_baseed_binding[] = {
    kq_zov_bindwords("kq_baseed_ginstall", kq_baseed_ginstall, kq_baseed_ginstallwords),
    kq_gbaseedzero<kq_baseed_install>("kq_baseed_install"),
    kq_gbaseedzero<kq_baseed_uninstall>("kq_baseed_uninstall"),
    kq_gbaseedzero<kq_baseed_exit>("kq_baseed_exit"),
    // The level as a whole: those that make, load, close or sort a level
    // take none; those that work on one refuse null.
    kq_gbaseed<kq_baseed_newbase>("kq_baseed_newbase"),
    kq_gbaseed<kq_baseed_loadbase>("kq_baseed_loadbase"),
    kq_gbaseed<kq_baseed_safeloadbase>("kq_baseed_safeloadbase"),
    kq_gbaseedzero<kq_baseed_setbasename, 1, __LINE__>("kq_baseed_setbasename"),
    kq_gbaseedzero<kq_baseed_savebase, 1, __LINE__>("kq_baseed_savebase"),
    kq_gbaseedzero<kq_baseed_saveasbase, 1, __LINE__>("kq_baseed_saveasbase"),
    kq_gbaseedzero<kq_baseed_mergebase, 1, __LINE__>("kq_baseed_mergebase"),
    kq_gbaseedzero<kq_baseed_closebase>("kq_baseed_closebase"),
    kq_gbaseedzero<kq_baseed_update>("kq_baseed_update"),
    kq_gbaseedzero<kq_baseed_editbasefield, 1, __LINE__>("kq_baseed_editbasefield"),
    kq_gbaseedzero<kq_baseed_insertworld3d, 1, __LINE__>("kq_baseed_insertworld3d"),
    // The editor's scene may be none: null is passed on.
    kq_gbaseedzero<kq_baseed_setptrscn3d>("kq_baseed_setptrscn3d"),
    kq_gbaseed<kq_baseed_isselected>("kq_baseed_isselected"),
    kq_gbaseed<kq_baseed_getcurrentselected>("kq_baseed_getcurrentselected"),
    kq_gbaseed<kq_baseed_getnbselected>("kq_baseed_getnbselected"),
    kq_gbaseed<kq_baseed_getindexedselected>("kq_baseed_getindexedselected"),
    kq_gbaseed<kq_baseed_getnballselected>("kq_baseed_getnballselected"),
    kq_gbaseed<kq_baseed_getallselectedindex>("kq_baseed_getallselectedindex"),
    kq_gbaseed<kq_baseed_getallselectedtype>("kq_baseed_getallselectedtype"),
    kq_gbaseedzero<kq_baseed_selectone>("kq_baseed_selectone"),
    kq_gbaseedzero<kq_baseed_unselect>("kq_baseed_unselect"),
    kq_gbaseedzero<kq_baseed_selectmore>("kq_baseed_selectmore"),
    kq_gbaseedzero<kq_baseed_selectinvert>("kq_baseed_selectinvert"),
    kq_gbaseedzero<kq_baseed_selectnone>("kq_baseed_selectnone"),
    kq_gbaseedzero<kq_baseed_selectall>("kq_baseed_selectall"),
    kq_gbaseedzero<kq_baseed_selectinvertall>("kq_baseed_selectinvertall"),
    kq_gbaseedzero<kq_baseed_updateselection>("kq_baseed_updateselection"),
    kq_gbaseedzero<kq_baseed_scn3dobj3dselectvisible, 1, __LINE__>("kq_baseed_scn3dobj3dselectvisible"),
    kq_gbaseedzero<kq_baseed_scn3dobj3dselecthidden, 1, __LINE__>("kq_baseed_scn3dobj3dselecthidden"),
    kq_gbaseedzero<kq_gbaseed_getindexedrendershortname>("kq_baseed_getindexedrendershortname"),
    kq_gbaseedzero<kq_gbaseed_getindexedrendername>("kq_baseed_getindexedrendername"),
    kq_gbaseed<kq_baseed_getrendershortnameindex>("kq_baseed_getrendershortnameindex"),
    kq_gbaseed<kq_baseed_selectshortnamedrender>("kq_baseed_selectshortnamedrender"),
    kq_gbaseed<kq_baseed_getrendernameindex>("kq_baseed_getrendernameindex"),
    kq_gbaseed<kq_baseed_selectnamedrender>("kq_baseed_selectnamedrender"),
    kq_gbaseedzero<kq_baseed_deleteactor, 1, __LINE__>("kq_baseed_deleteactor"),
    kq_gbaseedzero<kq_baseed_actorselectcurrent, 1, __LINE__>("kq_baseed_actorselectcurrent"),
    kq_gbaseedzero<kq_baseed_actorselectmore, 1, __LINE__>("kq_baseed_actorselectmore"),
    kq_gbaseedzero<kq_baseed_deletelight, 1, __LINE__>("kq_baseed_deletelight"),
    kq_gbaseedzero<kq_baseed_lightselectcurrent, 1, __LINE__>("kq_baseed_lightselectcurrent"),
    kq_gbaseedzero<kq_baseed_lightselectmore, 1, __LINE__>("kq_baseed_lightselectmore"),
    kq_gbaseedzero<kq_baseed_convertworld3dtoscn3d, 1, __LINE__>("kq_baseed_convertworld3dtoscn3d"),
    kq_gbaseed<kq_baseed_buildworld3d, 1, __LINE__>("kq_baseed_buildworld3d"),
    kq_gbaseedzero<kq_baseed_scn3dobj3dselectcurrent, 1, __LINE__>("kq_baseed_scn3dobj3dselectcurrent"),
    kq_gbaseedzero<kq_baseed_scn3dobj3dselect, 1, __LINE__>("kq_baseed_scn3dobj3dselect"),
    kq_gbaseedzero<kq_baseed_scn3dobj3dselecthierarchy, 1, __LINE__>("kq_baseed_scn3dobj3dselecthierarchy"),
    kq_gbaseedzero<kq_baseed_scn3dobj3dunselecthierarchy, 1, __LINE__>("kq_baseed_scn3dobj3dunselecthierarchy"),
    kq_gbaseedzero<kq_baseed_scn3dobj3drotate, 1, __LINE__>("kq_baseed_scn3dobj3drotate"),
    kq_gbaseedzero<kq_baseed_scn3dobj3doptimize, 1, __LINE__>("kq_baseed_scn3dobj3doptimize"),
    kq_gbaseedzero<kq_baseed_scn3dobj3ddelete, 1, __LINE__>("kq_baseed_scn3dobj3ddelete"),
    kq_gbaseedzero<kq_baseed_scn3dobj3dcopy, 1, __LINE__>("kq_baseed_scn3dobj3dcopy"),
    kq_gbaseedzero<kq_baseed_scn3dobj3dlink, 1, __LINE__>("kq_baseed_scn3dobj3dlink"),
    kq_gbaseedzero<kq_baseed_scn3dobj3dproperty, 1, __LINE__>("kq_baseed_scn3dobj3dproperty"),
    // The project's script classes: the setters, the management and the
    // build give 0.
    kq_gbaseed<kq_baseed_getnbbasic>("kq_baseed_getnbbasic"),
    kq_gbaseed<kq_baseed_getindexedbasic>("kq_baseed_getindexedbasic"),
    kq_gbaseed<kq_baseed_getnamedbasic>("kq_baseed_getnamedbasic"),
    kq_gbaseedzero<kq_baseed_setindexedbasic>("kq_baseed_setindexedbasic"),
    kq_gbaseedzero<kq_baseed_basicsetflagcompile>("kq_baseed_basicsetflagcompile"),
    kq_gbaseedzero<kq_baseed_basicresetflagcompile>("kq_baseed_basicresetflagcompile"),
    kq_gbaseed<kq_baseed_basicgetflagcompile>("kq_baseed_basicgetflagcompile"),
    kq_gbaseedzero<kq_baseed_basicsetflagrecompile>("kq_baseed_basicsetflagrecompile"),
    kq_gbaseedzero<kq_baseed_basicresetflagrecompile>("kq_baseed_basicresetflagrecompile"),
    kq_gbaseed<kq_baseed_basicgetflagrecompile>("kq_baseed_basicgetflagrecompile"),
    kq_gbaseedzero<kq_baseed_basicsetflagautosave>("kq_baseed_basicsetflagautosave"),
    kq_gbaseedzero<kq_baseed_basicresetflagautosave>("kq_baseed_basicresetflagautosave"),
    kq_gbaseed<kq_baseed_basicgetflagautosave>("kq_baseed_basicgetflagautosave"),
    kq_gbaseedzero<kq_baseed_basicsetflagprecompiledheader>("kq_baseed_basicsetflagprecompiledheader"),
    kq_gbaseed<kq_baseed_basicgetflagprecompiledheader>("kq_baseed_basicgetflagprecompiledheader"),
    kq_gbaseed<kq_baseed_basicgetlevel>("kq_baseed_basicgetlevel"),
    kq_gbaseedzero<kq_baseed_basicsetlevel>("kq_baseed_basicsetlevel"),
    kq_gbaseed<kq_baseed_basicgetzoxname>("kq_baseed_basicgetzoxname"),
    kq_gbaseedzero<kq_baseed_basicsetzoxname>("kq_baseed_basicsetzoxname"),
    kq_gbaseed<kq_baseed_basicgetlocation>("kq_baseed_basicgetlocation"),
    kq_gbaseedzero<kq_baseed_basicsetlocation>("kq_baseed_basicsetlocation"),
    kq_gbaseedout<kq_baseed_basicgetpos, 0x6>("kq_baseed_basicgetpos"),
    kq_gbaseedzero<kq_baseed_basicsetpos>("kq_baseed_basicsetpos"),
    kq_gbaseedout<kq_baseed_basicgetobject, 0x6>("kq_baseed_basicgetobject"),
    kq_gbaseedzero<kq_gbaseed_basicsetobject>("kq_baseed_basicsetobject"),
    kq_gbaseedzero<kq_baseed_basicfreeobject>("kq_baseed_basicfreeobject"),
    kq_gbaseed<kq_baseed_getprojectfilename>("kq_baseed_getprojectfilename"),
    kq_gbaseed<kq_baseed_projectgetfield>("kq_baseed_projectgetfield"),
    kq_gbaseedzero<kq_baseed_projectsetfield, 1, __LINE__>("kq_baseed_projectsetfield"),
    kq_gbaseed<kq_baseed_projectgetworkingdirectory>("kq_baseed_projectgetworkingdirectory"),
    kq_gbaseedzero<kq_baseed_projectsetworkingdirectory>("kq_baseed_projectsetworkingdirectory"),
    kq_gbaseedzero<kq_baseed_projectselectworkingdirectory>("kq_baseed_projectselectworkingdirectory"),
    kq_gbaseedzero<kq_baseed_projectgotoworkingdirectory>("kq_baseed_projectgotoworkingdirectory"),
    kq_gbaseedzero<kq_baseed_insertbasic>("kq_baseed_insertbasic"),
    kq_gbaseedzero<kq_baseed_newbasic>("kq_baseed_newbasic"),
    kq_gbaseedzero<kq_baseed_deletebasic>("kq_baseed_deletebasic"),
    kq_gbaseedzero<kq_baseed_replacebasic>("kq_baseed_replacebasic"),
    kq_gbaseedzero<kq_baseed_editbasic>("kq_baseed_editbasic"),
    kq_gbaseedzero<kq_baseed_basicproperty>("kq_baseed_basicproperty"),
    kq_gbaseedzero<kq_baseed_basicexport>("kq_baseed_basicexport"),
    kq_gbaseedzero<kq_baseed_basicexportall>("kq_baseed_basicexportall"),
    kq_gbaseedzero<kq_baseed_basicimport>("kq_baseed_basicimport"),
    kq_gbaseedzero<kq_baseed_basicimportall>("kq_baseed_basicimportall"),
    // The script's text arrives as a copy, "" for null: no password window.
    kq_gbaseedzero<kq_baseed_basicsetpassword>("kq_baseed_basicsetpassword"),
    kq_gbaseedzero<kq_baseed_basicencryptall>("kq_baseed_basicencryptall"),
    kq_gbaseedzero<kq_baseed_basicdecryptall>("kq_baseed_basicdecryptall"),
    // A build without a level builds the classes of every level.
    kq_gbaseedzero<kq_baseed_compilebasic>("kq_baseed_compilebasic"),
    kq_gbaseedzero<kq_baseed_recompileallbasic>("kq_baseed_recompileallbasic"),
    kq_gbaseedzero<kq_baseed_insertzoz, 1, __LINE__>("kq_baseed_insertzoz"),
    // The 3D view: its state, brackets, frame and presets. A level, world
    // or base given as null is passed on; the view draws without it.
    kq_gbaseed<kq_baseed_getbasefilename>("kq_baseed_getbasefilename"),
    kq_bind_outrow<kq_baseed_sourcename, kq_bind_int<kq_baseed_getcursorpos>, 0, 0x7, 0x7>("kq_baseed_getcursorpos"),
    kq_gbaseedzero<kq_baseed_setcursorpos>("kq_baseed_setcursorpos"),
    kq_gbaseedzero<kq_baseed_seteditmode>("kq_baseed_seteditmode"),
    kq_gbaseed<kq_baseed_geteditmode>("kq_baseed_geteditmode"),
    kq_gbaseed<kq_baseed_getptrscn3d>("kq_baseed_getptrscn3d"),
    kq_gbaseed<kq_baseed_getptrworld3d>("kq_baseed_getptrworld3d"),
    kq_gbaseedzero<kq_baseed_setptrworld3d>("kq_baseed_setptrworld3d"),
    kq_gbaseed<kq_baseed_getptrbase>("kq_baseed_getptrbase"),
    kq_gbaseedzero<kq_baseed_setptrbase>("kq_baseed_setptrbase"),
    kq_gbaseed<kq_baseed_gethelpermodel>("kq_baseed_gethelpermodel"),
    kq_gbaseedzero<kq_baseed_sethelpermodel, 1, __LINE__>("kq_baseed_sethelpermodel"),
    kq_gbaseedzero<kq_baseed_installdisplay>("kq_baseed_installdisplay"),
    kq_gbaseedzero<kq_baseed_display>("kq_baseed_display"),
    kq_gbaseedzero<kq_baseed_uninstalldisplay>("kq_baseed_uninstalldisplay"),
    kq_gbaseedzero<kq_baseed_resetview>("kq_baseed_resetview"),
    kq_gbaseedzero<kq_baseed_setfrontview>("kq_baseed_setfrontview"),
    kq_gbaseedzero<kq_baseed_setleftview>("kq_baseed_setleftview"),
    kq_gbaseedzero<kq_baseed_settopview>("kq_baseed_settopview"),
    kq_gbaseedzero<kq_baseed_scn3dprintstatus, 1, __LINE__>("kq_baseed_scn3dprintstatus"),
    // The project field's defaults, editor, help, tools and text, and the
    // level text: no argument, 0.
    kq_gbaseedzero<kq_baseed_projectupdate>("kq_baseed_projectupdate"),
    kq_gbaseedzero<kq_baseed_projecteditfield>("kq_baseed_projecteditfield"),
    kq_gbaseedzero<kq_baseed_projectfieldassethelp>("kq_baseed_projectfieldassethelp"),
    kq_gbaseedzero<kq_baseed_projectlaunchtool>("kq_baseed_projectlaunchtool"),
    kq_gbaseedzero<kq_gbaseed_exportprojectfield>("kq_baseed_exportprojectfield"),
    kq_gbaseedzero<kq_gbaseed_importprojectfield>("kq_baseed_importprojectfield"),
    kq_gbaseedzero<kq_gbaseed_exportlevel>("kq_baseed_exportlevel"),
    kq_gbaseedzero<kq_gbaseed_importlevel>("kq_baseed_importlevel"),
    // The project file and its dialogs; a null level is none.
    kq_gbaseedzero<kq_baseed_saveproject>("kq_baseed_saveproject"),
    kq_gbaseedzero<kq_baseed_saveasprojectfile>("kq_baseed_saveasprojectfile"),
    kq_gbaseedzero<kq_baseed_saveprojectfile>("kq_baseed_saveprojectfile"),
    kq_gbaseed<kq_baseed_loadproject>("kq_baseed_loadproject"),
    kq_gbaseed<kq_baseed_loadprojectfile>("kq_baseed_loadprojectfile"),
    kq_gbaseedzero<kq_gbaseed_closeproject>("kq_baseed_closeproject"),
    kq_gbaseedzero<kq_baseed_freeproject>("kq_baseed_freeproject"),
    // The scene and the world edited alone, their files: a load needs the
    // one it replaces.
    kq_gbaseed<kq_baseed_loadscn3d, 1, __LINE__>("kq_baseed_loadscn3d"),
    kq_gbaseedzero<kq_baseed_mergescn3d, 1, __LINE__>("kq_baseed_mergescn3d"),
    kq_gbaseedzero<kq_baseed_saveasscn3d, 1, __LINE__>("kq_baseed_saveasscn3d"),
    kq_gbaseedzero<kq_baseed_savescn3d, 1, __LINE__>("kq_baseed_savescn3d"),
    kq_gbaseedzero<kq_baseed_closescn3d, 1, __LINE__>("kq_baseed_closescn3d"),
    kq_gbaseed<kq_baseed_loadworld3d, 1, __LINE__>("kq_baseed_loadworld3d"),
    kq_gbaseedzero<kq_baseed_saveasworld3d, 1, __LINE__>("kq_baseed_saveasworld3d"),
    kq_gbaseedzero<kq_baseed_saveworld3d, 1, __LINE__>("kq_baseed_saveworld3d"),
    kq_gbaseedzero<kq_baseed_closeworld3d, 1, __LINE__>("kq_baseed_closeworld3d"),
    kq_gbaseedzero<kq_baseed_mergeworld3duserdata, 1, __LINE__>("kq_baseed_mergeworld3duserdata"),
    kq_gbaseedzero<kq_baseed_loadhelpermodel>("kq_baseed_loadhelpermodel"),
    kq_gbaseedzero<kq_baseed_setbasefilename>("kq_baseed_setbasefilename"),
    // The scene tools: none without their scene, world or level.
    kq_gbaseedzero<kq_baseed_scn3dtexturereplace, 1, __LINE__>("kq_baseed_scn3dtexturereplace"),
    kq_gbaseedzero<kq_baseed_scn3dtexturedelete, 1, __LINE__>("kq_baseed_scn3dtexturedelete"),
    kq_gbaseedzero<kq_baseed_scn3dtextureinsert, 1, __LINE__>("kq_baseed_scn3dtextureinsert"),
    kq_gbaseedzero<kq_baseed_scn3dtextureproperty, 1, __LINE__>("kq_baseed_scn3dtextureproperty"),
    kq_gbaseedzero<kq_baseed_scn3dobj3dcreatesphere, 1, __LINE__>("kq_baseed_scn3dobj3dcreatesphere"),
    kq_gbaseedzero<kq_baseed_scn3dobj3dcreatebox, 1, __LINE__>("kq_baseed_scn3dobj3dcreatebox"),
    kq_gbaseedzero<kq_baseed_scn3dgenerategeom, 1, __LINE__>("kq_baseed_scn3dgenerategeom"),
    kq_gbaseedzero<kq_baseed_generateworld3dgeom, 1, __LINE__>("kq_baseed_generateworld3dgeom"),
    kq_gbaseedzero<kq_baseed_scn3dngonify, 1, __LINE__>("kq_baseed_scn3dngonify"),
    kq_gbaseedzero<kq_baseed_scn3dtrianglify, 1, __LINE__>("kq_baseed_scn3dtrianglify"),
    kq_gbaseedzero<kq_baseed_scn3dweld, 1, __LINE__>("kq_baseed_scn3dweld"),
    kq_gbaseedzero<kq_baseed_scn3dscale, 1, __LINE__>("kq_baseed_scn3dscale"),
    kq_gbaseedzero<kq_baseed_scn3doptimizeface, 1, __LINE__>("kq_baseed_scn3doptimizeface"),
    kq_gbaseedzero<kq_baseed_scn3dinsertoctree, 1, __LINE__>("kq_baseed_scn3dinsertoctree"),
    kq_gbaseedzero<kq_baseed_scn3ddeleteoctree, 1, __LINE__>("kq_baseed_scn3ddeleteoctree"),
    kq_gbaseedzero<kq_baseed_scn3dclearlight, 1, __LINE__>("kq_baseed_scn3dclearlight"),
    kq_gbaseedzero<kq_baseed_scn3dsmoothlight, 1, __LINE__>("kq_baseed_scn3dsmoothlight"),
    kq_gbaseedzero<kq_baseed_scn3daddomni, 1, __LINE__>("kq_baseed_scn3daddomni"),
    kq_gbaseedzero<kq_baseed_scn3dmulambient, 1, __LINE__>("kq_baseed_scn3dmulambient"),
    kq_gbaseedzero<kq_baseed_scn3daddambient, 1, __LINE__>("kq_baseed_scn3daddambient"),
    kq_gbaseedzero<kq_baseed_scn3dinsertanim, 1, __LINE__>("kq_baseed_scn3dinsertanim"),
    kq_gbaseedzero<kq_baseed_scn3dkillframe, 1, __LINE__>("kq_baseed_scn3dkillframe"),
    kq_gbaseedzero<kq_baseed_scn3ddeletecamera, 1, __LINE__>("kq_baseed_scn3ddeletecamera"),
    kq_gbaseedzero<kq_baseed_scn3dinsertcamera, 1, __LINE__>("kq_baseed_scn3dinsertcamera"),
    kq_gbaseedzero<kq_baseed_scn3dsetname, 1, __LINE__>("kq_baseed_scn3dsetname"),
    kq_gbaseedzero<kq_baseed_updatecamera, 1, __LINE__>("kq_baseed_updatecamera"),
    // The test viewers.
    kq_gbaseedzero<kq_baseed_testscn3d, 1, __LINE__>("kq_baseed_testscn3d"),
    kq_gbaseedzero<kq_baseed_testworld3d, 1, __LINE__>("kq_baseed_testworld3d"),
    // The frame renderer and the camera recorder.
    kq_gbaseedzero<kq_baseed_scn3drender, 1, __LINE__>("kq_baseed_scn3drender"),
    kq_gbaseedzero<kq_baseed_scn3drecordcamera, 1, __LINE__>("kq_baseed_scn3drecordcamera"),
    // Paths, event boxes, lights, shadows and bundles: a null level is refused.
    kq_gbaseedzero<kq_baseed_pathdelete, 1, __LINE__>("kq_baseed_pathdelete"),
    kq_gbaseedzero<kq_baseed_pathcopy, 1, __LINE__>("kq_baseed_pathcopy"),
    kq_gbaseedzero<kq_baseed_pathload, 1, __LINE__>("kq_baseed_pathload"),
    kq_gbaseedzero<kq_baseed_pathsave, 1, __LINE__>("kq_baseed_pathsave"),
    kq_gbaseedzero<kq_baseed_pathtessellate, 1, __LINE__>("kq_baseed_pathtessellate"),
    kq_gbaseedzero<kq_baseed_pathdeletekey, 1, __LINE__>("kq_baseed_pathdeletekey"),
    kq_gbaseedzero<kq_baseed_eventboxdelete, 1, __LINE__>("kq_baseed_eventboxdelete"),
    kq_gbaseedzero<kq_baseed_eventboxload, 1, __LINE__>("kq_baseed_eventboxload"),
    kq_gbaseedzero<kq_baseed_eventboxsave, 1, __LINE__>("kq_baseed_eventboxsave"),
    kq_gbaseedzero<kq_baseed_loadlight, 1, __LINE__>("kq_baseed_loadlight"),
    kq_gbaseedzero<kq_baseed_savelight, 1, __LINE__>("kq_baseed_savelight"),
    kq_gbaseedzero<kq_baseed_scalelight, 1, __LINE__>("kq_baseed_scalelight"),
    kq_gbaseedzero<kq_baseed_deleteshadow, 1, __LINE__>("kq_baseed_deleteshadow"),
    kq_gbaseedzero<kq_baseed_eventboxproperty, 1, __LINE__>("kq_baseed_eventboxproperty"),
    kq_gbaseedzero<kq_baseed_eventboxinsert, 1, __LINE__>("kq_baseed_eventboxinsert"),
    kq_gbaseedzero<kq_baseed_eventboxcopy, 1, __LINE__>("kq_baseed_eventboxcopy"),
    kq_gbaseedzero<kq_baseed_lightproperty, 1, __LINE__>("kq_baseed_lightproperty"),
    kq_gbaseedzero<kq_baseed_insertlight, 1, __LINE__>("kq_baseed_insertlight"),
    kq_gbaseedzero<kq_baseed_copylight, 1, __LINE__>("kq_baseed_copylight"),
    kq_gbaseedzero<kq_baseed_shadowproperty, 1, __LINE__>("kq_baseed_shadowproperty"),
    kq_gbaseedzero<kq_baseed_insertshadow, 1, __LINE__>("kq_baseed_insertshadow"),
    kq_gbaseedzero<kq_baseed_actorproperty, 1, __LINE__>("kq_baseed_actorproperty"),
    kq_gbaseedzero<kq_baseed_copyactor, 1, __LINE__>("kq_baseed_copyactor"),
    kq_gbaseedzero<kq_baseed_insertactor, 1, __LINE__>("kq_baseed_insertactor"),
    kq_gbaseedzero<kq_baseed_pathkeyproperty, 1, __LINE__>("kq_baseed_pathkeyproperty"),
    kq_gbaseedzero<kq_baseed_pathinsertkey, 1, __LINE__>("kq_baseed_pathinsertkey"),
    kq_gbaseedzero<kq_baseed_patheditor, 1, __LINE__>("kq_baseed_patheditor"),
    kq_gbaseedzero<kq_baseed_pathproperty, 1, __LINE__>("kq_baseed_pathproperty"),
    kq_gbaseedzero<kq_baseed_pathimport, 1, __LINE__>("kq_baseed_pathimport"),
    kq_gbaseedzero<kq_baseed_pathinsert, 1, __LINE__>("kq_baseed_pathinsert"),
    kq_gbaseedzero<kq_baseed_pathfindproperty, 1, __LINE__>("kq_baseed_pathfindproperty"),
    kq_gbaseedzero<kq_baseed_pathfindnodeproperty, 1, __LINE__>("kq_baseed_pathfindnodeproperty"),
    kq_gbaseedzero<kq_baseed_pathfindinsertnode, 1, __LINE__>("kq_baseed_pathfindinsertnode"),
    kq_gbaseedzero<kq_baseed_pathfindeditor, 1, __LINE__>("kq_baseed_pathfindeditor"),
    kq_gbaseedzero<kq_baseed_pathfindtest, 1, __LINE__>("kq_baseed_pathfindtest"),
    kq_gbaseedzero<kq_baseed_insertbundle, 1, __LINE__>("kq_baseed_insertbundle"),
    kq_gbaseedzero<kq_baseed_deletebundle, 1, __LINE__>("kq_baseed_deletebundle"),
    kq_gbaseedzero<kq_baseed_bundleproperty, 1, __LINE__>("kq_baseed_bundleproperty"),
    // Actors, bitmaps and status: a null level is refused; the layout takes nothing.
    kq_gbaseedzero<kq_baseed_copymultipleactor, 1, __LINE__>("kq_baseed_copymultipleactor"),
    kq_gbaseedzero<kq_baseed_actoreditfield, 1, __LINE__>("kq_baseed_actoreditfield"),
    kq_gbaseedzero<kq_baseed_insertbitmap, 1, __LINE__>("kq_baseed_insertbitmap"),
    kq_gbaseedzero<kq_baseed_editbitmap, 1, __LINE__>("kq_baseed_editbitmap"),
    kq_gbaseedzero<kq_baseed_deletebitmap, 1, __LINE__>("kq_baseed_deletebitmap"),
    kq_gbaseedzero<kq_baseed_printstatus, 1, __LINE__>("kq_baseed_printstatus"),
    kq_gbaseedzero<kq_baseed_aquirecamera, 1, __LINE__>("kq_baseed_aquirecamera"),
    kq_gbaseedzero<kq_baseed_changeview>("kq_baseed_changeview"),
    // Models, skins and clips: a null level is refused.
    kq_gbaseedzero<kq_baseed_newmodel, 1, __LINE__>("kq_baseed_newmodel"),
    kq_gbaseedzero<kq_baseed_deletemodel, 1, __LINE__>("kq_baseed_deletemodel"),
    kq_gbaseedzero<kq_baseed_modelproperty, 1, __LINE__>("kq_baseed_modelproperty"),
    kq_gbaseedzero<kq_baseed_loadmodel, 1, __LINE__>("kq_baseed_loadmodel"),
    kq_gbaseedzero<kq_baseed_savemodel, 1, __LINE__>("kq_baseed_savemodel"),
    kq_gbaseedzero<kq_baseed_exportmodel, 1, __LINE__>("kq_baseed_exportmodel"),
    kq_gbaseedzero<kq_baseed_insertskin, 1, __LINE__>("kq_baseed_insertskin"),
    kq_gbaseedzero<kq_baseed_insertskinlod, 1, __LINE__>("kq_baseed_insertskinlod"),
    kq_gbaseedzero<kq_baseed_deleteskin, 1, __LINE__>("kq_baseed_deleteskin"),
    kq_gbaseedzero<kq_baseed_deleteskinlod, 1, __LINE__>("kq_baseed_deleteskinlod"),
    kq_gbaseedzero<kq_baseed_weldmodelobject, 1, __LINE__>("kq_baseed_weldmodelobject"),
    kq_gbaseedzero<kq_baseed_unweldmodelobject, 1, __LINE__>("kq_baseed_unweldmodelobject"),
    kq_gbaseedzero<kq_baseed_insertmodelanim, 1, __LINE__>("kq_baseed_insertmodelanim"),
    kq_gbaseedzero<kq_baseed_replacemodelanim, 1, __LINE__>("kq_baseed_replacemodelanim"),
    kq_gbaseedzero<kq_baseed_deletemodelanim, 1, __LINE__>("kq_baseed_deletemodelanim"),
    kq_gbaseedzero<kq_baseed_renamemodelanim, 1, __LINE__>("kq_baseed_renamemodelanim"),
    kq_gbaseedzero<kq_baseed_modelanimproperty, 1, __LINE__>("kq_baseed_modelanimproperty"),
    kq_gbaseedzero<kq_baseed_insertgroupanim, 1, __LINE__>("kq_baseed_insertgroupanim"),
    kq_gbaseedzero<kq_baseed_deletegroupanim, 1, __LINE__>("kq_baseed_deletegroupanim"),
    // Pathfinds: a null level is refused.
    kq_gbaseedzero<kq_baseed_pathfindinsert, 1, __LINE__>("kq_baseed_pathfindinsert"),
    kq_gbaseedzero<kq_baseed_pathfindrename, 1, __LINE__>("kq_baseed_pathfindrename"),
    kq_gbaseedzero<kq_baseed_pathfinddelete, 1, __LINE__>("kq_baseed_pathfinddelete"),
    kq_gbaseedzero<kq_baseed_pathfindload, 1, __LINE__>("kq_baseed_pathfindload"),
    kq_gbaseedzero<kq_baseed_pathfindsave, 1, __LINE__>("kq_baseed_pathfindsave"),
    kq_gbaseedzero<kq_baseed_pathfinddeletenode, 1, __LINE__>("kq_baseed_pathfinddeletenode"),
    kq_gbaseedzero<kq_baseed_pathfindlinknode, 1, __LINE__>("kq_baseed_pathfindlinknode"),
    kq_gbaseedzero<kq_baseed_pathfindunlinknode, 1, __LINE__>("kq_baseed_pathfindunlinknode"),
    kq_gbaseedzero<kq_baseed_pathfindunlinksinglenode, 1, __LINE__>("kq_baseed_pathfindunlinksinglenode"),
    kq_gbaseedzero<kq_baseed_pathfindunlinkall, 1, __LINE__>("kq_baseed_pathfindunlinkall"),
    kq_gbaseedzero<kq_baseed_pathfindautolink, 1, __LINE__>("kq_baseed_pathfindautolink"),
    kq_gbaseedzero<kq_baseed_pathfindtessellate, 1, __LINE__>("kq_baseed_pathfindtessellate"),
    kq_gbaseedzero<kq_baseed_pathfindcleanup, 1, __LINE__>("kq_baseed_pathfindcleanup"),
    kq_gbaseedzero<kq_baseed_pathfindbuildway, 1, __LINE__>("kq_baseed_pathfindbuildway"),
    // Level assets: the asset name is passed on; a null level or scene is refused.
    kq_gbaseedzero<kq_baseed_projectimportasset>("kq_baseed_projectimportasset"),
    kq_gbaseedzero<kq_baseed_importassetfromscn3d, 3, __LINE__>("kq_baseed_importassetfromscn3d"),
    kq_gbaseedzero<kq_baseed_optimize, 1, __LINE__>("kq_baseed_optimize"),
    kq_gbaseedzero<kq_baseed_textureeditor, 1, __LINE__>("kq_baseed_textureeditor"),
    kq_gbaseedzero<kq_baseed_edittexture, 1, __LINE__>("kq_baseed_edittexture"),
    // The modal loops run only on a level.
    kq_gbaseedzero<kq_baseed_move, 1, __LINE__>("kq_baseed_move"),
    kq_gbaseedzero<kq_baseed_test, 1, __LINE__>("kq_baseed_test"),
    kq_gbaseedzero<kq_baseed_fastview, 1, __LINE__>("kq_baseed_fastview"),
    // The mouse over the view: without a level it works on the scene alone.
    kq_gbaseed<kq_baseed_updatecursorpos>("kq_baseed_updatecursorpos"),
    kq_gbaseedzero<kq_baseed_scn3dobj3dmove, 1, __LINE__>("kq_baseed_scn3dobj3dmove"),
};
// Worked out from the array's type, so it is a compile-time constant although the table itself is
// only const. It is an int because the importer and the getters below pass counts as int.
constexpr int kq_baseed_nbbinding = static_cast<int>(sizeof kq_baseed_binding / sizeof kq_baseed_binding[0]);
// Stops the build when a row is added or lost by accident, for instance in a merge. After adding
// one row on purpose, 272 becomes 273 here. Changing the number alone is not enough, because the
// declaration list is compared with the same count further down.
static_assert(kq_baseed_nbbinding == 272);

// The kinds of the selection cells.
constexpr kq_tbindconstant kq_baseed_constants[] = {
    {"kq_baseed_selecttypeactor", 0},    {"kq_baseed_selecttypelight", 1},    {"kq_baseed_selecttypeeventbox", 2},
    {"kq_baseed_selecttypepath", 3},     {"kq_baseed_selecttypepathfind", 4}, {"kq_baseed_selecttypeobj3d", 5},
};

// The script header as the module's documentation writes it: every
// operation's row, in the table's order.
constexpr const char *kq_baseed_type[] = {"kq_tdeleteparentclass", "kq_tzov",   "kq_tbase",         "kq_tscn3d",
                                          "kq_tworld3d",           "kq_tfield", "kq_twbtexteditor", "kq_tbaseed"};
// Each string reads: result word, operation name, then a type word and a name for each argument,
// or the single word nothing when there are none. A void argument is a raw pointer, as bytes is in
// kq_baseed_basicsetobject, so void and nothing are not the same. Words such as rint and rvoid
// mark references: in kq_baseed_basicgetpos they stand at arguments 1 and 2, which gives the 0x6
// of its row. The result word does not reveal the helper: kq_baseed_install says nothing and
// kq_baseed_basicsetpos says int, yet both rows use kq_gbaseedzero. The class words used here all
// appear in kq_baseed_type.
constexpr const char *kq_baseed_declaration[] = {
    "nothing,kq_baseed_ginstall,nothing",
    "nothing,kq_baseed_install,nothing",
    "nothing,kq_baseed_uninstall,nothing",
    "nothing,kq_baseed_exit,nothing",
    "kq_tbase,kq_baseed_newbase,kq_tbase,ptr_tbase",
    "kq_tbase,kq_baseed_loadbase,kq_tbase,ptr_tbase,string,filename",
    "kq_tbase,kq_baseed_safeloadbase,kq_tbase,ptr_tbase,string,filename",
    "nothing,kq_baseed_setbasename,kq_tbase,ptr_tbase",
    "nothing,kq_baseed_savebase,kq_tbase,ptr_tbase",
    "nothing,kq_baseed_saveasbase,kq_tbase,ptr_tbase,string,filename",
    "nothing,kq_baseed_mergebase,kq_tbase,ptr_tbase,string,filename",
    "nothing,kq_baseed_closebase,kq_tbase,ptr_tbase",
    "nothing,kq_baseed_update,kq_tbase,ptr_tbase",
    "nothing,kq_baseed_editbasefield,kq_tbase,ptr_tbase",
    "nothing,kq_baseed_insertworld3d,kq_tbase,ptr_tbase,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_baseed_setptrscn3d,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_isselected,int,index,int,type",
    "int,kq_baseed_getcurrentselected,int,type",
    "int,kq_baseed_getnbselected,int,type",
    "int,kq_baseed_getindexedselected,int,n,int,type",
    "int,kq_baseed_getnballselected,nothing",
    "int,kq_baseed_getallselectedindex,int,n",
    "int,kq_baseed_getallselectedtype,int,n",
    "nothing,kq_baseed_selectone,int,index,int,type",
    "nothing,kq_baseed_unselect,int,index,int,type",
    "nothing,kq_baseed_selectmore,int,index,int,type",
    "nothing,kq_baseed_selectinvert,int,index,int,type",
    "nothing,kq_baseed_selectnone,nothing",
    "nothing,kq_baseed_selectall,int,type",
    "nothing,kq_baseed_selectinvertall,int,type",
    "nothing,kq_baseed_updateselection,nothing",
    "nothing,kq_baseed_scn3dobj3dselectvisible,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_baseed_scn3dobj3dselecthidden,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_baseed_getindexedrendershortname,int,type,string,name",
    "nothing,kq_baseed_getindexedrendername,int,type,string,name",
    "int,kq_baseed_getrendershortnameindex,string,name",
    "int,kq_baseed_selectshortnamedrender,nothing",
    "int,kq_baseed_getrendernameindex,string,name",
    "int,kq_baseed_selectnamedrender,nothing",
    "nothing,kq_baseed_deleteactor,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_baseed_actorselectcurrent,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_baseed_actorselectmore,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_baseed_deletelight,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_baseed_lightselectcurrent,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_baseed_lightselectmore,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_baseed_convertworld3dtoscn3d,kq_tworld3d,ptr_tworld3d",
    "kq_tworld3d,kq_baseed_buildworld3d,kq_tworld3d,ptr_tworld3d",
    "nothing,kq_baseed_scn3dobj3dselectcurrent,kq_tscn3d,ptr_tscn3d,int,index",
    "nothing,kq_baseed_scn3dobj3dselect,kq_tscn3d,ptr_tscn3d,int,index",
    "nothing,kq_baseed_scn3dobj3dselecthierarchy,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_baseed_scn3dobj3dunselecthierarchy,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_baseed_scn3dobj3drotate,kq_tscn3d,ptr_tscn3d,int,index",
    "nothing,kq_baseed_scn3dobj3doptimize,kq_tscn3d,ptr_tscn3d,int,index",
    "nothing,kq_baseed_scn3dobj3ddelete,kq_tscn3d,ptr_tscn3d,int,index",
    "nothing,kq_baseed_scn3dobj3dcopy,kq_tscn3d,ptr_tscn3d,int,index",
    "nothing,kq_baseed_scn3dobj3dlink,kq_tscn3d,ptr_tscn3d,int,index",
    "nothing,kq_baseed_scn3dobj3dproperty,kq_tscn3d,ptr_tscn3d,int,index",
    "int,kq_baseed_getnbbasic,nothing",
    "kq_twbtexteditor,kq_baseed_getindexedbasic,int,index",
    "kq_twbtexteditor,kq_baseed_getnamedbasic,string,name",
    "int,kq_baseed_setindexedbasic,int,index,kq_twbtexteditor,ptr_twbtexteditor",
    "int,kq_baseed_basicsetflagcompile,int,index",
    "int,kq_baseed_basicresetflagcompile,int,index",
    "int,kq_baseed_basicgetflagcompile,int,index",
    "int,kq_baseed_basicsetflagrecompile,int,index",
    "int,kq_baseed_basicresetflagrecompile,int,index",
    "int,kq_baseed_basicgetflagrecompile,int,index",
    "int,kq_baseed_basicsetflagautosave,int,index",
    "int,kq_baseed_basicresetflagautosave,int,index",
    "int,kq_baseed_basicgetflagautosave,int,index",
    "int,kq_baseed_basicsetflagprecompiledheader,int,index,int,flag",
    "int,kq_baseed_basicgetflagprecompiledheader,int,index",
    "void,kq_baseed_basicgetlevel,int,index",
    "int,kq_baseed_basicsetlevel,int,index,string,text",
    "void,kq_baseed_basicgetzoxname,int,index",
    "int,kq_baseed_basicsetzoxname,int,index,string,text",
    "void,kq_baseed_basicgetlocation,int,index",
    "int,kq_baseed_basicsetlocation,int,index,string,text",
    "int,kq_baseed_basicgetpos,int,index,rint,column,rint,line",
    "int,kq_baseed_basicsetpos,int,index,int,column,int,line",
    "int,kq_baseed_basicgetobject,int,index,rint,size,rvoid,bytes",
    "int,kq_baseed_basicsetobject,int,index,int,size,void,bytes",
    "int,kq_baseed_basicfreeobject,int,index",
    "void,kq_baseed_getprojectfilename,nothing",
    "kq_tfield,kq_baseed_projectgetfield,nothing",
    "int,kq_baseed_projectsetfield,kq_tfield,ptr_tfield",
    "void,kq_baseed_projectgetworkingdirectory,nothing",
    "int,kq_baseed_projectsetworkingdirectory,string,directory",
    "int,kq_baseed_projectselectworkingdirectory,nothing",
    "int,kq_baseed_projectgotoworkingdirectory,nothing",
    "int,kq_baseed_insertbasic,nothing",
    "int,kq_baseed_newbasic,nothing",
    "int,kq_baseed_deletebasic,int,index",
    "int,kq_baseed_replacebasic,int,index",
    "int,kq_baseed_editbasic,int,index",
    "int,kq_baseed_basicproperty,int,index",
    "int,kq_baseed_basicexport,int,index",
    "int,kq_baseed_basicexportall,nothing",
    "int,kq_baseed_basicimport,int,index",
    "int,kq_baseed_basicimportall,nothing",
    "int,kq_baseed_basicsetpassword,string,password",
    "int,kq_baseed_basicencryptall,nothing",
    "int,kq_baseed_basicdecryptall,nothing",
    "int,kq_baseed_compilebasic,kq_tbase,ptr_tbase",
    "int,kq_baseed_recompileallbasic,kq_tbase,ptr_tbase",
    "int,kq_baseed_insertzoz,kq_tbase,ptr_tbase",
    "void,kq_baseed_getbasefilename,nothing",
    "nothing,kq_baseed_getcursorpos,rint,x,rint,y,rint,z",
    "nothing,kq_baseed_setcursorpos,int,x,int,y,int,z",
    "nothing,kq_baseed_seteditmode,int,mode",
    "int,kq_baseed_geteditmode,nothing",
    "kq_tscn3d,kq_baseed_getptrscn3d,nothing",
    "kq_tworld3d,kq_baseed_getptrworld3d,nothing",
    "nothing,kq_baseed_setptrworld3d,kq_tworld3d,ptr_tworld3d",
    "kq_tbase,kq_baseed_getptrbase,nothing",
    "nothing,kq_baseed_setptrbase,kq_tbase,ptr_tbase",
    "kq_tscn3d,kq_baseed_gethelpermodel,nothing",
    "nothing,kq_baseed_sethelpermodel,kq_tscn3d,ptr_tscn3d",
    "nothing,kq_baseed_installdisplay,kq_tbase,ptr_tbase",
    "nothing,kq_baseed_display,kq_tbase,ptr_tbase",
    "nothing,kq_baseed_uninstalldisplay,kq_tbase,ptr_tbase",
    "nothing,kq_baseed_resetview,nothing",
    "nothing,kq_baseed_setfrontview,nothing",
    "nothing,kq_baseed_setleftview,nothing",
    "nothing,kq_baseed_settopview,nothing",
    "nothing,kq_baseed_scn3dprintstatus,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_projectupdate,nothing",
    "int,kq_baseed_projecteditfield,nothing",
    "int,kq_baseed_projectfieldassethelp,nothing",
    "int,kq_baseed_projectlaunchtool,nothing",
    "int,kq_baseed_exportprojectfield,nothing",
    "int,kq_baseed_importprojectfield,nothing",
    "int,kq_baseed_exportlevel,nothing",
    "int,kq_baseed_importlevel,nothing",
    "int,kq_baseed_saveproject,string,path",
    "int,kq_baseed_saveasprojectfile,nothing",
    "int,kq_baseed_saveprojectfile,nothing",
    "kq_tbase,kq_baseed_loadproject,kq_tbase,ptr_tbase,string,path",
    "kq_tbase,kq_baseed_loadprojectfile,kq_tbase,ptr_tbase",
    "int,kq_baseed_closeproject,kq_tbase,ptr_tbase",
    "int,kq_baseed_freeproject,nothing",
    "kq_tscn3d,kq_baseed_loadscn3d,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_mergescn3d,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_saveasscn3d,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_savescn3d,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_closescn3d,kq_tscn3d,ptr_tscn3d",
    "kq_tworld3d,kq_baseed_loadworld3d,kq_tworld3d,ptr_tworld3d",
    "int,kq_baseed_saveasworld3d,kq_tworld3d,ptr_tworld3d",
    "int,kq_baseed_saveworld3d,kq_tworld3d,ptr_tworld3d",
    "int,kq_baseed_closeworld3d,kq_tworld3d,ptr_tworld3d",
    "int,kq_baseed_mergeworld3duserdata,kq_tworld3d,ptr_tworld3d",
    "int,kq_baseed_loadhelpermodel,nothing",
    "int,kq_baseed_setbasefilename,string,path",
    "int,kq_baseed_scn3dtexturereplace,kq_tscn3d,ptr_tscn3d,int,index",
    "int,kq_baseed_scn3dtexturedelete,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3dtextureinsert,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3dtextureproperty,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3dobj3dcreatesphere,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3dobj3dcreatebox,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3dgenerategeom,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_generateworld3dgeom,kq_tworld3d,ptr_tworld3d",
    "int,kq_baseed_scn3dngonify,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3dtrianglify,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3dweld,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3dscale,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3doptimizeface,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3dinsertoctree,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3ddeleteoctree,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3dclearlight,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3dsmoothlight,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3daddomni,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3dmulambient,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3daddambient,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3dinsertanim,kq_tscn3d,ptr_tscn3d,string,path",
    "int,kq_baseed_scn3dkillframe,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3ddeletecamera,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3dinsertcamera,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3dsetname,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_updatecamera,kq_tbase,ptr_tbase",
    "int,kq_baseed_testscn3d,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_testworld3d,kq_tworld3d,ptr_tworld3d",
    "int,kq_baseed_scn3drender,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_scn3drecordcamera,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_pathdelete,kq_tbase,ptr_tbase,int,path",
    "int,kq_baseed_pathcopy,kq_tbase,ptr_tbase,int,path",
    "int,kq_baseed_pathload,kq_tbase,ptr_tbase,string,file",
    "int,kq_baseed_pathsave,kq_tbase,ptr_tbase,int,path,string,file",
    "int,kq_baseed_pathtessellate,kq_tbase,ptr_tbase,int,path",
    "int,kq_baseed_pathdeletekey,kq_tbase,ptr_tbase,int,path",
    "int,kq_baseed_eventboxdelete,kq_tbase,ptr_tbase,int,box",
    "int,kq_baseed_eventboxload,kq_tbase,ptr_tbase,string,file",
    "int,kq_baseed_eventboxsave,kq_tbase,ptr_tbase,int,box,string,file",
    "int,kq_baseed_loadlight,kq_tbase,ptr_tbase,string,file",
    "int,kq_baseed_savelight,kq_tbase,ptr_tbase,int,light,string,file",
    "int,kq_baseed_scalelight,kq_tbase,ptr_tbase",
    "int,kq_baseed_deleteshadow,kq_tbase,ptr_tbase",
    "nothing,kq_baseed_eventboxproperty,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_baseed_eventboxinsert,kq_tbase,ptr_tbase",
    "nothing,kq_baseed_eventboxcopy,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_baseed_lightproperty,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_baseed_insertlight,kq_tbase,ptr_tbase",
    "nothing,kq_baseed_copylight,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_baseed_shadowproperty,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_baseed_insertshadow,kq_tbase,ptr_tbase",
    "nothing,kq_baseed_actorproperty,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_baseed_copyactor,kq_tbase,ptr_tbase,int,index",
    "nothing,kq_baseed_insertactor,kq_tbase,ptr_tbase",
    "nothing,kq_baseed_pathkeyproperty,kq_tbase,ptr_tbase,int,path,int,key",
    "nothing,kq_baseed_pathinsertkey,kq_tbase,ptr_tbase,int,path",
    "nothing,kq_baseed_patheditor,kq_tbase,ptr_tbase,int,path",
    "nothing,kq_baseed_pathproperty,kq_tbase,ptr_tbase,int,path",
    "nothing,kq_baseed_pathimport,kq_tbase,ptr_tbase",
    "nothing,kq_baseed_pathinsert,kq_tbase,ptr_tbase",
    "nothing,kq_baseed_pathfindproperty,kq_tbase,ptr_tbase,int,pathfind",
    "nothing,kq_baseed_pathfindnodeproperty,kq_tbase,ptr_tbase,int,pathfind,int,node",
    "nothing,kq_baseed_pathfindinsertnode,kq_tbase,ptr_tbase,int,pathfind",
    "nothing,kq_baseed_pathfindeditor,kq_tbase,ptr_tbase,int,pathfind",
    "nothing,kq_baseed_pathfindtest,kq_tbase,ptr_tbase,int,pathfind",
    "int,kq_baseed_insertbundle,kq_tbase,ptr_tbase",
    "int,kq_baseed_deletebundle,kq_tbase,ptr_tbase,int,bundle",
    "int,kq_baseed_bundleproperty,kq_tbase,ptr_tbase,int,bundle",
    "int,kq_baseed_copymultipleactor,kq_tbase,ptr_tbase,int,index",
    "int,kq_baseed_actoreditfield,kq_tbase,ptr_tbase,int,index",
    "int,kq_baseed_insertbitmap,kq_tbase,ptr_tbase",
    "int,kq_baseed_editbitmap,kq_tbase,ptr_tbase,int,index",
    "int,kq_baseed_deletebitmap,kq_tbase,ptr_tbase",
    "int,kq_baseed_printstatus,kq_tbase,ptr_tbase",
    "int,kq_baseed_aquirecamera,kq_tbase,ptr_tbase",
    "int,kq_baseed_changeview,nothing",
    "int,kq_baseed_newmodel,kq_tbase,ptr_tbase",
    "int,kq_baseed_deletemodel,kq_tbase,ptr_tbase,int,model",
    "int,kq_baseed_modelproperty,kq_tbase,ptr_tbase,int,model",
    "int,kq_baseed_loadmodel,kq_tbase,ptr_tbase,string,file",
    "int,kq_baseed_savemodel,kq_tbase,ptr_tbase,int,model,string,file",
    "int,kq_baseed_exportmodel,kq_tbase,ptr_tbase,int,model,int,level,string,file",
    "int,kq_baseed_insertskin,kq_tbase,ptr_tbase,int,model,string,file",
    "int,kq_baseed_insertskinlod,kq_tbase,ptr_tbase,int,model,string,file",
    "int,kq_baseed_deleteskin,kq_tbase,ptr_tbase,int,model",
    "int,kq_baseed_deleteskinlod,kq_tbase,ptr_tbase,int,model,int,level",
    "int,kq_baseed_weldmodelobject,kq_tbase,ptr_tbase,int,model",
    "int,kq_baseed_unweldmodelobject,kq_tbase,ptr_tbase,int,model",
    "int,kq_baseed_insertmodelanim,kq_tbase,ptr_tbase,int,model",
    "int,kq_baseed_replacemodelanim,kq_tbase,ptr_tbase,int,model",
    "int,kq_baseed_deletemodelanim,kq_tbase,ptr_tbase,int,model",
    "int,kq_baseed_renamemodelanim,kq_tbase,ptr_tbase,int,model",
    "int,kq_baseed_modelanimproperty,kq_tbase,ptr_tbase,int,model,int,anim",
    "int,kq_baseed_insertgroupanim,kq_tbase,ptr_tbase,int,model",
    "int,kq_baseed_deletegroupanim,kq_tbase,ptr_tbase,int,model",
    "int,kq_baseed_pathfindinsert,kq_tbase,ptr_tbase",
    "int,kq_baseed_pathfindrename,kq_tbase,ptr_tbase,int,pathfind",
    "int,kq_baseed_pathfinddelete,kq_tbase,ptr_tbase,int,pathfind",
    "int,kq_baseed_pathfindload,kq_tbase,ptr_tbase,string,file",
    "int,kq_baseed_pathfindsave,kq_tbase,ptr_tbase,int,pathfind,string,file",
    "int,kq_baseed_pathfinddeletenode,kq_tbase,ptr_tbase,int,pathfind",
    "int,kq_baseed_pathfindlinknode,kq_tbase,ptr_tbase,int,pathfind",
    "int,kq_baseed_pathfindunlinknode,kq_tbase,ptr_tbase,int,pathfind",
    "int,kq_baseed_pathfindunlinksinglenode,kq_tbase,ptr_tbase,int,pathfind",
    "int,kq_baseed_pathfindunlinkall,kq_tbase,ptr_tbase,int,pathfind",
    "int,kq_baseed_pathfindautolink,kq_tbase,ptr_tbase,int,pathfind",
    "int,kq_baseed_pathfindtessellate,kq_tbase,ptr_tbase,int,pathfind",
    "int,kq_baseed_pathfindcleanup,kq_tbase,ptr_tbase,int,pathfind",
    "int,kq_baseed_pathfindbuildway,kq_tbase,ptr_tbase,int,pathfind",
    "int,kq_baseed_projectimportasset,string,name",
    "int,kq_baseed_importassetfromscn3d,kq_tbase,ptr_tbase,kq_tscn3d,ptr_tscn3d",
    "int,kq_baseed_optimize,kq_tbase,ptr_tbase",
    "int,kq_baseed_textureeditor,kq_tbase,ptr_tbase",
    "int,kq_baseed_edittexture,kq_tbase,ptr_tbase,int,index",
    "int,kq_baseed_move,kq_tbase,ptr_tbase",
    "int,kq_baseed_test,kq_tbase,ptr_tbase",
    "int,kq_baseed_fastview,kq_tbase,ptr_tbase,int,install",
    "int,kq_baseed_updatecursorpos,kq_tbase,ptr_tbase",
    "nothing,kq_baseed_scn3dobj3dmove,kq_tscn3d,ptr_tscn3d,int,index",
};
// Ties the two lists together by length only. A row without its declaration fails here, but two
// declarations swapped, a misspelt name or a wrong argument word still compile, so the order and
// the wording have to be compared by eye when either list is edited.
static_assert(sizeof kq_baseed_declaration / sizeof kq_baseed_declaration[0] == kq_baseed_nbbinding);
// Put together at compile time from the arrays above, so it has to come after them. It refers to
// string literals and constexpr arrays that last as long as the program, which is why a plain
// pointer to it can be handed out by kq_baseed_getheader. A changed declaration shows here as soon
// as the file is compiled, while the packed bytes follow only when the build generates them again.
constexpr kq_tbindheader kq_baseed_header =
    kq_bind_header(kq_baseed_type, "kq_baseed", "kq_tbaseed", kq_baseed_declaration);

} // namespace

// The packed script header the build generates from the declarations.
extern const uint8_t kq_baseed_zhz[] __attribute__((weak));
// With the weak attribute the program links even if no packed header was generated, and the
// address of the symbol is then null. For that reason the size may only be read after its address
// has been tested. Without the attribute, a build lacking the generated data would fail with
// undefined symbols.
extern const int kq_baseed_zhzsize __attribute__((weak));

// The entry point that makes the module known to the script side. It is also the first row of the
// very table it passes on, so a script can call it by name. It keeps no state of its own here, so
// what a second call does is up to kq_bind_import.
int kq_baseed_ginstall()
{
    // The size goes as an address and not as a value: if the packed header was not linked in,
    // reading kq_baseed_zhzsize here would go through a null address, whereas taking its address
    // is fine. The bytes decay to a pointer that is null in the same case. The result of the
    // import is returned unchanged, so the caller can act on it.
    return kq_bind_import("tolvenarkq.kq_baseed", kq_baseed_binding, kq_baseed_nbbinding, kq_baseed_zhz,
                          &kq_baseed_zhzsize);
}

// Lends the table to C++ code that wants to look at the rows without importing the module. The
// table is const and not constexpr, so static initialisers in other files should not count on its
// rows being filled in yet.
const kq_tzovbinding *kq_baseed_getbinding(int *count)
{
    // The count is optional: a caller that needs only the pointer may pass null. The table has no
    // end marker among its rows, so a caller that walks it needs this number, 272 at present.
    if (count != nullptr)
        *count = kq_baseed_nbbinding;
    // The array has static storage, so the pointer stays good for the whole run. It must not be
    // freed, and the rows are not to be changed through it.
    return kq_baseed_binding;
}

// Gives the named values for the kinds of selection, numbered 0 to 5 without a gap. They are the
// values a script passes as the type argument of operations such as kq_baseed_selectone and
// kq_baseed_isselected, so a renumbering here has to be matched by the code that keeps the
// selection.
const kq_tbindconstant *kq_baseed_getconstants(int *count)
{
    // The number comes from the array itself, 6 with the present entries, so a constant added to
    // the list is counted without a further edit. Unlike the table of operations, no assertion
    // guards this length.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_baseed_constants / sizeof kq_baseed_constants[0]);
    // Returned even when count is null. As with the rows, this is static read-only data that the
    // caller borrows and does not own.
    return kq_baseed_constants;
}

// Gives the header in its unpacked form, as types and declarations, whereas kq_baseed_ginstall
// passes the packed bytes. It needs no count argument, because the caller gets one object and not
// the start of an array.
const kq_tbindheader *kq_baseed_getheader()
{
    // The address of a compile-time constant, so the result is never null, is the same at each
    // call, and can be used even before static initialisation has finished.
    return &kq_baseed_header;
}
