#ifndef KQ_PARTICLE_H
#define KQ_PARTICLE_H

// Particles: emitters and their PEMI files, one global launch state with
// the list of live particles it feeds, their display in 3D (with a level)
// and 2D (without), and the emitter manager of the running level. Main
// thread only; times in milliseconds, angles 8192 units per turn.

#include <cstdint>

#include "kq_math.h"

struct kq_tactor;
struct kq_tbase;
struct kq_tbitmap;
struct kq_tmodel;
struct kq_txarray;

constexpr int kq_particle_namesize = 512;

// Emitter flags.
constexpr uint32_t kq_particle_emitterflagstopped = 0x1;
constexpr uint32_t kq_particle_emitterflagdisabled = 0x2;

// Launch flags, also a particle's flags.
constexpr uint32_t kq_particle_flagcollision = 0x1;
constexpr uint32_t kq_particle_flaggravity = 0x2;
constexpr uint32_t kq_particle_flagrandomdirection = 0x4;
constexpr uint32_t kq_particle_flagrandomang = 0x8;
constexpr uint32_t kq_particle_flagrandomscale = 0x10;
constexpr uint32_t kq_particle_flagrandomvector = 0x20;
constexpr uint32_t kq_particle_flagrandomrotation = 0x40;
constexpr uint32_t kq_particle_flaglockangx = 0x80;
constexpr uint32_t kq_particle_flaglockangy = 0x100;
constexpr uint32_t kq_particle_flaglockangz = 0x200;
constexpr uint32_t kq_particle_flaglocktocamera = 0x400;

// Writer versions of the EMIT payload: raw little-endian values with
// 512-byte names up to this one, the actor name only above the other.
constexpr int kq_particle_versionraw = 8529;
constexpr int kq_particle_versionnoactorname = 8288;

// One particle effect and the runtime state of one emitting instance. The
// record owns none of the actor, model and bitmap it points to.
struct kq_tparticleemitter {
    uint32_t flags; // 0x1 stopped, 0x2 disabled
    int32_t locktocamera;
    float cameraheight;
    int32_t collision;
    int32_t gravity;
    int32_t randomdirection;
    int32_t randomang;
    int32_t randomscale;
    int32_t randomvector;
    int32_t randomrotation;
    int32_t lockangx;
    int32_t lockangy;
    int32_t lockangz;
    int32_t lifecount; // of each particle; 0: until deleted
    float maxspeed;
    char actorname[kq_particle_namesize];
    kq_tactor *actor;
    char modelname[kq_particle_namesize];
    kq_tmodel *model;
    char materialname[kq_particle_namesize];
    int32_t material; // world material index
    kq_tbitmap *bitmap;
    int32_t render; // shader type 0 .. 25
    float mapx, mapy;
    float sizemap;
    float size;
    int32_t period;
    float boxsize[3];
    int32_t life;  // of one emission cycle; 0: forever
    int32_t pause; // after each cycle; 0 with a life: stops after one
    float vector[3];
    float rotation[3];
    int32_t globalcolor[3]; // red, green, blue
    int32_t colortime;
    int32_t alphatime;
    int32_t startcolor[4]; // alpha, red, green, blue
    int32_t endcolor[4];
    float startscale;
    float endscale;
    float gravityspeed;
    float gravityfactor;
    float gravityground;
    int32_t nbparticle;
    float distancemax;
    float pos[3];
    int32_t sector;
    float ang[3];
    int32_t periodtimer; // -1: launch at the next manage
    int32_t lifetimer;
    int32_t userid;
    void *userpointer;
};

// One live particle, a cell of the particle list (cells never move).
struct kq_tparticle {
    uint32_t flags;
    int32_t sector;
    kq_tmodel *model; // null for picture particles
    int32_t material;
    kq_tbitmap *bitmap;
    int32_t render;
    float mapx, mapy, sizemap;
    float size;
    float pos[3];
    float ang[3];
    int32_t globalcolor[3];
    float colorfactor, colorfactorstep;
    float alphafactor, alphafactorstep;
    float color[4]; // alpha, red, green, blue
    float colorstep[4];
    float scale;
    float scalerandom; // never set
    float scalestep;
    float vector[3];
    float rotation[3];
    float rotationrandom[3]; // never set
    float ground;
    int32_t lifecount;
    float maxspeed;
    float starty;
    float gravityspeed;
    float gravity;
    int32_t gravitycount;
    int32_t count; // age
    void *userpointer;
};

// The launch state, the live particles and the emitter manager.
struct kq_tglobalparticle {
    uint32_t flags;
    int32_t lifecount;
    float pos[3];
    int32_t sector;
    float ang[3];
    float boxsize[3];
    float vector[3];
    float rotation[3];
    int32_t globalcolor[3];
    float colorfactor, colorfactorstep;
    float alphafactor, alphafactorstep;
    float color[4];
    float colorstep[4];
    float scale, scalestep;
    kq_tmodel *model;
    int32_t material;
    kq_tbitmap *bitmap;
    int32_t render;
    float mapx, mapy, sizemap, size;
    float maxspeed;
    float gravityspeed, gravity, ground;
    kq_tmatrix *matrix[2];
    kq_txarray *list; // free list of kq_tparticle
    float zmin, zmax;
    kq_tbase *managerbase;
    kq_txarray *emitterlist; // cells of kq_tparticleemitter pointers
};

extern kq_tglobalparticle ptr_tglobalparticle;

// ---- emitter lifecycle ----

kq_tparticleemitter *kq_particle_emitternew();
// A byte copy: the pointers are shared.
kq_tparticleemitter *kq_particle_emittercopy(kq_tparticleemitter *emitter);
void kq_particle_emitterfree(kq_tparticleemitter *emitter);
// Stopped bit cleared, period timer -1, life timer 0; the disabled bit stays.
void kq_particle_emitterrestart(kq_tparticleemitter *emitter);
void kq_particle_emitterstop(kq_tparticleemitter *emitter);
int kq_particle_emitterisrunning(kq_tparticleemitter *emitter);
void kq_particle_emitterenable(kq_tparticleemitter *emitter, int flag);
int kq_particle_emitterisenabled(kq_tparticleemitter *emitter);

// ---- emitter accessors: setters ignore null, getters give 0 for it ----

int kq_particle_emittergetlocktocamera(kq_tparticleemitter *emitter);
void kq_particle_emittersetlocktocamera(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetcollision(kq_tparticleemitter *emitter);
void kq_particle_emittersetcollision(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetgravity(kq_tparticleemitter *emitter);
void kq_particle_emittersetgravity(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetrandomdirection(kq_tparticleemitter *emitter);
void kq_particle_emittersetrandomdirection(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetrandomang(kq_tparticleemitter *emitter);
void kq_particle_emittersetrandomang(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetrandomscale(kq_tparticleemitter *emitter);
void kq_particle_emittersetrandomscale(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetrandomvector(kq_tparticleemitter *emitter);
void kq_particle_emittersetrandomvector(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetrandomrotation(kq_tparticleemitter *emitter);
void kq_particle_emittersetrandomrotation(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetlockangx(kq_tparticleemitter *emitter);
void kq_particle_emittersetlockangx(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetlockangy(kq_tparticleemitter *emitter);
void kq_particle_emittersetlockangy(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetlockangz(kq_tparticleemitter *emitter);
void kq_particle_emittersetlockangz(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetlifecount(kq_tparticleemitter *emitter);
void kq_particle_emittersetlifecount(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetrender(kq_tparticleemitter *emitter);
void kq_particle_emittersetrender(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetperiod(kq_tparticleemitter *emitter);
// 0 or below stores 1.
void kq_particle_emittersetperiod(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetlife(kq_tparticleemitter *emitter);
void kq_particle_emittersetlife(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetpause(kq_tparticleemitter *emitter);
void kq_particle_emittersetpause(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetnbparticle(kq_tparticleemitter *emitter);
void kq_particle_emittersetnbparticle(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetmaterial(kq_tparticleemitter *emitter);
void kq_particle_emittersetmaterial(kq_tparticleemitter *emitter, int value);
int kq_particle_emittergetuserid(kq_tparticleemitter *emitter);
void kq_particle_emittersetuserid(kq_tparticleemitter *emitter, int value);

float kq_particle_emittergetcameraheight(kq_tparticleemitter *emitter);
void kq_particle_emittersetcameraheight(kq_tparticleemitter *emitter, float value);
float kq_particle_emittergetmaxspeed(kq_tparticleemitter *emitter);
void kq_particle_emittersetmaxspeed(kq_tparticleemitter *emitter, float value);
float kq_particle_emittergetsizemap(kq_tparticleemitter *emitter);
void kq_particle_emittersetsizemap(kq_tparticleemitter *emitter, float value);
float kq_particle_emittergetsize(kq_tparticleemitter *emitter);
void kq_particle_emittersetsize(kq_tparticleemitter *emitter, float value);
float kq_particle_emittergetstartscale(kq_tparticleemitter *emitter);
void kq_particle_emittersetstartscale(kq_tparticleemitter *emitter, float value);
float kq_particle_emittergetendscale(kq_tparticleemitter *emitter);
void kq_particle_emittersetendscale(kq_tparticleemitter *emitter, float value);
float kq_particle_emittergetgravityspeed(kq_tparticleemitter *emitter);
void kq_particle_emittersetgravityspeed(kq_tparticleemitter *emitter, float value);
float kq_particle_emittergetgravityfactor(kq_tparticleemitter *emitter);
void kq_particle_emittersetgravityfactor(kq_tparticleemitter *emitter, float value);
float kq_particle_emittergetgravityground(kq_tparticleemitter *emitter);
void kq_particle_emittersetgravityground(kq_tparticleemitter *emitter, float value);
float kq_particle_emittergetdistancemax(kq_tparticleemitter *emitter);
void kq_particle_emittersetdistancemax(kq_tparticleemitter *emitter, float value);

kq_tactor *kq_particle_emittergetactor(kq_tparticleemitter *emitter);
void kq_particle_emittersetactor(kq_tparticleemitter *emitter, kq_tactor *actor);
kq_tmodel *kq_particle_emittergetmodel(kq_tparticleemitter *emitter);
void kq_particle_emittersetmodel(kq_tparticleemitter *emitter, kq_tmodel *model);
kq_tbitmap *kq_particle_emittergetbitmap(kq_tparticleemitter *emitter);
void kq_particle_emittersetbitmap(kq_tparticleemitter *emitter, kq_tbitmap *bitmap);
void *kq_particle_emittergetuserpointer(kq_tparticleemitter *emitter);
void kq_particle_emittersetuserpointer(kq_tparticleemitter *emitter, void *pointer);

// Several values: zeros written for null.
void kq_particle_emittergetcoordmap(kq_tparticleemitter *emitter, float *mapx, float *mapy);
void kq_particle_emittersetcoordmap(kq_tparticleemitter *emitter, float mapx, float mapy);
void kq_particle_emittergetboxsize(kq_tparticleemitter *emitter, float *x, float *y, float *z);
void kq_particle_emittersetboxsize(kq_tparticleemitter *emitter, float x, float y, float z);
void kq_particle_emittergetvector(kq_tparticleemitter *emitter, float *x, float *y, float *z);
void kq_particle_emittersetvector(kq_tparticleemitter *emitter, float x, float y, float z);
void kq_particle_emittergetrotation(kq_tparticleemitter *emitter, float *x, float *y, float *z);
void kq_particle_emittersetrotation(kq_tparticleemitter *emitter, float x, float y, float z);
void kq_particle_emittergetpos(kq_tparticleemitter *emitter, float *x, float *y, float *z);
void kq_particle_emittersetpos(kq_tparticleemitter *emitter, float x, float y, float z);
void kq_particle_emittergetang(kq_tparticleemitter *emitter, float *x, float *y, float *z);
void kq_particle_emittersetang(kq_tparticleemitter *emitter, float x, float y, float z);
void kq_particle_emittergetglobalcolor(kq_tparticleemitter *emitter, int *red, int *green, int *blue);
void kq_particle_emittersetglobalcolor(kq_tparticleemitter *emitter, int red, int green, int blue);
void kq_particle_emittergetstartcolortime(kq_tparticleemitter *emitter, int *alphatime, int *colortime);
void kq_particle_emittersetstartcolortime(kq_tparticleemitter *emitter, int alphatime, int colortime);
void kq_particle_emittergetstartcolor(kq_tparticleemitter *emitter, int *alpha, int *red, int *green, int *blue);
void kq_particle_emittersetstartcolor(kq_tparticleemitter *emitter, int alpha, int red, int green, int blue);
void kq_particle_emittergetendcolor(kq_tparticleemitter *emitter, int *alpha, int *red, int *green, int *blue);
void kq_particle_emittersetendcolor(kq_tparticleemitter *emitter, int alpha, int red, int green, int blue);

// The buffers inside the record (null for null); the setters copy at most
// 511 characters and resolve nothing.
char *kq_particle_emittergetactorname(kq_tparticleemitter *emitter);
void kq_particle_emittersetactorname(kq_tparticleemitter *emitter, const char *name);
char *kq_particle_emittergetmodelname(kq_tparticleemitter *emitter);
void kq_particle_emittersetmodelname(kq_tparticleemitter *emitter, const char *name);
char *kq_particle_emittergetmaterialname(kq_tparticleemitter *emitter);
void kq_particle_emittersetmaterialname(kq_tparticleemitter *emitter, const char *name);

// ---- emitter files (".ptc": one PEMI chunk) ----

// PEMI's length; a null emitter writes an empty PEMI.
int kq_particle_emittersavechunck(kq_tparticleemitter *emitter, int file);
// 0 when saved, -1 when the old file was kept.
int kq_particle_emittersave(kq_tparticleemitter *emitter, const char *filename);
// A new emitter with the unstored fields 0, or null.
kq_tparticleemitter *kq_particle_emitterloadchunck(int file, int end, int offset);
kq_tparticleemitter *kq_particle_emitterload(const char *filename);

// ---- launch state ----

// The list; null when it could not be made.
kq_txarray *kq_particle_install();
void kq_particle_uninstall();
// A negative life count stores 0.
void kq_particle_setflag(uint32_t flag, int lifecount, float maxspeed);
void kq_particle_setinstance(kq_tmodel *model, int material, kq_tbitmap *bitmap, int render, float mapx, float mapy,
                             float sizemap, float size);
void kq_particle_setpos(float x, float y, float z, int sector);
void kq_particle_setang(float x, float y, float z);
void kq_particle_setemittersize(float x, float y, float z);
void kq_particle_setvector(float x, float y, float z);
void kq_particle_setrotation(float x, float y, float z);
void kq_particle_setglobalcolor(int red, int green, int blue);
void kq_particle_setstartcolor(int alphatime, int colortime);
// Steps over the life count of the last kq_particle_setflag.
void kq_particle_setcolor(float startalpha, float startred, float startgreen, float startblue, float endalpha,
                          float endred, float endgreen, float endblue);
void kq_particle_setscale(float startscale, float endscale);
void kq_particle_setgravity(float speed, float gravity, float ground);
void kq_particle_setdefaultparam();
// The depth window of manage and display without a level.
void kq_particle_setzlimit(float zmin, float zmax);
void kq_particle_getzlimit(float *zmin, float *zmax);

// ---- launch and run ----

// 0; -1 for a negative count or without an installed list.
int kq_particle_launch(kq_tbase *base, int count);
// One frame of every particle; base null: no level.
void kq_particle_manage(kq_tbase *base);
void kq_particle_delete(kq_tparticle *particle);
void kq_particle_deleteall();
kq_txarray *kq_particle_getxarray();

// ---- particle accessors (a valid particle) ----

int kq_particle_getflag(kq_tparticle *particle);
kq_tmodel *kq_particle_getmodel(kq_tparticle *particle);
int kq_particle_getmaterial(kq_tparticle *particle);
int kq_particle_getrender(kq_tparticle *particle);
int kq_particle_getlifecount(kq_tparticle *particle);
int kq_particle_getcount(kq_tparticle *particle);
float kq_particle_getground(kq_tparticle *particle);
float kq_particle_getmaxspeed(kq_tparticle *particle);
float kq_particle_getstarty(kq_tparticle *particle);
void kq_particle_getcoordmap(kq_tparticle *particle, float *mapx, float *mapy, float *sizemap);
void kq_particle_getpos(kq_tparticle *particle, float *x, float *y, float *z);
void kq_particle_getang(kq_tparticle *particle, float *x, float *y, float *z);
void kq_particle_getvector(kq_tparticle *particle, float *x, float *y, float *z);
void kq_particle_getglobalcolor(kq_tparticle *particle, int *red, int *green, int *blue);
void kq_particle_getscale(kq_tparticle *particle, float *scale, float *scalerandom, float *scalestep);
void kq_particle_getrotation(kq_tparticle *particle, float *x, float *y, float *z, float *randomx, float *randomy,
                             float *randomz);
void kq_particle_getgravity(kq_tparticle *particle, float *speed, float *gravity, int *count);
// Alpha times the alpha factor, red, green, blue times the colour factor,
// then the four steps.
void kq_particle_getcolor(kq_tparticle *particle, float *alpha, float *red, float *green, float *blue,
                          float *stepalpha, float *stepred, float *stepgreen, float *stepblue);
void kq_particle_changepos(kq_tparticle *particle, float x, float y, float z);
void kq_particle_changeang(kq_tparticle *particle, float x, float y, float z);
void kq_particle_changescale(kq_tparticle *particle, float scale);
void *kq_particle_getuserpointer(kq_tparticle *particle);
void kq_particle_setuserpointer(kq_tparticle *particle, void *pointer);

// ---- display ----

// Every live particle: 3D through the level's camera, or 2D onto the
// screen without a level.
void kq_particle_display(kq_tbase *base);

// ---- emitter manager ----

void kq_particle_managerinstall(kq_tbase *base);
void kq_particle_manageruninstall();
// The index; -1 for null or without an installed manager.
int kq_particle_managerinsertemitter(kq_tparticleemitter *emitter, int id);
int kq_particle_managergetnbemitter();
kq_tparticleemitter *kq_particle_managergetindexedemitter(int index);
// A running emitter of that id, recycled or new; the manager's. Null when
// none can be had.
kq_tparticleemitter *kq_particle_managerlaunchfrombundle(int index);
kq_tparticleemitter *kq_particle_managerlaunchfromemitter(kq_tparticleemitter *emitter, int id);
kq_tparticleemitter *kq_particle_managerlaunchfromfile(const char *filename, int id);
// One frame of one emitter; base null: no level.
void kq_particle_emittermanage(kq_tparticleemitter *emitter, kq_tbase *base);
void kq_particle_managermanage();
void kq_particle_managerdisplay();

// ---- editor ----

// What the editor borrows from the editors above it: the long name of a
// render type written into a 512-byte buffer, and the picture file dialog
// (null when nothing was chosen or read). Unset, names stay empty and no
// picture is offered.
struct kq_tparticleeditorlend {
    int (*getrendername)(uint32_t type, char *name);
    kq_tbitmap *(*loadpicture)();
};
void kq_particle_editorsetlend(const kq_tparticleeditorlend *lend);

// The modal editor on emitter (a new one for null): the emitter edited when
// the user leaves, which may be another record after New or Load; the ones
// it replaced are freed. Its bitmap is null: the editor's pictures are gone.
// While a particle list is installed it opens nothing and gives its
// argument (a new emitter for null), since the level's particles would be
// freed under it.
kq_tparticleemitter *kq_particle_editor(kq_tparticleemitter *emitter);

#endif
