#ifndef KQ_MACROSCRIPT_H
#define KQ_MACROSCRIPT_H

// Macro programs: a text of one instruction per line parsed once into named
// instructions whose parameters are already converted to every kind, with a
// typed value stack and untyped named variables for the script that
// interprets them. Nothing here executes.

#include <cstdint>

#include "kq_parentclass.h"
#include "kq_stringarray.h"
#include "kq_xarray.h"
#include "kq_zovarg.h"

constexpr int kq_macroscript_namesize = 512;
constexpr int kq_macroscript_stackcapacity = 256; // cells of a new stack
constexpr int kq_macroscript_maxparameter = 512;

// Stack cell types.
constexpr int kq_macroscript_typeint = 0;
constexpr int kq_macroscript_typefloat = 1;
constexpr int kq_macroscript_typelong = 2; // long or pointer

struct kq_tmacroscript {
    char name[kq_macroscript_namesize];
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    kq_txarray *instructions; // kq_tmacroinstruction
    kq_txarray *stack;        // kq_tmacrostackcell, the capacity
    int32_t stackdepth;
    kq_txarray *variables; // kq_tmacrovariable
    kq_tstringarray *strings;
};

struct kq_tmacroinstruction {
    int32_t name;           // entry of the strings
    kq_txarray *parameters; // kq_tmacroparameter
    int32_t id;
};

struct kq_tmacroparameter {
    int32_t text; // entry of the strings
    int32_t intvalue;
    float floatvalue;
    long longvalue; // also the pointer value
    int32_t id;
};

struct kq_tmacrostackcell {
    int32_t type;
    kq_uzovvar value;
};

struct kq_tmacrovariable {
    int32_t name; // entry of the strings
    kq_uzovvar value;
};

// Lifecycle and header.
kq_tmacroscript *kq_macroscript_new();
// Null for a missing or empty file.
kq_tmacroscript *kq_macroscript_load(const char *filename);
kq_tmacroscript *kq_macroscript_copy(kq_tmacroscript *ms);
void kq_macroscript_free(kq_tmacroscript *ms);
void kq_macroscript_addref(kq_tmacroscript *ms);
int kq_macroscript_getref(kq_tmacroscript *ms);
void kq_macroscript_setparentclass(kq_tmacroscript *ms, void *value, kq_tparentcallback callback);
void *kq_macroscript_getparentclass(kq_tmacroscript *ms);
void kq_macroscript_setname(kq_tmacroscript *ms, const char *name);
char *kq_macroscript_getname(kq_tmacroscript *ms);
// Lookups by text become linear searches.
void kq_macroscript_optimize(kq_tmacroscript *ms);

// Instructions.
int kq_macroscript_getnbinstruction(kq_tmacroscript *ms);
void kq_macroscript_insertinstruction(kq_tmacroscript *ms, const char *line, int index);
void kq_macroscript_deleteinstruction(kq_tmacroscript *ms, int index);
char *kq_macroscript_getinstructionname(kq_tmacroscript *ms, int index);
void kq_macroscript_setinstructionname(kq_tmacroscript *ms, int index, const char *name);
int kq_macroscript_getinstructionid(kq_tmacroscript *ms, int index);
void kq_macroscript_setinstructionid(kq_tmacroscript *ms, int index, int id);
int kq_macroscript_getnbparameter(kq_tmacroscript *ms, int index);

// Parameter n of instruction i; the numbers are not parsed again when the
// text changes.
char *kq_macroscript_getstringparameter(kq_tmacroscript *ms, int i, int n);
void kq_macroscript_setstringparameter(kq_tmacroscript *ms, int i, int n, const char *text);
int kq_macroscript_getintparameter(kq_tmacroscript *ms, int i, int n);
void kq_macroscript_setintparameter(kq_tmacroscript *ms, int i, int n, int value);
float kq_macroscript_getfloatparameter(kq_tmacroscript *ms, int i, int n);
void kq_macroscript_setfloatparameter(kq_tmacroscript *ms, int i, int n, float value);
long kq_macroscript_getlongparameter(kq_tmacroscript *ms, int i, int n);
void kq_macroscript_setlongparameter(kq_tmacroscript *ms, int i, int n, long value);
void *kq_macroscript_getvoidparameter(kq_tmacroscript *ms, int i, int n);
void kq_macroscript_setvoidparameter(kq_tmacroscript *ms, int i, int n, void *value);
int kq_macroscript_getparameterid(kq_tmacroscript *ms, int i, int n);
void kq_macroscript_setparameterid(kq_tmacroscript *ms, int i, int n, int id);

// Stack; positions count from the top (0).
int kq_macroscript_getstacksize(kq_tmacroscript *ms);
void kq_macroscript_pushint(kq_tmacroscript *ms, int value);
void kq_macroscript_pushfloat(kq_tmacroscript *ms, float value);
void kq_macroscript_pushlong(kq_tmacroscript *ms, long value);
void kq_macroscript_pushvoid(kq_tmacroscript *ms, void *value);
int kq_macroscript_popint(kq_tmacroscript *ms);
float kq_macroscript_popfloat(kq_tmacroscript *ms);
long kq_macroscript_poplong(kq_tmacroscript *ms);
void *kq_macroscript_popvoid(kq_tmacroscript *ms);
int kq_macroscript_getint(kq_tmacroscript *ms, int position);
float kq_macroscript_getfloat(kq_tmacroscript *ms, int position);
long kq_macroscript_getlong(kq_tmacroscript *ms, int position);
void *kq_macroscript_getvoid(kq_tmacroscript *ms, int position);
void kq_macroscript_setint(kq_tmacroscript *ms, int position, int value);
void kq_macroscript_setfloat(kq_tmacroscript *ms, int position, float value);
void kq_macroscript_setlong(kq_tmacroscript *ms, int position, long value);
void kq_macroscript_setvoid(kq_tmacroscript *ms, int position, void *value);

// Variables: one untyped slot each, names without regard to case.
int kq_macroscript_getnbvar(kq_tmacroscript *ms);
int kq_macroscript_insertvar(kq_tmacroscript *ms, const char *name);
int kq_macroscript_getnamedvar(kq_tmacroscript *ms, const char *name);
char *kq_macroscript_getvarname(kq_tmacroscript *ms, int var);
int kq_macroscript_getvarint(kq_tmacroscript *ms, int var);
void kq_macroscript_setvarint(kq_tmacroscript *ms, int var, int value);
float kq_macroscript_getvarfloat(kq_tmacroscript *ms, int var);
void kq_macroscript_setvarfloat(kq_tmacroscript *ms, int var, float value);
long kq_macroscript_getvarlong(kq_tmacroscript *ms, int var);
void kq_macroscript_setvarlong(kq_tmacroscript *ms, int var, long value);
void *kq_macroscript_getvarvoid(kq_tmacroscript *ms, int var);
void kq_macroscript_setvarvoid(kq_tmacroscript *ms, int var, void *value);

#endif
