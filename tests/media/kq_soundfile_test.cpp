/*
 * Checks how sounds are stored in and read from files, as SOUN chunks, as WAVE and through plug-in
 * formats. Files come either from the save calls, whose bytes are then compared, or from small
 * builders here that can also make older layouts and damaged data. children() takes a SOUN file
 * apart, while wave() and piped() build WAVE files with chosen header fields. Sounds are saved and
 * loaded by bare name but their bytes are handled under dir, so dir has to be the current
 * directory. Console lines count as part of the result in several tests.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_crunch.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_sound.h"
#include "kq_testhooks.h"

namespace {

class SoundfileTest : public kq_chunkfilecapturetest {};

constexpr char newer[] = "kq_sound_loadchunck() warning: newer version found.";
constexpr char obsolete[] = "kq_sound_loadchunck() error, obsolete file found!";

using bytes = std::string;
using kq_chunkbytes::chunk;
using kq_chunkbytes::le16;
using kq_chunkbytes::le32;
using kq_chunkbytes::packed;

// Reads a little-endian 32-bit number. The cast to uint8_t keeps a byte such as 0xfe from being
// extended with sign bits. Four bytes must be present at that offset, since b[] does not check.
int get32(const bytes &b, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + static_cast<size_t>(i)])) << (8 * i);
    return static_cast<int>(v);
}

// The NAME payload a writer of that version stored.
bytes oldname(int version, const bytes &name)
{
    // Below 6225 the name fills a zero-padded field of 512 bytes, so it must not be longer or the
    // subtraction wraps. Version 0, used for files without VERS, also lands here.
    if (version < 6225)
        return name + bytes(512 - name.size(), 0);
    if (version < 6227)
        return le32(static_cast<int>(name.size())) + name;
    // From 6227 on the name is packed with its terminating zero, which the unpacked size counts:
    // "old sound" gives 10. From 8530 the method is 6 instead of 3, and the packed size takes 32
    // bits instead of 16.
    bytes withnul = name + bytes(1, 0);
    bytes stream = packed(withnul, version < 8530 ? 3 : 6);
    if (version < 8530)
        return le16(static_cast<int>(withnul.size())) + le16(static_cast<int>(stream.size())) + stream;
    return le16(static_cast<int>(withnul.size())) + le32(static_cast<int>(stream.size())) + stream;
}

// The sub-chunks of a SOUN payload by tag.
std::vector<std::pair<std::string, bytes>> children(const bytes &file)
{
    std::vector<std::pair<std::string, bytes>> out;
    EXPECT_EQ(file.substr(0, 4), "SOUN");
    EXPECT_EQ(get32(file, 4), static_cast<int>(file.size()));
    // A length includes the chunk's own 8-byte header: VERS with its 4-byte payload says 12, and
    // the next chunk starts 12 bytes on. The input must be well formed, as a length under 8 would
    // make the payload size wrap.
    for (size_t at = 8; at + 8 <= file.size();) {
        int len = get32(file, at + 4);
        out.emplace_back(file.substr(at, 4), file.substr(at + 8, static_cast<size_t>(len) - 8));
        at += static_cast<size_t>(len);
    }
    return out;
}

kq_tsound *makesound(const char *name, int freq, int stereo, const std::vector<int> &v)
{
    int n = static_cast<int>(v.size()) / (stereo + 1);
    kq_tsound *s = kq_sound_create(name, freq, stereo, n);
    for (int i = 0; i < n; i++)
        kq_sound_setsample(s, i, v[static_cast<size_t>(i * (stereo + 1))],
                           v[static_cast<size_t>(i * (stereo + 1) + stereo)]);
    return s;
}

TEST_F(SoundfileTest, RawAndCodedSoundsRoundTrip)
{
    kq_tsound *s = makesound("three", 11025, 0, {1, -2, 300});
    kq_sound_save(s, "three.snd");
    auto c = children(readall(dir / "three.snd"));
    // The order of the chunks is compared too, and cc[1], cc[5], cc[6] and cc[7] below rely on it
    // for PACK, SIZE, CSZE and SAMP. Samples are little-endian 16-bit words: -2 is fe ff, 300 is
    // 2c 01.
    const std::vector<std::pair<std::string, bytes>> want = {
        {"VERS", le32(12548)}, {"PACK", le32(0)}, {"NAME", oldname(12548, "three")},
        {"FREQ", le32(11025)}, {"STER", le32(0)}, {"SIZE", le32(6)},
        {"CSZE", le32(6)},     {"SAMP", bytes("\x01\x00\xfe\xff\x2c\x01", 6)}};
    EXPECT_EQ(c, want);
    kq_tsound *t = kq_sound_load("three.snd");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(kq_sound_getname(t), "three");
    EXPECT_EQ(kq_sound_getfreq(t), 11025);
    EXPECT_EQ(kq_sound_getcrunchsize(t), 6);
    EXPECT_EQ(std::memcmp(kq_sound_getbuffer(t), kq_sound_getbuffer(s), 6), 0);
    kq_sound_free(t);

    std::vector<int> v;
    for (int i = 0; i < 200; i++)
        v.push_back((i * 331) % 4000 - 2000);
    kq_tsound *st = makesound("coded", 22050, 1, v);
    kq_sound_crunch(st, 2);
    kq_sound_save(st, "coded.snd");
    auto cc = children(readall(dir / "coded.snd"));
    EXPECT_EQ(cc[1].second, le32(2));
    // SIZE keeps the decoded length, 200 values of 2 bytes, while CSZE and SAMP describe the
    // codes. The buffer of a coded sound holds those codes, so it can be compared with SAMP
    // directly.
    EXPECT_EQ(cc[5].second, le32(400));
    EXPECT_EQ(cc[6].second, le32(kq_sound_getcrunchsize(st)));
    EXPECT_EQ(cc[7].second, bytes(static_cast<char *>(kq_sound_getbuffer(st)), static_cast<size_t>(st->crunchsize)));
    kq_tsound *u = kq_sound_load("coded.snd");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(kq_sound_getcrunch(u), 2);
    EXPECT_EQ(kq_sound_getsize(u), 400);
    EXPECT_EQ(kq_sound_getcrunchsize(u), kq_sound_getcrunchsize(st));
    kq_sound_free(u);
    kq_sound_free(st);

    // A null record is an empty SOUN.
    int h = -1;
    char temporary[512];
    kq_file_opensave("null.snd", &h, temporary);
    EXPECT_EQ(kq_sound_savechunck(nullptr, h), 8);
    kq_file_closesave(h, "null.snd", temporary);
    EXPECT_EQ(readall(dir / "null.snd"), bytes("SOUN\x08\0\0\0", 8));
    kq_sound_free(s);
    EXPECT_TRUE(capture.console.empty());
}

// One SOUN file to build and what loading it should give. An empty samp leaves the SAMP chunk out,
// and the last three fields are compared only when a sound was loaded.
struct fixture {
    const char *what;
    int version;      // 0: no VERS
    int pack, freq, stereo, size;
    int csze;         // -100: no CSZE
    bytes samp;
    const char *line; // console line, or empty
    bool read;
    int wantfreq, wantstereo, wantcrunchsize;
};

TEST_F(SoundfileTest, ReaderAcceptsOlderLayoutsAndRefusesDamage)
{
    const bytes six("\x01\x00\x02\x00\x03\x00", 6);
    // Version 6484 is refused when coded but read when raw, and a missing CSZE takes the value of
    // SIZE. A frequency of 0 and a stereo of 5 are both corrected to 1. Unknown methods, negative
    // sizes and samples shorter than announced (6 bytes for 8) refuse the file without a console
    // line. 1 << 30 is a valid int, but six bytes of codes cannot fill it, so a check of the sign
    // alone is not enough.
    const fixture cases[] = {
        {"obsolete coded", 6484, 1, 8000, 0, 6, 3, bytes(3, 'x'), obsolete, false, 0, 0, 0},
        {"obsolete raw", 6484, 0, 8000, 0, 6, -100, six, "", true, 8000, 0, 6},
        {"newer", 12549, 0, 8000, 0, 6, 6, six, newer, false, 0, 0, 0},
        {"fixed name", 6224, 0, 8000, 1, 6, 6, six, "", true, 8000, 1, 6},
        {"length name", 6226, 0, 8000, 0, 6, 6, six, "", true, 8000, 0, 6},
        {"length name first", 6225, 0, 8000, 0, 6, 6, six, "", true, 8000, 0, 6},
        {"older packed name", 8529, 0, 8000, 0, 6, 6, six, "", true, 8000, 0, 6},
        {"no version", 0, 0, 8000, 0, 6, 6, six, "", true, 8000, 0, 6},
        {"no CSZE", 12548, 0, 8000, 0, 6, -100, six, "", true, 8000, 0, 6},
        {"frequency 0, stereo 5", 12548, 0, 0, 5, 6, 6, six, "", true, 1, 1, 6},
        {"method 6", 12548, 6, 8000, 0, 6, 6, six, "", false, 0, 0, 0},
        {"method -1", 12548, -1, 8000, 0, 6, 6, six, "", false, 0, 0, 0},
        {"negative size", 12548, 0, 8000, 0, -6, 6, six, "", false, 0, 0, 0},
        {"negative crunch size", 12548, 2, 8000, 0, 6, -6, six, "", false, 0, 0, 0},
        {"short samples", 12548, 0, 8000, 0, 8, 8, six, "", false, 0, 0, 0},
        {"no samples", 12548, 0, 8000, 0, 6, 6, "", "", false, 0, 0, 0},
        {"codes of a size they cannot hold", 12548, 2, 8000, 0, 1 << 30, 6, six, "", false, 0, 0, 0},
    };
    for (const auto &c : cases) {
        capture.console.clear();
        bytes body = c.version != 0 ? chunk("VERS", le32(c.version)) : bytes();
        // The name is encoded as the case's version stores it, so finding "old sound" again proves
        // the matching branch of the reader.
        body += chunk("PACK", le32(c.pack)) + chunk("NAME", oldname(c.version, "old sound")) +
                chunk("FREQ", le32(c.freq)) + chunk("STER", le32(c.stereo)) + chunk("SIZE", le32(c.size));
        if (c.csze != -100)
            body += chunk("CSZE", le32(c.csze));
        if (!c.samp.empty())
            body += chunk("SAMP", c.samp);
        writeall(dir / "f.snd", chunk("SOUN", body));
        kq_tsound *s = kq_sound_load("f.snd");
        EXPECT_EQ(s != nullptr, c.read) << c.what;
        if (c.line[0] != 0) {
            EXPECT_EQ(capture.console, std::vector<std::string>{c.line}) << c.what;
        } else {
            EXPECT_TRUE(capture.console.empty()) << c.what;
        }
        if (s != nullptr) {
            EXPECT_STREQ(kq_sound_getname(s), "old sound") << c.what;
            EXPECT_EQ(kq_sound_getfreq(s), c.wantfreq) << c.what;
            EXPECT_EQ(kq_sound_getstereo(s), c.wantstereo) << c.what;
            EXPECT_EQ(kq_sound_getcrunchsize(s), c.wantcrunchsize) << c.what;
            int l, r;
            kq_sound_getsample(s, 0, &l, &r);
            EXPECT_EQ(l, 1) << c.what;
        }
        kq_sound_free(s);
    }
    // A sound without a name is named after its file.
    writeall(dir / "nameless.snd", chunk("SOUN", chunk("VERS", le32(12548)) + chunk("SIZE", le32(0))));
    // With a SIZE of 0 the missing SAMP is no error, unlike in the "no samples" case, where SIZE
    // says 6.
    kq_tsound *s = kq_sound_load("nameless.snd");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(kq_sound_getname(s), "nameless");
    kq_sound_free(s);
    EXPECT_EQ(kq_sound_load("missing.snd"), nullptr);
}

// Builds a PCM file with a LIST chunk between the format and the data, which a reader must step
// over. RIFF lengths leave out the 8-byte chunk header, unlike those of SOUN. A datalength of 0 or
// more replaces the announced length but not the data itself.
bytes wave(const char *form, int channels, int rate, int bits, const bytes &data, int datalength = -1)
{
    bytes fmt = le16(1) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
                le16(channels * bits / 8) + le16(bits);
    bytes body = bytes(form, 4) + "fmt " + le32(static_cast<int>(fmt.size())) + fmt + bytes("LIST\x04\0\0\0abcd", 12) + "data" +
                 le32(datalength >= 0 ? datalength : static_cast<int>(data.size())) + data;
    return "RIFF" + le32(static_cast<int>(body.size())) + body;
}

TEST_F(SoundfileTest, WaveFiles)
{
    std::vector<int> v;
    for (int i = 0; i < 20; i++)
        v.push_back(i * 1000 - 9000);
    kq_tsound *s = makesound("w", 22050, 1, v);
    kq_sound_crunch(s, 3);
    kq_sound_savewav(s, "w.wav");
    // Saving as WAVE leaves the coded sound raw, so its buffer now holds the 40 bytes of samples
    // that the file and the reloaded sound are compared with.
    EXPECT_EQ(kq_sound_getcrunch(s), 0);
    bytes w = readall(dir / "w.wav");
    // 44 bytes of header and 10 stereo frames of 4 bytes. The RIFF length is 84 - 8 = 76, the byte
    // rate 22050 * 4 = 88200.
    ASSERT_EQ(w.size(), 84u);
    EXPECT_EQ(w.substr(0, 16), "RIFF" + le32(76) + "WAVEfmt ");
    EXPECT_EQ(w.substr(16, 28), le32(16) + le16(1) + le16(2) + le32(22050) + le32(88200) + le16(4) + le16(16) +
                                    "data" + le32(40));
    EXPECT_EQ(w.substr(44), bytes(static_cast<char *>(kq_sound_getbuffer(s)), 40));
    kq_tsound *back = kq_sound_loadwav("w.wav");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(kq_sound_getname(back), "w");
    EXPECT_EQ(kq_sound_getstereo(back), 1);
    EXPECT_EQ(kq_sound_getsize(back), 40);
    EXPECT_EQ(std::memcmp(kq_sound_getbuffer(back), kq_sound_getbuffer(s), 40), 0);
    kq_sound_free(back);
    kq_sound_free(s);

    // A stereo of -1 marks a file that must be refused; first and last are left-channel values.
    // 8-bit samples are centred on 128 and scaled by 256: 0x00 gives -32768, 0x80 gives 0 and 0xff
    // gives 32512. The 4000 bytes announced over 8 real ones are cut to 2 frames.
    struct {
        const char *what;
        bytes file;
        int stereo, frames, first, last;
    } const cases[] = {
        {"8 bits", wave("WAVE", 1, 8000, 8, bytes("\x00\x80\xff", 3)), 0, 3, -32768, 32512},
        {"8 bits of 100", wave("WAVE", 1, 8000, 8, bytes(100, '\x80')), 0, 100, 0, 0},
        {"16 bits mono", wave("WAVE", 1, 8000, 16, le16(-5) + le16(7)), 0, 2, -5, 7},
        {"data past the file", wave("WAVE", 2, 8000, 16, le16(1) + le16(2) + le16(3) + le16(4), 4000), 1, 2, 1, 3},
        {"24 bits", wave("WAVE", 1, 8000, 24, bytes(9, 1)), -1, 0, 0, 0},
        {"AVI form", wave("AVI ", 1, 8000, 16, bytes(4, 1)), -1, 0, 0, 0},
        {"no channels", wave("WAVE", 0, 8000, 16, bytes(4, 1)), -1, 0, 0, 0},
        {"three channels", wave("WAVE", 3, 8000, 16, bytes(12, 1)), -1, 0, 0, 0},
        {"no RIFF", "RIFX" + wave("WAVE", 1, 8000, 16, bytes(4, 1)).substr(4), -1, 0, 0, 0},
    };
    for (const auto &c : cases) {
        writeall(dir / "c.wav", c.file);
        kq_tsound *t = kq_sound_loadwav("c.wav");
        ASSERT_EQ(t != nullptr, c.stereo >= 0) << c.what;
        if (t == nullptr)
            continue;
        EXPECT_EQ(kq_sound_getstereo(t), c.stereo) << c.what;
        EXPECT_EQ(kq_sound_getnbsample(t), c.frames) << c.what;
        EXPECT_EQ(kq_sound_getcrunchsize(t), kq_sound_getsize(t)) << c.what;
        int l, r;
        kq_sound_getsample(t, 0, &l, &r);
        EXPECT_EQ(l, c.first) << c.what;
        kq_sound_getsample(t, c.frames - 1, &l, &r);
        EXPECT_EQ(l, c.last) << c.what;
        kq_sound_free(t);
    }
    EXPECT_TRUE(capture.console.empty());
    // Sample files of the system's sound utilities, when they are there.
    std::error_code ec;
    // With ec passed, a missing directory gives an empty walk instead of an exception. Where the
    // directory exists, every entry in it must load as WAVE.
    for (const auto &e : std::filesystem::directory_iterator("/usr/share/sounds/alsa", ec)) {
        kq_tsound *t = kq_sound_loadwav(e.path().c_str());
        EXPECT_NE(t, nullptr) << e.path();
        kq_sound_free(t);
    }
}

// The RIFF and data lengths a writer to a pipe leaves, over a file that
// holds three stereo frames (or six 8-bit bytes).
bytes piped(int bits, uint32_t riff, uint32_t data)
{
    bytes samples = bits == 16 ? le16(-300) + le16(300) + le16(1) + le16(2) + le16(32767) + le16(-32768)
                               : bytes("\x00\x80\xff\x01\x7f\x80", 6);
    bytes w = wave("WAVE", 2, 8000, bits, samples);
    w.replace(4, 4, le32(static_cast<int>(riff)));
    // wave() puts the data chunk last, so its length is the 4 bytes right before the samples.
    w.replace(w.size() - samples.size() - 4, 4, le32(static_cast<int>(data)));
    return w;
}

TEST_F(SoundfileTest, LengthsOfTwoToTheThirtyOneAndMoreAreCutToTheFile)
{
    // As int, lengths from 0x80000000 up turn negative, so a signed comparison would let them pass
    // as small. The 16-bit file has 68 bytes, which makes 60 its true RIFF length and 12 its true
    // data length; those rows spoil only the other field.
    struct {
        uint32_t riff, data;
    } const cases[] = {{0x80000000u, 0x80000000u}, {0xffffffffu, 0xffffffffu}, {0x7fffffffu, 0xffffffffu},
                       {0xffffffffu, 0x80000001u}, {60, 0xfffffff0u}, {0x80000000u, 12}};
    for (const auto &c : cases) {
        for (int bits : {16, 8}) {
            writeall(dir / "p.wav", piped(bits, c.riff, c.data));
            kq_tsound *t = kq_sound_loadwav("p.wav");
            ASSERT_NE(t, nullptr) << std::hex << c.riff << " " << c.data << " " << std::dec << bits;
            EXPECT_EQ(kq_sound_getstereo(t), 1);
            EXPECT_EQ(kq_sound_getnbsample(t), 3) << bits;
            EXPECT_EQ(kq_sound_getsize(t), 12);
            int l = 0, r = 0;
            kq_sound_getsample(t, 2, &l, &r);
            // 0x7f is one below the middle of 128 and becomes -256. The six 8-bit samples widen to
            // 16 bits, which is why the size is 12 for both depths.
            EXPECT_EQ(l, bits == 16 ? 32767 : (0x7f - 128) * 256);
            EXPECT_EQ(r, bits == 16 ? -32768 : 0);
            kq_sound_free(t);
        }
    }
}

TEST_F(SoundfileTest, AnEmptySoundSavedAsWaveLoadsBack)
{
    for (int stereo : {0, 1}) {
        kq_tsound *s = kq_sound_create("e", 11025, stereo, 0);
        kq_sound_savewav(s, "empty.wav");
        kq_sound_free(s);
        bytes w = readall(dir / "empty.wav");
        // Without samples the file is just the header, ending in a data chunk of length 0. The
        // loader must tell this from a file that has no data chunk, and return a sound with a null
        // buffer.
        ASSERT_EQ(w.size(), 44u);
        EXPECT_EQ(w.substr(36), "data" + le32(0)) << "the data header ends the file";
        kq_tsound *back = kq_sound_loadwav("empty.wav");
        ASSERT_NE(back, nullptr) << stereo;
        EXPECT_EQ(kq_sound_getsize(back), 0);
        EXPECT_EQ(kq_sound_getbuffer(back), nullptr);
        EXPECT_EQ(kq_sound_getstereo(back), stereo);
        EXPECT_EQ(kq_sound_getfreq(back), 11025);
        // The sound was created as "e", so the name comes from the file name without its
        // extension.
        EXPECT_STREQ(kq_sound_getname(back), "empty");
        kq_sound_free(back);
        back = kq_sound_loadall("empty.wav");
        EXPECT_NE(back, nullptr) << "found as WAVE, not tried as SOUN";
        kq_sound_free(back);
    }
}

// The whole file is the header of an empty SOUN, whatever was there before.
TEST_F(SoundfileTest, ANullSoundIsSavedAsTheEmptySoun)
{
    for (const char *name : {"null.snd", "null.ogg", "NULL.SND"}) {
        // The old content is longer than the 8 new bytes, so anything left over behind the header
        // would show in the comparison.
        writeall(dir / name, "an older file, longer than eight bytes");
        if (std::string(name) == "null.snd")
            kq_sound_save(nullptr, name);
        else
            kq_sound_saveall(nullptr, name);
        EXPECT_EQ(readall(dir / name), bytes("SOUN\x08\0\0\0", 8)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "null.snd.tmp"));
    EXPECT_TRUE(capture.console.empty());
}

kq_tstr savedname;

// Serves two kinds of call. With parameter 2 set it is asked for its extension and writes it
// there; otherwise parameter 0 is the sound and parameter 1 the file name. The name is kept in a
// global for the test, as the callback has no arguments or result of its own.
void savexyz()
{
    if (kq_plugin_callbackgetvoidparameter(2) != nullptr) {
        std::strcpy(static_cast<char *>(kq_plugin_callbackgetvoidparameter(2)), "xyz");
        return;
    }
    auto *s = static_cast<kq_tsound *>(kq_plugin_callbackgetvoidparameter(0));
    std::strcpy(savedname, static_cast<char *>(kq_plugin_callbackgetvoidparameter(1)));
    writeall(savedname, bytes("XYZ") + le32(kq_sound_getfreq(s)));
}

// Counterpart of savexyz(), but asked for its extension through parameter 1. It answers in upper
// case while the test loads tone.xyz, so the match has to ignore case. For a file with another tag
// it returns null, which leaves the file to the next reader.
void *loadxyz()
{
    if (kq_plugin_callbackgetvoidparameter(1) != nullptr) {
        std::strcpy(static_cast<char *>(kq_plugin_callbackgetvoidparameter(1)), "XYZ");
        return nullptr;
    }
    bytes b = readall(static_cast<char *>(kq_plugin_callbackgetvoidparameter(0)));
    if (b.substr(0, 3) != "XYZ")
        return nullptr;
    return kq_sound_create("from xyz", get32(b, 3), 0, 1);
}

// Answers nothing: never matches.
void silent() {}

TEST_F(SoundfileTest, FormatsByExtension)
{
    kq_plugin_install();
    kq_tsound *s = makesound("x", 16000, 0, {4, 5});
    kq_sound_saveall(s, "upper.SND");
    EXPECT_EQ(readall(dir / "upper.SND").substr(0, 4), "SOUN");
    // No writer here handles ogg, so the sound is stored as SOUN under that name and read back as
    // such. noise.ogg below shows that the content is still checked.
    kq_sound_saveall(s, "music.ogg");
    EXPECT_EQ(readall(dir / "music.ogg").substr(0, 4), "SOUN");
    kq_tsound *t = kq_sound_loadall("music.ogg");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(kq_sound_getfreq(t), 16000);
    kq_sound_free(t);
    kq_sound_saveall(s, "wave.WAV");
    EXPECT_EQ(readall(dir / "wave.WAV").substr(0, 4), "RIFF");
    t = kq_sound_loadall("wave.WAV");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(kq_sound_getnbsample(t), 2);
    kq_sound_free(t);
    writeall(dir / "noise.ogg", "not a sound");
    EXPECT_EQ(kq_sound_loadall("noise.ogg"), nullptr);

    // silent goes in before the working callback for both saving and loading, so a plug-in that
    // names no extension must not end the search.
    kq_plugin_callbackinsert("kq_sound_extensionsave", reinterpret_cast<kq_tpluginfunction>(silent), 1);
    kq_plugin_callbackinsert("kq_sound_extensionsave", reinterpret_cast<kq_tpluginfunction>(savexyz), 1);
    kq_plugin_callbackinsert("kq_sound_extensionload", reinterpret_cast<kq_tpluginfunction>(silent), 1);
    kq_plugin_callbackinsert("kq_sound_extensionload", reinterpret_cast<kq_tpluginfunction>(loadxyz), 1);
    kq_sound_saveall(s, "tone.xyz");
    EXPECT_STREQ(savedname, "tone.xyz");
    EXPECT_EQ(readall(dir / "tone.xyz"), "XYZ" + le32(16000));
    t = kq_sound_loadall("tone.xyz");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(kq_sound_getname(t), "from xyz");
    EXPECT_EQ(kq_sound_getfreq(t), 16000);
    kq_sound_free(t);
    // A file the plug-in cannot read is still tried as a SOUN chunk.
    kq_sound_save(s, "real.xyz");
    t = kq_sound_loadall("real.xyz");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(kq_sound_getname(t), "x");
    kq_sound_free(t);
    kq_sound_free(s);
    kq_plugin_uninstall();
}

TEST_F(SoundfileTest, AFailedSaveKeepsTheOldFile)
{
    kq_tsound *s = makesound("k", 8000, 0, {1, 2, 3});
    writeall(dir / "keep.snd", "old");
    writeall(dir / "keep.wav", "old");
    // A directory under the temporary name keeps the save from opening its file there. It has to
    // fail without touching the target; writing straight to keep.snd would lose "old".
    std::filesystem::create_directory(dir / "keep.snd.tmp");
    std::filesystem::create_directory(dir / "keep.wav.tmp");
    kq_sound_save(s, "keep.snd");
    kq_sound_savewav(s, "keep.wav");
    EXPECT_EQ(readall(dir / "keep.snd"), "old");
    EXPECT_EQ(readall(dir / "keep.wav"), "old");
    kq_sound_free(s);
    capture.console.clear();
}

TEST_F(SoundfileTest, TruncatedAndFlippedFilesReadSafely)
{
    std::vector<int> v;
    for (int i = 0; i < 120; i++)
        v.push_back((i * 2711) % 30000 - 15000);
    // The reader's table above refuses methods -1 and 6, so the loop covers the range between
    // them. Odd methods are stereo, which puts both layouts through the damage.
    for (int method = 0; method <= 5; method++) {
        kq_tsound *s = makesound("t", 11025, method & 1, v);
        kq_sound_crunch(s, method);
        kq_sound_save(s, "t.snd");
        kq_sound_free(s);
        const bytes good = readall(dir / "t.snd");
        std::vector<bytes> damaged;
        for (size_t n = 0; n < good.size(); n += 3)
            damaged.push_back(good.substr(0, n));
        // 5 shares no factor with 8, so the flips move through the bit positions: bits 0 and 5 of
        // byte 0, 2 and 7 of byte 1, then 4 of byte 2.
        for (size_t bit = 0; bit < good.size() * 8; bit += 5) {
            bytes b = good;
            b[bit / 8] = static_cast<char>(b[bit / 8] ^ (1 << (bit % 8)));
            damaged.push_back(b);
        }
        for (const bytes &b : damaged) {
            writeall(dir / "d.snd", b);
            kq_tsound *t = kq_sound_load("d.snd");
            int l = 0, r = 0;
            // A damaged file may load or be refused, so t can be null and no result is compared.
            // Reading goes two frames past the end to reach the range check of kq_sound_getsample
            // as well.
            for (int i = 0; i < kq_sound_getnbsample(t) + 2; i++)
                kq_sound_getsample(t, i, &l, &r);
            kq_sound_free(t);
        }
    }
    capture.console.clear();
}

// The WAVE reader and the description the music and soundtracks read: what
// they announce never passes the file.
TEST_F(SoundfileTest, TruncatedAndFlippedWavesReadSafely)
{
    std::vector<int> v;
    for (int i = 0; i < 60; i++)
        v.push_back((i * 2711) % 30000 - 15000);
    kq_tsound *s = makesound("t", 11025, 1, v);
    kq_sound_savewav(s, "t.wav");
    kq_sound_free(s);
    const bytes good = readall(dir / "t.wav");
    std::vector<bytes> damaged;
    // The piped files are damaged too, so flipped bits also meet lengths that already exceed the
    // file.
    for (const bytes &base : {good, piped(16, 0xffffffffu, 0x80000000u), piped(8, 0x80000000u, 0xffffffffu)}) {
        for (size_t n = 0; n < base.size(); n += 5)
            damaged.push_back(base.substr(0, n));
        for (size_t bit = 0; bit < base.size() * 8; bit += 7) {
            bytes b = base;
            b[bit / 8] = static_cast<char>(b[bit / 8] ^ (1 << (bit % 8)));
            damaged.push_back(b);
        }
    }
    for (const bytes &b : damaged) {
        writeall(dir / "d.wav", b);
        kq_tsound *t = kq_sound_loadwav("d.wav");
        if (t != nullptr) {
            // 8-bit samples double when loaded and 16-bit ones keep their size, so a sound above
            // twice the file size would mean that an announced length was taken unchecked.
            EXPECT_LE(kq_sound_getsize(t), 2 * static_cast<int>(b.size()));
            int l = 0, r = 0;
            for (int i = 0; i < kq_sound_getnbsample(t) + 2; i++)
                kq_sound_getsample(t, i, &l, &r);
        }
        kq_sound_free(t);
        kq_tsoundwavinfo *info = kq_sound_loadwavinfo("d.wav");
        if (info != nullptr) {
            EXPECT_GE(info->datasize, 0);
            // The sum is taken in 64 bits because two large int values could overflow and slip
            // under the limit.
            EXPECT_LE(int64_t{info->datastart} + info->datasize, static_cast<int64_t>(b.size()));
        }
        kq_mem_deallocdebug(info, __FILE__, __LINE__);
    }
    // Unlike the SOUN test above, which drops its console lines, this one expects none for any
    // damaged WAVE.
    EXPECT_TRUE(capture.console.empty());
}

} // namespace
