// The path property dialog.
#include "kq_path.h"

#include "kq_bitmap.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxwindow.h"

namespace {

constexpr char kq_path_dialogtitle[] = "Path property";
constexpr int kq_path_dialogsizex = 182;
constexpr int kq_path_dialogsizey = 24;
constexpr int kq_path_speedmax = 65535;

} // namespace

// Runs the dialog until the window test returns -1, editing the path in place. The name input
// works directly on path->name and the ID picker on path->collisionid, so there is no cancel that
// restores old values.
void kq_path_property(kq_tpath *path)
{
    if (path == nullptr)
        return;
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(kq_path_dialogtitle, kq_path_dialogsizex, kq_path_dialogsizey,
                                                 nullptr, kq_winbox_getcolor1(), kq_winbox_getcolor2(),
                                                 kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate(kq_path_dialogtitle, b, nullptr, kq_wbwindow_flagnone, -1, -1);
    // Without a window nothing has taken the bitmap over, so it is released here.
    if (w == nullptr) {
        kq_bitmap_free(b);
        return;
    }
    // The input edits an int; the speed is stored unsigned.
    int speed = path->animationspeed > kq_path_speedmax ? kq_path_speedmax : static_cast<int>(path->animationspeed);
    kq_winbox_windowcreatecharinputressource(w, "Name", "Name", 2, 2, 40, path->name, 0);
    kq_winbox_windowcreateintinputressource(w, "Animation speed", "Animation speed", 2, 14, 5, 0, kq_path_speedmax,
                                            &speed, 0);
    kq_winbox_windowcreatebuttonressource(w, "Collision ID", "Collision ID", nullptr, 127, 12, 0, 0, 0);
    for (;;) {
        if (kq_winbox_windowtestressource(w, "Collision ID") != 0)
            kq_winbox_idmodify("Collision ID", &path->collisionid, -1, -1);
        // Copied back on each turn, so the path follows the input while the dialog is still open.
        path->animationspeed = static_cast<uint32_t>(speed);
        kq_winbox_windowdisplay(w);
        int x = 0, y = 0;
        if (kq_winbox_windowtest(w, &x, &y) == -1)
            break;
    }
    // The break skips the copy at the top of the loop, so a speed changed during the last window
    // test would be lost without this one.
    path->animationspeed = static_cast<uint32_t>(speed);
    kq_winbox_windowkill(w);
}
