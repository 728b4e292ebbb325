// Application start-up and shut-down.
#include "kq_tolvenar.h"

#include <cstring>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_filevirtual.h"
#include "kq_mouse.h"
#include "kq_profile.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_soundmixer.h"
#include "kq_str.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_winbox.h"
#include "kq_zov.h"

kq_ttolvenar ptr_ttolvenar;

namespace {

constexpr int kq_tolvenar_bannercolor = 15;
constexpr int kq_tolvenar_consolewidth = 640;
constexpr int kq_tolvenar_consoleheight = 480;
constexpr int kq_tolvenar_consolebits = 16;

// Extensions that make the command line a script run.
const char *const kq_tolvenar_scriptext[] = {"zov", "zox", "zoz", "zoc"};

int kq_tolvenar_isscriptext(const char *ext)
{
    for (const char *e : kq_tolvenar_scriptext)
        if (kq_str_cmpcase(ext, e) == 0)
            return 1;
    return 0;
}

// "May 25 2013": the compiler pads a one-digit day with a space, which is
// dropped here.
void kq_tolvenar_appendbuilddate(char *line)
{
    const char *d = __DATE__;
    for (int i = 0; d[i] != 0; i++)
        if (!(d[i] == ' ' && d[i + 1] == ' '))
            kq_str_appendchar(line, d[i]);
}

void kq_tolvenar_printbanner()
{
    kq_winbox_printcolorconsol("Tolvenar Kq 3d game engine", kq_tolvenar_bannercolor);
    kq_winbox_printcolorconsol("Game engine, script language and editor", kq_tolvenar_bannercolor);
    char line[kq_str_size];
    kq_str_copy(line, ptr_ttolvenar.name);
    kq_str_append(line, " - ");
    kq_str_append(line, kq_driver_getmachinename());
    kq_str_append(line, " - ");
    kq_tolvenar_appendbuilddate(line);
    kq_str_append(line, " - ");
    kq_str_append(line, __TIME__);
    kq_winbox_printconsol(line);
    kq_winbox_printconsol("");
}

} // namespace

int kq_tolvenar_install(int mode)
{
    if (mode != kq_tolvenar_modebare && mode != kq_tolvenar_modeconsole && mode != kq_tolvenar_modequiet)
        mode = 0;
    std::memset(&ptr_ttolvenar, 0, sizeof ptr_ttolvenar);
    ptr_ttolvenar.mode = mode;

    // A console or script run keeps the directory it was started from.
    char word[kq_str_size];
    char ext[kq_str_size];
    kq_zov_getfield(word, kq_sys_getcommandline(), 0);
    kq_str_getfileextension(ext, word);
    int consolerun = (kq_str_cmpcase(word, "console") == 0 || kq_tolvenar_isscriptext(ext) != 0) ? 1 : 0;
    if (consolerun == 0)
        kq_driver_setstartupdirectory();

    kq_str_copy(ptr_ttolvenar.name, kq_tolvenar_name);
    kq_driver_getcurrentdirectory(ptr_ttolvenar.startupdirectory);
    kq_file_setcachesize(kq_file_startupcachesize);

    kq_sys_install();
    kq_stream_install();
    kq_scratchbuffer_install();
    kq_filevirtual_install();
    kq_mouse_install();
    kq_profile_install();
    kq_zov_install();
    kq_bitmap_install();
    kq_soundmixer_install();
    kq_winbox_install();
    kq_tolvenar_printbanner();

    if (mode == kq_tolvenar_modeconsole || consolerun != 0)
        kq_screen_setmode(kq_tolvenar_consolewidth, kq_tolvenar_consoleheight, kq_tolvenar_consolebits, -1, "console");
    else
        kq_driver_screensetdefaultmode();
    ptr_ttolvenar.consolemode = kq_driver_isconsolemode();
    return 1;
}

int kq_tolvenar_main()
{
    // The IDE start hands a console run over at once: no IDE loop follows.
    return 0;
}

int kq_tolvenar_uninstall()
{
    // The options are not saved here; the field is handed back first so
    // that nobody reads it while it is freed.
    kq_tfield *options = kq_sys_getfield();
    kq_sys_setfield(nullptr);
    if (options != nullptr)
        kq_field_free(options);
    kq_soundmixer_uninstall();
    kq_profile_uninstall();
    kq_zov_uninstall();
    kq_winbox_uninstall();
    kq_mouse_uninstall();
    kq_filevirtual_uninstall();
    kq_scratchbuffer_uninstall();
    kq_stream_uninstall();
    kq_sys_uninstall();
    return 0;
}

int kq_tolvenar_getversion()
{
    return kq_tolvenar_version;
}

const char *kq_tolvenar_getname()
{
    return ptr_ttolvenar.name;
}
