// Threads, the global lock, libraries and child processes.
#include <gtest/gtest.h>

#include "kq_testfixtures.h"
#include "kq_testneed.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_sys.h"

namespace fs = std::filesystem;

namespace {

// ---- park and resume ----

struct worker {
    kq_tdriverthread *handle = nullptr;
    std::atomic<int> gate{0};   // the worker pauses once gate exceeds its rounds
    std::atomic<int> rounds{0}; // pauses left
    std::atomic<bool> stop{false};
};

// Waits at the gate before each pause so the test can observe every state.
void *gatedloop(void *argument)
{
    auto *w = static_cast<worker *>(argument);
    while (!w->stop.load()) {
        while (w->gate.load() <= w->rounds.load())
            kq_driver_threadswitch();
        kq_driver_threadpause(w->handle);
        w->rounds.fetch_add(1);
    }
    return nullptr;
}

void waitstate(kq_tdriverthread *t, int state)
{
    while (kq_driver_threadgetstate(t) != state)
        kq_driver_threadswitch();
}

worker *startgated(worker &w)
{
    // The worker reads its own handle, so it starts behind the gate.
    w.handle = kq_driver_threadcreate(gatedloop, &w);
    return &w;
}

TEST(DriverThread, StatesAcrossPauseAndResume)
{
    worker w;
    startgated(w);
    ASSERT_NE(w.handle, nullptr);
    EXPECT_EQ(kq_driver_threadgetstate(w.handle), 1);
    w.gate = 1;
    waitstate(w.handle, 0);
    EXPECT_EQ(w.rounds.load(), 0);
    kq_driver_threadresume(w.handle);
    EXPECT_EQ(kq_driver_threadgetstate(w.handle), 1);
    while (w.rounds.load() != 1)
        kq_driver_threadswitch();
    EXPECT_EQ(kq_driver_threadgetstate(w.handle), 1);
    // Parked before the stop is set: a worker that saw the stop first
    // would end without parking.
    w.gate = 2;
    waitstate(w.handle, 0);
    w.stop = true;
    kq_driver_threadresume(w.handle);
    kq_driver_threadrelease(w.handle);
    EXPECT_EQ(w.rounds.load(), 2);
}

TEST(DriverThread, ResumeOfAWorkerNotParkedChangesNothing)
{
    worker w;
    startgated(w);
    for (int i = 0; i < 100; i++)
        kq_driver_threadresume(w.handle);
    EXPECT_EQ(kq_driver_threadgetstate(w.handle), 1);
    // No resume was kept for later: the worker really parks.
    w.gate = 1;
    waitstate(w.handle, 0);
    for (int i = 0; i < 1000; i++)
        kq_driver_threadswitch();
    EXPECT_EQ(w.rounds.load(), 0);
    EXPECT_EQ(kq_driver_threadgetstate(w.handle), 0);
    w.stop = true;
    kq_driver_threadresume(w.handle);
    kq_driver_threadrelease(w.handle);
    EXPECT_EQ(w.rounds.load(), 1);
}

// The worker pool's pattern: pause, count one job, pause again.
struct poolworker {
    kq_tdriverthread *handle = nullptr;
    std::atomic<bool> ready{false};
    bool stop = false; // written under the global lock before the resume
    long jobs = 0;
};

void *poolloop(void *argument)
{
    auto *w = static_cast<poolworker *>(argument);
    while (!w->ready.load())
        kq_driver_threadswitch();
    for (;;) {
        kq_driver_threadpause(w->handle);
        kq_driver_threadlock();
        bool stop = w->stop;
        kq_driver_threadunlock();
        if (stop)
            break;
        w->jobs++;
    }
    return nullptr;
}

// Parked first, then told to stop and joined.
void stoppool(poolworker &p)
{
    waitstate(p.handle, 0);
    kq_driver_threadlock();
    p.stop = true;
    kq_driver_threadunlock();
    kq_driver_threadresume(p.handle);
    kq_driver_threadrelease(p.handle);
}

TEST(DriverThread, TwoWorkersOfManyCycles)
{
    constexpr int workers = 2;
    constexpr long cycles = 100000;
    poolworker w[workers];
    for (poolworker &p : w) {
        p.handle = kq_driver_threadcreate(poolloop, &p);
        ASSERT_NE(p.handle, nullptr);
        p.ready = true;
    }
    for (long i = 0; i < cycles; i++) {
        for (poolworker &p : w) {
            waitstate(p.handle, 0);
            kq_driver_threadresume(p.handle);
        }
    }
    for (poolworker &p : w) {
        stoppool(p);
        EXPECT_EQ(p.jobs, cycles);
    }
}

// The pool's hand-out wakes its workers one after the other: a resume that
// waited for each worker to be scheduled would cost a round trip per worker.
// Here the woken worker cannot go on (its loop takes the global lock, held by
// the test), and the resume still returns.
TEST(DriverThread, ResumeReturnsWithoutWaitingForTheWorker)
{
    poolworker w;
    w.handle = kq_driver_threadcreate(poolloop, &w);
    ASSERT_NE(w.handle, nullptr);
    w.ready = true;
    waitstate(w.handle, 0);
    std::atomic<bool> returned{false};
    kq_driver_threadlock();
    std::thread caller([&] {
        kq_driver_threadresume(w.handle);
        returned = true;
    });
    // A generous bound: on failure the resume would wait for the lock forever.
    for (int i = 0; i < 20000 && !returned.load(); i++)
        usleep(500);
    const bool early = returned.load();
    const int state = early ? kq_driver_threadgetstate(w.handle) : -1;
    kq_driver_threadunlock();
    caller.join();
    EXPECT_TRUE(early) << "the resume waited for the worker";
    EXPECT_EQ(state, 1) << "a resumed worker reads as not parked at once";
    stoppool(w);
    EXPECT_EQ(w.jobs, 1);
}

// The caller blocks until the worker parks, whether it is parked already or
// still running.
TEST(DriverThread, WaitPauseReturnsOnceTheWorkerParks)
{
    worker w;
    startgated(w);
    std::atomic<bool> waited{false};
    std::thread caller([&] {
        kq_driver_threadwaitpause(w.handle);
        waited = true;
    });
    EXPECT_EQ(kq_driver_threadgetstate(w.handle), 1);
    w.gate = 1;
    caller.join();
    EXPECT_TRUE(waited.load());
    EXPECT_EQ(kq_driver_threadgetstate(w.handle), 0);
    EXPECT_EQ(kq_driver_threadwaitpause(w.handle), 0) << "parked already";
    w.stop = true;
    kq_driver_threadresume(w.handle);
    kq_driver_threadrelease(w.handle);
    EXPECT_EQ(w.rounds.load(), 1);
}

TEST(DriverThread, NullHandlesDoNothing)
{
    EXPECT_EQ(kq_driver_threadcreate(nullptr, nullptr), nullptr);
    EXPECT_EQ(kq_driver_threadpause(nullptr), -1);
    EXPECT_EQ(kq_driver_threadresume(nullptr), -1);
    EXPECT_EQ(kq_driver_threadwaitpause(nullptr), -1);
    EXPECT_EQ(kq_driver_threadgetstate(nullptr), 0);
    EXPECT_EQ(kq_driver_threadrelease(nullptr), -1);
}

long lockedcount = 0;

void *countunderlock(void *)
{
    for (int i = 0; i < 50000; i++) {
        kq_driver_threadlock();
        lockedcount++;
        kq_driver_threadunlock();
    }
    return nullptr;
}

TEST(DriverThread, GlobalLockExcludes)
{
    lockedcount = 0;
    kq_tdriverthread *a = kq_driver_threadcreate(countunderlock, nullptr);
    kq_tdriverthread *b = kq_driver_threadcreate(countunderlock, nullptr);
    kq_driver_threadrelease(a);
    kq_driver_threadrelease(b);
    EXPECT_EQ(lockedcount, 100000);
}

TEST(DriverThread, ProcessorCount)
{
    long host = sysconf(_SC_NPROCESSORS_ONLN);
    EXPECT_GE(kq_driver_threadgetnbcore(), 1);
    kq_driver_threadinstall();
    EXPECT_EQ(ptr_tdriver.nbprocessor, host > 0 ? host : 1);
    EXPECT_EQ(kq_driver_threadgetnbcore(), ptr_tdriver.nbprocessor);
    EXPECT_NE(ptr_tdriver.globallock, nullptr);
    kq_driver_threaduninstall();
    EXPECT_EQ(ptr_tdriver.globallock, nullptr);
}

// ---- libraries ----

class DriverInDirectory : public kq_dirtest {
protected:
    void TearDown() override
    {
        kq_driver_setdocumentopener(nullptr);
        kq_dirtest::TearDown();
    }
};

const char *const pluginexports[] = {"kq_externplugin_install", "kq_externplugin_uninstall",
                                     "kq_externplugin_ginstall"};

TEST_F(DriverInDirectory, PluginLoadsFromTheCurrentDirectory)
{
    fs::current_path(KQ_TEST_PLUGIN_DIR);
    void *lib = kq_driver_openlibrary("kq_testplugin.so");
    ASSERT_NE(lib, nullptr);
    for (const char *name : pluginexports)
        EXPECT_NE(kq_driver_getlibrary(lib, name), nullptr) << name;
    auto install = reinterpret_cast<int (*)(void *)>(kq_driver_getlibrary(lib, pluginexports[0]));
    auto uninstall = reinterpret_cast<void *(*)()>(kq_driver_getlibrary(lib, pluginexports[1]));
    int table;
    EXPECT_EQ(install(&table), 7);
    EXPECT_EQ(uninstall(), &table);
    EXPECT_EQ(kq_driver_getlibrary(lib, "kq_missing"), nullptr);
    EXPECT_EQ(kq_driver_getlibrary(lib, nullptr), nullptr);
    EXPECT_EQ(kq_driver_closelibrary(lib), 0);
}

TEST_F(DriverInDirectory, BareNameIsNotSearchedElsewhere)
{
    // From another directory the bare name is "./kq_testplugin.so" and fails.
    EXPECT_EQ(kq_driver_openlibrary("kq_testplugin.so"), nullptr);
    std::string full = std::string(KQ_TEST_PLUGIN_DIR) + "//kq_testplugin.so";
    void *lib = kq_driver_openlibrary(full.c_str());
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(kq_driver_closelibrary(lib), 0);
    EXPECT_EQ(kq_driver_openlibrary(nullptr), nullptr);
    EXPECT_EQ(kq_driver_getlibrary(nullptr, "x"), nullptr);
    EXPECT_EQ(kq_driver_closelibrary(nullptr), -1);
}

TEST(DriverLibrary, OpenGLEntryPoints)
{
    EXPECT_EQ(kq_driver_getopengllibrary(nullptr), nullptr);
    KQ_TEST_NEED(kq_driver_getopengllibrary("glClear") != nullptr, "no OpenGL library on this host");
    EXPECT_NE(kq_driver_getopengllibrary("glGetString"), nullptr);
}

// ---- child processes ----

// Polls for a file that a child writes; a generous bound keeps a broken
// child from hanging the test.
bool waitfile(const fs::path &p)
{
    for (int i = 0; i < 2000 && !fs::exists(p); i++)
        usleep(5000);
    return fs::exists(p);
}

int zombiechildren()
{
    int n = 0;
    std::string self = std::to_string(getpid());
    for (const auto &e : fs::directory_iterator("/proc")) {
        std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = readall(e.path() / "stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size())
            continue;
        char state = stat[close + 2];
        std::string rest = stat.substr(close + 4);
        if (state == 'Z' && rest.compare(0, self.size() + 1, self + " ") == 0)
            n++;
    }
    return n;
}

TEST_F(DriverInDirectory, RunWaitsAndReportsOne)
{
    EXPECT_EQ(kq_driver_run("sh", "-c 'exit 3'"), 1);
    EXPECT_EQ(kq_driver_run("sh", "-c 'echo done > ran.txt'"), 1);
    EXPECT_EQ(readall("ran.txt"), "done\n");
    // The whole line is converted as a path.
    EXPECT_EQ(kq_driver_run("printf", "%s x\\\\y > conv.txt"), 1);
    EXPECT_EQ(readall("conv.txt"), "x/y");
    EXPECT_EQ(kq_driver_run(nullptr, "x"), 0);
    EXPECT_EQ(zombiechildren(), 0);
}

TEST_F(DriverInDirectory, OverlongCommandLineIsRefused)
{
    std::string args = "> cut.txt #" + std::string(600, 'x');
    EXPECT_EQ(kq_driver_run("echo", args.c_str()), 0);
    EXPECT_EQ(kq_driver_execute("echo", args.c_str()), 0);
    EXPECT_FALSE(fs::exists("cut.txt"));
}

TEST_F(DriverInDirectory, ExecuteReturnsBeforeTheChildEndsAndReapsIt)
{
    // The child waits for a gate that exists only after execute returned.
    ASSERT_EQ(kq_driver_execute("sh", "-c 'while [ ! -e gate ]; do sleep 0.01; done; echo x > done.tmp; "
                                      "mv done.tmp done'"),
              1);
    EXPECT_FALSE(fs::exists("done"));
    std::ofstream("gate").put('g');
    ASSERT_TRUE(waitfile("done"));
    int zombies = 1;
    for (int i = 0; i < 2000 && (zombies = zombiechildren()) != 0; i++)
        usleep(5000);
    EXPECT_EQ(zombies, 0);
}

TEST_F(DriverInDirectory, DocumentTextIsOneArgumentAndNeverShell)
{
    fs::path opener = dir / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > args.tmp\nmv args.tmp args.txt\n";
    fs::permissions(opener, fs::perms::owner_all);
    ASSERT_EQ(kq_driver_setdocumentopener(opener.c_str()), 0);
    char text[] = "a b; touch pwned $(touch pwned2) 'q";
    kq_sys_extsetvarvoid(0, text);
    EXPECT_EQ(kq_driver_extrun(11), 0);
    EXPECT_EQ(kq_driver_extrun(kq_driverextrun_opendocument), 1);
    ASSERT_TRUE(waitfile("args.txt"));
    EXPECT_EQ(readall("args.txt"), std::string("1\n") + text + "\n");
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
    kq_sys_extsetvarvoid(0, nullptr);
    EXPECT_EQ(kq_driver_extrun(kq_driverextrun_opendocument), 0);
    kq_driver_setdocumentopener((dir / "no-such-opener").c_str());
    kq_sys_extsetvarvoid(0, text);
    EXPECT_EQ(kq_driver_extrun(kq_driverextrun_opendocument), 0);
    kq_sys_extsetvarvoid(0, nullptr);
}

} // namespace
