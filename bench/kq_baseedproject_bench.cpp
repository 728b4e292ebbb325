// The project file of 500 script classes holding 20 MiB of object code in
// all (each with a short text and the project a 10 KiB header at pack
// level 6): saved and loaded, against writing and reading the same file's
// bytes with fwrite and fread. Each figure is MB/s of the file's size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_baseedbasic.h"
#include "kq_baseedprojectfile.h"
#include "kq_benchfile.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_texteditor.h"

namespace {

constexpr int nbclass = 500;
// Integer division gives 41 943 bytes a class, so the 500 classes hold 20 971 500 bytes, 20 short
// of 20 MiB.
constexpr int codebytes = (20 << 20) / nbclass;
constexpr int headerbytes = 10 << 10;
constexpr unsigned heapbytes = 256u << 20;
constexpr double mega = 1024.0 * 1024.0;

std::string path(const char *name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

int64_t filesize(const std::string &p)
{
    return static_cast<int64_t>(std::filesystem::file_size(p));
}

// A fresh heap with the file layer; the project freed at its end.
struct session : kq_benchfilesession {
    // The read-ahead window the program's start-up sets.
    session() : kq_benchfilesession(heapbytes, 6, kq_file_startupcachesize) { ptr_tbaseedproject = {}; }
    // This body runs before the base class destructor, so the project is freed while the session's
    // heap is still there. Zeroing the struct then leaves no old pointers for the next session.
    ~session()
    {
        kq_baseedprojectfile_free();
        ptr_tbaseedproject = {};
    }
};

// Needs a live session for its heap. What it builds is handed to ptr_tbaseedproject and freed when
// the session ends, not here.
void makeproject()
{
    kq_tfield *field = kq_field_new();
    kq_field_insertkey(field, "level0", "level.bse,helper.scn", "string");
    ptr_tbaseedproject.projectfield = field;
    auto *header = static_cast<uint8_t *>(kq_mem_alloc(headerbytes));
    // The i / 101 term keeps the pattern from simply repeating every 253 bytes. Byte 202 is (2626
    // + 2) % 253 = 98.
    for (int i = 0; i < headerbytes; i++)
        header[i] = static_cast<uint8_t>((i * 13 + i / 101) % 253);
    ptr_tbaseedproject.precompiledheader = header;
    ptr_tbaseedproject.precompiledheadersize = headerbytes;
    for (int k = 0; k < nbclass; k++) {
        const int n = kq_baseed_insertbasic();
        const std::string name = "c" + std::to_string(k);
        const std::string text = "class " + name + "\nlabel main\n  end 0\n";
        kq_twbtexteditor *doc = kq_winbox_texteditorcreatefrombuffer(text.data(), static_cast<int>(text.size()));
        kq_winbox_texteditorsetname(doc, (name + ".zov").c_str());
        // The new entry's own document is freed before the other replaces it. After the set call
        // this lookup would return the new document.
        kq_winbox_texteditorfree(kq_baseed_getindexedbasic(n));
        kq_baseed_setindexedbasic(n, doc);
        kq_baseed_basicsetzoxname(n, (name + ".zox").c_str());
        auto *code = static_cast<uint8_t *>(kq_mem_alloc(codebytes));
        // The cast keeps the low eight bits, and k shifts the pattern from class to class: byte 10
        // of class 3 is 313 - 256 = 57.
        for (int i = 0; i < codebytes; i++)
            code[i] = static_cast<uint8_t>(i * 31 + k);
        kq_baseed_basicsetobject(n, codebytes, code);
    }
}

void BM_projectsave(benchmark::State &state)
{
    session on;
    makeproject();
    const std::string p = path("kq_baseedproject_bench.prj");
    for (auto _ : state)
        if (kq_baseed_saveproject(p.c_str()) != 0)
            state.SkipWithError("not saved");
    const int64_t bytes = filesize(p);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["fileMB"] = bytes / mega;
}

void BM_projectload(benchmark::State &state)
{
    const std::string p = path("kq_baseedproject_bench.prj");
    {
        // The file is made in a session of its own, which ends with this block, so the load below
        // starts on a fresh heap with an empty project.
        session on;
        makeproject();
        kq_baseed_saveproject(p.c_str());
    }
    session on;
    for (auto _ : state) {
        if (kq_baseedprojectfile_read(p.c_str()) != 0 || kq_baseed_getnbbasic() != nbclass)
            state.SkipWithError("not loaded");
        // Freeing is kept out of the timing but has to happen, so that the next read starts from
        // an empty project.
        state.PauseTiming();
        kq_baseedprojectfile_free();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * filesize(p));
}

// The peers: the same bytes written and read back with stdio.
std::vector<char> filebytes()
{
    const std::string p = path("kq_baseedproject_bench.prj");
    // Lets either peer run alone under a filter, without the save benchmark before it.
    if (!std::filesystem::exists(p)) {
        session on;
        makeproject();
        kq_baseed_saveproject(p.c_str());
    }
    std::vector<char> b(static_cast<size_t>(filesize(p)));
    if (kq_benchfile_fread(p, b) != b.size())
        b.clear();
    return b;
}

void BM_fwrite(benchmark::State &state)
{
    const std::vector<char> b = filebytes();
    // A second file, so that writing does not touch the project file that BM_fread reads.
    const std::string p = path("kq_baseedproject_bench_stdio.prj");
    for (auto _ : state) {
        std::FILE *f = std::fopen(p.c_str(), "wb");
        // A failed open counts as 0 bytes written. The fclose below is timed too, as it flushes
        // what stdio still buffers.
        const size_t put = f != nullptr ? std::fwrite(b.data(), 1, b.size(), f) : 0;
        if (f != nullptr)
            std::fclose(f);
        if (put != b.size())
            state.SkipWithError("short write");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.size()));
}

void BM_fread(benchmark::State &state)
{
    const std::vector<char> b = filebytes();
    const std::string p = path("kq_baseedproject_bench.prj");
    std::vector<char> buffer(b.size());
    for (auto _ : state) {
        if (kq_benchfile_fread(p, buffer) != buffer.size())
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.size()));
}

} // namespace

// Benchmarks run in the order registered, so in a full run the save has made the project file
// before the peers ask for it.
BENCHMARK(BM_projectsave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fwrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_projectload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fread)->Unit(benchmark::kMillisecond);
