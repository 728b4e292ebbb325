// The profiler's record, its standard elements, the timers and the per-frame step.
#include "kq_profile.h"

#include <cstring>

#include "kq_consolprint.h"
#include "kq_host.h"
#include "kq_lowmem.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_version.h"
#include "kq_xarray.h"

// All zero means not installed, disabled and unlocked. A null element list is the mark of the
// uninstalled state that kq_profile_isinstalled tests.
kq_tprofile ptr_tprofile;

namespace {

constexpr const char *kq_profile_source = "kq_profile";
// Frame time between two publishes, in ms.
constexpr int kq_profile_samplingperiod = 255;
// Publishes between two memory samples.
constexpr int kq_profile_memoryperiod = 16;
// Voices asked for their state at each publish; "Sound voices" shows how many of them answered
// with something other than 0.
constexpr int kq_profile_nbvoice = 16;
constexpr float kq_profile_mspersecond = 1000.0f;
// Calls of the console overlay between two prints.
constexpr int kq_profile_consoleperiod = 1024;
// Rows shown without debug mode: "Fasttimer", "Timer" and "Fps".
constexpr int kq_profile_nbrowrelease = 3;
// A frame of this many ms fills the frame-time bar.
constexpr int kq_profile_fullframems = 40;
constexpr float kq_profile_percent = 100.0f;

// Both may stay null: kq_profile_clear then records 0 instructions and has nothing to reset.
kq_tprofileinstructioncount kq_profile_getinstructions = nullptr;
kq_tprofileinstructioncount kq_profile_resetinstructions = nullptr;

struct kq_tprofilestandard {
    const char *name;
    int type;
};

// The place in this table is the element's id, since install inserts the rows in order and the
// code finds them by index. A new row belongs at the end, with its id; the first three rows are
// also the ones shown without debug mode.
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

// Can be null, so functions that take an id from their caller test the result; loops bounded by
// the element count use it directly.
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

bool kq_profile_isinstalled()
{
    return ptr_tprofile.elements != nullptr;
}

// Measuring needs all three: enabled, no lock held and a list present. Counters, timers and the
// frame step share this one test.
bool kq_profile_isrecording()
{
    return (ptr_tprofile.flags & kq_profile_flagenabled) != 0 && ptr_tprofile.lockcount == 0 &&
           kq_profile_isinstalled();
}

// The fast timer wraps in 32 bits: differences are taken unsigned.
int32_t kq_profile_since(int32_t stamp)
{
    // For example a stamp of 2147483640 and a later reading of -2147483640 are 16 apart, although
    // the signed difference would overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(kq_driver_getfasttimer()) - static_cast<uint32_t>(stamp));
}

// Added as unsigned because signed overflow is undefined in C++; the sum wraps in the same way as
// the timer.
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

// Silent without debug mode, so callers must repair their state themselves and not count on the
// interrupt to stop the program.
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
    // Runs 1 to 15 and then 0, so memory is sampled at every sixteenth publish. Publishes lie more
    // than 255 ms apart, which puts about four seconds or more between samples; the element shows
    // 0 until the first.
    ptr_tprofile.publishcounter = (ptr_tprofile.publishcounter + 1) % kq_profile_memoryperiod;
    if (ptr_tprofile.publishcounter == 0)
        kq_profile_setaccumulator(kq_profile_elementmemory, static_cast<int32_t>(kq_lowmem_getused()));
    int n = kq_xarray_getnbcell(ptr_tprofile.elements);
    for (int id = 0; id < n; id++) {
        kq_tprofileelement *e = kq_profile_element(id);
        if (e->type == kq_profile_typetext) {
            // The text is copied but not cleared, so it stays on show until someone sets another.
            std::memcpy(e->showntext, e->text, sizeof e->showntext);
            continue;
        }
        e->value = e->accumulator;
        // The memory figure has to survive the fifteen publishes that take no new sample; the
        // others start again from zero.
        if (id != kq_profile_elementmemory)
            e->accumulator = 0;
    }
}

// Run on frames that do not publish. What they gathered is dropped and not summed, so a shown
// value belongs to a single frame.
void kq_profile_resetaccumulators()
{
    int n = kq_xarray_getnbcell(ptr_tprofile.elements);
    for (int id = 0; id < n; id++)
        if (id != kq_profile_elementmemory)
            kq_profile_element(id)->accumulator = 0;
}

} // namespace

void kq_profile_setinstructioncount(kq_tprofileinstructioncount get, kq_tprofileinstructioncount reset)
{
    kq_profile_getinstructions = get;
    kq_profile_resetinstructions = reset;
}

int kq_profile_install()
{
    // A script may install again: the first list goes, not leaks.
    kq_profile_uninstall();
    ptr_tprofile.elements = kq_xarray_newarraydebug(sizeof(kq_tprofileelement), kq_profile_source, __LINE__);
    // The standard elements go first into an empty list, which gives them their fixed ids;
    // elements inserted later follow them.
    for (const kq_tprofilestandard &s : kq_profile_standard)
        kq_profile_insertelement(s.name, s.type);
    kq_profile_clear();
    return 0;
}

int kq_profile_uninstall()
{
    if (ptr_tprofile.elements != nullptr)
        kq_xarray_freedebug(ptr_tprofile.elements, kq_profile_source, __LINE__);
    // Also drops the enabled flag, the locks and the counters, so a second install starts disabled
    // and without the elements added since the first.
    std::memset(&ptr_tprofile, 0, sizeof ptr_tprofile);
    return 0;
}

int kq_profile_enable()
{
    // Refused without a list, so the flag is not left set on an empty record.
    if (kq_profile_isinstalled())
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

// Locks nest: two locks need two unlocks before recording goes on.
int kq_profile_lock()
{
    if (kq_profile_isinstalled())
        ptr_tprofile.lockcount++;
    return 0;
}

int kq_profile_unlock()
{
    if (!kq_profile_isinstalled())
        return 0;
    ptr_tprofile.lockcount--;
    if (ptr_tprofile.lockcount < 0) {
        // Brought back to 0 before the report: a count of -1 would keep recording off, because the
        // tests ask for exactly 0.
        ptr_tprofile.lockcount = 0;
        kq_profile_report("kq_profile_unlock(): Error, profile not locked!", __LINE__);
    }
    return 0;
}

int kq_profile_insertelement(const char *name, int type)
{
    // Answers 0 also when no cell could be added. The new id is not returned; it is the last
    // index, or kq_profile_getnamedelement finds it.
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
    // Letter case is ignored and the first match wins, so an added element with a standard name is
    // never found by it.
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
    // This is the last published figure; what the current frame has gathered so far is in the
    // accumulator and not visible here.
    const kq_tprofileelement *e = kq_profile_element(id);
    return e != nullptr ? e->value : 0;
}

const char *kq_profile_getelementname(int id)
{
    const kq_tprofileelement *e = kq_profile_element(id);
    // Points into the element itself, so it must not be kept past an uninstall.
    return e != nullptr ? e->name : nullptr;
}

int kq_profile_setelementcount(int id, int value)
{
    // Overwrites what the frame has so far, unlike kq_profile_addelementcount; of several calls in
    // one frame the last one counts.
    if (kq_profile_isrecording())
        kq_profile_setaccumulator(id, value);
    return 0;
}

int kq_profile_addelementcount(int id, int amount)
{
    // Negative amounts are ignored, so adding never lowers a counter within its frame, short of a
    // 32-bit wrap.
    if (!kq_profile_isrecording() || amount < 0)
        return 0;
    kq_tprofileelement *e = kq_profile_element(id);
    if (e != nullptr)
        e->accumulator = kq_profile_add(e->accumulator, amount);
    return 0;
}

int kq_profile_setelementstring(int id, const char *text)
{
    kq_tprofileelement *e = kq_profile_element(id);
    // Only a lock stops this, not the disabled state: text set while disabled is shown at the
    // first publish after enabling. Null text empties it.
    if (ptr_tprofile.lockcount == 0 && e != nullptr)
        kq_profile_copyname(e->text, text);
    return 0;
}

int kq_profile_beginelementtime(int id)
{
    kq_tprofileelement *e = kq_profile_element(id);
    if (e == nullptr)
        return 0;
    // Counted even while locked or disabled, so begin and end stay paired when that state changes
    // between them.
    e->depth++;
    if (ptr_tprofile.lockcount != 0)
        return 0;
    // Only the outermost begin takes the stamp. With begin, begin, end, end the depth goes 1, 2,
    // 1, 0 and the time is taken once, over the whole span.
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
        // Reset before the report, so one end too many does not spoil the next begin, which has to
        // reach depth 1 to take its stamp.
        e->depth = 0;
        char message[kq_str_size];
        kq_str_copy(message, "kq_profile_endelementtime() error, element not started: ");
        kq_str_appenddec(message, id);
        kq_profile_report(message, __LINE__);
        return 0;
    }
    if (e->depth > 0 || !kq_profile_isrecording())
        return 0;
    // Already free of timers that ran inside this one, because each of them moved this start
    // forward when it ended.
    int32_t elapsed = kq_profile_since(e->start);
    e->accumulator = kq_profile_add(e->accumulator, elapsed);
    // A timer still running around this one does not count this time. The
    // list is of the array kind: its cells lie in one block.
    auto *cells = static_cast<kq_tprofileelement *>(kq_xarray_getptrcell(ptr_tprofile.elements));
    int n = kq_xarray_getnbcell(ptr_tprofile.elements);
    // Moving the start forward takes the time away from the outer timer. Outer starts at 100 and
    // inner runs from 130 to 150: the outer start becomes 120, and an end at 200 gives 80 and not
    // 100. The two add up to the real 100, so kq_profile_clear can sum all timers without counting
    // time twice.
    for (int other = 0; other < n; other++) {
        kq_tprofileelement &o = cells[other];
        if (other != id && o.type == kq_profile_typetimer && o.depth != 0)
            o.start = kq_profile_add(o.start, elapsed);
    }
    return 0;
}

// The step made once per frame: it closes the frame's figures, publishes or drops them, and then
// starts the next frame. The derived elements must be set before the publish, which clears the
// accumulators.
int kq_profile_clear()
{
    if (!kq_profile_isrecording())
        return 0;
    kq_profile_setaccumulator(kq_profile_elementzovinstructions,
                              kq_profile_getinstructions != nullptr ? kq_profile_getinstructions() : 0);
    kq_tprofileelement *frame = kq_profile_element(kq_profile_elementfasttimer);
    // The span since the end of the previous step, which is the whole frame in fast-timer units.
    if (frame != nullptr)
        frame->accumulator = kq_profile_since(frame->start);
    int ms = kq_driver_gettimer();
    kq_profile_setaccumulator(kq_profile_elementtimer, ms);
    // Whole frames per second, cut down: 16 ms gives 62. A frame of 0 ms shows 0 instead of
    // dividing by it.
    kq_profile_setaccumulator(kq_profile_elementfps,
                              ms > 0 ? static_cast<int32_t>(kq_profile_mspersecond / static_cast<float>(ms)) : 0);
    // "Other" is itself a timer, so it must be 0 before the sum below or it would be subtracted
    // from its own result.
    kq_profile_setaccumulator(kq_profile_elementother, 0);
    uint32_t timed = 0;
    int n = kq_xarray_getnbcell(ptr_tprofile.elements);
    for (int id = 0; id < n; id++) {
        const kq_tprofileelement *e = kq_profile_element(id);
        if (e->type == kq_profile_typetimer)
            timed += static_cast<uint32_t>(e->accumulator);
    }
    // The part of the frame that no timer covered: a frame of 1000 with timers adding up to 600
    // leaves 400.
    kq_profile_setaccumulator(kq_profile_elementother,
                              static_cast<int32_t>(static_cast<uint32_t>(kq_profile_getaccumulator(kq_profile_elementfasttimer)) - timed));
    ptr_tprofile.samplingtime = kq_profile_add(ptr_tprofile.samplingtime, kq_sys_gettimer());
    // With frames of 16 ms the sum reaches 256 on the sixteenth frame; that frame is published and
    // the fifteen before it are dropped.
    if (ptr_tprofile.samplingtime > kq_profile_samplingperiod)
        kq_profile_publish();
    else
        kq_profile_resetaccumulators();
    // Reset on every recorded frame, published or not, so that the count read at the top covers
    // one frame.
    if (kq_profile_resetinstructions != nullptr)
        kq_profile_resetinstructions();
    // Stamped last, so the work of this step is not charged to the next frame.
    if (frame != nullptr)
        frame->start = kq_driver_getfasttimer();
    return 0;
}

int kq_profile_generatedisplaystring(int id, char *buffer)
{
    if (buffer == nullptr)
        return 0;
    // Emptied before the tests, so a disabled profiler or an unknown id leaves an empty string and
    // not old text.
    buffer[0] = 0;
    const kq_tprofileelement *e = kq_profile_element(id);
    if (kq_profile_isenabled() == 0 || e == nullptr)
        return 0;
    // Used without a null test: an element was found just above, so the list exists, and install
    // put this one in first.
    kq_tprofileelement *frame = kq_profile_element(kq_profile_elementfasttimer);
    frame->accumulator = kq_profile_since(frame->start);
    // The published frame time, not the running one refreshed above, so that it comes from the
    // same frame as the element's value.
    const int32_t f = frame->value;
    kq_str_copy(buffer, e->name);
    kq_str_append(buffer, ": ");
    if (e->type == kq_profile_typetext) {
        kq_str_append(buffer, e->showntext);
        return 0;
    }
    kq_str_appenddec(buffer, e->value);
    if (e->type != kq_profile_typetimer)
        return 0;
    kq_str_append(buffer, " (");
    // True until the first publish; dividing by it would give no usable number.
    if (f == 0) {
        kq_str_append(buffer, "0%)");
        return 0;
    }
    char share[kq_str_size];
    // The share of the frame in percent: a value of 250 in a frame of 1000 gives 25.
    kq_str_floattodec(share, static_cast<float>(e->value) * kq_profile_percent / static_cast<float>(f));
    kq_str_append(buffer, share);
    kq_str_append(buffer, "%)");
    return 0;
}

int kq_profile_getnbrow()
{
    if (!kq_profile_isinstalled())
        return 0;
    int n = kq_xarray_getnbcell(ptr_tprofile.elements);
    if (kq_sys_getdebugmode() == 0 && n > kq_profile_nbrowrelease)
        n = kq_profile_nbrowrelease;
    // The extra row carries the name from kq_tolvenar_getname. With only the standard elements
    // this makes 24 rows in debug mode and 4 otherwise.
    return n + 1;
}

int kq_profile_getrow(int index, int fulllength, kq_tprofilerow *row)
{
    if (row == nullptr)
        return -1;
    // The row is emptied before the index is checked, so a refused index still leaves something
    // that can be drawn.
    row->text[0] = 0;
    row->nbbar = 0;
    const int n = kq_profile_getnbrow();
    // Also refuses everything while not installed, when the row count is 0; the element reads
    // further down rely on that.
    if (index < 0 || index >= n)
        return -1;
    if (index == n - 1) {
        kq_str_copy(row->text, kq_tolvenar_getname());
        return 0;
    }
    kq_profile_generatedisplaystring(index, row->text);
    const kq_tprofileelement *e = kq_profile_element(index);
    const int32_t f = kq_profile_element(kq_profile_elementfasttimer)->value;
    // Appends without checking for room: the Fps row adds at most two bars, other rows at most
    // one.
    auto bar = [row](int kind, int length, int r, int g, int b) {
        row->bars[row->nbbar++] = kq_tprofilebar{kind, length, r, g, b};
    };
    // The Fps row draws the frame time from "Timer", not the rate. With a full length of 400, 20
    // ms gives one bar of 200. At 80 ms there is a full bar and a second one of 200, the part that
    // 40 ms takes of the frame. Timer rows scale by the published frame time instead: 250 of 1000
    // gives 100.
    if (index == kq_profile_elementfps) {
        const int32_t t = kq_profile_getelementvalue(kq_profile_elementtimer);
        const float full = static_cast<float>(fulllength);
        if (t <= kq_profile_fullframems) {
            bar(kq_profile_barframe,
                static_cast<int>(static_cast<float>(t) / static_cast<float>(kq_profile_fullframems) * full), 255, 255,
                0);
        } else {
            bar(kq_profile_barframe, fulllength, 255, 255, 0);
            bar(kq_profile_barframe,
                static_cast<int>(static_cast<float>(kq_profile_fullframems) / static_cast<float>(t) * full), 255, 0,
                0);
        }
    } else if (e->type == kq_profile_typetimer && f != 0) {
        // Seconds of frame time times a screen width pass 32 bits.
        bar(kq_profile_bartimer, static_cast<int>(int64_t(e->value) * fulllength / f), 0, 255, 0);
    }
    return 0;
}

int kq_profile_displayconsole()
{
    if (kq_profile_isenabled() == 0 || !kq_profile_isinstalled())
        return 0;
    // Kept below the period by the remainder, so it cannot overflow; the first print comes at the
    // 1024th call made while enabled.
    ptr_tprofile.consolecounter = (ptr_tprofile.consolecounter + 1) % kq_profile_consoleperiod;
    if (ptr_tprofile.consolecounter != 0)
        return 0;
    kq_winbox_printconsol("");
    kq_tprofilerow row;
    const int n = kq_profile_getnbrow();
    for (int i = 0; i < n; i++) {
        // A full length of 0 makes the bars empty; only the text is printed.
        kq_profile_getrow(i, 0, &row);
        kq_winbox_printconsol(row.text);
    }
    return 0;
}
