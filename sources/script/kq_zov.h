#ifndef KQ_ZOV_H
#define KQ_ZOV_H

// The script language as the bindings meet it: the line tokenizer and line
// readers (kq_zovline.h, kq_zovfileline.h), the argument accessors every
// native thunk reads its arguments with (kq_zovarg.h), the error report of
// thunks, the import protocol of module bindings and the generic thunk
// template.

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "kq_plugin.h"
#include "kq_zovarg.h"
#include "kq_zovcall.h"
#include "kq_zovfileline.h"
#include "kq_zovline.h"
#include "kq_zovtools.h"

#include "kq_parentclass.h"

struct kq_tstringarray;
struct kq_txarray;
struct kq_twbtexteditor;

// ---- compiled classes ----

// An operand, resolved once by the compiler: a variable (kind >= 0, the
// index; int form its type, long form the address of its value) or a
// constant (negative kind, the code; its value in three forms). A member
// type of 1 to 13 makes it the typed value at base + memberoffset.
struct kq_tzovoperand {
    int32_t symbol;
    int32_t kind;
    int32_t i;
    float f;
    long l;
    int32_t membertype;
    int32_t memberoffset;
};

typedef int (*kq_tzovhandler)();

struct kq_tzovinstruction {
    int32_t line;     // script line of messages
    int32_t docline;  // 1-based line of the source document
    kq_tzovhandler handler;
    int32_t id;       // row of ptr_tzovcompiler, 0 to 77
    int32_t nboperand;
    kq_tzovoperand *operand; // null when there is none
};

struct kq_tzovlabel {
    int32_t address;
    int32_t line;
};

struct kq_tzov {
    uint32_t flags; // bit 0 linked, 1 references resolved, 2 encrypted
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref; // 0 means one owner
    char name[512];
    kq_tstringarray *imports;
    int32_t nbvariable;
    int32_t *variables; // indexes into the global variable table
    int32_t nblabel;
    kq_tzovlabel *labels;
    kq_tstringarray *labelnames;
    int32_t nbinstruction;
    kq_tzovinstruction *instructions;
    kq_tzovoperand *operandblock;
    kq_tstringarray *symbols; // one entry per operand: value = instruction, id = position
    int32_t nbstring;
    int32_t *strings;
    kq_tstringarray *stringnames;
    int32_t nbstringdata;
    char *stringdata;
    int32_t nbdata;
    int32_t *data;
    kq_tstringarray *datanames;
    int32_t nbdatacell;
    kq_uzovvar *datacells;
    int32_t nbbyte;
    int32_t *bytes;
    kq_tstringarray *bytenames;
    int32_t nbbytedata;
    uint8_t *bytedata;
    kq_twbtexteditor *source;
    void *fast; // the interpreter's decoded code, null until the class first runs
};

// Value classes and variable types.
constexpr int kq_zov_typeint = 0;
constexpr int kq_zov_typefloat = 1;
constexpr int kq_zov_typelong = 2;

// Constant codes of operands.
constexpr int kq_zov_codeint = -1;
constexpr int kq_zov_codefloat = -2;
constexpr int kq_zov_codelong = -3;
constexpr int kq_zov_codelabel = -4;
constexpr int kq_zov_codestring = -5;
constexpr int kq_zov_codethis = -6;
constexpr int kq_zov_codenative = -15;
constexpr int kq_zov_codecallclass = -16;
constexpr int kq_zov_codecalllabel = -17;

// Member types.
enum : int32_t {
    kq_zov_membernone, kq_zov_memberint, kq_zov_memberfloat, kq_zov_memberlongvoid,
    kq_zov_memberint8, kq_zov_memberuint8, kq_zov_memberint16, kq_zov_memberuint16,
    kq_zov_memberint32, kq_zov_memberuint32, kq_zov_memberint64, kq_zov_memberuint64,
    kq_zov_memberfloat32, kq_zov_memberfloat64, kq_zov_nbmember
};

// ---- the interpreter ----

struct kq_tzovvariable {
    int32_t type; // 0 int, 1 float, 2 long or pointer
    kq_uzovvar value;
};

// A data-stack cell: a type and the script value.
struct kq_tzovstackdata {
    int32_t type;
    kq_uzovvar value;
};

struct kq_tzovlinkgroup {
    int32_t count;
    kq_tzov **classes;
};

// Debug states.
constexpr int kq_zov_debugrun = 0;
constexpr int kq_zov_debugbreak = 1;
constexpr int kq_zov_debugstepover = 2;
constexpr int kq_zov_debugrunto = 3;

// A local of the function being compiled: define substitution turns its
// name into its register.
struct kq_tzovlocal {
    char name[512];
    char replacement[512]; // "$d", "$f" or "$a" and a number
    char type[512];
    int32_t reference; // 0, or the data-stack depth that receives the final value
    int32_t nbuse;
};

struct kq_tzovfunctionparam {
    int32_t type;
    int32_t typeindex; // -1 when not a declared type
};

// A declared function. Field 1 of its line is the result type, fields
// 2k + 3 the parameter types.
struct kq_tzovfunction {
    int32_t calltype; // 0 own script function, 1 of another class, 2 native
    char *line;       // owned copy of the declaration line
    int32_t nbparam;
    // 1: line and params lie in one of the compile state's function blocks
    // and go with it, not on their own.
    int32_t inblock;
    kq_tzovfunctionparam *params;
};
static_assert(sizeof(kq_tzovfunction) == 32);

struct kq_tzovmember {
    int32_t name; // entry of the member names
    int32_t type; // member type code, 14 + k for user type k
    int32_t size;
    int32_t offset;
};

struct kq_tzovtype {
    int32_t size;
    kq_txarray *members; // kq_tzovmember
};

// The state of the compile under way. The nbXstart fields count what
// existed when the latest precompile pass began.
struct kq_tzovcompilestate {
    kq_twbtexteditor *document;
    int32_t position;    // next line of the document
    int32_t linecounter; // line number of messages
    int32_t lastkeyword; // -1 for none
    int32_t sourceline;  // never reset during a compile
    int32_t skipping;
    int32_t skipdepth;
    int32_t ifdepth;
    int32_t stringblockdepth;
    int32_t nbdefinestart;
    kq_tstringarray *definenames;
    kq_txarray *definevalues; // 512-byte texts parallel to the names
    int32_t nbconststart;
    kq_tstringarray *constnames; // user value: the type code
    int32_t inenum;
    int32_t enumvalue;
    int32_t nbmacro;
    char **macros; // owned texts, the last pushed at the end
    int32_t nbtemplatestart;
    int32_t nbtemplate;
    void *templates;
    kq_tstringarray *templatenames;
    int32_t nbfunctionstart;
    int32_t nbfunction;
    kq_tzovfunction *functions;
    // The lines and parameters of a header's functions, a block a header:
    // thousands of small blocks fewer at each "import all".
    int32_t nbfunctionblock;
    void **functionblocks;
    kq_tstringarray *functionnames;
    int32_t function; // -1 outside a body
    uint32_t functionflags;
    kq_txarray *locals;                  // kq_tzovlocal
    kq_tstringarray *functionvariables; // user value: the type code
    int32_t nextint;
    int32_t nextfloat;
    int32_t nextlong;
    int32_t nbstringlocal;
    int32_t temporary;
    int32_t nberror;
    int32_t nbgeneratedlabel;
    int32_t nbbrace;
    int32_t *braces;
    int32_t nbfor;
    int32_t *fors;
    int32_t nbifthen;
    int32_t *ifthens;
    kq_txarray *selects;
    int32_t nbwhile;
    int32_t *whiles;
    int32_t nbdo;
    int32_t *dos;
    kq_txarray *groups; // 512-byte names
    int32_t nbtypestart;
    kq_txarray *types; // kq_tzovtype
    kq_tstringarray *typenames;
    kq_tstringarray *sizenames;   // "sizeof::" and the type name, one per type
    kq_tstringarray *membernames; // user value: the type, user id: the member
    int32_t currenttype;          // -1 outside a type block
    int32_t nbclasstypestart;
    kq_tstringarray *classtypenames;
    kq_tstringarray *classtypevalues;
    int32_t nbuseclassstart;
    kq_tstringarray *useclassnames;
    kq_tstringarray *keywordnames;
    // 1 from the start of a compile (its first source load or pass) until
    // the finishing step or the release of its class: the error count
    // restarts only at that start.
    int32_t open;
    // Compile steps under way: their messages count through the compile's
    // own count, not as reported errors.
    int32_t nbstep;
};

// The one interpreter and compiler state of the process.
struct kq_tzovcontainer {
    kq_tzov *compiling;
    int32_t debugstate;
    kq_tzov *breakclass;
    int32_t breakindex; // instruction (state 3) or return-stack depth (state 2)
    uint32_t nbexecuted;
    int32_t nbclass;
    kq_tzov **classes;
    int32_t nblinkgroup;
    kq_tzovlinkgroup *linkgroups;
    int32_t nbvariable;
    kq_tzovvariable *variables; // the first 384 are the registers $dN, $fN, $aN
    kq_tstringarray *variablenames;
    uint8_t pluginargument;
    int32_t stackcapacity;
    int32_t *stack; // return indexes; -1 opens an invocation
    int32_t stackdepth;
    int32_t stackdatacapacity;
    kq_tzovstackdata *stackdata;
    int32_t stackdatadepth;
    // Errors reported outside a compile step: failed instructions, thunk
    // reports, loader errors. kq_zov_getnberrorfound adds the compile's count.
    int32_t nbreported;
    kq_tzovcompilestate compile;
};

struct kq_tzovthread {
    kq_tzov *cls; // running class, null when no script runs
    int32_t index;
    kq_tzovinstruction *instruction; // &cls->instructions[index]
    kq_txarray *stringstack;         // free list of 512-byte cells
};

extern kq_tzovcontainer ptr_tzovcontainer;
extern kq_tzovthread ptr_tzovthread;

constexpr int kq_zov_nbregister = 128;
constexpr int kq_zov_stringcellsize = 512;

int kq_zov_install();
int kq_zov_uninstall();
// Class list and stacks: append (null ignored); remove, and with the last
// class gone free both stacks (reporting cells still on them).
int kq_zov_insertcontainer(kq_tzov *cls);
int kq_zov_deletecontainer(kq_tzov *cls);
// Nothing for n = 0 or a capacity of at least n; otherwise n cleared cells
// replace the old ones.
int kq_zovcontainer_allocstack(int n);
int kq_zovcontainer_allocstackdata(int n);

// Runs cls from address until an instruction stops: 0, or -1 for a null
// class, an address outside the code, or strings left on the string stack
// by the outermost invocation.
int kq_zov_execute(kq_tzov *cls, int address, int d0, float f0, void *a0);

kq_tzov *kq_zov_addref(kq_tzov *cls);
int kq_zov_getref(kq_tzov *cls);
void *kq_zov_getparentclass(kq_tzov *cls);
kq_tzov *kq_zov_setparentclass(kq_tzov *cls, void *parent, kq_tparentcallback release);
int kq_zov_getnblink(kq_tzov *cls);
kq_tzov *kq_zov_getlink(kq_tzov *cls, int i);
int kq_zov_getnbadress(kq_tzov *cls);

int kq_zov_resetnbexecutedinstruction();
int kq_zov_getnbexecutedinstruction();

int kq_zov_getnbvariable();
int kq_zov_getindexedvariabletype(int i);
const char *kq_zov_getvariablename(int i);
int kq_zov_getvariableint(int i);
long kq_zov_getvariablelong(int i);
void *kq_zov_getvariablevoid(int i);
float kq_zov_getvariablefloat(int i);
int kq_zov_setvariableint(int i, int v);
int kq_zov_setvariablelong(int i, long v);
int kq_zov_setvariablevoid(int i, void *v);
int kq_zov_setvariablefloat(int i, float x);

float kq_zov_getvariablefresult();
long kq_zov_getvariablelresult();
char *kq_zov_getvariablearesult();

// 1 while a script class runs (the accessors then address its operands).
int kq_zov_isrunning();
// 1 when cls runs or waits for a class it called (release must not take it).
int kq_zov_isactive(kq_tzov *cls);

// The debugger the interpreter breaks into: 0 trace into, -1 trace over,
// -2 run, -3 terminate, another value runs to that index. Setting null
// puts kq_zov_debugger back; the previous one is returned.
typedef int (*kq_tzovdebugger)(kq_tzov *cls, int address);
int kq_zov_debugger(kq_tzov *cls, int address);
kq_tzovdebugger kq_zov_setdebugger(kq_tzovdebugger debugger);

// ---- errors and breaks ----

// kq_zov_error and kq_zov_setbreakpoint (kq_zovcall.h): after an error the
// thunk returns its failure value without calling the operation.
// Debug state 3 at address of cls, only inside its code.
int kq_zov_setuserbreakpoint(kq_tzov *cls, int address);
// 0 running, 1 break requested before the next instruction.
int kq_zov_getdebugstate();
int kq_zov_setdebugstate(int state);
// Copies the running class's name (512 bytes), the class, the instruction
// index and its script line into the outputs that are not null; outside a
// script nothing is written.
void kq_zov_getcurrentclass(char *name, kq_tzov **cls, int *address, int *line);
// Message, "Line:" and the line, then the text when there is one, in red.
// Outside a compile step it counts one reported error; inside one the
// compile counts its errors itself.
void kq_zov_printerror(const char *message, const char *text, int line);
// The same lines for a warning, which counts nothing.
void kq_zov_printwarning(const char *message, const char *text, int line);
// Symbol or expression n (from 0) of line into out (512 bytes): 0, or -1
// past the end, at a comment or an unclosed string or group (those two
// count a compile error); n < 0 gives 0 and an empty out.
int kq_zov_lexicalgetsymbol(char *out, char *line, int n);
int kq_zov_lexicalgetexpression(char *out, char *line, int n);
// The state dump: classes, position, and at debug level 2 both stacks and
// every variable.
int kq_zov_displaystatus();

// ---- class files, tools, optimisation and listings ----

// The class's ZOVX chunk into the chunk file open for writing (an empty
// ZOVX for a null class); the chunk's closing result.
int kq_zov_savechunck(kq_tzov *cls, int file);
// Every class of the class list in list order: the last result, 0 for none.
int kq_zov_saveallchunck(int file);
// Files of every class, or of one: 0 when saved, -1 when the old file was
// kept.
int kq_zov_saveall(const char *path);
int kq_zov_save(kq_tzov *cls, const char *path);

// The class pass phrase the loader opens encrypted class files with.
const char *kq_zov_getclasspassphrase();

// What a dropped name reads afterwards.
constexpr char kq_zov_unreferenced[] = "unreferenced";
// Drops the debugging texts of a class: operand texts but string
// constants, "@" label names, table names and the source document; name
// tables become plain. 0.
int kq_zov_optimizememory(kq_tzov *cls);
int kq_zov_optimizememoryall();
// Every class of the first link group holding cls.
int kq_zov_optimizememorylink(kq_tzov *cls);

// Four 512-byte columns of one instruction: position, instruction,
// operands with their values, source line (first instruction of a line
// only). 0, or -1 with the out-of-code columns.
int kq_zov_disassemble(kq_tzov *cls, int address, char *position, char *instruction, char *operands, char *source);
// The class as a source-like listing file (refused for an encrypted class).
void kq_zov_disassembletofile(kq_tzov *cls, const char *filename);
// The console listing of the 40 instructions around address, the line of
// address in the listing colour.
constexpr int kq_zov_listingcolour = 0xc400;
void kq_zov_printlisting(kq_tzov *cls, int address);

// ---- native functions and the import protocol ----

typedef int (*kq_tzovintfunction)();
typedef float (*kq_tzovfloatfunction)();
typedef long (*kq_tzovlongfunction)();
typedef void *(*kq_tzovvoidfunction)();

// Result types of native functions: the codes a call target holds, and
// for binding rows kq_zov_resultvoid, registered as code 2.
constexpr int kq_zov_resultint = 0;
constexpr int kq_zov_resultfloat = 1;
constexpr int kq_zov_resultlong = 2;
constexpr int kq_zov_resultvoid = 3;

// Bind a native function to the call sites of cls named name (any case;
// variables and constants of that name are left alone): 0 when a site was
// bound, else -1; a later registration rebinds. A null class inserts the function as a
// plugin callback under name instead (append 0) and returns -1.
int kq_zov_registerintfunction(kq_tzov *cls, const char *name, kq_tzovintfunction function);
int kq_zov_registerfloatfunction(kq_tzov *cls, const char *name, kq_tzovfloatfunction function);
int kq_zov_registerlongfunction(kq_tzov *cls, const char *name, kq_tzovlongfunction function);
int kq_zov_registervoidfunction(kq_tzov *cls, const char *name, kq_tzovvoidfunction function);

// One row of a module's binding table: the table drives the registration
// (and the script header), so the two cannot disagree. Rows are built at
// compile time (the tables are constant data, filled by no start-up code):
// the function is kept under its own type, and function reads it as the
// plugin table's generic pointer. The two counts share the last 8 bytes, so
// a row is 32 bytes.
struct kq_tzovbinding {
    const char *name = nullptr;
    union {
        kq_tpluginfunction function = nullptr;
        kq_tzovintfunction intfunction;
        kq_tzovfloatfunction floatfunction;
        kq_tzovlongfunction longfunction;
        kq_tzovvoidfunction voidfunction;
    };
    // The declaration of the script header: the result word, then one word
    // per parameter ("nothing", "int", "float", "long", "void", "string").
    const char *const *words = nullptr;
    int result = kq_zov_resultint;
    int nbword = 0;
};
static_assert(sizeof(kq_tzovbinding) == 32);
// The row of f under its own type.
template <typename F> constexpr kq_tzovbinding kq_zov_bindtyped(const char *name, F f)
{
    kq_tzovbinding row;
    row.name = name;
    if constexpr (std::is_same_v<F, kq_tzovfloatfunction>) {
        row.result = kq_zov_resultfloat;
        row.floatfunction = f;
    } else if constexpr (std::is_same_v<F, kq_tzovlongfunction>) {
        row.result = kq_zov_resultlong;
        row.longfunction = f;
    } else if constexpr (std::is_same_v<F, kq_tzovvoidfunction>) {
        row.result = kq_zov_resultvoid;
        row.voidfunction = f;
    } else {
        row.result = kq_zov_resultint;
        row.intfunction = f;
    }
    return row;
}
constexpr kq_tzovbinding kq_zov_bind(const char *name, kq_tzovintfunction f)
{
    return kq_zov_bindtyped(name, f);
}
constexpr kq_tzovbinding kq_zov_bind(const char *name, kq_tzovfloatfunction f)
{
    return kq_zov_bindtyped(name, f);
}
constexpr kq_tzovbinding kq_zov_bind(const char *name, kq_tzovlongfunction f)
{
    return kq_zov_bindtyped(name, f);
}
constexpr kq_tzovbinding kq_zov_bind(const char *name, kq_tzovvoidfunction f)
{
    return kq_zov_bindtyped(name, f);
}

// The callback every module binding registers under.
constexpr const char *kq_zov_importcbname = "kq_zov_importcb";
// The import callback of a module whose script class is moduleclass
// ("tolvenarkq.kq_str"): reads slot 0 (class), 1 (imported name), 2 (phase).
// Answers 0 unless slot 1 names moduleclass, "tolvenarkq" or "all" in any
// case; phase 1 registers every row of the table; returns 1 on a match.
int kq_zov_importmodule(const char *moduleclass, const kq_tzovbinding *table, int count);
// The same with the module's packed script header, which phase 0 merges
// into the compile under way (nothing for a null or empty block).
int kq_zov_importmodule(const char *moduleclass, const kq_tzovbinding *table, int count, const void *header,
                        int headersize);
// Registers one row (with a null class: inserts it as a plugin callback).
int kq_zov_registerbinding(kq_tzov *cls, const kq_tzovbinding *row);

// ---- generic thunks ----

// One script argument of a thunk, fetched by the operation's parameter type.
// A checked pointer (its bit set in the thunk's mask) must not be null; a
// const char * without its bit is a string by value, copied into a buffer
// of the thunk's own; other pointers pass as they are.
template <typename T, typename = void> struct kq_tzovarg;

template <> struct kq_tzovarg<int> {
    int value = 0;
    bool get(int i, bool) { return kq_zov_getargumentint(i, &value), true; }
};
template <> struct kq_tzovarg<unsigned> {
    unsigned value = 0;
    bool get(int i, bool)
    {
        int v = 0;
        kq_zov_getargumentint(i, &v);
        value = static_cast<unsigned>(v);
        return true;
    }
};
template <> struct kq_tzovarg<long> {
    long value = 0;
    bool get(int i, bool) { return kq_zov_getargumentlong(i, &value), true; }
};
template <> struct kq_tzovarg<float> {
    float value = 0.0f;
    bool get(int i, bool) { return kq_zov_getargumentfloat(i, &value), true; }
};
template <typename P> struct kq_tzovarg<P, std::enable_if_t<std::is_pointer_v<P>>> {
    static constexpr bool text = std::is_same_v<P, const char *>;
    char buffer[text ? 512 : 1];
    P value = nullptr;
    bool get(int i, bool checked)
    {
        if (text && !checked) {
            // Whole: operations that store the 512-byte copy store no stale bytes.
            for (char &c : buffer)
                c = 0;
            kq_zov_getargumentstring(i, buffer);
            value = reinterpret_cast<P>(buffer);
            return true;
        }
        void *p = nullptr;
        kq_zov_getargumentvoid(i, &p);
        value = reinterpret_cast<P>(p);
        return !checked || p != nullptr;
    }
};

// A written-back output (its bit set in the thunk's out mask): the script
// variable's value is read, the operation gets its address, and the value
// it leaves is written back whatever the result. A checked pointer output
// must hold a value.
template <typename P> struct kq_tzovwritten;
template <typename T, int (*get)(int, T *), int (*set)(int, T)> struct kq_tzovwrittencell {
    T cell{};
    T *value = &cell;
    bool read(int i) { return get(i, &cell), true; }
    void put(int i) const { set(i, cell); }
};
template <>
struct kq_tzovwritten<int *> : kq_tzovwrittencell<int, kq_zov_getargumentint, kq_zov_setargumentint> {
    bool get(int i, bool) { return read(i); }
};
template <>
struct kq_tzovwritten<float *> : kq_tzovwrittencell<float, kq_zov_getargumentfloat, kq_zov_setargumentfloat> {
    bool get(int i, bool) { return read(i); }
};
template <>
struct kq_tzovwritten<long *> : kq_tzovwrittencell<long, kq_zov_getargumentlong, kq_zov_setargumentlong> {
    bool get(int i, bool) { return read(i); }
};
template <>
struct kq_tzovwritten<void **> : kq_tzovwrittencell<void *, kq_zov_getargumentvoid, kq_zov_setargumentvoid> {
    bool get(int i, bool checked) { return read(i) && (!checked || cell != nullptr); }
};
// Typed pointer outputs (a node, a heap) travel as the script's pointer.
template <typename P> struct kq_tzovwritten<P **> {
    void *cell = nullptr;
    P **value = reinterpret_cast<P **>(&cell);
    bool get(int i, bool checked)
    {
        kq_zov_getargumentvoid(i, &cell);
        return !checked || cell != nullptr;
    }
    void put(int i) const { kq_zov_setargumentvoid(i, cell); }
};
template <typename T> struct kq_tzovin : kq_tzovarg<T> {
    void put(int) const {}
};
template <typename T, bool written>
using kq_tzovslot = std::conditional_t<written, kq_tzovwritten<T>, kq_tzovin<T>>;

template <typename F> struct kq_tzovarity;
template <typename R, typename... A> struct kq_tzovarity<R (*)(A...)> {
    static constexpr size_t n = sizeof...(A);
    // Results as scripts see them: nothing gives 0, any pointer a void *,
    // an unsigned count its int bits.
    using result = std::conditional_t<std::is_void_v<R> || std::is_same_v<R, unsigned>, int,
                                      std::conditional_t<std::is_pointer_v<R>, void *, R>>;
};

template <typename R> constexpr R kq_zov_failurevalue(int failure)
{
    if constexpr (std::is_pointer_v<R>)
        return nullptr;
    else
        return static_cast<R>(failure);
}

// Calls F with the fetched arguments, writes the references back in
// increasing position and gives the thunk's result (0 for none).
template <auto F, typename R, typename... A, typename T, size_t... I>
typename kq_tzovarity<R (*)(A...)>::result kq_zov_callput(T &args, std::index_sequence<I...>)
{
    using result = typename kq_tzovarity<R (*)(A...)>::result;
    if constexpr (std::is_void_v<R>) {
        F(std::get<I>(args).value...);
        (std::get<I>(args).put(static_cast<int>(I)), ...);
        return 0;
    } else if constexpr (std::is_pointer_v<R>) {
        void *r = const_cast<void *>(reinterpret_cast<const void *>(F(std::get<I>(args).value...)));
        (std::get<I>(args).put(static_cast<int>(I)), ...);
        return r;
    } else {
        result r = static_cast<result>(F(std::get<I>(args).value...));
        (std::get<I>(args).put(static_cast<int>(I)), ...);
        return r;
    }
}

template <const char *source, int line, auto F, unsigned checked, unsigned out, int failure, typename R,
          typename... A, size_t... I>
typename kq_tzovarity<R (*)(A...)>::result kq_zov_invoke(R (*)(A...), std::index_sequence<I...>)
{
    using result = typename kq_tzovarity<R (*)(A...)>::result;
    std::tuple<kq_tzovslot<A, ((out >> I) & 1u) != 0>...> args;
    bool ok = (std::get<I>(args).get(static_cast<int>(I), ((checked >> I) & 1u) != 0) & ... & true);
    if (!ok) {
        kq_zov_error(source, line);
        return kq_zov_failurevalue<result>(failure);
    }
    return kq_zov_callput<F, R, A...>(args, std::index_sequence<I...>{});
}

// The thunk of operation F: fetches its arguments by position, calls it and
// returns its result; bit i of checked marks argument i as a handle or
// reference that is reported (with source and line) and not passed on when
// null, the thunk then giving failure (null for a pointer result); bit i of
// out marks it as a written-back output.
template <const char *source, auto F, unsigned checked = 0, int line = 0, unsigned out = 0, int failure = 0>
typename kq_tzovarity<decltype(F)>::result kq_zov_thunk()
{
    return kq_zov_invoke<source, line, F, checked, out, failure>(
        F, std::make_index_sequence<kq_tzovarity<decltype(F)>::n>{});
}

// ---- script header declarations ----

// The declaration words of operation F as its generic thunk reads it: a
// const char * not checked is a string, any other pointer a void.
template <typename T> constexpr const char *kq_zov_resultword()
{
    if constexpr (std::is_void_v<T>)
        return "nothing";
    else if constexpr (std::is_pointer_v<T>)
        return "void";
    else if constexpr (std::is_same_v<T, float>)
        return "float";
    else if constexpr (std::is_same_v<T, long>)
        return "long";
    else
        return "int";
}
template <typename T> constexpr const char *kq_zov_outword()
{
    using V = std::remove_pointer_t<T>;
    if constexpr (std::is_same_v<V, int>)
        return "rint";
    else if constexpr (std::is_same_v<V, float>)
        return "rfloat";
    else if constexpr (std::is_same_v<V, long>)
        return "rlong";
    else
        return "rvoid";
}
template <typename T> constexpr const char *kq_zov_paramword(bool checked, bool out = false)
{
    if constexpr (std::is_pointer_v<T>) {
        if (out)
            return kq_zov_outword<T>();
    }
    if constexpr (std::is_same_v<T, const char *>)
        return checked ? "void" : "string";
    else
        return kq_zov_resultword<T>();
}
// Declaration words held by value: the list of a declaration is kept once
// however many operations share it (most have the same few), not once per
// operation, so the tables carry far fewer pointers for the loader to fix.
constexpr int kq_zov_wordsize = 24;
void kq_zov_wordtoolong(); // not constexpr: a longer word does not compile
struct kq_tzovword {
    char text[kq_zov_wordsize] = {};
    constexpr kq_tzovword() = default;
    constexpr kq_tzovword(const char *word)
    {
        int i = 0;
        for (; word[i] != 0; i++) {
            if (i == kq_zov_wordsize - 1)
                kq_zov_wordtoolong();
            text[i] = word[i];
        }
    }
};
template <size_t N> constexpr std::array<kq_tzovword, N> kq_zov_wordvalues(const std::array<const char *, N> &words)
{
    std::array<kq_tzovword, N> values{};
    for (size_t i = 0; i < N; i++)
        values[i] = kq_tzovword(words[i]);
    return values;
}
// The one list of the declaration whose words are values.
template <auto values> struct kq_tzovwordlist {
    static constexpr auto words = [] {
        std::array<const char *, values.size()> list{};
        for (size_t i = 0; i < values.size(); i++)
            list[i] = values[i].text;
        return list;
    }();
};

template <auto F, unsigned checked, unsigned out = 0> struct kq_tzovsignature;
template <typename R, typename... A, R (*F)(A...), unsigned checked, unsigned out>
struct kq_tzovsignature<F, checked, out> {
    template <size_t... I> static constexpr auto make(std::index_sequence<I...>)
    {
        // The result as the thunk gives it: an operation without one gives 0.
        using result = typename kq_tzovarity<R (*)(A...)>::result;
        return std::array<const char *, sizeof...(A) + 1>{kq_zov_resultword<result>(),
                                                          kq_zov_paramword<A>(((checked >> I) & 1u) != 0,
                                                                              ((out >> I) & 1u) != 0)...};
    }
    static constexpr const auto &words =
        kq_tzovwordlist<kq_zov_wordvalues(make(std::make_index_sequence<sizeof...(A)>{}))>::words;
};
// A row whose declaration comes from the operation behind its thunk.
template <auto F, unsigned checked, unsigned out = 0, typename T>
constexpr kq_tzovbinding kq_zov_bindsigned(const char *name, T thunk)
{
    kq_tzovbinding row = kq_zov_bind(name, thunk);
    row.words = kq_tzovsignature<F, checked, out>::words.data();
    row.nbword = static_cast<int>(kq_tzovsignature<F, checked, out>::words.size());
    return row;
}
// A hand-made thunk's row with its words written out.
template <typename T, size_t N>
constexpr kq_tzovbinding kq_zov_bindwords(const char *name, T thunk, const char *const (&words)[N])
{
    kq_tzovbinding row = kq_zov_bind(name, thunk);
    row.words = words;
    row.nbword = static_cast<int>(N);
    return row;
}

#endif
