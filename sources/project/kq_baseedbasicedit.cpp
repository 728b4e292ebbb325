// Editing the project's class texts and scrambling them with the project's
// script password.
#include <string>

#include "kq_baseedbasic.h"
#include "kq_file.h"
#include "kq_str.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_tolvenar.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxprogress.h"

namespace {

constexpr int kq_baseedbasicedit_pack = 2;

int chosen(int n, const char *title)
{
    if (n == -1)
        n = kq_baseed_selectbasic(title);
    return kq_baseed_getindexedbasic(n) != nullptr ? n : -1;
}

const char *textfile(const kq_tbaseedbasic &e)
{
    return e.location[0] != 0 ? e.location : kq_winbox_texteditorgetname(e.document);
}

// The stored document becomes doc: the old one released, the class marked.
void store(int n, kq_twbtexteditor *doc)
{
    kq_twbtexteditor *old = kq_baseed_getindexedbasic(n);
    kq_winbox_texteditorsetname(doc, kq_winbox_texteditorgetname(old));
    kq_baseed_setindexedbasic(n, doc);
    kq_winbox_texteditorfree(old);
    kq_baseed_basicsetflagrecompile(n);
}

// The text to edit: from disk for an autosave class when its file is not
// empty, else a copy of the stored one.
kq_twbtexteditor *workingcopy(const kq_tbaseedbasic &e)
{
    if ((e.flags & kq_baseed_basicflagautosave) != 0) {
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
    kq_twbtexteditor *copy = workingcopy(e);
    kq_winbox_texteditorsetstartupcursor(e.cursorcolumn, e.cursorline);
    kq_winbox_texteditordecrypt(copy, ptr_tbaseedproject.basicpassword);
    kq_winbox_texteditor("Basic", &copy, -1, -1, -1, -1, 0, 0);
    if (kq_winbox_request("Do you want to save your modifications?", -1, -1) != kq_winbox_requestok) {
        kq_winbox_texteditorfree(copy);
        return 0;
    }
    kq_winbox_texteditorencrypt(copy, ptr_tbaseedproject.basicpassword);
    int column = 0, line = 0;
    kq_winbox_texteditorgetstartupcursor(&column, &line);
    kq_baseed_basicsetpos(n, column, line);
    store(n, copy); // packs it
    if ((ptr_tbaseedproject.basic[n].flags & kq_baseed_basicflagautosave) != 0) {
        kq_winbox_texteditorsavetxt(copy, textfile(ptr_tbaseedproject.basic[n]));
        kq_winbox_texteditorcrunch(copy, kq_baseedbasicedit_pack);
    }
    return 0;
}

int kq_baseed_basicsetpassword(const char *password)
{
    char *stored = ptr_tbaseedproject.basicpassword;
    if (password == nullptr) {
        kq_winbox_passwordmodify("Set basic password", stored, -1, -1);
        stored[kq_baseed_namesize - 1] = 0;
        return 0;
    }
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
