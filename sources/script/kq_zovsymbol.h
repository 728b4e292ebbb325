#ifndef KQ_ZOVSYMBOL_H
#define KQ_ZOVSYMBOL_H

// Symbol resolution of the compiler and the directives that only change the
// compile state. Every name search is case-insensitive and goes through the
// string tables' hash chains; every rewritten symbol stays within 511
// characters.

#include "kq_zov.h"

// Kind codes of kq_zov_gettype and the function types.
constexpr int kq_zov_kindunknown = -1;

// Reference codes of kq_zov_compilecheckreference.
constexpr int kq_zov_refunknown = -1;
constexpr int kq_zov_refnone = 0;
constexpr int kq_zov_refint = 1;
constexpr int kq_zov_reffloat = 2;
constexpr int kq_zov_reflong = 3;
constexpr int kq_zov_refusertype = 4; // + the type index

// Member type code of user type 0.
constexpr int kq_zov_memberusertype = 14;

// Define and local substitutions stop after this many rounds per part.
constexpr int kq_zov_substitutionlimit = 65536;
constexpr int kq_zov_maxparam = 511;

// Copies at most 511 characters of src and the terminator into dst (512
// bytes), whatever the length of src.
void kq_zov_copysymbol(char *dst, const char *src);

// 0 when line has a word, field 1 after blanks (or "(") and fields 2 to n
// after commas, and no field n + 1; else -1.
int kq_zov_compilecheckinstruction(const char *line, int n);
// Fields after the word (at most 511); 0 without a word; -1 on a wrong
// separator.
int kq_zov_compilegetnbparaminstruction(const char *line);

// kq_stringarray_getstringindexcase of table and name, with the checksum
// of a name looked up in several tables in a row computed once.
int kq_zov_findnamecase(kq_tstringarray *table, const char *name);
// kq_str_getcrccase of name; the last name looked up keeps its checksum.
int32_t kq_zov_namehash(const char *name);

// The first class of the class list named name (any case); null if none.
kq_tzov *kq_zov_getnamedclass(const char *name);
// 1 when name (512 bytes) was replaced by local replacements.
int kq_zov_compilechecklocal(kq_tzov *cls, char *name);
// Defines, class-type prefixes and r-words; the full rule set. Rewrite
// symbol (512 bytes) in place; 1 when changed.
int kq_zov_compilecheckdefine(kq_tzov *cls, char *symbol);
int kq_zov_compilecheckalldefine(kq_tzov *cls, char *symbol);

int kq_zov_getfunctioncalltype(kq_tzov *cls, const char *name);
int kq_zov_getfunctiontype(kq_tzov *cls, const char *name);
int kq_zov_getfunctionparamtype(kq_tzov *cls, const char *name, int k);
int kq_zov_gettype(kq_tzov *cls, const char *symbol);
int kq_zov_compilecheckreference(kq_tzov *cls, const char *symbol, int qualified);
// An operand's checks: kq_zov_compilecheckalldefine on symbol (512 bytes),
// then, when it left the symbol as it was, kq_zov_compilecheckreference
// qualified. 1 changed, 0 unchanged and known, -1 unchanged and unknown.
int kq_zov_compilecheckoperand(kq_tzov *cls, char *symbol);

// Compile entries: 1, or 0 after printing the failure with the line.
int kq_zov_compileinclude(kq_tzov *cls, const char *line, int number);
int kq_zov_compileifdef(kq_tzov *cls, const char *line, int number);
int kq_zov_compileifndef(kq_tzov *cls, const char *line, int number);
int kq_zov_compileelsedef(kq_tzov *cls, const char *line, int number);
int kq_zov_compileenddef(kq_tzov *cls, const char *line, int number);
int kq_zov_compilestringblock(kq_tzov *cls, const char *line, int number);
int kq_zov_compileendstringblock(kq_tzov *cls, const char *line, int number);
int kq_zov_compileendtemplate(kq_tzov *cls, const char *line, int number);
int kq_zov_compiledefine(kq_tzov *cls, const char *line, int number);
int kq_zov_compileundefine(kq_tzov *cls, const char *line, int number);
int kq_zov_compileclasstype(kq_tzov *cls, const char *line, int number);
int kq_zov_compileimport(kq_tzov *cls, const char *line, int number);
int kq_zov_compileenum(kq_tzov *cls, const char *line, int number);
int kq_zov_compileendenum(kq_tzov *cls, const char *line, int number);
int kq_zov_compileendtype(kq_tzov *cls, const char *line, int number);
int kq_zov_compileendgroup(kq_tzov *cls, const char *line, int number);
int kq_zov_compileresetlinecounter(kq_tzov *cls, const char *line, int number);

// Pending macro lines: push keeps a copy (0; -1 for null); pop gives the
// last pushed into line (512 bytes) and frees it: 0, or -1 with line left
// alone when none is pending.
int kq_zov_compilepushmacroinstruction(const char *text);
int kq_zov_compilepopmacroinstruction(char *line);

// Frees the tables the directives create (defines, class types, groups,
// pending macro lines); the end of a compile calls it.
void kq_zov_compilefreedirectives();

#endif
