/*
 * Wraps the C functions for compiled script classes in a C++ class whose methods mostly forward to
 * one kq_zov_ function and return its result unchanged. Instance methods put the stored record in
 * front of the arguments; static ones need no object. The real work is in the object's lifetime:
 * lookups go through getparentclass, which reuses an object already attached to the record, while
 * compiling and loading go straight to bind, which makes a new one. From then on the record owns
 * the object, so a caller ends its use with free() and not with delete.
 */
#ifndef KQ_ZOV_HPP
#define KQ_ZOV_HPP

// A compiled script class as an object: one object per record, holding only
// the record pointer. The object is the record's parent with deleteclass as
// its release callback, so the record's last release frees the object.
// Objects live in tracked memory; only the factories make them. A record
// whose parent is something else (attached by setparentclass) has no
// object: the factories give null for it.

#include <new>

#include "kq_mem.h"
#include "kq_zov.h"
#include "kq_zov_bind.h"
#include "kq_zovcompile.h"
#include "kq_zovconvert.h"
#include "kq_zovfield.h"
#include "kq_zovheader.h"
#include "kq_zovsource.h"
#include "kq_zovsymbol.h"
#include "kq_zovtools.h"

// Has no virtual functions and a single pointer as state, so its memory can be given back without
// running a destructor. A field that needs cleaning up would oblige deleteclass to call the
// destructor first.
class kq_zov {
public:
    // File name under which this class's allocations and frees are recorded. A constexpr static
    // member is implicitly inline, so the header can be included by many units.
    static constexpr const char *source = "kq_zov_hpp";

    // Not attached; usable only once a factory has made the object.
    kq_zov() {}
    // Attaching here means that no object built on a record goes without its release callback. The
    // callback passes this address to kq_mem_deallocdebug, so the object has to sit in a block
    // from the tracked allocator, as bind arranges; a local variable or plain new would not do.
    explicit kq_zov(kq_tzov *record) : zov(record) { kq_zov_setparentclass(record, this, kq_zov::deleteclass); }
    // Neither releases nor detaches the record.
    ~kq_zov() {}

    // Lends the record without adding a reference; a caller that keeps it has to take its own with
    // addref.
    kq_tzov *getbaseclass() { return zov; }
    kq_tzov *setparentclass(void *parent, kq_tparentcallback callback)
    {
        // Once this has put another callback on the record, getparentclass no longer finds
        // deleteclass there and gives null for it.
        return kq_zov_setparentclass(zov, parent, callback);
    }
    // The record's release callback: gives the object's memory back.
    static void deleteclass(void *object)
    {
        // Touches only the object's own memory and never its record, which is already being
        // released when this runs. ~kq_zov is not called, and as its body is empty nothing is
        // lost.
        if (object != nullptr)
            kq_mem_deallocdebug(object, source, __LINE__);
    }

    // ---- factories ----

    // The record's object, a new one when it has no parent, null for a
    // null record or one attached to another parent.
    static kq_zov *getparentclass(kq_tzov *record)
    {
        // Lets the lookups below pass their result on untested: a null record ends here instead of
        // being read for its callback.
        if (record == nullptr)
            return nullptr;
        // The parent is an untyped pointer, so the callback's address serves as its type tag. Only
        // the constructor pairs deleteclass with a kq_zov, and only then is the cast valid; for a
        // parent attached with another callback the answer is null, not a miscast pointer.
        if (void *parent = kq_zov_getparentclass(record); parent != nullptr)
            return record->parentcallback == kq_zov::deleteclass ? static_cast<kq_zov *>(parent) : nullptr;
        // First request for this record. A second one finds the parent set here and returns the
        // same object, so pointers from repeated lookups can be compared.
        return bind(record);
    }
    // Takes no reference of its own, so a lookup by itself does not call for a matching free().
    static kq_zov *getnamedclass(const char *name) { return getparentclass(kq_zov_getnamedclass(name)); }
    static kq_zov *getindexedclass(int index) { return getparentclass(kq_zov_getindexedclass(index)); }
    // The object returned belongs to the linked record, not to this one.
    kq_zov *getlink(int index) { return getparentclass(kq_zov_getlink(zov, index)); }
    // Goes to bind, which attaches without looking for an existing parent, so this relies on the
    // record being new. A null record gives a null object, which callers have to test for.
    static kq_zov *compile(const char *filename) { return bind(kq_zov_compile(filename)); }
    static kq_zov *load(const char *filename) { return bind(kq_zov_load(filename)); }
    static kq_zov *loadchunck(int filenum, int filelen, int offset)
    {
        // Same path as load, with the record read from a part of an already open file.
        return bind(kq_zov_loadchunck(filenum, filelen, offset));
    }
    static kq_zov *finishprecompilation() { return bind(kq_zov_finishprecompilation()); }

    // One reference less; the record's release frees this object.
    int free() { return kq_zov_free(zov); }

    // ---- module state ----

    static int install() { return kq_zov_install(); }
    static int uninstall() { return kq_zov_uninstall(); }
    static int ginstall() { return kq_zov_ginstall(); }

    // ---- members: the record first ----

    int execute(int address, int dresult, float fresult, void *aresult)
    {
        // All three results are passed on each call; nothing here chooses between them.
        return kq_zov_execute(zov, address, dresult, fresult, aresult);
    }
    // The values live in a buffer that the caller supplies and keeps; the object stores nothing
    // about it, so the same buffer has to be handed in again for each access.
    int setclonedvarint(kq_uzovvar *buffer, int index, int v) { return kq_zov_setclonedvarint(zov, buffer, index, v); }
    int setclonedvarfloat(kq_uzovvar *buffer, int index, float v)
    {
        return kq_zov_setclonedvarfloat(zov, buffer, index, v);
    }
    int setclonedvarlong(kq_uzovvar *buffer, int index, long v)
    {
        return kq_zov_setclonedvarlong(zov, buffer, index, v);
    }
    int setclonedvarvoid(kq_uzovvar *buffer, int index, void *v)
    {
        return kq_zov_setclonedvarvoid(zov, buffer, index, v);
    }
    int getclonedvarint(const kq_uzovvar *buffer, int index) { return kq_zov_getclonedvarint(zov, buffer, index); }
    float getclonedvarfloat(const kq_uzovvar *buffer, int index)
    {
        return kq_zov_getclonedvarfloat(zov, buffer, index);
    }
    long getclonedvarlong(const kq_uzovvar *buffer, int index) { return kq_zov_getclonedvarlong(zov, buffer, index); }
    void *getclonedvarvoid(const kq_uzovvar *buffer, int index)
    {
        return kq_zov_getclonedvarvoid(zov, buffer, index);
    }
    // The direction shows in the types: clonevar gets a buffer it can write, while the two
    // restoring calls below get a const one.
    int clonevar(kq_uzovvar *buffer) { return kq_zov_clonevar(zov, buffer); }
    int restoreclonedvar(const kq_uzovvar *buffer) { return kq_zov_restoreclonedvar(zov, buffer); }
    int restorenovoidclonedvar(const kq_uzovvar *buffer) { return kq_zov_restorenovoidclonedvar(zov, buffer); }
    int getnamedclonedvar(const char *name) { return kq_zov_getnamedclonedvar(zov, name); }
    int getnbclonedvar() { return kq_zov_getnbclonedvar(zov); }
    int getsizeclonedvar() { return kq_zov_getsizeclonedvar(zov); }
    int getvariabletype(const char *name) { return kq_zov_getvariabletype(zov, name); }
    int getnamedvariable(const char *name) { return kq_zov_getnamedvariable(zov, name); }
    // The method name, not overloading, states the type, so an int given to modifyconstlong is
    // converted to long before the call.
    int modifyconstint(const char *name, int v) { return kq_zov_modifyconstint(zov, name, v); }
    int modifyconstfloat(const char *name, float v) { return kq_zov_modifyconstfloat(zov, name, v); }
    int modifyconstlong(const char *name, long v) { return kq_zov_modifyconstlong(zov, name, v); }
    int modifyconstvoid(const char *name, void *v) { return kq_zov_modifyconstvoid(zov, name, v); }
    // Each result kind has its own function pointer type and its own registering call, so the
    // method chosen has to agree with what the function returns.
    int registerintfunction(const char *name, kq_tzovintfunction f) { return kq_zov_registerintfunction(zov, name, f); }
    int registerfloatfunction(const char *name, kq_tzovfloatfunction f)
    {
        return kq_zov_registerfloatfunction(zov, name, f);
    }
    int registerlongfunction(const char *name, kq_tzovlongfunction f)
    {
        return kq_zov_registerlongfunction(zov, name, f);
    }
    int registervoidfunction(const char *name, kq_tzovvoidfunction f)
    {
        return kq_zov_registervoidfunction(zov, name, f);
    }
    int getlabeladress(const char *label) { return kq_zov_getlabeladress(zov, label); }
    // Returns nothing, so a caller cannot learn from this call whether the file was written.
    void disassembletofile(const char *filename) { kq_zov_disassembletofile(zov, filename); }
    int disassemble(int address, char *label, char *instruction, char *parameters, char *text)
    {
        // The four text buffers belong to the caller and no size goes with them, so they must be
        // large enough for whatever is written.
        return kq_zov_disassemble(zov, address, label, instruction, parameters, text);
    }
    int setuserbreakpoint(int address) { return kq_zov_setuserbreakpoint(zov, address); }
    int getnbadress() { return kq_zov_getnbadress(zov); }
    int getnblink() { return kq_zov_getnblink(zov); }
    const char *getclassname() { return kq_zov_getclassname(zov); }
    int optimizememory() { return kq_zov_optimizememory(zov); }
    int optimizememorylink() { return kq_zov_optimizememorylink(zov); }
    int getref() { return kq_zov_getref(zov); }
    // Returns the record, not this object. Each reference taken here needs its own free(); after
    // the one that drops the last, the object is gone and no method may be called on it.
    kq_tzov *addref() { return kq_zov_addref(zov); }
    int freelink() { return kq_zov_freelink(zov); }
    int savechunck(int filenum) { return kq_zov_savechunck(zov, filenum); }
    int save(const char *filename) { return kq_zov_save(zov, filename); }

    // ---- statics ----

    static int debugger(kq_zov *object, int address)
    {
        // An object is optional here, which is why the method is static: null is passed on as a
        // null record, and the test keeps zov from being read through a null pointer.
        return kq_zov_debugger(object != nullptr ? object->zov : nullptr, address);
    }
    static int convert(kq_twbtexteditor *document, int type, int flag) { return kq_zov_convert(document, type, flag); }
    static void templatecompiler(kq_twbtexteditor *document) { kq_zov_templatecompiler(document); }
    // Takes the place from the caller, unlike the memory calls in this class, which record source.
    static void error(const char *file, int line) { kq_zov_error(file, line); }
    static int packzoc(const char *target, const char *from) { return kq_zov_packzoc(target, from); }
    static int packzoz(const char *target, const char *from) { return kq_zov_packzoz(target, from); }
    static void linkzox(const char *target, const char *from) { kq_zov_linkzox(target, from); }
    static int compilezov(const char *filename) { return kq_zov_compilezov(filename); }
    static void precompilezph(const char *filename) { kq_zov_precompilezph(filename); }
    static void includezph(const char *filename) { kq_zov_includezph(filename); }
    static int includezov(const char *filename) { return kq_zov_includezov(filename); }
    static int clearerrorfound() { return kq_zov_clearerrorfound(); }
    static int getnberrorfound() { return kq_zov_getnberrorfound(); }
    static int displaystatus() { return kq_zov_displaystatus(); }
    // The popped value comes back through the pointer, and the returned int is a separate result
    // that must not be taken for it.
    static int popint(int *v) { return kq_zov_popint(v); }
    static int poplong(long *v) { return kq_zov_poplong(v); }
    static int popfloat(float *v) { return kq_zov_popfloat(v); }
    static int popvoid(void **v) { return kq_zov_popvoid(v); }
    static int pushint(int v) { return kq_zov_pushint(v); }
    static int pushlong(long v) { return kq_zov_pushlong(v); }
    static int pushfloat(float v) { return kq_zov_pushfloat(v); }
    static int pushvoid(void *v) { return kq_zov_pushvoid(v); }
    static int ispluginargument() { return kq_zov_ispluginargument(); }
    static int pluginargumentbegin() { return kq_zov_pluginargumentbegin(); }
    static int pluginargumentend() { return kq_zov_pluginargumentend(); }
    static int setargumentint(int index, int v) { return kq_zov_setargumentint(index, v); }
    static int setargumentlong(int index, long v) { return kq_zov_setargumentlong(index, v); }
    static int setargumentfloat(int index, float v) { return kq_zov_setargumentfloat(index, v); }
    static int setargumentvoid(int index, void *v) { return kq_zov_setargumentvoid(index, v); }
    // Hands over the union as its two raw words, so the value crosses whole whichever member was
    // last set. No type goes with it, whereas the typed setters above name theirs.
    static int setargument(int index, kq_uzovvar v) { return kq_zov_setargument(index, v.w[0], v.w[1]); }
    static int getargumentint(int index, int *v) { return kq_zov_getargumentint(index, v); }
    static int getargumentlong(int index, long *v) { return kq_zov_getargumentlong(index, v); }
    static int getargumentfloat(int index, float *v) { return kq_zov_getargumentfloat(index, v); }
    static int getargumentvoid(int index, void **v) { return kq_zov_getargumentvoid(index, v); }
    // No length is passed for text, so the caller's buffer must hold the longest string expected.
    static int getargumentstring(int index, char *text) { return kq_zov_getargumentstring(index, text); }
    static int getargumentstringonly(int index, char *text) { return kq_zov_getargumentstringonly(index, text); }
    static int getargument(int index, kq_uzovvar *v) { return kq_zov_getargument(index, v); }
    static int getargumenttype(int index) { return kq_zov_getargumenttype(index); }
    static int getvariabledresult() { return kq_zov_getvariabledresult(); }
    static float getvariablefresult() { return kq_zov_getvariablefresult(); }
    static long getvariablelresult() { return kq_zov_getvariablelresult(); }
    static char *getvariablearesult() { return kq_zov_getvariablearesult(); }
    static int getnbvariable() { return kq_zov_getnbvariable(); }
    // This group addresses variables by index and names no record, unlike getnamedvariable and
    // getvariabletype, which ask the record of a given object.
    static int setvariableint(int index, int v) { return kq_zov_setvariableint(index, v); }
    static int setvariablefloat(int index, float v) { return kq_zov_setvariablefloat(index, v); }
    static int setvariablelong(int index, long v) { return kq_zov_setvariablelong(index, v); }
    static int setvariablevoid(int index, void *v) { return kq_zov_setvariablevoid(index, v); }
    static int getvariableint(int index) { return kq_zov_getvariableint(index); }
    static float getvariablefloat(int index) { return kq_zov_getvariablefloat(index); }
    static long getvariablelong(int index) { return kq_zov_getvariablelong(index); }
    static void *getvariablevoid(int index) { return kq_zov_getvariablevoid(index); }
    static int getindexedvariabletype(int index) { return kq_zov_getindexedvariabletype(index); }
    static const char *getvariablename(int index) { return kq_zov_getvariablename(index); }
    static int getnbexecutedinstruction() { return kq_zov_getnbexecutedinstruction(); }
    static int resetnbexecutedinstruction() { return kq_zov_resetnbexecutedinstruction(); }
    static int setbreakpoint() { return kq_zov_setbreakpoint(); }
    static int getnbclass() { return kq_zov_getnbclass(); }
    static int optimizememoryall() { return kq_zov_optimizememoryall(); }
    static void getcurrentclass(char *classname, kq_tzov **record, int *address, int *line)
    {
        // Answers through four pointers. The record comes back raw; getparentclass turns it into
        // its object.
        kq_zov_getcurrentclass(classname, record, address, line);
    }
    static int saveall(const char *filename) { return kq_zov_saveall(filename); }
    static int saveallchunck(int filenum) { return kq_zov_saveallchunck(filenum); }
    static int saveprecompiledheader(const char *filename) { return kq_zov_saveprecompiledheader(filename); }
    static int loadprecompiledheader(const char *filename) { return kq_zov_loadprecompiledheader(filename); }
    // The file name is not const in this compressed pair, so a string literal will not compile
    // here; the caller needs a writable array. The plain pair above accepts literals.
    static int savecompressedprecompiledheader(char *filename)
    {
        return kq_zov_savecompressedprecompiledheader(filename);
    }
    static int loadcompressedprecompiledheader(char *filename)
    {
        return kq_zov_loadcompressedprecompiledheader(filename);
    }
    static int precompile(kq_twbtexteditor *document) { return kq_zov_precompile(document); }
    // The source text is not const either, whereas getfield below promises to leave its own
    // unchanged.
    static int lexicalgetsymbol(char *target, char *from, int index)
    {
        return kq_zov_lexicalgetsymbol(target, from, index);
    }
    static int lexicalgetexpression(char *target, char *from, int index)
    {
        return kq_zov_lexicalgetexpression(target, from, index);
    }
    static int getfield(char *target, const char *from, int index) { return kq_zov_getfield(target, from, index); }
    static int unicodegetfield(uint16_t *target, const uint16_t *from, int index)
    {
        return kq_zov_unicodegetfield(target, from, index);
    }
    // The position is passed by address, so the caller keeps one variable and gives it again on
    // each call to walk through the file. The object has no part in this, and two readers need two
    // variables.
    static int readline(int filenum, int filesize, char *line, int *seekline)
    {
        return kq_zov_readline(filenum, filesize, line, seekline);
    }
    static int readrawline(int filenum, int filesize, char *line, int *seekline)
    {
        return kq_zov_readrawline(filenum, filesize, line, seekline);
    }
    static int unicodereadline(int filenum, int filesize, uint16_t *line, int *seekline)
    {
        return kq_zov_unicodereadline(filenum, filesize, line, seekline);
    }
    static int unicodereadrawline(int filenum, int filesize, uint16_t *line, int *seekline)
    {
        return kq_zov_unicodereadrawline(filenum, filesize, line, seekline);
    }
    // Same use of seekline over a block of memory, with the buffer and its size standing in for
    // the file number and file size.
    static int readvirtualline(const char *buffer, int size, char *line, int *seekline)
    {
        return kq_zov_readvirtualline(buffer, size, line, seekline);
    }
    static int readvirtualrawline(const char *buffer, int size, char *line, int *seekline)
    {
        return kq_zov_readvirtualrawline(buffer, size, line, seekline);
    }
    // Lines here are made of 16-bit units, so the target must be a uint16_t array and cannot be
    // shared with the char readers.
    static int unicodereadvirtualline(const uint16_t *buffer, int size, uint16_t *line, int *seekline)
    {
        return kq_zov_unicodereadvirtualline(buffer, size, line, seekline);
    }
    static int unicodereadvirtualrawline(const uint16_t *buffer, int size, uint16_t *line, int *seekline)
    {
        return kq_zov_unicodereadvirtualrawline(buffer, size, line, seekline);
    }
    // The document takes the place of both source and size, and the position counter is again the
    // caller's to keep.
    static int readwbtexteditorline(kq_twbtexteditor *document, char *line, int *currentline)
    {
        return kq_zov_readwbtexteditorline(document, line, currentline);
    }

private:
    // A new zero-filled object attached to record; null for null.
    static kq_zov *bind(kq_tzov *record)
    {
        // Catches a null record from compile, the loaders and finishprecompilation before anything
        // is allocated for it.
        if (record == nullptr)
            return nullptr;
        // Comes from the tracked allocator because deleteclass gives the block back through its
        // counterpart; the allocator takes the size as an int, hence the cast.
        void *block = kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_zov)), source, __LINE__);
        // Placement new runs the constructor in that block, so the record already owns the object
        // when the pointer is returned. If the allocation fails the constructor does not run, the
        // record stays unattached and the caller gets null.
        return block != nullptr ? new (block) kq_zov(record) : nullptr;
    }

    // Set once by the constructor and not changed afterwards. It stays null in a default-made
    // object, and the forwarding methods pass it on without testing it.
    kq_tzov *zov = nullptr;
};

#endif
