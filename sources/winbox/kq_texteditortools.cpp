// The text editor's commands beyond the text: search and replacement by
// queued keys, the document and copy-buffer files, and compiling, linking
// and running the document as a script class.
#include <algorithm>
#include <cstring>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_texteditor_local.h"
#include "kq_texteditorscript.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxwindow.h"

namespace {

// The script module's compile, pack, load and run, or none (kq_texteditorscript.h).
const kq_twbtexteditorscript &kq_tetools_zov()
{
    // The getter never returns null, so this needs no test. The table is fetched at each call, so
    // one lent later takes effect at once.
    return *kq_winbox_texteditorgetscript();
}

constexpr char kq_tetools_documents[] = "zov,zoh,etx,txt,*";
constexpr char kq_tetools_buffers[] = "zov,zoh,txt,*";
constexpr char kq_tetools_executables[] = "zoz,zoc";
constexpr char kq_tetools_done[] = "Operations done.";
constexpr char kq_tetools_errors[] = "Errors found.";
// Used both for packing a saved etx document and for packing a linked executable.
constexpr int kq_tetools_savelevel = 6;
// Key codes as they are put in the view's key queue.
constexpr int kq_tetools_keyinsert = 1;
constexpr int kq_tetools_keyright = 20;
constexpr int kq_tetools_inputlength = 64;
constexpr int kq_tetools_intsize = static_cast<int>(sizeof(int32_t));

char *kq_tetools_line(kq_twbtexteditor *doc, int index)
{
    // Lines are slots of equal size in one block, so the document must be unpacked. The index is
    // widened so that the offset is not worked out in 32 bits.
    return doc->line + static_cast<int64_t>(index) * kq_texteditor_linesize;
}

// Bytes from 128 up are not word characters, so an accented letter ends a word here.
bool kq_tetools_isword(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool kq_tetools_hasextension(const char *path, const char *extension)
{
    char found[kq_texteditor_buffersize];
    kq_str_getfileextension(found, path);
    return kq_str_cmpcase(found, extension) == 0;
}

// The guard of the commands below, which use the window's search text and path buffers without
// testing them again.
bool kq_tetools_viewed(const kq_twbtexteditor *doc)
{
    return doc != nullptr && doc->view.findtext != nullptr && doc->view.path != nullptr;
}

// The path buffer emptied, then the file dialog; false when cancelled.
bool kq_tetools_ask(kq_twbtexteditor *doc, const char *title, const char *extensions)
{
    // This is the view's own buffer, so a cancelled dialog loses the path that was there; the
    // document's name is kept apart in view.filename.
    char *path = doc->view.path;
    path[0] = 0;
    kq_winbox_fileselect(title, extensions, path, -1, -1);
    return path[0] != 0;
}

// The first occurrence in each searched text only: a refused one sends the
// search to the next line. At a match the keys that select it go to the
// queue, then `typed`.
bool kq_tetools_search(kq_twbtexteditor *doc, const char *typed)
{
    // The search reads the lines in place, so they have to be plain.
    kq_texteditor_unpack(doc);
    kq_twbtexteditorview &v = doc->view;
    const char *find = v.findtext;
    const int length = static_cast<int>(strlen(find));
    const int y = ptr_twinbox.texteditorcursory;
    // Runs from the cursor's line to the last one and does not wrap round to the top.
    for (int l = std::max(y, 0); l < doc->nbline; l++) {
        // Only the cursor's line is searched from a column, later ones from 0. The column is held
        // within the line, as the cursor may stand beyond its end.
        const int from = l == y ? std::clamp(ptr_twinbox.texteditorcursorx, 0, kq_texteditor_linelength(doc, l)) : 0;
        const char *s = kq_tetools_line(doc, l) + from;
        const int p = v.matchcase != 0 ? kq_str_find(s, find) : kq_str_findcase(s, find);
        if (p < 0)
            continue;
        const auto at = [&](int i) { return static_cast<unsigned char>(s[i]); };
        // At the end of a line the character after the match is the terminator, which is no word
        // character, so the match stands.
        if (v.wordonly != 0 && ((p > 0 && kq_tetools_isword(at(p - 1))) || kq_tetools_isword(at(p + length))))
            continue;
        const int x = from + p;
        kq_texteditor_setcursor(doc, x, l);
        v.anchorx = -1;
        v.anchory = -1;
        // Four entries put the cursor at the match and start the selection, and one Right key for
        // each character searched extends it. Replacing "cat" with "dog" thus queues 4 + 3 + 3 =
        // 10 entries.
        for (int entry : {kq_texteditor_cursormarker, x, l, kq_texteditor_f1})
            kq_winbox_texteditorqueuekey(doc, entry);
        for (int i = 0; i < length; i++)
            kq_winbox_texteditorqueuekey(doc, kq_tetools_keyright);
        // The cast keeps bytes from 128 up positive: 0xE9 is queued as 233, not as -23 where char
        // is signed.
        for (const char *c = typed; *c != 0; c++)
            kq_winbox_texteditorqueuekey(doc, static_cast<unsigned char>(*c));
        return true;
    }
    return false;
}

// A search dialog of 264 units across, centred, without menu.
kq_twbwindow *kq_tetools_window(const char *title, int sizey)
{
    kq_tbitmap *picture = kq_winbox_windowcreatebitmap(title, 264, sizey, nullptr, kq_winbox_getcolor1(),
                                                       kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = picture != nullptr ? kq_winbox_windowcreate(title, picture, nullptr, 0, -1, -1) : nullptr;
    // The picture is freed here only when no window took it.
    if (w == nullptr)
        kq_bitmap_free(picture);
    return w;
}

// Until `go`, "Cancel" or the close box; the window is killed. True for `go`.
bool kq_tetools_dialog(kq_twbwindow *w, const char *go)
{
    // The window is redrawn and its controls tested again on each pass until one of them ends the
    // loop. The caller must not touch w afterwards.
    bool chosen = false;
    for (;;) {
        kq_winbox_windowdisplay(w);
        if (kq_winbox_windowtestressource(w, go) != 0) {
            chosen = true;
            break;
        }
        if (kq_winbox_windowtestressource(w, "Cancel") != 0)
            break;
        int cx = 0, cy = 0;
        if (kq_winbox_windowtest(w, &cx, &cy) == -1)
            break;
    }
    kq_winbox_windowkill(w);
    return chosen;
}

// The heap copy of a file, its size in *size; null when empty or unreadable.
char *kq_tetools_read(const char *path, int *size)
{
    *size = kq_file_getsize(path);
    if (*size <= 0)
        return nullptr;
    auto *block = static_cast<char *>(kq_mem_alloc(static_cast<unsigned>(*size)));
    int handle = -1;
    // The handle stays -1 if the allocation failed, so the one test below covers that and a file
    // that would not open.
    if (block != nullptr)
        kq_file_open(path, &handle, 1);
    if (handle == -1) {
        kq_mem_dealloc(block);
        return nullptr;
    }
    *size = std::max(kq_file_read(handle, block, *size), 0);
    kq_file_close(handle);
    // A failed read still returns the block, with a size of 0, so the caller has to free anything
    // that is not null.
    return block;
}

// The document compiled into a fresh memory file, named in object.
void kq_tetools_build(kq_twbtexteditor *doc, char *object)
{
    char source[kq_texteditor_buffersize];
    // Both names are temporary ones for files held in memory, the source text and the compiled
    // object.
    kq_sys_getfiletmp(source);
    kq_sys_getfiletmp(object);
    char *text = nullptr;
    int size = 0;
    kq_winbox_texteditorconverttobuffer(doc, &text, &size);
    kq_filememory_directinstall(source, text, size);
    kq_mem_dealloc(text);
    // The object file must exist before compilezov is given its name.
    kq_filememory_directcreate(object);
    // Errors are cleared first, so that the count the caller reads after the build is this build's
    // own. With no script module lent that count is 1, and the commands report errors.
    kq_tetools_zov().clearerrorfound();
    kq_tetools_zov().includezov(source);
    kq_tetools_zov().compilezov(object);
    // Only the source goes here. The object file is left for the caller, which has to uninstall it
    // on every path.
    kq_filememory_uninstall(source);
}

// The window's controls bound to fields of the old record (the scrollers'
// ranges and mirrors) are bound to the same fields of the new one.
template <typename T> void kq_tetools_rebind(T *&bound, kq_twbtexteditor *from, kq_twbtexteditor *to)
{
    const auto *p = reinterpret_cast<const char *>(bound), *start = reinterpret_cast<const char *>(from);
    // A pointer 40 bytes into the old record comes out 40 bytes into the new one. Null and
    // pointers to anything outside the record are left as they are.
    if (p >= start && p < start + sizeof(kq_twbtexteditor))
        bound = reinterpret_cast<T *>(reinterpret_cast<char *>(to) + (p - start));
}

void kq_tetools_moveview(kq_twbtexteditor *from, kq_twbtexteditor *to)
{
    // The view is copied whole and then emptied in the old record, so that the window and buffers
    // are not released when that record is freed.
    to->view = from->view;
    from->view = {};
    kq_twbwindow *w = to->view.window;
    for (int i = 0; w != nullptr && i < w->nbressource; i++) {
        kq_twbressource &r = w->ressource[i];
        // These are the integer pointers a control can have into the record; the character pointer
        // is of another type and is done separately below.
        for (int32_t **bound : {&r.ptrmin, &r.ptrmax, &r.ptrlong, &r.inertia, &r.alpha, &r.red, &r.green, &r.blue})
            kq_tetools_rebind(*bound, from, to);
        kq_tetools_rebind(r.ptrchar, from, to);
    }
}

void kq_tetools_report(const char *line)
{
    kq_winbox_printconsol(line);
    kq_winbox_consol(-1, -1);
}

} // namespace

void kq_winbox_texteditorqueuekey(kq_twbtexteditor *doc, int entry)
{
    if (doc == nullptr)
        return;
    kq_twbtexteditorview &v = doc->view;
    // Entries are 32-bit integers, so columns and line numbers can travel among the key codes. If
    // the array cannot grow, the entry is dropped.
    auto *cell = static_cast<int32_t *>(
        kq_array_insertcellend(&v.nbkey, reinterpret_cast<void **>(&v.key), kq_tetools_intsize));
    if (cell != nullptr)
        *cell = entry;
}

// Nothing is typed after the match, so it is left selected. Returns 1 when one was found,
// otherwise 0.
int kq_winbox_texteditorfindnext(kq_twbtexteditor *doc)
{
    return kq_tetools_viewed(doc) && kq_tetools_search(doc, "") ? 1 : 0;
}

int kq_winbox_texteditorreplacenext(kq_twbtexteditor *doc)
{
    if (!kq_tetools_viewed(doc))
        return 0;
    kq_twbtexteditorview &v = doc->view;
    const int remembered = v.insertmode;
    // Set at once, ahead of the queued keys, so that the replacement is inserted when they are
    // played and does not overwrite the text after the match.
    v.insertmode = 1;
    const bool found = kq_tetools_search(doc, v.replacetext);
    // Played last, the Insert key turns the view back to overwrite.
    if (remembered == 0)
        kq_winbox_texteditorqueuekey(doc, kq_tetools_keyinsert);
    return found ? 1 : 0;
}

void kq_winbox_texteditorfind(kq_twbtexteditor *doc)
{
    if (!kq_tetools_viewed(doc))
        return;
    kq_twbtexteditorview &v = doc->view;
    kq_twbwindow *w = kq_tetools_window("Find", 53);
    if (w == nullptr)
        return;
    // The controls are given the view's own fields, so nothing has to be copied back; the search
    // reads the same fields afterwards.
    kq_winbox_windowcreatecharinputressource(w, "Findstring", "", 2, 9, kq_tetools_inputlength, v.findtext, 0);
    kq_winbox_windowcreatebuttonressource(w, "Find", "Find", nullptr, 2, 41, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 234, 41, 0, 0, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Word only", "Word only", 2, 21, 1, 0, &v.wordonly, 0);
    kq_winbox_windowcreatetextressource(w, "Find by", "Find", 2, 2, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Match case", "Match case", 2, 31, 1, 0, &v.matchcase, 0);
    if (kq_tetools_dialog(w, "Find"))
        kq_winbox_texteditorfindnext(doc);
}

void kq_winbox_texteditorreplace(kq_twbtexteditor *doc)
{
    if (!kq_tetools_viewed(doc))
        return;
    kq_twbtexteditorview &v = doc->view;
    kq_twbwindow *w = kq_tetools_window("Replace", 71);
    if (w == nullptr)
        return;
    kq_winbox_windowcreatecharinputressource(w, "Findtext", "", 2, 8, kq_tetools_inputlength, v.findtext, 0);
    kq_winbox_windowcreatebuttonressource(w, "Replace", "Replace", nullptr, 2, 59, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 234, 59, 0, 0, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Word only", "Word only", 2, 39, 1, 0, &v.wordonly, 0);
    kq_winbox_windowcreatecharinputressource(w, "Replacestring", "", 2, 27, kq_tetools_inputlength, v.replacetext,
                                             0);
    kq_winbox_windowcreatetextressource(w, "Replace by", "Replace by", 2, 20, 0);
    kq_winbox_windowcreatetextressource(w, "Find by", "Find", 2, 2, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Match case", "Match case", 2, 49, 1, 0, &v.matchcase, 0);
    // One choice of Replace deals with one occurrence, the next from the cursor.
    if (kq_tetools_dialog(w, "Replace"))
        kq_winbox_texteditorreplacenext(doc);
}

// Takes the address of the caller's pointer because loading makes a new record. If the dialog is
// cancelled or nothing is loaded, the old document stays in place.
void kq_winbox_texteditorloaddocument(kq_twbtexteditor **doc)
{
    if (doc == nullptr || !kq_tetools_viewed(*doc))
        return;
    kq_twbtexteditor *old = *doc;
    if (!kq_tetools_ask(old, "Load document", kq_tetools_documents))
        return;
    const char *path = old->view.path;
    kq_str_copy(old->view.filename, path);
    kq_twbtexteditor *loaded = nullptr;
    if (kq_tetools_hasextension(path, "etx")) {
        loaded = kq_winbox_texteditorload(path);
        // An etx file that cannot be read as a document opens as a new one.
        if (loaded == nullptr)
            loaded = kq_winbox_texteditornew();
        // Brought to level 0, so that the view gets plain lines whatever level the file was saved
        // at.
        kq_winbox_texteditorcrunch(loaded, 0);
    } else {
        loaded = kq_winbox_texteditorloadtxt(path);
    }
    if (loaded == nullptr)
        return;
    // The file may have been saved scrambled, so it is read with the password of the document it
    // replaces; this has to come before that record is freed.
    kq_winbox_texteditordecrypt(loaded, old->password);
    // The view goes over whole; the password stays with the old record.
    kq_tetools_moveview(old, loaded);
    loaded->password[0] = 0;
    // Freed last, once its password has been used and its view taken over.
    kq_winbox_texteditorfree(old);
    *doc = loaded;
}

void kq_winbox_texteditorsavedocument(kq_twbtexteditor *doc, int saveas)
{
    if (!kq_tetools_viewed(doc))
        return;
    kq_twbtexteditorview &v = doc->view;
    // Save as always asks, and the answer becomes the document's name; cancelling ends the command
    // before anything is written.
    if (saveas != 0) {
        if (!kq_tetools_ask(doc, "Save document", kq_tetools_documents))
            return;
        kq_str_copy(v.filename, v.path);
    } else if (v.filename[0] == 0 || kq_file_getsize(v.filename) <= 0) {
        // Asked for this save only: the name stays empty, so the next asks too.
        kq_tetools_ask(doc, "Save document", kq_tetools_documents);
    } else {
        // The name is known and its file exists, so the save goes there without asking.
        kq_str_copy(v.path, v.filename);
    }
    const char *path = v.path;
    if (kq_tetools_hasextension(path, "etx")) {
        // Scrambling comes before packing because it works on plain lines: done after, it would
        // unpack the document again and the file would be stored plain. Once written, both steps
        // are undone in reverse, so that editing goes on with the readable text.
        kq_winbox_texteditorencrypt(doc, doc->password);
        kq_winbox_texteditorcrunch(doc, kq_tetools_savelevel);
        kq_winbox_texteditorsave(doc, path);
        kq_winbox_texteditorcrunch(doc, 0);
        kq_winbox_texteditordecrypt(doc, doc->password);
    } else if (path[0] != 0) {
        kq_winbox_texteditorencrypt(doc, doc->password);
        kq_winbox_texteditorsavetxt(doc, path);
        kq_winbox_texteditordecrypt(doc, doc->password);
    }
}

void kq_winbox_texteditorloadbuffer(kq_twbtexteditor *doc)
{
    if (!kq_tetools_viewed(doc) || !kq_tetools_ask(doc, "Load document buffer", kq_tetools_buffers))
        return;
    int *count = &ptr_twinbox.nbtextline;
    void **cells = reinterpret_cast<void **>(&ptr_twinbox.textline);
    // The old copy buffer goes before the file is read, so an unreadable or empty file leaves it
    // empty.
    kq_array_free(count, cells);
    int size = 0;
    char *block = kq_tetools_read(doc->view.path, &size);
    if (block == nullptr)
        return;
    // The first line exists before any byte is read, so "a", a line feed and "b" give two lines,
    // and a file ending in a line feed gives an empty last one.
    auto *last = static_cast<char *>(kq_array_insertcellend(count, cells, kq_winbox_textlinesize));
    for (int i = 0; i < size && last != nullptr; i++) {
        const unsigned char c = static_cast<unsigned char>(block[i]);
        // Adding a line may move the array, so last is taken afresh each time; if it comes back
        // null, the loop ends. Carriage returns are dropped, so a CR LF pair ends just one line.
        if (c == 10)
            last = static_cast<char *>(kq_array_insertcellend(count, cells, kq_winbox_textlinesize));
        else if (c != 13)
            kq_str_appendchar(last, c);
    }
    kq_mem_dealloc(block);
}

void kq_winbox_texteditorsavebuffer(kq_twbtexteditor *doc)
{
    if (!kq_tetools_viewed(doc) || !kq_tetools_ask(doc, "Save document buffer", kq_tetools_buffers))
        return;
    const int lines = std::max(ptr_twinbox.nbtextline, 0);
    // A line takes at most kq_winbox_textlinesize - 1 characters and its line feed, exactly one
    // slot. The extra slot keeps the size above zero when there are no lines.
    auto *block = static_cast<char *>(kq_mem_alloc(static_cast<unsigned>(lines + 1) * kq_winbox_textlinesize));
    if (block == nullptr)
        return;
    int size = 0;
    for (int i = 0; i < lines; i++) {
        const char *text = ptr_twinbox.textline + static_cast<int64_t>(i) * kq_winbox_textlinesize;
        // The length is bounded by the slot, so a line without a terminator cannot run on into the
        // next.
        const int length = static_cast<int>(strnlen(text, kq_winbox_textlinesize - 1));
        std::memcpy(block + size, text, static_cast<size_t>(length));
        size += length;
        block[size++] = 10;
    }
    // Written beside the old file and renamed over it: a failed write keeps it.
    char temporary[kq_winbox_pathsize];
    int handle = -1;
    kq_file_opensave(doc->view.path, &handle, temporary);
    if (handle != -1) {
        kq_file_write(handle, block, size);
        kq_file_closesave(handle, doc->view.path, temporary);
    }
    kq_mem_dealloc(block);
}

void kq_winbox_texteditorcompile(kq_twbtexteditor *doc)
{
    if (!kq_tetools_viewed(doc))
        return;
    char object[kq_texteditor_buffersize];
    kq_tetools_build(doc, object);
    // Compiling only checks the document: the object is thrown away, and the error count is kept
    // by the script module, not in that file.
    kq_filememory_uninstall(object);
    kq_tetools_report(kq_tetools_zov().getnberrorfound() == 0 ? kq_tetools_done : kq_tetools_errors);
}

void kq_winbox_texteditorlink(kq_twbtexteditor *doc)
{
    if (!kq_tetools_viewed(doc))
        return;
    char object[kq_texteditor_buffersize];
    kq_tetools_build(doc, object);
    const bool failed = kq_tetools_zov().getnberrorfound() != 0;
    // The dialog opens only after a build without errors.
    if (!failed && kq_tetools_ask(doc, "Save Zov executable", kq_tetools_executables)) {
        const char *path = doc->view.path;
        // The pack level is a setting shared beyond this command, so it is raised for the packing
        // and then put back.
        const int pack = kq_sys_getpack();
        kq_sys_setpack(kq_tetools_savelevel);
        // The extension chooses the kind of executable; any other name writes nothing.
        if (kq_tetools_hasextension(path, "zoz"))
            kq_tetools_zov().packzoz(path, object);
        else if (kq_tetools_hasextension(path, "zoc"))
            kq_tetools_zov().packzoc(path, object);
        kq_sys_setpack(pack);
    }
    // Removed only now, because the packing above reads it.
    kq_filememory_uninstall(object);
    if (failed)
        kq_tetools_report(kq_tetools_errors);
}

void kq_winbox_texteditorrun(kq_twbtexteditor *doc)
{
    if (!kq_tetools_viewed(doc))
        return;
    char object[kq_texteditor_buffersize];
    kq_tetools_build(doc, object);
    // The class is loaded before the errors are looked at, so anything the load adds to the count
    // is seen too. The object file is no longer needed after that.
    kq_tzov *cls = kq_tetools_zov().load(object);
    kq_filememory_uninstall(object);
    if (kq_tetools_zov().getnberrorfound() == 0) {
        if (cls != nullptr) {
            kq_winbox_printconsol("Executing...");
            const int main = kq_tetools_zov().getlabeladress(cls, "main");
            // A negative address means there is no main label; nothing is run then, though the
            // command still reports that it is done.
            if (main >= 0)
                kq_tetools_zov().execute(cls, main, 0, 0.0f, nullptr);
        }
        kq_winbox_printconsol(kq_tetools_done);
    } else {
        kq_winbox_printconsol(kq_tetools_errors);
    }
    // The class is released after a run and also when errors were found but the load still gave
    // one.
    if (cls != nullptr)
        kq_tetools_zov().freelink(cls);
    kq_winbox_consol(-1, -1);
}
