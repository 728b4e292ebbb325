#ifndef KQ_ZOVEXEC_H
#define KQ_ZOVEXEC_H

// The instruction set: operand access with the conversions between int,
// float and long, data-stack cells, the handlers and the instruction rows of
// the keyword table.

#include "kq_zov.h"

// Value class of an operand: 0 int, 1 float, 2 long.
// Stops the running script at its instruction with "Error: '<name>' pointer
// to an invalid address"; -1.
int kq_zov_execfailaddress();
int kq_zov_execgetparamtype(const kq_tzovoperand *op);
int kq_zov_execgetparamint(const kq_tzovoperand *op);
float kq_zov_execgetparamfloat(const kq_tzovoperand *op);
long kq_zov_execgetparamlong(const kq_tzovoperand *op);
void *kq_zov_execgetparamvoid(const kq_tzovoperand *op);
void kq_zov_execsetparamint(const kq_tzovoperand *op, int v);
void kq_zov_execsetparamfloat(const kq_tzovoperand *op, float x);
void kq_zov_execsetparamlong(const kq_tzovoperand *op, long v);
void kq_zov_execsetparamvoid(const kq_tzovoperand *op, void *p);
// A cell typed by the operand's variable type or code, not by its member.
void kq_zov_execputstack(kq_tzovstackdata *cell, const kq_tzovoperand *op);
// Never writes an integer constant (the literal that discards a value).
void kq_zov_execgetstack(const kq_tzovstackdata *cell, const kq_tzovoperand *op);

// Float to int and long as the processor converts: NaN and values out of
// range give the lowest value.
int kq_zov_floattoint(float x);
long kq_zov_floattolong(float x);

// Runs the running class from its current instruction through the class's
// decoded code (built on first use and again whenever the shapes of
// operands may have changed), counting every instruction as the plain loop
// does, until an instruction stops the invocation (ended) or, at a debug
// level other than 0, until an instruction's own handler leaves the
// debugger a state other than run (stopped, at the next instruction). A
// class that cannot be decoded is run by the handlers at level 0 (ended)
// and left to the caller's loop at the others (undecodable).
enum kq_tzovfastend : int { kq_zov_fastended, kq_zov_faststopped, kq_zov_fastundecodable };
kq_tzovfastend kq_zov_runfast();
// Whether invocations run the decoded code (1, the default) or every
// instruction through its handler (0, the reference the decoded code is
// checked against); the previous setting.
int kq_zov_setdecoding(int on);
int kq_zov_getdecoding();
// The instructions run by their own handlers since the last reset, of
// those kq_zov_getnbexecutedinstruction counts: the rest ran decoded.
extern uint32_t kq_zov_nbhandled;
// The decoded code of every class is out of date: references resolved
// again, functions registered, constants modified, classes added.
void kq_zov_fastchanged();
// Drops the decoded code of a class leaving the class list.
void kq_zov_fastforget(kq_tzov *cls);

// Register 0 ($d0, $f0, $a0) receives a result in all three types.
void kq_zov_storeresultint(int v);
void kq_zov_storeresultlong(long v);
void kq_zov_storeresultfloat(float x);

// Growth of the stacks by a quarter, keeping their cells; the warning is
// printed only at a debug level other than 0.
void kq_zov_growstack(const char *warning, const char *text, int line);
void kq_zov_growstackdata(int extra, const char *warning, const char *text, int line);

// Rows 1 to 77 in row order: handler and name (the handler is spelled out:
// some names are operator words of the preprocessor).
#define KQ_ZOV_INSTRUCTIONS(X) \
    X(kq_zov_execnop, "nop") \
    X(kq_zov_execgoto, "goto") \
    X(kq_zov_execgosub, "gosub") \
    X(kq_zov_execcallfunction, "callfunction") \
    X(kq_zov_execcallzovfunction, "callzovfunction") \
    X(kq_zov_execpushreg, "pushreg") \
    X(kq_zov_execpopreg, "popreg") \
    X(kq_zov_execsetreg, "setreg") \
    X(kq_zov_execreturn, "return") \
    X(kq_zov_execret, "ret") \
    X(kq_zov_execend, "end") \
    X(kq_zov_execbreakpoint, "breakpoint") \
    X(kq_zov_execgetstackpointer, "getstackpointer") \
    X(kq_zov_execpush, "push") \
    X(kq_zov_execpop, "pop") \
    X(kq_zov_execpushstring, "pushstring") \
    X(kq_zov_execpopstring, "popstring") \
    X(kq_zov_execget, "get") \
    X(kq_zov_execput, "put") \
    X(kq_zov_execmov, "mov") \
    X(kq_zov_execxchg, "xchg") \
    X(kq_zov_execnot, "not") \
    X(kq_zov_execor, "or") \
    X(kq_zov_execand, "and") \
    X(kq_zov_execxor, "xor") \
    X(kq_zov_execneg, "neg") \
    X(kq_zov_execadd, "add") \
    X(kq_zov_execsub, "sub") \
    X(kq_zov_execmul, "mul") \
    X(kq_zov_execdiv, "div") \
    X(kq_zov_execmod, "mod") \
    X(kq_zov_execabs, "abs") \
    X(kq_zov_execsqrt, "sqrt") \
    X(kq_zov_execsal, "sal") \
    X(kq_zov_execsar, "sar") \
    X(kq_zov_execifequ, "ifequ") \
    X(kq_zov_execifnotequ, "ifnotequ") \
    X(kq_zov_execifgreat, "ifgreat") \
    X(kq_zov_execifgreatequ, "ifgreatequ") \
    X(kq_zov_execiflow, "iflow") \
    X(kq_zov_execiflowequ, "iflowequ") \
    X(kq_zov_execifor, "ifor") \
    X(kq_zov_execifnotor, "ifnotor") \
    X(kq_zov_execifand, "ifand") \
    X(kq_zov_execifnotand, "ifnotand") \
    X(kq_zov_execifxor, "ifxor") \
    X(kq_zov_execifnotxor, "ifnotxor") \
    X(kq_zov_execpeekint8, "peekint8") \
    X(kq_zov_execpeekuint8, "peekuint8") \
    X(kq_zov_execpeekint16, "peekint16") \
    X(kq_zov_execpeekuint16, "peekuint16") \
    X(kq_zov_execpeekint32, "peekint32") \
    X(kq_zov_execpeekuint32, "peekuint32") \
    X(kq_zov_execpeekint64, "peekint64") \
    X(kq_zov_execpeekuint64, "peekuint64") \
    X(kq_zov_execpeekfloat32, "peekfloat32") \
    X(kq_zov_execpeekfloat64, "peekfloat64") \
    X(kq_zov_execpeekint, "peekint") \
    X(kq_zov_execpeekfloat, "peekfloat") \
    X(kq_zov_execpeeklong, "peeklong") \
    X(kq_zov_execpeekvoid, "peekvoid") \
    X(kq_zov_execpokeint8, "pokeint8") \
    X(kq_zov_execpokeint16, "pokeint16") \
    X(kq_zov_execpokeint32, "pokeint32") \
    X(kq_zov_execpokeint64, "pokeint64") \
    X(kq_zov_execpokefloat32, "pokefloat32") \
    X(kq_zov_execpokefloat64, "pokefloat64") \
    X(kq_zov_execpokeint, "pokeint") \
    X(kq_zov_execpokefloat, "pokefloat") \
    X(kq_zov_execpokelong, "pokelong") \
    X(kq_zov_execpokevoid, "pokevoid") \
    X(kq_zov_execaddressof, "addressof") \
    X(kq_zov_execcasttoint, "casttoint") \
    X(kq_zov_execcasttofloat, "casttofloat") \
    X(kq_zov_execcasttolong, "casttolong") \
    X(kq_zov_execcasttovoid, "casttovoid") \
    X(kq_zov_execcallcfunction, "callcfunction")

#define KQ_ZOV_DECLAREHANDLER(handler, name) int handler();
KQ_ZOV_INSTRUCTIONS(KQ_ZOV_DECLAREHANDLER)
#undef KQ_ZOV_DECLAREHANDLER

// A row of the keyword table: name, id, compile function (the compiler's)
// and handler (rows 1 to 77 only).
typedef int (*kq_tzovcompilefunction)(kq_tzov *cls, char *line, int lineno);
struct kq_tzovkeyword {
    const char *name;
    int32_t id;
    kq_tzovcompilefunction compile;
    kq_tzovhandler execute;
};

// Rows 0 ("rem") to 77 ("callcfunction") are the instructions, id = row;
// the statements and directives follow (the compiler fills the table).
constexpr int kq_zov_nbinstructionrow = 78;
constexpr int kq_zov_nbkeywordrow = 174;
extern kq_tzovkeyword ptr_tzovcompiler[kq_zov_nbkeywordrow];

#endif
