/*
 * Turns a test's plain description of a class into a class record whose operands are still bare
 * texts, and writes such records to disk as ZOVX chunks. kq_testzov_build fills the record table
 * by table and enters it in the global container; kq_testzov_save opens a file and passes each
 * class to kq_testzov_writeclass, which emits the child chunks in a fixed order. Stack capacities
 * and variable values are not held in the class but read from the container at the time of
 * writing, so the container must still be in place then.
 */
#include "kq_testzovclass.h"

#include <cstdlib>
#include <cstring>

#include "kq_array.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_stringarraychunck.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_zovcompile.h"

namespace {

kq_tstringarray *names()
{
    kq_tstringarray *t = kq_stringarray_new();
    kq_stringarray_usehashlist(t, 1);
    return t;
}

// Stores both the count and the pointer through the references, so a field pair of the class
// record is set in one call and the cell size follows from the field's type.
template <typename T> T *cells(int32_t &count, T *&array, int n)
{
    kq_array_create(&count, reinterpret_cast<void **>(&array), static_cast<int>(sizeof(T)), n);
    return array;
}

void writename(int file, const char *text)
{
    // The length includes the terminator: "abc" is written as 4 followed by four bytes.
    int n = static_cast<int>(std::strlen(text)) + 1;
    kq_filechunck_writeint32(file, n);
    kq_filechunck_write(file, text, n);
}

void writeolderpacked(int file, const char *text)
{
    int n = static_cast<int>(std::strlen(text)) + 1;
    kq_filechunck_writeint16(file, n);
    // The packed size is known only after the data is written, so a zero holds its place; the code
    // then seeks back to fill it in and returns to the end, where the next write has to go.
    int at = kq_file_getpos(file);
    kq_filechunck_writeint16(file, 0);
    int packed = kq_filechunck_writedata(file, n, text, 3);
    int end = kq_file_getpos(file);
    kq_file_seek(file, at, 0);
    kq_file_writeint16(file, packed);
    kq_file_seek(file, end, 0);
}

struct writer {
    int file;
    const char *skip;
    // On false nothing has been written, so the caller must write no body and must not call close;
    // the child is then absent altogether, not empty.
    bool open(const char *tag)
    {
        if (skip != nullptr && std::strcmp(skip, tag) == 0)
            return false;
        kq_filechunck_openwrite(file, tag);
        return true;
    }
    void close() { kq_filechunck_close(file); }
    void count(const char *tag, int v)
    {
        if (open(tag)) {
            kq_filechunck_writeint32(file, v);
            close();
        }
    }
    void table(const char *tag, kq_tstringarray *t)
    {
        if (open(tag)) {
            kq_stringarray_savechunck(t, file);
            close();
        }
    }
    // The count and the table are separate children, so skip can drop one and leave the other,
    // giving a count without its table or the reverse.
    void named(const char *counttag, const char *tag, int n, const int32_t *positions, kq_tstringarray *t)
    {
        count(counttag, n);
        if (open(tag)) {
            for (int i = 0; i < n; i++) {
                writename(file, kq_stringarray_getstring(t, i));
                kq_filechunck_writeint32(file, positions[i]);
            }
            close();
        }
    }
    void bytes(const char *counttag, const char *tag, int n, const void *data)
    {
        count(counttag, n);
        if (open(tag)) {
            // With n = 0 the child is still written, with an empty body.
            if (n > 0)
                kq_filechunck_write(file, data, n);
            close();
        }
    }
};

} // namespace

kq_tzov *kq_testzov_build(const kq_ttestzovclass &form, bool group)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    // The registers are shared by all classes, so they are added only while the container has no
    // variables; a second build finds them there.
    if (c.nbvariable == 0)
        kq_zov_compileaddregisters();
    auto *cls = static_cast<kq_tzov *>(kq_mem_clearalloc(static_cast<int>(sizeof(kq_tzov))));
    kq_str_copy(cls->name, form.name.c_str());
    kq_zovcontainer_allocstack(256);
    kq_zovcontainer_allocstackdata(256);
    cls->imports = kq_stringarray_new();
    for (const std::string &i : form.imports)
        kq_stringarray_insertstring(cls->imports, i.c_str());

    cls->labelnames = names();
    cells(cls->nblabel, cls->labels, static_cast<int>(form.labels.size()));
    for (size_t i = 0; i < form.labels.size(); i++) {
        kq_stringarray_insertstring(cls->labelnames, form.labels[i].first.c_str());
        // The address is an index into the code and is stored as given; the line is just the
        // label's position in the list, from 1.
        cls->labels[i].address = form.labels[i].second;
        cls->labels[i].line = static_cast<int>(i) + 1;
    }

    cls->symbols = names();
    cells(cls->nbinstruction, cls->instructions, static_cast<int>(form.code.size()));
    for (size_t a = 0; a < form.code.size(); a++) {
        kq_tzovinstruction &ins = cls->instructions[a];
        ins.id = form.code[a].id;
        ins.line = ins.docline = static_cast<int>(a) + 1;
        ins.nboperand = static_cast<int>(form.code[a].operands.size());
        if (ins.nboperand == 0)
            continue;
        // Unlike kq_testzov::addclass, each instruction gets an operand block of its own. The
        // block is cleared and only symbol is set, which leaves the kinds to the reference pass.
        ins.operand = static_cast<kq_tzovoperand *>(
            kq_mem_clearalloc(static_cast<int>(sizeof(kq_tzovoperand)) * ins.nboperand));
        for (int k = 0; k < ins.nboperand; k++) {
            int s = kq_stringarray_insertstring(cls->symbols, form.code[a].operands[k].c_str());
            ins.operand[k].symbol = s;
            // The symbol records the instruction and the operand position that use it.
            kq_stringarray_setuservalue(cls->symbols, s, static_cast<int>(a));
            kq_stringarray_setuserid(cls->symbols, s, k);
        }
    }

    cls->stringnames = names();
    std::string text;
    cells(cls->nbstring, cls->strings, static_cast<int>(form.strings.size()));
    for (size_t i = 0; i < form.strings.size(); i++) {
        kq_stringarray_insertstring(cls->stringnames, form.strings[i].first.c_str());
        // Each entry holds the byte offset of its text in one joined block. "ab" and "c" get
        // offsets 0 and 3, and the block is 5 bytes long with both terminators.
        cls->strings[i] = static_cast<int32_t>(text.size());
        text += form.strings[i].second;
        text.push_back(0);
    }
    kq_array_copy(&cls->nbstringdata, reinterpret_cast<void **>(&cls->stringdata), 1,
                  static_cast<int>(text.size()), text.data());

    cls->datanames = names();
    std::vector<int> words;
    cells(cls->nbdata, cls->data, static_cast<int>(form.data.size()));
    for (size_t i = 0; i < form.data.size(); i++) {
        kq_stringarray_insertstring(cls->datanames, form.data[i].first.c_str());
        // Offsets here count words, not bytes: tables of three and two words start at 0 and 3 and
        // fill five cells.
        cls->data[i] = static_cast<int32_t>(words.size());
        words.insert(words.end(), form.data[i].second.begin(), form.data[i].second.end());
    }
    cells(cls->nbdatacell, cls->datacells, static_cast<int>(words.size()));
    for (size_t i = 0; i < words.size(); i++)
        cls->datacells[i].l = words[i];

    cls->bytenames = names();
    std::string raw;
    cells(cls->nbbyte, cls->bytes, static_cast<int>(form.bytes.size()));
    for (size_t i = 0; i < form.bytes.size(); i++) {
        kq_stringarray_insertstring(cls->bytenames, form.bytes[i].first.c_str());
        // No terminator is added, so the bytes may contain zeros, and an entry's length shows only
        // from the next offset or the total.
        cls->bytes[i] = static_cast<int32_t>(raw.size());
        raw += form.bytes[i].second;
    }
    kq_array_copy(&cls->nbbytedata, reinterpret_cast<void **>(&cls->bytedata), 1, static_cast<int>(raw.size()),
                  raw.data());

    for (const kq_ttestzovvariable &v : form.variables) {
        int index = v.type == kq_zov_typefloat ? kq_zov_compileaddfloat(v.name.c_str())
                    : v.type == kq_zov_typelong ? kq_zov_compileaddlong(v.name.c_str())
                                                : kq_zov_compileaddint(v.name.c_str());
        // Any type other than float and long is added as an int, so the wanted type is set
        // afterwards. The class itself keeps only the variable's index in the container, not a
        // copy of its value.
        c.variables[index].type = v.type;
        if (v.type == kq_zov_typefloat)
            c.variables[index].value.f = static_cast<float>(v.value);
        else
            c.variables[index].value.l = v.value;
        *static_cast<int32_t *>(kq_array_insertcellend(&cls->nbvariable, reinterpret_cast<void **>(&cls->variables),
                                                      sizeof(int32_t))) = index;
    }

    kq_zov_insertcontainer(cls);
    kq_zov_compilestockparam(cls);
    if (group) {
        auto *g = static_cast<kq_tzovlinkgroup *>(kq_array_insertcellend(
            &c.nblinkgroup, reinterpret_cast<void **>(&c.linkgroups), static_cast<int>(sizeof(kq_tzovlinkgroup))));
        // The new group has to start as an empty array, because the insertion below reads and
        // updates both its count and its pointer.
        g->count = 0;
        g->classes = nullptr;
        *static_cast<kq_tzov **>(
            kq_array_insertcellend(&g->count, reinterpret_cast<void **>(&g->classes), sizeof(kq_tzov *))) = cls;
    }
    return cls;
}

void kq_testzov_writeclass(int file, const kq_tzov *cls, int version, const char *skip)
{
    // A whole chunk of the current version is the engine's own writer's.
    if (version == kq_tolvenar_getversion() && skip == nullptr) {
        kq_zov_savechunck(const_cast<kq_tzov *>(cls), file);
        return;
    }
    writer w{file, skip};
    kq_filechunck_openwrite(file, "ZOVX");
    w.count("VERS", version);
    if (w.open("CLAS")) {
        // For example, 6226 writes the plain string, 6227 and 8529 the older packed form, and 8530
        // the packed form.
        if (version <= 6226)
            kq_filechunck_writestring(file, cls->name);
        else if (version <= 8529)
            writeolderpacked(file, cls->name);
        else
            kq_filechunck_writepackedstring(file, cls->name);
        w.close();
    }
    w.table("IMPO", cls->imports);
    w.count("NSTK", ptr_tzovcontainer.stackcapacity);
    // Versions before 8274 have no NSTD child, so 8273 goes straight from NSTK to NLAB.
    if (version >= 8274)
        w.count("NSTD", ptr_tzovcontainer.stackdatacapacity);
    w.count("NLAB", cls->nblabel);
    if (w.open("LABE")) {
        for (int i = 0; i < cls->nblabel; i++) {
            kq_filechunck_writeint32(file, cls->labels[i].address);
            writename(file, kq_stringarray_getstring(cls->labelnames, i));
            kq_filechunck_writeint32(file, cls->labels[i].line);
        }
        w.close();
    }
    w.count("NKWD", cls->nbinstruction);
    if (w.open("KYWD")) {
        for (int a = 0; a < cls->nbinstruction; a++) {
            const kq_tzovinstruction &ins = cls->instructions[a];
            kq_filechunck_writeint32(file, ins.line);
            kq_filechunck_writeint32(file, ins.docline);
            kq_filechunck_writeint32(file, ins.id);
            // The operand count precedes the operands because instructions vary in length; a
            // reader needs it to find the next one.
            kq_filechunck_writeint32(file, ins.nboperand);
            for (int k = 0; k < ins.nboperand; k++) {
                const kq_tzovoperand &op = ins.operand[k];
                kq_filechunck_writeint32(file, op.symbol);
                kq_filechunck_writeint32(file, op.kind);
                kq_filechunck_writeint32(file, op.i);
                kq_filechunck_writefloat32(file, op.f);
                // The operand goes out exactly as it stands in memory, so for a class that is
                // already bound l may be an address.
                kq_filechunck_writelong(file, op.l);
                kq_filechunck_writeint32(file, op.membertype);
                kq_filechunck_writeint32(file, op.memberoffset);
            }
        }
        w.close();
    }
    w.table("KYWT", cls->symbols);
    w.named("NTBS", "TABS", cls->nbstring, cls->strings, cls->stringnames);
    w.bytes("NDTS", "DATS", cls->nbstringdata, cls->stringdata);
    w.named("NTAB", "TABL", cls->nbdata, cls->data, cls->datanames);
    w.count("NDAT", cls->nbdatacell);
    if (w.open("DATA")) {
        for (int i = 0; i < cls->nbdatacell; i++)
            kq_filechunck_writeint32(file, cls->datacells[i].i);
        w.close();
    }
    w.named("NTBB", "TABB", cls->nbbyte, cls->bytes, cls->bytenames);
    w.bytes("NDTB", "DATB", cls->nbbytedata, cls->bytedata);
    w.count("NVAR", cls->nbvariable);
    if (w.open("VARB")) {
        for (int i = 0; i < cls->nbvariable; i++) {
            // The entry carries the name and not the index, which has meaning only within the
            // current container.
            int v = cls->variables[i];
            const kq_tzovvariable &cell = ptr_tzovcontainer.variables[v];
            writename(file, kq_zov_getvariablename(v));
            kq_filechunck_writeint32(file, cell.type);
            // A long is written from i as 32 bits, like an int, and a variable of any other type
            // gets a name and a type but no value.
            if (cell.type == kq_zov_typefloat)
                kq_filechunck_writefloat32(file, cell.value.f);
            else if (cell.type == kq_zov_typeint || cell.type == kq_zov_typelong)
                kq_filechunck_writeint32(file, cell.value.i);
        }
        w.close();
    }
    if (cls->source != nullptr && w.open("ZSRC")) {
        kq_winbox_texteditorsavechunck(cls->source, file);
        w.close();
    }
    // The writer's banner closes every chunk; readers skip it.
    if (w.open("INFO")) {
        static constexpr char banner[] = "Zov class";
        // The terminator is left out, so the body is 9 bytes.
        kq_filechunck_write(file, banner, static_cast<int>(sizeof banner - 1));
        w.close();
    }
    kq_filechunck_close(file);
}

void kq_testzov_save(const char *path, const std::vector<kq_tzov *> &classes, int version, const char *skip)
{
    // A file left by an earlier run is removed first. The chunks then follow one another in list
    // order, with nothing between them.
    kq_file_kill(path);
    int file = -1;
    kq_file_open(path, &file, 0);
    for (const kq_tzov *cls : classes)
        kq_testzov_writeclass(file, cls, version, skip);
    kq_file_close(file);
}

// Only the path is composed and no file is made; tests that pass the same name share one file.
std::string kq_testzov_tmp(const char *name)
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name;
}
