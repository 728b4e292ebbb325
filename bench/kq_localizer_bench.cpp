// Localized texts and dialogues: the load of a 20 000-entry UTF-16 file,
// then a dialogue file of 5000 "insertkey" lines whose ids the loader turns
// into indexes through the table's id buckets; and those 5000 lookups alone
// against the same ids in a std::unordered_map of the 20 000.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "kq_benchfile.h"
#include "kq_dialog.h"
#include "kq_localizer.h"

namespace {

constexpr int kq_bench_entries = 20000;
constexpr int kq_bench_keys = 5000;
constexpr unsigned kq_bench_heap = 256u << 20;
const std::string kq_bench_table = "/tmp/kq_localizer_bench.txt";
const std::string kq_bench_dialog = "/tmp/kq_localizer_bench.dlg";

std::string id(int i)
{
    return "line" + std::to_string(i);
}

// The ids the keys name, spread over the whole table.
int keyentry(int k)
{
    return static_cast<int>((static_cast<long>(k) * 7919) % kq_bench_entries);
}

void writefiles()
{
    std::u16string text = u"\xfeff";
    for (int i = 0; i < kq_bench_entries; i++) {
        const std::string line = id(i) + "(\"voice" + std::to_string(i % 50) + ".wav\",\"The text of line " +
                                 std::to_string(i) + ", said slowly\"," + std::to_string(1000 + i % 3000) + ")\n";
        text.append(line.begin(), line.end());
    }
    std::string dialog = "dialog_start\ninsertactor(\"guard\",flagenabled)\n";
    for (int k = 0; k < kq_bench_keys; k++)
        dialog += "insertkey(guard," + id(keyentry(k)) + "," + std::to_string(k % 4) + ",keyflagenabled)\n";
    dialog += "dialog_stop\n";
    FILE *f = std::fopen(kq_bench_table.c_str(), "wb");
    std::fwrite(text.data(), sizeof(char16_t), text.size(), f);
    std::fclose(f);
    f = std::fopen(kq_bench_dialog.c_str(), "wb");
    std::fwrite(dialog.data(), 1, dialog.size(), f);
    std::fclose(f);
}

// The session with the files written and the table loaded; the table goes
// with it.
struct kq_benchtable {
    kq_benchfilesession session{kq_bench_heap, 0, 0};
    kq_benchtable()
    {
        writefiles();
        kq_localizer_install();
        kq_localizer_load(kq_bench_table.c_str());
    }
    ~kq_benchtable() { kq_localizer_uninstall(); }
};

std::vector<std::string> keynames()
{
    std::vector<std::string> names;
    for (int k = 0; k < kq_bench_keys; k++)
        names.push_back(id(keyentry(k)));
    return names;
}

void kq_bench_localizerload(benchmark::State &state)
{
    kq_benchfilesession session(kq_bench_heap, 0, 0);
    writefiles();
    for (auto _ : state) {
        kq_localizer_install();
        kq_localizer_load(kq_bench_table.c_str());
        benchmark::DoNotOptimize(kq_localizer_getnbid());
        kq_localizer_uninstall();
    }
    state.counters["entries"] = kq_bench_entries;
}
BENCHMARK(kq_bench_localizerload)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void kq_bench_dialogload(benchmark::State &state)
{
    kq_benchtable table;
    for (auto _ : state) {
        kq_dialog_install();
        kq_dialog_load(kq_bench_dialog.c_str());
        benchmark::DoNotOptimize(kq_dialog_getactornbkey(0));
        kq_dialog_uninstall();
    }
    state.counters["keys"] = kq_bench_keys;
}
BENCHMARK(kq_bench_dialogload)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The loader's share of the keys: 5000 lookups in the table.
void kq_bench_namedid(benchmark::State &state)
{
    kq_benchtable table;
    const std::vector<std::string> names = keynames();
    for (auto _ : state) {
        long sum = 0;
        for (const std::string &n : names)
            sum += kq_localizer_getnamedid(n.c_str());
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(kq_bench_namedid)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The peer: the same ids in a hash map of the 20 000 (built outside the
// timing, as the table is).
void kq_bench_unorderedmap(benchmark::State &state)
{
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < kq_bench_entries; i++)
        map.emplace(id(i), i);
    const std::vector<std::string> names = keynames();
    for (auto _ : state) {
        long sum = 0;
        for (const std::string &n : names)
            sum += map.find(n)->second;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(kq_bench_unorderedmap)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

} // namespace
