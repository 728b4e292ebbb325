/*
 * Exercises the image files that hold many named files in one container: building, mounting,
 * attaching, ciphering and extracting them. An image is one FVRT chunk with VERS, FILE and SARR
 * inside, where SARR is the directory of names, sizes and offsets. Tests either let the builder
 * make the image through build() or assemble it by hand with imagebytes() to plant chosen versions
 * and directory values. Mounted images join one shared table that the file layer searches by name,
 * so most checks read back through ordinary kq_file calls. The fixture's teardown empties that
 * table, then checks that nothing stayed open.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kq_crypt.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_filevirtual.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_packfile.h"
#include "kq_scratchbuffer.h"
#include "kq_stringarray.h"
#include "kq_stringarraychunck.h"
#include "kq_sys.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_tolvenar.h"

namespace fs = std::filesystem;

namespace {

// Reads a little-endian value. Each char passes through uint8_t first, because a char of 0x80 or
// more may be negative and would smear sign bits over the higher bytes.
int get32(const std::string &b, size_t at)
{
    return static_cast<int>(uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
                            uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24);
}

// Appends the low byte first, the order get32 reads. The shift works on the unsigned value, so a
// negative number such as the trailer -5 gives its two's complement bytes.
void put32(std::string &b, int v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
}

// The stored length counts the chunk's own 8 header bytes: an empty payload gives 8, a 15-byte
// payload 23. Exactly four characters of the tag are taken, so it must have at least that many.
std::string chunk(const char *tag, const std::string &payload)
{
    std::string b(tag, 4);
    put32(b, static_cast<int>(payload.size()) + 8);
    return b + payload;
}

// Bytes that depend on position and seed. i * 31 alone would repeat after 256 bytes; the i / 251
// term shifts the sequence as it goes, so data read from an offset that is wrong by 256 still
// fails to match.
std::string pattern(int n, int seed)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s.push_back(static_cast<char>((i * 31 + seed * 7 + i / 251) & 0xFF));
    return s;
}

// The whole file the file layer reads under name (memory, image or disk).
std::string readvia(const char *name)
{
    // The size is asked by name before the open, and a shorter read shrinks the result. A name
    // that cannot be opened gives a marker text, so it cannot be mistaken for an empty file.
    int size = kq_file_getsize(name);
    int h = -1;
    kq_file_open(name, &h, 1);
    if (h < 0)
        return "<missing>";
    std::string out(static_cast<size_t>(size), '\0');
    int got = kq_file_read(h, out.data(), size);
    kq_file_close(h);
    out.resize(static_cast<size_t>(got > 0 ? got : 0));
    return out;
}

// disk is the path the bytes are written to and packed from, stored the name they get in the
// image. Where the two differ, reading by the stored name does not find the source file left on
// disk.
struct source {
    const char *disk;
    const char *stored;
    std::string bytes;
};

// The source files stay on disk after the image is closed. A test that must show a read came from
// the image deletes them first or stores them under other names.
void build(const char *image, const std::vector<source> &files, const char *password = "", int crypttype = 0)
{
    for (const auto &f : files)
        writeall(f.disk, f.bytes);
    kq_filevirtual_createopen(image);
    for (const auto &f : files)
        EXPECT_EQ(kq_filevirtual_createaddfile(f.disk, f.stored), 0) << f.disk;
    kq_filevirtual_createclose(password, crypttype);
}

// A string-table directory in its chunk-file form.
std::string directorybytes(const std::vector<std::pair<std::string, std::pair<int, int>>> &entries)
{
    // An entry is a name with {size, offset}: the table's user value carries the size and its user
    // id the offset from the start of the image.
    kq_tstringarray *t = kq_stringarray_new();
    for (const auto &e : entries) {
        int i = kq_stringarray_insertstring(t, e.first.c_str());
        kq_stringarray_setuservalue(t, i, e.second.first);
        kq_stringarray_setuserid(t, i, e.second.second);
    }
    // The memory file has to exist before the save, so that the table is written into it under
    // that name and kq_filememory_getbuffer can hand the bytes back.
    kq_filememory_directcreate("dir.tmp");
    kq_stringarray_save(t, "dir.tmp");
    kq_stringarray_free(t);
    void *p = nullptr;
    int n = 0;
    kq_filememory_getbuffer("dir.tmp", &p, &n);
    // p points at the memory file's contents, so they are copied before the uninstall.
    std::string out(static_cast<const char *>(p), static_cast<size_t>(n));
    kq_filememory_uninstall("dir.tmp");
    return out;
}

// With this order the stored data starts at byte 28 of the image: 8 for the FVRT header, 12 for
// the whole VERS chunk and 8 for the FILE header. Hand-made directories use 28 as the offset of
// their first byte.
std::string imagebytes(int version, const std::string &files, const std::string &sarrpayload)
{
    std::string vers;
    put32(vers, version);
    return chunk("FVRT", chunk("VERS", vers) + chunk("FILE", files) + chunk("SARR", sarrpayload));
}

class kq_filevirtualtest : public kq_dirtest {
protected:
    kq_ttestcapture cap;
    // Created last in SetUp and deleted first in TearDown, so console lines land in cap for the
    // length of the test body.
    kq_testhooks *hooks = nullptr;

    void SetUp() override
    {
        kq_dirtest::SetUp();
        kq_sys_setdebugmode(kq_sys_debugdefault);
        kq_lowmem_init(64u << 20);
        kq_scratchbuffer_install();
        kq_file_setcachesize(kq_file_startupcachesize);
        kq_filevirtual_install();
        hooks = new kq_testhooks(cap);
    }

    // Deleting a mount shrinks the table, so index 0 is taken until none is left. The open chunk,
    // handle and memory file counts are checked after the images are gone but before
    // kq_lowmem_reset, so a test that forgets to close or uninstall something fails here.
    void TearDown() override
    {
        delete hooks;
        while (kq_filevirtual_getnbfilevirtual() > 0)
            kq_filevirtual_delete(kq_filevirtual_getindexedfilevirtual(0));
        kq_filevirtual_uninstall();
        EXPECT_EQ(ptr_tfileglobal.chunckstack, nullptr) << "a chunk was left open";
        EXPECT_EQ(ptr_tfileglobal.nbhandle, 0) << "a handle was left open";
        EXPECT_EQ(ptr_tfileglobal.nbmemory, 0) << "a memory file was left";
        kq_scratchbuffer_uninstall();
        kq_lowmem_reset();
        kq_dirtest::TearDown();
    }

    // Drops the progress lines, which leaves the errors and warnings. Tests count the result, so a
    // new kind of progress line would have to be filtered here too.
    std::vector<std::string> warnings()
    {
        std::vector<std::string> out;
        for (const auto &l : cap.console)
            if (l.rfind("Adding", 0) != 0 && l != "Filevirtual builder terminated." && l.rfind("Extracting", 0) != 0)
                out.push_back(l);
        return out;
    }
};

TEST_F(kq_filevirtualtest, EmptyImageLayout)
{
    kq_filevirtual_createopen("e.img");
    kq_filevirtual_createclose("", 0);
    std::string b = readall("e.img");
    // 44 is the 36 bytes up to the end of the outer SARR header plus the 8-byte header of the
    // chunk nested in it.
    ASSERT_GE(b.size(), 44u);
    // s is the size of the directory payload. The 36 bytes before it are the FVRT header (8), VERS
    // (12), the empty FILE chunk (8) and the SARR header (8).
    int s = static_cast<int>(b.size()) - 36;
    EXPECT_EQ(b.substr(0, 4), "FVRT");
    EXPECT_EQ(get32(b, 4), 36 + s);
    EXPECT_EQ(b.substr(8, 4), "VERS");
    EXPECT_EQ(get32(b, 12), 12);
    EXPECT_EQ(get32(b, 16), kq_tolvenar_getversion());
    EXPECT_EQ(b.substr(20, 4), "FILE");
    EXPECT_EQ(get32(b, 24), 8);
    EXPECT_EQ(b.substr(28, 4), "SARR");
    EXPECT_EQ(get32(b, 32), 8 + s);
    EXPECT_EQ(b.substr(36, 4), "SARR") << "a plain directory is the string table's own chunk file";
    ASSERT_FALSE(cap.console.empty());
    EXPECT_EQ(cap.console.back(), "Filevirtual builder terminated.");
    kq_tfilevirtual *v = kq_filevirtual_insert("e.img", 0, "", 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(kq_filevirtual_getnbfile(v), 0);
}

// The mount table takes room as mounts come: the first mount costs its
// record, its directory and its handle, not a block for a thousand mounts.
TEST_F(kq_filevirtualtest, AFirstMountTakesLittleRoom)
{
    kq_filevirtual_createopen("e.img");
    kq_filevirtual_createclose("", 0);
    // Taken after the build, so the difference below counts just what the mount itself keeps.
    const unsigned before = kq_lowmem_getused();
    ASSERT_NE(kq_filevirtual_insert("e.img", 0, "", 0), nullptr);
    EXPECT_LT(kq_lowmem_getused() - before, 65536u);
}

TEST_F(kq_filevirtualtest, TwoFilesLayoutAndStoredOffsets)
{
    build("two.img", {{"a.bin", "A.bin", pattern(10, 1)}, {"b.bin", "dir/B.bin", pattern(5, 2)}});
    std::string b = readall("two.img");
    // 23 is the 8-byte header plus 10 and 5 bytes of data. The files lie back to back at 28 and
    // 38, the SARR chunk starts at 43, and its payload, itself a SARR chunk, at 51.
    EXPECT_EQ(get32(b, 24), 23);
    EXPECT_EQ(b.substr(28, 10), pattern(10, 1));
    EXPECT_EQ(b.substr(38, 5), pattern(5, 2));
    EXPECT_EQ(b.substr(51, 4), "SARR");
    EXPECT_EQ(get32(b, 4), static_cast<int>(b.size()));
    EXPECT_EQ(cap.console[0], "Adding a.bin");
    kq_tfilevirtual *v = kq_filevirtual_insert("two.img", 0, "", 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(kq_filevirtual_getnbfile(v), 2);
    EXPECT_EQ(kq_filevirtual_getfileoffset(v, 0), 28);
    EXPECT_EQ(kq_filevirtual_getfileoffset(v, 1), 38);
    EXPECT_EQ(kq_filevirtual_getfilesize(v, 1), 5);
    EXPECT_STREQ(kq_filevirtual_getfilename(v, 1), "dir/B.bin");
    // An index outside the directory gives a null name or a size of 0, and a null image finds no
    // name, so callers may ask without checking first.
    EXPECT_EQ(kq_filevirtual_getfilename(v, 2), nullptr);
    EXPECT_EQ(kq_filevirtual_getfilesize(v, -1), 0);
    EXPECT_EQ(kq_filevirtual_getnamedfile(v, "DIR/b.BIN"), 1);
    EXPECT_EQ(kq_filevirtual_getnamedfile(v, "none"), -1);
    EXPECT_EQ(kq_filevirtual_getnamedfile(nullptr, "a.bin"), -1);
    // With the source gone, the size and the bytes can come from the image alone. The entry was
    // stored as A.bin, so this also shows that the lookup ignores case.
    fs::remove("a.bin");
    EXPECT_EQ(kq_file_getsize("a.bin"), 10);
    EXPECT_EQ(readvia("a.bin"), pattern(10, 1));
    // Writing skips the images.
    int h = -1;
    // Mode 0 opens for writing, unlike the 1 used for reads. The test makes no directory called
    // dir on disk, so once the image is passed over there is nothing to open.
    kq_file_open("dir/B.bin", &h, 0);
    EXPECT_EQ(h, -1);
}

TEST_F(kq_filevirtualtest, AttachedImageMountsThroughItsTrailer)
{
    writeall("blob", pattern(1000, 3));
    writeall("player", pattern(5000, 4));
    kq_filevirtual_attach("blob", "player");
    std::string p = readall("player");
    // Attaching appends the blob and then four bytes holding the player's former length: 5000 +
    // 1000 + 4 = 6004, with 5000 stored at 6000.
    ASSERT_EQ(p.size(), 6004u);
    EXPECT_EQ(get32(p, 6000), 5000);
    EXPECT_EQ(p.substr(5000, 1000), pattern(1000, 3));

    std::vector<source> files = {{"s1", "game/one.dat", pattern(70000, 5)},
                                 {"s2", "game/two.dat", pattern(3, 6)},
                                 {"s3", "Three", pattern(65536, 7)}};
    build("pack.img", files);
    writeall("exe", pattern(4321, 8));
    kq_filevirtual_attach("pack.img", "exe");
    for (const auto &f : files)
        fs::remove(f.disk);
    // Offset -1 asks the mount to find the image start in the last four bytes of the file.
    // Reported offsets count from the start of the container, hence 4321 + 28 for the first entry.
    kq_tfilevirtual *v = kq_filevirtual_insert("exe", -1, "", 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(kq_filevirtual_getfileoffset(v, 0), 4321 + 28);
    for (const auto &f : files)
        EXPECT_EQ(readvia(f.stored), f.bytes) << f.stored;
    EXPECT_EQ(kq_filevirtual_getnamedfilevirtual("EXE"), v);
    EXPECT_STREQ(kq_filevirtual_getname(v), "exe");
    // Missing or empty files are not attached.
    writeall("empty", "");
    kq_filevirtual_attach("empty", "exe");
    kq_filevirtual_attach("blob", "missing");
    EXPECT_FALSE(fs::exists("missing"));
}

TEST_F(kq_filevirtualtest, ImagesInsideMemoryFilesAndOtherImages)
{
    build("inner.img", {{"x", "deep/x.txt", pattern(300, 9)}});
    build("outer.img", {{"inner.img", "inner.img", readall("inner.img")}, {"y", "y.txt", pattern(20, 1)}});
    fs::remove("inner.img");
    std::string outer = readall("outer.img");
    fs::remove("outer.img");
    // The disk copies of both images are removed by now, so the outer image is read from memory
    // and the inner one through the outer mount.
    kq_filememory_directinstall("mem.img", outer.data(), static_cast<int>(outer.size()));
    kq_tfilevirtual *o = kq_filevirtual_insert("mem.img", 0, "", 0);
    ASSERT_NE(o, nullptr);
    kq_tfilevirtual *i = kq_filevirtual_insert("INNER.IMG", 0, "", 0);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(readvia("deep/x.txt"), pattern(300, 9));
    EXPECT_EQ(readvia("y.txt"), pattern(20, 1));
    // The inner image is unmounted first, because its container is a file inside the outer one.
    kq_filevirtual_delete(i);
    kq_filevirtual_delete(o);
    kq_filememory_uninstall("mem.img");
}

TEST_F(kq_filevirtualtest, TwoWindowsOfOneImageReadIndependently)
{
    build("w.img", {{"a", "a", pattern(9000, 1)}, {"b", "b", pattern(9000, 2)}});
    ASSERT_NE(kq_filevirtual_insert("w.img", 0, "", 0), nullptr);
    int ha = -1;
    int hb = -1;
    kq_file_open("a", &ha, 1);
    kq_file_open("b", &hb, 1);
    ASSERT_GE(ha, 0);
    ASSERT_GE(hb, 0);
    std::string ra;
    std::string rb;
    char buf[700];
    // 13 reads of 700 ask for 9100 bytes of a 9000-byte entry: twelve full reads give 8400 and the
    // last one 600, so the end of each window is tested as well. Alternating the handles shows
    // that each keeps its own position in the shared container.
    for (int k = 0; k < 13; k++) {
        int n = kq_file_read(ha, buf, 700);
        ra.append(buf, static_cast<size_t>(n));
        n = kq_file_read(hb, buf, 700);
        rb.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(ra, pattern(9000, 1));
    EXPECT_EQ(rb, pattern(9000, 2));
    // The read on hb falls between the seek and the read on ha, so ha's new position must survive
    // use of the other window.
    kq_file_seek(ha, 100, 0);
    kq_file_read(hb, buf, 10);
    ASSERT_EQ(kq_file_read(ha, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), pattern(9000, 1).substr(100, 4));
    kq_file_close(ha);
    kq_file_close(hb);
}

TEST_F(kq_filevirtualtest, NewerMountServesANameUntilUnmounted)
{
    build("old.img", {{"s", "same.txt", "old"}, {"t", "Data/Level1.bas", "level"}});
    build("new.img", {{"s", "SAME.TXT", "new"}});
    kq_tfilevirtual *o = kq_filevirtual_insert("old.img", 0, "", 0);
    kq_tfilevirtual *n = kq_filevirtual_insert("new.img", 0, "", 0);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(n, nullptr);
    fs::remove("s");
    fs::remove("t");
    EXPECT_EQ(kq_filevirtual_getnbfilevirtual(), 2);
    // Indexes follow mount order, with the oldest at 0, while a lookup by name prefers the newest
    // mount.
    EXPECT_EQ(kq_filevirtual_getindexedfilevirtual(0), o);
    EXPECT_EQ(kq_filevirtual_getindexedfilevirtual(2), nullptr);
    EXPECT_EQ(readvia("same.txt"), "new");
    EXPECT_EQ(readvia("data/level1.bas"), "level");
    int index = -1;
    EXPECT_EQ(kq_filevirtual_findfile("DATA/LEVEL1.BAS", &index), o);
    EXPECT_EQ(index, 1);
    // A failed lookup sets the index to 0, which is also a valid index, so the returned pointer
    // has to be tested.
    EXPECT_EQ(kq_filevirtual_findfile("nothing", &index), nullptr);
    EXPECT_EQ(index, 0);
    // A memory file comes before every image.
    kq_filememory_directinstall("same.txt", "mem", 3);
    EXPECT_EQ(readvia("same.txt"), "mem");
    kq_filememory_uninstall("same.txt");
    int calls = 0;
    // The callback gets the parent pointer when the image is unmounted. It counts its calls, so a
    // second call for one unmount would show.
    kq_filevirtual_setparentclass(n, &calls, [](void *p) { ++*static_cast<int *>(p); });
    EXPECT_EQ(kq_filevirtual_getparentclass(n), &calls);
    kq_filevirtual_delete(n);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(readvia("same.txt"), "old");
    kq_filevirtual_delete(nullptr);
    kq_filevirtual_delete(o);
    // With both images unmounted and no such file on disk, the size is 0.
    EXPECT_EQ(kq_file_getsize("same.txt"), 0);
}

TEST_F(kq_filevirtualtest, EncipheredDirectoryNeedsItsPhrase)
{
    build("c.img", {{"a", "secret.txt", pattern(50, 1)}}, "phrase", kq_crypt_typepublickey);
    std::string b = readall("c.img");
    // Byte 36 is where a plain image shows the nested SARR tag, so a different text there means
    // the directory was enciphered.
    EXPECT_NE(b.substr(36, 4), "SARR");
    struct attempt {
        const char *password;
        int type;
        bool mounts;
    };
    // Phrase and type must both match those of the build. The right phrase with type 0 fails too,
    // but its console lines are not checked.
    for (const attempt &a : {attempt{"phrase", 1, true}, attempt{"other", 1, false}, attempt{"", 1, false},
                             attempt{"phrase", 0, false}}) {
        cap.console.clear();
        kq_tfilevirtual *v = kq_filevirtual_insert("c.img", 0, a.password, a.type);
        EXPECT_EQ(v != nullptr, a.mounts) << a.password << " " << a.type;
        if (v != nullptr) {
            EXPECT_EQ(readvia("secret.txt"), pattern(50, 1));
            // Unmounted inside the loop, so that the next attempt cannot find the file through
            // this mount.
            kq_filevirtual_delete(v);
        } else if (a.type != 0) {
            // A refused mount prints two lines, first the message and then the image name.
            ASSERT_EQ(cap.console.size(), 2u);
            EXPECT_EQ(cap.console[0], "kq_filevirtual_insert() error: file allocation not found, wrong password:");
            EXPECT_EQ(cap.console[1], "c.img");
        }
    }
    // A plain image mounts whatever phrase is given.
    build("p.img", {{"a", "plain.txt", "p"}});
    for (const attempt &a : {attempt{"any", 0, true}, attempt{"", 3, true}}) {
        kq_tfilevirtual *v = kq_filevirtual_insert("p.img", 0, a.password, a.type);
        EXPECT_NE(v, nullptr);
        kq_filevirtual_delete(v);
    }
}

TEST_F(kq_filevirtualtest, DirectoryCipheredInPlaceAfterBuilding)
{
    build("e.dsk", {{"a", "a.txt", "abc"}});
    std::string before = readall("e.dsk");
    // The directory is rewritten without changing its length, so the file data and its offsets
    // stay put. The decrypt further down must give back the first bytes exactly.
    kq_filevirtual_encrypt("e.dsk", "pw", kq_crypt_typepublickey);
    std::string after = readall("e.dsk");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    EXPECT_EQ(kq_filevirtual_insert("e.dsk", 0, "", 0), nullptr);
    kq_tfilevirtual *v = kq_filevirtual_insert("e.dsk", 0, "pw", kq_crypt_typepublickey);
    ASSERT_NE(v, nullptr);
    kq_filevirtual_delete(v);
    kq_filevirtual_decrypt("e.dsk", "pw", kq_crypt_typepublickey);
    EXPECT_EQ(readall("e.dsk"), before);
}

TEST_F(kq_filevirtualtest, OldFormAndVersionGate)
{
    std::string dir = directorybytes({{"old.txt", {4, 28}}});
    // substr(8) cuts off the nested chunk's own header, so the table's contents lie directly in
    // the outer SARR chunk, unlike in the images the builder makes.
    std::string img = imagebytes(8000, "abcd", dir.substr(8)); // the table's own SARR in FVRT
    writeall("old.dat", img);
    kq_tfilevirtual *v = kq_filevirtual_insert("old.dat", 0, "", 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(readvia("old.txt"), "abcd");
    kq_filevirtual_delete(v);

    // One above the running version is enough to be refused, whereas the 8000 used above still
    // mounts.
    std::string newer = imagebytes(kq_tolvenar_getversion() + 1, "abcd", dir);
    writeall("new.dat", newer);
    cap.console.clear();
    EXPECT_EQ(kq_filevirtual_insert("new.dat", 0, "", 0), nullptr);
    ASSERT_EQ(cap.console.size(), 1u);
    EXPECT_EQ(cap.console[0], "kq_filevirtual_insert() warning: newer version found.");
}

TEST_F(kq_filevirtualtest, DirectoriesPointingOutsideAreRefused)
{
    struct bad {
        int size;
        int offset;
    };
    // The four data bytes fill offsets 28 to 31. {4, 29} would end one byte late and {1, 27}
    // starts one byte early in the FILE header; the other three have a negative offset, a negative
    // size and a size far past the end.
    for (const bad &c : {bad{4, -1}, bad{-1, 28}, bad{4, 29}, bad{1, 27}, bad{100000, 28}}) {
        std::string img = imagebytes(kq_tolvenar_getversion(), "abcd", directorybytes({{"f", {c.size, c.offset}}}));
        writeall("bad.dat", img);
        EXPECT_EQ(kq_filevirtual_insert("bad.dat", 0, "", 0), nullptr) << c.size << " " << c.offset;
    }
    // A trailer that points past the file or before it.
    std::string img = imagebytes(kq_tolvenar_getversion(), "abcd", directorybytes({{"f", {4, 28}}}));
    // The image starts at 0, so 0 would be the right trailer. The last value points at the trailer
    // bytes themselves, which lie inside the file but hold no image.
    for (int trailer : {1 << 30, -5, static_cast<int>(img.size())}) {
        std::string b = img;
        put32(b, trailer);
        writeall("t.exe", b);
        EXPECT_EQ(kq_filevirtual_insert("t.exe", -1, "", 0), nullptr) << trailer;
    }
    EXPECT_EQ(kq_filevirtual_insert("missing", 0, "", 0), nullptr);
    EXPECT_EQ(kq_filevirtual_getnbfilevirtual(), 0);
}

TEST_F(kq_filevirtualtest, ExtractionWritesEntriesByteForByte)
{
    fs::create_directory("src");
    build("x.dsk", {{"src/a", "a.bin", pattern(70000, 1)}, {"src/b", "sub/b.bin", pattern(10, 2)}});
    fs::create_directory("out");
    fs::create_directory("out/sub");
    fs::rename("x.dsk", "out/x.dsk");
    // Entries are written relative to the current directory, so the test moves into out, where sub
    // already exists for sub/b.bin.
    fs::current_path("out");
    // A newer mount holding a.bin must not be extracted in its place.
    build("../other.img", {{"../src/b", "a.bin", "wrong"}});
    kq_tfilevirtual *other = kq_filevirtual_insert("../other.img", 0, "", 0);
    ASSERT_NE(other, nullptr);
    cap.console.clear();
    kq_filevirtual_extract("x.dsk");
    kq_filevirtual_delete(other);
    EXPECT_EQ(readall("a.bin"), pattern(70000, 1));
    EXPECT_EQ(readall("sub/b.bin"), pattern(10, 2));
    EXPECT_EQ(cap.console[0], "Extracting a.bin");
    // The extraction mounts the image for its own use and must remove it again; the other mount
    // was deleted by the test above.
    EXPECT_EQ(kq_filevirtual_getnbfilevirtual(), 0);
}

TEST_F(kq_filevirtualtest, ExtractionOfAnExecutableFindsItsImageThroughTheTrailer)
{
    build("img.bin", {{"a", "e.txt", pattern(100, 3)}});
    writeall("run.exe", pattern(777, 1));
    kq_filevirtual_attach("img.bin", "run.exe");
    fs::remove("a");
    kq_filevirtual_extract("run.exe");
    EXPECT_EQ(readall("e.txt"), pattern(100, 3));
    fs::remove("e.txt");
    // Read at offset 0, the executable holds no image there.
    fs::rename("run.exe", "run.dsk");
    // The bytes are the same as before and just the name has changed: run.exe is looked up through
    // its trailer, run.dsk at offset 0.
    kq_filevirtual_extract("run.dsk");
    EXPECT_FALSE(fs::exists("e.txt"));
}

TEST_F(kq_filevirtualtest, AnUnreadableImageFailsItsOpens)
{
    build("u.img", {{"a", "u.txt", "u"}});
    kq_tfilevirtual *v = kq_filevirtual_insert("u.img", 0, "", 0);
    ASSERT_NE(v, nullptr);
    fs::remove("a");
    // Kept so that the mount can get its real container handle back. Without that, the later read
    // would fail and the handle would stay open.
    int container = kq_filevirtual_gethandle(v);
    kq_filevirtual_sethandle(v, -1);
    // Starts at 0, so the -1 checked below must have been written by the failed open.
    int h = 0;
    kq_file_open("u.txt", &h, 1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(kq_file_error, -1);
    // The size comes from the directory held in memory, so it is still known when the container
    // cannot be read.
    EXPECT_EQ(kq_file_getsize("u.txt"), 1);
    kq_filevirtual_sethandle(v, container);
    EXPECT_EQ(readvia("u.txt"), "u");
    // A window left open past the unmount fails instead of reading the
    // file that takes the container's handle number next.
    kq_file_open("u.txt", &h, 1);
    ASSERT_GE(h, 0);
    kq_filevirtual_delete(v);
    writeall("other", "zzzz");
    int o = -1;
    kq_file_open("other", &o, 1);
    char c = 0;
    EXPECT_EQ(kq_file_read(h, &c, 1), 0);
    EXPECT_EQ(c, 0);
    kq_file_close(o);
    // The window outlived its image but still occupies a handle, so it has to be closed for the
    // teardown's count to reach 0.
    kq_file_close(h);
}

TEST_F(kq_filevirtualtest, ExtractionRefusesNamesLeavingTheDirectory)
{
    const char *names[] = {"../x", "/abs", "c:vol", "a/../../y", "..\\z"};
    std::vector<std::pair<std::string, std::pair<int, int>>> entries;
    // The entries share the same four bytes, which the mount accepts, since each range lies inside
    // the FILE data on its own.
    for (const char *n : names)
        entries.push_back({n, {4, 28}});
    entries.push_back({"ok.txt", {4, 28}});
    writeall("crafted.dat", imagebytes(kq_tolvenar_getversion(), "evil", directorybytes(entries)));
    fs::create_directory("inner");
    fs::rename("crafted.dat", "inner/crafted.dat");
    // Extraction runs one level down, so a name that climbed out with ../ would leave a file in
    // the test directory, where the count at the end would find it.
    fs::current_path("inner");
    kq_filevirtual_extract("crafted.dat");
    fs::current_path("..");
    EXPECT_FALSE(fs::exists("x"));
    EXPECT_FALSE(fs::exists("y"));
    EXPECT_EQ(readall("inner/ok.txt"), "evil");
    auto w = warnings();
    // One line for each refused name, and ok.txt is still written: a bad name is skipped without
    // ending the extraction.
    ASSERT_EQ(w.size(), std::size(names));
    EXPECT_EQ(w[0], "kq_filevirtual_extract() warning: unsafe stored name refused.");
    int count = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(fs::current_path()))
        count++;
    EXPECT_EQ(count, 1) << "only the inner directory";
}

TEST_F(kq_filevirtualtest, DirectoryAddsSortedRanges)
{
    fs::create_directory("ten");
    fs::create_directory("ten/asub"); // directories are not added
    // Written from f9 down to f0, so creation order cannot pass for sorted order. Each file holds
    // its own digit, which lets the joined contents show which files were added and in what order.
    for (int i = 9; i >= 0; i--)
        writeall("ten/f" + std::to_string(i), std::string(1, static_cast<char>('0' + i)));
    struct range {
        int start;
        int nb;
        int result;
        const char *expect;
    };
    // A count of 0 takes the rest of the list, a negative start counts as 0 (-4 with 2 files gives
    // "01"), and a start of 10 in a list of ten is an error with nothing added.
    for (const range &r : {range{2, 3, 0, "234"}, range{2, 0, 0, "23456789"}, range{-4, 2, 0, "01"},
                           range{10, 0, -1, ""}}) {
        kq_filevirtual_createopen("r.img");
        EXPECT_EQ(kq_filevirtual_createadddirectory("ten", "data", r.start, r.nb), r.result);
        kq_filevirtual_createclose("", 0);
        kq_tfilevirtual *v = kq_filevirtual_insert("r.img", 0, "", 0);
        ASSERT_NE(v, nullptr);
        std::string got;
        for (int i = 0; i < kq_filevirtual_getnbfile(v); i++) {
            std::string name = kq_filevirtual_getfilename(v, i);
            EXPECT_EQ(name.substr(0, 6), "data/f");
            got += readvia(name.c_str());
        }
        EXPECT_EQ(got, r.expect) << r.start << " " << r.nb;
        kq_filevirtual_delete(v);
    }

    fs::create_directory("two");
    writeall("two/b.txt", "b");
    writeall("two/A.txt", "a");
    // The separator is added when the prefix lacks it and not doubled when it is there, so "data"
    // and "data/" give the same names.
    for (const char *prefix : {"", "data", "data/"}) {
        kq_filevirtual_createopen("s.img");
        EXPECT_EQ(kq_filevirtual_createadddirectory("two", prefix, 0, 0), 0);
        kq_filevirtual_createclose("", 0);
        kq_tfilevirtual *v = kq_filevirtual_insert("s.img", 0, "", 0);
        ASSERT_NE(v, nullptr);
        std::string p = prefix[0] ? "data/" : "";
        EXPECT_EQ(kq_filevirtual_getfilename(v, 0), p + "A.txt");
        EXPECT_EQ(kq_filevirtual_getfilename(v, 1), p + "b.txt");
        kq_filevirtual_delete(v);
    }

    cap.console.clear();
    kq_filevirtual_createopen("f.img");
    EXPECT_EQ(kq_filevirtual_createadddirectory("nowhere", "", 0, 0), -1);
    EXPECT_EQ(kq_filevirtual_createadddirectory(".", "", 0, 0), -1);
    kq_filevirtual_createclose("", 0);
    auto w = warnings();
    // Each of the two failed calls prints the message and then the directory it was given.
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0], "Error: Directory error found!");
    EXPECT_EQ(w[1], "nowhere");
    EXPECT_EQ(w[3], ".");
}

TEST_F(kq_filevirtualtest, MissingFilesAndNoOpenBuild)
{
    writeall("zero", "");
    kq_filevirtual_createopen("m.img");
    // An empty file is treated as not found, so the image gets no entry of size 0 from it.
    EXPECT_EQ(kq_filevirtual_createaddfile("zero", "zero"), -1);
    EXPECT_EQ(kq_filevirtual_createaddpackfile("absent", "absent", 6, "", 0), -1);
    kq_filevirtual_createclose("", 0);
    auto w = warnings();
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0], "Error: File not found:");
    EXPECT_EQ(w[1], "zero");
    EXPECT_EQ(w[2], "Error: File not found!");
    EXPECT_EQ(w[3], "absent");

    std::string done = readall("m.img");
    writeall("data", "xyz");
    cap.console.clear();
    // Once the build is closed, adding returns -1 and prints nothing, and a second close does
    // nothing. The finished image and the source file must keep their bytes.
    EXPECT_EQ(kq_filevirtual_createaddfile("data", "data"), -1);
    EXPECT_EQ(kq_filevirtual_createaddpackfile("data", "data", 6, "", 0), -1);
    kq_filevirtual_createclose("", 0);
    EXPECT_TRUE(cap.console.empty());
    EXPECT_EQ(readall("m.img"), done);
    EXPECT_EQ(readall("data"), "xyz");
}

TEST_F(kq_filevirtualtest, PackedFilesAreStoredAsPackFiles)
{
    std::string text(4000, 'a');
    writeall("big.txt", text);
    kq_filevirtual_createopen("pk.img");
    // Cleared after the open, so console[0] is the packing line.
    cap.console.clear();
    EXPECT_EQ(kq_filevirtual_createaddpackfile("big.txt", "big.pak", 6, "", 0), 0);
    kq_filevirtual_createclose("", 0);
    ASSERT_GE(cap.console.size(), 2u);
    EXPECT_EQ(cap.console[0].rfind("Adding file big.txt - Compression: ", 0), 0u) << cap.console[0];
    EXPECT_NE(cap.console[0].find(" / 4000 - "), std::string::npos);
    EXPECT_EQ(cap.console[0].substr(cap.console[0].size() - 9), " per cent");
    // The packed form goes through a file named compressed.dat, which is then added like an
    // ordinary one and so prints its own line.
    EXPECT_EQ(cap.console[1], "Adding compressed.dat");
    kq_tfilevirtual *v = kq_filevirtual_insert("pk.img", 0, "", 0);
    ASSERT_NE(v, nullptr);
    std::string stored = readvia("big.pak");
    EXPECT_EQ(stored.substr(0, 4), "PAKF");
    // The first number in the message is the size of the whole pack file as stored, headers
    // included.
    EXPECT_NE(cap.console[0].find("Compression: " + std::to_string(stored.size()) + " / "), std::string::npos);
    kq_tstr name = {};
    void *buffer = nullptr;
    int size = 0;
    kq_packfile_load("big.pak", name, &buffer, &size, "");
    EXPECT_EQ(size, 4000);
    if (buffer != nullptr) {
        EXPECT_EQ(std::string(static_cast<char *>(buffer), static_cast<size_t>(size)), text);
    }
    // The unpacked block belongs to the caller of kq_packfile_load.
    kq_mem_dealloc(buffer);
}

TEST_F(kq_filevirtualtest, DamagedImagesNeverCrash)
{
    build("f.img", {{"a", "a", pattern(40, 1)}, {"b", "b/c", pattern(7, 2)}});
    const std::string good = readall("f.img");
    std::mt19937 rng(7);
    // Mounts one damaged image from memory in both ways, at offset 0 and through the trailer. A
    // refused mount gives null, which kq_filevirtual_getnbfile and kq_filevirtual_delete must
    // accept.
    auto check = [&](const std::string &b) {
        kq_filememory_directinstall("fz.img", b.data(), static_cast<int>(b.size()));
        for (int offset : {0, -1}) {
            kq_tfilevirtual *v = kq_filevirtual_insert("fz.img", offset, "", 0);
            for (int i = 0; i < kq_filevirtual_getnbfile(v); i++) {
                const char *n = kq_filevirtual_getfilename(v, i);
                // Whatever was damaged, an accepted entry must end inside the file. The sum is
                // made in 64 bits, since two large int values could overflow.
                EXPECT_LE(static_cast<int64_t>(kq_filevirtual_getfileoffset(v, i)) + kq_filevirtual_getfilesize(v, i),
                          static_cast<int64_t>(b.size()));
                // The contents may be wrong after damage, so the result is dropped; the read
                // itself must stay within bounds.
                readvia(n);
            }
            kq_filevirtual_delete(v);
        }
        kq_filememory_uninstall("fz.img");
    };
    for (size_t n = 0; n < good.size(); n += 3)
        check(good.substr(0, n));
    // Each round flips one bit. The generator has a fixed seed, so a failing round comes back on
    // the next run.
    for (int k = 0; k < 300; k++) {
        std::string b = good;
        b[rng() % b.size()] ^= static_cast<char>(1u << (rng() % 8));
        check(b);
    }
}

} // namespace
