// The pack tool's dialogs answered through the dialog driver on the
// scripted host: every crunch level with the pass-phrase ciphers both ways,
// the private-key ciphers with their printed key, and every way to stop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_packfile.h"
#include "kq_testidewindow.h"
#include "kq_testtools.h"
#include "kq_tolvenar_local.h"
#include "kq_tolvenartools.h"
#include "kq_winboxmenu.h"

namespace fs = std::filesystem;

namespace {

// Runs that crunch: repeats and noise.
std::vector<uint8_t> sample()
{
    std::vector<uint8_t> b(3000);
    // In every 700 bytes the first 300 repeat "abc" and the other 400 are the noise. Byte 300, for
    // example, is (300 * 131 + 7) >> 3 = 4913, which the cast cuts to 49.
    for (size_t i = 0; i < b.size(); i++)
        b[i] = static_cast<uint8_t>(i % 700 < 300 ? 'a' + i % 3 : (i * 131 + 7) >> 3);
    return b;
}

// The target selector's filter is "pak" first, which a typed name takes:
// unpacked files are named ".pak" here, as a user typing a name gets.
class kq_tolvenarpack : public kq_testidewindow {
protected:
    kq_tolvenarpack() : kq_testidewindow(20000) {}
    kq_ttoolscript script() const { return kq_ttoolscript{dialog}; }
    void run(const kq_ttoolscript &s)
    {
        // The tool returns 0 for a cancelled run too, so the frame count is what shows how far the
        // script got. With s.n at 20, at least 16 new frames must have begun; a tool that stopped
        // asking early falls short.
        const int begun = host->framesbegun;
        EXPECT_EQ(kq_tolvenar_packfile(), 0);
        EXPECT_GE(host->framesbegun, begun + s.n - 4) << "every scripted dialog was answered";
    }
    void pack(const char *source, const char *target, int level, const std::string &password, int type)
    {
        // The steps must be queued in the order the tool asks: source, target, crunch level, pass
        // phrase, cipher.
        kq_ttoolscript s = script();
        s.file(source);
        s.file(target);
        // The level is picked through the dialog driver directly, so the script's position has to
        // be moved on by hand for the next step to follow it.
        s.n = dialog.select(s.n, level) + 2;
        s.text(password);
        s.method(type);
        // Types 2 and 4 print a key, which takes one more step to get past.
        if (type == 2 || type == 4)
            s.console();
        run(s);
    }
    void unpack(const char *source, const char *target, const std::string &password)
    {
        // The same tool is run as for packing; a source named as a pack makes it ask only for the
        // target and the pass phrase, with no level or cipher.
        kq_ttoolscript s = script();
        s.file(source);
        s.file(target);
        s.text(password);
        run(s);
    }
    int count(const std::string &line) const { return kq_testtools_count(capture.console, line); }
};

TEST_F(kq_tolvenarpack, every_crunch_level_with_none_public_key_and_aes_unpacks_byte_identical)
{
    const std::vector<uint8_t> data = sample();
    kq_testtools_write(dir / "data.bin", data);
    for (int level = 0; level < 7; level++) {
        for (int type : {0, 1, 3}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", type " + std::to_string(type));
            // Both files of the previous round are removed, so what is found afterwards was
            // written in this one.
            fs::remove(dir / "data.pak");
            fs::remove(dir / "back.pak");
            const std::string password = type == 0 ? "" : "pw";
            pack("data.bin", "data.pak", level, password, type);
            ASSERT_TRUE(fs::exists(dir / "data.pak"));
            char name[512] = {};
            // Starting from -1, a value that kq_packfile_getinfo() leaves unset cannot pass for
            // level 0 or type 0.
            int crunch = -1, crypt = -1, size = -1;
            kq_packfile_getinfo("data.pak", name, &crunch, &crypt, &size);
            EXPECT_STREQ(name, "data.bin") << "the source path as chosen";
            EXPECT_EQ(crunch, level);
            EXPECT_EQ(crypt, type);
            EXPECT_EQ(size, static_cast<int>(data.size()));
            unpack("data.pak", "back.pak", password);
            EXPECT_EQ(kq_testtools_bytes(dir / "back.pak"), data);
        }
    }
}

TEST_F(kq_tolvenarpack, the_private_key_ciphers_print_the_key_that_unpacks)
{
    const std::vector<uint8_t> data = sample();
    kq_testtools_write(dir / "data.bin", data);
    for (int type : {2, 4}) {
        SCOPED_TRACE(type);
        fs::remove(dir / "back.pak");
        pack("data.bin", "data.pak", 5, "pw", type);
        std::string key;
        // The capture still holds the lines of the earlier round, so the search goes on to the end
        // and the last key printed wins.
        for (const std::string &l : capture.console)
            if (l.rfind("Public key used: \"", 0) == 0)
                key = l.substr(18, l.size() - 19);
        ASSERT_EQ(key.size(), 2u);
        unpack("data.pak", "back.pak", key);
        EXPECT_EQ(kq_testtools_bytes(dir / "back.pak"), data);
    }
}

TEST_F(kq_tolvenarpack, a_source_named_in_capitals_pak_is_unpacked)
{
    const std::vector<uint8_t> data = sample();
    kq_testtools_write(dir / "data.bin", data);
    // Packed without the dialogs, so that the file gets its name in capitals. The script then
    // holds only the unpacking steps, which fit only if the tool recognises the extension in
    // either case.
    kq_packfile_crunchfile("X.PAK", "data.bin", 3, "pw", 1);
    unpack("X.PAK", "back.pak", "pw");
    EXPECT_EQ(kq_testtools_bytes(dir / "back.pak"), data);
}

TEST_F(kq_tolvenarpack, every_cancelled_dialog_and_a_missing_or_empty_source_writes_nothing)
{
    kq_testtools_write(dir / "data.bin", sample());
    kq_testtools_write(dir / "empty.bin", {});
    const kq_ttestdialogpoint selectorclose = kq_testdialog_close(kq_testdialog_fileselector);
    // Each script ends where the tool stops asking.
    for (int stop = 0; stop < 6; stop++) {
        SCOPED_TRACE(stop);
        kq_ttoolscript s = script();
        // Stops 0 to 2 end at the source: selector closed, file missing, file empty. Stop 3 closes
        // the target selector, 4 cancels the level, and 5 cancels the cipher after a level and a
        // pass phrase were given.
        if (stop == 0) {
            s.click(selectorclose);
        } else if (stop == 1) {
            s.file("missing.bin");
        } else if (stop == 2) {
            s.file("empty.bin");
        } else {
            s.file("data.bin");
            if (stop == 3) {
                s.click(selectorclose);
            } else {
                s.file("data.pak");
                if (stop == 4) {
                    s.n = dialog.selectcancel(s.n) + 2;
                } else {
                    s.n = dialog.select(s.n, 6) + 2;
                    s.text("pw");
                    s.n = dialog.selectcancel(s.n) + 2;
                }
            }
        }
        run(s);
        EXPECT_FALSE(fs::exists(dir / "data.pak"));
        // The temporary name is checked as well, so a run that is given up leaves no partial file
        // beside the target.
        EXPECT_FALSE(fs::exists(dir / "data.pak.tmp"));
    }
}

TEST_F(kq_tolvenarpack, a_pack_of_a_newer_version_is_refused_and_the_target_kept)
{
    const std::vector<uint8_t> data = sample();
    kq_testtools_write(dir / "data.bin", data);
    kq_packfile_crunchfile("new.pak", "data.bin", 3, "", 0);
    // The version sits in PAKF's first child, VERS: tag, length, value.
    std::vector<uint8_t> pak = kq_testtools_bytes(dir / "new.pak");
    // The four bytes written at offset 16 end at 20, so this keeps the copy inside the buffer.
    ASSERT_GT(pak.size(), 20u);
    // PAKF's own tag and length fill the first 8 bytes; the child's tag follows at 8, its length
    // at 12 and its value at 16.
    ASSERT_EQ(std::memcmp(pak.data() + 8, "VERS", 4), 0);
    const uint32_t newer = 0x7fff0000;
    std::memcpy(pak.data() + 16, &newer, 4);
    kq_testtools_write(dir / "new.pak", pak);
    // The target exists beforehand with known bytes, so even opening it for writing and leaving it
    // empty would be noticed.
    const std::vector<uint8_t> kept = {'k', 'e', 'e', 'p'};
    kq_testtools_write(dir / "back.pak", kept);
    unpack("new.pak", "back.pak", "");
    EXPECT_EQ(count("kq_packfile_load() warning: newer version found."), 1);
    EXPECT_EQ(kq_testtools_bytes(dir / "back.pak"), kept);
}

TEST_F(kq_tolvenarpack, the_tools_menu_row_runs_the_dialogs)
{
    ASSERT_EQ(kq_tolvenar_maininstall(), 1);
    kq_ttoolscript s = script();
    // Closing the first selector ends the tool at once, which is enough to show that the menu row
    // reached it.
    s.click(kq_testdialog_close(kq_testdialog_fileselector));
    // Cleared first, so the redraw flag found below must have been set by the command.
    ptr_ttolvenar.flags = 0;
    const int begun = host->framesbegun;
    EXPECT_EQ(kq_tolvenar_menucommand(kq_winbox_getmenu(ptr_ttolvenar.menubar, "Tools", "Pack file")), 0);
    EXPECT_GE(host->framesbegun, begun + s.n - 4);
    EXPECT_NE(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, 0);
    kq_tolvenar_mainuninstall();
}

} // namespace
