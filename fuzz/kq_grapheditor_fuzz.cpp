// Graph documents (GRPH): the input is read as a ".grp" file; the graph is
// copied, merged into its copy, walked for reachability, written again in
// memory and read back.
#include "kq_grapheditor.h"

#include "kq_file.h"
#include "kq_fuzz.h"

namespace {

constexpr int64_t kq_fuzz_maxpixels = 1 << 20;

} // namespace

int kq_grapheditor_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.grp", data, size);
    kq_tgrapheditor *g = kq_fuzz_modestpicture(data, size, kq_fuzz_maxpixels) ? kq_grapheditor_load("fuzz.grp")
                                                                               : nullptr;
    if (g != nullptr) {
        kq_tgrapheditor *c = kq_grapheditor_copy(g);
        kq_grapheditor_merge(c, g);
        const int n = kq_grapheditor_getnbnode(c);
        for (int i = 0; i < n && i < 8; i++)
            kq_grapheditor_nodeisparent(c, kq_grapheditor_getindexednode(c, i),
                                        kq_grapheditor_getindexednode(c, n - 1 - i));
        kq_grapheditor_deletebitmap(c, 0);
        kq_grapheditor_deletenode(c, 0);
        kq_grapheditor_eventmovetopos(c, 0, kq_grapheditor_getnbevent(c));
        kq_fuzz_install("fuzz.out", nullptr, 0); // written in place, in memory
        int file = -1;
        kq_file_open("fuzz.out", &file, 0);
        kq_grapheditor_savechunck(c, file);
        kq_file_close(file);
        kq_grapheditor_free(kq_grapheditor_load("fuzz.out"));
        kq_grapheditor_free(c);
        kq_grapheditor_free(g);
    }
    kq_fuzz_finish();
    return 0;
}
