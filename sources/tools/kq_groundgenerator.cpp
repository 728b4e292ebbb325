// The terrain generator's state, its bitmap setters, the model list and
// the GRND chunk.
#include "kq_groundgenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_sys.h"
#include "kq_version.h"
#include "kq_winboxprogress.h"
#include "kq_xarray.h"

// Holds the terrain generator's one global state and turns it into a scene or a GRND chunk. The
// setters store caller bitmaps and size them after the height bitmap, so the height must be set
// before the others. Generating reads that state: materials are made first, then one ground
// object, then model instances are placed by casts against it, thinned where they overlap and
// merged in as turned copies. A cast grid speeds up the placing, and where it can't be built the
// whole scene is cast against instead. Saving and loading walk the same nested chunks, and loading
// frees the old state before filling it again.
kq_tgroundgenerator ptr_tgroundgenerator = {};

namespace {

// PARA: instances, flags, radius.
constexpr int kq_groundgenerator_parasize = 12;

// What the three setters give back for a clear: not null, so that a
// caller tells it from a refusal; an empty record, never freed.
kq_tbitmap kq_groundgenerator_cleared = {};

void kq_groundgenerator_report(const char *text)
{
    kq_winbox_printcolorconsol(text, kq_bitmap_pixelconvert24to16(128, 0, 0));
}

// Rescales bitmap to the target unless it already has that size.
void kq_groundgenerator_fit(kq_tbitmap *bitmap, int sizex, int sizey)
{
    // The bitmap is resized in place, so the picture the caller handed in has the new size
    // afterwards.
    if (kq_bitmap_getsizex(bitmap) != sizex || kq_bitmap_getsizey(bitmap) != sizey)
        kq_bitmap_changesize(bitmap, sizex, sizey);
}

// The ground and ground-ceiling rule: refused without a height bitmap,
// 32 times its size unless "World".
kq_tbitmap *kq_groundgenerator_settexture(kq_tbitmap **slot, kq_tbitmap *bitmap)
{
    // The clear comes before the height test, so a texture can be taken away even when no height
    // is set. The old bitmap is only let go here, not freed.
    if (bitmap == nullptr) {
        *slot = nullptr;
        return &kq_groundgenerator_cleared;
    }
    kq_tbitmap *height = ptr_tgroundgenerator.height;
    if (height == nullptr)
        return nullptr;
    // The factor ties textures to tiles: a cell of 16 height pixels times 32 is 512 texture
    // pixels, just one tile. A height 64 wide asks for a texture 2048 wide, which gives the 4
    // tiles that its 64 / 16 = 4 cells need.
    if ((ptr_tgroundgenerator.flags & kq_groundgenerator_flagworld) == 0)
        kq_groundgenerator_fit(bitmap, kq_bitmap_getsizex(height) * kq_groundgenerator_groundscale,
                               kq_bitmap_getsizey(height) * kq_groundgenerator_groundscale);
    *slot = bitmap;
    return bitmap;
}

void kq_groundgenerator_savebitmap(const char *tag, kq_tbitmap *bitmap, int handle)
{
    // The outer tag is written even for an empty slot, so the chunk keeps the same layout
    // whichever bitmaps are set.
    kq_filechunck_openwrite(handle, tag);
    if (bitmap != nullptr)
        kq_bitmap_crunch(bitmap, kq_sys_getpack());
    kq_bitmap_savechunck(bitmap, handle);
    kq_filechunck_close(handle);
}

kq_tbitmap *kq_groundgenerator_loadbitmap(const char *tag, int handle, int size)
{
    // A negative result means the tag isn't there and no chunk was opened, so nothing may be
    // closed on this path. The slot then simply stays null.
    if (kq_filechunck_openread(handle, size, tag, 0) < 0)
        return nullptr;
    kq_tbitmap *bitmap = kq_bitmap_loadchunck(handle, size, 0);
    kq_filechunck_close(handle);
    return bitmap;
}

// Cells of MDEL: n as stored, but never more than its payload could hold
// one chunk header each for.
void kq_groundgenerator_loadmodels(int handle, int size)
{
    int n = 0;
    // On a payload too short for the count, the list stays null, which
    // kq_groundgenerator_getnbmodel reads as 0 models.
    if (kq_filechunck_getpayloadsize(handle) < 4 || kq_filechunck_readint32(handle, &n) != 4)
        return;
    // Bounds the count by the bytes really there: with room for 3 headers after the count, a
    // stored n of 1000000 becomes 3. A damaged count thus can't grow the list without end.
    int room = (kq_filechunck_getpayloadsize(handle) - 4) / kq_filechunck_headersize;
    if (n > room)
        n = room;
    if (n <= 0)
        return;
    kq_txarray *models = kq_xarray_newarray(sizeof(kq_tgroundmodel));
    if (models == nullptr)
        return;
    // The list goes into the state before it is filled, so if an insert fails halfway the models
    // read so far are still reached and freed by kq_groundgenerator_free.
    ptr_tgroundgenerator.models = models;
    int offset = 4;
    for (int i = 0; i < n; i++) {
        auto *model = static_cast<kq_tgroundmodel *>(kq_xarray_insertcellend(models));
        if (model == nullptr)
            return;
        // The offset moves on only when a chunk was found and closed. Without a PARA, the SCEN
        // search below starts from the same place.
        if (kq_filechunck_openread(handle, size, "PARA", offset) >= 0) {
            int instances = 0, flags = 0;
            float radius = 0.0f;
            // The three values are read together or not at all: a payload under 12 bytes leaves
            // them 0, and the chunk is still closed so that the walk goes on.
            if (kq_filechunck_getpayloadsize(handle) >= kq_groundgenerator_parasize) {
                kq_filechunck_readint32(handle, &instances);
                kq_filechunck_readint32(handle, &flags);
                kq_filechunck_readfloat32(handle, &radius);
            }
            model->instances = instances;
            model->flags = flags;
            model->radius = radius;
            offset = kq_filechunck_close(handle);
        }
        // SCEN is opened just to learn where it ends. It is closed again because
        // kq_scn3d_loadchunck is given the chunk's own offset and opens it itself; the saved end
        // then leads to the next model.
        if (kq_filechunck_openread(handle, size, "SCEN", offset) >= 0) {
            int next = kq_filechunck_close(handle);
            model->scn3d = kq_scn3d_loadchunck(handle, size, offset);
            offset = next;
        }
    }
}

} // namespace

void kq_groundgenerator_install()
{
    ptr_tgroundgenerator = {};
    // A fresh generator starts in world mode, where height pixels mean open floor or solid wall
    // rather than heights.
    ptr_tgroundgenerator.flags = kq_groundgenerator_flagworld;
}

void kq_groundgenerator_uninstall()
{
    // Forgets the pointers without freeing what they point at, so kq_groundgenerator_free has to
    // run first if bitmaps or models are still held.
    ptr_tgroundgenerator = {};
}

void kq_groundgenerator_free()
{
    // Bitmaps given to the setters are released here, so the generator owns them from the moment
    // they are stored. The flags are left alone, and the loader relies on that: a file without a
    // FLAG chunk keeps the earlier flags.
    kq_tgroundgenerator &g = ptr_tgroundgenerator;
    for (kq_tbitmap **slot : {&g.height, &g.ground, &g.heightceiling, &g.groundceiling}) {
        if (*slot != nullptr)
            kq_bitmap_free(*slot);
        *slot = nullptr;
    }
    if (g.models != nullptr) {
        int n = kq_xarray_getnbcell(g.models);
        // The cells hold only pointers to the scenes, so the scenes must go before the array that
        // leads to them.
        for (int i = 0; i < n; i++) {
            auto *model = static_cast<kq_tgroundmodel *>(kq_xarray_getcell(g.models, i, 0));
            if (model->scn3d != nullptr)
                kq_scn3d_free(model->scn3d);
        }
        kq_xarray_free(g.models);
        g.models = nullptr;
    }
}

int kq_groundgenerator_getflag()
{
    return ptr_tgroundgenerator.flags;
}

void kq_groundgenerator_setflag(int flags)
{
    ptr_tgroundgenerator.flags = flags;
}

kq_tbitmap *kq_groundgenerator_getbitmapheight()
{
    return ptr_tgroundgenerator.height;
}

kq_tbitmap *kq_groundgenerator_getbitmapground()
{
    return ptr_tgroundgenerator.ground;
}

kq_tbitmap *kq_groundgenerator_getbitmapheightceiling()
{
    return ptr_tgroundgenerator.heightceiling;
}

kq_tbitmap *kq_groundgenerator_getbitmapgroundceiling()
{
    return ptr_tgroundgenerator.groundceiling;
}

int kq_groundgenerator_roundside(int side)
{
    // Doubles from the smallest side until the wanted side or the limit is reached, so sizes
    // between two steps go up and oversized ones come down to the limit. Starting from 16, a side
    // of 100 would pass 32 and 64 and end at 128.
    int p = kq_groundgenerator_minside;
    while (p < side && p < kq_groundgenerator_maxside)
        p <<= 1;
    return p;
}

void kq_groundgenerator_setbitmapheight(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr) {
        ptr_tgroundgenerator.height = nullptr;
        return;
    }
    // Width and height are rounded separately, so a picture needn't be square.
    kq_groundgenerator_fit(bitmap, kq_groundgenerator_roundside(kq_bitmap_getsizex(bitmap)),
                           kq_groundgenerator_roundside(kq_bitmap_getsizey(bitmap)));
    ptr_tgroundgenerator.height = bitmap;
    // The ground's size depends on the height's, so the stored ground goes through its setter
    // again. The new height must already be in the state, because the setter reads it from there;
    // with no ground set this only stores null once more.
    kq_groundgenerator_setbitmapground(ptr_tgroundgenerator.ground);
}

kq_tbitmap *kq_groundgenerator_setbitmapground(kq_tbitmap *bitmap)
{
    return kq_groundgenerator_settexture(&ptr_tgroundgenerator.ground, bitmap);
}

kq_tbitmap *kq_groundgenerator_setbitmapgroundceiling(kq_tbitmap *bitmap)
{
    return kq_groundgenerator_settexture(&ptr_tgroundgenerator.groundceiling, bitmap);
}

kq_tbitmap *kq_groundgenerator_setbitmapheightceiling(kq_tbitmap *bitmap)
{
    if (bitmap == nullptr) {
        ptr_tgroundgenerator.heightceiling = nullptr;
        return &kq_groundgenerator_cleared;
    }
    kq_tbitmap *height = ptr_tgroundgenerator.height;
    if (height == nullptr)
        return nullptr;
    // One ceiling pixel per height pixel, in world mode as well: the terrain reads both bitmaps at
    // the same x and y, so a different size would pair the wrong places.
    kq_groundgenerator_fit(bitmap, kq_bitmap_getsizex(height), kq_bitmap_getsizey(height));
    ptr_tgroundgenerator.heightceiling = bitmap;
    return bitmap;
}

int kq_groundgenerator_getnbmodel()
{
    return ptr_tgroundgenerator.models == nullptr ? 0 : kq_xarray_getnbcell(ptr_tgroundgenerator.models);
}

kq_tgroundmodel *kq_groundgenerator_insertmodel()
{
    // The list is made on the first insert. Until then it is null, and the counting and lookup
    // functions treat that as an empty list.
    if (ptr_tgroundgenerator.models == nullptr)
        ptr_tgroundgenerator.models = kq_xarray_newarray(sizeof(kq_tgroundmodel));
    if (ptr_tgroundgenerator.models == nullptr)
        return nullptr;
    auto *model = static_cast<kq_tgroundmodel *>(kq_xarray_insertcellend(ptr_tgroundgenerator.models));
    if (model != nullptr) {
        *model = {};
        model->instances = kq_groundgenerator_newinstances;
    }
    return model;
}

kq_tgroundmodel *kq_groundgenerator_getmodel(int index)
{
    // The index check behind the per-model functions. It also covers a missing list, since the
    // count is then 0 and no index passes.
    if (index < 0 || index >= kq_groundgenerator_getnbmodel())
        return nullptr;
    return static_cast<kq_tgroundmodel *>(kq_xarray_getcell(ptr_tgroundgenerator.models, index, 0));
}

int kq_groundgenerator_deletemodel(int index)
{
    kq_tgroundmodel *model = kq_groundgenerator_getmodel(index);
    if (model == nullptr)
        return 0;
    // The scene is freed while its pointer can still be read from the cell. Models after this one
    // move down by one index, so indexes held by a caller no longer fit.
    if (model->scn3d != nullptr)
        kq_scn3d_free(model->scn3d);
    kq_xarray_deletecell(ptr_tgroundgenerator.models, index);
    return 1;
}

kq_tscn3d *kq_groundgenerator_getmodelscn3d(int index)
{
    kq_tgroundmodel *model = kq_groundgenerator_getmodel(index);
    return model == nullptr ? nullptr : model->scn3d;
}

void kq_groundgenerator_calculatemodelradius(kq_tgroundmodel *model)
{
    // A model without a scene gets radius 0, so it adds nothing to an overlap sum.
    if (model->scn3d == nullptr) {
        model->radius = 0.0f;
        return;
    }
    float minx, maxx, miny, maxy, minz, maxz;
    kq_scn3d_calculatebox(model->scn3d, &minx, &maxx, &miny, &maxy, &minz, &maxz);
    // The radius comes from the diagonal of the box in x and z; the model's height plays no part.
    // A footprint of 300 by 400 has a diagonal of 500, so the radius is 250 with the no-overlap
    // flag and 25 without it, which lets such models stand far closer.
    float dx = maxx - minx;
    float dz = maxz - minz;
    float d = kq_driver_sqrt(dx * dx + dz * dz);
    model->radius = (model->flags & kq_groundgenerator_modelnooverlap) != 0 ? d * 0.5f : d / 20.0f;
}

void kq_groundgenerator_setmodelscn3d(int index, kq_tscn3d *scn3d)
{
    kq_tgroundmodel *model = kq_groundgenerator_getmodel(index);
    if (model == nullptr)
        return;
    // The model takes the scene over: deleting the model or freeing the generator frees it. The
    // radius is measured again at once, because it depends on the scene's box.
    model->scn3d = scn3d;
    kq_groundgenerator_calculatemodelradius(model);
}

int kq_groundgenerator_getnbmodelinstance(int index)
{
    kq_tgroundmodel *model = kq_groundgenerator_getmodel(index);
    return model == nullptr ? 0 : model->instances;
}

void kq_groundgenerator_setnbmodelinstance(int index, int n)
{
    if (kq_tgroundmodel *model = kq_groundgenerator_getmodel(index))
        model->instances = n;
}

int kq_groundgenerator_getmodelflag(int index)
{
    kq_tgroundmodel *model = kq_groundgenerator_getmodel(index);
    return model == nullptr ? 0 : model->flags;
}

void kq_groundgenerator_setmodelflag(int index, int flags)
{
    kq_tgroundmodel *model = kq_groundgenerator_getmodel(index);
    if (model == nullptr)
        return;
    // The no-overlap flag chooses between the two radius formulas, so the stored radius would be
    // stale if it weren't worked out again here.
    model->flags = flags;
    kq_groundgenerator_calculatemodelradius(model);
}

float kq_groundgenerator_getmodelradius(int index)
{
    kq_tgroundmodel *model = kq_groundgenerator_getmodel(index);
    return model == nullptr ? 0.0f : model->radius;
}

// ---- scene generation ----

namespace {

// Height pixels along one side of a cell. With 256 units to a pixel a cell is 16 * 256 = 4096
// units wide, the figure the cast grid and kq_groundgenerator_drawposition also build on; these
// must change together.
constexpr int kq_groundgenerator_cellpixels = 16;
constexpr int kq_groundgenerator_pixelunits = 256;
constexpr int kq_groundgenerator_tilesize = 512;
// World mode: a pixel from this brightness on is open floor.
constexpr int kq_groundgenerator_open = 384;
// Up is negative y here: the world ceiling lies 384 units above a floor at y 0.
constexpr float kq_groundgenerator_worldceiling = -384.0f;
// Casts start at y 5000 and end at y -5000. With channels up to 255, terrain ground lies between 0
// and -3060 and its ceiling between -4000 and -940, so the cast spans all of it.
constexpr float kq_groundgenerator_castbelow = 5000.0f;
// The faces' shader type: "map".
constexpr int kq_groundgenerator_mapshader = 12;

struct kq_tgroundcorner {
    float x, y, z, u, v;
};

// The one progress window of a generation: an update is drawn only when
// its text or value changes, which is all a person could see.
struct kq_tgroundprogress {
    kq_twbwindow *window = nullptr;
    const char *text = nullptr;
    // Starts at -1, which no computed value takes, so the first call is drawn.
    int value = -1;
    void show(const char *newtext, int64_t i, int64_t n)
    {
        // The product is formed in 64 bits because i can count all tiles of a large map. A total
        // of 0 shows an empty bar instead of dividing by zero.
        const int v = n > 0 ? static_cast<int>(i * kq_winbox_progressfull / n) : 0;
        // The text is compared by address, not by its characters. The callers pass string
        // literals, and at worst an equal text at another address costs one extra draw.
        if (newtext == text && v == value)
            return;
        text = newtext;
        value = v;
        kq_winbox_progress(window, text, 0, v);
    }
};

int kq_groundgenerator_brightness(kq_tbitmap *bitmap, int x, int y)
{
    // The sum of the three colour channels, so 0 to 765 for 8-bit channels; alpha is read but left
    // out. A grey of 128 gives 384 and just counts as open in world mode, while 127 gives 381 and
    // is wall.
    int a = 0, r = 0, g = 0, b = 0;
    kq_bitmap_getpixel(bitmap, x, y, &a, &r, &g, &b);
    return r + g + b;
}

// One face of n corners in the scene's last object: map shader, colour and
// corner colours 255, smoothing group 1, effect channel 3.
void kq_groundgenerator_face(kq_tscn3d *scn3d, const kq_tgroundcorner *corner, int n, int material)
{
    // The stream is announced with n corners, so exactly n points must follow before the face is
    // closed below.
    kq_tstream *stream = kq_scn3d_startinsertobj3dsimpleface(scn3d, n);
    for (int i = 0; i < n; i++)
        kq_scn3d_insertobj3dsimplepoint(scn3d, stream, corner[i].x, corner[i].y, corner[i].z, 255, 255, 255, 255,
                                        corner[i].u, corner[i].v);
    // The face goes to the object inserted last, so the caller must have inserted its object first
    // and must not add another while it makes faces.
    kq_scn3d_insertobj3dsimpleface(scn3d, stream, kq_scn3d_getnbobj3d(scn3d) - 1, kq_obj3d_effectchanneldefault,
                                   kq_obj3d_smoothinggroupdefault, material, 255, 255, 255, 255,
                                   kq_groundgenerator_mapshader, 0);
}

// The bitmap cut into 512 x 512 tiles, one material per cell in row order,
// named "Groundgenerator_" + first + the cell's index.
void kq_groundgenerator_tiles(kq_tscn3d *scn3d, kq_tbitmap *bitmap, int cx, int cy, int first, const char *text,
                              kq_tgroundprogress &progress)
{
    const int size = kq_groundgenerator_tilesize;
    for (int j = 0; j < cy; j++)
        for (int i = 0; i < cx; i++) {
            // The same row-order number that the terrain computes as its cell, which is how a
            // triangle finds its tile by adding it to the first material index.
            const int n = j * cx + i;
            progress.show(text, n, static_cast<int64_t>(cx) * cy);
            // The shift by first keeps ground and ceiling names apart. On a map of 4 x 2 cells the
            // ground tiles are numbered 0 to 7 and the ceiling tiles 8 to 15.
            const std::string name = "Groundgenerator_" + std::to_string(first + n);
            kq_tbitmap *tile = kq_bitmap_create(name.c_str(), size, size, 24);
            kq_bitmap_drawbitmapblock(tile, 0, 0, i * size, j * size, size, size, bitmap, 0, 255, 255, 255, 255);
            kq_scn3d_insertmaterial3d(scn3d, tile, 1);
        }
}

// A world quad: which of X0/X1, floor/ceiling, Z0/Z1 each corner takes,
// with its u, v.
struct kq_tgroundquadcorner {
    int x1, top, z1;
    float u, v;
};
// The floor runs round its corners one way and the ceiling the other, so the two face each other.
// Changing the order of the corners would turn a face over.
constexpr kq_tgroundquadcorner kq_groundgenerator_floor[4] = {
    {0, 0, 0, 0, 0}, {0, 0, 1, 0, 256}, {1, 0, 1, 256, 256}, {1, 0, 0, 256, 0}};
constexpr kq_tgroundquadcorner kq_groundgenerator_ceiling[4] = {
    {0, 1, 0, 0, 0}, {1, 1, 0, 256, 0}, {1, 1, 1, 256, 256}, {0, 1, 1, 0, 256}};
// The walls take v up to 384 over a height of 384 units and u up to 256 over a width of 256, so
// the texture isn't stretched.
constexpr kq_tgroundquadcorner kq_groundgenerator_wallleft[4] = {
    {0, 0, 0, 0, 0}, {0, 1, 0, 0, 384}, {0, 1, 1, 256, 384}, {0, 0, 1, 256, 0}};
constexpr kq_tgroundquadcorner kq_groundgenerator_wallright[4] = {
    {1, 0, 0, 0, 0}, {1, 0, 1, 256, 0}, {1, 1, 1, 256, 384}, {1, 1, 0, 0, 384}};
constexpr kq_tgroundquadcorner kq_groundgenerator_wallnext[4] = {
    {0, 0, 1, 0, 0}, {0, 1, 1, 0, 384}, {1, 1, 1, 256, 384}, {1, 0, 1, 256, 0}};
constexpr kq_tgroundquadcorner kq_groundgenerator_wallprevious[4] = {
    {0, 0, 0, 0, 0}, {1, 0, 0, 256, 0}, {1, 1, 0, 256, 384}, {0, 1, 0, 0, 384}};

void kq_groundgenerator_quad(kq_tscn3d *scn3d, const kq_tgroundquadcorner *quad, int x, int y, int material)
{
    const int u = kq_groundgenerator_pixelunits;
    kq_tgroundcorner corner[4];
    for (int k = 0; k < 4; k++) {
        // Rows of the picture run towards negative z. For pixel (2, 3) the corner with x1 and z1
        // set lies at x = 3 * 256 = 768 and z = -(4 * 256) = -1024.
        corner[k].x = static_cast<float>((x + quad[k].x1) * u);
        corner[k].y = quad[k].top != 0 ? kq_groundgenerator_worldceiling : 0.0f;
        corner[k].z = static_cast<float>(-((y + quad[k].z1) * u));
        corner[k].u = quad[k].u;
        corner[k].v = quad[k].v;
    }
    kq_groundgenerator_face(scn3d, corner, 4, material);
}

// A copy of the bitmap as the scene's next material. The faces name the
// world materials by fixed indexes, so a copy whose name an earlier one has
// (one picture for floor and ceiling) takes a name of its own rather than
// replacing that material.
void kq_groundgenerator_insertcopy(kq_tscn3d *scn3d, kq_tbitmap *bitmap)
{
    // The scene gets its own copy, so the generator's bitmap can be changed or freed without
    // touching a generated scene.
    kq_tbitmap *copy = kq_bitmap_copy(bitmap);
    if (copy == nullptr)
        return;
    const std::string name = kq_bitmap_getname(copy);
    std::string unique = name;
    // Tries numbers from the current material count upwards until the name is unused. A second
    // picture called "rock" in a scene with one material becomes "rock_1". A name that is free
    // from the start stays unchanged.
    for (int n = kq_scn3d_getnbmaterial3d(scn3d); kq_scn3d_getnamedmaterial3d(scn3d, unique.c_str()) != nullptr;
         n++) {
        // The suffix must survive the name's size.
        std::string suffix(1, '_');
        suffix += std::to_string(n);
        // Only the original name is shortened, leaving room for the suffix and the closing zero.
        // Building from name rather than from unique keeps suffixes from piling up when the loop
        // runs more than once.
        unique.assign(name, 0, std::min(name.size(), kq_bitmap_namesize - 1 - suffix.size()));
        unique.append(suffix);
    }
    // The name must be settled before the insert, since a material with a known name would replace
    // the earlier one and shift the indexes the faces use.
    kq_bitmap_setname(copy, unique.c_str());
    kq_scn3d_insertmaterial3d(scn3d, copy, 1);
}

bool kq_groundgenerator_isopen(kq_tbitmap *height, int x, int y)
{
    return kq_groundgenerator_brightness(height, x, y) >= kq_groundgenerator_open;
}

void kq_groundgenerator_world(kq_tscn3d *scn3d, kq_tbitmap *height, int cx, int cy, kq_tgroundprogress &progress)
{
    const int c = kq_groundgenerator_cellpixels;
    const int sizex = kq_bitmap_getsizex(height), sizey = kq_bitmap_getsizey(height);
    for (int j = 0; j < cy; j++) {
        progress.show("Generating geometry...", j, cy);
        for (int i = 0; i < cx; i++)
            for (int m = 0; m < c; m++)
                for (int k = 0; k < c; k++) {
                    // Pixels are walked cell by cell, so faces of the same cell are inserted next
                    // to each other.
                    const int x = i * c + k, y = j * c + m;
                    if (!kq_groundgenerator_isopen(height, x, y))
                        continue;
                    // With all three bitmaps set, the materials are 0 for the floor, 1 for the
                    // walls and 2 for the ceiling, in the order kq_groundgenerator_generatescn3d
                    // inserts them.
                    kq_groundgenerator_quad(scn3d, kq_groundgenerator_floor, x, y, 0);
                    kq_groundgenerator_quad(scn3d, kq_groundgenerator_ceiling, x, y, 2);
                    // Walls stand only between open and closed pixels or at the map's edge. The
                    // edge test comes first so that no pixel outside the bitmap is read. One lone
                    // open pixel gives 6 quads; two side by side give 10, as the two walls between
                    // them are left out.
                    if (x == 0 || !kq_groundgenerator_isopen(height, x - 1, y))
                        kq_groundgenerator_quad(scn3d, kq_groundgenerator_wallleft, x, y, 1);
                    if (x + 1 >= sizex || !kq_groundgenerator_isopen(height, x + 1, y))
                        kq_groundgenerator_quad(scn3d, kq_groundgenerator_wallright, x, y, 1);
                    if (y + 1 >= sizey || !kq_groundgenerator_isopen(height, x, y + 1))
                        kq_groundgenerator_quad(scn3d, kq_groundgenerator_wallnext, x, y, 1);
                    if (y == 0 || !kq_groundgenerator_isopen(height, x, y - 1))
                        kq_groundgenerator_quad(scn3d, kq_groundgenerator_wallprevious, x, y, 1);
                }
    }
}

// The ground and ceiling heights of a pixel corner; closed where the
// ground reaches the ceiling, both met halfway where it passes it.
struct kq_tgroundheight {
    int ground, ceiling;
    bool closed;
};

kq_tgroundheight kq_groundgenerator_height(kq_tbitmap *height, kq_tbitmap *ceiling, int x, int y)
{
    // Brighter means higher, four units per step: a brightness of 500 puts the ground at y -2000.
    // Without a ceiling bitmap the corner is never closed.
    kq_tgroundheight h{-4 * kq_groundgenerator_brightness(height, x, y), 0, false};
    if (ceiling == nullptr)
        return h;
    // For the ceiling, brighter means lower: black hangs at -4000, and a brightness of 400 at
    // -2400, which is 400 units above a ground at -2000.
    h.ceiling = 4 * kq_groundgenerator_brightness(ceiling, x, y) - 4000;
    h.closed = h.ground <= h.ceiling;
    // Where the two cross they would cut through each other, so both take the middle. A ground at
    // -2000 and a ceiling at -1600 both become -1800 and the corner is closed.
    if (h.ground < h.ceiling)
        h.ground = h.ceiling = (h.ground + h.ceiling) / 2;
    return h;
}

// Texture coordinate of a corner k (or k + 1 when far) pixels into its cell.
float kq_groundgenerator_coordmap(int k, int far)
{
    // Spreads 0 to 255 over the 16 pixels of a cell. The far edge of one pixel equals the near
    // edge of the next: k = 14 far and k = 15 near both give 239, so the texture has no seam
    // inside a cell, and k = 15 far reaches 255.
    return static_cast<float>(far != 0 ? ((k * 255) + 255) >> 4 : (k * 255) / 16);
}

struct kq_tgroundterrain {
    kq_tscn3d *scn3d;
    kq_tbitmap *height, *ceiling;
    int groundmaterial, ceilingmaterial; // first tile, or -1 for material 0
};

// One triangle over the pixel (x, y) at (k, m) in its cell: corners as
// offsets (dx, dy); the ground face in that order, the ceiling reversed.
void kq_groundgenerator_triangle(const kq_tgroundterrain &t, const int (&offset)[3][2], int x, int y, int k, int m,
                                 int cell)
{
    kq_tgroundheight h[3];
    bool closed = true;
    for (int c = 0; c < 3; c++) {
        h[c] = kq_groundgenerator_height(t.height, t.ceiling, x + offset[c][0], y + offset[c][1]);
        // A triangle is dropped only when all three corners are closed. If just some are, it
        // stays, and its met corners join ground and ceiling so that the gap ends without a hole.
        closed = closed && h[c].closed;
    }
    if (t.ceiling != nullptr && closed)
        return;
    const float unit = static_cast<float>(kq_groundgenerator_pixelunits);
    kq_tgroundcorner ground[3], ceiling[3];
    for (int c = 0; c < 3; c++) {
        // Unlike the world quads, terrain rows run towards positive z, which is why the casts need
        // to know the mode.
        const kq_tgroundcorner p = {static_cast<float>(x + offset[c][0]) * unit, static_cast<float>(h[c].ground),
                                    static_cast<float>(y + offset[c][1]) * unit,
                                    kq_groundgenerator_coordmap(k, offset[c][0]),
                                    kq_groundgenerator_coordmap(m, offset[c][1])};
        ground[c] = p;
        // Filling from the back reverses the corner order, so the ceiling looks down on the ground
        // while x, z and the texture coordinates stay the same.
        ceiling[2 - c] = p;
        ceiling[2 - c].y = static_cast<float>(h[c].ceiling);
    }
    // Without tiles the faces fall back to material 0. With them, the cell number picks the tile
    // after the first one.
    kq_groundgenerator_face(t.scn3d, ground, 3, t.groundmaterial < 0 ? 0 : t.groundmaterial + cell);
    if (t.ceiling != nullptr)
        kq_groundgenerator_face(t.scn3d, ceiling, 3, t.ceilingmaterial < 0 ? 0 : t.ceilingmaterial + cell);
}

// The two triangles share the diagonal from (0, 0) to (1, 1) and turn the same way, so a pixel is
// covered once and both halves face the same side.
constexpr int kq_groundgenerator_trianglea[3][2] = {{0, 0}, {1, 0}, {1, 1}};
constexpr int kq_groundgenerator_triangleb[3][2] = {{0, 0}, {1, 1}, {0, 1}};

void kq_groundgenerator_terrain(const kq_tgroundterrain &t, int cx, int cy, kq_tgroundprogress &progress)
{
    const int c = kq_groundgenerator_cellpixels;
    for (int j = 0; j < cy; j++) {
        progress.show("Generating geometry...", j, cy);
        for (int i = 0; i < cx; i++)
            for (int m = 0; m < c; m++)
                for (int k = 0; k < c; k++) {
                    const int x = i * c + k, y = j * c + m;
                    kq_groundgenerator_triangle(t, kq_groundgenerator_trianglea, x, y, k, m, j * cx + i);
                    kq_groundgenerator_triangle(t, kq_groundgenerator_triangleb, x, y, k, m, j * cx + i);
                }
    }
}

// Pass 1: each model's tries cast upwards from below the map; a hit is an
// instance. World tiles lie at negative z, so their casts go there too.
void kq_groundgenerator_place(kq_tscn3d *scn3d, kq_txarray *instances, int cx, int cy, bool world,
                              kq_tgroundprogress &progress)
{
    const int nbmodel = kq_groundgenerator_getnbmodel();
    // Looks ahead for a model that will really cast, because building the grid copies the ground's
    // faces and would be wasted without one.
    bool tries = false;
    for (int mi = 0; mi < nbmodel; mi++) {
        const kq_tgroundmodel *model = kq_groundgenerator_getmodel(mi);
        tries = tries || (model->scn3d != nullptr && model->instances > 0);
    }
    kq_tgroundcastgrid *grid = tries ? kq_groundgenerator_newcastgrid(scn3d, cx, cy, world ? 1 : 0) : nullptr;
    for (int mi = 0; mi < nbmodel; mi++) {
        progress.show("Generating instance pass 1/3...", mi, nbmodel);
        const kq_tgroundmodel *model = kq_groundgenerator_getmodel(mi);
        if (model->scn3d == nullptr)
            continue;
        for (int t = 0; t < model->instances; t++) {
            // Both positions are drawn before it is known whether the cast hits, so a miss uses up
            // its try. The instance number of a model is thus an upper limit, not a promise.
            float x = kq_groundgenerator_drawposition(cx);
            float z = kq_groundgenerator_drawposition(cy);
            if (world)
                z = -z;
            // The end point of the cast in y, set afresh for each try because the call writes the
            // hit into the same variable.
            float y = -kq_groundgenerator_castbelow;
            int32_t object = -1, face = -1;
            float nx = 0.0f, ny = 0.0f, nz = 0.0f;
            // A null grid is no error: the whole scene is then cast against, which is slower but
            // meant to find the same contacts.
            const int hit = grid != nullptr
                                ? kq_groundgenerator_castgrid(grid, x, z, &x, &y, &z, &nx, &ny, &nz)
                                : kq_scn3d_testcol3dcylindersrc(scn3d, 0, x, kq_groundgenerator_castbelow, z, 1.0f,
                                                                &x, &y, &z, &object, &face, &nx, &ny, &nz);
            if (hit == 0)
                continue;
            auto *cell = static_cast<kq_tgroundinstance *>(kq_xarray_insertcellend(instances));
            // When memory runs out the instances placed so far are kept and go through the next
            // passes. The grid has to be freed here since this return skips the common end.
            if (cell == nullptr) {
                kq_groundgenerator_freecastgrid(grid);
                return;
            }
            cell->model = mi;
            cell->x = x;
            cell->y = y;
            cell->z = z;
            cell->normalx = nx;
            cell->normaly = ny;
            cell->normalz = nz;
            if ((model->flags & kq_groundgenerator_modelperpendicular) != 0) {
                // The tilt is taken from the surface normal at the hit, so the model leans with
                // the slope. The turn about y stays random in both branches, from 0 to 8191.
                cell->anglex = kq_math_getargument(nz, ny) + 2048;
                cell->angley = kq_sys_getrandom() & 8191;
                cell->anglez = kq_math_getargument(ny, nx) + 4096;
            } else {
                cell->anglex = 0;
                cell->angley = kq_sys_getrandom() & 8191;
                cell->anglez = 0;
            }
        }
    }
    // Reached with a null grid too when nothing was cast or the grid failed; the free function
    // accepts that.
    kq_groundgenerator_freecastgrid(grid);
}

// Pass 3: each instance a turned copy of its model, renamed after the
// generated scene's object count, with black corners, merged in.
void kq_groundgenerator_build(kq_tscn3d *scn3d, kq_txarray *instances, kq_tgroundprogress &progress)
{
    kq_tmatrix *matrix = kq_math_matrixnew();
    const int n = kq_xarray_getnbcell(instances);
    // Without a matrix no instance is built, but the scene with its ground is still delivered.
    for (int idx = 0; idx < n && matrix != nullptr; idx++) {
        progress.show("Generating instance pass 3/3...", idx, n);
        const auto *cell = static_cast<kq_tgroundinstance *>(kq_xarray_getcell(instances, idx, 0));
        // Each instance works on its own copy, as the turning and renaming below would otherwise
        // spoil the user's model.
        kq_tscn3d *copy = kq_scn3d_copy(kq_groundgenerator_getmodelscn3d(cell->model));
        if (copy == nullptr)
            continue;
        kq_math_angletomatrixyzx(matrix, cell->anglex, cell->angley, cell->anglez);
        // The count grows with every merge, so names differ between instances. After a ground of
        // one object, a model of two objects gets suffix 1 the first time and 3 the next.
        const std::string suffix = "_groundgenerator_" + std::to_string(kq_scn3d_getnbobj3d(scn3d));
        for (int o = 0; o < kq_scn3d_getnbobj3d(copy); o++) {
            kq_tobj3d *obj3d = kq_scn3d_getindexedobj3d(copy, o);
            const std::string name = std::string(kq_obj3d_getname(obj3d)) + suffix;
            kq_obj3d_setname(obj3d, name.c_str());
            float px = 0.0f, py = 0.0f, pz = 0.0f;
            kq_obj3d_getpos(obj3d, &px, &py, &pz);
            // The object's place is turned about the model's origin and then moved to the hit, so
            // a model of several objects keeps its shape.
            kq_math_matrixtransform3d(matrix, px, py, pz, &px, &py, &pz);
            kq_obj3d_setpos(obj3d, cell->x + px, cell->y + py, cell->z + pz);
            for (int p = kq_obj3d_getnbpoint(obj3d) - 1; p >= 0; p--) {
                float x = 0.0f, y = 0.0f, z = 0.0f;
                kq_obj3d_getpointsrc3d(obj3d, p, &x, &y, &z);
                // Points are given relative to their object, so they are only turned. Adding the
                // hit position here as well would move them twice.
                kq_math_matrixtransform3d(matrix, x, y, z, &x, &y, &z);
                kq_obj3d_setpointsrc3d(obj3d, p, x, y, z);
            }
            for (int f = 0; f < kq_obj3d_getnbface(obj3d); f++)
                for (int c = 0; c < kq_obj3d_getnbpointface(obj3d, f); c++) {
                    int a = 0, r = 0, g = 0, b = 0;
                    kq_obj3d_getpointfacecolor(obj3d, f, c, &a, &r, &g, &b);
                    // Alpha is written back as read; only the three colour channels become 0.
                    kq_obj3d_setpointfacecolor(obj3d, f, c, a, 0, 0, 0);
                }
        }
        kq_scn3d_mergescn3d(scn3d, copy);
        // The copy still belongs to this function after the merge and would leak if it weren't
        // freed.
        kq_scn3d_free(copy);
    }
    kq_math_matrixfree(matrix);
}

bool kq_groundgenerator_overlap(const kq_tgroundinstance &a, float ra, const kq_tgroundinstance &b, float rb)
{
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    // The distance is taken in all three axes and compared strictly: with radii of 250 each,
    // instances exactly 500 apart only touch and both stay.
    return kq_driver_sqrt(dx * dx + dy * dy + dz * dz) < ra + rb;
}

// Grid side for the overlap pass: enough cells to split the instances,
// few enough to stay small.
constexpr int kq_groundgenerator_gridside = 256;

} // namespace

// The grid's cells are scenes of one object holding copies, in scene
// order, of every face whose box, grown by the cast's reach, meets the
// cell. A face can stop a vertical cast only where the cast passes within
// its radius of the face, so the cell of the cast's place holds every face
// that the whole scene's walk could accept, in the same order: the same
// contacts are found, the same last one kept.
struct kq_tgroundcastgrid {
    int nx, nz;
    // The corner of the grid with the lowest x and z. In world mode z0 is negative, because the
    // map lies on that side of zero.
    double x0, z0;
    // nx * nz entries, row by row in z. A cell that no face meets stays null, which the cast takes
    // as a sure miss.
    kq_tscn3d **cells;
};

namespace {

constexpr double kq_groundgenerator_castcell = 4096.0;
// Well above the cast's radius of 1, and the points' rounding.
constexpr float kq_groundgenerator_castreach = 4.0f;

int kq_groundgenerator_castindex(double v, double origin, int n)
{
    // Places off the grid go to the border cells, for faces and casts alike, so both still meet
    // there. With origin 0, 9000 gives 2 and -3 gives 0. The range is tested before the conversion
    // to int, which a huge value would overflow.
    const double i = std::floor((v - origin) / kq_groundgenerator_castcell);
    return i > 0 ? (i < n ? static_cast<int>(i) : n - 1) : 0;
}

struct kq_tgroundcastface {
    float x[kq_scn3d_facestreamnbpointmax], y[kq_scn3d_facestreamnbpointmax], z[kq_scn3d_facestreamnbpointmax];
};

} // namespace

kq_tgroundcastgrid *kq_groundgenerator_newcastgrid(kq_tscn3d *scn3d, int cx, int cy, int world)
{
    if (scn3d == nullptr || cx <= 0 || cy <= 0)
        return nullptr;
    const int64_t n = static_cast<int64_t>(cx) * cy;
    const int64_t bytes = kq_mem_getcellbytes(n, sizeof(kq_tscn3d *));
    // Cleared memory matters: with null cells kq_groundgenerator_freecastgrid can take down a
    // half-built grid.
    auto *grid = static_cast<kq_tgroundcastgrid *>(kq_mem_clearalloc(sizeof(kq_tgroundcastgrid)));
    if (grid == nullptr)
        return nullptr;
    grid->cells = bytes > 0 ? static_cast<kq_tscn3d **>(kq_mem_clearalloc(static_cast<int>(bytes))) : nullptr;
    grid->nx = cx;
    grid->nz = cy;
    grid->x0 = 0.0;
    // For 4 rows z0 is -16384, so z = -1 falls into row 3 and z = -16384 into row 0.
    grid->z0 = world != 0 ? -static_cast<double>(cy) * kq_groundgenerator_castcell : 0.0;
    if (grid->cells == nullptr) {
        kq_groundgenerator_freecastgrid(grid);
        return nullptr;
    }
    // Each cell's box, for the sphere that lets a cast through to its faces.
    const int64_t boxbytes = kq_mem_getcellbytes(n * 6, sizeof(float));
    // Six floats per cell, the low x, y, z and then the high ones. They aren't cleared, so they
    // hold nothing of use until the cell's first face sets them.
    auto *box = boxbytes > 0 ? static_cast<float *>(kq_mem_alloc(static_cast<unsigned>(boxbytes))) : nullptr;
    auto *face = static_cast<kq_tgroundcastface *>(kq_mem_alloc(sizeof(kq_tgroundcastface)));
    // Turns false as soon as the grid can't be complete, and the end then drops it all. A partial
    // grid would miss contacts, whereas null makes the caller cast against the scene.
    bool whole = box != nullptr && face != nullptr;
    for (int o = 0; whole && o < kq_scn3d_getnbobj3d(scn3d); o++) {
        kq_tobj3d *obj3d = kq_scn3d_getindexedobj3d(scn3d, o);
        if (kq_obj3d_ishidden(obj3d) != 0)
            continue;
        for (int f = 0; whole && f < kq_obj3d_getnbface(obj3d); f++) {
            const int corners = kq_obj3d_getnbpointface(obj3d, f);
            if (corners < kq_scn3d_facestreamnbpointmin)
                continue;
            // Such a face doesn't fit the corner buffer. Skipping it would change what the casts
            // hit, so the whole grid is given up instead.
            if (corners > kq_scn3d_facestreamnbpointmax) {
                whole = false;
                break;
            }
            float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
            for (int c = 0; c < corners; c++) {
                kq_obj3d_getpointface(obj3d, f, c, &face->x[c], &face->y[c], &face->z[c]);
                const float p[3] = {face->x[c], face->y[c], face->z[c]};
                for (int a = 0; a < 3; a++) {
                    // The first corner is taken as it is; otherwise the zeros above would stretch
                    // each box to the origin.
                    low[a] = c == 0 || p[a] < low[a] ? p[a] : low[a];
                    high[a] = c == 0 || p[a] > high[a] ? p[a] : high[a];
                }
            }
            const float r = kq_groundgenerator_castreach;
            // The box is widened by 4 units before the cells are chosen. A face from x 4098 to
            // 5000 starts at 4094 and so is also put in cell 0, where a cast close to the border
            // can still touch it.
            const int ix0 = kq_groundgenerator_castindex(low[0] - r, grid->x0, cx);
            const int ix1 = kq_groundgenerator_castindex(high[0] + r, grid->x0, cx);
            const int iz0 = kq_groundgenerator_castindex(low[2] - r, grid->z0, cy);
            const int iz1 = kq_groundgenerator_castindex(high[2] + r, grid->z0, cy);
            for (int iz = iz0; iz <= iz1; iz++)
                for (int ix = ix0; ix <= ix1; ix++) {
                    const int64_t k = static_cast<int64_t>(iz) * cx + ix;
                    kq_tscn3d *&cell = grid->cells[k];
                    float *b = box + 6 * k;
                    // The first face makes the cell's scene with a single object at the origin and
                    // starts its box, so the widening below has real values to compare with.
                    if (cell == nullptr) {
                        cell = kq_scn3d_new();
                        kq_scn3d_insertobj3d(cell, "cast", 0, 0, 0);
                        for (int a = 0; a < 3; a++) {
                            b[a] = low[a];
                            b[3 + a] = high[a];
                        }
                    }
                    for (int a = 0; a < 3; a++) {
                        b[a] = low[a] < b[a] ? low[a] : b[a];
                        b[3 + a] = high[a] > b[3 + a] ? high[a] : b[3 + a];
                    }
                    // A face that spans several cells is copied into each of them. The faces of a
                    // cell keep the scene's order, on which the choice of the last contact
                    // depends.
                    kq_tstream *stream = kq_scn3d_startinsertobj3dsimpleface(cell, corners);
                    for (int c = 0; c < corners; c++)
                        kq_scn3d_insertobj3dsimplepoint(cell, stream, face->x[c], face->y[c], face->z[c], 255, 255,
                                                        255, 255, 0, 0);
                    kq_scn3d_insertobj3dsimpleface(cell, stream, 0, kq_obj3d_effectchanneldefault,
                                                   kq_obj3d_smoothinggroupdefault, 0, 255, 255, 255, 255,
                                                   kq_groundgenerator_mapshader, 0);
                    kq_tobj3d *copy = kq_scn3d_getindexedobj3d(cell, 0);
                    // The same faces are selected and sided as in the scene.
                    kq_obj3d_setfaceflag(copy, kq_obj3d_getnbface(copy) - 1, kq_obj3d_getfaceflag(obj3d, f));
                }
        }
    }
    // Two points that no face uses widen each cell's sphere past rounding.
    for (int64_t k = 0; whole && k < n; k++)
        if (grid->cells[k] != nullptr) {
            kq_tobj3d *copy = kq_scn3d_getindexedobj3d(grid->cells[k], 0);
            const float *b = box + 6 * k, r = kq_groundgenerator_castreach;
            // The box corners, pushed out by the reach, are added as loose points before the
            // sphere is made, as the sphere is what first lets a cast through to the cell's faces.
            kq_obj3d_insertpoint(copy, b[0] - r, b[1] - r, b[2] - r);
            kq_obj3d_insertpoint(copy, b[3] + r, b[4] + r, b[5] + r);
            kq_obj3d_makesphere(copy);
            kq_obj3d_makepointer(copy, grid->cells[k]);
        }
    // Both work buffers are needed only while building, so they are released before the result is
    // judged, on success and failure alike.
    kq_mem_dealloc(box);
    kq_mem_dealloc(face);
    if (!whole) {
        kq_groundgenerator_freecastgrid(grid);
        return nullptr;
    }
    return grid;
}

int kq_groundgenerator_castgrid(kq_tgroundcastgrid *grid, float x, float z, float *hitx, float *hity, float *hitz,
                                float *normalx, float *normaly, float *normalz)
{
    // Uses the same index function as the build, which is what makes the one cell looked up here
    // hold all the faces the cast can touch. The grid must not be null.
    const int ix = kq_groundgenerator_castindex(x, grid->x0, grid->nx);
    const int iz = kq_groundgenerator_castindex(z, grid->z0, grid->nz);
    kq_tscn3d *cell = grid->cells[static_cast<int64_t>(iz) * grid->nx + ix];
    *hitx = x;
    *hity = -kq_groundgenerator_castbelow;
    *hitz = z;
    // An empty cell is a miss: the hit point stays at the cast's end and the normal is left as the
    // caller had it.
    if (cell == nullptr)
        return 0;
    int32_t object = -1, face = -1;
    return kq_scn3d_testcol3dcylindersrc(cell, 0, x, kq_groundgenerator_castbelow, z, 1.0f, hitx, hity, hitz,
                                         &object, &face, normalx, normaly, normalz);
}

void kq_groundgenerator_freecastgrid(kq_tgroundcastgrid *grid)
{
    if (grid == nullptr)
        return;
    // The cells array may be missing when its allocation failed. Cells that never received a face
    // are null and are skipped.
    for (int64_t k = 0; grid->cells != nullptr && k < static_cast<int64_t>(grid->nx) * grid->nz; k++)
        if (grid->cells[k] != nullptr)
            kq_scn3d_free(grid->cells[k]);
    kq_mem_dealloc(grid->cells);
    kq_mem_dealloc(grid);
}

float kq_groundgenerator_drawposition(int cells)
{
    // The draw covers cells * 2^24 steps and is scaled by 1/4096, so 4 cells give 0 up to 4 * 4096
    // = 16384 units. The shift leaves the range of an int from 128 cells on, which is why wide
    // maps take another way.
    if (cells < kq_groundgenerator_widedraw)
        return static_cast<float>(kq_sys_getsegmentrandom(0, cells << 24)) * (1.0f / 4096.0f);
    // Draws a fraction in 2^24 steps and stretches it in double. For 256 cells a draw of 8388608
    // is one half and lands at 524288, the middle of 1048576 units.
    const int r = kq_sys_getsegmentrandom(0, 1 << 24);
    return static_cast<float>(static_cast<double>(cells) * 4096.0 * r / 16777216.0);
}

void kq_groundgenerator_removeoverlapinorder(kq_txarray *instances)
{
    int i = 0;
    // The count is read again each time round, as a removal shortens the list.
    while (i < kq_xarray_getnbcell(instances)) {
        const int n = kq_xarray_getnbcell(instances);
        const auto *a = static_cast<kq_tgroundinstance *>(kq_xarray_getcell(instances, i, 0));
        const float ra = kq_groundgenerator_getmodelradius(a->model);
        bool found = false;
        // Compares with later instances only, so the last of a group survives. If A overlaps B and
        // B overlaps C, then A goes, B goes and C stays, even when A and C are far apart.
        for (int j = i + 1; j < n && !found; j++) {
            const auto *b = static_cast<kq_tgroundinstance *>(kq_xarray_getcell(instances, j, 0));
            found = kq_groundgenerator_overlap(*a, ra, *b, kq_groundgenerator_getmodelradius(b->model));
        }
        // After a removal the next instance has moved into place i, so i stands still; stepping on
        // would skip it.
        if (found)
            kq_xarray_deletecell(instances, i);
        else
            i++;
    }
}

// A cell's fate depends only on the cells after it, all still there when
// it is looked at; so a grid of 2 x the largest radius finds the same
// later neighbours without comparing every pair.
void kq_groundgenerator_removeoverlap(kq_txarray *instances)
{
    const int n = kq_xarray_getnbcell(instances);
    if (n < 2)
        return;
    // The cells are used as one plain array from here on. Nothing is inserted or deleted before
    // the final cut, so the pointer stays good.
    auto *cell = static_cast<kq_tgroundinstance *>(kq_xarray_getcell(instances, 0, 0));
    float rmax = 0.0f;
    float minx = cell[0].x, maxx = cell[0].x, minz = cell[0].z, maxz = cell[0].z;
    bool finite = true;
    for (int i = 0; i < n; i++) {
        const float r = kq_groundgenerator_getmodelradius(cell[i].model);
        rmax = r > rmax ? r : rmax;
        finite = finite && std::isfinite(cell[i].x) && std::isfinite(cell[i].z);
        minx = cell[i].x < minx ? cell[i].x : minx;
        maxx = cell[i].x > maxx ? cell[i].x : maxx;
        minz = cell[i].z < minz ? cell[i].z : minz;
        maxz = cell[i].z > maxz ? cell[i].z : maxz;
    }
    // Nothing is closer than a sum of radii at or below 0.
    if (!(rmax > 0.0f))
        return;
    // Places or radii that aren't finite would give no usable cell number, so such lists take the
    // pairwise way.
    if (!finite || !std::isfinite(rmax) || !std::isfinite(maxx - minx) || !std::isfinite(maxz - minz)) {
        kq_groundgenerator_removeoverlapinorder(instances);
        return;
    }
    // A margin well above rounding keeps every overlapping pair in
    // neighbouring cells.
    const int g = kq_groundgenerator_gridside;
    const double extent = std::max(static_cast<double>(maxx) - minx, static_cast<double>(maxz) - minz);
    // Overlapping instances are less than 2 * rmax apart, so cells of 2.02 * rmax put them at most
    // one cell from each other. The second term keeps the numbers within 0 to 255. With rmax 250
    // and an extent of 16384 the sizes are 505 and about 64, so 505 is used and indexes run to 32.
    const double size = std::max(2.02 * rmax, extent / (g - 1));
    const int64_t grid = static_cast<int64_t>(g) * g;
    // One block serves all five tables: key, order and radius with n entries each, start with grid
    // + 1, and a byte per instance. For 100 instances that is (300 + 65537) * 4 + 100 = 263448
    // bytes.
    const int64_t bytes = kq_mem_getcellbytes(static_cast<int64_t>(n) * 3 + grid + 1, sizeof(int32_t)) + n;
    auto *memory = static_cast<int32_t *>(kq_mem_alloc(static_cast<unsigned>(bytes)));
    if (memory == nullptr) {
        kq_groundgenerator_removeoverlapinorder(instances);
        return;
    }
    int32_t *key = memory, *order = memory + n, *start = memory + 2 * n, *radius = start + grid + 1;
    // The bytes come last, so the four-byte tables before them stay aligned.
    auto *gone = reinterpret_cast<uint8_t *>(radius + n);
    auto *radii = reinterpret_cast<float *>(radius);
    for (int64_t c = 0; c <= grid; c++)
        start[c] = 0;
    for (int i = 0; i < n; i++) {
        const int gx = static_cast<int>((cell[i].x - static_cast<double>(minx)) / size);
        const int gz = static_cast<int>((cell[i].z - static_cast<double>(minz)) / size);
        // Rounding can push the farthest instance just past the last column or row, so both
        // numbers are held at 255.
        key[i] = std::min(gz, g - 1) * g + std::min(gx, g - 1);
        radii[i] = kq_groundgenerator_getmodelradius(cell[i].model);
        // Counted one place further on, so that the running sum below turns start[c] into the
        // first position of bucket c.
        start[key[i] + 1]++;
    }
    for (int64_t c = 0; c < grid; c++)
        start[c + 1] += start[c];
    // Buckets in index order.
    for (int i = 0; i < n; i++) {
        // start[c] serves as a write cursor and ends at the next bucket's beginning. For keys 2,
        // 0, 2 start goes from 0, 1, 1, 3 to 1, 1, 3, 3, and the order is 1, 0, 2.
        order[start[key[i]]++] = i;
    }
    // Shifts the cursors back by one bucket to restore the beginnings, running downwards so that
    // each value is read before it is overwritten. In the example 1, 1, 3, 3 becomes 0, 1, 1, 3
    // again.
    for (int64_t c = grid; c > 0; c--)
        start[c] = start[c - 1];
    start[0] = 0;
    int kept = 0;
    for (int i = 0; i < n; i++) {
        const int gx = key[i] % g, gz = key[i] / g;
        bool found = false;
        // Looks at the cell and its direct neighbours, cut off at the grid's edge. The cell size
        // guarantees that no overlapping instance lies farther away.
        for (int z = std::max(gz - 1, 0); z <= std::min(gz + 1, g - 1) && !found; z++)
            for (int x = std::max(gx - 1, 0); x <= std::min(gx + 1, g - 1) && !found; x++) {
                const int c = z * g + x;
                for (int s = start[c]; s < start[c + 1] && !found; s++) {
                    const int j = order[s];
                    // j > i keeps the rule of kq_groundgenerator_removeoverlapinorder: only a
                    // later instance can push this one out.
                    found = j > i && kq_groundgenerator_overlap(cell[i], radii[i], cell[j], radii[j]);
                }
            }
        // Removal is only marked for now. Moving cells during the search would break the indexes
        // stored in order and key.
        gone[i] = found ? 1 : 0;
        kept += found ? 0 : 1;
    }
    int w = 0;
    // Closes the gaps in the old order. w never passes i, so no cell is overwritten before it was
    // read.
    for (int i = 0; i < n; i++)
        if (gone[i] == 0)
            cell[w++] = cell[i];
    kq_mem_dealloc(memory);
    // The survivors now fill the first kept cells, and the rest of the list is cut off in one go.
    kq_xarray_deleteblock(instances, kept, n - kept);
}

kq_tscn3d *kq_groundgenerator_generatescn3d()
{
    const kq_tgroundgenerator &g = ptr_tgroundgenerator;
    kq_tbitmap *height = g.height;
    // Nothing to shape the ground with: the state stays the user's.
    if (height == nullptr)
        return nullptr;
    kq_winbox_printconsol("Ground generator starting...");
    kq_tgroundprogress progress;
    progress.window = kq_winbox_installprogress(-1, -1);
    kq_tscn3d *scn3d = kq_scn3d_new();
    kq_scn3d_setname(scn3d, "Groundgenerator");
    // Cells of 16 x 16 height pixels: a height of 64 x 32 gives 4 x 2 cells.
    const int cx = kq_bitmap_getsizex(height) / kq_groundgenerator_cellpixels;
    const int cy = kq_bitmap_getsizey(height) / kq_groundgenerator_cellpixels;
    const bool world = (g.flags & kq_groundgenerator_flagworld) != 0;
    kq_winbox_printconsol("Generating textures...");
    kq_tgroundterrain terrain = {scn3d, height, g.heightceiling, -1, -1};
    if (world) {
        // This order fixes the material numbers the world quads use: the ground for the floor, the
        // ground ceiling for the walls and the height ceiling for the ceiling.
        for (kq_tbitmap *bitmap : {g.ground, g.groundceiling, g.heightceiling})
            if (bitmap != nullptr)
                kq_groundgenerator_insertcopy(scn3d, bitmap);
    } else {
        if (g.ground != nullptr) {
            terrain.groundmaterial = 0;
            kq_groundgenerator_tiles(scn3d, g.ground, cx, cy, 0, "Generating ground textures...", progress);
        }
        if (g.groundceiling != nullptr) {
            // The ceiling tiles follow the ground tiles in the material list, or start at 0 when
            // there are none. With 4 x 2 cells and both textures, the ground uses 0 to 7 and the
            // ceiling 8 to 15.
            terrain.ceilingmaterial = g.ground != nullptr ? cx * cy : 0;
            kq_groundgenerator_tiles(scn3d, g.groundceiling, cx, cy, cx * cy, "Generating ceiling textures...",
                                     progress);
        }
    }
    kq_winbox_printconsol("Generating ground...");
    // The object must exist before any geometry is made, because the faces are added to the
    // scene's last object.
    kq_scn3d_insertobj3d(scn3d, "Groundgenerator", 0, 0, 0);
    kq_tobj3d *ground = kq_scn3d_getindexedobj3d(scn3d, kq_scn3d_getnbobj3d(scn3d) - 1);
    kq_obj3d_setsmoothlight(ground);
    kq_obj3d_setcollisionid(ground, 1);
    if (world)
        kq_groundgenerator_world(scn3d, height, cx, cy, progress);
    else
        kq_groundgenerator_terrain(terrain, cx, cy, progress);
    for (int o = 0; o < kq_scn3d_getnbobj3d(scn3d); o++) {
        kq_tobj3d *obj3d = kq_scn3d_getindexedobj3d(scn3d, o);
        for (int f = 0; f < kq_obj3d_getnbface(obj3d); f++)
            kq_obj3d_setfaceflag(obj3d, f, 0);
        // The casts below pass an object only within its sphere, which the
        // face inserts leave unmade.
        kq_obj3d_makesphere(obj3d);
    }
    kq_winbox_printconsol("Generating instances...");
    kq_txarray *instances = kq_xarray_newarray(sizeof(kq_tgroundinstance));
    if (instances != nullptr) {
        // The three passes must keep this order. All casts are done before the first copy is
        // merged, so instances land on the ground and not on each other, and those that overlap
        // are gone before copies are made of them.
        kq_groundgenerator_place(scn3d, instances, cx, cy, world, progress);
        progress.show("Generating instance pass 2/3...", 0, 1);
        kq_groundgenerator_removeoverlap(instances);
        kq_groundgenerator_build(scn3d, instances, progress);
        kq_xarray_free(instances);
    }
    kq_scn3d_snap(scn3d);
    kq_scn3d_weld(scn3d);
    // Materials are cleaned up only now, since until here the faces are made with fixed material
    // numbers.
    kq_scn3d_purgematerial3d(scn3d);
    kq_scn3d_check(scn3d);
    kq_winbox_uninstallprogress(progress.window);
    return scn3d;
}

void kq_groundgenerator_savechunck(int handle)
{
    const kq_tgroundgenerator &g = ptr_tgroundgenerator;
    kq_filechunck_openwrite(handle, "GRND");
    // Written first among the children; the loader compares it with its own version before it
    // reads anything else.
    kq_filechunck_writechildint(handle, "VERS", kq_tolvenar_getversion());
    kq_filechunck_writechildint(handle, "FLAG", g.flags);
    kq_groundgenerator_savebitmap("BHGH", g.height, handle);
    kq_groundgenerator_savebitmap("BGRD", g.ground, handle);
    kq_groundgenerator_savebitmap("BHCL", g.heightceiling, handle);
    kq_groundgenerator_savebitmap("BGCL", g.groundceiling, handle);
    kq_filechunck_openwrite(handle, "MDEL");
    int n = kq_groundgenerator_getnbmodel();
    // The count stands before the models, and a PARA chunk and the model's scene follow for each
    // one, which is the sequence kq_groundgenerator_loadmodels steps through.
    kq_filechunck_writeint32(handle, n);
    for (int i = 0; i < n; i++) {
        const kq_tgroundmodel *model = kq_groundgenerator_getmodel(i);
        kq_filechunck_openwrite(handle, "PARA");
        kq_filechunck_writeint32(handle, model->instances);
        kq_filechunck_writeint32(handle, model->flags);
        kq_filechunck_writefloat32(handle, model->radius);
        kq_filechunck_close(handle);
        kq_scn3d_savechunck(model->scn3d, handle);
    }
    // Closes MDEL and then GRND, the inner chunk first.
    kq_filechunck_close(handle);
    kq_filechunck_close(handle);
}

void kq_groundgenerator_loadchunck(int handle, int size, int offset)
{
    // Tested before anything is freed, so a file without the chunk leaves the current terrain as
    // it was.
    if (kq_filechunck_openread(handle, size, "GRND", offset) < 0) {
        kq_groundgenerator_report("kq_groundgenerator_loadchunck() error: [GRND] not found!");
        return;
    }
    kq_groundgenerator_free();
    kq_tgroundgenerator &g = ptr_tgroundgenerator;
    // A chunk without a VERS counts as version 0 and is read like an old one.
    int version = 0;
    kq_filechunck_readchildint(handle, size, "VERS", &version);
    // The old state has already been freed here, so a file from a newer version leaves the
    // generator without bitmaps and models. GRND is still open and has to be closed before the
    // return.
    if (version > kq_tolvenar_getversion()) {
        kq_filechunck_close(handle);
        kq_groundgenerator_report("kq_groundgenerator_loadchunck() warning: newer version found.");
        return;
    }
    int flags = 0;
    if (kq_filechunck_openread(handle, size, "FLAG", 0) >= 0) {
        if (kq_filechunck_getpayloadsize(handle) >= 4 && kq_filechunck_readint32(handle, &flags) == 4)
            g.flags = flags;
        kq_filechunck_close(handle);
    }
    // The bitmaps go straight into the slots, not through the setters, so nothing is rescaled on
    // loading. A tag that isn't found leaves its slot null.
    g.height = kq_groundgenerator_loadbitmap("BHGH", handle, size);
    g.ground = kq_groundgenerator_loadbitmap("BGRD", handle, size);
    g.heightceiling = kq_groundgenerator_loadbitmap("BHCL", handle, size);
    g.groundceiling = kq_groundgenerator_loadbitmap("BGCL", handle, size);
    if (kq_filechunck_openread(handle, size, "MDEL", 0) >= 0) {
        kq_groundgenerator_loadmodels(handle, size);
        kq_filechunck_close(handle);
    }
    kq_filechunck_close(handle);
}

int kq_groundgenerator_save(const char *name)
{
    char temporary[kq_file_namesize];
    int handle = -1;
    kq_file_opensave(name, &handle, temporary);
    // Nothing has been written at this point, so -1 is returned without a close.
    if (handle < 0)
        return -1;
    kq_groundgenerator_savechunck(handle);
    return kq_file_closesave(handle, name, temporary);
}

void kq_groundgenerator_load(const char *name)
{
    int size = kq_file_getsize(name);
    // A size of 0 or less ends the load before the state is touched, so the current terrain stays.
    if (size <= 0)
        return;
    int handle = -1;
    kq_file_open(name, &handle, 1);
    if (handle < 0)
        return;
    kq_groundgenerator_loadchunck(handle, size, 0);
    kq_file_close(handle);
}
