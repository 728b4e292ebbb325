// The profiler's record, its standard elements, the timers and the per-frame step.
#include "kq_profile.h"

#include <cstring>

#include "kq_driver.h"
#include "kq_lowmem.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_xarray.h"

kq_tprofile ptr_tprofile;

namespace {

constexpr const char *kq_profile_source = "kq_profile";
// Frame time between two publishes, in ms.
constexpr int kq_profile_samplingperiod = 255;
// Publishes between two memory samples.
constexpr int kq_profile_memoryperiod = 16;
constexpr int kq_profile_nbvoice = 16;
constexpr float kq_profile_mspersecond = 1000.0f;

struct kq_tprofilestandard {
    const char *name;
    int type;
};

const kq_tprofilestandard kq_profile_standard[kq_profile_nbstandardelement] = {
    {"Fasttimer", kq_profile_typecounter},     {"Timer", kq_profile_typecounter},
    {"Fps", kq_profile_typecounter},           {"Nb facefan", kq_profile_typecounter},
    {"Nb triangle", kq_profile_typecounter},   {"Light", kq_profile_typetimer},
    {"Render", kq_profile_typetimer},          {"Base", kq_profile_typetimer},
    {"Flush", kq_profile_typetimer},           {"Profile", kq_profile_typetimer},
    {"Nb collision", kq_profile_typecounter},  {"Nb colprimitive", kq_profile_typecounter},
    {"Collision", kq_profile_typetimer},       {"Shadow", kq_profile_typetimer},
    {"Shadow primitive", kq_profile_typecounter}, {"Other", kq_profile_typetimer},
    {"Sector", kq_profile_typecounter},        {"Zov instructions", kq_profile_typecounter},
    {"Sound voices", kq_profile_typecounter},  {"Memory", kq_profile_typecounter},
    {"Vram", kq_profile_typecounter},          {"Campos", kq_profile_typetext},
    {"Network", kq_profile_typetext},
};

kq_tprofileelement *kq_profile_element(int id)
{
    return static_cast<kq_tprofileelement *>(kq_xarray_getcell(ptr_tprofile.elements, id, 0));
}

// At most 63 characters, always terminated; null copies nothing.
void kq_profile_copyname(char *dst, const char *src)
{
    int n = 0;
    if (src != nullptr)
        while (n < kq_profile_namesize - 1 && src[n] != 0) {
            dst[n] = src[n];
            n++;
        }
    dst[n] = 0;
}

bool kq_profile_isrecording()
{
    return (ptr_tprofile.flags & kq_profile_flagenabled) != 0 && ptr_tprofile.lockcount == 0;
}

// The fast timer wraps in 32 bits: differences are taken unsigned.
int32_t kq_profile_since(int32_t stamp)
{
    return static_cast<int32_t>(static_cast<uint32_t>(kq_driver_getfasttimer()) - static_cast<uint32_t>(stamp));
}

int32_t kq_profile_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

void kq_profile_setaccumulator(int id, int32_t value)
{
    kq_tprofileelement *e = kq_profile_element(id);
    if (e != nullptr)
        e->accumulator = value;
}

int32_t kq_profile_getaccumulator(int id)
{
    const kq_tprofileelement *e = kq_profile_element(id);
    return e != nullptr ? e->accumulator : 0;
}

void kq_profile_report(const char *message, int line)
{
    if (kq_sys_getdebugmode() != 0)
        kq_sys_interrupt(message, kq_profile_source, line);
}

// Every element shows what it gathered this frame; "Memory" keeps its
// sample between its own updates.
void kq_profile_publish()
{
    ptr_tprofile.samplingtime = 0;
    int voices = 0;
    for (int v = 0; v < kq_profile_nbvoice; v++)
        if (kq_driver_soundgetstate(v) != 0)
            voices++;
    kq_profile_setaccumulator(kq_profile_elementsoundvoices, voices);
    ptr_tprofile.publishcounter = (ptr_tprofile.publishcounter + 1) % kq_profile_memoryperiod;
    if (ptr_tprofile.publishcounter == 0)
        kq_profile_setaccumulator(kq_profile_elementmemory, static_cast<int32_t>(kq_lowmem_getused()));
    int n = kq_xarray_getnbcell(ptr_tprofile.elements);
    for (int id = 0; id < n; id++) {
        kq_tprofileelement *e = kq_profile_element(id);
        if (e->type == kq_profile_typetext) {
            std::memcpy(e->showntext, e->text, sizeof e->showntext);
            continue;
        }
        e->value = e->accumulator;
        if (id != kq_profile_elementmemory)
            e->accumulator = 0;
    }
}

void kq_profile_resetaccumulators()
{
    int n = kq_xarray_getnbcell(ptr_tprofile.elements);
    for (int id = 0; id < n; id++)
        if (id != kq_profile_elementmemory)
            kq_profile_element(id)->accumulator = 0;
}

} // namespace

int kq_profile_install()
{
    std::memset(&ptr_tprofile, 0, sizeof ptr_tprofile);
    ptr_tprofile.elements = kq_xarray_newarraydebug(sizeof(kq_tprofileelement), kq_profile_source, __LINE__);
    for (const kq_tprofilestandard &s : kq_profile_standard)
        kq_profile_insertelement(s.name, s.type);
    kq_profile_clear();
    return 0;
}

int kq_profile_uninstall()
{
    kq_xarray_freedebug(ptr_tprofile.elements, kq_profile_source, __LINE__);
    ptr_tprofile.elements = nullptr;
    return 0;
}

int kq_profile_enable()
{
    ptr_tprofile.flags |= kq_profile_flagenabled;
    return 0;
}

int kq_profile_disable()
{
    ptr_tprofile.flags &= ~kq_profile_flagenabled;
    return 0;
}

int kq_profile_isenabled()
{
    return (ptr_tprofile.flags & kq_profile_flagenabled) != 0 ? 1 : 0;
}

int kq_profile_lock()
{
    ptr_tprofile.lockcount++;
    return 0;
}

int kq_profile_unlock()
{
    ptr_tprofile.lockcount--;
    if (ptr_tprofile.lockcount < 0) {
        ptr_tprofile.lockcount = 0;
        kq_profile_report("kq_profile_unlock(): Error, profile not locked!", __LINE__);
    }
    return 0;
}

int kq_profile_insertelement(const char *name, int type)
{
    auto *e = static_cast<kq_tprofileelement *>(
        kq_xarray_insertcellenddebug(ptr_tprofile.elements, kq_profile_source, __LINE__));
    if (e == nullptr)
        return 0;
    kq_profile_copyname(e->name, name);
    e->type = type;
    return 0;
}

int kq_profile_getnbelement()
{
    return kq_xarray_getnbcell(ptr_tprofile.elements);
}

int kq_profile_getnamedelement(const char *name)
{
    int n = kq_xarray_getnbcell(ptr_tprofile.elements);
    for (int id = 0; id < n; id++)
        if (kq_str_cmpcase(kq_profile_element(id)->name, name) == 0)
            return id;
    return -1;
}

int kq_profile_getelementtype(int id)
{
    const kq_tprofileelement *e = kq_profile_element(id);
    return e != nullptr ? e->type : 0;
}

int kq_profile_getelementvalue(int id)
{
    const kq_tprofileelement *e = kq_profile_element(id);
    return e != nullptr ? e->value : 0;
}

const char *kq_profile_getelementname(int id)
{
    const kq_tprofileelement *e = kq_profile_element(id);
    return e != nullptr ? e->name : nullptr;
}

int kq_profile_setelementcount(int id, int value)
{
    if (ptr_tprofile.lockcount == 0)
        kq_profile_setaccumulator(id, value);
    return 0;
}

int kq_profile_addelementcount(int id, int amount)
{
    if (ptr_tprofile.lockcount == 0 && amount >= 0)
        kq_profile_setaccumulator(id, kq_profile_add(kq_profile_getaccumulator(id), amount));
    return 0;
}

int kq_profile_setelementstring(int id, const char *text)
{
    kq_tprofileelement *e = kq_profile_element(id);
    if (ptr_tprofile.lockcount == 0 && e != nullptr)
        kq_profile_copyname(e->text, text);
    return 0;
}

int kq_profile_beginelementtime(int id)
{
    kq_tprofileelement *e = kq_profile_element(id);
    if (e == nullptr)
        return 0;
    e->depth++;
    if (ptr_tprofile.lockcount != 0)
        return 0;
    if (e->depth == 1 && kq_profile_isenabled() != 0)
        e->start = kq_driver_getfasttimer();
    return 0;
}

int kq_profile_endelementtime(int id)
{
    kq_tprofileelement *e = kq_profile_element(id);
    if (e == nullptr)
        return 0;
    e->depth--;
    if (e->depth < 0) {
        e->depth = 0;
        char message[kq_str_size];
        kq_str_copy(message, "kq_profile_endelementtime() error, element not started: ");
        kq_str_appenddec(message, id);
        kq_profile_report(message, __LINE__);
        return 0;
    }
    if (e->depth > 0 || !kq_profile_isrecording())
        return 0;
    int32_t elapsed = kq_profile_since(e->start);
    e->accumulator = kq_profile_add(e->accumulator, elapsed);
    // A timer still running around this one does not count this time.
    int n = kq_xarray_getnbcell(ptr_tprofile.elements);
    for (int other = 0; other < n; other++) {
        kq_tprofileelement *o = kq_profile_element(other);
        if (other != id && o->type == kq_profile_typetimer && o->depth != 0)
            o->start = kq_profile_add(o->start, elapsed);
    }
    return 0;
}

int kq_profile_clear()
{
    if (!kq_profile_isrecording())
        return 0;
    // "Zov instructions" is left to the script module, which keeps no
    // count of executed instructions yet.
    kq_tprofileelement *frame = kq_profile_element(kq_profile_elementfasttimer);
    if (frame != nullptr)
        frame->accumulator = kq_profile_since(frame->start);
    int ms = kq_driver_gettimer();
    kq_profile_setaccumulator(kq_profile_elementtimer, ms);
    kq_profile_setaccumulator(kq_profile_elementfps,
                              ms > 0 ? static_cast<int32_t>(kq_profile_mspersecond / static_cast<float>(ms)) : 0);
    kq_profile_setaccumulator(kq_profile_elementother, 0);
    uint32_t timed = 0;
    int n = kq_xarray_getnbcell(ptr_tprofile.elements);
    for (int id = 0; id < n; id++) {
        const kq_tprofileelement *e = kq_profile_element(id);
        if (e->type == kq_profile_typetimer)
            timed += static_cast<uint32_t>(e->accumulator);
    }
    kq_profile_setaccumulator(kq_profile_elementother,
                              static_cast<int32_t>(static_cast<uint32_t>(kq_profile_getaccumulator(kq_profile_elementfasttimer)) - timed));
    ptr_tprofile.samplingtime = kq_profile_add(ptr_tprofile.samplingtime, kq_sys_gettimer());
    if (ptr_tprofile.samplingtime > kq_profile_samplingperiod)
        kq_profile_publish();
    else
        kq_profile_resetaccumulators();
    if (frame != nullptr)
        frame->start = kq_driver_getfasttimer();
    return 0;
}
