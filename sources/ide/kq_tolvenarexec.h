#ifndef KQ_TOLVENAREXEC_H
#define KQ_TOLVENAREXEC_H

// The executable compiler: its settings record, the ".xcm" settings file,
// the game package and the desktop executables with the package attached;
// beside them (kq_tolvenarexectree, kq_tolvenarexecmobile) the trees made
// from templates and the Android and iOS executables.

#include <cstdint>
#include <initializer_list>

struct kq_tfield;
struct kq_tstream;
struct kq_twbtexteditor;

// The targets, by their bits in the target set.
constexpr int32_t kq_tolvenar_execlinuxx86 = 1;
constexpr int32_t kq_tolvenar_execlinuxx64 = 2;
constexpr int32_t kq_tolvenar_execlinuxppc = 4;
constexpr int32_t kq_tolvenar_execwindowsx86 = 8;
constexpr int32_t kq_tolvenar_execwindowsx64 = 16;
constexpr int32_t kq_tolvenar_execmacosx = 32;
constexpr int32_t kq_tolvenar_execlinuxcell = 64;
constexpr int32_t kq_tolvenar_execandroid = 128;
constexpr int32_t kq_tolvenar_execios = 256;

// The option fields, in the order of the settings file.
enum kq_ttolvenarexecfield {
    kq_tolvenar_execfieldlinuxx86,
    kq_tolvenar_execfieldlinuxx86b,
    kq_tolvenar_execfieldlinuxx64,
    kq_tolvenar_execfieldlinuxx64b,
    kq_tolvenar_execfieldlinuxppc,
    kq_tolvenar_execfieldlinuxppcb,
    kq_tolvenar_execfieldwindowsx86,
    kq_tolvenar_execfieldwindowsx86b,
    kq_tolvenar_execfieldwindowsx64,
    kq_tolvenar_execfieldwindowsx64b,
    kq_tolvenar_execfieldmacosx,
    kq_tolvenar_execfieldmacosxb,
    kq_tolvenar_execfieldandroid,
    kq_tolvenar_execfieldandroidb,
    kq_tolvenar_execfieldandroidc,
    kq_tolvenar_execfieldios,
    kq_tolvenar_execfieldiosb,
    kq_tolvenar_execfieldlinuxcell,
    kq_tolvenar_execfieldlinuxcellb,
    kq_tolvenar_nbexecfield
};

constexpr int kq_tolvenar_execnamesize = 512;
// The settings file's extension and the version its writer records.
constexpr const char *kq_tolvenar_execextension = "xcm";
constexpr int kq_tolvenar_execpack = 6;
// Versions the reader refuses (at or below) and the gates of the fields
// older writers did not store (above them).
constexpr int kq_tolvenar_execoldest = 8783;
constexpr int kq_tolvenar_execlinux2 = 8786;
constexpr int kq_tolvenar_execwindows2 = 8787;
constexpr int kq_tolvenar_execmacosx2 = 8788;
constexpr int kq_tolvenar_execsourcelist = 12287;

// The window's record: created with the defaults when it opens, freed
// when it closes.
struct kq_ttolvenarexec {
    char name[kq_tolvenar_execnamesize];
    int32_t targets;
    char initfile[kq_tolvenar_execnamesize];
    char splashfile[kq_tolvenar_execnamesize];
    char packagefile[kq_tolvenar_execnamesize];
    int32_t expert;
    kq_twbtexteditor *filelist;
    kq_twbtexteditor *sourcelist;
    char settingsfile[kq_tolvenar_execnamesize];
    kq_tfield *field[kq_tolvenar_nbexecfield];
};

kq_ttolvenarexec *kq_tolvenar_execnew();
void kq_tolvenar_execfree(kq_ttolvenarexec *exec);
// The 19 fields with their titles, keys and defaults (the old ones freed).
void kq_tolvenar_execdefaultfields(kq_ttolvenarexec *exec);
// A key of a flag control is on when its value's first word is a non-zero
// decimal; a missing key is off.
int kq_tolvenar_execflag(kq_tfield *field, const char *key);

// The settings as the file holds them before packing; a new stream.
kq_tstream *kq_tolvenar_execwrite(const kq_ttolvenarexec *exec);
// Reads what execwrite wrote (any supported version): 0 read, 1 refused by
// its version (nothing changed), -1 malformed (a warning, nothing changed).
int kq_tolvenar_execread(kq_ttolvenarexec *exec, kq_tstream *stream);
// The packed stream file; an existing file is kept first as ".bak". 0 saved.
int kq_tolvenar_execsave(kq_ttolvenarexec *exec, const char *path);
// The current settings file becomes path once it loads; then as execread;
// -1 also when nothing loads.
int kq_tolvenar_execload(kq_ttolvenarexec *exec, const char *path);

// ---- the game package and the executables ----

// Request box texts ("Ok").
constexpr const char *kq_tolvenar_execnodsk = "No dsk file defined!";
constexpr const char *kq_tolvenar_execnopackage = "Error, filevirtual not found!";
constexpr const char *kq_tolvenar_execbadname = "Invalid executable name!";

// An executable name that stays one name in the current directory: no
// "/", "\\", ":" nor "..". Empty is allowed (outputs bear only suffixes).
bool kq_tolvenar_execnameok(const char *name);
// The package image: the start script, the splash pack and the file list's
// files, plain directory. 0, -1 when no package file is set.
int kq_tolvenar_execgeneratedsk(kq_ttolvenarexec *exec);
// Every stored file of the package written under its name here.
void kq_tolvenar_execextractdsk(kq_ttolvenarexec *exec);
// A modal request acknowledged with "Ok".
void kq_tolvenar_execmessage(const char *text);

// The targets in the order Generate visits them: the first option field
// (its "Createexecutable"), the field of the target's template steps
// ("Createdeb", "Createiss", "Createapp", "Createmakefile"), the stem of
// its templates' names, the player in the start-up directory and the
// output's suffix (none for Android and iOS), the package password (null:
// this platform's own).
struct kq_ttolvenarexectarget {
    int32_t bit;
    int field;
    int options;
    const char *stem;
    const char *player;
    const char *suffix;
    const char *password;
};
constexpr int kq_tolvenar_nbexectarget = 9;
extern const kq_ttolvenarexectarget kq_tolvenar_exectargets[kq_tolvenar_nbexectarget];
// Null for a bit that is no single target.
const kq_ttolvenarexectarget *kq_tolvenar_exectarget(int32_t bit);
// A desktop target's player copied to its output with the package attached.
void kq_tolvenar_execdesktop(const kq_ttolvenarexec *exec, const kq_ttolvenarexectarget &target);
// Every chosen target's steps, in the order of the table: the executable,
// then the Debian tree, installer script or bundle, then the makefile;
// Android's project first. 0, -1 for a refused executable name.
int kq_tolvenar_execgenerate(kq_ttolvenarexec *exec);

// ---- the trees made from templates ----

// The template package, beside the start-up directory.
constexpr const char *kq_tolvenar_exectemplatepackage = "../data/executablecompiler/executablecompiler.dsc";
constexpr const char *kq_tolvenar_execnotemplates = "Error, 'executablecompiler.dsc' not found!";
constexpr const char *kq_tolvenar_execnolicense = "Error, license file not found!";
constexpr const char *kq_tolvenar_execnoicon = "Error, icon not found!";

struct kq_tfilevirtual;
// Mounted at offset 0, cipher type 1, under the template password: null,
// after the request, when it does not mount.
kq_tfilevirtual *kq_tolvenar_execmounttemplates();
void kq_tolvenar_execunmounttemplates(kq_tfilevirtual *templates);

// One directive line (512 bytes): [replace]("key","value") and
// [list]("list","item"), each '"' of value and item doubled so that the
// line reader gives it back as one.
void kq_tolvenar_execreplaceline(char *line, const char *key, const char *value);
void kq_tolvenar_execlistline(char *line, const char *list, const char *item);

// The template steps.
enum kq_ttolvenarexecstep {
    kq_tolvenar_execstepdeb,
    kq_tolvenar_execstepiss,
    kq_tolvenar_execstepapp,
    kq_tolvenar_execstepandroid,
    kq_tolvenar_execstepios,
    kq_tolvenar_execstepmakefile
};
// The step's template of that target loaded (empty when missing) with the
// option values written over its lines from 2 on (a line past its last is
// not written); makefiles also get one list line per source inserted
// before line 6. A new document.
kq_twbtexteditor *kq_tolvenar_exectemplate(const kq_ttolvenarexec *exec, int step, int32_t bit);
// The template processor over doc, which is then freed; the current
// directory is the same afterwards.
void kq_tolvenar_execprocess(kq_twbtexteditor *doc);

// Each step mounts the template package and unmounts it at its end.
// The Debian tree of a Linux target, the installer script of a Windows
// one, the bundle, the Android project, a target's makefile.
void kq_tolvenar_execdeb(const kq_ttolvenarexec *exec, int32_t bit);
void kq_tolvenar_execiss(const kq_ttolvenarexec *exec, int32_t bit);
void kq_tolvenar_execapp(const kq_ttolvenarexec *exec);
void kq_tolvenar_execandroidproject(const kq_ttolvenarexec *exec);
void kq_tolvenar_execmakefile(const kq_ttolvenarexec *exec, int32_t bit);
// The Android executable: the enciphered package, "config.str", the
// resource image, the progress pictures and the launcher icons.
void kq_tolvenar_execandroidexecutable(const kq_ttolvenarexec *exec);
// The iOS executable: its project, the enciphered package, the player and
// the icons.
void kq_tolvenar_execiosexecutable(const kq_ttolvenarexec *exec);
constexpr const char *kq_tolvenar_execandroiddir = "projects/arm_android_eclipse";
constexpr const char *kq_tolvenar_execiosdir = "projects/arm_ios_xcode";

// Helpers of the steps. join: the parts into out (512 bytes); false, with
// out empty, when they do not fit. startuppath: the start-up directory, a
// separator when it ends without one, then relative. value: a key's text,
// empty when the key is missing.
bool kq_tolvenar_execjoin(char *out, std::initializer_list<const char *> parts);
bool kq_tolvenar_execstartuppath(char *out, const char *relative);
const char *kq_tolvenar_execvalue(kq_tfield *field, const char *key);
// The splash pack added to the image being built as "splashscreen.pak".
void kq_tolvenar_execaddsplash(const char *splashfile);
// The picture icon (any format) loaded afresh for each size, scaled to a
// square and saved as PNG; when it does not load, the request once and no
// icon.
struct kq_ttolvenarexecicon {
    int size;
    char path[kq_tolvenar_execnamesize];
};
void kq_tolvenar_execicons(const char *icon, const kq_ttolvenarexecicon *icons, int n);

// "$appid$" from the UTC time of day: 8-4-4-4-12 lower-case hexadecimal
// digits of the CRC register after the bytes 0, seconds, minutes, hours
// (37 bytes out).
void kq_tolvenar_execappid(char *out);
// The Debian tree's installed size in KiB for n Linux packages of an
// executable of size bytes each.
int64_t kq_tolvenar_execinstalledsize(int n, int64_t size);

// ---- the window ----

// "Executable compiler", modal until closed; the script thunk answers 0.
int kq_tolvenar_executablecompiler();
constexpr const char *kq_tolvenar_exectitle = "Executable compiler";
constexpr int kq_tolvenar_execsizex = 300;
constexpr int kq_tolvenar_execsizey = 221;
// Its controls in the loop's order of tests, the targets with their bits.
struct kq_ttolvenarexeccheck {
    const char *name;
    int32_t bit;
    int x, y;
};
constexpr kq_ttolvenarexeccheck kq_tolvenar_execchecks[] = {
    {"Linux x86", kq_tolvenar_execlinuxx86, 2, 20},      {"Linux x64", kq_tolvenar_execlinuxx64, 2, 28},
    {"Linux ppc", kq_tolvenar_execlinuxppc, 2, 36},      {"Linux cell", kq_tolvenar_execlinuxcell, 91, 20},
    {"Windows x86", kq_tolvenar_execwindowsx86, 91, 28}, {"Windows x64", kq_tolvenar_execwindowsx64, 91, 36},
    {"MacOSX", kq_tolvenar_execmacosx, 176, 20},         {"Android", kq_tolvenar_execandroid, 176, 28},
    {"iOS", kq_tolvenar_execios, 176, 36}};

// The actions behind the buttons, apart from their selectors. chosen is
// what the selector gave ("" after Cancel).
// "Executable": the chosen file's name before its first "."; then, in every
// case, lower case with "_" for each blank.
void kq_tolvenar_execsetname(kq_ttolvenarexec *exec, const char *chosen);
// A line into an empty last line of doc, else appended.
void kq_tolvenar_execaddline(kq_twbtexteditor *doc, const char *line);
// file("path","stem.lastext") for a chosen path (512 bytes out).
void kq_tolvenar_execfileline(const char *path, char *line);
// dir("directory","directory",0,0).
void kq_tolvenar_execdirline(const char *directory, char *line);
// By the extension, any case: "xcm" the settings, "fvt" the file list,
// "cod" the source list; others nothing. Load: 0 when something loaded.
int kq_tolvenar_execloadfile(kq_ttolvenarexec *exec, const char *path);
int kq_tolvenar_execsavefile(kq_ttolvenarexec *exec, const char *path);
// Each option field of the target of that bit, in order: the field editor
// in expert mode (its result replaces the field), else the property window.
void kq_tolvenar_execeditfields(kq_ttolvenarexec *exec, int32_t bit);

// ---- the new-project workspace ----

// The project steps, lent by the editor above when the program loads:
// close asks its save question and closes the open project; create makes
// the new project in the current directory (file name, working directory,
// default keys, the two classes), saves it under that name and frees it.
// Unset, nothing is closed or made. Copied; null takes it back.
struct kq_ttolvenarprojectlend {
    int (*close)();
    int (*create)(const char *projectfile);
};
void kq_tolvenar_setprojectlend(const kq_ttolvenarprojectlend *lend);
constexpr const char *kq_tolvenar_execworkspaces = "../workspaces";
constexpr const char *kq_tolvenar_execnewprojectdone = "The new project was created in workspaces.";
constexpr int kq_tolvenar_nbexecdirectory = 25;
extern const char *const kq_tolvenar_execdirectories[kq_tolvenar_nbexecdirectory];
// The workspace "<start-up>/../workspaces/<name>" with its directories and
// project, left current. 0, -1 for a refused name (nothing done).
int kq_tolvenar_execnewproject(kq_ttolvenarexec *exec);

#endif
