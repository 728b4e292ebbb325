#ifndef KQ_ZOVSOURCE_H
#define KQ_ZOVSOURCE_H

// Source lines of the compiler: the 16-bit line readers, the document
// reader, the compiler's own reader with its colon split, and the loading
// of a source file with its include and import lines into a document.

#include "kq_texteditor.h"
#include "kq_unicode.h"

// 16-bit lines (511 units at most, host byte order; sizes and positions in
// bytes). 0 for a line, -1 at the end or on a read error with out empty.
// The comment forms follow quotes; the file form drops ";", "//", "/*" to
// "*/" and what follows a carriage return ("#" is ordinary), the memory
// form only ";" and the carriage return, to the end of the line. The raw
// forms drop carriage returns and 0 units. Tabs become blanks.
int kq_zov_unicodereadline(int handle, int size, kq_tunicode out, int *position);
int kq_zov_unicodereadrawline(int handle, int size, kq_tunicode out, int *position);
int kq_zov_unicodereadvirtualline(const void *buffer, int size, kq_tunicode out, int *position);
int kq_zov_unicodereadvirtualrawline(const void *buffer, int size, kq_tunicode out, int *position);

// Field n of a 16-bit line, by the rules of kq_zov_getfield except that
// "#" is ordinary: the field code, or -1 with out empty.
int kq_zov_unicodegetfield(kq_tunicode out, const kq_tunicode line, int n);

// Line *line of doc with the comments of kq_zov_readline ("#" too); the
// line index advances by one. -1 past the last line.
int kq_zov_readwbtexteditorline(kq_twbtexteditor *doc, char *out, int *line);

// The compiler's reader: 1 for a pending macro line, 0 for a document
// line, -1 at the end. Inside a string block the document line comes
// untouched. A lone leading or trailing colon is dropped; at the first lone
// colon outside quotes and comments the line ends and the rest becomes the
// next macro line. A null doc reads the lines of kq_zov_compileloadsource.
int kq_zov_compilereadvirtualline(kq_twbtexteditor *doc, char *line, int *position);

// Greatest include depth of kq_zov_loadzov.
constexpr int kq_zov_includemax = 64;

// Reads the file name into doc (a new document when null) with the lines
// of its include files after their include lines; imports ask every
// "kq_zov_importcb" (phase 0). Null for a missing or empty file, and for a
// file already being loaded (an include cycle: one compile error).
kq_twbtexteditor *kq_zov_loadzov(const char *name, kq_twbtexteditor *doc);

// The same load into the compile's own lines, packed one after another
// (read with a null document): 1, or 0 where kq_zov_loadzov gives null.
// kq_zov_compilefreesource lets them go.
int kq_zov_compileloadsource(const char *name);
void kq_zov_compilefreesource();
// 1 while a compile reads a document or its own lines.
int kq_zov_compilehassource();
// The lines of doc, or of the compile's own lines when doc is null.
int kq_zov_compilesourcenbline(kq_twbtexteditor *doc);

#endif
