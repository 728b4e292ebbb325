/*
 * Checks that the C++ stream objects act as the plain C streams they wrap. An object reaches its
 * record through getbaseclass and the record points back through its parent class; the first tests
 * follow that pair through pooling, purging, copying and loading. The fixture compares live heap
 * blocks before and after each test, so anything left unreleased shows up. The last test runs a
 * sequence of steps once on a plain stream and once on an object and compares result and bytes
 * after each step.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kq_crypt.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_stream.hpp"
#include "kq_streamchunck.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_xarray.hpp"

namespace {

int foreigncalls = 0;
void *foreignseen = nullptr;
// Stands in for another owner's parent callback. It is a plain function pointer and cannot capture
// anything, so it records its calls in the two variables above, which the fixture resets for each
// test.
void foreign(void *value)
{
    foreigncalls++;
    foreignseen = value;
}

// Files in a fresh directory, streams installed; every block from the heap,
// so that liveblocks counts objects and records.
class kq_streamhpp : public kq_chunkfiletest {
protected:
    int baseline = 0;
    void SetUp() override
    {
        kq_chunkfiletest::SetUp();
        // With free lists in use a released block could stay allocated for reuse, and the block
        // counts would not show the release.
        kq_mem_nofreelist();
        foreigncalls = 0;
        foreignseen = nullptr;
        // Taken after the base set-up, so the blocks that set-up holds are not charged to the
        // test.
        baseline = liveblocks();
    }
    void TearDown() override
    {
        // Freed streams wait in the pool and still hold their blocks, so the pool and the scratch
        // buffers are emptied before the count is compared. This is also why the tests may end
        // with a plain free().
        kq_stream::purgeall();
        kq_scratchbuffer_purge();
        EXPECT_EQ(liveblocks(), baseline) << "every object and record released";
        kq_mem_usefreelist();
        kq_chunkfiletest::TearDown();
    }
};

// Counts the live blocks whose recorded source file is the given one. Objects are allocated under
// their class's own source name, which lets a test count them apart from the records.
int blocksof(const char *file)
{
    int n = 0;
    for (int i = 0; i < kq_lowmem_getnbusedblock(); i++)
        n += std::strcmp(kq_lowmem_getblockfile(i), file) == 0;
    return n;
}

std::vector<uint8_t> bytesof(kq_tstream *s)
{
    auto *p = static_cast<const uint8_t *>(kq_stream_getbuffer(s));
    return p != nullptr ? std::vector<uint8_t>(p, p + kq_stream_getsize(s)) : std::vector<uint8_t>{};
}

TEST_F(kq_streamhpp, new_free_new_gives_the_same_object_until_the_purge_releases_it)
{
    kq_stream *o = kq_stream::newstream();
    ASSERT_NE(o, nullptr);
    kq_tstream *record = o->getbaseclass();
    EXPECT_EQ(kq_stream_getparentclass(record), o);
    o->setname("kept");
    o->writeint(5);
    // Kept to show that later calls return this same wrapper and do not make another one for the
    // same container.
    kq_xarray *bytes = o->getxarray();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->getbaseclass(), kq_stream_getxarray(record));
    EXPECT_EQ(o->getxarray(), bytes) << "one object for the byte container";
    EXPECT_EQ(blocksof(kq_stream::source), 1);

    // The stream goes to the pool and is not destroyed, so o and record remain valid to look at
    // until the purge.
    o->free();
    EXPECT_EQ(blocksof(kq_stream::source), 1) << "a pooled stream keeps its object";
    EXPECT_EQ(blocksof(kq_xarray::source), 1);
    EXPECT_EQ(kq_stream_getparentclass(record), o);
    kq_stream *again = kq_stream::newstream();
    EXPECT_EQ(again, o);
    EXPECT_EQ(again->getbaseclass(), record);
    // Going through the pool empties the bytes but leaves the name, so a caller that takes a new
    // stream may find an earlier name on it.
    EXPECT_EQ(again->getsize(), 0);
    EXPECT_STREQ(again->getname(), "kept");
    EXPECT_EQ(again->getxarray(), bytes);
    EXPECT_EQ(blocksof(kq_stream::source), 1);

    // The stream is put back first, so that the purge finds it in the pool and releases the
    // record, the container and both wrappers together.
    again->free();
    kq_stream::purgeall();
    EXPECT_EQ(blocksof(kq_stream::source), 0);
    EXPECT_EQ(blocksof(kq_xarray::source), 0);
    EXPECT_EQ(liveblocks(), baseline) << "record, container and both objects released once";
}

// Another owner's pooled stream stays pooled for it: the objects take the
// next one, and the purge tells that owner.
TEST_F(kq_streamhpp, a_pooled_stream_of_another_owner_stays_pooled)
{
    // Only the address of token matters: it is the parent value the callback must get back.
    int token = 0;
    kq_tstream *held = kq_stream_new();
    kq_stream_setparentclass(held, &token, foreign);
    kq_tstream *below = kq_stream_new();
    // The pool hands out the stream freed last first, so this order leaves held on top with below
    // under it.
    kq_stream_free(below);
    kq_stream_free(held);
    const int pooled = liveblocks();

    kq_stream *o = kq_stream::newstream();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->getbaseclass(), below) << "the stream under it";
    // The record of below already existed, so the wrapper object is the only new block.
    EXPECT_EQ(liveblocks(), pooled + 1);
    // The pool now holds only held, which belongs to another owner, so a new record has to be
    // made.
    kq_stream *fresh = kq_stream::newstream();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->getbaseclass(), held);
    EXPECT_NE(fresh->getbaseclass(), below);
    o->writestring("abc");
    kq_stream *copy = o->copy();
    ASSERT_NE(copy, nullptr);
    // copy() takes its stream by the same rule and must pass over held too.
    EXPECT_NE(copy->getbaseclass(), held);
    EXPECT_EQ(bytesof(copy->getbaseclass()), bytesof(o->getbaseclass()));
    EXPECT_EQ(kq_stream_getparentclass(held), &token);
    EXPECT_EQ(held->parentcallback, &foreign);
    // The plain call takes the top of the pool whoever owns it, which shows where held lies; it is
    // freed again so that the purge below can find it.
    EXPECT_EQ(kq_stream_new(), held) << "still on top of the pool";
    kq_stream_free(held);

    for (kq_stream *s : {o, fresh, copy})
        s->free();
    // Returning streams to the pool does not notify an owner. Only the purge does, once and with
    // the parent value that was set.
    EXPECT_EQ(foreigncalls, 0);
    kq_stream::purgeall();
    EXPECT_EQ(foreigncalls, 1);
    EXPECT_EQ(foreignseen, &token);
}

TEST_F(kq_streamhpp, copy_gives_a_new_object_with_the_bytes_and_count_0)
{
    kq_stream *o = kq_stream::newstream();
    o->setname("source");
    // 300 values of two bytes make 600 bytes, up to 299 * 7 = 2093, which fits in 16 bits.
    for (int i = 0; i < 300; i++)
        o->writeint16(i * 7);
    // Raises the source's count to 1, so that a copied count could be told from a fresh 0.
    o->addref();
    kq_stream *c = o->copy();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c, o);
    EXPECT_NE(c->getbaseclass(), o->getbaseclass());
    EXPECT_EQ(c->getref(), 0);
    EXPECT_EQ(o->getref(), 1);
    EXPECT_STREQ(c->getname(), "") << "the name is not copied";
    EXPECT_EQ(bytesof(c->getbaseclass()), bytesof(o->getbaseclass()));
    EXPECT_EQ(kq_stream_getparentclass(c->getbaseclass()), c);
    // An object without a record has nothing to copy and must answer null.
    kq_stream none(nullptr);
    EXPECT_EQ(none.copy(), nullptr);
    c->free();
    o->free();
}

TEST_F(kq_streamhpp, load_gives_a_new_object_or_null)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    EXPECT_EQ(kq_stream::load("missing.strm"), nullptr);
    EXPECT_EQ(kq_stream::loadchunck(-1, 100, 0), nullptr);
    // The exact match covers both calls above: the missing file gives null without a console line,
    // and only the bad handle is reported.
    EXPECT_EQ(capture.console, std::vector<std::string>{"kq_stream_loadchunck() error: [STRM] not found!"});
    // Both failures must leave nothing allocated, neither a record nor an object.
    EXPECT_EQ(liveblocks(), baseline);
    kq_stream *o = kq_stream::newstream();
    o->setname("saved");
    o->writefloat(2.5f);
    o->save("a.strm");
    kq_stream *back = kq_stream::load("a.strm");
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, o);
    EXPECT_EQ(kq_stream_getparentclass(back->getbaseclass()), back);
    EXPECT_STREQ(back->getname(), "saved");
    // No setpos is needed before this read, as a loaded stream starts at position 0. 2.5 has an
    // exact binary form, so plain equality holds.
    EXPECT_EQ(back->readfloat(), 2.5f);

    int h = -1;
    kq_file_open("a.strm", &h, 1);
    // The whole file is passed as the chunk's extent: a saved stream file can be read as a single
    // chunk from its start.
    kq_stream *chunk = kq_stream::loadchunck(h, kq_file_getsize("a.strm"), 0);
    kq_file_close(h);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(bytesof(chunk->getbaseclass()), bytesof(o->getbaseclass()));
    for (kq_stream *s : {o, back, chunk})
        s->free();
}

// The same calls on a plain stream and on an object give the same results
// and the same bytes.
TEST_F(kq_streamhpp, a_table_of_methods_equals_the_plain_operations)
{
    kq_sys_setdebugmode(0); // level 0: a read overflow's fatal report prints and returns
    EXPECT_EQ(kq_stream::ginstall(), kq_stream_ginstall()) << "outside an import: no answer";

    // The module state's statics count installs as the plain ones do.
    const int installs = ptr_tglobalstream->installcount;
    kq_stream::install();
    EXPECT_EQ(ptr_tglobalstream->installcount, installs + 1);
    kq_stream::uninstall();
    EXPECT_EQ(ptr_tglobalstream->installcount, installs);
    kq_ttestcapture capture; // the read overflow reports
    kq_testhooks hooks(capture);
    using plainstep = std::function<long(kq_tstream *, kq_tstream *)>;
    using methodstep = std::function<long(kq_stream *, kq_stream *)>;
    // The second unit lies outside the 8-bit range, so a conversion that dropped the high byte
    // would change the value read back.
    static const uint16_t wide[] = {'w', 0x263a, 0};
    // The two functions must mirror each other call for call. The second argument is the other
    // stream, which only the appendstream step uses; what labels a failure.
    struct step {
        const char *what;
        plainstep plain;
        methodstep method;
    };
    // The order of the rows matters: each step works on the bytes and position the earlier ones
    // left, so moving a row changes what the later ones see.
    const std::vector<step> steps = {
        {"writes",
         [](auto *s, auto *) {
             kq_stream_writeint8(s, -2);
             kq_stream_writeint16(s, 0x1234);
             kq_stream_writeint(s, 258);
             kq_stream_writelong(s, -7);
             kq_stream_writevoid(s, reinterpret_cast<void *>(0xabcd));
             kq_stream_writefloat(s, 1.25f);
             kq_stream_writefloat16(s, -0.5f);
             kq_stream_writestring(s, "abc");
             kq_stream_writeunicode(s, wide);
             kq_stream_writechunck(s, "TAG1");
             return (long)kq_stream_getsize(s);
         },
         [](auto *s, auto *) {
             s->writeint8(-2);
             s->writeint16(0x1234);
             s->writeint(258);
             s->writelong(-7);
             s->writevoid(reinterpret_cast<void *>(0xabcd));
             s->writefloat(1.25f);
             s->writefloat16(-0.5f);
             s->writestring("abc");
             s->writeunicode(wide);
             s->writechunck("TAG1");
             return (long)s->getsize();
         }},
        // Sequenced: each read moves the position the next one starts at.
        {"reads",
         [](auto *s, auto *) {
             char text[kq_stream_namesize];
             uint16_t units[kq_stream_unicodesize];
             long r = 0;
             auto add = [&r](long v) {
                 // Folds the reads into one number that depends on their order. The arithmetic is
                 // unsigned because it may wrap, which would be undefined for a signed long.
                 r = static_cast<long>(static_cast<unsigned long>(r) * 31 + static_cast<unsigned long>(v));
             };
             kq_stream_start(s);
             add(kq_stream_readint8(s));
             add(kq_stream_readuint16(s));
             add(kq_stream_readint(s));
             add(kq_stream_readlong(s));
             add(reinterpret_cast<long>(kq_stream_readvoid(s)));
             // Multiplying by 8 keeps the fraction when the value becomes a long: 1.25 gives 10,
             // and the -0.5 below gives -4.
             add(static_cast<long>(kq_stream_readfloat(s) * 8));
             add(static_cast<long>(kq_stream_readfloat16(s) * 8));
             add(kq_stream_readstring(s, text));
             add(text[2]);
             add(kq_stream_readunicode(s, units));
             add(units[1]);
             add(kq_stream_readchunck(s, "TAG1"));
             add(kq_stream_getpos(s));
             add(kq_stream_readint(s)); // past the end: 0 and a report
             return r;
         },
         [](auto *s, auto *) {
             char text[kq_stream_namesize];
             uint16_t units[kq_stream_unicodesize];
             long r = 0;
             auto add = [&r](long v) {
                 r = static_cast<long>(static_cast<unsigned long>(r) * 31 + static_cast<unsigned long>(v));
             };
             s->start();
             add(s->readint8());
             add(s->readuint16());
             add(s->readint());
             add(s->readlong());
             add(reinterpret_cast<long>(s->readvoid()));
             add(static_cast<long>(s->readfloat() * 8));
             add(static_cast<long>(s->readfloat16() * 8));
             add(s->readstring(text));
             add(text[2]);
             add(s->readunicode(units));
             add(units[1]);
             add(s->readchunck("TAG1"));
             add(s->getpos());
             add(s->readint());
             return r;
         }},
        {"signed reads",
         [](auto *s, auto *) {
             kq_stream_setpos(s, 0);
             // The stream begins with the byte written as -2, which reads as 254 unsigned,
             // followed by 0x1234, which is 4660: the result is 25404660.
             long r = kq_stream_readuint8(s) * 100000L;
             return r + kq_stream_readint16(s);
         },
         [](auto *s, auto *) {
             s->setpos(0);
             long r = s->readuint8() * 100000L;
             return r + s->readint16();
         }},
        {"positions",
         [](auto *s, auto *) {
             // Asks for a position before the start and one far past the end. The positions are
             // packed into one number, so whatever the plain function makes of them, the method
             // must do the same.
             kq_stream_setpos(s, -5);
             long r = kq_stream_getpos(s);
             kq_stream_setpos(s, 1 << 20);
             r = r * 1000 + kq_stream_getpos(s);
             kq_stream_stop(s);
             return r * 10 + kq_stream_getpos(s);
         },
         [](auto *s, auto *) {
             s->setpos(-5);
             long r = s->getpos();
             s->setpos(1 << 20);
             r = r * 1000 + s->getpos();
             s->stop();
             return r * 10 + s->getpos();
         }},
        {"raw buffers",
         [](auto *s, auto *) {
             // writebuffer returns the place for the three new bytes and the caller fills it in.
             std::memcpy(kq_stream_writebuffer(s, 3), "xyz", 3);
             kq_stream_setpos(s, 2);
             auto *p = static_cast<const uint8_t *>(kq_stream_readbuffer(s, 2));
             // The sum also takes in whether an oversized read gives null and whether p - 2 is the
             // start of the stream's buffer, so the place of the bytes is compared as well as
             // their values.
             return p[0] * 1000L + p[1] + (kq_stream_readbuffer(s, 1 << 20) == nullptr) +
                    (static_cast<uint8_t *>(kq_stream_getbuffer(s)) == p - 2);
         },
         [](auto *s, auto *) {
             std::memcpy(s->writebuffer(3), "xyz", 3);
             s->setpos(2);
             auto *p = static_cast<const uint8_t *>(s->readbuffer(2));
             return p[0] * 1000L + p[1] + (s->readbuffer(1 << 20) == nullptr) +
                    (static_cast<uint8_t *>(s->getbuffer()) == p - 2);
         }},
        {"bit stream",
         [](auto *s, auto *) {
             kq_stream_writebitstream(s, 3, 5);
             kq_stream_writebitstream(s, 12, 0xabc);
             kq_stream_stopbitstream(s);
             kq_stream_startbitstream(s);
             // 3 + 12 bits make 15, which take two bytes once the bit stream is stopped, so
             // reading starts two bytes before the end.
             kq_stream_setpos(s, kq_stream_getsize(s) - 2);
             return (long)kq_stream_readbitstream(s, 15) + kq_stream_readbitstream(s, 0);
         },
         [](auto *s, auto *) {
             s->writebitstream(3, 5);
             s->writebitstream(12, 0xabc);
             s->stopbitstream();
             s->startbitstream();
             s->setpos(s->getsize() - 2);
             return (long)s->readbitstream(15) + s->readbitstream(0);
         }},
        {"appendstream",
         [](auto *s, auto *other) {
             kq_stream_appendstream(s, other);
             kq_stream_appendstream(s, nullptr);
             // Here source and target are the same buffer, which grows while it is being read
             // from.
             kq_stream_appendstream(s, s);
             return (long)kq_stream_getsize(s);
         },
         [](auto *s, auto *other) {
             s->appendstream(other);
             s->appendstream(nullptr);
             s->appendstream(s);
             return (long)s->getsize();
         }},
        {"crunch and decrunch",
         [](auto *s, auto *) {
             kq_stream_crunch(s, 6);
             // The bytes are compared only after the whole step, when they are unpacked again, so
             // the crunched size has to go into the result to be compared at all.
             long r = kq_stream_getsize(s);
             r = r * 10 + kq_stream_decrunch(s);
             return r + kq_stream_getsize(s) * 100000L;
         },
         [](auto *s, auto *) {
             s->crunch(6);
             long r = s->getsize();
             r = r * 10 + s->decrunch();
             return r + s->getsize() * 100000L;
         }},
        {"crypt",
         [](auto *s, auto *) {
             // Plain and method runs draw on the same crypt state, so each sets the seed first;
             // otherwise the second run could start from another state and produce other bytes.
             kq_crypt_setseed(0);
             kq_stream_crypt(s, kq_crypt_typepublickey, "pass");
             return (long)kq_stream_getsize(s);
         },
         [](auto *s, auto *) {
             kq_crypt_setseed(0);
             s->crypt(kq_crypt_typepublickey, "pass");
             return (long)s->getsize();
         }},
        {"decrypt",
         [](auto *s, auto *) {
             kq_crypt_setseed(0);
             kq_stream_decrypt(s, kq_crypt_typepublickey, "pass");
             return (long)kq_stream_getsize(s);
         },
         [](auto *s, auto *) {
             kq_crypt_setseed(0);
             s->decrypt(kq_crypt_typepublickey, "pass");
             return (long)s->getsize();
         }},
        {"setsize, purge",
         [](auto *s, auto *) {
             kq_stream_setsize(s, 9);
             // Works on this one stream, unlike purgeall, and leaves it usable for the rows that
             // follow.
             kq_stream_purge(s);
             return (long)kq_stream_getsize(s);
         },
         [](auto *s, auto *) {
             s->setsize(9);
             s->purge();
             return (long)s->getsize();
         }},
        {"name, refs",
         [](auto *s, auto *) {
             kq_stream_setname(s, "named");
             long r = kq_stream_addref(s) * 10L;
             // "named" has five letters, so the name adds 500 and leaves the lower digits to the
             // two reference counts.
             return r + kq_stream_getref(s) + static_cast<long>(std::strlen(kq_stream_getname(s))) * 100;
         },
         [](auto *s, auto *) {
             s->setname("named");
             long r = s->addref() * 10L;
             return r + s->getref() + static_cast<long>(std::strlen(s->getname())) * 100;
         }},
        {"deleteall",
         [](auto *s, auto *) {
             kq_stream_deleteall(s);
             return (long)kq_stream_getsize(s) + kq_stream_getpos(s);
         },
         [](auto *s, auto *) {
             s->deleteall();
             return (long)s->getsize() + s->getpos();
         }},
    };

    kq_tstream *plain = kq_stream_new();
    kq_tstream *plainother = kq_stream_new();
    kq_stream *object = kq_stream::newstream();
    kq_stream *other = kq_stream::newstream();
    // Both second streams are filled by the plain function, so the append step starts from equal
    // input whatever the methods do.
    for (kq_tstream *s : {plainother, other->getbaseclass()})
        for (int i = 0; i < 40; i++)
            kq_stream_writeint(s, i * i);
    for (const auto &s : steps) {
        // The two calls are arguments of one expression and either may run first, so a step that
        // depends on shared state has to set it itself, as the crypt steps do.
        EXPECT_EQ(s.method(object, other), s.plain(plain, plainother)) << s.what;
        // Comparing after every step makes a failure name the step where the bytes first differ.
        EXPECT_EQ(bytesof(object->getbaseclass()), bytesof(plain)) << s.what;
    }
    EXPECT_STREQ(object->getname(), kq_stream_getname(plain));
    int overflows = 0;
    // Only readint's text is counted, so reports that other steps may print do not disturb the
    // total.
    for (const std::string &line : capture.console)
        overflows += line.find("kq_stream_readint() error: read overflow!") != std::string::npos;
    EXPECT_EQ(overflows, 2) << "one report from each side";

    // The byte container crosses as its object; null takes it away.
    kq_xarray *bytes = object->getxarray();
    // Taking the container away does not destroy it: the same wrapper is given back below, and
    // both the object and its record must show it again.
    object->setxarray(nullptr);
    EXPECT_EQ(object->getxarray(), nullptr);
    EXPECT_EQ(kq_stream_getxarray(object->getbaseclass()), nullptr);
    // The container has to be back before the stream is saved and freed, or it would no longer
    // belong to any stream.
    object->setxarray(bytes);
    EXPECT_EQ(object->getxarray(), bytes);
    EXPECT_EQ(kq_stream_getxarray(object->getbaseclass()), bytes->getbaseclass());

    // Both streams have been through the same steps and carry the same name and bytes, so the two
    // files must match byte for byte.
    int h = -1;
    kq_file_open("p.strm", &h, 0);
    kq_stream_savechunck(plain, h);
    kq_file_close(h);
    kq_file_open("o.strm", &h, 0);
    object->savechunck(h);
    kq_file_close(h);
    EXPECT_EQ(readall("o.strm"), readall("p.strm"));

    kq_stream_free(plain);
    kq_stream_free(plainother);
    object->free();
    other->free();
}

} // namespace
