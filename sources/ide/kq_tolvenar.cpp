// Application start-up and shut-down.
#include "kq_tolvenar.h"

#include <cstring>

#include "kq_actor_bind.h"
#include "kq_animatedsprite_bind.h"
#include "kq_array_bind.h"
#include "kq_automat_bind.h"
#include "kq_base_bind.h"
#include "kq_bitmap.h"
#include "kq_bitmap_bind.h"
#include "kq_cachedmem_bind.h"
#include "kq_camera_bind.h"
#include "kq_crunch_bind.h"
#include "kq_crypt_bind.h"
#include "kq_cursor_bind.h"
#include "kq_driver.h"
#include "kq_driver_bind.h"
#include "kq_dsp_bind.h"
#include "kq_eng3d_bind.h"
#include "kq_eventbox_bind.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_fastcol3d_bind.h"
#include "kq_field_bind.h"
#include "kq_fifo_bind.h"
#include "kq_file.h"
#include "kq_file_bind.h"
#include "kq_filechunck_bind.h"
#include "kq_filevirtual.h"
#include "kq_filevirtual_bind.h"
#include "kq_font.h"
#include "kq_fog_bind.h"
#include "kq_font_bind.h"
#include "kq_geom_bind.h"
#include "kq_hashtable_bind.h"
#include "kq_input_bind.h"
#include "kq_joystick_bind.h"
#include "kq_keyboard_bind.h"
#include "kq_light_bind.h"
#include "kq_liquid_bind.h"
#include "kq_list_bind.h"
#include "kq_lowmem_bind.h"
#include "kq_macroscript_bind.h"
#include "kq_material3d_bind.h"
#include "kq_math_bind.h"
#include "kq_megalib.h"
#include "kq_mem_bind.h"
#include "kq_memarray_bind.h"
#include "kq_memsecure_bind.h"
#include "kq_model_bind.h"
#include "kq_mouse.h"
#include "kq_packfile.h"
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
#include "kq_profile.h"
#include "kq_profile_bind.h"
#include "kq_projectile_bind.h"
#include "kq_render_bind.h"
#include "kq_scn3d_bind.h"
#include "kq_scratchbuffer.h"
#include "kq_scratchbuffer_bind.h"
#include "kq_scrolltext_bind.h"
#include "kq_shadow3d_bind.h"
#include "kq_screen.h"
#include "kq_screen_bind.h"
#include "kq_skin_bind.h"
#include "kq_sound_bind.h"
#include "kq_sound.h"
#include "kq_soundmixer.h"
#include "kq_soundmixer_bind.h"
#include "kq_str.h"
#include "kq_str_bind.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_tolvenar_bind.h"
#include "kq_stream.h"
#include "kq_stream_bind.h"
#include "kq_stringarray_bind.h"
#include "kq_sys.h"
#include "kq_sys_bind.h"
#include "kq_tolvenar_local.h"
#include "kq_treenode_bind.h"
#include "kq_unicode_bind.h"
#include "kq_videostream_bind.h"
#include "kq_virtualmem_bind.h"
#include "kq_weapon_bind.h"
#include "kq_winbox_bind.h"
#include "kq_winbox.h"
#include "kq_winboxfield.h"
#include "kq_winboxmenu.h"
#include "kq_winboxprint.h"
#include "kq_world3d_bind.h"
#include "kq_xarray_bind.h"
#include "kq_zov.h"
#include "kq_zov_bind.h"
#include "kq_zovcall.h"
#include "kq_zovcompile.h"
#include "kq_zovexec.h"
#include "kq_zovheader.h"
#include "kq_zovline.h"

kq_ttolvenar ptr_ttolvenar;

namespace {

constexpr int kq_tolvenar_bannercolor = 15;
constexpr int kq_tolvenar_consolewidth = 640;
constexpr int kq_tolvenar_consoleheight = 480;
constexpr int kq_tolvenar_consolebits = 16;

// Outlives the IDE record, which install clears.
char kq_tolvenar_packagepassword[64] = {};

const char *const kq_tolvenar_packagenames[] = {nullptr, kq_tolvenar_packagecipher, kq_tolvenar_packageplain};

// The first source that mounts is the game's; the executable, which always
// exists, is tried by its own trailing offset.
void kq_tolvenar_mountpackage(char *executable)
{
    const char *password = kq_tolvenar_getpackagepassword();
    if (kq_driver_getexecutablefilename(executable) >= 0 && executable[0] != 0 &&
        kq_filevirtual_insert(executable, -1, password, kq_tolvenar_packagecrypttype) != nullptr)
        return;
    if (kq_file_getsize(kq_tolvenar_packagecipher) > 0 &&
        kq_filevirtual_insert(kq_tolvenar_packagecipher, 0, password, kq_tolvenar_packagecrypttype) != nullptr)
        return;
    if (kq_file_getsize(kq_tolvenar_packageplain) > 0)
        kq_filevirtual_insert(kq_tolvenar_packageplain, 0, "", 0);
}

void kq_tolvenar_unmountpackage(const char *executable)
{
    for (const char *name : kq_tolvenar_packagenames) {
        if (name == nullptr)
            name = executable;
        if (name[0] == 0)
            continue;
        kq_tfilevirtual *image = kq_filevirtual_getnamedfilevirtual(name);
        if (image != nullptr)
            kq_filevirtual_delete(image);
    }
}

// The first of base's extensions that compiles, else null (a script with
// errors counts as missing).
kq_tzov *kq_tolvenar_compilestart(const char *base)
{
    for (const char *ext : kq_tolvenar_scriptorder) {
        char name[kq_str_size];
        kq_str_copy(name, base);
        kq_str_append(name, ext);
        if (kq_file_getsize(name) <= 0)
            continue;
        kq_tzov *cls = kq_zov_compile(name);
        if (cls != nullptr)
            return cls;
        kq_zov_freelink(nullptr);
    }
    return nullptr;
}

// The start script's $d0, or -1 into ran = 0 when none compiles. Runs at
// debug mode as set.
int kq_tolvenar_runinit(int *ran)
{
    *ran = 0;
    kq_tzov *cls = kq_tolvenar_compilestart(kq_tolvenar_initname);
    if (cls == nullptr)
        return -1;
    *ran = 1;
    kq_zov_execute(cls, kq_zov_getlabeladress(cls, "main"), 0, 0.0f, nullptr);
    int result = kq_zov_getvariabledresult();
    kq_zov_freelink(cls);
    return result;
}

// ---- splash ----

constexpr const char *kq_tolvenar_splashpack = "splashscreen.pak";
constexpr const char *kq_tolvenar_splashembedded = "splashscreen.bvf";
constexpr const char *kq_tolvenar_splashline = "3d game engine";
constexpr int kq_tolvenar_splashfont = 1;
constexpr int kq_tolvenar_splashfade = 511;
constexpr int kq_tolvenar_splashhold = 1023;
constexpr int kq_tolvenar_splashalphablend = 10;

char kq_tolvenar_splashkey[64] = {};

kq_tbitmap *kq_tolvenar_loadembedded(const char *name)
{
    kq_filememory_directinstall(kq_tolvenar_filebuffername, kq_tolvenar_getfilebufferpointer(),
                                kq_tolvenar_getfilebuffersize());
    kq_tfilevirtual *image = kq_filevirtual_insert(kq_tolvenar_filebuffername, 0, "", 0);
    kq_tbitmap *picture = kq_bitmap_load(name);
    if (image != nullptr)
        kq_filevirtual_delete(image);
    kq_filememory_uninstall(kq_tolvenar_filebuffername);
    return picture;
}

// The game's own splash, else the program's.
kq_tbitmap *kq_tolvenar_loadsplash()
{
    kq_tbitmap *picture = nullptr;
    if (kq_file_getsize(kq_tolvenar_splashpack) > 0) {
        char name[kq_str_size];
        kq_sys_getfiletmp(name);
        kq_filememory_directcreate(name);
        kq_packfile_decrunchfile(name, kq_tolvenar_splashpack, kq_tolvenar_getsplashkey());
        picture = kq_bitmap_load(name);
        kq_filememory_uninstall(name);
    }
    return picture != nullptr ? picture : kq_tolvenar_loadembedded(kq_tolvenar_splashembedded);
}

// Half the frame time; a frame under 2 ms still moves on, so that the
// splash always ends.
int kq_tolvenar_splashstep()
{
    int step = kq_sys_gettimer() / 2;
    return step > 0 ? step : 1;
}

// One pass per frame, stepped by half the frame time, until the counter
// passes its end.
void kq_tolvenar_fade(kq_tbitmap *picture, int out)
{
    for (int t = 0; t <= kq_tolvenar_splashfade; t += kq_tolvenar_splashstep()) {
        kq_screen_clear();
        int alpha = out != 0 ? (kq_tolvenar_splashfade - t) / 2 : t / 2;
        kq_screen_drawbitmap(0, 0, picture, kq_tolvenar_splashalphablend, alpha, 255, 255, 255);
        kq_screen_flush();
    }
}

// Black around, white on top: an outlined line.
void kq_tolvenar_outlined(const char *text, int y)
{
    constexpr int around[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto &d : around)
        kq_winbox_printfont(text, 4 + d[0], y + d[1], kq_tolvenar_splashfont, 0);
    kq_winbox_printfont(text, 4, y, kq_tolvenar_splashfont, 0xffff);
}

// Extensions that make the command line a script run.
const char *const kq_tolvenar_scriptext[] = {"zov", "zox", "zoz", "zoc"};

int kq_tolvenar_isscriptext(const char *ext)
{
    for (const char *e : kq_tolvenar_scriptext)
        if (kq_str_cmpcase(ext, e) == 0)
            return 1;
    return 0;
}

// "May 25 2013": the compiler pads a one-digit day with a space, which is
// dropped here.
void kq_tolvenar_appendbuilddate(char *line)
{
    const char *d = __DATE__;
    for (int i = 0; d[i] != 0; i++)
        if (!(d[i] == ' ' && d[i + 1] == ' '))
            kq_str_appendchar(line, d[i]);
}

void kq_tolvenar_printbanner()
{
    kq_winbox_printcolorconsol("Tolvenar Kq 3d game engine", kq_tolvenar_bannercolor);
    kq_winbox_printcolorconsol("Game engine, script language and editor", kq_tolvenar_bannercolor);
    char line[kq_str_size];
    kq_str_copy(line, ptr_ttolvenar.name);
    kq_str_append(line, " - ");
    kq_str_append(line, kq_driver_getmachinename());
    kq_str_append(line, " - ");
    kq_tolvenar_appendbuilddate(line);
    kq_str_append(line, " - ");
    kq_str_append(line, __TIME__);
    kq_winbox_printconsol(line);
    kq_winbox_printconsol("");
}

// The modules' answers to "kq_zov_importcb", in the order of the module list.
const kq_tpluginfunction kq_tolvenar_importcb[] = {
    reinterpret_cast<kq_tpluginfunction>(kq_actor_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_animatedsprite_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_tolvenar_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_array_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_automat_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_base_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_tolvenar_importslot<kq_tolvenar_slotbaseed>),
    reinterpret_cast<kq_tpluginfunction>(kq_bitmap_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_cachedmem_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_camera_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_tolvenar_importslot<kq_tolvenar_slotconverter3d>),
    reinterpret_cast<kq_tpluginfunction>(kq_crunch_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_crypt_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_cursor_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_tolvenar_importslot<kq_tolvenar_slotdialog>),
    reinterpret_cast<kq_tpluginfunction>(kq_driver_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_dsp_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_eng3d_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_eventbox_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_fastcol3d_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_field_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_fifo_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_file_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_filechunck_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_filememory_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_filevirtual_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_fog_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_font_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_zov_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_geom_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_tolvenar_importslot<kq_tolvenar_slotgrapheditor>),
    reinterpret_cast<kq_tpluginfunction>(kq_tolvenar_importslot<kq_tolvenar_slotgroundgenerator>),
    reinterpret_cast<kq_tpluginfunction>(kq_hashtable_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_tolvenar_importslot<kq_tolvenar_slothelp>),
    reinterpret_cast<kq_tpluginfunction>(kq_tolvenar_importslot<kq_tolvenar_slotimporter3d>),
    reinterpret_cast<kq_tpluginfunction>(kq_input_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_tolvenar_importslot<kq_tolvenar_slotinterface>),
    reinterpret_cast<kq_tpluginfunction>(kq_joystick_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_keyboard_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_light_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_liquid_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_list_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_tolvenar_importslot<kq_tolvenar_slotlocalizer>),
    reinterpret_cast<kq_tpluginfunction>(kq_lowmem_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_macroscript_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_material3d_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_math_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_tolvenar_importslot<kq_tolvenar_slotbvale>),
    reinterpret_cast<kq_tpluginfunction>(kq_mem_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_memarray_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_memsecure_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_tolvenar_importslot<kq_tolvenar_slotmenu>),
    reinterpret_cast<kq_tpluginfunction>(kq_model_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_mouse_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_network_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_obj3d_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_octree_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_packfile_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_particle_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_path_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_pathfind_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_physic_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_player_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_plugin_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_profile_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_projectile_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_render_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_scn3d_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_scratchbuffer_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_screen_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_scrolltext_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_shadow3d_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_skin_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_sound_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_soundmixer_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_str_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_stream_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_stringarray_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_sys_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_treenode_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_unicode_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_videostream_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_virtualmem_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_weapon_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_winbox_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_world3d_ginstall),
    reinterpret_cast<kq_tpluginfunction>(kq_xarray_ginstall),
};

// ---- command line ----

// Rows without a tool yet take nothing.

int kq_tolvenar_runscript(const char *name);

// The picture on a screen-sized canvas at 0,0 until a button goes down.
int kq_tolvenar_showpicture(const char *name)
{
    kq_tbitmap *picture = kq_bitmap_loadall(name);
    if (picture == nullptr)
        return 0;
    kq_bitmap_setsize(picture, kq_screen_getsizex(), kq_screen_getsizey());
    kq_screen_drawbitmap(0, 0, picture, 0, 255, 255, 255, 255);
    kq_mouse_display();
    kq_bitmap_free(picture);
    return 1;
}

int kq_tolvenar_editsound(const char *name)
{
    kq_tsound *sound = kq_sound_loadall(name);
    if (sound == nullptr)
        return 0;
    sound = kq_sound_editor(sound);
    if (sound != nullptr)
        kq_sound_free(sound);
    return 1;
}

int kq_tolvenar_editfield(const char *name)
{
    kq_tfield *field = kq_field_load(name);
    if (field == nullptr)
        return 0;
    kq_tfield *edited = kq_winbox_field(field, "Field editor", nullptr, -1, -1);
    if (edited != nullptr && edited != field)
        kq_field_free(edited);
    kq_field_free(field);
    return 1;
}

int kq_tolvenar_edittext(const char *name)
{
    kq_twbtexteditor *doc = kq_winbox_texteditorloadtxt(name);
    if (doc == nullptr)
        return 1;
    kq_winbox_texteditor("Text file", &doc, -1, -1, -1, -1, 0, 0);
    if (doc != nullptr)
        kq_winbox_texteditorfree(doc);
    return 1;
}

// The project loader of the "Project" menu, in the project's directory: its
// level becomes the editor's and the IDE runs. The command line is spent.
int kq_tolvenar_openproject(const char *)
{
    const kq_ttolvenarmenuaction load = kq_tolvenar_getlentmenu("Project", "Load");
    if (load != nullptr)
        load();
    kq_sys_setcommandline("");
    return 0;
}

struct kq_ttolvenartoolrow {
    const char *extensions[11];
    kq_ttolvenartool tool;
    int keepdirectory; // the text files are read where the shell is
};

// The rows whose tool stands above the application are lent it.
kq_ttolvenartoolrow kq_tolvenar_toolrows[] = {
    {{"bvo", "bvf", "iff", "lbm", "gif", "tga", "dds", "txc", "png", "jpg", "jpeg"}, kq_tolvenar_showpicture, 0},
    {{"vid"}, nullptr, 0},
    {{"snd", "wav"}, kq_tolvenar_editsound, 0},
    {{"scn", "anm"}, nullptr, 0},
    {{"wld"}, nullptr, 0},
    {{"mdl"}, nullptr, 0},
    {{"bse"}, nullptr, 0},
    {{"gnd"}, nullptr, 0},
    {{"prj"}, kq_tolvenar_openproject, 0},
    {{"fld"}, kq_tolvenar_editfield, 0},
    {{"grp"}, nullptr, 0},
    {{"txt", "asc", "htm", "xml", "c", "h", "cpp", "hpp", "py", "ms"}, kq_tolvenar_edittext, 1},
    {{"zov", "zox", "zoz", "zoc"}, kq_tolvenar_runscript, 0},
};

const kq_ttolvenartoolrow *kq_tolvenar_findtool(const char *ext)
{
    for (const kq_ttolvenartoolrow &row : kq_tolvenar_toolrows)
        for (const char *e : row.extensions)
            if (e != nullptr && kq_str_cmpcase(ext, e) == 0)
                return &row;
    return nullptr;
}

// The part of path after its last separator.
const char *kq_tolvenar_barename(const char *path)
{
    const char *bare = path;
    for (const char *p = path; *p != 0; p++)
        if (*p == '/' || *p == '\\' || *p == ':')
            bare = p + 1;
    return bare;
}

// Set once a compile or a run on the command line or in the console
// reported an error: the process then ends with status 1.
int kq_tolvenar_failed = 0;

// Runs cls from address with zero registers and releases its link group;
// the errors its compile and its run reported. Every error report counts,
// whatever the debug mode; a break into the debugger is none.
int kq_tolvenar_execute(kq_tzov *cls, int address)
{
    kq_zov_execute(cls, address, 0, 0.0f, nullptr);
    kq_zov_freelink(cls);
    int nberror = kq_zov_getnberrorfound();
    if (nberror != 0)
        kq_tolvenar_failed = 1;
    return nberror;
}

int kq_tolvenar_runscript(const char *name)
{
    // Errors reported before (an earlier line of the console) are not this script's.
    kq_zov_clearerrorfound();
    kq_tzov *cls = kq_zov_compile(name);
    if (cls == nullptr) {
        kq_tolvenar_failed = 1;
        kq_winbox_printconsol("Errors found!");
        kq_zov_freelink(nullptr);
        kq_winbox_consol(-1, -1); // shows the messages in a window; nothing in console mode
        return 1;
    }
    kq_winbox_printconsol("Executing...");
    int nberror = kq_tolvenar_execute(cls, kq_zov_getlabeladress(cls, "main"));
    if (nberror == 0) {
        kq_winbox_printconsol("Operations done.");
        return 1;
    }
    char line[kq_str_size];
    kq_str_copy(line, "Errors found:");
    kq_str_appenddec(line, nberror);
    kq_winbox_printconsol(line);
    kq_winbox_consol(-1, -1);
    return 1;
}

// ---- console commands ----

struct kq_ttolvenarline {
    const char *line;
    char argument[2][kq_str_size]; // fields 1 and 2
    int found;                     // field 1 exists
};

// One line of "ls": the name padded to 59 characters (at least one blank),
// then the kind or the size.
constexpr int kq_tolvenar_lswidth = 59;

void kq_tolvenar_lsline(const char *name, const char *what)
{
    char line[kq_str_size];
    kq_str_copy(line, name);
    kq_str_appendchar(line, ' ');
    while (kq_str_getsize(line) < kq_tolvenar_lswidth)
        kq_str_appendchar(line, ' ');
    kq_str_append(line, what);
    kq_winbox_printconsol(line);
}

// Each enumeration of the file layer: first, next, close, and what follows
// the name (null: the size).
struct kq_ttolvenarlist {
    void (*first)(char *);
    void (*next)(char *);
    void (*close)();
    const char *kind;
};

const kq_ttolvenarlist kq_tolvenar_lists[] = {
    {kq_file_getfirstvolume, kq_file_getnextvolume, kq_file_closegetvolume, "<vol>"},
    {kq_file_getfirstdirectory, kq_file_getnextdirectory, kq_file_closegetdirectory, "<dir>"},
    {kq_file_getfirstfile, kq_file_getnextfile, kq_file_closegetfile, nullptr},
};

void kq_tolvenar_ls(const kq_ttolvenarline &)
{
    for (const kq_ttolvenarlist &list : kq_tolvenar_lists) {
        char name[kq_str_size];
        for (list.first(name); name[0] != 0; list.next(name)) {
            char size[kq_str_size];
            if (list.kind == nullptr)
                kq_str_inttodec(size, kq_file_getsize(name));
            kq_tolvenar_lsline(name, list.kind != nullptr ? list.kind : size);
        }
        list.close();
    }
}

constexpr const char *kq_tolvenar_helptext[] = {
    "Usage",
    "-----",
    "Usage 1: compil -> Enter interactive mode.",
    "Usage 2: compil filename.zov -> Execute a Zov file.",
    "Usage 3: compil command -> Execute a command.",
    "",
    "Commands",
    "--------",
    "help -> This help.",
    "exit -> Exit interactive mode.",
    "echo \"Text\" -> Print a text.",
    "uname -> Print Tolvenar Kq version.",
    "pwd -> Print current directory.",
    "cd \"dirname\" -> Change current directory.",
    "ls -> Print current directory.",
    "mkdir \"dirname\" -> Create a new directory.",
    "rmdir \"dirname\" -> Delete a directory.",
    "mk \"filename\" -> Create a new empty file.",
    "rm \"filename\" -> Delete a file.",
    "exec \"filename\",\"arguments\" -> Execute an executable process without waiting it.",
    "run \"filename\",\"arguments\" -> Run an executable process and wait while not terminated.",
    "open \"filename\" -> Open and process a file.",
    "other -> Execute an Tolvenar Kq Zov command.",
};

void kq_tolvenar_help(const kq_ttolvenarline &)
{
    for (const char *line : kq_tolvenar_helptext)
        kq_winbox_printconsol(line);
}

// Without a text (an unterminated quote gives none) nothing is printed.
void kq_tolvenar_echo(const kq_ttolvenarline &l)
{
    if (l.found != 0)
        kq_winbox_printconsol(l.argument[0]);
}

void kq_tolvenar_printhex(const char *label, int value)
{
    char line[kq_str_size];
    char hex[kq_str_size];
    kq_str_copy(line, label);
    kq_str_inttohex(hex, value);
    kq_str_append(line, hex);
    kq_winbox_printconsol(line);
}

void kq_tolvenar_uname(const kq_ttolvenarline &)
{
    kq_winbox_printconsol(kq_tolvenar_getname());
    char line[kq_str_size];
    kq_str_copy(line, "Machine name: ");
    kq_str_append(line, kq_driver_getmachinename());
    kq_winbox_printconsol(line);
    int date = 0;
    int time = 0;
    kq_driver_getdate(&date, &time);
    kq_tolvenar_printhex("Date: ", date);
    kq_tolvenar_printhex("Time: ", time);
}

void kq_tolvenar_pwd(const kq_ttolvenarline &)
{
    char line[kq_str_size];
    char directory[kq_str_size];
    kq_file_getcurrentvolume(line);
    kq_file_getcurrentdirectory(directory);
    kq_str_appendchar(line, ':');
    kq_str_append(line, directory);
    kq_winbox_printconsol(line);
}

void kq_tolvenar_cd(const kq_ttolvenarline &l)
{
    kq_file_setcurrentdirectory(l.argument[0]);
}

void kq_tolvenar_mkdir(const kq_ttolvenarline &l)
{
    kq_file_createdirectory(l.argument[0]);
}

void kq_tolvenar_rmdir(const kq_ttolvenarline &l)
{
    kq_file_deletedirectory(l.argument[0]);
}

void kq_tolvenar_mk(const kq_ttolvenarline &l)
{
    if (l.argument[0][0] == 0)
        return;
    kq_file_kill(l.argument[0]);
    int handle = -1;
    kq_file_open(l.argument[0], &handle, 0);
    if (handle >= 0)
        kq_file_close(handle);
}

void kq_tolvenar_rm(const kq_ttolvenarline &l)
{
    kq_file_kill(l.argument[0]);
}

void kq_tolvenar_exec(const kq_ttolvenarline &l)
{
    kq_driver_execute(l.argument[0], l.argument[1]);
}

void kq_tolvenar_runprocess(const kq_ttolvenarline &l)
{
    kq_driver_run(l.argument[0], l.argument[1]);
}

void kq_tolvenar_open(const kq_ttolvenarline &l)
{
    // Quoted again, so that a name with blanks stays one word.
    char word[kq_str_size];
    kq_str_copy(word, "\"");
    kq_str_append(word, l.argument[0]);
    kq_str_appendchar(word, '"');
    kq_tolvenar_command(word);
}

// Any other line: "import all" and the line as a class of its own, run from
// its first instruction. The compiler reports its errors itself.
void kq_tolvenar_script(const kq_ttolvenarline &l)
{
    char name[kq_str_size];
    kq_sys_getfiletmp(name);
    char text[kq_str_size + 16];
    constexpr char head[] = "import all\n";
    int n = 0;
    for (const char *p = head; *p != 0; p++)
        text[n++] = *p;
    for (const char *p = l.line; *p != 0 && n < static_cast<int>(sizeof text) - 1; p++)
        text[n++] = *p;
    kq_filememory_directinstall(name, text, n);
    kq_zov_clearerrorfound();
    // Each line's "import all" copies what the session's first one merged
    // from the modules' headers, as long as the modules stay the same.
    kq_zov_beginimportreplay(kq_tolvenar_importcb,
                             static_cast<int>(sizeof kq_tolvenar_importcb / sizeof kq_tolvenar_importcb[0]));
    kq_tzov *cls = kq_zov_compile(name);
    kq_zov_endimportreplay();
    kq_filememory_uninstall(name);
    if (cls != nullptr)
        kq_tolvenar_execute(cls, 0);
    else
        kq_tolvenar_failed = 1;
}

struct kq_ttolvenarcommand {
    const char *word;
    void (*run)(const kq_ttolvenarline &);
};

const kq_ttolvenarcommand kq_tolvenar_commands[] = {
    {"help", kq_tolvenar_help},   {"echo", kq_tolvenar_echo},   {"uname", kq_tolvenar_uname},
    {"pwd", kq_tolvenar_pwd},     {"cd", kq_tolvenar_cd},       {"ls", kq_tolvenar_ls},
    {"mkdir", kq_tolvenar_mkdir}, {"rmdir", kq_tolvenar_rmdir}, {"mk", kq_tolvenar_mk},
    {"rm", kq_tolvenar_rm},       {"exec", kq_tolvenar_exec},   {"run", kq_tolvenar_runprocess},
    {"open", kq_tolvenar_open},
};

void kq_tolvenar_runcommand(const char *line, const char *word)
{
    kq_ttolvenarline l{};
    l.line = line;
    l.found = kq_zov_getfield(l.argument[0], line, 1) >= 0 ? 1 : 0;
    kq_zov_getfield(l.argument[1], line, 2);
    for (const kq_ttolvenarcommand &c : kq_tolvenar_commands)
        if (kq_str_cmpcase(word, c.word) == 0) {
            c.run(l);
            return;
        }
    kq_tolvenar_script(l);
}

} // namespace

const kq_tpluginfunction *kq_tolvenar_getimportcallbacks(int *count)
{
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_tolvenar_importcb / sizeof kq_tolvenar_importcb[0]);
    return kq_tolvenar_importcb;
}

// A file the command line names from the shell's directory is still found
// once the program has moved to its own: the name is made whole first. A
// name that would read as more than one word stays as it was.
static void kq_tolvenar_anchorcommandline(const char *word)
{
    const char *line = kq_sys_getcommandline();
    if (word[0] == 0 || word[0] == '/' || std::strcmp(word, line) != 0 || kq_file_getsize(word) <= 0)
        return;
    char path[kq_str_size];
    if (kq_driver_getcurrentdirectory(path) != 0 || std::strlen(path) + std::strlen(word) >= sizeof path)
        return;
    std::strcat(path, word);
    if (std::strpbrk(path, " ,(;#\"") != nullptr)
        return;
    kq_sys_setcommandline(path);
}

int kq_tolvenar_install(int mode)
{
    if (mode != kq_tolvenar_modebare && mode != kq_tolvenar_modeconsole && mode != kq_tolvenar_modequiet)
        mode = 0;
    // Every later compile may import any module: the entries come first.
    for (kq_tpluginfunction ginstall : kq_tolvenar_importcb)
        kq_plugin_callbackinsert(kq_zov_importcbname, ginstall, 1);
    std::memset(&ptr_ttolvenar, 0, sizeof ptr_ttolvenar);
    // A record of an earlier session lived in a heap that may be gone.
    kq_zov_forgetimportreplay();
    kq_tolvenar_failed = 0;
    ptr_ttolvenar.mode = mode;

    // A console or script run keeps the directory it was started from.
    char word[kq_str_size];
    char ext[kq_str_size];
    kq_zov_getfield(word, kq_sys_getcommandline(), 0);
    kq_str_getfileextension(ext, word);
    int consolerun = (kq_str_cmpcase(word, "console") == 0 || kq_tolvenar_isscriptext(ext) != 0) ? 1 : 0;
    if (consolerun == 0) {
        kq_tolvenar_anchorcommandline(word);
        kq_driver_setstartupdirectory();
    }

    kq_str_copy(ptr_ttolvenar.name, kq_tolvenar_name);
    kq_driver_getcurrentdirectory(ptr_ttolvenar.startupdirectory);
    kq_file_setcachesize(kq_file_startupcachesize);

    kq_sys_install();
    kq_stream_install();
    kq_scratchbuffer_install();
    kq_filevirtual_install();
    kq_mouse_install();
    kq_profile_install();
    kq_zov_install();
    kq_bitmap_install();
    kq_font_install();
    kq_soundmixer_install();
    // A start script runs with the default options: the slot is read only
    // by the console and IDE start.
    const bool freshoption = kq_sys_getfield() == nullptr;
    kq_tolvenar_updateoption();
    if (freshoption)
        kq_tolvenar_keepdefaultoption();
    // The editor caches the places of its option keys.
    kq_tolvenar_editorinstall();
    kq_tolvenar_groundgeneratorinstall();
    kq_tolvenar_installwinbox();
    kq_tolvenar_printbanner();

    char executable[kq_str_size] = {};
    if (mode != kq_tolvenar_modebare)
        kq_tolvenar_mountpackage(executable);

    if (mode == kq_tolvenar_modeconsole || consolerun != 0)
        kq_screen_setmode(kq_tolvenar_consolewidth, kq_tolvenar_consoleheight, kq_tolvenar_consolebits, -1, "console");
    else
        kq_driver_screensetdefaultmode();
    ptr_ttolvenar.consolemode = kq_driver_isconsolemode();
    if (ptr_ttolvenar.consolemode == 0 && mode != kq_tolvenar_modebare && mode != kq_tolvenar_modequiet)
        kq_tolvenar_splash();

    // The packaged data is seen by the start script only.
    int result = 1;
    if (mode != kq_tolvenar_modebare) {
        int ran = 0;
        result = kq_tolvenar_runinit(&ran);
        if (ran == 0)
            result = 1;
    }
    kq_tolvenar_unmountpackage(executable);
    if (result == 0)
        return 0;
    // A start script answering the bare start's value keeps the plugin out.
    if (ptr_ttolvenar.consolemode == 0 && result != kq_tolvenar_modebare)
        kq_tolvenar_insertplugin(kq_tolvenar_compilestart(kq_tolvenar_pluginname));
    return 1;
}

int kq_tolvenar_main()
{
    // A command line taken by its tool, or a console run, ends here: the
    // options are not saved.
    if (kq_tolvenar_maininstall() == 0) {
        kq_tolvenar_mainuninstall();
        return 0;
    }
    do {
        kq_sys_purgeall();
        kq_tolvenar_display();
    } while (kq_tolvenar_manage() == 0);
    kq_tolvenar_mainuninstall();
    kq_tolvenar_saveoption();
    return 0;
}

int kq_tolvenar_maininstall()
{
    kq_tolvenar_loadoption();
    kq_megalib_install();
    kq_screen_clear();
    kq_tolvenar_preloadhelp();
    kq_tolvenar_buildmenubar();
    kq_tolvenar_setdesktopdefaults();
    if (ptr_ttolvenar.consolemode == 0)
        kq_tolvenar_setstartupscreen();
    const char *commandline = kq_sys_getcommandline();
    if (commandline == nullptr)
        commandline = "";
    int taken = kq_tolvenar_command(commandline);
    if (ptr_ttolvenar.consolemode != 0) {
        if (taken == 0)
            kq_tolvenar_terminalcommand(commandline);
        return 0;
    }
    return taken != 0 ? 0 : 1;
}

int kq_tolvenar_uninstall()
{
    kq_tolvenar_deleteallplugin();
    // The options are not saved here; the field is handed back first so
    // that nobody reads it while it is freed.
    kq_tolvenar_forgetdefaultoption();
    kq_tfield *options = kq_sys_getfield();
    kq_sys_setfield(nullptr);
    if (options != nullptr)
        kq_field_free(options);
    kq_tolvenar_groundgeneratoruninstall();
    kq_tolvenar_editoruninstall();
    kq_soundmixer_uninstall();
    kq_profile_uninstall();
    kq_zov_freeimportreplay();
    kq_zov_uninstall();
    kq_winbox_uninstall();
    kq_font_uninstall();
    kq_mouse_uninstall();
    kq_filevirtual_uninstall();
    kq_scratchbuffer_uninstall();
    kq_stream_uninstall();
    kq_sys_uninstall();
    return 0;
}

int kq_tolvenar_lendtool(const char *extension, kq_ttolvenartool tool)
{
    for (kq_ttolvenartoolrow &row : kq_tolvenar_toolrows)
        for (const char *e : row.extensions)
            if (e != nullptr && extension != nullptr && kq_str_cmpcase(extension, e) == 0) {
                row.tool = tool;
                return 0;
            }
    return -1;
}

int kq_tolvenar_command(const char *line)
{
    if (line == nullptr || line[0] == 0)
        return 0;
    char word[kq_str_size];
    kq_zov_getfield(word, line, 0);
    kq_winbox_printconsol(word);
    if (kq_str_cmpcase(word, "command") == 0 || kq_file_getsize(word) == 0)
        return 0;
    char ext[kq_str_size];
    kq_str_getfileextension(ext, word);
    const kq_ttolvenartoolrow *row = kq_tolvenar_findtool(ext);
    if (row == nullptr || row->tool == nullptr)
        return 0;
    // Outside console mode a tool reads the bare name in the word's own
    // directory; the console keeps the shell's directory and the word.
    const char *name = word;
    if (row->keepdirectory == 0 && ptr_ttolvenar.consolemode == 0) {
        name = kq_tolvenar_barename(word);
        if (name != word) {
            char directory[kq_str_size];
            kq_str_copy(directory, word);
            directory[name - word] = 0;
            kq_file_setcurrentdirectory(directory);
        }
    }
    return row->tool(name);
}

int kq_tolvenar_terminalcommand(const char *line)
{
    char current[kq_str_size];
    int n = 0;
    for (; line != nullptr && line[n] != 0 && n < kq_tolvenar_commandsize; n++)
        current[n] = line[n];
    current[n] = 0;
    int interactive = current[0] == 0 || kq_str_cmpcase(current, "console") == 0 ? 1 : 0;
    if (interactive != 0)
        current[0] = 0;
    // The empty first line only imports every module and runs nothing: in
    // console mode it waits for the next line, so that an input that ends
    // at once does not pay for the import.
    int deferred = interactive != 0 && ptr_ttolvenar.consolemode != 0 ? 1 : 0;
    for (;;) {
        char word[kq_str_size];
        kq_zov_getfield(word, current, 0);
        if (kq_str_cmpcase(word, "exit") == 0)
            return 0;
        if (deferred == 0)
            kq_tolvenar_runcommand(current, word);
        if (interactive == 0)
            return 0;
        // In a window the console window takes the next lines.
        if (ptr_ttolvenar.consolemode == 0) {
            kq_winbox_consol(-1, -1);
            return 0;
        }
        // The end of input ends the loop as "exit" does.
        if (kq_driver_inputconsol("> ", current) < 0)
            return 0;
        if (deferred != 0) {
            deferred = 0;
            kq_tolvenar_runcommand("", "");
        }
    }
}

void kq_tolvenar_splash()
{
    kq_tbitmap *picture = kq_tolvenar_loadsplash();
    if (picture == nullptr)
        return;
    kq_bitmap_changesize(picture, kq_screen_getsizex(), kq_screen_getsizey());
    kq_screen_clear();
    kq_screen_flush();
    kq_tolvenar_fade(picture, 0);
    kq_screen_drawbitmap(0, 0, picture, 0, 255, 255, 255, 255);
    kq_tolvenar_outlined(kq_tolvenar_getname(), 4);
    kq_tolvenar_outlined(kq_tolvenar_splashline, 20);
    for (int t = 0; t <= kq_tolvenar_splashhold; t += kq_tolvenar_splashstep())
        kq_screen_flush();
    kq_tolvenar_fade(picture, 1);
    kq_screen_clear();
    kq_screen_flush();
    kq_bitmap_free(picture);
}

int kq_tolvenar_installwinbox()
{
    // The image is constant data in the program: read where it is.
    kq_filememory_borrowinstall(kq_tolvenar_filebuffername, kq_tolvenar_getfilebufferpointer(),
                                kq_tolvenar_getfilebuffersize());
    kq_tfilevirtual *image = kq_filevirtual_insert(kq_tolvenar_filebuffername, 0, "", 0);
    int result = kq_winbox_install();
    if (image != nullptr)
        kq_filevirtual_delete(image);
    kq_filememory_uninstall(kq_tolvenar_filebuffername);
    return result;
}

const void *kq_tolvenar_getfilebufferpointer()
{
    return kq_filevirtual_getimagepointer();
}

int kq_tolvenar_getfilebuffersize()
{
    return kq_filevirtual_getimagesize();
}

const char *kq_tolvenar_getpackagepassword()
{
    return kq_tolvenar_packagepassword[0] != 0 ? kq_tolvenar_packagepassword : kq_tolvenar_defaultpackagepassword;
}

void kq_tolvenar_setpackagepassword(const char *password)
{
    kq_tolvenar_packagepassword[0] = 0;
    if (password == nullptr)
        return;
    std::strncat(kq_tolvenar_packagepassword, password, sizeof kq_tolvenar_packagepassword - 1);
}

const char *kq_tolvenar_getsplashkey()
{
    return kq_tolvenar_splashkey[0] != 0 ? kq_tolvenar_splashkey : kq_tolvenar_defaultsplashkey;
}

void kq_tolvenar_setsplashkey(const char *key)
{
    kq_tolvenar_splashkey[0] = 0;
    if (key != nullptr)
        std::strncat(kq_tolvenar_splashkey, key, sizeof kq_tolvenar_splashkey - 1);
}

int kq_tolvenar_getexitstatus()
{
    return kq_tolvenar_failed != 0 ? 1 : 0;
}


namespace {

// The editors' "Plugin"/"Launch" names no label: the chosen plugin's "main".
int kq_tolvenar_launchmain()
{
    return kq_tolvenar_pluginlaunch("", nullptr, nullptr, nullptr);
}

// The toolkit's menus and console reach the options dialog, the console
// interpreter and the plugin commands through what the application lends; lent when the program
// loads, so that every program and test with the application has them.
[[maybe_unused]] const bool kq_tolvenar_lent =
    (kq_winbox_setapplication(kq_tolvenar_option, kq_tolvenar_terminalcommand),
     kq_winbox_setplugin(kq_tolvenar_pluginload, kq_tolvenar_pluginclose, kq_tolvenar_launchmain,
                         kq_tolvenar_browsehelp),
     true);

} // namespace
