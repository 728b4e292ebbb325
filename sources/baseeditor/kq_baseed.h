#ifndef KQ_BASEED_H
#define KQ_BASEED_H

// The base editor's state as far as the tools beside it read it: the level
// open in the editor and the open project's script classes. Both are empty
// until a project or a level is opened. Main thread only.

#include <cstdint>

#include "kq_texteditorview.h"

struct kq_tbase;
struct kq_twbtexteditor;

// One script class of the project.
struct kq_tbaseedbasic {
    kq_twbtexteditor *document; // its source text
};

struct kq_tbaseed {
    kq_tbase *base; // the level open in the editor, null while none
    int32_t nbbasic;
    kq_tbaseedbasic *basic;
    int32_t editmode; // 0 while no editor runs
};

extern kq_tbaseed ptr_tbaseed;

int kq_baseed_getnbbasic();
// Null outside the list.
kq_twbtexteditor *kq_baseed_getindexedbasic(int n);
kq_tbase *kq_baseed_getptrbase();
// The editor's edit mode; 0 while no editor runs.
int kq_baseed_geteditmode();

// ---- the text editor's symbol tree ----

// The groups of the level open in the editor, through the adder; none while
// no level is open. Lent to the text editor when the program loads.
void kq_baseed_addtreegroups(kq_twbtexteditortreeadd add, void *tree);

// ---- shader-type names: a long one and a short one for each of 26 types ----

constexpr int kq_baseed_nbrender = 26;

struct kq_tbaseedrendername {
    const char *name;
    const char *shortname;
};
extern const kq_tbaseedrendername kq_baseed_rendername[kq_baseed_nbrender];

// Write the type's name into a 512-byte buffer; a type outside the table
// (negative ones too) is named as "map". 0.
int kq_baseed_getindexedrendername(uint32_t type, char *name);
int kq_baseed_getindexedrendershortname(uint32_t type, char *name);
// The shader type whose long / short name this is (any case); -1 for none
// or null.
int kq_baseed_getrendernameindex(const char *name);
int kq_baseed_getrendershortnameindex(const char *name);

#endif
