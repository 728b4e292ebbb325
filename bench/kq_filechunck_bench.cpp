// Loading a chunk tree of 100k small records (about 10 MiB): every ITEM
// found by the sibling search, an int, a float and 88 raw bytes read through
// the gate, with the start-up read-ahead window and a large one; the host
// reads per load are counted. The peer reads the same records with stdio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kq_driver.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_lowmem.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"

namespace {

// A tree of one TREE chunk, holding a VERS chunk and then the ITEM records, is written once and
// then loaded by two readers. loadtree() goes through the chunk layer and finds records by name,
// while the stdio reader relies on the fixed order of the bytes. Both add up the same parts of
// each record, which keeps the reads alive and the work comparable. Heap and scratch buffer exist
// only between setup() and teardown(), and the file builder uses its own pair of these calls.
constexpr int nbitem = 100000;
constexpr int rawsize = 88;
// The payload is 4 + 4 + 88 = 96 bytes, to which the chunk header is added. Only the bytes per
// second figures use this sum, so it must follow any change to the record written in benchfile().
constexpr int itemsize = kq_filechunck_headersize + 4 + 4 + rawsize;

void setup()
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(64u << 20);
    kq_scratchbuffer_install();
}

void teardown()
{
    kq_file_setcachesize(0);
    kq_scratchbuffer_uninstall();
    kq_lowmem_reset();
}

const std::string &benchfile()
{
    static const std::string path = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/kq_filechunck_bench.bin";
        setup();
        kq_file_setcachesize(0);
        kq_file_kill(p.c_str());
        int h = -1;
        kq_file_open(p.c_str(), &h, 0);
        unsigned char raw[rawsize];
        for (int i = 0; i < rawsize; i++)
            raw[i] = static_cast<unsigned char>(i);
        // TREE stays open while VERS and the items are opened and closed inside it, which is what
        // nests them. Every openwrite needs its own close, and the last close after the loop
        // belongs to TREE.
        kq_filechunck_openwrite(h, "TREE");
        kq_filechunck_openwrite(h, "VERS");
        kq_filechunck_writeint(h, 12548);
        kq_filechunck_close(h);
        for (int i = 0; i < nbitem; i++) {
            kq_filechunck_openwrite(h, "ITEM");
            kq_filechunck_writeint(h, i);
            kq_filechunck_writefloat(h, static_cast<float>(i) * 0.5f);
            kq_filechunck_write(h, raw, rawsize);
            kq_filechunck_close(h);
        }
        kq_filechunck_close(h);
        kq_file_close(h);
        teardown();
        return p;
    }();
    return path;
}

// user points to the caller's long counter, and only operation 0 is counted.
void counthost(void *user, int operation, int, int)
{
    if (operation == 0)
        ++*static_cast<long *>(user);
}

void loadtree(benchmark::State &state, int cache)
{
    // The path must be asked for before setup(): the first call builds the file with its own
    // setup() and teardown(), and that teardown would reset a heap already in use here.
    const std::string &path = benchfile();
    setup();
    kq_file_setcachesize(cache);
    long hostreads = 0;
    // The trace is set after the file has been built, so building it does not add to the count. It
    // holds the address of a local variable and therefore has to be removed before this function
    // returns.
    kq_driver_setfiletrace(counthost, &hostreads);
    long sum = 0;
    for (auto _ : state) {
        int size = kq_file_getsize(path.c_str());
        int h = -1;
        kq_file_open(path.c_str(), &h, 1);
        if (kq_filechunck_openread(h, size, "TREE", 0) >= 0) {
            int q = kq_filechunck_openread(h, size, "VERS", 0);
            // The close returns the offset from which the search for the next sibling starts.
            // Without a VERS chunk the search for items starts at 0.
            int offset = q >= 0 ? kq_filechunck_close(h) : 0;
            unsigned char raw[rawsize];
            for (;;) {
                // Each search starts where the previous item ended, so a record is not scanned for
                // again from the start of the tree. A negative result means no further ITEM and is
                // the only way out of the loop.
                int p = kq_filechunck_openread(h, size, "ITEM", offset);
                if (p < 0)
                    break;
                // p is the position of the chunk itself, so the header is stepped over to reach
                // the integer.
                kq_filechunck_seek(h, p + kq_filechunck_headersize, 0);
                int id = 0;
                float f = 0;
                kq_filechunck_readint(h, &id);
                kq_filechunck_readfloat(h, &f);
                kq_filechunck_read(h, raw, rawsize);
                sum += id + raw[rawsize - 1] + static_cast<long>(f);
                // Without this new offset the next search would find the same item again and the
                // loop would not end.
                offset = kq_filechunck_close(h);
            }
            kq_filechunck_close(h);
        }
        kq_file_close(h);
    }
    benchmark::DoNotOptimize(sum);
    kq_driver_setfiletrace(nullptr, nullptr);
    // kAvgIterations divides the total by the number of iterations, which gives host reads per
    // load.
    state.counters["hostreads"] =
        benchmark::Counter(static_cast<double>(hostreads), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * nbitem);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(nbitem) * itemsize);
    teardown();
}

void BM_ChunkTreeLoadCache8192(benchmark::State &state)
{
    loadtree(state, kq_file_startupcachesize);
}

void BM_ChunkTreeLoadCache65536(benchmark::State &state)
{
    loadtree(state, 65536);
}

void BM_StdioRecordLoad(benchmark::State &state)
{
    const std::string &path = benchfile();
    long sum = 0;
    for (auto _ : state) {
        FILE *f = std::fopen(path.c_str(), "rb");
        if (f == nullptr)
            break;
        unsigned char header[8];
        // Names and sizes in the headers are not looked at: the reader depends on benchfile()
        // writing TREE, VERS with one integer, and then the items. A change in that layout must be
        // repeated here.
        std::fread(header, 1, sizeof header, f); // TREE
        std::fread(header, 1, sizeof header, f); // VERS
        int version = 0;
        std::fread(&version, 4, 1, f);
        unsigned char raw[rawsize];
        for (int i = 0; i < nbitem; i++) {
            int id = 0;
            float v = 0;
            if (std::fread(header, 1, sizeof header, f) != sizeof header)
                break;
            std::fread(&id, 4, 1, f);
            std::fread(&v, 4, 1, f);
            std::fread(raw, 1, rawsize, f);
            sum += id + raw[rawsize - 1] + static_cast<long>(v);
        }
        std::fclose(f);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * nbitem);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(nbitem) * itemsize);
}

} // namespace

BENCHMARK(BM_ChunkTreeLoadCache8192)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkTreeLoadCache65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioRecordLoad)->Unit(benchmark::kMillisecond);
