// What the folders above the application lend it when the program loads:
// their script bindings' slots in the import list, the base editor's
// lifecycle and margins, the terrain generator's lifecycle, the help
// browser.
#include "kq_tolvenar.h"

#include "kq_str.h"
#include "kq_tolvenar_local.h"

// Constant-initialised, so a lend made while other units load finds them.
kq_ttolvenarginstall kq_tolvenar_importlent[kq_tolvenar_nbimportslot];

namespace {

// Entry i names slot i of the lent array, so the two must keep one order. A missing name would
// leave a null pointer here for the comparison to meet.
const char *const kq_tolvenar_importslotname[kq_tolvenar_nbimportslot] = {
    "baseed", "converter3d", "dialog", "grapheditor", "groundgenerator", "help",
    "importer3d", "interface", "localizer", "bvale", "menu"};

// These start out null, so the calls below can be made before anything is lent and then do nothing
// or return a neutral value.
kq_ttolvenareditorlend kq_tolvenar_editorlend;
kq_ttolvenarhelpbrowse kq_tolvenar_helplend;
kq_ttolvenarlifecycle kq_tolvenar_groundinstall;
kq_ttolvenarlifecycle kq_tolvenar_grounduninstall;

} // namespace

// Case is ignored. A later lend replaces an earlier one, a null function empties the slot, and a
// null or unknown name gives -1 and changes nothing.
int kq_tolvenar_lendimport(const char *name, kq_ttolvenarginstall ginstall)
{
    for (int i = 0; name != nullptr && i < kq_tolvenar_nbimportslot; i++)
        if (kq_str_cmpcase(name, kq_tolvenar_importslotname[i]) == 0) {
            kq_tolvenar_importlent[i] = ginstall;
            return 0;
        }
    return -1;
}

void kq_tolvenar_seteditorlend(const kq_ttolvenareditorlend *lend)
{
    // The whole structure is copied, so the lender's own may go away afterwards; null withdraws
    // every editor function at once.
    kq_tolvenar_editorlend = lend != nullptr ? *lend : kq_ttolvenareditorlend{};
}

void kq_tolvenar_sethelplend(kq_ttolvenarhelpbrowse browse)
{
    // A null function withdraws the help browser.
    kq_tolvenar_helplend = browse;
}

void kq_tolvenar_setgroundgeneratorlend(kq_ttolvenarlifecycle install, kq_ttolvenarlifecycle uninstall)
{
    // Both are replaced together, so an install from one lender is not paired with an uninstall
    // from another.
    kq_tolvenar_groundinstall = install;
    kq_tolvenar_grounduninstall = uninstall;
}

void kq_tolvenar_groundgeneratorinstall()
{
    if (kq_tolvenar_groundinstall != nullptr)
        kq_tolvenar_groundinstall();
}

void kq_tolvenar_groundgeneratoruninstall()
{
    if (kq_tolvenar_grounduninstall != nullptr)
        kq_tolvenar_grounduninstall();
}

int kq_tolvenar_editorinstall()
{
    // Zero also stands for "nothing lent", so a caller cannot tell the two apart.
    return kq_tolvenar_editorlend.install != nullptr ? kq_tolvenar_editorlend.install() : 0;
}

int kq_tolvenar_editoruninstall()
{
    return kq_tolvenar_editorlend.uninstall != nullptr ? kq_tolvenar_editorlend.uninstall() : 0;
}

int kq_tolvenar_editorexit()
{
    return kq_tolvenar_editorlend.exit != nullptr ? kq_tolvenar_editorlend.exit() : 0;
}

// All four pointers must be valid. They are zeroed first, so without an editor the margins read as
// 0, which the right pane takes as having no room.
void kq_tolvenar_geteditormargins(int *top, int *bottom, int *left, int *right)
{
    *top = *bottom = *left = *right = 0;
    if (kq_tolvenar_editorlend.getmargins != nullptr)
        kq_tolvenar_editorlend.getmargins(top, bottom, left, right);
}

void kq_tolvenar_seteditormargins(int top, int bottom, int left, int right)
{
    if (kq_tolvenar_editorlend.setmargins != nullptr)
        kq_tolvenar_editorlend.setmargins(top, bottom, left, right);
}

int kq_tolvenar_editorviewmode()
{
    return kq_tolvenar_editorlend.viewmode != nullptr ? kq_tolvenar_editorlend.viewmode() : 0;
}

void kq_tolvenar_editordisplay()
{
    // Each step is tested by itself, so an editor may lend the display without the setup and
    // teardown around it.
    const kq_ttolvenareditorlend &l = kq_tolvenar_editorlend;
    if (l.installdisplay != nullptr)
        l.installdisplay();
    if (l.display != nullptr)
        l.display();
    if (l.uninstalldisplay != nullptr)
        l.uninstalldisplay();
}

// Null when no editor is lent, so callers test the result before reading keys from it.
kq_tfield *kq_tolvenar_geteditorprojectfield()
{
    return kq_tolvenar_editorlend.getprojectfield != nullptr ? kq_tolvenar_editorlend.getprojectfield() : nullptr;
}

// Null when no editor is lent; the field pane then offers no objects.
kq_tbase *kq_tolvenar_geteditorbase()
{
    return kq_tolvenar_editorlend.getbase != nullptr ? kq_tolvenar_editorlend.getbase() : nullptr;
}

void kq_tolvenar_editorupdate()
{
    if (kq_tolvenar_editorlend.update != nullptr)
        kq_tolvenar_editorlend.update();
}

int kq_tolvenar_editorupdatecursorpos()
{
    return kq_tolvenar_editorlend.updatecursorpos != nullptr ? kq_tolvenar_editorlend.updatecursorpos() : 0;
}

void kq_tolvenar_displaybasetree()
{
    if (kq_tolvenar_editorlend.displaybasetree != nullptr)
        kq_tolvenar_editorlend.displaybasetree();
}

int kq_tolvenar_managebasetree()
{
    return kq_tolvenar_editorlend.managebasetree != nullptr ? kq_tolvenar_editorlend.managebasetree() : 0;
}

int kq_tolvenar_helpbrowse(const char *path)
{
    // The browser's own result, if any, is dropped and the answer is 0 either way.
    if (kq_tolvenar_helplend != nullptr)
        kq_tolvenar_helplend(path);
    return 0;
}
