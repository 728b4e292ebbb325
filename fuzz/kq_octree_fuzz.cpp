// Octrees (OTRE): the input is read as an octree file, its pointers set,
// walked, copied and optimized.
#include "kq_fuzz.h"
#include "kq_octree.h"

namespace {

void *itemof(int32_t id, void *)
{
    return reinterpret_cast<void *>(static_cast<intptr_t>(id) + 1);
}

// Takes every box alternately, so that both walks run.
int32_t visit(float, float, float, float, float, float, float, void *item, void *user)
{
    int &calls = *static_cast<int *>(user);
    calls++;
    return item == nullptr ? calls % 2 : 0;
}

} // namespace

int kq_octree_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.otr", data, size);
    kq_toctree *t = kq_octree_load("fuzz.otr");
    if (t != nullptr) {
        int calls = 0;
        kq_octree_test(t, visit, &calls);
        kq_octree_updatepointer(t, itemof, nullptr);
        kq_octree_test(t, visit, &calls);
        kq_toctree *c = kq_octree_copy(t);
        kq_octree_optimize(c);
        kq_octree_test(c, visit, &calls);
        kq_octree_free(c);
        kq_octree_free(t);
    }
    kq_fuzz_finish();
    return 0;
}
