/*
 * Wraps the C-style record functions in an object, so that each operation forwards to a kq_field_
 * function with the stored record pointer as its first argument. Records coming back from the
 * factories pass through wrapper::bind, and records found inside another record pass through
 * getparentclass, so callers see objects in both cases. Objects given as arguments go the other
 * way through base(), which yields the record again. The lifetime is the record's: the constructor
 * registers deleteclass with it, so an object is ended by releasing the record and not by deleting
 * the object directly.
 */
#ifndef KQ_FIELD_HPP
#define KQ_FIELD_HPP

// The field as an object: one object per record, holding only the record
// pointer. The object registers itself as the record's parent, so that the
// record's last release releases the object (kq_field::deleteclass). Every
// operation is a method on the record; fields cross as kq_field objects,
// the window's edit buffer as a kq_xarray object. The graph document's
// accessors come with that document's class.

#include "kq_field.h"
#include "kq_field_bind.h"
#include "kq_fieldchunck.h"
#include "kq_fieldtexteditor.h"
#include "kq_fieldwindow.h"
#include "kq_parentclass.hpp"
#include "kq_xarray.hpp"

// A forward declaration is enough, because this class only handles pointers to the type and leaves
// the two methods that use it undefined here.
class kq_grapheditor;

// The methods keep no state and test nothing themselves: indexes, names and output pointers reach
// the record functions exactly as given. Whatever happens for a bad index or an unknown name is
// therefore decided there, and a check added here would cover only callers that use the object
// form.
class kq_field {
public:
    using record = kq_tfield;
    static constexpr const char *source = "kq_field_hpp";

    // Does nothing: an object from cleared memory holds null.
    kq_field() {}
    // Explicit, because an implicit conversion from a record pointer would create a temporary
    // object that registers itself as the record's parent. The record is told this object's
    // address, so the object must not move while that pair is set.
    explicit kq_field(kq_tfield *record) : field(record)
    {
        kq_field_setparentclass(record, this, kq_field::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_field() {}

    // Lends the record without taking a reference, so the pointer is good only as long as the
    // record itself is.
    kq_tfield *getbaseclass() { return field; }

    // The record's own object, else a new one bound to it; null for null
    // and for a record whose parent pair is someone else's.
    static kq_field *getparentclass(kq_tfield *record) { return wrapper::getparentclass(record); }
    // The record's parent callback: gives the object's memory back.
    static void deleteclass(void *object) { wrapper::deleteclass(object); }

    // ---- factories: a new object, or null when the operation failed ----

    static kq_field *newfield() { return wrapper::bind(kq_field_new()); }
    // Unlike the other factories this one is not static, since it needs an existing record to read
    // from. The result is bound to an object of its own, separate from this one.
    kq_field *copy() { return wrapper::bind(kq_field_copy(field)); }
    static kq_field *load(const char *name) { return wrapper::bind(kq_field_load(name)); }
    static kq_field *loadchunck(int file, int end, int start)
    {
        // The end comes before the start. Both are ints, so swapping them would still compile.
        return wrapper::bind(kq_field_loadchunck(file, end, start));
    }
    static int ginstall() { return kq_field_ginstall(); }

    // ---- life ----

    kq_tfield *setparentclass(void *value, kq_tparentcallback callback)
    {
        // Replaces the pair that the constructor registered. Once another owner's pair is in
        // place, getparentclass no longer finds this object from the record, and the record's last
        // release no longer reaches deleteclass for it.
        return kq_field_setparentclass(field, value, callback);
    }
    // The count belongs to the record; the object has none of its own. The result is the bare
    // record, not this object.
    kq_tfield *addref() { return kq_field_addref(field); }
    int getref() { return kq_field_getref(field); }
    // The record's last release frees this object too: not to be used after.
    int free() { return kq_field_free(field); }

    // ---- record and attachments ----

    char *getname() { return kq_field_getname(field); }
    void setname(const char *name) { kq_field_setname(field, name); }
    int getnbkey() { return kq_field_getnbkey(field); }
    kq_twbtexteditor *gettexteditor() { return kq_field_gettexteditor(field); }
    // Text documents cross as plain pointers in both directions, with no object made for them,
    // unlike subfields and the graph document.
    kq_twbtexteditor *settexteditor(kq_twbtexteditor *document) { return kq_field_settexteditor(field, document); }
    // The graph's class stands above: defined with it (kq_grapheditor.hpp).
    kq_grapheditor *getgrapheditor();
    kq_grapheditor *setgrapheditor(kq_grapheditor *document);
    void deleteall() { kq_field_deleteall(field); }

    // ---- keys by index ----

    char *getindexedkeyname(int index) { return kq_field_getindexedkeyname(field, index); }
    char *getindexedkeyvalue(int index) { return kq_field_getindexedkeyvalue(field, index); }
    char *getindexedkeycontrol(int index) { return kq_field_getindexedkeycontrol(field, index); }
    int getindexedkeyint(int index, int component) { return kq_field_getindexedkeyint(field, index, component); }
    float getindexedkeyfloat(int index, int component)
    {
        return kq_field_getindexedkeyfloat(field, index, component);
    }
    int getindexedkeyid(int index) { return kq_field_getindexedkeyid(field, index); }
    void getindexedkeycolor(int index, int *c1, int *c2, int *c3, int *c4)
    {
        // The four results come back through the pointers, which are passed on untested.
        kq_field_getindexedkeycolor(field, index, c1, c2, c3, c4);
    }
    // The subfield's record is turned into its object, which is created on the first request.
    // Asking again for the same subfield gives the same object, because the record then already
    // has it as its parent. A key without a subfield record gives null.
    kq_field *getindexedkeyfield(int index) { return getparentclass(kq_field_getindexedkeyfield(field, index)); }
    void setindexedkeyname(int index, const char *name) { kq_field_setindexedkeyname(field, index, name); }
    void setindexedkeyvalue(int index, const char *value) { kq_field_setindexedkeyvalue(field, index, value); }
    void setindexedkeycontrol(int index, const char *control)
    {
        kq_field_setindexedkeycontrol(field, index, control);
    }
    void setindexedkeyint(int index, int value) { kq_field_setindexedkeyint(field, index, value); }
    void setindexedkeyfloat(int index, float value) { kq_field_setindexedkeyfloat(field, index, value); }
    void setindexedkeyid(int index, int id) { kq_field_setindexedkeyid(field, index, id); }
    void setindexedkeycolor(int index, int c1, int c2, int c3, int c4)
    {
        kq_field_setindexedkeycolor(field, index, c1, c2, c3, c4);
    }
    void setindexedkeyfield(int index, kq_field *subfield)
    {
        // base() is the reverse of getparentclass: the key receives the subfield's record, never
        // the object's address.
        kq_field_setindexedkeyfield(field, index, wrapper::base(subfield));
    }

    // ---- keys by name ----

    int getkeyindex(const char *name) { return kq_field_getkeyindex(field, name); }
    // The methods by name mirror those by index and differ only in their first argument;
    // getkeyindex takes the place of the name getter. When one group changes, the other usually
    // has to follow.
    char *getnamedkeyvalue(const char *name) { return kq_field_getnamedkeyvalue(field, name); }
    char *getnamedkeycontrol(const char *name) { return kq_field_getnamedkeycontrol(field, name); }
    int getnamedkeyint(const char *name, int component) { return kq_field_getnamedkeyint(field, name, component); }
    float getnamedkeyfloat(const char *name, int component)
    {
        return kq_field_getnamedkeyfloat(field, name, component);
    }
    int getnamedkeyid(const char *name) { return kq_field_getnamedkeyid(field, name); }
    void getnamedkeycolor(const char *name, int *c1, int *c2, int *c3, int *c4)
    {
        kq_field_getnamedkeycolor(field, name, c1, c2, c3, c4);
    }
    kq_field *getnamedkeyfield(const char *name) { return getparentclass(kq_field_getnamedkeyfield(field, name)); }
    // The first string finds the key and the second replaces its name. Both have the same type, so
    // the compiler won't notice if they are swapped.
    void setnamedkeyname(const char *name, const char *newname) { kq_field_setnamedkeyname(field, name, newname); }
    void setnamedkeyvalue(const char *name, const char *value) { kq_field_setnamedkeyvalue(field, name, value); }
    void setnamedkeycontrol(const char *name, const char *control)
    {
        kq_field_setnamedkeycontrol(field, name, control);
    }
    void setnamedkeyint(const char *name, int value) { kq_field_setnamedkeyint(field, name, value); }
    void setnamedkeyfloat(const char *name, float value) { kq_field_setnamedkeyfloat(field, name, value); }
    void setnamedkeyid(const char *name, int id) { kq_field_setnamedkeyid(field, name, id); }
    void setnamedkeycolor(const char *name, int c1, int c2, int c3, int c4)
    {
        kq_field_setnamedkeycolor(field, name, c1, c2, c3, c4);
    }
    void setnamedkeyfield(const char *name, kq_field *subfield)
    {
        kq_field_setnamedkeyfield(field, name, wrapper::base(subfield));
    }

    // ---- insertion, change, order and deletion ----

    int insertkey(const char *name, const char *value, const char *control)
    {
        return kq_field_insertkey(field, name, value, control);
    }
    int insertindexedkey(int index, const char *name, const char *value, const char *control)
    {
        return kq_field_insertindexedkey(field, index, name, value, control);
    }
    void renamekey(int index, const char *name, const char *value, const char *control)
    {
        // Passes a new value and control along with the name, so it is more than a rename. To pass
        // the name alone, use setindexedkeyname.
        kq_field_renamekey(field, index, name, value, control);
    }
    void deletekey(int index) { kq_field_deletekey(field, index); }
    void moveindexedkeyup(int index) { kq_field_moveindexedkeyup(field, index); }
    void moveindexedkeydown(int index) { kq_field_moveindexedkeydown(field, index); }
    // The key to move comes first and its target position second.
    void moveindexedkeytopos(int index, int position) { kq_field_moveindexedkeytopos(field, index, position); }
    void movenamedkeyup(const char *name) { kq_field_movenamedkeyup(field, name); }
    void movenamedkeydown(const char *name) { kq_field_movenamedkeydown(field, name); }
    void movenamedkeytopos(const char *name, int position) { kq_field_movenamedkeytopos(field, name, position); }

    // ---- declare-and-read; output buffers hold 512 bytes ----

    void startheader() { kq_field_startheader(field); }
    void insertheader() { kq_field_insertheader(field); }
    void forcegetnamedkeyvalue(const char *name, int component, const char *defaultvalue, const char *control,
                               char *out)
    {
        // The size of out is not passed on, so the called function cannot check it; the caller
        // must provide the full 512 bytes.
        kq_field_forcegetnamedkeyvalue(field, name, component, defaultvalue, control, out);
    }
    // The default is given as text although the result is an int, and the same holds for the float
    // version below.
    int forcegetnamedkeyint(const char *name, int component, const char *defaultvalue, const char *control)
    {
        return kq_field_forcegetnamedkeyint(field, name, component, defaultvalue, control);
    }
    float forcegetnamedkeyfloat(const char *name, int component, const char *defaultvalue, const char *control)
    {
        return kq_field_forcegetnamedkeyfloat(field, name, component, defaultvalue, control);
    }
    void forcegetkeyvalue(const char *name, int component, const char *defaultvalue, const char *control, char *out)
    {
        // Has the same parameters as forcegetnamedkeyvalue but calls a different record function,
        // so the two are not interchangeable.
        kq_field_forcegetkeyvalue(field, name, component, defaultvalue, control, out);
    }

    // ---- normalisation ----

    void controlkey(int index) { kq_field_controlkey(field, index); }
    void controlallkey() { kq_field_controlallkey(field); }

    // ---- text form and storage ----

    kq_twbtexteditor *exporttotexteditor() { return kq_field_exporttotexteditor(field); }
    int importfromtexteditor(kq_twbtexteditor *document) { return kq_field_importfromtexteditor(field, document); }
    // Takes a file number, as loadchunck does, while save takes a name, as load does.
    int savechunck(int file) { return kq_field_savechunck(field, file); }
    int save(const char *name) { return kq_field_save(field, name); }

    // ---- editor window ----

    int windowcalculatesizey() { return kq_field_windowcalculatesizey(field); }
    // The edit buffer's object (the caller frees it), null without a buffer.
    kq_xarray *windowcreate(kq_twbwindow *window, int y)
    {
        return kq_xarray::getparentclass(kq_field_windowcreate(field, window, y));
    }
    int windowmanage(kq_twbwindow *window, kq_xarray *buffer)
    {
        // The buffer that windowcreate wrapped is unwrapped again here. The private alias wrapper
        // is fixed to kq_field, so the kq_xarray wrapper has to be named in full.
        return kq_field_windowmanage(field, window, kq_parentwrapper<kq_xarray>::base(buffer));
    }
    int windowcheckvalidity(kq_xarray *buffer)
    {
        return kq_field_windowcheckvalidity(field, kq_parentwrapper<kq_xarray>::base(buffer));
    }
    // Needs only a title: no window or buffer crosses here, unlike in windowcreate and
    // windowmanage.
    int window(const char *title) { return kq_field_window(field, title); }

private:
    using wrapper = kq_parentwrapper<kq_field>;
    // No method reassigns this after construction. It has no initialiser, so after the default
    // constructor it holds whatever the memory held, which is null only if the memory was cleared
    // first.
    kq_tfield *field;
};

// Breaks the build if a second data member or a virtual function is added, since the object may
// hold nothing beyond the record pointer.
static_assert(sizeof(kq_field) == sizeof(kq_tfield *));

#endif
