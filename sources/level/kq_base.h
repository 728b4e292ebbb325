#ifndef KQ_BASE_H
#define KQ_BASE_H

// Levels (bases): the object database of one game level (its world, models,
// actors, lights, shadows, bitmaps, paths, pathfinding graphs, trigger boxes,
// bundles and script package) and, while installed, the state of the game
// played in it; the one installed level and the sequence descriptors that
// scripts hand from one level to the next. Main thread only.

#include <cstdint>

#include "kq_material3d.h"

struct kq_tactor;
struct kq_tbitmap;
struct kq_teventbox;
struct kq_tfield;
struct kq_tlight;
struct kq_tmodel;
struct kq_tparticleemitter;
struct kq_tpath;
struct kq_tpathfind;
struct kq_tplugincallback;
struct kq_tscn3d;
struct kq_tstream;
struct kq_tworld3d;
struct kq_txarray;
struct kq_tzov;

constexpr int kq_base_namesize = 512;
// What an operation that needs the installed level reports without one.
constexpr char kq_base_notinstalled[] = "Error, base is not installed!";

// ---- level flags ----

constexpr uint32_t kq_base_flagquit = 0x1;
constexpr uint32_t kq_base_flaglock = 0x2;
constexpr uint32_t kq_base_flaglockdisplay = 0x4;
constexpr uint32_t kq_base_flagshadow = 0x8;
constexpr uint32_t kq_base_flagautomatmanaged = 0x10;
constexpr uint32_t kq_base_flagforcedisplay = 0x20;
constexpr uint32_t kq_base_flaginstalled = 0x40;
constexpr uint32_t kq_base_flagmanaging = 0x80;
// Skins pose without weighting the blend (rotate, not rotateblend).
constexpr uint32_t kq_base_flagblendmode = 0x100;

// Fog states.
constexpr int kq_base_fogoff = 0;
constexpr int kq_base_fogfading = 1;
constexpr int kq_base_fogon = 2;

// The report of whole-level work on a running level; the work goes on.
constexpr const char *kq_base_installedmessage = "Error, base is allready installed!";

// Labels of the level's script class, -1 when absent.
enum kq_tbaselabel : int {
    kq_base_labelinstall = 0,
    kq_base_labeluninstall = 1,
    kq_base_labelmanage = 2,
    kq_base_labeldisplay3d = 3,
    kq_base_labeldisplay2d = 4,
    kq_base_labelmemorycardload = 5,
    kq_base_labelmemorycardsave = 6,
    kq_base_nblabel = 7
};

// Plugin callbacks found at install, in this order.
enum kq_tbasecallback : int {
    kq_base_callbackmanage = 0,
    kq_base_callbackdisplay2d = 1,
    kq_base_callbackdisplay3dbegin = 2,
    kq_base_callbackdisplay3dend = 3,
    kq_base_callbackdisplay3dactorbegin = 4,
    kq_base_callbackdisplay3dactorend = 5,
    kq_base_callbackskininitanim = 6,
    kq_base_callbackskinupdateanim = 7,
    kq_base_callbackskingetnbanim = 8,
    kq_base_callbacktestcol3dcylinder = 9,
    kq_base_callbacktestcol3dsphere = 10,
    kq_base_nbcallback = 11
};

// The eight arguments of the fog display.
struct kq_tbasefog {
    int32_t depth; // number of layers
    int32_t densitystart;
    int32_t density;
    int32_t start;
    int32_t step;
    int32_t red, green, blue;
};

// One projected shadow, held inline in the level's list. The pair (sector
// name, object name) is unique in any case.
struct kq_tbaseshadow {
    char sectorname[kq_base_namesize];
    char objectname[kq_base_namesize]; // empty: the sector's shadow plane
    char materialname[kq_base_namesize];
    int32_t sectorindex; // resolved at the level start
    kq_tscn3d *scn3d;    // the world's; null while unresolved
    int32_t objectindex; // -1 when the scene has no such object
    float posx, posy, posz;
    int32_t angx, angy, angz;     // masked 0x1fff
    int32_t alpha, red, green, blue; // masked 0xff
    int32_t render;
    int32_t materialindex; // -1 when the world has no such material
    float precision;
    float distance;
};

constexpr int kq_base_bundlenamesize = 64;

// One named, typed block of bytes, held inline in the level's list.
struct kq_tbasebundle {
    char name[kq_base_bundlenamesize];
    char type[kq_base_bundlenamesize]; // "particleemitter" for emitters
    uint8_t *data;     // owned; the packed stream while crunch is not 0
    kq_tfield *field;  // owned; null when none
    int32_t size;      // unpacked
    int32_t crunch;    // 0 unpacked, 1 .. 6 the crunch level
    int32_t packedsize; // bytes in data; the size while unpacked
    int32_t userid;     // the game's; not stored
    void *userptr;      // the game's; not stored
};

struct kq_tbase {
    char name[kq_base_namesize]; // first: the record is the name
    uint32_t flags;
    int32_t quitvalue; // valid while kq_base_flagquit is set
    void *parentvalue;
    kq_tdeleteparentclass parentcallback;
    int32_t ref; // extra holders; free below 0 destroys
    kq_tworld3d *world; // owned
    kq_tfield *field;   // owned; may be null
    int32_t clock;
    int32_t camerasector;
    int32_t rendersequence; // mask of the display sequences
    float camerax, cameray, cameraz;
    int32_t cameraanglex, cameraangley, cameraanglez; // as passed
    int32_t nbmodel;
    kq_tmodel **model;
    int32_t nbactor;
    kq_tactor **actor;
    int32_t nblight;
    kq_tlight **light;
    int32_t nbshadow;
    kq_tbaseshadow *shadow;
    int32_t nbbitmap;
    kq_tmaterial3d **bitmap; // the world shows their pictures
    int32_t nbpath;
    kq_tpath **path;
    int32_t nbpathfind;
    kq_tpathfind **pathfind;
    kq_txarray *eventbox; // cells kq_teventbox*; null until the first
    kq_txarray *bundle;   // cells kq_tbasebundle; null while none
    kq_txarray *projectile;      // installed only
    kq_txarray *projectilevar;   // installed only
    kq_txarray *immediatelight;  // cells kq_tlight; installed only
    int32_t scriptpass; // last result of the level's install or manage label
    kq_tzov *zovlink;   // classes of the package, installed only
    kq_tzov *scriptclass; // the class "base"
    int32_t label[kq_base_nblabel];
    kq_txarray *message; // the actors' message pool; installed only
    int32_t zozsize;
    uint8_t *zoz; // owned; the compiled script package
    kq_tplugincallback *callback[kq_base_nbcallback];
    int32_t shadowalpha, shadowred, shadowgreen, shadowblue;
    int32_t shadowrender;
    int32_t shadowmaterial;
    int32_t shadowcollisionid;
    float shadowprecision;
    float shadowdistance;
    int32_t fogstate;
    int32_t fogfadefactor;
    kq_tbasefog fog;       // current
    kq_tbasefog fogtarget; // what the fade moves toward
};

constexpr int kq_base_sequencenamesize = 64;

struct kq_tglobalbase {
    kq_tbase *installedlevel; // null while no level runs
    char sequencename[kq_base_sequencenamesize];
    int32_t sequencetype;
    int32_t sequenceid;
    char nextsequencename[kq_base_sequencenamesize];
    int32_t nextsequencetype;
    int32_t nextsequenceid;
    kq_tstream *memorycard; // savegame state
    int32_t displaysequence;
};
extern kq_tglobalbase ptr_tglobalbase;

// ---- lifecycle ----

// Zeroed but the world, a new empty world whose user pointer is the level.
kq_tbase *kq_base_new();
kq_tbase *kq_base_addref(kq_tbase *level);
int kq_base_getref(kq_tbase *level);
// Drops one holder; below 0 everything the level owns goes. A level still
// installed is reported, uninstalled from the global record and freed.
void kq_base_free(kq_tbase *level);
void *kq_base_getparentclass(kq_tbase *level);
void kq_base_setparentclass(kq_tbase *level, void *value, kq_tdeleteparentclass callback);
// Hands a world to the level (the old one is freed) and makes the level its
// user. A running level is reported and keeps its world; the caller keeps
// the one given.
void kq_base_insertworld3d(kq_tbase *level, kq_tworld3d *world);

// ---- running the level ----
// One level is installed at a time; a frame is startmanage, endmanage (and
// the display sequences), then the quit value or -1.

void kq_base_install(kq_tbase *level);
void kq_base_start(kq_tbase *level);
void kq_base_stop(kq_tbase *level);
int kq_base_uninstall(kq_tbase *level);
void kq_base_restart(kq_tbase *level);
int kq_base_manage(kq_tbase *level);
void kq_base_startmanage(kq_tbase *level);
void kq_base_endmanage(kq_tbase *level);
void kq_base_forcemanageautomat(kq_tbase *level);
void kq_base_manageactor(kq_tbase *level, kq_tactor *actor);
void kq_base_managelight(kq_tbase *level, kq_tlight *light);

// ---- display of the running level ----

void kq_base_startdisplay(kq_tbase *level, int sequence);
void kq_base_enddisplay(kq_tbase *level, int sequence);
// Sequences 1 to 31, when the level's mask is not 0.
void kq_base_multipassdisplay(kq_tbase *level);
// Draws the open sequence at once; the rest of the frame is then refused.
void kq_base_forcedisplay(kq_tbase *level);
// Presents the frame: the quit value, or -1.
int kq_base_flush(kq_tbase *level);

// ---- collision queries ----

// Trigger boxes, then (flags 0x1) the world and the game's callback, then
// the actors whose mask shares a bit; each hit pushes the centre out. The OR
// of the hits; the corrected centre and the last normal written.
int kq_base_testcol3dsphere(kq_tbase *level, int mask, float x, float y, float z, float radius, float *ox,
                            float *oy, float *oz, float *nx, float *ny, float *nz, int flags);
// The swept twin: the end point corrected, the start kept.
int kq_base_testcol3dcylinder(kq_tbase *level, int mask, float x, float y, float z, float radius, float *ex,
                              float *ey, float *ez, float *nx, float *ny, float *nz, int flags);

// ---- level files ----

// Sets the level as its world's user and saves the world with the level
// inside; a running level is reported and saved as it plays.
int kq_base_save(kq_tbase *level, const char *name);
// The world's user writer: checks the level, then writes one BASE chunk.
int kq_base_savechunck(kq_tworld3d *world, int file);
// The level of a world file; null when the file holds none (its world
// freed).
kq_tbase *kq_base_load(const char *name);
// The world's user reader: makes the level (every older layout read) and
// attaches it both ways; 0, or -1 after a console line.
int kq_base_loadchunck(kq_tworld3d *world, int file, int end, int start);
// Test seam: 0 has the actors read by chunk opens alone; more reads their
// list that many bytes at a time (kq_base_heldreadsize by default) and
// takes it apart in memory.
constexpr int kq_base_heldreadsize = 1 << 18;
void kq_base_setheldread(int bytes);

// ---- world replacement, merge and check ----

// Whole-level work that would free what a running level plays with: such
// a level is reported and left as it is.

// Rebuilds the world's material table from its sectors, the model skins and
// the bitmap materials.
void kq_base_purgeworld3d(kq_tbase *level);
// Copies into the level what the source has and it lacks, by name; bitmaps
// of the source replace those of the same name. Actors whose model the
// source lacks are left out.
void kq_base_merge(kq_tbase *level, kq_tbase *source);
// Repairs the level before a save: the world's links, the skins, unnamed
// models and actors, actors without a model (a negative index too).
void kq_base_check(kq_tbase *level);

// ---- accessors: null levels read 0, null or zeros, setters ignore them ----

char *kq_base_getname(kq_tbase *level);
// Copies at most 511 characters; never reported.
void kq_base_setname(kq_tbase *level, const char *name);
kq_tworld3d *kq_base_getworld3d(kq_tbase *level);
kq_tfield *kq_base_getfield(kq_tbase *level);
// Replaces the pointer; the old sheet is not freed.
void kq_base_setfield(kq_tbase *level, kq_tfield *field);
// Writes the package's size and bytes.
void kq_base_getzoz(kq_tbase *level, int *size, uint8_t **bytes);
// Owns the block from now on; the old one is not freed here.
void kq_base_setzoz(kq_tbase *level, int size, uint8_t *bytes);
int kq_base_getworld3drendersequence(kq_tbase *level);
void kq_base_setworld3drendersequence(kq_tbase *level, int mask);

kq_tbase *kq_base_getinstalledbase();
int kq_base_isinstalled(kq_tbase *level);
int kq_base_ismanaging(kq_tbase *level);
void kq_base_setflagquit(kq_tbase *level, int value);
// The quit value while one is set, else -1.
int kq_base_getflagquit(kq_tbase *level);
// Bit 0x100: set when on is non-zero; get 0 or 1.
void kq_base_setblendmode(kq_tbase *level, int on);
int kq_base_getblendmode(kq_tbase *level);
void kq_base_lock(kq_tbase *level);
void kq_base_unlock(kq_tbase *level);
int kq_base_getlock(kq_tbase *level);
void kq_base_lockdisplay(kq_tbase *level);
void kq_base_unlockdisplay(kq_tbase *level);
int kq_base_getlockdisplay(kq_tbase *level);

void kq_base_setcamerapos(kq_tbase *level, float x, float y, float z);
void kq_base_getcamerapos(kq_tbase *level, float *x, float *y, float *z);
void kq_base_setcameraang(kq_tbase *level, int x, int y, int z);
void kq_base_getcameraang(kq_tbase *level, int *x, int *y, int *z);
int kq_base_getcamerasector(kq_tbase *level);

// ---- list counts, indexed lookups and indexes (-1 when not listed) ----

int kq_base_getnbmodel(kq_tbase *level);
int kq_base_getnbactor(kq_tbase *level);
int kq_base_getnblight(kq_tbase *level);
int kq_base_getnbbitmap(kq_tbase *level);
int kq_base_getnbpath(kq_tbase *level);
int kq_base_getnbpathfind(kq_tbase *level);
int kq_base_getnbshadow(kq_tbase *level);
kq_tmodel *kq_base_getindexedmodel(kq_tbase *level, int index);
kq_tactor *kq_base_getindexedactor(kq_tbase *level, int index);
kq_tlight *kq_base_getindexedlight(kq_tbase *level, int index);
kq_tmaterial3d *kq_base_getindexedbitmapmaterial3d(kq_tbase *level, int index);
kq_tpath *kq_base_getindexedpath(kq_tbase *level, int index);
kq_tpathfind *kq_base_getindexedpathfind(kq_tbase *level, int index);
int kq_base_getmodelindex(kq_tbase *level, kq_tmodel *model);
int kq_base_getactorindex(kq_tbase *level, kq_tactor *actor);
int kq_base_getlightindex(kq_tbase *level, kq_tlight *light);
int kq_base_getbitmapmaterial3dindex(kq_tbase *level, kq_tmaterial3d *material);
int kq_base_getpathindex(kq_tbase *level, kq_tpath *path);
int kq_base_getpathfindindex(kq_tbase *level, kq_tpathfind *pathfind);
kq_txarray *kq_base_getprojectilexarray(kq_tbase *level);
kq_txarray *kq_base_getimmediatelightxarray(kq_tbase *level);

// ---- global shadow settings, stored unmasked ----

void kq_base_setglobalshadowcolor(kq_tbase *level, int alpha, int red, int green, int blue);
void kq_base_getglobalshadowcolor(kq_tbase *level, int *alpha, int *red, int *green, int *blue);
void kq_base_setglobalshadowrender(kq_tbase *level, int render);
int kq_base_getglobalshadowrender(kq_tbase *level);
void kq_base_setglobalshadowmaterial(kq_tbase *level, int material);
int kq_base_getglobalshadowmaterial(kq_tbase *level);
void kq_base_setglobalshadowcollisionid(kq_tbase *level, int id);
int kq_base_getglobalshadowcollisionid(kq_tbase *level);
void kq_base_setglobalshadowprecision(kq_tbase *level, float precision);
float kq_base_getglobalshadowprecision(kq_tbase *level);
void kq_base_setglobalshadowdistance(kq_tbase *level, float distance);
float kq_base_getglobalshadowdistance(kq_tbase *level);

// ---- fog ----

// The target and the fade factor; without a fade the fog is set at once
// (on when it has layers).
void kq_base_enablefog(kq_tbase *level, int depth, int densitystart, int density, int start, int step, int red,
                       int green, int blue, int fadefactor);
// Fades toward no layers and black, keeping the densities and depths.
void kq_base_disablefog(kq_tbase *level);

// ---- sequences and the memory card; names cut to 63 characters ----

void kq_base_setsequence(const char *name, int type, int id);
char *kq_base_getsequencename();
int kq_base_getsequencetype();
int kq_base_getsequenceid();
void kq_base_setnextsequence(const char *name, int type, int id);
char *kq_base_getnextsequencename();
int kq_base_getnextsequencetype();
int kq_base_getnextsequenceid();
void kq_base_setmemorycardstream(kq_tstream *stream);
kq_tstream *kq_base_getmemorycardstream();

// ---- savegames: the level's section of the memory-card stream ----
// Without a level or a stream nothing is written or read.

// Appends the state of the trigger boxes and the actors.
void kq_base_memorycardsave(kq_tbase *level);
// Reads a section written by the same level back into it. A section of
// another layout (or cut short) is reported once and changes nothing; the
// read position is then where it was.
void kq_base_memorycardload(kq_tbase *level);
// Runs the "memorycardsave" / "memorycardload" label of the level's class,
// then of each actor's (over its clone buffer).
void kq_base_savesequence(kq_tbase *level);
void kq_base_loadsequence(kq_tbase *level);

// ---- asset tools of the editor (console lines, a progress window) ----

// The world's render geometry, then every model skin's, built anew in the
// mode; the model count (0 for null).
int kq_base_generategeom(kq_tbase *level, int type);
// Every world and base texture unpacked, divided by 2 to the power shift
// (AND 31) and, below 256 colours, reduced to that many.
void kq_base_optimizetexture(kq_tbase *level, int shift, int colours);
// The keys of every clip longer than 2 and than minimum frames halved; a
// model with such a clip plays its scenes at half speed.
void kq_base_optimizeanim(kq_tbase *level, int minimum);
// Every world and base texture read anew from the picture of its bitmap's
// name in the directory ("" the current one).
void kq_base_importtexture(kq_tbase *level, const char *directory);

// ---- status ----

// The level's size on the console: textures, objects, faces, keys and the
// length of each list.
void kq_base_printstatus(kq_tbase *level);

// ---- object lists ----
// Inserts append and return the count - 1; deletes shift the later entries
// down; lookups take the first name equal in any case. Edits of a running
// level are reported and carried out all the same.

int kq_base_insertmodel(kq_tbase *level, const char *name);
// Deletes the model's actors and renumbers the later models' actors.
void kq_base_deletemodel(kq_tbase *level, int index);
kq_tmodel *kq_base_getnamedmodel(kq_tbase *level, const char *name);

// -1 for a model index outside the list.
int kq_base_insertactor(kq_tbase *level, const char *name, int modelindex, float x, float y, float z, int angx,
                        int angy, int angz);
// A copy that shares nothing of the source's play.
int kq_base_copyactor(kq_tbase *level, int index);
void kq_base_deleteactor(kq_tbase *level, int index);
kq_tactor *kq_base_getnamedactor(kq_tbase *level, const char *name);

int kq_base_insertlight(kq_tbase *level, const char *name);
kq_tlight *kq_base_copylight(kq_tbase *level, int index);
void kq_base_deletelight(kq_tbase *level, int index);
void kq_base_freelight(kq_tbase *level);
kq_tlight *kq_base_getnamedlight(kq_tbase *level, const char *name);
void kq_base_scalelight(kq_tbase *level, float factor);
// Merges the smallest lights into their nearest partners of the same flags
// until at most keep remain; 0 frees them all.
void kq_base_optimizelight(kq_tbase *level, int keep, float divisor);
// A light for this display pass, first in the immediate list; a template
// is copied whole (its sheet shared) and the other arguments ignored.
void kq_base_launchimmediatelight(kq_tbase *level, kq_tlight *light, int sector, float x, float y, float z, int red,
                                  int green, int blue, float radius, uint32_t flags);

// Replaces the first path of the same name (the result is then count - 1,
// not its index) or appends.
int kq_base_insertpath(kq_tbase *level, kq_tpath *path);
kq_tpath *kq_base_copypath(kq_tbase *level, int index);
void kq_base_deletepath(kq_tbase *level, int index);
void kq_base_freepath(kq_tbase *level);
kq_tpath *kq_base_getnamedpath(kq_tbase *level, const char *name);

int kq_base_insertpathfind(kq_tbase *level, kq_tpathfind *pathfind);
void kq_base_deletepathfind(kq_tbase *level, int index);
void kq_base_freepathfind(kq_tbase *level);
kq_tpathfind *kq_base_getnamedpathfind(kq_tbase *level, const char *name);

int kq_base_inserteventbox(kq_tbase *level, kq_teventbox *box);
void kq_base_deleteeventbox(kq_tbase *level, int index);
// Frees every box and the list itself.
void kq_base_freeeventbox(kq_tbase *level);
kq_teventbox *kq_base_getnamedeventbox(kq_tbase *level, const char *name);
kq_teventbox *kq_base_getindexedeventbox(kq_tbase *level, int index);
int kq_base_geteventboxindex(kq_tbase *level, kq_teventbox *box);
int kq_base_getnbeventbox(kq_tbase *level);

// A picture held as a world material without mip maps; a picture of a base
// bitmap's name takes that bitmap's place and index.
int kq_base_insertbitmap(kq_tbase *level, kq_tbitmap *bitmap);
void kq_base_deletebitmap(kq_tbase *level, int index);
void kq_base_freebitmap(kq_tbase *level);
kq_tbitmap *kq_base_getnamedbitmap(kq_tbase *level, const char *name);
kq_tmaterial3d *kq_base_getnamedbitmapmaterial3d(kq_tbase *level, const char *name);
int kq_base_getbitmapindex(kq_tbase *level, kq_tbitmap *bitmap);
kq_tbitmap *kq_base_getindexedbitmap(kq_tbase *level, int index);

// ---- shadows ----
// After an insert or a rename no two entries share a pair; the later goes.

int kq_base_insertshadow(kq_tbase *level, const char *sectorname, const char *objectname);
void kq_base_setshadowname(kq_tbase *level, int index, const char *sectorname, const char *objectname);
// Copies both names into 512-byte buffers; a bad index leaves them alone.
void kq_base_getshadowname(kq_tbase *level, int index, char *sectorname, char *objectname);
int kq_base_getshadowindex(kq_tbase *level, const char *sectorname, const char *objectname);
void kq_base_deleteshadow(kq_tbase *level, int index);
void kq_base_freeshadow(kq_tbase *level);
void kq_base_setshadowmaterialname(kq_tbase *level, int index, const char *name);
char *kq_base_getshadowmaterialname(kq_tbase *level, int index);
void kq_base_setshadowrender(kq_tbase *level, int index, int render);
int kq_base_getshadowrender(kq_tbase *level, int index);
// Getters of several values write zeros first.
void kq_base_setshadowpos(kq_tbase *level, int index, float x, float y, float z);
void kq_base_getshadowpos(kq_tbase *level, int index, float *x, float *y, float *z);
void kq_base_setshadowang(kq_tbase *level, int index, int x, int y, int z);
void kq_base_getshadowang(kq_tbase *level, int index, int *x, int *y, int *z);
void kq_base_setshadowcolor(kq_tbase *level, int index, int alpha, int red, int green, int blue);
void kq_base_getshadowcolor(kq_tbase *level, int index, int *alpha, int *red, int *green, int *blue);
void kq_base_setshadowdistance(kq_tbase *level, int index, float distance);
float kq_base_getshadowdistance(kq_tbase *level, int index);

// ---- bundles ----
// The list lives from the first insert to the last delete. A bad index (or
// a level without bundles) reads null, 0 or -1; setters ignore it.

int kq_base_insertbundle(kq_tbase *level, const char *name);
void kq_base_deletebundle(kq_tbase *level, int index);
void kq_base_freebundle(kq_tbase *level);
int kq_base_getnbbundle(kq_tbase *level);
int kq_base_getnamedbundle(kq_tbase *level, const char *name);
char *kq_base_getbundlename(kq_tbase *level, int index);
void kq_base_setbundlename(kq_tbase *level, int index, const char *name);
char *kq_base_getbundletype(kq_tbase *level, int index);
void kq_base_setbundletype(kq_tbase *level, int index, const char *type);
int kq_base_getbundlesize(kq_tbase *level, int index);
// Owns the unpacked block from now on; the old one is not freed here.
void kq_base_setbundledata(kq_tbase *level, int index, uint8_t *data, int size);
// Unpacked in place; null when the packed stream does not unpack to the
// size (the bundle then stays packed).
uint8_t *kq_base_getbundlepointer(kq_tbase *level, int index);
int kq_base_getbundlecrunch(kq_tbase *level, int index);
// Method 0 unpacks, 1 .. 6 packs; anything else, an empty bundle or the
// current method changes nothing.
void kq_base_crunchbundle(kq_tbase *level, int index, int method);
kq_tfield *kq_base_getbundlefield(kq_tbase *level, int index);
// The old sheet is not freed here.
void kq_base_setbundlefield(kq_tbase *level, int index, kq_tfield *field);
int kq_base_getbundleuserid(kq_tbase *level, int index);
void kq_base_setbundleuserid(kq_tbase *level, int index, int id);
void *kq_base_getbundleuserpointer(kq_tbase *level, int index);
void kq_base_setbundleuserpointer(kq_tbase *level, int index, void *pointer);
// A new emitter from a "particleemitter" bundle, its material and model
// resolved in the level; the caller owns it. Null for any other bundle.
kq_tparticleemitter *kq_base_createparticleemitterfrombundle(kq_tbase *level, int index);

// ---- camera ----

// Places the camera behind the point at the angles and writes its position
// back into x, y, z.
void kq_base_setcamerafollow(kq_tbase *level, float *x, float *y, float *z, int angx, int angy, int angz,
                             float height, float distance);
// Places the camera looking at the target and writes its x and y angles.
void kq_base_setcameratarget(kq_tbase *level, float x, float y, float z, float targetx, float targety,
                             float targetz, int *angx, int *angy, int angz);
// Moves the camera by minus the vector turned by its angles.
void kq_base_movecamera(kq_tbase *level, float a, float b, float c);

#endif
