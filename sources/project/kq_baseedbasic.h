#ifndef KQ_BASEEDBASIC_H
#define KQ_BASEEDBASIC_H

// The project's script classes ("basic") and the project values beside
// them: the file name, working directory, field, the precompiled header of
// the last build and the script password. The base editor's state reaches
// them as ptr_tbaseedproject; the editor's install and uninstall clear them.
// Main thread only.

#include <cstdint>

struct kq_tfield;
struct kq_twbtexteditor;

constexpr int kq_baseed_namesize = 512;

// Flag bits of an entry.
constexpr int32_t kq_baseed_basicflagcompile = 1;           // takes part in the build
constexpr int32_t kq_baseed_basicflagrecompile = 2;         // its text changed since its object code
constexpr int32_t kq_baseed_basicflagautosave = 4;          // its text lives on disk
constexpr int32_t kq_baseed_basicflagprecompiledheader = 8; // compiled into the project's header

// One script class of the project. It owns its document (one reference)
// and its object code (a tracked block).
struct kq_tbaseedbasic {
    int32_t flags;
    kq_twbtexteditor *document; // its name is the class's file name
    char level[kq_baseed_namesize];    // the level whose package it goes into; empty: every level
    char zoxname[kq_baseed_namesize];  // a compiled class file standing for it
    char location[kq_baseed_namesize]; // its text's file; empty: the document's name
    int32_t cursorcolumn;
    int32_t cursorline;
    int32_t objectsize; // 0 when there is no object code
    void *object;
};

struct kq_tbaseedproject {
    int32_t precompiledheadersize;
    void *precompiledheader; // owned while its size is not 0
    int32_t nbbasic;
    kq_tbaseedbasic *basic; // a caller-owned array (kq_array)
    char workingdirectory[kq_baseed_namesize];
    char projectfilename[kq_baseed_namesize];
    char basicpassword[kq_baseed_namesize];
    kq_tfield *projectfield; // null while no project is open
};

extern kq_tbaseedproject ptr_tbaseedproject;

// ---- entries: an index outside the list gives 0 or null, leaves the
// outputs untouched, and setters do nothing and give -1 ----

int kq_baseed_getnbbasic();
kq_twbtexteditor *kq_baseed_getindexedbasic(int n);
// The first entry whose document name equals name in any case.
kq_twbtexteditor *kq_baseed_getnamedbasic(const char *name);
// Packs the document's lines and stores it; the old document is not
// released (the caller does that first).
int kq_baseed_setindexedbasic(int n, kq_twbtexteditor *document);

int kq_baseed_basicsetflagcompile(int n);
int kq_baseed_basicresetflagcompile(int n);
int kq_baseed_basicgetflagcompile(int n);
int kq_baseed_basicsetflagrecompile(int n);
int kq_baseed_basicresetflagrecompile(int n);
int kq_baseed_basicgetflagrecompile(int n);
int kq_baseed_basicsetflagautosave(int n);
int kq_baseed_basicresetflagautosave(int n);
int kq_baseed_basicgetflagautosave(int n);
// Non-zero sets the bit, 0 clears it.
int kq_baseed_basicsetflagprecompiledheader(int n, int flag);
int kq_baseed_basicgetflagprecompiledheader(int n);

char *kq_baseed_basicgetlevel(int n);
int kq_baseed_basicsetlevel(int n, const char *level);
char *kq_baseed_basicgetzoxname(int n);
int kq_baseed_basicsetzoxname(int n, const char *name);
char *kq_baseed_basicgetlocation(int n);
int kq_baseed_basicsetlocation(int n, const char *location);

int kq_baseed_basicgetpos(int n, int *column, int *line);
int kq_baseed_basicsetpos(int n, int column, int line);
int kq_baseed_basicgetobject(int n, int *size, void **bytes);
// The entry owns the bytes from now on; the old ones are not freed.
int kq_baseed_basicsetobject(int n, int size, void *bytes);
// Frees the object code when there is some.
int kq_baseed_basicfreeobject(int n);

// ---- the project's values ----

char *kq_baseed_getprojectfilename();
kq_tfield *kq_baseed_projectgetfield();
// The previous field is not freed.
int kq_baseed_projectsetfield(kq_tfield *field);
char *kq_baseed_projectgetworkingdirectory();
int kq_baseed_projectsetworkingdirectory(const char *directory);
// The file selector "Set working directory": the directory current when it
// closes becomes the working directory. 0.
int kq_baseed_projectselectworkingdirectory();
// Makes the working directory current, when there is one. 0.
int kq_baseed_projectgotoworkingdirectory();

// ---- managing the list ----

// Appends an entry with a new empty document named "New basic": its index.
int kq_baseed_insertbasic();
// Releases the entry's document, frees its object code and removes it
// (later indexes move down); -1 chooses in "Select basic to delete" until
// Cancel. An index outside the list does nothing. 0.
int kq_baseed_deletebasic(int n);
// The selector of the classes under title: each document name, a class to
// recompile marked "(*)" at column 59; the chosen index, -1 for Cancel.
int kq_baseed_selectbasic(const char *title);
// The selector's text of entry n (a 512-byte buffer).
void kq_baseed_getbasicselectname(int n, char *text);

// ---- editing and scrambling ----

// Appends an entry and opens its property window. 0.
int kq_baseed_newbasic();
// The window "Zov basic property" over a class (-1 chooses it in "Select
// basic to edit"): its name, level, zox name, location and flags edited in
// place, its text edited, its object code imported from a "Load zox" file,
// exported to a "Save zox" one (only while there is some) or removed,
// until the window is closed. 0.
int kq_baseed_basicproperty(int n);

// Replaces the class's text by a file chosen in "Select basic" (-1 chooses
// the class in "Select basic to replace"): the old name kept, the class
// marked. 0.
int kq_baseed_replacebasic(int n);
// The modal editor "Basic" over a working copy of the text (read anew from
// disk for an autosave class), unscrambled; "Do you want to save your
// modifications?" Ok stores it scrambled and marked with the cursor, and
// writes an autosave class back; Cancel changes nothing. -1 chooses in
// "Select basic to edit". 0.
int kq_baseed_editbasic(int n);
// The project script password: the text, or with null the window "Set
// basic password" over it. 0.
int kq_baseed_basicsetpassword(const char *password);
// Every class text scrambled (unscrambled) with the password under the
// progress window "Encrypting basic..." ("Decrypting basic..."). 0.
int kq_baseed_basicencryptall();
int kq_baseed_basicdecryptall();

// ---- texts and object code to and from disk ----

// Per entry: the text (when there is no zox name, or a location) as plain
// lines to the location or the file named like the document; the object
// code (with a zox name and code) to the zox file. Both saves keep the old
// file when they fail. -1 chooses in "Select basic to export". 0.
int kq_baseed_basicexport(int n);
int kq_baseed_basicexportall();
// Per entry: the object code from the zox file, the text from the location
// or the file named like the document; a text that differs replaces the
// stored one and sets the recompile flag. A missing file is the red
// "Warning, file not found!". -1 chooses in "Select basic to import". 0.
int kq_baseed_basicimport(int n);
int kq_baseed_basicimportall();

#endif
