// The COLLADA reader over a memory file: a document of about 20 MB (a grid
// of 200,000 triangles with texture coordinates and normals) read into a
// scene-assembly record, against one pass of the XML reader over every
// element and text of the same document, which is the reader's floor.
#include <benchmark/benchmark.h>

#include <string>

#include "kq_converter3d.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_importer3d.h"
#include "kq_lowmem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"

namespace {

// 317 gives 316 * 316 * 2 = 199,712 triangles over 100,489 points.
constexpr int side = 317; // (side - 1)^2 * 2 triangles, just below 200,000
constexpr int cells = side - 1;

// Makes count numbers below 100,000 in a scattered but repeatable order, so every run parses the
// same text. With seed 3 it starts "3.0625 7922.0625 "; at i = 13 the sum 102,950 wraps to 2950.
// The fraction is 1/16, which binary floating point holds exactly.
std::string floats(int count, int seed)
{
    std::string s;
    // The product is taken in long because i reaches 301,466 for the points, and 301,466 * 7919 is
    // about 2.39 billion, beyond a 32-bit int.
    for (int i = 0; i < count; i++)
        s += std::to_string((static_cast<long>(i) * 7919 + seed) % 100000) + ".0625 ";
    return s;
}

// Corners as point, texture and normal index: two triangles per cell.
const std::string &daetext()
{
    static const std::string text = [] {
        const int points = side * side;
        std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<COLLADA version=\"1.4.1\">\n"
                        "<asset><up_axis>Z_UP</up_axis></asset>\n<library_geometries><geometry id=\"grid\"><mesh>\n";
        // The point and normal sources differ only in their id and seed. The one-letter id is what
        // the inputs further down refer to as #p (through the vertices element) and #n, and its
        // character code is the seed, so the two arrays hold different numbers.
        for (const char *name : {"p", "n"}) {
            s += "<source id=\"";
            s += name;
            s += "\"><float_array count=\"" + std::to_string(3 * points) + "\">";
            s += floats(3 * points, name[0]);
            s += "</float_array><technique_common><accessor stride=\"3\"/></technique_common></source>\n";
        }
        s += "<source id=\"t\"><float_array count=\"" + std::to_string(2 * points) + "\">" + floats(2 * points, 3) +
             "</float_array><technique_common><accessor stride=\"2\"/></technique_common></source>\n"
             "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>\n"
             "<triangles count=\"" +
             std::to_string(cells * cells * 2) +
             "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
             "<input semantic=\"TEXCOORD\" source=\"#t\" offset=\"1\"/>"
             "<input semantic=\"NORMAL\" source=\"#n\" offset=\"2\"/>\n<p>";
        for (int y = 0; y < cells; y++) {
            for (int x = 0; x < cells; x++) {
                // Going around the cell, a to c is the shared diagonal. The first cell has a 0, b
                // 1, c 318 and d 317, giving the triangles 0 1 318 and 0 318 317.
                const int a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
                for (int k : {a, b, c, a, c, d}) {
                    const std::string i = std::to_string(k) + " ";
                    // Each corner writes its index three times, for the offsets 0, 1 and 2
                    // declared above. They can be equal because each source has one entry per grid
                    // point in the same order. The whole list holds 199,712 * 9 = 1,797,408
                    // indices.
                    s += i + i + i;
                }
            }
            s += "\n";
        }
        s += "</p></triangles>\n</mesh></geometry></library_geometries>\n<library_visual_scenes><visual_scene "
             "id=\"s\"><node id=\"grid\"><instance_geometry url=\"#grid\"/></node></visual_scene>"
             "</library_visual_scenes>\n</COLLADA>\n";
        return s;
    }();
    return text;
}

// Keeps the engine running and the document installed for as long as the object lives, so a
// benchmark declares one first and needs no teardown calls of its own.
class kq_tdaebenchfile {
public:
    kq_tdaebenchfile()
    {
        // Made on the host's heap, before the engine's heap takes over.
        daetext();
        kq_sys_setdebugmode(0);
        kq_lowmem_init(1536u << 20);
        kq_scratchbuffer_install();
        kq_stream_install();
        // The static string behind daetext stays alive past the destructor, so the installed bytes
        // remain valid until they are uninstalled.
        kq_filememory_directinstall(name, daetext().data(), static_cast<int>(daetext().size()));
    }
    // Takes everything down in the reverse of the constructor's order; the memory file goes first,
    // while the layers under it are still there.
    ~kq_tdaebenchfile()
    {
        kq_filememory_uninstall(name);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_lowmem_reset();
    }
    // A copy would run the destructor's teardown a second time, so copying is ruled out.
    kq_tdaebenchfile(const kq_tdaebenchfile &) = delete;
    kq_tdaebenchfile &operator=(const kq_tdaebenchfile &) = delete;
    static constexpr const char *name = "bench.dae";
};

void bytes(benchmark::State &state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * daetext().size()));
    // A plain counter: it shows the document's size in units of 1,000,000 bytes and is not divided
    // by time or iterations.
    state.counters["MB"] = static_cast<double>(daetext().size()) / 1e6;
}

void BM_Converter3dDaeRecord(benchmark::State &state)
{
    kq_tdaebenchfile file;
    for (auto _ : state) {
        kq_timporter3d *r = kq_converter3d_recorddae(kq_tdaebenchfile::name);
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        kq_importer3d_free(r);
        state.ResumeTiming();
    }
    bytes(state);
}

// The floor: every element and text of the document read once, in order.
void BM_XmlReaderPass(benchmark::State &state)
{
    kq_tdaebenchfile file;
    for (auto _ : state) {
        // Opening and closing the reader are part of the timed pass, as the converter also starts
        // from a file name.
        kq_txml *xml = kq_filechunck_xmlopen(kq_tdaebenchfile::name, kq_filechunck_xmlmoderead);
        int kind = kq_filechunck_xmltypenone;
        long elements = 0;
        // The first read comes before any test because kind starts as the none type, which would
        // otherwise end the loop at once. Either the end type or the none type stops it, and the
        // call that returns it is counted as well.
        do {
            kq_filechunck_xmlreadelement(xml, &kind);
            elements++;
        } while (kind != kq_filechunck_xmltypeend && kind != kq_filechunck_xmltypenone);
        kq_filechunck_xmlclose(xml);
        benchmark::DoNotOptimize(elements);
    }
    bytes(state);
}

} // namespace

// One iteration per repetition: each of the three calls builds a new kq_tdaebenchfile, and the
// library reports statistics over them.
BENCHMARK(BM_Converter3dDaeRecord)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_XmlReaderPass)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
