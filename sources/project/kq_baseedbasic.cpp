/*
 * Holds the state of the one open project in ptr_tbaseedproject: an array of source documents with
 * their flags, names, cursor and object block, beside the project's field and working directory.
 * Entries are addressed by index, and entry() checks that index for the accessors, which answer
 * -1, null or 0 when it is out of range. Inserting or deleting can move entries, so neither
 * indexes nor pointers into them should be kept across such a call. While the program loads, the
 * list is also lent to the text editor and some operations to the "Project" menu.
 */
#include "kq_baseedbasic.h"

#include <cstring>

#include "kq_array.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_tolvenar.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxselect.h"

kq_tbaseedproject ptr_tbaseedproject;

namespace {

constexpr int kq_baseed_basicpack = 2;
// The selector's column of the recompile mark.
constexpr int kq_baseed_basicmarkcolumn = 59;

// The pointer leads into the array itself, so use it before the list next grows or shrinks.
kq_tbaseedbasic *entry(int n)
{
    if (n < 0 || n >= kq_baseed_getnbbasic())
        return nullptr;
    return &ptr_tbaseedproject.basic[n];
}

int setflag(int n, int32_t bit, bool on)
{
    kq_tbaseedbasic *e = entry(n);
    if (e == nullptr)
        return -1;
    // Touches only the given bit: with flags 5, switching 2 on gives 7 and switching 1 off gives
    // 4.
    e->flags = on ? e->flags | bit : e->flags & ~bit;
    return 0;
}

// An entry that does not exist reads as 0, just like a flag that is off.
int getflag(int n, int32_t bit)
{
    const kq_tbaseedbasic *e = entry(n);
    return e != nullptr && (e->flags & bit) != 0 ? 1 : 0;
}

// The entry's fields are 512 bytes; a longer text is cut.
void copyname(char *to, const char *from)
{
    std::strncpy(to, from != nullptr ? from : "", kq_baseed_namesize - 1);
    // strncpy writes no closing zero when the text fills the space, so it is set here; 600
    // characters are cut to 511. A null text clears the field.
    to[kq_baseed_namesize - 1] = 0;
}

// The pointer to member lets the level, zoxname and location setters share one index check and one
// way of cutting.
int settext(int n, char (kq_tbaseedbasic::*field)[kq_baseed_namesize], const char *text)
{
    kq_tbaseedbasic *e = entry(n);
    if (e == nullptr)
        return -1;
    copyname(e->*field, text);
    return 0;
}

} // namespace

int kq_baseed_getnbbasic()
{
    // A null array counts as empty whatever nbbasic holds, and entry() relies on this for its
    // range check.
    return ptr_tbaseedproject.basic != nullptr ? ptr_tbaseedproject.nbbasic : 0;
}

kq_twbtexteditor *kq_baseed_getindexedbasic(int n)
{
    const kq_tbaseedbasic *e = entry(n);
    return e != nullptr ? e->document : nullptr;
}

// Gives the first match in list order. Entries without a document are skipped, and a null name
// finds nothing.
kq_twbtexteditor *kq_baseed_getnamedbasic(const char *name)
{
    for (int i = 0; name != nullptr && i < kq_baseed_getnbbasic(); i++) {
        kq_twbtexteditor *doc = ptr_tbaseedproject.basic[i].document;
        if (doc != nullptr && kq_str_cmpcase(kq_winbox_texteditorgetname(doc), name) == 0)
            return doc;
    }
    return nullptr;
}

int kq_baseed_setindexedbasic(int n, kq_twbtexteditor *document)
{
    kq_tbaseedbasic *e = entry(n);
    if (e == nullptr)
        return -1;
    if (document != nullptr)
        kq_winbox_texteditorcrunch(document, kq_baseed_basicpack);
    // The previous document is overwritten, not freed, so a caller replacing one has to deal with
    // it first. Null detaches the document and skips the crunch.
    e->document = document;
    return 0;
}

int kq_baseed_basicsetflagcompile(int n)
{
    return setflag(n, kq_baseed_basicflagcompile, true);
}
int kq_baseed_basicresetflagcompile(int n)
{
    return setflag(n, kq_baseed_basicflagcompile, false);
}
int kq_baseed_basicgetflagcompile(int n)
{
    return getflag(n, kq_baseed_basicflagcompile);
}
int kq_baseed_basicsetflagrecompile(int n)
{
    return setflag(n, kq_baseed_basicflagrecompile, true);
}
int kq_baseed_basicresetflagrecompile(int n)
{
    return setflag(n, kq_baseed_basicflagrecompile, false);
}
int kq_baseed_basicgetflagrecompile(int n)
{
    return getflag(n, kq_baseed_basicflagrecompile);
}
int kq_baseed_basicsetflagautosave(int n)
{
    return setflag(n, kq_baseed_basicflagautosave, true);
}
int kq_baseed_basicresetflagautosave(int n)
{
    return setflag(n, kq_baseed_basicflagautosave, false);
}
int kq_baseed_basicgetflagautosave(int n)
{
    return getflag(n, kq_baseed_basicflagautosave);
}
// Takes the state as an argument, unlike the set and reset pairs above; any non-zero value
// switches it on.
int kq_baseed_basicsetflagprecompiledheader(int n, int flag)
{
    return setflag(n, kq_baseed_basicflagprecompiledheader, flag != 0);
}
int kq_baseed_basicgetflagprecompiledheader(int n)
{
    return getflag(n, kq_baseed_basicflagprecompiledheader);
}

// Returns the entry's own buffer, not a copy, so writing through it changes the entry.
char *kq_baseed_basicgetlevel(int n)
{
    kq_tbaseedbasic *e = entry(n);
    return e != nullptr ? e->level : nullptr;
}
int kq_baseed_basicsetlevel(int n, const char *level)
{
    return settext(n, &kq_tbaseedbasic::level, level);
}
char *kq_baseed_basicgetzoxname(int n)
{
    kq_tbaseedbasic *e = entry(n);
    return e != nullptr ? e->zoxname : nullptr;
}
int kq_baseed_basicsetzoxname(int n, const char *name)
{
    return settext(n, &kq_tbaseedbasic::zoxname, name);
}
char *kq_baseed_basicgetlocation(int n)
{
    kq_tbaseedbasic *e = entry(n);
    return e != nullptr ? e->location : nullptr;
}
int kq_baseed_basicsetlocation(int n, const char *location)
{
    return settext(n, &kq_tbaseedbasic::location, location);
}

// Either output may be null when it is not wanted, and both stay untouched when the answer is -1.
int kq_baseed_basicgetpos(int n, int *column, int *line)
{
    const kq_tbaseedbasic *e = entry(n);
    if (e == nullptr)
        return -1;
    if (column != nullptr)
        *column = e->cursorcolumn;
    if (line != nullptr)
        *line = e->cursorline;
    return 0;
}

int kq_baseed_basicsetpos(int n, int column, int line)
{
    kq_tbaseedbasic *e = entry(n);
    if (e == nullptr)
        return -1;
    e->cursorcolumn = column;
    e->cursorline = line;
    return 0;
}

// The block is lent: it still belongs to the entry, and kq_baseed_basicfreeobject will free it.
int kq_baseed_basicgetobject(int n, int *size, void **bytes)
{
    const kq_tbaseedbasic *e = entry(n);
    if (e == nullptr)
        return -1;
    if (size != nullptr)
        *size = e->objectsize;
    if (bytes != nullptr)
        *bytes = e->object;
    return 0;
}

int kq_baseed_basicsetobject(int n, int size, void *bytes)
{
    kq_tbaseedbasic *e = entry(n);
    if (e == nullptr)
        return -1;
    // Takes the block over without freeing an earlier one, so call kq_baseed_basicfreeobject
    // first. The block must be one that kq_mem_dealloc can free.
    e->objectsize = size;
    e->object = bytes;
    return 0;
}

int kq_baseed_basicfreeobject(int n)
{
    kq_tbaseedbasic *e = entry(n);
    if (e == nullptr)
        return -1;
    // The size decides whether there is a block to free, so one stored with size 0 is left alone.
    // Both members are cleared before the release, and a second call does nothing.
    if (e->objectsize != 0) {
        void *bytes = e->object;
        e->objectsize = 0;
        e->object = nullptr;
        kq_mem_dealloc(bytes);
    }
    return 0;
}

// ---- the project's values ----

char *kq_baseed_getprojectfilename()
{
    return ptr_tbaseedproject.projectfilename;
}

kq_tfield *kq_baseed_projectgetfield()
{
    return ptr_tbaseedproject.projectfield;
}

int kq_baseed_projectsetfield(kq_tfield *field)
{
    // Only the pointer is replaced; the former field is not freed here.
    ptr_tbaseedproject.projectfield = field;
    return 0;
}

char *kq_baseed_projectgetworkingdirectory()
{
    return ptr_tbaseedproject.workingdirectory;
}

int kq_baseed_projectsetworkingdirectory(const char *directory)
{
    // Null or "" leaves the directory empty, which turns kq_baseed_projectgotoworkingdirectory
    // into a no-op.
    copyname(ptr_tbaseedproject.workingdirectory, directory);
    return 0;
}

int kq_baseed_projectselectworkingdirectory()
{
    // The user browses into the directory: the answer itself is not used.
    char answer[kq_str_size] = {};
    kq_winbox_fileselect("Set working directory", "*", answer, -1, -1);
    char current[kq_str_size] = {};
    // Reads the directory that is current once the dialog has closed, so cancelling stores one as
    // well.
    kq_file_getcurrentdirectory(current);
    copyname(ptr_tbaseedproject.workingdirectory, current);
    return 0;
}

int kq_baseed_projectgotoworkingdirectory()
{
    if (ptr_tbaseedproject.workingdirectory[0] != 0)
        kq_file_setcurrentdirectory(ptr_tbaseedproject.workingdirectory);
    return 0;
}

// ---- managing the list ----

int kq_baseed_insertbasic()
{
    kq_tbaseedproject &p = ptr_tbaseedproject;
    // Without an array the count must start at 0, since the insertion below works from it.
    if (p.basic == nullptr)
        p.nbbasic = 0;
    auto *e = static_cast<kq_tbaseedbasic *>(kq_array_insertcellenddebug(
        &p.nbbasic, reinterpret_cast<void **>(&p.basic), static_cast<int>(sizeof(kq_tbaseedbasic)), __FILE__,
        __LINE__));
    if (e == nullptr)
        return -1;
    // Zeroing gives empty names, no flags and object size 0, so kq_baseed_basicfreeobject has
    // nothing to free on a new entry.
    std::memset(e, 0, sizeof *e);
    e->document = kq_winbox_texteditornew();
    kq_winbox_texteditorsetname(e->document, "New basic");
    // The new entry is the last: with 3 before, the count is now 4 and the index 3.
    return p.nbbasic - 1;
}

namespace {

void deleteone(int n)
{
    kq_tbaseedproject &p = ptr_tbaseedproject;
    kq_tbaseedbasic *e = entry(n);
    if (e == nullptr)
        return;
    kq_twbtexteditor *doc = e->document;
    // Detached before it is freed, so a lookup in between finds null and not a dead document. The
    // cell goes last, because the steps before it still address the entry by n.
    e->document = nullptr;
    kq_baseed_basicfreeobject(n);
    if (doc != nullptr)
        kq_winbox_texteditorfree(doc);
    kq_array_deletecelldebug(&p.nbbasic, reinterpret_cast<void **>(&p.basic), static_cast<int>(sizeof(kq_tbaseedbasic)),
                             n, __FILE__, __LINE__);
}

} // namespace

int kq_baseed_deletebasic(int n)
{
    // Only -1 opens the dialog; any other index out of range deletes nothing, and the answer is 0
    // all the same.
    if (n != -1) {
        deleteone(n);
        return 0;
    }
    for (;;) {
        // Asked afresh each round, because a deletion changes the indexes behind the rows.
        const int chosen = kq_baseed_selectbasic("Select basic to delete");
        if (chosen < 0)
            return 0;
        deleteone(chosen);
    }
}

// text needs room for kq_baseed_namesize bytes; it comes back empty when there is no entry or no
// document.
void kq_baseed_getbasicselectname(int n, char *text)
{
    if (text == nullptr)
        return;
    text[0] = 0;
    kq_twbtexteditor *doc = kq_baseed_getindexedbasic(n);
    if (doc == nullptr)
        return;
    copyname(text, kq_winbox_texteditorgetname(doc));
    if (kq_baseed_basicgetflagrecompile(n) == 0)
        return;
    // The mark always fits: a name that long loses its end.
    int length = static_cast<int>(std::strlen(text));
    if (length > kq_baseed_namesize - 4)
        length = kq_baseed_namesize - 4;
    // Pads short names so the marks line up: "main" gets 55 spaces and its mark at column 59,
    // while a name of 70 characters has it right at 70. The 4 bytes copied next include the
    // closing zero.
    for (; length < kq_baseed_basicmarkcolumn; length++)
        text[length] = ' ';
    std::memcpy(text + length, "(*)", 4);
}

int kq_baseed_selectbasic(const char *title)
{
    for (int i = 0; i < kq_baseed_getnbbasic(); i++) {
        char text[kq_baseed_namesize];
        kq_baseed_getbasicselectname(i, text);
        kq_winbox_addselect(i, text, 0);
    }
    int id = -1;
    const int chosen = kq_winbox_select(title, &id, nullptr, -1, -1, kq_winbox_selectsort);
    kq_winbox_freeselect(); // the dialog empties it only when it could open
    // The rows are sorted, so the chosen row number says nothing about the list; the id given to
    // kq_winbox_addselect is the real index.
    return chosen < 0 ? -1 : id;
}

namespace {

// The text editor's symbol tree lists the project's classes through these,
// lent when the program loads.
[[maybe_unused]] const bool kq_baseedbasic_treelent =
    (kq_winbox_texteditorsetprojectbasics(kq_baseed_getnbbasic, kq_baseed_getindexedbasic), true);

// Menu operations take no argument, so this one supplies the -1 that makes kq_baseed_deletebasic
// ask.
int kq_baseedbasic_deletemenu()
{
    return kq_baseed_deletebasic(-1);
}

// The IDE's "Project" rows whose operations are these.
[[maybe_unused]] const bool kq_baseedbasic_menulent =
    (kq_tolvenar_lendmenu("Project", "Set work dir", kq_baseed_projectselectworkingdirectory),
     kq_tolvenar_lendmenu("Project", "Goto work dir", kq_baseed_projectgotoworkingdirectory),
     kq_tolvenar_lendmenu("Project/Basic", "Delete", kq_baseedbasic_deletemenu), true);

} // namespace
