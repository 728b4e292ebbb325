#ifndef KQ_ZOVLINE_H
#define KQ_ZOVLINE_H

// The line tokenizer and line readers of the script language: every
// line-oriented text of the engine is split with them, so modules below the
// bindings include this header alone.

// Field result codes: the low 7 bits hold the separator before the field,
// bit 7 marks a field that contained a quoted part.
constexpr int kq_zov_fieldsepnone = 0;
constexpr int kq_zov_fieldsepblank = 32;
constexpr int kq_zov_fieldsepcomma = 44;
constexpr int kq_zov_fieldsepmask = 0x7F;
constexpr int kq_zov_fieldquoted = 0x80;

// Field n of a line into out (512 bytes, always terminated): field 0 is the
// word, fields 1 on the comma-separated items after it (call form word(a,b)
// too). Returns -1 with an empty out when the field does not exist, the
// line is empty or a comment; otherwise the field code above.
int kq_zov_getfield(char *out, const char *line, int n);

// Cut one line out of a memory buffer of size bytes from *position into out
// (512 bytes): a line feed ends it, at most 511 characters are consumed per
// call, tabs become blanks. The comment form drops an unquoted ';' and the
// rest of the line, and everything after a carriage return; the raw form
// drops only carriage returns and NUL bytes. 0 for a line, -1 at the end.
int kq_zov_readvirtualline(const char *buffer, int size, char *out, int *position);
int kq_zov_readvirtualrawline(const char *buffer, int size, char *out, int *position);

// The readers of open files are the file layer's (kq_zovfileline.h).

#endif
