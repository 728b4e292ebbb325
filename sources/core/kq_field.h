#ifndef KQ_FIELD_H
#define KQ_FIELD_H

// Fields: named, ordered lists of keys, each a name, a value kept as text
// and a control that gives the value's type and limits. Every write of a
// value or control normalises the key under its control, so a reader can
// trust the value's form. Every operation accepts a null field.

#include <cstdint>

#include "kq_parentclass.h"

struct kq_twbtexteditor;
struct kq_tgrapheditor;

constexpr int kq_field_namesize = 512;
constexpr int kq_fieldkey_namesize = 64;
constexpr int kq_fieldkey_valuesize = 128;
constexpr int kq_fieldkey_controlsize = 64;

struct kq_tfield;

struct kq_tfieldkey {
    char name[kq_fieldkey_namesize];       // looked up without regard to case
    char value[kq_fieldkey_valuesize];     // comma-separated components
    char control[kq_fieldkey_controlsize]; // "bool", "int1limit(0,100)", ...; empty: untyped
    int32_t id;                            // free tag of the field's user
    uint32_t color;                        // first component in bits 24 to 31
    kq_tfield *field;                      // owned sub-field or null
};

struct kq_tfield {
    kq_tparentclass parent;
    char name[kq_field_namesize];
    int32_t nbkey;
    kq_tfieldkey *key; // nbkey cells, a caller-owned array
    kq_twbtexteditor *texteditor; // owned, may be null
    kq_tgrapheditor *grapheditor; // owned, may be null
    // Payloads of an ETXT chunk and of a GRPH chunk that did not load (or
    // of every GRPH while no graph module is lent), written back unchanged.
    uint8_t *storeddocument[2];
    int32_t storeddocumentsize[2];
};

// Record and attachments.
kq_tfield *kq_field_new();
// Deep copy without the name; null for null.
kq_tfield *kq_field_copy(kq_tfield *field);
// Drops one reference; the release below 0 frees keys, sub-fields and
// documents and returns -1.
int kq_field_free(kq_tfield *field);
kq_tfield *kq_field_addref(kq_tfield *field);
int kq_field_getref(kq_tfield *field);
void *kq_field_getparentclass(kq_tfield *field);
kq_tfield *kq_field_setparentclass(kq_tfield *field, void *value, kq_tparentcallback callback);
char *kq_field_getname(kq_tfield *field);
void kq_field_setname(kq_tfield *field, const char *name);
int kq_field_getnbkey(kq_tfield *field);
kq_twbtexteditor *kq_field_gettexteditor(kq_tfield *field);
kq_twbtexteditor *kq_field_settexteditor(kq_tfield *field, kq_twbtexteditor *document);
kq_tgrapheditor *kq_field_getgrapheditor(kq_tfield *field);
kq_tgrapheditor *kq_field_setgrapheditor(kq_tfield *field, kq_tgrapheditor *document);
// Releases every key and both documents; the name and header stay.
void kq_field_deleteall(kq_tfield *field);
// The text document is copied and released by the text editor, which lends
// both when the program loads (kq_texteditor.cpp, where every document is
// made); unset, no field holds a document, so nothing is copied or released.
// Null puts that back.
void kq_field_settexteditorlend(kq_twbtexteditor *(*copy)(kq_twbtexteditor *document),
                                int (*release)(kq_twbtexteditor *document));
// The graph document likewise, lent by the graph module
// (kq_grapheditor.cpp); unset, a graph attached to a field is neither
// copied nor released with it, and only its stored chunk is copied.
void kq_field_setgrapheditorlend(kq_tgrapheditor *(*copy)(kq_tgrapheditor *document),
                                 int (*release)(kq_tgrapheditor *document));

// Keys by index. Out of range: null, 0 or nothing. A component is -1 (the
// whole value) or n from 0; a missing component reads the whole value.
char *kq_field_getindexedkeyname(kq_tfield *field, int index);
char *kq_field_getindexedkeyvalue(kq_tfield *field, int index);
char *kq_field_getindexedkeycontrol(kq_tfield *field, int index);
int kq_field_getindexedkeyint(kq_tfield *field, int index, int component);
float kq_field_getindexedkeyfloat(kq_tfield *field, int index, int component);
int kq_field_getindexedkeyid(kq_tfield *field, int index);
void kq_field_getindexedkeycolor(kq_tfield *field, int index, int *c1, int *c2, int *c3, int *c4);
kq_tfield *kq_field_getindexedkeyfield(kq_tfield *field, int index);
void kq_field_setindexedkeyname(kq_tfield *field, int index, const char *name);
void kq_field_setindexedkeyvalue(kq_tfield *field, int index, const char *value);
void kq_field_setindexedkeycontrol(kq_tfield *field, int index, const char *control);
void kq_field_setindexedkeyint(kq_tfield *field, int index, int value);
void kq_field_setindexedkeyfloat(kq_tfield *field, int index, float value);
void kq_field_setindexedkeyid(kq_tfield *field, int index, int id);
// Each component clamped to 0..255.
void kq_field_setindexedkeycolor(kq_tfield *field, int index, int c1, int c2, int c3, int c4);
void kq_field_setindexedkeyfield(kq_tfield *field, int index, kq_tfield *subfield);

// Keys by name: the first key whose name equals without regard to case.
int kq_field_getkeyindex(kq_tfield *field, const char *name);
char *kq_field_getnamedkeyvalue(kq_tfield *field, const char *name);
char *kq_field_getnamedkeycontrol(kq_tfield *field, const char *name);
int kq_field_getnamedkeyint(kq_tfield *field, const char *name, int component);
float kq_field_getnamedkeyfloat(kq_tfield *field, const char *name, int component);
int kq_field_getnamedkeyid(kq_tfield *field, const char *name);
void kq_field_getnamedkeycolor(kq_tfield *field, const char *name, int *c1, int *c2, int *c3, int *c4);
kq_tfield *kq_field_getnamedkeyfield(kq_tfield *field, const char *name);
void kq_field_setnamedkeyname(kq_tfield *field, const char *name, const char *newname);
void kq_field_setnamedkeyvalue(kq_tfield *field, const char *name, const char *value);
void kq_field_setnamedkeycontrol(kq_tfield *field, const char *name, const char *control);
void kq_field_setnamedkeyint(kq_tfield *field, const char *name, int value);
void kq_field_setnamedkeyfloat(kq_tfield *field, const char *name, float value);
void kq_field_setnamedkeyid(kq_tfield *field, const char *name, int id);
void kq_field_setnamedkeycolor(kq_tfield *field, const char *name, int c1, int c2, int c3, int c4);
void kq_field_setnamedkeyfield(kq_tfield *field, const char *name, kq_tfield *subfield);

// Insertion, change, order and deletion. Texts are cut to 63, 127 and 63
// characters. Insertions return the new key's index, -1 when nothing was
// inserted.
int kq_field_insertkey(kq_tfield *field, const char *name, const char *value, const char *control);
int kq_field_insertindexedkey(kq_tfield *field, int index, const char *name, const char *value,
                              const char *control);
void kq_field_renamekey(kq_tfield *field, int index, const char *name, const char *value, const char *control);
void kq_field_deletekey(kq_tfield *field, int index);
void kq_field_moveindexedkeyup(kq_tfield *field, int index);
void kq_field_moveindexedkeydown(kq_tfield *field, int index);
// Single swaps toward the position, clamped to the last key.
void kq_field_moveindexedkeytopos(kq_tfield *field, int index, int position);
void kq_field_movenamedkeyup(kq_tfield *field, const char *name);
void kq_field_movenamedkeydown(kq_tfield *field, const char *name);
void kq_field_movenamedkeytopos(kq_tfield *field, const char *name, int position);

// Declare-and-read: inserts a missing key with its default, imposes the
// control, moves the key to the next position of the pass and reads it.
// Output buffers hold 512 bytes.
void kq_field_startheader(kq_tfield *field);
void kq_field_insertheader(kq_tfield *field);
void kq_field_forcegetnamedkeyvalue(kq_tfield *field, const char *name, int component, const char *defaultvalue,
                                    const char *control, char *out);
int kq_field_forcegetnamedkeyint(kq_tfield *field, const char *name, int component, const char *defaultvalue,
                                 const char *control);
float kq_field_forcegetnamedkeyfloat(kq_tfield *field, const char *name, int component,
                                     const char *defaultvalue, const char *control);
// For keys repeated under one name: matches name, value and control.
void kq_field_forcegetkeyvalue(kq_tfield *field, const char *name, int component, const char *defaultvalue,
                               const char *control, char *out);

// Normalisation of a key's value under its control.
void kq_field_controlkey(kq_tfield *field, int index);
void kq_field_controlallkey(kq_tfield *field);

// ---- text form: one line per key, name("value","control") ----

// The line of key index into a 512-byte buffer (empty out of range). A
// '"' inside the value or control is doubled, as the reader expects.
void kq_field_getkeyline(kq_tfield *field, int index, char *line);
// Appends the key a line describes; -1 (nothing inserted) for an empty
// line, a comment ('#', ';', '//') or a line without a name.
int kq_field_insertkeyline(kq_tfield *field, const char *line);

// The keys as a text document are in kq_fieldtexteditor.h, the FIEL chunk
// in kq_fieldchunck.h: both stand on the text editor.

#endif
