#ifndef KQ_BASEEDDIALOGLEVEL_H
#define KQ_BASEEDDIALOGLEVEL_H

// The IDE on the scripted host with an empty level open in the editor, for
// the tests of the property dialogs: the desktop they redraw behind, the
// clock forced, both cameras at the origin; and where a click lands in the
// dialogs' inputs.

#include <algorithm>
#include <cstdint>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_field.h"
#include "kq_mouse.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_testidewindow.h"
#include "kq_winboxwindow.h"

class kq_baseeddialoglevel : public kq_testidewindow {
protected:
    explicit kq_baseeddialoglevel(int framecap) : kq_testidewindow(framecap) {}
    void SetUp() override
    {
        kq_testidewindow::SetUp();
        ASSERT_EQ(kq_tolvenar_maininstall(), 1);
        kq_field_setnamedkeyvalue(kq_sys_getfield(), "render_hardwarerender", "0");
        kq_sys_forcetimer(16);
        ptr_tmouse[0] = kq_tmouse{};
        level = kq_base_new();
        kq_baseed_setptrbase(level);
        ptr_tbaseed.speed = 16;
        ptr_tbaseed.cursorflag = 0;
        setcamera(0, 0, 0, 0, 0);
    }
    void TearDown() override
    {
        ptr_tmouse[0] = kq_tmouse{};
        kq_sys_forcetimer(0);
        kq_baseed_exit();
        kq_tolvenar_mainuninstall();
        kq_testidewindow::TearDown();
    }
    // The level's camera and the editor's both.
    void setcamera(float x, float y, float z, int ax, int ay)
    {
        const float p[3] = {x, y, z};
        const int32_t a[3] = {ax, ay, 0};
        std::copy(p, p + 3, ptr_tbaseed.camerapos);
        std::copy(a, a + 3, ptr_tbaseed.cameraang);
        kq_base_setcamerapos(level, x, y, z);
        kq_base_setcameraang(level, ax, ay, 0);
    }
    kq_tbase *level = nullptr;
};

// The right end of an input made by make in a probe of the dialog's size,
// where a click puts the caret after its text.
template <typename M> kq_ttestdialogpoint kq_baseedtest_endof(const kq_ttestdialogsize &d, M make)
{
    const kq_ttestdialogrect r = kq_testdialog_probe(d, make);
    return {r.x + r.w - 4, r.y + 4};
}
inline kq_ttestdialogpoint intinput(const kq_ttestdialogsize &d, const char *name, int x, int y, int length)
{
    return kq_baseedtest_endof(d, [&](kq_twbwindow *w) {
        int value = 0;
        kq_winbox_windowcreateintinputressource(w, name, name, x, y, length, 0, 1, &value, 0);
        return name;
    });
}
inline kq_ttestdialogpoint textinput(const kq_ttestdialogsize &d, const char *name, int x, int y, int length)
{
    return kq_baseedtest_endof(d, [&](kq_twbwindow *w) {
        char text[kq_str_size] = {};
        kq_winbox_windowcreatecharinputressource(w, name, name, x, y, length, text, 0);
        return name;
    });
}

#endif
