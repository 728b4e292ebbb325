// A script document of 10k lines packed and unpacked at crunch levels 2,
// 3, 5 and 6, against zlib deflate level 6 of the same text as one buffer
// (converttobuffer's bytes). Counters: packed bytes and the ratio to the
// text's bytes.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kq_mem.h"
#include "kq_texteditor.h"

namespace {

constexpr int kq_bench_nbline = 10000;

kq_twbtexteditor *script()
{
    static const char *words[] = {"int ", "count", " = ", "kq_file_open(name, handle, 1);", "if (", "a < b",
                                  ") {", "return 0;", "}", "    ", "// load the level", "while (", "float ",
                                  "kq_str_copy(text, \"hello\");", "x", "+= 1;"};
    // The fixed seed gives the same text on each call, so the packers and zlib work on equal input
    // although each benchmark builds its own document.
    std::mt19937 rng(1);
    std::string text;
    for (int i = 0; i < kq_bench_nbline; i++) {
        // A line gets 0 to 7 fragments, so about one in eight is empty.
        int n = static_cast<int>(rng() % 8);
        for (int k = 0; k < n; k++)
            text += words[rng() % (sizeof words / sizeof words[0])];
        text += '\n';
    }
    // Without the last newline, 9,999 newlines separate the 10,000 lines and no empty piece
    // follows the last one.
    text.pop_back();
    return kq_winbox_texteditorcreatefrombuffer(text.data(), static_cast<int>(text.size()));
}

// Returns the document's text as one block. The converted buffer belongs to the caller, so it is
// copied into the vector and then released with kq_mem_dealloc.
std::vector<uint8_t> textbytes(kq_twbtexteditor *doc)
{
    char *buffer = nullptr;
    int size = 0;
    kq_winbox_texteditorconverttobuffer(doc, &buffer, &size);
    std::vector<uint8_t> out(buffer, buffer + size);
    kq_mem_dealloc(buffer);
    return out;
}

void report(benchmark::State &state, int64_t packed, size_t text)
{
    state.counters["packed"] = static_cast<double>(packed);
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(text);
}

void BM_TextEditorPack(benchmark::State &state)
{
    kq_twbtexteditor *doc = script();
    // The plain size is taken before any crunching, as the base of the ratio.
    size_t text = textbytes(doc).size();
    int level = static_cast<int>(state.range(0));
    int64_t packed = 0;
    for (auto _ : state) {
        kq_winbox_texteditorcrunch(doc, level);
        state.PauseTiming();
        // The sizes must be read while the document is still packed, before the next call unpacks
        // it. They include the packed attributes, which the text size leaves out, so the ratio
        // carries a cost that zlib's does not.
        packed = static_cast<int64_t>(doc->linesize) + doc->attributesize;
        // Level 0 unpacks with the clock stopped, so the next iteration again starts from a plain
        // document.
        kq_winbox_texteditorcrunch(doc, 0);
        state.ResumeTiming();
    }
    report(state, packed, text);
    kq_winbox_texteditorfree(doc);
}

void BM_TextEditorUnpack(benchmark::State &state)
{
    kq_twbtexteditor *doc = script();
    size_t text = textbytes(doc).size();
    int level = static_cast<int>(state.range(0));
    int64_t packed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The mirror of the pack benchmark: packing is untimed here, and each iteration ends
        // unpacked, ready to be packed again.
        kq_winbox_texteditorcrunch(doc, level);
        packed = static_cast<int64_t>(doc->linesize) + doc->attributesize;
        state.ResumeTiming();
        kq_winbox_texteditorcrunch(doc, 0);
    }
    report(state, packed, text);
    kq_winbox_texteditorfree(doc);
}

void BM_ZlibDeflateText(benchmark::State &state)
{
    kq_twbtexteditor *doc = script();
    std::vector<uint8_t> src = textbytes(doc);
    // The document can go already, since src holds its own copy of the bytes.
    kq_winbox_texteditorfree(doc);
    std::vector<uint8_t> dst(compressBound(static_cast<uLong>(src.size())));
    uLongf size = 0;
    for (auto _ : state) {
        size = static_cast<uLongf>(dst.size());
        compress2(dst.data(), &size, src.data(), static_cast<uLong>(src.size()), static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(dst.data());
    }
    report(state, static_cast<int64_t>(size), src.size());
}

void BM_ZlibInflateText(benchmark::State &state)
{
    kq_twbtexteditor *doc = script();
    std::vector<uint8_t> src = textbytes(doc);
    kq_winbox_texteditorfree(doc);
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(src.size())));
    uLongf size = static_cast<uLongf>(packed.size());
    // Packed once, outside the loop; size then stays fixed as both the input length for uncompress
    // and the reported packed size.
    compress2(packed.data(), &size, src.data(), static_cast<uLong>(src.size()), static_cast<int>(state.range(0)));
    std::vector<uint8_t> out(src.size());
    for (auto _ : state) {
        // uncompress reads this as the room in out and overwrites it with the unpacked length, so
        // it is set afresh each time.
        uLongf outsize = static_cast<uLongf>(out.size());
        uncompress(out.data(), &outsize, packed.data(), size);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, static_cast<int64_t>(size), src.size());
}

} // namespace

// The argument is the crunch level for the editor and the deflate level for zlib, so an equal 6 in
// both does not mean the same coder.
BENCHMARK(BM_TextEditorPack)->Arg(2)->Arg(3)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflateText)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextEditorUnpack)->Arg(2)->Arg(3)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflateText)->Arg(6)->Unit(benchmark::kMillisecond);
