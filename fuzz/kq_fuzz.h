#ifndef KQ_FUZZ_H
#define KQ_FUZZ_H

// Coverage-guided fuzzing of the readers of stored data. Each reader has
// one entry, kq_<module>_fuzzone, that feeds one input through the public
// loader and frees what it returned; its libFuzzer target and the corpus
// replay test both call it.

#include <cstddef>
#include <cstdint>
#include <string>

struct kq_tfield;

using kq_tfuzzone = int (*)(const uint8_t *data, size_t size);

struct kq_tfuzztarget {
    const char *name; // also the folder of its seeds under fuzz/corpus/
    kq_tfuzzone fuzzone;
};

extern const kq_tfuzztarget kq_fuzz_targets[];
extern const int kq_fuzz_nbtarget;

// The start-up the readers need, once until the teardown: the heap manager
// on (heap 1) or off (0: every block from the host, so the sanitizers see
// each one), scratch buffers, streams, virtual files, the pools off and
// the console silenced. A fatal path of the engine aborts.
void kq_fuzz_setup(int heap);
// Aborts when the heap manager still holds a block afterwards.
void kq_fuzz_teardown();
// The heap the KQ_FUZZ_HEAP environment variable asks for (0 when unset).
int kq_fuzz_heapfromenv();

// The input as the memory file name; removed again by kq_fuzz_finish.
void kq_fuzz_install(const char *name, const uint8_t *data, size_t size);
// Ends one input: removes its memory files and aborts when a handle, a
// chunk, a memory file or a mounted image was left behind.
void kq_fuzz_finish();

// A field as text (keys, nested fields, documents): a reader's two ways of
// reading it compare by it.
std::string kq_fuzz_fieldtext(const kq_tfield *field);

// Little-endian fields of an input, 0 past its end.
uint32_t kq_fuzz_get32(const uint8_t *data, size_t size, size_t at);
// The product of the largest SIZX and SIZY payloads anywhere in the input
// (absolute values) is at most maxpixels: a picture the loaders may resize
// or decode at once stays small.
bool kq_fuzz_modestpicture(const uint8_t *data, size_t size, int64_t maxpixels);

int kq_stream_fuzzone(const uint8_t *data, size_t size);
int kq_field_fuzzone(const uint8_t *data, size_t size);
int kq_fieldtext_fuzzone(const uint8_t *data, size_t size);
int kq_stringarray_fuzzone(const uint8_t *data, size_t size);
int kq_packfile_fuzzone(const uint8_t *data, size_t size);
int kq_filememorycard_fuzzone(const uint8_t *data, size_t size);
int kq_filechunck_fuzzone(const uint8_t *data, size_t size);
int kq_filevirtual_fuzzone(const uint8_t *data, size_t size);
int kq_filechunckxml_fuzzone(const uint8_t *data, size_t size);
int kq_filechunckiff_fuzzone(const uint8_t *data, size_t size);
int kq_crunch_fuzzone(const uint8_t *data, size_t size);
int kq_crunchvideo_fuzzone(const uint8_t *data, size_t size);
int kq_bitmap_fuzzone(const uint8_t *data, size_t size);
int kq_bitmapdct_fuzzone(const uint8_t *data, size_t size);
int kq_bitmapkqtc_fuzzone(const uint8_t *data, size_t size);
int kq_megalibpng_fuzzone(const uint8_t *data, size_t size);
int kq_megalibjpeg_fuzzone(const uint8_t *data, size_t size);
int kq_bitmapformats_fuzzone(const uint8_t *data, size_t size);
int kq_bitmapgif_fuzzone(const uint8_t *data, size_t size);
int kq_animatedsprite_fuzzone(const uint8_t *data, size_t size);
int kq_sound_fuzzone(const uint8_t *data, size_t size);
int kq_videostream_fuzzone(const uint8_t *data, size_t size);
int kq_texteditor_fuzzone(const uint8_t *data, size_t size);
int kq_zov_fuzzone(const uint8_t *data, size_t size);
int kq_zovheader_fuzzone(const uint8_t *data, size_t size);
int kq_baseedbuild_fuzzone(const uint8_t *data, size_t size);
int kq_baseedprojectfile_fuzzone(const uint8_t *data, size_t size);
int kq_zovexpr_fuzzone(const uint8_t *data, size_t size);
int kq_macroscript_fuzzone(const uint8_t *data, size_t size);
int kq_help_fuzzone(const uint8_t *data, size_t size);
int kq_zovtemplate_fuzzone(const uint8_t *data, size_t size);
int kq_wbeditor_fuzzone(const uint8_t *data, size_t size);
int kq_eventbox_fuzzone(const uint8_t *data, size_t size);
int kq_light_fuzzone(const uint8_t *data, size_t size);
int kq_path_fuzzone(const uint8_t *data, size_t size);
int kq_grapheditor_fuzzone(const uint8_t *data, size_t size);
int kq_interface_fuzzone(const uint8_t *data, size_t size);
int kq_localizer_fuzzone(const uint8_t *data, size_t size);
int kq_dialog_fuzzone(const uint8_t *data, size_t size);
int kq_dialogmemorycard_fuzzone(const uint8_t *data, size_t size);
int kq_pathfind_fuzzone(const uint8_t *data, size_t size);
int kq_basebundle_fuzzone(const uint8_t *data, size_t size);
int kq_base_fuzzone(const uint8_t *data, size_t size);
int kq_basememorycard_fuzzone(const uint8_t *data, size_t size);
int kq_octree_fuzzone(const uint8_t *data, size_t size);
int kq_fastcol3d_fuzzone(const uint8_t *data, size_t size);
int kq_geom_fuzzone(const uint8_t *data, size_t size);
int kq_material3d_fuzzone(const uint8_t *data, size_t size);
int kq_material3dcache_fuzzone(const uint8_t *data, size_t size);
int kq_scn3d_fuzzone(const uint8_t *data, size_t size);
int kq_skin_fuzzone(const uint8_t *data, size_t size);
int kq_model_fuzzone(const uint8_t *data, size_t size);
int kq_world3d_fuzzone(const uint8_t *data, size_t size);
int kq_particle_fuzzone(const uint8_t *data, size_t size);
int kq_groundgenerator_fuzzone(const uint8_t *data, size_t size);
int kq_baseedprojectfield_fuzzone(const uint8_t *data, size_t size);
int kq_baseedleveltext_fuzzone(const uint8_t *data, size_t size);
int kq_baseedasset_fuzzone(const uint8_t *data, size_t size);
int kq_tolvenarexec_fuzzone(const uint8_t *data, size_t size);
int kq_baseedbundle_fuzzone(const uint8_t *data, size_t size);
int kq_importer3d_fuzzone(const uint8_t *data, size_t size);
int kq_converter3dixo_fuzzone(const uint8_t *data, size_t size);
int kq_converter3dobj_fuzzone(const uint8_t *data, size_t size);
int kq_converter3doff_fuzzone(const uint8_t *data, size_t size);
int kq_converter3db3d_fuzzone(const uint8_t *data, size_t size);
int kq_converter3dlwo_fuzzone(const uint8_t *data, size_t size);
int kq_converter3ddae_fuzzone(const uint8_t *data, size_t size);
int kq_converter3dms3d_fuzzone(const uint8_t *data, size_t size);
int kq_converter3d3ds_fuzzone(const uint8_t *data, size_t size);

#endif
