#ifndef KQ_BASEEDDIALOGDESKTOP_H
#define KQ_BASEEDDIALOGDESKTOP_H

// The IDE run on a real window for the editor's dialogs: its menu bar
// clicked, the program started on the golden's screen with the clock
// forced, and a dialog's client in a snapshot compared with its golden.
// kq_testglscript.h comes first.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kq_baseeddialogclient.h"
#include "kq_testdialog.h"
#include "kq_testidehome.h"
#include "kq_testmenubar.h"
#include "kq_testwinbox.h"

struct kq_baseeddialogdesktop : kq_testidehome {
    kq_ttestdialogwindowdriver dialog;
    // Bar menu k's row (separators counted, from 1) from frame n, then row
    // r of its pop-up; the frame after.
    int popup(int n, int k, int row, int r)
    {
        const kq_ttestdialogpoint item = kq_ttestmenu::item(k, row);
        dialog.click(n, kq_ttestmenu::title(k));
        dialog.click(n + 3, item);
        return dialog.click(n + 6, kq_ttestmenu::entry(k, item.y, r));
    }
    int pick(int n, int k, int row)
    {
        dialog.click(n, kq_ttestmenu::title(k));
        return dialog.click(n + 3, kq_ttestmenu::item(k, row));
    }
    // "File" / "Exit", Ok.
    void exit(int n) { dialog.request(pick(n, 0, 20), true); }
    // The IDE started on the golden's screen, the clock forced; the pointer
    // rests in the corner between the script's events up to the frame cap.
    bool startide(int framecap)
    {
        if (start(kq_testglscript_pollhook, kq_testide_desktophook<kq_testwinbox_width, kq_testwinbox_height>) != 1)
            return false;
        kq_sys_forcetimer(kq_testglscript_frametime);
        kq_testglscript_idleincorner(kq_testglscript_later(framecap));
        return true;
    }
};

// The dialog's client where the centred open puts it, out of a snapshot of
// the whole screen, against the golden: the frame and title bar blend with
// the desktop behind.
inline ::testing::AssertionResult kq_baseedtest_clientgolden(const std::vector<uint16_t> &shown,
                                                             const kq_ttestdialogsize &d, const char *golden)
{
    if (shown.size() != static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height))
        return ::testing::AssertionFailure() << "no snapshot";
    const kq_ttestdialogrect client = kq_baseedtest_dialogclient(d);
    if (client.w <= 0)
        return ::testing::AssertionFailure() << "no client";
    return kq_testwinbox_checkgolden(kq_baseedtest_crop(shown, kq_testwinbox_width, client), "baseeditor", golden);
}

#endif
