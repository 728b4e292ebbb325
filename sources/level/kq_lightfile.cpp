// Lights: the LIGH chunk.
#include "kq_light.h"

#include "kq_consolprint.h"
#include "kq_fieldchunck.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_objectchunck.h"
#include "kq_str.h"
#include "kq_version.h"

namespace {

constexpr char kq_light_source[] = "kq_lightfile";
constexpr char kq_light_notfound[] = "kq_light_loadchunck() error: [LIGH] not found!";
constexpr char kq_light_newer[] = "kq_light_loadchunck() warning: newer version found.";

// HALO and FLAR: the material name, the radius, then the distance or the
// two angles.
void writehalo(int file, const kq_tlight *light)
{
    // readchildren takes these values back by position alone, so the order here must match it. The
    // material index is not written, only the name.
    kq_filechunck_openwrite(file, "HALO");
    kq_filechunck_writepackedstring(file, light->halomaterialname);
    kq_filechunck_writefloat32(file, light->haloradius);
    kq_filechunck_writefloat32(file, light->halodistance);
    kq_filechunck_close(file);
}

void writeflare(int file, const kq_tlight *light)
{
    kq_filechunck_openwrite(file, "FLAR");
    kq_filechunck_writepackedstring(file, light->lensflarematerialname);
    kq_filechunck_writefloat32(file, light->lensflareradius);
    kq_filechunck_writeint32(file, light->lensflareanglex);
    kq_filechunck_writeint32(file, light->lensflareangley);
    kq_filechunck_close(file);
}

// HALO and FLAR store their name in one of the packed forms whatever the
// version; the chunk is left open for the values after it.
bool openmaterial(int file, int end, int version, const char *tag, char *name)
{
    // Nothing is left open when this fails, so callers close the chunk only after true.
    if (kq_filechunck_openread(file, end, tag, 0) < 0)
        return false;
    const int form = version >= kq_filechunck_versionpackedstring6 ? kq_objectchunck_formpacked
                                                                     : kq_objectchunck_formolder;
    kq_objectchunck_readstring(file, form, name);
    return true;
}

// Fills a zeroed light from the children of an open LIGH chunk, each looked up by tag. The light
// does not come from kq_light_new, so a missing RADS or COLO leaves radius 0 or black, not 1000
// and 255. Of the two positions only the first is filled.
void readchildren(int file, int end, int version, kq_tlight *light)
{
    char name[kq_filechunck_stringsize];
    if (kq_filechunck_openread(file, end, "NAME", 0) >= 0) {
        kq_objectchunck_readstring(file, kq_objectchunck_stringform(version), name);
        kq_str_copy(light->name, name);
        kq_filechunck_close(file);
    }
    // Read through a signed word because the chunk reader takes int32_t; the cast back keeps the
    // bit pattern.
    int32_t flags = 0;
    kq_objectchunck_readchildints(file, end, "FLAG", &flags, 1);
    light->flags = static_cast<uint32_t>(flags);
    float pos[3] = {0.0f, 0.0f, 0.0f};
    kq_objectchunck_readchildfloats(file, end, "POS_", pos, 3);
    light->firstposx = pos[0];
    light->firstposy = pos[1];
    light->firstposz = pos[2];
    kq_objectchunck_readchildfloats(file, end, "RADS", &light->radius, 1);
    int32_t colour[3] = {0, 0, 0};
    kq_objectchunck_readchildints(file, end, "COLO", colour, 3);
    kq_light_setcolor(light, colour[0], colour[1], colour[2]);
    // Eight values in the order kq_light_savechunck packs them: type at 0, low colour at 1 to 3,
    // high colour at 4 to 6, frequency at 7. A change on one side needs the same on the other.
    int32_t anim[8] = {};
    kq_objectchunck_readchildints(file, end, "ANIM", anim, 8);
    light->animtype = anim[0];
    kq_light_setanimlowcolor(light, anim[1], anim[2], anim[3]);
    kq_light_setanimhighcolor(light, anim[4], anim[5], anim[6]);
    light->animfrequency = anim[7];
    if (openmaterial(file, end, version, "HALO", name)) {
        kq_light_sethalomaterialname(light, name);
        kq_objectchunck_readfloats(file, &light->haloradius, 1);
        kq_objectchunck_readfloats(file, &light->halodistance, 1);
        kq_filechunck_close(file);
    }
    if (openmaterial(file, end, version, "FLAR", name)) {
        kq_light_setlensflarematerialname(light, name);
        kq_objectchunck_readfloats(file, &light->lensflareradius, 1);
        kq_objectchunck_readints(file, &light->lensflareanglex, 1);
        kq_objectchunck_readints(file, &light->lensflareangley, 1);
        kq_filechunck_close(file);
    }
    if (kq_filechunck_openread(file, end, "FIEL", 0) >= 0) {
        // A light without a sheet is saved with an empty FIEL, so the size tells the two cases
        // apart; field then stays null from the zeroed record.
        const bool empty = kq_filechunck_getpayloadsize(file) <= 0;
        // Closed before loading because kq_field_loadchunck gets the same range and offset and
        // opens the chunk itself.
        kq_filechunck_close(file);
        if (!empty)
            light->field = kq_field_loadchunck(file, end, 0);
    }
}

} // namespace

// The opening and the final close sit outside the null test, so the chunk is balanced either way.
int kq_light_savechunck(kq_tlight *light, int file)
{
    kq_filechunck_openwrite(file, "LIGH");
    if (light != nullptr) {
        kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
        kq_objectchunck_writechildstring(file, "NAME", light->name);
        kq_filechunck_writechildint(file, "FLAG", static_cast<int>(light->flags));
        const float pos[3] = {light->firstposx, light->firstposy, light->firstposz};
        kq_objectchunck_writechildfloats(file, "POS_", pos, 3);
        // Saving changes the light: one moved by kq_light_setpos from 1, 2, 3 to 4, 5, 6 is put
        // back at 1, 2, 3.
        kq_light_setpos(light, pos[0], pos[1], pos[2]);
        kq_objectchunck_writechildfloats(file, "RADS", &light->radius, 1);
        const int32_t colour[3] = {light->red, light->green, light->blue};
        kq_objectchunck_writechildints(file, "COLO", colour, 3);
        const int32_t anim[8] = {light->animtype,     light->animlowred,    light->animlowgreen,
                                 light->animlowblue,  light->animhighred,   light->animhighgreen,
                                 light->animhighblue, light->animfrequency};
        kq_objectchunck_writechildints(file, "ANIM", anim, 8);
        writehalo(file, light);
        writeflare(file, light);
        if (light->field != nullptr) {
            kq_field_savechunck(light->field, file);
        } else {
            kq_filechunck_openwrite(file, "FIEL");
            kq_filechunck_close(file);
        }
    }
    return kq_filechunck_close(file);
}

kq_tlight *kq_light_loadchunck(int file, int end, int offset)
{
    if (kq_filechunck_openread(file, end, "LIGH", offset) < 0) {
        kq_winbox_printcolorconsol(kq_light_notfound, kq_winbox_warningcolor);
        return nullptr;
    }
    // Without a VERS child the version stays 0, so the light is read as an old one.
    int32_t version = 0;
    kq_objectchunck_readchildints(file, end, "VERS", &version, 1);
    if (kq_tolvenar_getversion() < version) {
        // LIGH is already open here, so this early return has to close it too.
        kq_filechunck_close(file);
        kq_winbox_printcolorconsol(kq_light_newer, kq_winbox_warningcolor);
        return nullptr;
    }
    // Cleared because absent children leave their fields alone, and the parent, count and sheet
    // must start null or 0. A failed allocation skips the children but still closes the chunk and
    // returns null.
    auto *light = static_cast<kq_tlight *>(kq_mem_clearallocdebug(sizeof(kq_tlight), kq_light_source, __LINE__));
    if (light != nullptr)
        readchildren(file, end, version, light);
    kq_filechunck_close(file);
    return light;
}

int kq_light_save(kq_tlight *light, const char *filename)
{
    // The writer that puts a light inside a larger file serves as the callback here, so both share
    // one layout.
    return kq_filechunck_savefile(filename, light, kq_light_savechunck);
}

kq_tlight *kq_light_load(const char *filename)
{
    return kq_filechunck_loadfile(filename, kq_light_loadchunck);
}
