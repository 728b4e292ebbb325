/*
 * Compiles a script file with the engine's own compiler, so that a test can run it and look at
 * what it left behind. The constructor registers the modules' import answers, hands the source
 * over as a memory file, precompiles it and keeps the finished class in cls. A run starts at a
 * label of that class, and the readers then look names up in its tables or in the engine's
 * variable table. The compile state and the variables are engine globals, not members, so two
 * objects alive together share them.
 */
#include "kq_testscript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "kq_actor_bind.h"
#include "kq_animatedsprite_bind.h"
#include "kq_array_bind.h"
#include "kq_automat_bind.h"
#include "kq_base_bind.h"
#include "kq_camera_bind.h"
#include "kq_crunch_bind.h"
#include "kq_crypt_bind.h"
#include "kq_driver_bind.h"
#include "kq_dsp_bind.h"
#include "kq_eng3d_bind.h"
#include "kq_field_bind.h"
#include "kq_fifo_bind.h"
#include "kq_file.h"
#include "kq_file_bind.h"
#include "kq_filechunck_bind.h"
#include "kq_filevirtual_bind.h"
#include "kq_dialog_bind.h"
#include "kq_converter3d_bind.h"
#include "kq_grapheditor_bind.h"
#include "kq_interface_bind.h"
#include "kq_localizer_bind.h"
#include "kq_importer3d_bind.h"
#include "kq_menu_bind.h"
#include "kq_input_bind.h"
#include "kq_joystick_bind.h"
#include "kq_keyboard_bind.h"
#include "kq_light_bind.h"
#include "kq_liquid_bind.h"
#include "kq_projectile_bind.h"
#include "kq_weapon_bind.h"
#include "kq_list_bind.h"
#include "kq_lowmem_bind.h"
#include "kq_macroscript_bind.h"
#include "kq_material3d_bind.h"
#include "kq_math_bind.h"
#include "kq_bitmap_bind.h"
#include "kq_cursor_bind.h"
#include "kq_scrolltext_bind.h"
#include "kq_mem_bind.h"
#include "kq_memarray_bind.h"
#include "kq_memsecure_bind.h"
#include "kq_model_bind.h"
#include "kq_mouse_bind.h"
#include "kq_obj3d_bind.h"
#include "kq_packfile_bind.h"
#include "kq_particle_bind.h"
#include "kq_plugin.h"
#include "kq_plugin_bind.h"
#include "kq_render_bind.h"
#include "kq_scn3d_bind.h"
#include "kq_shadow3d_bind.h"
#include "kq_scratchbuffer.h"
#include "kq_scratchbuffer_bind.h"
#include "kq_skin_bind.h"
#include "kq_str_bind.h"
#include "kq_bvale_bind.h"
#include "kq_groundgenerator_bind.h"
#include "kq_stream_bind.h"
#include "kq_stringarray.h"
#include "kq_stringarray_bind.h"
#include "kq_sys_bind.h"
#include "kq_testzovcompile.h"
#include "kq_texteditor.h"
#include "kq_fog_bind.h"
#include "kq_font_bind.h"
#include "kq_screen_bind.h"
#include "kq_thread_bind.h"
#include "kq_unicode_bind.h"
#include "kq_path_bind.h"
#include "kq_pathfind_bind.h"
#include "kq_physic_bind.h"
#include "kq_player_bind.h"
#include "kq_winbox_bind.h"
#include "kq_world3d_bind.h"
#include "kq_xarray_bind.h"
#include "kq_zovcompile.h"
#include "kq_zovsource.h"

namespace {

// The constructor walks this table in order and registers each entry for the import callback. A
// module that scripts are to import needs its installer listed here as well as its header included
// above.
int (*const kInstalls[])() = {
    kq_automat_ginstall,
    kq_actor_ginstall,
    kq_str_ginstall,       kq_unicode_ginstall,       kq_dsp_ginstall,         kq_mem_ginstall,
    kq_lowmem_ginstall,    kq_xarray_ginstall,        kq_array_ginstall,       kq_list_ginstall,
    kq_fifo_ginstall,      kq_sys_ginstall,           kq_plugin_ginstall,      kq_thread_ginstall,
    kq_field_ginstall,     kq_stream_ginstall,        kq_stringarray_ginstall, kq_memarray_ginstall,
    kq_memsecure_ginstall, kq_scratchbuffer_ginstall, kq_keyboard_ginstall,    kq_mouse_ginstall,
    kq_joystick_ginstall,  kq_input_ginstall,         kq_driver_ginstall,      kq_file_ginstall,
    kq_filememory_ginstall, kq_filechunck_ginstall,   kq_packfile_ginstall,    kq_filevirtual_ginstall,
    kq_crypt_ginstall,     kq_crunch_ginstall,        kq_macroscript_ginstall, kq_math_ginstall, kq_bitmap_ginstall,
    kq_cursor_ginstall,    kq_scrolltext_ginstall,    kq_animatedsprite_ginstall, kq_font_ginstall,
    kq_screen_ginstall,    kq_winbox_ginstall,        kq_material3d_ginstall,  kq_obj3d_ginstall,
    kq_scn3d_ginstall,     kq_skin_ginstall,          kq_eng3d_ginstall,
    kq_render_ginstall,    kq_base_ginstall,          kq_shadow3d_ginstall,    kq_fog_ginstall,
    kq_world3d_ginstall,   kq_light_ginstall,         kq_model_ginstall,       kq_path_ginstall,
    kq_pathfind_ginstall,
    kq_physic_ginstall, kq_player_ginstall,
    kq_liquid_ginstall,
    kq_particle_ginstall,  kq_weapon_ginstall,        kq_projectile_ginstall,
    kq_camera_ginstall,    kq_grapheditor_ginstall,   kq_localizer_ginstall,   kq_dialog_ginstall,
    kq_importer3d_ginstall, kq_converter3d_ginstall, kq_interface_ginstall, kq_menu_ginstall,
    kq_bvale_ginstall, kq_groundgenerator_ginstall};

} // namespace

// Failures are reported with EXPECT, because the ASSERT macros return a value-less statement that
// a constructor cannot use. Work therefore goes on after a failure: a file that cannot be opened
// gives an empty source, and cls stays null if no class comes out.
kq_testscript::kq_testscript(const char *file)
{
    const std::string path = std::string(KQ_TEST_SOURCE_DIR) + "/bindings/scripts/" + file;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every module answers the script's imports: its header while compiling,
    // its rows into the class when the compile ends.
    for (int (*f)() : kInstalls)
        kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(f), 1);
    // The compile state outlives any one script. An error count or an open conditional or string
    // block left by an earlier compile would otherwise carry into this one.
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    st.nberror = 0;
    st.skipping = st.skipdepth = st.ifdepth = st.stringblockdepth = 0;
    // The memory file is registered under the bare file name, not the disk path, and the loader
    // asks for that same name. The source string lives until the constructor ends, past the
    // uninstall below.
    kq_filememory_directinstall(file, source.data(), static_cast<int>(source.size()));
    kq_twbtexteditor *doc = kq_zov_loadzov(file, nullptr);
    EXPECT_NE(doc, nullptr) << file;
    if (doc != nullptr) {
        EXPECT_EQ(kq_zov_precompile(doc), 1) << file;
        kq_winbox_texteditorfree(doc);
        // The document has just been freed, so the compile state must drop its pointer before the
        // finishing step runs.
        st.document = nullptr;
        cls = kq_zov_finishprecompilation();
        EXPECT_NE(cls, nullptr) << file;
    }
    kq_filememory_uninstall(file);
}

kq_testscript::~kq_testscript()
{
    // A failed compile leaves no class to free, but the compiler's own leftovers are released
    // below in either case.
    if (cls != nullptr)
        kq_zov_free(cls);
    kq_testzovcompile_finish();
    kq_zov_compilefreedirectives();
    // The compile's buffers wait in the scratch pools: freed, so that the
    // heap holds what it held before the script.
    kq_scratchbuffer_purge();
}

int kq_testscript::run()
{
    // No new failure is recorded here, as the constructor has already reported the missing class.
    if (cls == nullptr)
        return -1;
    // The index found in labelnames also serves for labels: if "main" is the third name, the
    // result is 2 and the run starts at labels[2].address.
    int l = kq_stringarray_getstringindexcase(cls->labelnames, "main");
    EXPECT_GE(l, 0) << "label main";
    if (l < 0)
        return -1;
    return kq_zov_execute(cls, cls->labels[l].address, 0, 0.0f, nullptr);
}

kq_tzovvariable &kq_testscript::named(const std::string &name)
{
    // Variables are stored under their class: "count" in a class named "door" is looked up as
    // "door::count".
    const std::string full = std::string(cls != nullptr ? cls->name : "") + "::" + name;
    int v = kq_stringarray_getstringindexcase(ptr_tzovcontainer.variablenames, full.c_str());
    EXPECT_GE(v, 0) << full;
    static kq_tzovvariable none;
    if (v < 0) {
        // Failed lookups share this one blank, so it is cleared each time in case an earlier
        // caller wrote through the reference.
        none = {};
        return none;
    }
    return ptr_tzovcontainer.variables[v];
}

// A string variable is a cell of the class's own string table.
const char *kq_testscript::text(const std::string &name)
{
    int k = cls != nullptr ? kq_stringarray_getstringindexcase(cls->stringnames, name.c_str()) : -1;
    EXPECT_GE(k, 0) << name;
    // The table holds offsets, not pointers: an entry of 64 means the text starts 64 characters
    // into stringdata. The result points into the class, so it must not be used after this object
    // is gone.
    return k < 0 ? "" : cls->stringdata + cls->strings[k];
}

// The registers are the first globals: $dN, $fN and $aN at 3N, 3N+1, 3N+2.
kq_tzovvariable &kq_testscript::reg(int r, int type)
{
    // The type is 0 for $d, 1 for $f and 2 for $a, so reg(2, 1) reads variable 7, which is $f2.
    // The index is used as given, so r and type must name an existing register.
    return ptr_tzovcontainer.variables[3 * r + type];
}
