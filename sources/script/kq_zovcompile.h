#ifndef KQ_ZOVCOMPILE_H
#define KQ_ZOVCOMPILE_H

// The compile driver's line loop: conditional directives, skipped branches
// and string blocks are handled here before a line reaches the keyword
// table.

#include "kq_array.h"
#include "kq_zov.h"
#include "kq_zovexec.h"
#include "kq_zovtools.h"

// The explicit start of a compile: the error count and the generated
// labels restart. Nothing while a compile is open; the finishing step (or
// the release of the class being compiled) closes it.
void kq_zov_compilebegin();

// A compile step under way (a source load, a pass, the finishing step):
// its error messages are counted by the compile, not as reported errors.
struct kq_tzovcompilestep {
    kq_tzovcompilestep() { ptr_tzovcontainer.compile.nbstep++; }
    ~kq_tzovcompilestep() { ptr_tzovcontainer.compile.nbstep--; }
    kq_tzovcompilestep(const kq_tzovcompilestep &) = delete;
    kq_tzovcompilestep &operator=(const kq_tzovcompilestep &) = delete;
};

enum kq_ezovlinestep {
    kq_zov_linenext,    // nothing to compile: read the next line
    kq_zov_lineend,     // a fatal directive error (counted): end of text
    kq_zov_linecompile, // line and word are ready for the keyword table
};

// One line read by the compiler's reader (512 bytes, rewritten in place
// inside string blocks); word (512 bytes) receives field 0 after define
// substitution. Errors are reported with number.
kq_ezovlinestep kq_zov_compilelinedirective(kq_tzov *cls, char *line, char *word, int number);

// The three-field ifdef: a OP b after define substitution; -1 for an
// operator outside the list, else 1 true, 0 false.
int kq_zov_compileifdefcompare(const char *a, const char *op, const char *b);

// The built-in defines, inserted only when "sizeof::var" is no define:
// sizes of the script types (the 64-bit ones, long and void 8) and bool,
// false, true, null. Returns the number inserted.
int kq_zov_compileinsertbuiltindefines();

// End-of-text checks of a pass: every block left open (brace, function,
// if_then, select, for, while, do, group, enum) reports one error with line
// and number, in that order, and its stack is freed. Returns the errors.
int kq_zov_compilecheckopenblocks(const char *line, int number);

// The keyword table's 174 rows in row order: X(kind, compile function,
// name). Kinds: instruction (the one-line compile of its row), constline
// (a statement compiled from a read-only line), own (compiled by its own
// function), later ("Error: Syntax error" until its statement is built),
// built (a statement compiled by its function in its own source file).
// The id is the row but for rows 78, 79, 80 (ids 80, 78, 79).
#define KQ_ZOV_KEYWORDS(X) \
    X(own, kq_zov_compilerem, "rem") \
    X(instruction, kq_zov_compilenop, "nop") \
    X(instruction, kq_zov_compilegoto, "goto") \
    X(instruction, kq_zov_compilegosub, "gosub") \
    X(built, kq_zov_compilecallfunction, "callfunction") \
    X(built, kq_zov_compilecallzovfunction, "callzovfunction") \
    X(instruction, kq_zov_compilepushreg, "pushreg") \
    X(instruction, kq_zov_compilepopreg, "popreg") \
    X(instruction, kq_zov_compilesetreg, "setreg") \
    X(own, kq_zov_compilereturn, "return") \
    X(instruction, kq_zov_compileret, "ret") \
    X(constline, kq_zov_compileend, "end") \
    X(instruction, kq_zov_compilebreakpoint, "breakpoint") \
    X(instruction, kq_zov_compilegetstackpointer, "getstackpointer") \
    X(instruction, kq_zov_compilepush, "push") \
    X(instruction, kq_zov_compilepop, "pop") \
    X(instruction, kq_zov_compilepushstring, "pushstring") \
    X(instruction, kq_zov_compilepopstring, "popstring") \
    X(instruction, kq_zov_compileget, "get") \
    X(instruction, kq_zov_compileput, "put") \
    X(instruction, kq_zov_compilemov, "mov") \
    X(instruction, kq_zov_compilexchg, "xchg") \
    X(instruction, kq_zov_compilenot, "not") \
    X(instruction, kq_zov_compileor, "or") \
    X(instruction, kq_zov_compileand, "and") \
    X(instruction, kq_zov_compilexor, "xor") \
    X(instruction, kq_zov_compileneg, "neg") \
    X(instruction, kq_zov_compileadd, "add") \
    X(instruction, kq_zov_compilesub, "sub") \
    X(instruction, kq_zov_compilemul, "mul") \
    X(instruction, kq_zov_compilediv, "div") \
    X(instruction, kq_zov_compilemod, "mod") \
    X(instruction, kq_zov_compileabs, "abs") \
    X(instruction, kq_zov_compilesqrt, "sqrt") \
    X(instruction, kq_zov_compilesal, "sal") \
    X(instruction, kq_zov_compilesar, "sar") \
    X(instruction, kq_zov_compileifequ, "ifequ") \
    X(instruction, kq_zov_compileifnotequ, "ifnotequ") \
    X(instruction, kq_zov_compileifgreat, "ifgreat") \
    X(instruction, kq_zov_compileifgreatequ, "ifgreatequ") \
    X(instruction, kq_zov_compileiflow, "iflow") \
    X(instruction, kq_zov_compileiflowequ, "iflowequ") \
    X(instruction, kq_zov_compileifor, "ifor") \
    X(instruction, kq_zov_compileifnotor, "ifnotor") \
    X(instruction, kq_zov_compileifand, "ifand") \
    X(instruction, kq_zov_compileifnotand, "ifnotand") \
    X(instruction, kq_zov_compileifxor, "ifxor") \
    X(instruction, kq_zov_compileifnotxor, "ifnotxor") \
    X(instruction, kq_zov_compilepeekint8, "peekint8") \
    X(instruction, kq_zov_compilepeekuint8, "peekuint8") \
    X(instruction, kq_zov_compilepeekint16, "peekint16") \
    X(instruction, kq_zov_compilepeekuint16, "peekuint16") \
    X(instruction, kq_zov_compilepeekint32, "peekint32") \
    X(instruction, kq_zov_compilepeekuint32, "peekuint32") \
    X(instruction, kq_zov_compilepeekint64, "peekint64") \
    X(instruction, kq_zov_compilepeekuint64, "peekuint64") \
    X(instruction, kq_zov_compilepeekfloat32, "peekfloat32") \
    X(instruction, kq_zov_compilepeekfloat64, "peekfloat64") \
    X(instruction, kq_zov_compilepeekint, "peekint") \
    X(instruction, kq_zov_compilepeekfloat, "peekfloat") \
    X(instruction, kq_zov_compilepeeklong, "peeklong") \
    X(instruction, kq_zov_compilepeekvoid, "peekvoid") \
    X(instruction, kq_zov_compilepokeint8, "pokeint8") \
    X(instruction, kq_zov_compilepokeint16, "pokeint16") \
    X(instruction, kq_zov_compilepokeint32, "pokeint32") \
    X(instruction, kq_zov_compilepokeint64, "pokeint64") \
    X(instruction, kq_zov_compilepokefloat32, "pokefloat32") \
    X(instruction, kq_zov_compilepokefloat64, "pokefloat64") \
    X(instruction, kq_zov_compilepokeint, "pokeint") \
    X(instruction, kq_zov_compilepokefloat, "pokefloat") \
    X(instruction, kq_zov_compilepokelong, "pokelong") \
    X(instruction, kq_zov_compilepokevoid, "pokevoid") \
    X(instruction, kq_zov_compileaddressof, "addressof") \
    X(instruction, kq_zov_compilecasttoint, "casttoint") \
    X(instruction, kq_zov_compilecasttofloat, "casttofloat") \
    X(instruction, kq_zov_compilecasttolong, "casttolong") \
    X(instruction, kq_zov_compilecasttovoid, "casttovoid") \
    X(built, kq_zov_compilecallcfunction, "callcfunction") \
    X(constline, kq_zov_compileresetlinecounter, "resetlinecounter") \
    X(built, kq_zov_compilegroup, "group") \
    X(constline, kq_zov_compileendgroup, "endgroup") \
    X(built, kq_zov_compiledeclarefunction, "declarefunction") \
    X(built, kq_zov_compilefunction, "function") \
    X(built, kq_zov_compileendfunction, "endfunction") \
    X(built, kq_zov_compiledim, "dim") \
    X(built, kq_zov_compiledeclarezovfunction, "declarezovfunction") \
    X(built, kq_zov_compilelabel, "label") \
    X(built, kq_zov_compiledeclareexternfunction, "declareexternfunction") \
    X(built, kq_zov_compileconststring, "conststring") \
    X(built, kq_zov_compilelabeldata, "labeldata") \
    X(built, kq_zov_compiledataint, "dataint") \
    X(built, kq_zov_compiledatafloat, "datafloat") \
    X(built, kq_zov_compiledatalong, "datalong") \
    X(built, kq_zov_compiledatavoid, "datavoid") \
    X(built, kq_zov_compilelabeldatabyte, "labeldatabyte") \
    X(built, kq_zov_compiledatabyte, "databyte") \
    X(built, kq_zov_compiledatastring, "datastring") \
    X(constline, kq_zov_compilestringblock, "stringblock") \
    X(constline, kq_zov_compileendstringblock, "endstringblock") \
    X(constline, kq_zov_compiledefine, "define") \
    X(constline, kq_zov_compileundefine, "undefine") \
    X(built, kq_zov_compileconst, "const") \
    X(constline, kq_zov_compileenum, "enum") \
    X(constline, kq_zov_compileendenum, "endenum") \
    X(built, kq_zov_compiletypedef, "typedef") \
    X(built, kq_zov_compiletype, "type") \
    X(constline, kq_zov_compileendtype, "endtype") \
    X(built, kq_zov_compiletemplate, "template") \
    X(constline, kq_zov_compileendtemplate, "endtemplate") \
    X(constline, kq_zov_compileifdef, "ifdef") \
    X(constline, kq_zov_compileifndef, "ifndef") \
    X(constline, kq_zov_compileelsedef, "elsedef") \
    X(constline, kq_zov_compileenddef, "enddef") \
    X(built, kq_zov_compileclass, "class") \
    X(constline, kq_zov_compileinclude, "include") \
    X(constline, kq_zov_compileimport, "import") \
    X(built, kq_zov_compileif, "if") \
    X(built, kq_zov_compileif2, "if2") \
    X(built, kq_zov_compileif3, "if3") \
    X(built, kq_zov_compileif4, "if4") \
    X(built, kq_zov_compileif5, "if5") \
    X(built, kq_zov_compileif6, "if6") \
    X(built, kq_zov_compileif7, "if7") \
    X(built, kq_zov_compileif8, "if8") \
    X(built, kq_zov_compileifequ_then, "ifequ_then") \
    X(built, kq_zov_compileifnotequ_then, "ifnotequ_then") \
    X(built, kq_zov_compileifgreat_then, "ifgreat_then") \
    X(built, kq_zov_compileifgreatequ_then, "ifgreatequ_then") \
    X(built, kq_zov_compileiflow_then, "iflow_then") \
    X(built, kq_zov_compileiflowequ_then, "iflowequ_then") \
    X(built, kq_zov_compileifor_then, "ifor_then") \
    X(built, kq_zov_compileifnotor_then, "ifnotor_then") \
    X(built, kq_zov_compileifand_then, "ifand_then") \
    X(built, kq_zov_compileifnotand_then, "ifnotand_then") \
    X(built, kq_zov_compileifxor_then, "ifxor_then") \
    X(built, kq_zov_compileifnotxor_then, "ifnotxor_then") \
    X(built, kq_zov_compileelseif, "elseif") \
    X(built, kq_zov_compileelseif2, "elseif2") \
    X(built, kq_zov_compileelseif3, "elseif3") \
    X(built, kq_zov_compileelseif4, "elseif4") \
    X(built, kq_zov_compileelseif5, "elseif5") \
    X(built, kq_zov_compileelseif6, "elseif6") \
    X(built, kq_zov_compileelseif7, "elseif7") \
    X(built, kq_zov_compileelseif8, "elseif8") \
    X(built, kq_zov_compileelseifequ_then, "elseifequ_then") \
    X(built, kq_zov_compileelseifnotequ_then, "elseifnotequ_then") \
    X(built, kq_zov_compileelseifgreat_then, "elseifgreat_then") \
    X(built, kq_zov_compileelseifgreatequ_then, "elseifgreatequ_then") \
    X(built, kq_zov_compileelseiflow_then, "elseiflow_then") \
    X(built, kq_zov_compileelseiflowequ_then, "elseiflowequ_then") \
    X(built, kq_zov_compileelseifor_then, "elseifor_then") \
    X(built, kq_zov_compileelseifnotor_then, "elseifnotor_then") \
    X(built, kq_zov_compileelseifand_then, "elseifand_then") \
    X(built, kq_zov_compileelseifnotand_then, "elseifnotand_then") \
    X(built, kq_zov_compileelseifxor_then, "elseifxor_then") \
    X(built, kq_zov_compileelseifnotxor_then, "elseifnotxor_then") \
    X(built, kq_zov_compileelse, "else") \
    X(built, kq_zov_compileendif, "endif") \
    X(built, kq_zov_compileselect, "select") \
    X(built, kq_zov_compilecase, "case") \
    X(built, kq_zov_compiledefault, "default") \
    X(built, kq_zov_compileendselect, "endselect") \
    X(built, kq_zov_compilefor, "for") \
    X(built, kq_zov_compilenext, "next") \
    X(built, kq_zov_compilewhile, "while") \
    X(built, kq_zov_compilewend, "wend") \
    X(built, kq_zov_compiledo, "do") \
    X(built, kq_zov_compileloopwhile, "loopwhile") \
    X(built, kq_zov_compilebreak, "break") \
    X(built, kq_zov_compilecontinue, "continue") \
    X(constline, kq_zov_compileclasstype, "classtype") \
    X(built, kq_zov_compileuseclass, "useclass") \
    X(built, kq_zov_compilesymbol_openbrace, "{") \
    X(built, kq_zov_compilesymbol_closebrace, "}")

#define KQ_ZOV_DECLARECOMPILE_instruction(fn) int fn(kq_tzov *cls, char *line, int lineno);
#define KQ_ZOV_DECLARECOMPILE_later(fn) int fn(kq_tzov *cls, char *line, int lineno);
#define KQ_ZOV_DECLARECOMPILE_built(fn) int fn(kq_tzov *cls, char *line, int lineno);
#define KQ_ZOV_DECLARECOMPILE_own(fn)
#define KQ_ZOV_DECLARECOMPILE_constline(fn)
#define KQ_ZOV_DECLARECOMPILE(kind, fn, name) KQ_ZOV_DECLARECOMPILE_##kind(fn)
KQ_ZOV_KEYWORDS(KQ_ZOV_DECLARECOMPILE)
#undef KQ_ZOV_DECLARECOMPILE

// Row 0: any line, nothing compiled.
int kq_zov_compilerem(kq_tzov *cls, char *line, int lineno);
// The rows whose statements are not built yet: "Error: Syntax error", 0.
int kq_zov_compilesyntaxerror(kq_tzov *cls, char *line, int lineno);

const char *kq_zov_compilekeywordname(int row); // null outside the rows
int kq_zov_compilekeywordid(int row);           // -1 outside the rows
// The keyword-name table of a pass (entry i is row i), replacing the
// previous one; lookups ignore case. -1 when word is no keyword.
kq_tstringarray *kq_zov_compilebuildkeywordnames();
int kq_zov_compilefindkeyword(const char *word);
void kq_zov_compilefreekeywordnames();

// Global variables of the compile: a cleared cell of the type and the
// name; the index of the new name. The registers are the first 384:
// "$dN", "$fN", "$aN" for N from 0 to 127 ($fN is entry 3N + 1).
int kq_zov_compileaddint(const char *name);
int kq_zov_compileaddfloat(const char *name);
int kq_zov_compileaddlong(const char *name);
int kq_zov_compileaddregisters();

// A copy of line at the bottom of the macro-instruction stack: taken after
// everything queued (push puts it on top).
int kq_zov_compileaddmacroinstruction(const char *line);

// A name table of the compile, made with its hash list on first use; a
// freed one is null again.
kq_tstringarray *kq_zov_compilehashtable(kq_tstringarray *&t);
void kq_zov_compilefreetable(kq_tstringarray *&t);
// The function declarations of st with their lines, parameters and blocks.
void kq_zov_compilefreefunctions(kq_tzovcompilestate &st);
// A cell array freed with its count cleared.
template <typename T> void kq_zov_compilefreearray(int32_t &count, T *&cells)
{
    kq_array_free(&count, reinterpret_cast<void **>(&cells));
    cells = nullptr;
    count = 0;
}

// A compile error with the line and its number; 0, for the caller to return.
int kq_zov_compilefail(const char *message, const char *line, int number);
// The same for "Error: '<keyword>', <what>".
int kq_zov_compilerefuse(const char *keyword, const char *what, const char *line, int number);

// Appends one instruction of id with fields 1 to nboperand of line as its
// operands (text after define substitution, "const::" dropped, a member
// access cut at its point). 0 when an operand was reported undefined; the
// instruction is appended all the same.
int kq_zov_compileaddinstruction(kq_tzov *cls, char *line, int id, int nboperand, int lineno);
// A cleared instruction record appended to the class's code; the array
// grows geometrically while one compile fills it. Null when it cannot grow.
kq_tzovinstruction *kq_zov_compilenewinstruction(kq_tzov *cls);
// n cleared operands for an instruction of cls: from the compile's pool
// while cls has no operand block of its own, else an array of their own.
kq_tzovoperand *kq_zov_compilenewoperands(kq_tzov *cls, int n);
// Whether cls's operand block is the compile's pool.
bool kq_zov_compileisoperandpool(const kq_tzov *cls);
void kq_zov_compileresetoperandpool();

// The one-line compile of instruction row (1 to 76 but the calls): the
// exact field count, else "Error: '<name>', invalid argument" ("label does
// not exist" for goto and gosub) and 0; nop and ret take any line with no
// operand (ret marks the function's return), abs and sqrt one field and
// two operands. return: at most one field; inside a function with locals
// it queues "setreg 0,<value>" then the jump to the function's end label.
int kq_zov_compileinstructionrow(kq_tzov *cls, char *line, int row, int lineno);
int kq_zov_compilereturn(kq_tzov *cls, char *line, int lineno);
// The operands an instruction row compiles to: the count, -1 for the calls
// (at least one), -2 for any (rem, or outside the rows).
int kq_zov_compilegetrowoperands(int row);

// The final instruction of a pass ("end(0)").
int kq_zov_compileend(kq_tzov *cls, const char *line, int lineno);
// A line that no keyword begins: a template expanded onto the
// macro-instruction stack, or one call instruction of a declared function
// (its output arguments fetched back by queued "get" lines). 0 after an
// error was printed ("Error: Syntax error" for an unknown name).
int kq_zov_compileautofunction(kq_tzov *cls, char *line, int lineno);
// Template expansions of the pass under way start again from 0; a pass
// stops with an error past kq_zov_maxexpansion of them, or when the
// macro-instruction stack would hold more than kq_zov_maxmacro lines.
constexpr int kq_zov_maxexpansion = 65536;
constexpr int kq_zov_maxmacro = 65536;
void kq_zov_compileresetexpansions();

// A template of the compile state's table: the template line, its
// parameter count (0 for "nothing") and its stored lines, line 0 being
// "template <name>", all owned.
struct kq_tzovtemplate {
    char *header;
    int32_t nbparam;
    int32_t nbline;
    char **lines;
};
int kq_zov_compiletemplateaddline(kq_tzovtemplate &t, const char *text);
void kq_zov_compilefreetemplates();
// Member type and offset of the declared member named name into op;
// nothing when no type declares it.
void kq_zov_compilesetmember(kq_tzovoperand &op, const char *name);

// The expression pass of one line (512 bytes, rewritten in place by the
// member calls first): 1 when its instruction lines were pushed, 0 when
// the line compiles as written, -1 when it is dropped (empty, a for or
// case form pushed, or refused for running out of temporaries).
int kq_zov_lexical(kq_tzov *cls, char *line);
// Rewrites one expression into lines appended to the array (count, lines)
// of 512-byte cells; out (512 bytes) names the operand holding its value.
int kq_zov_lexicalprocess(kq_tzov *cls, char *out, char *expr, int kind, int *count, char **lines);
// obj->op(args) becomes <classtype>_op(obj,args) for every object declared
// with useclass or as a const of a class's handle type; in place.
void kq_zov_precompileclasstype(char *line);
// One pass over doc into the class being compiled (a new "undefinedclass"
// when there is none): 1 when the compile has no error.
int kq_zov_precompile(kq_twbtexteditor *doc);
// Moves every instruction's operands into one block, in address order;
// the block stays null without operands. The number of operands moved.
int kq_zov_compilestockparam(kq_tzov *cls);
// The packing's shortcut: the compile's operand pool holding the total
// operands of cls in address order, with no gap, is cut to them and kept
// as the block. False (nothing changed) otherwise.
bool kq_zov_compilekeeppool(kq_tzov *cls, int total);
// Appends a line to the class's source document (debug levels above 0).
void kq_zov_compileappendsource(kq_tzov *cls, const char *text);
// Ends the compile: the class joins the class list with its operands in
// one block and a link group of its own; the declarations and compile
// fields are freed. With errors the class is released and null returned.
kq_tzov *kq_zov_finishprecompilation();
// The class of the source file name (loaded, one pass, finished); null
// when the file cannot be loaded or the compile has errors.
kq_tzov *kq_zov_compile(const char *name);
// Drops one reference; below 0 the class is released: its code, tables,
// global variables (later indexes move down), class list entry and link
// group entry, then the parent callback. With the last class gone the
// global variables go too.
int kq_zov_free(kq_tzov *cls);

// ---- linking, loading and release ----

// Resolves every operand of cls into its kind and values and stores every
// handler; flag bit 0 keeps the kinds found before, bit 1 looks up again
// only what other classes may have changed. An operand whose class, label,
// table or variable is gone is reset (unbound for call targets).
int kq_zov_compilesetreference(kq_tzov *cls);
// Every class of the class list, in order, then flag bits 0 and 1 on each.
int kq_zov_compilesetallreference();
// Drops the generated labels ("label@...") no operand names and merges
// those at one address, renaming the operands; user labels stay.
int kq_zov_optimize(kq_tzov *cls);

// The classes of every ZOVX chunk of the open file from start, as one link
// group; the first class read, null when none.
kq_tzov *kq_zov_loadchunck(int file, int size, int start);
// Phase 1 of the import protocol for each name of the class's imports.
int kq_zov_processimport(kq_tzov *cls);
// The class pass phrase of encrypted class files (44 lower-case letters
// and digits); null or a text of another length puts the default back.
constexpr int kq_zov_passphrasesize = 44;
void kq_zov_setclasspassphrase(const char *phrase);

// Frees a record no class list holds (a class refused while read).
void kq_zov_freerecord(kq_tzov *cls);
// The check of a name a statement declares: text with its defines
// replaced must name nothing known yet and must read the same, in any
// case, after the full substitution. 1 with that name in name (512
// bytes), else 0.
int kq_zov_compilechecknewname(kq_tzov *cls, const char *text, char *name);

// The if_then stack holds one 8-byte cell per open if: its false label,
// then its end label.

// ---- conditions, loops and selection ----

// Field k of a statement line with its names rewritten (512 bytes).
void kq_zov_compilestatementfield(kq_tzov *cls, const char *line, int k, char *out);
// Fields first to last of line rewritten and joined by commas (512 bytes).
void kq_zov_compilejoinfields(kq_tzov *cls, const char *line, int first, int last, char *out);
// The field count of a condition line (3, 7, ..., 31), or -1 for any other
// count or a wrong separator.
int kq_zov_compileconditionfields(const char *line);
// Queues lines so that they compile in the given order.
void kq_zov_compilequeue(const char *const *lines, int n);
// The first of n new generated label numbers.
int kq_zov_compiletakelabels(int n);
// Blocks a closer looks at when it checks its nesting.
constexpr int kq_zov_nestif = 1;
constexpr int kq_zov_nestfor = 2;
constexpr int kq_zov_nestwhile = 4;
constexpr int kq_zov_nestdo = 8;
// The first of the kinds (if, for, while, do in that order) whose innermost
// block was opened after base and is still open is reported as
// "Error: '<keyword>', '<opener>' used without '<closer>'" and its whole
// stack freed: 0. Else 1.
int kq_zov_compilechecknesting(const char *keyword, int base, int kinds, const char *line, int lineno);

// A cell of the select stack.
struct kq_tzovselect {
    int32_t casestate; // 0 no case yet, above 0 cases seen, -1 default seen
    int32_t type;      // 0 int, 1 float, 2 long (-1 unknown, read as int)
    int32_t endlabel;  // number of the generated label that ends the selection
};

#endif
