// Mounting an image of 10 000 entries held in a memory file, and 100 000
// name lookups over it (one hash lookup per mounted image).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_filevirtual.h"
#include "kq_lowmem.h"
#include "kq_scratchbuffer.h"
#include "kq_stringarray.h"
#include "kq_stringarraychunck.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"

namespace {

// An image is assembled in memory from a version chunk, a data chunk and a directory chunk, then
// mounted by name. One benchmark times mounting and unmounting it, the other keeps it mounted and
// times only searches by name. setup() must come first, since it provides the heap and modules
// that makeimage() works with, and teardown() removes the image before those modules go.
constexpr int nbentry = 10000;
constexpr int nblookup = 100000;
constexpr char imagename[] = "bench.img";
constexpr char dirname[] = "bench.dir";

// Both the directory and the lookup list take their names from here, so a lookup meant to succeed
// matches its entry exactly.
std::string entryname(int i)
{
    return "data/level" + std::to_string(i) + ".bin";
}

// One byte per entry, the directory in the wrapped form the builder writes.
void makeimage()
{
    kq_tstringarray *t = kq_stringarray_new();
    for (int i = 0; i < nbentry; i++) {
        int e = kq_stringarray_insertstring(t, entryname(i).c_str());
        kq_stringarray_setuservalue(t, e, 1);
        // Entries are one byte long, so entry i lies i bytes after the first offset: entry 3 is at
        // kq_filevirtual_firstoffset + 3. The user value set above is that length of 1.
        kq_stringarray_setuserid(t, e, kq_filevirtual_firstoffset + i);
    }
    // The directory is first saved to a memory file of its own, because its bytes and size are
    // needed to write the SARR chunk below.
    kq_filememory_directcreate(dirname);
    kq_stringarray_save(t, dirname);
    kq_stringarray_free(t);
    void *dir = nullptr;
    int dirsize = 0;
    kq_filememory_getbuffer(dirname, &dir, &dirsize);
    std::string data(nbentry, 'd');
    kq_filememory_directcreate(imagename);
    int h = -1;
    kq_file_open(imagename, &h, 0);
    kq_filechunck_openwrite(h, "FVRT");
    kq_filechunck_openwrite(h, "VERS");
    kq_filechunck_writeint(h, kq_tolvenar_getversion());
    kq_filechunck_close(h);
    kq_filechunck_openwrite(h, "FILE");
    kq_filechunck_write(h, data.data(), nbentry);
    kq_filechunck_close(h);
    kq_filechunck_openwrite(h, "SARR");
    kq_filechunck_write(h, dir, dirsize);
    kq_filechunck_close(h);
    kq_filechunck_close(h);
    kq_file_close(h);
    // dir is the buffer obtained from this memory file, so the file may go only after SARR has
    // been written.
    kq_filememory_uninstall(dirname);
}

void setup()
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(256u << 20);
    kq_scratchbuffer_install();
    kq_filevirtual_install();
    makeimage();
}

void teardown()
{
    kq_filememory_uninstall(imagename);
    kq_filevirtual_uninstall();
    kq_scratchbuffer_uninstall();
    kq_lowmem_reset();
}

void BM_mount(benchmark::State &state)
{
    setup();
    for (auto _ : state) {
        kq_tfilevirtual *v = kq_filevirtual_insert(imagename, 0, "", 0);
        benchmark::DoNotOptimize(v);
        // Unmounting in each iteration keeps images from piling up, so every mount starts from the
        // same state.
        kq_filevirtual_delete(v);
    }
    teardown();
}
BENCHMARK(BM_mount)->Unit(benchmark::kMillisecond);

void BM_lookups(benchmark::State &state)
{
    setup();
    kq_tfilevirtual *v = kq_filevirtual_insert(imagename, 0, "", 0);
    std::vector<std::string> names;
    // Nine names in ten exist and the tenth does not, giving 90000 hits and 10000 misses. The
    // factor 7919 shares no divisor with 10000 and scatters the order: i = 1 asks for level7919, i
    // = 2 for level5838. The list is built before the timed loop, so making strings is not
    // measured.
    for (int i = 0; i < nblookup; i++)
        names.push_back(i % 10 == 9 ? "data/missing" + std::to_string(i) : entryname((i * 7919) % nbentry));
    for (auto _ : state) {
        int found = 0;
        for (const auto &n : names) {
            int index = 0;
            found += kq_filevirtual_findfile(n.c_str(), &index) != nullptr ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * nblookup);
    kq_filevirtual_delete(v);
    teardown();
}
BENCHMARK(BM_lookups)->Unit(benchmark::kMillisecond);

} // namespace

