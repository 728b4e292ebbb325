// Build step: each module's script header, made from the module's binding
// table (one declareexternfunction line per row with the row's own words,
// output types included; its defines, handle types and class type), or,
// for a module that writes its header out, from those lines as written,
// precompiled by the engine's own compiler, put in a pack that stores them
// as they are (every "import all" reads them all, and unpacking them cost
// more than their bytes) and written out as a C++ source the build compiles in.
//
//   kq_makezovheader <output .cpp> [<help user type list .txt>]
//
// With the list, the help generator's packed user types go in too.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_actor_bind.h"
#include "kq_animatedsprite_bind.h"
#include "kq_array_bind.h"
#include "kq_automat_bind.h"
#include "kq_base_bind.h"
#include "kq_baseed_bind.h"
#include "kq_converter3d_bind.h"
#include "kq_grapheditor_bind.h"
#include "kq_groundgenerator_bind.h"
#include "kq_bvale_bind.h"
#include "kq_help_bind.h"
#include "kq_localizer_bind.h"
#include "kq_interface_bind.h"
#include "kq_menu_bind.h"
#include "kq_dialog_bind.h"
#include "kq_importer3d_bind.h"
#include "kq_bitmap_bind.h"
#include "kq_bindrow.h"
#include "kq_camera_bind.h"
#include "kq_crunch.h"
#include "kq_crunch_bind.h"
#include "kq_crypt_bind.h"
#include "kq_cursor_bind.h"
#include "kq_driver_bind.h"
#include "kq_dsp_bind.h"
#include "kq_eng3d_bind.h"
#include "kq_eventbox_bind.h"
#include "kq_fastcol3d_bind.h"
#include "kq_field_bind.h"
#include "kq_fifo_bind.h"
#include "kq_fog_bind.h"
#include "kq_font_bind.h"
#include "kq_geom_bind.h"
#include "kq_file.h"
#include "kq_file_bind.h"
#include "kq_filechunck_bind.h"
#include "kq_filevirtual_bind.h"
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
#include "kq_mem.h"
#include "kq_mem_bind.h"
#include "kq_megalib_bind.h"
#include "kq_memarray_bind.h"
#include "kq_memsecure_bind.h"
#include "kq_model_bind.h"
#include "kq_mouse_bind.h"
#include "kq_obj3d_bind.h"
#include "kq_octree_bind.h"
#include "kq_packfile.h"
#include "kq_packfile_bind.h"
#include "kq_particle_bind.h"
#include "kq_path_bind.h"
#include "kq_pathfind_bind.h"
#include "kq_physic_bind.h"
#include "kq_player_bind.h"
#include "kq_plugin_bind.h"
#include "kq_profile_bind.h"
#include "kq_render_bind.h"
#include "kq_scn3d_bind.h"
#include "kq_scratchbuffer.h"
#include "kq_scratchbuffer_bind.h"
#include "kq_screen_bind.h"
#include "kq_scrolltext_bind.h"
#include "kq_shadow3d_bind.h"
#include "kq_skin_bind.h"
#include "kq_sound_bind.h"
#include "kq_soundmixer_bind.h"
#include "kq_str_bind.h"
#include "kq_stream.h"
#include "kq_stream_bind.h"
#include "kq_stringarray_bind.h"
#include "kq_sys.h"
#include "kq_sys_bind.h"
#include "kq_texteditor.h"
#include "kq_thread_bind.h"
#include "kq_tolvenar_bind.h"
#include "kq_unicode_bind.h"
#include "kq_videostream_bind.h"
#include "kq_winbox_bind.h"
#include "kq_world3d_bind.h"
#include "kq_xarray_bind.h"
#include "kq_zov.h"
#include "kq_zov_bind.h"
#include "kq_zovcompile.h"
#include "kq_zovheader.h"

namespace {

// One row ties a module's name to the functions that supply its header text. headersource turns a
// row into script lines, packedheader into packed bytes, and main into a named array in the
// generated source. Rows are filled by position, so a module with a getheader but no constants has
// to put nullptr in between.
struct kq_tzovmodule {
    const char *name;       // "kq_str"
    // Has no effect on a module with a getheader, whose typedef and classtype lines come from the
    // header it returns.
    const char *handletype; // its handle type, null when it has none
    // Called only when getheader is null; the number of rows comes back through count.
    const kq_tzovbinding *(*getbinding)(int *count);
    // Used on both paths: the defines come first whether the declarations are written out or built
    // from the table.
    const kq_tbindconstant *(*getconstants)(int *count) = nullptr;
    // The header as written out: handle types, declarations and class in
    // place of the ones the table's words give.
    const kq_tbindheader *(*getheader)() = nullptr;
};

// Table order is the order of the arrays in the generated source. Each name becomes part of a C++
// identifier and of a pack entry name, so it has to be unique and made of identifier characters.
const kq_tzovmodule kq_zov_modules[] = {
    {"kq_str", nullptr, kq_str_getbinding},
    {"kq_unicode", nullptr, kq_unicode_getbinding},
    {"kq_dsp", nullptr, kq_dsp_getbinding},
    {"kq_mem", nullptr, kq_mem_getbinding},
    {"kq_lowmem", "kq_tlowmemheap", kq_lowmem_getbinding},
    {"kq_xarray", "kq_txarray", kq_xarray_getbinding},
    {"kq_array", nullptr, kq_array_getbinding},
    {"kq_list", "kq_tlist", kq_list_getbinding},
    {"kq_fifo", "kq_tfifo", kq_fifo_getbinding},
    {"kq_sys", nullptr, kq_sys_getbinding},
    {"kq_plugin", "kq_tplugincallback", kq_plugin_getbinding},
    {"kq_profile", nullptr, kq_profile_getbinding, nullptr, kq_profile_getheader},
    {"kq_thread", nullptr, kq_thread_getbinding},
    {"kq_field", "kq_tfield", kq_field_getbinding},
    {"kq_stream", "kq_tstream", kq_stream_getbinding},
    {"kq_stringarray", "kq_tstringarray", kq_stringarray_getbinding},
    {"kq_memarray", "kq_tmemarray", kq_memarray_getbinding},
    {"kq_memsecure", nullptr, kq_memsecure_getbinding},
    {"kq_scratchbuffer", nullptr, kq_scratchbuffer_getbinding},
    {"kq_driver", nullptr, kq_driver_getbinding},
    {"kq_keyboard", nullptr, kq_keyboard_getbinding, kq_keyboard_getconstants},
    {"kq_mouse", nullptr, kq_mouse_getbinding, kq_mouse_getconstants},
    {"kq_joystick", nullptr, kq_joystick_getbinding, kq_joystick_getconstants},
    {"kq_input", nullptr, kq_input_getbinding, kq_input_getconstants},
    {"kq_zov", nullptr, kq_zov_getbinding, kq_zov_getconstants, kq_zov_getheader},
    {"kq_sound", nullptr, kq_sound_getbinding, kq_sound_getconstants, kq_sound_getheader},
    {"kq_soundmixer", nullptr, kq_soundmixer_getbinding, kq_soundmixer_getconstants, kq_soundmixer_getheader},
    {"kq_videostream", nullptr, kq_videostream_getbinding, kq_videostream_getconstants, kq_videostream_getheader},
    {"kq_file", nullptr, kq_file_getbinding, kq_file_getconstants, kq_file_getheader},
    {"kq_filememory", nullptr, kq_filememory_getbinding, nullptr, kq_filememory_getheader},
    {"kq_filechunck", nullptr, kq_filechunck_getbinding, kq_filechunck_getconstants, kq_filechunck_getheader},
    {"kq_crypt", nullptr, kq_crypt_getbinding, kq_crypt_getconstants, kq_crypt_getheader},
    {"kq_crunch", nullptr, kq_crunch_getbinding, kq_crunch_getconstants, kq_crunch_getheader},
    {"kq_packfile", nullptr, kq_packfile_getbinding, nullptr, kq_packfile_getheader},
    {"kq_filevirtual", nullptr, kq_filevirtual_getbinding, nullptr, kq_filevirtual_getheader},
    {"kq_macroscript", nullptr, kq_macroscript_getbinding, nullptr, kq_macroscript_getheader},
    {"kq_math", nullptr, kq_math_getbinding, nullptr, kq_math_getheader},
    {"kq_bitmap", "kq_tbitmap", kq_bitmap_getbinding, nullptr, kq_bitmap_getheader},
    {"kq_screen", "kq_tscreen", kq_screen_getbinding, nullptr, kq_screen_getheader},
    {"kq_font", "kq_tfont", kq_font_getbinding, nullptr, kq_font_getheader},
    {"kq_megalib", nullptr, kq_megalib_getbinding, nullptr, kq_megalib_getheader},
    {"kq_animatedsprite", nullptr, kq_animatedsprite_getbinding, nullptr, kq_animatedsprite_getheader},
    {"kq_cursor", nullptr, kq_cursor_getbinding, nullptr, kq_cursor_getheader},
    {"kq_scrolltext", nullptr, kq_scrolltext_getbinding, nullptr, kq_scrolltext_getheader},
    {"kq_winbox", nullptr, kq_winbox_getbinding, nullptr, kq_winbox_getheader},
    {"kq_octree", nullptr, kq_octree_getbinding, kq_octree_getconstants, kq_octree_getheader},
    {"kq_fastcol3d", nullptr, kq_fastcol3d_getbinding, nullptr, kq_fastcol3d_getheader},
    {"kq_geom", nullptr, kq_geom_getbinding, nullptr, kq_geom_getheader},
    {"kq_obj3d", nullptr, kq_obj3d_getbinding, nullptr, kq_obj3d_getheader},
    {"kq_material3d", nullptr, kq_material3d_getbinding, kq_material3d_getconstants, kq_material3d_getheader},
    {"kq_skin", nullptr, kq_skin_getbinding, kq_skin_getconstants, kq_skin_getheader},
    {"kq_scn3d", nullptr, kq_scn3d_getbinding, kq_scn3d_getconstants, kq_scn3d_getheader},
    {"kq_eventbox", nullptr, kq_eventbox_getbinding, nullptr, kq_eventbox_getheader},
    {"kq_eng3d", nullptr, kq_eng3d_getbinding, nullptr, kq_eng3d_getheader},
    {"kq_render", nullptr, kq_render_getbinding, nullptr, kq_render_getheader},
    {"kq_base", nullptr, kq_base_getbinding, kq_base_getconstants, kq_base_getheader},
    {"kq_shadow3d", nullptr, kq_shadow3d_getbinding, nullptr, kq_shadow3d_getheader},
    {"kq_fog", nullptr, kq_fog_getbinding, nullptr, kq_fog_getheader},
    {"kq_world3d", nullptr, kq_world3d_getbinding, kq_world3d_getconstants, kq_world3d_getheader},
    {"kq_light", nullptr, kq_light_getbinding, kq_light_getconstants, kq_light_getheader},
    {"kq_model", nullptr, kq_model_getbinding, kq_model_getconstants, kq_model_getheader},
    {"kq_path", nullptr, kq_path_getbinding, nullptr, kq_path_getheader},
    {"kq_pathfind", nullptr, kq_pathfind_getbinding, nullptr, kq_pathfind_getheader},
    {"kq_actor", nullptr, kq_actor_getbinding, kq_actor_getconstants, kq_actor_getheader},
    {"kq_automat", nullptr, kq_automat_getbinding, kq_automat_getconstants, kq_automat_getheader},
    {"kq_liquid", nullptr, kq_liquid_getbinding, nullptr, kq_liquid_getheader},
    {"kq_particle", nullptr, kq_particle_getbinding, kq_particle_getconstants, kq_particle_getheader},
    {"kq_camera", nullptr, kq_camera_getbinding, kq_camera_getconstants, kq_camera_getheader},
    {"kq_weapon", nullptr, kq_weapon_getbinding, kq_weapon_getconstants, kq_weapon_getheader},
    {"kq_projectile", nullptr, kq_projectile_getbinding, nullptr, kq_projectile_getheader},
    {"kq_physic", nullptr, kq_physic_getbinding, kq_physic_getconstants, kq_physic_getheader},
    {"kq_player", nullptr, kq_player_getbinding, kq_player_getconstants, kq_player_getheader},
    {"kq_tolvenar", nullptr, kq_tolvenar_getbinding, nullptr, kq_tolvenar_getheader},
    {"kq_baseed", nullptr, kq_baseed_getbinding, kq_baseed_getconstants, kq_baseed_getheader},
    {"kq_grapheditor", nullptr, kq_grapheditor_getbinding, nullptr, kq_grapheditor_getheader},
    {"kq_help", nullptr, kq_help_getbinding, nullptr, kq_help_getheader},
    {"kq_bvale", nullptr, kq_bvale_getbinding, nullptr, kq_bvale_getheader},
    {"kq_groundgenerator", nullptr, kq_groundgenerator_getbinding, nullptr, kq_groundgenerator_getheader},
    {"kq_localizer", nullptr, kq_localizer_getbinding, nullptr, kq_localizer_getheader},
    {"kq_dialog", nullptr, kq_dialog_getbinding, nullptr, kq_dialog_getheader},
    {"kq_importer3d", nullptr, kq_importer3d_getbinding, nullptr, kq_importer3d_getheader},
    {"kq_converter3d", nullptr, kq_converter3d_getbinding, nullptr, kq_converter3d_getheader},
    {"kq_interface", nullptr, kq_interface_getbinding, nullptr, kq_interface_getheader},
    {"kq_menu", nullptr, kq_menu_getbinding, nullptr, kq_menu_getheader},
};

// The header source of a module, line by line: its defines, then, when it
// writes its header out, its types, declarations and class in that order
// (a parameter of a handle type needs the type declared before it).
std::vector<std::string> headersource(const kq_tzovmodule &m)
{
    std::vector<std::string> lines;
    int nbconstant = 0;
    // Without a getconstants the count stays 0, so the loop below never touches the null pointer.
    const kq_tbindconstant *constants = m.getconstants != nullptr ? m.getconstants(&nbconstant) : nullptr;
    for (int i = 0; i < nbconstant; i++) {
        const kq_tbindconstant &c = constants[i];
        // A constant with text is written with that text and its value is ignored; otherwise the
        // number is used. A constant A with null text and value 5 gives "define A,5".
        lines.push_back(std::string("define ") + c.name + "," +
                        (c.text != nullptr ? std::string(c.text) : std::to_string(c.value)));
    }
    if (m.getheader != nullptr) {
        // The result is dereferenced at once, so a getheader that is set has to return a real
        // header.
        const kq_tbindheader &h = *m.getheader();
        for (int i = 0; i < h.nbtype; i++)
            lines.push_back(std::string("typedef ") + h.types[i]);
        for (int i = 0; i < h.nbdeclaration; i++)
            lines.push_back(std::string("declareexternfunction ") + h.declarations[i]);
        // A header with no classname gets no classtype line, and its classtype field is then not
        // read.
        if (h.classname != nullptr)
            lines.push_back(std::string("classtype ") + h.classname + "," + h.classtype);
        // The binding table is not read on this path, so a change to its rows reaches this header
        // only if getheader gives it too.
        return lines;
    }
    // Both lines go before the declarations, which may use the type. For kq_list they are "typedef
    // kq_tlist" and "classtype kq_list,kq_tlist"; a module with no handle type gets neither.
    if (m.handletype != nullptr) {
        lines.push_back(std::string("typedef ") + m.handletype);
        lines.push_back(std::string("classtype ") + m.name + "," + m.handletype);
    }
    int n = 0;
    const kq_tzovbinding *table = m.getbinding(&n);
    for (int i = 0; i < n; i++) {
        const kq_tzovbinding &row = table[i];
        std::string line = "declareexternfunction ";
        // The first word of a row is the output type and the others are parameter types. A row
        // with no words is declared as returning int with no parameters.
        line += row.nbword > 0 ? row.words[0] : "int";
        line += std::string(",") + row.name;
        // Starts at 1 to pass over the output type, and k also numbers the parameters so that
        // their names differ. A row f with the words int, int, float becomes
        // "declareexternfunction int,f,int,p1,float,p2".
        for (int k = 1; k < row.nbword; k++)
            line += std::string(",") + row.words[k] + ",p" + std::to_string(k);
        lines.push_back(line);
    }
    return lines;
}

// The packed header of the lines, what it adds to each compile table added
// to sizes; empty when they do not compile.
std::vector<uint8_t> packedheader(const kq_tzovmodule &m, int64_t *sizes)
{
    // The lines go into a text document, the engine compiles it, and the result passes through two
    // memory files: one for the plain precompiled header, one for the pack made from it. The bytes
    // returned are a copy of the second.
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    for (const std::string &l : headersource(m))
        kq_winbox_texteditorinsertline(doc, l.c_str(), 0, -1, -1);
    // The result is kept instead of returning early on failure, because the cleanup further down
    // has to run in both cases.
    int ok = kq_zov_precompile(doc);
    kq_winbox_texteditorfree(doc);
    // The compiler's state is global and outlives this call, so its document pointer is cleared
    // once the document is freed; otherwise it could be left pointing at freed memory for the next
    // module.
    ptr_tzovcontainer.compile.document = nullptr;
    std::vector<uint8_t> out;
    // Both names are the same for every module, which works because the two memory files are
    // removed before the function returns.
    const std::string plain = "header.zph";
    const std::string packed = "header.zhz";
    // Both files are created before the outcome is known, so the two uninstall calls at the end
    // have something to remove on every path.
    kq_filememory_directcreate(plain.c_str());
    kq_filememory_directcreate(packed.c_str());
    // The save is tried only after a successful compile. It is given just a file name, so what it
    // writes comes from the compiler's global state, which must not be finished before this point.
    if (ok != 0 && kq_zov_saveprecompiledheader(plain.c_str()) != 0) {
        void *p = nullptr;
        int size = 0;
        kq_filememory_getbuffer(plain.c_str(), &p, &size);
        // This is the name of the entry inside the pack, not a file opened here; kq_str gives
        // "../data/kq_str.zph".
        const std::string entry = std::string("../data/") + m.name + ".zph";
        // Counts from the plain bytes, before packing, and adds to the totals the caller carries
        // from module to module. A zero result leaves out empty, which main reports as a header
        // that does not compile.
        if (kq_zov_countprecompiledheader(p, size, sizes) != 0) {
            kq_packfile_save(packed.c_str(), entry.c_str(), p, kq_crunch_typestore, size, "", 0);
            // p and size change meaning here: they described the plain header as input to the
            // pack, and from now on they describe the pack itself.
            kq_filememory_getbuffer(packed.c_str(), &p, &size);
            if (p != nullptr)
                out.assign(static_cast<uint8_t *>(p), static_cast<uint8_t *>(p) + size);
        }
    }
    // The buffers came from these memory files, so they are removed only after out has taken its
    // own copy.
    kq_filememory_uninstall(plain.c_str());
    kq_filememory_uninstall(packed.c_str());
    // Ends this module's compilation and releases what it leaves behind, on failure as well, so
    // that the next module starts afresh.
    kq_zov_free(kq_zov_finishprecompilation());
    return out;
}

// A byte array and its size as C++ definitions.
std::string bytesource(const std::string &name, const std::vector<uint8_t> &b)
{
    // A const at namespace scope is private to its source file in C++, so extern is needed for
    // other sources to link to the array.
    std::string source = "extern const uint8_t " + name + "[] = {";
    // Breaks the line before every 24th byte, starting with the first. The comma after the last
    // byte is allowed in an initializer list.
    for (size_t i = 0; i < b.size(); i++)
        source += (i % 24 == 0 ? "\n    " : " ") + std::to_string(b[i]) + ",";
    source += "\n};\n";
    // The suffix is added straight onto the array name, so kq_str_zhz is paired with
    // kq_str_zhzsize.
    source += "extern const int " + name + "size = " + std::to_string(b.size()) + ";\n";
    return source;
}

// The help generator's user type list as its pack: crunch level 6, not
// enciphered; empty when the file is missing or empty.
std::vector<uint8_t> usertypepack(const char *path)
{
    // Binary mode keeps the line endings as they are in the file. A file that cannot be opened
    // reads as having no characters, so it ends up in the same empty case as an empty one.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument stop the line from being parsed as a
    // function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> out;
    if (text.empty())
        return out;
    const char *packed = "usertype.pak";
    // The pack is built in a memory file and copied out, as in packedheader, so nothing is written
    // to disk here.
    kq_filememory_directcreate(packed);
    kq_packfile_save(packed, "tolvenar_usertype.txt", text.data(), 6, static_cast<int>(text.size()), "", 0);
    void *p = nullptr;
    int size = 0;
    kq_filememory_getbuffer(packed, &p, &size);
    if (p != nullptr)
        out.assign(static_cast<uint8_t *>(p), static_cast<uint8_t *>(p) + size);
    // Has to follow the copy into out, since p came from this memory file.
    kq_filememory_uninstall(packed);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // Wrong usage returns 2, which keeps it apart from the 1 returned when a header or the user
    // type list fails.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: kq_makezovheader <output .cpp> [<user type list .txt>]\n");
        return 2;
    }
    kq_sys_setdebugmode(0);
    // Set up before the first module is compiled and taken down at the end in the reverse order.
    kq_scratchbuffer_install();
    kq_stream_install();
    // The whole output is gathered in this string and written in one go at the end.
    std::string source = "// Generated by tools/kq_makezovheader: the modules' packed script headers.\n"
                         "#include <cstdint>\n";
    int status = 0;
    // Has to start at zero, since every module's counts are added to it and the totals are written
    // out after the loop.
    int64_t sizes[kq_zov_nbheadersize] = {};
    for (const kq_tzovmodule &m : kq_zov_modules) {
        std::vector<uint8_t> b = packedheader(m, sizes);
        if (b.empty()) {
            std::fprintf(stderr, "kq_makezovheader: the header of %s does not compile\n", m.name);
            status = 1;
            // A failing module is left out of the output and the loop goes on, so one run names
            // all the modules that fail.
            continue;
        }
        source += bytesource(std::string(m.name) + "_zhz", b);
    }
    // Without the list argument the kq_help_usertypepack array is not defined at all.
    if (argc == 3) {
        std::vector<uint8_t> b = usertypepack(argv[2]);
        if (b.empty()) {
            std::fprintf(stderr, "kq_makezovheader: %s cannot be read\n", argv[2]);
            status = 1;
        }
        source += bytesource("kq_help_usertypepack", b);
    }
    // An import of all the modules sizes the compile tables once from these.
    source += "extern \"C\" const int64_t kq_zov_importallsizes[] = {";
    // Totals over the modules that compiled, in table order of the sizes; 3 and 10 would be
    // written as "3,10,". The C linkage gives both symbols plain, unmangled names.
    for (int64_t v : sizes)
        source += std::to_string(v) + ",";
    source += "};\nextern \"C\" const int kq_zov_nbimportallsize = " + std::to_string(kq_zov_nbheadersize) + ";\n";
    kq_tzovcontainer &c = ptr_tzovcontainer;
    // These two buffers belong to the global container and are not released per module, so they
    // are freed here, after the last compile, and cleared so that no later code finds stale
    // pointers.
    kq_mem_dealloc(c.stack);
    kq_mem_dealloc(c.stackdata);
    c.stack = nullptr;
    c.stackdata = nullptr;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the uninstalls. It replaces any earlier output and is written even when status is 1, so a
    // caller has to go by the exit code.
    std::ofstream(argv[1], std::ios::binary | std::ios::trunc) << source;
    kq_stream_uninstall();
    kq_scratchbuffer_uninstall();
    return status;
}
