/*
 * Keeps an ordered list of keys, each with name, value and control texts, an id, a colour and an
 * optional nested field, in a reference-counted record that may also hold two editor documents.
 * The control text names the kind of value, and storing a value or control through the setters
 * runs the value through kq_field_controlkey, which rewrites it to fit. Access by name finds the
 * index and then uses the access by index. The forceget calls declare a key with its default, put
 * it in declaration order and read it, sharing one file-wide pass record, so one field should be
 * declared at a time.
 */
#include "kq_field.h"

#include <cstring>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_zovline.h"

namespace {

// Size of the working buffers for texts and their components. Buffers handed in for
// kq_field_getcomponent to fill must be this large.
constexpr int kq_field_textsize = 512;
// The kq_array calls work on untyped cells, so each of them that takes a cell size must be given
// this same one.
constexpr int kq_field_cellsize = static_cast<int>(sizeof(kq_tfieldkey));

// The text editor's copy and release of a document, lent by it.
kq_twbtexteditor *(*kq_field_lentcopy)(kq_twbtexteditor *) = nullptr;
// Both pointers are null until the editor sets them. Until then a copied field gets no document,
// and releasing a field only forgets its pointer.
int (*kq_field_lentrelease)(kq_twbtexteditor *) = nullptr;
// The graph module's.
kq_tgrapheditor *(*kq_field_lentgraphcopy)(kq_tgrapheditor *) = nullptr;
int (*kq_field_lentgraphrelease)(kq_tgrapheditor *) = nullptr;

// The size is deduced from the array, so the limit cannot drift from the declaration, and passing
// a mere pointer does not compile.
template <int N> void kq_field_puttext(char (&destination)[N], const char *text)
{
    kq_str_copysize(destination, text, N);
}

// The single gate for index access: a null field or an index outside 0 to nbkey - 1 gives null,
// and -1 from a failed name search is caught the same way. The result points into the key array,
// so it must not be kept across an insertion or deletion.
kq_tfieldkey *kq_field_getkey(kq_tfield *field, int index)
{
    if (!field || index < 0 || index >= field->nbkey)
        return nullptr;
    return &field->key[index];
}

// Component n of a text (the whole text for -1); false when it is missing.
bool kq_field_getcomponent(char *out, const char *text, int n)
{
    if (n == -1) {
        kq_str_copysize(out, text, kq_field_textsize);
        return true;
    }
    return kq_zov_getfield(out, text, n) >= 0;
}

// A component read as a number falls back to the whole text.
template <typename T, T (*convert)(const char *)> T kq_field_readnumber(const char *text, int component)
{
    char part[kq_field_textsize];
    // For "10,20", component 1 converts "20". Component 5 is missing, so the whole text goes to
    // the converter, just as it does for -1.
    if (component != -1 && kq_field_getcomponent(part, text, component))
        return convert(part);
    return convert(text ? text : "");
}

int kq_field_clampbyte(int c)
{
    return c < 0 ? 0 : (c > 255 ? 255 : c);
}

} // namespace

// ---- normalisation ----

namespace {

enum kq_efieldcontrol {
    kq_fieldcontrol_bool,
    kq_fieldcontrol_int,
    kq_fieldcontrol_intlimit,
    kq_fieldcontrol_float,
    kq_fieldcontrol_floatlimit,
    kq_fieldcontrol_list,
    kq_fieldcontrol_color,
    kq_fieldcontrol_id,
    kq_fieldcontrol_separator,
};

// Ties a control word to its rule. The count tells how many components the numeric rules rebuild;
// the list and separator rules do not use it, hence their 0.
struct kq_tfieldcontrolword {
    const char *word;
    kq_efieldcontrol kind;
    int nbcomponent;
};

// Words whose value stays as written ("label", "string", "envvar", any
// other) are not listed.
constexpr kq_tfieldcontrolword kq_field_controlwords[] = {
    {"bool", kq_fieldcontrol_bool, 1},           {"button", kq_fieldcontrol_bool, 1},
    {"int1", kq_fieldcontrol_int, 1},            {"int2", kq_fieldcontrol_int, 2},
    {"int3", kq_fieldcontrol_int, 3},            {"int4", kq_fieldcontrol_int, 4},
    {"int1limit", kq_fieldcontrol_intlimit, 1},  {"int2limit", kq_fieldcontrol_intlimit, 2},
    {"int3limit", kq_fieldcontrol_intlimit, 3},  {"int4limit", kq_fieldcontrol_intlimit, 4},
    {"float1", kq_fieldcontrol_float, 1},        {"float2", kq_fieldcontrol_float, 2},
    {"float3", kq_fieldcontrol_float, 3},        {"float4", kq_fieldcontrol_float, 4},
    {"float1limit", kq_fieldcontrol_floatlimit, 1}, {"float2limit", kq_fieldcontrol_floatlimit, 2},
    {"float3limit", kq_fieldcontrol_floatlimit, 3}, {"float4limit", kq_fieldcontrol_floatlimit, 4},
    {"list", kq_fieldcontrol_list, 0},           {"color", kq_fieldcontrol_color, 4},
    {"id", kq_fieldcontrol_id, 1},               {"separator", kq_fieldcontrol_separator, 0},
};

// Field k of a text under the line reader; a missing one reads empty.
void kq_field_part(char *out, const char *text, int k)
{
    kq_zov_getfield(out, text, k);
}

int kq_field_partint(const char *text, int k)
{
    char part[kq_field_textsize];
    kq_field_part(part, text, k);
    return kq_str_dectoint(part);
}

float kq_field_partfloat(const char *text, int k)
{
    char part[kq_field_textsize];
    kq_field_part(part, text, k);
    return kq_str_dectofloat(part);
}

void kq_field_joinint(char *out, int i, int v)
{
    // The comma goes before every component but the first, so the joined text can be split again
    // by kq_zov_getfield.
    if (i > 0)
        kq_str_append(out, ",");
    kq_str_appenddec(out, v);
}

void kq_field_joinfloat(char *out, int i, float v)
{
    if (i > 0)
        kq_str_append(out, ",");
    kq_str_appendfloat(out, v);
}

// Builds the normalised value into out; false when the value stays.
bool kq_field_normalise(const kq_tfieldcontrolword &w, kq_tfieldkey &key, char *out)
{
    const char *value = key.value;
    const char *control = key.control;
    // The result is built apart from key.value because later components are still read from the
    // old value; writing in place would destroy them.
    out[0] = 0;
    switch (w.kind) {
    case kq_fieldcontrol_bool:
        // Only the exact texts 0 and 1 survive; anything else, such as "true" or "01", becomes 0.
        kq_str_copy(out, (std::strcmp(value, "0") == 0 || std::strcmp(value, "1") == 0) ? value : "0");
        return true;
    case kq_fieldcontrol_int:
    case kq_fieldcontrol_intlimit:
    case kq_fieldcontrol_color:
        // The value is rebuilt with exactly nbcomponent numbers, so extra components are dropped.
        for (int i = 0; i < w.nbcomponent; i++) {
            int v = kq_field_partint(value, i);
            if (w.kind == kq_fieldcontrol_intlimit) {
                // Field 0 of the control is the word itself, so component i has its limits in
                // fields 2i + 1 and 2i + 2: component 1 uses fields 3 and 4. The upper limit is
                // applied last and wins if the two cross: limits 10 and 5 turn 7 into 10 and then
                // into 5.
                int lo = kq_field_partint(control, 2 * i + 1);
                int hi = kq_field_partint(control, 2 * i + 2);
                v = v < lo ? lo : v;
                v = v > hi ? hi : v;
            } else if (w.kind == kq_fieldcontrol_color) {
                // A colour written as 300,-5,128,64 is stored as 255,0,128,64.
                v = kq_field_clampbyte(v);
            }
            kq_field_joinint(out, i, v);
        }
        return true;
    case kq_fieldcontrol_float:
    case kq_fieldcontrol_floatlimit:
        for (int i = 0; i < w.nbcomponent; i++) {
            float v = kq_field_partfloat(value, i);
            if (w.kind == kq_fieldcontrol_floatlimit) {
                float lo = kq_field_partfloat(control, 2 * i + 1);
                float hi = kq_field_partfloat(control, 2 * i + 2);
                v = v < lo ? lo : v;
                v = v > hi ? hi : v;
            }
            kq_field_joinfloat(out, i, v);
        }
        return true;
    case kq_fieldcontrol_list: {
        char choice[kq_field_textsize];
        // Choices start at field 1, after the word. A match keeps the value as it is written; with
        // no match the first choice replaces it.
        for (int k = 1; kq_zov_getfield(choice, control, k) >= 0; k++)
            if (kq_str_cmpcase(choice, value) == 0)
                return false;
        kq_field_part(out, control, 1);
        return true;
    }
    case kq_fieldcontrol_id:
        kq_str_inttohex(out, kq_field_partint(value, 0));
        return true;
    case kq_fieldcontrol_separator:
        // A separator without a name gets a dashed one. This rule changes the name, not the value,
        // and so returns false.
        if (key.name[0] == 0)
            kq_field_puttext(key.name, "----------");
        return false;
    }
    return false;
}

} // namespace

// Fits the stored value to the key's control. It runs after each change of value or control made
// through the setters; a key with an empty or unlisted control keeps its value. Code that writes
// through the pointers from the getters has to call it itself.
void kq_field_controlkey(kq_tfield *field, int index)
{
    kq_tfieldkey *key = kq_field_getkey(field, index);
    if (!key || key->control[0] == 0)
        return;
    char word[kq_field_textsize];
    kq_zov_getfield(word, key->control, 0);
    for (const kq_tfieldcontrolword &w : kq_field_controlwords) {
        if (kq_str_cmpcase(word, w.word) != 0)
            continue;
        char out[kq_field_textsize];
        if (kq_field_normalise(w, *key, out))
            kq_field_puttext(key->value, out);
        // Words in the table are distinct, so the first match ends the search even when the value
        // stays as it was.
        return;
    }
}

void kq_field_controlallkey(kq_tfield *field)
{
    for (int i = 0; i < kq_field_getnbkey(field); i++)
        kq_field_controlkey(field, i);
}

// ---- record and attachments ----

kq_tfield *kq_field_new()
{
    return static_cast<kq_tfield *>(kq_mem_clearalloc(static_cast<int>(sizeof(kq_tfield))));
}

// The documents are copied by their modules; stored chunks as bytes.
kq_tfield *kq_field_copy(kq_tfield *field)
{
    if (!field)
        return nullptr;
    kq_tfield *copy = kq_field_new();
    if (!copy)
        return nullptr;
    if (field->nbkey > 0) {
        void *cells = nullptr;
        // The cells are copied as bytes, so for a moment both records point at the same nested
        // fields. The loop below replaces each pointer with a deep copy; without it, freeing both
        // records would release the nested fields twice.
        kq_array_copy(&copy->nbkey, &cells, kq_field_cellsize, field->nbkey, field->key);
        copy->key = static_cast<kq_tfieldkey *>(cells);
        for (int i = 0; i < copy->nbkey; i++)
            copy->key[i].field = kq_field_copy(field->key[i].field);
    }
    // Without a lent copy function the new record keeps a null document rather than sharing the
    // pointer, since each record releases its own document.
    if (field->texteditor != nullptr && kq_field_lentcopy != nullptr)
        copy->texteditor = kq_field_lentcopy(field->texteditor);
    if (field->grapheditor != nullptr && kq_field_lentgraphcopy != nullptr)
        copy->grapheditor = kq_field_lentgraphcopy(field->grapheditor);
    for (int d = 0; d < 2; d++) {
        int n = field->storeddocumentsize[d];
        if (n > 0 && field->storeddocument[d] != nullptr) {
            copy->storeddocument[d] = static_cast<uint8_t *>(kq_mem_copyalloc(field->storeddocument[d], n));
            // The size is set only when the chunk was really copied, so a null chunk never carries
            // a length.
            copy->storeddocumentsize[d] = copy->storeddocument[d] != nullptr ? n : 0;
        }
    }
    return copy;
}

namespace {

// Empties the record but leaves it usable, because kq_field_deleteall calls this on a live field.
// That is why every pointer and count is reset after its release.
void kq_field_releasekeys(kq_tfield *field)
{
    // Nested fields go first, while the cells that hold their pointers still exist. Each loses one
    // reference and lives on if someone else holds it.
    for (int i = 0; i < field->nbkey; i++)
        kq_field_free(field->key[i].field);
    void *cells = field->key;
    kq_array_free(&field->nbkey, &cells);
    field->key = nullptr;
    field->nbkey = 0;
    if (field->texteditor != nullptr && kq_field_lentrelease != nullptr)
        kq_field_lentrelease(field->texteditor);
    field->texteditor = nullptr;
    if (field->grapheditor != nullptr && kq_field_lentgraphrelease != nullptr)
        kq_field_lentgraphrelease(field->grapheditor);
    field->grapheditor = nullptr;
    for (int d = 0; d < 2; d++) {
        kq_mem_dealloc(field->storeddocument[d]);
        field->storeddocument[d] = nullptr;
        field->storeddocumentsize[d] = 0;
    }
}

} // namespace

int kq_field_free(kq_tfield *field)
{
    if (!field)
        return 0;
    int left = kq_parentclass_release(&field->parent);
    // A result of 0 or more means that references remain, and the record stays. Only a negative
    // one starts the destruction.
    if (left >= 0)
        return left;
    kq_field_releasekeys(field);
    // The notification uses the parent data inside the record, so it has to come before the memory
    // is returned. By then the keys and documents are already gone.
    kq_parentclass_notify(&field->parent);
    kq_mem_dealloc(field);
    return left;
}

kq_tfield *kq_field_addref(kq_tfield *field)
{
    if (field)
        kq_parentclass_addref(&field->parent);
    return field;
}

int kq_field_getref(kq_tfield *field)
{
    return field ? kq_parentclass_getref(&field->parent) : 0;
}

void *kq_field_getparentclass(kq_tfield *field)
{
    return field ? kq_parentclass_getparentclass(&field->parent) : nullptr;
}

kq_tfield *kq_field_setparentclass(kq_tfield *field, void *value, kq_tparentcallback callback)
{
    if (field)
        kq_parentclass_setparentclass(&field->parent, value, callback);
    return field;
}

char *kq_field_getname(kq_tfield *field)
{
    return field ? field->name : nullptr;
}

void kq_field_setname(kq_tfield *field, const char *name)
{
    if (field)
        kq_field_puttext(field->name, name);
}

int kq_field_getnbkey(kq_tfield *field)
{
    return field ? field->nbkey : 0;
}

kq_twbtexteditor *kq_field_gettexteditor(kq_tfield *field)
{
    return field ? field->texteditor : nullptr;
}

kq_twbtexteditor *kq_field_settexteditor(kq_tfield *field, kq_twbtexteditor *document)
{
    if (!field)
        return nullptr;
    // The pointer is stored without taking a reference, and releasing the field passes it to the
    // lent release function, so the field takes the document over. The graph document follows the
    // same rule.
    field->texteditor = document;
    return document;
}

kq_tgrapheditor *kq_field_getgrapheditor(kq_tfield *field)
{
    return field ? field->grapheditor : nullptr;
}

kq_tgrapheditor *kq_field_setgrapheditor(kq_tfield *field, kq_tgrapheditor *document)
{
    if (!field)
        return nullptr;
    field->grapheditor = document;
    return document;
}

void kq_field_deleteall(kq_tfield *field)
{
    if (field)
        kq_field_releasekeys(field);
}

void kq_field_settexteditorlend(kq_twbtexteditor *(*copy)(kq_twbtexteditor *document),
                                int (*release)(kq_twbtexteditor *document))
{
    // Both functions should be set before a field with a document is copied or emptied, as each is
    // checked for null only at the moment of use.
    kq_field_lentcopy = copy;
    kq_field_lentrelease = release;
}

void kq_field_setgrapheditorlend(kq_tgrapheditor *(*copy)(kq_tgrapheditor *document),
                                 int (*release)(kq_tgrapheditor *document))
{
    kq_field_lentgraphcopy = copy;
    kq_field_lentgraphrelease = release;
}

// ---- keys by index ----

char *kq_field_getindexedkeyname(kq_tfield *field, int index)
{
    kq_tfieldkey *key = kq_field_getkey(field, index);
    // The text is the one inside the key, not a copy; a missing key gives null.
    return key ? key->name : nullptr;
}

char *kq_field_getindexedkeyvalue(kq_tfield *field, int index)
{
    kq_tfieldkey *key = kq_field_getkey(field, index);
    return key ? key->value : nullptr;
}

char *kq_field_getindexedkeycontrol(kq_tfield *field, int index)
{
    kq_tfieldkey *key = kq_field_getkey(field, index);
    return key ? key->control : nullptr;
}

int kq_field_getindexedkeyint(kq_tfield *field, int index, int component)
{
    kq_tfieldkey *key = kq_field_getkey(field, index);
    // A missing key reads as 0, which cannot be told from a stored 0; kq_field_getkeyindex can
    // tell whether the key exists.
    return key ? kq_field_readnumber<int, kq_str_dectoint>(key->value, component) : 0;
}

float kq_field_getindexedkeyfloat(kq_tfield *field, int index, int component)
{
    kq_tfieldkey *key = kq_field_getkey(field, index);
    return key ? kq_field_readnumber<float, kq_str_dectofloat>(key->value, component) : 0.0f;
}

int kq_field_getindexedkeyid(kq_tfield *field, int index)
{
    kq_tfieldkey *key = kq_field_getkey(field, index);
    return key ? key->id : 0;
}

void kq_field_getindexedkeycolor(kq_tfield *field, int index, int *c1, int *c2, int *c3, int *c4)
{
    kq_tfieldkey *key = kq_field_getkey(field, index);
    // A missing key yields 0 in all four outputs, so the caller's variables are set either way.
    uint32_t c = key ? key->color : 0;
    int *out[4] = {c1, c2, c3, c4};
    for (int k = 0; k < 4; k++)
        if (out[k])
            *out[k] = static_cast<int>((c >> (24 - 8 * k)) & 255);
}

kq_tfield *kq_field_getindexedkeyfield(kq_tfield *field, int index)
{
    kq_tfieldkey *key = kq_field_getkey(field, index);
    return key ? key->field : nullptr;
}

void kq_field_setindexedkeyname(kq_tfield *field, int index, const char *name)
{
    if (kq_tfieldkey *key = kq_field_getkey(field, index))
        kq_field_puttext(key->name, name);
}

void kq_field_setindexedkeyvalue(kq_tfield *field, int index, const char *value)
{
    if (kq_tfieldkey *key = kq_field_getkey(field, index)) {
        kq_field_puttext(key->value, value);
        // The text just stored may be rewritten here, so reading the key back can differ from what
        // was passed in.
        kq_field_controlkey(field, index);
    }
}

void kq_field_setindexedkeycontrol(kq_tfield *field, int index, const char *control)
{
    if (kq_tfieldkey *key = kq_field_getkey(field, index)) {
        kq_field_puttext(key->control, control);
        // A new control applies to the value already there; tightening the limits to 0 and 10, for
        // instance, turns a stored 50 into 10.
        kq_field_controlkey(field, index);
    }
}

void kq_field_setindexedkeyint(kq_tfield *field, int index, int value)
{
    char text[kq_field_textsize];
    kq_str_inttodec(text, value);
    // Going through the text setter keeps numbers under the same control rules as typed text.
    kq_field_setindexedkeyvalue(field, index, text);
}

void kq_field_setindexedkeyfloat(kq_tfield *field, int index, float value)
{
    char text[kq_field_textsize];
    kq_str_floattodec(text, value);
    kq_field_setindexedkeyvalue(field, index, text);
}

void kq_field_setindexedkeyid(kq_tfield *field, int index, int id)
{
    if (kq_tfieldkey *key = kq_field_getkey(field, index))
        key->id = id;
}

void kq_field_setindexedkeycolor(kq_tfield *field, int index, int c1, int c2, int c3, int c4)
{
    if (kq_tfieldkey *key = kq_field_getkey(field, index))
        key->color = (static_cast<uint32_t>(kq_field_clampbyte(c1)) << 24) |
                     (static_cast<uint32_t>(kq_field_clampbyte(c2)) << 16) |
                     (static_cast<uint32_t>(kq_field_clampbyte(c3)) << 8) |
                     static_cast<uint32_t>(kq_field_clampbyte(c4));
}

void kq_field_setindexedkeyfield(kq_tfield *field, int index, kq_tfield *subfield)
{
    if (kq_tfieldkey *key = kq_field_getkey(field, index))
        key->field = subfield;
}

// ---- keys by name ----

int kq_field_getkeyindex(kq_tfield *field, const char *name)
{
    if (!field || !name)
        return -1;
    for (int i = 0; i < field->nbkey; i++)
        if (kq_str_cmpcase(field->key[i].name, name) == 0)
            return i;
    return -1;
}

char *kq_field_getnamedkeyvalue(kq_tfield *field, const char *name)
{
    return kq_field_getindexedkeyvalue(field, kq_field_getkeyindex(field, name));
}

char *kq_field_getnamedkeycontrol(kq_tfield *field, const char *name)
{
    return kq_field_getindexedkeycontrol(field, kq_field_getkeyindex(field, name));
}

int kq_field_getnamedkeyint(kq_tfield *field, const char *name, int component)
{
    return kq_field_getindexedkeyint(field, kq_field_getkeyindex(field, name), component);
}

float kq_field_getnamedkeyfloat(kq_tfield *field, const char *name, int component)
{
    return kq_field_getindexedkeyfloat(field, kq_field_getkeyindex(field, name), component);
}

int kq_field_getnamedkeyid(kq_tfield *field, const char *name)
{
    return kq_field_getindexedkeyid(field, kq_field_getkeyindex(field, name));
}

void kq_field_getnamedkeycolor(kq_tfield *field, const char *name, int *c1, int *c2, int *c3, int *c4)
{
    kq_field_getindexedkeycolor(field, kq_field_getkeyindex(field, name), c1, c2, c3, c4);
}

kq_tfield *kq_field_getnamedkeyfield(kq_tfield *field, const char *name)
{
    return kq_field_getindexedkeyfield(field, kq_field_getkeyindex(field, name));
}

void kq_field_setnamedkeyname(kq_tfield *field, const char *name, const char *newname)
{
    // The new name is not checked against the others, so it can match a key that already exists.
    kq_field_setindexedkeyname(field, kq_field_getkeyindex(field, name), newname);
}

void kq_field_setnamedkeyvalue(kq_tfield *field, const char *name, const char *value)
{
    // A missing name is ignored and no key is created; the forceget functions are the ones that
    // add keys.
    kq_field_setindexedkeyvalue(field, kq_field_getkeyindex(field, name), value);
}

void kq_field_setnamedkeycontrol(kq_tfield *field, const char *name, const char *control)
{
    kq_field_setindexedkeycontrol(field, kq_field_getkeyindex(field, name), control);
}

void kq_field_setnamedkeyint(kq_tfield *field, const char *name, int value)
{
    kq_field_setindexedkeyint(field, kq_field_getkeyindex(field, name), value);
}

void kq_field_setnamedkeyfloat(kq_tfield *field, const char *name, float value)
{
    kq_field_setindexedkeyfloat(field, kq_field_getkeyindex(field, name), value);
}

void kq_field_setnamedkeyid(kq_tfield *field, const char *name, int id)
{
    kq_field_setindexedkeyid(field, kq_field_getkeyindex(field, name), id);
}

void kq_field_setnamedkeycolor(kq_tfield *field, const char *name, int c1, int c2, int c3, int c4)
{
    kq_field_setindexedkeycolor(field, kq_field_getkeyindex(field, name), c1, c2, c3, c4);
}

void kq_field_setnamedkeyfield(kq_tfield *field, const char *name, kq_tfield *subfield)
{
    kq_field_setindexedkeyfield(field, kq_field_getkeyindex(field, name), subfield);
}

// ---- insertion, change, order and deletion ----

namespace {

// Only writes the texts. The callers run kq_field_controlkey afterwards, once value and control
// are both in place.
void kq_field_filltexts(kq_tfieldkey *key, const char *name, const char *value, const char *control)
{
    kq_field_puttext(key->name, name);
    kq_field_puttext(key->value, value);
    kq_field_puttext(key->control, control);
}

void kq_field_swap(kq_tfield *field, int a, int b)
{
    // The whole cell moves, with id, colour and nested field pointer, so no reference count
    // changes.
    kq_tfieldkey t = field->key[a];
    field->key[a] = field->key[b];
    field->key[b] = t;
}

} // namespace

int kq_field_insertkey(kq_tfield *field, const char *name, const char *value, const char *control)
{
    if (!field)
        return -1;
    return kq_field_insertindexedkey(field, field->nbkey, name, value, control);
}

int kq_field_insertindexedkey(kq_tfield *field, int index, const char *name, const char *value,
                              const char *control)
{
    // An index equal to nbkey is allowed and appends; a larger one would leave a gap and is
    // refused.
    if (!field || index < 0 || index > field->nbkey)
        return -1;
    void *cells = field->key;
    void *cell = kq_array_insertcell(&field->nbkey, &cells, kq_field_cellsize, index);
    // The array may have moved during the insertion, so the pointer is stored back before the
    // result is even tested. Texts obtained earlier from the getters must be fetched again.
    field->key = static_cast<kq_tfieldkey *>(cells);
    if (!cell)
        return -1;
    kq_field_filltexts(static_cast<kq_tfieldkey *>(cell), name, value, control);
    kq_field_controlkey(field, index);
    return index;
}

// Replaces all three texts at once, so the value is fitted to the new control only. Setting them
// one by one would first fit the new value to the old control.
void kq_field_renamekey(kq_tfield *field, int index, const char *name, const char *value, const char *control)
{
    if (kq_tfieldkey *key = kq_field_getkey(field, index)) {
        kq_field_filltexts(key, name, value, control);
        kq_field_controlkey(field, index);
    }
}

void kq_field_deletekey(kq_tfield *field, int index)
{
    kq_tfieldkey *key = kq_field_getkey(field, index);
    if (!key)
        return;
    // The nested field is released before its cell disappears, as the pointer is stored nowhere
    // else in the record.
    kq_field_free(key->field);
    void *cells = field->key;
    kq_array_deletecell(&field->nbkey, &cells, kq_field_cellsize, index);
    field->key = static_cast<kq_tfieldkey *>(cells);
}

void kq_field_moveindexedkeyup(kq_tfield *field, int index)
{
    // The first key has nowhere to go and stays put; so does the last one when moved down.
    if (kq_field_getkey(field, index) && index > 0)
        kq_field_swap(field, index, index - 1);
}

void kq_field_moveindexedkeydown(kq_tfield *field, int index)
{
    if (kq_field_getkey(field, index) && index < field->nbkey - 1)
        kq_field_swap(field, index, index + 1);
}

void kq_field_moveindexedkeytopos(kq_tfield *field, int index, int position)
{
    if (index == position || !kq_field_getkey(field, index))
        return;
    int last = field->nbkey - 1;
    // Targets outside the list mean its ends: with four keys, position 9 becomes 3 and -2 becomes
    // 0.
    position = position < 0 ? 0 : (position > last ? last : position);
    // Moving by neighbour swaps keeps the others in order: for A B C D, taking index 0 to 2 gives
    // B C A D. At most one of the two loops runs.
    for (; index < position; index++)
        kq_field_swap(field, index, index + 1);
    for (; index > position; index--)
        kq_field_swap(field, index, index - 1);
}

void kq_field_movenamedkeyup(kq_tfield *field, const char *name)
{
    kq_field_moveindexedkeyup(field, kq_field_getkeyindex(field, name));
}

void kq_field_movenamedkeydown(kq_tfield *field, const char *name)
{
    kq_field_moveindexedkeydown(field, kq_field_getkeyindex(field, name));
}

void kq_field_movenamedkeytopos(kq_tfield *field, const char *name, int position)
{
    kq_field_moveindexedkeytopos(field, kq_field_getkeyindex(field, name), position);
}

// ---- declare-and-read ----

namespace {

// The running declaration pass; the field pointer is only compared.
struct kq_tglobalfield {
    kq_tfield *field;
    int32_t position;
    int32_t header;
    char lastname[kq_field_textsize];
};

kq_tglobalfield ptr_tglobalfield = {nullptr, 0, -1, {0}};

void kq_field_resetpass(kq_tfield *field)
{
    ptr_tglobalfield.field = field;
    ptr_tglobalfield.position = 0;
    // The counter is raised before use, so -1 makes the first header number 0.
    ptr_tglobalfield.header = -1;
    ptr_tglobalfield.lastname[0] = 0;
}

// Named and header keys are found by name alone, a header also counting by its value; repeated
// keys must match in all three texts and always take a new position.
enum kq_efielddeclare { kq_fielddeclare_named, kq_fielddeclare_header, kq_fielddeclare_repeated };

int kq_field_findrepeated(kq_tfield *field, const char *name, const char *value, const char *control)
{
    for (int i = 0; i < field->nbkey; i++) {
        const kq_tfieldkey &k = field->key[i];
        if (kq_str_cmpcase(k.name, name) == 0 && kq_str_cmpcase(k.value, value) == 0 &&
            kq_str_cmpcase(k.control, control) == 0)
            return i;
    }
    return -1;
}

// Steps shared by every declaration; returns the key's index, -1 for a null
// field (or a key that could not be inserted).
int kq_field_declare(kq_tfield *field, const char *name, const char *defaultvalue, const char *control,
                     kq_efielddeclare kind)
{
    char text[kq_field_textsize];
    kq_str_copysize(text, name, kq_field_textsize);
    if (!field) {
        // Without a field there is nothing to store, and the -1 makes the readers work on the
        // default value.
        kq_str_copy(ptr_tglobalfield.lastname, text);
        return -1;
    }
    // An existing key keeps its stored value; the default only fills a key that has to be
    // inserted.
    int index = kind == kq_fielddeclare_repeated ? kq_field_findrepeated(field, name, defaultvalue, control)
                                                 : kq_field_getkeyindex(field, name);
    if (index < 0)
        index = kq_field_insertkey(field, name, defaultvalue, control);
    if (index < 0)
        return -1;
    // The control is written on every declaration, so a value stored under older limits is fitted
    // to the current ones before it is read.
    kq_field_setindexedkeycontrol(field, index, control);
    if (field != ptr_tglobalfield.field)
        kq_field_resetpass(field);

    // A separator counts by its value text, normally empty.
    if (kind == kq_fielddeclare_header)
        kq_str_copy(text, field->key[index].value);
    // Components of one key, declared one after another under the same name, share a position.
    // After a header at 0, reading size twice and then colour gives positions 1, 1 and 2. The
    // first header after a reset matches the empty last name and so stays at 0.
    if (kind == kq_fielddeclare_repeated || kq_str_cmpcase(text, ptr_tglobalfield.lastname) != 0)
        ptr_tglobalfield.position++;
    kq_field_moveindexedkeytopos(field, index, ptr_tglobalfield.position);
    kq_str_copy(ptr_tglobalfield.lastname, text);
    // The move leaves the key at the clamped position.
    int last = field->nbkey - 1;
    int position = ptr_tglobalfield.position;
    // Same clamping as in kq_field_moveindexedkeytopos, needed because the count can run past the
    // list: position 5 among three keys means index 2.
    return position < 0 ? 0 : (position > last ? last : position);
}

// The value (or its component) of a declared key; the default when the
// value lacks the component, or when there is no field.
void kq_field_readtext(kq_tfield *field, int index, int component, const char *defaultvalue, char *out)
{
    if (!out)
        return;
    // A non-negative index comes only from kq_field_declare with a valid field, so the field is
    // not tested again.
    const char *value = index >= 0 ? field->key[index].value : defaultvalue;
    if (!kq_field_getcomponent(out, value ? value : "", component))
        kq_str_copysize(out, defaultvalue, kq_field_textsize);
}

template <typename T, T (*convert)(const char *)>
T kq_field_readdeclared(kq_tfield *field, int index, int component, const char *defaultvalue)
{
    const char *value = index >= 0 ? field->key[index].value : defaultvalue;
    return kq_field_readnumber<T, convert>(value ? value : "", component);
}

} // namespace

void kq_field_startheader(kq_tfield *field)
{
    // The reset must come first, or the header would continue the numbering and position of the
    // previous pass.
    kq_field_resetpass(field);
    kq_field_insertheader(field);
}

void kq_field_insertheader(kq_tfield *field)
{
    char name[kq_field_textsize];
    // The number makes each header name distinct, such as ----------0----------, so a later pass
    // finds the same header again by name and does not insert another.
    ptr_tglobalfield.header++;
    kq_str_copy(name, "----------");
    kq_str_appenddec(name, ptr_tglobalfield.header);
    kq_str_append(name, "----------");
    kq_field_declare(field, name, "", "separator", kq_fielddeclare_header);
}

void kq_field_forcegetnamedkeyvalue(kq_tfield *field, const char *name, int component, const char *defaultvalue,
                                    const char *control, char *out)
{
    // Declaring comes before reading, since it may insert the key, change its value and move it;
    // only the returned index is valid afterwards.
    int index = kq_field_declare(field, name, defaultvalue, control, kq_fielddeclare_named);
    kq_field_readtext(field, index, component, defaultvalue, out);
}

int kq_field_forcegetnamedkeyint(kq_tfield *field, const char *name, int component, const char *defaultvalue,
                                 const char *control)
{
    int index = kq_field_declare(field, name, defaultvalue, control, kq_fielddeclare_named);
    return kq_field_readdeclared<int, kq_str_dectoint>(field, index, component, defaultvalue);
}

float kq_field_forcegetnamedkeyfloat(kq_tfield *field, const char *name, int component,
                                     const char *defaultvalue, const char *control)
{
    int index = kq_field_declare(field, name, defaultvalue, control, kq_fielddeclare_named);
    return kq_field_readdeclared<float, kq_str_dectofloat>(field, index, component, defaultvalue);
}

void kq_field_forcegetkeyvalue(kq_tfield *field, const char *name, int component, const char *defaultvalue,
                               const char *control, char *out)
{
    // Several keys may carry the same name here, which is why the search compares value and
    // control as well.
    int index = kq_field_declare(field, name, defaultvalue, control, kq_fielddeclare_repeated);
    kq_field_readtext(field, index, component, defaultvalue, out);
}

// ---- text form ----

namespace {

// Appends text to line (512 bytes) with every '"' doubled; cut at 511.
void kq_field_appendquoted(char *line, const char *text)
{
    int n = kq_str_getsize(line);
    auto put = [&](char c) {
        if (n < kq_field_textsize - 1)
            line[n++] = c;
    };
    // The text a"b becomes "a""b", so a quote inside a value cannot be taken for its end.
    put('"');
    for (const char *p = text; *p != 0; p++) {
        put(*p);
        if (*p == '"')
            put('"');
    }
    put('"');
    line[n] = 0;
}

} // namespace

void kq_field_getkeyline(kq_tfield *field, int index, char *line)
{
    if (line == nullptr)
        return;
    // The line is emptied first, so a missing key leaves an empty text and not old contents.
    line[0] = 0;
    kq_tfieldkey *key = kq_field_getkey(field, index);
    if (key == nullptr)
        return;
    // A key speed with value 5 and control int1 gives speed("5","int1"). The id, colour and nested
    // field are not part of the line.
    kq_str_copy(line, key->name);
    kq_str_appendchar(line, '(');
    kq_field_appendquoted(line, key->value);
    kq_str_appendchar(line, ',');
    kq_field_appendquoted(line, key->control);
    kq_str_appendchar(line, ')');
}

int kq_field_insertkeyline(kq_tfield *field, const char *line)
{
    if (field == nullptr || line == nullptr)
        return -1;
    char name[kq_field_textsize];
    char value[kq_field_textsize];
    char control[kq_field_textsize];
    // A line without a name is refused, while a missing value or control is read as empty.
    if (kq_zov_getfield(name, line, 0) < 0 || name[0] == 0)
        return -1;
    kq_zov_getfield(value, line, 1);
    kq_zov_getfield(control, line, 2);
    // The key is appended even when the name exists already, and its value is fitted to the
    // control, so the stored text can differ from the line.
    return kq_field_insertkey(field, name, value, control);
}
