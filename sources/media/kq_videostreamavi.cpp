// The other containers: numbered picture files, AVI (written only), WAVE
// soundtracks (read only) and animated sprites.

#include <cstdio>
#include <cstring>

#include "kq_animatedsprite.h"
#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_sound.h"
#include "kq_str.h"
#include "kq_videostream.h"

namespace {

constexpr char kq_videostreamavi_source[] = "kq_videostreamavi";

// AVI header values and field positions.
constexpr int kq_avi_headersize = 224;
// Offsets of the three sizes and counts that are unknown until the last frame; they are written as
// 0 at open and filled in by closeavi.
constexpr int kq_avi_riffsizeposition = 4;
constexpr int kq_avi_nbframeposition = 48;
constexpr int kq_avi_movisizeposition = 216;
// Position of the "movi" tag, from which the index counts its offsets. The first frame chunk
// starts at 224, so its offset is 4.
constexpr int kq_avi_moviposition = 220;
constexpr int kq_avi_microsecperframe = 33333;
constexpr int kq_avi_maxbytepersec = 3728000;
constexpr int kq_avi_scale = 3000;
constexpr int kq_avi_rate = 2997;
constexpr int kq_avi_length = 2192;
constexpr int kq_avi_keyframe = 16;
constexpr int kq_avi_indexentry = 16;
constexpr int kq_avi_framehead = 8;

static_assert(kq_avi_moviposition + 4 == kq_avi_headersize, "frames follow the movi tag");
static_assert(sizeof(kq_tvideostreamavicell) == 8, "index cell layout");

// Asks for at least one byte, and for cleared memory: the states rely on it, as nbindex, maxindex
// and consumed have to start at 0.
void *block(int n) { return kq_mem_clearallocdebug(n > 0 ? n : 1, kq_videostreamavi_source, __LINE__); }

void release(void *p)
{
    if (p != nullptr)
        kq_mem_deallocdebug(p, kq_videostreamavi_source, __LINE__);
}

// Stores the low byte first whatever the host's byte order, as RIFF files demand; 192 becomes C0
// 00 00 00. The unsigned cast keeps the shifts well defined for negative values.
void put32(uint8_t *p, int at, int v)
{
    for (int i = 0; i < 4; i++)
        p[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

void put16(uint8_t *p, int at, int v)
{
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Copies four characters without a terminator, so the tag must have at least four; hence the
// trailing blank in "AVI ".
void puttag(uint8_t *p, int at, const char *tag) { std::memcpy(p + at, tag, 4); }

bool failedhandle(int f)
{
    // The range is tested first, so that the handle table is never indexed outside its bounds; a
    // handle out of range counts as failed.
    return f < 0 || f >= ptr_tfileglobal.nbhandle || ptr_tfileglobal.handles[f].status == kq_file_statusfailed;
}

// Bytes of one uncompressed AVI frame: 320 x 200 takes 192000 at 24 bits and 128000 at 16 bits.
// Header, index and frame chunks all use this number, so size and crunch must not change while the
// file is open.
int framebytes(kq_tvideostream *s) { return s->sizex * s->sizey * (s->videocrunch != 0 ? 2 : 3); }

// ---- image sequence names ----

// base, pad zeros, index, ".", extension; false when it would not fit a name.
bool framename(char *out, const char *base, int pad, int index, const char *ext)
{
    // The precision pad takes that many characters of the six zeros, so pad may not exceed 6. Base
    // "shot", pad 3, index 7 and "tga" give "shot0007.tga". snprintf returns the full length,
    // which reveals a name that was cut.
    int n = std::snprintf(out, kq_file_namesize, "%s%.*s%d.%s", base, pad, "000000", index, ext);
    return n > 0 && n < kq_file_namesize;
}

bool frameexists(const kq_tvideostreambitmap *st, int index)
{
    char name[kq_file_namesize];
    // Tries each padding from 0 to 6 for this index, so "a9" and "a10" as well as "a09" and "a10"
    // form a sequence; the width is found anew for each frame.
    for (int pad = 0; pad <= kq_videostream_maxpadding; pad++)
        if (framename(name, st->basename, pad, index, st->extension) && kq_file_getsize(name) > 0)
            return true;
    return false;
}

kq_tbitmap *loadframe(const kq_tvideostreambitmap *st, int index)
{
    char name[kq_file_namesize];
    for (int pad = 0; pad <= kq_videostream_maxpadding; pad++) {
        if (!framename(name, st->basename, pad, index, st->extension) || kq_file_getsize(name) == 0)
            continue;
        // A file that exists but does not load is passed over, and the next padding gets its
        // chance.
        if (kq_tbitmap *b = kq_bitmap_loadall(name); b != nullptr)
            return b;
    }
    return nullptr;
}

// The first WAVE found by shortening the name one character at a time.
void findsoundtrack(kq_tvideostream *s, const char *filename)
{
    kq_tstr name;
    kq_str_getfilename(name, filename);
    // The first round cuts nothing, so the full name is tried first. From "shot01" it goes on to
    // "shot0", "shot", "sho" and so on down to one letter, each with ".wav" added.
    for (int n = static_cast<int>(std::strlen(name)); n > 0; n--) {
        name[n] = 0;
        char wav[kq_file_namesize];
        if (std::snprintf(wav, sizeof wav, "%s.wav", name) < static_cast<int>(sizeof wav) &&
            kq_videostream_openwav(s, wav, 1) != 0) {
            s->soundcontainer = kq_videostream_soundwav;
            return;
        }
    }
}

} // namespace

// ---- image sequence ----

int kq_videostream_openbitmap(kq_tvideostream *stream, const char *filename, const char *extension, int mode)
{
    if (stream == nullptr || filename == nullptr || extension == nullptr)
        return 0;
    auto *st = static_cast<kq_tvideostreambitmap *>(block(static_cast<int>(sizeof(kq_tvideostreambitmap))));
    if (st == nullptr)
        return 0;
    std::snprintf(st->extension, sizeof st->extension, "%s", extension);
    kq_str_getfilename(st->basename, filename);
    // Must be set before the soundtrack search, because openwav looks at videopointer to decide
    // how to work out the samples per frame.
    stream->videopointer = st;
    // Writing needs no more than the names; each frame file is made by writebitmap.
    if (mode != 1)
        return 1;
    // The soundtrack's samples per frame divide by the rate.
    if (stream->framepersecond == 0)
        stream->framepersecond = kq_videostream_defaultfps;
    findsoundtrack(stream, filename);
    int n = static_cast<int>(std::strlen(st->basename));
    // Strips the number of the named picture: "shot012" becomes "shot", to which framename adds
    // each index again.
    while (n > 0 && st->basename[n - 1] >= '0' && st->basename[n - 1] <= '9')
        st->basename[--n] = 0;
    int count = 0;
    // Counting starts at 0 and stops at the first gap, so files 0, 1, 2 and 4 give three frames,
    // and a sequence without a frame 0 does not open.
    while (count < INT32_MAX && frameexists(st, count))
        count++;
    // The named picture is loaded just for its size, which becomes the stream's size.
    kq_tbitmap *named = count > 0 ? kq_bitmap_loadall(filename) : nullptr;
    if (named == nullptr) {
        // Releases the names and also a soundtrack that was found, leaving both pointers null for
        // the caller.
        kq_videostream_closebitmap(stream);
        return 0;
    }
    stream->nbframe = count;
    stream->sizex = kq_bitmap_getsizex(named);
    stream->sizey = kq_bitmap_getsizey(named);
    kq_bitmap_free(named);
    return 1;
}

int kq_videostream_readbitmap(kq_tvideostream *stream)
{
    auto *st = stream != nullptr ? static_cast<kq_tvideostreambitmap *>(stream->videopointer) : nullptr;
    if (st == nullptr)
        return -1;
    int frame = stream->currentframe + 1;
    // The sequence loops: after the last frame comes frame 0.
    if (frame >= stream->nbframe)
        frame = 0;
    kq_tbitmap *picture = loadframe(st, frame);
    // A frame that can no longer be loaded is replaced by frame 0, and the count goes on from
    // there.
    if (picture == nullptr) {
        frame = 0;
        picture = loadframe(st, 0);
    }
    if (kq_tbitmap *b = stream->bitmap; b != nullptr) {
        if (picture != nullptr) {
            // The frame bitmap takes over the picture's pixel depth before drawing, so its format
            // can change from one frame to the next.
            kq_bitmap_convert(b, kq_bitmap_getbitpixel(picture));
            kq_bitmap_drawbitmap(b, 0, 0, picture, 0, 255, 255, 255, 255);
        } else {
            // With no picture at all the frame is blanked; the bitmap has to be raw first, so that
            // its bytes are pixels and can be cleared.
            kq_bitmap_crunch(b, kq_bitmap_crunchraw);
            if (b->picture != nullptr)
                std::memset(b->picture, 0, static_cast<size_t>(b->size));
        }
    }
    // Tells the caller that nothing was loaded and makes the next read begin at frame 0 again.
    if (picture == nullptr)
        frame = -1;
    kq_bitmap_free(picture);
    // The soundtrack moves on by one frame of sound per read, in file order; it does not follow a
    // wrap or a change of currentframe.
    if (stream->sound != nullptr && stream->soundcontainer == kq_videostream_soundwav)
        kq_videostream_readwav(stream);
    stream->currentframe = frame;
    return frame;
}

int kq_videostream_writebitmap(kq_tvideostream *stream)
{
    auto *st = stream != nullptr ? static_cast<kq_tvideostreambitmap *>(stream->videopointer) : nullptr;
    if (st == nullptr)
        return -1;
    // Steps from -1, so the first file has index 0. The counter moves even when no file is
    // written, and names are written without padding: base "shot" gives "shot0", "shot1".
    stream->currentframe++;
    char name[kq_file_namesize];
    if (stream->bitmap != nullptr && framename(name, st->basename, 0, stream->currentframe, st->extension)) {
        // Saves a copy, so that nothing done to it while saving can touch the frame bitmap.
        kq_tbitmap *copy = kq_bitmap_copy(stream->bitmap);
        kq_bitmap_saveall(copy, name);
        kq_bitmap_free(copy);
    }
    return stream->currentframe;
}

void kq_videostream_closebitmap(kq_tvideostream *stream)
{
    if (stream == nullptr)
        return;
    release(stream->videopointer);
    stream->videopointer = nullptr;
    // An image sequence may have opened a soundtrack alongside, which has to be closed with it.
    if (stream->soundcontainer == kq_videostream_soundwav)
        kq_videostream_closewav(stream);
}

// ---- AVI ----

int kq_videostream_openavi(kq_tvideostream *stream, const char *filename, int mode)
{
    // AVI is written only, so opening one for reading fails here.
    if (stream == nullptr || filename == nullptr || mode == 1)
        return 0;
    auto *st = static_cast<kq_tvideostreamavi *>(block(static_cast<int>(sizeof(kq_tvideostreamavi))));
    if (st == nullptr)
        return 0;
    // Just two formats exist, so 2 becomes 0 and means 24 bits. This has to precede framebytes,
    // which reads the field.
    stream->videocrunch &= 1;
    std::snprintf(st->filename, sizeof st->filename, "%s", filename);
    // The frames go to a temporary file; closeavi hands both names to kq_file_closesave.
    kq_file_opensave(filename, &st->file, st->temporary);
    if (st->file < 0) {
        release(st);
        return 0;
    }
    int b = framebytes(stream);
    int fps = stream->framepersecond > 0 ? stream->framepersecond : 1;
    uint8_t h[kq_avi_headersize] = {};
    puttag(h, 0, "RIFF");
    puttag(h, 8, "AVI ");
    puttag(h, 12, "LIST");
    // A list's size counts from the tag after it to the list's end: this one covers bytes 20 to
    // 211, 192 in all, and the inner list below covers 96 to 211, which is 116. Moving a field
    // means changing these numbers too.
    put32(h, 16, 192);
    puttag(h, 20, "hdrl");
    puttag(h, 24, "avih");
    put32(h, 28, 56);
    put32(h, 32, kq_avi_microsecperframe);
    put32(h, 36, kq_avi_maxbytepersec);
    put32(h, 56, 1);
    put32(h, 60, b);
    put32(h, 64, stream->sizex);
    put32(h, 68, stream->sizey);
    puttag(h, 88, "LIST");
    put32(h, 92, 116);
    puttag(h, 96, "strl");
    puttag(h, 100, "strh");
    put32(h, 104, 56);
    puttag(h, 108, "vids");
    puttag(h, 112, "DIB ");
    // A player gets the rate as rate divided by scale: 15 frames per second give a scale of 200,
    // and 2997 / 200 is 14.985.
    put32(h, 128, kq_avi_scale / fps);
    put32(h, 132, kq_avi_rate);
    put32(h, 140, kq_avi_length);
    put32(h, 144, b);
    puttag(h, 164, "strf");
    put32(h, 168, 40);
    put32(h, 172, 40);
    put32(h, 176, stream->sizex);
    put32(h, 180, stream->sizey);
    put16(h, 184, 1);
    // The bit count must agree with framebytes and with the rows that writeavi makes.
    put16(h, 186, stream->videocrunch != 0 ? 16 : 24);
    put32(h, 192, b);
    puttag(h, 212, "LIST");
    puttag(h, kq_avi_moviposition, "movi");
    // Leaves the file position at 224, right behind the "movi" tag, where the first frame follows.
    kq_file_write(st->file, h, kq_avi_headersize);
    st->nbframeposition = kq_avi_nbframeposition;
    st->moviposition = kq_avi_movisizeposition;
    stream->videopointer = st;
    return 1;
}

int kq_videostream_writeavi(kq_tvideostream *stream)
{
    auto *st = stream != nullptr ? static_cast<kq_tvideostreamavi *>(stream->videopointer) : nullptr;
    if (st == nullptr)
        return -1;
    stream->currentframe++;
    int b = framebytes(stream);
    // Doubles the index when full, 16, 32, 64 and so on, so long films are not copied at each
    // frame.
    if (st->nbindex == st->maxindex) {
        int grown = st->maxindex > 0 ? 2 * st->maxindex : 16;
        auto *index = static_cast<kq_tvideostreamavicell *>(block(grown * static_cast<int>(sizeof *st->index)));
        if (st->nbindex > 0)
            std::memcpy(index, st->index, static_cast<size_t>(st->nbindex) * sizeof *st->index);
        release(st->index);
        st->index = index;
        st->maxindex = grown;
    }
    // Taken before the chunk head is written, since the index points at the head and not at the
    // pixels. With 768-byte frames the first offset is 4 and the second 4 + 8 + 768 = 780.
    st->index[st->nbindex++] = {kq_file_getpos(st->file) - kq_avi_moviposition, b};
    uint8_t head[kq_avi_framehead];
    puttag(head, 0, "00dc");
    put32(head, 4, b);
    kq_file_write(st->file, head, kq_avi_framehead);
    bool wide = stream->videocrunch == 0;
    int bpp = wide ? 3 : 2;
    // Starts cleared, so a stream without a frame bitmap writes a black frame and the chunk still
    // has the size that its head promises.
    auto *rows = static_cast<uint8_t *>(block(b));
    if (stream->bitmap != nullptr && rows != nullptr) {
        kq_tbitmap *copy = kq_bitmap_copy(stream->bitmap);
        if (copy->sizex != stream->sizex || copy->sizey != stream->sizey)
            kq_bitmap_changesize(copy, stream->sizex, stream->sizey);
        // Uncompressed 16-bit AVI pixels hold five bits per colour, hence 15 and not 16.
        kq_bitmap_convert(copy, wide ? 24 : 15);
        // Makes the picture plain rows of pixels, which the loop below indexes directly.
        kq_bitmap_crunch(copy, kq_bitmap_crunchraw);
        int line = stream->sizex * bpp;
        for (int y = 0; y < stream->sizey && copy->picture != nullptr; y++) {
            // Rows are stored bottom up: with a height of 200, row 0 of the file is row 199 of the
            // picture.
            const uint8_t *src = copy->picture + static_cast<size_t>(stream->sizey - 1 - y) * line;
            uint8_t *dst = rows + static_cast<size_t>(y) * line;
            if (!wide) {
                std::memcpy(dst, src, static_cast<size_t>(line));
                continue;
            }
            for (int x = 0; x < stream->sizex; x++) {
                // The file wants blue first, so the first and third bytes of each pixel change
                // places.
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
        kq_bitmap_free(copy);
    }
    kq_file_write(st->file, rows, b);
    release(rows);
    return stream->currentframe;
}

void kq_videostream_closeavi(kq_tvideostream *stream)
{
    auto *st = stream != nullptr ? static_cast<kq_tvideostreamavi *>(stream->videopointer) : nullptr;
    if (st == nullptr)
        return;
    int f = st->file;
    // The end of the frames is noted first, as the writer has to come back here to add the index
    // after filling in the list size.
    int end = kq_file_getpos(f);
    uint8_t word[4];
    kq_file_seek(f, st->moviposition, 0);
    // The size counts from the "movi" tag: one 768-byte frame ends at 1000, which gives 780.
    put32(word, 0, end - kq_avi_moviposition);
    kq_file_write(f, word, 4);
    kq_file_seek(f, end, 0);
    uint8_t head[kq_avi_framehead];
    puttag(head, 0, "idx1");
    put32(head, 4, st->nbindex * kq_avi_indexentry);
    kq_file_write(f, head, kq_avi_framehead);
    for (int i = 0; i < st->nbindex; i++) {
        uint8_t e[kq_avi_indexentry];
        puttag(e, 0, "00dc");
        put32(e, 4, kq_avi_keyframe);
        put32(e, 8, st->index[i].offset);
        put32(e, 12, st->index[i].size);
        kq_file_write(f, e, kq_avi_indexentry);
    }
    // Read after the index was written, because the RIFF size covers it too. In the same example
    // 1000 + 8 + 16 is 1024, and less the first 8 bytes 1016 is stored.
    int length = kq_file_getpos(f);
    kq_file_seek(f, kq_avi_riffsizeposition, 0);
    put32(word, 0, length - 8);
    kq_file_write(f, word, 4);
    kq_file_seek(f, st->nbframeposition, 0);
    // currentframe is the index of the last frame, so one more is the count; with no frame
    // written, -1 gives 0.
    put32(word, 0, stream->currentframe + 1);
    kq_file_write(f, word, 4);
    // Sets the shared error state from this file's own handle right before kq_file_closesave, so
    // that an error left by some other file does not count.
    kq_file_error = failedhandle(f) ? -1 : 0;
    kq_file_closesave(f, st->filename, st->temporary);
    release(st->index);
    release(st);
    stream->videopointer = nullptr;
}

// ---- WAVE soundtrack ----

int kq_videostream_openwav(kq_tvideostream *stream, const char *filename, int mode)
{
    if (stream == nullptr || filename == nullptr || mode == 0)
        return 0;
    kq_tsoundwavinfo *info = kq_sound_loadwavinfo(filename);
    if (info == nullptr)
        return 0;
    // Only the data the file really holds is read, and there must be some.
    int64_t room = static_cast<int64_t>(kq_file_getsize(filename)) - info->datastart;
    // A header may claim more than is there: with data from byte 44 in a file of 544 bytes, a
    // claimed 1000 becomes 500.
    if (info->datasize > room)
        info->datasize = static_cast<int>(room > 0 ? room : 0);
    // A data size above 0 is vital for readwav, whose loop would never move on with nothing to
    // take.
    auto *st = info->datasize > 0 && info->datastart >= 0
                   ? static_cast<kq_tvideostreamwav *>(block(static_cast<int>(sizeof(kq_tvideostreamwav))))
                   : nullptr;
    if (st != nullptr) {
        // From here the state owns the info block, and closewav releases both; on the failure path
        // below it is released directly.
        st->info = info;
        kq_file_open(filename, &st->file, 1);
        if (st->file < 0 || kq_file_error != 0) {
            if (st->file >= 0)
                kq_file_close(st->file);
            release(st);
            st = nullptr;
        }
    }
    if (st == nullptr) {
        release(info);
        return 0;
    }
    kq_file_seek(st->file, info->datastart, 0);
    stream->soundfrequency = info->samplerate;
    // Any channel count other than 1 is treated as stereo.
    stream->soundstereo = info->nbchannel == 1 ? 0 : 1;
    stream->soundpointer = st;
    // With pictures, a frame gets the samples that last as long as it does: 22050 at 15 frames per
    // second gives 1470. Without pictures, maxsizeperframe bytes are divided by the sample size, 4
    // bytes for stereo and 2 for mono, so 4096 bytes of stereo give 1024.
    if (stream->videopointer != nullptr)
        stream->sampleperframe = info->samplerate / (stream->framepersecond > 0 ? stream->framepersecond : 1);
    else
        stream->sampleperframe = stream->maxsizeperframe / (stream->soundstereo != 0 ? 4 : 2);
    return 1;
}

int kq_videostream_readwav(kq_tvideostream *stream)
{
    auto *st = stream != nullptr ? static_cast<kq_tvideostreamwav *>(stream->soundpointer) : nullptr;
    if (st == nullptr || stream->sound == nullptr)
        return 0;
    // The file's bytes go straight into the buffer, so the sound has to be in raw form first.
    kq_sound_crunch(stream->sound, kq_sound_crunchraw);
    auto *out = static_cast<uint8_t *>(stream->sound->buffer);
    int n = stream->sound->size;
    int data = st->info->datasize;
    // Data shorter than a frame repeats until the frame is full.
    for (int filled = 0; out != nullptr && filled < n;) {
        // Takes the smaller of what is left of the data and of the frame. With 100 data bytes and
        // a frame of 256 the rounds take 100, 100 and 56, and the next frame goes on at byte 56.
        int take = data - st->consumed < n - filled ? data - st->consumed : n - filled;
        int got = kq_file_read(st->file, out + filled, take);
        // A short read is filled up with zeros, and the count still moves by the full amount, so
        // the loop ends even when the file gives nothing.
        if (got < take)
            std::memset(out + filled + got, 0, static_cast<size_t>(take - got));
        filled += take;
        st->consumed += take;
        // Goes back to the start of the samples rather than of the file, so the header is never
        // played.
        if (st->consumed >= data) {
            st->consumed = 0;
            kq_file_seek(st->file, st->info->datastart, 0);
        }
    }
    return 0;
}

void kq_videostream_closewav(kq_tvideostream *stream)
{
    auto *st = stream != nullptr ? static_cast<kq_tvideostreamwav *>(stream->soundpointer) : nullptr;
    if (st == nullptr)
        return;
    // The file is closed through the state, so this comes before the state is released; the null
    // pointer then makes a second close do nothing.
    kq_file_close(st->file);
    release(st->info);
    release(st);
    stream->soundpointer = nullptr;
}

// ---- animated sprites ----

int kq_videostream_openspr(kq_tvideostream *stream, const char *filename, int mode)
{
    if (stream == nullptr || filename == nullptr)
        return 0;
    kq_tanimatedsprite *sprite = nullptr;
    if (mode == 0) {
        sprite = kq_animatedsprite_new();
        // The sprite keeps a time per frame in ms instead of a rate, so the rate must be set
        // before open.
        kq_animatedsprite_setfreq(sprite, kq_videostream_sprframetime(stream->framepersecond));
    } else {
        sprite = kq_animatedsprite_load(filename);
    }
    if (sprite == nullptr)
        return 0;
    if (mode != 0) {
        // When reading, the file decides frame count, size and rate, replacing what the caller had
        // set.
        stream->nbframe = kq_animatedsprite_getnbbitmap(sprite);
        if (kq_tbitmap *current = kq_animatedsprite_getcurrentbitmap(sprite); current != nullptr) {
            stream->sizex = kq_bitmap_getsizex(current);
            stream->sizey = kq_bitmap_getsizey(current);
        }
        stream->framepersecond = kq_videostream_sprframepersecond(kq_animatedsprite_getfreq(sprite));
    }
    auto *st = static_cast<kq_tvideostreamspr *>(block(static_cast<int>(sizeof(kq_tvideostreamspr))));
    kq_str_copy(st->filename, filename);
    // Kept because close has to know whether the sprite is to be saved.
    st->mode = mode;
    st->sprite = sprite;
    stream->videopointer = st;
    return 1;
}

// Sprites loop: after the last frame comes frame 0 again.
int kq_videostream_readspr(kq_tvideostream *stream)
{
    auto *st = stream != nullptr ? static_cast<kq_tvideostreamspr *>(stream->videopointer) : nullptr;
    if (st == nullptr)
        return -1;
    auto *sprite = static_cast<kq_tanimatedsprite *>(st->sprite);
    int frame = stream->currentframe + 1;
    if (frame >= stream->nbframe)
        frame = 0;
    // Selects the frame first; the call after it returns the bitmap of the selected index.
    kq_animatedsprite_setcurrentindex(sprite, frame);
    kq_tbitmap *current = kq_animatedsprite_getcurrentbitmap(sprite);
    if (stream->bitmap != nullptr && current != nullptr) {
        // The frame bitmap takes the sprite's pixel depth at frame 0 and keeps it for the rest of
        // the pass.
        if (frame == 0)
            kq_bitmap_convert(stream->bitmap, kq_bitmap_getbitpixel(current));
        kq_bitmap_drawbitmap(stream->bitmap, 0, 0, current, 0, 255, 255, 255, 255);
    }
    stream->currentframe = frame;
    return frame;
}

// The sprite chooses its mode from the first frame, so that any frame
// bitmap is shown again when the file is read.
int kq_videostream_writespr(kq_tvideostream *stream)
{
    auto *st = stream != nullptr ? static_cast<kq_tvideostreamspr *>(stream->videopointer) : nullptr;
    if (st == nullptr)
        return -1;
    stream->currentframe++;
    // The sprite is handed a copy, which is not freed here, so the frame bitmap can be drawn over
    // for the next frame.
    if (stream->bitmap != nullptr)
        kq_animatedsprite_insertbitmap(static_cast<kq_tanimatedsprite *>(st->sprite), kq_bitmap_copy(stream->bitmap),
                                       kq_animatedsprite_moderaw, stream->quantization);
    return stream->currentframe;
}

void kq_videostream_closespr(kq_tvideostream *stream)
{
    auto *st = stream != nullptr ? static_cast<kq_tvideostreamspr *>(stream->videopointer) : nullptr;
    if (st == nullptr)
        return;
    auto *sprite = static_cast<kq_tanimatedsprite *>(st->sprite);
    // Writing reaches the disk just here; a stream freed without close leaves no sprite file.
    if (st->mode == 0)
        kq_animatedsprite_save(sprite, st->filename);
    kq_animatedsprite_free(sprite);
    release(st);
    stream->videopointer = nullptr;
}

// Whole milliseconds, rounded down: 15 frames per second give 66 ms, and 66 ms read back give 15
// again.
int kq_videostream_sprframetime(int fps) { return 1000 / (fps > 0 ? fps : 1); }

int kq_videostream_sprframepersecond(int frametime)
{
    int fps = 1000 / (frametime > 0 ? frametime : 1);
    // A frame longer than a second would round to 0, which means no pictures at open, so 2000 ms
    // count as 1.
    return fps > 0 ? fps : 1;
}
