#ifndef KQ_BASEEDLEVELASSET_H
#define KQ_BASEEDLEVELASSET_H

// The project's asset import into the level open in the editor. Main
// thread only.

// The asset entry named (any case, without " (*)"), or for null or "" the
// entries chosen until "Select asset" is cancelled. 0.
int kq_baseed_projectimportasset(const char *name);

#endif
