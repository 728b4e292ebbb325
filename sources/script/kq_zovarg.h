#ifndef KQ_ZOVARG_H
#define KQ_ZOVARG_H

// The script value and the argument accessors of the running native call,
// with plugin-argument mode: host code uses them without the binding
// machinery of kq_zov.h, and the callback registry has them lent
// (kq_plugin_setargumentlend).

#include "kq_zovvar.h"

// Typed argument accessors of the running native call. In plugin-argument
// mode argument i is parameter slot i of the callback registry and the typed
// forms never fail. Outside a call they return -1 and store nothing.
int kq_zov_getargumentint(int i, int *out);
int kq_zov_getargumentfloat(int i, float *out);
int kq_zov_getargumentlong(int i, long *out);
int kq_zov_getargumentvoid(int i, void **out);
// Text of argument i into out (512 bytes, at most 511 characters); in
// plugin-argument mode the text pointer slot i points to, -1 when it is null.
int kq_zov_getargumentstring(int i, char *out);
int kq_zov_getargumentstringonly(int i, char *out);
int kq_zov_setargumentint(int i, int value);
int kq_zov_setargumentfloat(int i, float value);
int kq_zov_setargumentlong(int i, long value);
int kq_zov_setargumentvoid(int i, void *value);
// Raw value, raw write and value class of a script operand; they never look
// at plugin-argument mode.
int kq_zov_getargument(int i, kq_uzovvar *out);
int kq_zov_setargument(int i, int word0, int word1);
int kq_zov_getargumenttype(int i);

int kq_zov_pluginargumentbegin();
int kq_zov_pluginargumentend();
int kq_zov_ispluginargument();

#endif
