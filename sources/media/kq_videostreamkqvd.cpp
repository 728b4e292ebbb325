// The engine's KQVD video file: a header of int32 children, then per frame
// a VIDE chunk (the frame packed at the PACK level) and a SOUN chunk (the
// frame's samples in sound coder 4).

#include <cstdio>
#include <cstring>
#include <utility>

#include "kq_bitmap.h"
#include "kq_crunch.h"
#include "kq_crunchpicture.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_sound.h"
#include "kq_version.h"
#include "kq_videostream.h"
#include "kq_winbox.h"

namespace {

// Writes and reads a video file made of tagged chunks, frame by frame. Opening hangs a state block
// on the stream's videopointer, and then either writes the header or checks it and sizes the read
// buffers. A write call appends a picture chunk and a sound chunk; a read call takes the next ones
// from the nextframe offset. Both directions decode through unpackframe, so the writer's reference
// picture follows what a reader will hold. Closing comes last: after writing, it fills in the
// frame count and ends the outer chunk that opening left open.
constexpr char kq_videostreamvid_source[] = "kq_videostreamkqvd";
constexpr char kq_videostreamvid_obsolete[] = "kq_videostream_openvid() error: obsolete file found!";

using kq_tvideopack = void (*)(const uint16_t *pixels, const uint16_t *previous, uint8_t *buffer, int sizex,
                               int sizey, int *size, int quantization);

// Frame encoders of levels 8 to 13, by level.
constexpr kq_tvideopack kq_videostreamvid_packers[kq_crunch_nbtype] = {
    nullptr,         nullptr,         nullptr,          nullptr,          nullptr,
    nullptr,         nullptr,         nullptr,          kq_crunch_pack8,  kq_crunch_pack9,
    kq_crunch_pack10, kq_crunch_pack11, kq_crunch_pack12, kq_crunch_pack13,
};

bool codeclevel(int level) { return level >= kq_crunch_typevideo && level < kq_crunch_nbtype; }

// The range test comes first because the level indexes the packer table. Levels below the video
// codecs don't use the table, so its null entries don't rule them out.
bool writable(int level)
{
    if (level < 0 || level >= kq_crunch_nbtype)
        return false;
    return !codeclevel(level) || kq_videostreamvid_packers[level] != nullptr;
}

// Pixel format of the frames of a level.
int levelbits(int level)
{
    // The higher threshold is tested first, since such a level would pass the lower test as well.
    // The 12, 15 and 16 bit formats all take two bytes per pixel, so buffer sizes don't depend on
    // the result.
    if (level >= kq_crunch_typevideoalphaprog)
        return 12;
    if (level >= kq_crunch_typevideoalphabin)
        return 15;
    return 16;
}

// kq_crunch_getsize of n, or -1 when it would not fit an int.
int packroom(int64_t n)
{
    // Worked out in 64 bits so that doubling cannot wrap an int: n = 1,200,000,000 gives over
    // 2,400,000,000, which is above INT32_MAX, and the result is -1.
    int64_t room = 2 * n + kq_crunch_getsize(0);
    return n >= 0 && room <= INT32_MAX ? static_cast<int>(room) : -1;
}

// A packed frame spends a code byte at least per 8 x 8 block of its
// codec's stream.
constexpr int64_t kq_videostreamvid_pixelsperbyte = 64;
// Sound coder 4 keeps 4 bits of each 16-bit sample.
constexpr int kq_videostreamvid_soundcoder = 4;

// Most frame bytes a frame chunk of n payload bytes can unpack to.
int64_t framecanmake(int64_t n, int level)
{
    // Zero makes openread refuse the file, because a picture of at least 1 x 1 needs 2 bytes.
    if (n <= 0)
        return 0;
    if (level == kq_crunch_typestore)
        return n;
    if (level <= kq_crunch_typemultiple)
        return kq_crunch_getmaxunpacked(n, level);
    // Two bounds multiplied: the payload is first taken as packed once more, then each byte of the
    // codec stream as covering 64 pixels of 2 bytes. A stream of 1000 bytes can thus make at most
    // 128000 frame bytes. It is an upper limit for refusing files, not an estimate of the real
    // size.
    return 2 * kq_videostreamvid_pixelsperbyte * kq_crunch_getmaxunpacked(n, kq_crunch_typemultiple);
}

uint8_t *block(int n)
{
    return static_cast<uint8_t *>(kq_mem_clearallocdebug(n > 0 ? n : 1, kq_videostreamvid_source, __LINE__));
}

void release(void *p)
{
    // The test lets freestate run on a state whose buffers were not all made, as in sound-only
    // streams or a failed open.
    if (p != nullptr)
        kq_mem_deallocdebug(p, kq_videostreamvid_source, __LINE__);
}

// Releases what the state owns but not its file, which has to be closed first because the handle
// is stored here. Clearing videopointer makes later read, write and close calls return at once.
void freestate(kq_tvideostream *s, kq_tvideostreamvid *st)
{
    kq_bitmap_free(st->previous);
    release(st->videobuffer);
    release(st->soundbuffer);
    release(st);
    s->videopointer = nullptr;
}

void childint(int file, const char *tag, int value) { kq_filechunck_writechildint(file, tag, value); }

void writechunk(int file, const char *tag, const uint8_t *data, int n)
{
    // An empty payload still leaves a chunk with its tag, so the reader's search for that tag
    // succeeds.
    kq_filechunck_openwrite(file, tag);
    if (n > 0)
        kq_filechunck_write(file, data, n);
    kq_filechunck_close(file);
}

// A frame bitmap of the stream's size in raw 2-byte pixels.
void framebitmap(kq_tvideostream *s)
{
    // Works on the caller's own bitmap in place. The raw form is needed because the encoders read
    // its picture bytes directly.
    kq_tbitmap *b = s->bitmap;
    if (b->sizex != s->sizex || b->sizey != s->sizey)
        kq_bitmap_changesize(b, s->sizex, s->sizey);
    kq_bitmap_crunch(b, kq_bitmap_crunchraw);
}

// One payload of level 0 to 13 into the frame's pixels, bounded by its length.
void unpackframe(const uint8_t *payload, int n, int level, uint8_t *pixels, const uint16_t *previous, int sizex,
                 int sizey)
{
    // The product must fit an int. For reading, openread has made sure of it by passing the same
    // size through packroom.
    int bytes = sizex * sizey * 2;
    auto *src = const_cast<uint8_t *>(payload);
    const uint8_t *end = payload + n;
    if (level <= kq_crunch_typemultiple) {
        uint8_t *dst = pixels;
        // A payload that fails to unpack gives a zeroed picture instead of a half-written one.
        if (kq_crunch_unpackbounded(&src, end, &dst, bytes, level) != 0)
            std::memset(pixels, 0, static_cast<size_t>(bytes));
    } else if (level == kq_crunch_typekqtc) {
        uint8_t *dst = pixels;
        kq_crunch_unpack7(&src, &dst, sizex, sizey, n);
    } else {
        auto *dst = reinterpret_cast<uint16_t *>(pixels);
        // Even levels (8, 10, 12) hold the codec stream itself; odd ones (9, 11, 13) go through
        // the wrapped unpacker. Both read the previous picture while writing the new one, so the
        // two must be separate buffers.
        if (level % 2 == 0)
            kq_crunch_unpackvideobounded(&src, end, previous, &dst, sizex, sizey, bytes, level);
        else
            kq_crunch_unpackwrappedbounded(&src, end, previous, &dst, sizex, sizey, bytes, level);
    }
}

// Returns 1 with the KQVD chunk still open, so that the frames land inside it;
// kq_videostream_closevid closes it. On failure it returns 0 with the state freed. A
// framepersecond of 0 means a stream without pictures, so the level isn't checked then.
int openwrite(kq_tvideostream *s, const char *filename)
{
    if (s->framepersecond != 0 && !writable(s->videocrunch))
        return 0;
    auto *st = reinterpret_cast<kq_tvideostreamvid *>(block(static_cast<int>(sizeof(kq_tvideostreamvid))));
    if (st == nullptr)
        return 0;
    s->videopointer = st;
    if (s->framepersecond != 0) {
        st->previous = kq_bitmap_create(s->name, s->sizex, s->sizey, 16);
        if (st->previous == nullptr) {
            freestate(s, st);
            return 0;
        }
    }
    if (s->soundfrequency != 0) {
        // With pictures, each frame gets its share of a second: 22050 Hz at 25 frames gives 882
        // samples. Without them, maxsizeperframe is taken as bytes and divided by the size of a
        // 16-bit sample, 4 in stereo and 2 in mono, so 8820 bytes in stereo give 2205 samples.
        if (s->framepersecond != 0)
            s->sampleperframe = s->soundfrequency / (s->framepersecond > 0 ? s->framepersecond : 1);
        else
            s->sampleperframe = s->maxsizeperframe / (s->soundstereo != 0 ? 4 : 2);
    }
    std::snprintf(st->filename, sizeof st->filename, "%s", filename);
    kq_file_opensave(filename, &st->file, st->temporary);
    if (st->file < 0) {
        freestate(s, st);
        return 0;
    }
    int f = st->file;
    kq_filechunck_openwrite(f, "KQVD");
    childint(f, "VERS", kq_tolvenar_getversion());
    kq_filechunck_openwrite(f, "NAME");
    kq_filechunck_writepackedstring(f, s->name);
    kq_filechunck_close(f);
    childint(f, "SIZX", s->sizex);
    childint(f, "SIZY", s->sizey);
    childint(f, "PACK", s->videocrunch);
    kq_filechunck_openwrite(f, "NBFR");
    // The number of frames isn't known yet, so a 0 is written and its position kept for closing to
    // overwrite.
    st->nbframeposition = kq_file_getpos(f);
    kq_filechunck_writeint32(f, 0);
    kq_filechunck_close(f);
    childint(f, "FSEC", s->framepersecond);
    childint(f, "SFRE", s->soundfrequency);
    childint(f, "SAMP", s->sampleperframe);
    childint(f, "STER", s->soundstereo);
    childint(f, "SCRU", s->soundcrunch);
    return 1;
}

bool readchild(int file, int limit, const char *tag, int *value)
{
    return kq_filechunck_readchildint(file, limit, tag, value) != 0;
}

// Header values go into locals and reach the stream only once all checks have passed; the name is
// the exception, as it is read straight into the stream. The ok flag short-circuits, so after a
// first failure no further child is read.
int openread(kq_tvideostream *s, const char *filename)
{
    auto *st = reinterpret_cast<kq_tvideostreamvid *>(block(static_cast<int>(sizeof(kq_tvideostreamvid))));
    if (st == nullptr)
        return 0;
    s->videopointer = st;
    // Lets the failure path below tell a file that was not opened from one with handle 0.
    st->file = -1;
    st->filesize = kq_file_getsize(filename);
    bool ok = st->filesize > 0;
    if (ok) {
        kq_file_open(filename, &st->file, 1);
        ok = st->file >= 0 && kq_file_error == 0;
    }
    int f = st->file;
    int limit = st->filesize;
    ok = ok && kq_filechunck_openread(f, limit, "KQVD", 0) >= 0;
    int version = 0;
    ok = ok && readchild(f, limit, "VERS", &version);
    if (ok && version < kq_videostream_vidminversion) {
        kq_winbox_printconsol(kq_videostreamvid_obsolete);
        ok = false;
    }
    if (ok && kq_filechunck_openread(f, limit, "NAME", 0) >= 0) {
        kq_filechunck_readstringversion(f, version, s->name);
        kq_filechunck_close(f);
    } else {
        ok = false;
    }
    int sizex = 0, sizey = 0, pack = 0, nbframe = 0, fps = 0, freq = 0, samples = 0, stereo = 0, crunch = 0;
    ok = ok && readchild(f, limit, "SIZX", &sizex) && readchild(f, limit, "SIZY", &sizey) &&
         readchild(f, limit, "PACK", &pack) && readchild(f, limit, "NBFR", &nbframe) &&
         readchild(f, limit, "FSEC", &fps) && readchild(f, limit, "SFRE", &freq) &&
         readchild(f, limit, "SAMP", &samples) && readchild(f, limit, "STER", &stereo);
    // Opened by hand instead of through readchild because closing this last header child yields
    // the offset where the frames begin.
    if (ok && kq_filechunck_openread(f, limit, "SCRU", 0) >= 0) {
        kq_filechunck_readint32(f, &crunch);
        st->firstframe = kq_filechunck_close(f);
        st->nextframe = st->firstframe;
    } else {
        ok = false;
    }
    // Values no writer stores would make the buffers below lie.
    ok = ok && sizex >= 1 && sizey >= 1 && pack >= 0 && pack < kq_crunch_nbtype && samples >= 0 &&
         (stereo == 0 || stereo == 1);
    int64_t framebytes = static_cast<int64_t>(sizex) * sizey * 2;
    // Bytes of one frame of 16-bit samples: 882 in stereo make 882 * 2 * 2 = 3528.
    int64_t soundbytes = static_cast<int64_t>(samples) * 2 * (1 + stereo);
    // The frames follow the header: a frame or a sound frame the rest of
    // the file cannot hold is refused before anything of its size is made,
    // and no payload is longer than the rest of the file.
    const int64_t rest = ok ? static_cast<int64_t>(st->filesize) - st->firstframe : 0;
    // For instance, 320 x 200 needs 128000 bytes, so at the store level the rest of the file must
    // be at least that long.
    if (ok && fps != 0 && framebytes > framecanmake(rest, pack))
        ok = false;
    // The INT32_MAX test must stay first, as it makes the cast in the next condition valid.
    if (ok && freq != 0 &&
        (soundbytes > INT32_MAX ||
         kq_sound_getcodedlength(kq_videostreamvid_soundcoder, static_cast<int>(soundbytes), stereo) > rest))
        ok = false;
    // Trims a worst-case room to what the file can supply: with 5000 bytes left, a 128000 byte
    // frame gets a buffer of 5000 plus kq_crunch_getsize(0) instead of over 256000. A room of -1
    // passes unchanged, so the checks on the buffer sizes still see the failure.
    auto capped = [rest](int room) {
        const int64_t most = rest + kq_crunch_getsize(0);
        return room > 0 && most < room ? static_cast<int>(most) : room;
    };
    if (ok && fps != 0) {
        st->videobuffersize = capped(packroom(framebytes));
        ok = st->videobuffersize > 0;
        if (ok) {
            st->previous = kq_bitmap_create(s->name, sizex, sizey, 16);
            st->videobuffer = block(st->videobuffersize);
            ok = st->previous != nullptr && st->videobuffer != nullptr;
        }
    }
    if (ok && freq != 0) {
        st->soundbuffersize = capped(packroom(soundbytes));
        ok = st->soundbuffersize > 0;
        if (ok) {
            st->soundbuffer = block(st->soundbuffersize);
            ok = st->soundbuffer != nullptr;
        }
    }
    if (!ok) {
        if (st->file >= 0)
            kq_file_close(st->file);
        freestate(s, st);
        return 0;
    }
    s->sizex = sizex;
    s->sizey = sizey;
    s->videocrunch = pack;
    s->nbframe = nbframe;
    s->framepersecond = fps;
    s->soundfrequency = freq;
    s->sampleperframe = samples;
    s->soundstereo = stereo;
    s->soundcrunch = crunch;
    return 1;
}

// The payload of the next chunk of tag from the next frame offset into
// buffer; its length, or -1 when the chunk is missing or larger than room.
// A missing chunk is reported as -2.
int readpayload(kq_tvideostreamvid *st, const char *tag, uint8_t *buffer, int room)
{
    // nextframe stays where it was, so a later search starts from the same place.
    if (kq_filechunck_openread(st->file, st->filesize, tag, st->nextframe) < 0)
        return -2;
    int n = kq_filechunck_getpayloadsize(st->file);
    bool fits = n >= 0 && n <= room;
    if (fits && n > 0)
        fits = kq_filechunck_read(st->file, buffer, n) == n;
    // The offset moves on even when the payload was too large or came up short, so one bad chunk
    // is stepped over and not met again.
    st->nextframe = kq_filechunck_close(st->file);
    return fits ? n : -1;
}

bool hastag(kq_tvideostreamvid *st, const char *tag)
{
    if (kq_filechunck_openread(st->file, st->filesize, tag, st->nextframe) < 0)
        return false;
    // The offset returned by the close is dropped on purpose: this only peeks, and readpayload
    // must find the same chunk again.
    kq_filechunck_close(st->file);
    return true;
}

void readpicture(kq_tvideostream *s, kq_tvideostreamvid *st, int frame)
{
    kq_tbitmap *b = s->bitmap;
    kq_tbitmap *p = st->previous;
    // The swap below exchanges bare picture pointers, which works only if both bitmaps agree in
    // size, pixel width and raw form. Otherwise the caller's bitmap is freed and replaced, so
    // pointers to it must not be kept across reads.
    if (b->sizex != p->sizex || b->sizey != p->sizey || kq_bitmap_getbytepixel(b->bitpixel) != 2 ||
        b->crunch != kq_bitmap_crunchraw || b->size != p->size) {
        kq_bitmap_free(b);
        b = s->bitmap = kq_bitmap_create(s->name, p->sizex, p->sizey, 16);
        if (b == nullptr)
            return;
    }
    // The bitmap still holds the last decoded picture, and swapping makes it the reference without
    // a copy. Callers must therefore leave its pixels alone between reads, or the following frames
    // decode against the wrong picture. Frame 0 starts from a zeroed reference.
    if (frame != 0)
        std::swap(b->picture, p->picture);
    else
        std::memset(p->picture, 0, static_cast<size_t>(p->size));
    int n = readpayload(st, "VIDE", st->videobuffer, st->videobuffersize);
    if (n < 0)
        std::memset(b->picture, 0, static_cast<size_t>(b->size));
    else
        unpackframe(st->videobuffer, n, s->videocrunch, b->picture, reinterpret_cast<uint16_t *>(p->picture),
                    p->sizex, p->sizey);
    // Only the label changes here; the decoded pixels are already in the level's format.
    b->bitpixel = levelbits(s->videocrunch);
}

void readframesound(kq_tvideostream *s, kq_tvideostreamvid *st)
{
    kq_tsound *snd = s->sound;
    kq_sound_crunch(snd, kq_sound_crunchraw);
    int64_t bytes = static_cast<int64_t>(s->sampleperframe) * 2 * (1 + s->soundstereo);
    // Read before the buffer is checked, so that nextframe passes the sound chunk even when
    // nothing can be decoded.
    int n = readpayload(st, "SOUN", st->soundbuffer, st->soundbuffersize);
    if (snd->buffer == nullptr)
        return;
    // Cleared up front, so each early return below leaves silence and not the previous frame's
    // samples.
    std::memset(snd->buffer, 0, static_cast<size_t>(snd->size));
    // The codes come from the payload read, never from past it.
    if (n < 0 || bytes > snd->size ||
        kq_sound_getcodedlength(kq_videostreamvid_soundcoder, static_cast<int>(bytes), s->soundstereo) > n)
        return;
    uint8_t *codes = st->soundbuffer;
    auto *samples = static_cast<uint8_t *>(snd->buffer);
    kq_sound_decrunch4(&codes, &samples, s->soundstereo, static_cast<int>(bytes));
}

} // namespace

// Picks the quantization for the next frame from the packed size of this one. A maxsize of 0 turns
// the adjustment off and leaves only the lower limits.
int kq_videostream_ratecontrol(int quantization, int size, int maxsize, int floor)
{
    int q = quantization;
    if (maxsize != 0) {
        int64_t m = maxsize;
        int64_t n = size;
        // With a maxsize of 8000, up to 7000 bytes lowers the value by 1, up to 9000 keeps it, up
        // to 12000 adds 1, up to 16000 adds 2, and more adds 3. The 64-bit copies keep the
        // products from overflowing.
        int step = n <= 7 * m / 8 ? -1 : n <= 9 * m / 8 ? 0 : n <= 12 * m / 8 ? 1 : n <= 2 * m ? 2 : 3;
        if (step > 0)
            q = q + step > kq_videostream_vidmaxquantization ? kq_videostream_vidmaxquantization : q + step;
        else
            q += step;
    }
    if (q < 0)
        q = 0;
    // Applied last, so the floor wins even over the maximum used above.
    if (q < floor)
        q = floor;
    return q;
}

int kq_videostream_openvid(kq_tvideostream *stream, const char *filename, int mode)
{
    if (stream == nullptr || filename == nullptr)
        return 0;
    // Any mode other than 1 writes. Closing looks at the stream's filemode instead, so the two
    // have to agree.
    return mode == 1 ? openread(stream, filename) : openwrite(stream, filename);
}

// Appends one frame and returns its index, or -1 when no stream is open. The caller's bitmap is
// changed: it ends up holding the decoded picture, coding losses included.
int kq_videostream_writevid(kq_tvideostream *stream)
{
    auto *st = stream != nullptr ? static_cast<kq_tvideostreamvid *>(stream->videopointer) : nullptr;
    if (st == nullptr)
        return -1;
    kq_tvideostream *s = stream;
    int index = s->nbframe;
    int level = s->videocrunch;
    if (s->bitmap != nullptr && st->previous != nullptr && writable(level)) {
        kq_tbitmap *b = s->bitmap;
        framebitmap(s);
        int bits = levelbits(level);
        if (b->bitpixel != bits) {
            // The copy has to be taken before the conversion, which works in place, because the
            // dithering needs the original pixels.
            kq_tbitmap *copy = kq_bitmap_copy(b);
            kq_bitmap_convert(b, bits);
            kq_bitmap_dither(b, copy);
            kq_bitmap_free(copy);
        }
        int bytes = b->size;
        // Goes into the packer as the raw size and comes back as the packed length.
        int size = bytes;
        uint8_t *buffer = block(kq_crunch_getsize(bytes));
        const auto *pixels = reinterpret_cast<const uint16_t *>(b->picture);
        if (level <= kq_crunch_typemultiple)
            kq_crunch_pack(b->picture, nullptr, buffer, 0, &size, level);
        else if (level == kq_crunch_typekqtc)
            kq_crunch_pack7(pixels, buffer, b->sizex, b->sizey, &size);
        else
            kq_videostreamvid_packers[level](pixels, reinterpret_cast<const uint16_t *>(st->previous->picture),
                                             buffer, b->sizex, b->sizey, &size, st->quantization);
        const uint8_t *payload = buffer;
        char line[128];
        std::snprintf(line, sizeof line, "Video frame %d: %d, quantization: %d", index, size, st->quantization);
        kq_winbox_printconsol(line);
        // Comes after packing and printing, so the line shows the value this frame was packed with
        // and the new one applies from the next frame.
        st->quantization = kq_videostream_ratecontrol(st->quantization, size, s->maxsizeperframe, s->quantization);
        writechunk(st->file, "VIDE", payload, size);
        // The picture the reader will hold, and the reference of the next frame.
        unpackframe(payload, size, level, b->picture, reinterpret_cast<uint16_t *>(st->previous->picture),
                    b->sizex, b->sizey);
        b->bitpixel = bits;
        // Only these levels refer to the previous picture. The copy waits until unpacking is done,
        // since that still reads the old reference.
        if (codeclevel(level))
            std::memcpy(st->previous->picture, b->picture, static_cast<size_t>(bytes));
        release(buffer);
    }
    if (s->sound != nullptr) {
        kq_sound_crunch(s->sound, kq_sound_crunchraw);
        // The whole sound buffer is stored, whatever sampleperframe says. The reader expects
        // sampleperframe samples and plays silence if the codes are too few, so the caller should
        // fill the sound to that length.
        int bytes = s->sound->size;
        uint8_t *buffer = block(kq_crunch_getsize(bytes));
        int size = bytes;
        kq_sound_crunch4(static_cast<uint8_t *>(s->sound->buffer), buffer, s->sound->stereo, &size);
        writechunk(st->file, "SOUN", buffer, size);
        release(buffer);
        char line[128];
        std::snprintf(line, sizeof line, "Sound frame %d:%d", index, size);
        kq_winbox_printconsol(line);
    }
    s->currentframe = index;
    s->nbframe++;
    return index;
}

// Reads the frame after currentframe and returns its index, or -1 when no stream is open.
int kq_videostream_readvid(kq_tvideostream *stream)
{
    auto *st = stream != nullptr ? static_cast<kq_tvideostreamvid *>(stream->videopointer) : nullptr;
    if (st == nullptr)
        return -1;
    kq_tvideostream *s = stream;
    int frame = s->currentframe + 1;
    // Playback loops: with 10 frames and currentframe at 9, the next would be 10, so it becomes 0.
    // The file offset must go back together with the index.
    if (frame >= s->nbframe) {
        frame = 0;
        st->nextframe = st->firstframe;
    }
    // A frame chunk missing (a truncated file, a wrong NBFR) starts over.
    const char *tag = s->bitmap != nullptr && st->previous != nullptr ? "VIDE" : "SOUN";
    if (frame != 0 && !hastag(st, tag)) {
        frame = 0;
        st->nextframe = st->firstframe;
    }
    s->currentframe = frame;
    if (s->bitmap != nullptr && st->previous != nullptr)
        readpicture(s, st, frame);
    // When the sound is skipped, nextframe remains before its chunk, and the next search for a
    // picture starts there.
    if (s->sound != nullptr && s->soundvoice == -1 && st->soundbuffer != nullptr)
        readframesound(s, st);
    return frame;
}

void kq_videostream_closevid(kq_tvideostream *stream)
{
    auto *st = stream != nullptr ? static_cast<kq_tvideostreamvid *>(stream->videopointer) : nullptr;
    if (st == nullptr)
        return;
    if (stream->filemode == 1) {
        kq_file_close(st->file);
    } else {
        int f = st->file;
        // The end is remembered and restored around the patch of the frame count, so that the
        // outer chunk is closed from the end of the data and not from inside the header.
        int end = kq_file_getpos(f);
        kq_file_seek(f, st->nbframeposition, 0);
        kq_file_writeint32(f, stream->nbframe);
        kq_file_seek(f, end, 0);
        kq_filechunck_close(f);
        // The handle's status is read while the file is still open and passed on through
        // kq_file_error before the save is finished.
        bool failed = f < ptr_tfileglobal.nbhandle && ptr_tfileglobal.handles[f].status == kq_file_statusfailed;
        kq_file_error = failed ? -1 : 0;
        kq_file_closesave(f, st->filename, st->temporary);
    }
    // Has to follow the close, which still uses the handle and both file names kept in the state.
    freestate(stream, st);
}
