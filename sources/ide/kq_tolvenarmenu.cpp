// The IDE's menu bar and its dispatch: every item and pop-up entry is one
// row of the table below, in menu order; the bar is built from it at the
// IDE start and a chosen code runs its row.
#include "kq_tolvenar.h"

#include <climits>
#include <cstdint>

#include "kq_field.h"
#include "kq_file.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"
#include "kq_particle.h"
#include "kq_screen.h"
#include "kq_sound.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_tolvenar_local.h"
#include "kq_tolvenarexec.h"
#include "kq_tolvenartools.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfield.h"
#include "kq_winboxmenu.h"
#include "kq_wbeditor.h"
#include "kq_zovline.h"
#include "kq_zovtools.h"

namespace {

// What a row answers the dispatch: redraw and go on, go on untouched, or
// end the IDE.
enum kq_ttolvenarmenuresult { kq_tolvenar_menuredraw, kq_tolvenar_menuquiet, kq_tolvenar_menuexit };

// Declared ahead because a row holds a function whose parameter is a row.
struct kq_ttolvenarmenurow;
typedef int (*kq_ttolvenarmenurun)(const kq_ttolvenarmenurow &row);

// A menu of the bar ("File"), or a pop-up as its bar menu and the pop-up
// item's first word ("Edit/Model"). run is the IDE's part around the
// action (null: the action alone); lent rows take their action from the
// module that owns the operation, and do nothing but redraw until it lends.
struct kq_ttolvenarmenurow {
    // Matched against the bar's menu names; a name that is not among them marks the row as a
    // pop-up entry.
    const char *menu;
    const char *text;
    // When set, it replaces the plain call of the action and must call the action itself if it
    // wants it run.
    kq_ttolvenarmenurun run;
    // Null in a lent row until a module fills it in, so every path tests it before the call.
    kq_ttolvenarmenuaction action;
    // Decides whether lending can reach the row; the IDE's own rows stay out of it and cannot be
    // overwritten.
    bool lent;
};

// The position is the menu's index in the codes, from "File" = 0 to "Help" = 6. It has to follow
// the order in which the menus first appear in the table, since the bar is built from the table.
constexpr const char *kq_tolvenar_menunames[] = {"File", "Edit", "Project", "View", "Scene", "Tools", "Help"};
constexpr int kq_tolvenar_nbmenu = static_cast<int>(sizeof kq_tolvenar_menunames / sizeof kq_tolvenar_menunames[0]);
constexpr const char *kq_tolvenar_popupname = "Submenu";
// Pop-ups under this menu ask for a redraw even when nothing was chosen.
constexpr const char *kq_tolvenar_scenemenu = "Scene";
// The scroller words that manage copies: value into offset.
constexpr int kq_tolvenar_scrollervvalue = 1;
constexpr int kq_tolvenar_scrollerhvalue = 4;
constexpr int kq_tolvenar_scrollerhoffset = 5;
constexpr int kq_tolvenar_scrollervoffset = 6;

// Declared before the table, which stores their addresses. The address of the pop-up function also
// serves as the mark of a pop-up item.
int kq_tolvenar_popup(const kq_ttolvenarmenurow &row);
int kq_tolvenar_thenconsol(const kq_ttolvenarmenurow &row);
int kq_tolvenar_thenpressclose(const kq_ttolvenarmenurow &row);
int kq_tolvenar_thensave(const kq_ttolvenarmenurow &row);
int kq_tolvenar_compileandrun(const kq_ttolvenarmenurow &row);
int kq_tolvenar_askimport(const kq_ttolvenarmenurow &row);
int kq_tolvenar_askexit(const kq_ttolvenarmenurow &row);
int kq_tolvenar_closeplugin(const kq_ttolvenarmenurow &row);
int kq_tolvenar_changerender();
int kq_tolvenar_texteditortool();
int kq_tolvenar_fieldeditortool();
int kq_tolvenar_soundeditortool();
int kq_tolvenar_particletool();
int kq_tolvenar_memorytool();
int kq_tolvenar_windoweditortool();
int kq_tolvenar_systemtool();
int kq_tolvenar_consoltool();
int kq_tolvenar_zovtool();
int kq_tolvenar_launchtool();

// The action starts null and is filled in later; run is given just where the IDE has something to
// do around it.
constexpr kq_ttolvenarmenurow lent(const char *menu, const char *text, kq_ttolvenarmenurun run = nullptr)
{
    return {menu, text, run, nullptr, true};
}
// The action is fixed here and its return value is ignored; the row answers with a redraw.
constexpr kq_ttolvenarmenurow own(const char *menu, const char *text, kq_ttolvenarmenuaction action)
{
    return {menu, text, nullptr, action, false};
}
// There is no action, so run does all the work and chooses the answer.
constexpr kq_ttolvenarmenurow ide(const char *menu, const char *text, kq_ttolvenarmenurun run)
{
    return {menu, text, run, nullptr, false};
}
// A separator is an ordinary row and takes a number in its menu, so adding or removing one shifts
// the codes of the rows after it.
constexpr kq_ttolvenarmenurow separator(const char *menu)
{
    return {menu, "----------------", nullptr, nullptr, false};
}

// Constant-initialised, so a lend made while other units load finds it.
kq_ttolvenarmenurow kq_tolvenar_menurows[] = {
    lent("File", "New base"),
    lent("File", "Set name"),
    lent("File", "Load base"),
    lent("File", "Safe load"),
    lent("File", "Save base"),
    lent("File", "Save as base"),
    lent("File", "Merge base"),
    lent("File", "Import base"),
    lent("File", "Insert world3d"),
    lent("File", "Close base"),
    separator("File"),
    lent("File", "Optimize base"),
    separator("File"),
    lent("File", "Edit field"),
    lent("File", "Insert zoz"),
    lent("File", "Edit texture"),
    lent("File", "Test base"),
    lent("File", "Print status"),
    separator("File"),
    ide("File", "Exit", kq_tolvenar_askexit),

    ide("Edit", "Model        >", kq_tolvenar_popup),
    lent("Edit/Model", "Insert"),
    lent("Edit/Model", "Delete"),
    lent("Edit/Model", "Property"),
    separator("Edit/Model"),
    lent("Edit/Model", "Load model"),
    lent("Edit/Model", "Save model"),
    lent("Edit/Model", "Export model"),
    separator("Edit/Model"),
    lent("Edit/Model", "Insert skin"),
    lent("Edit/Model", "Insert lod"),
    lent("Edit/Model", "Delete skin"),
    lent("Edit/Model", "Delete lod"),
    separator("Edit/Model"),
    lent("Edit/Model", "Insert anim"),
    lent("Edit/Model", "Replace anim"),
    lent("Edit/Model", "Delete anim"),
    lent("Edit/Model", "Rename anim"),
    lent("Edit/Model", "Anim property"),
    separator("Edit/Model"),
    lent("Edit/Model", "Weld object"),
    lent("Edit/Model", "Unweld object"),
    separator("Edit/Model"),
    lent("Edit/Model", "Insert grpanim"),
    lent("Edit/Model", "Delete grpanim"),
    ide("Edit", "Actor        >", kq_tolvenar_popup),
    lent("Edit/Actor", "Select current"),
    lent("Edit/Actor", "Select more"),
    lent("Edit/Actor", "Insert"),
    lent("Edit/Actor", "Delete"),
    lent("Edit/Actor", "Copy"),
    lent("Edit/Actor", "Multiple copy"),
    lent("Edit/Actor", "Property"),
    lent("Edit/Actor", "Edit field"),
    ide("Edit", "Light        >", kq_tolvenar_popup),
    lent("Edit/Light", "Insert"),
    lent("Edit/Light", "Delete"),
    lent("Edit/Light", "Copy"),
    lent("Edit/Light", "Load"),
    lent("Edit/Light", "Save"),
    lent("Edit/Light", "Property"),
    lent("Edit/Light", "Scale"),
    ide("Edit", "Shadow       >", kq_tolvenar_popup),
    lent("Edit/Shadow", "Insert"),
    lent("Edit/Shadow", "Delete"),
    lent("Edit/Shadow", "Property"),
    ide("Edit", "Bundle       >", kq_tolvenar_popup),
    lent("Edit/Bundle", "Insert"),
    lent("Edit/Bundle", "Delete"),
    lent("Edit/Bundle", "Property"),
    ide("Edit", "Bitmap       >", kq_tolvenar_popup),
    lent("Edit/Bitmap", "Insert"),
    lent("Edit/Bitmap", "Delete"),
    lent("Edit/Bitmap", "Edit"),
    ide("Edit", "Eventbox     >", kq_tolvenar_popup),
    lent("Edit/Eventbox", "Insert"),
    lent("Edit/Eventbox", "Delete"),
    lent("Edit/Eventbox", "Load"),
    lent("Edit/Eventbox", "Save"),
    lent("Edit/Eventbox", "Copy"),
    lent("Edit/Eventbox", "Property"),
    ide("Edit", "Pathfind     >", kq_tolvenar_popup),
    lent("Edit/Pathfind", "Insert"),
    lent("Edit/Pathfind", "Delete"),
    lent("Edit/Pathfind", "Load"),
    lent("Edit/Pathfind", "Save"),
    lent("Edit/Pathfind", "Rename"),
    lent("Edit/Pathfind", "Property"),
    lent("Edit/Pathfind", "Edit"),
    separator("Edit/Pathfind"),
    lent("Edit/Pathfind", "Insert node"),
    lent("Edit/Pathfind", "Delete node"),
    lent("Edit/Pathfind", "Node property"),
    separator("Edit/Pathfind"),
    lent("Edit/Pathfind", "Link node"),
    lent("Edit/Pathfind", "Unlink single"),
    lent("Edit/Pathfind", "Unlink node"),
    lent("Edit/Pathfind", "Unlink all"),
    separator("Edit/Pathfind"),
    lent("Edit/Pathfind", "Tessellate"),
    lent("Edit/Pathfind", "Auto link"),
    lent("Edit/Pathfind", "Cleanup"),
    lent("Edit/Pathfind", "Build way"),
    lent("Edit/Pathfind", "Test"),
    ide("Edit", "Path         >", kq_tolvenar_popup),
    lent("Edit/Path", "Insert"),
    lent("Edit/Path", "Import"),
    lent("Edit/Path", "Copy"),
    lent("Edit/Path", "Delete"),
    lent("Edit/Path", "Load"),
    lent("Edit/Path", "Save"),
    lent("Edit/Path", "Property"),
    lent("Edit/Path", "Edit"),
    separator("Edit/Path"),
    lent("Edit/Path", "Insert key"),
    lent("Edit/Path", "Delete key"),
    lent("Edit/Path", "Key property"),
    separator("Edit/Path"),
    lent("Edit/Path", "Tessellate"),

    lent("Project", "Load"),
    lent("Project", "Save"),
    lent("Project", "Save as"),
    lent("Project", "Close"),
    lent("Project", "Update"),
    lent("Project", "Project field"),
    lent("Project", "Import asset"),
    lent("Project", "Field help"),
    lent("Project", "Tool"),
    lent("Project", "Import", kq_tolvenar_askimport),
    lent("Project", "Export"),
    lent("Project", "Set work dir"),
    lent("Project", "Goto work dir"),
    separator("Project"),
    lent("Project", "Helper model"),
    separator("Project"),
    ide("Project", "Basic        >", kq_tolvenar_popup),
    lent("Project/Basic", "New"),
    lent("Project/Basic", "Replace"),
    lent("Project/Basic", "Delete"),
    lent("Project/Basic", "Property"),
    lent("Project/Basic", "Edit"),
    lent("Project/Basic", "Compile", kq_tolvenar_thenconsol),
    // The compile lent here; the run is "File" / "Test base".
    lent("Project/Basic", "Compile & run", kq_tolvenar_compileandrun),
    lent("Project/Basic", "Recompile all", kq_tolvenar_thenconsol),
    lent("Project/Basic", "Import", kq_tolvenar_thenconsol),
    lent("Project/Basic", "Export", kq_tolvenar_thenconsol),
    lent("Project/Basic", "Import all", kq_tolvenar_thenpressclose),
    lent("Project/Basic", "Export all", kq_tolvenar_thenpressclose),
    separator("Project/Basic"),
    lent("Project/Basic", "Set password"),
    lent("Project/Basic", "Encrypt all"),
    lent("Project/Basic", "Decrypt all"),

    lent("View", "Move view"),
    lent("View", "Fast view"),
    lent("View", "Reset view"),
    lent("View", "Front view"),
    lent("View", "Left view"),
    lent("View", "Top view"),
    separator("View"),
    lent("View", "Change view", kq_tolvenar_thensave),
    own("View", "Change render", kq_tolvenar_changerender),

    lent("Scene", "Load"),
    lent("Scene", "Save"),
    lent("Scene", "Save as"),
    lent("Scene", "Merge"),
    ide("Scene", "Edit          >", kq_tolvenar_popup),
    lent("Scene/Edit", "Set name"),
    lent("Scene/Edit", "Insert camera"),
    lent("Scene/Edit", "Delete camera"),
    lent("Scene/Edit", "Record camera"),
    lent("Scene/Edit", "Kill frame"),
    lent("Scene/Edit", "Insert anim"),
    lent("Scene/Edit", "Optimize anim"),
    lent("Scene/Edit", "Scale"),
    lent("Scene/Edit", "Weld"),
    lent("Scene/Edit", "Optimize"),
    lent("Scene/Edit", "Insert octree"),
    lent("Scene/Edit", "Delete octree"),
    lent("Scene/Edit", "Add ambient"),
    lent("Scene/Edit", "Mul ambient"),
    lent("Scene/Edit", "Add omni"),
    lent("Scene/Edit", "Smooth light"),
    lent("Scene/Edit", "Clear light"),
    lent("Scene/Edit", "Trianglify"),
    lent("Scene/Edit", "Ngonify"),
    lent("Scene/Edit", "Generate geom"),
    lent("Scene/Edit", "Change hierarchy mode"),
    lent("Scene/Edit", "Render"),
    lent("Scene/Edit", "Print status"),
    ide("Scene", "Object        >", kq_tolvenar_popup),
    lent("Scene/Object", "Select current"),
    lent("Scene/Object", "Select more"),
    lent("Scene/Object", "Select hierarchy"),
    lent("Scene/Object", "Unselect hierarchy"),
    lent("Scene/Object", "Select all"),
    lent("Scene/Object", "Select none"),
    lent("Scene/Object", "Select invert"),
    lent("Scene/Object", "Select visible"),
    lent("Scene/Object", "Select hidden"),
    lent("Scene/Object", "Link"),
    lent("Scene/Object", "Copy"),
    lent("Scene/Object", "Move"),
    lent("Scene/Object", "Rotate"),
    lent("Scene/Object", "Delete"),
    lent("Scene/Object", "Optimize"),
    lent("Scene/Object", "Property"),
    lent("Scene/Object", "Create box"),
    lent("Scene/Object", "Create sphere"),
    ide("Scene", "Material      >", kq_tolvenar_popup),
    lent("Scene/Material", "Texture property"),
    lent("Scene/Material", "Texture insert"),
    lent("Scene/Material", "Texture delete"),
    lent("Scene/Material", "Texture replace"),
    lent("Scene", "Close"),
    separator("Scene"),
    lent("Scene", "Build world3d"),
    lent("Scene", "Load world3d"),
    lent("Scene", "Save world3d"),
    lent("Scene", "Save as wld3d"),
    lent("Scene", "World3d to scn"),
    lent("Scene", "Merge wld user"),
    lent("Scene", "Build wld geom"),
    lent("Scene", "World3d status"),
    lent("Scene", "Close world3d"),

    own("Tools", "System", kq_tolvenar_systemtool),
    own("Tools", "Console", kq_tolvenar_consoltool),
    own("Tools", "Options", kq_tolvenar_option),
    own("Tools", "Reset options", kq_tolvenar_resetoption),
    separator("Tools"),
    own("Tools", "Zov execute", kq_tolvenar_zovtool),
    own("Tools", "Text editor", kq_tolvenar_texteditortool),
    own("Tools", "Benchmark", kq_tolvenar_benchmark),
    lent("Tools", "Bvale"),
    own("Tools", "Field editor", kq_tolvenar_fieldeditortool),
    own("Tools", "Exe compiler", kq_tolvenar_executablecompiler),
    own("Tools", "Pack file", kq_tolvenar_packfile),
    own("Tools", "Crypt file", kq_tolvenar_cryptfile),
    own("Tools", "Sound editor", kq_tolvenar_soundeditortool),
    lent("Tools", "Graph editor"),
    own("Tools", "Particle edit", kq_tolvenar_particletool),
    lent("Tools", "Ground generat"),
    own("Tools", "Memory editor", kq_tolvenar_memorytool),
    own("Tools", "Window editor", kq_tolvenar_windoweditortool),
    separator("Tools"),
    own("Tools", "Load plugin", kq_tolvenar_pluginload),
    ide("Tools", "Close plugin", kq_tolvenar_closeplugin),
    own("Tools", "Launch plugin", kq_tolvenar_launchtool),

    own("Help", "Browse help", kq_tolvenar_browsehelp),
};
constexpr int kq_tolvenar_nbmenurow =
    static_cast<int>(sizeof kq_tolvenar_menurows / sizeof kq_tolvenar_menurows[0]);

// Codes as the toolkit counts them: a bar item's menu index times 256 plus
// its number from 1; a pop-up entry's its parent item's code times 256 plus
// its number. Worked out once, from the table alone.
int32_t kq_tolvenar_menucode[kq_tolvenar_nbmenurow];
// The codes do not depend on what has been lent, so they stay valid after the first pass.
bool kq_tolvenar_menucoded = false;

bool kq_tolvenar_sametext(const char *a, const char *b)
{
    return kq_str_cmpcase(a, b) == 0;
}

// -1 is the normal answer for a pop-up's menu such as "Edit/Model", and is how the callers tell
// bar rows from pop-up entries.
int kq_tolvenar_menuindex(const char *menu)
{
    for (int i = 0; i < kq_tolvenar_nbmenu; i++)
        if (kq_tolvenar_sametext(menu, kq_tolvenar_menunames[i]))
            return i;
    return -1;
}

bool kq_tolvenar_ispopup(const kq_ttolvenarmenurow &row)
{
    // The test is on the function, not on the '>' in the text, so a pop-up item must be declared
    // with this run.
    return row.run == kq_tolvenar_popup;
}

// The menu of a pop-up item's entries: "Edit" and "Model        >" make
// "Edit/Model".
void kq_tolvenar_popupmenu(const kq_ttolvenarmenurow &row, char *menu)
{
    // The buffer must hold kq_str_size characters. Copying stops at the first space or '>', so two
    // pop-ups of one bar menu must differ in their first word.
    kq_str_copy(menu, row.menu);
    kq_str_appendchar(menu, '/');
    for (const char *p = row.text; *p != 0 && *p != ' ' && *p != '>'; p++)
        kq_str_appendchar(menu, *p);
}

// Gives each row its code by looking back over the rows before it. "Edit" / "Model" is the first
// row of menu 1, so 1 * 256 + 1 = 257; its entry "Insert" gets 257 * 256 + 1 = 65793. "Actor" is
// the second row of "Edit" and gets 258, because the entries of "Model" belong to another menu and
// are not counted.
void kq_tolvenar_codemenus()
{
    if (kq_tolvenar_menucoded)
        return;
    for (int i = 0; i < kq_tolvenar_nbmenurow; i++) {
        const kq_ttolvenarmenurow &row = kq_tolvenar_menurows[i];
        int number = 1;
        int parent = -1;
        // One backward walk does two jobs: it counts the earlier rows of the same menu, and it
        // finds the nearest earlier pop-up item whose menu this row belongs to.
        for (int j = i - 1; j >= 0; j--) {
            const kq_ttolvenarmenurow &before = kq_tolvenar_menurows[j];
            if (kq_tolvenar_sametext(before.menu, row.menu))
                number++;
            char menu[kq_str_size];
            if (parent < 0 && kq_tolvenar_ispopup(before)) {
                kq_tolvenar_popupmenu(before, menu);
                if (kq_tolvenar_sametext(menu, row.menu))
                    parent = j;
            }
        }
        // A bar row needs no parent. An entry uses its parent's code, already worked out because
        // the parent stands earlier in the table; an entry placed before its pop-up item would get
        // -1.
        const int index = kq_tolvenar_menuindex(row.menu);
        if (index >= 0)
            kq_tolvenar_menucode[i] = index * kq_winbox_menucode + number;
        else
            kq_tolvenar_menucode[i] =
                parent >= 0 ? kq_tolvenar_menucode[parent] * kq_winbox_menucode + number : -1;
    }
    kq_tolvenar_menucoded = true;
}

// The way back from a code to its row. It gives null for a code that no row carries, such as 0,
// since numbers start at 1.
kq_ttolvenarmenurow *kq_tolvenar_findcode(int code)
{
    kq_tolvenar_codemenus();
    for (int i = 0; i < kq_tolvenar_nbmenurow; i++)
        if (kq_tolvenar_menucode[i] == code)
            return &kq_tolvenar_menurows[i];
    return nullptr;
}

// The row must be the table's own element and not a copy, because its index comes from the
// distance to the start of the table.
int kq_tolvenar_rowcode(const kq_ttolvenarmenurow &row)
{
    kq_tolvenar_codemenus();
    return kq_tolvenar_menucode[&row - kq_tolvenar_menurows];
}

// The row's action when it has one; whether it ran.
bool kq_tolvenar_act(const kq_ttolvenarmenurow &row)
{
    if (row.action == nullptr)
        return false;
    row.action();
    return true;
}

// Decides who runs the row. With a run function the answer is that function's; without one the
// action runs if present, and the answer is a redraw even for an unlent row or a separator.
int kq_tolvenar_runrow(const kq_ttolvenarmenurow &row)
{
    if (row.run != nullptr)
        return row.run(row);
    kq_tolvenar_act(row);
    return kq_tolvenar_menuredraw;
}

// One menu "Submenu" of the entries in table order, rolled out beside the
// parent's menu and freed before the chosen entry runs.
int kq_tolvenar_popup(const kq_ttolvenarmenurow &row)
{
    char menu[kq_str_size];
    kq_tolvenar_popupmenu(row, menu);
    kq_twinboxmenu *popup = kq_winbox_createmenu();
    // Entries go in by table order, separators included, so the number the menu gives back matches
    // the one counted for the codes.
    for (const kq_ttolvenarmenurow &entry : kq_tolvenar_menurows)
        if (kq_tolvenar_sametext(entry.menu, menu))
            kq_winbox_addmenu(popup, kq_tolvenar_popupname, entry.text);
    const int code = kq_tolvenar_rowcode(row);
    // Dropping the remainder leaves the code of the bar menu itself: "Scene" / "Edit" has 4 * 256
    // + 5 = 1029, which gives 1024.
    const int chosen = kq_winbox_rollchildmenu(ptr_ttolvenar.menubar, code - code % kq_winbox_menucode, popup, 0);
    kq_winbox_freemenu(popup);
    // Continues that example: choosing the second entry, "Insert camera", looks up 1029 * 256 + 2
    // = 263426. A result of 0 or less means nothing was chosen, and no lookup is made.
    const kq_ttolvenarmenurow *entry = chosen > 0 ? kq_tolvenar_findcode(code * kq_winbox_menucode + chosen) : nullptr;
    if (entry == nullptr)
        return kq_tolvenar_sametext(row.menu, kq_tolvenar_scenemenu) ? kq_tolvenar_menuredraw : kq_tolvenar_menuquiet;
    // The entry's own answer is dropped and a redraw is returned. An entry that answered quiet
    // would still redraw, and one that asked to end the IDE would not end it.
    kq_tolvenar_runrow(*entry);
    return kq_tolvenar_menuredraw;
}

int kq_tolvenar_thenconsol(const kq_ttolvenarmenurow &row)
{
    // The console opens just when the action ran, so an unlent row does not bring up an empty one.
    if (kq_tolvenar_act(row))
        kq_winbox_consol(-1, -1);
    return kq_tolvenar_menuredraw;
}

int kq_tolvenar_thenpressclose(const kq_ttolvenarmenurow &row)
{
    // The prompt is printed before the console opens, so it stands below the action's output when
    // the console is shown.
    if (kq_tolvenar_act(row)) {
        kq_winbox_printconsol("Press close to continue.");
        kq_winbox_consol(-1, -1);
    }
    return kq_tolvenar_menuredraw;
}

int kq_tolvenar_thensave(const kq_ttolvenarmenurow &row)
{
    // The options are stored after the action, so they take in what it changed; with nothing lent
    // nothing is written.
    if (kq_tolvenar_act(row))
        kq_tolvenar_saveoption();
    return kq_tolvenar_menuredraw;
}

// "Unlink single" and "Unlink node" carry out one operation: a lend of
// either is the other's too.
bool kq_tolvenar_sameunlink(const kq_ttolvenarmenurow &row, const char *item)
{
    // Both the row and the lent item must be one of the two names, and the menu must be the
    // path-finding one. The relation works in either direction.
    auto unlink = [](const char *text) {
        return kq_tolvenar_sametext(text, "Unlink single") || kq_tolvenar_sametext(text, "Unlink node");
    };
    return kq_tolvenar_sametext(row.menu, "Edit/Pathfind") && unlink(row.text) && unlink(item);
}

// Every module lends its items while the program loads, so a lend looks
// only at the lent rows whose text starts with the item's letter (A to Z
// folded); both unlink names start alike. Built at the first lend, from the
// constant table.
struct kq_ttolvenarlentchain {
    // The first row for each starting byte, or -1 when there is none; 256 entries cover every
    // value of the key.
    int16_t first[256];
    // The following row with the same key, or -1 at the end. Rows that are not lent also hold -1
    // and are on no chain.
    int16_t next[kq_tolvenar_nbmenurow];
};
// Row numbers are kept in 16 bits, so the table must stay below that limit.
static_assert(kq_tolvenar_nbmenurow < INT16_MAX);

unsigned char kq_tolvenar_chainkey(const char *text)
{
    // Read as unsigned so that a byte above 127 does not become a negative index. Capitals are
    // folded because the names are compared without case; otherwise "insert" would miss the chain
    // of "Insert". An empty text gives key 0.
    const auto c = static_cast<unsigned char>(text[0]);
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

const kq_ttolvenarlentchain &kq_tolvenar_getlentchain()
{
    // A local static is built on the first call, whichever unit makes it, so it does not depend on
    // the order in which units are initialised.
    static const kq_ttolvenarlentchain chain = [] {
        kq_ttolvenarlentchain c{};
        for (int16_t &f : c.first)
            f = -1;
        // Going backwards and putting each row at the head leaves the chains in table order. Under
        // 's', row 1 "Set name" comes first and leads to row 3 "Safe load", then row 4 "Save
        // base".
        for (int i = kq_tolvenar_nbmenurow - 1; i >= 0; i--) {
            c.next[i] = -1;
            if (!kq_tolvenar_menurows[i].lent)
                continue;
            const unsigned char key = kq_tolvenar_chainkey(kq_tolvenar_menurows[i].text);
            c.next[i] = c.first[key];
            c.first[key] = static_cast<int16_t>(i);
        }
        return c;
    }();
    return chain;
}

// Searches every row, lent or not, without regard to case, and returns the first match. Separators
// share one text, so a search for one finds the first in its menu.
const kq_ttolvenarmenurow *kq_tolvenar_findrow(const char *menu, const char *text)
{
    for (const kq_ttolvenarmenurow &row : kq_tolvenar_menurows)
        if (kq_tolvenar_sametext(row.menu, menu) && kq_tolvenar_sametext(row.text, text))
            return &row;
    return nullptr;
}

int kq_tolvenar_compileandrun(const kq_ttolvenarmenurow &row)
{
    // Without a lent compile nothing else happens, since the error count would belong to some
    // earlier compile.
    if (!kq_tolvenar_act(row))
        return kq_tolvenar_menuredraw;
    // The count is read after the compile has run. With no errors the level test starts, or
    // nothing does if that row is not lent; otherwise the console shows the messages. The lookup
    // is used without a null test, so the row "File" / "Test base" must stay in the table under
    // that name.
    if (kq_zov_getnberrorfound() == 0)
        kq_tolvenar_act(*kq_tolvenar_findrow("File", "Test base"));
    else
        kq_winbox_consol(-1, -1);
    return kq_tolvenar_menuredraw;
}

int kq_tolvenar_askimport(const kq_ttolvenarmenurow &row)
{
    // Tested before the question, so the user is not asked about an import that nobody can carry
    // out.
    if (row.action == nullptr)
        return kq_tolvenar_menuredraw;
    // A refusal changes nothing, so the row answers quiet and skips the redraw.
    if (kq_winbox_request("Do you want to import project field?", -1, -1) != kq_winbox_requestok)
        return kq_tolvenar_menuquiet;
    kq_tolvenar_act(row);
    return kq_tolvenar_menuredraw;
}

int kq_tolvenar_askexit(const kq_ttolvenarmenurow &)
{
    // The one row that can answer exit; a refusal redraws.
    if (kq_winbox_request("Do you want to quit Tolvenar?", -1, -1) == kq_winbox_requestok)
        return kq_tolvenar_menuexit;
    return kq_tolvenar_menuredraw;
}

int kq_tolvenar_closeplugin(const kq_ttolvenarmenurow &)
{
    kq_tolvenar_pluginclose();
    // Clears the selection after closing, so it does not go on naming a plugin that is gone.
    ptr_ttolvenar.selectedplugin = -1;
    ptr_ttolvenar.flags |= kq_tolvenar_flagrebuild;
    return kq_tolvenar_menuredraw;
}

// "zbuffer", "wireframe", "mixed", "notexture", and round to "zbuffer"
// from any other value.
int kq_tolvenar_changerender()
{
    static constexpr const char *cycle[] = {"zbuffer", "wireframe", "mixed", "notexture"};
    kq_tfield *options = kq_sys_getfield();
    const char *mode = kq_field_getnamedkeyvalue(options, "render_mode");
    const char *next = cycle[0];
    // Compares with the first three modes and takes the one after the match: "mixed" matches at i
    // = 2 and gives "notexture". The last mode is not compared, so it falls back to "zbuffer", as
    // do a missing and an unknown value. The 4 must follow the length of the list.
    for (int i = 0; i + 1 < 4; i++)
        if (mode != nullptr && kq_str_cmpcase(mode, cycle[i]) == 0)
            next = cycle[i + 1];
    kq_field_setnamedkeyvalue(options, "render_mode", next);
    // Saved at once, so the new mode is kept without a visit to the options.
    kq_tolvenar_saveoption();
    return 0;
}

int kq_tolvenar_texteditortool()
{
    const kq_twinboxcolor &c = ptr_twinbox.color[2];
    // Fills the whole screen first, as the editor takes over from the desktop.
    kq_screen_drawbox(0, 0, kq_screen_getsizex(), kq_screen_getsizey(), 255, c.r, c.g, c.b, 0, 255, 255, 255, 255);
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    // The editor gets the address of the pointer and may change the document or clear it, so the
    // pointer is tested again before the free.
    kq_winbox_texteditor("Text editor", &doc, 0, 0, -1, -1, 0, 7);
    if (doc != nullptr)
        kq_winbox_texteditorfree(doc);
    return 0;
}

int kq_tolvenar_fieldeditortool()
{
    // Starts without a field; whatever the editor returns is owned here and freed, so edits last
    // just as long as the editor unless they are saved inside it.
    kq_tfield *field = kq_winbox_field(nullptr, "Field editor", nullptr, -1, -1);
    if (field != nullptr)
        kq_field_free(field);
    return 0;
}

int kq_tolvenar_soundeditortool()
{
    // The sound that comes back belongs to this call and is freed; null means there is nothing to
    // release.
    kq_tsound *sound = kq_sound_editor(nullptr);
    if (sound != nullptr)
        kq_sound_free(sound);
    return 0;
}

int kq_tolvenar_particletool()
{
    // As with the sound, a returned emitter is freed here because no one else receives it.
    kq_tparticleemitter *emitter = kq_particle_editor(nullptr);
    if (emitter != nullptr)
        kq_particle_emitterfree(emitter);
    return 0;
}

int kq_tolvenar_memorytool()
{
    return kq_winbox_memoryedit(nullptr);
}

int kq_tolvenar_windoweditortool()
{
    kq_winbox_windoweditor();
    return 0;
}

int kq_tolvenar_systemtool()
{
    return kq_winbox_system();
}

int kq_tolvenar_consoltool()
{
    return kq_winbox_consol(-1, -1);
}

int kq_tolvenar_zovtool()
{
    // Wraps the call because a table action takes no arguments; the script is entered at its label
    // "main".
    return kq_tolvenar_runzov("main", nullptr, nullptr, nullptr);
}

int kq_tolvenar_launchtool()
{
    return kq_tolvenar_pluginlaunch("", nullptr, nullptr, nullptr);
}

} // namespace

// Runs a row by name as if it had been chosen, but hands the row's answer to the caller without
// setting the redraw flag or ending the IDE. An unknown name answers quiet and runs nothing.
int kq_tolvenar_runnamedrow(const char *menu, const char *item)
{
    const kq_ttolvenarmenurow *row = kq_tolvenar_findrow(menu, item);
    return row != nullptr ? kq_tolvenar_runrow(*row) : kq_tolvenar_menuquiet;
}

// Puts a module's function into its row. The last lend wins and a null action takes the row back
// to doing nothing; the result is 0 when a row matched and -1 otherwise, also for null names.
int kq_tolvenar_lendmenu(const char *menu, const char *item, kq_ttolvenarmenuaction action)
{
    if (menu == nullptr || item == nullptr)
        return -1;
    int found = -1;
    const kq_ttolvenarlentchain &chain = kq_tolvenar_getlentchain();
    // Follows the one chain that can hold the item, where all rows are lent ones. It goes on after
    // a match because a lend of "Unlink single" must also reach "Unlink node".
    for (int i = chain.first[kq_tolvenar_chainkey(item)]; i >= 0; i = chain.next[i]) {
        kq_ttolvenarmenurow &row = kq_tolvenar_menurows[i];
        if (kq_tolvenar_sametext(row.menu, menu) &&
            (kq_tolvenar_sametext(row.text, item) || kq_tolvenar_sameunlink(row, item))) {
            row.action = action;
            found = 0;
        }
    }
    return found;
}

kq_ttolvenarmenuaction kq_tolvenar_getlentmenu(const char *menu, const char *item)
{
    const kq_ttolvenarmenurow *row = menu != nullptr && item != nullptr ? kq_tolvenar_findrow(menu, item) : nullptr;
    // Null covers three cases alike: no such row, a row of the IDE's own, and a lent row still
    // empty.
    return row != nullptr && row->lent ? row->action : nullptr;
}

// Returns 1 when the IDE is to end and 0 otherwise. A redraw is not carried out here but left as a
// flag.
int kq_tolvenar_menucommand(int code)
{
    // Negative codes are turned away before the lookup, as -1 also marks a row without a place and
    // would match it.
    const kq_ttolvenarmenurow *row = code >= 0 ? kq_tolvenar_findcode(code) : nullptr;
    if (row == nullptr)
        return 0;
    switch (kq_tolvenar_runrow(*row)) {
    case kq_tolvenar_menuexit:
        return 1;
    case kq_tolvenar_menuquiet:
        return 0;
    default:
        ptr_ttolvenar.flags |= kq_tolvenar_flagredraw;
        return 0;
    }
}

void kq_tolvenar_buildmenubar()
{
    // The previous bar is released first, so the function can be called again to rebuild it.
    kq_winbox_freemenu(ptr_ttolvenar.menubar);
    ptr_ttolvenar.menubar = kq_winbox_createmenu();
    // Pop-up entries have no index and are left out; they are added when their item is opened. The
    // table order here is what makes the bar's numbers agree with the codes.
    for (const kq_ttolvenarmenurow &row : kq_tolvenar_menurows)
        if (kq_tolvenar_menuindex(row.menu) >= 0)
            kq_winbox_addmenu(ptr_ttolvenar.menubar, row.menu, row.text);
}

void kq_tolvenar_preloadhelp()
{
    kq_tfield *project = kq_tolvenar_geteditorprojectfield();
    // Needs a project, and a key value of 0 switches the preload off.
    if (project == nullptr || kq_field_getnamedkeyint(project, "tolvenar_autoloadhelp", -1) == 0)
        return;
    // Installs the archive when it has content and is not in memory yet. While that copy is
    // installed the help pane treats the help as busy and shows nothing.
    if (kq_file_getsize(kq_tolvenar_helparchive) > 0 && kq_filememory_isinstalled(kq_tolvenar_helparchive) == 0)
        kq_filememory_install(kq_tolvenar_helparchive);
}

void kq_tolvenar_setstartupscreen()
{
    kq_tfield *options = kq_sys_getfield();
    // One option holds several values: width, height and bits at positions 0 to 2, and a text at
    // position 3.
    const int width = kq_field_getnamedkeyint(options, "tolvenar_startupscreen", 0);
    const int height = kq_field_getnamedkeyint(options, "tolvenar_startupscreen", 1);
    const int bits = kq_field_getnamedkeyint(options, "tolvenar_startupscreen", 2);
    // Without both sizes the current screen mode is kept.
    if (width == 0 || height == 0)
        return;
    char name[kq_str_size] = {};
    const char *value = kq_field_getnamedkeyvalue(options, "tolvenar_startupscreen");
    // The fourth value may be absent; the name is then emptied again, in case the failed read left
    // part of a text in it.
    if (value == nullptr || kq_zov_getfield(name, value, 3) < 0)
        name[0] = 0;
    kq_screen_setmode(width, height, bits, -1, name);
}

// One pass of the IDE: the menu is read first but its command runs last, after the desktop has had
// its turn. A result of 1 ends the IDE.
int kq_tolvenar_manage()
{
    const int code = kq_winbox_menudynamic(ptr_ttolvenar.menubar);
    kq_mouse_displaydynamic();
    kq_keyboard_setlastkey(0);
    kq_tolvenar_managedesktop();
    int32_t *s = ptr_ttolvenar.scroller;
    // Copies the vertical word 1 to word 6 and the horizontal word 4 to word 5. The help tree is
    // drawn and clicked with words 5 and 6, so without this step it would not follow the
    // scrollers.
    s[kq_tolvenar_scrollervoffset] = s[kq_tolvenar_scrollervvalue];
    s[kq_tolvenar_scrollerhoffset] = s[kq_tolvenar_scrollerhvalue];
    return kq_tolvenar_menucommand(code);
}
