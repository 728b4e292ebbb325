/*
 * Times substring search, float parsing and float printing, with strstr and strtof as peers for
 * the first two. The searches build the same findtext, and both parsers walk one shared table of
 * numbers. Results pass through DoNotOptimize so the calls are not dropped.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "kq_str.h"

// The engine's scans against the C library on the same texts.

namespace {

struct findtext {
    kq_tstr s;
    findtext()
    {
        // The match starts at offset 400, past a run without any 'n'. The strcpy adds the
        // terminator, so s needs 430 bytes.
        std::memset(s, 'a', 400);
        std::strcpy(s + 400, "needle and more text after it");
    }
};

void BM_StrFind(benchmark::State &state)
{
    findtext t;
    for (auto _ : state)
        benchmark::DoNotOptimize(kq_str_find(t.s, "needle"));
}
BENCHMARK(BM_StrFind);

void BM_StrFindCase(benchmark::State &state)
{
    findtext t;
    for (auto _ : state)
        benchmark::DoNotOptimize(kq_str_findcase(t.s, "NEEDLE"));
}
BENCHMARK(BM_StrFindCase);

void BM_LibcStrstr(benchmark::State &state)
{
    findtext t;
    for (auto _ : state) {
        // Makes the text opaque to the compiler, which could otherwise work out strstr in advance.
        benchmark::DoNotOptimize(t.s);
        benchmark::DoNotOptimize(std::strstr(t.s, "needle"));
    }
}
BENCHMARK(BM_LibcStrstr);

const char *const numbers[] = {"3.14159", "-12.5", "1.5e3", "65535", "0.000125", "42.0"};

void BM_StrDecToFloat(benchmark::State &state)
{
    for (auto _ : state)
        for (const char *n : numbers)
            benchmark::DoNotOptimize(kq_str_dectofloat(n));
}
BENCHMARK(BM_StrDecToFloat);

void BM_LibcStrtof(benchmark::State &state)
{
    for (auto _ : state)
        for (const char *n : numbers)
            benchmark::DoNotOptimize(std::strtof(n, nullptr));
}
BENCHMARK(BM_LibcStrtof);

void BM_StrFloatToDec(benchmark::State &state)
{
    kq_tstr s;
    for (auto _ : state) {
        kq_str_floattodec(s, 123.456f);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_StrFloatToDec);

} // namespace
