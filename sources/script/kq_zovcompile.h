#ifndef KQ_ZOVCOMPILE_H
#define KQ_ZOVCOMPILE_H

// The compile driver's line loop: conditional directives, skipped branches
// and string blocks are handled here before a line reaches the keyword
// table.

#include "kq_zov.h"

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

// The keyword table's 174 rows: 0 to 77 the instructions, then the
// statements and directives. The id is the row but for rows 78, 79, 80
// (ids 80, 78, 79).
constexpr int kq_zov_nbkeywordrow = 174;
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

// Appends one instruction of id with fields 1 to nboperand of line as its
// operands (text after define substitution, "const::" dropped, a member
// access cut at its point). 0 when an operand was reported undefined; the
// instruction is appended all the same.
int kq_zov_compileaddinstruction(kq_tzov *cls, char *line, int id, int nboperand, int lineno);

// The one-line compile of instruction row (1 to 76 but the calls): the
// exact field count, else "Error: '<name>', invalid argument" ("label does
// not exist" for goto and gosub) and 0; nop and ret take any line with no
// operand (ret marks the function's return), abs and sqrt one field and
// two operands. return: at most one field; inside a function with locals
// it queues "setreg 0,<value>" then the jump to the function's end label.
int kq_zov_compileinstructionrow(kq_tzov *cls, char *line, int row, int lineno);
int kq_zov_compilereturn(kq_tzov *cls, char *line, int lineno);

// The final instruction of a pass ("end(0)").
int kq_zov_compileend(kq_tzov *cls, const char *line, int lineno);
// A line that no keyword begins: until declarations name functions it is
// "Error: Syntax error" and 0.
int kq_zov_compileautofunction(kq_tzov *cls, char *line, int lineno);
// One pass over doc into the class being compiled (a new "undefinedclass"
// when there is none): 1 when the compile has no error.
int kq_zov_precompile(kq_twbtexteditor *doc);
// Loads the file name and compiles it into the compile under way; a
// missing file ("Error, file not found:") or a failed pass adds one error.
int kq_zov_includezov(const char *name);
// Releases a class that no link group holds (a failed compile's).
int kq_zov_free(kq_tzov *cls);

#endif
