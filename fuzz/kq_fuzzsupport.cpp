/*
 * Shared harness for the engine's fuzz targets: a table pairing names with entry points, a quiet
 * engine start and stop, and helpers that feed input and check what it leaves behind. Between
 * kq_fuzz_setup and kq_fuzz_teardown, kq_fuzz_install exposes bytes as a named memory file and
 * remembers the name. kq_fuzz_finish then removes those files, aborts if files, handles, chunks or
 * images remain, and purges the engine. Every failed check ends in abort, so it shows up as a
 * crash. The bookkeeping lives in unlocked file-level variables, so calls belong on one thread.
 */
#include "kq_fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_filevirtual.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"

const kq_tfuzztarget kq_fuzz_targets[] = {
    {"kq_stream_fuzz", kq_stream_fuzzone},
    {"kq_field_fuzz", kq_field_fuzzone},
    {"kq_fieldtext_fuzz", kq_fieldtext_fuzzone},
    {"kq_stringarray_fuzz", kq_stringarray_fuzzone},
    {"kq_packfile_fuzz", kq_packfile_fuzzone},
    {"kq_filememorycard_fuzz", kq_filememorycard_fuzzone},
    {"kq_filechunck_fuzz", kq_filechunck_fuzzone},
    {"kq_filevirtual_fuzz", kq_filevirtual_fuzzone},
    {"kq_filechunckxml_fuzz", kq_filechunckxml_fuzzone},
    {"kq_filechunckiff_fuzz", kq_filechunckiff_fuzzone},
    {"kq_crunch_fuzz", kq_crunch_fuzzone},
    {"kq_crunchvideo_fuzz", kq_crunchvideo_fuzzone},
    {"kq_bitmap_fuzz", kq_bitmap_fuzzone},
    {"kq_bitmapdct_fuzz", kq_bitmapdct_fuzzone},
    {"kq_bitmapkqtc_fuzz", kq_bitmapkqtc_fuzzone},
    {"kq_megalibpng_fuzz", kq_megalibpng_fuzzone},
    {"kq_megalibjpeg_fuzz", kq_megalibjpeg_fuzzone},
    {"kq_bitmapformats_fuzz", kq_bitmapformats_fuzzone},
    {"kq_bitmapgif_fuzz", kq_bitmapgif_fuzzone},
    {"kq_animatedsprite_fuzz", kq_animatedsprite_fuzzone},
    {"kq_sound_fuzz", kq_sound_fuzzone},
    {"kq_videostream_fuzz", kq_videostream_fuzzone},
    {"kq_texteditor_fuzz", kq_texteditor_fuzzone},
    {"kq_zov_fuzz", kq_zov_fuzzone},
    {"kq_zovheader_fuzz", kq_zovheader_fuzzone},
    {"kq_baseedbuild_fuzz", kq_baseedbuild_fuzzone},
    {"kq_baseedprojectfile_fuzz", kq_baseedprojectfile_fuzzone},
    {"kq_zovexpr_fuzz", kq_zovexpr_fuzzone},
    {"kq_macroscript_fuzz", kq_macroscript_fuzzone},
    {"kq_zovtemplate_fuzz", kq_zovtemplate_fuzzone},
    {"kq_wbeditor_fuzz", kq_wbeditor_fuzzone},
    {"kq_eventbox_fuzz", kq_eventbox_fuzzone},
    {"kq_light_fuzz", kq_light_fuzzone},
    {"kq_path_fuzz", kq_path_fuzzone},
    {"kq_grapheditor_fuzz", kq_grapheditor_fuzzone},
    {"kq_interface_fuzz", kq_interface_fuzzone},
    {"kq_help_fuzz", kq_help_fuzzone},
    {"kq_localizer_fuzz", kq_localizer_fuzzone},
    {"kq_dialog_fuzz", kq_dialog_fuzzone},
    {"kq_dialogmemorycard_fuzz", kq_dialogmemorycard_fuzzone},
    {"kq_pathfind_fuzz", kq_pathfind_fuzzone},
    {"kq_basebundle_fuzz", kq_basebundle_fuzzone},
    {"kq_base_fuzz", kq_base_fuzzone},
    {"kq_basememorycard_fuzz", kq_basememorycard_fuzzone},
    {"kq_octree_fuzz", kq_octree_fuzzone},
    {"kq_fastcol3d_fuzz", kq_fastcol3d_fuzzone},
    {"kq_geom_fuzz", kq_geom_fuzzone},
    {"kq_material3d_fuzz", kq_material3d_fuzzone},
    {"kq_material3dcache_fuzz", kq_material3dcache_fuzzone},
    {"kq_scn3d_fuzz", kq_scn3d_fuzzone},
    {"kq_skin_fuzz", kq_skin_fuzzone},
    {"kq_model_fuzz", kq_model_fuzzone},
    {"kq_world3d_fuzz", kq_world3d_fuzzone},
    {"kq_particle_fuzz", kq_particle_fuzzone},
    {"kq_groundgenerator_fuzz", kq_groundgenerator_fuzzone},
    {"kq_baseedprojectfield_fuzz", kq_baseedprojectfield_fuzzone},
    {"kq_baseedleveltext_fuzz", kq_baseedleveltext_fuzzone},
    {"kq_baseedasset_fuzz", kq_baseedasset_fuzzone},
    {"kq_tolvenarexec_fuzz", kq_tolvenarexec_fuzzone},
    {"kq_baseedbundle_fuzz", kq_baseedbundle_fuzzone},
    {"kq_importer3d_fuzz", kq_importer3d_fuzzone},
    {"kq_converter3dixo_fuzz", kq_converter3dixo_fuzzone},
    {"kq_converter3dobj_fuzz", kq_converter3dobj_fuzzone},
    {"kq_converter3doff_fuzz", kq_converter3doff_fuzzone},
    {"kq_converter3db3d_fuzz", kq_converter3db3d_fuzzone},
    {"kq_converter3dlwo_fuzz", kq_converter3dlwo_fuzzone},
    {"kq_converter3ddae_fuzz", kq_converter3ddae_fuzzone},
    {"kq_converter3dms3d_fuzz", kq_converter3dms3d_fuzzone},
    {"kq_converter3d3ds_fuzz", kq_converter3d3ds_fuzzone},
};
// Derived from the table, so adding or removing a row needs no second edit.
const int kq_fuzz_nbtarget = static_cast<int>(sizeof kq_fuzz_targets / sizeof kq_fuzz_targets[0]);

namespace {

// 64 << 20 is 67108864; used only when the setup is asked for the engine heap.
constexpr unsigned kq_fuzz_heapsize = 64u << 20;

// Makes a repeated setup, or a teardown without a setup, do nothing.
bool installed = false;
// Keeps the setup's choice, because the teardown takes no argument yet must know whether to check
// and reset the heap.
int heapon = 0;
// Names installed since the last kq_fuzz_finish; the same name may appear more than once.
std::vector<std::string> memoryfiles;

int quietconsol(void *, const char *) { return 0; }
int quietinput(void *, const char *, char *out)
{
    // Answers with an empty, terminated string at once, so a prompt neither waits for a user nor
    // leaves the caller's buffer unset.
    out[0] = 0;
    return 0;
}
int quietbox(void *, const char *) { return 0; }
int quietdirect(void *) { return 0; }
void fatal(void *, int status)
{
    std::fprintf(stderr, "kq_fuzz: the engine ended the process (status %d)\n", status);
    // Aborting instead of exiting turns an engine-requested end into a signal that a fuzzer
    // reports together with its input.
    std::abort();
}

void fail(const char *what)
{
    std::fprintf(stderr, "kq_fuzz: %s\n", what);
    std::abort();
}

} // namespace

int kq_fuzz_heapfromenv()
{
    const char *v = std::getenv("KQ_FUZZ_HEAP");
    // Only the first character counts: "1" and "10" both give 1, while an unset variable, "" and
    // "0" give 0.
    return v != nullptr && v[0] == '1' ? 1 : 0;
}

// A second call before the teardown is ignored, even with a different heap value. The hooks go in
// first so that output from later steps reaches the quiet handlers, and the heap is started before
// the modules are installed.
void kq_fuzz_setup(int heap)
{
    if (installed)
        return;
    installed = true;
    heapon = heap;
    kq_tdriverhooks hooks{};
    hooks.printconsol = quietconsol;
    hooks.inputconsol = quietinput;
    hooks.messagebox = quietbox;
    hooks.exit = fatal;
    hooks.directconsol = quietdirect;
    kq_driver_sethooks(&hooks);
    kq_sys_setdebugmode(0);
    if (heap)
        kq_lowmem_init(kq_fuzz_heapsize);
    // Pool cells would hide blocks from the sanitizers and the count.
    kq_mem_nofreelist();
    kq_scratchbuffer_install();
    kq_stream_install();
    kq_file_setcachesize(kq_file_startupcachesize);
    kq_filevirtual_install();
}

void kq_fuzz_teardown()
{
    if (!installed)
        return;
    // The modules go down in the reverse of their install order. The block count is read only
    // after these calls, when nothing should still hold heap memory, and before kq_lowmem_reset.
    kq_filevirtual_uninstall();
    kq_stream_uninstall();
    kq_scratchbuffer_uninstall();
    kq_mem_uninstall();
    if (heapon && kq_lowmem_getnbusedblock() != 0)
        fail("heap blocks left at the teardown");
    if (heapon)
        kq_lowmem_reset();
    kq_mem_usefreelist();
    kq_driver_sethooks(nullptr);
    installed = false;
}

void kq_fuzz_install(const char *name, const uint8_t *data, size_t size)
{
    // The engine takes an int length, so a larger input is cut to INT32_MAX bytes. An empty input
    // passes the address of a local byte with length 0, which avoids handing over a possibly null
    // data pointer.
    int n = size > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(size);
    uint8_t none = 0;
    kq_filememory_directinstall(name, n > 0 ? data : &none, n);
    memoryfiles.emplace_back(name);
}

void kq_fuzz_finish()
{
    // Loops per name until it is gone, which covers a name installed several times; its later
    // duplicates in the list then find nothing to remove.
    for (const std::string &name : memoryfiles)
        while (kq_filememory_isinstalled(name.c_str()))
            kq_filememory_uninstall(name.c_str());
    memoryfiles.clear();
    // These checks run after the harness has removed its own files, so whatever is still counted
    // was left by the code under test.
    if (ptr_tfileglobal.chunckstack != nullptr)
        fail("a chunk was left open");
    if (ptr_tfileglobal.nbhandle != 0)
        fail("a handle was left open");
    if (ptr_tfileglobal.nbmemory != 0)
        fail("a memory file was left");
    if (kq_filevirtual_getnbfilevirtual() != 0)
        fail("a virtual-file image was left mounted");
    // Each input is one frame: the frame purge returns pooled streams and
    // scratch buffers, or they would pile up over a long run. The module
    // records made on first use stay until the teardown, which then must
    // find the heap empty; with the heap manager off the leak checker sees
    // every block.
    kq_sys_purgeall();
}

uint32_t kq_fuzz_get32(const uint8_t *data, size_t size, size_t at)
{
    uint32_t v = 0;
    // Assembles the value little-endian and reads bytes past the end as zero: bytes 01 02 with
    // size 2 and at 0 give 0x0201, or 513.
    for (size_t i = 0; i < 4; i++)
        v |= static_cast<uint32_t>(at + i < size ? data[at + i] : 0) << (8 * i);
    return v;
}

namespace {

// The largest int32 payload of any chunk of tag, 0 without one.
int64_t kq_fuzz_largest(const uint8_t *data, size_t size, const char *tag)
{
    int64_t most = 0;
    // Tries every byte offset instead of walking the chunk structure, so nested or damaged chunks
    // are found too, and a chance match can only raise the result. Twelve bytes are needed: tag,
    // four skipped bytes, value.
    for (size_t at = 0; at + 12 <= size; at++)
        if (std::memcmp(data + at, tag, 4) == 0) {
            // Widened to 64 bits before the sign flip, so -2147483648 becomes 2147483648 without
            // overflow.
            int64_t v = static_cast<int32_t>(kq_fuzz_get32(data, size, at + 8));
            v = v < 0 ? -v : v;
            most = v > most ? v : most;
        }
    return most;
}

} // namespace

bool kq_fuzz_modestpicture(const uint8_t *data, size_t size, int64_t maxpixels)
{
    // The two maxima may come from different chunks, which makes the product an upper bound:
    // widths 100 and 4000 with heights 3000 and 50 count as 12000000 pixels. Each factor is at
    // most 2^31, so the product fits in int64_t. A missing tag gives 0.
    return kq_fuzz_largest(data, size, "SIZX") * kq_fuzz_largest(data, size, "SIZY") <= maxpixels;
}

// Flattens a field and its nested fields into one string, so two fields can be compared as text. A
// null field gives "-", which also ends the recursion; a field named "a" with no keys, stored
// documents or editor gives "a|0|nodoc".
std::string kq_fuzz_fieldtext(const kq_tfield *f)
{
    if (f == nullptr)
        return "-";
    std::string out = std::string(f->name) + "|" + std::to_string(f->nbkey);
    for (int i = 0; i < f->nbkey; i++) {
        const kq_tfieldkey &k = f->key[i];
        out.append("{").append(k.name).append(",").append(k.value).append(",").append(k.control);
        out.append(",").append(std::to_string(k.id)).append(",").append(std::to_string(k.color)).append(",");
        out.append(kq_fuzz_fieldtext(k.field)).append("}");
    }
    // Appended by explicit size, so zero bytes inside a stored document are kept.
    for (int d = 0; d < 2; d++)
        if (f->storeddocument[d] != nullptr)
            out.append(reinterpret_cast<const char *>(f->storeddocument[d]),
                       static_cast<size_t>(f->storeddocumentsize[d]));
    // Only the presence of an editor is recorded, not its content or address, so the text does not
    // vary with memory layout.
    return out + (f->texteditor != nullptr ? "|doc" : "|nodoc");
}
