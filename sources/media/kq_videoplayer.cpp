/*
 * Plays a video stream frame by frame, either one step per call or in a modal loop that runs to
 * the last frame or until the user stops it. Each step asks how many frames are due, reads them
 * and shows the last one, on the screen or through a texture callback. Time comes from the voice
 * of a separate soundtrack, from the room in the driver's sound stream, or from the timer when
 * neither serves. The player borrows its stream, so the stream must outlive it, and it changes the
 * stream's sound fields as it goes. The texture callback is shared by all players.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_dsp.h"
#include "kq_joystick.h"
#include "kq_keyboard.h"
#include "kq_mem.h"
#include "kq_mouse.h"
#include "kq_profile.h"
#include "kq_profilegraph.h"
#include "kq_screen.h"
#include "kq_sound.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_videostream.h"

namespace {

constexpr char kq_videoplayer_source[] = "kq_videoplayer";
constexpr char kq_videoplayer_soundtrackext[] = ".snd";

// Typed keys and logical keys that stop the modal play.
constexpr int kq_videoplayer_stoptyped[] = {kq_keyboard_keyesc, kq_keyboard_keyspace, kq_keyboard_keyenter};
constexpr int kq_videoplayer_stopkeys[] = {kq_keyboard_virtualkeyesc, kq_keyboard_virtualkeyspace,
                                           kq_keyboard_virtualkeyenter};
constexpr int kq_videoplayer_stopbuttons[] = {kq_joystick_button0, kq_joystick_button0 + 1};

// A stream whose frames per second were set to 0 or below after its open
// would divide by zero: it counts as one frame a second.
int framepersecond(const kq_tvideostream *s) { return std::max(s->framepersecond, 1); }

// Whole milliseconds: 30 frames a second give 33, so timer pacing runs slightly fast, while
// voicepacing divides by the rate itself.
int frametime(const kq_tvideostream *s) { return 1000 / framepersecond(s); }

bool held(int state) { return state == kq_button_statetriggered || state == kq_button_statepressed; }

// Tells whether a stop input is down at this moment; kq_videostream_runplayer turns that into
// presses and releases. The typed key is fetched once and then compared with each candidate.
bool stopinput()
{
    int typed = kq_keyboard_inkey();
    bool down = false;
    for (int k : kq_videoplayer_stoptyped)
        down = down || typed == k;
    for (int k : kq_videoplayer_stopkeys)
        down = down || kq_keyboard_getkey(k) != 0;
    for (int b : kq_videoplayer_stopbuttons)
        down = down || held(kq_joystick_getbutton(0, b));
    return down || held(kq_mouse_getleftbutton(0)) || held(kq_mouse_getrightbutton(0));
}

// Frames due now; -1 when the pacing asks to wait.
int voicepacing(kq_tvideostreamplayer *p, kq_tvideostream *s, int pos)
{
    // Compares the time of the current frame with the time heard. Stereo at 44100 Hz and byte
    // 88200 gives 88200 >> 2 = 22050 sample frames, or 500 ms; at 25 frames a second frame 12 (480
    // ms) is behind and gives 1, frame 13 (520 ms) gives 0. The double keeps the product with 1000
    // from overflowing on long tracks.
    p->time = s->currentframe * 1000 / framepersecond(s);
    auto soundtime = static_cast<int>(static_cast<double>(pos >> (1 + s->sound->stereo)) * 1000.0 /
                                      static_cast<double>(std::max(s->sound->freq, 1)));
    return soundtime > p->time ? 1 : 0;
}

int timerpacing(kq_tvideostreamplayer *p, kq_tvideostream *s)
{
    p->time += kq_sys_gettimer();
    int d = frametime(s);
    if (p->time < d)
        return 0;
    int n = p->time / d;
    // The remainder stays for the next call, so no time is lost: with 40 ms frames, 125 ms
    // gathered give 3 frames and keep 5 ms.
    p->time %= d;
    return n;
}

// A soundtrack voice leads when it has a position above 0; at 0, which a free voice also reports,
// the timer takes over. For the stream's own sound the driver leads: a frame is due when it
// accepts the sound buffer, and a 0 for no room holds the picture back too.
int framesdue(kq_tvideostreamplayer *p, kq_tvideostream *s)
{
    bool audio = (p->flags & kq_videostreamplayerflag_audio) != 0 && s->sound != nullptr;
    if (audio && s->soundvoice != -1) {
        int pos = kq_sound_getpos(s->soundvoice);
        if (pos > 0)
            return voicepacing(p, s, pos);
    } else if (audio && kq_driver_issoundenabled() != 0) {
        return kq_driver_soundwritedoublebuffer(s->sound->buffer, 255, 0) == 0 ? 0 : 1;
    }
    return timerpacing(p, s);
}

void readframes(kq_tvideostream *s, int n)
{
    int c = s->currentframe;
    int last = s->nbframe - 1;
    // At the start a single frame is read, however many are due. Later the count stops at the last
    // frame: of 100 frames with 97 current, 5 due become 2. The step limit then bounds how much
    // one call may catch up.
    if (c <= 0) {
        n = 1;
    } else {
        if (c + n > last)
            n = last - c;
        n = std::min(n, kq_videostream_maxstep);
    }
    for (int i = 0; i < n; i++)
        kq_videostream_read(s);
}

// The centred placement of one axis: the target offset, the source offset
// and the length copied.
struct kq_tvideoplayerspan {
    int to;
    int from;
    int length;
};

// A frame of 320 on a screen of 640 gives {160, 0, 320}, a border on each side; a frame of 800
// gives {0, 80, 640}, cropped equally at both ends. The length never exceeds either size, so the
// row copies in show16 stay inside both buffers.
kq_tvideoplayerspan centred(int frame, int screen)
{
    if (frame <= screen)
        return {(screen - frame) / 2, 0, frame};
    return {0, (frame - screen) / 2, screen};
}

void show16(const kq_tvideostreamplayer *p, kq_tbitmap *b, uint16_t *screen, int sx, int sy)
{
    const auto *pixels = reinterpret_cast<const uint16_t *>(b->picture);
    if ((p->flags & kq_videostreamplayerflag_zoom) != 0) {
        kq_dsp_boxzoom16(pixels, b->sizex, b->sizey, screen, sx, sy);
        return;
    }
    kq_tvideoplayerspan x = centred(b->sizex, sx);
    kq_tvideoplayerspan y = centred(b->sizey, sy);
    for (int j = 0; j < y.length; j++)
        std::memcpy(screen + static_cast<size_t>(y.to + j) * static_cast<size_t>(sx) + x.to,
                    pixels + static_cast<size_t>(y.from + j) * static_cast<size_t>(b->sizex) + x.from,
                    static_cast<size_t>(x.length) * sizeof(uint16_t));
}

// The renderer lends the texture display; without it nothing is shown.
kq_tvideostreamtexturedisplay kq_videoplayer_texturedisplay = nullptr;

void showtexture(const kq_tvideostreamplayer *p, const kq_tbitmap *b)
{
    if (kq_videoplayer_texturedisplay == nullptr)
        return;
    // The material takes plain 16-bit words: other frames leave it as it is.
    const bool plain = b->bitpixel == 16 && b->crunch == 0;
    kq_videoplayer_texturedisplay(p->material, plain ? reinterpret_cast<const uint16_t *>(b->picture) : nullptr,
                                  b->sizex, b->sizey);
}

void show(const kq_tvideostreamplayer *p, kq_tbitmap *b)
{
    // Display on the screen wins over the texture; kq_videostream_newplayer clears its flag when a
    // texture is asked for.
    if ((p->flags & kq_videostreamplayerflag_display) == 0) {
        if ((p->flags & kq_videostreamplayerflag_texturedisplay) != 0)
            showtexture(p, b);
        return;
    }
    int sx = kq_screen_getsizex();
    int sy = kq_screen_getsizey();
    uint16_t *screen = kq_screen_getbuffer();
    // Plain 16-bit frames are written straight into the screen buffer, and skipped when there is
    // none. Other depths and compressed frames go through the screen's own drawing calls.
    if (b->bitpixel == 16 && b->crunch == 0 && b->picture != nullptr) {
        if (screen != nullptr)
            show16(p, b, screen, sx, sy);
        return;
    }
    if ((p->flags & kq_videostreamplayerflag_zoom) != 0) {
        kq_screen_drawbitmapzoom(0, 0, sx, sy, 0, 0, b->sizex, b->sizey, b, 0, 255, 255, 255, 255);
        return;
    }
    kq_screen_drawbitmap(centred(b->sizex, sx).to, centred(b->sizey, sy).to, b, 0, 255, 255, 255, 255);
}

// The soundtrack leaves the stream and its voice stops.
void stopsoundtrack(kq_tvideostream *s)
{
    // Without a voice the sound belongs to the stream itself and must stay.
    if (s->soundvoice == -1)
        return;
    // Freeing before stopping works because the voice plays from its own copy of the samples.
    kq_sound_free(s->sound);
    s->sound = nullptr;
    kq_sound_stop(s->soundvoice);
    s->soundvoice = -1;
}

void startsoundtrack(kq_tvideostreamplayer *p, kq_tvideostream *s)
{
    s->soundvoice = -1;
    // A stream with its own sound gets no separate track. Otherwise the name set on the player is
    // used, or the stream's name with the extension added: "intro" gives "intro.snd". If nothing
    // loads, the video runs silently on the timer.
    if (s->soundfrequency != 0)
        return;
    char name[kq_videostream_namesize];
    if (p->soundtrack[0] != 0) {
        kq_str_copy(name, p->soundtrack);
    } else {
        kq_str_copy(name, s->name);
        kq_str_append(name, kq_videoplayer_soundtrackext);
    }
    kq_tsound *track = kq_sound_load(name);
    if (track == nullptr)
        return;
    s->sound = track;
    p->time = 0;
    // The lock flag is needed to get the voice number back; without it a one-shot returns -1 and
    // would be taken for a failure below. A pitch of 256 keeps the track's own rate.
    s->soundvoice = kq_sound_playvoice2d(track, 255, 256, 0, kq_soundvoice_flaglockvoice);
    if (s->soundvoice == -1) {
        kq_sound_free(track);
        s->sound = nullptr;
    }
}

} // namespace

kq_tvideostreamplayer *kq_videostream_newplayer(kq_tvideostream *stream, int flags)
{
    if (stream == nullptr || (stream->bitmap == nullptr && stream->sound == nullptr))
        return nullptr;
    if ((flags & kq_videostreamplayerflag_texturedisplay) != 0)
        flags = (flags & ~kq_videostreamplayerflag_display) | kq_videostreamplayerflag_zoom;
    auto *p = static_cast<kq_tvideostreamplayer *>(kq_mem_clearallocdebug(
        static_cast<int>(sizeof(kq_tvideostreamplayer)), kq_videoplayer_source, __LINE__));
    if (p == nullptr)
        return nullptr;
    p->stream = stream;
    p->flags = flags;
    stream->soundvoice = -1;
    if (kq_tbitmap *b = stream->bitmap; b != nullptr) {
        kq_screen_clear();
        int sx = kq_screen_getsizex();
        int sy = kq_screen_getsizey();
        // An exact fit needs no scaling and a frame too large in either direction is always
        // scaled; a smaller one keeps the caller's choice.
        if (b->sizex == sx && b->sizey == sy)
            p->flags &= ~kq_videostreamplayerflag_zoom;
        else if (b->sizex > sx || b->sizey > sy)
            p->flags |= kq_videostreamplayerflag_zoom;
    }
    if (kq_tsound *snd = stream->sound; snd != nullptr) {
        // Two frames' worth, so the driver queues blocks of one frame.
        if (kq_driver_soundinitdoublebuffer(snd->buffer, snd->freq, snd->stereo, 2 * snd->size, 255, 0) == -1) {
            // Clearing the frequency marks the stream as having no sound of its own, which lets
            // startsoundtrack look for a separate track.
            stream->soundfrequency = 0;
            kq_sound_free(snd);
            stream->sound = nullptr;
        }
        p->time = 0;
    } else {
        // Starting with a full frame time makes the first frame due on the first call, even if the
        // timer adds nothing.
        p->time = frametime(stream);
    }
    return p;
}

void kq_videostream_freeplayer(kq_tvideostreamplayer *player)
{
    if (player == nullptr)
        return;
    // The stream is read here, so the player must be freed before it.
    if (player->stream->sound != nullptr)
        kq_driver_soundresetdoublebuffer();
    kq_mem_deallocdebug(player, kq_videoplayer_source, __LINE__);
}

// Returns 1 when a frame was due, 0 when the caller should simply call again later.
int kq_videostream_streamplayer(kq_tvideostreamplayer *player)
{
    if (player == nullptr)
        return 0;
    kq_tvideostream *s = player->stream;
    int n = framesdue(player, s);
    if (n == 0)
        return 0;
    readframes(s, n);
    if (s->bitmap != nullptr)
        show(player, s->bitmap);
    return 1;
}

void kq_videostream_runplayer(kq_tvideostreamplayer *player)
{
    if (player == nullptr)
        return;
    kq_tvideostream *s = player->stream;
    bool watch = (player->flags & kq_videostreamplayerflag_noskip) == 0;
    // Waits for stop inputs already down to be let go; the input must be read inside the loop or
    // their state would never change.
    if ((player->flags & kq_videostreamplayerflag_waitskip) != 0)
        while (stopinput())
            kq_driver_readinput();
    bool atstart = false;
    bool before = false;
    if (watch)
        atstart = before = stopinput();
    startsoundtrack(player, s);
    for (;;) {
        kq_profile_beginelementtime(kq_profile_elementrender);
        int shown = kq_videostream_streamplayer(player);
        kq_profile_endelementtime(kq_profile_elementrender);
        if (shown == 1 && s->bitmap != nullptr && (player->flags & kq_videostreamplayerflag_display) != 0) {
            if (kq_profile_isenabled() != 0) {
                kq_profile_beginelementtime(kq_profile_elementprofile);
                kq_profile_lock();
                kq_profile_display2d();
                kq_profile_unlock();
                kq_profile_endelementtime(kq_profile_elementprofile);
            }
            kq_screen_flush();
        } else
            kq_driver_readinput();
        kq_sound_mixer();
        // With the noskip flag this is the one way out of the loop.
        if (s->currentframe == s->nbframe - 1)
            break;
        if (watch) {
            bool now = stopinput();
            bool ends = atstart ? (now && !before) : (!now && before);
            before = now;
            if (ends)
                break;
        }
    }
    stopsoundtrack(s);
}

kq_tvideostream *kq_videostream_getplayervideostream(kq_tvideostreamplayer *player)
{
    return player != nullptr ? player->stream : nullptr;
}

void kq_videostream_setplayeraudiostream(kq_tvideostreamplayer *player, const char *filename)
{
    if (player == nullptr)
        return;
    // An empty name sends startsoundtrack back to the stream's own name, so passing null undoes an
    // earlier choice. Longer names are cut to fit with their closing zero.
    player->soundtrack[0] = 0;
    if (filename != nullptr) {
        size_t n = std::min(std::strlen(filename), static_cast<size_t>(kq_videostream_namesize - 1));
        std::memcpy(player->soundtrack, filename, n);
        player->soundtrack[n] = 0;
    }
}

int kq_videostream_getplayermaterial(kq_tvideostreamplayer *player)
{
    // The player is allocated cleared, so the material is 0 until one is set.
    return player != nullptr ? player->material : 0;
}

void kq_videostream_setplayermaterial(kq_tvideostreamplayer *player, int material)
{
    if (player != nullptr)
        player->material = material;
}

void kq_videostream_settexturedisplay(kq_tvideostreamtexturedisplay display)
{
    kq_videoplayer_texturedisplay = display;
}
