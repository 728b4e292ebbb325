// The particle editor: a panel of controls over one emitter on the left
// of the screen, the effect emitted live at the mouse without a level.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_file.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"
#include "kq_particle.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_winbox.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxmenu.h"
#include "kq_winboxwindow.h"

namespace {

constexpr char kq_particleeditor_title[] = "ParticlesEd";
constexpr int kq_particleeditor_sizex = 131;
constexpr int kq_particleeditor_sizey = 485;
constexpr int kq_particleeditor_top = 19;    // below the menu bar
constexpr int kq_particleeditor_panel = 262; // pixels of the panel's column
constexpr int kq_particleeditor_textwidth = 10;
constexpr int kq_particleeditor_intwidth = 5;
constexpr int kq_particleeditor_nbrender = 26;
constexpr char kq_particleeditor_extension[] = "ptc";

// Zeroed at start, so both functions are null until kq_particle_editorsetlend is called, and
// rendername and loadpicture test for that.
kq_tparticleeditorlend kq_particleeditor_lend = {};

// One check box on a 0/1 field of the emitter.
struct kq_tparticleeditorcheck {
    const char *name;
    int x, y;
    // Byte offset into kq_tparticleemitter. It must be that of an int32_t field, because intfield
    // reads and writes it without a check.
    size_t field;
};

// The row index is also the index in kq_tparticleeditor::checks. A new row needs no other change:
// the count, the array, the box and both copy loops follow from this table.
constexpr kq_tparticleeditorcheck kq_particleeditor_checks[] = {
    {"Lock to camera", 4, 384, offsetof(kq_tparticleemitter, locktocamera)},
    {"Collision", 4, 13, offsetof(kq_tparticleemitter, collision)},
    {"Gravity", 4, 21, offsetof(kq_tparticleemitter, gravity)},
    {"Random direction", 4, 29, offsetof(kq_tparticleemitter, randomdirection)},
    {"Random angle", 4, 37, offsetof(kq_tparticleemitter, randomang)},
    {"Random scale", 4, 45, offsetof(kq_tparticleemitter, randomscale)},
    {"Random vector", 4, 53, offsetof(kq_tparticleemitter, randomvector)},
    {"Random rotation", 4, 61, offsetof(kq_tparticleemitter, randomrotation)},
    {"Lock angle x", 4, 69, offsetof(kq_tparticleemitter, lockangx)},
    {"Lock angle y", 4, 77, offsetof(kq_tparticleemitter, lockangy)},
    {"Lock angle z", 4, 85, offsetof(kq_tparticleemitter, lockangz)},
};
constexpr int kq_particleeditor_nbcheck = static_cast<int>(std::size(kq_particleeditor_checks));

// One numeric value: an int input, a spinner and (with a slider name) a
// slider over one int. A float field shows as value x scale, truncated, and
// reads back as the int / scale; an int field as it is (scale 0).
struct kq_tparticleeditorvalue {
    // Resource name of the int input; the spinner and the slider have names of their own.
    const char *input;
    const char *inputtext;
    int y;
    const char *spinner;
    const char *slider; // null: none
    const char *slidertext;
    int sliderx, slidery;
    // Limits in control units, after scaling, and shared by the input, the spinner and the slider.
    int min, max;
    size_t field;
    // Also tells the field's type: 0 makes fill and readback use intfield, anything else
    // floatfield. A float field given 0 would have its bits read as an int.
    float scale;
};

#define KQ_PARTICLEEDITOR_AT(f) offsetof(kq_tparticleemitter, f)
// The scale sets the finest step and the reach of a float. Vector x with 4096 and limits of -256
// to 256 covers -0.0625 to 0.0625; Rotation x with 32 covers -8 to 8.
constexpr kq_tparticleeditorvalue kq_particleeditor_values[] = {
    {"Life count", "", 211, "Lifecountspinner", "Lifecountslider", "Life count", 38, 211, 0, 8192,
     KQ_PARTICLEEDITOR_AT(lifecount), 0.0f},
    {"Max speed", "", 221, "Maxspeedspinner", "Maxspeedslider", "Max speed", 38, 221, 0, 256,
     KQ_PARTICLEEDITOR_AT(maxspeed), 1.0f},
    {"Mapx", "", 231, "Mapxspinner", "Mapxslider", "Map x", 38, 231, 0, 255, KQ_PARTICLEEDITOR_AT(mapx), 1.0f},
    {"Mapy", "", 241, "Mapyspinner", "Mapyslider", "Map y", 38, 241, 0, 255, KQ_PARTICLEEDITOR_AT(mapy), 1.0f},
    {"Sizemap", "", 251, "Sizemapspinner", "Sizemapslider", "Size map", 38, 251, 0, 255, KQ_PARTICLEEDITOR_AT(sizemap),
     1.0f},
    {"Size", "Size", 137, "Sizespinner", nullptr, nullptr, 0, 0, 1, 256, KQ_PARTICLEEDITOR_AT(size), 1.0f},
    {"Period", "", 402, "Periodspinner", "Periodslider", "Period", 38, 402, 1, 8192, KQ_PARTICLEEDITOR_AT(period),
     0.0f},
    {"Box size x", "", 432, "Boxsizexspinner", "Boxsizexslider", "Box size x", 38, 433, 1, 65536,
     KQ_PARTICLEEDITOR_AT(boxsize[0]), 1.0f},
    {"Box size y", "", 442, "Boxsizeyspinner", "Boxsizeyslider", "Box size y", 38, 443, 1, 65536,
     KQ_PARTICLEEDITOR_AT(boxsize[1]), 1.0f},
    {"Box size z", "", 452, "Boxsizezspinner", "Boxsizezslider", "Box size z", 38, 453, 1, 65536,
     KQ_PARTICLEEDITOR_AT(boxsize[2]), 1.0f},
    {"Life", "", 412, "Lifespinner", "Lifeslider", "Life", 38, 412, 0, 8192, KQ_PARTICLEEDITOR_AT(life), 0.0f},
    {"Pause", "", 422, "Pausespinner", "Pauseslider", "Pause", 38, 422, 0, 8192, KQ_PARTICLEEDITOR_AT(pause), 0.0f},
    {"Vector x", "", 261, "Vectorxspinner", "Vectorxslider", "Vector x", 38, 261, -256, 256,
     KQ_PARTICLEEDITOR_AT(vector[0]), 4096.0f},
    {"Vector y", "", 271, "Vectoryspinner", "Vectoryslider", "Vector y", 38, 271, -256, 256,
     KQ_PARTICLEEDITOR_AT(vector[1]), 4096.0f},
    {"Vector z", "", 281, "Vectorzspinner", "Vectorzslider", "Vector z", 38, 281, -256, 256,
     KQ_PARTICLEEDITOR_AT(vector[2]), 4096.0f},
    {"Rotation x", "", 291, "Rotationxspinner", "Rotationxslider", "Rotation x", 38, 291, -256, 256,
     KQ_PARTICLEEDITOR_AT(rotation[0]), 32.0f},
    {"Rotation y", "", 301, "Rotationyspinner", "Rotationyslider", "Rotation y", 38, 301, -256, 256,
     KQ_PARTICLEEDITOR_AT(rotation[1]), 32.0f},
    {"Rotation z", "", 311, "Rotationzspinner", "Rotationzslider", "Rotation z", 38, 311, -256, 256,
     KQ_PARTICLEEDITOR_AT(rotation[2]), 32.0f},
    {"Start alpha time", "", 171, "Startalphatimespinner", "Startalphatimeslider", "Start alpha time", 38, 171, 0, 8192,
     KQ_PARTICLEEDITOR_AT(alphatime), 0.0f},
    {"Start color time", "", 181, "Startcolortimespinner", "Startcolortimeslider", "Start color time", 38, 181, 0, 8192,
     KQ_PARTICLEEDITOR_AT(colortime), 0.0f},
    {"Start scale", "", 191, "Startscalespinner", "Startscaleslider", "Start scale", 38, 191, 0, 256,
     KQ_PARTICLEEDITOR_AT(startscale), 256.0f},
    {"End scale", "", 201, "Endscalespinner", "Endscaleslider", "End scale", 38, 201, 0, 256,
     KQ_PARTICLEEDITOR_AT(endscale), 256.0f},
    {"Gravity speed", "", 321, "Gravityspeedspinner", "Gravityspeedslider", "Gravity speed", 38, 321, 0, 256,
     KQ_PARTICLEEDITOR_AT(gravityspeed), 640.0f},
    {"Gravity factor", "", 331, "Gravityfactorspinner", "Gravityfactorslider", "Gravity factor", 38, 332, -256, 256,
     KQ_PARTICLEEDITOR_AT(gravityfactor), 640000.0f},
    {"Gravity ground", "", 341, "Gravitygroundspinner", "Gravitygroundslider", "Gravity ground", 38, 342, -65536, 65536,
     KQ_PARTICLEEDITOR_AT(gravityground), 1.0f},
    {"Nb particle", "", 392, "Nbparticlespinner", "Nbparticleslider", "Nb particles", 38, 392, 1, 1024,
     KQ_PARTICLEEDITOR_AT(nbparticle), 0.0f},
    {"Distance max", "", 472, "Distancemaxspinner", "Distancemaxslider", "Distance max", 38, 472, 0, 65536,
     KQ_PARTICLEEDITOR_AT(distancemax), 1.0f},
    {"Camera height", "", 462, "Cameraheightspinner", "Cameraheightslider", "Camera height", 37, 463, -65536, 65536,
     KQ_PARTICLEEDITOR_AT(cameraheight), 1.0f},
};
#undef KQ_PARTICLEEDITOR_AT
constexpr int kq_particleeditor_nbvalue = static_cast<int>(std::size(kq_particleeditor_values));

struct kq_tparticleeditorframe {
    const char *name;
    int x, y, sizex, sizey;
};
constexpr kq_tparticleeditorframe kq_particleeditor_frames[] = {
    {"Flags", 2, 2, 126, 90},
    {"Particles", 2, 96, 126, 255},
    {"Transmitter", 2, 355, 126, 127},
};

// Labels double as keys: item looks each one up by the same text, so a label changed here must
// change there too. The dashes match no branch and do nothing when chosen.
constexpr const char *kq_particleeditor_items[] = {
    "New", "Load", "Save", "Save as", "Load bitmap", "Load backgrnd", "----------------", "Exit",
};

// The state of one editor session. The widgets made by build hold addresses of its arrays, so it
// must neither move nor end while the window exists.
struct kq_tparticleeditor {
    kq_tparticleemitter *emitter;
    kq_twinboxmenu *menu;
    kq_twbwindow *window;
    kq_tbitmap *picture;    // the particle picture, the editor's
    kq_tbitmap *background; // null or loaded
    int checks[kq_particleeditor_nbcheck];
    // One int per row of kq_particleeditor_values, shared by the input, spinner and slider of that
    // row.
    int values[kq_particleeditor_nbvalue];
    char model[kq_particle_namesize];
    char material[kq_particle_namesize];
    char actor[kq_particle_namesize];
    // Display text only. The type itself lives in the emitter's render field, which rendermenu
    // sets and readback leaves alone.
    char render[kq_particle_namesize];
    int globalcolor[4]; // alpha kept 255, red, green, blue
    int startcolor[4];
    int endcolor[4];
    int backcolor[4];
    // The file that Save writes to without asking; empty until an emitter has been loaded or saved
    // under a name.
    char savename[kq_particle_namesize];
    // Scratch for the file dialogs, so that a cancelled Load or Save as leaves savename as it was.
    char path[kq_particle_namesize];
    int x, y;
};

// The offset must come from offsetof on an int32_t field of the emitter; e must not be null.
int32_t &intfield(kq_tparticleemitter *e, size_t at)
{
    return *reinterpret_cast<int32_t *>(reinterpret_cast<char *>(e) + at);
}

float &floatfield(kq_tparticleemitter *e, size_t at)
{
    return *reinterpret_cast<float *>(reinterpret_cast<char *>(e) + at);
}

// name must hold 512 bytes. It is emptied first, so without a lent function the result is an empty
// string and not old contents.
void rendername(uint32_t type, char *name)
{
    name[0] = 0;
    if (kq_particleeditor_lend.getrendername != nullptr)
        kq_particleeditor_lend.getrendername(type, name);
}

// Null means either that no function was lent or that the user chose nothing; callers treat both
// alike.
kq_tbitmap *loadpicture()
{
    return kq_particleeditor_lend.loadpicture != nullptr ? kq_particleeditor_lend.loadpicture() : nullptr;
}

// The picture an emitter starts with when none is loaded, a filled 256 by 256 box. The caller owns
// it, and it is null when the bitmap could not be created.
kq_tbitmap *defaultpicture()
{
    kq_tbitmap *b = kq_bitmap_create("Particle", 256, 256, 12);
    if (b != nullptr)
        kq_bitmap_drawbox(b, 0, 0, 256, 256, 64, 128, 255, 128, kq_drawmode_copy, 255, 255, 255, 255);
    return b;
}

// dst must be a buffer of kq_particle_namesize bytes, as every name and path in this editor is.
void copyname(char *dst, const char *src)
{
    kq_str_copysize(dst, src, kq_particle_namesize);
}

// The emitter into the controls.
void fill(kq_tparticleeditor &e)
{
    kq_tparticleemitter *m = e.emitter;
    for (int i = 0; i < kq_particleeditor_nbcheck; i++)
        e.checks[i] = intfield(m, kq_particleeditor_checks[i].field);
    for (int i = 0; i < kq_particleeditor_nbvalue; i++) {
        const kq_tparticleeditorvalue &v = kq_particleeditor_values[i];
        // Start scale 0.3 shows as 76, since 0.3 * 256 = 76.8 is truncated. The next readback
        // stores 76 / 256 = 0.296875, so floats settle on the controls' steps as soon as the
        // editor runs.
        e.values[i] = v.scale == 0.0f ? intfield(m, v.field) : static_cast<int>(floatfield(m, v.field) * v.scale);
    }
    copyname(e.model, m->modelname);
    copyname(e.material, m->materialname);
    copyname(e.actor, m->actorname);
    // The name is looked up from the type, so it must be renewed whenever render changes.
    rendername(static_cast<uint32_t>(m->render), e.render);
    e.globalcolor[0] = 255;
    for (int c = 0; c < 3; c++)
        e.globalcolor[c + 1] = m->globalcolor[c];
    for (int c = 0; c < 4; c++) {
        e.startcolor[c] = m->startcolor[c];
        e.endcolor[c] = m->endcolor[c];
    }
}

// The controls back into the emitter, inversely.
void readback(kq_tparticleeditor &e)
{
    kq_tparticleemitter *m = e.emitter;
    for (int i = 0; i < kq_particleeditor_nbcheck; i++)
        intfield(m, kq_particleeditor_checks[i].field) = e.checks[i];
    for (int i = 0; i < kq_particleeditor_nbvalue; i++) {
        const kq_tparticleeditorvalue &v = kq_particleeditor_values[i];
        // The same test as in fill, so each field goes back as the type it was read as; it also
        // keeps the division from meeting a scale of 0.
        if (v.scale == 0.0f)
            intfield(m, v.field) = e.values[i];
        else
            floatfield(m, v.field) = static_cast<float>(e.values[i]) / v.scale;
    }
    // The text buffers are rewritten into the emitter each frame, so a name set only in the
    // emitter is lost at the next readback unless the control holds it too.
    kq_particle_emittersetmodelname(m, e.model);
    kq_particle_emittersetmaterialname(m, e.material);
    kq_particle_emittersetactorname(m, e.actor);
    // The colour control has a pointer to this alpha as well, but the emitter stores only three
    // global components, so it is put back to 255.
    e.globalcolor[0] = 255;
    for (int c = 0; c < 3; c++)
        m->globalcolor[c] = e.globalcolor[c + 1];
    for (int c = 0; c < 4; c++) {
        m->startcolor[c] = e.startcolor[c];
        m->endcolor[c] = e.endcolor[c];
    }
}

// A fresh default picture and save name for the emitter, then the controls.
void startemitter(kq_tparticleeditor &e)
{
    // Overwrites the pointer without freeing it: callers must have released the former picture
    // first.
    e.picture = defaultpicture();
    kq_particle_emittersetbitmap(e.emitter, e.picture);
    // The new emitter belongs to no file yet, so the next Save has to ask for one.
    e.savename[0] = 0;
    fill(e);
    e.x = e.y = -1;
}

// The emitter and live particles may still point at the freed picture. Callers must give the
// emitter another one and delete the particles before the next frame draws.
void freepicture(kq_tparticleeditor &e)
{
    kq_bitmap_free(e.picture);
    e.picture = nullptr;
}

// Drops the edited emitter and its picture, then starts over with defaults. The live particles go
// too, as they carry a pointer to the old picture. All of it happens before the next manage or
// display.
void newemitter(kq_tparticleeditor &e)
{
    kq_particle_emitterfree(e.emitter);
    freepicture(e);
    kq_particle_deleteall();
    e.emitter = kq_particle_emitternew();
    startemitter(e);
}

// Makes the panel window and ties each control to a variable in e by address; from then on the
// controls change e directly and readback carries it into the emitter. Returns null when the
// bitmap or the window cannot be made.
kq_twbwindow *build(kq_tparticleeditor &e)
{
    kq_tbitmap *b =
        kq_winbox_windowcreatebitmap(kq_particleeditor_title, kq_particleeditor_sizex, kq_particleeditor_sizey, nullptr,
                                     kq_winbox_getcolor1(), kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = b != nullptr ? kq_winbox_windowcreate(kq_particleeditor_title, b, nullptr,
                                                            kq_wbwindow_flagnoheader | kq_wbwindow_flaglockposx, 0,
                                                            kq_particleeditor_top)
                                   : nullptr;
    if (w == nullptr) {
        // No window took the bitmap, so it is released here.
        kq_bitmap_free(b);
        return nullptr;
    }
    for (int i = 0; i < kq_particleeditor_nbcheck; i++) {
        const kq_tparticleeditorcheck &c = kq_particleeditor_checks[i];
        kq_winbox_windowcreatecheckboxressource(w, c.name, c.name, c.x, c.y, 1, 0, &e.checks[i], 0);
    }
    // Three passes over the same table make the inputs, the spinners and the sliders. All three
    // get the address of the same int, so moving one control changes what the others show.
    for (int i = 0; i < kq_particleeditor_nbvalue; i++) {
        const kq_tparticleeditorvalue &v = kq_particleeditor_values[i];
        kq_winbox_windowcreateintinputressource(w, v.input, v.inputtext, 12, v.y, kq_particleeditor_intwidth, v.min,
                                                v.max, &e.values[i], 0);
    }
    for (int i = 0; i < kq_particleeditor_nbvalue; i++) {
        const kq_tparticleeditorvalue &v = kq_particleeditor_values[i];
        kq_winbox_windowcreatespinnerressource(w, v.spinner, "", 4, v.y, v.min, v.max, &e.values[i], 0);
    }
    for (int i = 0; i < kq_particleeditor_nbvalue; i++) {
        const kq_tparticleeditorvalue &v = kq_particleeditor_values[i];
        // Size has no slider, only an input and a spinner.
        if (v.slider != nullptr)
            kq_winbox_windowcreatesliderressource(w, v.slider, v.slidertext, v.sliderx, v.slidery, v.min, v.max,
                                                  &e.values[i], 0);
    }
    kq_winbox_windowcreatecharinputressource(w, "Model", "Model", 4, 107, kq_particleeditor_textwidth, e.model, 0);
    kq_winbox_windowcreatecharinputressource(w, "Material", "Material", 4, 116, kq_particleeditor_textwidth, e.material,
                                             0);
    kq_winbox_windowcreatecharinputressource(w, "Actor", "Actor", 4, 366, kq_particleeditor_textwidth, e.actor, 0);
    // This shows the current name only. The list of types is opened by rendermenu when frame finds
    // this resource clicked.
    kq_winbox_windowcreatedroplistressource(w, "Render", "Render", 4, 125, e.render, 0);
    // Colour pointers go in the order alpha, red, green, blue, which is also the order of the
    // arrays.
    kq_winbox_windowcreatecolorressource(w, "Global color", "Global color", 4, 147, &e.globalcolor[0],
                                         &e.globalcolor[1], &e.globalcolor[2], &e.globalcolor[3], 0);
    kq_winbox_windowcreatecolorressource(w, "Start color", "Start color", 4, 155, &e.startcolor[0], &e.startcolor[1],
                                         &e.startcolor[2], &e.startcolor[3], 0);
    kq_winbox_windowcreatecolorressource(w, "End color", "End color", 4, 163, &e.endcolor[0], &e.endcolor[1],
                                         &e.endcolor[2], &e.endcolor[3], 0);
    kq_winbox_windowcreatecolorressource(w, "Background color", "Background color", 4, 375, &e.backcolor[0],
                                         &e.backcolor[1], &e.backcolor[2], &e.backcolor[3], 0);
    for (const kq_tparticleeditorframe &f : kq_particleeditor_frames)
        kq_winbox_windowcreategroupboxressource(w, f.name, f.name, f.x, f.y, f.sizex, f.sizey, 0);
    // frame tests this button by its name, as it does for Render.
    kq_winbox_windowcreatebuttonressource(w, "Restart", "Restart", nullptr, 93, 358, 0, 0, 0);
    return w;
}

// The panel scrolls by dragging between 35 - its height and the menu bar.
void keepwindow(kq_tparticleeditor &e)
{
    const int y = kq_winbox_windowgetposy(e.window);
    // With a height of 485 the lowest position is 35 - 485 = -450, so the window moves between
    // -450 and 19 and its last 35 rows stay on screen at the top.
    const int low = 35 - kq_winbox_windowgetsizey(e.window);
    int to = y > kq_particleeditor_top ? kq_particleeditor_top : y;
    to = to < low ? low : to;
    // x is forced back to 0 as well. The window is moved only when something differs.
    if (to != y || kq_winbox_windowgetposx(e.window) != 0)
        kq_winbox_windowsetpos(e.window, 0, to);
}

// Opens the list of shader types below the Render control and stores the choice straight in the
// emitter, without going through readback.
void rendermenu(kq_tparticleeditor &e)
{
    kq_twinboxmenu *roll = kq_winbox_createmenu();
    char name[kq_particle_namesize];
    // Items are added in type order, which is what lets the result be turned back into a type.
    for (int i = 0; i < kq_particleeditor_nbrender; i++) {
        rendername(static_cast<uint32_t>(i), name);
        kq_winbox_addmenu(roll, "Submenu", name);
    }
    const int r = kq_winbox_rollmenu(roll, 0, kq_winbox_windowgetrealposxressource(e.window, "Render"),
                                     kq_winbox_windowgetrealposyressource(e.window, "Render") +
                                         kq_winbox_windowgetsizeyressource(e.window, "Render"));
    // The result counts from 1, with 0 for no choice: 3 means type 2. Without a choice the emitter
    // keeps its type.
    if (r != 0)
        kq_particle_emittersetrender(e.emitter, r - 1);
    kq_winbox_freemenu(roll);
    // Neither readback nor a later frame renews this text, so it is done here.
    rendername(static_cast<uint32_t>(e.emitter->render), e.render);
}

// Must run before anything else is drawn in a frame, since it covers the whole screen.
void background(kq_tparticleeditor &e)
{
    const int w = kq_screen_getsizex();
    const int h = kq_screen_getsizey();
    const int r = e.backcolor[1], g = e.backcolor[2], b = e.backcolor[3];
    // The picture or colour fills only the part right of the panel, so the panel's column is
    // painted black separately. With no picture and a black colour, one clear of the screen does
    // both.
    if (e.background != nullptr || r + g + b != 0)
        kq_screen_drawbox(0, 0, kq_particleeditor_panel, h, 255, 0, 0, 0, kq_drawmode_copy, 255, 255, 255, 255);
    if (e.background != nullptr)
        kq_screen_drawbitmapzoom(kq_particleeditor_panel, 0, w - kq_particleeditor_panel, h, 0, 0,
                                 kq_bitmap_getsizex(e.background), kq_bitmap_getsizey(e.background), e.background, 1,
                                 255, r, g, b);
    else if (r + g + b != 0)
        kq_screen_drawbox(kq_particleeditor_panel, 0, w - kq_particleeditor_panel, h, 255, r, g, b, kq_drawmode_copy,
                          255, 255, 255, 255);
    else
        kq_screen_clear();
}

// Moves the emitter to the mouse while that is right of the panel, so particles follow the
// pointer; over the panel it goes to the middle of the free area. z is read first and written back
// unchanged.
void place(kq_tparticleeditor &e)
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    kq_particle_emittergetpos(e.emitter, &x, &y, &z);
    if (kq_mouse_getposx(0) > kq_particleeditor_panel - 1) {
        x = static_cast<float>(kq_mouse_getposx(0));
        y = static_cast<float>(kq_mouse_getposy(0));
    } else {
        // On an 800 by 600 screen this gives x = (538 >> 1) + 262 = 531 and y = (581 >> 1) + 19 =
        // 309.
        x = static_cast<float>(((kq_screen_getsizex() - kq_particleeditor_panel) >> 1) + kq_particleeditor_panel);
        y = static_cast<float>(((kq_screen_getsizey() - kq_particleeditor_top) >> 1) + kq_particleeditor_top);
    }
    kq_particle_emittersetpos(e.emitter, x, y, z);
}

// Callers empty the path before opening the dialog, so a path still empty afterwards means the
// user cancelled.
bool chosen(const char *path)
{
    return path[0] != 0;
}

// Replaces the edited emitter by one read from a file, along with its picture when one is found. A
// cancelled dialog or a file that is missing or empty leaves the current emitter in place.
void actload(kq_tparticleeditor &e)
{
    e.path[0] = 0;
    kq_winbox_fileselect("Load particle", kq_particleeditor_extension, e.path, -1, -1);
    if (!chosen(e.path))
        return;
    kq_particle_deleteall();
    if (kq_file_getsize(e.path) <= 0)
        return;
    kq_particle_emitterfree(e.emitter);
    e.emitter = kq_particle_emitterload(e.path);
    // The old emitter is already freed, so a file that does not load cannot bring it back; a
    // default one takes its place and the editor always has an emitter to work on.
    if (e.emitter == nullptr) {
        freepicture(e);
        kq_particle_deleteall();
        e.emitter = kq_particle_emitternew();
        startemitter(e);
        return;
    }
    // Keeps the full path, so that Save writes back to the same file. It must come before path is
    // cut down to the file name.
    copyname(e.savename, e.path);
    char bare[kq_particle_namesize];
    kq_str_getfilename(bare, e.path);
    copyname(e.path, bare);
    // The picture is looked for under the material name stored in the emitter, then under the name
    // of the particle file.
    kq_tbitmap *loaded = kq_bitmap_loadall(e.emitter->materialname);
    if (loaded == nullptr)
        loaded = kq_bitmap_loadall(e.path);
    if (loaded != nullptr) {
        // The old picture is given up only once its replacement has been loaded.
        freepicture(e);
        e.picture = loaded;
        kq_particle_emittersetbitmap(e.emitter, loaded);
    }
    kq_particle_deleteall();
    // Must run before the next frame: readback would otherwise write the former emitter's control
    // values over the loaded one.
    fill(e);
}

void save(kq_tparticleeditor &e, const char *name)
{
    kq_particle_emittersave(e.emitter, name);
}

// Writes over the known file without asking when that file exists and is not empty; otherwise it
// asks for a name. What is saved is the emitter as readback left it at the start of this frame.
void actsave(kq_tparticleeditor &e)
{
    if (chosen(e.savename) && kq_file_getsize(e.savename) > 0) {
        save(e, e.savename);
        return;
    }
    // Emptied so that cancelling shows as an empty name; the next Save then asks again.
    e.savename[0] = 0;
    kq_winbox_fileselect("Save particle", kq_particleeditor_extension, e.savename, -1, -1);
    if (chosen(e.savename))
        save(e, e.savename);
}

void actsaveas(kq_tparticleeditor &e)
{
    e.path[0] = 0;
    kq_winbox_fileselect("Save particle", kq_particleeditor_extension, e.path, -1, -1);
    if (!chosen(e.path))
        return;
    save(e, e.path);
    // From here on, Save goes to this file.
    copyname(e.savename, e.path);
}

void actloadbitmap(kq_tparticleeditor &e)
{
    // The old picture goes before the choice is made, so a cancelled choice ends with the default
    // picture and an empty material name.
    freepicture(e);
    e.picture = loadpicture();
    if (e.picture != nullptr) {
        // Only the control is set; readback copies the name into the emitter on the next frame.
        copyname(e.material, kq_bitmap_getname(e.picture));
    } else {
        e.picture = defaultpicture();
        e.material[0] = 0;
    }
    // Live particles still point at the freed picture and must be gone before the next display.
    kq_particle_deleteall();
    kq_particle_emittersetbitmap(e.emitter, e.picture);
}

// The old background is freed first, so cancelling the choice removes it and leaves the background
// colour as it was.
void actloadbackground(kq_tparticleeditor &e)
{
    kq_bitmap_free(e.background);
    e.background = loadpicture();
    // The background colour is also passed along when the picture is drawn, so it is set to full
    // for a new picture; the user can change it afterwards.
    if (e.background != nullptr)
        e.backcolor[1] = e.backcolor[2] = e.backcolor[3] = 255;
}

// The chosen menu item; false to leave.
bool item(kq_tparticleeditor &e, int code)
{
    // Menu codes are looked up by label each time, so they do not depend on the order of the
    // items.
    auto is = [&](const char *name) { return code == kq_winbox_getmenu(e.menu, "File", name); };
    if (is("New"))
        newemitter(e);
    else if (is("Load"))
        actload(e);
    else if (is("Save"))
        actsave(e);
    else if (is("Save as"))
        actsaveas(e);
    else if (is("Load bitmap"))
        actloadbitmap(e);
    else if (is("Load backgrnd"))
        actloadbackground(e);
    else if (is("Exit"))
        return false;
    return true;
}

// One frame; false to leave.
bool frame(kq_tparticleeditor &e)
{
    keepwindow(e);
    // Comes before everything that uses the emitter, so this frame's launch, a chosen render type
    // and a save all see the current control values.
    readback(e);
    if (kq_winbox_windowtestressource(e.window, "Render") != 0)
        rendermenu(e);
    else if (kq_winbox_windowtestressource(e.window, "Restart") != 0)
        kq_particle_emitterrestart(e.emitter);
    background(e);
    kq_keyboard_inkey();
    kq_mouse_resetpower();
    // Before the emitter is managed, so that what it launches in this frame starts at the new
    // position.
    place(e);
    kq_particle_emittermanage(e.emitter, nullptr);
    kq_particle_manage(nullptr);
    kq_particle_display(nullptr);
    // Drawn from back to front: particles, panel, menu, mouse pointer.
    kq_winbox_windowdisplay(e.window);
    kq_winbox_drawmenu(e.menu);
    kq_mouse_displaydynamic();
    // -1 means that no item was chosen in this frame.
    const int code = kq_winbox_menudynamic(e.menu);
    if (code != -1 && !item(e, code))
        return false;
    // A click on the menu bar must not reach the window.
    if (kq_mouse_getposy(0) <= kq_particleeditor_top && kq_mouse_getleftbutton(0) == kq_button_statetriggered)
        kq_mouse_setleftbutton(0, kq_button_statepressed);
    return kq_winbox_windowtestdynamic(e.window, &e.x, &e.y) != -1;
}

} // namespace

// The two pointers are copied, so the caller's struct need not outlive the call. Null takes the
// functions back.
void kq_particle_editorsetlend(const kq_tparticleeditorlend *lend)
{
    kq_particleeditor_lend = lend != nullptr ? *lend : kq_tparticleeditorlend{};
}

kq_tparticleemitter *kq_particle_editor(kq_tparticleemitter *emitter)
{
    if (kq_particle_getxarray() != nullptr)
        return emitter != nullptr ? emitter : kq_particle_emitternew();
    // Zeroed, so there is no background, the colours are black and all names are empty. The
    // controls point into this variable, which lives until after the window is killed.
    kq_tparticleeditor e{};
    kq_screen_clear();
    e.menu = kq_winbox_createmenu();
    for (const char *it : kq_particleeditor_items)
        kq_winbox_addmenu(e.menu, "File", it);
    // Built before the particle list is installed, so on failure only the menu has to be undone.
    e.window = build(e);
    if (e.window == nullptr) {
        kq_winbox_freemenu(e.menu);
        return emitter != nullptr ? emitter : kq_particle_emitternew();
    }
    kq_particle_install();
    e.backcolor[0] = 255;
    e.emitter = emitter != nullptr ? emitter : kq_particle_emitternew();
    startemitter(e);
    while (frame(e)) {
    }
    // The particles go before the picture they point to is freed.
    kq_particle_uninstall();
    freepicture(e);
    kq_bitmap_free(e.background);
    kq_winbox_windowkill(e.window);
    kq_winbox_freemenu(e.menu);
    // The picture it named was the editor's.
    kq_particle_emittersetbitmap(e.emitter, nullptr);
    return e.emitter;
}
