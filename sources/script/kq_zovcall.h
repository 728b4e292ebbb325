#ifndef KQ_ZOVCALL_H
#define KQ_ZOVCALL_H

// Host code meeting scripts: named constants given their values after a
// class is compiled or loaded, labels and variables found by name, the data
// stack shared with push and pop, and the clone buffers through which many
// objects run one class with variables of their own. Light enough for the
// core's progress report, which runs a script label without the binding
// machinery of kq_zov.h.

#include "kq_zovarg.h"

struct kq_tzov;

int kq_zov_execute(kq_tzov *cls, int address, int d0, float f0, void *a0);
// The int result of the last run.
int kq_zov_getvariabledresult();
// The loaded classes, in load order.
int kq_zov_getnbclass();
kq_tzov *kq_zov_getindexedclass(int i);
const char *kq_zov_getclassname(kq_tzov *cls);
// The loaded class of that name (any case), else null.
kq_tzov *kq_zov_getnamedclass(const char *name);
// Reports an invalid script call (a bad handle given to a thunk) in five
// console lines and asks for a break before the next instruction.
void kq_zov_error(const char *file, int line);
// Asks the interpreter for a break before its next instruction; 0.
int kq_zov_setbreakpoint();

// Long and void thunks share the result code 2; a void thunk's call target
// keeps this member offset so that it is called through its own type.
constexpr int kq_zov_calltargetvoid = 1;

// Give every constant operand of cls named name (any case) the value in
// all three forms, its kind kept: 0 when one was changed, else -1.
int kq_zov_modifyconstint(kq_tzov *cls, const char *name, int v);
int kq_zov_modifyconstfloat(kq_tzov *cls, const char *name, float x);
int kq_zov_modifyconstlong(kq_tzov *cls, const char *name, long v);
int kq_zov_modifyconstvoid(kq_tzov *cls, const char *name, void *p);

// Names ignore case; -1 for a null class or an unknown name.
int kq_zov_getlabeladress(kq_tzov *cls, const char *name);
// The global index of "<class>::name", else of "name".
int kq_zov_getnamedvariable(kq_tzov *cls, const char *name);
int kq_zov_getvariabletype(kq_tzov *cls, const char *name);
// The position of "<class>::name" among the class's own variables.
int kq_zov_getnamedclonedvar(kq_tzov *cls, const char *name);

// The data stack: -1 while no class exists; a pop of an empty stack stores
// 0, prints its error and answers -1. Pops convert by the cell's type.
int kq_zov_pushint(int v);
int kq_zov_pushfloat(float x);
int kq_zov_pushlong(long v);
int kq_zov_pushvoid(void *p);
int kq_zov_popint(int *out);
int kq_zov_popfloat(float *out);
int kq_zov_poplong(long *out);
int kq_zov_popvoid(void **out);

// Clone buffers: one 8-byte value per own variable of the class, in the
// class's order. Element i is read and written by the type of own
// variable i; an index outside the buffer reads 0 and writes nothing.
int kq_zov_getsizeclonedvar(kq_tzov *cls);
int kq_zov_getnbclonedvar(kq_tzov *cls);
int kq_zov_clonevar(kq_tzov *cls, kq_uzovvar *buffer);
int kq_zov_restoreclonedvar(kq_tzov *cls, const kq_uzovvar *buffer);
// Pointer variables (type 2) keep their current values.
int kq_zov_restorenovoidclonedvar(kq_tzov *cls, const kq_uzovvar *buffer);
int kq_zov_getclonedvarint(kq_tzov *cls, const kq_uzovvar *buffer, int i);
float kq_zov_getclonedvarfloat(kq_tzov *cls, const kq_uzovvar *buffer, int i);
long kq_zov_getclonedvarlong(kq_tzov *cls, const kq_uzovvar *buffer, int i);
void *kq_zov_getclonedvarvoid(kq_tzov *cls, const kq_uzovvar *buffer, int i);
int kq_zov_setclonedvarint(kq_tzov *cls, kq_uzovvar *buffer, int i, int v);
int kq_zov_setclonedvarfloat(kq_tzov *cls, kq_uzovvar *buffer, int i, float x);
int kq_zov_setclonedvarlong(kq_tzov *cls, kq_uzovvar *buffer, int i, long v);
int kq_zov_setclonedvarvoid(kq_tzov *cls, kq_uzovvar *buffer, int i, void *p);

#endif
