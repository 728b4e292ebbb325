// The "Crypt tool" window clicked through the dialog driver on the scripted
// host: every cipher type both ways, the public keys, the checksum files and
// the byte-array sources.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_consolprint.h"
#include "kq_dsp.h"
#include "kq_stream.h"
#include "kq_streamchunck.h"
#include "kq_sys.h"
#include "kq_testidewindow.h"
#include "kq_testtools.h"
#include "kq_tolvenar_local.h"
#include "kq_tolvenartools.h"
#include "kq_winboxmenu.h"

namespace fs = std::filesystem;

namespace {

// Builds deterministic test bytes. The i * 37 + 11 part alone would repeat every 256 bytes; the i
// >> 5 part breaks that. Byte 0 is 11, while byte 256 is 11 + 8 = 19. A size of 0 gives an empty
// vector.
std::vector<uint8_t> pattern(int size)
{
    std::vector<uint8_t> b(size);
    for (int i = 0; i < size; i++)
        b[i] = static_cast<uint8_t>(i * 37 + 11 + (i >> 5));
    return b;
}

// Tests queue their clicks and typed text in a script first, at frame numbers counted by its n,
// and then run() opens the window that consumes them. A step left out or queued in the wrong order
// shifts what follows it.
class kq_tolvenarcrypt : public kq_testidewindow {
protected:
    kq_tolvenarcrypt() : kq_testidewindow(40000) {}
    kq_ttoolscript script() const { return kq_ttoolscript{dialog}; }
    // The window run to its close box, which the script must reach.
    void run(const kq_ttoolscript &s)
    {
        // The host's frame counter carries on from one run to the next, so the check uses the
        // difference.
        const int begun = host->framesbegun;
        EXPECT_EQ(kq_tolvenar_cryptfile(), 0);
        // Four frames of slack are allowed: with s.n at 50, at least 46 frames must have begun. A
        // window that closed sooner would have left steps unplayed.
        EXPECT_GE(host->framesbegun, begun + s.n - 4) << "the window ran until its close box";
    }
    // One whole-file action from source to target with a typed password
    // and a cipher type.
    void cipher(const char *action, const char *source, const char *target, const std::string &password, int type,
                bool sized)
    {
        kq_ttoolscript s = script();
        s.files(source, target);
        // Empties the key document, so that the password comes from the text dialog answered
        // below.
        s.press("Blank text");
        s.press(action);
        // With an empty source the action asks nothing, so sized is false and no answers are
        // queued for dialogs that will not open.
        if (sized) {
            s.text(password);
            s.method(type);
            // Encrypting with type 2 or 4 prints the public key to the console, which takes a
            // script step of its own.
            if (std::string(action) == "Encrypt" && (type == 2 || type == 4))
                s.console();
        }
        s.close();
        run(s);
    }
    // The key of the last line that starts with prefix and a quote.
    std::string lastkey(const std::string &prefix) const
    {
        std::string key;
        // Later matches overwrite earlier ones, so the newest line wins; no match gives an empty
        // string. The size test keeps the length below from wrapping around on a line that ends at
        // its opening quote. For a 12-character prefix and a 2-character key the line has 16
        // characters, and substr(13, 2) takes the key.
        for (const std::string &l : capture.console)
            if (l.rfind(prefix + "\"", 0) == 0 && l.size() >= prefix.size() + 2)
                key = l.substr(prefix.size() + 1, l.size() - prefix.size() - 2);
        return key;
    }
    int count(const std::string &line) const { return kq_testtools_count(capture.console, line); }
    std::string crcline(const std::vector<std::string> &keys, const std::vector<uint8_t> &bytes) const
    {
        // The eight words start at zero and are handed by address through each call, so the order
        // counts: keys first, in their given order, then the file bytes.
        int w[8] = {};
        for (const std::string &k : keys)
            kq_dsp_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], k.data(),
                             static_cast<int>(k.size()));
        kq_dsp_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], bytes.data(),
                         static_cast<int>(bytes.size()));
        std::string line = "32 to 256 bits file crc: ";
        for (int i = 0; i < 8; i++) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x", static_cast<uint32_t>(w[i]));
            line += (i > 0 ? " - " : "") + std::string(hex);
        }
        return line;
    }
    // Request is the answer to the replace question: 1 for Ok, 0 for Cancel, and -1 when no
    // question is expected. An empty target leaves the target input untouched. Without blank, the
    // prompt line stays in the key document and enters the checksum.
    void signature(const char *target, bool blank, int request = -1)
    {
        kq_ttoolscript s = script();
        s.input(0, "src.bin");
        if (target[0] != 0)
            s.input(1, target);
        if (blank)
            s.press("Blank text");
        s.press("Signature");
        if (request >= 0)
            s.request(request == 1);
        s.console();
        s.close();
        run(s);
    }
};

TEST_F(kq_tolvenarcrypt, every_type_size_and_password_enciphers_and_deciphers_back_and_nothing_secret_is_logged)
{
    const fs::path log = dir / "crypt.log";
    kq_sys_setlogfilename(log.c_str());
    kq_sys_enablelog();
    // A control line: finding it in the log later shows that the searches for keys ran on a log
    // that was really written.
    kq_winbox_printconsol("logged");
    std::vector<std::string> keys;
    for (int size : {0, 1, 17, 1000}) {
        const std::vector<uint8_t> source = pattern(size);
        for (int type = 0; type < 5; type++) {
            for (const std::string password : {"", "pw"}) {
                SCOPED_TRACE(std::to_string(size) + " bytes, type " + std::to_string(type) + ", \"" + password +
                             "\"");
                kq_testtools_write(dir / "src.bin", source);
                // Outputs of the previous round are removed, so a run that writes nothing cannot
                // pass on old bytes.
                fs::remove(dir / "enc.bin");
                fs::remove(dir / "dec.bin");
                cipher("Encrypt", "src.bin", "enc.bin", password, type, size > 0);
                if (size == 0) {
                    EXPECT_FALSE(fs::exists(dir / "enc.bin")) << "an empty source does nothing";
                    continue;
                }
                const std::vector<uint8_t> enc = kq_testtools_bytes(dir / "enc.bin");
                ASSERT_EQ(enc.size(), source.size());
                // Type 0, or an empty password with whichever type, copies the bytes unchanged.
                if (type == 0 || password.empty()) {
                    EXPECT_EQ(enc, source);
                } else if (size == 1000) {
                    // Very short sources could encipher to themselves by chance, so a difference
                    // is demanded of the longest one.
                    EXPECT_NE(enc, source);
                }
                // The private-key types open with the printed public key.
                std::string key = password;
                if (type == 2 || type == 4) {
                    key = lastkey("Public key used: ");
                    EXPECT_EQ(key.size(), password.size());
                    // An empty key must stay out of the list, because find("") matches at position
                    // 0 and would fail the log check below.
                    if (!key.empty())
                        keys.push_back(key);
                }
                cipher("Decrypt", "enc.bin", "dec.bin", key, type, true);
                EXPECT_EQ(kq_testtools_bytes(dir / "dec.bin"), source);
            }
        }
    }
    kq_sys_disablelog();
    std::ifstream in(log);
    const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("logged"), std::string::npos) << "the log was written";
    EXPECT_EQ(logged.find("Public key"), std::string::npos);
    // The quotes are part of the search, as a bare pw could turn up inside unrelated text.
    EXPECT_EQ(logged.find("\"pw\""), std::string::npos);
    for (const std::string &k : keys)
        EXPECT_EQ(logged.find(k), std::string::npos) << k;
    // Without this, a run that collected no keys would pass the loop above unnoticed.
    EXPECT_FALSE(keys.empty());
}

TEST_F(kq_tolvenarcrypt, the_key_documents_first_line_is_the_password_and_gen_pub_key_shows_the_key_encrypt_used)
{
    kq_testtools_write(dir / "src.bin", pattern(300));
    kq_ttoolscript s = script();
    s.files("src.bin", "enc.bin");
    s.press("Blank text");
    // Typed into the box, then a click beside it leaves the document.
    s.click(kq_testtools_cryptbox());
    // The click has moved the counter on, and typing starts three frames back from there, one
    // character per frame. If the click left n at 20, p goes in at 17 and w at 18, and the counter
    // ends at 21.
    s.n -= 3;
    for (char c : std::string("pw"))
        host->text(s.n++, std::string(1, c).c_str());
    s.n += 2;
    s.click(kq_testtools_cryptline());
    // No text step follows, since the password is taken from the document; the cipher type is
    // still asked.
    s.press("Encrypt");
    s.method(2);
    s.console();
    s.press("Generate public key");
    s.console();
    s.close();
    run(s);
    const std::string used = lastkey("Public key used: ");
    ASSERT_EQ(used.size(), 2u);
    // The two prefixes cannot be confused, because lastkey() wants the quote right after the
    // prefix.
    EXPECT_EQ(lastkey("Public key: "), used);
    EXPECT_EQ(count("Public key: \"" + used + "\""), 1);
    EXPECT_NE(kq_testtools_bytes(dir / "enc.bin"), pattern(300));
    cipher("Decrypt", "enc.bin", "dec.bin", used, 2, true);
    EXPECT_EQ(kq_testtools_bytes(dir / "dec.bin"), pattern(300));
}

TEST_F(kq_tolvenarcrypt, a_cancelled_crypt_method_writes_nothing_and_each_selector_empties_its_input_first)
{
    kq_testtools_write(dir / "src.bin", pattern(50));
    kq_ttoolscript s = script();
    s.files("src.bin", "enc.bin");
    s.press("Blank text");
    s.press("Encrypt");
    s.text("pw");
    s.n = dialog.selectcancel(s.n) + 2;
    // Both selectors cancelled: the inputs are empty, so Encrypt asks nothing.
    s.press("Sourcebutton");
    s.n = dialog.click(s.n, kq_testdialog_close(kq_testdialog_fileselector)) + 2;
    s.press("Targetbutton");
    s.n = dialog.click(s.n, kq_testdialog_close(kq_testdialog_fileselector)) + 2;
    // No answers are queued for this press. It checks that neither cancelled selector left its old
    // name behind.
    s.press("Encrypt");
    s.close();
    run(s);
    EXPECT_FALSE(fs::exists(dir / "enc.bin"));
    EXPECT_FALSE(fs::exists(dir / "enc.bin.tmp"));
}

TEST_F(kq_tolvenarcrypt, the_selectors_choose_source_and_target_and_a_target_equal_to_its_source_is_replaced_whole)
{
    const std::vector<uint8_t> source = pattern(1000);
    kq_testtools_write(dir / "src.bin", source);
    kq_ttoolscript s = script();
    s.press("Sourcebutton");
    // Both selectors pick the same row, which makes the source its own target.
    s.n = dialog.file(s.n, 0) + 2;
    s.press("Targetbutton");
    s.n = dialog.file(s.n, 0) + 2;
    s.press("Blank text");
    s.press("Encrypt");
    s.text("pw");
    s.method(3);
    s.close();
    run(s);
    const std::vector<uint8_t> enc = kq_testtools_bytes(dir / "src.bin");
    ASSERT_EQ(enc.size(), source.size());
    EXPECT_NE(enc, source);
    // Type 3 opens with the same password that closed it, unlike types 2 and 4.
    cipher("Decrypt", "src.bin", "src.bin", "pw", 3, true);
    EXPECT_EQ(kq_testtools_bytes(dir / "src.bin"), source);
}

TEST_F(kq_tolvenarcrypt, signature_prints_writes_validates_asks_and_leaves_a_foreign_target_alone)
{
    const std::vector<uint8_t> source = pattern(777);
    kq_testtools_write(dir / "src.bin", source);
    const std::string blankline = crcline({}, source);

    // No target: only the line.
    signature("", true);
    // Captured console lines add up over the runs of a test, so the counts below are running
    // totals.
    EXPECT_EQ(count(blankline), 1);
    EXPECT_FALSE(fs::exists(dir / "sum.crc"));

    // A target: a stream of the eight words, big-endian, unpacked.
    signature("sum.crc", true);
    EXPECT_EQ(count(blankline), 2);
    kq_tstream *st = kq_stream_load("sum.crc");
    ASSERT_NE(st, nullptr);
    // Eight words of four bytes each.
    ASSERT_EQ(kq_stream_getsize(st), 32);
    std::string words = "32 to 256 bits file crc: ";
    kq_stream_start(st);
    for (int i = 0; i < 8; i++) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08x", static_cast<uint32_t>(kq_stream_readint(st)));
        words += (i > 0 ? " - " : "") + std::string(hex);
    }
    kq_stream_stop(st);
    kq_stream_free(st);
    EXPECT_EQ(words, blankline);
    EXPECT_EQ(count("Signature is valid"), 0);

    signature("sum.crc", true);
    EXPECT_EQ(count("Signature is valid"), 1);

    // The prompt line kept in the key document changes every word: asked,
    // and Cancel keeps the file.
    const std::vector<uint8_t> stored = kq_testtools_bytes(dir / "sum.crc");
    signature("sum.crc", false, 0);
    const std::string keyedline = crcline({kq_tolvenar_cryptprompt}, source);
    EXPECT_EQ(count(keyedline), 1);
    EXPECT_EQ(count("Signature is invalid, do you want to replace the crc file?"), 1);
    EXPECT_EQ(kq_testtools_bytes(dir / "sum.crc"), stored);
    // Ok replaces it, after which the same inputs are valid.
    signature("sum.crc", false, 1);
    EXPECT_NE(kq_testtools_bytes(dir / "sum.crc"), stored);
    // No answer is queued, as a matching checksum raises no question. The total of 2 includes the
    // earlier valid run.
    signature("sum.crc", false);
    EXPECT_EQ(count("Signature is valid"), 2);

    // A target that is no checksum file stays as it was.
    const std::vector<uint8_t> foreign = pattern(64);
    kq_testtools_write(dir / "enc.bin", foreign);
    signature("enc.bin", true);
    EXPECT_EQ(kq_testtools_bytes(dir / "enc.bin"), foreign);
    EXPECT_EQ(count("Warning, target is not a crc file: enc.bin"), 1);
}

// Where the old code deleted the target before writing, a write that
// cannot be made (its temporary name taken by a directory) lost it.
TEST_F(kq_tolvenarcrypt, a_target_that_cannot_be_written_keeps_its_old_bytes)
{
    kq_testtools_write(dir / "src.bin", pattern(100));
    const std::vector<uint8_t> old = {1, 2, 3};
    kq_testtools_write(dir / "enc.bin", old);
    // A directory holding the temporary name makes the write fail.
    fs::create_directory(dir / "enc.bin.tmp");
    cipher("Encrypt", "src.bin", "enc.bin", "pw", 1, true);
    EXPECT_EQ(kq_testtools_bytes(dir / "enc.bin"), old);
    cipher("Decrypt", "src.bin", "enc.bin", "pw", 1, true);
    EXPECT_EQ(kq_testtools_bytes(dir / "enc.bin"), old);

    signature("sum.crc", true);
    const std::vector<uint8_t> stored = kq_testtools_bytes(dir / "sum.crc");
    ASSERT_FALSE(stored.empty());
    // Blocked after the first signature, which needs the name free to create the file that must
    // survive.
    fs::create_directory(dir / "sum.crc.tmp");
    // Ok is answered here, so the replacement is really attempted and the old bytes outlast its
    // failure.
    signature("sum.crc", false, 1);
    EXPECT_EQ(count("Signature is invalid, do you want to replace the crc file?"), 1);
    EXPECT_EQ(kq_testtools_bytes(dir / "sum.crc"), stored);
}

TEST_F(kq_tolvenarcrypt, the_conversions_ask_a_name_and_write_the_byte_arrays)
{
    kq_testtools_write(dir / "src.bin", {0x01, 0xab, 0xff});
    kq_ttoolscript s = script();
    s.files("src.bin", "out.c");
    s.press("Convert to C");
    s.text("table");
    s.close();
    run(s);
    kq_ttoolscript z = script();
    z.files("src.bin", "out.zov");
    z.press("Convert to Zov");
    z.text("table");
    // No name: nothing written.
    z.input(1, "none.c");
    z.press("Convert to C");
    z.text("");
    z.close();
    run(z);
    const std::vector<uint8_t> c = kq_testtools_bytes(dir / "out.c");
    EXPECT_EQ(std::string(c.begin(), c.end()), "kq_uint8 table[]=\n{\n  0x01,0xab,0xff\n};\n");
    const std::vector<uint8_t> zov = kq_testtools_bytes(dir / "out.zov");
    EXPECT_EQ(std::string(zov.begin(), zov.end()), "labeldatabyte table\ndatabyte 0x01,0xab,0xff\n");
    EXPECT_FALSE(fs::exists(dir / "none.c"));
}

TEST_F(kq_tolvenarcrypt, the_tools_menu_row_opens_the_window)
{
    ASSERT_EQ(kq_tolvenar_maininstall(), 1);
    kq_ttoolscript s = script();
    s.close();
    // Cleared so that the redraw bit checked below must have been set after this point.
    ptr_ttolvenar.flags = 0;
    const int begun = host->framesbegun;
    EXPECT_EQ(kq_tolvenar_menucommand(kq_winbox_getmenu(ptr_ttolvenar.menubar, "Tools", "Crypt file")), 0);
    EXPECT_GE(host->framesbegun, begun + s.n - 4);
    EXPECT_NE(ptr_ttolvenar.flags & kq_tolvenar_flagredraw, 0);
    kq_tolvenar_mainuninstall();
}

} // namespace
