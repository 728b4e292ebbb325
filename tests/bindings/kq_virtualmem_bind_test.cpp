/*
 * Tests the virtual memory binding through plugin calls and through a script. The plugin test
 * manages a real buffer and checks addresses, counts and refusals; the script test manages a bare
 * address range to show that 64-bit values survive the trip through registers and variables. An
 * allocation yields two things, the address as the result and a descriptor written back into the
 * second argument, and the descriptor is what dealloc takes.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kq_plugin.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testzov.h"
#include "kq_virtualmem.h"
#include "kq_virtualmem_bind.h"
#include "kq_zov.h"

namespace {

using namespace kq_testbindops;
// Variables after the 384 registers; register 0 holds $d0 at 0 and $a0 at 2.
constexpr int Heap = 384, Block = 385, Address = 386, Max = 387, Low = 388;
// Needs more than 32 bits, so a truncated copy cannot compare equal. The test reserves no memory
// there; it only compares addresses and must never read or write through them.
constexpr uintptr_t kFar = 0x0000123456789000u;

class VirtualmemBindTest : public kq_testbind {};

TEST_F(VirtualmemBindTest, TheTableHas22NamesWithTheirResultKinds)
{
    setimport("tolvenarkq.KQ_VIRTUALMEM", 1);
    ASSERT_EQ(kq_virtualmem_ginstall(), 1);
    int count = 0;
    const kq_tzovbinding *table = kq_virtualmem_getbinding(&count);
    ASSERT_EQ(count, 22);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 22);
    const char *pointers[] = {"kq_virtualmem_getparentclass", "kq_virtualmem_new", "kq_virtualmem_alloc",
                              "kq_virtualmem_allocalign", "kq_virtualmem_getmaxused"};
    const char *ints[] = {"kq_virtualmem_ginstall",      "kq_virtualmem_setparentclass", "kq_virtualmem_free",
                          "kq_virtualmem_addref",        "kq_virtualmem_getref",         "kq_virtualmem_dealloc",
                          "kq_virtualmem_deallocalign",  "kq_virtualmem_getsize",        "kq_virtualmem_gettotal",
                          "kq_virtualmem_getfree",       "kq_virtualmem_getlargest",     "kq_virtualmem_getused",
                          "kq_virtualmem_getnbusedblock", "kq_virtualmem_getnbfreeblock", "kq_virtualmem_getid",
                          "kq_virtualmem_getfile",       "kq_virtualmem_getline"};
    // Both hand-written lists go into one map, so a name missing from the table, an extra one or a
    // wrong result kind all show up in a single comparison.
    std::map<std::string, int> want;
    for (const char *p : pointers)
        want[p] = kq_zov_resultvoid;
    for (const char *p : ints)
        want[p] = kq_zov_resultint;
    std::map<std::string, int> got;
    for (int i = 0; i < count; i++)
        got[table[i].name] = table[i].result;
    EXPECT_EQ(got, want);
    setimport("tolvenarkq.kq_treenode", 1);
    EXPECT_EQ(kq_virtualmem_ginstall(), 0);
}

TEST_F(VirtualmemBindTest, PluginCallsAllocateAndNullHandlesAreReported)
{
    setimport("all", 1);
    kq_virtualmem_ginstall();
    // The 64-byte alignment of the buffer is what makes the offset of the aligned allocation below
    // predictable.
    alignas(64) static char range[1024];
    kq_plugin_callbacksetvoidparameter(0, range);
    kq_plugin_callbacksetintparameter(1, 1024);
    kq_plugin_callbacksetintparameter(2, 8);
    auto *heap = static_cast<kq_tvirtualmem *>(kq_plugin_callbackrunvoidfunction(fn("kq_virtualmem_new")));
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->base, reinterpret_cast<uintptr_t>(range));
    kq_plugin_callbacksetvoidparameter(0, heap);
    // Starts as null so that the descriptor found in slot 1 after the call must have been put
    // there by alloc.
    kq_plugin_callbacksetvoidparameter(1, nullptr);
    kq_plugin_callbacksetintparameter(2, 100);
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_virtualmem_alloc")), range);
    // Saved in a local before the next allocation runs, because dealloc below has to get the
    // descriptor of this first block.
    auto *block = static_cast<kq_tvirtualmemblock *>(kq_plugin_callbackgetvoidparameter(1));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size, 100u);
    kq_plugin_callbacksetvoidparameter(0, heap);
    kq_plugin_callbacksetintparameter(2, 10);
    kq_plugin_callbacksetintparameter(3, 64);
    // The first block ends at offset 100, and the next multiple of 64 is 128. The 10 bytes fit
    // there, ending at 138.
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_virtualmem_allocalign")), range + 128);
    kq_plugin_callbacksetvoidparameter(0, heap);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_virtualmem_getnbusedblock")), 2);
    kq_plugin_callbacksetvoidparameter(0, heap);
    // The aligned request takes 76 bytes from the free total rather than 10: with the 100 of the
    // first block, 848 of 1024 remain.
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_virtualmem_getfree")), 1024 - 100 - 76);
    kq_plugin_callbacksetvoidparameter(0, heap);
    kq_plugin_callbacksetvoidparameter(1, block);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_virtualmem_dealloc")), 0);
    kq_plugin_callbacksetvoidparameter(0, heap);
    EXPECT_EQ(kq_plugin_callbackrunintfunction(fn("kq_virtualmem_getnbusedblock")), 1);

    const char *checked[] = {"kq_virtualmem_free",       "kq_virtualmem_addref",       "kq_virtualmem_getref",
                             "kq_virtualmem_gettotal",   "kq_virtualmem_getfree",      "kq_virtualmem_getlargest",
                             "kq_virtualmem_getused",    "kq_virtualmem_getnbusedblock", "kq_virtualmem_getnbfreeblock",
                             "kq_virtualmem_getid",      "kq_virtualmem_getline",      "kq_virtualmem_getfile",
                             "kq_virtualmem_getsize",    "kq_virtualmem_dealloc",      "kq_virtualmem_deallocalign",
                             "kq_virtualmem_setparentclass"};
    const char *checkedpointers[] = {"kq_virtualmem_getparentclass", "kq_virtualmem_alloc", "kq_virtualmem_allocalign",
                                     "kq_virtualmem_getmaxused"};
    kq_testhooks hooks(capture);
    for (const char *name : checked) {
        capture.console.clear();
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        // A non-null second argument leaves the heap as the missing one, so the refusal is due to
        // slot 0. The value 1 is no usable address and must not be followed.
        kq_plugin_callbacksetvoidparameter(1, reinterpret_cast<void *>(1));
        kq_plugin_callbacksetintparameter(2, 8);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(name)), 0) << name;
        ASSERT_EQ(capture.console.size(), 5u) << name;
        EXPECT_EQ(capture.console[0], "Zov execution error detected:") << name;
        EXPECT_EQ(capture.console[3], "  Error C file:\"sources/bindings/kq_virtualmem_bind\"") << name;
    }
    // Handled apart from the first list because these results have to be fetched with the pointer
    // runner, and null is the expected answer.
    for (const char *name : checkedpointers) {
        capture.console.clear();
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        kq_plugin_callbacksetintparameter(2, 8);
        EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn(name)), nullptr) << name;
        EXPECT_EQ(capture.console.size(), 5u) << name;
    }
    // getsize and dealloc refuse a null descriptor too.
    for (const char *name : {"kq_virtualmem_getsize", "kq_virtualmem_dealloc"}) {
        capture.console.clear();
        // Here the heap is valid and the descriptor is missing, the reverse of the loops above,
        // with the same 0 and five-line report.
        kq_plugin_callbacksetvoidparameter(0, heap);
        kq_plugin_callbacksetvoidparameter(1, nullptr);
        EXPECT_EQ(kq_plugin_callbackrunintfunction(fn(name)), 0) << name;
        EXPECT_EQ(capture.console.size(), 5u) << name;
    }
    // The aligned block is still the one in use, so none of the refused calls changed this heap.
    EXPECT_EQ(kq_virtualmem_getnbusedblock(heap), 1);
    kq_virtualmem_free(heap);
}

TEST_F(VirtualmemBindTest, AScriptAllocatesUnderItsOwnNameAndLineAndReadsAFarAddressWhole)
{
    auto zov = std::make_unique<kq_testzov>();
    zov->addvariable("heap", kq_zov_typelong);
    zov->addvariable("block", kq_zov_typelong);
    zov->addvariable("address", kq_zov_typelong);
    zov->addvariable("max", kq_zov_typelong);
    zov->addvariable("low", kq_zov_typeint);
    // Created natively and stored in the variable up front, so the script never makes the heap and
    // the test frees it at the end.
    zov->var(Heap).value.p = kq_virtualmem_new(kFar, 4096, 8);
    // The number after an instruction's operands is its source line, which the heap records for
    // each allocation. The first result must be moved to Address before the second alloc replaces
    // it in the register. After getmaxused the same result is read twice, from offset 2 as a whole
    // address and from offset 0 as an int.
    kq_tzov *cls = zov->addclass(
        "mixer", {{"callcfunction", {target("kq_virtualmem_alloc"), v(Heap), v(Block), n(40)}, 70},
                  {"mov", {v(Address), kq_testzov_var(2)}},
                  {"callcfunction", {target("kq_virtualmem_alloc"), v(Heap), v(Block), n(12)}, 80},
                  {"callcfunction", {target("kq_virtualmem_getmaxused"), v(Heap)}, 90},
                  {"mov", {v(Max), kq_testzov_var(2)}},
                  {"mov", {v(Low), kq_testzov_var(0)}},
                  {"ret", {}}});
    // Slot 0 names the class that receives the import, slot 1 the library class, slot 2 the
    // install flag; the script can be executed once ginstall has answered 1.
    kq_plugin_callbacksetvoidparameter(0, cls);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("tolvenarkq.kq_virtualmem"));
    kq_plugin_callbacksetintparameter(2, 1);
    ASSERT_EQ(kq_virtualmem_ginstall(), 1);
    ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
    auto *heap = static_cast<kq_tvirtualmem *>(zov->var(Heap).value.p);
    EXPECT_EQ(zov->var(Address).value.l, static_cast<long>(kFar));
    // The 40-byte piece starts at kFar and the 12-byte piece right after it, at kFar + 40.
    // getmaxused gives the start of that last piece, not its end at kFar + 52.
    EXPECT_EQ(zov->var(Max).value.l, static_cast<long>(kFar + 40)) << "$a0 holds all of it";
    // The low 32 bits of the same address, 0x56789028, are what an int result register can hold.
    EXPECT_EQ(zov->var(Low).value.i, static_cast<int>(static_cast<uint32_t>(kFar + 40)));
    auto *block = static_cast<kq_tvirtualmemblock *>(zov->var(Block).value.p);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->address, kFar + 40) << "the descriptor of the latest piece";
    char file[kq_virtualmem_filesize];
    EXPECT_EQ(kq_virtualmem_getfile(heap, file, 0), 0);
    // The recorded file name is the script class's name with .zov added.
    EXPECT_STREQ(file, "mixer.zov");
    EXPECT_EQ(kq_virtualmem_getline(heap, 0), 80);
    EXPECT_EQ(kq_virtualmem_getline(heap, 1), 70);
    kq_virtualmem_free(heap);
}

} // namespace
