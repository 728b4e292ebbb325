/*
 * Checks the message queue each actor keeps. A message is a cell from a pool in the installed
 * level, linked through a node inside the cell: pushing adds at the head, messagelist, while
 * messagecurrent marks the oldest one, where reading and popping begin. Reading never removes, so
 * a reader looks first and pops afterwards, either the oldest or the oldest of a given id. Because
 * all actors share the pool, the tests count its live cells to see that popping, clearing and
 * uninstalling give back what was taken. Pushing needs both an installed level and its pool.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_lowmem.h"
#include "kq_sys.h"
#include "kq_testlevel.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_testconsole.h"

namespace {

constexpr char manyline[] = "kq_actor_pushmessage() warning: More than 256 messages in actor:";

// A level installed as its start leaves it for the queues: the slot taken
// and the message pool made; one actor "guard".
class kq_actormessagetest : public kq_testlevel {
protected:
    void SetUp() override
    {
        kq_testlevel::SetUp();
        level->message = kq_xarray_newfreelist(sizeof(kq_tbasemessage));
        ASSERT_NE(level->message, nullptr);
        // Pushing takes its cells from the installed level's pool, so this has to stand before a
        // test pushes.
        ptr_tglobalbase.installedlevel = level;
        actor = kq_actor_new();
        kq_actor_setname(actor, "guard");
    }
    void TearDown() override
    {
        // Gives the actor's pending cells back while the level that owns the pool is still
        // installed.
        kq_actor_uninstall(actor);
        kq_actor_free(actor);
        // Debug mode and debug state outlive a test, so the values set by the warning test are put
        // back here.
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_zov_setdebugstate(0);
        ptr_tglobalbase.installedlevel = nullptr;
        kq_testlevel::TearDown();
    }
    kq_tbasemessage *push(int priority, int id, int type = kq_basemessage_wait)
    {
        return kq_actor_pushmessage(actor, type, priority, id);
    }
    // The oldest message of that id (-1: the oldest), its type, priority and
    // id as read back.
    kq_tbasemessage *next(int id, int *type = nullptr, int *priority = nullptr)
    {
        // A lookup that finds nothing writes nothing, so -9 comes out for a miss. id is passed by
        // address as well, since the call both reads the wanted id and writes the found one.
        int t = -9, p = -9;
        kq_tbasemessage *m = kq_actor_getnextmessage(actor, &t, &p, &id);
        if (type != nullptr)
            *type = t;
        if (priority != nullptr)
            *priority = p;
        return m;
    }
    // Counts the cells of the whole pool, whichever actor holds them.
    int livecells() { return kq_xarray_getnbcell(level->message); }
    kq_tactor *actor = nullptr;
};

TEST_F(kq_actormessagetest, three_messages_come_out_oldest_first_and_a_fourth_pop_finds_none)
{
    kq_tbasemessage *m1 = push(0, 11, 3);
    kq_tbasemessage *m2 = push(0, 12, 7);
    kq_tbasemessage *m3 = push(0, 13, 12);
    ASSERT_TRUE(m1 != nullptr && m2 != nullptr && m3 != nullptr);
    EXPECT_EQ(kq_actor_getnbmessage(actor), 3);
    // Newest at the head, older behind it, each node carrying its cell.
    EXPECT_EQ(actor->messagelist, &m3->node);
    // next leads to the older message and last to the newer one, so the oldest is at the end of
    // the next chain.
    EXPECT_EQ(m3->node.next, &m2->node);
    EXPECT_EQ(m2->node.next, &m1->node);
    EXPECT_EQ(m1->node.last, &m2->node);
    EXPECT_EQ(m1->node.pointer, m1);
    EXPECT_EQ(actor->messagecurrent, &m1->node);

    int type = -1, priority = -1, id = -1;
    EXPECT_EQ(kq_actor_getnextmessage(actor, &type, &priority, &id), m1);
    EXPECT_EQ(std::vector<int>({type, priority, id}), std::vector<int>({3, 0, 11}));
    const std::vector<kq_tbasemessage *> order = {m1, m2, m3};
    for (size_t i = 0; i < order.size(); i++) {
        // The same message was already read before the loop; it is still first because reading
        // does not take it out.
        EXPECT_EQ(next(-1), order[i]) << i;
        EXPECT_EQ(kq_actor_popmessage(actor, -1), 0) << i;
        EXPECT_EQ(kq_actor_getnbmessage(actor), static_cast<int>(2 - i));
    }
    EXPECT_EQ(actor->messagecurrent, nullptr);
    EXPECT_EQ(actor->messagelist, nullptr);
    EXPECT_EQ(kq_actor_popmessage(actor, -1), -1);
    // 77 is a marker: it must survive the failed lookup. id alone is set to -1, because it says
    // which message is wanted.
    type = priority = id = 77;
    id = -1;
    EXPECT_EQ(kq_actor_getnextmessage(actor, &type, &priority, &id), nullptr);
    EXPECT_EQ(std::vector<int>({type, priority, id}), std::vector<int>({77, 77, -1})) << "nothing written";
    EXPECT_EQ(livecells(), 0);
}

TEST_F(kq_actormessagetest, lookups_and_pops_by_id_take_the_oldest_of_that_id_and_keep_the_current)
{
    kq_tbasemessage *m1 = push(0, 1);
    kq_tbasemessage *m2 = push(0, 2);
    kq_tbasemessage *m2b = push(0, 2);
    kq_tbasemessage *m3 = push(0, 3);
    EXPECT_EQ(next(2), m2);
    EXPECT_EQ(next(3), m3);
    // No message has id 9, so the lookup must leave all three variables as they are and the pop
    // must fail without removing anything.
    int type = 55, priority = 55, id = 9;
    EXPECT_EQ(kq_actor_getnextmessage(actor, &type, &priority, &id), nullptr);
    EXPECT_EQ(std::vector<int>({type, priority, id}), std::vector<int>({55, 55, 9}));
    EXPECT_EQ(kq_actor_popmessage(actor, 9), -1);
    EXPECT_EQ(kq_actor_getnbmessage(actor), 4);

    // Takes m2, the older of the two with id 2, out of the middle: m2b then has to link to m1, and
    // the oldest message does not change.
    EXPECT_EQ(kq_actor_popmessage(actor, 2), 0);
    EXPECT_EQ(actor->messagecurrent, &m1->node) << "m1 stays the oldest";
    EXPECT_EQ(next(2), m2b);
    EXPECT_EQ(m2b->node.next, &m1->node);
    EXPECT_EQ(kq_actor_popmessage(actor, 1), 0) << "the current one by its id";
    // When the oldest message goes, the current one becomes its newer neighbour, by now m2b.
    EXPECT_EQ(actor->messagecurrent, &m2b->node);
    EXPECT_EQ(kq_actor_popmessage(actor, 3), 0) << "the newest";
    EXPECT_EQ(actor->messagelist, &m2b->node);
    // Popping the head makes m2b the head, and a head has no newer neighbour.
    EXPECT_EQ(m2b->node.last, nullptr);
    EXPECT_EQ(kq_actor_getnbmessage(actor), 1);
    EXPECT_EQ(livecells(), 1);
}

TEST_F(kq_actormessagetest, freemessage_removes_priorities_at_or_above_the_limit_and_keeps_the_oldest_current)
{
    struct row {
        std::vector<int> priorities; // oldest first
        int limit;
        std::vector<int> kept; // oldest first
    };
    // A message goes when its priority is at or above the limit: {0, 2, 0, 5} with limit 1 keeps
    // both zeros. Stored priorities are never negative, so any negative limit empties the queue.
    const row rows[] = {
        {{1, 0, 1}, 1, {0}},
        {{0, 2, 0, 5}, 1, {0, 0}},
        {{0, 1, 2}, 2, {0, 1}},
        {{3, 4}, 0, {}},
        {{0, 7, 0x7fffffff}, -1, {}},
        {{5, 6}, 7, {5, 6}},
        {{}, 1, {}},
        // Signed: a limit with bit 31 set is below every priority.
        {{0, 9}, -2147483647 - 1, {}},
    };
    for (const row &r : rows) {
        for (size_t i = 0; i < r.priorities.size(); i++)
            push(r.priorities[i], static_cast<int>(i));
        EXPECT_EQ(kq_actor_freemessage(actor, r.limit), 0);
        std::vector<int> kept;
        // Draining from the oldest end shows that the survivors kept their order, and leaves the
        // queue empty for the next row.
        while (kq_tbasemessage *m = next(-1)) {
            kept.push_back(m->priority);
            kq_actor_popmessage(actor, -1);
        }
        EXPECT_EQ(kept, r.kept) << r.limit;
        EXPECT_EQ(livecells(), 0) << r.limit;
    }
    // Here the message that stays lies between two that go, so head, current and both links all
    // have to end up at this one node.
    push(1, 0);
    kq_tbasemessage *zero = push(0, 1);
    push(1, 2);
    kq_actor_freemessage(actor, 1);
    EXPECT_EQ(kq_actor_getnbmessage(actor), 1);
    int type = 0, priority = 9;
    EXPECT_EQ(next(-1, &type, &priority), zero);
    EXPECT_EQ(priority, 0);
    EXPECT_EQ(actor->messagelist, &zero->node);
    EXPECT_EQ(zero->node.next, nullptr);
}

TEST_F(kq_actormessagetest, priority_and_id_lose_bit_31_and_a_new_message_is_zeroed)
{
    // A cell given back full of values comes out zeroed again.
    kq_tbasemessage *old = push(0, 0);
    std::memset(old->param, 0xAB, sizeof old->param);
    kq_actor_popmessage(actor, -1);
    kq_tbasemessage *m = push(-2, -2, 6);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, 6);
    // -2 is 0xFFFFFFFE; without bit 31 it is 0x7FFFFFFE, which is 2147483646.
    EXPECT_EQ(m->priority, 2147483646);
    EXPECT_EQ(m->id, 2147483646);
    for (int s = 0; s < kq_basemessage_nbparam; s++)
        EXPECT_EQ(kq_actor_readmessagelong(m, s), 0) << s;
    EXPECT_EQ(next(2147483646), m);
    EXPECT_EQ(next(-2), nullptr) << "the id asked for is not masked";
    // Only bit 31 is set in this id, so nothing is left of it but 0.
    kq_tbasemessage *high = push(0, -2147483647 - 1);
    EXPECT_EQ(high->id, 0);
}

TEST_F(kq_actormessagetest, slots_keep_each_kind_and_refuse_slots_outside_0_15)
{
    kq_tbasemessage *m = push(0, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(kq_actor_writemessageint(m, 0, 0x3F800000), 0);
    // 0x3F800000 is the bit pattern of 1.0f: a slot holds raw bytes and does not remember which
    // kind was written.
    EXPECT_EQ(kq_actor_readmessagefloat(m, 0), 1.0f);
    EXPECT_EQ(kq_actor_readmessageint(m, 0), 0x3F800000);
    EXPECT_EQ(kq_actor_writemessagefloat(m, 1, -2.5f), 1);
    EXPECT_EQ(kq_actor_readmessagefloat(m, 1), -2.5f);
    EXPECT_EQ(kq_actor_writemessagelong(m, 2, 0x123456789AL), 2);
    EXPECT_EQ(kq_actor_readmessagelong(m, 2), 0x123456789AL);
    // On a little-endian machine the first 4 bytes of 0x123456789A are its low half, 0x3456789A.
    EXPECT_EQ(kq_actor_readmessageint(m, 2), 0x3456789A) << "the first 4 bytes";
    // Needs more than 32 bits, so it shows that a slot keeps a whole 64-bit pointer. It is never
    // dereferenced.
    void *far = reinterpret_cast<void *>(static_cast<uintptr_t>(0x7ffe12345678ULL));
    EXPECT_EQ(kq_actor_writemessagevoid(m, 15, far), 15);
    EXPECT_EQ(kq_actor_readmessagevoid(m, 15), far);
    EXPECT_EQ(kq_actor_writemessageint(m, 14, -1), 14);
    EXPECT_EQ(kq_actor_readmessageint(m, 14), -1);
    // The cell came zeroed and an int writes only 4 of the slot's 8 bytes, so -1 reads back as
    // 0xFFFFFFFF and not as a long -1.
    EXPECT_EQ(kq_actor_readmessagelong(m, 14), 0xFFFFFFFFL) << "an int leaves the slot's upper half";
    EXPECT_EQ(kq_actor_writemessageint(m, 3, 7), 3);
    EXPECT_EQ(kq_actor_readmessageint(m, 4), 0) << "slots do not overlap";

    // A copy of the whole cell, links included, to show that refused writes touch nothing around
    // the slots either.
    kq_tbasemessage before;
    std::memcpy(&before, m, sizeof before);
    for (int slot : {16, -1, 17, 0x7fffffff, -2147483647 - 1}) {
        // A write returns the slot it was given even when it refuses it, so the return value does
        // not tell whether anything was stored.
        EXPECT_EQ(kq_actor_writemessageint(m, slot, 5), slot);
        EXPECT_EQ(kq_actor_writemessagefloat(m, slot, 5.0f), slot);
        EXPECT_EQ(kq_actor_writemessagelong(m, slot, 5), slot);
        EXPECT_EQ(kq_actor_writemessagevoid(m, slot, m), slot);
        EXPECT_EQ(kq_actor_readmessageint(m, slot), 0) << slot;
        EXPECT_EQ(kq_actor_readmessagefloat(m, slot), 0.0f) << slot;
        EXPECT_EQ(kq_actor_readmessagelong(m, slot), 0) << slot;
        EXPECT_EQ(kq_actor_readmessagevoid(m, slot), nullptr) << slot;
    }
    EXPECT_EQ(std::memcmp(&before, m, sizeof before), 0);
    for (int slot : {0, 16}) {
        EXPECT_EQ(kq_actor_writemessageint(nullptr, slot, 5), slot);
        EXPECT_EQ(kq_actor_writemessagefloat(nullptr, slot, 5.0f), slot);
        EXPECT_EQ(kq_actor_writemessagelong(nullptr, slot, 5), slot);
        EXPECT_EQ(kq_actor_writemessagevoid(nullptr, slot, m), slot);
        EXPECT_EQ(kq_actor_readmessageint(nullptr, slot), 0);
        EXPECT_EQ(kq_actor_readmessagefloat(nullptr, slot), 0.0f);
        EXPECT_EQ(kq_actor_readmessagelong(nullptr, slot), 0);
        EXPECT_EQ(kq_actor_readmessagevoid(nullptr, slot), nullptr);
    }
}

TEST_F(kq_actormessagetest, past_192_messages_an_actor_in_its_range_or_a_locked_level_refuses)
{
    struct row {
        float lod, camera;
        bool locked, accepted;
    };
    // The range ends at three times loddistance: with 100 an actor is refused at 250 and accepted
    // at 300, with 1 refused at 2.9 and accepted at 3. A loddistance below 1 sets no such limit. A
    // locked level refuses in either case.
    const row rows[] = {
        {0.0f, 250.0f, false, true},    {0.0f, 250.0f, true, false},   {100.0f, 250.0f, false, false},
        {100.0f, 300.0f, false, true},  {100.0f, 300.0f, true, false}, {0.999f, 0.0f, false, true},
        {1.0f, 2.9f, false, false},     {1.0f, 3.0f, false, true},
    };
    for (const row &r : rows) {
        actor->loddistance = r.lod;
        actor->cameradistance = r.camera;
        for (int i = 0; i < kq_actor_messagelimit; i++)
            ASSERT_NE(push(0, i), nullptr) << "below 192 always " << i;
        // Locked only after the queue is filled, so the lock is tested on the message past the
        // limit alone.
        if (r.locked)
            kq_base_lock(level);
        kq_tbasemessage *m = push(0, 999);
        EXPECT_EQ(m != nullptr, r.accepted) << r.lod << " " << r.camera << " " << r.locked;
        EXPECT_EQ(kq_actor_getnbmessage(actor), kq_actor_messagelimit + (r.accepted ? 1 : 0));
        kq_base_unlock(level);
        // Empties the queue, since the next row counts its messages from 0 again.
        kq_actor_freemessage(actor, -1);
        EXPECT_EQ(livecells(), 0);
    }
}

TEST_F(kq_actormessagetest, in_debug_mode_the_257th_message_warns_in_dark_red_and_asks_for_a_break)
{
    for (int debug : {0, 1}) {
        kq_sys_setdebugmode(debug);
        kq_zov_setdebugstate(0);
        lentconsole console;
        // Exactly 256 messages, ids 0 to 255, are still silent; the next one is the first to warn.
        for (int i = 0; i < kq_actor_messagewarning; i++)
            push(0, i);
        EXPECT_TRUE(capture.console.empty()) << debug;
        EXPECT_EQ(kq_zov_getdebugstate(), 0);
        kq_tbasemessage *m = push(0, 256);
        ASSERT_NE(m, nullptr) << "the message stays";
        EXPECT_EQ(kq_actor_getnbmessage(actor), 257);
        EXPECT_EQ(next(256), m);
        if (debug == 0) {
            EXPECT_TRUE(capture.console.empty());
            EXPECT_EQ(kq_zov_getdebugstate(), 0);
        } else {
            EXPECT_EQ(capture.console, std::vector<std::string>({manyline, "guard"}));
            EXPECT_EQ(console.colourof(manyline), kq_bitmap_pixelconvert24to16(128, 0, 0));
            EXPECT_EQ(console.colourof("guard"), kq_bitmap_pixelconvert24to16(128, 0, 0));
            EXPECT_EQ(kq_zov_getdebugstate(), kq_zov_debugbreak);
        }
        // The captured lines would otherwise still be there when the second pass checks for
        // silence.
        capture.console.clear();
        kq_actor_freemessage(actor, -1);
    }
}

TEST_F(kq_actormessagetest, after_warm_up_push_and_pop_take_nothing_from_the_heap_and_uninstall_returns_every_cell)
{
    // The warm-up makes the pool grow to 200 cells. Measuring the heap only afterwards leaves the
    // later pushes to reuse those cells.
    for (int i = 0; i < 200; i++)
        push(0, i);
    kq_actor_freemessage(actor, -1);
    const int blocks = kq_lowmem_getnbusedblock();
    const unsigned used = kq_lowmem_getused();
    // Stays in the queue through all 10000 rounds; the rounds pop by id 2 and so never take it.
    kq_tbasemessage *keep = push(1, 1);
    kq_actor_writemessageint(keep, 5, 4242);
    for (int i = 0; i < 10000; i++) {
        kq_tbasemessage *m = push(0, 2);
        kq_actor_writemessageint(m, 0, i);
        ASSERT_EQ(kq_actor_popmessage(actor, 2), 0);
    }
    EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
    EXPECT_EQ(kq_lowmem_getused(), used);
    EXPECT_EQ(kq_actor_readmessageint(keep, 5), 4242) << "a pending message never moves";
    EXPECT_EQ(next(-1), keep);

    kq_tactor *other = kq_actor_new();
    for (int i = 0; i < 50; i++) {
        push(i % 3, i);
        kq_actor_pushmessage(other, 0, 0, i);
    }
    // One kept message and 50 for each actor make 101. Uninstalling the first actor returns its 51
    // and leaves the other's 50.
    EXPECT_EQ(livecells(), 101);
    kq_actor_uninstall(actor);
    EXPECT_EQ(livecells(), 50);
    EXPECT_EQ(kq_actor_getnbmessage(actor), 0);
    EXPECT_EQ(actor->messagelist, nullptr);
    EXPECT_EQ(actor->messagecurrent, nullptr);
    kq_actor_uninstall(other);
    EXPECT_EQ(livecells(), 0);
    kq_actor_free(other);
}

TEST_F(kq_actormessagetest, without_an_installed_level_or_its_pool_push_refuses_and_allocates_nothing)
{
    for (bool nopool : {false, true}) {
        // Kept aside so that both things taken away, the level and its pool, can be put back after
        // either pass.
        kq_txarray *pool = level->message;
        if (nopool)
            level->message = nullptr;
        else
            ptr_tglobalbase.installedlevel = nullptr;
        // Compared after the push: a refusal must not have allocated a block on the way.
        const int blocks = kq_lowmem_getnbusedblock();
        EXPECT_EQ(push(0, 1), nullptr) << nopool;
        EXPECT_EQ(kq_lowmem_getnbusedblock(), blocks);
        EXPECT_EQ(kq_actor_getnbmessage(actor), 0);
        EXPECT_EQ(actor->messagelist, nullptr);
        EXPECT_EQ(actor->messagecurrent, nullptr);
        EXPECT_EQ(kq_actor_popmessage(actor, -1), -1);
        level->message = pool;
        ptr_tglobalbase.installedlevel = level;
    }
}

// Every queue call accepts a null actor: lookups leave their variables alone, a pop reports -1,
// and the count and the clearing give 0.
TEST_F(kq_actormessagetest, a_null_actor_has_no_queue)
{
    EXPECT_EQ(kq_actor_pushmessage(nullptr, 1, 2, 3), nullptr);
    EXPECT_EQ(kq_actor_getnbmessage(nullptr), 0);
    int type = 5, priority = 5, id = -1;
    EXPECT_EQ(kq_actor_getnextmessage(nullptr, &type, &priority, &id), nullptr);
    EXPECT_EQ(std::vector<int>({type, priority, id}), std::vector<int>({5, 5, -1}));
    EXPECT_EQ(kq_actor_popmessage(nullptr, -1), -1);
    EXPECT_EQ(kq_actor_popmessage(nullptr, 3), -1);
    EXPECT_EQ(kq_actor_freemessage(nullptr, -1), 0);
    EXPECT_EQ(livecells(), 0);
}

} // namespace
