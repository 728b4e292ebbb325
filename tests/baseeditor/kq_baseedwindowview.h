#ifndef KQ_BASEEDWINDOWVIEW_H
#define KQ_BASEEDWINDOWVIEW_H

// For the whole IDE run on a real window at the toolkit's test size: the
// file selector's row of a file, a name typed into it, and a frame's 3D
// view against a golden.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kq_str.h"
#include "kq_testdialog.h"
#include "kq_testpresent.h"
#include "kq_testwinbox.h"
#include "kq_winboxfileselect.h"
#include "kq_xarray.h"

// The file selector's row of name: directories, then the files of the
// extension, then the volumes; -1 when not listed.
inline int kq_baseedtest_filerow(const std::string &name, const char *extension)
{
    kq_txarray *lists[] = {kq_winbox_getdir(), kq_winbox_getfile(extension), kq_winbox_getvol()};
    kq_txarray *rows = kq_winbox_fileselectrows(lists[0], lists[1], lists[2]);
    std::vector<std::string> texts;
    for (int i = 0; rows != nullptr && i < kq_xarray_getnbcell(rows); i++)
        texts.emplace_back(static_cast<const char *>(kq_xarray_getcell(rows, i, 0)));
    for (kq_txarray *a : lists)
        if (a != nullptr)
            kq_xarray_free(a);
    if (rows != nullptr)
        kq_xarray_free(rows);
    const auto at = std::find_if(texts.begin(), texts.end(), [&](const std::string &t) { return t.rfind(name, 0) == 0; });
    return at != texts.end() ? static_cast<int>(at - texts.begin()) : -1;
}

inline kq_ttestframe kq_baseedtest_frame(const std::vector<uint16_t> &pixels)
{
    kq_ttestframe frame;
    frame.width = kq_testwinbox_width;
    frame.height = kq_testwinbox_height;
    frame.pixels = pixels;
    return frame;
}

// The pixels of the view's area that differ: the pointer, drawn into the
// frame, moves in the corner from frame to frame. At 640 x 480 the desktop
// hands the view the margins 73, 72, 172 and 180.
inline int kq_baseedtest_viewdiffers(const kq_ttestframe &golden, const kq_ttestframe &frame)
{
    int differing = 0;
    for (int y = 73; y < kq_testwinbox_height - 72; y++)
        for (int x = 172; x < kq_testwinbox_width - 180; x++)
            differing += golden.pixels[static_cast<size_t>(y) * frame.width + x] !=
                         frame.pixels[static_cast<size_t>(y) * frame.width + x];
    return differing;
}

#ifdef KQ_TESTGLSCRIPT_H
// Into the file selector open from frame n: the name typed into its input
// and Return, which ends the typing, then "Select" (on its left end: it
// reaches under "Cancel"); the next free frame.
inline int kq_baseedtest_typefile(const kq_ttestdialogwindowdriver &dialog, int n, const char *name)
{
    const kq_ttestdialogrect input = kq_testdialog_fileinput();
    const kq_ttestdialogrect select = kq_testdialog_fileselectbutton();
    n = dialog.click(n, {input.x + 4, input.y + input.h / 2});
    kq_testglscript_text(kq_testglscript_later(n + 2), name);
    kq_testglscript_key(kq_testglscript_later(n + 10), SDL_SCANCODE_RETURN);
    return dialog.click(n + 16, {select.x + 6, select.y + select.h / 2});
}
#endif

#endif
