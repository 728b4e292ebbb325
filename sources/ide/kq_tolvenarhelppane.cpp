// The left pane's third mode: the help archive's contents as a tree, made
// by the archive's own script; a click on a page runs the script to show it.
#include "kq_tolvenar.h"

#include "kq_file.h"
#include "kq_filevirtual.h"
#include "kq_mem.h"
#include "kq_packfile.h"
#include "kq_stringarray.h"
#include "kq_tolvenar_local.h"
#include "kq_winbox.h"
#include "kq_winboxselect.h"
#include "kq_zov.h"
#include "kq_zovcall.h"

namespace {

constexpr const char *kq_tolvenar_helpscript = "help.zoz";
constexpr const char *kq_tolvenar_helpclass = "help.zox";

// Runs a label of the archive's script, with (value, 1) pushed when value
// is given; $a0 afterwards into result when asked. Only the image mounted
// here is taken down again, and a failed mount or load runs nothing.
void kq_tolvenar_runhelp(const char *label, const int *value, void **result)
{
    kq_tfilevirtual *image = kq_filevirtual_insert(kq_tolvenar_helparchive, 0, "", 0);
    if (image == nullptr)
        return;
    void *buffer = nullptr;
    int size = 0;
    kq_packfile_load(kq_tolvenar_helpscript, nullptr, &buffer, &size, "");
    kq_tzov *cls = nullptr;
    if (buffer != nullptr) {
        kq_filememory_directinstall(kq_tolvenar_helpclass, buffer, size);
        kq_mem_dealloc(buffer);
        cls = kq_zov_load(kq_tolvenar_helpclass);
        kq_filememory_uninstall(kq_tolvenar_helpclass);
    }
    const int address = cls != nullptr ? kq_zov_getlabeladress(cls, label) : -1;
    if (address >= 0) {
        if (value != nullptr) {
            kq_zov_pushint(*value);
            kq_zov_pushint(1);
        }
        kq_zov_execute(cls, address, 0, 0.0f, nullptr);
        if (result != nullptr)
            *result = kq_zov_getvariablearesult();
    }
    kq_filevirtual_delete(image);
    if (cls != nullptr)
        kq_zov_freelink(cls);
}

// The help browser's memory copy of the archive keeps the pane empty.
bool kq_tolvenar_helpbusy()
{
    return kq_filememory_isinstalled(kq_tolvenar_helparchive) != 0;
}

} // namespace

int kq_tolvenar_displayhelp()
{
    kq_ttolvenar &t = ptr_ttolvenar;
    if (kq_tolvenar_helpbusy())
        return 0;
    if (t.helptree == nullptr) {
        void *tree = nullptr;
        kq_tolvenar_runhelp("createtreeselect", nullptr, &tree);
        t.helptree = static_cast<kq_twinboxtreeselect *>(tree);
    }
    if (t.helpstrings == nullptr) {
        t.helpstrings = kq_stringarray_new();
        kq_stringarray_usehashlist(t.helpstrings, 1);
    }
    if (t.helptree != nullptr && t.leftwindow != nullptr)
        kq_winbox_windowdisplaytree(t.leftwindow, "Tree", t.helptree, t.helpstrings, t.scroller[5], t.scroller[6]);
    t.scroller[7] = kq_stringarray_getnbstring(t.helpstrings);
    return 0;
}

int kq_tolvenar_managehelp()
{
    kq_ttolvenar &t = ptr_ttolvenar;
    if (kq_tolvenar_helpbusy() || t.helptree == nullptr || t.leftwindow == nullptr)
        return 0;
    const int item =
        kq_winbox_windowmanagetree(t.leftwindow, "Tree", t.helptree, t.helpstrings, t.scroller[5], t.scroller[6]);
    if (item < 0)
        return 0;
    const int value = kq_winbox_gettreeselectindex(t.helptree, item);
    kq_tolvenar_runhelp("displayhelp", &value, nullptr);
    return 0;
}
