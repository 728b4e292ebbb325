#ifndef KQ_TOLVENAR_H
#define KQ_TOLVENAR_H

// The application: the first and the last code the host start runs.

#include <cstdint>

#include "kq_plugin.h"
#include "kq_version.h"

// Start variants besides the ordinary start (0); any other value counts as 0.
constexpr int kq_tolvenar_modebare = 0x42415245;    // no packaged data, no start script
constexpr int kq_tolvenar_modeconsole = 0x434F4E53; // console mode always
constexpr int kq_tolvenar_modequiet = 0x51554954;   // no splash

// Packaged game data, tried in this order at start; the first that mounts
// is used. The executable's own package sits at the offset its last four
// bytes give.
constexpr const char *kq_tolvenar_packagecipher = "tolvenarkq.dsc";
constexpr const char *kq_tolvenar_packageplain = "tolvenarkq.dsk";
constexpr int kq_tolvenar_packagecrypttype = 1;
// The password of the packages made for this platform, shared with the
// executable compiler that enciphers them. A setting rather than a secret:
// it only keeps a package's directory from reading as plain text. Never
// printed or logged.
constexpr const char *kq_tolvenar_defaultpackagepassword = "2to69zkrljugtd9z7vr4e1f";
const char *kq_tolvenar_getpackagepassword();
void kq_tolvenar_setpackagepassword(const char *password);
// The passwords of the packages the executable compiler makes for the
// other platforms' players, which must hold the same ones (cipher type 1).
// This platform's is kq_tolvenar_getpackagepassword. Never printed.
constexpr const char *kq_tolvenar_linuxcellpackagepassword = "xr5sh2sajxqxwtrrqrcmsaq";
constexpr const char *kq_tolvenar_windowspackagepassword = "7fsqwveofolyhd41tkcptip";
constexpr const char *kq_tolvenar_macosxpackagepassword = "47jvrflsfmlzc5fhlq7oa22";
constexpr const char *kq_tolvenar_androidpackagepassword = "xjn4zxn5p7i3lj9b4v2f0fq";
constexpr const char *kq_tolvenar_iospackagepassword = "fhn6frv0vxnn4kq8yjcq115";
// The public key that opens a game's "splashscreen.pak", and the pass phrase
// the executable compiler packs it with (cipher type 2). Never printed.
constexpr const char *kq_tolvenar_defaultsplashkey = "]VNvqV=eEhud]LtZWgopwyySp]thzYBOVDOP57jkAfER";
constexpr const char *kq_tolvenar_defaultsplashphrase = "7f05y76u2oh03glirwbc0e0iy3womk9vzy0ukgk04oc0";
const char *kq_tolvenar_getsplashkey();
void kq_tolvenar_setsplashkey(const char *key);
// The password of the executable compiler's template package (cipher
// type 1); the build's tool makes the package with the same one. Never
// printed or logged.
constexpr const char *kq_tolvenar_defaulttemplatepassword = "q8m2xk5vt0hr7ne";
const char *kq_tolvenar_gettemplatepassword();
void kq_tolvenar_settemplatepassword(const char *password);
// The start script, tried with these extensions in order.
constexpr const char *kq_tolvenar_initname = "init";
// The plugin script a window start inserts.
constexpr const char *kq_tolvenar_pluginname = "plugin";
constexpr const char *kq_tolvenar_scriptorder[] = {".zoc", ".zoz", ".zox", ".zov"};

constexpr int kq_tolvenar_filereadcache = 8192;

struct kq_txarray;
struct kq_tstringarray;
struct kq_tfield;
struct kq_tbase;
struct kq_tzov;
struct kq_twinboxmenu;
struct kq_twbwindow;
struct kq_twbtexteditor;
struct kq_twinboxtreeselect;

// The IDE's bit in flags: the desktop, its windows and the 3D view are
// drawn this frame; the pane windows are made again at the next display.
constexpr int32_t kq_tolvenar_flagredraw = 1;
constexpr int32_t kq_tolvenar_flagrebuild = 2;
// What the centre area, the left and the right pane show (one bit each).
constexpr int32_t kq_tolvenar_centre3d = 1;
constexpr int32_t kq_tolvenar_centremaintext = 2;
constexpr int32_t kq_tolvenar_centredoctext = 4;
constexpr int kq_tolvenar_nbscroller = 8;
constexpr int kq_tolvenar_nbopenflag = 29;
// The scroller word of the horizontal maximum and its value at IDE start.
constexpr int kq_tolvenar_scrollerhmax = 3;
constexpr int kq_tolvenar_hscrollmax = 504;
// The base tree's headings open at IDE start: Project, Base, World, Scene
// (each followed by its sub-headings).
constexpr int kq_tolvenar_openprojectflag = 0;
constexpr int kq_tolvenar_openbaseflag = 2;
constexpr int kq_tolvenar_openworldflag = 18;
constexpr int kq_tolvenar_opensceneflag = 25;

// The IDE's state, cleared as a whole by install.
struct kq_ttolvenar {
    int32_t mode;
    int32_t consolemode;  // 1 when this run has no window
    char name[512];
    char startupdirectory[512];
    kq_txarray *pluginlist;  // a kq_tzov * a cell; null until the first plugin
    int32_t flags;
    int32_t centremode;
    int32_t leftmode;
    int32_t rightmode;
    kq_twinboxmenu *menubar;
    kq_txarray *iconlist;
    int32_t iconscroll;
    int32_t widepane;
    kq_twbwindow *topwindow;
    kq_twbwindow *leftwindow;
    kq_twbwindow *bottomwindow;
    kq_twbwindow *rightwindow;
    kq_twbtexteditor *maintexteditor;
    kq_twbtexteditor *doctexteditor;
    int32_t selectedplugin;
    char pluginpanetitle[512];
    char fieldpanetitle[512];
    kq_tfield *shownfield;
    void *fieldcontrols;
    kq_tstringarray *helpstrings;
    kq_twinboxtreeselect *helptree;
    int32_t previouswidth;
    int32_t previousheight;
    // vertical min, value; horizontal min, max (504), value; the horizontal
    // and vertical offsets the panes read; the total line count
    int32_t scroller[kq_tolvenar_nbscroller];
    int32_t openflags[kq_tolvenar_nbopenflag];
    kq_txarray *directorylist;
    kq_txarray *filelist;
    kq_txarray *volumelist;
};

extern kq_ttolvenar ptr_ttolvenar;

// Brings the engine up; 0 when the program is finished (no main loop), 1
// to continue with kq_tolvenar_main.
// The modules' "kq_zov_importcb" answers that the install registers, in order.
const kq_tpluginfunction *kq_tolvenar_getimportcallbacks(int *count);
int kq_tolvenar_install(int mode);
// The IDE main loop; returns when the user has chosen to exit.
int kq_tolvenar_main();
// Takes the engine down; called after install whatever it returned.
int kq_tolvenar_uninstall();
// The IDE start: 1 when the IDE loop is to run, 0 when it is not (console
// mode, or the command line was taken by its tool).
int kq_tolvenar_maininstall();
int kq_tolvenar_mainuninstall();
// One IDE frame after the display: the menu bar, the present, the desktop's
// input and the chosen menu item; 1 once the user confirmed "Exit".
int kq_tolvenar_manage();
// The desktop drawn into the frame buffer (the caller presents), and its
// input of one frame; 0.
int kq_tolvenar_display();
int kq_tolvenar_managedesktop();

// Opens the file named by the first word of line in the tool its extension
// selects (scripts are compiled and run): 1 when a tool took it, else 0.
int kq_tolvenar_command(const char *line);
// A tool of the command line: reads the file under name and returns 1 when
// it took it. Lent to the row of the extension (any case): 0, -1 when no
// row lists it.
typedef int (*kq_ttolvenartool)(const char *name);
int kq_tolvenar_lendtool(const char *extension, kq_ttolvenartool tool);
// The console interpreter: "" or "console" runs interactively (in console
// mode on standard input), any other line runs once.
int kq_tolvenar_terminalcommand(const char *line);
// Longest console command line.
constexpr int kq_tolvenar_commandsize = 511;

// The virtual-file image the program embeds: the toolkit's pictures and
// fonts and the splash picture. Null and 0 in a program linked without it
// (the same as kq_filevirtual_getimagepointer and its size).
const void *kq_tolvenar_getfilebufferpointer();
int kq_tolvenar_getfilebuffersize();
// The toolkit installed from the embedded image, mounted only meanwhile.
int kq_tolvenar_installwinbox();
constexpr const char *kq_tolvenar_filebuffername = "tolvenar_filebuffer.dsk";
// Fades the game's "splashscreen.pak" (else the embedded picture) in with
// the title, holds it and fades it out, stepped by half the frame time.
void kq_tolvenar_splash();

// The process's exit status: 1 once a script compile or run started from
// the command line or the console reported an error, else 0.
int kq_tolvenar_getexitstatus();

// The options: the keys of the system field, declared with their defaults
// and controls (undeclared keys follow them), applied, and kept in a save
// slot between runs. updateoption makes an empty system field when there is
// none; loadoption replaces it by the stored one (defaults when none loads);
// resetoption starts from the defaults again and stores them. Each returns
// 0; saveoption -1 (with a console warning) when the slot was not written.
int kq_tolvenar_updateoption();
int kq_tolvenar_loadoption();
int kq_tolvenar_saveoption();
int kq_tolvenar_resetoption();
// Remembers the system field as it is (the start's defaults) so that a
// load finding no slot keeps it while it is unchanged; forget lets it go.
void kq_tolvenar_keepdefaultoption();
void kq_tolvenar_forgetdefaultoption();
// The options dialog: the system field in the field editor "Tolvenar
// options", centred; then declared again and saved. 0.
int kq_tolvenar_option();
constexpr const char *kq_tolvenar_optionslot = "tolvenarkq31";
constexpr int kq_tolvenar_optionpack = 6;

// The desktop as the IDE start leaves it: the 3D view in the centre, the
// base tree and the field properties in the panes, no plugin selected, no
// pane window nor text editor, the scrollers at 0 but the horizontal
// maximum, the four top headings of the base tree open.
void kq_tolvenar_setdesktopdefaults();

// The record's accessors.
const char *kq_tolvenar_getstringversion();
const char *kq_tolvenar_getstringfullversion();
const char *kq_tolvenar_getstartupdirectory();
kq_twbtexteditor *kq_tolvenar_getmaintexteditor();
kq_twbtexteditor *kq_tolvenar_getdoctexteditor();
int kq_tolvenar_getdisplayflag();
void kq_tolvenar_setdisplayflag(int flag);
void kq_tolvenar_displayfieldproperty();

// The panes. The right pane's sheet (null for none) under its title; a
// null title only releases the shown sheet and the window.
int kq_tolvenar_setfieldproperty(kq_tfield *field, const char *title);
void kq_tolvenar_managefieldproperty();
// The left pane's file browser over the current directory.
void kq_tolvenar_displayfilebrowser();
int kq_tolvenar_managefilebrowser();
// The bottom window: the last four console lines and a prompt read on a click.
void kq_tolvenar_displaybottomwindow();
void kq_tolvenar_managebottomwindow();
// The right pane's plugin chooser and the chosen plugin's window.
int kq_tolvenar_displayplugin();
int kq_tolvenar_manageplugin();
// The left pane's help tree from the help archive's script.
int kq_tolvenar_displayhelp();
int kq_tolvenar_managehelp();

// IDE plugins: script classes with the labels "install", "uninstall",
// "getname" and "main".
int kq_tolvenar_insertplugin(kq_tzov *plugin);
int kq_tolvenar_deleteplugin(int index);
int kq_tolvenar_getnbplugin();
kq_tzov *kq_tolvenar_getindexedplugin(int index);
kq_tzov *kq_tolvenar_getnamedplugin(const char *name);
int kq_tolvenar_pluginload();
int kq_tolvenar_pluginclose();
// Runs a label of a plugin the user picks, with the values the pointers
// hold (any may be null), and writes $d0, $f0 and $a0 back through them.
int kq_tolvenar_pluginlaunch(const char *label, int *d, float *f, void **a);
// Deletes every plugin, the last first.
void kq_tolvenar_deleteallplugin();

// Script runs and the 3D engine set up from the options.
int kq_tolvenar_runzov(const char *label, int *d, float *f, void **a);
kq_tzov *kq_tolvenar_loadzov();
int kq_tolvenar_installeng3d(int flags);
int kq_tolvenar_uninstalleng3d();
int kq_tolvenar_browsehelp();
void kq_tolvenar_displaytopwindow();
int kq_tolvenar_setmaintexteditor(kq_twbtexteditor *document);
int kq_tolvenar_setdoctexteditor(kq_twbtexteditor *document);

// The icon strip's drawing and input.
void kq_tolvenar_displaytopicon();
void kq_tolvenar_managetopicon();

// The folders above the application reach it only through what they lend
// when the program loads; whatever is not lent does nothing.
// A module's "kq_zov_importcb" answer into its named slot of the import
// list ("baseed", "converter3d", "dialog", "grapheditor",
// "groundgenerator", "help", "importer3d", "interface", "localizer",
// "bvale", "menu"; any case); null empties it. 0, -1 for another name.
typedef int (*kq_ttolvenarginstall)();
int kq_tolvenar_lendimport(const char *name, kq_ttolvenarginstall ginstall);
// The base editor's lifecycle and the view margins it keeps (pixels),
// which the centre text editors are placed by. Copied; null takes it back.
struct kq_ttolvenareditorlend {
    int (*install)();
    int (*uninstall)();
    int (*exit)();
    void (*getmargins)(int *top, int *bottom, int *left, int *right);
    void (*setmargins)(int top, int bottom, int left, int right);
    // The view layout option as the editor cached it (2: the view alone).
    int (*viewmode)();
    // The level's 3D view, drawn in the margins between these two.
    int (*installdisplay)();
    int (*display)();
    int (*uninstalldisplay)();
    kq_tfield *(*getprojectfield)(); // null while no project is open
    kq_tbase *(*getbase)();          // the level being edited, null for none
    // The left pane's base tree, drawn each frame and fed its presses.
    void (*displaybasetree)();
    int (*managebasetree)();
    // The level's lists brought into name order before a redraw.
    int (*update)();
    // The mouse over the 3D view, once a frame: non-zero when the view
    // must be drawn again.
    int (*updatecursorpos)();
};
void kq_tolvenar_seteditorlend(const kq_ttolvenareditorlend *lend);
// The operation of a menu item whose module stands above the application:
// menu is a menu of the bar ("File") or a pop-up as its bar menu and the
// pop-up item's first word ("Edit/Model"); item the text as listed, any
// case. Null takes it back (the item then only redraws). 0, -1 when no
// such item waits for a lend.
typedef int (*kq_ttolvenarmenuaction)();
int kq_tolvenar_lendmenu(const char *menu, const char *item, kq_ttolvenarmenuaction action);
// The help browser of the tools: (archive path) -> 0.
typedef int (*kq_ttolvenarhelpbrowse)(const char *path);
void kq_tolvenar_sethelplend(kq_ttolvenarhelpbrowse browse);
// The terrain generator's lifecycle: installed after the base editor at the
// start, uninstalled before it at the end. Null runs nothing there.
typedef void (*kq_ttolvenarlifecycle)();
void kq_tolvenar_setgroundgeneratorlend(kq_ttolvenarlifecycle install, kq_ttolvenarlifecycle uninstall);

#endif
