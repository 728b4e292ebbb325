#ifndef KQ_BASEEDBUILD_H
#define KQ_BASEEDBUILD_H

// The build of the project's script classes into a level's script package:
// only the classes whose text or includes changed are compiled, the others
// are linked from their stored object code. Main thread only.

struct kq_tbase;

// Builds for level (null: only the classes without a level, and no package
// is stored). A failed build leaves the level's package and the flags of
// the classes not compiled as they were. 0.
int kq_baseed_compilebasic(kq_tbase *level);
// Every class marked and its object code freed, then the build. 0.
int kq_baseed_recompileallbasic(kq_tbase *level);
// Marks the class whose document is named name (any case) when a header
// class or one of its includes, at any depth, is marked: its recompile
// flag, 0 for no such class. An include cycle stops with the console
// warning "kq_baseed_compilebasicdependency() warning: include cycle
// found: " and the name.
int kq_baseed_compilebasicdependency(const char *name);
// The level's package replaced by a packed class file chosen in "Select
// packed zoz"; Cancel or an empty file keeps the old one. 0.
int kq_baseed_insertzoz(kq_tbase *level);

#endif
