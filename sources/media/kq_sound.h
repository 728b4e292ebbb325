#ifndef KQ_SOUND_H
#define KQ_SOUND_H

// Sound samples and the table of 16 voices they play on. The driver's
// sound operations fill the table and drive the mixer behind it.

#include <cstdint>

#include "kq_parentclass.h"
#include "kq_str.h"

// A sample: 16-bit signed frames, left then right for stereo.
struct kq_tsound {
    kq_tstr name;
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    int32_t freq;       // Hz, at least 1
    int32_t stereo;     // 0 or 1
    int32_t size;       // bytes of raw samples
    void *buffer;
    int32_t crunch;     // 0 raw
    int32_t crunchsize;
};

// Silence of nbsample frames; freq at least 1, stereo 0 or 1.
kq_tsound *kq_sound_create(const char *name, int freq, int stereo, int nbsample);
// Drops a holder; below 0 the samples, the owner and the record go.
int kq_sound_free(kq_tsound *sound);
kq_tsound *kq_sound_addref(kq_tsound *sound);
int kq_sound_getref(kq_tsound *sound);
void *kq_sound_getparentclass(kq_tsound *sound);
void kq_sound_setparentclass(kq_tsound *sound, void *value, kq_tparentcallback callback);
const char *kq_sound_getname(kq_tsound *sound);
int kq_sound_getsize(kq_tsound *sound);
void *kq_sound_getbuffer(kq_tsound *sound);
int kq_sound_getfreq(kq_tsound *sound);
int kq_sound_getstereo(kq_tsound *sound);
int kq_sound_getnbsample(kq_tsound *sound);
// A record of its own: a compressed sound stays compressed; no holders, no owner.
kq_tsound *kq_sound_copy(kq_tsound *sound);
void kq_sound_setname(kq_tsound *sound, const char *name);
// Below 1 stores 1; the samples are left as they are.
void kq_sound_setfreq(kq_tsound *sound, int freq);
int kq_sound_getcrunch(kq_tsound *sound);
int kq_sound_getcrunchsize(kq_tsound *sound);
int kq_sound_getglobalvolume();
void kq_sound_setglobalvolume(int volume);
int kq_sound_getstreamblocksize();
void kq_sound_setstreamblocksize(int blocksize);

// ---- coders: every sample becomes a code of 8, 4 or 2 bits ----

constexpr int kq_sound_crunchraw = 0;
constexpr int kq_sound_crunchlast = 5;
constexpr int kq_sound_nbstep = 256;
constexpr int kq_sound_nbimastep = 89;

// Steps of the log methods 1, 4 and 5, from -32765 to 32765 around T[128] = 0.
extern const int32_t (&kq_sound_crunch1table)[kq_sound_nbstep];
extern const int32_t kq_sound_crunch2stepsizetable[kq_sound_nbimastep];
extern const int32_t kq_sound_crunch2indextable[16];
extern const int32_t kq_sound_crunch3indextable[4];
extern const int32_t kq_sound_crunch4table[16];
extern const int32_t kq_sound_crunch5table[4];

// Coded bytes of a sound of size raw bytes in method 1 .. 5 (size for 0).
int64_t kq_sound_getcodedlength(int method, int size, int stereo);

// length: in the raw bytes, out the coded bytes written.
void kq_sound_crunch1(const uint8_t *samples, uint8_t *codes, int stereo, int *length);
void kq_sound_crunch2(const uint8_t *samples, uint8_t *codes, int stereo, int *length);
void kq_sound_crunch3(const uint8_t *samples, uint8_t *codes, int stereo, int *length);
void kq_sound_crunch4(const uint8_t *samples, uint8_t *codes, int stereo, int *length);
void kq_sound_crunch5(const uint8_t *samples, uint8_t *codes, int stereo, int *length);
// length raw bytes from the codes; both cursors are left behind what was
// read and written.
void kq_sound_decrunch1(uint8_t **codes, uint8_t **samples, int stereo, int length);
void kq_sound_decrunch2(uint8_t **codes, uint8_t **samples, int stereo, int length);
void kq_sound_decrunch3(uint8_t **codes, uint8_t **samples, int stereo, int length);
void kq_sound_decrunch4(uint8_t **codes, uint8_t **samples, int stereo, int length);
void kq_sound_decrunch5(uint8_t **codes, uint8_t **samples, int stereo, int length);

// Moves the record to method level (clamped to 0 .. 5), through raw samples.
void kq_sound_crunch(kq_tsound *sound, int level);

// ---- editing, in frames; every operation first makes the record raw ----

void kq_sound_getsample(kq_tsound *sound, int possample, int *left, int *right);
void kq_sound_setsample(kq_tsound *sound, int possample, int left, int right);
void kq_sound_clear(kq_tsound *sound);
void kq_sound_insertsample(kq_tsound *sound, int nbsample, int possample);
void kq_sound_deletesample(kq_tsound *sound, int nbsample, int possample);
void kq_sound_appendsound(kq_tsound *sound, kq_tsound *src, int possample);
void kq_sound_copysound(kq_tsound *sound, int samplepos, kq_tsound *src);
void kq_sound_mixsound(kq_tsound *sound, kq_tsound *src);
void kq_sound_changevolume(kq_tsound *sound, float factor);
void kq_sound_normalize(kq_tsound *sound, int level);
void kq_sound_smooth(kq_tsound *sound);
void kq_sound_smoothmore(kq_tsound *sound);
void kq_sound_generatesinus(kq_tsound *sound, int freq, int volume);
void kq_sound_generatesquare(kq_tsound *sound, int freq, int volume);
void kq_sound_removesilence(kq_tsound *sound);
void kq_sound_convert(kq_tsound *sound, int freq, int stereo);

// ---- files: SOUN chunks, WAVE files and the formats of plug-ins ----

// The chunk's length; a null sound is an empty SOUN.
int kq_sound_savechunck(kq_tsound *sound, int filenum);
kq_tsound *kq_sound_loadchunck(int filenum, int filelen, int offset);
// Saves keep the old file when they fail.
void kq_sound_save(kq_tsound *sound, const char *filename);
kq_tsound *kq_sound_load(const char *filename);
void kq_sound_savewav(kq_tsound *sound, const char *filename);
kq_tsound *kq_sound_loadwav(const char *filename);
// By extension: snd, wav, then the plug-ins, else a SOUN chunk.
void kq_sound_saveall(kq_tsound *sound, const char *filename);
kq_tsound *kq_sound_loadall(const char *filename);

constexpr int kq_sound_nbvoice = 16;
constexpr int kq_soundvoice_flagnone = 0x0;
constexpr int kq_soundvoice_flaglocked = 0x1;
constexpr int kq_soundvoice_flaglockvoice = 0x2;
constexpr int kq_soundvoice_flagloop = 0x4;
constexpr int kq_soundvoice_flaghighlevel = 0x8;
constexpr int kq_soundvoice_flagpaused = 0x10;
constexpr int kq_soundstate_stopped = 0;
constexpr int kq_soundstate_playing = 1;
constexpr int kq_soundstate_paused = 2;

struct kq_tsoundvoice {
    int32_t status;     // 0 free, else the play flags with locked added
    int32_t frequency;  // the sample's own rate
    int32_t volume;     // 0 .. 255
    int32_t pitch;      // 0 .. 8192, 256 the sample's rate
    int32_t panning;    // -255 .. 255
    int32_t size;
    int32_t uservalue;
    void *buffer;       // the mixer's copy of the samples
    void *userpointer;
};

struct kq_txarray;
struct kq_tfileasync;

// The description of a WAVE file.
struct kq_tsoundwavinfo {
    int32_t formtype;       // "WAVE" as a little-endian 32-bit value
    int32_t formattag;
    int32_t nbchannel;
    int32_t samplerate;
    int32_t byterate;
    int32_t blockalign;
    int32_t bitspersample;
    int32_t datasize;       // bytes of the "data" chunk
    int32_t datastart;      // file offset of its contents
};

constexpr int kq_sound_nbcache = 16;
constexpr int kq_sound_maxage = 16;
constexpr int kq_sound_nbqueue = 16;
constexpr int kq_sound_musicblock = 16384;

// A cache cell owns one reference of its sound; empty while sound is null.
struct kq_tsoundcache {
    kq_tstr name;
    kq_tsound *sound;
    int32_t age;            // 0 .. 16; 0 may be replaced
};

// A file loading a block a frame, and the play asked for it.
struct kq_tsoundqueue {
    kq_tstr name;
    int32_t handle;
    kq_tfileasync *async;
    void *buffer;
    int32_t size;
    int32_t volume;
    int32_t pitch;
    int32_t panning;
    int32_t flag;
};

// An ambient sound: by record (not referenced) or by name.
struct kq_tsoundambient {
    kq_tstr name;
    kq_tsound *sound;
    int32_t volume;
    int32_t priority;       // the weight, priority + 1
};

// The sound module's state; the mixer's install clears all of it.
struct kq_tglobalsound {
    int32_t initcount;
    kq_txarray *cache;        // kq_tsoundcache cells
    // Streamed music: buffer null exactly when none is loaded.
    void *musicbuffer;
    kq_tsoundwavinfo *musicinfo;
    int32_t musicblock;
    int32_t musichandle;
    int32_t musicread;        // bytes read since the data start, below the data size
    kq_tstr editorfilename;   // the editor dialogs' last file
    int32_t globalvolume;     // 0 .. 256
    int32_t streamblocksize;  // 0 or more
    kq_tsoundqueue *queue;    // 16 entries, the first nbqueue in use
    int32_t nbqueue;
    kq_tsoundvoice voices[kq_sound_nbvoice];
    kq_txarray *ambient;      // kq_tsoundambient cells
    int32_t ambientfrequency; // ms, the longest delay
    int32_t ambientelapsed;
    int32_t ambienttotal;
    int32_t ambientdelay;
};

extern kq_tglobalsound ptr_tglobalsound;

// The next voice to play on: a free one, else one that is neither kept,
// looping nor high level; -1 when none.
int kq_sound_getfreevoice();

// Voice table accessors: outside 0 .. 15 a get gives 0 and a set does nothing.
int kq_sound_voicegetstatus(int voice);
void kq_sound_voicesetstatus(int voice, int value);
int kq_sound_voicegetfrequency(int voice);
void kq_sound_voicesetfrequency(int voice, int value);
int kq_sound_voicegetvolume(int voice);
void kq_sound_voicesetvolume(int voice, int value);
int kq_sound_voicegetpitch(int voice);
void kq_sound_voicesetpitch(int voice, int value);
int kq_sound_voicegetpanning(int voice);
void kq_sound_voicesetpanning(int voice, int value);
int kq_sound_voicegetsize(int voice);
void kq_sound_voicesetsize(int voice, int value);
void *kq_sound_voicegetbuffer(int voice);
void kq_sound_voicesetbuffer(int voice, void *value);
int kq_sound_voicegetuservalue(int voice);
void kq_sound_voicesetuservalue(int voice, int value);
void *kq_sound_voicegetuserpointer(int voice);
void kq_sound_voicesetuserpointer(int voice, void *value);

// ---- playback (through the driver; nothing while the output is off) ----

// The voice number when flag keeps the voice or loops, else -1.
int kq_sound_playvoice2d(kq_tsound *sound, int volume, int pitch, int panning, int flag);
int kq_sound_playvoice3d(kq_tsound *sound, float x0, float y0, float z0, int angx, int angy, int angz, float x1,
                         float y1, float z1, int volume, int pitch, float distance, int flag);
int kq_sound_play2d(const char *filename, int volume, int pitch, int panning, int flag);
int kq_sound_play3d(const char *filename, float x0, float y0, float z0, int angx, int angy, int angz, float x1,
                    float y1, float z1, int volume, int pitch, float distance, int flag);
void kq_sound_update2d(int voice, int volume, int pitch, int panning);
void kq_sound_update3d(int voice, float x0, float y0, float z0, int angx, int angy, int angz, float x1, float y1,
                       float z1, int volume, int pitch, float distance);
void kq_sound_pause(int voice);
void kq_sound_resume(int voice);
// The driver's answer; 0 while the output is off.
int kq_sound_stop(int voice);
void kq_sound_pauseall();
void kq_sound_resumeall();
void kq_sound_stopall();
int kq_sound_getstate(int voice);
int kq_sound_getpos(int voice);
int kq_sound_getvolume(int voice);
int kq_sound_getpitch(int voice);
int kq_sound_getpanning(int voice);

// ---- lifecycle, cache, load queue and the ambient player ----

// Nest: the first init switches sound on, the last reset off.
void kq_sound_init();
void kq_sound_reset();
int kq_sound_getcachesize();
void kq_sound_setcachesize(int nbcache);
void kq_sound_cache(const char *filename);
void kq_sound_uncache(const char *filename);
void kq_sound_uncacheall();
// Once a frame: finishes at most one queued load, then the driver's pump.
void kq_sound_mixer();
void kq_sound_randomsetfrequency(int frequency);
void kq_sound_randominsert(const char *name, kq_tsound *sound, int volume, int priority);
void kq_sound_randommanage();
void kq_sound_randomfree();

// ---- streamed music ----

// Tracked and zeroed; the caller frees it. Null unless a RIFF WAVE with
// "fmt " and "data".
kq_tsoundwavinfo *kq_sound_loadwavinfo(const char *filename);
void kq_sound_initmusic(const char *filename, int volume, int panning);
// 1 without music, with the output off, or when this block wrapped.
int kq_sound_updatemusic(int volume, int panning);
void kq_sound_resetmusic();

// ---- the editor (the IDE's tool for one sample) ----

// Runs the modal editor on the sound (a new "Sound" when null), which it
// takes over and frees at the end; always null.
kq_tsound *kq_sound_editor(kq_tsound *sound);
// The editor's file dialogs over its file name: load gives the sound read
// or null; save without a file that exists asks for the name.
kq_tsound *kq_sound_editorload();
void kq_sound_editorsave(kq_tsound *sound);
void kq_sound_editorsaveas(kq_tsound *sound);
// The info line: name, ": ", frequency, " Hz ", "stereo " or "mono ",
// samples, " samples ", bytes, " bytes ".
void kq_sound_editorinfo(kq_tsound *sound, char *info);

#endif
