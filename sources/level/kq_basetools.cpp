// Levels: the editor's batch tools over a level at rest: render geometry
// rebuilt, textures shrunk or read anew, long clips halved.
#include <cstdint>
#include <string>
#include <unordered_set>

#include "kq_base.h"
#include "kq_base_local.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_geom.h"
#include "kq_geombuild.h"
#include "kq_material3d.h"
#include "kq_model.h"
#include "kq_scn3d.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_winbox.h"
#include "kq_winboxprogress.h"
#include "kq_world3d.h"

using namespace kq_baselocal;

namespace {

constexpr int progressmode = 1;
constexpr int nblod = 3;

constexpr const char *notfound = "Warning, file not found: ";

void print(const std::string &line)
{
    kq_winbox_printconsol(line.c_str());
}

// An empty line, the heading, then f on every material of the n with the
// heading as the progress title.
template <typename G, typename F> void eachmaterial(const char *heading, int n, G &&get, F &&f)
{
    print("");
    print(heading);
    kq_winboxprogressbar bar(heading, progressmode);
    for (int i = 0; i < n; i++) {
        bar.step(i, n);
        if (kq_tmaterial3d *m = get(i); m != nullptr)
            f(m);
    }
    bar.close();
}

template <typename F> void eachworldmaterial(kq_tbase *level, const char *heading, F &&f)
{
    kq_tworld3d *world = level->world;
    eachmaterial(heading, kq_world3d_getnbmaterial3d(world),
                 [&](int i) { return kq_world3d_getindexedmaterial3d(world, i); }, f);
}

template <typename F> void eachbasematerial(kq_tbase *level, const char *heading, F &&f)
{
    eachmaterial(heading, kq_base_getnbbitmap(level),
                 [&](int i) { return kq_base_getindexedbitmapmaterial3d(level, i); }, f);
}

void shrink(kq_tmaterial3d *material, int shift, int colours)
{
    kq_tbitmap *bitmap = kq_material3d_getbitmap(material);
    if (bitmap == nullptr)
        return;
    print(kq_bitmap_getname(bitmap));
    kq_bitmap_crunch(bitmap, kq_bitmap_crunchraw);
    kq_bitmap_changesize(bitmap, kq_bitmap_getsizex(bitmap) >> shift, kq_bitmap_getsizey(bitmap) >> shift);
    if (colours < kq_bitmap_nbcolor) {
        // The reduced palette is filled from the full-colour pixels.
        kq_tbitmap *copy = kq_bitmap_copy(bitmap);
        kq_bitmap_limitcolor(bitmap, colours);
        if (copy != nullptr)
            kq_bitmap_dither(bitmap, copy);
        kq_bitmap_free(copy);
    }
    kq_material3d_check(material);
}

std::string picturepath(const std::string &directory, const char *name)
{
    return directory.empty() ? std::string(name) : directory + "/" + name;
}

// A bitmap's name comes from a level file: one that would leave the
// directory is taken for a missing file.
kq_tbitmap *loadpicture(const char *name, const std::string &path)
{
    return kq_str_issafepath(name) ? kq_bitmap_loadall(path.c_str()) : nullptr;
}

// The picture of the material's bitmap name in the directory, handed to
// take with the bitmap, its name and the path; the warning when there is
// none. announce, when given, is printed before the path first.
template <typename F>
void importpicture(const std::string &directory, kq_tmaterial3d *material, const char *announce, F &&take)
{
    kq_tbitmap *bitmap = kq_material3d_getbitmap(material);
    if (bitmap == nullptr)
        return;
    const std::string name = kq_bitmap_getname(bitmap);
    const std::string path = picturepath(directory, name.c_str());
    if (announce != nullptr)
        print(announce + path);
    kq_tbitmap *picture = loadpicture(name.c_str(), path);
    if (picture == nullptr) {
        print(notfound + path);
        return;
    }
    take(bitmap, picture, name.c_str(), path);
}

} // namespace

int kq_base_generategeom(kq_tbase *level, int type)
{
    if (level == nullptr)
        return 0;
    kq_world3d_generategeom(level->world, type);
    for (int i = 0; level->model != nullptr && i < level->nbmodel; i++) {
        kq_tmodel *model = level->model[i];
        if (model == nullptr)
            continue;
        kq_tskin *skin = kq_model_getskin(model);
        for (int lod = 0; lod < nblod; lod++) {
            kq_tscn3d *scene = kq_skin_getscn3d(skin, lod);
            if (scene == nullptr)
                continue;
            kq_geom_free(kq_scn3d_getgeom(scene));
            kq_scn3d_setgeom(scene, nullptr);
            kq_scn3d_setflag(scene, kq_scn3d_flagnone);
            // Welded or dynamic skins are posed in software every frame.
            const bool software = kq_skin_getnbweld(skin, lod) != 0 ||
                                  (model->flags & (kq_model_flagdynamicgeom | kq_model_flagnostaticgeom)) != 0;
            uint32_t flags = kq_scn3d_getflag(scene) | kq_scn3d_flagnoloadmat;
            if (software)
                flags |= kq_scn3d_flagnoloadstaticgeom;
            if ((model->flags & kq_model_flagdynamicgeom) != 0)
                flags |= kq_scn3d_flagnoloaddynamicgeom;
            else
                flags &= ~kq_scn3d_flagnoloaddynamicgeom;
            kq_scn3d_setflag(scene, flags);
            kq_scn3d_checkgeom(scene);
            kq_scn3d_setgeom(scene, kq_geom_new(scene, type));
        }
    }
    return kq_base_getnbmodel(level);
}

void kq_base_optimizetexture(kq_tbase *level, int shift, int colours)
{
    if (level == nullptr)
        return;
    reportinstalled(level, __LINE__);
    const int s = shift & 31;
    // A base bitmap shows its world cell's record: shrunk once, not twice.
    std::unordered_set<const kq_tbitmap *> done;
    auto f = [&](kq_tmaterial3d *m) {
        if (done.insert(kq_material3d_getbitmap(m)).second)
            shrink(m, s, colours);
    };
    eachworldmaterial(level, "Optimizing world3d textures...", f);
    eachbasematerial(level, "Optimizing base textures...", f);
}

void kq_base_optimizeanim(kq_tbase *level, int minimum)
{
    if (level == nullptr)
        return;
    print("Optimizing model animation...");
    for (int i = 0; level->model != nullptr && i < level->nbmodel; i++) {
        kq_tmodel *model = level->model[i];
        if (model == nullptr)
            continue;
        print(std::string("Optimizing model animation: ") + kq_model_getname(model));
        kq_winbox_showconsol(-1, -1);
        kq_tskin *skin = kq_model_getskin(model);
        bool halved = false;
        for (int a = 0; a < kq_skin_getnbanim(skin); a++) {
            const int size = kq_skin_getanimsize(skin, a);
            if (size > 2 && size > minimum) {
                kq_skin_optimizeanim(skin, a);
                // A skin playing another's keys keeps them: its speeds stay.
                halved = halved || kq_skin_getanimsize(skin, a) < size;
            } else {
                print("Warning, invalid animation optimization found: " + std::to_string(a));
            }
        }
        if (!halved)
            continue;
        // Half the keys over the same time.
        for (int lod = 0; lod < nblod; lod++) {
            kq_tscn3d *scene = kq_skin_getscn3d(skin, lod);
            if (scene == nullptr)
                continue;
            kq_scn3d_setcameraspeed(scene, kq_scn3d_getcameraspeed(scene) >> 1);
            kq_scn3d_setquaternspeed(scene, kq_scn3d_getquaternspeed(scene) >> 1);
            kq_scn3d_setmorphspeed(scene, kq_scn3d_getmorphspeed(scene) >> 1);
        }
    }
    print("Operation done");
    kq_winbox_consol(-1, -1);
}

void kq_base_importtexture(kq_tbase *level, const char *directory)
{
    if (level == nullptr)
        return;
    reportinstalled(level, __LINE__);
    const std::string dir = directory != nullptr ? directory : "";
    // The world's records stay (their holders and place in the sorted
    // list): only the pixels are taken.
    eachworldmaterial(level, "Importing world3d textures...", [&](kq_tmaterial3d *m) {
        importpicture(dir, m, "Importing texture: ", [&](kq_tbitmap *bitmap, kq_tbitmap *picture, const char *name,
                                                         const std::string &) {
            kq_bitmap_merge(bitmap, picture);
            kq_bitmap_setname(bitmap, name);
            kq_bitmap_free(picture);
            kq_material3d_check(m);
        });
    });
    eachbasematerial(level, "Importing base textures...", [&](kq_tmaterial3d *m) {
        importpicture(dir, m, nullptr, [&](kq_tbitmap *bitmap, kq_tbitmap *picture, const char *name,
                                           const std::string &path) {
            // Under its old name it is found again, by scripts and by the world.
            kq_bitmap_setname(picture, name);
            kq_material3d_setbitmap(m, picture);
            // The old picture is the world's cell; without a world it was the
            // material's own.
            if (level->world != nullptr)
                kq_world3d_insertmaterial3d(level->world, m);
            else
                kq_bitmap_free(bitmap);
            print("Imported texture: " + path);
        });
    });
}
