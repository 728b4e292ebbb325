// Levels: the bundles, named and typed blocks of bytes kept packed or not.
#include "kq_base.h"
#include "kq_base_local.h"
#include "kq_crunch.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_particle.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

using namespace kq_baselocal;

namespace {

// Keeps a level's bundles in one xarray that is created by the first insert and dropped with the
// last delete, each cell owning a data block and a field. Callers name a bundle by its index, and
// the accessors go through one range-checked lookup that turns a null level or a bad index into
// null, zero or no action. Data is stored either plain or packed: asking for the pointer unpacks
// it in place, and crunching goes back to plain bytes before it packs with another method. The
// recorded size stays the unpacked one throughout, while the packed size and the method change
// together with the block.
kq_tbasebundle *cell(kq_tbase *level, int index)
{
    if (level == nullptr || index < 0 || index >= kq_xarray_getnbcell(level->bundle))
        return nullptr;
    return static_cast<kq_tbasebundle *>(kq_xarray_getcell(level->bundle, index, 0));
}

// A missing bundle reads as T{}, so a caller cannot tell a bad index from a stored 0 or null.
template <typename T> T getvalue(kq_tbase *level, int index, T kq_tbasebundle::*field)
{
    kq_tbasebundle *b = cell(level, index);
    return b != nullptr ? b->*field : T{};
}

// A bad index drops the value silently; callers that hand over a pointer get no sign that it was
// not taken.
template <typename T> void setvalue(kq_tbase *level, int index, T kq_tbasebundle::*field, T value)
{
    if (kq_tbasebundle *b = cell(level, index))
        b->*field = value;
}

using kq_tbundletext = char[kq_base_bundlenamesize];

// The result points into the cell itself rather than to a copy, so it must not be kept past the
// bundle's deletion.
char *gettext(kq_tbase *level, int index, kq_tbundletext kq_tbasebundle::*field)
{
    kq_tbasebundle *b = cell(level, index);
    return b != nullptr ? b->*field : nullptr;
}

void settext(kq_tbase *level, int index, kq_tbundletext kq_tbasebundle::*field, const char *text)
{
    if (kq_tbasebundle *b = cell(level, index))
        kq_str_copysize(b->*field, text, kq_base_bundlenamesize);
}

// Frees what the bundle owns and nulls both pointers, so a second call does nothing. The user
// pointer is left alone: it stays the caller's to free.
void release(kq_tbasebundle *bundle)
{
    if (bundle->data != nullptr)
        kq_mem_deallocdebug(bundle->data, source, __LINE__);
    bundle->data = nullptr;
    if (bundle->field != nullptr)
        kq_field_free(bundle->field);
    bundle->field = nullptr;
}

// The packed stream is trusted no further than its packed size: unless it
// yields exactly size bytes the bundle stays packed as it was.
bool unpack(kq_tbasebundle *bundle)
{
    // Plain bytes need no work, so this succeeds even for a bundle that has no data yet.
    if (bundle->crunch == kq_crunch_typestore)
        return true;
    // The claimed size is held against the most this many packed bytes could yield, before any
    // memory is asked for, so a false size cannot cause a huge allocation.
    if (bundle->data == nullptr || bundle->size <= 0 || bundle->packedsize < 0 ||
        bundle->size > kq_crunch_getmaxunpacked(bundle->packedsize, bundle->crunch))
        return false;
    auto *block = static_cast<uint8_t *>(kq_mem_allocdebug(static_cast<unsigned>(bundle->size), source, __LINE__));
    if (block == nullptr)
        return false;
    // The unpacker gets the addresses of these two cursors, so copies are passed and the block
    // pointers stay usable for the deallocations below.
    uint8_t *from = bundle->data;
    uint8_t *to = block;
    if (kq_crunch_unpackbounded(&from, bundle->data + bundle->packedsize, &to, bundle->size, bundle->crunch) != 0) {
        kq_mem_deallocdebug(block, source, __LINE__);
        return false;
    }
    // The packed block goes only once the whole result is there; each failure above leaves the
    // bundle as it was.
    kq_mem_deallocdebug(bundle->data, source, __LINE__);
    bundle->data = block;
    bundle->crunch = kq_crunch_typestore;
    // In the stored state both sizes are equal, as kq_base_setbundledata also sets them.
    bundle->packedsize = bundle->size;
    return true;
}

// kq_crunch_getsize wraps past what one block can hold: such a bundle
// stays unpacked.
void pack(kq_tbasebundle *bundle, int method)
{
    // Worked out in 64 bits because doubling an int size can overflow: 1,500,000,000 gives
    // 3,000,000,000 here, which a 32-bit int cannot hold.
    int64_t most = 2 * static_cast<int64_t>(bundle->size) + kq_crunch_getsize(0);
    if (bundle->data == nullptr || most > static_cast<int64_t>(kq_mem_sizemax))
        return;
    auto *block = static_cast<uint8_t *>(
        kq_mem_allocdebug(static_cast<unsigned>(kq_crunch_getsize(bundle->size)), source, __LINE__));
    if (block == nullptr)
        return;
    // Goes in as the number of plain bytes and comes back as the number of packed ones.
    int length = bundle->size;
    kq_crunch_pack(bundle->data, nullptr, block, 0, &length, method);
    kq_mem_deallocdebug(bundle->data, source, __LINE__);
    if (length > 0) {
        // The block was sized for the worst case and is cut to what was used. If the reallocation
        // fails the larger block is kept, which is still valid.
        void *shrunk = kq_mem_reallocdebug(block, static_cast<unsigned>(length), source, __LINE__);
        if (shrunk != nullptr)
            block = static_cast<uint8_t *>(shrunk);
    }
    bundle->data = block;
    bundle->packedsize = length;
    bundle->crunch = method;
}

} // namespace

// Appends a bundle and returns its index, or -1 when there is no level or no cell. Names are not
// checked for duplicates.
int kq_base_insertbundle(kq_tbase *level, const char *name)
{
    if (level == nullptr)
        return -1;
    if (level->bundle == nullptr)
        level->bundle = kq_xarray_newarraydebug(sizeof(kq_tbasebundle), source, __LINE__);
    auto *b = static_cast<kq_tbasebundle *>(kq_xarray_insertcellenddebug(level->bundle, source, __LINE__));
    if (b == nullptr)
        return -1;
    kq_str_copysize(b->name, name, kq_base_bundlenamesize);
    // The new cell is the last one, so with three bundles before the call the index is 3.
    return kq_xarray_getnbcell(level->bundle) - 1;
}

void kq_base_deletebundle(kq_tbase *level, int index)
{
    kq_tbasebundle *b = cell(level, index);
    if (b == nullptr)
        return;
    release(b);
    kq_xarray_deletecelldebug(level->bundle, index, source, __LINE__);
    // An empty list is freed and its pointer nulled, which is the state kq_base_insertbundle tests
    // for when it makes a new one.
    if (kq_xarray_getnbcell(level->bundle) == 0) {
        kq_xarray_freedebug(level->bundle, source, __LINE__);
        level->bundle = nullptr;
    }
}

void kq_base_freebundle(kq_tbase *level)
{
    if (level == nullptr)
        return;
    // The cells' blocks and fields must go before the array, since the array holds the only
    // pointers to them used here.
    for (int i = 0; i < kq_xarray_getnbcell(level->bundle); i++)
        release(cell(level, i));
    if (level->bundle != nullptr)
        kq_xarray_freedebug(level->bundle, source, __LINE__);
    level->bundle = nullptr;
}

int kq_base_getnbbundle(kq_tbase *level)
{
    return level != nullptr ? kq_xarray_getnbcell(level->bundle) : 0;
}

// With several bundles of one name the lowest index wins; -1 means none matched or the level is
// null.
int kq_base_getnamedbundle(kq_tbase *level, const char *name)
{
    for (int i = 0; i < kq_base_getnbbundle(level); i++)
        if (kq_str_cmpcase(cell(level, i)->name, name) == 0)
            return i;
    return -1;
}

char *kq_base_getbundlename(kq_tbase *level, int index)
{
    return gettext(level, index, &kq_tbasebundle::name);
}

void kq_base_setbundlename(kq_tbase *level, int index, const char *name)
{
    settext(level, index, &kq_tbasebundle::name, name);
}

char *kq_base_getbundletype(kq_tbase *level, int index)
{
    return gettext(level, index, &kq_tbasebundle::type);
}

void kq_base_setbundletype(kq_tbase *level, int index, const char *type)
{
    settext(level, index, &kq_tbasebundle::type, type);
}

// This is the unpacked size even while the data is packed, so it can be read without unpacking.
int kq_base_getbundlesize(kq_tbase *level, int index)
{
    return getvalue(level, index, &kq_tbasebundle::size);
}

// The block is stored, not copied, and release later hands it to kq_mem_deallocdebug, so it must
// come from that allocator. The bytes count as plain, whatever the bundle held before.
void kq_base_setbundledata(kq_tbase *level, int index, uint8_t *data, int size)
{
    kq_tbasebundle *b = cell(level, index);
    if (b == nullptr)
        return;
    b->data = data;
    b->size = size;
    b->packedsize = size;
    b->crunch = kq_crunch_typestore;
}

// Unpacks the bundle for good as a side effect; null when that fails. The pointer stays good until
// the bundle is crunched, deleted or given other data.
uint8_t *kq_base_getbundlepointer(kq_tbase *level, int index)
{
    kq_tbasebundle *b = cell(level, index);
    return b != nullptr && unpack(b) ? b->data : nullptr;
}

int kq_base_getbundlecrunch(kq_tbase *level, int index)
{
    return getvalue(level, index, &kq_tbasebundle::crunch);
}

void kq_base_crunchbundle(kq_tbase *level, int index, int method)
{
    kq_tbasebundle *b = cell(level, index);
    // The unsigned comparison rejects negative methods as well: -1 becomes 4294967295, above the
    // highest type.
    if (b == nullptr || static_cast<uint32_t>(method) > static_cast<uint32_t>(kq_crunch_typemultiple) ||
        b->size <= 0 || method == b->crunch)
        return;
    // Packing starts from plain bytes, so a bundle packed by another method is unpacked first.
    // When plain storage was asked for, that is already the whole job.
    if (!unpack(b) || method == kq_crunch_typestore)
        return;
    pack(b, method);
}

kq_tfield *kq_base_getbundlefield(kq_tbase *level, int index)
{
    return getvalue(level, index, &kq_tbasebundle::field);
}

// The bundle takes the field over: release passes it to kq_field_free.
void kq_base_setbundlefield(kq_tbase *level, int index, kq_tfield *field)
{
    setvalue(level, index, &kq_tbasebundle::field, field);
}

int kq_base_getbundleuserid(kq_tbase *level, int index)
{
    return getvalue(level, index, &kq_tbasebundle::userid);
}

void kq_base_setbundleuserid(kq_tbase *level, int index, int id)
{
    setvalue(level, index, &kq_tbasebundle::userid, id);
}

void *kq_base_getbundleuserpointer(kq_tbase *level, int index)
{
    return getvalue(level, index, &kq_tbasebundle::userptr);
}

void kq_base_setbundleuserpointer(kq_tbase *level, int index, void *pointer)
{
    setvalue(level, index, &kq_tbasebundle::userptr, pointer);
}

kq_tparticleemitter *kq_base_createparticleemitterfrombundle(kq_tbase *level, int index)
{
    kq_tbasebundle *b = cell(level, index);
    if (b == nullptr || kq_str_cmpcase(b->type, "particleemitter") != 0)
        return nullptr;
    char name[kq_file_namesize];
    kq_sys_getfiletmp(name);
    // Unpacking does not alter the size, so it can be read before the pointer is fetched.
    const int size = b->size;
    const uint8_t *data = kq_base_getbundlepointer(level, index);
    // The loader takes a file name, so the bytes are installed as a memory file under a temporary
    // name. They are the bundle's own block, which must stay in place until the uninstall below.
    kq_filememory_directinstall(name, data, data != nullptr ? size : 0);
    kq_tparticleemitter *emitter = kq_particle_emitterload(name);
    kq_filememory_uninstall(name);
    if (emitter == nullptr)
        return nullptr;
    // The emitter carries its material and model by name; both are looked up in this level and
    // bound as indices.
    kq_particle_emittersetmaterial(emitter, kq_world3d_getnamedmaterial3dindex(level->world,
                                                                               kq_particle_emittergetmaterialname(emitter)));
    kq_particle_emittersetmodel(emitter, kq_base_getnamedmodel(level, kq_particle_emittergetmodelname(emitter)));
    return emitter;
}
