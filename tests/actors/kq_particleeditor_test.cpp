// The particle editor on the toolkit's bench: scripted host, null present.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_bvale.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_mouse.h"
#include "kq_particle.h"
#include "kq_scratchbuffer.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_testfiletree.h"
#include "kq_testfileselect.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_winbox.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"
#include "kq_xarray.h"

namespace fs = std::filesystem;

namespace {

constexpr int left = 1, right = 3;

// The rows of the editor's "File" menu, from 1.
enum { itemnew = 1, itemload, itemsave, itemsaveas, itemloadbitmap, itemloadbackground, itemseparator, itemexit };

class ParticleEditor : public kq_winboxtest {
protected:
    ParticleEditor() : kq_winboxtest(600) {}
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        tree = std::make_unique<kq_ttestfiletree>("tree");
        root = tree->root;
        kq_bvale_lend();
        kq_sys_setrandomseed(7);
        // The skins unpack at their first blit and stay unpacked.
        for (const kq_twinboxskin &skin : kq_winbox_skin)
            kq_bitmap_decrunch(ptr_twinbox.*skin.slot);
        file = std::make_unique<kq_ttestfileselect>(host.get());
        // The low heap keeps the chunks that menu sets of a few kilobytes
        // first need: made once before the count.
        kq_twinboxmenu *set = kq_winbox_createmenu();
        for (int i = 0; i < 64; i++)
            kq_winbox_addmenu(set, std::to_string(i).c_str(), std::to_string(i).c_str());
        kq_winbox_freemenu(set);
        // Streams wait in a pool until the frame purge: none before the count.
        kq_stream_purgeall();
        kq_scratchbuffer_purge();
        blocks = liveblocks();
    }
    void TearDown() override
    {
        kq_particle_editorsetlend(nullptr);
        kq_winbox_setpictureload(nullptr);
        kq_stream_purgeall();
        kq_scratchbuffer_purge();
        tree.reset();
        kq_winboxtest::TearDown();
    }
    void click(int n, int x, int y)
    {
        host->pointer(n, x, y);
        host->button(n, left, true);
        host->button(n + 1, left, false);
    }
    // The "File" title on the screen's bar, then its row; the next free frame.
    int menu(int n, int row)
    {
        const int fh = kq_winbox_getfontsizey(2);
        click(n, 17 + 5, 5);
        click(n + 2, 17 + 20, 18 + 10 + (row - 1) * fh + 1);
        return n + 5;
    }
    // The screen point inside a control of the panel, from a window laid
    // out as the editor lays out its own.
    static void droplistat(int *x, int *y, int *h)
    {
        kq_tbitmap *b = kq_winbox_windowcreatebitmap("Probe", 131, 485, nullptr, 0, 0, 0);
        kq_twbwindow *w = kq_winbox_windowcreate("Probe", b, nullptr, 3, 0, 19);
        char text[512] = "map";
        kq_winbox_windowcreatedroplistressource(w, "Render", "Render", 4, 125, text, 0);
        *x = kq_winbox_windowgetrealposxressource(w, "Render");
        *y = kq_winbox_windowgetrealposyressource(w, "Render");
        *h = kq_winbox_windowgetsizeyressource(w, "Render");
        kq_winbox_windowkill(w);
    }
    static void write(const fs::path &p, const std::string &bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    static std::string read(const fs::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::unique_ptr<kq_ttestfiletree> tree;
    fs::path root;
    std::unique_ptr<kq_ttestfileselect> file;
};

// Opening with no emitter shows the new emitter's values in the controls;
// the first frame stores them back at the controls' resolution.
TEST_F(ParticleEditor, opened_without_an_emitter_it_edits_the_defaults_at_the_controls_resolution)
{
    menu(3, itemexit);
    kq_tparticleemitter *e = kq_particle_editor(nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->lifecount, 600);
    EXPECT_EQ(e->maxspeed, 10.0f);
    EXPECT_EQ(e->size, 50.0f);
    EXPECT_EQ(e->period, 100);
    EXPECT_EQ(e->boxsize[0], 10.0f);
    EXPECT_EQ(e->nbparticle, 10);
    EXPECT_EQ(e->distancemax, 4096.0f);
    EXPECT_EQ(e->gravityspeed, 64.0f / 640.0f);
    EXPECT_EQ(e->gravityfactor, -64.0f / 640000.0f);
    EXPECT_EQ(e->startscale, 1.0f);
    EXPECT_EQ(e->endscale, 1.0f);
    EXPECT_EQ(e->bitmap, nullptr) << "the editor's picture is gone";
    EXPECT_EQ(kq_particle_getxarray(), nullptr) << "particles uninstalled";
    kq_particle_emitterfree(e);
}

TEST_F(ParticleEditor, a_vector_of_a_hundredth_is_stored_back_as_40_of_4096)
{
    kq_tparticleemitter *e = kq_particle_emitternew();
    kq_particle_emittersetvector(e, 0.01f, -0.01f, 0.5f);
    kq_particle_emittersetrotation(e, 1.01f, 0, 0);
    menu(3, itemexit);
    ASSERT_EQ(kq_particle_editor(e), e);
    EXPECT_EQ(e->vector[0], 40.0f / 4096.0f);
    EXPECT_EQ(e->vector[1], -40.0f / 4096.0f);
    EXPECT_EQ(e->vector[2], 0.5f);
    EXPECT_EQ(e->rotation[0], 32.0f * 0.03125f);
    kq_particle_emitterfree(e);
}

// After Exit only the emitter is left of everything the editor made.
TEST_F(ParticleEditor, after_exit_the_heap_holds_only_the_returned_emitter)
{
    menu(5, itemexit);
    kq_tparticleemitter *e = kq_particle_editor(nullptr);
    ASSERT_NE(e, nullptr);
    kq_scratchbuffer_purge();
    EXPECT_EQ(liveblocks(), blocks + 1);
    kq_particle_emitterfree(e);
}

// What a picture dialog lent to the editor does while it runs.
std::function<kq_tbitmap *()> kq_testpicture;
kq_tbitmap *lentpicture()
{
    return kq_testpicture ? kq_testpicture() : nullptr;
}
int lentname(uint32_t type, char *name)
{
    return kq_baseed_getindexedrendername(type, name);
}

TEST_F(ParticleEditor, the_render_list_pops_the_26_names_and_gourmapalpha_stores_25)
{
    int x = 0, y = 0, h = 0;
    droplistat(&x, &y, &h);
    const int fh = kq_winbox_getfontsizey(2);
    click(3, x + 10, y + 4);
    // The pop-up opens under the list and runs past the screen: dragged up
    // 200 pixels with the right button, its last row is "gourmapalpha".
    host->pointer(5, x + 10, y + 4);
    host->button(5, right, true);
    host->pointer(6, x + 10, y + 4 - 200);
    host->button(7, right, false);
    click(9, x + 30, y + h - 200 + 10 + 25 * fh + 1);
    menu(13, itemexit);
    kq_tparticleemitter *e = kq_particle_editor(nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->render, 25);
    kq_particle_emitterfree(e);
}

TEST_F(ParticleEditor, over_the_panel_the_particles_leave_from_the_middle_of_the_preview)
{
    for (int n = 0; n < 6; n++)
        host->pointer(n, 261, 300);
    menu(6, itemexit);
    kq_tparticleemitter *e = kq_particle_emitternew();
    kq_particle_emittersetpos(e, 1, 2, 3);
    ASSERT_EQ(kq_particle_editor(e), e);
    EXPECT_EQ(e->pos[0], static_cast<float>(((640 - 262) >> 1) + 262));
    EXPECT_EQ(e->pos[1], static_cast<float>(((480 - 19) >> 1) + 19));
    EXPECT_EQ(e->pos[2], 3.0f) << "z is left alone";
    kq_particle_emitterfree(e);
}

// Save after Save as writes the remembered file again without a selector:
// the dialog lent for "Load backgrnd" spoils the file in between.
TEST_F(ParticleEditor, save_after_save_as_writes_the_same_file_without_asking)
{
    write(root / "tree" / "fx.ptc", "old");
    const kq_tparticleeditorlend lend = {lentname, lentpicture};
    kq_particle_editorsetlend(&lend);
    kq_testpicture = [&]() -> kq_tbitmap * {
        EXPECT_NE(read(root / "tree" / "fx.ptc"), "old") << "saved by Save as";
        write(root / "tree" / "fx.ptc", "spoilt");
        return nullptr;
    };
    int n = menu(3, itemsaveas);
    n = file->row(n + 1, 0);
    n = menu(n + 2, itemloadbackground);
    n = menu(n + 2, itemsave);
    menu(n + 2, itemexit);
    kq_tparticleemitter *e = kq_particle_editor(nullptr);
    kq_testpicture = nullptr;
    ASSERT_NE(e, nullptr);
    kq_tparticleemitter *back = kq_particle_emitterload((root / "tree" / "fx.ptc").c_str());
    ASSERT_NE(back, nullptr) << "written again by Save";
    EXPECT_EQ(back->lifecount, 600);
    kq_particle_emitterfree(back);
    kq_particle_emitterfree(e);
}

TEST_F(ParticleEditor, loading_an_empty_file_keeps_the_emitter_and_a_corrupt_one_gives_a_default)
{
    write(root / "tree" / "bad.ptc", std::string(64, 'x'));
    write(root / "tree" / "empty.ptc", "");
    kq_tparticleemitter *e = kq_particle_emitternew();
    kq_particle_emittersetlifecount(e, 77);
    // The selector lists "bad.ptc", then "empty.ptc".
    int n = menu(3, itemload);
    n = file->row(n + 1, 1);
    menu(n + 2, itemexit);
    ASSERT_EQ(kq_particle_editor(e), e);
    EXPECT_EQ(e->lifecount, 77);
    n = menu(3, itemload);
    n = file->row(n + 1, 0);
    menu(n + 2, itemexit);
    kq_tparticleemitter *fresh = kq_particle_editor(e);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->lifecount, 600) << "a new default emitter";
    EXPECT_EQ(fresh->bitmap, nullptr);
    kq_particle_emitterfree(fresh);
}

// The level's particles must not be freed under it: nothing opens.
TEST_F(ParticleEditor, inside_an_installed_particle_list_it_refuses_and_the_particles_live_on)
{
    ASSERT_NE(kq_particle_install(), nullptr);
    kq_particle_setdefaultparam();
    kq_particle_launch(nullptr, 3);
    kq_txarray *list = kq_particle_getxarray();
    kq_tparticleemitter *e = kq_particle_emitternew();
    EXPECT_EQ(kq_particle_editor(e), e);
    kq_tparticleemitter *made = kq_particle_editor(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->lifecount, 600);
    EXPECT_EQ(host->framesbegun, 0) << "no window was run";
    EXPECT_EQ(kq_particle_getxarray(), list);
    EXPECT_EQ(kq_xarray_getnbcell(list), 3);
    kq_particle_emitterfree(made);
    kq_particle_emitterfree(e);
    kq_particle_uninstall();
}

// Thirty frames of the default emitter following the pointer across the
// preview, from a fixed seed.
TEST_F(ParticleEditor, thirty_frames_over_the_preview_match_the_golden_picture)
{
    kq_sys_forcetimer(20);
    for (int n = 0; n < 31; n++)
        host->pointer(n, 300 + 8 * n, 120 + 6 * n);
    menu(32, itemexit);
    const size_t before = presents->frames.size();
    kq_tparticleemitter *e = kq_particle_editor(nullptr);
    kq_sys_forcetimer(0);
    ASSERT_NE(e, nullptr);
    ASSERT_GT(presents->frames.size(), before + 30);
    EXPECT_TRUE(kq_testwinbox_checkgolden(presents->frames[before + 29], "particle-editor"));
    kq_particle_emitterfree(e);
}

} // namespace
