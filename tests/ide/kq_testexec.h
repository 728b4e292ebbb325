#ifndef KQ_TESTEXEC_H
#define KQ_TESTEXEC_H

// Where the executable compiler's window puts its controls, probed the way
// the dialog driver probes a dialog.

#include "kq_field.h"
#include "kq_fieldwindow.h"
#include "kq_testdialog.h"
#include "kq_tolvenarexec.h"
#include "kq_winboxwindow.h"

constexpr kq_ttestdialogsize kq_testexec_window{kq_tolvenar_exectitle, kq_tolvenar_execsizex, kq_tolvenar_execsizey};

// The middle of the control make builds, in a probe of the window.
template <typename M> kq_ttestdialogpoint kq_testexec_middle(M make)
{
    const kq_ttestdialogrect r = kq_testdialog_probe(kq_testexec_window, make);
    return {r.x + r.w / 2, r.y + r.h / 2};
}

// A 58-character text input and a check box at units (x, y).
inline kq_ttestdialogpoint kq_testexec_input(const char *name, int x, int y)
{
    return kq_testexec_middle([&](kq_twbwindow *w) {
        static char value[512];
        kq_winbox_windowcreatecharinputressource(w, name, "", x, y, 58, value, 0);
        return name;
    });
}

inline kq_ttestdialogpoint kq_testexec_check(const char *name, int x, int y)
{
    return kq_testexec_middle([&](kq_twbwindow *w) {
        static int value;
        kq_winbox_windowcreatecheckboxressource(w, name, name, x, y, 1, 0, &value, 0);
        return name;
    });
}

// The close box of the property window of option field f of a new record.
inline kq_ttestdialogpoint kq_testexec_fieldclose(int f)
{
    kq_ttolvenarexec *probe = kq_tolvenar_execnew();
    const kq_ttestdialogpoint p = kq_testdialog_close(
        {kq_field_getname(probe->field[f]), kq_field_windowsizex, kq_field_windowcalculatesizey(probe->field[f])});
    kq_tolvenar_execfree(probe);
    return p;
}

#endif
