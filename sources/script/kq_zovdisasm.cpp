// Compiled code back as text: the four columns of one instruction for the
// debuggers, the console listing around a break, and a whole class as a
// source-like listing file.

#include <cstring>
#include <string>

#include "kq_file.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_winbox.h"
#include "kq_zov.h"
#include "kq_zovexec.h"

namespace {

constexpr int kq_zov_columnsize = 512;
constexpr int kq_zov_columnmax = kq_zov_columnsize - 1;
constexpr uint32_t kq_zov_flagencrypted = 4;
constexpr int kq_zov_idgoto = 2;
constexpr int kq_zov_idgosub = 3;
constexpr int kq_zov_idcallfunction = 4;
constexpr int kq_zov_idcallzovfunction = 5;
constexpr int kq_zov_idcallcfunction = 77;
constexpr int kq_zov_idfirstjump = 36; // ifequ .. ifnotxor: operand 2 is the target
constexpr int kq_zov_idlastjump = 47;
constexpr int kq_zov_jumptarget = 2;
constexpr int kq_zov_listingbefore = 20;
constexpr int kq_zov_listingafter = 19;

// By member type; type 0 has none.
constexpr const char *kq_zov_membersuffix[kq_zov_nbmember] = {
    "", ".int", ".float", ".longvoid", ".int8", ".uint8", ".int16",
    ".uint16", ".int32", ".uint32", ".int64", ".uint64", ".float32", ".float64",
};

// The declaration word of a variable type in a listing.
constexpr const char *kq_zov_typeword[] = {"int", "float", "void"};

void kq_zov_copycolumn(char *column, const std::string &text)
{
    if (column == nullptr)
        return;
    size_t n = text.size() < kq_zov_columnmax ? text.size() : kq_zov_columnmax;
    std::memcpy(column, text.data(), n);
    column[n] = 0;
}

std::string kq_zov_decimal(int v)
{
    char number[kq_zov_columnsize];
    kq_str_inttodec(number, v);
    return number;
}

std::string kq_zov_hexadecimal(long v)
{
    char number[kq_zov_columnsize];
    kq_str_longtohex(number, v);
    return number;
}

std::string kq_zov_real(float x)
{
    char number[kq_zov_columnsize];
    kq_str_floattodec(number, x);
    return number;
}

void kq_zov_pad(std::string &line, size_t upto, size_t width)
{
    if (line.size() <= upto && line.size() < width)
        line.append(width - line.size(), ' ');
}

const char *kq_zov_symboltext(const kq_tzov *cls, const kq_tzovoperand &op)
{
    const char *t = kq_stringarray_getstring(cls->symbols, op.symbol);
    return t != nullptr ? t : "";
}

std::string kq_zov_suffix(const kq_tzovoperand &op)
{
    if (op.membertype <= kq_zov_membernone || op.membertype >= kq_zov_nbmember)
        return "";
    return "." + kq_zov_decimal(op.memberoffset) + kq_zov_membersuffix[op.membertype];
}

// The value shown in parentheses: a variable by its current type, a
// constant by the class of its code; members are not followed.
std::string kq_zov_value(const kq_tzovoperand &op)
{
    const kq_tzovcontainer &c = ptr_tzovcontainer;
    if (op.kind >= 0) {
        if (op.kind >= c.nbvariable)
            return "";
        const kq_tzovvariable &v = c.variables[op.kind];
        if (v.type == kq_zov_typefloat)
            return kq_zov_real(v.value.f);
        if (v.type == kq_zov_typelong)
            return kq_zov_hexadecimal(v.value.l);
        if (v.type == kq_zov_typeint)
            return kq_zov_decimal(v.value.i);
        return "";
    }
    if (op.kind == kq_zov_codefloat)
        return kq_zov_real(op.f);
    kq_tzovoperand plain = op;
    plain.membertype = kq_zov_membernone;
    if (kq_zov_execgetparamtype(&plain) == kq_zov_typelong)
        return kq_zov_hexadecimal(op.l);
    return kq_zov_decimal(op.i);
}

bool kq_zov_iscall(int id)
{
    return id == kq_zov_idcallfunction || id == kq_zov_idcallzovfunction || id == kq_zov_idcallcfunction;
}

const char *kq_zov_instructionname(int id)
{
    const char *name = id >= 0 && id < kq_zov_nbinstructionrow ? ptr_tzovcompiler[id].name : nullptr;
    return name != nullptr ? name : "";
}

// Line n (1-based) of the class's source document, or null.
const char *kq_zov_sourceline(kq_tzov *cls, int n)
{
    char *text = nullptr;
    if (cls->source == nullptr || kq_winbox_texteditorgetline(cls->source, &text, nullptr, nullptr, n - 1) == 0)
        return nullptr;
    return text;
}

bool kq_zov_firstofline(const kq_tzov *cls, int address)
{
    return address == 0 || cls->instructions[address].docline != cls->instructions[address - 1].docline;
}

std::string kq_zov_trimmed(const char *text)
{
    if (text == nullptr)
        return "";
    while (*text == ' ' || *text == '\t')
        text++;
    return text;
}

// A listing operand: string constants quoted, jump targets as constants.
std::string kq_zov_listoperand(const kq_tzov *cls, const kq_tzovinstruction &ins, int k)
{
    constexpr char prefix[] = "string::";
    constexpr size_t prefixsize = sizeof prefix - 1;
    const kq_tzovoperand &op = ins.operand[k];
    const char *t = kq_zov_symboltext(cls, op);
    std::string out;
    bool quoted = std::strlen(t) >= prefixsize;
    for (size_t i = 0; quoted && i < prefixsize; i++)
        quoted = (t[i] >= 'A' && t[i] <= 'Z' ? t[i] + ('a' - 'A') : t[i]) == prefix[i];
    if (quoted)
        out = std::string(prefix) + "\"" + (t + prefixsize) + "\"";
    else if (ins.id == kq_zov_idgoto || ins.id == kq_zov_idgosub ||
             (ins.id >= kq_zov_idfirstjump && ins.id <= kq_zov_idlastjump && k == kq_zov_jumptarget))
        out = std::string("const::") + t;
    else
        out = t;
    return out + kq_zov_suffix(op);
}

void kq_zov_writeline(int file, std::string line)
{
    if (line.size() > kq_zov_columnmax)
        line.resize(kq_zov_columnmax);
    line.push_back('\n');
    kq_file_write(file, line.data(), static_cast<int>(line.size()));
}

void kq_zov_writelisting(kq_tzov *cls, int file)
{
    const kq_tzovcontainer &c = ptr_tzovcontainer;
    kq_zov_writeline(file, std::string("class ") + cls->name);
    kq_zov_writeline(file, "");
    for (int i = 0; i < cls->nbvariable; i++) {
        int v = cls->variables[i];
        if (v < 0 || v >= c.nbvariable)
            continue;
        std::string line = "  dim ";
        kq_zov_pad(line, kq_zov_columnmax, 57);
        const char *name = kq_stringarray_getstring(c.variablenames, v);
        line += name != nullptr ? name : "";
        line += ",";
        int type = c.variables[v].type;
        line += type >= kq_zov_typeint && type <= kq_zov_typelong ? kq_zov_typeword[type] : "";
        kq_zov_writeline(file, line);
    }
    bool documented = cls->source != nullptr;
    for (int a = 0; a < cls->nbinstruction; a++) {
        for (int l = 0; l < cls->nblabel; l++) {
            if (cls->labels[l].address != a)
                continue;
            const char *name = kq_stringarray_getstring(cls->labelnames, l);
            std::string line = std::string("label ") + (name != nullptr ? name : "");
            if (documented) {
                kq_zov_pad(line, 56, 57);
                line += " //" + kq_zov_trimmed(kq_zov_sourceline(cls, cls->labels[l].line));
            }
            kq_zov_writeline(file, line);
        }
        const kq_tzovinstruction &ins = cls->instructions[a];
        std::string line = std::string("  ") + kq_zov_instructionname(ins.id);
        kq_zov_pad(line, 20, 21);
        line += " ";
        for (int k = 0; k < ins.nboperand; k++) {
            if (k > 0)
                line += ",";
            line += kq_zov_listoperand(cls, ins, k);
        }
        if (documented && kq_zov_firstofline(cls, a))
            line += " //" + kq_zov_trimmed(kq_zov_sourceline(cls, ins.docline));
        kq_zov_writeline(file, line);
    }
}

} // namespace

int kq_zov_disassemble(kq_tzov *cls, int address, char *position, char *instruction, char *operands, char *source)
{
    for (char *column : {position, instruction, operands, source})
        kq_zov_copycolumn(column, "");
    if (cls == nullptr || address < 0 || address >= cls->nbinstruction) {
        kq_zov_copycolumn(position, kq_zov_decimal(address) + ":0");
        kq_zov_copycolumn(instruction, "(out of code)");
        return -1;
    }
    const kq_tzovinstruction &ins = cls->instructions[address];
    std::string where = kq_zov_decimal(address) + ":" + kq_zov_decimal(ins.line);
    for (int l = 0; l < cls->nblabel; l++)
        if (cls->labels[l].address == address) {
            const char *name = kq_stringarray_getstring(cls->labelnames, l);
            where += std::string(" ") + (name != nullptr ? name : "");
            break;
        }
    kq_zov_copycolumn(position, where);

    int first = 0;
    std::string name = kq_zov_instructionname(ins.id);
    if (kq_zov_iscall(ins.id) && ins.nboperand > 0) {
        const kq_tzovoperand &target = ins.operand[0];
        name = kq_zov_symboltext(cls, target) + kq_zov_suffix(target) + "(" + kq_zov_decimal(target.i) + ")";
        first = ins.id == kq_zov_idcallzovfunction ? 2 : 1;
    }
    kq_zov_copycolumn(instruction, name);

    std::string list;
    for (int k = first; k < ins.nboperand; k++) {
        const kq_tzovoperand &op = ins.operand[k];
        if (k > first)
            list += ",";
        list += kq_zov_symboltext(cls, op) + kq_zov_suffix(op) + "(" + kq_zov_value(op) + ")";
    }
    kq_zov_copycolumn(operands, list);

    if (kq_zov_firstofline(cls, address)) {
        const char *text = kq_zov_sourceline(cls, ins.docline);
        if (text != nullptr)
            kq_zov_copycolumn(source, text);
    }
    return 0;
}

void kq_zov_disassembletofile(kq_tzov *cls, const char *filename)
{
    if (cls == nullptr)
        return;
    if ((cls->flags & kq_zov_flagencrypted) != 0) {
        kq_winbox_printconsol("kq_zov_disassembletofile() error: Can not disassemble an encrypted Zov class.");
        return;
    }
    // The old listing stays until the new one is whole.
    char temporary[kq_file_namesize];
    int file = -1;
    kq_file_opensave(filename, &file, temporary);
    if (file < 0)
        return;
    kq_zov_writelisting(cls, file);
    kq_file_closesave(file, filename, temporary);
}

void kq_zov_printlisting(kq_tzov *cls, int address)
{
    char position[kq_zov_columnsize];
    char instruction[kq_zov_columnsize];
    char operands[kq_zov_columnsize];
    char source[kq_zov_columnsize];
    for (int i = address - kq_zov_listingbefore; i <= address + kq_zov_listingafter; i++) {
        kq_zov_disassemble(cls, i, position, instruction, operands, source);
        std::string line = position;
        kq_zov_pad(line, 9, 11);
        line += std::string(" ") + instruction;
        kq_zov_pad(line, 19, 21);
        line += std::string(" ") + operands;
        if (source[0] != 0) {
            kq_zov_pad(line, 55, 57);
            line += std::string(" ;") + source;
        }
        if (line.size() > kq_zov_columnmax)
            line.resize(kq_zov_columnmax);
        if (i == address)
            kq_winbox_printcolorconsol(line.c_str(), kq_zov_listingcolour);
        else
            kq_winbox_printconsol(line.c_str());
    }
}
