/*
 * Holds the level editor's single global state and connects it to the IDE. Static initialisers
 * register a table of functions, an importable script class and menu items while the program
 * loads, and the IDE then calls back through them. Those callbacks read the open level or scene
 * from the global state when they run, so they follow whatever was opened last. Install prepares
 * the working memory, exit closes the project and the open records, and uninstall frees the
 * working memory, in that order. A table of shader-type names, looked up in both directions,
 * serves the rest of the editor.
 */
#include "kq_baseed.h"

#include <cstring>

#include "kq_base.h"
#include "kq_baseed_bind.h"
#include "kq_baseedproject.h"
#include "kq_baseedbuild.h"
#include "kq_field.h"
#include "kq_math.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_texteditorview.h"
#include "kq_tolvenar.h"
#include "kq_winboxselect.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

// The one editor state; it is cleared with memset, so it must stay plain data.
kq_tbaseed ptr_tbaseed;

// Must run before the selection or the matrices are used. It wipes the state without freeing
// anything, so a second call needs an uninstall in between.
int kq_baseed_install()
{
    std::memset(&ptr_tbaseed, 0, sizeof ptr_tbaseed);
    ptr_tbaseedproject = {};
    ptr_tbaseed.viewmatrix = kq_math_matrixnew();
    ptr_tbaseed.markermatrix = kq_math_matrixnew();
    ptr_tbaseed.selection = kq_xarray_newarraydebug(static_cast<int>(sizeof(kq_tbaseedselection)), __FILE__, __LINE__);
    ptr_tbaseed.speed = kq_baseed_speed;
    ptr_tbaseed.camerapos[1] = kq_baseed_cameray;
    ptr_tbaseed.camerapos[2] = kq_baseed_cameraz;
    // The key indexes are looked up once and kept, which spares a search by name at each read.
    ptr_tbaseed.rendermodekey = kq_field_getkeyindex(kq_sys_getfield(), "render_mode");
    ptr_tbaseed.viewmodekey = kq_field_getkeyindex(kq_sys_getfield(), "tolvenar_viewmode");
    return 0;
}

// Frees only what install allocated. The level, world and scene pointers are merely wiped, so
// kq_baseed_exit has to release those records first.
int kq_baseed_uninstall()
{
    kq_xarray_freedebug(ptr_tbaseed.selection, __FILE__, __LINE__);
    ptr_tbaseed.selection = nullptr;
    kq_math_matrixfree(ptr_tbaseed.viewmatrix);
    kq_math_matrixfree(ptr_tbaseed.markermatrix);
    // Leaves null matrices behind, so no freed pointer stays in the state.
    std::memset(&ptr_tbaseed, 0, sizeof ptr_tbaseed);
    ptr_tbaseedproject = {};
    return 0;
}

namespace {

// The pointer is cleared before its record goes, so nothing reads it half
// freed; the record's file name goes with it.
template <typename T, typename R>
void kq_baseed_release(T *&held, char *filename, R (*release)(T *))
{
    // An empty slot is skipped and its file name left as it is.
    if (held == nullptr)
        return;
    T *record = held;
    held = nullptr;
    // The helper model has no file name and passes null.
    if (filename != nullptr)
        filename[0] = 0;
    // The releasers differ in return type, hence the R parameter; their result is dropped.
    release(record);
}

} // namespace

// Plugins go from last to first, so that deleting one does not shift those still to come: with
// three, the indexes are 2, 1, 0. The editor's matrices and selection survive until uninstall.
int kq_baseed_exit()
{
    // each plugin runs its "uninstall" while the editor's state still stands
    for (int n = kq_tolvenar_getnbplugin(); n > 0; n--)
        kq_tolvenar_deleteplugin(n - 1);
    // Closed while the level, world and scene are still held, before their pointers are cleared
    // below.
    kq_baseed_closeproject();
    kq_baseed_release(ptr_tbaseed.helpermodel, nullptr, kq_scn3d_free);
    kq_baseed_release(ptr_tbaseed.ptrbase, ptr_tbaseed.basefilename, kq_base_free);
    kq_baseed_release(ptr_tbaseed.ptrworld3d, ptr_tbaseed.world3dfilename, kq_world3d_free);
    kq_baseed_release(ptr_tbaseed.ptrscn3d, ptr_tbaseed.scn3dfilename, kq_scn3d_free);
    return 0;
}

kq_tbase *kq_baseed_getptrbase()
{
    return ptr_tbaseed.ptrbase;
}

// Only stores the pointer: a level held before is not freed, so the caller has to release it or
// keep it elsewhere.
void kq_baseed_setptrbase(kq_tbase *base)
{
    ptr_tbaseed.ptrbase = base;
}

kq_tworld3d *kq_baseed_getptrworld3d()
{
    return ptr_tbaseed.ptrworld3d;
}

// Stores the pointer and leaves the former world to the caller.
void kq_baseed_setptrworld3d(kq_tworld3d *world)
{
    ptr_tbaseed.ptrworld3d = world;
}

kq_tscn3d *kq_baseed_getptrscn3d()
{
    return ptr_tbaseed.ptrscn3d;
}

// The selection is emptied because its entries were made for the former scene and would point at
// the wrong items in the new one. It is null outside install and uninstall, hence the test. The
// former scene is not freed.
void kq_baseed_setptrscn3d(kq_tscn3d *scene)
{
    ptr_tbaseed.ptrscn3d = scene;
    if (ptr_tbaseed.selection != nullptr)
        kq_xarray_deletealldebug(ptr_tbaseed.selection, __FILE__, __LINE__);
}

kq_tscn3d *kq_baseed_gethelpermodel()
{
    return ptr_tbaseed.helpermodel;
}

// Released by kq_baseed_exit if it is still held then.
void kq_baseed_sethelpermodel(kq_tscn3d *scene)
{
    ptr_tbaseed.helpermodel = scene;
}

int kq_baseed_geteditmode()
{
    return ptr_tbaseed.editmode;
}

void kq_baseed_seteditmode(int mode)
{
    ptr_tbaseed.editmode = mode;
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

// Place of "map" in the table above, the name given for types out of range; it has to follow if
// entries are inserted before it.
constexpr uint32_t kq_baseed_rendermap = 12;

// The type is unsigned, so a caller's -1 becomes a huge number and also falls back to "map"
// instead of reading before the table.
const kq_tbaseedrendername &rendername(uint32_t type)
{
    return kq_baseed_rendername[type < kq_baseed_nbrender ? type : kq_baseed_rendermap];
}

// The column chooses between long and short names, so one search serves both: "gt" in the short
// column gives 8, the type named "gourtrans". A null name never enters the loop and gives -1.
int rendernameindex(const char *name, const char *kq_tbaseedrendername::*column)
{
    for (int i = 0; name != nullptr && i < kq_baseed_nbrender; i++)
        if (kq_str_cmpcase(kq_baseed_rendername[i].*column, name) == 0)
            return i;
    return -1;
}

// Unsorted, so the chosen entry's place is the shader type.
int selectnamedrender(const char *kq_tbaseedrendername::*column)
{
    // Each entry is added in table order, so the answer can be used as an index directly.
    for (const kq_tbaseedrendername &r : kq_baseed_rendername)
        kq_winbox_addselect(0, r.*column, 0);
    const int chosen = kq_winbox_select("Select shader", nullptr, nullptr, -1, -1, 0);
    // A negative answer, when nothing was chosen, becomes 0, the type "null"; the caller cannot
    // tell it from a real choice of that entry.
    return chosen >= 0 ? chosen : 0;
}

} // namespace

// The buffer must hold the longest name, "gourmapbinary", which takes 14 bytes with its final
// zero. A null buffer is ignored.
int kq_baseed_getindexedrendername(uint32_t type, char *name)
{
    if (name != nullptr)
        kq_str_copy(name, rendername(type).name);
    return 0;
}

// Short names have at most three letters, so four bytes are enough.
int kq_baseed_getindexedrendershortname(uint32_t type, char *name)
{
    if (name != nullptr)
        kq_str_copy(name, rendername(type).shortname);
    return 0;
}

// An unknown name gives -1, unlike the opposite direction, which falls back to "map"; test the
// result before using it as a type.
int kq_baseed_getrendernameindex(const char *name)
{
    return rendernameindex(name, &kq_tbaseedrendername::name);
}

int kq_baseed_getrendershortnameindex(const char *name)
{
    return rendernameindex(name, &kq_tbaseedrendername::shortname);
}

int kq_baseed_selectnamedrender()
{
    return selectnamedrender(&kq_tbaseedrendername::name);
}

int kq_baseed_selectshortnamedrender()
{
    return selectnamedrender(&kq_tbaseedrendername::shortname);
}

namespace {

// The text editor's symbol tree lists the open level's names.
[[maybe_unused]] const bool kq_baseed_levelgroupslent =
    (kq_winbox_texteditorsetlevelgroups(kq_baseed_addtreegroups), true);

// The IDE's start and shut-down run the editor's lifecycle, and its
// centre text editors sit inside the view margins, through this.
void kq_baseed_getmargins(int *top, int *bottom, int *left, int *right)
{
    *top = ptr_tbaseed.margintop;
    *bottom = ptr_tbaseed.marginbottom;
    *left = ptr_tbaseed.marginleft;
    *right = ptr_tbaseed.marginright;
}
// Takes the four values in the same order as the getter: top, bottom, left, right.
void kq_baseed_setmargins(int top, int bottom, int left, int right)
{
    ptr_tbaseed.margintop = top;
    ptr_tbaseed.marginbottom = bottom;
    ptr_tbaseed.marginleft = left;
    ptr_tbaseed.marginright = right;
}
// Only the key's index is cached, the value is read anew at each call, so a changed setting shows
// at once. A key not found at install gives mode 0.
int kq_baseed_viewmode()
{
    return ptr_tbaseed.viewmodekey >= 0 ? kq_field_getindexedkeyint(kq_sys_getfield(), ptr_tbaseed.viewmodekey, 0) : 0;
}
kq_tfield *kq_baseed_getprojectfield()
{
    return ptr_tbaseedproject.projectfield;
}
// The desktop's redraw draws the level open here.
int kq_baseed_lendinstalldisplay()
{
    // The IDE's table takes functions without arguments, so this and the next ones supply the open
    // level, read at the moment of the call.
    kq_baseed_installdisplay(ptr_tbaseed.ptrbase);
    return 0;
}
int kq_baseed_lenddisplay()
{
    kq_baseed_display(ptr_tbaseed.ptrbase);
    return 0;
}
int kq_baseed_lenduninstalldisplay()
{
    kq_baseed_uninstalldisplay(ptr_tbaseed.ptrbase);
    return 0;
}
int kq_baseed_lendupdate()
{
    // Unlike the display calls, this passes the editor's own result back.
    return kq_baseed_update(ptr_tbaseed.ptrbase);
}
int kq_baseed_lendupdatecursorpos()
{
    return kq_baseed_updatecursorpos(ptr_tbaseed.ptrbase);
}
// Filled by position: the order must match the fields of kq_ttolvenareditorlend. It has static
// lifetime because its address is handed over and used long after loading.
const kq_ttolvenareditorlend kq_baseed_editorlend = {
    kq_baseed_install,         kq_baseed_uninstall,  kq_baseed_exit,
    kq_baseed_getmargins,      kq_baseed_setmargins, kq_baseed_viewmode,
    kq_baseed_lendinstalldisplay, kq_baseed_lenddisplay, kq_baseed_lenduninstalldisplay,
    kq_baseed_getprojectfield,    kq_baseed_getptrbase, kq_baseed_displaybasetree,
    kq_baseed_managebasetree,     kq_baseed_lendupdate, kq_baseed_lendupdatecursorpos};
// The flag exists only for its initialiser: the comma expression makes the call while the program
// loads and then yields true.
[[maybe_unused]] const bool kq_baseed_editorlent = (kq_tolvenar_seteditorlend(&kq_baseed_editorlend), true);
// Scripts importing the editor's class reach its binding through the
// application's import list.
[[maybe_unused]] const bool kq_baseed_importlent = (kq_tolvenar_lendimport("baseed", kq_baseed_ginstall), true);

// The IDE's "Scene" / "Object" items on the current scene; an index of -1
// lets each operation ask through its own chooser.
template <int (*F)(kq_tscn3d *, int)> int kq_baseed_onscene()
{
    // The scene is read when the item is picked, not when the menu is built, so one registration
    // serves each scene opened later.
    return F(ptr_tbaseed.ptrscn3d, -1);
}
template <int (*F)(kq_tscn3d *)> int kq_baseed_onwholescene()
{
    // For operations that work on the scene as a whole and need no index.
    return F(ptr_tbaseed.ptrscn3d);
}
// Pairs each menu text with its action. Operations that need a scene go through the templates
// above, which turn them into plain functions without arguments; the others act on the selection
// and fit directly or through a small lambda.
const struct {
    const char *item;
    kq_ttolvenarmenuaction action;
} kq_baseed_objectitems[] = {
    {"Select current", kq_baseed_onscene<kq_baseed_scn3dobj3dselectcurrent>},
    {"Select more", kq_baseed_onscene<kq_baseed_scn3dobj3dselect>},
    {"Select hierarchy", kq_baseed_onwholescene<kq_baseed_scn3dobj3dselecthierarchy>},
    {"Unselect hierarchy", kq_baseed_onwholescene<kq_baseed_scn3dobj3dunselecthierarchy>},
    {"Select all", [] { return kq_baseed_selectall(kq_baseed_selectkindobj3d); }},
    {"Select none", kq_baseed_selectnone},
    {"Select invert", [] { return kq_baseed_selectinvertall(kq_baseed_selectkindobj3d); }},
    {"Select visible", kq_baseed_onwholescene<kq_baseed_scn3dobj3dselectvisible>},
    {"Select hidden", kq_baseed_onwholescene<kq_baseed_scn3dobj3dselecthidden>},
    {"Link", kq_baseed_onscene<kq_baseed_scn3dobj3dlink>},
    {"Copy", kq_baseed_onscene<kq_baseed_scn3dobj3dcopy>},
    {"Rotate", kq_baseed_onscene<kq_baseed_scn3dobj3drotate>},
    {"Delete", kq_baseed_onscene<kq_baseed_scn3dobj3ddelete>},
    {"Optimize", kq_baseed_onscene<kq_baseed_scn3dobj3doptimize>},
    {"Property", kq_baseed_onscene<kq_baseed_scn3dobj3dproperty>},
};
// A lambda called on the spot, since a loop cannot stand in an initialiser. Initialisers within
// one source file run from top to bottom, so the table above is ready.
[[maybe_unused]] const bool kq_baseed_objectlent = [] {
    for (const auto &i : kq_baseed_objectitems)
        kq_tolvenar_lendmenu("Scene/Object", i.item, i.action);
    return true;
}();

// The project's builds go into the level open here.
int kq_baseed_compilemenu()
{
    // The open level is looked up at the time of the click, so the build goes into the current
    // one.
    return kq_baseed_compilebasic(ptr_tbaseed.ptrbase);
}
int kq_baseed_recompileallmenu()
{
    return kq_baseed_recompileallbasic(ptr_tbaseed.ptrbase);
}
int kq_baseed_insertzozmenu()
{
    return kq_baseed_insertzoz(ptr_tbaseed.ptrbase);
}
// Registers four items in one initialiser; the comma operator runs the calls from left to right,
// so they arrive in the order written.
[[maybe_unused]] const bool kq_baseed_buildlent =
    (kq_tolvenar_lendmenu("Project/Basic", "Compile", kq_baseed_compilemenu),
     kq_tolvenar_lendmenu("Project/Basic", "Compile & run", kq_baseed_compilemenu),
     kq_tolvenar_lendmenu("Project/Basic", "Recompile all", kq_baseed_recompileallmenu),
     kq_tolvenar_lendmenu("File", "Insert zoz", kq_baseed_insertzozmenu), true);

} // namespace
