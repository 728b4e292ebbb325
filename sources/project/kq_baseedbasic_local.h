#ifndef KQ_BASEEDBASIC_LOCAL_H
#define KQ_BASEEDBASIC_LOCAL_H

// Shared by the project's class units: the import of one entry as "Import
// all" does it (the build's autosave step too), printed through print.

typedef int (*kq_tbaseedbasicprint)(const char *text);
void kq_baseedbasic_import(int n, kq_tbaseedbasicprint print);

#endif
