#ifndef KQ_ZOVTOOLS_H
#define KQ_ZOVTOOLS_H

// The class tools host code drives without the binding machinery of
// kq_zov.h (the text editor's compile, link and run): the compile's error
// count, compiling a source into a class file, packing it, loading a class
// file and releasing what was loaded.

struct kq_tzov;

int kq_zov_getnberrorfound();
int kq_zov_clearerrorfound();
// Loads the file name and compiles it into the compile under way; a
// missing file ("Error, file not found:") or a failed pass adds one error.
int kq_zov_includezov(const char *name);
// Ends the compile under way and saves its class at path, then releases it.
int kq_zov_compilezov(const char *path);
// A class file packed (zoz) or packed and enciphered with the class pass
// phrase (zoc) into destination: 0, -1 for a missing or empty source.
int kq_zov_packzoz(const char *destination, const char *source);
int kq_zov_packzoc(const char *destination, const char *source);
// Appends source to the end of destination (a linked class file).
void kq_zov_linkzox(const char *destination, const char *source);
// A class file, a linked file or a pack holding one (packs nest at most
// kq_zov_maxpackdepth deep); the first class, null when none.
constexpr int kq_zov_maxpackdepth = 4;
kq_tzov *kq_zov_load(const char *name);
// Drops one reference to every class of cls's link group, releasing those
// below 0; the group goes, survivors stay without one.
int kq_zov_freelink(kq_tzov *cls);

// The release's reference pass (kq_zovlink.cpp for kq_zovrelease.cpp).
// Settled: no compile runs and the class list and global table are those a
// full pass left, so every operand holds what a full pass would give it.
bool kq_zov_compileissettled();
// After gone left the list and its variables (removed, sorted, distinct)
// left the table: indexes and addresses follow, references into gone are
// reset; resolve (when settled) then does what a full pass would change,
// and only that. Without it a full pass must follow.
void kq_zov_compilerelinkrelease(const kq_tzov *gone, const int *removed, int nbremoved, bool resolve);
// The pass keeps an index of each class's operands: a class leaving the
// list drops its own; a new container forgets them all (their heap may be
// gone with the old one).
void kq_zov_compiledropindex(const kq_tzov *cls);
void kq_zov_compileforgetindexes();

#endif
