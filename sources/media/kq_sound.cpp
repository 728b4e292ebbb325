/*
 * Creates, copies and releases reference-counted sample records, and guards access to the shared
 * voice table that playback uses. A record starts zeroed with count 0, its ownership goes through
 * the kq_parentclass helpers, and the free that takes the count below 0 drops the samples before
 * the record. Voice getters and setters pass through one bounds-checked lookup into
 * ptr_tglobalsound, which also holds the global volume and the stream block size. Choosing a voice
 * does not claim it: the caller has to set its status before asking for another.
 */
#include "kq_sound.h"

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_sound_local.h"
#include "kq_soundoutput.h"

// Whichever of the mixer or the sounds is linked lends the driver its sound output.
[[maybe_unused]] const bool kq_sound_lent = (kq_soundoutput_lend(), true);

kq_tglobalsound ptr_tglobalsound;

namespace {

constexpr int kq_sound_maxvolume = 255;
constexpr int kq_sound_maxpitch = 8192;
constexpr int kq_sound_maxpanning = 255;
constexpr int kq_sound_maxglobalvolume = 256;

// The single range check for the table: 0 to 15 give a cell, while -1, as kq_sound_getfreevoice
// returns when nothing fits, gives null, so its result can go straight to the accessors.
kq_tsoundvoice *kq_sound_voice(int voice)
{
    return voice >= 0 && voice < kq_sound_nbvoice ? &ptr_tglobalsound.voices[voice] : nullptr;
}

// The field is a template argument, so one body serves each getter below; T{} turns a bad voice
// number into 0 or a null pointer.
template <typename T, T kq_tsoundvoice::*field> T kq_sound_voiceget(int voice)
{
    kq_tsoundvoice *v = kq_sound_voice(voice);
    return v != nullptr ? v->*field : T{};
}

template <typename T, T kq_tsoundvoice::*field> void kq_sound_voiceset(int voice, T value)
{
    if (kq_tsoundvoice *v = kq_sound_voice(voice))
        v->*field = value;
}

} // namespace

// Cuts the name at kq_str_maxlength characters, so dst needs one more byte for the terminator; a
// null src leaves an empty name.
void kq_sound_copyname(char *dst, const char *src)
{
    int n = 0;
    if (src != nullptr)
        for (; n < kq_str_maxlength && src[n] != 0; n++)
            dst[n] = src[n];
    dst[n] = 0;
}

// Null when the samples would pass 2 GiB or cannot be allocated.
kq_tsound *kq_sound_create(const char *name, int freq, int stereo, int nbsample)
{
    // Must be 0 or 1 because kq_sound_getnbsample shifts by it; a caller's 2 is stored as 1.
    stereo = kq_sound_clamp(stereo, 0, 1);
    int64_t bytes = kq_sound_framebytes(nbsample > 0 ? nbsample : 0, stereo);
    if (bytes < 0)
        return nullptr;
    auto *s = static_cast<kq_tsound *>(kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tsound)), __FILE__, __LINE__));
    if (s == nullptr)
        return nullptr;
    kq_sound_copyname(s->name, name);
    s->freq = freq > 0 ? freq : 1;
    s->stereo = stereo;
    // Zero frames is a valid sound: size 0 and no buffer, as the cleared record already has them.
    if (bytes > 0) {
        kq_array_createdebug(&s->size, &s->buffer, 1, static_cast<int>(bytes), __FILE__, __LINE__);
        if (s->buffer == nullptr) {
            kq_mem_deallocdebug(s, __FILE__, __LINE__);
            return nullptr;
        }
    }
    s->crunchsize = s->size;
    return s;
}

kq_tsound *kq_sound_copy(kq_tsound *sound)
{
    if (sound == nullptr)
        return nullptr;
    auto *s = static_cast<kq_tsound *>(kq_mem_copyallocdebug(sound, static_cast<int>(sizeof(kq_tsound)), __FILE__, __LINE__));
    if (s == nullptr)
        return nullptr;
    // The byte copy brought the source's owner, count and buffer address along; they are cleared
    // so the copy does not notify that owner or share the block.
    s->parentvalue = nullptr;
    s->parentcallback = nullptr;
    s->ref = 0;
    s->buffer = nullptr;
    // size keeps the raw length even when the block is compressed, so the bytes to duplicate then
    // come from crunchsize.
    int bytes = sound->crunch != kq_sound_crunchraw ? sound->crunchsize : sound->size;
    if (sound->buffer != nullptr && bytes > 0) {
        s->buffer = kq_mem_copyallocdebug(sound->buffer, bytes, __FILE__, __LINE__);
        if (s->buffer == nullptr) {
            kq_mem_deallocdebug(s, __FILE__, __LINE__);
            return nullptr;
        }
    }
    return s;
}

int kq_sound_free(kq_tsound *sound)
{
    if (sound == nullptr)
        return 0;
    int left = kq_parentclass_release(sound);
    if (left >= 0)
        return left;
    // Whatever its form, the buffer is one tracked block.
    if (sound->buffer != nullptr)
        kq_mem_deallocdebug(sound->buffer, __FILE__, __LINE__);
    sound->buffer = nullptr;
    sound->size = 0;
    // Notified after the samples are gone but before the record is: the callback can still
    // identify the sound, with a null buffer and size 0.
    kq_parentclass_notify(sound);
    kq_mem_deallocdebug(sound, __FILE__, __LINE__);
    return left;
}

kq_tsound *kq_sound_addref(kq_tsound *sound)
{
    return kq_parentclass_addref(sound);
}

int kq_sound_getref(kq_tsound *sound)
{
    return kq_parentclass_getref(sound);
}

void *kq_sound_getparentclass(kq_tsound *sound)
{
    return kq_parentclass_getparentclass(sound);
}

void kq_sound_setparentclass(kq_tsound *sound, void *value, kq_tparentcallback callback)
{
    kq_parentclass_setparentclass(sound, value, callback);
}

const char *kq_sound_getname(kq_tsound *sound)
{
    return sound != nullptr ? sound->name : nullptr;
}

int kq_sound_getsize(kq_tsound *sound)
{
    return sound != nullptr ? sound->size : 0;
}

void *kq_sound_getbuffer(kq_tsound *sound)
{
    return sound != nullptr ? sound->buffer : nullptr;
}

int kq_sound_getfreq(kq_tsound *sound)
{
    return sound != nullptr ? sound->freq : 0;
}

int kq_sound_getstereo(kq_tsound *sound)
{
    return sound != nullptr ? sound->stereo : 0;
}

int kq_sound_getnbsample(kq_tsound *sound)
{
    // Two bytes a channel: 400 bytes are 200 frames in mono (shift 1) and 100 in stereo (shift 2).
    // The raw size also gives the right count for a compressed sound.
    return sound != nullptr ? sound->size >> (sound->stereo + 1) : 0;
}

void kq_sound_setname(kq_tsound *sound, const char *name)
{
    if (sound != nullptr)
        kq_sound_copyname(sound->name, name);
}

void kq_sound_setfreq(kq_tsound *sound, int freq)
{
    if (sound != nullptr)
        sound->freq = freq > 0 ? freq : 1;
}

int kq_sound_getcrunch(kq_tsound *sound)
{
    return sound != nullptr ? sound->crunch : 0;
}

int kq_sound_getcrunchsize(kq_tsound *sound)
{
    return sound != nullptr ? sound->crunchsize : 0;
}

int kq_sound_getglobalvolume()
{
    return ptr_tglobalsound.globalvolume;
}

void kq_sound_setglobalvolume(int volume)
{
    ptr_tglobalsound.globalvolume = kq_sound_clamp(volume, 0, kq_sound_maxglobalvolume);
}

int kq_sound_getstreamblocksize()
{
    return ptr_tglobalsound.streamblocksize;
}

void kq_sound_setstreamblocksize(int blocksize)
{
    ptr_tglobalsound.streamblocksize = blocksize > 0 ? blocksize : 0;
}

// Two passes in index order, so an idle voice wins over one that would be cut off. In the second,
// status 0x11 (locked, paused) may be taken since it shares no bit with protect (0xE), while 0x5
// (locked, looping) is passed over. The voice returned is not stopped or changed here.
int kq_sound_getfreevoice()
{
    for (int i = 0; i < kq_sound_nbvoice; i++)
        if (ptr_tglobalsound.voices[i].status == 0)
            return i;
    constexpr int protect = kq_soundvoice_flaglockvoice | kq_soundvoice_flagloop | kq_soundvoice_flaghighlevel;
    for (int i = 0; i < kq_sound_nbvoice; i++)
        if ((ptr_tglobalsound.voices[i].status & protect) == 0)
            return i;
    return -1;
}

int kq_sound_voicegetstatus(int voice) { return kq_sound_voiceget<int32_t, &kq_tsoundvoice::status>(voice); }
// Stored without a clamp or side effect; 0 makes the voice available to the first pass of
// kq_sound_getfreevoice again.
void kq_sound_voicesetstatus(int voice, int value) { kq_sound_voiceset<int32_t, &kq_tsoundvoice::status>(voice, value); }
int kq_sound_voicegetfrequency(int voice) { return kq_sound_voiceget<int32_t, &kq_tsoundvoice::frequency>(voice); }
void kq_sound_voicesetfrequency(int voice, int value)
{
    kq_sound_voiceset<int32_t, &kq_tsoundvoice::frequency>(voice, value);
}
int kq_sound_voicegetvolume(int voice) { return kq_sound_voiceget<int32_t, &kq_tsoundvoice::volume>(voice); }
void kq_sound_voicesetvolume(int voice, int value)
{
    kq_sound_voiceset<int32_t, &kq_tsoundvoice::volume>(voice, kq_sound_clamp(value, 0, kq_sound_maxvolume));
}
int kq_sound_voicegetpitch(int voice) { return kq_sound_voiceget<int32_t, &kq_tsoundvoice::pitch>(voice); }
void kq_sound_voicesetpitch(int voice, int value)
{
    kq_sound_voiceset<int32_t, &kq_tsoundvoice::pitch>(voice, kq_sound_clamp(value, 0, kq_sound_maxpitch));
}
int kq_sound_voicegetpanning(int voice) { return kq_sound_voiceget<int32_t, &kq_tsoundvoice::panning>(voice); }
void kq_sound_voicesetpanning(int voice, int value)
{
    kq_sound_voiceset<int32_t, &kq_tsoundvoice::panning>(
        voice, kq_sound_clamp(value, -kq_sound_maxpanning, kq_sound_maxpanning));
}
int kq_sound_voicegetsize(int voice) { return kq_sound_voiceget<int32_t, &kq_tsoundvoice::size>(voice); }
void kq_sound_voicesetsize(int voice, int value) { kq_sound_voiceset<int32_t, &kq_tsoundvoice::size>(voice, value); }
void *kq_sound_voicegetbuffer(int voice) { return kq_sound_voiceget<void *, &kq_tsoundvoice::buffer>(voice); }
void kq_sound_voicesetbuffer(int voice, void *value) { kq_sound_voiceset<void *, &kq_tsoundvoice::buffer>(voice, value); }
int kq_sound_voicegetuservalue(int voice) { return kq_sound_voiceget<int32_t, &kq_tsoundvoice::uservalue>(voice); }
void kq_sound_voicesetuservalue(int voice, int value)
{
    kq_sound_voiceset<int32_t, &kq_tsoundvoice::uservalue>(voice, value);
}
void *kq_sound_voicegetuserpointer(int voice) { return kq_sound_voiceget<void *, &kq_tsoundvoice::userpointer>(voice); }
void kq_sound_voicesetuserpointer(int voice, void *value)
{
    kq_sound_voiceset<void *, &kq_tsoundvoice::userpointer>(voice, value);
}
