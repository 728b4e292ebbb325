// Script runs, the 3D engine set up from the options, the help browser and
// the centre text editors: the IDE services the menus, editors and scripts
// share.
#include "kq_tolvenar.h"

#include <cstdint>

#include "kq_consolprint.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_thread.h"
#include "kq_tolvenar_local.h"
#include "kq_winbox.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxwindow.h"
#include "kq_zov.h"
#include "kq_zovcall.h"
#include "kq_zovcompile.h"
#include "kq_zovtools.h"

namespace {

// Gives the rest of the IDE its script runs, its 3D engine set-up, its help browser and its two
// centre editors. Script runs and loads share one file dialog, and engine settings are read from
// the system field at each install. Two pieces of state outlive a call: the stack of worker pool
// starts, which pairs installs with uninstalls, and the editor slots in ptr_ttolvenar, each owning
// a reference to its document.
constexpr const char *kq_tolvenar_zovtitle = "Load Zov";
constexpr const char *kq_tolvenar_zovextensions = "zov,zox,zoz,zoc";
constexpr const char *kq_tolvenar_helppath = "../doc/tolvenar.hlp";
constexpr const char *kq_tolvenar_helptitle = "Load help file";

// What a text editor of the centre area leaves around its text: the frame
// and the scroll bars, in pixels, and the glyph cell.
constexpr int kq_tolvenar_editorframex = 46;
constexpr int kq_tolvenar_editorframey = 56;
constexpr int kq_tolvenar_editorcellx = 8;
constexpr int kq_tolvenar_editorcelly = 12;
constexpr int kq_tolvenar_editoroptions = 7;

// The user's script file, centred; empty when cancelled or empty.
void kq_tolvenar_selectzov(char *path)
{
    // An empty path is the one sign of "nothing to do" that the callers test, so a missing or
    // empty file is turned into it as well.
    path[0] = 0;
    kq_winbox_fileselect(kq_tolvenar_zovtitle, kq_tolvenar_zovextensions, path, -1, -1);
    if (path[0] != 0 && kq_file_getsize(path) <= 0)
        path[0] = 0;
}

const char *kq_tolvenar_option(const char *name)
{
    return kq_field_getnamedkeyvalue(kq_sys_getfield(), name);
}

int kq_tolvenar_optionis(const char *name, const char *value)
{
    const char *v = kq_tolvenar_option(name);
    return v != nullptr && kq_str_cmpcase(v, value) == 0 ? 1 : 0;
}

int kq_tolvenar_optionint(const char *name, int element = -1)
{
    return kq_field_getnamedkeyint(kq_sys_getfield(), name, element);
}

// Whether each open bracket started the worker pool, innermost in bit 0:
// an uninstall undoes only what its install did, whatever the option
// reads by then.
struct kq_ttolvenarpool {
    // One bit per open install: one that started the pool followed by one that did not leaves
    // binary 10 at depth 2, and uninstalls then pop 0 before 1. The depth limit of 32 matches the
    // width of this word.
    uint32_t started;
    int depth;
};
kq_ttolvenarpool kq_tolvenar_pool = {};
constexpr int kq_tolvenar_pooldepth = 32;

} // namespace

int kq_tolvenar_runzov(const char *label, int *d, float *f, void **a)
{
    char path[kq_winbox_pathsize];
    kq_tolvenar_selectzov(path);
    if (path[0] == 0)
        return 0;
    kq_tzov *cls = kq_zov_compile(path);
    if (cls == nullptr) {
        kq_winbox_printconsol("Errors found!");
    } else {
        // A null label only compiles the file, which still reports success; a label the script
        // lacks is passed over in the same way.
        const int address = label != nullptr ? kq_zov_getlabeladress(cls, label) : -1;
        if (address >= 0) {
            // Each of d, f and a is both input and output: a null one is passed as zero or null,
            // and its result is not read back.
            kq_zov_execute(cls, address, d != nullptr ? *d : 0, f != nullptr ? *f : 0.0f,
                           a != nullptr ? *a : nullptr);
            if (d != nullptr)
                *d = kq_zov_getvariabledresult();
            if (f != nullptr)
                *f = kq_zov_getvariablefresult();
            if (a != nullptr)
                *a = kq_zov_getvariablearesult();
        }
        // The whole linked file goes: a class left of it would stay loaded.
        kq_zov_freelink(cls);
        kq_winbox_printconsol("Operations done.");
    }
    kq_winbox_consol(-1, -1);
    return 0;
}

// Returns the class still loaded, for the caller to release, or null when the dialog gave no file
// or the load failed. Only "zov" goes through the compiler; the other extensions are handed to the
// loader. The console opens only after a failed compile, to show its messages.
kq_tzov *kq_tolvenar_loadzov()
{
    char path[kq_winbox_pathsize];
    kq_tolvenar_selectzov(path);
    if (path[0] == 0)
        return nullptr;
    char ext[kq_str_size];
    kq_str_getfileextension(ext, path);
    if (kq_str_cmpcase(ext, "zov") != 0)
        return kq_zov_load(path);
    kq_tzov *cls = kq_zov_compile(path);
    if (cls == nullptr)
        kq_winbox_consol(-1, -1);
    return cls;
}

int kq_tolvenar_installeng3d(int flags)
{
    // The options mostly add to the caller's flags; the hardware flag is the exception, which an
    // option of 0 takes away even when the caller asked for it.
    uint32_t f = static_cast<uint32_t>(flags);
    if (kq_tolvenar_optionis("render_mode", "wireframe") != 0)
        f |= kq_eng3d_flagwireframe;
    if (kq_tolvenar_optionis("render_mode", "notexture") != 0)
        f |= kq_eng3d_flagnotexture;
    if (kq_tolvenar_optionis("render_multichannel", "0") != 0)
        f |= kq_eng3d_flagsinglechannel;
    int started = 0;
    if (kq_tolvenar_optionis("render_multicore", "1") != 0) {
        kq_thread_install();
        started = 1;
    }
    // The start is recorded whether or not the pool was needed, so that each uninstall pops the
    // bit of its own install.
    if (kq_tolvenar_pool.depth < kq_tolvenar_pooldepth) {
        kq_tolvenar_pool.started = (kq_tolvenar_pool.started << 1) | static_cast<uint32_t>(started);
        kq_tolvenar_pool.depth++;
    }
    if (kq_tolvenar_optionis("render_texturemipmap", "0") != 0)
        f |= kq_eng3d_flagnomipmap;
    if (kq_tolvenar_optionint("render_hardwarerender") == 0)
        f &= ~kq_eng3d_flaghardware;
    if (kq_tolvenar_optionint("render_hardwarestaticgeom") != 0)
        f |= kq_eng3d_flagstaticgeom;
    if (kq_tolvenar_optionint("render_hardwaredynamicgeom") != 0)
        f |= kq_eng3d_flagdynamicgeom;
    kq_eng3d_install(f, kq_tolvenar_optionint("render_facebuffer"));
    // The clipping bounds are inclusive: a screen 640 wide gives 0 to 639.
    kq_eng3d_setclipping(0, kq_screen_getsizex() - 1, 0, kq_screen_getsizey() - 1,
                         kq_tolvenar_optionint("render_farclipping"));
    kq_eng3d_setfov(kq_tolvenar_optionint("render_fov"));
    kq_eng3d_setbackgroundcolor(kq_tolvenar_optionint("render_backgroundcolor", 1),
                                kq_tolvenar_optionint("render_backgroundcolor", 2),
                                kq_tolvenar_optionint("render_backgroundcolor", 3));
    return 0;
}

int kq_tolvenar_uninstalleng3d()
{
    // The engine goes first, and only then the worker pool that was started before it.
    kq_eng3d_uninstall();
    if (kq_tolvenar_pool.depth > 0) {
        const uint32_t started = kq_tolvenar_pool.started & 1u;
        kq_tolvenar_pool.started >>= 1;
        kq_tolvenar_pool.depth--;
        if (started != 0)
            kq_thread_uninstall();
    }
    return 0;
}

int kq_tolvenar_browsehelp()
{
    char path[kq_winbox_pathsize];
    if (kq_file_getsize(kq_tolvenar_helppath) > 0) {
        // Read once; later calls browse the copy in memory.
        if (kq_filememory_isinstalled(kq_tolvenar_helppath) == 0)
            kq_filememory_install(kq_tolvenar_helppath);
        kq_str_copy(path, kq_tolvenar_helppath);
    } else {
        path[0] = 0;
        kq_winbox_fileselect(kq_tolvenar_helptitle, "hlp", path, -1, -1);
        if (path[0] == 0)
            return 0;
    }
    kq_tolvenar_helpbrowse(path);
    return 0;
}

void kq_tolvenar_displaytopwindow()
{
    if (ptr_ttolvenar.topwindow != nullptr)
        kq_winbox_windowdisplay(ptr_ttolvenar.topwindow);
}

namespace {

// The slot keeps one reference to its document; the same document again
// only opens its view anew.
int kq_tolvenar_settexteditor(kq_twbtexteditor **slot, kq_twbtexteditor *document, int centre, int windowflags)
{
    ptr_ttolvenar.centremode = centre;
    // The open view is released in both cases; the document itself is crunched and freed only when
    // another one, or null, takes its place.
    if (*slot != nullptr)
        kq_winbox_texteditorrelease(*slot);
    if (document != *slot) {
        if (*slot != nullptr) {
            kq_winbox_texteditorcrunch(*slot, 2);
            kq_winbox_texteditorfree(*slot);
        }
        *slot = document;
        if (document != nullptr)
            kq_winbox_texteditoraddref(document);
    }
    int top = 0, bottom = 0, left = 0, right = 0;
    kq_tolvenar_geteditormargins(&top, &bottom, &left, &right);
    // Columns round down, rows toward zero: on a screen too small they differ.
    const int width = kq_screen_getsizex() - left - right - kq_tolvenar_editorframex;
    // For a width of -1 the adjusted division gives -8 / 8 = -1 column, where plain division would
    // give 0. With 640 pixels and no margins, 594 / 8 gives 74 columns.
    const int columns = (width >= 0 ? width : width - kq_tolvenar_editorcellx + 1) / kq_tolvenar_editorcellx;
    const int rows = (kq_screen_getsizey() - top - bottom - kq_tolvenar_editorframey) / kq_tolvenar_editorcelly;
    kq_winbox_texteditorcreate("", slot, left, top, columns, rows, kq_tolvenar_editoroptions, windowflags);
    return 0;
}

} // namespace

int kq_tolvenar_setmaintexteditor(kq_twbtexteditor *document)
{
    return kq_tolvenar_settexteditor(&ptr_ttolvenar.maintexteditor, document, kq_tolvenar_centremaintext, 0);
}

int kq_tolvenar_setdoctexteditor(kq_twbtexteditor *document)
{
    return kq_tolvenar_settexteditor(&ptr_ttolvenar.doctexteditor, document, kq_tolvenar_centredoctext, 1);
}
