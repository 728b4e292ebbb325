/*
 * Builds the project's script classes into one package and stores it in a level. A build refreshes
 * the autosave classes from disk, marks what must be recompiled by following include lines, and
 * installs plain texts as memory files under their class names. It then prepares the precompiled
 * header, compiles or links each class into one link file, and packs that file. The recompile
 * flags and object code in the project's entries carry state from one build to the next, so
 * marking has to come before the header and compile steps. An error ends the build before the
 * level's package is touched.
 */
#include "kq_baseedbuild.h"

#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseedbasic.h"
#include "kq_baseedbasic_local.h"
#include "kq_consolprint.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_winboxfileselect.h"
#include "kq_zovheader.h"
#include "kq_zovline.h"
#include "kq_zovtools.h"

namespace {

constexpr int kq_baseedbuild_pack = 2;    // the documents' packing
constexpr int kq_baseedbuild_zozpack = 6; // the package's
// A pack keeps its source's name: the linked classes are packed under this
// one, so that a build of the same classes gives the same bytes.
constexpr char kq_baseedbuild_packedname[] = "basic.zox";

// There is no range check, so n must lie between 0 and the number of entries less one.
kq_tbaseedbasic &cell(int n)
{
    return ptr_tbaseedproject.basic[n];
}

const char *docname(int n)
{
    return kq_winbox_texteditorgetname(cell(n).document);
}

// Case is ignored and the first match wins, so of two classes with the same name only the earlier
// one is found. A null name gives -1.
int findnamed(const char *name)
{
    for (int i = 0; name != nullptr && i < kq_baseed_getnbbasic(); i++)
        if (cell(i).document != nullptr && kq_str_cmpcase(docname(i), name) == 0)
            return i;
    return -1;
}

// The class texts as the compiler must read them: plain copies, unscrambled
// while a script password is set. Reading a stored document would unpack
// it, and packing it again is most of a build's work when little changed;
// the stored ones stay packed (and scrambled). Marking state per class:
// 0 not yet, 1 under way, 2 done.
struct kq_tbaseedbuildtexts {
    // Both vectors run parallel to the project's entries, so the list must not change while an
    // object of this type is in use.
    std::vector<kq_twbtexteditor *> plain;
    std::vector<char> state;
    kq_tbaseedbuildtexts()
    {
        const int n = kq_baseed_getnbbasic();
        const char *password = ptr_tbaseedproject.basicpassword;
        state.assign(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; i++) {
            kq_twbtexteditor *doc = cell(i).document;
            if (doc != nullptr) {
                doc = kq_winbox_texteditorcopy(doc);
                if (password[0] != 0)
                    kq_winbox_texteditordecrypt(doc, password);
            }
            // A null is pushed for an entry without a document too; leaving it out would shift the
            // later texts away from their indexes.
            plain.push_back(doc);
        }
    }
    ~kq_tbaseedbuildtexts()
    {
        for (kq_twbtexteditor *doc : plain)
            if (doc != nullptr)
                kq_winbox_texteditorfree(doc);
    }
    // The destructor frees the documents, so a copied object would free them a second time.
    kq_tbaseedbuildtexts(const kq_tbaseedbuildtexts &) = delete;
    kq_tbaseedbuildtexts &operator=(const kq_tbaseedbuildtexts &) = delete;
};

// Read afresh at each call, because marking sets recompile flags on the way and may turn a header
// class into a changed one.
bool headerchanged()
{
    for (int i = 0; i < kq_baseed_getnbbasic(); i++)
        if (kq_baseed_basicgetflagprecompiledheader(i) != 0 && kq_baseed_basicgetflagrecompile(i) != 0)
            return true;
    return false;
}

// Walks the include lines depth first and returns the recompile flag of the named class, or 0 for
// an unknown name. If A includes B, B includes C and C has changed, the call for C returns
// non-zero, which flags B, and B's result then flags A.
int mark(kq_tbaseedbuildtexts &texts, const char *name)
{
    const int found = findnamed(name);
    if (found < 0)
        return 0;
    // Compiled classes read the precompiled header, so a changed header class outdates them
    // without any include line. The test stands before the state check, so it also reaches a class
    // that was already walked.
    if (headerchanged())
        kq_baseed_basicsetflagrecompile(found);
    // State 1 here means the class was reached again from its own includes. The flag it has so far
    // is returned and the walk stops there, which keeps a cycle from recursing without end.
    if (texts.state[static_cast<size_t>(found)] == 1)
        kq_winbox_print((std::string("kq_baseed_compilebasicdependency() warning: include cycle found: ") + name).c_str());
    if (texts.state[static_cast<size_t>(found)] != 0)
        return kq_baseed_basicgetflagrecompile(found);
    texts.state[static_cast<size_t>(found)] = 1;
    kq_twbtexteditor *doc = texts.plain[static_cast<size_t>(found)];
    for (int l = 0; l < kq_winbox_texteditorgetnbline(doc); l++) {
        char *text = nullptr;
        kq_winbox_texteditorgetline(doc, &text, nullptr, nullptr, l);
        char word[kq_str_size], included[kq_str_size];
        // Only a line whose first word is "include", in any case, and which has a second word
        // counts; that second word is the class name looked up.
        if (text == nullptr || kq_zov_getfield(word, text, 0) < 0 || kq_str_cmpcase(word, "include") != 0 ||
            kq_zov_getfield(included, text, 1) < 0)
            continue;
        // The loop goes on after the flag is set, so the remaining includes are walked and marked
        // as well.
        if (mark(texts, included) != 0)
            kq_baseed_basicsetflagrecompile(found);
    }
    texts.state[static_cast<size_t>(found)] = 2;
    return kq_baseed_basicgetflagrecompile(found);
}

// A class is in the build when it has no level, or names the level built.
bool inbuild(int n, kq_tbase *level)
{
    // Without a level to build for, only classes with an empty level field take part. With one,
    // the names are compared ignoring case, so "Menu" matches a level called "menu".
    const char *wanted = cell(n).level;
    if (wanted[0] == 0)
        return true;
    return level != nullptr && kq_str_cmpcase(wanted, kq_base_getname(level)) == 0;
}

enum kq_tbaseedbuildaction { kq_baseedbuild_skip, kq_baseedbuild_compile, kq_baseedbuild_link };

// A class is compiled when it has the compile flag, no zox name, and either a changed text or no
// object code. Otherwise existing code is linked as it is, which covers unchanged classes and
// those with a zox name. With no code either, the class is skipped.
kq_tbaseedbuildaction action(int n)
{
    const kq_tbaseedbasic &e = cell(n);
    if ((e.flags & kq_baseed_basicflagcompile) != 0 && e.zoxname[0] == 0 &&
        ((e.flags & kq_baseed_basicflagrecompile) != 0 || e.objectsize == 0))
        return kq_baseedbuild_compile;
    return e.objectsize > 0 ? kq_baseedbuild_link : kq_baseedbuild_skip;
}

std::string tmpname()
{
    char name[kq_str_size] = {};
    kq_sys_getfiletmp(name);
    return name;
}

// Copies a memory file into a block of its own, so the result outlives the file's removal. An
// empty file gives null, which is why callers test the pointer before they use the size.
void *filecopy(const std::string &name, int *size)
{
    void *data = nullptr;
    *size = 0;
    kq_filememory_getbuffer(name.c_str(), &data, size);
    return *size > 0 ? kq_mem_copyalloc(data, *size) : nullptr;
}

// The working memory files of one build, removed whatever way it ends.
struct kq_tbaseedbuildfiles {
    std::vector<std::string> texts;
    std::string header, link;
    // The list is emptied as well, so the destructor's later call does not remove the same names
    // again.
    void removetexts()
    {
        for (const std::string &t : texts)
            kq_filememory_uninstall(t.c_str());
        texts.clear();
    }
    ~kq_tbaseedbuildfiles()
    {
        removetexts();
        // An empty name means the build ended before that file was created.
        for (const std::string *f : {&header, &link})
            if (!f->empty())
                kq_filememory_uninstall(f->c_str());
    }
};

void installtexts(kq_tbaseedbuildtexts &texts, kq_tbaseedbuildfiles &files)
{
    for (int i = 0; i < kq_baseed_getnbbasic(); i++) {
        if (cell(i).document == nullptr)
            continue;
        const std::string name = docname(i);
        // Marking covers classes of other levels too, since a class in the build may include them.
        mark(texts, name.c_str());
        char *buffer = nullptr;
        int size = 0;
        kq_winbox_texteditorconverttobuffer(texts.plain[static_cast<size_t>(i)], &buffer, &size);
        kq_winbox_texteditorcrunch(cell(i).document, kq_baseedbuild_pack);
        // The file carries the class name itself, so kq_zov_includezov and include lines can refer
        // to a class by name.
        kq_filememory_directinstall(name.c_str(), buffer, size);
        files.texts.push_back(name);
        if (buffer != nullptr)
            kq_mem_dealloc(buffer);
    }
}

// Leaves a header file for compileone in three ways: compiled anew when a header class is marked
// or no header is stored, installed from the stored bytes when nothing changed, or created empty
// when the project has no header classes.
void precompileheader(kq_tbaseedbuildfiles &files)
{
    kq_winbox_print("");
    kq_winbox_print("Precompiling headers...");
    kq_tbaseedproject &p = ptr_tbaseedproject;
    int added = 0;
    // With no stored header, every flagged class is included, even an unmarked one, because there
    // is no earlier result to reuse.
    for (int i = 0; i < kq_baseed_getnbbasic(); i++)
        if (kq_baseed_basicgetflagprecompiledheader(i) != 0 &&
            (kq_baseed_basicgetflagrecompile(i) != 0 || p.precompiledheadersize == 0)) {
            kq_zov_includezov(docname(i));
            added++;
        }
    files.header = tmpname();
    if (added > 0) {
        kq_filememory_directcreate(files.header.c_str());
        if (p.precompiledheadersize != 0)
            kq_mem_dealloc(p.precompiledheader);
        p.precompiledheadersize = 0;
        p.precompiledheader = nullptr;
        kq_zov_precompilezph(files.header.c_str());
        int size = 0;
        p.precompiledheader = filecopy(files.header, &size);
        // The size is kept only together with a real block; code elsewhere frees the header
        // whenever the size is not 0.
        p.precompiledheadersize = p.precompiledheader != nullptr ? size : 0;
    } else if (p.precompiledheadersize != 0) {
        kq_filememory_directinstall(files.header.c_str(), p.precompiledheader, p.precompiledheadersize);
    } else {
        kq_filememory_directcreate(files.header.c_str());
    }
    // After an error the flags stay set, so the next build compiles the header again.
    if (kq_zov_getnberrorfound() == 0)
        for (int i = 0; i < kq_baseed_getnbbasic(); i++)
            if (kq_baseed_basicgetflagprecompiledheader(i) != 0)
                kq_baseed_basicresetflagrecompile(i);
}

// Compiles class n into the link file: false on errors.
bool compileone(int n, const kq_tbaseedbuildfiles &files)
{
    // The header goes in before the class text, which may rely on it. An empty header file is
    // passed over.
    if (kq_file_getsize(files.header.c_str()) > 0)
        kq_zov_includezph(files.header.c_str());
    kq_zov_includezov(docname(n));
    const std::string classfile = tmpname();
    kq_filememory_directcreate(classfile.c_str());
    kq_zov_compilezov(classfile.c_str());
    // On errors the flag and the former object code stay as they were, so the class is still due
    // for compiling in the next build.
    if (kq_zov_getnberrorfound() != 0) {
        kq_filememory_uninstall(classfile.c_str());
        return false;
    }
    kq_baseed_basicresetflagrecompile(n);
    kq_zov_linkzox(files.link.c_str(), classfile.c_str());
    // The setter does not free the old code, so that is done first. If the copy fails, the entry
    // gets size 0 and null, and a later build compiles the class again for lack of code.
    kq_baseed_basicfreeobject(n);
    int size = 0;
    void *code = filecopy(classfile, &size);
    kq_baseed_basicsetobject(n, code != nullptr ? size : 0, code);
    kq_filememory_uninstall(classfile.c_str());
    return true;
}

// The linker takes file names, so the stored bytes are lent to it as a memory file for the length
// of the call.
void linkstored(int n, const kq_tbaseedbuildfiles &files)
{
    const std::string stored = tmpname();
    kq_filememory_directinstall(stored.c_str(), cell(n).object, cell(n).objectsize);
    kq_zov_linkzox(files.link.c_str(), stored.c_str());
    kq_filememory_uninstall(stored.c_str());
}

// Classes enter the link file in list order. The first class with errors stops the loop, but those
// compiled before it keep their new object code and are only linked next time.
bool compileall(kq_tbase *level, kq_tbaseedbuildfiles &files)
{
    kq_winbox_print("");
    kq_winbox_print("Compiling basic...");
    files.link = tmpname();
    kq_filememory_directcreate(files.link.c_str());
    for (int i = 0; i < kq_baseed_getnbbasic(); i++) {
        if (cell(i).document == nullptr || !inbuild(i, level))
            continue;
        switch (action(i)) {
        case kq_baseedbuild_compile:
            if (!compileone(i, files))
                return false;
            break;
        case kq_baseedbuild_link:
            linkstored(i, files);
            break;
        case kq_baseedbuild_skip:
            break;
        }
    }
    return true;
}

void storepackage(kq_tbase *level, const kq_tbaseedbuildfiles &files)
{
    const std::string package = tmpname();
    kq_filememory_directcreate(package.c_str());
    void *linked = nullptr;
    int size = 0;
    kq_filememory_getbuffer(files.link.c_str(), &linked, &size);
    kq_filememory_directinstall(kq_baseedbuild_packedname, linked, size);
    // The packing strength is a shared setting, so it is raised only around this call and then
    // restored.
    const int saved = kq_sys_getpack();
    kq_sys_setpack(kq_baseedbuild_zozpack);
    kq_zov_packzoz(package.c_str(), kq_baseedbuild_packedname);
    kq_sys_setpack(saved);
    kq_filememory_uninstall(kq_baseedbuild_packedname);
    // Without a level the package is still built, then dropped with its memory file. With one, the
    // old package is freed before the new pointer replaces it.
    if (level != nullptr) {
        uint8_t *bytes = nullptr;
        kq_base_getzoz(level, &size, &bytes);
        if (size != 0)
            kq_mem_dealloc(bytes);
        int packed = 0;
        void *copy = filecopy(package, &packed);
        kq_base_setzoz(level, copy != nullptr ? packed : 0, static_cast<uint8_t *>(copy));
    }
    kq_filememory_uninstall(package.c_str());
}

} // namespace

// The text copies live only for this call, but the recompile flags set on the way stay in the
// project's entries.
int kq_baseed_compilebasicdependency(const char *name)
{
    kq_tbaseedbuildtexts texts;
    return mark(texts, name);
}

int kq_baseed_compilebasic(kq_tbase *level)
{
    kq_winbox_print("");
    kq_winbox_print("Importing autosave basic...");
    // The later steps decide by the error count, so errors left from an earlier run would stop
    // this one.
    kq_zov_clearerrorfound();
    kq_baseed_projectgotoworkingdirectory();
    // Importing comes before marking, so a text changed on disk already has its recompile flag
    // when the include lines are followed.
    for (int i = 0; i < kq_baseed_getnbbasic(); i++)
        if (kq_baseed_basicgetflagautosave(i) != 0)
            kq_baseedbasic_import(i, kq_winbox_print);
    // This object outlives all the steps below, so the link and header files are removed on the
    // error return too.
    kq_tbaseedbuildfiles files;
    {
        // The inner block frees the plain copies as soon as the memory files hold the texts,
        // before compiling starts.
        kq_tbaseedbuildtexts texts;
        installtexts(texts, files);
    }
    precompileheader(files);
    const bool built = kq_zov_getnberrorfound() == 0 && compileall(level, files);
    files.removetexts();
    if (!built) {
        kq_winbox_print("Errors found.");
        return 0;
    }
    storepackage(level, files);
    for (int i = 0; i < kq_baseed_getnbbasic(); i++)
        kq_baseed_basicresetflagrecompile(i);
    kq_winbox_print("Operations done.");
    return 0;
}

// Dropping the object code as well as setting the flag leaves no earlier result that the build
// could link instead.
int kq_baseed_recompileallbasic(kq_tbase *level)
{
    for (int i = 0; i < kq_baseed_getnbbasic(); i++) {
        kq_baseed_basicsetflagrecompile(i);
        kq_baseed_basicfreeobject(i);
    }
    return kq_baseed_compilebasic(level);
}

// The chosen file becomes the level's package as it is, without touching the classes or their
// flags. The next successful build for that level replaces it.
int kq_baseed_insertzoz(kq_tbase *level)
{
    if (level == nullptr)
        return 0;
    char path[kq_str_size] = {};
    kq_winbox_fileselect("Select packed zoz", "zoz", path, -1, -1);
    // The old package goes only once a new one was read.
    void *bytes = nullptr;
    const int size = path[0] != 0 && kq_file_getsize(path) > 0 ? kq_file_load(path, &bytes) : 0;
    if (size <= 0)
        return 0;
    int oldsize = 0;
    uint8_t *old = nullptr;
    kq_base_getzoz(level, &oldsize, &old);
    if (oldsize != 0)
        kq_mem_dealloc(old);
    kq_base_setzoz(level, size, static_cast<uint8_t *>(bytes));
    return 0;
}
