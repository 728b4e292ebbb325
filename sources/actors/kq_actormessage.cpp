// Actors: the queue of orders, cells of the installed level's message pool,
// newest at the head of the list, the oldest pending one current.
#include "kq_actor.h"

#include <cstddef>
#include <cstring>

#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_list.h"
#include "kq_sys.h"
#include "kq_xarray.h"
#include "kq_zovcall.h"

namespace {

// Queues orders for an actor and hands them out oldest first. A push takes a cell from the level's
// pool, links it at the head of the actor's list and returns it, so that the caller can fill its
// slots with the write functions. Readers look at the current message without removing it, then
// pop it, which moves current to the next newer one. The count, the list and the current pointer
// have to change together, and nothing can be pushed without an installed level.
constexpr char source[] = "kq_actor";
constexpr char manymessages[] = "kq_actor_pushmessage() warning: More than 256 messages in actor:";
constexpr int32_t low31 = 0x7fffffff;

// Consumers read the slots by index and walk the nodes: the layout is fixed.
static_assert(offsetof(kq_tbasemessage, type) == 0 && offsetof(kq_tbasemessage, priority) == 4 &&
              offsetof(kq_tbasemessage, id) == 8);
static_assert(offsetof(kq_tbasemessage, param) == 16 && sizeof(kq_tbasemessage::param[0]) == 8);
static_assert(offsetof(kq_tbasemessage, node) == 16 + 8 * kq_basemessage_nbparam);

kq_txarray *pool()
{
    kq_tbase *level = kq_base_getinstalledbase();
    return level != nullptr ? level->message : nullptr;
}

// Works because the push stores the cell's own address in its node before linking it.
kq_tbasemessage *cell(kq_tlist *node)
{
    return static_cast<kq_tbasemessage *>(kq_list_getpointer(node));
}

// From current toward newer messages: current itself for -1, else the
// first of that id; null when none.
kq_tlist *find(const kq_tactor *actor, int id)
{
    kq_tlist *node = actor->messagecurrent;
    while (id != -1 && node != nullptr && cell(node)->id != id)
        node = kq_list_getlast(node);
    return node;
}

// The level's stop frees the pool only after every queue: a cell always
// goes back to the pool it came from.
void drop(kq_tactor *actor, kq_tlist *node)
{
    // The node lies inside the cell, so it is unlinked before the cell goes back. The cell's
    // address is read from the node after that, so unlinking must leave the stored pointer intact.
    kq_list_delete(&actor->messagelist, node);
    kq_xarray_deletecurrentcelldebug(pool(), cell(node), source, __LINE__);
}

bool refused(const kq_tactor *actor)
{
    if (actor->nbmessage < kq_actor_messagelimit)
        return false;
    // The limit is not a hard cap: a full queue still accepts when the actor is out of range and
    // the level's lock is 0. With loddistance 500, a camera distance of 1200 is in range and
    // refuses, while 1600 is not.
    const bool inrange = actor->loddistance >= 1.0f && actor->cameradistance < 3.0f * actor->loddistance;
    return inrange || kq_base_getlock(kq_base_getinstalledbase()) != 0;
}

void warnmany(kq_tactor *actor)
{
    const int red = kq_bitmap_pixelconvert24to16(128, 0, 0);
    kq_winbox_printcolorconsol(manymessages, red);
    kq_winbox_printcolorconsol(actor->name, red);
    kq_zov_setbreakpoint();
}

bool inslots(const kq_tbasemessage *message, int slot)
{
    return message != nullptr && slot >= 0 && slot < kq_basemessage_nbparam;
}

// Ints and floats take the first 4 bytes of the slot, longs and pointers
// all 8; another kind reads the same bytes.
template <typename T> T readslot(const kq_tbasemessage *message, int slot)
{
    static_assert(sizeof(T) <= sizeof(message->param[0]));
    // A null message or a slot out of range reads as zero.
    T value{};
    if (inslots(message, slot))
        std::memcpy(&value, &message->param[slot], sizeof value);
    return value;
}

template <typename T> int writeslot(kq_tbasemessage *message, int slot, T value)
{
    static_assert(sizeof(T) <= sizeof(message->param[0]));
    if (inslots(message, slot))
        std::memcpy(&message->param[slot], &value, sizeof value);
    // The slot comes back even when nothing was written, so the result does not tell success from
    // failure.
    return slot;
}

} // namespace

kq_tbasemessage *kq_actor_pushmessage(kq_tactor *actor, int type, int priority, int id)
{
    kq_txarray *cells = pool();
    if (actor == nullptr || cells == nullptr || refused(actor))
        return nullptr;
    auto *message = static_cast<kq_tbasemessage *>(kq_xarray_insertcelldebug(cells, 0, source, __LINE__));
    if (message == nullptr)
        return nullptr;
    kq_list_setpointer(&message->node, message);
    kq_list_add(&actor->messagelist, &message->node);
    actor->nbmessage++;
    // No older neighbour means the queue was empty, so this message is the oldest. Otherwise
    // current stays where it is.
    if (kq_list_getnext(&message->node) == nullptr)
        actor->messagecurrent = &message->node;
    message->type = type;
    message->priority = priority & low31;
    // Clearing the sign bit keeps stored ids from being negative, so -1 stays free to mean any
    // message in find. An id of -1 is stored as 2147483647.
    message->id = id & low31;
    // The warning only reports: the message is already queued and is still returned.
    if (kq_sys_getdebugmode() != 0 && actor->nbmessage > kq_actor_messagewarning)
        warnmany(actor);
    return message;
}

int kq_actor_getnbmessage(kq_tactor *actor)
{
    return actor != nullptr ? actor->nbmessage : 0;
}

// The id is read as the wanted one and then overwritten with the one found. A caller looping with
// -1 must set it again before each call. When nothing matches, the outputs are left untouched.
kq_tbasemessage *kq_actor_getnextmessage(kq_tactor *actor, int *type, int *priority, int *id)
{
    if (actor == nullptr)
        return nullptr;
    const int wanted = id != nullptr ? *id : -1;
    kq_tlist *node = find(actor, wanted);
    if (node == nullptr)
        return nullptr;
    kq_tbasemessage *message = cell(node);
    if (type != nullptr)
        *type = message->type;
    if (priority != nullptr)
        *priority = message->priority;
    if (id != nullptr)
        *id = message->id;
    return message;
}

int kq_actor_popmessage(kq_tactor *actor, int id)
{
    if (actor == nullptr)
        return -1;
    kq_tlist *node = find(actor, id);
    if (node == nullptr)
        return -1;
    // Current moves on before the node loses its links. With ids 7, 8, 9 from oldest to newest,
    // popping 8 leaves current on 7, and popping -1 then removes 7 and moves it to 9.
    if (node == actor->messagecurrent)
        actor->messagecurrent = kq_list_getlast(node);
    drop(actor, node);
    actor->nbmessage--;
    return 0;
}

// Drops messages of the given priority and above. Stored priorities are never negative, so 0
// empties the queue.
int kq_actor_freemessage(kq_tactor *actor, int priority)
{
    if (actor == nullptr)
        return 0;
    kq_tlist *current = nullptr;
    int kept = 0;
    for (kq_tlist *node = actor->messagelist; node != nullptr;) {
        // The link is read first, because the drop gives the node's memory back.
        kq_tlist *older = kq_list_getnext(node);
        if (cell(node)->priority >= priority) {
            drop(actor, node);
        } else {
            // The walk goes from newest to oldest, so the last one kept is the oldest and becomes
            // current.
            current = node;
            kept++;
        }
        node = older;
    }
    actor->messagecurrent = current;
    actor->nbmessage = kept;
    return 0;
}

int kq_actor_readmessageint(kq_tbasemessage *message, int slot)
{
    return readslot<int32_t>(message, slot);
}

float kq_actor_readmessagefloat(kq_tbasemessage *message, int slot)
{
    return readslot<float>(message, slot);
}

long kq_actor_readmessagelong(kq_tbasemessage *message, int slot)
{
    return readslot<long>(message, slot);
}

void *kq_actor_readmessagevoid(kq_tbasemessage *message, int slot)
{
    return readslot<void *>(message, slot);
}

int kq_actor_writemessageint(kq_tbasemessage *message, int slot, int value)
{
    return writeslot<int32_t>(message, slot, value);
}

int kq_actor_writemessagefloat(kq_tbasemessage *message, int slot, float value)
{
    return writeslot(message, slot, value);
}

int kq_actor_writemessagelong(kq_tbasemessage *message, int slot, long value)
{
    return writeslot(message, slot, value);
}

// Only the address goes into the slot, so what it points to must still exist when the message is
// read.
int kq_actor_writemessagevoid(kq_tbasemessage *message, int slot, void *value)
{
    return writeslot(message, slot, value);
}
