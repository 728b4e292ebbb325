// The converter's text readers over memory files: a one-million-face OBJ
// read into a scene-assembly record against a plain strtod line parser
// that only collects the same numbers from the same buffer, and a 10 MB
// IXO script read into a record.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kq_converter3d.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_lowmem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"

namespace {

constexpr int side = 709; // (side - 1)^2 * 2 = 1,002,528 faces
// 10,485,760 bytes; a lower bound, since the script is finished only after passing it.
constexpr size_t ixobytes = 10u << 20;

// A grid of points and texture coordinates, two triangles per cell.
const std::string &objtext()
{
    static const std::string text = [] {
        std::string s;
        // Points are written row by row, so the point at (x, y) is number y * side + x + 1,
        // counted from 1 as OBJ does. The texture coordinates below follow the same order, which
        // lets one number serve for both in a face corner.
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++)
                s += "v " + std::to_string(x) + ".5 " + std::to_string(y) + ".25 0.125\n";
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++)
                s += "vt 0." + std::to_string(x % 10) + " 0." + std::to_string(y % 10) + "\n";
        s += "g grid\nusemtl stone\n";
        for (int y = 0; y + 1 < side; y++)
            for (int x = 0; x + 1 < side; x++) {
                // The four corners of a cell around its edge, split along the diagonal from a to
                // c. The first cell has a 1, b 2, c 711 and d 710, giving "f 1/1 2/2 711/711" and
                // "f 1/1 711/711 710/710".
                const std::string a = std::to_string(y * side + x + 1), b = std::to_string(y * side + x + 2),
                                  c = std::to_string((y + 1) * side + x + 2), d = std::to_string((y + 1) * side + x + 1);
                s += "f " + a + "/" + a + " " + b + "/" + b + " " + c + "/" + c + "\n";
                s += "f " + a + "/" + a + " " + c + "/" + c + " " + d + "/" + d + "\n";
            }
        return s;
    }();
    return text;
}

// Vertices and indexed triangles with their corner colours, about 10 MB.
const std::string &ixotext()
{
    static const std::string text = [] {
        std::string s = "ixo_start()\nscene()\nmaterial(\"stone\")\nobject(\"grid\",0,0,0)\n";
        // The size is tested only between rounds, so a vertex and its face are never cut apart and
        // the text passes the limit by less than one round.
        for (int i = 0; s.size() < ixobytes; i++) {
            s += "vertex(" + std::to_string(i) + ".5,1.25,2.125)\n";
            // From the third vertex on, each new one closes a triangle with the two before it:
            // vertex 2 gives face 0,1,2 and vertex 3 gives face 1,2,3. A face thus refers only to
            // vertices already written.
            if (i >= 2)
                s += "face_indexed(" + std::to_string(i - 2) + "," + std::to_string(i - 1) + "," + std::to_string(i) +
                     ",\"stone\")\nface_color(255,1,2,3,255,1,2,3,255,1,2,3)\n";
        }
        return s + "ixo_stop()\n";
    }();
    return text;
}

void setup()
{
    kq_sys_setdebugmode(0);
    kq_lowmem_init(1536u << 20);
    kq_scratchbuffer_install();
    kq_stream_install();
}

void teardown()
{
    kq_stream_uninstall();
    kq_scratchbuffer_uninstall();
    kq_lowmem_reset();
}

// The reader is a template argument, so one timed loop serves both text formats. The text is a
// function argument and so is generated before setup runs; it must stay alive until the memory
// file is uninstalled, which the static strings ensure.
template <kq_timporter3d *(*read)(const char *)>
void readrecord(benchmark::State &state, const char *name, const std::string &text)
{
    setup();
    kq_filememory_directinstall(name, text.data(), static_cast<int>(text.size()));
    for (auto _ : state) {
        kq_timporter3d *r = read(name);
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        kq_importer3d_free(r);
        state.ResumeTiming();
    }
    kq_filememory_uninstall(name);
    teardown();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Converter3dObjRecord(benchmark::State &state)
{
    readrecord<kq_converter3d_recordobj>(state, "bench.obj", objtext());
}

// The peer: every line split at blanks, "v" and "vt" numbers by strtod,
// face corners by strtol, into plain vectors.
void BM_StrtodObjLines(benchmark::State &state)
{
    const std::string &text = objtext();
    // The vectors are declared inside the loop, so each pass pays for growing them from empty. No
    // engine setup is needed, as only the standard library is used.
    for (auto _ : state) {
        std::vector<float> points, uvs;
        std::vector<int> corners;
        const char *p = text.data();
        const char *end = p + text.size();
        while (p < end) {
            const char *eol = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            // A last line without a newline ends at the end of the text; p then moves one past end
            // and the loop stops.
            if (eol == nullptr)
                eol = end;
            if (p[0] == 'v' && p[1] == ' ') {
                // The cast is there because strtof reports its stop position through a char **;
                // the text is never written to. Each call skips the blank before its number and
                // leaves q behind it. It would also skip a newline, so the line must hold all
                // three numbers, as the generated ones do.
                char *q = const_cast<char *>(p + 2);
                for (int k = 0; k < 3; k++)
                    points.push_back(std::strtof(q, &q));
            } else if (p[0] == 'v' && p[1] == 't') {
                char *q = const_cast<char *>(p + 3);
                for (int k = 0; k < 2; k++)
                    uvs.push_back(std::strtof(q, &q));
            } else if (p[0] == 'f' && p[1] == ' ') {
                char *q = const_cast<char *>(p + 2);
                while (q < eol) {
                    // Indices are turned to count from 0, so "f 1/1 2/2 711/711" stores 0, 1 and
                    // 710. The loop moves on only if a number stands at q, which holds for every
                    // generated face line.
                    corners.push_back(static_cast<int>(std::strtol(q, &q, 10)) - 1);
                    // The texture index is parsed for its cost and to step over it, but not
                    // stored.
                    if (*q == '/')
                        std::strtol(q + 1, &q, 10);
                    // Blanks after a corner are skipped here so that trailing ones would end the
                    // loop rather than count as another corner.
                    while (q < eol && *q == ' ')
                        q++;
                }
            }
            // Lines of another kind, here "g" and "usemtl", match no branch and are passed over
            // whole.
            p = eol + 1;
        }
        benchmark::DoNotOptimize(points.data());
        benchmark::DoNotOptimize(corners.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Converter3dIxoRecord(benchmark::State &state)
{
    readrecord<kq_converter3d_preimportixo>(state, "bench.ixo", ixotext());
}

} // namespace

BENCHMARK(BM_Converter3dObjRecord)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StrtodObjLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Converter3dIxoRecord)->Unit(benchmark::kMillisecond)->Iterations(1);
