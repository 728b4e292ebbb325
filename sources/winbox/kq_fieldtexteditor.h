#ifndef KQ_FIELDTEXTEDITOR_H
#define KQ_FIELDTEXTEDITOR_H

// A field's keys as the lines of a text editor document, one key line
// (kq_field_getkeyline) per key: the form the field editor edits as text.

#include "kq_field.h"

// A new document of one key line per key (the caller's); null for null.
kq_twbtexteditor *kq_field_exporttotexteditor(kq_tfield *field);
// Every key and document replaced by the keys of the lines; the field's
// own document may be imported (the field then ends without it).
int kq_field_importfromtexteditor(kq_tfield *field, kq_twbtexteditor *document);

#endif
