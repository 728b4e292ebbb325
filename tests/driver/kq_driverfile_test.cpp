// Host files, directories, volumes and save slots.
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_driverhost.h"
#include "kq_mem.h"
#include "kq_str.h"

namespace fs = std::filesystem;

namespace {

// Current directory as a string. The driver's form ends in a slash, which the tests rely on when
// they append to it.
std::string current()
{
    char b[kq_str_size];
    kq_driver_getcurrentdirectory(b);
    return b;
}

// Saves and restores an environment variable around a test.
struct envguard {
    std::string name;
    // Tells a variable that was unset from one that was set but empty, so each is restored as it
    // was.
    bool had;
    std::string value;
    explicit envguard(const char *n) : name(n)
    {
        const char *v = std::getenv(n);
        had = v != nullptr;
        if (had)
            value = v;
    }
    // Being a destructor, this also runs when a failed ASSERT leaves the test early.
    ~envguard()
    {
        if (had)
            setenv(name.c_str(), value.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// Every test works in a fresh directory of its own, made current.
class DriverFile : public kq_dirtest {
protected:
    // The open enumeration, the write limit and the volume root live in the driver and would carry
    // over to the next test. They are reset before the base class finishes its own cleanup.
    void TearDown() override
    {
        kq_driver_closegetfile();
        kq_driver_setwritelimit(-1);
        kq_driver_setvolumeroot(nullptr);
        kq_dirtest::TearDown();
    }
};

// One expected result serves both directions, since each conversion yields the same form.
struct conversioncase {
    const char *in;
    const char *out;
};

const conversioncase conversions[] = {
    {"a\\b//c///d", "a/b/c/d"},
    {"\\\\server", "/server"},
    {"plain", "plain"},
    {"", ""},
    {"/", "/"},
    {"a/\\/\\b\\", "a/b/"},
    {"C:\\Data\\Map.BIN", "C:/Data/Map.BIN"},
    {"./../x", "./../x"},
};

TEST(DriverPath, ConversionTable)
{
    for (const conversioncase &c : conversions) {
        // The conversions rewrite their buffer in place, so each direction gets its own copy.
        char to[kq_str_size];
        char from[kq_str_size];
        kq_str_copy(to, c.in);
        kq_str_copy(from, c.in);
        kq_driver_convertnametofilesystem(to);
        kq_driver_convertnamefromfilesystem(from);
        EXPECT_STREQ(to, c.out) << c.in;
        EXPECT_STREQ(from, c.out) << c.in;
    }
}

TEST(DriverPath, UnterminatedBufferIsCutAt511)
{
    char b[kq_str_size];
    // No terminator anywhere in the buffer. The conversion must stop at its end and close the
    // string in the last place.
    std::memset(b, 'x', sizeof b);
    kq_driver_convertnametofilesystem(b);
    EXPECT_EQ(std::strlen(b), static_cast<size_t>(kq_str_maxlength));
    EXPECT_EQ(kq_driver_convertnametofilesystem(nullptr), -1);
}

TEST_F(DriverFile, ModeZeroCreatesEmptyModeOneAndTwoFail)
{
    // The odd start value shows whether size was written: a successful open stores the length, a
    // failed one leaves 77.
    int size = 77;
    void *f = kq_driver_fileopen("new.dat", 0, &size);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(kq_driver_fileclose(f), 0);
    EXPECT_TRUE(fs::exists("new.dat"));
    EXPECT_EQ(fs::file_size("new.dat"), 0u);

    size = 77;
    EXPECT_EQ(kq_driver_fileopen("missing.dat", 1, &size), nullptr);
    EXPECT_EQ(size, 77);
    EXPECT_FALSE(fs::exists("missing.dat"));
    // The file exists by now, so these two fail because of the mode number alone.
    EXPECT_EQ(kq_driver_fileopen("new.dat", 2, &size), nullptr);
    EXPECT_EQ(kq_driver_fileopen("new.dat", -1, &size), nullptr);
    EXPECT_EQ(size, 77);
}

TEST_F(DriverFile, NewFileTakesTheHostDefaultPermissions)
{
    // The creation mask is process-wide. It is fixed for this one open and put back before the
    // ASSERT that could leave the test.
    mode_t mask = umask(022);
    void *f = kq_driver_fileopen("perm.dat", 0, nullptr);
    umask(mask);
    ASSERT_NE(f, nullptr);
    kq_driver_fileclose(f);
    struct stat st;
    ASSERT_EQ(stat("perm.dat", &st), 0);
    // The usual 0666 less the mask 022 gives 0644.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(DriverFile, DirectoryIsNotOpenedAsAFile)
{
    fs::create_directory("sub");
    int size = 5;
    EXPECT_EQ(kq_driver_fileopen("sub", 1, &size), nullptr);
    // Mode 0 creates missing files, but a directory of that name is refused as well, and size
    // keeps its value.
    EXPECT_EQ(kq_driver_fileopen("sub", 0, &size), nullptr);
    EXPECT_EQ(size, 5);
}

TEST_F(DriverFile, ShortWriteOverLongerFileKeepsItsLength)
{
    writeall("ten.dat", "0123456789");
    int size = 0;
    void *f = kq_driver_fileopen("ten.dat", 0, &size);
    ASSERT_NE(f, nullptr);
    // Mode 0 does not truncate an existing file. It reports the 10 bytes already there and starts
    // at position 0.
    EXPECT_EQ(size, 10);
    EXPECT_EQ(kq_driver_filetell(f), 0);
    EXPECT_EQ(kq_driver_filewrite(f, "abc", 3), 3);
    // Flushed: another reader sees the bytes before the close.
    EXPECT_EQ(readall("ten.dat"), "abc3456789");
    kq_driver_fileclose(f);
    EXPECT_EQ(readall("ten.dat"), "abc3456789");
}

TEST_F(DriverFile, WriteAfterReadLandsAtThePosition)
{
    writeall("rw.dat", "0123456789");
    void *f = kq_driver_fileopen("rw.dat", 0, nullptr);
    ASSERT_NE(f, nullptr);
    char b[4];
    // Reading moves to 4, the write covers 4 and 5, and the next read goes on from 6. The caller
    // needs no seek between reading and writing.
    EXPECT_EQ(kq_driver_fileread(f, b, 4), 4);
    EXPECT_EQ(kq_driver_filewrite(f, "ab", 2), 2);
    EXPECT_EQ(kq_driver_filetell(f), 6);
    EXPECT_EQ(kq_driver_fileread(f, b, 4), 4);
    EXPECT_EQ(std::string(b, 4), "6789");
    kq_driver_fileclose(f);
    EXPECT_EQ(readall("rw.dat"), "0123ab6789");
}

TEST_F(DriverFile, ReadSeekTell)
{
    writeall("r.dat", "0123456789");
    int size = 0;
    void *f = kq_driver_fileopen("r.dat", 1, &size);
    ASSERT_NE(f, nullptr);
    struct seekcase {
        int offset, origin, result, position;
    };
    // The rows run in order on one handle, so each starts where the last one ended. Origin 0
    // counts from the start, 1 from the current position, 2 from the end: 4, then 4 + 2 = 6, then
    // 10 - 3 = 7. The refused seeks leave the position at 7.
    const seekcase cases[] = {
        {4, 0, 0, 4}, {2, 1, 0, 6}, {-3, 2, 0, 7}, {0, 3, -1, 7}, {-1, -1, -1, 7}, {-20, 0, -1, 7},
    };
    for (const seekcase &c : cases) {
        EXPECT_EQ(kq_driver_fileseek(f, c.offset, c.origin), c.result) << c.offset << "," << c.origin;
        EXPECT_EQ(kq_driver_filetell(f), c.position);
    }
    // Zeroed so that the three bytes left in the file read back as a terminated string.
    char b[8] = {};
    EXPECT_EQ(kq_driver_fileread(f, b, 8), 3);
    EXPECT_STREQ(b, "789");
    // The position is at the end of the file, so there is nothing left to read.
    EXPECT_EQ(kq_driver_filereadasync(f, b, 8), 0);
    EXPECT_EQ(kq_driver_fileisasyncready(), -1);
    EXPECT_EQ(kq_driver_filewrite(f, "x", 1), 0); // read-only
    kq_driver_fileclose(f);
}

TEST_F(DriverFile, ReadRetriesWithoutRegardToCase)
{
    fs::create_directories("Data/Level1");
    writeall("Data/Level1/Map.BIN", "map");
    int size = 0;
    void *f = kq_driver_fileopen("data/LEVEL1/map.bin", 1, &size);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(size, 3);
    kq_driver_fileclose(f);
    // The same retry works on an absolute path written with backslashes.
    f = kq_driver_fileopen((dir / "DATA\\level1\\MAP.bin").c_str(), 1, &size);
    ASSERT_NE(f, nullptr);
    kq_driver_fileclose(f);
    // No directory matches level2 in any case, so the retry fails too. The next line fails because
    // a file stands where a directory is needed.
    EXPECT_EQ(kq_driver_fileopen("data/level2/map.bin", 1, &size), nullptr);
    EXPECT_EQ(kq_driver_fileopen("data/LEVEL1/map.bin/x", 1, &size), nullptr);
}

// The names of a directory left alone for a while are read once and kept:
// every change to it afterwards, even one that puts its time back, must
// still be seen by the next case probe.
TEST_F(DriverFile, CaseProbesSeeChangesAfterTheListingIsKept)
{
    fs::create_directory("Old");
    writeall("Old/Map.BIN", "map");
    // Dates the directory five minutes back so that it counts as left alone. It returns the time
    // read back from the file system, which may store it more coarsely than the clock gives it.
    const auto age = [] {
        fs::last_write_time("Old", fs::file_time_type::clock::now() - std::chrono::minutes(5));
        return fs::last_write_time("Old");
    };
    const auto old = age();
    int size = 0;
    auto opens = [&size](const char *name) {
        void *f = kq_driver_fileopen(name, 1, &size);
        if (f != nullptr)
            kq_driver_fileclose(f);
        return f != nullptr;
    };
    EXPECT_TRUE(opens("Old/map.bin"));
    // This miss matters as much as the hits: once New.TXT is written below, the same name must be
    // found.
    EXPECT_FALSE(opens("Old/new.txt"));
    EXPECT_TRUE(opens("Old/MAP.bin"));
    writeall("Old/New.TXT", "n");
    EXPECT_TRUE(opens("Old/new.txt"));
    age();
    EXPECT_TRUE(opens("Old/NEW.txt"));
    fs::rename("Old/Map.BIN", "Old/Other.BIN");
    // With the old time restored, a look at the modification time alone would not notice the
    // rename.
    fs::last_write_time("Old", old);
    EXPECT_FALSE(opens("Old/map.bin"));
    EXPECT_TRUE(opens("Old/other.bin"));
    // Another directory in its place, with the same time.
    fs::rename("Old", "Gone");
    fs::create_directory("Old");
    writeall("Old/Map.bin", "m2");
    fs::last_write_time("Old", old);
    EXPECT_TRUE(opens("Old/MAP.BIN"));
    // Two bytes mean that the new file was opened. The old Map.BIN held three.
    EXPECT_EQ(size, 2);
    EXPECT_FALSE(opens("Old/other.bin"));
}

TEST_F(DriverFile, KillRemovesFilesOnly)
{
    writeall("k.dat", "k");
    fs::create_directory("d");
    // 1 means a file was removed. A name that is already gone and a directory both give 0.
    EXPECT_EQ(kq_driver_filekill("k.dat"), 1);
    EXPECT_EQ(kq_driver_filekill("k.dat"), 0);
    EXPECT_EQ(kq_driver_filekill("d"), 0);
    EXPECT_TRUE(fs::is_directory("d"));
}

// A name that fills its buffer without a terminator must not reach the host
// cut: the cut name here is an existing file.
TEST_F(DriverFile, OverlongNamesAreRefused)
{
    // One dot, 500 slashes, victim and _tail make exactly 512 characters. A name cut there would
    // lead the host to victim_tail, since repeated slashes count as one.
    std::string name = "." + std::string(500, '/') + "victim" + "_tail_beyond_the_buffer";
    ASSERT_GT(name.size(), static_cast<size_t>(kq_str_size));
    writeall("victim_tail", "v");
    int size = 9;
    EXPECT_EQ(kq_driver_fileopen(name.c_str(), 1, &size), nullptr);
    EXPECT_EQ(kq_driver_fileopen(name.c_str(), 0, &size), nullptr);
    EXPECT_EQ(kq_driver_filekill(name.c_str()), 0);
    EXPECT_EQ(size, 9);
    EXPECT_EQ(readall("victim_tail"), "v");
    // Built to the same length, so that a cut name would create victim_dirx.
    std::string dirname = "." + std::string(500, '/') + "victim" + "_dirx_beyond_the_buffer";
    kq_driver_createdirectory(dirname.c_str());
    EXPECT_FALSE(fs::exists("victim_dirx"));
}

TEST_F(DriverFile, NullArgumentsGiveFailureValues)
{
    int size = 3;
    EXPECT_EQ(kq_driver_fileopen(nullptr, 0, &size), nullptr);
    char b[4];
    EXPECT_EQ(kq_driver_fileread(nullptr, b, 4), 0);
    EXPECT_EQ(kq_driver_filewrite(nullptr, b, 4), 0);
    EXPECT_EQ(kq_driver_fileseek(nullptr, 0, 0), -1);
    EXPECT_EQ(kq_driver_filetell(nullptr), -1);
    EXPECT_EQ(kq_driver_fileclose(nullptr), -1);
    EXPECT_EQ(kq_driver_filekill(nullptr), 0);
    // Nothing is compared for these three calls. They only have to return without touching a null
    // name.
    kq_driver_setcurrentdirectory(nullptr);
    kq_driver_createdirectory(nullptr);
    kq_driver_deletedirectory(nullptr);
    EXPECT_EQ(kq_driver_getcurrentdirectory(nullptr), -1);
    EXPECT_EQ(kq_driver_getfirstfile(nullptr), -1);
    EXPECT_EQ(kq_driver_setcurrentvolume(nullptr), -1);
    EXPECT_EQ(size, 3);
}

TEST_F(DriverFile, DirectoriesCreateChangeAndDelete)
{
    std::string here = current();
    EXPECT_EQ(here, dir.string() + "/");
    kq_driver_createdirectory("one\\two");
    EXPECT_FALSE(fs::exists("one")); // no parents are made
    kq_driver_createdirectory("one");
    // The parent exists now, and the doubled slash is folded before the host sees the name.
    kq_driver_createdirectory("one//two");
    EXPECT_TRUE(fs::is_directory("one/two"));
    kq_driver_setcurrentdirectory("one\\two");
    EXPECT_EQ(current(), here + "one/two/");
    kq_driver_setparentdirectory();
    EXPECT_EQ(current(), here + "one/");
    // A failed change leaves the current directory where it was.
    kq_driver_setcurrentdirectory("missing");
    EXPECT_EQ(current(), here + "one/");
    kq_driver_setrootdirectory();
    EXPECT_EQ(current(), "/");
    // An absolute name leads back from the root to the test's own directory.
    kq_driver_setcurrentdirectory(here.c_str());
    writeall("one/two/f", "f");
    kq_driver_deletedirectory("one/two");
    EXPECT_TRUE(fs::exists("one/two")); // not empty
    fs::remove("one/two/f");
    kq_driver_deletedirectory("one/two");
    EXPECT_FALSE(fs::exists("one/two"));
}

TEST_F(DriverFile, SpecialDirectories)
{
    // Both guards have to be made before the variables change, because they remember the values
    // found at that moment.
    envguard home("HOME");
    envguard tmp("TMPDIR");
    char b[kq_str_size];
    setenv("HOME", "/home//u", 1);
    setenv("TMPDIR", "/var/tmp/x/", 1);
    // Kind 0 is the home directory and kind 1 the temporary one. Other kinds give an empty string.
    // A doubled slash is folded, a final one is kept.
    const struct {
        int kind;
        const char *expected;
    } cases[] = {{0, "/home/u"}, {1, "/var/tmp/x/"}, {2, ""}, {-1, ""}};
    for (const auto &c : cases) {
        std::memset(b, 'z', sizeof b);
        kq_driver_getspecialdirectory(b, c.kind);
        EXPECT_STREQ(b, c.expected) << c.kind;
    }
    // Without its variable the home directory is empty, while the temporary one falls back to
    // /tmp/.
    unsetenv("HOME");
    unsetenv("TMPDIR");
    kq_driver_getspecialdirectory(b, 0);
    EXPECT_STREQ(b, "");
    kq_driver_getspecialdirectory(b, 1);
    EXPECT_STREQ(b, "/tmp/");
}

TEST_F(DriverFile, StartupDirectoryIsTheProgramsOrTheBundlesFolder)
{
    // The executable path belongs to the driver and is shared by the whole process, so it is saved
    // here and put back at the end.
    char keep[kq_str_size];
    kq_str_copy(keep, ptr_tdriver.executablepath);
    fs::create_directories("app/bin");
    // No program file is created. Only the path matters, and its last part is dropped.
    kq_str_copy(ptr_tdriver.executablepath, (dir / "app/bin/prog").c_str());
    kq_driver_setstartupdirectory();
    EXPECT_EQ(current(), (dir / "app/bin/").string());

    // Once Contents/Info.plist exists, the start directory is the one that holds the bundle, three
    // levels above bin.
    fs::create_directories(dir / "X.bundle/Contents/bin");
    writeall(dir / "X.bundle/Contents/Info.plist", "p");
    kq_str_copy(ptr_tdriver.executablepath, (dir / "X.bundle/Contents/bin/prog").c_str());
    kq_driver_setstartupdirectory();
    EXPECT_EQ(current(), dir.string() + "/");
    kq_str_copy(ptr_tdriver.executablepath, keep);
}

// Walks an enumeration through its first and next functions until the name comes back empty. Order
// does not matter because of the set, but a name delivered twice fails the check.
std::set<std::string> collect(int (*first)(char *), int (*next)(char *))
{
    std::set<std::string> names;
    char b[kq_str_size];
    for (first(b); b[0] != 0; next(b))
        EXPECT_TRUE(names.insert(b).second) << b;
    return names;
}

TEST_F(DriverFile, EnumerationSeparatesFilesAndDirectories)
{
    char b[kq_str_size];
    kq_driver_getfirstfile(b);
    EXPECT_STREQ(b, "");
    kq_driver_getfirstdirectory(b);
    EXPECT_STREQ(b, "");

    writeall("a.txt", "a");
    writeall("b.bin", "b");
    fs::create_directory("sub1");
    fs::create_directory("sub2");
    // Entries whose status cannot be read are skipped.
    fs::create_symlink("nowhere", "dangling");
    EXPECT_EQ(collect(kq_driver_getfirstfile, kq_driver_getnextfile),
              (std::set<std::string>{"a.txt", "b.bin"}));
    kq_driver_closegetfile();
    EXPECT_EQ(collect(kq_driver_getfirstdirectory, kq_driver_getnextdirectory),
              (std::set<std::string>{"sub1", "sub2"}));
    kq_driver_closegetdirectory();
    // With the enumeration closed, next must empty the buffer and not leave the old text in it.
    std::strcpy(b, "junk");
    kq_driver_getnextfile(b);
    EXPECT_STREQ(b, "");
    kq_driver_closegetfile(); // closing twice is harmless
}

TEST_F(DriverFile, NewEnumerationClosesTheOpenOne)
{
    writeall("a", "a");
    // Counts the process's open descriptors. The one used for counting is included each time, so
    // it cancels out when two counts are compared.
    auto fds = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    char b[kq_str_size];
    kq_driver_getfirstfile(b);
    auto before = fds();
    // Files, directories and volumes share one open enumeration. After 50 rounds of all three the
    // count is unchanged, and a single close brings it down by one.
    for (int i = 0; i < 50; i++) {
        kq_driver_getfirstfile(b);
        kq_driver_getfirstdirectory(b);
        kq_driver_getfirstvolume(b);
    }
    EXPECT_EQ(fds(), before);
    kq_driver_closegetfile();
    EXPECT_EQ(fds(), before - 1);
}

TEST_F(DriverFile, VolumesListTheVolumeRoot)
{
    fs::create_directories("vols/Disk1");
    fs::create_directories("vols/usb");
    writeall("vols/notavolume", "x");
    ASSERT_EQ(kq_driver_setvolumeroot((dir / "vols").c_str()), 0);
    char b[kq_str_size];
    kq_driver_getcurrentvolume(b);
    EXPECT_STREQ(b, "");
    kq_driver_getfirstvolume(b);
    // The root volume comes first, ahead of the directories found under the volume root.
    EXPECT_STREQ(b, "root:");
    std::set<std::string> names;
    for (kq_driver_getnextvolume(b); b[0] != 0; kq_driver_getnextvolume(b))
        names.insert(b);
    kq_driver_closegetvolume();
    // Each directory becomes a volume name with a colon added. The plain file is left out.
    EXPECT_EQ(names, (std::set<std::string>{"Disk1:", "usb:"}));

    kq_driver_setcurrentvolume("usb:");
    EXPECT_EQ(current(), (dir / "vols/usb/").string());
    // The root volume is recognised in capitals too.
    kq_driver_setcurrentvolume("ROOT:");
    EXPECT_EQ(current(), "/");
    kq_driver_setcurrentvolume("Disk1:");
    EXPECT_EQ(current(), (dir / "vols/Disk1/").string());
    // A name that would climb out of the volume root is refused, and the current directory stays.
    EXPECT_EQ(kq_driver_setcurrentvolume("../usb:"), -1);
    EXPECT_EQ(current(), (dir / "vols/Disk1/").string());

    // If the volume root cannot be read, the list is empty from the start, without even the root
    // volume.
    kq_driver_setvolumeroot((dir / "novols").c_str());
    kq_driver_getfirstvolume(b);
    EXPECT_STREQ(b, "");
    kq_driver_getnextvolume(b);
    EXPECT_STREQ(b, "");
}

// ---- save slots ----

std::string slotfile(const char *slot)
{
    // The host file expected behind a slot: the slot name with .sav, directly in the home
    // directory.
    return std::string(std::getenv("HOME")) + "/" + slot + ".sav";
}

// Loads a slot, returns its bytes and hands the result code back through the pointer. It also
// checks the rule for failures: the buffer must be null and the length 0.
std::string load(const char *slot, int *code)
{
    // A junk pointer and a length of -1 make it visible if a failed load does not reset them.
    void *b = reinterpret_cast<void *>(1);
    int n = -1;
    *code = kq_driver_memorycardload(slot, &b, &n);
    std::string s;
    if (*code == kq_driver_slotstored) {
        // The length is passed because a save may contain zero bytes. On success the buffer
        // belongs to the caller, so it is copied first and then released.
        s.assign(static_cast<const char *>(b), static_cast<size_t>(n));
        kq_mem_dealloc(b);
    } else {
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(n, 0);
    }
    return s;
}

TEST_F(DriverFile, SlotSavesAndLoadsBackByteIdentical)
{
    std::string bytes;
    // 37 is odd, so the low byte of the products runs through all 256 values, zero included,
    // within the first 256 steps.
    for (int i = 0; i < 1000; i++)
        bytes.push_back(static_cast<char>(i * 37));
    EXPECT_EQ(kq_driver_memorycardsave("opts", bytes.data(), static_cast<int>(bytes.size())),
              kq_driver_slotstored);
    EXPECT_EQ(readall(slotfile("opts")), bytes);
    // The save goes through a temporary file next to the slot, and none may remain after success.
    EXPECT_FALSE(fs::exists(slotfile("opts") + ".tmp"));
    int code;
    EXPECT_EQ(load("opts", &code), bytes);
    EXPECT_EQ(code, kq_driver_slotstored);
    // A second save replaces the first whole.
    EXPECT_EQ(kq_driver_memorycardsave("opts", "xy", 2), kq_driver_slotstored);
    EXPECT_EQ(load("opts", &code), "xy");
}

TEST_F(DriverFile, NothingToSaveLeavesTheOldSlot)
{
    ASSERT_EQ(kq_driver_memorycardsave("keep", "old", 3), kq_driver_slotstored);
    // An empty, negative or null save is turned down before the stored slot is touched.
    EXPECT_EQ(kq_driver_memorycardsave("keep", "new", 0), kq_driver_slotnothing);
    EXPECT_EQ(kq_driver_memorycardsave("keep", "new", -4), kq_driver_slotnothing);
    EXPECT_EQ(kq_driver_memorycardsave("keep", nullptr, 3), kq_driver_slotnothing);
    EXPECT_EQ(readall(slotfile("keep")), "old");
}

TEST_F(DriverFile, ShortWriteFailsAndTheOldSlotSurvives)
{
    ASSERT_EQ(kq_driver_memorycardsave("game", "old save", 8), kq_driver_slotstored);
    // The new save has 22 bytes and the old one 8. The limits stop the write at once, after a few
    // bytes, and just past the old length. In each case the old slot stays whole and the temporary
    // file is gone.
    for (int limit : {0, 3, 9}) {
        kq_driver_setwritelimit(limit);
        EXPECT_EQ(kq_driver_memorycardsave("game", "a much longer new save", 22), kq_driver_slotsizefault)
            << limit;
        kq_driver_setwritelimit(-1);
        EXPECT_EQ(readall(slotfile("game")), "old save");
        EXPECT_FALSE(fs::exists(slotfile("game") + ".tmp"));
    }
}

TEST_F(DriverFile, StaleTemporaryFileIsReplaced)
{
    // The leftover is longer than the new save, so any byte kept from it would show up after ok.
    writeall(slotfile("st") + ".tmp", "stale stale stale stale");
    EXPECT_EQ(kq_driver_memorycardsave("st", "ok", 2), kq_driver_slotstored);
    EXPECT_EQ(readall(slotfile("st")), "ok");
}

TEST_F(DriverFile, SlotNamesThatLeaveHomeAreRefused)
{
    fs::create_directory(dir / "x");
    const char *names[] = {"../escape", "a/b", "a\\b", "..", "x/../../y", nullptr};
    for (const char *name : names) {
        // The null name is replaced for the message because it cannot be printed as text.
        EXPECT_EQ(kq_driver_memorycardsave(name, "bad", 3), kq_driver_slotnothing) << (name ? name : "null");
        int code;
        // The returned string is not needed. The helper itself checks that the buffer is null and
        // the length 0.
        load(name, &code);
        EXPECT_EQ(code, kq_driver_slotnothing);
    }
    fs::path home = std::getenv("HOME");
    EXPECT_FALSE(fs::exists(home.parent_path() / "escape.sav"));
    EXPECT_FALSE(fs::exists(home / "a"));
    // A name too long for the driver's buffer is refused rather than cut to some other slot.
    std::string longname(600, 's');
    EXPECT_EQ(kq_driver_memorycardsave(longname.c_str(), "x", 1), kq_driver_slotnothing);
}

TEST_F(DriverFile, MissingOrEmptySlotLoadsAsNothing)
{
    int code;
    load("never", &code);
    EXPECT_EQ(code, kq_driver_slotnothing);
    // An empty file counts as no save, the same as a missing one.
    writeall(slotfile("empty"), "");
    load("empty", &code);
    EXPECT_EQ(code, kq_driver_slotnothing);
    // The result pointers may be null when the slot holds nothing.
    EXPECT_EQ(kq_driver_memorycardload("empty", nullptr, nullptr), kq_driver_slotnothing);
}

TEST_F(DriverFile, WithoutHomeTheSlotIsInTheCurrentDirectory)
{
    envguard home("HOME");
    // An unset and an empty HOME are treated alike: the slot goes to the current directory, which
    // is the test's own.
    for (bool empty : {false, true}) {
        if (empty)
            setenv("HOME", "", 1);
        else
            unsetenv("HOME");
        EXPECT_EQ(kq_driver_memorycardsave("local", "here", 4), kq_driver_slotstored);
        EXPECT_EQ(readall(dir / "local.sav"), "here");
        int code;
        EXPECT_EQ(load("local", &code), "here");
        // Removed so that the second round cannot pass on the file of the first.
        fs::remove(dir / "local.sav");
    }
}

// The loader hands back exactly what the file holds, whatever it holds.
TEST_F(DriverFile, LoaderOverTruncatedAndFlippedSlots)
{
    std::string base;
    for (int i = 0; i < 64; i++)
        base.push_back(static_cast<char>(i * 11 + 5));
    // Lengths run from 0 to 63 in steps of 7.
    for (size_t n = 0; n <= base.size(); n += 7) {
        // Bit takes the values -1, 2 and 5, where -1 leaves the bytes as they are.
        for (int bit = -1; bit < 8; bit += 3) {
            std::string bytes = base.substr(0, n);
            // Flips one bit in the middle byte. With 7 bytes that is byte 3.
            if (bit >= 0 && n > 0)
                bytes[n / 2] = static_cast<char>(bytes[n / 2] ^ (1 << bit));
            writeall(slotfile("fuzz"), bytes);
            int code;
            std::string got = load("fuzz", &code);
            // Only the empty file counts as nothing. Slots have no header or checksum, so changed
            // bytes load like any others.
            EXPECT_EQ(code, n == 0 ? kq_driver_slotnothing : kq_driver_slotstored);
            EXPECT_EQ(got, bytes);
        }
    }
}

} // namespace
