#ifndef KQ_BASEEDBASIC_LOCAL_H
#define KQ_BASEEDBASIC_LOCAL_H

// Shared by the project's class units: the import of one entry as "Import
// all" does it (the build's autosave step too), printed through print.

typedef int (*kq_tbaseedbasicprint)(const char *text);
void kq_baseedbasic_import(int n, kq_tbaseedbasicprint print);
// The entry's object code replaces the file at path; a failed save keeps
// the old file.
void kq_baseedbasic_saveobject(int n, const char *path);

#endif
