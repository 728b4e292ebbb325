// Editing the project's class texts and scrambling them with the project's
// script password.
#include <string>

#include "kq_baseedbasic.h"
#include "kq_baseedbasic_local.h"
#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_str.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxprogress.h"
#include "kq_winboxwindow.h"

namespace {

// The entries' documents are kept packed with this value; any step here that reads or changes a
// stored document's lines ends by packing it again.
constexpr int kq_baseedbasicedit_pack = 2;

// Turns the argument of a public call into a usable index. -1 asks the user, and the result is
// then checked through kq_baseed_getindexedbasic, so Cancel, an index outside the list and an
// entry without a document all end as -1. After testing for n < 0, callers may index the project's
// array directly.
int chosen(int n, const char *title)
{
    if (n == -1)
        n = kq_baseed_selectbasic(title);
    return kq_baseed_getindexedbasic(n) != nullptr ? n : -1;
}

// The location wins over the document name: a class named "a" with location "src/b" is written to
// "src/b", and with an empty location to "a".
const char *textfile(const kq_tbaseedbasic &e)
{
    return e.location[0] != 0 ? e.location : kq_winbox_texteditorgetname(e.document);
}

// The stored document becomes doc: the old one released, the class marked.
void store(int n, kq_twbtexteditor *doc)
{
    // The old pointer is fetched first because kq_baseed_setindexedbasic overwrites it without
    // releasing it. The name is carried over while the old document still exists, so the class
    // keeps the name that include lines find it by.
    kq_twbtexteditor *old = kq_baseed_getindexedbasic(n);
    kq_winbox_texteditorsetname(doc, kq_winbox_texteditorgetname(old));
    kq_baseed_setindexedbasic(n, doc);
    kq_winbox_texteditorfree(old);
    // Any object code stays in the entry. This flag is what makes a build compile the class again
    // instead of linking the code of the former text.
    kq_baseed_basicsetflagrecompile(n);
}

// The text to edit: from disk for an autosave class when its file is not
// empty, else a copy of the stored one.
kq_twbtexteditor *workingcopy(const kq_tbaseedbasic &e)
{
    if ((e.flags & kq_baseed_basicflagautosave) != 0) {
        // The search is wider than textfile: when a location is set but its file is missing or
        // empty, the file named like the document is still tried. If neither loads, the stored
        // text is copied, so the editor works on a separate document in both cases.
        const char *candidates[] = {e.location[0] != 0 ? e.location : nullptr, kq_winbox_texteditorgetname(e.document)};
        for (const char *path : candidates)
            if (path != nullptr && kq_file_getsize(path) > 0) {
                kq_twbtexteditor *doc = kq_winbox_texteditorloadtxt(path);
                if (doc != nullptr)
                    return doc;
            }
    }
    return kq_winbox_texteditorcopy(e.document);
}

// Runs scramble over the stored documents themselves, with the password as it stands now, and
// packs each one again afterwards. Entries without a document are passed over. The recompile flags
// are not set, since the script itself has not changed.
void scrambleall(const char *text, void (*scramble)(kq_twbtexteditor *, const char *))
{
    kq_winboxprogressbar bar(text);
    const int n = kq_baseed_getnbbasic();
    for (int j = 0; j < n; j++) {
        bar.step(j, n);
        kq_twbtexteditor *doc = kq_baseed_getindexedbasic(j);
        if (doc == nullptr)
            continue;
        scramble(doc, ptr_tbaseedproject.basicpassword);
        kq_winbox_texteditorcrunch(doc, kq_baseedbasicedit_pack);
    }
    bar.close();
}

} // namespace

int kq_baseed_replacebasic(int n)
{
    n = chosen(n, "Select basic to replace");
    if (n < 0)
        return 0;
    char path[kq_str_size] = {};
    // An empty path means no file was chosen. The entry is untouched until the new text has
    // loaded, so a file that cannot be read leaves the old class as it was.
    kq_winbox_fileselect("Select basic", "*", path, -1, -1);
    if (path[0] == 0)
        return 0;
    kq_twbtexteditor *doc = kq_winbox_texteditorloadtxt(path);
    if (doc != nullptr)
        store(n, doc);
    return 0;
}

int kq_baseed_editbasic(int n)
{
    n = chosen(n, "Select basic to edit");
    if (n < 0)
        return 0;
    const kq_tbaseedbasic &e = ptr_tbaseedproject.basic[n];
    // The editor changes only this document. The stored one stays packed and scrambled until store
    // replaces it, which is why Cancel needs no undo.
    kq_twbtexteditor *copy = workingcopy(e);
    kq_winbox_texteditorsetstartupcursor(e.cursorcolumn, e.cursorline);
    kq_winbox_texteditordecrypt(copy, ptr_tbaseedproject.basicpassword);
    kq_winbox_texteditor("Basic", &copy, -1, -1, -1, -1, 0, 0);
    if (kq_winbox_request("Do you want to save your modifications?", -1, -1) != kq_winbox_requestok) {
        kq_winbox_texteditorfree(copy);
        return 0;
    }
    // The entry holds scrambled text, so the copy is scrambled before store hands it over, with
    // the same password that unscrambled it above.
    kq_winbox_texteditorencrypt(copy, ptr_tbaseedproject.basicpassword);
    int column = 0, line = 0;
    kq_winbox_texteditorgetstartupcursor(&column, &line);
    kq_baseed_basicsetpos(n, column, line);
    // The entry owns copy from here on, so it is not freed as on the Cancel path, and the pointer
    // stays usable for the save below.
    store(n, copy); // packs it
    if ((ptr_tbaseedproject.basic[n].flags & kq_baseed_basicflagautosave) != 0) {
        // The file gets the scrambled lines. That fits workingcopy, whose result is unscrambled
        // whether it came from disk or from the entry. Saving reads the lines, so the document is
        // packed once more.
        kq_winbox_texteditorsavetxt(copy, textfile(ptr_tbaseedproject.basic[n]));
        kq_winbox_texteditorcrunch(copy, kq_baseedbasicedit_pack);
    }
    return 0;
}

// Only the password buffer changes here. Texts already scrambled with the former password are not
// converted, so they still need that one to be read.
int kq_baseed_basicsetpassword(const char *password)
{
    char *stored = ptr_tbaseedproject.basicpassword;
    if (password == nullptr) {
        kq_winbox_passwordmodify("Set basic password", stored, -1, -1);
        stored[kq_baseed_namesize - 1] = 0;
        return 0;
    }
    // At most 511 characters are kept, which leaves room for the closing zero in the 512-byte
    // field: a text of 600 characters loses its last 89.
    const std::string text(password);
    kq_str_copy(stored, text.substr(0, kq_baseed_namesize - 1).c_str());
    return 0;
}

int kq_baseed_basicencryptall()
{
    scrambleall("Encrypting basic...", kq_winbox_texteditorencrypt);
    return 0;
}

int kq_baseed_basicdecryptall()
{
    scrambleall("Decrypting basic...", kq_winbox_texteditordecrypt);
    return 0;
}

namespace {

// A menu row calls a function without arguments, so these wrappers supply the -1 that opens the
// selector, or the null that opens the password window.
int kq_baseedbasicedit_replacemenu()
{
    return kq_baseed_replacebasic(-1);
}
int kq_baseedbasicedit_editmenu()
{
    return kq_baseed_editbasic(-1);
}
int kq_baseedbasicedit_passwordmenu()
{
    return kq_baseed_basicsetpassword(nullptr);
}

// The IDE's "Project"/"Basic" rows that edit and scramble the texts.
[[maybe_unused]] const bool kq_baseedbasicedit_menulent =
    (kq_tolvenar_lendmenu("Project/Basic", "Replace", kq_baseedbasicedit_replacemenu),
     kq_tolvenar_lendmenu("Project/Basic", "Edit", kq_baseedbasicedit_editmenu),
     kq_tolvenar_lendmenu("Project/Basic", "Set password", kq_baseedbasicedit_passwordmenu),
     kq_tolvenar_lendmenu("Project/Basic", "Encrypt all", kq_baseed_basicencryptall),
     kq_tolvenar_lendmenu("Project/Basic", "Decrypt all", kq_baseed_basicdecryptall), true);

} // namespace

namespace {

constexpr char kq_baseedbasicedit_propertytitle[] = "Zov basic property";
constexpr int kq_baseedbasicedit_propertysizex = 300;
constexpr int kq_baseedbasicedit_propertysizey = 79;
constexpr int kq_baseedbasicedit_inputlength = 64;

// The file is read completely before the old object code is freed, so a cancelled selector or an
// unreadable file costs nothing. The loaded block then belongs to the entry.
void importobject(int n)
{
    char path[kq_str_size] = {};
    kq_winbox_fileselect("Load zox", "zox", path, -1, -1);
    void *bytes = nullptr;
    const int size = path[0] != 0 && kq_file_getsize(path) > 0 ? kq_file_load(path, &bytes) : 0;
    if (size <= 0)
        return;
    kq_baseed_basicfreeobject(n);
    kq_baseed_basicsetobject(n, size, bytes);
}

// The size test comes before the selector, so the user is not asked for a file when there is no
// code to write.
void exportobject(int n)
{
    const kq_tbaseedbasic &e = ptr_tbaseedproject.basic[n];
    if (e.objectsize <= 0)
        return;
    char path[kq_str_size] = {};
    kq_winbox_fileselect("Save zox", "zox", path, -1, -1);
    if (path[0] != 0)
        kq_baseedbasic_saveobject(n, path);
}

} // namespace

// The input fields and check boxes work directly on the entry's own memory, so their changes take
// effect without an Ok step. The name is the exception: it belongs to the document and passes
// through a local buffer.
int kq_baseed_basicproperty(int n)
{
    n = chosen(n, "Select basic to edit");
    if (n < 0)
        return 0;
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(kq_baseedbasicedit_propertytitle, kq_baseedbasicedit_propertysizex,
                                                 kq_baseedbasicedit_propertysizey, nullptr, kq_winbox_getcolor1(),
                                                 kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate(kq_baseedbasicedit_propertytitle, b, nullptr, kq_wbwindow_flagnone, -1, -1);
    // Without a window nothing has taken over the bitmap, so it is freed here.
    if (w == nullptr) {
        kq_bitmap_free(b);
        return 0;
    }
    // This reference and the addresses given to the window point into the project's array. Nothing
    // called from the loop may insert or delete entries, or they would refer to another class or
    // to released memory.
    kq_tbaseedbasic &e = ptr_tbaseedproject.basic[n];
    char name[kq_str_size] = {};
    kq_str_copy(name, kq_winbox_texteditorgetname(e.document));
    constexpr int length = kq_baseedbasicedit_inputlength;
    kq_winbox_windowcreatecharinputressource(w, "Name", "Name", 2, 2, length, name, 0);
    kq_winbox_windowcreatecharinputressource(w, "Level", "Level", 2, 14, length, e.level, 0);
    kq_winbox_windowcreatecharinputressource(w, "Zox name", "Zox name", 2, 26, length, e.zoxname, 0);
    kq_winbox_windowcreatecharinputressource(w, "Location", "Location", 2, 38, length, e.location, 0);
    // The four check boxes share this one integer, each with its own bit as mask, so setting
    // Compile (1) and Autosave (4) gives 5.
    int *flags = &e.flags;
    kq_winbox_windowcreatecheckboxressource(w, "Compile", "Compile", 2, 50, kq_baseed_basicflagcompile, 0, flags, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Precompiled header", "Precompiled header", 64, 50,
                                            kq_baseed_basicflagprecompiledheader, 0, flags, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Recompile", "Recompile", 2, 60, kq_baseed_basicflagrecompile, 0, flags,
                                            0);
    kq_winbox_windowcreatecheckboxressource(w, "Autosave", "Autosave", 2, 70, kq_baseed_basicflagautosave, 0, flags, 0);
    kq_winbox_windowcreatebuttonressource(w, "Edit", "Edit", nullptr, 278, 54, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Import object code", "Import object code", nullptr, 64, 67, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Export object code", "Export object code", nullptr, 143, 67, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Remove object code", "Remove object code", nullptr, 222, 67, 0, 0, 0);
    for (;;) {
        // A changed name goes to the document before the buttons are tested, so an edit started in
        // the same pass hands the new name on through store.
        if (kq_str_cmp(name, kq_winbox_texteditorgetname(e.document)) != 0)
            kq_winbox_texteditorsetname(e.document, name);
        if (kq_winbox_windowtestressource(w, "Import object code") != 0)
            importobject(n);
        if (kq_winbox_windowtestressource(w, "Export object code") != 0)
            exportobject(n);
        if (kq_winbox_windowtestressource(w, "Remove object code") != 0)
            kq_baseed_basicfreeobject(n);
        if (kq_winbox_windowtestressource(w, "Edit") != 0)
            kq_baseed_editbasic(n);
        // An edit may have brought another document: its name is shown.
        kq_str_copy(name, kq_winbox_texteditorgetname(e.document));
        kq_winbox_windowdisplay(w);
        int x = 0, y = 0;
        if (kq_winbox_windowtest(w, &x, &y) == -1)
            break;
    }
    kq_winbox_windowkill(w);
    return 0;
}

// When the insertion gives no index, the window must not open: passing -1 on would bring up the
// selector instead.
int kq_baseed_newbasic()
{
    const int n = kq_baseed_insertbasic();
    return n >= 0 ? kq_baseed_basicproperty(n) : 0;
}

namespace {

int kq_baseedbasicedit_propertymenu()
{
    return kq_baseed_basicproperty(-1);
}

// Initialising this constant is what registers the rows: the comma expression runs both calls
// during static initialisation and then yields true. The value itself is not read.
[[maybe_unused]] const bool kq_baseedbasicedit_propertylent =
    (kq_tolvenar_lendmenu("Project/Basic", "New", kq_baseed_newbasic),
     kq_tolvenar_lendmenu("Project/Basic", "Property", kq_baseedbasicedit_propertymenu), true);

} // namespace
