// The import option field's menu and editor on a real window with a
// software OpenGL: a user opens the scene's options, types a new scale and
// imports; the field file beside the model and the record both hold it.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_file.h"
#include "kq_importer3d.h"
#include "kq_scratchbuffer.h"
#include "kq_testglscript.h"
#include "kq_testwinbox.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace {

class kq_importer3dwindow : public kq_testglscriptdirwindow {
protected:
    void SetUp() override
    {
        kq_testglscriptdirwindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kq_testglscript_idleincorner(900);
        kq_file_setcurrentdirectory((dir.string() + "/").c_str());
        kq_tolvenar_updateoption();
    }
};

struct kq_tplace {
    int ox, oy, wx, wy, fw;
};

// Where a centred window of that client size stands.
kq_tplace place(int sizex, int sizey)
{
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", sizex, sizey, nullptr, 0, 0, 0);
    kq_twbwindow *w = kq_winbox_windowcreate("Probe", b, nullptr, kq_wbwindow_flagnone, -1, -1);
    if (w == nullptr)
        return {};
    const kq_tplace p{w->posx + w->bordersize, w->posy + w->headsize, w->posx, w->posy,
                      w->clientsizex + 2 * w->bordersize};
    kq_winbox_windowkill(w);
    kq_scratchbuffer_purge();
    return p;
}

// The scripted user: each action a few frames after the one before, the
// pointer held over its target while the button goes down and up.
struct kq_tuser {
    int n;
    void click(int x, int y)
    {
        for (int f = n - 1; f <= n + 1; f++)
            kq_testglscript.pointer[f] = {x, y};
        kq_testglscript_button(n, SDL_BUTTON_LEFT, true);
        kq_testglscript_button(n + 1, SDL_BUTTON_LEFT, false);
        n += 8;
    }
    void key(SDL_Scancode code)
    {
        kq_testglscript_key(n, code);
        n += 3;
    }
    void type(const std::string &text)
    {
        kq_testglscript_text(n, text);
        n += static_cast<int>(text.size()) + 2;
    }
    void shot(std::vector<uint16_t> *into)
    {
        kq_testglscript.snapshots[n] = into;
        n += 2;
    }
};

} // namespace

TEST_F(kq_importer3dwindow, a_typed_scale_reaches_the_field_file_and_the_record)
{
    std::filesystem::create_directories("models");
    kq_timporter3d *r = kq_importer3d_new();
    kq_importer3d_usefield(r, 1);
    kq_importer3d_scenesetname(r, "ship", "models/ship.3ds");
    kq_importer3d_materialinsert(r, "hull");
    kq_importer3d_materialinsertchannel(r, nullptr, "maps/hull.tga", "gt", 255, 90, 90, 120);
    kq_importer3d_objinsert(r, "body", 0, 0, 0);
    ASSERT_EQ(r->scale, 256);

    const kq_tplace list = place(177, 96);
    const kq_tplace editor = place(307, 236);
    const kq_tplace request = place(286, 72);
    auto entry = [&](kq_tuser &u, int e) { u.click(list.ox + 4 + 3 + 20, list.oy + 4 + 3 + 12 * e + 5); };
    auto row = [&](kq_tuser &u, int k, bool value) {
        u.click(editor.ox + 4 + (value ? 320 : 20), editor.oy + 4 + 12 * k + 7);
    };
    kq_tuser u{kq_testglscript_later(6)};
    std::vector<uint16_t> menu, scene;
    u.shot(&menu);
    entry(u, 0); // "Edit field"
    // Into the child field of "scene", the first key.
    u.click(editor.ox + 2 * 287 + 4, editor.oy + 2 * 4 + 4);
    row(u, 8, false); // "scale"
    row(u, 8, true);
    for (int i = 0; i < 3; i++)
        u.key(SDL_SCANCODE_BACKSPACE);
    u.type("512");
    u.key(SDL_SCANCODE_RETURN);
    u.n += 4;
    u.shot(&scene);
    u.click(editor.wx + editor.fw - 3, editor.wy + 3); // the child editor closes at once
    u.click(editor.wx + editor.fw - 3, editor.wy + 3);
    u.click(request.ox + 2 * 2 + 4, request.oy + 2 * 60 + 4); // "Ok"
    entry(u, 3); // "Quit and import"

    kq_importer3d_editfield(r);
    EXPECT_EQ(r->scale, 512);
    kq_tfield *saved = kq_field_load("models/ship.fld");
    ASSERT_NE(saved, nullptr);
    EXPECT_STREQ(kq_field_getnamedkeyvalue(kq_field_getnamedkeyfield(saved, "scene"), "scale"), "512");
    kq_field_free(saved);
    ASSERT_EQ(menu.size(), static_cast<size_t>(kq_testwinbox_width * kq_testwinbox_height));
    ASSERT_EQ(scene.size(), menu.size());
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(menu), "import3d", "importer3dmenu"));
    EXPECT_TRUE(kq_testwinbox_checkgolden(kq_testglscript_frame(scene), "import3d", "importer3dscene"));
    kq_importer3d_free(r);

    // The next import of the same model starts from the saved field.
    r = kq_importer3d_new();
    kq_importer3d_usefield(r, 1);
    kq_importer3d_scenesetname(r, "ship", "models/ship.3ds");
    kq_importer3d_updatefield(r);
    EXPECT_EQ(r->scale, 512);
    kq_importer3d_free(r);
}
