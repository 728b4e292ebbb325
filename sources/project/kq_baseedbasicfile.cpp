// The project's class texts and object code moved to and from disk.
#include <string>

#include "kq_baseedbasic.h"
#include "kq_baseedbasic_local.h"
#include "kq_consolprint.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"

namespace {

constexpr int kq_baseedbasic_pack = 2;
constexpr int kq_baseedbasic_red = 0xF800; // red 255, green 0, blue 0 in 16 bits

void notfound()
{
    kq_winbox_printcolorconsol("Warning, file not found!", kq_baseedbasic_red);
}

// The printer is a parameter because the same steps report through different console functions,
// depending on who started them.
void announce(kq_tbaseedbasicprint print, const char *verb, const char *name)
{
    print((std::string(verb) + name + "...").c_str());
}

const char *textfile(const kq_tbaseedbasic &e)
{
    return e.location[0] != 0 ? e.location : kq_winbox_texteditorgetname(e.document);
}

// The text read anew from path; a different one replaces the stored one.
void reload(int n, const char *path)
{
    // The path may be the old document's own name, so the file is loaded before anything is
    // released.
    kq_tbaseedbasic &e = ptr_tbaseedproject.basic[n];
    kq_twbtexteditor *fresh = kq_winbox_texteditorloadtxt(path);
    if (fresh == nullptr) {
        notfound();
        return;
    }
    // The name is set before the comparison, so both documents carry the same one and the entry
    // keeps its name if fresh takes over.
    kq_winbox_texteditorsetname(fresh, kq_winbox_texteditorgetname(e.document));
    if (kq_winbox_texteditorcmp(fresh, e.document) != 0) {
        // kq_baseed_setindexedbasic overwrites the pointer without releasing it, so the old
        // document is remembered here and freed afterwards.
        kq_twbtexteditor *old = e.document;
        kq_baseed_setindexedbasic(n, fresh);
        kq_winbox_texteditorfree(old);
        kq_baseed_basicsetflagrecompile(n);
    } else {
        // The comparison read the stored text, so it is packed again. The recompile flag is left
        // alone, which lets a build keep using the present object code.
        kq_winbox_texteditorcrunch(e.document, kq_baseedbasic_pack);
        kq_winbox_texteditorfree(fresh);
    }
}

// Text and object code are decided separately. Without a zox name only the text is written; with a
// zox name and no location, only the code; with both, each goes to its own file. A zox name
// without object code writes no class file.
void exportone(int n, kq_tbaseedbasicprint print)
{
    if (kq_baseed_getindexedbasic(n) == nullptr)
        return;
    const kq_tbaseedbasic &e = ptr_tbaseedproject.basic[n];
    if (e.zoxname[0] == 0 || e.location[0] != 0) {
        announce(print, "Exporting ", kq_winbox_texteditorgetname(e.document));
        kq_winbox_texteditorsavetxt(e.document, textfile(e));
    }
    if (e.zoxname[0] != 0 && e.objectsize > 0) {
        announce(print, "Exporting ", e.zoxname);
        kq_baseedbasic_saveobject(n, e.zoxname);
    }
}

// Cancel leaves n negative and nothing runs. An index past the end does reach run, so the function
// passed in has to check it, as both users do through kq_baseed_getindexedbasic.
template <typename F> int chosenorgiven(int n, const char *title, F run)
{
    if (n == -1)
        n = kq_baseed_selectbasic(title);
    if (n >= 0)
        run(n);
    return 0;
}

} // namespace

void kq_baseedbasic_saveobject(int n, const char *path)
{
    const kq_tbaseedbasic &e = ptr_tbaseedproject.basic[n];
    int handle = -1;
    char temporary[kq_baseed_namesize] = {};
    // The bytes go to a temporary file first, and only kq_file_closesave puts it in place of path.
    // When no temporary file can be opened, the handle stays -1 and the old file is untouched.
    // Callers check beforehand that there is object code.
    kq_file_opensave(path, &handle, temporary);
    if (handle == -1)
        return;
    kq_file_write(handle, e.object, e.objectsize);
    kq_file_closesave(handle, path, temporary);
}

void kq_baseedbasic_import(int n, kq_tbaseedbasicprint print)
{
    if (kq_baseed_getindexedbasic(n) == nullptr)
        return;
    kq_tbaseedbasic &e = ptr_tbaseedproject.basic[n];
    if (e.zoxname[0] != 0) {
        announce(print, "Importing ", e.zoxname);
        void *bytes = nullptr;
        // The old object code is freed only once the new bytes are in memory, so a missing or
        // empty file gives the warning and keeps what the entry had.
        const int size = kq_file_getsize(e.zoxname) > 0 ? kq_file_load(e.zoxname, &bytes) : 0;
        if (size > 0) {
            kq_baseed_basicfreeobject(n);
            kq_baseed_basicsetobject(n, size, bytes);
        } else {
            notfound();
        }
        // With a zox name and no location, the class file alone stands for the class, so no text
        // is looked for and no second warning appears.
        if (e.location[0] == 0)
            return;
    }
    announce(print, "Importing ", kq_winbox_texteditorgetname(e.document));
    const char *path = textfile(e);
    if (kq_file_getsize(path) > 0)
        reload(n, path);
    else
        notfound();
}

int kq_baseed_basicexport(int n)
{
    return chosenorgiven(n, "Select basic to export", [](int i) { exportone(i, kq_winbox_print); });
}

int kq_baseed_basicexportall()
{
    kq_winbox_print("");
    kq_winbox_print("Exporting all basic...");
    for (int i = 0; i < kq_baseed_getnbbasic(); i++)
        exportone(i, kq_winbox_print);
    return 0;
}

int kq_baseed_basicimport(int n)
{
    return chosenorgiven(n, "Select basic to import", [](int i) { kq_baseedbasic_import(i, kq_winbox_printconsol); });
}

int kq_baseed_basicimportall()
{
    kq_winbox_print("");
    kq_winbox_print("Importing all basic...");
    for (int i = 0; i < kq_baseed_getnbbasic(); i++)
        kq_baseedbasic_import(i, kq_winbox_print);
    return 0;
}

namespace {

// Menu rows call without arguments; the -1 makes the selector ask for the class.
int kq_baseedbasicfile_importmenu()
{
    return kq_baseed_basicimport(-1);
}
int kq_baseedbasicfile_exportmenu()
{
    return kq_baseed_basicexport(-1);
}

// The IDE's "Project"/"Basic" rows that move texts and object code.
[[maybe_unused]] const bool kq_baseedbasicfile_menulent =
    (kq_tolvenar_lendmenu("Project/Basic", "Import", kq_baseedbasicfile_importmenu),
     kq_tolvenar_lendmenu("Project/Basic", "Export", kq_baseedbasicfile_exportmenu),
     kq_tolvenar_lendmenu("Project/Basic", "Import all", kq_baseed_basicimportall),
     kq_tolvenar_lendmenu("Project/Basic", "Export all", kq_baseed_basicexportall), true);

} // namespace
