/*
 * Checks the object form of script classes against the plain operations on the same records. Two
 * small scripts are installed as in-memory files before each test and compiled from there. A
 * record reaches its object through its parent pointer, and the tests follow that link through
 * creation, lookup by name or index, a change of parent and release. A table then runs methods and
 * operations side by side and compares the numbers they give. Teardown frees the classes still
 * registered before the base fixture is taken down.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_plugin.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_texteditor.h"
#include "kq_zov.hpp"

namespace {

// The run starts by setting counter to 40 and adding 2, so it reaches 42 however often it is
// repeated. The three variables cover int, float and long, and the tests look them up by these
// names.
const std::string kq_hppsource = "class hppdemo\n"
                                 "dim counter,int\n"
                                 "dim ratio,float\n"
                                 "dim big,long\n"
                                 "conststring greeting,hello\n"
                                 "label main\n"
                                 "  mov counter,40\n"
                                 "  add counter,2\n"
                                 "  mov ratio,1.5\n"
                                 "  end counter\n";
// No class name and no variables: it compiles again beside itself.
const std::string kq_hppnameless = "label main\n  end 7\n";

// The hooks live on the heap because they must start after the base SetUp and end before the base
// TearDown, which a plain member could not do.
class kq_zovhpp : public kq_scratchheaptest {
protected:
    void SetUp() override
    {
        kq_scratchheaptest::SetUp();
        hooks = new kq_testhooks(capture);
        kq_filememory_directinstall("demo.zov", kq_hppsource.data(), static_cast<int>(kq_hppsource.size()));
        kq_filememory_directinstall("plain.zov", kq_hppnameless.data(), static_cast<int>(kq_hppnameless.size()));
    }
    void TearDown() override
    {
        kq_filememory_uninstall("demo.zov");
        kq_filememory_uninstall("plain.zov");
        // Frees from the last index down, asking for the count again each time. A class that still
        // has extra references just loses one per pass and comes round again until it is gone.
        while (kq_zov_getnbclass() > 0)
            kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
        kq_plugin_callbackfree();
        kq_zov_clearerrorfound();
        // The hooks go after the classes are freed, so console output from those frees still lands
        // in capture.
        delete hooks;
        kq_scratchheaptest::TearDown();
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

TEST_F(kq_zovhpp, one_object_per_record_and_none_for_null_or_a_foreign_parent)
{
    // An object that was not compiled or loaded has no record behind it, and asking for the object
    // of a null record gives null.
    kq_zov empty;
    EXPECT_EQ(empty.getbaseclass(), nullptr);
    EXPECT_EQ(kq_zov::getparentclass(nullptr), nullptr);
    kq_zov *demo = kq_zov::compile("demo.zov");
    ASSERT_NE(demo, nullptr);
    kq_tzov *record = demo->getbaseclass();
    // Compiling through the class makes the object itself the parent value of the record. The
    // lookups below depend on that link.
    EXPECT_EQ(kq_zov_getparentclass(record), demo);
    // Names match in either case, and the newest class sits at the last index. One index past the
    // end gives null.
    EXPECT_EQ(kq_zov::getnamedclass("HPPDEMO"), demo);
    EXPECT_EQ(kq_zov::getnamedclass("hppdemo"), demo);
    EXPECT_EQ(kq_zov::getnamedclass("nosuchclass"), nullptr);
    EXPECT_EQ(kq_zov::getindexedclass(kq_zov_getnbclass() - 1), demo);
    EXPECT_EQ(kq_zov::getindexedclass(kq_zov_getnbclass()), nullptr);

    // A record made by the plain operations gets its object on first asking.
    kq_tzov *plain = kq_zov_compile("plain.zov");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(kq_zov_getparentclass(plain), nullptr);
    kq_zov *object = kq_zov::getparentclass(plain);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getbaseclass(), plain);
    // The second call must find the object made by the first. A fresh one each time would leave
    // two objects claiming one record.
    EXPECT_EQ(kq_zov::getparentclass(plain), object);

    int owner = 0;
    // Puts an unrelated pointer where the object was. The static lookups must notice that this
    // parent is not one of their objects and answer null, since using &owner as an object would
    // read foreign memory.
    demo->setparentclass(&owner, nullptr);
    EXPECT_EQ(kq_zov_getparentclass(record), &owner);
    EXPECT_EQ(kq_zov::getparentclass(record), nullptr) << "another parent is no object";
    EXPECT_EQ(kq_zov::getnamedclass("hppdemo"), nullptr);
    // The object stays its owner's to free once detached.
    kq_zov::deleteclass(demo);
    // The record outlives the deleted object because the two were detached above. Its parent is
    // cleared before the free, so &owner is no longer attached when the record goes.
    kq_zov_setparentclass(record, nullptr, nullptr);
    kq_zov_free(record);
    object->free();
}

TEST_F(kq_zovhpp, compile_twice_gives_two_objects_on_two_records)
{
    kq_zov *a = kq_zov::compile("plain.zov");
    kq_zov *b = kq_zov::compile("plain.zov");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a->getbaseclass(), b->getbaseclass());
    // A missing source or compiled file gives null and prints nothing, because the loop below
    // turns each captured console line into a failure of its own.
    EXPECT_EQ(kq_zov::compile("missing.zov"), nullptr);
    EXPECT_EQ(kq_zov::load("missing.zox"), nullptr);
    a->free();
    b->free();
    for (const std::string &l : capture.console)
        ADD_FAILURE() << l;
}

TEST_F(kq_zovhpp, free_at_count_0_releases_the_record_and_its_object)
{
    // Every block from the heap manager, so that the counts are exact.
    kq_mem_nofreelist();
    // One compile and free come before the baseline, so a block that a first compile may leave
    // allocated is counted in before and not in plain.
    kq_tzov *warm = kq_zov_compile("plain.zov");
    kq_zov_free(warm);
    const int before = kq_lowmem_getnbusedblock();
    kq_tzov *record = kq_zov_compile("plain.zov");
    const int plain = kq_lowmem_getnbusedblock() - before;
    kq_zov_free(record);
    // The plain record must give back all its blocks first, otherwise the difference measured for
    // the object below would mean nothing.
    ASSERT_EQ(kq_lowmem_getnbusedblock(), before);

    kq_zov *object = kq_zov::compile("plain.zov");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(kq_lowmem_getnbusedblock() - before, plain + 1) << "the object is one block more";
    // A new object stands at count 0 with one holder, so one addref gives 1 and two frees are
    // needed: the first drops the count to 0, the second releases.
    object->addref();
    EXPECT_EQ(object->getref(), 1);
    object->free();
    EXPECT_EQ(kq_zov_getnbclass(), 1) << "one reference was left";
    object->free();
    EXPECT_EQ(kq_zov_getnbclass(), 0);
    EXPECT_EQ(kq_lowmem_getnbusedblock(), before) << "record and object are gone";
    kq_mem_usefreelist();
}

// Each method against its plain operation on the same record.
struct Forward {
    const char *name;
    // Both sides return a long, so results of different types can share one table. A row that
    // checks two values folds them into one number.
    std::function<long(kq_zov &)> method;
    std::function<long(kq_tzov *)> operation;
};

// Folds a string into one number from its length and first character: "hello" gives 5 * 1000 + 104
// = 5104. Null gives -1, which keeps it apart from the empty string, which gives 0.
long text(const char *s)
{
    return s == nullptr ? -1 : static_cast<long>(std::strlen(s)) * 1000 + s[0];
}

TEST_F(kq_zovhpp, forwarding_methods_give_what_their_operations_give)
{
    kq_zov *demo = kq_zov::compile("demo.zov");
    ASSERT_NE(demo, nullptr);
    // Each side clones into an array of its own. Both start zeroed so that the slots beyond the
    // script's three variables are equal when the whole arrays are compared at the end.
    kq_uzovvar mine[16] = {};
    kq_uzovvar theirs[16] = {};
    const int big = kq_zov_getnamedclonedvar(demo->getbaseclass(), "big");
    ASSERT_GE(big, 0);
    // The order of rows matters: clonevar fills both arrays before setclonedvarlong writes big
    // into them, and a later clone could overwrite that value.
    const Forward table[] = {
        {"getnbadress", [](kq_zov &o) { return long{o.getnbadress()}; },
         [](kq_tzov *r) { return long{kq_zov_getnbadress(r)}; }},
        {"getnblink", [](kq_zov &o) { return long{o.getnblink()}; },
         [](kq_tzov *r) { return long{kq_zov_getnblink(r)}; }},
        {"getclassname", [](kq_zov &o) { return text(o.getclassname()); },
         [](kq_tzov *r) { return text(kq_zov_getclassname(r)); }},
        {"getlabeladress", [](kq_zov &o) { return long{o.getlabeladress("main")}; },
         [](kq_tzov *r) { return long{kq_zov_getlabeladress(r, "main")}; }},
        {"getnamedvariable", [](kq_zov &o) { return long{o.getnamedvariable("counter")}; },
         [](kq_tzov *r) { return long{kq_zov_getnamedvariable(r, "counter")}; }},
        {"getvariabletype", [](kq_zov &o) { return long{o.getvariabletype("ratio")}; },
         [](kq_tzov *r) { return long{kq_zov_getvariabletype(r, "ratio")}; }},
        {"getsizeclonedvar", [](kq_zov &o) { return long{o.getsizeclonedvar()}; },
         [](kq_tzov *r) { return long{kq_zov_getsizeclonedvar(r)}; }},
        {"getnbclonedvar", [](kq_zov &o) { return long{o.getnbclonedvar()}; },
         [](kq_tzov *r) { return long{kq_zov_getnbclonedvar(r)}; }},
        {"getnamedclonedvar", [](kq_zov &o) { return long{o.getnamedclonedvar("ratio")}; },
         [](kq_tzov *r) { return long{kq_zov_getnamedclonedvar(r, "ratio")}; }},
        {"getref", [](kq_zov &o) { return long{o.getref()}; }, [](kq_tzov *r) { return long{kq_zov_getref(r)}; }},
        {"execute",
         [](kq_zov &o) { return long{o.execute(o.getlabeladress("main"), 0, 0.0f, nullptr)} * 100 +
                                kq_zov::getvariabledresult(); },
         [](kq_tzov *r) { return long{kq_zov_execute(r, kq_zov_getlabeladress(r, "main"), 0, 0.0f, nullptr)} * 100 +
                                 kq_zov_getvariabledresult(); }},
        {"clonevar", [&](kq_zov &o) { return long{o.clonevar(mine)} * 100 + o.getclonedvarint(mine, 0); },
         [&](kq_tzov *r) { return long{kq_zov_clonevar(r, theirs)} * 100 + kq_zov_getclonedvarint(r, theirs, 0); }},
        {"setclonedvarlong",
         [&](kq_zov &o) { return long{o.setclonedvarlong(mine, big, 1L << 40)} + o.getclonedvarlong(mine, big); },
         [&](kq_tzov *r) {
             // The value 1L << 40 does not fit in 32 bits, so a path that narrows it to int would
             // lose it.
             return long{kq_zov_setclonedvarlong(r, theirs, big, 1L << 40)} + kq_zov_getclonedvarlong(r, theirs, big);
         }},
        {"modifyconstlong", [](kq_zov &o) { return long{o.modifyconstlong("nosuch", 1L << 40)}; },
         [](kq_tzov *r) { return long{kq_zov_modifyconstlong(r, "nosuch", 1L << 40)}; }},
        {"getnbclass", [](kq_zov &) { return long{kq_zov::getnbclass()}; },
         [](kq_tzov *) { return long{kq_zov_getnbclass()}; }},
        {"getnbvariable", [](kq_zov &) { return long{kq_zov::getnbvariable()}; },
         [](kq_tzov *) { return long{kq_zov_getnbvariable()}; }},
        {"getvariablename", [](kq_zov &) { return text(kq_zov::getvariablename(384)); },
         [](kq_tzov *) { return text(kq_zov_getvariablename(384)); }},
        {"pushlong and poplong",
         [](kq_zov &) {
             // The push is popped within the same row, which leaves the stack level for the next
             // one. The sum carries both the return code and the value, so losing the high bits
             // would show.
             long v = 0;
             kq_zov::pushlong(1L << 41);
             return long{kq_zov::poplong(&v)} + v;
         },
         [](kq_tzov *) {
             long v = 0;
             kq_zov_pushlong(1L << 41);
             return long{kq_zov_poplong(&v)} + v;
         }},
        {"getfield",
         [](kq_zov &) {
             char out[512];
             return long{kq_zov::getfield(out, "dim a,b", 2)} * 1000 + out[0];
         },
         [](kq_tzov *) {
             char out[512];
             return long{kq_zov_getfield(out, "dim a,b", 2)} * 1000 + out[0];
         }},
    };
    for (const Forward &f : table) {
        // The method runs first and the operation second, on one record. Rows that change state
        // therefore have to give the same answer when run twice.
        long a = f.method(*demo);
        long b = f.operation(demo->getbaseclass());
        EXPECT_EQ(a, b) << f.name;
    }
    EXPECT_EQ(std::memcmp(mine, theirs, sizeof mine), 0);
    EXPECT_EQ(mine[big].l, 1L << 40) << "the long form keeps 64 bits";
    demo->free();
}

TEST_F(kq_zovhpp, convert_and_templatecompiler_are_static_methods)
{
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    kq_winbox_texteditorinsertline(doc, "dim x,int", 0, -1, -1);
    EXPECT_EQ(kq_zov::convert(doc, kq_zov_languagec, 0), 0);
    char *line = nullptr;
    kq_winbox_texteditorgetline(doc, &line, nullptr, nullptr, 0);
    EXPECT_STREQ(line, "int x;");
    // The converted line is reused as the opening marker and a closing marker joins it. With
    // nothing between them the compiler must remove both, leaving no lines.
    kq_winbox_texteditorsetline(doc, "[templatecompiler]", 0, -1, 0);
    kq_winbox_texteditorinsertline(doc, "[endtemplatecompiler]", 0, -1, -1);
    kq_zov::templatecompiler(doc);
    EXPECT_EQ(kq_winbox_texteditorgetnbline(doc), 0);
    kq_winbox_texteditorfree(doc);
}

} // namespace
