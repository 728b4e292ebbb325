#ifndef KQ_MEM_BIND_H
#define KQ_MEM_BIND_H

// The script binding of kq_mem: its import callback and its table.

#include "kq_mem.h"

struct kq_tzovbinding;

// The module's answer to "kq_zov_importcb" for "tolvenarkq.kq_mem" (also
// "tolvenarkq" and "all", any case): 1 when the class matched, else 0.
int kq_mem_ginstall();
// The binding table behind it: script name, result type and thunk of each
// of the 14 script functions.
const kq_tzovbinding *kq_mem_getbinding(int *count);

// The object interface of the tracked allocator: no data, one static method
// per operation; the allocating ones record this header's file and line.
class kq_mem {
public:
    kq_mem() {}
    ~kq_mem() {}
    static void *alloc(unsigned size) { return kq_mem_allocdebug(size, __FILE__, __LINE__); }
    static void *clearalloc(int size) { return kq_mem_clearallocdebug(size, __FILE__, __LINE__); }
    static void *realloc(void *p, unsigned size) { return kq_mem_reallocdebug(p, size, __FILE__, __LINE__); }
    static void *copyalloc(const void *p, int size) { return kq_mem_copyallocdebug(p, size, __FILE__, __LINE__); }
    static int dealloc(void *p) { return kq_mem_deallocdebug(p, __FILE__, __LINE__); }
    static int getsize(void *p) { return kq_mem_getsize(p); }
    static int enablereallocresize(int flag) { return kq_mem_enablereallocresize(flag); }
    static int isreallocresizeenabled() { return kq_mem_isreallocresizeenabled(); }
    static int isfreelistused() { return kq_mem_isfreelistused(); }
    static int nofreelist() { return kq_mem_nofreelist(); }
    static int usefreelist() { return kq_mem_usefreelist(); }
    static int install() { return kq_mem_install(); }
    static int uninstall() { return kq_mem_uninstall(); }
    static int ginstall() { return kq_mem_ginstall(); }
};

#endif
