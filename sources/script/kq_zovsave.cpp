// Class files: a class written as one ZOVX chunk in the layout the loader
// reads back, and files of one class or of every loaded class. On this
// 64-bit build every long form, data cell and long global is stored as its
// low 32 bits: the loader recomputes addresses and never uses them.

#include <cstdint>
#include <cstring>

#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_stringarray.h"
#include "kq_stringarraychunck.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_version.h"
#include "kq_zov.h"

namespace {

constexpr int kq_zov_sourcelevel = 2; // the source document's pack level
constexpr char kq_zov_banner[] = "Zov class";

// A text of the format: its length counting the terminator, the
// characters, the terminator.
void kq_zov_writetext(int file, const char *text)
{
    if (text == nullptr)
        text = "";
    int n = static_cast<int>(std::strlen(text)) + 1;
    kq_filechunck_writeint32(file, n);
    kq_filechunck_write(file, text, n);
}

void kq_zov_writetable(int file, const char *tag, kq_tstringarray *table)
{
    kq_filechunck_openwrite(file, tag);
    kq_stringarray_savechunck(table, file);
    kq_filechunck_close(file);
}

// A named table: the count, then {name, position} per entry.
void kq_zov_writenamed(int file, const char *counttag, const char *tag, int n, const int32_t *positions,
                       kq_tstringarray *names)
{
    kq_filechunck_writechildint(file, counttag, n);
    kq_filechunck_openwrite(file, tag);
    for (int i = 0; i < n; i++) {
        kq_zov_writetext(file, kq_stringarray_getstring(names, i));
        kq_filechunck_writeint32(file, positions[i]);
    }
    kq_filechunck_close(file);
}

void kq_zov_writebytes(int file, const char *counttag, const char *tag, int n, const void *bytes)
{
    kq_filechunck_writechildint(file, counttag, n);
    kq_filechunck_openwrite(file, tag);
    if (n > 0)
        kq_filechunck_write(file, bytes, n);
    kq_filechunck_close(file);
}

void kq_zov_writelabels(int file, const kq_tzov *cls)
{
    kq_filechunck_writechildint(file, "NLAB", cls->nblabel);
    kq_filechunck_openwrite(file, "LABE");
    for (int i = 0; i < cls->nblabel; i++) {
        kq_filechunck_writeint32(file, cls->labels[i].address);
        kq_zov_writetext(file, kq_stringarray_getstring(cls->labelnames, i));
        kq_filechunck_writeint32(file, cls->labels[i].line);
    }
    kq_filechunck_close(file);
}

// Little-endian words into a block of known size.
struct kq_tzovwords {
    uint8_t *at;
    void put(int32_t v)
    {
        uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; i++)
            *at++ = static_cast<uint8_t>(u >> (8 * i));
    }
    void put(float x)
    {
        int32_t w;
        std::memcpy(&w, &x, sizeof w);
        put(w);
    }
};

constexpr int kq_zov_instructionbytes = 4 * 4;
constexpr int kq_zov_operandbytes = 7 * 4;

// Four words per instruction, seven per operand; the handler is found
// again from the id. Built in memory and written at once: the instructions
// are most of a class file. False when the block could not be had: a class
// file without its code must not replace the old one.
bool kq_zov_writeinstructions(int file, const kq_tzov *cls)
{
    kq_filechunck_writechildint(file, "NKWD", cls->nbinstruction);
    kq_filechunck_openwrite(file, "KYWD");
    int64_t size = 0;
    for (int a = 0; a < cls->nbinstruction; a++)
        size += kq_zov_instructionbytes + static_cast<int64_t>(kq_zov_operandbytes) * cls->instructions[a].nboperand;
    auto *block = size > 0 && size <= INT32_MAX ? static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(size)))
                                                : nullptr;
    if (block != nullptr) {
        kq_tzovwords w{block};
        for (int a = 0; a < cls->nbinstruction; a++) {
            const kq_tzovinstruction &ins = cls->instructions[a];
            w.put(ins.line);
            w.put(ins.docline);
            w.put(ins.id);
            w.put(ins.nboperand);
            for (int k = 0; k < ins.nboperand; k++) {
                const kq_tzovoperand &op = ins.operand[k];
                w.put(op.symbol);
                w.put(op.kind);
                w.put(op.i);
                w.put(op.f);
                w.put(static_cast<int32_t>(op.l)); // the low word: the loader recomputes addresses
                w.put(op.membertype);
                w.put(op.memberoffset);
            }
        }
        kq_filechunck_write(file, block, static_cast<int>(size));
        kq_mem_dealloc(block);
    }
    kq_filechunck_close(file);
    return block != nullptr || size == 0;
}

void kq_zov_writecells(int file, const kq_tzov *cls)
{
    kq_filechunck_writechildint(file, "NDAT", cls->nbdatacell);
    kq_filechunck_openwrite(file, "DATA");
    for (int i = 0; i < cls->nbdatacell; i++)
        kq_filechunck_writelong(file, cls->datacells[i].l);
    kq_filechunck_close(file);
}

// The class's own globals: name, type, and the value of the three types.
void kq_zov_writevariables(int file, const kq_tzov *cls)
{
    const kq_tzovcontainer &c = ptr_tzovcontainer;
    kq_filechunck_writechildint(file, "NVAR", cls->nbvariable);
    kq_filechunck_openwrite(file, "VARB");
    for (int i = 0; i < cls->nbvariable; i++) {
        int v = cls->variables[i];
        bool inside = v >= 0 && v < c.nbvariable;
        kq_tzovvariable cell = inside ? c.variables[v] : kq_tzovvariable{kq_zov_typeint, {}};
        kq_zov_writetext(file, inside ? kq_stringarray_getstring(c.variablenames, v) : "");
        kq_filechunck_writeint32(file, cell.type);
        if (cell.type == kq_zov_typefloat)
            kq_filechunck_writefloat32(file, cell.value.f);
        else if (cell.type == kq_zov_typeint)
            kq_filechunck_writeint32(file, cell.value.i);
        else if (cell.type == kq_zov_typelong)
            kq_filechunck_writelong(file, cell.value.l);
    }
    kq_filechunck_close(file);
}

} // namespace

// The outcome is kept here, not in kq_file_error, which every later write
// resets: -1 when any step failed, else the chunk's closing result.
int kq_zov_savechunck(kq_tzov *cls, int file)
{
    kq_filechunck_openwrite(file, "ZOVX");
    if (cls == nullptr)
        return kq_filechunck_close(file);
    bool ok = true;
    auto step = [&ok]() { ok = ok && kq_file_error == 0; };
    const kq_tzovcontainer &c = ptr_tzovcontainer;
    kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
    step();
    kq_filechunck_openwrite(file, "CLAS");
    kq_filechunck_writepackedstring(file, cls->name);
    kq_filechunck_close(file);
    step();
    kq_zov_writetable(file, "IMPO", cls->imports);
    step();
    // The interpreter's stacks, not the class's: they hold what it needed.
    kq_filechunck_writechildint(file, "NSTK", c.stackcapacity);
    kq_filechunck_writechildint(file, "NSTD", c.stackdatacapacity);
    step();
    kq_zov_writelabels(file, cls);
    step();
    ok = kq_zov_writeinstructions(file, cls) && ok;
    step();
    kq_zov_writetable(file, "KYWT", cls->symbols);
    step();
    kq_zov_writenamed(file, "NTBS", "TABS", cls->nbstring, cls->strings, cls->stringnames);
    kq_zov_writebytes(file, "NDTS", "DATS", cls->nbstringdata, cls->stringdata);
    step();
    kq_zov_writenamed(file, "NTAB", "TABL", cls->nbdata, cls->data, cls->datanames);
    kq_zov_writecells(file, cls);
    step();
    kq_zov_writenamed(file, "NTBB", "TABB", cls->nbbyte, cls->bytes, cls->bytenames);
    kq_zov_writebytes(file, "NDTB", "DATB", cls->nbbytedata, cls->bytedata);
    step();
    kq_zov_writevariables(file, cls);
    step();
    kq_filechunck_openwrite(file, "ZSRC");
    if (cls->source != nullptr)
        kq_winbox_texteditorcrunch(cls->source, kq_zov_sourcelevel);
    kq_winbox_texteditorsavechunck(cls->source, file);
    kq_filechunck_close(file);
    step();
    kq_filechunck_openwrite(file, "INFO");
    kq_filechunck_write(file, kq_zov_banner, static_cast<int>(sizeof kq_zov_banner - 1));
    kq_filechunck_close(file);
    step();
    int closed = kq_filechunck_close(file);
    step();
    return ok ? closed : -1;
}

namespace {

// Every class in list order; false when any chunk failed.
bool kq_zov_writeall(int file, int *last)
{
    const kq_tzovcontainer &c = ptr_tzovcontainer;
    bool ok = true;
    int result = c.nbclass;
    for (int i = 0; i < c.nbclass; i++) {
        result = kq_zov_savechunck(c.classes[i], file);
        ok = ok && result >= 0;
    }
    *last = result;
    return ok;
}

} // namespace

int kq_zov_saveallchunck(int file)
{
    int result = 0;
    kq_zov_writeall(file, &result);
    return result;
}

namespace {

// Staged in a memory file: the disk sees one write of the whole content,
// and only when every step of it went through.
template <typename Write> int kq_zov_savestaged(const char *path, Write write)
{
    char staged[kq_file_namesize];
    kq_sys_getfiletmp(staged);
    if (path == nullptr || kq_filememory_directcreate(staged) == nullptr)
        return -1;
    int file = -1;
    kq_file_open(staged, &file, 0);
    bool written = file >= 0 && write(file);
    kq_file_close(file);
    bool staging = written && kq_file_error == 0;
    void *bytes = nullptr;
    int n = 0;
    kq_filememory_getbuffer(staged, &bytes, &n);
    int result = -1;
    char temporary[kq_file_namesize];
    int out = -1;
    if (staging)
        kq_file_opensave(path, &out, temporary);
    if (out >= 0) {
        kq_file_write(out, bytes, n);
        result = kq_file_closesave(out, path, temporary);
    }
    kq_filememory_uninstall(staged);
    return result;
}

} // namespace

int kq_zov_saveall(const char *path)
{
    return kq_zov_savestaged(path, [](int file) {
        int last = 0;
        return kq_zov_writeall(file, &last);
    });
}

int kq_zov_save(kq_tzov *cls, const char *path)
{
    return kq_zov_savestaged(path, [cls](int file) { return kq_zov_savechunck(cls, file) >= 0; });
}
