// The terrain generator's window, its "Model property" dialog and what the
// program lends the application of it.
#include "kq_groundgenerator.h"

#include "kq_baseed.h"
#include "kq_bitmap.h"
#include "kq_bvale.h"
#include "kq_file.h"
#include "kq_groundgenerator_bind.h"
#include "kq_keyboard.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"

namespace {

constexpr char kq_groundgenerator_windowtitle[] = "Ground generator";
constexpr int kq_groundgenerator_windowsizex = 156;
constexpr int kq_groundgenerator_windowsizey = 126;
constexpr char kq_groundgenerator_dialogtitle[] = "Model property";
constexpr int kq_groundgenerator_dialogsizex = 165;
constexpr int kq_groundgenerator_dialogsizey = 52;
constexpr int kq_groundgenerator_instancemax = 65535;
constexpr int kq_groundgenerator_anglemaxmax = 2048;
constexpr int kq_groundgenerator_anglestepmax = 8191;
constexpr char kq_groundgenerator_pictureextensions[] = "bvf,bvo,tga,iff,bmp,gif,pcx,*";
constexpr int kq_groundgenerator_thumbnailside = 64;
// Thumbnails sit this many pixels inside their box.
constexpr int kq_groundgenerator_thumbnailinset = 2;

// A chosen file that names nothing: cancelled, missing or empty.
bool kq_groundgenerator_nofile(const char *path)
{
    // The size is asked for only when there is a path. A file of zero bytes counts as no choice,
    // which in kq_groundgenerator_choosepicture empties the slot just as cancelling does.
    return path[0] == 0 || kq_file_getsize(path) <= 0;
}

// The name is the key that kq_winbox_windowtestressource is later asked with, while text is what
// the button shows. The two may differ, as "Generate" and its padded label do: a label can be
// changed freely, but a changed name must be changed in the event loop as well.
void kq_groundgenerator_button(kq_twbwindow *w, const char *name, const char *text, int x, int y)
{
    kq_winbox_windowcreatebuttonressource(w, name, text, nullptr, x, y, 0, 0, 0);
}

// The scene of a "scn" file the person chooses under title; null for none.
kq_tscn3d *kq_groundgenerator_choosescene(const char *title)
{
    // Starts empty, so a chooser that leaves the path untouched is read as no choice. The scene
    // returned belongs to the caller, which either puts it in a model cell or frees it.
    char path[kq_winbox_pathsize] = {};
    kq_winbox_fileselect(title, "scn", path, -1, -1);
    return kq_groundgenerator_nofile(path) ? nullptr : kq_scn3d_load(path);
}

} // namespace

// Runs the dialog on local copies of the cell's four numbers and writes them back after the loop,
// whichever way the dialog is left, so closing it does not cancel an edit. A newly loaded scene is
// different: it goes into the cell at once, inside the loop. An index without a model, or a dialog
// that cannot be created, changes nothing.
void kq_groundgenerator_editmodel(int index)
{
    kq_tgroundmodel *model = kq_groundgenerator_getmodel(index);
    if (model == nullptr)
        return;
    kq_twbwindow *w = kq_winbox_windowcreatedialog(kq_groundgenerator_dialogtitle, kq_groundgenerator_dialogsizex,
                                                   kq_groundgenerator_dialogsizey, -1, -1);
    if (w == nullptr)
        return;
    // The resources are given the addresses of these locals, so they must stay alive for as long
    // as the dialog runs. Both checkboxes are bound to the same flags, each with its own mask, so
    // one int carries the two settings.
    int instances = model->instances, anglemax = model->anglemax, flags = model->flags,
        anglestep = model->anglestep;
    kq_groundgenerator_button(w, "Load model", "Load model", 1, 2);
    kq_winbox_windowcreateintinputressource(w, "Nb instance", "Nb instance", 76, 3, 5, 1,
                                            kq_groundgenerator_instancemax, &instances, 0);
    kq_winbox_windowcreateintinputressource(w, "Anglemax", "Anglemax", 1, 15, 5, 0, kq_groundgenerator_anglemaxmax,
                                            &anglemax, 0);
    kq_winbox_windowcreateintinputressource(w, "Anglestep", "Anglestep", 1, 27, 5, 0,
                                            kq_groundgenerator_anglestepmax, &anglestep, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Perpendicular angle", "Perpendicular angle", 76, 15,
                                            kq_groundgenerator_modelperpendicular, 0, &flags, 0);
    kq_groundgenerator_button(w, "Close", "Close", 138, 39);
    kq_winbox_windowcreatecheckboxressource(w, "No overap", "No overlap", 76, 27, kq_groundgenerator_modelnooverlap,
                                            0, &flags, 0);
    int x = -1, y = -1;
    for (;;) {
        kq_keyboard_inkey();
        if (kq_winbox_windowtestressource(w, "Load model") != 0) {
            // The cell owns its scene: the one replaced goes.
            if (kq_tscn3d *scene = kq_groundgenerator_choosescene("Select model")) {
                // The old scene is fetched before the setter overwrites the cell and freed after
                // it, so the cell does not point at a freed scene in between. When the chooser
                // yields null, this block is skipped and the present scene stays.
                kq_tscn3d *old = kq_groundgenerator_getmodelscn3d(index);
                kq_groundgenerator_setmodelscn3d(index, scene);
                kq_scn3d_free(old);
            }
        }
        if (kq_winbox_windowtestressource(w, "Close") != 0)
            break;
        kq_winbox_windowdisplay(w);
        if (kq_winbox_windowtest(w, &x, &y) == -1)
            break;
    }
    model = kq_groundgenerator_getmodel(index);
    model->instances = instances;
    model->anglemax = anglemax;
    model->flags = flags;
    model->anglestep = anglestep;
    // Comes after any new scene and the new settings are in the cell, so that the radius is worked
    // out from what the cell now holds.
    kq_groundgenerator_calculatemodelradius(model);
    kq_winbox_windowkill(w);
}

namespace {

// One picture of the window: its button, its box, its title, its slot.
struct kq_tgroundpicture {
    // The names of the button and the box double as lookup keys: the launch loop tests both, and
    // the thumbnails ask for the box's position by its name. Boxes have no y here because all four
    // share kq_groundgenerator_boxy.
    const char *button;
    const char *buttontext;
    int buttonx, buttony;
    const char *box;
    int boxx;
    const char *title;
    // Choosing, painting and drawing reach a slot through these two functions, so each is written
    // once for all four pictures and a new picture needs a table row rather than new code.
    kq_tbitmap *(*get)();
    // What the slot's setter stored: null when it refused the bitmap.
    kq_tbitmap *(*set)(kq_tbitmap *);
};

// Gives the height setter the shape the table needs. It returns the bitmap it was given, so for
// the height slot kq_groundgenerator_store sees no refusal and frees nothing.
kq_tbitmap *kq_groundgenerator_storeheight(kq_tbitmap *bitmap)
{
    kq_groundgenerator_setbitmapheight(bitmap);
    return bitmap;
}

// Boxes and buttons are made in the window's order below, not this one.
const kq_tgroundpicture kq_groundgenerator_pictures[] = {
    {"Height bitmap", "Height bitmap ", 4, 42, "Heightbox", 4, "Select height bitmap",
     kq_groundgenerator_getbitmapheight, kq_groundgenerator_storeheight},
    {"Ground bitmap", "Ground bitmap ", 4, 55, "Groundbox", 41, "Select ground bitmap",
     kq_groundgenerator_getbitmapground, kq_groundgenerator_setbitmapground},
    {"Height ceiling", "Height ceiling", 91, 42, "Heightceilingbox", 79, "Select height ceiling bitmap",
     kq_groundgenerator_getbitmapheightceiling, kq_groundgenerator_setbitmapheightceiling},
    {"Ground ceiling", "Ground ceiling", 91, 55, "Groundceilingbox", 117, "Select ground ceiling bitmap",
     kq_groundgenerator_getbitmapgroundceiling, kq_groundgenerator_setbitmapgroundceiling},
};
// Indexes into kq_groundgenerator_pictures, so the order here must follow the rows of that table.
// Moving a row without its name here would make kq_groundgenerator_createwindow build the wrong
// button or box.
enum { kq_groundgenerator_height, kq_groundgenerator_ground, kq_groundgenerator_heightceiling,
       kq_groundgenerator_groundceiling };
constexpr int kq_groundgenerator_boxy = 5;
constexpr int kq_groundgenerator_boxside = 32;

// Stores bitmap in the slot; one the setter refuses (no height bitmap yet)
// is nobody else's, so it goes.
void kq_groundgenerator_store(const kq_tgroundpicture &p, kq_tbitmap *bitmap)
{
    // Setting null also returns null, which is not a refusal, hence the second test. After this
    // call the caller must not use the bitmap any more, since it either belongs to the slot or is
    // gone.
    if (p.set(bitmap) == nullptr && bitmap != nullptr)
        kq_bitmap_free(bitmap);
}

// The slot emptied: the old bitmap freed, null set.
void kq_groundgenerator_clear(const kq_tgroundpicture &p)
{
    // The order matters: the pointer is read first, the slot is emptied next and the bitmap is
    // freed last, so the slot does not hold a freed bitmap at any point.
    kq_tbitmap *old = p.get();
    p.set(nullptr);
    if (old != nullptr)
        kq_bitmap_free(old);
}

// Cancelling the chooser is the way to remove a picture: no usable file empties the slot. A file
// that exists but yields no bitmap leaves the slot as it was, because the old picture is cleared
// only once the new one has been loaded.
void kq_groundgenerator_choosepicture(const kq_tgroundpicture &p, char *path)
{
    path[0] = 0;
    kq_winbox_fileselect(p.title, kq_groundgenerator_pictureextensions, path, -1, -1);
    if (kq_groundgenerator_nofile(path)) {
        kq_groundgenerator_clear(p);
        return;
    }
    kq_tbitmap *bitmap = kq_bitmap_loadall(path);
    if (bitmap == nullptr)
        return;
    kq_groundgenerator_clear(p);
    kq_groundgenerator_store(p, bitmap);
}

// The paint tool owns what it edits and may free it, so the slot lets go
// of it first and takes what comes back.
void kq_groundgenerator_paintpicture(const kq_tgroundpicture &p)
{
    // The slot may be empty here, in which case the paint tool is started with null. What it
    // returns goes through kq_groundgenerator_store, so a bitmap the slot refuses is freed rather
    // than lost.
    kq_tbitmap *bitmap = p.get();
    p.set(nullptr);
    kq_groundgenerator_store(p, kq_bvale_main(bitmap));
}

// A model cell chosen from the list under title, -1 for none.
int kq_groundgenerator_choosemodel(const char *title)
{
    // The result is used as a cell index by both callers, so each cell is added in cell order, and
    // one without a scene gets an empty name instead of being left out. Skipping it would shift
    // the entries after it against their cells.
    const int n = kq_groundgenerator_getnbmodel();
    for (int i = 0; i < n; i++) {
        kq_tscn3d *scene = kq_groundgenerator_getmodelscn3d(i);
        kq_winbox_addselect(0, scene != nullptr ? kq_scn3d_getname(scene) : "", 0);
    }
    return kq_winbox_select(title, nullptr, nullptr, -1, -1, kq_winbox_selectsort);
}

void kq_groundgenerator_insertscene()
{
    kq_tscn3d *scene = kq_groundgenerator_choosescene("Select model");
    if (scene == nullptr)
        return;
    // The scene is chosen before the cell is made, so cancelling leaves no empty cell behind. If
    // no cell can be added, the scene has no owner yet and is freed here. A new cell is taken to
    // be the last one, hence the count minus one.
    if (kq_groundgenerator_insertmodel() == nullptr) {
        kq_scn3d_free(scene);
        return;
    }
    kq_groundgenerator_setmodelscn3d(kq_groundgenerator_getnbmodel() - 1, scene);
}

// Replaces the scene held by kq_baseed with one built from the generator's settings. Without a
// height bitmap it returns before anything is freed, so the present scene survives. Otherwise the
// old scene is freed first and the new one stored in its place.
void kq_groundgenerator_generate()
{
    if (kq_groundgenerator_getbitmapheight() == nullptr)
        return;
    kq_scn3d_free(kq_baseed_getptrscn3d());
    kq_baseed_setptrscn3d(kq_groundgenerator_generatescn3d());
}

// Each set bitmap at 16 bits and 64 x 64 pixels inside its box.
void kq_groundgenerator_thumbnails(kq_twbwindow *w)
{
    for (const kq_tgroundpicture &p : kq_groundgenerator_pictures) {
        kq_tbitmap *bitmap = p.get();
        if (bitmap == nullptr)
            continue;
        // Works on a copy because unpacking, converting and resizing would otherwise alter the
        // picture the generator uses. The copy lives for one drawing only. A picture that cannot
        // be copied is left out, and the others are still drawn.
        kq_tbitmap *copy = kq_bitmap_copy(bitmap);
        if (copy == nullptr)
            continue;
        kq_bitmap_decrunch(copy);
        kq_bitmap_convert(copy, 16);
        kq_bitmap_changesize(copy, kq_groundgenerator_thumbnailside, kq_groundgenerator_thumbnailside);
        kq_winbox_windowdrawbitmap(w, kq_winbox_windowgetposxressource(w, p.box) + kq_groundgenerator_thumbnailinset,
                                   kq_winbox_windowgetposyressource(w, p.box) + kq_groundgenerator_thumbnailinset,
                                   copy, 0, 255, 255, 255, 255);
        kq_bitmap_free(copy);
    }
}

// Resources are created one by one in the order the window needs, which is why the pictures are
// picked by index instead of in a loop over the table. Returns null when the dialog cannot be
// created, and the caller kills the window.
kq_twbwindow *kq_groundgenerator_createwindow()
{
    kq_twbwindow *w = kq_winbox_windowcreatedialog(kq_groundgenerator_windowtitle, kq_groundgenerator_windowsizex,
                                                   kq_groundgenerator_windowsizey, -1, -1);
    if (w == nullptr)
        return nullptr;
    const auto &pics = kq_groundgenerator_pictures;
    const auto button = [w](const kq_tgroundpicture &p) {
        kq_groundgenerator_button(w, p.button, p.buttontext, p.buttonx, p.buttony);
    };
    const auto box = [w](const kq_tgroundpicture &p) {
        kq_winbox_windowcreateblackboxressource(w, p.box, "", p.boxx, kq_groundgenerator_boxy,
                                                kq_groundgenerator_boxside, kq_groundgenerator_boxside, 0);
    };
    button(pics[kq_groundgenerator_height]);
    button(pics[kq_groundgenerator_ground]);
    box(pics[kq_groundgenerator_height]);
    box(pics[kq_groundgenerator_ground]);
    kq_groundgenerator_button(w, "Insert model", "Insert model", 101, 72);
    kq_groundgenerator_button(w, "Delete model", "Delete model", 101, 85);
    kq_groundgenerator_button(w, "Edit model", " Edit model ", 101, 98);
    kq_winbox_windowcreategroupboxressource(w, "Name", "", 1, 2, 151, 64, 0);
    kq_groundgenerator_button(w, "Generate", "  Generate  ", 101, 114);
    kq_groundgenerator_button(w, "Load", "Load", 2, 114);
    kq_groundgenerator_button(w, "Save", "Save", 25, 114);
    kq_winbox_windowcreatelineressource(w, "Line1", "", 1, 69, 155, 0);
    box(pics[kq_groundgenerator_heightceiling]);
    box(pics[kq_groundgenerator_groundceiling]);
    button(pics[kq_groundgenerator_heightceiling]);
    button(pics[kq_groundgenerator_groundceiling]);
    // Bound directly to the generator's own flags, unlike the model dialog with its local copies,
    // so a click changes the setting without a later write-back.
    kq_winbox_windowcreatecheckboxressource(w, "World", "World", 2, 73, kq_groundgenerator_flagworld, 0,
                                            &ptr_tgroundgenerator.flags, 0);
    kq_winbox_windowcreatelineressource(w, "Line2", "", 1, 111, 155, 0);
    return w;
}

// What scripts left in the generator goes with the program.
void kq_groundgenerator_shutdown()
{
    // The contents are freed before the script functions are taken away.
    kq_groundgenerator_free();
    kq_groundgenerator_uninstall();
}

// Opens a "gnd" file by loading it into the generator and then running the window on it. The load
// comes first because the window shows whatever the generator holds at that moment. The result is
// 1 in every case.
int kq_groundgenerator_opentool(const char *name)
{
    kq_groundgenerator_load(name);
    kq_groundgenerator_launch();
    return 1;
}

// The IDE's import list reaches this module's script functions through it.
[[maybe_unused]] const bool kq_groundgenerator_importlent =
    (kq_tolvenar_lendimport("groundgenerator", kq_groundgenerator_ginstall), true);

} // namespace

// Runs the window until kq_winbox_windowtest gives -1. A pass reads the keyboard, acts on the
// resources that were used, then draws the window and the thumbnails. The pictures, models and
// flags live in the generator and not in the window, so the handlers only change that shared
// state, and the next drawing shows it.
void kq_groundgenerator_launch()
{
    kq_twbwindow *w = kq_groundgenerator_createwindow();
    if (w == nullptr)
        return;
    char path[kq_winbox_pathsize] = {};
    int x = -1, y = -1;
    do {
        kq_keyboard_inkey();
        for (const kq_tgroundpicture &p : kq_groundgenerator_pictures)
            if (kq_winbox_windowtestressource(w, p.button) != 0)
                kq_groundgenerator_choosepicture(p, path);
        for (const kq_tgroundpicture &p : kq_groundgenerator_pictures)
            if (kq_winbox_windowtestressource(w, p.box) != 0)
                kq_groundgenerator_paintpicture(p);
        if (kq_winbox_windowtestressource(w, "Insert model") != 0)
            kq_groundgenerator_insertscene();
        if (kq_winbox_windowtestressource(w, "Delete model") != 0) {
            const int i = kq_groundgenerator_choosemodel("Select model to delete");
            if (i >= 0)
                kq_groundgenerator_deletemodel(i);
        }
        if (kq_winbox_windowtestressource(w, "Edit model") != 0) {
            const int i = kq_groundgenerator_choosemodel("Select model to edit");
            if (i >= 0)
                kq_groundgenerator_editmodel(i);
        }
        if (kq_winbox_windowtestressource(w, "Generate") != 0)
            kq_groundgenerator_generate();
        if (kq_winbox_windowtestressource(w, "Load") != 0) {
            // Cleared because the same buffer may still hold the path of an earlier picture, load
            // or save. Without this, a chooser that leaves it untouched would load that path.
            path[0] = 0;
            kq_winbox_fileselect("Load ground generator", "gnd", path, -1, -1);
            if (kq_str_cmpcase(path, "") != 0)
                kq_groundgenerator_load(path);
        }
        if (kq_winbox_windowtestressource(w, "Save") != 0) {
            kq_winbox_fileselect("Save ground generator", "gnd", path, -1, -1);
            if (kq_str_cmpcase(path, "") != 0)
                kq_groundgenerator_save(path);
        }
        kq_winbox_windowdisplay(w);
        // Drawn after the window on each pass, so that the pictures lie on top of the black boxes
        // the window has just drawn.
        kq_groundgenerator_thumbnails(w);
    } while (kq_winbox_windowtest(w, &x, &y) != -1);
    kq_winbox_windowkill(w);
    // The generator's contents end with the window, so anything not saved or generated by now is
    // gone.
    kq_groundgenerator_free();
}

// Hands the application the install and shutdown functions and registers the tool that opens "gnd"
// files, so that the application can reach this module through pointers.
void kq_groundgenerator_lend()
{
    kq_tolvenar_setgroundgeneratorlend(kq_groundgenerator_install, kq_groundgenerator_shutdown);
    kq_tolvenar_lendtool("gnd", kq_groundgenerator_opentool);
}
