/*
 * Carries out the editor's scene commands: they ask for input in dialogs, then change the scene's
 * materials, objects, light, geometry or animation. The helpers in front supply the pickers, the
 * create dialog and the wrappers plain() and reshape(), and many commands end in tidy() to put the
 * scene in order. New objects are placed at the camera kept in ptr_tbaseed. Commands return 0
 * whether they acted, were cancelled or got a null scene, so callers learn nothing from the
 * result. The table at the end binds them to menu items during static initialisation.
 */
#include <string>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseed_local.h"
#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_geom.h"
#include "kq_geombuild.h"
#include "kq_keyboard.h"
#include "kq_material3d.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_winbox.h"
#include "kq_winboxcolor.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"
#include "kq_world3d.h"
#include "kq_zovline.h"

namespace {

constexpr int kq_baseedtools_valuemax = 0x7fffffff;
constexpr int kq_baseedtools_sizemax = 65535;
constexpr int kq_baseedtools_rangemax = 655350;
constexpr int kq_baseedtools_namelength = 64;
constexpr int kq_baseedtools_dialogx = 294, kq_baseedtools_dialogy = 38;
constexpr int kq_baseedtools_defaultshader = 12; // "map"

void tidy(kq_tscn3d *scene)
{
    kq_scn3d_purgematerial3d(scene);
    kq_scn3d_check(scene);
}

const char *bitmapname(kq_tscn3d *scene, int index)
{
    kq_tbitmap *b = kq_material3d_getbitmap(kq_scn3d_getindexedmaterial3d(scene, index));
    return b != nullptr && kq_bitmap_getname(b) != nullptr ? kq_bitmap_getname(b) : "";
}

// The materials by bitmap name, sorted; the material's index, -1 on cancel.
int selectmaterial(kq_tscn3d *scene, const char *title)
{
    // Each entry carries the material index as its id, so sorting the names does not disturb which
    // material is returned. With "wood" at 0 and "brick" at 1, choosing "brick" yields 1.
    for (int i = 0; i < kq_scn3d_getnbmaterial3d(scene); i++)
        kq_winbox_addselect(i, bitmapname(scene, i), 0);
    int id = -1;
    return kq_winbox_select(title, &id, nullptr, -1, -1, kq_winbox_selectsort) >= 0 ? id : -1;
}

// The five build modes in their order, unsorted; -1 on cancel.
int selectgeommode()
{
    // A string's position is the mode number handed to the geometry builders, so reordering the
    // list changes what they build: "Triangle strip" is 3.
    const char *modes[] = {"None", "Triangle list", "Triangle fan", "Triangle strip", "Triangle fan and strip"};
    for (int i = 0; i < 5; i++)
        kq_winbox_addselect(i, modes[i], 0);
    int id = -1;
    return kq_winbox_listselect(&id, nullptr, -1, -1, 0) >= 0 ? id : -1;
}

// What the create dialogs edit.
struct kq_tbaseedprimitive {
    // Has no default: the caller must fill it before the dialog opens, since the input field edits
    // this buffer in place.
    char name[kq_str_size];
    int size[3] = {256, 256, 256};
    int segments = 8;
    int colour[4] = {255, 255, 255, 255};
    int material = 0;
    int shader = kq_baseedtools_defaultshader;
    int twosided = 0;
};

// The dialog runs until closed; the object is always made after it.
void primitivedialog(kq_tscn3d *scene, const char *title, bool sphere, kq_tbaseedprimitive &p)
{
    // The bitmap is created ahead of the window that uses it, so a failed window leaves it to be
    // freed here. After success the only cleanup is kq_winbox_windowkill() at the end.
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(title, kq_baseedtools_dialogx, kq_baseedtools_dialogy, nullptr,
                                                 kq_winbox_getcolor1(), kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate(title, b, nullptr, kq_wbwindow_flagnone, -1, -1);
    if (w == nullptr) {
        kq_bitmap_free(b);
        return;
    }
    kq_winbox_windowcreatecharinputressource(w, "Name", "Name", 2, 2, kq_baseedtools_namelength, p.name, 0);
    if (sphere) {
        kq_winbox_windowcreateintinputressource(w, "Size", "Size", 2, 14, 5, 1, kq_baseedtools_sizemax, &p.size[0],
                                                0);
        kq_winbox_windowcreateintinputressource(w, "segment", "segment", 83, 14, 3, 3, 256, &p.segments, 0);
    } else {
        const char *names[] = {"Size x", "Size y", "Size z"};
        const int xs[] = {2, 83, 168};
        for (int i = 0; i < 3; i++)
            kq_winbox_windowcreateintinputressource(w, names[i], names[i], xs[i], 14, 5, 1, kq_baseedtools_sizemax,
                                                    &p.size[i], 0);
    }
    kq_winbox_windowcreatecolorressource(w, "Color", "Color", 246, 14, &p.colour[0], &p.colour[1], &p.colour[2],
                                         &p.colour[3], 0);
    kq_winbox_windowcreatebuttonressource(w, "Material", "Material", nullptr, 2, 26, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Render", "Render", nullptr, sphere ? 83 : 82, 26, 0, 0, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Two sided", "Two sided", 246, 26, 1, 0, &p.twosided, 0);
    for (;;) {
        kq_keyboard_inkey();
        kq_winbox_windowdisplay(w);
        int x = 0, y = 0;
        // -1 ends the loop before the buttons are looked at. Buttons are then found by resource
        // name, which must match the names given above.
        if (kq_winbox_windowtest(w, &x, &y) == -1)
            break;
        if (kq_winbox_windowtestressource(w, "Material") != 0) {
            const int m = selectmaterial(scene, "Select material");
            if (m >= 0)
                p.material = m;
        }
        if (kq_winbox_windowtestressource(w, "Render") != 0)
            p.shader = kq_baseed_selectnamedrender();
    }
    kq_winbox_windowkill(w);
}

// The new object (the last) gets double-sided faces when asked.
void maketwosided(kq_tscn3d *scene, int twosided)
{
    // Relies on the new object being the last one in the scene, so the call must directly follow
    // the create, before anything adds or reorders objects.
    kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, kq_scn3d_getnbobj3d(scene) - 1);
    if (twosided == 0 || o == nullptr)
        return;
    for (int f = 0; f < kq_obj3d_getnbface(o); f++)
        kq_obj3d_setfaceflag(o, f, kq_obj3d_getfaceflag(o, f) | kq_obj3d_faceflagdoubleside);
}

// Turns a void scene function into a command that returns 0 and skips a null scene. F is a
// template argument, so each use is a distinct function that can be named in the menu table.
template <void (*F)(kq_tscn3d *)> int plain(kq_tscn3d *scene)
{
    if (scene != nullptr)
        F(scene);
    return 0;
}

// Reshapes that change faces leave normals, materials and the check to do.
template <typename F> int reshape(kq_tscn3d *scene, F f)
{
    if (scene == nullptr)
        return 0;
    // The order matters: normals are rebuilt from the faces f leaves behind, and only then are
    // materials purged and the scene checked.
    f();
    kq_scn3d_rebuildnormal(scene);
    tidy(scene);
    return 0;
}

// The picker starts white and opaque; c is alpha, red, green, blue.
void askcolour(int c[4])
{
    c[0] = c[1] = c[2] = c[3] = 255;
    kq_winbox_selectcolor(&c[0], &c[1], &c[2], &c[3]);
}

kq_tscn3d *loadchosen(const char *title, const char *list)
{
    char path[kq_str_size] = {};
    kq_winbox_fileselect(title, list, path, -1, -1);
    // Null means either that no path came back or that the load gave nothing; otherwise the caller
    // has to free the scene.
    return path[0] != 0 ? kq_scn3d_load(path) : nullptr;
}

int facetotal(kq_tscn3d *scene)
{
    int total = 0;
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
        total += kq_obj3d_getnbface(kq_scn3d_getindexedobj3d(scene, i));
    return total;
}

} // namespace

int kq_baseed_scn3dtexturereplace(kq_tscn3d *scene, int index)
{
    if (scene == nullptr || kq_scn3d_getnbmaterial3d(scene) == 0)
        return 0;
    // With a fixed index one picture is loaded and the command ends. With -1 it alternates between
    // picture and target until no picture is returned.
    while (kq_tbitmap *picture = kq_winbox_applicationloadpicture()) {
        if (index != -1) {
            kq_scn3d_replacematerial3d(scene, picture, index);
            return 0;
        }
        const int chosen = selectmaterial(scene, "Select texture to replace");
        // A picture used as a replacement is handed to the scene and not touched again. Without a
        // target it is freed here, and the loop offers another picture.
        if (chosen >= 0)
            kq_scn3d_replacematerial3d(scene, picture, chosen);
        else
            kq_bitmap_free(picture);
    }
    return 0;
}

int kq_baseed_scn3dtexturedelete(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    while (kq_scn3d_getnbmaterial3d(scene) > 0) {
        const int chosen = selectmaterial(scene, "Select texture to delete");
        if (chosen < 0)
            break;
        // The replacement is asked for before the delete call runs, so both indices refer to the
        // same, still complete list. Cancelling the second list passes -1 as the target.
        kq_scn3d_deletematerial3d(scene, chosen, selectmaterial(scene, "Select target texture replacement"));
    }
    tidy(scene);
    return 0;
}

int kq_baseed_scn3dtextureinsert(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    while (kq_tbitmap *picture = kq_winbox_applicationloadpicture()) {
        // Crunched before it is handed over; from then on the picture is left to the scene, and
        // nothing here frees it.
        kq_bitmap_crunch(picture, 0);
        kq_scn3d_insertmaterial3d(scene, picture, 1);
    }
    return 0;
}

int kq_baseed_scn3dtextureproperty(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    const int chosen = selectmaterial(scene, "Select material");
    if (chosen >= 0)
        kq_material3d_edit(kq_scn3d_getindexedmaterial3d(scene, chosen));
    return 0;
}

int kq_baseed_scn3dobj3dcreatesphere(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    kq_tbaseedprimitive p;
    kq_str_copy(p.name, "Sphere");
    primitivedialog(scene, "Create sphere", true, p);
    const float *c = ptr_tbaseed.camerapos;
    kq_scn3d_createsphere(scene, p.name, c[0], c[1], c[2], static_cast<float>(p.size[0]), p.segments, p.material,
                          p.shader, p.colour[0], p.colour[1], p.colour[2], p.colour[3]);
    maketwosided(scene, p.twosided);
    tidy(scene);
    return 0;
}

int kq_baseed_scn3dobj3dcreatebox(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    kq_tbaseedprimitive p;
    kq_str_copy(p.name, "Box");
    primitivedialog(scene, "Create box", false, p);
    const float *c = ptr_tbaseed.camerapos;
    kq_scn3d_createbox(scene, p.name, c[0], c[1], c[2], static_cast<float>(p.size[0]), static_cast<float>(p.size[1]),
                       static_cast<float>(p.size[2]), p.material, p.shader, p.colour[0], p.colour[1], p.colour[2],
                       p.colour[3]);
    maketwosided(scene, p.twosided);
    tidy(scene);
    return 0;
}

int kq_baseed_scn3dgenerategeom(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    // The mode is asked for first so that a cancel leaves the present geometry in place.
    const int mode = selectgeommode();
    if (mode < 0)
        return 0;
    kq_geom_free(kq_scn3d_getgeom(scene));
    // The pointer is cleared right after the free, so neither the check nor the new build can
    // reach the freed geometry through the scene.
    kq_scn3d_setgeom(scene, nullptr);
    kq_scn3d_checkgeom(scene);
    kq_scn3d_setgeom(scene, kq_geom_new(scene, mode));
    return 0;
}

int kq_baseed_generateworld3dgeom(kq_tworld3d *world)
{
    if (world == nullptr)
        return 0;
    const int mode = selectgeommode();
    // A cancel gives -1 and leaves the world untouched; mode 0, "None", is a real choice and is
    // passed on.
    if (mode >= 0)
        kq_world3d_generategeom(world, mode);
    return 0;
}

int kq_baseed_scn3dngonify(kq_tscn3d *scene)
{
    return reshape(scene, [scene] { kq_scn3d_ngonify(scene, -1, 2); });
}

int kq_baseed_scn3dtrianglify(kq_tscn3d *scene)
{
    return reshape(scene, [scene] { kq_scn3d_trianglify(scene, -1); });
}

int kq_baseed_scn3dweld(kq_tscn3d *scene)
{
    return reshape(scene, [scene] {
        // Snapping comes first so that the weld works on the snapped positions.
        kq_scn3d_snap(scene);
        kq_scn3d_weld(scene);
    });
}

int kq_baseed_scn3dscale(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    char text[kq_str_size] = "1.0,1.0,1.0";
    kq_winbox_stringmodify("Scale factor", text, -1, -1);
    // Factors start at 0 and are set field by field, so all three need a value: "2,2,2" doubles
    // every axis, while the preset text leaves the size as it is.
    float factor[3] = {};
    for (int n = 0; n < 3; n++) {
        char field[kq_str_size];
        if (kq_zov_getfield(field, text, n) != -1)
            factor[n] = kq_str_dectofloat(field);
    }
    kq_scn3d_scale(scene, factor[0], factor[1], factor[2]);
    return 0;
}

int kq_baseed_scn3doptimizeface(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    // Presets the target with the present face count, so accepting it unchanged asks for no fewer
    // faces than there are.
    int faces = facetotal(scene);
    int size = 0;
    kq_winbox_modify("Number of faces", &faces, 0, kq_baseedtools_valuemax, -1, -1);
    kq_winbox_modify("Size min", &size, 0, kq_baseedtools_valuemax, -1, -1);
    kq_scn3d_optimizeface(scene, faces, static_cast<float>(size));
    return 0;
}

int kq_baseed_scn3dinsertoctree(kq_tscn3d *scene)
{
    return plain<kq_scn3d_insertoctree>(scene);
}

int kq_baseed_scn3ddeleteoctree(kq_tscn3d *scene)
{
    return plain<kq_scn3d_deleteoctree>(scene);
}

int kq_baseed_scn3dclearlight(kq_tscn3d *scene)
{
    return plain<kq_scn3d_clearlight>(scene);
}

int kq_baseed_scn3dsmoothlight(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    kq_scn3d_smoothlight(scene);
    tidy(scene);
    return 0;
}

int kq_baseed_scn3dmulambient(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    int c[4];
    askcolour(c);
    // Channels become fractions for the multiply: 255 gives 1.0 and changes nothing, 51 gives 0.2.
    // The alpha in c[0] is not used.
    kq_scn3d_mulambient(scene, static_cast<float>(c[1]) / 255.0f, static_cast<float>(c[2]) / 255.0f,
                        static_cast<float>(c[3]) / 255.0f);
    tidy(scene);
    return 0;
}

int kq_baseed_scn3daddambient(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    int c[4];
    askcolour(c);
    kq_scn3d_addambient(scene, c[1], c[2], c[3]);
    tidy(scene);
    return 0;
}

int kq_baseed_scn3daddomni(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    int range = 4096;
    kq_winbox_modify("Light range", &range, 1, kq_baseedtools_rangemax, -1, -1);
    int c[4];
    askcolour(c);
    // All three counts go back to 0 so that camera, rotations and morphs agree on the first key
    // before anything is read or transformed.
    kq_scn3d_setcameracount(scene, 0);
    kq_scn3d_setquaterncount(scene, 0);
    kq_scn3d_setmorphcount(scene, 0);
    float x = 0, y = 0, z = 0;
    // The light goes where the scene's camera stands, so this has to be read before the camera is
    // zeroed below.
    kq_scn3d_getcamera(scene, &x, &y, &z);
    // Lit where the objects stand at the first key.
    kq_scn3d_setcamera(scene, 0, 0, 0, 0, 0, 0);
    kq_scn3d_transform3d(scene);
    // Ray tracing is switched on by a key in the system field, with 0 as the default when the key
    // is absent. Only the ray-traced light is smoothed afterwards.
    if (kq_field_getnamedkeyint(kq_sys_getfield(), "importer_lightraytracing", 0) != 0) {
        kq_scn3d_addomniraytrace(scene, c[1], c[2], c[3], x, y, z, static_cast<float>(range));
        kq_scn3d_smoothlight(scene);
    } else {
        kq_scn3d_addomni(scene, c[1], c[2], c[3], x, y, z, static_cast<float>(range));
    }
    tidy(scene);
    return 0;
}

int kq_baseed_scn3dinsertanim(kq_tscn3d *scene, const char *path)
{
    if (scene == nullptr)
        return 0;
    // A given path is loaded without asking; null or an empty one opens the file dialog, which is
    // how the menu item calls it.
    kq_tscn3d *other = path != nullptr && path[0] != 0 ? kq_scn3d_load(path) : loadchosen("Load animation", "scn,anm");
    if (other == nullptr)
        return 0;
    // Inserting at the current count appends the new frames. The loaded scene is only a source and
    // is freed afterwards.
    kq_scn3d_insertanim(scene, kq_scn3d_getnbmaxanim(scene), other);
    kq_scn3d_free(other);
    return 0;
}

int kq_baseed_scn3dkillframe(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    const int last = kq_scn3d_getnbmaxanim(scene) - 1;
    int first = 0, end = last;
    kq_winbox_modify("First frame", &first, 0, last, -1, -1);
    kq_winbox_modify("Last frame", &end, 0, last, -1, -1);
    // Both ends are included, so the length needs the + 1: frames 10 to 19 delete 10 frames.
    kq_scn3d_deleteanim(scene, first, end - first + 1);
    return 0;
}

int kq_baseed_scn3ddeletecamera(kq_tscn3d *scene)
{
    return plain<kq_scn3d_freecameraanim>(scene);
}

int kq_baseed_scn3dinsertcamera(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    char path[kq_str_size] = {};
    kq_winbox_fileselect("Select scene", "scn", path, -1, -1);
    if (path[0] == 0)
        return 0;
    if (kq_tscn3d *other = kq_scn3d_load(path)) {
        // The loaded scene is checked before its camera keys are taken, and those keys are
        // appended after the ones already there.
        kq_scn3d_check(other);
        kq_scn3d_insertcameraanim(scene, kq_scn3d_getnbcameraanim(scene), other);
        kq_scn3d_free(other);
    }
    tidy(scene);
    return 0;
}

int kq_baseed_scn3dsetname(kq_tscn3d *scene)
{
    if (scene == nullptr)
        return 0;
    char name[kq_str_size] = {};
    kq_str_copysize(name, kq_scn3d_getname(scene) != nullptr ? kq_scn3d_getname(scene) : "", kq_str_size);
    kq_winbox_stringmodify("Scn3d name", name, -1, -1);
    kq_scn3d_setname(scene, name);
    return 0;
}

int kq_baseed_updatecamera(kq_tbase *level)
{
    if (level == nullptr)
        return 0;
    const float *p = ptr_tbaseed.camerapos;
    const int32_t *a = ptr_tbaseed.cameraang;
    kq_base_setcamerapos(level, p[0], p[1], p[2]);
    kq_base_setcameraang(level, a[0], a[1], a[2]);
    return 0;
}

namespace {

void kq_baseedtools_optimizeanim(kq_tscn3d *scene)
{
    kq_scn3d_optimizeanim(scene);
}
void kq_baseedtools_switchhierarchy(kq_tscn3d *scene)
{
    // Flips the present state: any nonzero answer asks for 0, and 0 asks for 1.
    kq_scn3d_hierarchyanim(scene, kq_scn3d_isanimhierarchised(scene) != 0 ? 0 : 1);
}

// The IDE's "Scene" items on the editor's scene and world.
const struct {
    // Most entries go through kq_baseed_oneditorscene; the lambdas are for commands that need an
    // extra argument or the world instead of the scene. They read ptr_tbaseed when the item is
    // run, so they act on whatever it points to then.
    const char *menu, *item;
    kq_ttolvenarmenuaction action;
} kq_baseedtools_items[] = {
    {"Scene/Edit", "Set name", kq_baseed_oneditorscene<kq_baseed_scn3dsetname>},
    {"Scene/Edit", "Insert camera", kq_baseed_oneditorscene<kq_baseed_scn3dinsertcamera>},
    {"Scene/Edit", "Delete camera", kq_baseed_oneditorscene<kq_baseed_scn3ddeletecamera>},
    {"Scene/Edit", "Kill frame", kq_baseed_oneditorscene<kq_baseed_scn3dkillframe>},
    {"Scene/Edit", "Insert anim", [] { return kq_baseed_scn3dinsertanim(ptr_tbaseed.ptrscn3d, nullptr); }},
    {"Scene/Edit", "Optimize anim", kq_baseed_oneditorscene<plain<kq_baseedtools_optimizeanim>>},
    {"Scene/Edit", "Scale", kq_baseed_oneditorscene<kq_baseed_scn3dscale>},
    {"Scene/Edit", "Weld", kq_baseed_oneditorscene<kq_baseed_scn3dweld>},
    {"Scene/Edit", "Optimize", kq_baseed_oneditorscene<kq_baseed_scn3doptimizeface>},
    {"Scene/Edit", "Insert octree", kq_baseed_oneditorscene<kq_baseed_scn3dinsertoctree>},
    {"Scene/Edit", "Delete octree", kq_baseed_oneditorscene<kq_baseed_scn3ddeleteoctree>},
    {"Scene/Edit", "Add ambient", kq_baseed_oneditorscene<kq_baseed_scn3daddambient>},
    {"Scene/Edit", "Mul ambient", kq_baseed_oneditorscene<kq_baseed_scn3dmulambient>},
    {"Scene/Edit", "Add omni", kq_baseed_oneditorscene<kq_baseed_scn3daddomni>},
    {"Scene/Edit", "Smooth light", kq_baseed_oneditorscene<kq_baseed_scn3dsmoothlight>},
    {"Scene/Edit", "Clear light", kq_baseed_oneditorscene<kq_baseed_scn3dclearlight>},
    {"Scene/Edit", "Trianglify", kq_baseed_oneditorscene<kq_baseed_scn3dtrianglify>},
    {"Scene/Edit", "Ngonify", kq_baseed_oneditorscene<kq_baseed_scn3dngonify>},
    {"Scene/Edit", "Generate geom", kq_baseed_oneditorscene<kq_baseed_scn3dgenerategeom>},
    {"Scene/Edit", "Change hierarchy mode", kq_baseed_oneditorscene<plain<kq_baseedtools_switchhierarchy>>},
    {"Scene/Edit", "Print status", kq_baseed_oneditorscene<plain<kq_baseed_scn3dprintstatus>>},
    {"Scene/Object", "Create box", kq_baseed_oneditorscene<kq_baseed_scn3dobj3dcreatebox>},
    {"Scene/Object", "Create sphere", kq_baseed_oneditorscene<kq_baseed_scn3dobj3dcreatesphere>},
    {"Scene/Material", "Texture property", kq_baseed_oneditorscene<kq_baseed_scn3dtextureproperty>},
    {"Scene/Material", "Texture insert", kq_baseed_oneditorscene<kq_baseed_scn3dtextureinsert>},
    {"Scene/Material", "Texture delete", kq_baseed_oneditorscene<kq_baseed_scn3dtexturedelete>},
    {"Scene/Material", "Texture replace", [] { return kq_baseed_scn3dtexturereplace(ptr_tbaseed.ptrscn3d, -1); }},
    {"Scene", "Build wld geom", [] { return kq_baseed_generateworld3dgeom(ptr_tbaseed.ptrworld3d); }},
};
// Declared after the table so that, within this file, the table is initialised before the loop
// reads it. The returned true only gives the constant a value to hold.
[[maybe_unused]] const bool kq_baseedtools_lent = [] {
    for (const auto &i : kq_baseedtools_items)
        kq_tolvenar_lendmenu(i.menu, i.item, i.action);
    return true;
}();

} // namespace
