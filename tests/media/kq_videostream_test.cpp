/*
 * Tests the video stream record and the containers it opens: KQVD files, AVI, WAVE sound, numbered
 * picture sequences, plug-in formats and animated sprites. Some tests write a stream and read it
 * back, while others assemble a file byte by byte from chunks, so that the reader is also checked
 * against input the writer does not produce. Streams follow one order: new, set the fields, open
 * with mode 0 to write or 1 to read, write or read frames, close, free. Expected pictures and
 * samples come from small generators that depend on the frame number, so a skipped, repeated or
 * misplaced frame shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kq_animatedsprite.h"
#include "kq_bitmap.h"
#include "kq_crunch.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_plugin.h"
#include "kq_sound.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_videostream.h"

namespace {

using bytes = std::string;
using kq_chunkbytes::chunk;
using kq_chunkbytes::le16;
using kq_chunkbytes::le32;
using kq_chunkbytes::packed;

// Adds the bitmap and plug-in set-up to the base fixture, whose dir and capture.console the tests
// use for files and printed lines.
class VideoStream : public kq_chunkfilecapturetest {
protected:
    void SetUp() override
    {
        // The base set-up runs first and its teardown last, so the plug-in table is put up and
        // taken down while the base fixture's environment is still in place.
        kq_chunkfilecapturetest::SetUp();
        kq_bitmap_install();
        kq_plugin_install();
    }
    void TearDown() override
    {
        kq_plugin_uninstall();
        kq_chunkfilecapturetest::TearDown();
    }
};

// Reads four bytes as a little-endian signed number. Each byte goes through uint8_t first, because
// a negative char would otherwise sign-extend and set all the higher bits of v.
int get32(const bytes &b, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + static_cast<size_t>(i)])) << (8 * i);
    return static_cast<int>(v);
}

// Copies the pixel memory, so the result stays valid after the stream overwrites or frees its
// bitmap.
bytes pixels(kq_tbitmap *b)
{
    return bytes(reinterpret_cast<const char *>(b->picture), static_cast<size_t>(b->size));
}

bytes samples(kq_tsound *s) { return bytes(static_cast<const char *>(s->buffer), static_cast<size_t>(s->size)); }

// A picture that changes from frame to frame.
kq_tbitmap *picture(int frame, int sizex, int sizey, int bits = 24)
{
    kq_tbitmap *b = kq_bitmap_create("pic", sizex, sizey, bits);
    for (int y = 0; y < sizey; y++)
        for (int x = 0; x < sizex; x++)
            kq_bitmap_setpixel(b, x, y, 255, (x * 4 + frame * 9) & 255, (y * 5 + frame * 3) & 255,
                               ((x ^ y) * 7 + frame * 20) & 255);
    // The caller owns the bitmap. The frame number shifts each channel by a different step: pixel
    // (1, 0) of frame 2 has red 4 + 18 = 22, green 0 + 6 = 6 and blue 7 + 40 = 47.
    return b;
}

// Fills every sample with a sawtooth that starts elsewhere for each frame. Values run from -16000
// to 3999 * 8 - 16000 = 15992, so both v and -v fit 16 bits. Sample 0 of frame 1 is 1000 * 8 -
// 16000 = -8000.
void fillsound(kq_tsound *s, int frame)
{
    int n = kq_sound_getnbsample(s);
    for (int i = 0; i < n; i++) {
        int v = ((i * 37 + frame * 1000) % 4000) * 8 - 16000;
        kq_sound_setsample(s, i, v, -v);
    }
}

// Returns the sound as it looks after being coded and decoded with method 4, which is what a
// reader should deliver. The sound itself is only read here, so it can still be written
// afterwards.
bytes method4(kq_tsound *s)
{
    std::vector<uint8_t> codes(static_cast<size_t>(kq_crunch_getsize(s->size)));
    int n = s->size;
    kq_sound_crunch4(static_cast<uint8_t *>(s->buffer), codes.data(), s->stereo, &n);
    bytes out(static_cast<size_t>(s->size), 0);
    // The decoder takes pointers to its two cursors, so copies are passed and the vectors' own
    // storage addresses stay untouched.
    uint8_t *c = codes.data();
    auto *o = reinterpret_cast<uint8_t *>(out.data());
    kq_sound_decrunch4(&c, &o, s->stereo, s->size);
    return out;
}

// Tells whether a record is in its freshly made state: all bytes zero apart from filemode and
// currentframe, which are -1. Comparing whole records also covers fields added later, but padding
// counts too, hence the memset of the expected record instead of an initializer.
bool zeroed(const kq_tvideostream *s)
{
    kq_tvideostream want;
    std::memset(&want, 0, sizeof want);
    want.filemode = -1;
    want.currentframe = -1;
    return std::memcmp(&want, s, sizeof want) == 0;
}

// ---- KQVD fixtures built by hand ----

struct vidheader {
    // The defaults describe the smallest useful file: one unpacked 16 x 16 frame without sound.
    // Tests change just the fields they are about.
    int version = 12548;
    int sizex = 16, sizey = 16, pack = 0, nbframe = 1, fps = 25, freq = 0, samp = 0, ster = 0, scru = 0;
};

// Builds the NAME payload of current files: a 16-bit unpacked length that includes the closing
// nul, a 32-bit packed length, then the packed text.
bytes currentname(const bytes &name)
{
    bytes withnul = name + bytes(1, 0);
    bytes stream = packed(withnul, 6);
    return le16(static_cast<int>(withnul.size())) + le32(static_cast<int>(stream.size())) + stream;
}

// The older NAME layout differs in two ways: the packed length has only 16 bits and the text is
// packed with type 3 instead of 6.
bytes v21name(const bytes &name)
{
    bytes withnul = name + bytes(1, 0);
    bytes stream = packed(withnul, 3);
    return le16(static_cast<int>(withnul.size())) + le16(static_cast<int>(stream.size())) + stream;
}

// Joins the header chunks in the fixed order of the format. SCRU comes last and takes 12 bytes
// (tag, length, value), which the cut-header test relies on.
bytes header(const vidheader &h, const bytes &name)
{
    return chunk("VERS", le32(h.version)) + chunk("NAME", name) + chunk("SIZX", le32(h.sizex)) +
           chunk("SIZY", le32(h.sizey)) + chunk("PACK", le32(h.pack)) + chunk("NBFR", le32(h.nbframe)) +
           chunk("FSEC", le32(h.fps)) + chunk("SFRE", le32(h.freq)) + chunk("SAMP", le32(h.samp)) +
           chunk("STER", le32(h.ster)) + chunk("SCRU", le32(h.scru));
}

// A stored 16 x 16 frame of one RGB565 value.
bytes flatframe(int value)
{
    bytes raw;
    for (int i = 0; i < 256; i++)
        raw += le16(value);
    // 256 pixels of two bytes give a 512-byte payload, the exact size of an unpacked 16 x 16
    // frame.
    return chunk("VIDE", raw);
}

// Codes mono samples for a SOUN chunk. The buffer is sized for the worst case; n goes in as the
// raw byte count and comes back as the coded length, to which the result is trimmed.
bytes soundcodes(const std::vector<int> &v)
{
    bytes raw;
    for (int s : v)
        raw += le16(s);
    bytes codes(static_cast<size_t>(kq_crunch_getsize(static_cast<int>(raw.size()))), 0);
    int n = static_cast<int>(raw.size());
    kq_sound_crunch4(reinterpret_cast<const uint8_t *>(raw.data()), reinterpret_cast<uint8_t *>(codes.data()), 0,
                     &n);
    return codes.substr(0, static_cast<size_t>(n));
}

// Gives the samples a reader should produce for soundcodes(v). They are compared in this form,
// since the coder need not return the input values exactly.
bytes rawafter4(const std::vector<int> &v)
{
    bytes codes = soundcodes(v);
    // The decoder is told the output size but not the input length, so zero bytes follow the codes
    // in case it reads beyond the last one.
    codes += bytes(64, 0);
    bytes out(v.size() * 2, 0);
    auto *c = reinterpret_cast<uint8_t *>(codes.data());
    auto *o = reinterpret_cast<uint8_t *>(out.data());
    kq_sound_decrunch4(&c, &o, 0, static_cast<int>(out.size()));
    return out;
}

// Returns the raw value in the bitmap's own pixel format, so it can be compared directly with the
// number given to flatframe.
int firstpixel(kq_tvideostream *s) { return kq_bitmap_getrawpixel(kq_videostream_getbitmap(s), 0, 0); }

// ---- record ----

TEST_F(VideoStream, NewRecordAndAccessors)
{
    kq_tvideostream *s = kq_videostream_new();
    EXPECT_EQ(kq_videostream_getfilemode(s), -1);
    EXPECT_EQ(kq_videostream_getcurrentframe(s), -1);
    EXPECT_TRUE(zeroed(s));
    kq_videostream_setsoundfrequency(s, 22050);
    // Setting 0 must leave the earlier 22050 in place.
    kq_videostream_setsoundfrequency(s, 0);
    EXPECT_EQ(kq_videostream_getsoundfrequency(s), 22050);
    // Any non-zero value is stored as 1; 3 is used to tell that apart from plain copying.
    kq_videostream_setsoundstereo(s, 3);
    EXPECT_EQ(kq_videostream_getsoundstereo(s), 1);
    kq_videostream_setsizex(s, 40);
    EXPECT_EQ(kq_videostream_getsizex(s), 40);
    // Once a bitmap is attached its size wins over the stored fields, so the getter changes from
    // 40 to 7.
    s->bitmap = kq_bitmap_create("b", 7, 9, 16);
    EXPECT_EQ(kq_videostream_getsizex(s), 7);
    EXPECT_EQ(kq_videostream_getsizey(s), 9);
    kq_videostream_close(s);
    EXPECT_EQ(kq_videostream_getbitmap(s), nullptr);
    EXPECT_EQ(kq_videostream_getsizex(nullptr), 0);
    EXPECT_EQ(kq_videostream_getname(nullptr), nullptr);
    static int parentfreed = 0;
    // The callback stands for an owner's destructor. With one extra reference, the first free only
    // drops the count and the second one releases the record and calls back.
    kq_videostream_setparentclass(s, &parentfreed, [](void *v) { ++*static_cast<int *>(v); });
    kq_videostream_addref(s);
    kq_videostream_free(s);
    EXPECT_EQ(parentfreed, 0);
    kq_videostream_free(s);
    EXPECT_EQ(parentfreed, 1);
}

// Covers refusals by missing file, unusable contents, unknown extension and, for a.wav, a mode
// that the container does not support.
TEST_F(VideoStream, FailedOpensZeroTheRecord)
{
    writeall(dir / "a.snd", "some bytes");
    writeall(dir / "a.avi", "some bytes");
    writeall(dir / "a.spr", "some bytes");
    writeall(dir / "a.xyz", "some bytes");
    const struct {
        const char *name;
        int mode;
    } cases[] = {{"a.snd", 1}, {"a.avi", 1}, {"a.wav", 0}, {"missing.vid", 1}, {"a.spr", 1}, {"missing.spr", 1},
                 {"a.xyz", 1}, {"missing.bvf", 1}};
    for (const auto &c : cases) {
        kq_tvideostream *s = kq_videostream_new();
        // Gives the record a name, a reference count and a rate beforehand, so that zeroed()
        // proves the failed open cleared them and did not merely leave an untouched record.
        kq_videostream_setname(s, "kept");
        s->ref = 3;
        s->framepersecond = 25;
        EXPECT_EQ(kq_videostream_open(s, c.name, c.mode), 0) << c.name;
        EXPECT_TRUE(zeroed(s)) << c.name;
        // A record left by a failed open must still accept read and write, both answering 0, and
        // needs only free, without close.
        EXPECT_EQ(kq_videostream_read(s), 0);
        EXPECT_EQ(kq_videostream_write(s), 0);
        kq_videostream_free(s);
    }
}

// ---- KQVD ----

// Ten frames of 64 x 48 at 25 fps with 22050 Hz mono sound, written and read back.
void roundtrip(int level)
{
    // The ASSERT macros return from the function they stand in, so this helper has to be void, and
    // a fatal failure ends only the current level.
    kq_tvideostream *w = kq_videostream_new();
    w->sizex = 64;
    w->sizey = 48;
    w->framepersecond = 25;
    w->soundfrequency = 22050;
    w->videocrunch = level;
    ASSERT_EQ(kq_videostream_open(w, "clip.vid", 0), 1);
    ASSERT_NE(w->bitmap, nullptr);
    ASSERT_NE(w->sound, nullptr);
    // 22050 samples per second over 25 frames gives 882 samples per frame.
    EXPECT_EQ(w->sampleperframe, 882);
    std::vector<bytes> frames, sounds;
    for (int f = 0; f < 10; f++) {
        // The picture is larger than the 64 x 48 stream, so setbitmap has to fit it in. It is
        // freed right after, which means the stream must not keep the pointer.
        kq_tbitmap *p = picture(f, 80, 60);
        kq_videostream_setbitmap(w, p);
        kq_bitmap_free(p);
        fillsound(w->sound, f);
        // The expected sound is computed before the write, while w->sound still holds the plain
        // samples of this frame.
        sounds.push_back(method4(w->sound));
        EXPECT_EQ(kq_videostream_write(w), f);
        // The expected pixels are taken after the write, from the bitmap as the writer leaves it.
        // The reader must match that state and not the source picture, which matters at levels
        // that do not keep pixels exactly.
        frames.push_back(pixels(w->bitmap));
        EXPECT_NE(frames.back(), bytes(frames.back().size(), 0)) << "level " << level << " frame " << f;
    }
    kq_videostream_close(w);
    kq_videostream_free(w);

    kq_tvideostream *r = kq_videostream_new();
    ASSERT_EQ(kq_videostream_open(r, "clip.vid", 1), 1);
    // Voice -1 makes the reads decode sound into r->sound; with a playing voice they would skip
    // it, as KqvdSoundSkippedWhileAVoicePlays shows.
    kq_videostream_setsoundvoice(r, -1);
    EXPECT_EQ(kq_videostream_getnbframe(r), 10);
    EXPECT_EQ(kq_videostream_getsizex(r), 64);
    EXPECT_EQ(kq_videostream_getsizey(r), 48);
    EXPECT_EQ(kq_videostream_getframepersecond(r), 25);
    EXPECT_EQ(kq_videostream_getsoundfrequency(r), 22050);
    EXPECT_EQ(kq_videostream_getsoundstereo(r), 0);
    EXPECT_EQ(kq_videostream_getsampleperframe(r), 882);
    EXPECT_EQ(kq_videostream_getvideocrunch(r), level);
    EXPECT_STREQ(kq_videostream_getname(r), "clip");
    for (int f = 0; f < 10; f++) {
        EXPECT_EQ(kq_videostream_read(r), f);
        EXPECT_EQ(pixels(r->bitmap), frames[static_cast<size_t>(f)]) << "level " << level << " frame " << f;
        EXPECT_EQ(samples(r->sound), sounds[static_cast<size_t>(f)]) << "level " << level << " frame " << f;
    }
    // The eleventh read wraps to frame 0. Frames can be coded as changes to the one before, so the
    // previous bitmap must be black again (64 * 48 * 2 zero bytes); leftovers of frame 9 would
    // spoil the second pass.
    EXPECT_EQ(kq_videostream_read(r), 0);
    EXPECT_EQ(pixels(r->bitmap), frames[0]);
    auto *st = static_cast<kq_tvideostreamvid *>(r->videopointer);
    EXPECT_EQ(pixels(st->previous), bytes(static_cast<size_t>(64 * 48 * 2), 0));
    kq_videostream_close(r);
    kq_videostream_free(r);
}

TEST_F(VideoStream, KqvdRoundTripsAtThePackingLevels)
{
    kq_sys_setdebugmode(0); // level 0: the frame coders print no counts
    for (int level : {0, 6, 7, 8, 9, 11, 13}) {
        SCOPED_TRACE(level);
        roundtrip(level);
        // Ten frames with one video and one sound line each make 20; the reader must add none. The
        // list is cleared afterwards because the count is checked afresh for each level.
        EXPECT_EQ(capture.console.size(), 20u);
        EXPECT_EQ(capture.console[0].rfind("Video frame 0: ", 0), 0u);
        EXPECT_EQ(capture.console[1].rfind("Sound frame 0:", 0), 0u);
        capture.console.clear();
    }
}

TEST_F(VideoStream, KqvdHeaderLayout)
{
    kq_tvideostream *w = kq_videostream_new();
    w->framepersecond = 10;
    w->soundcrunch = 3;
    std::filesystem::create_directory(dir / "sub");
    ASSERT_EQ(kq_videostream_open(w, "sub/h.vid", 0), 1);
    EXPECT_EQ(kq_videostream_write(w), 0);
    EXPECT_EQ(kq_videostream_write(w), 1);
    kq_videostream_close(w);
    kq_videostream_free(w);
    // The writer was given no size, so the default 16 x 16 of vidheader is expected. The frame
    // count must be 2, the number of writes made after the file was opened.
    vidheader h;
    h.nbframe = 2;
    h.fps = 10;
    h.scru = 3;
    bytes file = readall(dir / "sub" / "h.vid");
    bytes body = header(h, currentname("h"));
    // The length after KQVD is that of the whole file, its own eight bytes included. The stored
    // name is "h", without directory or extension.
    EXPECT_EQ(file.substr(0, 8 + body.size()), bytes("KQVD", 4) + le32(static_cast<int>(file.size())) + body);
}

// The arguments are the current quantization, the size of the last frame, the size aimed at and a
// floor. With 8000 as the aim, 7000 (7/8) or less lowers the value by one, sizes up to 9000 (9/8)
// keep it, and larger ones raise it by one to three.
TEST_F(VideoStream, RateControlSteps)
{
    const struct {
        int size, want;
    } cases[] = {{7000, 9}, {7001, 10}, {9000, 10}, {9001, 11}, {12000, 11}, {16000, 12}, {17000, 13}};
    for (const auto &c : cases)
        EXPECT_EQ(kq_videostream_ratecontrol(10, c.size, 8000, 0), c.want) << c.size;
    // The value stops at 256, so 255 gains only one although 17000 asks for three. A floor above
    // that still wins, as 400 does here.
    EXPECT_EQ(kq_videostream_ratecontrol(255, 17000, 8000, 0), 256);
    EXPECT_EQ(kq_videostream_ratecontrol(256, 17000, 8000, 0), 256);
    EXPECT_EQ(kq_videostream_ratecontrol(300, 17000, 8000, 400), 400);
    EXPECT_EQ(kq_videostream_ratecontrol(0, 10, 8000, 0), 0);
    // An aim of 0 switches the control off: 4 stays 4 unless the floor is higher.
    EXPECT_EQ(kq_videostream_ratecontrol(4, 10, 0, 0), 4);
    EXPECT_EQ(kq_videostream_ratecontrol(4, 10, 0, 6), 6);
}

TEST_F(VideoStream, KqvdWriterLinesAndQuantizationFloor)
{
    kq_tvideostream *w = kq_videostream_new();
    w->sizex = 16;
    w->sizey = 16;
    w->framepersecond = 25;
    w->quantization = 5;
    // Each stored frame takes 16 * 16 * 2 = 512 bytes, far below 8000, so rate control alone would
    // push quantization down. The floor of 5 holds it from the second frame on.
    w->maxsizeperframe = 8000;
    ASSERT_EQ(kq_videostream_open(w, "q.vid", 0), 1);
    for (int f = 0; f < 3; f++)
        kq_videostream_write(w);
    kq_videostream_close(w);
    kq_videostream_free(w);
    const std::vector<std::string> want = {"Video frame 0: 512, quantization: 0",
                                           "Video frame 1: 512, quantization: 5",
                                           "Video frame 2: 512, quantization: 5"};
    EXPECT_EQ(capture.console, want);
}

TEST_F(VideoStream, KqvdWriterRefusesLevelsOutsideTheRange)
{
    // These are the nearest values on either side of the accepted range 0 to 13. The refusal must
    // also leave no data behind under the file name.
    for (int level : {-1, 14}) {
        kq_tvideostream *w = kq_videostream_new();
        w->framepersecond = 25;
        w->videocrunch = level;
        EXPECT_EQ(kq_videostream_open(w, "bad.vid", 0), 0);
        EXPECT_TRUE(zeroed(w));
        kq_videostream_free(w);
    }
    EXPECT_EQ(kq_file_getsize("bad.vid"), 0);
}

TEST_F(VideoStream, KqvdWriterKeepsTheOldFileUntilClose)
{
    writeall(dir / "keep.vid", "old");
    kq_tvideostream *w = kq_videostream_new();
    w->framepersecond = 25;
    ASSERT_EQ(kq_videostream_open(w, "keep.vid", 0), 1);
    kq_videostream_write(w);
    // During writing the old contents must still be readable under the final name; the new file
    // takes their place only at close.
    EXPECT_EQ(readall(dir / "keep.vid"), "old");
    kq_videostream_close(w);
    kq_videostream_free(w);
    EXPECT_EQ(readall(dir / "keep.vid").substr(0, 4), "KQVD");
}

// Wraps the payload in a KQVD chunk, stores it and opens it by its bare file name. Returns nullptr
// if the open is refused, with the record already freed; otherwise the caller must close and free
// the stream.
kq_tvideostream *openfixture(const std::filesystem::path &p, const bytes &payload)
{
    writeall(p, chunk("KQVD", payload));
    kq_tvideostream *s = kq_videostream_new();
    if (kq_videostream_open(s, p.filename().c_str(), 1) == 0) {
        kq_videostream_free(s);
        return nullptr;
    }
    return s;
}

TEST_F(VideoStream, KqvdVersionsAndNames)
{
    vidheader h;
    h.version = 8291;
    // 8291 is the last version refused and 8292 the first accepted, so the pair pins the limit.
    // Both use the older name layout.
    EXPECT_EQ(openfixture(dir / "old.vid", header(h, v21name("x")) + flatframe(1)), nullptr);
    ASSERT_EQ(capture.console.size(), 1u);
    EXPECT_EQ(capture.console[0], "kq_videostream_openvid() error: obsolete file found!");
    h.version = 8292;
    kq_tvideostream *s = openfixture(dir / "v21.vid", header(h, v21name("stored name")) + flatframe(0x1234));
    ASSERT_NE(s, nullptr);
    // The name comes from the NAME chunk, not from the file name "v21".
    EXPECT_STREQ(kq_videostream_getname(s), "stored name");
    EXPECT_EQ(kq_videostream_read(s), 0);
    EXPECT_EQ(firstpixel(s), 0x1234);
    kq_videostream_close(s);
    kq_videostream_free(s);
}

TEST_F(VideoStream, KqvdHeaderValuesNoWriterStores)
{
    const struct {
        // A pointer to member lets each row name the one header field it spoils; h.*c.field below
        // writes through it.
        int vidheader::*field;
        int value;
    } cases[] = {{&vidheader::sizex, 0},   {&vidheader::sizey, -3}, {&vidheader::pack, 14},
                 {&vidheader::pack, -1},   {&vidheader::samp, -1},  {&vidheader::ster, 2},
                 {&vidheader::sizex, 40000}};
    for (const auto &c : cases) {
        vidheader h;
        // Sound is switched on so that the bad sample count and stereo values belong to a stream
        // that really has sound.
        h.freq = 8000;
        h.samp = 4;
        // Both sides must be large here: 40000 * 40000 * 2 is 3.2 billion bytes, beyond the
        // 2147483647 a signed 32-bit size can hold.
        if (c.field == &vidheader::sizex && c.value == 40000)
            h.sizey = 40000;
        h.*c.field = c.value;
        kq_tvideostream *s = openfixture(dir / "bad.vid", header(h, currentname("n")) + flatframe(1));
        EXPECT_EQ(s, nullptr) << c.value;
        if (s != nullptr) {
            kq_videostream_close(s);
            kq_videostream_free(s);
        }
    }
    vidheader h;
    bytes body = header(h, currentname("n"));
    // Dropping the last 12 bytes removes the whole SCRU chunk, so the reader meets VIDE where a
    // header value should be.
    EXPECT_EQ(openfixture(dir / "cut.vid", body.substr(0, body.size() - 12) + flatframe(1)), nullptr);
}

// A header of a few bytes whose frame or sound frame the rest of the file
// cannot hold: refused before the frame bitmaps and packed buffers of that
// size are made.
TEST_F(VideoStream, KqvdFramesTheFileCannotHoldAreRefused)
{
    // A raw 2048 x 2048 frame needs 8388608 bytes, while the file carries one of 512. The sound
    // rows use fps 0 for a stream without pictures; 2000000 mono or 1000000 stereo samples both
    // come to 4000000 bytes.
    auto big = [](int pack, int fps, int freq, int samp) {
        vidheader h;
        h.sizex = h.sizey = 2048;
        h.pack = pack;
        h.fps = fps;
        h.freq = freq;
        h.samp = samp;
        return h;
    };
    const struct {
        const char *what;
        vidheader h;
    } cases[] = {
        {"raw frames", big(0, 25, 0, 0)},
        {"level 6 frames", big(6, 25, 0, 0)},
        {"sound frames", big(0, 0, 8000, 2000000)},
        {"stereo sound frames", big(0, 0, 8000, 1000000)},
    };
    for (const auto &c : cases) {
        vidheader h = c.h;
        // Only the "stereo" row starts with "st"; "sound frames" has an "o" in second place.
        if (c.what[0] == 's' && c.what[1] == 't')
            h.ster = 1;
        const unsigned before = kq_lowmem_getmaxused();
        kq_tvideostream *s = openfixture(dir / "big.vid", header(h, currentname("n")) + flatframe(7));
        EXPECT_EQ(s, nullptr) << c.what;
        // The limit of 1 MiB lies below the size of one raw picture or sound frame, so making even
        // one such buffer before the refusal fails the test.
        EXPECT_LT(kq_lowmem_getmaxused() - before, 1u << 20) << c.what;
        if (s != nullptr) {
            kq_videostream_close(s);
            kq_videostream_free(s);
        }
    }
    // A frame that fits reads as before, its buffer no longer than the file.
    vidheader h;
    kq_tvideostream *s = openfixture(dir / "fits.vid", header(h, currentname("n")) + flatframe(7));
    ASSERT_NE(s, nullptr);
    auto *st = static_cast<kq_tvideostreamvid *>(s->videopointer);
    // The packed buffer is bounded by the file length plus the fixed slack that the packer asks
    // for even for zero bytes.
    EXPECT_LE(st->videobuffersize, static_cast<int>(readall(dir / "fits.vid").size()) + kq_crunch_getsize(0));
    EXPECT_EQ(kq_videostream_read(s), 0);
    EXPECT_EQ(firstpixel(s), 7);
    kq_videostream_close(s);
    kq_videostream_free(s);
}

TEST_F(VideoStream, KqvdSoundOnlyFile)
{
    vidheader h;
    // A frame rate of 0 marks a file without pictures: no bitmap is made, and reads step through
    // the SOUN chunks and wrap like video frames.
    h.fps = 0;
    h.freq = 8000;
    h.samp = 4;
    h.nbframe = 2;
    std::vector<int> a = {100, -200, 3000, -4000}, b = {7, 8000, -9000, 5};
    kq_tvideostream *s =
        openfixture(dir / "snd.vid", header(h, currentname("n")) + chunk("SOUN", soundcodes(a)) +
                                         chunk("SOUN", soundcodes(b)));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(kq_videostream_getbitmap(s), nullptr);
    ASSERT_NE(kq_videostream_getsound(s), nullptr);
    kq_videostream_setsoundvoice(s, -1);
    EXPECT_EQ(kq_videostream_read(s), 0);
    EXPECT_EQ(samples(s->sound), rawafter4(a));
    EXPECT_EQ(kq_videostream_read(s), 1);
    EXPECT_EQ(samples(s->sound), rawafter4(b));
    EXPECT_EQ(kq_videostream_read(s), 0);
    EXPECT_EQ(samples(s->sound), rawafter4(a));
    kq_videostream_close(s);
    kq_videostream_free(s);
}

TEST_F(VideoStream, KqvdSoundSkippedWhileAVoicePlays)
{
    vidheader h;
    h.freq = 8000;
    h.samp = 4;
    h.nbframe = 3;
    std::vector<int> a = {100, -200, 3000, -4000};
    bytes frames;
    for (int v : {0x1111, 0x2222, 0x3333})
        frames += flatframe(v) + chunk("SOUN", soundcodes(a));
    kq_tvideostream *s = openfixture(dir / "voice.vid", header(h, currentname("n")) + frames);
    ASSERT_NE(s, nullptr);
    kq_videostream_setsoundvoice(s, 3);
    for (int v : {0x1111, 0x2222, 0x3333}) {
        kq_videostream_read(s);
        EXPECT_EQ(firstpixel(s), v);
        // The sound buffer stays silent (4 samples of 2 bytes), yet the SOUN chunk must still be
        // stepped over, or the next read would not find its VIDE chunk.
        EXPECT_EQ(samples(s->sound), bytes(8, 0));
    }
    kq_videostream_close(s);
    kq_videostream_free(s);
}

TEST_F(VideoStream, KqvdDamagedFrames)
{
    vidheader h;
    h.nbframe = 4; // one more than stored
    // One byte more than the largest packed form of a 512-byte frame. The chunk length is still
    // right, so the reader can step over it and go on with frame 2.
    bytes big = chunk("VIDE", bytes(static_cast<size_t>(kq_crunch_getsize(512) + 1), 'x'));
    kq_tvideostream *s =
        openfixture(dir / "dmg.vid", header(h, currentname("n")) + flatframe(0x0101) + big + flatframe(0x0303));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(kq_videostream_read(s), 0);
    EXPECT_EQ(firstpixel(s), 0x0101);
    EXPECT_EQ(kq_videostream_read(s), 1);
    EXPECT_EQ(pixels(s->bitmap), bytes(512, 0)); // too large for its buffer: black
    EXPECT_EQ(kq_videostream_read(s), 2);
    EXPECT_EQ(firstpixel(s), 0x0303);
    EXPECT_EQ(kq_videostream_read(s), 0); // no fourth frame: back to the first
    EXPECT_EQ(firstpixel(s), 0x0101);
    kq_videostream_close(s);
    kq_videostream_free(s);
}

// Damaged copies of a written file at every level the reader knows: cut
// short anywhere, and with bytes changed; ASan and the fixture's heap
// check see what a reader gets wrong.
TEST_F(VideoStream, KqvdDamagedFilesReadSafely)
{
    kq_tvideostream *w = kq_videostream_new();
    w->sizex = 16;
    w->sizey = 16;
    w->framepersecond = 10;
    w->soundfrequency = 800;
    ASSERT_EQ(kq_videostream_open(w, "good.vid", 0), 1);
    for (int f = 0; f < 3; f++) {
        kq_tbitmap *p = picture(f, 16, 16);
        kq_videostream_setbitmap(w, p);
        kq_bitmap_free(p);
        fillsound(w->sound, f);
        kq_videostream_write(w);
    }
    kq_videostream_close(w);
    kq_videostream_free(w);
    const bytes good = readall(dir / "good.vid");
    // Skips the tag and the length to reach the level value. The file is written at level 0 and
    // this number is then patched, so the other decoders get data that was never packed for them.
    const size_t pack = good.find("PACK") + 8;
    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    uint32_t rng = 12345;
    auto next = [&rng] { return rng = rng * 1103515245u + 12345u; };
    auto attempt = [&](const bytes &file) {
        writeall(dir / "bad.vid", file);
        kq_tvideostream *s = kq_videostream_new();
        if (kq_videostream_open(s, "bad.vid", 1) != 0) {
            kq_videostream_setsoundvoice(s, -1);
            // Six reads on a file of three frames also take the reader through the wrap to the
            // start. Nothing is expected of the results; the attempt only has to finish without a
            // memory error.
            for (int i = 0; i < 6; i++)
                kq_videostream_read(s);
            kq_videostream_close(s);
        }
        kq_videostream_free(s);
    };
    for (int level = 0; level < kq_crunch_nbtype; level++) {
        bytes file = good;
        file.replace(pack, 4, le32(level));
        // The step grows with the position: every length up to 16 is tried, but around 1600 only
        // about one in 101. Cuts are thus dense in the header and sparse in the frame data.
        for (size_t n = 0; n < file.size(); n += 1 + n / 16)
            attempt(file.substr(0, n));
        for (int k = 0; k < 40; k++) {
            bytes damaged = file;
            // Changes up to four bytes, as positions may coincide. The new value is taken from the
            // higher bits, since the low bits of this kind of generator repeat after a short
            // cycle.
            for (int j = 0; j < 4; j++)
                damaged[next() % damaged.size()] = static_cast<char>(next() >> 8);
            attempt(damaged);
        }
    }
    capture.console.clear();
}

// ---- AVI ----

TEST_F(VideoStream, AviGoldenLayout)
{
    kq_tvideostream *w = kq_videostream_new();
    w->sizex = 16;
    w->sizey = 16;
    w->framepersecond = 25;
    ASSERT_EQ(kq_videostream_open(w, "g.avi", 0), 1);
    kq_tbitmap *p = picture(0, 16, 16);
    kq_videostream_setbitmap(w, p);
    kq_bitmap_free(p);
    EXPECT_EQ(kq_videostream_write(w), 0);
    EXPECT_EQ(kq_videostream_write(w), 1);
    // The copy has to be made before close, which frees the stream's bitmap. It is brought to 24
    // bits to compare channel by channel with the file.
    kq_tbitmap *frame = kq_bitmap_copy(w->bitmap);
    kq_bitmap_convert(frame, 24);
    kq_videostream_close(w);
    kq_videostream_free(w);
    bytes f = readall(dir / "g.avi");
    // 224 bytes come before the first frame chunk, then two frames of 8 + 768 and an index of 8 +
    // 2 * 16, together 1816. The RIFF length at offset 4 leaves out the first eight bytes, hence
    // 1808.
    ASSERT_EQ(f.size(), 1816u);
    EXPECT_EQ(f.substr(0, 4), "RIFF");
    const struct {
        size_t at;
        int value;
    } words[] = {{4, 1808}, {32, 33333}, {36, 3728000}, {48, 2}, {56, 1}, {60, 768}, {64, 16}, {68, 16},
                 {128, 120}, {132, 2997}, {140, 2192}, {144, 768}, {176, 16}, {180, 16}, {192, 768}, {216, 1556},
                 {228, 768}, {1780, 32}, {1788, 16}, {1792, 4}, {1796, 768}, {1804, 16}, {1808, 780}, {1812, 768}};
    // Some values follow from others: the movi length at 216 is 4 + 2 * 776 = 1556, and index
    // offsets count from the "movi" tag, so the frames lie at 4 and 4 + 776 = 780.
    for (const auto &w2 : words)
        EXPECT_EQ(get32(f, w2.at), w2.value) << w2.at;
    EXPECT_EQ(f.substr(108, 8), "vidsDIB ");
    EXPECT_EQ(f.substr(220, 8), "movi00dc");
    EXPECT_EQ(f.substr(1000, 4), "00dc");
    EXPECT_EQ(f.substr(1776, 8), "idx1" + le32(32));
    EXPECT_EQ(f[186], 24);
    // Row 0 of the file is the bottom row, blue first.
    for (int y : {0, 5, 15})
        for (int x : {0, 3, 15}) {
            int a, r, g, b;
            kq_bitmap_getpixel(frame, x, 15 - y, &a, &r, &g, &b);
            // Pixel data starts at 232, and a row of 16 * 3 = 48 bytes is already a multiple of
            // four, so it needs no padding. For x = 3, y = 5 this is 232 + 240 + 9 = 481, compared
            // with bitmap pixel (3, 10).
            size_t at = 232 + static_cast<size_t>(y * 48 + x * 3);
            EXPECT_EQ(static_cast<uint8_t>(f[at]), b) << x << "," << y;
            EXPECT_EQ(static_cast<uint8_t>(f[at + 1]), g) << x << "," << y;
            EXPECT_EQ(static_cast<uint8_t>(f[at + 2]), r) << x << "," << y;
        }
    kq_bitmap_free(frame);
}

TEST_F(VideoStream, Avi16BitFrames)
{
    kq_tvideostream *w = kq_videostream_new();
    w->sizex = 16;
    w->sizey = 16;
    w->framepersecond = 0; // counts as 1 in the scale
    w->videocrunch = 3;
    ASSERT_EQ(kq_videostream_open(w, "h.avi", 0), 1);
    // Open turns the level 3 into 1, the setting under which frames are stored with 16 bits.
    EXPECT_EQ(w->videocrunch, 1);
    w->bitmap = kq_bitmap_create("f", 16, 16, 15);
    // Row 15 is the bottom row and so comes first in the file. Pixel 2 begins at byte 4 of the
    // data, low byte first: 0x00, then 0x7c.
    kq_bitmap_setrawpixel(w->bitmap, 2, 15, 0x7c00);
    kq_videostream_write(w);
    kq_videostream_close(w);
    kq_videostream_free(w);
    bytes f = readall(dir / "h.avi");
    // The sum is the part before the first chunk, the chunk header, 16 * 16 * 2 pixel bytes, the
    // index header and one 16-byte entry.
    EXPECT_EQ(f.size(), 224u + 8 + 512 + 8 + 16);
    EXPECT_EQ(get32(f, 128), 3000);
    EXPECT_EQ(f[186], 16);
    EXPECT_EQ(static_cast<uint8_t>(f[232 + 4]), 0x00);
    EXPECT_EQ(static_cast<uint8_t>(f[232 + 5]), 0x7c);
}

// ---- WAVE ----

bytes wave(int channels, int rate, const bytes &data)
{
    // 16-bit PCM: bytes per second and bytes per sample group both follow from the channel count.
    // The header has a fixed size, with the data length at offset 40 and the samples at 44.
    bytes fmt = le16(1) + le16(channels) + le32(rate) + le32(rate * 2 * channels) + le16(2 * channels) + le16(16);
    bytes body = bytes("WAVE") + bytes("fmt ") + le32(16) + fmt + bytes("data") +
                 le32(static_cast<int>(data.size())) + data;
    return bytes("RIFF") + le32(static_cast<int>(body.size())) + body;
}

bytes ramp(int n)
{
    bytes b;
    // i * 7 repeats in its low byte every 256 bytes; adding i / 256 shifts each block by one, so
    // data from a wrong block is noticed. Byte 0 is 0 while byte 256 is 1.
    for (int i = 0; i < n; i++)
        b += static_cast<char>(i * 7 + i / 256);
    return b;
}

TEST_F(VideoStream, WaveReadsWrapAround)
{
    bytes data = ramp(1000);
    writeall(dir / "w.wav", wave(1, 8000, data));
    kq_tvideostream *s = kq_videostream_new();
    // Must be set before open, which derives the frame size from it: 400 bytes are 200 mono 16-bit
    // samples.
    s->maxsizeperframe = 400;
    ASSERT_EQ(kq_videostream_open(s, "w.wav", 1), 1);
    EXPECT_EQ(s->container, 0);
    EXPECT_EQ(s->soundcontainer, 1);
    EXPECT_EQ(s->sampleperframe, 200);
    ASSERT_NE(s->sound, nullptr);
    EXPECT_EQ(kq_videostream_read(s), 0);
    EXPECT_EQ(samples(s->sound), data.substr(0, 400));
    kq_videostream_read(s);
    EXPECT_EQ(samples(s->sound), data.substr(400, 400));
    kq_videostream_read(s);
    // Only 200 bytes are left after two reads, so the third fills up from the start of the data,
    // and the fourth goes on at 200.
    EXPECT_EQ(samples(s->sound), data.substr(800, 200) + data.substr(0, 200));
    kq_videostream_read(s);
    EXPECT_EQ(samples(s->sound), data.substr(200, 400));
    kq_videostream_close(s);
    EXPECT_EQ(s->soundcontainer, 1);
    kq_videostream_free(s);
}

TEST_F(VideoStream, WaveShorterThanAFrameRepeats)
{
    bytes data = ramp(300);
    writeall(dir / "s.wav", wave(1, 8000, data));
    kq_tvideostream *s = kq_videostream_new();
    s->maxsizeperframe = 400;
    ASSERT_EQ(kq_videostream_open(s, "s.wav", 1), 1);
    kq_videostream_read(s);
    EXPECT_EQ(samples(s->sound), data + data.substr(0, 100));
    kq_videostream_read(s);
    // The first read used all 300 bytes plus 100 from the start, so this one begins at 100 and
    // wraps again after 200.
    EXPECT_EQ(samples(s->sound), data.substr(100) + data.substr(0, 200));
    kq_videostream_close(s);
    kq_videostream_free(s);

    // With no data at all, wrapping could never fill a frame, so the open itself must fail.
    writeall(dir / "e.wav", wave(2, 8000, ""));
    s = kq_videostream_new();
    s->maxsizeperframe = 400;
    EXPECT_EQ(kq_videostream_open(s, "e.wav", 1), 0);
    EXPECT_TRUE(zeroed(s));
    kq_videostream_free(s);
}

// A soundtrack written through a pipe: its lengths are cut to what the
// file holds, and the reads wrap there.
TEST_F(VideoStream, APipedWaveSoundtrackPlaysTheDataTheFileHolds)
{
    bytes data = ramp(600);
    bytes w = wave(1, 8000, data);
    // Offset 4 holds the RIFF length and offset 40 the data length. As signed numbers both are
    // negative, and neither may be taken as the real size of 600.
    w.replace(4, 4, le32(-1));
    w.replace(40, 4, le32(static_cast<int>(0x80000000u)));
    writeall(dir / "p.wav", w);
    kq_tvideostream *s = kq_videostream_new();
    s->maxsizeperframe = 400;
    ASSERT_EQ(kq_videostream_open(s, "p.wav", 1), 1);
    kq_videostream_read(s);
    EXPECT_EQ(samples(s->sound), data.substr(0, 400));
    kq_videostream_read(s);
    EXPECT_EQ(samples(s->sound), data.substr(400) + data.substr(0, 200));
    kq_videostream_close(s);
    kq_videostream_free(s);
}

// ---- image sequences ----

void savepicture(const char *name, int sizex, int sizey, int frame)
{
    kq_tbitmap *b = picture(frame, sizex, sizey);
    ASSERT_EQ(kq_bitmap_saveall(b, name), 0) << name;
    kq_bitmap_free(b);
}

TEST_F(VideoStream, SequenceCountsFromFrameZeroWithAnyPadding)
{
    // The names mix one, two and four digits, so each number must be tried with several paddings.
    // Frame 4 is missing, which ends the count at 4 and leaves walk5 out.
    savepicture("walk0.bvf", 20, 20, 0);
    savepicture("walk01.bvf", 20, 20, 1);
    savepicture("walk0002.bvf", 20, 20, 2);
    savepicture("walk0003.bvf", 24, 18, 3);
    savepicture("walk5.bvf", 20, 20, 5);
    kq_tvideostream *s = kq_videostream_new();
    // The upper-case extension has to find the lower-case file. Size comes from the named picture,
    // 24 x 18, and not from frame 0.
    ASSERT_EQ(kq_videostream_open(s, "walk0003.BVF", 1), 1);
    EXPECT_EQ(s->container, 1);
    EXPECT_STREQ(static_cast<kq_tvideostreambitmap *>(s->videopointer)->extension, "bvf");
    EXPECT_STREQ(static_cast<kq_tvideostreambitmap *>(s->videopointer)->basename, "walk");
    EXPECT_EQ(kq_videostream_getnbframe(s), 4);
    EXPECT_EQ(s->sizex, 24);
    EXPECT_EQ(s->sizey, 18);
    EXPECT_EQ(kq_videostream_getframepersecond(s), 15);
    for (int f : {0, 1, 2, 3, 0})
        EXPECT_EQ(kq_videostream_read(s), f);
    kq_videostream_close(s);
    kq_videostream_free(s);
}

TEST_F(VideoStream, SequencePaddingIsTriedPerFrame)
{
    for (int i = 0; i < 10; i++)
        savepicture(("run" + std::to_string(i) + ".tga").c_str(), 16, 16, i);
    // Frame 10 has three digits although the earlier frames have one, so the padding found for one
    // frame must not be assumed for the next.
    savepicture("run010.tga", 16, 16, 10);
    kq_tvideostream *s = kq_videostream_new();
    ASSERT_EQ(kq_videostream_open(s, "run0.tga", 1), 1);
    EXPECT_EQ(kq_videostream_getnbframe(s), 11);
    kq_videostream_close(s);
    kq_videostream_free(s);
}

TEST_F(VideoStream, SequenceFindsItsSoundtrackByShorteningTheName)
{
    savepicture("intro0.bvf", 16, 16, 0);
    writeall(dir / "intro.wav", wave(2, 22050, ramp(8000)));
    kq_tvideostream *s = kq_videostream_new();
    ASSERT_EQ(kq_videostream_open(s, "intro0.bvf", 1), 1);
    EXPECT_EQ(s->soundcontainer, 1);
    EXPECT_EQ(kq_videostream_getsoundfrequency(s), 22050);
    EXPECT_EQ(kq_videostream_getsoundstereo(s), 1);
    // Sequences run at 15 fps by default, so a frame has 22050 / 15 = 1470 samples, in stereo 5880
    // bytes of the 8000 available.
    EXPECT_EQ(kq_videostream_getsampleperframe(s), 22050 / 15);
    ASSERT_NE(s->sound, nullptr);
    EXPECT_EQ(kq_videostream_read(s), 0);
    EXPECT_EQ(samples(s->sound), ramp(8000).substr(0, 1470 * 4));
    kq_videostream_close(s);
    EXPECT_EQ(s->soundpointer, nullptr);
    kq_videostream_free(s);
}

TEST_F(VideoStream, SequenceMissingFramesFallBack)
{
    for (int i = 0; i < 3; i++)
        savepicture(("m" + std::to_string(i) + ".bvf").c_str(), 16, 16, i);
    kq_tvideostream *s = kq_videostream_new();
    ASSERT_EQ(kq_videostream_open(s, "m0.bvf", 1), 1);
    EXPECT_EQ(kq_videostream_read(s), 0);
    bytes first = pixels(s->bitmap);
    std::filesystem::remove(dir / "m1.bvf");
    // Frame 1 vanished after the open had counted it, so the read shows frame 0 instead and
    // returns 0.
    EXPECT_EQ(kq_videostream_read(s), 0);
    EXPECT_EQ(pixels(s->bitmap), first);
    std::filesystem::remove(dir / "m0.bvf");
    std::filesystem::remove(dir / "m2.bvf");
    // With frame 0 gone too there is nothing to fall back on: the read returns -1 and the bitmap
    // turns black instead of keeping the old picture.
    EXPECT_EQ(kq_videostream_read(s), -1);
    EXPECT_EQ(pixels(s->bitmap), bytes(first.size(), 0));
    kq_videostream_close(s);
    kq_videostream_free(s);
}

TEST_F(VideoStream, SequenceWritesUnpaddedNames)
{
    kq_tvideostream *w = kq_videostream_new();
    w->framepersecond = 5;
    ASSERT_EQ(kq_videostream_open(w, "out.tga", 0), 1);
    // Eleven frames reach the first two-digit number, which shows that the digits simply grow:
    // out0 to out10, never out00.
    for (int f = 0; f < 11; f++)
        EXPECT_EQ(kq_videostream_write(w), f);
    kq_videostream_close(w);
    kq_videostream_free(w);
    EXPECT_TRUE(std::filesystem::exists(dir / "out0.tga"));
    EXPECT_TRUE(std::filesystem::exists(dir / "out10.tga"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out00.tga"));
}

// ---- plug-ins and sprites ----

int pluginopen = 0;
// The extension is a variable so that a test can make this plug-in claim another format;
// PicturePluginsComeBeforeVideoPlugins sets it and puts it back.
const char *pluginext = "XYZ";
// Serves every operation of the stream through one function, chosen by parameter 4. A query writes
// the extension into the buffer in parameter 3 before any stream is touched; the other operations
// find the stream in parameter 0.
int pluginvideo()
{
    int op = kq_plugin_callbackgetintparameter(4);
    if (op == kq_videostream_opquery) {
        std::strcpy(static_cast<char *>(kq_plugin_callbackgetvoidparameter(3)), pluginext);
        return 0;
    }
    auto *s = static_cast<kq_tvideostream *>(kq_plugin_callbackgetvoidparameter(0));
    if (op == kq_videostream_opopen) {
        pluginopen++;
        // The plug-in only fills in the properties. It makes no bitmap, so the one the test finds,
        // 20 pixels wide, must have been created by open from these sizes.
        kq_videostream_setframepersecond(s, 12);
        kq_videostream_setsizex(s, 20);
        kq_videostream_setsizey(s, 30);
        kq_videostream_setnbframe(s, 7);
        return 1;
    }
    return op == kq_videostream_opread ? 41 : 0;
}

TEST_F(VideoStream, PluginContainer)
{
    writeall(dir / "c.xyz", "data");
    kq_plugin_callbackinsert("kq_videostream_extension", reinterpret_cast<kq_tpluginfunction>(pluginvideo), 1);
    kq_tvideostream *s = kq_videostream_new();
    ASSERT_EQ(kq_videostream_open(s, "c.xyz", 1), 1);
    EXPECT_EQ(pluginopen, 1);
    EXPECT_EQ(s->container, 5);
    EXPECT_EQ(kq_videostream_getnbframe(s), 7);
    ASSERT_NE(s->bitmap, nullptr);
    EXPECT_EQ(kq_bitmap_getsizex(s->bitmap), 20);
    // The value 41 lies outside the 7 frames, so it can only be the plug-in's own result passed
    // through.
    EXPECT_EQ(kq_videostream_read(s), 41);
    EXPECT_EQ(kq_videostream_write(s), 0);
    kq_videostream_close(s);
    kq_videostream_free(s);
}

// A null parameter 0 is the question for the extension; otherwise a picture is wanted. The file
// contents are ignored, and the unusual size 10 x 12 shows that the frames came from here.
void *pictureplugin()
{
    if (kq_plugin_callbackgetvoidparameter(0) == nullptr) {
        std::strcpy(static_cast<char *>(kq_plugin_callbackgetvoidparameter(1)), "qqq");
        return nullptr;
    }
    return kq_bitmap_create("from qqq", 10, 12, 16);
}

TEST_F(VideoStream, PicturePluginsComeBeforeVideoPlugins)
{
    writeall(dir / "clip0.QQQ", "zero");
    writeall(dir / "clip1.QQQ", "one");
    kq_plugin_callbackinsert("kq_videostream_extension", reinterpret_cast<kq_tpluginfunction>(pluginvideo), 1);
    kq_plugin_callbackinsert("kq_bitmap_extensionload", reinterpret_cast<kq_tpluginfunction>(pictureplugin), 1);
    pluginopen = 0;
    // Now both plug-ins claim the same extension. The picture plug-in must win, so the file opens
    // as a sequence (container 1) and pluginopen stays 0.
    pluginext = "qqq";
    kq_tvideostream *s = kq_videostream_new();
    ASSERT_EQ(kq_videostream_open(s, "clip0.QQQ", 1), 1);
    pluginext = "XYZ";
    EXPECT_EQ(pluginopen, 0);
    EXPECT_EQ(s->container, 1);
    EXPECT_STREQ(static_cast<kq_tvideostreambitmap *>(s->videopointer)->extension, "QQQ");
    EXPECT_EQ(kq_videostream_getnbframe(s), 2);
    EXPECT_EQ(kq_videostream_getsizex(s), 10);
    EXPECT_EQ(kq_videostream_getsizey(s), 12);
    EXPECT_EQ(kq_videostream_read(s), 0);
    EXPECT_EQ(kq_videostream_read(s), 1);
    kq_videostream_close(s);
    kq_videostream_free(s);
}

// Frame time and rate convert through 1000 ms: 20 ms gives 50 fps and 25 fps gives 40 ms. 2000 ms
// would round down to 0 and is raised to 1, and an input of 0 counts as 1.
TEST_F(VideoStream, SpriteFrameTimes)
{
    EXPECT_EQ(kq_videostream_sprframepersecond(20), 50);
    EXPECT_EQ(kq_videostream_sprframepersecond(2000), 1);
    EXPECT_EQ(kq_videostream_sprframepersecond(0), 1000);
    EXPECT_EQ(kq_videostream_sprframetime(25), 40);
    EXPECT_EQ(kq_videostream_sprframetime(0), 1000);
}

// Three frames written at 25 fps come back as a 40 ms sprite, and reading
// shows its frames in turn, looping.
TEST_F(VideoStream, SpriteFilesRoundTrip)
{
    kq_tvideostream *w = kq_videostream_new();
    w->sizex = 32;
    w->sizey = 16;
    w->framepersecond = 25;
    ASSERT_EQ(kq_videostream_open(w, "walk.spr", 0), 1);
    EXPECT_EQ(w->container, 3);
    for (int f = 0; f < 3; f++) {
        kq_tbitmap *b = kq_bitmap_create("f", 32, 16, 24);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 32; x++)
                kq_bitmap_setpixel(b, x, y, 255, x * 8, y * 16, f * 100);
        kq_videostream_setbitmap(w, b);
        kq_bitmap_free(b);
        EXPECT_EQ(kq_videostream_write(w), f);
    }
    kq_videostream_close(w);
    kq_videostream_free(w);
    // The file is loaded a second time through the sprite code, which gives the stream's pictures
    // an independent reference. The sprite owns the bitmaps it hands out, so only the sprite is
    // freed.
    kq_tanimatedsprite *sprite = kq_animatedsprite_load("walk.spr");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(kq_animatedsprite_getfreq(sprite), 40);
    EXPECT_EQ(kq_animatedsprite_getnbbitmap(sprite), 3);
    kq_tvideostream *r = kq_videostream_new();
    ASSERT_EQ(kq_videostream_open(r, "walk.spr", 1), 1);
    EXPECT_EQ(kq_videostream_getnbframe(r), 3);
    EXPECT_EQ(kq_videostream_getframepersecond(r), 25);
    EXPECT_EQ(kq_videostream_getsizex(r), 32);
    EXPECT_EQ(kq_videostream_getsizey(r), 16);
    for (int want : {0, 1, 2, 0, 1}) {
        EXPECT_EQ(kq_videostream_read(r), want);
        kq_animatedsprite_setcurrentindex(sprite, want);
        kq_tbitmap *shown = kq_animatedsprite_getcurrentbitmap(sprite);
        kq_tbitmap *got = kq_videostream_getbitmap(r);
        // Equal depth is required before the bytes are compared, as the length of the comparison
        // is taken from the sprite's bitmap alone.
        ASSERT_EQ(got->bitpixel, shown->bitpixel);
        EXPECT_EQ(0, std::memcmp(got->picture, shown->picture, static_cast<size_t>(shown->size))) << want;
    }
    kq_videostream_close(r);
    kq_videostream_free(r);
    kq_animatedsprite_free(sprite);
}

} // namespace
