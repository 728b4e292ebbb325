// The decoded code against the instructions' own handlers, with every
// module's binding: the language's test programs at debug levels 0, 1 and 2
// leave the same output, registers, variables, error counts and debugger
// entries either way, and at every level the decoded code is what runs them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_zovdebugger.h"
#include "kq_zovexec.h"

namespace {

struct kq_tdebugentry {
    std::string cls;
    int index = 0;
    int line = 0;
    int d0 = 0;
    uint32_t executed = 0;
    int stackdepth = 0;
    bool operator==(const kq_tdebugentry &) const = default;
};

std::ostream &operator<<(std::ostream &os, const kq_tdebugentry &e)
{
    return os << e.cls << "@" << e.index << " line " << e.line << " d0 " << e.d0 << " ran " << e.executed
              << " depth " << e.stackdepth;
}

std::vector<kq_tdebugentry> kEntries;

// Each entry is recorded and the console-mode state printed; the answers
// step into twice, step over once, then run on, in turn, so that traces
// cross between the decoded code and the handlers.
int recorder(kq_tzov *cls, int address)
{
    const kq_tzovinstruction *ins = ptr_tzovthread.instruction;
    kEntries.push_back({cls != nullptr ? cls->name : "", address, ins != nullptr ? ins->line : 0,
                        ptr_tzovcontainer.variables[0].value.i, static_cast<uint32_t>(kq_zov_getnbexecutedinstruction()),
                        ptr_tzovcontainer.stackdepth});
    kq_zov_debuggerconsole(cls, address);
    constexpr int answers[] = {0, 0, -1, -2};
    return answers[(kEntries.size() - 1) % 4];
}

struct kq_tzovrun {
    int result = 0;
    std::vector<std::string> console;
    std::vector<long> values;
    std::string strings;
    int errors = 0;
    uint32_t executed = 0;
    uint32_t handled = 0;
    std::vector<kq_tdebugentry> entries;
    int stackdepth = 0;
    int stackdatadepth = 0;
};

// What a class holds besides the globals: its strings, data cells and bytes.
std::string classbytes(const kq_tzov *cls)
{
    std::string b(cls->stringdata, static_cast<size_t>(cls->nbstringdata));
    b.append(reinterpret_cast<const char *>(cls->datacells), sizeof(kq_uzovvar) * static_cast<size_t>(cls->nbdatacell));
    b.append(reinterpret_cast<const char *>(cls->bytedata), static_cast<size_t>(cls->nbbytedata));
    return b;
}

void restoreclass(kq_tzov *cls, const std::string &b)
{
    size_t at = 0;
    auto take = [&](void *to, size_t n) {
        if (n > 0)
            std::memcpy(to, b.data() + at, n);
        at += n;
    };
    take(cls->stringdata, static_cast<size_t>(cls->nbstringdata));
    take(cls->datacells, sizeof(kq_uzovvar) * static_cast<size_t>(cls->nbdatacell));
    take(cls->bytedata, static_cast<size_t>(cls->nbbytedata));
}

class kq_zovexec_bind : public kq_testbind {
protected:
    void SetUp() override
    {
        kq_testbind::SetUp();
        kq_scratchbuffer_install();
        kq_zov_setdebugstate(0);
        previous = kq_zov_setdebugger(recorder);
    }
    void TearDown() override
    {
        kq_zov_setdebugger(previous);
        kq_zov_setdecoding(1);
        kq_sys_setdebugmode(1);
        kq_scratchbuffer_uninstall();
        kq_testbind::TearDown();
    }

    // One run from "main" at the level, decoded or through the handlers,
    // from the globals, class data and stack sizes the script had when
    // compiled: a deep recursion grows the stacks in every run.
    kq_tzovrun run(kq_testscript &s, int level, bool decoded)
    {
        kq_tzovcontainer &c = ptr_tzovcontainer;
        for (int i = 0; i < c.nbvariable; i++)
            c.variables[i].value.l = globals[static_cast<size_t>(i)];
        restoreclass(s.cls, data);
        kq_mem_dealloc(c.stack);
        kq_mem_dealloc(c.stackdata);
        c.stack = nullptr;
        c.stackdata = nullptr;
        c.stackcapacity = 0;
        c.stackdatacapacity = 0;
        kq_zovcontainer_allocstack(stackcapacity);
        kq_zovcontainer_allocstackdata(stackdatacapacity);
        c.debugstate = kq_zov_debugrun;
        c.stackdatadepth = 0;
        kq_zov_clearerrorfound();
        kq_zov_resetnbexecutedinstruction();
        kq_zov_nbhandled = 0;
        kEntries.clear();
        kq_sys_setdebugmode(level);
        kq_zov_setdecoding(decoded);
        kq_tzovrun r;
        {
            kq_ttestcapture capture;
            kq_testhooks hooks(capture);
            r.result = s.run();
            r.console = capture.console;
        }
        r.executed = kq_zov_getnbexecutedinstruction();
        r.handled = kq_zov_nbhandled;
        r.errors = kq_zov_getnberrorfound();
        r.entries = kEntries;
        for (int i = 0; i < c.nbvariable; i++)
            r.values.push_back(c.variables[i].value.l);
        r.strings = classbytes(s.cls);
        r.stackdepth = c.stackdepth;
        r.stackdatadepth = c.stackdatadepth;
        kq_sys_setdebugmode(1);
        kq_zov_setdecoding(1);
        return r;
    }
    void remember(kq_testscript &s)
    {
        globals.clear();
        for (int i = 0; i < ptr_tzovcontainer.nbvariable; i++)
            globals.push_back(ptr_tzovcontainer.variables[i].value.l);
        data = classbytes(s.cls);
        stackcapacity = ptr_tzovcontainer.stackcapacity;
        stackdatacapacity = ptr_tzovcontainer.stackdatacapacity;
    }
    kq_tzovdebugger previous = nullptr;
    std::vector<long> globals;
    std::string data;
    int stackcapacity = 0;
    int stackdatacapacity = 0;
};

TEST_F(kq_zovexec_bind, every_level_runs_the_decoded_code_and_leaves_what_the_handlers_leave)
{
    const struct {
        const char *file;
        int errors;     // the run's own reports
        bool loops;     // most of its instructions are decodable
        bool addresses; // it keeps blocks it allocated, at other addresses in each run
    } programs[] = {
        {"decode_shapes.zov", 0, true, false}, {"decode_debug.zov", 3, true, false},
        {"decode_calls.zov", 3, true, false},  {"decode_frames.zov", 1, true, false},
        {"numbers.zov", 0, false, false},      {"checksums.zov", 0, false, false},
        {"sort.zov", 0, false, true},          {"base64.zov", 0, false, false},
        {"fifo.zov", 0, false, false},         {"list.zov", 0, false, true},
    };
    for (const auto &p : programs) {
        SCOPED_TRACE(p.file);
        kq_testscript s(p.file);
        ASSERT_NE(s.cls, nullptr);
        remember(s);
        for (int level = 0; level <= 2; level++) {
            SCOPED_TRACE(level);
            kq_tzovrun handlers = run(s, level, false);
            kq_tzovrun decoded = run(s, level, true);
            EXPECT_EQ(decoded.result, handlers.result);
            EXPECT_EQ(decoded.console, handlers.console);
            if (p.addresses) {
                // A long left by the run is compared as set or not.
                for (kq_tzovrun *r : {&decoded, &handlers})
                    for (size_t i = 0; i < r->values.size(); i++)
                        if (ptr_tzovcontainer.variables[i].type == kq_zov_typelong)
                            r->values[i] = r->values[i] != 0;
            }
            EXPECT_EQ(decoded.values, handlers.values);
            EXPECT_EQ(decoded.strings, handlers.strings);
            EXPECT_EQ(decoded.errors, handlers.errors);
            EXPECT_EQ(decoded.errors, p.errors);
            EXPECT_EQ(decoded.executed, handlers.executed);
            EXPECT_EQ(decoded.entries, handlers.entries);
            EXPECT_EQ(decoded.stackdepth, handlers.stackdepth);
            EXPECT_EQ(decoded.stackdatadepth, handlers.stackdatadepth);
            EXPECT_EQ(handlers.handled, handlers.executed) << "the reference runs every instruction by its handler";
            EXPECT_LT(decoded.handled, decoded.executed) << "the decoded code ran";
            if (p.errors > 0) {
                EXPECT_FALSE(decoded.entries.empty()) << "the debug level the script set took effect";
            }
            if (p.loops) {
                EXPECT_LT(decoded.handled * 4, decoded.executed) << "the decoded code ran most of it";
            }
        }
    }
}

} // namespace
