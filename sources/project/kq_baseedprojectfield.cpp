/*
 * Maintains the project's field of keys and values: it fills in default keys, opens the field
 * editor, prints the key help, runs the script named by a "tool" key, and turns the field into
 * framed text and back. The functions work on the field held in the shared ptr_tbaseedproject,
 * except the two text converters, which take a field as argument. Export goes from field to
 * document to "project.cfg"; import goes the other way and feeds the field just the lines between
 * the two frame words. The menu entries are registered during static initialisation.
 */
#include "kq_baseedprojectfield.h"

#include "kq_baseedbasic.h"
#include "kq_consolprint.h"
#include "kq_field.h"
#include "kq_fieldtexteditor.h"
#include "kq_file.h"
#include "kq_str.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxfield.h"
#include "kq_winboxselect.h"
#include "kq_zovcall.h"
#include "kq_zovcompile.h"
#include "kq_zovline.h"

namespace {

constexpr char kq_baseed_projectfilename[] = "project.cfg";
constexpr char kq_baseed_sectionbegin[] = "assetfield";
constexpr char kq_baseed_sectionend[] = "endassetfield";

// One default key; a separator follows it in the declaration pass when
// grouped is set. The "tool" keys repeat, so they match by value too.
struct kq_tbaseedprojectkey {
    const char *name;
    const char *value;
    const char *control;
    bool grouped;
    bool repeated;
};

// The declaration pass walks this table from top to bottom, so row order is key order, and grouped
// marks the last row before a separator. A row missing from the fixed bound would still compile
// and leave null strings in its place.
constexpr kq_tbaseedprojectkey kq_baseed_projectkeys[kq_baseed_nbprojectkey] = {
    {"tolvenardir", "../..", "string", false, false},
    {"autoloadconfig", "0", "bool", true, false},
    {"cachedtexturedir", "textures", "string", false, false},
    {"cachedtexturepaletted4mask", "1", "bool", false, false},
    {"cachedtexturepaletted8mask", "1", "bool", false, false},
    {"cachedtextures3t1mask", "1", "bool", false, false},
    {"cachedtextures3t5mask", "1", "bool", false, false},
    {"cachedtexture16bitmask", "1", "bool", false, false},
    {"cachedtexture12bitmask", "1", "bool", false, false},
    {"cachedtexture15bitmask", "1", "bool", false, false},
    {"cachedtexture24bitmask", "0", "bool", false, false},
    {"cachedtexture32bitmask", "0", "bool", true, false},
    {"tool", "Convert_bitmap,basic/convertbitmap.zov", "string", false, true},
    {"tool", "Optimize_grapheditor,basic/optimizegrapheditor.zov,[autoexec]", "string", false, true},
    {"tool", "Convert_lowtexture,basic/convertlowtexture.zov", "string", true, true},
    {"level1", "levels/level1.bse", "string", true, false},
    {"world", "level1,resources/levels/level1.wld", "string", true, false},
    {"texturedir", "resources/textures/", "string", true, false},
    {"bitmap", "bitmapname,resources/bitmaps/bitmap.tga,[all;basename]", "string", true, false},
    {"model", "modelname,[all;basename]", "string", false, false},
    {"skin", "resources/models/character.scn", "string", false, false},
    {"skinlod", "resources/models/character.scn", "string", false, false},
    {"anim", "resources/models/character_wait.anm,wait,wait,0,0", "string", true, false},
    {"bundle", "bundlename,bundletype,resources/datas/filename.bin,[all;basename]", "string", true, false},
};

// Two heading lines and 22 key lines fill the 24 places. The three "tool" rows of the key table
// share one help line, so the two tables agree in size by this sum alone, not row by row.
constexpr const char *kq_baseed_projecthelp[kq_baseed_nbprojectkey] = {
    "Field asset quick help.",
    "The information in the field must be the following:",
    "- tolvenardir(dirname) -> Location of Tolvenar Kq install dir (relative to the project)",
    "- autoloadconfig(flag) -> Automatic load and save configurations files (relative to the project, flag=0 for "
    "off, flag=1 for on)",
    "- cachedtexturedir(dirname) -> Location of cached texture directory (relative to the project)",
    "- cachedtexturepaletted4mask(flag) -> Paletted 4 bits texture cache mask",
    "- cachedtexturepaletted8mask(flag) -> Paletted 8 bits texture cache mask",
    "- cachedtextures3t1mask(flag) -> S3t1 texture cache mask",
    "- cachedtextures3t5mask(flag) -> S3t5 texture cache mask",
    "- cachedtexture16bitmask(flag) -> 16bit texture cache mask",
    "- cachedtexture12bitmask(flag) -> 12bit texture cache mask",
    "- cachedtexture15bitmask(flag) -> 15bit texture cache mask",
    "- cachedtexture24bitmask(flag) -> 24bit texture cache mask",
    "- cachedtexture32bitmask(flag) -> 32bit texture cache mask",
    "- tool(toolname,zovfile,[autoexec]) -> Add a new zov tool in project that can be auto executed when compiling "
    "project",
    "- level(n)(wldfile,wbrfile) -> Indexed levels, world3d and world builder (if needed) files location relative "
    "to the project",
    "- world(levelname,levelfile) -> World3d asset name and source file name relative to the project",
    "- model(modelname,forceflag[all;basename],filename) -> Model name, forceflag and model file name",
    "- skin(skinfile) -> Skin model source file relative to the project",
    "- skinlod(skinfile) -> Skin model with level of detail generation source file relative to the project",
    "- anim(animfile,animname,groupanimname,animblend[0;3],forceblendanimname) -> Skin model animation source file "
    "relative to the project",
    "- texturedir(dirname) -> Location of textures",
    "- bitmap(bitmapname,bitmapfile,forceflag[all;basename]) -> Bitmap name, file location and forceflag",
    "- bundle(bundlename,bundletype,bundlefile,forceflag[all;basename]) -> Bundle name and type, file location and "
    "forceflag",
};

bool kq_baseed_iskey(const char *key, const char *name)
{
    return kq_str_cmpcase(key, name) == 0;
}

// The keys that open a group of their own in the text.
bool kq_baseed_startsgroup(const char *key)
{
    return kq_baseed_iskey(key, "cachedtexturedir") || kq_baseed_iskey(key, "level0") ||
           kq_baseed_iskey(key, "model");
}
// Keys whose consecutive lines form one group.
bool kq_baseed_runsgroup(const char *key)
{
    return kq_baseed_iskey(key, "world") || kq_baseed_iskey(key, "bitmap") || kq_baseed_iskey(key, "bundle");
}

} // namespace

void kq_baseed_projectupdate()
{
    kq_tfield *field = ptr_tbaseedproject.projectfield;
    if (field == nullptr)
        return;
    // Restarts the separator numbers, so each pass gives the nine grouped rows the same numbers, 0
    // to 8.
    kq_field_startheader(field);
    for (const kq_tbaseedprojectkey &key : kq_baseed_projectkeys) {
        // Looked up by name alone, the second and third "tool" rows would meet the key of the
        // first, so these rows are matched by name and value together.
        if (key.repeated)
            kq_field_forcegetkeyvalue(field, key.name, -1, key.value, key.control, nullptr);
        else
            kq_field_forcegetnamedkeyvalue(field, key.name, -1, key.value, key.control, nullptr);
        if (key.grouped)
            kq_field_insertheader(field);
    }
}

void kq_baseed_projecteditfield()
{
    kq_tfield *field = ptr_tbaseedproject.projectfield;
    if (field == nullptr)
        field = kq_field_new();
    // The editor's result replaces the pointer and may be null, so the pointer passed in is not
    // used after this call. The shared project is updated only at the end, once it is known
    // whether the field is kept.
    field = kq_winbox_field(field, "Project field", nullptr, -1, -1);
    // An empty field would make the project look open with nothing in it.
    if (field != nullptr && kq_field_getnbkey(field) == 0 && kq_field_gettexteditor(field) == nullptr &&
        kq_field_getgrapheditor(field) == nullptr) {
        kq_field_free(field);
        field = nullptr;
    }
    ptr_tbaseedproject.projectfield = field;
}

void kq_baseed_projectfieldassethelp()
{
    kq_winbox_printconsol("");
    for (const char *line : kq_baseed_projecthelp)
        kq_winbox_printconsol(line);
    kq_winbox_consol(-1, -1);
}

void kq_baseed_projectlaunchtool()
{
    kq_tfield *field = ptr_tbaseedproject.projectfield;
    if (field == nullptr)
        return;
    char text[kq_str_size];
    // The key's index in the field serves as the id of its list entry, so the user's choice leads
    // back to the right key whatever order the list is shown in.
    for (int i = 0; i < kq_field_getnbkey(field); i++)
        if (kq_baseed_iskey(kq_field_getindexedkeyname(field, i), "tool")) {
            // Part 0 of the value is the tool's name and part 1 its script:
            // "Convert_bitmap,basic/convertbitmap.zov" is listed as Convert_bitmap and compiles
            // basic/convertbitmap.zov.
            kq_zov_getfield(text, kq_field_getindexedkeyvalue(field, i), 0);
            kq_winbox_addselect(i, text, 0);
        }
    int id = -1;
    if (kq_winbox_listselect(&id, text, -1, -1, kq_winbox_selectsort) < 0)
        return;
    char script[kq_str_size];
    if (kq_zov_getfield(script, kq_field_getindexedkeyvalue(field, id), 1) < 0)
        return;
    kq_tzov *cls = kq_zov_compile(script);
    if (cls == nullptr)
        return;
    // A negative address means there is no "main" to start from; the script is then not run, but
    // the compiled class is still freed below.
    const int address = kq_zov_getlabeladress(cls, "main");
    if (address >= 0)
        kq_zov_execute(cls, address, 0, 0.0f, nullptr);
    kq_zov_free(cls);
}

kq_twbtexteditor *kq_baseed_projectfieldtotext(kq_tfield *field)
{
    kq_twbtexteditor *text = kq_winbox_texteditornew();
    kq_winbox_texteditorappendline(text, kq_baseed_sectionbegin);
    // The loop below works with pointers to this document's lines, so it must live until the loop
    // is done.
    kq_twbtexteditor *keys = kq_field_exporttotexteditor(field);
    char key[kq_str_size], previous[kq_str_size] = {};
    for (int i = 0; i < kq_winbox_texteditorgetnbline(keys); i++) {
        char *line = nullptr;
        kq_winbox_texteditorgetline(keys, &line, nullptr, nullptr, i);
        // An empty line goes in front of a group. The keys world, world, bitmap get one before the
        // first world and one before bitmap but none between the worlds, whereas each model line
        // gets its own.
        if (kq_zov_getfield(key, line, 0) >= 0 &&
            (kq_baseed_startsgroup(key) || (kq_baseed_runsgroup(key) && (i == 0 || !kq_baseed_iskey(key, previous)))))
            kq_winbox_texteditorappendline(text, "");
        kq_winbox_texteditorappendline(text, line);
        kq_str_copy(previous, key);
    }
    kq_winbox_texteditorfree(keys);
    kq_winbox_texteditorappendline(text, kq_baseed_sectionend);
    kq_winbox_texteditorappendline(text, "");
    // The caller owns the new document and has to free it.
    return text;
}

void kq_baseed_projectfieldfromtext(kq_tfield *field, kq_twbtexteditor *text)
{
    // Null means the scan is outside a frame; otherwise this gathers the lines of the frame last
    // opened.
    kq_twbtexteditor *section = nullptr;
    char key[kq_str_size];
    for (int i = 0; i < kq_winbox_texteditorgetnbline(text); i++) {
        char *line = nullptr;
        kq_winbox_texteditorgetline(text, &line, nullptr, nullptr, i);
        // Lines with no readable first part are passed over and never reach the section.
        if (kq_zov_getfield(key, line, 0) < 0)
            continue;
        if (kq_baseed_iskey(key, kq_baseed_sectionbegin)) {
            // A second opening word throws away what was gathered so far, so frames do not nest.
            kq_winbox_texteditorfree(section);
            section = kq_winbox_texteditornew();
        } else if (kq_baseed_iskey(key, kq_baseed_sectionend)) {
            // The field is changed only when a frame is closed; a closing word without an opening
            // one imports nothing.
            if (section != nullptr)
                kq_field_importfromtexteditor(field, section);
            kq_winbox_texteditorfree(section);
            section = nullptr;
        } else if (section != nullptr) {
            kq_winbox_texteditorappendline(section, line);
        }
    }
    // A section still open at the end of the text is dropped, so a text cut off early leaves the
    // field as the last closed frame made it.
    kq_winbox_texteditorfree(section);
}

void kq_baseed_exportprojectfield(const kq_tbase *base)
{
    if (base == nullptr)
        return;
    kq_twbtexteditor *text = kq_baseed_projectfieldtotext(ptr_tbaseedproject.projectfield);
    kq_winbox_texteditorsavetxt(text, kq_baseed_projectfilename);
    kq_winbox_texteditorfree(text);
}

void kq_baseed_importprojectfield(const kq_tbase *base)
{
    // A size of zero or less ends the import here, so the current field is kept as it is.
    if (base == nullptr || kq_file_getsize(kq_baseed_projectfilename) <= 0)
        return;
    kq_twbtexteditor *text = kq_winbox_texteditorloadtxt(kq_baseed_projectfilename);
    kq_baseed_projectfieldfromtext(ptr_tbaseedproject.projectfield, text);
    kq_winbox_texteditorfree(text);
}

namespace {

// The menu takes functions with an int result, which the plain ones do not give; these wrappers
// return 0 whatever the outcome.
int kq_baseed_projectupdatemenu()
{
    kq_baseed_projectupdate();
    return 0;
}
int kq_baseed_projecteditfieldmenu()
{
    kq_baseed_projecteditfield();
    return 0;
}
int kq_baseed_projectfieldassethelpmenu()
{
    kq_baseed_projectfieldassethelp();
    return 0;
}
int kq_baseed_projectlaunchtoolmenu()
{
    kq_baseed_projectlaunchtool();
    return 0;
}
// The comma expression makes the four calls from left to right during static initialisation and
// then yields true. The variable exists for that effect, so removing it as unused would drop the
// menu entries.
[[maybe_unused]] const bool kq_baseed_projectfieldlent =
    (kq_tolvenar_lendmenu("Project", "Update", kq_baseed_projectupdatemenu),
     kq_tolvenar_lendmenu("Project", "Project field", kq_baseed_projecteditfieldmenu),
     kq_tolvenar_lendmenu("Project", "Field help", kq_baseed_projectfieldassethelpmenu),
     kq_tolvenar_lendmenu("Project", "Tool", kq_baseed_projectlaunchtoolmenu), true);

} // namespace
