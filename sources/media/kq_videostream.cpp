/*
 * Passes frames of picture and sound between a stream record and the container that the file
 * extension picks at open. Open stores the mode, lets the container fill in sizes and rates, then
 * creates the frame bitmap and frame sound from those fields. Read and write then dispatch on
 * container, and on soundcontainer when there are no pictures, while filemode blocks calls that do
 * not suit the open mode. For writing, size, rate and crunch must be set before open, which builds
 * on them. Close comes before the last free, because free releases just the record.
 */
#include "kq_videostream.h"

#include <cstring>

#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_sound.h"
#include "kq_str.h"

namespace {

constexpr char kq_videostream_source[] = "kq_videostream";
constexpr char kq_videostream_callback[] = "kq_videostream_extension";
constexpr char kq_videostream_bitmapcallback[] = "kq_bitmap_extensionload";

// Picture extensions of the image sequence, in the order they are tried.
constexpr const char *kq_videostream_pictures[] = {"pcx", "iff", "bmp", "gif", "tga", "dds", "bvo", "bvf"};

void reset(kq_tvideostream *s)
{
    // Zero gives no container, null pointers and a ref of 0, which stands for one holder.
    std::memset(s, 0, sizeof *s);
    // 0 already means writing, so a closed stream needs its own value.
    s->filemode = -1;
    // The image, AVI and sprite code steps the counter before using it, so -1 makes the first
    // frame number 0.
    s->currentframe = -1;
}

bool named(const char *found, const char *name) { return std::strcmp(found, name) == 0; }

// The first entry of that name whose query answers ext; the query runs as
// run(entry, answer) and fills the 512-byte answer.
template <typename Query>
kq_tplugincallback *findcallback(const char *name, const char *ext, Query query)
{
    char found[kq_plugin_namesize];
    kq_tpluginfunction function = nullptr;
    kq_tplugincallback *entry = kq_plugin_callbackgetindexedfunction(0, found, &function);
    int n = kq_plugin_callbackgetnbfunction();
    // The count bounds the walk and a null entry ends it early; found always belongs to the entry
    // about to be tested.
    for (int i = 0; i < n && entry != nullptr; i++) {
        if (named(found, name)) {
            char answer[kq_plugin_namesize] = {};
            query(entry, answer);
            // Ends the text even if a plug-in filled the whole buffer, so the comparison cannot
            // run past it.
            answer[kq_plugin_namesize - 1] = 0;
            if (kq_str_cmpcase(answer, ext) == 0)
                return entry;
        }
        entry = kq_plugin_callbackgetnextfunction(entry, found, &function);
    }
    return nullptr;
}

// Fills the five shared parameter slots that a video plug-in reads. Each call sets them all, so
// nothing from an earlier plug-in run is left in them; the run must follow before anyone else uses
// the slots.
void pluginslots(void *stream, void *name, int mode, void *buffer, int op)
{
    kq_plugin_callbacksetvoidparameter(0, stream);
    kq_plugin_callbacksetvoidparameter(1, name);
    kq_plugin_callbacksetintparameter(2, mode);
    kq_plugin_callbacksetvoidparameter(3, buffer);
    kq_plugin_callbacksetintparameter(4, op);
}

int runplugin(kq_tvideostream *s, int op)
{
    // The plug-in gets the stream itself in slot 0 and finds its frame bitmap and sound there;
    // name and mode matter just for the open, so they are null and 0 here.
    pluginslots(s, nullptr, 0, nullptr, op);
    return kq_plugin_callbackrunintfunction(s->plugin);
}

// Container open by extension; 0 fails the whole open.
int opencontainer(kq_tvideostream *s, const char *filename, const char *ext, int mode)
{
    // Built-in extensions are tried before the plug-ins, so a plug-in cannot take over one of
    // them.
    for (const char *picture : kq_videostream_pictures)
        if (kq_str_cmpcase(ext, picture) == 0) {
            // The kind is stored before the opener runs, here and in the branches below; if the
            // opener fails, kq_videostream_open clears it again with the rest of the record.
            s->container = kq_videostream_containerbitmap;
            return kq_videostream_openbitmap(s, filename, picture, mode);
        }
    // Sound files set soundcontainer and leave container alone; read, write and close look at
    // soundcontainer when container is none.
    if (kq_str_cmpcase(ext, "wav") == 0) {
        s->soundcontainer = kq_videostream_soundwav;
        return kq_videostream_openwav(s, filename, mode);
    }
    if (kq_str_cmpcase(ext, "snd") == 0) {
        s->soundcontainer = kq_videostream_soundsnd;
        return kq_videostream_opensnd(s, filename, mode);
    }
    if (kq_str_cmpcase(ext, "avi") == 0) {
        s->container = kq_videostream_containeravi;
        return kq_videostream_openavi(s, filename, mode);
    }
    if (kq_str_cmpcase(ext, "spr") == 0) {
        s->container = kq_videostream_containerspr;
        return kq_videostream_openspr(s, filename, mode);
    }
    if (kq_str_cmpcase(ext, "vid") == 0) {
        s->container = kq_videostream_containervid;
        return kq_videostream_openvid(s, filename, mode);
    }
    // A picture plug-in is asked with a null slot 0 and writes its extension into the buffer in
    // slot 1.
    auto bitmapquery = [](kq_tplugincallback *entry, char *answer) {
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        kq_plugin_callbacksetvoidparameter(1, answer);
        kq_plugin_callbackrunintfunction(entry);
    };
    // Just the match matters here: the image sequence code opens the file, and the picture
    // plug-in's entry is not kept.
    if (findcallback(kq_videostream_bitmapcallback, ext, bitmapquery) != nullptr) {
        s->container = kq_videostream_containerbitmap;
        return kq_videostream_openbitmap(s, filename, ext, mode);
    }
    // A video plug-in answers through the buffer in slot 3, so its return value is not needed and
    // the void runner is used.
    auto videoquery = [](kq_tplugincallback *entry, char *answer) {
        pluginslots(nullptr, nullptr, 0, answer, kq_videostream_opquery);
        kq_plugin_callbackrunvoidfunction(entry);
    };
    kq_tplugincallback *entry = findcallback(kq_videostream_callback, ext, videoquery);
    if (entry == nullptr)
        return 0;
    // The slots still hold the query, with a pointer to an answer buffer that went out of scope in
    // findcallback, so they must be filled again before the open runs.
    pluginslots(s, const_cast<char *>(filename), mode, nullptr, kq_videostream_opopen);
    if (kq_plugin_callbackrunintfunction(entry) == 0)
        return 0;
    // Set after the plug-in accepted the file, so that runplugin finds a valid entry whenever
    // container says plug-in.
    s->container = kq_videostream_containerplugin;
    s->plugin = entry;
    return 1;
}

// The plain int fields: 0 for a null stream, a null stream left alone.
template <int32_t kq_tvideostream::*Field> int getfield(const kq_tvideostream *s)
{
    return s != nullptr ? s->*Field : 0;
}

template <int32_t kq_tvideostream::*Field> void setfield(kq_tvideostream *s, int value)
{
    if (s != nullptr)
        s->*Field = value;
}

} // namespace

// ---- record ----

kq_tvideostream *kq_videostream_new()
{
    auto *s = static_cast<kq_tvideostream *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tvideostream)), kq_videostream_source, __LINE__));
    if (s != nullptr)
        reset(s);
    return s;
}

void kq_videostream_free(kq_tvideostream *stream)
{
    if (stream == nullptr)
        return;
    // The count is holders minus one. A new record has 0 and goes at its first free (-1); after
    // one addref it has 1 and survives one free (0), then goes at the second.
    if (--stream->ref >= 0)
        return;
    // The parent is told while the record still exists; both the value and the callback must be
    // set for that.
    if (stream->parentvalue != nullptr && stream->parentcallback != nullptr)
        stream->parentcallback(stream->parentvalue);
    kq_mem_deallocdebug(stream, kq_videostream_source, __LINE__);
}

// Returns the same pointer, so a new holder can be stored in one expression. Each addref needs its
// own kq_videostream_free.
kq_tvideostream *kq_videostream_addref(kq_tvideostream *stream)
{
    if (stream != nullptr)
        stream->ref++;
    return stream;
}

int kq_videostream_getref(kq_tvideostream *stream) { return stream != nullptr ? stream->ref : 0; }

void *kq_videostream_getparentclass(kq_tvideostream *stream)
{
    return stream != nullptr ? stream->parentvalue : nullptr;
}

void kq_videostream_setparentclass(kq_tvideostream *stream, void *value, kq_tparentcallback callback)
{
    if (stream == nullptr)
        return;
    // The value is kept as a bare pointer and handed to the callback when the last holder leaves;
    // a null value or callback turns the notice off.
    stream->parentvalue = value;
    stream->parentcallback = callback;
}

// ---- frames ----

int kq_videostream_open(kq_tvideostream *stream, const char *filename, int mode)
{
    if (stream == nullptr)
        return 0;
    // Reading needs a file with at least one byte; writing needs just a name, as the file may not
    // exist yet.
    bool ok = filename != nullptr && (mode != 1 || kq_file_getsize(filename) > 0);
    if (ok) {
        kq_str_getfilename(stream->name, filename);
        stream->filemode = mode;
        // Raised before the container opens, because a writer such as AVI puts the size into its
        // header at once: a width of 10 becomes 16. Readers may replace it with the file's own
        // size.
        if (stream->sizex < kq_videostream_minsize)
            stream->sizex = kq_videostream_minsize;
        if (stream->sizey < kq_videostream_minsize)
            stream->sizey = kq_videostream_minsize;
        kq_tstr ext;
        kq_str_getfileextension(ext, filename);
        ok = opencontainer(stream, filename, ext, mode) != 0;
    }
    // Comes after the container open, since a reader may have just set the rate and size. A rate
    // of 0 means no pictures, and a bitmap that the container already attached is kept.
    if (ok && stream->framepersecond != 0 && stream->bitmap == nullptr) {
        stream->bitmap = kq_bitmap_create(stream->name, stream->sizex, stream->sizey, 16);
        ok = stream->bitmap != nullptr;
    }
    // Sound needs both a frequency and a number of samples per frame; with either at 0 the stream
    // opens without a frame sound.
    if (ok && stream->soundfrequency != 0 && stream->sampleperframe != 0 && stream->sound == nullptr) {
        stream->sound =
            kq_sound_create(stream->name, stream->soundfrequency, stream->soundstereo, stream->sampleperframe);
        ok = stream->sound != nullptr;
    }
    if (ok)
        return 1;
    // The container set one of these pointers, so it did open and has state to release. This must
    // happen before reset, as close relies on filemode and on the container kinds.
    if (stream->filemode != -1 && (stream->videopointer != nullptr || stream->soundpointer != nullptr))
        kq_videostream_close(stream);
    kq_bitmap_free(stream->bitmap);
    kq_sound_free(stream->sound);
    reset(stream);
    return 0;
}

// Returns what the container returns: for image sequences and sprites the index of the frame now
// shown, or -1. A WAVE stream gives 0, and so does a stream not open for reading.
int kq_videostream_read(kq_tvideostream *stream)
{
    if (stream == nullptr || stream->filemode != 1)
        return 0;
    switch (stream->container) {
    case kq_videostream_containernone:
        if (stream->soundcontainer == kq_videostream_soundwav)
            return kq_videostream_readwav(stream);
        if (stream->soundcontainer == kq_videostream_soundsnd)
            return kq_videostream_readsnd(stream);
        return 0;
    case kq_videostream_containerbitmap:
        return kq_videostream_readbitmap(stream);
    case kq_videostream_containeravi:
        return kq_videostream_readavi(stream);
    case kq_videostream_containerspr:
        return kq_videostream_readspr(stream);
    case kq_videostream_containervid:
        return kq_videostream_readvid(stream);
    case kq_videostream_containerplugin:
        return runplugin(stream, kq_videostream_opread);
    default:
        return 0;
    }
}

int kq_videostream_write(kq_tvideostream *stream)
{
    // Anything but reading and closed counts as writing here.
    if (stream == nullptr || stream->filemode == 1 || stream->filemode == -1)
        return 0;
    switch (stream->container) {
    case kq_videostream_containernone:
        if (stream->soundcontainer == kq_videostream_soundwav)
            return kq_videostream_writewav(stream);
        if (stream->soundcontainer == kq_videostream_soundsnd)
            return kq_videostream_writesnd(stream);
        return 0;
    case kq_videostream_containerbitmap:
        return kq_videostream_writebitmap(stream);
    case kq_videostream_containeravi:
        return kq_videostream_writeavi(stream);
    case kq_videostream_containerspr:
        return kq_videostream_writespr(stream);
    case kq_videostream_containervid:
        return kq_videostream_writevid(stream);
    case kq_videostream_containerplugin:
        return runplugin(stream, kq_videostream_opwrite);
    default:
        return 0;
    }
}

void kq_videostream_close(kq_tvideostream *stream)
{
    if (stream == nullptr)
        return;
    // Guards the container close, so a second close does not reach the container again.
    if (stream->filemode != -1) {
        switch (stream->container) {
        case kq_videostream_containernone:
            if (stream->soundcontainer == kq_videostream_soundwav)
                kq_videostream_closewav(stream);
            break;
        case kq_videostream_containerbitmap:
            kq_videostream_closebitmap(stream);
            break;
        case kq_videostream_containeravi:
            kq_videostream_closeavi(stream);
            break;
        case kq_videostream_containerspr:
            kq_videostream_closespr(stream);
            break;
        case kq_videostream_containervid:
            kq_videostream_closevid(stream);
            break;
        case kq_videostream_containerplugin:
            runplugin(stream, kq_videostream_opclose);
            break;
        default:
            break;
        }
    }
    kq_bitmap_free(stream->bitmap);
    stream->bitmap = nullptr;
    kq_sound_free(stream->sound);
    stream->sound = nullptr;
    // Reset after the container has closed, because the AVI close takes its frame count from
    // currentframe.
    stream->currentframe = -1;
    stream->filemode = -1;
}

void kq_videostream_setbitmap(kq_tvideostream *stream, kq_tbitmap *bitmap)
{
    if (stream == nullptr || stream->bitmap == nullptr || bitmap == nullptr)
        return;
    // Works on a copy, so the caller's bitmap keeps its size and stays the caller's to free.
    kq_tbitmap *copy = kq_bitmap_copy(bitmap);
    if (copy == nullptr)
        return;
    kq_bitmap_changesize(copy, stream->sizex, stream->sizey);
    kq_bitmap_drawbitmap(stream->bitmap, 0, 0, copy, 0, 255, 255, 255, 255);
    kq_bitmap_dither(stream->bitmap, copy);
    kq_bitmap_free(copy);
}

void kq_videostream_setsound(kq_tvideostream *stream, kq_tsound *sound)
{
    if (stream == nullptr || stream->sound == nullptr || sound == nullptr)
        return;
    kq_tsound *copy = kq_sound_copy(sound);
    if (copy == nullptr)
        return;
    // The samples must have the frame sound's frequency and channels before they are copied in;
    // the caller's sound stays as it was.
    kq_sound_convert(copy, stream->soundfrequency, stream->soundstereo);
    kq_sound_copysound(stream->sound, 0, copy);
    kq_sound_free(copy);
}

// ---- accessors ----

int kq_videostream_getnbframe(kq_tvideostream *stream) { return getfield<&kq_tvideostream::nbframe>(stream); }
void kq_videostream_setnbframe(kq_tvideostream *stream, int value)
{
    setfield<&kq_tvideostream::nbframe>(stream, value);
}
int kq_videostream_getframepersecond(kq_tvideostream *stream)
{
    return getfield<&kq_tvideostream::framepersecond>(stream);
}
// Takes effect at open: 0 there means no frame bitmap, except that reading an image sequence
// replaces 0 by 15.
void kq_videostream_setframepersecond(kq_tvideostream *stream, int value)
{
    setfield<&kq_tvideostream::framepersecond>(stream, value);
}
int kq_videostream_getvideocrunch(kq_tvideostream *stream) { return getfield<&kq_tvideostream::videocrunch>(stream); }
// An AVI open keeps just the lowest bit: 0 writes 24-bit frames and 1 writes 16-bit ones.
void kq_videostream_setvideocrunch(kq_tvideostream *stream, int value)
{
    setfield<&kq_tvideostream::videocrunch>(stream, value);
}
int kq_videostream_getsoundcrunch(kq_tvideostream *stream) { return getfield<&kq_tvideostream::soundcrunch>(stream); }
void kq_videostream_setsoundcrunch(kq_tvideostream *stream, int value)
{
    setfield<&kq_tvideostream::soundcrunch>(stream, value);
}
int kq_videostream_getquantization(kq_tvideostream *stream) { return getfield<&kq_tvideostream::quantization>(stream); }
void kq_videostream_setquantization(kq_tvideostream *stream, int value)
{
    setfield<&kq_tvideostream::quantization>(stream, value);
}
int kq_videostream_getmaxsizeperframe(kq_tvideostream *stream)
{
    return getfield<&kq_tvideostream::maxsizeperframe>(stream);
}
// For a WAVE read without pictures this is the number of sound bytes per frame, from which the
// open derives sampleperframe, so set it first.
void kq_videostream_setmaxsizeperframe(kq_tvideostream *stream, int value)
{
    setfield<&kq_tvideostream::maxsizeperframe>(stream, value);
}
int kq_videostream_getsampleperframe(kq_tvideostream *stream)
{
    return getfield<&kq_tvideostream::sampleperframe>(stream);
}
void kq_videostream_setsampleperframe(kq_tvideostream *stream, int value)
{
    setfield<&kq_tvideostream::sampleperframe>(stream, value);
}
int kq_videostream_getcurrentframe(kq_tvideostream *stream) { return getfield<&kq_tvideostream::currentframe>(stream); }
// Image sequences and sprites read the frame after this value: 4 makes the next read show frame 5,
// and -1 starts again at 0.
void kq_videostream_setcurrentframe(kq_tvideostream *stream, int value)
{
    setfield<&kq_tvideostream::currentframe>(stream, value);
}
int kq_videostream_getsoundvoice(kq_tvideostream *stream) { return getfield<&kq_tvideostream::soundvoice>(stream); }
void kq_videostream_setsoundvoice(kq_tvideostream *stream, int value)
{
    setfield<&kq_tvideostream::soundvoice>(stream, value);
}

// Returns the record's own buffer, valid as long as the record; open overwrites it with a name
// made from the file name.
char *kq_videostream_getname(kq_tvideostream *stream) { return stream != nullptr ? stream->name : nullptr; }

void kq_videostream_setname(kq_tvideostream *stream, const char *name)
{
    if (stream == nullptr)
        return;
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand;
    // longer names are cut to 511 characters.
    std::strncpy(stream->name, name != nullptr ? name : "", kq_videostream_namesize - 1);
    stream->name[kq_videostream_namesize - 1] = 0;
}

kq_tbitmap *kq_videostream_getbitmap(kq_tvideostream *stream) { return stream != nullptr ? stream->bitmap : nullptr; }
kq_tsound *kq_videostream_getsound(kq_tvideostream *stream) { return stream != nullptr ? stream->sound : nullptr; }

int kq_videostream_getsizex(kq_tvideostream *stream)
{
    if (stream == nullptr)
        return 0;
    // Once a frame bitmap exists its real width counts; before that, the width asked for.
    return stream->bitmap != nullptr ? kq_bitmap_getsizex(stream->bitmap) : stream->sizex;
}

int kq_videostream_getsizey(kq_tvideostream *stream)
{
    if (stream == nullptr)
        return 0;
    return stream->bitmap != nullptr ? kq_bitmap_getsizey(stream->bitmap) : stream->sizey;
}

// Does not resize an existing frame bitmap, so the getter goes on returning that bitmap's width.
// The stored value is used at the next open and by kq_videostream_setbitmap.
void kq_videostream_setsizex(kq_tvideostream *stream, int sizex)
{
    if (stream != nullptr)
        stream->sizex = sizex;
}

void kq_videostream_setsizey(kq_tvideostream *stream, int sizey)
{
    if (stream != nullptr)
        stream->sizey = sizey;
}

int kq_videostream_getsoundfrequency(kq_tvideostream *stream)
{
    if (stream == nullptr)
        return 0;
    // The frame sound's own frequency wins over the stored one while it exists.
    return stream->sound != nullptr ? kq_sound_getfreq(stream->sound) : stream->soundfrequency;
}

void kq_videostream_setsoundfrequency(kq_tvideostream *stream, int freq)
{
    if (stream != nullptr && freq != 0)
        stream->soundfrequency = freq;
}

int kq_videostream_getsoundstereo(kq_tvideostream *stream)
{
    if (stream == nullptr)
        return 0;
    return stream->sound != nullptr ? kq_sound_getstereo(stream->sound) : stream->soundstereo;
}

void kq_videostream_setsoundstereo(kq_tvideostream *stream, int stereo)
{
    if (stream != nullptr)
        stream->soundstereo = stereo & 1;
}

// A null stream gives 0, the same value as a stream open for writing.
int kq_videostream_getfilemode(kq_tvideostream *stream) { return stream != nullptr ? stream->filemode : 0; }

void *kq_videostream_getvideopointer(kq_tvideostream *stream)
{
    return stream != nullptr ? stream->videopointer : nullptr;
}

void kq_videostream_setvideopointer(kq_tvideostream *stream, void *pointer)
{
    if (stream != nullptr)
        stream->videopointer = pointer;
}

void *kq_videostream_getsoundpointer(kq_tvideostream *stream)
{
    return stream != nullptr ? stream->soundpointer : nullptr;
}

void kq_videostream_setsoundpointer(kq_tvideostream *stream, void *pointer)
{
    if (stream != nullptr)
        stream->soundpointer = pointer;
}

// ---- the empty containers ----

int kq_videostream_readavi(kq_tvideostream *) { return -1; }
// WAVE is read only: openwav refuses mode 0.
int kq_videostream_writewav(kq_tvideostream *) { return -1; }
// The 0 makes kq_videostream_open fail for the "snd" extension and clear the record.
int kq_videostream_opensnd(kq_tvideostream *, const char *, int) { return 0; }
int kq_videostream_readsnd(kq_tvideostream *) { return 0; }
int kq_videostream_writesnd(kq_tvideostream *) { return -1; }
void kq_videostream_closesnd(kq_tvideostream *) {}
