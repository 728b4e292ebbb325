#ifndef KQ_BASEEDANSWER_H
#define KQ_BASEEDANSWER_H

// The editor's int and text questions answered through the dialog driver: a text
// typed over the value editor's preset, then Ok.

#include <string>

#include "kq_testdialog.h"
#include "kq_winboxwindow.h"

// The press at frame n; the next free frame.
inline int kq_baseedtest_answer(const kq_ttestdialoghostdriver &dialog, int n, const std::string &text)
{
    const kq_ttestdialogrect input = kq_testdialog_probe(kq_testdialog_valuebox, [](kq_twbwindow *w) {
        kq_winbox_windowcreatebuttonressource(w, "At", "At", nullptr, 2, 2, 0, 0, 0);
        return "At";
    });
    n = dialog.clicker.type(dialog.click(n, {input.x + 4, input.y + 4}), 8, text);
    return dialog.value(n, true);
}

// The text request: Ok at units (2, 14), Cancel (which puts the preset
// back and stays open) at (234, 14).
constexpr kq_ttestdialogsize kq_baseedtest_textbox{"Text", 264, 26};
inline int kq_baseedtest_text(const kq_ttestdialoghostdriver &dialog, int n, bool ok)
{
    return dialog.click(n, ok ? kq_testdialog_button(kq_baseedtest_textbox, "Ok", 2, 14)
                              : kq_testdialog_button(kq_baseedtest_textbox, "Cancel", 234, 14));
}

#endif
