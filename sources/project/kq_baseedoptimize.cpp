/*
 * Shows a modal dialog for the settings of an optimising run and carries out that run on a level.
 * The controls are bound to the fields of one local settings struct, which kq_baseed_optimizerun
 * reads when "Optimize" is pressed. The run reaches the level's operations through a replaceable
 * table of function pointers, and walks the models and sectors itself where an operation takes a
 * single one. Settings last as long as the dialog: the next opening starts from the defaults
 * again.
 */
#include "kq_baseedoptimize.h"

#include "kq_base.h"
#include "kq_keyboard.h"
#include "kq_model.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"
#include "kq_world3d.h"

namespace {

constexpr char kq_baseedoptimize_title[] = "Global Base Optimization";
constexpr int kq_baseedoptimize_sizex = 256;
constexpr int kq_baseedoptimize_sizey = 99;
constexpr int kq_baseedoptimize_colours = 256;
constexpr int kq_baseedoptimize_intmax = 2147483647;
constexpr int kq_baseedoptimize_digits = 5;

const kq_tbaseedoptimizecalls kq_baseedoptimize_level = {
    kq_base_optimizeanim, kq_base_optimizetexture, kq_model_insertskinlod,
    kq_base_optimizelight, kq_scn3d_optimize,      kq_base_generategeom,
};
const kq_tbaseedoptimizecalls *kq_baseedoptimize_calls = &kq_baseedoptimize_level;

// The geometry boxes, by their bit and the mode of the rebuild.
const struct {
    const char *name;
    // The mode is the row's position counted from 1, so bit 4 is mode 3 and bit 8 is mode 4;
    // moving a row changes the mode it asks for.
    int bit;
    int y;
} kq_baseedoptimize_geometry[] = {
    {"Geom triangle list", 1, 51},
    {"Geom triangle fan", 2, 59},
    {"Geom triangle strip", 4, 67},
    {"Geom triangle fan & strip", 8, 75},
};

void optimizesectors(kq_tbase *base, const kq_tbaseedoptimize &s, int hideonly)
{
    kq_tworld3d *world = kq_base_getworld3d(base);
    for (int i = 0; i < kq_world3d_getnbsector(world); i++)
        if (kq_tscn3d *scene = kq_world3d_getindexedsectorscn3d(world, i))
            kq_baseedoptimize_calls->optimizescn3d(scene, s.sizeratio, s.explodesize, s.minimumface, s.maximumsize,
                                                  hideonly);
}

// Models whose skin has a level 0 and no level 1 get their levels of
// detail made from a copy of level 0.
void generatelod(kq_tbase *base)
{
    for (int i = 0; i < kq_base_getnbmodel(base); i++) {
        kq_tmodel *model = kq_base_getindexedmodel(base, i);
        kq_tskin *skin = kq_model_getskin(model);
        kq_tscn3d *first = kq_skin_getscn3d(skin, 0);
        // A level 1 marks a skin that already has lower levels, so its model is left alone. The
        // copy keeps the operation from being handed the very scene that serves as level 0.
        if (first != nullptr && kq_skin_getscn3d(skin, 1) == nullptr)
            kq_baseedoptimize_calls->insertskinlod(base, model, kq_scn3d_copy(first));
    }
}

// The controls are given the addresses of the fields of s, so s must stay in place until the
// window is killed.
void create(kq_twbwindow *w, kq_tbaseedoptimize &s)
{
    // These boxes share the word s.options, one bit each: with boxes 1 and 4 on, the word is 5.
    auto option = [&](const char *name, const char *label, int y, int bit) {
        kq_winbox_windowcreatecheckboxressource(w, name, label, 2, y, bit, 0, &s.options, 0);
    };
    auto number = [&](const char *name, const char *label, int y, int min, int max, int *value) {
        kq_winbox_windowcreateintinputressource(w, name, label, 168, y, kq_baseedoptimize_digits, min, max, value, 0);
    };
    option("Optimize animations", "Optimize animation", 3, kq_baseed_optimizeanimbit);
    option("Optimize textures", "Optimize textures", 11, kq_baseed_optimizetexturebit);
    option("Generate models LOD", "Generate models LOD", 19, kq_baseed_optimizelodbit);
    option("Auto hide worlds obj", "Auto hide worlds obj", 35, kq_baseed_optimizehidebit);
    option("Generate worlds obj LOD", "Generate worlds obj LOD", 43, kq_baseed_optimizeobjlodbit);
    number("Texture reduction", "Texture reduction", 13, 0, 7, &s.texturereduction);
    number("Size ratio", "Size ratio", 43, 0, kq_baseedoptimize_intmax, &s.sizeratio);
    number("Minimum faces", "Minimum faces", 63, 0, kq_baseedoptimize_intmax, &s.minimumface);
    number("Maximum size", "Maximum size", 73, 0, kq_baseedoptimize_intmax, &s.maximumsize);
    kq_winbox_windowcreatebuttonressource(w, "Optimize", "Optimize", nullptr, 2, 87, 0, 0, 0);
    kq_winbox_windowcreatelineressource(w, "Line0", "", 1, 82, 255, 0);
    kq_winbox_windowcreatebuttonressource(w, "Cancel", "Cancel", nullptr, 225, 86, 0, 0, 0);
    option("Optimize lights", "Optimize lights", 27, kq_baseed_optimizelightbit);
    number("Number lights", "Number lights", 23, 0, kq_baseedoptimize_intmax, &s.nblight);
    number("Minimum frame", "Minimum frame", 3, 0, kq_baseedoptimize_intmax, &s.minimumframe);
    // The range starts at 1 because the run passes this number on as a divisor.
    number("Light attenuation", "Light attenua", 33, 1, 8, &s.lightattenuation);
    for (const auto &g : kq_baseedoptimize_geometry)
        kq_winbox_windowcreatecheckboxressource(w, g.name, g.name, 2, g.y, g.bit, 0, &s.geometry, 0);
    number("Explode size", "Explode size", 53, 0, kq_baseedoptimize_intmax, &s.explodesize);
}

} // namespace

kq_tbaseedoptimize kq_baseed_optimizedefaults()
{
    // Value initialisation leaves options and geometry at 0, so a fresh dialog asks for no step
    // until a box is ticked.
    kq_tbaseedoptimize s{};
    s.minimumframe = 6;
    s.texturereduction = 1;
    s.nblight = 16;
    s.lightattenuation = 2;
    s.sizeratio = 32;
    s.explodesize = 1024;
    s.minimumface = 32;
    s.maximumsize = 4096;
    return s;
}

void kq_baseed_setoptimizecalls(const kq_tbaseedoptimizecalls *calls)
{
    // The table is kept by address, not copied, so it must live as long as it is installed.
    kq_baseedoptimize_calls = calls != nullptr ? calls : &kq_baseedoptimize_level;
}

int kq_baseed_optimizegeometryclick(int geometry, int bit)
{
    // The box has already flipped its own bit in the word, and the mask drops the others. With 1
    // set, clicking box 4 on makes 5, and 5 & 4 gives 4; clicking it off again leaves 0.
    return geometry & bit;
}

void kq_baseed_optimizerun(kq_tbase *base, const kq_tbaseedoptimize &s)
{
    const kq_tbaseedoptimizecalls &c = *kq_baseedoptimize_calls;
    if ((s.options & kq_baseed_optimizeanimbit) != 0)
        c.optimizeanim(base, s.minimumframe);
    if ((s.options & kq_baseed_optimizetexturebit) != 0)
        c.optimizetexture(base, s.texturereduction, kq_baseedoptimize_colours);
    if ((s.options & kq_baseed_optimizelodbit) != 0)
        generatelod(base);
    // Keeping 0 lights counts as no request, so the step is skipped even with its box on.
    if ((s.options & kq_baseed_optimizelightbit) != 0 && s.nblight != 0)
        c.optimizelight(base, s.nblight, static_cast<float>(s.lightattenuation));
    if ((s.options & kq_baseed_optimizehidebit) != 0)
        optimizesectors(base, s, 0);
    if ((s.options & kq_baseed_optimizeobjlodbit) != 0)
        optimizesectors(base, s, 1);
    // The word is compared whole, not bit by bit: 4 runs mode 3, 0 runs nothing, and a mix such as
    // 5 matches no row.
    for (int mode = 1; mode <= 4; mode++)
        if (s.geometry == kq_baseedoptimize_geometry[mode - 1].bit)
            c.generategeom(base, mode);
}

int kq_baseed_optimize(kq_tbase *base)
{
    kq_tbaseedoptimize s = kq_baseed_optimizedefaults();
    kq_twbwindow *w = kq_winbox_windowcreatedialog(kq_baseedoptimize_title, kq_baseedoptimize_sizex,
                                                   kq_baseedoptimize_sizey, -1, -1);
    if (w == nullptr)
        return -1;
    create(w, s);
    for (;;) {
        // Typed characters must not pile up for the IDE.
        kq_keyboard_inkey();
        // Geometry clicks are reduced to one bit before "Optimize" is tested, so the run in the
        // same pass sees a word it can match.
        for (const auto &g : kq_baseedoptimize_geometry)
            if (kq_winbox_windowtestressource(w, g.name) != 0)
                s.geometry = kq_baseed_optimizegeometryclick(s.geometry, g.bit);
        // A run leaves the dialog open and can be repeated with other settings; "Cancel" closes
        // the window without undoing earlier runs.
        if (kq_winbox_windowtestressource(w, "Optimize") != 0)
            kq_baseed_optimizerun(base, s);
        if (kq_winbox_windowtestressource(w, "Cancel") != 0)
            break;
        kq_winbox_windowdisplay(w);
        int x = 0, y = 0;
        if (kq_winbox_windowtest(w, &x, &y) == -1)
            break;
    }
    kq_winbox_windowkill(w);
    return -1;
}
