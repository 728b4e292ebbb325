// Trigger boxes: the record, its accessors and its EVTB chunk.
#include "kq_eventbox.h"

#include <cmath>
#include <cstring>

#include "kq_consolprint.h"
#include "kq_driver.h"
#include "kq_fieldchunck.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_objectchunck.h"
#include "kq_str.h"
#include "kq_version.h"

namespace {

constexpr char kq_eventbox_source[] = "kq_eventbox";
constexpr char kq_eventbox_notfound[] = "kq_eventbox_loadchunck() error: [EVTB] not found!";
constexpr char kq_eventbox_newer[] = "kq_eventbox_loadchunck() warning: newer version found.";
constexpr char kq_eventbox_defaultname[] = "No_name";
// A half size: a new box spans 200 units along each axis.
constexpr float kq_eventbox_defaultsize = 100.0f;
// Writers up to this version stored no angles.
constexpr int kq_eventbox_versionnoangle = 5713;

// NaN compares false both ways, so it falls to 0 here too.
float positive(float v)
{
    return v > 0.0f ? v : 0.0f;
}

// Shared by kq_eventbox_new and kq_eventbox_loadchunck. It relies on the clearing allocation for
// zeros and sets only the sector, because 0 there would not read as "none". Null when the
// allocation fails.
kq_teventbox *newrecord()
{
    auto *box = static_cast<kq_teventbox *>(kq_mem_clearallocdebug(sizeof(kq_teventbox), kq_eventbox_source, __LINE__));
    if (box != nullptr)
        box->currentsector = -1;
    return box;
}

// One child chunk holding x, y, z in that order. The loader reads them back by index 0, 1, 2, so
// the order is part of the file format.
void writefloats(int file, const char *tag, float x, float y, float z)
{
    kq_filechunck_openwrite(file, tag);
    kq_filechunck_writefloat32(file, x);
    kq_filechunck_writefloat32(file, y);
    kq_filechunck_writefloat32(file, z);
    kq_filechunck_close(file);
}

// The name in the form its writer's version stored, only when the whole
// form lies inside the NAME payload.
void readname(int file, int size, int version, char *name)
{
    // A failed open leaves nothing to close, and name stays as the caller had it: empty in a
    // record fresh from newrecord.
    if (kq_filechunck_openread(file, size, "NAME", 0) < 0)
        return;
    kq_objectchunck_readstring(file, kq_objectchunck_stringform(version), name);
    kq_filechunck_close(file);
}

} // namespace

// ---- life cycle ----

kq_teventbox *kq_eventbox_new()
{
    kq_teventbox *box = newrecord();
    if (box == nullptr)
        return nullptr;
    kq_str_copy(box->name, kq_eventbox_defaultname);
    // Goes through the setter so that the radius is derived as well: sqrt(3 * 100 * 100), about
    // 173.2. The flags are left at 0, so a new box stays disabled until kq_eventbox_enable.
    kq_eventbox_setsize(box, kq_eventbox_defaultsize, kq_eventbox_defaultsize, kq_eventbox_defaultsize);
    return box;
}

// A raw copy of the whole record first, then the members that must not be shared are replaced.
// Name, both positions, sizes, flags and current sector carry over unchanged.
kq_teventbox *kq_eventbox_copy(kq_teventbox *box)
{
    if (box == nullptr)
        return nullptr;
    auto *copy = static_cast<kq_teventbox *>(kq_mem_copyallocdebug(box, sizeof(kq_teventbox), kq_eventbox_source, __LINE__));
    if (copy == nullptr)
        return nullptr;
    // Left as copied, these would make the copy report its own end to the original's parent and
    // start with the original's holders.
    copy->parentvalue = nullptr;
    copy->parentcallback = nullptr;
    copy->ref = 0;
    // Each record frees its own sheet, so sharing the pointer would free it twice.
    copy->field = box->field != nullptr ? kq_field_copy(box->field) : nullptr;
    return copy;
}

void kq_eventbox_free(kq_teventbox *box)
{
    // The release answers the count that remains. A new box has count 0, so its first free reaches
    // -1 and destroys it; after one kq_eventbox_addref it takes two frees.
    if (box == nullptr || kq_parentclass_release(box) >= 0)
        return;
    if (box->field != nullptr)
        kq_field_free(box->field);
    // The parent is told while the record still exists, since the notification is handed the box
    // itself; the deallocation has to come last.
    kq_parentclass_notify(box);
    kq_mem_deallocdebug(box, kq_eventbox_source, __LINE__);
}

// ---- accessors ----

void *kq_eventbox_getparentclass(kq_teventbox *box)
{
    return kq_parentclass_getparentclass(box);
}

kq_teventbox *kq_eventbox_setparentclass(kq_teventbox *box, void *value, kq_tparentcallback callback)
{
    return kq_parentclass_setparentclass(box, value, callback);
}

kq_teventbox *kq_eventbox_addref(kq_teventbox *box)
{
    return kq_parentclass_addref(box);
}

int kq_eventbox_getref(kq_teventbox *box)
{
    return kq_parentclass_getref(box);
}

// The pointer leads into the record itself, so it is good only as long as the box lives.
char *kq_eventbox_getname(kq_teventbox *box)
{
    return box != nullptr ? box->name : nullptr;
}

void kq_eventbox_setname(kq_teventbox *box, const char *name)
{
    if (box == nullptr)
        return;
    kq_str_copy(box->name, name);
}

kq_tfield *kq_eventbox_getfield(kq_teventbox *box)
{
    return box != nullptr ? box->field : nullptr;
}

// The box takes the sheet over without copying it: kq_eventbox_free will free it, so the caller
// must not. With a null box nothing is stored and the sheet remains the caller's.
kq_teventbox *kq_eventbox_setfield(kq_teventbox *box, kq_tfield *field)
{
    if (box != nullptr)
        box->field = field;
    return box;
}

int kq_eventbox_getcurrentsector(kq_teventbox *box)
{
    return box != nullptr ? box->currentsector : -1;
}

// Changes bit 0x1 alone, so other bits loaded from a file survive to the next save.
kq_teventbox *kq_eventbox_enable(kq_teventbox *box)
{
    if (box != nullptr)
        box->flags |= kq_eventbox_flagenabled;
    return box;
}

kq_teventbox *kq_eventbox_disable(kq_teventbox *box)
{
    if (box != nullptr)
        box->flags &= ~kq_eventbox_flagenabled;
    return box;
}

int kq_eventbox_isenabled(kq_teventbox *box)
{
    return box != nullptr && (box->flags & kq_eventbox_flagenabled) != 0 ? 1 : 0;
}

// The out-pointers are written without a check, so all three must be valid even when the box is
// null.
void kq_eventbox_getfirstpos(kq_teventbox *box, float *x, float *y, float *z)
{
    *x = box != nullptr ? box->firstposx : 0.0f;
    *y = box != nullptr ? box->firstposy : 0.0f;
    *z = box != nullptr ? box->firstposz : 0.0f;
}

// The first position is what kq_eventbox_savechunck writes; the current one is what the collision
// tests read. Setting both puts the box back at its placement.
void kq_eventbox_setfirstpos(kq_teventbox *box, float x, float y, float z)
{
    if (box == nullptr)
        return;
    box->firstposx = x;
    box->firstposy = y;
    box->firstposz = z;
    kq_eventbox_setpos(box, x, y, z);
}

void kq_eventbox_getpos(kq_teventbox *box, float *x, float *y, float *z)
{
    *x = box != nullptr ? box->posx : 0.0f;
    *y = box != nullptr ? box->posy : 0.0f;
    *z = box != nullptr ? box->posz : 0.0f;
}

// Moves the current position only. The first position keeps its value, so a save after this still
// writes the old placement.
kq_teventbox *kq_eventbox_setpos(kq_teventbox *box, float x, float y, float z)
{
    if (box != nullptr) {
        box->posx = x;
        box->posy = y;
        box->posz = z;
    }
    return box;
}

int kq_eventbox_gettype(kq_teventbox *box)
{
    return box != nullptr ? box->type : 0;
}

void kq_eventbox_settype(kq_teventbox *box, int type)
{
    if (box != nullptr)
        box->type = type;
}

float kq_eventbox_getradius(kq_teventbox *box)
{
    return box != nullptr ? box->radius : 0.0f;
}

// The inverse of kq_eventbox_setsize for a cube: the radius is given and equal half sizes are
// derived from it. Whichever of the two setters runs last decides both radius and sizes, whatever
// the type of the box.
void kq_eventbox_setradius(kq_teventbox *box, float radius)
{
    if (box == nullptr)
        return;
    float r = positive(radius);
    // For radius 3 this is sqrt(9 / 3), about 1.732, and three such halves have the length sqrt(3
    // + 3 + 3) = 3 again.
    float half = kq_driver_sqrt(r * r / 3.0f);
    box->radius = r;
    box->sizex = half;
    box->sizey = half;
    box->sizez = half;
}

void kq_eventbox_getsize(kq_teventbox *box, float *x, float *y, float *z)
{
    *x = box != nullptr ? box->sizex : 0.0f;
    *y = box != nullptr ? box->sizey : 0.0f;
    *z = box != nullptr ? box->sizez : 0.0f;
}

void kq_eventbox_setsize(kq_teventbox *box, float x, float y, float z)
{
    if (box == nullptr)
        return;
    box->sizex = positive(x);
    box->sizey = positive(y);
    box->sizez = positive(z);
    // The distance from centre to corner: halves 2, 3, 6 give sqrt(4 + 9 + 36) = 7. The box tests
    // use it for early rejection, so code that writes the sizes directly must renew it too.
    box->radius = kq_driver_sqrt(box->sizex * box->sizex + box->sizey * box->sizey + box->sizez * box->sizez);
}

void kq_eventbox_getang(kq_teventbox *box, int *x, int *y, int *z)
{
    *x = box != nullptr ? box->angx : 0;
    *y = box != nullptr ? box->angy : 0;
    *z = box != nullptr ? box->angz : 0;
}

// Stored as given, without wrapping to one turn; 2048 is a quarter turn.
kq_teventbox *kq_eventbox_setang(kq_teventbox *box, int x, int y, int z)
{
    if (box != nullptr) {
        box->angx = x;
        box->angy = y;
        box->angz = z;
    }
    return box;
}

int kq_eventbox_getcollisionid(kq_teventbox *box)
{
    return box != nullptr ? box->collisionid : 0;
}

void kq_eventbox_setcollisionid(kq_teventbox *box, int id)
{
    if (box != nullptr)
        box->collisionid = id;
}

// ---- files ----

int kq_eventbox_savechunck(kq_teventbox *box, int file)
{
    // Opened and closed for a null box too, which keeps the chunk nesting balanced.
    kq_filechunck_openwrite(file, "EVTB");
    if (box != nullptr) {
        // The loader picks the name's form, the presence of angles and the refusal of newer files
        // by this number, so a change of layout needs a new version to tell it by.
        kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
        kq_filechunck_openwrite(file, "NAME");
        kq_filechunck_writepackedstring(file, box->name);
        kq_filechunck_close(file);
        kq_filechunck_writechildint(file, "FLAG", static_cast<int>(box->flags));
        // The placement is written, not the current position, so movement during play does not
        // reach the file.
        writefloats(file, "POS_", box->firstposx, box->firstposy, box->firstposz);
        kq_filechunck_writechildint(file, "TYPE", box->type);
        kq_filechunck_writechildint(file, "CLID", box->collisionid);
        writefloats(file, "SIZE", box->sizex, box->sizey, box->sizez);
        kq_filechunck_openwrite(file, "RADS");
        kq_filechunck_writefloat32(file, box->radius);
        kq_filechunck_close(file);
        kq_filechunck_openwrite(file, "ANGL");
        kq_filechunck_writeint32(file, box->angx);
        kq_filechunck_writeint32(file, box->angy);
        kq_filechunck_writeint32(file, box->angz);
        kq_filechunck_close(file);
        if (box->field != nullptr) {
            kq_field_savechunck(box->field, file);
        } else {
            // An empty FIEL stands for "no sheet"; the loader recognises it by its payload size.
            kq_filechunck_openwrite(file, "FIEL");
            kq_filechunck_close(file);
        }
    }
    return kq_filechunck_close(file);
}

kq_teventbox *kq_eventbox_loadchunck(int file, int size, int offset)
{
    if (kq_filechunck_openread(file, size, "EVTB", offset) < 0) {
        kq_winbox_printcolorconsol(kq_eventbox_notfound, kq_winbox_warningcolor);
        return nullptr;
    }
    // Starts at 0, so a chunk whose version cannot be read counts as the oldest: no angles, and
    // the name form that belongs to version 0.
    int32_t version = 0;
    kq_objectchunck_readchildints(file, size, "VERS", &version, 1);
    // EVTB is open from here on, so each early return below has to close it first.
    if (kq_tolvenar_getversion() < version) {
        kq_filechunck_close(file);
        kq_winbox_printcolorconsol(kq_eventbox_newer, kq_winbox_warningcolor);
        return nullptr;
    }
    kq_teventbox *box = newrecord();
    if (box == nullptr) {
        kq_filechunck_close(file);
        return nullptr;
    }
    readname(file, size, version, box->name);
    int last = offset;
    // Remembers the latest non-negative answer of the child reads. A failed read leaves the
    // earlier value, which later serves as the starting offset for the sheet.
    auto keep = [&last](int closed) {
        if (closed >= 0)
            last = closed;
    };
    // Read through a signed temporary because the reader fills int32_t values; the cast restores
    // the bit pattern. If nothing is stored the flags are 0 and the box is disabled.
    int32_t flags = 0;
    keep(kq_objectchunck_readchildints(file, size, "FLAG", &flags, 1));
    box->flags = static_cast<uint32_t>(flags);
    float firstpos[3] = {0.0f, 0.0f, 0.0f};
    keep(kq_objectchunck_readchildfloats(file, size, "POS_", firstpos, 3));
    box->firstposx = firstpos[0];
    box->firstposy = firstpos[1];
    box->firstposz = firstpos[2];
    keep(kq_objectchunck_readchildints(file, size, "TYPE", &box->type, 1));
    keep(kq_objectchunck_readchildints(file, size, "CLID", &box->collisionid, 1));
    float half[3] = {0.0f, 0.0f, 0.0f};
    keep(kq_objectchunck_readchildfloats(file, size, "SIZE", half, 3));
    box->sizex = half[0];
    box->sizey = half[1];
    box->sizez = half[2];
    keep(kq_objectchunck_readchildfloats(file, size, "RADS", &box->radius, 1));
    // A file of version 5713 skips this and keeps angles 0; one of 5714 reads them.
    if (version > kq_eventbox_versionnoangle) {
        int32_t angles[3] = {0, 0, 0};
        keep(kq_objectchunck_readchildints(file, size, "ANGL", angles, 3));
        box->angx = angles[0];
        box->angy = angles[1];
        box->angz = angles[2];
    }
    // Opened once just to measure it. An empty payload is the saver's mark for no sheet, so the
    // field stays null. The probe is closed again before the sheet's own loader opens the chunk
    // itself.
    if (kq_filechunck_openread(file, size, "FIEL", 0) >= 0) {
        bool empty = kq_filechunck_getpayloadsize(file) <= 0;
        kq_filechunck_close(file);
        if (!empty)
            box->field = kq_field_loadchunck(file, size, last);
    }
    kq_filechunck_close(file);
    return box;
}

int kq_eventbox_save(kq_teventbox *box, const char *name)
{
    // kq_eventbox_savechunck accepts null and would write a childless chunk, so null is stopped
    // here before a file is touched.
    if (box == nullptr)
        return 0;
    return kq_filechunck_savefile(name, box, kq_eventbox_savechunck);
}

kq_teventbox *kq_eventbox_load(const char *name)
{
    return kq_filechunck_loadfile(name, kq_eventbox_loadchunck);
}
