// The voice operations behind the driver's sound output, between the
// sounds' voice table and the mixer; lent to the driver whenever the mixer
// or the sounds are linked (kq_soundoutput_lend).
#include "kq_soundoutput.h"

#include <cstring>

#include "kq_driver.h"
#include "kq_sound.h"
#include "kq_soundmixer.h"

// The loops below also run to kq_sound_nbvoice and use the same number for the table's voice and
// the mixer's.
static_assert(kq_driver_soundnbvoice == kq_sound_nbvoice, "the driver checks voice numbers against the table");

namespace {

constexpr int kq_soundoutput_maxvolume = 255;
constexpr int kq_soundoutput_maxpitch = 8192;
constexpr int kq_soundoutput_maxpanning = 255;
constexpr int kq_soundoutput_pitchshift = 8;

int kq_soundoutput_clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

int kq_soundoutput_mixerflags(int voice)
{
    int flags = 0;
    kq_soundmixer_getvoicestate(voice, nullptr, nullptr, nullptr, nullptr, nullptr, &flags);
    return flags;
}

// Both sides must let go together: a status of 0 is what the operations below take for a free
// voice, and the mixer has to give up its buffer before the number can be allocated again.
void kq_soundoutput_release(int voice)
{
    kq_soundmixer_freevoice(voice);
    kq_sound_voicesetstatus(voice, 0);
}

void kq_soundoutput_releaseended()
{
    // Catches voices that ran out by themselves: the table still holds them, but the mixer has
    // dropped its playing flag. The table's own paused flag is not looked at here.
    for (int v = 0; v < kq_sound_nbvoice; v++)
        if (kq_sound_voicegetstatus(v) != 0 && (kq_soundoutput_mixerflags(v) & kq_soundmixervoice_flagplaying) == 0)
            kq_soundoutput_release(v);
}

// The result is a voice number only for a locked or looping sound. A one-shot that plays well
// returns -1, just as a failure does, so callers cannot tell the two apart.
int kq_soundoutput_play(kq_tsound *sound, int volume, int pitch, int panning, int flags)
{
    // A script may hand its sound straight to the driver, compressed: the
    // voice copies raw samples, size bytes of them.
    kq_sound_crunch(sound, kq_sound_crunchraw);
    if (kq_sound_getcrunch(sound) != kq_sound_crunchraw || kq_sound_getbuffer(sound) == nullptr)
        return -1;
    int v = kq_sound_getfreevoice();
    if (v < 0)
        return -1;
    // The number handed out may still have a status. Its old buffer must go first, since the mixer
    // refuses to allocate a voice that is taken.
    if (kq_sound_voicegetstatus(v) != 0)
        kq_soundmixer_freevoice(v);
    int size = kq_sound_getsize(sound);
    void *buffer = kq_soundmixer_allocvoice(v, kq_sound_getstereo(sound), size);
    if (buffer == nullptr)
        return -1;
    // The added flag keeps the status from being 0 for a sound played with no flags, which would
    // make the voice look free to stop, update and getstate.
    kq_sound_voicesetstatus(v, flags | kq_soundvoice_flaglocked);
    kq_sound_voicesetfrequency(v, kq_sound_getfreq(sound));
    kq_sound_voicesetvolume(v, volume);
    kq_sound_voicesetpitch(v, pitch);
    kq_sound_voicesetpanning(v, panning);
    kq_sound_voicesetsize(v, size);
    kq_sound_voicesetbuffer(v, buffer);
    // The voice plays from its own copy, so the caller may free the sound as soon as this returns;
    // kq_sound_play2d does so for sounds that found no cache cell.
    std::memcpy(buffer, kq_sound_getbuffer(sound), static_cast<size_t>(size));
    // A pitch of 256 keeps the sound's own rate: 22050 at pitch 512 gives 22050 * 512 >> 8 =
    // 44100. Frequency and pitch are read back from the table, so what plays is what the setters
    // stored.
    int step = static_cast<int>((int64_t{kq_sound_voicegetfrequency(v)} * kq_sound_voicegetpitch(v)) >>
                                kq_soundoutput_pitchshift);
    kq_soundmixer_playvoice(v, 0, step, kq_sound_voicegetvolume(v), kq_sound_voicegetpanning(v),
                            (flags & kq_soundvoice_flagloop) != 0 ? kq_soundmixervoice_flagloop : 0);
    return (flags & (kq_soundvoice_flaglockvoice | kq_soundvoice_flagloop)) != 0 ? v : -1;
}

void kq_soundoutput_stop(int voice)
{
    if (kq_sound_voicegetstatus(voice) != 0)
        kq_soundoutput_release(voice);
}

int kq_soundoutput_pause(int voice)
{
    int status = kq_sound_voicegetstatus(voice);
    if (status == 0 || (status & kq_soundvoice_flagpaused) != 0)
        return 0;
    // Nobody could resume a voice whose number the caller never got.
    if ((status & (kq_soundvoice_flaglockvoice | kq_soundvoice_flagloop)) == 0)
        return kq_driver_soundstop(voice);
    kq_soundmixer_pausevoice(voice);
    kq_sound_voicesetstatus(voice, status | kq_soundvoice_flagpaused);
    return 0;
}

int kq_soundoutput_resume(int voice)
{
    int status = kq_sound_voicegetstatus(voice);
    // A free voice has a status of 0 and so no paused flag: this one test covers both free and
    // running voices.
    if ((status & kq_soundvoice_flagpaused) == 0)
        return 0;
    kq_soundmixer_resumevoice(voice);
    kq_sound_voicesetstatus(voice, status & ~kq_soundvoice_flagpaused);
    return 0;
}

int kq_soundoutput_update(int voice, int volume, int pitch, int panning)
{
    if (kq_sound_voicegetstatus(voice) == 0)
        return 0;
    int pos = 0, estimated = 0, flags = 0;
    kq_soundmixer_getvoicestate(voice, &pos, &estimated, nullptr, nullptr, nullptr, &flags);
    // A voice that has ended is released here, so an update coming late cannot change the settings
    // of a finished sound.
    if ((flags & kq_soundmixervoice_flagplaying) == 0) {
        kq_soundoutput_release(voice);
        return 0;
    }
    volume = kq_soundoutput_clamp(volume, 0, kq_soundoutput_maxvolume);
    pitch = kq_soundoutput_clamp(pitch, 0, kq_soundoutput_maxpitch);
    panning = kq_soundoutput_clamp(panning, -kq_soundoutput_maxpanning, kq_soundoutput_maxpanning);
    // The comparison comes after the clamping, so a volume of 300 on a voice already at 255 counts
    // as no change.
    if (volume == kq_sound_voicegetvolume(voice) && pitch == kq_sound_voicegetpitch(voice) &&
        panning == kq_sound_voicegetpanning(voice))
        return 0;
    int step = static_cast<int>((int64_t{kq_sound_voicegetfrequency(voice)} * pitch) >> kq_soundoutput_pitchshift);
    // The position, estimate and flags just read are handed back unchanged, so that only rate,
    // volume and panning move and the sound does not jump.
    kq_soundmixer_changevoicestate(voice, pos, estimated, step, volume, panning, flags);
    kq_sound_voicesetvolume(voice, volume);
    kq_sound_voicesetpitch(voice, pitch);
    kq_sound_voicesetpanning(voice, panning);
    return 0;
}

// Gives 0 for a free or ended voice, 1 for one playing and 2 for one paused. An ended voice is
// only reported, not released.
int kq_soundoutput_getstate(int voice)
{
    int status = kq_sound_voicegetstatus(voice);
    if (status == 0)
        return 0;
    if ((status & kq_soundvoice_flagpaused) != 0)
        return 2;
    return (kq_soundoutput_mixerflags(voice) & kq_soundmixervoice_flagplaying) != 0 ? 1 : 0;
}

int kq_soundoutput_getpos(int voice)
{
    if (kq_sound_voicegetstatus(voice) == 0)
        return 0;
    int estimated = 0;
    kq_soundmixer_getvoicestate(voice, nullptr, &estimated, nullptr, nullptr, nullptr, nullptr);
    return estimated;
}

// The getter is a template argument, so each instance is a plain function of one int that fits the
// table, with the free-voice test written once.
template <int (*get)(int)> int kq_soundoutput_getvalue(int voice)
{
    return kq_sound_voicegetstatus(voice) != 0 ? get(voice) : 0;
}

// The entries are matched by position with the members of kq_tdriversoundlend. Several share one
// signature, such as pause and resume or getstate and getpos, so the compiler would accept them
// swapped.
const kq_tdriversoundlend kq_soundoutput_table = {
    kq_soundmixer_init,
    kq_soundmixer_reset,
    kq_soundmixer_updateestimation,
    kq_soundmixer_update,
    kq_soundmixer_getmixbuffer,
    kq_soundoutput_releaseended,
    kq_soundoutput_play,
    kq_soundoutput_stop,
    kq_soundoutput_pause,
    kq_soundoutput_resume,
    kq_soundoutput_update,
    kq_soundoutput_getstate,
    kq_soundoutput_getpos,
    kq_soundoutput_getvalue<kq_sound_voicegetvolume>,
    kq_soundoutput_getvalue<kq_sound_voicegetpitch>,
    kq_soundoutput_getvalue<kq_sound_voicegetpanning>,
};

} // namespace

void kq_soundoutput_lend()
{
    // The table is a constant with static storage, so its address stays valid for the whole run
    // and lending it twice does no harm.
    kq_driver_setsoundlend(&kq_soundoutput_table);
}
