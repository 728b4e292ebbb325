// Graph documents: a ".grp" save and load of 10 000 nodes with 30 000
// links and 1000 events, against zlib level 6 packing and unpacking the
// same bytes (the least a packed file of that payload costs); and 100 000
// node insertions, one reallocation each, against std::vector::push_back
// of the same record. The file's strings are each packed at level 6, as
// the current string form stores them: a save is one run, not many.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>
#include <zlib.h>

#include "kq_benchfile.h"
#include "kq_grapheditor.h"

namespace {

// The same generated graph feeds the save, the load and the two zlib runs, the last two working on
// the bytes of a saved file. Every use of the graph code happens inside a kq_benchfilesession,
// which is declared first so that it outlives the graph. The insertion pair leaves files out and
// compares only how the node table grows.
constexpr int kq_bench_nodes = 10000;
constexpr int kq_bench_linkspernode = 3;
constexpr int kq_bench_events = 1000;
constexpr int kq_bench_inserts = 100000;
constexpr unsigned kq_bench_heap = 512u << 20;
const std::string kq_bench_file = "/tmp/kq_grapheditor_bench.grp";

// Needs a live session, and the caller frees the result. Nodes are laid out 100 to a row: node 250
// lands in column 50 of row 2, at x 7000 and y 80.
kq_tgrapheditor *document()
{
    kq_tgrapheditor *g = kq_grapheditor_new();
    for (int i = 0; i < kq_bench_nodes; i++) {
        kq_tgrapheditornode *n = kq_grapheditor_insertnode(g);
        kq_grapheditor_nodesetname(n, ("node" + std::to_string(i)).c_str());
        kq_grapheditor_nodesettype(n, "button");
        kq_grapheditor_nodesetpos(n, i % 100 * 140, i / 100 * 40);
    }
    // Links are added once all nodes exist, and each node is fetched again by index because
    // insertions reallocate the table and may move it. Targets wrap around: node 9999 links to 0,
    // 1 and 2.
    for (int i = 0; i < kq_bench_nodes; i++)
        for (int k = 1; k <= kq_bench_linkspernode; k++)
            kq_grapheditor_nodeinsertlink(g, kq_grapheditor_getindexednode(g, i), (i + k) % kq_bench_nodes);
    for (int i = 0; i < kq_bench_events; i++) {
        kq_tgrapheditorevent *e = kq_grapheditor_insertevent(g);
        kq_grapheditor_eventsetname(e, ("event" + std::to_string(i)).c_str());
        kq_grapheditor_eventsetpos(e, i % 32 * 30, i / 32 * 20);
    }
    return g;
}

void kq_bench_graphsave(benchmark::State &state)
{
    kq_benchfilesession session(kq_bench_heap, 0, 0);
    kq_tgrapheditor *g = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(kq_grapheditor_save(g, kq_bench_file.c_str()));
    state.counters["bytes"] = kq_file_getsize(kq_bench_file.c_str());
    kq_grapheditor_free(g);
}
// One iteration per run keeps the slow save from being repeated to fill a minimum time; the three
// repetitions show the spread instead.
BENCHMARK(kq_bench_graphsave)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Writes its own file first, so it does not depend on the save benchmark having run, for instance
// under a filter.
void kq_bench_graphload(benchmark::State &state)
{
    kq_benchfilesession session(kq_bench_heap, 0, 0);
    kq_tgrapheditor *g = document();
    kq_grapheditor_save(g, kq_bench_file.c_str());
    kq_grapheditor_free(g);
    for (auto _ : state) {
        kq_tgrapheditor *back = kq_grapheditor_load(kq_bench_file.c_str());
        benchmark::DoNotOptimize(back);
        kq_grapheditor_free(back);
    }
}
BENCHMARK(kq_bench_graphload)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The bytes are returned in a std::vector, which does not live in the session's heap and so stays
// valid after the session ends here.
std::vector<char> payload()
{
    kq_benchfilesession session(kq_bench_heap, 0, 0);
    kq_tgrapheditor *g = document();
    kq_grapheditor_save(g, kq_bench_file.c_str());
    kq_grapheditor_free(g);
    // The vector gets the full size of the file before the read, which fills it in place.
    std::vector<char> bytes(static_cast<size_t>(kq_file_getsize(kq_bench_file.c_str())));
    kq_benchfile_fread(kq_bench_file, bytes);
    return bytes;
}

void kq_bench_zlibpack(benchmark::State &state)
{
    const std::vector<char> bytes = payload();
    // compressBound gives the largest size the packed data can have, so compress2 cannot run out
    // of room.
    std::vector<Bytef> out(compressBound(bytes.size()));
    for (auto _ : state) {
        // n is the room available on entry and the packed size on return, so it has to be set
        // again for every call.
        uLongf n = out.size();
        compress2(out.data(), &n, reinterpret_cast<const Bytef *>(bytes.data()), bytes.size(), 6);
        benchmark::DoNotOptimize(n);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(kq_bench_zlibpack)->Unit(benchmark::kMillisecond);

void kq_bench_zlibunpack(benchmark::State &state)
{
    const std::vector<char> bytes = payload();
    std::vector<Bytef> packed(compressBound(bytes.size()));
    uLongf n = packed.size();
    compress2(packed.data(), &n, reinterpret_cast<const Bytef *>(bytes.data()), bytes.size(), 6);
    std::vector<Bytef> out(bytes.size());
    for (auto _ : state) {
        // As with packing, m goes in as capacity and comes back as the unpacked size.
        uLongf m = out.size();
        uncompress(out.data(), &m, packed.data(), n);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(kq_bench_zlibunpack)->Unit(benchmark::kMillisecond);

void kq_bench_graphinsertnode(benchmark::State &state)
{
    kq_benchfilesession session(kq_bench_heap, 0, 0);
    for (auto _ : state) {
        // Creating and freeing the graph are timed too, as are the construction and destruction of
        // the vector in the peer.
        kq_tgrapheditor *g = kq_grapheditor_new();
        for (int i = 0; i < kq_bench_inserts; i++)
            benchmark::DoNotOptimize(kq_grapheditor_insertnode(g));
        kq_grapheditor_free(g);
    }
}
BENCHMARK(kq_bench_graphinsertnode)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void kq_bench_vectorpushback(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<kq_tgrapheditornode> nodes;
        for (int i = 0; i < kq_bench_inserts; i++) {
            nodes.push_back(kq_tgrapheditornode{});
            nodes.back().bitmap = -1;
        }
        benchmark::DoNotOptimize(nodes.data());
    }
}
BENCHMARK(kq_bench_vectorpushback)->Unit(benchmark::kMillisecond);

} // namespace
