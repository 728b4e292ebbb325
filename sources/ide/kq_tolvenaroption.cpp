// The options: the system field's declared keys, applied and kept in a
// save slot between runs.
#include <cstring>

#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_file.h"
#include "kq_filememorycard.h"
#include "kq_mem.h"
#include "kq_profile.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxfield.h"

namespace {

// One declared key; a row without a name closes its group with a separator.
struct kq_ttolvenaroption {
    // Null marks a separator row, which the update loop tests before it touches the other two
    // members.
    const char *name;
    const char *defaultvalue;
    const char *control;
};

// The system's default debug level as the option's text.
static_assert(kq_sys_debugdefault >= 0 && kq_sys_debugdefault <= 2);
// The assertion above keeps the level to one digit, so a level of 2 becomes '0' + 2, the text "2",
// and always matches an entry of the list(0,1,2) control.
constexpr char kq_tolvenar_debugdefault[] = {static_cast<char>('0' + kq_sys_debugdefault), 0};

// Row order is the order in which the keys and separators are declared. The names read in
// kq_tolvenar_applyoption must match the ones here, since a key that isn't found reads as 0 there.
constexpr kq_ttolvenaroption kq_tolvenar_options[] = {
    {"tolvenar_startupscreen", "0,0,32,\"\"", "string"},
    {"tolvenar_debug", kq_tolvenar_debugdefault, "list(0,1,2)"},
    {"tolvenar_profiler", "0", "bool"},
    {"tolvenar_logfile", "0", "bool"},
    {"tolvenar_viewmode", "0", "list(0,1,2)"},
    {"tolvenar_pack", "6", "int1limit(0,6)"},
    {"tolvenar_autoloadhelp", "1", "bool"},
    {nullptr, nullptr, nullptr},
    {"render_hardwarerender", "1", "bool"},
    {"render_hardwarestaticgeom", "1", "bool"},
    {"render_hardwaredynamicgeom", "1", "bool"},
    {"render_mode", "zbuffer", "list(zbuffer,wireframe,mixed,notexture)"},
    {"render_texturemipmap", "1", "bool"},
    {"render_texturereduction", "0", "int1limit(0,8)"},
    {"render_multichannel", "1", "bool"},
    {"render_multicore", "1", "bool"},
    {"render_farclipping", "32767", "int1limit(17,8388352)"},
    {"render_fov", "2048", "int1limit(256,3000)"},
    {"render_facebuffer", "4096", "int1limit(100,10000000)"},
    {"render_backgroundcolor", "255,0,0,0", "color"},
    {"render_shadow", "1", "bool"},
    {nullptr, nullptr, nullptr},
    {"baseeditor_fastrendering", "1", "bool"},
    {"baseeditor_edgedface", "1", "bool"},
    {"baseeditor_displaygrid", "1", "bool"},
    {"baseeditor_displaycollision", "1", "bool"},
    {"baseeditor_displaypath", "1", "bool"},
    {"baseeditor_displaypathfind", "1", "bool"},
    {"baseeditor_displayeventbox", "1", "bool"},
    {"baseeditor_displaylight", "1", "bool"},
    {"baseeditor_animateactor", "0", "bool"},
    {nullptr, nullptr, nullptr},
    // Two of these controls are written with commas; the field reads both.
    {"importer_optimizationlevel", "2", "int1limit,0,2"},
    {"importer_snap", "1", "bool"},
    {"importer_welding", "1", "bool"},
    {"importer_weldingsize", "32", "int1limit,1,16777216"},
    {"importer_skindepth", "0", "int1"},
    {"importer_ngonify", "2", "int1limit(0,2)"},
    {"importer_octree", "1", "bool"},
    {"importer_center", "xyz", "list(no,xyz,y,pivot)"},
    {"importer_scale", "256", "int1limit(1,99999)"},
    {"importer_texturecompression", "rgb", "list(rgb,paletted,kqtc)"},
    {"importer_lightraytracing", "1", "bool"},
    {"importer_lightradiosity", "0", "bool"},
    {"importer_fastradiosity", "1", "bool"},
    {"importer_radiosityiteration", "1", "int1limit(1,99)"},
    {"importer_radiosityradius", "4", "int1limit(1,99999)"},
    {"importer_radiosityattenuation", "32", "int1limit(1,256)"},
    {"importer_lightmap", "0", "bool"},
    {"importer_lighttesselate", "0", "int1"},
    {"importer_cameraspeed", "256", "int1limit(0,65536)"},
    {"importer_quaternionspeed", "256", "int1limit(0,65536)"},
    {"importer_morphspeed", "256", "int1limit(0,65536)"},
    {"importer_ambientlight", "255,0,0,0", "color"},
    {"importer_releaselight", "1", "bool"},
    {"importer_smoothlight", "1", "bool"},
    {"importer_forcenormal", "0", "bool"},
    {"importer_releasefirstframe", "0", "bool"},
    {nullptr, nullptr, nullptr},
};

// A missing key gives 0, the same as a stored "0", so callers can't tell the two apart.
int kq_tolvenar_optionint(kq_tfield *field, const char *name)
{
    const char *value = kq_field_getnamedkeyvalue(field, name);
    return value != nullptr ? kq_str_dectoint(value) : 0;
}

// The system field as the start declared it into an empty one, its record
// and keys byte for byte: a load that finds no slot keeps a field still
// equal to it instead of declaring every key again.
struct kq_ttolvenardefaults {
    // Kept only to compare addresses and never freed through this record; null means that no
    // defaults are held.
    kq_tfield *field;
    // Includes nbkey, so once the records match, the key counts match too and the key comparison
    // stays within the copied size.
    kq_tfield record;
    // An owned copy, freed by kq_tolvenar_forgetdefaultoption; null when the field had no keys.
    kq_tfieldkey *keys;
};

kq_ttolvenardefaults kq_tolvenar_defaults;

size_t kq_tolvenar_keybytes(const kq_tfield *field)
{
    return static_cast<size_t>(field->nbkey) * sizeof(kq_tfieldkey);
}

// The tests run from cheap to costly and stop at the first mismatch. A byte comparison can only
// err towards "changed", which costs a new declaration but loses no edit.
bool kq_tolvenar_isdefaultoption(const kq_tfield *field)
{
    const kq_ttolvenardefaults &d = kq_tolvenar_defaults;
    return field != nullptr && field == d.field && std::memcmp(field, &d.record, sizeof d.record) == 0 &&
           (field->nbkey == 0 || (d.keys != nullptr && std::memcmp(field->key, d.keys, kq_tolvenar_keybytes(field)) == 0));
}

// Applies the options that act at once.
void kq_tolvenar_applyoption(kq_tfield *field)
{
    int debug = kq_tolvenar_optionint(field, "tolvenar_debug");
    // A value outside 0 to 2 falls back to the system default, so a stored "7" never reaches the
    // debug mode.
    kq_sys_setdebugmode(debug >= 0 && debug <= 2 ? debug : kq_sys_debugdefault);
    if (kq_tolvenar_optionint(field, "tolvenar_profiler") != 0)
        kq_profile_enable();
    else
        kq_profile_disable();
    if (kq_tolvenar_optionint(field, "tolvenar_logfile") != 0)
        kq_sys_enablelog();
    else
        kq_sys_disablelog();
    // The key holds the 3D pipeline's welding distance in 1/256 units.
    kq_eng3d_setweldingsize(static_cast<float>(kq_tolvenar_optionint(field, "importer_weldingsize")) / 256.0f);
}

} // namespace

// Runs the whole table over the system field, then applies it. Load, reset and the dialog all end
// up here, whether the field is new, read from a slot or just edited.
int kq_tolvenar_updateoption()
{
    kq_tfield *field = kq_sys_getfield();
    // Reset relies on this branch: it clears the system field and lets a new one be made here.
    if (field == nullptr) {
        field = kq_field_new();
        kq_sys_setfield(field);
    }
    kq_field_startheader(field);
    char value[kq_str_size];
    for (const kq_ttolvenaroption &option : kq_tolvenar_options) {
        if (option.name == nullptr)
            kq_field_insertheader(field);
        else
            kq_field_forcegetnamedkeyvalue(field, option.name, -1, option.defaultvalue, option.control, value);
    }
    // Must follow the loop: before it, a new field has no keys, and each option would read as 0
    // instead of its default.
    kq_tolvenar_applyoption(field);
    return 0;
}

// Takes the system field as it stands, without checking its values, so it belongs right after the
// defaults were declared and before anything edits them.
void kq_tolvenar_keepdefaultoption()
{
    kq_tolvenar_forgetdefaultoption();
    kq_tfield *field = kq_sys_getfield();
    if (field == nullptr)
        return;
    kq_ttolvenardefaults &d = kq_tolvenar_defaults;
    if (field->nbkey > 0) {
        d.keys = static_cast<kq_tfieldkey *>(kq_mem_alloc(static_cast<int>(kq_tolvenar_keybytes(field))));
        // Leaving here keeps d.field null, so a later load finds no defaults to match and declares
        // the keys again.
        if (d.keys == nullptr)
            return;
        std::memcpy(d.keys, field->key, kq_tolvenar_keybytes(field));
    }
    std::memcpy(&d.record, field, sizeof d.record);
    // Set last, because a non-null address is what makes the record count as held.
    d.field = field;
}

// Frees the copied keys only; the field itself still belongs to the system. A repeated call finds
// null and changes nothing.
void kq_tolvenar_forgetdefaultoption()
{
    kq_ttolvenardefaults &d = kq_tolvenar_defaults;
    if (d.keys != nullptr)
        kq_mem_dealloc(d.keys);
    d = kq_ttolvenardefaults{};
}

// The field goes through a temporary memory file, whose buffer is then written to the slot.
// Returns 0 on success and -1 otherwise.
int kq_tolvenar_saveoption()
{
    char name[kq_str_size];
    kq_sys_getfiletmp(name);
    kq_filememory_directcreate(name);
    kq_field_save(kq_sys_getfield(), name);
    void *buffer = nullptr;
    int size = 0;
    kq_filememory_getbuffer(name, &buffer, &size);
    int code = kq_file_memorycardsave(kq_tolvenar_optionslot, buffer, size, kq_tolvenar_optionpack);
    // The buffer was obtained from this memory file, so it is dropped only after the slot has been
    // written, and on failure as well.
    kq_filememory_uninstall(name);
    // The slot is written whole or not at all: the old options are still
    // there, but the user should know these were not kept.
    if (code != kq_file_memorycard_success)
        kq_winbox_printconsol("Warning: the options could not be saved.");
    return code == kq_file_memorycard_success ? 0 : -1;
}

int kq_tolvenar_loadoption()
{
    kq_tfield *old = kq_sys_getfield();
    // Detached first, so the system never points to a field that is freed below.
    kq_sys_setfield(nullptr);
    // A field still equal to the defaults serves again when no slot loads.
    const bool fresh = kq_tolvenar_isdefaultoption(old);
    // The comparison has to come before this call, which clears what it compares with. Defaults
    // are no longer held after a load, even if the same field is kept.
    kq_tolvenar_forgetdefaultoption();
    // A field still at its defaults isn't freed yet, as it may be needed if no slot loads.
    if (old != nullptr && !fresh)
        kq_field_free(old);
    void *buffer = nullptr;
    int size = 0;
    if (kq_file_memorycardload(kq_tolvenar_optionslot, &buffer, &size) != kq_file_memorycard_success) {
        // Every failure is reduced to a null buffer, so the branches below need to test only that.
        buffer = nullptr;
        size = 0;
    }
    if (fresh && buffer == nullptr) {
        kq_sys_setfield(old);
        // The keys are already declared, but the debug mode, profiler, log and welding size still
        // have to be set from them.
        kq_tolvenar_applyoption(old);
        return 0;
    }
    // Reached with a loaded buffer, so the kept defaults are no longer needed.
    if (fresh)
        kq_field_free(old);
    kq_tfield *field = nullptr;
    // A buffer of size 0 is released in the other branch and treated like a missing slot.
    if (buffer != nullptr && size > 0) {
        char name[kq_str_size];
        kq_sys_getfiletmp(name);
        kq_filememory_directinstall(name, buffer, size);
        kq_mem_dealloc(buffer);
        field = kq_field_load(name);
        kq_filememory_uninstall(name);
    } else if (buffer != nullptr) {
        kq_mem_dealloc(buffer);
    }
    // With no slot or an unreadable one, an empty field is installed and the update fills in the
    // defaults.
    kq_sys_setfield(field != nullptr ? field : kq_field_new());
    return kq_tolvenar_updateoption();
}

// Returns the result of the save: on -1 the defaults are in force for this run, but the slot
// wasn't rewritten.
int kq_tolvenar_resetoption()
{
    kq_tolvenar_forgetdefaultoption();
    kq_tfield *old = kq_sys_getfield();
    kq_sys_setfield(nullptr);
    if (old != nullptr)
        kq_field_free(old);
    kq_tolvenar_updateoption();
    return kq_tolvenar_saveoption();
}

int kq_tolvenar_option()
{
    // The field the dialog returns replaces the system field, and must be in place before the
    // update and the save, which both fetch it from there.
    kq_sys_setfield(kq_winbox_field(kq_sys_getfield(), "Tolvenar options", nullptr, -1, -1));
    kq_tolvenar_updateoption();
    // The result is dropped, so a failed save shows only as the console warning.
    kq_tolvenar_saveoption();
    return 0;
}
