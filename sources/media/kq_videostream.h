#ifndef KQ_VIDEOSTREAM_H
#define KQ_VIDEOSTREAM_H

// Video streams: one frame bitmap and one frame sound, read from or written
// to a file one frame at a time. The extension picks the container: numbered
// pictures, AVI (written only), animated sprites, the engine's KQVD file, a
// WAVE soundtrack without pictures, or a "kq_videostream_extension" plug-in.
// Main thread only.

#include <cstdint>

#include "kq_parentclass.h"

struct kq_tbitmap;
struct kq_tsound;
struct kq_tplugincallback;
struct kq_tsoundwavinfo;

constexpr int kq_videostream_namesize = 512;
constexpr int kq_videostream_minsize = 16;

enum kq_tvideostreamcontainer : int {
    kq_videostream_containernone = 0, // sound only (WAVE) or none
    kq_videostream_containerbitmap = 1,
    kq_videostream_containeravi = 2,
    kq_videostream_containerspr = 3,
    kq_videostream_containervid = 4,
    kq_videostream_containerplugin = 5
};

enum kq_tvideostreamsoundcontainer : int {
    kq_videostream_soundnone = 0,
    kq_videostream_soundwav = 1,
    kq_videostream_soundsnd = 2
};

// Operations of the plug-in callback, in its slot 4.
enum kq_tvideostreampluginop : int {
    kq_videostream_opquery = 0,
    kq_videostream_opopen = 1,
    kq_videostream_opclose = 2,
    kq_videostream_opread = 3,
    kq_videostream_opwrite = 4
};

struct kq_tvideostream {
    char name[kq_videostream_namesize];
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    int32_t filemode;        // -1 closed, 0 writing, 1 reading
    int32_t container;       // kq_tvideostreamcontainer
    int32_t soundcontainer;  // kq_tvideostreamsoundcontainer
    int32_t videocrunch;     // crunch level 0 .. 13 of written frames
    int32_t soundcrunch;     // stored only
    int32_t quantization;    // floor of the rate control
    int32_t maxsizeperframe; // packed bytes aimed at, 0 none
    int32_t sizex;
    int32_t sizey;
    int32_t framepersecond;  // 0: no pictures
    int32_t soundfrequency;  // 0: no sound
    int32_t soundstereo;
    int32_t sampleperframe;
    kq_tbitmap *bitmap;      // owned
    kq_tsound *sound;        // owned
    int32_t soundvoice;      // a player's soundtrack voice, -1 none
    int32_t nbframe;
    int32_t currentframe;
    void *videopointer;      // container state
    void *soundpointer;      // WAVE soundtrack state
    kq_tplugincallback *plugin;
};

// ---- record ----

kq_tvideostream *kq_videostream_new();
// Drops a holder; below 0 the parent callback runs and the record goes.
// Neither closes the stream nor frees its frame bitmap and sound.
void kq_videostream_free(kq_tvideostream *stream);
kq_tvideostream *kq_videostream_addref(kq_tvideostream *stream);
int kq_videostream_getref(kq_tvideostream *stream);
void *kq_videostream_getparentclass(kq_tvideostream *stream);
void kq_videostream_setparentclass(kq_tvideostream *stream, void *value, kq_tparentcallback callback);

// ---- frames ----

// mode 1 reads, 0 writes; 1 on success. A failure zeroes the whole record
// (open mode and current frame then -1).
int kq_videostream_open(kq_tvideostream *stream, const char *filename, int mode);
int kq_videostream_read(kq_tvideostream *stream);
int kq_videostream_write(kq_tvideostream *stream);
// Closes the container; frees the frame bitmap and sound, keeps the kinds.
void kq_videostream_close(kq_tvideostream *stream);
// A resized copy drawn in and dithered to the frame bitmap's format.
void kq_videostream_setbitmap(kq_tvideostream *stream, kq_tbitmap *bitmap);
// A converted copy's samples copied in from sample 0.
void kq_videostream_setsound(kq_tvideostream *stream, kq_tsound *sound);

// ---- accessors (0 or null for a null stream; setters ignore it) ----

char *kq_videostream_getname(kq_tvideostream *stream);
void kq_videostream_setname(kq_tvideostream *stream, const char *name);
int kq_videostream_getnbframe(kq_tvideostream *stream);
void kq_videostream_setnbframe(kq_tvideostream *stream, int n);
int kq_videostream_getframepersecond(kq_tvideostream *stream);
void kq_videostream_setframepersecond(kq_tvideostream *stream, int fps);
kq_tbitmap *kq_videostream_getbitmap(kq_tvideostream *stream);
kq_tsound *kq_videostream_getsound(kq_tvideostream *stream);
int kq_videostream_getsizex(kq_tvideostream *stream);
int kq_videostream_getsizey(kq_tvideostream *stream);
void kq_videostream_setsizex(kq_tvideostream *stream, int sizex);
void kq_videostream_setsizey(kq_tvideostream *stream, int sizey);
int kq_videostream_getvideocrunch(kq_tvideostream *stream);
void kq_videostream_setvideocrunch(kq_tvideostream *stream, int crunch);
int kq_videostream_getsoundcrunch(kq_tvideostream *stream);
void kq_videostream_setsoundcrunch(kq_tvideostream *stream, int crunch);
int kq_videostream_getquantization(kq_tvideostream *stream);
void kq_videostream_setquantization(kq_tvideostream *stream, int quantization);
int kq_videostream_getmaxsizeperframe(kq_tvideostream *stream);
void kq_videostream_setmaxsizeperframe(kq_tvideostream *stream, int size);
int kq_videostream_getsoundfrequency(kq_tvideostream *stream);
// 0 keeps the old frequency.
void kq_videostream_setsoundfrequency(kq_tvideostream *stream, int freq);
int kq_videostream_getsoundstereo(kq_tvideostream *stream);
// Stores stereo & 1.
void kq_videostream_setsoundstereo(kq_tvideostream *stream, int stereo);
int kq_videostream_getsampleperframe(kq_tvideostream *stream);
void kq_videostream_setsampleperframe(kq_tvideostream *stream, int n);
int kq_videostream_getcurrentframe(kq_tvideostream *stream);
// The counter only; the file position stays.
void kq_videostream_setcurrentframe(kq_tvideostream *stream, int frame);
int kq_videostream_getfilemode(kq_tvideostream *stream);
int kq_videostream_getsoundvoice(kq_tvideostream *stream);
void kq_videostream_setsoundvoice(kq_tvideostream *stream, int voice);
void *kq_videostream_getvideopointer(kq_tvideostream *stream);
void kq_videostream_setvideopointer(kq_tvideostream *stream, void *pointer);
void *kq_videostream_getsoundpointer(kq_tvideostream *stream);
void kq_videostream_setsoundpointer(kq_tvideostream *stream, void *pointer);

// ---- KQVD file ----

constexpr int kq_videostream_vidminversion = 8292;  // older files are refused
constexpr int kq_videostream_vidmaxquantization = 256;

struct kq_tvideostreamvid {
    int32_t file;
    int32_t filesize;        // reading
    int32_t nbframeposition; // writing: file position of the NBFR value
    int32_t quantization;    // in use by the frame codecs (writing)
    kq_tbitmap *previous;    // 16 bits, the last decoded frame
    uint8_t *videobuffer;    // reading: one packed frame
    int32_t videobuffersize;
    uint8_t *soundbuffer;    // reading: one packed sound block
    int32_t soundbuffersize;
    int32_t firstframe;      // offsets within the KQVD payload
    int32_t nextframe;
    char temporary[kq_videostream_namesize]; // writing: the name written under
    char filename[kq_videostream_namesize];
};

// Quantization in use after a frame packed to size bytes against the
// target maxsize, floored at 0 and at the stream's quantization.
int kq_videostream_ratecontrol(int quantization, int size, int maxsize, int floor);

int kq_videostream_openvid(kq_tvideostream *stream, const char *filename, int mode);
int kq_videostream_readvid(kq_tvideostream *stream);
int kq_videostream_writevid(kq_tvideostream *stream);
void kq_videostream_closevid(kq_tvideostream *stream);

// ---- image sequences, AVI, WAVE, sprites ----

constexpr int kq_videostream_maxpadding = 6;
constexpr int kq_videostream_defaultfps = 15;

struct kq_tvideostreambitmap {
    char basename[kq_videostream_namesize];
    char extension[kq_videostream_namesize];
};

struct kq_tvideostreamavicell {
    int32_t offset; // of the frame's "00dc" from the "movi" tag
    int32_t size;
};

struct kq_tvideostreamavi {
    int32_t file;
    int32_t nbframeposition;
    int32_t moviposition;
    kq_tvideostreamavicell *index;
    int32_t nbindex;
    int32_t maxindex;
    char temporary[kq_videostream_namesize];
    char filename[kq_videostream_namesize];
};

struct kq_tvideostreamwav {
    kq_tsoundwavinfo *info;
    int32_t file;
    int32_t consumed; // data bytes read since the last wrap
};

struct kq_tvideostreamspr {
    char filename[kq_videostream_namesize];
    int32_t mode;
    void *sprite; // the animated sprite, owned
};

int kq_videostream_openbitmap(kq_tvideostream *stream, const char *filename, const char *extension, int mode);
int kq_videostream_readbitmap(kq_tvideostream *stream);
int kq_videostream_writebitmap(kq_tvideostream *stream);
void kq_videostream_closebitmap(kq_tvideostream *stream);
int kq_videostream_openavi(kq_tvideostream *stream, const char *filename, int mode);
int kq_videostream_readavi(kq_tvideostream *stream);
int kq_videostream_writeavi(kq_tvideostream *stream);
void kq_videostream_closeavi(kq_tvideostream *stream);
int kq_videostream_openwav(kq_tvideostream *stream, const char *filename, int mode);
int kq_videostream_readwav(kq_tvideostream *stream);
int kq_videostream_writewav(kq_tvideostream *stream);
void kq_videostream_closewav(kq_tvideostream *stream);
int kq_videostream_opensnd(kq_tvideostream *stream, const char *filename, int mode);
int kq_videostream_readsnd(kq_tvideostream *stream);
int kq_videostream_writesnd(kq_tvideostream *stream);
void kq_videostream_closesnd(kq_tvideostream *stream);
// Reading loads the whole sprite at open; writing keeps every frame in the
// sprite until close saves it.
int kq_videostream_openspr(kq_tvideostream *stream, const char *filename, int mode);
int kq_videostream_readspr(kq_tvideostream *stream);
int kq_videostream_writespr(kq_tvideostream *stream);
void kq_videostream_closespr(kq_tvideostream *stream);
// Frame time in ms of a written sprite and frames per second of a read one;
// divisors below 1 count as 1.
int kq_videostream_sprframetime(int fps);
int kq_videostream_sprframepersecond(int frametime);

// ---- player ----

constexpr int kq_videostreamplayerflag_loop = 0x1;      // declared; the player never reads it
constexpr int kq_videostreamplayerflag_display = 0x2;
constexpr int kq_videostreamplayerflag_audio = 0x4;     // paced by the sound
constexpr int kq_videostreamplayerflag_zoom = 0x8;
constexpr int kq_videostreamplayerflag_noskip = 0x10;   // run ignores the stop input
constexpr int kq_videostreamplayerflag_waitskip = 0x20; // run waits for the stop input to go
constexpr int kq_videostreamplayerflag_texturedisplay = 0x40;

// At most this many frames are read by one step.
constexpr int kq_videostream_maxstep = 8;

struct kq_tvideostreamplayer {
    kq_tvideostream *stream;                      // not owned
    char soundtrack[kq_videostream_namesize];     // empty: the stream's name + ".snd"
    int32_t flags;
    int32_t time;                                 // ms gathered (timer) or the frame's time (voice)
    int32_t material;
};

// Null for a null stream or one with neither frame bitmap nor frame sound.
// A frame sound starts the driver's double buffer; a refusal drops it.
kq_tvideostreamplayer *kq_videostream_newplayer(kq_tvideostream *stream, int flags);
void kq_videostream_freeplayer(kq_tvideostreamplayer *player);
// 1 when frames were read (and shown), 0 when none was due.
int kq_videostream_streamplayer(kq_tvideostreamplayer *player);
// Plays one pass modally, with its soundtrack, until the end or the stop input.
void kq_videostream_runplayer(kq_tvideostreamplayer *player);
kq_tvideostream *kq_videostream_getplayervideostream(kq_tvideostreamplayer *player);
void kq_videostream_setplayeraudiostream(kq_tvideostreamplayer *player, const char *filename);
int kq_videostream_getplayermaterial(kq_tvideostreamplayer *player);
void kq_videostream_setplayermaterial(kq_tvideostreamplayer *player, int material);

// The texture display of a frame (flag 0x40): the 3D pipeline uploads the
// pixels (16-bit, or null when the frame is not) into its material of that
// index and draws it over the whole screen as one frame. Lent by the
// renderer; unset, or set to null, nothing is shown.
using kq_tvideostreamtexturedisplay = void (*)(int material, const uint16_t *pixels, int width, int height);
void kq_videostream_settexturedisplay(kq_tvideostreamtexturedisplay display);

#endif
