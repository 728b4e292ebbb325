// Symbol resolution of the compiler against a plain hash map: every symbol
// of a generated 10,000-line source through kq_zov_compilecheckalldefine and
// kq_zov_compilecheckreference with 10,000 defines, and the same lower-cased
// names looked up in std::unordered_map. live_blocks_added counts the
// tracked allocator's blocks a pass leaves behind (0: nothing allocated per
// symbol).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_sys.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_zovsymbol.h"

namespace {

// Builds one set of defines and variables twice, in the compiler's global tables and in standard
// maps, then times the same list of symbols against each. The fixture's constructor fills both
// sides and collects the symbols, pass() goes through the compiler and mappass() through the maps.
// The compiler side lives in ptr_tzovcontainer, which the constructor and destructor both
// reinstall, so two fixtures must not be alive at once.
constexpr int nbline = 10000;
constexpr int nbdefine = 10000;

// Changes ASCII letters only: "Def12" becomes "def12".
std::string lower(const std::string &s)
{
    std::string out = s;
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

struct kq_tbenchsymbols {
    kq_tzov cls{};
    std::vector<std::string> symbols;
    std::unordered_map<std::string, std::string> defines;
    std::unordered_map<std::string, int> variables;

    kq_tbenchsymbols()
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(64u << 20);
        kq_mem_nofreelist(); // every block from the heap, so the count sees it
        kq_zov_install();
        kq_str_copy(cls.name, "bench");
        kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
        st.currenttype = -1;
        st.definenames = kq_stringarray_new();
        st.definevalues = kq_xarray_newarray(512);
        ptr_tzovcontainer.variablenames = kq_stringarray_new();
        char name[512];
        char value[512];
        // Names and values go into separate tables, one entry each per turn, so the two must stay
        // in step. The 10000 defines share 500 values: Def1234 stands for v234, stored in the map
        // under def1234.
        for (int i = 0; i < nbdefine; i++) {
            kq_str_copy(name, "Def");
            kq_str_appenddec(name, i);
            kq_str_copy(value, "v");
            kq_str_appenddec(value, i % 500);
            kq_stringarray_insertstring(st.definenames, name);
            kq_str_copy(static_cast<char *>(kq_xarray_insertcellend(st.definevalues)), value);
            defines[lower(name)] = value;
        }
        // Covers v0 to v499, so every define value names an existing variable. The type cycles
        // through 0, 1 and 2, for example 1 for v7.
        for (int i = 0; i < 500; i++) {
            kq_str_copy(name, "v");
            kq_str_appenddec(name, i);
            auto *cell = static_cast<kq_tzovvariable *>(kq_mem_realloc(
                ptr_tzovcontainer.variables,
                sizeof(kq_tzovvariable) * static_cast<unsigned>(ptr_tzovcontainer.nbvariable + 1)));
            // The realloc may move the block, so the new pointer is stored before the added cell
            // is written.
            ptr_tzovcontainer.variables = cell;
            ptr_tzovcontainer.variables[ptr_tzovcontainer.nbvariable++] = kq_tzovvariable{i % 3, {}};
            kq_stringarray_insertstring(ptr_tzovcontainer.variablenames, name);
            variables[name] = i % 3;
        }
        // The source: "mov DEFi, xj" and "add xk, DEFm", read back through the tokenizer.
        char line[512];
        char field[512];
        for (int i = 0; i < nbline; i++) {
            std::string text = (i & 1 ? "mov DEF" : "add x") + std::to_string((i * 7919) % nbdefine) +
                               (i & 1 ? ", x" : ", def") + std::to_string((i * 104729) % nbdefine);
            kq_str_copy(line, text.c_str());
            for (int k = 1; kq_zov_getfield(field, line, k) >= 0; k++)
                symbols.emplace_back(field);
        }
    }
    ~kq_tbenchsymbols()
    {
        kq_zov_install();
        // Undoes the constructor's kq_mem_nofreelist, which would otherwise stay in force after
        // the fixture.
        kq_mem_usefreelist();
        kq_lowmem_reset();
    }

    // One pass; the sum of the reference codes keeps the work observable.
    long pass()
    {
        long sum = 0;
        char symbol[512];
        for (const std::string &s : symbols) {
            // Works on a copy because the define check can rewrite the symbol in place, and the
            // reference check must see the result.
            kq_str_copy(symbol, s.c_str());
            kq_zov_compilecheckalldefine(&cls, symbol);
            sum += kq_zov_compilecheckreference(&cls, symbol, 1);
        }
        return sum;
    }
    long mappass()
    {
        long sum = 0;
        std::string key;
        // Reserved once outside the loop, so the short keys assigned later need no allocation.
        key.reserve(512);
        for (const std::string &s : symbols) {
            key.assign(s);
            for (char &c : key)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c + 32);
            // Replaces a define once, without following chains.
            auto d = defines.find(key);
            if (d != defines.end())
                key.assign(d->second);
            auto v = variables.find(key);
            // A hit counts as type plus 1, a miss as -1. DEF7919 becomes v419, whose type is 2,
            // and so adds 3.
            sum += v != variables.end() ? v->second + 1 : -1;
        }
        return sum;
    }
};

void BM_ZovCheckAllDefineAndReference(benchmark::State &state)
{
    kq_tbenchsymbols b;
    benchmark::DoNotOptimize(b.pass()); // lets the string tables build their lookup index
    // Taken after the warm-up pass, so blocks kept by the lookup index are not counted as added.
    int before = kq_lowmem_getnbusedblock();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.pass());
    state.counters["live_blocks_added"] = kq_lowmem_getnbusedblock() - before;
    // kIsRate divides this total by the elapsed time.
    state.counters["symbols_per_second"] = benchmark::Counter(
        static_cast<double>(b.symbols.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_UnorderedMapLookup(benchmark::State &state)
{
    kq_tbenchsymbols b;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.mappass());
    state.counters["symbols_per_second"] = benchmark::Counter(
        static_cast<double>(b.symbols.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ZovCheckAllDefineAndReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapLookup)->Unit(benchmark::kMillisecond);
