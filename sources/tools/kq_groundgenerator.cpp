// The terrain generator's state, its bitmap setters, the model list and
// the GRND chunk.
#include "kq_groundgenerator.h"

#include <cstring>
#include <initializer_list>

#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_scn3d.h"
#include "kq_sys.h"
#include "kq_version.h"
#include "kq_xarray.h"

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
    if (kq_bitmap_getsizex(bitmap) != sizex || kq_bitmap_getsizey(bitmap) != sizey)
        kq_bitmap_changesize(bitmap, sizex, sizey);
}

// The ground and ground-ceiling rule: refused without a height bitmap,
// 32 times its size unless "World".
kq_tbitmap *kq_groundgenerator_settexture(kq_tbitmap **slot, kq_tbitmap *bitmap)
{
    if (bitmap == nullptr) {
        *slot = nullptr;
        return &kq_groundgenerator_cleared;
    }
    kq_tbitmap *height = ptr_tgroundgenerator.height;
    if (height == nullptr)
        return nullptr;
    if ((ptr_tgroundgenerator.flags & kq_groundgenerator_flagworld) == 0)
        kq_groundgenerator_fit(bitmap, kq_bitmap_getsizex(height) * kq_groundgenerator_groundscale,
                               kq_bitmap_getsizey(height) * kq_groundgenerator_groundscale);
    *slot = bitmap;
    return bitmap;
}

void kq_groundgenerator_savebitmap(const char *tag, kq_tbitmap *bitmap, int handle)
{
    kq_filechunck_openwrite(handle, tag);
    if (bitmap != nullptr)
        kq_bitmap_crunch(bitmap, kq_sys_getpack());
    kq_bitmap_savechunck(bitmap, handle);
    kq_filechunck_close(handle);
}

kq_tbitmap *kq_groundgenerator_loadbitmap(const char *tag, int handle, int size)
{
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
    if (kq_filechunck_getpayloadsize(handle) < 4 || kq_filechunck_readint32(handle, &n) != 4)
        return;
    int room = (kq_filechunck_getpayloadsize(handle) - 4) / kq_filechunck_headersize;
    if (n > room)
        n = room;
    if (n <= 0)
        return;
    kq_txarray *models = kq_xarray_newarray(sizeof(kq_tgroundmodel));
    if (models == nullptr)
        return;
    ptr_tgroundgenerator.models = models;
    int offset = 4;
    for (int i = 0; i < n; i++) {
        auto *model = static_cast<kq_tgroundmodel *>(kq_xarray_insertcellend(models));
        if (model == nullptr)
            return;
        if (kq_filechunck_openread(handle, size, "PARA", offset) >= 0) {
            int instances = 0, flags = 0;
            float radius = 0.0f;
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
    ptr_tgroundgenerator.flags = kq_groundgenerator_flagworld;
}

void kq_groundgenerator_uninstall()
{
    ptr_tgroundgenerator = {};
}

void kq_groundgenerator_free()
{
    kq_tgroundgenerator &g = ptr_tgroundgenerator;
    for (kq_tbitmap **slot : {&g.height, &g.ground, &g.heightceiling, &g.groundceiling}) {
        if (*slot != nullptr)
            kq_bitmap_free(*slot);
        *slot = nullptr;
    }
    if (g.models != nullptr) {
        int n = kq_xarray_getnbcell(g.models);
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
    kq_groundgenerator_fit(bitmap, kq_groundgenerator_roundside(kq_bitmap_getsizex(bitmap)),
                           kq_groundgenerator_roundside(kq_bitmap_getsizey(bitmap)));
    ptr_tgroundgenerator.height = bitmap;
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
    if (index < 0 || index >= kq_groundgenerator_getnbmodel())
        return nullptr;
    return static_cast<kq_tgroundmodel *>(kq_xarray_getcell(ptr_tgroundgenerator.models, index, 0));
}

int kq_groundgenerator_deletemodel(int index)
{
    kq_tgroundmodel *model = kq_groundgenerator_getmodel(index);
    if (model == nullptr)
        return 0;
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
    if (model->scn3d == nullptr) {
        model->radius = 0.0f;
        return;
    }
    float minx, maxx, miny, maxy, minz, maxz;
    kq_scn3d_calculatebox(model->scn3d, &minx, &maxx, &miny, &maxy, &minz, &maxz);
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
    model->flags = flags;
    kq_groundgenerator_calculatemodelradius(model);
}

float kq_groundgenerator_getmodelradius(int index)
{
    kq_tgroundmodel *model = kq_groundgenerator_getmodel(index);
    return model == nullptr ? 0.0f : model->radius;
}

void kq_groundgenerator_savechunck(int handle)
{
    const kq_tgroundgenerator &g = ptr_tgroundgenerator;
    kq_filechunck_openwrite(handle, "GRND");
    kq_filechunck_writechildint(handle, "VERS", kq_tolvenar_getversion());
    kq_filechunck_writechildint(handle, "FLAG", g.flags);
    kq_groundgenerator_savebitmap("BHGH", g.height, handle);
    kq_groundgenerator_savebitmap("BGRD", g.ground, handle);
    kq_groundgenerator_savebitmap("BHCL", g.heightceiling, handle);
    kq_groundgenerator_savebitmap("BGCL", g.groundceiling, handle);
    kq_filechunck_openwrite(handle, "MDEL");
    int n = kq_groundgenerator_getnbmodel();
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
    kq_filechunck_close(handle);
    kq_filechunck_close(handle);
}

void kq_groundgenerator_loadchunck(int handle, int size, int offset)
{
    if (kq_filechunck_openread(handle, size, "GRND", offset) < 0) {
        kq_groundgenerator_report("kq_groundgenerator_loadchunck() error: [GRND] not found!");
        return;
    }
    kq_groundgenerator_free();
    kq_tgroundgenerator &g = ptr_tgroundgenerator;
    int version = 0;
    kq_filechunck_readchildint(handle, size, "VERS", &version);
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
    if (handle < 0)
        return -1;
    kq_groundgenerator_savechunck(handle);
    return kq_file_closesave(handle, name, temporary);
}

void kq_groundgenerator_load(const char *name)
{
    int size = kq_file_getsize(name);
    if (size <= 0)
        return;
    int handle = -1;
    kq_file_open(name, &handle, 1);
    if (handle < 0)
        return;
    kq_groundgenerator_loadchunck(handle, size, 0);
    kq_file_close(handle);
}
