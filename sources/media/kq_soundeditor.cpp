/*
 * Runs the sound editor as a window loop. kq_sound_editor keeps its state in one kq_tsoundeditor,
 * redraws the waveform and info text each round, and turns the last window event into an action
 * through kq_soundeditor_items, the table that also fills the menu. The action edits or plays the
 * current sound, and its result tells the loop to wait for an event, to start the next round at
 * once, or to leave. Playback is a nested loop that draws a progress bar and two scopes over the
 * window until the sound ends or Escape is pressed.
 */
#include <cstdint>
#include <cstring>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_drawmode.h"
#include "kq_file.h"
#include "kq_keyboard.h"
#include "kq_plugin.h"
#include "kq_screen.h"
#include "kq_sound.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxmenu.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"

namespace {

constexpr char kq_soundeditor_title[] = "Sound editor";
constexpr char kq_soundeditor_quit[] = "Do you want to quit sound editor?";
constexpr char kq_soundeditor_runwarning[] =
    "Warning, this will delete the current sound, do you want to run playlist?";
constexpr char kq_soundeditor_appendtitle[] = "Select sound to append";
constexpr char kq_soundeditor_extensions[] = "snd,wav";
constexpr int kq_soundeditor_sizex = 267;
constexpr int kq_soundeditor_sizey = 163;
constexpr int kq_soundeditor_infolength = 60;
constexpr int kq_soundeditor_maxfrequency = 48000;
constexpr int kq_soundeditor_maxint = 2147483647;
constexpr int kq_soundeditor_escape = 27;

// The view's geometry in client pixels, from a box's position.
constexpr int kq_soundeditor_graphwidth = 512;
// The box sizes in buildwindow are half these values: 256 by 64 there, 512 by 128 here. Change
// both together.
constexpr int kq_soundeditor_graphheight = 128;
constexpr int kq_soundeditor_scopewidth = 256;
constexpr int kq_soundeditor_scopeheight = 128;
constexpr int kq_soundeditor_inset = 2;
// Stereo splits the 128 pixels into two bands of 64, centred at 2 + 32 and 2 + 96; mono uses the
// whole height, centred at 2 + 64.
constexpr int kq_soundeditor_leftcentre = 34;
constexpr int kq_soundeditor_rightcentre = 98;
constexpr int kq_soundeditor_monocentre = 66;
constexpr int kq_soundeditor_scopesegments = 255;
constexpr int kq_soundeditor_scopeleft = 5;
constexpr int kq_soundeditor_scopemiddle = 68;

// A new empty sound as the editor starts one.
constexpr char kq_soundeditor_newname[] = "Sound";
constexpr int kq_soundeditor_newfreq = 11050;
constexpr int kq_soundeditor_newsamples = 500;

// State shared by the loop, the actions and the drawing. Volume, pitch and panning affect playback
// only and are not written into the sound.
struct kq_tsoundeditor {
    // Owned by the editor: setsound frees it when another replaces it, and kq_sound_editor frees
    // it at the end.
    kq_tsound *sound;
    kq_twbwindow *window;
    kq_twinboxmenu *menu;
    // Null until the playlist is first edited.
    kq_twbtexteditor *playlist;
    int volume;
    int pitch;
    int panning;
    // The buffer the Info input is built on, so it must live as long as the window.
    char info[kq_winbox_textmax];
};

kq_tsound *newsound()
{
    return kq_sound_create(kq_soundeditor_newname, kq_soundeditor_newfreq, 0, kq_soundeditor_newsamples);
}

// Takes over the new sound and frees the old one, so e.sound itself must not be passed. The
// waveform and info text are stale until refresh.
void setsound(kq_tsoundeditor &e, kq_tsound *sound)
{
    kq_sound_free(e.sound);
    e.sound = sound;
    kq_sound_crunch(e.sound, 0);
}

void box(kq_tbitmap *b, int x, int y, int w, int h, int r, int g, int bl)
{
    kq_bitmap_drawbox(b, x, y, w, h, 255, r, g, bl, kq_drawmode_copy, 255, 255, 255, 255);
}

// One channel's waveform: per column the smallest and largest value of its
// samples, both from 0, drawn when the column changes.
void drawchannel(kq_tbitmap *b, kq_tsound *s, int x, int centre, int channel, int shift)
{
    int n = kq_sound_getnbsample(s);
    int column = 0, low = 0, high = 0;
    for (int j = 0; j < n; j++) {
        // Scales j to columns 0 to 510 in floating point, since j * 511 could overflow an int.
        // 1022 samples give two to a column; fewer than 511 leave gaps between the bars.
        auto c = static_cast<int>(j * 511.0 / n);
        if (c != column) {
            // Since both limits start at 0, the bar touches the centre line, and a silent column
            // is one pixel high.
            box(b, x + column, centre + low, 1, high - low + 1, 0, 128, 0);
            column = c;
            low = high = 0;
        }
        int left = 0, right = 0;
        kq_sound_getsample(s, j, &left, &right);
        int v = (channel == 0 ? left : right) >> shift;
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    box(b, x, centre, kq_soundeditor_graphwidth, 1, 0, 0, 0);
}

void redraw(kq_tsoundeditor &e)
{
    kq_tbitmap *b = kq_winbox_windowgetbitmap(e.window);
    kq_bitmap_decrunch(b);
    int gx = kq_winbox_windowgetposxressource(e.window, "Graph") + kq_soundeditor_inset;
    int gy = kq_winbox_windowgetposyressource(e.window, "Graph");
    box(b, gx, gy + kq_soundeditor_inset, kq_soundeditor_graphwidth, kq_soundeditor_graphheight, 255, 255, 255);
    for (const char *scope : {"Left", "Right"})
        box(b, kq_winbox_windowgetposxressource(e.window, scope) + kq_soundeditor_inset,
            kq_winbox_windowgetposyressource(e.window, scope) + kq_soundeditor_inset, kq_soundeditor_scopewidth,
            kq_soundeditor_scopeheight, 0, 0, 64);
    // The shifts fit 16-bit samples to the bands: by 10 gives -32 to 31 for each 64-pixel stereo
    // band, by 9 gives -64 to 63 for the full mono height.
    if (kq_sound_getstereo(e.sound) != 0) {
        drawchannel(b, e.sound, gx, gy + kq_soundeditor_leftcentre, 0, 10);
        drawchannel(b, e.sound, gx, gy + kq_soundeditor_rightcentre, 1, 10);
    } else {
        drawchannel(b, e.sound, gx, gy + kq_soundeditor_monocentre, 0, 9);
    }
}

// Shows the prepared bitmap and adds the scopes' centre lines, which redraw leaves out. During
// playback it runs before drawplay in each round, replacing the previous bar and traces.
void display(kq_tsoundeditor &e)
{
    kq_winbox_windowdisplay(e.window);
    for (const char *scope : {"Left", "Right"})
        kq_winbox_windowdrawbox(e.window, kq_winbox_windowgetposxressource(e.window, scope) + kq_soundeditor_inset,
                                kq_winbox_windowgetposyressource(e.window, scope) + kq_soundeditor_monocentre,
                                kq_soundeditor_scopewidth, 1, 255, 255, 255, 255, kq_drawmode_copy, 255, 255, 255,
                                255);
}

// Rebuilds the info text and the waveform from the sound but does not show them: display must
// follow.
void refresh(kq_tsoundeditor &e)
{
    kq_sound_editorinfo(e.sound, e.info);
    redraw(e);
}

// The red bar along each centre line and the two scopes from a rising zero
// crossing, so a periodic sound stands still.
void drawplay(kq_tsoundeditor &e, int voice, int *previous)
{
    kq_tsound *s = e.sound;
    bool stereo = kq_sound_getstereo(s) != 0;
    int size = kq_sound_getsize(s);
    int pos = kq_driver_soundgetpos(voice);
    int gx = kq_winbox_windowgetposxressource(e.window, "Graph") + kq_soundeditor_inset;
    int gy = kq_winbox_windowgetposyressource(e.window, "Graph");
    // The position is in bytes; a 32-bit product with 512 would overflow from 4 MiB on. An empty
    // sound gets length 0 and no bar.
    auto length = static_cast<int>(size > 0 ? int64_t{pos} * kq_soundeditor_graphwidth / size : 0);
    static constexpr int stereocentres[] = {kq_soundeditor_leftcentre, kq_soundeditor_rightcentre};
    static constexpr int monocentres[] = {kq_soundeditor_monocentre};
    const int *centres = stereo ? stereocentres : monocentres;
    for (int k = 0; k < (stereo ? 2 : 1) && length > 0; k++)
        kq_winbox_windowdrawbox(e.window, gx, gy + centres[k], length, 1, 255, 255, 0, 0, kq_drawmode_copy, 255, 255,
                                255, 255);
    // Bytes to frames. A position behind the previous one means that playback started over, so the
    // span begins again at 0.
    int p = pos / (stereo ? 4 : 2);
    int q = p < *previous ? 0 : *previous;
    *previous = p;
    // Spreads the frames played since the last picture over about one scope width: from 1024 to
    // 2048 the step is 4.
    float step = static_cast<float>(p - q) / 256.0f;
    // With no progress the step would be 0 and the searches below could loop forever.
    if (step == 0.0f)
        step = 1.0f;
    int n = kq_sound_getnbsample(s);
    auto left = [&](float at) {
        int l = 0, r = 0;
        kq_sound_getsample(s, static_cast<int>(at), &l, &r);
        return l;
    };
    float at = static_cast<float>(q);
    // Skips the rest of a positive stretch, then the negative one, stopping at the first sample
    // not below 0. The left channel alone decides, so both scopes show the same moment.
    while (at < n && left(at) > 0)
        at += step;
    while (at < n && left(at) < 0)
        at += step;
    const char *scopes[] = {"Left", "Right"};
    for (int k = 0; k < 2; k++) {
        int sx = kq_winbox_windowgetrealposxressource(e.window, scopes[k]) + kq_soundeditor_scopeleft;
        int sy = kq_winbox_windowgetrealposyressource(e.window, scopes[k]) + kq_soundeditor_scopemiddle;
        float f = at;
        int last = 0;
        for (int i = 0; i < kq_soundeditor_scopesegments; i++) {
            int l = 0, r = 0;
            kq_sound_getsample(s, static_cast<int>(f), &l, &r);
            // Shifting by 9 maps the 16-bit range to -64 to 63, the scope's 128 pixels.
            int v = (k == 0 ? l : r) >> 9;
            if (i > 0)
                kq_screen_drawline(static_cast<float>(sx + i - 1), static_cast<float>(sy + last),
                                   static_cast<float>(sx + i), static_cast<float>(sy + v), 255, 255, 255, 255,
                                   kq_drawmode_copy, 255, 255, 255, 255);
            last = v;
            f += step;
        }
    }
}

// Plays the current sound with the play settings until it ends or Escape;
// 1 when Escape ended it.
int playonce(kq_tsoundeditor &e, int flag)
{
    int voice = kq_driver_soundplay(e.sound, e.volume, e.pitch, e.panning, flag);
    int previous = 0;
    int escaped = 0;
    // State 1 keeps the loop going. The order inside matters: the window comes first, since it
    // would cover the bar and scopes, and the flush follows all drawing.
    while (kq_driver_soundgetstate(voice) == 1) {
        display(e);
        drawplay(e, voice, &previous);
        kq_sound_mixer();
        kq_screen_flush();
        if (kq_keyboard_inkey() == kq_soundeditor_escape) {
            escaped = 1;
            break;
        }
    }
    kq_driver_soundstop(voice);
    return escaped;
}

// Brackets one playback with kq_sound_init and kq_sound_reset. playonce leaves that to its caller,
// so a whole playlist runs inside a single pair.
void play(kq_tsoundeditor &e, int flag)
{
    kq_sound_init();
    playonce(e, flag);
    kq_sound_reset();
}

// Plays the lines in order, each loaded sound replacing the current one. The first line that does
// not load puts a new empty sound in place and ends the run; Escape keeps the sound just played.
void runplaylist(kq_tsoundeditor &e)
{
    kq_sound_init();
    int n = kq_winbox_texteditorgetnbline(e.playlist);
    for (int i = 0; i < n; i++) {
        char *line = nullptr;
        kq_winbox_texteditorgetline(e.playlist, &line, nullptr, nullptr, i);
        kq_tsound *loaded = line != nullptr ? kq_sound_loadall(line) : nullptr;
        if (loaded == nullptr) {
            setsound(e, newsound());
            break;
        }
        setsound(e, loaded);
        // playonce shows only the prepared bitmap, so the new waveform must be drawn first.
        refresh(e);
        if (playonce(e, kq_soundvoice_flaglockvoice) != 0)
            break;
    }
    kq_sound_reset();
}

// The dialog edits a local copy, so the caller's setting changes only when it assigns the result.
int ask(const char *title, int value, int low, int high)
{
    kq_winbox_modify(title, &value, low, high, -1, -1);
    return value;
}

// The loaded sound of a file chosen in the append selector, or null.
kq_tsound *chooseother()
{
    // Starts empty, so an empty name afterwards means that nothing was chosen. The caller owns the
    // returned sound and must free it.
    char name[kq_winbox_textmax] = {};
    kq_winbox_fileselect(kq_soundeditor_appendtitle, kq_soundeditor_extensions, name, -1, -1);
    return name[0] != 0 ? kq_sound_loadall(name) : nullptr;
}

// ---- actions ----

enum kq_tsoundeditorresult { kq_soundeditor_stay, kq_soundeditor_restart, kq_soundeditor_leave };

using kq_tsoundeditoraction = kq_tsoundeditorresult (*)(kq_tsoundeditor &);

kq_tsoundeditorresult actnew(kq_tsoundeditor &e)
{
    setsound(e, newsound());
    kq_str_clear(ptr_tglobalsound.editorfilename);
    return kq_soundeditor_restart;
}

kq_tsoundeditorresult actload(kq_tsoundeditor &e)
{
    if (kq_tsound *loaded = kq_sound_editorload(); loaded != nullptr)
        setsound(e, loaded);
    return kq_soundeditor_restart;
}

kq_tsoundeditorresult actsave(kq_tsoundeditor &e)
{
    kq_sound_editorsave(e.sound);
    return kq_soundeditor_stay;
}

kq_tsoundeditorresult actsaveas(kq_tsoundeditor &e)
{
    kq_sound_editorsaveas(e.sound);
    return kq_soundeditor_stay;
}

kq_tsoundeditorresult actsetname(kq_tsoundeditor &e)
{
    char name[kq_winbox_textmax];
    kq_str_copy(name, kq_sound_getname(e.sound));
    kq_winbox_stringmodify("Sound name", name, -1, -1);
    kq_sound_setname(e.sound, name);
    return kq_soundeditor_stay;
}

// The IDE's plugin commands, lent to the toolkit by the application.
template <int (*F)()> kq_tsoundeditorresult actapplication(kq_tsoundeditor &)
{
    // The function is a template argument, so each one yields a plain function pointer that the
    // table can hold. Its result is ignored.
    F();
    return kq_soundeditor_stay;
}

kq_tsoundeditorresult actoption(kq_tsoundeditor &)
{
    kq_winbox_applicationoption();
    return kq_soundeditor_stay;
}

kq_tsoundeditorresult actquit(kq_tsoundeditor &)
{
    return kq_winbox_request(kq_soundeditor_quit, -1, -1) == kq_winbox_requestok ? kq_soundeditor_leave
                                                                                 : kq_soundeditor_stay;
}

kq_tsoundeditorresult actclear(kq_tsoundeditor &e)
{
    kq_sound_clear(e.sound);
    return kq_soundeditor_restart;
}

kq_tsoundeditorresult actplay(kq_tsoundeditor &e)
{
    play(e, kq_soundvoice_flaglockvoice);
    return kq_soundeditor_stay;
}

kq_tsoundeditorresult actloop(kq_tsoundeditor &e)
{
    play(e, kq_soundvoice_flagloop);
    return kq_soundeditor_stay;
}

kq_tsoundeditorresult actoutput(kq_tsoundeditor &e)
{
    e.volume = ask("Volume", e.volume, 0, 255);
    e.pitch = ask("Pitch", e.pitch, 0, 8192);
    e.panning = ask("Panning", e.panning, -255, 255);
    return kq_soundeditor_stay;
}

kq_tsoundeditorresult actfrequency(kq_tsoundeditor &e)
{
    kq_sound_setfreq(e.sound, ask("Set frequency", kq_sound_getfreq(e.sound), 1, kq_soundeditor_maxfrequency));
    return kq_soundeditor_stay;
}

kq_tsoundeditorresult actconvert(kq_tsoundeditor &e)
{
    int freq = ask("Frequency", kq_sound_getfreq(e.sound), 1, kq_soundeditor_maxfrequency);
    int stereo = ask("Stereo", kq_sound_getstereo(e.sound), 0, 1);
    // Does nothing when both answers equal the current values, so accepting the defaults leaves
    // the sound alone.
    kq_sound_convert(e.sound, freq, stereo);
    return kq_soundeditor_stay;
}

kq_tsoundeditorresult actvolume(kq_tsoundeditor &e)
{
    float factor = 1.0f;
    kq_winbox_floatmodify("Volume factor", &factor, 0.01f, 100.0f, -1, -1);
    kq_sound_changevolume(e.sound, factor);
    return kq_soundeditor_stay;
}

kq_tsoundeditorresult actnormalize(kq_tsoundeditor &e)
{
    // The default asks for a peak of 40958, beyond the sample range, so the loudest parts are
    // clipped; 100 brings the peak to 32767. The limit of 200 gives 65534, just inside the cap in
    // kq_sound_normalize.
    float factor = 125.0f;
    kq_winbox_floatmodify("Normalize factor", &factor, 1.0f, 200.0f, -1, -1);
    // The factor is a percentage of the full 16-bit level.
    kq_sound_normalize(e.sound, static_cast<int>(32767.0f * factor / 100.0f));
    return kq_soundeditor_stay;
}

kq_tsoundeditorresult actinsert(kq_tsoundeditor &e)
{
    int offset = ask("Offset", 0, 0, kq_sound_getnbsample(e.sound));
    int size = ask("Size", 1, 0, kq_soundeditor_maxint);
    if (size > 0)
        kq_sound_insertsample(e.sound, size, offset);
    return kq_soundeditor_stay;
}

kq_tsoundeditorresult actdelete(kq_tsoundeditor &e)
{
    int n = kq_sound_getnbsample(e.sound);
    int offset = ask("Offset", 0, 0, n);
    // Samples from the offset to the end, the most the deletion takes.
    int size = ask("Size", 1, 0, n - offset);
    if (size > 0)
        kq_sound_deletesample(e.sound, size, offset);
    return kq_soundeditor_stay;
}

// The generators add to the samples already there, so a pure tone needs a cleared sound.
template <void (*generate)(kq_tsound *, int, int)> kq_tsoundeditorresult actgenerate(kq_tsoundeditor &e)
{
    int freq = ask("Frequency", 0, 1, kq_soundeditor_maxfrequency);
    int volume = ask("Volume", 0, 0, 32767);
    generate(e.sound, freq, volume);
    return kq_soundeditor_stay;
}

// Inserts at the chosen offset, by default in front of the current sound. The loaded sound only
// supplies the bytes and is freed here.
kq_tsoundeditorresult actappend(kq_tsoundeditor &e)
{
    if (kq_tsound *other = chooseother(); other != nullptr) {
        kq_sound_appendsound(e.sound, other, ask("Offset", 0, 0, kq_sound_getnbsample(e.sound)));
        kq_sound_free(other);
    }
    return kq_soundeditor_stay;
}

kq_tsoundeditorresult actmix(kq_tsoundeditor &e)
{
    if (kq_tsound *other = chooseother(); other != nullptr) {
        kq_sound_mixsound(e.sound, other);
        kq_sound_free(other);
    }
    return kq_soundeditor_stay;
}

template <void (*operation)(kq_tsound *)> kq_tsoundeditorresult actedit(kq_tsoundeditor &e)
{
    operation(e.sound);
    return kq_soundeditor_stay;
}

// One sound file name a line, edited in the text editor window.
kq_tsoundeditorresult actplaylistedit(kq_tsoundeditor &e)
{
    // Created on first use and kept until the editor closes, so Run finds the edited lines.
    if (e.playlist == nullptr)
        e.playlist = kq_winbox_texteditornew();
    kq_winbox_texteditor("Playslist editor", &e.playlist, -1, -1, -1, -1, 0, 0);
    return kq_soundeditor_stay;
}

kq_tsoundeditorresult actplaylistrun(kq_tsoundeditor &e)
{
    // The request matters because the first line already replaces the current sound, whether it
    // loads or not.
    if (e.playlist != nullptr && kq_winbox_request(kq_soundeditor_runwarning, -1, -1) == kq_winbox_requestok)
        runplaylist(e);
    return kq_soundeditor_stay;
}

// One row ties a menu entry, and possibly a button, to its action. buildwindow and chosen both use
// the menu and item pair, so that pair must be unique among rows with an action.
struct kq_tsoundeditoritem {
    const char *menu;
    const char *item;
    const char *button; // the button of the same action, or null
    kq_tsoundeditoraction action;
};

constexpr char kq_soundeditor_separator[] = "----------------";

// The menus in bar order; a null action is a separator.
constexpr kq_tsoundeditoritem kq_soundeditor_items[] = {
    {"File", "New", "New", actnew},
    {"File", "Load", "Load", actload},
    {"File", "Save", "Save", actsave},
    {"File", "Save as", nullptr, actsaveas},
    {"File", "Set name", nullptr, actsetname},
    {"File", "Option", nullptr, actoption},
    {"File", kq_soundeditor_separator, nullptr, nullptr},
    {"File", "Quit", nullptr, actquit},
    {"Edit", "Clear", "Clear", actclear},
    {"Edit", "Play", "Play", actplay},
    {"Edit", "Loop", "Loop", actloop},
    {"Edit", "Output", nullptr, actoutput},
    {"Edit", "Frequency", nullptr, actfrequency},
    {"Edit", "Convert", nullptr, actconvert},
    {"Edit", "Volume", nullptr, actvolume},
    {"Edit", "Normalize", nullptr, actnormalize},
    {"Edit", "Insert samp", nullptr, actinsert},
    {"Edit", "Delete samp", nullptr, actdelete},
    {"Edit", "Gen sinus", nullptr, actgenerate<kq_sound_generatesinus>},
    {"Edit", "Gen square", nullptr, actgenerate<kq_sound_generatesquare>},
    {"Edit", "Append sound", nullptr, actappend},
    {"Edit", "Mix sound", nullptr, actmix},
    {"Edit", "Smooth", nullptr, actedit<kq_sound_smooth>},
    {"Edit", "Smooth more", nullptr, actedit<kq_sound_smoothmore>},
    {"Edit", "Remove silence", nullptr, actedit<kq_sound_removesilence>},
    {"Playlst", "Edit", nullptr, actplaylistedit},
    {"Playlst", "Run", nullptr, actplaylistrun},
    {"Plugin", "Load", nullptr, actapplication<kq_winbox_applicationpluginload>},
    {"Plugin", "Close", nullptr, actapplication<kq_winbox_applicationpluginclose>},
    {"Plugin", "Launch", nullptr, actapplication<kq_winbox_applicationpluginlaunch>},
};

// Buttons in creation order with their client unit positions.
struct kq_tsoundeditorbutton {
    // Both label and resource name; it must equal the button text in kq_soundeditor_items for a
    // click to find its action.
    const char *name;
    int x, y;
};
constexpr kq_tsoundeditorbutton kq_soundeditor_buttons[] = {
    {"Load", 48, 160}, {"Save", 71, 160}, {"Play", 94, 160}, {"New", 2, 160}, {"Clear", 21, 160},
};

// Builds menu, bitmap and window in that order, since each needs the one before. On failure it
// releases them and returns null; e.menu is set only on success.
kq_twbwindow *buildwindow(kq_tsoundeditor &e)
{
    kq_twinboxmenu *menu = kq_winbox_createmenu();
    for (const kq_tsoundeditoritem &it : kq_soundeditor_items)
        kq_winbox_addmenu(menu, it.menu, it.item);
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(kq_soundeditor_title, kq_soundeditor_sizex, kq_soundeditor_sizey,
                                                 menu, kq_winbox_getcolor1(), kq_winbox_getcolor2(),
                                                 kq_winbox_getcolor3());
    kq_twbwindow *w = b != nullptr ? kq_winbox_windowcreate(kq_soundeditor_title, b, menu, 0, -1, -1) : nullptr;
    if (w == nullptr) {
        kq_bitmap_free(b);
        kq_winbox_freemenu(menu);
        return nullptr;
    }
    kq_winbox_windowcreatewhiteboxressource(w, "Graph", "", 4, 10, 256, 64, 0);
    for (const kq_tsoundeditorbutton &bt : kq_soundeditor_buttons)
        kq_winbox_windowcreatebuttonressource(w, bt.name, bt.name, nullptr, bt.x, bt.y, 0, 0, 0);
    kq_winbox_windowcreatecharinputressource(w, "Info", "", 2, 148, kq_soundeditor_infolength, e.info, 0);
    kq_winbox_windowcreateblackboxressource(w, "Left", "", 2, 79, 128, 64, 0);
    kq_winbox_windowcreateblackboxressource(w, "Right", "", 135, 79, 128, 64, 0);
    kq_winbox_windowcreatebuttonressource(w, "Loop", "Loop", nullptr, 117, 160, 0, 0, 0);
    e.menu = menu;
    return w;
}

// The action of the menu code or of a clicked button, or null.
kq_tsoundeditoraction chosen(kq_tsoundeditor &e, int code)
{
    for (const kq_tsoundeditoritem &it : kq_soundeditor_items) {
        if (it.action == nullptr)
            continue;
        // Only a positive code can be a menu choice; kq_sound_editor uses 0 and -1 when there is
        // none.
        if (code > 0 && code == kq_winbox_getmenu(e.menu, it.menu, it.item))
            return it.action;
    }
    for (const kq_tsoundeditoritem &it : kq_soundeditor_items)
        if (it.button != nullptr && kq_winbox_windowtestressource(e.window, it.button) != 0)
            return it.action;
    return nullptr;
}

} // namespace

// Builds one line in the caller's buffer, which must have room for the name and the figures. A new
// sound reads: Sound: 11050 Hz mono 500 samples 1000 bytes.
void kq_sound_editorinfo(kq_tsound *sound, char *info)
{
    char number[kq_str_size];
    kq_str_copy(info, kq_sound_getname(sound));
    kq_str_append(info, ": ");
    kq_str_inttodec(number, kq_sound_getfreq(sound));
    kq_str_append(info, number);
    kq_str_append(info, " Hz ");
    kq_str_append(info, kq_sound_getstereo(sound) != 0 ? "stereo " : "mono ");
    kq_str_inttodec(number, kq_sound_getnbsample(sound));
    kq_str_append(info, number);
    kq_str_append(info, " samples ");
    kq_str_inttodec(number, kq_sound_getsize(sound));
    kq_str_append(info, number);
    kq_str_append(info, " bytes ");
}

// Takes over the sound it is given and frees it on each way out. The result is null in every case,
// so the caller must not use its old pointer again. A null argument starts a new sound.
kq_tsound *kq_sound_editor(kq_tsound *sound)
{
    // Zeroes all fields: playlist starts null and panning at 0.
    kq_tsoundeditor e{};
    e.sound = sound != nullptr ? sound : newsound();
    kq_sound_crunch(e.sound, 0);
    e.volume = 255;
    e.pitch = 256;
    kq_str_clear(ptr_tglobalsound.editorfilename);
    e.window = buildwindow(e);
    if (e.window == nullptr) {
        kq_sound_free(e.sound);
        return nullptr;
    }
    int code = -1;
    int x = -1, y = -1;
    for (;;) {
        refresh(e);
        display(e);
        kq_tsoundeditoraction action = chosen(e, code);
        kq_tsoundeditorresult result = action != nullptr ? action(e) : kq_soundeditor_stay;
        if (result == kq_soundeditor_leave)
            break;
        // Starts the next round without waiting for an event. The code must be cleared, or chosen
        // would find the same menu action and repeat it.
        if (result == kq_soundeditor_restart) {
            code = 0;
            x = y = -1;
            kq_keyboard_setlastkey(0);
            continue;
        }
        code = kq_winbox_windowtest(e.window, &x, &y);
        if (code == -1) {
            if (kq_winbox_request(kq_soundeditor_quit, -1, -1) == kq_winbox_requestok)
                break;
            code = 0;
        }
    }
    // Both ways out of the loop meet here. The window is killed while e.info, the buffer of its
    // Info input, is still alive.
    kq_winbox_texteditorfree(e.playlist);
    kq_sound_free(e.sound);
    kq_winbox_windowkill(e.window);
    return nullptr;
}
