#ifndef KQ_ZOVFILELINE_H
#define KQ_ZOVFILELINE_H

// The line readers of open files, beside the file layer they read through;
// the tokenizer and the memory forms are kq_zovline.h.

#include "kq_zovline.h"

// Lines of an open file of size bytes from *position, read through the file
// layer: 0 for a line, -1 at the end or on a read error (out empty). The
// comment form drops ";", "#", "//" and "/*" to "*/" outside quotes and what
// follows a carriage return; the raw form keeps all but carriage returns
// and NULs. Both turn tabs into blanks and stop after a line feed or 511
// characters.
int kq_zov_readline(int handle, int size, char *out, int *position);
int kq_zov_readrawline(int handle, int size, char *out, int *position);

#endif
