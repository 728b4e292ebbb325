// Every registered thunk of every module binding, called as a script would
// call it with null pointers and counts that reach through them: each call
// runs in a child process, so that a crash, a hang or a sanitizer report
// names its thunk and the sweep goes on.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kq_actor_bind.h"
#include "kq_animatedsprite_bind.h"
#include "kq_array_bind.h"
#include "kq_automat_bind.h"
#include "kq_base_bind.h"
#include "kq_baseed_bind.h"
#include "kq_dialog_bind.h"
#include "kq_grapheditor_bind.h"
#include "kq_localizer_bind.h"
#include "kq_importer3d_bind.h"
#include "kq_interface_bind.h"
#include "kq_menu_bind.h"
#include "kq_bindrow.h"
#include "kq_bitmap_bind.h"
#include "kq_cachedmem_bind.h"
#include "kq_camera_bind.h"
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
#include "kq_file_bind.h"
#include "kq_filechunck_bind.h"
#include "kq_filevirtual_bind.h"
#include "kq_fog_bind.h"
#include "kq_font_bind.h"
#include "kq_geom_bind.h"
#include "kq_hashtable_bind.h"
#include "kq_converter3d_bind.h"
#include "kq_bvale_bind.h"
#include "kq_groundgenerator_bind.h"
#include "kq_help_bind.h"
#include "kq_input_bind.h"
#include "kq_joystick_bind.h"
#include "kq_keyboard_bind.h"
#include "kq_light_bind.h"
#include "kq_liquid_bind.h"
#include "kq_list_bind.h"
#include "kq_lowmem.h"
#include "kq_lowmem_bind.h"
#include "kq_macroscript_bind.h"
#include "kq_material3d_bind.h"
#include "kq_math_bind.h"
#include "kq_megalib_bind.h"
#include "kq_mem_bind.h"
#include "kq_memarray_bind.h"
#include "kq_memsecure_bind.h"
#include "kq_model_bind.h"
#include "kq_mouse_bind.h"
#include "kq_network_bind.h"
#include "kq_obj3d_bind.h"
#include "kq_octree_bind.h"
#include "kq_packfile_bind.h"
#include "kq_particle_bind.h"
#include "kq_path_bind.h"
#include "kq_pathfind_bind.h"
#include "kq_physic_bind.h"
#include "kq_player_bind.h"
#include "kq_plugin.h"
#include "kq_plugin_bind.h"
#include "kq_profile_bind.h"
#include "kq_projectile_bind.h"
#include "kq_render_bind.h"
#include "kq_scn3d_bind.h"
#include "kq_scratchbuffer.h"
#include "kq_scratchbuffer_bind.h"
#include "kq_screen.h"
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
#include "kq_testhost.h"
#include "kq_testzov.h"
#include "kq_thread_bind.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar_bind.h"
#include "kq_treenode_bind.h"
#include "kq_unicode_bind.h"
#include "kq_videostream_bind.h"
#include "kq_virtualmem_bind.h"
#include "kq_weapon_bind.h"
#include "kq_winbox_bind.h"
#include "kq_world3d_bind.h"
#include "kq_xarray_bind.h"
#include "kq_zov.h"
#include "kq_zov_bind.h"

namespace {

// Every module with a binding table; those that write their header out
// give their parameters' names.
struct SweepModule {
    const char *name;
    const kq_tzovbinding *(*getbinding)(int *count);
    const kq_tbindheader *(*getheader)() = nullptr;
};

const SweepModule kSweepModules[] = {
    {"kq_actor", kq_actor_getbinding, kq_actor_getheader},
    {"kq_automat", kq_automat_getbinding, kq_automat_getheader},
    {"kq_animatedsprite", kq_animatedsprite_getbinding, kq_animatedsprite_getheader},
    {"kq_array", kq_array_getbinding},
    {"kq_base", kq_base_getbinding, kq_base_getheader},
    {"kq_baseed", kq_baseed_getbinding, kq_baseed_getheader},
    {"kq_grapheditor", kq_grapheditor_getbinding, kq_grapheditor_getheader},
    {"kq_help", kq_help_getbinding, kq_help_getheader},
    {"kq_bvale", kq_bvale_getbinding, kq_bvale_getheader},
    {"kq_groundgenerator", kq_groundgenerator_getbinding, kq_groundgenerator_getheader},
    {"kq_localizer", kq_localizer_getbinding, kq_localizer_getheader},
    {"kq_dialog", kq_dialog_getbinding, kq_dialog_getheader},
    {"kq_importer3d", kq_importer3d_getbinding, kq_importer3d_getheader},
    {"kq_converter3d", kq_converter3d_getbinding, kq_converter3d_getheader},
    {"kq_interface", kq_interface_getbinding, kq_interface_getheader},
    {"kq_menu", kq_menu_getbinding, kq_menu_getheader},
    {"kq_bitmap", kq_bitmap_getbinding, kq_bitmap_getheader},
    {"kq_cachedmem", kq_cachedmem_getbinding},
    {"kq_camera", kq_camera_getbinding, kq_camera_getheader},
    {"kq_crunch", kq_crunch_getbinding, kq_crunch_getheader},
    {"kq_crypt", kq_crypt_getbinding, kq_crypt_getheader},
    {"kq_cursor", kq_cursor_getbinding, kq_cursor_getheader},
    {"kq_driver", kq_driver_getbinding},
    {"kq_dsp", kq_dsp_getbinding},
    {"kq_eng3d", kq_eng3d_getbinding, kq_eng3d_getheader},
    {"kq_eventbox", kq_eventbox_getbinding, kq_eventbox_getheader},
    {"kq_field", kq_field_getbinding},
    {"kq_fastcol3d", kq_fastcol3d_getbinding, kq_fastcol3d_getheader},
    {"kq_fifo", kq_fifo_getbinding},
    {"kq_file", kq_file_getbinding, kq_file_getheader},
    {"kq_filememory", kq_filememory_getbinding, kq_filememory_getheader},
    {"kq_filechunck", kq_filechunck_getbinding, kq_filechunck_getheader},
    {"kq_filevirtual", kq_filevirtual_getbinding, kq_filevirtual_getheader},
    {"kq_fog", kq_fog_getbinding, kq_fog_getheader},
    {"kq_font", kq_font_getbinding, kq_font_getheader},
    {"kq_geom", kq_geom_getbinding, kq_geom_getheader},
    {"kq_hashtable", kq_hashtable_getbinding},
    {"kq_input", kq_input_getbinding},
    {"kq_joystick", kq_joystick_getbinding},
    {"kq_keyboard", kq_keyboard_getbinding},
    {"kq_light", kq_light_getbinding, kq_light_getheader},
    {"kq_liquid", kq_liquid_getbinding, kq_liquid_getheader},
    {"kq_list", kq_list_getbinding},
    {"kq_lowmem", kq_lowmem_getbinding},
    {"kq_macroscript", kq_macroscript_getbinding, kq_macroscript_getheader},
    {"kq_material3d", kq_material3d_getbinding, kq_material3d_getheader},
    {"kq_math", kq_math_getbinding, kq_math_getheader},
    {"kq_megalib", kq_megalib_getbinding, kq_megalib_getheader},
    {"kq_mem", kq_mem_getbinding},
    {"kq_memarray", kq_memarray_getbinding},
    {"kq_memsecure", kq_memsecure_getbinding},
    {"kq_model", kq_model_getbinding, kq_model_getheader},
    {"kq_mouse", kq_mouse_getbinding},
    {"kq_network", kq_network_getbinding},
    {"kq_obj3d", kq_obj3d_getbinding, kq_obj3d_getheader},
    {"kq_octree", kq_octree_getbinding, kq_octree_getheader},
    {"kq_packfile", kq_packfile_getbinding, kq_packfile_getheader},
    {"kq_particle", kq_particle_getbinding, kq_particle_getheader},
    {"kq_path", kq_path_getbinding, kq_path_getheader},
    {"kq_pathfind", kq_pathfind_getbinding, kq_pathfind_getheader},
    {"kq_physic", kq_physic_getbinding, kq_physic_getheader},
    {"kq_player", kq_player_getbinding, kq_player_getheader},
    {"kq_plugin", kq_plugin_getbinding},
    {"kq_profile", kq_profile_getbinding, kq_profile_getheader},
    {"kq_projectile", kq_projectile_getbinding, kq_projectile_getheader},
    {"kq_render", kq_render_getbinding, kq_render_getheader},
    {"kq_scn3d", kq_scn3d_getbinding, kq_scn3d_getheader},
    {"kq_scratchbuffer", kq_scratchbuffer_getbinding},
    {"kq_screen", kq_screen_getbinding, kq_screen_getheader},
    {"kq_scrolltext", kq_scrolltext_getbinding, kq_scrolltext_getheader},
    {"kq_shadow3d", kq_shadow3d_getbinding, kq_shadow3d_getheader},
    {"kq_skin", kq_skin_getbinding, kq_skin_getheader},
    {"kq_sound", kq_sound_getbinding, kq_sound_getheader},
    {"kq_soundmixer", kq_soundmixer_getbinding, kq_soundmixer_getheader},
    {"kq_str", kq_str_getbinding},
    {"kq_stream", kq_stream_getbinding},
    {"kq_stringarray", kq_stringarray_getbinding},
    {"kq_sys", kq_sys_getbinding},
    {"kq_thread", kq_thread_getbinding},
    {"kq_tolvenar", kq_tolvenar_getbinding, kq_tolvenar_getheader},
    {"kq_treenode", kq_treenode_getbinding},
    {"kq_unicode", kq_unicode_getbinding},
    {"kq_videostream", kq_videostream_getbinding, kq_videostream_getheader},
    {"kq_virtualmem", kq_virtualmem_getbinding},
    {"kq_weapon", kq_weapon_getbinding, kq_weapon_getheader},
    {"kq_winbox", kq_winbox_getbinding, kq_winbox_getheader},
    {"kq_world3d", kq_world3d_getbinding, kq_world3d_getheader},
    {"kq_xarray", kq_xarray_getbinding},
    {"kq_zov", kq_zov_getbinding, kq_zov_getheader},
};

// Thunks left out, each for its reason. Everything else is called.
const std::map<std::string, const char *> kSweepSkipped = {
    // Waits for a button press of the person at the machine.
    {"kq_mouse_display", "waits for a click"},
    // Modal windows of the toolkit: each runs until the person closes it.
    {"kq_winbox_texteditor", "the modal text editor"},
    {"kq_winbox_field", "the modal field window"},
    {"kq_winbox_modify", "the modal value dialog"},
    {"kq_winbox_idmodify", "the modal value dialog"},
    {"kq_winbox_memoryedit", "the modal memory editor"},
    {"kq_winbox_screenselect", "waits for a rectangle drawn with the mouse"},
    {"kq_winbox_selectcolor", "the modal colour picker"},
    {"kq_winbox_system", "the modal system window"},
    {"kq_winbox_windoweditor", "the modal window editor"},
    {"kq_sound_editor", "the modal sound editor"},
    {"kq_sound_editorload", "the modal sound editor"},
    {"kq_baseed_selectnamedrender", "the modal selector"},
    {"kq_baseed_selectshortnamedrender", "the modal selector"},
    {"kq_baseed_newbasic", "the modal property window"},
    {"kq_baseed_projectselectworkingdirectory", "the modal file selector"},
    {"kq_baseed_projecteditfield", "the modal field window"},
    {"kq_baseed_saveasprojectfile", "the modal file selector"},
    {"kq_baseed_saveprojectfile", "the modal file selector of a project without a file"},
    {"kq_baseed_loadprojectfile", "the modal file selector"},
    {"kq_baseed_loadbase", "the modal file selector of an empty name"},
    {"kq_baseed_safeloadbase", "the modal file selector of an empty name"},
    {"kq_grapheditor_editorload", "the modal file selector"},
    {"kq_grapheditor_launch", "the modal graph editor"},
    {"kq_grapheditor_editorsave", "the modal file selector of a graph without a file"},
    {"kq_grapheditor_editorsaveas", "the modal file selector"},
    {"kq_grapheditor_editorsaveascompressed", "the modal file selector"},
    // The application's own runs: the whole engine up or down, the IDE, the
    // interactive console on standard input and its modal dialogs.
    {"kq_tolvenar_install", "brings the whole engine up"},
    {"kq_tolvenar_uninstall", "takes the whole engine down"},
    {"kq_tolvenar_main", "the IDE until the person quits"},
    {"kq_tolvenar_manage", "an IDE frame: presents and waits on the frame's input"},
    {"kq_tolvenar_maininstall", "the IDE start, the console on standard input"},
    {"kq_tolvenar_terminalcommand", "the console on standard input"},
    {"kq_tolvenar_option", "the modal options dialog"},
    {"kq_tolvenar_pluginload", "the modal file selector"},
    {"kq_tolvenar_loadzov", "the modal file selector"},
    {"kq_tolvenar_runzov", "the modal file selector"},
    {"kq_tolvenar_browsehelp", "the modal help browser"},
    {"kq_tolvenar_executablecompiler", "the modal executable compiler window"},
    {"kq_tolvenar_cryptfile", "the modal crypt tool window"},
    {"kq_tolvenar_packfile", "the modal file selector"},
    {"kq_tolvenar_benchmark", "the modal request, then minutes of measuring"},
    {"kq_baseed_loadhelpermodel", "the modal file selector"},
    {"kq_bvale_main", "the paint tool until the person quits"},
    {"kq_bvale_load", "the modal file selector"},
    {"kq_bvale_viewpict", "the modal media viewer"},
    {"kq_bvale_createvideo", "the modal video maker"},
    {"kq_bvale_printvideoinfo", "the modal file selector"},
    {"kq_groundgenerator_launch", "the generator window until the person closes it"},
};

// Thunks that grant the size they are asked for: a block of 512 MiB, or a
// window of 1000 x 1000 characters (a picture of 4000 x 6000 pixels), is no
// fault, but under the sanitizers it takes many seconds. Their sizes stop
// at the count given (-1 is still tried).
const std::map<std::string, int> kSweepGranted = {
    {"kq_driver_memalloc", 1000},        {"kq_driver_memrealloc", 1000},     {"kq_lowmem_alloc", 1000},
    {"kq_lowmem_allocalign", 1000},      {"kq_lowmem_clearalloc", 1000},     {"kq_lowmem_clearallocalign", 1000},
    {"kq_lowmem_copyalloc", 1000},       {"kq_lowmem_realloc", 1000},        {"kq_mem_alloc", 1000},
    {"kq_mem_clearalloc", 1000},         {"kq_mem_realloc", 1000},           {"kq_scratchbuffer_alloc", 1000},
    {"kq_scratchbuffer_clearalloc", 1000}, {"kq_winbox_texteditorcreate", 16}, {"kq_winbox_windowcreatebitmap", 16},
    // Face pools of up to 2 GiB.
    {"kq_eng3d_install", 1000},
};

// One parameter as the thunk fetches it: 'i' int, 'f' float, 'l' long,
// 'p' any pointer or text (always null here); count marks a count or size.
struct SweepParam {
    char kind;
    bool count;
};

struct SweepThunk {
    std::string name;
    int result;
    kq_tpluginfunction function;
    std::vector<SweepParam> params;
};

// A parameter name that says how many or how large.
bool kq_sweep_iscountname(std::string n)
{
    for (char &c : n)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char *const parts[] = {"size", "count", "len", "width", "height", "nb"};
    for (const char *p : parts)
        if (n.find(p) != std::string::npos)
            return true;
    static const char *const whole[] = {"n", "columns", "rows", "bytes", "srcw", "max", "limit", "cellwidth",
                                        "cellheight"};
    for (const char *w : whole)
        if (n == w)
            return true;
    return false;
}

std::vector<std::string> kq_sweep_split(const std::string &line)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        out.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return out;
        start = comma + 1;
    }
}

char kq_sweep_kind(const std::string &word)
{
    if (word == "int" || word == "rint")
        return 'i';
    if (word == "float" || word == "rfloat")
        return 'f';
    if (word == "long" || word == "rlong")
        return 'l';
    return 'p';
}

// The table's rows with their parameters: the kinds from the row's words
// (what the thunk fetches), the names from the written-out header; without
// names every integer may be a count.
std::vector<SweepThunk> kq_sweep_thunks()
{
    std::vector<SweepThunk> out;
    for (const SweepModule &m : kSweepModules) {
        std::map<std::string, std::vector<std::string>> names;
        if (m.getheader != nullptr) {
            const kq_tbindheader *h = m.getheader();
            for (int i = 0; i < h->nbdeclaration; i++) {
                std::vector<std::string> f = kq_sweep_split(h->declarations[i]);
                if (f.size() < 2)
                    continue;
                std::vector<std::string> &n = names[f[1]];
                for (size_t k = 3; k < f.size(); k += 2)
                    n.push_back(f[k]);
            }
        }
        int count = 0;
        const kq_tzovbinding *table = m.getbinding(&count);
        for (int i = 0; i < count; i++) {
            SweepThunk t{table[i].name, table[i].result, table[i].function, {}};
            auto named = names.find(t.name);
            for (int k = 1; k < table[i].nbword; k++) {
                char kind = kq_sweep_kind(table[i].words[k]);
                bool number = kind == 'i' || kind == 'l';
                bool count = number;
                if (named != names.end())
                    count = number && static_cast<size_t>(k - 1) < named->second.size() &&
                            kq_sweep_iscountname(named->second[k - 1]);
                t.params.push_back({kind, count});
            }
            out.push_back(t);
        }
    }
    return out;
}

// The counts of the sweep; the last three only where the argument is a
// count or size (elsewhere 1 then).
constexpr int kSweepCounts[] = {1, 16, 1000, -1, 0x7fffffff, 0x20000001};
constexpr int kSweepNbround = static_cast<int>(sizeof kSweepCounts / sizeof kSweepCounts[0]);
constexpr int kSweepFirstcountonly = 3;

// The slot values of round r, as long words: equal rounds are called once.
std::vector<long> kq_sweep_slots(const SweepThunk &t, int r)
{
    std::vector<long> slots;
    int v = kSweepCounts[r];
    for (const SweepParam &p : t.params) {
        int value = r < kSweepFirstcountonly || p.count ? v : 1;
        switch (p.kind) {
        case 'i':
            slots.push_back(static_cast<uint32_t>(value));
            break;
        case 'l':
            slots.push_back(value);
            break;
        case 'f': {
            float x = r < kSweepFirstcountonly ? static_cast<float>(v) : 1.0f;
            uint32_t bits = 0;
            std::memcpy(&bits, &x, sizeof bits);
            slots.push_back(bits);
            break;
        }
        default:
            slots.push_back(0);
        }
    }
    return slots;
}

std::string kq_sweep_describe(const SweepThunk &t, int r)
{
    std::string s = t.name + "(";
    std::vector<long> slots = kq_sweep_slots(t, r);
    for (size_t k = 0; k < t.params.size(); k++) {
        if (k > 0)
            s += ", ";
        const SweepParam &p = t.params[k];
        if (p.kind == 'p')
            s += "null";
        else if (p.kind == 'f')
            s += r < kSweepFirstcountonly ? std::to_string(kSweepCounts[r]) + ".0" : "1.0";
        else if (p.kind == 'i')
            s += std::to_string(static_cast<int>(slots[k]));
        else
            s += std::to_string(slots[k]);
    }
    return s + ")";
}

// The call inside the child: the slots, then the thunk in plugin-argument
// mode, as a plugin or the import's registration would run it.
void kq_sweep_call(const SweepThunk &t, int r)
{
    for (int k = 0; k < kq_plugin_nbparameter; k++)
        kq_plugin_callbacksetlongparameter(k, 0);
    std::vector<long> slots = kq_sweep_slots(t, r);
    for (size_t k = 0; k < slots.size() && k < static_cast<size_t>(kq_plugin_nbparameter); k++) {
        if (t.params[k].kind == 'i' || t.params[k].kind == 'f')
            kq_plugin_callbacksetintparameter(static_cast<int>(k), static_cast<int>(slots[k]));
        else
            kq_plugin_callbacksetlongparameter(static_cast<int>(k), slots[k]);
    }
    kq_zov_pluginargumentbegin();
    switch (t.result) {
    case kq_zov_resultfloat:
        reinterpret_cast<kq_tzovfloatfunction>(t.function)();
        break;
    case kq_zov_resultlong:
        reinterpret_cast<kq_tzovlongfunction>(t.function)();
        break;
    case kq_zov_resultvoid:
        reinterpret_cast<kq_tzovvoidfunction>(t.function)();
        break;
    default:
        reinterpret_cast<kq_tzovintfunction>(t.function)();
    }
    kq_zov_pluginargumentend();
}

// The distinct rounds of a thunk.
std::vector<int> kq_sweep_rounds(const SweepThunk &t)
{
    std::vector<int> rounds;
    std::set<std::vector<long>> seen;
    auto granted = kSweepGranted.find(t.name);
    for (int r = 0; r < kSweepNbround; r++)
        if ((granted == kSweepGranted.end() || kSweepCounts[r] <= granted->second) &&
            seen.insert(kq_sweep_slots(t, r)).second)
            rounds.push_back(r);
    return rounds;
}

// One call: a thunk and a round.
struct SweepCall {
    size_t thunk;
    int round;
};

// A child runs a few calls, announcing each on a pipe before it; a fault
// ends it, the call is tried again alone in a fresh child (what an earlier
// call of the batch left behind is not its fault), and another child goes
// on after it.
struct SweepChild {
    pid_t pid = -1;
    std::vector<SweepCall> calls;
    bool alone = false;
    size_t next = 0;       // calls announced so far
    int announce = -1;     // read end of the pipe
    FILE *err = nullptr;   // its standard error
    long errsize = 0;      // its size at the latest announcement
    double cpu = 0;        // its processor time at the latest announcement
    std::chrono::steady_clock::time_point since;
    std::chrono::steady_clock::time_point born;
    bool killed = false;
};

// Calls that change what the process has installed run alone, so that they
// hide nothing from the calls after them.
bool kq_sweep_runsalone(const std::string &name)
{
    static const char *const words[] = {"install", "reset", "init", "purgeall", "releaseall", "_start", "_stop",
                                        "_exit", "setdebugmode", "setcurrent", "deleteall", "setprimaryheap"};
    for (const char *w : words)
        if (name.find(w) != std::string::npos)
            return true;
    return false;
}
constexpr size_t kSweepBatch = 64;
// What a child prints before each call on its standard error.
constexpr char kSweepMark[] = "\n--- sweep call ---\n";

// A call hangs once it has worked three seconds of processor time (a loaded
// machine stretches the wall clock, not the work; but a child's copy-on-write
// faults cost system time that grows with the load: under eight parallel
// tests kq_driver_soundinit once took more than a second), or waited ten
// seconds.
constexpr double kSweepHang = 3.0;
constexpr auto kSweepWait = std::chrono::seconds(10);

// The processor time of a child so far, in seconds.
double kq_sweep_cputime(pid_t pid)
{
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        return 0;
    char buffer[1024] = {};
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    // Fields 14 and 15 (user, system) follow the name in parentheses.
    const char *p = std::strrchr(buffer, ')');
    if (p == nullptr)
        return 0;
    unsigned long utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return 0;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
// A report under way is let finish (symbolising takes its time).
constexpr auto kSweepReportgrace = std::chrono::seconds(30);

std::string kq_sweep_readall(FILE *f)
{
    std::string s;
    std::fflush(f);
    int fd = fileno(f);
    lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        s.append(buffer, static_cast<size_t>(n));
    return s;
}

// The line of a sanitizer report that names the fault, empty for none.
std::string kq_sweep_report(const std::string &err)
{
    size_t at = err.find("SUMMARY: ");
    if (at == std::string::npos) {
        at = err.find("runtime error:");
        if (at == std::string::npos)
            at = err.find("Sanitizer");
        if (at == std::string::npos)
            return "";
        size_t begin = err.rfind('\n', at);
        at = begin == std::string::npos ? 0 : begin + 1;
    }
    return err.substr(at, err.find('\n', at) - at);
}

// Which thunks the run takes: all but the skipped ones (KQ_SWEEP_ONLY
// narrows it to names holding that text, to look at one by hand).
bool kq_sweep_taken(const SweepThunk &t)
{
    const char *only = std::getenv("KQ_SWEEP_ONLY");
    return kSweepSkipped.count(t.name) == 0 && (only == nullptr || t.name.find(only) != std::string::npos);
}

// The sweep, run in a directory of its own (what the calls write lands
// there) under the scripted host with an audio device that only takes the
// reader; each test brings the engine state the calls start from.
class kq_bindsweepbase : public ::testing::Test {
protected:
    kq_ttestcapture capture;
    std::filesystem::path here;
    kq_testhost *host = nullptr;

    void SetUp() override
    {
        here = std::filesystem::current_path();
        std::filesystem::path dir = std::filesystem::path(std::getenv("TMPDIR")) / "sweep";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        host = new kq_testhost(capture, 1 << 30);
        kq_tdriverhooks hooks = *kq_driver_gethooks();
        hooks.audioopen = [](void *, int, int, kq_tdriveraudioreader) { return 0; };
        hooks.audiolock = [](void *, int) {};
        hooks.audioclose = [](void *) {};
        kq_driver_sethooks(&hooks);
    }
    void TearDown() override
    {
        delete host;
        std::filesystem::current_path(here);
    }

    // Calls every thunk; the test fails listing each fault.
    void run();

    std::vector<SweepThunk> thunks;
    double forktime = 0;
    int children = 0;
    std::map<std::string, std::vector<std::string>> failures; // by thunk

    // The thunks of one worker's share, a few children at a time.
    void sweep(unsigned worker, unsigned nbworker)
    {
        constexpr size_t parallel = 2;
        std::vector<SweepChild> running;
        auto reap = [&](bool all) {
            while (!running.empty() && (all || running.size() >= parallel)) {
                bool any = false;
                for (size_t i = 0; i < running.size();) {
                    SweepChild c = running[i];
                    running.erase(running.begin() + static_cast<long>(i));
                    if (poll(running, c)) {
                        any = true;
                    } else {
                        running.insert(running.begin() + static_cast<long>(i), c);
                        i++;
                    }
                }
                if (!any)
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        };
        std::vector<SweepCall> batch;
        auto flush = [&](bool alone) {
            if (batch.empty())
                return;
            reap(false);
            start(running, batch, alone);
            batch.clear();
        };
        for (size_t i = worker; i < thunks.size(); i += nbworker) {
            if (!kq_sweep_taken(thunks[i]))
                continue;
            bool alone = kq_sweep_runsalone(thunks[i].name);
            if (alone)
                flush(false);
            for (int r : kq_sweep_rounds(thunks[i])) {
                batch.push_back({i, r});
                if (alone)
                    flush(true);
            }
            if (batch.size() >= kSweepBatch)
                flush(false);
        }
        flush(false);
        reap(true);
    }

    void start(std::vector<SweepChild> &running, std::vector<SweepCall> calls, bool alone)
    {
        SweepChild c;
        c.calls = std::move(calls);
        c.alone = alone || c.calls.size() == 1;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        c.err = std::tmpfile();
        ASSERT_NE(c.err, nullptr);
        std::fflush(stdout);
        std::fflush(stderr);
        auto t0 = std::chrono::steady_clock::now();
        c.pid = fork();
        if (c.pid != 0) {
            forktime += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            children++;
        }
        ASSERT_GE(c.pid, 0);
        if (c.pid == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(fileno(c.err), 2);
            for (const SweepCall &call : c.calls) {
                char r = 0;
                if (write(fds[1], &r, 1) != 1 || write(2, kSweepMark, sizeof kSweepMark - 1) < 0)
                    _exit(3);
                kq_sweep_call(thunks[call.thunk], call.round);
            }
            // No leak check: what the calls made is the child's to drop.
            _exit(0);
        }
        close(fds[1]);
        c.announce = fds[0];
        fcntl(c.announce, F_SETFL, O_NONBLOCK);
        c.since = std::chrono::steady_clock::now();
        c.born = c.since;
        running.push_back(c);
    }

    static long errsize(FILE *f)
    {
        struct stat st{};
        return fstat(fileno(f), &st) == 0 ? static_cast<long>(st.st_size) : 0;
    }

    // Reads the announcements; a hung call is ended. True once the child
    // has been reaped (then its fault, if any, is dealt with).
    bool poll(std::vector<SweepChild> &running, SweepChild &c)
    {
        char buffer[64];
        ssize_t n;
        while ((n = read(c.announce, buffer, sizeof buffer)) > 0) {
            c.next += static_cast<size_t>(n);
            c.since = std::chrono::steady_clock::now();
            c.errsize = errsize(c.err);
            c.cpu = kq_sweep_cputime(c.pid);
        }
        int status = 0;
        pid_t done = waitpid(c.pid, &status, WNOHANG);
        if (done == 0) {
            auto waited = std::chrono::steady_clock::now() - c.since;
            bool reporting = errsize(c.err) > c.errsize;
            bool hung = waited > kSweepWait ||
                        (waited > std::chrono::seconds(1) && kq_sweep_cputime(c.pid) - c.cpu > kSweepHang);
            if (hung && (!reporting || waited > kSweepReportgrace)) {
                kill(c.pid, SIGKILL);
                c.killed = true;
                waitpid(c.pid, &status, 0);
            } else {
                return false;
            }
        }
        while ((n = read(c.announce, buffer, sizeof buffer)) > 0)
            c.next += static_cast<size_t>(n);
        close(c.announce);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.born).count();
        if (took > 2 && std::getenv("KQ_SWEEP_STATS") != nullptr)
            std::printf("%.1f s: %zu calls from %s\n", took, c.calls.size(), thunks[c.calls[0].thunk].name.c_str());
        std::string err = kq_sweep_readall(c.err);
        std::fclose(c.err);
        // Only what the last call printed.
        size_t mark = err.rfind(kSweepMark);
        std::string report = kq_sweep_report(mark == std::string::npos ? err : err.substr(mark));
        bool clean = !c.killed && WIFEXITED(status) && WEXITSTATUS(status) == 0 && report.empty();
        if (clean || c.next == 0)
            return true;
        size_t k = c.next - 1;
        if (!c.alone) {
            start(running, {c.calls[k]}, true);
        } else {
            const SweepThunk &t = thunks[c.calls[k].thunk];
            std::string what;
            if (!report.empty())
                what = report;
            else if (c.killed)
                what = "hung past three seconds of work";
            else if (WIFSIGNALED(status))
                what = std::string("died of signal ") + std::to_string(WTERMSIG(status));
            else
                what = "ended the process with status " + std::to_string(WEXITSTATUS(status));
            failures[t.name].push_back(kq_sweep_describe(t, c.calls[k].round) + ": " + what);
        }
        if (k + 1 < c.calls.size())
            start(running, std::vector<SweepCall>(c.calls.begin() + static_cast<long>(k) + 1, c.calls.end()),
                  false);
        return true;
    }
};

void kq_bindsweepbase::run()
{
    thunks = kq_sweep_thunks();
    std::set<std::string> names;
    int calls = 0;
    for (const SweepThunk &t : thunks) {
        names.insert(t.name);
        if (kq_sweep_taken(t))
            calls += static_cast<int>(kq_sweep_rounds(t).size());
    }
    for (const auto &skipped : kSweepSkipped)
        EXPECT_EQ(names.count(skipped.first), 1u) << "skipped but not registered: " << skipped.first;
    for (const auto &granted : kSweepGranted)
        EXPECT_EQ(names.count(granted.first), 1u) << "granted but not registered: " << granted.first;
    // Forking a sanitizer process takes its time: several workers fork the
    // calls' children side by side, each its share of the thunks.
    const unsigned nbworker = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::pair<pid_t, FILE *>> workers;
    std::fflush(stdout);
    std::fflush(stderr);
    for (unsigned w = 0; w < nbworker; w++) {
        FILE *out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            sweep(w, nbworker);
            std::string text;
            for (const auto &f : failures)
                for (const std::string &line : f.second)
                    text += f.first + "\t" + line + "\n";
            if (std::getenv("KQ_SWEEP_STATS") != nullptr)
                std::printf("worker %u: %d children, fork %.1f s\n", w, children, forktime);
            std::fflush(stdout);
            bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
            _exit(written ? 0 : 4);
        }
        workers.push_back({pid, out});
    }
    for (auto &w : workers) {
        int status = 0;
        waitpid(w.first, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a sweep worker failed";
        std::string text = kq_sweep_readall(w.second);
        std::fclose(w.second);
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            std::string line = text.substr(at, end - at);
            size_t tab = line.find('\t');
            failures[line.substr(0, tab)].push_back(line.substr(tab + 1));
            at = end + 1;
        }
    }
    EXPECT_GT(thunks.size(), 2000u);
    EXPECT_GT(calls, 5000);
    std::string list;
    for (const auto &f : failures)
        for (const std::string &line : f.second)
            list += "  " + line + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " thunks failed:\n" << list;
}

// The calls start from the heap, the plugin registry, scratch buffers and
// streams, and nothing else installed.
class kq_bindsweep : public kq_bindsweepbase {
protected:
    void SetUp() override
    {
        kq_bindsweepbase::SetUp();
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_lowmem_init(4u << 20);
        kq_plugin_install();
        kq_scratchbuffer_install();
        kq_stream_install();
        kq_zov_setdebugstate(0);
    }
    void TearDown() override
    {
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_plugin_uninstall();
        kq_zov_setdebugstate(0);
        kq_lowmem_reset();
        kq_bindsweepbase::TearDown();
    }
};

TEST_F(kq_bindsweep, no_thunk_crashes_hangs_or_leaves_a_report_on_null_pointers_and_counts)
{
    run();
}

// The calls start from the engine as a console run of the program has it:
// screen, toolkit, fonts, files, mixer and the interpreter installed.
class kq_bindsweepengine : public kq_bindsweepbase {};

TEST_F(kq_bindsweepengine, no_thunk_crashes_hangs_or_leaves_a_report_with_the_engine_started)
{
    kq_driver_setexternplugin(kq_driver_start("console", 4 << 20, nullptr));
    ASSERT_EQ(kq_tolvenar_install(0), 1);
    kq_zov_setdebugstate(0);
    run();
    kq_tolvenar_uninstall();
    kq_driver_stop(kq_driver_getexternplugin());
    ptr_tscreenbase = kq_tscreenbase{};
}

} // namespace
