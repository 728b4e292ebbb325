// An interface screen and a menu played on a real window with a software
// OpenGL, keys and clicks pushed through the driver's pump frame by frame:
// CTest runs this binary through scripts/run-engine.sh, which starts a
// virtual display when none is set.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "kq_driver.h"
#include "kq_field.h"
#include "kq_grapheditor.h"
#include "kq_input.h"
#include "kq_interface.h"
#include "kq_menu.h"
#include "kq_screen.h"
#include "kq_testglscript.h"
#include "kq_testwinbox.h"

namespace {

kq_ttestglscript &script = kq_testglscript;

// Each game frame pumps twice (its step and its present), so the script's
// events land on the even frames the step reads: a key down in one frame
// and up in the next step's.
void press(int frame, SDL_Scancode code)
{
    for (int k = 0; k < 2; k++) {
        SDL_Event e{};
        e.type = k == 0 ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = k == 0 ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        kq_testglscript.events[frame + 2 * k].push_back(e);
    }
}

class InterfaceWindow : public kq_testglscriptidlewindow {
protected:
    void SetUp() override
    {
        kq_testglscriptidlewindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kq_input_install();
        graph = kq_grapheditor_new();
        kq_tfield *f = kq_field_new();
        kq_field_insertkey(f, "interfacetype", "2d", "");
        kq_field_insertkey(f, "interfacesize", "640,480", "");
        kq_grapheditor_setfield(graph, f);
        const int colour[3][3] = {{220, 60, 60}, {60, 200, 60}, {60, 90, 230}};
        for (int i = 0; i < 3; i++) {
            kq_tgrapheditorevent *e = kq_grapheditor_insertevent(graph);
            kq_grapheditor_eventsetpos(e, 60 + 200 * i, 200);
            kq_grapheditor_eventsetsize(e, 120, 60);
            kq_grapheditor_eventsetcolor(e, 255, colour[i][0], colour[i][1], colour[i][2]);
            kq_tfield *k = kq_field_new();
            kq_field_insertkey(k, "type", "button", "");
            kq_field_insertkey(k, "enabled", "1", "");
            kq_field_insertkey(k, "render", "m", "");
            kq_grapheditor_eventsetfield(e, k);
        }
        ui = kq_interface_new();
        kq_interface_setgrapheditor(ui, graph);
        kq_interface_preinstall(ui, nullptr);
        kq_interface_install(ui, nullptr);
        kq_interface_setbackground(ui, -1, 0, 255, 20, 30, 50, 0);
    }
    void TearDown() override
    {
        if (ui != nullptr) {
            kq_interface_uninstall(ui, nullptr);
            kq_interface_postuninstall(ui, nullptr);
            kq_interface_free(ui);
        }
        kq_input_uninstall();
        kq_testglscriptidlewindow::TearDown();
    }
    // One game frame: the pump, the actions, the screen's step and drawing.
    void frame()
    {
        kq_driver_controlprocess();
        kq_input_manage();
        kq_interface_manage(ui);
        if (kq_interface_getactivatedwidget(ui) != -1)
            activated[script.frame] = kq_interface_getactivatedwidget(ui);
        selected.push_back(kq_interface_getselectedwidget(ui));
        kq_interface_display(ui);
        kq_screen_flush();
    }
    // The pointer resting on (x, y) for frames first to last.
    static void rest(int first, int last, int x, int y)
    {
        for (int f = first; f <= last; f++)
            script.pointer[f] = {x, y};
    }
    kq_tgrapheditor *graph = nullptr;
    kq_tinterface *ui = nullptr;
    std::map<int, int> activated; // frame, widget
    std::vector<int> selected;
};

TEST_F(InterfaceWindow, arrow_keys_move_the_highlight_and_return_and_a_click_activate_under_the_pointer)
{
    std::vector<uint16_t> keyed;
    kq_interface_setselectedwidget(ui, 1);
    // Near the top of the highlight's wave by step 5: the selected button
    // bright, the others at three quarters.
    ui->pulse = 1000;
    // Right pressed in step 2, released in step 3: the selection moves at
    // the release.
    press(4, SDL_SCANCODE_RIGHT);
    script.snapshots[12] = &keyed; // what step 5 drew
    // Return with the pointer resting on the middle button.
    rest(16, 26, 320, 230);
    press(20, SDL_SCANCODE_RETURN);
    // A click on the left button.
    rest(28, 38, 100, 230);
    kq_testglscript_button(32, SDL_BUTTON_LEFT, true);
    kq_testglscript_button(34, SDL_BUTTON_LEFT, false);
    for (int i = 0; i < 22; i++)
        frame();
    EXPECT_EQ(selected[2], 1);
    EXPECT_EQ(selected[3], 2);
    EXPECT_EQ(selected[5], 2);
    EXPECT_EQ(selected[8], 1); // the pointer on the middle button
    // Each validation acts once, in the step after its press (mode 0).
    EXPECT_EQ(activated, (std::map<int, int>{{22, 1}, {34, 0}}));
    ASSERT_EQ(keyed.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(keyed), "graph", "interfacekeys"));
}

// A menu of every entry type walked with Down and Return through the same
// pump; its drawing belongs to the 3D pipeline and is tested there.
class MenuWindow : public kq_testglscriptidlewindow {
protected:
    void SetUp() override
    {
        kq_testglscriptidlewindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kq_input_install();
        kq_menu_install();
        m = kq_menu_new();
        sub = kq_menu_new();
        kq_menu_insertentry(sub);
        for (int type = 0; type < 5; type++)
            kq_menu_setentrytype(m, kq_menu_insertentry(m), type);
        kq_menu_setentrysubmenu(m, 4, sub);
        kq_menu_insertentrylist(m, 3, 0);
        kq_menu_insertentrylist(m, 3, 1);
        kq_menu_setcurrentmenu(m);
    }
    void TearDown() override
    {
        kq_menu_uninstall();
        kq_input_uninstall();
        kq_testglscriptidlewindow::TearDown();
    }
    kq_tmenu *m = nullptr;
    kq_tmenu *sub = nullptr;
};

TEST_F(MenuWindow, down_and_return_change_each_entry_and_open_the_submenu)
{
    // Down then Return on entries 1 to 4, ten steps apart.
    for (int k = 0; k < 4; k++) {
        press(4 + 20 * k, SDL_SCANCODE_DOWN);
        press(12 + 20 * k, SDL_SCANCODE_RETURN);
    }
    std::map<int, int> marks;
    for (int i = 0; i < 46; i++) {
        kq_driver_controlprocess();
        kq_input_manage();
        kq_tmenu *current = kq_menu_getcurrentmenu();
        kq_menu_manage();
        if (kq_menu_getactivatedentry(current) != -1)
            marks[script.frame] = kq_menu_getactivatedentry(current);
        kq_screen_flush();
    }
    EXPECT_EQ(marks, (std::map<int, int>{{14, 1}, {34, 2}, {54, 3}, {74, 4}}));
    EXPECT_EQ(kq_menu_getentryvalue(m, 1), 1);  // the switch on
    EXPECT_EQ(kq_menu_getentryvalue(m, 2), 10); // the slider one step up
    EXPECT_EQ(kq_menu_getentryvalue(m, 3), 1);  // the list's second item
    EXPECT_EQ(kq_menu_getcurrentmenu(), sub);
    EXPECT_EQ(kq_menu_getcurrententry(sub), 0);
}

} // namespace
