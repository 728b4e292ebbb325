// The right pane's second mode: a chooser of the loaded IDE plugins and,
// for the one chosen, the window area its script fills and serves.
#include "kq_tolvenar.h"

#include <cstdio>

#include "kq_str.h"
#include "kq_tolvenar_local.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"
#include "kq_zov.h"
#include "kq_zovcall.h"

namespace {

// Draws and serves a window area whose contents come from the chosen plugin's script. Everything
// hangs on selectedplugin in ptr_ttolvenar: manageplugin sets it through a roll menu, or offers
// loading and unloading while it is negative, and displayplugin and manageplugin then run the
// script's "displaywindow" and "managewindow" labels with the right window pushed. The index is
// checked against the plugin list at each use, and the redraw and rebuild flags ask for the pane
// to follow a change.
constexpr int kq_tolvenar_titlecut = 16;

// Runs a plugin's label, the right window pushed first when asked; false
// when the plugin has no such label.
bool kq_tolvenar_runplugin(kq_tzov *plugin, const char *label, kq_twbwindow *window)
{
    const int address = plugin != nullptr ? kq_zov_getlabeladress(plugin, label) : -1;
    if (address < 0)
        return false;
    // The window goes on the script's stack before the call, so the label finds it as its
    // argument; "getname" takes none and passes null here.
    if (window != nullptr)
        kq_zov_pushvoid(window);
    kq_zov_execute(plugin, address, 0, 0.0f, nullptr);
    return true;
}

// A plugin's "getname" text; "" when it leaves none.
void kq_tolvenar_pluginname(kq_tzov *plugin, char *name, int size)
{
    name[0] = 0;
    if (!kq_tolvenar_runplugin(plugin, "getname", nullptr))
        return;
    const char *text = kq_zov_getvariablearesult();
    std::snprintf(name, size, "%s", text != nullptr ? text : "");
}

// The selected plugin while its index still names a loaded one.
kq_tzov *kq_tolvenar_shownplugin()
{
    const int index = ptr_ttolvenar.selectedplugin;
    if (index < 0 || index >= kq_tolvenar_getnbplugin())
        return nullptr;
    return kq_tolvenar_getindexedplugin(index);
}

void kq_tolvenar_chooseplugin(kq_twbwindow *win)
{
    kq_ttolvenar &t = ptr_ttolvenar;
    kq_twinboxmenu *set = kq_winbox_createmenu();
    kq_winbox_addmenu(set, "Submenu", "Plugin");
    char name[kq_str_size];
    for (int i = 0; i < kq_tolvenar_getnbplugin(); i++) {
        kq_tolvenar_pluginname(kq_tolvenar_getindexedplugin(i), name, sizeof name);
        kq_winbox_addmenu(set, "Submenu", name);
    }
    // The menu opens at the left edge of the "Plugin" button and just below it.
    const int x = kq_winbox_windowgetrealposxressource(win, "Plugin");
    const int y = kq_winbox_windowgetrealposyressource(win, "Plugin") + kq_winbox_windowgetsizeyressource(win, "Plugin");
    const int n = kq_winbox_rollmenu(set, kq_winbox_getmenu(set, "Submenu", ""), x, y);
    kq_winbox_freemenu(set);
    // The menu's first entry is the fixed "Plugin", so plugins start at answer 2: answer 3 is
    // plugin index 1. Any answer below 2 deselects and restores the default title.
    if (n < 2) {
        t.selectedplugin = -1;
        kq_str_copy(t.pluginpanetitle, "Plugin");
        t.flags |= kq_tolvenar_flagrebuild;
        return;
    }
    t.selectedplugin = n - 2;
    kq_tolvenar_pluginname(kq_tolvenar_getindexedplugin(n - 2), name, sizeof name);
    std::snprintf(t.pluginpanetitle, sizeof t.pluginpanetitle, "%.*s", kq_tolvenar_titlecut, name);
    t.flags |= kq_tolvenar_flagredraw | kq_tolvenar_flagrebuild;
}

} // namespace

int kq_tolvenar_displayplugin()
{
    kq_tzov *plugin = kq_tolvenar_shownplugin();
    if (plugin != nullptr && ptr_ttolvenar.rightwindow != nullptr)
        kq_tolvenar_runplugin(plugin, "displaywindow", ptr_ttolvenar.rightwindow);
    return 0;
}

int kq_tolvenar_manageplugin()
{
    kq_ttolvenar &t = ptr_ttolvenar;
    kq_twbwindow *win = t.rightwindow;
    if (win == nullptr)
        return 0;
    if (kq_winbox_windowtestressource(win, "Plugin") != 0) {
        kq_tolvenar_chooseplugin(win);
        return 0;
    }
    // "Load" and "Unload" count only while no plugin is selected; otherwise the window's input
    // belongs to the script.
    if (t.selectedplugin < 0) {
        if (kq_winbox_windowtestressource(win, "Load") != 0) {
            kq_tolvenar_pluginload();
            t.flags |= kq_tolvenar_flagredraw;
        } else if (kq_winbox_windowtestressource(win, "Unload") != 0) {
            kq_tolvenar_pluginclose();
            t.flags |= kq_tolvenar_flagredraw;
        }
        return 0;
    }
    kq_tzov *plugin = kq_tolvenar_shownplugin();
    if (plugin != nullptr)
        kq_tolvenar_runplugin(plugin, "managewindow", win);
    return 0;
}
