#include "kq_stringarray.h"

#include <algorithm>
#include <cstring>

#include "kq_mem.h"
#include "kq_stringarray_local.h"

using namespace kq_stringarraylocal;

// Shared with the stored form (kq_stringarray_local.h).
namespace kq_stringarraylocal {

bool isplain(const kq_tstringarray *t)
{
    return (t->flags & kq_stringarray_flagplain) != 0;
}

int count(const kq_tstringarray *t)
{
    return kq_xarray_getnbcell(t->entries);
}

entry *at(const kq_tstringarray *t, int i)
{
    return static_cast<entry *>(kq_xarray_getcell(t->entries, i, 0));
}

int32_t *plainat(const kq_tstringarray *t, int i)
{
    return static_cast<int32_t *>(kq_xarray_getcell(t->entries, i, 0));
}

int textoffset(const kq_tstringarray *t, int i)
{
    return isplain(t) ? *plainat(t, i) : at(t, i)->offset;
}

char *textat(const kq_tstringarray *t, int offset)
{
    return static_cast<char *>(kq_xarray_getptrcell(t->text)) + offset;
}

bool inrange(const kq_tstringarray *t, int index)
{
    return t != nullptr && index >= 0 && index < count(t);
}

int lowerbyte(const char *s)
{
    int c = static_cast<unsigned char>(s[0]);
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

int32_t *newheads()
{
    auto *heads = static_cast<int32_t *>(kq_mem_allocdebug(kq_stringarray_headsbytes, __FILE__, __LINE__));
    for (int s = 0; s < kq_stringarray_nbhash; s++)
        heads[s] = -1;
    return heads;
}

kq_txarray *newentries(bool plain)
{
    return kq_xarray_newfastarraydebug(plain ? kq_stringarray_intsize : static_cast<int>(sizeof(entry)), __FILE__,
                                       __LINE__);
}

uint32_t kq_stringarray_stamps = 0;

uint32_t newstamp()
{
    // 0 stays "no table".
    if (++kq_stringarray_stamps == 0)
        ++kq_stringarray_stamps;
    return kq_stringarray_stamps;
}

kq_tstringarray *newrecord()
{
    auto *t = static_cast<kq_tstringarray *>(kq_mem_clearallocdebug(sizeof(kq_tstringarray), __FILE__, __LINE__));
    if (t == nullptr)
        return nullptr;
    t->text = kq_xarray_newfastarraydebug(1, __FILE__, __LINE__);
    t->stamp = newstamp();
    return t;
}

} // namespace kq_stringarraylocal

namespace {

// Whether the buffer can take text and its terminator: offsets are 32-bit
// and the buffer is one block, so a text that would not fit is refused
// before any entry changes, never stored at an offset past the buffer.
bool textfits(const kq_tstringarray *t, const char *text)
{
    const int64_t n = static_cast<int64_t>(std::strlen(text)) + 1;
    const int64_t used = t->text != nullptr ? t->text->capacity : 0;
    return kq_mem_getcellbytes(used + n, 1) >= 0;
}

// The text and its terminator at the end of the buffer; its offset.
int appendtext(kq_tstringarray *t, const char *text)
{
    int offset = kq_xarray_getnbcell(t->text);
    int n = static_cast<int>(std::strlen(text)) + 1;
    void *p = kq_xarray_insertblocknzdebug(t->text, offset, n, __FILE__, __LINE__);
    if (p != nullptr)
        std::memcpy(p, text, static_cast<size_t>(n));
    return offset;
}

// Removes the text at offset and lowers every offset behind it.
void removetext(kq_tstringarray *t, int offset)
{
    int n = static_cast<int>(std::strlen(textat(t, offset))) + 1;
    kq_xarray_deleteblockdebug(t->text, offset, n, __FILE__, __LINE__);
    int nb = count(t);
    for (int i = 0; i < nb; i++) {
        int32_t *o = isplain(t) ? plainat(t, i) : &at(t, i)->offset;
        if (*o > offset)
            *o -= n;
    }
}

} // namespace

namespace kq_stringarraylocal {

const entry *entryblock(const kq_tstringarray *t)
{
    return static_cast<const entry *>(kq_xarray_getptrcell(t->entries));
}

const char *textblock(const kq_tstringarray *t)
{
    return static_cast<const char *>(kq_xarray_getptrcell(t->text));
}

} // namespace kq_stringarraylocal

namespace {

// Entry i is the one a lookup of text (checksum h, folded first byte) stops
// at; the checksum is compared before the text is touched.
bool entrymatches(const entry *block, const char *texts, int i, int32_t h, int first, const char *text, bool fold)
{
    const entry *e = &block[i];
    if (e->hash != h)
        return false;
    const char *s = texts + e->offset;
    return lowerbyte(s) == first && (fold ? kq_str_cmpcase(s, text) : kq_str_cmp(s, text)) == 0;
}

int groupstart(const entry *block, int i)
{
    while (block[i].prevdup >= 0)
        i = block[i].prevdup;
    return i;
}

// Exact or case-folded lookup in the hash chains; the group's start. The
// entries are one block (a fast array) and the chains name only entries
// of the table, so the walk indexes the block.
int hashlookupwith(const kq_tstringarray *t, const char *text, bool fold, int32_t h);

int hashlookup(const kq_tstringarray *t, const char *text, bool fold)
{
    return hashlookupwith(t, text, fold, kq_str_getcrccase(text));
}

// h is kq_str_getcrccase of text, computed by the caller.
int hashlookupwith(const kq_tstringarray *t, const char *text, bool fold, int32_t h)
{
    int first = lowerbyte(text);
    const entry *block = entryblock(t);
    const char *texts = textblock(t);
    for (int i = t->heads[h & kq_stringarray_hashmask]; i >= 0; i = block[i].nextslot)
        if (entrymatches(block, texts, i, h, first, text, fold))
            return groupstart(block, i);
    return -1;
}

// ---- the slot index ----
//
// kq_stringarray_nbhash + 1 starts, then for each slot its chain in chain
// order as (checksum, entry) pairs: the same candidates in the same order
// as the walk, read from one block instead of one entry after another.

constexpr int kq_stringarray_indexstarts = kq_stringarray_nbhash + 1;
// The index is built once the walks since the last change reach the
// entry count over this, so building costs a few walks per lookup at most.
constexpr int kq_stringarray_walksperentry = 8;
// Smaller tables always walk: their chains are short.
constexpr int kq_stringarray_indexminentries = 64;

// Every change of a table passes here.
void dropindex(kq_tstringarray *t)
{
    if (t->slotindex != nullptr)
        kq_mem_deallocdebug(t->slotindex, __FILE__, __LINE__);
    t->slotindex = nullptr;
    t->walks = 0;
    t->stamp = kq_stringarraylocal::newstamp();
}

void buildindex(kq_tstringarray *t)
{
    int nb = count(t);
    auto *index = static_cast<int32_t *>(kq_mem_allocdebug(
        (kq_stringarray_indexstarts + 2 * static_cast<size_t>(nb)) * kq_stringarray_intsize, __FILE__, __LINE__));
    if (index == nullptr)
        return;
    const entry *block = entryblock(t);
    int32_t *pairs = index + kq_stringarray_indexstarts;
    int k = 0;
    for (int s = 0; s < kq_stringarray_nbhash; s++) {
        index[s] = k;
        for (int i = t->heads[s]; i >= 0 && k < nb; i = block[i].nextslot, k++) {
            pairs[2 * k] = block[i].hash;
            pairs[2 * k + 1] = i;
        }
    }
    index[kq_stringarray_nbhash] = k;
    t->slotindex = index;
}

int indexlookup(const kq_tstringarray *t, const char *text, bool fold)
{
    int32_t h = kq_str_getcrccase(text);
    int first = lowerbyte(text);
    const entry *block = entryblock(t);
    const char *texts = textblock(t);
    const int32_t *pairs = t->slotindex + kq_stringarray_indexstarts;
    int s = h & kq_stringarray_hashmask;
    for (int k = t->slotindex[s]; k < t->slotindex[s + 1]; k++)
        if (pairs[2 * k] == h && entrymatches(block, texts, pairs[2 * k + 1], h, first, text, fold))
            return groupstart(block, pairs[2 * k + 1]);
    return -1;
}

// The lookups of the public operations: the walk until the index pays.
int tablelookup(kq_tstringarray *t, const char *text, bool fold)
{
    if (t->slotindex == nullptr) {
        int nb = count(t);
        if (nb < kq_stringarray_indexminentries)
            return hashlookup(t, text, fold);
        if (t->walks < nb / kq_stringarray_walksperentry) {
            t->walks++;
            return hashlookup(t, text, fold);
        }
        buildindex(t);
        if (t->slotindex == nullptr)
            return hashlookup(t, text, fold);
    }
    return indexlookup(t, text, fold);
}

int plainlookup(const kq_tstringarray *t, const char *text, bool fold, int from, int except)
{
    int nb = count(t);
    for (int i = from; i < nb; i++) {
        if (i == except)
            continue;
        const char *s = textat(t, *plainat(t, i));
        if ((fold ? kq_str_cmpcase(s, text) : kq_str_cmp(s, text)) == 0)
            return i;
    }
    return -1;
}

// Entry i of a table whose entries are one block (a fast array) straight
// from the block; of any other table through the container.
entry *fastat(const kq_tstringarray *t, int i)
{
    const kq_txarray *e = t->entries;
    if (e->type != kq_xarray_typefreelist && e->cells != nullptr && i >= 0 && i < e->nbcell)
        return static_cast<entry *>(e->cells) + i;
    return at(t, i);
}

// A cleared entry at the end: taken from the block's spare cells as the
// container's insert would take it, else inserted through the container.
entry *appendentry(kq_tstringarray *t)
{
    kq_txarray *e = t->entries;
    if (e->type != kq_xarray_typefreelist && e->cells != nullptr && e->cellsize == static_cast<int>(sizeof(entry)) &&
        e->nbcell >= 0 && e->nbcell < e->capacity) {
        entry *cell = static_cast<entry *>(e->cells) + e->nbcell;
        e->nbcell++;
        std::memset(static_cast<void *>(cell), 0, sizeof *cell);
        return cell;
    }
    return static_cast<entry *>(kq_xarray_insertcellenddebug(e, __FILE__, __LINE__));
}

// Behind the head of its slot (or as the head).
void linkslot(kq_tstringarray *t, int i)
{
    entry *e = fastat(t, i);
    int32_t &head = t->heads[e->hash & kq_stringarray_hashmask];
    if (head < 0) {
        e->prevslot = e->nextslot = -1;
        head = i;
        return;
    }
    entry *h = fastat(t, head);
    e->prevslot = head;
    e->nextslot = h->nextslot;
    if (h->nextslot >= 0)
        fastat(t, h->nextslot)->prevslot = i;
    h->nextslot = i;
}

// Right behind entry a in its duplicate chain.
void linkdup(kq_tstringarray *t, int i, int a)
{
    entry *e = fastat(t, i);
    entry *s = fastat(t, a);
    e->offset = s->offset;
    e->prevdup = a;
    e->nextdup = s->nextdup;
    if (s->nextdup >= 0)
        fastat(t, s->nextdup)->prevdup = i;
    s->nextdup = i;
}

// Out of both chains; whether another entry shares its text.
bool unlinkchains(kq_tstringarray *t, int d)
{
    entry *e = at(t, d);
    bool shared = e->prevdup >= 0 || e->nextdup >= 0;
    if (e->prevdup >= 0)
        at(t, e->prevdup)->nextdup = e->nextdup;
    if (e->nextdup >= 0)
        at(t, e->nextdup)->prevdup = e->prevdup;
    if (e->prevslot < 0)
        t->heads[e->hash & kq_stringarray_hashmask] = e->nextslot;
    else
        at(t, e->prevslot)->nextslot = e->nextslot;
    if (e->nextslot >= 0)
        at(t, e->nextslot)->prevslot = e->prevslot;
    e->prevdup = e->nextdup = e->prevslot = e->nextslot = -1;
    return shared;
}

// Out of both chains; the text goes when no other entry shares it.
void unlink(kq_tstringarray *t, int d)
{
    if (!unlinkchains(t, d))
        removetext(t, at(t, d)->offset);
}

bool plainshared(const kq_tstringarray *t, int d)
{
    int nb = count(t);
    int32_t o = *plainat(t, d);
    for (int i = 0; i < nb; i++)
        if (i != d && *plainat(t, i) == o)
            return true;
    return false;
}

// Links entry i (text offset set) as an insertion would, sharing the text
// of an earlier equal entry's group.
void linkentry(kq_tstringarray *t, int i)
{
    entry *e = at(t, i);
    const char *s = textat(t, e->offset);
    e->hash = kq_str_getcrccase(s);
    int a = hashlookup(t, s, false);
    if (a >= 0) {
        linkdup(t, i, a);
    } else {
        e->prevdup = e->nextdup = -1;
    }
    linkslot(t, i);
}

} // namespace

namespace kq_stringarraylocal {

void rebuildchains(kq_tstringarray *t)
{
    for (int s = 0; s < kq_stringarray_nbhash; s++)
        t->heads[s] = -1;
    int nb = count(t);
    for (int i = 0; i < nb; i++) {
        entry *e = at(t, i);
        e->prevdup = e->nextdup = e->prevslot = e->nextslot = -1;
    }
    // Equal texts join one group and share its first text; a copy stored
    // twice stays unused in the buffer.
    for (int i = 0; i < nb; i++)
        linkentry(t, i);
}

void slotsonly(kq_tstringarray *t)
{
    for (int s = 0; s < kq_stringarray_nbhash; s++)
        t->heads[s] = -1;
    int nb = count(t);
    for (int i = 0; i < nb; i++) {
        entry *e = at(t, i);
        e->hash = kq_str_getcrccase(textat(t, e->offset));
        linkslot(t, i);
    }
}

namespace {

// The chains as the inserts leave them, checked entry by entry with no
// walk: each next link answered by its entry, in the entry's own slot or
// group, and past a chain's first entry to a lower index only, so that no
// chain loops; as many previous links as next links, and as many first
// entries of slots as heads, so that each entry is reached from its first
// once. True only where the walk below is; anything else is left to it.
bool chainslinked(const kq_tstringarray *t, const entry *block, int nb)
{
    auto inside = [nb](int32_t i) { return i >= 0 && i < nb; };
    int heads = 0;
    for (int s = 0; s < kq_stringarray_nbhash; s++) {
        const int32_t h = t->heads[s];
        if (h == -1)
            continue;
        if (!inside(h) || block[h].prevslot != -1 || (block[h].hash & kq_stringarray_hashmask) != s)
            return false;
        heads++;
    }
    bool ok = true;
    int firsts = 0, links = 0, nexts = 0, duplinks = 0, dupnexts = 0;
    for (int i = 0; i < nb; i++) {
        const entry &e = block[i];
        const int32_t p = e.prevslot, n = e.nextslot;
        const int32_t pd = e.prevdup, nd = e.nextdup;
        ok &= p >= -1 && p < nb && pd >= -1 && pd < nb;
        firsts += p == -1 ? 1 : 0;
        links += p >= 0 ? 1 : 0;
        duplinks += pd >= 0 ? 1 : 0;
        if (n != -1) {
            nexts++;
            ok &= inside(n) && (p == -1 || n < i) && block[n].prevslot == i &&
                  ((block[n].hash ^ e.hash) & kq_stringarray_hashmask) == 0;
        }
        if (nd != -1) {
            dupnexts++;
            ok &= inside(nd) && (pd == -1 || nd < i) && block[nd].prevdup == i && block[nd].offset == e.offset;
        }
    }
    return ok && links == nexts && duplinks == dupnexts && firsts == heads;
}

} // namespace

// Every link and head of a loaded table names an entry, every chain is a
// proper chain (both ways, no loop), and every entry is in its own slot.
bool chainsvalid(const kq_tstringarray *t)
{
    int nb = count(t);
    // The entries are one block (a fast array): indexed, not fetched. Each
    // link is checked where a walk follows it; a walk that ends off -1 or
    // misses an entry refuses, so every link of every entry is checked.
    const entry *block = entryblock(t);
    if (chainslinked(t, block, nb))
        return true;
    int visited = 0;
    for (int s = 0; s < kq_stringarray_nbhash; s++) {
        int prev = -1;
        int i = t->heads[s];
        for (; i >= 0; i = block[i].nextslot) {
            if (i >= nb)
                return false;
            const entry *e = &block[i];
            if (e->prevslot != prev || (e->hash & kq_stringarray_hashmask) != s || ++visited > nb)
                return false;
            prev = i;
        }
        if (i != -1)
            return false;
    }
    if (visited != nb)
        return false;
    visited = 0;
    for (int i = 0; i < nb; i++) {
        if (block[i].prevdup >= 0)
            continue;
        const int32_t offset = block[i].offset;
        int prev = -1;
        int j = i;
        for (; j >= 0; j = block[j].nextdup) {
            if (j >= nb)
                return false;
            const entry *e = &block[j];
            if (e->prevdup != prev || e->offset != offset || ++visited > nb)
                return false;
            prev = j;
        }
        if (j != -1)
            return false;
    }
    return visited == nb;
}

} // namespace kq_stringarraylocal

namespace {

void freeparts(kq_tstringarray *t)
{
    dropindex(t);
    kq_xarray_freedebug(t->entries, __FILE__, __LINE__);
    kq_xarray_freedebug(t->text, __FILE__, __LINE__);
    if (t->heads != nullptr)
        kq_mem_deallocdebug(t->heads, __FILE__, __LINE__);
    t->entries = nullptr;
    t->text = nullptr;
    t->heads = nullptr;
}

} // namespace

kq_tstringarray *kq_stringarray_new()
{
    kq_tstringarray *t = newrecord();
    t->entries = newentries(false);
    t->heads = newheads();
    return t;
}

kq_tstringarray *kq_stringarray_copy(kq_tstringarray *table)
{
    if (table == nullptr)
        return nullptr;
    kq_tstringarray *t = newrecord();
    kq_str_copy(t->name, table->name);
    t->flags = table->flags;
    kq_xarray_freedebug(t->text, __FILE__, __LINE__);
    t->text = kq_xarray_copydebug(table->text, __FILE__, __LINE__);
    t->entries = kq_xarray_copydebug(table->entries, __FILE__, __LINE__);
    if (table->heads != nullptr) {
        t->heads = newheads();
        std::memcpy(t->heads, table->heads, kq_stringarray_headsbytes);
    }
    return t;
}

int kq_stringarray_free(kq_tstringarray *table)
{
    if (table == nullptr)
        return 0;
    if (kq_parentclass_release(table) >= 0)
        return table->ref;
    kq_parentclass_notify(table);
    freeparts(table);
    kq_mem_deallocdebug(table, __FILE__, __LINE__);
    return -1;
}

void *kq_stringarray_getparentclass(kq_tstringarray *table)
{
    return kq_parentclass_getparentclass(table);
}

kq_tstringarray *kq_stringarray_setparentclass(kq_tstringarray *table, void *value, kq_tparentcallback callback)
{
    return kq_parentclass_setparentclass(table, value, callback);
}

int kq_stringarray_addref(kq_tstringarray *table)
{
    return kq_parentclass_getref(kq_parentclass_addref(table));
}

int kq_stringarray_getref(kq_tstringarray *table)
{
    return kq_parentclass_getref(table);
}

char *kq_stringarray_getname(kq_tstringarray *table)
{
    return table != nullptr ? table->name : nullptr;
}

void kq_stringarray_setname(kq_tstringarray *table, const char *text)
{
    if (table != nullptr)
        kq_str_copy(table->name, text != nullptr ? text : "");
}

int kq_stringarray_ishashlistused(kq_tstringarray *table)
{
    return table != nullptr && !isplain(table) ? 1 : 0;
}

void kq_stringarray_usehashlist(kq_tstringarray *table, int on)
{
    if (table == nullptr || (on != 0) == !isplain(table))
        return;
    dropindex(table);
    int nb = count(table);
    if (on != 0) {
        kq_tstringarray *fresh = kq_stringarray_new();
        for (int i = 0; i < nb; i++)
            kq_stringarray_insertstring(fresh, textat(table, *plainat(table, i)));
        freeparts(table);
        table->entries = fresh->entries;
        table->text = fresh->text;
        table->heads = fresh->heads;
        fresh->entries = fresh->text = nullptr;
        fresh->heads = nullptr;
        kq_stringarray_free(fresh);
        table->flags &= ~kq_stringarray_flagplain;
        return;
    }
    kq_txarray *offsets = newentries(true);
    kq_xarray_setnbcellnzdebug(offsets, nb, __FILE__, __LINE__);
    for (int i = 0; i < nb; i++)
        *static_cast<int32_t *>(kq_xarray_getcell(offsets, i, 0)) = at(table, i)->offset;
    kq_xarray_freedebug(table->entries, __FILE__, __LINE__);
    kq_mem_deallocdebug(table->heads, __FILE__, __LINE__);
    table->heads = nullptr;
    table->entries = offsets;
    table->flags |= kq_stringarray_flagplain;
}

void kq_stringarray_purge(kq_tstringarray *table)
{
    if (table == nullptr)
        return;
    kq_xarray_purgedebug(table->entries, __FILE__, __LINE__);
    kq_xarray_purgedebug(table->text, __FILE__, __LINE__);
}

void kq_stringarray_reserve(kq_tstringarray *table, int nbentry)
{
    if (table == nullptr || isplain(table) || table->entries == nullptr)
        return;
    kq_txarray *e = table->entries;
    if (e->type == kq_xarray_typefreelist || nbentry <= e->capacity)
        return;
    int64_t want = 2 * static_cast<int64_t>(e->nbcell);
    if (want < nbentry)
        want = nbentry;
    if (want > INT32_MAX || kq_xarray_reservedebug(e, static_cast<int>(want), __FILE__, __LINE__) != 0)
        kq_xarray_reservedebug(e, nbentry, __FILE__, __LINE__);
}

void kq_stringarray_deleteall(kq_tstringarray *table)
{
    if (table == nullptr)
        return;
    dropindex(table);
    kq_xarray_deletealldebug(table->entries, __FILE__, __LINE__);
    kq_xarray_deletealldebug(table->text, __FILE__, __LINE__);
    if (table->heads != nullptr)
        for (int s = 0; s < kq_stringarray_nbhash; s++)
            table->heads[s] = -1;
}

namespace {

int insertwith(kq_tstringarray *table, const char *text, int32_t h, bool hashed);

} // namespace

int kq_stringarray_insertstring(kq_tstringarray *table, const char *text)
{
    return insertwith(table, text, 0, false);
}

namespace {

// h is kq_str_getcrccase of text when hashed.
int insertwith(kq_tstringarray *table, const char *text, int32_t h, bool hashed)
{
    if (table == nullptr || text == nullptr || !textfits(table, text))
        return -1;
    dropindex(table);
    if (isplain(table)) {
        int found = plainlookup(table, text, false, 0, -1);
        int offset = found >= 0 ? *plainat(table, found) : appendtext(table, text);
        auto *cell = static_cast<int32_t *>(kq_xarray_insertcellenddebug(table->entries, __FILE__, __LINE__));
        if (cell == nullptr)
            return -1;
        *cell = offset;
        return count(table) - 1;
    }
    // One checksum for the lookup and the new entry.
    if (!hashed)
        h = kq_str_getcrccase(text);
    int a = hashlookupwith(table, text, false, h);
    auto *e = appendentry(table);
    if (e == nullptr)
        return -1;
    int i = count(table) - 1;
    e->hash = h;
    if (a >= 0) {
        linkdup(table, i, a);
    } else {
        e->prevdup = e->nextdup = -1;
        int offset = appendtext(table, text);
        fastat(table, i)->offset = offset;
    }
    linkslot(table, i);
    return i;
}

int insertuser(kq_tstringarray *table, const char *text, int value, int id, int32_t h, bool hashed)
{
    int i = insertwith(table, text, h, hashed);
    if (i >= 0 && !isplain(table)) {
        entry *e = fastat(table, i);
        e->uservalue = value;
        e->userid = id;
    }
    return i;
}

} // namespace

int kq_stringarray_insertstringuser(kq_tstringarray *table, const char *text, int value, int id)
{
    return insertuser(table, text, value, id, 0, false);
}

int kq_stringarray_insertstringuserhashed(kq_tstringarray *table, const char *text, int value, int id, int32_t h)
{
    return insertuser(table, text, value, id, h, true);
}

void kq_stringarray_replacestring(kq_tstringarray *table, int index, const char *text)
{
    if (!inrange(table, index) || text == nullptr || !textfits(table, text))
        return;
    dropindex(table);
    if (isplain(table)) {
        if (!plainshared(table, index))
            removetext(table, *plainat(table, index));
        *plainat(table, index) = -1;
        int found = plainlookup(table, text, false, 0, index);
        int offset = found >= 0 ? *plainat(table, found) : appendtext(table, text);
        *plainat(table, index) = offset;
        return;
    }
    unlink(table, index);
    *at(table, index) = entry{-1, -1, -1, 0, -1, -1, nullptr, 0, 0};
    int32_t h = kq_str_getcrccase(text);
    int first = lowerbyte(text);
    int nb = count(table);
    int found = -1;
    for (int i = 0; i < nb && found < 0; i++) {
        if (i == index)
            continue;
        const entry *e = at(table, i);
        const char *s = textat(table, e->offset);
        if (lowerbyte(s) == first && e->hash == h && kq_str_cmp(s, text) == 0)
            found = i;
    }
    if (found >= 0) {
        linkdup(table, index, found);
    } else {
        int offset = appendtext(table, text);
        at(table, index)->offset = offset;
    }
    at(table, index)->hash = h;
    linkslot(table, index);
}

namespace {

// Every link of a hash-mode table and its heads through lower. One block:
// indexed, not fetched entry by entry.
template <class F>
void lowerlinks(kq_tstringarray *t, F lower)
{
    auto *block = const_cast<entry *>(entryblock(t));
    for (int i = 0, nb = count(t); i < nb; i++) {
        entry *e = &block[i];
        lower(e->prevdup);
        lower(e->nextdup);
        lower(e->prevslot);
        lower(e->nextslot);
    }
    for (int s = 0; s < kq_stringarray_nbhash; s++)
        lower(t->heads[s]);
}

} // namespace

void kq_stringarray_deletestring(kq_tstringarray *table, int index)
{
    if (!inrange(table, index))
        return;
    dropindex(table);
    if (isplain(table)) {
        if (!plainshared(table, index))
            removetext(table, *plainat(table, index));
        kq_xarray_deletecelldebug(table->entries, index, __FILE__, __LINE__);
        return;
    }
    unlink(table, index);
    lowerlinks(table, [index](int32_t &link) {
        if (link > index)
            link--;
    });
    kq_xarray_deletecelldebug(table->entries, index, __FILE__, __LINE__);
}

void kq_stringarray_deletestrings(kq_tstringarray *table, const int32_t *indexes, int nb)
{
    if (table == nullptr || indexes == nullptr || nb <= 0)
        return;
    for (int r = 0; r < nb; r++)
        if (!inrange(table, indexes[r]) || (r > 0 && indexes[r] <= indexes[r - 1]))
            return;
    // The texts that go: offsets, then their lengths summed in offset order.
    auto *gone = nb > 1 && !isplain(table) ? static_cast<int32_t *>(kq_mem_allocdebug(
                                                  2u * static_cast<unsigned>(nb) * kq_stringarray_intsize, __FILE__, __LINE__))
                                            : nullptr;
    if (gone == nullptr) {
        // From the last: the indexes below stay where they are.
        for (int r = nb - 1; r >= 0; r--)
            kq_stringarray_deletestring(table, indexes[r]);
        return;
    }
    dropindex(table);
    int nbgone = 0;
    for (int r = 0; r < nb; r++)
        if (!unlinkchains(table, indexes[r]))
            gone[nbgone++] = at(table, indexes[r])->offset;
    std::sort(gone, gone + nbgone);
    int32_t *sums = gone + nb;
    for (int g = 0; g < nbgone; g++)
        sums[g] = (g > 0 ? sums[g - 1] : 0) + static_cast<int32_t>(std::strlen(textat(table, gone[g]))) + 1;
    // The kept texts moved down over the gone ones, then one cut at the end.
    if (nbgone > 0) {
        char *texts = textat(table, 0);
        const int size = kq_xarray_getnbcell(table->text);
        for (int g = 0; g < nbgone; g++) {
            const int from = gone[g] + sums[g] - (g > 0 ? sums[g - 1] : 0);
            const int to = g + 1 < nbgone ? gone[g + 1] : size;
            std::memmove(texts + from - sums[g], texts + from, static_cast<size_t>(to - from));
        }
        kq_xarray_deleteblockdebug(table->text, size - sums[nbgone - 1], sums[nbgone - 1], __FILE__, __LINE__);
    }
    // Every link and offset down by what went below it; the entries that
    // go link nowhere, and no entry kept links to one.
    auto lower = [indexes, nb](int32_t &link) {
        if (link > indexes[0])
            link -= static_cast<int32_t>(std::lower_bound(indexes, indexes + nb, link) - indexes);
    };
    lowerlinks(table, lower);
    auto *block = const_cast<entry *>(entryblock(table));
    for (int i = 0, n = nbgone > 0 ? count(table) : 0; i < n; i++)
        if (block[i].offset > gone[0])
            block[i].offset -= sums[std::lower_bound(gone, gone + nbgone, block[i].offset) - gone - 1];
    for (int r = nb - 1; r >= 0; r--)
        kq_xarray_deletecelldebug(table->entries, indexes[r], __FILE__, __LINE__);
    kq_mem_deallocdebug(gone, __FILE__, __LINE__);
}

uint32_t kq_stringarray_getstamp(const kq_tstringarray *table)
{
    return table != nullptr ? table->stamp : 0;
}

int kq_stringarray_getnbstring(kq_tstringarray *table)
{
    return table != nullptr ? count(table) : 0;
}

char *kq_stringarray_getstring(kq_tstringarray *table, int index)
{
    return inrange(table, index) ? textat(table, textoffset(table, index)) : nullptr;
}

int kq_stringarray_getstringindex(kq_tstringarray *table, const char *text)
{
    if (table == nullptr || text == nullptr)
        return -1;
    return isplain(table) ? plainlookup(table, text, false, 0, -1) : tablelookup(table, text, false);
}

int kq_stringarray_getstringindexcase(kq_tstringarray *table, const char *text)
{
    if (table == nullptr || text == nullptr)
        return -1;
    return isplain(table) ? plainlookup(table, text, true, 0, -1) : tablelookup(table, text, true);
}

int kq_stringarray_getnextstringindex(kq_tstringarray *table, int index)
{
    if (!inrange(table, index))
        return -1;
    if (isplain(table))
        return plainlookup(table, textat(table, *plainat(table, index)), false, index + 1, -1);
    return at(table, index)->nextdup;
}

int kq_stringarray_getnextstringindexcase(kq_tstringarray *table, int index)
{
    if (!inrange(table, index))
        return -1;
    if (isplain(table))
        return plainlookup(table, textat(table, *plainat(table, index)), true, index + 1, -1);
    return at(table, index)->nextdup;
}

namespace {

entry *userentry(kq_tstringarray *table, int index)
{
    return inrange(table, index) && !isplain(table) ? at(table, index) : nullptr;
}

} // namespace

void kq_stringarray_setuserpointer(kq_tstringarray *table, int index, void *pointer)
{
    if (entry *e = userentry(table, index))
        e->userpointer = pointer;
}

void *kq_stringarray_getuserpointer(kq_tstringarray *table, int index)
{
    entry *e = userentry(table, index);
    return e != nullptr ? e->userpointer : nullptr;
}

void kq_stringarray_setuservalue(kq_tstringarray *table, int index, int value)
{
    if (entry *e = userentry(table, index))
        e->uservalue = value;
}

int kq_stringarray_getuservalue(kq_tstringarray *table, int index)
{
    entry *e = userentry(table, index);
    return e != nullptr ? e->uservalue : 0;
}

void kq_stringarray_setuserid(kq_tstringarray *table, int index, int id)
{
    if (entry *e = userentry(table, index))
        e->userid = id;
}

int kq_stringarray_getuserid(kq_tstringarray *table, int index)
{
    entry *e = userentry(table, index);
    return e != nullptr ? e->userid : 0;
}
