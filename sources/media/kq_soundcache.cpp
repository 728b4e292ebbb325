// The sound system's nested init and reset, the cache of loaded sounds with
// its age-based replacement, the queue of files loading a block a frame, the
// per-frame pump and the random ambient player.
#include <cstdint>
#include <cstring>

#include "kq_driver.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_sound.h"
#include "kq_sound_local.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_xarray.h"

namespace {

constexpr int kq_sound_maxglobalvolume = 256;
// A queued load with either of these flags is cached when it completes, but kq_sound_mixer does
// not start it.
constexpr int kq_sound_keepflags = kq_soundvoice_flaglockvoice | kq_soundvoice_flagloop;
// Clears the sign bit, so the elapsed count wraps to 0 after 2147483647 instead of turning
// negative and staying below every delay.
constexpr int kq_sound_elapsedmask = 0x7fffffff;
constexpr int kq_sound_normalpitch = 256;
constexpr int64_t kq_sound_maxcachebytes = INT32_MAX;

int kq_sound_nbcell()
{
    return kq_xarray_getnbcell(ptr_tglobalsound.cache);
}

kq_tsoundcache *kq_sound_cell(int index)
{
    return static_cast<kq_tsoundcache *>(kq_xarray_getcell(ptr_tglobalsound.cache, index, 0));
}

// A null sound is what marks a cell as free for kq_sound_storecell. The cell owns its sound, so
// the pointer is cleared together with the release.
void kq_sound_emptycell(kq_tsoundcache *cell)
{
    if (cell->sound != nullptr)
        kq_sound_free(cell->sound);
    cell->name[0] = 0;
    cell->sound = nullptr;
    cell->age = 0;
}

// The first cell that pred accepts, or null.
template <typename P> kq_tsoundcache *kq_sound_firstcell(P pred)
{
    for (int i = 0; i < kq_sound_nbcell(); i++) {
        kq_tsoundcache *cell = kq_sound_cell(i);
        if (pred(cell))
            return cell;
    }
    return nullptr;
}

// The read works on both the handle and the buffer, so it is stopped before either goes away. The
// entry keeps its place in the queue; the caller has to remove or clear it.
void kq_sound_closeentry(kq_tsoundqueue *entry)
{
    kq_file_asyncstop(entry->async);
    entry->async = nullptr;
    kq_file_close(entry->handle);
    if (entry->buffer != nullptr)
        kq_mem_deallocdebug(entry->buffer, __FILE__, __LINE__);
    entry->buffer = nullptr;
}

// The entries behind move one place forward; the last is cleared.
void kq_sound_removeentry(int index)
{
    kq_tsoundqueue *q = ptr_tglobalsound.queue;
    int n = ptr_tglobalsound.nbqueue;
    // Source and target overlap, hence memmove. With 3 entries and index 0 two entries move; for
    // the last entry the size is 0 and only the clearing below takes effect.
    std::memmove(&q[index], &q[index + 1], sizeof(kq_tsoundqueue) * static_cast<size_t>(n - index - 1));
    std::memset(&q[n - 1], 0, sizeof(kq_tsoundqueue));
    ptr_tglobalsound.nbqueue = n - 1;
}

// Drops the pending loads but keeps the array itself, so new loads can be queued afterwards. Only
// kq_sound_reset releases the array.
void kq_sound_closequeue()
{
    if (ptr_tglobalsound.queue == nullptr)
        return;
    for (int i = 0; i < ptr_tglobalsound.nbqueue; i++)
        kq_sound_closeentry(&ptr_tglobalsound.queue[i]);
    std::memset(ptr_tglobalsound.queue, 0, sizeof(kq_tsoundqueue) * kq_sound_nbqueue);
    ptr_tglobalsound.nbqueue = 0;
}

kq_tsoundambient *kq_sound_ambientcell(int index)
{
    return static_cast<kq_tsoundambient *>(kq_xarray_getcell(ptr_tglobalsound.ambient, index, 0));
}

} // namespace

// ---- shared with the plays by name ----

void kq_sound_ageall()
{
    for (int i = 0; i < kq_sound_nbcell(); i++) {
        kq_tsoundcache *cell = kq_sound_cell(i);
        // A cell that is not renewed reaches 0 after kq_sound_maxage of these passes and may then
        // be replaced by kq_sound_storecell.
        if (cell->age > 0)
            cell->age--;
    }
}

kq_tsoundcache *kq_sound_findcell(const char *filename)
{
    return kq_sound_firstcell([&](kq_tsoundcache *c) {
        return c->sound != nullptr && kq_str_cmpcase(c->name, filename) == 0;
    });
}

kq_tsoundcache *kq_sound_storecell(const char *filename, bool *nocell)
{
    *nocell = false;
    kq_tsoundcache *cell = kq_sound_firstcell([](kq_tsoundcache *c) { return c->sound == nullptr; });
    if (cell == nullptr)
        cell = kq_sound_firstcell([](kq_tsoundcache *c) { return c->age == 0; });
    // Every cell is filled and still has some age left. The flag lets the caller tell this from a
    // file that did not load.
    if (cell == nullptr) {
        *nocell = true;
        return nullptr;
    }
    // The load comes before the old sound is freed: when it fails, the chosen cell keeps its
    // previous name, sound and age.
    kq_tsound *sound = kq_sound_loadall(filename);
    if (sound == nullptr)
        return nullptr;
    if (cell->sound != nullptr)
        kq_sound_free(cell->sound);
    kq_sound_copyname(cell->name, filename);
    cell->sound = sound;
    cell->age = kq_sound_maxage;
    return cell;
}

// Every queued entry holds a file being read: a file of size 0 is never queued.
int kq_sound_findqueued(const char *filename)
{
    for (int i = 0; i < ptr_tglobalsound.nbqueue; i++)
        if (kq_str_cmpcase(ptr_tglobalsound.queue[i].name, filename) == 0)
            return i;
    return -1;
}

// A missing or empty file would complete at once without caching, and its
// replay would queue it again every frame: it is not queued at all.
void kq_sound_queueload(const char *filename, int volume, int pitch, int panning, int flag)
{
    int size = kq_file_getsize(filename);
    if (size <= 0 || ptr_tglobalsound.queue == nullptr)
        return;
    kq_tsoundqueue *entry = &ptr_tglobalsound.queue[ptr_tglobalsound.nbqueue];
    kq_sound_copyname(entry->name, filename);
    entry->size = size;
    entry->buffer = kq_mem_clearallocdebug(size, __FILE__, __LINE__);
    if (entry->buffer == nullptr) {
        // The count has not been raised yet, so clearing the slot leaves the queue as it was
        // before the call.
        std::memset(entry, 0, sizeof *entry);
        return;
    }
    entry->handle = -1;
    kq_file_open(filename, &entry->handle, 1);
    entry->async = kq_file_asyncstart(entry->handle, size, entry->buffer, ptr_tglobalsound.streamblocksize);
    entry->volume = volume;
    entry->pitch = pitch;
    entry->panning = panning;
    entry->flag = flag;
    // Raised last, so kq_sound_findqueued and the mixer see the entry only once all its fields are
    // set.
    ptr_tglobalsound.nbqueue++;
}

// ---- lifecycle ----

void kq_sound_init()
{
    // Only the step from 0 to 1 sets anything up; further calls just count. After two inits the
    // first reset only lowers the count and the second one tears down.
    if (++ptr_tglobalsound.initcount != 1)
        return;
    kq_driver_soundinit();
    ptr_tglobalsound.cache = kq_xarray_newarraydebug(sizeof(kq_tsoundcache), __FILE__, __LINE__);
    kq_xarray_insertblockdebug(ptr_tglobalsound.cache, 0, kq_sound_nbcache, __FILE__, __LINE__);
    ptr_tglobalsound.globalvolume = kq_sound_maxglobalvolume;
    ptr_tglobalsound.streamblocksize = 0;
    ptr_tglobalsound.queue = static_cast<kq_tsoundqueue *>(
        kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tsoundqueue)) * kq_sound_nbqueue, __FILE__, __LINE__));
    ptr_tglobalsound.nbqueue = 0;
    std::memset(ptr_tglobalsound.voices, 0, sizeof ptr_tglobalsound.voices);
    // A list made while sound was off would otherwise be lost with its memory.
    kq_sound_randomfree();
    ptr_tglobalsound.ambientfrequency = 0;
    ptr_tglobalsound.ambientelapsed = 0;
    // With a delay of 0 the first ambient sound is due as soon as any time has elapsed.
    ptr_tglobalsound.ambientdelay = 0;
}

void kq_sound_reset()
{
    int count = --ptr_tglobalsound.initcount;
    if (count < 0) {
        // Back to 0 after an unmatched reset. Left at -1, the next kq_sound_init would count up to
        // 0 and return without setting anything up.
        ptr_tglobalsound.initcount = 0;
        kq_sys_interrupt("Error in kq_sound_reset(), kq_sound_init() was not called", __FILE__, __LINE__);
        return;
    }
    if (count > 0)
        return;
    // The sounds are reachable only through the cells, so they are freed before the array that
    // holds the cells.
    for (int i = 0; i < kq_sound_nbcell(); i++)
        kq_sound_emptycell(kq_sound_cell(i));
    kq_xarray_freedebug(ptr_tglobalsound.cache, __FILE__, __LINE__);
    ptr_tglobalsound.cache = nullptr;
    kq_sound_closequeue();
    if (ptr_tglobalsound.queue != nullptr)
        kq_mem_deallocdebug(ptr_tglobalsound.queue, __FILE__, __LINE__);
    ptr_tglobalsound.queue = nullptr;
    kq_driver_soundreset();
    kq_sound_randomfree();
}

// ---- cache ----

int kq_sound_getcachesize()
{
    return kq_sound_nbcell();
}

// Grows and shrinks at the end of the array. Shrinking frees the sounds in the dropped cells
// whatever their age, and a failed insertion leaves the cache at the size reached so far.
void kq_sound_setcachesize(int nbcache)
{
    kq_txarray *cache = ptr_tglobalsound.cache;
    if (cache == nullptr || nbcache < 0)
        return;
    // Cells that no heap block could hold are refused at once, not grown one
    // by one until the memory runs out.
    if (int64_t{nbcache} * static_cast<int64_t>(sizeof(kq_tsoundcache)) > kq_sound_maxcachebytes)
        return;
    while (kq_sound_nbcell() < nbcache)
        if (kq_xarray_insertcellenddebug(cache, __FILE__, __LINE__) == nullptr)
            return;
    while (kq_sound_nbcell() > nbcache) {
        // Emptied before the deletion, which would otherwise lose the only pointer to the sound.
        kq_sound_emptycell(kq_sound_cell(kq_sound_nbcell() - 1));
        kq_xarray_deletecellenddebug(cache, __FILE__, __LINE__);
    }
}

void kq_sound_cache(const char *filename)
{
    if (kq_driver_issoundenabled() == 0 || filename == nullptr || filename[0] == 0)
        return;
    // Ages all cells even when the sound is already present; the hit below is then set back to
    // full age, so only the others have grown older.
    kq_sound_ageall();
    if (kq_tsoundcache *cell = kq_sound_findcell(filename)) {
        cell->age = kq_sound_maxage;
        return;
    }
    bool nocell = false;
    kq_sound_storecell(filename, &nocell);
}

void kq_sound_uncache(const char *filename)
{
    if (kq_driver_issoundenabled() == 0 || filename == nullptr || filename[0] == 0)
        return;
    // A pending load is cancelled too, otherwise its completion would put the sound back into the
    // cache.
    int index = kq_sound_findqueued(filename);
    if (index >= 0) {
        kq_sound_closeentry(&ptr_tglobalsound.queue[index]);
        kq_sound_removeentry(index);
    }
    if (kq_tsoundcache *cell = kq_sound_findcell(filename))
        kq_sound_emptycell(cell);
}

void kq_sound_uncacheall()
{
    if (kq_driver_issoundenabled() == 0)
        return;
    kq_sound_closequeue();
    for (int i = 0; i < kq_sound_nbcell(); i++)
        kq_sound_emptycell(kq_sound_cell(i));
}

void kq_sound_mixer()
{
    if (kq_driver_issoundenabled() == 0)
        return;
    // Only the front entry is read, one step per call, so queued files load strictly one after
    // another. A result of 0 is taken as the end of the read.
    if (ptr_tglobalsound.nbqueue > 0 && kq_file_asyncread(ptr_tglobalsound.queue[0].async) == 0) {
        kq_tsoundqueue *entry = &ptr_tglobalsound.queue[0];
        kq_file_asyncstop(entry->async);
        entry->async = nullptr;
        kq_file_close(entry->handle);
        // The loader finds the memory file before the disk one.
        kq_filememory_directinstall(entry->name, entry->buffer, entry->size);
        kq_mem_deallocdebug(entry->buffer, __FILE__, __LINE__);
        // kq_sound_closeentry frees any buffer that is not null, so the pointer must not outlive
        // its block while the entry is still queued.
        entry->buffer = nullptr;
        kq_sound_cache(entry->name);
        kq_filememory_uninstall(entry->name);
        // Still queued: a sound the cache could not take is dropped here.
        if ((entry->flag & kq_sound_keepflags) == 0)
            kq_sound_play2d(entry->name, entry->volume, entry->pitch, entry->panning, entry->flag);
        // The play above takes its name and settings from this entry, so the shift that overwrites
        // it comes last.
        kq_sound_removeentry(0);
    }
    kq_driver_soundmixer();
}

// ---- random ambient player ----

void kq_sound_randomsetfrequency(int frequency)
{
    ptr_tglobalsound.ambientfrequency = frequency;
}

// An entry weighs priority + 1, so priority 0 can still be drawn. The sound pointer is stored as
// given, and kq_sound_randomfree releases just the list, so the sound must stay valid as long as
// the list is in use.
void kq_sound_randominsert(const char *name, kq_tsound *sound, int volume, int priority)
{
    if (ptr_tglobalsound.ambient == nullptr)
        ptr_tglobalsound.ambient = kq_xarray_newarraydebug(sizeof(kq_tsoundambient), __FILE__, __LINE__);
    auto *cell = static_cast<kq_tsoundambient *>(
        kq_xarray_insertcellenddebug(ptr_tglobalsound.ambient, __FILE__, __LINE__));
    if (cell == nullptr)
        return;
    kq_sound_copyname(cell->name, name);
    cell->sound = sound;
    cell->volume = volume;
    cell->priority = priority;
    ptr_tglobalsound.ambienttotal += priority + 1;
}

void kq_sound_randommanage()
{
    kq_txarray *list = ptr_tglobalsound.ambient;
    if (list == nullptr)
        return;
    // Added as unsigned, since a signed sum could overflow.
    ptr_tglobalsound.ambientelapsed = static_cast<int>(
        (static_cast<uint32_t>(ptr_tglobalsound.ambientelapsed) + static_cast<uint32_t>(kq_driver_gettimer())) &
        kq_sound_elapsedmask);
    if (ptr_tglobalsound.ambientelapsed <= ptr_tglobalsound.ambientdelay)
        return;
    int r = kq_sys_getsegmentrandom(0, ptr_tglobalsound.ambienttotal);
    // Walks the running weight until it passes the draw. With priorities 0 and 2 the weights are 1
    // and 3: a draw of 0 takes the first entry, 1 to 3 the second.
    int64_t sum = 0;
    for (int i = 0; i < kq_xarray_getnbcell(list); i++) {
        kq_tsoundambient *cell = kq_sound_ambientcell(i);
        sum += int64_t{cell->priority} + 1;
        if (sum > r) {
            // An entry without a sound record is played by name instead.
            if (cell->sound != nullptr)
                kq_sound_playvoice2d(cell->sound, cell->volume, kq_sound_normalpitch, 0, 0);
            else
                kq_sound_play2d(cell->name, cell->volume, kq_sound_normalpitch, 0, 0);
            break;
        }
    }
    int frequency = ptr_tglobalsound.ambientfrequency;
    // The frequency is really a waiting time in timer units: 1000 gives a next delay between 500
    // and 1000, so larger values mean rarer sounds.
    ptr_tglobalsound.ambientdelay = kq_sys_getsegmentrandom(frequency >> 1, frequency);
    ptr_tglobalsound.ambientelapsed = 0;
}

void kq_sound_randomfree()
{
    if (ptr_tglobalsound.ambient != nullptr)
        kq_xarray_freedebug(ptr_tglobalsound.ambient, __FILE__, __LINE__);
    ptr_tglobalsound.ambient = nullptr;
    // The total must match the list, or the first draws from a new list would be made against the
    // old weights.
    ptr_tglobalsound.ambienttotal = 0;
}
