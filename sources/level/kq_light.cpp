// Lights: the record, its lifecycle and its property accessors.
#include "kq_light.h"

#include "kq_field.h"
#include "kq_mem.h"
#include "kq_parentclass.h"
#include "kq_str.h"

namespace {

constexpr char kq_light_source[] = "kq_light";
// kq_light_new applies these two after a cleared allocation; a light read from a file starts from
// zeros instead and does not get them.
constexpr float kq_light_defaultradius = 1000.0f;
constexpr int kq_light_defaultcolor = 255;

// Sets or clears the bits of one mask and leaves the others alone: with flags 0x6 and bit 0x4, on
// gives 0x6 and off gives 0x2. The light comes back, null included, so the public setters can
// return the result directly.
kq_tlight *setflag(kq_tlight *light, uint32_t bit, bool on)
{
    if (light != nullptr)
        light->flags = on ? light->flags | bit : light->flags & ~bit;
    return light;
}

// Reduces the masked value to 1 or 0, so flag 0x10 reads as 1, not 16. A null light reads as 0.
int hasflag(kq_tlight *light, uint32_t bit)
{
    return light != nullptr && (light->flags & bit) != 0 ? 1 : 0;
}

// Getters of several values read a null light as this zeroed record.
const kq_tlight kq_light_zero{};

const kq_tlight &orzero(const kq_tlight *light)
{
    return light != nullptr ? *light : kq_light_zero;
}

// Reads one field picked by a pointer to member, so one body serves the int, float and pointer
// getters. For a null light T{} gives 0, 0.0 or a null pointer. Arrays cannot be returned by
// value, so the name getters test for null themselves.
template <typename T> T getvalue(const kq_tlight *light, T kq_tlight::*field)
{
    return light != nullptr ? light->*field : T{};
}

// T is the field's type and V the argument's, deduced separately so that a plain int can go into
// an int32_t field.
template <typename T, typename V> kq_tlight *setvalue(kq_tlight *light, T kq_tlight::*field, V value)
{
    if (light != nullptr)
        light->*field = static_cast<T>(value);
    return light;
}

// Reads three fields of one type, such as a position or a colour. The outputs are written
// unconditionally, so each pointer must be valid even when the light is null.
template <typename T, typename V>
void get3(const kq_tlight *light, T kq_tlight::*a, T kq_tlight::*b, T kq_tlight::*c, V *va, V *vb, V *vc)
{
    const kq_tlight &l = orzero(light);
    *va = l.*a;
    *vb = l.*b;
    *vc = l.*c;
}

template <typename T, typename V>
kq_tlight *set3(kq_tlight *light, T kq_tlight::*a, T kq_tlight::*b, T kq_tlight::*c, V va, V vb, V vc)
{
    if (light != nullptr) {
        light->*a = va;
        light->*b = vb;
        light->*c = vc;
    }
    return light;
}

} // namespace

// ---- lifecycle ----

kq_tlight *kq_light_new()
{
    // The cleared memory makes the rest of a new light valid: no parent, count 0, no sheet, empty
    // names, and flags 0, which means enabled because the stored flag is the disabled one.
    auto *light = static_cast<kq_tlight *>(kq_mem_clearallocdebug(sizeof(kq_tlight), kq_light_source, __LINE__));
    if (light == nullptr)
        return nullptr;
    light->radius = kq_light_defaultradius;
    light->red = light->green = light->blue = kq_light_defaultcolor;
    return light;
}

// Starts from a byte copy of the record, then replaces what must not be shared with the source.
// What is not reset below carries over, the current sector and animstate included.
kq_tlight *kq_light_copy(kq_tlight *light)
{
    if (light == nullptr)
        return nullptr;
    auto *copy = static_cast<kq_tlight *>(kq_mem_copyallocdebug(light, sizeof(kq_tlight), kq_light_source, __LINE__));
    if (copy == nullptr)
        return nullptr;
    // With the source's parent kept, freeing the copy would notify an owner that never held it.
    copy->parentvalue = nullptr;
    copy->parentcallback = nullptr;
    // The source's extra holders hold the source, not the copy; a count carried over would keep
    // the copy alive after its one owner frees it.
    copy->ref = 0;
    // kq_light_free releases the sheet with the record, so two lights sharing one pointer would
    // free it twice.
    copy->field = light->field != nullptr ? kq_field_copy(light->field) : nullptr;
    return copy;
}

// Goes field by field because light keeps its own identity: parent, callback and holder count are
// not touched. Nothing is done unless both lights are present.
void kq_light_merge(kq_tlight *light, kq_tlight *src)
{
    if (light == nullptr || src == nullptr)
        return;
    kq_str_copy(light->name, src->name);
    light->flags = src->flags;
    light->field = src->field != nullptr ? kq_field_copy(src->field) : nullptr;
    light->firstposx = src->firstposx;
    light->firstposy = src->firstposy;
    light->firstposz = src->firstposz;
    light->posx = src->posx;
    light->posy = src->posy;
    light->posz = src->posz;
    light->radius = src->radius;
    light->red = src->red;
    light->green = src->green;
    light->blue = src->blue;
    light->currentsector = src->currentsector;
}

// The count holds extra holders, so a fresh light at 0 goes with its first free, which returns -1.
// After one kq_light_addref it takes two calls: the first returns 0 and leaves the light usable,
// the second destroys it. Null also returns 0, so 0 alone does not prove that a light exists.
int kq_light_free(kq_tlight *light)
{
    if (light == nullptr)
        return 0;
    const int ref = kq_parentclass_release(light);
    if (ref >= 0)
        return ref;
    if (light->field != nullptr)
        kq_field_free(light->field);
    // Notification takes the light itself, so it has to come before the memory is released.
    kq_parentclass_notify(light);
    kq_mem_deallocdebug(light, kq_light_source, __LINE__);
    return ref;
}

void *kq_light_getparentclass(kq_tlight *light)
{
    return kq_parentclass_getparentclass(light);
}

kq_tlight *kq_light_setparentclass(kq_tlight *light, void *value, kq_tdeleteparentclass callback)
{
    return kq_parentclass_setparentclass(light, value, callback);
}

kq_tlight *kq_light_addref(kq_tlight *light)
{
    return kq_parentclass_addref(light);
}

int kq_light_getref(kq_tlight *light)
{
    return kq_parentclass_getref(light);
}

// ---- properties ----

char *kq_light_getname(kq_tlight *light)
{
    // Points into the record, so a write through it changes the light, and the pointer dies with
    // the light.
    return light != nullptr ? light->name : nullptr;
}

kq_tlight *kq_light_setname(kq_tlight *light, const char *name)
{
    if (light != nullptr)
        kq_str_copy(light->name, name);
    return light;
}

kq_tfield *kq_light_getfield(kq_tlight *light)
{
    return getvalue(light, &kq_tlight::field);
}

// Returns the sheet in force after the call, not the light as the other setters do. The light
// frees its sheet in kq_light_free, so the caller must not free it too or give one sheet to two
// lights.
kq_tfield *kq_light_setfield(kq_tlight *light, kq_tfield *field)
{
    if (light == nullptr)
        return nullptr;
    if (field != nullptr)
        light->field = field;
    return light->field;
}

// Does not use getvalue, whose 0 for null could not be told from a stored 0. A new light has 0
// here, not -1.
int kq_light_getcurrentsector(kq_tlight *light)
{
    return light != nullptr ? light->currentsector : -1;
}

kq_tlight *kq_light_enable(kq_tlight *light)
{
    return setflag(light, kq_light_flagdisabled, false);
}

kq_tlight *kq_light_disable(kq_tlight *light)
{
    return setflag(light, kq_light_flagdisabled, true);
}

// The test is inverted because the flag says disabled. It cannot be the negation of hasflag, which
// would report a null light as enabled.
int kq_light_isenabled(kq_tlight *light)
{
    return light != nullptr && (light->flags & kq_light_flagdisabled) == 0 ? 1 : 0;
}

kq_tlight *kq_light_setworld(kq_tlight *light)
{
    return setflag(light, kq_light_flagworld, true);
}

kq_tlight *kq_light_unsetworld(kq_tlight *light)
{
    return setflag(light, kq_light_flagworld, false);
}

int kq_light_isworld(kq_tlight *light)
{
    return hasflag(light, kq_light_flagworld);
}

kq_tlight *kq_light_setactor(kq_tlight *light)
{
    return setflag(light, kq_light_flagactor, true);
}

kq_tlight *kq_light_unsetactor(kq_tlight *light)
{
    return setflag(light, kq_light_flagactor, false);
}

int kq_light_isactor(kq_tlight *light)
{
    return hasflag(light, kq_light_flagactor);
}

kq_tlight *kq_light_setshadow(kq_tlight *light)
{
    return setflag(light, kq_light_flagshadow, true);
}

kq_tlight *kq_light_unsetshadow(kq_tlight *light)
{
    return setflag(light, kq_light_flagshadow, false);
}

int kq_light_isshadow(kq_tlight *light)
{
    return hasflag(light, kq_light_flagshadow);
}

kq_tlight *kq_light_setambient(kq_tlight *light)
{
    return setflag(light, kq_light_flagambient, true);
}

kq_tlight *kq_light_unsetambient(kq_tlight *light)
{
    return setflag(light, kq_light_flagambient, false);
}

int kq_light_isambient(kq_tlight *light)
{
    return hasflag(light, kq_light_flagambient);
}

void kq_light_getfirstpos(kq_tlight *light, float *x, float *y, float *z)
{
    get3(light, &kq_tlight::firstposx, &kq_tlight::firstposy, &kq_tlight::firstposz, x, y, z);
}

// kq_light_setpos alone moves only the current position: after setfirstpos to 1, 2, 3 and setpos
// to 4, 5, 6, the first position still reads 1, 2, 3.
kq_tlight *kq_light_setfirstpos(kq_tlight *light, float x, float y, float z)
{
    set3(light, &kq_tlight::firstposx, &kq_tlight::firstposy, &kq_tlight::firstposz, x, y, z);
    return kq_light_setpos(light, x, y, z);
}

void kq_light_getpos(kq_tlight *light, float *x, float *y, float *z)
{
    get3(light, &kq_tlight::posx, &kq_tlight::posy, &kq_tlight::posz, x, y, z);
}

kq_tlight *kq_light_setpos(kq_tlight *light, float x, float y, float z)
{
    return set3(light, &kq_tlight::posx, &kq_tlight::posy, &kq_tlight::posz, x, y, z);
}

float kq_light_getradius(kq_tlight *light)
{
    return getvalue(light, &kq_tlight::radius);
}

kq_tlight *kq_light_setradius(kq_tlight *light, float radius)
{
    return setvalue(light, &kq_tlight::radius, radius);
}

void kq_light_getcolor(kq_tlight *light, int *red, int *green, int *blue)
{
    get3(light, &kq_tlight::red, &kq_tlight::green, &kq_tlight::blue, red, green, blue);
}

kq_tlight *kq_light_setcolor(kq_tlight *light, int red, int green, int blue)
{
    return set3(light, &kq_tlight::red, &kq_tlight::green, &kq_tlight::blue, red, green, blue);
}

int kq_light_getanimtype(kq_tlight *light)
{
    return getvalue(light, &kq_tlight::animtype);
}

kq_tlight *kq_light_setanimtype(kq_tlight *light, int type)
{
    return setvalue(light, &kq_tlight::animtype, type);
}

void kq_light_getanimlowcolor(kq_tlight *light, int *red, int *green, int *blue)
{
    get3(light, &kq_tlight::animlowred, &kq_tlight::animlowgreen, &kq_tlight::animlowblue, red, green, blue);
}

kq_tlight *kq_light_setanimlowcolor(kq_tlight *light, int red, int green, int blue)
{
    return set3(light, &kq_tlight::animlowred, &kq_tlight::animlowgreen, &kq_tlight::animlowblue, red, green, blue);
}

void kq_light_getanimhighcolor(kq_tlight *light, int *red, int *green, int *blue)
{
    get3(light, &kq_tlight::animhighred, &kq_tlight::animhighgreen, &kq_tlight::animhighblue, red, green, blue);
}

kq_tlight *kq_light_setanimhighcolor(kq_tlight *light, int red, int green, int blue)
{
    return set3(light, &kq_tlight::animhighred, &kq_tlight::animhighgreen, &kq_tlight::animhighblue, red, green, blue);
}

int kq_light_getanimfrequency(kq_tlight *light)
{
    return getvalue(light, &kq_tlight::animfrequency);
}

kq_tlight *kq_light_setanimfrequency(kq_tlight *light, int frequency)
{
    return setvalue(light, &kq_tlight::animfrequency, frequency);
}

char *kq_light_gethalomaterialname(kq_tlight *light)
{
    return light != nullptr ? light->halomaterialname : nullptr;
}

// Bounded by the field's own 64 characters, terminator included, so a longer name is cut. The
// material index is a separate field and does not follow the name.
kq_tlight *kq_light_sethalomaterialname(kq_tlight *light, const char *name)
{
    if (light != nullptr)
        kq_str_copysize(light->halomaterialname, name, kq_light_materialnamesize);
    return light;
}

int kq_light_gethalomaterial(kq_tlight *light)
{
    return getvalue(light, &kq_tlight::halomaterial);
}

kq_tlight *kq_light_sethalomaterial(kq_tlight *light, int material)
{
    return setvalue(light, &kq_tlight::halomaterial, material);
}

float kq_light_gethaloradius(kq_tlight *light)
{
    return getvalue(light, &kq_tlight::haloradius);
}

kq_tlight *kq_light_sethaloradius(kq_tlight *light, float radius)
{
    return setvalue(light, &kq_tlight::haloradius, radius);
}

float kq_light_gethalodistance(kq_tlight *light)
{
    return getvalue(light, &kq_tlight::halodistance);
}

kq_tlight *kq_light_sethalodistance(kq_tlight *light, float distance)
{
    return setvalue(light, &kq_tlight::halodistance, distance);
}

char *kq_light_getlensflarematerialname(kq_tlight *light)
{
    return light != nullptr ? light->lensflarematerialname : nullptr;
}

kq_tlight *kq_light_setlensflarematerialname(kq_tlight *light, const char *name)
{
    if (light != nullptr)
        kq_str_copysize(light->lensflarematerialname, name, kq_light_materialnamesize);
    return light;
}

int kq_light_getlensflarematerial(kq_tlight *light)
{
    return getvalue(light, &kq_tlight::lensflarematerial);
}

kq_tlight *kq_light_setlensflarematerial(kq_tlight *light, int material)
{
    return setvalue(light, &kq_tlight::lensflarematerial, material);
}

float kq_light_getlensflareradius(kq_tlight *light)
{
    return getvalue(light, &kq_tlight::lensflareradius);
}

kq_tlight *kq_light_setlensflareradius(kq_tlight *light, float radius)
{
    return setvalue(light, &kq_tlight::lensflareradius, radius);
}

// Uses orzero directly because get3 takes three fields and there are two here; both outputs must
// be valid pointers.
void kq_light_getlensflareangle(kq_tlight *light, int *anglex, int *angley)
{
    const kq_tlight &l = orzero(light);
    *anglex = l.lensflareanglex;
    *angley = l.lensflareangley;
}

kq_tlight *kq_light_setlensflareangle(kq_tlight *light, int anglex, int angley)
{
    if (light != nullptr) {
        light->lensflareanglex = anglex;
        light->lensflareangley = angley;
    }
    return light;
}
