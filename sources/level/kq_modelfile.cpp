// Models: the MDEL chunk, written from a model and read into a level.
#include "kq_model.h"

#include <cstdint>

#include "kq_array.h"
#include "kq_base.h"
#include "kq_consolprint.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_model_local.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_version.h"
#include "kq_winbox.h"

using kq_modellocal::freegroups;
using kq_modellocal::source;

namespace {

constexpr char msg_notfound[] = "kq_model_loadchunk() error: [MDEL] not found!";
constexpr char msg_newer[] = "kq_model_loadchunck() warning: newer version found.";
constexpr char msg_noname[] = "kq_base_loadchunk() error: [NAME] not found in [MDEL]!";
constexpr char msg_nogroup[] = "kq_base_loadchunk() error: [GANI] not found in [MDEL]!";
constexpr char msg_damagedgroup[] = "kq_model_loadchunck() warning: damaged [GANI].";

// Writers up to this version stored no mass in CYLD.
constexpr int version_nomass = 6231;
constexpr int intsize = 4;
// The smallest stored name: the 512-byte field, the older packed form's two
// words, the current form's word and int.
constexpr int minname(int version)
{
    return version < kq_filechunck_versionpackedstring    ? kq_filechunck_stringsize
           : version < kq_filechunck_versionpackedstring6 ? 4
                                                          : 6;
}

template <typename T> void **cells(T **p)
{
    return reinterpret_cast<void **>(p);
}

void report(const char *text)
{
    kq_winbox_printcolorconsol(text, kq_winbox_warningcolor);
}

// Bytes left in the innermost open chunk.
int64_t left(int file)
{
    return static_cast<int64_t>(kq_filechunck_getcurrentend(file)) - kq_file_getpos(file);
}

// The name of the version's form at the current position, read only when
// the whole form lies inside the open chunk; false (nothing read) when not.
bool readname(int file, int version, char *name)
{
    const int start = kq_file_getpos(file);
    const int64_t room = left(file);
    // In 64 bits: a stored packed size near the int range must not wrap.
    int64_t need = kq_filechunck_stringsize;
    int length = 0, packed = -1;
    if (version >= kq_filechunck_versionpackedstring6) {
        need = room >= 6 && kq_filechunck_readuint16(file, &length) && kq_filechunck_readint32(file, &packed) &&
                       packed >= 0
                   ? int64_t(6) + packed
                   : room + 1;
    } else if (version >= kq_filechunck_versionpackedstring) {
        need = room >= 4 && kq_filechunck_readuint16(file, &length) && kq_filechunck_readuint16(file, &packed)
                   ? int64_t(4) + packed
                   : room + 1;
    }
    kq_filechunck_seek(file, start, 0);
    if (need > room)
        return false;
    kq_filechunck_readstringversion(file, version, name);
    name[kq_model_namesize - 1] = 0;
    kq_filechunck_seek(file, static_cast<int>(start + need), 0);
    return true;
}

// One int32 child; the value stays as it was when the child is absent or
// too short to hold it.
void readchild(int file, int end, const char *tag, int32_t *value)
{
    if (kq_filechunck_openread(file, end, tag, 0) < 0)
        return;
    if (kq_filechunck_getpayloadsize(file) >= intsize)
        kq_filechunck_readint32(file, value);
    kq_filechunck_close(file);
}

void readcylinder(kq_tmodel *model, int file, int end, int version)
{
    if (kq_filechunck_openread(file, end, "CYLD", 0) < 0)
        return;
    const int payload = kq_filechunck_getpayloadsize(file);
    if (payload >= intsize)
        kq_filechunck_readfloat32(file, &model->colcylinderradius);
    if (payload >= 2 * intsize)
        kq_filechunck_readfloat32(file, &model->colcylindersize);
    int32_t mass = 0;
    if (payload >= 3 * intsize && version > version_nomass && kq_filechunck_readint32(file, &mass))
        kq_model_setmass(model, mass);
    kq_filechunck_close(file);
}

// One group at the current position of the open GANI.
bool readgroup(kq_tmodelgroupanim *group, int file, int version)
{
    int32_t n = 0;
    if (!readname(file, version, group->name) || left(file) < intsize || !kq_filechunck_readint32(file, &n))
        return false;
    if (n < 0 || int64_t(n) * intsize > left(file))
        return false;
    if (n == 0)
        return true;
    kq_array_createdebug(&group->nbanim, cells(&group->anim), intsize, n, source, __LINE__);
    if (group->anim == nullptr)
        return false;
    for (int i = 0; i < n; i++)
        kq_filechunck_readint32(file, &group->anim[i]);
    return true;
}

// The groups of the open GANI; false when a count is negative or more than
// the payload can hold, or a name does not fit.
bool readgroups(kq_tmodel *model, int file, int version)
{
    int32_t count = 0;
    if (left(file) < intsize || !kq_filechunck_readint32(file, &count))
        return false;
    if (count < 0 || int64_t(count) * (minname(version) + intsize) > left(file))
        return false;
    for (int i = 0; i < count; i++) {
        auto *group = static_cast<kq_tmodelgroupanim *>(kq_array_insertcellenddebug(
            &model->nbgroupanim, cells(&model->groupanim), sizeof(kq_tmodelgroupanim), source, __LINE__));
        if (group == nullptr || !readgroup(group, file, version))
            return false;
    }
    return true;
}

void writegroups(kq_tmodel *model, int file)
{
    kq_filechunck_openwrite(file, "GANI");
    const int count = model->groupanim != nullptr ? model->nbgroupanim : 0;
    kq_filechunck_writeint32(file, count);
    for (int i = 0; i < count; i++) {
        const kq_tmodelgroupanim &g = model->groupanim[i];
        const int n = g.anim != nullptr ? g.nbanim : 0;
        kq_filechunck_writepackedstring(file, g.name);
        kq_filechunck_writeint32(file, n);
        for (int k = 0; k < n; k++)
            kq_filechunck_writeint32(file, g.anim[k]);
    }
    kq_filechunck_close(file);
}

// Closes MDEL and opens the console window on the line printed.
kq_tmodel *refuse(int file, const char *text)
{
    report(text);
    kq_winbox_consol(-1, -1);
    kq_filechunck_close(file);
    return nullptr;
}

// A new zeroed model in a new last cell of the level's list; null with the
// list as it was.
kq_tmodel *appendmodel(kq_tbase *level)
{
    auto **cell = static_cast<kq_tmodel **>(
        kq_array_insertcellenddebug(&level->nbmodel, cells(&level->model), sizeof(kq_tmodel *), source, __LINE__));
    if (cell == nullptr)
        return nullptr;
    *cell = kq_model_new();
    kq_tmodel *model = *cell;
    if (model == nullptr)
        kq_array_deletecellenddebug(&level->nbmodel, cells(&level->model), sizeof(kq_tmodel *), source, __LINE__);
    return model;
}

} // namespace

int kq_model_savechunck(kq_tmodel *model, int file)
{
    if (model == nullptr)
        return 0;
    kq_filechunck_openwrite(file, "MDEL");
    kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
    kq_filechunck_openwrite(file, "NAME");
    kq_filechunck_writepackedstring(file, model->name);
    kq_filechunck_close(file);
    kq_filechunck_writechildint(file, "FLAG", static_cast<int>(model->flags));
    kq_filechunck_writechildint(file, "DYNL", model->dynamiclighttype);
    kq_filechunck_openwrite(file, "CYLD");
    kq_filechunck_writefloat32(file, model->colcylinderradius);
    kq_filechunck_writefloat32(file, model->colcylindersize);
    kq_filechunck_writeint32(file, model->mass);
    kq_filechunck_close(file);
    kq_skin_savechunck(model->skin, file);
    writegroups(model, file);
    kq_field_savechunck(model->field, file);
    return kq_filechunck_close(file);
}

kq_tmodel *kq_model_loadchunck(kq_tbase *level, int file, int end, int offset)
{
    if (level == nullptr)
        return nullptr;
    if (kq_base_isinstalled(level) != 0)
        kq_sys_interrupt(kq_base_installedmessage, source, __LINE__);
    if (kq_filechunck_openread(file, end, "MDEL", offset) < 0) {
        report(msg_notfound);
        return nullptr;
    }
    int32_t version = 0;
    readchild(file, end, "VERS", &version);
    if (version > kq_tolvenar_getversion()) {
        kq_filechunck_close(file);
        report(msg_newer);
        return nullptr;
    }
    if (kq_filechunck_openread(file, end, "NAME", 0) < 0)
        return refuse(file, msg_noname);
    char name[kq_model_namesize] = {};
    readname(file, version, name);
    kq_filechunck_close(file);
    kq_tmodel *model = appendmodel(level);
    if (model == nullptr) {
        kq_filechunck_close(file);
        return nullptr;
    }
    kq_str_copy(model->name, name);
    int32_t flags = 0;
    readchild(file, end, "FLAG", &flags);
    model->flags = static_cast<uint32_t>(flags);
    readchild(file, end, "DYNL", &model->dynamiclighttype);
    readcylinder(model, file, end, version);
    // A skin that fails to load reports itself and leaves none.
    model->skin = kq_skin_loadchunck(level->world, file, end, 0);
    if (kq_filechunck_openread(file, end, "GANI", 0) < 0) {
        refuse(file, msg_nogroup);
        kq_model_free(model, level->world);
        kq_array_deletecellenddebug(&level->nbmodel, cells(&level->model), sizeof(kq_tmodel *), source, __LINE__);
        return nullptr;
    }
    if (!readgroups(model, file, version)) {
        freegroups(model);
        report(msg_damagedgroup);
    }
    kq_filechunck_close(file);
    if (kq_filechunck_openread(file, end, "FIEL", 0) >= 0) {
        const bool empty = kq_filechunck_getpayloadsize(file) <= 0;
        kq_filechunck_close(file);
        if (!empty)
            model->field = kq_field_loadchunck(file, end, 0);
    }
    kq_filechunck_close(file);
    return model;
}

int kq_model_save(kq_tmodel *model, const char *filename)
{
    return kq_filechunck_savefile(filename, model, kq_model_savechunck);
}

kq_tmodel *kq_model_load(kq_tbase *level, const char *filename)
{
    if (level == nullptr || filename == nullptr)
        return nullptr;
    const int size = kq_file_getsize(filename);
    if (size <= 0)
        return nullptr;
    int file = -1;
    kq_file_open(filename, &file, 1);
    if (file < 0)
        return nullptr;
    kq_tmodel *model = kq_model_loadchunck(level, file, size, 0);
    kq_file_close(file);
    return model;
}
