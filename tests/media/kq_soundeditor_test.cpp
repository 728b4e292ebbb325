#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_sound.h"
#include "kq_soundmixer.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"

namespace {

constexpr int left = 1;
constexpr int hostreturn = 40, hostbackspace = 42, hostescape = 41;

// The device's reader, which a draining test calls as the host's pump runs.
kq_tdriveraudioreader audioreader = nullptr;
bool draining = false;
int (*hostpoll)(void *, kq_tdriverevent *) = nullptr;

int fakeopen(void *, int, int, kq_tdriveraudioreader reader)
{
    audioreader = reader;
    return 0;
}

int drainingpoll(void *user, kq_tdriverevent *event)
{
    if (draining && audioreader != nullptr) {
        uint8_t out[2048];
        audioreader(out, static_cast<int>(sizeof out));
    }
    return hostpoll(user, event);
}
int refusedopen(void *, int, int, kq_tdriveraudioreader) { return -1; }
void fakeclose(void *) {}

// The menus' rows as the editor lists them.
enum { menufile, menuedit, menuplaylist };
enum { filesave = 2, filesetname = 4, filequit = 7 };
enum { playlistedit, playlistrun };
enum { editfrequency = 4, editconvert = 5, editinsert = 8, editdelete = 9 };

// A window's frame and client on the screen.
struct kq_tplace {
    int wx, wy, ox, oy, fw;
    int headsize;
};

class SoundEditor : public kq_winboxtest {
protected:
    SoundEditor() : kq_winboxtest(3000) {}
    bool audio = true;
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        // No host device is ever opened; without audio the device is refused.
        kq_tdriverhooks h = *kq_driver_gethooks();
        h.audioopen = audio ? fakeopen : refusedopen;
        h.audioclose = fakeclose;
        hostpoll = h.pollevent;
        h.pollevent = drainingpoll;
        kq_driver_sethooks(&h);
        draining = false;
        kq_soundmixer_install();
        kq_soundmixer_setvoicebuffersize(1 << 20);
        // Skins are unpacked at their first blit and kept: unpacked before
        // the heap is counted.
        for (const kq_twinboxskin &skin : kq_winbox_skin)
            if (ptr_twinbox.*skin.slot != nullptr)
                kq_bitmap_decrunch(ptr_twinbox.*skin.slot);
        // The heap's pools keep a page of each size class once used, and the
        // driver keeps its ring once sound was on: both before the count.
        kq_twinboxmenu *warm = kq_winbox_createmenu();
        for (int i = 0; i < 40; i++)
            kq_winbox_addmenu(warm, std::to_string(i % 4).c_str(), std::to_string(i).c_str());
        kq_winbox_freemenu(warm);
        kq_sound_init();
        kq_sound_reset();
        kq_scratchbuffer_purge();
        blocks = liveblocks();
    }
    void TearDown() override
    {
        kq_soundmixer_uninstall();
        kq_scratchbuffer_purge();
        kq_winboxtest::TearDown();
    }
public:
    // A probe window of the editor's units, with a menu and one button at
    // (ux, uy): the frame and the button's screen position.
    kq_tplace place(int sizex, int sizey, bool menu, int ux = 0, int uy = 0, int *bx = nullptr, int *by = nullptr)
    {
        kq_twinboxmenu *set = nullptr;
        if (menu) {
            set = kq_winbox_createmenu();
            kq_winbox_addmenu(set, "File", "New");
        }
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", sizex, sizey, set, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Probe", b, set, kq_wbwindow_flagnone, -1, -1);
        EXPECT_NE(w, nullptr);
        if (w == nullptr)
            return {};
        kq_winbox_windowcreatebuttonressource(w, "b", "b", nullptr, ux, uy, 0, 0, 0);
        if (bx != nullptr) {
            *bx = kq_winbox_windowgetrealposxressource(w, "b");
            *by = kq_winbox_windowgetrealposyressource(w, "b");
        }
        const kq_tplace p{w->posx, w->posy, w->posx + w->bordersize, w->posy + w->headsize,
                          w->clientsizex + 2 * w->bordersize, w->headsize};
        kq_winbox_windowkill(w);
        kq_scratchbuffer_purge();
        return p;
    }
    void click(int n, int x, int y)
    {
        host->pointer(n - 1, x, y);
        host->button(n, left, true);
        host->button(n + 1, left, false);
    }
    int press(int n, const kq_tplace &p, int ux, int uy)
    {
        click(n, p.ox + 2 * ux + 4, p.oy + 2 * uy + 4);
        return n + 3;
    }
    // A button of the editor by its unit position: the buttons of the row
    // overlap their right neighbours, so the click goes past the overlap.
    int button(int n, int ux, int uy)
    {
        int x = 0, y = 0;
        place(267, 163, true, ux, uy, &x, &y);
        click(n, x + 26, y + 4);
        return n + 3;
    }
    int closebox(int n, const kq_tplace &p)
    {
        click(n, p.wx + p.fw - 3, p.wy + 3);
        return n + 3;
    }
    // Row `row` of the editor's menu `menu`, through its title on the bar.
    int menu(int n, int m, int row)
    {
        const kq_tplace p = place(267, 163, true);
        const int w = kq_winbox_getfontsizex(2), h = kq_winbox_getfontsizey(2);
        const int at = p.ox + 5 + m * (7 * w + 3);
        click(n, at + 4, p.wy + p.headsize + 2);
        click(n + 2, at + 20, p.wy + p.headsize + h + 4 + 10 + row * h + h / 2);
        return n + 5;
    }
    // Into an input just clicked: backspaces, the text, Return.
    int type(int n, int backspaces, const std::string &text)
    {
        n -= 2;
        for (int k = 0; k < backspaces; k++)
            host->key(n++, hostbackspace, true);
        for (char c : text)
            host->text(n++, std::string(1, c).c_str());
        host->key(n++, hostreturn, true);
        return n + 1;
    }
    // An int dialog answered with the typed text (empty: Ok as it is).
    int answer(int n, int backspaces, const std::string &text)
    {
        const kq_tplace d = place(136, 26, false);
        if (!text.empty())
            n = type(press(n, d, 2, 2), backspaces, text);
        return press(n, d, 3, 14);
    }
    int request(int n, bool ok)
    {
        const kq_tplace d = place(286, 72, false);
        return press(n, d, ok ? 2 : 256, 60);
    }
    int quit(int n) { return request(menu(n, menufile, filequit), true); }
    int count(const std::string &line) const
    {
        return static_cast<int>(std::count(capture.console.begin(), capture.console.end(), line));
    }
};

class SoundEditorInfo : public kq_heaptest {};

class SoundEditorSilent : public SoundEditor {
protected:
    SoundEditorSilent() { audio = false; }
};

} // namespace

TEST_F(SoundEditorInfo, TheInfoLineRunsItsPiecesTogether)
{
    const struct {
        const char *name;
        int freq, stereo, nbsample;
        const char *want;
    } cases[] = {
        {"Sound", 11050, 0, 500, "Sound: 11050 Hz mono 500 samples 1000 bytes "},
        {"Two", 22050, 1, 3, "Two: 22050 Hz stereo 3 samples 12 bytes "},
        {"", 1, 0, 0, ": 1 Hz mono 0 samples 0 bytes "},
    };
    for (const auto &c : cases) {
        kq_tsound *s = kq_sound_create(c.name, c.freq, c.stereo, c.nbsample);
        char info[512];
        kq_sound_editorinfo(s, info);
        EXPECT_STREQ(info, c.want);
        kq_sound_free(s);
    }
}

TEST_F(SoundEditor, TheCloseBoxAndFileQuitAskAndCancelKeepsTheEditor)
{
    const kq_tplace p = place(267, 163, true);
    int n = request(closebox(1, p), false);
    n = request(menu(n, menufile, filequit), false);
    request(closebox(n, p), true);
    EXPECT_EQ(kq_sound_editor(nullptr), nullptr);
    EXPECT_EQ(count("Do you want to quit sound editor?"), 3);
    EXPECT_EQ(count("Cancel."), 2);
    EXPECT_EQ(count("Ok."), 1);
}

TEST_F(SoundEditor, EditItemsChangeTheSoundThroughTheirDialogs)
{
    const struct {
        const char *name;
        int (*script)(SoundEditor &, int);
        int nbsample, freq;
        const char *soundname = "Sound";
    } cases[] = {
        {"insert of size 0 changes nothing",
         [](SoundEditor &t, int n) {
             n = t.answer(t.menu(n, menuedit, editinsert), 1, "300");
             return t.answer(n, 1, "0");
         },
         500, 11050},
        {"insert 10 at 500",
         [](SoundEditor &t, int n) {
             n = t.answer(t.menu(n, menuedit, editinsert), 1, "500");
             return t.answer(n, 1, "10");
         },
         510, 11050},
        {"delete up to its bound",
         [](SoundEditor &t, int n) {
             n = t.answer(t.menu(n, menuedit, editdelete), 1, "490");
             return t.answer(n, 1, "99");
         },
         490, 11050},
        {"convert to half the rate",
         [](SoundEditor &t, int n) {
             n = t.answer(t.menu(n, menuedit, editconvert), 5, "5525");
             return t.answer(n, 0, "");
         },
         250, 5525},
        {"set the frequency alone",
         [](SoundEditor &t, int n) { return t.answer(t.menu(n, menuedit, editfrequency), 5, "22050"); }, 500,
         22050},
        {"set the name",
         [](SoundEditor &t, int n) {
             const kq_tplace d = t.place(264, 26, false);
             n = t.type(t.press(t.menu(n, menufile, filesetname), d, 2, 2), 0, "x");
             return t.press(n, d, 2, 14);
         },
         500, 11050, "Soundx"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        kq_tsound *s = kq_sound_create("Sound", 11050, 0, 500);
        kq_sound_addref(s); // the editor's free leaves it for the checks
        quit(c.script(*this, 1));
        EXPECT_EQ(kq_sound_editor(s), nullptr);
        EXPECT_EQ(kq_sound_getref(s), 0);
        EXPECT_EQ(kq_sound_getnbsample(s), c.nbsample);
        EXPECT_EQ(kq_sound_getfreq(s), c.freq);
        EXPECT_STREQ(kq_sound_getname(s), c.soundname);
        kq_sound_free(s);
        capture.console.clear();
    }
}

TEST_F(SoundEditor, PlayEndsByItselfAndLoopAtEscape)
{
    // A fifth of a second.
    kq_tsound *s = kq_sound_create("Sound", 11025, 0, 2205);
    for (int i = 0; i < 2205; i++)
        kq_sound_setsample(s, i, (i % 50) * 400 - 10000, 0);
    kq_sound_addref(s);
    // A quit asked while a play runs is not seen: Play, a quit at frame 4
    // lost in it, Loop once Play ended, a quit at 60 lost in the loop,
    // Escape at 80 and the quit that ends the editor.
    button(1, 94, 160);
    menu(4, menufile, filequit);
    button(45, 117, 160);
    menu(60, menufile, filequit);
    host->key(80, hostescape, true);
    quit(100);
    draining = true; // the device takes the samples, so the play can end
    EXPECT_EQ(kq_sound_editor(s), nullptr);
    EXPECT_GE(host->framesbegun, 100);
    EXPECT_EQ(count("Do you want to quit sound editor?"), 1);
    EXPECT_EQ(ptr_tglobalsound.initcount, 0) << "sound is off again";
    EXPECT_EQ(kq_sound_getnbsample(s), 2205);
    kq_sound_free(s);
}

TEST_F(SoundEditor, APlayListPlaysItsFilesAndAMissingOneEndsWithANewSound)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(std::getenv("TMPDIR")) / "playlist";
    fs::remove_all(root);
    fs::create_directories(root);
    kq_file_setcurrentdirectory((root.string() + "/").c_str());
    for (const char *name : {"a.snd", "b.snd"}) {
        kq_tsound *t = kq_sound_create("tone", 11025, 0, 110);
        kq_sound_save(t, (root / name).c_str());
        kq_sound_free(t);
    }
    // The play list's text editor and its request, where they stand.
    kq_twbtexteditor *probe = nullptr;
    kq_winbox_texteditorcreate("Probe", &probe, -1, -1, -1, -1, 0, 0);
    ASSERT_NE(probe, nullptr);
    const kq_twbwindow text = *probe->view.window;
    kq_winbox_texteditorrelease(probe);
    kq_winbox_texteditorfree(probe);
    kq_scratchbuffer_purge();
    const kq_tplace selector = place(319, 190, false), methods = place(177, 96, false);
    // A first text editor unpacks skins the toolkit keeps; every block
    // straight from the heap, so that the count does not hang on the size
    // classes the pools keep.
    kq_mem_nofreelist();
    kq_scratchbuffer_purge();
    blocks = liveblocks();

    // Playlst/Edit: three lines typed, then the editor's close box and Ok.
    int n = menu(1, menuplaylist, playlistedit) + 4;
    for (const char *line : {"a.snd", "b.snd", "missing.snd"}) {
        for (const char *c = line; *c != 0; c++)
            host->text(n++, std::string(1, *c).c_str());
        host->key(n++, hostreturn, true);
        n++;
    }
    click(n, text.posx + text.clientsizex + 2 * text.bordersize - 3, text.posy + 3);
    n = request(n + 4, true) + 2;
    // Playlst/Run and Ok; the two short files play, the missing one ends it.
    n = request(menu(n, menuplaylist, playlistrun), true) + 60;
    // The sound it ends with, saved over "a.snd" through File/Save.
    n = menu(n, menufile, filesave);
    click(n + 2, selector.ox + 12, selector.oy + 26 + 3 + 5); // row 0: a.snd
    click(n + 6, methods.ox + 12, methods.oy + 4 + 3 + 5);    // raw
    quit(n + 12);
    draining = true;
    EXPECT_EQ(kq_sound_editor(nullptr), nullptr);
    EXPECT_EQ(ptr_tglobalsound.initcount, 0) << "sound is off again";
    kq_tsound *last = kq_sound_load((root / "a.snd").c_str());
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(kq_sound_getname(last), "Sound");
    EXPECT_EQ(kq_sound_getfreq(last), 11050);
    EXPECT_EQ(kq_sound_getnbsample(last), 500);
    kq_sound_free(last);
    EXPECT_EQ(count("Do you want to quit text editor?"), 1);
    EXPECT_EQ(count("Warning, this will delete the current sound, do you want to run playlist?"), 1);
    fs::remove_all(root);
}

TEST_F(SoundEditorSilent, WithoutAVoiceThePlayEndsAtOnce)
{
    int n = button(1, 94, 160);
    n = button(n, 117, 160);
    quit(n);
    EXPECT_EQ(kq_sound_editor(nullptr), nullptr);
    EXPECT_LT(host->framesbegun, 20);
}

TEST_F(SoundEditor, TheWaveformShowsEachColumnsRangeAroundItsCentreLines)
{
    int gx = 0, gy = 0;
    place(267, 163, true, 4, 10, &gx, &gy);
    gx += 2; // the waveform starts inside the box's border
    constexpr uint16_t green = 0x0400, white = 0xffff, black = 0;
    // Columns of 500 samples: 46 gets none, 509 is the last and never drawn.
    const struct {
        int column;
        bool drawn;
    } columns[] = {{0, true}, {45, true}, {46, false}, {47, true}, {508, true}, {509, false}, {510, false}};
    const struct {
        int stereo;
        std::vector<std::pair<int, uint16_t>> rows; // offset from the box's y: colour of a drawn column
    } cases[] = {
        {0, {{65, white}, {66, black}, {67, green}, {98, green}, {99, white}}},
        {1, {{33, white}, {34, black}, {35, green}, {50, green}, {51, white}, {66, white},
             {81, white}, {82, green}, {97, green}, {98, black}, {99, white}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stereo);
        kq_tsound *s = kq_sound_create("Sound", 11050, c.stereo, 500);
        for (int i = 0; i < 500; i++)
            kq_sound_setsample(s, i, 16384, c.stereo != 0 ? -16384 : 16384);
        const size_t shown = presents->frames.size();
        quit(10);
        EXPECT_EQ(kq_sound_editor(s), nullptr);
        // The first frames show the editor alone; later ones its menu and question.
        ASSERT_GT(presents->frames.size(), shown + 1);
        const std::vector<uint16_t> &frame = presents->frames[shown].pixels;
        for (const auto &col : columns)
            for (const auto &row : c.rows) {
                const uint16_t want = col.drawn || row.second == black ? row.second : white;
                EXPECT_EQ(frame[static_cast<size_t>(gy + row.first) * kq_testwinbox_width + gx + col.column], want)
                    << "column " << col.column << " row " << row.first;
            }
        capture.console.clear();
    }
}

namespace {

int soundpluginruns[3] = {};

} // namespace

TEST_F(SoundEditor, ThePluginItemsRunTheApplicationsCommands)
{
    kq_winbox_setplugin([] { return ++soundpluginruns[0]; }, [] { return ++soundpluginruns[1]; },
                        [] { return ++soundpluginruns[2]; }, nullptr);
    constexpr int menuplugin = 3;
    int n = 1;
    for (int row = 0; row < 3; row++)
        n = menu(n, menuplugin, row);
    quit(n);
    EXPECT_EQ(kq_sound_editor(nullptr), nullptr);
    kq_winbox_setplugin(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(soundpluginruns[0], 1);
    EXPECT_EQ(soundpluginruns[1], 1);
    EXPECT_EQ(soundpluginruns[2], 1);
}
